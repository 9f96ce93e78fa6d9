/*
 * Evaluates a 3D curve by running a parameter through a 2D curve and then through a surface, both
 * owned copies. The parameter interval is that of the 2D curve. evalPoint first wraps parameters
 * on closed curves, while surfacePointAt maps them as they are and is what wrap, isClosed and the
 * end points build on. paramOf goes the other way, from the surface's parameters back to the
 * curve's.
 */
#include "geometry/surfaces/QeGeSurfaceCurve2dTo3dImpl.h"

#include "geometry/QeGeCurve2d.h"
#include "geometry/QeGeCurve2dImpl.h"
#include "geometry/QeGeSurface.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {
// copy() hands over a new object as a base pointer; the unique_ptr takes ownership at once.
std::unique_ptr<QeGeCurve2d> copyOf(const QeGeCurve2d& curve)
{
  return std::unique_ptr<QeGeCurve2d>(static_cast<QeGeCurve2d*>(curve.copy()));
}

std::unique_ptr<QeGeSurface> copyOf(const QeGeSurface& surface)
{
  return std::unique_ptr<QeGeSurface>(static_cast<QeGeSurface*>(surface.copy()));
}
} // namespace

QeGeSurfaceCurve2dTo3dImpl::QeGeSurfaceCurve2dTo3dImpl(const QeGeCurve2d& curve, const QeGeSurface& surface)
    : m_curve(copyOf(curve)), m_surface(copyOf(surface))
{
}

// Copies both parts deeply, so transforming or reversing one curve does not reach the other.
QeGeSurfaceCurve2dTo3dImpl::QeGeSurfaceCurve2dTo3dImpl(const QeGeSurfaceCurve2dTo3dImpl& other)
    : QeGeCurve3dImpl(other), m_curve(copyOf(*other.m_curve)), m_surface(copyOf(*other.m_surface))
{
}

// Defined here, where the curve and surface types are complete, as a unique_ptr needs in order to
// delete them.
QeGeSurfaceCurve2dTo3dImpl::~QeGeSurfaceCurve2dTo3dImpl() = default;

bool QeGeSurfaceCurve2dTo3dImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGeEntityId::kSurfaceCurve2dTo3d || QeGeCurve3dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeSurfaceCurve2dTo3dImpl::type() const { return QeGeEntityId::kSurfaceCurve2dTo3d; }

QeGeEntity3dImpl* QeGeSurfaceCurve2dTo3dImpl::copy() const { return new QeGeSurfaceCurve2dTo3dImpl(*this); }

// Only the surface moves: the 2D curve lives in parameter space, and the 3D curve follows from
// evaluating it on the moved surface.
QeGeEntity3dImpl& QeGeSurfaceCurve2dTo3dImpl::transformBy(const QeGeMatrix3d& m)
{
  m_surface->transformBy(m);
  return *this;
}

bool QeGeSurfaceCurve2dTo3dImpl::isOn(const QeGePoint3d&, const QeGeTolerance&) const
{
  qeGeReportError(3);
  return false;
}

void QeGeSurfaceCurve2dTo3dImpl::getInterval(QeGeInterval& interval) const { m_curve->getInterval(interval); }

QeGeCurve3dImpl& QeGeSurfaceCurve2dTo3dImpl::reverseParam()
{
  m_curve->reverseParam();
  return *this;
}

// Brings a parameter into the interval by whole periods when the curve is closed. On a closed
// curve over 0 to 2, 5 becomes 5 - 2 * 2 = 1 and -1 becomes 1, while both bounds stay as they are.
double QeGeSurfaceCurve2dTo3dImpl::wrap(double param) const
{
  QeGeInterval interval;
  m_curve->getInterval(interval);
  const double period = interval.length();
  // Unbounded, empty or open curves and non-finite parameters pass through unchanged. isClosed
  // must not use evalPoint, which would call wrap again without end.
  if (!interval.isBounded() || !(period > 0.0) || !std::isfinite(param) || !isClosed(QeGeTolerance(1e-4, 1e-4)))
    return param;
  // Whole periods at once: a far parameter must not loop for ever.
  if (param < interval.lowerBound())
    param += std::ceil((interval.lowerBound() - param) / period) * period;
  else if (param > interval.upperBound())
    param -= std::ceil((param - interval.upperBound()) / period) * period;
  return param;
}

QeGePoint3d QeGeSurfaceCurve2dTo3dImpl::surfacePointAt(double param) const
{
  return m_surface->evalPoint(m_curve->evalPoint(param));
}

QeGePoint3d QeGeSurfaceCurve2dTo3dImpl::evalPoint(double param) const { return surfacePointAt(wrap(param)); }

QeGePoint3d QeGeSurfaceCurve2dTo3dImpl::evalPoint(double param, int numDeriv, QeGeVector3dArray& derivatives) const
{
  if (numDeriv > 1) {
    qeGeReportError(3);
    derivatives.resize(numDeriv);
    return evalPoint(param);
  }
  derivatives.resize(numDeriv < 0 ? 0 : numDeriv);
  const double t = wrap(param);
  if (numDeriv == 1) {
    QeGeInterval interval;
    m_curve->getInterval(interval);
    const QeGePoint3d here = surfacePointAt(t);
    // A difference over a step of 0.0001, taken backwards at the upper bound. It is normalized
    // below, so the derivative gives direction but not speed.
    QeGeVector3d d = std::fabs(t - interval.upperBound()) > 1e-10 ? surfacePointAt(t + 0.0001) - here
                                                                  : here - surfacePointAt(t - 0.0001);
    d.normalize(QeGeContext::gTol);
    derivatives[0] = d;
    return here;
  }
  return surfacePointAt(t);
}

double QeGeSurfaceCurve2dTo3dImpl::paramOf(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  QeGePoint2d uv = m_surface->paramOf(point, tol);
  // An infinite coordinate is treated as the surface finding no parameter; the search then runs
  // once more with tolerances 1e5 times larger.
  if (std::isinf(uv.x) || std::isinf(uv.y)) {
    uv = m_surface->paramOf(point, QeGeTolerance(tol.equalVector() * 1e5, tol.equalPoint() * 1e5));
    if (std::isinf(uv.x) || std::isinf(uv.y)) {
      // The 0.0 returned after the report may also be a valid parameter, so the value alone does
      // not show failure.
      qeGeReportError(145);
      return 0.0;
    }
  }
  const bool closedU = m_surface->isClosedInU();
  const bool closedV = m_surface->isClosedInV();
  // On a closed surface a point has many parameters, one period apart, and the surface may answer
  // one that the 2D curve does not pass. The curve's sampled bounds in parameter space decide
  // which to use.
  if (closedU || closedV) {
    QeGeInterval envU, envV, interval;
    m_surface->getEnvelope(envU, envV);
    m_curve->getInterval(interval);
    QeGePoint2dArray samples;
    QeGeDoubleArray params;
    m_curve->getSamplePoints(interval.lowerBound(), interval.upperBound(), 0.0, samples, params);
    if (samples.length() > 0) {
      QeGePoint2d lo = samples.at(0), hi = samples.at(0);
      for (std::uint32_t i = 1; i < samples.length(); ++i) {
        const QeGePoint2d& s = samples.at(i);
        lo.x = std::min(lo.x, s.x), lo.y = std::min(lo.y, s.y);
        hi.x = std::max(hi.x, s.x), hi.y = std::max(hi.y, s.y);
      }
      const double e = tol.equalPoint();
      // Brings a periodic coordinate next to the curve's own range.
      auto shift = [e](double c, double mn, double mx, double period) {
        if (!(period > 0.0))
          return c;
        // With range 5 to 8 and period 6, c = 1 is raised by one period to 7, inside the range.
        if (c > mx + e)
          c -= std::ceil((c - mx - e) / period) * period;
        if (c < mn - e)
          c += std::ceil((mn - e - c) / period) * period;
        // When neither copy falls in the range, the nearer one wins. With range 5 to 6 and period
        // 6, 4.5 was raised to 10.5, which is 4.5 above the range, while 4.5 lies 0.5 below, so it
        // goes back.
        if (c > mx + e && mn - (c - period) < c - mx)
          c -= period;
        return c;
      };
      if (closedU)
        uv.x = shift(uv.x, lo.x, hi.x, envU.length());
      if (closedV)
        uv.y = shift(uv.y, lo.y, hi.y, envV.length());
    }
  }
  return m_curve->paramOf(uv, tol);
}

// Compares the ends in 3D, not in parameter space: a full circle of latitude on a sphere is closed
// although its 2D ends lie a period apart.
bool QeGeSurfaceCurve2dTo3dImpl::isClosed(const QeGeTolerance& tol) const
{
  QeGeInterval interval;
  m_curve->getInterval(interval);
  return surfacePointAt(interval.lowerBound()).isEqualTo(surfacePointAt(interval.upperBound()), tol);
}

bool QeGeSurfaceCurve2dTo3dImpl::hasStartPoint(QeGePoint3d& point) const
{
  QeGeInterval interval;
  m_curve->getInterval(interval);
  point = surfacePointAt(interval.lowerBound());
  return true;
}

bool QeGeSurfaceCurve2dTo3dImpl::hasEndPoint(QeGePoint3d& point) const
{
  QeGeInterval interval;
  m_curve->getInterval(interval);
  point = surfacePointAt(interval.upperBound());
  return true;
}

// Appends points in rising parameter order, both ends included, without clearing the arrays.
// approxEps bounds the distance between neighbouring points, not the deviation from the curve.
void QeGeSurfaceCurve2dTo3dImpl::appendSamplePoints(double fromParam, double toParam, double approxEps,
                                                    QeGePoint3dArray& points, QeGeDoubleArray* params) const
{
  if (std::fabs(approxEps) <= 1e-10) {
    QeGePoint3dArray probe;
    getSamplePoints(10, probe);
    double extent = 0.0;
    if (probe.length() > 0) {
      QeGePoint3d lo = probe.at(0), hi = probe.at(0);
      for (std::uint32_t i = 1; i < probe.length(); ++i) {
        const QeGePoint3d& p = probe.at(i);
        lo.set(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi.set(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
      }
      extent = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
    }
    // An approxEps near zero means choose one: a hundredth of the probe's largest side, so an
    // extent of 50 gives 0.5. The floor keeps it above zero when the probe collapses to a point.
    approxEps = std::max(extent / 100.0, 5e-10);
  }
  // Also rejects NaN, and throws before anything is appended.
  if (!(fromParam < toParam))
    throw QeError(eQeInvalidInput);
  const QeGeTolerance tol(approxEps, approxEps);
  auto append = [&](double t, const QeGePoint3d& p) {
    points.append(p);
    if (params)
      params->append(t);
  };
  // Halves a span until its ends are within the tolerance or its parameter width reaches 1e-10. It
  // appends interior midpoints only, between the two recursive calls, which keeps the order and
  // avoids repeating ends.
  std::function<void(double, const QeGePoint3d&, double, const QeGePoint3d&)> subdivide =
      [&](double a, const QeGePoint3d& pa, double b, const QeGePoint3d& pb) {
        if (pa.isEqualTo(pb, tol) || b - a <= 1e-10)
          return;
        const double m = (a + b) / 2;
        const QeGePoint3d pm = evalPoint(m);
        subdivide(a, pa, m, pm);
        append(m, pm);
        subdivide(m, pm, b, pb);
      };
  const QeGePoint3d start = evalPoint(fromParam), end = evalPoint(toParam);
  // The middle is taken up front because the ends of a closed curve coincide, and subdividing the
  // whole span would stop at once.
  const double mid = (fromParam + toParam) / 2;
  const QeGePoint3d middle = evalPoint(mid);
  append(fromParam, start);
  subdivide(fromParam, start, mid, middle);
  append(mid, middle);
  subdivide(mid, middle, toParam, end);
  append(toParam, end);
}

// Trims the 2D curve, whose interval is this curve's own, and passes on its answer.
bool QeGeSurfaceCurve2dTo3dImpl::setInterval(const QeGeInterval& interval)
{
  return static_cast<QeGeCurve2dImpl*>(m_curve->impl())->setInterval(interval);
}
