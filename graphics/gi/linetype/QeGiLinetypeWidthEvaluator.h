#pragma once
// Widths of the dots and dashes of wide polylines: at a parameter and its
// point, the half-width offset between the centre line and the outline.

#include <cstdint>
#include <vector>

#include "geometry/QeGeCircArc3d.h"
#include "geometry/QeGeCompositeCurve3d.h"
#include "geometry/QeGeLineSeg3d.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePolyline3d.h"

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
// With a transform the segment lies in world space but its width is
// measured in the space the transform maps from.
class LineSegWidthEvaluator : public LinetypeWidthEvaluator {
public:
  LineSegWidthEvaluator(double startWidth, double endWidth, const QeGeLineSeg3d& segment,
                        const QeGeVector3d& normal, const QeGeMatrix3d* transform = nullptr);
  QeGeVector3d evaluate(double param, const QeGePoint3d& point) const override;

private:
  double m_start, m_end;
  QeGeVector3d m_half;
};

// Linear along the arc, offset along the radius; widths clamped to the
// diameter. The point, not the parameter, gives the direction, so the arc
// may be walked through another curve of the same parameters.
class CircArcWidthEvaluator : public LinetypeWidthEvaluator {
public:
  CircArcWidthEvaluator(double startWidth, double endWidth, const QeGeCircArc3d& arc, double endParam);
  QeGeVector3d evaluate(double param, const QeGePoint3d& point) const override;

private:
  double m_start, m_end;
  const QeGeCircArc3d& m_arc;
  double m_lowerParam, m_endParam;
};

// Across the tangent of any curve, in the plane of the normal. With a
// transform the curve lies in world space but its width is measured in
// the space the transform maps from.
class CurveWidthEvaluator : public LinetypeWidthEvaluator {
public:
  CurveWidthEvaluator(double width, const QeGeCurve3d& curve, const QeGeVector3d& normal,
                      const QeGeMatrix3d* transform = nullptr);
  QeGeVector3d evaluate(double param, const QeGePoint3d& point) const override;
  virtual double width() const { return m_width; }
  virtual const QeGeCurve3d& curve() const { return m_curve; }

protected:
  // Ask the subclass first: width() may depend on the parameter.
  QeGeVector3d across(const QeGeCurve3d& curve, double param, double width) const;

private:
  double m_width;
  const QeGeCurve3d& m_curve;
  QeGeVector3d m_normal;
  bool m_transformed = false;
  QeGeMatrix3d m_transform;
  QeGeMatrix3d m_inverse;
};

// A polyline of sample points with one width per point: a parameter takes
// the width of the point that ends its segment.
class CurveVarWidthEvaluator : public CurveWidthEvaluator {
public:
  CurveVarWidthEvaluator(const std::vector<double>& widths, const QeGePolyline3d& polyline,
                         const QeGeVector3d& normal, const QeGeMatrix3d* transform = nullptr);
  QeGeVector3d evaluate(double param, const QeGePoint3d& point) const override;
  double width() const override { return m_picked; }

private:
  const std::vector<double>& m_widths;
  std::vector<double> m_vertexParams;
  mutable double m_picked = 0.0;
};

// One width over a composite curve; the linetyper names the piece it draws
// on, and parameters are local to that piece.
class CompositeCurveWidthEvaluatorBase : public CurveWidthEvaluator {
public:
  CompositeCurveWidthEvaluatorBase(double width, const QeGeCompositeCurve3d& curve, const QeGeVector3d& normal,
                                   const QeGeMatrix3d* transform = nullptr);
  QeGeVector3d evaluate(double param, const QeGePoint3d& point) const override;
  const QeGeCurve3d& curve() const override;
  void setPieceIndex(std::int32_t index) { m_piece = index; }
  std::int32_t pieceIndex() const { return m_piece; }

protected:
  bool pieceValid() const { return m_piece >= 0 && static_cast<std::uint32_t>(m_piece) < m_pieces.length(); }

private:
  QeGeCurve3dSharedPtrArray m_pieces;
  std::int32_t m_piece = 0;
};

// One width per piece of the composite curve.
class CompositeCurveVarWidthEvaluator : public CompositeCurveWidthEvaluatorBase {
public:
  CompositeCurveVarWidthEvaluator(const std::vector<double>& widths, const QeGeCompositeCurve3d& curve,
                                  const QeGeVector3d& normal, const QeGeMatrix3d* transform = nullptr);
  double width() const override;

private:
  const std::vector<double>& m_widths;
};
