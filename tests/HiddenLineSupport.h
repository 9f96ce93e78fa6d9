#pragma once
// What the hidden-line checks over drawings share: a remover that keeps a
// copy of every triangle it takes, and a ray cast against those triangles.

#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/QeGePoint3d.h"
#include "graphics/gi/hlr/QeGiHLRemover.h"

namespace hlr_test {

class WatchedRemover : public QeGiHLRemoverImpl {
public:
  struct Tri {
    QeGePoint3d a, b, c;
  };
  void triangleOut(const std::int32_t* indices, const QeGeVector3d* normal) override {
    const std::size_t before = triangleCount();
    QeGiHLRemoverImpl::triangleOut(indices, normal);
    if (triangleCount() == before) return;
    const QeGePoint3d* v = vertexList();
    triangles.push_back({v[indices[0]], v[indices[1]], v[indices[2]]});
  }
  std::vector<Tri> triangles;
};

// Whether a face lies in front of the point: 1 surely, -1 surely not, 0 on
// a border within the tolerance (an edge lies on its own faces: 0).
inline int coveredAt(const std::vector<WatchedRemover::Tri>& tris, const QeGePoint3d& p, double tol) {
  int answer = -1;
  for (const WatchedRemover::Tri& t : tris) {
    if (p.x < std::min({t.a.x, t.b.x, t.c.x}) - tol || p.x > std::max({t.a.x, t.b.x, t.c.x}) + tol ||
        p.y < std::min({t.a.y, t.b.y, t.c.y}) - tol || p.y > std::max({t.a.y, t.b.y, t.c.y}) + tol)
      continue;
    const double det = (t.b.x - t.a.x) * (t.c.y - t.a.y) - (t.c.x - t.a.x) * (t.b.y - t.a.y);
    const double size = std::max({(t.b - t.a).length(), (t.c - t.a).length(), (t.c - t.b).length()});
    if (std::fabs(det) <= tol * size) continue;  // seen edge-on
    const double u = ((p.x - t.a.x) * (t.c.y - t.a.y) - (t.c.x - t.a.x) * (p.y - t.a.y)) / det;
    const double v = ((t.b.x - t.a.x) * (p.y - t.a.y) - (p.x - t.a.x) * (t.b.y - t.a.y)) / det;
    // Barycentric margins in lengths: the distance to each side.
    const double margin = std::min({u, v, 1 - u - v}) * std::fabs(det) / size;
    if (margin < -tol) continue;
    const double z = t.a.z + u * (t.b.z - t.a.z) + v * (t.c.z - t.a.z);
    if (z < p.z - tol) continue;
    if (margin > tol && z > p.z + tol) return 1;
    answer = 0;
  }
  return answer;
}

} // namespace hlr_test
