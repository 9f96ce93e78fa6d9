// Edges as curves, and the walks over a body's edges.
#include "modeler/brep/QeBrepEdgeDraw.h"

#include <memory>
#include <numbers>
#include <unordered_map>

#include "geometry/QeGeArrays.h"
#include "geometry/QeGeCurve3d.h"
#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeInterval.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "graphics/gi/QeGiCommonDraw.h"
#include "graphics/gi/QeGiConveyorContext.h"
#include "graphics/gi/QeGiGeometry.h"
#include "graphics/gi/QeGiTraits.h"
#include "modeler/acis/AcisBrepAccess.h"

namespace {

// Turns a body's edges into drawing calls. A walk pushes the body's placement, numbers the edges
// in body order, gives each drawn edge its selection marker and colour, and hands its geometry on
// as an arc, a chord, a NURBS curve or a sampled polyline. The guards put back colour, material,
// mapper and placement in their destructors, so early returns and exceptions also restore them. A
// colour guard lives for one edge, the placement guard for the whole walk. The loop walk also
// orders the end points by the loop's direction.
void drawChord(const QeBrEdge& edge, QeGiGeometry& geometry) {
  QeGePoint3d ends[2];
  if (edgeEndPoints(edge, ends[0], ends[1])) geometry.polyline(2, ends, nullptr, -1);
}

// The curve sampled over its own interval; false when sampling raised.
bool drawSampled(const QeGeCurve3d& curve, QeGiGeometry& geometry) {
  QeGePoint3dArray points;
  // Only the sampling is guarded. The polyline call stands after the block, so an exception from
  // the drawing side reaches the caller instead of being taken for a curve that cannot be sampled.
  try {
    QeGeInterval interval;
    curve.getInterval(interval);
    QeGeDoubleArray params;
    curve.getSamplePoints(interval, 0.0, points, params);
  } catch (...) {
    return false;
  }
  geometry.polyline(std::int32_t(points.size()), points.data(), nullptr, -1);
  return true;
}

const QeGeNurbCurve3d* asNurbs(const QeGeCurve3d& curve) {
  return curve.type() == QeGe::kNurbCurve3d ? static_cast<const QeGeNurbCurve3d*>(&curve) : nullptr;
}

} // namespace

// Only QeBrException turns into false; other exceptions pass through. On false, `first` may
// already have been written, because the start point is asked for before the end point, so neither
// output may be used then.
bool edgeEndPoints(const QeBrEdge& edge, QeGePoint3d& first, QeGePoint3d& second) {
  try {
    QeBrVertex a, b;
    if (!edge.getStartVertex(a) || !edge.getEndVertex(b)) return false;
    return a.getPoint(first) && b.getPoint(second);
  } catch (const QeBrException&) {
    return false;
  }
}

void qeBrepDrawEdge(const QeBrEdge& edge, QeGiGeometry& geometry) {
  switch (edge.getCurveType()) {
  case QeGe::kEllipArc3d: {
    std::unique_ptr<QeGeCurve3d> curve = edge.createCurve();
    // The curve is asked for its kind again because the static_cast is valid only for a real
    // elliptical arc. A curve of another kind draws nothing here.
    if (curve && curve->type() == QeGe::kEllipArc3d)
      geometry.ellipArc(static_cast<const QeGeEllipArc3d&>(*curve), nullptr, kQeGiArcSimple);
    return;
  }
  case QeGe::kLineSeg3d:
    drawChord(edge, geometry);
    return;
  case QeGe::kNurbCurve3d: {
    std::unique_ptr<QeGeCurve3d> curve = edge.createCurve();
    if (!curve) return;
    if (const QeGeNurbCurve3d* nurbs = asNurbs(*curve))
      geometry.nurbs(*nurbs);
    else
      drawSampled(*curve, geometry);
    return;
  }
  default: {
    std::unique_ptr<QeGeCurve3d> curve = edge.createCurve();
    // The chord is the last resort: without a curve, or when sampling raised, the edge still shows
    // as a straight line, provided both vertex points are known.
    if (!curve || !drawSampled(*curve, geometry)) drawChord(edge, geometry);
    return;
  }
  }
}

// ---- guards

AutoColor::AutoColor(const QeBrEdge& edge, QeGiSubEntityTraits& traits) : m_traits(traits) {
  QeEntityColor color;
  const bool has = edge.getColor(color);
  apply(has, color);
}

AutoColor::AutoColor(const QeBrFace& face, QeGiSubEntityTraits& traits) : m_traits(traits) {
  QeEntityColor color;
  const bool has = face.getColor(color);
  apply(has, color);
}

AutoColor::AutoColor(const QeEntityColor& color, QeGiSubEntityTraits& traits) : m_traits(traits) {
  const std::uint32_t raw = color.rawColor();
  // The top byte is the method and the low 16 bits are the index. Raw 0xC3000101 has method 0xC3
  // and index 0x101 = 257, so nothing is set; 0xC3000005 has index 5 and is applied.
  const std::uint32_t method = raw >> 24;
  apply(method != 0xC8 && !(method == 0xC3 && (raw & 0xFFFF) == 257), color);
}

// The old colour must be read before the new one replaces it. m_set stays false when there is no
// colour, and the destructor then leaves the traits alone.
void AutoColor::apply(bool has, const QeEntityColor& color) {
  if (!has) return;
  m_saved = m_traits.trueColor();
  m_set = true;
  m_traits.setTrueColor(color);
}

AutoMaterial::AutoMaterial(QeGiSubEntityTraits* traits) {
  if (!traits) return;
  m_traits = traits;
  m_material = traits->material();
  if (const QeGiMapper* mapper = traits->mapper()) {
    m_hadMapper = true;
    // Copied by value, so the restore does not depend on the pointer staying valid while the face
    // changes the mapper.
    m_mapper = *mapper;
  }
}

AutoMaterial::~AutoMaterial() {
  if (!m_traits) return;
  m_traits->setMaterial(m_material);
  // Passing null puts back the state without a mapper; otherwise one set for the face would stay
  // in force for what follows.
  m_traits->setMapper(m_hadMapper ? &m_mapper : nullptr);
}

AutoColor::~AutoColor() {
  if (m_set) m_traits.setTrueColor(m_saved);
}

AutoTransform::AutoTransform(const QeBrBrep& body, QeGiGeometry* geometry) {
  if (!geometry) return;
  QeGeMatrix3d placement;
  if (!body.getTransformation(placement)) return;
  geometry->pushModelTransformMatrix(placement);
  // Stored only after the push, so the destructor pops exactly when a matrix was pushed. A body
  // that yields no transformation leaves the stack alone.
  m_geometry = geometry;
}

AutoTransform::~AutoTransform() {
  if (m_geometry) m_geometry->popModelTransform();
}

// ---- walks

namespace {

// Every body edge once, in the body's order, numbered from 1; `drawIt`
// decides per edge.
template <class Pick>
void walkBodyEdges(const QeBrBrep& body, QeGiCommonDraw* draw, Pick pick) {
  if (!draw) return;
  QeGiGeometry* geometry = draw->rawGeometry();
  if (!geometry) return;
  AutoTransform placement(body, geometry);
  QeBrBrepEdgeTraverser edges;
  if (edges.setBrep(body) != 0) return;
  int n = 0;
  for (; !edges.done(); edges.next()) {
    // Counted before `pick`, so a rejected edge still uses up its number and markers agree between
    // the walks: the third edge carries 4 * 3 + 2 = 14 even when the first two are skipped.
    ++n;
    const QeBrEdge edge = edges.getEdge();
    if (!pick(edge)) continue;
    AutoColor color(edge, draw->subEntityTraits());
    draw->subEntityTraits().setSelectionMarker(qeBrepEdgeMarker(n));
    qeBrepDrawEdge(edge, *geometry);
  }
}

// The loop's view of an elliptical edge: circles whole, circular arcs
// through three points, other ellipses between the loop-ordered vertices.
void drawLoopArc(const QeBrLoopEdgeTraverser& along, const QeGePoint3d* ends, QeGiGeometry& geometry) {
  std::unique_ptr<QeGeCurve3d> curve = along.createOrientedCurve();
  if (!curve || curve->type() != QeGe::kEllipArc3d) return;
  const auto& arc = static_cast<const QeGeEllipArc3d&>(*curve);
  const bool closed = arc.isClosed();
  if (arc.isCircular()) {
    if (closed) {
      geometry.circle(arc.center(), arc.minorRadius(), arc.normal());
      return;
    }
    if (!ends) return;
    QeGeInterval interval;
    arc.getInterval(interval);
    // The bounds must ascend before they are halved, or the middle point lands on the opposite
    // arc. For 3π/2 to π/2, upper becomes 5π/2 and the middle 2π; halving the raw bounds would
    // give π, on the other side of the circle.
    double lower = interval.lowerBound(), upper = interval.upperBound();
    while (upper < lower) upper += 2.0 * std::numbers::pi;
    const QeGePoint3d middle = arc.evalPoint(0.5 * (lower + upper));
    geometry.circularArc3p(ends[0], middle, ends[1], kQeGiArcSimple);
    return;
  }
  geometry.ellipArc(arc, closed ? nullptr : ends, kQeGiArcSimple);
}

} // namespace

void qeBrepDrawBodyEdges(const QeBrBrep& body, QeGiCommonDraw* draw) {
  walkBodyEdges(body, draw, [](const QeBrEdge&) { return true; });
}

void qeBrepDrawIsolatedEdges(const QeBrBrep& body, QeGiCommonDraw* draw) {
  walkBodyEdges(body, draw, [](const QeBrEdge& edge) {
    QeBrEdgeLoopTraverser loops;
    // An edge that no loop uses answers eQeBrNoGeometry here. Success and every other error code
    // leave the edge undrawn.
    return loops.setEdge(edge) == eQeBrNoGeometry;
  });
}

void qeBrepDrawFaceLoopEdges(const QeBrBrep& body, QeGiCommonDraw* draw) {
  if (!draw) return;
  QeGiGeometry* geometry = draw->rawGeometry();
  if (!geometry) return;
  AutoTransform placement(body, geometry);
  // Edge records to their markers: one pass, then each look-up in constant
  // time (a body of many edges would otherwise cost their square).
  std::unordered_map<const void*, std::int32_t> markers;
  {
    QeBrBrepEdgeTraverser edges;
    if (edges.setBrep(body) == 0) {
      int n = 0;
      // This counts in the same order as walkBodyEdges, so an edge gets the same marker from
      // either walk. The record serves as the key because it identifies the edge when it is met
      // again through a loop.
      for (; !edges.done(); edges.next()) markers.emplace(edges.getEdge().record(), qeBrepEdgeMarker(++n));
    }
  }
  QeBrBrepFaceTraverser faces;
  if (faces.setBrep(body) != 0) return;
  for (; !faces.done(); faces.next()) {
    QeBrFaceLoopTraverser loops;
    // A face whose loops cannot be walked is passed over, and the remaining faces are still drawn.
    if (loops.setFace(faces.getFace()) != 0) continue;
    for (; !loops.done(); loops.next()) {
      QeBrLoopEdgeTraverser along;
      if (along.setLoop(loops.getLoop()) != 0) continue;
      for (; !along.done(); along.next()) {
        const QeBrEdge edge = along.getEdge();
        auto found = markers.find(edge.record());
        if (found != markers.end()) draw->subEntityTraits().setSelectionMarker(found->second);
        AutoColor color(edge, draw->subEntityTraits());
        QeGePoint3d ends[2];
        const bool haveEnds = edgeEndPoints(edge, ends[0], ends[1]);
        // The vertices come in the edge's own direction. When the coedge runs against it they are
        // swapped, so that they agree with the oriented curve that drawLoopArc pairs them with.
        if (haveEnds && !along.isCoedgeForward()) std::swap(ends[0], ends[1]);
        switch (edge.getCurveType()) {
        case QeGe::kEllipArc3d:
          drawLoopArc(along, haveEnds ? ends : nullptr, *geometry);
          break;
        case QeGe::kLineSeg3d:
          if (haveEnds) geometry->polyline(2, ends, nullptr, -1);
          break;
        case QeGe::kNurbCurve3d: {
          std::unique_ptr<QeGeCurve3d> curve = along.createOrientedCurve();
          if (curve)
            if (const QeGeNurbCurve3d* nurbs = asNurbs(*curve)) geometry->nurbs(*nurbs);
          break;
        }
        default: {
          std::unique_ptr<QeGeCurve3d> curve = edge.createCurve();
          if (curve)
            drawSampled(*curve, *geometry);
          else if (haveEnds)
            geometry->polyline(2, ends, nullptr, -1);
          break;
        }
        }
      }
    }
  }
}
