#pragma once

#include "geometry/QeGeArrays.h"
#include "geometry/QeGeLineSeg2d.h"
#include "geometry/QeGeMatrix3d.h"
#include "kernel/QeRxObject.h"

class QeGePlane;
class QeGeLinearEnt2d;

// Routines over closed point loops in the XY plane; the closing edge from
// the last point back to the first is implied.

namespace QeGe {
// Point-in-polygon answers.
enum PolygonContainment : int { kOutside = 0, kInside = 1, kOnBoundary = 2 };
}

// A face of a shell: its vertex indices and a second index list. Made as
// QeRxObjectImpl<ShellNode>.
class ShellNode : public QeRxObject
{
public:
  QeGeIntArray vertexIndices;
  QeGeIntArray extra;
};
using ShellNodePtr = QeSmartPtr<ShellNode>;

using QeGePolygon3dList = QeArray<QeGePoint3dArray>;
using QeGePolygon2dList = QeArray<QeGePoint2dArray>;
using QeGeLineSeg2dArray = QeArray<QeGeLineSeg2d>;

// Whether two segments meet (x and y of the points). With result, also
// where; collinear overlaps then answer false.
bool qeGeSegmentsIntersect2d(const QeGePoint3d& a1, const QeGePoint3d& b1, QeGePoint3d* result,
                             const QeGePoint3d& a2, const QeGePoint3d& b2);
bool qeGePolygonSelfIntersects(const QeGePoint2d* points, int n);
bool qeGePolygonSelfIntersectsXY(const QeGePoint3d* points, int n);

// 0 outside, 1 inside, 2 within tol.equalPoint of the boundary.
int qeGePointInPolygon(const QeGePoint2d& point, const QeGePoint2d* points, int n,
                       const QeGeTolerance& tol = QeGeContext::gTol);
// Over indices into a shared point array; a bad index raises
// QeError_InvalidIndex.
int qeGePointInIndexedPolygon(const QeGePoint2d& point, const QeGeIntArray& indices, const QeGePoint2dArray& points,
                              const QeGeTolerance& tol = QeGeContext::gTol);
// 2 when a vertex of A lies inside B, 1 when a vertex of B lies inside A,
// else 0.
int qeGeFaceContainment(const QeGeIntArray& faceA, const QeGeIntArray& faceB, const QeGePoint2dArray& points,
                        const QeGeTolerance& tol = QeGeContext::gTol);
// The same over two shell faces; the references passed in are released
// before returning.
int qeGeFaceContainment(ShellNodePtr faceA, ShellNodePtr faceB, const QeGePoint2dArray& points,
                        const QeGeTolerance& tol = QeGeContext::gTol);

// Keeps the part of the segment on the side the normal points to. Answers
// whether the segment was changed or removed; *removed tells the latter
// (the points are then left as they were).
bool qeGeClipSegmentByPlane(QeGePoint3d& a, QeGePoint3d& b, const QeGePoint3d& planePoint,
                            const QeGeVector3d& normal, const QeGeTolerance& tol = QeGeContext::gTol,
                            bool* removed = nullptr);
void qeGeClipPolygonByPlane(const QeGePoint3dArray& points, QeGePoint3dArray& out, const QeGePoint3d& planePoint,
                            const QeGeVector3d& normal, const QeGeTolerance& tol = QeGeContext::gTol);
// Keeps the points p with (p - linePoint) . direction >= 0.
void qeGeClipPolygonByLine2d(const QeGePoint2d* points, int n, QeGePoint2dArray& out, const QeGePoint2d& linePoint,
                             const QeGeVector2d& direction, const QeGeTolerance& tol = QeGeContext::gTol);
bool qeGeSplitPolygons3dByPlane(const QeGePolygon3dList& polygons, QeGePolygon3dList& out,
                                const QeGePoint3d& planePoint, const QeGeVector3d& normal,
                                const QeGeTolerance& tol = QeGeContext::gTol);
bool qeGeSplitPolygons2dByLine(const QeGePolygon2dList& polygons, QeGePolygon2dList& out,
                               const QeGePoint2d& linePoint, const QeGeVector2d& normal,
                               const QeGeTolerance& tol = QeGeContext::gTol);

// Corners (two of a rectangle, or a point list) lifted along Z onto the
// plane, transformed and appended to out as x and y.
void qeGeRectangleOnPlane(const QeGePoint2d* corners, int count, QeGePoint2dArray& out, const QeGePlane& plane,
                          const QeGeMatrix3d& matrix);
void qeGeRectangleInPrism(const QeGePoint2d* corners, int count, QeGePoint2dArray& out, const QeGePlane& plane,
                          const QeGeMatrix3d& matrix, bool clipFront, double front, bool clipBack, double back,
                          const QeGeTolerance& tol = QeGeContext::gTol);

// The parts of a bounded line inside the polygon, appended to out. Answers
// whether the line crossed an edge or lies wholly outside.
bool qeGeClipLineByPolygon(const QeGeLinearEnt2d& line, const QeGePoint2dArray& polygon, QeGeLineSeg2dArray& out,
                           const QeGeTolerance& tol = QeGeContext::gTol);

// Triangles appended as (3, i, j, k) to faces over the appended vertices;
// returns the number of triangles.
int qeGeTriangulatePolygon(const QeGePoint2d* points, int n, QeGeIntArray& faces, QeGePoint3dArray& vertices,
                           const QeGeMatrix3d& matrix = QeGeMatrix3d::kIdentity);

// Inserts a vertex at each crossing of two edges of the loop
// points[start .. start + count); returns the new count.
int qeGeResolveSelfIntersections(QeGePoint3dArray& points, int start, int count);

void qeGeSortByDistance(QeGePoint2d* first, QeGePoint2d* last, const QeGePoint2d& reference);
