/*
 * Registers the core's run-time classes and removes them in exactly the reverse order. Base
 * classes go in before the classes derived from them, so a class added to one list needs the
 * mirrored place in the other.
 */
#include "database/core/QeDbCoreModule.h"

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObject.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/core/QeDbUnitsFormatter.h"
#include "database/core/QeResBuf.h"

void qedbCoreInitTableClasses();
void qedbCoreUninitTableClasses();
void qedbObjectModelInitClasses();
void qedbObjectModelUninitClasses();

// QeDbObject comes before QeDbDatabase, which names it as its base class.
void qedbCoreInitClasses() {
  QeDbObject::rxInit();
  QeDbDatabase::rxInit();
  QeDbDatabaseReactor::rxInit();
  QeDbFiler::rxInit();
  QeDbDwgFiler::rxInit();
  QeDbDxfFiler::rxInit();
  QeResBuf::rxInit();
  qedbCoreInitTableClasses();
  qedbObjectModelInitClasses();
  qedbUnitsFormatterInitClasses();
  qedbObjectContextInitClasses();
}

void qedbCoreUninitClasses() {
  qedbObjectContextUninitClasses();
  qedbUnitsFormatterUninitClasses();
  qedbObjectModelUninitClasses();
  qedbCoreUninitTableClasses();
  QeResBuf::rxUninit();
  QeDbDxfFiler::rxUninit();
  QeDbDwgFiler::rxUninit();
  QeDbFiler::rxUninit();
  QeDbDatabaseReactor::rxUninit();
  QeDbDatabase::rxUninit();
  QeDbObject::rxUninit();
}
