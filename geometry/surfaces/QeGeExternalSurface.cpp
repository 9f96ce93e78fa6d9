/*
 * Wraps surface objects that are either modeler surfaces or native QeGeSurface objects, and lets
 * callers ask what shape is inside. Both handle classes pass a pointer, a kind value and a copy
 * flag down to an implementation object, then forward their queries to it. The kind tells how the
 * untyped pointer may be read, so the two must travel together. QeGeExternalSurface has typed
 * overloads that pick the kind, while QeGeExternalBoundedSurface takes pointer and kind from the
 * caller and also reports contours.
 */
#include "geometry/surfaces/QeGeExternalSurface.h"

#include "geometry/surfaces/QeGeExternalSurfaceImpl.h"

// Even an empty handle gets an implementation object, so isDefined and the other queries have
// something to forward to.
QeGeExternalSurface::QeGeExternalSurface() { setImpl(new QeGeExternalSurfaceImpl()); }

// The static type of the argument fixes the kind: kModeler here, kNative in the overload for a
// QeGeSurface pointer.
QeGeExternalSurface::QeGeExternalSurface(QeIGeExtSurface* modelerSurface, bool makeCopy)
{
  setImpl(new QeGeExternalSurfaceImpl(modelerSurface, QeGeExternalHolderImpl::kModeler, makeCopy));
}

QeGeExternalSurface::QeGeExternalSurface(QeGeSurface* surface, bool makeCopy)
{
  setImpl(new QeGeExternalSurfaceImpl(surface, QeGeExternalHolderImpl::kNative, makeCopy));
}

// How the wrapped object and its ownership carry over is decided by the implementation's copy
// constructor; the handle itself only gains a separate implementation object.
QeGeExternalSurface::QeGeExternalSurface(const QeGeExternalSurface& other)
{
  setImpl(new QeGeExternalSurfaceImpl(*other.implAs<QeGeExternalSurfaceImpl>()));
}

QeGeExternalSurface& QeGeExternalSurface::operator=(const QeGeExternalSurface& other)
{
  // Assigning in place keeps this handle's implementation object, and the guard stops that object
  // from being assigned to itself.
  if (this != &other)
    *implAs<QeGeExternalSurfaceImpl>() = *other.implAs<QeGeExternalSurfaceImpl>();
  return *this;
}

QeGeExternalSurface& QeGeExternalSurface::set(QeIGeExtSurface* modelerSurface, bool makeCopy)
{
  return set(static_cast<void*>(modelerSurface), QeGeExternalHolderImpl::kModeler, makeCopy);
}

// After the cast only kNative records what the address is. Reading it back needs a cast to exactly
// QeGeSurface*, since a pointer to a derived class may hold a different address.
QeGeExternalSurface& QeGeExternalSurface::set(QeGeSurface* surface, bool makeCopy)
{
  return set(static_cast<void*>(surface), QeGeExternalHolderImpl::kNative, makeCopy);
}

// Both typed overloads end here, so pointer and kind are handed over in the same call and cannot
// drift apart between two setters.
QeGeExternalSurface& QeGeExternalSurface::set(void* object, int kind, bool makeCopy)
{
  implAs<QeGeExternalSurfaceImpl>()->set(object, kind, makeCopy);
  return *this;
}

// The address is untyped; check externalKind() before casting it to a modeler or native surface.
void* QeGeExternalSurface::getExternalSurface() const { return implAs<QeGeExternalSurfaceImpl>()->getExternalSurface(); }
int QeGeExternalSurface::externalKind() const { return implAs<QeGeExternalSurfaceImpl>()->externalKind(); }
bool QeGeExternalSurface::isDefined() const { return implAs<QeGeExternalSurfaceImpl>()->isDefined(); }
bool QeGeExternalSurface::isOwnerOfSurface() const { return implAs<QeGeExternalSurfaceImpl>()->isOwnerOfSurface(); }

// Returns the handle so that calls can be chained, as in set(surface, false).makeOwnCopy().
QeGeExternalSurface& QeGeExternalSurface::makeOwnCopy()
{
  implAs<QeGeExternalSurfaceImpl>()->makeOwnCopy();
  return *this;
}

// The kind tells where the wrapped object comes from; this and the following queries tell its
// shape, so one does not replace the other.
bool QeGeExternalSurface::isPlane() const { return implAs<QeGeExternalSurfaceImpl>()->isPlane(); }
bool QeGeExternalSurface::isSphere() const { return implAs<QeGeExternalSurfaceImpl>()->isSphere(); }
bool QeGeExternalSurface::isCylinder() const { return implAs<QeGeExternalSurfaceImpl>()->isCylinder(); }
bool QeGeExternalSurface::isCone() const { return implAs<QeGeExternalSurfaceImpl>()->isCone(); }
bool QeGeExternalSurface::isEllipCylinder() const { return implAs<QeGeExternalSurfaceImpl>()->isEllipCylinder(); }
bool QeGeExternalSurface::isEllipCone() const { return implAs<QeGeExternalSurfaceImpl>()->isEllipCone(); }
bool QeGeExternalSurface::isTorus() const { return implAs<QeGeExternalSurfaceImpl>()->isTorus(); }
bool QeGeExternalSurface::isNurbs() const { return implAs<QeGeExternalSurfaceImpl>()->isNurbs(); }

// The pointer comes back through the argument and is non-const although the method is const, so a
// caller can change the surface it points to.
bool QeGeExternalSurface::getBaseSurface(QeGeSurface*& surface) const
{
  return implAs<QeGeExternalSurfaceImpl>()->getBaseSurface(surface);
}

// ---------------------------------------------------------------------------

QeGeExternalBoundedSurface::QeGeExternalBoundedSurface() { setImpl(new QeGeExternalBoundedSurfaceImpl()); }

// No typed overload picks the kind here: object and kind must describe the same thing, and a
// mismatch compiles unnoticed.
QeGeExternalBoundedSurface::QeGeExternalBoundedSurface(void* object, int kind, bool makeCopy)
{
  setImpl(new QeGeExternalBoundedSurfaceImpl(object, kind, makeCopy));
}

QeGeExternalBoundedSurface::QeGeExternalBoundedSurface(const QeGeExternalBoundedSurface& other)
{
  setImpl(new QeGeExternalBoundedSurfaceImpl(*other.implAs<QeGeExternalBoundedSurfaceImpl>()));
}

QeGeExternalBoundedSurface& QeGeExternalBoundedSurface::operator=(const QeGeExternalBoundedSurface& other)
{
  if (this != &other)
    *implAs<QeGeExternalBoundedSurfaceImpl>() = *other.implAs<QeGeExternalBoundedSurfaceImpl>();
  return *this;
}

// The same rule on matching object and kind holds as in the constructor; the existing
// implementation object is reused rather than replaced.
QeGeExternalBoundedSurface& QeGeExternalBoundedSurface::set(void* object, int kind, bool makeCopy)
{
  implAs<QeGeExternalBoundedSurfaceImpl>()->set(object, kind, makeCopy);
  return *this;
}

void* QeGeExternalBoundedSurface::getExternalSurface() const
{
  return implAs<QeGeExternalBoundedSurfaceImpl>()->getExternalSurface();
}
int QeGeExternalBoundedSurface::externalKind() const { return implAs<QeGeExternalBoundedSurfaceImpl>()->externalKind(); }
bool QeGeExternalBoundedSurface::isDefined() const { return implAs<QeGeExternalBoundedSurfaceImpl>()->isDefined(); }
bool QeGeExternalBoundedSurface::isOwnerOfSurface() const
{
  return implAs<QeGeExternalBoundedSurfaceImpl>()->isOwnerOfSurface();
}

QeGeExternalBoundedSurface& QeGeExternalBoundedSurface::makeOwnCopy()
{
  implAs<QeGeExternalBoundedSurfaceImpl>()->makeOwnCopy();
  return *this;
}

// Fills a handle that the caller supplies, whereas the overload below hands back a raw pointer and
// a bool; the argument type selects between them.
void QeGeExternalBoundedSurface::getBaseSurface(QeGeExternalSurface& surface) const
{
  implAs<QeGeExternalBoundedSurfaceImpl>()->getBaseSurface(surface);
}

bool QeGeExternalBoundedSurface::getBaseSurface(QeGeSurface*& surface) const
{
  return implAs<QeGeExternalBoundedSurfaceImpl>()->getBaseSurface(surface);
}

bool QeGeExternalBoundedSurface::isPlane() const { return implAs<QeGeExternalBoundedSurfaceImpl>()->isPlane(); }
bool QeGeExternalBoundedSurface::isSphere() const { return implAs<QeGeExternalBoundedSurfaceImpl>()->isSphere(); }
bool QeGeExternalBoundedSurface::isCylinder() const { return implAs<QeGeExternalBoundedSurfaceImpl>()->isCylinder(); }
bool QeGeExternalBoundedSurface::isCone() const { return implAs<QeGeExternalBoundedSurfaceImpl>()->isCone(); }
bool QeGeExternalBoundedSurface::isEllipCylinder() const
{
  return implAs<QeGeExternalBoundedSurfaceImpl>()->isEllipCylinder();
}
bool QeGeExternalBoundedSurface::isEllipCone() const { return implAs<QeGeExternalBoundedSurfaceImpl>()->isEllipCone(); }
bool QeGeExternalBoundedSurface::isTorus() const { return implAs<QeGeExternalBoundedSurfaceImpl>()->isTorus(); }
bool QeGeExternalBoundedSurface::isNurbs() const { return implAs<QeGeExternalBoundedSurfaceImpl>()->isNurbs(); }
bool QeGeExternalBoundedSurface::isExternalSurface() const
{
  return implAs<QeGeExternalBoundedSurfaceImpl>()->isExternalSurface();
}
// The count is not cached in the handle, so after a set the implementation is asked afresh.
int QeGeExternalBoundedSurface::numContours() const { return implAs<QeGeExternalBoundedSurfaceImpl>()->numContours(); }
