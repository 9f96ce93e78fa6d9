/*
 * Registers and unregisters the classes of the simple entities, then hands over to the block
 * markers and the solids. Start-up and shutdown mirror each other, so a class added to one belongs
 * at the mirrored place in the other.
 */
#include "database/entities/QeDbBlockMarkers.h"
#include "database/entities/simple/QeDbFace.h"
#include "database/entities/simple/QeDbMline.h"
#include "database/entities/solids/QeDbModelerEntities.h"
#include "database/entities/simple/QeDbPoint.h"
#include "database/entities/simple/QeDbPolyFaceMesh.h"
#include "database/entities/simple/QeDbPolygonMesh.h"
#include "database/entities/simple/QeDbRay.h"
#include "database/entities/simple/QeDbShape.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "database/entities/simple/QeDbTrace.h"

void qedbSimpleInitClasses() {
  // The descriptor of QeDbPoint stands for the whole set, which makes a repeated call do nothing.
  if (QeDbPoint::desc()) return;
  QeDbRay::rxInit();
  QeDbXline::rxInit();
  QeDbPoint::rxInit();
  QeDbTrace::rxInit();
  QeDbSolid::rxInit();
  QeDbFace::rxInit();
  QeDbPolyFaceMesh::rxInit();
  QeDbPolyFaceMeshVertex::rxInit();
  QeDbFaceRecord::rxInit();
  QeDbPolygonMesh::rxInit();
  QeDbPolygonMeshVertex::rxInit();
  QeDbMline::rxInit();
  QeDbShape::rxInit();
  qedbBlockMarkersInitClasses();
  qedbSolidsInitClasses();
}

void qedbSimpleUninitClasses() {
  // Without a registered QeDbPoint there is nothing to undo. What was set up last is taken down
  // first.
  if (!QeDbPoint::desc()) return;
  qedbSolidsUninitClasses();
  qedbBlockMarkersUninitClasses();
  QeDbShape::rxUninit();
  QeDbMline::rxUninit();
  QeDbPolygonMeshVertex::rxUninit();
  QeDbPolygonMesh::rxUninit();
  QeDbFaceRecord::rxUninit();
  QeDbPolyFaceMeshVertex::rxUninit();
  QeDbPolyFaceMesh::rxUninit();
  QeDbFace::rxUninit();
  QeDbSolid::rxUninit();
  QeDbTrace::rxUninit();
  QeDbPoint::rxUninit();
  QeDbXline::rxUninit();
  QeDbRay::rxUninit();
}
