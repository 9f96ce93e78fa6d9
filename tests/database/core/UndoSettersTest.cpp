// The undo filers' mark and nesting setters.

#include <gtest/gtest.h>

#include "tests/database/core/ObjectModelTestSupport.h"
#include "database/core/QeDbUndoFiler.h"

namespace {

class UndoSetters : public ObjModelTest {
protected:
  void SetUp() override {
    ObjModelTest::SetUp();
    thingId = addThing(1)->objectId();
  }
  QeDbObjectId thingId;
};

}  // namespace

TEST_F(UndoSetters, CurrentMarkZeroForgetsTheLookAheadRecordOnly) {
  QeSmartPtr<QeDbUndoFilerImpl> filer = QeDbUndoFilerImpl::create(db.get());
  EXPECT_EQ(filer->currentMark(), 0);
  EXPECT_EQ(filer->state(), 0u);

  filer->setMark(0);
  {
    QeSmartPtr<ObjThing> thing = open(thingId);
    filer->writeObjectRecord(thing.get(), true);
  }
  filer->stepNesting(1);
  const std::uint32_t before = filer->state();
  ASSERT_EQ(before, QeDbUndoFilerImpl::kHasRecords | 0x2u);

  // Any other mark leaves the flag word as it is.
  for (std::int32_t mark : {5, -1, 1}) {
    EXPECT_EQ(filer->setCurrentMark(mark), mark);
    EXPECT_EQ(filer->currentMark(), mark);
    EXPECT_EQ(filer->state(), before) << mark;
  }
  EXPECT_EQ(filer->setCurrentMark(0), 0);
  EXPECT_EQ(filer->currentMark(), 0);
  EXPECT_EQ(filer->state() & 0x7u, 0u);
  // The nesting count is not the mark's business.
  EXPECT_EQ(filer->groupDepth(), 1);
}

TEST_F(UndoSetters, NestingStepsCountAndSetTheBlockType) {
  QeSmartPtr<QeDbUndoFilerImpl> filer = QeDbUndoFilerImpl::create(db.get());
  filer->setMark(0);
  ASSERT_EQ(filer->state(), QeDbUndoFilerImpl::kHasRecords);
  struct Step {
    std::int32_t step;
    std::int32_t count;
    std::uint32_t type;  // bits 1-2
  };
  const Step steps[] = {
      {1, 1, 0x2}, {1, 2, 0x2}, {2, 1, 0x4},
      // Other steps keep the count; their two low bits still set the type.
      {0, 1, 0x0}, {3, 1, 0x6}, {7, 1, 0x6}, {4, 1, 0x0}, {2, 0, 0x4},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(filer->stepNesting(s.step), s.count) << s.step;
    EXPECT_EQ(filer->groupDepth(), s.count) << s.step;
    EXPECT_EQ(filer->state() & QeDbUndoFilerImpl::kBlockTypeMask, s.type) << s.step;
    // Bit 0 is left alone.
    EXPECT_EQ(filer->state() & QeDbUndoFilerImpl::kHasRecords, QeDbUndoFilerImpl::kHasRecords) << s.step;
  }
}

TEST_F(UndoSetters, NestingTypeGoesWithTheFinishedBlock) {
  // The type a step sets is the one the block is handed over with.
  QeSmartPtr<QeDbUndoMemoryBlockStore> store(new QeRxObjectImpl<QeDbUndoMemoryBlockStore>(), kQeAdoptRef);
  QeSmartPtr<QeDbUndoFilerImpl> filer = QeDbUndoFilerImpl::create(db.get(), nullptr, store.get());
  filer->setMark(0);
  EXPECT_EQ(filer->stepNesting(1), 1);
  filer->setMark(0);
  EXPECT_EQ(filer->stepNesting(2), 0);
  filer->setMark(0);
  EXPECT_EQ(store->blockTypes(), (std::vector<std::uint8_t>{2, 1}));
}

TEST_F(UndoSetters, DatabaseFilerStepsItsGroupsAndTakesMarks) {
  QeStaticRxObject<QeDbUndoFilerImpl> undo(db.get());
  EXPECT_EQ(undo.stepNesting(1), 1);
  EXPECT_EQ(undo.stepNesting(1), 2);
  EXPECT_EQ(undo.stepNesting(2), 1);
  EXPECT_EQ(undo.stepNesting(9), 1);
  EXPECT_EQ(undo.groupDepth(), 1);
  EXPECT_EQ(undo.setCurrentMark(4), 4);
  EXPECT_EQ(undo.currentMark(), 4);
}
