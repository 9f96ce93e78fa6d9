/*
 * Bridges the core's contour arrays and the planar clipper, which works on plain counts and
 * pointers. Input is copied into temporary records, the clipper runs on them, and its strips are
 * copied into the result before its own memory is released.
 */
#include "geometry/QeGePolygonClipper.h"

#include "geometry/planar/QeGeClipPolygon.h"

#include <vector>

namespace {
// The records point into the contours' own arrays for the length of a call.
struct ClipView
{
  std::vector<ClipVertexList> lists;
  std::vector<std::vector<ClipVertex>> vertices;
  std::vector<int> holes;
  ClipPolygon poly{0, nullptr, nullptr};

  explicit ClipView(const QeGeClipperPolygon& p)
  {
    for (const QeGeClipperContour& c : p) {
      std::vector<ClipVertex> v;
      v.reserve(c.vertices.length());
      for (const QeGePoint2d& pt : c.vertices)
        v.push_back({pt.x, pt.y});
      vertices.push_back(std::move(v));
      holes.push_back(c.isHole ? 1 : 0);
    }
    // Pointers are taken only once all contours are stored. A copied ClipView would still point
    // into the arrays of its source.
    for (std::vector<ClipVertex>& v : vertices)
      lists.push_back({static_cast<int>(v.size()), v.data()});
    poly = {static_cast<int>(lists.size()), holes.data(), lists.data()};
  }
};
} // namespace

void qeGePolygonClipperStrips(int operation, const QeGeClipperPolygon& subject, const QeGeClipperPolygon& clip,
                              QeGeClipperStrips& result)
{
  // Cleared first, so a rejected operation leaves an empty result.
  result.clear();
  if (operation < QeGe::kClipDifference || operation > QeGe::kClipUnion) {
    qeGeReportError(QeGe::kInvalidInput);
    return;
  }
  ClipView s(subject), c(clip);
  ClipTriangleStrips strips{0, nullptr};
  clipToTriangleStrips(operation, &s.poly, &c.poly, &strips);
  // Growing the arrays can throw, so the clipper's strips are released on this path too before the
  // exception goes on.
  try {
    for (int k = 0; k < strips.numStrips; ++k) {
      QeGePoint2dArray strip;
      strip.reserve(static_cast<unsigned>(strips.strip[k].numVertices));
      for (int i = 0; i < strips.strip[k].numVertices; ++i)
        strip.append(QeGePoint2d(strips.strip[k].vertex[i].x, strips.strip[k].vertex[i].y));
      result.append(strip);
    }
  } catch (...) {
    freeTriangleStrips(&strips);
    throw;
  }
  freeTriangleStrips(&strips);
}

void qeGePolygonClipperFreeStrips(QeGeClipperStrips& strips)
{
  strips.clear();
}
