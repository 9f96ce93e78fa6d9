#pragma once
// The shape of a viewport's clip entity as point loops: the entity is drawn
// through a vectorizer whose output collects every curve, polylines that
// continue one another joining into one loop. A layout's paper view gives
// the loops, in device coordinates, to the viewport's view as its clip
// region. Curves are sampled at the deviations of a view when one is
// given.

#include <cstdint>
#include <vector>

#include "database/core/QeDbObjectId.h"
#include "graphics/gi/QeGiBaseVectorizer.h"
#include "graphics/gi/QeGiGeometrySimplifier.h"
#include "graphics/gi/QeGiModelToViewProc.h"

class QeGsViewImpl;

class ClippingBoundaryBuilder : public QeGiBaseVectorizer {
public:
  ClippingBoundaryBuilder();
  ~ClippingBoundaryBuilder() override;

  // Curves take the view's deviations (recomputed unless `keep`); null
  // gives the collector's own.
  void setDeviationView(const QeGsViewImpl* view, bool keep);
  // Fixed deviations per kind instead of a view's.
  void setDeviations(const std::vector<double>& values);
  // Draws the entity into loops (the previous ones cleared); false when
  // nothing was drawn. QeError_NotThatKindOfClass for an id of no entity.
  bool buildLoops(const QeDbObjectId& entityId);

  std::int32_t loopCount() const { return static_cast<std::int32_t>(m_counts.size()); }
  const std::vector<std::int32_t>& loopVertexCounts() const { return m_counts; }
  const std::vector<QeGePoint3d>& loopPoints() const { return m_points; }

private:
  class Loops : public QeGiGeometrySimplifier {
  public:
    explicit Loops(ClippingBoundaryBuilder& owner) : m_owner(owner) {}
    void polylineOut(std::int32_t count, const QeGePoint3d* points) override;
    void polygonOut(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal = nullptr) override;
    void meshProc(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices,
                  const QeGiEdgeData* edgeData = nullptr, const QeGiFaceData* faceData = nullptr,
                  const QeGiVertexData* vertexData = nullptr) override;
    void plineProc(const QeGiPolyline& polyline, const QeGeMatrix3d* transform = nullptr, std::uint32_t from = 0,
                   std::uint32_t count = 0) override;

  private:
    ClippingBoundaryBuilder& m_owner;
  };
  class DeviationRedir : public QeGiDeviation {
  public:
    double deviation(std::int32_t type, const QeGePoint3d& point) const override;
    const QeGsViewImpl* view = nullptr;
    bool keep = false;
  };

  void add(std::int32_t count, const QeGePoint3d* points);

  Loops m_loops;
  DeviationRedir m_redirect;
  std::vector<std::int32_t> m_counts;
  std::vector<QeGePoint3d> m_points;
};
