#pragma once
// Single-line text ("TEXT"), the base of attributes and attribute
// definitions. Positions are kept in the text's plane (OCS x, y and one
// elevation shared by both points); the public operations take and give
// world points.

#include <cstdint>

#include "database/entities/QeDbEntity.h"
#include "database/entities/QeDbRarePart.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePoint2d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"
#include "kernel/QeString.h"

class QeDbText;
struct QeDbFieldHook;
struct QeDbFieldStepList;
class QeDbDescribedFields;
class QeDbDatabase;
class QeDbFiler;
class QeAuditInfo;
class QeDbObjectContextData;
class QeDbTextObjectContextData;
class QeGiCommonDraw;
class QeGiGeometry;
class QeGiTextStyle;
class QeGiViewportDraw;
class QeGiWorldDraw;

namespace QeDbTextMode {
inline constexpr int kLeft = 0;
inline constexpr int kCenter = 1;
inline constexpr int kRight = 2;
inline constexpr int kAligned = 3;
inline constexpr int kMiddle = 4;
inline constexpr int kFit = 5;
inline constexpr int kBaseline = 0;
inline constexpr int kBottom = 1;
inline constexpr int kVMiddle = 2;
inline constexpr int kTop = 3;
}  // namespace QeDbTextMode

namespace QeDbTextGeneration {
inline constexpr std::uint8_t kBackward = 2;
inline constexpr std::uint8_t kUpsideDown = 4;
inline constexpr std::uint8_t kMask = kBackward | kUpsideDown;
}  // namespace QeDbTextGeneration

// Measured box of a string in a style: minimum and maximum corners and the
// end point of the advance, plus what the font says of itself.
struct QeDbTextExtents {
  QeGePoint2d min;
  QeGePoint2d max;
  QeGePoint2d end;
  bool hasFont = false;
  bool trueType = false;
  bool vertical = false;
  bool styleBackward = false;
  bool styleUpsideDown = false;
  // |depth below baseline| / height above baseline of the font (0 without).
  double depthRatio = 0.0;
};

// Measures the string in the text's style, at the size and width given,
// with the fonts the style names (through the font services). False when
// no font can be had: the alignment steps that need a measure then leave
// the text as it is.
bool qedbMeasureText(const QeDbText* text, const QeString& string, double textSize, double xScale,
                     QeDbTextExtents& out);

// What few texts set: a normal off the z axis, a thickness, a slant, a
// width factor, an elevation, an alignment point (left-aligned text has
// none). Kept apart so that a large drawing's texts, mostly at these
// defaults, carry none of it.
struct QeDbTextRareData {
  QeGeVector3d normal{0.0, 0.0, 1.0};
  double thickness = 0.0;
  double widthFactor = 1.0;
  double oblique = 0.0;
  double elevation = 0.0;
  QeGePoint2d alignment;

  bool isDefault() const;
};

class QeDbTextImpl : public QeDbEntityImpl {
public:
  QeDbTextImpl() = default;
  ~QeDbTextImpl() override = default;

  static QeDbTextImpl* getImpl(const QeDbText* text);

  // ---- QeDbEntityImpl / QeDbObjectImpl overrides.
  double thickness() const override { return rare().thickness; }
  void setThickness(double value) override { setRare(&QeDbTextRareData::thickness, value); }
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override;
  void restoreRoundTripData(QeDbObject* object, int loadArg, int version) override;

  // ---- Text operations, in slot order.
  // The string measured and drawn (attribute definitions may answer the tag).
  virtual QeString textStringRef(const QeDbText* text) const { return m_textString; }
  virtual void setPositionImpl(const QeGePoint2d& position) {
    m_alignPending = false;
    m_position = position;
  }
  virtual void setTextStringImpl(const QeString& text) { m_textString = text; }
  // Transforms the stored data (mirror handling as the flags say); 0.
  virtual int transformData(QeDbText* text, const QeGeMatrix3d& matrix, bool mirrorText, bool flipVertical);

  // A null style resolves to the first record of the text style table.
  QeDbObjectId resolvedTextStyle();
  // Plane <-> world for the stored normal.
  QeGePoint3d toWorld(const QeGePoint2d& p) const;
  QeGePoint3d toPlane(const QeGePoint3d& world) const;
  bool hasDefaultNormal() const {
    const QeGeVector3d& n = rare().normal;
    return n.x == 0.0 && n.y == 0.0 && n.z == 1.0;
  }

  // Places the position by the alignment point and the measured text: the
  // work of adjustAlignment without its open check.
  void align(QeDbText* text, QeDbDatabase* database);
  // A text aligned on load (a multi-line attribute) is placed when its
  // position is first read: the measure starts the font system, which a run
  // that reads no position never needs.
  void deferAlignment() { m_alignPending = true; }
  void settleAlignment(const QeDbText* text) {
    if (m_alignPending) settleNow(text);
  }

  // Copies the text data of another text (and the entity properties).
  void copyTextData(QeDbEntity* self, const QeDbText* source);

  // Placement by a world point in an annotation context (null: the text's
  // own); defined with the context data.
  virtual void setPositionInContext(const QeGePoint3d& point, QeDbTextObjectContextData* context);
  QeGePoint3d alignmentPointInContext(const QeDbTextObjectContextData* context) const;

  // ---- The rare part (see QeDbRarePart): read through rare(), the
  // defaults where there is none; written through setRare or rareForWrite.
  const QeDbTextRareData& rare() const { return m_rare.get(); }
  QeDbTextRareData& rareForWrite() { return m_rare.forWrite(); }
  template <class M>
  void setRare(M QeDbTextRareData::*member, const std::type_identity_t<M>& value) {
    m_rare.set(member, value);
  }
  void dropRareIfDefault() { m_rare.dropIfDefault(); }
  bool hasRareData() const { return m_rare.has(); }

  // ---- Data (the small members last, together, so that nothing pads).
  QeDbObjectId m_textStyle;
  QeDbRarePart<QeDbTextRareData> m_rare;
  QeGePoint2d m_position;
  double m_height = 1.0;
  double m_rotation = 0.0;
  QeString m_textString;
  std::int32_t m_styleRevision = 0;
  std::uint8_t m_generation = 0;
  std::uint8_t m_horizontalMode = 0;
  std::uint8_t m_verticalMode = 0;
  bool m_alignPending = false;

private:
  void settleNow(const QeDbText* text);
};

class QeDbText : public QeDbEntity {
  QE_RX_DECLARE_MEMBERS(QeDbText)
public:
  ~QeDbText() override;

  static QeSmartPtr<QeDbText> createObject();

  QeDbTextImpl* textImpl() const { return static_cast<QeDbTextImpl*>(impl()); }

  QeGePoint3d position() const;
  void setPosition(const QeGePoint3d& point);
  QeGePoint3d alignmentPoint() const;
  void setAlignmentPoint(const QeGePoint3d& point);
  QeGeVector3d normal() const;
  // A vector not longer than 1e-10 raises eQeInvalidInput.
  void setNormal(const QeGeVector3d& normal);
  double thickness() const;
  void setThickness(double thickness);
  double elevation() const;
  double oblique() const;
  // Reduced to [-pi, pi); beyond 85 degrees raises eQeInvalidInput.
  void setOblique(double angle);
  double rotation() const;
  // Above 1e16 stored as 0.
  void setRotation(double angle);
  double height() const;
  void setHeight(double height);
  double widthFactor() const;
  void setWidthFactor(double factor);
  bool isMirroredInX() const;
  void mirrorInX(bool on);
  bool isMirroredInY() const;
  void mirrorInY(bool on);
  int horizontalMode() const;
  void setHorizontalMode(int mode);
  int verticalMode() const;
  void setVerticalMode(int mode);
  QeDbObjectId textStyle() const;
  void setTextStyle(const QeDbObjectId& id);
  QeString textString() const;
  // Typed text replaces a field: the "TEXT" field goes.
  void setTextString(const QeString& text);
  std::uint8_t generationFlags() const;

  // A field with a code of its own gives the text its evaluated text; the
  // text keeps the last value when such a field is removed.
  QeDbObjectId setField(const QeString& name, QeDbObject* field) override;
  int removeField(const QeDbObjectId& fieldId) override;

  // Recomputes the position from the alignment point (or, for aligned and
  // fit text, rotation and height or width from both points). A null
  // database means the text's own (eQeNoDatabase without one).
  virtual void adjustAlignment(QeDbDatabase* database = nullptr);

  bool isPlanar() const override { return true; }
  int getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const override;
  using QeDbEntity::getPlane;
  void subSetDatabaseDefaults(QeDbDatabase* db, bool subentities) override;
  void onClose() override;
  void audit(QeAuditInfo* auditInfo) override;

  void readDwgFields(QeDbDwgFiler* filer) override;
  void writeDwgFields(QeDbDwgFiler* filer) const override;
  int readDxfFields(QeDbDxfFiler* filer) override;
  void writeDxfFields(QeDbDxfFiler* filer) const override;
  int readDxfR12Fields(QeDbDxfFiler* filer) override;
  void writeDxfR12Fields(QeDbDxfFiler* filer) const override;

  int transformByImpl(const QeGeMatrix3d& matrix) override;
  int transformedCopyImpl(const QeGeMatrix3d& matrix, QeDbEntityPtr& copy) const override;

  // ---- Drawing (QeDbTextDraw.cpp). An annotative text declines the world
  // draw below the extents regeneration; the world draw first re-aligns a
  // text whose style changed since it was last aligned.
  bool drawWorldImpl(QeGiWorldDraw* worldDraw) const override;
  void drawViewportImpl(QeGiViewportDraw* viewportDraw) const override;
  // One styled text primitive: the string given, else the string drawn
  // (textStringRef), at the position along the rotation in the text plane;
  // with one scale's data, at its position and rotation and at the size of
  // that scale.
  // A "TEXT" field is drawn as its value ("----" when empty) on grey
  // boxes, where fields are displayed. An annotative draw keeps the world
  // axes' orientation when the text is marked so.
  void drawText(QeGiCommonDraw* drawContext, QeGiGeometry& geometry, const QeString* string = nullptr,
                const QeDbObjectContextData* scaleData = nullptr, bool annotative = false) const;
  // The viewport draw of an annotative text at the drawn scale; nothing
  // when that scale has no data and not every scale is shown.
  void drawTextAtDrawnScale(QeGiViewportDraw* viewportDraw, const QeString* string = nullptr) const;

  // ---- Filing pieces shared with attributes and definitions.
  // The text's DWG data after the entity part.
  void readTextDwg(QeDbDwgFiler* filer);
  void writeTextDwg(QeDbDwgFiler* filer) const;
  // The first "AcDbText" part (groups up to 210); false when the marker is missing.
  bool readTextDxfPart(QeDbDxfFiler* filer);
  void writeTextDxfPart(QeDbDxfFiler* filer) const;
  // The lists the filers walk, made from the text's description: the DWG
  // data after the entity part, DXF and release 12.
  static const QeDbFieldStepList& dwgFieldList();
  static const QeDbFieldStepList& dxfFieldList();
  static const QeDbFieldStepList& dxfR12FieldList();
  // The description, and its parts that attributes and definitions share:
  // the DWG data with the first "AcDbText" part of DXF and the release-12
  // groups without their 73; the second "AcDbText" part (the vertical mode).
  static const QeDbDescribedFields& fields();
  static const QeDbDescribedFields& textPartFields();
  static const QeDbDescribedFields& verticalPartFields();
  // The last step of a walk that files the rare part (see rareForWrite).
  static const QeDbFieldHook& dropRareHook();
  // Group 7: the style by name (122 without a database).
  void setTextStyleByName(QeDbDxfFiler* filer, const QeString& name);

protected:
  explicit QeDbText(QeDbObjectImpl* impl);
};

using QeDbTextPtr = QeSmartPtr<QeDbText>;

// The angle reduced as a block or text setter keeps it: |a| > 1e15 gives 0
// (and false), otherwise [0, 2pi] (2pi itself stays). NaN gives 0 and false.
bool qedbNormalizeAngle(double& angle);
// Unit normal from a read vector: zero, tiny or non-finite vectors give
// (0,0,1) (reported to the audit when there is one). True when unchanged.
bool qedbNormalizeInPlace(QeGeVector3d& normal, QeAuditInfo* audit = nullptr, const QeDbObject* object = nullptr);
// What a size kept for the default annotation scale becomes at the scale
// of the data: default factor / its factor; 1 for no data, the default
// data, or a factor that is missing or zero.
double qedbTextScaleRatio(const QeDbText* text, const QeDbObjectContextData* scaleData);
// The evaluated text of a field (the value text with its children's
// values); `marked` keeps the field markers around each value. Empty for an
// object that is no field.
QeString qedbFieldDisplayText(const QeDbObject* field, bool marked = false);
// Header values texts use (defaults when the database cannot answer).
double qedbTextSize(const QeDbDatabase* db);
// The last step of a release-12 read of a text, an attribute or a
// definition: elevation and normal settled, and a height that is not
// positive replaced by TEXTSIZE when `fixHeight`.
const QeDbFieldHook& qedbTextR12FinishHook(bool fixHeight);
QeDbObjectId qedbCurrentTextStyle(QeDbDatabase* db);
int qedbAttMode(const QeDbDatabase* db);
// The text string as a file filer of the filer's version holds it: up to
// R2004 in the code page of the style's big font where that is not the
// drawing's (as 8-bit text the filer writes unchanged), else as it is.
QeString qedbTextFiledString(const QeDbTextImpl* text, const QeString& string, const QeDbFiler* filer);
bool qedbMirrText(const QeDbDatabase* db);
// The drawing style of a text style record (the default style for a null
// id or another class).
QeGiTextStyle qedbGiTextStyleOf(const QeDbObjectId& styleId);
