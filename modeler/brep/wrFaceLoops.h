#pragma once
// A face's trimming loops as polygons of graph nodes in its parameter
// plane: each loop's edges mapped through the face's surface wrapper, in
// the loop's direction, consecutive equal points joined, the loop's sides
// entered in the graph, each loop's orientation in its kind. The clean-up that closed surfaces need (seams,
// collapsed sides) is not done here.

#include <vector>

#include "modeler/brep/stGraph.h"

class QeBrFace;
class wrSurface;

// False when a loop could not be mapped (an edge without points).
bool collectFaceLoops(const QeBrFace& face, wrSurface& wrapper, stNodePool& nodes, stEdgePool& edges,
                      std::vector<stPolygon>& loops);

// The signed area of a polygon of nodes (counter-clockwise positive).
double polygonArea(const stPolygon& polygon);
