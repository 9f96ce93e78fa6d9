#include "database/entities/curves/QeDbHelix.h"

#include <cmath>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "geometry/QeGeContext.h"
#include "geometry/QeGeKnotVector.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGeNurbCurve3d.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

QeRxObjectPtr makeHelix() { return QeRxObjectPtr(QeObjectWithImpl<QeDbHelix, QeDbHelixImpl>::createInstance()); }

QeDbHelixImpl* helixOf(const QeDbObject* o) { return static_cast<const QeDbHelix*>(o)->helixImpl(); }

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbHelix, QeDbSpline, u"AcDbHelix", makeHelix)

void QeDbHelixImpl::createSpline() {
  if (!(m_helixFlags & 2)) return;
  const double count = std::round(m_turns * 8.0 + 1.0);
  // No turns leave no step between fit points: the spline stays as it is.
  if (!(count >= 2.0)) return;
  if (count > 2147483647.0) throw QeError(eQeArithmeticOverflow);
  const int n = static_cast<int>(count);
  const QeGeMatrix3d toWorld = QeGeMatrix3d::planeToWorld(m_axisVector);
  const QeGeMatrix3d toPlane = QeGeMatrix3d::worldToPlane(m_axisVector);
  QeGePoint3d s = m_axisBase;
  s.transformBy(toPlane);
  QeGePoint3d q = m_startPoint;
  q.transformBy(toPlane);
  q.z = s.z;
  const double a0 = std::atan2(q.y - s.y, q.x - s.x);
  const double d = (q - s).length();
  const double total = m_turns * kTwoPi;
  const double step = total / (n - 1);
  const bool ccw = (m_helixFlags & 1) != 0;
  std::vector<QeGePoint3d> fit;
  fit.reserve(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    const double t = k * step;
    const double r = d + t * (m_radius - d) / total;
    const double a = ccw ? a0 + t : a0 - t;
    QeGePoint3d p(s.x + r * std::cos(a), s.y + r * std::sin(a), s.z + t * m_turnHeight / kTwoPi);
    p.transformBy(toWorld);
    fit.push_back(p);
  }
  auto tangent = [&](double t) {
    const double r = d + t * (m_radius - d) / total;
    const double a = ccw ? a0 + t : a0 - t;
    const double sign = ccw ? 1.0 : -1.0;
    QeGeVector3d v((m_radius - d) * std::cos(a) - sign * r * total * std::sin(a),
                   (m_radius - d) * std::sin(a) + sign * r * total * std::cos(a), m_turns * m_turnHeight);
    v.transformBy(toWorld);
    return v.isZeroLength() ? v : v.normal();
  };
  // The curve through the fit points, kept in control-point form.
  QeGeNurbCurve3d curve;
  QeGePoint3dArray fitArray;
  for (const QeGePoint3d& p : fit) fitArray.append(p);
  curve.setFitData(fitArray, tangent(0.0), tangent(total), QeGeContext::gTol);
  int degree = 0;
  bool rational = false, periodic = false;
  QeGeKnotVector knots;
  QeGePoint3dArray controls;
  QeGeDoubleArray weights;
  curve.getDefinitionData(degree, rational, periodic, knots, controls, weights);
  m_degree = degree;
  m_rational = rational;
  m_periodic = periodic;
  m_knots.assign(knots.asArrayPtr(), knots.asArrayPtr() + knots.length());
  m_knotTolerance = knots.tolerance();
  m_controlPoints.assign(controls.begin(), controls.end());
  m_weights.assign(weights.begin(), weights.end());
  m_fitPoints.clear();
  m_startTangent = QeGeVector3d();
  m_endTangent = QeGeVector3d();
  m_flags &= ~1;
  m_knotParameterization = 15;
}

QeDbHelix::QeDbHelix(QeDbObjectImpl* impl) : QeDbSpline(impl) {}
QeDbHelix::~QeDbHelix() = default;
QeSmartPtr<QeDbHelix> QeDbHelix::createObject() { return qedbCreateObject<QeDbHelix>(); }

int QeDbHelix::transformByImpl(const QeGeMatrix3d& matrix) {
  if (!matrix.isUniScaledOrtho()) return eQeCannotScaleNonUniformly;
  checkOpenForWrite();
  QeDbHelixImpl* h = helixImpl();
  h->m_axisBase.transformBy(matrix);
  h->m_startPoint.transformBy(matrix);
  QeGeVector3d axis = h->m_axisVector.isZeroLength() ? h->m_axisVector : h->m_axisVector.normal();
  const bool rises = std::fabs(h->m_turnHeight) > 1e-10;
  if (rises) axis *= h->m_turnHeight;
  axis.transformBy(matrix);
  if (rises) h->m_turnHeight = axis.length();
  if (axis.isZeroLength()) {
    h->m_radius *= matrix.scale();
  } else {
    h->m_axisVector = axis.normal();
    QeGeVector3d across(1.0, 0.0, 0.0);
    across.transformBy(QeGeMatrix3d::planeToWorld(h->m_axisVector));
    across = across * h->m_radius;
    across.transformBy(matrix);
    h->m_radius = across.length();
  }
  if (matrix.det() < 0.0) h->m_helixFlags ^= 1;
  h->createSpline();
  transformXData(matrix);
  return 0;
}

void QeDbHelixImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  QeDbEntityImpl::saveRoundTripData(object, saveArg, version);
  if (version < QeDbVersion::kAC1010 || version > QeDbVersion::kAC1014 || saveArg != 1 || objectId().isNull()) return;
  std::vector<QeDbEntityPtr> pieces;
  if (object->classDescriptor() != QeDbHelix::desc() || static_cast<QeDbHelix*>(object)->explodeImpl(pieces) != 0 ||
      pieces.size() != 1)
    return;
  const QeDbObjectId owner = object->ownerId();
  object->handOverIdentity(pieces.front().get());
  if (pieces.front()->ownerId() != owner) pieces.front()->setOwnerId(owner);
  pieces.front()->impl()->saveRoundTripData(pieces.front().get(), saveArg, version);
}

int QeDbHelix::explodeImpl(std::vector<QeDbEntityPtr>& entities) const {
  checkOpenForRead();
  QeDbSplinePtr spline = QeDbSpline::createObject();
  spline->setPropertiesFrom(this);
  spline->splineImpl()->copyCurveFrom(*helixImpl());
  entities.push_back(spline);
  return 0;
}

namespace {

#define QEHX_MEMBER(member) QEFW_MEMBER(QeDbHelix, helixImpl, member)

const QeDbFieldHook kHandednessHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      QeDbHelixImpl* h = helixOf(o);
      h->m_helixFlags = (f->rdBool() ? 1u : 0u) | 2u;
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { f->wrBool((helixOf(o)->m_helixFlags & 1) != 0); },
    [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
      QeDbHelixImpl* h = helixOf(o);
      h->m_helixFlags = f->rdBool() ? (h->m_helixFlags | 1u) : (h->m_helixFlags & ~1u);
    },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      f->wrBool(290, (helixOf(o)->m_helixFlags & 1) != 0);
    }};

const QeDbFieldHook kDxfValidHook{nullptr, nullptr,
                                  [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
                                    helixOf(o)->m_helixFlags |= 2u;
                                  }};

// Release 12 has no helix.
const QeDbDescribedFields& helixFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbHelix"),
      qefw::value("major release", T::kInt32, K::kBL, 90, QEHX_MEMBER(m_majorRelease)),
      qefw::value("maintenance release", T::kInt32, K::kBL, 91, QEHX_MEMBER(m_maintenanceRelease)),
      qefw::value("axis base", T::kPoint3d, K::k3BD, 10, QEHX_MEMBER(m_axisBase)),
      qefw::value("start point", T::kPoint3d, K::k3BD, 11, QEHX_MEMBER(m_startPoint)),
      qefw::value("axis vector", T::kVector3d, K::k3BD, 12, QEHX_MEMBER(m_axisVector)),
      qefw::value("radius", T::kDouble, K::kBD, 40, QEHX_MEMBER(m_radius)),
      qefw::value("turns", T::kDouble, K::kBD, 41, QEHX_MEMBER(m_turns)),
      qefw::value("turn height", T::kDouble, K::kBD, 42, QEHX_MEMBER(m_turnHeight)),
      qefw::hook("handedness", kHandednessHook, 290),
      qefw::value("constrain type", T::kUInt8, K::kRC, 280, QEHX_MEMBER(m_constrainType)),
      qefw::finish("parameters valid", kDxfValidHook),
  };
  static const QeDbDescribedFields fields({"AcDbHelix", "HELIX", entries, [](QeDbObject*, QeDbDxfFiler*, int) {}});
  return fields;
}

}  // namespace

const QeDbFieldStepList& QeDbHelix::helixDwgFieldList() { return helixFields().dwg(); }
const QeDbFieldStepList& QeDbHelix::helixDxfFieldList() { return helixFields().dxf(); }

#undef QEHX_MEMBER

void QeDbHelix::readDwgFields(QeDbDwgFiler* filer) {
  QeDbSpline::readDwgFields(filer);
  qedbFieldsReadDwg(helixDwgFieldList(), this, filer);
}

void QeDbHelix::writeDwgFields(QeDbDwgFiler* filer) const {
  QeDbSpline::writeDwgFields(filer);
  qedbFieldsWriteDwg(helixDwgFieldList(), this, filer);
}

int QeDbHelix::readDxfFields(QeDbDxfFiler* filer) {
  if (int rc = QeDbSpline::readDxfFields(filer)) return rc;
  qedbFieldsReadDxf(helixDxfFieldList(), this, filer);
  return 0;
}

void QeDbHelix::writeDxfFields(QeDbDxfFiler* filer) const {
  QeDbSpline::writeDxfFields(filer);
  if (filer->dwgVersion() <= QeDbVersion::kAC1009) return;
  qedbFieldsWriteDxf(helixDxfFieldList(), this, filer);
}
