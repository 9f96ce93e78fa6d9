#pragma once

#include "geometry/QeGeArrays.h"
#include "geometry/QeGeCircArc3d.h"

class QeGeCurve3d;
class QeGeNurbSurface;
class QeGeSurface;

using QeGeCircArc3dArray = QeArray<QeGeCircArc3d>;

// Offsets a NURBS surface by moving each control point d along the normal
// its neighbours in the net estimate (oriented as u x v). False, with the
// surface unchanged, when some point has no neighbours to estimate it from.
bool qeGeOffsetNurbSurfaceByControlNet(QeGeNurbSurface& surface, double d);

// The cross-section of a rolling ball of radius r between two surfaces at
// spine parameter t: the arc about the spine point from its foot on the
// first surface to its foot on the second, at most half a turn, widened to
// 0.002 when the feet nearly coincide. False when a foot cannot be found.
bool qeGeRollingBallSectionArc(const QeGeSurface& surface1, const QeGeSurface& surface2, const QeGeCurve3d& spine,
                               double t, double r, double zeroTol, QeGeCircArc3d& arc, double& startAngle,
                               double& endAngle);

// A rolling-ball blend approximated as a NURBS surface: rational quadratic
// sections across, cubic along the spine through the sections' control
// points. The spine runs along u when spineInU, else along v. False, with
// the output untouched, when a section cannot be made; a spine of fewer
// than two distinct sample points raises QeError_InvalidIndex.
bool qeGeRollingBallBlendSurface(QeGeNurbSurface& surface, const QeGeCurve3d& spine, const QeGeSurface& surface1,
                                 const QeGeSurface& surface2, double r, bool spineInU);
