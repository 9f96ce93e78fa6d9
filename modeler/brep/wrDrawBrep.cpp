// The wireframe pass: each face's u and v isolines, clipped to its loops in
// its parameter plane and drawn on its surface.
#include <algorithm>
#include <cmath>
#include <memory>

#include "geometry/QeGeCurve3d.h"
#include "geometry/QeGeNurbCurve2d.h"
#include "geometry/QeGeInterval.h"
#include "geometry/QeGeLineSeg2d.h"
#include "geometry/planar/QeGeHatchStrokes.h"
#include "graphics/gi/QeGiCommonDraw.h"
#include "graphics/gi/QeGiGeometry.h"
#include "graphics/gi/QeGiTraits.h"
#include "modeler/acis/AcisBrepAccess.h"
#include "modeler/brep/QeBrepEdgeDraw.h"
#include "modeler/brep/QeBrepRenderer.h"
#include "modeler/brep/wrFaceContext.h"
#include "modeler/brep/wrSeamCrossings.h"
#include "modeler/brep/wrSurface.h"

namespace {

// run walks the faces of a body, wraps each usable one in a wrSurface and has collectLoops map its
// boundary edges to (u, v) loops held by a wrFaceContext. Those loops are then cut and relinked at
// the surface's seams, boundaryOf turns them into line segments tagged with their loop, and
// drawIsolines sweeps the segments with evenly spaced strokes. What filterStrokes keeps goes back
// to the surface to be drawn. The edge-use list, vertex array and node pool are shared by the
// faces of one run, while the context and the surface wrapper last for one face only.
const QeGeTolerance kBoundaryTol(1e-8, 1e-8);

// The result is used as a divisor in collectLoops, so it has to be positive and finite. No
// geometry, a zero or negative scale, infinity and NaN (which fails s > 0.0) all give 1.0.
double modelScale(QeGiCommonDraw& draw) {
  QeGiGeometry* g = draw.rawGeometry();
  const double s = g ? g->getModelToWorldTransform().scale() : 1.0;
  return s > 0.0 && std::isfinite(s) ? s : 1.0;
}

// With skip set, the same edges and vertex loops are still run through the surface wrapper, but
// with a null output array, and the context gets no loops.
void collectLoops(wrFaceContext& context, wrSurface& w, const QeBrFace& face, QeGiCommonDraw& draw, bool skip,
                  const wrIsolineRequest& request) {
  const double scale = modelScale(draw);
  QeBrFaceLoopTraverser loops;
  if (loops.setFace(face) != 0) return;
  QeGeNurbCurve2d scratch;
  const bool pcurvesUsable = faceParamCurvesUsable(face, w.geSurface(), scratch);
  for (; !loops.done(); loops.next()) {
    QeBrLoopEdgeTraverser along;
    if (along.setLoop(loops.getLoop()) == eQeBrNoGeometry) {
      QeBrLoopVertexTraverser vertices;
      QeGePoint3d p;
      if (vertices.setLoop(loops.getLoop()) != 0 || !vertices.getVertex().getPoint(p)) continue;
      // The deviation is asked for at a point of the boundary and divided by the model scale: 0.5
      // at a scale of 2 is stored as 0.25. It has to be set before the mapping call that follows.
      w.deviation = draw.deviation(kQeGiMaxDevForIsoline, p) / scale;
      if (skip) {
        w.vertexLoopToParamPolyline(p, nullptr, &request);
        continue;
      }
      context.newLoop(true);
      QeGePoint2dArray points;
      w.vertexLoopToParamPolyline(p, &points, &request);
      context.appendPoints(points, nullptr, false);
      context.closeLoop();
      continue;
    }
    if (!skip) context.newLoop(true);
    for (; !along.done(); along.next()) {
      const QeBrEdge edge = along.getEdge();
      std::unique_ptr<QeGeCurve3d> curve = edge.createCurve();
      if (!curve) continue;
      int code = 0;
      // pcurve only borrows scratch, which the next coedge's check uses again, so it must not be
      // kept beyond this turn of the loop.
      const QeGeCurve2d* pcurve =
          pcurvesUsable && checkCoedgeParamCurve(along, curve.get(), w.geSurface(), scratch, code) ? &scratch : nullptr;
      QeGePoint3d start, end;
      if (!edgeEndPoints(edge, start, end)) {
        // Without its vertices the edge runs from its curve's start.
        if (!curve->hasStartPoint(start)) start = curve->evalPoint(0.0);
        end = start;
      }
      w.deviation = draw.deviation(kQeGiMaxDevForIsoline, start) / scale;
      const bool nurbs = curve->type() == QeGe::kNurbCurve3d;
      w.edgeUses->selectEdge(edge, nurbs);
      if (skip) {
        w.edgeToParamPolyline(start, end, edge.isForward(), along.isCoedgeForward(), *curve, pcurve, nullptr);
        continue;
      }
      QeGePoint2dArray points;
      w.edgeToParamPolyline(start, end, edge.isForward(), along.isCoedgeForward(), *curve, pcurve, &points);
      QeGePoint2dArray placed;
      // An x of -wrHuge marks a point that could not be mapped. Letting one through would stretch
      // the loop, and with it the parameter box, out to that value.
      for (const QeGePoint2d& p : points)
        if (p.x != -wrHuge) placed.append(p);
      if (!placed.isEmpty()) context.appendPoints(placed, nullptr, nurbs);
    }
    // A loop whose edges gave no points is left unclosed and empty in the context; boundaryOf
    // passes over it later.
    if (!skip && !context.loops.back().nodes.empty()) context.closeLoop();
  }
}

struct Boundary {
  QeGeLineSeg2dArray segments;
  QeGeIntArray loopIndex, loopFlags;
};

// Consecutive points that share u or v within 1e-8 are merged into one segment. For (0,0), (0,1),
// (0,2), (1,2) the first three grow into (0,0)-(0,2), the corner then flushes it and starts
// (0,2)-(1,2), and the last flush closes the loop with (1,2)-(0,0). Slanted runs are not merged,
// even when they are collinear.
Boundary boundaryOf(const wrFaceContext& context) {
  Boundary b;
  for (std::size_t k = 0; k < context.loops.size(); ++k) {
    // The flag is added before the size test so that there is one per loop, skipped or not;
    // loopIndex holds k and would otherwise point at the wrong flag.
    b.loopFlags.append(1);
    std::vector<QeGePoint2d> p;
    for (const stNode* n : context.loops[k].nodes) p.push_back(n->uv);
    while (p.size() > 1 && p.back().isEqualTo(p.front(), kBoundaryTol)) p.pop_back();
    if (p.size() < 3) continue;
    QeGePoint2d s = p[0], e = p[1];
    auto flush = [&](const QeGePoint2d& a, const QeGePoint2d& c) {
      QeGeLineSeg2d seg;
      seg.set(a, c);
      b.segments.append(seg);
      b.loopIndex.append(int(k));
    };
    for (std::size_t i = 2; i < p.size(); ++i) {
      const QeGePoint2d& q = p[i - 1];
      const QeGePoint2d& r = p[i];
      const bool alongU = std::abs(s.x - q.x) <= 1e-8 && std::abs(r.x - q.x) <= 1e-8;
      const bool alongV = std::abs(s.y - q.y) <= 1e-8 && std::abs(r.y - q.y) <= 1e-8;
      if (alongU || alongV) {
        e = r;
      } else {
        flush(s, e);
        s = q;
        e = r;
      }
    }
    flush(s, e);
    flush(p.back(), p.front());
  }
  return b;
}

// A stroke is dropped whole, not trimmed, when either end lies more than 0.01 outside the
// surface's envelope. For a u range of 0 to 1 the limits are -0.01 and 1.01; a direction without a
// bound gets wrHuge as its limit.
void filterStrokes(QeGeLineSeg2dArray& strokes, const wrSurface& w) {
  QeGeInterval u(1e-12), v(1e-12);
  w.geSurface().getEnvelope(u, v);
  const double uLo = u.isBoundedBelow() ? u.lowerBound() - 0.01 : -wrHuge;
  const double uHi = u.isBoundedAbove() ? u.upperBound() + 0.01 : wrHuge;
  const double vLo = v.isBoundedBelow() ? v.lowerBound() - 0.01 : -wrHuge;
  const double vHi = v.isBoundedAbove() ? v.upperBound() + 0.01 : wrHuge;
  auto inside = [&](const QeGePoint2d& p) { return p.x >= uLo && p.x <= uHi && p.y >= vLo && p.y <= vHi; };
  QeGeLineSeg2dArray kept;
  for (const QeGeLineSeg2d& s : strokes)
    if (inside(s.startPoint()) && inside(s.endPoint())) kept.append(s);
  strokes = kept;
}

void drawIsolines(wrFaceContext& context, wrSurface& w, bool noU, bool noV, QeGiCommonDraw& draw,
                  const wrIsolineRequest& request) {
  const Boundary b = boundaryOf(context);
  if (b.segments.isEmpty()) return;
  wrUvGrid grid;
  // The grid is first asked for without a box. Only when that call returns true is the box of the
  // loops worked out and the grid filled again from it.
  if (w.getIsolineGrid(nullptr, grid, &request)) {
    wrParamBox box = context.parameterBox();
    w.getIsolineGrid(&box, grid, &request);
  }
  const QeGeTolerance tol(1e-15, 1e-15);
  for (int d : {0, 1}) {
    const double step = d == 0 ? grid.du : grid.dv;
    // The comparison is written as a negated "greater than" so that a NaN step is rejected along
    // with a zero one. A negative step is let through, since only its size is tested.
    if ((d == 0 ? noU : noV) || !(std::abs(step) > 1e-12) || !std::isfinite(step)) continue;
    QeGeEqualStepHatchStrokes family(d == 0 ? grid.uOrigin : grid.vOrigin, step);
    QeGeLineSeg2dArray strokes;
    if (d == 0)
      qeGeHatchSweep(b.segments, b.loopIndex, b.loopFlags, family, 0, false, strokes, tol);
    else
      qeGeHatchSweepAlongY(b.segments, b.loopIndex, b.loopFlags, family, 0, false, strokes, tol);
    filterStrokes(strokes, w);
    for (const QeGeLineSeg2d& s : strokes) {
      const QeGePoint2d a = s.startPoint(), c = s.endPoint();
      // Strokes of the first family hold u constant, so a.x names the isoline and the y values
      // bound it; the second family swaps the roles. The ends are sorted because a stroke may run
      // either way.
      if (d == 0)
        w.drawUIsoline(a.x, std::min(a.y, c.y), std::max(a.y, c.y), draw);
      else
        w.drawVIsoline(a.y, std::min(a.x, c.x), std::max(a.x, c.x), draw);
    }
  }
}

} // namespace

void wrDrawBrep::run(const QeBrBrep& body, QeGiCommonDraw* draw) {
  if (!draw) return;
  try {
    AutoTransform placed(body, draw->rawGeometry());
    wrEdgeUseList uses;
    QeGePoint3dArray vertices;
    stNodePool nodes;
    stEdgePool unused;
    QeBrBrepFaceTraverser faces;
    if (faces.setBrep(body) != 0) return;
    std::int32_t n = 0;
    for (; !faces.done(); faces.next()) {
      // n advances before the wrapper is made, so a face without one still uses up its number. The
      // selection marker thus follows the place in the traversal: the third face gets 4 * 3 + 1 =
      // 13 whatever happened to the first two.
      ++n;
      const QeBrFace face = faces.getFace();
      std::unique_ptr<wrSurface> w = makeSurfaceWrapper(face);
      if (!w) continue;
      AutoColor color(face, draw->subEntityTraits());
      w->edgeUses = &uses;
      w->reversed = !face.agreesWithSurface();
      w->wirePass = true;
      w->nurbsGeneralParamLookup = isolines.nurbsGeneralParamLookup;
      const bool noU = w->noUIsolines(&isolines), noV = w->noVIsolines(&isolines);
      // Nothing is drawn when both directions are off, or when the counts are not explicit and
      // uCount is 0. In the second case the v isolines go too, whatever vCount may hold.
      const bool skip = (noU && noV) || (!isolines.explicitCounts && isolines.uCount == 0);
      wrFaceContext context(*w, vertices, nullptr, nodes);
      collectLoops(context, *w, face, *draw, skip, isolines);
      if (!skip) {
        const bool reversed = needsNormalFlip(*w);
        context.cleanUpOnClosedSurface(reversed);
        wrSeamCrossings crossings(*w, vertices, unused, nodes);
        crossings.collectLoopCrossings(context.loops);
        if (reversed) {
          crossings.flipDirections();
          context.flipOrientation();
        }
        // The crossings are sorted before each step that walks them, and again after
        // closeAlongSeams and before linkPieces. Any flip has to come first, as it turns both the
        // crossings and the loops they refer to.
        crossings.sortAll();
        crossings.closeAlongSeams(context.loops, false);
        crossings.sortAll();
        crossings.linkPieces(context.loops, false);
        context.removeDegenerateLoops();
        draw->subEntityTraits().setSelectionMarker(4 * n + 1);
        drawIsolines(context, *w, noU, noV, *draw, isolines);
      }
      // The pool's nodes are reused by the next face. The loops of this context point into the
      // pool, so nothing may read them after this line.
      nodes.rewind();
      ++drawnFaces;
    }
  } catch (...) {
    // A face that cannot be followed ends the pass; what is drawn stays.
  }
}
