#pragma once
// Named views ("VIEW" records): a camera, the area it shows, clipping,
// perspective, a UCS of their own and render settings.

#include <cstdint>

#include "database/core/QeDbSymbolTable.h"
#include "database/layouts/QeViInfo.h"
#include "database/tables/QeDbSymbolTableImpl.h"

struct QeDbFieldList;

class QeDbViewTableRecordImpl : public QeDbSymbolTableRecordImpl, public QeViInfo {
public:
  void audit(QeAuditInfo* auditInfo) override;
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;

  // Record flag 0x1: a view of paper space.
  bool isPaperSpaceView() const { return (recordFlags() & 0x1) != 0; }

  bool ucsAssociated = false;
  double viewWidth = 1.0;
  bool cameraPlottable = false;
  QeDbObjectId liveSectionId;
  // The camera entity showing the view: memory only.
  QeDbObjectId cameraId;
};

class QeDbViewTableRecord : public QeDbSymbolTableRecordT<QeDbSymbolTableRecord> {
  QE_RX_DECLARE_MEMBERS(QeDbViewTableRecord)
public:
  static QeSmartPtr<QeDbViewTableRecord> createObject();
  explicit QeDbViewTableRecord(QeDbObjectImpl* impl);
  QeDbViewTableRecordImpl* viewImpl() const { return static_cast<QeDbViewTableRecordImpl*>(impl()); }

  QeGePoint2d centerPoint() const;
  void setCenterPoint(const QeGePoint2d& point);
  // Height and width must exceed 1e-10 (5 "Invalid input").
  double height() const;
  void setHeight(double value);
  double width() const;
  void setWidth(double value);
  QeGePoint3d target() const;
  void setTarget(const QeGePoint3d& point);
  QeGeVector3d viewDirection() const;
  void setViewDirection(const QeGeVector3d& direction);
  double lensLength() const;
  void setLensLength(double value);
  std::uint8_t viewMode() const;
  bool isFrontClipAtEyeOn() const { return (viewMode() & 0x10) != 0; }
  // Values above 6 are stored as 0.
  void setRenderMode(int mode);
  std::uint8_t renderMode() const;
  bool hasAssociatedUcs() const;
  // 162 "Bad UCS" without an associated UCS.
  void getUcs(QeGePoint3d& origin, QeGeVector3d& xAxis, QeGeVector3d& yAxis) const;
  // 148 "Invalid axis" for axes not perpendicular; associates the UCS.
  void setUcs(const QeGePoint3d& origin, const QeGeVector3d& xAxis, const QeGeVector3d& yAxis);
  QeDbObjectId ucsName() const;
  void clearAssociatedUcs();

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
  int readDxfR12Fields(QeDbDxfFiler* filer) override;
  void writeDxfR12Fields(QeDbDxfFiler* filer) const override;

  static const QeDbFieldList& dwgFieldList();
  static const QeDbFieldList& dxfFieldList();
  static const QeDbFieldList& dxfR12FieldList();
};

using QeDbViewTableRecordPtr = QeSmartPtr<QeDbViewTableRecord>;

void qedbViewRecordsInitClasses();
void qedbViewRecordsUninitClasses();
