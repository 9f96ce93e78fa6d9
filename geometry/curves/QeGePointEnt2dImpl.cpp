/*
 * Evaluates a point on a 2D curve from a stored curve pointer and parameter, and keeps a 2D bound
 * block that is either an axis-aligned box or a parallelogram. The point overloads that take a
 * curve or a parameter store it first and then call the const overload, so later calls see the new
 * state. The block can change form: transformBy leaves a parallelogram while the sides are
 * perpendicular and a box otherwise, and extend always ends with a box. The public classes at the
 * end create the matching impl object and forward their calls to it.
 */
#include "geometry/curves/QeGePointEnt2dImpl.h"

#include "geometry/QeGeBoundBlock2d.h"
#include "geometry/QeGeCurve2d.h"
#include "geometry/QeGePointOnCurve2d.h"

#include <algorithm>
#include <cmath>

bool QeGePointEnt2dImpl::isDerivedFrom(QeGeEntityId id) const
{
  // Own id first, then the base class is asked, so an entity answers true for its own id and for
  // those its ancestors accept.
  return id == QeGe::kPointEnt2d || QeGeEntity2dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGePointEnt2dImpl::type() const { return QeGe::kPointEnt2d; }

QeGeEntity2dImpl* QeGePointEnt2dImpl::copy() const
{
  notImplemented(u"QeGePointEnt2dImpl::copy");
  return nullptr;
}

QeGePoint2d QeGePointEnt2dImpl::point2d() const
{
  notImplemented(u"QeGePointEnt2dImpl::point2d");
  return QeGePoint2d::kOrigin;
}

// ---------------------------------------------------------------------------

bool QeGePointOnCurve2dImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kPointOnCurve2d || QeGePointEnt2dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGePointOnCurve2dImpl::type() const { return QeGe::kPointOnCurve2d; }

// The copy points at the same curve as the original; only the pointer and the parameter are
// duplicated.
QeGeEntity2dImpl* QeGePointOnCurve2dImpl::copy() const { return new QeGePointOnCurve2dImpl(*this); }

// Equal means the same type, parameters no further apart than the point tolerance, and curves that
// compare equal by their geometry rather than by address.
bool QeGePointOnCurve2dImpl::isEqualTo(const QeGeEntity2dImpl* other, const QeGeTolerance& tol) const
{
  // The type ids must match before the static_cast below, which does no check of its own.
  if (!other || other->type() != type())
    return false;
  const auto* o = static_cast<const QeGePointOnCurve2dImpl*>(other);
  if (std::fabs(m_param - o->m_param) > tol.equalPoint())
    return false;
  // Without this test a missing curve would be dereferenced below. Two points that both lack a
  // curve are equal; one with and one without are not.
  if (!m_curve || !o->m_curve)
    return m_curve == o->m_curve;
  return m_curve->isEqualTo(*o->m_curve, tol);
}

// The curve and parameter stay stored after the call, so this also repositions the object for
// later calls of point().
QeGePoint2d QeGePointOnCurve2dImpl::point(const QeGeCurve2d* curve, double param)
{
  m_curve = curve;
  m_param = param;
  return point();
}

QeGePoint2d QeGePointOnCurve2dImpl::point(double param)
{
  m_param = param;
  return point();
}

QeGePoint2d QeGePointOnCurve2dImpl::point() const
{
  // The curve pointer is null until a constructor, setCurve or an overload taking a curve supplies
  // one.
  if (!m_curve) {
    qeGeReportError(QeGe::kNotInitialized);
    return QeGePoint2d::kOrigin;
  }
  return m_curve->evalPoint(m_param);
}

QeGeVector2d QeGePointOnCurve2dImpl::deriv(int order, const QeGeCurve2d* curve, double param)
{
  m_curve = curve;
  m_param = param;
  return deriv(order);
}

QeGeVector2d QeGePointOnCurve2dImpl::deriv(int order, double param)
{
  m_param = param;
  return deriv(order);
}

QeGeVector2d QeGePointOnCurve2dImpl::deriv(int) const
{
  notImplemented(u"QeGePointOnCurve2dImpl::deriv");
  return QeGeVector2d();
}

bool QeGePointOnCurve2dImpl::isSingular(const QeGeTolerance&) const
{
  notImplemented(u"QeGePointOnCurve2dImpl::isSingular");
  return false;
}

bool QeGePointOnCurve2dImpl::curvature(double param, double& result)
{
  m_param = param;
  return curvature(result);
}

bool QeGePointOnCurve2dImpl::curvature(double&) const
{
  notImplemented(u"QeGePointOnCurve2dImpl::curvature");
  return false;
}

// ---------------------------------------------------------------------------

bool QeGeBoundBlock2dImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kBoundBlock2d || QeGeEntity2dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeBoundBlock2dImpl::type() const { return QeGe::kBoundBlock2d; }

QeGeEntity2dImpl* QeGeBoundBlock2dImpl::copy() const { return new QeGeBoundBlock2dImpl(*this); }

// Compares every field, which works because each form keeps the fields it does not use at fixed
// values: a box has default directions, a parallelogram has both points at its base. A box and a
// parallelogram covering the same region are still unequal, as m_isBox differs.
bool QeGeBoundBlock2dImpl::isEqualTo(const QeGeEntity2dImpl* other, const QeGeTolerance& tol) const
{
  if (!other || other->type() != type())
    return false;
  const auto* o = static_cast<const QeGeBoundBlock2dImpl*>(other);
  return m_isBox == o->m_isBox && m_minPoint.isEqualTo(o->m_minPoint, tol) &&
         m_maxPoint.isEqualTo(o->m_maxPoint, tol) && m_dir1.isEqualTo(o->m_dir1, tol) &&
         m_dir2.isEqualTo(o->m_dir2, tol);
}

// Works on the parallelogram form for both kinds: the base is mapped as a point and the two sides
// as vectors. A box whose sides stay perpendicular therefore ends as a parallelogram, even under a
// plain translation; translateBy keeps the form.
QeGeEntity2dImpl& QeGeBoundBlock2dImpl::transformBy(const QeGeMatrix2d& m)
{
  QeGePoint2d base;
  // For a box this fills the direction members from its width and height; for a parallelogram it
  // hands them back unchanged.
  getParallelogram(base, m_dir1, m_dir2);
  m_isBox = false;
  base.transformBy(m);
  m_minPoint = m_maxPoint = base;
  m_dir1 = m * m_dir1;
  m_dir2 = m * m_dir2;
  // The dot product is taken of the full side vectors, not of unit ones, so the lengths of the
  // sides count in this comparison.
  if (std::fabs(m_dir1.dotProduct(m_dir2)) <= QeGeContext::gTol.equalVector())
    return *this;
  // Sheared: the axis-aligned box around the four corners.
  m_isBox = true;
  // Each pass joins the current box with itself shifted by one side, so two passes cover all four
  // corners. With base (0,0) and sides (2,0) and (1,1), the first gives (0,0)..(2,0) and the
  // second (0,0)..(3,1).
  for (const QeGeVector2d& d : {m_dir1, m_dir2}) {
    // Both shifted corners are computed before either member changes; the updates below would
    // otherwise feed into each other.
    const QeGePoint2d lo = m_minPoint + d, hi = m_maxPoint + d;
    m_minPoint.set(std::min({m_minPoint.x, lo.x, hi.x}), std::min({m_minPoint.y, lo.y, hi.y}));
    m_maxPoint.set(std::max({m_maxPoint.x, lo.x, hi.x}), std::max({m_maxPoint.y, lo.y, hi.y}));
  }
  // The sides have been absorbed into the box, and a box keeps its directions at the default
  // value, which isEqualTo relies on.
  m_dir1 = m_dir2 = QeGeVector2d();
  return *this;
}

QeGeEntity2dImpl& QeGeBoundBlock2dImpl::translateBy(const QeGeVector2d& v)
{
  m_minPoint += v;
  // m_minPoint has already moved here, so a parallelogram only copies it to keep both points at
  // the base.
  m_maxPoint = m_isBox ? m_maxPoint + v : m_minPoint;
  return *this;
}

// The corners are stored as given, without sorting their coordinates. contains() orders them
// itself, while getMinMaxPoints returns them as stored.
void QeGeBoundBlock2dImpl::set(const QeGePoint2d& point1, const QeGePoint2d& point2)
{
  m_isBox = true;
  m_minPoint = point1;
  m_maxPoint = point2;
  m_dir1 = m_dir2 = QeGeVector2d();
}

void QeGeBoundBlock2dImpl::set(const QeGePoint2d& base, const QeGeVector2d& dir1, const QeGeVector2d& dir2)
{
  m_isBox = false;
  m_minPoint = m_maxPoint = base;
  m_dir1 = dir1;
  m_dir2 = dir2;
}

// A box answers with its stored corners; for a parallelogram the four corners are built and their
// coordinate ranges taken, so the result may cover more than the shape itself.
void QeGeBoundBlock2dImpl::getMinMaxPoints(QeGePoint2d& minPoint, QeGePoint2d& maxPoint) const
{
  if (m_isBox) {
    minPoint = m_minPoint;
    maxPoint = m_maxPoint;
    return;
  }
  const QeGePoint2d c[4] = {m_minPoint, m_minPoint + m_dir1, m_minPoint + m_dir1 + m_dir2, m_minPoint + m_dir2};
  minPoint = maxPoint = c[0];
  for (const QeGePoint2d& p : c) {
    minPoint.set(std::min(minPoint.x, p.x), std::min(minPoint.y, p.y));
    maxPoint.set(std::max(maxPoint.x, p.x), std::max(maxPoint.y, p.y));
  }
}

// A box is expressed as its first corner plus one side along x and one along y: (1,1)..(4,3) gives
// base (1,1), sides (3,0) and (0,2).
void QeGeBoundBlock2dImpl::getParallelogram(QeGePoint2d& base, QeGeVector2d& dir1, QeGeVector2d& dir2) const
{
  base = m_minPoint;
  if (m_isBox) {
    dir1.set(m_maxPoint.x - m_minPoint.x, 0.0);
    dir2.set(0.0, m_maxPoint.y - m_minPoint.y);
  } else {
    dir1 = m_dir1;
    dir2 = m_dir2;
  }
}

void QeGeBoundBlock2dImpl::extend(const QeGePoint2d& point)
{
  if (!m_isBox) {
    // Nothing extends a parallelogram here; the box around it and the
    // point holds both.
    QeGePoint2d lo, hi;
    // Must run before the call of set, which overwrites the base and clears the sides the corners
    // are computed from.
    getMinMaxPoints(lo, hi);
    set(lo, hi);
  }
  m_minPoint.set(std::min(m_minPoint.x, point.x), std::min(m_minPoint.y, point.y));
  m_maxPoint.set(std::max(m_maxPoint.x, point.x), std::max(m_maxPoint.y, point.y));
}

// Points on the boundary count as inside in both forms.
bool QeGeBoundBlock2dImpl::contains(const QeGePoint2d& point) const
{
  if (m_isBox) {
    // Ordering the corners here makes the test independent of the order in which set() received
    // them.
    const double x0 = std::min(m_minPoint.x, m_maxPoint.x), x1 = std::max(m_minPoint.x, m_maxPoint.x);
    const double y0 = std::min(m_minPoint.y, m_maxPoint.y), y1 = std::max(m_minPoint.y, m_maxPoint.y);
    return x0 <= point.x && point.x <= x1 && y0 <= point.y && point.y <= y1;
  }
  // Coordinates of the point in the frame of the two sides.
  const double det = m_dir1.crossProduct(m_dir2);
  const QeGeVector2d w = point - m_minPoint;
  // Parallel or zero sides span no area and give no frame to divide by, so such a block contains
  // nothing.
  if (det == 0.0)
    return false;
  // With w = a * dir1 + b * dir2, the cross product with one side removes that side's term, and
  // dividing by det leaves the other factor. Sides (2,0) and (0,1) with w = (1,0.5) give det 2 and
  // a = b = 0.5, which is inside.
  const double a = w.crossProduct(m_dir2) / det;
  const double b = m_dir1.crossProduct(w) / det;
  // The slack applies to the fractions a and b, so it scales with the side lengths and is not a
  // distance.
  constexpr double kSlack = 1e-12;
  return a >= -kSlack && a <= 1 + kSlack && b >= -kSlack && b <= 1 + kSlack;
}

// ---------------------------------------------------------------------------

QeGeBoundBlock2d::QeGeBoundBlock2d() { setImpl(new QeGeBoundBlock2dImpl()); }

// The new block gets its own copy of the impl, so changing one block does not affect the other.
QeGeBoundBlock2d::QeGeBoundBlock2d(const QeGeBoundBlock2d& other)
  : QeGeEntity2d(new QeGeBoundBlock2dImpl(*other.implAs<QeGeBoundBlock2dImpl>()))
{
}

QeGeBoundBlock2d::QeGeBoundBlock2d(const QeGePoint2d& point1, const QeGePoint2d& point2)
{
  setImpl(new QeGeBoundBlock2dImpl());
  implAs<QeGeBoundBlock2dImpl>()->set(point1, point2);
}

// Copies the values into the impl this block already has; its impl object is kept, not replaced.
QeGeBoundBlock2d& QeGeBoundBlock2d::operator=(const QeGeBoundBlock2d& other)
{
  if (this != &other)
    *implAs<QeGeBoundBlock2dImpl>() = *other.implAs<QeGeBoundBlock2dImpl>();
  return *this;
}

void QeGeBoundBlock2d::getMinMaxPoints(QeGePoint2d& minPoint, QeGePoint2d& maxPoint) const
{
  implAs<QeGeBoundBlock2dImpl>()->getMinMaxPoints(minPoint, maxPoint);
}

void QeGeBoundBlock2d::get(QeGePoint2d& base, QeGeVector2d& side1, QeGeVector2d& side2) const
{
  implAs<QeGeBoundBlock2dImpl>()->getParallelogram(base, side1, side2);
}

QeGeBoundBlock2d& QeGeBoundBlock2d::set(const QeGePoint2d& point1, const QeGePoint2d& point2)
{
  implAs<QeGeBoundBlock2dImpl>()->set(point1, point2);
  return *this;
}

QeGeBoundBlock2d& QeGeBoundBlock2d::set(const QeGePoint2d& base, const QeGeVector2d& side1,
                                        const QeGeVector2d& side2)
{
  implAs<QeGeBoundBlock2dImpl>()->set(base, side1, side2);
  return *this;
}

QeGeBoundBlock2d& QeGeBoundBlock2d::extend(const QeGePoint2d& point)
{
  implAs<QeGeBoundBlock2dImpl>()->extend(point);
  return *this;
}

bool QeGeBoundBlock2d::isBox() const { return implAs<QeGeBoundBlock2dImpl>()->isBox(); }

bool QeGeBoundBlock2d::contains(const QeGePoint2d& point) const
{
  return implAs<QeGeBoundBlock2dImpl>()->contains(point);
}

// ---------------------------------------------------------------------------

QeGePointOnCurve2d::QeGePointOnCurve2d() { setImpl(new QeGePointOnCurve2dImpl()); }

// Keeps the address of the caller's curve, so the curve must outlive this object or be replaced
// through setCurve before it goes away.
QeGePointOnCurve2d::QeGePointOnCurve2d(const QeGeCurve2d& curve, double param)
{
  setImpl(new QeGePointOnCurve2dImpl(&curve, param));
}

const QeGeCurve2d* QeGePointOnCurve2d::curve() const { return implAs<QeGePointOnCurve2dImpl>()->curve(); }
double QeGePointOnCurve2d::parameter() const { return implAs<QeGePointOnCurve2dImpl>()->parameter(); }
QeGePoint2d QeGePointOnCurve2d::point() const { return implAs<QeGePointOnCurve2dImpl>()->point(); }
QeGePoint2d QeGePointOnCurve2d::point(double param) { return implAs<QeGePointOnCurve2dImpl>()->point(param); }

// Changes the curve only. The parameter keeps its value and is read on the new curve from then on.
QeGePointOnCurve2d& QeGePointOnCurve2d::setCurve(const QeGeCurve2d& curve)
{
  implAs<QeGePointOnCurve2dImpl>()->setCurve(&curve);
  return *this;
}

QeGePointOnCurve2d& QeGePointOnCurve2d::setParameter(double param)
{
  implAs<QeGePointOnCurve2dImpl>()->setParameter(param);
  return *this;
}
