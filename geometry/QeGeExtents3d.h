#pragma once

#include "geometry/QeGePoint3d.h"

class QeGeMatrix3d;

class QeGeExtents3d
{
public:
  constexpr QeGeExtents3d() : m_min(1e20, 1e20, 1e20), m_max(-1e20, -1e20, -1e20) {}
  constexpr QeGeExtents3d(const QeGePoint3d& mn, const QeGePoint3d& mx) : m_min(mn), m_max(mx) {}

  static const QeGeExtents3d kInvalid;

  const QeGePoint3d& minPoint() const { return m_min; }
  const QeGePoint3d& maxPoint() const { return m_max; }
  void set(const QeGePoint3d& mn, const QeGePoint3d& mx) { m_min = mn; m_max = mx; }
  // A valid box widens to take the point; an invalid one becomes the point.
  QeGeExtents3d& addPoint(const QeGePoint3d& p);
  QeGeExtents3d& addExt(const QeGeExtents3d& e);
  // Adds the two corners moved by the vector.
  QeGeExtents3d& expandBy(const QeGeVector3d& v);
  // The box of the transformed box: its transformed minimum corner, expanded
  // by each transformed edge longer than 1e-200. An invalid box stays.
  QeGeExtents3d& transformBy(const QeGeMatrix3d& m);
  bool isValidExtents() const { return m_min.x <= m_max.x && m_min.y <= m_max.y && m_min.z <= m_max.z; }
  QeGePoint3d center() const;

  // Tolerance tol.equalPoint on every axis.
  bool contains(const QeGeExtents3d& other, const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool contains(const QeGePoint3d& p, const QeGeTolerance& tol = QeGeContext::gTol) const;
  bool isDisjoint(const QeGeExtents3d& other, const QeGeTolerance& tol = QeGeContext::gTol) const;
  // Status codes as for QeGeExtents2d::intersectWith.
  int intersectWith(const QeGeExtents3d& other, QeGeExtents3d* result = nullptr) const;

private:
  QeGePoint3d m_min;
  QeGePoint3d m_max;
};
