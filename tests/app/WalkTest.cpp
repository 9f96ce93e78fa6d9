#include "app/LumetraWizard.h"
#include "FakeDrawing.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

namespace {

// A finish page with the given columns (block, tag, model?) and a drawing to walk.
struct Walk {
  FakeOpener opener;
  CLumetraWizard wizard{opener};
  FakeDrawing drawing;
  FakeDrawing::BlockId model = drawing.AddLayout("Model");

  explicit Walk(std::vector<std::tuple<std::string, std::string, bool>> columns) {
    for (const auto& [block, tag, inModel] : columns)
      wizard.m_finishPage.m_columnKeys.push_back(MakeColumnKey(block, tag, inModel));
  }

  std::vector<CStringArray> Rows(bool batch = true) {
    CFinishPage& page = wizard.m_finishPage;
    page.m_rows.clear();
    if (batch) page.WalkSpacesBatch(drawing);
    else page.WalkSpaces(drawing);
    std::vector<CStringArray> rows;
    for (const auto& r : page.m_rows) rows.push_back(r.m_values);
    return rows;
  }
};

using Rows = std::vector<CStringArray>;

}  // namespace

TEST(Walk, PacksValuesIntoTheFirstFreeRow) {
  Walk w({{"DOOR", "NO", true}, {"DOOR", "TYPE", true}, {"ROOM", "NAME", true}});
  auto door = w.drawing.AddBlock("DOOR", {{"NO", ""}, {"TYPE", "X"}});
  auto room = w.drawing.AddBlock("ROOM", {{"NAME", ""}});
  w.drawing.Insert(w.model, door, {{"NO", "1"}, {"TYPE", "A"}});
  w.drawing.Insert(w.model, room, {{"NAME", "Hall"}});
  w.drawing.Insert(w.model, door, {{"NO", "2"}, {"TYPE", "B"}});
  // The attribute NO starts row 3; the default of TYPE fills row 3's free cell.
  w.drawing.Insert(w.model, door, {{"NO", "3"}});
  EXPECT_EQ(w.Rows(), (Rows{{"1", "A", "Hall"}, {"2", "B", ""}, {"3", "X", ""}}));
}

// Columns of one key take the same values in the same rows, defaults too.
TEST(Walk, ColumnsOfOneKeyAreFilledAlike) {
  Walk w({{"DOOR", "NO", true}, {"DOOR", "TYPE", true}, {"door", "no", true}, {"DOOR", "TYPE", true}});
  auto door = w.drawing.AddBlock("DOOR", {{"NO", ""}, {"TYPE", "X"}});
  w.drawing.Insert(w.model, door, {{"NO", "1"}, {"TYPE", "A"}});
  w.drawing.Insert(w.model, door, {{"NO", "2"}});
  EXPECT_EQ(w.Rows(), (Rows{{"1", "A", "1", "A"}, {"2", "X", "2", "X"}}));
}

TEST(Walk, DefaultsNeverStartARow) {
  Walk w({{"DOOR", "TYPE", true}, {"ROOM", "NAME", true}});
  auto door = w.drawing.AddBlock("DOOR", {{"TYPE", "X"}});
  auto room = w.drawing.AddBlock("ROOM", {{"NAME", ""}});
  w.drawing.Insert(w.model, door);
  EXPECT_TRUE(w.Rows().empty());
  // ...but fill a row that another block began.
  w.drawing.Insert(w.model, room, {{"NAME", "Hall"}});
  w.drawing.Insert(w.model, door);
  EXPECT_EQ(w.Rows(), (Rows{{"X", "Hall"}}));
}

TEST(Walk, DefinitionsAlreadyCarriedAsAttributesAreSkipped) {
  Walk w({{"B", "T", true}, {"B", "T(1)", true}});
  auto b = w.drawing.AddBlock("B", {{"T", "d0"}, {"t", "\\A1;d1"}});
  w.drawing.Insert(w.model, b, {{"t", "v"}});
  // T is carried; the second definition became T(1) and is not.
  EXPECT_EQ(w.Rows(), (Rows{{"v", "d1"}}));
}

TEST(Walk, NestedReferencesUseTheirOwnBlockAndTheOuterSpace) {
  Walk w({{"FRAME", "NO", false}, {"STAMP", "DATE", false}, {"STAMP", "DATE", true}});
  auto paper = w.drawing.AddLayout("Layout1");
  auto stamp = w.drawing.AddBlock("STAMP");
  auto frame = w.drawing.AddBlock("FRAME");
  w.drawing.Insert(frame, stamp, {{"DATE", "2024"}});
  w.drawing.Insert(paper, frame, {{"NO", "7"}});
  EXPECT_EQ(w.Rows(), (Rows{{"7", "2024", ""}}));
}

TEST(Walk, BlocksThatInsertThemselvesAreEnteredOnce) {
  Walk w({{"A", "T", true}, {"B", "T", true}});
  auto a = w.drawing.AddBlock("A");
  auto b = w.drawing.AddBlock("B");
  w.drawing.Insert(a, a, {{"T", "inner a"}});
  w.drawing.Insert(a, b, {{"T", "b in a"}});
  w.drawing.Insert(b, a, {{"T", "a in b"}});
  w.drawing.Insert(w.model, a, {{"T", "a"}});
  w.drawing.Insert(w.model, b, {{"T", "b"}});
  EXPECT_EQ(w.Rows(), (Rows{{"a", "b in a"}, {"a in b", "b"}}));
}

TEST(Walk, DeepRepeatedNestingStopsWithAnError) {
  Walk w({{"L0", "T", true}});
  FakeDrawing::BlockId inner = w.drawing.AddBlock("L0", {{"T", ""}});
  for (int level = 1; level < 12; ++level) {
    auto outer = w.drawing.AddBlock("L" + std::to_string(level));
    for (int i = 0; i < 10; ++i) w.drawing.Insert(outer, inner, level == 1 ? std::vector<CAttributeText>{{"T", "v"}}
                                                                          : std::vector<CAttributeText>{});
    inner = outer;
  }
  w.drawing.Insert(w.model, inner);
  w.wizard.m_finishPage.m_maxReferenceVisits = 5000;
  EXPECT_THROW(w.Rows(), std::runtime_error);
}

// Blocks B0..B(levels-1), each inserting the one below `copies` times; the
// innermost references carry the attributes.
FakeDrawing::BlockId AddChain(FakeDrawing& d, int levels, std::vector<CAttributeText> attributes, int copies = 1) {
  FakeDrawing::BlockId inner = d.AddBlock("B0");
  for (int level = 1; level < levels; ++level) {
    auto outer = d.AddBlock("B" + std::to_string(level));
    for (int k = 0; k < copies; ++k) d.Insert(outer, inner, level == 1 ? attributes : std::vector<CAttributeText>{});
    inner = outer;
  }
  return inner;
}

// Forty blocks each inserting the next twice: 2^40 paths.
FakeDrawing::BlockId AddDoublingChain(FakeDrawing& d, int levels, std::vector<CAttributeText> lastAttributes) {
  return AddChain(d, levels, std::move(lastAttributes), 2);
}

TEST(Walk, ChainsHundredsOfThousandsDeepAreWalkedWithoutDeepRecursion) {
  // A walk that recursed once per level would overflow the thread's stack
  // long before the bottom.
  constexpr int kLevels = 200'000;
  Walk w({{"B0", "T", true}});
  w.drawing.Insert(w.model, AddChain(w.drawing, kLevels, {{"T", "bottom"}}));
  EXPECT_EQ(w.Rows(), (Rows{{"bottom"}}));

  Walk all({});
  all.opener.Add("/d/chain.dwg", [&] {
    auto d = std::make_unique<FakeDrawing>();
    d->Insert(d->AddLayout("Model"), AddChain(*d, kLevels, {{"T", "bottom"}}));
    return d;
  });
  ScratchDir dir;
  CFinishPage& page = all.wizard.m_finishPage;
  page.m_inputPath = "/d/chain.dwg";
  page.m_outputPath = dir / "all.csv";
  EXPECT_EQ(page.ExtractAllAttributes(), 0);
  EXPECT_EQ(ReadFile(dir / "all.csv"), "Model_B0_T\nbottom\n");
}

TEST(Walk, AReferenceClosingACycleIsNamedWithWhatItLeavesOut) {
  Walk w({});
  w.opener.Add("/d/cycle.dwg", [] {
    auto d = std::make_unique<FakeDrawing>();
    auto model = d->AddLayout("Model");
    auto a = d->AddBlock("A");
    auto b = d->AddBlock("B");
    d->Insert(a, b, {{"T", "b in a"}});
    d->Insert(b, a, {{"T", "a in b"}, {"U", "lost too"}});
    d->Insert(model, a, {{"T", "a"}});
    d->Insert(model, a, {{"T", "a again"}});
    return d;
  });
  MessageCapture messages;
  ScratchDir dir;
  CFinishPage& page = w.wizard.m_finishPage;
  page.m_inputPath = "/d/cycle.dwg";
  page.m_outputPath = dir / "all.csv";
  EXPECT_EQ(page.ExtractAllAttributes(), 0);
  EXPECT_EQ(ReadFile(dir / "all.csv"), "Model_A_T,Model_B_T\na,b in a\na again,b in a\n");
  // Said once for the drawing, however often the cycle is met.
  EXPECT_EQ(messages.messages,
            (std::vector<std::string>{"Warning: /d/cycle.dwg: the block A inserts itself: the reference closing the "
                                      "cycle is not walked and its 2 attribute(s) are left out"}));
}

TEST(Walk, ValuesArePlacedInConstantTime) {
  // Two hundred thousand references, each with a value for one of two
  // columns: a scan of the earlier rows per value would take hours here.
  constexpr int kReferences = 200'000;
  Walk w({{"A", "T", true}, {"B", "T", true}});
  auto a = w.drawing.AddBlock("A", {{"T", ""}});
  auto b = w.drawing.AddBlock("B", {{"T", "default"}});
  for (int i = 0; i < kReferences; ++i) w.drawing.Insert(w.model, a, {{"T", std::to_string(i)}});
  w.drawing.Insert(w.model, b);
  w.drawing.Insert(w.model, b, {{"T", "b1"}});
  const Rows rows = w.Rows();
  ASSERT_EQ(rows.size(), static_cast<size_t>(kReferences));
  // The same table as a scan from the top gives: B's default fills row 1,
  // its value row 2.
  EXPECT_EQ(rows[0], (CStringArray{"0", "default"}));
  EXPECT_EQ(rows[1], (CStringArray{"1", "b1"}));
  EXPECT_EQ(rows.back(), (CStringArray{std::to_string(kReferences - 1), ""}));
}

TEST(Walk, BlocksThatYieldNothingAreWalkedOnce) {
  Walk w({{"DOOR", "NO", true}});
  auto door = w.drawing.AddBlock("DOOR", {{"NO", ""}});
  w.drawing.Insert(w.model, AddDoublingChain(w.drawing, 40, {}));
  w.drawing.Insert(w.model, door, {{"NO", "1"}});
  EXPECT_EQ(w.Rows(), (Rows{{"1"}}));
  // Each block's references are listed a bounded number of times.
  EXPECT_LT(w.drawing.m_referenceListings, 200);

  // The same without a project.
  Walk all({});
  all.drawing.Insert(all.model, AddDoublingChain(all.drawing, 40, {}));
  all.opener.Add("/d/chain.dwg", [] {
    auto d = std::make_unique<FakeDrawing>();
    auto model = d->AddLayout("Model");
    d->Insert(model, AddDoublingChain(*d, 40, {}));
    d->Insert(model, d->AddBlock("DOOR"), {{"NO", "7"}});
    return d;
  });
  ScratchDir dir;
  CFinishPage& page = all.wizard.m_finishPage;
  page.m_inputPath = "/d/chain.dwg";
  page.m_outputPath = dir / "all.csv";
  EXPECT_EQ(page.ExtractAllAttributes(), 0);
  EXPECT_EQ(ReadFile(dir / "all.csv"), "Model_DOOR_NO\n7\n");
}

TEST(Walk, AttributesMultiplyingWithoutBoundStopAtOnce) {
  Walk w({{"B0", "T", true}});
  w.drawing.Insert(w.model, AddDoublingChain(w.drawing, 40, {{"T", "v"}}));
  try {
    w.Rows();
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("nested blocks multiply the attributes"), std::string::npos) << e.what();
  }
  // Nothing walked: stopped before the first value was stored.
  EXPECT_TRUE(w.wizard.m_finishPage.m_rows.empty());

  // The drawing is named and fails alone; the run goes on.
  MessageCapture messages;
  ScratchDir dir;
  w.opener.Add("/d/bomb.dwg", [] {
    auto d = std::make_unique<FakeDrawing>();
    d->Insert(d->AddLayout("Model"), AddDoublingChain(*d, 40, {{"T", "v"}}));
    return d;
  });
  CFinishPage& page = w.wizard.m_finishPage;
  page.m_inputPath = "/d/bomb.dwg";
  page.m_outputPath = dir / "all.csv";
  EXPECT_EQ(page.ExtractAllAttributes(), 1);
  ASSERT_EQ(messages.messages.size(), 2u);
  EXPECT_EQ(messages.messages[0].rfind("Extract the file /d/bomb.dwg failed: nested blocks multiply", 0), 0u)
      << messages.messages[0];
  EXPECT_EQ(messages.messages[1], "No drawing was extracted: the output " + (dir / "all.csv") + " is not written");
  EXPECT_FALSE(FileExists(dir / "all.csv"));

  // Below the bound the walk gives every value.
  Walk small({{"B0", "T", true}});
  small.drawing.Insert(small.model, AddDoublingChain(small.drawing, 6, {{"T", "v"}}));
  EXPECT_EQ(small.Rows().size(), 32u);
  small.wizard.m_finishPage.m_maxAttributeValues = 31;
  EXPECT_THROW(small.Rows(), std::runtime_error);
}

TEST(Walk, BoundsGrowWithWhatTheDrawingHolds) {
  // 200 references of one block, each with its own value, and a chain
  // doubling two more values below `levels` blocks. The fixed floors are far
  // below: a drawing is refused only when nesting multiplies what it holds
  // past eight times (202 values held, so 1616 at most; 221 references held,
  // so 1768 visits at most).
  struct Case {
    int levels;
    long long visitFloor;
    bool refused;
  } cases[] = {{0, 10, false}, {9, 10, false}, {10, 10, false}, {11, 10, true}, {11, 10'000, false},
               {12, 10'000, true}};
  for (const auto& c : cases) {
    Walk w({{"DOOR", "NO", true}, {"B0", "T", true}});
    auto door = w.drawing.AddBlock("DOOR");
    for (int i = 0; i < 200; ++i) w.drawing.Insert(w.model, door, {{"NO", std::to_string(i)}});
    if (c.levels > 0) w.drawing.Insert(w.model, AddDoublingChain(w.drawing, c.levels, {{"T", "v"}}));
    w.wizard.m_finishPage.m_maxAttributeValues = 10;
    w.wizard.m_finishPage.m_maxReferenceVisits = c.visitFloor;
    if (c.refused) {
      EXPECT_THROW(w.Rows(), std::runtime_error) << c.levels;
      continue;
    }
    const size_t doubled = c.levels > 0 ? size_t{1} << (c.levels - 1) : 0;
    EXPECT_EQ(w.Rows().size(), std::max<size_t>(200, doubled)) << c.levels;
  }
}

TEST(Walk, SpaceSwitchesAndLayoutOrder) {
  Walk w({{"T", "V", true}, {"T", "V", false}});
  auto t = w.drawing.AddBlock("T");
  auto second = w.drawing.AddLayout("Zeta");
  auto first = w.drawing.AddLayout("Alpha");
  auto hiddenModel = w.drawing.AddLayout("MODEL");  // a paper layout filed as Model
  w.drawing.Insert(w.model, t, {{"V", "m"}});
  w.drawing.Insert(second, t, {{"V", "z"}});
  w.drawing.Insert(first, t, {{"V", "a"}});
  w.drawing.Insert(hiddenModel, t, {{"V", "never"}});
  // Storage order of the layouts, not name order.
  EXPECT_EQ(w.Rows(), (Rows{{"m", "z"}, {"", "a"}}));

  w.wizard.m_attDefPage.m_modelSpace = 0;
  EXPECT_EQ(w.Rows(false), (Rows{{"", "z"}, {"", "a"}}));
  w.wizard.m_attDefPage.m_modelSpace = 1;
  w.wizard.m_attDefPage.m_paperSpace = 0;
  EXPECT_EQ(w.Rows(false), (Rows{{"m", ""}}));
}

TEST(Walk, LayoutNameFailuresEndTheListQuietly) {
  Walk w({{"T", "V", true}, {"T", "V", false}});
  auto t = w.drawing.AddBlock("T");
  auto l1 = w.drawing.AddLayout("L1");
  w.drawing.Insert(w.model, t, {{"V", "m"}});
  w.drawing.Insert(l1, t, {{"V", "1"}});
  w.drawing.m_failLayoutNames = true;
  EXPECT_EQ(w.Rows(), (Rows{{"m", ""}}));
}

TEST(Walk, NonAsciiNamesMatchWithoutRegardToCase) {
  Walk w({{"TÜR", "NUMMER", true}, {"ΠΌΡΤΑ", "ΑΡΙΘΜΌΣ", true}});
  auto door = w.drawing.AddBlock("tür");
  auto greek = w.drawing.AddBlock("πόρτα");
  w.drawing.Insert(w.model, door, {{"nummer", "1"}});
  w.drawing.Insert(w.model, greek, {{"αριθμός", "2"}});
  EXPECT_EQ(w.Rows(), (Rows{{"1", "2"}}));
}

TEST(Walk, TheCorpusSampleDocument) {
  Walk w({{"MyBlock", "ATTINFO", true},
          {"my_block_v2", "MULTI_LINE_ATT", true},
          {"my_block_v2", "PRESET_ATT", true},
          {"my_block_v2", "VERIFY_ATT", true}});
  auto doc = MakeSampleDocument(SampleForm::kFull);
  CFinishPage& page = w.wizard.m_finishPage;
  page.WalkSpacesBatch(*doc);
  ASSERT_EQ(page.m_rows.size(), 2u);
  // The first my_block_v2 has no attribute: its empty defaults take row 1's cells.
  EXPECT_EQ(page.m_rows[0].m_values, (CStringArray{"17", "", "", ""}));
  EXPECT_EQ(page.m_rows[0].m_flags, (CStringArray{"T", "T", "T", "T"}));
  EXPECT_EQ(page.m_rows[1].m_values, (CStringArray{"", "my multi line text for the attrrib", "hello", "bla bla"}));
}

// Constant attributes live in the definition only, so every reference
// carries the definition's value: it fills its column as an attribute
// would. Older files keep a multi-line attribute as lines tagged
// "<tag>_001", "_002", ...; they fill the column of the definition's tag,
// joined as the engine joins them when it reads such lines back as one.
TEST(Walk, ConstantAndMultiLineAttributesFillTheirColumns) {
  Walk w({{"PUMP", "MAKER", true}, {"PUMP", "NOTE", true}, {"PUMP", "NO", true}, {"VALVE", "NOTE", true}});
  auto pump = w.drawing.AddBlock("PUMP", {{"NO", ""}, {"MAKER", "\\fArial;ACME", true}, {"NOTE", "n"}});
  // A definition whose own tag ends like a line: its attribute is its own.
  auto valve = w.drawing.AddBlock("VALVE", {{"NOTE", "v"}, {"NOTE_001", ""}});
  w.drawing.Insert(w.model, pump);  // the constant alone starts a row
  w.drawing.Insert(w.model, pump, {{"NO", "2"}, {"NOTE_001", "first"}, {"NOTE_002", "second"}});
  w.drawing.Insert(w.model, pump, {{"NO", "3"}, {"NOTE", "whole"}, {"NOTE_001", "not a line"}});
  w.drawing.Insert(w.model, pump, {{"NO", "4"}, {"MAKER", "as carried"}});
  w.drawing.Insert(w.model, valve, {{"NOTE_001", "own"}});
  EXPECT_EQ(w.Rows(), (Rows{{"ACME", "n", "", "v"},
                            {"ACME", "first\\Psecond", "2", ""},
                            {"ACME", "whole", "3", ""},
                            {"as carried", "n", "4", ""}}));

  // The corpus document as release 12 keeps it: the project's row for the
  // definition's tag gets the value the references hold as line 1.
  Walk r12({{"MY_BLOCK_V2", "MULTI_LINE_ATT", true}, {"MY_BLOCK_V2", "MULTI_LINE_ATT_001", true}});
  auto doc = MakeSampleDocument(SampleForm::kR12);
  r12.wizard.m_finishPage.WalkSpacesBatch(*doc);
  ASSERT_EQ(r12.wizard.m_finishPage.m_rows.size(), 1u);
  EXPECT_EQ(r12.wizard.m_finishPage.m_rows[0].m_values,
            (CStringArray{"my multi line text for the attrrib", "my multi line text for the attrrib"}));
}
