/*
 * Answers each drawing query by calling the polyline entity it was built over, so the drawing code
 * sees the entity's current data and nothing is copied. The view keeps only a reference: the
 * polyline must outlive it, and the checks and errors for an index are those of the polyline's own
 * methods.
 */
#pragma once
// A lightweight polyline as the drawing nodes read it: segments with their
// kinds, widths and bulges, and linetype generation.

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
    // The cast relies on both enumerations giving their kinds the same numbers, 0 for a line up to
    // 4 for past the vertices.
    return static_cast<SegType>(m_polyline.segmentType(index));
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
