#pragma once
// The vectorizer over a database: what drawables draw goes through its
// conveyor (model-to-view processor first: model transforms, clip stages),
// then whatever chain the owner connects to output(). Layers are read from
// the database (layer 0 hands its role to the block reference), lineweights
// by default are the drawing's LWDEFAULT; the printer at the end of a chain
// reads the resolved traits through the conveyor context.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "database/entities/QeGiWorldDrawImpl.h"
#include "fonts/QeGiDefaultContext.h"
#include "graphics/gi/QeGiBaseVectorizer.h"
#include "graphics/gi/QeGiConveyor.h"
#include "graphics/gi/QeGiConveyorContext.h"
#include "graphics/gi/QeGiModelToViewProc.h"
#include "graphics/gi/QeGiXform.h"

class QeGiConveyorWorldDraw : public QeGiBaseVectorizer {
public:
  explicit QeGiConveyorWorldDraw(QeDbDatabase* database);
  ~QeGiConveyorWorldDraw() override;

  // Draws one entity of a layout (its traits, then its geometry); nothing
  // on a frozen or off layer reaches the output.
  void drawEntity(const QeGiDrawable* drawable) { drawTopLevel(drawable); }

  // What the drawing is for: a display by default, extents for measuring.
  QeGiRegenType regenType() const override { return m_regenType; }
  void setRegenType(QeGiRegenType type) { m_regenType = type; }
  // Measuring, a drawable's own extents stand for it: their corners are
  // drawn.
  void setExtents(const QeGePoint3d* corners) override;
  // Texts are measured with the fonts of their styles.
  QeGiContext* giContext() const override { return &m_fonts; }
  // Texts reach simplifiers as their boxes.
  bool quickTextMode() const override { return m_quickText; }
  void setQuickTextMode(bool on) { m_quickText = on; }

  // ---- resolution against the database
  bool readLayerTraits(const QeOpaqueId& layer, QeGiLayerTraitsData& data) override;
  bool readMaterialFlags(const QeOpaqueId& material, std::uint32_t& flags) override;
  std::int32_t defaultLineWeight() const override;
  // The base steps, then linetypes by layer and by block.
  void affectTraits(const QeGiSubEntityTraitsData* parent, QeGiSubEntityTraitsData& traits) override;
  // A block reference hands its traits to what it contains.
  std::uint32_t setAttributesOf(const QeGiDrawable* drawable) override;

private:
  QeGiContextForDbDatabase m_dbContext;
  mutable QeGiDefaultContext m_fonts;
  std::int32_t m_defaultLineWeight = 25;
  bool m_quickText = false;
  QeGiRegenType m_regenType = kQeGiStandardDisplay;
};

// The end of a chain that writes one line per primitive: kind, effective
// colour, layer, linetype, lineweight and marker, then the points.
class QeGiDrawPrinter : public QeGiConveyorGeometry {
public:
  QeGiDrawPrinter(std::ostream& out, const QeGiConveyorContext& context) : m_out(out), m_context(context) {}
  // Significant digits of reals; six make text and binary twins print alike.
  void setPrecision(int digits) { m_precision = digits; }
  // Written before each line (an indent under a heading of the caller's).
  void setPrefix(const std::string& prefix) { m_prefix = prefix; }
  // A real with `digits` significant digits, no negative zero.
  static std::string realText(double value, int digits);
  // Primitives that reached the printer.
  std::size_t count() const { return m_count; }

  void plineProc(const QeGiPolyline&, const QeGeMatrix3d*, std::uint32_t, std::uint32_t) override;
  void polylineProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal,
                    const QeGeVector3d* extrusion, std::int32_t marker) override;
  void polygonProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal,
                   const QeGeVector3d* extrusion) override;
  void xlineProc2(const QeGePoint3d& a, const QeGePoint3d& b) override;
  void rayProc2(const QeGePoint3d& a, const QeGePoint3d& b) override;
  void meshProc(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices, const QeGiEdgeData*,
                const QeGiFaceData*, const QeGiVertexData*) override;
  void shellProc(std::int32_t count, const QeGePoint3d* vertices, std::int32_t faceListSize,
                 const std::int32_t* faceList, const QeGiEdgeData*, const QeGiFaceData*,
                 const QeGiVertexData*) override;
  void circle3ptProc(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c,
                     const QeGeVector3d*) override;
  void circleProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                  const QeGeVector3d*) override;
  void circularArc3ptProc(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c, std::int32_t arcType,
                          const QeGeVector3d*) override;
  void circularArcProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                       const QeGeVector3d& start, double sweep, std::int32_t arcType, const QeGeVector3d*) override;
  void ellipArcProc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints, std::int32_t arcType,
                    const QeGeVector3d*) override;
  void nurbsProc(const QeGeNurbCurve3d& curve) override;
  void textProc(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& up,
                const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style,
                const QeGeVector3d*) override;
  void shapeProc(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& up,
                 std::int32_t shape, const QeGiTextStyle& style, const QeGeVector3d*) override;
  void rasterImageProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                       const QeGiRasterImage*, const QeGePoint2d*, std::uint32_t, bool, double, double,
                       double) override;
  void metafileProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v, const QeGiMetafile*,
                    bool, bool) override;

private:
  // The kind and the traits; the caller adds the geometry and ends the line.
  std::ostream& begin(const char* kind);
  std::string real(double value) const;
  std::string point(const QeGePoint3d& p) const;
  std::string vector(const QeGeVector3d& v) const;
  void points(std::int32_t count, const QeGePoint3d* p);

  std::ostream& m_out;
  const QeGiConveyorContext& m_context;
  int m_precision = 6;
  std::size_t m_count = 0;
  std::string m_prefix;
};
