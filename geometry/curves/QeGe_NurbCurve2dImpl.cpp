/*
 * Gives the plane a NURBS curve by forwarding to a 3D implementation of dimension 2 held in
 * m_impl. Arguments are lifted to z = 0 on the way in and results lose their z on the way out,
 * while knots, weights and parameters pass unchanged. The object owns m_impl from construction to
 * destruction, so methods use it without a null test. Intersection with a line is the exception to
 * plain forwarding: it hands the SISL curve to the adapter itself.
 */
#include "geometry/curves/QeGe_NurbCurve2dImpl.h"

#include "geometry/QeGeLine2d.h"
#include "geometry/QeGeLine3d.h"
#include "geometry/QeGeLinearEnt2d.h"
#include "geometry/QeGeNurbCurve2d.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "geometry/QeGeNotImplemented.h"
#include "geometry/curves/QeGe_NurbCurve3dImpl.h"
#include "geometry/spline/QeGeSislAdapter.h"

#include <memory>
#include <vector>

namespace {
// The overloads of in lift points, vectors and point arrays to z = 0, and out drops z. The inner
// curve stores two coordinates for each control point, so nothing is lost in either direction.
QeGePoint3d in(const QeGePoint2d& p) { return QeGePoint3d(p.x, p.y, 0.0); }
QeGeVector3d in(const QeGeVector2d& v) { return QeGeVector3d(v.x, v.y, 0.0); }
QeGePoint2d out(const QeGePoint3d& p) { return QeGePoint2d(p.x, p.y); }

QeGePoint3dArray in(const QeGePoint2dArray& a)
{
  QeGePoint3dArray r;
  for (size_t i = 0; i < a.length(); ++i)
    r.append(in(a[i]));
  return r;
}
} // namespace

// The argument 2 is the dimension: the inner curve then keeps x and y alone and answers z as 0.
QeGe_NurbCurve2dImpl::QeGe_NurbCurve2dImpl() : m_impl(new QeGe_NurbCurve3dImpl(2)) {}

// Copies the inner curve too, since each object deletes its own m_impl.
QeGe_NurbCurve2dImpl::QeGe_NurbCurve2dImpl(const QeGe_NurbCurve2dImpl& other)
  : QeGeSplineEnt2dImpl(other), m_impl(new QeGe_NurbCurve3dImpl(*other.m_impl))
{
}

QeGe_NurbCurve2dImpl& QeGe_NurbCurve2dImpl::operator=(const QeGe_NurbCurve2dImpl& other)
{
  if (this != &other) {
    // Assigns into the existing inner object and does not swap pointers, so a reference handed out
    // by curve3d stays valid.
    QeGeSplineEnt2dImpl::operator=(other);
    *m_impl = *other.m_impl;
  }
  return *this;
}

QeGe_NurbCurve2dImpl::~QeGe_NurbCurve2dImpl() { delete m_impl; }

bool QeGe_NurbCurve2dImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kNurbCurve2d || QeGeSplineEnt2dImpl::isDerivedFrom(id);
}

QeGeEntityId QeGe_NurbCurve2dImpl::type() const { return QeGe::kNurbCurve2d; }
QeGeEntity2dImpl* QeGe_NurbCurve2dImpl::copy() const { return new QeGe_NurbCurve2dImpl(*this); }

void QeGe_NurbCurve2dImpl::getInterval(QeGeInterval& interval, QeGePoint2d& start, QeGePoint2d& end) const
{
  m_impl->getInterval(interval);
  start = startPoint();
  end = endPoint();
}

void QeGe_NurbCurve2dImpl::getInterval(QeGeInterval& interval) const { m_impl->getInterval(interval); }

// The plane's matrix acts on x and y of the curve of dimension 2; z stays.
QeGeEntity2dImpl& QeGe_NurbCurve2dImpl::transformBy(const QeGeMatrix2d& m)
{
  // Row and column 2 of the plane's matrix, the homogeneous ones, go to index 3 of the spatial
  // matrix. The shift m(0, 2), for example, lands in entry[0][3], where the 3D transform expects
  // its translation.
  static constexpr int kAxis[3] = {0, 1, 3};
  QeGeMatrix3d spatial;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      spatial.entry[kAxis[row]][kAxis[col]] = m(row, col);
  m_impl->transformBy(spatial);
  return *this;
}

QeGeCurve2dImpl& QeGe_NurbCurve2dImpl::reverseParam()
{
  m_impl->reverseParam();
  return *this;
}

bool QeGe_NurbCurve2dImpl::setInterval(const QeGeInterval& interval) { return m_impl->setInterval(interval); }
double QeGe_NurbCurve2dImpl::paramOf(const QeGePoint2d& point, const QeGeTolerance& tol) const
{
  // The inner search returns the parameter of the nearest curve point, so a point off the curve
  // still gets an answer.
  return m_impl->paramOf(in(point), tol);
}
bool QeGe_NurbCurve2dImpl::isClosed(const QeGeTolerance& tol) const { return m_impl->isClosed(tol); }
bool QeGe_NurbCurve2dImpl::isPeriodic(double& period) const { return m_impl->isPeriodic(period); }
double QeGe_NurbCurve2dImpl::length(double fromParam, double toParam, const QeGeTolerance& tol) const
{
  return m_impl->length(fromParam, toParam, tol);
}

bool QeGe_NurbCurve2dImpl::isLinear(QeGeLine2d& line, const QeGeTolerance& tol) const
{
  // The line is written even when the answer is false; it then comes from a default QeGeLine3d, so
  // callers should use it only after true.
  QeGeLine3d line3d;
  const bool linear = m_impl->isLinear(line3d, tol);
  const QeGePoint3d p = line3d.pointOnLine();
  const QeGeVector3d d = line3d.direction();
  line = QeGeLine2d(QeGePoint2d(p.x, p.y), QeGeVector2d(d.x, d.y));
  return linear;
}

void QeGe_NurbCurve2dImpl::getSplitCurves(double param, QeGeCurve2d*& piece1, QeGeCurve2d*& piece2) const
{
  // The inner curve returns up to two new 3D curves. Each is taken over by a unique_ptr, read out
  // as a definition, rebuilt as a 2D curve and freed at the end of its turn. The caller owns the
  // 2D results.
  QeGeCurve3d* pieces3d[2] = {nullptr, nullptr};
  m_impl->getSplitCurves(param, pieces3d[0], pieces3d[1]);
  QeGeCurve2d* pieces[2] = {nullptr, nullptr};
  for (int k = 0; k < 2; ++k) {
    std::unique_ptr<QeGeCurve3d> piece(pieces3d[k]);
    // A missing piece, or one of another kind, leaves its result null.
    if (!piece || !piece->isKindOf(QeGe::kNurbCurve3d))
      continue;
    const auto* nurb = static_cast<const QeGeNurbCurve3d*>(piece.get());
    int degree = 0;
    bool rational = false, periodic = false;
    QeGeKnotVector knots;
    QeGePoint3dArray points;
    QeGeDoubleArray weights;
    // For a polynomial piece the weights come back empty, and set then builds a polynomial 2D
    // curve again.
    nurb->getDefinitionData(degree, rational, periodic, knots, points, weights);
    QeGePoint2dArray points2d;
    for (size_t i = 0; i < points.length(); ++i)
      points2d.append(out(points[i]));
    auto* curve = new QeGeNurbCurve2d();
    static_cast<QeGe_NurbCurve2dImpl*>(curve->impl())->set(degree, knots, points2d, weights, periodic);
    pieces[k] = curve;
  }
  piece1 = pieces[0];
  piece2 = pieces[1];
}

bool QeGe_NurbCurve2dImpl::hasStartPoint(QeGePoint2d& point) const
{
  // Answers true even for an empty curve, whose start point is then the origin given by the inner
  // evalPoint.
  point = startPoint();
  return true;
}

bool QeGe_NurbCurve2dImpl::hasEndPoint(QeGePoint2d& point) const
{
  point = endPoint();
  return true;
}

QeGePoint2d QeGe_NurbCurve2dImpl::evalPoint(double param, int numDeriv, QeGeVector2dArray& derivatives) const
{
  QeGeVector3dArray d3;
  const QeGePoint3d p = m_impl->evalPoint(param, numDeriv, d3);
  // The old contents are dropped, so index 0 holds the first derivative, index 1 the second. The
  // array stays empty when the inner curve cannot be evaluated.
  derivatives.setLogicalLength(0);
  for (size_t i = 0; i < d3.length(); ++i)
    derivatives.append(QeGeVector2d(d3[i].x, d3[i].y));
  return out(p);
}

QeGePoint2d QeGe_NurbCurve2dImpl::evalPoint(double param) const { return out(m_impl->evalPoint(param)); }

void QeGe_NurbCurve2dImpl::appendSamplePoints(double fromParam, double toParam, double approxEps,
                                              QeGePoint2dArray& points, QeGeDoubleArray* params) const
{
  // Points are gathered in a 3D array first and then appended, so what the caller already holds in
  // points stays. The parameters go straight into the caller's array, one for each new point.
  QeGePoint3dArray p3;
  m_impl->appendSamplePoints(fromParam, toParam, approxEps, p3, params);
  for (size_t i = 0; i < p3.length(); ++i)
    points.append(out(p3[i]));
}

bool QeGe_NurbCurve2dImpl::isRational() const { return m_impl->isRational(); }
int QeGe_NurbCurve2dImpl::degree() const { return m_impl->degree(); }
int QeGe_NurbCurve2dImpl::order() const { return m_impl->order(); }
int QeGe_NurbCurve2dImpl::numKnots() const { return m_impl->numKnots(); }
// The reference leads to a cache inside the inner curve, which its next knots call overwrites.
const QeGeKnotVector& QeGe_NurbCurve2dImpl::knots() const { return m_impl->knots(); }
int QeGe_NurbCurve2dImpl::numControlPoints() const { return m_impl->numControlPoints(); }
double QeGe_NurbCurve2dImpl::startParam() const { return m_impl->startParam(); }
double QeGe_NurbCurve2dImpl::endParam() const { return m_impl->endParam(); }
QeGePoint2d QeGe_NurbCurve2dImpl::startPoint() const { return out(m_impl->startPoint()); }
QeGePoint2d QeGe_NurbCurve2dImpl::endPoint() const { return out(m_impl->endPoint()); }
bool QeGe_NurbCurve2dImpl::hasFitData() const { return m_impl->hasFitData(); }
double QeGe_NurbCurve2dImpl::knotAt(int index) const { return m_impl->knotAt(index); }

QeGeSplineEnt2dImpl& QeGe_NurbCurve2dImpl::setKnotAt(int index, double value)
{
  m_impl->setKnotAt(index, value);
  return *this;
}

QeGePoint2d QeGe_NurbCurve2dImpl::controlPointAt(int index) const { return out(m_impl->controlPointAt(index)); }

QeGeSplineEnt2dImpl& QeGe_NurbCurve2dImpl::setControlPointAt(int index, const QeGePoint2d& point)
{
  m_impl->setControlPointAt(index, in(point));
  return *this;
}

int QeGe_NurbCurve2dImpl::numFitPoints() const { return m_impl->numFitPoints(); }

bool QeGe_NurbCurve2dImpl::getFitPointAt(int index, QeGePoint2d& point) const
{
  // Goes through a local 3D point so that the caller's point stays as it was when the index is out
  // of range.
  QeGePoint3d p;
  if (!m_impl->getFitPointAt(index, p))
    return false;
  point = out(p);
  return true;
}

bool QeGe_NurbCurve2dImpl::getFitTangents(QeGeVector2d& start, QeGeVector2d& end) const
{
  QeGeVector3d s, e;
  // The inner curve tells for each end whether its tangent is defined; here the two flags merge
  // into one answer, true if at least one is.
  bool sd = false, ed = false;
  const bool any = m_impl->getFitTangents(s, e, sd, ed);
  start = QeGeVector2d(s.x, s.y);
  end = QeGeVector2d(e.x, e.y);
  return any;
}

double QeGe_NurbCurve2dImpl::weightAt(int index) const { return m_impl->weightAt(index); }
void QeGe_NurbCurve2dImpl::setWeightAt(int index, double weight) { m_impl->setWeightAt(index, weight); }

void QeGe_NurbCurve2dImpl::getDefinitionData(int& degree, bool& rational, bool& periodic, QeGeKnotVector& knots,
                                             QeGePoint2dArray& controlPoints, QeGeDoubleArray& weights) const
{
  QeGePoint3dArray pts;
  m_impl->getDefinitionData(degree, rational, periodic, knots, pts, weights);
  // Replaces the caller's points, whereas appendSamplePoints adds to them.
  controlPoints.setLogicalLength(0);
  for (size_t i = 0; i < pts.length(); ++i)
    controlPoints.append(out(pts[i]));
}

void QeGe_NurbCurve2dImpl::set(int degree, const QeGeKnotVector& knots, const QeGePoint2dArray& controlPoints,
                               const QeGeDoubleArray& weights, bool isPeriodic)
{
  // The inner set checks the counts and reports an error on a mismatch, leaving the curve it had.
  m_impl->set(degree, knots, in(controlPoints), weights, isPeriodic);
}

void QeGe_NurbCurve2dImpl::setWithFitData(int degree, const QeGeKnotVector& knots,
                                          const QeGePoint2dArray& controlPoints, const QeGeDoubleArray& weights,
                                          bool isPeriodic, const QeGePoint2dArray& fitPoints,
                                          const QeGeVector2d& startTangent, const QeGeVector2d& endTangent)
{
  // The order matters: set purges fit data, so attaching the points first would lose them. With
  // control points present the curve follows them and the fit points only accompany it; without
  // them the inner curve is interpolated from the fit points when first needed.
  m_impl->set(degree, knots, in(controlPoints), weights, isPeriodic);
  m_impl->attachFitData(in(fitPoints), in(startTangent), in(endTangent));
}

bool QeGe_NurbCurve2dImpl::addControlPointAt(double, const QeGePoint2d&, double)
{
  // Reports the call as not implemented and returns false, with the curve untouched.
  qeGeNotImplemented(u"QeGe_NurbCurve2dImpl::addControlPointAt", type());
  return false;
}

bool QeGe_NurbCurve2dImpl::deleteControlPointAt(int index) { return m_impl->deleteControlPointAt(index); }
void QeGe_NurbCurve2dImpl::joinWith(const QeGe_NurbCurve2dImpl& other) { m_impl->joinWith(*other.m_impl); }
void QeGe_NurbCurve2dImpl::makeRational(double weight) { m_impl->makeRational(weight); }
void QeGe_NurbCurve2dImpl::makeClosed() { m_impl->makeClosed(); }
void QeGe_NurbCurve2dImpl::makePeriodic() { qeGeNotImplemented(u"QeGe_NurbCurve2dImpl::makePeriodic", type()); }

bool QeGe_NurbCurve2dImpl::intersectWith(const QeGeLinearEnt2d& line, QeGePoint2dArray& points,
                                         const QeGeTolerance& tol, QeGeDoubleArray* params) const
{
  // Results are cleared before the first return, so a false answer comes with empty arrays.
  points.setLogicalLength(0);
  if (params)
    params->setLogicalLength(0);
  // Asking for the count also builds a curve that so far exists only as fit points, which must
  // happen before sislCurve is read below.
  if (m_impl->numControlPoints() == 0)
    return false;
  const QeGePoint2d base = line.pointOnLine();
  // The adapter takes the line as a point and a normal. A line along (1, 0) gets a normal along y,
  // and the crossings are where the curve's offset from base has no part along that normal.
  const QeGeVector2d normal = line.direction().perpVector();
  const double p[2] = {base.x, base.y};
  const double nrm[2] = {normal.x, normal.y};
  std::vector<double> found;
  QeGeSisl::intersectLine2d(m_impl->sislCurve(), p, nrm, tol.equalPoint(), found);
  for (double t : found) {
    // Points are evaluated from the parameters found, so points and params match index by index.
    points.append(evalPoint(t));
    if (params)
      params->append(t);
  }
  return !found.empty();
}
