// The extraction's walk and writer over drawings read through the host's
// recover entry: a damaged copy of a corpus drawing gives the intact
// drawing's table, less the rows of what could not be kept.
#include "app/CommandLine.h"
#include "app/EngineDrawing.h"
#include "app/LumetraApp.h"
#include "app/LumetraWizard.h"
#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "host/ExServices.h"
#include "kernel/QeError.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Handles and file offsets of the objects of the object map (R13-R2000
// layout).
std::vector<std::pair<uint64_t, size_t>> ObjectRecords(const std::string& d) {
  size_t at = 0;
  const uint32_t n = Le32(d, 21);
  for (uint32_t i = 0; i < n; ++i)
    if (d[25 + 9 * i] == 2) at = Le32(d, 25 + 9 * i + 1);
  std::vector<std::pair<uint64_t, size_t>> records;
  for (;;) {
    const size_t size = size_t(uint8_t(d[at])) << 8 | uint8_t(d[at + 1]);
    const size_t end = at + size;
    at += 2;
    uint64_t handle = 0;
    int64_t offset = 0, total = 0;
    while (at < end) {
      uint64_t delta = 0;
      for (int shift = 0;; shift += 7) {
        const uint8_t b = uint8_t(d[at++]);
        delta |= uint64_t(b & 0x7F) << shift;
        if (!(b & 0x80)) break;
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
      handle += delta;
      offset += step;
      total += step;
      records.emplace_back(handle, size_t(offset));
    }
    at = end + 2;
    if (total == 0 || size <= 2) return records;
  }
}

std::vector<size_t> ObjectOffsets(const std::string& d) {
  std::vector<size_t> offsets;
  for (const auto& record : ObjectRecords(d)) offsets.push_back(record.second);
  return offsets;
}

// The record's data zeroed, size kept: nothing of the object can be read.
void ZeroRecord(std::string& d, size_t offset) {
  const size_t size = uint8_t(d[offset]) | size_t(uint8_t(d[offset + 1])) << 8;
  std::memset(&d[offset + 2], 0, size);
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
    if (whole) {
      ZeroRecord(copy, offset);
      return copy;
    }
    const size_t size = uint8_t(copy[offset]) | size_t(uint8_t(copy[offset + 1])) << 8;
    std::memset(&copy[offset + 4], 0, size - 2);
    return copy;
  }
  return {};
}

// The engine started over the recover entry, and the table of a drawing
// that the batch run writes.
class RecoveredDrawings : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.SetOpener(std::make_unique<CEngineOpener>(services));
    engine.StartEngine();
  }
  void TearDown() override { engine.StopEngine(); }
  std::string table(const std::string& path, const std::string& out) {
    CLumetraWizard wizard(engine.Opener());
    int status = -1;
    EXPECT_EQ(ParseCommandLine({"/F", path, "/O", out}, wizard, status), 1);
    EXPECT_EQ(status, kExitOk) << path;
    return ReadFile(out);
  }
  RecoverServices services;
  CAttOpenDwg engine;
  ScratchDir dir;
  MessageCapture messages;
};

}  // namespace

TEST_F(RecoveredDrawings, DamagedCopiesGiveTheIntactTable) {
  const std::string corpus = CorpusDir();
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
}

// An R2000 drawing whose paper-space block *Paper_Space0 lost its layout:
// the recover gives the block a layout again, so the walk of the layouts
// reaches it and the table is the intact drawing's.
TEST_F(RecoveredDrawings, PaperSpaceBlockWithLostLayoutGivesTheIntactTable) {
  const std::string corpus = CorpusDir();
  const std::string source = corpus.empty() ? std::string() : corpus + "/drawings/sample_AC1015.dwg";
  if (source.empty() || !FileExists(source)) GTEST_SKIP() << "no corpus";
  // The handle of the block's layout, from an ordinary read.
  uint64_t handle = 0;
  {
    QeSmartPtr<QeDbDatabase> db(services.ExServices::openDrawingFile(QeString::fromUtf8(source)), kQeAdoptRef);
    ASSERT_TRUE(db);
    QeDbObjectPtr tableObject = db->blockTableId().openObjectOrThrow();
    auto* blocks = dynamic_cast<QeDbSymbolTable*>(tableObject.get());
    ASSERT_NE(blocks, nullptr);
    QeDbObjectPtr blockObject = blocks->getIdAt(QeString(u"*Paper_Space0")).openObjectOrThrow();
    auto* block = dynamic_cast<QeDbBlockTableRecord*>(blockObject.get());
    ASSERT_NE(block, nullptr);
    handle = qedbblock::layoutId(block).handle().value();
  }
  const std::string intact = ReadFile(source);
  std::string damaged = intact;
  bool zeroed = false;
  for (const auto& [h, offset] : ObjectRecords(intact))
    if (h == handle) {
      ZeroRecord(damaged, offset);
      zeroed = true;
    }
  ASSERT_TRUE(zeroed);
  const std::string expected = table(source, dir / "intact.csv");
  ASSERT_FALSE(expected.empty());
  WriteFile(dir / "layout.dwg", damaged);
  EXPECT_EQ(table(dir / "layout.dwg", dir / "layout.csv"), expected);
  // The walk reaches the block through its new layout.
  {
    std::unique_ptr<CExtractDrawing> drawing = engine.Opener().Open(dir / "layout.dwg");
    ASSERT_TRUE(drawing);
    const std::vector<std::string> names = drawing->PaperSpaceLayoutNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "Layout3"), names.end());
    CExtractDrawing::BlockId block = 0;
    ASSERT_TRUE(drawing->LayoutBlock("Layout3", block));
    EXPECT_EQ(drawing->BlockName(block), "*Paper_Space0");
  }
}
