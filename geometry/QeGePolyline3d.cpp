/*
 * Attaches a QeGePolyline3dImpl in each constructor and answers the other calls by fetching it
 * with implAs and passing the arguments on. The copy constructor builds a new implementation from
 * the other polyline's instead of sharing its pointer. Indexes and parameters are not checked at
 * this level; they reach the implementation as given.
 */
#include "geometry/QeGePolyline3d.h"

#include "geometry/curves/QeGePolyline3dImpl.h"

QeGePolyline3d::QeGePolyline3d() { setImpl(new QeGePolyline3dImpl()); }

QeGePolyline3d::QeGePolyline3d(const QeGePolyline3d& other)
{
  setImpl(new QeGePolyline3dImpl(*other.implAs<QeGePolyline3dImpl>()));
}

QeGePolyline3d::QeGePolyline3d(const QeGePoint3dArray& vertices) { setImpl(new QeGePolyline3dImpl(vertices)); }

QeGePolyline3d::QeGePolyline3d(int count, const QeGePoint3d* points)
{
  setImpl(new QeGePolyline3dImpl(count, points));
}

QeGePolyline3d::QeGePolyline3d(const QeGeCurve3d& curve, double approxEps)
{
  // The static_cast has no runtime check: it relies on the curve carrying a QeGeCurve3dImpl.
  setImpl(new QeGePolyline3dImpl(*static_cast<const QeGeCurve3dImpl*>(curve.impl()), approxEps));
}

QeGePolyline3d& QeGePolyline3d::operator=(const QeGePolyline3d& other)
{
  if (this == &other)
    return *this;
  // The implementations are assigned directly only when both sides are polylines; another pairing
  // is left to the base class assignment.
  if (bothOfType(other, QeGe::kPolyline3d))
    *implAs<QeGePolyline3dImpl>() = *other.implAs<QeGePolyline3dImpl>();
  else
    QeGeEntity3d::operator=(other);
  return *this;
}

int QeGePolyline3d::numFitPoints() const { return implAs<QeGePolyline3dImpl>()->vertexCount(); }
QeGePoint3d QeGePolyline3d::fitPointAt(int index) const { return implAs<QeGePolyline3dImpl>()->vertexAt(index); }

QeGePolyline3d& QeGePolyline3d::setFitPointAt(int index, const QeGePoint3d& point)
{
  implAs<QeGePolyline3dImpl>()->setVertexAt(index, point);
  return *this;
}

const QeGePoint3dArray& QeGePolyline3d::vertices() const { return implAs<QeGePolyline3dImpl>()->vertices(); }

QeGePoint3d QeGePolyline3d::evalPoint(double param, int& segmentIndex) const
{
  return implAs<QeGePolyline3dImpl>()->pointAtLength(param, segmentIndex);
}
