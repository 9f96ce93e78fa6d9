// Registration of the run-time classes of the database services.

#include "database/core/QeApLongTransactionManager.h"
#include "database/core/QeDbIdBuffer.h"
#include "database/core/QeDbLongTransaction.h"
#include "database/core/QeDbObjectIterator.h"
#include "database/core/QeDbSortentsTable.h"
#include "database/core/QeDbSummaryInfo.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeFileDependency.h"

// Registers the run-time classes of the database services and removes them in exactly the reverse
// order. Whether QeDbXrecord has a descriptor serves as the started flag for both functions, so a
// repeated start, or a stop without a start, does nothing.
void qedbServicesInitClasses() {
  if (QeDbXrecord::desc()) return;  // already started
  QeDbXrecord::rxInit();
  QeDbXrecordIterator::rxInit();
  QeDbObjectIterator::rxInit();
  QeDbDatabaseSummaryInfo::rxInit();
  QeDbSummaryInfoImpl::rxInit();
  QeFileDependencyInfo::rxInit();
  QeFileDependencyManager::rxInit();
  qedbSortentsInitClasses();
  qedbIdBufferInitClasses();
  qedbLongTransactionInitClasses();
  qedbLongTransactionManagerInitClasses();
}

// A class added to the start function needs its counterpart here at the mirrored place;
// QeDbXrecord stays last, since its descriptor is what the guard tests.
void qedbServicesUninitClasses() {
  if (!QeDbXrecord::desc()) return;
  qedbLongTransactionManagerUninitClasses();
  qedbLongTransactionUninitClasses();
  qedbIdBufferUninitClasses();
  qedbSortentsUninitClasses();
  QeFileDependencyManager::rxUninit();
  QeFileDependencyInfo::rxUninit();
  QeDbSummaryInfoImpl::rxUninit();
  QeDbDatabaseSummaryInfo::rxUninit();
  QeDbObjectIterator::rxUninit();
  QeDbXrecordIterator::rxUninit();
  QeDbXrecord::rxUninit();
}
