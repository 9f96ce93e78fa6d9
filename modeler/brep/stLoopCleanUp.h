#pragma once
// Repairs of a trimming loop in the parameter plane of a closed or
// singular surface, one loop at a time (a loop whose last node does not
// repeat its first): nodes brought into the domain and onto bounds they
// nearly touch, runs along a pole line made one segment, seam nodes put on
// the bound their neighbours reach, the loop classified; the box of a loop
// and of a face's loops.

#include <vector>

#include "modeler/brep/stGraph.h"
#include "modeler/brep/wrSurface.h"

// Nodes a period outside a closed direction come in; nodes within `x` of a
// bound (x/2 inside an open direction's) or of a singular side go onto it.
void fitToDomain(stPolygon& loop, const wrSurfaceSummary& summary, double x);

// {uMin, vMin, uMax, vMax} of the polygon's nodes; false (box untouched)
// for an empty polygon.
bool parameterBox(const stPolygon& loop, wrParamBox& box);

// The box over all loops of a face; an empty list leaves it untouched.
void faceBox(const std::vector<stPolygon>& loops, wrParamBox& box);

// Runs of nodes on the line where coordinate `k` (0 u, 1 v) equals `c0`
// (a side collapsed to a point) become one segment: the run's first node
// takes the other coordinate of the node before the run, its last that of
// the node after it, and the nodes between go.
void collapseSingularRuns(stPolygon& loop, double c0, int k, stNodePool& pool);

// A node at a corner of a singular side whose opposite direction is closed
// moves to the side's other corner when the loop's direction there asks
// for it; on a surface closed both ways every corner node goes to the
// corner nearest the node before it.
void fixSingularCorners(stPolygon& loop, const wrSurfaceSummary& summary, bool reversed, double x);

// Walks the loop and moves each node a whole period towards its
// neighbour wherever the pair jumps across a seam (at most 65000 steps),
// then classifies it as stClassifyLoop does.
void unwrapAndClassify(stPolygon& loop, const wrSurfaceSummary& summary, bool reversed, double x, double areaTol);

// A node on a seam bound reached from across the seam goes to the other
// bound (for a loop without area, until the pair no longer jumps).
void settleSeamNodes(stPolygon& loop, const wrSurfaceSummary& summary, double x);

// On a surface closed both ways, a step jumping both seams at once gets
// the domain corners between its ends.
void insertCornerNodes(stPolygon& loop, const wrSurfaceSummary& summary, stNodePool& pool);

// The loop's kind: 5 or 6 when it winds once round a closed direction of a
// surface that is neither NURBS nor a plane, else its orientation (1
// counter-clockwise, 2 clockwise) with 4 added when its area is within
// `areaTol`. The split flag is cleared.
void stClassifyLoop(stPolygon& loop, const wrSurfaceSummary& summary, bool reversed, double areaTol);

// Neighbours within `step` both ways (or at one point) become one node; a
// loop left with one node becomes empty.
void stMergeCloseNodes(stPolygon& loop, double step);
