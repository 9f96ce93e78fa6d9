// Trimming loops of a face as node polygons in its parameter plane.
#include "modeler/brep/wrFaceLoops.h"

#include <memory>

#include "geometry/QeGeCurve3d.h"
#include "geometry/QeGeNurbCurve2d.h"
#include "modeler/acis/AcisBrepAccess.h"
#include "modeler/brep/QeBrepEdgeDraw.h"
#include "modeler/brep/wrSurface.h"

// Walks the loops of a face, maps their edges to points in the parameter plane and joins those
// points into polygons of graph nodes. While it runs, the wrapper points at a local list of edge
// uses that names the edge being mapped; the pointer is cleared at the end, since the list dies
// with the function. A loop left with fewer than two nodes is dropped and turns the result false,
// while the other loops stay in `loops`. The sign of polygonArea sets a loop's kind.
bool collectFaceLoops(const QeBrFace& face, wrSurface& wrapper, stNodePool& nodes, stEdgePool& edges,
                      std::vector<stPolygon>& loops) {
  QeBrFaceLoopTraverser walk;
  // A face without loops covers its whole closed surface.
  if (const int status = walk.setFace(face); status != 0) return status == eQeBrNoFirstElement;
  bool whole = true;
  wrEdgeUseList uses;
  wrapper.edgeUses = &uses;
  QeGeNurbCurve2d scratch;
  const bool pcurvesUsable = faceParamCurvesUsable(face, wrapper.geSurface(), scratch);
  for (; !walk.done(); walk.next()) {
    QeGePoint2dArray points;
    QeBrLoopEdgeTraverser along;
    // A loop the edge traverser refuses is tried as a lone vertex, whose point the wrapper turns
    // into a polyline.
    if (along.setLoop(walk.getLoop()) != 0) {
      QeBrLoopVertexTraverser vertices;
      QeGePoint3d p;
      if (vertices.setLoop(walk.getLoop()) == 0 && vertices.getVertex().getPoint(p))
        wrapper.vertexLoopToParamPolyline(p, &points, nullptr);
    } else {
      for (; !along.done(); along.next()) {
        const QeBrEdge edge = along.getEdge();
        std::unique_ptr<QeGeCurve3d> curve = edge.createCurve();
        if (!curve) {
          whole = false;
          continue;
        }
        QeGePoint3d start, end;
        if (!edgeEndPoints(edge, start, end)) start = end = curve->evalPoint(0.0);
        uses.selectEdge(edge, curve->type() == QeGe::kNurbCurve3d);
        const std::size_t before = points.size();
        int code = 0;
        // `pcurve` points into `scratch`, which the next edge's check may refill, so it holds just
        // for the mapping call below.
        const QeGeCurve2d* pcurve =
            pcurvesUsable && checkCoedgeParamCurve(along, curve.get(), wrapper.geSurface(), scratch, code) ? &scratch
                                                                                                              : nullptr;
        wrapper.edgeToParamPolyline(start, end, edge.isForward(), along.isCoedgeForward(), *curve, pcurve, &points);
        if (points.size() == before) whole = false;
      }
    }
    stPolygon loop;
    for (const QeGePoint2d& p : points) {
      if (p.x == -wrHuge) continue;
      if (!loop.nodes.empty() && loop.nodes.back()->uv.isEqualTo(p)) continue;
      loop.nodes.push_back(allocateNode(nodes, p, -1));
    }
    // Closed implicitly: the last node leads back to the first.
    while (loop.nodes.size() > 1 && loop.nodes.back()->uv.isEqualTo(loop.nodes.front()->uv)) loop.nodes.pop_back();
    if (loop.nodes.size() < 2) {
      whole = false;
      continue;
    }
    edges.setNextChunkSize(std::int32_t(loop.nodes.size()));
    for (std::size_t i = 0; i < loop.nodes.size(); ++i) {
      stNode* a = loop.nodes[i];
      stNode* b = loop.nodes[(i + 1) % loop.nodes.size()];
      // In a loop of two nodes the second side finds the edge made by the first, so the pair is
      // not joined twice.
      if (a->hasEdgeTo(b)) continue;
      stEdge* e = allocateEdge(edges, a, b, 1);
      e->link(a, b, 1);
      e->setDirectionFlag(a, b, true);
    }
    const double area = polygonArea(loop);
    loop.kind = area > 0.0 ? kPolygonCounterClockwise : (area < 0.0 ? kPolygonClockwise : 0);
    loops.push_back(std::move(loop));
  }
  wrapper.edgeUses = nullptr;
  return whole;
}

// Sums the cross products of neighbouring corners, wrapping from last to first, and halves them.
// The square (0,0), (1,0), (1,1), (0,1) sums to 2 and gives 1; walked the other way it gives -1.
// No nodes give 0.
double polygonArea(const stPolygon& polygon) {
  double twice = 0.0;
  const std::size_t n = polygon.nodes.size();
  for (std::size_t i = 0; i < n; ++i) {
    const QeGePoint2d& a = polygon.nodes[i]->uv;
    const QeGePoint2d& b = polygon.nodes[(i + 1) % n]->uv;
    twice += a.x * b.y - b.x * a.y;
  }
  return 0.5 * twice;
}
