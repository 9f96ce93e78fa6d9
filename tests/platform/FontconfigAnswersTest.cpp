// The font configuration's answers kept between runs: read back as they
// were kept, dropped when what they depend on changed, a damaged file
// refused whole, and a face looked up through them found as the library
// finds it.
#include "platform/QeFontconfig.h"
#include "platform/QeFontconfigAnswers.h"
#include "platform/QeFontFace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeAll(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

class FontconfigAnswers : public ::testing::Test {
protected:
  void SetUp() override {
    if (!qeFontconfig()) GTEST_SKIP() << "the font configuration library is not installed";
    char pattern[] = "/tmp/font-answers-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
    // In a folder of its own that does not exist yet: made on writing.
    m_file = (m_folder / "cache" / "answers").string();
    qeFontconfigKeepAnswersIn(m_file);
  }
  void TearDown() override {
    // The rest of the suite asks the library itself.
    qeFontconfigKeepAnswersIn(std::string());
    if (!m_folder.empty()) fs::remove_all(m_folder);
  }
  // What a later run of the program would read.
  void nextRun() { qeFontconfigKeepAnswersIn(m_file); }

  fs::path m_folder;
  std::string m_file;
};

TEST_F(FontconfigAnswers, AKeptAnswerIsReadBackUntilASettingTheLibraryReadsChanges) {
  std::vector<std::string> answer;
  EXPECT_FALSE(qeFontconfigKeptAnswer("question", answer));
  // Fields of any bytes: empty, with line breaks, with digits and colons.
  const std::vector<std::string> given{"1", "", "/fonts/a\nb.ttf", "12:34", std::string("\0x", 2)};
  qeFontconfigKeepAnswer("question", given);
  ASSERT_TRUE(qeFontconfigWriteKeptAnswers());

  nextRun();
  ASSERT_TRUE(qeFontconfigKeptAnswer("question", answer));
  EXPECT_EQ(answer, given);
  EXPECT_FALSE(qeFontconfigKeptAnswer("another question", answer));

  // The library's languages come from the environment.
  const char* old = std::getenv("FC_LANG");
  const std::string before = old ? old : "";
  setenv("FC_LANG", (before + "x-other").c_str(), 1);
  nextRun();
  EXPECT_FALSE(qeFontconfigKeptAnswer("question", answer)) << "kept across a changed FC_LANG";
  if (old)
    setenv("FC_LANG", before.c_str(), 1);
  else
    unsetenv("FC_LANG");
  nextRun();
  EXPECT_TRUE(qeFontconfigKeptAnswer("question", answer)) << "the setting is back as it was";
}

TEST_F(FontconfigAnswers, ADamagedFileIsRefusedWholeAndWrittenAnew) {
  qeFontconfigKeepAnswer("first", {"a", "b"});
  qeFontconfigKeepAnswer("second", {"0"});
  ASSERT_TRUE(qeFontconfigWriteKeptAnswers());
  const std::string sound = readAll(m_file);
  ASSERT_FALSE(sound.empty());

  std::vector<std::string> damaged;
  // Cut anywhere, as by a full disk or a run killed while writing.
  for (std::size_t length = 0; length < sound.size(); ++length) damaged.push_back(sound.substr(0, length));
  damaged.push_back(sound + "7:garbage\n");
  damaged.push_back("lumetra font answers 9\n" + sound.substr(sound.find('\n') + 1));
  std::string huge = sound;
  huge.replace(huge.find('\n') + 1, 0, "9:999999999\n");
  damaged.push_back(huge);
  std::string pastTheEnd = sound;
  pastTheEnd.replace(pastTheEnd.rfind("1:b"), 3, "99999:b");
  damaged.push_back(pastTheEnd);
  damaged.push_back(std::string(4096, '\xff'));

  std::vector<std::string> answer;
  for (const std::string& text : damaged) {
    writeAll(m_file, text);
    nextRun();
    EXPECT_FALSE(qeFontconfigKeptAnswer("first", answer) || qeFontconfigKeptAnswer("second", answer))
        << "a damaged file of " << text.size() << " bytes was taken";
  }

  // The next answer kept replaces the damaged file with a sound one.
  qeFontconfigKeepAnswer("third", {"c"});
  ASSERT_TRUE(qeFontconfigWriteKeptAnswers());
  nextRun();
  ASSERT_TRUE(qeFontconfigKeptAnswer("third", answer));
  EXPECT_EQ(answer, std::vector<std::string>{"c"});
  EXPECT_FALSE(qeFontconfigKeptAnswer("first", answer));
}

TEST_F(FontconfigAnswers, AFaceFoundThroughTheKeptAnswersIsTheOneTheLibraryFinds) {
  struct Ask {
    const char* family;
    bool bold, italic;
  };
  // A face by its own name, one in a style, one that a stand-in with its
  // metrics serves, and one no system has.
  const Ask asks[] = {{"DejaVu Sans", false, false},
                      {"DejaVu Sans", true, true},
                      {"Arial", false, false},
                      {"No Such Family Anywhere", false, false}};
  std::vector<QeFontFaceMatch> asked;
  std::vector<bool> found;
  for (const Ask& a : asks) {
    QeFontFaceMatch match;
    found.push_back(qeFontFaceFind(a.family, a.bold, a.italic, match));
    asked.push_back(match);
  }
  QeFontFaceMatch byCharacter;
  const bool characterFound = qeFontFaceForCharacter(U'\u00b1', "DejaVu Sans", byCharacter);
  ASSERT_TRUE(qeFontconfigWriteKeptAnswers());
  ASSERT_NE(readAll(m_file).find(asked[0].path), std::string::npos) << "the answers were not kept";

  nextRun();
  for (std::size_t i = 0; i < std::size(asks); ++i) {
    QeFontFaceMatch match;
    EXPECT_EQ(qeFontFaceFind(asks[i].family, asks[i].bold, asks[i].italic, match), found[i]) << asks[i].family;
    EXPECT_EQ(match.path, asked[i].path) << asks[i].family;
    EXPECT_EQ(match.index, asked[i].index) << asks[i].family;
    EXPECT_EQ(match.family, asked[i].family) << asks[i].family;
    EXPECT_EQ(match.exact, asked[i].exact) << asks[i].family;
    EXPECT_EQ(match.capitalAPerEm, asked[i].capitalAPerEm) << asks[i].family;
  }
  QeFontFaceMatch again;
  EXPECT_EQ(qeFontFaceForCharacter(U'\u00b1', "DejaVu Sans", again), characterFound);
  EXPECT_EQ(again.path, byCharacter.path);
  EXPECT_EQ(again.family, byCharacter.family);
}

TEST(FontconfigAnswersFile, LivesInTheUsersCacheFolderFoundAtTheFirstQuestion) {
  const char* oldCache = std::getenv("XDG_CACHE_HOME");
  const std::string savedCache = oldCache ? oldCache : "";
  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  struct Case {
    const char *cache, *home, *file;
  };
  // A relative cache folder is no folder of the user's (as the desktop's
  // rules have it).
  const Case cases[] = {{"/c", "/h", "/c/lumetra/font-answers"},
                        {"relative", "/h", "/h/.cache/lumetra/font-answers"},
                        {nullptr, "/h", "/h/.cache/lumetra/font-answers"},
                        {nullptr, nullptr, ""}};
  for (const Case& c : cases) {
    c.cache ? setenv("XDG_CACHE_HOME", c.cache, 1) : unsetenv("XDG_CACHE_HOME");
    c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
    EXPECT_EQ(qeFontconfigUserAnswersFile(), c.file) << (c.cache ? c.cache : "(none)");
  }
  if (qeFontconfig()) {
    // The folder is the one the environment names when the first question
    // comes, not when the program asked for the user's cache.
    char pattern[] = "/tmp/font-answers-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    unsetenv("XDG_CACHE_HOME");
    qeFontconfigKeepAnswersInUserCache();
    setenv("XDG_CACHE_HOME", pattern, 1);
    qeFontconfigKeepAnswer("question", {"answer"});
    EXPECT_TRUE(qeFontconfigWriteKeptAnswers());
    EXPECT_TRUE(fs::exists(fs::path(pattern) / "lumetra" / "font-answers"));
    qeFontconfigKeepAnswersIn(std::string());
    fs::remove_all(pattern);
  }
  oldCache ? setenv("XDG_CACHE_HOME", savedCache.c_str(), 1) : unsetenv("XDG_CACHE_HOME");
  oldHome ? setenv("HOME", savedHome.c_str(), 1) : unsetenv("HOME");
}

}  // namespace
