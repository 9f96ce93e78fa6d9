/*
 * Decides whether a box, sphere or oriented box lies inside, across or outside a view region,
 * either a parallel-projection column or a perspective pyramid. The helpers at the top compare a
 * primitive with a list of inward-facing planes. The frustum volume stores its planes and passes
 * in the active ones; the ortho volume derives four side planes on demand and takes direct
 * shortcuts for an upright rectangle. A volume gets its shape from init, and transformBy then
 * moves it in place. Instances are created through the runtime class descriptions, so
 * qegsInitCullingVolumeClasses has to run before the two create functions.
 */
#include "graphics/gs/QeGsCullingVolume.h"

#include <algorithm>
#include <cmath>

#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {

// Passed to the class definition below, so that newInstance in createThrough yields the
// implementation object behind the abstract face.
QeRxObjectPtr newOrtho() {
  return QeRxObjectPtr(static_cast<QeGsOrthoCullingVolume*>(new QeRxObjectImpl<QeGsOrthoCullingVolumeImpl>()),
                       kQeAdoptRef);
}
QeRxObjectPtr newFrustum() {
  return QeRxObjectPtr(static_cast<QeGsFrustumCullingVolume*>(new QeRxObjectImpl<QeGsFrustumCullingVolumeImpl>()),
                       kQeAdoptRef);
}

// The box corner farthest along the normal: the box is kept while it is on
// the inner side.
bool planeKeepsBox(const QeGsCullingPlane& plane, const QeGeExtents3d& box) {
  // With normal (1, 0, 0), d = -2 and a box spanning x 0 to 3, the chosen corner has x = 3 and
  // distance 1, so the box is kept. A zero normal component may pick either end, since that axis
  // adds nothing to the distance.
  const QeGePoint3d& lo = box.minPoint();
  const QeGePoint3d& hi = box.maxPoint();
  const QeGePoint3d corner(plane.normal.x > 0.0 ? hi.x : lo.x, plane.normal.y > 0.0 ? hi.y : lo.y,
                           plane.normal.z > 0.0 ? hi.z : lo.z);
  return plane.distanceTo(corner) >= 0.0;
}

// The corner farthest against the normal.
bool planeKeepsOppositeCorner(const QeGsCullingPlane& plane, const QeGeExtents3d& box) {
  // If this corner is on the inner side, so is the whole box. For normal (1, 0, 0), d = -2 and x 0
  // to 3 it takes x = 0, distance -2, and the box counts as crossing.
  const QeGePoint3d& lo = box.minPoint();
  const QeGePoint3d& hi = box.maxPoint();
  const QeGePoint3d corner(plane.normal.x > 0.0 ? lo.x : hi.x, plane.normal.y > 0.0 ? lo.y : hi.y,
                           plane.normal.z > 0.0 ? lo.z : hi.z);
  return plane.distanceTo(corner) >= 0.0;
}

// An oriented box taken once per test as centre, unit edges and half
// lengths.
struct Obb {
  QeGePoint3d center;
  QeGeVector3d unit[3];
  // Paired by index with unit: half[i] is the reach from the centre along unit[i].
  double half[3] = {0, 0, 0};
  explicit Obb(const QeGeBoundBlock3d& block) {
    QeGePoint3d base;
    QeGeVector3d dirs[3];
    block.get(base, dirs[0], dirs[1], dirs[2]);
    center = base + (dirs[0] + dirs[1] + dirs[2]) * 0.5;
    for (int i = 0; i < 3; ++i) {
      const double length = dirs[i].length();
      // A collapsed edge must not be divided by its length. Its half length is practically zero,
      // so it adds nothing to the radius in against.
      unit[i] = length > 1e-300 ? dirs[i] / length : QeGeVector3d();
      half[i] = length * 0.5;
    }
  }
  // Projects the box onto the plane normal, giving a radius r around the centre. Half lengths 2,
  // 1, 1 on the coordinate axes and normal (0.6, 0.8, 0) give r = 1.2 + 0.8 = 2: a centre at
  // distance 3 is inside, at 1 crossing, at -3 outside.
  int against(const QeGsCullingPlane& plane) const {
    double r = 0.0;
    for (int i = 0; i < 3; ++i) r += std::fabs(unit[i].dotProduct(plane.normal)) * half[i];
    const double s = plane.distanceTo(center);
    if (s >= r) return QeGsCullingVolume::kInside;
    if (s >= -r) return QeGsCullingVolume::kCrossing;
    return QeGsCullingVolume::kOutside;
  }
};

// The tests over a set of inward planes, shared by the frustum and the box
// sides of the ortho volume.
int classifyBox(const QeGsCullingPlane* const* planes, int count, const QeGeExtents3d& box, bool full) {
  // One plane with the whole box behind it settles the matter. A box near an edge of the volume
  // can be outside without being wholly behind a single plane; it is then kept, so the test errs
  // towards visible.
  for (int i = 0; i < count; ++i)
    if (!planeKeepsBox(*planes[i], box)) return QeGsCullingVolume::kOutside;
  // Without full, kInside means no more than "not rejected", which is enough for a yes or no
  // answer and saves the second pass.
  if (!full) return QeGsCullingVolume::kInside;
  for (int i = 0; i < count; ++i)
    if (!planeKeepsOppositeCorner(*planes[i], box)) return QeGsCullingVolume::kCrossing;
  return QeGsCullingVolume::kInside;
}

int classifyObb(const QeGsCullingPlane* const* planes, int count, const QeGeBoundBlock3d& block, bool full) {
  const Obb obb(block);
  int result = QeGsCullingVolume::kInside;
  for (int i = 0; i < count; ++i) {
    const int side = obb.against(*planes[i]);
    if (side == QeGsCullingVolume::kOutside) return side;
    // Keeps the weaker of the two answers, which relies on kCrossing being numerically below
    // kInside.
    result = std::min(result, side);
    if (!full && result == QeGsCullingVolume::kCrossing) continue;
  }
  return result;
}

int classifySphere(const QeGsCullingPlane* const* planes, int count, const QeGsCullingSphere& sphere) {
  int result = QeGsCullingVolume::kInside;
  for (int i = 0; i < count; ++i) {
    const double s = planes[i]->distanceTo(sphere.center);
    if (s < -sphere.radius) return QeGsCullingVolume::kOutside;
    // No early return here: a later plane may still reject the sphere.
    if (s < sphere.radius) result = QeGsCullingVolume::kCrossing;
  }
  return result;
}

// The casts go by primitiveType alone, so a primitive has to report the type it really is. An
// unknown type gives -1, which the callers turn into a negative answer.
int classifyOver(const QeGsCullingPlane* const* planes, int count, const QeGsCullingPrimitive& primitive,
                 bool full) {
  switch (primitive.primitiveType()) {
    case QeGsCullingPrimitive::kBBox:
      return classifyBox(planes, count, static_cast<const QeGsCullingBBox&>(primitive).extents, full);
    case QeGsCullingPrimitive::kSphere:
      return classifySphere(planes, count, static_cast<const QeGsCullingSphere&>(primitive));
    case QeGsCullingPrimitive::kOBBox:
      return classifyObb(planes, count, static_cast<const QeGsCullingOBBox&>(primitive).block, full);
    default:
      return -1;
  }
}

// A sphere against a rectangle of half sizes h about the origin of its own
// frame, the centre at p in that frame.
int classifySphereInRect(double px, double py, double hx, double hy, double radius) {
  // Distance from the centre to the rectangle per axis, zero while within it. With half sizes 10
  // and 5, centre (13, 9) and radius 4, the gaps are 3 and 4: 25 exceeds 16, so the sphere is
  // outside, although neither gap alone exceeds the radius.
  const double dx = std::max(std::fabs(px) - hx, 0.0);
  const double dy = std::max(std::fabs(py) - hy, 0.0);
  if (dx * dx + dy * dy > radius * radius) return QeGsCullingVolume::kOutside;
  if (std::fabs(hx - std::fabs(px)) < radius || std::fabs(hy - std::fabs(py)) < radius)
    return QeGsCullingVolume::kCrossing;
  return QeGsCullingVolume::kInside;
}

constexpr double kAxisTol = 1e-10;

// Accepts a nonzero scale of either sign in x and y, an unscaled z and a free translation, so an
// upright rectangle stays one. A quarter turn about z fails because m(0, 0) becomes zero.
bool isAxisPreserving(const QeGeMatrix3d& m) {
  auto zero = [](double v) { return std::fabs(v) <= kAxisTol; };
  return zero(m(1, 0)) && zero(m(2, 0)) && !zero(m(0, 0)) && zero(m(0, 1)) && zero(m(2, 1)) && !zero(m(1, 1)) &&
         zero(m(0, 2)) && zero(m(1, 2)) && std::fabs(m(2, 2) - 1.0) <= kAxisTol && zero(m(3, 0)) &&
         zero(m(3, 1)) && zero(m(3, 2)) && std::fabs(m(3, 3) - 1.0) <= kAxisTol;
}

}  // namespace

// The base class has no instance function; the other two name the functions that newInstance
// relies on.
QE_RX_DEFINE_MEMBERS(QeGsCullingVolume, QeRxObject, u"QeGsCullingVolume", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeGsOrthoCullingVolume, QeGsCullingVolume, u"QeGsOrthoCullingVolume", newOrtho)
QE_RX_DEFINE_MEMBERS(QeGsFrustumCullingVolume, QeGsCullingVolume, u"QeGsFrustumCullingVolume", newFrustum)

void QeGsCullingPlane::transformBy(const QeGeMatrix3d& matrix) {
  // The point of the plane nearest the origin, which holds for a unit normal. The plane is moved
  // as points, two directions within it and a tip on the inner side, and rebuilt from them, so
  // non-uniform scaling still gives a perpendicular normal.
  const QeGePoint3d onPlane(-d * normal.x, -d * normal.y, -d * normal.z);
  const QeGeVector3d u = normal.perpVector();
  const QeGeVector3d v = normal.crossProduct(u);
  QeGePoint3d p0 = onPlane, pu = onPlane + u, pv = onPlane + v, pn = onPlane + normal;
  p0.transformBy(matrix);
  pu.transformBy(matrix);
  pv.transformBy(matrix);
  pn.transformBy(matrix);
  QeGeVector3d n = (pu - p0).crossProduct(pv - p0);
  const double length = n.length();
  // The matrix flattened the plane to a line or point, so no normal can be derived and the old
  // plane stays.
  if (length <= 1e-300) return;
  n /= length;
  // A mirroring matrix reverses the cross product, and the moved tip shows which side is inner.
  // Mirroring x turns x >= 2 into x <= -2: the product gives (1, 0, 0), the tip lies towards (-1,
  // 0, 0), and the normal is flipped.
  if (n.dotProduct(pn - p0) < 0.0) n = -n;
  set(p0, n);
}

// ---------------------------------------------------------------------------

QeGsOrthoCullingVolumeImpl::QeGsOrthoCullingVolumeImpl() {
  m_dirs[0] = QeGeVector3d::kXAxis;
  m_dirs[1] = QeGeVector3d::kYAxis;
  m_dirs[2] = QeGeVector3d::kZAxis;
}

// Picks between two representations. An upright view becomes a plain xy rectangle with cheap
// comparisons; another orientation becomes a box given by a corner and three edges.
void QeGsOrthoCullingVolumeImpl::init(const QeGePoint3d& center, const QeGeVector3d& direction,
                                      const QeGeVector3d& up, double fieldWidth, double fieldHeight) {
  if (direction.isParallelTo(QeGeVector3d::kZAxis) && up.isParallelTo(QeGeVector3d::kYAxis)) {
    m_mode = kRectangle;
    m_min[0] = center.x - fieldWidth / 2;
    m_min[1] = center.y - fieldHeight / 2;
    m_max[0] = center.x + fieldWidth / 2;
    m_max[1] = center.y + fieldHeight / 2;
    m_depth = center.z;
    return;
  }
  m_mode = kBox;
  const QeGeVector3d d = direction.normal();
  const QeGeVector3d u = up.normal();
  const QeGeVector3d s = d.crossProduct(u).normal();
  // The corner lies half a unit behind the centre because the third edge has unit length. That
  // depth is nominal: the tests use the two field edges and leave the volume unbounded along the
  // view direction.
  m_base = center - s * (fieldWidth / 2) - u * (fieldHeight / 2) - d / 2;
  m_dirs[0] = s * fieldWidth;
  m_dirs[1] = u * fieldHeight;
  m_dirs[2] = d;
  m_axisAligned = false;
}

// Meaningful in kRectangle mode. Once transformBy has switched to kBox, these limits keep their
// values from before the switch.
void QeGsOrthoCullingVolumeImpl::rectangle(double& minX, double& minY, double& maxX, double& maxY) const {
  minX = m_min[0];
  minY = m_min[1];
  maxX = m_max[0];
  maxY = m_max[1];
}

// Meaningful in kBox mode; the rectangle branch of init does not update the corner or edges.
void QeGsOrthoCullingVolumeImpl::box(QeGePoint3d& base, QeGeVector3d dirs[3]) const {
  base = m_base;
  for (int i = 0; i < 3; ++i) dirs[i] = m_dirs[i];
}

// Planes 0 and 1 pass through the low sides, 2 and 3 through the opposite ones, with normals
// pointing inwards. For a rectangle from x = 2 to 5, plane 0 measures x - 2 and plane 2 measures 5
// - x.
void QeGsOrthoCullingVolumeImpl::sidePlanes(QeGsCullingPlane planes[4]) const {
  if (m_mode == kRectangle) {
    planes[0].normal = QeGeVector3d(1, 0, 0), planes[0].d = -m_min[0];
    planes[1].normal = QeGeVector3d(0, 1, 0), planes[1].d = -m_min[1];
    planes[2].normal = QeGeVector3d(-1, 0, 0), planes[2].d = m_max[0];
    planes[3].normal = QeGeVector3d(0, -1, 0), planes[3].d = m_max[1];
    return;
  }
  const QeGeVector3d u0 = m_dirs[0].normal(), u1 = m_dirs[1].normal();
  planes[0].set(m_base, u0);
  planes[1].set(m_base, u1);
  planes[2].set(m_base + m_dirs[0], -u0);
  planes[3].set(m_base + m_dirs[1], -u1);
}

bool QeGsOrthoCullingVolumeImpl::intersects(const QeGsCullingPrimitive& primitive) const {
  const int type = primitive.primitiveType();
  // The range check depends on the supported types being consecutive values from kBBox to kOBBox.
  if (type < QeGsCullingPrimitive::kBBox || type > QeGsCullingPrimitive::kOBBox) return false;
  if (m_mode == kRectangle && type == QeGsCullingPrimitive::kBBox) {
    const QeGeExtents3d& box = static_cast<const QeGsCullingBBox&>(primitive).extents;
    // The comparisons are strict, so a box that merely touches the border intersects. Its z range
    // plays no part.
    return !(box.maxPoint().x < m_min[0] || box.minPoint().x > m_max[0] || box.maxPoint().y < m_min[1] ||
             box.minPoint().y > m_max[1]);
  }
  // classify calls back into intersects just for the rectangle and box pair answered above, so the
  // two cannot recurse endlessly.
  return classify(primitive) != kOutside;
}

int QeGsOrthoCullingVolumeImpl::classify(const QeGsCullingPrimitive& primitive) const {
  const int type = primitive.primitiveType();
  if (type < QeGsCullingPrimitive::kBBox || type > QeGsCullingPrimitive::kOBBox) return kOutside;
  if (type == QeGsCullingPrimitive::kSphere) {
    const auto& sphere = static_cast<const QeGsCullingSphere&>(primitive);
    if (m_mode == kRectangle) {
      const double cx = (m_min[0] + m_max[0]) / 2, cy = (m_min[1] + m_max[1]) / 2;
      return classifySphereInRect(sphere.center.x - cx, sphere.center.y - cy, (m_max[0] - m_min[0]) / 2,
                                  (m_max[1] - m_min[1]) / 2, sphere.radius);
    }
    // Measures the sphere centre from the middle of the field along both unit edges. The part of
    // the offset along the view direction drops out.
    const double l0 = m_dirs[0].length(), l1 = m_dirs[1].length();
    const QeGeVector3d u0 = l0 > 1e-300 ? m_dirs[0] / l0 : QeGeVector3d();
    const QeGeVector3d u1 = l1 > 1e-300 ? m_dirs[1] / l1 : QeGeVector3d();
    const QeGeVector3d offset = sphere.center - (m_base + (m_dirs[0] + m_dirs[1]) * 0.5);
    return classifySphereInRect(offset.dotProduct(u0), offset.dotProduct(u1), l0 / 2, l1 / 2, sphere.radius);
  }
  if (m_mode == kRectangle && type == QeGsCullingPrimitive::kBBox) {
    const QeGeExtents3d& box = static_cast<const QeGsCullingBBox&>(primitive).extents;
    if (!intersects(primitive)) return kOutside;
    const bool inside = box.minPoint().x >= m_min[0] && box.maxPoint().x <= m_max[0] &&
                        box.minPoint().y >= m_min[1] && box.maxPoint().y <= m_max[1];
    return inside ? kInside : kCrossing;
  }
  // Reached by oriented boxes in both modes and by plain boxes in kBox mode.
  QeGsCullingPlane planes[4];
  sidePlanes(planes);
  const QeGsCullingPlane* list[4] = {&planes[0], &planes[1], &planes[2], &planes[3]};
  return classifyOver(list, 4, primitive, true);
}

void QeGsOrthoCullingVolumeImpl::transformBy(const QeGeMatrix3d& matrix) {
  if (m_mode == kRectangle) {
    if (isAxisPreserving(matrix)) {
      // A negative scale swaps the limits, hence the min and max below. Scale -1 and offset 10
      // turn 2 to 5 into 8 and 5, stored as 5 to 8.
      double x0 = matrix(0, 0) * m_min[0] + matrix(0, 3), x1 = matrix(0, 0) * m_max[0] + matrix(0, 3);
      double y0 = matrix(1, 1) * m_min[1] + matrix(1, 3), y1 = matrix(1, 1) * m_max[1] + matrix(1, 3);
      m_min[0] = std::min(x0, x1), m_max[0] = std::max(x0, x1);
      m_min[1] = std::min(y0, y1), m_max[1] = std::max(y0, y1);
      m_depth += matrix(2, 3);
      return;
    }
    // The matrix turns or skews the rectangle, so it is rewritten as a box with the same layout
    // init uses, unit depth centred on m_depth, before being transformed. This function does not
    // switch back to a rectangle.
    m_base.set(m_min[0], m_min[1], m_depth - 0.5);
    m_dirs[0].set(m_max[0] - m_min[0], 0, 0);
    m_dirs[1].set(0, m_max[1] - m_min[1], 0);
    m_dirs[2].set(0, 0, 1);
    m_mode = kBox;
  }
  m_base.transformBy(matrix);
  for (QeGeVector3d& dir : m_dirs) dir.transformBy(matrix);
  // Recomputed after the edges have moved, since a further transform can gain or lose the
  // alignment.
  m_axisAligned = m_dirs[0].isCodirectionalTo(QeGeVector3d::kXAxis) &&
                  m_dirs[1].isCodirectionalTo(QeGeVector3d::kYAxis) &&
                  m_dirs[2].isCodirectionalTo(QeGeVector3d::kZAxis);
}

QeRxObjectPtr QeGsOrthoCullingVolumeImpl::duplicate() const {
  return QeRxObjectPtr(static_cast<QeGsOrthoCullingVolume*>(new QeRxObjectImpl<QeGsOrthoCullingVolumeImpl>(*this)),
                       kQeAdoptRef);
}

void QeGsOrthoCullingVolumeImpl::assignFrom(const QeRxObject* other) {
  const auto* source = dynamic_cast<const QeGsOrthoCullingVolumeImpl*>(other);
  // A null pointer also fails the cast and ends here. The throw comes before the first write, so
  // this volume stays unchanged.
  if (!source) throw QeError(eQeNotApplicable);
  // std::copy must not be given a destination that starts inside its own source range, so
  // self-assignment has to leave early.
  if (source == this) return;
  m_mode = source->m_mode;
  std::copy(source->m_min, source->m_min + 2, m_min);
  std::copy(source->m_max, source->m_max + 2, m_max);
  m_depth = source->m_depth;
  m_base = source->m_base;
  std::copy(source->m_dirs, source->m_dirs + 3, m_dirs);
  m_axisAligned = source->m_axisAligned;
}

// ---------------------------------------------------------------------------

void QeGsFrustumCullingVolumeImpl::init(const QeGePoint3d& eye, const QeGeVector3d& direction,
                                        const QeGeVector3d& up, double verticalAngle, double aspect,
                                        std::uint32_t planeCount, double nearDistance, double farDistance) {
  // Field height measured at the near plane, with the angle in radians. A near distance of 1 and a
  // right angle give height 2; aspect 1.5, width over height, then gives width 3.
  const double height = 2.0 * nearDistance * std::tan(verticalAngle / 2);
  build(eye, direction, up, height * aspect, height, planeCount, nearDistance, farDistance);
}

void QeGsFrustumCullingVolumeImpl::initByWidthAngle(const QeGePoint3d& eye, const QeGeVector3d& direction,
                                                    const QeGeVector3d& up, double horizontalAngle, bool byAspect,
                                                    double aspectOrAngle, std::uint32_t planeCount,
                                                    double nearDistance, double farDistance) {
  const double width = 2.0 * nearDistance * std::tan(horizontalAngle / 2);
  // byAspect decides how aspectOrAngle is read: as width over height, or as the vertical angle.
  // With near distance 2 and a horizontal right angle the width is 4, and an aspect of 2 gives
  // height 2.
  const double height = byAspect ? width / aspectOrAngle : 2.0 * nearDistance * std::tan(aspectOrAngle / 2);
  build(eye, direction, up, width, height, planeCount, nearDistance, farDistance);
}

void QeGsFrustumCullingVolumeImpl::build(const QeGePoint3d& eye, const QeGeVector3d& direction,
                                         const QeGeVector3d& up, double width, double height,
                                         std::uint32_t planeCount, double nearDistance, double farDistance) {
  // The count selects a leading part of the plane array, whose sides come first, so 4 leaves out
  // near and far. Planes past the count are still built.
  m_planeCount = std::min<std::uint32_t>(planeCount, 6);
  const QeGeVector3d d = direction.normal();
  const QeGeVector3d u = up.normal();
  const QeGeVector3d s = d.crossProduct(u).normal();
  const QeGePoint3d n = eye + d * nearDistance;
  const QeGePoint3d f = eye + d * farDistance;
  const QeGeVector3d hs = s * (width / 2), hu = u * (height / 2);
  // Near rectangle in circular order, so that neighbouring corners span a side: bottom, right,
  // top, left as seen with up upwards and s to the right.
  const QeGePoint3d corners[4] = {n - hs - hu, n + hs - hu, n + hs + hu, n - hs + hu};
  for (int side = 0; side < 4; ++side) {
    QeGeVector3d e1 = corners[side] - eye;
    QeGeVector3d e2 = corners[(side + 1) % 4] - eye;
    m_valid[side] = 0;
    const double l1 = e1.length(), l2 = e2.length();
    // A corner on the eye gives no direction. With a near distance of zero this happens to every
    // corner, and no side plane becomes valid.
    if (l1 < 1e-100 || l2 < 1e-100) continue;
    e1 /= l1;
    e2 /= l2;
    QeGeVector3d normal = e1.crossProduct(e2);
    const double length = normal.length();
    if (length <= 1e-300) continue;
    normal /= length;
    // Into the frustum: towards the axis through the near centre.
    if (normal.dotProduct(n - eye) < 0.0) normal = -normal;
    // A side plane runs through the eye and two near corners, so it bounds the volume at every
    // distance.
    m_planes[side].set(eye, normal);
    m_valid[side] = 1;
  }
  // Near and far face each other, which keeps the slab between them on the inner side of both.
  m_planes[kNear].set(n, d);
  m_planes[kFar].set(f, -d);
  m_valid[kNear] = m_valid[kFar] = 1;
}

// Gathers pointers to usable planes without gaps and returns their number. They point into this
// object, so they must not outlive it.
int QeGsFrustumCullingVolumeImpl::activePlanes(const QeGsCullingPlane* out[6]) const {
  int count = 0;
  for (std::uint32_t i = 0; i < m_planeCount && i < 6; ++i)
    if (m_valid[i]) out[count++] = &m_planes[i];
  return count;
}

bool QeGsFrustumCullingVolumeImpl::intersects(const QeGsCullingPrimitive& primitive) const {
  const QeGsCullingPlane* planes[6];
  const int count = activePlanes(planes);
  const int result = classifyOver(planes, count, primitive, false);
  // Also turns the -1 of an unsupported primitive into false.
  return result > kOutside;
}

int QeGsFrustumCullingVolumeImpl::classify(const QeGsCullingPrimitive& primitive) const {
  const QeGsCullingPlane* planes[6];
  const int count = activePlanes(planes);
  // The lower bound of 0 keeps the -1 of an unsupported primitive from reaching the caller.
  return std::max(classifyOver(planes, count, primitive, true), 0);
}

void QeGsFrustumCullingVolumeImpl::transformBy(const QeGeMatrix3d& matrix) {
  // Goes over the full array rather than the selected count; entries marked invalid hold no plane
  // worth moving.
  for (int i = 0; i < 6; ++i)
    if (m_valid[i]) m_planes[i].transformBy(matrix);
}

QeRxObjectPtr QeGsFrustumCullingVolumeImpl::duplicate() const {
  return QeRxObjectPtr(
      static_cast<QeGsFrustumCullingVolume*>(new QeRxObjectImpl<QeGsFrustumCullingVolumeImpl>(*this)), kQeAdoptRef);
}

void QeGsFrustumCullingVolumeImpl::assignFrom(const QeRxObject* other) {
  const auto* source = dynamic_cast<const QeGsFrustumCullingVolumeImpl*>(other);
  if (!source) throw QeError(eQeNotApplicable);
  if (source == this) return;
  m_planeCount = source->m_planeCount;
  std::copy(source->m_planes, source->m_planes + 6, m_planes);
  // The validity flags have to travel with the planes, since activePlanes trusts them when it
  // picks entries.
  std::copy(source->m_valid, source->m_valid + 6, m_valid);
}

// ---------------------------------------------------------------------------

void qegsInitCullingVolumeClasses() {
  // The base class is registered before the classes that name it as parent; the uninit function
  // goes in reverse.
  QeGsCullingVolume::rxInit();
  QeGsOrthoCullingVolume::rxInit();
  QeGsFrustumCullingVolume::rxInit();
}

void qegsUninitCullingVolumeClasses() {
  QeGsFrustumCullingVolume::rxUninit();
  QeGsOrthoCullingVolume::rxUninit();
  QeGsCullingVolume::rxUninit();
}

namespace {
template <class Face>
QeSmartPtr<Face> createThrough() {
  // Creating through the description rather than with a direct new means the class has to be
  // registered first; a missing description or instance raises eQeNotInitializedYet.
  QeRxClass* cls = Face::desc();
  if (!cls) throw QeError(eQeNotInitializedYet);
  QeRxObjectPtr object = cls->newInstance();
  if (!object) throw QeError(eQeNotInitializedYet);
  QeSmartPtr<Face> face;
  face = object.get();  // raises when the object is of another class
  return face;
}
}  // namespace

QeGsOrthoCullingVolumePtr qegsCreateCullingVolumeOrtho() { return createThrough<QeGsOrthoCullingVolume>(); }
QeGsFrustumCullingVolumePtr qegsCreateCullingVolumeFrustum() { return createThrough<QeGsFrustumCullingVolume>(); }
