#pragma once
// The mathematics of texture mapping: nine projections from mapper space
// to (u, v), the table that picks one by a mapper's projection code, the
// drivers that run one over an iterator's vertices, and the normal of a
// face that brings none.

#include <cstdint>

#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGePoint2d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"

class QeGiMappingIterator;

// Properties of a projection: vertex normals not passed on, no normals
// needed, mapped face by face.
enum QeGiProjectionProperty : std::uint32_t {
  kQeGiFaceNormalsOnly = 1,
  kQeGiNoNormals = 2,
  kQeGiFaceByFace = 4,
};

struct QeGiProjectionSelector {
  int index = 0;
  const QeGeMatrix3d* vertexMatrix = &QeGeMatrix3d::kIdentity;
  const QeGeMatrix3d* textureMatrix = &QeGeMatrix3d::kIdentity;
};

// 1 planar, 2 box, 3 cylinder, 4 sphere, 50 to 54 the face-aligned and
// arc-length kinds; any other code maps as a box.
int qegiProjectionIndex(std::int32_t projectionCode);
std::uint32_t qegiProjectionProperties(int index);
// Cylinder and sphere keep faces from wrapping back across u = 0 / 1.
bool qegiProjectionHasSeam(int index);
// (u, v) of a point in mapper space; `normal` may be null for the kinds
// that need none.
void qegiProject(int index, const QeGePoint3d& p, const QeGeVector3d* normal, QeGePoint2d& out);

void qegiRunPlainProjection(const QeGiProjectionSelector& selector, QeGiMappingIterator& it);
void qegiRunSeamProjection(const QeGiProjectionSelector& selector, QeGiMappingIterator& it);
// The driver the selector's projection asks for.
void qegiRunProjection(const QeGiProjectionSelector& selector, QeGiMappingIterator& it);

// The right-hand-rule normal of the iterator's vertices; leaves the
// iterator past what it read.
QeGeVector3d qegiFaceNormal(QeGiMappingIterator& it);
