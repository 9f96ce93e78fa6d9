#pragma once
// Tells whether any geometry of a drawable touches a box: a rectangle in
// XY, optionally limited in Z. A certain hit sends an empty polyline to the
// destination; a piece the zone table cannot settle goes to an inner prism
// intersector over the same box, whose inside part reaches the same
// destination. The consumer there marks the drawable settled (0x01), which
// is read back to stop early. Inactive (no rectangle, no limits), the node
// leaves the call path.

#include <array>
#include <cstdint>
#include <vector>

#include "geometry/QeGePoint2d.h"
#include "graphics/gi/QeGiConveyor.h"
#include "graphics/gi/QeGiGeometrySimplifier.h"

class QeGiDeviation;
class QeGiOrthoPrismIntersectorImpl;

class QeGiRectIntersDetector : public QeGiConveyorNode {
  QE_RX_DECLARE_MEMBERS(QeGiRectIntersDetector)
public:
  // At least two points (else eQeInvalidIndex); the first two give the
  // rectangle, all of them the inner intersector's boundary.
  virtual void setRectangle(const std::vector<QeGePoint2d>& points, bool clipLower, double lowerZ, bool clipUpper,
                            double upperZ) = 0;
  virtual void setRectanglePoints(const QeGePoint2d* points, bool clipLower, double lowerZ, bool clipUpper,
                                  double upperZ) = 0;
  // Each limit is written only when it applies.
  virtual void getRectangle(std::vector<QeGePoint2d>& points, bool& clipLower, double& lowerZ, bool& clipUpper,
                            double& upperZ) const = 0;
  virtual void setDeviation(const QeGiDeviation* deviation) = 0;
  virtual void setDeviationValues(const std::vector<double>& values) = 0;
  virtual void setDrawContext(QeGiConveyorContext* context) = 0;
  virtual void bindDestGeometry(QeGiConveyorGeometry& geometry) = 0;
};

class QeGiRectIntersDetectorImpl
    : public QeGiConveyorNodeImpl<QeGiRectIntersDetectorImpl, QeGiRectIntersDetector>,
      public QeGiGeometrySimplifier {
public:
  // Verdicts of the segment table.
  enum Verdict : std::uint32_t { kMiss = 0, kUndecided = 1, kHit = 2 };
  static constexpr int kInsideZone = 13;

  QeGiRectIntersDetectorImpl();
  ~QeGiRectIntersDetectorImpl() override;

  QeRxClass* classDescriptor() const override;
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;

  // ---- node
  void setRectangle(const std::vector<QeGePoint2d>& points, bool clipLower, double lowerZ, bool clipUpper,
                    double upperZ) override;
  void setRectanglePoints(const QeGePoint2d* points, bool clipLower, double lowerZ, bool clipUpper,
                          double upperZ) override;
  void getRectangle(std::vector<QeGePoint2d>& points, bool& clipLower, double& lowerZ, bool& clipUpper,
                    double& upperZ) const override;
  void setDeviation(const QeGiDeviation* deviation) override { QeGiGeometrySimplifier::setDeviation(deviation); }
  void setDeviationValues(const std::vector<double>& values) override { QeGiGeometrySimplifier::setDeviation(values); }
  void setDrawContext(QeGiConveyorContext* context) override;
  void bindDestGeometry(QeGiConveyorGeometry& geometry) override { storeDestGeometry(geometry); }
  void setDestGeometry(QeGiConveyorGeometry& geometry) override;
  using QeGiGeometrySimplifier::drawContext;

  bool isActive() const;
  QeGiConveyorGeometry& linkTarget();
  // The zone (0 .. 26) of a point; 13 is inside.
  int zone(const QeGePoint3d& p) const;
  std::uint32_t verdict(int zoneA, int zoneB) const { return m_segmentTable[static_cast<std::size_t>(27 * zoneA + zoneB)]; }
  const std::array<std::uint32_t, 729>& segmentTable() const { return m_segmentTable; }

  // ---- conveyor geometry
  void polylineProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal = nullptr,
                    const QeGeVector3d* extrusion = nullptr, std::int32_t baseSubEntMarker = -1) override;
  void polygonProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal = nullptr,
                   const QeGeVector3d* extrusion = nullptr) override;
  void xlineProc2(const QeGePoint3d& first, const QeGePoint3d& second) override;
  void rayProc2(const QeGePoint3d& base, const QeGePoint3d& through) override;
  void xlineProc(const QeGePoint3d& point, const QeGeVector3d& direction) override;
  void rayProc(const QeGePoint3d& point, const QeGeVector3d& direction) override;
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
  void triangleOut(const std::int32_t* indices, const QeGeVector3d* normal) override;
  void shellFaceOut(std::int32_t size, const std::int32_t* face, const QeGeVector3d* normal) override;

  // The tests, answering whether a hit was signalled or found.
  bool polylineTest(std::int32_t count, const QeGePoint3d* points, bool closed);
  bool polygonTest(std::int32_t count, const QeGePoint3d* points);
  // 0 apart, 1 they overlap, 2 B lies inside A.
  static int overlap2d(const std::vector<QeGePoint2d>& a, const std::vector<QeGePoint2d>& b);

private:
  void hitSignal();
  bool settled() const;
  QeGiConveyorGeometry& doubtful();
  // Answers whether the node was active before.
  bool storeRectangle(const QeGePoint2d* corners, bool clipLower, double lowerZ, bool clipUpper, double upperZ);
  void afterRectangleChange(bool wasActive);
  // The box cut by the plane through `origin` with `normal`, in the plane's
  // coordinates; `toPlane` maps points into them.
  bool sectionByPlane(const QeGePoint3d& origin, const QeGeVector3d& normal, std::vector<QeGePoint2d>& section,
                      QeGeMatrix3d& toPlane) const;
  bool verticalFootprintTest(std::int32_t count, const QeGePoint3d* points);

  QeGePoint2d m_rectMin, m_rectMax;
  // Unset until a rectangle is given: no limit applies.
  double m_lowerZ = -1.7976931348623157e308;
  double m_upperZ = 1.7976931348623157e308;
  bool m_clipLower = false;
  bool m_clipUpper = false;
  QeRxObjectPtr m_intersectorObject;
  QeGiOrthoPrismIntersectorImpl* m_intersector = nullptr;
  QeGiConveyorConnector m_connector;
  std::array<std::uint32_t, 729> m_segmentTable{};
};
