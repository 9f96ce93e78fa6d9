// Recover mode of R13-R15 drawings over damaged copies of corpus drawings,
// made in memory: the repairs of the file structure, the object map and
// the root tables, and how the run ends when nothing can be read.
#include "RecordingMeter.h"
#include "DwgRecordPatch.h"
#include "RecoverReport.h"

#include "database/core/QeAuditInfo.h"
#include "database/text/QeDbMText.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbFileRecords.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbText.h"
#include "database/entities/curves/QeDbEllipse.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbLayoutManager.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "database/tables/QeDbLinetypeTableRecord.h"
#include "database/tables/QeDbMlineStyle.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "fileio/dwg/QeDwgLoadDriver.h"
#include "fileio/dwg/recover/QeDwgRecover.h"
#include "kernel/QeFormat.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

namespace
{
uint32_t le32(const std::vector<uint8_t>& d, size_t at)
{
  return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}

// Offset in the file header of the address of a locator record.
size_t locatorAddressAt(const std::vector<uint8_t>& d, int id)
{
  const uint32_t n = le32(d, 21);
  for (uint32_t i = 0; i < n; ++i)
    if (d[25 + 9 * i] == id)
      return 25 + 9 * i + 1;
  return 0;
}

struct Record
{
  uint64_t handle;
  size_t offset;
};

// The object map's entries, read plainly.
std::vector<Record> objectMap(const std::vector<uint8_t>& d)
{
  std::vector<Record> records;
  size_t at = le32(d, locatorAddressAt(d, 2));
  for (;;)
  {
    const size_t size = size_t(d[at]) << 8 | d[at + 1];
    const size_t end = at + size;
    at += 2;
    uint64_t handle = 0;
    int64_t offset = 0, total = 0;
    while (at < end)
    {
      uint64_t delta = 0;
      for (int shift = 0;; shift += 7)
      {
        const uint8_t b = d[at++];
        delta |= uint64_t(b & 0x7F) << shift;
        if (!(b & 0x80))
          break;
      }
      int64_t step = 0;
      for (int shift = 0;; shift += 7)
      {
        const uint8_t b = d[at++];
        if (b & 0x80)
        {
          step |= int64_t(b & 0x7F) << shift;
          continue;
        }
        step |= int64_t(b & 0x3F) << shift;
        if (b & 0x40)
          step = -step;
        break;
      }
      handle += delta;
      offset += step;
      total += step;
      records.push_back({handle, size_t(offset)});
    }
    at = end + 2;
    if (total == 0 || size <= 2)
      return records;
  }
}

// The object type of the record at the offset (a BS of 8 bits or 16 bits).
int objectType(const std::vector<uint8_t>& d, size_t offset)
{
  const size_t at = offset + 2;
  const int code = d[at] >> 6;
  if (code == 1)
    return ((d[at] & 0x3F) << 2) | (d[at + 1] >> 6);
  if (code == 0)
    return (((d[at] & 0x3F) << 2) | (d[at + 1] >> 6)) | ((((d[at + 1] & 0x3F) << 2) | (d[at + 2] >> 6)) << 8);
  return code == 2 ? 0 : 256;
}

struct Recovered
{
  QeDbDatabasePtr db;
  Lines report;
  int code = 0;
};
} // namespace

class DwgRecover : public DwgLoadTest
{
public:
  static TextHost& textHost()
  {
    static QeStaticRxObject<TextHost> host;
    return host;
  }

  static void recover(const std::vector<uint8_t>& bytes, Recovered& out)
  {
    out.db = QeDbDatabasePtr(new QeDbDatabase(&textHost()), kQeAdoptRef);
    QeStreamBufPtr stream = dwgMemoryStream(bytes);
    out.report.setFixing(true);
    out.code = dwgResultOf([&] { qedbReadDrawing(out.db.get(), stream.get(), false, &out.report); });
  }

  static int layerCount(QeDbDatabase* db)
  {
    QeDbObjectPtr object;
    if (db->layerTableId().openObject(object) != 0)
      return -1;
    auto* table = dynamic_cast<QeDbSymbolTable*>(object.get());
    if (!table || table->classDescriptor()->className() != u"AcDbLayerTable")
      return -1;
    int n = 0;
    for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table); !it->done(); it->step())
      ++n;
    return n;
  }
};

// What reaches the end of a recovery and what ends it: an intact drawing
// gives only information lines; a file with nothing readable after its
// version text still prints the summary, then "Recovery failed.".
TEST_F(DwgRecover, IntactDrawingReportsNothingAndTooShortFailsWithSummary)
{
  const std::vector<uint8_t> intact = dwgCorpusFile("drawings/sample_R14.dwg");
  if (intact.empty())
    GTEST_SKIP() << "corpus missing";
  Recovered whole;
  recover(intact, whole);
  ASSERT_EQ(whole.code, 0) << whole.report.all();
  EXPECT_EQ(whole.report.lines.front(), "Recover .dwg file.");
  EXPECT_TRUE(whole.report.has("Total errors found during recover: 0.")) << whole.report.all();
  EXPECT_TRUE(whole.report.has("(with errors 0). Invalid objects 0.")) << whole.report.all();

  for (size_t size : {size_t(6), size_t(24), size_t(1000)})
  {
    SCOPED_TRACE(size);
    Recovered cut;
    recover(std::vector<uint8_t>(intact.begin(), intact.begin() + size), cut);
    EXPECT_NE(cut.code, 0);
    ASSERT_FALSE(cut.report.lines.empty());
    EXPECT_EQ(cut.report.lines.back(), "Recovery failed.") << cut.report.all();
    EXPECT_TRUE(cut.report.has("Total errors found during recover:"));
  }
}

// Without audit information a recovery is allowed: it counts and repairs the
// same, only nothing is printed. Handing a recover a null audit information
// is refused, by both recover readers.
TEST_F(DwgRecover, RunsWithoutAuditInformation)
{
  // The recover is a reading controller in its own right, registered once.
  EXPECT_EQ(QeDwgRecover::desc()->parentClass(), QeDwgInController::desc());
  EXPECT_EQ(dwgResultOf([] { QeDwgRecover::rxInit(); }), 312);
  {
    QeSmartPtr<QeDwgRecover> bare(dynamic_cast<QeDwgRecover*>(QeDwgRecover::desc()->newInstance().get()));
    ASSERT_TRUE(bare);
    EXPECT_EQ(dwgResultOf([&] { bare->setAuditInfo(nullptr); }), 20);
  }

  std::vector<uint8_t> bytes = dwgCorpusFile("drawings/sample_2000.dwg");
  if (bytes.empty())
    GTEST_SKIP() << "corpus missing";
  // One damaged line.
  bool damaged = false;
  for (const Record& record : objectMap(bytes))
    if (!damaged && objectType(bytes, record.offset) == 0x13)
    {
      bytes[record.offset + 6] ^= 0x55;
      damaged = true;
    }
  ASSERT_TRUE(damaged);
  size_t entries[2] = {};
  int errors[2] = {};
  for (int withInfo = 0; withInfo < 2; ++withInfo)
  {
    QeDbDatabasePtr db(new QeDbDatabase(&textHost()), kQeAdoptRef);
    QeStreamBufPtr stream = dwgMemoryStream(bytes);
    QeDbFilerControllerPtr reader = createFilerControllerForStream(stream.get(), true);
    auto* recover = dynamic_cast<QeDwgRecover*>(reader.get());
    ASSERT_NE(recover, nullptr);
    Lines report;
    if (withInfo)
      reader->setAuditInfo(&report);
    reader->setDatabase(db.get(), nullptr);
    EXPECT_EQ(dwgResultOf([&] { reader->loadAllObjects(); }), 0);
    entries[withInfo] = recover->objectMap().size();
    errors[withInfo] = recover->errorCount();
    EXPECT_EQ(report.lines.empty(), withInfo == 0);
    qedbSetCurrentController(db.get(), nullptr);
  }
  EXPECT_EQ(entries[0], entries[1]);
  EXPECT_EQ(errors[0], errors[1]);
  EXPECT_GT(errors[0], 0);

}

// Recover findings are counted by the recover alone: the audit
// information's counters are the audit's, so at the recover's summary they
// still stand at zero however much the recover found and repaired.
TEST_F(DwgRecover, FindingsLeaveTheAuditCountersToTheAudit)
{
  std::vector<uint8_t> intact = dwgCorpusFile("drawings/sample_2000.dwg");
  if (intact.empty())
    GTEST_SKIP() << "corpus missing";
  struct Damage
  {
    const char* what;
    void (*apply)(std::vector<uint8_t>&);
  };
  const Damage damages[] = {
    {"a line's data", [](std::vector<uint8_t>& d) {
       for (const Record& record : objectMap(d))
         if (objectType(d, record.offset) == 0x13)
         {
           d[record.offset + 6] ^= 0x55;
           return;
         }
     }},
    {"the map's checksum", [](std::vector<uint8_t>& d) {
       const size_t mapAt = le32(d, locatorAddressAt(d, 2));
       d[mapAt + (size_t(d[mapAt]) << 8 | d[mapAt + 1])] ^= 0xFF;
     }},
    {"the map's locator", [](std::vector<uint8_t>& d) { std::memset(d.data() + locatorAddressAt(d, 2), 0, 4); }},
  };
  for (const Damage& damage : damages)
  {
    SCOPED_TRACE(damage.what);
    std::vector<uint8_t> bytes = intact;
    damage.apply(bytes);
    Recovered out;
    recover(bytes, out);
    ASSERT_EQ(out.code, 0) << out.report.all();
    EXPECT_FALSE(out.report.has("Total errors found during recover: 0.")) << out.report.all();
    EXPECT_EQ(out.report.countersAtSummary, std::make_pair(0, 0)) << out.report.all();
  }
}

// With the file header's map locator lost, the map is read where the second
// header says, to its end: no object is lost and nothing is rebuilt.
TEST_F(DwgRecover, MapAtSecondHeaderAddressIsReadWhole)
{
  for (const char* file : {"drawings/sample_R14.dwg", "drawings/sample_2000.dwg"})
  {
    SCOPED_TRACE(file);
    std::vector<uint8_t> bytes = dwgCorpusFile(file);
    if (bytes.empty())
      GTEST_SKIP() << "corpus missing";
    const size_t intactCount = objectMap(bytes).size();
    const size_t at = locatorAddressAt(bytes, 2);
    std::memset(bytes.data() + at, 0, 4);
    Recovered out;
    recover(bytes, out);
    ASSERT_EQ(out.code, 0) << out.report.all();
    EXPECT_TRUE(out.report.has("ObjectMap section-locator |  | Skip")) << out.report.all();
    EXPECT_FALSE(out.report.has("reconstructed")) << out.report.all();
    EXPECT_TRUE(out.report.has("Total objects in the handle table found " + std::to_string(intactCount) + "."))
      << out.report.all();
  }
}

// A record whose size reads 0 during a rebuild is passed over: the walk
// takes up again at the next record whose CRC checks, so the objects after
// it are found.
TEST_F(DwgRecover, ZeroSizedRecordDoesNotEndTheRebuild)
{
  std::vector<uint8_t> bytes = dwgCorpusFile("drawings/sample_2000.dwg");
  if (bytes.empty())
    GTEST_SKIP() << "corpus missing";
  std::vector<Record> records = objectMap(bytes);
  std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.offset < b.offset; });
  const size_t mapAt = le32(bytes, locatorAddressAt(bytes, 2));
  const size_t mapSize = size_t(bytes[mapAt]) << 8 | bytes[mapAt + 1];
  bytes[mapAt + mapSize] ^= 0xFF;  // the map's CRC broken: rebuilt
  Recovered rebuilt;
  recover(bytes, rebuilt);
  ASSERT_EQ(rebuilt.code, 0) << rebuilt.report.all();
  EXPECT_TRUE(rebuilt.report.has("Handle table (ObjectMap) was reconstructed from objects."));

  const Record& middle = records[records.size() / 2];
  bytes[middle.offset] = 0;
  bytes[middle.offset + 1] = 0;
  Recovered holed;
  recover(bytes, holed);
  ASSERT_EQ(holed.code, 0) << holed.report.all();
  char address[16];
  std::snprintf(address, sizeof(address), "%08X", unsigned(middle.offset));
  EXPECT_TRUE(holed.report.has(std::string("Object at address ") + address + " has invalid size 0 |  | Skip"))
    << holed.report.all();
  // Only the record with no size is missing from the map.
  const auto count = [](const Lines& report) {
    for (const std::string& line : report.lines)
      if (line.rfind("Total objects in the handle table found ", 0) == 0)
        return std::stoi(line.substr(40));
    return -1;
  };
  EXPECT_EQ(count(holed.report), count(rebuilt.report) - 1) << holed.report.all();
}

// An object of another class where the layer table belongs is reported and
// the table is made again on a handle of its own, with every layer record
// of the file; the recovery goes on.
TEST_F(DwgRecover, WrongClassWhereLayerTableBelongsIsReplaced)
{
  std::vector<uint8_t> bytes = dwgCorpusFile("drawings/sample_R14.dwg");
  if (bytes.empty())
    GTEST_SKIP() << "corpus missing";
  Recovered intact;
  recover(bytes, intact);
  ASSERT_EQ(intact.code, 0);
  const int layers = layerCount(intact.db.get());
  ASSERT_GT(layers, 1);

  bool patched = false;
  for (const Record& record : objectMap(bytes))
  {
    if (objectType(bytes, record.offset) != 0x32)
      continue;
    // BS 01 and 8 bits: the type becomes that of a dictionary (0x2A).
    const size_t at = record.offset + 2;
    ASSERT_EQ(bytes[at] >> 6, 1);
    const int type = 0x2A;
    bytes[at] = uint8_t(0x40 | (type >> 2));
    bytes[at + 1] = uint8_t((bytes[at + 1] & 0x3F) | ((type & 3) << 6));
    patched = true;
    break;
  }
  ASSERT_TRUE(patched);
  Recovered out;
  recover(bytes, out);
  ASSERT_EQ(out.code, 0) << out.report.all();
  EXPECT_TRUE(out.report.has("Root object AcDbLayerTable |  | Created")) << out.report.all();
  EXPECT_EQ(layerCount(out.db.get()), layers);
  EXPECT_FALSE(out.report.has("Recovery failed."));
}

namespace
{
// The preview address stored in the file header.
size_t previewAt(const std::vector<uint8_t>& d) { return le32(d, 13); }

// A recover controller bound to a new database and run over the bytes.
struct ControllerRun
{
  QeDbDatabasePtr db;
  QeDbFilerControllerPtr reader;
  Lines report;
  int code = 0;
  QeDwgRecover* recover() const { return dynamic_cast<QeDwgRecover*>(reader.get()); }
};

void runRecover(QeDbHostAppServices& host, const std::vector<uint8_t>& bytes, ControllerRun& run)
{
  run.db = QeDbDatabasePtr(new QeDbDatabase(&host), kQeAdoptRef);
  QeStreamBufPtr stream = dwgMemoryStream(bytes);
  run.reader = createFilerControllerForStream(stream.get(), true);
  ASSERT_NE(run.recover(), nullptr);
  run.report.setFixing(true);
  run.reader->setAuditInfo(&run.report);
  run.reader->setDatabase(run.db.get(), nullptr);
  run.code = dwgResultOf([&] { run.reader->loadAllObjects(); });
  qedbSetCurrentController(run.db.get(), nullptr);
}

std::string summaryLine(const Lines& report, const char* start)
{
  for (const std::string& line : report.lines)
    if (line.rfind(start, 0) == 0)
      return line;
  return std::string();
}

} // namespace

// The preview is read in the run as the ordinary reader reads it; one whose
// sentinels do not match or that lies beyond the file is reported and
// skipped, and every object is read all the same.
TEST_F(DwgRecover, PreviewIsReadOrReportedAndSkipped)
{
  for (const char* file : {"drawings/sample_R14.dwg", "drawings/sample_AC1015.dwg"})
  {
    SCOPED_TRACE(file);
    const std::vector<uint8_t> intact = dwgCorpusFile(file);
    if (intact.empty())
      GTEST_SKIP() << "corpus missing";
    QeDbThumbnailBuffer ordinary;
    {
      QeStreamBufPtr stream = dwgMemoryStream(intact);
      createFilerControllerForStream(stream.get(), false)->loadThumbnail(&ordinary);
    }
    ASSERT_FALSE(ordinary.bmp.empty());
    ControllerRun whole;
    runRecover(textHost(), intact, whole);
    ASSERT_EQ(whole.code, 0) << whole.report.all();
    EXPECT_FALSE(whole.report.has("Preview image")) << whole.report.all();
    // The drawing keeps it, as after an ordinary load.
    const QeDbThumbnailBuffer& read = qedbFileRecords(whole.db.get()).preview;
    EXPECT_EQ(read.header, ordinary.header);
    EXPECT_EQ(read.bmp, ordinary.bmp);
    EXPECT_EQ(read.wmf, ordinary.wmf);
    EXPECT_EQ(read.png, ordinary.png);
    QeDbThumbnailBuffer given;
    whole.reader->loadThumbnail(&given);
    EXPECT_EQ(given.bmp, ordinary.bmp);
    const std::string loaded = summaryLine(whole.report, "Loaded objects ");

    const size_t at = previewAt(intact);
    const uint32_t overall = le32(intact, at + 16);
    struct Damage
    {
      const char* what;
      size_t offset;
      std::vector<uint8_t> bytes;
    };
    const Damage damages[] = {
      {"start sentinel", at, std::vector<uint8_t>(16, 0)},
      {"end sentinel", at + 20 + overall + 3, {0x55}},
      {"address beyond the file", 13, {0x00, 0xFF, 0xFF, 0xFF}},
    };
    for (const Damage& damage : damages)
    {
      SCOPED_TRACE(damage.what);
      std::vector<uint8_t> bytes = intact;
      std::copy(damage.bytes.begin(), damage.bytes.end(), bytes.begin() + long(damage.offset));
      ControllerRun out;
      runRecover(textHost(), bytes, out);
      ASSERT_EQ(out.code, 0) << out.report.all();
      EXPECT_TRUE(out.report.has("Preview image |  | Skip")) << out.report.all();
      EXPECT_TRUE(qedbFileRecords(out.db.get()).preview.bmp.empty());
      EXPECT_EQ(summaryLine(out.report, "Loaded objects "), loaded);
    }
  }
}

// The meter is given three tasks when the map must be rebuilt: the map read,
// the rebuild and the objects, each with its text and limit; no task steps
// past its limit, and an intact drawing's objects fill theirs exactly.
TEST_F(DwgRecover, ProgressMeterTasks)
{
  std::vector<uint8_t> bytes = dwgCorpusFile("drawings/sample_AC1015.dwg");
  if (bytes.empty())
    GTEST_SKIP() << "corpus missing";
  static QeStaticRxObject<MeterHost> host;
  const auto check = [](const RecordingMeter& meter, const std::vector<std::string>& texts) {
    ASSERT_EQ(meter.tasks.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
    {
      const RecordingMeter::Task& task = meter.tasks[i];
      SCOPED_TRACE(task.text);
      EXPECT_EQ(task.text, texts[i]);
      EXPECT_GT(task.limit, 0);
      EXPECT_LE(task.steps, task.limit);
      EXPECT_EQ(task.ends, 1);
      EXPECT_EQ(task.stepsAfterEnd, 0);
    }
  };
  host.meter.tasks.clear();
  ControllerRun intact;
  runRecover(host, bytes, intact);
  ASSERT_EQ(intact.code, 0) << intact.report.all();
  check(host.meter, {"Loading Object Map...", "Recovering objects..."});
  ASSERT_EQ(host.meter.tasks.size(), 2u);
  EXPECT_EQ(host.meter.tasks[1].limit, int32_t(intact.recover()->objectMap().size()));
  EXPECT_EQ(host.meter.tasks[1].steps, host.meter.tasks[1].limit);
  EXPECT_GT(host.meter.tasks[0].steps, 0);

  const size_t mapAt = le32(bytes, locatorAddressAt(bytes, 2));
  const size_t mapSize = size_t(bytes[mapAt]) << 8 | bytes[mapAt + 1];
  bytes[mapAt + mapSize] ^= 0xFF;
  host.meter.tasks.clear();
  ControllerRun rebuilt;
  runRecover(host, bytes, rebuilt);
  ASSERT_EQ(rebuilt.code, 0) << rebuilt.report.all();
  check(host.meter, {"Loading Object Map...", "Loading Object Map from Objects...", "Recovering objects..."});
  ASSERT_EQ(host.meter.tasks.size(), 3u);
  EXPECT_GT(host.meter.tasks[1].steps, 0);
  EXPECT_GT(host.meter.tasks[2].steps, 0);
}

namespace
{
// Layout name -> the block record it is bound to, and back from the block.
// Zeroes the data of the record of the handle (its size kept); false when
// the map lists no such handle.
bool zeroRecord(std::vector<uint8_t>& bytes, uint64_t handle)
{
  bool zeroed = false;
  for (const Record& record : objectMap(bytes))
  {
    if (record.handle != handle)
      continue;
    const size_t size = size_t(bytes[record.offset]) | size_t(bytes[record.offset + 1]) << 8;
    std::fill(bytes.begin() + long(record.offset + 2), bytes.begin() + long(record.offset + 2 + size), 0);
    zeroed = true;
  }
  return zeroed;
}

struct LayoutEntry
{
  std::string name;
  QeDbObjectId layout;
  QeDbObjectId block;
  QeDbObjectId blockNamesLayout;
};

std::vector<LayoutEntry> layoutEntries(QeDbDatabase* db)
{
  std::vector<LayoutEntry> entries;
  QeDbObjectPtr object;
  if (db->layoutDictionaryId().openObject(object) != 0)
    return entries;
  auto* dictionary = dynamic_cast<QeDbDictionary*>(object.get());
  if (!dictionary)
    return entries;
  for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(dictionary); !it->done(); it->next())
  {
    LayoutEntry entry{it->name().toUtf8(), it->objectId(), {}, {}};
    QeDbObjectPtr layoutObject;
    if (entry.layout.openObject(layoutObject) == 0)
      if (auto* layout = dynamic_cast<QeDbLayout*>(layoutObject.get()))
        entry.block = layout->blockTableRecordId();
    QeDbObjectPtr blockObject;
    if (entry.block.openObject(blockObject) == 0)
      if (auto* block = dynamic_cast<QeDbBlockTableRecord*>(blockObject.get()))
        entry.blockNamesLayout = qedbblock::layoutId(block);
    entries.push_back(entry);
  }
  return entries;
}

QeDbObjectId blockNamed(QeDbDatabase* db, const char16_t* name)
{
  QeDbObjectPtr object;
  if (db->blockTableId().openObject(object) != 0)
    return QeDbObjectId();
  auto* table = dynamic_cast<QeDbSymbolTable*>(object.get());
  return table ? table->getIdAt(QeString(name)) : QeDbObjectId();
}
} // namespace

// A paper-space block whose layout is lost gets one, named "Layout%d" from
// the number of layouts left and bound to it both ways, so that the walk of
// the layouts reaches the block again; a name the dictionary holds moves on
// to the next number.
TEST_F(DwgRecover, PaperSpaceBlockWithLostLayoutGetsOne)
{
  std::vector<uint8_t> bytes = dwgCorpusFile("drawings/sample_AC1015.dwg");
  if (bytes.empty())
    GTEST_SKIP() << "corpus missing";
  Recovered intact;
  recover(bytes, intact);
  ASSERT_EQ(intact.code, 0) << intact.report.all();
  const QeDbObjectId block = blockNamed(intact.db.get(), u"*Paper_Space0");
  ASSERT_FALSE(block.isNull());
  uint64_t lostHandle = 0;
  std::vector<std::string> others;
  for (const LayoutEntry& entry : layoutEntries(intact.db.get()))
  {
    if (entry.block == block)
      lostHandle = entry.layout.handle().value();
    else
      others.push_back(entry.name);
  }
  ASSERT_NE(lostHandle, 0u);
  ASSERT_EQ(others.size(), 3u);  // Layout2, Model, MyLayout

  ASSERT_TRUE(zeroRecord(bytes, lostHandle));
  Recovered out;
  recover(bytes, out);
  ASSERT_EQ(out.code, 0) << out.report.all();
  QeDbDatabase* db = out.db.get();
  const QeDbObjectId damagedBlock = blockNamed(db, u"*Paper_Space0");
  std::vector<std::string> names;
  const LayoutEntry* made = nullptr;
  const std::vector<LayoutEntry> entries = layoutEntries(db);
  for (const LayoutEntry& entry : entries)
  {
    names.push_back(entry.name);
    if (entry.block == damagedBlock)
      made = &entry;
  }
  ASSERT_NE(made, nullptr) << out.report.all();
  EXPECT_EQ(made->name, "Layout3");
  EXPECT_EQ(made->blockNamesLayout, made->layout);
  EXPECT_EQ(names.size(), 4u);
  const std::vector<QeDbObjectId> walk = qedblayout::layoutsInWalkOrder(db);
  EXPECT_NE(std::find(walk.begin(), walk.end(), made->layout), walk.end());

  // The count is 4 now; with a layout named Layout4 the next one is Layout5.
  qedblayout::renameLayout(db, QeString(u"MyLayout"), QeString(u"Layout4"));
  QeDbObjectId extra;
  {
    QeDbObjectPtr object = db->blockTableId().openObjectOrThrow(QeDb::kForWrite);
    auto* table = dynamic_cast<QeDbSymbolTable*>(object.get());
    ASSERT_NE(table, nullptr);
    QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::createObject();
    record->setName(QeString(u"*Paper_Space"));
    extra = table->add(record.get());
  }
  const QeDbObjectId layout = qedblayout::createLayoutForBlock(db, QeString(u"Layout4"), extra);
  QeDbObjectPtr object = layout.openObjectOrThrow();
  auto* made5 = dynamic_cast<QeDbLayout*>(object.get());
  ASSERT_NE(made5, nullptr);
  EXPECT_EQ(made5->layoutName().toUtf8(), "Layout5");
  EXPECT_EQ(made5->blockTableRecordId(), extra);
  EXPECT_EQ(made5->tabOrder(), 4);
}

namespace
{
// Reads the bit-coded values of a DWG bit stream, most significant bit
// first, as a class record holds them.
struct BitReader
{
  uint8_t* data;
  size_t bit = 0;
  // Writes a byte's bits at a bit position.
  void put(size_t at, uint8_t value)
  {
    for (int i = 0; i < 8; ++i, ++at)
    {
      const uint8_t mask = uint8_t(0x80 >> (at % 8));
      data[at / 8] = (value >> (7 - i)) & 1 ? data[at / 8] | mask : data[at / 8] & ~mask;
    }
  }
  unsigned bits(int count)
  {
    unsigned v = 0;
    for (int i = 0; i < count; ++i, ++bit)
      v = v << 1 | ((data[bit / 8] >> (7 - bit % 8)) & 1);
    return v;
  }
  unsigned rawShort()
  {
    const unsigned low = bits(8);
    return low | bits(8) << 8;
  }
  unsigned bitShort()
  {
    switch (bits(2))
    {
    case 0: return rawShort();
    case 1: return bits(8);
    case 2: return 0;
    default: return 256;
    }
  }
  // A text without the zero that may end it; lastChar is where its last
  // character stands.
  size_t lastChar = 0;
  std::string text()
  {
    std::string s;
    for (unsigned n = bitShort(); n > 0; --n)
    {
      const size_t at = bit;
      const char c = char(bits(8));
      if (c == 0)
        continue;
      s.push_back(c);
      lastChar = at;
    }
    return s;
  }
};
} // namespace

// A classes section that ends in the middle of a record, while the record's
// DXF name is read: the four classes before it are listed, and the fifth,
// whose names were read, is listed under no number, with the proxy flags
// it had and its DXF name made from its class name.
TEST_F(DwgRecover, ClassWhoseNamesWereReadIsKeptWhenTheSectionBreaks)
{
  std::vector<uint8_t> bytes = dwgCorpusFile("drawings/sample_2000.dwg");
  if (bytes.empty())
    GTEST_SKIP() << "corpus missing";
  const size_t section = le32(bytes, locatorAddressAt(bytes, 1));
  BitReader read{bytes.data() + section + 20};
  struct Class
  {
    unsigned number, flags;
    std::string app, name;
  };
  std::vector<Class> classes;
  for (int i = 0; i < 5; ++i)
  {
    Class c;
    c.number = read.bitShort();
    c.flags = read.bitShort();
    c.app = read.text();
    c.name = read.text();
    classes.push_back(c);
    if (i == 4)
      break;
    read.text();
    read.bits(1);
    read.bitShort();
  }
  // Its last letter changed, the class is one the program does not know:
  // it is kept as described.
  Class& broken = classes.back();
  ASSERT_GT(broken.name.size(), 4u);
  broken.name.back() = 'X';
  read.put(read.lastChar, 'X');
  // The section ends a byte after the fifth class name: too soon for its
  // DXF name.
  const uint32_t size = uint32_t((read.bit + 7) / 8 + 1);
  for (int i = 0; i < 4; ++i)
    bytes[section + 16 + i] = uint8_t(size >> (8 * i));

  Recovered out;
  recover(bytes, out);
  ASSERT_EQ(out.code, 0) << out.report.all();
  EXPECT_TRUE(out.report.has("Classes list |  | Skip")) << out.report.all();
  for (size_t i = 0; i < 4; ++i)
    EXPECT_NE(out.db->classDictionaryLookup(QeString::fromUtf8(classes[i].name)), nullptr) << classes[i].name;
  QeRxClass* kept = out.db->classDictionaryLookup(QeString::fromUtf8(broken.name));
  ASSERT_NE(kept, nullptr) << broken.name << "\n" << out.report.all();
  EXPECT_FALSE(out.report.has("Class " + broken.name + " is missing")) << out.report.all();
  auto* proxy = dynamic_cast<QeProxyClass*>(kept);
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(proxy->dxfClassName().toUtf8(), broken.name.substr(4));
  EXPECT_EQ(proxy->proxyCapabilities(), int(broken.flags));
  EXPECT_EQ(proxy->applicationName().toUtf8(), broken.app);
}

// What an object that cannot be read leaves depends on its class: a
// multiline gives way to an erased text naming it, an xrecord goes for
// good, a line stays as far as it was read. Each record is cut short after
// its handle, so its fields run off the end of its data.
TEST_F(DwgRecover, AnUnreadableObjectIsReplacedRemovedOrKeptByItsClass)
{
  std::vector<uint8_t> bytes = dwgCorpusFile("drawings/sample_2000.dwg");
  if (bytes.empty())
    GTEST_SKIP() << "corpus missing";
  struct Case
  {
    int type;
    const char* className;
    const char* outcome;
    uint64_t handle = 0;
  } cases[] = {{0x2F, "AcDbMline", "Removed"}, {0x4F, "AcDbXrecord", "Removed"}, {0x13, "AcDbLine", "Recover"}};
  for (Case& c : cases)
    for (const Record& record : objectMap(bytes))
      if (objectType(bytes, record.offset) == c.type)
      {
        c.handle = record.handle;
        bytes[record.offset] = 8;  // the type, the bit size and the handle only
        bytes[record.offset + 1] = 0;
        break;
      }
  Recovered out;
  recover(bytes, out);
  ASSERT_EQ(out.code, 0) << out.report.all();
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.className);
    ASSERT_NE(c.handle, 0u);
    char text[64];
    std::snprintf(text, sizeof(text), "Object %s(%llX) has invalid data |  | %s", c.className,
                  static_cast<unsigned long long>(c.handle), c.outcome);
    EXPECT_TRUE(out.report.has(text)) << out.report.all();
  }
  const QeDbObjectId mline = out.db->objectIdOfHandle(QeDbHandle(cases[0].handle));
  QeDbObjectPtr replacement;
  ASSERT_EQ(mline.openObject(replacement, QeDb::kForRead, true), 0);
  auto* note = dynamic_cast<QeDbText*>(replacement.get());
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->textString().toUtf8(), "AcDbMline");
  EXPECT_TRUE(note->isErased());

  QeDbObjectPtr gone;
  EXPECT_NE(out.db->objectIdOfHandle(QeDbHandle(cases[1].handle)).openObject(gone, QeDb::kForRead, true), 0);
  QeDbObjectPtr kept;
  ASSERT_EQ(out.db->objectIdOfHandle(QeDbHandle(cases[2].handle)).openObject(kept), 0);
  EXPECT_EQ(kept->classDescriptor()->className().toUtf8(), "AcDbLine");
}

// A plain load reads the same ellipse, says it could not and leaves it
// erased as the ellipse it is (not a proxy of it); the drawing loads.
TEST_F(DwgRecover, APlainLoadErasesAnEllipseOfNoShape)
{
  const std::vector<uint8_t> intact = dwgCorpusFile("drawings/sample_2000.dwg");
  if (intact.empty())
    GTEST_SKIP() << "corpus missing";
  DwgTestHost& warnings = host();
  warnings.objectWarnings.clear();
  warnings.losses.clear();
  QeDbDatabasePtr db = dwgNewDatabase();
  QeStreamBufPtr stream = dwgMemoryStream(withEllipseRatio(intact, 2.0));
  ASSERT_EQ(dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get(), false, nullptr); }), 0);
  const QeDbObjectId id = db->objectIdOfHandle(QeDbHandle(0x321));
  QeDbObjectPtr object;
  ASSERT_EQ(id.openObject(object, QeDb::kForRead, true), 0);
  EXPECT_NE(dynamic_cast<QeDbEllipse*>(object.get()), nullptr) << object->classDescriptor()->className().toUtf8();
  EXPECT_TRUE(object->isErased());
  int told = 0;
  std::string all;
  for (const std::string& text : warnings.losses)
  {
    told += text.find("AcDbEllipse(321)") != std::string::npos;
    all += text + "\n";
  }
  EXPECT_EQ(told, 1) << all;
}

// A recover keeps the release 2000 sample's ellipse (handle 321) where a
// plain load erases it, and repairs it: a ratio no ellipse can have becomes
// 1 in the audit, a normal leaning on the major axis is set perpendicular
// to it while the ellipse is read (its x turned from 0.0 to 1.0: the
// normal's three codes sit just before the ratio's).
TEST_F(DwgRecover, AnEllipseThePlainLoadErasesIsKeptAndRepaired)
{
  const std::vector<uint8_t> intact = dwgCorpusFile("drawings/sample_2000.dwg");
  if (intact.empty())
    GTEST_SKIP() << "corpus missing";
  struct Case
  {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* report;
    double ratio;
  };
  const Case cases[] = {
    {"ratio 2", withEllipseRatio(intact, 2.0), "Ratio 2.000000 | Not 1e-06..1 | Removed", 1.0},
    {"leaning normal",
     withEllipseRecord(intact,
                       [](std::vector<uint8_t>& b, size_t data, size_t ratioAt) {
                         setBits(b, data, 8 * (ratioAt - data) - 8, 2, 1);
                       }),
     "Normal direction (1 0 1) | Must be perpendicular to Major Axis | Adjusted", 0.6403727385155383},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.bytes.empty());
    Recovered out;
    recover(c.bytes, out);
    ASSERT_EQ(out.code, 0) << out.report.all();
    EXPECT_TRUE(out.report.has(c.report)) << out.report.all();
    QeDbObjectPtr object;
    ASSERT_EQ(out.db->objectIdOfHandle(QeDbHandle(0x321), true).openObject(object), 0) << out.report.all();
    auto* ellipse = dynamic_cast<QeDbEllipse*>(object.get());
    ASSERT_NE(ellipse, nullptr);
    EXPECT_DOUBLE_EQ(ellipse->radiusRatio(), c.ratio);
    EXPECT_TRUE(ellipse->normal().isPerpendicularTo(ellipse->majorAxis()));
    EXPECT_NEAR(ellipse->normal().length(), 1.0, 1e-12);
  }
}

namespace
{
// The handles of a block's entities in their order.
std::vector<uint64_t> entityHandles(QeDbDatabase* db, const QeDbObjectId& blockId)
{
  std::vector<uint64_t> handles;
  QeDbObjectPtr object;
  if (blockId.openObject(object) != 0)
    return handles;
  if (auto* block = dynamic_cast<QeDbBlockTableRecord*>(object.get()))
    for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(block); !it->done(); it->step())
      handles.push_back(it->objectId().handle().value());
  return handles;
}
} // namespace

// Entities their owner lists nowhere while they name it: the release 2000
// sample with the line 6A4 linked on to 756 and 756 back to 6A4, past the
// attributed reference 704 (whose own links still lead from 6A4 to 756);
// and with 704's "has attributes" bit (bit 300 of its stream) cleared, its
// attributes and their end owned by it and listed by nothing. Each goes
// back where its links put it, in a plain load and in a recover alike.
TEST_F(DwgRecover, AnEntityItsOwnerListsNowhereGoesBackWhereItsLinksPutIt)
{
  const std::vector<uint8_t> bytes = dwgCorpusFile("drawings/sample_AC1015.dwg");
  if (bytes.empty())
    GTEST_SKIP() << "corpus missing";
  const std::vector<uint8_t> gap =
      withReferenceRedirected(withObjectHandleBits(bytes, 0x6A4, 48, 8, 0xB2), 0x756, 0x704, 0x6A4, true);
  ASSERT_FALSE(gap.empty());
  const std::vector<uint8_t> noAttributes = withObjectBits(bytes, 0x704, 300, 1, 0);
  ASSERT_FALSE(noAttributes.empty());
  // What the intact file gives: the neighbours of 704 and its attributes.
  Recovered intact;
  recover(bytes, intact);
  ASSERT_EQ(intact.code, 0) << intact.report.all();
  const std::vector<uint64_t> order = entityHandles(intact.db.get(), intact.db->modelSpaceId());
  const auto at = std::find(order.begin(), order.end(), 0x704u);
  ASSERT_TRUE(at != order.begin() && at + 1 != order.end());
  ASSERT_EQ(*(at - 1), 0x6A4u);
  ASSERT_EQ(*(at + 1), 0x756u);
  const auto attributesOf = [](QeDbDatabase* db) {
    std::vector<uint64_t> handles;
    QeDbObjectPtr object;
    if (db->objectIdOfHandle(QeDbHandle(0x704), false).openObject(object) == 0)
      if (auto* reference = dynamic_cast<QeDbBlockReference*>(object.get()))
        for (QeDbObjectIteratorPtr it = reference->attributeIterator(); !it->done(); it->step())
          handles.push_back(it->objectId().handle().value());
    return handles;
  };
  const std::vector<uint64_t> attributes = attributesOf(intact.db.get());
  ASSERT_FALSE(attributes.empty());

  const struct
  {
    const char* name;
    const std::vector<uint8_t>& drawing;
  } cases[] = {
      {"a chain that skips 704 both ways", gap},
      {"a reference that says it has no attributes", noAttributes},
  };
  for (const auto& c : cases)
  {
    for (bool recovering : {false, true})
    {
      SCOPED_TRACE(std::string(c.name) + (recovering ? ", recovered" : ", loaded"));
      Recovered out;
      if (recovering)
      {
        recover(c.drawing, out);
        EXPECT_TRUE(out.report.has("listed nowhere in it: taken back")) << out.report.all();
      }
      else
      {
        out.db = dwgNewDatabase();
        QeStreamBufPtr stream = dwgMemoryStream(c.drawing);
        out.code = dwgResultOf([&] { qedbReadDrawing(out.db.get(), stream.get()); });
      }
      ASSERT_EQ(out.code, 0) << out.report.all();
      EXPECT_EQ(entityHandles(out.db.get(), out.db->modelSpaceId()), order);
      EXPECT_EQ(attributesOf(out.db.get()), attributes);
    }
  }
}

// A block begin that names another owner (the reference code of 4A5's owner
// spoilt) is given back to its record: a recover counts it as one error found
// and fixed, a plain load says it to the host.
TEST_F(DwgRecover, ABlockBeginOfAnotherOwnerIsCountedAsRepaired)
{
  const std::vector<uint8_t> bytes = dwgCorpusFile("drawings/sample_AC1015.dwg");
  if (bytes.empty())
    GTEST_SKIP() << "corpus missing";
  const std::vector<uint8_t> damaged = withObjectHandleBits(bytes, 0x4A5, 0, 4, 6);
  ASSERT_FALSE(damaged.empty());
  Recovered intact;
  recover(bytes, intact);
  ASSERT_EQ(intact.code, 0) << intact.report.all();
  Recovered out;
  recover(damaged, out);
  ASSERT_EQ(out.code, 0) << out.report.all();
  EXPECT_TRUE(out.report.has("BlockBegin owner Id is invalid")) << out.report.all();
  EXPECT_TRUE(out.report.has("| Invalid | Repaired")) << out.report.all();
  EXPECT_EQ(out.report.countersAtSummary.first, intact.report.countersAtSummary.first + 1) << out.report.all();
  EXPECT_EQ(out.report.countersAtSummary.second, intact.report.countersAtSummary.second + 1) << out.report.all();
  QeDbObjectPtr begin;
  ASSERT_EQ(out.db->objectIdOfHandle(QeDbHandle(0x4A5), false).openObject(begin), 0);
  EXPECT_EQ(begin->ownerId().handle().value(), 0x4A4u);
}

// A multi-line text whose normal is not of unit length (3EC's x made 1) is
// made safe as it is read, and a recover says so, as a DXF read does.
TEST_F(DwgRecover, AMultilineTextsNormalMadeSafeIsReported)
{
  const std::vector<uint8_t> bytes = dwgCorpusFile("drawings/sample_AC1014.dwg");
  if (bytes.empty())
    GTEST_SKIP() << "corpus missing";
  const std::vector<uint8_t> damaged = withObjectBits(bytes, 0x3EC, 1641, 2, 1);
  ASSERT_FALSE(damaged.empty());
  Recovered out;
  recover(damaged, out);
  ASSERT_EQ(out.code, 0) << out.report.all();
  EXPECT_TRUE(out.report.has("Normal | Invalid | Normalized")) << out.report.all();
  QeDbObjectPtr text;
  ASSERT_EQ(out.db->objectIdOfHandle(QeDbHandle(0x3EC), false).openObject(text), 0);
  const QeGeVector3d normal = dynamic_cast<QeDbMText*>(text.get())->normal();
  EXPECT_NEAR(normal.length(), 1.0, 1e-12);
}

namespace
{
QeDbObjectId entryOf(const QeDbObjectId& dictionaryId, const char16_t* name)
{
  QeDbObjectPtr object;
  if (dictionaryId.openObject(object) != 0)
    return QeDbObjectId();
  auto* dictionary = dynamic_cast<QeDbDictionary*>(object.get());
  return dictionary ? dictionary->getIdAt(QeString(name)) : QeDbObjectId();
}

QeString recordName(const QeDbObjectId& id)
{
  QeDbObjectPtr object;
  if (id.openObject(object) != 0)
    return QeString(u"(does not open)");
  auto* record = dynamic_cast<QeDbSymbolTableRecord*>(object.get());
  return record ? record->getName() : QeString(u"(no record)");
}

bool tableLists(const QeDbObjectId& tableId, const QeDbObjectId& id)
{
  QeDbObjectPtr object;
  if (tableId.openObject(object) != 0)
    return false;
  auto* table = dynamic_cast<QeDbSymbolTable*>(object.get());
  for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table); table && !it->done(); it->step())
    if (it->getRecordId() == id)
      return true;
  return false;
}
} // namespace

// Each standard object lost from a 2000 drawing comes back, reported as
// made, on the handle the drawing uses for it where it has one: the
// registered application ACAD, the three standard linetypes, layer 0 with
// the Normal plot style, the Standard multiline style and Normal itself.
TEST_F(DwgRecover, LostStandardObjectsAreMadeAgainOnTheirHandles)
{
  const std::vector<uint8_t> intact = dwgCorpusFile("drawings/sample_2000.dwg");
  if (intact.empty())
    GTEST_SKIP() << "corpus missing";
  Recovered whole;
  recover(intact, whole);
  ASSERT_EQ(whole.code, 0) << whole.report.all();
  QeDbDatabase* w = whole.db.get();
  const QeDbObjectId plotStyles = w->plotStyleNameDictionaryId();
  QeDbObjectId normal;
  {
    QeDbObjectPtr object;
    ASSERT_EQ(plotStyles.openObject(object), 0);
    auto* withDefault = dynamic_cast<QeDbDictionaryWithDefault*>(object.get());
    ASSERT_NE(withDefault, nullptr);
    normal = withDefault->defaultId();
  }
  struct Case
  {
    const char* report;
    uint64_t handle;
    std::function<void(QeDbDatabase*, uint64_t)> check;
  } cases[] = {
      {"RegApp ACAD |  | Created", w->regAppAcadId().handle().value(),
       [](QeDbDatabase* db, uint64_t handle) {
         // The first record the table listed could not be read: ACAD takes its place.
         EXPECT_EQ(db->regAppAcadId().handle().value(), handle);
         EXPECT_EQ(recordName(db->regAppAcadId()).toUtf8(), "ACAD");
       }},
      {"LineType ByBlock |  | Created", w->byBlockLinetypeId().handle().value(),
       [](QeDbDatabase* db, uint64_t handle) {
         EXPECT_EQ(db->byBlockLinetypeId().handle().value(), handle);
         EXPECT_EQ(recordName(db->byBlockLinetypeId()).toUtf8(), "ByBlock");
       }},
      {"LineType ByLayer |  | Created", w->byLayerLinetypeId().handle().value(),
       [](QeDbDatabase* db, uint64_t handle) {
         EXPECT_EQ(db->byLayerLinetypeId().handle().value(), handle);
         EXPECT_EQ(recordName(db->byLayerLinetypeId()).toUtf8(), "ByLayer");
       }},
      {"LineType Continuous |  | Created", w->continuousLinetypeId().handle().value(),
       [](QeDbDatabase* db, uint64_t) {
         const QeDbObjectId id = db->continuousLinetypeId();
         EXPECT_EQ(recordName(id).toUtf8(), "Continuous");
         EXPECT_TRUE(tableLists(db->linetypeTableId(), id));
         QeDbObjectPtr object;
         ASSERT_EQ(id.openObject(object), 0);
         auto* linetype = dynamic_cast<QeDbLinetypeRecord*>(object.get());
         ASSERT_NE(linetype, nullptr);
         EXPECT_EQ(linetype->description().toUtf8(), "Solid line");
       }},
      {"Layer Zero |  | Created", w->layerZeroId().handle().value(),
       [normal](QeDbDatabase* db, uint64_t) {
         const QeDbObjectId id = db->layerZeroId();
         EXPECT_EQ(recordName(id).toUtf8(), "0");
         QeDbObjectPtr object;
         ASSERT_EQ(id.openObject(object), 0);
         auto* layer = dynamic_cast<QeDbLayerRecord*>(object.get());
         ASSERT_NE(layer, nullptr);
         EXPECT_EQ(layer->plotStyleNameId().handle().value(), normal.handle().value());
       }},
      {"MLineStyle Standard |  | Created", entryOf(w->mlineStyleDictionaryId(), u"Standard").handle().value(),
       [](QeDbDatabase* db, uint64_t) {
         QeDbObjectPtr object;
         ASSERT_EQ(entryOf(db->mlineStyleDictionaryId(), u"Standard").openObject(object), 0);
         EXPECT_NE(dynamic_cast<QeDbMlineStyle*>(object.get()), nullptr);
       }},
      {"PlotStyle Normal |  | Created", normal.handle().value(),
       [](QeDbDatabase* db, uint64_t handle) {
         QeDbObjectPtr object;
         ASSERT_EQ(db->plotStyleNameDictionaryId().openObject(object), 0);
         auto* withDefault = dynamic_cast<QeDbDictionaryWithDefault*>(object.get());
         ASSERT_NE(withDefault, nullptr);
         EXPECT_EQ(withDefault->defaultId().handle().value(), handle);
         EXPECT_EQ(withDefault->getIdAt(QeString(u"Normal")), withDefault->defaultId());
         QeDbObjectPtr holder;
         ASSERT_EQ(withDefault->defaultId().openObject(holder), 0);
         EXPECT_NE(dynamic_cast<QeDbPlaceHolder*>(holder.get()), nullptr);
       }},
  };
  const std::vector<Record> map = objectMap(intact);
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.report);
    ASSERT_NE(c.handle, 0u);
    std::vector<uint8_t> bytes = intact;
    const auto record =
        std::find_if(map.begin(), map.end(), [&](const Record& r) { return r.handle == c.handle; });
    ASSERT_NE(record, map.end());
    // An unreadable record of a kind a recovery drops: the object is lost.
    const size_t at = record->offset + 2;
    const int xrecord = 0x4F;
    bytes[at] = uint8_t(0x40 | (xrecord >> 2));
    bytes[at + 1] = uint8_t((bytes[at + 1] & 0x3F) | ((xrecord & 3) << 6));
    bytes[record->offset] = 8; // the type, the bit size and the handle only
    bytes[record->offset + 1] = 0;
    Recovered out;
    recover(bytes, out);
    ASSERT_EQ(out.code, 0) << out.report.all();
    EXPECT_TRUE(out.report.has(c.report)) << out.report.all();
    EXPECT_FALSE(whole.report.has(c.report));
    c.check(out.db.get(), c.handle);
  }
}

// A record of another class where the table's records stand (a text style
// the layer table lists) is reported and replaced on its stub by an empty
// record of the table's class with its name, owned by the table.
TEST_F(DwgRecover, ARecordOfAnotherClassInATableIsReplacedByOneOfTheTablesClass)
{
  const std::vector<uint8_t> bytes = dwgCorpusFile("drawings/sample_2000.dwg");
  if (bytes.empty())
    GTEST_SKIP() << "corpus missing";
  ControllerRun run;
  runRecover(textHost(), bytes, run);
  ASSERT_EQ(run.code, 0) << run.report.all();
  QeDbDatabase* db = run.db.get();
  QeDbObjectId layerId;
  {
    QeDbObjectPtr object;
    ASSERT_EQ(db->layerTableId().openObject(object), 0);
    auto* table = dynamic_cast<QeDbSymbolTable*>(object.get());
    for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table); !it->done(); it->step())
      if (it->getRecordId() != db->layerZeroId())
        layerId = it->getRecordId();
  }
  ASSERT_FALSE(layerId.isNull());
  const QeString name = recordName(layerId);
  QeSmartPtr<QeDbTextStyleTableRecord> style = qedbCreateObject<QeDbTextStyleTableRecord>();
  style->setName(name);
  layerId.stub()->bindObject(style.get());
  style = nullptr;
  run.report.lines.clear();
  ASSERT_EQ(dwgResultOf([&] { run.recover()->checkRecordClasses(1); }), 0);
  ASSERT_EQ(run.report.lines.size(), 1u) << run.report.all();
  EXPECT_EQ(run.report.lines[0].rfind("Invalid class type of AcDbTextStyleTableRecord", 0), 0u) << run.report.all();
  EXPECT_NE(run.report.lines[0].find(" | AcDbLayerTableRecord | AcDbLayerTableRecord"), std::string::npos);
  QeDbObjectPtr object;
  ASSERT_EQ(layerId.openObject(object), 0);
  auto* layer = dynamic_cast<QeDbLayerRecord*>(object.get());
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->getName(), name);
  EXPECT_EQ(layer->ownerId(), db->layerTableId());
  // Every other record is of its class: a second check finds nothing.
  object = nullptr;
  run.report.lines.clear();
  run.recover()->checkRecordClasses(1);
  EXPECT_TRUE(run.report.lines.empty()) << run.report.all();
}

// The standard objects step by step: an intact drawing reports nothing; a
// database that lost its own model space id (the header gave none) reports
// it and takes the block table's; a layer 0 made again takes the Normal
// plot style, and anything but a placeholder there ends the step.
TEST_F(DwgRecover, StandardObjectsStepByStep)
{
  const std::vector<uint8_t> bytes = dwgCorpusFile("drawings/sample_2000.dwg");
  if (bytes.empty())
    GTEST_SKIP() << "corpus missing";
  ControllerRun run;
  runRecover(textHost(), bytes, run);
  ASSERT_EQ(run.code, 0) << run.report.all();
  QeDbDatabase* db = run.db.get();
  const QeDbObjectId model = db->modelSpaceId();
  ASSERT_FALSE(model.isNull());
  run.report.lines.clear();
  ASSERT_EQ(dwgResultOf([&] { run.recover()->recoverStandardObjects(); }), 0);
  EXPECT_TRUE(run.report.lines.empty()) << run.report.all();
  db->dbImpl()->m_modelSpaceId = QeDbObjectId();
  ASSERT_EQ(dwgResultOf([&] { run.recover()->recoverStandardObjects(); }), 0);
  EXPECT_EQ(run.report.lines, (std::vector<std::string>{"Model Space |  | Created"})) << run.report.all();
  EXPECT_EQ(db->dbImpl()->m_modelSpaceId, model);

  QeDbObjectId normal;
  {
    QeDbObjectPtr object = db->plotStyleNameDictionaryId().openObjectOrThrow();
    normal = static_cast<QeDbDictionaryWithDefault*>(object.get())->defaultId();
  }
  // Layer 0 refuses an erase: the record is marked erased directly, as a
  // damaged drawing may leave it.
  auto loseLayerZero = [&] {
    QeDbObjectPtr layer = db->layerZeroId().openObjectOrThrow(QeDb::kForWrite);
    layer->impl()->setErasedFlag(true);
  };
  auto setDefault = [&](const QeDbObjectId& id) {
    QeDbObjectPtr object = db->plotStyleNameDictionaryId().openObjectOrThrow(QeDb::kForWrite);
    static_cast<QeDbDictionaryWithDefault*>(object.get())->setDefaultId(id);
  };
  loseLayerZero();
  run.report.lines.clear();
  ASSERT_EQ(dwgResultOf([&] { run.recover()->recoverStandardObjects(); }), 0);
  EXPECT_EQ(run.report.lines, (std::vector<std::string>{"Layer Zero |  | Created"})) << run.report.all();
  {
    QeDbObjectPtr object = db->layerZeroId().openObjectOrThrow();
    auto* layer = dynamic_cast<QeDbLayerRecord*>(object.get());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->layerImpl()->plotStyleNameId, normal);
  }
  loseLayerZero();
  setDefault(db->layerTableId());
  EXPECT_EQ(dwgResultOf([&] { run.recover()->recoverStandardObjects(); }), eQeNotThatKindOfClass);
  setDefault(normal);
}

// The layout a paper-space block gets is named from the count of layouts
// on: with Model, Layout2 and Layout3 the first name tried, Layout3, is
// taken, so it is Layout4.
TEST_F(DwgRecover, ALayoutMadeForAPaperSpaceBlockPassesOverTakenNames)
{
  std::vector<uint8_t> bytes = dwgCorpusFile("drawings/sample_AC1015.dwg");
  if (bytes.empty())
    GTEST_SKIP() << "corpus missing";
  Recovered intact;
  recover(bytes, intact);
  ASSERT_EQ(intact.code, 0) << intact.report.all();
  const QeDbObjectId block = blockNamed(intact.db.get(), u"*Paper_Space0");
  uint64_t lostHandle = 0;
  for (const LayoutEntry& entry : layoutEntries(intact.db.get()))
    if (entry.block == block)
      lostHandle = entry.layout.handle().value();
  ASSERT_NE(lostHandle, 0u);
  ASSERT_TRUE(zeroRecord(bytes, lostHandle));
  ControllerRun run;
  runRecover(textHost(), bytes, run);
  ASSERT_EQ(run.code, 0) << run.report.all();
  QeDbDatabase* db = run.db.get();
  auto names = [&] {
    std::vector<std::string> out;
    for (const LayoutEntry& entry : layoutEntries(db))
      out.push_back(entry.name);
    std::sort(out.begin(), out.end());
    return out;
  };
  // The layout the block got leaves the dictionary again, and another
  // layout takes its name: the count, three, gives a name that is taken.
  ASSERT_EQ(names(), (std::vector<std::string>{"Layout2", "Layout3", "Model", "MyLayout"}));
  {
    QeDbObjectPtr object = db->layoutDictionaryId().openObjectOrThrow(QeDb::kForWrite);
    static_cast<QeDbDictionary*>(object.get())->remove(QeString(u"Layout3"));
  }
  qedblayout::renameLayout(db, QeString(u"MyLayout"), QeString(u"Layout3"));
  ASSERT_EQ(dwgResultOf([&] { run.recover()->recoverPaperSpaceLayouts(); }), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"Layout2", "Layout3", "Layout4", "Model"}));
}
