#include "database/dimensions/QeDbDimension.h"
#include "database/dimensions/QeDbDimensionTypes.h"
#include "database/dimensions/QeDbFcf.h"
#include "database/dimensions/QeDbLeader.h"

void qedbDimensionEntitiesInitClasses() {
  if (QeDbDimension::desc()) return;
  qedbDimensionTypesInitClasses();
  qedbFcfInitClasses();
  qedbLeaderInitClasses();
}

void qedbDimensionEntitiesUninitClasses() {
  if (!QeDbDimension::desc()) return;
  qedbLeaderUninitClasses();
  qedbFcfUninitClasses();
  qedbDimensionTypesUninitClasses();
}
