/*
 * Checks the text format of .pae projects by writing them from wizard pages or by hand, then
 * reading them back. Two readers are compared: the wizard pages, filled by their own
 * initialisation or by LoadProjectFile, and ReadConfigFile, which fills the column keys and titles
 * of a batch run. Both must take the same attribute rows, though they make up missing titles
 * differently. Tests keep their state in a Fixture, mostly a fresh one for each reader, so that
 * values left by one read cannot satisfy the checks on another. Project files go into the
 * fixture's scratch folder, and only the corpus test needs outside data.
 */
#include "app/LumetraWizard.h"
#include "app/ProjectFile.h"
#include "FakeDrawing.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

using platform::CTextFile;

namespace {

// Serves as expected output, as input and as the text a corpus project must equal, so a change
// here shifts three tests at once.
const char* kSampleProject =
    "Attribute tag Begin\n"
    "MyBlock;ATTINFO;Model Space;MyBlock-ATTINFO\n"
    "Attribute tag End\n"
    "Output File State Begin\n"
    "0\n"
    "Output File State End\n"
    "Extract File Begin\n"
    "Extract File End\n"
    "Extract Out File Begin\n"
    "1\n"
    "out.csv\n"
    ",\n"
    "Extract Out File End\n";

struct Fixture {
  // Members are built in declaration order, and the wizard's constructor takes the opener, so the
  // opener has to stand first.
  FakeOpener opener;
  CLumetraWizard wizard{opener};
  ScratchDir dir;
};

// Sections land in the file in the order of these calls. The function must return void for
// ASSERT_TRUE to compile, and a failed assertion leaves only this helper: the calling test goes
// on.
void WriteProject(CLumetraWizard& w, const std::string& path) {
  CTextFile file;
  ASSERT_TRUE(file.Open(path, CTextFile::Mode::Write));
  w.m_attDefPage.WriteAttributeSection(file);
  w.m_fileListPage.WriteFileSection(file);
  w.m_outputPage.WriteOutputSection(file);
  ASSERT_TRUE(file.Close());
}

// Mode and path are set first because the page initialisations that follow take their rows, files
// and output values from that project.
void OpenInWizard(CLumetraWizard& w, const std::string& path) {
  w.m_welcomePage.m_mode = 1;
  w.m_welcomePage.m_projectPath = path;
  w.m_attDefPage.OnInitDialog();
  w.m_fileListPage.OnInitDialog();
  w.m_outputPage.OnInitDialog();
}

}  // namespace

TEST(ProjectFile, WritesTheFourSectionsInOrder) {
  Fixture f;
  // A row holds block, tag, title, space, while its line in the file is block;tag;space;title.
  // This one becomes "MyBlock;ATTINFO;Model Space;MyBlock-ATTINFO".
  f.wizard.m_attDefPage.m_list = {{"MyBlock", "ATTINFO", "MyBlock-ATTINFO", "Model Space"}};
  f.wizard.m_fileListPage.m_list = {"/d/a.dwg"};
  f.wizard.m_fileListPage.m_saveList = 0;  // "Don't save file list in the project"
  f.wizard.m_outputPage.m_outputType = 1;
  f.wizard.m_outputPage.m_outputPath = "out.csv";
  WriteProject(f.wizard, f.dir / "p.pae");
  EXPECT_EQ(ReadFile(f.dir / "p.pae"), kSampleProject);
}

TEST(ProjectFile, RoundTripKeepsRowsFilesAndOutput) {
  Fixture f;
  auto& w = f.wizard;
  // The second title contains the field separator. It survives because the title is the last field
  // and takes the rest of the line.
  w.m_attDefPage.m_list = {{"R1", "T", "one", "Model Space"},
                           {"R2", "T", "two;half", "Paper Space"},
                           {"R3", "T", "three", "Model Space"}};
  w.m_fileListPage.m_list = {"/d/b.dwg", "/d/a b.dxf"};
  w.m_fileListPage.m_includeFullPath = 1;
  w.m_outputPage.m_outputType = 0;
  w.m_outputPage.m_outputPath = "/out/r.txt";
  // A delimiter made only of blanks must come back with all three, so its line cannot be trimmed
  // on reading.
  w.m_outputPage.m_delimiter = "   ";
  WriteProject(w, f.dir / "p.pae");

  // Opened before the pages exist, and again while they exist: each listed
  // drawing put at the top in turn, the last saved first, both times.
  Fixture g;
  OpenInWizard(g.wizard, f.dir / "p.pae");
  for (int pass = 0; pass < 2; ++pass) {
    // Still three in the second pass: loading again replaces the rows instead of adding to them.
    // The assertion also guards the indexing below.
    ASSERT_EQ(g.wizard.m_attDefPage.m_list.size(), 3u);
    EXPECT_EQ(g.wizard.m_attDefPage.m_list[0].block, "R1");
    EXPECT_EQ(g.wizard.m_attDefPage.m_list[1].title, "two;half");
    EXPECT_EQ(g.wizard.m_attDefPage.m_list[2].block, "R3");
    EXPECT_EQ(g.wizard.m_fileListPage.m_list, (CStringArray{"/d/a b.dxf", "/d/b.dwg"}));
    EXPECT_EQ(g.wizard.m_fileListPage.m_includeFullPath, 1);
    EXPECT_EQ(g.wizard.m_outputPage.m_outputPath, "/out/r.txt");
    EXPECT_EQ(g.wizard.m_outputPage.m_delimiter, "   ");
    // The reload at the end of the first pass supplies what the second pass checks.
    ASSERT_TRUE(g.wizard.m_welcomePage.LoadProjectFile());
  }

  // The batch reader gets the same keys and titles.
  Fixture h;
  ASSERT_TRUE(ReadConfigFile(f.dir / "p.pae", h.wizard));
  // The space text is reduced to a letter in the key: "Model Space" gives M and "Paper Space"
  // gives S.
  EXPECT_EQ(h.wizard.m_attDefPage.m_columnKeys, (CStringArray{"R1-T-M#h%M", "R2-T-S#h%S", "R3-T-M#h%M"}));
  EXPECT_EQ(h.wizard.m_attDefPage.m_columnTitles, (CStringArray{"one", "two;half", "three"}));
  EXPECT_EQ(h.wizard.m_fileListPage.m_includeFullPath, 1);
  EXPECT_EQ(h.wizard.m_outputPage.m_delimiter, "   ");
  // Type and output path of the batch come from the command line, not the project.
  EXPECT_EQ(h.wizard.m_outputPage.m_outputPath, "");
}

TEST(ProjectFile, MissingTitlesAreMadeUpDifferentlyByWizardAndBatch) {
  Fixture f;
  // The lines end in carriage return and line feed. The second row's title is only blanks and
  // counts as missing, and the line without a separator is passed over without ending the section.
  WriteFile(f.dir / "p.pae",
            "Attribute tag Begin\r\n"
            "DOOR;NO;Model Space\r\n"
            "DOOR;NO;Paper Space;   \r\n"
            "no separator here\r\n"
            "DOOR;W;Model Space;Door;Number\r\n"
            "Attribute tag End\r\n");
  Fixture batch;
  ASSERT_TRUE(ReadConfigFile(f.dir / "p.pae", batch.wizard));
  // Made-up batch titles end in the space's letter, here P for paper although the keys use S. The
  // wizard's titles have no such ending, so its first two rows share "DOOR-NO".
  EXPECT_EQ(batch.wizard.m_attDefPage.m_columnTitles, (CStringArray{"DOOR-NO-M", "DOOR-NO-P", "Door;Number"}));

  OpenInWizard(f.wizard, f.dir / "p.pae");
  const auto& list = f.wizard.m_attDefPage.m_list;
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].title, "DOOR-NO");
  EXPECT_EQ(list[1].title, "DOOR-NO");
  EXPECT_EQ(list[1].space, "Paper Space");  // no carriage return left behind
  EXPECT_EQ(list[2].title, "Door;Number");
}

// "DOOR;NO" has one separator where a row needs at least two. Reading stops there, so the valid
// row B after it is lost as well, in both readers.
TEST(ProjectFile, LineWithOneSeparatorStopsTheSection) {
  Fixture f;
  WriteFile(f.dir / "p.pae",
            "Attribute tag Begin\nA;X;Model Space;a\nDOOR;NO\nB;Y;Model Space;b\nAttribute tag End\n"
            "Extract Out File Begin\n2\nout.xls\n;\nExtract Out File End\n");
  MessageCapture messages;
  OpenInWizard(f.wizard, f.dir / "p.pae");
  ASSERT_EQ(f.wizard.m_attDefPage.m_list.size(), 1u);  // the half row is not kept
  EXPECT_EQ(f.wizard.m_attDefPage.m_list[0].block, "A");
  EXPECT_EQ(messages.messages, (std::vector<std::string>{"Attribute definition file failed"}));

  Fixture batch;
  // The batch reader still returns true for a section that stopped early, so its result alone does
  // not show that every row was read.
  ASSERT_TRUE(ReadConfigFile(f.dir / "p.pae", batch.wizard));
  EXPECT_EQ(batch.wizard.m_attDefPage.m_columnTitles, (CStringArray{"a"}));
}

// Only the title loses the blanks around it; a space text is model space
// only when it holds "Model" as written, so an upper-case one is paper
// space. A line that cannot be read is named with its number in the log of
// the run.
TEST(ProjectFile, HandWrittenLinesInTheWizard) {
  Fixture f;
  const std::string path = f.dir / "p.pae";
  WriteFile(path,
            "Attribute tag Begin\n"
            " DOOR ; NO ; Model space ; Door \n"
            "DOOR NO Model Space\n"
            "   \n"
            "DOOR;W;MODEL SPACE\n"
            "DOOR;X\n"
            "Attribute tag End\n");
  MessageCapture messages;
  OpenInWizard(f.wizard, path);
  CAttDefPage& page = f.wizard.m_attDefPage;
  ASSERT_EQ(page.m_list.size(), 2u);
  EXPECT_EQ(page.m_list[0].block, " DOOR ");
  EXPECT_EQ(page.m_list[0].tag, " NO ");
  EXPECT_EQ(page.m_list[0].space, " Model space ");
  EXPECT_EQ(page.m_list[0].title, "Door");
  EXPECT_EQ(page.m_list[1].title, "DOOR-W");
  // The keys checked next belong to the extraction tables, so these are built first from the rows
  // just loaded.
  ASSERT_EQ(page.BuildExtractionTables(), 1);
  EXPECT_EQ(page.m_columnKeys, (CStringArray{" DOOR - NO -M#h%M", "DOOR-W-S#h%S"}));
  // Only the line that stops the section raises a message; the one passed over appears in the log
  // alone.
  EXPECT_EQ(messages.messages, (std::vector<std::string>{"Attribute definition file failed"}));
  EXPECT_EQ(f.wizard.m_finishPage.m_logText,
            "Config file " + path + ", line 3: not an attribute line (block;tag;space[;title]), passed over: "
            "DOOR NO Model Space\n"
            "Config file " + path + ", line 6: an attribute line needs block;tag;space[;title]: DOOR;X");

  // The batch reader takes the same rows.
  Fixture batch;
  ASSERT_TRUE(ReadConfigFile(path, batch.wizard));
  EXPECT_EQ(batch.wizard.m_attDefPage.m_columnKeys, (CStringArray{" DOOR - NO -M#h%M", "DOOR-W-S#h%S"}));
  EXPECT_EQ(batch.wizard.m_attDefPage.m_columnTitles, (CStringArray{"Door", "DOOR-W-P"}));
}

// A drawing may name a block with blanks at its ends: saved and opened
// again, its row still names that block, so its column is still filled.
TEST(ProjectFile, NamesWithBlanksAtTheirEndsSurviveASave) {
  Fixture f;
  // Blanks stand at different ends of block, tag and space, so trimming either side of those
  // fields would break a comparison below.
  const std::vector<CAttListRow> rows = {{" DOOR", "NO ", "Door", "Model Space "}, {"A B", "T", "ab", " Paper Space"}};
  f.wizard.m_attDefPage.m_list = rows;
  WriteProject(f.wizard, f.dir / "p.pae");
  Fixture g;
  OpenInWizard(g.wizard, f.dir / "p.pae");
  ASSERT_EQ(g.wizard.m_attDefPage.m_list.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const CAttListRow& row = g.wizard.m_attDefPage.m_list[i];
    EXPECT_EQ(row.block, rows[i].block);
    EXPECT_EQ(row.tag, rows[i].tag);
    EXPECT_EQ(row.title, rows[i].title);
    EXPECT_EQ(row.space, rows[i].space);
  }
  // Reads into the wizard that already holds the rows; exactly two keys are expected, with nothing
  // doubled.
  ASSERT_TRUE(ReadConfigFile(f.dir / "p.pae", g.wizard));
  EXPECT_EQ(g.wizard.m_attDefPage.m_columnKeys, (CStringArray{" DOOR-NO -M#h%M", "A B-T-S#h%S"}));
}

TEST(ProjectFile, MarkersAnywhereInALineEndSections) {
  Fixture f;
  // The second path has a folder named like the end marker. The section ends at that line, so
  // neither it nor three.dwg is listed.
  WriteFile(f.dir / "p.pae",
            "Extract File Begin\n/d/one.dwg\n/d/Extract File End/two.dwg\n/d/three.dwg\nExtract File End\n");
  OpenInWizard(f.wizard, f.dir / "p.pae");
  EXPECT_EQ(f.wizard.m_fileListPage.m_list, (CStringArray{"/d/one.dwg"}));
}

TEST(ProjectFile, LongLinesStayWhole) {
  Fixture f;
  // The path is 3 + 3000 + 4 = 3007 characters long; a reader working in shorter pieces would cut
  // it or list it as several files.
  std::string longPath = "/d/" + std::string(3000, 'x') + ".dwg";
  WriteFile(f.dir / "p.pae", "Extract File Begin\n" + longPath + "\nExtract File End\n");
  OpenInWizard(f.wizard, f.dir / "p.pae");
  EXPECT_EQ(f.wizard.m_fileListPage.m_list, (CStringArray{longPath}));
}

// The section is read by position: type, path, delimiter. Text that is no number gives type 0, a
// fourth line is ignored, and lines missing at the end leave the earlier values standing.
TEST(ProjectFile, OutputSectionValues) {
  struct Case {
    const char* section;
    int type;
    const char* path;
    const char* delimiter;
  } cases[] = {
      {"2\n/o/x.xls\n\t\t\n", 2, "/o/x.xls", "\t\t"},
      {"abc\n/o/x.txt\n|\nignored\n", 0, "/o/x.txt", "|"},
      {"1\n", 1, "keep", "^"},
  };
  for (const auto& c : cases) {
    Fixture f;
    WriteFile(f.dir / "p.pae", std::string("Attribute tag Begin\nAttribute tag End\nExtract Out File Begin\n") +
                                   c.section + "Extract Out File End\n");
    // LoadProjectFile fills only pages marked as created. No page is initialised here, so the mark
    // is set by hand.
    f.wizard.m_outputPage.m_created = 1;
    // Preset values that differ from those in the cases, so the last case can show that a section
    // holding only a type leaves path and delimiter untouched.
    f.wizard.m_outputPage.m_outputPath = "keep";
    f.wizard.m_outputPage.m_delimiter = "^";
    f.wizard.m_welcomePage.m_projectPath = f.dir / "p.pae";
    ASSERT_TRUE(f.wizard.m_welcomePage.LoadProjectFile());
    EXPECT_EQ(f.wizard.m_outputPage.m_outputType, c.type) << c.section;
    EXPECT_EQ(f.wizard.m_outputPage.m_outputPath, c.path) << c.section;
    EXPECT_EQ(f.wizard.m_outputPage.m_delimiter, c.delimiter) << c.section;
  }
}

TEST(ProjectFile, PagesNotYetCreatedAreLeftAlone) {
  Fixture f;
  WriteFile(f.dir / "p.pae", kSampleProject);
  f.wizard.m_welcomePage.m_projectPath = f.dir / "p.pae";
  // The load succeeds even though no page exists to receive the values.
  ASSERT_TRUE(f.wizard.m_welcomePage.LoadProjectFile());
  EXPECT_TRUE(f.wizard.m_attDefPage.m_list.empty());
  EXPECT_EQ(f.wizard.m_outputPage.m_outputPath, "");
}

TEST(ProjectFile, UnreadableProjectsAreReported) {
  Fixture f;
  MessageCapture messages;
  f.wizard.m_welcomePage.m_projectPath = f.dir / "missing.pae";
  EXPECT_FALSE(f.wizard.m_welcomePage.LoadProjectFile());
  EXPECT_FALSE(ReadConfigFile(f.dir / "missing.pae", f.wizard));
  // One message from each reader, in call order; only the wizard's gives the reason.
  ASSERT_EQ(messages.messages.size(), 2u);
  EXPECT_EQ(messages.messages[0], "Open *.PAE file " + (f.dir / "missing.pae") + " failed: there is no such file");
  EXPECT_EQ(messages.messages[1], "Open config file " + (f.dir / "missing.pae") + " failed");
}

TEST(ProjectFile, CorpusProjectsReadAsConfiguration) {
  std::string corpus = CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "no corpus";
  Fixture f;
  ASSERT_TRUE(ReadConfigFile(corpus + "/expected/sample_AC1015_ascii.dxf.pae", f.wizard));
  EXPECT_EQ(f.wizard.m_attDefPage.m_columnTitles,
            (CStringArray{"MyBlock-ATTINFO", "my_block_v2-MULTI_LINE_ATT", "my_block_v2-PRESET_ATT",
                          "my_block_v2-VERIFY_ATT"}));
  EXPECT_EQ(f.wizard.m_outputPage.m_delimiter, ",");
  // Compares the whole text, so any change to the written format also has to match this corpus
  // file.
  EXPECT_EQ(ReadFile(corpus + "/expected/sample_2000_ascii.dxf.pae"), kSampleProject);
  // Every project of the corpus opens in the wizard.
  int projects = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus + "/expected")) {
    if (entry.path().extension() != ".pae") continue;
    ++projects;
    // An empty string means the project can be read; otherwise the reason appears in the failure
    // output.
    EXPECT_EQ(WhyProjectUnreadable(entry.path().string()), "") << entry.path();
  }
  // Without this check, a folder holding no .pae file would let the loop pass having tested
  // nothing.
  EXPECT_GT(projects, 0);
}
