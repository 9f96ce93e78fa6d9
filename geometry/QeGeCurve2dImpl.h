/*
 * Declares the implementation side of 2D curves: an abstract base with a wide virtual interface, a
 * shared layer for straight entities, and the line, segment and ray built on it. Callers work
 * through the base interface, and the overrides narrow a query step by step from curve to linear
 * entity to concrete type. The straight types keep no state beyond the base point and direction of
 * the shared layer. Their range is not stored but answered by getInterval, hasStartPoint and
 * hasEndPoint, which have to agree with one another because isInRange combines them.
 */
#pragma once

#include "geometry/QeGeArrays.h"
#include "geometry/QeGeBoundBlock2d.h"
#include "geometry/QeGeEntity2dImpl.h"
#include "geometry/QeGeInterval.h"

// This header uses these classes only through pointers and references, so declaring the names is
// enough.
class QeGeCurve2d;
class QeGeEntity2d;
class QeGeLine2d;
class QeGePointOnCurve2d;

using QeGeCurve2dPtrArray = QeArray<QeGeCurve2d*>;

// Base of the 2D curve implementations. The defaults rest on a few
// primitives (interval, evaluation, sampling, start and end points); every
// other query reports not implemented until a concrete curve answers it.
class QeGeCurve2dImpl : public QeGeEntity2dImpl
{
public:
  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity2dImpl* copy() const override;
  // The base compares nothing.
  bool isEqualTo(const QeGeEntity2dImpl* other, const QeGeTolerance& tol) const override;
  // The overloads of isOn answer different questions: whether a point is on the curve, whether a
  // parameter is, and whether a point is while also returning its parameter.
  bool isOn(const QeGePoint2d& point, const QeGeTolerance& tol) const override;

  virtual void getInterval(QeGeInterval& interval, QeGePoint2d& start, QeGePoint2d& end) const;
  virtual void getInterval(QeGeInterval& interval) const;
  virtual QeGeCurve2dImpl& reverseParam();
  virtual bool setInterval(const QeGeInterval& interval);
  virtual QeGeCurve2dImpl& setInterval();
  virtual double distanceTo(const QeGeCurve2d& curve, const QeGeTolerance& tol) const;
  virtual double distanceTo(const QeGePoint2d& point, const QeGeTolerance& tol) const;
  // Returns the nearest point on this curve and writes its partner on the other curve to
  // pntOnOther.
  virtual QeGePoint2d closestPointTo(const QeGeCurve2d& curve, QeGePoint2d& pntOnOther,
                                     const QeGeTolerance& tol) const;
  virtual QeGePoint2d closestPointTo(const QeGePoint2d& point, const QeGeTolerance& tol) const;
  // closestPointTo is built on these overloads, so overriding them supplies it too. distanceTo is
  // not derived from them and needs its own override.
  virtual void getClosestPointTo(const QeGeCurve2d& curve, QeGePointOnCurve2d& pntOnThis,
                                 QeGePointOnCurve2d& pntOnOther, const QeGeTolerance& tol) const;
  virtual void getClosestPointTo(const QeGePoint2d& point, QeGePointOnCurve2d& pntOnCrv,
                                 const QeGeTolerance& tol) const;
  virtual bool getNormalPoint(const QeGePoint2d& point, QeGePointOnCurve2d& pntOnCrv, const QeGeTolerance& tol) const;
  virtual bool isOn(double param, const QeGeTolerance& tol) const;
  // param is an output and is set even when the point turns out not to be on the curve.
  virtual bool isOn(const QeGePoint2d& point, double& param, const QeGeTolerance& tol) const;
  virtual double paramOf(const QeGePoint2d& point, const QeGeTolerance& tol) const;
  virtual void getTrimmedOffset(double distance, QeGeCurve2dPtrArray& offsetCurves, int extensionType,
                                const QeGeTolerance& tol) const;
  // The default compares the end points. A type that knows the answer overrides it and so avoids
  // the calls to hasStartPoint and hasEndPoint.
  virtual bool isClosed(const QeGeTolerance& tol) const;
  virtual bool isPeriodic(double& period) const;
  virtual bool isLinear(QeGeLine2d& line, const QeGeTolerance& tol) const;
  virtual double length(const QeGeTolerance& tol) const;
  virtual double length(double fromParam, double toParam, const QeGeTolerance& tol) const;
  // datumParam is where the measuring starts, and posParamDir chooses rising or falling
  // parameters. The result is a parameter, not a length.
  virtual double paramAtLength(double datumParam, double length, bool posParamDir, const QeGeTolerance& tol) const;
  virtual bool area(double startParam, double endParam, double& value, const QeGeTolerance& tol) const;
  virtual bool isDegenerate(QeGeEntity2d*& entity, const QeGeTolerance& tol) const;
  virtual bool isDegenerate(QeGeEntityId& degenerateType, const QeGeTolerance& tol) const;
  virtual void getSplitCurves(double param, QeGeCurve2d*& piece1, QeGeCurve2d*& piece2) const;
  virtual bool explode(QeGeCurve2dPtrArray& explodedCurves, QeGeIntArray& newExplodedCurves,
                       const QeGeInterval& interval) const;
  virtual void getLocalClosestPoints(const QeGeCurve2d& curve, QeGePointOnCurve2d& approxPnt,
                                     QeGePointOnCurve2d& approxPntOnOther, const QeGeInterval* nbhd1,
                                     const QeGeInterval* nbhd2, const QeGeTolerance& tol) const;
  virtual void getLocalClosestPoints(const QeGePoint2d& point, QeGePointOnCurve2d& approxPnt,
                                     const QeGeInterval* nbhd, const QeGeTolerance& tol) const;
  virtual QeGeBoundBlock2d boundBlock(const QeGeInterval& range) const;
  virtual QeGeBoundBlock2d boundBlock() const;
  virtual QeGeBoundBlock2d orthoBoundBlock(const QeGeInterval& range) const;
  virtual QeGeBoundBlock2d orthoBoundBlock() const;
  // When the result is false, point is not to be read. isClosed, isOn and isInRange check the
  // result before they use the point.
  virtual bool hasStartPoint(QeGePoint2d& point) const;
  virtual bool hasEndPoint(QeGePoint2d& point) const;
  // The default of the shorter overload calls this one with numDeriv 0, so an override must cope
  // with a request for no derivatives.
  virtual QeGePoint2d evalPoint(double param, int numDeriv, QeGeVector2dArray& derivatives) const;
  virtual QeGePoint2d evalPoint(double param) const;
  // params may be null: then only the points are touched.
  virtual void getSamplePoints(double fromParam, double toParam, double approxEps, QeGePoint2dArray& points,
                               QeGeDoubleArray* params) const;
  // Counts samples, whereas the overloads with approxEps sample by deviation. Both clear their
  // output before appending.
  virtual void getSamplePoints(int numSample, QeGePoint2dArray& points) const;
  virtual void getSamplePoints(double fromParam, double toParam, double approxEps, QeGePoint2dArray& points,
                               QeGeDoubleArray& params) const;
  virtual void appendSamplePoints(int numSample, QeGePoint2dArray& points) const;
  // Every concrete curve samples itself by deviation.
  virtual void appendSamplePoints(double fromParam, double toParam, double approxEps, QeGePoint2dArray& points,
                                  QeGeDoubleArray* params) const = 0;

protected:
  // Construction and copying are protected, so outside code cannot slice a curve by copying it
  // through the base. Concrete types use these members from their own constructors and copy().
  QeGeCurve2dImpl() = default;
  QeGeCurve2dImpl(const QeGeCurve2dImpl&) = default;
  QeGeCurve2dImpl& operator=(const QeGeCurve2dImpl&) = default;

  // The curve's own range, as every default asks for it.
  QeGeInterval ownInterval() const;
};

// Needed early because the linear base takes this type by reference in getPerpLine and getLine,
// while the type itself derives from that base.
class QeGeLine2dImpl;

// Common layer of the straight entities. It treats the entity as an unbounded line wherever it can
// and leaves the limits to the derived types. Overriding one overload hides the inherited ones of
// the same name, which is why using declarations stand beside the overrides.
class QeGeLinearEnt2dImpl : public QeGeCurve2dImpl
{
public:
  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity2dImpl* copy() const override;
  bool isEqualTo(const QeGeEntity2dImpl* other, const QeGeTolerance& tol) const override;
  QeGeEntity2dImpl& transformBy(const QeGeMatrix2d& m) override;
  // Distance to the unbounded line.
  bool isOn(const QeGePoint2d& point, const QeGeTolerance& tol) const override;
  using QeGeCurve2dImpl::isOn;
  void getInterval(QeGeInterval& interval, QeGePoint2d& start, QeGePoint2d& end) const override;
  using QeGeCurve2dImpl::getInterval;
  // Changes the stored base point and direction in place, so parameters obtained earlier no longer
  // name the same points.
  QeGeCurve2dImpl& reverseParam() override;
  // Projection parameter, not clamped; a zero vector gives 0.
  double paramOf(const QeGePoint2d& point, const QeGeTolerance& tol) const override;
  using QeGeCurve2dImpl::evalPoint;
  // Does not check the range: a parameter of 2 on a segment gives a point one segment length past
  // its end.
  QeGePoint2d evalPoint(double param) const override;
  void appendSamplePoints(double fromParam, double toParam, double approxEps, QeGePoint2dArray& points,
                          QeGeDoubleArray* params) const override;
  using QeGeCurve2dImpl::appendSamplePoints;

  // False for parallel entities, including those lying on top of each other, and for a zero
  // direction. point may already be overwritten when the crossing is rejected as out of range, so
  // read it only after true.
  virtual bool intersectWith(const QeGeLinearEnt2dImpl& other, QeGePoint2d& point, const QeGeTolerance& tol) const;
  virtual bool overlap(const QeGeLinearEnt2dImpl& other, const QeGeTolerance& tol) const;
  // Unit directions parallel within tol.equalVector.
  virtual bool isParallelTo(const QeGeLinearEnt2dImpl& other, const QeGeTolerance& tol) const;
  // Angle test that ignores the lengths and whether the entities meet. A zero direction is
  // perpendicular to nothing.
  virtual bool isPerpendicularTo(const QeGeLinearEnt2dImpl& other, const QeGeTolerance& tol) const;
  // perpLine is overwritten with a line through point, at right angles to this entity.
  virtual void getPerpLine(const QeGePoint2d& point, QeGeLine2dImpl& perpLine) const;
  // Drops the limits: the line takes over base point and direction, so its parameters match those
  // of this entity.
  virtual void getLine(QeGeLine2dImpl& line) const;
  // The point's parameter lies in the range, or the point is an end.
  virtual bool isInRange(const QeGePoint2d& point, const QeGeTolerance& tol) const;

  // These accessors return references to the members, which follow later changes and end with the
  // object. directionVector has the stored length, while direction() returns a new vector scaled
  // to unit length where possible.
  const QeGePoint2d& pointOnLine() const { return m_point; }
  const QeGeVector2d& directionVector() const { return m_direction; }
  QeGeVector2d direction() const;

protected:
  QeGeLinearEnt2dImpl() = default;
  // Takes the vector as given, without normalising it or rejecting zero.
  QeGeLinearEnt2dImpl(const QeGePoint2d& point, const QeGeVector2d& vector) : m_point(point), m_direction(vector) {}

  // The point at parameter 0.
  QeGePoint2d m_point;
  // The step from parameter 0 to parameter 1. Its length sets the parameter scale, so normalising
  // it would shift the end of a segment and change what existing parameters mean. It may be zero,
  // and the methods that divide by its length check for that.
  QeGeVector2d m_direction;
};

// Infinite 2D line: a base point and a direction (not normalised).
class QeGeLine2dImpl : public QeGeLinearEnt2dImpl
{
  QEGE_POOLED_IMPL(QeGeLine2dImpl)
public:
  // Starts as the X axis, so a default line already has a usable direction.
  QeGeLine2dImpl() : QeGeLinearEnt2dImpl(QeGePoint2d::kOrigin, QeGeVector2d::kXAxis) {}
  // Extends a segment or ray to its whole line while keeping its parameters.
  explicit QeGeLine2dImpl(const QeGeLinearEnt2dImpl& other)
    : QeGeLinearEnt2dImpl(other.pointOnLine(), other.directionVector()) {}
  QeGeLine2dImpl(const QeGePoint2d& point, const QeGeVector2d& vector) : QeGeLinearEnt2dImpl(point, vector) {}

  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity2dImpl* copy() const override;
  using QeGeCurve2dImpl::getInterval;
  void getInterval(QeGeInterval& interval) const override;
  using QeGeCurve2dImpl::distanceTo;
  double distanceTo(const QeGePoint2d& point, const QeGeTolerance& tol) const override;
  // The missing ends and the constant range test express the same fact: nothing limits a line, so
  // an intersection is never rejected on its side.
  bool isClosed(const QeGeTolerance&) const override { return false; }
  bool hasStartPoint(QeGePoint2d&) const override { return false; }
  bool hasEndPoint(QeGePoint2d&) const override { return false; }
  bool isInRange(const QeGePoint2d&, const QeGeTolerance&) const override { return true; }

  QeGeLine2dImpl& set(const QeGePoint2d& point1, const QeGePoint2d& point2);
  QeGeLine2dImpl& set(const QeGePoint2d& point, const QeGeVector2d& vector);
};

// 2D segment from the base point to base point + direction.
class QeGeLineSeg2dImpl : public QeGeLinearEnt2dImpl
{
  QEGE_POOLED_IMPL(QeGeLineSeg2dImpl)
public:
  QeGeLineSeg2dImpl() = default;
  explicit QeGeLineSeg2dImpl(const QeGeLinearEnt2dImpl& other)
    : QeGeLinearEnt2dImpl(other.pointOnLine(), other.directionVector()) {}
  // Stores the end as a difference from the start. Equal points are accepted and give a zero
  // direction.
  QeGeLineSeg2dImpl(const QeGePoint2d& start, const QeGePoint2d& end) : QeGeLinearEnt2dImpl(start, end - start) {}

  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity2dImpl* copy() const override;
  // Narrower than the inherited test, which would also accept points on the extension beyond the
  // ends.
  bool isOn(const QeGePoint2d& point, const QeGeTolerance& tol) const override;
  using QeGeLinearEnt2dImpl::isOn;
  using QeGeCurve2dImpl::getInterval;
  void getInterval(QeGeInterval& interval) const override;
  // Constant, because the inherited end comparison would call a segment shorter than the tolerance
  // closed.
  bool isClosed(const QeGeTolerance&) const override { return false; }
  // Exact, without the sampling of the general default.
  double length(const QeGeTolerance&) const override { return m_direction.length(); }
  double length(double fromParam, double toParam, const QeGeTolerance& tol) const override;
  // Ends are computed from the base point and direction on demand, so they stay right after set,
  // transformBy or reverseParam.
  bool hasStartPoint(QeGePoint2d& point) const override { point = startPoint(); return true; }
  bool hasEndPoint(QeGePoint2d& point) const override { point = endPoint(); return true; }
  // Closest point clamped to the segment (the chord walks of the other
  // curves lean on it).
  void getClosestPointTo(const QeGePoint2d& point, QeGePointOnCurve2d& pntOnCrv,
                         const QeGeTolerance& tol) const override;
  using QeGeCurve2dImpl::getClosestPointTo;
  double distanceTo(const QeGePoint2d& point, const QeGeTolerance& tol) const override;
  using QeGeCurve2dImpl::distanceTo;

  // Both forms replace the whole segment and return it for chaining. The second argument is an end
  // point here, but an offset from the start in the form below.
  QeGeLineSeg2dImpl& set(const QeGePoint2d& start, const QeGePoint2d& end);
  QeGeLineSeg2dImpl& set(const QeGePoint2d& point, const QeGeVector2d& vector);
  // The perpendicular bisector.
  void getBisector(QeGeLine2d& line) const;
  QeGePoint2d startPoint() const { return m_point; }
  QeGePoint2d endPoint() const { return m_point + m_direction; }
  QeGePoint2d midPoint() const { return m_point + m_direction * 0.5; }
  // The nearest parameter within [0, 1].
  double clampedParamOf(const QeGePoint2d& point) const;
};

// Ray from the base point along the direction (parameters from 0 up).
class QeGeRay2dImpl : public QeGeLinearEnt2dImpl
{
  QEGE_POOLED_IMPL(QeGeRay2dImpl)
public:
  QeGeRay2dImpl() : QeGeLinearEnt2dImpl(QeGePoint2d::kOrigin, QeGeVector2d::kXAxis) {}
  // The length of direction does not limit the ray. It only sets how far one unit of parameter
  // reaches.
  QeGeRay2dImpl(const QeGePoint2d& point, const QeGeVector2d& direction) : QeGeLinearEnt2dImpl(point, direction) {}

  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity2dImpl* copy() const override;
  using QeGeCurve2dImpl::getInterval;
  void getInterval(QeGeInterval& interval) const override;
  bool isClosed(const QeGeTolerance&) const override { return false; }
  // A ray has a start but no end, matching an interval that is bounded below only. isInRange uses
  // this start to accept points that lie a rounding error behind it.
  bool hasStartPoint(QeGePoint2d& point) const override { point = m_point; return true; }
  bool hasEndPoint(QeGePoint2d&) const override { return false; }
  // On the line and not behind the base point.
  bool isOn(const QeGePoint2d& point, const QeGeTolerance& tol) const override;
  using QeGeLinearEnt2dImpl::isOn;
  // Overridden to judge a crossing behind the base by distance and to leave point untouched when
  // that rejects it.
  bool intersectWith(const QeGeLinearEnt2dImpl& other, QeGePoint2d& point, const QeGeTolerance& tol) const override;
  double distanceTo(const QeGePoint2d& point, const QeGeTolerance& tol) const override;
  using QeGeCurve2dImpl::distanceTo;

  // point2 only gives the direction and the parameter scale: it lies at parameter 1, and the ray
  // runs on past it.
  QeGeRay2dImpl& set(const QeGePoint2d& point1, const QeGePoint2d& point2);
  QeGeRay2dImpl& set(const QeGePoint2d& point, const QeGeVector2d& vector);
};
