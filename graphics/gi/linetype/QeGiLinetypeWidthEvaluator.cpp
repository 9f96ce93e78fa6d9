/*
 * Gives, at a parameter on a centre line, the offset vector to one edge of a wide dash or dot; the
 * other edge lies at the negated offset. widen() is the shared entry and calls the virtual
 * evaluate() once per point. The line and arc evaluators blend a start and an end width, while the
 * curve evaluators cross the tangent with the normal and ask width() for the size. For composites
 * setPieceIndex() has to name the piece before evaluate() runs. Evaluators that keep references to
 * a curve or a width list need those to outlive them.
 */
#include "graphics/gi/linetype/QeGiLinetypeWidthEvaluator.h"

#include <algorithm>
#include <cmath>

#include "geometry/QeGeContext.h"
#include "geometry/QeGeInterval.h"

// params must hold at least one entry per point. The mirrored slot 2n-1-i is n or higher, so no
// point still to be read is overwritten, and the offset is taken before points[i] changes. With
// three points, slots 0, 1, 2 get the plus side and slots 5, 4, 3 the minus side of the same
// points.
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
                                             const QeGeVector3d& normal, const QeGeMatrix3d* transform)
    : m_start(startWidth), m_end(endWidth) {
  QeGeVector3d direction = segment.endPoint() - segment.startPoint();
  QeGeVector3d plane = normal;
  QeGeMatrix3d inverse;
  const bool mapped = transform && transform->inverse(inverse, 1e-10);
  if (mapped) {
    direction = inverse * direction;
    plane = inverse * plane;
  }
  // The side is found and sized in the space the width is measured in and mapped back afterwards,
  // so a stretching transform stretches the width too. m_half is the offset for a width of 1; a
  // segment without length gets a zero offset.
  QeGeVector3d side = plane.crossProduct(direction);
  const double length = side.length();
  m_half = length > 1e-10 ? side * (0.5 / length) : QeGeVector3d(0, 0, 0);
  if (mapped) m_half = *transform * m_half;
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
  // For a point on the circle this vector is half a unit long, so multiplying by the full width
  // gives the half-width: radius 2 and width 1 offset the point by 0.5.
  const QeGeVector3d radial = (point - m_arc.center()) * (0.5 / r);
  const double span = m_endParam - m_lowerParam;
  const double t = std::fabs(span) > 1e-12 ? (param - m_lowerParam) / span : 0.0;
  return radial * ((1.0 - t) * m_start + t * m_end);
}

CurveWidthEvaluator::CurveWidthEvaluator(double width, const QeGeCurve3d& curve, const QeGeVector3d& normal,
                                         const QeGeMatrix3d* transform)
    : m_width(width), m_curve(curve), m_normal(normal) {
  if (transform && transform->inverse(m_inverse, 1e-10)) {
    m_transformed = true;
    m_transform = *transform;
    m_normal = m_inverse * m_normal;
    const double length = m_normal.length();
    if (length > 1e-10) m_normal = m_normal * (1.0 / length);
  }
}

QeGeVector3d CurveWidthEvaluator::across(const QeGeCurve3d& curve, double param, double width) const {
  QeGeVector3dArray derivatives;
  curve.evalPoint(param, 1, derivatives);
  if (derivatives.length() == 0) return QeGeVector3d(0, 0, 0);
  QeGeVector3d tangent = derivatives[0];
  if (tangent.length() <= 1e-10) return QeGeVector3d(0, 0, 0);
  if (m_transformed) tangent = m_inverse * tangent;
  const double length = tangent.length();
  if (length <= 1e-10) return QeGeVector3d(0, 0, 0);
  // The tangent is cut to half the width before the cross product, so the side has that length
  // when the normal is a unit vector at right angles to it. Tangent X and normal Z give a side
  // along minus Y.
  const QeGeVector3d side = (tangent * (width * 0.5 / length)).crossProduct(m_normal);
  return m_transformed ? m_transform * side : side;
}

QeGeVector3d CurveWidthEvaluator::evaluate(double param, const QeGePoint3d&) const {
  return across(curve(), param, width());
}

CurveVarWidthEvaluator::CurveVarWidthEvaluator(const std::vector<double>& widths, const QeGePolyline3d& polyline,
                                               const QeGeVector3d& normal, const QeGeMatrix3d* transform)
    : CurveWidthEvaluator(0.0, polyline, normal, transform), m_widths(widths) {
  // The polyline is parameterised by its length.
  const QeGePoint3dArray& v = polyline.vertices();
  double at = 0.0;
  for (std::uint32_t i = 0; i < v.length(); ++i) {
    if (i > 0) at += v[i - 1].distanceTo(v[i]);
    m_vertexParams.push_back(at);
  }
}

QeGeVector3d CurveVarWidthEvaluator::evaluate(double param, const QeGePoint3d& point) const {
  // The segment running on from the parameter: a vertex repeated where the
  // width changes takes the width ahead of it.
  const auto above = std::upper_bound(m_vertexParams.begin(), m_vertexParams.end(), param);
  // Index of the last vertex at or before the parameter. With vertices at 0, 5, 5, 8, parameter 5
  // gives segment 2 and a value just under 5 gives segment 0. Parameter 8 would give 3 and is held
  // at 2, the last segment.
  std::size_t segment = static_cast<std::size_t>(std::max<std::ptrdiff_t>(above - m_vertexParams.begin() - 1, 0));
  if (m_vertexParams.size() >= 2) segment = std::min(segment, m_vertexParams.size() - 2);
  if (segment + 1 >= m_widths.size()) {
    qeGeReportError(QeGe::kInvalidIndex);
    return QeGeVector3d(0, 0, 0);
  }
  // Must be stored before the base call, which reads it back through the virtual width().
  m_picked = m_widths[segment + 1];
  return CurveWidthEvaluator::evaluate(param, point);
}

CompositeCurveWidthEvaluatorBase::CompositeCurveWidthEvaluatorBase(double width, const QeGeCompositeCurve3d& curve,
                                                                   const QeGeVector3d& normal,
                                                                   const QeGeMatrix3d* transform)
    : CurveWidthEvaluator(width, curve, normal, transform) {
  curve.getCurveList(m_pieces);
}

const QeGeCurve3d& CompositeCurveWidthEvaluatorBase::curve() const {
  if (!pieceValid()) {
    qeGeReportError(QeGe::kInvalidIndex);
    return CurveWidthEvaluator::curve();
  }
  return *m_pieces[static_cast<std::uint32_t>(m_piece)];
}

QeGeVector3d CompositeCurveWidthEvaluatorBase::evaluate(double param, const QeGePoint3d&) const {
  if (!pieceValid()) {
    qeGeReportError(QeGe::kInvalidIndex);
    return QeGeVector3d(0, 0, 0);
  }
  return across(curve(), param, width());
}

CompositeCurveVarWidthEvaluator::CompositeCurveVarWidthEvaluator(const std::vector<double>& widths,
                                                                 const QeGeCompositeCurve3d& curve,
                                                                 const QeGeVector3d& normal,
                                                                 const QeGeMatrix3d* transform)
    : CompositeCurveWidthEvaluatorBase(0.0, curve, normal, transform), m_widths(widths) {}

double CompositeCurveVarWidthEvaluator::width() const {
  if (!pieceValid() || static_cast<std::size_t>(pieceIndex()) >= m_widths.size()) {
    qeGeReportError(QeGe::kInvalidIndex);
    return 0.0;
  }
  return m_widths[static_cast<std::size_t>(pieceIndex())];
}
