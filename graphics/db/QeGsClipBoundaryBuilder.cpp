/*
 * Turns the drawing of one entity into clip loops, stored as a flat point list with one point
 * count per loop. buildLoops() draws the entity through the base class into m_loops, whose
 * overrides hand polylines, polygons, mesh frames and the centre lines of wide polylines to add(),
 * which joins pieces that follow on from each other. Deviations have to be set before
 * buildLoops(), since curves are sampled while it draws.
 */
#include "graphics/db/QeGsClipBoundaryBuilder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "database/core/QeDbTablesCommon.h"
#include "database/entities/QeDbEntity.h"
#include "graphics/gi/QeGiPolyline.h"
#include "graphics/gs/QeGsViewImpl.h"
#include "kernel/QeError.h"

ClippingBoundaryBuilder::ClippingBoundaryBuilder() : m_loops(*this) {
  output().setDestGeometry(m_loops);
  m_loops.setDrawContext(this);
  // Off and frozen layers draw: the clip entity shapes the view whatever
  // its layer shows.
  setFlags(kDrawOffLayers | kDrawFrozenLayers, true);
}

ClippingBoundaryBuilder::~ClippingBoundaryBuilder() = default;

void ClippingBoundaryBuilder::setDeviations(const std::vector<double>& values) {
  m_redirect.view = nullptr;
  m_loops.setDeviation(values);
}

// The view is kept as a bare pointer and asked during drawing, so it has to outlive that. A null
// view installs nothing, and a redirection installed earlier then answers 0.
void ClippingBoundaryBuilder::setDeviationView(const QeGsViewImpl* view, bool keep) {
  m_redirect.view = view;
  m_redirect.keep = keep;
  if (view) m_loops.setDeviation(&m_redirect);
}

double ClippingBoundaryBuilder::DeviationRedir::deviation(std::int32_t type, const QeGePoint3d& point) const {
  return view ? view->deviation(type, point, !keep) : 0.0;
}

bool ClippingBoundaryBuilder::buildLoops(const QeDbObjectId& entityId) {
  // Emptied before the open, so a call that throws leaves no loops from an earlier entity.
  m_counts.clear();
  m_points.clear();
  QeDbObjectPtr object = qedbTablesOpen(entityId, QeDb::kForRead, false);
  auto* entity = dynamic_cast<QeDbEntity*>(object.get());
  if (!entity) {
    if (object) QeThrowNotThatKindOfClass(object->classDescriptor(), QeDbEntity::desc());
    throw QeError(eQeNotThatKindOfClass);
  }
  drawTopLevel(entity);
  return !m_counts.empty();
}

void ClippingBoundaryBuilder::add(std::int32_t count, const QeGePoint3d* points) {
  if (count < 2) return;
  const bool open = !points[0].isEqualTo(points[count - 1]);
  // Only the end of the latest loop is tried. If it holds 3 points ending at (5,0), the piece
  // (5,0), (5,5) adds one point and its count becomes 4; a closed piece starts a loop of its own.
  if (!m_counts.empty() && open && points[0].isEqualTo(m_points.back())) {
    m_points.insert(m_points.end(), points + 1, points + count);
    m_counts.back() += count - 1;
    return;
  }
  m_points.insert(m_points.end(), points, points + count);
  m_counts.push_back(count);
}

void ClippingBoundaryBuilder::Loops::polylineOut(std::int32_t count, const QeGePoint3d* points) {
  m_owner.add(count, points);
}

void ClippingBoundaryBuilder::Loops::polygonOut(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d*) {
  m_owner.add(count, points);
}

void ClippingBoundaryBuilder::Loops::meshProc(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices,
                                              const QeGiEdgeData*, const QeGiFaceData*, const QeGiVertexData*) {
  // The frame of an image: its four corners as one loop.
  if (rows < 2 || columns < 2 || !vertices) return;
  // Vertices run row by row, so 3 comes before 2 to go round the frame instead of crossing it; the
  // repeated first corner closes the loop.
  const QeGePoint3d frame[5] = {vertices[0], vertices[1], vertices[3], vertices[2], vertices[0]};
  m_owner.add(5, frame);
}

void ClippingBoundaryBuilder::Loops::plineProc(const QeGiPolyline& polyline, const QeGeMatrix3d* transform,
                                               std::uint32_t from, std::uint32_t count) {
  // A thin polyline is the simplifier's; a wide one gives its centre line,
  // not the outline of its width.
  if (!polyline.hasWidth() && std::fabs(polyline.constantWidth()) <= 1e-10) {
    QeGiGeometrySimplifier::plineProc(polyline, transform, from, count);
    return;
  }
  const std::uint32_t vertices = polyline.numVerts();
  if (vertices < 2) return;
  const std::uint32_t segments = polyline.isClosed() ? vertices : vertices - 1;
  const std::uint32_t first = std::min(from, segments);
  // A count of 0 means through to the last segment. A closed polyline of 4 vertices has 4
  // segments, and from 1 with count 2 draws segments 1 and 2.
  const std::uint32_t last = count == 0 ? segments : std::min(segments, first + count);
  QeGeMatrix3d toWorld;
  toWorld.setToPlaneToWorld(polyline.normal());
  // The plane's own placement applies first, then the caller's transform.
  if (transform) toWorld = *transform * toWorld;
  const double z = polyline.elevation();
  auto world = [&](const QeGePoint3d& p) {
    QeGePoint3d q = p;
    q.transformBy(toWorld);
    return q;
  };
  // Each segment starts where the previous one ended, so add() chains them: a closed square
  // arrives as four lines and becomes one loop of 5 points.
  for (std::uint32_t i = first; i < last; ++i) {
    QeGePoint2d p, q;
    polyline.getPointAt(i, p);
    polyline.getPointAt((i + 1) % vertices, q);
    const QeGiPolyline::SegType type = polyline.segType(i);
    if (type == QeGiPolyline::kLine) {
      const QeGePoint3d line[2] = {world(QeGePoint3d(p.x, p.y, z)), world(QeGePoint3d(q.x, q.y, z))};
      polylineOut(2, line);
    } else if (type == QeGiPolyline::kArc) {
      const QeGiBulgeArc arc = qegiBulgeArc(p, q, polyline.getBulgeAt(i), z);
      const double d = deviation(kCircleDeviation, world(arc.center));
      double step = std::numbers::pi / 16;
      // The angle whose chord strays from the arc by d. With radius 1 and d 0.01 the step is about
      // 0.283, so a quarter turn takes 6 pieces; without a usable d the step stays pi/16.
      if (d > 0.0 && d < arc.radius) step = std::max(2.0 * std::acos(1.0 - d / arc.radius), 1e-3);
      const int n = std::clamp(static_cast<int>(std::ceil(arc.sweep / step)), 2, 4096);
      std::vector<QeGePoint3d> points;
      points.reserve(n + 1);
      const double start = std::atan2(p.y - arc.center.y, p.x - arc.center.x);
      // An axis pointing down means the arc runs clockwise in the plane.
      const double sign = arc.axis.z < 0 ? -1.0 : 1.0;
      for (int k = 0; k <= n; ++k) {
        const double a = start + sign * arc.sweep * k / n;
        points.push_back(world(QeGePoint3d(arc.center.x + arc.radius * std::cos(a),
                                           arc.center.y + arc.radius * std::sin(a), z)));
      }
      // The exact vertices replace the computed ends, so rounding in the sine and cosine cannot
      // keep add() from joining the neighbouring segments.
      points.front() = world(QeGePoint3d(p.x, p.y, z));
      points.back() = world(QeGePoint3d(q.x, q.y, z));
      polylineOut(static_cast<std::int32_t>(points.size()), points.data());
    }
  }
}
