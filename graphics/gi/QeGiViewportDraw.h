#pragma once
// A draw for one view: the viewport's geometry and the view itself.

#include <cstdint>

#include "graphics/gi/QeGiCommonDraw.h"
#include "graphics/gi/QeGiViewport.h"
#include "kernel/QeOpaqueId.h"

class QeGiWorldDraw;

class QeGiViewportDraw : public QeGiCommonDraw {
public:
  virtual QeGiViewport& viewport() const = 0;
  virtual QeGiViewportGeometry& geometry() const = 0;
  QeGiGeometry* rawGeometry() const override { return &geometry(); }
  // Kept in its place for draws to come; every draw answers 0.
  virtual std::int32_t auxiliaryNumber() const { return 0; }
  virtual std::uint32_t sequenceNumber() const { return 0; }
  // The viewport entity being drawn; null when the draw has none.
  virtual QeOpaqueId viewportObjectId() const { return QeOpaqueId(); }
  virtual bool isViewIndexValid(std::int32_t viewIndex) const {
    (void)viewIndex;
    return false;
  }
};

// The viewport draw and viewport geometry of a world draw, for the
// viewport-dependent drawing of what the world draw draws: the questions
// every draw answers and the primitives both geometries share are the world
// draw's, so that a drawable's two drawings meet in one conveyor with one
// set of traits and transforms. The owner of the world draw gives the view
// and takes the eye and device primitives (here they are dropped, and the
// view is the dummy one).
class QeGiViewportDraw_ : public QeGiViewportDraw, public QeGiViewportGeometry {
public:
  explicit QeGiViewportDraw_(QeGiWorldDraw& world) : m_world(world) {}
  QeGiViewportDraw_(const QeGiViewportDraw_&) = delete;
  QeGiViewportDraw_& operator=(const QeGiViewportDraw_&) = delete;

  QeGiWorldDraw& worldDraw() const { return m_world; }

  // ---- QeGiCommonDraw: the world draw's answers.
  QeGiGeometry* rawGeometry() const override;
  QeGiSubEntityTraits& subEntityTraits() const override;
  QeGiContext* context() const override;
  bool regenAbort() const override;
  QeGiRegenType regenType() const override;
  double deviation(QeGiDeviationType type, const QeGePoint3d& point) const override;
  std::uint32_t numberOfIsolines() const override;
  bool isDragging() const override;

  // ---- QeGiViewportDraw
  QeGiViewport& viewport() const override;
  QeGiViewportGeometry& geometry() const override { return const_cast<QeGiViewportDraw_&>(*this); }

  // ---- QeGiGeometry: into the world geometry.
  QeGeMatrix3d getModelToWorldTransform() const override;
  QeGeMatrix3d getWorldToModelTransform() const override;
  void pushModelTransformMatrix(const QeGeMatrix3d& matrix) override;
  void pushModelTransformNormal(const QeGeVector3d& normal) override;
  void popModelTransform() override;
  void circle(const QeGePoint3d& center, double radius, const QeGeVector3d& normal) override;
  void circle3p(const QeGePoint3d& first, const QeGePoint3d& second, const QeGePoint3d& third) override;
  void circularArc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                   const QeGeVector3d& startVector, double sweepAngle, std::int32_t arcType) override;
  void circularArc3p(const QeGePoint3d& start, const QeGePoint3d& point, const QeGePoint3d& end,
                     std::int32_t arcType) override;
  void polyline(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal,
                std::int32_t baseSubEntMarker) override;
  void polygon(std::int32_t count, const QeGePoint3d* points) override;
  void mesh(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices, const QeGiEdgeData* edgeData,
            const QeGiFaceData* faceData, const QeGiVertexData* vertexData) override;
  void shell(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
             const std::int32_t* faceList, const QeGiEdgeData* edgeData, const QeGiFaceData* faceData,
             const QeGiVertexData* vertexData) override;
  void text(const QeGePoint3d& position, const QeGeVector3d& normal, const QeGeVector3d& direction, double height,
            double width, double oblique, const QeString& message) override;
  void textStyled(const QeGePoint3d& position, const QeGeVector3d& normal, const QeGeVector3d& direction,
                  const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style) override;
  void xline(const QeGePoint3d& first, const QeGePoint3d& second) override;
  void ray(const QeGePoint3d& base, const QeGePoint3d& through) override;
  void worldLine(const QeGePoint3d points[2]) override;
  void pline(const QeGiPolyline& polyline, std::uint32_t from, std::uint32_t count) override;
  void nurbs(const QeGeNurbCurve3d& curve) override;
  void ellipArc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints, std::int32_t arcType) override;
  bool draw(const QeGiDrawable* drawable) override;
  void pushClipBoundary(QeGiClipBoundary* boundary) override;
  void pushClipBoundaryEx(QeGiClipBoundary* boundary, QeGiAbstractClipBoundary* extra) override;
  void popClipBoundary() override;
  const QeGiPathNode* currentGiPath() const override;

private:
  QeGiWorldDraw& m_world;
};

// The one dummy viewport of the program.
QeGiViewport& qegiDummyViewport();
