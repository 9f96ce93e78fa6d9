#pragma once
// A lightweight polyline as the drawing nodes read it: segments with their
// kinds, widths and bulges, and linetype generation.

#include <cmath>

#include "database/entities/curves/QeDbPolyline.h"
#include "graphics/gi/QeGiPolyline.h"

class QeDbPolylineGiView : public QeGiPolyline {
public:
  explicit QeDbPolylineGiView(const QeDbPolyline& polyline) : m_polyline(polyline) {}

  std::uint32_t numVerts() const override { return m_polyline.vertexCount(); }
  bool isClosed() const override { return m_polyline.isClosed(); }
  QeGeVector3d normal() const override { return m_polyline.normal(); }
  double thickness() const override { return m_polyline.thickness(); }
  double constantWidth() const override { return m_polyline.constantWidth(); }
  bool hasWidth() const override { return m_polyline.hasWidth(); }
  double elevation() const override { return m_polyline.elevation(); }
  SegType segType(std::uint32_t index) const override {
    const std::uint32_t n = numVerts();
    if (index >= n) return kEmpty;
    // A closed polyline of one vertex is a point, not a segment onto itself.
    if (index + 1 >= n && (!isClosed() || index == 0)) return kPoint;
    QeGePoint2d a, b;
    m_polyline.getPointAt(index, a);
    m_polyline.getPointAt((index + 1) % n, b);
    if (a.isEqualTo(b)) return kCoincident;
    return std::fabs(m_polyline.bulgeAt(index)) > 1e-10 ? kArc : kLine;
  }
  void getPointAt(std::uint32_t index, QeGePoint2d& point) const override { m_polyline.getPointAt(index, point); }
  double getBulgeAt(std::uint32_t index) const override { return m_polyline.bulgeAt(index); }
  void getWidthsAt(std::uint32_t index, double& startWidth, double& endWidth) const override {
    m_polyline.getWidthsAt(index, startWidth, endWidth);
  }
  bool continuousGeneration() const override { return m_polyline.hasPlinegen(); }
  const QeRxObject* sourcePolyline() const override { return &m_polyline; }

private:
  const QeDbPolyline& m_polyline;
};
