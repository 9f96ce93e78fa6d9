#pragma once
// The context of one draw: the database being drawn (or none), whether the
// draw is for plotting, and the measuring of text.

#include <cstdint>
#include <memory>

#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"
#include "graphics/gi/QeGiTextStyle.h"
#include "kernel/QeOpaqueId.h"

class QeDbDatabase;
class QeGiConveyorGeometry;
class QeGiDrawable;
class QeGiGeometry;
struct QeGiPlotStyleData;

// A drawable opened through a context; it stays open while this is held.
using QeGiDrawablePtr = std::shared_ptr<const QeGiDrawable>;

class QeGiContext {
public:
  virtual ~QeGiContext() = default;
  virtual QeDbDatabase* database() const = 0;
  virtual bool isPlotGeneration() const { return false; }
  virtual bool isBoundaryClipping() const { return false; }
  // The drawable behind an id (a layer, a material, ...), opened for
  // reading; null when nothing opens.
  virtual QeGiDrawablePtr openDrawable(const QeOpaqueId& id) const {
    (void)id;
    return nullptr;
  }
  // The material a body's face names by handle, as an id of the drawing
  // being drawn; none without a drawing that has it.
  virtual QeOpaqueId materialQuery(std::uint64_t handle) const {
    (void)handle;
    return QeOpaqueId();
  }

  // The id of the drawable a handle names in the drawing drawn; none
  // without a drawing.
  virtual QeOpaqueId drawableIdOfHandle(std::uint64_t handle) const {
    (void)handle;
    return QeOpaqueId();
  }
  // The draw is for a plot (a context over a database keeps it as a flag;
  // the others are never for a plot and keep nothing).
  virtual bool contextFlag1() const { return isPlotGeneration(); }
  virtual void setContextFlag1(bool on) { (void)on; }
  // Data the caller hangs on the context (not owned); none by default.
  virtual void* commonDataPtr() const { return nullptr; }
  virtual void setCommonDataPtr(void* data) { (void)data; }
  virtual bool extraFlagA() const { return false; }
  virtual bool extraFlagB() const { return false; }

  // Settings: a context over a database answers its header's and host's.
  virtual std::int32_t defaultLineWeight() const { return 0; }
  virtual double commonLineTypeScale() const { return 1.0; }
  virtual bool fillTrueTypeText() const { return true; }
  // Texts drawn as their boxes only.
  virtual bool quickTextMode() const { return false; }
  virtual std::int32_t imageQuality() const { return 1; }
  virtual bool draftTextQuality() const { return false; }
  virtual bool textDrawFlag80() const { return false; }
  virtual bool centerVerticalTrueType() const { return false; }
  // Lines drawn across each face of a solid in each direction.
  virtual std::uint32_t numberOfIsolines() const { return 4; }
  // True: whatever is being drawn stops at once.
  virtual bool regenAbort() const { return false; }
  virtual std::int32_t textQuality() const { return 50; }
  virtual std::int32_t xrefFadePercent() const { return 50; }
  // A viewport's circle sides, in percent.
  virtual std::uint16_t viewportPercent(const QeOpaqueId& viewportId) const {
    (void)viewportId;
    return 100;
  }
  // A size setting in percent by kind (kind 1 the camera glyph's, kind 0
  // the light glyph's).
  virtual std::int32_t percentByKind(std::int32_t kind) const { return kind == 1 ? 50 : 0; }
  virtual std::int32_t modeByFlag(bool flag) const { return flag ? 2 : 1; }
  // Whether silhouette edges are held back in wireframe; no context of the
  // system bases a true answer on anything yet.
  virtual bool silhouetteQuery() const { return false; }

  // Plot styles: 0 with no table loaded, 1 colour-dependent, 2 named. The
  // lookups leave the data as given when there is no table.
  virtual std::int32_t plotStyleType() const { return 0; }
  virtual void plotStyleByIndex(std::int32_t colorIndex, QeGiPlotStyleData& data) const {
    (void)colorIndex;
    (void)data;
  }
  virtual void plotStyleByName(const QeOpaqueId& nameId, QeGiPlotStyleData& data) const {
    (void)nameId;
    (void)data;
  }

  // The style plain text is drawn with: "simplex.shx" at size 1, nothing
  // slanted, widened or mirrored.
  virtual void getDefaultTextStyle(QeGiTextStyle& style) const {
    style.set(QeString(u"simplex.shx"), QeString(), 1.0, 1.0, 0.0, 0.0, false, false, false, false, false);
  }
  // The box of a text in the style's units, from the baseline start; with
  // endPosition the point the text advances to. Without fonts every
  // character counts as a cell of the text size times the width factor.
  virtual void textExtents(const QeGiTextStyle& style, const char16_t* text, int length, std::uint32_t flags,
                           QeGePoint3d& minPoint, QeGePoint3d& maxPoint, QeGePoint3d* endPosition = nullptr) const {
    (void)flags;
    int count = 0;
    if (text) {
      for (; length < 0 ? text[count] != 0 : count < length; ++count) {
      }
    }
    const double size = style.textSize > 0.0 ? style.textSize : 1.0;
    const double width = count * size * (style.widthFactor > 0.0 ? style.widthFactor : 1.0);
    minPoint = QeGePoint3d(0.0, 0.0, 0.0);
    maxPoint = QeGePoint3d(width, size, 0.0);
    if (endPosition) *endPosition = QeGePoint3d(width, 0.0, 0.0);
  }
  // Where the style's font sets its underline and overline at the style's
  // text size: text then measures from one to the other. False where text
  // measures as drawn (a shape font, or no fonts to ask).
  virtual bool fontLinePositions(const QeGiTextStyle& style, double& underline, double& overline) const {
    (void)style;
    (void)underline;
    (void)overline;
    return false;
  }

  // Text flags of drawTextWd and textExtents: control codes not
  // interpreted, extents that include pen-up moves, the text is one shape
  // number.
  static constexpr std::uint32_t kTextRaw = 0x4;
  static constexpr std::uint32_t kTextPenUps = 0x8;
  static constexpr std::uint32_t kTextShape = 0x10;

  // Drawing text and shapes. A context without fonts draws nothing (and
  // leaves the end position as given); the default context draws through
  // the style's fonts.
  // Into conveyor geometry at the position along u and v, which carry the
  // text's height, width and slant; the extrusion, when given, goes on
  // shape-font strokes.
  virtual void drawText(QeGiConveyorGeometry& destination, const QeGePoint3d& position, const QeGeVector3d& u,
                        const QeGeVector3d& v, const char16_t* text, int length, bool raw,
                        const QeGiTextStyle& style, const QeGeVector3d* extrusion) const {
    (void)destination, (void)position, (void)u, (void)v, (void)text, (void)length, (void)raw, (void)style,
        (void)extrusion;
  }
  // A shape is a one-character raw text, so its number is never read as a
  // control code.
  virtual void drawShape(QeGiConveyorGeometry& destination, const QeGePoint3d& position, const QeGeVector3d& u,
                         const QeGeVector3d& v, std::int32_t shapeNumber, const QeGiTextStyle& style,
                         const QeGeVector3d* extrusion) const {
    const char16_t one[2] = {static_cast<char16_t>(shapeNumber), 0};
    drawText(destination, position, u, v, one, 1, true, style, extrusion);
  }
  // From the origin of the geometry's model coordinates in the style's
  // size, width, slant and direction; endPosition receives where the text
  // ends.
  virtual void drawTextWd(QeGiGeometry& geometry, QeGePoint3d& endPosition, const char16_t* text, int length,
                          const QeGiTextStyle& style, std::uint32_t flags) const {
    (void)geometry, (void)endPosition, (void)text, (void)length, (void)style, (void)flags;
  }
  virtual void drawShapeWd(QeGiGeometry& geometry, QeGePoint3d& endPosition, std::int32_t shapeNumber,
                           const QeGiTextStyle& style) const {
    const char16_t one[2] = {static_cast<char16_t>(shapeNumber), 0};
    drawTextWd(geometry, endPosition, one, 1, style, kTextShape);
  }
  // Plain text in the default font at the height given, along x on the
  // xy plane; width and slant are not applied.
  virtual void drawTextSimple(QeGiGeometry& geometry, const QeGePoint3d& position, double height, double width,
                              double obliquingAngle, const QeString& text) const {
    (void)geometry, (void)position, (void)height, (void)width, (void)obliquingAngle, (void)text;
  }

  // The box of one shape of the style's shape file, in the style's units;
  // left as given without fonts.
  virtual void shapeExtents(const QeGiTextStyle& style, std::int32_t shapeNumber, QeGePoint3d& minPoint,
                            QeGePoint3d& maxPoint) const {
    (void)style;
    (void)shapeNumber;
    (void)minPoint;
    (void)maxPoint;
  }
};

// The context of a draw given none: the defaults above, no database, and
// text neither measured nor drawn (extents asked of it stay as they were).
// One instance for the whole run.
QeGiContext* qegiDummyContext();
