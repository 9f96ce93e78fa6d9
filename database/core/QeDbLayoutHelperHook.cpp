/*
 * Keeps one installed service pointer in an atomic and resolves it on each lookup, so a caller
 * gets either the installed service or the built-in default, whose operations all throw.
 */
#include "database/core/QeDbLayoutHelperHook.h"

#include <atomic>

#include "kernel/QeError.h"

namespace {
QeDbLayoutHelperService g_default;
std::atomic<QeDbLayoutHelperService*> g_service{nullptr};
}  // namespace

std::unique_ptr<QeGsDevice> QeDbLayoutHelperService::setupLayoutHelper(QeGsDevice*, const QeDbObjectId&,
                                                                       QeDbDatabase*) {
  throw QeError(eQeNotInitializedYet);
}

void QeDbLayoutHelperService::setupPlot(QeRxObject*, QeGsDevice*, QeDbDatabase*) {
  throw QeError(eQeNotInitializedYet);
}

void QeDbLayoutHelperService::zoomActiveViewToExtents(QeRxObject*, QeGsDevice*, QeDbDatabase*, bool) {
  throw QeError(eQeNotInitializedYet);
}

// Only the pointer is swapped. The previous service is not deleted, and a reference fetched
// earlier still leads to it.
void qedbSetLayoutHelperService(QeDbLayoutHelperService* service) { g_service.store(service); }

QeDbLayoutHelperService& qedbLayoutHelperService() {
  QeDbLayoutHelperService* service = g_service.load();
  return service ? *service : g_default;
}
