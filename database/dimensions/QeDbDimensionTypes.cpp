/*
 * Implements nine concrete dimension types on one shared layout: QeDbDimensionPointsImpl holds a
 * definition point, five own points and a few values and flags, and a type code with bit masks
 * tells which points count. Macro-generated accessors map the named points of a type onto that
 * layout, and for some points go through the data of the current annotation scale. The field lists
 * further down file the same members in DWG, DXF and release 12, so point index, accessor, scale
 * slot and group code have to stay in step. Class registration starts from the base and is undone
 * in reverse.
 */
#include "database/dimensions/QeDbDimensionTypes.h"

#include <cmath>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldFlagKinds.h"
#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbVersion.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbRowDescriptions.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/layouts/QeDbDimensionContextData.h"
#include "kernel/QeError.h"

namespace {

// These codes become m_type and steer the switches in transformPoints and applyContextData. The
// value 7 is not used here, so the codes cannot serve as a dense table index.
constexpr int kRotated = 0;
constexpr int kAligned = 1;
constexpr int kTwoLine = 2;
constexpr int kDiametric = 3;
constexpr int kRadial = 4;
constexpr int kThreePoint = 5;
constexpr int kOrdinate = 6;
constexpr int kArc = 8;
constexpr int kLarge = 9;

// Carries the two masks of a type. Bit i of either mask stands for m_points[i]: the used mask goes
// to the base class, where ownPoint and transformPoints test it, while the plane mask stays here
// and reaches setPointsElevation through the virtual pointsOnPlane.
struct TypeImpl : QeDbDimensionPointsImpl {
  TypeImpl(int type, unsigned used, unsigned onPlane) : QeDbDimensionPointsImpl(type, used), m_onPlane(onPlane) {}
  unsigned pointsOnPlane() const override { return m_onPlane; }
  unsigned m_onPlane;
};

// Each type's implementation: its code, the points it uses, and those that
// follow a change of elevation.
#define QEDIM_IMPL(Name, type, used, onPlane) \
  struct Name : TypeImpl {                    \
    Name() : TypeImpl(type, used, onPlane) {} \
  };
// Reading the masks: 0x3 is points 0 and 1, 0x4 is point 2 alone, and 0xF is points 0 to 3. The
// 2-line type uses 0xF but has 0x7 for the plane, so its arc point, m_points[3], is not moved by
// setPointsElevation. The definition point has no bit in either mask.
QEDIM_IMPL(AlignedImpl, kAligned, 0x3u, 0x3u)
QEDIM_IMPL(RotatedImpl, kRotated, 0x3u, 0x3u)
QEDIM_IMPL(OrdinateImpl, kOrdinate, 0x3u, 0x0u)
QEDIM_IMPL(TwoLineImpl, kTwoLine, 0xFu, 0x7u)
QEDIM_IMPL(ThreePointImpl, kThreePoint, 0x7u, 0x7u)
QEDIM_IMPL(RadialImpl, kRadial, 0x4u, 0x4u)
QEDIM_IMPL(DiametricImpl, kDiametric, 0x4u, 0x4u)
#undef QEDIM_IMPL

// Jogged radial and arc-length dimensions: releases that have no record of
// them (release 12 and older, and release 14 and older for a conversion of
// kind 1) take the geometry of their block instead.
struct NewerTypeImpl : TypeImpl {
  using TypeImpl::TypeImpl;
  // Replaces the normal save only when the target release qualifies and the object is in a
  // database. With AC1014, saveArg 1 gives a block while saveArg 0 goes on to the inherited save.
  void saveRoundTripData(QeDbObject* object, int saveArg, int version) override {
    if (version <= QeDbVersion::kAC1009 || (version <= QeDbVersion::kAC1014 && saveArg == 1)) {
      // The cast is checked before the database, so an object that is not an entity throws for
      // these releases even when it belongs to no database.
      auto* entity = dynamic_cast<QeDbEntity*>(object);
      if (!entity) throw QeError(eQeNotThatKindOfClass);
      if (object->database()) {
        // The block stands in for the inherited round-trip save, hence the return. An object
        // without a database falls through to that save instead.
        QeDbEntity::decomposeToAnonymousBlock(entity, version, true);
        return;
      }
    }
    TypeImpl::saveRoundTripData(object, saveArg, version);
  }
};
// Uses points 0 to 2 for the shown center, the jog and the arc point. The empty plane mask means
// setPointsElevation changes none of them itself.
struct LargeImpl : NewerTypeImpl {
  LargeImpl() : NewerTypeImpl(kLarge, 0x7u, 0x0u) {}
};
// Uses all five own points: two extension line points, the center and two leader points. As with
// the jogged type, none follows an elevation change.
struct ArcImpl : NewerTypeImpl {
  ArcImpl() : NewerTypeImpl(kArc, 0x1Fu, 0x0u) {}
};

// Both casts are unchecked, so the object must be a dimension whose implementation derives from
// QeDbDimensionPointsImpl; the factories below create such pairs. The result is not const even for
// a const object, which lets one member reference serve reading and writing in the field lists.
QeDbDimensionPointsImpl* typeOf(const QeDbObject* o) {
  return static_cast<QeDbDimensionPointsImpl*>(static_cast<const QeDbDimension*>(o)->dimensionImpl());
}

// Subtracting the unit Z vector leaves zero only for a normal pointing up. A normal of (0, 0, -1)
// gives (0, 0, -2) and so counts as a different plane.
bool isWorldZ(const QeGeVector3d& n) {
  return QeGeVector3d(n.x, n.y, n.z - 1.0).isZeroLength();
}

// The angle of a vector in the plane.
QeGeVector3d inPlane(const QeGeMatrix3d& t, double angle) {
  // The vector starts with unit length but may leave with another one when the matrix scales. The
  // callers take only its atan2 angle, so it is not normalized again.
  QeGeVector3d v(std::cos(angle), std::sin(angle), 0.0);
  v.transformBy(t);
  return v;
}

}  // namespace

// ---------------------------------------------------------------------------
// Points and transforms

QeGePoint3d* QeDbDimensionPointsImpl::ownPoint(int group) {
  // Groups 13 to 17 map to indexes 0 to 4. Group 15 gives index 2, whose bit is 0x4: a radial
  // dimension returns its arc point, while an aligned one, with mask 0x3, returns null. Callers
  // must expect null for a group the type does not use.
  const int i = group - 13;
  if (i < 0 || i > 4 || !(m_used & (1u << i))) return nullptr;
  return &m_points[i];
}

// Carries the horizontal direction from the old plane to the new one. Call it after the base
// transform, when m_normal is already the new normal. The angle is stored with its sign reversed,
// so it is negated on the way in and out: a stored -0.5 turned by 0.2 about an unchanged normal
// becomes 0.5, then 0.7, and is stored as -0.7.
void QeDbDimensionPointsImpl::carryHorizontal(const QeGeMatrix3d& matrix, const QeGeVector3d& oldNormal) {
  const QeGeMatrix3d t = QeGeMatrix3d::worldToPlane(m_normal) * matrix * QeGeMatrix3d::planeToWorld(oldNormal);
  const QeGeVector3d u = inPlane(t, -m_horizontalDirection);
  m_horizontalDirection = -std::atan2(u.y, u.x);
}

// Takes what depends on the old geometry first, lets the base transform its part, then moves the
// used points and finally rebuilds the angles and lengths that are kept as plain numbers and so do
// not follow the matrix by themselves. The result is 0 on success or the error of the base.
int QeDbDimensionPointsImpl::transformPoints(const QeGeMatrix3d& matrix, bool flag) {
  // Copied before the base call because the plane-to-plane matrix below needs the old normal as
  // well as the new one.
  const QeGeVector3d oldNormal = m_normal;
  // Radial and diametric: the leader keeps its sign and scales with the
  // dimension; its direction runs from the arc point to the other point.
  QeGeVector3d leaderDirection;
  const bool radial = m_type == kRadial || m_type == kDiametric;
  if (radial) {
    // Must be measured before any point moves. When the two points coincide there is no direction
    // to normalize, so the horizontal direction, negated as in carryHorizontal, supplies one.
    leaderDirection = m_definitionPoint - m_points[2];
    if (leaderDirection.isZeroLength())
      leaderDirection = QeGeVector3d(std::cos(-m_horizontalDirection), std::sin(-m_horizontalDirection), 0.0);
    else
      leaderDirection.normalize();
  }
  // Kept because m_points[2] is overwritten below, while the old leader end has to be built from
  // the old arc point.
  const QeGePoint3d oldArcPoint = m_points[2];
  // A nonzero code ends the method here, before this class has changed any of its own points,
  // angles or lengths.
  if (int rc = QeDbDimensionImpl::transformPoints(matrix, flag)) return rc;
  for (int i = 0; i < 5; ++i)
    if (m_used & (1u << i)) m_points[i].transformBy(matrix);
  // Read from right to left: old plane coordinates to world, then the given transform, then world
  // to the new plane. Applied to a direction in the old plane it yields the matching direction in
  // the new one.
  const QeGeMatrix3d t = QeGeMatrix3d::worldToPlane(m_normal) * matrix * QeGeMatrix3d::planeToWorld(oldNormal);
  switch (m_type) {
    case kRotated: {
      // An oblique angle of 0 is shorthand for extension lines at a right angle to the dimension
      // line, so it is widened to 90 degrees before the directions are formed.
      const double oblique = std::fabs(m_obliqueAngle) <= 1e-10 ? M_PI / 2.0 : m_obliqueAngle;
      const QeGeVector3d u = inPlane(t, m_value1);
      // Both directions are carried separately, because a transform that is not a plain rotation
      // can change the angle between them. With rotation 0 and oblique 0, a turn by 30 degrees
      // gives directions at 30 and 120 degrees: the rotation becomes 30 and the difference is 90.
      const QeGeVector3d w = inPlane(t, m_value1 + oblique);
      m_value1 = std::atan2(u.y, u.x);
      m_obliqueAngle = std::atan2(w.y, w.x) - m_value1;
      // Folds a right angle back to the stored form 0, which undoes the widening above and keeps
      // an unslanted dimension at the default value that the field lists may leave out.
      if (std::fabs(m_obliqueAngle - M_PI / 2.0) <= 1e-10) m_obliqueAngle = 0.0;
      break;
    }
    case kRadial:
    case kDiametric: {
      // Rebuilds the old leader end, moves it and measures again from the arc point, which has
      // already been transformed. A leader length of 2 under a uniform scale of 3 becomes 6.
      QeGePoint3d end = oldArcPoint + leaderDirection * m_value1;
      end.transformBy(matrix);
      const double length = end.distanceTo(m_points[2]);
      // A distance has no sign, so the sign of the old length is put back: -2 under the same scale
      // becomes -6. The test must read m_value1 before it is assigned.
      m_value1 = m_value1 < 0.0 ? -length : length;
      if (flag) carryHorizontal(matrix, oldNormal);
      break;
    }
    // These two types keep no angle or length in m_value1 that needs rebuilding, so the horizontal
    // direction is all that is left to carry, and only when the flag asks for it.
    case kOrdinate:
    case kLarge:
      if (flag) carryHorizontal(matrix, oldNormal);
      break;
    default: break;
  }
  return 0;
}

// Copies the points stored for a scale into the entity's own members, after the base has applied
// its share. A null context stops after the base call and leaves the points as they are.
void QeDbDimensionPointsImpl::applyContextData(QeDbDimension* dimension,
                                               const QeDbDimensionObjectContextData* context) {
  QeDbDimensionImpl::applyContextData(dimension, context);
  if (!context) return;
  // The points a scale keeps: its first is the one the text follows.
  const QeDbDimensionObjectContextDataImpl* c = context->dimImpl();
  // The slots agree with those the scale accessors use. For the jogged type slot 1 is the arc
  // point, slot 2 the shown center and slot 3 the jog, which land in m_points[2], m_points[0] and
  // m_points[1].
  switch (m_type) {
    case kAligned:
    case kRotated:
    case kThreePoint:
    case kArc: m_definitionPoint = c->m_point1; break;
    case kTwoLine: m_points[3] = c->m_point1; break;
    case kRadial: m_points[2] = c->m_point1; break;
    case kDiametric:
      m_points[2] = c->m_point1;
      m_definitionPoint = c->m_point2;
      break;
    case kLarge:
      m_points[2] = c->m_point1;
      m_points[0] = c->m_point2;
      m_points[1] = c->m_point3;
      break;
    default: break;
  }
}

// The base handles its own points first; then the points named in the plane mask are replaced. A
// 3-point angular dimension, with mask 0x7, has its first three points moved, an ordinate one,
// with mask 0, has none.
void QeDbDimensionPointsImpl::setPointsElevation(double elevation, const QeGeMatrix3d& toPlane,
                                                 const QeGeMatrix3d& toWorld) {
  QeDbDimensionImpl::setPointsElevation(elevation, toPlane, toWorld);
  const unsigned onPlane = pointsOnPlane();
  for (int i = 0; i < 5; ++i)
    if (onPlane & (1u << i)) m_points[i] = qedimPointAtElevation(m_points[i], elevation, toPlane, toWorld);
}

// ---------------------------------------------------------------------------
// Classes and accessors

#define QEDIM_DEFINE_TYPE(Class, ImplClass, name)                                                                  \
  namespace {                                                                                                      \
  QeRxObjectPtr make##Class() { return QeRxObjectPtr(QeObjectWithImpl<Class, ImplClass>::createInstance()); }        \
  }                                                                                                                \
  QEDB_DEFINE_MEMBERS(Class, QeDbDimension, name, make##Class)                                                     \
  Class::~Class() = default;                                                                                       \
  QeSmartPtr<Class> Class::createObject() { return qedbCreateObject<Class>(); }

// Each use ties a class to its implementation struct in the factory handed to the class
// registration, so an object gets its type code and masks when it is created. The unchecked casts
// in typeOf depend on these pairs being right.
QEDIM_DEFINE_TYPE(QeDbAlignedDimension, AlignedImpl, u"AcDbAlignedDimension")
QEDIM_DEFINE_TYPE(QeDbRotatedDimension, RotatedImpl, u"AcDbRotatedDimension")
QEDIM_DEFINE_TYPE(QeDbOrdinateDimension, OrdinateImpl, u"AcDbOrdinateDimension")
QEDIM_DEFINE_TYPE(QeDb2LineAngularDimension, TwoLineImpl, u"AcDb2LineAngularDimension")
QEDIM_DEFINE_TYPE(QeDb3PointAngularDimension, ThreePointImpl, u"AcDb3PointAngularDimension")
QEDIM_DEFINE_TYPE(QeDbRadialDimension, RadialImpl, u"AcDbRadialDimension")
QEDIM_DEFINE_TYPE(QeDbDiametricDimension, DiametricImpl, u"AcDbDiametricDimension")
QEDIM_DEFINE_TYPE(QeDbRadialDimensionLarge, LargeImpl, u"AcDbRadialDimensionLarge")
QEDIM_DEFINE_TYPE(QeDbArcDimension, ArcImpl, u"AcDbArcDimension")
#undef QEDIM_DEFINE_TYPE

// A point of the type: -1 is the base definition point.
#define QEDIM_POINT_BODY(Class, getter, setter, index)                      \
  QeGePoint3d Class::getter() const {                                       \
    checkOpenForRead();                                                     \
    return (index) < 0 ? pointsImpl()->m_definitionPoint : pointsImpl()->m_points[(index) < 0 ? 0 : (index)]; \
  }                                                                         \
  void Class::setter(const QeGePoint3d& point) {                            \
    checkOpenForWrite();                                                    \
    ((index) < 0 ? pointsImpl()->m_definitionPoint : pointsImpl()->m_points[(index) < 0 ? 0 : (index)]) = point; \
  }
// A point the annotation scales keep too: the current scale's data (of the
// kind's data class) answers for it, whenever it exists or only when it is
// not the default scale's; a scale-aware setter stores the entity's own
// point while no other scale is current, and the scale's point whenever
// there is one.
namespace {
// With kAnyScale the scale's point is returned whenever scale data exists. With kOtherThanDefault
// the default scale is answered from the entity's own point, even though its data holds a point
// too.
enum QeDimScaleUse { kAnyScale, kOtherThanDefault };

// Null data gives a null result, which the accessors take as having no scale point. Data of
// another class than the one the dimension type expects is an error and is reported with both
// class descriptors, not treated as missing.
template <class Data>
QeDbDimensionObjectContextDataImpl* scalePoints(const QeDbObjectContextData* data) {
  if (!data) return nullptr;
  const auto* points = dynamic_cast<const Data*>(data);
  if (!points) QeThrowNotThatKindOfClass(data->classDescriptor(), Data::desc());
  return points->dimImpl();
}

// Returns a reference so that the getter and the setter can share it. Slots 1 and 2 are tested and
// any other number means the third point, so a wrong slot is not noticed. The data pointer must
// not be null.
QeGePoint3d& scalePoint(QeDbDimensionObjectContextDataImpl* c, int slot) {
  return slot == 1 ? c->m_point1 : slot == 2 ? c->m_point2 : c->m_point3;
}
}  // namespace

// The smart pointer stays in scope until the point has been copied out, because c points into the
// data it holds. The second conditional inside the subscript keeps it from being -1 in the branch
// that is not taken when the index stands for the definition point.
#define QEDIM_SCALE_GETTER(Class, getter, index, Data, slot, use)                                   \
  QeGePoint3d Class::getter() const {                                                             \
    checkOpenForRead();                                                                           \
    const QeSmartPtr<QeDbObjectContextData> data = currentContextData();                          \
    QeDbDimensionObjectContextDataImpl* c = scalePoints<Data>(data.get());                        \
    if (c && ((use) == kAnyScale || !c->m_isDefault)) return scalePoint(c, slot);                 \
    return (index) < 0 ? pointsImpl()->m_definitionPoint : pointsImpl()->m_points[(index) < 0 ? 0 : (index)]; \
  }
// With the default scale current both copies are written, so a getter of either kind returns the
// new point. With another scale current only that scale's point changes and the entity's own point
// keeps its value. Without scale data only the own point is written.
#define QEDIM_SCALE_SETTER(Class, setter, index, Data, slot)                                        \
  void Class::setter(const QeGePoint3d& point) {                                                  \
    checkOpenForWrite();                                                                          \
    const QeSmartPtr<QeDbObjectContextData> data = currentContextData();                          \
    QeDbDimensionObjectContextDataImpl* c = scalePoints<Data>(data.get());                        \
    if (!c || c->m_isDefault)                                                                     \
      ((index) < 0 ? pointsImpl()->m_definitionPoint : pointsImpl()->m_points[(index) < 0 ? 0 : (index)]) = point; \
    if (c) scalePoint(c, slot) = point;                                                           \
  }
#define QEDIM_PLAIN_SETTER(Class, setter, index)                                                    \
  void Class::setter(const QeGePoint3d& point) {                                                  \
    checkOpenForWrite();                                                                          \
    ((index) < 0 ? pointsImpl()->m_definitionPoint : pointsImpl()->m_points[(index) < 0 ? 0 : (index)]) = point; \
  }
#define QEDIM_SCALE_POINT_BODY(Class, getter, setter, index, Data, slot, use) \
  QEDIM_SCALE_GETTER(Class, getter, index, Data, slot, use)                   \
  QEDIM_SCALE_SETTER(Class, setter, index, Data, slot)
// Joins the scale-aware getter to the plain setter: reading consults the current scale, while
// setting reaches the entity's own point alone.
#define QEDIM_SCALE_READ_BODY(Class, getter, setter, index, Data, slot, use) \
  QEDIM_SCALE_GETTER(Class, getter, index, Data, slot, use)                  \
  QEDIM_PLAIN_SETTER(Class, setter, index)

// The member behind a value depends on the type. m_value1 is the rotation of a rotated dimension,
// the leader length of a radial or diametric one and the start parameter of an arc length one, so
// code that handles it generically has to look at the type code first.
#define QEDIM_VALUE_BODY(Class, Type, getter, setter, member) \
  Type Class::getter() const {                                \
    checkOpenForRead();                                       \
    return pointsImpl()->member;                              \
  }                                                           \
  void Class::setter(Type value) {                            \
    checkOpenForWrite();                                      \
    pointsImpl()->member = value;                             \
  }

#define QEDIM_ALIGNED_BODIES(Class)                        \
  QEDIM_POINT_BODY(Class, xLine1Point, setXLine1Point, 0)  \
  QEDIM_POINT_BODY(Class, xLine2Point, setXLine2Point, 1)  \
  QEDIM_VALUE_BODY(Class, double, oblique, setOblique, m_obliqueAngle)
// An index i here is DXF group 13 + i in the field lists, so index 2, the chord point, is group
// 15. The index -1 is group 10, and its role varies: the dimension line point for aligned and
// rotated, the end of the second line for 2-line angular, the far chord point for diametric, the
// center for radial and jogged.
QEDIM_ALIGNED_BODIES(QeDbAlignedDimension)
QEDIM_ALIGNED_BODIES(QeDbRotatedDimension)
QEDIM_SCALE_READ_BODY(QeDbAlignedDimension, dimLinePoint, setDimLinePoint, -1,
                      QeDbAlignedDimensionObjectContextData, 1, kOtherThanDefault)
QEDIM_SCALE_POINT_BODY(QeDbRotatedDimension, dimLinePoint, setDimLinePoint, -1,
                       QeDbAlignedDimensionObjectContextData, 1, kAnyScale)
QEDIM_VALUE_BODY(QeDbRotatedDimension, double, rotation, setRotation, m_value1)
QEDIM_SCALE_POINT_BODY(QeDbOrdinateDimension, origin, setOrigin, -1, QeDbOrdinateDimensionObjectContextData, 1,
                       kAnyScale)
QEDIM_POINT_BODY(QeDbOrdinateDimension, definingPoint, setDefiningPoint, 0)
QEDIM_SCALE_POINT_BODY(QeDbOrdinateDimension, leaderEndPoint, setLeaderEndPoint, 1,
                       QeDbOrdinateDimensionObjectContextData, 2, kAnyScale)
QEDIM_VALUE_BODY(QeDbOrdinateDimension, bool, isUsingXAxis, setUsingXAxis, m_ordinateTypeFlag)
QEDIM_POINT_BODY(QeDb2LineAngularDimension, xLine1Start, setXLine1Start, 0)
QEDIM_POINT_BODY(QeDb2LineAngularDimension, xLine1End, setXLine1End, 1)
QEDIM_POINT_BODY(QeDb2LineAngularDimension, xLine2Start, setXLine2Start, 2)
QEDIM_POINT_BODY(QeDb2LineAngularDimension, xLine2End, setXLine2End, -1)
QEDIM_SCALE_POINT_BODY(QeDb2LineAngularDimension, arcPoint, setArcPoint, 3, QeDbAngularDimensionObjectContextData, 1,
                       kOtherThanDefault)
QEDIM_POINT_BODY(QeDb3PointAngularDimension, xLine1Point, setXLine1Point, 0)
QEDIM_POINT_BODY(QeDb3PointAngularDimension, xLine2Point, setXLine2Point, 1)
QEDIM_POINT_BODY(QeDb3PointAngularDimension, centerPoint, setCenterPoint, 2)
QEDIM_SCALE_POINT_BODY(QeDb3PointAngularDimension, arcPoint, setArcPoint, -1, QeDbAngularDimensionObjectContextData,
                       1, kOtherThanDefault)
QEDIM_POINT_BODY(QeDbRadialDimension, center, setCenter, -1)
QEDIM_SCALE_READ_BODY(QeDbRadialDimension, chordPoint, setChordPoint, 2, QeDbRadialDimensionObjectContextData, 1,
                      kAnyScale)
QEDIM_VALUE_BODY(QeDbRadialDimension, double, leaderLength, setLeaderLength, m_value1)
QEDIM_SCALE_READ_BODY(QeDbDiametricDimension, chordPoint, setChordPoint, 2, QeDbDiametricDimensionObjectContextData,
                      1, kOtherThanDefault)
QEDIM_SCALE_READ_BODY(QeDbDiametricDimension, farChordPoint, setFarChordPoint, -1,
                      QeDbDiametricDimensionObjectContextData, 2, kOtherThanDefault)
QEDIM_VALUE_BODY(QeDbDiametricDimension, double, leaderLength, setLeaderLength, m_value1)
QEDIM_POINT_BODY(QeDbRadialDimensionLarge, center, setCenter, -1)
QEDIM_SCALE_READ_BODY(QeDbRadialDimensionLarge, chordPoint, setChordPoint, 2,
                      QeDbRadialDimensionLargeObjectContextData, 1, kAnyScale)
QEDIM_SCALE_READ_BODY(QeDbRadialDimensionLarge, overrideCenter, setOverrideCenter, 0,
                      QeDbRadialDimensionLargeObjectContextData, 2, kAnyScale)
QEDIM_SCALE_READ_BODY(QeDbRadialDimensionLarge, jogPoint, setJogPoint, 1, QeDbRadialDimensionLargeObjectContextData,
                      3, kAnyScale)
QEDIM_SCALE_POINT_BODY(QeDbArcDimension, arcPoint, setArcPoint, -1, QeDbAngularDimensionObjectContextData, 1,
                       kOtherThanDefault)
QEDIM_POINT_BODY(QeDbArcDimension, xLine1Point, setXLine1Point, 0)
QEDIM_POINT_BODY(QeDbArcDimension, xLine2Point, setXLine2Point, 1)
QEDIM_POINT_BODY(QeDbArcDimension, centerPoint, setCenterPoint, 2)
QEDIM_POINT_BODY(QeDbArcDimension, leader1Point, setLeader1Point, 3)
QEDIM_POINT_BODY(QeDbArcDimension, leader2Point, setLeader2Point, 4)
QEDIM_VALUE_BODY(QeDbArcDimension, double, arcStartParam, setArcStartParam, m_value1)
QEDIM_VALUE_BODY(QeDbArcDimension, double, arcEndParam, setArcEndParam, m_value2)
QEDIM_VALUE_BODY(QeDbArcDimension, bool, isPartial, setIsPartial, m_flag1)
QEDIM_VALUE_BODY(QeDbArcDimension, bool, hasLeader, setHasLeader, m_flag2)
#undef QEDIM_ALIGNED_BODIES
#undef QEDIM_POINT_BODY
#undef QEDIM_VALUE_BODY
#undef QEDIM_SCALE_GETTER
#undef QEDIM_SCALE_SETTER
#undef QEDIM_PLAIN_SETTER
#undef QEDIM_SCALE_POINT_BODY
#undef QEDIM_SCALE_READ_BODY

// ---------------------------------------------------------------------------
// Field lists

#define QEDIM_REF(member)                                                                        \
  qefw::ref([](const QeDbObject* o, int) { return &typeOf(o)->member; })

namespace {

using T = QeDbFieldType;
using K = QeDwgKind;
using W = QeDbFieldWhen;

// Shortens the steps for whole points. It names one member for both directions, and the DWG form
// is k3BD unless a step asks for another.
template <class M>
QEFW_CHECKED QeDbFieldStep point(const char* name, int group, QeDbFieldMemberRef<M> ref, K dwg = K::k3BD) {
  return qefw::value(name, T::kPoint3d, dwg, group, ref);
}

// Placeholders a bag filer receives so every dimension shows the same groups.
#define QEDIM_PLACEHOLDER(form, code) \
  qefw::dxfOnly(qefw::constant<qefwkind::Placeholder<QeDwgKind::form>>("placeholder " #code, code))
// Limited twice, to DXF and to the bag band, so an ordinary DXF file does not get these groups.
// The step is bound to no member of the dimension.
#define QEDIM_BAG_POINT(code) qefw::only(kQeDbFieldDxf, qefw::in(qefwband::kBag, QEDIM_PLACEHOLDER(k3BD, code)))
#define QEDIM_BAG_REAL(code) qefw::only(kQeDbFieldDxf, qefw::in(qefwband::kBag, QEDIM_PLACEHOLDER(kBD, code)))
#define QEDIM_BAG_ANGLE(code) QEDIM_BAG_REAL(code)

// Passes a group on to the common group reader of the implementation. The aligned, jogged and arc
// length descriptions give nullptr in this place instead.
void otherGroup(QeDbObject* object, QeDbDxfFiler* filer, int code) {
  object->impl()->readDxfCommonGroup(object, filer, code);
}

// The 2-line arc point is kept in world coordinates and filed in the plane.
QeGePoint3d toOcs(const QeDbDimensionPointsImpl* d, QeGePoint3d p) {
  // With the normal along world Z the point is left exactly as it is, which also spares it the
  // rounding of a matrix product. fromOcs makes the same test, so the two stay inverse to each
  // other.
  if (!isWorldZ(d->m_normal)) p.transformBy(QeGeMatrix3d::worldToPlane(d->m_normal));
  return p;
}
QeGePoint3d fromOcs(const QeDbDimensionPointsImpl* d, QeGePoint3d p) {
  if (!isWorldZ(d->m_normal)) p.transformBy(QeGeMatrix3d::planeToWorld(d->m_normal));
  return p;
}

// The 2-line arc point: in DWG x and y in the plane at the elevation, in
// DXF a point in the plane, made the world's once the record is read.
struct ArcPointInPlane {
  using Member = QeGePoint3d;
  static constexpr const char* kName = "arc point in the plane";
  // Needs m_normal and m_elevation to hold their final values already, since both go into the
  // result. A filed pair (3, 4) with elevation 5 and a world Z normal becomes (3, 4, 5).
  static void dwgIn(QeGePoint3d& p, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    const QeDbDimensionPointsImpl* d = typeOf(w.object);
    const QeGePoint2d q = f->rdPoint2d();
    p = fromOcs(d, QeGePoint3d(q.x, q.y, d->m_elevation));
  }
  // Only x and y are filed. The height in the plane is dropped because reading supplies it from
  // the elevation.
  static void dwgOut(const QeGePoint3d& p, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    const QeGePoint3d q = toOcs(typeOf(w.object), p);
    f->wrPoint2d(QeGePoint2d(q.x, q.y));
  }
  // Stores the point unconverted, as the conversion needs the normal and this step does not count
  // on it having been read. kArcPointFinishHook does the conversion afterwards.
  static void dxfIn(QeGePoint3d& p, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) { p = f->rdPoint3d(); }
  static void dxfOut(const QeGePoint3d& p, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    f->wrPoint3d(s.dxf, toOcs(typeOf(w.object), p));
  }
};

// After reading DXF or release 12, the arc point read in the plane.
const QeDbFieldHook kArcPointFinishHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
                                          QeDbDimensionPointsImpl* d = typeOf(o);
                                          // Has to run exactly once for a record read in plane
                                          // coordinates, as a second run would apply the plane
                                          // matrix again. The DWG path converts inside dwgIn and
                                          // must not come through here.
                                          d->m_points[3] = fromOcs(d, d->m_points[3]);
                                        }};

// DWG: a byte whose bit 0 is the axis the ordinate measures along.
struct OrdinateFlags {
  static constexpr qefw::FileBit kBits[] = {qefw::bit(0x1, QEDIM_REF(m_ordinateTypeFlag))};
};

// AC1004 and older get x and y alone; newer releases get the full point. The version is that of
// the filer being written, not of the drawing in memory.
void writeR12Point(QeDbDxfFiler* f, int code, const QeGePoint3d& p) {
  if (f->dwgVersion() <= QeDbVersion::kAC1004)
    f->wrPoint2d(code, QeGePoint2d(p.x, p.y));
  else
    f->wrPoint3d(code, p);
}

// Release 12 coordinates of the own points, one by one (whole points from a
// bag filer); a point the type does not have is read and dropped. Written
// whole, in the plane for the 2-line arc point.
template <int Point>
struct R12OwnPoint : qefwkind::LoosePoint<Point> {
  // The template number is the group minus 10, so 6 means group 16 and m_points[3]. Only the
  // 2-line angular type needs its point turned into the plane; other points are written as they
  // are kept.
  static void dxfOut(const QeGePoint3d& p, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    const QeDbDimensionPointsImpl* d = typeOf(w.object);
    writeR12Point(f, s.dxf, Point == 6 && d->dimensionType() == kTwoLine ? toOcs(d, p) : p);
  }
};
// Resolves the member through ownPoint, so the reference can be null for a type that does not use
// the point. With i equal to 3 the group is 13 and the member m_points[0].
#define QEDIM_R12_OWN(i)                                                                                   \
  qefw::value<R12OwnPoint<i>>("point " #i, 10 + (i), qefw::ref([](const QeDbObject* o, int) {             \
                                return typeOf(const_cast<QeDbObject*>(o))->ownPoint(10 + (i));             \
                              }))

}  // namespace

// One description per type. Release 12 gives the own points as loose
// coordinates (R12OwnPoint), so the points stated whole file in DWG and DXF
// only; a bag filer receives placeholders so every dimension shows the same
// groups.
#define QEDIM_DWG_DXF(step) qefw::only(kQeDbFieldDwg | kQeDbFieldDxf, step)
#define QEDIM_DXF(step) qefw::only(kQeDbFieldDxf, step)
// Keeps release-12 steps apart from DWG and DXF ones, so a list can name group 13 twice, once as a
// whole point and once as loose coordinates, without both taking part in the same filing.
#define QEDIM_R12(step) qefw::only(kQeDbFieldR12, step)
// The base's row files its DWG and DXF; release 12 has one record for both,
// the base's groups first.
#define QEDIM_BASE QEDIM_R12(qefw::part(qedbDimensionR12Fields()))

namespace {

// Release 12 reads no group of the entity among a type's own.
void dropR12Group(QeDbObject*, QeDbDxfFiler*, int) {}

// A type without a release-12 record of its own files the base's alone.
void baseR12Group(QeDbObject* object, QeDbDxfFiler* filer, int code) {
  // Borrows the handler from the base's own release-12 description, so the jogged and arc length
  // types treat these groups just as the base does. The other types use dropR12Group.
  qedbDimensionR12Fields().r12().otherGroup(object, filer, code);
}

}  // namespace

// ---- Aligned and rotated

const QeDbDescribedFields& qedbAlignedDimensionFields() {
  // DWG data carries no group codes, so the order of the DWG steps is the file layout: 13, 14, 10,
  // then the oblique angle. Moving or inserting a DWG step shifts everything read after it. This
  // holds for the lists below as well, each with its own order.
  static const QeDbFieldEntry entries[] = {
      QEDIM_BASE,
      QEDIM_DXF(qefw::subclass(u"AcDbAlignedDimension")),
      QEDIM_DWG_DXF(point("extension line 1", 13, QEDIM_REF(m_points[0]))),
      QEDIM_DWG_DXF(point("extension line 2", 14, QEDIM_REF(m_points[1]))),
      QEDIM_R12(QEDIM_R12_OWN(3)), QEDIM_R12(QEDIM_R12_OWN(4)),
      qefw::only(kQeDbFieldDwg, point("dimension line", 10, QEDIM_REF(m_definitionPoint))),
      QEDIM_BAG_POINT(15), QEDIM_BAG_POINT(16), QEDIM_BAG_REAL(40), QEDIM_BAG_ANGLE(50),
      // The base writes DXF's; release 12 only where it is not the default.
      QEDIM_DWG_DXF(qefw::readOnly(qefw::value("oblique", T::kAngle, K::kBD, 52, QEDIM_REF(m_obliqueAngle)))),
      QEDIM_R12(qefw::value("oblique", T::kAngle, K::kNone, 52, QEDIM_REF(m_obliqueAngle), W::kNotDefaultStrict)),
      QEDIM_DXF(qefw::skip(40)), qefw::skip(50),
  };
  // The entries and the description are function statics: they are built on the first call, and
  // the returned reference stays valid for later callers.
  static const QeDbDescribedFields fields({"AcDbAlignedDimension", "AcDbAlignedDimension", entries, nullptr,
                                           dropR12Group});
  return fields;
}

double QeDbRotatedDimension::effectiveDimjag() const {
  checkOpenForRead();
  return qedimEffectiveDimjag(this);
}

// A second name for setJagPosition: both set the same point, so a change in behavior belongs
// there.
void QeDbRotatedDimension::setJogPosition(const QeGePoint3d& point) { setJagPosition(point); }

const QeDbDescribedFields& qedbRotatedDimensionFields() {
  // The oblique angle appears three times because its place and conditions differ: before the
  // rotation in DWG, after it in DXF outside a bag, and after it in release 12. In DXF the data
  // stands under the aligned subclass marker, and the marker of the rotated class comes last with
  // no fields of its own after it.
  static const QeDbFieldEntry entries[] = {
      QEDIM_BASE,
      QEDIM_DXF(qefw::subclass(u"AcDbAlignedDimension")),
      QEDIM_DWG_DXF(point("extension line 1", 13, QEDIM_REF(m_points[0]))),
      QEDIM_DWG_DXF(point("extension line 2", 14, QEDIM_REF(m_points[1]))),
      QEDIM_R12(QEDIM_R12_OWN(3)), QEDIM_R12(QEDIM_R12_OWN(4)),
      qefw::only(kQeDbFieldDwg, point("dimension line", 10, QEDIM_REF(m_definitionPoint))),
      QEDIM_BAG_POINT(15), QEDIM_BAG_POINT(16), QEDIM_BAG_REAL(40),
      // DWG has the oblique angle first; the files have it after the
      // rotation, where the reader takes it (a bag gets the base's).
      qefw::only(kQeDbFieldDwg, qefw::value("oblique", T::kAngle, K::kBD, 52, QEDIM_REF(m_obliqueAngle))),
      QEDIM_DWG_DXF(qefw::value("rotation", T::kAngle, K::kBD, 50, QEDIM_REF(m_value1), W::kNotDefaultOrBag)),
      QEDIM_R12(qefw::value("rotation", T::kAngle, K::kNone, 50, QEDIM_REF(m_value1), W::kNotDefault)),
      QEDIM_DXF(qefw::in(qefwband::kNotBag, qefw::value("oblique", T::kAngle, K::kNone, 52,
                                                        QEDIM_REF(m_obliqueAngle), W::kNotDefault))),
      QEDIM_R12(qefw::value("oblique", T::kAngle, K::kNone, 52, QEDIM_REF(m_obliqueAngle), W::kNotDefault)),
      QEDIM_DXF(qefw::skip(12)), QEDIM_DXF(qefw::skip(15)), QEDIM_DXF(qefw::skip(16)), QEDIM_DXF(qefw::skip(40)),
      QEDIM_DXF(qefw::subclass(u"AcDbRotatedDimension")),
  };
  static const QeDbDescribedFields fields({"AcDbRotatedDimension", "AcDbRotatedDimension", entries, otherGroup,
                                           dropR12Group});
  return fields;
}

// ---- Ordinate

const QeDbDescribedFields& qedbOrdinateDimensionFields() {
  // Unlike the aligned types, DWG starts with the definition point: 10, 13, 14, then the axis
  // byte. The skips for 15, 16, 40 and 50 match the bag placeholders, so those groups reach no
  // member of this type when read.
  static const QeDbFieldEntry entries[] = {
      QEDIM_BASE,
      QEDIM_DXF(qefw::subclass(u"AcDbOrdinateDimension")),
      qefw::only(kQeDbFieldDwg, point("origin", 10, QEDIM_REF(m_definitionPoint))),
      QEDIM_DWG_DXF(point("feature", 13, QEDIM_REF(m_points[0]))),
      QEDIM_DWG_DXF(point("leader end", 14, QEDIM_REF(m_points[1]))),
      QEDIM_R12(QEDIM_R12_OWN(3)), QEDIM_R12(QEDIM_R12_OWN(4)),
      qefw::ofObject<qefwkind::FileBits<OrdinateFlags, QeDwgKind::kRC>>("axis"),
      QEDIM_BAG_POINT(15), QEDIM_BAG_POINT(16), QEDIM_BAG_REAL(40), QEDIM_BAG_ANGLE(50),
      QEDIM_DXF(qefw::skip(15)), QEDIM_DXF(qefw::skip(16)), QEDIM_DXF(qefw::skip(40)), QEDIM_DXF(qefw::skip(50)),
  };
  static const QeDbDescribedFields fields({"AcDbOrdinateDimension", "AcDbOrdinateDimension", entries, otherGroup,
                                           dropR12Group});
  return fields;
}

// ---- Angular

const QeDbDescribedFields& qedb2LineAngularDimensionFields() {
  // In DWG the arc point comes first, then 13, 14, 15 and 10. For DXF it is placed before the step
  // named "placeholder 40", that is after 13, 14 and 15. That text has to match the name
  // QEDIM_PLACEHOLDER builds from the code, so the two must change together.
  static const QeDbFieldEntry entries[] = {
      QEDIM_BASE,
      QEDIM_DXF(qefw::subclass(u"AcDb2LineAngularDimension")),
      QEDIM_DWG_DXF(qefw::dxfBefore("placeholder 40", qefw::value<ArcPointInPlane>("arc point", 16,
                                                                                   QEDIM_REF(m_points[3])))),
      QEDIM_DWG_DXF(point("line 1 start", 13, QEDIM_REF(m_points[0]))),
      QEDIM_DWG_DXF(point("line 1 end", 14, QEDIM_REF(m_points[1]))),
      QEDIM_DWG_DXF(point("line 2 start", 15, QEDIM_REF(m_points[2]))),
      QEDIM_R12(QEDIM_R12_OWN(3)), QEDIM_R12(QEDIM_R12_OWN(4)), QEDIM_R12(QEDIM_R12_OWN(5)),
      QEDIM_R12(QEDIM_R12_OWN(6)),
      qefw::only(kQeDbFieldDwg, point("line 2 end", 10, QEDIM_REF(m_definitionPoint))),
      QEDIM_BAG_REAL(40), QEDIM_BAG_ANGLE(50),
      QEDIM_DXF(qefw::skip(40)), QEDIM_DXF(qefw::skip(50)),
      qefw::finish("arc point in the world", kArcPointFinishHook),
  };
  static const QeDbDescribedFields fields({"AcDb2LineAngularDimension", "AcDb2LineAngularDimension", entries,
                                           otherGroup, dropR12Group});
  return fields;
}

const QeDbDescribedFields& qedb3PointAngularDimensionFields() {
  // DWG order is 10, 13, 14, 15. Here the arc point is the definition point and group 15 is the
  // vertex, whereas in the 2-line list the arc point is group 16 and the definition point ends the
  // second line.
  static const QeDbFieldEntry entries[] = {
      QEDIM_BASE,
      QEDIM_DXF(qefw::subclass(u"AcDb3PointAngularDimension")),
      qefw::only(kQeDbFieldDwg, point("arc point", 10, QEDIM_REF(m_definitionPoint))),
      QEDIM_DWG_DXF(point("first point", 13, QEDIM_REF(m_points[0]))),
      QEDIM_DWG_DXF(point("second point", 14, QEDIM_REF(m_points[1]))),
      QEDIM_DWG_DXF(point("vertex", 15, QEDIM_REF(m_points[2]))),
      QEDIM_R12(QEDIM_R12_OWN(3)), QEDIM_R12(QEDIM_R12_OWN(4)), QEDIM_R12(QEDIM_R12_OWN(5)),
      QEDIM_BAG_POINT(16), QEDIM_BAG_REAL(40), QEDIM_BAG_ANGLE(50),
      QEDIM_DXF(qefw::skip(16)), QEDIM_DXF(qefw::skip(40)), QEDIM_DXF(qefw::skip(50)),
  };
  static const QeDbDescribedFields fields({"AcDb3PointAngularDimension", "AcDb3PointAngularDimension", entries,
                                           otherGroup, dropR12Group});
  return fields;
}

// ---- Radial and diametric

const QeDbDescribedFields& qedbRadialDimensionFields() {
  // DWG order is 10, 15, then the leader length. That last step has no format limit, so unlike the
  // whole points it takes part in release 12 too. Groups 13, 14, 16 and 50 are there for a bag
  // filer and are skipped on reading.
  static const QeDbFieldEntry entries[] = {
      QEDIM_BASE,
      QEDIM_DXF(qefw::subclass(u"AcDbRadialDimension")),
      qefw::only(kQeDbFieldDwg, point("center", 10, QEDIM_REF(m_definitionPoint))),
      QEDIM_BAG_POINT(13), QEDIM_BAG_POINT(14),
      QEDIM_DWG_DXF(point("arc point", 15, QEDIM_REF(m_points[2]))),
      QEDIM_R12(QEDIM_R12_OWN(5)),
      QEDIM_BAG_POINT(16),
      qefw::value("leader length", T::kDouble, K::kBD, 40, QEDIM_REF(m_value1)),
      QEDIM_BAG_ANGLE(50),
      QEDIM_DXF(qefw::skip(13)), QEDIM_DXF(qefw::skip(14)), QEDIM_DXF(qefw::skip(16)), QEDIM_DXF(qefw::skip(50)),
  };
  static const QeDbDescribedFields fields({"AcDbRadialDimension", "AcDbRadialDimension", entries, otherGroup,
                                           dropR12Group});
  return fields;
}

const QeDbDescribedFields& qedbDiametricDimensionFields() {
  // The members match the radial type, but the DWG order of the two points is reversed: 15 comes
  // before 10. Sharing one list between the types would swap the arc point with the opposite
  // point.
  static const QeDbFieldEntry entries[] = {
      QEDIM_BASE,
      QEDIM_DXF(qefw::subclass(u"AcDbDiametricDimension")),
      QEDIM_BAG_POINT(13), QEDIM_BAG_POINT(14),
      QEDIM_DWG_DXF(point("arc point", 15, QEDIM_REF(m_points[2]))),
      QEDIM_R12(QEDIM_R12_OWN(5)),
      qefw::only(kQeDbFieldDwg, point("opposite point", 10, QEDIM_REF(m_definitionPoint))),
      QEDIM_BAG_POINT(16), QEDIM_BAG_ANGLE(50),
      qefw::value("leader length", T::kDouble, K::kBD, 40, QEDIM_REF(m_value1)),
      QEDIM_DXF(qefw::skip(13)), QEDIM_DXF(qefw::skip(14)), QEDIM_DXF(qefw::skip(16)), QEDIM_DXF(qefw::skip(50)),
  };
  static const QeDbDescribedFields fields({"AcDbDiametricDimension", "AcDbDiametricDimension", entries, otherGroup,
                                           dropR12Group});
  return fields;
}

// ---- Jogged radial and arc length (no release-12 form of their own)

const QeDbDescribedFields& qedbRadialDimensionLargeFields() {
  // DWG order is 10, 15, an unused kBD value, 13, 14. The unused value holds its place; without it
  // the shown center and the jog would be read from the wrong position. DXF puts group 15 after 13
  // and 14 through dxfBefore, which relies on the name "placeholder 16".
  static const QeDbFieldEntry entries[] = {
      QEDIM_BASE,
      QEDIM_DXF(qefw::subclass(u"AcDbRadialDimensionLarge")),
      qefw::only(kQeDbFieldDwg, point("center", 10, QEDIM_REF(m_definitionPoint))),
      QEDIM_DWG_DXF(qefw::dxfBefore("placeholder 16", point("arc point", 15, QEDIM_REF(m_points[2])))),
      qefw::constant<qefwkind::Unused<QeDwgKind::kBD>>("unused"),
      QEDIM_DWG_DXF(point("shown center", 13, QEDIM_REF(m_points[0]))),
      QEDIM_DWG_DXF(point("jog", 14, QEDIM_REF(m_points[1]))),
      QEDIM_BAG_POINT(16), QEDIM_DXF(QEDIM_PLACEHOLDER(kBD, 40)),
      QEDIM_DXF(qefw::skip(16)), QEDIM_DXF(qefw::skip(40)),
  };
  static const QeDbDescribedFields fields({"AcDbRadialDimensionLarge", "AcDbRadialDimensionLarge", entries, nullptr,
                                           baseR12Group});
  return fields;
}

const QeDbDescribedFields& qedbArcDimensionFields() {
  // The leader points carry no condition, so they are filed whether or not the leader flag is set,
  // and the DWG layout does not depend on that flag. Release 12 gets the base's groups alone,
  // since there are no release-12 steps for the own points.
  static const QeDbFieldEntry entries[] = {
      QEDIM_BASE,
      QEDIM_DXF(qefw::subclass(u"AcDbArcDimension")),
      qefw::only(kQeDbFieldDwg, point("arc point", 10, QEDIM_REF(m_definitionPoint))),
      QEDIM_DWG_DXF(point("extension line 1", 13, QEDIM_REF(m_points[0]))),
      QEDIM_DWG_DXF(point("extension line 2", 14, QEDIM_REF(m_points[1]))),
      QEDIM_DWG_DXF(point("center", 15, QEDIM_REF(m_points[2]))),
      QEDIM_DWG_DXF(qefw::value("partial", T::kBool, K::kB, 70, QEDIM_REF(m_flag1))),
      QEDIM_DWG_DXF(qefw::value("start", T::kDouble, K::kBD, 40, QEDIM_REF(m_value1))),
      QEDIM_DWG_DXF(qefw::value("end", T::kDouble, K::kBD, 41, QEDIM_REF(m_value2))),
      QEDIM_DWG_DXF(qefw::value("leader", T::kBool, K::kB, 71, QEDIM_REF(m_flag2))),
      QEDIM_DWG_DXF(point("leader 1", 16, QEDIM_REF(m_points[3]))),
      QEDIM_DWG_DXF(point("leader 2", 17, QEDIM_REF(m_points[4]))),
  };
  static const QeDbDescribedFields fields({"AcDbArcDimension", "AcDbArcDimension", entries, nullptr, baseR12Group});
  return fields;
}

#undef QEDIM_DWG_DXF
#undef QEDIM_DXF
#undef QEDIM_R12
#undef QEDIM_BASE

#undef QEDIM_REF

// The base goes first because a class is registered under its parent, which has to exist by then.
// A new dimension type belongs after QeDbDimension here and at the mirrored place in the function
// below.
void qedbDimensionTypesInitClasses() {
  QeDbDimension::rxInit();
  QeDbDimensionRecomputePE::rxInit();
  QeDbAlignedDimension::rxInit();
  QeDbRotatedDimension::rxInit();
  QeDbOrdinateDimension::rxInit();
  QeDb2LineAngularDimension::rxInit();
  QeDb3PointAngularDimension::rxInit();
  QeDbRadialDimension::rxInit();
  QeDbDiametricDimension::rxInit();
  QeDbRadialDimensionLarge::rxInit();
  QeDbArcDimension::rxInit();
}

// Runs the registrations backwards, so the derived classes are gone before QeDbDimension, their
// parent, is removed.
void qedbDimensionTypesUninitClasses() {
  QeDbArcDimension::rxUninit();
  QeDbRadialDimensionLarge::rxUninit();
  QeDbDiametricDimension::rxUninit();
  QeDbRadialDimension::rxUninit();
  QeDb3PointAngularDimension::rxUninit();
  QeDb2LineAngularDimension::rxUninit();
  QeDbOrdinateDimension::rxUninit();
  QeDbRotatedDimension::rxUninit();
  QeDbAlignedDimension::rxUninit();
  QeDbDimensionRecomputePE::rxUninit();
  QeDbDimension::rxUninit();
}
