// The input is a release 12 or older drawing, read twice through the
// installed load driver: once plainly and once in recover mode. Inputs that
// start with "AC" (as every drawing's version text does) are taken as they
// are, with an R12 version text in front when theirs is another; the others
// are edits to a small drawing written by the engine itself (triples of a
// 16-bit offset and a byte, a last byte cutting it), so that mutations
// reach the tables and entity lists. A QeError is a clean end;
// anything else (crash, sanitizer report, hang) is a finding.

#include "database/core/QeDbHostAppServices.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "fileio/dwg/r12/QeDwgR12FileWriter.h"
#include "fuzz/FuzzEngine.h"

namespace {

// A drawing with a LINE in model space, or nothing when the writer cannot
// make one.
const std::vector<uint8_t>& seedDrawing() {
  static std::vector<uint8_t> bytes;
  static bool made = false;
  if (made) return bytes;
  made = true;
  qefuzz::startEngineOnce();
  try {
    QeDbDatabasePtr db(new QeDbDatabase(nullptr), kQeAdoptRef);
    db->initializeNew(0);
    QeDbObjectPtr space = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
    if (auto* block = dynamic_cast<QeDbBlockTableRecord*>(space.get())) {
      QeSmartPtr<QeDbLine> line = QeDbLine::createObject();
      line->setStartPoint(QeGePoint3d(1.0, 2.0, 0.0));
      line->setEndPoint(QeGePoint3d(4.0, 6.0, 0.0));
      qedbblock::appendEntity(block, line.get());
    }
    space.release();
    QeMemoryStreamPtr stream = QeMemoryStream::createNew();
    qeWriteR12Dwg(db.get(), stream.get());
    bytes.resize(size_t(stream->length()));
    stream->seek(0, 0);
    if (!bytes.empty()) stream->readBytes(bytes.data(), bytes.size());
  } catch (const QeError&) {
    bytes.clear();
  }
  return bytes;
}

void readBoth(const std::vector<uint8_t>& bytes) {
  static const char* const kVersions[] = {"AC1009", "AC1006", "AC1004", "AC1002"};
  qefuzz::readDwgAs(bytes.data(), bytes.size(), kVersions, 4);
  QeAuditInfo info;
  info.setFixing(true);
  qefuzz::readDwgAs(bytes.data(), bytes.size(), kVersions, 4, &info);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t>& seed = seedDrawing();
  const bool drawing = size >= 2 && data[0] == 'A' && data[1] == 'C';
  if (!drawing && !seed.empty()) {
    std::vector<uint8_t> bytes = seed;
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
      const size_t at = (size_t(data[i]) << 8 | data[i + 1]) % bytes.size();
      bytes[at] = data[i + 2];
    }
    // A trailing byte cuts the drawing at that share of its length.
    if (i < size) bytes.resize(bytes.size() * data[i] / 256);
    readBoth(bytes);
    return 0;
  }
  readBoth(std::vector<uint8_t>(data, data + size));
  return 0;
}
