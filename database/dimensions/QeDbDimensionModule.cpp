/*
 * Registers and unregisters the classes of dimensions, tolerance frames, leaders and multileaders
 * as one group. The descriptor of QeDbDimension tells whether the group is already registered, so
 * a repeated call does nothing, and teardown runs in the reverse order of start-up.
 */
#include "database/dimensions/QeDbDimension.h"
#include "database/dimensions/QeDbDimensionTypes.h"
#include "database/dimensions/QeDbFcf.h"
#include "database/dimensions/QeDbLeader.h"
#include "database/dimensions/mleader/QeDbMLeader.h"
#include "database/dimensions/mleader/QeDbMLeaderStyle.h"

void qedbDimensionEntitiesInitClasses() {
  if (QeDbDimension::desc()) return;
  qedbDimensionTypesInitClasses();
  qedbFcfInitClasses();
  qedbLeaderInitClasses();
  qedbMLeaderStyleInitClasses();
  qedbMLeaderInitClasses();
}

void qedbDimensionEntitiesUninitClasses() {
  if (!QeDbDimension::desc()) return;
  qedbMLeaderUninitClasses();
  qedbMLeaderStyleUninitClasses();
  qedbLeaderUninitClasses();
  qedbFcfUninitClasses();
  qedbDimensionTypesUninitClasses();
}
