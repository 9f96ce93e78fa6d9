// The extraction's walk and writer over drawings read through the host's
// recover entry: a damaged copy of a corpus drawing gives the intact
// drawing's table, less the rows of what could not be kept.
#include "app/CommandLine.h"
#include "app/EngineDrawing.h"
#include "app/LumetraApp.h"
#include "app/LumetraWizard.h"
#include "database/core/QeAuditInfo.h"
#include "host/ExServices.h"
#include "kernel/QeError.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

// Drawings opened as the recover entry reads them.
class RecoverServices : public ExServices {
 public:
  QeDbDatabase* openDrawingFile(const QeString& path, bool, bool, int, const QeString& password) override {
    QeStreamBufPtr stream = openFile(path, 0x80000000u);
    if (!stream) throw QeError(eQeFileNotFound);
    QeAuditInfo info;
    return recoverDrawingFile(stream.get(), &info, password);
  }
};

uint32_t Le32(const std::string& d, size_t at) {
  return uint32_t(uint8_t(d[at])) | uint32_t(uint8_t(d[at + 1])) << 8 | uint32_t(uint8_t(d[at + 2])) << 16 |
         uint32_t(uint8_t(d[at + 3])) << 24;
}

// File offsets of the objects of the object map (R13-R2000 layout).
std::vector<size_t> ObjectOffsets(const std::string& d) {
  size_t at = 0;
  const uint32_t n = Le32(d, 21);
  for (uint32_t i = 0; i < n; ++i)
    if (d[25 + 9 * i] == 2) at = Le32(d, 25 + 9 * i + 1);
  std::vector<size_t> offsets;
  for (;;) {
    const size_t size = size_t(uint8_t(d[at])) << 8 | uint8_t(d[at + 1]);
    const size_t end = at + size;
    at += 2;
    int64_t offset = 0, total = 0;
    while (at < end) {
      while (uint8_t(d[at++]) & 0x80) {
      }
      int64_t step = 0;
      for (int shift = 0;; shift += 7) {
        const uint8_t b = uint8_t(d[at++]);
        if (b & 0x80) {
          step |= int64_t(b & 0x7F) << shift;
          continue;
        }
        step |= int64_t(b & 0x3F) << shift;
        if (b & 0x40) step = -step;
        break;
      }
      offset += step;
      total += step;
      offsets.push_back(size_t(offset));
    }
    at = end + 2;
    if (total == 0 || size <= 2) return offsets;
  }
}

// Type of the object at the offset when it is stored in 8 bits, else -1.
int ShortType(const std::string& d, size_t offset) {
  const uint8_t a = uint8_t(d[offset + 2]), b = uint8_t(d[offset + 3]);
  return (a >> 6) == 1 ? ((a & 0x3F) << 2) | (b >> 6) : -1;
}

// The drawing with the data of the first object of the type zeroed: after
// its type (the object stays, read as far as it goes), or whole (nothing of
// it can be read).
std::string Damaged(const std::string& intact, int type, bool whole) {
  for (size_t offset : ObjectOffsets(intact)) {
    if (ShortType(intact, offset) != type) continue;
    std::string copy = intact;
    const size_t size = uint8_t(copy[offset]) | size_t(uint8_t(copy[offset + 1])) << 8;
    const size_t from = offset + 2 + (whole ? 0 : 2);
    std::memset(&copy[from], 0, offset + 2 + size - from);
    return copy;
  }
  return {};
}

}  // namespace

TEST(RecoveredDrawings, DamagedCopiesGiveTheIntactTable) {
  const std::string corpus = CorpusDir();
  RecoverServices services;
  CAttOpenDwg engine;
  engine.SetOpener(std::make_unique<CEngineOpener>(services));
  engine.StartEngine();
  ScratchDir dir;
  MessageCapture messages;
  const auto table = [&](const std::string& path, const std::string& out) {
    CLumetraWizard wizard(engine.Opener());
    int status = -1;
    EXPECT_EQ(ParseCommandLine({"/F", path, "/O", out}, wizard, status), 1);
    EXPECT_EQ(status, kExitOk) << path;
    return ReadFile(out);
  };
  for (const char* name : {"sample_R14.dwg", "sample_2000.dwg"}) {
    SCOPED_TRACE(name);
    const std::string source = corpus.empty() ? std::string() : corpus + "/drawings/" + name;
    if (source.empty() || !FileExists(source)) GTEST_SKIP() << "no corpus";
    const std::string intact = ReadFile(source);
    const std::string expected = table(source, dir / "intact.csv");
    ASSERT_FALSE(expected.empty());
    // A line takes no row: its loss leaves the table as it was. The layer
    // table comes back whole with all its layers.
    for (const auto& [label, type, whole] : {std::make_tuple("line", 0x13, false), std::make_tuple("layers", 0x32, true)}) {
      SCOPED_TRACE(label);
      const std::string damaged = Damaged(intact, type, whole);
      ASSERT_FALSE(damaged.empty());
      const std::string path = dir / (std::string(label) + ".dwg");
      WriteFile(path, damaged);
      EXPECT_EQ(table(path, dir / (std::string(label) + ".csv")), expected);
    }
  }
  engine.StopEngine();
}
