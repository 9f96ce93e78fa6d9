#pragma once

// System services of the engine: message texts, warnings, module binaries,
// streams. The host derives its own services from this class; the forms here
// are the run-time's base operations.

#include <cstdarg>

#include "kernel/QeError.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

class QeRxModule;

// An entry of the static module map: module name and entry function. The map
// ends with an entry whose name is null.
using QeRxModuleEntryFunc = QeRxModule* (*)(const QeString& requestedName);
struct QeRxStaticModuleEntry
{
  const char16_t* name;
  QeRxModuleEntryFunc entry;
};

// Installs the application's map (kept by pointer, not copied).
void SetStaticModuleMap(const QeRxStaticModuleEntry* pMap);
const QeRxStaticModuleEntry* GetStaticModuleMap();

// Text of a result code: "Unknown message (code: %d)" for codes without a
// table entry, else the table text, filled from args when they are given.
QeString QeBaseFormatMessage(QeResult code, va_list* pArgs);

class QeRxSystemServices : public QeRxObject
{
public:
  // Never fails. args null: the text as it stands.
  virtual QeString formatMessage(QeResult code, va_list* pArgs = nullptr);
  // The host's form does nothing.
  virtual void systemWarning(QeResult code, const QeString& text);
  // An 8-bit-file stream over the named file, or null; not used by the run-time.
  virtual QeRxObjectPtr openStream(const QeString& fileName, unsigned int access, int shareMode, int creationDisposition);
  virtual int ansiCodePageId() const;
  // Braced text of a new random GUID.
  virtual QeString newGuidText();
  // A new module object from the static module map, or null when silent.
  virtual QeRxModule* loadModuleBinary(const QeString& moduleName, bool silent);
  virtual void unloadModuleBinary(QeRxModule* pModule);
  // Trimmed application name plus ".qrm".
  virtual QeString moduleFileFromName(const QeString& appName);

  QeString formatMessageV(QeResult code, ...);
  void systemWarningText(const QeString& text) { systemWarning(0, text); }

protected:
  QeRxSystemServices() = default;
};

using QeRxSystemServicesPtr = QeSmartPtr<QeRxSystemServices>;
