#pragma once
// Grid lines of a face turned into graph edges, the ends of those lines
// listed against the loop edges they meet, and simple polygons of nodes
// triangulated into the graph.

#include <cstdint>
#include <vector>

#include "geometry/QeGePoint2d.h"
#include "modeler/brep/stGraph.h"

// One clipped piece of a grid line in the parameter plane.
struct wrSegment2d {
  QeGePoint2d start, end;
};

class wrGridLines {
public:
  wrGridLines(stEdgePool& edges, stNodePool& nodes) : edgePool(edges), nodePool(nodes) {}
  std::vector<stEdge*>& addLine() { return lines.emplace_back(); }
  // Segments sorted by their constant coordinate (0: u, 1: v); those
  // within 1e-10 of each other make one line. Each segment becomes an edge
  // between two new nodes.
  void build(const std::vector<wrSegment2d>& segments, int coordinate);

  std::vector<std::vector<stEdge*>> lines;
  stEdgePool& edgePool;
  stNodePool& nodePool;
};

// The grid nodes that end on loop edges, each with the loop edge it lies
// on, for the collapse onto the loops.
class wrNodeCollapse {
public:
  wrNodeCollapse(stEdgePool& edges, stNodePool& nodes) : edgePool(edges), nodePool(nodes) {}
  // `positions`: a pair per grid segment (over all lines in order), each a
  // node position counted through the loops one after another, naming the
  // loop edge from that node to the next one of its loop; eQeInvalidIndex for a
  // position outside the loops.
  void addGridEnds(const std::vector<stPolygon>& loops, const std::vector<std::vector<stEdge*>>& lines,
                   const std::vector<std::int32_t>& positions);
  // Moves each listed node onto an end of its loop edge (the nearer one
  // whose fan takes in no other loop node), its edges with it, merging
  // edges that come to run alike; the node is released.
  void collapse(const std::vector<stPolygon>& loops);
  // The end of node k's loop edge to collapse it onto; null for none.
  stNode* chooseTarget(std::size_t k, const std::vector<stPolygon>& loops) const;

  std::vector<stNode*> nodes;
  std::vector<stEdge*> edges;
  stEdgePool& edgePool;
  stNodePool& nodePool;
};

// Triangulates a simple polygon of nodes (no repeated last node): fan
// triangles of more than 1e-20 area are appended to `triangles`, their
// sides joined in the graph (new ones with both walk flags) and told the
// triangle's index.
void wrTriangulatePolygon(const stPolygon& polygon, std::vector<stPolygon>& triangles, stEdgePool& edges);

// Sorts one direction's strokes (0: constant u, by u then by the lower end)
// with their loop positions, dropping those shorter than 1e-6 and repeats
// within 1e-6.
void sortGridStrokes(std::vector<wrSegment2d>& strokes, std::vector<std::int32_t>& positions, int direction);

// A new node per point, appended to the polygon.
void appendNewNodes(stPolygon& polygon, const std::vector<QeGePoint2d>& points, stNodePool& nodes);
