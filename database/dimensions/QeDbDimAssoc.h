#pragma once
// Dimension associations ("DIMASSOC"): the tie of a dimension to the
// geometry its definition points follow. Up to four object-snap point
// references, each naming an object through a path of ids and an optional
// second object for intersections, with nested references behind them.
// The association hears the geometry's notifications as persistent reactor
// and hands them to the evaluation watcher of the association, if any.

#include <array>
#include <cstdint>
#include <vector>

#include "database/core/QeDbHandle.h"
#include "database/core/QeDbObject.h"
#include "geometry/QeGePoint3d.h"

class QeDbDwgFiler;
class QeDbDxfFiler;
struct QeDbFieldStepList;

// An object reached through block references: the outermost reference
// first, the object itself last.
struct QeDbSubentPathData {
  std::vector<QeDbObjectId> ids;
  std::int32_t subentType = 0;
  std::int32_t gsMarker = 0;
  std::vector<QeDbHandle> xrefHandles;

  void clear();
  // A count of ids; nothing more when it is 0. Counts are bounded by the
  // bytes left.
  void dwgIn(QeDbDwgFiler* filer);
  void dwgOut(QeDbDwgFiler* filer) const;
  // Only a path with ids writes groups: one per id, the type, the marker,
  // one per handle (hexadecimal text).
  void dxfOut(QeDbDxfFiler* filer, int idCode, int typeCode, int markerCode, int handleCode) const;
};

// References nest at most this deep (the outermost counts): deeper data is
// damage, refused before it can exhaust the stack or memory.
inline constexpr int kQeDbMaxPointRefDepth = 64;

// A point of a dimension tied to geometry, as the files name it. Made
// through its run-time class only.
class QeDbPointRef : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbPointRef)
public:
  virtual void writeDwgFields(QeDbDwgFiler* filer) const = 0;
  virtual void readDwgFields(QeDbDwgFiler* filer) = 0;
  virtual void writeDxfFields(QeDbDxfFiler* filer) const = 0;

protected:
  QeDbPointRef() = default;
};

class QeDbOsnapPointRef : public QeDbPointRef {
  QE_RX_DECLARE_MEMBERS(QeDbOsnapPointRef)
public:
  // A new reference of the registered class: eQeNotInitializedYet "Not
  // initialized yet" when it is not registered, QeError_NotThatKindOfClass
  // when the class makes another kind of object.
  static QeSmartPtr<QeDbOsnapPointRef> createObject();

  // The nested chain is released link by link.
  ~QeDbOsnapPointRef() override;
  QeDbOsnapPointRef(const QeDbOsnapPointRef&) = delete;
  QeDbOsnapPointRef& operator=(const QeDbOsnapPointRef&) = delete;

  // Intersection and apparent intersection name a second object.
  bool hasIntersection() const { return osnapType == 6 || osnapType == 11; }
  // References in the chain, this one included.
  int depth() const;

  std::int32_t osnapType = 1;
  QeDbSubentPathData mainObject;
  QeDbSubentPathData intersectionObject;
  double nearParameter = 0.0;
  QeGePoint3d point;
  QeSmartPtr<QeDbOsnapPointRef> lastPointRef;

  // The whole chain; a chain deeper than kQeDbMaxPointRefDepth raises eQeInvalidInput
  // "Invalid input" (the reference keeps what was read).
  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

protected:
  QeDbOsnapPointRef() = default;
};

using QeDbOsnapPointRefPtr = QeSmartPtr<QeDbOsnapPointRef>;

class QeDbDimAssocImpl : public QeDbObjectImpl {
public:
  // A dimension that does not open: the association is erased.
  void audit(QeAuditInfo* auditInfo) override;
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;

  // Bit n set when point reference n + 1 is present.
  std::int32_t associativityFlags() const;

  QeDbObjectId m_dimension;
  std::uint8_t m_rotatedDimensionType = 1;
  bool m_transSpatial = false;
  std::array<QeDbOsnapPointRefPtr, 4> m_pointRefs;

  // State of one DXF read.
  struct DxfRead {
    QeDbOsnapPointRef* current = nullptr;
    // Of the current reference: 1 for one in its position.
    int depth = 0;
    int lastIndex = -1;
    std::int32_t flags = 0;
    int result = 0;
  } m_dxf;
};

class QeDbDimAssoc : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbDimAssoc)
public:
  ~QeDbDimAssoc() override;
  static QeSmartPtr<QeDbDimAssoc> createObject();
  QeDbDimAssocImpl* assocImpl() const { return static_cast<QeDbDimAssocImpl*>(impl()); }

  QeDbObjectId dimensionId() const;
  void setDimensionId(const QeDbObjectId& id);
  bool isTransSpatial() const;
  std::uint8_t rotatedDimensionType() const;
  std::int32_t associativityFlags() const;
  // Position 0..3; null when absent; eQeInvalidIndex outside.
  const QeDbOsnapPointRef* pointRef(int index) const;
  void setPointRef(int index, QeDbOsnapPointRefPtr ref);

  // Filed from the description on its class row. eQeInvalidInput
  // (returned) for point-reference data out of place; what was read stays.
  int readDxfFields(QeDbDxfFiler* filer) override;

  void copied(const QeDbObject* object, const QeDbObject* copy) override;
  void erased(const QeDbObject* object, bool erasing) override;
  void openedForModify(const QeDbObject* object) override;
  void modifiedGraphics(const QeDbObject* object) override;

protected:
  explicit QeDbDimAssoc(QeDbObjectImpl* impl);
};

using QeDbDimAssocPtr = QeSmartPtr<QeDbDimAssoc>;

void qedbDimAssocInitClasses();
void qedbDimAssocUninitClasses();
