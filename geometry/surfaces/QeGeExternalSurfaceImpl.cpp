/*
 * Lets two surface classes answer queries through an object they hold only as an untyped pointer
 * plus a kind number. Both put the object in place through hold, which decides between borrowing
 * and copying, and the shared base picks the modeller surface to ask through the virtual target.
 * The bounded class asks a modeller surface only if it is of one of two known types, and reports
 * many unanswerable calls through notImplemented. The unbounded class asks whatever modeller
 * surface it holds, passes evaluation on to a held geometry surface, and raises an error for other
 * kinds. Ownership decides both what gets deleted and whether copies of a holder share the object
 * or duplicate it.
 */
#include "geometry/surfaces/QeGeExternalSurfaceImpl.h"

#include "geometry/QeGeSurface.h"
#include "geometry/surfaces/QeGeExternalSurface.h"
#include "geometry/surfaces/QeIGeExternalSurface.h"
#include "kernel/QeError.h"

namespace {
// A modeller surface of this type is cast to QeIGeExternalBoundedSurface further down; one that
// matches only kUnboundedType is used through QeIGeExtSurface alone.
constexpr int kBoundedType = 58;
constexpr int kUnboundedType = 48;

// Evaluation of a kind this system cannot answer.
[[noreturn]] void unsupportedKind() { QeThrowError(QeGe::kNotImplemented); }

// The impl is duplicated through its virtual copy, so its concrete type survives, although the new
// wrapper is a plain QeGeSurface. The caller has to delete the result.
QeGeSurface* copyOf(const QeGeSurface& surface)
{
  return new QeGeSurface(surface.impl()->copy());
}
} // namespace

// ---------------------------------------------------------------------------

QeGeExternalHolderImpl::~QeGeExternalHolderImpl() { releaseOwned(); }

// The cast from void* holds only if the pointer was a QeIGeExtSurface* when it was stored; a
// pointer to another base of the same object would be misread. Null means either another kind or
// no object.
QeIGeExtSurface* QeGeExternalHolderImpl::modeler() const
{
  return m_kind == kModeler ? static_cast<QeIGeExtSurface*>(m_object) : nullptr;
}

// Null for a kind 2 holder with no object as well, so callers that have tested the kind still test
// this result.
QeGeSurface* QeGeExternalHolderImpl::native() const
{
  return m_kind == kNative ? static_cast<QeGeSurface*>(m_object) : nullptr;
}

// Deletes through the type that matches the kind, since deleting a void* would run no destructor.
// m_kind is left as it was, so it must still describe the old object on entry; hold overwrites it
// afterwards.
void QeGeExternalHolderImpl::releaseOwned() noexcept
{
  if (m_owns && m_object) {
    if (m_kind == kModeler)
      delete static_cast<QeIGeExtSurface*>(m_object);
    else if (m_kind == kNative)
      delete static_cast<QeGeSurface*>(m_object);
  }
  m_object = nullptr;
  m_owns = false;
}

// Copies first, releases second, stores last. The kind is recorded even when no object ends up
// held: hold(nullptr, 0, true) leaves kind 0, a null object and no ownership.
void QeGeExternalHolderImpl::hold(void* object, int kind, bool makeCopy)
{
  void* held = nullptr;
  bool owns = false;
  // Kind 3 drops whatever pointer came with it, so an empty holder never keeps a stray address.
  if (kind != kNone && object) {
    if (!makeCopy) {
      held = object;
    } else if (kind == kModeler) {
      auto* m = static_cast<QeIGeExtSurface*>(object);
      // A modeller surface of neither type is not copied. The holder then ends with kind 0 and a
      // null object, and modeler() returns null.
      if (m->isKindOf(kBoundedType) || m->isKindOf(kUnboundedType))
        held = m->copy();
      owns = held != nullptr;
    } else if (kind == kNative) {
      held = copyOf(*static_cast<QeGeSurface*>(object));
      owns = true;
    }
  }
  // The release must follow the copy, because the source may be the very object owned here. It
  // also means that a copy that throws leaves the holder unchanged.
  releaseOwned();
  m_object = held;
  m_kind = kind;
  m_owns = owns;
}

// target() is the point where the two classes differ: the bounded one filters by type, the
// unbounded one takes any modeller surface. A held geometry surface is not asked here; the base
// algorithm runs on this impl instead.
bool QeGeExternalHolderImpl::isOn(const QeGePoint3d& point, QeGePoint2d& param, const QeGeTolerance& tol) const
{
  if (QeIGeExtSurface* m = target())
    return m->isOn(point, param, tol);
  return QeGeSurfaceImpl::isOn(point, param, tol);
}

QeGePoint3d QeGeExternalHolderImpl::closestPointTo(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  if (QeIGeExtSurface* m = target())
    return m->closestPointTo(point, tol);
  return QeGeSurfaceImpl::closestPointTo(point, tol);
}

void QeGeExternalHolderImpl::getClosestPointTo(const QeGePoint3d& point, QeGePointOnSurface& result,
                                               const QeGeTolerance& tol) const
{
  if (QeIGeExtSurface* m = target())
    m->getClosestPointTo(point, result, tol);
  else
    QeGeSurfaceImpl::getClosestPointTo(point, result, tol);
}

double QeGeExternalHolderImpl::distanceTo(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  if (QeIGeExtSurface* m = target())
    return m->distanceTo(point, tol);
  return QeGeSurfaceImpl::distanceTo(point, tol);
}

// A modeller surface keeps its own orientation, so the local flag counts only when there is none
// to ask.
bool QeGeExternalHolderImpl::isNormalReversed() const
{
  if (QeIGeExtSurface* m = target())
    return m->isNormalReversed();
  return m_normalReversed;
}

// ---------------------------------------------------------------------------

QeGeExternalBoundedSurfaceImpl::QeGeExternalBoundedSurfaceImpl(void* object, int kind, bool makeCopy)
{
  set(object, kind, makeCopy);
}

// The holder's copy constructor is deleted, so this starts from an empty holder and assigns; the
// release inside hold then finds nothing to delete.
QeGeExternalBoundedSurfaceImpl::QeGeExternalBoundedSurfaceImpl(const QeGeExternalBoundedSurfaceImpl& other)
{
  *this = other;
}

// Ownership carries over: an owner is duplicated, so each side deletes its own object, while a
// borrower passes on the same pointer. The owner test is qualified because this class's own
// isOwnerOfSurface asks the held surface and not the holder's flag.
QeGeExternalBoundedSurfaceImpl& QeGeExternalBoundedSurfaceImpl::operator=(const QeGeExternalBoundedSurfaceImpl& other)
{
  if (this != &other) {
    m_normalReversed = other.m_normalReversed;
    set(other.object(), other.storedKind(), other.QeGeExternalHolderImpl::isOwnerOfSurface());
  }
  return *this;
}

bool QeGeExternalBoundedSurfaceImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kExternalBoundedSurface || QeGeSurfaceImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeExternalBoundedSurfaceImpl::type() const { return QeGe::kExternalBoundedSurface; }
QeGeEntity3dImpl* QeGeExternalBoundedSurfaceImpl::copy() const { return new QeGeExternalBoundedSurfaceImpl(*this); }

// Null has three causes: a kind other than 0, no object, or a modeller surface of neither known
// type. Callers that must tell these apart test storedKind() as well.
QeIGeExtSurface* QeGeExternalBoundedSurfaceImpl::forwarded() const
{
  QeIGeExtSurface* m = modeler();
  return m && (m->isKindOf(kBoundedType) || m->isKindOf(kUnboundedType)) ? m : nullptr;
}

// Only modeller surfaces can be owned here. Borrowing is open to every kind, and kind 3 passes
// with makeCopy because there is nothing to copy.
void QeGeExternalBoundedSurfaceImpl::set(void* object, int kind, bool makeCopy)
{
  if (makeCopy && kind != kModeler && kind != kNone) {
    notImplemented(u"QeGeExternalBoundedSurfaceImpl::set");
    // Should the report return, the holder records the kind with no object and no ownership, so it
    // does not silently borrow what the caller asked to have copied.
    makeCopy = false;
    object = nullptr;
  }
  hold(object, kind, makeCopy);
}

// Copying the held object onto itself works because hold duplicates before it releases. For a
// borrowed geometry surface the request goes to set, which refuses it.
void QeGeExternalBoundedSurfaceImpl::makeOwnCopy()
{
  if (!QeGeExternalHolderImpl::isOwnerOfSurface())
    set(object(), storedKind(), true);
}

bool QeGeExternalBoundedSurfaceImpl::isOn(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  // The overload with a parameter does the work; the parameter found is dropped.
  QeGePoint2d param;
  return isOn(point, param, tol);
}

QeGePoint2d QeGeExternalBoundedSurfaceImpl::paramOf(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  if (QeIGeExtSurface* m = forwarded())
    return m->paramOf(point, tol);
  return QeGeSurfaceImpl::paramOf(point, tol);
}






// A modeller surface is reversed itself, which its owner also sees when it is only borrowed. For
// other kinds just the local flag flips, and isNormalReversed reads it back. A kind 0 holder with
// nothing to forward to does nothing.
QeGeSurfaceImpl& QeGeExternalBoundedSurfaceImpl::reverseNormal()
{
  if (QeIGeExtSurface* m = forwarded())
    m->reverseNormal();
  else if (storedKind() != kModeler)
    m_normalReversed = !m_normalReversed;
  return *this;
}

// The intervals are written only by the modeller surface; on the other paths they keep the
// caller's values.
void QeGeExternalBoundedSurfaceImpl::getEnvelope(QeGeInterval& intervalU, QeGeInterval& intervalV) const
{
  if (QeIGeExtSurface* m = forwarded())
    m->getEnvelope(intervalU, intervalV);
  else if (storedKind() != kModeler)
    notImplemented(u"QeGeExternalBoundedSurfaceImpl::getEnvelope");
}

// False is also the answer after the report, so it does not by itself prove that the surface is
// open.
bool QeGeExternalBoundedSurfaceImpl::isClosedInU(const QeGeTolerance& tol) const
{
  if (QeIGeExtSurface* m = forwarded())
    return m->isClosedInU(tol);
  notImplemented(u"QeGeExternalBoundedSurfaceImpl::isClosedInU");
  return false;
}

bool QeGeExternalBoundedSurfaceImpl::isClosedInV(const QeGeTolerance& tol) const
{
  if (QeIGeExtSurface* m = forwarded())
    return m->isClosedInV(tol);
  notImplemented(u"QeGeExternalBoundedSurfaceImpl::isClosedInV");
  return false;
}

// A geometry surface is evaluated directly, and a kind 2 holder without one gives the origin. What
// is left, such as kind 3 or a modeller surface of neither type, raises.
QeGePoint3d QeGeExternalBoundedSurfaceImpl::evalPoint(const QeGePoint2d& param) const
{
  if (QeIGeExtSurface* m = forwarded())
    return m->evalPoint(param);
  if (storedKind() == kNative)
    return native() ? native()->evalPoint(param) : QeGePoint3d::kOrigin;
  // No return is needed after this call, as it is declared noreturn.
  unsupportedKind();
}

QeGePoint3d QeGeExternalBoundedSurfaceImpl::evalPoint(const QeGePoint2d& param, int numDeriv,
                                                      QeGeVector3dArray& derivatives) const
{
  if (QeIGeExtSurface* m = forwarded())
    return m->evalPoint(param, numDeriv, derivatives);
  return QeGeSurfaceImpl::evalPoint(param, numDeriv, derivatives);
}

QeGePoint3d QeGeExternalBoundedSurfaceImpl::evalPoint(const QeGePoint2d& param, int numDeriv,
                                                      QeGeVector3dArray& derivatives, QeGeVector3d& normal) const
{
  if (QeIGeExtSurface* m = forwarded())
    return m->evalPoint(param, numDeriv, derivatives, normal);
  return QeGeSurfaceImpl::evalPoint(param, numDeriv, derivatives, normal);
}

// Without a geometry surface a kind 2 holder returns false and leaves result untouched.
bool QeGeExternalBoundedSurfaceImpl::project(const QeGePoint3d& point, QeGePoint3d& result,
                                             const QeGeTolerance& tol) const
{
  if (QeIGeExtSurface* m = forwarded())
    return m->project(point, result, tol);
  if (storedKind() == kNative)
    return native() && native()->project(point, result, tol);
  unsupportedKind();
}

// The modeller surface reports its own kind, which need not equal the stored one. Branches in this
// class therefore test storedKind() and not this value.
int QeGeExternalBoundedSurfaceImpl::externalKind() const
{
  if (QeIGeExtSurface* m = forwarded())
    return m->externalKind();
  return storedKind();
}

// A held geometry surface counts as undefined here, unlike in QeGeExternalSurfaceImpl, where any
// non-null object is enough.
bool QeGeExternalBoundedSurfaceImpl::isDefined() const
{
  QeIGeExtSurface* m = forwarded();
  return m && m->isDefined();
}

void* QeGeExternalBoundedSurfaceImpl::getExternalSurface() const
{
  if (storedKind() != kModeler)
    notImplemented(u"QeGeExternalBoundedSurfaceImpl::getExternalSurface");
  return object();
}

// Leaves surface unchanged when there is no modeller surface to ask.
void QeGeExternalBoundedSurfaceImpl::getBaseSurface(QeGeExternalSurface& surface) const
{
  if (storedKind() != kModeler) {
    notImplemented(u"QeGeExternalBoundedSurfaceImpl::getBaseSurface");
    return;
  }
  QeIGeExtSurface* m = forwarded();
  if (!m)
    return;
  // A bounded surface hands out its own base. An unbounded one is its own base, and is copied if
  // this holder owns it, so that the result does not dangle once the holder is gone; otherwise
  // both borrow it.
  if (m->isKindOf(kBoundedType))
    static_cast<QeIGeExternalBoundedSurface*>(m)->getBaseSurface(surface);
  else
    surface.set(m, QeGeExternalHolderImpl::isOwnerOfSurface());
}

// The out pointer is cleared first, so the early false returns leave it null.
bool QeGeExternalBoundedSurfaceImpl::getBaseSurface(QeGeSurface*& surface) const
{
  surface = nullptr;
  if (storedKind() != kModeler) {
    notImplemented(u"QeGeExternalBoundedSurfaceImpl::getBaseSurface");
    return false;
  }
  QeIGeExtSurface* m = forwarded();
  if (!m)
    return false;
  if (m->getBaseSurface(surface))
    return true;
  // A bounded surface that gave no base cannot stand in for it, so only an unbounded one goes on
  // to be wrapped below.
  if (m->isKindOf(kBoundedType))
    return false;
  // The wrapper belongs to the caller, but the modeller surface inside is copied only if this
  // holder owns it. With a borrowed one, it must outlive the wrapper.
  surface = new QeGeExternalSurface(m, QeGeExternalHolderImpl::isOwnerOfSurface());
  return true;
}

// Takes the query as a member pointer so that the shape tests share one set of rules: other kinds
// answer false quietly, while a kind 0 holder with nothing to forward to reports under the name
// given in method.
bool QeGeExternalBoundedSurfaceImpl::analytic(bool (QeIGeExtSurface::*query)() const, const char16_t* method) const
{
  if (storedKind() != kModeler)
    return false;
  if (QeIGeExtSurface* m = forwarded())
    return (m->*query)();
  notImplemented(method);
  return false;
}

bool QeGeExternalBoundedSurfaceImpl::isPlane() const
{
  return analytic(&QeIGeExtSurface::isPlane, u"QeGeExternalBoundedSurfaceImpl::isPlane");
}
bool QeGeExternalBoundedSurfaceImpl::isSphere() const
{
  return analytic(&QeIGeExtSurface::isSphere, u"QeGeExternalBoundedSurfaceImpl::isSphere");
}
bool QeGeExternalBoundedSurfaceImpl::isCylinder() const
{
  return analytic(&QeIGeExtSurface::isCylinder, u"QeGeExternalBoundedSurfaceImpl::isCylinder");
}
bool QeGeExternalBoundedSurfaceImpl::isCone() const
{
  return analytic(&QeIGeExtSurface::isCone, u"QeGeExternalBoundedSurfaceImpl::isCone");
}
bool QeGeExternalBoundedSurfaceImpl::isEllipCylinder() const
{
  return analytic(&QeIGeExtSurface::isEllipCylinder, u"QeGeExternalBoundedSurfaceImpl::isEllipCylinder");
}
bool QeGeExternalBoundedSurfaceImpl::isEllipCone() const
{
  return analytic(&QeIGeExtSurface::isEllipCone, u"QeGeExternalBoundedSurfaceImpl::isEllipCone");
}
bool QeGeExternalBoundedSurfaceImpl::isTorus() const
{
  return analytic(&QeIGeExtSurface::isTorus, u"QeGeExternalBoundedSurfaceImpl::isTorus");
}
bool QeGeExternalBoundedSurfaceImpl::isNurbs() const
{
  return analytic(&QeIGeExtSurface::isNurbs, u"QeGeExternalBoundedSurfaceImpl::isNurbs");
}

// Bounded surfaces answer for themselves. For an unbounded one the answer is worked out by
// elimination: true only if all eight shape queries say no, so a torus gives false.
bool QeGeExternalBoundedSurfaceImpl::isExternalSurface() const
{
  if (storedKind() != kModeler)
    return false;
  QeIGeExtSurface* m = forwarded();
  if (!m) {
    notImplemented(u"QeGeExternalBoundedSurfaceImpl::isExternalSurface");
    return false;
  }
  if (m->isKindOf(kBoundedType))
    return static_cast<QeIGeExternalBoundedSurface*>(m)->isExternalSurface();
  return !(m->isNurbs() || m->isTorus() || m->isSphere() || m->isCone() || m->isEllipCone() || m->isPlane() ||
           m->isCylinder() || m->isEllipCylinder());
}

// Only the bounded interface knows contours. An unbounded modeller surface is reported and gives
// 0, whereas other kinds give 0 without a report.
int QeGeExternalBoundedSurfaceImpl::numContours() const
{
  if (storedKind() != kModeler)
    return 0;
  QeIGeExtSurface* m = forwarded();
  if (m && m->isKindOf(kBoundedType))
    return static_cast<QeIGeExternalBoundedSurface*>(m)->numContours();
  notImplemented(u"QeGeExternalBoundedSurfaceImpl::numContours");
  return 0;
}

// For a modeller surface this is that surface's own answer, not whether this holder will delete
// it. Code that needs the latter calls the holder's version by its qualified name.
bool QeGeExternalBoundedSurfaceImpl::isOwnerOfSurface() const
{
  if (storedKind() != kModeler)
    return QeGeExternalHolderImpl::isOwnerOfSurface();
  if (QeIGeExtSurface* m = forwarded())
    return m->isOwnerOfSurface();
  notImplemented(u"QeGeExternalBoundedSurfaceImpl::isOwnerOfSurface");
  return false;
}

// ---------------------------------------------------------------------------

QeGeExternalSurfaceImpl::QeGeExternalSurfaceImpl(void* object, int kind, bool makeCopy)
{
  set(object, kind, makeCopy);
}

QeGeExternalSurfaceImpl::QeGeExternalSurfaceImpl(const QeGeExternalSurfaceImpl& other) { *this = other; }

// Owners are duplicated and borrowers share the pointer. Since hold grants ownership only for
// kinds 0 and 2, the copy requested here never meets the kind check in set.
QeGeExternalSurfaceImpl& QeGeExternalSurfaceImpl::operator=(const QeGeExternalSurfaceImpl& other)
{
  if (this != &other) {
    m_normalReversed = other.m_normalReversed;
    set(other.object(), other.storedKind(), other.isOwnerOfSurface());
  }
  return *this;
}

bool QeGeExternalSurfaceImpl::isDerivedFrom(QeGeEntityId id) const
{
  return id == QeGe::kExternalSurface || QeGeSurfaceImpl::isDerivedFrom(id);
}

QeGeEntityId QeGeExternalSurfaceImpl::type() const { return QeGe::kExternalSurface; }
QeGeEntity3dImpl* QeGeExternalSurfaceImpl::copy() const { return new QeGeExternalSurfaceImpl(*this); }

void QeGeExternalSurfaceImpl::set(void* object, int kind, bool makeCopy)
{
  // Tested before hold, so a refused call leaves the present object in place. A copy of kind 5
  // raises, while borrowing it is accepted.
  if (makeCopy && kind != kModeler && kind != kNative && kind != kNone)
    unsupportedKind();
  hold(object, kind, makeCopy);
}

void QeGeExternalSurfaceImpl::makeOwnCopy()
{
  if (!isOwnerOfSurface())
    set(object(), storedKind(), true);
}

// An empty kind 2 holder falls back on the base search. A kind 0 holder without an object raises,
// like an unsupported kind.
QeGePoint2d QeGeExternalSurfaceImpl::paramOf(const QeGePoint3d& point, const QeGeTolerance& tol) const
{
  if (QeIGeExtSurface* m = modeler())
    return m->paramOf(point, tol);
  if (storedKind() == kNative)
    return native() ? native()->paramOf(point, tol) : QeGeSurfaceImpl::paramOf(point, tol);
  unsupportedKind();
}






// Flips the local flag for everything but a held modeller surface; a borrowed geometry surface is
// not itself altered.
QeGeSurfaceImpl& QeGeExternalSurfaceImpl::reverseNormal()
{
  if (QeIGeExtSurface* m = modeler())
    m->reverseNormal();
  else
    m_normalReversed = !m_normalReversed;
  return *this;
}

// The kind is tested before the pointer: a default-constructed holder, kind 3, raises, while kind
// 2 with no object returns with both intervals untouched.
void QeGeExternalSurfaceImpl::getEnvelope(QeGeInterval& intervalU, QeGeInterval& intervalV) const
{
  if (QeIGeExtSurface* m = modeler())
    m->getEnvelope(intervalU, intervalV);
  else if (storedKind() != kNative)
    unsupportedKind();
  else if (native())
    native()->getEnvelope(intervalU, intervalV);
}

bool QeGeExternalSurfaceImpl::isClosedInU(const QeGeTolerance& tol) const
{
  if (QeIGeExtSurface* m = modeler())
    return m->isClosedInU(tol);
  if (storedKind() != kNative)
    unsupportedKind();
  // An empty kind 2 holder counts as open.
  return native() && native()->isClosedInU(tol);
}

bool QeGeExternalSurfaceImpl::isClosedInV(const QeGeTolerance& tol) const
{
  if (QeIGeExtSurface* m = modeler())
    return m->isClosedInV(tol);
  if (storedKind() != kNative)
    unsupportedKind();
  return native() && native()->isClosedInV(tol);
}

// The three evalPoint overloads share one order: modeller surface, then the kind check, then the
// geometry surface, with the origin if that is null. In that last case the derivative and normal
// outputs are not written.
QeGePoint3d QeGeExternalSurfaceImpl::evalPoint(const QeGePoint2d& param) const
{
  if (QeIGeExtSurface* m = modeler())
    return m->evalPoint(param);
  if (storedKind() != kNative)
    unsupportedKind();
  return native() ? native()->evalPoint(param) : QeGePoint3d::kOrigin;
}

QeGePoint3d QeGeExternalSurfaceImpl::evalPoint(const QeGePoint2d& param, int numDeriv,
                                               QeGeVector3dArray& derivatives) const
{
  if (QeIGeExtSurface* m = modeler())
    return m->evalPoint(param, numDeriv, derivatives);
  if (storedKind() != kNative)
    unsupportedKind();
  return native() ? native()->evalPoint(param, numDeriv, derivatives) : QeGePoint3d::kOrigin;
}

QeGePoint3d QeGeExternalSurfaceImpl::evalPoint(const QeGePoint2d& param, int numDeriv,
                                               QeGeVector3dArray& derivatives, QeGeVector3d& normal) const
{
  if (QeIGeExtSurface* m = modeler())
    return m->evalPoint(param, numDeriv, derivatives, normal);
  if (storedKind() != kNative)
    unsupportedKind();
  return native() ? native()->evalPoint(param, numDeriv, derivatives, normal) : QeGePoint3d::kOrigin;
}

int QeGeExternalSurfaceImpl::externalKind() const
{
  if (QeIGeExtSurface* m = modeler())
    return m->externalKind();
  return storedKind();
}

// Only a modeller surface is asked, so a held geometry surface answers false to every shape query,
// even if it is a plane.
bool QeGeExternalSurfaceImpl::analytic(bool (QeIGeExtSurface::*query)() const) const
{
  QeIGeExtSurface* m = modeler();
  return m && (m->*query)();
}

bool QeGeExternalSurfaceImpl::isPlane() const { return analytic(&QeIGeExtSurface::isPlane); }
bool QeGeExternalSurfaceImpl::isSphere() const { return analytic(&QeIGeExtSurface::isSphere); }
bool QeGeExternalSurfaceImpl::isCylinder() const { return analytic(&QeIGeExtSurface::isCylinder); }
bool QeGeExternalSurfaceImpl::isCone() const { return analytic(&QeIGeExtSurface::isCone); }
bool QeGeExternalSurfaceImpl::isEllipCylinder() const { return analytic(&QeIGeExtSurface::isEllipCylinder); }
bool QeGeExternalSurfaceImpl::isEllipCone() const { return analytic(&QeIGeExtSurface::isEllipCone); }
bool QeGeExternalSurfaceImpl::isTorus() const { return analytic(&QeIGeExtSurface::isTorus); }
bool QeGeExternalSurfaceImpl::isNurbs() const { return analytic(&QeIGeExtSurface::isNurbs); }

bool QeGeExternalSurfaceImpl::getBaseSurface(QeGeSurface*& surface) const
{
  surface = nullptr;
  if (QeIGeExtSurface* m = modeler())
    return m->getBaseSurface(surface);
  if (storedKind() != kNative || !native())
    return false;
  // A copy even when the geometry surface is only borrowed, so the caller can delete the result
  // without touching the held one.
  surface = copyOf(*native());
  return true;
}
