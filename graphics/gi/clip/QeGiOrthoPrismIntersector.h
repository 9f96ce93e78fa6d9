#pragma once
// The conveyor node that passes on only what lies inside an orthogonal
// prism (a boundary in XY extended along Z, optionally cut by Z limits).
// Polylines are cut exactly; curves, shapes and text are tessellated into a
// private recording and passed on whole when nothing was cut, else as the
// clipped tessellation; polygons, shells and meshes are cut in their own
// planes and keep their edge, face and vertex attributes where they can.
// Without a boundary or limits the node leaves the call path.

#include <cstdint>
#include <vector>

#include "geometry/QeGePoint2d.h"
#include "graphics/gi/QeGiConveyor.h"
#include "graphics/gi/QeGiGeometrySimplifier.h"
#include "graphics/gi/clip/QeGiClipEnvironment.h"
#include "graphics/gi/clip/QeGiGeometryRecorder.h"

class QeGiDeviation;

class QeGiOrthoPrismIntersector : public QeGiConveyorNode {
  QE_RX_DECLARE_MEMBERS(QeGiOrthoPrismIntersector)
public:
  virtual void setBoundary(const std::vector<QeGePoint2d>& points, bool useLower, double lower, bool useUpper,
                           double upper) = 0;
  virtual void setBoundaryPoints(std::int32_t count, const QeGePoint2d* points, bool useLower, double lower,
                                 bool useUpper, double upper) = 0;
  virtual void boundary(std::vector<QeGePoint2d>& points, bool& useLower, double& lower, bool& useUpper,
                        double& upper) const = 0;
  virtual void setDeviation(const QeGiDeviation* deviation) = 0;
  virtual void setDeviationValues(const std::vector<double>& values) = 0;
  virtual void setDrawContext(QeGiConveyorContext* context) = 0;
  // Stores the destination only; the sources are not re-pointed.
  virtual void bindDestGeometry(QeGiConveyorGeometry& geometry) = 0;
};

class QeGiOrthoPrismIntersectorImpl
    : public QeGiConveyorNodeImpl<QeGiOrthoPrismIntersectorImpl, QeGiOrthoPrismIntersector>,
      public QeGiGeometrySimplifier {
public:
  // One clipped polygon.
  using Polygon = std::vector<QeGePoint3d>;

  QeGiOrthoPrismIntersectorImpl();
  ~QeGiOrthoPrismIntersectorImpl() override;

  QeRxClass* classDescriptor() const override;
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;

  // ---- node
  void setBoundary(const std::vector<QeGePoint2d>& points, bool useLower, double lower, bool useUpper,
                   double upper) override;
  void setBoundaryPoints(std::int32_t count, const QeGePoint2d* points, bool useLower, double lower, bool useUpper,
                         double upper) override;
  void boundary(std::vector<QeGePoint2d>& points, bool& useLower, double& lower, bool& useUpper,
                double& upper) const override;
  void setDeviation(const QeGiDeviation* deviation) override { QeGiGeometrySimplifier::setDeviation(deviation); }
  void setDeviationValues(const std::vector<double>& values) override { QeGiGeometrySimplifier::setDeviation(values); }
  void setDrawContext(QeGiConveyorContext* context) override;
  void bindDestGeometry(QeGiConveyorGeometry& geometry) override { storeDestGeometry(geometry); }
  void addSourceNode(QeGiConveyorOutput& source) override;
  void setDestGeometry(QeGiConveyorGeometry& geometry) override;
  using QeGiConveyorNodeImpl::destGeometry;

  bool isActive() const;
  QeGiConveyorGeometry& linkTarget();
  QeGiClip::Environment& environment() { return m_env; }
  // Several loops at once (see the environment's setBoundaryLoops).
  void setBoundaryLoops(const std::vector<std::vector<QeGePoint2d>>& loops, bool useLower, double lower,
                        bool useUpper, double upper);
  // The loops as the area clipping uses them: a loop of two points as the
  // four corners of its rectangle.
  const std::vector<std::vector<QeGePoint2d>>& workingBoundary() const { return m_workingBoundary; }
  bool clipped() const { return m_clipped; }
  bool outlineClipped() const { return m_outlineClipped; }

  // Clips one planar polygon against the prism. With both shell arguments
  // a clipped area that has an outer contour comes back as one shell
  // there (limits not yet applied) and no polygon is appended.
  void clipPolygon(std::int32_t count, const QeGePoint3d* points, std::vector<Polygon>& result,
                   std::vector<QeGePoint3d>* shellPoints = nullptr, std::vector<std::int32_t>* shellFaces = nullptr);
  // Cuts a shell of faces without holes by the Z limits alone; false for
  // a face list with holes (nothing sent).
  bool clipShellByLimits(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
                         const std::int32_t* faceList, const QeGiEdgeData* edgeData, const QeGiFaceData* faceData,
                         const QeGiVertexData* vertexData);

  // ---- conveyor geometry
  void polylineProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal = nullptr,
                    const QeGeVector3d* extrusion = nullptr, std::int32_t baseSubEntMarker = -1) override;
  void polygonProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal = nullptr,
                   const QeGeVector3d* extrusion = nullptr) override;
  void xlineProc2(const QeGePoint3d& first, const QeGePoint3d& second) override;
  void rayProc2(const QeGePoint3d& base, const QeGePoint3d& through) override;
  void xlineProc(const QeGePoint3d& point, const QeGeVector3d& direction) override;
  void rayProc(const QeGePoint3d& point, const QeGeVector3d& direction) override;
  void meshProc(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices,
                const QeGiEdgeData* edgeData = nullptr, const QeGiFaceData* faceData = nullptr,
                const QeGiVertexData* vertexData = nullptr) override;
  void shellProc(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
                 const std::int32_t* faceList, const QeGiEdgeData* edgeData = nullptr,
                 const QeGiFaceData* faceData = nullptr, const QeGiVertexData* vertexData = nullptr) override;
  void circle3ptProc(const QeGePoint3d& first, const QeGePoint3d& second, const QeGePoint3d& third,
                     const QeGeVector3d* extrusion = nullptr) override;
  void circleProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                  const QeGeVector3d* extrusion = nullptr) override;
  void circularArc3ptProc(const QeGePoint3d& start, const QeGePoint3d& point, const QeGePoint3d& end,
                          std::int32_t arcType = kQeGiArcSimple, const QeGeVector3d* extrusion = nullptr) override;
  void circularArcProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                       const QeGeVector3d& startVector, double sweepAngle, std::int32_t arcType = kQeGiArcSimple,
                       const QeGeVector3d* extrusion = nullptr) override;
  void ellipArcProc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints = nullptr,
                    std::int32_t arcType = kQeGiArcSimple, const QeGeVector3d* extrusion = nullptr) override;
  void nurbsProc(const QeGeNurbCurve3d& curve) override;
  void textProc(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& upVector,
                const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style,
                const QeGeVector3d* extrusion = nullptr) override;
  void textProc2(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& upVector,
                 const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style,
                 const QeGeVector3d* extrusion, const QeGeVector3d*) override {
    textProc(position, direction, upVector, message, length, raw, style, extrusion);
  }
  void shapeProc(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& upVector,
                 std::int32_t shapeNumber, const QeGiTextStyle& style,
                 const QeGeVector3d* extrusion = nullptr) override;
  void rasterImageProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                       const QeGiRasterImage* image, const QeGePoint2d* boundary, std::uint32_t boundaryCount,
                       bool transparency = false, double brightness = 50.0, double contrast = 50.0,
                       double fade = 0.0) override;
  void metafileProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                    const QeGiMetafile* metafile, bool dcAligned = true, bool allowClipping = false) override;
  void extentsBoxProc(const QeGePoint3d* corners, bool transformed = true) override;
  void boundsFlagsProc(QeGeBoundBlock3d& block, std::uint32_t& flags) override;

  // ---- simplifier outputs
  void polylineOut(std::int32_t count, const QeGePoint3d* points) override;
  void polygonOut(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal = nullptr) override;
  void triangleOut(const std::int32_t* indices, const QeGeVector3d* normal) override;

private:
  template <class Draw, class Pass>
  void clipByRecording(Draw draw, Pass pass);
  void afterBoundaryChange(const std::vector<std::vector<QeGePoint2d>>& loops);
  void clipLine(const QeGePoint3d& point, const QeGeVector3d& direction, double tStart, double tEnd);
  void emitRange(const QeGePoint3d& point, const QeGeVector3d& given, const QeGeVector3d& d, double a, double b);

  QeGiClip::Environment m_env;
  std::vector<QeGePoint3d> m_pointBuffer;
  QeGeVector3d m_extrusionScratch;
  std::vector<std::vector<QeGePoint2d>> m_workingBoundary;
  bool m_outlineClipped = false;
  bool m_clipped = false;
  bool m_outlineSeen = false;
  bool m_polygonSeen = false;
  bool m_shellSeen = false;
  QeGiGeometryRecorder m_recorder;
  // The vertex data of the mesh whose triangles come back through
  // triangleOut.
  const QeGiVertexData* m_meshVertexData = nullptr;
};
