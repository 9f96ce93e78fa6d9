#pragma once
// A world draw that sends what drawables draw through a conveyor: a
// model-to-view processor first (model transforms, clip stages), then
// whatever chain the owner connects to output().
// It resolves the traits each primitive is drawn with (by-layer and
// by-block values, layer 0 inside blocks), which the printer at the end of
// a chain reads through the conveyor context.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "database/entities/QeGiWorldDrawImpl.h"
#include "graphics/gi/QeGiConveyor.h"
#include "graphics/gi/QeGiConveyorContext.h"
#include "graphics/gi/QeGiModelToViewProc.h"
#include "graphics/gi/QeGiXform.h"

class QeGiConveyorWorldDraw : public QeGiWorldDrawImpl, public QeGiConveyorContext {
public:
  explicit QeGiConveyorWorldDraw(QeDbDatabase* database);
  ~QeGiConveyorWorldDraw() override;

  // The end of the draw's own chain: connect a receiver or further nodes.
  QeGiConveyorOutput& output() { return m_processor.output(); }
  QeGiModelToViewProcImpl& processor() { return m_processor; }

  // Draws one entity (its traits, then its geometry).
  void drawEntity(const QeGiDrawable* drawable);

  // ---- QeGiConveyorContext
  QeGiContext* giContext() const override { return context(); }
  const QeGiSubEntityTraitsData& effectiveTraits() const override;

  // ---- model transforms
  QeGeMatrix3d getModelToWorldTransform() const override;
  QeGeMatrix3d getWorldToModelTransform() const override;
  void pushModelTransformMatrix(const QeGeMatrix3d& matrix) override;
  void pushModelTransformNormal(const QeGeVector3d& normal) override;
  void popModelTransform() override;

  // ---- primitives
  void circle(const QeGePoint3d& center, double radius, const QeGeVector3d& normal) override;
  void circle3p(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c) override;
  void circularArc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                   const QeGeVector3d& startVector, double sweep, std::int32_t arcType) override;
  void circularArc3p(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c,
                     std::int32_t arcType) override;
  void polyline(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal,
                std::int32_t marker) override;
  void polygon(std::int32_t count, const QeGePoint3d* points) override;
  void mesh(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices, const QeGiEdgeData* edges,
            const QeGiFaceData* faces, const QeGiVertexData* vertexData) override;
  void shell(std::int32_t count, const QeGePoint3d* vertices, std::int32_t faceListSize,
             const std::int32_t* faceList, const QeGiEdgeData* edges, const QeGiFaceData* faces,
             const QeGiVertexData* vertexData) override;
  void text(const QeGePoint3d& position, const QeGeVector3d& normal, const QeGeVector3d& direction, double height,
            double widthFactor, double oblique, const QeString& message) override;
  void textStyled(const QeGePoint3d& position, const QeGeVector3d& normal, const QeGeVector3d& direction,
                  const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style) override;
  void xline(const QeGePoint3d& a, const QeGePoint3d& b) override;
  void ray(const QeGePoint3d& a, const QeGePoint3d& b) override;
  void nurbs(const QeGeNurbCurve3d& curve) override;
  void ellipArc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints, std::int32_t arcType) override;
  bool draw(const QeGiDrawable* drawable) override;
  // Clip stages; a boundary that asks for it has its outline drawn.
  void pushClipBoundary(QeGiClipBoundary* boundary) override { pushClipBoundaryEx(boundary, nullptr); }
  void pushClipBoundaryEx(QeGiClipBoundary* boundary, QeGiAbstractClipBoundary* extra) override;
  void popClipBoundary() override;

private:
  // Nothing drawn inside a clip that leaves nothing goes anywhere.
  QeGiConveyorGeometry& sink() {
    return m_processor.isClippedOut() ? qegiEmptyGeometry() : m_entry.destGeometry();
  }
  void resolve() const;

  QeGiConveyorEntryPoint m_entry;
  QeStaticRxObject<QeGiModelToViewProcImpl> m_processor;
  QeGiContextForDbDatabase m_dbContext;
  std::size_t m_pushed = 0;
  std::size_t m_clips = 0;
  // The resolved traits of each enclosing drawable (block references).
  std::vector<QeGiSubEntityTraitsData> m_blocks;
  mutable QeGiSubEntityTraitsData m_effective;
  mutable std::uint32_t m_resolvedGeneration = ~0u;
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
