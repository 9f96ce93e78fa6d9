/*
 * Exercises text files, the settings store, the message handler and the opening of a target by the
 * desktop, mostly against real files in a directory made for each test. Results are checked by
 * reading the raw bytes back, not through the class that wrote them. The environment and the
 * message handler belong to the whole process, so the tests that change them put the earlier value
 * back before they end.
 */
#include "platform/MessageBox.h"
#include "platform/Settings.h"
#include "platform/TextFile.h"
#include "tests/platform/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace platform;

namespace {

// Owns a new directory for one test and removes it with its contents at the end of the scope, also
// when an ASSERT leaves the test early.
struct Scratch {
  std::string path;
  Scratch() {
    // mkdtemp writes the final name over the six X's, so the pattern must be a modifiable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "lumetra-platform-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~Scratch() {
    // With an error code, a failed removal is ignored; an exception leaving a destructor would end
    // the program.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// Reads in binary so that line ends can be compared exactly. A file that cannot be opened gives an
// empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

TEST(TextFile, ReadsLfCrlfBomAndLongLines) {
  Scratch dir;
  std::string longLine(100000, 'x');
  {
    std::ofstream out(dir / "t.txt", std::ios::binary);
    // The byte order mark is a literal of its own: a hex escape takes every hex digit that
    // follows, so the f of "first" would join \xBF.
    out << "\xEF\xBB\xBF" << "first\r\nsecond\n\n" << longLine << "\r\nlast";
  }
  CTextFile file;
  ASSERT_TRUE(file.Open(dir / "t.txt", CTextFile::Mode::Read));
  std::vector<std::string> lines;
  std::string line;
  while (file.ReadLine(line)) lines.push_back(line);
  // The empty line is kept, and the last line counts although no line end follows it.
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "", longLine, "last"}));
}

TEST(TextFile, WritesLfAndReportsFailures) {
  Scratch dir;
  CTextFile file;
  ASSERT_TRUE(file.Open(dir / "w.txt", CTextFile::Mode::Write));
  EXPECT_TRUE(file.WriteLine("a"));
  EXPECT_TRUE(file.Write("b"));
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(Slurp(dir / "w.txt"), "a\nb");

  CTextFile missing;
  EXPECT_FALSE(missing.Open(dir / "no/such/folder/x.txt", CTextFile::Mode::Write));
  EXPECT_NE(missing.LastError(), 0);
  EXPECT_FALSE(missing.Write("x"));

  // Linux lets /dev/full be opened but fails writes to it for lack of space. Buffering decides
  // whether Write already notices, so only the result of Close is checked.
  if (std::filesystem::exists("/dev/full")) {
    CTextFile full;
    ASSERT_TRUE(full.Open("/dev/full", CTextFile::Mode::Write));
    full.Write(std::string(1 << 16, 'x'));
    EXPECT_FALSE(full.Close());
  }
}

TEST(TextFile, ReplaceTakesThePlaceOnlyWhenComplete) {
  Scratch dir;
  const std::string path = dir / "table.csv";
  {
    std::ofstream out(path, std::ios::binary);
    out << "old table";
  }
  // Mode 0640 is set beforehand so that the later check shows the replacement taking over the old
  // file's permissions.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_read);
  CTextFile file;
  ASSERT_TRUE(file.Open(path, CTextFile::Mode::Replace));
  EXPECT_TRUE(file.Write("new"));
  EXPECT_EQ(Slurp(path), "old table");  // not before the close
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(Slurp(path), "new");
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read);

  // A write that fails half-way: the earlier file stays, no temporary file
  // is left, and the reason is the system's.
  {
    FileSizeLimit limit(64 << 10);
    CTextFile big;
    ASSERT_TRUE(big.Open(path, CTextFile::Mode::Replace));
    // 64 writes of 4096 bytes make 262144, four times the 65536 given to the limit, so the failure
    // comes part-way and Close has to report it.
    for (int i = 0; i < 64; ++i) big.Write(std::string(4096, 'x'));
    EXPECT_FALSE(big.Close());
    EXPECT_EQ(big.LastError(), EFBIG);
  }
  EXPECT_EQ(Slurp(path), "new");
  // Abandoned without a close: the same.
  {
    CTextFile dropped;
    ASSERT_TRUE(dropped.Open(path, CTextFile::Mode::Replace));
    dropped.Write("half");
  }
  EXPECT_EQ(Slurp(path), "new");
  // One entry means only table.csv is left. This has to be counted before the link below adds a
  // second entry.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), std::filesystem::directory_iterator()), 1);

  // A link is followed: its target is replaced, the link stays a link.
  std::filesystem::create_symlink(path, dir / "link.csv");
  ASSERT_TRUE(file.Open(dir / "link.csv", CTextFile::Mode::Replace));
  file.Write("through the link");
  EXPECT_TRUE(file.Close());
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.csv"));
  EXPECT_EQ(Slurp(path), "through the link");

  // A folder or a missing folder cannot be replaced.
  EXPECT_FALSE(file.Open(dir.path, CTextFile::Mode::Replace));
  EXPECT_EQ(file.LastError(), EISDIR);
  EXPECT_FALSE(file.Open(dir / "no/such/x.csv", CTextFile::Mode::Replace));
  EXPECT_EQ(file.LastError(), ENOENT);
}

TEST(Settings, KeepsOtherKeysAndOddValues) {
  Scratch dir;
  // The Quobrel folder does not exist yet: reading gives an empty value, and the first write has
  // to create it.
  CSettingsStore store(dir / "Quobrel/DWG_DXF_Parvenko.conf");
  EXPECT_EQ(store.Read("ParvenkoDef"), "");
  ASSERT_TRUE(store.Write("83/CX", "640"));
  ASSERT_TRUE(store.Write("ParvenkoDef", "/home/u/p\\roj=1\n.pae"));
  ASSERT_TRUE(store.Write("ParvenkoDef", "/home/u/Ä p.pae"));
  EXPECT_EQ(store.Read("ParvenkoDef"), "/home/u/Ä p.pae");
  EXPECT_EQ(store.Read("83/CX"), "640");
  ASSERT_TRUE(store.Write("ParvenkoDef", "/a\\b\nc"));
  EXPECT_EQ(store.Read("ParvenkoDef"), "/a\\b\nc");
  // Three writes of one key leave one line, and the other key stays. Backslash and line feed are
  // escaped, so a value never spans lines.
  EXPECT_EQ(Slurp(dir / "Quobrel/DWG_DXF_Parvenko.conf"), "[General]\n83/CX=640\nParvenkoDef=/a\\\\b\\nc\n");
  // In a key=value line, a key holding "=" could not be told from the start of its value.
  EXPECT_FALSE(store.Write("bad=key", "x"));
}

TEST(Settings, DefaultPathFollowsXdgConfigHome) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // Copied because setenv may invalidate the text getenv points to; afterwards "old" only tells a
  // variable that was set from one that was not.
  std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
  EXPECT_EQ(CSettingsStore::DefaultPath(), "/tmp/cfg/Quobrel/DWG_DXF_Parvenko.conf");
  setenv("XDG_CONFIG_HOME", "relative/cfg", 1);  // not absolute: ignored
  const char* home = std::getenv("HOME");
  if (home && *home) {
    EXPECT_EQ(CSettingsStore::DefaultPath(), std::string(home) + "/.config/Quobrel/DWG_DXF_Parvenko.conf");
  }
  if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

TEST(MessageBox, HandlerReplacesStderr) {
  std::vector<std::string> seen;
  MessageHandler previous = SetMessageHandler(
      [&](const std::string& text, const std::string&, MessageKind) { seen.push_back(text); });
  ShowMessage("Extract error!");
  // The handler refers to the local "seen", so it must be taken out before that vector goes away.
  SetMessageHandler(previous);
  EXPECT_EQ(seen, (std::vector<std::string>{"Extract error!"}));
  testing::internal::CaptureStderr();
  ShowMessage("Invalid command's parameter");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Invalid command's parameter\n");
}

#include "platform/ShellOpen.h"

#include <chrono>
#include <thread>

TEST(ShellOpen, HandsTheTargetToXdgOpen) {
  Scratch dir;
  {
    std::ofstream script(dir / "xdg-open");
    // The script writes under another name and then renames, so the waiting loop never finds
    // "opened" half written. The quoted "$1" keeps the blank in the path.
    script << "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/opened.tmp\"\n"
              "mv \"$(dirname \"$0\")/opened.tmp\" \"$(dirname \"$0\")/opened\"\n";
  }
  std::filesystem::permissions(dir / "xdg-open", std::filesystem::perms::owner_all);
  const char* oldPath = std::getenv("PATH");
  std::string saved = oldPath ? oldPath : "";
  // The directory goes first so that this xdg-open is found before an installed one; the rest
  // stays because the script needs dirname and mv.
  setenv("PATH", (dir.path + ":" + saved).c_str(), 1);
  bool started = ShellOpen("/out/result file.csv");
  // Restored before the ASSERT, which would leave the test at once on failure.
  setenv("PATH", saved.c_str(), 1);
  ASSERT_TRUE(started);
  // The script runs in its own process, so its result is awaited for about 500 x 10 ms = 5
  // seconds. If it never comes, Slurp gives "" and the comparison fails.
  for (int i = 0; i < 500 && !std::filesystem::exists(dir / "opened"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(Slurp(dir / "opened"), "/out/result file.csv");
  EXPECT_FALSE(ShellOpen(""));
}
