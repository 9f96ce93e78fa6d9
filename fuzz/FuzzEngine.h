// What the whole-file entries share: the engine started once for the run,
// and a DWG read with its version text forced to one the entry aims at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "database/QeDbModule.h"
#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFileLoadHook.h"
#include "fileio/QeFileIoModule.h"
#include "kernel/QeError.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxSystemServices.h"
#include "kernel/QeStreamBuf.h"

namespace qefuzz {

class FuzzServices : public QeRxSystemServices {};

// The engine stays up for the whole run.
inline void startEngineOnce() {
  static bool started = false;
  if (started) return;
  started = true;
  static QeSmartPtr<QeRxSystemServices> services;
  services.attach(new QeRxObjectImpl<FuzzServices>());
  InitRuntime(services.get());
  QeRxModule* module = QeDwgModule::createModule(QeString(kQeDbModuleName));
  module->addRef();
  module->startModule();
  qeFileIoInitModule();
}

// Reads the input through the installed load driver into a new database,
// with its first six bytes made one of `versions` unless they are already.
// A QeError is a clean failure.
// With audit information the read is a recover.
inline int readDwgAs(const uint8_t* data, size_t size, const char* const* versions, size_t count,
                     QeAuditInfo* auditInfo = nullptr) {
  startEngineOnce();
  std::vector<uint8_t> bytes(data, data + size);
  if (bytes.size() < 6) bytes.resize(6, 0);
  bool known = false;
  for (size_t i = 0; i < count; ++i) known = known || std::memcmp(bytes.data(), versions[i], 6) == 0;
  if (!known) std::memcpy(bytes.data(), versions[(size ? data[size - 1] : 0) % count], 6);
  QeFlatMemStreamPtr stream = QeFlatMemStream::createNew(bytes.data(), bytes.size());
  QeDbDatabasePtr db(new QeDbDatabase(nullptr), kQeAdoptRef);
  try {
    qedbReadDrawing(db.get(), stream.get(), false, auditInfo);
  } catch (const QeError&) {
  }
  return 0;
}

}  // namespace qefuzz
