#pragma once
// Outlines as polylines over one shared vertex array: the vertices of all
// polylines back to back and the vertex count of each. The curve form also
// marks where quadratic pieces of three control points begin.

#include <cstdint>
#include <vector>

#include "geometry/QeGePoint3d.h"
#include "kernel/QeError.h"

class QePolyPolygon3d {
public:
  virtual ~QePolyPolygon3d() = default;

  void startPolyline() { m_counts.push_back(0); }
  // Raises QeError_InvalidIndex when no polyline was started.
  void appendVertex(const QeGePoint3d& point) {
    if (m_counts.empty()) throw QeError(eQeInvalidIndex);
    m_vertices.push_back(point);
    ++m_counts.back();
  }
  void dropLastPolyline() {
    if (m_counts.empty()) return;
    std::size_t n = static_cast<std::size_t>(m_counts.back());
    m_vertices.resize(m_vertices.size() >= n ? m_vertices.size() - n : 0);
    m_counts.pop_back();
  }
  // Growth hints: n vertices, n / 10 (at least 1) counts at a time.
  void setGrowth(int n) {
    if (n == 0) return;
    m_vertexGrowth = n;
    m_countGrowth = n / 10 > 0 ? n / 10 : 1;
  }
  virtual void clear() {
    m_vertices.clear();
    m_counts.clear();
  }

  const std::vector<QeGePoint3d>& vertices() const { return m_vertices; }
  const std::vector<std::int32_t>& counts() const { return m_counts; }
  int vertexGrowth() const { return m_vertexGrowth; }
  int countGrowth() const { return m_countGrowth; }

protected:
  std::vector<QeGePoint3d> m_vertices;
  std::vector<std::int32_t> m_counts;
  int m_vertexGrowth = 8;
  int m_countGrowth = 8;
};

class QePolyCurve3d : public QePolyPolygon3d {
public:
  // A quadratic piece begins at the next vertex.
  void markPieceStart() { m_pieceStarts.push_back(static_cast<std::int32_t>(m_vertices.size())); }
  const std::vector<std::int32_t>& pieceStarts() const { return m_pieceStarts; }
  void clear() override {
    QePolyPolygon3d::clear();
    m_pieceStarts.clear();
  }

private:
  std::vector<std::int32_t> m_pieceStarts;
};
