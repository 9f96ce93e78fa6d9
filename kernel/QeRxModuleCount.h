#pragma once
// A module kept by counting its users: loaded on the first obtain, unloaded
// on the last release. `current` is the module's own slot, which its start
// sets and its stop clears.

#include "kernel/QeRxSystemServices.h"

class QeRxModule;
class QeString;

// The module, loaded when not yet running; QeError 254 when loading gave none.
QeRxModule* qeLoadCountedModule(QeRxModule*& current, const QeString& name, QeRxModuleEntryFunc entry);
// Loads when needed and counts one more user; answers the count.
long qeObtainCountedModule(QeRxModule*& current, const QeString& name, QeRxModuleEntryFunc entry);
// Counts one user less and unloads at zero; answers the users left.
long qeReleaseCountedModule(QeRxModule*& current);
