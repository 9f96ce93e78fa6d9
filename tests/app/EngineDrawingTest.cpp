// The extraction over the real engine, on the example drawing: model space
// with a door nested in another block, and a title block in each of two
// paper layouts.
#include "app/CommandLine.h"
#include "app/LumetraApp.h"
#include "app/LumetraWizard.h"
#include "database/core/QeDbObjectModel.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

std::string Example(const std::string& name) { return std::string(LUMETRA_SOURCE_DIR) + "/examples/" + name; }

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

// What the walk learns of a drawing: each layout's references, depth first,
// with the block each inserts, the attributes each holds and their count,
// and the warnings said on the way.
std::string WalkSignature(CDrawingOpener& opener, const std::string& path) {
  std::unique_ptr<CExtractDrawing> drawing = opener.Open(path);
  std::string text;
  std::vector<std::string> layouts{"Model"};
  for (const std::string& name : drawing->PaperSpaceLayoutNames()) layouts.push_back(name);
  for (const std::string& layout : layouts) {
    CExtractDrawing::BlockId block = 0;
    if (!drawing->LayoutBlock(layout, block)) continue;
    std::vector<std::pair<CExtractDrawing::BlockId, int>> pending{{block, 0}};
    while (!pending.empty()) {
      const auto [at, depth] = pending.back();
      pending.pop_back();
      if (depth > 8) continue;
      for (const auto reference : drawing->BlockReferences(at)) {
        const CExtractDrawing::BlockId inserted = drawing->InsertedBlock(reference);
        text += std::string(depth, ' ') + drawing->BlockName(inserted);
        for (const CAttributeText& att : drawing->Attributes(reference, true)) text += " " + att.tag + "=" + att.text;
        text += " " + std::to_string(drawing->AttributeCount(reference, true)) + "\n";
        pending.push_back({inserted, depth + 1});
      }
    }
  }
  for (const std::string& warning : drawing->TakeWarnings()) text += warning + "\n";
  return text;
}

}  // namespace

// References and attributes in memory are read where they lie, without an
// open: the walk learns the same as when each is opened (an overrule in
// force makes every look an open).
TEST(EngineExtraction, ObjectsLookedAtUnopenedGiveWhatTheirOpensGive) {
  EngineRun run;
  std::string text = ReadFile(Example("doors.dxf"));
  // One reference to a block the drawing does not define.
  const std::string pair = "AcDbBlockReference\r\n  2\r\nPAIR\r\n";
  ASSERT_NE(text.find(pair), std::string::npos);
  text.replace(text.find(pair), pair.size(), "AcDbBlockReference\r\n  2\r\nNOSUCH\r\n");
  const std::string undefined = run.dir / "undefined.dxf";
  WriteFile(undefined, text);
  std::vector<std::string> drawings{Example("doors.dxf"), undefined,
                                    std::string(LUMETRA_SOURCE_DIR) + "/tests/app/table_block_cell.dxf"};
  const std::string corpus = CorpusDir();
  if (!corpus.empty() && FileExists(corpus + "/drawings/sample_AC1015.dwg"))
    drawings.push_back(corpus + "/drawings/sample_AC1015.dwg");
  for (const std::string& path : drawings) {
    const std::string unopened = WalkSignature(run.engine.Opener(), path);
    qedbSetOverruling(true);
    std::string opened;
    try {
      opened = WalkSignature(run.engine.Opener(), path);
    } catch (...) {
      qedbSetOverruling(false);
      throw;
    }
    qedbSetOverruling(false);
    EXPECT_EQ(unopened, opened) << path;
    // Some reference holds attributes: the counts are looked at, not all zero.
    EXPECT_TRUE(std::regex_search(opened, std::regex(" [1-9][0-9]*\n"))) << path << "\n" << opened;
  }
}

TEST(EngineExtraction, EveryAttributeOfTheExampleInWalkOrder) {
  EngineRun run;
  std::string out = run.dir / "all.csv";
  ASSERT_EQ(run.Run({"/F", Example("doors.dxf"), "/O", out}), kExitOk);
  EXPECT_EQ(ReadFile(out),
            "Model_DOOR_NUMBER,Model_DOOR_WIDTH,Layout1_TITLE_NAME,Layout1_TITLE_SHEET,Layout2_TITLE_NAME,"
            "Layout2_TITLE_SHEET\n"
            "D1,900,Ground floor,1,First floor,2\n"
            "D2,800,,,,\n"
            "D3,700,,,,\n");
}

TEST(EngineExtraction, ProjectRunOfTheExample) {
  EngineRun run;
  std::string out = run.dir / "doors.csv";
  ASSERT_EQ(run.Run({"/F", Example("doors.dxf"), "/C", Example("doors.pae"), "/O", out, "/T", "CSV"}), kExitOk);
  EXPECT_EQ(ReadFile(out),
            "DwgName,Door,Width,Sheet name,Sheet\n"
            "doors.dxf,D1,900,Ground floor,1\n"
            "doors.dxf,D2,800,First floor,2\n"
            "doors.dxf,D3,700,,");
}

TEST(EngineExtraction, AnUnreadableDrawingFailsAloneWithTheEngineReason) {
  EngineRun run;
  std::string bad = run.dir / "bad.dxf";
  WriteFile(bad, "  0\nSECTION\n  2\nENTITIES\n  0\nINSERT\n  2\n");
  std::string out = run.dir / "out.csv";
  testing::internal::CaptureStderr();
  int status = run.Run({"/F", bad, "/O", out});
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, kExitFailed);
  EXPECT_NE(err.find("bad.dxf"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(out));
}

// The example with a table whose block cell shows a door: the table's block
// is walked like any block, so the door's attributes give their row; a table
// whose own data fail still gives it, with a warning.
TEST(EngineExtraction, ATableBlockCellGivesItsAttributes) {
  EngineRun run;
  const std::string fixture = std::string(LUMETRA_SOURCE_DIR) + "/tests/app/table_block_cell.dxf";
  const std::string expected =
      "Model_DOOR_NUMBER,Model_DOOR_WIDTH,Layout1_TITLE_NAME,Layout1_TITLE_SHEET,Layout2_TITLE_NAME,"
      "Layout2_TITLE_SHEET\n"
      "D1,900,Ground floor,1,First floor,2\n"
      "D2,800,,,,\n"
      "D3,700,,,,\n"
      "T7,650,,,,\n";
  std::string out = run.dir / "table.csv";
  ASSERT_EQ(run.Run({"/F", fixture, "/O", out}), kExitOk);
  EXPECT_EQ(ReadFile(out), expected);

  // Row and column counts no file could hold.
  std::string text = ReadFile(fixture);
  const std::string counts = " 91\n1\n 92\n1\n 93\n";
  ASSERT_NE(text.find(counts), std::string::npos);
  text.replace(text.find(counts), counts.size(), " 91\n99999999\n 92\n99999999\n 93\n");
  const std::string damaged = run.dir / "damaged.dxf";
  WriteFile(damaged, text);
  out = run.dir / "damaged.csv";
  testing::internal::CaptureStderr();
  ASSERT_EQ(run.Run({"/F", damaged, "/O", out}), kExitOk);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(ReadFile(out), expected);
  EXPECT_NE(err.find("AcDbTable(210): Table data (Bad Dxf sequence) not read - kept as block reference"),
            std::string::npos)
      << err;
}
