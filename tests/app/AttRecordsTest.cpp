/*
 * Checks the attribute records and the wizard pages that fill and write them, without a window or
 * a real drawing. The record tests cover column keys, numbered tags and the taking of values,
 * which uses a space's records up. The page tests set a page's public fields as the dialog would,
 * call its handler and compare the return value, 0 to leave the page and -1 to stay, with the
 * messages captured meanwhile. Wizards are built on a FakeOpener, and files go to a ScratchDir.
 */
#include "app/AttRecords.h"
#include "app/LumetraWizard.h"
#include "FakeDrawing.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

// The suffix tells the spaces apart, so one block and tag used in both model and paper space gives
// two columns.
TEST(ColumnKey, ModelAndPaperSpaceKeys) {
  EXPECT_EQ(MakeColumnKey("TITLE", "DWGNO", true), "TITLE-DWGNO-M#h%M");
  EXPECT_EQ(MakeColumnKey("TITLE", "DWGNO", false), "TITLE-DWGNO-S#h%S");
}

TEST(ColumnKey, SpaceTextIsModelOnlyWhenItContainsModel) {
  // "Model" as written: a hand-written row in another case is a paper row.
  struct Case {
    const char* text;
    bool model;
  } cases[] = {{"Model Space", true}, {"My Model", true}, {"model space", false}, {"MODEL SPACE", false},
               {"Paper Space", false}, {"", false}};
  for (const auto& c : cases) EXPECT_EQ(IsModelSpaceText(c.text), c.model) << c.text;
}

// A cell's flag turns from "F" to "T" when it is filled, and a filled cell refuses a second value.
// Indexes outside the row, 3 and -1 here, return false and change nothing.
TEST(AttOutData, SetCellFillsFreeCellsOnce) {
  CAttOutData row;
  row.NewRow(3);
  ASSERT_EQ(row.m_values.size(), 3u);
  EXPECT_EQ(row.m_flags, (CStringArray{"F", "F", "F"}));
  EXPECT_TRUE(row.SetCell("a", 1));
  EXPECT_FALSE(row.SetCell("b", 1));
  EXPECT_EQ(row.m_values[1], "a");
  EXPECT_EQ(row.m_flags[1], "T");
  EXPECT_FALSE(row.SetCell("x", 3));
  EXPECT_FALSE(row.SetCell("x", -1));
  EXPECT_EQ(row.m_values, (CStringArray{"", "a", ""}));
}

// A repeated tag keeps its own spelling and gets the number of earlier occurrences. The third call
// finds "TAG" and "tag(1)", so "Tag" becomes "Tag(2)".
TEST(AttDefineOutData, RepeatedTagsAreNumberedWithoutRegardToCase) {
  CAttDefineOutData defs;
  defs.NumberDuplicateTag("TAG", "");
  defs.NumberDuplicateTag("tag", "");
  defs.NumberDuplicateTag("Tag", "");
  EXPECT_EQ(defs.m_tags, (CStringArray{"TAG", "tag(1)", "Tag(2)"}));
  EXPECT_EQ(defs.m_count, 3);
  // An earlier LEVEL and an earlier Level(1) both count for a new LEVEL.
  CAttDefineOutData levels;
  // "LEVELS" does not count: an occurrence is the whole name, alone or with a number in
  // parentheses, not a mere prefix.
  levels.m_tags = {"LEVEL", "Level(1)", "LEVELS"};
  EXPECT_EQ(levels.CountTagOccurrences("LEVEL"), 2);
}

// A group is cut only where the text starts with a backslash and a semicolon closes the group. The
// first case loses two groups in a row, "Room;101" and ";x" do not start with a backslash, and
// "\\P" has no semicolon to end at.
TEST(AttDefineOutData, LeadingFormatGroupsAreCutFromDefaults) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"\\A1;\\fArial|b0|i0;Room", "Room"},
      {"Room;101", "Room;101"},
      {";x", ";x"},
      {"\\P", "\\P"},
      {"\\;", ""},
      {"plain", "plain"},
  };
  for (const auto& c : cases) {
    CAttDefineOutData defs;
    defs.NumberDuplicateTag("T", c.in);
    EXPECT_EQ(defs.m_defaults[0], c.out) << c.in;
  }
}

// A key joins space, block and tag with underscores. The record "tags" with "a" differs from the
// first only in case, so it adds no key, and the first spelling is the one listed.
TEST(AttDataAll, KeysAreDistinctAndValuesTakenInOrder) {
  CAttDataAll space;
  space.m_spaceName = "Model";
  space.AddRecord("TAGS", {"A", "B"}, {"1", "2"});
  space.AddRecord("tags", {"a"}, {"3"});
  space.AddRecord("EMPTY", {}, {});  // no record
  CStringArray keys;
  space.CollectKeys(keys);
  EXPECT_EQ(keys, (CStringArray{"Model_TAGS_A", "Model_TAGS_B"}));

  std::string v;
  ASSERT_EQ(space.TakeValue("Model_TAGS_A", v), 1);
  EXPECT_EQ(v, "1");
  // The first take used up "1", so the same key in another case now reaches "3" in the second
  // record. That empties the second record, while the first one stays for its "B".
  ASSERT_EQ(space.TakeValue("MODEL_TAGS_A", v), 1);
  EXPECT_EQ(v, "3");
  EXPECT_EQ(space.RecordsLeft(), 1u);  // the emptied record is gone
  EXPECT_EQ(space.TakeValue("Model_TAGS_A", v), 0);
  ASSERT_EQ(space.TakeValue("Model_TAGS_B", v), 1);
  EXPECT_EQ(space.RecordsLeft(), 0u);
}

// The pairs carry no expected answer: folding must agree with EqualsNoCase on each, whatever that
// says. Among them are a digit zero against the letter O, the sharp s against "SS", the Kelvin
// sign against "k" and the dotted capital I.
TEST(AttDataAll, FoldedKeysMeetExactlyWhenNamesCompareEqual) {
  const std::pair<const char*, const char*> pairs[] = {
      {"Model_Door_NO", "MODEL_door_no"}, {"Model_Door_NO", "Model_Door_N0"}, {"stra\u00dfe", "STRASSE"},
      {"\u00c9T\u00c9", "\u00e9t\u00e9"}, {"k", "\u212a"},            {"Layout1_A", "Layout1_A_"},
      {"", ""},                           {"\u0130", "i"},
  };
  for (const auto& [a, b] : pairs)
    EXPECT_EQ(FoldedKey(a) == FoldedKey(b), platform::EqualsNoCase(a, b)) << a << " / " << b;
}

namespace {
// The table of every attribute the spaces give, as written.
std::string AllAttributesTable(std::vector<CAttDataAll>& spaces, const CStringArray& keys) {
  // The file is read back while the scratch directory still lives. A failed write comes back as a
  // text of its own, so the caller's comparison shows it.
  ScratchDir dir;
  FakeOpener opener;
  CLumetraWizard wizard(opener);
  wizard.m_finishPage.m_outputPath = dir / "all.csv";
  if (!wizard.m_finishPage.WriteAllAttributesFile(spaces, keys)) return "not written";
  return ReadFile(dir / "all.csv");
}
}  // namespace

// The table of every attribute: each row takes, per key, one value from
// each space still holding some, and shows the last space's; the rows end
// when nothing more is taken.
TEST(AttDataAll, AllAttributesTableTakesValuesInOrderAcrossSpaces) {
  std::vector<CAttDataAll> spaces(3);
  spaces[0].m_spaceName = "Model";
  spaces[0].AddRecord("T", {"A", "B"}, {"1", "2"});
  spaces[0].AddRecord("t", {"a", "A"}, {"3", "4"});
  spaces[0].AddRecord("U", {"C"}, {"5"});
  spaces[1].m_spaceName = "Layout1";
  spaces[1].AddRecord("T", {"A"}, {"6"});
  spaces[1].AddRecord("T", {"A"}, {"7"});
  spaces[2].m_spaceName = "Model";  // a second space of the same name: values of both compete
  spaces[2].AddRecord("T", {"B", "a"}, {"8", "9"});
  CStringArray keys;
  CFinishPage::CollectColumnKeys(spaces, keys);
  // Keys come space by space in order of first appearance. The third space adds none, since its
  // name and tags repeat the first space's keys.
  EXPECT_EQ(keys, (CStringArray{"Model_T_A", "Model_T_B", "Model_U_C", "Layout1_T_A"}));

  // In the first row Model_T_A takes "1" from the first space and "9" from the third, and the
  // later one shows; Model_T_B likewise takes "2" and "8". After that only the first space has
  // Model_T_A values, "3" and then "4", while Layout1_T_A gives "7" as its second. A fourth round
  // takes nothing and writes no row.
  EXPECT_EQ(AllAttributesTable(spaces, keys),
            "Model_T_A,Model_T_B,Model_U_C,Layout1_T_A\n"
            "9,8,5,6\n"
            "3,,,7\n"
            "4,,,\n");
}

// Columns run out of values at different rows: a row keeps every column
// in its place, empty cells before, between and after the values left.
TEST(AttDataAll, AllAttributesTableKeepsColumnsWhoseValuesRanOut) {
  std::vector<CAttDataAll> spaces(1);
  spaces[0].m_spaceName = "Model";
  spaces[0].AddRecord("T", {"A", "B", "C", "D"}, {"1", "2", "3", "4"});
  spaces[0].AddRecord("T", {"B", "D"}, {"5", "6"});
  spaces[0].AddRecord("T", {"B"}, {"7"});
  CStringArray keys;
  CFinishPage::CollectColumnKeys(spaces, keys);
  // Model_T_B has three values, Model_T_D two, the others one. The last row still carries its
  // closing commas, so "7" stays under its own title.
  EXPECT_EQ(AllAttributesTable(spaces, keys),
            "Model_T_A,Model_T_B,Model_T_C,Model_T_D\n"
            "1,2,3,4\n"
            ",5,,6\n"
            ",7,,\n");
}

TEST(AttDefPage, ExtractionTablesFollowTheList) {
  FakeOpener opener;
  CLumetraWizard wizard(opener);
  CAttDefPage& page = wizard.m_attDefPage;
  EXPECT_EQ(page.BuildExtractionTables(), 0);
  EXPECT_TRUE(page.m_columnKeys.empty());

  // The first and third rows name one block in different case with another block between them.
  // They still share a group, which collects the tags "NO" and "TYPE", while the column keys keep
  // the list's order and each row's spelling.
  page.m_list = {{"DOOR", "NO", "Door number", "Model Space"},
                 {"ROOM", "NAME", "Room", "Paper Space"},
                 {"door", "TYPE", "", "Model Space"}};
  EXPECT_EQ(page.BuildExtractionTables(), 1);
  EXPECT_EQ(page.m_columnKeys, (CStringArray{"DOOR-NO-M#h%M", "ROOM-NAME-S#h%S", "door-TYPE-M#h%M"}));
  EXPECT_EQ(page.m_columnTitles, (CStringArray{"Door number", "Room", ""}));
  ASSERT_EQ(page.m_blockGroups.size(), 2u);
  EXPECT_EQ(page.m_blockGroups[0].m_tags, (CStringArray{"NO", "TYPE"}));
  // Rebuilding starts afresh.
  EXPECT_EQ(page.BuildExtractionTables(), 1);
  // Three keys and not six: the second build replaces the tables and does not append to them.
  EXPECT_EQ(page.m_columnKeys.size(), 3u);
}

// Block, tag and space must all match. The space is compared without regard to case here, unlike
// in IsModelSpaceText, where "MODEL SPACE" does not count as model space.
TEST(AttDefPage, IsRowListedIgnoresCase) {
  FakeOpener opener;
  CLumetraWizard wizard(opener);
  wizard.m_attDefPage.m_list = {{"DOOR", "NO", "t", "Model Space"}};
  EXPECT_EQ(wizard.m_attDefPage.IsRowListed("door", "no", "MODEL SPACE"), 1);
  EXPECT_EQ(wizard.m_attDefPage.IsRowListed("door", "no", "Paper Space"), 0);
}

TEST(AttDefPage, ImportedRowsAndDeletions) {
  FakeOpener opener;
  CLumetraWizard wizard(opener);
  CAttDefPage& page = wizard.m_attDefPage;
  MessageCapture messages;
  // With an empty list the page cannot be left; the same call succeeds at the end, when rows
  // remain.
  EXPECT_EQ(page.OnWizardNext(), -1);
  EXPECT_EQ(messages.messages,
            (std::vector<std::string>{
                "Please click the button \"Import\" to import attribute tag from a template drawing file."}));
  page.m_list = {{"O1", "T", "O1-T", "Model Space"}, {"O2", "T", "O2-T", "Paper Space"}};
  // The three lists run in parallel: block, tag, and "1" for model space or "0" for paper space.
  // "o1" with "t" is already listed as "O1" with "T" in model space, so three of the four rows are
  // added, titled block-tag.
  page.AddImportedRows({"A", "B", "o1", "C"}, {"X", "Y", "t", "Z"}, {"1", "0", "1", "1"});
  std::vector<std::string> order;
  for (const auto& row : page.m_list) order.push_back(row.block + "/" + row.space);
  // Already listed rows are skipped; one import's rows land in reverse order.
  EXPECT_EQ(order, (std::vector<std::string>{"O1/Model Space", "O2/Paper Space", "C/Model Space", "B/Paper Space",
                                             "A/Model Space"}));
  EXPECT_EQ(page.m_list[2].title, "C-Z");
  // The indexes mean positions before the deletion. The repeated 4 removes one row and 9 lies past
  // the end, so only "A" and "O1" go, leaving "O2", "C" and "B".
  page.DeleteRows({4, 0, 4, 9});
  ASSERT_EQ(page.m_list.size(), 3u);
  EXPECT_EQ(page.m_list[0].block, "O2");
  EXPECT_EQ(page.OnWizardNext(), 0);
}

TEST(WizardPages, LeavingPagesWithoutWhatTheyNeed) {
  ScratchDir dir;
  FakeOpener opener;
  CLumetraWizard wizard(opener);
  MessageCapture messages;
  // Nothing is filled in yet, so each page refuses with one message, and the list below follows
  // the order of these calls.
  EXPECT_EQ(wizard.m_welcomePage.OnWizardNext(), -1);
  EXPECT_EQ(wizard.m_fileListPage.OnWizardNext(), -1);
  EXPECT_EQ(wizard.m_outputPage.OnWizardNext(), -1);
  EXPECT_EQ(messages.messages,
            (std::vector<std::string>{
                "Please press \"Browse\" to create a Attribute Extraction Project(*.PAE) file first!",
                "Do not select extracted dwg/dxf file ", "Please press \"Browse\" to create a new file for output."}));
  messages.messages.clear();
  // The extension is recognised in upper case too. An existing spreadsheet is refused, whereas an
  // existing .csv at the end of this test is accepted.
  WriteFile(dir / "Old.XLS", "x");
  wizard.m_outputPage.m_outputPath = dir / "Old.XLS";
  EXPECT_EQ(wizard.m_outputPage.OnWizardNext(), -1);
  EXPECT_EQ(messages.messages,
            (std::vector<std::string>{"The file " + (dir / "Old.XLS") + " has already existed. \nPlease select another one."}));
  EXPECT_EQ(wizard.m_outputPage.m_outputPath, dir / "Old.XLS");  // case untouched
  // A spreadsheet path holding ".xls" short of its end is refused alike.
  messages.messages.clear();
  WriteFile(dir / "sheet.xls.bak", "x");
  wizard.m_outputPage.m_outputPath = dir / "sheet.xls.bak";
  EXPECT_EQ(wizard.m_outputPage.OnWizardNext(), -1);
  EXPECT_EQ(messages.messages.size(), 1u);
  wizard.m_outputPage.m_outputPath = dir / "new.xls";
  EXPECT_EQ(wizard.m_outputPage.OnWizardNext(), 0);
  WriteFile(dir / "old.csv", "x");
  wizard.m_outputPage.m_outputPath = dir / "old.csv";
  EXPECT_EQ(wizard.m_outputPage.OnWizardNext(), 0);
}

// The project is saved at the welcome page's path when the run starts:
// a path where that cannot happen (or, for an opened project, where it
// cannot be read) is refused where the user leaves the page.
TEST(WizardPages, TheProjectPathIsCheckedOnLeavingTheWelcomePage) {
  ScratchDir dir;
  namespace fs = std::filesystem;
  WriteFile(dir / "old.pae", "Attribute tag Begin\nAttribute tag End\n");
  WriteFile(dir / "ro.pae", "Attribute tag Begin\nB;T;Model Space;x\nAttribute tag End\n");
  WriteFile(dir / "empty.pae", "");
  // The length is given because the text holds a null, at which a plain C string would end: 20
  // characters of first line and 4 bytes after it.
  WriteFile(dir / "binary.pae", std::string("Attribute tag Begin\n\x01\x02\0\n", 24));
  // A UTF-16 byte order mark and two characters. The literal is split because the "A" would
  // otherwise be read as a further hex digit of the escape before it.
  WriteFile(dir / "utf16.pae", std::string("\xFF\xFE" "A\0t\0", 6));
  fs::permissions(dir / "ro.pae", fs::perms::owner_read);
  fs::create_directories(dir / "folder.pae");
  WriteFile(dir / "file", "");
  // An ordinary open for reading would block on a FIFO with no writer, so the page has to refuse
  // it by its kind; otherwise the test would hang.
  ASSERT_EQ(mkfifo((dir / "fifo.pae").c_str(), 0644), 0);
  // Mode 0 creates a project at the path and mode 1 opens one. Several paths appear under both,
  // because the answer differs: "ro.pae" cannot be created anew but can be opened.
  struct Case {
    int mode;
    std::string path;
    std::string message;  // empty: the page is left
  } cases[] = {
      {0, dir / "new.pae", ""},
      {0, dir / "old.pae", ""},
      {0, dir / "no/such/p.pae", "The project file " + (dir / "no/such/p.pae") +
                                     " cannot be created: the folder " + (dir / "no/such") + " does not exist"},
      {0, dir / "file/p.pae", "The project file " + (dir / "file/p.pae") + " cannot be created: " + (dir / "file") +
                                  " is not a folder"},
      {0, dir / "ro.pae", "The project file " + (dir / "ro.pae") + " cannot be created: it is read-only"},
      {0, dir / "folder.pae", "The project file " + (dir / "folder.pae") + " cannot be created: it is a folder"},
      {0, dir / "fifo.pae", "The project file " + (dir / "fifo.pae") + " cannot be created: it is a FIFO"},
      // A folder that takes no new file whatever its mode says.
      {0, "/proc/new.pae", "The project file /proc/new.pae cannot be created: writing it failed (No such file or directory)"},
      {1, dir / "old.pae", ""},
      {1, dir / "ro.pae", ""},     // read, though not saved again
      {1, dir / "empty.pae", ""},  // nothing in it yet
      // A project to open that is not there is a mistyped name: the pages
      // would show nothing, and the run save them into a new file.
      {1, dir / "gone.pae", "Open *.PAE file " + (dir / "gone.pae") + " failed: there is no such file"},
      {1, dir / "no/such/p.pae",
       "Open *.PAE file " + (dir / "no/such/p.pae") + " failed: the folder " + (dir / "no/such") + " does not exist"},
      {1, dir / "fifo.pae", "Open *.PAE file " + (dir / "fifo.pae") + " failed: it is a FIFO"},
      {1, dir / "folder.pae", "Open *.PAE file " + (dir / "folder.pae") + " failed: it is a folder"},
      {1, dir / "binary.pae",
       "Open *.PAE file " + (dir / "binary.pae") + " failed: line 2 is not text; a project file is UTF-8 text"},
      {1, dir / "utf16.pae",
       "Open *.PAE file " + (dir / "utf16.pae") + " failed: it is UTF-16 text; a project file is UTF-8 text"},
  };
  for (const auto& c : cases) {
    // Each case gets its own wizard, destroyed at the end of the pass. The check after the loop
    // that "new.pae" is gone depends on this.
    FakeOpener opener;
    CLumetraWizard wizard(opener);
    MessageCapture messages;
    wizard.m_welcomePage.m_mode = c.mode;
    wizard.m_welcomePage.m_projectPath = c.path;
    EXPECT_EQ(wizard.m_welcomePage.OnWizardNext(), c.message.empty() ? 0 : -1) << c.path;
    // The whole list is compared, so a refusal must give exactly one message and an accepted path
    // none.
    EXPECT_EQ(messages.messages, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message})
        << c.mode << " " << c.path;
  }
  EXPECT_FALSE(FileExists(dir / "new.pae"));  // made to try the path, gone with the unused wizard
  EXPECT_FALSE(FileExists(dir / "gone.pae"));
  // Trying a path must not remove a project that was there before.
  EXPECT_TRUE(FileExists(dir / "old.pae"));
}

TEST(WizardPages, TypedPathsAndFormatChanges) {
  // Only the last path component can hold an extension, after either kind of slash. The dot in
  // "my.dir" is therefore left alone, and the leading dot of ".hidden" starts a name, so ".txt" is
  // added to it. An empty path stays empty, though the new type is still recorded.
  struct Format {
    const char* before;
    int type;
    const char* after;
  } formats[] = {
      {"/out/Result.TXT", kOutputCsv, "/out/Result.csv"},
      {"/home/u/my.dir/result", kOutputXls, "/home/u/my.dir/result.xls"},
      {"C:\\my.dir\\result", kOutputCsv, "C:\\my.dir\\result.csv"},
      {"/out/.hidden", kOutputTxt, "/out/.hidden.txt"},
      {"", kOutputCsv, ""},
  };
  for (const auto& f : formats) {
    FakeOpener opener;
    CLumetraWizard wizard(opener);
    wizard.m_outputPage.m_outputPath = f.before;
    wizard.m_outputPage.OnFormatChange(f.type);
    EXPECT_EQ(wizard.m_outputPage.m_outputPath, f.after) << f.before;
    EXPECT_EQ(wizard.m_outputPage.m_outputType, f.type);
  }
  // The typed text decides, wherever it holds the extension and in any
  // case; the current directory's name never does.
  const struct {
    const char* typed;
    int type;
    const char* dir;
    const char* completed;
  } typedPaths[] = {
      {"res", kOutputCsv, "/w", "/w/res.csv"},
      {"/o/res.CSV", kOutputCsv, "/w", "/o/res.CSV"},
      {"", kOutputCsv, "/w", ""},
      {"report.txt.bak", kOutputTxt, "/w", "/w/report.txt.bak"},
      {"a.CSVx", kOutputCsv, "/w", "/w/a.CSVx"},
      {"res", kOutputTxt, "/w/old.txt.d", "/w/old.txt.d/res.txt"},
      {"res.csv", kOutputXls, "/w", "/w/res.csv.xls"},
      // A folder stays one: no hidden "d/.csv" for the page to accept.
      {"d/", kOutputCsv, "/w", "/w/d/"},
      {".", kOutputCsv, "/w", "/w/."},
  };
  // A relative path is put under the directory, and the extension is added only if the typed text
  // lacks it. "report.txt.bak" already holds ".txt" and gets none, while "res.csv" asked for as a
  // spreadsheet becomes "res.csv.xls".
  for (const auto& t : typedPaths)
    EXPECT_EQ(COutputPage::CompleteOutputPath(t.typed, t.type, t.dir), t.completed) << t.typed << " in " << t.dir;
  // Project paths follow the same rule with ".pae". In the last case the typed folder "x.PAE.d"
  // holds the extension, so the path stays as it is; in the one before, only the current directory
  // does, and ".pae" is added.
  EXPECT_EQ(CWelcomePage::CompleteProjectPath("proj", "/w"), "/w/proj.pae");
  EXPECT_EQ(CWelcomePage::CompleteProjectPath("/p/a.PAE", "/w"), "/p/a.PAE");
  EXPECT_EQ(CWelcomePage::CompleteProjectPath("/p/a.paex", "/w"), "/p/a.paex");
  EXPECT_EQ(CWelcomePage::CompleteProjectPath("proj", "/w/x.pae.d"), "/w/x.pae.d/proj.pae");
  EXPECT_EQ(CWelcomePage::CompleteProjectPath("/p/x.PAE.d/a", "/w"), "/p/x.PAE.d/a");
}
