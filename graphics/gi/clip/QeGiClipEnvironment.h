#pragma once
// The prism the clipping nodes keep geometry inside: a closed boundary in
// XY (two points stand for the axis-aligned rectangle they span), extended
// along Z and optionally cut by a lower and an upper Z limit. The
// environment answers point tests, restricts segments to the limits and to
// a rectangle, finds where a line crosses the boundary and cuts polylines
// into the pieces inside, which it hands point by point to a reactor.

#include <cstdint>
#include <limits>
#include <vector>

#include "geometry/QeGePoint2d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector2d.h"
#include "geometry/QeGeVector3d.h"

class QeGiConveyorGeometry;

namespace QeGiClip {

inline constexpr double kNoLowerLimit = -std::numeric_limits<double>::max();
inline constexpr double kNoUpperLimit = std::numeric_limits<double>::max();

// What clipPolyline answers.
enum Result : int { kPartlyInside = 0, kWhollyInside = 1, kWhollyOutside = 2 };

// Receives crossings: the line parameter, the edge position (edge number
// plus the parameter along it) and the ring node the edge starts at.
class Intersections {
public:
  virtual ~Intersections() = default;
  virtual void addIntersection(double parameter, double edge, int node) = 0;
};

// A boundary walked in one orientation: the points in order, the last
// edge closing back to the first.
using Ring = std::vector<QeGePoint2d>;

// Where the pieces of a clipped polyline go.
class Reactor {
public:
  virtual ~Reactor() = default;
  virtual void addPoint2d(const QeGePoint2d& point) { addPoint(QeGePoint3d(point.x, point.y, 0.0), -1); }
  // index: the input segment the point belongs to.
  virtual void addPoint(const QeGePoint3d& point, std::int32_t index) = 0;
  virtual void endPiece() = 0;
  virtual void reserved(std::int32_t) {}
  // A polyline of one point lies inside.
  virtual void addSinglePoint(const QeGePoint3d& point, std::int32_t index) = 0;
};

// Only the answer matters.
class EmptyClipReactor : public Reactor {
public:
  void addPoint(const QeGePoint3d&, std::int32_t) override {}
  void endPiece() override {}
  void addSinglePoint(const QeGePoint3d& point, std::int32_t index) override {
    addPoint(point, index);
    endPiece();
  }
};

// Every piece becomes a polyline at the destination. The buffer belongs to
// the node and keeps its capacity between pieces.
class PolylineClipReactor : public Reactor {
public:
  PolylineClipReactor(QeGiConveyorGeometry& destination, std::vector<QeGePoint3d>& points,
                      const QeGeVector3d* normal, const QeGeVector3d* extrusion, std::int32_t baseMarker)
      : m_destination(destination), m_points(points), m_normal(normal), m_extrusion(extrusion),
        m_baseMarker(baseMarker) {}
  void addPoint(const QeGePoint3d& point, std::int32_t index) override;
  void endPiece() override;
  void addSinglePoint(const QeGePoint3d& point, std::int32_t index) override;

protected:
  QeGiConveyorGeometry& m_destination;
  std::vector<QeGePoint3d>& m_points;
  const QeGeVector3d* m_normal;
  const QeGeVector3d* m_extrusion;
  std::int32_t m_firstIndex = -1;
  std::int32_t m_baseMarker;
};

// The same with every point moved to one Z.
class PolylineClipReactorMoveZ : public PolylineClipReactor {
public:
  PolylineClipReactorMoveZ(QeGiConveyorGeometry& destination, std::vector<QeGePoint3d>& points,
                           const QeGeVector3d* normal, const QeGeVector3d* extrusion, std::int32_t baseMarker,
                           double z)
      : PolylineClipReactor(destination, points, normal, extrusion, baseMarker), m_z(z) {}
  void addPoint(const QeGePoint3d& point, std::int32_t index) override {
    PolylineClipReactor::addPoint(QeGePoint3d(point.x, point.y, m_z), index);
  }

private:
  double m_z;
};

class Environment : public Intersections {
public:
  Environment() = default;
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

  // One point raises eQeInvalidInput before anything changes; none removes the
  // boundary (the limits still clip).
  void setBoundary(std::vector<QeGePoint2d> points, double lowerLimit, double upperLimit, double tolerance);
  void setBoundaryPoints(std::int32_t count, const QeGePoint2d* points, double lowerLimit, double upperLimit,
                         double tolerance);
  // Several loops at once: inside is where a line from the point crosses
  // them an odd number of times (holes and separate islands alike). A loop
  // of two points is the rectangle they span.
  void setBoundaryLoops(const std::vector<std::vector<QeGePoint2d>>& loops, double lowerLimit, double upperLimit,
                        double tolerance);

  // Replaces the limits alone (the boundary stays).
  void setLimits(double lowerLimit, double upperLimit);

  void addIntersection(double parameter, double edge, int node) override;

  // Restricts [t0, t1] of origin + t direction to the limits.
  bool clipZ(const QeGePoint3d& origin, const QeGeVector3d& direction, double& t0, double& t1) const;
  // The same against the boundary's rectangle (rectangle mode).
  bool clipRectangle(const QeGePoint3d& origin, const QeGeVector3d& direction, double& t0, double& t1) const;
  bool isInsideZ(double z) const;
  bool isInsideXY(const QeGePoint2d& point);
  // Reports every crossing of origin + t direction with the ring for
  // tMin <= t < tMax; a run of boundary points on the line counts once,
  // where the boundary passes from one side to the other.
  void findCrossings(const QeGePoint2d& origin, const QeGeVector2d& direction, double tMin, double tMax,
                     const Ring& ring, Intersections& sink) const;
  // The same over every ring of the boundary.
  void findAllCrossings(const QeGePoint2d& origin, const QeGeVector2d& direction, double tMin, double tMax,
                        Intersections& sink) const;
  Result clipPolyline(std::int32_t count, const QeGePoint3d* points, Reactor& reactor);

  const std::vector<QeGePoint2d>& boundaryPoints() const { return m_boundary; }
  bool hasBoundary() const { return !m_ringCw.empty(); }
  bool isRectangle() const { return m_boundary.size() == 2 && m_extraRings.empty(); }
  bool hasLowerLimit() const { return m_lower > kNoLowerLimit; }
  bool hasUpperLimit() const { return m_upper < kNoUpperLimit; }
  double lowerLimit() const { return m_lower; }
  double upperLimit() const { return m_upper; }
  const QeGePoint2d& extentsMin() const { return m_extentsMin; }
  const QeGePoint2d& extentsMax() const { return m_extentsMax; }
  const QeGeVector2d& extentsSize() const { return m_extentsSize; }
  double tolerance() const { return m_tolerance; }
  double xyTolerance() const { return m_xyTolerance; }
  double zTolerance() const { return m_zTolerance; }
  const Ring& ringCw() const { return m_ringCw; }
  const Ring& ringCcw() const { return m_ringCcw; }
  // The rings after the first, clockwise.
  const std::vector<Ring>& extraRings() const { return m_extraRings; }
  std::size_t ringPointCount() const;
  std::vector<double>& crossings() { return m_crossings; }

private:
  bool onLine(const QeGePoint2d& p, const QeGePoint2d& origin, const QeGeVector2d& unitNormal) const;

  std::vector<QeGePoint2d> m_boundary;
  double m_lower = kNoLowerLimit;
  double m_upper = kNoUpperLimit;
  QeGePoint2d m_extentsMin{0.0, 0.0};
  QeGePoint2d m_extentsMax{0.0, 0.0};
  QeGeVector2d m_extentsSize{1.0, 1.0};
  double m_tolerance = 1e-10;
  double m_xyTolerance = 1e-10;
  double m_zTolerance = 0.0;
  Ring m_ringCw;
  Ring m_ringCcw;
  std::vector<Ring> m_extraRings;
  std::vector<double> m_crossings;
};

}  // namespace QeGiClip
