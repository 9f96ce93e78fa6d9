#pragma once
// Solid-model surfaces seen by the geometry library as external surfaces: a
// library surface the definition made, a surface of revolution computed from
// its profile and axis, and a blend support that only projects points.
// Queries an adapter cannot answer go through the library's not-implemented
// report.

#include <memory>

#include "geometry/surfaces/QeIGeExternalSurface.h"

class QeGeCurve3d;

namespace ACIS {

class Rot_spl_sur;
class BlendSupport;

// A library surface as the solid model hands it out: an external bounded
// surface over an adapter holding its own copy. The caller owns all of it,
// so it outlives the definition that made it.
std::unique_ptr<QeGeSurface> wrapGeSurface(const QeGeSurface& surface);
// The library surface an external bounded surface stands for; the surface
// as given when it stands for none the library knows.
std::unique_ptr<QeGeSurface> unwrapGeSurface(std::unique_ptr<QeGeSurface> surface);

// What all three answer alike.
class ExternalImplBase : public QeIGeExternalSurface {
public:
  int externalKind() const override { return 0; }
  bool isNurbs() const override { return false; }
  // Through the interface, so that an adapter of another class is
  // reported.
  ExternalImplBase& operator=(const ExternalImplBase& other) {
    static_cast<QeIGeExternalSurface&>(*this) = other;
    return *this;
  }
};

class ABSurface_ExternalImpl : public ExternalImplBase {
public:
  ABSurface_ExternalImpl() = default;
  ABSurface_ExternalImpl(const ABSurface_ExternalImpl&) = delete;
  ~ABSurface_ExternalImpl() override;
  // The held surface, a copy of it when copy is set (then owned).
  // The kind is not used.
  void set(QeGeSurface* surface, int kind, bool copy);
  ABSurface_ExternalImpl& operator=(const QeIGeExternalSurface& other) override;
  ABSurface_ExternalImpl& operator=(const ABSurface_ExternalImpl& other) {
    return operator=(static_cast<const QeIGeExternalSurface&>(other));
  }

  bool isPlane() const override;
  bool isSphere() const override;
  bool isCylinder() const override;
  bool isCone() const override;
  bool isEllipCylinder() const override;
  bool isEllipCone() const override;
  bool isTorus() const override;
  bool isOwnerOfSurface() const override { return m_owns; }
  void getEnvelope(QeGeInterval& u, QeGeInterval& v) const override;
  bool isClosedInU(const QeGeTolerance& tol) const override;
  bool isClosedInV(const QeGeTolerance& tol) const override;
  QeGePoint3d evalPoint(const QeGePoint2d& p, int n, QeGeVector3dArray& d, QeGeVector3d& normal) const override;
  QeGePoint3d evalPoint(const QeGePoint2d& p, int n, QeGeVector3dArray& d) const override;
  QeGePoint3d evalPoint(const QeGePoint2d& p) const override;
  QeGePoint2d paramOf(const QeGePoint3d& p, const QeGeTolerance& tol) const override;
  bool isNormalReversed() const override;
  bool isOn(const QeGePoint3d& p, QeGePoint2d& param, const QeGeTolerance& tol) const override;
  QeGePoint3d closestPointTo(const QeGePoint3d& p, const QeGeTolerance& tol) const override;
  double distanceTo(const QeGePoint3d& p, const QeGeTolerance& tol) const override;
  bool reverseNormal() override;
  void getClosestPointTo(const QeGePoint3d& p, QeGePointOnSurface& r, const QeGeTolerance& tol) const override;
  bool isDefined() const override { return m_surface != nullptr; }
  bool getBaseSurface(QeGeSurface*& surface) const override;
  void makeOwner() override {
    if (!m_owns) set(m_surface, 0, true);
  }
  QeIGeExtSurface* copy() const override;

private:
  bool isType(int type) const;
  QeGeSurface* m_surface = nullptr;
  bool m_owns = false;
};

// The profile turned about the axis: u along the profile, v the angle.
class spl_sur_ExternalImpl : public ExternalImplBase {
public:
  spl_sur_ExternalImpl() = default;
  spl_sur_ExternalImpl(const spl_sur_ExternalImpl&) = delete;
  // An owned surface is reported (it could never have been copied); the
  // report cannot leave a destructor, so what it raises stops here.
  ~spl_sur_ExternalImpl() override;
  // A solid-model surface cannot be copied: copy set is reported.
  // Reported when copy is set: the surface cannot be copied.
  void set(Rot_spl_sur* surface, int kind, bool copy);
  spl_sur_ExternalImpl& operator=(const QeIGeExternalSurface& other) override;
  spl_sur_ExternalImpl& operator=(const spl_sur_ExternalImpl& other) {
    return operator=(static_cast<const QeIGeExternalSurface&>(other));
  }

  bool isPlane() const override { return false; }
  bool isSphere() const override { return false; }
  bool isCylinder() const override { return false; }
  bool isCone() const override { return false; }
  bool isEllipCylinder() const override { return false; }
  bool isEllipCone() const override { return false; }
  bool isTorus() const override { return false; }
  bool isOwnerOfSurface() const override { return m_owns; }
  void getEnvelope(QeGeInterval& u, QeGeInterval& v) const override;
  bool isClosedInU(const QeGeTolerance& tol) const override;
  bool isClosedInV(const QeGeTolerance& tol) const override;
  QeGePoint3d evalPoint(const QeGePoint2d& p, int n, QeGeVector3dArray& d, QeGeVector3d& normal) const override;
  QeGePoint3d evalPoint(const QeGePoint2d& p, int n, QeGeVector3dArray& d) const override;
  QeGePoint3d evalPoint(const QeGePoint2d& p) const override;
  QeGePoint2d paramOf(const QeGePoint3d& p, const QeGeTolerance& tol) const override;
  bool isNormalReversed() const override { return m_normalReversed; }
  bool isOn(const QeGePoint3d& p, QeGePoint2d& param, const QeGeTolerance& tol) const override;
  QeGePoint3d closestPointTo(const QeGePoint3d& p, const QeGeTolerance& tol) const override;
  double distanceTo(const QeGePoint3d& p, const QeGeTolerance& tol) const override;
  bool reverseNormal() override { return m_normalReversed = !m_normalReversed; }
  void getClosestPointTo(const QeGePoint3d& p, QeGePointOnSurface& r, const QeGeTolerance& tol) const override;
  bool isDefined() const override { return m_surface != nullptr; }
  bool getBaseSurface(QeGeSurface*&) const override { return false; }
  // Reported: the surface cannot be copied.
  void makeOwner() override {
    if (!m_owns) set(m_surface, 0, true);
  }
  QeIGeExtSurface* copy() const override;

private:
  const QeGeCurve3d& profile() const;
  Rot_spl_sur* m_surface = nullptr;
  bool m_owns = false;
  bool m_normalReversed = false;
  mutable std::unique_ptr<QeGeCurve3d> m_profile;
};

// Only projection: what the rolling-ball construction asks of a support.
class blendSupportExternalImpl : public ExternalImplBase {
public:
  blendSupportExternalImpl() = default;
  blendSupportExternalImpl(const blendSupportExternalImpl&) = delete;
  // Reported when copy is set: the support cannot be copied.
  void set(BlendSupport* support, int kind, bool copy);
  blendSupportExternalImpl& operator=(const QeIGeExternalSurface& other) override;
  blendSupportExternalImpl& operator=(const blendSupportExternalImpl& other) {
    return operator=(static_cast<const QeIGeExternalSurface&>(other));
  }
  bool isPlane() const override;
  bool isSphere() const override;
  bool isCylinder() const override;
  bool isCone() const override;
  bool isEllipCylinder() const override;
  bool isEllipCone() const override;
  bool isTorus() const override;
  bool isOwnerOfSurface() const override;
  void getEnvelope(QeGeInterval& u, QeGeInterval& v) const override;
  bool isClosedInU(const QeGeTolerance& tol) const override;
  bool isClosedInV(const QeGeTolerance& tol) const override;
  QeGePoint3d evalPoint(const QeGePoint2d& p, int n, QeGeVector3dArray& d, QeGeVector3d& normal) const override;
  QeGePoint3d evalPoint(const QeGePoint2d& p, int n, QeGeVector3dArray& d) const override;
  QeGePoint3d evalPoint(const QeGePoint2d& p) const override;
  QeGePoint2d paramOf(const QeGePoint3d& p, const QeGeTolerance& tol) const override;
  bool isNormalReversed() const override { return m_normalReversed; }
  bool isOn(const QeGePoint3d& p, QeGePoint2d& param, const QeGeTolerance& tol) const override;
  QeGePoint3d closestPointTo(const QeGePoint3d& p, const QeGeTolerance& tol) const override;
  double distanceTo(const QeGePoint3d& p, const QeGeTolerance& tol) const override;
  bool reverseNormal() override { return m_normalReversed = !m_normalReversed; }
  void getClosestPointTo(const QeGePoint3d& p, QeGePointOnSurface& r, const QeGeTolerance& tol) const override;
  bool project(const QeGePoint3d& p, QeGePoint3d& out, const QeGeTolerance& tol) const override;
  bool isDefined() const override { return m_support != nullptr; }
  bool getBaseSurface(QeGeSurface*&) const override { return false; }
  // Reported: the support cannot be copied.
  void makeOwner() override {
    if (!m_owns) set(m_support, 0, true);
  }
  QeIGeExtSurface* copy() const override;

private:
  BlendSupport* m_support = nullptr;
  bool m_owns = false;
  bool m_normalReversed = false;
};

} // namespace ACIS
