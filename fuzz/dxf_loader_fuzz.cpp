// The input is a whole DXF file (text, or binary when it starts with the
// binary sentinel) loaded into a new database. Any QeError is a clean
// failure; anything else (crash, sanitizer report, hang) is a finding.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "database/core/QeDbDatabase.h"
#include "database/QeDbModule.h"
#include "fileio/QeFileIoModule.h"
#include "fileio/dxf/QeDbDxfLoader.h"
#include "kernel/QeError.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxSystemServices.h"
#include "kernel/QeStreamBuf.h"

namespace {
class FuzzServices : public QeRxSystemServices {};

// The engine stays up for the whole run.
void startOnce() {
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
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  startOnce();
  std::vector<uint8_t> bytes(data, data + size);
  QeFlatMemStreamPtr stream = QeFlatMemStream::createNew(bytes.data(), bytes.size());
  QeDbDatabasePtr db(new QeDbDatabase(nullptr), kQeAdoptRef);
  try {
    qedxfLoadDatabase(db.get(), stream.get());
  } catch (const QeError&) {
  }
  return 0;
}
