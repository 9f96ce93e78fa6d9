/*
 * Splits incoming geometry into two paths. What this class overrides with a plain forward goes to
 * the destination as it came, while calls left to the simplifier base are broken down and come
 * back through polylineOut and polygonOut, which send the pieces on. The enabled flag decides
 * which object the sources are linked to, so it is not tested again in each drawing call.
 * Metafiles and bounds flags end here.
 */
#pragma once
// Sits in front of a perspective transform: curves, text, shapes and
// extruded figures are broken into plain polylines and polygons (which a
// perspective maps point by point); straight geometry passes unchanged.
// Disabled, the node leaves the call path.

#include "graphics/gi/QeGiConveyor.h"
#include "graphics/gi/QeGiGeometrySimplifier.h"

class QeGiDeviation;

class QeGiPerspectivePreprocessor : public QeGiConveyorNode {
  QE_RX_DECLARE_MEMBERS(QeGiPerspectivePreprocessor)
public:
  virtual void setDeviation(const QeGiDeviation* deviation) = 0;
  virtual void setDeviationValues(const std::vector<double>& values) = 0;
  virtual void setDrawContext(QeGiConveyorContext* context) = 0;
  virtual void setEnabled(bool enabled) = 0;
  virtual bool isEnabled() const = 0;
  virtual void bindDestGeometry(QeGiConveyorGeometry& geometry) = 0;
};

// The node base handles the links to sources and destination, the simplifier base the breaking
// down of figures. Calls that both could answer are settled by the overrides below.
class QeGiPerspectivePreprocessorImpl
    : public QeGiConveyorNodeImpl<QeGiPerspectivePreprocessorImpl, QeGiPerspectivePreprocessor>,
      public QeGiGeometrySimplifier {
public:
  QeRxClass* classDescriptor() const override;
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;
  // Gives what the sources should call: this object when enabled, else the destination itself. The
  // answer changes with the flag, so setEnabled must hand it to the sources again.
  QeGiConveyorGeometry& linkTarget() {
    return m_enabled ? static_cast<QeGiConveyorGeometry&>(*this) : destGeometry();
  }

  // The base name must be spelled out, since an unqualified call would find this override and
  // recurse without end.
  void setDeviation(const QeGiDeviation* deviation) override { QeGiGeometrySimplifier::setDeviation(deviation); }
  void setDeviationValues(const std::vector<double>& values) override { QeGiGeometrySimplifier::setDeviation(values); }
  void setDrawContext(QeGiConveyorContext* context) override;
  void setEnabled(bool enabled) override;
  bool isEnabled() const override { return m_enabled; }
  void bindDestGeometry(QeGiConveyorGeometry& geometry) override { storeDestGeometry(geometry); }
  using QeGiGeometrySimplifier::drawContext;

  // Only an extruded polyline needs the simplifier; a plain one goes on with its marker but
  // without its normal.
  void polylineProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal = nullptr,
                    const QeGeVector3d* extrusion = nullptr, std::int32_t baseSubEntMarker = -1) override;
  void polygonProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal = nullptr,
                   const QeGeVector3d* extrusion = nullptr) override;
  // Meshes and shells are forwarded whole with their edge, face and vertex data, which keeps the
  // simplifier from splitting them into single faces.
  void meshProc(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices,
                const QeGiEdgeData* edgeData = nullptr, const QeGiFaceData* faceData = nullptr,
                const QeGiVertexData* vertexData = nullptr) override {
    destGeometry().meshProc(rows, columns, vertices, edgeData, faceData, vertexData);
  }
  void shellProc(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
                 const std::int32_t* faceList, const QeGiEdgeData* edgeData = nullptr,
                 const QeGiFaceData* faceData = nullptr, const QeGiVertexData* vertexData = nullptr) override {
    destGeometry().shellProc(vertexCount, vertices, faceListSize, faceList, edgeData, faceData, vertexData);
  }
  void bezierShellProc(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
                       const std::int32_t* faceList, const QeGiFaceData* faceData,
                       const std::uint8_t* vertexFlags) override {
    destGeometry().bezierShellProc(vertexCount, vertices, faceListSize, faceList, faceData, vertexFlags);
  }
  // A NURBS curve is not flattened here, unlike the other curves, so the destination must be able
  // to take it as a curve.
  void nurbsProc(const QeGeNurbCurve3d& curve) override { destGeometry().nurbsProc(curve); }
  void rasterImageProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                       const QeGiRasterImage* image, const QeGePoint2d* boundary, std::uint32_t boundaryCount,
                       bool transparency = false, double brightness = 50.0, double contrast = 50.0,
                       double fade = 0.0) override {
    destGeometry().rasterImageProc(origin, u, v, image, boundary, boundaryCount, transparency, brightness, contrast,
                                   fade);
  }
  void xlineProc2(const QeGePoint3d& first, const QeGePoint3d& second) override {
    destGeometry().xlineProc2(first, second);
  }
  void rayProc2(const QeGePoint3d& base, const QeGePoint3d& through) override { destGeometry().rayProc2(base, through); }
  void xlineProc(const QeGePoint3d& point, const QeGeVector3d& direction) override {
    destGeometry().xlineProc(point, direction);
  }
  void rayProc(const QeGePoint3d& point, const QeGeVector3d& direction) override {
    destGeometry().rayProc(point, direction);
  }
  void extentsBoxProc(const QeGePoint3d* corners, bool transformed = true) override {
    destGeometry().extentsBoxProc(corners, transformed);
  }
  // Metafiles are dropped: nothing of them reaches the destination.
  void metafileProc(const QeGePoint3d&, const QeGeVector3d&, const QeGeVector3d&, const QeGiMetafile*, bool,
                    bool) override {}
  // Leaves the block and the flags as the caller set them and asks nothing of the destination.
  void boundsFlagsProc(QeGeBoundBlock3d&, std::uint32_t&) override {}

  // Receives the simplifier's pieces. They go out with marker -1, as no marker comes with them at
  // this point.
  void polylineOut(std::int32_t count, const QeGePoint3d* points) override {
    destGeometry().polylineProc(count, points, nullptr, nullptr, -1);
  }
  void polygonOut(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal = nullptr) override {
    (void)normal;
    destGeometry().polygonProc(count, points, nullptr, nullptr);
  }

private:
  bool m_enabled = true;
};
