#pragma once
// One face's working state while it is meshed: its trimming loops as
// closed polygons of graph nodes in the face's parameter plane, read from
// the body's edge samples, joined, closed, oriented, cut and closed again
// along the seams of a closed surface, and entered in the graph.

#include <cstdint>
#include <utility>
#include <vector>

#include "modeler/brep/stGraph.h"
#include "modeler/brep/wrSurface.h"

class QeBrFace;
class wrEdgeSampler;

class wrFaceContext {
public:
  wrFaceContext(wrSurface& surface, QeGePoint3dArray& vertices, stEdgePool* edges, stNodePool& nodes)
      : edgePool(edges), nodePool(&nodes), vertices(&vertices), surface(&surface) {}

  stPolygon& newLoop(bool clearFlags = false);
  stPolygon& lastLoop();  // eQeInvalidIndex without loops
  void removeLoop(std::size_t index);
  std::int32_t nodeTotal() const;
  // The node total, and that plus the loops with nodes: what a planar
  // triangulation is sized by.
  std::pair<std::int32_t, std::int32_t> segmentAndNodeCounts() const;
  bool allClear() const;
  bool hasCounterClockwise() const;
  // The graph edge from the k-th node (counted through the loops) to the
  // next one of its loop; eQeInvalidIndex past the end.
  stEdge* boundaryEdge(std::int32_t k) const;
  void flipOrientation();
  const wrParamBox& parameterBox();
  // min((0.001 x the box diagonal)^2, 1e-7): below it a loop or triangle
  // has no area.
  double areaTolerance();

  bool buildLoops(const QeBrFace& face, const wrEdgeSampler& sampler);
  // Appends a polyline of the face's plane (with the body vertex of each
  // point, or none) to the current loop, joining it to what is there.
  void appendPoints(const QeGePoint2dArray& points, const std::vector<std::int32_t>* vertexIndices, bool nurbs);
  void closeLoop();
  void closeLoopsExplicitly();
  // True when no loop is left.
  bool removeDegenerateLoops();
  void addLoopEdges();
  void mergeCoincidentNodes();
  void markBoundarySides();
  void cleanUpOnClosedSurface(bool reversed);
  // The whole sequence; false skips the face (a QeError does too).
  bool prepare(const QeBrFace& face, const wrEdgeSampler& sampler);
  // A polyline lying along a seam bound, reached from `last` across the
  // seam, is put on the other bound.
  void moveOntoNearSeam(QeGePoint2dArray& points, const QeGePoint2d& last) const;
  // Whether the segment p-q runs along a side that collapses to a point.
  bool isCollapsedSide(const QeGePoint2d& p, const QeGePoint2d& q, double tol) const;
  // The same for nodes i and j of the last loop (eQeInvalidIndex when either is
  // not in it, or there is no loop).
  bool isCollapsedLoopSide(std::size_t i, std::size_t j, double tol);

  std::vector<stPolygon> loops;
  stEdgePool* edgePool;
  stNodePool* nodePool;
  QeGePoint3dArray* vertices;
  wrSurface* surface;
  wrParamBox box{-wrHuge, -wrHuge, -wrHuge, -wrHuge};
  bool firstEdgeNurbs = false;
  bool lastEdgeNurbs = false;
  std::int32_t joinedCount = -1;
  // Set when the planar orientation check reversed the loops.
  bool loopsFlipped = false;
};

// The doubled signed area of a polygon of nodes, closed from the last node
// to the first unless they are at one point.
double stDoubledArea(const stPolygon& polygon);

// Reverses the loops' kinds when the largest one is not clockwise; true
// when it did.
bool orientPlanarLoops(wrFaceContext& context);
