#include "graphics/gi/linetype/QeGiLinetypeWidthEvaluator.h"

#include <algorithm>
#include <cmath>

#include "geometry/QeGeInterval.h"

void LinetypeWidthEvaluator::widen(std::vector<QeGePoint3d>& points, const std::vector<double>& params) const {
  const std::size_t n = points.size();
  points.resize(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    const QeGeVector3d h = evaluate(params[i], points[i]);
    points[2 * n - 1 - i] = points[i] - h;
    points[i] = points[i] + h;
  }
}

LineSegWidthEvaluator::LineSegWidthEvaluator(double startWidth, double endWidth, const QeGeLineSeg3d& segment,
                                             const QeGeVector3d& normal)
    : m_start(startWidth), m_end(endWidth) {
  QeGeVector3d direction = segment.endPoint() - segment.startPoint();
  QeGeVector3d side = normal.crossProduct(direction);
  const double length = side.length();
  m_half = length > 1e-10 ? side * (0.5 / length) : QeGeVector3d(0, 0, 0);
}

QeGeVector3d LineSegWidthEvaluator::evaluate(double t, const QeGePoint3d&) const {
  return m_half * ((1.0 - t) * m_start + t * m_end);
}

CircArcWidthEvaluator::CircArcWidthEvaluator(double startWidth, double endWidth, const QeGeCircArc3d& arc,
                                             double endParam)
    : m_start(std::min(startWidth, 2.0 * arc.radius())),
      m_end(std::min(endWidth, 2.0 * arc.radius())),
      m_arc(arc),
      m_endParam(endParam) {
  QeGeInterval interval;
  arc.getInterval(interval);
  m_lowerParam = interval.lowerBound();
}

QeGeVector3d CircArcWidthEvaluator::evaluate(double param, const QeGePoint3d& point) const {
  const double r = m_arc.radius();
  if (r <= 1e-10) return QeGeVector3d(0, 0, 0);
  const QeGeVector3d radial = (point - m_arc.center()) * (0.5 / r);
  const double span = m_endParam - m_lowerParam;
  const double t = std::fabs(span) > 1e-12 ? (param - m_lowerParam) / span : 0.0;
  return radial * ((1.0 - t) * m_start + t * m_end);
}
