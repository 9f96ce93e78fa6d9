/*
 * Stores a point entity, transforms it, draws it and describes its fields for filing. World
 * drawing settles the cases that don't depend on a view, namely a plain dot or nothing; for the
 * other modes it returns false, and viewport drawing then works out the size and draws the shape.
 * Both reach drawShape, which builds the figure about the origin in a pushed frame. Points on the
 * Defpoints layer are drawn as dots, and their layer trait is switched between layer 0 and their
 * own according to the kind of regeneration. The normal is kept at unit length by the setter and
 * by a check after reading, because the plane transforms are built from it.
 */
#include "database/entities/simple/QeDbPoint.h"

#include <cmath>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/entities/QeDbEntityHelpers.h"
#include "database/entities/QeDbText.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "graphics/gi/QeGiTraits.h"
#include "graphics/gi/QeGiViewportDraw.h"
#include "graphics/gi/QeGiWorldDraw.h"
#include "graphics/gi/QeGiContext.h"

namespace {

// Pairs the point with QeDbPointImpl, which the unchecked cast in pointImpl() relies on.
QeRxObjectPtr makePoint() { return QeRxObjectPtr(QeObjectWithImpl<QeDbPoint, QeDbPointImpl>::createInstance()); }

QeDbPointImpl* pointOf(const QeDbObject* o) { return static_cast<const QeDbPoint*>(o)->pointImpl(); }

// The angle of a vector about z from the x axis, in [0, 2pi).
double angleInPlane(const QeGeVector3d& v) {
  double a = std::atan2(v.y, v.x);
  // atan2 answers in [-pi, pi], so a vector along -y comes as -pi/2 and becomes 3pi/2.
  if (a < 0.0) a += 2.0 * M_PI;
  // A tiny negative angle plus 2pi can round to exactly 2pi, which must count as 0 to stay inside
  // the range.
  if (a >= 2.0 * M_PI) a = 0.0;
  return a;
}

// Without a database the id is null, and onDefpoints then answers false because it asks for a
// layer that isn't null.
QeDbObjectId defpointsLayer(QeDbDatabase* db) {
  if (!db) return QeDbObjectId();
  return qedbentity::safeId([&] { return qedbentity::tableRecord(db->layerTableId(), QeString(u"Defpoints")); });
}

// A dot is a polyline of two equal points, a segment of zero length.
void dot(QeGiGeometry& geometry, const QeGePoint3d& at, const QeGeVector3d* normal) {
  const QeGePoint3d points[2] = {at, at};
  geometry.polyline(2, points, normal);
}

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbPoint, QeDbEntity, u"AcDbPoint", makePoint)

QeDbPoint::QeDbPoint(QeDbObjectImpl* impl) : QeDbEntity(impl) {}
QeDbPoint::~QeDbPoint() = default;

QeSmartPtr<QeDbPoint> QeDbPoint::createObject() { return qedbCreateObject<QeDbPoint>(); }

QeGePoint3d QeDbPoint::position() const {
  checkOpenForRead();
  return pointImpl()->m_position;
}

void QeDbPoint::setPosition(const QeGePoint3d& position) {
  checkOpenForWrite();
  pointImpl()->m_position = position;
}

double QeDbPoint::thickness() const {
  checkOpenForRead();
  return pointImpl()->m_thickness;
}

void QeDbPoint::setThickness(double thickness) {
  checkOpenForWrite();
  pointImpl()->m_thickness = thickness;
}

QeGeVector3d QeDbPoint::normal() const {
  checkOpenForRead();
  return pointImpl()->m_normal;
}

void QeDbPoint::setNormal(const QeGeVector3d& normal) {
  checkOpenForWrite();
  const double length = normal.length();
  // Written as "not greater" so that a NaN length is refused too. A longer vector is stored at
  // unit length: (0, 0, 5) becomes (0, 0, 1).
  if (!(length > 1e-10)) throw QeError(eQeInvalidInput);
  pointImpl()->m_normal = normal / length;
}

double QeDbPoint::ecsRotation() const {
  checkOpenForRead();
  return pointImpl()->m_angle;
}

// The angle is kept in radians as given, without bringing it into one turn; transformByImpl does
// that when it recomputes the angle.
void QeDbPoint::setEcsRotation(double angle) {
  checkOpenForWrite();
  pointImpl()->m_angle = angle;
}

// Succeeds for any point, with the point itself as the origin. planarityOf turns this success into
// kLinear, since a lone point fixes no plane.
int QeDbPoint::getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const {
  checkOpenForRead();
  origin = pointImpl()->m_position;
  normal = pointImpl()->m_normal;
  return 0;
}

// The angle is measured in the plane of the normal, so it is carried over as a world vector. With
// normal z, angle 0 and a quarter turn about z, the axis (1, 0, 0) becomes (0, 1, 0) and the new
// angle is pi/2.
int QeDbPoint::transformByImpl(const QeGeMatrix3d& matrix) {
  checkOpenForWrite();
  QeDbPointImpl* p = pointImpl();
  p->m_position.transformBy(matrix);
  QeGeVector3d axis(std::cos(p->m_angle), std::sin(p->m_angle), 0.0);
  // This must use the old normal, and so must come before the base transform; the way back below
  // needs the normal as it stands after that transform.
  axis.transformBy(QeGeMatrix3d::planeToWorld(p->m_normal));
  p->QeDb2dEntityImpl::transformBy(matrix);
  axis.transformBy(matrix);
  axis.transformBy(QeGeMatrix3d::worldToPlane(p->m_normal));
  p->m_angle = angleInPlane(axis);
  transformXData(matrix);
  return 0;
}

bool QeDbPoint::onDefpoints() const {
  const QeDbObjectId layer = entityImpl()->layerId();
  return !layer.isNull() && layer == defpointsLayer(database());
}

std::uint32_t QeDbPoint::setTraitsImpl(QeGiSubEntityTraits* traits) const {
  const std::uint32_t flags = QeDbEntity::setTraitsImpl(traits);
  if (traits && onDefpoints()) {
    // Set after the base class has filled the traits, so that layer 0 is the one that stays.
    // drawWorldImpl puts the point's own layer back where it is wanted.
    if (QeDbDatabase* db = database()) traits->setLayer(db->layerZeroId());
  }
  return flags;
}

// Returns false when the shape has to be drawn per viewport, and true when this call has done
// everything.
bool QeDbPoint::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  checkOpenForRead();
  const QeDbPointImpl* p = pointImpl();
  QeDbDatabase* db = qedbsimple::drawingDatabase(this, worldDraw);
  const bool defpoints = onDefpoints();
  // A point on Defpoints ignores PDMODE and is a dot.
  int mode = defpoints ? 0 : (db ? db->getPDMODE() : 0);
  const double size = db ? db->getPDSIZE() : 0.0;
  const QeGiRegenType kind = worldDraw->regenType();
  if (defpoints) {
    // A plain regeneration keeps the point on its own layer only when the
    // context's mode flag says so (a plot, for one).
    const QeGiContext* context = worldDraw->context();
    if (kind != kQeGiStandardDisplay || (context && context->contextFlag1()))
      worldDraw->subEntityTraits().setLayer(entityImpl()->layerId());
  }
  worldDraw->subEntityTraits().setLineWeight(0);
  QeGiGeometry& geometry = worldDraw->geometry();
  switch (kind) {
    case kQeGiStandardDisplay:
    case kQeGiHideOrShadeCommand:
    case kQeGiShadedDisplay:
      // Mode 0 needs no size and mode 1 shows nothing, so both are finished here. Any other figure
      // may depend on the height of the view and is left to drawViewportImpl.
      if (mode == 0) {
        dot(geometry, p->m_position, &p->m_normal);
      } else if (mode != 1) {
        return false;
      }
      break;
    case kQeGiSaveWorldDrawForProxy:
      // A proxy's graphics are saved without a view to measure, so the shape is drawn just for an
      // absolute size. A zero or negative PDSIZE, being relative to the view, gives a dot.
      if (size > 0.0)
        drawShape(geometry, size, mode);
      else
        dot(geometry, p->m_position, &p->m_normal);
      break;
    // The extents cover the position alone, however large the drawn shape is.
    case kQeGiForExtents: dot(geometry, p->m_position, &p->m_normal); break;
    default: break;
  }
  return true;
}

// Turns PDSIZE into drawing units for this view and draws the shape. The context's database is
// asked first, then the point's own; without either the mode is 0 and the size relative.
void QeDbPoint::drawViewportImpl(QeGiViewportDraw* viewportDraw) const {
  checkOpenForRead();
  QeGiContext* context = viewportDraw->context();
  QeDbDatabase* db = context ? context->database() : nullptr;
  if (!db) db = database();
  const int mode = db ? db->getPDMODE() : 0;
  double size = db ? db->getPDSIZE() : 0.0;
  // A size of zero stands for 5 percent of the view's height.
  if (std::fabs(size) <= 1e-10) size = -5.0;
  if (size < 0.0) {
    // A share of the view's height in drawing units: its device height over
    // the pixels a unit takes there; a view without a device measures its
    // height as its eye frame's unit.
    const QeGiViewport& view = viewportDraw->viewport();
    QeGePoint2d low, high;
    view.getViewportDcCorners(low, high);
    double pixels[2] = {0.0, 0.0};
    view.getNumPixelsInUnitSquare(pointImpl()->m_position, pixels);
    double height = 0.0;
    // A view 600 pixels high with 3 pixels to a unit at the point is 200 units high. The limit
    // keeps the division away from zero.
    if (pixels[1] > 1e-10) {
      height = std::fabs(high.y - low.y) / pixels[1];
    } else {
      QeGeVector3d unit(0.0, 1.0, 0.0);
      unit.transformBy(view.getEyeToModelTransform());
      height = unit.length();
    }
    // The half is there because the plus and the cross reach this far to each side of the point.
    // For a height of 200 and a size of -5 it gives 5, so the plus spans 10 units, 5 percent of
    // the view.
    size = height * std::fabs(size) / 100.0 * 0.5;
  }
  viewportDraw->subEntityTraits().setLineType(QeOpaqueId());
  drawShape(viewportDraw->geometry(), size, mode);
}

// Draws the figure for a mode at the origin of a pushed frame. Mode 98 is 64 + 32 + 2, which gives
// a square, a circle and a plus.
void QeDbPoint::drawShape(QeGiGeometry& geometry, double s, int m) const {
  const QeDbPointImpl* p = pointImpl();
  QeGePoint3d inPlane = p->m_position;
  inPlane.transformBy(QeGeMatrix3d::worldToPlane(p->m_normal));
  // Read from right to left: turn by the negative angle, move to the point's coordinates in its
  // plane, then go from that plane to the world.
  const QeGeMatrix3d frame = QeGeMatrix3d::planeToWorld(p->m_normal) *
                             QeGeMatrix3d::translation(inPlane - QeGePoint3d::kOrigin) *
                             QeGeMatrix3d::rotation(-p->m_angle, QeGeVector3d(0.0, 0.0, 1.0));
  // Must be matched by the pop at the end. A return in between would leave later geometry in this
  // frame.
  geometry.pushModelTransformMatrix(frame);
  const QeGeVector3d up(0.0, 0.0, 1.0);
  auto segment = [&](double x0, double y0, double x1, double y1) {
    const QeGePoint3d points[2] = {QeGePoint3d(x0, y0, 0.0), QeGePoint3d(x1, y1, 0.0)};
    geometry.polyline(2, points, &up);
  };
  // The larger flag is tested and taken off first, because a mode with the square is above 32 even
  // when it has no circle.
  if (m >= 64) {
    const double h = s / 2.0;
    const QeGePoint3d square[5] = {QeGePoint3d(-h, -h, 0.0), QeGePoint3d(-h, h, 0.0), QeGePoint3d(h, h, 0.0),
                                   QeGePoint3d(h, -h, 0.0), QeGePoint3d(-h, -h, 0.0)};
    geometry.polyline(5, square, &up);
    m -= 64;
  }
  if (m >= 32) {
    // The radius is half the size, so the circle touches the sides of the square.
    geometry.circle(QeGePoint3d::kOrigin, s / 2.0, up);
    m -= 32;
  }
  switch (m) {
    case 0: dot(geometry, QeGePoint3d::kOrigin, &up); break;
    case 2:
      segment(-s, 0.0, s, 0.0);
      segment(0.0, -s, 0.0, s);
      break;
    case 3: {
      // The factor makes the diagonal arms as long as those of the plus: for s = 2, k is about
      // 1.414 and each arm measures 2.
      const double k = s * std::sqrt(2.0) / 2.0;
      segment(-k, -k, k, k);
      segment(-k, k, k, -k);
      break;
    }
    case 4: segment(0.0, 0.0, 0.0, s / 2.0); break;
    default: break;
  }
  geometry.popModelTransform();
}

// ---------------------------------------------------------------------------
// Field lists

namespace {

#define QEPT_MEMBER(member) QEFW_MEMBER(QeDbPoint, pointImpl, member)

// Brings the normal just read to unit length. The DXF read also passes on the filer's audit info;
// the writing slots are empty.
const QeDbFieldHook kNormalCheckHook{
    [](QeDbObject* o, QeDbDwgFiler*, QeDbFieldWalk&) { qedbNormalizeInPlace(pointOf(o)->m_normal, nullptr, o); },
    nullptr,
    [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
      qedbNormalizeInPlace(pointOf(o)->m_normal, f->auditInfo(), o);
    }};

// These two functions hand out the addresses of the fields, so that the shared release 12 hooks
// can work on a point without knowing its class.
QeGePoint3d* positionOf(QeDbObject* o) { return &pointOf(o)->m_position; }

QeGeVector3d* normalOf(QeDbObject* o) { return &pointOf(o)->m_normal; }
constexpr const QeDbFieldHook& kR12StartHook = qedbsimple::kR12Start<&positionOf>;
constexpr const QeDbFieldHook& kR12FinishHook = qedbsimple::kR12Finish<&positionOf, &normalOf>;

// DWG order; release 12 reads the position group by group and writes the
// thickness first and every default only when it is not.
const QeDbDescribedFields& pointFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  using W = QeDbFieldWhen;
  namespace c = qedxfcode;
  constexpr std::uint8_t kDwgDxf = kQeDbFieldDwg | kQeDbFieldDxf;
  // Thickness, normal and angle are listed twice, once for DWG and DXF and once for release 12,
  // which has its own order and rule for leaving out defaults. A change to one of these fields has
  // to be made in both places. The normal's default is (0, 0, 1).
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbPoint"),
      QESIMPLE_R12_ONLY(qefw::start("zero position", kR12StartHook)),
      QESIMPLE_R12_ONLY(qefw::value("thickness", T::kDouble, K::kNone, c::kThickness, QEPT_MEMBER(m_thickness),
                                    W::kNotDefaultStrict)),
      QESIMPLE_R12_ONLY_POINT(&positionOf, 0),
      QESIMPLE_R12_ONLY_ELEVATION_NORMAL,
      qefw::value("position", T::kPoint3d, K::k3BD, c::kFirstPoint, QEPT_MEMBER(m_position)),
      qefw::only(kDwgDxf, qefw::value("thickness", T::kDouble, K::kBT, c::kThickness, QEPT_MEMBER(m_thickness),
                                      W::kNotDefault)),
      qefw::only(kDwgDxf, qefw::withPrecision(16, qefw::value("normal", T::kVector3d, K::kBE, c::kNormal,
                                                              QEPT_MEMBER(m_normal), W::kNotDefaultOrBag, 0.0, 0.0,
                                                              1.0))),
      qefw::only(kDwgDxf, qefw::finish("normal check", kNormalCheckHook)),
      qefw::only(kDwgDxf, qefw::value("angle", T::kAngle, K::kBD, c::kRotation, QEPT_MEMBER(m_angle),
                                      W::kNotDefaultOrBag)),
      QESIMPLE_R12_ONLY(qefw::value("angle", T::kAngle, K::kNone, c::kRotation, QEPT_MEMBER(m_angle),
                                    W::kNotDefaultStrict)),
      QESIMPLE_R12_ONLY(qefw::withPrecision(16, qefw::value("normal", T::kVector3d, K::kNone, c::kNormal,
                                                            QEPT_MEMBER(m_normal), W::kNotDefaultStrict, 0.0, 0.0,
                                                            1.0))),
      QESIMPLE_R12_ONLY(qefw::finish("elevation and normal", kR12FinishHook)),
  };
  static const QeDbDescribedFields fields(
      {"AcDbPoint", "POINT", entries, qedbsimple::otherGroup, qedbsimple::otherR12Group});
  return fields;
}

}  // namespace

// Gives code outside this unnamed namespace access to the description.
const QeDbDescribedFields& qedbPointFields() { return pointFields(); }

#undef QEPT_MEMBER

