#pragma once

#include "geometry/QeGeArrays.h"

class QeGeCurve3d;
class QeGePlane;
class QeGeSurface;

namespace QeGe {
// Outcome of the planarity routines.
enum PlanarityStatus : int {
  kPlanarOk = 0,
  kPointsNotCoplanar = 12,
  kPointsCollinear = 13,
  kPointsCoincident = 14,
};

// Edge flags of a surface parameter direction.
enum SurfaceEdgeFlags : int {
  kEdgesOpen = 1,
  kEdgesClosed = 2,
  kWeightsVary = 8,
  kNoPole = 16,
  kFirstPole = 32,
  kSecondPole = 64,
  kBothPoles = 128,
};
} // namespace QeGe

// Fits a plane through the points (through the midpoint of the pair that
// spans the largest extent).
int qeGeCalculatePlane(const QeGePoint3d* points, int count, QeGePlane& plane,
                       const QeGeTolerance& tol = QeGeContext::gTol);
int qeGeCalculatePlane(const QeGePoint3dArray& points, QeGePlane& plane, const QeGeTolerance& tol = QeGeContext::gTol);
// The normal of the fitted plane; a normal within tolerance of +Z becomes
// exactly +Z. Written only when normal is not null.
int qeGeCalculateNormal(const QeGePoint3d* points, int count, QeGeVector3d* normal,
                        const QeGeTolerance& tol = QeGeContext::gTol);
int qeGeCalculateNormal(const QeGePoint3dArray& points, QeGeVector3d* normal,
                        const QeGeTolerance& tol = QeGeContext::gTol);

// Plane of a chain of curves, oriented so that the chain runs
// counter-clockwise in it.
int qeGeCurvesPlane(const QeGeCurve3d* const* curves, int count, QeGePlane& plane,
                    const QeGeTolerance& tol = QeGeContext::gTol);
int qeGeCurvesOnPlane(const QeGeCurve3d* const* curves, int count, const QeGePlane& plane,
                      const QeGeTolerance& tol = QeGeContext::gTol);
int qeGeCalculateCurvesPlane(const QeGeCurve3d* const* curves, int count, QeGePlane& plane,
                             const QeGeTolerance& tol = QeGeContext::gTol);

// Twice the signed area of the closed XY polygon; an empty list raises
// QeError_InvalidIndex.
double qeGeSignedAreaXY(const QeGePoint3dArray& points);

// Closure, poles and weight variation of a surface's parameter edges.
// False (flags untouched) when the envelope is not bounded.
bool qeGeClassifySurfaceEdges(const QeGeSurface& surface, int& uFlags, int& vFlags,
                              const QeGeTolerance& tol = QeGeContext::gTol);
