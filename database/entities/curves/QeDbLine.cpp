#include "database/entities/curves/QeDbLine.h"

#include <algorithm>
#include <cmath>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/entities/QeDbText.h"
#include "geometry/QeGeExtents3d.h"
#include "graphics/gi/QeGiWorldDraw.h"

namespace {

QeRxObjectPtr makeLine() { return QeRxObjectPtr(QeObjectWithImpl<QeDbLine, QeDbLineImpl>::createInstance()); }

QeDbLineImpl* lineOf(const QeDbObject* o) { return static_cast<const QeDbLine*>(o)->lineImpl(); }

// Unit direction of a line; false for a degenerate one.
bool unitDirection(const QeDbLineImpl* l, QeGeVector3d& dir) {
  dir = l->m_end - l->m_start;
  const double length = dir.length();
  if (!(length > 1e-300)) return false;
  dir /= length;
  return true;
}

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbLine, QeDbCurve, u"AcDbLine", makeLine)

QeDbLineImpl* QeDbLineImpl::getImpl(const QeDbLine* line) { return line->lineImpl(); }

int QeDbLineImpl::transformBy(const QeGeMatrix3d& matrix) {
  m_start.transformBy(matrix);
  m_end.transformBy(matrix);
  return QeDb2dEntityImpl::transformBy(matrix);
}

QeDbLine::QeDbLine(QeDbObjectImpl* impl) : QeDbCurve(impl) {}
QeDbLine::~QeDbLine() = default;

QeSmartPtr<QeDbLine> QeDbLine::createObject() { return qedbCreateObject<QeDbLine>(); }

QeGePoint3d QeDbLine::startPoint() const {
  checkOpenForRead();
  return lineImpl()->m_start;
}

void QeDbLine::setStartPoint(const QeGePoint3d& point) {
  checkOpenForWrite();
  lineImpl()->m_start = point;
}

QeGePoint3d QeDbLine::endPoint() const {
  checkOpenForRead();
  return lineImpl()->m_end;
}

void QeDbLine::setEndPoint(const QeGePoint3d& point) {
  checkOpenForWrite();
  lineImpl()->m_end = point;
}

double QeDbLine::thickness() const {
  checkOpenForRead();
  return lineImpl()->thickness();
}

void QeDbLine::setThickness(double thickness) {
  checkOpenForWrite();
  lineImpl()->setThickness(thickness);
}

QeGeVector3d QeDbLine::normal() const {
  checkOpenForRead();
  return lineImpl()->m_normal;
}

void QeDbLine::setNormal(const QeGeVector3d& normal) {
  checkOpenForWrite();
  const double length = normal.length();
  if (!(length > 1e-10)) throw QeError(eQeInvalidInput);
  lineImpl()->m_normal = normal / length;
}

int QeDbLine::getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const {
  checkOpenForRead();
  origin = lineImpl()->m_start;
  normal = lineImpl()->m_normal;
  return 0;
}

QeGeMatrix3d QeDbLine::getEcs() const {
  checkOpenForRead();
  return QeGeMatrix3d::planeToWorld(lineImpl()->m_normal);
}

int QeDbLine::transformByImpl(const QeGeMatrix3d& matrix) {
  checkOpenForWrite();
  const int rc = lineImpl()->transformBy(matrix);
  if (rc == 0) transformXData(matrix);
  return rc;
}

int QeDbLine::geomExtentsImpl(QeGeExtents3d& extents) const {
  checkOpenForRead();
  const QeDbLineImpl* l = lineImpl();
  QeGeExtents3d box;
  box.addPoint(l->m_start);
  box.addPoint(l->m_end);
  if (std::fabs(l->m_thickness) > 1e-10) {
    const QeGeVector3d lift = l->m_normal * l->m_thickness;
    const QeGeExtents3d flat = box;
    box.addPoint(flat.minPoint() + lift);
    box.addPoint(flat.maxPoint() + lift);
  }
  extents = box;
  return 0;
}

bool QeDbLine::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  checkOpenForRead();
  const QeDbLineImpl* l = lineImpl();
  const QeGePoint3d points[2] = {l->m_start, l->m_end};
  worldDraw->geometry().polyline(2, points, &l->m_normal);
  return true;
}

// ---------------------------------------------------------------------------
// Curve queries

int QeDbLine::endParamOfCurve(double& param) const {
  checkOpenForRead();
  param = (lineImpl()->m_end - lineImpl()->m_start).length();
  return 0;
}

int QeDbLine::startPointOfCurve(QeGePoint3d& point) const {
  checkOpenForRead();
  point = lineImpl()->m_start;
  return 0;
}

int QeDbLine::endPointOfCurve(QeGePoint3d& point) const {
  checkOpenForRead();
  point = lineImpl()->m_end;
  return 0;
}

int QeDbLine::pointAtParam(double param, QeGePoint3d& point) const {
  checkOpenForRead();
  const QeDbLineImpl* l = lineImpl();
  QeGeVector3d dir;
  if (!unitDirection(l, dir)) return eQeDegenerateGeometry;
  point = l->m_start + dir * param;
  const double length = (l->m_end - l->m_start).length();
  return (param < 0.0 || param > length) ? eQeInvalidInput : 0;
}

int QeDbLine::paramAtPoint(const QeGePoint3d& point, double& param) const {
  checkOpenForRead();
  const QeDbLineImpl* l = lineImpl();
  QeGeVector3d dir;
  if (!unitDirection(l, dir)) return eQeDegenerateGeometry;
  param = (point - l->m_start).dotProduct(dir);
  const double length = (l->m_end - l->m_start).length();
  if (param < -1e-10 || param > length + 1e-10) return eQeInvalidInput;
  if (!(l->m_start + dir * param).isEqualTo(point)) return eQeInvalidInput;
  param = std::clamp(param, 0.0, length);
  return 0;
}

int QeDbLine::distanceAtParam(double param, double& distance) const {
  checkOpenForRead();
  distance = param;
  return 0;
}

int QeDbLine::paramAtDistance(double distance, double& param) const {
  checkOpenForRead();
  param = distance;
  return 0;
}

int QeDbLine::firstDerivative(double, QeGeVector3d& deriv) const {
  checkOpenForRead();
  deriv = lineImpl()->m_end - lineImpl()->m_start;
  return 0;
}

int QeDbLine::secondDerivative(double, QeGeVector3d& deriv) const {
  checkOpenForRead();
  deriv = QeGeVector3d(0.0, 0.0, 0.0);
  return 0;
}

int QeDbLine::enclosedArea(double& area) const {
  checkOpenForRead();
  area = 0.0;
  return 0;
}

// ---------------------------------------------------------------------------
// Field lists

namespace {

#define QELN_MEMBER(member) QEFW_MEMBER(QeDbLine, lineImpl, member)

// From R2000 the points share what they can: one bit for both z at 0.0, the
// end coordinates as bit-doubles defaulting to the start's.
const QeDbFieldHook kCompactPointsHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      QeDbLineImpl* l = lineOf(o);
      const bool flat = f->rdBool();
      QeGePoint3d s;
      QeGePoint3d e;
      s.x = f->rdRawDouble();
      e.x = f->rdDefaultDouble(s.x);
      s.y = f->rdRawDouble();
      e.y = f->rdDefaultDouble(s.y);
      if (!flat) {
        s.z = f->rdRawDouble();
        e.z = f->rdDefaultDouble(s.z);
      }
      l->m_start = s;
      l->m_end = e;
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      const QeDbLineImpl* l = lineOf(o);
      const bool flat = l->m_start.z == 0.0 && l->m_end.z == 0.0;
      f->wrBool(flat);
      f->wrRawDouble(l->m_start.x);
      f->wrDefaultDouble(l->m_end.x, l->m_start.x);
      f->wrRawDouble(l->m_start.y);
      f->wrDefaultDouble(l->m_end.y, l->m_start.y);
      if (!flat) {
        f->wrRawDouble(l->m_start.z);
        f->wrDefaultDouble(l->m_end.z, l->m_start.z);
      }
    }};

const QeDbFieldHook kDwgNormalCheckHook{[](QeDbObject* o, QeDbDwgFiler*, QeDbFieldWalk&) {
  qedbNormalizeInPlace(lineOf(o)->m_normal, nullptr, o);
}};

const QeDbFieldHook kDxfNormalCheckHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
  qedbNormalizeInPlace(lineOf(o)->m_normal, f->auditInfo(), o);
}};

// Release 12: coordinates one by one, an elevation that stands for both z
// when neither was given, and a zero normal that leaves the normal as it was.
const QeDbFieldHook kR12StartHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk& walk) {
  QeDbLineImpl* l = lineOf(o);
  l->m_start = QeGePoint3d();
  l->m_end = QeGePoint3d();
  walk.loose = QeDbFieldLooseCoordinates();
}};

const QeDbFieldHook kR12FinishHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk& walk) {
  QeDbLineImpl* l = lineOf(o);
  QeGeVector3d normal(walk.loose.normal[0], walk.loose.normal[1], walk.loose.normal[2]);
  if (normal.x != 0.0 || normal.y != 0.0 || normal.z != 0.0) {
    qedbNormalizeInPlace(normal, f->auditInfo(), o);
    l->m_normal = normal;
  }
  if (std::fabs(walk.loose.elevation) > 1e-10 && !walk.loose.zGiven) {
    l->m_start.z = walk.loose.elevation;
    l->m_end.z = walk.loose.elevation;
  }
}};

// Before AC1005 a line has 2D points and no normal.
const QeDbFieldHook kR12PointsOutHook{
    nullptr, nullptr, nullptr, [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      const QeDbLineImpl* l = lineOf(o);
      if (f->dwgVersion() < QeDbVersion::kAC1005) {
        f->wrPoint2d(qedxfcode::kFirstPoint, QeGePoint2d(l->m_start.x, l->m_start.y));
        f->wrPoint2d(qedxfcode::kSecondPoint, QeGePoint2d(l->m_end.x, l->m_end.y));
        return;
      }
      f->wrPoint3d(qedxfcode::kFirstPoint, l->m_start);
      f->wrPoint3d(qedxfcode::kSecondPoint, l->m_end);
      const bool defaultNormal = l->m_normal.x == 0.0 && l->m_normal.y == 0.0 && l->m_normal.z == 1.0;
      if (!defaultNormal || f->includesDefaultValues()) f->wrVector3d(qedxfcode::kNormal, l->m_normal, 16);
    }};

void otherGroup(QeDbObject* o, QeDbDxfFiler* f, int code) { lineOf(o)->readDxfCommonGroup(o, f, code); }
void otherR12Group(QeDbObject* o, QeDbDxfFiler* f, int code) {
  qedbReadEntityDxfR12Group(static_cast<QeDbEntity*>(o), f, code);
}

// DWG order; DXF writes the thickness first, release 12 reads the
// coordinates one by one.
const QeDbDescribedFields& lineFields() {
  using W = QeDbFieldWhen;
  namespace c = qedxfcode;
  constexpr std::uint8_t kR12 = kQeDbFieldR12;
  constexpr std::uint8_t kDwgDxf = kQeDbFieldDwg | kQeDbFieldDxf;
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbLine"),
      qefw::only(kR12, qefw::start("zero points", kR12StartHook)),
      qefw::hook("points", kCompactPointsHook, -1, qefwband::kFileAfterAC1014),
      qefw::only(kDwgDxf, qefw::dwgIn(qefwband::kNotFileAfterAC1014,
                                      qefw::value<qefwkind::ThreeBd>("start point", c::kFirstPoint, QELN_MEMBER(m_start)))),
      qefw::only(kDwgDxf, qefw::dwgIn(qefwband::kNotFileAfterAC1014,
                                      qefw::value<qefwkind::ThreeBd>("end point", c::kSecondPoint, QELN_MEMBER(m_end)))),
      qefw::dxfBefore("start point", qefw::value<qefwkind::Bt>("thickness", c::kThickness, QELN_MEMBER(m_thickness),
                                                               W::kNotDefault)),
      qefw::only(kDwgDxf, qefw::withPrecision(16, qefw::value<qefwkind::Be>("normal", c::kNormal, QELN_MEMBER(m_normal),
                                                                           W::kNotDefaultOrBag, 0.0, 0.0, 1.0))),
      qefw::hook("normal check", kDwgNormalCheckHook),
      qefw::only(kQeDbFieldDxf, qefw::finish("normal check", kDxfNormalCheckHook)),
      qefw::only(kR12, qefw::hook("points and normal", kR12PointsOutHook)),
      // Release 12 gives the points one coordinate at a time (a bag whole).
      qefw::only(kR12, qefw::value<qefwkind::LoosePoint<0>>("start point", c::kFirstPoint, QELN_MEMBER(m_start))),
      qefw::only(kR12, qefw::value<qefwkind::LoosePoint<1>>("end point", c::kSecondPoint, QELN_MEMBER(m_end))),
      qefw::only(kR12, qefw::gathered<qefwkind::LooseElevation>("elevation", c::kElevation)),
      qefw::only(kR12, qefw::gathered<qefwkind::LooseNormal>("normal", c::kNormal)),
      qefw::only(kR12, qefw::finish("elevation and normal", kR12FinishHook)),
  };
  static const QeDbDescribedFields fields({"AcDbLine", "LINE", entries, otherGroup, otherR12Group});
  return fields;
}

}  // namespace

const QeDbDescribedFields& qedbLineFields() { return lineFields(); }
