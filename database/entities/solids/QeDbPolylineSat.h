#pragma once
// 3D polylines kept as solid-model data inside surface creation data: the
// SAT text of a wire body of straight edges (or one spline edge for a
// spline-fit polyline), and the entity built back from such a body.

#include <memory>
#include <string>
#include <vector>

#include "geometry/QeGeCurve3d.h"

#include "database/entities/QeDbEntity.h"
#include "database/entities/solids/QeModelerGeometry.h"

class QeDb3dPolyline;

// The SAT text; eQeInvalidInput for fewer than 2 points (a spline-fit
// polyline: fewer than degree + 1 control vertices), which no wire can hold.
int qedbSatFrom3dPolyline(const QeDb3dPolyline* polyline, std::string& sat);
// The text loaded into the modeler; its load result, or eQeInvalidInput as above.
int qedbBuildSatFrom3dPolyline(const QeDb3dPolyline* polyline, QeModelerGeometry* modeler);
// The entity of a body's wire: type 16 a 3D polyline, another a lightweight
// polyline, a spline when the wire is one spline edge. Null for no modeler
// or a wire that is not one connected chain.
QeDbEntityPtr qedbBuildPolylineFromModeler(QeModelerGeometry* modeler, int type);

// The curves a wire drew, in arrival order, and how they become one entity.
struct QeDbWireCurves {
  std::vector<std::unique_ptr<QeGeCurve3d>> curves;
  int nurbs = 0;
  int lines = 0;
  int arcs = 0;
  // Grows one chain from the first curve, joining (and reversing) curves at
  // either end; points within 1e-8 are equal.
  void chain();
  bool isConnected() const;
  bool isClosedChain() const;
  // Chains, then: null when not connected; a spline when the first curve is
  // a spline; a 3D polyline for type 16; else a lightweight polyline (an
  // empty one without curves).
  QeDbEntityPtr build(int type);
};
