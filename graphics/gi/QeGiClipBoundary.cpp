/*
 * Turns a clip boundary into closed 3D outline loops and checks whether a 2D point list can serve
 * as a clip polygon. The outline code first gathers flat loops from one source, the extra
 * description or else the boundary itself, then carries them out of clip space and closes them.
 * The polygon check stands apart and shares no state with it.
 */
#include "graphics/gi/QeGiClipBoundary.h"

#include <cstdlib>

#include "geometry/QeGePolygon.h"
#include "graphics/gi/QeGiInvertedClipBoundary.h"

bool qegiClipOutlineLoops(const QeGiClipBoundary& boundary, const QeGiAbstractClipBoundary* extra,
                          std::vector<std::vector<QeGePoint3d>>& loops) {
  loops.clear();
  std::vector<std::vector<QeGePoint2d>> flat;
  if (const auto* several = dynamic_cast<const QeGiClipLoops*>(extra); several && extra->type() == QeGiClipLoops::kType) {
    std::size_t total = 0;
    for (int count : several->counts) total += static_cast<std::size_t>(std::abs(static_cast<long>(count)));
    // Counts that claim more or fewer points than there are would read
    // past the array or leave points unplaced.
    if (total != several->points.size()) return false;
    std::size_t at = 0;
    for (int count : several->counts) {
      const std::size_t n = static_cast<std::size_t>(std::abs(static_cast<long>(count)));
      // With counts 4 and -3 and seven points, the first loop takes points 0 to 3 and the second 4
      // to 6.
      flat.emplace_back(several->points.begin() + static_cast<std::ptrdiff_t>(at),
                        several->points.begin() + static_cast<std::ptrdiff_t>(at + n));
      at += n;
    }
  } else if (const auto* inverted = dynamic_cast<const QeGiInvertedClipBoundary*>(extra);
             inverted && extra->type() == QeGiInvertedClipBoundary::kType) {
    flat.push_back(*inverted->points());
  } else {
    flat.push_back(boundary.points);
  }
  // Clip space back into the space the boundary was pushed in.
  const QeGeMatrix3d toModel = boundary.inverseBlockRefXForm * boundary.xToClipSpace.inverse();
  for (std::vector<QeGePoint2d>& loop : flat) {
    // A count of 0 gives an empty loop, which has no first point to close on.
    if (loop.empty()) continue;
    // Corners (0,0) and (4,2) become (0,0), (0,2), (4,2), (4,0). Among several loops a two-point
    // one stays a line out and back.
    if (flat.size() == 1 && loop.size() == 2) {
      const QeGePoint2d a = loop[0], b = loop[1];
      loop = {a, QeGePoint2d(a.x, b.y), b, QeGePoint2d(b.x, a.y)};
    }
    std::vector<QeGePoint3d> out;
    out.reserve(loop.size() + 1);
    for (const QeGePoint2d& p : loop) out.push_back(toModel * QeGePoint3d(p.x, p.y, 0.0));
    out.push_back(out.front());
    loops.push_back(std::move(out));
  }
  return true;
}

bool qegiIsValidClipPolygon(const std::vector<QeGePoint2d>& points) {
  std::size_t n = points.size();
  // Only the count shrinks, the list stays as given: a, b, c, a counts as 3 and goes on to the
  // crossing test, while a, b, a counts as 2 and fails.
  if (n > 1 && points.back().isEqualTo(points.front())) --n;
  if (n <= 2) return false;
  return !qeGePolygonSelfIntersects(points.data(), static_cast<int>(n));
}
