#pragma once
// Named views ("VIEW" records): a camera, the area it shows, clipping,
// perspective, a UCS of their own and render settings.

#include <cstdint>

#include "database/core/QeDbSymbolTable.h"
#include "database/tables/QeViInfo.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/core/QeDbDrawable.h"

class QeGiToneOperatorParameters;
class QeGiViewportTraits;

struct QeDbFieldStepList;
class QeDbAnnotationScale;
class QeDbDatabase;
class QeDbScale;
class QeDbXrecord;

class QeDbViewTableRecordImpl : public QeDbSymbolTableRecordImpl, public QeViInfo {
public:
  void audit(QeAuditInfo* auditInfo) override;
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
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

// A view draws nothing; it tells a graphics view its visual style,
// background, lighting and render objects through viewport traits.
class QeDbViewTableRecord : public QeDbSymbolTableRecordT<QeDbAbstractViewTableRecord>, public QeDbDrawable {
  QE_RX_DECLARE_MEMBERS(QeDbViewTableRecord)
public:
  QeOpaqueId drawableId() const override { return objectId(); }
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override;
  static QeSmartPtr<QeDbViewTableRecord> createObject();
  explicit QeDbViewTableRecord(QeDbObjectImpl* impl);
  QeDbViewTableRecordImpl* viewImpl() const { return static_cast<QeDbViewTableRecordImpl*>(impl()); }

  QeGePoint2d viewCenter() const;
  void setViewCenter(const QeGePoint2d& point);
  // Height and width must exceed 1e-10 (eQeInvalidInput).
  double viewHeight() const;
  void setViewHeight(double value);
  double viewWidth() const;
  void setViewWidth(double value);
  QeGePoint3d target() const;
  void setViewTarget(const QeGePoint3d& point);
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
  // eQeBadUcs without an associated UCS.
  void getUcs(QeGePoint3d& origin, QeGeVector3d& xAxis, QeGeVector3d& yAxis) const;
  // eQeInvalidAxis for axes not perpendicular; associates the UCS.
  void setUcs(const QeGePoint3d& origin, const QeGeVector3d& xAxis, const QeGeVector3d& yAxis);
  QeDbObjectId ucsName() const;
  void clearAssociatedUcs();
  // The UCS of a UCS record; it becomes the named UCS.
  void setUcsFromRecord(const QeDbObjectId& ucsRecordId);
  // Orthographic type 1..6 over UCSBASE (PUCSBASE for a paper-space view)
  // of the record's own database, else of the one given.
  void setUcsToOrthographic(int type, QeDbDatabase* db = nullptr);
  bool isUcsOrthographic(int& type, QeDbDatabase* db = nullptr) const;
  // Adds the sun to the database, owned by the record (eQeNoDatabase).
  QeDbObjectId setSun(QeDbObject* sun);
  QeDbObjectId sunId() const;
  QeDbObjectId visualStyle() const;
  void setVisualStyle(const QeDbObjectId& id);
  QeDbObjectId background() const;
  void setBackground(const QeDbObjectId& id);
  bool isCameraPlottable() const;
  void setCameraPlottable(bool on);
  QeDbObjectId liveSection() const;
  void setLiveSection(const QeDbObjectId& id);
  QeDbObjectId cameraId() const;
  void setCameraId(const QeDbObjectId& id);

  // Keeps the view's camera entity in step after a change (not while the
  // drawing loads or converts).
  void onClose() override;
  // The symbol table record's exchange, then the two views' cameras.
  void onSwapIdentity(const QeDbObjectId& otherId, bool swapXData, bool swapExtensionDictionary) override;

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
  int readDxfR12Fields(QeDbDxfFiler* filer) override;
  void writeDxfR12Fields(QeDbDxfFiler* filer) const override;

  static const QeDbFieldStepList& dwgFieldList();
  static const QeDbFieldStepList& dxfFieldList();
  static const QeDbFieldStepList& dxfR12FieldList();
};

using QeDbViewTableRecordPtr = QeSmartPtr<QeDbViewTableRecord>;

// The UCS of an orthographic type (1 top .. 6 right) over the database's
// UCSBASE (PUCSBASE) record, else over the world axes at the UCSORG* (PUCSORG*)
// origin of the type. eQeNoDatabase without one, eQeInvalidInput for
// another type.
void qedbOrthographicUcsInModelSpace(QeDbDatabase* db, int type, QeGePoint3d& origin, QeGeVector3d& xAxis,
                                     QeGeVector3d& yAxis);
void qedbOrthographicUcsInPaperSpace(QeDbDatabase* db, int type, QeGePoint3d& origin, QeGeVector3d& xAxis,
                                     QeGeVector3d& yAxis);
// Either of the two, answering the base record they stand on (PUCSBASE
// or UCSBASE): what a view or viewport taking the UCS keeps.
QeDbObjectId qedbOrthographicUcs(QeDbDatabase* db, int type, bool paperSpace, QeGePoint3d& origin,
                                 QeGeVector3d& xAxis, QeGeVector3d& yAxis);
// The origin and axes of a UCS record; 'not that kind of class' for
// another object.
void qedbUcsOfRecord(const QeDbObjectId& ucsRecordId, QeGePoint3d& origin, QeGeVector3d& xAxis, QeGeVector3d& yAxis);
// Turns a UCS's axes into those of the orthographic type.
void qedbOrthographicAxes(int type, QeGeVector3d& xAxis, QeGeVector3d& yAxis);

// The annotation scale an object's xrecord under the key names (the context
// of the database's annotation scales named like the last SCALE it points
// at); without a record the unit scale's context (else "1:1"), else the
// current, else the first context. Null when there is none.
QeSmartPtr<QeDbAnnotationScale> qedbAnnotationScaleFromXrecord(const QeDbObject* object, const QeString& key);
// What a view, a viewport record or a viewport entity tells a graphics
// view of itself: visual style, sun and background when set, default
// lighting, ambient colour, brightness, contrast, the drawing's render
// environment, the render settings given (when valid) and the tone
// operator of its xrecord (defaults without one).
void qedbSetViewportTraits(const QeDbObject* object, const QeViInfo& info, QeGiViewportTraits& traits,
                           const QeDbObjectId& renderSettings);
// The tone operator an object's extension-dictionary xrecord
// "ADSK_XREC_TONE_OPERATOR_INFO" keeps, read into the parameters (the
// value of group 40 into *value40 when asked); false, the parameters
// untouched, when there is no such xrecord.
bool qedbReadToneOperatorXrecord(const QeDbObject* object, QeGiToneOperatorParameters& parameters,
                                 double* value40 = nullptr);
// The name of that xrecord.
const QeString& qedbToneOperatorInfoKey();
// The first scale of the scale list with its unit-scale flag, or null.
QeSmartPtr<QeDbScale> qedbFirstUnitScale(QeDbDatabase* db);
// The view-information xrecord of an object; a new one holds four false
// flags (290, 292, 293, 294). Null when missing and not to be made.
QeSmartPtr<QeDbXrecord> qedbViewInfoXrecord(QeDbObject* object, bool create);
// The object its view-information xrecord refers to (the first 330 before
// a 293), or null.
QeDbObjectId qedbViewInfoReferenceId(const QeDbViewTableRecord* record);

void qedbViewRecordsInitClasses();
void qedbViewRecordsUninitClasses();
