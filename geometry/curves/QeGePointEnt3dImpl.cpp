/*
 * Implements the 3D point entities: a free position that stores its coordinates, and a point given
 * by a curve pointer and a parameter. Type tests climb the class chain through isDerivedFrom,
 * while equality asks for the same type id on both sides. For the point on a curve, the overloads
 * taking a curve or a parameter store them and then go on to the overload without them, so the
 * object remains at the new place.
 */
#include "geometry/curves/QeGePointEnt3dImpl.h"

#include "geometry/QeGeCurve3d.h"
#include "geometry/QeGeCurve3dImpl.h"

#include <cmath>

bool QeGePointEnt3dImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kPointEnt3d || QeGeEntity3dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGePointEnt3dImpl::type() const { return QeGe::kPointEnt3d; }

QeGeEntity3dImpl* QeGePointEnt3dImpl::copy() const
{
  notImplemented(u"QeGePointEnt3dImpl::copy");
  return nullptr;
}

QeGePoint3d QeGePointEnt3dImpl::point3d() const
{
  notImplemented(u"QeGePointEnt3dImpl::point3d");
  return QeGePoint3d::kOrigin;
}

// ---------------------------------------------------------------------------

bool QeGePosition3dImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kPosition3d || QeGePointEnt3dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGePosition3dImpl::type() const { return QeGe::kPosition3d; }

// The new object holds its own coordinates and shares nothing with this one.
QeGeEntity3dImpl* QeGePosition3dImpl::copy() const { return new QeGePosition3dImpl(*this); }

bool QeGePosition3dImpl::isEqualTo(const QeGeEntity3dImpl* other, const QeGeTolerance& tol) const
{
  // The order of the tests matters: null is ruled out first, then another type, and only then is
  // the cast to a position valid.
  return other && other->type() == type() &&
         m_point.isEqualTo(static_cast<const QeGePosition3dImpl*>(other)->m_point, tol);
}

// Returns the object itself, so calls can be chained.
QeGePosition3dImpl& QeGePosition3dImpl::set(double x, double y, double z)
{
  m_point.set(x, y, z);
  return *this;
}

QeGePosition3dImpl& QeGePosition3dImpl::set(const QeGePoint3d& point)
{
  m_point = point;
  return *this;
}

// ---------------------------------------------------------------------------

bool QeGePointOnCurve3dImpl::isEqualTo(const QeGeEntity3dImpl* other, const QeGeTolerance& tol) const
{
  if (!other || other->type() != type())
    return false;
  const auto* o = static_cast<const QeGePointOnCurve3dImpl*>(other);
  // The parameter difference is measured against the point tolerance, whatever unit the curve's
  // parameter has.
  if (std::fabs(m_param - o->m_param) > tol.equalPoint())
    return false;
  // If either side lacks a curve, the points are equal only when both do; past this line both
  // pointers can be dereferenced.
  if (!m_curve || !o->m_curve)
    return m_curve == o->m_curve;
  return m_curve->isEqualTo(*o->m_curve, tol);
}

// Replaces both stored values, so a later point() without arguments gives the same place again.
QeGePoint3d QeGePointOnCurve3dImpl::point(const QeGeCurve3d* curve, double param)
{
  m_curve = curve;
  m_param = param;
  return point();
}

// Needs a curve set beforehand, since only the parameter is replaced.
QeGePoint3d QeGePointOnCurve3dImpl::point(double param)
{
  m_param = param;
  return point();
}

QeGeVector3d QeGePointOnCurve3dImpl::deriv(int order, const QeGeCurve3d* curve, double param)
{
  m_curve = curve;
  m_param = param;
  return deriv(order);
}

QeGeVector3d QeGePointOnCurve3dImpl::deriv(int order, double param)
{
  m_param = param;
  return deriv(order);
}

QeGeVector3d QeGePointOnCurve3dImpl::deriv(int) const
{
  notImplemented(u"QeGePointOnCurve3dImpl::deriv");
  return QeGeVector3d();
}

bool QeGePointOnCurve3dImpl::isSingular(const QeGeTolerance&) const
{
  notImplemented(u"QeGePointOnCurve3dImpl::isSingular");
  return false;
}

bool QeGePointOnCurve3dImpl::curvature(double param, double& result)
{
  m_param = param;
  return curvature(result);
}

bool QeGePointOnCurve3dImpl::curvature(double&) const
{
  notImplemented(u"QeGePointOnCurve3dImpl::curvature");
  return false;
}
