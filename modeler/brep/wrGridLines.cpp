// Grid-line edges, their ends against the loops, and polygon triangulation.
#include "modeler/brep/wrGridLines.h"

#include <cmath>

#include "geometry/planar/QeGeTess2.h"
#include "kernel/QeError.h"

void wrGridLines::build(const std::vector<wrSegment2d>& segments, int coordinate) {
  if (segments.empty()) return;
  edgePool.setNextChunkSize(std::int32_t(std::min<std::size_t>(segments.size(), 1u << 24)));
  nodePool.setNextChunkSize(std::int32_t(std::min<std::size_t>(2 * segments.size(), 1u << 24)));
  auto value = [coordinate](const wrSegment2d& s) { return coordinate == 0 ? s.start.x : s.start.y; };
  double current = value(segments.front());
  std::size_t count = 1;
  for (const wrSegment2d& s : segments) {
    if (std::abs(value(s) - current) > 1e-10) {
      ++count;
      current = value(s);
    }
    while (lines.size() < count) addLine();
    stNode* a = allocateNode(nodePool, s.start, -1);
    stNode* b = allocateNode(nodePool, s.end, -1);
    stEdge* e = allocateEdge(edgePool, a, b, 0);
    e->link(a, b, 0);
    lines.back().push_back(e);
  }
}

void wrNodeCollapse::addGridEnds(const std::vector<stPolygon>& loops, const std::vector<std::vector<stEdge*>>& lines,
                                 const std::vector<std::int32_t>& positions) {
  auto loopEdge = [&](std::int32_t position) -> stEdge* {
    if (position >= 0)
      for (const stPolygon& loop : loops) {
        if (std::size_t(position) < loop.nodes.size()) {
          stNode* a = loop.nodes[std::size_t(position)];
          stNode* b = loop.nodes[(std::size_t(position) + 1) % loop.nodes.size()];
          stEdge* e = nullptr;
          a->findEdgeTo(b, e);
          return e;
        }
        position -= std::int32_t(loop.nodes.size());
      }
    throw QeError(eQeInvalidIndex);
  };
  std::size_t j = 0;
  for (const std::vector<stEdge*>& line : lines)
    for (stEdge* e : line) {
      if (2 * j + 1 >= positions.size()) throw QeError(eQeInvalidIndex);
      nodes.push_back(e->from);
      edges.push_back(loopEdge(positions[2 * j]));
      nodes.push_back(e->to);
      edges.push_back(loopEdge(positions[2 * j + 1]));
      ++j;
    }
}

void wrTriangulatePolygon(const stPolygon& polygon, std::vector<stPolygon>& triangles, stEdgePool& edges) {
  const std::size_t n = polygon.nodes.size();
  if (n < 3) return;
  std::vector<QeGePoint2d> points;
  points.reserve(n);
  for (const stNode* node : polygon.nodes) points.push_back(node->uv);
  QeGeTess2::OptimizedHolder holder(int(2 * n), int(2 * n + 1));
  QeGeTess2::Contour* contour = QeGeTess2::Contour::create(points.data(), true, &holder);
  for (std::size_t i = 0; i < n; ++i) contour->addVertex(int(i), 0);
  const std::size_t first = triangles.size();
  for (QeGeTess2::Contour* c = contour->tessellate(0, -1.0); c; c = c->next) {
    const QeGeTess2::Vertex* a = c->first;
    if (!a) continue;
    for (const QeGeTess2::Vertex* b = a->next; b != a && b->next != a; b = b->next) {
      const QeGeTess2::Vertex* d = b->next;
      const QeGePoint2d& A = points[std::size_t(a->index)];
      const QeGePoint2d& B = points[std::size_t(b->index)];
      const QeGePoint2d& C = points[std::size_t(d->index)];
      const double area = 0.5 * ((B.x - A.x) * (C.y - A.y) - (B.y - A.y) * (C.x - A.x));
      if (!(std::abs(area) > 1e-20)) continue;
      stPolygon t;
      t.nodes = {polygon.nodes[std::size_t(a->index)], polygon.nodes[std::size_t(b->index)],
                 polygon.nodes[std::size_t(d->index)]};
      triangles.push_back(std::move(t));
    }
  }
  edges.setNextChunkSize(std::int32_t(std::min<std::size_t>(3 * (triangles.size() - first), 1u << 24)));
  for (std::size_t k = first; k < triangles.size(); ++k) {
    stNode* const* t = triangles[k].nodes.data();
    const std::pair<stNode*, stNode*> sides[3] = {{t[2], t[0]}, {t[0], t[1]}, {t[1], t[2]}};
    for (const auto& [p, q] : sides) {
      stEdge* e = nullptr;
      if (!p->findEdgeTo(q, e)) {
        e = allocateEdge(edges, p, q, 0);
        e->link(p, q, 0);
        e->forwardFlag = e->backwardFlag = true;
      }
      e->addTriangle(std::int32_t(k));
    }
  }
}

void appendNewNodes(stPolygon& polygon, const std::vector<QeGePoint2d>& points, stNodePool& nodes) {
  nodes.setNextChunkSize(std::int32_t(std::min<std::size_t>(points.size(), 1u << 24)));
  for (const QeGePoint2d& p : points) polygon.nodes.push_back(allocateNode(nodes, p, -1));
}
