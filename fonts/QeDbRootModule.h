#pragma once
// The database-root module ("Vessk_DbRoot.dll"): what every drawing needs
// before any database exists (font classes, the TrueType engine, the font
// table and services, the default graphics context). The database module
// loads it from its start and releases it from its stop; it stays loaded
// while any start is not matched by a stop.

#include "kernel/QeRxModule.h"
#include "kernel/QeString.h"

inline constexpr const char16_t* kQeDbRootModuleName = u"Vessk_DbRoot.dll";

class QeDbRootModuleObject : public QeRxModule {
public:
  void startModule() override;
  void stopModule() override;
};

QeRxModule* QeDbRootModuleEntry(const QeString& requestedName);

// Loads the module when it is not loaded and adds a user.
QeRxModule* loadDbRootModule();
// One user less; the last unloads it. Answers the users left;
// eQeNotInitializedYet when the module is not loaded.
long releaseDbRootModule();
// The classes of the layers above, registered by their installed pairs
// among the fonts' own; the stop removes them in reverse.
void qedbRegisterRootClasses();
void qedbUnregisterRootClasses();
// The running module object, or null.
QeRxModule* qedbRootModule();
