#pragma once
// The curves a modeler entity was last drawn with, kept so that a drawing
// shows the body as a wireframe without any modeler: the isoline wires of
// the body and, per view, its silhouettes. DWG files of the older releases
// carry both next to the modeler data.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "database/core/QeDbObjectId.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"
#include "kernel/QeEntityColor.h"

class QeDbDatabase;
class QeDbDwgFiler;
class QeGeCurve3d;
class QeGiCommonDraw;

struct wrWireTransform {
  QeGeVector3d xAxis, yAxis, zAxis;
  QeGePoint3d origin;
  double scale = 1.0;
  std::uint8_t flags[3] = {0, 0, 0};
};

struct wrWire {
  enum Kind : std::uint8_t { kPolyline = 1, kCircle = 2, kArc = 3, kEdge = 4 };
  std::uint8_t kind = 0;
  std::int32_t marker = -1;
  QeEntityColor color;
  std::int32_t index = -1;
  std::vector<QeGePoint3d> points;
  std::unique_ptr<wrWireTransform> transform;

  wrWire();
  wrWire(const wrWire& other);
  wrWire& operator=(const wrWire& other);
  wrWire(wrWire&&) = default;
  wrWire& operator=(wrWire&&) = default;
};

struct wrSilhouette {
  QeGeMatrix3d transform;
  std::int32_t ordinal = -1;
  QeDbObjectId viewportId;
  QeGePoint3d cameraLocation;
  QeGePoint3d cameraTarget;
  QeGeVector3d upVector;
  bool perspective = false;
  std::vector<wrWire> wires;
  std::uint8_t colorsChecked = 0;
  std::uint8_t persistent = 1;

  // Whether a view of this direction (target to camera), up vector and
  // projection sees what was captured; distance and target do not count.
  bool matchesView(const QeGeVector3d& direction, const QeGeVector3d& up, bool perspective) const;
};

// Silhouettes per view. A view is known by its viewport object while
// drawing and by the viewport's place among those of the current space in
// files: loading binds the places back to viewports, saving turns the
// viewports into places and drops the views no viewport shows any more.
struct wrSilhouetteCache {
  std::vector<wrSilhouette> silhouettes;
  std::uint8_t unchangedSinceReset = 1;
  std::uint8_t needsRelink = 1;

  void clear();
  int persistentCount() const;
  void setWireColors(const QeEntityColor& color);
  void transformBy(const QeGeMatrix3d& matrix);
  // A null id finds nothing.
  wrSilhouette* findByViewport(const QeDbObjectId& viewportId);
  wrSilhouette* findByOrdinal(std::int32_t ordinal);
  void markChanged() { unchangedSinceReset = 0; }
  void relinkViewports(QeDbDatabase* db);
  void prepareForSave(QeDbDatabase* db);
};

// The viewports of the current space in the order files number them: the
// viewport table's records in model space, the layout's viewports that are
// on in paper space. False when they cannot be listed.
bool qedbCurrentSpaceViewports(QeDbDatabase* db, std::vector<QeDbObjectId>& viewports);

// Indexes of the points written for a wire of n points: every point up to
// 255, else a thinned run that keeps the first and the last.
std::vector<std::uint32_t> qedbWirePointsWritten(std::uint32_t n);

// DWG form of a wire (colour index in files, raw colour elsewhere); the
// reader bounds the point count by the data left.
void qedbWriteWire(QeDbDwgFiler* filer, const wrWire& wire, const QeGeMatrix3d* transform);
void qedbReadWire(QeDbDwgFiler* filer, wrWire& wire);
void qedbWriteSilhouette(QeDbDwgFiler* filer, const wrSilhouette& silhouette, const QeGeMatrix3d* transform);
void qedbReadSilhouette(QeDbDwgFiler* filer, wrSilhouette& silhouette);
// A count read from the data, bounded by what a record of it needs.
std::uint32_t qedbBoundedWireCount(QeDbDwgFiler* filer, std::int32_t count, int minBytes);

// The exact curves of a body's edges in traversal order, which wires of
// kind 4 name by index; a null entry stands for a curve that cannot be had.
using wrEdgeCurves = std::vector<std::shared_ptr<QeGeCurve3d>>;

// Draws wires: colour and selection marker per wire, the wire's own frame
// for kinds 1 to 3. Wires of kind 4 draw their edge curve (NURBS curves and
// elliptical arcs) when `edgeCurves` gives it; they are asked for only when
// such a wire comes. The traits get the entity's colour back afterwards.
void qedbDrawWires(QeGiCommonDraw* draw, const std::vector<wrWire>& wires, const QeEntityColor& entityColor,
                   const std::function<const wrEdgeCurves&()>& edgeCurves = {});
