#pragma once

// Boolean operations on sets of planar polygons by a scan-beam sweep. Every
// contour follows the even-odd rule; contours may be concave, nested or
// self-intersecting. Plain records, owned by the caller.

struct ClipVertex
{
  double x;
  double y;
};

// One contour, or one triangle strip (k vertices make k - 2 triangles).
struct ClipVertexList
{
  int numVertices;
  ClipVertex* vertex;
};

// Input contours need not repeat their first vertex; input hole flags are
// not read.
struct ClipPolygon
{
  int numContours;
  int* hole;
  ClipVertexList* contour;
};

struct ClipTriangleStrips
{
  int numStrips;
  ClipVertexList* strip;
};

enum ClipOperation : int
{
  kClipDifference = 0,
  kClipIntersection = 1,
  kClipXor = 2,
  kClipUnion = 3
};

// The result may be the subject or the clip record itself: that input is
// then replaced. Other inputs come back unchanged. When memory runs out,
// whatever the call built is freed and eQeOutOfMemory is raised.
void clipPolygon(int operation, ClipPolygon* subject, ClipPolygon* clip, ClipPolygon* result);
void clipToTriangleStrips(int operation, ClipPolygon* subject, ClipPolygon* clip, ClipTriangleStrips* result);

// Arrays of a result (or of any record built with std::malloc).
void freePolygon(ClipPolygon* polygon);
void freeTriangleStrips(ClipTriangleStrips* strips);
