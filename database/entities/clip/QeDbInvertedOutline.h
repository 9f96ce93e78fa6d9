#pragma once
// The outline an inverted clip is drawn with: a frame around everything a
// clipped reference draws, reaching into the clip boundary through a slit
// 8e-5 wide, so that clipping to it keeps the frame minus the boundary.

#include <vector>

#include "geometry/QeGePoint2d.h"

class QeDbObject;

struct QeDbClipFrame {
  double minX, minY, maxX, maxY;
};

// False when no usable outline results (the caller then uses the boundary).
bool qedbBuildInvertedOutline(const std::vector<QeGePoint2d>& boundary, const QeDbClipFrame& frame,
                              std::vector<QeGePoint2d>& outline);

// The round-trip record of an inverted clip in an older file: the object's
// "ACAD_XREC_ROUNDTRIP" xrecord holds the true boundary, then the outline
// written in its place for comparison. Writing replaces the record's data.
void qedbWriteInvertedClipRoundTrip(QeDbObject* object, const std::vector<QeGePoint2d>& boundary,
                                    const std::vector<QeGePoint2d>& outline);
// Reads and erases the record (and an extension dictionary left empty);
// true with the true boundary when the record is whole and its comparison
// copy equals the boundary the file gave. An object whose extension
// dictionary is something else raises eQeNotThatKindOfClass.
bool qedbTakeInvertedClipRoundTrip(QeDbObject* object, const std::vector<QeGePoint2d>& current,
                                   std::vector<QeGePoint2d>& restored);
