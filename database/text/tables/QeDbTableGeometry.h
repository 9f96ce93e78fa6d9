#pragma once
// The per-cell geometry a table keeps beside its content ("TABLEGEOMETRY"):
// a grid of records, each a flags word, two reals, an object and a list of
// per-content records. Kept and filed as read.

#include <cstdint>
#include <vector>

#include "database/core/QeDbObject.h"
#include "geometry/QeGeVector3d.h"

struct QeDbFieldStepList;

struct QeContentGeometry {
  QeGeVector3d firstVector;
  QeGeVector3d secondVector;
  double real1 = 0.0;
  double real2 = 0.0;
  double real3 = 0.0;
  double real4 = 0.0;

  // Two 3BD, four BD and a trailing BL (written 0); the reader answers it.
  void dwgOut(QeDbDwgFiler* filer) const;
  std::int32_t dwgIn(QeDbDwgFiler* filer);

  bool operator==(const QeContentGeometry&) const = default;
};

struct QeTableCellGeometry {
  std::int32_t flags = 0;
  double firstReal = 0.0;
  double secondReal = 0.0;
  QeDbObjectId objectId;
  std::int32_t contentCount = 0;
  std::vector<QeContentGeometry> contents;

  bool operator==(const QeTableCellGeometry&) const = default;
};

class QeDbTableGeometryImpl : public QeDbObjectImpl {
public:
  std::int32_t numRows = 0;
  std::int32_t numColumns = 0;
  std::vector<std::vector<QeTableCellGeometry>> rows;

  // Sizes the grid to the counts (each checked against the data left).
  void resizeGrid();
};

class QeDbTableGeometry : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbTableGeometry)
public:
  ~QeDbTableGeometry() override;
  static QeSmartPtr<QeDbTableGeometry> createObject();

  QeDbTableGeometryImpl* geometryImpl() const { return static_cast<QeDbTableGeometryImpl*>(impl()); }

protected:
  explicit QeDbTableGeometry(QeDbObjectImpl* impl);
};

using QeDbTableGeometryPtr = QeSmartPtr<QeDbTableGeometry>;
