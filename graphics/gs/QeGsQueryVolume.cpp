/*
 * Works out which region of space a view can show, or which region some picked device points
 * cover, as a shape for querying objects within given extents. Clip planes and extents are first
 * compared as eye-space depths, which settles the empty cases early. A perspective view then gives
 * a frustum, a parallel view a block trimmed to the extents, and either may reduce to all space or
 * no space. The frustum and the block live in the caller's holder, so a returned reference to them
 * lasts only as long as the holder and changes when it is used again.
 */
#include "graphics/gs/QeGsQueryVolume.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "geometry/QeGeContext.h"
#include "graphics/gs/QeGsViewImpl.h"

namespace {

constexpr double kDepthTol = 1e-12;
const QeGeTolerance kContainTol(1e-8, 1e-8);

// The block cut down to the extents it meets.
void trimBlock(QeSi::BBox& block, const QeGeExtents3d& extents) {
  // A block aligned with the axes is simply intersected with the extents. It stays as it was when
  // the extents lie wholly inside it or no valid common box results.
  if (block.isBox()) {
    const QeGeExtents3d own(block.minPoint(), block.maxPoint());
    if (own.contains(extents)) return;
    QeGeExtents3d common;
    if (own.intersectWith(extents, &common) != 0 && common.isValidExtents())
      block.set(common.minPoint(), common.maxPoint());
    return;
  }
  QeGePoint3d base;
  QeGeVector3d edges[3];
  block.get(base, edges[0], edges[1], edges[2]);
  const QeGePoint3d& lo = extents.minPoint();
  const QeGePoint3d& hi = extents.maxPoint();
  // For extents without depth, corners 4 to 7 would repeat 0 to 3, because bit 4 of the index
  // selects z.
  const bool flat = std::fabs(hi.z - lo.z) <= QeGeContext::gTol.equalVector();
  double low[3] = {1e300, 1e300, 1e300}, high[3] = {-1e300, -1e300, -1e300};
  for (int i = 0; i < (flat ? 4 : 8); ++i) {
    const QeGePoint3d corner((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
    const QeGeVector3d offset = corner - base;
    for (int k = 0; k < 3; ++k) {
      const double squared = edges[k].lengthSqrd();
      const double product = offset.dotProduct(edges[k]);
      // The corner's position along the edge as a fraction, 0 at the base and 1 at the far end: on
      // an edge of length 10, a corner 25 along gives 250 / 100 = 2.5. A nearly zero edge avoids
      // the division.
      const double c = std::fabs(squared) <= 1e-10 ? product * squared : product / squared;
      low[k] = std::min(low[k], c);
      high[k] = std::max(high[k], c);
    }
  }
  // The extents reach past the block at both ends of all three edges, so there is nothing to cut.
  if (low[0] <= 0 && low[1] <= 0 && low[2] <= 0 && high[0] >= 1 && high[1] >= 1 && high[2] >= 1) return;
  QeGePoint3d newBase = base;
  QeGeVector3d newEdges[3];
  for (int k = 0; k < 3; ++k) {
    // Clamping means the block can shrink but not grow. With fractions from 0.25 to 2.5 on an edge
    // of length 10, the base moves by 2.5 and the edge becomes 7.5 long.
    const double a = std::clamp(low[k], 0.0, 1.0), b = std::clamp(high[k], 0.0, 1.0);
    newBase += edges[k] * a;
    newEdges[k] = edges[k] * (b - a);
  }
  block.set(newBase, newEdges[0], newEdges[1], newEdges[2]);
}

}  // namespace

// The frustum's own classification decides; the flag and the tolerance passed in have no effect. A
// box that is only partly inside is not contained.
bool QeSi::FrustumVolume::contains(const QeGeExtents3d& box, bool, const QeGeTolerance&) const {
  return m_frustum.classify(QeGsCullingBBox(box)) == QeGsCullingVolume::kInside;
}

bool QeSi::FrustumVolume::intersects(const QeGeExtents3d& box, bool, const QeGeTolerance&) const {
  return m_frustum.intersects(QeGsCullingBBox(box));
}

namespace {

// The box of device points on the target's plane, in eye coordinates,
// widened by one pixel.
void pickedRectangle(const QeGsViewImpl& view, int pointCount, const QeGePoint2d* points, double& x0, double& y0,
                     double& x1, double& y1) {
  // Goes from device to world and then from world to eye.
  const QeGeMatrix3d deviceToEye = view.viewingMatrix() * view.worldToDeviceMatrix().inverse();
  QeGeExtents3d picked;
  for (int i = 0; i < pointCount; ++i) {
    QeGePoint3d p(points[i].x, points[i].y, 0.0);
    p.transformBy(deviceToEye);
    picked.addPoint(p);
  }
  double density[2];
  view.getNumPixelsInUnitSquare(view.target(), density, false);
  // The greater density gives the pixel size: 4 and 5 pixels per unit widen the box by 0.2 on each
  // side. The tiny third value prevents a division by zero.
  const double pixel = 1.0 / std::max({density[0], density[1], 1e-300});
  x0 = picked.minPoint().x - pixel, x1 = picked.maxPoint().x + pixel;
  y0 = picked.minPoint().y - pixel, y1 = picked.maxPoint().y + pixel;
}

}  // namespace

// Points are optional; with a zero count or a null pointer the whole field of the view is used.
// The result may be one of the shared shapes for all or no space, or an object inside the holder.
const QeSiShape& viewQueryShape(QeGsQueryShapeHolder& holder, const QeGsViewImpl& view, const QeGeExtents3d& extents,
                                int pointCount, const QeGePoint2d* points) {
  // Invalid extents give nothing to measure against, so the query is left unrestricted.
  if (!extents.isValidExtents()) return QeSi::overallSpace();
  // Eye-space depth: the front clip bounds it from above, the back clip
  // from below.
  std::optional<double> lower, upper;
  if (view.isFrontClipped()) upper = view.frontClip();
  if (view.isBackClipped()) lower = view.backClip();
  const double focal = view.focalLength();
  // In perspective the camera sits at depth focal, so a front clip at or behind it is pulled just
  // in front. This keeps the near distance, focal minus the clip, above zero for a positive focal
  // length.
  if (view.isPerspective() && upper && *upper > focal * (1.0 - 1e-10)) upper = focal * (1.0 - 1e-10);
  // Clips that meet or cross leave no depth between them, and equal values count as empty.
  if (lower && upper && !(*lower < *upper)) return QeSi::noSpace();
  const QeGeExtents3d eyeBox = qegsTransformedBox(extents, view.viewingMatrix());
  if ((upper && eyeBox.minPoint().z > *upper + kDepthTol) || (lower && eyeBox.maxPoint().z < *lower - kDepthTol))
    return QeSi::noSpace();

  if (view.isPerspective()) {
    const QeGeVector3d eye = view.eyeVector();
    const QeGePoint3d camera = view.target() + eye * focal;
    double width = view.fieldWidth(), height = view.fieldHeight();
    if (pointCount > 0 && points) {
      // The frustum about the view axis that holds the picked rectangle.
      double x0, y0, x1, y1;
      pickedRectangle(view, pointCount, points, x0, y0, x1, y1);
      // The frustum is symmetric about the axis, so the farther side sets the size: a rectangle
      // from -1 to 3 gives a width of 6. It can therefore cover more than was picked, but not
      // less.
      width = 2.0 * std::max(std::fabs(x0), std::fabs(x1));
      height = 2.0 * std::max(std::fabs(y0), std::fabs(y1));
    }
    // Four planes bound the sides, the fifth adds the near one and the sixth the far one. Clip
    // depths become distances from the camera: with focal 100, a front clip of 20 and a back clip
    // of -50 give 80 and 150. A back clip alone still uses six planes, with the tiny default near
    // distance.
    std::uint32_t planes = 4;
    double nearDistance = focal * 1e-10, farDistance = 1e20;
    if (upper) nearDistance = focal - *upper, planes = 5;
    if (lower) farDistance = focal - *lower, planes = 6;
    QeGsFrustumCullingVolumeImpl& frustum = holder.volume.frustum();
    // Each angle spans the full opening: a width of 100 at focal 50 gives 2 * atan(1), or 90
    // degrees.
    frustum.initByWidthAngle(camera, -eye, view.upVector(), 2.0 * std::atan(width / 2.0 / focal), false,
                             2.0 * std::atan(height / 2.0 / focal), planes, nearDistance, farDistance);
    // Extents wholly inside need no further testing and extents wholly outside match nothing, so
    // the frustum is returned only when it really divides them.
    const int side = frustum.classify(QeGsCullingBBox(extents));
    if (side == QeGsCullingVolume::kInside) return QeSi::overallSpace();
    if (side == QeGsCullingVolume::kOutside) return QeSi::noSpace();
    return holder.volume;
  }

  // The field about the view axis, the extents' depth, in eye coordinates;
  // where the view reaches past its device, what the device shows of it;
  // with picked points, their box on the device.
  double x0 = -view.fieldWidth() / 2, x1 = view.fieldWidth() / 2;
  double y0 = -view.fieldHeight() / 2, y1 = view.fieldHeight() / 2;
  const QeGeMatrix3d eyeToDevice = view.screenMatrix() * view.projectionMatrix();
  QeGeExtents3d onScreen;
  for (int i = 0; i < 4; ++i) {
    QeGePoint3d corner((i & 1) ? x1 : x0, (i & 2) ? y1 : y0, 0.0);
    corner.transformBy(eyeToDevice);
    onScreen.addPoint(corner);
  }
  QeGePoint2d d0, d1;
  view.getViewportPoints(d0, d1);
  // The overlap of the field with the viewport on the device. The viewport's two points may come
  // in either order, hence the inner min and max.
  const QeGePoint2d lo(std::max(onScreen.minPoint().x, std::min(d0.x, d1.x)),
                       std::max(onScreen.minPoint().y, std::min(d0.y, d1.y)));
  const QeGePoint2d hi(std::min(onScreen.maxPoint().x, std::max(d0.x, d1.x)),
                       std::min(onScreen.maxPoint().y, std::max(d0.y, d1.y)));
  if (hi.x < lo.x || hi.y < lo.y) return QeSi::noSpace();
  const QeGeTolerance onDevice(1e-9, 1e-9);
  const bool cut = !lo.isEqualTo(QeGePoint2d(onScreen.minPoint().x, onScreen.minPoint().y), onDevice) ||
                   !hi.isEqualTo(QeGePoint2d(onScreen.maxPoint().x, onScreen.maxPoint().y), onDevice);
  if (pointCount > 0 && points) {
    std::vector<QeGePoint2d> shown;
    shown.reserve(static_cast<std::size_t>(pointCount));
    // Points off the visible part move to its edge: with x shown from 0 to 800, a point at 900
    // becomes 800. The empty overlap was ruled out above, so clamp gets ordered bounds.
    for (int i = 0; i < pointCount; ++i)
      shown.emplace_back(std::clamp(points[i].x, lo.x, hi.x), std::clamp(points[i].y, lo.y, hi.y));
    pickedRectangle(view, pointCount, shown.data(), x0, y0, x1, y1);
  } else if (cut) {
    const QeGePoint2d corners[2] = {lo, hi};
    pickedRectangle(view, 2, corners, x0, y0, x1, y1);
  }
  // Depth takes the tighter of clip and extents at each end, so a missing clip still leaves the
  // block finite.
  const double z0 = lower ? std::max(*lower, eyeBox.minPoint().z) : eyeBox.minPoint().z;
  const double z1 = upper ? std::min(*upper, eyeBox.maxPoint().z) : eyeBox.maxPoint().z;
  const QeGeMatrix3d toWorld = view.eyeToWorldMatrix();
  QeGePoint3d base(x0, y0, z0);
  base.transformBy(toWorld);
  const QeGeVector3d xDir = view.xVector().normal(), yDir = view.upVector(), zDir = view.eyeVector();
  const QeGeTolerance& tol = QeGeContext::gTol;
  QeSi::BBox& block = holder.block;
  block.set(base, xDir * (x1 - x0), yDir * (y1 - y0), zDir * (z1 - z0));
  // When the view's axes match the world's, the block is stored again by its two corner points,
  // the form made from a minimum and a maximum.
  if (xDir.isEqualTo(QeGeVector3d::kXAxis, tol) && yDir.isEqualTo(QeGeVector3d::kYAxis, tol) &&
      zDir.isEqualTo(QeGeVector3d::kZAxis, tol)) {
    QeGePoint3d lo, hi;
    block.getMinMaxPoints(lo, hi);
    block.set(lo, hi);
  }
  // If the block holds all the extents, the extents themselves are the tighter answer and replace
  // it.
  if (block.contains(extents, false, kContainTol)) {
    block.set(extents.minPoint(), extents.maxPoint());
    return block;
  }
  // Must come before the trimming, which clamps its fractions and would flatten a block that
  // misses the extents instead of reporting no space.
  if (!block.intersects(extents, false, QeGeContext::gTol)) return QeSi::noSpace();
  trimBlock(block, extents);
  return block;
}
