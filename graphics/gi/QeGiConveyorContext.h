#pragma once
// One full set of drawing traits, the bits that say which of them changed,
// and what a conveyor stage may ask of the draw that feeds it.

#include <cstdint>

#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"
#include "graphics/gi/QeGiMapper.h"
#include "kernel/QeEntityColor.h"
#include "kernel/QeOpaqueId.h"

class QeGiContext;
class QeGiConveyorGeometry;
class QeGiDrawable;
class QeGiPathNode;
struct QeGiDrawableDesc;
class QeGiSubEntityTraits;
class QeGiTextStyle;
class QeGiViewport;
class QeGsView;

// Draw flags the conveyor reads: fill in shaded modes, fill in the second
// colour, glyphs of a text being drawn.
enum QeGiDrawFlags : std::uint32_t {
  kQeGiForceFill = 0x10,
  kQeGiFillSecondColor = 0x8000,
  kQeGiDrawingGlyphs = 0x100000,
};

// One bit per trait group, raised by a setter that really changes a value.
enum QeGiTraitsChange : std::uint32_t {
  kQeGiChangedColor = 0x1,
  kQeGiChangedLayer = 0x2,
  kQeGiChangedLineType = 0x4,
  kQeGiChangedFillType = 0x8,
  kQeGiChangedLineWeight = 0x10,
  kQeGiChangedLineTypeScale = 0x20,
  kQeGiChangedThickness = 0x40,
  kQeGiChangedPlotStyle = 0x80,
  kQeGiChangedMaterial = 0x100,
  kQeGiChangedMapper = 0x200,
  kQeGiChangedVisualStyle = 0x400,
  kQeGiChangedTransparency = 0x800,
  kQeGiChangedDrawFlags = 0x1000,
  kQeGiChangedSelectionGeom = 0x2000,
  kQeGiChangedShadowFlags = 0x4000,
  kQeGiChangedSectionable = 0x8000,
  kQeGiChangedSelectionFlags = 0x10000,
  kQeGiChangedAll = 0x7FFFF,
};

struct QeGiSubEntityTraitsData {
  // Set by the traits resolution: 0x1 the layer is off, 0x2 frozen.
  enum Flags : std::uint16_t { kLayerOff = 0x1, kLayerFrozen = 0x2 };
  std::uint16_t flags = 0;
  QeEntityColor color{0xC3000007u};
  QeOpaqueId layer;
  QeOpaqueId lineType;
  std::int32_t fillType = 2;
  std::int32_t lineWeight = 0;
  double lineTypeScale = 1.0;
  double thickness = 0.0;
  std::int32_t plotStyleNameType = 2;
  QeOpaqueId plotStyleNameId;
  QeOpaqueId material;
  bool hasMapper = false;
  QeGiMapper mapper;
  QeOpaqueId visualStyle;
  std::uint32_t transparency = 0x020000FFu;
  std::uint32_t drawFlags = 0;
  std::uint32_t shadowFlags = 0;
  // Low byte: selection flags; 0x100 selection geometry, 0x200 sectionable.
  std::uint16_t selectionWord = 0;
  // The marker of what is drawn now (0 none).
  std::int32_t selectionMarker = 0;
};

class QeGiDeviation {
public:
  virtual ~QeGiDeviation() = default;
  // type: 0 circles and arcs, 1 ellipses, NURBS curves and Bezier outlines,
  // 2 to 4 the further kinds of the drawing interfaces.
  virtual double deviation(std::int32_t type, const QeGePoint3d& point) const = 0;
};

// Sets every trait of the data through the face, in the order traits are
// recorded, the fill plane's normal (or none) last.
void qegiApplyTraits(QeGiSubEntityTraits& face, const QeGiSubEntityTraitsData& traits, const QeGeVector3d* fillNormal);

class QeGiConveyorContext {
public:
  virtual ~QeGiConveyorContext() = default;
  virtual QeGiContext* giContext() const = 0;
  // The resolved traits of what is drawn now.
  virtual const QeGiSubEntityTraitsData& effectiveTraits() const = 0;
  virtual bool isEffectivelyVisible() const {
    return (effectiveTraits().flags &
            (QeGiSubEntityTraitsData::kLayerOff | QeGiSubEntityTraitsData::kLayerFrozen)) == 0;
  }
  // Sets every trait of the record through the traits face (with the
  // fill plane's normal, or none) and answers the effective traits that
  // follow; a context without traits only answers them.
  virtual const QeGiSubEntityTraitsData& setEffectiveTraits(const QeGiSubEntityTraitsData& traits,
                                                            const QeGeVector3d* fillNormal = nullptr);
  // The innermost drawable being drawn, its entry and its path (with the
  // current selection marker); none outside a drawable.
  virtual QeGiDrawableDesc* currentDrawableDesc() const { return nullptr; }
  virtual const QeGiDrawable* currentDrawable() const;
  virtual const QeGiPathNode* currentGiPath() const { return nullptr; }
  virtual bool regenAbort() const { return false; }
  // How finely curves are broken at a point: given in world, model and eye
  // coordinates. A context that knows no view answers 0 everywhere.
  virtual const QeGiDeviation& deviation() const;
  virtual const QeGiDeviation& modelDeviation() const { return deviation(); }
  virtual const QeGiDeviation& eyeDeviation() const { return deviation(); }
  // The view drawn: the dummy one of the program unless the draw has a
  // view; the graphics system's view when it draws one (none here).
  virtual QeGiViewport& viewport() const;
  virtual QeGsView* gsView() const { return nullptr; }
  // The world-to-device matrix of gsView(); false without a view.
  virtual bool worldToDeviceMatrix(QeGeMatrix3d& matrix) const {
    (void)matrix;
    return false;
  }
  // Device units per hundredth of a millimetre of line weight, as the view
  // drawn shows line weights; 0 where the draw has no such scale.
  virtual double lineweightDisplayScale() const { return 0.0; }
  // 0x10 break text into geometry, 0x20 NURBS into polylines, 0x40 a marker
  // per lightweight-polyline segment.
  virtual std::uint32_t drawingFlags() const { return 0; }
  // The traits primitives are drawn with: the setters, and the record
  // they fill, which a stage may change for a while (fills of glyphs and
  // images) and put back; none when the draw keeps no traits.
  // (Named apart from the draws' own subEntityTraits, which answer a
  // reference: a vectorizer is both.)
  virtual QeGiSubEntityTraits* traitsFace() const { return nullptr; }
  virtual QeGiSubEntityTraitsData* heldTraits() const { return nullptr; }
  // Called after a stage changed traits, so that the effective ones follow.
  virtual void onTraitsModified() {}
  // The render mode of the view drawn: -1 no view mode, 0 plain 2D, 1 to 6
  // shaded modes.
  virtual std::int32_t renderMode() const { return 0; }
  // The direction the view looks from (the third column of its viewing
  // matrix); false without a view.
  virtual bool viewNormal(QeGeVector3d& normal) const {
    (void)normal;
    return false;
  }
  // The colour filled figures take when the draw flags ask for it.
  virtual QeEntityColor secondaryColor() const { return QeEntityColor(0xC3000007u); }
  // Texts drawn as their boxes only; glyphs of filled fonts filled; the
  // glyphs themselves. All are the Gi context's unless a draw says
  // otherwise; without a Gi context text draws nothing.
  virtual bool quickTextMode() const;
  virtual bool textFillMode() const;
  virtual void drawText(QeGiConveyorGeometry& destination, const QeGePoint3d& position, const QeGeVector3d& u,
                        const QeGeVector3d& v, const char16_t* text, int length, bool raw,
                        const QeGiTextStyle& style, const QeGeVector3d* extrusion) const;
  virtual void drawShape(QeGiConveyorGeometry& destination, const QeGePoint3d& position, const QeGeVector3d& u,
                         const QeGeVector3d& v, std::int32_t shapeNumber, const QeGiTextStyle& style,
                         const QeGeVector3d* extrusion) const;
  // A text or shape is about to be drawn on this basis.
  virtual void onTextBasis(const QeGePoint3d& position, const QeGeVector3d& u, const QeGeVector3d& v) {
    (void)position;
    (void)u;
    (void)v;
  }
};

// For stages that draw a polyline segment by segment: the segment's marker
// through the context's traits, then (notify) the context told.
void qegiSetMarkerThroughContext(QeGiConveyorContext& context, std::int32_t marker, bool notify);
