#pragma once
// The graphics-system module ("Vessk_Gs.dll"): its start registers the
// run-time classes of the graphics system in a fixed order (the culling
// volumes with their own descriptors, the rest from one table) and holds
// the graphics-interface module; its stop removes them again. A start that
// fails part way removes what it had registered, newest first, so that a
// later start does not find them. Only a view's device obtains the module:
// a run that draws nothing never starts it.

#include "kernel/QeRxModule.h"
#include "kernel/QeString.h"

inline constexpr const char16_t* kQeGsModuleName = u"Vessk_Gs.dll";

class QeGsModuleObject : public QeRxModule {
public:
  // eQeExtendedError when a class is registered already (nothing stays registered).
  void startModule() override;
  // eQeNotInitializedYet when a class is missing.
  void stopModule() override;
};

// The entry function of the static module map.
QeRxModule* QeGsModuleEntry(const QeString& requestedName);

// Obtains the module (loading and starting it on first use) and answers its
// new reference count; releasing drops one reference and unloads it with
// the last. Releasing a module never obtained raises eQeNotInitializedYet.
long qegsObtainModule();
long qegsReleaseModule();
// The running module object, or null.
QeRxModule* qegsCurrentModule();

// The class names in registration order.
int qegsModuleClassCount();
const char16_t* qegsModuleClassName(int index);
// The descriptor the running module registered under the name; null while
// it is not registered.
QeRxClass* qegsModuleClass(const char16_t* name);
// How often the module started in this process.
long qegsModuleStarts();
