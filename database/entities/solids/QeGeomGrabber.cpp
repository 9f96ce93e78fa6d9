/*
 * Records circles, arcs and polylines as wires while the same calls go on to the wrapped draw's
 * geometry. A curve method takes a fresh entry from newWire(), stamped with the current marker and
 * colour, fills in kind and points, and then forwards its original arguments. A marker or colour
 * therefore has to be set before the curve it belongs to. Circles and arcs end up as three points,
 * whichever form they were given in.
 */
#include "database/entities/solids/QeGeomGrabber.h"

#include <numbers>

#include "geometry/QeGeCircArc3d.h"

namespace {
constexpr double kPi = std::numbers::pi;
} // namespace

template <class Draw, class Geometry>
QeGeomGrabberParts<Draw, Geometry>::QeGeomGrabberParts(std::vector<wrWire>& output, Draw& draw)
    : m_draw(draw), m_geometry(draw.geometry()), m_traits(draw.subEntityTraits()),
      m_output(output) {}

// The reference holds only until the next wire is appended, since the vector may move its
// elements. Marker 5 is stored as -(4 / 4) = -1, and 1 - 4 x -1 gives 5 again; the initial marker
// 0 is stored as 0, because -1 / 4 truncates to 0.
template <class Draw, class Geometry> wrWire& QeGeomGrabberParts<Draw, Geometry>::newWire() {
  wrWire& w = m_output.emplace_back();
  // Stored as zero or negative: drawing sets 1 - 4 x marker back.
  w.marker = -((m_marker - 1) / 4);
  w.color = m_traits.trueColor();
  return w;
}

template <class Draw, class Geometry>
void QeGeomGrabberParts<Draw, Geometry>::setSelectionMarker(std::int32_t marker) {
  m_marker = marker;
  m_traits.setSelectionMarker(marker);
}

template <class Draw, class Geometry>
void QeGeomGrabberParts<Draw, Geometry>::circle(const QeGePoint3d& center, double radius,
                                                const QeGeVector3d& normal) {
  wrWire& w = newWire();
  w.kind = wrWire::kCircle;
  const QeGeCircArc3d c(center, normal, radius);
  // Three points 120 degrees apart fix the circle, so centre, radius and normal are not stored.
  for (double t : {-kPi, -kPi / 3, kPi / 3})
    w.points.push_back(c.evalPoint(t));
  m_geometry.circle(center, radius, normal);
}

template <class Draw, class Geometry>
void QeGeomGrabberParts<Draw, Geometry>::circle3p(const QeGePoint3d& first,
                                                  const QeGePoint3d& second,
                                                  const QeGePoint3d& third) {
  newWire().kind = wrWire::kCircle;
  m_output.back().points = {first, second, third};
  m_geometry.circle3p(first, second, third);
}

template <class Draw, class Geometry>
void QeGeomGrabberParts<Draw, Geometry>::circularArc(const QeGePoint3d& center, double radius,
                                                     const QeGeVector3d& normal,
                                                     const QeGeVector3d& startVector,
                                                     double sweepAngle, std::int32_t arcType) {
  wrWire& w = newWire();
  w.kind = wrWire::kArc;
  const QeGeCircArc3d arc(center, normal, startVector, radius, 0.0, sweepAngle);
  QeGeInterval range(1e-12);
  arc.getInterval(range);
  const double lo = range.lowerBound(), hi = range.upperBound();
  // Both ends and the point halfway: bounds 0 and pi give the parameters 0, pi / 2 and pi. The
  // middle point tells the arc from its complement.
  w.points = {arc.evalPoint(lo), arc.evalPoint((lo + hi) / 2), arc.evalPoint(hi)};
  m_geometry.circularArc(center, radius, normal, startVector, sweepAngle, arcType);
}

template <class Draw, class Geometry>
void QeGeomGrabberParts<Draw, Geometry>::circularArc3p(const QeGePoint3d& start,
                                                       const QeGePoint3d& point,
                                                       const QeGePoint3d& end,
                                                       std::int32_t arcType) {
  newWire().kind = wrWire::kArc;
  m_output.back().points = {start, point, end};
  m_geometry.circularArc3p(start, point, end, arcType);
}

template <class Draw, class Geometry>
void QeGeomGrabberParts<Draw, Geometry>::polyline(std::int32_t count, const QeGePoint3d* points,
                                                  const QeGeVector3d* normal,
                                                  std::int32_t baseSubEntMarker) {
  wrWire& w = newWire();
  w.kind = wrWire::kPolyline;
  // An empty or null list still leaves a wire, only without points, and the draw still gets the
  // call.
  if (count > 0 && points)
    w.points.assign(points, points + count);
  m_geometry.polyline(count, points, normal, baseSubEntMarker);
}

template class QeGeomGrabberParts<QeGiWorldDraw, QeGiWorldGeometry>;
template class QeGeomGrabberParts<QeGiViewportDraw, QeGiViewportGeometry>;
