/*
 * Declares the concrete dimension classes and the one implementation class they share. Macros
 * generate the classes: a type's accessor list names its points, reals and flags, and
 * QEDIM_DECLARE_TYPE wraps that list in a class derived directly from QeDbDimension. Points,
 * numbers and flags sit in common slots of QeDbDimensionPointsImpl, so what a slot means depends
 * on the type that owns it. The accessor lists have to be defined before the classes are expanded,
 * and the helper macros are dropped right afterwards.
 */
#pragma once
// The dimension types: each adds its definition points (DXF groups 13 to
// 17) and a few values to the base, and files them after the base from the
// description on its class row.

#include "database/dimensions/QeDbDimension.h"

// Points of the groups 13 to 17 that a type uses (bit i for group 13 + i).
class QeDbDimensionPointsImpl : public QeDbDimensionImpl {
public:
  // The type and the mask of used points come in together and should agree. A mask of 0x5, for
  // example, has bits 0 and 2 set and so stands for the groups 13 and 15.
  explicit QeDbDimensionPointsImpl(int type, unsigned used) : m_type(type), m_used(used) {}
  int dimensionType() const override { return m_type; }
  QeGePoint3d* ownPoint(int group) override;
  int transformPoints(const QeGeMatrix3d& matrix, bool flag) override;
  void applyContextData(QeDbDimension* dimension, const QeDbDimensionObjectContextData* context) override;
  // By default the points that follow are the whole used mask; a type with a point that must stay
  // where it is overrides pointsOnPlane() with a narrower mask.
  void setPointsElevation(double elevation, const QeGeMatrix3d& toPlane, const QeGeMatrix3d& toWorld) override;
  // The points that follow the plane when its elevation changes.
  virtual unsigned pointsOnPlane() const { return m_used; }

  // Five slots match the five groups 13 to 17, so a type that uses fewer still carries the rest.
  QeGePoint3d m_points[5];
  // Rotated: the dimension line's rotation; radial and diametric: the
  // leader length; arc length: the start and end parameters.
  double m_value1 = 0.0;
  // Both reals are shared between types and mean nothing without the type, so callers should go
  // through the accessors of the concrete class.
  double m_value2 = 0.0;
  bool m_flag1 = false;  // arc length: partial arc
  bool m_flag2 = false;  // arc length: leader shown

protected:
  // The horizontal direction carried along a transform.
  void carryHorizontal(const QeGeMatrix3d& matrix, const QeGeVector3d& oldNormal);

private:
  // Private and without a setter here: the kind of dimension is settled when the implementation is
  // constructed.
  int m_type;
  unsigned m_used;
};

// Pastes the class name onto QEDIM_TYPE_ACCESSORS_ to find the accessor list, so a list of exactly
// that name must exist. The cast in pointsImpl() is unchecked: the implementation passed to the
// protected constructor has to be a QeDbDimensionPointsImpl or a class derived from it.
#define QEDIM_DECLARE_TYPE(Class)                                 \
  class Class : public QeDbDimension {                            \
    QE_RX_DECLARE_MEMBERS(Class)                                  \
  public:                                                         \
    ~Class() override;                                            \
    static QeSmartPtr<Class> createObject();                      \
    QeDbDimensionPointsImpl* pointsImpl() const {                 \
      return static_cast<QeDbDimensionPointsImpl*>(impl());       \
    }                                                             \
    QEDIM_TYPE_ACCESSORS_##Class                                  \
  protected:                                                      \
    explicit Class(QeDbObjectImpl* impl) : QeDbDimension(impl) {} \
  };                                                              \
  using Class##Ptr = QeSmartPtr<Class>;

// A point of the type: getter and setter (open-checked).
#define QEDIM_POINT(getter, setter) \
  QeGePoint3d getter() const;       \
  void setter(const QeGePoint3d& point);
// The helpers only declare, so a name added to a list also needs its getter and setter defined in
// a source file. They bring their own semicolons, which is why the lists set them side by side
// without any.
#define QEDIM_REAL(getter, setter) \
  double getter() const;           \
  void setter(double value);
#define QEDIM_FLAG(getter, setter) \
  bool getter() const;             \
  void setter(bool value);

// The extension arc of angular and radial types, from its record.
#define QEDIM_ANGULAR_EXTENSION \
  bool extensionArcShown() const { return angularExtensionOn(); }
// Read access alone: the values come from the base's record and have no setter in this list.
#define QEDIM_RADIAL_EXTENSION                                       \
  bool extensionArcShown() const { return radialExtensionOn(); }    \
  double extensionArcStart() const { return radialExtensionReal388(); } \
  double extensionArcEnd() const { return radialExtensionReal390(); }

// The record's position flag doubles as the visibility: any nonzero value converts to true.
#define QEDIM_TYPE_ACCESSORS_QeDbAlignedDimension                                               \
  QEDIM_POINT(xLine1Point, setXLine1Point) QEDIM_POINT(xLine2Point, setXLine2Point)            \
  QEDIM_POINT(dimLinePoint, setDimLinePoint) QEDIM_REAL(oblique, setOblique)                  \
  /* The jog symbol's record: shown, and where. */                                             \
  bool jogSymbolShown() const { return jagPositionFlags(); }                                   \
  QeGePoint3d jogSymbolPoint() const { return jagPosition(); }
// Takes in the aligned list whole, so an accessor added there appears here too. The two classes
// are still siblings under QeDbDimension, and a rotated dimension can't be cast to an aligned one.
#define QEDIM_TYPE_ACCESSORS_QeDbRotatedDimension                                               \
  QEDIM_TYPE_ACCESSORS_QeDbAlignedDimension QEDIM_REAL(rotation, setRotation)                  \
  double effectiveDimjag() const;                                                              \
  /* Stores the jog point the recompute placed. */                                             \
  void setJogPosition(const QeGePoint3d& point);
// The two axis calls are shorthands for one flag and go through its setter, so they share its open
// check.
#define QEDIM_TYPE_ACCESSORS_QeDbOrdinateDimension                                              \
  QEDIM_POINT(origin, setOrigin) QEDIM_POINT(definingPoint, setDefiningPoint)                  \
  QEDIM_POINT(leaderEndPoint, setLeaderEndPoint) QEDIM_FLAG(isUsingXAxis, setUsingXAxis)      \
  void useXAxis() { setUsingXAxis(true); }                                                     \
  void useYAxis() { setUsingXAxis(false); }
#define QEDIM_TYPE_ACCESSORS_QeDb2LineAngularDimension                                          \
  QEDIM_POINT(xLine1Start, setXLine1Start) QEDIM_POINT(xLine1End, setXLine1End)                \
  QEDIM_POINT(xLine2Start, setXLine2Start) QEDIM_POINT(xLine2End, setXLine2End)                \
  QEDIM_POINT(arcPoint, setArcPoint) QEDIM_ANGULAR_EXTENSION
#define QEDIM_TYPE_ACCESSORS_QeDb3PointAngularDimension                                         \
  QEDIM_POINT(xLine1Point, setXLine1Point) QEDIM_POINT(xLine2Point, setXLine2Point)            \
  QEDIM_POINT(centerPoint, setCenterPoint) QEDIM_POINT(arcPoint, setArcPoint) QEDIM_ANGULAR_EXTENSION
#define QEDIM_TYPE_ACCESSORS_QeDbRadialDimension                                                \
  QEDIM_POINT(center, setCenter) QEDIM_POINT(chordPoint, setChordPoint)                        \
  QEDIM_REAL(leaderLength, setLeaderLength) QEDIM_RADIAL_EXTENSION
// No centre is listed: the two points lie opposite each other on the circle, so it is halfway
// between them, as (2,0) is for (0,0) and (4,0).
#define QEDIM_TYPE_ACCESSORS_QeDbDiametricDimension                                             \
  QEDIM_POINT(chordPoint, setChordPoint) QEDIM_POINT(farChordPoint, setFarChordPoint)          \
  QEDIM_REAL(leaderLength, setLeaderLength) QEDIM_RADIAL_EXTENSION
// Unlike the plain radial list it has no leader length; the jog angle is read from a dimension
// variable, not from a value of the type.
#define QEDIM_TYPE_ACCESSORS_QeDbRadialDimensionLarge                                           \
  QEDIM_POINT(center, setCenter) QEDIM_POINT(chordPoint, setChordPoint)                        \
  QEDIM_POINT(overrideCenter, setOverrideCenter) QEDIM_POINT(jogPoint, setJogPoint)          \
  QEDIM_RADIAL_EXTENSION double jogAngle() const { return dimjogang(); }
#define QEDIM_TYPE_ACCESSORS_QeDbArcDimension                                                   \
  QEDIM_POINT(arcPoint, setArcPoint) QEDIM_POINT(xLine1Point, setXLine1Point)                  \
  QEDIM_POINT(xLine2Point, setXLine2Point) QEDIM_POINT(centerPoint, setCenterPoint)            \
  QEDIM_POINT(leader1Point, setLeader1Point) QEDIM_POINT(leader2Point, setLeader2Point)        \
  QEDIM_REAL(arcStartParam, setArcStartParam) QEDIM_REAL(arcEndParam, setArcEndParam)          \
  QEDIM_FLAG(isPartial, setIsPartial) QEDIM_FLAG(hasLeader, setHasLeader)                    \
  int arcSymbolType() const { return dimarcsym(); }

// A new type belongs in this run of lines, ahead of the #undef block: the accessor lists expand to
// the helper macros, which no longer exist below it.
QEDIM_DECLARE_TYPE(QeDbAlignedDimension)
QEDIM_DECLARE_TYPE(QeDbRotatedDimension)
QEDIM_DECLARE_TYPE(QeDbOrdinateDimension)
QEDIM_DECLARE_TYPE(QeDb2LineAngularDimension)
QEDIM_DECLARE_TYPE(QeDb3PointAngularDimension)
QEDIM_DECLARE_TYPE(QeDbRadialDimension)
QEDIM_DECLARE_TYPE(QeDbDiametricDimension)
QEDIM_DECLARE_TYPE(QeDbRadialDimensionLarge)
QEDIM_DECLARE_TYPE(QeDbArcDimension)

#undef QEDIM_POINT
#undef QEDIM_REAL
#undef QEDIM_FLAG
#undef QEDIM_ANGULAR_EXTENSION
#undef QEDIM_RADIAL_EXTENSION

void qedbDimensionTypesInitClasses();
// Counterpart of the init call above, to be run once the classes are no longer in use.
void qedbDimensionTypesUninitClasses();
