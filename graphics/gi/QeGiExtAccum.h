#pragma once
// The end of a chain that measures: every primitive grows one box. Curves
// count by their exact boxes, text by its font box, wide polylines by the
// outline that would be filled; infinite lines and rays not at all.

#include "geometry/QeGeExtents3d.h"
#include "graphics/gi/QeGiConveyor.h"
#include "graphics/gi/QeGiConveyorContextWrapper.h"
#include "graphics/gi/QeGiGeometrySimplifier.h"

// The box a text takes in extents, in the style's units from its baseline
// start: what the context measures, then, unless the font is a shape font,
// from the font's underline to its overline and from the start to where the
// text ends. measured (when given) receives the box before that widening,
// endPoint where the text ends. False without a context to measure with.
bool qegiComputeTextBox(const QeGiConveyorContext* context, const QeGiTextStyle& style, const QeString& message,
                        std::int32_t length, bool raw, QeGePoint3d& minPoint, QeGePoint3d& maxPoint,
                        QeGePoint3d* measured = nullptr, QeGePoint3d* endPoint = nullptr);

// A node of a conveyor and its end at once: its sources always call its
// geometry; its output's destination is kept and never called. Held by
// value it counts no references (code that measures keeps one on its
// stack); its class makes the counted QeGiExtAccumImpl.
class QeGiExtAccum : public QeGiConveyorNodeImpl<QeGiExtAccum, QeGiConveyorNode>, public QeGiGeometrySimplifier {
  QE_RX_DECLARE_MEMBERS(QeGiExtAccum)
public:
  void addRef() override {}
  void release() override {}

  QeGiConveyorGeometry& geometry() { return *this; }
  QeGiConveyorGeometry& linkTarget() { return *this; }
  // Text and shapes are measured through the context's Gi context. The
  // stages that measure see the context through a wrapper: what they mark
  // per polyline segment and the text bases they tell do not reach the
  // draw being measured. Null leaves the wrapper as it was.
  void setDrawContext(QeGiConveyorContext* context) override;
  using QeGiGeometrySimplifier::drawContext;

  // False, and the argument untouched, while nothing was measured.
  virtual bool getExtents(QeGeExtents3d& extents) const;
  // An invalid box resets.
  virtual void setExtents(const QeGeExtents3d& extents) { m_extents = extents; }
  virtual void addExtents(const QeGeExtents3d& extents);

  // Thin polylines by their exact segments; wide ones by the outline the
  // simplifier fills.
  void plineProc(const QeGiPolyline& polyline, const QeGeMatrix3d* transform = nullptr, std::uint32_t from = 0,
                 std::uint32_t count = 0) override;
  void polylineProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal = nullptr,
                    const QeGeVector3d* extrusion = nullptr, std::int32_t marker = -1) override;
  void polygonProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal = nullptr,
                   const QeGeVector3d* extrusion = nullptr) override;
  void meshProc(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices,
                const QeGiEdgeData* edgeData = nullptr, const QeGiFaceData* faceData = nullptr,
                const QeGiVertexData* vertexData = nullptr) override;
  void shellProc(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
                 const std::int32_t* faceList, const QeGiEdgeData* edgeData = nullptr,
                 const QeGiFaceData* faceData = nullptr, const QeGiVertexData* vertexData = nullptr) override;
  void circleProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                  const QeGeVector3d* extrusion = nullptr) override;
  void circle3ptProc(const QeGePoint3d& first, const QeGePoint3d& second, const QeGePoint3d& third,
                     const QeGeVector3d* extrusion = nullptr) override;
  void circularArcProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                       const QeGeVector3d& startVector, double sweepAngle, std::int32_t arcType = kQeGiArcSimple,
                       const QeGeVector3d* extrusion = nullptr) override;
  void circularArc3ptProc(const QeGePoint3d& start, const QeGePoint3d& point, const QeGePoint3d& end,
                          std::int32_t arcType = kQeGiArcSimple, const QeGeVector3d* extrusion = nullptr) override;
  void ellipArcProc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints = nullptr,
                    std::int32_t arcType = kQeGiArcSimple, const QeGeVector3d* extrusion = nullptr) override;
  void textProc(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& upVector,
                const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style,
                const QeGeVector3d* extrusion = nullptr) override;
  void textProc2(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& upVector,
                 const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style,
                 const QeGeVector3d* extrusion, const QeGeVector3d* box) override;
  void shapeProc(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& upVector,
                 std::int32_t shapeNumber, const QeGiTextStyle& style,
                 const QeGeVector3d* extrusion = nullptr) override;
  void rasterImageProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                       const QeGiRasterImage* image, const QeGePoint2d* boundary, std::uint32_t boundaryCount,
                       bool transparency = false, double brightness = 50.0, double contrast = 50.0,
                       double fade = 0.0) override;
  void extentsBoxProc(const QeGePoint3d* corners, bool transformed = true) override;
  // Wide segments arrive as polygons and shells, thin ones as polylines.
  void polylineOut(std::int32_t count, const QeGePoint3d* points) override;
  void polygonOut(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal = nullptr) override;

private:
  void merge(QeGeExtents3d box, const QeGeVector3d* extrusion);
  // A box in the units of a text or shape style placed along its u and v.
  void addLocalBox(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& up,
                   const QeGiTextStyle& style, const QeGeVector3d box[2], const QeGeVector3d* extrusion);
  QeGeExtents3d m_extents;
  class MeasuringContext : public QeGiConveyorContextWrapper {
  public:
    std::uint32_t drawingFlags() const override { return wrapped()->drawingFlags() & ~std::uint32_t(0x40); }
    void onTextBasis(const QeGePoint3d&, const QeGeVector3d&, const QeGeVector3d&) override {}
  } m_context;
};

// What the "QeGiExtAccum" class makes.
class QeGiExtAccumImpl : public QeGiExtAccum {};
