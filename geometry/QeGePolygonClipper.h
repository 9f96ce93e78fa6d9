#pragma once

#include "geometry/QeGeArrays.h"

// The core's view of the planar polygon clipper: it triangulates a polygon
// as operation 2 against an empty subject.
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

// Result as triangle strips (each contour under the even-odd rule). An
// operation outside 0..3 reports eQeInvalidInput through the geometry error
// function.
void qeGePolygonClipperStrips(int operation, const QeGeClipperPolygon& subject, const QeGeClipperPolygon& clip,
                              QeGeClipperStrips& result);
void qeGePolygonClipperFreeStrips(QeGeClipperStrips& strips);
