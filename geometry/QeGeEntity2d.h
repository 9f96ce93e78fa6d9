/*
 * Wraps one 2D implementation object in a value-like handle that owns it: copies clone it,
 * assignment replaces it, and queries and edits go to its virtual methods. Derived handles reach
 * their concrete implementation through the protected helpers.
 */
#pragma once

#include "geometry/QeGeEntityId.h"
#include "geometry/QeGeMatrix2d.h"

class QeGeEntity2dImpl;
class QeGeLine2d;

// Public 2D geometry entity: a handle over one implementation object.
class QeGeEntity2d
{
public:
  // Takes ownership of impl, so the same pointer must not go to two handles.
  explicit QeGeEntity2d(QeGeEntity2dImpl* impl) : m_pImpl(impl) {}
  QeGeEntity2d(const QeGeEntity2d& other);
  ~QeGeEntity2d();
  QeGeEntity2d& operator=(const QeGeEntity2d& other);

  void setImpl(QeGeEntity2dImpl* impl);
  QeGeEntity2dImpl* impl() const { return m_pImpl; }
  static QeGeEntity2dImpl* getImpl(const QeGeEntity2d* entity) { return entity ? entity->m_pImpl : nullptr; }

  QeGeEntityId type() const;
  bool isDerivedFrom(QeGeEntityId id) const;
  bool isKindOf(QeGeEntityId id) const { return isDerivedFrom(id); }
  bool isEqualTo(const QeGeEntity2d& other, const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool operator==(const QeGeEntity2d& other) const { return isEqualTo(other); }
  bool operator!=(const QeGeEntity2d& other) const { return !isEqualTo(other); }
  bool isOn(const QeGePoint2d& point, const QeGeTolerance& tol = QeGeContext::gTol) const;
  QeGeEntity2d& transformBy(const QeGeMatrix2d& m);
  QeGeEntity2d& translateBy(const QeGeVector2d& v);
  QeGeEntity2d& rotateBy(double angle, const QeGePoint2d& center = QeGePoint2d::kOrigin);
  QeGeEntity2d& mirror(const QeGeLine2d& line);
  QeGeEntity2d& scaleBy(double factor, const QeGePoint2d& center = QeGePoint2d::kOrigin);
  QeGeEntity2d* copy() const;

protected:
  QeGeEntity2d() = default;
  // The cast is unchecked, so the held object must really be a T; bothOfType can establish that
  // first.
  template <class T>
  T* implAs() const { return static_cast<T*>(m_pImpl); }
  // True only for exact type matches; an empty handle on either side gives false.
  bool bothOfType(const QeGeEntity2d& other, QeGeEntityId id) const;

private:
  QeGeEntity2dImpl* m_pImpl = nullptr;
};
