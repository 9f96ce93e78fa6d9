#pragma once
// The engine variant with the kinds fields and tables need beyond the base
// kinds: object ids, 2D and 3D points and shared byte buffers for fields;
// colours, object ids and cell format data for tables. Each derived kind
// has its own handler; a change of kind destroys the old value and
// constructs the new one in the variant's storage.

#include <cstdint>
#include <memory>
#include <vector>

#include "database/core/QeCmColor.h"
#include "database/core/QeDbObjectId.h"
#include "geometry/QeGePoint2d.h"
#include "geometry/QeGePoint3d.h"
#include "kernel/QeVariant.h"

using QeFieldBuffer = std::shared_ptr<const std::vector<std::uint8_t>>;

class QeFieldVariant : public QeVariant {
public:
  enum FieldType { kObjectId = 10, kPoint2d = 11, kPoint3d = 12, kBuffer = 13 };

  QeFieldVariant() = default;
  QeFieldVariant(const QeFieldVariant& other) : QeVariant() { assign(other); }
  QeFieldVariant& operator=(const QeFieldVariant& other) { return assign(other); }
  ~QeFieldVariant() override;

  // The handler of a kind: the derived kinds', else the base's.
  static const TypeFactory* fieldTypeOps(int type);

  QeFieldVariant& setObjectId(const QeDbObjectId& id);
  QeFieldVariant& setPoint2d(const QeGePoint2d& point);
  QeFieldVariant& setPoint3d(const QeGePoint3d& point);
  // Shares the array (no copy of its bytes).
  QeFieldVariant& setBuffer(const QeFieldBuffer& bytes);

  // Raise QeError_InvalidVariantType (eQeInvalidResBuf) for another kind.
  const QeDbObjectId& getObjectId() const;
  const QeGePoint2d& getPoint2d() const;
  const QeGePoint3d& getPoint3d() const;
  const QeFieldBuffer& getBuffer() const;

  QeFieldVariant& assign(const QeFieldVariant& other);
  using QeVariant::setVarType;

protected:
  void setVarType(int newType, int& type, void* pData) override;
};

// Cell format data of a table variant.
struct QeTableFormatData {
  std::int32_t first = 0;
  std::int32_t second = 0;
  QeString format;
};

class QeTableVariant : public QeVariant {
public:
  enum TableType { kColor = 10, kObjectId = 11, kFormatData = 12 };

  QeTableVariant() = default;
  explicit QeTableVariant(const QeVariant& other) : QeVariant() { copy(other); }
  QeTableVariant(const QeTableVariant& other) : QeVariant() { assign(other); }
  QeTableVariant& operator=(const QeTableVariant& other) { return assign(other); }
  ~QeTableVariant() override;

  static const TypeFactory* tableTypeOps(int type);

  QeTableVariant& setColor(const QeCmColor& color);
  QeTableVariant& setObjectId(const QeDbObjectId& id);
  QeTableVariant& setFormatData(const QeTableFormatData& data);

  const QeCmColor& getColor() const;
  const QeDbObjectId& getObjectId() const;
  const QeTableFormatData& getFormatData() const;

  QeTableVariant& assign(const QeTableVariant& other);
  using QeVariant::setVarType;

protected:
  void setVarType(int newType, int& type, void* pData) override;
};
