#pragma once
// A module kept by counting its users: loaded on the first obtain, unloaded
// on the last release. `current` is the module's own slot, which its start
// sets and its stop clears.

#include "kernel/QeRxSystemServices.h"

class QeRxClass;
class QeRxModule;
class QeString;

// UnregisterRxClass that tells whether the class dictionary still held this
// very descriptor (wherever it is filed): false when it holds none or
// another under the name, the registration released all the same. A class
// registered while there was no dictionary, or removed while there is none,
// is not missing. A stopping module learns a class went from under it by the
// one look-up the removal makes anyway.
bool UnregisterRxClassWasFiled(QeRxClass* pClass);
// Takes this very descriptor out of the class dictionary, found where it was
// filed (by its name only when it lies elsewhere), and leaves the
// registration to UnregisterRxClass, which then answers it was not filed.
// False when the dictionary held it nowhere or it was taken out already. The
// caller holds the descriptor when the dictionary's reference was its last.
bool TakeRxClassOut(QeRxClass* pClass);

// The module, loaded when not yet running; QeError 254 when loading gave none.
QeRxModule* qeLoadCountedModule(QeRxModule*& current, const QeString& name, QeRxModuleEntryFunc entry);
// Loads when needed and counts one more user; answers the count.
long qeObtainCountedModule(QeRxModule*& current, const QeString& name, QeRxModuleEntryFunc entry);
// Counts one user less and unloads at zero; answers the users left.
long qeReleaseCountedModule(QeRxModule*& current);
