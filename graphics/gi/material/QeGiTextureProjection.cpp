/*
 * Turns the vertices of a face into texture coordinates. A projection code is first looked up as
 * an index, which selects both the formula and the way the face is walked. Each vertex, with its
 * normal if it has one, goes through the vertex matrix, then the formula, then the texture matrix.
 * Projections marked with a seam take two passes over the face, because the correction needs the
 * range of all its raw coordinates before the texture matrix is applied.
 */
#include "graphics/gi/material/QeGiTextureProjection.h"

#include <cmath>

#include "graphics/gi/material/QeGiMappingIterator.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTol = 1e-10;

struct Projection {
  std::int32_t code;
  std::uint32_t properties;
  bool seam;
};

// A row's position is the index that qegiProject() switches on, so rows, cases and the count of 9
// in the lookup have to change together.
constexpr Projection kProjections[9] = {
    {1, 2, false},  {2, 1, false},  {3, 4, true},   {4, 6, true},   {50, 0, false},
    {51, 1, false}, {52, 2, false}, {53, 0, false}, {54, 2, false},
};

// Angle counterclockwise from +X over 2 pi, in [0, 1].
double angleFraction(double x, double y) {
  // Turning the vector by pi and adding pi puts the jump from 1 to 0 on the +X axis: +Y gives
  // 0.25, -X 0.5 and -Y 0.75. On the Z axis no angle exists and 0.5 stands in.
  if (std::fabs(x) > kTol || std::fabs(y) > kTol) return (std::atan2(-y, -x) + kPi) / 6.283185307179586;
  return 0.5;
}

// 1 on the +Z axis, 0 on the -Z axis.
double polarFraction(double x, double y, double z) { return (kPi - std::atan2(std::sqrt(x * x + y * y), z)) / kPi; }

// Picks the plane by the largest component of the normal and mirrors u on some sides, so a picture
// is not reversed when seen from outside. Normal (0, -1, 0) and point (0.2, 0, 0.7) give (0.2,
// 0.7). A tie between z and another axis goes to that other axis, and one between x and y goes to
// x.
void box(const QeGePoint3d& p, const QeGeVector3d& n, QeGePoint2d& out) {
  const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  if (az > std::max(ax, ay))
    out.set(n.z >= 0.0 ? p.x : 1.0 - p.x, p.y);
  else if (ax < ay)
    out.set(n.y >= 0.0 ? 1.0 - p.x : p.x, p.z);
  else
    out.set(n.x >= 0.0 ? p.y : 1.0 - p.y, p.z);
}

// Rotates the face until its normal is +Z and then drops z. The first turn, about Z, brings the
// horizontal part of the normal to -Y; the second, about X, raises it to +Z. A wall facing +X
// therefore gets (y, z) and stays upright.
void faceAligned(const QeGePoint3d& p, const QeGeVector3d& normal, QeGePoint2d& out) {
  QeGeVector3d n = normal;
  if (n.length() > kTol)
    n.normalize();
  else
    n = QeGeVector3d::kZAxis;
  QeGeVector3d h(n.x, n.y, 0.0);
  double alpha = 0.0;
  if (h.length() > kTol) {
    h.normalize();
    alpha = h.angleTo(-QeGeVector3d::kYAxis, QeGeVector3d::kZAxis);
    // The angle about X below has a meaning only once the normal lies in the YZ plane, so this
    // turn has to come first.
    n.transformBy(QeGeMatrix3d::rotation(alpha, QeGeVector3d::kZAxis));
  }
  const double beta = n.angleTo(QeGeVector3d::kZAxis, QeGeVector3d::kXAxis);
  const QeGeMatrix3d r =
      QeGeMatrix3d::rotation(beta, QeGeVector3d::kXAxis) * QeGeMatrix3d::rotation(alpha, QeGeVector3d::kZAxis);
  QeGePoint3d q = p;
  q.transformBy(r);
  out.set(q.x, q.y);
}

void arcLengthCylinder(const QeGePoint3d& p, QeGePoint2d& out) {
  const double r = std::sqrt(p.x * p.x + p.y * p.y);
  double u = 0.0;
  if (r > kTol) {
    // Unsigned angle to +X: (x, y) and (x, -y) meet.
    double c = p.x / r;
    // Rounding can push the ratio just past 1, where acos would return NaN.
    c = c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c);
    u = r * std::acos(c);
  }
  out.set(u, p.z);
}

}  // namespace

// An unknown code falls back to index 1, the box projection.
int qegiProjectionIndex(std::int32_t code) {
  for (int i = 0; i < 9; ++i)
    if (kProjections[i].code == code) return i;
  return 1;
}

// No range check: pass an index from 0 to 8, as qegiProjectionIndex() returns.
std::uint32_t qegiProjectionProperties(int index) { return kProjections[index].properties; }
bool qegiProjectionHasSeam(int index) { return kProjections[index].seam; }

void qegiProject(int index, const QeGePoint3d& p, const QeGeVector3d* normal, QeGePoint2d& out) {
  switch (index) {
    case 0: out.set(p.x, p.y); break;
    case 1: box(p, normal ? *normal : QeGeVector3d::kZAxis, out); break;
    case 2:
      // A normal along the axis marks an end cap, which is mapped flat; without a normal the
      // vertex counts as part of the side.
      if (normal && std::fabs(normal->x) <= kTol && std::fabs(normal->y) <= kTol)
        out.set(p.x, p.y);
      else
        out.set(angleFraction(p.x, p.y), p.z);
      break;
    case 3: out.set(angleFraction(p.x, p.y), polarFraction(p.x, p.y, p.z)); break;
    case 4:
    case 5: faceAligned(p, normal ? *normal : QeGeVector3d::kZAxis, out); break;
    case 6: arcLengthCylinder(p, out); break;
    case 7:
      if (normal && normal->isParallelTo(QeGeVector3d::kZAxis))
        out.set(p.x, p.y);
      else
        arcLengthCylinder(p, out);
      break;
    case 8: {
      const double r = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
      // Multiplying by the radius turns the fractions into lengths; v becomes the arc from the -Z
      // pole, 3.14 for a point on the equator at r = 2.
      out.set(angleFraction(p.x, p.y) * r * kPi, polarFraction(p.x, p.y, p.z) * r * kPi);
      break;
    }
    default: out.set(p.x, p.y); break;
  }
}

namespace {

// Steps 1 to 3 of a vertex: the raw pair, and whether the vertex's normal
// leaves the axis (or it has none).
bool rawPair(const QeGiProjectionSelector& selector, const QeGiMappingIterator& it, QeGePoint2d& out) {
  const QeGeVector3d* given = it.normal();
  QeGeVector3d n;
  if (given) {
    n = *given;
    n.transformBy(*selector.vertexMatrix);  // direction only, not normalised
  }
  QeGePoint3d p = *it.vertex();
  p.transformBy(*selector.vertexMatrix);
  qegiProject(selector.index, p, given ? &n : nullptr, out);
  return !given || std::fabs(n.x) > kTol || std::fabs(n.y) > kTol;
}

void finish(const QeGiProjectionSelector& selector, QeGePoint2d& out) {
  QeGePoint3d q(out.x, out.y, 0.0);
  // Treated as a point with z = 0, so a translation in the matrix takes effect.
  q.transformBy(*selector.textureMatrix);
  out.set(q.x, q.y);
}

}  // namespace

void qegiRunPlainProjection(const QeGiProjectionSelector& selector, QeGiMappingIterator& it) {
  for (; !it.done(); it.next()) {
    QeGePoint2d& out = *it.texCoord();
    rawPair(selector, it, out);
    finish(selector, out);
  }
}

// Keeps a face that crosses the +X axis from running backwards over the whole picture. With u of
// 0.9 and 0.1 the range is 0.8, so 0.1 becomes 1.1 and the face spans 0.2.
void qegiRunSeamProjection(const QeGiProjectionSelector& selector, QeGiMappingIterator& it) {
  bool counting = false;
  double uMax = 0.0, uMin = 1.0;
  for (; !it.done(); it.next()) {
    QeGePoint2d& out = *it.texCoord();
    const bool offAxis = rawPair(selector, it, out);
    // Counting starts at the first vertex whose normal leaves the axis. A cap with all its normals
    // along the axis never counts, so its flat coordinates are not shifted.
    if (counting || offAxis) {
      counting = true;
      uMax = std::max(uMax, out.x);
      uMin = std::min(uMin, out.x);
    }
  }
  // The first pass has used up the iterator and left the raw pairs in the texture coordinates,
  // which the second pass reads back.
  it.start();
  const bool shift = counting && uMax - uMin >= 0.75;
  for (; !it.done(); it.next()) {
    QeGePoint2d& out = *it.texCoord();
    if (shift && out.x < 0.5) out.x += 1.0;
    finish(selector, out);
  }
}

void qegiRunProjection(const QeGiProjectionSelector& selector, QeGiMappingIterator& it) {
  if (qegiProjectionHasSeam(selector.index))
    qegiRunSeamProjection(selector, it);
  else
    qegiRunPlainProjection(selector, it);
}

// Sums the cross products of a triangle fan around the first vertex, so larger triangles weigh
// more. It moves the iterator, which needs a start() before the face is projected. A degenerate
// face gives a vector that is not of unit length.
QeGeVector3d qegiFaceNormal(QeGiMappingIterator& it) {
  const std::int32_t n = it.vertexCount();
  QeGeVector3d a, b;
  if (n < 3 || it.done()) return a;
  const QeGePoint3d first = *it.vertex();
  it.next();
  QeGePoint3d p = *it.vertex();
  it.next();
  QeGePoint3d q = *it.vertex();
  for (std::int32_t k = 0; k < n - 2; ++k) {
    // The factors stand in reverse order, which the minus signs at the end undo: a square running
    // counterclockwise in XY gives +Z.
    const QeGeVector3d c = (q - first).crossProduct(p - first);
    // Triangles that turn against the sum so far, as in a concave face, are gathered in b. If the
    // two sums cancel out, b still offers a direction.
    if (c.dotProduct(a) >= 0.0)
      a += c;
    else
      b += c;
    if (it.next()) {
      p = q;
      q = *it.vertex();
    }
  }
  QeGeVector3d s = a + b;
  if (s.length() > kTol) return -s.normal();
  if (b.length() > kTol) return -b.normal();
  return -b;
}
