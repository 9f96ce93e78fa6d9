// Transactions, undo steps and undo groups.

#include <gtest/gtest.h>

#include "tests/database/core/ObjectModelTestSupport.h"
#include "database/core/QeDbMemoryFilers.h"

using namespace QeDbObjectFlags;

namespace {

class ObjTransaction : public ObjModelTest {
protected:
  void SetUp() override {
    ObjModelTest::SetUp();
    txRecorder = new QeRxObjectImpl<ObjTxRecorder>();
    txRecorder->log = &log;
    db->addTransactionReactor(txRecorder);
    db->addTransactionReactor(txRecorder);  // listed once
  }
  void TearDown() override {
    db->removeTransactionReactor(txRecorder);
    txRecorder->release();
    ObjModelTest::TearDown();
  }
  QeDbObjectId newThing(int value) {
    QeSmartPtr<ObjThing> thing = addThing(value);
    return thing->objectId();
  }
  ObjTxRecorder* txRecorder = nullptr;
};

TEST_F(ObjTransaction, NestedTransactionsNotifyInOrder) {
  db->startTransaction();
  db->startTransaction();
  EXPECT_EQ(db->numActiveTransactions(), 2);
  db->endTransaction();
  db->endTransaction();
  EXPECT_EQ(log, EventLog({"aboutToStart", "started", "aboutToStart", "started", "aboutToEnd", "ended",
                           "aboutToEnd", "outermost", "ended"}));
  EXPECT_EQ(errorCode([&] { db->endTransaction(); }), 192);
  EXPECT_EQ(errorCode([&] { db->abortTransaction(); }), 192);
}

TEST_F(ObjTransaction, ObjectsMoveOutwardAndCloseAtTheOutermostEnd) {
  const QeDbObjectId id = newThing(1);
  auto* recorder = new QeRxObjectImpl<ObjRecorder>();
  recorder->log = &log;
  open(id, QeDb::kForRead)->addReactor(recorder);
  db->startTransaction();
  db->startTransaction();
  {
    QeSmartPtr<ObjThing> thing = open(id);
    thing->setValue(2);
    EXPECT_TRUE(thing->impl()->isFlagSet(kInTransaction));
    EXPECT_EQ(thing->impl()->transactionDepth(), 2);
  }
  log.clear();
  db->endTransaction();
  ObjThing* raw = static_cast<ObjThing*>(static_cast<QeDbObject*>(id.stub()->object()));
  EXPECT_EQ(raw->impl()->transactionDepth(), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "t:modified"), 0);
  db->endTransaction();
  EXPECT_EQ(std::count(log.begin(), log.end(), "t:modified"), 1);
  EXPECT_FALSE(raw->impl()->isFlagSet(kInTransaction));
  EXPECT_EQ(raw->impl()->openMode(), QeDb::kNotOpen);
  open(id, QeDb::kForRead)->removeReactor(recorder);
  recorder->release();
}

TEST_F(ObjTransaction, AbortRestoresTheObjectsAndClosesThem) {
  const QeDbObjectId id = newThing(1);
  const QeDbObjectId erased = newThing(5);
  auto* recorder = new QeRxObjectImpl<ObjRecorder>();
  recorder->log = &log;
  open(id, QeDb::kForRead)->addReactor(recorder);
  db->startTransaction();
  {
    QeSmartPtr<ObjThing> thing = open(id);
    thing->setValue(2);
    thing->setValue(3);
    open(erased)->setErased(true);
  }
  EXPECT_TRUE(erased.isErased());
  log.clear();
  db->abortTransaction();
  EXPECT_EQ(db->numActiveTransactions(), 0);
  EXPECT_EQ(valueOf(id), 1);
  EXPECT_FALSE(erased.isErased());
  EXPECT_NE(std::find(log.begin(), log.end(), "t:modifyUndone"), log.end());
  EXPECT_EQ(log.back(), "aborted");
  open(id, QeDb::kForRead)->removeReactor(recorder);
  recorder->release();
}

TEST_F(ObjTransaction, InnerAbortKeepsTheOuterChanges) {
  const QeDbObjectId id = newThing(1);
  db->startTransaction();
  open(id)->setValue(2);
  db->startTransaction();
  open(id)->setValue(3);
  db->abortTransaction();
  EXPECT_EQ(valueOf(id), 2);
  db->endTransaction();
  EXPECT_EQ(valueOf(id), 2);
}

TEST_F(ObjTransaction, UndoAndRedoOneStep) {
  const QeDbObjectId id = newThing(1);
  EXPECT_EQ(errorCode([&] { db->undo(); }), 289);  // nothing recorded yet
  db->setUndoMark();
  open(id)->setValue(2);
  EXPECT_TRUE(db->hasUndo());
  db->startTransaction();
  EXPECT_EQ(db->undo(), 0);  // not inside a transaction
  db->endTransaction();
  EXPECT_EQ(valueOf(id), 2);
  db->undo();
  EXPECT_EQ(valueOf(id), 1);
  EXPECT_EQ(undoFiler()->undoMarkCount(), 0);
  db->redo();
  EXPECT_EQ(valueOf(id), 2);
}

TEST_F(ObjTransaction, ANewStepEndsWhatCanBeRedone) {
  const QeDbObjectId id = newThing(1);
  db->setUndoMark();
  open(id)->setValue(2);
  db->undo();
  ASSERT_EQ(valueOf(id), 1);
  ASSERT_NE(undoFiler()->redoFiler(false), nullptr);
  db->setUndoMark();
  EXPECT_EQ(undoFiler()->redoFiler(false), nullptr);
  open(id)->setValue(5);
  db->redo();  // the undone step is gone: nothing replays over the new edit
  EXPECT_EQ(valueOf(id), 5);
  db->undo();
  EXPECT_EQ(valueOf(id), 1);
}

TEST_F(ObjTransaction, AFailedUndoTakesItsChangesBack) {
  const QeDbObjectId fragile = newThing(10);
  const QeDbObjectId plain = newThing(1);
  db->setUndoMark();
  open(fragile)->setValue(20);
  open(plain)->setValue(2);
  open(fragile, QeDb::kForRead)->refuseNextRead = true;
  // The newest record (plain's) replays, then fragile's fails.
  EXPECT_EQ(errorCode([&] { db->undo(); }), eQeEndOfFile);
  EXPECT_EQ(valueOf(plain), 2);
  EXPECT_EQ(valueOf(fragile), 20);
  EXPECT_EQ(db->undoFiler(), undoFiler());
  // The step is still there to be undone.
  EXPECT_TRUE(db->hasUndo());
  db->undo();
  EXPECT_EQ(valueOf(plain), 1);
  EXPECT_EQ(valueOf(fragile), 10);
}

TEST_F(ObjTransaction, AFailedRedoTakesItsChangesBack) {
  const QeDbObjectId fragile = newThing(10);
  const QeDbObjectId plain = newThing(1);
  db->setUndoMark();
  open(plain)->setValue(2);
  open(fragile)->setValue(20);
  db->undo();
  open(fragile, QeDb::kForRead)->refuseNextRead = true;
  EXPECT_EQ(errorCode([&] { db->redo(); }), eQeEndOfFile);
  EXPECT_EQ(db->numActiveTransactions(), 0);
  EXPECT_EQ(valueOf(plain), 1);
  EXPECT_EQ(valueOf(fragile), 10);
  db->redo();
  EXPECT_EQ(valueOf(plain), 2);
  EXPECT_EQ(valueOf(fragile), 20);
}

TEST_F(ObjTransaction, NoRedoFilerWhileUndoIsOff) {
  const QeDbObjectId id = newThing(1);
  db->setUndoMark();
  open(id)->setValue(2);
  db->setUndoRecording(false);
  EXPECT_EQ(undoFiler()->redoFiler(true), nullptr);
  db->dbImpl()->suppressUndo();
  db->setUndoRecording(true);
  EXPECT_EQ(undoFiler()->redoFiler(true), nullptr);
  db->dbImpl()->restoreUndo();
  EXPECT_NE(undoFiler()->redoFiler(true), nullptr);
}

// The group flag tells whether a group is open, nested ones included.
TEST_F(ObjTransaction, UndoGroupsAreRefusedInsideTransactions) {
  db->setUndoMark();
  db->undoGroup(true);
  EXPECT_TRUE(db->undoGroupFlag());
  EXPECT_EQ(undoFiler()->groupDepth(), 1);
  db->undoGroup(true);
  db->undoGroup(false);
  EXPECT_TRUE(db->undoGroupFlag());
  db->undoGroup(false);
  EXPECT_FALSE(db->undoGroupFlag());
  EXPECT_EQ(undoFiler()->groupDepth(), 0);
  db->undoMarker();
  db->startTransaction();
  EXPECT_EQ(errorCode([&] { db->undoGroup(true); }), 193);
  db->endTransaction();
}

// Undoing a group's begin closes the group; redo opens it again. A group
// undone whole leaves nothing pending, and undone markers come back on redo.
TEST_F(ObjTransaction, UndoAndRedoKeepTheGroupBookkeeping) {
  const QeDbObjectId id = newThing(1);
  db->setUndoMark();
  db->undoGroup(true);
  open(id)->setValue(2);
  ASSERT_TRUE(db->undoGroupFlag());
  db->undo();
  EXPECT_EQ(valueOf(id), 1);
  EXPECT_FALSE(db->undoGroupFlag());
  EXPECT_EQ(undoFiler()->groupDepth(), 0);
  db->redo();
  EXPECT_EQ(valueOf(id), 2);
  EXPECT_TRUE(db->undoGroupFlag());
  EXPECT_EQ(undoFiler()->groupDepth(), 1);
  db->undoGroup(false);

  db->setUndoMark();
  db->undoGroup(true);
  db->undoMarker();
  open(id)->setValue(3);
  db->undoGroup(false);
  db->undo();
  EXPECT_EQ(valueOf(id), 2);
  EXPECT_EQ(db->undoStateFlags() & 0x80, 0u);
  db->redo();
  EXPECT_EQ(valueOf(id), 3);

  const int before = undoFiler()->undoMarkCount();
  db->setUndoMark();
  db->undoMarker();
  db->undoMarker();
  EXPECT_EQ(undoFiler()->undoMarkCount(), before + 2);
  db->undo();
  EXPECT_EQ(undoFiler()->undoMarkCount(), before);
  ASSERT_NE(undoFiler()->redoFiler(false), nullptr);
  EXPECT_EQ(undoFiler()->redoFiler(false)->undoMarkCount(), 0);
  db->redo();
  EXPECT_EQ(undoFiler()->undoMarkCount(), before + 2);
}

// Finished steps stay for undo, the newest first, within a count and a size:
// a database edited for a long time does not keep every step it ever made.
TEST_F(ObjTransaction, UndoKeepsTheNewestStepsWithinItsBounds) {
  const int kept = QeDbUndoFilerImpl::kKeptSteps;
  const QeDbObjectId id = newThing(0);
  for (int step = 1; step <= kept + 20; ++step) {
    db->setUndoMark();
    open(id)->setValue(step);
  }
  // The current step and the newest finished ones: a mark and a record each.
  EXPECT_EQ(undoFiler()->recordCount(), 2 * (kept + 1));
  for (int step = kept + 20; step >= 20; --step) {
    db->undo();
    EXPECT_EQ(valueOf(id), step - 1);
  }
  EXPECT_EQ(errorCode([&] { db->undo(); }), 289);
  EXPECT_EQ(valueOf(id), 19);

  // Large steps: fewer are kept, and never less than the newest.
  std::vector<QeDbObjectId> many;
  for (int i = 0; i < 20000; ++i) many.push_back(newThing(0));
  for (int step = 1; step <= 8; ++step) {
    db->setUndoMark();
    for (const QeDbObjectId& thing : many) open(thing)->setValue(step);
  }
  int undone = 0;
  while (db->hasUndo() && undone < 10) {
    db->undo();
    ++undone;
  }
  EXPECT_GE(undone, 2);
  EXPECT_LT(undone, 8);
  EXPECT_EQ(valueOf(many.front()), 8 - undone);
}

// The undo markers the kept steps hold, those inside an undo group not
// among them; undoing a step takes its markers away.
TEST_F(ObjTransaction, UndoMarksCountTheMarkersOutsideGroups) {
  const auto marks = [&] { return undoFiler()->undoMarkCount(); };
  const QeDbObjectId id = newThing(1);
  db->setUndoMark();
  EXPECT_EQ(marks(), 0);
  db->undoMarker();
  open(id)->setValue(2);
  EXPECT_EQ(marks(), 1);
  db->setUndoMark();
  db->undoGroup(true);
  db->undoMarker();
  EXPECT_EQ(marks(), 1);
  db->undoGroup(false);
  db->undoMarker();
  db->undoMarker();
  EXPECT_EQ(marks(), 3);
  db->undo();
  EXPECT_EQ(marks(), 1);
  db->undo();
  EXPECT_EQ(marks(), 0);
  EXPECT_EQ(valueOf(id), 1);
}

}  // namespace
