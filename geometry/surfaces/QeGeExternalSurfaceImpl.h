#pragma once

#include "geometry/QeGeImplPool.h"
#include "geometry/QeGeSurfaceImpl.h"

class QeGeExternalSurface;
class QeGeSurface;
class QeIGeExtSurface;

// What the two external surfaces hold: an object and its kind (0 a
// modeller surface, a QeIGeExtSurface; 2 a geometry surface, a QeGeSurface;
// 3 nothing; other kinds are kept but unsupported), borrowed or owned.
class QeGeExternalHolderImpl : public QeGeSurfaceImpl
{
public:
  enum Kind { kModeler = 0, kNative = 2, kNone = 3 };

  int storedKind() const { return m_kind; }
  void* object() const { return m_object; }
  bool isOwnerOfSurface() const { return m_owns; }

  // Answered by the held modeller surface when there is one to ask, else
  // as the surface base answers.
  bool isOn(const QeGePoint3d& point, QeGePoint2d& param, const QeGeTolerance& tol) const override;
  using QeGeSurfaceImpl::isOn;
  QeGePoint3d closestPointTo(const QeGePoint3d& point, const QeGeTolerance& tol) const override;
  void getClosestPointTo(const QeGePoint3d& point, QeGePointOnSurface& result,
                         const QeGeTolerance& tol) const override;
  double distanceTo(const QeGePoint3d& point, const QeGeTolerance& tol) const override;
  bool isNormalReversed() const override;

protected:
  QeGeExternalHolderImpl() = default;
  QeGeExternalHolderImpl(const QeGeExternalHolderImpl&) = delete;
  QeGeExternalHolderImpl& operator=(const QeGeExternalHolderImpl&) = delete;
  // Only kinds whose objects it can release are ever owned, so this never
  // raises.
  ~QeGeExternalHolderImpl() override;

  // Holds the object (a copy of it with makeCopy: modeller surfaces
  // through their own copy, geometry surfaces through theirs); the object
  // held before, when owned, is released afterwards.
  void hold(void* object, int kind, bool makeCopy);
  QeIGeExtSurface* modeler() const;
  QeGeSurface* native() const;
  // The modeller surface the queries go to, or null.
  virtual QeIGeExtSurface* target() const = 0;

private:
  void releaseOwned() noexcept;

  void* m_object = nullptr;
  int m_kind = kNone;
  bool m_owns = false;
};

// Bounded surface of another component (a face's surface), or a geometry
// surface standing in for one.
class QeGeExternalBoundedSurfaceImpl : public QeGeExternalHolderImpl
{
  QEGE_POOLED_IMPL(QeGeExternalBoundedSurfaceImpl)

public:
  QeGeExternalBoundedSurfaceImpl() = default;
  QeGeExternalBoundedSurfaceImpl(void* object, int kind, bool makeCopy);
  QeGeExternalBoundedSurfaceImpl(const QeGeExternalBoundedSurfaceImpl& other);
  QeGeExternalBoundedSurfaceImpl& operator=(const QeGeExternalBoundedSurfaceImpl& other);

  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity3dImpl* copy() const override;

  bool isOn(const QeGePoint3d& point, const QeGeTolerance& tol) const override;
  using QeGeExternalHolderImpl::isOn;
  QeGePoint2d paramOf(const QeGePoint3d& point, const QeGeTolerance& tol) const override;
  QeGeSurfaceImpl& reverseNormal() override;
  void getEnvelope(QeGeInterval& intervalU, QeGeInterval& intervalV) const override;
  bool isClosedInU(const QeGeTolerance& tol) const override;
  bool isClosedInV(const QeGeTolerance& tol) const override;
  QeGePoint3d evalPoint(const QeGePoint2d& param) const override;
  QeGePoint3d evalPoint(const QeGePoint2d& param, int numDeriv, QeGeVector3dArray& derivatives) const override;
  QeGePoint3d evalPoint(const QeGePoint2d& param, int numDeriv, QeGeVector3dArray& derivatives,
                        QeGeVector3d& normal) const override;
  bool project(const QeGePoint3d& point, QeGePoint3d& result, const QeGeTolerance& tol) const override;

  int externalKind() const;
  bool isDefined() const;
  void* getExternalSurface() const;
  void getBaseSurface(QeGeExternalSurface& surface) const;
  // A new surface, the caller's.
  bool getBaseSurface(QeGeSurface*& surface) const;
  bool isPlane() const;
  bool isSphere() const;
  bool isCylinder() const;
  bool isCone() const;
  bool isEllipCylinder() const;
  bool isEllipCone() const;
  bool isTorus() const;
  bool isNurbs() const;
  bool isExternalSurface() const;
  int numContours() const;
  bool isOwnerOfSurface() const;
  // A copy is refused (not implemented) for anything but a modeller surface.
  void set(void* object, int kind, bool makeCopy);
  void makeOwnCopy();

private:
  // The held modeller surface when it answers either interface.
  QeIGeExtSurface* forwarded() const;
  QeIGeExtSurface* target() const override { return forwarded(); }
  bool analytic(bool (QeIGeExtSurface::*query)() const, const char16_t* method) const;
};

// Unbounded surface of another component, or a geometry surface.
class QeGeExternalSurfaceImpl : public QeGeExternalHolderImpl
{
  QEGE_POOLED_IMPL(QeGeExternalSurfaceImpl)

public:
  QeGeExternalSurfaceImpl() = default;
  QeGeExternalSurfaceImpl(void* object, int kind, bool makeCopy);
  QeGeExternalSurfaceImpl(const QeGeExternalSurfaceImpl& other);
  QeGeExternalSurfaceImpl& operator=(const QeGeExternalSurfaceImpl& other);

  bool isDerivedFrom(QeGeEntityId id) const override;
  QeGeEntityId type() const override;
  QeGeEntity3dImpl* copy() const override;

  QeGePoint2d paramOf(const QeGePoint3d& point, const QeGeTolerance& tol) const override;
  QeGeSurfaceImpl& reverseNormal() override;
  void getEnvelope(QeGeInterval& intervalU, QeGeInterval& intervalV) const override;
  bool isClosedInU(const QeGeTolerance& tol) const override;
  bool isClosedInV(const QeGeTolerance& tol) const override;
  QeGePoint3d evalPoint(const QeGePoint2d& param) const override;
  QeGePoint3d evalPoint(const QeGePoint2d& param, int numDeriv, QeGeVector3dArray& derivatives) const override;
  QeGePoint3d evalPoint(const QeGePoint2d& param, int numDeriv, QeGeVector3dArray& derivatives,
                        QeGeVector3d& normal) const override;

  void* getExternalSurface() const { return object(); }
  int externalKind() const;
  bool isPlane() const;
  bool isSphere() const;
  bool isCylinder() const;
  bool isCone() const;
  bool isEllipCylinder() const;
  bool isEllipCone() const;
  bool isTorus() const;
  bool isNurbs() const;
  bool isDefined() const { return object() != nullptr; }
  // A new surface, the caller's.
  bool getBaseSurface(QeGeSurface*& surface) const;
  // A copy of a kind the destructor could not release raises
  // eQeNotImplementedYet and changes nothing.
  void set(void* object, int kind, bool makeCopy);
  void makeOwnCopy();

private:
  QeIGeExtSurface* target() const override { return modeler(); }
  bool analytic(bool (QeIGeExtSurface::*query)() const) const;
};
