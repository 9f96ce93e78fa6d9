#pragma once
// The outline an inverted clip is drawn with: a frame around everything a
// clipped reference draws, reaching into the clip boundary through a slit
// 8e-5 wide, so that clipping to it keeps the frame minus the boundary.

#include <vector>

#include "database/entities/QeDbBlockReference.h"
#include "geometry/QeGeExtents3d.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePoint2d.h"
#include "graphics/gi/QeGiFastExtCalc.h"

class QeDbObject;
class QeDbSpatialFilterImpl;

// Measures what a clipped reference draws: its geometry, the clip boundary
// of the spatial filter its extension dictionary holds ("ACAD_FILTER",
// "SPATIAL": another kind of object there raises eQeNotThatKindOfClass),
// which may reach past it, and whether any of it is unbounded. Made on the
// stack for one measuring.
class QeGiFastExtCalcForSpatialFilter : public QeGiFastExtCalc {
public:
  // `measuring`: the filter whose outline is being made, used as it is
  // when the dictionaries lead to it (it may be open for write).
  explicit QeGiFastExtCalcForSpatialFilter(const QeDbSpatialFilterImpl* measuring = nullptr)
      : m_measuring(measuring) {}

  void pushModelTransformMatrix(const QeGeMatrix3d& matrix) override;
  void xline(const QeGePoint3d&, const QeGePoint3d&) override { m_unbounded = true; }
  void ray(const QeGePoint3d&, const QeGePoint3d&) override { m_unbounded = true; }
  bool draw(const QeGiDrawable* drawable) override;

  bool unbounded() const { return m_unbounded; }
  // What was drawn with the filter's boundary added.
  QeGeExtents3d measuredExtents() const;
  // The first model transform pushed (the identity until one is).
  const QeGeMatrix3d& capturedTransform() const { return m_capturedTransform; }
  bool transformCaptured() const { return m_captured; }

private:
  void addBoundaryOf(const QeGiDrawable* drawable);

  const QeDbSpatialFilterImpl* m_measuring;
  QeGeExtents3d m_boundaryBox;
  QeGeMatrix3d m_capturedTransform;
  bool m_captured = false;
  bool m_unbounded = false;
  bool m_nested = false;
};

// The box of what the reference draws, each side moved out by a twentieth
// of its size, or by 1e10 when it draws an unbounded line; true when valid.
bool computeSpatialFilterExtents(const QeDbBlockReference* reference, QeGeExtents3d& extents,
                                 const QeDbSpatialFilterImpl* measuring = nullptr);

// The block reference owning a filter through its dictionaries (owner id:
// the filter's owner, "ACAD_FILTER", then the extension dictionary, then
// the reference), and the reference's block transform at the current
// annotation scale; false when the chain leads to no reference.
bool findClipOwnerReference(const QeDbObjectId& filterOwnerId, QeGeMatrix3d& transform,
                            QeDbBlockReferencePtr& reference);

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
