#include "fonts/QeDbRootModule.h"

#include "fonts/QeDbFontServices.h"
#include "kernel/QeRxModuleCount.h"

namespace {
QeRxModule* g_current = nullptr;
}  // namespace

void QeDbRootModuleObject::startModule() {
  g_current = this;
  qefontStartModule();
}

void QeDbRootModuleObject::stopModule() {
  qefontStopModule();
  g_current = nullptr;
}

QeRxModule* QeDbRootModuleEntry(const QeString& requestedName) {
  return QeRxStaticModule<QeDbRootModuleObject>::createModule(requestedName);
}

QeRxModule* loadDbRootModule() {
  QeRxModule* module = qeLoadCountedModule(g_current, QeString(kQeDbRootModuleName), &QeDbRootModuleEntry);
  module->addRef();
  return module;
}

long releaseDbRootModule() { return qeReleaseCountedModule(g_current); }

QeRxModule* qedbRootModule() { return g_current; }
