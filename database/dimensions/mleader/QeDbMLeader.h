#pragma once
// The multileader ("MULTILEADER"): one content, a multiline text or a block
// with attribute values, tied to any number of leaders. Each leader ends in
// a landing near the content and owns leader lines that run from it to the
// points annotated. What depends on the annotation scale (leaders, content,
// plane, sizes, attachments) is a context record: every multileader keeps
// one of its own, and per-scale context data objects keep one each.

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "database/core/QeCmColor.h"
#include "database/entities/QeDbEntity.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"

struct QeDbFieldStepList;
class QeDbBlockReference;
class QeDbMLeader;
class QeDbMLeaderStyle;
class QeDbMLeaderStyleImpl;
class QeDbObjectContextData;
class QeDbMText;
class QeGeExtents3d;
class QeGiCommonDraw;
class QeGiViewportDraw;
class QeGiWorldDraw;

// Bits of a leader line's override flags: the line's own value is used.
enum MLLeaderLineOverride : std::uint32_t {
  kMLLineType = 0x1,
  kMLLineColor = 0x2,
  kMLLineLinetype = 0x4,
  kMLLineWeight = 0x8,
  kMLLineArrowSize = 0x10,
  kMLLineArrowhead = 0x20,
};

struct MLLeaderLine {
  std::vector<QeGePoint3d> vertices;
  std::int32_t breakCount = 0;
  std::int32_t lineIndex = 0;
  std::int32_t leaderIndex = 0;  // of the owning leader when the line was added
  std::int16_t lineType = 1;
  QeCmColor lineColor{QeCm::kByBlock};
  QeDbObjectId linetypeId;
  std::int32_t lineWeight = -2;
  double arrowheadSize = 0.0;
  QeDbObjectId arrowheadId;
  std::uint32_t lineOverrideFlags = 0;
};

struct MLLeader {
  bool hasConnectionPoint = false;
  bool hasDoglegVector = false;
  QeGePoint3d connectionPoint;
  QeGeVector3d doglegVector{0.0, 0.0, 0.0};
  std::int32_t leaderIndex = 0;
  double doglegLength = 0.0;
  std::vector<MLLeaderLine> lines;
  std::int16_t attachmentDirection = 0;

  // A new line carrying this leader's index.
  MLLeaderLine& appendLine();
};

struct MLArrowhead {
  bool isDefault = false;
  QeDbObjectId arrowheadId;
};

struct MLBlockAttribute {
  QeDbObjectId attributeDefinitionId;
  QeString text;
  std::int16_t index = 0;
  double width = 0.0;
};

class CMLContent {
public:
  explicit CMLContent(std::int16_t k) : kind(k) {}
  virtual ~CMLContent() = default;
  virtual void copyFrom(const CMLContent& other);
  virtual std::unique_ptr<CMLContent> clone() const = 0;

  std::int16_t kind;  // 1 block, 2 text
  QeGePoint3d location;
  QeGeVector3d normal{0.0, 0.0, 1.0};
  double rotation = 0.0;
};

class MLContent_Block : public CMLContent {
public:
  MLContent_Block() : CMLContent(1) {}
  void copyFrom(const CMLContent& other) override;
  std::unique_ptr<CMLContent> clone() const override;

  QeDbObjectId blockRecordId;
  QeGeVector3d scale{1.0, 1.0, 1.0};
  QeCmColor color{QeCm::kByBlock};
  QeGeMatrix3d transform;
};

class MLContent_Text : public CMLContent {
public:
  MLContent_Text() : CMLContent(2) {}
  void copyFrom(const CMLContent& other) override;
  std::unique_ptr<CMLContent> clone() const override;

  QeString text;
  QeDbObjectId textStyleId;
  QeGeVector3d direction{0.0, 0.0, 0.0};
  double width = 0.0;
  double height = 0.0;
  double lineSpacingFactor = 0.0;
  std::int16_t lineSpacingStyle = 1;
  QeCmColor color{QeCm::kByBlock};
  std::int16_t attachment = 0;  // 1 left, 2 centre, 3 right; 0 until set
  std::int16_t flowDirection = 5;
  QeCmColor backgroundColor{QeCm::kByLayer};
  double backgroundScaleFactor = 0.0;
  std::uint32_t backgroundTransparency = 0x01000000u;
  bool backgroundFillOn = false;
  bool backgroundUseWindowColor = false;
  std::int16_t columnType = 0;
  bool columnAutoHeight = false;
  double columnWidth = 0.0;
  double columnGutter = 0.0;
  bool columnFlowReversed = false;
  std::vector<double> columnHeights;
  bool wordBreak = false;
  bool dwgTextFlag = false;  // carried through DWG filing only
};

// One context record: the multileader at one annotation scale.
class QeDbMLeaderAnnotContextImpl {
public:
  QeDbMLeaderAnnotContextImpl() = default;
  QeDbMLeaderAnnotContextImpl(const QeDbMLeaderAnnotContextImpl& other);
  QeDbMLeaderAnnotContextImpl& operator=(const QeDbMLeaderAnnotContextImpl& other);
  ~QeDbMLeaderAnnotContextImpl() = default;

  // 0 none, 1 block, 2 text. The same kind keeps the content as it is;
  // another replaces it with a new record of that kind.
  void setContentKind(int kind);
  MLContent_Text* textContent() const {
    return contentKind == 2 ? static_cast<MLContent_Text*>(content.get()) : nullptr;
  }
  MLContent_Block* blockContent() const {
    return contentKind == 1 ? static_cast<MLContent_Block*>(content.get()) : nullptr;
  }
  MLLeader& appendLeader();

  void dwgIn(QeDbDwgFiler* filer);
  void dwgOut(QeDbDwgFiler* filer) const;
  // `newerLayout`: the layout of files after AC1021 (else the filer's
  // version decides).
  void dwgOut(QeDbDwgFiler* filer, bool newerLayout) const;
  // `insideObject`: the record of a per-scale object, without the
  // "CONTEXT_DATA{" and "}" groups. dxfIn returns eQeOk, or eQeInvalidInput
  // when a record that must start with its opening group does not.
  int dxfIn(QeDbDxfFiler* filer, bool insideObject);
  void dxfOut(QeDbDxfFiler* filer, bool insideObject) const;
  void dxfOut(QeDbDxfFiler* filer, bool insideObject, bool newerLayout) const;

  std::vector<MLLeader> leaders;
  double overallScale = 1.0;
  QeGePoint3d contentBasePoint;
  double textHeight = 0.0;
  double arrowheadSize = 0.0;
  double landingGap = 0.0;
  std::int16_t textLeftAttachment = 0;
  std::int16_t textRightAttachment = 0;
  std::int16_t textAlignment = 0;
  std::int16_t blockConnectionType = 0;
  bool hasMText = false;
  bool hasBlock = false;
  QeGePoint3d planeOrigin;
  QeGeVector3d planeXAxis{0.0, 0.0, 0.0};
  QeGeVector3d planeYAxis{0.0, 0.0, 0.0};
  bool planeNormalReversed = false;
  std::int16_t contentKind = 0;
  std::int16_t textTopAttachment = 9;
  std::int16_t textBottomAttachment = 9;
  std::unique_ptr<CMLContent> content;
};

// Bits of a multileader's override flags: the entity's own value wins over
// the style's.
enum QeDbMLeaderOverride : std::uint32_t {
  kMLeaderLineType = 0x1,
  kMLeaderLineColor = 0x2,
  kMLeaderLinetype = 0x4,
  kMLeaderLineWeight = 0x8,
  kMLeaderEnableLanding = 0x10,
  kMLeaderLandingGap = 0x20,
  kMLeaderEnableDogleg = 0x40,
  kMLeaderDoglegLength = 0x80,
  kMLeaderArrowSymbol = 0x100,
  kMLeaderArrowSize = 0x200,
  kMLeaderContentType = 0x400,
  kMLeaderTextStyle = 0x800,
  kMLeaderTextLeftAttachment = 0x1000,
  kMLeaderTextAngleType = 0x2000,
  kMLeaderTextAlignment = 0x4000,
  kMLeaderTextColor = 0x8000,
  kMLeaderTextHeight = 0x10000,
  kMLeaderTextFrame = 0x20000,
  kMLeaderDefaultText = 0x40000,
  kMLeaderBlock = 0x80000,
  kMLeaderBlockColor = 0x100000,
  kMLeaderBlockScale = 0x200000,
  kMLeaderBlockRotation = 0x400000,
  kMLeaderBlockConnection = 0x800000,
  kMLeaderScale = 0x1000000,
  kMLeaderTextRightAttachment = 0x2000000,
  kMLeaderTextAttachmentDirection = 0x8000000,
  kMLeaderTextTopAttachment = 0x10000000,
  kMLeaderTextBottomAttachment = 0x20000000,
  kMLeaderExtendToText = 0x40000000,
};

class QeDbMLeaderImpl : public QeDbEntityImpl {
public:
  // Selection markers of the drawn pieces: an arrowhead and a line by the
  // line's index, a dog-leg by its leader's; text, then block content.
  static constexpr std::int32_t kArrowMarker = 1;
  static constexpr std::int32_t kLineMarker = 5001;
  static constexpr std::int32_t kDoglegMarker = 10001;
  static constexpr std::int32_t kTextMarker = 15001;
  static constexpr std::int32_t kFrameMarker = 15002;
  static constexpr std::int32_t kBlockMarker = 15004;
  // An index numbers a piece only within its band of 5,000: past it the
  // marker would name another piece, so such a piece (the index is kept
  // as filed) draws under none.
  static bool inMarkerBand(std::int32_t index) { return index >= 0 && index < kLineMarker - kArrowMarker; }
  // The marker of a piece of that index, none (0) outside the band.
  static std::int32_t markerOf(std::int32_t base, std::int32_t index) { return inMarkerBand(index) ? base + index : 0; }

  // Whether the leader is drawn with its dog-leg.
  bool doglegDrawn(const MLLeader& leader) const {
    return enableDogleg && leader.attachmentDirection != 1 && std::fabs(leader.doglegLength) > 1e-8 &&
           leaderLineType != 2;
  }

  QeDbMLeaderImpl();
  ~QeDbMLeaderImpl() override;

  // After a load: the version marker, and what an older file kept in the
  // round-trip xrecord put back. Never fails the load.
  // Saving for an older version: what it cannot hold goes into the
  // round-trip xrecord (22 to 29), or the object is replaced or erased.
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;
  // The leader linetype must open as a linetype and a text content's style
  // as a text style; fixing sets ByLayer and the drawing's text style.
  void audit(QeAuditInfo* auditInfo) override;
  // Copies every property whose override bit is clear from the style
  // `styleId` (which must open as a multileader style).
  void applyStyle();

  // The record a request works on: the per-scale data of the current
  // annotation scale when the entity is annotative (else the data marked
  // default), without any the entity's own record.
  static QeDbMLeaderAnnotContextImpl& currentContext(const QeDbMLeader* entity);
  // The record a draw shows: the entity's own, or for an annotative
  // multileader that of the scale drawn at (null when it has none).
  static const QeDbMLeaderAnnotContextImpl* contextForDraw(const QeDbMLeader* entity,
                                                           QeGiViewportDraw* viewportDraw = nullptr);
  // Whether the record is that of the per-scale data marked default.
  static bool isDefaultRecord(const QeDbMLeader* entity, const QeDbMLeaderAnnotContextImpl& record);
  // Puts every leader line on the leader of its side of the content, drops
  // leaders left without lines, places every landing against the content
  // and rebuilds a block content's matrix. A record of the default data is
  // then copied into the entity's own.
  void recomputeLayout(QeDbMLeaderAnnotContextImpl& record, bool fromDefaultData = false);
  // A new leader with the smallest index no leader uses.
  std::pair<MLLeader*, int> addLeaderRoot(QeDbMLeaderAnnotContextImpl& record);
  // The lines go to the first leader whose dog-leg points against `d`, or
  // to a new one pointing that way.
  void attachLeaderLines(std::vector<MLLeaderLine>& lines, QeDbMLeaderAnnotContextImpl& record, const QeGeVector3d& d);
  // A block reference (in no database) standing for a block content; the
  // style's block colour, scale and rotation where not overridden.
  QeSmartPtr<QeDbBlockReference> makeBlockContentReference(const MLContent_Block& block,
                                                           const QeDbMLeaderStyleImpl* style) const;
  // Extents of that reference, empty when it has none.
  QeGeExtents3d blockContentExtents(const MLContent_Block& block) const;
  // A complete style (in no database) for an entity whose style id opens
  // nothing: the current multileader style with the entity's overridden
  // properties.
  static QeSmartPtr<QeDbMLeaderStyle> effectiveStyle(const QeDbMLeader* entity);
  // The record of a per-scale data object (the entity's own when it is not
  // annotative); null for none; eQeNotThatKindOfClass for data of another
  // class.
  static QeDbMLeaderAnnotContextImpl* recordOfContextData(const QeDbMLeader* entity, QeDbObjectContextData* data);
  // Whether a graphics marker names a piece the current record draws (or,
  // for content and attribute values, holds).
  static bool isValidMarker(const QeDbMLeader* entity, std::int32_t marker);
  // Top left, top right, bottom right, bottom left of a laid-out text, its
  // frame narrowed to the width its lines take.
  static std::array<QeGePoint3d, 4> getTextBoxCorners(const QeDbMText* text);
  // Drops every point equal to the one before it; true when none was.
  // A spline leader through such points is neither drawn nor made.
  static bool hasNoConsecutiveDuplicates(std::vector<QeGePoint3d>& points);
  // Refills the attribute values from the block's attribute definitions
  // (their default texts, numbered from 1 in drawing order); an id that
  // opens no block record changes nothing.
  void rebuildBlockAttributes(const QeDbObjectId& blockRecordId);
  // The style of `styleId`, or null when it opens nothing; eQeNotThatKindOfClass for another class.
  const QeDbMLeaderStyleImpl* openStyle(QeDbObjectPtr& holder) const;
  // A multiline text (in no database) carrying a record's text content,
  // null without one. Stored values a text refuses keep the text's own.
  QeSmartPtr<QeDbMText> mtextFromContent(const QeDbMLeaderAnnotContextImpl& record) const;
  // Fills a record's text content from a multiline text: eQeNotApplicable when
  // the record holds no text content.
  void setTextContentFromMText(QeDbMLeaderAnnotContextImpl& record, const QeDbMText* text);

  QeDbMLeaderAnnotContextImpl defaultContext;
  std::int16_t mleaderVersion = 2;
  std::vector<MLBlockAttribute> blockAttributes;
  std::vector<MLArrowhead> arrowheads;
  std::int16_t contentType = 0;
  std::uint32_t overrideFlags = 0;
  QeDbObjectId styleId;
  std::int16_t leaderLineType = 1;
  QeCmColor leaderLineColor{QeCm::kByBlock};
  QeDbObjectId leaderLinetypeId;
  std::int32_t leaderLineWeight = -2;
  bool enableDogleg = true;
  bool enableLanding = true;
  double doglegLength = 0.0;
  QeDbObjectId arrowheadId;
  double arrowheadSize = 4.0;
  QeDbObjectId textStyleId;
  std::int16_t textAngleType = 0;
  QeCmColor textColor{QeCm::kByBlock};
  bool enableFrameText = false;
  QeDbObjectId blockContentId;
  QeCmColor blockColor{QeCm::kByBlock};
  QeGeVector3d blockScale{1.0, 1.0, 1.0};
  bool textDirectionNegative = false;
  double blockRotation = 0.0;
  std::int16_t blockAttachmentType = 0;
  std::int16_t textAlignInIPE = 0;
  bool enableAnnotationScale = false;
  std::int16_t textAttachmentPoint = 1;
  double scale = 1.0;
  std::int16_t textAttachmentDirection = 0;
  bool extendLeaderToText = false;
  // Set while a copy made by a clone awaits its first close (not filed).
  bool copiedLayout = false;
};

class QeDbMLeader : public QeDbEntity {
  QE_RX_DECLARE_MEMBERS(QeDbMLeader)
public:
  ~QeDbMLeader() override;
  static QeSmartPtr<QeDbMLeader> createObject();

  QeDbMLeaderImpl* mleaderImpl() const { return static_cast<QeDbMLeaderImpl*>(impl()); }

  // The entity's own context record.
  const QeDbMLeaderAnnotContextImpl& defaultContext() const;
  QeDbMLeaderAnnotContextImpl& defaultContextForWrite();
  QeDbObjectId styleId() const;
  std::uint32_t overrideFlags() const;
  int contentType() const;
  int numLeaders() const;
  int numLeaderLines() const;
  const std::vector<MLBlockAttribute>& blockAttributes() const;
  QeCmColor leaderLineColor() const;
  QeCmColor textColor() const;
  // The block content's own colour, scale and rotation when the current
  // record holds one, else the entity's.
  QeCmColor resolvedBlockColor() const;
  QeGeVector3d resolvedBlockScale() const;
  double resolvedBlockRotation() const;
  // On: per-scale data for the current annotation scale (eQeNoDatabase without
  // a database), made the default and filled from the entity's own record when
  // the multileader has none yet; off: every per-scale data goes.
  void setEnableAnnotationScale(bool on);
  // The multiline text of the current record's text content, or null.
  QeSmartPtr<QeDbMText> currentContentText() const;
  // The current multileader style ("Standard" made and made current when
  // the drawing has none), then every property the style gives.
  void subSetDatabaseDefaults(QeDbDatabase* db, bool subentities) override;

  // Whether the multileader keeps a record per annotation scale.
  bool isAnnotative() const override;
  int getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const override;
  // A write-opened multileader whose graphics changed (or which was just
  // given its id) recomputes the layout of its current record.
  void onClose() override;
  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;
  void drawViewportImpl(QeGiViewportDraw* viewportDraw) const override;
  int geomExtentsImpl(QeGeExtents3d& extents) const override;
  // eQeCannotScaleNonUniformly for a matrix that scales unevenly;
  // eQeNotApplicable, with nothing changed, when a record's content is not of
  // its kind.
  int transformByImpl(const QeGeMatrix3d& matrix) override;
  int transformedCopyImpl(const QeGeMatrix3d& matrix, QeDbEntityPtr& copy) const override;
  int explodeImpl(std::vector<QeDbEntityPtr>& entities) const override;
  // Sub-entities of type 5, one per graphics marker of a piece.
  int gsMarkersAtSubentPathImpl(const QeDbFullSubentPath& path, std::vector<std::int32_t>& markers) const override;
  int subentPathsAtGsMarkerImpl(int type, std::int32_t marker, const QeGePoint3d& pick, const QeGeMatrix3d& view,
                                std::vector<QeDbFullSubentPath>& paths,
                                const std::vector<QeDbObjectId>* insertStack) const override;
  // A new entity (in no database) for the piece a path's marker names:
  // a line, 2D/3D polyline or spline for a leader line, a line for a
  // dog-leg, the content; null for other pieces.
  QeDbEntityPtr subentityAtImpl(const QeDbFullSubentPath& path) const override;
  // Removes the leader of each leader line a path names (eQeInvalidIndex when the
  // line's leader is gone; an empty path raises eQeInvalidIndex too). Paths of other
  // entities and markers of other pieces change nothing.
  int deleteSubentPathsImpl(const std::vector<QeDbFullSubentPath>& paths) override;
  // The leader points of a record (with the arrowheads' corners).
  void leaderExtents(const QeDbMLeaderAnnotContextImpl& record, QeGeExtents3d& box, bool arrowheads) const;

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

  static const QeDbFieldStepList& dwgFieldList();
  static const QeDbFieldStepList& dxfFieldList();

protected:
  explicit QeDbMLeader(QeDbObjectImpl* impl);

private:
  void draw(QeGiCommonDraw* worldDraw, const QeDbMLeaderAnnotContextImpl& record) const;
  void drawTextUnderlines(QeGiCommonDraw* worldDraw, const QeDbMLeaderAnnotContextImpl& record, const QeDbMText* text,
                          std::int32_t lineWeight) const;
  void drawArrowhead(QeGiCommonDraw* worldDraw, const QeDbMLeaderAnnotContextImpl& record,
                     std::vector<QeGePoint3d>& points, double size, int lineIndex) const;
  std::vector<QeDbMLeaderAnnotContextImpl*> contextRecords() const;
  // The block content's reference carrying the attribute values (set from
  // their definitions with the content's matrix; an explode transforms
  // them after, keeping their own mirroring).
  QeSmartPtr<QeDbBlockReference> blockContentWithAttributes(const MLContent_Block& block,
                                                            const QeDbMLeaderStyleImpl* style, bool exploding) const;
};

using QeDbMLeaderPtr = QeSmartPtr<QeDbMLeader>;

// A raw 32-bit colour of a DXF group: the logical, index, true and
// foreground methods as they are, anything else ByLayer.
QeCmColor qedbMLeaderColorFromRaw(std::int32_t raw);

// Puts the version marker (extended data "ACAD_MLEADERVER", 2) on a
// multileader or style; a marker of version 1 becomes 2.
void qedbSetMLeaderVersionXData(QeDbObject* object);

// The multiline text a record's text content stands for (null without).
QeSmartPtr<QeDbMText> qedbMLeaderContentText(const QeDbMLeaderImpl* mleader, const QeDbMLeaderAnnotContextImpl& record);

// The normal of a record's content plane (+Z for a plane without axes).
QeGeVector3d qedbMLeaderPlaneNormal(const QeDbMLeaderAnnotContextImpl& record);
// A landing moved down from the text's top to the line a text attachment
// type names.
QeGePoint3d qedbMLeaderOffsetByTextAttachment(const QeDbMText* text, const QeGePoint3d& point, const QeGeVector3d& up,
                                              int type);
QeGePoint3d qedbExtentsCenter(const QeGeExtents3d& extents);

// The annotative protocol on the multileader class, when that protocol's
// class is registered (attached once; detached before the class goes).
void qedbMLeaderAttachAnnotativePE();
void qedbMLeaderDetachAnnotativePE();

void qedbMLeaderInitClasses();
void qedbMLeaderUninitClasses();
