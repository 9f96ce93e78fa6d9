// The input is an R13-R15 drawing (its version text is forced to one of
// those releases) read through the installed load driver into a new
// database. Any QeError is a clean failure; anything else (crash, sanitizer
// report, hang) is a finding. Seed it with the corpus drawings.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/QeDbModule.h"
#include "fileio/QeFileIoModule.h"
#include "kernel/QeError.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxSystemServices.h"
#include "kernel/QeStreamBuf.h"

namespace {
class FuzzServices : public QeRxSystemServices {};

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

const char* const kVersions[] = {"AC1012", "AC1014", "AC1015"};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  startOnce();
  std::vector<uint8_t> bytes(data, data + size);
  if (bytes.size() < 6) bytes.resize(6, 0);
  bool known = false;
  for (const char* version : kVersions) known = known || std::memcmp(bytes.data(), version, 6) == 0;
  if (!known) std::memcpy(bytes.data(), kVersions[(size ? data[size - 1] : 0) % 3], 6);
  QeFlatMemStreamPtr stream = QeFlatMemStream::createNew(bytes.data(), bytes.size());
  QeDbDatabasePtr db(new QeDbDatabase(nullptr), kQeAdoptRef);
  try {
    qedbReadDrawing(db.get(), stream.get());
  } catch (const QeError&) {
  }
  return 0;
}
