#include "database/entities/simple/QeDbFace.h"
#include "database/entities/simple/QeDbMline.h"
#include "database/entities/solids/QeDbModelerEntities.h"
#include "database/entities/simple/QeDbPoint.h"
#include "database/entities/simple/QeDbPolyFaceMesh.h"
#include "database/entities/simple/QeDbRay.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "database/entities/simple/QeDbTrace.h"

void qedbSimpleInitClasses() {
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
  QeDbMline::rxInit();
  qedbSolidsInitClasses();
}

void qedbSimpleUninitClasses() {
  if (!QeDbPoint::desc()) return;
  qedbSolidsUninitClasses();
  QeDbMline::rxUninit();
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
