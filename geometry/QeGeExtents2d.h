#pragma once

#include "geometry/QeGePoint2d.h"

class QeGeExtents2d
{
public:
  constexpr QeGeExtents2d() : m_min(1e20, 1e20), m_max(-1e20, -1e20) {}
  constexpr QeGeExtents2d(const QeGePoint2d& mn, const QeGePoint2d& mx) : m_min(mn), m_max(mx) {}

  static const QeGeExtents2d kInvalid;

  const QeGePoint2d& minPoint() const { return m_min; }
  const QeGePoint2d& maxPoint() const { return m_max; }
  void set(const QeGePoint2d& mn, const QeGePoint2d& mx) { m_min = mn; m_max = mx; }
  QeGeExtents2d& addPoint(const QeGePoint2d& p);
  QeGeExtents2d& addExt(const QeGeExtents2d& e);
  bool isValidExtents() const { return m_min.x <= m_max.x && m_min.y <= m_max.y; }

  // No tolerance: this.min <= other.min and other.max <= this.max.
  bool contains(const QeGeExtents2d& other) const;
  bool contains(const QeGePoint2d& p) const;
  bool isDisjoint(const QeGeExtents2d& other) const;
  // Status codes: 0 no overlap with a result box, 1 disjoint, 2 this
  // contains other, 3 other contains this, 4 overlap (or valid result box).
  int intersectWith(const QeGeExtents2d& other, QeGeExtents2d* result = nullptr) const;

private:
  QeGePoint2d m_min;
  QeGePoint2d m_max;
};
