// Transactions, undo steps and undo groups.

#include <gtest/gtest.h>

#include "tests/database/core/CoreTestHost.h"
#include "tests/database/core/ObjectModelTestSupport.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/core/QeDbUndoFiler.h"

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

  db->setUndoMark();
  db->undoMarker();
  db->undoMarker();
  db->undo();
  ASSERT_NE(undoFiler()->redoFiler(false), nullptr);
  db->redo();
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
  for (int i = 0; i < 40000; ++i) many.push_back(newThing(0));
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
// The steps the system makes, markers and groups among them, are no undo
// marks: UNDOMARKS stays 0 without a host's mark blocks.
TEST_F(ObjTransaction, UndoMarksLeaveTheSystemsOwnStepsUncounted) {
  const auto marks = [&] { return undoFiler()->undoMarkCount(); };
  const QeDbObjectId id = newThing(1);
  db->setUndoMark();
  db->undoMarker();
  open(id)->setValue(2);
  EXPECT_EQ(marks(), 0);
  db->setUndoMark();
  db->undoGroup(true);
  db->undoMarker();
  EXPECT_EQ(undoFiler()->undoMarkCount(true), 0);
  db->undoGroup(false);
  db->undoMarker();
  db->undoMarker();
  EXPECT_EQ(marks(), 0);
  db->undo();
  db->undo();
  EXPECT_EQ(marks(), 0);
  EXPECT_EQ(valueOf(id), 1);
}

// A host that keeps the database's finished undo steps in memory.
class UndoKeepingHost : public CoreTestHost {
public:
  // The first controller given: the undo filer's (its redo filers ask too).
  QeDbUndoMemoryBlockStore* controller = nullptr;
  int asked = 0;
  QeDbUndoController* newUndoController(QeDbDatabase*) override {
    ++asked;
    if (!gives) return nullptr;
    auto* made = new QeRxObjectImpl<QeDbUndoMemoryBlockStore>();
    if (!controller) controller = made;
    return made;
  }
  bool gives = true;
};

template <class T>
T rawAt(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  T value{};
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// With a host that keeps undo steps, each finished step goes to it as a
// block of the undo stream (a chain of records from offset 0, the newest
// named by the trailer), and undo takes the blocks back newest first. A
// host that gives none is asked again at the next step's end.
TEST_F(ObjTransaction, FinishedStepsGoToTheHostsControllerAndComeBackForUndo) {
  UndoKeepingHost host;
  host.gives = false;
  db->setAppServices(&host);
  const QeDbObjectId id = newThing(1);
  db->setUndoMark();
  open(id)->setValue(2);
  db->setUndoMark();
  EXPECT_EQ(host.asked, 1);
  EXPECT_EQ(undoFiler()->undoController(), nullptr);
  host.gives = true;
  open(id)->setValue(3);
  db->setUndoMark();
  open(id)->setValue(4);
  db->setUndoMark();
  open(id)->setValue(5);
  EXPECT_EQ(host.asked, 2);
  ASSERT_TRUE(host.controller);
  // The steps kept until a controller came went with the first hand-over,
  // one block each; the filer holds the current step only.
  ASSERT_EQ(host.controller->blockTypes(), (std::vector<std::uint8_t>{0, 0, 0}));
  EXPECT_EQ(undoFiler()->recordCount(), 2);
  // The newest block, taken out to read and put back.
  QeMemoryStreamPtr taken = QeMemoryStream::createNew();
  ASSERT_EQ(host.controller->takeLastRecord(taken.get()), 0);
  std::vector<std::uint8_t> block(static_cast<std::size_t>(taken->length()));
  taken->rewind();
  taken->readBytes(block.data(), block.size());
  taken->rewind();
  host.controller->appendRecord(taken.get(), static_cast<std::uint32_t>(block.size()), 0);
  const std::size_t head = sizeof(std::int32_t) + sizeof(std::uintptr_t) + 1;
  ASSERT_GT(block.size(), head + sizeof(std::int32_t));
  // First record: previous -1, the database's mark 0.
  EXPECT_EQ(rawAt<std::int32_t>(block, 0), -1);
  EXPECT_EQ(rawAt<std::uintptr_t>(block, sizeof(std::int32_t)),
            reinterpret_cast<std::uintptr_t>(QeDbDatabase::getImpl(db.get())->stub()));
  EXPECT_EQ(block[head - 1], 0);
  EXPECT_EQ(rawAt<std::uintptr_t>(block, head), reinterpret_cast<std::uintptr_t>(QeDbDatabase::desc()));
  EXPECT_EQ(rawAt<std::int16_t>(block, head + sizeof(std::uintptr_t)), 0);
  // The trailer names the newest record, the thing's, which points back at 0.
  const auto newest = rawAt<std::int32_t>(block, block.size() - sizeof(std::int32_t));
  ASSERT_GT(newest, 0);
  EXPECT_EQ(rawAt<std::int32_t>(block, static_cast<std::size_t>(newest)), 0);
  EXPECT_EQ(rawAt<std::uintptr_t>(block, static_cast<std::size_t>(newest) + sizeof(std::int32_t)),
            reinterpret_cast<std::uintptr_t>(id.stub()));

  // A host's own marker blocks count for UNDOMARKS.
  host.controller->appendRecord(taken.get(), 0, 3);
  EXPECT_EQ(undoFiler()->undoMarkCount(), 1);
  EXPECT_EQ(host.controller->takeLastRecord(nullptr), 3);
  EXPECT_EQ(undoFiler()->undoMarkCount(), 0);

  for (int value : {4, 3, 2, 1}) {
    db->undo();
    EXPECT_EQ(valueOf(id), value);
  }
  EXPECT_FALSE(host.controller->hasRecords());
  db->redo();
  EXPECT_EQ(valueOf(id), 2);

  // A block damaged in the host's keeping: the undo fails with a clear
  // error and leaves the drawing as it was.
  db->setUndoMark();
  open(id)->setValue(6);
  db->setUndoMark();
  open(id)->setValue(7);
  ASSERT_TRUE(host.controller->hasRecords());
  QeMemoryStreamPtr damaged = QeMemoryStream::createNew();
  const std::uint8_t type = host.controller->takeLastRecord(damaged.get());
  const auto past = static_cast<std::int32_t>(damaged->length());
  damaged->seek(past - static_cast<std::int64_t>(sizeof past), kQeSeekFromStart);
  damaged->writeBytes(&past, sizeof past);
  damaged->rewind();
  host.controller->appendRecord(damaged.get(), static_cast<std::uint32_t>(past), type);
  db->undo();
  EXPECT_EQ(valueOf(id), 6);
  EXPECT_EQ(errorCode([&] { db->undo(); }), eQeEndOfFile);
  EXPECT_EQ(valueOf(id), 6);
  db->setAppServices(nullptr);
}

// A host that gives undo streams has the database's undo records written
// there: the undo filer's, and the redo filer's when an undo makes one.
TEST_F(ObjTransaction, UndoRecordsAreWrittenToTheHostsUndoStreams) {
  struct StreamHost : CoreTestHost {
    std::vector<QeMemoryStreamPtr> streams;
    QeStreamBuf* newUndoStream() override {
      QeMemoryStreamPtr made = QeMemoryStream::createNew(256);
      streams.push_back(made);
      return made.detach();
    }
  } host;
  db->setAppServices(&host);
  const QeDbObjectId id = newThing(1);
  db->setUndoMark();
  open(id)->setValue(2);
  ASSERT_EQ(host.streams.size(), 1u);
  QeMemoryStream* stream = host.streams[0].get();
  // The step's mark at offset 0, then the thing's full record pointing back at it.
  const std::int32_t newest = undoFiler()->lastRecord();
  ASSERT_GT(newest, 0);
  ASSERT_GT(stream->length(), static_cast<std::uint64_t>(newest));
  const auto readAt = [&](std::int64_t at, void* out, std::size_t n) {
    const std::uint64_t back = stream->tell();
    stream->seek(at, kQeSeekFromStart);
    stream->readBytes(out, n);
    stream->seek(static_cast<std::int64_t>(back), kQeSeekFromStart);
  };
  std::int32_t previous = 0;
  std::uintptr_t object = 0;
  std::uint8_t full = 0;
  readAt(0, &previous, sizeof previous);
  EXPECT_EQ(previous, -1);
  readAt(newest, &previous, sizeof previous);
  readAt(newest + 4, &object, sizeof object);
  readAt(newest + 4 + static_cast<std::int64_t>(sizeof object), &full, 1);
  EXPECT_EQ(previous, 0);
  EXPECT_EQ(object, reinterpret_cast<std::uintptr_t>(id.stub()));
  EXPECT_EQ(full, 1);

  db->undo();
  EXPECT_EQ(valueOf(id), 1);
  ASSERT_EQ(host.streams.size(), 2u);
  EXPECT_GT(host.streams[1]->length(), 0u);
  db->redo();
  EXPECT_EQ(valueOf(id), 2);
  db->setAppServices(nullptr);
}

}  // namespace
