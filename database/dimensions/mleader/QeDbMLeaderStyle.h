#pragma once
// The multileader style ("MLEADERSTYLE"): the default appearance of
// multileaders, kept as an entry of the "ACAD_MLEADERSTYLE" dictionary
// under its name. A multileader takes from its style every property whose
// override bit it has clear.

#include <cstdint>

#include "database/core/QeCmColor.h"
#include "database/core/QeDbObject.h"
#include "geometry/QeGeVector3d.h"

struct QeDbFieldStepList;
class QeDbMText;

class QeDbMLeaderStyleImpl : public QeDbObjectImpl {
public:
  QeDbMLeaderStyleImpl();
  ~QeDbMLeaderStyleImpl() override;

  // The values of a new style of an imperial or a metric drawing.
  void resetToDefaults(bool metric);
  // A style name: at most 254 characters, none of < > / \ " : ; * + ? | ,
  // (eQeInvalidInput beyond 65534, as every symbol name).
  bool isValidName(const QeString& name) const;
  void audit(QeAuditInfo* auditInfo) override;
  // Saving for an older version: what it cannot hold goes into the
  // round-trip xrecord (22 to 29), or the object is replaced or erased.
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;

  std::int16_t styleVersion = 2;
  QeString description;
  std::int16_t mleaderDrawOrder = 1;
  std::int16_t leaderDrawOrder = 0;
  std::int16_t contentType = 2;
  std::int16_t textLeftAttachment = 1;
  std::int16_t textRightAttachment = 6;
  std::int16_t textAngleType = 1;
  std::int16_t textAlignment = 0;
  std::int16_t blockConnectionType = 0;
  double firstSegmentAngleConstraint = 0.0;
  double secondSegmentAngleConstraint = 0.0;
  std::int32_t maxLeaderSegmentPoints = 2;
  std::int32_t bitFlags = 0;
  std::int16_t leaderLineType = 1;
  QeDbObjectId leaderLinetypeId;
  QeCmColor leaderLineColor{QeCm::kByBlock};
  std::int32_t leaderLineWeight = -2;
  bool enableDogleg = true;
  double landingGap = 0.09;
  bool enableLanding = true;
  double doglegLength = 0.36;
  QeDbObjectId arrowheadId;
  double arrowheadSize = 0.18;
  QeString defaultMTextContents;
  QeDbObjectId textStyleId;
  bool textAlignAlwaysLeft = false;
  QeCmColor textColor{QeCm::kByBlock};
  double textHeight = 0.18;
  bool enableFrameText = false;
  double alignSpace = 0.18;
  QeDbObjectId blockContentId;
  QeCmColor blockColor{QeCm::kByBlock};
  QeGeVector3d blockScale{1.0, 1.0, 1.0};
  bool enableBlockScale = true;
  double blockRotation = 0.0;
  bool enableBlockRotation = true;
  double scale = 1.0;
  bool overwritePropertyValue = false;
  bool annotative = false;
  double breakGapSize = 0.125;
  std::int16_t textAttachmentDirection = 0;
  std::int16_t textTopAttachment = 9;
  std::int16_t textBottomAttachment = 9;
  bool extendLeaderToText = false;
};

class QeDbMLeaderStyle : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(QeDbMLeaderStyle)
public:
  ~QeDbMLeaderStyle() override;
  static QeSmartPtr<QeDbMLeaderStyle> createObject();

  QeDbMLeaderStyleImpl* styleImpl() const { return static_cast<QeDbMLeaderStyleImpl*>(impl()); }

  // The key under which the owner dictionary holds the style: eQeOwnerNotSet without
  // an owner, eQeInvalidOwnerObject when the owner is no dictionary.
  virtual QeString getName() const;
  // eQeInvalidInput for an empty or invalid name or one its dictionary
  // already holds; eQeOwnerNotSet and eQeInvalidOwnerObject as getName.
  virtual void setName(const QeString& name);
  virtual QeString description() const;
  virtual void setDescription(const QeString& description);
  virtual std::int32_t bitFlags() const;
  virtual void setBitFlags(std::int32_t flags);

  // The style's properties: a getter needs the style open for read (eQeNotOpenForRead),
  // a setter open for write (eQeNotOpenForWrite) and stores the value unchecked.
#define QEDB_MLEADERSTYLE_PROPERTY(Type, get, set) \
  Type get() const;                                \
  void set(Type value);
  QEDB_MLEADERSTYLE_PROPERTY(int, contentType, setContentType)
  QEDB_MLEADERSTYLE_PROPERTY(int, leaderLineType, setLeaderLineType)
  QEDB_MLEADERSTYLE_PROPERTY(QeCmColor, leaderLineColor, setLeaderLineColor)
  QEDB_MLEADERSTYLE_PROPERTY(QeDbObjectId, leaderLinetypeId, setLeaderLinetypeId)
  QEDB_MLEADERSTYLE_PROPERTY(int, leaderLineWeight, setLeaderLineWeight)
  QEDB_MLEADERSTYLE_PROPERTY(bool, enableLanding, setEnableLanding)
  QEDB_MLEADERSTYLE_PROPERTY(double, landingGap, setLandingGap)
  QEDB_MLEADERSTYLE_PROPERTY(bool, enableDogleg, setEnableDogleg)
  QEDB_MLEADERSTYLE_PROPERTY(double, doglegLength, setDoglegLength)
  QEDB_MLEADERSTYLE_PROPERTY(QeDbObjectId, arrowheadId, setArrowheadId)
  QEDB_MLEADERSTYLE_PROPERTY(double, arrowheadSize, setArrowheadSize)
  QEDB_MLEADERSTYLE_PROPERTY(QeDbObjectId, textStyleId, setTextStyleId)
  QEDB_MLEADERSTYLE_PROPERTY(int, textAngleType, setTextAngleType)
  QEDB_MLEADERSTYLE_PROPERTY(int, textAlignment, setTextAlignment)
  QEDB_MLEADERSTYLE_PROPERTY(QeCmColor, textColor, setTextColor)
  QEDB_MLEADERSTYLE_PROPERTY(double, textHeight, setTextHeight)
  QEDB_MLEADERSTYLE_PROPERTY(bool, enableFrameText, setEnableFrameText)
  QEDB_MLEADERSTYLE_PROPERTY(QeDbObjectId, blockContentId, setBlockContentId)
  QEDB_MLEADERSTYLE_PROPERTY(QeCmColor, blockColor, setBlockColor)
  QEDB_MLEADERSTYLE_PROPERTY(QeGeVector3d, blockScale, setBlockScale)
  QEDB_MLEADERSTYLE_PROPERTY(double, blockRotation, setBlockRotation)
  QEDB_MLEADERSTYLE_PROPERTY(int, blockConnectionType, setBlockConnectionType)
  QEDB_MLEADERSTYLE_PROPERTY(double, scale, setScale)
  QEDB_MLEADERSTYLE_PROPERTY(bool, annotative, setAnnotative)
  QEDB_MLEADERSTYLE_PROPERTY(int, textAttachmentDirection, setTextAttachmentDirection)
  QEDB_MLEADERSTYLE_PROPERTY(bool, extendLeaderToText, setExtendLeaderToText)
#undef QEDB_MLEADERSTYLE_PROPERTY
  // Side 1 left, 2 right, 3 top, 4 bottom; another side raises eQeInvalidInput.
  int textAttachmentType(int side) const;
  void setTextAttachmentType(int value, int side);
  // The database's text style and linetype, no arrowhead or block, and the
  // defaults of its measurement; eQeNoDatabase without a database.
  void setDatabaseDefaults(QeDbDatabase* db = nullptr);
  // Enters the style in the database's style dictionary under the name
  // (eQeInvalidInput for an empty name); a style with an id keeps it.
  QeDbObjectId postMLeaderStyleToDb(QeDbDatabase* db, const QeString& name);
  // The default text: a multiline text in no database, and back.
  QeSmartPtr<QeDbMText> defaultMText() const;
  void setDefaultMText(const QeDbMText* text);
  // A style given its id is stamped with the version marker.
  void onClose() override;

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

  static const QeDbFieldStepList& dwgFieldList();
  static const QeDbFieldStepList& dxfFieldList();

protected:
  explicit QeDbMLeaderStyle(QeDbObjectImpl* impl);
};

using QeDbMLeaderStylePtr = QeSmartPtr<QeDbMLeaderStyle>;

void qedbMLeaderStyleInitClasses();
void qedbMLeaderStyleUninitClasses();
