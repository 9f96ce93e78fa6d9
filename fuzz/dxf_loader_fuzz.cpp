// The input is a whole DXF file (text, or binary when it starts with the
// binary sentinel) loaded into a new database. Any QeError is a clean
// failure; anything else (crash, sanitizer report, hang) is a finding.

#include "fileio/dxf/QeDbDxfLoader.h"
#include "fuzz/FuzzEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qefuzz::startEngineOnce();
  std::vector<uint8_t> bytes(data, data + size);
  QeFlatMemStreamPtr stream = QeFlatMemStream::createNew(bytes.data(), bytes.size());
  QeDbDatabasePtr db(new QeDbDatabase(nullptr), kQeAdoptRef);
  try {
    qedxfLoadDatabase(db.get(), stream.get());
  } catch (const QeError&) {
  }
  return 0;
}
