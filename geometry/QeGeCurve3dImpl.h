/*
 * Sets out the query interface shared by 3D curve implementations, and a point entity that stands
 * for a position on such a curve. Both types plug into the entity implementation hierarchy, so
 * identity, type and copying go through overrides, while curve queries start as new virtuals here.
 * Results mostly come back through reference parameters, with the return value carrying a bool, a
 * point or a number. Sampling is the common mechanism: the overloads differ in how they name the
 * range and the output arrays. A point on a curve holds a borrowed curve pointer and a parameter,
 * and needs the curve before it can be evaluated.
 */
#pragma once

#include "geometry/QeGeArrays.h"
#include "geometry/QeGeEntity3dImpl.h"
#include "geometry/QeGeInterval.h"
#include "geometry/curves/QeGePointEnt3dImpl.h"

// Forward declarations are enough even for the block returned by value, because a function may be
// declared with an incomplete return type. Code that calls or defines boundBlock() needs the full
// definition.
class QeGeBoundBlock3d;
class QeGeBoundBlock3dImpl;
class QeGeCurve3d;
class QeGeEntity3d;
class QeGeLine3d;
class QeGePlane;
class QeGePlanarEntImpl;
class QeGePointOnCurve3d;

using QeGeCurve3dPtrArray = QeArray<QeGeCurve3d*>;

// Base of the 3D curve implementations. The defaults work on any curve that
// answers its interval and its points, by sampling it into chords; every
// other query reports not implemented until a concrete curve answers it.
class QeGeCurve3dImpl : public QeGeEntity3dImpl
{
public:
  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity3dImpl* copy() const override;
  // This overload overrides the entity's slot, while the two further down that share its name add
  // new slots. A derived class that declares just one of the three hides the others when called
  // through its own type, unless it adds a using-declaration. The same holds for every overloaded
  // name in this class.
  bool isOn(const QeGePoint3d& point, const QeGeTolerance& tol) const override;

  virtual void getInterval(QeGeInterval& interval, QeGePoint3d& start, QeGePoint3d& end) const;
  virtual void getInterval(QeGeInterval& interval) const;
  virtual QeGeCurve3dImpl& reverseParam();
  virtual bool setInterval(const QeGeInterval& interval);
  virtual QeGeCurve3dImpl& setInterval();
  virtual double distanceTo(const QeGeCurve3d& curve, const QeGeTolerance& tol) const;
  virtual double distanceTo(const QeGePoint3d& point, const QeGeTolerance& tol) const;
  // Two points result from one call: the return value lies on this curve, and pntOnOther receives
  // its partner on the other one.
  virtual QeGePoint3d closestPointTo(const QeGeCurve3d& curve, QeGePoint3d& pntOnOther,
                                     const QeGeTolerance& tol) const;
  // Nearest point of the chord polyline sampled at tol.equalPoint.
  virtual QeGePoint3d closestPointTo(const QeGePoint3d& point, const QeGeTolerance& tol) const;
  virtual void getClosestPointTo(const QeGeCurve3d& curve, QeGePointOnCurve3d& pntOnThis,
                                 QeGePointOnCurve3d& pntOnOther, const QeGeTolerance& tol) const;
  virtual void getClosestPointTo(const QeGePoint3d& point, QeGePointOnCurve3d& pntOnCrv,
                                 const QeGeTolerance& tol) const;
  virtual QeGePoint3d projClosestPointTo(const QeGeCurve3d& curve, const QeGeVector3d& projectDirection,
                                         QeGePoint3d& pntOnOther, const QeGeTolerance& tol) const;
  virtual QeGePoint3d projClosestPointTo(const QeGePoint3d& point, const QeGeVector3d& projectDirection,
                                         const QeGeTolerance& tol) const;
  virtual void getProjClosestPointTo(const QeGeCurve3d& curve, const QeGeVector3d& projectDirection,
                                     QeGePointOnCurve3d& pntOnThis, QeGePointOnCurve3d& pntOnOther,
                                     const QeGeTolerance& tol) const;
  virtual void getProjClosestPointTo(const QeGePoint3d& point, const QeGeVector3d& projectDirection,
                                     QeGePointOnCurve3d& pntOnCrv, const QeGeTolerance& tol) const;
  virtual bool getNormalPoint(const QeGePoint3d& point, QeGePointOnCurve3d& pntOnCrv, const QeGeTolerance& tol) const;
  virtual QeGeBoundBlock3d boundBlock(const QeGeInterval& range) const;
  virtual QeGeBoundBlock3d boundBlock() const;
  virtual QeGeBoundBlock3d orthoBoundBlock(const QeGeInterval& range) const;
  virtual QeGeBoundBlock3d orthoBoundBlock() const;
  // The result has the general entity type because a projected curve need not stay a curve: a line
  // projected along its own direction collapses to a single point.
  virtual QeGeEntity3d* project(const QeGePlane& plane, const QeGeVector3d& projectDirection,
                                const QeGeTolerance& tol) const;
  virtual QeGeEntity3d* orthoProject(const QeGePlane& plane, const QeGeTolerance& tol) const;
  virtual bool isOn(double param, const QeGeTolerance& tol) const;
  virtual bool isOn(const QeGePoint3d& point, double& param, const QeGeTolerance& tol) const;
  virtual double paramOf(const QeGePoint3d& point, const QeGeTolerance& tol) const;
  virtual void getTrimmedOffset(double distance, const QeGeVector3d& planeNormal, QeGeCurve3dPtrArray& offsetCurves,
                                int extensionType, const QeGeTolerance& tol) const;
  virtual bool isClosed(const QeGeTolerance& tol) const;
  virtual bool isPlanar(QeGePlane& plane, const QeGeTolerance& tol) const;
  virtual bool isLinear(QeGeLine3d& line, const QeGeTolerance& tol) const;
  virtual bool isCoplanarWith(const QeGeCurve3d& curve, QeGePlane& plane, const QeGeTolerance& tol) const;
  virtual bool isPeriodic(double& period) const;
  virtual double length(const QeGeTolerance& tol) const;
  virtual double length(double fromParam, double toParam, const QeGeTolerance& tol) const;
  virtual double paramAtLength(double datumParam, double length, bool posParamDir, const QeGeTolerance& tol) const;
  virtual bool area(double startParam, double endParam, double& value, const QeGeTolerance& tol) const;
  virtual bool isDegenerate(QeGeEntity3d*& entity, const QeGeTolerance& tol) const;
  virtual bool isDegenerate(QeGeEntityId& degenerateType, const QeGeTolerance& tol) const;
  // The pieces are references to pointers, so the call overwrites the caller's own pointer
  // variables. Anything they pointed to before has to be kept or released by the caller first.
  virtual void getSplitCurves(double param, QeGeCurve3d*& piece1, QeGeCurve3d*& piece2) const;
  virtual bool explode(QeGeCurve3dPtrArray& explodedCurves, QeGeIntArray& newExplodedCurves,
                       const QeGeInterval* interval) const;
  virtual void getLocalClosestPoints(const QeGeCurve3d& curve, QeGePointOnCurve3d& approxPnt,
                                     QeGePointOnCurve3d& approxPntOnOther, const QeGeInterval* nbhd1,
                                     const QeGeInterval* nbhd2, const QeGeTolerance& tol) const;
  virtual void getLocalClosestPoints(const QeGePoint3d& point, QeGePointOnCurve3d& approxPnt,
                                     const QeGeInterval* nbhd, const QeGeTolerance& tol) const;
  virtual bool hasStartPoint(QeGePoint3d& point) const;
  virtual bool hasEndPoint(QeGePoint3d& point) const;
  virtual QeGePoint3d evalPoint(double param, int numDeriv, QeGeVector3dArray& derivatives) const;
  virtual QeGePoint3d evalPoint(double param) const;
  // params may be null: then only the points are touched.
  virtual void getSamplePoints(const QeGeInterval* range, double approxEps, QeGePoint3dArray& points,
                               QeGeDoubleArray* params) const;
  // The pointer and reference forms are told apart by the last argument: passing nullptr or an
  // address selects this one, while passing an array object selects the reference form.
  virtual void getSamplePoints(double fromParam, double toParam, double approxEps, QeGePoint3dArray& points,
                               QeGeDoubleArray* params) const;
  virtual void getSamplePoints(int numSample, QeGePoint3dArray& points, QeGeDoubleArray& params) const;
  virtual void getSamplePoints(int numSample, QeGePoint3dArray& points) const;
  virtual void getSamplePoints(double fromParam, double toParam, double approxEps, QeGePoint3dArray& points,
                               QeGeDoubleArray& params, bool) const;
  virtual void appendSamplePoints(const QeGeInterval* range, double approxEps, QeGePoint3dArray& points,
                                  QeGeDoubleArray* params) const;
  virtual void appendSamplePoints(int numSample, QeGePoint3dArray& points, QeGeDoubleArray* params) const;
  // Subdivision until each span is flat within the deviation.
  virtual void appendSamplePoints(double fromParam, double toParam, double approxEps, QeGePoint3dArray& points,
                                  QeGeDoubleArray* params) const;

  // Queries of the core's own code, beside the slots.
  virtual void boundBlock(QeGeBoundBlock3dImpl& block) const;
  // Plane of a circular or elliptical arc.
  virtual void getPlane(QeGePlane& plane) const;
  // Control points of a spline.
  virtual int numControlPoints() const;
  virtual QeGePoint3d controlPointAt(int index) const;

  // Clears both arrays, then appends (the reference form of the sampler).
  void getSamplePoints(double fromParam, double toParam, double approxEps, QeGePoint3dArray& points,
                       QeGeDoubleArray& params) const
  {
    // The extra false selects the virtual overload with the unnamed bool. Without it the call
    // would match this same function again and recurse without end. Keeping this wrapper
    // non-virtual means a concrete curve changes its behaviour by overriding the six-argument
    // form.
    getSamplePoints(fromParam, toParam, approxEps, points, params, false);
  }

protected:
  // Construction and copying are protected, so outside code cannot create a bare base object or
  // slice a concrete curve into one. This class adds no data of its own, which is why the
  // defaulted forms are sufficient.
  QeGeCurve3dImpl() = default;
  QeGeCurve3dImpl(const QeGeCurve3dImpl&) = default;
  QeGeCurve3dImpl& operator=(const QeGeCurve3dImpl&) = default;

  QeGeInterval ownInterval() const;

private:
  // Private and non-virtual, so a concrete curve cannot replace it; a curve with a better sampling
  // rule overrides appendSamplePoints instead. params stays a pointer so that a null from the
  // samplers can be handed on as it is.
  void subdivide(double a, double b, int depth, double approxEps, QeGePoint3dArray& points,
                 QeGeDoubleArray* params) const;
};

// The linear entities, where the existing includes expect them.
#include "geometry/curves/QeGeLinearEnt3dImpl.h"

class QeGeCurve3d;

// A parameter on a public curve (the curve is kept by pointer, not copied).
class QeGePointOnCurve3dImpl : public QeGePointEnt3dImpl
{
  QEGE_POOLED_IMPL(QeGePointOnCurve3dImpl)
public:
  // Starts with no curve and parameter 0, a legal state that point() reports as an error;
  // setCurve() ends it.
  QeGePointOnCurve3dImpl() = default;

  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity3dImpl* copy() const override;
  // Same parameter within equalPoint on equal curves.
  bool isEqualTo(const QeGeEntity3dImpl* other, const QeGeTolerance& tol) const override;
  // Lets code that knows this object just as a point entity read its position. This class stores
  // no coordinates, so the answer comes from the curve and parameter held at the time of the call.
  QeGePoint3d point3d() const override { return point(); }

  double parameter() const { return m_param; }
  // Without a curve: eQeNotInitializedYet and the zero point.
  QeGePoint3d point() const;
  // Unlike point(), the forms that take a parameter are not const: they cannot be called on a
  // const object and are free to change the stored curve and parameter. The deriv and curvature
  // overloads follow the same split.
  QeGePoint3d point(const QeGeCurve3d* curve, double param);
  QeGePoint3d point(double param);
  virtual QeGeVector3d deriv(int order, const QeGeCurve3d* curve, double param);
  virtual QeGeVector3d deriv(int order, double param);
  virtual QeGeVector3d deriv(int order) const;
  virtual bool isSingular(const QeGeTolerance& tol) const;
  virtual bool curvature(double param, double& result);
  virtual bool curvature(double& result) const;
  const QeGeCurve3d* curve() const { return m_curve; }
  // Stores just the address and leaves the parameter alone. With parameter 5 on a curve over [0,
  // 10], switching to a curve over [0, 1] keeps 5, now outside the interval, so setParameter()
  // usually has to follow.
  void setCurve(const QeGeCurve3d* curve) { m_curve = curve; }
  // The value is stored as given and is not compared with the curve's interval.
  void setParameter(double param) { m_param = param; }

private:
  // Borrowed, not owned: the curve has to outlive this object, since nothing here notices when it
  // is destroyed. The const keeps evaluation from modifying the curve through this pointer.
  const QeGeCurve3d* m_curve = nullptr;
  double m_param = 0.0;
};
