/*
 * Drives the command-line front end of the attribute extractor through whole runs and checks exit
 * status, reported messages and the exact bytes of the table written. Drawings come from a fake
 * opener that maps a path to a factory, so a path given with /F needs no file on disk, while
 * folder runs with /D need real, even empty, files for the scan to find. The batch tests share one
 * fixture, whose Run method builds a new wizard for each call while the opener, the scratch folder
 * and the captured messages live on. Tests that run several cases on one fixture therefore clear
 * the messages in between and compare the count of opened drawings at chosen points. The
 * folder-scan tests leave out the command line and call the wizard's file list page directly.
 */
#include "app/CommandLine.h"
#include "app/LumetraWizard.h"
#include "FakeDrawing.h"
#include "TestFiles.h"
#include "platform/StringUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace {

// An attribute row reads block;tag;space;title, and the title becomes the column heading. The 0
// under the output file state makes the first column show the bare file name, where a 1 gives the
// full path. The comma in the last section is the delimiter that a TXT table uses. Tests edit this
// text by searching for exact pieces of it, so a change here must be carried into those searches.
const char* kSampleProject =
    "Attribute tag Begin\n"
    "MyBlock;ATTINFO;Model Space;MyBlock-ATTINFO\n"
    "my_block_v2;MULTI_LINE_ATT;Model Space;my_block_v2-MULTI_LINE_ATT\n"
    "my_block_v2;PRESET_ATT;Model Space;my_block_v2-PRESET_ATT\n"
    "my_block_v2;VERIFY_ATT;Model Space;my_block_v2-VERIFY_ATT\n"
    "Attribute tag End\n"
    "Output File State Begin\n0\nOutput File State End\n"
    "Extract File Begin\nExtract File End\n"
    "Extract Out File Begin\n1\nout.csv\n,\nExtract Out File End\n";

// Expected table of a project run. Columns follow the order of the project's rows, and each line
// starts with the drawing's name. The value of MyBlock and those of my_block_v2 land on separate
// lines, with the foreign columns left empty. There is no line break after the last row, unlike in
// the table without a project.
const char* kSampleProjectRun =
    "DwgName,MyBlock-ATTINFO,my_block_v2-MULTI_LINE_ATT,my_block_v2-PRESET_ATT,my_block_v2-VERIFY_ATT\n"
    "sample_AC1015_ascii.dxf,17,,,\n"
    "sample_AC1015_ascii.dxf,,my multi line text for the attrrib,hello,bla bla";

// Expected table of a run without a project: headings are space_block_tag, there is no drawing
// name column, and the values of a column are stacked from the top. That is why values of two
// different blocks share one line here. This form does end with a line break.
const char* kSampleAllAttributes =
    "Model_MyBlock_ATTINFO,Model_my_block_v2_MULTI_LINE_ATT,Model_my_block_v2_PRESET_ATT,"
    "Model_my_block_v2_VERIFY_ATT\n"
    "17,my multi line text for the attrrib,hello,bla bla\n";

// Fixture for one or more runs against the same scratch folder. Nothing is reset between runs:
// messages pile up and the opener's count keeps rising, so a test that checks either must clear
// the messages or take the count at the right moment.
struct Batch {
  FakeOpener opener;
  ScratchDir dir;
  MessageCapture messages;
  // Starts at -1 so that a parse which left the status alone would show up in the first comparison
  // with an exit code.
  int status = -1;

  // Parses and carries out one command line, then hands back the status. The parser must answer 1,
  // meaning that it dealt with the arguments itself; 0 is its answer when there are none and the
  // wizard should open. The check does not stop the test, so the status is returned even if the
  // answer was different.
  int Run(std::vector<std::string> args) {
    CLumetraWizard wizard(opener);
    int handled = ParseCommandLine(args, wizard, status);
    EXPECT_EQ(handled, 1);
    return status;
  }
};

// Builds the key under which a drawing is registered with the fake opener and then asked for with
// /F. The same call has to be used on both sides, since the opener knows the drawing by this path.
std::string DrawingPath(const std::string& name) { return "/corpus/drawings/" + name; }

}  // namespace

TEST(CommandLine, NoArgumentsRunTheWizard) {
  FakeOpener opener;
  CLumetraWizard wizard(opener);
  // Begins at a value other than the expected one, so the test also proves that the parser writes
  // a status when it has nothing to do.
  int status = -1;
  EXPECT_EQ(ParseCommandLine({}, wizard, status), 0);
  EXPECT_EQ(status, kExitOk);
}

// The faults are a half-given pair of input and output, an unknown switch, a value without a
// switch, a switch without a value, and a folder without a project. The second /X row is otherwise
// a complete command line, which shows that an unknown switch is refused and not skipped.
TEST(CommandLine, UsageErrors) {
  // Each message names what was refused.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"/F", "a.dwg"}, "Invalid command's parameter: no output file (/O)"},
      {{"/O", "out.csv"}, "Invalid command's parameter: no drawing (/F) or folder (/D)"},
      {{"/X"}, "Invalid command's parameter: /X"},
      {{"/X", "v", "/F", "a.dwg", "/O", "o"}, "Invalid command's parameter: /X"},
      {{"a.dwg"}, "Invalid command's parameter: a.dwg"},
      {{"/F", "a.dwg", "-o"}, "Invalid command's parameter: -o needs a value"},
      {{"/D", "/tmp", "/O", "o"}, "Invalid command's parameter: /D needs a configuration file (/C)"},
  };
  for (const auto& c : cases) {
    // A new fixture per case keeps the message list and the opener's count at their starting
    // state, so no clearing is needed.
    Batch b;
    // For a usage error the help text goes to stderr, while a request for help prints it on
    // stdout. The capture has to be closed by reading it before the next case starts another one.
    testing::internal::CaptureStderr();
    EXPECT_EQ(b.Run(c.args), kExitUsage) << c.message;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("/F Input file name"), std::string::npos);
    EXPECT_EQ(b.messages.messages, (std::vector<std::string>{c.message}));
    // A refused command line must not have touched a drawing.
    EXPECT_EQ(b.opener.m_opened, 0);
  }
}

// The arguments end in an /O without a value, which would be a usage error if it were read.
// Getting kExitOk and no message shows that reading ends at the help switch, and the valid /F
// before it starts no extraction either.
TEST(CommandLine, HelpAnywhereStopsReading) {
  for (const char* help : {"/?", "-?", "-h", "--help"}) {
    Batch b;
    testing::internal::CaptureStdout();
    EXPECT_EQ(b.Run({"/F", "a.dwg", help, "/O"}), kExitOk);
    std::string out = testing::internal::GetCapturedStdout();
    // A backward search that starts at position 0 can match at the start of the text and nowhere
    // else, so this is a prefix test. The blank before the line break is part of what is compared.
    EXPECT_EQ(out.rfind("lumetra  [/F filename] [/O output filename] \n", 0), 0u) << help;
    EXPECT_TRUE(b.messages.messages.empty());
  }
}

// An ending that already fits the type is kept, in whatever letter case it was typed. Any other
// ending is added to, not replaced: out.txt as XLS becomes out.txt.xls. Blanks at the end are
// passed over when the ending is compared but stay in the name, so "out.csv  " comes back
// unchanged.
TEST(CommandLine, OutputExtensionFollowsTheType) {
  struct Case {
    const char* path;
    int type;
    const char* result;
  } cases[] = {
      {"/o/out", kOutputCsv, "/o/out.csv"},       {"/o/out.CSV", kOutputCsv, "/o/out.CSV"},
      {"/o/out.txt", kOutputXls, "/o/out.txt.xls"}, {"/o/out.csv  ", kOutputCsv, "/o/out.csv  "},
      {"/o/Out", kOutputTxt, "/o/Out.txt"},       {"/o/out.xls", kOutputXls, "/o/out.xls"},
  };
  for (const auto& c : cases) EXPECT_EQ(OutputPathWithExtension(c.path, c.type), c.result) << c.path;
}

// Without a project the table is comma-separated text under the output's
// name as given, whatever /T says (said when it is given); with one, /T
// picks the type and its extension, and a type it does not know is TXT.
TEST(Batch, TheTypeAndTheOutputName) {
  // One fixture serves all the rows, so each row writes to an output name of its own and cannot
  // pass by reading a table left by an earlier row.
  Batch b;
  const std::string project = b.dir / "p.pae";
  WriteFile(project, kSampleProject);
  b.opener.Add("/d/a.dxf", [] { return MakeSampleDocument(SampleForm::kFull); });
  const std::string ignored = " is ignored without a configuration file (/C): the table is comma-separated text";
  // The sample table carries the corpus file name in its first column. Here the same drawing is
  // registered as a.dxf, and with output file state 0 that bare name is what the table shows.
  const std::string projectTable = platform::ReplaceAll(kSampleProjectRun, "sample_AC1015_ascii.dxf", "a.dxf");
  const struct Case {
    std::vector<std::string> args;  // after the drawing and the output
    const char* output;
    const char* written;
    // Left empty where the run must say nothing at all; otherwise it has to be the single message
    // of the run.
    std::string warning;
    std::string table;
  } cases[] = {
      {{}, "all", "all", "", kSampleAllAttributes},
      {{"/T", "XLS"}, "all.xls", "all.xls", "Warning: /T XLS" + ignored, kSampleAllAttributes},
      {{"/T", "txt"}, "t", "t", "Warning: /T txt" + ignored, kSampleAllAttributes},
      {{"/T", "PDF"}, "pdf", "pdf", "Warning: /T PDF" + ignored, kSampleAllAttributes},
      {{"/C", project, "/T", "PDF"}, "o", "o.txt", "Warning: /T PDF is not TXT, CSV or XLS: the table is TXT",
       projectTable},
      {{"/C", project, "/T", "Csv"}, "c", "c.csv", "", projectTable},
      {{"/C", project}, "n", "n.txt", "", projectTable},  // the project's delimiter is ","
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"/F", "/d/a.dxf", "/O", b.dir / c.output};
    args.insert(args.end(), c.args.begin(), c.args.end());
    b.messages.messages.clear();
    EXPECT_EQ(b.Run(args), kExitOk) << c.written;
    EXPECT_EQ(ReadFile(b.dir / c.written), c.table) << c.written;
    EXPECT_EQ(b.messages.messages, c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning})
        << c.written;
  }
  // These are the names that would appear if an extension were added without a project, or if the
  // refused type PDF were used as an extension. They are looked for after the last case because
  // all the runs share the folder.
  for (const char* other : {"all.csv", "all.xls.csv", "t.txt", "t.csv", "pdf.csv", "o.pdf"})
    EXPECT_FALSE(FileExists(b.dir / other)) << other;
}

// An output that names a folder, or lies in /dev, would put the table
// where nobody looks ("d/" gave the hidden d/.csv, "/dev/null" a file
// /dev/null.csv): refused as given, with or without a project, before
// any drawing is read.
TEST(Batch, OutputsThatNameAFolderOrLieInDevAreRefused) {
  // The cases mix folders that exist, a folder that does not exist but is written with a slash at
  // its end, dot names, device paths and two detours to /dev.
  Batch b;
  const std::string project = b.dir / "p.pae";
  WriteFile(project, kSampleProject);
  b.opener.Add("/d/a.dxf", [] { return MakeSampleDocument(SampleForm::kFull); });
  namespace fs = std::filesystem;
  fs::create_directories(b.dir / "d");
  // The link has a harmless name inside the scratch folder, so it can be refused for lying in /dev
  // only if the check looks at what the link points to.
  fs::create_symlink("/dev/null", b.dir / "null.csv");
  const std::string folder = " names a folder, not a file";
  const std::string device = " lies in /dev: a table is written to a file of its own";
  const struct Case {
    std::string output;
    std::string why;
  } cases[] = {
      {b.dir / "d/", folder},       {b.dir / "d", folder},          {b.dir / "new/", folder},
      {b.dir / "d/.", folder},      {b.dir / "d/..", folder},       {".", folder},
      {"..", folder},               {"/", folder},                  {"/dev/null", device},
      {"/dev/full", device},        {"/dev/stdout", device},        {"/dev/new.csv", device},
      {"/tmp/../dev/null", device}, {b.dir / "null.csv", device},
  };
  for (const auto& c : cases) {
    // The project run is the harder half: with /T CSV the folder "d" would turn into the ordinary
    // name d.csv. The refusal must therefore judge the output as typed, and its message quotes it
    // without the extension.
    for (const bool withProject : {false, true}) {
      std::vector<std::string> args = {"/F", "/d/a.dxf", "/O", c.output};
      if (withProject) args.insert(args.end(), {"/C", project, "/T", "CSV"});
      b.messages.messages.clear();
      // The captured text is thrown away; this just keeps the usage help out of the test's own
      // output.
      testing::internal::CaptureStderr();
      EXPECT_EQ(b.Run(args), kExitUsage) << c.output;
      testing::internal::GetCapturedStderr();
      EXPECT_EQ(b.messages.messages,
                (std::vector<std::string>{"Invalid command's parameter: the output " + c.output + c.why}));
    }
  }
  // Must come before the two accepted runs below, because they open the drawing through the same
  // opener and would raise the count.
  EXPECT_EQ(b.opener.m_opened, 0);
  // Files that would be there if the extension had been added to a refused name, for example
  // null.csv.csv for the link or d/.csv for the folder written with a slash.
  for (const char* made : {"d/.csv", "d/.txt", "d.csv", "d.txt", "new", "null.csv.csv"})
    EXPECT_FALSE(fs::exists(b.dir / made)) << made;
  EXPECT_EQ(OutputPathRefusal(""), "");

  // A name with more to it is a file: in the folder, or one that merely
  // shares a folder's name elsewhere.
  EXPECT_EQ(b.Run({"/F", "/d/a.dxf", "/O", b.dir / "d/t.csv"}), kExitOk);
  EXPECT_EQ(b.Run({"/F", "/d/a.dxf", "/O", b.dir / "dev", "/C", project, "/T", "CSV"}), kExitOk);
  EXPECT_TRUE(FileExists(b.dir / "d/t.csv"));
  EXPECT_TRUE(FileExists(b.dir / "dev.csv"));
}

// Ties one drawing to the two tables it must give: one through a project and one without. The form
// selects which sample document the fake opener builds for it.
struct CorpusCase {
  const char* drawing;
  SampleForm form;
  const char* projectRun;
  const char* allAttributes;
};

// In the R12 case the names are in upper case and the multi-line value sits under a tag ending in
// _001. Its project table also puts that value on the same line as the 17, so a line of the table
// must not be taken as belonging to a single block.
const CorpusCase kCorpusCases[] = {
    {"sample_2000_ascii.dxf", SampleForm::kMyBlockOnly, "DwgName,MyBlock-ATTINFO\nsample_2000_ascii.dxf,17",
     "Model_MyBlock_ATTINFO\n17\n"},
    {"sample_AC1015_ascii.dxf", SampleForm::kFull, kSampleProjectRun, kSampleAllAttributes},
    {"sample_AC1009_ascii.dxf", SampleForm::kR12,
     "DwgName,MYBLOCK-ATTINFO,MY_BLOCK_V2-MULTI_LINE_ATT_001,MY_BLOCK_V2-PRESET_ATT,MY_BLOCK_V2-VERIFY_ATT\n"
     "sample_AC1009_ascii.dxf,17,my multi line text for the attrrib,,\n"
     "sample_AC1009_ascii.dxf,,,hello,bla bla",
     "Model_MYBLOCK_ATTINFO,Model_MY_BLOCK_V2_MULTI_LINE_ATT_001,Model_MY_BLOCK_V2_PRESET_ATT,"
     "Model_MY_BLOCK_V2_VERIFY_ATT\n17,my multi line text for the attrrib,hello,bla bla\n"},
};

TEST(Batch, ProjectRunMatchesTheCorpus) {
  // Empty when no corpus is at hand. The literal tables are still compared then, so the test keeps
  // its worth without the corpus files.
  const std::string corpus = CorpusDir();
  for (const auto& c : kCorpusCases) {
    Batch b;
    const std::string name = c.drawing;
    const SampleForm form = c.form;
    // The factory is stored and called later, when the run opens the drawing, so it takes its own
    // copy of the form.
    b.opener.Add(DrawingPath(name), [form] { return MakeSampleDocument(form); });
    // With a corpus the project comes from there. Without one, just the full sample can run, since
    // the built-in project lists that form's blocks and tags; the other forms are skipped.
    std::string project = b.dir / "p.pae";
    if (!corpus.empty()) project = corpus + "/expected/" + name + ".pae";
    else if (form == SampleForm::kFull) WriteFile(project, kSampleProject);
    else continue;
    // Mixed case letters and both switch marks.
    EXPECT_EQ(b.Run({"-f", DrawingPath(name), "/O", b.dir / "out", "-C", project, "/t", "csv"}), kExitOk);
    // The run was given "out" and the type csv in small letters, so finding out.csv also proves
    // the added extension.
    std::string written = ReadFile(b.dir / "out.csv");
    EXPECT_EQ(written, c.projectRun) << name;
    if (!corpus.empty()) {
      // Compares the bytes with the corpus file as well, so the literals in the table of cases
      // cannot drift away from it unnoticed.
      EXPECT_EQ(written, ReadFile(corpus + "/expected/" + name + ".proj.csv")) << name;
    }
    EXPECT_TRUE(b.messages.messages.empty());
  }
}

// Needs no project file, so all the forms run here even when there is no corpus; the corpus only
// adds a second comparison.
TEST(Batch, AllAttributesRunMatchesTheCorpus) {
  const std::string corpus = CorpusDir();
  for (const auto& c : kCorpusCases) {
    Batch b;
    const std::string name = c.drawing;
    const SampleForm form = c.form;
    b.opener.Add(DrawingPath(name), [form] { return MakeSampleDocument(form); });
    EXPECT_EQ(b.Run({"/F", DrawingPath(name), "/O", b.dir / "OUT"}), kExitOk);
    std::string written = ReadFile(b.dir / "OUT");  // the name as given
    EXPECT_EQ(written, c.allAttributes) << name;
    if (!corpus.empty()) {
      EXPECT_EQ(written, ReadFile(corpus + "/expected/" + name + ".all.csv")) << name;
    }
  }
}

// Headings come from the references found, not from the layouts or block definitions: the layout
// Empty gives no column, and neither does the tag's default text. The second half covers a drawing
// whose single reference has no attribute.
TEST(Batch, AllAttributesLayoutsQuotingAndEmptyDrawings) {
  Batch b;
  b.opener.Add("/d/x.dwg", [] {
    auto d = std::make_unique<FakeDrawing>();
    auto model = d->AddLayout("Model");
    d->AddLayout("Empty");
    auto sheet = d->AddLayout("Sheet");
    // The default belongs to the block definition. It must not show up in the table, where only
    // the values held by the references count.
    auto tags = d->AddBlock("TAGS", {{"A", "default never read"}});
    auto frame = d->AddBlock("FRAME");
    // A value is quoted when it holds the comma: 1,5 becomes "1,5". Quotes alone do not cause it,
    // so say "hi" is written as it stands.
    d->Insert(model, tags, {{"A", "1,5"}, {"B", "say \"hi\""}});
    // This reference has no B, so the column Model_TAGS_B holds one value against two in
    // Model_TAGS_A. The second line of the table is then 3 followed by two empty fields.
    d->Insert(model, tags, {{"A", "3"}});
    // The reference sits inside the block FRAME, which is itself inserted on Sheet. Its heading is
    // Sheet_TAGS_A: the layout is that of the outermost insertion, the block that of the
    // innermost, and FRAME is not mentioned. The comma in the value forces quoting, and its inner
    // quotes are doubled.
    d->Insert(frame, tags, {{"A", "x,\"y\""}});
    d->Insert(sheet, frame);
    return d;
  });
  b.opener.Add("/d/bare.dwg", [] {
    auto d = std::make_unique<FakeDrawing>();
    d->Insert(d->AddLayout("Model"), d->AddBlock("PLAIN"));
    return d;
  });
  // Stops the test on failure, as the comparison below would otherwise read a file that may not be
  // there.
  ASSERT_EQ(b.Run({"/F", "/d/x.dwg", "/O", b.dir / "all.csv"}), kExitOk);
  EXPECT_EQ(ReadFile(b.dir / "all.csv"),
            "Model_TAGS_A,Model_TAGS_B,Sheet_TAGS_A\n"
            "\"1,5\",say \"hi\",\"x,\"\"y\"\"\"\n"
            "3,,\n");

  // An output left from before shows that a drawing without attributes neither empties nor removes
  // it. The run still counts as a success.
  WriteFile(b.dir / "keep.csv", "old");
  EXPECT_EQ(b.Run({"/F", "/d/bare.dwg", "/O", b.dir / "keep.csv"}), kExitOk);
  EXPECT_EQ(ReadFile(b.dir / "keep.csv"), "old");
  // Said, not silent.
  EXPECT_EQ(b.messages.messages, (std::vector<std::string>{"The file /d/bare.dwg has no attribute: no table written"}));

}

TEST(Batch, TheOutputNeverReplacesAnInputDrawing) {
  Batch b;
  WriteFile(b.dir / "p.pae", kSampleProject);
  const std::string drawing = b.dir / "X.dxf";
  WriteFile(drawing, "0\nEOF\n");
  b.opener.Add(drawing, [] { return MakeSampleDocument(SampleForm::kFull); });
  // A drawing whose own name ends in .csv, so that a CSV output can fall on it, both when named in
  // full and when the extension is added.
  const std::string csvDrawing = b.dir / "Y.csv";
  WriteFile(csvDrawing, "0\nEOF\n");
  b.opener.Add(csvDrawing, [] { return MakeSampleDocument(SampleForm::kFull); });
  std::filesystem::create_symlink(csvDrawing, b.dir / "link.csv");
  // The clash must be found by file and not by spelling: the same path, a path with "./" in it, an
  // input that reaches the drawing through a link, and the name Y, which turns into Y.csv once the
  // type is known.
  const std::vector<std::vector<std::string>> cases = {
      {"/F", csvDrawing, "/O", csvDrawing},
      {"/F", csvDrawing, "/O", b.dir / "./Y.csv"},
      {"/F", b.dir / "link.csv", "/O", csvDrawing},
      {"/F", csvDrawing, "/O", csvDrawing, "/C", b.dir / "p.pae", "/T", "CSV"},
      {"/F", csvDrawing, "/O", b.dir / "Y", "/C", b.dir / "p.pae", "/T", "CSV"},
  };
  for (const auto& args : cases) {
    b.messages.messages.clear();
    testing::internal::CaptureStderr();
    // In each row the fourth argument is the output, which is what the failure text shows.
    EXPECT_EQ(b.Run(args), kExitUsage) << args[3];
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(b.messages.messages.size(), 1u) << args[3];
    EXPECT_NE(b.messages.messages[0].find("input drawing"), std::string::npos) << b.messages.messages[0];
  }
  // The refusal has to come before the input is opened, not at the moment of writing.
  EXPECT_EQ(b.opener.m_opened, 0);
  // Nor the project, by its name or through a link.
  WriteFile(b.dir / "proj.csv", kSampleProject);
  std::filesystem::create_symlink(b.dir / "proj.csv", b.dir / "proj-link.csv");
  // The name "proj" becomes proj.csv through the type, so the check against the project must use
  // the finished name. The message shows that finished name too, unlike the refusal of folders and
  // devices, which quotes the output as typed.
  for (const std::string& output : {b.dir / "proj.csv", b.dir / "proj", b.dir / "proj-link.csv"}) {
    b.messages.messages.clear();
    EXPECT_EQ(b.Run({"/F", drawing, "/O", output, "/C", b.dir / "proj.csv", "/T", "CSV"}), kExitUsage) << output;
    EXPECT_EQ(b.messages.messages,
              (std::vector<std::string>{"Invalid command's parameter: the output " +
                                        OutputPathWithExtension(output, kOutputCsv) + " is the project file"}));
  }
  EXPECT_EQ(ReadFile(b.dir / "proj.csv"), kSampleProject);
  EXPECT_EQ(b.opener.m_opened, 0);
  // Without a project the name is used as given: a drawing's own name is
  // the drawing.
  b.messages.messages.clear();
  testing::internal::CaptureStderr();
  // This drawing ends in .dxf, so the clash exists just because no extension is added when there
  // is no project. With one added, the output would be X.dxf.csv, and that file must not appear.
  EXPECT_EQ(b.Run({"/F", drawing, "/O", drawing}), kExitUsage);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(b.messages.messages,
            (std::vector<std::string>{"Invalid command's parameter: the output " + drawing + " is the input drawing"}));
  EXPECT_FALSE(FileExists(drawing + ".csv"));
  EXPECT_EQ(ReadFile(drawing), "0\nEOF\n");
  EXPECT_EQ(ReadFile(csvDrawing), "0\nEOF\n");
}

// A project that cannot be read as one gives kExitUsage and exactly one message, before the
// drawing is opened. Compare the project that is well formed but lists no rows, tested further
// down, which gives kExitFailed.
TEST(Batch, BadProjectsFailTheRunBeforeAnyDrawing) {
  Batch b;
  b.opener.Add("/d/a.dxf", [] { return MakeSampleDocument(SampleForm::kFull); });
  std::filesystem::create_directories(b.dir / "folder.pae");
  // The two bytes are the byte order mark of little-endian UTF-16. The loop then writes each ASCII
  // letter followed by a zero byte, added as a character because a string literal holding just a
  // zero would add nothing.
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("Attribute tag Begin\n")) utf16 += std::string(1, c) + '\0';
  const std::string good = kSampleProject;
  std::string shortLine = good;
  // The new row is put in front of the third attribute row. Counting the Begin line as the first,
  // it becomes the fourth line, the number the message must give. It has two fields where three
  // are needed.
  shortLine.insert(shortLine.find("my_block_v2;PRESET_ATT"), "DOOR;NO\n");
  struct Case {
    const char* name;
    // The binary case passes its length of 16 explicitly, since the text holds zero bytes and
    // would otherwise end at the first of them.
    std::string content;  // none: a folder
    const char* message;
  } cases[] = {
      {"folder.pae", "", "Open config file {} failed: it is a folder"},
      {"empty.pae", "", "Config file {} is empty"},
      {"blank.pae", "\n  \n", "Config file {} is empty"},
      {"utf16.pae", utf16, "Config file {}, line 1: UTF-16 text; a project file is UTF-8 text"},
      {"binary.pae", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "Config file {}, line 2: not text; a project file is UTF-8 text"},
      {"short.pae", shortLine,
       "Config file {}, line 4: an attribute line needs block;tag;space[;title]: DOOR;NO"},
      {"notes.pae", "just some notes\n", "Config file {} has no line \"Attribute tag Begin\": it is not a project file"},
  };
  for (const auto& c : cases) {
    const std::string path = b.dir / c.name;
    if (std::string(c.name) != "folder.pae") WriteFile(path, c.content);
    b.messages.messages.clear();
    EXPECT_EQ(b.Run({"/F", "/d/a.dxf", "/O", b.dir / "o", "/C", path, "/T", "CSV"}), kExitUsage) << c.name;
    std::string want = c.message;
    // Puts the real path in place of the two characters {}, as the scratch folder is not known
    // when the cases are written.
    want.replace(want.find("{}"), 2, path);
    EXPECT_EQ(b.messages.messages, (std::vector<std::string>{want})) << c.name;
  }
  EXPECT_EQ(b.opener.m_opened, 0);
  EXPECT_FALSE(FileExists(b.dir / "o.csv"));
}

// One folder that cannot be read makes the run fail as a whole, yet the drawings that could be
// read still go into the table.
TEST(Batch, UnreadableSubFoldersAreNamedAndFailTheRun) {
  Batch b;
  WriteFile(b.dir / "p.pae", kSampleProject);
  namespace fs = std::filesystem;
  const std::string top = b.dir / "in";
  fs::create_directories(top);
  WriteFile(top + "/a.dxf", "");
  b.opener.Add(top + "/a.dxf", [] { return MakeSampleDocument(SampleForm::kMyBlockOnly); });
  // A sub-folder whose path is too long to open: made step by step from
  // inside, as only relative paths can reach it.
  const fs::path before = fs::current_path();
  // A name of 200 letters is within the usual limit for a single name. With its slash, 24 levels
  // add 24 x 201 = 4824 characters, more than the 4096 that Linux allows for a path handed to the
  // system.
  const std::string part(200, 'd');
  fs::current_path(top);
  int depth = 0;
  for (; depth < 24; ++depth) {
    fs::create_directory(part);
    fs::current_path(part);
  }
  WriteFile("deep.dwg", "");
  fs::current_path(before);

  EXPECT_EQ(b.Run({"/D", top, "/O", b.dir / "o", "/C", b.dir / "p.pae", "/T", "CSV"}), kExitFailed);
  // The folder, then the three columns of a block that no drawing holds.
  ASSERT_EQ(b.messages.messages.size(), 4u);
  // The message is compared by its start, because how deep the scan gets before the path is too
  // long depends on the length of the scratch folder's own path.
  EXPECT_EQ(b.messages.messages[0].rfind("Read the folder " + top + "/" + part + "/", 0), 0u)
      << b.messages.messages[0];
  EXPECT_NE(b.messages.messages[0].find("too long"), std::string::npos) << b.messages.messages[0];
  // The readable drawings still make the table.
  EXPECT_EQ(ReadFile(b.dir / "o.csv").substr(ReadFile(b.dir / "o.csv").find('\n') + 1), "a.dxf,17,,,");

  // Removed from the inside too.
  fs::current_path(top);
  // Goes down again one name at a time, then climbs back, removing the folder just left. This
  // order is needed because fs::remove takes a folder only when it is empty.
  for (int i = 0; i < depth; ++i) fs::current_path(part);
  fs::remove("deep.dwg");
  for (int i = 0; i < depth; ++i) {
    fs::current_path("..");
    fs::remove(part);
  }
  fs::current_path(before);
}

TEST(Batch, FailuresAreNamedAndGiveStatusOne) {
  Batch b;
  WriteFile(b.dir / "p.pae", kSampleProject);
  b.opener.Add("/d/a.dxf", [] { return MakeSampleDocument(SampleForm::kFull); });
  // A missing drawing, without a project and with one: named, and without
  // a drawing extracted there is no table to write.
  const std::string notWritten = "No drawing was extracted: the output " + (b.dir / "o.csv") + " is not written";
  EXPECT_EQ(b.Run({"/F", "/d/missing.dwg", "/O", b.dir / "o.csv"}), kExitFailed);
  EXPECT_EQ(b.messages.messages,
            (std::vector<std::string>{"Open the file /d/missing.dwg failed: File not found", notWritten}));
  EXPECT_FALSE(FileExists(b.dir / "o.csv"));
  b.messages.messages.clear();
  // With a project the count of extracted drawings stands between the failure and the closing
  // message; the run without a project has no such line.
  EXPECT_EQ(b.Run({"/F", "/d/missing.dwg", "/O", b.dir / "o", "/C", b.dir / "p.pae", "/T", "CSV"}), kExitFailed);
  EXPECT_EQ(b.messages.messages,
            (std::vector<std::string>{"Open the file /d/missing.dwg failed: File not found",
                                      "Extracted 0 of 1 drawings; failed: /d/missing.dwg", notWritten}));
  EXPECT_FALSE(FileExists(b.dir / "o.csv"));

  // An unwritable output.
  b.messages.messages.clear();
  // No /T is given, so the type is TXT and the message names o.txt. Just the start is compared, as
  // a reason follows it.
  EXPECT_EQ(b.Run({"/F", "/d/a.dxf", "/O", b.dir / "no/dir/o", "/C", b.dir / "p.pae"}), kExitFailed);
  ASSERT_EQ(b.messages.messages.size(), 1u);
  EXPECT_EQ(b.messages.messages[0].rfind("Open export file " + (b.dir / "no/dir/o.txt") + " failed! ", 0), 0u);

  // An unreadable project or folder.
  b.messages.messages.clear();
  // A project or an input folder that cannot be read counts as a usage error, whereas a drawing
  // that cannot be opened makes the run fail.
  EXPECT_EQ(b.Run({"/F", "/d/a.dxf", "/O", b.dir / "o", "/C", b.dir / "none.pae"}), kExitUsage);
  EXPECT_EQ(b.messages.messages, (std::vector<std::string>{"Open config file " + (b.dir / "none.pae") + " failed"}));
  b.messages.messages.clear();
  EXPECT_EQ(b.Run({"/D", b.dir / "none", "/O", b.dir / "o", "/C", b.dir / "p.pae"}), kExitUsage);
  EXPECT_EQ(b.messages.messages, (std::vector<std::string>{"Get The folder " + (b.dir / "none") + " failed!"}));

  // A project without a single attribute row.
  b.messages.messages.clear();
  WriteFile(b.dir / "empty.pae", "Attribute tag Begin\nAttribute tag End\n");
  // The project has both marks of the attribute section but no row between them. It is accepted as
  // a project file, and the run then fails for want of columns.
  EXPECT_EQ(b.Run({"/F", "/d/a.dxf", "/O", b.dir / "e", "/C", b.dir / "empty.pae"}), kExitFailed);
  EXPECT_EQ(b.messages.messages, (std::vector<std::string>{"Error! No defined Extract attribute !"}));
  EXPECT_FALSE(FileExists(b.dir / "e.txt"));
}

// Every drawing of the run failed, to open or half-way through its walk:
// the earlier output of each type stays as it was, and that is said.
TEST(Batch, ARunWithoutADrawingExtractedKeepsTheEarlierOutput) {
  Batch b;
  WriteFile(b.dir / "p.pae", kSampleProject);
  // This drawing opens without trouble and breaks at its only reference, so it fails at a later
  // stage than the path that cannot be opened at all. Both must leave the output alone.
  b.opener.Add("/d/walk.dwg", [] {
    auto d = std::make_unique<FakeDrawing>();
    auto model = d->AddLayout("Model");
    auto my = d->AddBlock("MyBlock");
    d->m_failingReferences.insert(d->Insert(model, my, {{"ATTINFO", "never"}}));
    return d;
  });
  struct Case {
    std::vector<std::string> args;  // the output is added
    const char* output;
    const char* failure;
  } cases[] = {
      {{"/F", "/d/missing.dwg", "/C", b.dir / "p.pae", "/T", "CSV"}, "o.csv", "Open the file /d/missing.dwg failed"},
      {{"/F", "/d/missing.dwg", "/C", b.dir / "p.pae", "/T", "TXT"}, "o.txt", "Open the file /d/missing.dwg failed"},
      {{"/F", "/d/missing.dwg", "/C", b.dir / "p.pae", "/T", "XLS"}, "o.xls", "Open the file /d/missing.dwg failed"},
      {{"/F", "/d/walk.dwg", "/C", b.dir / "p.pae", "/T", "CSV"}, "o.csv", "Extract the file /d/walk.dwg failed"},
      {{"/F", "/d/walk.dwg", "/C", b.dir / "p.pae", "/T", "XLS"}, "o.xls", "Extract the file /d/walk.dwg failed"},
      {{"/F", "/d/missing.dwg"}, "o.csv", "Open the file /d/missing.dwg failed"},
      {{"/F", "/d/walk.dwg"}, "o.txt", "Extract the file /d/walk.dwg failed"},
  };
  for (const auto& c : cases) {
    const std::string output = b.dir / c.output;
    // Written anew for each case, because some output names are used twice.
    WriteFile(output, "the earlier table");
    std::vector<std::string> args = c.args;
    // The output goes at the end so that the drawing stays the second argument and, where there is
    // a project, /C the third. The checks below rely on those places.
    args.insert(args.end(), {"/O", output});
    b.messages.messages.clear();
    EXPECT_EQ(b.Run(args), kExitFailed) << args[1] << " " << c.output;
    EXPECT_EQ(ReadFile(output), "the earlier table") << args[1] << " " << c.output;
    // With a project, the run's count between them.
    const bool withProject = args[2] == "/C";
    ASSERT_EQ(b.messages.messages.size(), withProject ? 3u : 2u);
    EXPECT_EQ(b.messages.messages[0].rfind(c.failure, 0), 0u) << b.messages.messages[0];
    if (withProject) {
      EXPECT_EQ(b.messages.messages[1], "Extracted 0 of 1 drawings; failed: " + args[1]);
    }
    // Where an earlier output exists the message says that it is left as it was; where none
    // exists, the wording is that the output is not written.
    EXPECT_EQ(b.messages.messages.back(), "No drawing was extracted: the output " + output + " is left as it was");
  }
}

// A read-only output is refused for every user, root included, and so is
// a FIFO: neither is replaced, and the run fails naming it.
TEST(Batch, AReadOnlyOrFifoOutputIsRefusedAndKept) {
  Batch b;
  WriteFile(b.dir / "p.pae", kSampleProject);
  b.opener.Add("/d/a.dxf", [] { return MakeSampleDocument(SampleForm::kFull); });
  namespace fs = std::filesystem;
  // Opening a FIFO for writing normally waits until someone reads from it. The run has to
  // recognise it beforehand, or this test would hang.
  ASSERT_EQ(mkfifo((b.dir / "fifo.csv").c_str(), 0644), 0);
  struct Case {
    const char* output;
    std::vector<std::string> args;
    const char* reason;
  } cases[] = {
      {"ro.csv", {"/C", b.dir / "p.pae", "/T", "CSV"}, "it is read-only"},
      {"ro.txt", {"/C", b.dir / "p.pae", "/T", "TXT"}, "it is read-only"},
      {"ro.xls", {"/C", b.dir / "p.pae", "/T", "XLS"}, "it is read-only"},
      {"ro-all.csv", {}, "it is read-only"},
      {"fifo.csv", {"/C", b.dir / "p.pae", "/T", "CSV"}, "it is a FIFO"},
      {"fifo.csv", {}, "it is a FIFO"},
  };
  for (const auto& c : cases) {
    const std::string output = b.dir / c.output;
    // The FIFO was made once above and serves two cases, so it is left alone; the other outputs
    // are set up as ordinary read-only files.
    const bool fifo = fs::is_fifo(output);
    if (!fifo) {
      fs::remove(output);
      WriteFile(output, "kept");
      // Root may write to a file without write permission, so the refusal cannot depend on the
      // attempt failing. It has to look at the permission bits.
      fs::permissions(output, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    std::vector<std::string> args = {"/F", "/d/a.dxf", "/O", output};
    args.insert(args.end(), c.args.begin(), c.args.end());
    b.messages.messages.clear();
    EXPECT_EQ(b.Run(args), kExitFailed) << c.output;
    ASSERT_EQ(b.messages.messages.size(), 1u) << c.output;
    EXPECT_EQ(b.messages.messages[0].rfind("Open export file " + output + " failed! ", 0), 0u)
        << b.messages.messages[0];
    EXPECT_TRUE(platform::EndsWithNoCase(b.messages.messages[0], c.reason)) << b.messages.messages[0];
    if (fifo) {
      EXPECT_TRUE(fs::is_fifo(output));
    } else {
      EXPECT_EQ(ReadFile(output), "kept") << c.output;
      // Equal content would not be enough: a file replaced by a copy could have other permissions.
      EXPECT_EQ(fs::status(output).permissions() & fs::perms::all,
                fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
  }
  // The six entries are the project, the FIFO and the four read-only files. A temporary file left
  // behind by a refused run would raise the number.
  EXPECT_EQ(std::distance(fs::directory_iterator(b.dir.Path()), fs::directory_iterator()), 6);  // nothing left beside
}

TEST(Batch, AWalkThatFailsDropsOnlyItsDrawing) {
  Batch b;
  WriteFile(b.dir / "p.pae", kSampleProject);
  std::filesystem::create_directories(b.dir / "in");
  // The files are empty because they serve only to be found by the folder scan; what a drawing
  // contains comes from the opener.
  for (const char* name : {"a.dxf", "b.dwg", "c.dwg"}) WriteFile(b.dir / ("in/" + std::string(name)), "");
  b.opener.Add(b.dir / "in/a.dxf", [] { return MakeSampleDocument(SampleForm::kMyBlockOnly); });
  b.opener.Add(b.dir / "in/b.dwg", [] {
    auto d = std::make_unique<FakeDrawing>();
    auto model = d->AddLayout("Model");
    auto my = d->AddBlock("MyBlock");
    // This reference is read without error before the next one fails. Its value must not reach the
    // table either: a drawing goes in whole or not at all.
    d->Insert(model, my, {{"ATTINFO", "lost"}});
    auto bad = d->Insert(model, my, {{"ATTINFO", "never"}});
    d->m_failingReferences.insert(bad);
    return d;
  });
  b.opener.Add(b.dir / "in/c.dwg", [] { return MakeSampleDocument(SampleForm::kMyBlockOnly); });
  // The run fails because of b.dwg, but it goes on to c.dwg and writes the table. The message list
  // also fixes the order: failures first, then the count, then the unfilled columns in project
  // order.
  EXPECT_EQ(b.Run({"/D", b.dir / "in", "/O", b.dir / "o.csv", "/C", b.dir / "p.pae", "/T", "CSV"}), kExitFailed);
  const std::string none = "Warning: no drawing of the run filled the column ";
  EXPECT_EQ(b.messages.messages,
            (std::vector<std::string>{
                "Extract the file " + (b.dir / "in/b.dwg") + " failed: eUnknownHandle",
                "Extracted 2 of 3 drawings; failed: " + (b.dir / "in/b.dwg"),
                none + "my_block_v2-MULTI_LINE_ATT (my_block_v2-MULTI_LINE_ATT in model space)",
                none + "my_block_v2-PRESET_ATT (my_block_v2-PRESET_ATT in model space)",
                none + "my_block_v2-VERIFY_ATT (my_block_v2-VERIFY_ATT in model space)"}));
  EXPECT_EQ(ReadFile(b.dir / "o.csv"),
            "DwgName,MyBlock-ATTINFO,my_block_v2-MULTI_LINE_ATT,my_block_v2-PRESET_ATT,my_block_v2-VERIFY_ATT\n"
            "a.dxf,17,,,\nc.dwg,17,,,");
}

// A project written by hand: blanks around the title are taken and a space text
// holding "Model" is model space whatever else it says; a line that is no attribute row is named with its number,
// and so is every column that no drawing of the run filled, once.
TEST(Batch, HandWrittenProjectsAreTakenOrTheirFaultsNamed) {
  Batch b;
  b.opener.Add("/d/a.dxf", [] { return MakeSampleDocument(SampleForm::kFull); });
  const std::string project = b.dir / "p.pae";
  // Without a title the heading is block-tag plus -M for model space or -P for paper space. The
  // row written with blanks has no semicolon at all and is passed over with a message, whereas a
  // row with too few fields, such as DOOR;NO, stops the run. The blank line is not reported.
  WriteFile(project,
            "Attribute tag Begin\n"
            "MyBlock;ATTINFO;Model SPACE; Info\n"
            "my_block_v2;PRESET_ATT;Model space\n"
            "my_block_v2 VERIFY_ATT model space\n"
            "\n"
            "NoSuchBlock;ATTINFO;Model Space;Ghost\n"
            "MyBlock;NOSUCHTAG;Paper Space\n"
            "Attribute tag End\n");
  EXPECT_EQ(b.Run({"/F", "/d/a.dxf", "/O", b.dir / "o", "/C", project, "/T", "CSV"}), kExitOk);
  // The unfilled columns stay in the table as empty fields, so each line has four of them after
  // the drawing's name. Warnings about them do not change the status from kExitOk.
  EXPECT_EQ(ReadFile(b.dir / "o.csv"),
            "DwgName,Info,my_block_v2-PRESET_ATT-M,Ghost,MyBlock-NOSUCHTAG-P\n"
            "a.dxf,17,,,\na.dxf,,hello,,");
  EXPECT_EQ(b.messages.messages,
            (std::vector<std::string>{
                "Config file " + project + ", line 4: not an attribute line (block;tag;space[;title]), passed over: "
                "my_block_v2 VERIFY_ATT model space",
                "Warning: no drawing of the run filled the column Ghost (NoSuchBlock-ATTINFO in model space)",
                "Warning: no drawing of the run filled the column MyBlock-NOSUCHTAG-P (MyBlock-NOSUCHTAG in paper space)",
            }));
}

// A project may list one block, tag and space in several columns (under
// other titles, or in another letter case): every such column shows the
// value, and none is said to be left unfilled.
TEST(Batch, ColumnsOfOneAttributeAreAllFilled) {
  Batch b;
  b.opener.Add("/d/a.dxf", [] { return MakeSampleDocument(SampleForm::kFull); });
  const std::string project = b.dir / "p.pae";
  WriteFile(project,
            "Attribute tag Begin\n"
            "MyBlock;ATTINFO;Model Space;Info\n"
            "my_block_v2;PRESET_ATT;Model Space;Preset\n"
            "MYBLOCK;attinfo;Model Space;Info again\n"
            "MyBlock;ATTINFO;Paper Space;Info in paper\n"
            "my_block_v2;PRESET_ATT;Model Space;Preset again\n"
            "Attribute tag End\n");
  EXPECT_EQ(b.Run({"/F", "/d/a.dxf", "/O", b.dir / "o", "/C", project, "/T", "CSV"}), kExitOk);
  // The 17 appears in columns one and three and hello in columns two and five, each pair on one
  // line. The third column is matched although its block and tag are in another letter case. The
  // paper space column stays empty, as the sample holds the value in model space.
  EXPECT_EQ(ReadFile(b.dir / "o.csv"),
            "DwgName,Info,Preset,Info again,Info in paper,Preset again\n"
            "a.dxf,17,,17,,\na.dxf,,hello,,,hello");
  EXPECT_EQ(b.messages.messages,
            (std::vector<std::string>{
                "Warning: no drawing of the run filled the column Info in paper (MyBlock-ATTINFO in paper space)"}));
}

// A sheet ends at 65,535 rows of values: a run past it fails before writing
// and names the limit; the same run into CSV keeps every row.
TEST(Batch, RowsPastTheSpreadsheetLimit) {
  Batch b;
  WriteFile(b.dir / "p.pae", "Attribute tag Begin\nDOOR;NO;Model Space;Door\nAttribute tag End\n");
  std::filesystem::create_directories(b.dir / "in");
  // 70 drawings with 1000 rows each make 70000, past the limit of 65535. Numbering from 100 gives
  // all the names the same length, so sorting by name equals sorting by number.
  for (int i = 0; i < 70; ++i) {
    const std::string path = b.dir / ("in/d" + std::to_string(100 + i) + ".dxf");
    WriteFile(path, "");
    // The number is copied because the drawing is built when the run opens it, long after the loop
    // has moved on.
    b.opener.Add(path, [i] {
      auto d = std::make_unique<FakeDrawing>();
      auto model = d->AddLayout("Model");
      auto door = d->AddBlock("DOOR", {{"NO", ""}});
      for (int k = 0; k < 1000; ++k) d->Insert(model, door, {{"NO", std::to_string(i * 1000 + k)}});
      return d;
    });
  }
  WriteFile(b.dir / "old.xls", "kept");
  EXPECT_EQ(b.Run({"/D", b.dir / "in", "/O", b.dir / "old.xls", "/C", b.dir / "p.pae", "/T", "XLS"}), kExitFailed);
  EXPECT_EQ(b.messages.messages,
            (std::vector<std::string>{"The XLS output holds at most 65535 rows of values; this run has 70000. "
                                      "TXT and CSV have no such limit."}));
  EXPECT_EQ(ReadFile(b.dir / "old.xls"), "kept");
  // The same run onto a name not yet in use: no partial file may be left there, just as the
  // existing sheet had to keep its content.
  EXPECT_EQ(b.Run({"/D", b.dir / "in", "/O", b.dir / "new", "/C", b.dir / "p.pae", "/T", "XLS"}), kExitFailed);
  EXPECT_FALSE(FileExists(b.dir / "new.xls"));

  // Needed because the two refused runs have left their messages, while the CSV run must say
  // nothing.
  b.messages.messages.clear();
  EXPECT_EQ(b.Run({"/D", b.dir / "in", "/O", b.dir / "all", "/C", b.dir / "p.pae", "/T", "CSV"}), kExitOk);
  EXPECT_TRUE(b.messages.messages.empty());
  const std::string csv = ReadFile(b.dir / "all.csv");
  // A heading and 70000 rows, with line breaks between them and none at the end, make exactly
  // 70000 breaks.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 70000);
  // Drawings are taken in name order, so the last one is d169 with i = 69, and its last value is
  // 69 x 1000 + 999 = 69999.
  EXPECT_NE(csv.find("\nd169.dxf,69999"), std::string::npos);
}

// A block that inserts itself leaves out the values of the reference that
// closes the cycle: where that reference holds any, the drawing is named in
// the summary as one whose table may be short; where it holds none, only
// the cycle is said.
TEST(Batch, ACycleThatLeavesValuesOutNamesItsDrawingInTheSummary) {
  Batch b;
  WriteFile(b.dir / "p.pae", kSampleProject);
  std::filesystem::create_directories(b.dir / "in");
  for (const char* name : {"a.dxf", "b.dxf"}) WriteFile(b.dir / ("in/" + std::string(name)), "");
  // Builds model space, then A, which holds B, which holds A again. The walk enters A and B once,
  // and the inner reference to A closes the cycle. The argument decides whether that reference
  // carries a value; MyBlock is there so that both drawings also give an ordinary row.
  const auto cycle = [](bool closedWithValues) {
    auto d = std::make_unique<FakeDrawing>();
    auto model = d->AddLayout("Model");
    auto myBlock = d->AddBlock("MyBlock", {{"ATTINFO", "1"}});
    d->Insert(model, myBlock, {{"ATTINFO", "17"}});
    auto a = d->AddBlock("A");
    auto inner = d->AddBlock("B");
    d->Insert(a, inner);
    if (closedWithValues) {
      d->Insert(inner, a, {{"T", "lost"}});
    } else {
      d->Insert(inner, a);
    }
    d->Insert(model, a);
    return d;
  };
  b.opener.Add(b.dir / "in/a.dxf", [&] { return cycle(true); });
  b.opener.Add(b.dir / "in/b.dxf", [&] { return cycle(false); });
  const std::string aa = b.dir / "in/a.dxf", bb = b.dir / "in/b.dxf";
  EXPECT_EQ(b.Run({"/D", b.dir / "in", "/O", b.dir / "o.csv", "/C", b.dir / "p.pae", "/T", "CSV"}), kExitOk);
  // Counts messages equal to the whole text. The list is not compared as a whole, so other
  // messages, such as those on unfilled columns, do not matter here.
  const auto said = [&](const std::string& text) {
    return std::count(b.messages.messages.begin(), b.messages.messages.end(), text);
  };
  EXPECT_EQ(said("Warning: " + aa +
                 ": the block A inserts itself: the reference closing the cycle is not walked and its 1 attribute(s) "
                 "are left out"),
            1);
  EXPECT_EQ(said("Warning: " + bb +
                 ": the block A inserts itself: the reference closing the cycle is not walked and its 0 attribute(s) "
                 "are left out"),
            1);
  // The text ends after a.dxf, so this also proves that b.dxf is not listed: its closing reference
  // held 0 attributes and nothing was lost.
  EXPECT_EQ(said("Extracted 2 of 2 drawings; loaded with warnings, objects may be missing: " + aa), 1)
      << ::testing::PrintToString(b.messages.messages);
}

TEST(Batch, WhatALoadLeftOutIsSaidAndItsDrawingNamedInTheSummary) {
  Batch b;
  WriteFile(b.dir / "p.pae", kSampleProject);
  std::filesystem::create_directories(b.dir / "in");
  // The file c.dwg is on disk and so is found by the scan, but no factory is registered for it,
  // which makes its opening fail.
  for (const char* name : {"a.dxf", "b.dxf", "c.dwg"}) WriteFile(b.dir / ("in/" + std::string(name)), "");
  b.opener.Add(b.dir / "in/a.dxf", [] { return MakeSampleDocument(SampleForm::kMyBlockOnly); });
  b.opener.Add(b.dir / "in/b.dxf", [] {
    auto d = std::make_unique<FakeDrawing>();
    d->AddLayout("Model");
    // Five warnings are shown as a line with the total, the first three, and "... and 2 more".
    d->m_loadWarnings = {"w1", "w2", "w3", "w4", "w5"};
    return d;
  });
  const std::string bb = b.dir / "in/b.dxf", c = b.dir / "in/c.dwg";
  EXPECT_EQ(b.Run({"/D", b.dir / "in", "/O", b.dir / "o.csv", "/C", b.dir / "p.pae", "/T", "CSV"}), kExitFailed);
  // The full order of a run's messages: those of the drawings as they are taken, then the summary
  // naming failed and doubtful drawings, then the unfilled columns.
  EXPECT_EQ(b.messages.messages,
            (std::vector<std::string>{
                "Warning: " + bb + ": the load gave 5 warning(s); objects may be missing from the table",
                "Warning: " + bb + ": w1", "Warning: " + bb + ": w2", "Warning: " + bb + ": w3",
                "Warning: " + bb + ": ... and 2 more", "Open the file " + c + " failed: File not found",
                "Extracted 2 of 3 drawings; failed: " + c + "; loaded with warnings, objects may be missing: " + bb,
                "Warning: no drawing of the run filled the column my_block_v2-MULTI_LINE_ATT (my_block_v2-MULTI_LINE_ATT in model space)",
                "Warning: no drawing of the run filled the column my_block_v2-PRESET_ATT (my_block_v2-PRESET_ATT in model space)",
                "Warning: no drawing of the run filled the column my_block_v2-VERIFY_ATT (my_block_v2-VERIFY_ATT in model space)"}));

  // Without a project, and in the wizard's log.
  b.messages.messages.clear();
  EXPECT_EQ(b.Run({"/F", bb, "/O", b.dir / "all.csv"}), kExitOk);
  // One line with the total, three warnings, one line for the remaining two, and the note that the
  // drawing has no attribute.
  EXPECT_EQ(b.messages.messages.size(), 6u);
  EXPECT_EQ(b.messages.messages.back(), "The file " + bb + " has no attribute: no table written");
  CLumetraWizard wizard(b.opener);
  CFinishPage& page = wizard.m_finishPage;
  page.m_columnKeys = {MakeColumnKey("MyBlock", "ATTINFO", true)};
  // Calls the page directly, as no command line is involved. Here the warnings are looked for in
  // the page's log text and not among the captured messages.
  page.OpenDrawingForExtraction(bb);
  EXPECT_NE(page.m_logText.find("Warning: " + bb + ": w1\n"), std::string::npos) << page.m_logText;
}

// Warnings about objects that carry no rows (styles kept as the file had
// them) are shown; the table is not said to be short for them.
TEST(Batch, LoadWarningsAboutOtherObjectsLeaveTheTableWhole) {
  Batch b;
  WriteFile(b.dir / "p.pae", kSampleProject);
  b.opener.Add("/d/s.dxf", [] {
    auto d = MakeSampleDocument(SampleForm::kFull);
    d->m_loadWarnings = {"s1", "s2", "s3", "s4"};
    // With this off, the line saying that objects may be missing is not given and no summary names
    // the drawing; the previous test shows both.
    d->m_loadLostRows = false;
    return d;
  });
  // Four warnings give three lines and "... and 1 more". The same list must come out with and
  // without a project.
  const std::vector<std::string> said = {"Warning: /d/s.dxf: s1", "Warning: /d/s.dxf: s2", "Warning: /d/s.dxf: s3",
                                         "Warning: /d/s.dxf: ... and 1 more"};
  EXPECT_EQ(b.Run({"/F", "/d/s.dxf", "/O", b.dir / "o", "/C", b.dir / "p.pae", "/T", "CSV"}), kExitOk);
  EXPECT_EQ(b.messages.messages, said);
  b.messages.messages.clear();
  EXPECT_EQ(b.Run({"/F", "/d/s.dxf", "/O", b.dir / "all.csv"}), kExitOk);
  EXPECT_EQ(b.messages.messages, said);
}

TEST(Batch, TxtUsesTheProjectsDelimiterAndFullPaths) {
  Batch b;
  std::string project = kSampleProject;
  // The 25 characters replaced are the heading, its line break and the 0 after it. The 1 put there
  // makes the first column show the full path.
  project.replace(project.find("Output File State Begin\n0"), 25, "Output File State Begin\n1");
  // Swaps the comma for two tabs, which shows that the delimiter may be longer than one character.
  project.replace(project.find("out.csv\n,\n"), 10, "out.csv\n\t\t\n");
  WriteFile(b.dir / "p.pae", project);
  b.opener.Add("/d/A.DXF", [] { return MakeSampleDocument(SampleForm::kMyBlockOnly); });
  EXPECT_EQ(b.Run({"/F", "/d/A.DXF", "/O", b.dir / "o", "/C", b.dir / "p.pae"}), kExitOk);
  // After the 17 come three empty fields, each led by a delimiter of two tabs, hence the six tabs
  // at the end.
  EXPECT_EQ(ReadFile(b.dir / "o.txt"),
            "DwgName\t\tMyBlock-ATTINFO\t\tmy_block_v2-MULTI_LINE_ATT\t\tmy_block_v2-PRESET_ATT\t\t"
            "my_block_v2-VERIFY_ATT\n/d/A.DXF\t\t17\t\t\t\t\t\t");
}

TEST(Batch, LaterInputSwitchWins) {
  Batch b;
  WriteFile(b.dir / "p.pae", kSampleProject);
  b.opener.Add("/d/a.dxf", [] { return MakeSampleDocument(SampleForm::kMyBlockOnly); });
  // The folder does not exist and would be a usage error if it were used. Success with exactly one
  // drawing opened shows that the later /F replaces it.
  EXPECT_EQ(b.Run({"/D", b.dir / "none", "/F", "/d/a.dxf", "/O", b.dir / "o", "/C", b.dir / "p.pae"}), kExitOk);
  EXPECT_EQ(b.opener.m_opened, 1);
}

TEST(FolderScan, DrawingsOfEveryFolderSortedByName) {
  ScratchDir dir;
  namespace fs = std::filesystem;
  // Names that must be left out are mixed in: another extension, .dwg in the middle of a name, and
  // a file called just .dwg, which has no name before its extension.
  fs::create_directories(dir / "top/sub/deeper");
  for (const char* name : {"top/b2.dwg", "top/B1.DXF", "top/notes.txt", "top/a.dwg.bak", "top/sub/a.Dwg",
                           "top/sub/deeper/c.dxf", "top/sub/b1.dwg", "top/.dwg"})
    WriteFile(dir / name, "");
  fs::create_directory_symlink(dir / "top", dir / "top/sub/loop");  // not followed
  fs::create_directories(dir / "top/folder.dwg");                    // a folder, not a drawing
  // Listed, so that the run names it when it refuses to open it.
  ASSERT_EQ(mkfifo((dir / "top/pipe.dwg").c_str(), 0644), 0);

  FakeOpener opener;
  CLumetraWizard wizard(opener);
  CFileListPage& files = wizard.m_fileListPage;
  // Set by hand before the call, as these tests do not go through the command line.
  files.m_batchCollect = 1;
  ASSERT_TRUE(files.AddBatchInput(dir / "top", true));
  // Equal keys (b1) keep the reverse of the scan's order.
  EXPECT_EQ(files.m_runList, (CStringArray{dir / "top/sub/a.Dwg", dir / "top/sub/b1.dwg", dir / "top/B1.DXF",
                                           dir / "top/b2.dwg", dir / "top/sub/deeper/c.dxf", dir / "top/pipe.dwg"}));
  ASSERT_TRUE(files.AddBatchInput(dir / "top/", true));
  EXPECT_EQ(files.m_runList[0], dir / "top/sub/a.Dwg");  // one "/" between folder and name
}

// Of the four links the one to a file is taken, under the link's own name, while the two to
// folders and the one to nothing are passed over. The exact list of messages proves that each is
// reported once.
TEST(FolderScan, LinksPassedOverAreNamedOnce) {
  ScratchDir dir;
  namespace fs = std::filesystem;
  fs::create_directories(dir / "top/sub");
  fs::create_directories(dir / "elsewhere");
  WriteFile(dir / "elsewhere/far.dwg", "");
  WriteFile(dir / "top/sub/a.dwg", "");
  // Points back to the folder being scanned; following it would lead round without end.
  fs::create_directory_symlink(dir / "top", dir / "top/sub/loop");
  fs::create_directory_symlink(dir / "elsewhere", dir / "top/away");
  // The target is not created anywhere in this test, so the link leads nowhere.
  fs::create_symlink(dir / "gone.dwg", dir / "top/dangling.dwg");
  fs::create_symlink(dir / "elsewhere/far.dwg", dir / "top/far-link.dwg");  // a file: taken

  FakeOpener opener;
  CLumetraWizard wizard(opener);
  CFileListPage& files = wizard.m_fileListPage;
  files.m_batchCollect = 1;
  MessageCapture messages;
  ASSERT_TRUE(files.AddBatchInput(dir / "top", true));
  EXPECT_EQ(files.m_runList, (CStringArray{dir / "top/sub/a.dwg", dir / "top/far-link.dwg"}));
  EXPECT_EQ(messages.messages,
            (std::vector<std::string>{"Warning: " + (dir / "top/away") + " is a link to a folder: not followed",
                                      "Warning: " + (dir / "top/dangling.dwg") + " is a link to nothing: passed over",
                                      "Warning: " + (dir / "top/sub/loop") + " is a link to a folder: not followed"}));
}

TEST(FolderScan, SortKeysIgnoreFolderExtensionAndCase) {
  FakeOpener opener;
  CLumetraWizard wizard(opener);
  CFileListPage& files = wizard.m_fileListPage;
  // The key ends at the first dot, so the v2 is dropped together with the extension. Folders are
  // cut off with either slash, and blanks around the name go as well.
  EXPECT_EQ(CFileListPage::FileSortKey("/x/Plan.v2.DWG"), "plan");
  EXPECT_EQ(CFileListPage::FileSortKey("C:\\x\\ B.dwg "), "b");
  // The keys are b2, b, b1, b and a. The two files with key b come out in the reverse of their
  // order here: /z/b.dwg ahead of /y/B.dxf.
  files.m_list = {"/x/b2.dwg", "/y/B.dxf", "/x/b1.dwg", "/z/b.dwg", "/x/a.dwg"};
  ASSERT_EQ(files.CollectSortedFiles(), 1);
  EXPECT_EQ(files.m_runList, (CStringArray{"/x/a.dwg", "/z/b.dwg", "/y/B.dxf", "/x/b1.dwg", "/x/b2.dwg"}));
  files.m_list.clear();
  // An empty list gives 0, which a caller can tell from the 1 of a list that was collected.
  EXPECT_EQ(files.CollectSortedFiles(), 0);
}
