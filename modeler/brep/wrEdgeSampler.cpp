// The body's edges sampled once, and the samples placed in the parameter
// plane of every face that each edge bounds: split where they cross a seam,
// refined where they are too long for the surface, snapped onto sides that
// collapse to a point.
#include "modeler/brep/wrEdgeSampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "geometry/QeGeCurve3d.h"
#include "geometry/QeGeInterval.h"
#include "kernel/QeError.h"

namespace {

// sampleBody walks the loops of a body and samples an edge the first time it is met, storing one
// list of curve parameters and vertex indices with one stEdgeUse for each bounded face in the
// table. buildUse then walks the samples in one face's plane, placing them with mapSample,
// splitting seam jumps with seamJump and halving stretches that are too long. Whatever it inserts
// or removes is applied to the edge's other uses as well, so params, vertexIndices and each use's
// uv keep the same length and order. The face table has to be built first, and the uses keep
// pointers into it.
constexpr double kSnap = 1e-6;
constexpr double kSeam = 1e-9;
constexpr double kZero = 1e-10;
// Bounds the walk in buildUse, where inserted samples could otherwise keep the loop going without
// end. Reaching it makes buildUse return false, which ends sampleBody as well.
constexpr std::int32_t kSampleLimit = 100000;
// Two markers must not be confused: both coordinates at +wrHuge mean a sample has yet to be
// placed, while an x of -wrHuge from place means the mapping failed.
const QeGePoint2d kUnplaced(wrHuge, wrHuge);

bool near(double a, double b, double tol) { return std::abs(a - b) <= tol; }
double& coord(QeGePoint2d& p, int c) { return c == 0 ? p.x : p.y; }
double coord(const QeGePoint2d& p, int c) { return c == 0 ? p.x : p.y; }

struct Bounds {
  double lower[2], upper[2], length[2];
};

Bounds boundsOf(const wrSurface& s) {
  QeGeInterval u, v;
  s.envelope(u, v);
  return {{u.lowerBound(), v.lowerBound()}, {u.upperBound(), v.upperBound()}, {u.length(), v.length()}};
}

// Onto a collapsed side the point nearly lies on.
void snapSingular(const wrSurface& s, const Bounds& b, QeGePoint2d& uv) {
  // The value is set exactly to the bound, so that later tests against that side do not hang on
  // rounding. u and v are handled apart, so a point near a corner can be snapped in both.
  if (s.isSingular(kUMinSingular) && near(uv.x, b.lower[0], kSnap))
    uv.x = b.lower[0];
  else if (s.isSingular(kUMaxSingular) && near(uv.x, b.upper[0], kSnap))
    uv.x = b.upper[0];
  if (s.isSingular(kVMinSingular) && near(uv.y, b.lower[1], kSnap))
    uv.y = b.lower[1];
  else if (s.isSingular(kVMaxSingular) && near(uv.y, b.upper[1], kSnap))
    uv.y = b.upper[1];
}

} // namespace

QeGePoint2d stEdgeUse::place(double t, const QeGePoint3d& point) const {
  // The shift takes an edge parameter into the range of the coedge's curve: with an offset of 2,
  // the edge parameter 7 is looked up at 5.
  return face->surface->edgePointToParam(pcurve.get(), t - paramOffset, point);
}

// Points are not compared with those already there, so two indices may stand for the same
// position. Sharing is done by vertexOf and by reusing indices.
std::int32_t wrEdgeSampler::appendVertex(const QeGePoint3d& p) {
  vertices->append(p);
  return std::int32_t(vertices->size() - 1);
}

std::int32_t wrEdgeSampler::vertexOf(const QeBrVertex& vertex, std::int32_t sample) {
  // emplace leaves an existing entry alone, so the first sample registered wins. If one edge
  // registered sample 5 for a vertex and the next edge offers 9, both get 5, and point 9 stays in
  // the array without standing for that vertex.
  return brepVertexIndex.emplace(vertex.record(), sample).first->second;
}

// Runs before the uses are built, so the end samples are mapped from the shared points. An edge
// with fewer than two samples, or whose vertices cannot be read, keeps its own points. If both
// ends are the same vertex, the first and last index become equal.
void wrEdgeSampler::shareEndVertices(const QeBrEdge& edge, stEdgeSamples& record) {
  if (record.vertexIndices.size() < 2) return;
  QeBrVertex start, end;
  try {
    if (!edge.getStartVertex(start) || !edge.getEndVertex(end)) return;
  } catch (const QeBrException&) {
    return;
  }
  // The first sample lies at the start vertex when the edge runs along its
  // curve, else at the end vertex.
  const bool forward = edge.isForward();
  record.vertexIndices.front() = vertexOf(forward ? start : end, record.vertexIndices.front());
  record.vertexIndices.back() = vertexOf(forward ? end : start, record.vertexIndices.back());
}

// Faces without a wrapper get no entry, so a position in the table is not the face's number in the
// traversal; look it up with faceIndexOf. The wrappers keep the settings pointer, so the settings
// must outlive the table.
void wrEdgeSampler::buildFaceTable(const QeBrBrep& body, const QeBrepRenderSettings* settings, stFaceTable& table) {
  QeBrBrepFaceTraverser faces;
  if (faces.setBrep(body) != 0) return;
  std::size_t count = 0;
  for (; !faces.done(); faces.next()) ++count;
  table.reserve(count);
  faces.restart();
  QeGeNurbCurve2d scratch;
  for (; !faces.done(); faces.next()) {
    const QeBrFace face = faces.getFace();
    std::unique_ptr<wrSurface> w = makeSurfaceWrapper(face);
    if (!w) continue;
    w->reversed = !face.agreesWithSurface();
    w->wirePass = false;
    w->settings = settings;
    w->nurbsGeneralParamLookup = settings && settings->nurbsGeneralParamLookup;
    const bool usable = faceParamCurvesUsable(face, w->geSurface(), scratch);
    table.push_back({face, std::move(w), usable});
  }
}

bool wrEdgeSampler::faceIndexOf(const QeBrFace& face, std::int32_t& index) const {
  const auto at = faceIndex.find(face.record());
  if (at == faceIndex.end()) return false;
  index = at->second;
  return true;
}

bool wrEdgeSampler::findEdge(const QeBrEdge& edge, std::int32_t& index) const {
  const auto at = edgeIndex.find(edge.record());
  if (at == edgeIndex.end()) return false;
  index = at->second;
  return true;
}

// The pointer leads into vertexLoops and holds only until another vertex loop is added. Null is
// also the answer for a loop whose face has no table entry or whose vertex had no point.
const stVertexLoop* wrEdgeSampler::findVertexLoop(const QeBrLoop& loop) const {
  const auto at = vertexLoopIndex.find(loop.record());
  return at == vertexLoopIndex.end() ? nullptr : &vertexLoops[std::size_t(at->second)];
}

bool wrEdgeSampler::sampleBody(const QeBrBrep& body, stFaceTable& table, const QeBrepRenderSettings& settings) {
  faces = &table;
  faceIndex.clear();
  // The index is built from the table as it stands, and the uses store addresses of its entries.
  // Adding or removing entries after this would leave both wrong.
  for (std::size_t k = 0; k < table.size(); ++k) faceIndex.emplace(table[k].face.record(), std::int32_t(k));
  QeBrBrepFaceTraverser walk;
  if (walk.setBrep(body) != 0) return true;
  for (; !walk.done(); walk.next()) {
    QeBrFaceLoopTraverser loops;
    if (loops.setFace(walk.getFace()) != 0) continue;
    for (; !loops.done(); loops.next()) {
      QeBrLoopEdgeTraverser along;
      const int status = along.setLoop(loops.getLoop());
      if (status == eQeBrNoGeometry) {
        addVertexLoop(loops.getLoop(), walk.getFace());
        continue;
      }
      if (status != 0) continue;
      if (!sampleLoopEdges(along, settings)) return false;
    }
  }
  return true;
}

// A face counts as flat when its step is zero, within kZero, in both directions. Faces missing
// from the table are passed over, and an edge whose loops cannot be walked counts as flat.
bool wrEdgeSampler::facesAreFlat(const QeBrEdge& edge) const {
  QeBrEdgeLoopTraverser loops;
  if (loops.setEdge(edge) != 0) return true;
  for (; !loops.done(); loops.next()) {
    std::int32_t k = 0;
    if (!faceIndexOf(loops.getLoop().getFace(), k)) continue;
    wrSurface& s = *(*faces)[std::size_t(k)].surface;
    if (!(std::abs(s.uStep(false, nullptr)) <= kZero && std::abs(s.vStep(false, nullptr)) <= kZero)) return false;
  }
  return true;
}

void wrEdgeSampler::sampleEdgeCurve(const QeBrepRenderSettings& settings, const QeBrEdge& edge,
                                    const QeGeCurve3d& curve, stEdgeSamples& record, double t0, double t1) {
  auto add = [&](double t) {
    record.params.push_back(t);
    record.vertexIndices.push_back(appendVertex(curve.evalPoint(t)));
  };
  // Two ends are enough for a straight segment; where a curved face needs more, buildUse adds
  // them.
  if (curve.type() == QeGe::kLineSeg3d) {
    add(t0);
    add(t1);
    return;
  }
  // Six samples are only a start for an edge on a curved face, as buildUse refines them. Between
  // flat faces no step will ask for more, so the density comes from the settings here: 0 leaves it
  // to the curve, and a count of 4 is raised to 6.
  std::int32_t n = 6;
  if (facesAreFlat(edge)) {
    if (settings.edgeSampleCount == 0) {
      QeGePoint3dArray points;
      QeGeDoubleArray params;
      curve.appendSamplePoints(t0, t1, 0.0, points, params);
      for (std::size_t k = 0; k < points.size() && k < params.size(); ++k) {
        record.params.push_back(params[k]);
        record.vertexIndices.push_back(appendVertex(points[k]));
      }
      return;
    }
    n = std::max<std::int32_t>(settings.edgeSampleCount, 6);
  }
  // For a range of 0 to 10 and n = 6, h is 2 and the samples fall at 0, 2, 4, 6, 8 and 10. The
  // test against t1 keeps rounding from putting an inner sample on or past the end, which is added
  // on its own.
  const double h = (t1 - t0) / double(n - 1);
  add(t0);
  if (h > 0.0)
    for (std::int32_t k = 1; k < n && t0 + k * h < t1; ++k) add(t0 + k * h);
  add(t1);
}

bool wrEdgeSampler::sampleLoopEdges(QeBrLoopEdgeTraverser& along, const QeBrepRenderSettings& settings) {
  along.restart();
  for (; !along.done(); along.next()) {
    const QeBrEdge edge = along.getEdge();
    std::int32_t known = 0;
    // An edge shared by two faces is met again from the second loop. Its uses for all its loops
    // were built the first time, so sampling it again would break the sharing of vertices.
    if (findEdge(edge, known)) continue;
    stEdgeSamples record;
    record.edge = edge;
    std::unique_ptr<QeGeCurve3d> curve = edge.createCurve();
    if (curve) {
      double t0 = 0.0, t1 = 0.0;
      edgeParameterRange(edge, *curve, t0, t1);
      record.isNurbs = curve->type() == QeGe::kNurbCurve3d;
      if (!curvePeriod(*curve, record.period)) record.period = 0.0;
      sampleEdgeCurve(settings, edge, *curve, record, t0, t1);
      shareEndVertices(edge, record);
      QeBrEdgeLoopTraverser loops;
      if (loops.setEdge(edge) == 0)
        for (; !loops.done() && !record.params.empty(); loops.next()) {
          std::int32_t k = 0;
          if (!faceIndexOf(loops.getLoop().getFace(), k)) continue;
          stEdgeUse use;
          use.face = &(*faces)[std::size_t(k)];
          use.coedge.setLoopAndEdge(loops);
          int code = 0;
          if (use.face->pcurvesUsable &&
              checkCoedgeParamCurve(use.coedge, curve.get(), use.face->surface->geSurface(), scratch, code)) {
            // The curve is copied because scratch is overwritten at the next coedge, while the use
            // needs its curve for as long as samples are being inserted.
            use.pcurve = std::make_unique<QeGeNurbCurve2d>(scratch);
            QeGeInterval range;
            use.pcurve->getInterval(range);
            use.paramOffset = periodOffset(range, record.period, record.params.front());
          }
          use.uv.resize(record.params.size(), kUnplaced);
          // The use joins the record before it is built, since buildUse finds it by index and
          // updates all uses in the record together. A later use starts from the samples already
          // refined for the earlier ones.
          record.uses.push_back(std::move(use));
          if (!buildUse(record, std::int32_t(record.uses.size() - 1), *curve)) return false;
        }
    }
    // An edge without a curve is recorded too, with no samples, so that it is found at once when
    // the next loop reaches it. The index is taken before the push and so names the new record.
    edgeIndex.emplace(edge.record(), std::int32_t(edges.size()));
    edges.push_back(std::move(record));
  }
  return true;
}

// An index equal to the sample count is allowed and appends; removeSample needs an existing one.
// All the parallel arrays change here together, because a use that missed an insertion would pair
// its points with the wrong vertices.
void wrEdgeSampler::insertSample(stEdgeSamples& record, std::int32_t index, std::int32_t vertexIndex,
                                 std::int32_t useIndex, double t, const QeGePoint2d& uv, const QeGePoint3d& point) {
  if (index < 0 || std::size_t(index) > record.params.size()) throw QeError(eQeInvalidIndex);
  record.params.insert(record.params.begin() + index, t);
  record.vertexIndices.insert(record.vertexIndices.begin() + index, vertexIndex);
  for (std::size_t k = 0; k < record.uses.size(); ++k) {
    stEdgeUse& use = record.uses[k];
    const QeGePoint2d mine = std::int32_t(k) == useIndex ? uv : use.place(t, point);
    use.uv.insertAt(std::size_t(index), mine);
  }
}

void wrEdgeSampler::removeSample(stEdgeSamples& record, std::int32_t index) {
  if (index < 0 || std::size_t(index) >= record.params.size()) throw QeError(eQeInvalidIndex);
  record.params.erase(record.params.begin() + index);
  record.vertexIndices.erase(record.vertexIndices.begin() + index);
  for (stEdgeUse& use : record.uses) use.uv.removeAt(std::size_t(index));
}

// Places sample b of one use. True tells the caller to look again, because b was removed or a
// sample was inserted after it; false means b is placed and the walk can go on. inserted counts
// the new samples so that the caller can move its own index along.
bool wrEdgeSampler::mapSample(std::int32_t b, stEdgeSamples& record, std::int32_t useIndex, const QeGeCurve3d& curve,
                              std::int32_t& inserted) {
  inserted = 0;
  stEdgeUse& use = record.uses[std::size_t(useIndex)];
  const wrSurface& s = *use.face->surface;
  const QeGePoint3d& point = (*vertices)[std::size_t(record.vertexIndices[std::size_t(b)])];
  const QeGePoint2d uv = use.place(record.params[std::size_t(b)], point);
  // The sample is dropped from the whole edge, not just from this face, so that the faces go on
  // sharing the same vertices.
  if (uv.x == -wrHuge) {
    removeSample(record, b);
    return true;
  }
  use.uv[std::size_t(b)] = uv;
  wrSurfaceSummary summary;
  fillSurfaceSummary(summary, s);
  if (!(summary.closedInU && summary.closedInV && isOnSeam(summary, uv, kSeam))) return false;
  // On the seam of a surface closed both ways the side the edge comes from
  // is unknown: samples a tenth of a step away tell it.
  auto probe = [&](double from, double to, double& w, QeGePoint2d& at) {
    // Steps from one sample towards its neighbour and stops at the first point that maps. Between
    // parameters 2 and 3 it tries 2.1, then 2.2 and so on, short of 3. Equal parameters give a
    // delta of zero and no probe.
    const double delta = (to - from) / 10.0;
    for (w = from + delta; delta > 0.0 ? w < to : w > to; w += delta) {
      at = use.place(w, curve.evalPoint(w));
      if (at.x != -wrHuge) return true;
    }
    return false;
  };
  double w = 0.0;
  QeGePoint2d at;
  if (b > 0 && probe(record.params[std::size_t(b)], record.params[std::size_t(b - 1)], w, at)) {
    const QeGePoint3d p = curve.evalPoint(w);
    insertSample(record, b, appendVertex(p), useIndex, w, at, p);
    // The insertion at b pushed the sample itself one place on, so b has to follow before its
    // other neighbour is looked at.
    ++b;
    ++inserted;
  }
  if (std::size_t(b + 1) < record.params.size()) {
    if (!probe(record.params[std::size_t(b)], record.params[std::size_t(b + 1)], w, at)) return false;
    const QeGePoint3d p = curve.evalPoint(w);
    insertSample(record, b + 1, appendVertex(p), useIndex, w, at, p);
    ++inserted;
    return true;
  }
  return false;
}

// Walks from ta towards tb by m, starting at half the range, and halves m whenever a step would
// pass the seam. With a crossing at 0.3 between 0 and 1 it tries 0.5, halves, accepts 0.25, then
// tries 0.5 again and halves once more. It gives up when a point does not map or the step becomes
// too small.
bool wrEdgeSampler::findSeamCrossing(int c, double ta, double tb, const QeGeCurve3d& curve, const stEdgeUse& use,
                                     double lower, double length, bool fromUpperSide, QeGePoint2d& uv, double& t,
                                     QeGePoint3d& point) const {
  const double mid = lower + length / 2;
  double a = ta, m = std::abs(ta - tb) / 2;
  const double sign = tb >= ta ? 1.0 : -1.0;
  for (int guard = 0; std::abs(m) > 1e-11 && std::abs(a - tb) > 1e-10 && guard < 10000; ++guard) {
    t = sign > 0 ? std::min(tb, a + m) : std::max(tb, a - m);
    point = curve.evalPoint(t);
    uv = use.place(t, point);
    if (uv.x == -wrHuge) return false;
    double x = coord(uv, c);
    // Folds the upper half down by one length, so that closeness to the seam is one test from
    // either side. With lower 0 and length 10, 9.9999999 becomes about -0.0000001, which is within
    // kSnap of 0.
    if (x >= mid) x -= length;
    if (std::abs(x - lower) <= kSnap) return true;
    const double at = coord(uv, c);
    if (fromUpperSide ? at < mid : at >= mid)
      m /= 2;
    else
      a = t;
  }
  return false;
}

// Handles a stretch from sample i to i + 1 whose coordinate c jumps by more than the surface
// allows. When it returns true it has inserted samples and left i alone, so buildUse looks at the
// shorter stretch next; when it returns false it has moved i past the stretch.
bool wrEdgeSampler::seamJump(stEdgeSamples& record, std::int32_t useIndex, const QeGeCurve3d& curve, std::int32_t& i,
                             int c) {
  stEdgeUse& use = record.uses[std::size_t(useIndex)];
  const wrSurface& s = *use.face->surface;
  const Bounds b = boundsOf(s);
  const int o = 1 - c;
  QeGePoint2d p = use.uv[std::size_t(i)], q = use.uv[std::size_t(i + 1)];
  const double jumpO = o == 0 ? s.uSeamJump() : s.vSeamJump();
  // Where the side reached in the other coordinate collapses to a point, the jump in c covers no
  // distance on the surface, so no seam is crossed there.
  if (!(std::abs(coord(p, o) - coord(q, o)) > jumpO)) {
    const int lowerMask = c == 0 ? kVMinSingular : kUMinSingular, upperMask = c == 0 ? kVMaxSingular : kUMaxSingular;
    if ((s.isSingular(lowerMask) && (near(coord(p, o), b.lower[o], kSeam) || near(coord(q, o), b.lower[o], kSeam))) ||
        (s.isSingular(upperMask) && (near(coord(p, o), b.upper[o], kSeam) || near(coord(q, o), b.upper[o], kSeam)))) {
      ++i;
      return false;
    }
  }
  const double P = b.length[c];
  const bool qLarger = coord(q, c) > coord(p, c);
  (qLarger ? coord(q, c) : coord(p, c)) -= P;
  bool pOn = near(coord(p, c), b.lower[c], kSeam), qOn = near(coord(q, c), b.lower[c], kSeam);
  // Once the larger value is lowered by a period, both ends on the lower bound mean that the
  // stretch runs along the seam or just changes sides. This is also how the pair made by the pOn
  // or qOn branch is passed over on the next look.
  if (pOn && qOn) {
    ++i;
    return false;
  }
  const QeGePoint2d P0 = use.uv[std::size_t(i)], Q0 = use.uv[std::size_t(i + 1)];
  if (s.geSurface().type() == QeGe::kSphere && !pOn && !qOn) {
    pOn = near(P0.x, b.lower[0], kZero) || near(P0.x, b.upper[0], kZero);
    qOn = near(Q0.x, b.lower[0], kZero) || near(Q0.x, b.upper[0], kZero);
  }
  // Every other use takes, at the new position, its neighbour's point when
  // the new vertex is that neighbour's, else its own mapping of it.
  auto insertShared = [&](std::int32_t at, double t, std::int32_t vertex, const QeGePoint2d& uv) {
    const QeGePoint3d& point = (*vertices)[std::size_t(vertex)];
    std::vector<QeGePoint2d> others(record.uses.size());
    for (std::size_t k = 0; k < record.uses.size(); ++k) {
      if (std::int32_t(k) == useIndex) continue;
      const stEdgeUse& u = record.uses[k];
      QeGePoint2d mine = kUnplaced;
      for (std::int32_t n : {at - 1, at})
        if (n >= 0 && std::size_t(n) < record.vertexIndices.size() &&
            (*vertices)[std::size_t(record.vertexIndices[std::size_t(n)])].isEqualTo(point)) {
          mine = u.uv[std::size_t(n)];
          break;
        }
      if (wrIsUnplaced(mine)) mine = u.place(t, point);
      others[k] = mine;
    }
    record.params.insert(record.params.begin() + at, t);
    record.vertexIndices.insert(record.vertexIndices.begin() + at, vertex);
    for (std::size_t k = 0; k < record.uses.size(); ++k)
      record.uses[k].uv.insertAt(std::size_t(at), std::int32_t(k) == useIndex ? uv : others[k]);
  };
  ++seamSplits;
  // The sample on the seam is repeated on the side its neighbour lies on. In a range of 0 to 10, p
  // at 0 and q at 9.5 get a new sample at 10 between them, leaving a short stretch from 10 to 9.5.
  if (pOn) {
    const double t = record.params[std::size_t(i)];
    QeGePoint2d uv = P0;
    coord(uv, c) = qLarger ? b.upper[c] : b.lower[c];
    insertShared(i + 1, t, appendVertex(curve.evalPoint(t)), uv);
    return true;
  }
  if (qOn) {
    const double t = record.params[std::size_t(i + 1)];
    QeGePoint2d uv = Q0;
    coord(uv, c) = qLarger ? b.lower[c] : b.upper[c];
    insertShared(i + 1, t, appendVertex(curve.evalPoint(t)), uv);
    return true;
  }
  QeGePoint2d found;
  double tc = 0.0;
  QeGePoint3d point;
  const bool fromUpper = b.lower[c] + P / 2 < coord(P0, c);
  // The split was counted in advance and is taken back when no crossing is found; the stretch then
  // stays as it is.
  if (!findSeamCrossing(c, record.params[std::size_t(i)], record.params[std::size_t(i + 1)], curve, use, b.lower[c], P,
                        fromUpper, found, tc, point)) {
    --seamSplits;
    ++i;
    return false;
  }
  // The crossing found may lie a turn below the edge's start: for an edge starting at 5.5, a value
  // of 0.2 becomes about 6.483, which keeps the parameters in order.
  if (curve.type() == QeGe::kEllipArc3d) tc = wrCrossingOnEllipse(tc, record.params.front());
  const std::int32_t vertex = appendVertex(point);
  // The crossing goes in twice with one vertex, once on each side of the seam. In a range of 0 to
  // 10, samples at 0.2 and 9.5 become 0.2, 0, 10, 9.5.
  QeGePoint2d first = found, second = found;
  coord(first, c) = qLarger ? b.lower[c] : b.upper[c];
  coord(second, c) = qLarger ? b.upper[c] : b.lower[c];
  insertShared(i + 1, tc, vertex, first);
  insertShared(i + 2, tc, vertex, second);
  return true;
}

bool wrEdgeSampler::buildUse(stEdgeSamples& record, std::int32_t useIndex, const QeGeCurve3d& curve) {
  auto use = [&]() -> stEdgeUse& { return record.uses[std::size_t(useIndex)]; };
  wrSurface& s = *use().face->surface;
  const Bounds b = boundsOf(s);
  const double su = s.uStep(true, nullptr), sv = s.vStep(true, nullptr);
  const bool anySingular = s.isSingular(15);
  const bool nurbs = s.geSurface().type() == QeGe::kNurbSurface;
  std::int32_t inserted = 0;
  while (!record.params.empty() && wrIsUnplaced(use().uv[0])) mapSample(0, record, useIndex, curve, inserted);
  if (record.params.empty()) return true;
  if (anySingular) snapSingular(s, b, use().uv[0]);
  std::int64_t rounds = 0;
  for (std::int32_t i = 0; std::size_t(i) + 1 < record.params.size();) {
    if (i > kSampleLimit || ++rounds > 50 * std::int64_t(kSampleLimit)) return false;
    QeGePoint2dArray& uv = use().uv;
    // Samples are placed only as the walk reaches them, so those inserted by an earlier use's
    // refinement are handled in the same pass as the first ones.
    if (wrIsUnplaced(uv[std::size_t(i + 1)])) {
      const bool again = mapSample(i + 1, record, useIndex, curve, inserted);
      i += inserted;
      if (again) continue;
      if (anySingular) {
        QeGePoint2d& p = uv[std::size_t(i)];
        const QeGePoint2d& q = uv[std::size_t(i + 1)];
        if ((s.isSingular(kUMinSingular) && near(p.x, b.lower[0], kSnap)) ||
            (s.isSingular(kUMaxSingular) && near(p.x, b.upper[0], kSnap)))
          p.y = q.y;
        // On a collapsed side the free coordinate has no meaning of its own, so it is taken from
        // the next sample. A pole mapped to u = 0 and followed by u = 1.2 becomes u = 1.2, which
        // avoids a false jump or needless subdivision between them.
        if ((s.isSingular(kVMinSingular) && near(p.y, b.lower[1], kSnap)) ||
            (s.isSingular(kVMaxSingular) && near(p.y, b.upper[1], kSnap)))
          p.x = q.x;
        snapSingular(s, b, uv[std::size_t(i + 1)]);
      }
    }
    if (std::size_t(i) + 1 >= record.params.size()) break;
    const QeGePoint2d p = use().uv[std::size_t(i)], q = use().uv[std::size_t(i + 1)];
    // Seam jumps are dealt with before the step test. Otherwise a jump across the seam would look
    // like a very long stretch and be halved again and again.
    if (std::abs(p.x - q.x) > s.uSeamJump()) {
      seamJump(record, useIndex, curve, i, 0);
      continue;
    }
    if (std::abs(p.y - q.y) > s.vSeamJump()) {
      seamJump(record, useIndex, curve, i, 1);
      continue;
    }
    const bool needU = std::abs(su) > kZero && std::abs(p.x - q.x) > su;
    const bool needV = std::abs(sv) > kZero && std::abs(p.y - q.y) > sv;
    if (!needU && !needV) {
      ++i;
      continue;
    }
    // Next to a collapsed side, a large change in the free coordinate alone does not call for more
    // samples. The stretch is split only if the coordinate leading away from that side also
    // changes by more than its step.
    if (anySingular) {
      auto along = [&](int mask, double x, double y, double bound, bool need) {
        return s.isSingular(mask) && !need && (near(x, bound, kSnap) || near(y, bound, kSnap));
      };
      if (along(kUMinSingular, p.x, q.x, b.lower[0], needU) || along(kUMaxSingular, p.x, q.x, b.upper[0], needU) ||
          along(kVMinSingular, p.y, q.y, b.lower[1], needV) || along(kVMaxSingular, p.y, q.y, b.upper[1], needV)) {
        ++i;
        continue;
      }
    }
    const double ti = record.params[std::size_t(i)], tj = record.params[std::size_t(i + 1)];
    if (near(ti, tj, kZero)) {
      // A stretch that collapses to one point of the edge: on a NURBS face
      // used once it is subdivided in the plane, sharing that point; on any
      // other surface it stays as it is (the body is still shaded).
      if (nurbs && record.uses.size() == 1) {
        const double ku = needU ? (std::abs(p.x - q.x) + su / 2) / su : 0.0;
        const double kv = needV ? (std::abs(p.y - q.y) + sv / 2) / sv : 0.0;
        // With a u change of 1 and a step of 0.5, ku is 2.5 and m is 4, so points go in at
        // fractions 0, 1/3, 2/3 and 1. Counting k down while inserting at one place leaves them in
        // rising order, and i then moves on by 5 to the old sample i + 1.
        const std::int32_t m = std::int32_t(std::min(std::max(ku, kv), double(kSampleLimit))) + 2;
        for (std::int32_t k = m - 1; k >= 0; --k) {
          const double f = double(k) / double(m - 1);
          record.params.insert(record.params.begin() + i + 1, ti);
          record.vertexIndices.insert(record.vertexIndices.begin() + i + 1, record.vertexIndices[std::size_t(i)]);
          use().uv.insertAt(std::size_t(i + 1), QeGePoint2d(p.x + f * (q.x - p.x), p.y + f * (q.y - p.y)));
        }
        i += m + 1;
      } else {
        ++i;
      }
      continue;
    }
    // The middle parameter is mapped on every use before anything is inserted, so a failure on one
    // face leaves the record untouched. After the insertion i stays put: the stretch from 2 to 3
    // becomes 2 to 2.5 and is tested again until it fits.
    const double tm = (ti + tj) / 2;
    const QeGePoint3d P = curve.evalPoint(tm);
    std::vector<QeGePoint2d> mapped(record.uses.size());
    bool placed = true;
    for (std::size_t k = 0; k < record.uses.size() && placed; ++k) {
      mapped[k] = record.uses[k].place(tm, P);
      placed = mapped[k].x != -wrHuge;
    }
    if (!placed) {
      ++i;
      continue;
    }
    record.params.insert(record.params.begin() + i + 1, tm);
    record.vertexIndices.insert(record.vertexIndices.begin() + i + 1, appendVertex(P));
    for (std::size_t k = 0; k < record.uses.size(); ++k) record.uses[k].uv.insertAt(std::size_t(i + 1), mapped[k]);
  }
  if (use().uv.size() == 1 && wrIsUnplaced(use().uv[0])) {
    use().uv.setLogicalLength(0);
    record.params.clear();
    record.vertexIndices.clear();
  }
  return true;
}

// The whole loop is one B-rep vertex, so its points in the parameter plane, however many the
// surface gives, repeat a single vertex index. Edges ending at that vertex share the index through
// vertexOf.
void wrEdgeSampler::addVertexLoop(const QeBrLoop& loop, const QeBrFace& face) {
  std::int32_t k = 0;
  if (!faceIndexOf(face, k)) return;
  QeBrLoopVertexTraverser walk;
  if (walk.setLoop(loop) != 0) return;
  QeGePoint3d p;
  if (!walk.getVertex().getPoint(p)) return;
  stFaceEntry& entry = (*faces)[std::size_t(k)];
  stVertexLoop record;
  record.loop = loop;
  stVertexLoopUse use;
  use.face = &entry;
  use.loop = loop;
  entry.surface->vertexLoopToParamPolyline(p, &use.uv, nullptr);
  const std::int32_t index = vertexOf(walk.getVertex(), std::int32_t(vertices->size()));
  // The array's size is offered as the index of a point not yet added. With 12 points, getting 12
  // back means the vertex is new and its point must be appended now; getting 5 back means an edge
  // end already supplied it.
  if (std::size_t(index) == vertices->size()) appendVertex(p);
  record.vertexIndices.assign(use.uv.size(), index);
  record.uses.push_back(std::move(use));
  vertexLoopIndex.emplace(loop.record(), std::int32_t(vertexLoops.size()));
  vertexLoops.push_back(std::move(record));
}
