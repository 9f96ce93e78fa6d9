/*
 * Keeps a bounding volume in one of two forms that share the same fields, so nearly every method
 * branches on m_isBox before it reads m_a and m_b. setToBox converts between the forms, and
 * extent() gives the axis-aligned reach that the minimum and maximum queries need. transformBy,
 * rotateBy and mirror first switch to the center form, and only transformBy goes back to a box
 * when the directions allow it. isDisjoint brings mixed pairs to a common center and half-length
 * form before testing them.
 */
#include "geometry/QeGeBoundBlock3dImpl.h"

#include "geometry/QeGeExtents3d.h"
#include "kernel/QeError.h"

#include <algorithm>
#include <cmath>

namespace {
// Two directions perpendicular to d (not normalised).
void perpendicularPair(const QeGeVector3d& d, QeGeVector3d& first, QeGeVector3d& second)
{
  QeGeVector3d axis;
  const double ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
  if (az > ay && ay < ax)
    axis = QeGeVector3d::kYAxis;
  else if (az < ax && az < ay)
    axis = QeGeVector3d::kZAxis;
  else
    axis = QeGeVector3d::kXAxis;
  first = d.crossProduct(axis);
  second = d.crossProduct(first);
}

bool parallelToAnAxis(const QeGeVector3d& v)
{
  return v.isParallelTo(QeGeVector3d::kXAxis) || v.isParallelTo(QeGeVector3d::kYAxis) ||
         v.isParallelTo(QeGeVector3d::kZAxis);
}
} // namespace

// The minimum lies above the maximum, so contains() rejects ordinary points: 0 is already below
// 1e20. m_isBox stays true from its initializer, and the other two constructors start from this
// state before calling set.
QeGeBoundBlock3dImpl::QeGeBoundBlock3dImpl()
  : m_a(1e20, 1e20, 1e20), m_b(-1e20, -1e20, -1e20),
    m_dir{QeGeVector3d::kXAxis, QeGeVector3d::kYAxis, QeGeVector3d::kZAxis}
{
}

QeGeBoundBlock3dImpl::QeGeBoundBlock3dImpl(const QeGePoint3d& point1, const QeGePoint3d& point2)
  : QeGeBoundBlock3dImpl()
{
  set(point1, point2);
}

QeGeBoundBlock3dImpl::QeGeBoundBlock3dImpl(const QeGePoint3d& base, const QeGeVector3d& side1,
                                           const QeGeVector3d& side2, const QeGeVector3d& side3)
  : QeGeBoundBlock3dImpl()
{
  set(base, side1, side2, side3);
}

bool QeGeBoundBlock3dImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kBoundBlock3d || QeGeEntity3dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeBoundBlock3dImpl::type() const { return QeGe::kBoundBlock3d; }

// The caller owns the new object.
QeGeEntity3dImpl* QeGeBoundBlock3dImpl::copy() const { return new QeGeBoundBlock3dImpl(*this); }

// Compares the stored form, not the volume covered: a box and a parallelepiped of the same shape
// are unequal, and so are two blocks that list the same directions in another order.
bool QeGeBoundBlock3dImpl::isEqualTo(const QeGeEntity3dImpl* other, const QeGeTolerance& tol) const
{
  if (!other || other->type() != type())
    return false;
  // The cast relies on the type check above.
  const auto* o = static_cast<const QeGeBoundBlock3dImpl*>(other);
  if (m_isBox != o->m_isBox || !m_a.isEqualTo(o->m_a, tol) || !m_b.isEqualTo(o->m_b, tol))
    return false;
  for (int j = 0; j < 3; ++j)
    if (!m_dir[j].isEqualTo(o->m_dir[j], tol))
      return false;
  return true;
}

// Half the size of the axis-aligned box around the parallelepiped: each direction adds the
// absolute value of its component times its half-length. With directions turned 45 degrees about Z
// and half-lengths 1, 1, 1, x gets 0.707 + 0.707 + 0, about 1.414, and z gets 1. It is meaningful
// only in the center form, where m_b holds half-lengths.
QeGeVector3d QeGeBoundBlock3dImpl::extent() const
{
  QeGeVector3d r;
  for (int k = 0; k < 3; ++k)
    r[k] = std::fabs(m_dir[0][k] * m_b.x) + std::fabs(m_dir[1][k] * m_b.y) + std::fabs(m_dir[2][k] * m_b.z);
  return r;
}

void QeGeBoundBlock3dImpl::getMinMaxPoints(QeGePoint3d& minPoint, QeGePoint3d& maxPoint) const
{
  if (m_isBox) {
    minPoint = m_a;
    maxPoint = m_b;
    return;
  }
  const QeGeVector3d r = extent();
  minPoint = m_a - r;
  maxPoint = m_a + r;
}

QeGePoint3d QeGeBoundBlock3dImpl::minPoint() const
{
  return m_isBox ? m_a : m_a - extent();
}

QeGePoint3d QeGeBoundBlock3dImpl::maxPoint() const
{
  return m_isBox ? m_b : m_a + extent();
}

QeGePoint3d QeGeBoundBlock3dImpl::center() const
{
  if (!m_isBox)
    return m_a;
  return QeGePoint3d((m_a.x + m_b.x) / 2, (m_a.y + m_b.y) / 2, (m_a.z + m_b.z) / 2);
}

// Going to a box encloses the parallelepiped, so a turned block grows and its directions are lost;
// converting back does not restore them. Going the other way keeps the volume: corners (0,0,0) and
// (4,2,2) become center (2,1,1) with half-lengths 2, 1, 1.
QeGeBoundBlock3dImpl& QeGeBoundBlock3dImpl::setToBox(bool toBox)
{
  if (toBox == m_isBox)
    return *this;
  if (toBox) {
    // Needs m_isBox still false and the old directions in place, which is why both are replaced
    // only at the end. The locals keep m_a from changing before the maximum has been computed.
    QeGePoint3d mn, mx;
    getMinMaxPoints(mn, mx);
    m_a = mn;
    m_b = mx;
  } else {
    // Both corners are copied first because m_a is overwritten before m_b is derived from them.
    const QeGePoint3d mn = m_a, mx = m_b;
    m_a.set((mn.x + mx.x) / 2, (mn.y + mx.y) / 2, (mn.z + mx.z) / 2);
    m_b.set((mx.x - mn.x) / 2, (mx.y - mn.y) / 2, (mx.z - mn.z) / 2);
  }
  m_dir[0] = QeGeVector3d::kXAxis;
  m_dir[1] = QeGeVector3d::kYAxis;
  m_dir[2] = QeGeVector3d::kZAxis;
  m_isBox = toBox;
  return *this;
}

QeGeEntity3dImpl& QeGeBoundBlock3dImpl::transformBy(const QeGeMatrix3d& m)
{
  setToBox(false);
  m_a.transformBy(m);
  // Keeps the directions at unit length by moving any stretch into the half-lengths: scaling by 2
  // turns a direction of length 1 and half-length 3 into length 1 and half-length 6. A direction
  // that collapses to zero is not divided, and its half-length becomes 0.
  for (int j = 0; j < 3; ++j) {
    m_dir[j].transformBy(m);
    const double len = m_dir[j].length();
    if (len != 0.0)
      m_dir[j] *= 1.0 / len;
    m_b[j] *= len;
  }
  // A quarter turn about Z ends here as a box again, while a 45 degree turn stays a
  // parallelepiped.
  if (parallelToAnAxis(m_dir[0]) && parallelToAnAxis(m_dir[1]) && parallelToAnAxis(m_dir[2]))
    setToBox(true);
  return *this;
}

// For rotations and mirrors, which preserve lengths, so m_b needs no change and the directions no
// rescaling. The block stays in the center form even when its directions still lie along the axes.
void QeGeBoundBlock3dImpl::applyKeepingParallelepiped(const QeGeMatrix3d& m)
{
  setToBox(false);
  m_a.transformBy(m);
  for (auto& d : m_dir)
    d.transformBy(m);
}

QeGeEntity3dImpl& QeGeBoundBlock3dImpl::translateBy(const QeGeVector3d& v)
{
  m_a += v;
  // In the center form m_b holds lengths, which a move must not change.
  if (m_isBox)
    m_b += v;
  return *this;
}

QeGeEntity3dImpl& QeGeBoundBlock3dImpl::rotateBy(double angle, const QeGeVector3d& axis, const QeGePoint3d& center)
{
  applyKeepingParallelepiped(QeGeMatrix3d::rotation(angle, axis, center));
  return *this;
}

QeGeEntity3dImpl& QeGeBoundBlock3dImpl::mirror(const QeGePlane& plane)
{
  applyKeepingParallelepiped(QeGeMatrix3d::mirroring(plane));
  return *this;
}

QeGeEntity3dImpl& QeGeBoundBlock3dImpl::scaleBy(double factor, const QeGePoint3d& center)
{
  const QeGeMatrix3d m = QeGeMatrix3d::scaling(factor, center);
  m_a.transformBy(m);
  if (m_isBox) {
    m_b.transformBy(m);
  } else {
    // Half-lengths go through a vector so that the scaling center does not shift them: a factor of
    // 2 about x = 1 turns 3 into 6, where a point at 3 would land on 5.
    QeGeVector3d h(m_b.x, m_b.y, m_b.z);
    h.transformBy(m);
    m_b.set(h.x, h.y, h.z);
  }
  return *this;
}

void QeGeBoundBlock3dImpl::get(QeGePoint3d& base, QeGeVector3d& side1, QeGeVector3d& side2,
                               QeGeVector3d& side3) const
{
  if (m_isBox) {
    base = m_a;
    side1 = QeGeVector3d::kXAxis * (m_b.x - m_a.x);
    side2 = QeGeVector3d::kYAxis * (m_b.y - m_a.y);
    side3 = QeGeVector3d::kZAxis * (m_b.z - m_a.z);
    return;
  }
  side1 = m_dir[0] * (2 * m_b.x);
  side2 = m_dir[1] * (2 * m_b.y);
  side3 = m_dir[2] * (2 * m_b.z);
  // The center minus half of each full side, undoing what set does with a base and three sides.
  base = m_a - (side1 + side2 + side3) / 2.0;
}

QeGeBoundBlock3dImpl& QeGeBoundBlock3dImpl::set(const QeGePoint3d& base, const QeGeVector3d& side1,
                                                const QeGeVector3d& side2, const QeGeVector3d& side3)
{
  // Works on local copies, so a rejected set of sides raises before any member has changed.
  const QeGeVector3d* sides[3] = {&side1, &side2, &side3};
  QeGeVector3d dir[3];
  double len[3];
  for (int j = 0; j < 3; ++j) {
    dir[j] = *sides[j];
    if (dir[j].isZeroLength()) {
      len[j] = 0.0;
    } else {
      len[j] = dir[j].length();
      dir[j] *= 1.0 / len[j];
    }
  }
  // With no side at all the block becomes a box of zero size at the base.
  if (len[0] == 0.0 && len[1] == 0.0 && len[2] == 0.0)
    return set(base, base);
  // Missing directions are filled in from the sides that have length. For sides (0,0,0), (0,2,0)
  // and (0,0,4), the first direction is Y x Z = X, the half-lengths are 0, 1, 2, and the center is
  // base + (0,1,2).
  const auto fail = [] { throw QeError(QeGe::kInvalidInput); };
  if (len[0] == 0.0) {
    if (side3.isParallelTo(side2))
      fail();
    if (len[1] == 0.0)
      perpendicularPair(dir[2], dir[0], dir[1]);
    else
      dir[0] = dir[1].crossProduct(dir[2]);
  } else if (len[1] == 0.0) {
    if (dir[2].isParallelTo(dir[0]))
      fail();
    if (len[2] != 0.0)
      dir[1] = dir[0].crossProduct(dir[2]);
    else
      perpendicularPair(dir[0], dir[1], dir[2]);
  } else if (len[2] == 0.0) {
    if (dir[1].isParallelTo(dir[0]))
      fail();
    dir[2] = dir[0].crossProduct(dir[1]);
  } else if (dir[2].isParallelTo(dir[0]) || dir[1].isParallelTo(dir[0]) || dir[1].isParallelTo(dir[2]) ||
             dir[1].crossProduct(dir[2]).isPerpendicularTo(dir[0])) {
    // The last condition catches three coplanar sides: the normal of two of them is then
    // perpendicular to the third.
    fail();
  }
  m_isBox = false;
  for (int j = 0; j < 3; ++j)
    m_dir[j] = dir[j];
  m_b.set(len[0] / 2, len[1] / 2, len[2] / 2);
  m_a = base + side1 / 2.0 + side2 / 2.0 + side3 / 2.0;
  return *this;
}

QeGeBoundBlock3dImpl& QeGeBoundBlock3dImpl::set(const QeGePoint3d& point1, const QeGePoint3d& point2)
{
  // Sorted per axis: unsorted corners would make an inverted box.
  m_isBox = true;
  m_a.set(std::min(point1.x, point2.x), std::min(point1.y, point2.y), std::min(point1.z, point2.z));
  m_b.set(std::max(point1.x, point2.x), std::max(point1.y, point2.y), std::max(point1.z, point2.z));
  // The axes are stored for a box too, because isEqualTo compares m_dir and direction() returns it
  // in either form.
  m_dir[0] = QeGeVector3d::kXAxis;
  m_dir[1] = QeGeVector3d::kYAxis;
  m_dir[2] = QeGeVector3d::kZAxis;
  return *this;
}

QeGeBoundBlock3dImpl& QeGeBoundBlock3dImpl::extend(const QeGePoint3d& point)
{
  if (m_isBox) {
    QeGeExtents3d e(m_a, m_b);
    e.addPoint(point);
    m_a = e.minPoint();
    m_b = e.maxPoint();
    return *this;
  }
  // Distances are measured from the starting center, since m_a moves inside the loop.
  const QeGePoint3d c0 = m_a;
  for (int j = 0; j < 3; ++j) {
    const double s = (point - c0).dotProduct(m_dir[j]);
    if (std::fabs(s) > m_b[j]) {
      // Moves only the near face: with half-length 2 and a point at 6, e is 2, so the half-length
      // becomes 4 and the center moves by 2, covering -2 to 6 instead of -2 to 2.
      const double e = (std::fabs(s) - m_b[j]) / 2;
      m_b[j] += e;
      m_a += m_dir[j] * (s > 0 ? e : -e);
    }
  }
  return *this;
}

QeGeBoundBlock3dImpl& QeGeBoundBlock3dImpl::swell(double distance)
{
  // The distance applies to each face, so a full side changes by twice as much: a box from 0 to 10
  // swelled by 1 runs from -1 to 11.
  if (m_isBox) {
    // Unchecked: swelling by less than minus half a side inverts the box.
    for (int k = 0; k < 3; ++k) {
      m_a[k] -= distance;
      m_b[k] += distance;
    }
  } else {
    // A negative half-length would read back through its absolute value,
    // as a larger block: a shrunk side stops at nothing.
    for (int j = 0; j < 3; ++j)
      m_b[j] = std::max(0.0, m_b[j] + distance);
  }
  return *this;
}

bool QeGeBoundBlock3dImpl::contains(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  // The tolerance pushes every face outward, and a point exactly on the widened limit still counts
  // as inside.
  const double t = tol.equalPoint();
  if (m_isBox) {
    for (int k = 0; k < 3; ++k)
      if (point[k] < m_a[k] - t || point[k] > m_b[k] + t)
        return false;
    return true;
  }
  for (int j = 0; j < 3; ++j)
    if (std::fabs((point - m_a).dotProduct(m_dir[j])) > m_b[j] + t)
      return false;
  return true;
}

bool QeGeBoundBlock3dImpl::isDisjoint(const QeGeBoundBlock3dImpl& other, const QeGeTolerance& tol) const
{
  // Two boxes take the extents test with the default tolerance, the given
  // one unused.
  if (m_isBox && other.m_isBox)
    return QeGeExtents3d(m_a, m_b).isDisjoint(QeGeExtents3d(other.m_a, other.m_b), QeGeContext::gTol);
  // Swaps the operands so that in a mixed pair the box comes first; the swapped call cannot meet
  // this condition again.
  if (!m_isBox && other.m_isBox)
    return other.isDisjoint(*this, tol);

  struct Form
  {
    QeGePoint3d c;
    double h[3];
    QeGeVector3d d[3];
  };
  // Gives both forms one layout: a box from 0 to 4 on an axis becomes center 2 and half-length 2.
  const auto formOf = [](const QeGeBoundBlock3dImpl& b) {
    Form f;
    if (b.m_isBox) {
      f.c = b.center();
      for (int k = 0; k < 3; ++k)
        f.h[k] = (b.m_b[k] - b.m_a[k]) / 2;
      f.d[0] = QeGeVector3d::kXAxis;
      f.d[1] = QeGeVector3d::kYAxis;
      f.d[2] = QeGeVector3d::kZAxis;
    } else {
      f.c = b.m_a;
      for (int k = 0; k < 3; ++k) {
        f.h[k] = b.m_b[k];
        f.d[k] = b.m_dir[k];
      }
    }
    return f;
  };
  const Form a = formOf(*this), b = formOf(other);
  const QeGeVector3d between = b.c - a.c;
  // Projects both blocks on l and compares the sum of their reaches, plus the tolerance, with the
  // projected distance between centers. Half-lengths of 1 with centers 3 apart are separated (2 <
  // 3), while centers 2 apart only touch and are not.
  const auto separates = [&](const QeGeVector3d& l) {
    double r = tol.equalPoint();
    for (int j = 0; j < 3; ++j)
      r += std::fabs(l.dotProduct(a.d[j]) * a.h[j]) + std::fabs(l.dotProduct(b.d[j]) * b.h[j]);
    return r < std::fabs(l.dotProduct(between));
  };
  for (int j = 0; j < 3; ++j)
    if (separates(a.d[j]) || separates(b.d[j]))
      return true;
  // Crossed pairs of directions find gaps between edges that the blocks' own directions miss.
  // Parallel directions give a zero vector, for which both projections vanish and nothing is
  // separated.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (separates(a.d[i].crossProduct(b.d[j])))
        return true;
  return false;
}
