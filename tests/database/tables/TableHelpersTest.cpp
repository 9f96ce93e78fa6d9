/*
 * Tests a handful of small helpers used around the tables: lineweight indexes, record lookup by
 * position, growing a record's extended data, guarded division, copying viewport settings and the
 * layer state manager. The lookup and extended data tests run on a fixture database, while the
 * others need none. The viewport test goes through a fake: each fake viewport holds its settings
 * and answers queryProtocol with one shared accessor object, which reads and writes them on the
 * viewport it is handed. Tests that register classes themselves unregister them at their end.
 */
#include <cmath>

#include "tests/database/tables/BlockTestSupport.h"
#include "database/tables/QeDbAbstractViewportData.h"
#include "database/tables/QeDbLayerStateManager.h"
#include "database/tables/QeDbTableIndexHelpers.h"
#include "kernel/QeRxClass.h"

TEST(BlocksLineweights, IndexTableBothWays) {
  const std::int32_t weights[] = {0,  5,  9,  13, 15, 18, 20,  25,  30,  35,  40,  50,
                                  53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};
  for (int i = 0; i < 24; ++i) {
    // The position in the array is the index itself, so weight 13 at position 3 must map to 3 and
    // back to 13.
    EXPECT_EQ(lineweightToIndex(weights[i]), i);
    EXPECT_EQ(indexToLineweight(static_cast<std::int8_t>(i)), weights[i]);
  }
  struct Case {
    std::int32_t weight;
    std::uint8_t index;
  };
  // The three negative weights have indexes of their own, 29 to 31. An unlisted weight such as 21
  // falls to index 0, the same as weight 0, so the way back does not restore it.
  for (const Case& c : {Case{-1, 29}, Case{-2, 30}, Case{-3, 31}, Case{21, 0}, Case{-4, 0}, Case{1000, 0}})
    EXPECT_EQ(lineweightToIndex(c.weight), c.index) << c.weight;
  // The result -1 is both the weight of index 29 and the answer for an index without a weight,
  // such as 24 or 127. A caller cannot tell the two apart by the result.
  for (int index : {24, 28, 29, 32, 127, -1, -128}) EXPECT_EQ(indexToLineweight(static_cast<std::int8_t>(index)), -1);
  EXPECT_EQ(indexToLineweight(30), -2);
  EXPECT_EQ(indexToLineweight(31), -3);
}

using BlocksIndexHelpers = BlocksTest;

TEST_F(BlocksIndexHelpers, RecordsByTheirTableIndex) {
  const QeDbObjectId zero = layerId(u"0");
  const QeDbObjectId walls = layerId(u"Walls");
  // Layer 0 was added first, so it holds position 0 and Walls position 1. Position 2 is past the
  // end and -1 is below the start; both return the id passed as the last argument.
  EXPECT_EQ(symbolTableIdAt(layers.get(), 1, QeDbObjectId()), walls);
  EXPECT_EQ(symbolTableIdAt(layers.get(), 2, zero), zero);
  EXPECT_EQ(symbolTableIdAt(layers.get(), -1, zero), zero);
  EXPECT_EQ(symbolTableIndexOf(layers.get(), walls), 1);
  // An id that is no record of the layer table raises error 38 here, whereas layerIndexOf below
  // returns 0xFFFF for such an id and for a null one.
  EXPECT_EQ(tablesErrorCode([&] { symbolTableIndexOf(layers.get(), table->objectId()); }), 38);
  // The calls that follow are given just the database, so the test first lets go of its own
  // pointer to the layer table.
  layers.release();
  EXPECT_EQ(layerIdAt(0, db.get(), QeDbObjectId()), zero);
  EXPECT_EQ(layerIndexOf(walls, db.get()), 1);
  EXPECT_EQ(layerIndexOf(addBlock(u"Door")->objectId(), db.get()), 0xFFFF);
  EXPECT_EQ(layerIndexOf(QeDbObjectId(), db.get()), 0xFFFF);
}

TEST_F(BlocksIndexHelpers, AcadExtendedDataGrowsOrStarts) {
  db->addRegAppName(QeString(u"ACAD"));
  QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"Door");
  appendAcadXData(block.get(), QeResBuf::newInt16(1070, 1).get());
  // The second call must extend the chain that the first one started: a single 1001 group at the
  // head, then 1 and 2. That is why the loop below starts at the item after the head.
  appendAcadXData(block.get(), QeResBuf::newInt16(1070, 2).get());
  QeResBufPtr data = block->xdataFor(QeString(u"ACAD"));
  ASSERT_TRUE(data);
  EXPECT_EQ(data->restype(), 1001);
  std::vector<int> values;
  for (QeResBufPtr item = data->next(); item; item = item->next()) values.push_back(item->getInt16());
  EXPECT_EQ(values, (std::vector<int>{1, 2}));
}

TEST(BlocksSafeDivide, GuardsAgainstOverflow) {
  struct Case {
    double a, b, expected;
  };
  // Results are held within 1e300 either way. 1e300 / 1e-300 would be 1e600, beyond a double's
  // range, and comes back as 1e300. Division by zero takes the sign of the numerator, and 0 / 0
  // gives 0.
  for (const Case& c : {Case{0, 0, 0}, Case{1, 0, 1e300}, Case{-1, 0, -1e300}, Case{1e300, 1e-300, 1e300},
                        Case{-1e300, 1e-300, -1e300}, Case{6, 3, 2}, Case{6, -3, -2}, Case{0, 5, 0}})
    EXPECT_EQ(safeDivide(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

namespace {
// Settings of a fake viewport, and the extension that reads them.
struct FakeSettings {
  // Indexed by the last argument of QE_FAKE_FLAG, 0 to 10. These eleven and the seven values below
  // make up the eighteen settings.
  bool flags[11] = {};
  std::uint16_t sides = 0, pair = 0, major = 0;
  double angle = 0;
  QeGePoint2d base;
  QeGeVector2d snap, grid;
};

class FakeViewport : public QeRxObject {
public:
  FakeSettings s;
  QeRxObject* queryProtocol(const QeRxClass* cls) const override;
  // Counting does nothing because the fakes are local or static objects, which a release must not
  // delete.
  void addRef() override {}
  void release() override {}
};

class FakeViewportData : public QeDbAbstractViewportData {
public:
  void addRef() override {}
  void release() override {}
  // The cast is unchecked, so these accessors may be handed nothing but a FakeViewport.
  static FakeSettings& of(QeRxObject* vp) { return static_cast<FakeViewport*>(vp)->s; }
  static const FakeSettings& of(const QeRxObject* vp) { return static_cast<const FakeViewport*>(vp)->s; }
// Makes one getter and setter pair over flags[i]. Each use needs an index of its own, since two
// settings sharing a slot would hide one that was not copied.
#define QE_FAKE_FLAG(get, set, i)                                             \
  bool get(const QeRxObject* vp) const override { return of(vp).flags[i]; } \
  void set(QeRxObject* vp, bool on) const override { of(vp).flags[i] = on; }
  QE_FAKE_FLAG(isUcsSavedWithViewport, setUcsPerViewport, 0)
  QE_FAKE_FLAG(isUcsFollowModeOn, setUcsFollowModeOn, 1)
  QE_FAKE_FLAG(iconEnabled, setIconEnabled, 2)
  QE_FAKE_FLAG(iconAtOrigin, setIconAtOrigin, 3)
  QE_FAKE_FLAG(isSnapOn, setSnapOn, 4)
  QE_FAKE_FLAG(isSnapIsometric, setSnapIsometric, 5)
  QE_FAKE_FLAG(isGridOn, setGridOn, 6)
  QE_FAKE_FLAG(isGridBoundToLimits, setGridBoundToLimits, 7)
  QE_FAKE_FLAG(isGridAdaptive, setGridAdaptive, 8)
  QE_FAKE_FLAG(isGridSubdivisionRestricted, setGridSubdivisionRestricted, 9)
  QE_FAKE_FLAG(isGridFollow, setGridFollow, 10)
#undef QE_FAKE_FLAG
  std::uint16_t circleSides(const QeRxObject* vp) const override { return of(vp).sides; }
  void setCircleSides(QeRxObject* vp, std::uint16_t v) const override { of(vp).sides = v; }
  std::uint16_t snapPair(const QeRxObject* vp) const override { return of(vp).pair; }
  void setSnapPair(QeRxObject* vp, std::uint16_t v) const override { of(vp).pair = v; }
  std::uint16_t gridMajor(const QeRxObject* vp) const override { return of(vp).major; }
  void setGridMajor(QeRxObject* vp, std::uint16_t v) const override { of(vp).major = v; }
  double snapAngle(const QeRxObject* vp) const override { return of(vp).angle; }
  void setSnapAngle(QeRxObject* vp, double v) const override { of(vp).angle = v; }
  QeGePoint2d snapBase(const QeRxObject* vp) const override { return of(vp).base; }
  void setSnapBase(QeRxObject* vp, const QeGePoint2d& v) const override { of(vp).base = v; }
  QeGeVector2d snapIncrement(const QeRxObject* vp) const override { return of(vp).snap; }
  void setSnapIncrement(QeRxObject* vp, const QeGeVector2d& v) const override { of(vp).snap = v; }
  QeGeVector2d gridIncrement(const QeRxObject* vp) const override { return of(vp).grid; }
  void setGridIncrement(QeRxObject* vp, const QeGeVector2d& v) const override { of(vp).grid = v; }
};

// One accessor serves every fake viewport. It holds no settings itself, which is why its setters
// can be const.
FakeViewportData g_data;

// Defined after g_data because it returns that object's address.
QeRxObject* FakeViewport::queryProtocol(const QeRxClass* cls) const {
  return cls == QeDbAbstractViewportData::desc() ? &g_data : nullptr;
}

class NotAViewport : public QeRxObject {
public:
  void addRef() override {}
  void release() override {}
};
}  // namespace

TEST(BlocksViewportData, CopiesTheEighteenSettings) {
  // Comes before the copy, as queryProtocol compares against the descriptor of a class registered
  // here.
  qedbAbstractViewportDataInitClasses();
  FakeViewport source;
  FakeViewport target;
  // The source values differ from what a new target holds, true against false and 1000 against 0,
  // so a skipped setting shows up.
  for (bool& f : source.s.flags) f = true;
  source.s.sides = 1000;
  source.s.pair = 2;
  source.s.major = 5;
  source.s.angle = 0.25;
  source.s.base = QeGePoint2d(1, 2);
  source.s.snap = QeGeVector2d(0.5, 0.5);
  source.s.grid = QeGeVector2d(10, 20);
  // The target comes first and the source second.
  g_data.copyViewportSettings(&target, &source);
  for (bool f : target.s.flags) EXPECT_TRUE(f);
  EXPECT_EQ(target.s.sides, 1000);
  EXPECT_EQ(target.s.pair, 2);
  EXPECT_EQ(target.s.major, 5);
  EXPECT_EQ(target.s.angle, 0.25);
  EXPECT_EQ(target.s.base.x, 1);
  EXPECT_EQ(target.s.grid.y, 20);
  EXPECT_EQ(target.s.snap.x, 0.5);

  FakeViewport untouched;
  NotAViewport stranger;
  EXPECT_EQ(tablesErrorCode([&] { g_data.copyViewportSettings(&untouched, &stranger); }), eQeNotThatKindOfClass);
  // The failed copy left the target's sides at their initial 0.
  EXPECT_EQ(untouched.s.sides, 0);
  EXPECT_EQ(tablesErrorCode([&] { g_data.copyViewportSettings(&untouched, nullptr); }), eQeInvalidInput);
  qedbAbstractViewportDataUninitClasses();
}

TEST(BlocksLayerStateManager, MadeThroughItsClassAndBoundToTheDatabase) {
  qedbLayerStateManagerInitClasses();
  // The address 0x10 is no real database. It only serves for comparing pointers and must not be
  // dereferenced.
  QeDbLayerStateManagerPtr manager = qedbNewLayerStateManager(reinterpret_cast<QeDbDatabase*>(0x10));
  ASSERT_TRUE(manager);
  EXPECT_EQ(manager->database(), reinterpret_cast<QeDbDatabase*>(0x10));
  EXPECT_EQ(manager->referenceCount(), 1);
  EXPECT_TRUE(manager->impl()->reactors.isEmpty());
  EXPECT_TRUE(manager->impl()->text.isEmpty());
  EXPECT_EQ(QeDbLayerStateManagerReactor::desc()->constructorFunction(), nullptr);
  // With a count of 1 this drops the last reference, so the manager is gone before its class is
  // unregistered.
  manager.release();
  qedbLayerStateManagerUninitClasses();
}
