// Drawings as other programs write them, and files that are no drawing,
// through the real engine. Each fixture is made here from a corpus drawing.
#include "app/CommandLine.h"
#include "app/LumetraApp.h"
#include "app/LumetraWizard.h"
#include "TestFiles.h"
#include "fileio/dwg/datastorage/QeDsObjects.h"
#include "fileio/dwg/QeDwgCrc.h"
#include "fileio/dwg/container/QeDwgR18FileContainer.h"
#include "kernel/QeStreamBuf.h"
#include "kernel/QeRuntime.h"
#include "tests/fileio/DwgClassPatch.h"
#include "tests/fileio/DwgRecordPatch.h"
#include "tests/fileio/R12FileBuilder.h"
#include "tests/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <tuple>
#include <iterator>
#include <utility>

namespace {

struct EngineRun {
  CAttOpenDwg engine;
  ScratchDir dir;
  MessageCapture messages;
  EngineRun() { engine.StartEngine(); }
  ~EngineRun() { engine.StopEngine(); }

  // Set on each run's wizard before its command line is read.
  std::function<void(CLumetraWizard&)> setup;

  int Run(std::vector<std::string> args) {
    CLumetraWizard wizard(engine.Opener());
    if (setup) setup(wizard);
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

// A text DXF file as its (code, value) groups.
using Groups = std::vector<std::pair<std::string, std::string>>;

Groups ParseDxf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  Groups groups;
  for (size_t i = 0; i + 1 < lines.size(); i += 2) {
    std::string code = lines[i];
    code.erase(0, code.find_first_not_of(' '));
    groups.emplace_back(code, lines[i + 1]);
  }
  return groups;
}

std::string WriteDxf(const Groups& groups) {
  std::string out;
  for (const auto& [code, value] : groups) out += code + "\n" + value + "\n";
  return out;
}

// Drops each record of the given type (from its group 0 to the next).
Groups WithoutRecords(const Groups& groups, const std::string& type) {
  Groups out;
  bool dropping = false;
  for (const auto& g : groups) {
    if (g.first == "0") dropping = g.second == type;
    if (!dropping) out.push_back(g);
  }
  return out;
}

std::string CorpusDrawing(const std::string& name) {
  const std::string corpus = CorpusDir();
  return corpus.empty() ? std::string() : corpus + "/drawings/" + name;
}

#define NEED_CORPUS(path)                                         \
  if (path.empty() || !FileExists(path)) GTEST_SKIP() << "no corpus"

}  // namespace

TEST(RealDrawings, FilesThatAreNoDrawingSaySo) {
  EngineRun run;
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"image.dwg", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10", 20), "not a drawing"},
      {"one.dwg", "A", "not a drawing"},
      {"words.dxf", "This is a note, not a drawing.\n", "not a drawing"},
      // Release 12 and older files that end inside their header, and one of
      // a release before the first the reader knows.
      {"r12.dwg", std::string("AC1009") + std::string(200, '\0'), "Unexpected end of file"},
      {"r10.dwg", std::string("AC1006") + std::string(200, '\0'), "Unexpected end of file"},
      {"r2.dwg", std::string("AC2.22") + std::string(200, '\0'), "Unsupported early .dwg file version"},
  };
  for (const auto& c : cases) {
    const std::string path = run.dir / c.name;
    WriteFile(path, c.bytes);
    run.messages.messages.clear();
    EXPECT_EQ(run.Run({"/F", path, "/O", run.dir / "o.csv"}), kExitFailed) << c.name;
    ASSERT_EQ(run.messages.messages.size(), 2u) << run.Messages();  // the failure, then the output not written
    EXPECT_EQ(run.messages.messages[0].rfind("Open the file " + path + " failed: ", 0), 0u) << run.Messages();
    EXPECT_NE(run.messages.messages[0].find(c.says), std::string::npos) << run.Messages();
  }
  EXPECT_FALSE(FileExists(run.dir / "o.csv"));
}

TEST(RealDrawings, AReferenceToAnUndefinedBlockIsSkippedAlone) {
  const std::string source = CorpusDrawing("sample_2000_ascii.dxf");
  NEED_CORPUS(source);
  EngineRun run;
  Groups groups = ParseDxf(ReadFile(source));
  const Groups insert = {{"0", "INSERT"},   {"5", "ABCDE"}, {"330", "1F"}, {"100", "AcDbEntity"},
                         {"8", "0"},        {"100", "AcDbBlockReference"}, {"2", "NOSUCH"},
                         {"10", "0.0"},     {"20", "0.0"},  {"30", "0.0"}};
  for (size_t i = 0; i < groups.size(); ++i)
    if (groups[i] == Groups::value_type{"2", "ENTITIES"}) {
      groups.insert(groups.begin() + static_cast<long>(i) + 1, insert.begin(), insert.end());
      break;
    }
  const std::string path = run.dir / "undefined.dxf";
  WriteFile(path, WriteDxf(groups));
  ASSERT_EQ(run.Run({"/F", path, "/O", run.dir / "all.csv"}), kExitOk) << run.Messages();
  EXPECT_EQ(ReadFile(run.dir / "all.csv"), "Model_MyBlock_ATTINFO\n17\n");
  // Said after what the load itself reported of the drawing.
  ASSERT_FALSE(run.messages.messages.empty());
  EXPECT_EQ(run.messages.messages.back(),
            "Warning: " + path +
                ": the block reference ABCDE inserts a block the drawing does not define: skipped, objects may be "
                "missing from the table");
  const auto undefinedSaid = [&run] {
    return std::count_if(run.messages.messages.begin(), run.messages.messages.end(),
                         [](const std::string& m) { return m.find("ABCDE") != std::string::npos; });
  };
  EXPECT_EQ(undefinedSaid(), 1);

  // The same in a project run.
  const std::string project = CorpusDir() + "/expected/sample_2000_ascii.dxf.pae";
  if (!FileExists(project)) return;
  run.messages.messages.clear();
  ASSERT_EQ(run.Run({"/F", path, "/O", run.dir / "p", "/C", project, "/T", "CSV"}), kExitOk) << run.Messages();
  EXPECT_EQ(ReadFile(run.dir / "p.csv"), "DwgName,MyBlock-ATTINFO\nundefined.dxf,17");
  EXPECT_EQ(undefinedSaid(), 1) << run.Messages();
}

// An attribute whose tag is empty (a damaged file's) has no column: its
// value is passed over with a warning naming it and its reference, in a
// run with a project as in one without; the others keep their columns.
TEST(RealDrawings, AnAttributeWithoutATagIsSkippedWithAWarning) {
  const std::string source = CorpusDrawing("sample_2000_ascii.dxf");
  const std::string project = CorpusDir() + "/expected/sample_2000_ascii.dxf.pae";
  NEED_CORPUS(source);
  NEED_CORPUS(project);
  EngineRun run;
  Groups groups = ParseDxf(ReadFile(source));
  // A second attribute of the reference 704, behind its first (705).
  const Groups untagged = {{"0", "ATTRIB"},    {"5", "ABCDF"},   {"330", "704"}, {"100", "AcDbEntity"},
                           {"8", "0"},         {"100", "AcDbText"}, {"10", "0.0"}, {"20", "0.0"},
                           {"30", "0.0"},      {"40", "1.0"},    {"1", "99"},    {"100", "AcDbAttribute"},
                           {"2", ""},          {"70", "0"}};
  const auto seqend = std::find(std::find(groups.begin(), groups.end(), Groups::value_type{"5", "705"}), groups.end(),
                                Groups::value_type{"0", "SEQEND"});
  ASSERT_NE(seqend, groups.end());
  groups.insert(seqend, untagged.begin(), untagged.end());
  const std::string path = run.dir / "untagged.dxf";
  WriteFile(path, WriteDxf(groups));
  const std::string said = "Warning: " + path +
                           ": the attribute ABCDF of the block reference 704 has no tag: its value skipped, objects "
                           "may be missing from the table";
  const auto saidOnce = [&] {
    EXPECT_EQ(std::count(run.messages.messages.begin(), run.messages.messages.end(), said), 1) << run.Messages();
  };
  ASSERT_EQ(run.Run({"/F", path, "/O", run.dir / "all.csv"}), kExitOk) << run.Messages();
  EXPECT_EQ(ReadFile(run.dir / "all.csv"), "Model_MyBlock_ATTINFO\n17\n");
  saidOnce();

  run.messages.messages.clear();
  ASSERT_EQ(run.Run({"/F", path, "/O", run.dir / "p", "/C", project, "/T", "CSV"}), kExitOk) << run.Messages();
  EXPECT_EQ(ReadFile(run.dir / "p.csv"), "DwgName,MyBlock-ATTINFO\nuntagged.dxf,17");
  saidOnce();
}

TEST(RealDrawings, DxfFormsOtherProgramsWrite) {
  const std::string r2000 = CorpusDrawing("sample_2000_ascii.dxf");
  const std::string r12 = CorpusDrawing("sample_AC1009_ascii.dxf");
  NEED_CORPUS(r2000);
  NEED_CORPUS(r12);
  const std::string r2000Table = "Model_MyBlock_ATTINFO\n17\n";
  const std::string r12Table =
      "Model_MYBLOCK_ATTINFO,Model_MY_BLOCK_V2_MULTI_LINE_ATT_001,Model_MY_BLOCK_V2_PRESET_ATT,"
      "Model_MY_BLOCK_V2_VERIFY_ATT\n17,my multi line text for the attrrib,hello,bla bla\n";

  auto setVersion = [](Groups g, const std::string& version) {
    for (size_t i = 0; i + 1 < g.size(); ++i)
      if (g[i].first == "9" && g[i].second == "$ACADVER") g[i + 1].second = version;
    return g;
  };
  // Release 13 and 14 files: no layouts, no layout dictionary, no layout
  // ids in the block records.
  auto withoutLayouts = [](Groups g) {
    g = WithoutRecords(g, "LAYOUT");
    Groups out;
    std::string record;
    for (size_t i = 0; i < g.size(); ++i) {
      if (g[i].first == "0") record = g[i].second;
      if (g[i].first == "3" && g[i].second == "ACAD_LAYOUT" && i + 1 < g.size() && g[i + 1].first == "350") {
        ++i;
        continue;
      }
      if (record == "BLOCK_RECORD" && g[i].first == "340") continue;
      out.push_back(g[i]);
    }
    return out;
  };
  auto withoutHeader = [](Groups g) {
    for (size_t i = 0; i < g.size(); ++i)
      if (g[i] == Groups::value_type{"2", "HEADER"}) {
        size_t end = i;
        while (end < g.size() && g[end].second != "ENDSEC") ++end;
        g.erase(g.begin() + static_cast<long>(i) - 1, g.begin() + static_cast<long>(end) + 1);
        break;
      }
    return g;
  };
  auto dimtolj = [](Groups g) {
    for (size_t i = 0; i + 1 < g.size(); ++i)
      if (g[i].first == "9" && g[i].second == "$DIMTOLJ") g[i + 1].second = "   281";
    return g;
  };

  struct Case {
    const char* name;
    std::string source;
    std::function<Groups(Groups)> change;
    std::string table;
  } cases[] = {
      {"r14.dxf", r2000, [&](Groups g) { return withoutLayouts(setVersion(g, "AC1014")); }, r2000Table},
      {"r13.dxf", r2000, [&](Groups g) { return withoutLayouts(setVersion(g, "AC1012")); }, r2000Table},
      {"noheader.dxf", r2000, withoutHeader, r2000Table},
      {"noheader12.dxf", r12, withoutHeader, r12Table},
      {"r2.dxf", r12, [&](Groups g) { return setVersion(g, "AC2.10"); }, r12Table},
      {"r9.dxf", r12, [&](Groups g) { return setVersion(g, "AC1004"); }, r12Table},
      {"dimtolj.dxf", r2000, dimtolj, r2000Table},
  };
  for (const auto& c : cases) {
    EngineRun run;
    const std::string path = run.dir / c.name;
    WriteFile(path, WriteDxf(c.change(ParseDxf(ReadFile(c.source)))));
    EXPECT_EQ(run.Run({"/F", path, "/O", run.dir / "all.csv"}), kExitOk) << c.name << "\n" << run.Messages();
    EXPECT_EQ(ReadFile(run.dir / "all.csv"), c.table) << c.name;
  }
}

// Forty blocks each inserting the next twice (2^40 paths), in a release 12
// file of a few kilobytes; the innermost block holds a door with an
// attribute only in the second form.
static std::string DoublingChainDxf(bool doorInside) {
  Groups g = {{"0", "SECTION"}, {"2", "HEADER"}, {"9", "$ACADVER"}, {"1", "AC1009"}, {"0", "ENDSEC"},
              {"0", "SECTION"}, {"2", "BLOCKS"}};
  auto at = [&g](const char* x) {
    g.insert(g.end(), {{"10", x}, {"20", "0"}, {"30", "0"}});
  };
  auto door = [&](const char* value) {
    g.insert(g.end(), {{"0", "INSERT"}, {"8", "0"}, {"66", "1"}, {"2", "DOOR"}});
    at("0");
    g.insert(g.end(), {{"0", "ATTRIB"}, {"8", "0"}});
    at("0");
    g.insert(g.end(), {{"40", "1"}, {"1", value}, {"2", "NO"}, {"70", "0"}, {"0", "SEQEND"}, {"8", "0"}});
  };
  g.insert(g.end(), {{"0", "BLOCK"}, {"8", "0"}, {"2", "DOOR"}, {"70", "2"}});
  at("0");
  g.insert(g.end(), {{"0", "ATTDEF"}, {"8", "0"}});
  at("0");
  g.insert(g.end(), {{"40", "1"}, {"1", ""}, {"3", "No"}, {"2", "NO"}, {"70", "0"}, {"0", "ENDBLK"}, {"8", "0"}});
  for (int i = 0; i < 40; ++i) {
    g.insert(g.end(), {{"0", "BLOCK"}, {"8", "0"}, {"2", "B" + std::to_string(i)}, {"70", "0"}});
    at("0");
    if (i == 0 && doorInside) door("X");
    for (int k = 0; i > 0 && k < 2; ++k) {
      g.insert(g.end(), {{"0", "INSERT"}, {"8", "0"}, {"2", "B" + std::to_string(i - 1)}});
      at(k ? "1" : "0");
    }
    g.insert(g.end(), {{"0", "ENDBLK"}, {"8", "0"}});
  }
  g.insert(g.end(), {{"0", "ENDSEC"}, {"0", "SECTION"}, {"2", "ENTITIES"}, {"0", "INSERT"}, {"8", "0"}, {"2", "B39"}});
  at("0");
  door("D1");
  g.insert(g.end(), {{"0", "ENDSEC"}, {"0", "EOF"}});
  return WriteDxf(g);
}

TEST(RealDrawings, BlocksInsertingEachOtherManyTimesOver) {
  EngineRun run;
  const std::string project = run.dir / "doors.pae";
  WriteFile(project,
            "Attribute tag Begin\nDOOR;NO;Model Space;Door\nAttribute tag End\n"
            "Output File State Begin\n0\nOutput File State End\nExtract File Begin\nExtract File End\n"
            "Extract Out File Begin\n1\nx.csv\n,\nExtract Out File End\n");
  // Nothing below the chain adds a row: walked in no time, the door kept.
  const std::string chain = run.dir / "chain.dxf";
  WriteFile(chain, DoublingChainDxf(false));
  ASSERT_EQ(run.Run({"/F", chain, "/O", run.dir / "all.csv"}), kExitOk) << run.Messages();
  EXPECT_EQ(ReadFile(run.dir / "all.csv"), "Model_DOOR_NO\nD1\n");
  ASSERT_EQ(run.Run({"/F", chain, "/O", run.dir / "p", "/C", project, "/T", "CSV"}), kExitOk) << run.Messages();
  EXPECT_EQ(ReadFile(run.dir / "p.csv"), "DwgName,Door\nchain.dxf,D1");

  // A door at the bottom: 2^39 rows. The drawing fails at once, named.
  const std::string bomb = run.dir / "bomb.dxf";
  WriteFile(bomb, DoublingChainDxf(true));
  for (const bool withProject : {false, true}) {
    run.messages.messages.clear();
    std::vector<std::string> args = {"/F", bomb, "/O", run.dir / "b.csv"};
    if (withProject) args.insert(args.end(), {"/C", project, "/T", "CSV"});
    EXPECT_EQ(run.Run(args), kExitFailed);
    // With a project, the run's count between them.
    ASSERT_EQ(run.messages.messages.size(), withProject ? 3u : 2u) << run.Messages();
    EXPECT_EQ(run.messages.messages[0].rfind("Extract the file " + bomb + " failed: nested blocks multiply", 0), 0u)
        << run.Messages();
    if (withProject) {
      EXPECT_EQ(run.messages.messages[1], "Extracted 0 of 1 drawings; failed: " + bomb);
    }
    EXPECT_EQ(run.messages.messages.back(),
              "No drawing was extracted: the output " + (run.dir / "b.csv") + " is not written");
  }
}

// One block DOOR and `count` references to it in model space, each with
// its own number, in a release 12 file.
static std::string FlatDoorsDxf(int count) {
  std::string text =
      "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n"
      "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nDOOR\n70\n2\n10\n0\n20\n0\n30\n0\n"
      "0\nATTDEF\n8\n0\n10\n0\n20\n0\n30\n0\n40\n1\n1\n\n3\nNo\n2\nNO\n70\n0\n"
      "0\nENDBLK\n8\n0\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
  for (int k = 0; k < count; ++k) {
    const std::string x = std::to_string(k);
    text += "0\nINSERT\n8\n0\n66\n1\n2\nDOOR\n10\n" + x + "\n20\n0\n30\n0\n0\nATTRIB\n8\n0\n10\n" + x +
            "\n20\n0\n30\n0\n40\n1\n1\nD" + x + "\n2\nNO\n70\n0\n0\nSEQEND\n8\n0\n";
  }
  return text + "0\nENDSEC\n0\nEOF\n";
}

TEST(RealDrawings, AFlatDrawingPastTheFixedBoundsIsWalkedWholeWhileTheDoublingChainIsNot) {
  // The fixed bounds lowered far below the flat drawing's references: what
  // the drawing holds raises them, what nesting multiplies does not.
  EngineRun run;
  run.setup = [](CLumetraWizard& wizard) {
    wizard.m_finishPage.m_maxAttributeValues = 100;
    wizard.m_finishPage.m_maxReferenceVisits = 100;
  };
  constexpr int kDoors = 3000;
  const std::string flat = run.dir / "flat.dxf";
  WriteFile(flat, FlatDoorsDxf(kDoors));
  std::string expected = "Model_DOOR_NO\n";
  for (int k = 0; k < kDoors; ++k) expected += "D" + std::to_string(k) + "\n";
  ASSERT_EQ(run.Run({"/F", flat, "/O", run.dir / "all.csv"}), kExitOk) << run.Messages();
  EXPECT_EQ(ReadFile(run.dir / "all.csv"), expected);

  const std::string bomb = run.dir / "bomb.dxf";
  WriteFile(bomb, DoublingChainDxf(true));
  EXPECT_EQ(run.Run({"/F", bomb, "/O", run.dir / "b.csv"}), kExitFailed);
  ASSERT_FALSE(run.messages.messages.empty());
  EXPECT_NE(run.messages.messages[0].find("failed: nested blocks multiply the attributes past 100 values"),
            std::string::npos)
      << run.Messages();
}

// A dynamic block DOOR with two references as a release 2000 file keeps
// them: the plain one inserts DOOR, the modified one an anonymous copy
// "*U12" made from DOOR's definition. The copy is linked back to DOOR
// (linked), or carries DOOR's name as its true name (named), or neither
// (plain: an ordinary anonymous block).
static std::string DynamicDoorDxf(const std::string& form) {
  Groups g = {{"0", "SECTION"}, {"2", "HEADER"}, {"9", "$ACADVER"}, {"1", "AC1015"}, {"9", "$HANDSEED"},
              {"5", "FFFF"}, {"0", "ENDSEC"}, {"0", "SECTION"}, {"2", "TABLES"},
              {"0", "TABLE"}, {"2", "APPID"}, {"5", "9"}, {"100", "AcDbSymbolTable"}, {"70", "3"}};
  for (const auto& [handle, name] : {std::pair{"12", "ACAD"}, {"13", "AcDbBlockRepBTag"},
                                     {"14", "AcDbDynamicBlockTrueName"}})
    g.insert(g.end(), {{"0", "APPID"}, {"5", handle}, {"330", "9"}, {"100", "AcDbSymbolTableRecord"},
                       {"100", "AcDbRegAppTableRecord"}, {"2", name}, {"70", "0"}});
  g.insert(g.end(), {{"0", "ENDTAB"},
                     {"0", "TABLE"}, {"2", "BLOCK_RECORD"}, {"5", "1"}, {"100", "AcDbSymbolTable"}, {"70", "4"}});
  auto record = [&g](const char* handle, const char* name, const Groups& xdata) {
    g.insert(g.end(), {{"0", "BLOCK_RECORD"}, {"5", handle}, {"330", "1"}, {"100", "AcDbSymbolTableRecord"},
                       {"100", "AcDbBlockTableRecord"}, {"2", name}});
    g.insert(g.end(), xdata.begin(), xdata.end());
  };
  record("1F", "*Model_Space", {});
  record("1B", "*Paper_Space", {});
  record("30", "DOOR", {});
  if (form == "linked") record("40", "*U12", {{"1001", "AcDbBlockRepBTag"}, {"1070", "1"}, {"1005", "30"}});
  else if (form == "named") record("40", "*U12", {{"1001", "AcDbDynamicBlockTrueName"}, {"1000", "DOOR"}});
  else record("40", "*U12", {});
  g.insert(g.end(), {{"0", "ENDTAB"}, {"0", "ENDSEC"}, {"0", "SECTION"}, {"2", "BLOCKS"}});
  auto block = [&g](const char* handle, const char* owner, const char* name, int flags, bool withDefinitions) {
    g.insert(g.end(), {{"0", "BLOCK"}, {"5", handle}, {"330", owner}, {"100", "AcDbEntity"}, {"8", "0"},
                       {"100", "AcDbBlockBegin"}, {"2", name}, {"70", std::to_string(flags)}, {"10", "0"},
                       {"20", "0"}, {"30", "0"}, {"3", name}});
    for (const char* tag : {"NO", "WIDTH"})
      if (withDefinitions)
        g.insert(g.end(), {{"0", "ATTDEF"}, {"5", std::string(handle) + (tag[0] == 'N' ? "A" : "B")}, {"330", owner},
                           {"100", "AcDbEntity"}, {"8", "0"}, {"100", "AcDbText"}, {"10", "0"}, {"20", "0"},
                           {"30", "0"}, {"40", "1"}, {"1", "?"}, {"100", "AcDbAttributeDefinition"}, {"3", tag},
                           {"2", tag}, {"70", "0"}});
    g.insert(g.end(), {{"0", "ENDBLK"}, {"5", std::string(handle) + "E"}, {"330", owner}, {"100", "AcDbEntity"},
                       {"8", "0"}, {"100", "AcDbBlockEnd"}});
  };
  block("20", "1F", "*Model_Space", 0, false);
  block("1C", "1B", "*Paper_Space", 0, false);
  block("31", "30", "DOOR", 2, true);
  block("41", "40", "*U12", 3, true);
  g.insert(g.end(), {{"0", "ENDSEC"}, {"0", "SECTION"}, {"2", "ENTITIES"}});
  auto insert = [&g](const char* handle, const char* name, const char* no, const char* width) {
    g.insert(g.end(), {{"0", "INSERT"}, {"5", handle}, {"330", "1F"}, {"100", "AcDbEntity"}, {"8", "0"},
                       {"100", "AcDbBlockReference"}, {"66", "1"}, {"2", name}, {"10", "0"}, {"20", "0"},
                       {"30", "0"}});
    int n = 0;
    for (const auto& [tag, value] : {std::pair{"NO", no}, {"WIDTH", width}})
      g.insert(g.end(), {{"0", "ATTRIB"}, {"5", std::string(handle) + std::to_string(++n)}, {"330", handle},
                         {"100", "AcDbEntity"}, {"8", "0"}, {"100", "AcDbText"}, {"10", "0"}, {"20", "0"},
                         {"30", "0"}, {"40", "1"}, {"1", value}, {"100", "AcDbAttribute"}, {"2", tag}, {"70", "0"}});
    g.insert(g.end(), {{"0", "SEQEND"}, {"5", std::string(handle) + "F"}, {"330", handle}, {"100", "AcDbEntity"},
                       {"8", "0"}});
  };
  insert("50", "DOOR", "D1", "900");
  insert("60", "*U12", "D2", "1200");  // its width stretched
  g.insert(g.end(), {{"0", "ENDSEC"}, {"0", "EOF"}});
  return WriteDxf(g);
}

TEST(RealDrawings, DynamicBlockReferencesAreKnownByTheBlocksName) {
  EngineRun run;
  const std::string project = run.dir / "doors.pae";
  WriteFile(project, "Attribute tag Begin\nDOOR;NO;Model Space;Door\nDOOR;WIDTH;Model Space;Width\n"
                     "Attribute tag End\n");
  for (const char* form : {"linked", "named"}) {
    const std::string path = run.dir / (std::string(form) + ".dxf");
    WriteFile(path, DynamicDoorDxf(form));
    run.messages.messages.clear();
    ASSERT_EQ(run.Run({"/F", path, "/O", run.dir / "all.csv"}), kExitOk) << form << "\n" << run.Messages();
    EXPECT_EQ(ReadFile(run.dir / "all.csv"), "Model_DOOR_NO,Model_DOOR_WIDTH\nD1,900\nD2,1200\n") << form;
    ASSERT_EQ(run.Run({"/F", path, "/O", run.dir / "p", "/C", project, "/T", "CSV"}), kExitOk) << run.Messages();
    EXPECT_EQ(ReadFile(run.dir / "p.csv"),
              "DwgName,Door,Width\n" + std::string(form) + ".dxf,D1,900\n" + form + ".dxf,D2,1200")
        << form;
    EXPECT_TRUE(run.messages.messages.empty()) << run.Messages();
  }
  // Without such data the anonymous block is a block of its own, as before.
  const std::string path = run.dir / "plain.dxf";
  WriteFile(path, DynamicDoorDxf("plain"));
  ASSERT_EQ(run.Run({"/F", path, "/O", run.dir / "all.csv"}), kExitOk) << run.Messages();
  EXPECT_EQ(ReadFile(run.dir / "all.csv").substr(0, ReadFile(run.dir / "all.csv").find('\n')),
            "Model_DOOR_NO,Model_DOOR_WIDTH,Model_*U12_NO,Model_*U12_WIDTH");
}

// A value that begins with a double quote, and a constant attribute that
// only the block definition holds, through the engine (release 12 file).
TEST(RealDrawings, LeadingQuotesAndConstantAttributes) {
  EngineRun run;
  Groups g = {{"0", "SECTION"}, {"2", "HEADER"}, {"9", "$ACADVER"}, {"1", "AC1009"}, {"0", "ENDSEC"},
              {"0", "SECTION"}, {"2", "BLOCKS"}, {"0", "BLOCK"}, {"8", "0"}, {"2", "TANK"}, {"70", "2"},
              {"10", "0"}, {"20", "0"}, {"30", "0"}};
  for (const auto& [tag, value, flags] : {std::tuple{"NO", "", "0"}, {"MAKER", "ACME", "2"}})
    g.insert(g.end(), {{"0", "ATTDEF"}, {"8", "0"}, {"10", "0"}, {"20", "0"}, {"30", "0"}, {"40", "1"},
                       {"1", value}, {"3", tag}, {"2", tag}, {"70", flags}});
  g.insert(g.end(), {{"0", "ENDBLK"}, {"8", "0"}, {"0", "ENDSEC"}, {"0", "SECTION"}, {"2", "ENTITIES"}});
  for (const char* value : {"\"A\" tank", "B"})
    g.insert(g.end(), {{"0", "INSERT"}, {"8", "0"}, {"66", "1"}, {"2", "TANK"}, {"10", "0"}, {"20", "0"},
                       {"30", "0"}, {"0", "ATTRIB"}, {"8", "0"}, {"10", "0"}, {"20", "0"}, {"30", "0"},
                       {"40", "1"}, {"1", value}, {"2", "NO"}, {"70", "0"}, {"0", "SEQEND"}, {"8", "0"}});
  g.insert(g.end(), {{"0", "ENDSEC"}, {"0", "EOF"}});
  const std::string path = run.dir / "tanks.dxf";
  WriteFile(path, WriteDxf(g));

  ASSERT_EQ(run.Run({"/F", path, "/O", run.dir / "all.csv"}), kExitOk) << run.Messages();
  EXPECT_EQ(ReadFile(run.dir / "all.csv"), "Model_TANK_NO\n\"\"\"A\"\" tank\"\nB\n");
  const std::string project = run.dir / "tanks.pae";
  WriteFile(project, "Attribute tag Begin\nTANK;NO;Model Space;No\nTANK;MAKER;Model Space;Maker\n"
                     "Attribute tag End\n");
  ASSERT_EQ(run.Run({"/F", path, "/O", run.dir / "p", "/C", project, "/T", "CSV"}), kExitOk) << run.Messages();
  EXPECT_EQ(ReadFile(run.dir / "p.csv"), "DwgName,No,Maker\ntanks.dxf,\"\"\"A\"\" tank\",ACME\ntanks.dxf,B,ACME");
  EXPECT_TRUE(run.messages.messages.empty()) << run.Messages();
}

// The release 12 form of the corpus document keeps its multi-line
// attribute as a line "MULTI_LINE_ATT_001": the project's row for the
// definition's tag takes it, as the rows of newer releases do.
TEST(RealDrawings, MultiLineAttributesOfRelease12Files) {
  const std::string r12 = CorpusDrawing("sample_AC1009_ascii.dxf");
  NEED_CORPUS(r12);
  EngineRun run;
  const std::string project = run.dir / "p.pae";
  WriteFile(project, "Attribute tag Begin\nMY_BLOCK_V2;MULTI_LINE_ATT;Model Space;Note\nAttribute tag End\n");
  ASSERT_EQ(run.Run({"/F", r12, "/O", run.dir / "p", "/C", project, "/T", "CSV"}), kExitOk) << run.Messages();
  EXPECT_EQ(ReadFile(run.dir / "p.csv"), "DwgName,Note\nsample_AC1009_ascii.dxf,my multi line text for the attrrib");
}

// Blocks B0..B(n-1), each inserting the next; the innermost reference
// carries the attribute TAG = "bottom".
static std::string DeepChainDxf(int levels) {
  std::string out = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n0\nSECTION\n2\nBLOCKS\n";
  const std::string at = "10\n0\n20\n0\n30\n0\n";
  for (int i = 0; i < levels; ++i) {
    out += "0\nBLOCK\n8\n0\n2\nB" + std::to_string(i) + "\n70\n" + (i == levels - 1 ? "2" : "0") + "\n" + at;
    if (i == levels - 2)
      out += "0\nINSERT\n8\n0\n66\n1\n2\nB" + std::to_string(i + 1) + "\n" + at + "0\nATTRIB\n8\n0\n" + at +
             "40\n1\n1\nbottom\n2\nTAG\n70\n0\n0\nSEQEND\n8\n0\n";
    else if (i < levels - 1)
      out += "0\nINSERT\n8\n0\n2\nB" + std::to_string(i + 1) + "\n" + at;
    else
      out += "0\nATTDEF\n8\n0\n" + at + "40\n1\n1\n\n3\nTag\n2\nTAG\n70\n0\n";
    out += "0\nENDBLK\n8\n0\n";
  }
  return out + "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nINSERT\n8\n0\n2\nB0\n" + at + "0\nENDSEC\n0\nEOF\n";
}

TEST(RealDrawings, AChainOfBlocksFortyThousandDeep) {
  // Deeper than any stack a walk recursing per level would have.
  constexpr int kLevels = 40'000;
  EngineRun run;
  const std::string chain = run.dir / "chain.dxf";
  WriteFile(chain, DeepChainDxf(kLevels));
  ASSERT_EQ(run.Run({"/F", chain, "/O", run.dir / "all.csv"}), kExitOk) << run.Messages();
  const std::string bottom = "B" + std::to_string(kLevels - 1);
  EXPECT_EQ(ReadFile(run.dir / "all.csv"), "Model_" + bottom + "_TAG\nbottom\n");
  const std::string project = run.dir / "p.pae";
  WriteFile(project, "Attribute tag Begin\n" + bottom +
                         ";TAG;Model Space;Tag\nAttribute tag End\n"
                         "Output File State Begin\n0\nOutput File State End\nExtract File Begin\nExtract File End\n"
                         "Extract Out File Begin\n1\nx.csv\n,\nExtract Out File End\n");
  ASSERT_EQ(run.Run({"/F", chain, "/O", run.dir / "p", "/C", project, "/T", "CSV"}), kExitOk) << run.Messages();
  EXPECT_EQ(ReadFile(run.dir / "p.csv"), "DwgName,Tag\nchain.dxf,bottom");
}

// Each level costs the same however deep it stands: four times the levels
// take about four times as long (a step that grows with the depth gives
// sixteen). The bound leaves room for a loaded machine, which stretches
// the larger run most: five times alone.
TEST(RealDrawings, AChainOfBlocksCostsInProportionToItsDepth) {
  EngineRun run;
  const auto seconds = [&](int levels) {
    const std::string chain = run.dir / ("chain" + std::to_string(levels) + ".dxf");
    WriteFile(chain, DeepChainDxf(levels));
    double best = 1e9;
    for (int attempt = 0; attempt < 2; ++attempt) {
      const double start = threadCpuSeconds();
      EXPECT_EQ(run.Run({"/F", chain, "/O", run.dir / "all.csv"}), kExitOk) << run.Messages();
      best = std::min(best, threadCpuSeconds() - start);
    }
    return best;
  };
  const double few = seconds(4000), many = seconds(16000);
  EXPECT_LT(many, 12 * few) << few << " s for 4000 levels, " << many << " s for 16000";
}

TEST(RealDrawings, NamesTheSystemGivesAndFoldersGivenAsFiles) {
  const std::string source = CorpusDrawing("sample_2000_ascii.dxf");
  NEED_CORPUS(source);
  EngineRun run;
  // A Latin-1 "é": no valid UTF-8, yet the file is there and opens.
  std::filesystem::create_directories(run.dir / "in");
  const std::string latin1 = run.dir / "in/caf\xE9.dxf";
  WriteFile(latin1, ReadFile(source));
  ASSERT_EQ(run.Run({"/F", latin1, "/O", run.dir / "all.csv"}), kExitOk) << run.Messages();
  EXPECT_EQ(ReadFile(run.dir / "all.csv"), "Model_MyBlock_ATTINFO\n17\n");
  const std::string project = CorpusDir() + "/expected/sample_2000_ascii.dxf.pae";
  if (FileExists(project)) {
    ASSERT_EQ(run.Run({"/D", run.dir / "in", "/O", run.dir / "p", "/C", project, "/T", "CSV"}), kExitOk)
        << run.Messages();
    EXPECT_EQ(ReadFile(run.dir / "p.csv"), "DwgName,MyBlock-ATTINFO\ncaf\xE9.dxf,17");
  }

  // A folder named as the drawing says that it is one.
  run.messages.messages.clear();
  EXPECT_EQ(run.Run({"/F", run.dir / "in", "/O", run.dir / "f.csv"}), kExitFailed);
  EXPECT_EQ(run.messages.messages,
            (std::vector<std::string>{"Open the file " + (run.dir / "in") + " failed: it is a folder, not a drawing file",
                                      "No drawing was extracted: the output " + (run.dir / "f.csv") + " is not written"}));
}

TEST(RealDrawings, WhatTheLoaderPassesOverIsSaid) {
  const std::string source = CorpusDrawing("sample_2000_ascii.dxf");
  NEED_CORPUS(source);
  EngineRun run;
  Groups groups = ParseDxf(ReadFile(source));
  for (auto& g : groups)
    if (g == Groups::value_type{"2", "ENTITIES"}) g.second = "ENTITIEZ";
  const std::string path = run.dir / "misspelt.dxf";
  WriteFile(path, WriteDxf(groups));
  EXPECT_EQ(run.Run({"/F", path, "/O", run.dir / "all.csv"}), kExitOk);
  EXPECT_EQ(run.messages.messages,
            (std::vector<std::string>{
                "Warning: " + path + ": the load gave 1 warning(s); objects may be missing from the table",
                "Warning: " + path + ": the section ENTITIEZ is not known: skipped",
                "The file " + path + " has no attribute: no table written"}));
}

// A drawing cut where its entities would begin: the project's table keeps
// its header alone, and the run says why that table may be short.
TEST(RealDrawings, ADrawingCutShortBetweenSectionsIsSaidToBeShort) {
  const std::string source = CorpusDrawing("sample_2000_ascii.dxf");
  NEED_CORPUS(source);
  EngineRun run;
  const std::string whole = ReadFile(source);
  const std::size_t entities = whole.find("SECTION\n  2\nENTITIES");
  ASSERT_NE(entities, std::string::npos);
  const std::string path = run.dir / "cut.dxf";
  WriteFile(path, whole.substr(0, whole.rfind("ENDSEC", entities) + 6));
  WriteFile(run.dir / "k.csv", "old\n");
  const std::string project = CorpusDir() + "/expected/sample_2000.dwg.pae";
  EXPECT_EQ(run.Run({"/F", path, "/C", project, "/O", run.dir / "k", "/T", "CSV"}), kExitOk) << run.Messages();
  EXPECT_EQ(ReadFile(run.dir / "k.csv"), "DwgName,MyBlock-ATTINFO");
  const std::string said = run.Messages();
  EXPECT_NE(said.find("Warning: " + path + ": the file ends after line "), std::string::npos) << said;
  EXPECT_NE(said.find(" without its EOF group: the drawing is cut short"), std::string::npos) << said;
  EXPECT_NE(said.find("objects may be missing"), std::string::npos) << said;
}

// A shape without its name costs no row of the table: it is shown, without
// saying that the table may be short; the newest release's view styles load
// as themselves and give no warning at all.
TEST(RealDrawings, WarningsAboutObjectsWithoutAttributesLeaveTheTableWhole) {
  const struct {
    const char* name;
    bool warns;
  } cases[] = {{"sample_2018_ascii.dxf", false}, {"sample_AC1015_ascii.dxf", true}};
  for (const auto& c : cases) {
    const std::string source = CorpusDrawing(c.name);
    NEED_CORPUS(source);
    EngineRun run;
    EXPECT_EQ(run.Run({"/F", source, "/O", run.dir / "all.csv"}), kExitOk) << run.Messages();
    EXPECT_EQ(!run.messages.messages.empty(), c.warns) << c.name << ": " << run.Messages();
    EXPECT_EQ(run.Messages().find("may be missing"), std::string::npos) << run.Messages();
    EXPECT_TRUE(FileExists(run.dir / "all.csv")) << c.name;
  }
}

// A folder run with a damaged drawing among real ones (the dwg_loader fuzz
// entry's regression inputs): the damaged one fails with a line naming it,
// the others make the table.
TEST(RealDrawings, AFolderRunTablesTheGoodDrawingsAndNamesTheDamagedOne) {
  const std::string source = CorpusDrawing("sample_2000.dwg");
  NEED_CORPUS(source);
  const std::string regress = std::string(LUMETRA_SOURCE_DIR) + "/fuzz/regress/dwg_loader/";
  for (const char* damaged : {"vx_restore_opens_damaged_viewport_1", "vx_restore_opens_damaged_viewport_2"}) {
    SCOPED_TRACE(damaged);
    EngineRun run;
    std::filesystem::create_directories(run.dir / "in");
    std::filesystem::copy_file(source, run.dir / "in/a_good.dwg");
    std::filesystem::copy_file(CorpusDrawing("sample_2000_ascii.dxf"), run.dir / "in/c_good.dxf");
    std::filesystem::copy_file(regress + damaged, run.dir / "in/b_damaged.dwg");
    const std::string project = CorpusDir() + "/expected/sample_2000.dwg.pae";
    EXPECT_EQ(run.Run({"/D", run.dir / "in", "/O", run.dir / "p", "/C", project, "/T", "CSV"}), kExitFailed)
        << run.Messages();
    EXPECT_EQ(ReadFile(run.dir / "p.csv"), "DwgName,MyBlock-ATTINFO\na_good.dwg,17\nc_good.dxf,17");
    ASSERT_EQ(run.messages.messages.size(), 2u) << run.Messages();
    EXPECT_EQ(run.messages.messages[0].rfind("Open the file " + (run.dir / "in/b_damaged.dwg") + " failed: ", 0), 0u)
        << run.Messages();
    EXPECT_EQ(run.messages.messages[1], "Extracted 2 of 3 drawings; failed: " + (run.dir / "in/b_damaged.dwg"));
  }
}

// A folder run holds no drawing's data-storage records past that drawing:
// however many newer drawings it reads, none is kept when the next opens.
TEST(RealDrawings, AFolderRunKeepsNoDataStoreOfAnEarlierDrawing) {
  const std::string source = CorpusDrawing("sample_AC1027.dwg");
  NEED_CORPUS(source);
  struct StoreCountingOpener : CDrawingOpener {
    explicit StoreCountingOpener(CDrawingOpener& inner) : inner(inner) {}
    std::unique_ptr<CExtractDrawing> Open(const std::string& path) override {
      alive.push_back(QeDs::liveStoreCount());
      return inner.Open(path);
    }
    std::string DescribeError(std::exception_ptr error) const override { return inner.DescribeError(error); }
    CDrawingOpener& inner;
    std::vector<int> alive;
  };
  EngineRun run;
  const int before = QeDs::liveStoreCount();
  std::filesystem::create_directories(run.dir / "in");
  const char* drawings[] = {"sample_AC1027.dwg", "sample_AC1027_ascii.dxf", "sample_2013_ascii.dxf",
                            "sample_AC1032.dwg", "sample_2018_binary.dxf"};
  for (const char* name : drawings) std::filesystem::copy_file(CorpusDrawing(name), run.dir / ("in/" + std::string(name)));
  StoreCountingOpener opener(run.engine.Opener());
  CLumetraWizard wizard(opener);
  int status = -1;
  const std::string project = CorpusDir() + "/expected/sample_2000.dwg.pae";
  ASSERT_EQ(ParseCommandLine({"/D", run.dir / "in", "/O", run.dir / "p", "/C", project, "/T", "CSV"}, wizard, status),
            1);
  EXPECT_EQ(opener.alive, std::vector<int>(std::size(drawings), before)) << run.Messages();
  EXPECT_EQ(QeDs::liveStoreCount(), before);
}

// sample_2000_ascii.dxf with its attributed reference 704 copied into each
// paper layout's block, values L2VALUE (Layout2, block 5F of record 5D)
// and MYLVALUE (MyLayout, block 25B of record 259, layout 25A).
static Groups WithReferencesInPaperSpace(Groups groups) {
  const auto at = [&](const Groups::value_type& group, size_t from = 0) {
    auto found = std::find(groups.begin() + static_cast<long>(from), groups.end(), group);
    return static_cast<size_t>(found - groups.begin());
  };
  const size_t begin = at({"5", "704"}) - 1;
  size_t end = at({"0", "SEQEND"}, begin) + 1;
  while (end < groups.size() && groups[end].first != "0") ++end;
  const Groups reference(groups.begin() + static_cast<long>(begin), groups.begin() + static_cast<long>(end));
  const auto copy = [&](const std::string& prefix, const std::string& owner, const std::string& value) {
    Groups out;
    for (auto group : reference) {
      if (group.first == "5" || (group.first == "330" && group.second != "1F")) group.second = prefix + group.second;
      else if (group.first == "330") group.second = owner;
      else if (group.first == "1" && group.second == "17") group.second = value;
      out.push_back(group);
      if (group == Groups::value_type{"100", "AcDbEntity"}) out.push_back({"67", "     1"});
    }
    return out;
  };
  for (const auto& [block, owner, value] : {std::tuple{"5F", "5D", "L2VALUE"}, {"25B", "259", "MYLVALUE"}}) {
    const Groups added = copy(std::string("A") + block, owner, value);
    groups.insert(groups.begin() + static_cast<long>(at({"0", "ENDBLK"}, at({"5", block}))), added.begin(),
                  added.end());
  }
  return groups;
}

// Each paper layout is walked as itself and tabled under its entry in the
// layout dictionary, whatever its own name says; where its link to its
// block is lost or shared, the block record that names it gives it back.
TEST(RealDrawings, EachLayoutIsTabledWholeUnderItsEntry) {
  const std::string source = CorpusDrawing("sample_2000_ascii.dxf");
  NEED_CORPUS(source);
  const Groups base = WithReferencesInPaperSpace(ParseDxf(ReadFile(source)));
  // The group after `after` (and after the group named by `from`).
  const auto set = [](Groups::value_type after, std::string code, std::string value, Groups::value_type from = {}) {
    return [=](Groups& g) {
      auto at = from.first.empty() ? g.begin() : std::find(g.begin(), g.end(), from);
      at = std::find(at, g.end(), after);
      ASSERT_NE(at, g.end()) << after.first << " " << after.second;
      at = std::find_if(at, g.end(), [&](const auto& each) { return each.first == code; });
      ASSERT_NE(at, g.end()) << code;
      at->second = value;
    };
  };
  const std::string whole = "Model_MyBlock_ATTINFO,Layout2_MyBlock_ATTINFO,MyLayout_MyBlock_ATTINFO\n17,L2VALUE,MYLVALUE\n";
  const auto noRecord = set({"1", "MyLayout"}, "330", "FFFF", {"100", "AcDbLayout"});
  const auto noEntry = [](Groups& g) {
    auto key = std::find(g.begin(), g.end(), Groups::value_type{"3", "MyLayout"});
    ASSERT_NE(key, g.end());
    g.erase(key, key + 2);
  };
  const struct {
    const char* name;
    std::function<void(Groups&)> edit;
    std::string table;
    const char* says;  // empty: nothing said
    bool claims;
  } cases[] = {
      {"as the file has them", [](Groups&) {}, whole, "", false},
      {"a layout whose own name is another's", set({"1", "MyLayout"}, "1", "Layout2", {"100", "AcDbLayout"}), whole,
       "", false},
      {"a paper layout whose own name is Model", set({"1", "MyLayout"}, "1", "Model", {"100", "AcDbLayout"}), whole,
       "", false},
      // The dictionary keeps the key's first entry; the layout of the second,
      // which its block record names, comes back under a name of its own.
      {"two entries of one key",
       [&](Groups& g) {
         set({"1", "MyLayout"}, "1", "Layout2", {"100", "AcDbLayout"})(g);
         auto key = std::find(g.begin(), g.end(), Groups::value_type{"3", "MyLayout"});
         ASSERT_NE(key, g.end());
         key->second = "Layout2";
       },
       "Model_MyBlock_ATTINFO,Layout2_MyBlock_ATTINFO,Layout2_1_MyBlock_ATTINFO\n17,L2VALUE,MYLVALUE\n",
       "AcDbDictionary (1A): the key \"Layout2\" a second time, for (25A) - Removed", true},
      {"a layout whose block record does not open", noRecord, whole,
       "Layout \"MyLayout\" (25A): bound to the block record 259 that names it - Repaired", false},
      {"a layout on another layout's block record", set({"1", "MyLayout"}, "330", "5D", {"100", "AcDbLayout"}), whole,
       "Layout \"MyLayout\" (25A): bound to the block record 259 that names it - Repaired", false},
      {"a layout the layout dictionary does not list", noEntry, whole,
       "Layout \"MyLayout\" (25A): missing from the layout dictionary - Repaired", false},
      // The layout goes; its block, walked by no layout, gets one.
      {"a layout no block record names",
       [&](Groups& g) {
         noRecord(g);
         set({"5", "259"}, "340", "FFFF")(g);
       },
       "Model_MyBlock_ATTINFO,Layout2_MyBlock_ATTINFO,Layout3_MyBlock_ATTINFO\n17,L2VALUE,MYLVALUE\n",
       "Layout \"MyLayout\" (25A): no block record of its own - Erased", true},
      {"a paper block whose layout is lost with its entry",
       [&](Groups& g) {
         noEntry(g);
         auto layout = std::find(g.begin(), g.end(), Groups::value_type{"5", "25A"});
         ASSERT_NE(layout, g.end());
         ASSERT_EQ((layout - 1)->second, "LAYOUT");
         auto end = std::find_if(layout, g.end(), [](const auto& each) { return each.first == "0"; });
         g.erase(layout - 1, end);
       },
       "Model_MyBlock_ATTINFO,Layout2_MyBlock_ATTINFO,Layout3_MyBlock_ATTINFO\n17,L2VALUE,MYLVALUE\n",
       "Block \"*Paper_Space1\" (259): walked by no layout, given the layout \"Layout3\" - Repaired", false},
      // The layout object is still there and names the block: it is bound
      // back, with its name and page setup, before a fresh one is made.
      {"a paper block that names no layout, whose layout lost its entry",
       [&](Groups& g) {
         noEntry(g);
         set({"5", "259"}, "340", "0")(g);
       },
       whole, "Layout \"MyLayout\" (25A): missing from the layout dictionary - Repaired", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineRun run;
    Groups groups = base;
    c.edit(groups);
    const std::string path = run.dir / "layouts.dxf";
    WriteFile(path, WriteDxf(groups));
    ASSERT_EQ(run.Run({"/F", path, "/O", run.dir / "all.csv"}), kExitOk) << run.Messages();
    EXPECT_EQ(ReadFile(run.dir / "all.csv"), c.table) << run.Messages();
    const std::string said = run.Messages();
    if (*c.says) {
      EXPECT_NE(said.find(c.says), std::string::npos) << said;
    } else {
      EXPECT_EQ(said, "") << said;
    }
    EXPECT_EQ(said.find("objects may be missing from the table") != std::string::npos, c.claims) << said;
  }
}

// Warnings that cost no object (a header variable of an older release, an
// empty handle given a new one) are listed without saying that objects may
// be missing; where a warning may have cost some, only those are counted
// for the claim, and they come first.
TEST(RealDrawings, OnlyWarningsThatMayLoseObjectsSayObjectsMayBeMissing) {
  const struct {
    const char* name;
    size_t claimed;  // warnings counted as losing objects; 0: no claim
    const char* first;
  } cases[] = {
      {"sample_R12_ascii.dxf", 0, "Database header: Unknown System Variable $UCSXORI"},
      {"orphaned_tables_AC1009.dxf", 1, "records outside any section from line 20 skipped: TABLE, LAYER, ENDTAB"},
  };
  for (const auto& c : cases) {
    const std::string source = CorpusDrawing(c.name);
    NEED_CORPUS(source);
    EngineRun run;
    // An R10 file's UCS origin variables, unknown to later releases.
    Groups groups = ParseDxf(ReadFile(source));
    auto version = std::find(groups.begin(), groups.end(), Groups::value_type{"9", "$ACADVER"});
    ASSERT_NE(version, groups.end());
    groups.insert(version + 2, {{"9", "$UCSXORI"}, {"10", "0.0"}, {"20", "0.0"}, {"30", "0.0"}});
    const std::string path = run.dir / c.name;
    WriteFile(path, WriteDxf(groups));
    run.Run({"/F", path, "/O", run.dir / "all.csv"});
    const std::string said = run.Messages();
    ASSERT_GE(run.messages.messages.size(), c.claimed > 0 ? 2u : 1u) << said;
    size_t at = 0;
    if (c.claimed > 0) {
      EXPECT_EQ(run.messages.messages[0], "Warning: " + path + ": the load gave " + std::to_string(c.claimed) +
                                              " warning(s); objects may be missing from the table");
      at = 1;
    } else {
      EXPECT_EQ(said.find("may be missing"), std::string::npos) << said;
    }
    EXPECT_EQ(run.messages.messages[at], "Warning: " + path + ": " + c.first) << said;
    EXPECT_NE(said.find("Unknown System Variable $UCSXORI"), std::string::npos) << said;
  }
}

// The release 14 sample keeps the mixed-case name of its block "MyBlock"
// beside the record ("EXTNAMES", then the saved name as group 1 and the
// full one as group 2, on a byte boundary): here the saved name's group
// code is 3, which no such record has.
static std::vector<uint8_t> withBrokenExtendedName(std::vector<uint8_t> bytes) {
  const std::string marker = "EXTNAMES";
  const auto at = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
  if (at == bytes.end() || at + 9 >= bytes.end() || at[8] != 1) return {};
  const size_t pos = size_t(at - bytes.begin());
  return withRecordAround(std::move(bytes), pos, 10, [&](std::vector<uint8_t>& b, size_t) { b[pos + 8] = 3; });
}

// The spline 434 of the release 2000 sample (its first control point's x,
// 250.45879078322412, on a byte boundary) rewritten as a spline of fit
// data in the bits its control data took, bits 290 to 998 of its stream
// behind the form (bit 270) and the degree: no tolerance, no tangents and
// 18 fit points, the second far past any drawing (1e32).
static std::vector<uint8_t> withSplineOfBadFitData(std::vector<uint8_t> bytes) {
  std::vector<uint8_t> x(8);
  const double first = 250.45879078322412;
  std::memcpy(x.data(), &first, 8);
  const auto at = std::search(bytes.begin(), bytes.end(), x.begin(), x.end());
  if (at == bytes.end()) return {};
  // Taken before the call: the bytes may be moved away before its other
  // arguments are read (clang reads them in order).
  const size_t pos = size_t(at - bytes.begin());
  return withRecordAround(std::move(bytes), pos, 8, [](std::vector<uint8_t>& b, size_t data) {
    size_t bit = 270;
    const auto put = [&](unsigned count, uint64_t value) {
      for (unsigned i = count; i > 0; i -= std::min(i, 32u)) {
        const unsigned n = std::min(i, 32u);
        setBits(b, data, bit, n, uint32_t(value >> (i - n)));
        bit += n;
      }
    };
    const auto full = [&](double value) {  // a bit double in full: code 0, the bytes
      uint64_t raw;
      std::memcpy(&raw, &value, 8);
      put(2, 0);
      for (int i = 0; i < 8; ++i) put(8, (raw >> (8 * i)) & 0xFF);
    };
    const auto zero = [&] { put(2, 2); };
    const auto one = [&] { put(2, 1); };
    put(10, 0x102);  // form: a bit long of one byte, 2 (fit data)
    bit = 290;       // the degree (3) stays
    zero();          // tolerance
    for (int i = 0; i < 6; ++i) zero();  // tangents
    put(10, 0x100 | 18);
    full(250.0), full(17.0), zero();
    full(1e32), zero(), zero();
    full(255.0), full(28.0), zero();
    full(259.0), full(17.5), zero();
    full(259.2), full(27.3), zero();
    for (int i = 0; i < 13; ++i) one(), zero(), zero();
    if (bit != 998) b.clear();
  });
}

// The spline 434 of the release 2000 sample with its link to the next
// entity (code 10, handle 434 + 19, at bit 1014 of its stream, in its
// handles behind bit 998) made code 12, handle 434 - 19: model space's
// chain of entities breaks there.
static std::vector<uint8_t> withSplineLinkedBack(std::vector<uint8_t> bytes) {
  std::vector<uint8_t> x(8);
  const double first = 250.45879078322412;
  std::memcpy(x.data(), &first, 8);
  const auto at = std::search(bytes.begin(), bytes.end(), x.begin(), x.end());
  if (at == bytes.end()) return {};
  // Taken before the call: the bytes may be moved away before its other
  // arguments are read (clang reads them in order).
  const size_t pos = size_t(at - bytes.begin());
  return withRecordAround(std::move(bytes), pos, 8,
                          [](std::vector<uint8_t>& b, size_t data) { setBits(b, data, 1014, 4, 12); });
}

// A 2004-and-later drawing whose section `name` has a byte of its first
// data page changed, the page's sums left as they were: the page fails
// its check as a damaged file's would.
static std::vector<uint8_t> withDamagedSection(std::vector<uint8_t> bytes, const char16_t* name) {
  QeFlatMemStreamPtr file = QeFlatMemStream::createNew(bytes.data(), bytes.size());
  QeDwgR18FileContainer container;
  container.openContainer(file.get());
  const QeDwgR18FileSectionPtr section = container.findSection(QeString(name));
  if (!section) return {};
  const uint32_t id = uint32_t(section->sectionId());
  auto le32 = [&](size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
  };
  // A data page's header, masked by its place in the file: its kind, then
  // the number of its section.
  for (size_t at = 0x100; at + 64 <= bytes.size(); ++at) {
    const uint32_t key = uint32_t(at) ^ 0x4164536Bu;
    if ((le32(at) ^ key) != 0x4163043Bu || (le32(at + 4) ^ key) != id) continue;
    bytes[at + 32 + 1] ^= 0x5A;
    return bytes;
  }
  return {};
}

// Each kind of warning of a load, and the walk's reference to a block the
// drawing does not define, against the program's rule: a warning that drops
// an object of the file, leaves it out, renames it, makes one up for one the
// file lacks or keeps it as a proxy in place of its class says objects may
// be missing and names the drawing in the run's summary; one that leaves
// every object there as itself (a value set to its default, whatever the
// record, a new handle, an unknown header variable) is listed without the
// claim. Rows for text DXF of both releases, release 12 DWG and DWG.
TEST(RealDrawings, OnlyWarningsThatDropOrChangeObjectsClaimLosses) {
  const std::string source = CorpusDrawing("sample_2000_ascii.dxf");
  const std::string project = CorpusDir() + "/expected/sample_2000_ascii.dxf.pae";
  NEED_CORPUS(source);
  NEED_CORPUS(project);
  // The drawing each case loads, written under the given folder.
  using Drawing = std::function<std::string(const std::string& dir)>;
  const auto edited = [](const char* name, std::function<void(Groups&)> edit) -> Drawing {
    return [=](const std::string& dir) {
      Groups groups = ParseDxf(ReadFile(CorpusDrawing(name)));
      edit(groups);
      const std::string path = dir + "/edited.dxf";
      WriteFile(path, WriteDxf(groups));
      return path;
    };
  };
  const auto sample = [&](std::function<void(Groups&)> edit) { return edited("sample_2000_ascii.dxf", edit); };
  const auto bytes = [](const char* name, std::vector<uint8_t> data) -> Drawing {
    return [=](const std::string& dir) {
      const std::string path = dir + "/" + name;
      WriteFile(path, std::string(data.begin(), data.end()));
      return path;
    };
  };
  // The first group after `after` (from `from` on) that is {code, value}.
  const auto find = [](Groups& g, const Groups::value_type& group, const Groups::value_type& after = {}) {
    auto from = after.first.empty() ? g.begin() : std::find(g.begin(), g.end(), after);
    return std::find(from, g.end(), group);
  };
  const auto replace = [&](Groups::value_type group, std::string value, Groups::value_type after = {}) {
    return [=](Groups& g) {
      auto at = find(g, group, after);
      ASSERT_NE(at, g.end()) << group.first << " " << group.second;
      at->second = value;
    };
  };
  const auto insertAfter = [&](Groups::value_type group, Groups more, Groups::value_type after = {}) {
    return [=](Groups& g) {
      auto at = find(g, group, after);
      ASSERT_NE(at, g.end()) << group.first << " " << group.second;
      g.insert(at + 1, more.begin(), more.end());
    };
  };
  const auto insertBefore = [&](Groups::value_type group, Groups more, Groups::value_type after = {}) {
    return [=](Groups& g) {
      auto at = find(g, group, after);
      ASSERT_NE(at, g.end()) << group.first << " " << group.second;
      g.insert(at, more.begin(), more.end());
    };
  };
  // Every value `from` made `to`.
  const auto renamedEverywhere = [](std::string from, std::string to) {
    return [=](Groups& g) {
      for (auto& group : g)
        if (group.second == from) group.second = to;
    };
  };
  // The record that starts with `group` (after `after`), up to the next.
  const auto eraseRecord = [&](Groups::value_type group, Groups::value_type after = {}) {
    return [=](Groups& g) {
      auto at = find(g, group, after);
      ASSERT_NE(at, g.end()) << group.first << " " << group.second;
      g.erase(at, std::find_if(at + 1, g.end(), [](const auto& each) { return each.first == "0"; }));
    };
  };
  const auto both = [](std::function<void(Groups&)> first, std::function<void(Groups&)> second) {
    return [=](Groups& g) {
      first(g);
      second(g);
    };
  };
  // A 2000 vertex, standing wherever it is put.
  const auto vertex = [](Groups more = {}) {
    Groups v = {{"0", "VERTEX"}, {"5", "ABCD2"}};
    v.insert(v.end(), more.begin(), more.end());
    v.insert(v.end(), {{"100", "AcDbEntity"}, {"8", "0"}, {"100", "AcDbVertex"}, {"100", "AcDb2dVertex"},
                       {"10", "0.0"}, {"20", "0.0"}, {"30", "0.0"}});
    return v;
  };
  // Release 12 DWG: the layers "0" and "WALL" and what the case adds.
  const auto r12 = [&](std::function<void(r12test::R12FileBuilder&)> add) {
    r12test::R12FileBuilder file;
    file.addLayer("0", 7);
    file.addLayer("WALL", 1);
    add(file);
    return bytes("r12.dwg", file.build());
  };
  // sample_AC1027.dwg with the named section damaged.
  const auto damagedSection = [](const char* name) -> Drawing {
    return [=](const std::string& dir) {
      const std::string whole = ReadFile(CorpusDrawing("sample_AC1027.dwg"));
      const std::vector<uint8_t> damaged =
          withDamagedSection(std::vector<uint8_t>(whole.begin(), whole.end()), QeString::fromUtf8(name).c_str());
      EXPECT_FALSE(damaged.empty()) << name;
      const std::string path = dir + "/section.dwg";
      WriteFile(path, std::string(damaged.begin(), damaged.end()));
      return path;
    };
  };
  const std::vector<uint8_t> dwg = [] {
    const std::string whole = ReadFile(CorpusDrawing("sample_AC1015.dwg"));
    return std::vector<uint8_t>(whole.begin(), whole.end());
  }();
  const struct {
    const char* name;
    Drawing drawing;
    const char* says;
    bool dropsOrChanges;
    const char* table = nullptr;  // the project's table, where a case checks it
  } cases[] = {
      {"a reference to a block the drawing does not define",
       sample(replace({"2", "MyBlock"}, "NOSUCHBLOCK", {"2", "ENTITIES"})),
       "the block reference 704 inserts a block the drawing does not define: skipped", true},
      {"a section the reader does not know", sample(replace({"2", "ENTITIES"}, "ENTITIEZ")),
       "the section ENTITIEZ is not known: skipped", true},
      {"records outside any section", sample(replace({"0", "SECTION"}, "SECTIXN", {"2", "BLOCKS"})),
       "records outside any section from line ", true},
      {"a file cut short", sample([](Groups& g) { g.pop_back(); }),
       " without its EOF group: the drawing is cut short", true},
      {"a handle that is not hexadecimal", sample(replace({"5", "2C7"}, "2G7")), "Handle \"2G7\" on line ", false},
      {"a header variable the release does not know",
       sample([](Groups& g) {
         auto version = std::find(g.begin(), g.end(), Groups::value_type{"9", "$ACADVER"});
         g.insert(version + 2, {{"9", "$UCSXORI"}, {"10", "0.0"}, {"20", "0.0"}, {"30", "0.0"}});
       }),
       "Unknown System Variable $UCSXORI", false},
      // A value refused is set to its default, on whichever record.
      {"a layer's colour out of range", sample(replace({"62", "     7"}, "     0", {"0", "LAYER"})), ": Color index 0",
       false},
      {"a reference's scale with a zero component", sample(replace({"41", "0.3633736948472006"}, "0.0", {"5", "704"})),
       "AcDbBlockReference(704): Scale has zero component", false},
      {"a release 12 layer's colour out of range", r12([](auto& f) { f.addLayer("RED", 300); }), "Color index 300",
       false},
      {"a release 12 current colour out of range", r12([](auto& f) { f.headerInt16(0x31B, 300); }),
       "System Variable \"CECOLOR\" = 300", false},
      {"a release 12 dimension colour out of range", r12([](auto& f) { f.headerInt16(0x531, -2); }),
       "System Variable \"DIMCLRD\" = -2", false},
      // Objects dropped, renamed, made up or kept as something else.
      {"a viewport record without a name", sample(replace({"2", "*Active"}, "", {"0", "VPORT"})),
       "Record name is empty - Ignored", true},
      {"an entity inside a polyline's vertices",
       sample(insertAfter({"0", "VERTEX"}, {{"0", "LINE"}, {"8", "0"}, {"10", "0.0"}, {"20", "0.0"}, {"30", "0.0"},
                                           {"11", "1.0"}, {"21", "1.0"}, {"31", "0.0"}, {"0", "VERTEX"}},
                          {"0", "POLYLINE"})),
       "Invalid subentity type AcDbLine", true},
      {"a table whose row count is negative", sample(replace({"91", "        7"}, "-5", {"0", "ACAD_TABLE"})),
       "Table data (Bad Dxf sequence) not read - kept as block reference", true},
      {"a block whose record is missing", sample(replace({"2", "MyBlock"}, "OTHERNAME", {"0", "BLOCK_RECORD"})),
       "BlockTableRecord MyBlock is missing", true},
      {"two block records of one name", sample(replace({"2", "MyBlock"}, "_ArchTick", {"0", "BLOCK_RECORD"})),
       "Duplicate record name \"_ArchTick\" - Ignored", true},
      {"two blocks of one name", sample(both(replace({"2", "_ArchTick"}, "MyBlock", {"5", "4A5"}),
                                             replace({"3", "_ArchTick"}, "MyBlock", {"5", "4A5"}))),
       "Duplicate record name \"MyBlock\" - Renamed MyBlock_1", true},
      // The layout's block *Paper_Space1 named as model space: its two
      // viewports would join model space.
      {"a second block of model space", sample([](Groups& g) {
         auto at = std::find(g.begin(), g.end(), Groups::value_type{"5", "25B"});
         ASSERT_NE(at, g.end());
         for (int named = 0; named < 2; ++named) {
           at = std::find(at, g.end(), Groups::value_type{named ? "3" : "2", "*Paper_Space1"});
           ASSERT_NE(at, g.end());
           at->second = "*Model_Space";
         }
       }),
       "Duplicate record name \"*Model_Space\" - Renamed *Paper_Space2", true},
      // A copy of the layout MyLayout's block record named as model space.
      {"a second block record of model space",
       sample(insertAfter({"340", "25A"},
                          {{"0", "BLOCK_RECORD"}, {"5", "AE01"}, {"330", "1"}, {"100", "AcDbSymbolTableRecord"},
                           {"100", "AcDbBlockTableRecord"}, {"2", "*Model_Space"}, {"340", "25A"}},
                          {"2", "*Paper_Space1"})),
       "AcDbBlockTableRecord(AE01): Duplicate record name \"*Model_Space\" - Renamed *Paper_Space2", true},
      {"a second release 12 block of model space",
       edited("sample_R12_ascii.dxf", renamedEverywhere("$PAPER_SPACE", "$MODEL_SPACE")),
       "Duplicate record name \"$MODEL_SPACE\" - Renamed *Paper_Space0", true},
      {"two release 12 blocks of one name",
       edited("sample_R12_ascii.dxf", renamedEverywhere("_ARCHTICK", "MYBLOCK")),
       "Duplicate record name \"MYBLOCK\" - Renamed MYBLOCK_1", true},
      // A release 12 table's later record of a name gives its data to the
      // first, without a word.
      {"two release 12 DXF layers of one name",
       edited("sample_R12_ascii.dxf", replace({"2", "LAYER_OFF"}, "LAYER1", {"0", "LAYER"})), "", false},
      {"a record of no class the reader knows", sample(replace({"0", "ELLIPSE"}, "FOOBAR")),
       "the record FOOBAR is not known: skipped", true},
      // Its text's marker misspelt: the attribute's text and everything
      // after it go unread, its tag with them.
      {"an attribute whose class section is not marked", sample(replace({"100", "AcDbText"}, "AcDbTexx", {"5", "705"})),
       "AcDbAttribute (705): 9 group(s) left unread, the first of code 100", true},
      {"an ellipse whose ratio is out of range", sample(replace({"40", "0.6403727385155383"}, "5.0")),
       "Object ELLIPSE (321): Invalid input has invalid data", true},
      {"an ellipse whose ratio is not a number", sample(replace({"40", "0.6403727385155383"}, "nan")),
       "Object ELLIPSE (321): Invalid input has invalid data", true},
      {"a block without its end", sample(eraseRecord({"0", "ENDBLK"}, {"5", "4A5"})), "BLOCK _ArchTick: ENDBLK missing",
       true},
      {"an entity a block cannot hold", sample(insertBefore({"0", "ENDBLK"}, vertex(), {"5", "4A5"})),
       "BLOCK _ArchTick: Invalid subentity type AcDb2dVertex", true},
      {"an object inside a block",
       sample(insertBefore({"0", "ENDBLK"},
                           {{"0", "XRECORD"}, {"5", "ABCD5"}, {"330", "4A4"}, {"100", "AcDbXrecord"}, {"280", "1"}},
                           {"5", "4A5"})),
       "BLOCK _ArchTick: Object AcDbXrecord (ABCD5): not an entity", true},
      {"an entity among the objects",
       sample(insertBefore({"0", "ENDSEC"},
                           {{"0", "LINE"}, {"5", "ABCD4"}, {"330", "1F"}, {"100", "AcDbEntity"}, {"8", "0"},
                            {"100", "AcDbLine"}, {"10", "0.0"}, {"20", "0.0"}, {"30", "0.0"}, {"11", "1.0"},
                            {"21", "1.0"}, {"31", "0.0"}},
                           {"2", "OBJECTS"})),
       "OBJECTS: Object AcDbLine (ABCD4): an entity in no block", true},
      {"an entity model space cannot hold", sample(insertBefore({"0", "ELLIPSE"}, vertex())),
       "ENTITIES: Invalid subentity type AcDb2dVertex", true},
      {"an entity owned by another entity", sample(replace({"330", "1F"}, "704", {"0", "ELLIPSE"})),
       "Invalid owner Object (321)", true},
      {"a vertex of an entity that has none",
       sample(insertBefore({"0", "ENDSEC"}, vertex({{"330", "704"}}), {"2", "ENTITIES"})),
       "AcDbBlockReference (704): sub-entities left out", true},
      {"a polyline without its end", sample(eraseRecord({"0", "SEQEND"}, {"0", "POLYLINE"})), " has no SEQEND before ",
       true},
      {"a table the reader does not know", sample(replace({"2", "APPID"}, "FOOTAB", {"0", "TABLE"})), "FOOTAB", true},
      {"objects whose first is no dictionary",
       sample(insertAfter({"2", "OBJECTS"},
                          {{"0", "XRECORD"}, {"5", "ABCD3"}, {"330", "C"}, {"100", "AcDbXrecord"}, {"280", "1"}})),
       "OBJECTS: the first object is no dictionary", true},
      // Its true colour kept as an older release keeps it, the colour's
      // value not a number: the ellipse stays, not as its class makes it.
      {"a DXF object whose kept data cannot be restored after the load", sample([&](Groups& g) {
         auto at = find(g, {"5", "321"});
         ASSERT_NE(at, g.end());
         at = std::find_if(at, g.end(), [](const auto& each) { return each.first == "0"; });
         g.insert(at, {{"1001", "ACAD"}, {"1000", "RTTcAl"}, {"1000", "bad"}});
       }),
       "AcDbEllipse (321): Invalid ResBuf", true},
      // The repair a load ends with cannot make the standard styles or
      // materials where the named dictionary is no dictionary: the file's
      // objects stay as they are.
      {"a visual style dictionary that is no dictionary",
       sample(replace({"350", "99"}, "1A5", {"3", "ACAD_VISUALSTYLE"})), "ACAD_VISUALSTYLE: Not that kind of class",
       false},
      {"a material dictionary that is no dictionary", sample(replace({"350", "72"}, "1A5", {"3", "ACAD_MATERIAL"})),
       "ACAD_MATERIAL: Not that kind of class", false},
      // The named objects' key of the plot settings made the one before it:
      // the first entry keeps the key, the second goes with what it names.
      {"a dictionary that gives one key twice",
       sample(replace({"3", "ACAD_PLOTSETTINGS"}, "ACAD_MLINESTYLE")),
       "AcDbDictionary (C): the key \"ACAD_MLINESTYLE\" a second time, for (19) - Removed", true},
      {"a release 12 DWG entity whose kept data cannot be restored after the load", r12([](auto& f) {
         f.addRecord(r12test::kAppId, 0, "ACAD");
         r12test::Entity line;
         line.type = r12test::kLine;
         line.flags = 0x04 | 0x40;  // flat ends
         line.extraFlags = 0x02;
         // The application ACAD, then its strings "RTTcAl" and "bad".
         line.xdata = {1, 0, 0, 0, 6, 'R', 'T', 'T', 'c', 'A', 'l', 0, 3, 'b', 'a', 'd'};
         line.data.point2(1, 2).point2(3, 4);
         f.entity(line);
       }),
       "Invalid ResBuf", true},
      // The block begin of _ArchTick (4A5) names 4A6 as its owner (the
      // reference's code 6, one past its own handle, in place of 8): its
      // record takes it back, the entity stays.
      {"a DWG block begin owned by another object", bytes("begin.dwg", withObjectHandleBits(dwg, 0x4A5, 0, 4, 6)),
       "AcDbBlockTableRecord(4A4): BlockBegin owner Id is invalid", false},
      {"a DWG class numbered as the next one", bytes("classes2.dwg", withFirstClassNumber(dwg, 501)),
       "already given to", true},
      {"a release 12 reference to a block the drawing does not define",
       edited("sample_R12_ascii.dxf", replace({"2", "*U43"}, "NOSUCHBLOCK", {"0", "INSERT"})),
       "): BlockTableRecord NOSUCHBLOCK is missing - Created", true},
      // The reference says no attributes follow: the attribute and the
      // end of its sequence stand alone, and go.
      {"a release 12 attribute outside a sequence", r12([](auto& f) {
         const size_t door = f.addBlock("DOOR");
         f.beginBlock(door);
         f.blockEntity(r12test::blockBegin(0, 0));
         f.blockEntity(r12test::attdef("TAG", "Prompt", "default", 0.5, 0.5));
         f.blockEntity(r12test::blockEnd());
         f.entity(r12test::insert(0, 10.0, 20.0, false));
         f.entity(r12test::attrib("TAG", "VALUE42", 10.5, 20.5));
         f.entity(r12test::seqend(true));
       }),
       "Invalid subentity type AcDbAttribute outside a sequence - Ignored", true},
      {"two release 12 layers of one name", r12([](auto& f) { f.addLayer("WALL", 2); }),
       "Duplicate record name \"WALL\" - Repaired", true},
      {"a DWG class numbered past the classes", bytes("classes.dwg", withFirstClassNumber(dwg, 0x7FFF)),
       "has the class number 32767, beyond", true},
      {"a DWG ellipse whose ratio no ellipse can have", bytes("ellipse.dwg", withEllipseRatio(dwg, 0.0)),
       "AcDbEllipse", true},
      // A proxy of a class the engine has, whose data that class cannot
      // read: it stays a proxy in place of its class.
      {"a proxy whose class cannot be restored from its data",
       sample([&](Groups& g) {
         auto end = find(g, {"0", "ENDSEC"}, {"2", "OBJECTS"});
         ASSERT_NE(end, g.end());
         g.insert(end, {{"0", "ACAD_PROXY_OBJECT"}, {"5", "ABCD0"}, {"330", "C"}, {"100", "AcDbProxyObject"},
                        {"90", "499"}, {"91", "503"}, {"95", "23"}, {"70", "0"}, {"93", "3"}, {"310", "00"}});
       }),
       "Can't restore AcDbDictionaryVar from Proxy", true},
      // A release 14 file holding a proxy of a class the engine lacks whose
      // data are of release 2007 form, their strings not to be split off:
      // the proxy keeps its data as the file has them.
      {"a proxy of later data whose strings cannot be split off", sample([&](Groups& g) {
         auto version = find(g, {"9", "$ACADVER"});
         ASSERT_NE(version, g.end());
         (version + 1)->second = "AC1014";
         const auto classes = std::count(g.begin(), g.end(), Groups::value_type{"0", "CLASS"});
         auto classesEnd = find(g, {"0", "ENDSEC"}, {"2", "CLASSES"});
         ASSERT_NE(classesEnd, g.end());
         g.insert(classesEnd, {{"0", "CLASS"}, {"1", "FOOOBJECT"}, {"2", "AcDbFooObject"}, {"3", "Foo"},
                               {"90", "0"}, {"280", "1"}, {"281", "0"}});
         auto end = find(g, {"0", "ENDSEC"}, {"2", "OBJECTS"});
         ASSERT_NE(end, g.end());
         g.insert(end, {{"0", "ACAD_PROXY_OBJECT"}, {"5", "ABCD0"}, {"330", "C"}, {"100", "AcDbProxyObject"},
                        {"90", "499"}, {"91", std::to_string(500 + classes)}, {"95", "27"}, {"70", "0"},
                        {"93", "8"}, {"310", "01"}});
       }),
       "Proxy object of AC21 version uses unexpected format of binary data", false},
      // The ellipse's end parameter said as 1.0 by its code: the double's
      // bits stay unread, the ellipse stays.
      {"a DWG object whose data its class leaves partly unread", bytes("unread.dwg", withEllipseBits(dwg, 370, 2, 1)),
       "AcDbEllipse(321)", false},
      // The record under the ellipse's place names a handle the map does
      // not list: it is skipped, and model space's chain of entities
      // breaks there. Both warnings count for the claim.
      {"a DWG object under a handle the object map does not list, breaking its owner's chain",
       bytes("handle.dwg", withEllipseBits(dwg, 50, 16, 0x7FF1)), "the load gave 2 warning(s)", true},
      {"a DWG spline whose fit data no drawing can hold", bytes("spline.dwg", withSplineOfBadFitData(dwg)),
       "AcDbSpline(434)", true},
      {"a DWG entity whose link leaves its owner's chain", bytes("chain.dwg", withSplineLinkedBack(dwg)),
       "AcDbBlockTableRecord (1F): Last entity (434) does not match to last reference (E03) in container", true},
      // The line 6A4 links on to 756 (its next link's byte 60 made B2),
      // past the attributed reference 704, whose own links still lead
      // from 6A4 to 756: it is taken back where it stood.
      {"a DWG entity its owner's chain jumps over", bytes("skip.dwg", withObjectHandleBits(dwg, 0x6A4, 48, 8, 0xB2)),
       "AcDbBlockTableRecord (1F): the entity chain leads from (6A4) to (756) past 1 of its entities: taken back",
       false, "DwgName,MyBlock-ATTINFO\nskip.dwg,17"},
      // The same with 756 linked back to 6A4: no link leads to 704 any
      // more, and its own links put it back where it stood.
      {"a DWG entity its owner's chain jumps over both ways",
       bytes("gap.dwg", withReferenceRedirected(withObjectHandleBits(dwg, 0x6A4, 48, 8, 0xB2), 0x756, 0x704, 0x6A4,
                                                true)),
       "AcDbBlockTableRecord (1F): 1 owned entity(ies) listed nowhere in it: taken back", false,
       "DwgName,MyBlock-ATTINFO\ngap.dwg,17"},
      // The attributed reference 704 with its "has attributes" bit (bit
      // 300 of its stream) cleared: its attributes are read, owned by it
      // and listed by nothing, the references to them left unread; the
      // reference takes them back.
      {"a DWG reference that lost its attributes flag", bytes("noattribs.dwg", withObjectBits(dwg, 0x704, 300, 1, 0)),
       "AcDbBlockReference (704): 2 owned entity(ies) listed nowhere in it: taken back", true,
       "DwgName,MyBlock-ATTINFO\nnoattribs.dwg,17"},
      // What the file kept beside an object cannot be restored: the
      // object stays, but not as its class would make it.
      {"a DWG object whose kept data cannot be restored after the load", [](const std::string& dir) {
         const std::string whole = ReadFile(CorpusDrawing("sample_AC1014.dwg"));
         const std::vector<uint8_t> broken = withBrokenExtendedName(std::vector<uint8_t>(whole.begin(), whole.end()));
         EXPECT_FALSE(broken.empty());
         const std::string path = dir + "/names.dwg";
         WriteFile(path, std::string(broken.begin(), broken.end()));
         return path;
       },
       "AcDbBlockTableRecord (6F2): Invalid ResBuf", true},
      // Paged sections that fail their check: without the data store the
      // solids lose the data that make them; the others hold no object.
      {"a DWG data-store section that fails its check", damagedSection("AcDb:AcDsPrototype_1b"),
       "AcDb:AcDsPrototype", true},
      {"a DWG summary section that fails its check", damagedSection("AcDb:SummaryInfo"), "AcDb:SummaryInfo", false},
      // An axis of no length: the class cannot read the record, a proxy
      // keeps it in the ellipse's place.
      {"a DWG object its class cannot read", bytes("axis.dwg", withEllipseBits(withEllipseBits(dwg, 228, 32, 0), 260, 32, 0)),
       "the object is kept as a proxy", true},
      // A release 2000 gradient record cut short: the hatch stays, without it.
      {"a hatch whose gradient record is cut short", sample([&](Groups& g) {
         auto at = find(g, {"102", "Gradient1"});
         ASSERT_NE(at, g.end());
         ASSERT_EQ((at + 1)->first, "1004");
         (at + 1)->second = "7B000000";
       }),
       "AcDbHatch(371)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineRun run;
    const std::string path = c.drawing(run.dir.Path());
    run.Run({"/F", path, "/O", run.dir / "p", "/C", project, "/T", "CSV"});
    const std::string said = run.Messages();
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    EXPECT_EQ(said.find("objects may be missing from the table") != std::string::npos, c.dropsOrChanges) << said;
    EXPECT_EQ(said.find("loaded with warnings, objects may be missing: " + path) != std::string::npos,
              c.dropsOrChanges)
        << said;
    if (c.table) {
      EXPECT_EQ(ReadFile(run.dir / "p.csv"), c.table) << said;
    }
  }
}

// A warning the engine raises outside any load (after one, as a drawing is
// walked), reaches the run's output once and claims no loss.
TEST(RealDrawings, AHostWarningOutsideTheLoadIsShownOnceWithoutTheClaim) {
  const std::string source = CorpusDrawing("sample_2000_ascii.dxf");
  const std::string project = CorpusDir() + "/expected/sample_2000_ascii.dxf.pae";
  NEED_CORPUS(source);
  NEED_CORPUS(project);
  EngineRun run;
  auto* host = dynamic_cast<ExHostAppServices*>(QeCurrentSystemServices());
  ASSERT_NE(host, nullptr);
  const struct {
    const char* name;
    std::function<void()> raise;
    const char* says;
  } cases[] = {
      {"a message", [&] { host->warningMessage(0, QeString(u"the walk met a stray object")); },
       "Warning: the walk met a stray object"},
      {"an error", [&] { host->warningErrorOnly(QeError(eQeInvalidInput)); }, "Warning: "},
      {"a code about no object", [&] { host->warningObjectOnly(eQeWasErased, QeDbObjectId()); }, "Warning: "},
      // Said by a class: outside a load they reach the run all the same.
      {"a text", [&] { host->warningText(QeString(u"a stray object was dropped")); },
       "Warning: a stray object was dropped"},
      {"a load's text", [&] { host->loadWarningText(QeString(u"a stray object"), QeDbWarningLoss::kMayLoseObjects); },
       "Warning: a stray object"},
      {"an object's text", [&] { host->objectWarningText(QeString(u"a stray object kept"), nullptr); },
       "Warning: a stray object kept"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run.messages.messages.clear();
    c.raise();
    ASSERT_EQ(run.messages.messages.size(), 1u) << run.Messages();
    EXPECT_EQ(run.messages.messages[0].rfind(c.says, 0), 0u) << run.Messages();
    EXPECT_GT(run.messages.messages[0].size(), std::string("Warning: ").size()) << run.Messages();
  }
  // A run before and after: the drawing's own warnings are untouched, and
  // nothing of the above is said again or claimed.
  run.messages.messages.clear();
  run.Run({"/F", source, "/O", run.dir / "p", "/C", project, "/T", "CSV"});
  const std::string said = run.Messages();
  EXPECT_EQ(said.find("stray object"), std::string::npos) << said;
  EXPECT_EQ(said.find("objects may be missing"), std::string::npos) << said;
}

// A drawing past release 12 without its STYLE table: an attribute that names
// its style keeps its value, and the texts naming theirs load without a word.
// A release 2000 drawing in a Western code page whose standard style has a
// Chinese big font: the attribute's bytes are that font's, and its value is
// the two Chinese characters they make.
TEST(RealDrawings, AnAttributeInABigFontIsReadInTheFontsCodePage) {
  const std::string source = CorpusDrawing("sample_2000_ascii.dxf");
  NEED_CORPUS(source);
  EngineRun run;
  Groups groups = ParseDxf(ReadFile(source));
  const auto standard = std::find(groups.begin(), groups.end(), Groups::value_type{"2", "Standard"});
  ASSERT_NE(standard, groups.end());
  const auto bigFont = std::find_if(standard, groups.end(), [](const auto& g) { return g.first == "4"; });
  ASSERT_NE(bigFont, groups.end());
  bigFont->second = "gbcbig.shx";
  const auto attribute = std::find(groups.begin(), groups.end(), Groups::value_type{"5", "705"});
  ASSERT_NE(attribute, groups.end());
  const auto value = std::find_if(attribute, groups.end(), [](const auto& g) { return g.first == "1"; });
  ASSERT_NE(value, groups.end());
  value->second = "\xD6\xD0\xCE\xC4";
  const std::string path = run.dir / "bigfont.dxf";
  WriteFile(path, WriteDxf(groups));
  ASSERT_EQ(run.Run({"/F", path, "/O", run.dir / "all.csv"}), kExitOk) << run.Messages();
  EXPECT_EQ(ReadFile(run.dir / "all.csv"), "Model_MyBlock_ATTINFO\n\xE4\xB8\xAD\xE6\x96\x87\n");
}

TEST(RealDrawings, AttributesNamingAStyleOfADrawingWithoutStylesAreExtracted) {
  const std::string source = CorpusDrawing("sample_2000_ascii.dxf");
  NEED_CORPUS(source);
  EngineRun run;
  const Groups groups = ParseDxf(ReadFile(source));
  Groups kept;
  bool inStyles = false;
  for (size_t i = 0; i < groups.size(); ++i) {
    if (groups[i] == Groups::value_type{"0", "TABLE"} && i + 1 < groups.size() &&
        groups[i + 1] == Groups::value_type{"2", "STYLE"})
      inStyles = true;
    if (!inStyles) kept.push_back(groups[i]);
    if (inStyles && groups[i] == Groups::value_type{"0", "ENDTAB"}) inStyles = false;
  }
  ASSERT_LT(kept.size(), groups.size());
  // The attribute 705 names the standard style too.
  const auto attribute = std::find(kept.begin(), kept.end(), Groups::value_type{"5", "705"});
  ASSERT_NE(attribute, kept.end());
  const auto value = std::find_if(attribute, kept.end(), [](const auto& g) { return g.first == "1"; });
  ASSERT_NE(value, kept.end());
  kept.insert(value + 1, {"7", "Standard"});
  const std::string path = run.dir / "nostyles.dxf";
  WriteFile(path, WriteDxf(kept));
  ASSERT_EQ(run.Run({"/F", path, "/O", run.dir / "all.csv"}), kExitOk) << run.Messages();
  EXPECT_EQ(ReadFile(run.dir / "all.csv"), "Model_MyBlock_ATTINFO\n17\n");
  EXPECT_EQ(run.Messages().find("Warning"), std::string::npos) << run.Messages();
}
