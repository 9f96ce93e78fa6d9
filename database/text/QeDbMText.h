#pragma once

// Multiline text: formatted contents placed at a point in a plane, wrapped to
// a reference width, with a text height, style, attachment, line spacing,
// background fill and columns. Multi-line attributes keep their text in such
// an object and file it through the qedbMText... functions below.

#include "database/entities/QeDbEntity.h"
#include "database/text/QeDbMTextData.h"
#include "database/text/QeMTextLayoutEngine.h"
#include "geometry/QeGeArrays.h"
#include "kernel/QeArray.h"

#include <cstdint>

class QeDbMText;
class QeDbDwgFiler;
class QeDbDxfFiler;
class QeAuditInfo;
class QeResBuf;
class QeDbObjectContextData;
using QeDbMTextPtr = QeSmartPtr<QeDbMText>;

namespace QeDbMTextColumns {
inline constexpr std::int32_t kNone = 0;
inline constexpr std::int32_t kStatic = 1;
inline constexpr std::int32_t kDynamic = 2;
}  // namespace QeDbMTextColumns

struct QeDbFieldStepList;

// One laid-out fragment as forEachFragment describes it.
struct QeDbMTextFragmentInfo
{
  QeGePoint3d location;
  // A tab is the character 9.
  QeString text;
  QeEntityColor color;
  bool underlined = false;
  bool overlined = false;
  bool struckThrough = false;
  QeGePoint3d underline[2], overline[2], strikeThrough[2];
  double textSize = 0.0;
  double widthFactor = 1.0;
  double obliquingAngle = 0.0;
  double tracking = 1.0;
  bool vertical = false;
  bool shapeFont = false;
  // A shape font's file (and big font), or a TrueType typeface with its
  // bold, italic and character set.
  QeString fontName;
  QeString bigFontName;
  bool bold = false;
  bool italic = false;
  int charSet = 0;
  bool lineBreak = false;
  bool paragraphBreak = false;
  // 0 the fonts of the fragment before (the first: of the text's style),
  // 1 the text style's own fonts, 2 others.
  int changeKind = 0;
};
// Answers 0 to stop the enumeration.
using QeDbMTextFragmentCallback = int (*)(const QeDbMTextFragmentInfo& fragment, void* userData);

class QeDbMTextImpl : public QeDbEntityImpl, public QeMTextRendererData
{
public:
  QeDbMTextImpl();
  ~QeDbMTextImpl() override;

  static QeDbMTextImpl* getImpl(const QeDbMText* mtext);

  void audit(QeAuditInfo* auditInfo) override;
  void refreshFields() override;
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;
  // What older versions cannot hold goes into extended data and xrecords
  // that the restore folds back.
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  // One multiline text per column beside this one (which keeps the first).
  void splitColumns(QeDbObject* object);
  // Puts what a scale's data hold on the text (no open check): `data` must
  // be multiline-text data, `applied` (the data the text holds now, or
  // null) annotation-scale data, else eQeNotThatKindOfClass. With both the
  // character height goes from the one scale to the other.
  void applyContextData(const QeDbObjectContextData* data, const QeDbObjectContextData* applied);

  // The text style id; a null id becomes the first text style of the
  // database (when there is one) and is stored.
  QeDbObjectId textStyleId();
  // Direction read from a file: stored, then made unit length with a report.
  void setDirectionChecked(QeDbObject* object, const QeGeVector3d& direction, QeAuditInfo* auditInfo);
  // The column data of a new object.
  void resetColumns();
  void resetBackground();

  // The record of a multiline text in DWG and DXF data.
  void readMTextDwg(QeDbObject* object, QeDbDwgFiler* filer);
  void writeMTextDwg(const QeDbObject* object, QeDbDwgFiler* filer);
  int readMTextDxf(QeDbObject* object, QeDbDxfFiler* filer);
  void writeMTextDxf(const QeDbObject* object, QeDbDxfFiler* filer);

  QeDbObjectId m_textStyle;
  std::uint8_t m_backgroundFlags = 0;
  double m_backgroundScale = 1.5;
  QeCmColor m_backgroundColor{QeCm::kNone};
  std::uint32_t m_backgroundTransparency = 0;
  std::int32_t m_columnType = QeDbMTextColumns::kNone;
  std::uint8_t m_columnAutoHeight = 0;
  std::int32_t m_columnCount = 0;
  std::uint8_t m_columnFlowReversed = 0;
  double m_columnGutter = 0.0;
  double m_columnWidth = 0.0;
  QeArray<double> m_columnHeights;
  QeArray<QeDbObjectId> m_columnEntities;
  QeArray<QeString> m_columnTexts;
  double m_lastColumnHeight = 0.0;
  // The last layout; emptied by every change.
  QeMTextLayoutCache m_fragmentCache;
  std::int32_t m_textStyleStamp = 0;
  // The contents as an older file held them, when the restore replaced them.
  QeString m_alternativeContents;
};

class QeDbMText : public QeDbEntity
{
  QE_RX_DECLARE_MEMBERS(QeDbMText)
public:
  // eQeNotInitializedYet when the class is not registered.
  static QeDbMTextPtr createObject();
  ~QeDbMText() override;

  QeDbMTextImpl* mtextImpl() const { return static_cast<QeDbMTextImpl*>(impl()); }
  // Release 12 and older take the exploded text in its place.
  QeDbObjectPtr replacementForVersion(int version, QeDbObjectId& standInId, bool& exchangeXData) const override {
    return decomposedForRelease12(this, version, standInId, exchangeXData);
  }

  // ---- Read accessors (eQeNotOpenForRead unless open).
  QeString contents() const;
  // The contents without format codes: stacks as "a/b", breaks as the
  // separator.
  QeString text(const QeString& lineSeparator = QeString(u"\n")) const;
  QeGePoint3d location() const;
  QeGeVector3d normal() const;
  QeGeVector3d direction() const;
  double rotation() const;
  // Reference width of the frame.
  double width() const;
  // Defined height of the frame.
  double height() const;
  double textHeight() const;
  int attachment() const;
  int flowDirection() const;
  QeDbObjectId textStyle() const;
  int lineSpacingStyle() const;
  double lineSpacingFactor() const;
  double actualHeight() const;
  double actualWidth() const;
  // 0 left, 1 centre, 2 right.
  int horizontalMode() const;
  // 1 bottom, 2 middle, 3 top.
  int verticalMode() const;
  bool backgroundFillOn() const;
  bool useBackgroundColorOn() const;
  QeCmColor backgroundFillColor() const;
  double backgroundScaleFactor() const;
  std::uint32_t backgroundTransparency() const;
  int columnType() const;
  int columnCount() const;
  bool columnAutoHeight() const;
  bool columnFlowReversed() const;
  double columnWidth() const;
  double columnGutter() const;
  double columnHeight(int index) const;

  // ---- Plain setters (eQeNotOpenForWrite unless open for write); invalid values raise eQeInvalidInput.
  // Location, direction, rotation, width, attachment and the column setters
  // follow the current annotation scale: its data takes the value, and the
  // entity too when there is no such data or it is the default one.
  // The "TEXT" field goes; answers the new length.
  int setContents(const QeString& contents);
  void setLocation(const QeGePoint3d& location);
  void setNormal(const QeGeVector3d& normal);
  void setDirection(const QeGeVector3d& direction);
  void setRotation(double angle);
  void setWidth(double width);
  void setHeight(double height);
  void setTextHeight(double height);
  void setAttachment(int attachment);
  // 1, 3 or 5.
  void setFlowDirection(int flow);
  void setTextStyle(const QeDbObjectId& style);
  void setLineSpacingStyle(int style);
  // 0.25 to 4.
  void setLineSpacingFactor(double factor);
  // Column (0, 1, 2) of the attachment; others raise eQeNotApplicable.
  void setHorizontalMode(int mode);
  void setColumnType(int type);
  // 1 to 100 (else eQeInvalidInput); eQeNotApplicable without columns.
  void setColumnCount(int count);
  void setColumnFlowReversed(bool on);
  // Not below 0 (else eQeInvalidInput); eQeNotApplicable unless dynamic without auto height.
  void setColumnHeight(int index, double height);
  void setDynamicColumns(double width, double gutter, bool autoHeight);
  void setStaticColumns(double width, double gutter, int count);
  // Changes the attachment keeping the text in place: eQeInvalidInput for an
  // attachment outside 1 to 9, else 0.
  int setAttachmentMovingLocation(int attachment);
  // TEXTSTYLE, and TEXTSIZE (else 2.5 metric, 0.2 imperial).
  void applyDatabaseDefaults(QeDbDatabase* db);
  void subSetDatabaseDefaults(QeDbDatabase* db, bool subentities) override;
  void setBackgroundFill(bool on);
  void setBackgroundFillColor(const QeCmColor& color);
  // 1.0 to 5.0, or the codes -1.1, -2.2, -1.25, -2.5.
  void setBackgroundScaleFactor(double factor);
  void setBackgroundTransparency(std::uint32_t transparency);
  void setUseBackgroundColor(bool on);

  // ---- Entity operations.
  QeDbObjectId setField(const QeString& name, QeDbObject* field) override;
  int removeField(const QeDbObjectId& fieldId) override;
  int getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const override;
  // The plane through the location with the direction as its u axis.
  int getPlane(QeGePoint3d& origin, QeGeVector3d& uAxis, QeGeVector3d& vAxis) const;
  // The plane form runs along the direction too, not along the arbitrary
  // axes of the normal.
  int getPlane(QeGePlane& plane, int& planarity) const override;
  QeGeMatrix3d getEcs() const override;
  int transformedCopyImpl(const QeGeMatrix3d& matrix, QeDbEntityPtr& copy) const override;
  int transformByImpl(const QeGeMatrix3d& matrix) override;
  // Frame corners, or an estimate from the text height and the characters
  // of each line where the text has no measured size.
  int geomExtentsImpl(QeGeExtents3d& extents) const override;
  // Size queries from the layout (laid out once, then from the cache).
  double measuredHeight() const;
  double measuredWidth() const;
  double firstLineAscent() const;
  double lastLineDescent() const;
  // Top-left, top-right, bottom-left, bottom-right of the text box.
  void boundingCorners(QeGePoint3dArray& corners) const;
  // The laid-out fragments in reading order (laid out when needed).
  MTextFragmentArray fragments() const;
  // Every laid-out fragment in reading order, described to the callback.
  void forEachFragment(QeDbMTextFragmentCallback callback, void* userData) const;
  // Into single-line texts: with the text's own style, or (geometry) with
  // the style each fragment names.
  int explodeImpl(std::vector<QeDbEntityPtr>& entities) const override;
  int explodeGeometry(std::vector<QeDbEntityPtr>& entities) const override;
  // The frame's background fill and the text, one line a primitive.
  // An annotative text declines the world draw of a display (it is drawn
  // per viewport, at the viewport's annotation scale).
  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;
  void drawViewportImpl(QeGiViewportDraw* viewportDraw) const override;
  void onClose() override;

  // The lists the filers walk: the DWG data after the entity part, the
  // "AcDbMText" groups after their marker, and with it.
  static const QeDbFieldStepList& dwgFieldList();
  static const QeDbFieldStepList& dxfBodyList();
  static const QeDbFieldStepList& dxfFieldList();

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;

protected:
  explicit QeDbMText(QeDbMTextImpl* impl);
};

// The groups of an embedded multiline text (the items after "Embedded
// Object" of a multi-line attribute), read as its DXF groups.
void qedbMTextReadEmbedded(QeDbMText* mtext, const QeResBuf* items);

// "\U+XXXX" escapes of the contents replaced by their characters.
void qedbMTextDecodeUnicodeEscapes(QeString& contents);

void qedbMTextInitClasses();
void qedbMTextUninitClasses();
