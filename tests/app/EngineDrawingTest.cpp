// The extraction over the real engine, on the example drawing: model space
// with a door nested in another block, and a title block in each of two
// paper layouts.
#include "app/CommandLine.h"
#include "app/LumetraApp.h"
#include "app/LumetraWizard.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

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

}  // namespace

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
