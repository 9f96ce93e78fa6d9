#pragma once

#include "geometry/QeGeArrays.h"

// Minimal stand-in of the planar algorithms' polygon clipper: the core only
// triangulates one contour (operation 2 against an empty polygon).
struct QeGeClipperContour
{
  QeGePoint2dArray vertices;
  bool isHole = false;
};
using QeGeClipperPolygon = QeArray<QeGeClipperContour>;
// Each strip: its vertices (k vertices make k - 2 triangles).
using QeGeClipperStrips = QeArray<QeGePoint2dArray>;

namespace QeGe {
enum ClipperOperation : int { kClipDifference = 0, kClipIntersection = 1, kClipXor = 2, kClipUnion = 3 };
}

// Result as triangle strips. Supported: operation 2 with one side empty and
// the other one contour without holes; anything else reports not
// implemented (code 3) through the geometry error function.
void qeGePolygonClipperStrips(int operation, const QeGeClipperPolygon& subject, const QeGeClipperPolygon& clip,
                              QeGeClipperStrips& result);
void qeGePolygonClipperFreeStrips(QeGeClipperStrips& strips);
