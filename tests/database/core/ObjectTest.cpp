// Objects: state, open modes, release, checks, erase, notifications,
// overrules, the event service and the concrete class over an implementation.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "database/core/QeObjectWithImpl.h"
#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbResidentObject.h"
#include "kernel/QeFormat.h"
#include "kernel/QeRuntime.h"
#include "tests/database/core/CoreTestHost.h"
#include "tests/database/core/ObjectModelTestSupport.h"

using namespace QeDbObjectFlags;

namespace {

class ObjObject : public ObjModelTest {};

TEST_F(ObjObject, NewObjectIsWriteOpenModifiedAndNew) {
  QeSmartPtr<ObjThing> thing(new ObjThing(), kQeAdoptRef);
  EXPECT_EQ(thing->impl()->flags(), kConstruction);
  EXPECT_EQ(thing->openMode(), QeDb::kForWrite);
  EXPECT_TRUE(thing->isModified());
  EXPECT_TRUE(thing->isNewObject());
  EXPECT_TRUE(thing->objectId().isNull());
  EXPECT_EQ(thing->referenceCount(), 1);
}

TEST_F(ObjObject, OpenModesSetBitsAndReadBack) {
  struct Case {
    int mode;
    std::uint32_t bits;
    int readBack;
  };
  const Case cases[] = {{QeDb::kForRead, kOpen, QeDb::kForRead},
                        {QeDb::kForWrite, kOpen | kOpenForWrite, QeDb::kForWrite},
                        {QeDb::kForNotify, kOpen | kOpenForWrite | kOpenForNotify, QeDb::kForWrite}};
  for (const Case& c : cases) {
    QeSmartPtr<ObjThing> thing(new ObjThing(), kQeAdoptRef);
    thing->impl()->setOpenMode(QeDb::kNotOpen);
    EXPECT_EQ(thing->impl()->undoDepth(), -1);
    EXPECT_EQ(thing->impl()->openMode(), QeDb::kNotOpen);
    thing->impl()->setOpenMode(c.mode);
    EXPECT_EQ(thing->impl()->flags() & (kOpen | kOpenForWrite | kOpenForNotify), c.bits) << c.mode;
    EXPECT_EQ(thing->impl()->openMode(), c.readBack) << c.mode;
  }
}

TEST_F(ObjObject, ReleasingTheOnlyReferenceSendsGoodbyeAndDeletes) {
  int destroyed = 0;
  auto* recorder = new QeRxObjectImpl<ObjRecorder>();
  recorder->log = &log;
  {
    QeSmartPtr<ObjThing> thing(new ObjThing(), kQeAdoptRef);
    thing->destroyed = &destroyed;
    thing->addReactor(recorder);
  }
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(log, EventLog({"t:goodbye"}));
  recorder->release();
}

TEST_F(ObjObject, TeardownReachesNoObjectThroughOneKeptOpen) {
  // The owner comes first in handle order, then an object that holds a
  // third one open for write: the owner goes before the holder lets the
  // kept object close, and its close must not open the owner.
  auto* dbRecorder = new QeRxObjectImpl<ObjDbRecorder>();
  dbRecorder->log = &log;
  db->addReactor(dbRecorder);
  QeSmartPtr<ObjThing> owner = addThing();
  owner->log = &log;
  const QeDbObjectId ownerId = owner->objectId();
  owner.release();
  QeSmartPtr<ObjThing> holder = addThing();
  QeSmartPtr<ObjThing> kept = addThing(0, ownerId);
  kept->setValue(7);
  holder->keptOpen = kept;
  int destroyed = 0;
  kept->destroyed = &destroyed;
  holder.release();
  kept.release();
  log.clear();
  db.release();
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(log, EventLog{});
  dbRecorder->release();
}

TEST_F(ObjObject, ClosingANewResidentObjectAnnouncesItOnceInOrder) {
  auto* recorder = new QeRxObjectImpl<ObjRecorder>();
  recorder->log = &log;
  auto* dbRecorder = new QeRxObjectImpl<ObjDbRecorder>();
  dbRecorder->log = &log;
  db->addReactor(dbRecorder);
  QeSmartPtr<ObjThing> owner = addThing();
  owner->log = &log;
  const QeDbObjectId ownerId = owner->objectId();
  owner.release();
  log.clear();

  QeSmartPtr<ObjThing> thing = addThing(1, ownerId);
  thing->addReactor(recorder);
  log.clear();
  ObjThing* raw = thing.get();
  thing.release();  // the database's reference remains: the object closes
  EXPECT_EQ(log, EventLog({"t:openedForModify", "db:openedForModify", "db:appended", "t:modified", "db:modified",
                           "owner:childModified", "t:objectClosed"}));
  EXPECT_EQ(raw->impl()->openMode(), QeDb::kNotOpen);
  EXPECT_EQ(raw->impl()->undoDepth(), -1);
  EXPECT_EQ(raw->impl()->transactionDepth(), -1);
  EXPECT_FALSE(raw->impl()->isFlagSet(kNew));

  // Opened for write and closed without a change: nothing is sent.
  log.clear();
  open(QeDbObjectId(raw->impl()->stub())).release();
  EXPECT_TRUE(log.empty());
  db->removeReactor(dbRecorder);
  dbRecorder->release();
  recorder->release();
}

TEST_F(ObjObject, WhileALoadRunsAChangedChildOpensOnlyAnOwnerThatListens) {
  struct QuietImpl : QeDbObjectImpl {
    bool ignoresChildChanges() const override { return true; }
  };
  QeSmartPtr<ObjThing> listening = addThing();
  listening->log = &log;
  QeSmartPtr<ObjThing> quiet(new ObjThing(new QuietImpl()), kQeAdoptRef);
  db->addObject(quiet.get(), QeDbObjectId());
  const QeDbObjectId listeningId = listening->objectId(), quietId = quiet->objectId();
  ObjThing* quietRaw = quiet.get();
  listening.release();
  quiet.release();
  auto closeChangedChildOf = [&](const QeDbObjectId& owner) {
    QeSmartPtr<ObjThing> child = addThing(1, owner);
    child.release();
  };

  db->setBeingLoaded(true);
  log.clear();
  const int quietCloses = quietRaw->closeHooks;
  closeChangedChildOf(listeningId);
  closeChangedChildOf(quietId);
  EXPECT_EQ(log, EventLog({"owner:childModified"}));
  EXPECT_EQ(quietRaw->closeHooks, quietCloses);

  // Outside a load every owner hears of it, as before.
  db->setBeingLoaded(false);
  log.clear();
  closeChangedChildOf(listeningId);
  closeChangedChildOf(quietId);
  EXPECT_EQ(log, EventLog({"owner:childModified"}));
  EXPECT_EQ(quietRaw->closeHooks, quietCloses + 1);
}

TEST_F(ObjObject, ReadAndWriteChecks) {
  QeSmartPtr<ObjThing> thing = addThing();
  const QeDbObjectId id = thing->objectId();
  thing.release();
  ObjThing* closed = static_cast<ObjThing*>(static_cast<QeDbObject*>(id.stub()->object()));
  EXPECT_EQ(errorCode([&] { closed->objectId(); }), eQeNotOpenForRead);
  EXPECT_EQ(errorCode([&] { closed->checkOpenForWrite(); }), eQeNotOpenForRead);

  QeSmartPtr<ObjThing> reading = open(id, QeDb::kForRead);
  try {
    reading->setValue(3);
    FAIL() << "write on a read-open object";
  } catch (const QeError_WithId& e) {
    EXPECT_EQ(e.code(), eQeNotOpenForWrite);
    EXPECT_EQ(e.id(), id);
    EXPECT_NE(e.fullMessage().toUtf8().find("ObjThing"), std::string::npos);
  }
  EXPECT_EQ(errorCode([&] { reading->checkOpenForNotify(); }), 12);
  EXPECT_EQ(errorCode([&] { reading->undoFilerForWrite(); }), eQeNotOpenForWrite);
  EXPECT_EQ(reading->upgradeToWrite(), 0);
  EXPECT_TRUE(reading->isWriteEnabled());
  EXPECT_EQ(reading->referenceCount(), 2);
  reading->setValue(3);
}

TEST_F(ObjObject, WriteChecksRecordOneFullRecordAndAnnounceOnce) {
  db->setUndoMark();
  QeSmartPtr<ObjThing> thing = addThing();
  const QeDbObjectId id = thing->objectId();
  thing.release();
  const int before = undoFiler()->recordCount();
  auto* recorder = new QeRxObjectImpl<ObjRecorder>();
  recorder->log = &log;
  thing = open(id);
  thing->addReactor(recorder);
  thing->setValue(1);
  thing->setValue(2);
  EXPECT_EQ(undoFiler()->recordCount(), before + 1);
  EXPECT_EQ(log, EventLog({"t:openedForModify"}));

  // With the undo suppressed nothing is recorded, but the change is announced.
  thing.release();
  log.clear();
  thing = open(id);
  thing->adjustUndoSuppression(true);
  thing->setValue(5);
  EXPECT_EQ(undoFiler()->recordCount(), before + 1);
  EXPECT_EQ(log, EventLog({"t:openedForModify"}));
  EXPECT_TRUE(thing->isModified());
  thing->removeReactor(recorder);
  recorder->release();
}

TEST_F(ObjObject, WriteCheckWithoutNotifyOnlyMarksARecordPending) {
  db->setUndoMark();
  QeSmartPtr<ObjThing> thing = addThing();
  const QeDbObjectId id = thing->objectId();
  thing.release();
  thing = open(id);
  const int before = undoFiler()->recordCount();
  thing->checkOpenForWrite(false, false);
  EXPECT_FALSE(thing->isModified());
  EXPECT_EQ(undoFiler()->recordCount(), before);
  ASSERT_NE(thing->undoFilerForWrite(), nullptr);  // writes the header now
  EXPECT_EQ(undoFiler()->recordCount(), before + 1);
  thing->checkOpenForWrite(true, true);
  EXPECT_EQ(thing->undoFilerForWrite(), nullptr);
}

TEST_F(ObjObject, EraseWithoutUndoDropsTheObjectAtOnce) {
  QeSmartPtr<ObjThing> thing = addThing();
  QeDbStub* stub = thing->impl()->stub();
  EXPECT_EQ(thing->setErased(true), 0);
  EXPECT_EQ(thing->impl()->stub(), nullptr);
  EXPECT_TRUE(stub->hasFlag(QeDbStubFlags::kPermanentlyErased));
  EXPECT_EQ(stub->object(), nullptr);
  EXPECT_EQ(thing->impl()->flags() & 0x7FFFF, kConstruction);
  EXPECT_EQ(thing->setErased(false), 122);
}

TEST_F(ObjObject, EraseWithUndoKeepsTheObjectAndUndoRestoresIt) {
  QeSmartPtr<ObjThing> thing = addThing();
  const QeDbObjectId id = thing->objectId();
  thing.release();
  db->setUndoMark();
  thing = open(id);
  EXPECT_EQ(thing->setErased(true), 0);
  EXPECT_EQ(thing->setErased(true), 0);  // already erased: nothing
  EXPECT_TRUE(thing->isErased());
  EXPECT_EQ(thing->impl()->stub(), id.stub());
  thing.release();
  EXPECT_TRUE(id.isErased());
  db->undo();
  EXPECT_FALSE(id.isErased());
  ASSERT_NE(undoFiler()->redoFiler(false), nullptr);
  EXPECT_TRUE(undoFiler()->redoFiler(false)->hasData());
  db->redo();
  EXPECT_TRUE(id.isErased());
}

TEST_F(ObjObject, UndoingAnAdditionUnappendsTheObject) {
  auto* dbRecorder = new QeRxObjectImpl<ObjDbRecorder>();
  dbRecorder->log = &log;
  db->addReactor(dbRecorder);
  db->setUndoMark();
  QeSmartPtr<ObjThing> thing = addThing();
  const QeDbObjectId id = thing->objectId();
  thing.release();
  log.clear();
  db->undo();
  EXPECT_TRUE(id.isErased());
  EXPECT_NE(std::find(log.begin(), log.end(), "db:unappended"), log.end());
  db->removeReactor(dbRecorder);
  dbRecorder->release();
}

TEST_F(ObjObject, EraseRefusedByTheHookChangesNothing) {
  QeSmartPtr<ObjThing> thing = addThing();
  thing->eraseRefusal = 5;
  EXPECT_EQ(thing->setErased(true), 5);
  EXPECT_FALSE(thing->isErased());
}

TEST_F(ObjObject, ErasedStateIsAnnouncedAtCloseEachTimeItChanges) {
  db->setUndoMark();
  auto* recorder = new QeRxObjectImpl<ObjRecorder>();
  recorder->log = &log;
  QeSmartPtr<ObjThing> thing = addThing();
  thing->addReactor(recorder);
  const QeDbObjectId id = thing->objectId();
  thing.release();
  log.clear();
  thing = open(id);
  thing->setErased(true);
  thing.release();
  EXPECT_EQ(std::count(log.begin(), log.end(), "t:erased"), 1);
  log.clear();
  thing = open(id, QeDb::kForWrite, true);
  thing->setErased(false);
  thing.release();
  EXPECT_EQ(std::count(log.begin(), log.end(), "t:unerased"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "t:erased"), 0);
  recorder->release();
}

TEST_F(ObjObject, FanOutSkipsReactorsRemovedMeanwhile) {
  QeSmartPtr<ObjThing> thing = addThing();
  auto* first = new QeRxObjectImpl<ObjRecorder>();
  auto* second = new QeRxObjectImpl<ObjRecorder>();
  auto* third = new QeRxObjectImpl<ObjRecorder>();
  first->log = second->log = third->log = &log;
  first->tag = "1";
  second->tag = "2";
  third->tag = "3";
  // The first removes itself and the second while it hears "modified".
  first->onModified = [&](const QeDbObject* o) {
    const_cast<QeDbObject*>(o)->removeReactor(first);
    const_cast<QeDbObject*>(o)->removeReactor(second);
  };
  thing->addReactor(first);
  thing->addReactor(second);
  thing->addReactor(third);
  thing->addReactor(third);  // listed once
  EXPECT_EQ(thing->getTransientReactors().length(), 3u);
  // The object lists itself: it never hears itself.
  thing->log = &log;
  thing->addPersistentReactor(thing->objectId());
  log.clear();
  thing.release();
  EXPECT_EQ(std::count(log.begin(), log.end(), "1:modified"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "2:modified"), 0);
  EXPECT_EQ(std::count(log.begin(), log.end(), "3:modified"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "p:modified"), 0);
  first->release();
  second->release();
  third->release();
}

TEST_F(ObjObject, PersistentReactorsHearAndAreListedOnce) {
  QeSmartPtr<ObjThing> listener = addThing();
  listener->log = &log;
  const QeDbObjectId listenerId = listener->objectId();
  listener.release();
  QeSmartPtr<ObjThing> thing = addThing();
  const QeDbObjectId id = thing->objectId();
  thing.release();

  thing = open(id);
  thing->addPersistentReactor(listenerId);
  thing.release();
  thing = open(id);
  thing->addPersistentReactor(listenerId);
  EXPECT_FALSE(thing->isModified());  // the second add changes nothing
  EXPECT_EQ(thing->getPersistentReactors().length(), 1u);
  log.clear();
  thing->setValue(4);
  thing.release();
  EXPECT_EQ(log, EventLog({"p:modified", "p:closed"}));
  // The listener was opened for notify only for the call, and is closed again.
  EXPECT_EQ(open(listenerId, QeDb::kForRead)->referenceCount(), 2);
}

TEST_F(ObjObject, FilingVersionNeverBelowTheClassMinimum) {
  QeSmartPtr<ObjThing> thing(new ObjThing(), kQeAdoptRef);
  QeStaticRxObject<QeDbCopyFiler> filer(nullptr);
  filer.setVersion(23, 0);
  EXPECT_EQ(thing->filingVersion(&filer), 23);
  thing->impl()->setFlags(kMinVersion);
  EXPECT_EQ(thing->filingVersion(&filer), 25);
  filer.setVersion(29, 0);
  EXPECT_EQ(thing->filingVersion(&filer), 29);
}

class CountingImpl : public QeDbObjectImpl {
public:
  int* restores = nullptr;
  void restoreRoundTripData(QeDbObject*, int, int) override { ++*restores; }
};

class RestoringThing : public QeDbObject {
public:
  explicit RestoringThing(CountingImpl* impl) : QeDbObject(impl) {}
};

TEST_F(ObjObject, RestoreAfterLoadRunsOncePerObject) {
  int restores = 0;
  auto* impl = new CountingImpl();
  impl->restores = &restores;
  QeSmartPtr<QeDbObject> object(new RestoringThing(impl), kQeAdoptRef);
  // CoreTestObject's class is enough for the database to file.
  // Objects added while a file loads carry the new-object mark; that must not
  // stop their round-trip data from being restored.
  db->addObject(object.get());
  EXPECT_TRUE(object->impl()->stub()->hasFlag(QeDbStubFlags::kNewObject));
  object->restoreAfterLoad();
  object->restoreAfterLoad();
  EXPECT_EQ(restores, 1);
}

class RefusingOverrule : public QeDbObjectOverrule {
public:
  int closes = 0;
  int result = 0;
  void close(QeDbObject* object) override {
    ++closes;
    QeDbObjectOverrule::close(object);  // down the chain to the object
  }
  int erase(QeDbObject* object, bool erasing) override {
    return result ? result : QeDbObjectOverrule::erase(object, erasing);
  }
  std::vector<int> opens;
  int openResult = 0;
  int open(QeDbObject* object, int mode) override {
    opens.push_back(mode);
    return openResult ? openResult : QeDbObjectOverrule::open(object, mode);
  }
};

TEST_F(ObjObject, OverrulesTakeCloseAndEraseWhileOverrulingIsOn) {
  QeSmartPtr<RefusingOverrule> overrule(new QeRxObjectImpl<RefusingOverrule>(), kQeAdoptRef);
  overrule->result = 7;
  // Only the chain of the object's own class is asked.
  QeSmartPtr<RefusingOverrule> onParent(new QeRxObjectImpl<RefusingOverrule>(), kQeAdoptRef);
  onParent->result = 9;
  QeDbObjectOverrule::addOverrule(QeDbObject::desc(), onParent.get());
  QeDbObjectOverrule::addOverrule(ObjThing::desc(), overrule.get());
  db->setUndoMark();
  QeSmartPtr<ObjThing> thing = addThing();
  const QeDbObjectId id = thing->objectId();
  // Overruling off: the object's own hooks answer.
  EXPECT_EQ(thing->setErased(true), 0);
  EXPECT_EQ(thing->setErased(false), 0);
  thing.release();
  EXPECT_EQ(overrule->closes, 0);

  qedbSetOverruling(true);
  thing = open(id);
  EXPECT_EQ(thing->setErased(true), 7);
  thing.release();
  EXPECT_EQ(overrule->closes, 1);
  EXPECT_EQ(static_cast<ObjThing*>(static_cast<QeDbObject*>(id.stub()->object()))->closeHooks, 2);
  EXPECT_EQ(onParent->closes, 0);
  QeDbObjectOverrule::removeOverrule(ObjThing::desc(), overrule.get());
  QeDbObjectOverrule::removeOverrule(QeDbObject::desc(), onParent.get());
  qedbSetOverruling(false);
}

// The open of an object goes through its class's chain while overruling is
// on: the overrule hears each mode and may refuse the open with its code.
TEST_F(ObjObject, OverrulesTakeTheOpenWhileOverrulingIsOn) {
  QeSmartPtr<RefusingOverrule> overrule(new QeRxObjectImpl<RefusingOverrule>(), kQeAdoptRef);
  QeDbObjectOverrule::addOverrule(ObjThing::desc(), overrule.get());
  QeSmartPtr<ObjThing> thing = addThing();
  const QeDbObjectId id = thing->objectId();
  thing.release();
  QeDbObjectPtr out;
  ASSERT_EQ(id.openObject(out, QeDb::kForRead), 0);
  out.release();
  EXPECT_TRUE(overrule->opens.empty());

  qedbSetOverruling(true);
  ASSERT_EQ(id.openObject(out, QeDb::kForRead), 0);
  out.release();
  ASSERT_EQ(id.openObject(out, QeDb::kForWrite), 0);
  out.release();
  EXPECT_EQ(overrule->opens, (std::vector<int>{QeDb::kForRead, QeDb::kForWrite}));

  overrule->openResult = 7;
  EXPECT_EQ(id.openObject(out, QeDb::kForWrite), 7);
  EXPECT_TRUE(out.isNull());
  ASSERT_NE(id.stub()->object(), nullptr);
  EXPECT_FALSE(static_cast<QeDbObject*>(id.stub()->object())->isWriteEnabled());
  // The refusal is the overrule's: with it gone the object opens again.
  QeDbObjectOverrule::removeOverrule(ObjThing::desc(), overrule.get());
  EXPECT_EQ(id.openObject(out, QeDb::kForWrite), 0);
  out.release();
  qedbSetOverruling(false);
}

// An object is answered unopened only where an open for read could not fail
// nor be heard: in memory, not erased, no overrule in force.
TEST_F(ObjObject, AnObjectIsLookedAtUnopenedOnlyWhereAnOpenCouldNotFail) {
  QeSmartPtr<ObjThing> thing = addThing();
  const QeDbObjectId id = thing->objectId();
  QeDbObject* held = thing.get();
  thing.release();
  EXPECT_EQ(qedbResidentForRead(id), held);
  EXPECT_EQ(qedbResidentForRead(QeDbObjectId()), nullptr);

  QeSmartPtr<RefusingOverrule> overrule(new QeRxObjectImpl<RefusingOverrule>(), kQeAdoptRef);
  QeDbObjectOverrule::addOverrule(ObjThing::desc(), overrule.get());
  qedbSetOverruling(true);
  EXPECT_EQ(qedbResidentForRead(id), nullptr);
  EXPECT_TRUE(overrule->opens.empty());
  QeDbObjectOverrule::removeOverrule(ObjThing::desc(), overrule.get());
  qedbSetOverruling(false);

  thing = open(id, QeDb::kForWrite);
  ASSERT_EQ(thing->setErased(true), 0);
  thing.release();
  EXPECT_EQ(qedbResidentForRead(id), nullptr);
  QeDbObjectPtr out;
  EXPECT_NE(id.openObject(out, QeDb::kForRead), 0);
}

// A close hook that raises once its object is armed.
class FailingCloseThing : public ObjThing {
public:
  int failure = 0;
  void onClose() override {
    ObjThing::onClose();
    if (failure) throw QeError(static_cast<QeResult>(failure));
  }
};

class FailingGoodbye : public QeDbObjectReactor {
public:
  void goodbye(const QeDbObject*) override { throw QeError(eQeNotInitializedYet); }
};

// Warnings the host hears about objects.
class WarningHost : public CoreTestHost {
public:
  std::vector<std::string> warnings;
  void objectWarningText(const QeString& text, const QeDbObject*) override { warnings.push_back(text.toUtf8()); }
};

class LinesAudit : public QeAuditInfo {
public:
  std::vector<std::string> lines;
  void printError(const QeString& name, const QeString& value, const QeString&, const QeString&) override {
    lines.push_back(name.toUtf8() + " | " + value.toUtf8());
  }
};

class RecoveringController : public QeDbFilerController {
public:
  QeDbObjectPtr loadObject(std::int64_t) override { return QeDbObjectPtr(); }
};

// Where a release reports what it cannot raise: to the host, or to the
// recover's report while a drawing is recovered (its reader is the
// database's current controller). Set up on the database for the scope.
class ReleaseReports {
public:
  ReleaseReports(QeDbDatabase* database, bool recovering) : m_db(database), m_recovering(recovering) {
    m_db->setAppServices(&m_host);
    m_controller.setAuditInfo(&m_audit);
    if (recovering) qedbSetCurrentController(m_db, &m_controller);
  }
  ~ReleaseReports() {
    qedbSetCurrentController(m_db, nullptr);
    m_db->setAppServices(nullptr);
  }
  ReleaseReports(const ReleaseReports&) = delete;
  ReleaseReports& operator=(const ReleaseReports&) = delete;
  const std::vector<std::string>& lines() const { return m_recovering ? m_audit.lines : m_host.warnings; }

private:
  QeDbDatabase* m_db;
  bool m_recovering;
  QeStaticRxObject<WarningHost> m_host;
  LinesAudit m_audit;
  QeStaticRxObject<RecoveringController> m_controller;
};

// Smart pointers release in their destructors, also while another error
// unwinds the stack: a close that raises there is reported (to the host, or
// to the recover's report while a drawing is recovered) and the object
// closes all the same. An explicit close still raises to its caller.
TEST_F(ObjObject, ACloseThatRaisesInAReleaseIsReportedAndTheObjectCloses) {
  for (const bool recovering : {false, true}) {
    SCOPED_TRACE(recovering ? "recover" : "host");
    ReleaseReports released(db.get(), recovering);
    auto reports = [&] { return released.lines(); };

    QeDbObjectId thingId;
    // The armed object, under its id.
    {
      QeSmartPtr<ObjThing> fresh(new FailingCloseThing(), kQeAdoptRef);
      thingId = db->addObject(fresh.get());
      static_cast<FailingCloseThing*>(fresh.get())->failure = eQeNotInitializedYet;
      EXPECT_EQ(errorCode([&] { fresh->closeObject(); }), eQeNotInitializedYet);
      EXPECT_TRUE(reports().empty());
    }
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_NE(reports()[0].find("ObjThing"), std::string::npos) << reports()[0];
    EXPECT_EQ(thingId.stub()->object()->referenceCount(), 1);

    // Released while another error is on its way out: that error arrives.
    EXPECT_EQ(errorCode([&] {
                QeSmartPtr<ObjThing> held = open(thingId);
                held->setValue(3);
                throw QeError(eQeInvalidInput);
              }),
              eQeInvalidInput);
    EXPECT_EQ(reports().size(), 2u);
    // Closed each time: it opens for write again and keeps what was set.
    {
      QeSmartPtr<ObjThing> held = open(thingId);
      EXPECT_EQ(held->openMode(), QeDb::kForWrite);
      static_cast<FailingCloseThing*>(held.get())->failure = 0;
    }
    EXPECT_EQ(valueOf(thingId), 3);
    EXPECT_EQ(reports().size(), 2u);
  }

  // A reactor that raises as its object goes: the object goes all the same.
  int destroyed = 0;
  {
    QeSmartPtr<ObjThing> loose(new ObjThing(), kQeAdoptRef);
    loose->destroyed = &destroyed;
    QeSmartPtr<FailingGoodbye> reactor(new QeRxObjectImpl<FailingGoodbye>(), kQeAdoptRef);
    loose->addReactor(reactor.get());
  }
  EXPECT_EQ(destroyed, 1);
}

// Holds an object for as long as it lives.
class ObjKeeper : public QeRxObject {
public:
  QeDbObjectPtr held;
};

// A release asked for by name hands the close's error to its caller, and
// the object closes all the same with nothing reported; releases it sets
// off elsewhere (a holder that goes) still report.
TEST_F(ObjObject, AnExplicitReleaseRaisesToItsCallerAndTheObjectCloses) {
  for (const bool recovering : {false, true}) {
    SCOPED_TRACE(recovering ? "recover" : "host");
    ReleaseReports released(db.get(), recovering);
    auto reports = [&] { return released.lines(); };

    QeSmartPtr<ObjThing> fresh(new FailingCloseThing(), kQeAdoptRef);
    const QeDbObjectId thingId = db->addObject(fresh.get());
    auto* armed = static_cast<FailingCloseThing*>(fresh.get());
    fresh->setValue(5);
    armed->failure = eQeNotInitializedYet;
    EXPECT_EQ(errorCode([&] { fresh.release(); }), eQeNotInitializedYet);
    EXPECT_TRUE(fresh.isNull());
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(thingId.stub()->object()->referenceCount(), 1);
    armed->failure = 0;
    EXPECT_EQ(valueOf(thingId), 5);
    armed->failure = eQeNotInitializedYet;

    // Reached through a holder released by name: the holder's release
    // raises nothing, the kept object's close is reported.
    for (const bool keptByAnObject : {false, true}) {
      SCOPED_TRACE(keptByAnObject ? "kept by an object" : "kept by a plain holder");
      const std::size_t before = reports().size();
      if (keptByAnObject) {
        QeSmartPtr<ObjThing> holder(new ObjThing(), kQeAdoptRef);
        holder->keptOpen = open(thingId);
        EXPECT_EQ(errorCode([&] { holder.release(); }), 0);
      } else {
        QeSmartPtr<ObjKeeper> keeper(new QeRxObjectImpl<ObjKeeper>(), kQeAdoptRef);
        keeper->held = open(thingId);
        EXPECT_EQ(errorCode([&] { keeper.release(); }), 0);
      }
      EXPECT_EQ(reports().size(), before + 1);
      EXPECT_EQ(thingId.stub()->object()->referenceCount(), 1);
    }
    armed->failure = 0;
  }

  // A reactor that raises as its object goes: the first error reaches the
  // caller, the object goes all the same.
  int destroyed = 0;
  QeSmartPtr<FailingGoodbye> first(new QeRxObjectImpl<FailingGoodbye>(), kQeAdoptRef);
  QeSmartPtr<FailingGoodbye> second(new QeRxObjectImpl<FailingGoodbye>(), kQeAdoptRef);
  QeSmartPtr<ObjThing> loose(new ObjThing(), kQeAdoptRef);
  loose->destroyed = &destroyed;
  loose->addReactor(first.get());
  loose->addReactor(second.get());
  EXPECT_EQ(errorCode([&] { loose.release(); }), eQeNotInitializedYet);
  EXPECT_EQ(destroyed, 1);
}

TEST_F(ObjObject, EditorEventServiceIsFoundByNameAndListsReactorsOnce) {
  EXPECT_EQ(GetRxEventService(), nullptr);
  QeRxObjectPtr editor = QeEditorImpl::desc()->newInstance();
  ASSERT_TRUE(editor);
  GetRootDictionary()->storeByKey(QeString(u"QeRxEvent"), editor.get());
  QeSmartPtr<QeRxEvent> service = GetRxEventService();
  ASSERT_TRUE(service);
  QeSmartPtr<QeRxEventReactor> reactor(new QeRxObjectImpl<QeRxEventReactor>(), kQeAdoptRef);
  service->addReactor(reactor.get());
  service->addReactor(reactor.get());
  EXPECT_EQ(static_cast<QeRxEventImpl*>(service.get())->reactors().length(), 1u);
  service->removeReactor(reactor.get());
  EXPECT_EQ(static_cast<QeRxEventImpl*>(service.get())->reactors().length(), 0u);
  GetRootDictionary()->removeByKey(QeString(u"QeRxEvent"));
  // A registered class may not be registered again.
  EXPECT_EQ(errorCode([] { QeDbObjectReactor::rxInit(); }), eQeExtendedError);
}

// ---------------------------------------------------------------------------
// The concrete class over an implementation

int g_implLive = 0;

class CountedImpl : public QeDbObjectImpl {
public:
  explicit CountedImpl(bool fail = false) {
    if (fail) throw QeError(eQeInvalidInput);
    ++g_implLive;
  }
  ~CountedImpl() override { --g_implLive; }
  int payload = 42;
};

class PublicThing : public QeDbObject {
public:
  static QeRxClass* desc() { return ObjThing::desc(); }

protected:
  explicit PublicThing(QeDbObjectImpl* impl) : QeDbObject(impl) {}
};

TEST_F(ObjObject, ConcreteObjectHoldsItsImplementationInOneBlock) {
  {
    QeSmartPtr<PublicThing> object = QeObjectWithImpl<PublicThing, CountedImpl>::createInstance();
    EXPECT_EQ(object->referenceCount(), 1);
    EXPECT_EQ(g_implLive, 1);
    auto* concrete = static_cast<QeObjectWithImpl<PublicThing, CountedImpl>*>(object.get());
    EXPECT_EQ(static_cast<QeDbObjectImpl*>(concrete->implObject()), object->impl());
    const auto* block = reinterpret_cast<const char*>(concrete);
    const auto* impl = reinterpret_cast<const char*>(object->impl());
    EXPECT_LT(std::abs(impl - block), static_cast<long>(sizeof(*concrete)));
    EXPECT_EQ(static_cast<CountedImpl*>(object->impl())->payload, 42);
  }
  EXPECT_EQ(g_implLive, 0);
  // An implementation that fails to build leaves nothing allocated.
  EXPECT_EQ(errorCode([] { QeObjectWithImpl<PublicThing, CountedImpl>::createInstance(true); }), eQeInvalidInput);
  EXPECT_EQ(g_implLive, 0);
}

}  // namespace
