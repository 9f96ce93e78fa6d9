#pragma once

#include "geometry/QeGeEntityId.h"
#include "geometry/QeGeMatrix3d.h"

class QeGeEntity3dImpl;
class QeGePlane;

// Public 3D geometry entity: a handle that owns one implementation object
// and forwards every operation to it.
class QeGeEntity3d
{
public:
  // Takes ownership of impl.
  explicit QeGeEntity3d(QeGeEntity3dImpl* impl) : m_pImpl(impl) {}
  QeGeEntity3d(const QeGeEntity3d& other);
  ~QeGeEntity3d();
  // Generic assignment: a copy of the other implementation replaces ours.
  QeGeEntity3d& operator=(const QeGeEntity3d& other);

  // Deletes the held implementation when it differs from impl.
  void setImpl(QeGeEntity3dImpl* impl);
  QeGeEntity3dImpl* impl() const { return m_pImpl; }
  static QeGeEntity3dImpl* getImpl(const QeGeEntity3d* entity) { return entity ? entity->m_pImpl : nullptr; }

  QeGeEntityId type() const;
  bool isDerivedFrom(QeGeEntityId id) const;
  bool isKindOf(QeGeEntityId id) const { return isDerivedFrom(id); }
  bool isEqualTo(const QeGeEntity3d& other, const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool operator==(const QeGeEntity3d& other) const { return isEqualTo(other); }
  bool operator!=(const QeGeEntity3d& other) const { return !isEqualTo(other); }
  bool isOn(const QeGePoint3d& point, const QeGeTolerance& tol = QeGeContext::gTol) const;
  QeGeEntity3d& transformBy(const QeGeMatrix3d& m);
  QeGeEntity3d& translateBy(const QeGeVector3d& v);
  QeGeEntity3d& rotateBy(double angle, const QeGeVector3d& axis, const QeGePoint3d& center = QeGePoint3d::kOrigin);
  QeGeEntity3d& mirror(const QeGePlane& plane);
  QeGeEntity3d& scaleBy(double factor, const QeGePoint3d& center = QeGePoint3d::kOrigin);
  // A new heap object holding a copy of the implementation.
  QeGeEntity3d* copy() const;
  // A new heap holder of impl (taking it over); null for null.
  static QeGeEntity3d* wrapImpl(QeGeEntity3dImpl* impl);

protected:
  QeGeEntity3d() = default;
  template <class T>
  T* implAs() const { return static_cast<T*>(m_pImpl); }
  // Whether both implementations are of kind id (typed assignment).
  bool bothOfType(const QeGeEntity3d& other, QeGeEntityId id) const;

private:
  QeGeEntity3dImpl* m_pImpl = nullptr;
};
