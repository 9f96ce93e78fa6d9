// Services a database holds: context collections and the current annotation
// scale, the layer state manager, the TILEMODE switch, the clone mapping of
// undo, and the draw-flags scope.

#include "database/core/QeSysVarInfo.h"
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/database/core/CoreTestFilers.h"
#include "tests/database/core/CoreTestSupport.h"
#include "database/core/QeDbCoreHelpers.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbHeaderVars.h"
#include "database/core/QeDbIdMapping.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/core/QeDbStub.h"
#include "database/layouts/QeDbLayoutManager.h"
#include "database/layouts/QeDbLayoutsModule.h"
#include "database/layouts/QeDbViewport.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbLayerStateManager.h"
#include "database/tables/QeDbLayerTable.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "tests/database/layouts/LayoutsTestSupport.h"

namespace {

// Gives a test a fresh database that has not been initialised: a test that needs layouts or header
// defaults calls initializeNew itself, and one test relies on their absence.
class CoreServices : public ::testing::Test {
protected:
  // The run-time classes come first because constructing the database already creates objects from
  // them, such as the context manager; without that class registered the constructor raises
  // eQeNotInitializedYet.
  void SetUp() override {
    drawingTestRegisterClasses();
    db = QeDbDatabasePtr(new QeDbDatabase(&host), kQeAdoptRef);
    qedbRegisterSysVarDictionaries();
  }
  // Undoes the set-up in reverse and releases the database while the host still exists. The table
  // creation functions are installed again at the end, so that the next test starts with them in
  // place.
  void TearDown() override {
    qedbUnregisterSysVarDictionaries();
    db.release();
    qedbTablesInstallCreationFunctions();
  }
  QeDbObjectContextCollectionPtr scales() {
    return db->objectContextManager()->contextCollection(QeString(kQeDbAnnotationScales));
  }
  // The collection's own store, under the operations of its kind.
  static QeDbAnnotationScaleCollectionImpl* store(const QeDbObjectContextCollectionPtr& collection) {
    // Gives null when the collection is empty or of another kind, which is why callers assert the
    // result before using it.
    return dynamic_cast<QeDbAnnotationScaleCollectionImpl*>(collection.get());
  }
  // Declared ahead of db, so it is destroyed after it: the database was constructed with this
  // object's address.
  QeStaticRxObject<LayoutsHost> host;
  QeDbDatabasePtr db;
};

// Walks the manager through its registration rules: two collections from construction, exact
// names, the first holder of a name kept, and a failed look-up that does not reserve the name.
TEST_F(CoreServices, ConstructionRegistersBothCollectionsAndTheLayerStateManager) {
  QeDbObjectContextManagerPtr manager = db->objectContextManager();
  ASSERT_TRUE(manager);
  EXPECT_EQ(manager->collectionCount(), 2);
  for (const char16_t* name : {kQeDbAnnotationScales, kQeDbAnnotationScaleViews}) {
    QeDbObjectContextCollectionPtr collection = manager->contextCollection(QeString(name));
    ASSERT_TRUE(collection) << QeString(name).toUtf8();
    ASSERT_TRUE(store(collection));
    EXPECT_EQ(store(collection)->database(), db.get());
    EXPECT_EQ(collection->name(), QeString(name));
    EXPECT_FALSE(collection->currentContext());
  }
  EXPECT_FALSE(manager->contextCollection(QeString(u"NONE")));
  // A name can be registered once.
  EXPECT_FALSE(manager->registerContextCollection(QeString(kQeDbAnnotationScales),
                                                  qedbCreateAnnotationScaleCollection(db.get()).get()));
  // As a result code: refused input is 5, a taken name 0 with the first kept.
  const QeDbObjectContextCollectionPtr first = manager->contextCollection(QeString(kQeDbAnnotationScales));
  // A valid collection that is not yet registered, so the refusals below are due to the name or
  // the null pointer, and it can still be registered as "MINE" at the end.
  const QeDbObjectContextCollectionPtr other = qedbCreateAnnotationScaleCollection(db.get());
  EXPECT_EQ(manager->registerCollection(QeString(), other.get()), eQeInvalidInput);
  EXPECT_EQ(manager->registerCollection(QeString(u"MINE"), nullptr), eQeInvalidInput);
  EXPECT_EQ(manager->registerCollection(QeString(kQeDbAnnotationScales), other.get()), 0);
  EXPECT_EQ(manager->contextCollection(QeString(kQeDbAnnotationScales)), first);
  EXPECT_EQ(manager->collectionCount(), 2);
  // A name looked up before it is registered leaves nothing behind that
  // would keep its collection out.
  EXPECT_FALSE(manager->contextCollection(QeString(u"MINE")));
  EXPECT_EQ(manager->collectionCount(), 2);
  EXPECT_EQ(manager->registerCollection(QeString(u"MINE"), other.get()), 0);
  EXPECT_EQ(manager->contextCollection(QeString(u"MINE")), other);
  EXPECT_FALSE(manager->contextCollection(QeString(u"mine")));
  QeDbLayerStateManager* layerStates = db->getLayerStateManager();
  ASSERT_NE(layerStates, nullptr);
  EXPECT_EQ(layerStates->database(), db.get());
  // A second call returns the same object, so callers share one manager per database.
  EXPECT_EQ(db->getLayerStateManager(), layerStates);
}

// The manager comes from its run-time class: a database cannot be made
// while that class is not registered, and nothing of it is kept.
TEST_F(CoreServices, TheContextManagerComesFromItsClass) {
  EXPECT_EQ(db->objectContextManager()->classDescriptor(), QeDbObjectContextManager::desc());
  QeDbObjectContextManagerPtr made = QeDbObjectContextManager::createObject();
  ASSERT_TRUE(made);
  EXPECT_EQ(made->collectionCount(), 0);
  // With the class unregistered, both the database constructor and createObject must fail. The
  // codes are only noted in the handlers and compared after rxInit, so the class is back before
  // anything is checked.
  QeDbObjectContextManager::rxUninit();
  int code = 0, madeCode = 0;
  try {
    QeDbDatabasePtr none(new QeDbDatabase(&host), kQeAdoptRef);
  } catch (const QeError& e) {
    code = e.code();
  }
  try {
    QeDbObjectContextManager::createObject();
  } catch (const QeError& e) {
    madeCode = e.code();
  }
  QeDbObjectContextManager::rxInit();
  EXPECT_EQ(code, eQeNotInitializedYet);
  EXPECT_EQ(madeCode, eQeNotInitializedYet);
  // A database made after the class returns has its two collections again, so the failed
  // construction left nothing that hinders the next one.
  QeDbDatabasePtr again(new QeDbDatabase(&host), kQeAdoptRef);
  EXPECT_EQ(again->objectContextManager()->classDescriptor(), QeDbObjectContextManager::desc());
  EXPECT_EQ(again->objectContextManager()->collectionCount(), 2);
}

// The store a collection mirrors its scales in: a context of a name held
// replaces it, and the current one follows; names keep their case.
TEST_F(CoreServices, TheCollectionsStoreKeepsContextsByNameAndTheCurrentOne) {
  // The smart pointer from scales() is gone after this statement; the raw pointer stays usable
  // because the database's context manager holds the collection.
  QeDbAnnotationScaleCollectionImpl* collection = store(scales());
  ASSERT_TRUE(collection);
  auto one = QeDbAnnotationScale::create(QeString(u"1:1"), 1, 1);
  auto fifty = QeDbAnnotationScale::create(QeString(u"1:50"), 1, 50);
  collection->storeContext(one.get());
  collection->storeContext(fifty.get());
  EXPECT_EQ(collection->contextCount(), 2);
  EXPECT_EQ(collection->firstContext().get(), one.get());
  EXPECT_EQ(collection->getContext(QeString(u"1:50")).get(), fifty.get());
  EXPECT_FALSE(collection->getContext(QeString(u"1:5")));
  collection->setCurrentContext(fifty.get());
  // Has the same ratio as the first 1:50 but is another object, so the pointer comparison below
  // shows that the entry was replaced and that the current context moved to the new object.
  auto fiftyAgain = QeDbAnnotationScale::create(QeString(u"1:50"), 2, 100);
  collection->storeContext(fiftyAgain.get());
  EXPECT_EQ(collection->contextCount(), 2);
  EXPECT_EQ(collection->currentContext().get(), fiftyAgain.get());
  // Dropping the current context also clears the current one; dropping the same name again reports
  // false.
  EXPECT_TRUE(collection->dropContext(QeString(u"1:50")));
  EXPECT_FALSE(collection->currentContext());
  EXPECT_FALSE(collection->dropContext(QeString(u"1:50")));
  double factor = 0;
  // The local pointer still holds the replaced scale, so it can be asked after the drop: 1 paper
  // unit over 50 drawing units is 0.02.
  EXPECT_EQ(fifty->getScale(factor), 0);
  EXPECT_DOUBLE_EQ(factor, 0.02);
  // Zero drawing units can be stored in a scale, but asking for the factor then returns code 5
  // instead of dividing.
  EXPECT_EQ(QeDbAnnotationScale::create(QeString(u"bad"), 1, 0)->getScale(factor), 5);
}

TEST_F(CoreServices, CannoscaleBecomesTheCurrentContextAndIsUndone) {
  db->initializeNew(0);
  auto one = QeDbAnnotationScale::create(QeString(u"1:1"), 1, 1);
  auto ten = QeDbAnnotationScale::create(QeString(u"1:10"), 1, 10);
  store(scales())->storeContext(one.get());
  store(scales())->storeContext(ten.get());
  // Set before the undo mark, so that 1:1 is the state the undo returns to. Both scales were
  // stored in the collection first, because undo looks the scale up there by name.
  db->setCannoscaleObject(one.get());
  EXPECT_EQ(scales()->currentContext().get(), one.get());
  EXPECT_EQ(db->cannoscaleObject().get(), one.get());
  db->setUndoMark();
  db->setCANNOSCALE(ten.get());
  EXPECT_EQ(scales()->currentContext().get(), ten.get());
  // The undo record carries the name; the collection gives the scale back.
  db->undo();
  EXPECT_EQ(db->cannoscaleObject().get(), one.get());
  EXPECT_EQ(scales()->currentContext().get(), one.get());
  // By name.
  QeResBufPtr name = db->getSysVar(QeString(u"CANNOSCALE"));
  EXPECT_EQ(name->getString(), QeString(u"1:1"));
}

// Needs initializeNew, which supplies the layouts to switch between. TILEMODE off makes paper
// space and its layout current, and on brings "Model" back; flag, current space and layout name
// must agree.
TEST_F(CoreServices, TilemodeSwitchesTheCurrentLayout) {
  // The empty sheet gets its sheet viewport as it becomes current.
  qedbViewportInitClasses();
  db->initializeNew(0);
  ASSERT_TRUE(db->getTILEMODE());
  db->setTILEMODE(false);
  EXPECT_FALSE(db->getTILEMODE());
  EXPECT_EQ(qedblayout::currentSpaceId(db.get()), db->paperSpaceId());
  EXPECT_NE(qedblayout::currentLayoutName(db.get(), true), QeString(u"Model"));
  db->setTILEMODE(true);
  EXPECT_TRUE(db->getTILEMODE());
  EXPECT_EQ(qedblayout::currentLayoutName(db.get(), true), QeString(u"Model"));
  // Setting the value it has changes nothing.
  db->setTILEMODE(true);
  EXPECT_TRUE(db->getTILEMODE());
}

// Leaves out initializeNew on purpose: with no layout to activate, the switch must still store the
// flag and not fail.
TEST_F(CoreServices, TilemodeOfADatabaseWithoutLayoutsIsAPlainValue) {
  db->setTILEMODE(false);
  EXPECT_FALSE(db->getTILEMODE());
}

// Writes a mapping to an undo record, reads it back into a new mapping and compares databases,
// clone context, duplicate handling, context object and both pairs. The two pairs carry opposite
// flags, so swapped flags would show.
TEST_F(CoreServices, CloneMappingRecordRoundTrips) {
  auto a = coreNew<CoreTestObject>();
  auto b = coreNew<CoreTestObject>();
  auto c = coreNew<CoreTestObject>();
  const QeDbObjectId ida = db->addObject(a.get());
  const QeDbObjectId idb = db->addObject(b.get());
  const QeDbObjectId idc = db->addObject(c.get());
  // Sets the stub bit on the first key alone. The record must carry this state per key, since both
  // bits are turned round before it is read back.
  ida.stub()->setFlags(0x100);
  QeSmartPtr<QeDbIdMapping> map = QeDbIdMapping::createObject();
  map->setDestDb(db.get());
  map->setOrigDb(db.get());
  map->setDeepCloneContext(QeDbCloneContext::kInsert);
  map->setDuplicateRecordCloning(QeDbDuplicateRecord::kReplace);
  map->setContextObjectId(idc);
  map->assign(QeDbIdPair(ida, idb, true, false));
  map->assign(QeDbIdPair(idb, idc, false, true));

  MemoryDwgFiler filer;
  db->setUndoFilerObject(&filer);
  db->writeCloneMappingUndo(map.get());
  db->setUndoFilerObject(nullptr);
  // The class and the record code come ahead of the mapping's data. They are taken off here
  // because restoreCloneMapping starts after them, whereas applyHeaderUndo, used in the next test,
  // reads the code itself.
  EXPECT_EQ(filer.rdClass(), QeDbDatabase::desc());
  EXPECT_EQ(filer.rdInt16(), QeDbDatabase::kUndoCloneMapping);
  // Puts both stubs in the opposite state to the recorded one, so the restore has to set one bit
  // and clear the other to pass.
  ida.stub()->clearFlags(0x100);
  idb.stub()->setFlags(0x100);
  db->restoreCloneMapping(&filer);
  // Nothing may be left over: a remainder would mean that writing and reading disagree on the
  // layout of the record.
  EXPECT_EQ(filer.bytesRemaining(), 0);

  QeDbIdMapping* restored = db->cloneMapping();
  ASSERT_NE(restored, nullptr);
  EXPECT_NE(restored, map.get());
  EXPECT_EQ(restored->destDb(), db.get());
  EXPECT_EQ(restored->origDb(), db.get());
  EXPECT_EQ(restored->deepCloneContext(), QeDbCloneContext::kInsert);
  EXPECT_EQ(restored->duplicateRecordCloning(), QeDbDuplicateRecord::kReplace);
  EXPECT_EQ(restored->contextObjectId(), idc);
  EXPECT_EQ(db->cloneContextId(), idc);
  EXPECT_EQ(restored->pairCount(), 2);
  // Built from the key alone; compute looks the key up in the restored map and fills in the value
  // and both flags.
  QeDbIdPair first(ida);
  ASSERT_TRUE(restored->compute(first));
  EXPECT_EQ(first.value(), idb);
  EXPECT_TRUE(first.isCloned());
  EXPECT_FALSE(first.isOwnerXlated());
  QeDbIdPair second(idb);
  ASSERT_TRUE(restored->compute(second));
  EXPECT_EQ(second.value(), idc);
  EXPECT_FALSE(second.isCloned());
  EXPECT_TRUE(second.isOwnerXlated());
  // The key stubs' 0x100 bits follow the record.
  EXPECT_TRUE(ida.stub()->flags() & 0x100);
  EXPECT_FALSE(idb.stub()->flags() & 0x100);

  // Taking the mapping away also clears the clone context id, which would otherwise still name the
  // object of a finished clone.
  db->setCloneMapping(nullptr);
  EXPECT_EQ(db->cloneMapping(), nullptr);
  EXPECT_TRUE(db->cloneContextId().isNull());
}

// Replays through applyHeaderUndo, where the record code picks the action: a mapping record brings
// the pairs back, a clone-done record ends the clone.
TEST_F(CoreServices, CloneMappingRecordIsReplayedByTheHeaderUndo) {
  auto a = coreNew<CoreTestObject>();
  const QeDbObjectId ida = db->addObject(a.get());
  QeSmartPtr<QeDbIdMapping> map = QeDbIdMapping::createObject();
  map->assign(QeDbIdPair(ida, ida, true));
  MemoryDwgFiler filer;
  // The filer stays attached during the replay, so the redo record is appended to the same filer
  // and can be read right after the record just consumed.
  db->setUndoFilerObject(&filer);
  db->writeCloneMappingUndo(map.get());
  EXPECT_EQ(filer.rdClass(), QeDbDatabase::desc());
  db->applyHeaderUndo(&filer);
  // The pairs are back and a clone-done record (12) follows for redo.
  ASSERT_NE(db->cloneMapping(), nullptr);
  EXPECT_EQ(db->cloneMapping()->pairCount(), 1);
  EXPECT_EQ(filer.rdClass(), QeDbDatabase::desc());
  EXPECT_EQ(filer.rdInt16(), QeDbDatabase::kUndoCloneDone);
  db->setUndoFilerObject(nullptr);
  // Replaying the clone-done record ends the clone: the keys lose their
  // redirection and the map goes.
  ida.stub()->setFlags(0x100);
  // A second filer keeps this record apart from the first. It is detached before the replay, so
  // that nothing further is written to it.
  MemoryDwgFiler done;
  db->setUndoFilerObject(&done);
  db->writeCloneDoneUndo();
  db->setUndoFilerObject(nullptr);
  EXPECT_EQ(done.rdClass(), QeDbDatabase::desc());
  db->applyHeaderUndo(&done);
  EXPECT_EQ(db->cloneMapping(), nullptr);
  EXPECT_FALSE(ida.stub()->flags() & 0x100);
}

// Stands in for drawing traits: the scope needs just drawFlags and setDrawFlags. Counting the
// writes shows whether the scope touched the traits at all, which the flag values alone cannot
// tell.
struct FakeTraits {
  std::uint32_t flags = 0;
  int writes = 0;
  std::uint32_t drawFlags() const { return flags; }
  void setDrawFlags(std::uint32_t value) {
    flags = value;
    ++writes;
  }
};

TEST(CoreDrawFlagsScope, SetsMissingBitsAndRestores) {
  struct Case {
    std::uint32_t before, requested, inside;
    int writes;
  };
  // Bits are added to those already there: 0x3 with 0x80 requested gives 0x83, at two writes, one
  // on entry and one on exit. When all requested bits are present, as with 0x81 and 0x80, no write
  // happens. One missing bit is enough to write: 0x1 with 0x81 gives 0x81.
  const Case cases[] = {
      {0x0, 0x80, 0x80, 2}, {0x3, 0x80, 0x83, 2}, {0x81, 0x80, 0x81, 0}, {0x1, 0x81, 0x81, 2}, {0x83, 0x81, 0x83, 0},
  };
  for (const Case& c : cases) {
    FakeTraits traits;
    traits.flags = c.before;
    {
      // The inner block ends the scope's life, and its destructor puts the flags back; the checks
      // after the block depend on that.
      QeDrawFlagsScope<FakeTraits> scope(traits, c.requested);
      EXPECT_EQ(traits.flags, c.inside);
    }
    EXPECT_EQ(traits.flags, c.before);
    EXPECT_EQ(traits.writes, c.writes);
  }
}

}  // namespace
