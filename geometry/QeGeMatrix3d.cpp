/*
 * Builds, combines, inverts and classifies 4x4 matrices acting on column vectors, with the axes in
 * columns 0 to 2 and the translation in column 3. Rotation and mirroring about a general axis or
 * plane change to a frame where the job is simple, work there and change back, so they rest on
 * setToPlaneToWorld and its inverse. The static functions wrap the setters around a fresh matrix.
 * Inversion treats a matrix as affine and does not read its bottom row, whereas products,
 * comparison and transposition cover all sixteen entries.
 */
#include "geometry/QeGeMatrix3d.h"

#include "geometry/QeGePlane.h"
#include "geometry/QeGeScale3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>

const QeGeMatrix3d QeGeMatrix3d::kIdentity;

QeGeMatrix3d& QeGeMatrix3d::setToIdentity()
{
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      entry[i][j] = i == j ? 1.0 : 0.0;
  return *this;
}

bool QeGeMatrix3d::isEqualTo(const QeGeMatrix3d& m, const QeGeTolerance& tol) const
{
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (std::fabs(entry[i][j] - m.entry[i][j]) > tol.equalVector())
        return false;
  return true;
}

// Tests the first three entries of the bottom row; entry[3][3] is not looked at.
bool QeGeMatrix3d::hasPerspective(const QeGeTolerance& tol) const
{
  return std::fabs(entry[3][0]) > tol.equalVector() || std::fabs(entry[3][1]) > tol.equalVector() ||
         std::fabs(entry[3][2]) > tol.equalVector();
}

// Determinant of the upper left 3x3 part, expanded along its first row. Translation does not
// change it, and a mirroring makes it negative.
double QeGeMatrix3d::det() const
{
  const auto& m = entry;
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Length of the longest axis. Comparing squares needs a single root: scales 1, 2 and 3 give
// sqrt(9) = 3.
double QeGeMatrix3d::scale() const
{
  return std::sqrt(std::max({getCsXAxis().lengthSqrd(), getCsYAxis().lengthSqrd(), getCsZAxis().lengthSqrd()}));
}

bool QeGeMatrix3d::isSingular(const QeGeTolerance& tol) const
{
  const QeGeVector3d x = getCsXAxis(), y = getCsYAxis(), z = getCsZAxis();
  if (x.isZeroLength(tol) || y.isZeroLength(tol) || z.isZeroLength(tol))
    return true;
  return x.isParallelTo(y, tol) || y.isParallelTo(z, tol) || z.isParallelTo(x, tol);
}

bool QeGeMatrix3d::isUniScaledOrtho(const QeGeTolerance& tol) const
{
  const QeGeVector3d x = getCsXAxis(), y = getCsYAxis(), z = getCsZAxis();
  const double lx = x.length(), ly = y.length(), lz = z.length();
  const double t = tol.equalVector();
  // All three pairs are compared because closeness does not carry over: lengths 1, 1 + 0.8t and 1
  // + 1.6t agree pair by pair except for the first and the last.
  if (std::fabs(lx - ly) > t || std::fabs(ly - lz) > t || std::fabs(lz - lx) > t)
    return false;
  return isScaledOrtho(tol);
}

// Lengths are not compared, so a matrix that scales X by 2 and leaves Y and Z alone passes;
// isUniScaledOrtho adds that test.
bool QeGeMatrix3d::isScaledOrtho(const QeGeTolerance& tol) const
{
  const QeGeVector3d x = getCsXAxis(), y = getCsYAxis(), z = getCsZAxis();
  return x.isPerpendicularTo(y, tol) && y.isPerpendicularTo(z, tol) && z.isPerpendicularTo(x, tol);
}

void QeGeMatrix3d::getCoordSystem(QeGePoint3d& origin, QeGeVector3d& xAxis, QeGeVector3d& yAxis,
                                  QeGeVector3d& zAxis) const
{
  origin = getCsOrigin();
  xAxis = getCsXAxis();
  yAxis = getCsYAxis();
  zAxis = getCsZAxis();
}

// Swaps the whole 4x4 array, so a translation ends up in the bottom row. For a pure rotation the
// result equals the inverse.
QeGeMatrix3d QeGeMatrix3d::transpose() const
{
  QeGeMatrix3d r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.entry[i][j] = entry[j][i];
  return r;
}

QeGeMatrix3d& QeGeMatrix3d::transposeIt()
{
  *this = transpose();
  return *this;
}

// Returns false and leaves out untouched when the determinant is below tol. The bottom row of out
// is not written either, so it must hold (0, 0, 0, 1) beforehand. Keep tol above zero, or a
// determinant of 0 would pass the test and be divided by.
bool QeGeMatrix3d::inverse(QeGeMatrix3d& out, double tol) const
{
  const auto& m = entry;
  const double d = det();
  if (std::fabs(d) < tol)
    return false;
  // Cofactors already in transposed place: c01 belongs to row 0, column 1 of the inverse. They and
  // the translation are read into locals before the first write, so out may be this matrix.
  const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
  const double c01 = m[0][2] * m[2][1] - m[0][1] * m[2][2];
  const double c02 = m[0][1] * m[1][2] - m[0][2] * m[1][1];
  const double c10 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
  const double c11 = m[0][0] * m[2][2] - m[0][2] * m[2][0];
  const double c12 = m[0][2] * m[1][0] - m[0][0] * m[1][2];
  const double c20 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
  const double c21 = m[0][1] * m[2][0] - m[0][0] * m[2][1];
  const double c22 = m[0][0] * m[1][1] - m[0][1] * m[1][0];
  const double tx = m[0][3], ty = m[1][3], tz = m[2][3];
  out.entry[0][0] = c00 / d;
  out.entry[0][1] = c01 / d;
  out.entry[0][2] = c02 / d;
  out.entry[1][0] = c10 / d;
  out.entry[1][1] = c11 / d;
  out.entry[1][2] = c12 / d;
  out.entry[2][0] = c20 / d;
  out.entry[2][1] = c21 / d;
  out.entry[2][2] = c22 / d;
  // The inverted 3x3 part applied to the old translation and negated. Scaling by 2 with x
  // translation 6 has d = 8 and c00 = 4, which gives -24 / 8 = -3, and x / 2 - 3 undoes 2x + 6.
  out.entry[0][3] = -(c00 * tx + c01 * ty + c02 * tz) / d;
  out.entry[1][3] = -(c10 * tx + c11 * ty + c12 * tz) / d;
  out.entry[2][3] = -(c20 * tx + c21 * ty + c22 * tz) / d;
  return true;
}

QeGeMatrix3d QeGeMatrix3d::inverse() const
{
  QeGeMatrix3d out;
  // The tiny limit turns away determinants that are practically zero, while a uniform scale of
  // 1e-60, with determinant 1e-180, is still inverted.
  if (!inverse(out, 1e-300)) {
    qeGeReportError(QeGe::kDegenerateGeometry);
    out.setToIdentity();
  }
  return out;
}

QeGeMatrix3d& QeGeMatrix3d::invert()
{
  *this = inverse();
  return *this;
}

// Writes all sixteen entries, so earlier content does not matter. The axes are taken as given, and
// their lengths become the scale.
QeGeMatrix3d& QeGeMatrix3d::setCoordSystem(const QeGePoint3d& origin, const QeGeVector3d& xAxis,
                                           const QeGeVector3d& yAxis, const QeGeVector3d& zAxis)
{
  const QeGeVector3d* cols[3] = {&xAxis, &yAxis, &zAxis};
  for (int j = 0; j < 3; ++j) {
    entry[0][j] = cols[j]->x;
    entry[1][j] = cols[j]->y;
    entry[2][j] = cols[j]->z;
  }
  entry[0][3] = origin.x;
  entry[1][3] = origin.y;
  entry[2][3] = origin.z;
  entry[3][0] = entry[3][1] = entry[3][2] = 0.0;
  entry[3][3] = 1.0;
  return *this;
}

// Replaces column 3 and keeps the axes, unlike setToTranslation, which resets the whole matrix
// first.
QeGeMatrix3d& QeGeMatrix3d::setTranslation(const QeGeVector3d& v)
{
  entry[0][3] = v.x;
  entry[1][3] = v.y;
  entry[2][3] = v.z;
  return *this;
}

QeGeMatrix3d& QeGeMatrix3d::setToTranslation(const QeGeVector3d& v)
{
  setToIdentity();
  return setTranslation(v);
}

QeGeMatrix3d& QeGeMatrix3d::setToScaling(double s, const QeGePoint3d& center)
{
  setToIdentity();
  entry[0][0] = entry[1][1] = entry[2][2] = s;
  // Leaves the center where it is: s = 2 about x = 3 gives 3 - 6 = -3, and 2 * 3 - 3 = 3.
  entry[0][3] = center.x - s * center.x;
  entry[1][3] = center.y - s * center.y;
  entry[2][3] = center.z - s * center.z;
  return *this;
}

QeGeMatrix3d& QeGeMatrix3d::setToScaling(const QeGeScale3d& s, const QeGePoint3d& center)
{
  setToIdentity();
  entry[0][0] = s.sx;
  entry[1][1] = s.sy;
  entry[2][2] = s.sz;
  entry[0][3] = center.x - s.sx * center.x;
  entry[1][3] = center.y - s.sy * center.y;
  entry[2][3] = center.z - s.sz * center.z;
  return *this;
}

// Turns by the right-hand rule about an axis through center: a quarter turn about Z through (1, 0,
// 0) takes (2, 0, 0) to (1, 1, 0). The length of the axis does not matter, as planeToWorld
// normalizes it.
QeGeMatrix3d& QeGeMatrix3d::setToRotation(double angle, const QeGeVector3d& axis, const QeGePoint3d& center)
{
  setToIdentity();
  // Below this limit the matrix stays the exact identity, and the axis is not looked at.
  if (std::fabs(angle) < 1e-10)
    return *this;
  // Near 1e10 neighbouring doubles lie about 2e-6 apart, so the position within a turn is already
  // coarse. The matrix stays the identity.
  if (std::fabs(angle) > 1e10) {
    qeGeReportError(QeGe::kInvalidInput);
    return *this;
  }
  QeGeMatrix3d r;
  const double c = std::cos(angle), s = std::sin(angle);
  r.entry[0][0] = r.entry[1][1] = c;
  r.entry[1][0] = s;
  r.entry[0][1] = -s;
  const QeGeVector3d cv = center.asVector();
  // Read the products from right to left: center to the origin, axis to Z, turn about Z, and both
  // moves undone in reverse order. An axis equal to Z needs no change of frame.
  if (axis.isEqualTo(QeGeVector3d::kZAxis)) {
    *this = translation(cv) * r * translation(-cv);
  } else {
    *this = translation(cv) * planeToWorld(axis) * r * worldToPlane(axis) * translation(-cv);
  }
  return *this;
}

QeGeMatrix3d& QeGeMatrix3d::setToMirroring(const QeGePlane& plane)
{
  setToIdentity();
  // The shortcuts compare object identity, not geometry.
  if (&plane == &QeGePlane::kYZPlane) {
    entry[0][0] = -1.0;
  } else if (&plane == &QeGePlane::kZXPlane) {
    entry[1][1] = -1.0;
  } else {
    entry[2][2] = -1.0;
    if (&plane != &QeGePlane::kXYPlane) {
      // In the plane's own frame mirroring just flips z, so the flip is wrapped between the moves
      // into and out of that frame. A separate plane object equal to one of the three constants
      // also takes this way or the shortcut of none, with the same mirror.
      const QeGeMatrix3d d(*this);
      *this = planeToWorld(plane) * d * worldToPlane(plane);
    }
  }
  return *this;
}

// Makes a right-handed frame around the normal, with the world origin as its origin. The normal
// (0, 0, 1) gives the world axes; (1, 0, 0) gives x = (0, 1, 0) and y = (0, 0, 1).
QeGeMatrix3d& QeGeMatrix3d::setToPlaneToWorld(const QeGeVector3d& normal)
{
  const QeGeVector3d n = normal.normal();
  QeGeVector3d x;
  // Z cross n shrinks to nothing as n nears the Z axis, in either direction, so Y takes over
  // there. The limits apply to components of a unit vector, which is why the normal is normalized
  // first.
  if (std::fabs(n.x) < 1.0 / 64.0 && std::fabs(n.y) < 1.0 / 64.0)
    x = QeGeVector3d::kYAxis.crossProduct(n);
  else
    x = QeGeVector3d::kZAxis.crossProduct(n);
  x.normalize();
  // Needs no normalizing, since n and x are perpendicular unit vectors.
  const QeGeVector3d y = n.crossProduct(x);
  return setCoordSystem(QeGePoint3d::kOrigin, x, y, n);
}

// Uses the plane's own origin and axes, whereas the overload for a bare normal picks the axes
// itself and stays at the world origin.
QeGeMatrix3d& QeGeMatrix3d::setToPlaneToWorld(const QeGePlanarEnt& plane)
{
  QeGePoint3d origin;
  QeGeVector3d u, v;
  plane.getCoordSystem(origin, u, v);
  return setCoordSystem(origin, u, v, plane.normal());
}

// Builds the opposite transform in this matrix and then inverts it in place.
QeGeMatrix3d& QeGeMatrix3d::setToWorldToPlane(const QeGeVector3d& normal)
{
  setToPlaneToWorld(normal);
  return invert();
}

QeGeMatrix3d& QeGeMatrix3d::setToWorldToPlane(const QeGePlanarEnt& plane)
{
  setToPlaneToWorld(plane);
  return invert();
}

QeGeMatrix3d& QeGeMatrix3d::setToProjection(const QeGePlanarEnt& plane, const QeGeVector3d& dir)
{
  setToIdentity();
  double a, b, c, d;
  plane.getCoefficients(a, b, c, d);
  // Dot product of the plane's normal and the direction. The limit below grows with the length of
  // dir, and its <= also catches a zero direction.
  const double k = a * dir.x + b * dir.y + c * dir.z;
  // A direction parallel to the plane has no projection: report rather
  // than fill the matrix with infinities.
  if (std::fabs(k) <= QeGeContext::gTol.equalVector() * dir.length()) {
    qeGeReportError(QeGe::kInvalidInput);
    return *this;
  }
  // This is 1 - a * dir.x / k with k written out; the other two diagonal entries follow the same
  // pattern.
  entry[0][0] = (b * dir.y + c * dir.z) / k;
  entry[0][1] = -b * dir.x / k;
  entry[0][2] = -c * dir.x / k;
  entry[0][3] = -d * dir.x / k;
  entry[1][0] = -a * dir.y / k;
  entry[1][1] = (a * dir.x + c * dir.z) / k;
  entry[1][2] = -c * dir.y / k;
  entry[1][3] = -d * dir.y / k;
  entry[2][0] = -a * dir.z / k;
  entry[2][1] = -b * dir.z / k;
  entry[2][2] = (a * dir.x + b * dir.y) / k;
  entry[2][3] = -d * dir.z / k;
  return *this;
}

// Goes from the first frame to plain coordinates and on into the second, so fromOrigin lands on
// toOrigin and fromX on toX. The from axes must be independent, or their inverse is reported and
// replaced by the identity.
QeGeMatrix3d& QeGeMatrix3d::setToAlignCoordSys(const QeGePoint3d& fromOrigin, const QeGeVector3d& fromX,
                                               const QeGeVector3d& fromY, const QeGeVector3d& fromZ,
                                               const QeGePoint3d& toOrigin, const QeGeVector3d& toX,
                                               const QeGeVector3d& toY, const QeGeVector3d& toZ)
{
  QeGeMatrix3d from, to;
  from.setCoordSystem(fromOrigin, fromX, fromY, fromZ);
  to.setCoordSystem(toOrigin, toX, toY, toZ);
  return setToProduct(to, from.inverse());
}

QeGeMatrix3d& QeGeMatrix3d::setToProduct(const QeGeMatrix3d& a, const QeGeMatrix3d& b)
{
  // The local array keeps the operands intact while they are read, since either may be this
  // matrix.
  double r[4][4];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r[i][j] = a.entry[i][0] * b.entry[0][j] + a.entry[i][1] * b.entry[1][j] + a.entry[i][2] * b.entry[2][j] +
                a.entry[i][3] * b.entry[3][j];
  std::memcpy(entry, r, sizeof r);
  return *this;
}

// Here m takes effect after the existing transform; with postMultBy it takes effect before it.
QeGeMatrix3d& QeGeMatrix3d::preMultBy(const QeGeMatrix3d& m)
{
  return setToProduct(m, *this);
}

QeGeMatrix3d& QeGeMatrix3d::postMultBy(const QeGeMatrix3d& m)
{
  return setToProduct(*this, m);
}

// The test is absolute and uses the point tolerance on every entry, so a real but tiny scale is
// cleared as well: with a tolerance of 1e-10, a factor of 1e-12 becomes 0.
QeGeMatrix3d& QeGeMatrix3d::zeroSmallEntries(const QeGeTolerance& tol)
{
  for (auto& row : entry)
    for (double& e : row)
      if (std::fabs(e) <= tol.equalPoint())
        e = 0.0;
  return *this;
}

QeGeMatrix3d QeGeMatrix3d::translation(const QeGeVector3d& v)
{
  QeGeMatrix3d m;
  // The setter's reference to the local matrix is copied into the return value, so nothing refers
  // to m afterwards.
  return m.setToTranslation(v);
}

QeGeMatrix3d QeGeMatrix3d::scaling(double s, const QeGePoint3d& center)
{
  QeGeMatrix3d m;
  return m.setToScaling(s, center);
}

QeGeMatrix3d QeGeMatrix3d::scaling(const QeGeScale3d& s, const QeGePoint3d& center)
{
  QeGeMatrix3d m;
  return m.setToScaling(s, center);
}

QeGeMatrix3d QeGeMatrix3d::rotation(double angle, const QeGeVector3d& axis, const QeGePoint3d& center)
{
  QeGeMatrix3d m;
  return m.setToRotation(angle, axis, center);
}

QeGeMatrix3d QeGeMatrix3d::mirroring(const QeGePlane& plane)
{
  QeGeMatrix3d m;
  return m.setToMirroring(plane);
}

QeGeMatrix3d QeGeMatrix3d::projection(const QeGePlanarEnt& plane, const QeGeVector3d& direction)
{
  QeGeMatrix3d m;
  return m.setToProjection(plane, direction);
}

QeGeMatrix3d QeGeMatrix3d::planeToWorld(const QeGeVector3d& normal)
{
  QeGeMatrix3d m;
  return m.setToPlaneToWorld(normal);
}

QeGeMatrix3d QeGeMatrix3d::planeToWorld(const QeGePlanarEnt& plane)
{
  QeGeMatrix3d m;
  return m.setToPlaneToWorld(plane);
}

QeGeMatrix3d QeGeMatrix3d::worldToPlane(const QeGeVector3d& normal)
{
  QeGeMatrix3d m;
  return m.setToWorldToPlane(normal);
}

QeGeMatrix3d QeGeMatrix3d::worldToPlane(const QeGePlanarEnt& plane)
{
  QeGeMatrix3d m;
  return m.setToWorldToPlane(plane);
}

QeGeMatrix3d QeGeMatrix3d::alignCoordSys(const QeGePoint3d& fromOrigin, const QeGeVector3d& fromX,
                                         const QeGeVector3d& fromY, const QeGeVector3d& fromZ,
                                         const QeGePoint3d& toOrigin, const QeGeVector3d& toX,
                                         const QeGeVector3d& toY, const QeGeVector3d& toZ)
{
  QeGeMatrix3d m;
  return m.setToAlignCoordSys(fromOrigin, fromX, fromY, fromZ, toOrigin, toX, toY, toZ);
}

// The right-hand factor acts first: translation(v) * scaling(2) doubles a point and then shifts it
// by v.
QeGeMatrix3d operator*(const QeGeMatrix3d& a, const QeGeMatrix3d& b)
{
  QeGeMatrix3d m;
  return m.setToProduct(a, b);
}
