#pragma once
// The extra boundary pushed with the clip of an inverted spatial filter:
// the polygon whose inside is removed. Copies share the polygon.

#include <memory>
#include <vector>

#include "geometry/QeGePoint2d.h"
#include "graphics/gi/QeGiClipBoundary.h"

class QeGiInvertedClipBoundary : public QeGiAbstractClipBoundary {
public:
  using Points = std::vector<QeGePoint2d>;

  static constexpr int kType = 1;

  QeGiInvertedClipBoundary() : m_points(std::make_shared<const Points>()) {}
  ~QeGiInvertedClipBoundary() override = default;

  int type() const override { return kType; }
  // A new boundary sharing this one's polygon.
  QeGiInvertedClipBoundary* clone() const { return new QeGiInvertedClipBoundary(*this); }

  void setPoints(std::shared_ptr<const Points> points) {
    m_points = points ? std::move(points) : std::make_shared<const Points>();
  }
  const std::shared_ptr<const Points>& points() const { return m_points; }

private:
  QeGiInvertedClipBoundary(const QeGiInvertedClipBoundary&) = default;
  std::shared_ptr<const Points> m_points;
};
