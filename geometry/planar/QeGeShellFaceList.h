#pragma once

// Closed 2D loops, given in any order and orientation, become the point and
// face lists of a shell: each face is an outer loop followed by its holes,
// found by nesting.

#include "geometry/QeGeArrays.h"
#include "geometry/QeGeTol.h"

#include <cstdint>

namespace QeGeShellFaces {
enum Mode : std::int16_t
{
  kAllLevels = 0,    // faces and holes alternating with depth
  kDirectHoles = 1,  // the outermost faces with their direct holes
  kOutermostOnly = 2 // the outermost loops, no holes
};
}

// points receives every vertex, loop after loop; faceList each face as its
// vertex count and point indices, each hole right after its face as the
// negated count and indices. Always answers 0.
int buildShellFaceList(const QeArray<QeGePoint2dArray>& loops, std::int16_t mode, QeGePoint2dArray& points,
                       QeGeIntArray& faceList, const QeGeTolerance& tol);
