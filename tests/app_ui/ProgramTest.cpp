// The program itself in batch mode, for what only a process shows: a run
// that would block, the exit status, the files left behind.
#include "tests/app/TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

struct ProgramRun {
  int status = -1;  // the exit status; -1 when it had to be stopped
  std::string err;
};

// Runs lumetra with the arguments; one that has not ended within the time
// given is stopped (a run blocked on a FIFO would never end).
ProgramRun RunProgram(std::vector<std::string> args, std::chrono::seconds limit = std::chrono::seconds(60)) {
  ProgramRun run;
  ScratchDir scratch;
  const std::string errPath = scratch / "stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::string program = LUMETRA_PROGRAM;
  std::vector<char*> argv{program.data()};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string home = "HOME=" + scratch.Path();
  std::string config = "XDG_CONFIG_HOME=" + (scratch / "config");
  char* envp[] = {home.data(), config.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << program;
    return run;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  } else if (WIFEXITED(status)) {
    run.status = WEXITSTATUS(status);
  }
  run.err = ReadFile(errPath);
  return run;
}

std::string Example(const std::string& name) { return std::string(LUMETRA_SOURCE_DIR) + "/examples/" + name; }

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// A FIFO is never opened as a drawing or a project, however it is given:
// it is refused by name and the run goes on or ends at once.
TEST(Program, AFifoIsRefusedByNameNeverOpened) {
  ScratchDir dir;
  namespace fs = std::filesystem;
  fs::create_directories(dir / "in");
  fs::copy_file(Example("doors.dxf"), dir / "in/doors.dxf");
  const std::string fifo = dir / "in/pipe.dwg";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_EQ(mkfifo((dir / "pipe.pae").c_str(), 0644), 0);

  ProgramRun single = RunProgram({"/F", fifo, "/O", dir / "all.csv"});
  EXPECT_EQ(single.status, 1) << single.err;
  EXPECT_TRUE(Holds(single.err, "Open the file " + fifo + " failed: it is a FIFO, not a drawing file")) << single.err;

  ProgramRun project = RunProgram({"/F", fifo, "/O", dir / "p", "/C", Example("doors.pae"), "/T", "CSV"});
  EXPECT_EQ(project.status, 1) << project.err;
  EXPECT_TRUE(Holds(project.err, "Open the file " + fifo + " failed: it is a FIFO, not a drawing file")) << project.err;

  // Found in a folder: named and failed, the drawing beside it extracted.
  ProgramRun folder = RunProgram({"/D", dir / "in", "/O", dir / "d", "/C", Example("doors.pae"), "/T", "CSV"});
  EXPECT_EQ(folder.status, 1) << folder.err;
  EXPECT_TRUE(Holds(folder.err, "Open the file " + fifo + " failed: it is a FIFO, not a drawing file")) << folder.err;
  EXPECT_TRUE(Holds(ReadFile(dir / "d.csv"), "\ndoors.dxf,")) << ReadFile(dir / "d.csv");

  ProgramRun config = RunProgram({"/F", dir / "in/doors.dxf", "/O", dir / "c", "/C", dir / "pipe.pae"});
  EXPECT_EQ(config.status, 2) << config.err;
  EXPECT_TRUE(Holds(config.err, "Open config file " + (dir / "pipe.pae") + " failed: it is a FIFO")) << config.err;
  EXPECT_FALSE(FileExists(dir / "c.txt"));
}

// Outputs the run may not replace stay as they were, and the status says
// the run failed: a read-only file (for root too), and an earlier table
// when no drawing could be extracted.
TEST(Program, OutputsThatMustStayAreKept) {
  ScratchDir dir;
  namespace fs = std::filesystem;
  const std::string readOnly = dir / "ro.csv";
  WriteFile(readOnly, "kept");
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  ProgramRun ro = RunProgram({"/F", Example("doors.dxf"), "/O", readOnly, "/C", Example("doors.pae"), "/T", "CSV"});
  EXPECT_EQ(ro.status, 1) << ro.err;
  EXPECT_TRUE(Holds(ro.err, "Open export file " + readOnly + " failed! it is read-only")) << ro.err;
  EXPECT_EQ(ReadFile(readOnly), "kept");

  for (const char* type : {"CSV", "XLS", "TXT"}) {
    const std::string old = dir / (std::string("old.") + type);
    WriteFile(old, "the earlier table");
    ProgramRun failed = RunProgram({"/F", dir / "missing.dwg", "/O", old, "/C", Example("doors.pae"), "/T", type});
    EXPECT_EQ(failed.status, 1) << type << failed.err;
    EXPECT_TRUE(Holds(failed.err, "No drawing was extracted: the output " + old + " is left as it was")) << failed.err;
    EXPECT_EQ(ReadFile(old), "the earlier table") << type;
  }
}
