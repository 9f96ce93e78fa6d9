// A folder run over real drawings with a damaged one among them: the
// damaged drawing fails with a line naming it, the others make the table.
// The damaged copies are the dwg_loader fuzz entry's regression inputs.
#include "app/CommandLine.h"
#include "app/LumetraApp.h"
#include "app/LumetraWizard.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Runs the program's own command line over a scratch folder and checks the exit status, the table
// and the messages. FolderRun holds the engine started for its lifetime, and Run sends the
// arguments through a new wizard that opens drawings with that engine.
struct FolderRun {
  CAttOpenDwg engine;
  ScratchDir dir;
  MessageCapture messages;
  FolderRun() { engine.StartEngine(); }
  ~FolderRun() { engine.StopEngine(); }

  int Run(std::vector<std::string> args) {
    CLumetraWizard wizard(engine.Opener());
    int status = -1;
    EXPECT_EQ(ParseCommandLine(args, wizard, status), 1);
    return status;
  }

  std::string Messages() const {
    std::string all;
    for (const auto& m : messages.messages) all += m + "\n";
    return all;
  }
};

}  // namespace

TEST(DamagedDrawings, AFolderRunTablesTheGoodDrawingsAndNamesTheDamagedOne) {
  const std::string corpus = CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "no corpus";
  const std::string regress = std::string(LUMETRA_SOURCE_DIR) + "/fuzz/regress/dwg_loader/";
  for (const char* damaged : {"vx_restore_opens_damaged_viewport_1", "vx_restore_opens_damaged_viewport_2"}) {
    SCOPED_TRACE(damaged);
    // A new FolderRun for each damaged input starts with an empty folder and message list, so the
    // count of one message below belongs to this input alone.
    FolderRun run;
    std::filesystem::create_directories(run.dir / "in");
    std::filesystem::copy_file(corpus + "/drawings/sample_2000.dwg", run.dir / "in/a_good.dwg");
    std::filesystem::copy_file(corpus + "/drawings/sample_2000_ascii.dxf", run.dir / "in/c_good.dxf");
    // The name sorts between the two good ones, so the row of c_good.dxf shows that a run in name
    // order goes on after the failure.
    std::filesystem::copy_file(regress + damaged, run.dir / "in/b_damaged.dwg");
    const std::string project = corpus + "/expected/sample_2000.dwg.pae";
    EXPECT_EQ(run.Run({"/D", run.dir / "in", "/O", run.dir / "p", "/C", project, "/T", "CSV"}), kExitFailed)
        << run.Messages();
    EXPECT_EQ(ReadFile(run.dir / "p.csv"), "DwgName,MyBlock-ATTINFO\na_good.dwg,17\nc_good.dxf,17");
    ASSERT_EQ(run.messages.messages.size(), 1u) << run.Messages();
    // With a start position of 0, rfind matches only at the beginning, so the reason after the
    // colon is left open.
    EXPECT_EQ(run.messages.messages[0].rfind("Open the file " + (run.dir / "in/b_damaged.dwg") + " failed: ", 0), 0u)
        << run.Messages();
  }
}
