// Area geometry against the prism: polygons are cut in their own plane,
// where the prism is a region (the boundary lifted along Z onto the plane,
// or for a plane parallel to Z the strips above the stretches of its trace
// inside the boundary) cut by the lines at which the plane reaches the Z
// limits. Shells go face by face: faces of up to four corners keep their
// attributes, new corners get theirs interpolated along the edge they lie
// on (or across the face), edges along the cut are invisible; larger faces
// and faces with holes are cut as contours and the shell then carries no
// attributes.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>

#include "geometry/QeGeCalculatePlane.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePolygon.h"
#include "geometry/planar/QeGeClipPolygon.h"
#include "geometry/planar/QeGeShellFaceList.h"
#include "graphics/gi/clip/QeGiOrthoPrismIntersector.h"
#include "kernel/QeError.h"

using namespace QeGiClip;

namespace {

using Contour = std::vector<QeGePoint2d>;

const QeGeTolerance kTol8(1e-8, 1e-8);

// An orthonormal frame of a plane: points are expressed by their first two
// coordinates in it.
struct Frame {
  QeGePoint3d origin;
  QeGeVector3d x, y, n;
  QeGePoint2d to2d(const QeGePoint3d& p) const {
    const QeGeVector3d r = p - origin;
    return QeGePoint2d(r.dotProduct(x), r.dotProduct(y));
  }
  QeGePoint3d to3d(const QeGePoint2d& q) const { return origin + q.x * x + q.y * y; }
  // How Z grows across the plane, in plane coordinates.
  QeGeVector2d rise() const { return QeGeVector2d(x.z, y.z); }
};

Frame makeFrame(const QeGePoint3d& origin, const QeGeVector3d& normal) {
  QeGeMatrix3d m;
  m.setToPlaneToWorld(normal);
  return Frame{origin, m.getCsXAxis(), m.getCsYAxis(), m.getCsZAxis()};
}

// The winding of a 2D loop at its lowest-left vertex: true for clockwise.
bool windingFlag(const Contour& points, bool skipEqual) {
  const std::size_t n = points.size();
  if (n < 3) return false;
  std::size_t v = 0;
  for (std::size_t i = 1; i < n; ++i)
    if (points[i].x < points[v].x && points[i].y < points[v].y) v = i;
  std::size_t next = (v + 1) % n, prev = (v + n - 1) % n;
  if (skipEqual) {
    for (std::size_t k = 0; k < n && points[next].isEqualTo(points[v]); ++k) next = (next + 1) % n;
    for (std::size_t k = 0; k < n && points[prev].isEqualTo(points[v]); ++k) prev = (prev + n - 1) % n;
  }
  const QeGePoint2d& a = points[v];
  return (points[next].x - a.x) * (points[prev].y - a.y) - (points[next].y - a.y) * (points[prev].x - a.x) < 0.0;
}

// The even-odd intersection of two sets of contours.
std::vector<Contour> intersect(const std::vector<Contour>& subject, const std::vector<Contour>& clip) {
  std::vector<Contour> result;
  auto build = [](const std::vector<Contour>& contours, std::vector<ClipVertexList>& lists,
                  std::vector<std::vector<ClipVertex>>& vertices, std::vector<int>& holes, ClipPolygon& polygon) {
    for (const Contour& c : contours) {
      vertices.emplace_back();
      for (const QeGePoint2d& p : c) vertices.back().push_back({p.x, p.y});
    }
    for (auto& v : vertices) lists.push_back({static_cast<int>(v.size()), v.data()});
    holes.assign(contours.size(), 0);
    polygon = {static_cast<int>(lists.size()), holes.data(), lists.data()};
  };
  std::vector<ClipVertexList> sl, cl;
  std::vector<std::vector<ClipVertex>> sv, cv;
  std::vector<int> sh, ch;
  ClipPolygon s{}, c{}, r{0, nullptr, nullptr};
  build(subject, sl, sv, sh, s);
  build(clip, cl, cv, ch, c);
  clipPolygon(kClipIntersection, &s, &c, &r);
  struct Free {
    ClipPolygon* p;
    ~Free() { freePolygon(p); }
  } release{&r};
  for (int i = 0; i < r.numContours; ++i) {
    const ClipVertexList& list = r.contour[i];
    if (list.numVertices < 3) continue;
    Contour out;
    out.reserve(static_cast<std::size_t>(list.numVertices));
    for (int k = 0; k < list.numVertices; ++k) out.emplace_back(list.vertex[k].x, list.vertex[k].y);
    result.push_back(std::move(out));
  }
  return result;
}

// Keeps the side of the line through `at` that `keep` points to; answers
// whether something lay beyond it.
bool cutByLine(std::vector<Contour>& contours, const QeGePoint2d& at, const QeGeVector2d& keep) {
  bool removed = false;
  std::vector<Contour> out;
  for (const Contour& c : contours) {
    for (const QeGePoint2d& p : c) removed = removed || (p - at).dotProduct(keep) < -1e-10 * keep.length();
    QeGePoint2dArray piece;
    qeGeClipPolygonByLine2d(c.data(), static_cast<int>(c.size()), piece, at, keep);
    if (piece.length() >= 3) out.emplace_back(piece.begin(), piece.end());
  }
  contours.swap(out);
  return removed;
}

class CrossingList : public Intersections {
public:
  void addIntersection(double t, double, int) override {
    values.insert(std::lower_bound(values.begin(), values.end(), t), t);
  }
  std::vector<double> values;
};

// The contours with every point mapped to 3D.
std::vector<QeGePoint3d> lift(const Frame& frame, const Contour& contour) {
  std::vector<QeGePoint3d> out;
  out.reserve(contour.size());
  for (const QeGePoint2d& p : contour) out.push_back(frame.to3d(p));
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// The prism's region in a plane

namespace {

// The clip gave back what it was given: the same loops over the same
// points (in any order or direction), so nothing was cut.
bool sameContours(const std::vector<Contour>& a, const std::vector<Contour>& b) {
  if (a.size() != b.size()) return false;
  std::vector<bool> used(b.size(), false);
  for (const Contour& c : a) {
    bool found = false;
    for (std::size_t k = 0; k < b.size() && !found; ++k) {
      if (used[k] || b[k].size() != c.size()) continue;
      found = std::all_of(c.begin(), c.end(), [&](const QeGePoint2d& p) {
        return std::any_of(b[k].begin(), b[k].end(), [&](const QeGePoint2d& q) { return p.isEqualTo(q, kTol8); });
      });
      used[k] = found;
    }
    if (!found) return false;
  }
  return true;
}

struct Region {
  std::vector<Contour> contours;
  // The XY boundary took part; a limit cut something off.
  bool bounded = false;
  bool limited = false;
};

// `own`: the face's own outer loop, the region when there is no boundary.
Region prismRegion(Environment& env, const std::vector<Contour>& working, const Frame& f, const Contour& own) {
  Region region;
  const bool vertical = std::fabs(f.n.z) <= 1e-8;
  if (working.empty()) {
    region.contours.push_back(own);
  } else if (!vertical) {
    region.bounded = true;
    for (const Contour& loop : working) {
      Contour projected;
      projected.reserve(loop.size());
      for (const QeGePoint2d& b : loop) {
        const double z = f.origin.z - (f.n.x * (b.x - f.origin.x) + f.n.y * (b.y - f.origin.y)) / f.n.z;
        projected.push_back(f.to2d(QeGePoint3d(b.x, b.y, z)));
      }
      region.contours.push_back(std::move(projected));
    }
  } else {
    // The plane meets the prism in strips above the stretches of its trace
    // that lie inside the boundary.
    region.bounded = true;
    QeGeVector2d along(-f.n.y, f.n.x);
    const double length = along.length();
    if (!(length > 1e-12)) return region;
    along /= length;
    CrossingList crossings;
    const QeGePoint2d start(f.origin.x, f.origin.y);
    env.findAllCrossings(start, along, kNoLowerLimit, kNoUpperLimit, crossings);
    double reach = 1.0;
    for (const QeGePoint2d& p : own) reach = std::max({reach, std::fabs(p.x), std::fabs(p.y)});
    const QeGeVector2d up = f.rise().length() > 1e-12 ? f.rise() / f.rise().length() : QeGeVector2d(0, 1);
    for (std::size_t i = 0; i + 1 < crossings.values.size(); i += 2) {
      const QeGePoint2d s2 = start + along * crossings.values[i];
      const QeGePoint2d e2 = start + along * crossings.values[i + 1];
      const QeGePoint2d s = f.to2d(QeGePoint3d(s2.x, s2.y, f.origin.z));
      const QeGePoint2d e = f.to2d(QeGePoint3d(e2.x, e2.y, f.origin.z));
      const double l = 4.0 * (reach + std::fabs(s.x) + std::fabs(s.y) + std::fabs(e.x) + std::fabs(e.y));
      region.contours.push_back({s - up * l, e - up * l, e + up * l, s + up * l});
    }
  }
  const QeGeVector2d g = f.rise();
  const double gg = g.dotProduct(g);
  if (gg <= 1e-16) {
    // Parallel to XY: wholly within the limits or wholly beyond them.
    if ((env.hasUpperLimit() && f.origin.z > env.upperLimit() + env.zTolerance()) ||
        (env.hasLowerLimit() && f.origin.z < env.lowerLimit() - env.zTolerance())) {
      region.contours.clear();
      region.limited = true;
    }
    return region;
  }
  if (env.hasUpperLimit()) {
    const QeGePoint2d at = QeGePoint2d(0, 0) + g * ((env.upperLimit() - f.origin.z) / gg);
    region.limited = cutByLine(region.contours, at, -g) || region.limited;
  }
  if (env.hasLowerLimit()) {
    const QeGePoint2d at = QeGePoint2d(0, 0) + g * ((env.lowerLimit() - f.origin.z) / gg);
    region.limited = cutByLine(region.contours, at, g) || region.limited;
  }
  return region;
}

}  // namespace

// ---------------------------------------------------------------------------
// Polygons

void QeGiOrthoPrismIntersectorImpl::clipPolygon(std::int32_t count, const QeGePoint3d* points,
                                                std::vector<Polygon>& result, std::vector<QeGePoint3d>* shellPoints,
                                                std::vector<std::int32_t>* shellFaces) {
  if (count < 3 || !points) return;
  QeGeVector3d normal;
  if (qeGeCalculateNormal(points, count, &normal, kTol8) != 0 || normal.isZeroLength()) return;
  const Frame frame = makeFrame(points[0], normal);
  Contour polygon;
  polygon.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) polygon.push_back(frame.to2d(points[i]));
  const Region region = prismRegion(m_env, m_workingBoundary, frame, polygon);
  const std::vector<Contour> pieces =
      region.bounded ? (region.contours.empty() ? std::vector<Contour>{}
                                                : intersect(std::vector<Contour>{polygon}, region.contours))
                     : region.contours;
  // A polygon wholly inside comes back whole: it is not clipped.
  if ((region.bounded || region.limited) && !sameContours(pieces, {polygon})) m_clipped = true;
  if (pieces.empty()) return;
  std::vector<Contour> contours = pieces;
  if (contours.size() == 1 && QeGiGeometrySimplifier::drawContext() && (QeGiGeometrySimplifier::drawContext()->drawingFlags() & 0x400)) {
    // Start the piece at an input corner where it keeps one.
    Contour& c = contours[0];
    for (const QeGePoint2d& p : polygon) {
      auto hit = std::find_if(c.begin() + 1, c.end(), [&](const QeGePoint2d& q) { return q.isEqualTo(p); });
      if (hit != c.end()) {
        std::rotate(c.begin(), hit, c.end());
        break;
      }
    }
  }
  // Only a cut by the boundary in a plane across Z is handed on as a shell;
  // a vertical polygon's slabs and a polygon cut by the limits alone stay
  // polygons.
  if (shellPoints && shellFaces && region.bounded && std::fabs(frame.n.z) > 1e-8) {
    QeArray<QeGePoint2dArray> loops;
    double size = 0.0;
    QeGePoint2d lo(1e20, 1e20), hi(-1e20, -1e20);
    for (const Contour& c : contours) {
      QeGePoint2dArray loop;
      for (const QeGePoint2d& p : c) {
        loop.append(p);
        lo.set(std::min(lo.x, p.x), std::min(lo.y, p.y));
        hi.set(std::max(hi.x, p.x), std::max(hi.y, p.y));
      }
      loops.append(loop);
    }
    size = (hi.x - lo.x) + (hi.y - lo.y);
    QeGePoint2dArray flat;
    QeGeIntArray faces;
    buildShellFaceList(loops, QeGeShellFaces::kAllLevels, flat, faces,
                       QeGeTolerance(6.666666666666666e-12, std::max(1.0, size) * 2e-11));
    if (!flat.isEmpty() && !faces.isEmpty()) {
      shellPoints->clear();
      shellFaces->assign(faces.begin(), faces.end());
      for (const QeGePoint2d& p : flat) shellPoints->push_back(frame.to3d(p));
      return;
    }
  }
  const bool winding = windingFlag(polygon, true);
  for (Contour& c : contours) {
    if (windingFlag(c, false) != winding) std::reverse(c.begin(), c.end());
    result.push_back(lift(frame, c));
  }
}

void QeGiOrthoPrismIntersectorImpl::polygonProc(std::int32_t count, const QeGePoint3d* points,
                                                const QeGeVector3d* normal, const QeGeVector3d* extrusion) {
  m_polygonSeen = true;
  if (count <= 0 || !points) return;
  if (extrusion && !extrusion->isZeroLength()) {
    // A prism: its faces are cut as a shell, so that the sides follow the
    // limits too.
    QeGiGeometrySimplifier::polygonProc(count, points, normal, extrusion);
    return;
  }
  std::vector<Polygon> pieces;
  std::vector<QeGePoint3d> shellPoints;
  std::vector<std::int32_t> shellFaces;
  clipPolygon(count, points, pieces, &shellPoints, &shellFaces);
  if (!shellFaces.empty()) {
    QeGiFaceData faceData;
    std::vector<QeGeVector3d> normals;
    if (normal) {
      std::int64_t edges = 0, faces = 0;
      QeGiGeometryRecorder::countShellItems(static_cast<std::int32_t>(shellFaces.size()), shellFaces.data(), edges,
                                            faces);
      normals.assign(static_cast<std::size_t>(faces), *normal);
      faceData.normals = normals.data();
    }
    clipShellByLimits(static_cast<std::int32_t>(shellPoints.size()), shellPoints.data(),
                      static_cast<std::int32_t>(shellFaces.size()), shellFaces.data(), nullptr,
                      normal ? &faceData : nullptr, nullptr);
    return;
  }
  for (const Polygon& piece : pieces)
    destGeometry().polygonProc(static_cast<std::int32_t>(piece.size()), piece.data(), normal, extrusion);
}

void QeGiOrthoPrismIntersectorImpl::polygonOut(std::int32_t count, const QeGePoint3d* points,
                                               const QeGeVector3d* normal) {
  m_polygonSeen = true;
  std::vector<Polygon> pieces;
  clipPolygon(count, points, pieces);
  for (const Polygon& piece : pieces)
    destGeometry().polygonProc(static_cast<std::int32_t>(piece.size()), piece.data(), normal, nullptr);
}

// ---------------------------------------------------------------------------
// Shells

namespace {

// Interpolation weights of a point over a face's corners: along the edge
// it lies on, else across the triangle (of a quad's two) it lies in.
void cornerWeights(const QeGePoint3d& p, const std::vector<QeGePoint3d>& corners, std::vector<double>& w) {
  const std::size_t n = corners.size();
  w.assign(n, 0.0);
  if (n == 0) return;
  for (std::size_t i = 0; i < n; ++i) {
    if (p.isEqualTo(corners[i], kTol8)) {
      w[i] = 1.0;
      return;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    const QeGePoint3d& a = corners[i];
    const QeGePoint3d& b = corners[(i + 1) % n];
    const QeGeVector3d ab = b - a;
    const double len2 = ab.dotProduct(ab);
    if (len2 <= 0.0) continue;
    const double t = (p - a).dotProduct(ab) / len2;
    if (t < -1e-9 || t > 1 + 1e-9) continue;
    const QeGePoint3d foot = a + t * ab;
    if ((p - foot).length() <= 1e-8 * std::max(1.0, std::sqrt(len2))) {
      w[i] = 1.0 - t;
      w[(i + 1) % n] += t;
      return;
    }
  }
  // Across a triangle: of a quad, the half that holds the point.
  auto barycentric = [&](std::size_t i0, std::size_t i1, std::size_t i2, double* out) {
    const QeGeVector3d v0 = corners[i1] - corners[i0], v1 = corners[i2] - corners[i0], v2 = p - corners[i0];
    const double d00 = v0.dotProduct(v0), d01 = v0.dotProduct(v1), d11 = v1.dotProduct(v1);
    const double d20 = v2.dotProduct(v0), d21 = v2.dotProduct(v1);
    const double den = d00 * d11 - d01 * d01;
    if (std::fabs(den) <= 1e-300) return false;
    out[1] = (d11 * d20 - d01 * d21) / den;
    out[2] = (d00 * d21 - d01 * d20) / den;
    out[0] = 1.0 - out[1] - out[2];
    return true;
  };
  double b[3];
  if (n >= 4 && barycentric(0, 2, 3, b) && b[0] >= -1e-9 && b[1] >= -1e-9 && b[2] >= -1e-9) {
    w[0] = b[0], w[2] = b[1], w[3] = b[2];
    return;
  }
  if (n >= 3 && barycentric(0, 1, 2, b)) {
    w[0] = b[0], w[1] = b[1], w[2] = b[2];
    return;
  }
  // A degenerate face: the nearest corner.
  std::size_t nearest = 0;
  for (std::size_t i = 1; i < n; ++i)
    if ((p - corners[i]).length() < (p - corners[nearest]).length()) nearest = i;
  w[nearest] = 1.0;
}

// Rounded half up, each colour byte on its own.
QeEntityColor blendColors(const std::vector<QeEntityColor>& colors, const std::vector<double>& w) {
  double c[3] = {0, 0, 0};
  for (std::size_t i = 0; i < colors.size(); ++i) {
    const std::uint32_t raw = colors[i].rawColor();
    c[0] += w[i] * ((raw >> 16) & 0xFF);
    c[1] += w[i] * ((raw >> 8) & 0xFF);
    c[2] += w[i] * (raw & 0xFF);
  }
  std::uint32_t out = 0xC2000000u;
  for (int k = 0; k < 3; ++k) {
    const double v = std::clamp(c[k], 0.0, 255.0);
    const double f = std::floor(v);
    const std::uint32_t byte = static_cast<std::uint32_t>(v - f >= 0.5 ? f + 1 : f);
    out |= std::min<std::uint32_t>(byte, 255u) << (16 - 8 * k);
  }
  return QeEntityColor(out);
}

// The output of one clipped shell with the attribute arrays that follow
// its vertices, edges and faces.
class ShellOut {
public:
  // A piece of one face of a mesh (few) uses a handful of the input's
  // vertices: it maps them sparsely, since a map and a reservation the size
  // of the whole mesh per piece would make clipping a mesh quadratic.
  ShellOut(std::int32_t vertexCount, const QeGePoint3d* vertices, const QeGiEdgeData* e, const QeGiFaceData* f,
           const QeGiVertexData* v, bool few = false)
      : m_vertices(vertices), m_e(e), m_f(f), m_v(v), m_few(few) {
    if (!few) {
      m_map.assign(static_cast<std::size_t>(std::max(vertexCount, 0)), -1);
      points.reserve(m_map.size());
    }
  }

  // An input vertex, copied with its attributes when first used.
  std::int32_t vertex(std::int32_t i) {
    std::int32_t* slot = nullptr;
    if (m_few) {
      for (auto& [from, to] : m_fewMap)
        if (from == i) slot = &to;
      if (!slot) slot = &m_fewMap.emplace_back(i, -1).second;
    } else {
      slot = &m_map[static_cast<std::size_t>(i)];
    }
    std::int32_t& mapped = *slot;
    if (mapped < 0) {
      mapped = static_cast<std::int32_t>(points.size());
      points.push_back(m_vertices[i]);
      if (m_v && m_v->normals) normals.push_back(m_v->normals[i]);
      if (m_v && m_v->trueColors) colors.push_back(m_v->trueColors[i]);
    }
    return mapped;
  }
  // A new vertex with attributes interpolated over the face's corners.
  std::int32_t newVertex(const QeGePoint3d& p, const std::int32_t* loop, std::int32_t n) {
    const std::int32_t index = static_cast<std::int32_t>(points.size());
    points.push_back(p);
    if (m_v && (m_v->normals || m_v->trueColors)) {
      std::vector<QeGePoint3d> corners;
      for (std::int32_t k = 0; k < n; ++k) corners.push_back(m_vertices[loop[k]]);
      std::vector<double> w;
      cornerWeights(p, corners, w);
      if (m_v->normals) {
        QeGeVector3d sum(0, 0, 0);
        for (std::int32_t k = 0; k < n; ++k) sum += w[static_cast<std::size_t>(k)] * m_v->normals[loop[k]];
        normals.push_back(sum);
      }
      if (m_v->trueColors) {
        std::vector<QeEntityColor> cs;
        for (std::int32_t k = 0; k < n; ++k) cs.push_back(m_v->trueColors[loop[k]]);
        colors.push_back(blendColors(cs, w));
      }
    }
    return index;
  }
  void edge(std::int64_t k) {
    if (m_e) {
      if (m_e->colors) eColors.push_back(m_e->colors[k]);
      if (m_e->trueColors) eTrueColors.push_back(m_e->trueColors[k]);
      if (m_e->layers) eLayers.push_back(m_e->layers[k]);
      if (m_e->linetypes) eLinetypes.push_back(m_e->linetypes[k]);
      if (m_e->selectionMarkers) eMarkers.push_back(m_e->selectionMarkers[k]);
    }
    eVisibility.push_back(m_e && m_e->visibility ? m_e->visibility[k] : 1);
  }
  void cutEdge() {
    if (m_e) {
      if (m_e->colors) eColors.push_back(0);
      if (m_e->trueColors) eTrueColors.emplace_back();
      if (m_e->layers) eLayers.emplace_back();
      if (m_e->linetypes) eLinetypes.emplace_back();
      if (m_e->selectionMarkers) eMarkers.push_back(0);
    }
    eVisibility.push_back(0);
  }
  void face(std::int64_t f) {
    if (!m_f) return;
    if (m_f->colors) fColors.push_back(m_f->colors[f]);
    if (m_f->trueColors) fTrueColors.push_back(m_f->trueColors[f]);
    if (m_f->layers) fLayers.push_back(m_f->layers[f]);
    if (m_f->selectionMarkers) fMarkers.push_back(m_f->selectionMarkers[f]);
    if (m_f->normals) fNormals.push_back(m_f->normals[f]);
    if (m_f->visibility) fVisibility.push_back(m_f->visibility[f]);
    if (m_f->materials) fMaterials.push_back(m_f->materials[f]);
    if (m_f->mappers) fMappers.push_back(m_f->mappers[f]);
    if (m_f->transparencies) fTransparencies.push_back(m_f->transparencies[f]);
  }
  // `plain`: no attribute records at all. `givenEdgesOnly`: an edge record
  // only when the input had one (cut edges are then drawn).
  void send(QeGiConveyorGeometry& destination, bool plain, bool givenEdgesOnly = false) {
    if (faces.empty()) return;
    QeGiEdgeData e;
    QeGiFaceData f;
    QeGiVertexData v;
    const bool hidden = std::find(eVisibility.begin(), eVisibility.end(), 0) != eVisibility.end();
    if (m_e) {
      if (!eColors.empty()) e.colors = eColors.data();
      if (!eTrueColors.empty()) e.trueColors = eTrueColors.data();
      if (!eLayers.empty()) e.layers = eLayers.data();
      if (!eLinetypes.empty()) e.linetypes = eLinetypes.data();
      if (!eMarkers.empty()) e.selectionMarkers = eMarkers.data();
    }
    if (hidden) e.visibility = eVisibility.data();
    if (m_f) {
      if (!fColors.empty()) f.colors = fColors.data();
      if (!fTrueColors.empty()) f.trueColors = fTrueColors.data();
      if (!fLayers.empty()) f.layers = fLayers.data();
      if (!fMarkers.empty()) f.selectionMarkers = fMarkers.data();
      if (!fNormals.empty()) f.normals = fNormals.data();
      if (!fVisibility.empty()) f.visibility = fVisibility.data();
      if (!fMaterials.empty()) f.materials = fMaterials.data();
      if (!fMappers.empty()) f.mappers = fMappers.data();
      if (!fTransparencies.empty()) f.transparencies = fTransparencies.data();
    }
    if (m_v) {
      if (!normals.empty()) v.normals = normals.data();
      if (!colors.empty()) v.trueColors = colors.data();
      // Which side the normals face does not change with the cut.
      v.orientation = m_v->orientation;
      v.hasOrientation = m_v->hasOrientation;
    }
    destination.shellProc(static_cast<std::int32_t>(points.size()), points.data(),
                          static_cast<std::int32_t>(faces.size()), faces.data(),
                          !plain && (m_e || (hidden && !givenEdgesOnly)) ? &e : nullptr, !plain && m_f ? &f : nullptr,
                          !plain && m_v ? &v : nullptr);
  }

  std::vector<QeGePoint3d> points;
  std::vector<std::int32_t> faces;
  std::vector<QeGeVector3d> normals;
  std::vector<QeEntityColor> colors;

private:
  const QeGePoint3d* m_vertices;
  const QeGiEdgeData* m_e;
  const QeGiFaceData* m_f;
  const QeGiVertexData* m_v;
  bool m_few;
  std::vector<std::int32_t> m_map;
  std::vector<std::pair<std::int32_t, std::int32_t>> m_fewMap;
  std::vector<std::int16_t> eColors;
  std::vector<QeEntityColor> eTrueColors;
  std::vector<QeOpaqueId> eLayers, eLinetypes;
  std::vector<std::int32_t> eMarkers;
  std::vector<std::uint8_t> eVisibility;
  std::vector<std::int16_t> fColors;
  std::vector<QeEntityColor> fTrueColors;
  std::vector<QeOpaqueId> fLayers, fMaterials;
  std::vector<std::int32_t> fMarkers;
  std::vector<QeGeVector3d> fNormals;
  std::vector<std::uint8_t> fVisibility;
  std::vector<QeGiMapper> fMappers;
  std::vector<std::uint32_t> fTransparencies;
};

// Whether result edge c-d lies on the line of input edge a-b.
bool segmentsOnOneLine(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c, const QeGePoint3d& d) {
  if ((a.isEqualTo(c) && b.isEqualTo(d)) || (a.isEqualTo(d) && b.isEqualTo(c))) return true;
  const QeGeVector3d ab = b - a;
  const double len = ab.length();
  if (len <= 1e-10) return false;
  const double scale = std::max(1.0, len);
  auto onLine = [&](const QeGePoint3d& p) { return (p - a).crossProduct(ab).length() / len <= 1e-8 * scale; };
  return onLine(c) && onLine(d);
}

// One face of a face list: where its count stands, where its holes end,
// and the number of its first edge (edges count the vertex references
// before them).
struct FaceSpan {
  std::int32_t start;
  std::int32_t end;
  std::int64_t firstEdge;
};

// False for a list that runs past its size, begins with a hole or names a
// vertex outside the list.
bool faceLoops(std::int32_t size, const std::int32_t* list, std::int32_t vertexCount, std::vector<FaceSpan>& faces) {
  std::int64_t edges = 0;
  for (std::int32_t i = 0; i < size;) {
    const std::int32_t n = list[i];
    const std::int64_t length = n < 0 ? -static_cast<std::int64_t>(n) : n;
    if (length == 0 || i + 1 + length > size) return false;
    for (std::int64_t k = 1; k <= length; ++k)
      if (list[i + k] < 0 || list[i + k] >= vertexCount) return false;
    const std::int32_t next = static_cast<std::int32_t>(i + 1 + length);
    if (n > 0)
      faces.push_back({i, next, edges});
    else if (faces.empty())
      return false;
    else
      faces.back().end = next;
    edges += length;
    i = next;
  }
  return true;
}

// The faces a general cut made from face f of the input: every output
// face keeps f's attributes, a point of the input keeps its own, a new
// point gets them blended from the face's corners, and an output edge
// along an input edge keeps that edge's attributes while a cut edge hides.
void keepGeneralFaceAttributes(ShellOut& shell, const QeGePoint2dArray& flat, const QeGeIntArray& list,
                               const Frame& frame, const std::int32_t* faceList, std::int32_t start,
                               std::int32_t end, std::int64_t firstEdge, const QeGePoint3d* vertices, std::int64_t f) {
  struct InputEdge {
    std::int32_t from, to;
    std::int64_t number;
  };
  std::vector<InputEdge> inputEdges;
  std::int64_t number = firstEdge;
  for (std::int32_t at = start; at < end; at += 1 + std::abs(faceList[at])) {
    const std::int32_t length = std::abs(faceList[at]);
    for (std::int32_t k = 0; k < length; ++k)
      inputEdges.push_back({faceList[at + 1 + k], faceList[at + 1 + (k + 1) % length], number++});
  }
  const std::int32_t n = faceList[start];
  const std::int32_t* outer = faceList + start + 1;
  std::vector<std::int32_t> made(flat.size(), -1);
  std::vector<QeGePoint3d> placed(flat.size());
  for (std::size_t i = 0; i < flat.size(); ++i) placed[i] = frame.to3d(flat[i]);
  auto vertexOf = [&](std::size_t i) {
    if (made[i] < 0) {
      for (const InputEdge& edge : inputEdges)
        if (placed[i].isEqualTo(vertices[edge.from], kTol8)) {
          made[i] = shell.vertex(edge.from);
          break;
        }
      if (made[i] < 0) made[i] = shell.newVertex(placed[i], outer, n);
    }
    return made[i];
  };
  for (std::size_t i = 0; i < list.size();) {
    const std::int32_t count = list[i];
    const std::size_t length = static_cast<std::size_t>(std::abs(count));
    if (i + 1 + length > list.size()) break;
    if (count > 0) shell.face(f);
    shell.faces.push_back(count);
    for (std::size_t k = 1; k <= length; ++k) {
      const std::size_t from = static_cast<std::size_t>(list[i + k]);
      const std::size_t to = static_cast<std::size_t>(list[i + 1 + k % length]);
      const InputEdge* along = nullptr;
      for (const InputEdge& edge : inputEdges)
        if (segmentsOnOneLine(vertices[edge.from], vertices[edge.to], placed[from], placed[to])) {
          along = &edge;
          break;
        }
      if (along)
        shell.edge(along->number);
      else
        shell.cutEdge();
      shell.faces.push_back(vertexOf(from));
    }
    i += 1 + length;
  }
}

}  // namespace

bool QeGiOrthoPrismIntersectorImpl::clipShellByLimits(std::int32_t vertexCount, const QeGePoint3d* vertices,
                                                      std::int32_t faceListSize, const std::int32_t* faceList,
                                                      const QeGiEdgeData* edgeData, const QeGiFaceData* faceData,
                                                      const QeGiVertexData* vertexData) {
  QeGiConveyorGeometry& out = destGeometry();
  const bool lower = m_env.hasLowerLimit(), upper = m_env.hasUpperLimit();
  const double lo = m_env.lowerLimit(), hi = m_env.upperLimit();
  if (!lower && !upper) {
    out.shellProc(vertexCount, vertices, faceListSize, faceList, edgeData, faceData, vertexData);
    return true;
  }
  auto side = [&](const QeGePoint3d& p) { return lower && p.z < lo ? -1 : (upper && p.z > hi ? 1 : 0); };
  bool allBelow = true, allAbove = true, allInside = true;
  for (std::int32_t i = 0; i < vertexCount && (allBelow || allAbove || allInside); ++i) {
    const int s = side(vertices[i]);
    allBelow = allBelow && s < 0;
    allAbove = allAbove && s > 0;
    allInside = allInside && s == 0;
  }
  if (allBelow || allAbove) {
    m_clipped = true;
    return true;
  }
  if (allInside) {
    out.shellProc(vertexCount, vertices, faceListSize, faceList, edgeData, faceData, vertexData);
    return true;
  }
  std::vector<FaceSpan> loops;
  if (!faceLoops(faceListSize, faceList, vertexCount, loops)) throw QeError(eQeInvalidIndex);
  for (const FaceSpan& face : loops)
    if (face.end != face.start + 1 + faceList[face.start]) return false;
  m_clipped = true;
  ShellOut shell(vertexCount, vertices, edgeData, faceData, vertexData);
  // Each cut point once per edge, shared by the faces of the edge.
  std::map<std::pair<std::int32_t, std::int32_t>, std::pair<std::int32_t, std::int32_t>> cuts;
  std::vector<std::int32_t> loop;
  loop.reserve(10);
  std::int64_t f = 0;
  for (const auto& [start, end, firstEdge] : loops) {
    const std::int32_t n = faceList[start];
    const std::int32_t* idx = faceList + start + 1;
    loop.clear();
    // What leads to each point of the loop: -1 a cut edge, else the input
    // edge's number; the first one's is settled at the end.
    std::int64_t firstLead = -1;
    auto append = [&](std::int32_t index, std::int64_t lead) {
      if (loop.empty())
        firstLead = lead;
      else if (lead < 0)
        shell.cutEdge();
      else
        shell.edge(lead);
      loop.push_back(index);
    };
    std::int32_t previous = idx[0];
    for (std::int32_t i = 1; i <= n; ++i) {
      const std::int32_t current = idx[i % n];
      const std::int64_t edgeNumber = firstEdge + (i - 1);
      const int sp = side(vertices[previous]), sc = side(vertices[current]);
      if (sp != sc) {
        const std::pair<std::int32_t, std::int32_t> key(std::min(previous, current), std::max(previous, current));
        auto found = cuts.find(key);
        if (found == cuts.end()) {
          const QeGePoint3d& a = vertices[key.first];
          const QeGePoint3d& b = vertices[key.second];
          const std::int32_t pair[2] = {key.first, key.second};
          std::pair<std::int32_t, std::int32_t> made(-1, -1);
          if (lower && b.z != a.z) made.first = shell.newVertex(a + (b - a) * ((lo - a.z) / (b.z - a.z)), pair, 2);
          if (upper && b.z != a.z) made.second = shell.newVertex(a + (b - a) * ((hi - a.z) / (b.z - a.z)), pair, 2);
          found = cuts.emplace(key, made).first;
        }
        const auto [onLower, onUpper] = found->second;
        if (sp != 0) append(sp < 0 ? onLower : onUpper, -1);
        if (sc != 0) append(sc < 0 ? onLower : onUpper, edgeNumber);
      }
      if (sc == 0) append(shell.vertex(current), edgeNumber);
      previous = current;
    }
    if (!loop.empty()) {
      if (firstLead < 0)
        shell.cutEdge();
      else
        shell.edge(firstLead);
      shell.faces.push_back(static_cast<std::int32_t>(loop.size()));
      shell.faces.insert(shell.faces.end(), loop.begin(), loop.end());
      shell.face(f);
    }
    ++f;
  }
  // Cut edges are drawn unless the input says which edges show.
  shell.send(out, false, true);
  return true;
}

void QeGiOrthoPrismIntersectorImpl::shellProc(std::int32_t vertexCount, const QeGePoint3d* vertices,
                                              std::int32_t faceListSize, const std::int32_t* faceList,
                                              const QeGiEdgeData* edgeData, const QeGiFaceData* faceData,
                                              const QeGiVertexData* vertexData) {
  m_shellSeen = true;
  if (vertexCount <= 0 || faceListSize <= 0 || !vertices || !faceList) return;
  if (m_env.boundaryPoints().empty() &&
      clipShellByLimits(vertexCount, vertices, faceListSize, faceList, edgeData, faceData, vertexData))
    return;
  std::vector<FaceSpan> loops;
  if (!faceLoops(faceListSize, faceList, vertexCount, loops)) {
    // A damaged face list: what can be read of it is not guessed at.
    return;
  }
  ShellOut shell(vertexCount, vertices, edgeData, faceData, vertexData);
  std::int64_t f = 0;
  std::vector<Polygon> pieces;
  std::vector<QeGePoint3d> corners;
  for (const auto& [start, end, firstEdge] : loops) {
    const std::int32_t n = faceList[start];
    const std::int32_t* idx = faceList + start + 1;
    const std::int64_t e = firstEdge;
    if (n <= 4 && end == start + 1 + n) {
      corners.clear();
      for (std::int32_t k = 0; k < n; ++k) corners.push_back(vertices[idx[k]]);
      pieces.clear();
      clipPolygon(n, corners.data(), pieces);
      // A face that comes back whole keeps its corners' order: the last
      // digits of its corners do not choose where it starts.
      if (pieces.size() == 1 && pieces[0].size() == static_cast<std::size_t>(n) &&
          std::all_of(pieces[0].begin(), pieces[0].end(), [&](const QeGePoint3d& p) {
            return std::any_of(corners.begin(), corners.end(), [&](const QeGePoint3d& c) { return p.isEqualTo(c, kTol8); });
          }) &&
          std::all_of(corners.begin(), corners.end(), [&](const QeGePoint3d& c) {
            return std::any_of(pieces[0].begin(), pieces[0].end(), [&](const QeGePoint3d& p) { return p.isEqualTo(c, kTol8); });
          }))
        pieces[0].assign(corners.begin(), corners.end());
      for (const Polygon& piece : pieces) {
        const std::int32_t m = static_cast<std::int32_t>(piece.size());
        shell.faces.push_back(m);
        shell.face(f);
        for (std::int32_t i = 0; i < m; ++i) {
          const QeGePoint3d& p = piece[static_cast<std::size_t>(i)];
          const QeGePoint3d& q = piece[static_cast<std::size_t>((i + 1) % m)];
          std::int32_t match = -1, edge = -1;
          for (std::int32_t k = 0; k < n; ++k) {
            if (p.isEqualTo(corners[static_cast<std::size_t>(k)], kTol8)) match = k;
            if (segmentsOnOneLine(corners[static_cast<std::size_t>(k)], corners[static_cast<std::size_t>((k + 1) % n)],
                                  p, q))
              edge = k;
          }
          if (edge >= 0)
            shell.edge(e + edge);
          else
            shell.cutEdge();
          shell.faces.push_back(match >= 0 ? shell.vertex(idx[match]) : shell.newVertex(p, idx, n));
        }
      }
    } else {
      // The face plane: its normal where given, else fitted.
      QeGeVector3d normal;
      if (!(faceData && faceData->normals && !faceData->normals[f].isZeroLength() &&
            (normal = faceData->normals[f], true))) {
        corners.clear();
        for (std::int32_t k = 0; k < n; ++k) corners.push_back(vertices[idx[k]]);
        if (qeGeCalculateNormal(corners.data(), n, &normal, kTol8) != 0 || normal.isZeroLength()) {
          ++f;
          continue;
        }
      }
      const Frame frame = makeFrame(vertices[idx[0]], normal);
      std::vector<Contour> subject;
      for (std::int32_t at = start; at < end; at += 1 + std::abs(faceList[at])) {
        Contour c;
        for (std::int32_t k = 1; k <= std::abs(faceList[at]); ++k) c.push_back(frame.to2d(vertices[faceList[at + k]]));
        subject.push_back(std::move(c));
      }
      const Region region = prismRegion(m_env, m_workingBoundary, frame, subject[0]);
      if (!region.bounded && !region.limited) {
        // Untouched: the loops as they were, with their own attributes.
        shell.face(f);
        std::int64_t edgeNumber = e;
        for (std::int32_t at = start; at < end; at += 1 + std::abs(faceList[at])) {
          shell.faces.push_back(faceList[at]);
          for (std::int32_t k = 1; k <= std::abs(faceList[at]); ++k) {
            shell.edge(edgeNumber++);
            shell.faces.push_back(shell.vertex(faceList[at + k]));
          }
        }
        ++f;
        continue;
      }
      std::vector<Contour> result;
      if (!region.contours.empty()) result = intersect(subject, region.contours);
      if (!sameContours(result, subject)) m_clipped = true;
      if (!result.empty()) {
        QeArray<QeGePoint2dArray> arranged;
        for (const Contour& c : result) {
          QeGePoint2dArray loop;
          for (const QeGePoint2d& p : c) loop.append(p);
          arranged.append(loop);
        }
        QeGePoint2dArray flat;
        QeGeIntArray list;
        buildShellFaceList(arranged, QeGeShellFaces::kAllLevels, flat, list, kTol8);
        keepGeneralFaceAttributes(shell, flat, list, frame, faceList, start, end, e, vertices, f);
      }
    }
    ++f;
  }
  shell.send(destGeometry(), false);
}

// ---------------------------------------------------------------------------
// Meshes and the triangles of their faces

void QeGiOrthoPrismIntersectorImpl::meshProc(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices,
                                             const QeGiEdgeData* edgeData, const QeGiFaceData* faceData,
                                             const QeGiVertexData* vertexData) {
  struct Keep {
    const QeGiVertexData*& slot;
    const QeGiVertexData* saved;
    ~Keep() { slot = saved; }
  } keep{m_meshVertexData, m_meshVertexData};
  m_meshVertexData = vertexData;
  QeGiGeometrySimplifier::meshProc(rows, columns, vertices, edgeData, faceData, vertexData);
}

void QeGiOrthoPrismIntersectorImpl::triangleOut(const std::int32_t* indices, const QeGeVector3d* normal) {
  const QeGePoint3d* list = vertexList();
  const std::int32_t count = vertexCount();
  for (int k = 0; k < 3; ++k)
    if (indices[k] < 0 || indices[k] >= count) throw QeError(eQeInvalidIndex);
  const QeGePoint3d corners[3] = {list[indices[0]], list[indices[1]], list[indices[2]]};
  std::vector<Polygon> pieces;
  clipPolygon(3, corners, pieces);
  const QeGiVertexData* data = m_meshVertexData;
  for (const Polygon& piece : pieces) {
    const std::int32_t m = static_cast<std::int32_t>(piece.size());
    ShellOut shell(count, list, nullptr, nullptr, data, true);
    std::vector<std::int32_t> faces{m};
    for (const QeGePoint3d& p : piece) {
      std::int32_t at = -1;
      for (int k = 0; k < 3; ++k)
        if (p.isEqualTo(corners[k])) at = k;
      faces.push_back(at >= 0 ? shell.vertex(indices[at]) : shell.newVertex(p, indices, 3));
    }
    const std::vector<std::uint8_t> hidden(static_cast<std::size_t>(m), 0);
    QeGiEdgeData edges;
    edges.visibility = hidden.data();
    QeGiFaceData face;
    face.normals = normal;
    QeGiVertexData vertexOut;
    if (data) {
      if (!shell.normals.empty()) vertexOut.normals = shell.normals.data();
      if (!shell.colors.empty()) vertexOut.trueColors = shell.colors.data();
    }
    destGeometry().shellProc(static_cast<std::int32_t>(shell.points.size()), shell.points.data(), m + 1,
                             faces.data(), &edges, normal ? &face : nullptr, data ? &vertexOut : nullptr);
  }
}
