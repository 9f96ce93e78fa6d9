// The drawing's structure as the graphics system reads it through the
// indirect entity accessor.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "database/core/QeApLongTransactionManager.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbIdMapping.h"
#include "database/core/QeDbSortentsTable.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/entities/QeDbAttribute.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbMInsertBlock.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/layouts/QeDbLayout.h"
#include "database/render/QeDbSection.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "graphics/db/QeGsDbVectorizer.h"
#include "graphics/db/QeGsIndirectEntityAccessorForDbDatabase.h"
#include "graphics/gs/QeGsModel.h"
#include "engine_support.h"
#include "host/ExHostAppServices.h"
#include "kernel/QeError.h"
#include "kernel/QeThreads.h"
#include "graphics/gi/QeGiModule.h"

namespace {

using Accessor = QeGsIndirectEntityAccessorForDbDatabase;

// The pointer adopts the reference the new database arrives with, so the local variable in each
// test owns its drawing and ends it on leaving scope.
QeDbDatabasePtr newDrawing() { return QeDbDatabasePtr(engineServices().newDrawingDatabase(true), kQeAdoptRef); }

// Works on objects that belong to no drawing, so the answers depend on class and kind alone.
TEST(IndirectEntityAccessor, KindsAndTheirData) {
  const Accessor& a = Accessor::instance();
  QeSmartPtr<QeDbBlockReference> reference = QeDbBlockReference::createObject();
  QeSmartPtr<QeDbMInsertBlock> minsert = QeDbMInsertBlock::createObject();
  QeDbLinePtr line = QeDbLine::createObject();

  EXPECT_TRUE(a.indirectData(nullptr, Accessor::kSortents));
  // Two calls give the same pointer, so callers borrow the data object and must not delete it.
  EXPECT_EQ(a.indirectData(nullptr, Accessor::kSortents), a.indirectData(nullptr, Accessor::kSortents));
  // The data of a kind is given only for an object that fits the kind. A null object is accepted
  // for kSortents above, but not for kAttribute below.
  EXPECT_FALSE(a.indirectData(reference.get(), Accessor::kLayout));
  EXPECT_TRUE(a.indirectData(reference.get(), Accessor::kBlockReference));
  EXPECT_FALSE(a.indirectData(nullptr, Accessor::kAttribute));
  EXPECT_FALSE(a.isKindOfIndirect(nullptr, Accessor::kBlock));
  EXPECT_FALSE(a.isKindOfIndirect(line.get(), 7));

  struct Case {
    const char* what;
    const QeRxObject* object;
    bool reference;
    bool multiple;
  };
  for (const Case& c : {Case{"multiple insert", minsert.get(), true, true},
                        Case{"block reference", reference.get(), true, false},
                        Case{"line", line.get(), false, false}}) {
    SCOPED_TRACE(c.what);
    // The flag starts as the opposite of the wanted answer, so the check passes only if the call
    // writes it: for the multiple insert it starts false and must become true, for the plain
    // reference the reverse.
    bool multiple = !c.multiple;
    EXPECT_EQ(a.isBlockReferenceClass(c.object, &multiple), c.reference);
    // For an object that is no reference the flag is left unchecked, so callers should read it
    // only after a true result.
    if (c.reference) {
      EXPECT_EQ(multiple, c.multiple);
    }
  }
  // -2 says that the object is no section, and stays apart from -1, 0 and 1, which tell where a
  // box lies.
  EXPECT_EQ(a.classifyBoxAgainstSection(line.get(), QeGeExtents3d()), -2);
  // An object of the wrong class raises an error, while a null one, tested further down, quietly
  // gives a null id.
  EXPECT_EQ(raisedCode([&] { a.modelSpaceBlockId(line.get()); }), eQeNotThatKindOfClass);
}

// The sign runs against the normal: -1 is a box wholly on the side the normal points to, 1 a box
// wholly behind, and 0 a box that the plane cuts or touches.
TEST(IndirectEntityAccessor, BoxAgainstAPlane) {
  const QeGePoint3d origin(0, 0, 0);
  const QeGeVector3d up(0, 0, 1);
  struct Case {
    const char* what;
    QeGePoint3d lo, hi;
    int want;
  };
  // With the normal along z, a box from z 1 to 2 gives -1 and one from -2 to -1 gives 1. The box
  // from 0 to 1 only rests on the plane and still counts as cut.
  for (const Case& c : {Case{"above", {0, 0, 1}, {1, 1, 2}, -1}, Case{"below", {0, 0, -2}, {1, 1, -1}, 1},
                        Case{"across", {0, 0, -1}, {1, 1, 1}, 0}, Case{"touching", {0, 0, 0}, {1, 1, 1}, 0}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Accessor::classifyBoxAgainstPlane(origin, up, QeGeExtents3d(c.lo, c.hi)), c.want);
  }
  // A plane that cuts off one corner only, whichever corner it is.
  const QeGeExtents3d cube(QeGePoint3d(-1, -1, -1), QeGePoint3d(1, 1, 1));
  // The three low bits of i choose the signs of x, y and z, so i = 5 gives the corner (1, -1, 1).
  for (int i = 0; i < 8; ++i) {
    const QeGeVector3d toCorner((i & 1) ? 1 : -1, (i & 2) ? 1 : -1, (i & 4) ? 1 : -1);
    // Along the unnormalized direction the plane sits at 0.9 * 3 = 2.7, the corner itself at 3 and
    // its nearest neighbours at 1. One corner alone is in front, so comparing just the minimum and
    // maximum points would miss the cut for six of the eight corners.
    const QeGePoint3d nearCorner = QeGePoint3d::kOrigin + toCorner * 0.9;
    EXPECT_EQ(Accessor::classifyBoxAgainstPlane(nearCorner, toCorner.normal(), cube), 0) << "corner " << i;
  }
}

TEST(IndirectEntityAccessor, TheLiveSectionOfADrawingAndItsPlane) {
  const Accessor& a = Accessor::instance();
  QeDbDatabasePtr db = newDrawing();
  QeDbObjectId sectionId;
  {
    QeDbSectionPtr section = QeDbSection::createObject();
    section->setLive(true);
    // The line runs along x and the vertical is z, so the plane holds the point (5, 0, 0) around
    // which the boxes below are placed.
    section->setVertices({{0, 0, 0}, {10, 0, 0}}, 2);
    section->setVerticalDirection(QeGeVector3d::kZAxis);
    QeSmartPtr<QeDbBlockTableRecord> model = qedbTablesOpenAs<QeDbBlockTableRecord>(db->modelSpaceId(), QeDb::kForWrite);
    sectionId = qedbblock::appendEntity(model.get(), section.get());
  }
  // The lookup starts here from the model space block. Further down it is given a database
  // instead, and both are accepted.
  QeDbObjectPtr owner = qedbTablesOpen(db->modelSpaceId(), QeDb::kForRead, false);
  QeOpaqueId settings;
  QeRxObjectPtr live = a.liveSection(owner.get(), settings);
  ASSERT_TRUE(live);
  auto* section = dynamic_cast<QeDbSection*>(live.get());
  ASSERT_TRUE(section);
  EXPECT_EQ(section->objectId(), sectionId);
  EXPECT_FALSE(settings.isNull());
  EXPECT_TRUE(a.isSectionLive(section));
  // An object that is no section is simply not live; no error is raised.
  EXPECT_FALSE(a.isSectionLive(owner.get()));
  // Boxes on either side of the plane and across it.
  const QeGeVector3d n = section->planeNormal();
  // The boxes are placed along the normal the section reports, so the test does not depend on
  // which way it faces. A zero normal would put all three in the same place.
  ASSERT_FALSE(n.isZeroLength());
  auto box = [&](double offset) {
    const QeGePoint3d c = QeGePoint3d(5, 0, 0) + n * offset;
    return QeGeExtents3d(c - QeGeVector3d(1, 1, 1), c + QeGeVector3d(1, 1, 1));
  };
  // A cube of half size 1 reaches at most about 1.73 from its centre, so an offset of 5 clears the
  // plane whatever the direction of the normal.
  EXPECT_EQ(a.classifyBoxAgainstSection(section, box(5)), -1);
  EXPECT_EQ(a.classifyBoxAgainstSection(section, box(-5)), 1);
  EXPECT_EQ(a.classifyBoxAgainstSection(section, box(0)), 0);
  QeGiSectionGeometry result;
  EXPECT_FALSE(a.sectionGeometry(owner.get(), section, QeGeMatrix3d::kIdentity, result));
  // Gives up the reference before the section is opened for write below. The bare pointer section
  // came from it and must not be used after this.
  live = nullptr;
  {
    // The drawing's vectorizers cut at it.
    QeGsDbVectorizer vectorizer(db.get());
    // The vectorizer has the section right after construction, with no view set and no drawing
    // begun.
    ASSERT_TRUE(vectorizer.liveSection());
    EXPECT_EQ(dynamic_cast<const QeDbSection*>(vectorizer.liveSection())->objectId(), sectionId);
  }
  // No longer live: the drawing has no live section.
  qedbTablesOpenAs<QeDbSection>(sectionId, QeDb::kForWrite)->setLive(false);
  // The same open block now gives another answer, so the live state is read at the time of the
  // call.
  EXPECT_FALSE(a.liveSection(owner.get(), settings));
  // settings still held the id from the first lookup, so a null here shows that a failed lookup
  // clears it.
  EXPECT_TRUE(settings.isNull());
  EXPECT_FALSE(a.liveSection(nullptr, settings));
  EXPECT_FALSE(QeGsDbVectorizer(db.get()).liveSection());
  // Nor has a drawing without a section manager.
  QeDbDatabasePtr plain = newDrawing();
  EXPECT_FALSE(a.liveSection(plain.get(), settings));
  EXPECT_FALSE(QeGsDbVectorizer(plain.get()).liveSection());
}

TEST(IndirectEntityAccessor, ReferencesLayoutsAndAttributes) {
  QeDbDatabasePtr db = newDrawing();
  const Accessor& a = Accessor::instance();
  EXPECT_EQ(QeDbObjectId(a.modelSpaceBlockId(db.get())), db->modelSpaceId());
  EXPECT_EQ(QeDbObjectId(a.modelSpaceBlockId(nullptr)), QeDbObjectId());

  QeSmartPtr<QeDbBlockTableRecord> space = qedbTablesOpenAs<QeDbBlockTableRecord>(db->modelSpaceId(), QeDb::kForWrite);
  ASSERT_TRUE(space);
  // The kind passed in decides the type of the data returned, so the cast must always name the
  // type that belongs to that kind.
  const auto* block = static_cast<const QeGiIndirectEntityDataForBlock*>(a.indirectData(space.get(), Accessor::kBlock));
  ASSERT_TRUE(block);
  EXPECT_TRUE(block->isLayoutBlock(space.get()));
  EXPECT_FALSE(block->isXrefBlock(space.get()));

  QeSmartPtr<QeDbBlockReference> reference = QeDbBlockReference::createObject();
  reference->setPosition(QeGePoint3d(5, 0, 0));
  qedbblock::appendEntity(space.get(), reference.get());
  QeDbObjectId kept;
  // The erased attribute is the middle one, so an iterator that stopped at it would count one
  // instead of two. kept is overwritten on each pass that erases nothing and ends as the id of C.
  for (const char16_t* tag : {u"A", u"B", u"C"}) {
    QeSmartPtr<QeDbAttribute> attribute = QeDbAttribute::createObject();
    attribute->setTag(QeString(tag));
    const QeDbObjectId id = reference->appendAttribute(attribute.get());
    if (QeString(tag) == u"B") attribute->erase();
    else kept = id;
  }
  const auto* data =
      static_cast<const QeGiIndirectEntityDataForBlockRef*>(a.indirectData(reference.get(), Accessor::kBlockReference));
  ASSERT_TRUE(data);
  QeGeMatrix3d m;
  // The reference has only a position, so its transform carries the origin to (5, 0, 0).
  data->blockTransformOf(reference.get(), m);
  EXPECT_EQ(m * QeGePoint3d::kOrigin, QeGePoint3d(5, 0, 0));
  int seen = 0;
  QeOpaqueId last;
  for (auto it = data->newAttributeIterator(reference.get(), true); !it->done(); it->step()) {
    ASSERT_TRUE(it->currentEntity());
    last = it->currentId();
    ++seen;
  }
  EXPECT_EQ(seen, 2);  // the erased one is passed over
  EXPECT_EQ(QeDbObjectId(last), kept);
}

}  // namespace

// ---------------------------------------------------------------------------
// The section geometry map

namespace {

// An accessor whose sections always succeed, counting what they compute.
struct CountingAccessor : QeGsIndirectEntityAccessorForDbDatabase {
  // The members are mutable because the overridden method is const yet has to count, and the tests
  // switch its outcome between calls.
  mutable int computed = 0;
  mutable bool fail = false;
  mutable bool raise = false;
  bool sectionGeometry(const QeRxObject*, const QeRxObject*, const QeGeMatrix3d&,
                       QeGiSectionGeometry& result) const override {
    // Counts before it may throw, so attempts that fail are counted too. The count also goes into
    // the result, which tells one computation from another.
    ++computed;
    if (raise) throw QeError(eQeInvalidInput);
    result.values[0] = computed;
    return !fail;
  }
};

// One step of a drawing path, linked from the entity up to its containers. The parent is a bare
// pointer, so it must outlive its children. With no transient drawable, the id is all that
// identifies a node.
struct Node : QeGiPathNode {
  Node(QeDbStub* id, const Node* up = nullptr) : stub(id), up(up) {}
  const QeGiPathNode* parent() const override { return up; }
  QeOpaqueId persistentDrawableId() const override { return QeOpaqueId(stub); }
  const QeGiDrawable* transientDrawable() const override { return nullptr; }
  std::int32_t selectionMarker() const override { return 0; }
  QeDbStub* stub;
  const Node* up;
};

// Distinct stand-ins for ids; the map only compares them.
QeDbStub* fakeId(int n) { return reinterpret_cast<QeDbStub*>(static_cast<std::uintptr_t>(0x1000 + 16 * n)); }

}  // namespace

TEST(IndirectEntityAccessor, TheWorkSetOfALongTransaction) {
  QeDbDatabasePtr db = newDrawing();
  const Accessor& a = Accessor::instance();
  QeApLongTransactionManager* manager = qeLongTransactionManager();
  ASSERT_TRUE(manager);
  const auto* data = static_cast<const QeGiIndirectEntityDataForLongTransaction*>(
      a.indirectData(nullptr, Accessor::kLongTransaction));
  ASSERT_TRUE(data);
  EXPECT_EQ(QeDbObjectId(data->currentLongTransaction(db.get())), QeDbObjectId());

  QeSmartPtr<QeDbBlockTableRecord> block = QeDbBlockTableRecord::createObject();
  block->setName(QeString(u"Edited"));
  // The record joins the block table before any line is appended to it, and its id is kept for the
  // reference made below.
  const QeDbObjectId blockId = qedbTablesOpenAs<QeDbSymbolTable>(db->blockTableId(), QeDb::kForWrite)->add(block.get());
  QeDbObjectIdArray ids;
  for (double x : {1.0, 2.0}) {
    QeDbLinePtr line = QeDbLine::createObject();
    line->setEndPoint(QeGePoint3d(x, 0, 0));
    ids.append(qedbblock::appendEntity(block.get(), line.get()));
  }
  // The block, and the reference below, are let go before the check-out works on the same objects.
  block.release();
  QeSmartPtr<QeDbBlockReference> reference = QeDbBlockReference::createObject();
  reference->setBlockTableRecord(blockId);
  const QeDbObjectId referenceId = qedbblock::appendEntity(
      qedbTablesOpenAs<QeDbBlockTableRecord>(db->modelSpaceId(), QeDb::kForWrite).get(), reference.get());
  reference.release();

  QeDbObjectId transactionId;
  QeDbIdMapping errors(db.get(), db.get());
  // Checks the two lines out of the block into model space, with the reference to that block named
  // last.
  ASSERT_EQ(manager->checkOut(transactionId, ids, db->modelSpaceId(), errors, referenceId), 0);
  EXPECT_EQ(QeDbObjectId(data->currentLongTransaction(db.get())), transactionId);
  {
    QeDbObjectPtr transaction;
    ASSERT_EQ(transactionId.openObject(transaction), 0);
    EXPECT_TRUE(a.isKindOfIndirect(transaction.get(), Accessor::kLongTransaction));
    // The transaction gets the same shared data object as a null one did above.
    EXPECT_EQ(a.indirectData(transaction.get(), Accessor::kLongTransaction), data);
    // The block reported is the one the lines were checked out to, not the one they came from.
    EXPECT_EQ(QeDbObjectId(data->longTransactionBlockId(transaction.get())), db->modelSpaceId());
    int seen = 0;
    for (auto it = data->newWorkSetIterator(transaction.get(), false, false); !it->done(); it->step()) {
      // The iterator and the membership test must agree on each entity.
      EXPECT_TRUE(data->isInWorkSet(transaction.get(), it->currentId()));
      ++seen;
    }
    EXPECT_EQ(seen, 2);
    // Being named in the check-out does not make the reference part of the work set.
    EXPECT_FALSE(data->isInWorkSet(transaction.get(), referenceId));
  }
  ASSERT_EQ(manager->checkIn(transactionId), 0);
  EXPECT_EQ(QeDbObjectId(data->currentLongTransaction(db.get())), QeDbObjectId());
}

TEST(SectionGeometryMap, ComputesEachKeyOnce) {
  CountingAccessor accessor;
  QeGiSectionGeometryMapPtr map = accessor.newSectionGeometryMap();
  ASSERT_TRUE(map);
  // The caller is the only owner; the accessor keeps no reference to the map it made.
  EXPECT_EQ(map->referenceCount(), 1);
  QeDbLinePtr section = QeDbLine::createObject();  // any drawable stands for the section
  const QeGeMatrix3d identity;
  // The paths are 1/2 for inBlock and 1/3 for other, while lone is id 2 with no parent: three
  // keys, though two of the nodes share an id.
  const Node block(fakeId(1)), inBlock(fakeId(2), &block), other(fakeId(3), &block);
  const Node lone(fakeId(2));

  // Two draws of the same entity compute its section once.
  const QeGiSectionGeometry* first = map->sectionGeometry(section.get(), &inBlock, nullptr, identity);
  const QeGiSectionGeometry* again = map->sectionGeometry(section.get(), &inBlock, nullptr, identity);
  ASSERT_TRUE(first);
  // The same address comes back, so the map stores the result and lends it out.
  EXPECT_EQ(first, again);
  EXPECT_EQ(accessor.computed, 1);
  // A path sharing the prefix is a key of its own; a node alone keys by its
  // own id, apart from the path that ends in it.
  EXPECT_NE(map->sectionGeometry(section.get(), &other, nullptr, identity), first);
  EXPECT_NE(map->sectionGeometry(section.get(), &lone, nullptr, identity), first);
  EXPECT_EQ(accessor.computed, 3);
  // A path of nodes without ids has no key.
  const Node blank(nullptr), blankChild(nullptr, &blank);
  EXPECT_FALSE(map->sectionGeometry(section.get(), &blankChild, nullptr, identity));
  // The count has not moved: a request without a key returns null before the accessor is asked.
  EXPECT_EQ(accessor.computed, 3);
  // A node whose parent has no id keys by its own id alone.
  const Node underBlank(fakeId(2), &blank);
  EXPECT_EQ(map->sectionGeometry(section.get(), &underBlank, nullptr, identity),
            map->sectionGeometry(section.get(), &lone, nullptr, identity));
  EXPECT_EQ(accessor.computed, 3);

  // A failure stays a failure without computing again; clear forgets all.
  accessor.fail = true;
  const Node failing(fakeId(9));
  EXPECT_FALSE(map->sectionGeometry(section.get(), &failing, nullptr, identity));
  EXPECT_FALSE(map->sectionGeometry(section.get(), &failing, nullptr, identity));
  // Two requests add one to the three before, so the failure itself is stored under its key.
  EXPECT_EQ(accessor.computed, 4);
  accessor.fail = false;
  // Results lent out earlier are not used past this point, since the map owned them.
  map->clear();
  EXPECT_TRUE(map->sectionGeometry(section.get(), &inBlock, nullptr, identity));
  EXPECT_EQ(accessor.computed, 5);

  // A computation that throws is tried again on the next request, by id and
  // by path alike.
  for (const Node* node : {&failing, &other}) {
    // Empties the map so that the request really reaches the accessor; a stored result would hide
    // the throw.
    map->clear();
    accessor.raise = true;
    EXPECT_THROW(map->sectionGeometry(section.get(), node, nullptr, identity), QeError);
    accessor.raise = false;
    // The attempt that threw is already in this count, so the one added below is the retry alone.
    // A false result is remembered, a throw is not.
    const int before = accessor.computed;
    EXPECT_TRUE(map->sectionGeometry(section.get(), node, nullptr, identity));
    EXPECT_EQ(accessor.computed, before + 1);
  }
}

// While several threads run, a second request for a key being computed
// waits for that result instead of computing it again. The map is an
// object of its run-time class.
TEST(SectionGeometryMap, ASecondRequestForAKeyBeingComputedWaitsForIt) {
  // Obtained before the map's class descriptor is asked for, and paired with the release at the
  // end of the test.
  qegiObtainModule();
  struct SlowAccessor : QeGsIndirectEntityAccessorForDbDatabase {
    mutable std::atomic<int> computed{0};
    mutable std::promise<void> started;
    bool sectionGeometry(const QeRxObject*, const QeRxObject*, const QeGeMatrix3d&,
                         QeGiSectionGeometry& result) const override {
      // Signals on the first call only, because setting a promise twice throws. A second
      // computation then shows up in the count, not as an exception in a thread.
      if (++computed == 1) started.set_value();
      // Holds the first computation open long enough for the second request to arrive while it
      // runs. Should that thread start later, it finds the finished result and the count is still
      // 1.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      result.values[0] = 7;
      return true;
    }
  } accessor;
  QeGiSectionGeometryMapPtr map = accessor.newSectionGeometryMap();
  ASSERT_NE(QeGiSectionGeometryMap::desc(), nullptr);
  EXPECT_EQ(map->classDescriptor(), QeGiSectionGeometryMap::desc());
  EXPECT_EQ(QeGiSectionGeometryMap::cast(map.get()).get(), map.get());
  QeDbLinePtr section = QeDbLine::createObject();
  const QeGeMatrix3d identity;
  const Node block(fakeId(1)), inBlock(fakeId(2), &block);
  // Raised before the first thread starts and lowered only after both have joined, so it covers
  // the whole time they share the map.
  GetThreadsCounter().increase();
  const QeGiSectionGeometry* first = nullptr;
  const QeGiSectionGeometry* second = nullptr;
  std::future<void> started = accessor.started.get_future();
  std::thread a([&] { first = map->sectionGeometry(section.get(), &inBlock, nullptr, identity); });
  // Once this returns, the first thread is inside the computation, so the second one cannot be the
  // first to ask.
  started.wait();
  std::thread b([&] { second = map->sectionGeometry(section.get(), &inBlock, nullptr, identity); });
  // Both joins come before first and second are read, as these are plain pointers written by the
  // threads.
  a.join();
  b.join();
  GetThreadsCounter().decrease();
  EXPECT_EQ(accessor.computed, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->values[0], 7);
  // The map goes before the module its class was set up with is released.
  map.release();
  qegiReleaseModule();
}
