/*
 * Presents a list of curves as one curve by forwarding to a QeGeCompositeCurve3dImpl, which keeps
 * the list and converts between parameters of the whole and of a single segment.
 */
#include "geometry/QeGeCompositeCurve3d.h"

QeGeCompositeCurve3d::QeGeCompositeCurve3d() { setImpl(new QeGeCompositeCurve3dImpl()); }

QeGeCompositeCurve3d::QeGeCompositeCurve3d(const QeGeCurve3dSharedPtrArray& curves)
{
  setImpl(new QeGeCompositeCurve3dImpl(curves));
}

QeGeCompositeCurve3d::QeGeCompositeCurve3d(const QeGeCompositeCurve3d& other)
{
  setImpl(new QeGeCompositeCurve3dImpl(*other.implAs<QeGeCompositeCurve3dImpl>()));
}

QeGeCompositeCurve3d& QeGeCompositeCurve3d::operator=(const QeGeCompositeCurve3d& other)
{
  // Assignment copies into the existing implementation without a type test, so both objects must
  // hold a QeGeCompositeCurve3dImpl.
  if (this != &other)
    *implAs<QeGeCompositeCurve3dImpl>() = *other.implAs<QeGeCompositeCurve3dImpl>();
  return *this;
}

void QeGeCompositeCurve3d::getCurveList(QeGeCurve3dSharedPtrArray& curves) const
{
  implAs<QeGeCompositeCurve3dImpl>()->getCurveList(curves);
}

QeGeCompositeCurve3d& QeGeCompositeCurve3d::setCurveList(const QeGeCurve3dSharedPtrArray& curves)
{
  implAs<QeGeCompositeCurve3dImpl>()->setCurveList(curves);
  return *this;
}

// The result is complete only together with segment, which is written here and is the input that
// localToGlobalParam needs for the way back.
double QeGeCompositeCurve3d::globalToLocalParam(double param, int& segment) const
{
  return implAs<QeGeCompositeCurve3dImpl>()->globalToLocalParam(param, segment);
}

double QeGeCompositeCurve3d::localToGlobalParam(double param, int segment) const
{
  return implAs<QeGeCompositeCurve3dImpl>()->localToGlobalParam(param, segment);
}
