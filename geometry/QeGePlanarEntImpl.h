/*
 * Declares the implementation side of flat surfaces: an abstract base holding the frame and the
 * algorithms common to them, and the unbounded plane built on it. The base answers parameter,
 * projection, parallelism and intersection queries from its protected fields, and leaves the
 * signed distance to the derived class. The plane adds that distance, the intersection with
 * another plane and the set overloads that fill the frame. A derived class has to fill origin,
 * axes and normal together, because the queries read them without checking that they agree.
 */
#pragma once

#include "geometry/QeGeSurfaceImpl.h"

class QeGeLinearEnt3dImpl;
class QeGeLine3dImpl;
class QeGeLineSeg3dImpl;

// Flat surfaces: an origin and two spanning axes, with the unit normal kept
// beside them.
class QeGePlanarEntImpl : public QeGeSurfaceImpl
{
public:
  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity3dImpl* copy() const override;
  bool isEqualTo(const QeGeEntity3dImpl* other, const QeGeTolerance& tol) const override;
  QeGeEntity3dImpl& transformBy(const QeGeMatrix3d& m) override;
  bool isOn(const QeGePoint3d& point, const QeGeTolerance& tol) const override;
  using QeGeSurfaceImpl::isOn;

  QeGePoint2d paramOf(const QeGePoint3d& point, const QeGeTolerance& tol) const override;
  bool isNormalReversed() const override;
  QeGeSurfaceImpl& reverseNormal() override;
  void getEnvelope(QeGeInterval& intervalU, QeGeInterval& intervalV) const override;
  // Not an override, unlike getEnvelope. The intervals are stored and handed back, but evalPoint,
  // isOn and project do not clip to them.
  void setEnvelope(const QeGeInterval& intervalU, const QeGeInterval& intervalV);
  bool isClosedInU(const QeGeTolerance&) const override { return false; }
  bool isClosedInV(const QeGeTolerance&) const override { return false; }
  QeGePoint3d evalPoint(const QeGePoint2d& param) const override;
  // Flat: no derivatives are given whatever the order; the normal is the
  // unit normal as it stands (reversing negates the kept normal).
  QeGePoint3d evalPoint(const QeGePoint2d& param, int numDeriv, QeGeVector3dArray& derivatives,
                        QeGeVector3d& normal) const override;
  using QeGeSurfaceImpl::evalPoint;
  // Perpendicular projection, which has an answer for each point and so returns true; the overload
  // taking a direction can fail.
  bool project(const QeGePoint3d& point, QeGePoint3d& result, const QeGeTolerance& tol) const override;

  // The answer is the linear entity's isOn at the point; the point is
  // written whenever the carrier line meets the plane.
  virtual bool intersectWith(const QeGeLinearEnt3dImpl& line, QeGePoint3d& point, const QeGeTolerance& tol) const;
  // Returns the point on the plane and writes its partner on the line. The two coincide when the
  // line entity meets the plane.
  virtual QeGePoint3d closestPointTo(const QeGeLinearEnt3dImpl& line, QeGePoint3d& pointOnLine,
                                     const QeGeTolerance& tol) const;
  // For planes that cross, both points are the same one on the common line; otherwise one plane's
  // origin is paired with its projection onto the other.
  virtual QeGePoint3d closestPointTo(const QeGePlanarEntImpl& other, QeGePoint3d& pointOnOther,
                                     const QeGeTolerance& tol) const;
  virtual bool isParallelTo(const QeGePlanarEntImpl& other, const QeGeTolerance& tol) const;
  virtual bool isParallelTo(const QeGeLinearEnt3dImpl& line, const QeGeTolerance& tol) const;
  virtual bool isPerpendicularTo(const QeGePlanarEntImpl& other, const QeGeTolerance& tol) const;
  virtual bool isPerpendicularTo(const QeGeLinearEnt3dImpl& line, const QeGeTolerance& tol) const;
  // Needs parallel normals and also origins that are level along this plane's normal, within the
  // point tolerance.
  virtual bool isCoplanarTo(const QeGePlanarEntImpl& other, const QeGeTolerance& tol) const;
  virtual void get(QeGePoint3d& uPnt, QeGePoint3d& origin, QeGePoint3d& vPnt) const;
  virtual void get(QeGePoint3d& origin, QeGeVector3d& uAxis, QeGeVector3d& vAxis) const;
  virtual QeGePoint3d pointOnPlane() const { return m_origin; }
  virtual QeGeVector3d normal() const { return m_normal; }
  virtual void getCoefficients(double& a, double& b, double& c, double& d) const;
  virtual void getCoordSystem(QeGePoint3d& origin, QeGeVector3d& axis1, QeGeVector3d& axis2) const;
  // Positive on the side the normal points to. isOn and both closestPointTo overloads rely on it,
  // so an override must agree with m_origin and m_normal.
  virtual double signedDistanceTo(const QeGePoint3d& point) const = 0;
  virtual bool project(const QeGePoint3d& point, const QeGeVector3d& direction, QeGePoint3d& result,
                       const QeGeTolerance& tol) const;
  using QeGeSurfaceImpl::closestPointTo;

protected:
  QeGePlanarEntImpl();
  // Copying is protected, so outside code cannot assign one flat surface to another through base
  // references.
  QeGePlanarEntImpl(const QeGePlanarEntImpl&) = default;
  QeGePlanarEntImpl& operator=(const QeGePlanarEntImpl&) = default;

  QeGePoint3d m_origin;
  // The axes keep the length they were given, since a parameter of 1 means one full axis length;
  // getCoordSystem is the call that gives unit directions.
  QeGeVector3d m_uAxis;
  QeGeVector3d m_vAxis;
  // Stored rather than derived on demand, because reverseNormal flips it without touching the
  // axes. Code that changes the axes has to update it too.
  QeGeVector3d m_normal;
  QeGeInterval m_uInterval;
  QeGeInterval m_vInterval;
};

// The unbounded plane.
class QeGePlaneImpl : public QeGePlanarEntImpl
{
  QEGE_POOLED_IMPL(QeGePlaneImpl)
public:
  // The XY plane.
  QeGePlaneImpl();
  QeGePlaneImpl(const QeGePlaneImpl&) = default;
  QeGePlaneImpl& operator=(const QeGePlaneImpl&) = default;
  QeGePlaneImpl(const QeGePoint3d& point, const QeGeVector3d& normal);
  QeGePlaneImpl(const QeGePoint3d& point1, const QeGePoint3d& point2, const QeGePoint3d& point3);
  QeGePlaneImpl(const QeGePoint3d& origin, const QeGeVector3d& uAxis, const QeGeVector3d& vAxis);

  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity3dImpl* copy() const override;
  double signedDistanceTo(const QeGePoint3d& point) const override;
  using QeGePlanarEntImpl::intersectWith;

  // Bounded intersections belong to bounded planes: not implemented here.
  virtual bool intersectWith(const QeGePlanarEntImpl& other, QeGeLineSeg3dImpl& result,
                             const QeGeTolerance& tol) const;
  // False for parallel planes, coincident ones included, with line left unchanged.
  virtual bool intersectWith(const QeGePlaneImpl& other, QeGeLine3dImpl& line, const QeGeTolerance& tol) const;
  virtual QeGePlaneImpl& set(const QeGePoint3d& origin, const QeGeVector3d& uAxis, const QeGeVector3d& vAxis);
  // The plane a x + b y + c z + d = 0.
  virtual QeGePlaneImpl& set(double a, double b, double c, double d);
  virtual QeGePlaneImpl& set(const QeGePoint3d& point1, const QeGePoint3d& point2, const QeGePoint3d& point3);
  virtual QeGePlaneImpl& set(const QeGePoint3d& point, const QeGeVector3d& normal);
};
