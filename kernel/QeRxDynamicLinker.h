#pragma once

// The dynamic linker: finds modules in the static module map, starts and
// stops them, counts their users and tells reactors about loads and unloads.

#include "kernel/QeRxDictionary.h"
#include "kernel/QeRxModule.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeRxSystemServices.h"
#include "kernel/QeString.h"

class QeRxDLinkerReactor : public QeRxObject
{
  QE_RX_DECLARE_MEMBERS(QeRxDLinkerReactor)

public:
  virtual void moduleWillLoad(const QeString& moduleName) {}
  virtual void moduleLoaded(QeRxModule* pModule) {}
  virtual void moduleLoadAborted(const QeString& moduleName) {}
  virtual void moduleWillUnload(QeRxModule* pModule) {}
  virtual void moduleUnloaded(const QeString& moduleName) {}
  virtual void moduleUnloadAborted(QeRxModule* pModule) {}
};

using QeRxDLinkerReactorPtr = QeSmartPtr<QeRxDLinkerReactor>;

class QeRxDynamicLinker : public QeRxObject
{
  QE_RX_DECLARE_MEMBERS(QeRxDynamicLinker)

public:
  virtual void attachReactor(QeRxDLinkerReactor* pReactor) = 0;
  virtual void detachReactor(QeRxDLinkerReactor* pReactor) = 0;
  // Finds or loads and starts a module; the answer carries a reference.
  virtual QeRxModulePtr obtainModule(const QeString& moduleName, bool silent = false) = 0;
  // Stops and unloads a module nobody uses.
  virtual bool releaseModuleByName(const QeString& moduleName) = 0;
  // True when no module remains.
  virtual bool purgeUnusedModules() = 0;
  virtual QeRxModulePtr loadApplicationModule(const QeString& appName, bool silent = false) = 0;
  virtual QeRxSystemServices* servicesObject() = 0;
  virtual QeRxDictionary* rootDictionary() = 0;
  // Starts a module object and files it; null on failure when silent.
  virtual QeRxModule* initModule(QeRxModule* pModule, bool silent = false) = 0;
  virtual int moduleCount() const = 0;
  virtual QeRxModulePtr findLoadedModule(const QeString& moduleName) const = 0;
  virtual QeRxModulePtr moduleAt(int index, QeString& name) const = 0;
};

using QeRxDynamicLinkerPtr = QeSmartPtr<QeRxDynamicLinker>;

// A new linker over the services (done by the run-time start-up).
QeRxDynamicLinkerPtr QeNewDynamicLinker(QeRxSystemServices* pServices);

// Raises QeError 254 before start-up.
QeRxDynamicLinker* GetDynamicLinker();

// Finds the module, else loads it by the map name of the entry function,
// else creates it with the entry function. No reference is kept for the caller.
QeRxModule* LoadModuleWithFallback(const QeString& moduleName, QeRxModuleEntryFunc pEntry);

// "Locked modules:\n" then "key:count" lines; empty when nothing is loaded.
QeString QeLoadedModulesText();

// Key under which a module name is filed: base name plus ".qrm" when it has
// no extension.
QeString QeRxModuleKey(const QeString& moduleName);
