#pragma once
// A module kept by counting its users: loaded on the first obtain, unloaded
// on the last release. `current` is the module's own slot, which its start
// sets and its stop clears.

#include "kernel/QeRxSystemServices.h"

class QeRxClass;
class QeRxModule;
class QeString;

// UnregisterRxClass for a class the class dictionary still holds (this very
// descriptor, wherever it is filed; any class when there is no dictionary).
// False, with nothing touched, when it holds none or another under the name:
// a stopping module learns a class went from under it by the one look-up
// the removal makes anyway.
bool UnregisterRxClassIfFiled(QeRxClass* pClass);

// The module, loaded when not yet running; QeError 254 when loading gave none.
QeRxModule* qeLoadCountedModule(QeRxModule*& current, const QeString& name, QeRxModuleEntryFunc entry);
// Loads when needed and counts one more user; answers the count.
long qeObtainCountedModule(QeRxModule*& current, const QeString& name, QeRxModuleEntryFunc entry);
// Counts one user less and unloads at zero; answers the users left.
long qeReleaseCountedModule(QeRxModule*& current);
