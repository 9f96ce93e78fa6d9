#include "kernel/QeRxModuleCount.h"

#include "kernel/QeError.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxDynamicLinker.h"
#include "kernel/QeRxModule.h"
#include "kernel/QeString.h"

QeRxModule* qeLoadCountedModule(QeRxModule*& current, const QeString& name, QeRxModuleEntryFunc entry) {
  if (!current && !QeIsRuntimeUp()) {
    // No module registry to file it in: the module is this caller's alone.
    QeRxModule* module = entry(name);
    try {
      module->startModule();
    } catch (...) {
      module->destroyModule();
      throw;
    }
  } else if (!current) {
    LoadModuleWithFallback(name, entry);
  }
  if (!current) throw QeError(eQeNotInitializedYet);
  return current;
}

long qeObtainCountedModule(QeRxModule*& current, const QeString& name, QeRxModuleEntryFunc entry) {
  QeRxModule* module = qeLoadCountedModule(current, name, entry);
  module->addRef();
  return module->referenceCount();
}

long qeReleaseCountedModule(QeRxModule*& current) {
  if (!current) throw QeError(eQeNotInitializedYet);
  QeRxModule* module = current;
  module->release();
  const long left = module->referenceCount();
  if (left > 0) return left;
  // Unloading stops the module (which clears its slot) and deletes it.
  if (!QeIsRuntimeUp() || !GetDynamicLinker()->releaseModuleByName(module->registeredName())) {
    // A stop that raises has stopped all the same: the module goes.
    try {
      module->stopModule();
    } catch (...) {
      module->destroyModule();
      current = nullptr;
      throw;
    }
    module->destroyModule();
  }
  current = nullptr;
  return 0;
}
