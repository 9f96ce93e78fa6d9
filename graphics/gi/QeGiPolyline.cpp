/*
 * Breaks a polyline into separate line and arc calls: the segment range is clamped first, then
 * each segment's ends are lifted to world coordinates by one matrix built from the normal.
 */
#include "graphics/gi/QeGiPolyline.h"

#include <algorithm>

#include "geometry/QeGeMatrix3d.h"
#include "graphics/gi/QeGiGeometry.h"

void qegiPlineAsCurves(QeGiGeometry& geometry, const QeGiPolyline& polyline, std::uint32_t from, std::uint32_t end) {
  const std::uint32_t vertices = polyline.numVerts();
  if (vertices == 0) return;
  // Four vertices make 3 segments when open and 4 when closed; the early return above keeps
  // vertices - 1 from wrapping at zero.
  const std::uint32_t last = polyline.isClosed() ? vertices : vertices - 1;
  end = end == 0 ? last : std::min(end, last);
  QeGeVector3d normal = polyline.normal();
  if (normal.length() <= 1e-12) normal = QeGeVector3d(0, 0, 1);
  const QeGeMatrix3d toWorld = QeGeMatrix3d::planeToWorld(normal);
  const double z = polyline.elevation();
  for (std::uint32_t i = from; i < end; ++i) {
    const QeGiPolyline::SegType type = polyline.segType(i);
    if (type != QeGiPolyline::kLine && type != QeGiPolyline::kArc && type != QeGiPolyline::kCoincident) continue;
    QeGePoint2d p, q;
    polyline.getPointAt(i, p);
    polyline.getPointAt((i + 1) % vertices, q);
    // This end is a point and hides the segment bound of the same name inside the loop body.
    const QeGePoint3d start = toWorld * QeGePoint3d(p.x, p.y, z), end = toWorld * QeGePoint3d(q.x, q.y, z);
    if (type == QeGiPolyline::kArc) {
      // Every arc turns about the polyline's own normal, as an exploded
      // polyline's arcs do: a clockwise one runs from its end.
      const QeGiBulgeArc arc = qegiBulgeArc(p, q, polyline.getBulgeAt(i), z);
      const QeGePoint3d center = toWorld * arc.center;
      // Bulge -1 from (0, 0) to (2, 0) gives centre (1, 0), radius 1 and sweep pi, drawn from (2,
      // 0).
      geometry.circularArc(center, arc.radius, normal, (arc.axis.z < 0 ? end : start) - center, arc.sweep,
                           kQeGiArcSimple);
    } else {
      const QeGePoint3d points[2] = {start, end};
      geometry.polyline(2, points, &normal);
    }
  }
}
