/*
 * Follows extracted values on their way to an output file: BuildOutputRows turns the page's rows
 * into text lines, and the writers put those lines under a DwgName header as delimited text or an
 * XLS sheet. The tests run no extraction; they fill the public fields of a wizard and its finish
 * page, then compare the lines, files, messages and log. Several assign m_outputLines directly, so
 * those lines must already have the form of the type being written. Writer failures are checked
 * twice over, for the message given and for what is left on disk.
 */
#include "app/LumetraWizard.h"
#include "FakeDrawing.h"
#include "TestFiles.h"
#include "tests/platform/FileSizeLimit.h"
#include "tests/platform/XlrdReader.h"

#include <gtest/gtest.h>

namespace {

// A finish page holding two columns and the rows of one drawing.
struct Output {
  FakeOpener opener;
  // Members are constructed in the order they are declared, so the opener has to stand before the
  // wizard that takes it, and the wizard before the reference into its finish page.
  CLumetraWizard wizard{opener};
  CFinishPage& page = wizard.m_finishPage;
  ScratchDir dir;

  Output() {
    // Two keys and two titles, to match the two cells AddRow makes. Tests that need another header
    // replace the titles alone.
    page.m_columnKeys = {"D-NO-M#h%M", "D-TYPE-M#h%M"};
    page.m_columnTitles = {"Door No", "Type"};
  }

  // The row has two cells whatever the size of `values`, so a caller passes no more than two.
  void AddRow(std::vector<std::string> values) {
    CAttOutData row;
    row.NewRow(2);
    for (size_t i = 0; i < values.size(); ++i) row.SetCell(values[i], static_cast<int>(i));
    page.m_rows.push_back(row);
  }

  // BuildOutputRows gets only the path; type and delimiter reach it through the output page, so
  // they are set first. It uses up the rows, so each call needs its own AddRow before it. The path
  // serves for the first cell and need not exist.
  std::vector<std::string> Lines(int type, const std::string& path, const std::string& delimiter = ",") {
    wizard.m_outputPage.m_outputType = type;
    wizard.m_outputPage.m_delimiter = delimiter;
    page.m_outputLines.clear();
    page.BuildOutputRows(path);
    return page.m_outputLines;
  }
};

}  // namespace

// The delimiter counts for TXT alone, where it may be longer than one character: the CSV case is
// given ";" and still joins with commas. XLS lines put each value in single quotes.
TEST(OutputLines, FormatsOfTheThreeTypes) {
  struct Case {
    int type;
    const char* delimiter;
    const char* line;
  } cases[] = {
      {kOutputTxt, ";", "a1.dwg;12;A"},
      {kOutputTxt, "\t\t", "a1.dwg\t\t12\t\tA"},
      {kOutputCsv, ";", "a1.dwg,12,A"},
      {kOutputXls, ";", "'a1.dwg','12','A'"},
  };
  for (const auto& c : cases) {
    Output o;
    o.AddRow({"12", "A"});
    EXPECT_EQ(o.Lines(c.type, "C:\\plans\\a1.dwg", c.delimiter), (CStringArray{c.line}));
    // Rows left behind here would turn up again among the lines of the next drawing.
    EXPECT_TRUE(o.page.m_rows.empty());
  }
}

TEST(OutputLines, EmptyCellsQuotesAndSeparatorsInValues) {
  Output o;
  o.AddRow({"", "it's"});
  o.AddRow({"1,5", ""});
  // In the XLS form an empty cell becomes a single space and an apostrophe is doubled, in the
  // drawing name as well. The comma in 1,5 needs nothing more, as it lies inside the quotes.
  EXPECT_EQ(o.Lines(kOutputXls, "/p/O'Neil.dwg"), (CStringArray{"'O''Neil.dwg',' ','it''s'", "'O''Neil.dwg','1,5',' '"}));
  // A cell holding the delimiter or a line break is quoted, inner quotes
  // doubled; the first cell too. Other cells stay as they are.
  struct Case {
    int type;
    const char* delimiter;
    const char* path;
    std::vector<std::string> cells;
    const char* line;
  } cases[] = {
      {kOutputCsv, ";", "/p/b.dxf", {"1,5", ""}, "b.dxf,\"1,5\","},
      {kOutputCsv, ";", "/p/b.dxf", {"say \"hi\"", "a;b"}, "b.dxf,say \"hi\",a;b"},
      {kOutputCsv, ";", "/p/b.dxf", {"x,\"y\"", "two\nlines"}, "b.dxf,\"x,\"\"y\"\"\",\"two\nlines\""},
      {kOutputCsv, ";", "/p/a,b.dxf", {"1", "2"}, "\"a,b.dxf\",1,2"},
      {kOutputTxt, "\t\t", "/p/b.dxf", {"a\tb", "a\t\tb"}, "b.dxf\t\ta\tb\t\t\"a\t\tb\""},
      {kOutputTxt, ";", "/p/b.dxf", {"1,5", "x;y"}, "b.dxf;1,5;\"x;y\""},
      {kOutputTxt, "", "/p/b.dxf", {"1,5", "r\rn"}, "b.dxf1,5\"r\rn\""},
      // A leading quote would be read as quoting: such a cell is quoted too.
      {kOutputCsv, ";", "/p/b.dxf", {"\"A\" tank", "\""}, "b.dxf,\"\"\"A\"\" tank\",\"\"\"\""},
      {kOutputTxt, ";", "/p/\"q\".dxf", {"\"A\" tank", "B \"b\""}, "\"\"\"q\"\".dxf\";\"\"\"A\"\" tank\";B \"b\""},
  };
  // Quoting depends on the delimiter in use: with two tabs, a value with one tab stays bare and
  // one with both is quoted. With an empty delimiter the cells run together, and only the line
  // break in the last cell brings quotes.
  for (const auto& c : cases) {
    Output q;
    q.AddRow(c.cells);
    EXPECT_EQ(q.Lines(c.type, c.path, c.delimiter), (CStringArray{c.line})) << c.line;
  }
}

// Titles follow the quoting rule of cells: the comma puts the first in quotes, while the inner
// quotes of the second stay bare. With no lines the file is the header alone.
TEST(DelimitedWriters, TitlesHoldingTheDelimiterAreQuoted) {
  Output o;
  o.page.m_columnTitles = {"Door, No", "Type \"A\""};
  o.page.m_outputPath = o.dir / "out.csv";
  o.wizard.m_outputPage.m_outputType = kOutputCsv;
  EXPECT_TRUE(o.page.WriteOutputByTypeBatch());
  EXPECT_EQ(ReadFile(o.dir / "out.csv"), "DwgName,\"Door, No\",Type \"A\"");
}

// Both kinds of slash end the folder part, and spaces around the remaining name are trimmed, so
// "/home/u/ b.dwg " gives "b.dwg".
TEST(OutputLines, FirstCellIsTheNameOrTheFullPath) {
  struct Case {
    int fullPath;
    const char* path;
    const char* cell;
  } cases[] = {
      {0, "/home/u/plans/a.dwg", "a.dwg"},
      {0, "C:\\plans\\a1.dwg", "a1.dwg"},
      {0, "/home/u/ b.dwg ", "b.dwg"},
      {0, "plain.dwg", "plain.dwg"},
      {1, "/home/u/plans/a.dwg", "/home/u/plans/a.dwg"},
  };
  for (const auto& c : cases) {
    Output o;
    o.page.m_includeFullPath = c.fullPath;
    EXPECT_EQ(o.page.FirstCell(c.path), c.cell) << c.path;
  }
}

TEST(DelimitedWriters, HeaderThenLinesWithoutAFinalLineEnd) {
  Output o;
  o.page.m_outputPath = o.dir / "out.txt";
  // WriteTxtOutput takes its delimiter as an argument, but WriteOutputByType reads it from the
  // output page, so it is set here for the second write.
  o.wizard.m_outputPage.m_delimiter = ";";
  EXPECT_TRUE(o.page.WriteTxtOutput(";"));
  EXPECT_EQ(ReadFile(o.dir / "out.txt"), "DwgName;Door No;Type");
  o.page.m_outputLines = {"a.dwg;1;A", "b.dwg;;B"};
  // The output type is still the default, which the expected text shows to be TXT. The second
  // write replaces the file, header included.
  EXPECT_TRUE(o.page.WriteOutputByType());
  EXPECT_EQ(ReadFile(o.dir / "out.txt"), "DwgName;Door No;Type\na.dwg;1;A\nb.dwg;;B");
  // The batch CSV writer uses "," whatever the project's delimiter.
  o.wizard.m_outputPage.m_outputType = kOutputCsv;
  o.page.m_outputLines = {"a.dwg,1,A"};
  EXPECT_TRUE(o.page.WriteOutputByTypeBatch());
  EXPECT_EQ(ReadFile(o.dir / "out.txt"), "DwgName,Door No,Type\na.dwg,1,A");
}

TEST(DelimitedWriters, UnwritableOutputIsReported) {
  Output o;
  MessageCapture messages;
  o.page.m_outputPath = o.dir / "missing/out.csv";
  EXPECT_FALSE(o.page.WriteCsvOutput());
  ASSERT_EQ(messages.messages.size(), 1u);
  // A find from position 0 that answers 0 is a test for a prefix; the reason after "failed! " is
  // left out of the comparison.
  EXPECT_EQ(messages.messages[0].rfind("Open export file " + o.page.m_outputPath + " failed! ", 0), 0u);
  EXPECT_NE(o.page.m_logText.find("Open export file"), std::string::npos);
  // A batch run has no log: the message alone says it, for every writer.
  Output batch;
  batch.page.m_form = CRunForm::kBatch;
  batch.page.m_outputPath = batch.dir / "missing/out.xls";
  // The one capture sees the messages of both pages, so it is emptied before the batch failures
  // are counted.
  messages.messages.clear();
  EXPECT_FALSE(batch.page.WriteXlsOutput());
  EXPECT_FALSE(batch.page.WriteOutputByTypeBatch());
  EXPECT_EQ(messages.messages.size(), 2u);
  EXPECT_EQ(batch.page.m_logText, "");

  Output none;
  none.page.m_outputPath = "";
  EXPECT_TRUE(none.page.WriteCsvOutput());  // nothing to write, nothing said
}

TEST(DelimitedWriters, AFullDiskLeavesTheEarlierTableAsItWas) {
  Output o;
  MessageCapture messages;
  o.page.m_outputPath = o.dir / "out.csv";
  WriteFile(o.page.m_outputPath, "DwgName,Door No,Type\nold.dwg,1,A");
  // Each line takes 10 bytes with its line end, about 200,000 in all, well past the limit of
  // 65,536, so the write fails partway and not at the open.
  o.page.m_outputLines.assign(20000, "a.dwg,1,A");
  {
    FileSizeLimit limit(64 << 10);
    EXPECT_FALSE(o.page.WriteCsvOutput());
  }
  EXPECT_EQ(messages.messages, (std::vector<std::string>{"Write export file " + o.page.m_outputPath +
                                                         " failed! File too large"}));
  EXPECT_EQ(ReadFile(o.page.m_outputPath), "DwgName,Door No,Type\nold.dwg,1,A");
  // A single directory entry means that no partial file was left beside the table.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(o.dir.Path()), std::filesystem::directory_iterator()),
            1);
}

TEST(XlsWriter, WritesTheAttributeSheet) {
  if (FindXlrdPython().empty()) GTEST_SKIP() << "python3 with xlrd is missing";
  Output o;
  o.page.m_columnTitles = {"Door No", "O'Brien TEXT' x"};
  o.page.m_outputPath = o.dir / "out.xls";
  o.AddRow({"12", ""});
  o.AddRow({"it's", "Tür"});
  // Called for its effects: it fills m_outputLines and sets the XLS type that WriteOutputByType
  // goes by.
  o.Lines(kOutputXls, "/plans/a1.dwg");
  ASSERT_TRUE(o.page.WriteOutputByType());
  XlrdContent c = ReadWithXlrd(o.page.m_outputPath);
  ASSERT_TRUE(c.ok) << c.diagnostics;
  EXPECT_EQ(c.sheets, (std::vector<std::string>{"Attribute"}));
  ASSERT_EQ(c.rows.size(), 3u);
  EXPECT_EQ(c.rows[0], (std::vector<std::string>{"1:DwgName", "1:Door No", "1:O'Brien TEXT' x"}));
  // The empty second cell reads back as the single space its line carried, and 12 has the same
  // prefix as the text cells.
  EXPECT_EQ(c.rows[1], (std::vector<std::string>{"1:a1.dwg", "1:12", "1: "}));
  EXPECT_EQ(c.rows[2], (std::vector<std::string>{"1:a1.dwg", "1:it's", "1:Tür"}));
}

TEST(XlsWriter, HeaderAloneAndFailures) {
  if (FindXlrdPython().empty()) GTEST_SKIP() << "python3 with xlrd is missing";
  Output o;
  o.page.m_outputPath = o.dir / "empty.xls";
  o.wizard.m_outputPage.m_outputType = kOutputXls;
  ASSERT_TRUE(o.page.WriteOutputByType());
  XlrdContent c = ReadWithXlrd(o.page.m_outputPath);
  ASSERT_TRUE(c.ok) << c.diagnostics;
  EXPECT_EQ(c.rows.size(), 1u);

  MessageCapture messages;
  o.page.m_outputPath = o.dir / "no/such/x.xls";
  EXPECT_FALSE(o.page.WriteOutputByType());
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].rfind("Open export file ", 0), 0u);

  messages.messages.clear();
  o.page.m_outputPath = o.dir / "rows.xls";
  // Two values against three columns, the drawing name and two titles: one such line fails the
  // whole table.
  o.page.m_outputLines = {"'a.dwg','1'"};  // a line short of a column
  EXPECT_FALSE(o.page.WriteOutputByType());
  EXPECT_EQ(messages.messages, (std::vector<std::string>{"Extract error!"}));
  // Nothing half-made takes the place of the output.
  EXPECT_FALSE(FileExists(o.page.m_outputPath));

  // A value longer than a cell holds is refused with the limit, never cut.
  messages.messages.clear();
  WriteFile(o.page.m_outputPath, "earlier table");
  // The line has all three of its values, so only the length of the second can be the cause of the
  // refusal.
  o.page.m_outputLines = {"'a.dwg','" + std::string(40000, 'v') + "',' '"};
  EXPECT_FALSE(o.page.WriteOutputByType());
  EXPECT_EQ(messages.messages,
            (std::vector<std::string>{"The XLS output holds at most 32767 characters a cell; a value of this run "
                                      "has 40000. TXT and CSV have no such limit."}));
  EXPECT_EQ(ReadFile(o.page.m_outputPath), "earlier table");

  messages.messages.clear();
  // The overlong line has to go first, so that the column count is the one thing left to refuse.
  o.page.m_outputLines.clear();
  o.page.m_columnTitles.assign(300, "t");  // more columns than a sheet holds
  o.page.m_outputPath = o.dir / "wide.xls";
  EXPECT_FALSE(o.page.WriteOutputByType());
  EXPECT_EQ(messages.messages,
            (std::vector<std::string>{"The XLS output holds at most 255 attribute columns; this project has 300. "
                                      "TXT and CSV have no such limit."}));
  EXPECT_FALSE(FileExists(o.page.m_outputPath));
}

// A sheet holds 65,536 rows (the names take one) and 256 columns (the
// drawing name takes one): a table past either is refused before anything
// is written, in the wizard's log too, and leaves no file behind.
TEST(XlsWriter, RowAndColumnLimitsAreCheckedBeforeWriting) {
  struct Case {
    // `titles` leaves out the drawing name's column, so 255 titles make the full 256.
    size_t lines, titles;
    const char* refusal;
  } cases[] = {
      {65535, 2, nullptr},
      {65536, 2, "The XLS output holds at most 65535 rows of values; this run has 65536. "
                 "TXT and CSV have no such limit."},
      {70000, 2, "The XLS output holds at most 65535 rows of values; this run has 70000. "
                 "TXT and CSV have no such limit."},
      {1, 255, nullptr},
      {1, 256, "The XLS output holds at most 255 attribute columns; this project has 256. "
               "TXT and CSV have no such limit."},
  };
  for (const auto& c : cases) {
    Output o;
    MessageCapture messages;
    o.page.m_columnTitles.assign(c.titles, "t");
    std::string line = "'a.dwg'";
    // One value for each title after the name keeps every line complete, so a refusal can only
    // come from the limits.
    for (size_t i = 0; i < c.titles; ++i) line += ",'v'";
    o.page.m_outputLines.assign(c.lines, line);
    o.page.m_outputPath = o.dir / "out.xls";
    o.wizard.m_outputPage.m_outputType = kOutputXls;
    EXPECT_EQ(o.page.WriteOutputByType(), c.refusal == nullptr) << c.lines << " x " << c.titles;
    if (c.refusal) {
      EXPECT_EQ(messages.messages, (std::vector<std::string>{c.refusal}));
      EXPECT_EQ(o.page.m_logText, c.refusal);
      EXPECT_FALSE(FileExists(o.page.m_outputPath)) << c.lines << " x " << c.titles;
    } else {
      // front() is evaluated only when the expectation fails, and then the list is not empty.
      EXPECT_TRUE(messages.messages.empty()) << messages.messages.front();
      EXPECT_TRUE(FileExists(o.page.m_outputPath));
    }
  }
}

// The writers below the page: what they write, byte for byte, and what they
// answer when they cannot. The table of a project has no line end after its
// last line; the table of every attribute ends each line.
TEST(TableWriters, LineEndsAndFailuresOfTheTables) {
  ScratchDir dir;
  const std::string delimited = dir / "p.csv";
  // These functions return their error text, and an empty string on success, instead of showing a
  // message.
  EXPECT_EQ(WriteDelimitedTable(delimited, ",", {"Door No", "a,b"}, {"a.dwg,1,A", "b.dwg,,B"}), "");
  EXPECT_EQ(ReadFile(delimited), "DwgName,Door No,\"a,b\"\na.dwg,1,A\nb.dwg,,B");

  std::vector<CAttDataAll> spaces(1);
  spaces[0].m_spaceName = "Model";
  spaces[0].AddRecord("T", {"A", "B"}, {"1", "2,5"});
  // The second record lacks B, yet the columns are collected over both records, so its row ends in
  // an empty cell: "3,".
  spaces[0].AddRecord("T", {"A"}, {"3"});
  CStringArray keys;
  CFinishPage::CollectColumnKeys(spaces, keys);
  const std::string all = dir / "all.csv";
  EXPECT_EQ(WriteAllAttributesTable(all, spaces, keys), "");
  EXPECT_EQ(ReadFile(all), "Model_T_A,Model_T_B\n1,\"2,5\"\n3,\n");

  // Nothing is written where the path cannot be opened, and the earlier
  // table stays.
  const std::string missing = dir / "no/such/t.csv";
  EXPECT_EQ(WriteDelimitedTable(missing, ",", {}, {}).rfind("Open export file " + missing + " failed! ", 0), 0u);
  std::vector<CAttDataAll> none;
  EXPECT_EQ(WriteAllAttributesTable(missing, none, {"k"}).rfind("Open export file " + missing + " failed! ", 0), 0u);
  EXPECT_FALSE(FileExists(missing));
  // An empty path also answers with an empty string, so that answer alone does not prove a file
  // was written.
  EXPECT_EQ(WriteDelimitedTable("", ",", {"x"}, {"y"}), "");
}

TEST(TableWriters, RowTextOfEachType) {
  const CStringArray cells = {"1,5", "it's"};
  struct Case {
    int type;
    const char* delimiter;
    // The number of attribute cells wanted, without the name. Two cells against 3 are padded: TXT
    // gains a trailing delimiter, XLS a quoted space.
    size_t columns;
    const char* line;
  } cases[] = {
      {kOutputCsv, ";", 2, "a.dwg,\"1,5\",it's"},
      {kOutputTxt, ";", 2, "a.dwg;1,5;it's"},
      {kOutputTxt, ";", 3, "a.dwg;1,5;it's;"},  // a row short of the columns
      {kOutputXls, ";", 3, "'a.dwg','1,5','it''s',' '"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TableRowText(c.type, c.delimiter, "a.dwg", cells, c.columns), c.line) << c.line;
}
