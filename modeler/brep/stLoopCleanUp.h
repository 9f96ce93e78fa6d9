#pragma once
// The first repairs of a trimming loop in the parameter plane of a closed
// or singular surface: nodes brought into the domain and onto bounds they
// nearly touch; the box of a loop and of a face's loops.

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

// The loop's kind: 5 or 6 when it winds once round a closed direction of a
// surface that is neither NURBS nor a plane, else its orientation (1
// counter-clockwise, 2 clockwise) with 4 added when its area is within
// `areaTol`. The split flag is cleared.
void stClassifyLoop(stPolygon& loop, const wrSurfaceSummary& summary, bool reversed, double areaTol);

// Neighbours within `step` both ways (or at one point) become one node; a
// loop left with one node becomes empty.
void stMergeCloseNodes(stPolygon& loop, double step);
