// Drawings that do not fit in memory: every allocation of this program goes
// through a heap with a ceiling the tests set, and past it fails as an
// exhausted heap does. A load that fails so must fail that drawing alone,
// with a message, and give its memory back.
#include "app/CommandLine.h"
#include "app/LumetraApp.h"
#include "app/LumetraWizard.h"
#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "host/ExFileSearch.h"
#include "host/ExServices.h"
#include "host/ExSystemServices.h"
#include "kernel/QeError.h"
#include "FakeDrawing.h"
#include "TestFiles.h"
#include "tests/LongSweeps.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>

namespace {

// Bytes held through operator new, the most they reached, and the ceiling
// (0: none).
std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};
std::atomic<std::size_t> g_ceiling{0};

void* Allocate(std::size_t size) {
  if (size == 0) size = 1;
  const std::size_t ceiling = g_ceiling.load(std::memory_order_relaxed);
  if (ceiling != 0 && g_live.load(std::memory_order_relaxed) + size > ceiling) return nullptr;
  void* block = std::malloc(size);
  if (!block) return nullptr;
  const std::size_t live = g_live.fetch_add(malloc_usable_size(block), std::memory_order_relaxed) +
                           malloc_usable_size(block);
  std::size_t peak = g_peak.load(std::memory_order_relaxed);
  while (live > peak && !g_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
  return block;
}

void Free(void* block) noexcept {
  if (!block) return;
  g_live.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
  std::free(block);
}

// The heap's ceiling, `bytes` above what is held now, for one scope.
struct Ceiling {
  explicit Ceiling(std::size_t bytes) { g_ceiling = g_live + bytes; }
  ~Ceiling() { g_ceiling = 0; }
};

// The most held above what is held now while `run` runs.
template <class Run>
std::size_t PeakOf(Run&& run) {
  const std::size_t base = g_live;
  g_peak = base;
  run();
  return g_peak - base;
}

std::string Example(const std::string& name) { return std::string(LUMETRA_SOURCE_DIR) + "/examples/" + name; }

std::string Group(int code, const std::string& value) {
  std::string text = std::to_string(code);
  return std::string(3 - std::min<size_t>(3, text.size()), ' ') + text + "\n" + value + "\n";
}

// A release 12 DXF of one block and `count` references to it, each with two
// attributes, as a title-block-heavy drawing has them.
std::string InsertsDrawing(int count) {
  std::string text = Group(0, "SECTION") + Group(2, "HEADER") + Group(9, "$ACADVER") + Group(1, "AC1009") +
                     Group(0, "ENDSEC") + Group(0, "SECTION") + Group(2, "BLOCKS") + Group(0, "BLOCK") +
                     Group(8, "0") + Group(2, "BLK") + Group(70, "2") + Group(10, "0.0") + Group(20, "0.0") +
                     Group(30, "0.0") + Group(3, "BLK") + Group(0, "ATTDEF") + Group(8, "0") + Group(10, "0.0") +
                     Group(20, "0.0") + Group(30, "0.0") + Group(40, "1.0") + Group(1, "def") + Group(3, "p") +
                     Group(2, "T") + Group(70, "0") + Group(0, "ENDBLK") + Group(8, "0") + Group(0, "ENDSEC") +
                     Group(0, "SECTION") + Group(2, "ENTITIES");
  for (int i = 0; i < count; ++i) {
    text += Group(0, "INSERT") + Group(8, "0") + Group(66, "1") + Group(2, "BLK") + Group(10, "0.0") +
            Group(20, "0.0") + Group(30, "0.0");
    for (const char* tag : {"T", "U"})
      text += Group(0, "ATTRIB") + Group(8, "0") + Group(10, "0.0") + Group(20, "0.0") + Group(30, "0.0") +
              Group(40, "1.0") + Group(1, std::string(tag) + std::to_string(i)) + Group(2, tag) + Group(70, "0");
    text += Group(0, "SEQEND") + Group(8, "0");
  }
  return text + Group(0, "ENDSEC") + Group(0, "EOF");
}

struct EngineRun {
  CAttOpenDwg engine;
  ScratchDir dir;
  EngineRun() { engine.StartEngine(); }
  ~EngineRun() { engine.StopEngine(); }

  int Run(std::vector<std::string> args) {
    CLumetraWizard wizard(engine.Opener());
    int status = -1;
    EXPECT_EQ(ParseCommandLine(args, wizard, status), 1);
    return status;
  }
};

}  // namespace

void* operator new(std::size_t size) {
  if (void* block = Allocate(size)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* block) noexcept { Free(block); }
void operator delete[](void* block) noexcept { Free(block); }
void operator delete(void* block, std::size_t) noexcept { Free(block); }
void operator delete[](void* block, std::size_t) noexcept { Free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Free(block); }

// The heap runs out at every stage of a load (reading, binding, the steps
// after it, the unwinding itself): each open fails with the memory named,
// nothing escapes a destructor, and the memory of the half-loaded drawing
// comes back.
TEST(MemoryExhaustion, ALoadThatRunsOutFailsCleanlyAtEveryStage) {
  EngineRun run;
  const std::string drawing = run.dir / "inserts.dxf";
  WriteFile(drawing, InsertsDrawing(300));
  CDrawingOpener& opener = run.engine.Opener();
  opener.Open(drawing);  // what the first load sets up for good is not counted
  const std::size_t base = g_live;
  const std::size_t peak = PeakOf([&] { opener.Open(drawing); });
  ASSERT_GT(peak, 0u);
  constexpr int kSteps = 60;
  // Every fourth ceiling in the gate, each one in a long run.
  const int stride = lumetraLongSweeps() ? 1 : 4;
  int failed = 0;
  int tried = 0;
  for (int step = 0; step < kSteps; step += stride, ++tried) {
    const std::size_t room = peak * step / kSteps;
    std::exception_ptr error;
    {
      Ceiling ceiling(room);
      try {
        opener.Open(drawing);
      } catch (...) {
        error = std::current_exception();
      }
    }
    if (!error) continue;
    ++failed;
    EXPECT_EQ(opener.DescribeError(error), "not enough memory to load the drawing") << "room " << room << " of " << peak;
    // A few of the engine's caches may have grown; the drawing is gone.
    EXPECT_LT(g_live.load(), base + peak / 4) << "room " << room << " of " << peak;
  }
  EXPECT_GT(failed, tried / 2);
  // And the engine still reads it whole.
  EXPECT_NO_THROW(opener.Open(drawing));
}

// A recover runs an audit over what it read: out of memory there, or in
// the paged streams and font search of the later releases, it fails as a
// load does.
TEST(MemoryExhaustion, ARecoverThatRunsOutFailsCleanly) {
  EngineRun run;
  ExServices services;
  services.setSilent(true);
  std::vector<std::string> drawings{Example("doors.dxf")};
  for (const char* name : {"sample_AC1018.dwg", "sample_AC1021.dwg", "sample_AC1024.dwg"}) {
    const std::string path = std::string(LUMETRA_CORPUS_DIR) + "/drawings/" + name;
    if (std::filesystem::exists(path)) drawings.push_back(path);
  }
  for (const std::string& drawing : drawings) {
    auto recover = [&] {
      QeStreamBufPtr stream = ExOpenNativeFile(drawing, 64);
      QeAuditInfo audit;
      audit.setFixing(true);
      QeDbDatabasePtr db;
      db.attach(services.recoverDrawingFile(stream.get(), &audit, QeString()));
      return !db.isNull();
    };
    ASSERT_TRUE(recover()) << drawing;
    const std::size_t peak = PeakOf(recover);
    constexpr int kSteps = 24;
    int failed = 0;
    for (int step = 0; step < kSteps; ++step) {
      Ceiling ceiling(peak * step / kSteps);
      try {
        recover();
      } catch (const std::bad_alloc&) {
        ++failed;
      } catch (const QeError& error) {
        ++failed;
        EXPECT_EQ(error.code(), eQeOutOfMemory) << drawing << ": " << error.description().toUtf8();
      }
    }
    EXPECT_GT(failed, kSteps / 2) << drawing;
  }
}

// The system's fonts searched for while memory is short, as a drawing's
// text styles have them searched: the search fails as the load does, and
// finds the font once there is room. A suite of its own, so that its
// process searches for the first time here.
TEST(MemoryExhaustionFontSearch, FailsAsTheLoadDoes) {
  for (std::size_t room = 64; room <= (std::size_t(16) << 20); room *= 2) {
    Ceiling ceiling(room);
    try {
      ExSystemFontFileIgnoringCase(QeString(u"DEJAVUSANS.TTF"));
      ExSystemFontCatalog();
    } catch (const std::bad_alloc&) {
    }
  }
  const ExFontCatalog& catalog = ExSystemFontCatalog();
  if (!catalog.fontsAvailable) GTEST_SKIP() << "no system fonts";
  EXPECT_FALSE(ExSystemFontFileIgnoringCase(QeString(u"DEJAVUSANS.TTF")).isEmpty());
}

// A folder run in which one drawing does not fit: that drawing fails with
// its name and the memory, the others give their table. Alone, the drawing
// that does not fit leaves an earlier output as it was.
TEST(MemoryExhaustion, TheRunGoesOnPastADrawingThatDoesNotFit) {
  EngineRun run;
  const std::string folder = run.dir / "drawings";
  std::filesystem::create_directory(folder);
  const std::string big = folder + "/a_big.dxf";
  WriteFile(big, InsertsDrawing(4000));
  std::filesystem::copy_file(Example("doors.dxf"), folder + "/b_doors.dxf");
  const std::string out = run.dir / "out.csv";
  const std::string project = Example("doors.pae");

  testing::internal::CaptureStderr();
  const std::size_t small = PeakOf([&] { run.Run({"/F", folder + "/b_doors.dxf", "/C", project, "/O", out, "/T", "CSV"}); });
  const std::size_t large =
      PeakOf([&] { run.Run({"/F", big, "/C", project, "/O", run.dir / "big.csv", "/T", "CSV"}); });
  testing::internal::GetCapturedStderr();
  ASSERT_LT(small * 3, large);
  const std::string table = ReadFile(out);
  ASSERT_NE(table.find("b_doors.dxf,D1,900"), std::string::npos) << table;

  {
    Ceiling ceiling(small * 2);
    testing::internal::CaptureStderr();
    const int status = run.Run({"/F", big, "/C", project, "/O", out, "/T", "CSV"});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, kExitFailed);
    EXPECT_NE(err.find("Open the file " + big + " failed: not enough memory to load the drawing"), std::string::npos)
        << err;
  }
  EXPECT_EQ(ReadFile(out), table);

  std::string err;
  int status = -1;
  {
    Ceiling ceiling(small * 2);
    testing::internal::CaptureStderr();
    status = run.Run({"/D", folder, "/C", project, "/O", out, "/T", "CSV"});
    err = testing::internal::GetCapturedStderr();
  }
  EXPECT_EQ(status, kExitFailed);
  EXPECT_NE(err.find(big), std::string::npos) << err;
  EXPECT_NE(err.find("not enough memory to load the drawing"), std::string::npos) << err;
  EXPECT_EQ(ReadFile(out), table);
}

// A project whose columns all name one block and tag: the run's tables grow
// with the columns, not with their square, in both forms of the run. Where
// they do not fit, the project is named, not a drawing.
TEST(MemoryExhaustion, ColumnsOfOneBlockAndTagTakeMemoryInProportion) {
  constexpr int kColumns = 30000;
  constexpr std::size_t kRoom = std::size_t(64) << 20;  // the square would take 3.6 GB
  constexpr std::size_t kTooLittle = std::size_t(256) << 10;
  ScratchDir dir;
  const std::string project = dir / "p.pae";
  std::string text = "Attribute tag Begin\n";
  std::string row = "a.dxf";
  for (int i = 0; i < kColumns; ++i) {
    text += "MyBlock;ATTINFO;Model Space;Col" + std::to_string(i) + "\n";
    row += ",17";
  }
  WriteFile(project, text + "Attribute tag End\n");
  FakeOpener opener;
  opener.Add("/d/a.dxf", [] { return MakeSampleDocument(SampleForm::kMyBlockOnly); });
  const std::string out = dir / "out.csv";
  const std::string noRoom = "Not enough memory for the 30000 columns of the project " + project;
  // The table's one row, every column filled (a long line: not printed).
  auto filled = [&] {
    const std::string table = ReadFile(out);
    return table.substr(table.find('\n') + 1) == row;
  };

  for (const std::size_t room : {kRoom, kTooLittle}) {
    SCOPED_TRACE(room);
    std::error_code ec;
    std::filesystem::remove(out, ec);
    const int opened = opener.m_opened;
    CLumetraWizard batch(opener);
    ASSERT_TRUE(ReadConfigFile(project, batch));
    batch.m_fileListPage.m_runList = {"/d/a.dxf"};
    batch.m_outputPage.m_outputType = kOutputCsv;
    batch.m_outputPage.m_outputPath = out;
    MessageCapture messages;
    messages.messages.reserve(4);
    int status = -1;
    {
      Ceiling ceiling(room);
      EXPECT_NO_THROW(status = batch.m_finishPage.RunBatchExtraction());
    }
    if (room == kRoom) {
      EXPECT_EQ(status, 0);
      EXPECT_TRUE(messages.messages.empty()) << messages.messages.front();
      EXPECT_TRUE(filled());
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(messages.messages, std::vector<std::string>{noRoom});
      EXPECT_EQ(opener.m_opened, opened);  // no drawing is blamed
      EXPECT_FALSE(FileExists(out));
    }
  }

  for (const std::size_t room : {kRoom, kTooLittle}) {
    SCOPED_TRACE(room);
    std::error_code ec;
    std::filesystem::remove(out, ec);
    CLumetraWizard wizard(opener);
    CFinishPage& finish = wizard.m_finishPage;
    finish.OnInitDialog();
    wizard.m_welcomePage.m_projectPath = project;
    wizard.m_attDefPage.m_list.assign(kColumns, {"MyBlock", "ATTINFO", "Col", "Model Space"});
    wizard.m_fileListPage.m_list = {"/d/a.dxf"};
    wizard.m_outputPage.m_outputType = kOutputCsv;
    wizard.m_outputPage.m_outputPath = out;
    finish.m_logText.reserve(256);
    {
      Ceiling ceiling(room);
      EXPECT_NO_THROW(finish.RunExtraction());
    }
    if (room == kRoom) {
      EXPECT_EQ(finish.m_logText, "The file /d/a.dxf extract finished.");
      EXPECT_TRUE(filled());
    } else {
      EXPECT_EQ(finish.m_logText, noRoom);
      EXPECT_FALSE(FileExists(out));
    }
  }
}
