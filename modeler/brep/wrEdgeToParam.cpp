// Edges mapped into a face's parameter plane: sampled once in 3D (kept for
// every loop that uses the edge), mapped through the edge's parameter curve
// or onto the surface, put in the loop's direction, and mended where two
// samples fall on either side of a seam.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "geometry/QeGeCurve2d.h"
#include "geometry/QeGeCurve3d.h"
#include "geometry/QeGeExtents3d.h"
#include "kernel/QeError.h"
#include "modeler/acis/AcisBrepAccess.h"
#include "modeler/brep/wrSurface.h"

namespace {

// Turns an edge into a polyline in the surface's parameter plane. edgeToParamPolyline finds the
// edge's range on the 3D curve and the parameter points of its ends, then maps the 3D samples
// through the parameter curve or hands over, by curve type, to a method that maps them onto the
// surface. These steps share the record behind samples(): it is filled while empty and reused
// afterwards. With a list in use, selectEdge must come first for each edge, since it picks that
// record. refineAcrossSeams may add further samples to it.
constexpr double kTwoPi = 2.0 * std::numbers::pi;
const QeGeTolerance kEndTol(1e-8, 1e-8);

// Points before `from` belong to edges mapped earlier into the same array and keep their order.
void reverse(QeGePoint2dArray& points, std::size_t from) {
  std::reverse(points.begin() + from, points.end());
}

// The curve's own samples from t0 to t1 at `deviation` (0: its own choice).
void sample(const QeGeCurve3d& curve, double t0, double t1, double deviation, wrEdgeUse& use) {
  use.points.setLogicalLength(0);
  use.params.setLogicalLength(0);
  // An empty or falling range gives one sample at t0, as does a NaN bound, because the test is
  // negated.
  if (!(t1 > t0)) {
    use.points.append(curve.evalPoint(t0));
    use.params.append(t0);
    return;
  }
  curve.appendSamplePoints(t0, t1, deviation, use.points, use.params);
}

// As sample, but never fewer than 6: a short arc or curve is then sampled
// at 6 even steps.
void sampleAtLeastSix(const QeGeCurve3d& curve, double t0, double t1, double deviation, wrEdgeUse& use) {
  sample(curve, t0, t1, deviation, use);
  // Too few samples are thrown away and the range is divided afresh; a range that is a single
  // point stays one sample. For 0 to 1 the step is 0.2, giving 0, 0.2, 0.4, 0.6, 0.8 and 1.
  if (use.params.size() >= 6 || !(t1 > t0)) return;
  use.points.setLogicalLength(0);
  use.params.setLogicalLength(0);
  const double s = (t1 - t0) / 5.0;
  for (int k = 0; k < 5; ++k) {
    use.points.append(curve.evalPoint(t0 + k * s));
    use.params.append(t0 + k * s);
  }
  // The end is taken at t1 itself, so rounding in t0 + 5 * s cannot move it off the vertex.
  use.points.append(curve.evalPoint(t1));
  use.params.append(t1);
}

} // namespace

// ---- edge-use list

wrEdgeUseList::wrEdgeUseList() {
  records.reserve(10);
  // Record 0 is the scratch record for edges that are not kept; kept edges start at index 1.
  records.emplace_back();
}

// The reference points into the vector, so it holds only until the next selectEdge, which may
// erase or append records.
wrEdgeUse& wrEdgeUseList::currentRecord() {
  if (current < 0 || std::size_t(current) >= records.size()) throw QeError(eQeInvalidIndex);
  return records[std::size_t(current)];
}

// An edge whose loops cannot be walked counts as 0, which selectEdge treats like an unshared edge.
int loopCountOfEdge(const QeBrEdge& edge) {
  QeBrEdgeLoopTraverser loops;
  if (loops.setEdge(edge) != 0) return 0;
  int n = 0;
  for (; !loops.done(); loops.next()) ++n;
  return n;
}

void wrEdgeUseList::selectEdge(const QeBrEdge& edge, bool keep) {
  // The record selected last is dropped once its final use is over. An edge in two loops is stored
  // with remaining 1, found again and counted down to 0, and erased here by the following call.
  // Erasing shifts the indices, but each path below sets `current` anew.
  if (current != 0 && std::size_t(current) < records.size() && records[std::size_t(current)].remaining == 0)
    records.erase(records.begin() + current);
  const int loops = keep ? loopCountOfEdge(edge) : 0;
  if (loops > 1) {
    for (std::size_t i = 1; i < records.size(); ++i)
      if (records[i].edge && records[i].edge->isEqualTo(edge)) {
        current = std::int32_t(i);
        --records[i].remaining;
        return;
      }
    wrEdgeUse use;
    use.edge = std::make_shared<QeBrEdge>(edge);
    // This call is itself one of the uses.
    use.remaining = loops - 1;
    records.push_back(std::move(use));
    current = std::int32_t(records.size() - 1);
    return;
  }
  current = 0;
  // A fresh record has no params, and that emptiness is what makes the mapping sample the edge
  // anew.
  records[0] = wrEdgeUse();
  records[0].edge = std::make_shared<QeBrEdge>(edge);
}

// ---- the wrapper's mapping

wrEdgeUse& wrSurface::samples() {
  if (edgeUses) return edgeUses->currentRecord();
  if (!ownSamples) ownSamples = std::make_shared<wrEdgeUse>();
  return *ownSamples;
}

// Only closed directions are folded; in an open one a value outside the envelope stays as it is.
void wrSurface::foldIntoEnvelope(QeGePoint2d& uv) const {
  const QeGeSurface& s = geSurface();
  QeGeInterval u, v;
  envelope(u, v);
  auto fold = [](double& x, const QeGeInterval& range) {
    wrFoldIntoPeriod(x, range.lowerBound(), range.upperBound(), range.length());
  };
  const QeGeTolerance closed(1e-10, 1e-10);
  if (s.isClosedInU(closed)) fold(uv.x, u);
  if (s.isClosedInV(closed)) fold(uv.y, v);
}

// A null `out` still fills the sample record, but maps nothing.
void wrSurface::edgeToParamPolyline(const QeGePoint3d& start, const QeGePoint3d& end, bool sameSense,
                                    bool loopSense, const QeGeCurve3d& curve, const QeGeCurve2d* pcurve,
                                    QeGePoint2dArray* out) {
  // Without the pass's list every edge is sampled afresh.
  if (!edgeUses) ownSamples.reset();
  double period = 0.0;
  // Period 0 stands for a curve that does not repeat, and the tests below rely on it.
  if (!curvePeriod(curve, period)) period = 0.0;
  QeGeInterval interval;
  curve.getInterval(interval);
  const std::size_t from = out ? out->size() : 0;
  double d = 0.0, c = 0.0;
  QeGePoint2d startUv, endUv;
  // With both ends at one point the parameter cannot tell start from end, so the range is one full
  // period from d. Without a period c equals d and the range is empty.
  if (start.isEqualTo(end, kEndTol)) {
    d = curve.paramOf(start, kEndTol);
    c = d + period;
    if (period > 0.0) shiftIntoInterval(interval, period, d, c);
    startUv = endUv = pcurve ? pcurve->evalPoint(d) : paramOf(start);
  } else {
    // d and c follow the 3D curve, not the edge: with sameSense false the edge's end vertex gives
    // d.
    d = curve.paramOf(sameSense ? start : end, kEndTol);
    c = curve.paramOf(sameSense ? end : start, kEndTol);
    // Lifts c by whole periods until it is not below d. With d = 5, c = 1 and a period of 6.283,
    // ceil(4 / 6.283) is 1 and c becomes 7.283.
    if (c < d && period > 0.0) c += std::ceil((d - c) / period) * period;
    if (curve.type() == QeGe::kEllipArc3d) shiftIntoInterval(interval, kTwoPi, d, c);
    if (pcurve) {
      QeGeInterval pInterval;
      pcurve->getInterval(pInterval);
      shiftIntoInterval(pInterval, period, d, c);
      startUv = pcurve->evalPoint(d);
      endUv = pcurve->evalPoint(c);
    } else {
      startUv = paramOf(sameSense ? start : end);
      endUv = paramOf(sameSense ? end : start);
    }
  }
  bool swapped = false;
  if (pcurve) {
    wrEdgeUse& use = samples();
    if (use.params.isEmpty()) sampleAtLeastSix(curve, d, c, deviation, use);
    if (!out) return;
    // The record may have been filled for another loop, so the range is read back from it instead
    // of using d and c. The shift found for its first parameter is applied to all of them: if g
    // moves from 1 to 7.283, each t gets 6.283 added.
    double g = use.params[0], h = use.params[use.params.size() - 1];
    const double first = g;
    QeGeInterval pInterval;
    pcurve->getInterval(pInterval);
    shiftIntoInterval(pInterval, period, g, h);
    const double offset = g - first;
    for (double t : use.params) out->append(pcurve->evalPoint(t + offset));
    for (std::size_t i = from; i < out->size(); ++i) foldIntoEnvelope((*out)[i]);
  } else {
    switch (curve.type()) {
    case QeGe::kEllipArc3d:
      sampleEllipEdge(d, c, startUv, endUv, curve, out);
      break;
    case QeGe::kLineSeg3d:
      sampleLineEdge(d, c, startUv, endUv, curve, out);
      break;
    case QeGe::kNurbCurve3d:
    case QeGe::kCompositeCrv3d:
    case QeGe::kExternalCurve3d:
      // sample needs a rising range, so a falling one is sampled from c to d with its end points
      // exchanged, and `swapped` remembers that the points now run the other way.
      swapped = d > c;
      if (swapped)
        sampleSplineEdge(c, d, endUv, startUv, curve, out);
      else
        sampleSplineEdge(d, c, startUv, endUv, curve, out);
      break;
    default:
      break;
    }
  }
  // Two reversals cancel out: if the loop runs against the curve and the samples were swapped as
  // well, the points are already in loop order.
  if (out && ((sameSense != loopSense) != swapped)) reverse(*out, from);
}

namespace {

// Start, the mapped inner samples, end; points not found left out.
void mapSamples(const wrSurface& w, const wrEdgeUse& use, const QeGePoint2d& startUv, const QeGePoint2d& endUv,
                QeGePoint2dArray& out) {
  // An x of -wrHuge marks a point not found on the surface. Leaving one out makes the counts
  // differ, and refineAcrossSeams then leaves the polyline alone.
  if (startUv.x != -wrHuge) out.append(startUv);
  if (use.points.size() == 1) return;
  for (std::size_t i = 1; i + 1 < use.points.size(); ++i) {
    const QeGePoint2d uv = w.paramOf(use.points[i]);
    if (uv.x != -wrHuge) out.append(uv);
  }
  if (endUv.x != -wrHuge) out.append(endUv);
}

} // namespace

void wrSurface::sampleSplineEdge(double t0, double t1, const QeGePoint2d& startUv, const QeGePoint2d& endUv,
                                 const QeGeCurve3d& curve, QeGePoint2dArray* out) {
  wrEdgeUse& use = samples();
  if (use.params.isEmpty()) sample(curve, t0, t1, 0.0, use);
  if (!out) return;
  const std::size_t from = out->size();
  // Collected apart from `out`, because refineAcrossSeams pairs point i with sample i and `out`
  // may already hold other edges.
  QeGePoint2dArray mine;
  mapSamples(*this, use, startUv, endUv, mine);
  refineAcrossSeams(mine, curve);
  for (const QeGePoint2d& p : mine) out->append(p);
  (void)from;
}

void wrSurface::sampleLineEdge(double t0, double t1, const QeGePoint2d& startUv, const QeGePoint2d& endUv,
                               const QeGeCurve3d& curve, QeGePoint2dArray* out) {
  wrEdgeUse& use = samples();
  // The two ends are enough for a straight edge; inner points come only from refineAcrossSeams.
  if (use.params.isEmpty()) {
    use.points.append(curve.evalPoint(t0));
    use.points.append(curve.evalPoint(t1));
    use.params.append(t0);
    use.params.append(t1);
  }
  if (!out) return;
  QeGePoint2dArray mine;
  mine.append(startUv);
  mine.append(endUv);
  refineAcrossSeams(mine, curve);
  for (const QeGePoint2d& p : mine) out->append(p);
}

void wrSurface::sampleEllipEdge(double t0, double t1, const QeGePoint2d& startUv, const QeGePoint2d& endUv,
                                const QeGeCurve3d& curve, QeGePoint2dArray* out) {
  wrEdgeUse& use = samples();
  if (use.params.isEmpty()) sampleAtLeastSix(curve, t0, t1, deviation, use);
  if (!out) return;
  QeGePoint2dArray mine;
  mapSamples(*this, use, startUv, endUv, mine);
  refineAcrossSeams(mine, curve);
  for (const QeGePoint2d& p : mine) out->append(p);
}

// Where neighbours differ by more than the seam jump, the curve interval between them is halved
// until the pair closes in on the seam; then the two points are put on opposite bounds.
void wrSurface::refineAcrossSeams(QeGePoint2dArray& uv, const QeGeCurve3d& curve) {
  const double jumps[2] = {uSeamJump(), vSeamJump()};
  if (!std::isfinite(jumps[0]) && !std::isfinite(jumps[1])) return;
  wrEdgeUse& use = samples();
  QeGePoint3dArray& P = use.points;
  QeGeDoubleArray& T = use.params;
  // The samples run with the uv points only while every one was mapped.
  if (P.isEmpty() || T.isEmpty() || uv.size() < 2 || uv.size() != P.size() || T.size() != P.size()) return;
  QeGePoint3d lo(1e20, 1e20, 1e20), hi(-1e20, -1e20, -1e20);
  for (const QeGePoint3d& p : P) {
    lo.set(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
    hi.set(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
  }
  // Relative to the edge's size: a box diagonal of 100 gives a tolerance of 0.001.
  const double t = 1e-5 * lo.distanceTo(hi);
  const QeGeTolerance tol(t, t);
  QeGeInterval u, v;
  envelope(u, v);
  const double lengths[2] = {u.length() * 0.99999, v.length() * 0.99999};
  const double lowers[2] = {u.lowerBound(), v.lowerBound()};
  const double uppers[2] = {u.upperBound(), v.upperBound()};
  // Each split halves a parameter interval: a bounded number of them.
  int splits = 0;
  for (std::size_t i = 0; i + 1 < uv.size();) {
    if (uv[i].x == -wrHuge || uv[i + 1].x == -wrHuge) {
      ++i;
      continue;
    }
    bool again = false;
    for (int dir = 0; dir < 2 && !again; ++dir) {
      if (!std::isfinite(jumps[dir])) continue;
      double& a = dir == 0 ? uv[i].x : uv[i].y;
      double& b = dir == 0 ? uv[i + 1].x : uv[i + 1].y;
      const double delta = std::abs(a - b);
      if (delta <= jumps[dir]) continue;
      const double mid = 0.5 * (T[i] + T[i + 1]);
      // Splitting stops when the gap is practically the whole period, the two 3D points coincide,
      // or no double lies between the parameters. On a range of 0 to 6.283, neighbours at 6.1 and
      // 0.2 differ by 5.9 and are split if that exceeds the jump.
      if (delta <= lengths[dir] && !P[i].isEqualTo(P[i + 1], tol) && mid != T[i] && mid != T[i + 1] &&
          splits < 100000) {
        const QeGePoint3d q = curve.evalPoint(mid);
        const QeGePoint2d w = paramOfWithTol(q, tol);
        if (w.x == -wrHuge) break;
        // All three arrays grow at the same index to stay paired. `a` and `b` refer into uv and
        // must not be used after this insertion; `again` ends the direction loop and keeps i, so
        // the first half is tested next.
        uv.insertAt(i + 1, w);
        P.insertAt(i + 1, q);
        T.insertAt(i + 1, mid);
        ++splits;
        again = true;
        continue;
      }
      // The larger value goes to the upper bound and the smaller to the lower, so 6.28318 and
      // 0.000001 become exactly the two ends of the range.
      if (b > a) {
        a = lowers[dir];
        b = uppers[dir];
      } else {
        b = lowers[dir];
        a = uppers[dir];
      }
    }
    if (!again) ++i;
  }
}
