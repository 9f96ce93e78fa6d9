#pragma once

#include "geometry/QeGeSurface.h"

class QeIGeExtSurface;

// A surface another component owns (kind 0, a modeller surface) or a
// geometry surface (kind 2), borrowed or, with makeCopy, owned as a copy.
class QeGeExternalSurface : public QeGeSurface
{
public:
  QeGeExternalSurface();
  QeGeExternalSurface(QeIGeExtSurface* modelerSurface, bool makeCopy);
  QeGeExternalSurface(QeGeSurface* surface, bool makeCopy);
  QeGeExternalSurface(const QeGeExternalSurface& other);
  QeGeExternalSurface& operator=(const QeGeExternalSurface& other);

  QeGeExternalSurface& set(QeIGeExtSurface* modelerSurface, bool makeCopy);
  QeGeExternalSurface& set(QeGeSurface* surface, bool makeCopy);
  // Any kind; a copy of a kind other than 0 and 2 raises eQeNotImplementedYet.
  QeGeExternalSurface& set(void* object, int kind, bool makeCopy);
  void* getExternalSurface() const;
  int externalKind() const;
  bool isDefined() const;
  bool isOwnerOfSurface() const;
  QeGeExternalSurface& makeOwnCopy();
  bool isPlane() const;
  bool isSphere() const;
  bool isCylinder() const;
  bool isCone() const;
  bool isEllipCylinder() const;
  bool isEllipCone() const;
  bool isTorus() const;
  bool isNurbs() const;
  // A new surface, the caller's.
  bool getBaseSurface(QeGeSurface*& surface) const;
};

// A bounded surface (typically a face's) of another component, or a
// geometry surface standing in for one.
class QeGeExternalBoundedSurface : public QeGeSurface
{
public:
  QeGeExternalBoundedSurface();
  QeGeExternalBoundedSurface(void* object, int kind, bool makeCopy);
  QeGeExternalBoundedSurface(const QeGeExternalBoundedSurface& other);
  QeGeExternalBoundedSurface& operator=(const QeGeExternalBoundedSurface& other);

  QeGeExternalBoundedSurface& set(void* object, int kind, bool makeCopy);
  void* getExternalSurface() const;
  int externalKind() const;
  bool isDefined() const;
  bool isOwnerOfSurface() const;
  QeGeExternalBoundedSurface& makeOwnCopy();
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
};
