/*
 * Holds a spline in one of two forms, fit points with end tangents or control points with knots
 * and weights, and queries, draws, splits, audits and files it from that data. Curve queries build
 * a fresh geometry curve through curve() inside onCurve, which turns thrown errors into return
 * codes; no curve is cached. Flag 1 of m_flags and m_knotParameterization say which form is meant,
 * so a method that replaces the data has to set them too. DWG filing is one ordered stream in a
 * hook, while DXF runs a start hook, then the groups by code, then a finish hook.
 */
#include "database/entities/curves/QeDbSpline.h"
#include "database/core/QeDbLoadWarning.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "geometry/QeGeBoundBlock3d.h"
#include "geometry/QeGeCalculatePlane.h"
#include "geometry/QeGeInterval.h"
#include "geometry/curves/QeGe_NurbCurve3dImpl.h"
#include "graphics/gi/QeGiWorldDraw.h"

namespace {


QeRxObjectPtr makeSpline() { return QeRxObjectPtr(QeObjectWithImpl<QeDbSpline, QeDbSplineImpl>::createInstance()); }

// The cast is not checked, so the object passed in has to be a spline.
QeDbSplineImpl* splineOf(const QeDbObject* o) { return static_cast<QeDbSplineImpl*>(o->impl()); }

template <class T>
QeArray<T> toArray(const std::vector<T>& values) {
  QeArray<T> array;
  array.reserve(static_cast<typename QeArray<T>::size_type>(values.size()));
  for (const T& v : values) array.append(v);
  return array;
}

// Fit points as a file gives them: repeats dropped, points off the world
// or too far apart refused.
bool keepFitPoint(std::vector<QeGePoint3d>& kept, const QeGePoint3d& p) {
  // A false result refuses the point without storing it. A true result can also mean that a repeat
  // was dropped, so it tells whether the data is sound and not whether the list grew.
  if (p.asVector().length() > 1e31) return false;
  if (!kept.empty()) {
    const double gap = (p - kept.back()).length();
    if (gap > 1e16) return false;
    // The gap runs from the last point kept, not the last one read: of points at 0, 6e-11 and
    // 1.2e-10 along a line the second is dropped and the third stays.
    if (gap < 1e-10) return true;
  }
  kept.push_back(p);
  return true;
}

// Turns the held kind into its bit of DXF group 70, for example 1 into 64 and 15 into 256. It has
// to mirror kKinds in readGroup. An unknown kind gives 0, and writeDxf then leaves out bit 1024 as
// well.
int knotParameterizationFlag(std::int32_t kind) {
  switch (kind) {
    case 0: return 32;
    case 1: return 64;
    case 2: return 128;
    case 15: return 256;
    case 16: return 512;
    default: return 0;
  }
}

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbSpline, QeDbCurve, u"AcDbSpline", makeSpline)
QEDB_DEFINE_MEMBERS(QeDbSplinePE, QeRxObject, u"QeDbSplinePE", QE_RX_NO_CONS)

namespace {
// The extension attached to the spline's class, if any.
QeSmartPtr<QeDbSplinePE> attachedExtension(const QeDbSpline* spline) {
  // The cast is tried only when the extension class has a descriptor. A null result sends
  // paramAtPoint and enclosedArea to their own computation.
  return QeDbSplinePE::desc() ? QeSmartPtr<QeDbSplinePE>::cast(spline) : QeSmartPtr<QeDbSplinePE>();
}
}  // namespace

// ---------------------------------------------------------------------------
// Implementation

QeDbSplineImpl::QeDbSplineImpl() {
  // A new spline already makes a curve: two fit points one unit apart with both tangents along x.
  // Code that fills the lists by appending must clear these first.
  m_fitPoints = {QeGePoint3d(0.0, 0.0, 0.0), QeGePoint3d(1.0, 0.0, 0.0)};
  m_startTangent = QeGeVector3d(1.0, 0.0, 0.0);
  m_endTangent = QeGeVector3d(1.0, 0.0, 0.0);
  m_flags = 1;
}

// Compares the ends of the fit points, or of the control points when there are none. Ends less
// than 1e-6 apart count as closed, and so does a single point. It throws when both lists are
// empty, so the filing code checks for points before it calls.
bool QeDbSplineImpl::closedTest() const {
  const std::vector<QeGePoint3d>& points = m_fitPoints.empty() ? m_controlPoints : m_fitPoints;
  if (points.empty()) throw QeError(eQeDegenerateGeometry);
  return (points.front() - points.back()).length() < 1e-6;
}

// Returns 1 and sets the normal when the points span one plane, 0 when the calculation answers 12,
// and 2 otherwise, as for fewer than three points. getPlane reports 0 as non-coplanar and 2 as
// degenerate. The normal is left alone unless the answer is 1.
int QeDbSplineImpl::planarity(QeGeVector3d& normal) const {
  QeGePoint3dArray points;
  if (!m_fitPoints.empty()) {
    for (const QeGePoint3d& p : m_fitPoints) points.append(p);
    // A tangent can lead the curve out of the plane of its fit points, so each one joins the test
    // as a point one tangent away from its end. Two fit points with two tangents thus give four
    // points, enough for a normal unless they lie on one line.
    if (!m_endTangent.isZeroLength()) points.append(m_fitPoints.back() + m_endTangent);
    if (!m_startTangent.isZeroLength()) points.append(m_fitPoints.front() + m_startTangent);
  } else {
    for (const QeGePoint3d& p : m_controlPoints) points.append(p);
  }
  QeGeVector3d n(0.0, 0.0, 1.0);
  const int rc = points.size() < 3 ? -1 : qeGeCalculateNormal(points, &n);
  if (rc == 0) {
    // Turned up so that a spline in a plane parallel to world XY has the same normal whichever way
    // it winds. The comparison is exact: a normal merely close to -Z is kept as it is.
    if (n.x == 0.0 && n.y == 0.0 && n.z == -1.0) n = QeGeVector3d(0.0, 0.0, 1.0);
    normal = n;
    return 1;
  }
  return rc == 12 ? 0 : 2;
}

// True only for fit data with no control points beside it, flag 1 set and a square-root or uniform
// parameterization. curve() then passes the parameterization on, and writeDxf sends out the
// control points the fit makes.
bool QeDbSplineImpl::fitsByParameterization() const {
  return m_controlPoints.empty() && m_fitPoints.size() >= 2 && (m_flags & 1) &&
         (m_knotParameterization == QeGe_NurbCurve3dImpl::kSqrtChord ||
          m_knotParameterization == QeGe_NurbCurve3dImpl::kUniform);
}

// Builds the curve anew on each call, so a change to the stored lists shows at once, but a caller
// with several questions should keep the result. Control points win when both lists are filled.
// Errors of the geometry library reach the caller.
QeGeNurbCurve3d QeDbSplineImpl::curve() const {
  QeGeNurbCurve3d c;
  if (m_controlPoints.empty() && m_fitPoints.size() >= 2) {
    c.setFitData(toArray(m_fitPoints), m_startTangent, m_endTangent, QeGeTolerance(m_fitTolerance, m_fitTolerance));
    // A file gives no tangent as a zero vector.
    c.setFitTangents(m_startTangent, m_endTangent, !m_startTangent.isZeroLength(), !m_endTangent.isZeroLength());
    if (fitsByParameterization()) c.setFitKnotParameterization(m_knotParameterization);
    return c;
  }
  const QeGeKnotVector knots(static_cast<int>(m_knots.size()), m_knots.data(), m_knotTolerance);
  QeGeDoubleArray weights;
  // Weights count only when there is one for each control point; with a list of another length the
  // curve is built without weights.
  if (m_rational && m_weights.size() == m_controlPoints.size()) weights = toArray(m_weights);
  c.set(m_degree, knots, toArray(m_controlPoints), weights, m_periodic);
  return c;
}

// Copies the curve's members one by one and leaves the base class data alone. A member added to
// the curve's definition has to be added here too.
void QeDbSplineImpl::copyCurveFrom(const QeDbSplineImpl& o) {
  m_degree = o.m_degree;
  m_rational = o.m_rational;
  m_periodic = o.m_periodic;
  m_knots = o.m_knots;
  m_knotTolerance = o.m_knotTolerance;
  m_controlPoints = o.m_controlPoints;
  m_weights = o.m_weights;
  m_controlTolerance = o.m_controlTolerance;
  m_fitPoints = o.m_fitPoints;
  m_startTangent = o.m_startTangent;
  m_endTangent = o.m_endTangent;
  m_fitTolerance = o.m_fitTolerance;
  m_flags = o.m_flags;
  m_knotParameterization = o.m_knotParameterization;
  m_normal = o.m_normal;
}

// Checks splines of control points only. Message 710 is for points that all lie within 1e-8 of
// their neighbours, which includes a single point or none, and 711 is for knots that decrease. The
// knots are looked at only once two neighbouring points are found apart.
void QeDbSplineImpl::audit(QeAuditInfo* auditInfo) {
  QeDbEntityImpl::audit(auditInfo);
  if (!auditInfo || !m_fitPoints.empty()) return;
  bool apart = false;
  for (std::size_t i = 1; i < m_controlPoints.size() && !apart; ++i)
    apart = (m_controlPoints[i] - m_controlPoints[i - 1]).length() > 1e-8;
  int message = 0;
  if (apart) {
    if (m_knots.size() < 2) return;
    // Equal neighbours pass, since a NURBS may repeat its knots: 0, 0, 0, 1, 1, 1 is accepted,
    // while 0, 1, 0.5 gives 711.
    for (std::size_t i = 1; i < m_knots.size() && !message; ++i)
      if (m_knots[i] < m_knots[i - 1]) message = 711;
  } else {
    message = 710;
  }
  if (!message) return;
  QeDbObjectPtr self;
  if (objectId().openObject(self, QeDb::kForRead, true) != 0) return;
  QeDbDatabase* db = database();
  auditInfo->printErrorForObject(self.get(), qedbFormatMessage(db, message), qedbFormatMessage(db, 497),
                                 qedbFormatMessage(db, 516));
  auditInfo->addErrorsFound(1);
  if (!auditInfo->isFixing()) return;
  QeDbObjectPtr writable;
  // Fixing means erasing the whole spline; its points and knots are not repaired.
  if (objectId().openObject(writable, QeDb::kForWrite, true) == 0) writable->erase();
  auditInfo->addErrorsFixed(1);
}

// Takes back the flags and the parameterization from the extended data that saveRoundTripData
// attaches for versions up to kAC1024. Later versions carry them as fields, which readDwg reads,
// so there is nothing to restore.
void QeDbSplineImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbEntityImpl::restoreRoundTripData(object, loadArg, version);
  if (version > QeDbVersion::kAC1024) return;
  for (const bool second : {false, true}) {
    const char16_t* app = second ? u"ACAD_SPLINE_DATA2" : u"ACAD_SPLINE_DATA";
    const QeResBufPtr data = object->xdataFor(QeString(app));
    if (!data) continue;
    // The values are the second, fourth and sixth items after the name.
    std::int16_t values[3] = {0, 0, 0};
    int index = 0;
    int found = 0;
    // Items are counted from 0 after the name, so values sit at odd indexes. From 100, 0, 101, 1,
    // 102, 2 the loop takes 0, 1 and 2: flags 1 and 2 are set and the parameterization becomes 2.
    for (const QeResBuf* rb = data->nextPtr(); rb && found < 3; rb = rb->nextPtr(), ++index)
      if (index % 2 == 1 && rb->restype() == 1070) values[found++] = rb->getInt16();
    if (!second) {
      // The first value is stored inverted: 0 sets flag 1, and anything else clears it. Each
      // member changes only if its value was found, so a short record leaves the rest alone.
      if (found >= 1) m_flags = values[0] ? (m_flags & ~1) : (m_flags | 1);
      if (found >= 2) m_flags = values[1] ? (m_flags | 2) : (m_flags & ~2);
      if (found >= 3) m_knotParameterization = values[2];
    } else if (found >= 1) {
      m_flags = values[0] ? (m_flags | 4) : (m_flags & ~4);
    }
    // A chain with nothing but the application name takes that application's data off the object.
    // If it stayed, a later save would find the old record and not write the current values.
    const QeResBufPtr remove = QeResBuf::newString(1001, QeString(app));
    try {
      object->setExtendedData(remove.get());
    } catch (const QeError&) {
      // Kept when the object cannot take the change now.
    }
  }
}

void QeDbSplineImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  QeDbEntityImpl::saveRoundTripData(object, saveArg, version);
  QeDbDatabase* db = database();
  // A database is needed because the application names are registered in it below.
  if (version > QeDbVersion::kAC1024 || !db || objectId().isNull()) return;
  const bool periodic = (m_flags & 4) != 0;
  const auto parameterization = static_cast<std::int16_t>(m_knotParameterization);
  // Numbered items: a key, then its value.
  const struct {
    const char16_t* app;
    // Whether the spline holds something this record has to carry. A fit spline with
    // parameterization 0 and flag 4 clear needs neither record, as readDwg sets flag 1 and
    // parameterization 0 from the fit form itself.
    bool wanted;
    std::vector<std::int16_t> items;
  } records[] = {
      {u"ACAD_SPLINE_DATA",
       periodic || ((m_flags & 1) && m_knotParameterization != 0),
       {100, static_cast<std::int16_t>((m_flags & 1) ? 0 : 1), 101, static_cast<std::int16_t>((m_flags & 2) ? 1 : 0),
        102, parameterization}},
      {u"ACAD_SPLINE_DATA2", periodic, {103, 1, 104, parameterization}},
  };
  for (const auto& record : records) {
    const QeString app(record.app);
    // Data already stored under this name is left as it is, not overwritten.
    if (!record.wanted || object->xdataFor(app)) continue;
    // An application name has to be registered in the drawing before extended data can be attached
    // under it.
    db->addRegAppName(app);
    QeResBufPtr chain = QeResBuf::newString(1001, app);
    QeResBufPtr tail = chain;
    for (std::int16_t value : record.items) {
      QeResBufPtr item = QeResBuf::newInt16(1070, value);
      tail->setNext(item.get());
      tail = item;
    }
    object->setExtendedData(chain.get());
  }
}

// ---------------------------------------------------------------------------
// Spline

QeDbSpline::QeDbSpline(QeDbObjectImpl* impl) : QeDbCurve(impl) {}
QeDbSpline::~QeDbSpline() = default;
QeSmartPtr<QeDbSpline> QeDbSpline::createObject() { return qedbCreateObject<QeDbSpline>(); }

int QeDbSpline::degree() const {
  checkOpenForRead();
  return splineImpl()->m_degree;
}

int QeDbSpline::numControlPoints() const {
  checkOpenForRead();
  return static_cast<int>(splineImpl()->m_controlPoints.size());
}

int QeDbSpline::numFitPoints() const {
  checkOpenForRead();
  return static_cast<int>(splineImpl()->m_fitPoints.size());
}

QeGePoint3d QeDbSpline::controlPointAt(int index) const {
  checkOpenForRead();
  const auto& points = splineImpl()->m_controlPoints;
  // The bounds are tested on the signed index, since a negative one would become a huge number in
  // the cast below.
  if (index < 0 || index >= static_cast<int>(points.size())) throw QeError(eQeInvalidIndex);
  return points[static_cast<std::size_t>(index)];
}

QeGePoint3d QeDbSpline::fitPointAt(int index) const {
  checkOpenForRead();
  const auto& points = splineImpl()->m_fitPoints;
  if (index < 0 || index >= static_cast<int>(points.size())) throw QeError(eQeInvalidIndex);
  return points[static_cast<std::size_t>(index)];
}

// Switches the spline to the fit form, dropping control points, knots and weights. The points are
// checked before the first change, so a refused list leaves the spline as it was. Unlike the file
// readers, it stores repeated points too.
void QeDbSpline::setFitData(const std::vector<QeGePoint3d>& fitPoints, int degree, double fitTolerance,
                            const QeGeVector3d& startTangent, const QeGeVector3d& endTangent) {
  for (std::size_t i = 0; i < fitPoints.size(); ++i) {
    if (fitPoints[i].asVector().length() > 1e31) throw QeError(eQeGeneralModelingFailure);
    if (i > 0 && (fitPoints[i] - fitPoints[i - 1]).length() > 1e16)
      throw QeError(eQeGeneralModelingFailure);
  }
  checkOpenForWrite();
  QeDbSplineImpl* s = splineImpl();
  s->m_fitPoints = fitPoints;
  s->m_degree = degree;
  s->m_fitTolerance = fitTolerance;
  // Tangents are kept at unit length here, so only their direction counts. A zero vector has no
  // direction to normalize; it stays zero, which curve() takes as no tangent.
  s->m_startTangent = startTangent.isZeroLength() ? QeGeVector3d(0.0, 0.0, 0.0) : startTangent.normal();
  s->m_endTangent = endTangent.isZeroLength() ? QeGeVector3d(0.0, 0.0, 0.0) : endTangent.normal();
  s->m_controlPoints.clear();
  s->m_knots.clear();
  s->m_weights.clear();
  s->m_flags |= 1;
  s->m_knotParameterization = 0;
}

namespace {
// A curve's definition in the form setNurbsData takes.
struct NurbsDefinition {
  int degree = 0;
  bool rational = false;
  bool periodic = false;
  std::vector<QeGePoint3d> controlPoints;
  std::vector<double> knots;
  std::vector<double> weights;
};

// Copies the definition into vectors of its own, so it stays valid after the curve is gone.
NurbsDefinition definitionOf(const QeGeNurbCurve3d& curve) {
  NurbsDefinition d;
  QeGeKnotVector knots;
  QeGePoint3dArray points;
  QeGeDoubleArray weights;
  curve.getDefinitionData(d.degree, d.rational, d.periodic, knots, points, weights);
  d.controlPoints.assign(points.begin(), points.end());
  d.knots.assign(knots.getPtr(), knots.getPtr() + knots.length());
  d.weights.assign(weights.begin(), weights.end());
  return d;
}
}  // namespace

// Switches the spline to the control point form, the counterpart of setFitData. The lists are
// stored as given, so the caller has to keep degree, points and knots in agreement: a cubic that
// is not periodic takes eight knots for four control points.
void QeDbSpline::setNurbsData(int degree, bool rational, bool periodic, const std::vector<QeGePoint3d>& controlPoints,
                              const std::vector<double>& knots, const std::vector<double>& weights) {
  checkOpenForWrite();
  QeDbSplineImpl* s = splineImpl();
  s->m_degree = degree;
  s->m_rational = rational;
  s->m_periodic = periodic;
  s->m_controlPoints = controlPoints;
  s->m_knots = knots;
  s->m_weights = rational ? weights : std::vector<double>();
  s->m_fitPoints.clear();
  s->m_startTangent = s->m_endTangent = QeGeVector3d(0.0, 0.0, 0.0);
  s->m_flags &= ~1;
  // Kind 15 stands for control points: the DWG code picks the form by it, so it has to change
  // together with flag 1.
  s->m_knotParameterization = 15;
}

void QeDbSpline::setNurbsData(int degree, bool rational, bool closed, bool periodic,
                              const std::vector<QeGePoint3d>& controlPoints, const std::vector<double>& knots,
                              double knotTolerance, const std::vector<double>& weights,
                              double controlPointTolerance) {
  setNurbsData(degree, rational, periodic, controlPoints, knots, weights);
  QeDbSplineImpl* s = splineImpl();
  s->m_knotTolerance = knotTolerance;
  s->m_controlTolerance = controlPointTolerance;
  // Only a curve that is to be closed and is not yet periodic needs the conversion below; without
  // control points there is nothing to convert.
  if (!closed || s->m_periodic || s->m_controlPoints.empty()) return;
  QeGeNurbCurve3d curve = s->curve();
  curve.makePeriodic();
  // The conversion may change points and knots alike, so the whole definition is read back and
  // stored over the first one. The two tolerances set above survive, because the shorter overload
  // does not touch them.
  const NurbsDefinition d = definitionOf(curve);
  setNurbsData(d.degree, d.rational, d.periodic, d.controlPoints, d.knots, d.weights);
}

// Hands out the stored control data and computes none: a spline that holds only fit points gives
// empty lists.
void QeDbSpline::nurbsDefinition(int& degree, bool& rational, bool& closed, bool& periodic,
                                 std::vector<QeGePoint3d>& controlPoints, std::vector<double>& knots,
                                 std::vector<double>& weights, double& controlPointTolerance,
                                 double& knotTolerance) const {
  checkOpenForRead();
  const QeDbSplineImpl* s = splineImpl();
  degree = s->m_degree;
  rational = s->m_rational;
  periodic = s->closedTest();
  controlPoints = s->m_controlPoints;
  knots = s->m_knots;
  weights = s->m_weights;
  controlPointTolerance = s->m_controlTolerance;
  knotTolerance = s->m_knotTolerance;
  // The list is tested for points first, since front() and back() need one. The ends are then
  // compared by the spline's own control point tolerance, not by the fixed 1e-6 of closedTest().
  closed = !controlPoints.empty() && controlPoints.back().distanceTo(controlPoints.front()) < controlPointTolerance;
}

bool QeDbSpline::isPlanar() const {
  checkOpenForRead();
  QeGeVector3d normal;
  return splineImpl()->planarity(normal) == 1;
}

int QeDbSpline::getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const {
  checkOpenForRead();
  const QeDbSplineImpl* s = splineImpl();
  QeGeVector3d n;
  const int planarity = s->planarity(n);
  if (planarity == 2) return eQeDegenerateGeometry;
  if (planarity == 0) return eQeNonCoplanarGeometry;
  // Planarity 1 means there is a fit point or at least three control points, so front() has a
  // point to return. Both outputs stay untouched on the two error returns above.
  origin = s->m_fitPoints.empty() ? s->m_controlPoints.front() : s->m_fitPoints.front();
  normal = n;
  return 0;
}

int QeDbSpline::transformByImpl(const QeGeMatrix3d& matrix) {
  checkOpenForWrite();
  QeDbSplineImpl* s = splineImpl();
  for (QeGePoint3d& p : s->m_controlPoints) p.transformBy(matrix);
  for (QeGePoint3d& p : s->m_fitPoints) p.transformBy(matrix);
  // The tangents are vectors: they turn and scale with the matrix but ignore its translation.
  // Knots and weights need no change, since an affine map of a NURBS acts on its points alone.
  s->m_startTangent.transformBy(matrix);
  s->m_endTangent.transformBy(matrix);
  transformXData(matrix);
  return 0;
}

bool QeDbSpline::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  checkOpenForRead();
  // The graphics have no NURBS primitive: a fine polyline stands in.
  try {
    const QeGeNurbCurve3d c = splineImpl()->curve();
    QeGePoint3dArray points;
    // Asks for the same number of samples whatever the curve's size or bends.
    c.getSamplePoints(200, points);
    if (points.size() > 1) worldDraw->geometry().polyline(static_cast<std::int32_t>(points.size()), points.data());
  } catch (const QeError&) {
    // A curve the data cannot make draws nothing.
  }
  // Flag 2 shows the control points, each as a polyline whose two ends coincide. This stands
  // outside the try block, so they are drawn even when the curve itself cannot be made.
  if (splineImpl()->m_flags & 2)
    for (const QeGePoint3d& p : splineImpl()->m_controlPoints) {
      const QeGePoint3d dot[2] = {p, p};
      worldDraw->geometry().polyline(2, dot);
    }
  return true;
}

namespace {

// A query on the curve: engine errors become their codes.
template <class Query>
int onCurve(const QeDbSplineImpl* s, Query query) {
  // Without control points a curve needs two fit points. With fewer, curve() would go on to build
  // one from the empty control data.
  if (s->m_controlPoints.empty() && s->m_fitPoints.size() < 2) return eQeDegenerateGeometry;
  try {
    const QeGeNurbCurve3d c = s->curve();
    // The curve lives only until this return, so a query has to copy its results out and keep no
    // reference into it.
    return query(c);
  } catch (const QeError& error) {
    return error.code();
  }
}

// Leaves 1e-10 of room beyond each end for rounding: on a range from 0 to 1, 1.00000000005 is
// still inside and 1.001 is not.
bool outside(const QeGeNurbCurve3d& c, double t) {
  return t < c.startParam() - 1e-10 || t > c.endParam() + 1e-10;
}

}  // namespace

// The range is that of the curve's knots, so it need not begin at 0.
int QeDbSpline::startParamOfCurve(double& param) const {
  checkOpenForRead();
  return onCurve(splineImpl(), [&](const QeGeNurbCurve3d& c) {
    param = c.startParam();
    return 0;
  });
}

int QeDbSpline::endParamOfCurve(double& param) const {
  checkOpenForRead();
  return onCurve(splineImpl(), [&](const QeGeNurbCurve3d& c) {
    param = c.endParam();
    return 0;
  });
}

// The curve is evaluated at its start, because the first control point need not lie on it.
int QeDbSpline::startPointOfCurve(QeGePoint3d& point) const {
  checkOpenForRead();
  return onCurve(splineImpl(), [&](const QeGeNurbCurve3d& c) {
    point = c.evalPoint(c.startParam());
    return 0;
  });
}

int QeDbSpline::endPointOfCurve(QeGePoint3d& point) const {
  checkOpenForRead();
  return onCurve(splineImpl(), [&](const QeGeNurbCurve3d& c) {
    point = c.evalPoint(c.endParam());
    return 0;
  });
}

int QeDbSpline::pointAtParam(double param, QeGePoint3d& point) const {
  checkOpenForRead();
  return onCurve(splineImpl(), [&](const QeGeNurbCurve3d& c) {
    // The cast gives both returns the type int, which the lambda needs for its deduced return
    // type. The same holds for the casts in the other queries.
    if (outside(c, param)) return static_cast<int>(eQeInvalidInput);
    point = c.evalPoint(param);
    return 0;
  });
}

int QeDbSpline::paramAtPoint(const QeGePoint3d& point, double& param) const {
  checkOpenForRead();
  // An attached extension takes over the whole answer, its error code included.
  if (QeSmartPtr<QeDbSplinePE> extension = attachedExtension(this)) return extension->paramAtPoint(this, point, param);
  return onCurve(splineImpl(), [&](const QeGeNurbCurve3d& c) {
    const double t = c.paramOf(point);
    // A parameter counts only if the curve evaluated there gives the point back. A point off the
    // curve is refused this way, and param keeps its old value.
    if (outside(c, t) || !c.evalPoint(t).isEqualTo(point)) return static_cast<int>(eQeInvalidInput);
    param = t;
    return 0;
  });
}

int QeDbSpline::distanceAtParam(double param, double& distance) const {
  checkOpenForRead();
  return onCurve(splineImpl(), [&](const QeGeNurbCurve3d& c) {
    // Unlike pointAtParam, this pulls a parameter off the range to the nearer end: on a range from
    // 0 to 1, asking for 5 gives the full length.
    const double t = std::clamp(param, c.startParam(), c.endParam());
    distance = t > c.startParam() ? c.length(c.startParam(), t, QeGeTolerance(0.0, 0.0)) : 0.0;
    return 0;
  });
}

// The inverse of distanceAtParam, measured along the curve from its start. The distance is not
// checked here against the curve's length.
int QeDbSpline::paramAtDistance(double distance, double& param) const {
  checkOpenForRead();
  return onCurve(splineImpl(), [&](const QeGeNurbCurve3d& c) {
    param = c.paramAtLength(c.startParam(), distance, true, QeGeTolerance(0.0, 0.0));
    return 0;
  });
}

int QeDbSpline::firstDerivative(double param, QeGeVector3d& deriv) const {
  checkOpenForRead();
  return onCurve(splineImpl(), [&](const QeGeNurbCurve3d& c) {
    if (outside(c, param)) return static_cast<int>(eQeInvalidInput);
    QeGeVector3dArray derivatives;
    c.evalPoint(param, 1, derivatives);
    deriv = derivatives.size() > 0 ? derivatives[0] : QeGeVector3d();
    return 0;
  });
}

int QeDbSpline::secondDerivative(double param, QeGeVector3d& deriv) const {
  checkOpenForRead();
  return onCurve(splineImpl(), [&](const QeGeNurbCurve3d& c) {
    if (outside(c, param)) return static_cast<int>(eQeInvalidInput);
    QeGeVector3dArray derivatives;
    c.evalPoint(param, 2, derivatives);
    // The list starts with the first derivative, so the second one is at index 1 and there only if
    // the list has more than one entry.
    deriv = derivatives.size() > 1 ? derivatives[1] : QeGeVector3d();
    return 0;
  });
}

int QeDbSpline::enclosedArea(double& area) const {
  checkOpenForRead();
  if (QeSmartPtr<QeDbSplinePE> extension = attachedExtension(this)) return extension->enclosedArea(this, area);
  return onCurve(splineImpl(), [&](const QeGeNurbCurve3d& c) {
    QeGeBoundBlock3d box;
    c.boundBlock(box);
    const double diagonal = (box.maxPoint() - box.minPoint()).length();
    // The tolerance grows with the curve: a box diagonal of 500 gives 0.05. The lower limit keeps
    // it above zero for a tiny curve.
    const double tol = std::fmax(1e-4 * diagonal, 1e-10);
    double value = 0.0;
    // A curve for which the library finds no area answers eQeNotApplicable and leaves the output
    // alone.
    if (!c.area(c.startParam(), c.endParam(), value, QeGeTolerance(tol, tol))) return static_cast<int>(eQeNotApplicable);
    area = value;
    return 0;
  });
}

// Works from the start of the curve to its end: each cut splits what is left, stores the front
// part and goes on with the rest. The results are new splines of control points with this one's
// properties, even when this one holds fit points. If no parameter is usable, the one result is
// the whole curve.
int QeDbSpline::getSplitCurvesAtParams(const std::vector<double>& params, std::vector<QeDbEntityPtr>& curves) const {
  checkOpenForRead();
  std::vector<double> sorted(params);
  // Sorting a copy lets the loop cut forward only. On a range from 0 to 1, the parameters 0.7,
  // 0.3, 0.3 give the pieces 0 to 0.3, 0.3 to 0.7 and 0.7 to 1.
  std::sort(sorted.begin(), sorted.end());
  curves.clear();
  curves.reserve(sorted.size() + 1);
  return onCurve(splineImpl(), [&](const QeGeNurbCurve3d& whole) {
    const auto add = [&](const QeGeNurbCurve3d& piece) {
      const NurbsDefinition d = definitionOf(piece);
      QeSmartPtr<QeDbSpline> made = QeDbSpline::createObject();
      made->setPropertiesFrom(this);
      made->setNurbsData(d.degree, d.rational, d.periodic, d.controlPoints, d.knots, d.weights);
      curves.push_back(QeDbEntityPtr(made.get()));
    };
    const double start = whole.startParam(), end = whole.endParam();
    const double k = whole.knots().tolerance();
    std::unique_ptr<QeGeNurbCurve3d> work(new QeGeNurbCurve3d(whole));
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      const double p = sorted[i];
      // A cut at or before the start would leave an empty piece, so it is skipped, but later ones
      // may still be inside. Near the end the loop can stop, as the sorted rest lies further on.
      if (p < start + k) continue;
      if (p > end - k) break;
      // A repeated parameter would cut at the start of the remaining piece, where nothing lies in
      // front.
      if (i > 0 && std::fabs(p - sorted[i - 1]) <= 1e-10) continue;
      QeGeCurve3d* before = nullptr;
      QeGeCurve3d* after = nullptr;
      static_cast<const QeGe_NurbCurve3dImpl*>(work->impl())->getSplitCurves(p, before, after);
      // Both results are taken into owners at once, so that an error thrown while a piece is
      // stored cannot leak them.
      std::unique_ptr<QeGeCurve3d> first(before), second(after);
      if (!first && !second) break;
      if (first && second) add(static_cast<const QeGeNurbCurve3d&>(*first));
      // The rest after the cut becomes the next curve to split, and the previous one is deleted.
      // When the split gives a single part, that part is carried on and nothing has been stored
      // for this parameter.
      work.reset(static_cast<QeGeNurbCurve3d*>(second ? second.release() : first.release()));
    }
    // What remains after the last cut is the final piece.
    add(*work);
    return 0;
  });
}

void QeDbSpline::reverseCurve() {
  checkOpenForWrite();
  QeDbSplineImpl* s = splineImpl();
  std::reverse(s->m_fitPoints.begin(), s->m_fitPoints.end());
  std::reverse(s->m_controlPoints.begin(), s->m_controlPoints.end());
  std::reverse(s->m_weights.begin(), s->m_weights.end());
  if (!s->m_knots.empty()) {
    // Mirrors the knots within their own range, so they still rise and the end parameters stay the
    // same: 0, 0, 0, 1, 3, 3, 3 reversed and taken from 3 gives 0, 0, 0, 2, 3, 3, 3.
    const double sum = s->m_knots.front() + s->m_knots.back();
    std::reverse(s->m_knots.begin(), s->m_knots.end());
    for (double& k : s->m_knots) k = sum - k;
  }
  // The tangents change ends and also sign, since the curve is now run the other way. The start is
  // saved first because the next line overwrites it.
  const QeGeVector3d start = s->m_startTangent;
  s->m_startTangent = -s->m_endTangent;
  s->m_endTangent = -start;
}

// ---------------------------------------------------------------------------
// Filing

namespace {

// A spline the data cannot make goes, and the load's warnings say so.
void eraseRead(QeDbObject* o, QeDbFiler* f) {
  // An object that has no database of its own falls back on the filer's, so the warning can still
  // reach a host.
  QeDbDatabase* db = o->database() ? o->database() : f->database();
  qedbLoadWarning(db ? db->appServices() : nullptr, eQeWasErased, o->objectId(), QeDbWarningLoss::kMayLoseObjects);
  o->impl()->setErasedFlag(true);
}

// The file form keeps the parameterization only with fit data (a spline of
// control points is written as kind 15); copies, undo and clones keep what
// the spline holds.
void splineWriteHeldForm(const QeDbSplineImpl* s, QeDbDwgFiler* f) {
  // The two extra values are no part of the file layout. The reading side makes the same test, and
  // the two must stay in step, or what follows in the stream shifts by two integers.
  if (f->filerType() == QeDbFilerType::kFile) return;
  f->wrInt32(s->m_flags);
  f->wrInt32(s->m_knotParameterization);
}

void splineReadHeldForm(QeDbSplineImpl* s, QeDbDwgFiler* f) {
  if (f->filerType() == QeDbFilerType::kFile) return;
  // These replace what readDwg derived from the form, so a copy or an undo gets back exactly the
  // values held.
  s->m_flags = f->rdInt32();
  s->m_knotParameterization = f->rdInt32();
}

// The order of the reads is the layout of the stream and has to match writeDwg value for value, in
// both forms and on both sides of kAC1024.
void readDwg(QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
  QeDbSplineImpl* s = splineOf(o);
  const bool modern = f->dwgVersion() > QeDbVersion::kAC1024;
  std::int32_t form = f->rdInt32();
  s->m_flags = 0;
  s->m_knotParameterization = 0;
  if (modern) {
    // The two values decide the form: flags 9 with parameterization 1 read as fit data, and flags
    // 9 with parameterization 15 as control points.
    s->m_flags = f->rdInt32();
    s->m_knotParameterization = f->rdInt32();
    // The form is not looked at: the flags and the parameterization say.
    form = (s->m_flags & 1) && s->m_knotParameterization != 15 ? 2 : 1;
  } else if (form == 2) {
    s->m_flags |= 1;
  } else {
    s->m_knotParameterization = 15;
  }
  s->m_degree = f->rdInt32();
  s->m_controlPoints.clear();
  s->m_knots.clear();
  s->m_weights.clear();
  // A new spline holds two default fit points; if they stayed, the points read below would be
  // added behind them.
  s->m_fitPoints.clear();
  s->m_startTangent = s->m_endTangent = QeGeVector3d(0.0, 0.0, 0.0);
  s->m_rational = false;
  s->m_periodic = modern && (s->m_flags & 4);
  // Goes into the count checks below as a measure of how many items the data can hold. A negative
  // value is passed on as -1.
  const std::int64_t left = f->bytesRemaining();
  if (form == 2) {
    s->m_fitTolerance = f->rdDouble();
    // Kept with their length: under a uniform or square-root parameterization
    // the length shapes the curve's ends.
    s->m_startTangent = f->rdVector3d();
    s->m_endTangent = f->rdVector3d();
    // A point takes six bits at least.
    const int n = qedbFieldCheckedCount(f->rdInt32(), left < 0 ? -1 : left + 1, 1);
    bool sound = true;
    // The call stands to the left of && so that each point is read even after a bad one. The other
    // way round, the first refusal would leave the remaining points unread in the stream.
    for (int i = 0; i < n; ++i) sound = keepFitPoint(s->m_fitPoints, f->rdPoint3d()) && sound;
    splineReadHeldForm(s, f);
    // The spline is erased only after its data has been read to the end, which keeps the filer in
    // step.
    if (!sound) eraseRead(o, f);
    return;
  }
  s->m_rational = f->rdBool();
  const bool closed = f->rdBool();
  const bool periodic = f->rdBool();
  if (periodic) s->m_flags |= 4;
  s->m_periodic = s->m_periodic || closed;
  s->m_knotTolerance = f->rdDouble();
  s->m_controlTolerance = f->rdDouble();
  // A DWG double can shrink to two bits, so a byte may hold four knots: with 100 bytes left the
  // limit is 401.
  const int knots = qedbFieldCheckedCount(f->rdInt32(), left < 0 ? -1 : left * 4 + 1, 1);
  const int points = qedbFieldCheckedCount(f->rdInt32(), left < 0 ? -1 : left + 1, 1);
  const bool weights = f->rdBool();
  s->m_knots.resize(static_cast<std::size_t>(knots));
  for (double& k : s->m_knots) k = f->rdDouble();
  s->m_controlPoints.resize(static_cast<std::size_t>(points));
  for (QeGePoint3d& p : s->m_controlPoints) {
    p = f->rdPoint3d();
    // The stream's own flag says whether a weight follows the point, and such a weight is read
    // even if it is not kept. A rational spline gets 1.0 for each point without one, so its
    // weights match its points in number.
    const double w = weights ? f->rdDouble() : 1.0;
    if (s->m_rational) s->m_weights.push_back(w);
  }
  splineReadHeldForm(s, f);
}

void writeDwg(const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
  const QeDbSplineImpl* s = splineOf(o);
  const bool modern = f->dwgVersion() > QeDbVersion::kAC1024;
  // Fit points with no control points beside them are all the curve there is: they are
  // written whatever the parameterization says.
  const bool fitForm = modern ? s->m_knotParameterization != 15 && !s->m_fitPoints.empty()
                              : !s->m_fitPoints.empty() && (s->m_knotParameterization == 0 || s->m_controlPoints.empty());
  if (modern) {
    // The form number is the same for both forms here, as readDwg tells them apart by the flags
    // and the parameterization that follow.
    f->wrInt32(1);
    // Flag 1 has to be set for the fit form, or readDwg would take the data for control points.
    // Flags of 4 go out as 13 with fit data and as 4 without.
    const std::int32_t flags = fitForm ? (s->m_flags | 9) : (s->m_flags & ~8);
    f->wrInt32(flags);
    f->wrInt32(fitForm ? s->m_knotParameterization : 15);
  } else {
    f->wrInt32(fitForm ? 2 : 1);
  }
  f->wrInt32(s->m_degree);
  if (fitForm) {
    f->wrDouble(s->m_fitTolerance);
    f->wrVector3d(s->m_startTangent);
    f->wrVector3d(s->m_endTangent);
    f->wrInt32(static_cast<std::int32_t>(s->m_fitPoints.size()));
    for (const QeGePoint3d& p : s->m_fitPoints) f->wrPoint3d(p);
    splineWriteHeldForm(s, f);
    return;
  }
  f->wrBool(s->m_rational);
  // The test for points comes first because closedTest() throws on a spline without any.
  f->wrBool(!s->m_controlPoints.empty() && s->closedTest());
  f->wrBool((s->m_flags & 4) != 0);
  f->wrDouble(s->m_knotTolerance);
  f->wrDouble(s->m_controlTolerance);
  f->wrInt32(static_cast<std::int32_t>(s->m_knots.size()));
  f->wrInt32(static_cast<std::int32_t>(s->m_controlPoints.size()));
  f->wrBool(s->m_rational);
  // All knots come before the first point, and each weight follows its own point, as readDwg takes
  // them.
  for (double k : s->m_knots) f->wrDouble(k);
  for (std::size_t i = 0; i < s->m_controlPoints.size(); ++i) {
    f->wrPoint3d(s->m_controlPoints[i]);
    // A point without a weight gets 1.0; leaving it out would shift all that follows.
    if (s->m_rational) f->wrDouble(i < s->m_weights.size() ? s->m_weights[i] : 1.0);
  }
  splineWriteHeldForm(s, f);
}

const QeDbFieldHook kDwgHook{readDwg, writeDwg};

// DXF groups are read by code.
const QeDbFieldHook kDxfStartHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk& w) {
                                    QeDbSplineImpl* s = splineOf(o);
                                    // The lists have to be empty before the groups append to them,
                                    // or the default fit points of a new spline would stay. The
                                    // tolerances set here hold when the file gives none.
                                    s->m_knotTolerance = 1e-7;
                                    s->m_controlTolerance = 1e-7;
                                    s->m_fitTolerance = 1e-10;
                                    s->m_controlPoints.clear();
                                    s->m_knots.clear();
                                    s->m_weights.clear();
                                    s->m_fitPoints.clear();
                                    s->m_startTangent = s->m_endTangent = QeGeVector3d(0.0, 0.0, 0.0);
                                    s->m_flags = 0;
                                    s->m_knotParameterization = 0;
                                    s->m_rational = false;
                                    s->m_periodic = false;
                                  }};

// Points, knots and weights are appended as their groups arrive, so a weight belongs to a control
// point by its place in the list alone. An unlisted code falls through without a read.
void readGroup(QeDbObject* o, QeDbDxfFiler* f, int code, QeDbFieldWalk& w) {
  QeDbSplineImpl* s = splineOf(o);
  switch (code) {
    case 10: s->m_controlPoints.push_back(f->rdPoint3d()); break;
    case 11: {
      const QeGePoint3d p = f->rdPoint3d();
      // The first point is stored as it comes; a later one within 1e-10 of the last one kept is a
      // repeat and is dropped.
      if (s->m_fitPoints.empty() || (p - s->m_fitPoints.back()).length() >= 1e-10) s->m_fitPoints.push_back(p);
      break;
    }
    case 12:
    case 13: {
      QeGeVector3d t = f->rdVector3d();
      // Brought to unit length, while readDwg keeps the length given. A zero vector stays zero and
      // means no tangent.
      if (!t.isZeroLength()) t = t.normal();
      (code == 12 ? s->m_startTangent : s->m_endTangent) = t;
      break;
    }
    case 40: s->m_knots.push_back(f->rdDouble()); break;
    case 41: s->m_weights.push_back(f->rdDouble()); break;
    case 42: s->m_knotTolerance = f->rdDouble(); break;
    case 43: s->m_controlTolerance = f->rdDouble(); break;
    case 44: s->m_fitTolerance = f->rdDouble(); break;
    case 70: {
      const std::int16_t flags = f->rdInt16();
      if (flags & 2) {
        s->m_periodic = true;
        s->m_flags |= 4;
      }
      s->m_rational = (flags & 4) != 0;
      // Bit 1024 says that one of the bits from 32 to 512 names the parameterization; the first
      // match in the table wins. A value of 1088, which is 1024 + 64, sets flag 1 and kind 1.
      if (flags & 1024) {
        s->m_flags |= 1;
        static const std::pair<int, std::int32_t> kKinds[] = {{32, 0}, {64, 1}, {128, 2}, {256, 15}, {512, 16}};
        for (const auto& k : kKinds)
          if (flags & k.first) {
            s->m_knotParameterization = k.second;
            break;
          }
      }
      break;
    }
    case 71: s->m_degree = f->rdInt16(); break;
    // The numbers of knots and control points are read to get past them and then dropped; the
    // lists grow as their own groups come.
    case 72:
    case 73: f->rdInt16(); break;
    case 74: {
      const std::int16_t n = f->rdInt16();
      // Any fit points make this the fit form. With none the spline is one of control points, kind
      // 15, unless flag 1 is already set, as group 70 does when it names a parameterization.
      if (n > 0) s->m_flags |= 1;
      else if (!(s->m_flags & 1)) s->m_knotParameterization = 15;
      break;
    }
    case 210: s->m_normal = f->rdVector3d(); break;
    default: break;
  }
}


const QeDbFieldHook kDxfFinishHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
                                     QeDbSplineImpl* s = splineOf(o);
                                     // Only after the last group is it known which points the file
                                     // gave. When it gave both, the control data goes, because
                                     // curve() would prefer it and ignore the fit points.
                                     if (!s->m_fitPoints.empty()) {
                                       s->m_controlPoints.clear();
                                       s->m_weights.clear();
                                       s->m_knots.clear();
                                     }
                                     // Weights that came without the rational bit in group 70 are
                                     // dropped.
                                     if (!s->m_rational) s->m_weights.clear();
                                   }};

void writeDxf(const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
  const QeDbSplineImpl* s = splineOf(o);
  QeGeVector3d normal = s->m_normal;
  const int planarity = s->planarity(normal);
  // Only a spline with a plane has a normal to write.
  if (planarity == 1) f->wrVector3d(qedxfcode::kNormal, normal, 16);
  std::int16_t flags = 0;
  // A closed spline sets bits 1 and 2 together; if it is also rational and planar, the sum is 15.
  // The lists are tested first because closedTest() throws when both are empty.
  if ((!s->m_fitPoints.empty() || !s->m_controlPoints.empty()) && s->closedTest()) flags |= 3;
  if (s->m_rational) flags |= 4;
  if (planarity == 1) flags |= 8;
  if (planarity == 2) flags |= 16;
  if (s->m_flags & 1) {
    const int kind = knotParameterizationFlag(s->m_knotParameterization);
    // An open planar fit spline of kind 1 gives 8 + 1024 + 64 = 1096. A kind without a bit of its
    // own adds nothing.
    if (kind) flags = static_cast<std::int16_t>(flags | 1024 | kind);
  }
  // Fit data whose parameterization the file form does not carry with them
  // go out as the control points they make, computed only here.
  std::vector<double> fittedKnots;
  std::vector<QeGePoint3d> fittedPoints;
  double knotTolerance = s->m_knotTolerance;
  if (s->fitsByParameterization()) {
    try {
      const QeGeNurbCurve3d c = s->curve();
      const QeGeKnotVector& knots = c.knots();
      // The knots are a reference into the local curve, so they have to be copied before it goes.
      fittedKnots.assign(knots.getPtr(), knots.getPtr() + knots.length());
      knotTolerance = knots.tolerance();
      for (int i = 0; i < c.numControlPoints(); ++i) fittedPoints.push_back(c.controlPointAt(i));
    } catch (const QeError&) {
      // Both lists are emptied, so a half-filled result is not used and the spline's own data goes
      // out instead.
      fittedKnots.clear();
      fittedPoints.clear();
    }
  }
  const bool fitted = !fittedPoints.empty();
  // From here on one pair of lists, computed or stored, serves both the counts in groups 72 and 73
  // and the groups 40 and 10, so they agree.
  const std::vector<double>& knots = fitted ? fittedKnots : s->m_knots;
  const std::vector<QeGePoint3d>& controlPoints = fitted ? fittedPoints : s->m_controlPoints;
  f->wrInt16(70, flags);
  f->wrInt16(71, static_cast<std::int16_t>(s->m_degree));
  f->wrInt16(72, static_cast<std::int16_t>(knots.size()));
  f->wrInt16(73, static_cast<std::int16_t>(controlPoints.size()));
  // Fit points go out when flag 1 is clear or the parameterization is 0. They also go out when
  // there are no control points to write, as otherwise the spline would be filed without any
  // points.
  const bool fitPart = !((s->m_flags & 1) && s->m_knotParameterization != 0) ||
                       (controlPoints.empty() && !s->m_fitPoints.empty());
  f->wrInt16(74, static_cast<std::int16_t>(fitPart ? s->m_fitPoints.size() : 0));
  if (!knots.empty()) f->wrDouble(42, knotTolerance, 16);
  // Control points made here carry the default tolerance: the fit form
  // keeps none, so each file form of the spline writes the same.
  if (!controlPoints.empty())
    f->wrDouble(43, fitted ? QeDbSplineImpl::kDefaultControlTolerance : s->m_controlTolerance, 16);
  // A zero tangent is left out of the output unless defaults are asked for or the filer is a bag;
  // on reading, the start hook has already set both tangents to zero.
  const bool all = f->filerType() == QeDbFilerType::kBag || f->includesDefaultValues();
  if (fitPart) {
    if (!s->m_fitPoints.empty()) f->wrDouble(44, s->m_fitTolerance, 16);
    // The zero tolerance makes the test exact, so a very short tangent is still written.
    if (all || !s->m_startTangent.isZeroLength(QeGeTolerance(0.0, 0.0)))
      f->wrVector3d(12, s->m_startTangent, 16);
    if (all || !s->m_endTangent.isZeroLength(QeGeTolerance(0.0, 0.0))) f->wrVector3d(13, s->m_endTangent, 16);
  }
  for (double k : knots) f->wrDouble(40, k, 16);
  for (std::size_t i = 0; i < controlPoints.size(); ++i) {
    f->wrPoint3d(10, controlPoints[i], 16);
    // Points computed from a fit go out without weights. For stored ones a missing weight is
    // written as 1.0, so each point has its own.
    if (s->m_rational && !fitted) f->wrDouble(41, i < s->m_weights.size() ? s->m_weights[i] : 1.0, 16);
  }
  if (fitPart)
    for (const QeGePoint3d& p : s->m_fitPoints) f->wrPoint3d(11, p, 16);
}

// DXF: the spline's groups, read one by one (the counts make room), and
// written in their order.
struct Groups {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "spline groups";
  // The codes taken besides group 10, which splineFields() names. A code added to readGroup
  // belongs in this list as well.
  static constexpr int kMoreCodes[] = {11, 12, 13, 40, 41, 42, 43, 44, 70, 71, 72, 73, 74, 210};
  static void dxfIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, int code, QeDbFieldWalk& w) {
    readGroup(qefwkind::readObject(w), f, code, w);
  }
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    writeDxf(w.object, f, w);
  }
};

// DWG files the spline through one hook, DXF group by group through a
// kind. Release 12 has no spline.
const QeDbDescribedFields& splineFields() {
  // The order counts: the start hook clears the spline before any group appends to it, and the
  // finish hook chooses between the two kinds of points once all have been read.
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbSpline"),
      qefw::start("defaults", kDxfStartHook),
      qefw::hook("form, degree and data", kDwgHook),
      qefw::only(kQeDbFieldDxf, qefw::ofObject<Groups>("groups", 10)),
      qefw::finish("form", kDxfFinishHook),
  };
  // Built on the first call and kept for the rest of the program, so the lists returned by
  // reference stay valid.
  static const QeDbDescribedFields fields({"AcDbSpline", "SPLINE", entries, qedbsimple::otherGroup});
  return fields;
}

}  // namespace

const QeDbFieldStepList& QeDbSpline::dwgFieldList() { return splineFields().dwg(); }
const QeDbFieldStepList& QeDbSpline::dxfFieldList() { return splineFields().dxf(); }

void QeDbSpline::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  // The common entity data comes first in the stream, on reading and writing alike, and the
  // spline's own fields follow.
  QeDbEntity::readDwgFields(filer);
  qedbFieldsReadDwg(dwgFieldList(), this, filer);
}

void QeDbSpline::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbEntity::writeDwgFields(filer);
  qedbFieldsWriteDwg(dwgFieldList(), this, filer);
}

int QeDbSpline::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  // An error from the entity's own groups ends the reading before the spline's data is touched.
  if (int rc = QeDbEntity::readDxfFields(filer)) return rc;
  qedbFieldsReadDxf(dxfFieldList(), this, filer);
  return 0;
}

void QeDbSpline::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbEntity::writeDxfFields(filer);
  // For versions up to kAC1009 the output ends with the common entity data.
  if (filer->dwgVersion() <= QeDbVersion::kAC1009) return;
  qedbFieldsWriteDxf(dxfFieldList(), this, filer);
}
