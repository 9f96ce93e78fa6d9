#pragma once
// Widths of the dots and dashes of wide polylines: at a parameter and its
// point, the half-width offset between the centre line and the outline.

#include <vector>

#include "geometry/QeGeCircArc3d.h"
#include "geometry/QeGeLineSeg3d.h"
#include "geometry/QeGeMatrix3d.h"

class LinetypeWidthEvaluator {
public:
  virtual ~LinetypeWidthEvaluator() = default;
  virtual QeGeVector3d evaluate(double param, const QeGePoint3d& point) const = 0;

  // n points with their parameters become the closed outline of 2n
  // points: one edge forward, the other back. One point becomes the two
  // on either side of it.
  void widen(std::vector<QeGePoint3d>& points, const std::vector<double>& params) const;
};

// Linear from the start width to the end width over parameters 0 to 1.
class LineSegWidthEvaluator : public LinetypeWidthEvaluator {
public:
  LineSegWidthEvaluator(double startWidth, double endWidth, const QeGeLineSeg3d& segment,
                        const QeGeVector3d& normal);
  QeGeVector3d evaluate(double param, const QeGePoint3d& point) const override;

private:
  double m_start, m_end;
  QeGeVector3d m_half;
};

// Linear along the arc, offset along the radius; widths clamped to the
// diameter.
class CircArcWidthEvaluator : public LinetypeWidthEvaluator {
public:
  CircArcWidthEvaluator(double startWidth, double endWidth, const QeGeCircArc3d& arc, double endParam);
  QeGeVector3d evaluate(double param, const QeGePoint3d& point) const override;

private:
  double m_start, m_end;
  const QeGeCircArc3d& m_arc;
  double m_lowerParam, m_endParam;
};
