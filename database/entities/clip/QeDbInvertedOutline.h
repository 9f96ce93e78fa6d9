#pragma once
// The outline an inverted clip is drawn with: a frame around everything a
// clipped reference draws, reaching into the clip boundary through a slit
// 8e-5 wide, so that clipping to it keeps the frame minus the boundary.

#include <vector>

#include "geometry/QeGePoint2d.h"

struct QeDbClipFrame {
  double minX, minY, maxX, maxY;
};

// False when no usable outline results (the caller then uses the boundary).
bool qedbBuildInvertedOutline(const std::vector<QeGePoint2d>& boundary, const QeDbClipFrame& frame,
                              std::vector<QeGePoint2d>& outline);
