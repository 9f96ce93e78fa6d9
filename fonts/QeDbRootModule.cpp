#include "fonts/QeDbRootModule.h"

#include "fonts/QeDbFontServices.h"
#include "fonts/QeDbRootClassHook.h"
#include "geometry/QeGeImplPool.h"
#include "kernel/QeError.h"
#include "kernel/QeRxModuleCount.h"

#include <iterator>

namespace {
QeRxModule* g_current = nullptr;

struct RootClass {
  QeDbRootClassFn init = nullptr;
  QeDbRootClassFn uninit = nullptr;
  // The pair the running module registered with; its stop needs it even
  // when the installer has withdrawn its pair since.
  QeDbRootClassFn registeredUninit = nullptr;
};

RootClass g_rootClasses[static_cast<int>(QeDbRootClass::kCount)];

}  // namespace

void qedbRegisterRootClasses() {
  for (RootClass& cls : g_rootClasses) {
    if (!cls.init) continue;
    cls.init();
    cls.registeredUninit = cls.uninit;
  }
}

void qedbUnregisterRootClasses() {
  for (auto it = std::rbegin(g_rootClasses); it != std::rend(g_rootClasses); ++it) {
    QeDbRootClassFn uninit = it->registeredUninit;
    it->registeredUninit = nullptr;
    if (uninit) uninit();
  }
}

void qedbSetRootClassRegistrar(QeDbRootClass cls, QeDbRootClassFn init, QeDbRootClassFn uninit) {
  const auto index = static_cast<unsigned>(cls);
  if (index >= std::size(g_rootClasses)) throw QeError(eQeInvalidInput);
  g_rootClasses[index].init = init;
  g_rootClasses[index].uninit = uninit;
}

void QeDbRootModuleObject::startModule() {
  g_current = this;
  qefontStartModule();
}

void QeDbRootModuleObject::stopModule() {
  qefontStopModule();
  // Recycled geometry cells are given back with the last user of the
  // drawing database; cells still in use stay with their objects.
  qeGePurgeImplPools();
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
