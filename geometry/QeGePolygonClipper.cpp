#include "geometry/QeGePolygonClipper.h"

#include <vector>

namespace {
double cross(const QeGePoint2d& o, const QeGePoint2d& a, const QeGePoint2d& b)
{
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

bool insideTriangle(const QeGePoint2d& p, const QeGePoint2d& a, const QeGePoint2d& b, const QeGePoint2d& c)
{
  return cross(a, b, p) >= 0 && cross(b, c, p) >= 0 && cross(c, a, p) >= 0;
}

// Ear clipping of a simple polygon, each triangle counter-clockwise.
void earClip(const QeGePoint2dArray& poly, QeGeClipperStrips& result)
{
  std::vector<QeGePoint2d> v;
  for (const QeGePoint2d& p : poly)
    if (v.empty() || !v.back().isEqualTo(p))
      v.push_back(p);
  while (v.size() > 1 && v.back().isEqualTo(v.front()))
    v.pop_back();
  if (v.size() < 3)
    return;
  double area = 0;
  for (size_t i = 0; i < v.size(); ++i)
    area += v[i].x * v[(i + 1) % v.size()].y - v[i].y * v[(i + 1) % v.size()].x;
  if (area < 0)
    std::vector<QeGePoint2d>(v.rbegin(), v.rend()).swap(v);
  std::vector<size_t> idx(v.size());
  for (size_t i = 0; i < idx.size(); ++i)
    idx[i] = i;
  // Each pass removes one ear; a pass that finds none means a degenerate
  // rest, which is emitted as a fan so that no loop runs forever.
  while (idx.size() > 3) {
    bool found = false;
    for (size_t k = 0; k < idx.size() && !found; ++k) {
      const size_t ip = idx[(k + idx.size() - 1) % idx.size()], ic = idx[k], in = idx[(k + 1) % idx.size()];
      if (cross(v[ip], v[ic], v[in]) <= 0)
        continue;
      bool ear = true;
      for (size_t m = 0; m < idx.size() && ear; ++m) {
        const size_t q = idx[m];
        if (q != ip && q != ic && q != in && insideTriangle(v[q], v[ip], v[ic], v[in]))
          ear = false;
      }
      if (!ear)
        continue;
      QeGePoint2dArray tri;
      tri.append(v[ip]);
      tri.append(v[ic]);
      tri.append(v[in]);
      result.append(tri);
      idx.erase(idx.begin() + static_cast<std::ptrdiff_t>(k));
      found = true;
    }
    if (!found)
      break;
  }
  for (size_t k = 1; k + 1 < idx.size(); ++k) {
    QeGePoint2dArray tri;
    tri.append(v[idx[0]]);
    tri.append(v[idx[k]]);
    tri.append(v[idx[k + 1]]);
    result.append(tri);
  }
}
} // namespace

void qeGePolygonClipperStrips(int operation, const QeGeClipperPolygon& subject, const QeGeClipperPolygon& clip,
                              QeGeClipperStrips& result)
{
  result.clear();
  const QeGeClipperPolygon* one = nullptr;
  if (subject.isEmpty())
    one = &clip;
  else if (clip.isEmpty())
    one = &subject;
  if (operation != QeGe::kClipXor || !one || one->length() > 1 ||
      (one->length() == 1 && one->first().isHole)) {
    qeGeReportError(QeGe::kNotImplemented);
    return;
  }
  if (one->length() == 1)
    earClip(one->first().vertices, result);
}

void qeGePolygonClipperFreeStrips(QeGeClipperStrips& strips)
{
  strips.clear();
}
