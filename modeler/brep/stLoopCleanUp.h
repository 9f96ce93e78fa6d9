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
