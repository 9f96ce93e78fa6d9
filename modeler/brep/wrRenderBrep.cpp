// The shaded pass, its triangulations, the face meshes and the render cache.
#include "modeler/brep/wrRenderBrep.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "geometry/QeGeInterval.h"
#include "geometry/QeGeLineSeg2d.h"
#include "geometry/QeGePlane.h"
#include "geometry/planar/QeGeTess2.h"
#include "graphics/gi/QeGiCommonDraw.h"
#include "graphics/gi/QeGiConveyorContext.h"
#include "graphics/gi/QeGiGeometry.h"
#include "graphics/gi/QeGiTraits.h"
#include "graphics/gi/QeGiViewport.h"
#include "graphics/gi/QeGiViewportDraw.h"
#include "kernel/QeError.h"
#include "modeler/acis/AcisBrepAccess.h"
#include "modeler/brep/QeBrepEdgeDraw.h"
#include "modeler/brep/wrEdgeSampler.h"
#include "modeler/brep/wrFaceContext.h"
#include "modeler/brep/wrGridLines.h"
#include "modeler/brep/wrSurface.h"

namespace {

// Turns the faces of a body into triangles, draws them as shells and keeps them for replay. render
// samples the body's edges once, then takes the faces one by one through shadeFace, which refines
// the loops, triangulates in the parameter plane (directly for a plane without grid steps, through
// grid lines and cells otherwise) and leaves it to outputFace to place the corners in space, store
// an element and draw it. The node and edge pools are shared by the faces and rewound after each,
// so what outlives a face is held by value. Replay and silhouettes work from the stored elements.
bool near(double a, double b, double tol) { return std::abs(a - b) <= tol; }

// Signed: positive for corners in counter-clockwise order, zero when they lie in line.
double twiceArea(const QeGePoint2d& a, const QeGePoint2d& b, const QeGePoint2d& c) {
  return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
}

// Pushes a matrix for the guard's life unless it is the identity.
class PushedMatrix {
public:
  // `m_geometry` is set just when a matrix was pushed, so the destructor pops that one and nothing
  // else. A null geometry is accepted and does nothing.
  PushedMatrix(const QeGeMatrix3d& m, QeGiGeometry* g) {
    if (g && !m.isEqualTo(QeGeMatrix3d::kIdentity)) {
      g->pushModelTransform(m);
      m_geometry = g;
    }
  }
  ~PushedMatrix() {
    if (m_geometry) m_geometry->popModelTransform();
  }
  // A copy would pop the same matrix a second time.
  PushedMatrix(const PushedMatrix&) = delete;
  PushedMatrix& operator=(const PushedMatrix&) = delete;

private:
  QeGiGeometry* m_geometry = nullptr;
};

// Draws an element with its vertex normals if it has them, else with its face normals. The buffers
// filled here are handed over by pointer, so they are declared ahead of the branches to live until
// the shell call.
void emitShell(const wrRenderCacheElement& e, const std::vector<std::uint8_t>& flags, QeGiGeometry& g) {
  const std::vector<std::int32_t> faces = e.triangles.faceList();
  const std::size_t n = e.triangleCount();
  if (n == 0) return;
  std::vector<std::uint8_t> visibility(flags);
  // Flags unpacked from the cache are padded to whole bytes: the three flags of one triangle at
  // one bit each come back as eight and are cut to three here.
  visibility.resize(3 * n, 0);
  QeGiEdgeData edges;
  edges.visibility = visibility.data();
  std::vector<QeGeVector3d> repeated;
  QeGiFaceData faceData;
  QeGiVertexData vertexData;
  const QeGiFaceData* fd = nullptr;
  const QeGiVertexData* vd = nullptr;
  if (!e.vertexNormals.empty()) {
    vertexData.normals = e.vertexNormals.data();
    vertexData.orientation = -1;
    vertexData.hasOrientation = true;
    vd = &vertexData;
  } else if (e.faceNormals.size() == 1) {
    // A planar element stores one normal for the whole face, while the shell is given one per
    // triangle.
    repeated.assign(n, e.faceNormals.front());
    faceData.normals = repeated.data();
    fd = &faceData;
  } else if (!e.faceNormals.empty()) {
    faceData.normals = e.faceNormals.data();
    fd = &faceData;
  }
  g.shell(std::int32_t(e.vertices.size()), e.vertices.data(), std::int32_t(faces.size()), faces.data(), &edges, fd, vd);
}

} // namespace

// ---- compact arrays

int wrCompactIndices::widthFor(std::size_t values) { return values < 255 ? 3 : (values < 65535 ? 2 : 1); }

// The width codes run against the size: 3 is one byte, 2 is two and 1 is four. A range of 254
// still takes code 3, 255 takes code 2 and 65535 takes code 1.
static std::size_t bytesOf(int width) { return width == 3 ? 1 : (width == 2 ? 2 : 4); }

// `range` is one past the largest value expected. The width has to be set first, as both the
// buffer size and set() depend on it.
void wrCompactIndices::assign(const std::vector<std::int32_t>& values, std::size_t range) {
  m_width = widthFor(range);
  m_bytes.assign(values.size() * bytesOf(m_width), 0);
  for (std::size_t k = 0; k < values.size(); ++k) set(k, values[k]);
}

// Width 0 counts as holding nothing, which makes at() and set() throw for it.
std::size_t wrCompactIndices::count() const { return m_width == 0 ? 0 : m_bytes.size() / bytesOf(m_width); }

// Bytes lie lowest first whatever the machine's own order: 44 and 1 at two bytes read as 44 + 256
// = 300.
std::int32_t wrCompactIndices::at(std::size_t k) const {
  if (k >= count()) throw QeError(eQeInvalidIndex);
  const std::uint8_t* p = m_bytes.data() + k * bytesOf(m_width);
  if (m_width == 3) return p[0];
  if (m_width == 2) return std::int32_t(p[0] | (p[1] << 8));
  return std::int32_t(std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                      (std::uint32_t(p[3]) << 24));
}

// Stores just the low bytes that fit the width, so a value has to lie within the range given to
// assign().
void wrCompactIndices::set(std::size_t k, std::int32_t value) {
  if (k >= count()) throw QeError(eQeInvalidIndex);
  std::uint8_t* p = m_bytes.data() + k * bytesOf(m_width);
  const std::uint32_t v = std::uint32_t(value);
  for (std::size_t b = 0; b < bytesOf(m_width); ++b) p[b] = std::uint8_t(v >> (8 * b));
}

// Puts the corner count before each triangle, as the shell call takes it: corners 0, 1, 2 become
// 3, 0, 1, 2.
std::vector<std::int32_t> wrCompactIndices::faceList() const {
  std::vector<std::int32_t> list;
  const std::size_t n = count() / 3;
  list.reserve(4 * n);
  for (std::size_t t = 0; t < n; ++t) {
    list.push_back(3);
    for (std::size_t k = 0; k < 3; ++k) list.push_back(at(3 * t + k));
  }
  return list;
}

// Takes two bits a flag if a 2 occurs, one bit otherwise. Flags 0, 2, 1 pack into one byte as 8 +
// 16 = 24. The number of flags is not stored.
void wrPackedFlags::pack(const std::vector<std::uint8_t>& flags) {
  const bool two = std::any_of(flags.begin(), flags.end(), [](std::uint8_t f) { return f == 2; });
  m_mode = two ? 1 : 2;
  m_bytes.assign(two ? (flags.size() + 3) / 4 : (flags.size() + 7) / 8, 0);
  for (std::size_t k = 0; k < flags.size(); ++k) {
    if (two)
      m_bytes[k / 4] |= std::uint8_t((flags[k] & 3) << (2 * (k % 4)));
    else
      m_bytes[k / 8] |= std::uint8_t((flags[k] & 1) << (k % 8));
  }
}

// Places in the padding of the last byte read as 0, and places beyond that byte throw. With
// neither mode set the answer is 0.
std::uint8_t wrPackedFlags::at(std::size_t k) const {
  if (m_mode == 1) {
    if (k / 4 >= m_bytes.size()) throw QeError(eQeInvalidIndex);
    return std::uint8_t((m_bytes[k / 4] >> (2 * (k % 4))) & 3);
  }
  if (m_mode == 2) {
    if (k / 8 >= m_bytes.size()) throw QeError(eQeInvalidIndex);
    return std::uint8_t((m_bytes[k / 8] >> (k % 8)) & 1);
  }
  return 0;
}

// Returns as many flags as the bytes have room for, so the result can be longer than what was
// packed; emitShell cuts the surplus.
std::vector<std::uint8_t> wrPackedFlags::unpack() const {
  std::vector<std::uint8_t> out(m_bytes.size() * (m_mode == 1 ? 4 : 8));
  for (std::size_t k = 0; k < out.size(); ++k) out[k] = at(k);
  return out;
}

// Does nothing when normals are there already, so it can be called again cheaply and leaves a
// planar element's single normal as it is.
void wrRenderCacheElement::computeFaceNormals() {
  if (!faceNormals.empty()) return;
  for (std::size_t t = 0; t < triangleCount(); ++t) {
    const std::int32_t i[3] = {triangles.at(3 * t), triangles.at(3 * t + 1), triangles.at(3 * t + 2)};
    for (std::int32_t k : i)
      if (k < 0 || std::size_t(k) >= vertices.size()) throw QeError(eQeInvalidIndex);
    const QeGePoint3d &a = vertices[std::size_t(i[0])], &b = vertices[std::size_t(i[1])],
                      &c = vertices[std::size_t(i[2])];
    // A triangle with coinciding corners gets a zero normal instead of being skipped, which keeps
    // normal t with triangle t. forEachSilhouette passes over zero normals.
    if (a.isEqualTo(b) || b.isEqualTo(c) || a.isEqualTo(c)) {
      faceNormals.emplace_back(0.0, 0.0, 0.0);
      continue;
    }
    QeGeVector3d n = (b - a).crossProduct(c - a);
    const double L = n.length();
    faceNormals.push_back(L > 0.0 ? n / L : QeGeVector3d(0.0, 0.0, 0.0));
  }
}

// ---- parameter-plane polygons

std::int32_t classifyParamPolygon(const std::vector<QeGePoint2d>& p, double tol) {
  if (p.empty()) throw QeError(eQeInvalidIndex);
  double area = 0.0;
  if (p.size() == 3) {
    area = twiceArea(p[0], p[1], p[2]) / 2;
  } else {
    for (std::size_t i = 0; i + 1 < p.size(); ++i) area += p[i].x * p[i + 1].y - p[i + 1].x * p[i].y;
    // The closing side is added unless the last point already repeats the first.
    if (!p.back().isEqualTo(p.front())) area += p.back().x * p.front().y - p.front().x * p.back().y;
  }
  // Bit 1 means counter-clockwise, 2 anything else, zero area included, and 4 an area within the
  // tolerance. The triangle (0,0), (0,1), (1,0) has area -0.5 and yields 2 for a small tolerance;
  // a collapsed one yields 6.
  return (area > 0.0 ? 1 : 2) | (std::abs(area) <= tol ? 4 : 0);
}

// The value is an area tolerance: outputFace compares the triangles' areas in the parameter plane
// with it.
double faceDeviation(wrFaceContext& context) { return context.areaTolerance(); }

// Counts the points to spread over a side, both ends included, or gives 0 when the side exceeds
// neither step. The direction that needs more points decides, and three is the least, one point
// between the ends. A length of 2.5 at step 1 gives 3.5, rounded up to 4 points and so three
// pieces of about 0.83.
std::int32_t segmentSampleCount(double du, double stepU, double dv, double stepV) {
  if (!(du > stepU + 1e-10) && !(dv > stepV + 1e-10)) return 0;
  auto count = [](double d, double step) -> std::int32_t {
    if (!(step > 0.0) || !(d > step)) return 0;
    const double c = d / step + 1;
    double whole = std::trunc(c);
    // The slack of 1e-8 keeps rounding noise in an exact multiple from adding a point: length 2 at
    // step 1 stays at 3.
    if (c - whole > 1e-8) whole += 1;
    // A step gone to nothing would ask for endless nodes.
    return std::int32_t(std::min(whole, double(wrMaxGridLines) * 4));
  };
  return std::max({count(du, stepU), count(dv, stepV), std::int32_t(3)});
}

// Splits loop sides longer than the grid step. Where a side has a partner across a seam, the
// partner is split at the same fractions and the new nodes are linked in pairs, so both sides of
// the seam meet in the same vertices. That split changes the graph but not the loop running along
// the partner, so the passes repeat until one makes no seam split.
void refineLoopSegments(wrFaceContext& context) {
  wrSurface& w = *context.surface;
  wrUvGrid grid;
  w.getGrid(nullptr, grid, nullptr);
  wrParamBox box = context.parameterBox();
  w.getGrid(&box, grid, nullptr);
  const double stepU = grid.du - 1e-10, stepV = grid.dv - 1e-10;
  QeGeInterval ur, vr;
  w.envelope(ur, vr);
  const bool anySingular = w.isSingular(15);
  const QeGeSurface& g = w.geSurface();
  // Nodes already in a loop: the graph sync takes in only nodes a seam
  // partner's subdivision made (a loop node taken in again would make a
  // loop pass through it twice).
  std::unordered_set<const stNode*> inLoops;
  for (const stPolygon& loop : context.loops) inLoops.insert(loop.nodes.begin(), loop.nodes.end());
  std::vector<stNode*> made;
  for (bool again = true; again;) {
    again = false;
    for (stPolygon& loop : context.loops) {
      for (std::size_t i = 0; i < loop.nodes.size(); ++i) {
        const std::size_t n = loop.nodes.size();
        std::size_t next = (i + 1) % n;
        stNode* a = loop.nodes[i];
        // a has no edge to its successor when a seam split put a node between them. The edge of a
        // that does not lead back to the node before is followed to that new node, which is then
        // entered in the loop.
        if (context.edgePool && n > 2 && !a->hasEdgeTo(loop.nodes[next])) {
          const stNode* before = loop.nodes[(i + n - 1) % n];
          // A loop may repeat its first node at the end; the node before is then the last but one.
          if (i == 0 && loop.nodes.back() == a) before = loop.nodes[n - 2];
          for (stEdge* e : a->edges) {
            stNode* far = e->otherNode(a);
            if (e->touches(before)) continue;
            if (inLoops.insert(far).second) loop.nodes.insert(loop.nodes.begin() + std::ptrdiff_t(i + 1), far);
            break;
          }
          next = (i + 1) % loop.nodes.size();
        }
        stNode* b = loop.nodes[next];
        const double du = std::abs(a->uv.x - b->uv.x), dv = std::abs(a->uv.y - b->uv.y);
        const std::int32_t count3 = segmentSampleCount(du, stepU, dv, stepV);
        if (count3 == 0) continue;
        // A side on a singular border of the surface, such as a pole, is a single point in space.
        // Its new nodes take over the vertex index of a, and no seam partner is looked for.
        const bool collapsed =
            anySingular && ((du > stepU && dv <= 1e-10 &&
                             ((w.isSingular(kVMinSingular) && near(a->uv.y, vr.lowerBound(), 1e-10)) ||
                              (w.isSingular(kVMaxSingular) && near(a->uv.y, vr.upperBound(), 1e-10)))) ||
                            (dv > stepV && du <= 1e-10 &&
                             ((w.isSingular(kUMinSingular) && near(a->uv.x, ur.lowerBound(), 1e-10)) ||
                              (w.isSingular(kUMaxSingular) && near(a->uv.x, ur.upperBound(), 1e-10)))));
        stEdge* side = nullptr;
        stEdge* partner = nullptr;
        if (!collapsed && context.edgePool && !a->findSeamParallel(b, side, partner)) partner = nullptr;
        made.assign(std::size_t(count3), nullptr);
        // Inserted from the one nearest b, each splitting the edge from a.
        for (std::int32_t k = count3 - 2; k >= 1; --k) {
          // With five points k runs 3, 2, 1, at fractions 0.75, 0.5 and 0.25. Each node goes in
          // right behind a, so the loop ends up in order from a to b.
          const double f = double(k) / double(count3 - 1);
          const QeGePoint2d p(a->uv.x + f * (b->uv.x - a->uv.x), a->uv.y + f * (b->uv.y - a->uv.y));
          std::int32_t vertex = -1;
          if (collapsed) {
            vertex = a->vertexIndex;
          } else if (partner) {
            // Both sides of the seam share the point.
            context.vertices->append(g.evalPoint(p));
            vertex = std::int32_t(context.vertices->size() - 1);
          }
          stNode* m = allocateNode(*context.nodePool, p, vertex);
          made[std::size_t(k)] = m;
          if (context.edgePool) {
            stEdge* current = nullptr;
            // The node after a is the one inserted last, so the edge left at a gets shorter with
            // each split.
            if (a->findEdgeTo(loop.nodes[(i + 1) % loop.nodes.size()], current))
              current->splitAt(m, *context.edgePool);
          }
          loop.nodes.insert(loop.nodes.begin() + std::ptrdiff_t(i + 1), m);
          inLoops.insert(m);
        }
        if (partner) {
          again = true;
          stNode* C = partner->from;
          stNode* D = partner->to;
          // C is made the end linked to a, so that equal fractions on both sides mean matching
          // points.
          if (!C->hasSeamLinkTo(a)) std::swap(C, D);
          stEdge* current = partner;
          for (std::int32_t k = count3 - 2; k >= 1; --k) {
            const double f = double(k) / double(count3 - 1);
            const QeGePoint2d p(C->uv.x + f * (D->uv.x - C->uv.x), C->uv.y + f * (D->uv.y - C->uv.y));
            // The twin made for the same k lends its vertex index, and one link edge is entered at
            // both nodes.
            stNode* twin = made[std::size_t(k)];
            stNode* m = allocateNode(*context.nodePool, p, twin->vertexIndex);
            current->splitAt(m, *context.edgePool);
            stEdge* link = allocateEdge(*context.edgePool, m, twin, 0);
            m->addSeamLink(link);
            twin->addSeamLink(link);
            // The next node lies closer to C, so the part between C and the new node is the one to
            // split next.
            if (!C->findEdgeTo(m, current)) break;
          }
        }
      }
    }
  }
}

// ---- planar faces

void triangulatePlanarFace(wrFaceContext& context, std::vector<stPolygon>& triangles, stEdgePool& edges) {
  std::vector<QeGePoint2d> points;
  std::vector<stNode*> nodes;
  const std::size_t total = std::size_t(context.segmentAndNodeCounts().first);
  points.reserve(total);
  nodes.reserve(total);
  // The first clockwise loop is taken as the outer contour and the counter-clockwise ones as
  // holes; further clockwise loops are not used. Without an outer contour nothing is triangulated.
  std::vector<std::pair<const stPolygon*, bool>> contours;
  for (const stPolygon& loop : context.loops)
    if (loop.kind == kPolygonClockwise && !loop.nodes.empty()) {
      contours.push_back({&loop, false});
      break;
    }
  for (const stPolygon& loop : context.loops)
    if (loop.kind == kPolygonCounterClockwise && !loop.nodes.empty()) contours.push_back({&loop, true});
  if (contours.empty() || contours.front().second) return;
  for (const auto& [loop, hole] : contours)
    for (stNode* n : loop->nodes) {
      // `points` and `nodes` grow together, and `index` below counts through the contours without
      // restarting, so a tessellator index finds its node directly.
      points.push_back(n->uv);
      nodes.push_back(n);
    }
  const int N = int(points.size());
  QeGeTess2::OptimizedHolder holder(3 * N + 8, int(contours.size()) + 2 * N + 8);
  QeGeTess2::Contour* outer = nullptr;
  QeGeTess2::Contour* tail = nullptr;
  int index = 0;
  for (const auto& [loop, hole] : contours) {
    QeGeTess2::Contour* c = QeGeTess2::Contour::create(points.data(), true, &holder);
    for (std::size_t k = 0; k < loop->nodes.size(); ++k) c->addVertex(index++, 0);
    // The outer contour heads the chain and the holes hang behind it.
    if (!outer)
      outer = c;
    else
      tail->next = c;
    tail = c;
  }
  const double minimum = 1e-10 * 1e-10;
  for (QeGeTess2::Contour* c = outer->tessellate(0, -1.0); c; c = c->next) {
    const QeGeTess2::Vertex* d = c->first;
    if (!d) continue;
    for (const QeGeTess2::Vertex* e = d->next; e != d && e->next != d; e = e->next) {
      const QeGeTess2::Vertex* f = e->next;
      stNode* D = nodes[std::size_t(d->index)];
      stNode* E = nodes[std::size_t(e->index)];
      stNode* F = nodes[std::size_t(f->index)];
      // Slivers are dropped before an index is given out, so R stays the triangle's place in
      // `triangles`.
      if (!(std::abs(twiceArea(D->uv, E->uv, F->uv) / 2) > minimum)) continue;
      const std::int32_t R = std::int32_t(triangles.size());
      stPolygon t;
      t.nodes = {D, E, F};
      triangles.push_back(std::move(t));
      const std::pair<stNode*, stNode*> sides[3] = {{D, E}, {E, F}, {F, D}};
      for (const auto& [p, q] : sides) {
        // A side between two triangles is found on the second visit and collects both indices.
        // Sides of the outline that are in the graph already are reused in the same way.
        stEdge* edge = nullptr;
        if (!p->findEdgeTo(q, edge)) {
          edge = allocateEdge(edges, p, q, 2);
          edge->link(p, q, 2);
        }
        edge->addTriangle(R);
      }
    }
  }
}

// ---- the grid path

void insertGridNodes(std::vector<std::vector<stNode*>>& table, wrGridLines& uLines, wrGridLines& vLines,
                     wrNodeCollapse& ends, wrFaceContext& context) {
  // Makes the nodes where lines of the two directions cross and cuts the line edges there.
  // table[i][j] is the node on u line i and v line j, null where no crossing was recorded. The
  // first run cuts the u lines and creates nodes; the second cuts the v lines at those same nodes.
  const std::size_t nU = uLines.lines.size(), nV = vLines.lines.size();
  context.nodePool->setNextChunkSize(std::int32_t(std::min<std::size_t>(nU * nV, 1u << 24)));
  if (context.edgePool) {
    // A term is nothing without lines of its own direction.
    const std::size_t a = nU ? (nV + 1) * (nU - 1) : 0, b = nV ? (nU + 1) * (nV - 1) : 0;
    context.edgePool->setNextChunkSize(std::int32_t(std::min<std::size_t>(a + b, 1u << 24)));
  }
  table.assign(nU, std::vector<stNode*>(nV, nullptr));
  auto valueOf = [](const std::vector<stEdge*>& line, int c) {
    const stNode* n = line.front()->from;
    return c == 0 ? n->uv.x : n->uv.y;
  };
  // Lines of coordinate c (0: u lines) against those of the other.
  auto cross = [&](std::vector<std::vector<stEdge*>>& lines, std::vector<std::vector<stEdge*>>& others, int c) {
    const int o = 1 - c;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].empty()) continue;
      const double value = valueOf(lines[i], c);
      for (std::size_t k = 0; k < lines[i].size(); ++k) {
        for (std::size_t j = 0; j < others.size(); ++j) {
          if (others[j].empty()) continue;
          // Read afresh for each crossing line, because a split stores the upper part here. This
          // relies on the other lines coming in ascending order: a segment from 0 to 3 crossed at
          // 1 and 2 is cut at 1, then its part from 1 to 3 is cut at 2.
          stEdge* seg = lines[i][k];
          if (seg->deleted) break;
          stNode* L = seg->from;
          stNode* U = seg->to;
          auto along = [o](const stNode* n) { return o == 0 ? n->uv.x : n->uv.y; };
          if (along(L) > along(U)) std::swap(L, U);
          const double w = valueOf(others[j], o);
          stNode*& entry = c == 0 ? table[i][j] : table[j][i];
          // A segment that begins on the other line lends its own end node, instead of getting a
          // second node a hair away.
          if (std::abs(w - along(L)) <= 1e-10) {
            entry = L;
          } else if (along(L) < w && w < along(U) && std::abs(along(U) - w) > 1e-10) {
            if (!entry) entry = allocateNode(*context.nodePool, c == 0 ? QeGePoint2d(value, w) : QeGePoint2d(w, value), -1);
            if (!context.edgePool) continue;
            seg->splitAt(entry, *context.edgePool);
            stEdge* upper = nullptr;
            // Either the old or the new edge may be the upper part after a split, so the one that
            // reaches U is looked up.
            if (entry->findEdgeTo(U, upper) && upper != seg) lines[i][k] = upper;
            else if (seg->touches(U)) lines[i][k] = seg;
          }
        }
      }
    }
  };
  cross(uLines.lines, vLines.lines, 0);
  cross(vLines.lines, uLines.lines, 1);
  // Comes last, because it moves and releases the end nodes that the crossing tests above read.
  ends.collapse(context.loops);
}

void triangulateCells(const std::vector<std::vector<stNode*>>& table, wrFaceContext& context,
                      std::vector<stPolygon>& triangles, stEdgePool& edges) {
  std::vector<stPolygon> cells;
  // Walks the cells around one node. From an edge not yet walked in this direction it goes on, at
  // the node it reaches, with the edge before the one it came by in that node's order, until it is
  // back at A. Flagging the walked direction keeps a second walk from taking the same side of an
  // edge, so the two sides can belong to two cells.
  auto collect = [&](stNode* A) {
    if (!A || A->dead || A->marked) return;
    for (std::size_t x = 0; x < A->edges.size(); ++x) {
      stEdge* X = A->edges[x];
      if (X->directionFlag(A)) continue;
      stPolygon cell;
      stNode* C = A;
      stEdge* e = X;
      bool abandoned = false;
      // The cap bounds a walk that would not come back to A.
      for (std::size_t guard = 0; guard < 1000000; ++guard) {
        stNode* D = e->otherNode(C);
        if (e->directionFlag(C)) {
          abandoned = true;
          break;
        }
        e->setDirectionFlag(C, D, true);
        cell.nodes.push_back(D);
        if (D == A) break;
        stEdge* next = D->edgeBefore(e);
        if (!next) {
          abandoned = true;
          break;
        }
        C = D;
        e = next;
      }
      // A failed walk gives its directions back for other walks to use. The first step out of A
      // keeps its flag, since the list starts with the node after A.
      if (abandoned) {
        for (std::size_t k = 0; k + 1 < cell.nodes.size(); ++k) {
          stEdge* s = nullptr;
          if (cell.nodes[k]->findEdgeTo(cell.nodes[k + 1], s)) s->setDirectionFlag(cell.nodes[k], cell.nodes[k + 1], false);
        }
        continue;
      }
      if (!cell.nodes.empty()) cells.push_back(std::move(cell));
    }
    // Every edge of A has been tried by now, so a node met again in the table or in a loop is
    // skipped.
    A->mark();
  };
  for (const std::vector<stNode*>& row : table)
    for (stNode* n : row) collect(n);
  for (const stPolygon& loop : context.loops)
    for (stNode* n : loop.nodes) collect(n);
  // Triangulated after the collecting is done, because the diagonals added here would otherwise
  // become edges for later walks.
  for (const stPolygon& cell : cells) wrTriangulatePolygon(cell, triangles, edges);
  // Triangle pairs across seams: the two halves of a split edge share them.
  for (const stPolygon& t : triangles)
    for (stNode* q : t.nodes)
      for (stEdge* y : q->seamLinks) {
        stEdge *g = nullptr, *h = nullptr;
        stNode *b = nullptr, *c = nullptr, *d = nullptr;
        if (!q->findSeamQuad(y, g, h, b, c, d)) continue;
        // With both slots filled there is nothing left to share; this is also how the pair looks
        // once it has been joined.
        if (g->triangle0 != -1 && g->triangle1 != -1) continue;
        // Each half knows the triangle on its own side of the seam. Afterwards both know the two,
        // so the neighbour search in outputFace works across the seam.
        const std::int32_t gt = g->triangle0 != -1 ? g->triangle0 : g->triangle1;
        const std::int32_t ht = h->triangle0 != -1 ? h->triangle0 : h->triangle1;
        g->setTriangles(gt, ht);
        h->setTriangles(gt, ht);
      }
}

// ---- the face mesh

namespace {

// The way the face looks out of the body: the surface's normal, turned for
// a face against its surface.
QeGeVector3d outwardNormal(const QeGeSurface& g, const wrSurface& surface, const QeGePoint2d& uv) {
  QeGeVector3dArray d;
  QeGeVector3d n;
  g.evalPoint(uv, 1, d, n);
  return surface.reversed ? -n : n;
}

// Whether the triangles of a curved face must turn the way its parameters
// do (counter-clockwise in u and v) to face out of the body. How u x v lies
// against the normal differs from surface to surface (a sphere's and a
// cylinder's point inwards, a cone's depends on its angle), so it is read
// off the face itself: a few of its triangles against the normal at their
// middles.
bool curvedFaceTurnsWithParameters(const std::vector<stPolygon>& triangles, const QeGeSurface& g,
                                   const wrSurface& surface) {
  constexpr std::size_t kSamples = 16;
  // A hundred triangles give a step of 6 and so 17 samples; up to 31 triangles are looked at one
  // by one.
  const std::size_t step = std::max<std::size_t>(1, triangles.size() / kSamples);
  double along = 0.0;
  for (std::size_t t = 0; t < triangles.size(); t += step) {
    const stPolygon& tri = triangles[t];
    if (tri.nodes.size() < 3) continue;
    QeGePoint2d a = tri.nodes[0]->uv, b = tri.nodes[1]->uv, c = tri.nodes[2]->uv;
    // Turned counter-clockwise in the parameters first, whatever order the tessellation left.
    if ((b - a).crossProduct(c - a) < 0.0) std::swap(a, c);
    const QeGePoint3d pa = g.evalPoint(a), pb = g.evalPoint(b), pc = g.evalPoint(c);
    const QeGePoint2d middle((a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3);
    // The cross product grows with the triangle's area, so large triangles weigh more than
    // slivers.
    along += (pb - pa).crossProduct(pc - pa).dotProduct(outwardNormal(g, surface, middle));
  }
  // A sum of zero decides nothing, so the answer then comes from needsNormalFlip.
  if (along != 0.0) return along > 0.0;
  return !needsNormalFlip(surface);
}

// Turns the triangles to face out, places their corners in space and derives normals, side flags
// and neighbours for one element, which then goes to the cache, the mesh and the drawing. Graph
// edges name triangles by their place in `triangles`, so flat ones are taken out of the element
// after the edges have been read, and `triangles` itself keeps its length.
void outputFace(QeGiCommonDraw* draw, std::vector<stPolygon>& triangles, const QeBrFace& face, wrSurface& surface,
                bool loopsFlipped, QeGePoint3dArray& bodyVertices, wrRenderCache* cache, std::int32_t marker,
                double tolerance, wrRenderBrep::FaceMesh* mesh) {
  const QeGeSurface& g = surface.geSurface();
  const bool planar = g.type() == QeGe::kPlane;
  const bool flipped = planar ? loopsFlipped : curvedFaceTurnsWithParameters(triangles, g, surface);
  std::vector<std::size_t> degenerate;
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    stPolygon& tri = triangles[t];
    if (tri.nodes.size() < 3) throw QeError(eQeInvalidIndex);
    const std::int32_t flags = classifyParamPolygon({tri.nodes[0]->uv, tri.nodes[1]->uv, tri.nodes[2]->uv}, tolerance);
    if (flags & 4) degenerate.push_back(t);
    // With `flipped` set the triangles end up counter-clockwise in the parameters, otherwise
    // clockwise. So a clockwise one is swapped when the flag is set, and a counter-clockwise one
    // when it is not.
    if (((flags & 2) != 0) == flipped) std::swap(tri.nodes[0], tri.nodes[2]);
  }
  wrRenderCacheElement e;
  QeEntityColor color;
  if (face.getColor(color)) e.color = color;
  // Indices below B name vertices of the body. From B upwards they are temporary and name this
  // face's own vertices.
  const std::size_t B = bodyVertices.size();
  // Sparse: a face touches few of the body's vertices, and a table the
  // size of the body per face would make a body of many faces quadratic.
  std::unordered_map<std::int32_t, std::int32_t> bodyMap;
  std::vector<std::int32_t> corners;
  corners.reserve(3 * triangles.size());
  auto normalAt = [&](const QeGePoint2d& uv) { return outwardNormal(g, surface, uv); };
  std::vector<stNode*> touched;
  std::vector<std::int32_t> bodyVertex;
  for (stPolygon& tri : triangles)
    for (stNode* N : tri.nodes) {
      const std::int32_t i = N->vertexIndex;
      if (i == -1) {
        e.vertices.push_back(g.evalPoint(N->uv));
        bodyVertex.push_back(-1);
        if (!planar) e.vertexNormals.push_back(normalAt(N->uv));
        // A node met for the first time gets a temporary index, so that the next triangle at it
        // reuses the vertex. With 100 body vertices, local vertex 4 is noted as 104 and read back
        // as 4.
        N->vertexIndex = std::int32_t(e.vertices.size() - 1 + B);
        touched.push_back(N);
        corners.push_back(std::int32_t(e.vertices.size() - 1));
      } else if (std::size_t(i) < B) {
        // Nodes with the same body vertex, such as those along a singular side, share one face
        // vertex, which keeps the normal of the first node met.
        const auto [at, added] = bodyMap.emplace(i, std::int32_t(e.vertices.size()));
        if (added) {
          e.vertices.push_back(bodyVertices[std::size_t(i)]);
          bodyVertex.push_back(i);
          if (!planar) e.vertexNormals.push_back(normalAt(N->uv));
        }
        corners.push_back(at->second);
      } else {
        corners.push_back(i - std::int32_t(B));
      }
    }
  // The temporary indices are taken back, since they mean nothing outside this element.
  for (stNode* N : touched) N->vertexIndex = -1;
  e.triangles.assign(corners, e.vertices.size());
  if (planar) {
    const QeGeVector3d n = static_cast<const QeGePlanarEnt&>(g).normal();
    e.faceNormals.push_back(loopsFlipped ? n : -n);
  } else {
    e.computeFaceNormals();
  }
  e.selectionMarker = marker;
  if (draw) {
    const QeGiSubEntityTraits& traits = draw->subEntityTraits();
    if (const QeGiMapper* mapper = traits.mapper()) e.mapper = std::make_shared<const QeGiMapper>(*mapper);
    e.materialId = traits.material();
  }
  std::vector<std::uint8_t> flags(corners.size(), 0);
  std::vector<std::int32_t> neighbours(corners.size(), 0);
  // classify() is given normals by triangle, so a plane's one normal is repeated for it.
  std::vector<QeGeVector3d> normals = e.faceNormals;
  if (planar) normals.assign(triangles.size(), e.faceNormals.front());
  for (std::size_t t = 0; t < triangles.size(); ++t)
    for (std::size_t k = 0; k < 3; ++k) {
      stNode* a = triangles[t].nodes[k];
      stNode* b = triangles[t].nodes[(k + 1) % 3];
      stEdge* edge = nullptr;
      if (!a->findEdgeTo(b, edge)) continue;
      // Classified on the first visit; the neighbouring triangle then finds the tag set.
      if (edge->tag == 0) edge->classify(normals);
      const std::size_t at = 3 * t + k;
      flags[at] = edge->tag == 1 ? 1 : (edge->tag == 3 ? 2 : 0);
      // Stored one higher than the triangle's index, so that 0 can stand for no neighbour.
      if (edge->triangle0 != -1 && edge->triangle1 != -1)
        neighbours[at] = (std::size_t(edge->triangle0) == t ? edge->triangle1 : edge->triangle0) + 1;
    }
  // Triangles without area in the plane are left out of what is stored
  // and drawn alike, so that a replay shows what the first draw showed.
  if (!degenerate.empty()) {
    // With triangle 1 of four flat, the new numbers are 0, -1, 1, 2. A neighbour entry of 3,
    // meaning triangle 2, becomes 2, and an entry naming the flat triangle becomes 0. The vertices
    // stay, so the corners need no renumbering.
    std::vector<std::int32_t> keptCorners, keptNeighbours, renumber(triangles.size(), -1);
    std::vector<std::uint8_t> keptFlags;
    std::vector<QeGeVector3d> keptNormals;
    std::size_t d = 0;
    for (std::size_t t = 0, kept = 0; t < triangles.size(); ++t) {
      if (d < degenerate.size() && degenerate[d] == t) {
        ++d;
        continue;
      }
      renumber[t] = std::int32_t(kept++);
    }
    for (std::size_t t = 0; t < triangles.size(); ++t) {
      if (renumber[t] < 0) continue;
      for (std::size_t k = 0; k < 3; ++k) {
        keptCorners.push_back(corners[3 * t + k]);
        keptFlags.push_back(flags[3 * t + k]);
        const std::int32_t m = neighbours[3 * t + k];
        keptNeighbours.push_back(m > 0 && renumber[std::size_t(m - 1)] >= 0 ? renumber[std::size_t(m - 1)] + 1 : 0);
      }
      if (!planar) keptNormals.push_back(e.faceNormals[t]);
    }
    corners.swap(keptCorners);
    flags.swap(keptFlags);
    neighbours.swap(keptNeighbours);
    if (!planar) e.faceNormals.swap(keptNormals);
    e.triangles.assign(corners, e.vertices.size());
  }
  e.edgeFlags.pack(flags);
  if (cache) {
    // Entries run from 0 up to the triangle count, hence the one added to the range.
    e.neighbours.assign(neighbours, corners.size() / 3 + 1);
    // Stored as a copy, since the element is still needed for the mesh and the drawing.
    cache->elements.push_back(e);
  }
  if (mesh) {
    mesh->marker = marker;
    mesh->vertices = e.vertices;
    mesh->triangles = corners;
    mesh->bodyVertex = bodyVertex;
  }
  if (draw && draw->rawGeometry()) {
    AutoColor guard(e.color, draw->subEntityTraits());
    emitShell(e, flags, *draw->rawGeometry());
  }
}

} // namespace

// ---- the pass

wrRenderBrep::wrRenderBrep(const QeBrepRenderSettings& s, wrRenderCache** slot) : settings(s), cacheSlot(slot) {
  // No slot means no caching. A new cache is put in the slot itself, so the caller reaches it
  // through its own pointer.
  if (slot && !*slot) *slot = new wrRenderCache();
}

// Returns false when the face yields no triangles. The loops are refined before either
// triangulation, since both take the outline nodes as they stand. Flat triangles count in
// `counts.triangles`, although outputFace leaves them out of what it stores.
bool wrRenderBrep::shadeFace(const QeBrFace& face, wrSurface& surface, wrFaceContext& context, std::int32_t marker,
                             QeGiCommonDraw* draw, QeGePoint3dArray& vertices, stEdgePool& edges, stNodePool& nodes) {
  if (context.loops.empty()) return false;
  refineLoopSegments(context);
  std::vector<stPolygon> triangles;
  const double deviation = faceDeviation(context);
  const QeGeSurface& g = surface.geSurface();
  // A plane with grid steps of its own takes the grid path like a curved face.
  if (g.type() == QeGe::kPlane && std::abs(surface.uStep(false, nullptr)) <= 1e-10 &&
      std::abs(surface.vStep(false, nullptr)) <= 1e-10) {
    triangulatePlanarFace(context, triangles, edges);
  } else {
    wrGridLines uLines(edges, nodes), vLines(edges, nodes);
    wrNodeCollapse ends(edges, nodes);
    surface.buildGridLines(context.loops, uLines, vLines, ends);
    std::vector<std::vector<stNode*>> table;
    insertGridNodes(table, uLines, vLines, ends, context);
    // Placed after the collapse, which still changes edges, and before the cell walk, which goes
    // by the direction flags.
    context.markBoundarySides();
    triangulateCells(table, context, triangles, edges);
  }
  if (triangles.empty()) return false;
  wrRenderCache* cache = cacheSlot ? *cacheSlot : nullptr;
  FaceMesh* mesh = nullptr;
  if (meshes) {
    // The pointer into `meshes` holds until the next face adds an entry, and it is used for this
    // face alone.
    mesh = &meshes->emplace_back();
    // Summed with their signs, so that holes take away from the outline: -10 and 3 give 7. The
    // triangles' summed area in `paramArea` can be compared with it.
    double loops = 0.0;
    for (const stPolygon& loop : context.loops)
      if (!loop.nodes.empty()) loops += stDoubledArea(loop) / 2;
    mesh->loopArea = std::abs(loops);
    // Taken before outputFace turns the triangles, so these corners keep the order of the
    // tessellation.
    for (const stPolygon& t : triangles) {
      mesh->paramArea += std::abs(twiceArea(t.nodes[0]->uv, t.nodes[1]->uv, t.nodes[2]->uv)) / 2;
      for (const stNode* n : t.nodes) mesh->cornersUv.push_back(n->uv);
    }
    for (const stPolygon& loop : context.loops) {
      std::vector<QeGePoint2d>& uv = mesh->loopsUv.emplace_back();
      for (const stNode* n : loop.nodes) uv.push_back(n->uv);
    }
  }
  outputFace(draw, triangles, face, surface, context.loopsFlipped, vertices, cache, marker, deviation, mesh);
  counts.triangles += std::int32_t(triangles.size());
  return true;
}

// Replays the cache when a finished one fits; otherwise empties it and fills it again face by
// face. A face that fails or throws QeError counts as skipped and the rest go on, while failed
// edge sampling skips them all.
void wrRenderBrep::render(const QeBrBrep& body, QeGiCommonDraw* draw) {
  wrRenderCache* cache = cacheSlot ? *cacheSlot : nullptr;
  if (cache) {
    // Other tessellation settings, an aborted pass or a cache without elements lead to a new pass.
    if (cache->complete && cache->settings.sameTessellation(settings) && !cache->elements.empty()) {
      if (draw) replayRenderCache(*cache, *draw);
      counts.replayed = true;
      return;
    }
    cache->elements.clear();
    cache->transform = QeGeMatrix3d::kIdentity;
    // Stays false until the end of the pass, so an early return leaves nothing that counts as
    // complete.
    cache->complete = false;
  }
  if (body.isNull()) return;
  AutoTransform placed(body, draw ? draw->rawGeometry() : nullptr);
  stFaceTable table;
  wrEdgeSampler::buildFaceTable(body, &settings, table);
  if (table.empty()) return;
  // Shared by the faces, so that neighbours can meet in the same edge points; refineLoopSegments
  // adds seam points to it. The sampler is built on it and so comes after it.
  QeGePoint3dArray vertices;
  wrEdgeSampler sampler(vertices);
  if (!sampler.sampleBody(body, table, settings)) {
    counts.sampled = false;
    counts.facesSkipped = std::int32_t(table.size());
    return;
  }
  stNodePool nodes;
  stEdgePool edges;
  bool aborted = false;
  QeBrBrepComplexTraverser lumps;
  if (lumps.setBrep(body) == 0)
    for (; !lumps.done() && !aborted; lumps.next()) {
      QeBrComplexShellTraverser shells;
      if (shells.setComplex(lumps.getComplex()) != 0) continue;
      for (; !shells.done() && !aborted; shells.next()) {
        QeBrShellFaceTraverser faces;
        if (faces.setShell(shells.getShell()) != 0) continue;
        for (; !faces.done(); faces.next()) {
          // Asked before each face. Stopping here ends the outer loops too and leaves the cache
          // incomplete.
          if (draw && draw->regenAbort()) {
            aborted = true;
            break;
          }
          const QeBrFace face = faces.getFace();
          std::int32_t index = 0;
          if (!sampler.faceIndexOf(face, index)) continue;
          // Face 0 gets marker 5 and face 1 gets 9. The same number is stored in the element for
          // replay.
          const std::int32_t marker = index * 4 + 5;
          AutoMaterial material(draw ? &draw->subEntityTraits() : nullptr);
          if (draw) {
            draw->subEntityTraits().setSelectionMarker(marker);
            std::uint64_t material = 0;
            if (draw->context() && face.getMaterial(material))
              draw->subEntityTraits().setMaterial(draw->context()->materialQuery(material));
            // The matrix comes row by row: entry 7 is row 1, column 3, counted from 0.
            double matrix[16];
            std::int32_t flags[3];
            if (face.getMaterialMapper(matrix, flags)) {
              QeGiMapper mapper;
              mapper.projection = flags[0];
              mapper.uTiling = mapper.vTiling = flags[1];
              mapper.autoTransform = flags[2];
              for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) mapper.transform(r, c) = matrix[4 * r + c];
              draw->subEntityTraits().setMapper(&mapper);
            }
          }
          wrSurface& surface = *table[std::size_t(index)].surface;
          wrFaceContext context(surface, vertices, &edges, nodes);
          bool drawn = false;
          try {
            drawn = context.prepare(face, sampler) &&
                    shadeFace(face, surface, context, marker, draw, vertices, edges, nodes);
          } catch (const QeError&) {
            drawn = false;
          }
          ++(drawn ? counts.facesDrawn : counts.facesSkipped);
          // The pools start over for the next face, so no pointer to a node or edge may be kept
          // beyond this point. `vertices` is not rewound and keeps growing.
          nodes.rewind();
          edges.rewind();
        }
      }
    }
  if (cache) {
    cache->settings = settings;
    QeGeMatrix3d placement;
    // The elements hold vertices without the body's placement, so the placement is kept beside
    // them for replay.
    if (body.getTransformation(placement)) cache->transform = placement * cache->transform;
    cache->complete = !aborted;
  }
}

// ---- replay and silhouettes

void replayRenderCache(const wrRenderCache& cache, QeGiCommonDraw& draw) {
  QeGiGeometry* g = draw.rawGeometry();
  if (!g) return;
  PushedMatrix pushed(cache.transform, g);
  const bool moved = !cache.transform.isEqualTo(QeGeMatrix3d::kIdentity);
  AutoMaterial material(&draw.subEntityTraits());
  QeGiSubEntityTraits& traits = draw.subEntityTraits();
  for (const wrRenderCacheElement& e : cache.elements) {
    AutoColor guard(e.color, traits);
    if (!e.mapper) {
      // Cleared, so that the mapper of the element before does not carry over.
      traits.setMapper(nullptr);
    } else if (moved) {
      // Placed on a copy: changing the cached mapper would apply the placement once more at the
      // next replay.
      QeGiMapper placed(*e.mapper);
      placed.transform = cache.transform * placed.transform;
      traits.setMapper(&placed);
    } else {
      traits.setMapper(e.mapper.get());
    }
    traits.setMaterial(e.materialId);
    traits.setSelectionMarker(e.selectionMarker);
    emitShell(e, e.edgeFlags.unpack(), *g);
  }
}

namespace {

// True when the view runs along the surface at the corners of both triangles. Scaling the limit by
// both lengths makes it a test of angle, within about 1e-8 of a right angle, whatever the length
// of `view`. Elements without a normal per vertex, planar ones among them, answer false.
bool edgeOnAround(const wrRenderCacheElement& e, const QeGeVector3d& view, std::size_t t, std::size_t u) {
  if (e.vertexNormals.size() != e.vertices.size()) return false;
  for (std::size_t triangle : {t, u})
    for (std::size_t k = 0; k < 3; ++k) {
      const std::size_t v = std::size_t(e.triangles.at(3 * triangle + k));
      if (v >= e.vertexNormals.size()) return false;
      const QeGeVector3d& n = e.vertexNormals[v];
      const double L = n.length();
      if (!(L > 0.0) || std::abs(view.dotProduct(n)) > 1e-8 * L * view.length()) return false;
    }
  return true;
}

} // namespace

// Finds the sides where the surface turns from facing the viewer to facing away. `view` points
// towards the viewer, so a positive product with a normal faces it. Missing face normals are
// worked out here, which is why the cache is not const.
void forEachSilhouette(wrRenderCache& cache, const QeGeVector3d& view,
                       const std::function<void(const wrRenderCacheElement&, const QeGePoint3d&, const QeGePoint3d&)>& edge) {
  for (wrRenderCacheElement& e : cache.elements) {
    e.computeFaceNormals();
    const std::size_t n = e.triangleCount();
    for (std::size_t t = 0; t < n; ++t)
      for (std::size_t k = 0; k < 3; ++k) {
        const std::size_t at = 3 * t + k;
        if (e.edgeFlags.at(at) != 2 || at >= e.neighbours.count()) continue;
        // The entry is one higher than the triangle it names. A planar element has a single face
        // normal, so a pair of two different triangles fails the bounds below.
        const std::int32_t m = e.neighbours.at(at);
        // Each edge once: from the lower of its two triangles.
        if (m == 0 || std::size_t(m - 1) >= e.faceNormals.size() || t >= e.faceNormals.size() ||
            std::size_t(m - 1) < t)
          continue;
        const QeGeVector3d& na = e.faceNormals[t];
        const QeGeVector3d& nb = e.faceNormals[std::size_t(m - 1)];
        if (na.isZeroLength() || nb.isZeroLength()) continue;
        const double a = view.dotProduct(na), b = view.dotProduct(nb);
        const bool az = std::abs(a) <= 1e-8, bz = std::abs(b) <= 1e-8;
        // Opposite signs make an outline, such as 0.3 and -0.2. A triangle seen edge-on counts as
        // facing the viewer: 0 with -0.4 makes an outline, 0 with 0.4 does not, and neither do two
        // zeros.
        const bool silhouette = (!az && !bz && ((a < 0) != (b < 0))) || (az && !bz && b < 0) || (bz && !az && a < 0);
        if (!silhouette) continue;
        // Where the surface is seen edge-on at every corner of both
        // triangles (a cylinder along its axis) the facets only tilt by how
        // the loops cut the grid: no outline turns away there.
        if (edgeOnAround(e, view, t, std::size_t(m - 1))) continue;
        edge(e, e.vertices[std::size_t(e.triangles.at(at))], e.vertices[std::size_t(e.triangles.at(3 * t + (k + 1) % 3))]);
      }
  }
}

// Returns true also when there is no geometry to draw on. The view direction runs from the
// camera's target to the camera, as forEachSilhouette expects.
bool drawCacheSilhouettes(wrRenderCache& cache, QeGiViewportDraw& draw) {
  QeGiViewport& viewport = draw.viewport();
  QeGeVector3d view = viewport.getCameraLocation() - viewport.getCameraTarget();
  QeGiGeometry* g = draw.rawGeometry();
  if (!g) return true;
  PushedMatrix pushed(cache.transform, g);
  // Asked for after the push, because the cached normals lie in the body's own space and the
  // direction has to be brought there.
  view.transformBy(draw.geometry().getWorldToModelTransform());
  forEachSilhouette(cache, view, [&](const wrRenderCacheElement& e, const QeGePoint3d& a, const QeGePoint3d& b) {
    const QeGePoint3d points[2] = {a, b};
    AutoColor guard(e.color, draw.subEntityTraits());
    draw.subEntityTraits().setSelectionMarker(e.selectionMarker);
    g->polyline(2, points, nullptr, -1);
  });
  return true;
}
