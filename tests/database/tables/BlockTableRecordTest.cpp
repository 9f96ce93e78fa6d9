/*
 * Checks what block table records do with their names, entity lists, draw order, external
 * references, markers, annotative data and undo records. The tests act through the qedbblock
 * functions and look at the result through the same functions or through impl. Lists of ids are
 * compared whole, so order, duplicates and null entries count. Objects that a call opens by id are
 * released or downgraded first, and opened again afterwards through their id. Failures arrive in
 * two ways: as a thrown code, caught by tablesErrorCode, or as a returned code, as
 * takeOverEntities gives it.
 */
#include "tests/database/tables/BlockTestSupport.h"
#include "tests/database/core/ClassesForOneTest.h"

#include <cstdint>
#include <string>
#include <vector>

#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryVars.h"
#include "database/core/QeDbIdMapping.h"
#include "database/entities/QeDbAttribute.h"
#include "database/core/QeResBuf.h"
#include "database/tables/QeDbXrefOperations.h"

using BlockRecord = BlocksTest;

namespace {
// `from` made the representation block of `to`: it answers for it.
void tagAsRepresentationOf(QeDbBlockTableRecord* from, QeDbBlockTableRecord* to) {
  // The tag is a chain of the application's name, an integer and the handle of `to`. The link is
  // by handle alone, so `to` has to be in the database already.
  QeResBufPtr chain = QeResBuf::newString(1001, QeString(u"AcDbBlockRepBTag"));
  QeResBufPtr version = QeResBuf::newInt16(1070, 1);
  QeResBufPtr handle = QeResBuf::newWithRestype(1005);
  handle->setHandle(to->objectId().handle());
  version->setNext(handle.get());
  chain->setNext(version.get());
  // Tagging a block again replaces its earlier tag. The test of chains that come back relies on
  // this when it points its second block elsewhere.
  from->setExtendedData(chain.get());
}
}  // namespace

TEST_F(BlockRecord, NamesFromFilesSplitIntoShortAndFullName) {
  struct Case {
    const char16_t* read;
    int version;
    const char16_t* shortName;
    const char16_t* fullName;
    // Expected when a starred name came without a number and one still has to be given. The layout
    // names and the version 16 rows are exempt.
    bool needsNumber;
  };
  // The digits at the end of a starred name are its number: "*D3" splits into "*D" and "*D3". A
  // bare "*" is taken as "*U", and a name without a star stays whole.
  const Case cases[] = {
      {u"*D3", 23, u"*D", u"*D3", false},
      {u"*ABC", 23, u"*ABC", u"*ABC", true},
      {u"*ABC", 16, u"*ABC", u"*ABC", false},
      {u"*", 23, u"*U", u"*U", true},
      {u"*Paper_Space12", 23, u"*Paper_Space", u"*Paper_Space12", false},
      {u"*MODEL_SPACE", 23, u"*MODEL_SPACE", u"*MODEL_SPACE", false},
      {u"$MODEL_SPACE", 16, u"$MODEL_SPACE", u"$MODEL_SPACE", false},
      {u"Door", 23, u"Door", u"Door", false},
  };
  for (const Case& c : cases) {
    // A new record for each row keeps the state flag of one name from showing up in the next.
    QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::createObject();
    qedbblock::setNameFromFile(record.get(), QeString(c.read), c.version);
    EXPECT_EQ(qedbblock::shortName(record.get()), QeString(c.shortName)) << QeString(c.read).toUtf8();
    EXPECT_EQ(record->getName(), QeString(c.fullName)) << QeString(c.read).toUtf8();
    EXPECT_EQ(impl(record.get())->hasState(QeDbBlockState::kNameNeedsNumber), c.needsNumber)
        << QeString(c.read).toUtf8();
  }
  QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::createObject();
  // An empty name throws unless the last argument allows it, in which case the record is called
  // ",".
  EXPECT_EQ(tablesErrorCode([&] { qedbblock::setNameFromFile(record.get(), QeString(), 23); }), 106);
  qedbblock::setNameFromFile(record.get(), QeString(), 23, true);
  EXPECT_EQ(record->getName(), QeString(u","));
}

TEST_F(BlockRecord, AppendingSetsTheAttributeDefinitionFlagOfOrdinaryBlocksOnly) {
  QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"Door");
  // A plain entity leaves the flag as it is, both here, where it is off, and after the definition,
  // where it is on.
  qedbblock::appendEntity(block.get(), make<BlocksEntity>().get());
  EXPECT_FALSE(qedbblock::hasAttributeDefinitions(block.get()));
  const QeDbObjectId tag = qedbblock::appendEntity(block.get(), make<BlocksAttDef>().get());
  EXPECT_TRUE(qedbblock::hasAttributeDefinitions(block.get()));
  EXPECT_EQ(qedbTablesOpen(tag)->ownerId(), block->objectId());
  qedbblock::appendEntity(block.get(), make<BlocksEntity>().get());
  EXPECT_TRUE(qedbblock::hasAttributeDefinitions(block.get()));

  QeSmartPtr<QeDbBlockTableRecord> ms = addBlock(u"*Model_Space");
  qedbblock::setLayoutId(ms.get(), table->objectId());  // any id marks a layout
  // The same append that set the flag on Door leaves it off here, because a record with a layout
  // id is not an ordinary block.
  qedbblock::appendEntity(ms.get(), make<BlocksAttDef>().get());
  EXPECT_FALSE(qedbblock::hasAttributeDefinitions(ms.get()));

  // The four refusals are a null pointer, an object that is no entity, a block marker, which has
  // its own place in the record, and an entity that already belongs to a block.
  EXPECT_EQ(tablesErrorCode([&] { qedbblock::appendEntity(block.get(), nullptr); }), 20);
  EXPECT_EQ(tablesErrorCode([&] { qedbblock::appendEntity(block.get(), make<BlocksPlainObject>().get()); }), 25);
  EXPECT_EQ(tablesErrorCode([&] { qedbblock::appendEntity(block.get(), make<BlocksBlockBegin>().get()); }), 25);
  QeDbObjectPtr again = qedbTablesOpen(tag, QeDb::kForWrite);
  EXPECT_EQ(tablesErrorCode([&] { qedbblock::appendEntity(block.get(), again.get()); }), 31);
}

TEST_F(BlockRecord, IteratesInListOrderSkippingErasedEntities) {
  QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"Door");
  std::vector<QeDbObjectId> ids;
  for (int i = 0; i < 4; ++i) ids.push_back(qedbblock::appendEntity(block.get(), make<BlocksEntity>().get()));
  qedbTablesOpen(ids[1], QeDb::kForWrite)->setErased(true);
  // This block has no draw-order table, so asking for draw order has to give the same walk as list
  // order.
  for (bool drawOrder : {false, true}) {
    std::vector<QeDbObjectId> seen;
    for (auto it = qedbblock::makeIterator(block.get(), true, true, drawOrder); !it->done(); it->step())
      seen.push_back(it->objectId());
    EXPECT_EQ(seen, (std::vector<QeDbObjectId>{ids[0], ids[2], ids[3]}));
  }
  std::vector<QeDbObjectId> backward;
  // step takes its own direction and its own choice about erased entities. They have to match what
  // the iterator was made with, or the walk would turn round or skip ids[1].
  for (auto it = qedbblock::makeIterator(block.get(), false, false); !it->done(); it->step(false, false))
    backward.push_back(it->objectId());
  EXPECT_EQ(backward, (std::vector<QeDbObjectId>{ids[3], ids[2], ids[1], ids[0]}));
  auto it = qedbblock::makeIterator(block.get());
  // A seek moves the iterator and answers whether it found a place, so the entity can be asked for
  // straight away.
  EXPECT_TRUE(it->seek(ids[2]));
  EXPECT_EQ(it->entity()->objectId(), ids[2]);
}

// In draw order an entity takes the place of its sort handle (after the
// entity whose own handle that is); a missing or foreign table leaves the
// list order; entities that come and go are placed again.
TEST_F(BlockRecord, DrawOrderFollowsTheBlocksSortentsTable) {
  // The class is registered for the whole process and an earlier test may have done it, so it is
  // registered only when its descriptor is still missing.
  if (!QeDbSortentsTable::desc()) qedbSortentsInitClasses();
  QeSmartPtr<QeDbBlockTableRecord> plan = addBlock(u"Plan");
  std::vector<QeDbObjectId> ids;
  for (int i = 0; i < 3; ++i) ids.push_back(qedbblock::appendEntity(plan.get(), make<BlocksEntity>().get()));
  auto order = [](QeDbBlockTableRecord* block, bool sorted) {
    std::vector<QeDbObjectId> seen;
    for (auto it = qedbblock::makeIterator(block, true, true, sorted); !it->done(); it->step())
      seen.push_back(it->objectId());
    return seen;
  };
  // The last argument says whether a missing table is to be made. With false the call only looks,
  // and a block without a table gives null.
  EXPECT_FALSE(qedbblock::drawOrderTable(plan.get(), false));
  {
    QeSmartPtr<QeDbSortentsTable> sortents = qedbblock::drawOrderTable(plan.get(), true);
    ASSERT_TRUE(sortents);
    EXPECT_EQ(sortents->blockId(), plan->objectId());
    // The third entity now sorts by the first one's handle. The keys are h0, h1, h0, and in the
    // tie the entity whose own handle it is goes first, so the order is 0, 2, 1. The table is
    // closed at the end of this scope, before the walks.
    sortents->setSortHandle(ids[2], ids[0].handle().value());
  }
  EXPECT_TRUE(qedbblock::drawOrderTable(plan.get(), false));
  EXPECT_EQ(order(plan.get(), true), (std::vector<QeDbObjectId>{ids[0], ids[2], ids[1]}));
  EXPECT_EQ(order(plan.get(), false), ids);

  // One entity out and one in, the count as before: the order is built again.
  QeSmartPtr<QeDbBlockTableRecord> other = addBlock(u"Other");
  const QeDbObjectId moved = qedbblock::appendEntity(other.get(), make<BlocksEntity>().get());
  // The move takes ids[2] out of plan, and the next one brings `moved` in, so plan still has three
  // entities. A check of the count alone would miss the change.
  ASSERT_EQ(qedbblock::takeOverEntities(other.get(), {ids[2]}), 0);
  ASSERT_EQ(qedbblock::takeOverEntities(plan.get(), {moved}), 0);
  // `moved` has no entry in the table and sorts by its own handle. That was given out after those
  // of the other entities, so it comes last.
  EXPECT_EQ(order(plan.get(), true), (std::vector<QeDbObjectId>{ids[0], ids[1], moved}));

  // An entry of another class under the name: list order.
  QeSmartPtr<QeDbBlockTableRecord> odd = addBlock(u"Odd");
  const QeDbObjectId first = qedbblock::appendEntity(odd.get(), make<BlocksEntity>().get());
  const QeDbObjectId second = qedbblock::appendEntity(odd.get(), make<BlocksEntity>().get());
  odd->createExtensionDictionary();
  {
    QeDbObjectPtr dictionary = odd->extensionDictionaryId().openObjectOrThrow(QeDb::kForWrite);
    QeDbDictionaryPtr notATable = QeDbDictionary::createObject();
    // A plain dictionary goes in under the name where the draw-order table is looked up. The class
    // of the entry has to be checked before it is used as a table.
    QeDbDictionary::cast(dictionary.get())->putByName(QeString(u"ACAD_SORTENTS"), notATable.get());
  }
  EXPECT_EQ(order(odd.get(), true), (std::vector<QeDbObjectId>{first, second}));
  EXPECT_FALSE(qedbblock::drawOrderTable(odd.get(), false));
}

// While the block stays open one entity leaves (its append undone) and
// another joins, the count as before: the next start of an iterator, new
// or not, walks the block as it is now.
TEST_F(BlockRecord, DrawOrderIsBuiltAgainAfterAnyChangeOfTheEntityList) {
  if (!QeDbSortentsTable::desc()) qedbSortentsInitClasses();
  QeSmartPtr<QeDbBlockTableRecord> plan = addBlock(u"Plan");
  const QeDbObjectId a = qedbblock::appendEntity(plan.get(), make<BlocksEntity>().get());
  const QeDbObjectId b = qedbblock::appendEntity(plan.get(), make<BlocksEntity>().get());
  // The block needs a table of its own, or the iterators below would just walk the list and the
  // test would not reach the sorted order.
  ASSERT_TRUE(qedbblock::drawOrderTable(plan.get(), true));
  // The walk leaves the iterator at its end, so it has to be started again before a second walk.
  auto walk = [](QeDbBlockEntityIterator* it) {
    std::vector<QeDbObjectId> seen;
    for (; !it->done(); it->step()) seen.push_back(it->objectId());
    return seen;
  };
  QeDbBlockEntityIteratorPtr first = qedbblock::makeIterator(plan.get(), true, true, true);
  EXPECT_EQ(walk(first.get()), (std::vector<QeDbObjectId>{a, b}));

  QeStaticRxObject<QeDbCopyFiler> undo(db.get(), QeDbFilerType::kUndo);
  // An append's undo record is its code followed by the attribute definition flag as it was
  // before. Applying it takes the last entity, b, off the list.
  undo.wrInt16(QeDbBlockUndo::kAppend);
  undo.wrBool(false);
  undo.rewind();
  plan->applyUndoRecord(&undo, QeDbBlockTableRecord::desc());
  const QeDbObjectId c = qedbblock::appendEntity(plan.get(), make<BlocksEntity>().get());
  // The list has two entries as before but other contents, which is the state both walks below
  // must show.
  ASSERT_EQ(impl(plan.get())->entities, (std::vector<QeDbObjectId>{a, c}));

  QeDbBlockEntityIteratorPtr second = qedbblock::makeIterator(plan.get(), true, true, true);
  EXPECT_EQ(walk(second.get()), (std::vector<QeDbObjectId>{a, c}));
  // This iterator was made before the change and ran to its end, so starting it again has to build
  // the order anew.
  first->start();
  EXPECT_EQ(walk(first.get()), (std::vector<QeDbObjectId>{a, c}));
}

// The block's draw-order iterator is the sorted one: a seek of an entity
// that is not in the block answers success at the place its key would have,
// a null id seeks the first entity, and it restarts anywhere either way.
TEST_F(BlockRecord, DrawOrderIteratorSeeksByKeyAndRestarts) {
  if (!QeDbSortentsTable::desc()) qedbSortentsInitClasses();
  QeSmartPtr<QeDbBlockTableRecord> plan = addBlock(u"Plan");
  QeSmartPtr<QeDbBlockTableRecord> other = addBlock(u"Other");
  const QeDbObjectId a = qedbblock::appendEntity(plan.get(), make<BlocksEntity>().get());
  // The outsider is made between a and c, so its handle, which is its sort key, lies between
  // theirs.
  const QeDbObjectId outsider = qedbblock::appendEntity(other.get(), make<BlocksEntity>().get());
  const QeDbObjectId c = qedbblock::appendEntity(plan.get(), make<BlocksEntity>().get());
  const QeDbObjectId d = qedbblock::appendEntity(plan.get(), make<BlocksEntity>().get());
  ASSERT_TRUE(qedbblock::drawOrderTable(plan.get(), true));
  QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(plan.get(), true, true, true);
  EXPECT_TRUE(it->seek(outsider));
  // The key of the outsider is not in the order. The seek stops at the next greater one, which is
  // that of c.
  EXPECT_EQ(it->objectId(), c);
  EXPECT_TRUE(it->seek(QeDbObjectId()));
  EXPECT_EQ(it->objectId(), a);
  // The restart goes backward from the last entity. The walk gives d, c, a, and the outsider does
  // not turn up although it was sought before.
  it->restartAt(d, false, true);
  std::vector<QeDbObjectId> backward;
  for (; !it->done(); it->step(false)) backward.push_back(it->objectId());
  EXPECT_EQ(backward, (std::vector<QeDbObjectId>{d, c, a}));
}

// Names under external-reference naming: references keep theirs (an
// overlay is renamed only for kinds 1 and 4), anonymous blocks take "|REF"
// when inserted, others go through the record rule; the full name follows.
TEST_F(BlockRecord, ExternalReferenceNamingRules) {
  struct Case {
    const char16_t* name;
    std::uint8_t flags;
    int kind;  // the hook's mode argument
    // What the hook returns. It does not say that the name changed: the last row answers true and
    // keeps "*U".
    bool answer;
    const char16_t* shortAfter;
  };
  const std::uint8_t xref = QeDbBlockFlags::kExternalReference;
  // An overlay carries both bits, so a test for the reference bit alone matches overlays too.
  const std::uint8_t overlay = QeDbBlockFlags::kExternalReference | QeDbBlockFlags::kOverlay;
  // "Door" from "Site" becomes "Site|Door" under kind 3. The overlay goes through the same kind
  // unchanged and under kind 4 becomes "Site$0$Ov2".
  const Case cases[] = {
      {u"Door", 0, 3, true, u"Site|Door"},
      {u"Xr", xref, 3, false, u"Xr"},
      {u"Ov", overlay, 3, false, u"Ov"},
      {u"Ov2", overlay, 4, true, u"Site$0$Ov2"},
      {u"*U", QeDbBlockFlags::kAnonymous, 3, true, u"*U|REF"},
      {u"*U", QeDbBlockFlags::kAnonymous, 4, true, u"*U"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QeString(c.name).toUtf8() + " " + std::to_string(c.kind));
    // Blocks of earlier rows stay in the table, which is why the two overlays have different
    // names. The anonymous ones may share "*U" because the table numbers them.
    QeSmartPtr<QeDbBlockTableRecord> block = addBlock(c.name);
    impl(block.get())->setFlag(c.flags, true);
    EXPECT_EQ(impl(block.get())->mangleName(4, c.kind, QeString(c.name), 0, QeString(u"Site")), c.answer);
    EXPECT_EQ(qedbblock::shortName(block.get()), QeString(c.shortAfter));
    // The full name is set along with the short one. For "*U" this means that the number given by
    // the table is gone from it.
    EXPECT_EQ(block->getName(), QeString(c.shortAfter));
  }
}

// Binding a reference records its clone against the block of the bind.
TEST_F(BlockRecord, BindingAReferenceRecordsItAgainstTheContextBlock) {
  QeDbDatabasePtr other(new QeDbDatabase(), kQeAdoptRef);
  QeSmartPtr<QeDbBlockTable> otherTable = QeDbBlockTable::createObject();
  // The fixed id is how a database finds its block table, so the second drawing needs it set
  // before a block can be looked up there.
  other->setFixedId(QeDbDatabase::kBlockTable, other->addObject(otherTable.get()));
  QeSmartPtr<QeDbBlockTableRecord> source = QeDbBlockTableRecord::createObject();
  source->setName(QeString(u"Remote"));
  const QeDbObjectId sourceId = otherTable->add(source.get());
  // The source record and its table are closed so that the bind can open the source by its id and
  // read the name.
  source.release();
  otherTable.release();

  QeSmartPtr<QeDbBlockTableRecord> host = addBlock(u"Host");
  QeSmartPtr<QeDbBlockTableRecord> clone = addBlock(u"Clone");
  impl(clone.get())->setFlag(QeDbBlockFlags::kExternalReference, true);
  QeDbIdMapping idMap(other.get(), db.get());
  // The context object is the block the bind works for. It is the one whose nested list gets the
  // clone's id.
  idMap.setContextObjectId(host->objectId());
  QeDbIdMapping result(other.get(), db.get());
  QeDbIdPair pair(sourceId, clone->objectId(), true, true);
  impl(clone.get())->bindXrefName(clone.get(), pair, idMap, result);
  // The new name comes from the source in the other database and not from the clone, which was
  // called "Clone".
  EXPECT_EQ(clone->getName(), QeString(u"Remote"));
  EXPECT_EQ(qedbblock::nestedReferenceIds(host.get()), std::vector<QeDbObjectId>{clone->objectId()});

  // An ordinary block is only renamed.
  QeSmartPtr<QeDbBlockTableRecord> plain = addBlock(u"Plain");
  QeDbIdPair plainPair(sourceId, plain->objectId(), true, true);
  impl(plain.get())->bindXrefName(plain.get(), plainPair, idMap, result);
  // The list still has the one entry from the first bind. The plain block went through the same
  // call with the same context, but it lacks the reference flag.
  EXPECT_EQ(qedbblock::nestedReferenceIds(host.get()).size(), 1u);
}

TEST_F(BlockRecord, AnAttachedDrawingIsIteratedAsItsModelSpace) {
  QeSmartPtr<QeDbBlockTableRecord> xref = addBlock(u"Site");
  impl(xref.get())->setFlag(QeDbBlockFlags::kExternalReference, true);
  // With no database attached there is nothing to walk, and the iterator is done at once instead
  // of failing.
  EXPECT_TRUE(qedbblock::makeIterator(xref.get())->done());

  QeDbDatabasePtr other(new QeDbDatabase(), kQeAdoptRef);
  QeSmartPtr<QeDbBlockTable> otherTable = QeDbBlockTable::createObject();
  other->setFixedId(QeDbDatabase::kBlockTable, other->addObject(otherTable.get()));
  QeSmartPtr<QeDbBlockTableRecord> otherModel = QeDbBlockTableRecord::createObject();
  // The walk looks up the model space of the attached drawing, so that drawing needs a block table
  // with a record of this name.
  otherModel->setName(QeString(u"*Model_Space"));
  otherTable->add(otherModel.get());
  const QeDbObjectId line = qedbblock::appendEntity(otherModel.get(), make<BlocksEntity>().get());
  otherModel.release();
  otherTable.release();

  qedbblock::setXrefDatabase(xref.get(), other.get());
  EXPECT_EQ(qedbblock::xrefStatus(xref.get()), 1);
  auto it = qedbblock::makeIterator(xref.get());
  ASSERT_FALSE(it->done());
  // The id belongs to the other database, so a walk over a reference can give ids from outside the
  // host drawing.
  EXPECT_EQ(it->objectId(), line);
  // Passing null detaches the drawing. The status goes from 1 to 3 and the walk is empty again.
  qedbblock::setXrefDatabase(xref.get(), nullptr);
  EXPECT_EQ(qedbblock::xrefStatus(xref.get()), 3);
  EXPECT_TRUE(qedbblock::makeIterator(xref.get())->done());
}

// Drawings attached as external references are opened along with their
// host, so they follow its locking mode; the pinned-only mode of a load is
// the host's alone.
TEST_F(BlockRecord, AttachedDrawingsFollowTheThreadingModeOfTheirHost) {
  QeDbDatabasePtr first(new QeDbDatabase(), kQeAdoptRef);
  QeDbDatabasePtr second(new QeDbDatabase(), kQeAdoptRef);
  QeSmartPtr<QeDbBlockTableRecord> site = addBlock(u"Site");
  QeSmartPtr<QeDbBlockTableRecord> plan = addBlock(u"Plan");
  for (auto* record : {site.get(), plan.get()}) impl(record)->setFlag(QeDbBlockFlags::kExternalReference, true);
  qedbblock::setXrefDatabase(site.get(), first.get());
  qedbblock::setXrefDatabase(plan.get(), second.get());
  // The records and the table are closed before the mode changes, so that nothing in the host
  // stays open across it.
  site.release();
  plan.release();
  table.release();

  EXPECT_EQ(db->setMultiThreadMode(1), 0);
  EXPECT_EQ(first->multiThreadMode(), 1);
  EXPECT_EQ(second->multiThreadMode(), 1);
  EXPECT_EQ(db->setMultiThreadMode(0), 0);
  EXPECT_EQ(first->multiThreadMode(), 0);
  EXPECT_EQ(second->multiThreadMode(), 0);
  // Mode 2 answers 1 instead of 0, and the attached drawings keep mode 0.
  EXPECT_EQ(db->setMultiThreadMode(2), 1);
  EXPECT_EQ(first->multiThreadMode(), 0);
  EXPECT_EQ(second->multiThreadMode(), 0);
  db->setMultiThreadMode(0);

  // The fixture's table was released above, so it is opened again to reach both records and detach
  // their drawings.
  table = QeDbBlockTable::cast(db->blockTableId().openObjectOrThrow(QeDb::kForWrite).get());
  for (const char16_t* name : {u"Site", u"Plan"})
    qedbblock::setXrefDatabase(openBlock(table->getIdAt(QeString(name))).get(), nullptr);
}

TEST_F(BlockRecord, XrefStatusFollowsStateAndReferences) {
  QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"Plain");
  // A block without the reference flag has status 0, whatever else is set. The steps below change
  // one thing at a time, so each new status has one cause.
  EXPECT_EQ(qedbblock::xrefStatus(block.get()), 0);
  impl(block.get())->setFlag(QeDbBlockFlags::kExternalReference, true);
  EXPECT_EQ(qedbblock::xrefStatus(block.get()), 3);
  // One entry in the reference list is enough to move the status from 3 to 5.
  qedbblock::addBlockReference(block.get(), table->objectId());
  EXPECT_EQ(qedbblock::xrefStatus(block.get()), 5);
  impl(block.get())->setState(QeDbBlockState::kNotFound, true);
  EXPECT_EQ(qedbblock::xrefStatus(block.get()), 4);
  // A new path clears the not-found state, since the old search result no longer applies, and the
  // status falls back from 4 to 5.
  qedbblock::setXrefPath(block.get(), QeString(u"other/site.dwg"));
  EXPECT_EQ(qedbblock::xrefStatus(block.get()), 5);
  // Unloaded wins over the reference list: the entry is still there, but the status is 2.
  qedbblock::setUnloaded(block.get(), true);
  EXPECT_EQ(qedbblock::xrefStatus(block.get()), 2);
}

TEST_F(BlockRecord, MarkersAreMadeOnDemandAndOwnedByTheRecord) {
  QeSmartPtr<QeDbBlockTableRecord> loose = newBlock(u"Loose");
  // A record outside the database cannot own a marker, so the call gives null instead of making
  // one.
  EXPECT_FALSE(qedbblock::openBlockBegin(loose.get()));
  QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"Door");
  QeDbObjectPtr begin = qedbblock::openBlockBegin(block.get());
  ASSERT_TRUE(begin);
  EXPECT_EQ(begin->ownerId(), block->objectId());
  EXPECT_TRUE(BlocksBlockBegin::cast(begin.get()));
  const QeDbObjectId first = begin->objectId();
  // The marker is released before it is asked for again. The same id the second time shows that it
  // was found and not made anew.
  begin.release();
  EXPECT_EQ(qedbblock::openBlockBegin(block.get())->objectId(), first);
  QeDbObjectPtr end = qedbblock::openBlockEnd(block.get());
  ASSERT_TRUE(end);
  EXPECT_TRUE(BlocksBlockEnd::cast(end.get()));
  // The markers are never in the entity list.
  EXPECT_TRUE(qedbblock::makeIterator(block.get(), true, false)->done());
}

// Assigning one block to another gives it duplicates of the source's live
// entities in place of its own list; the source keeps its entities and each
// record its own markers.
TEST_F(BlockRecord, AssigningABlockDuplicatesTheSourcesLiveEntities) {
  QeSmartPtr<QeDbBlockTableRecord> source = addBlock(u"Door");
  const QeDbObjectId kept = qedbblock::appendEntity(source.get(), make<BlocksReference>().get());
  const QeDbObjectId gone = qedbblock::appendEntity(source.get(), make<BlocksAttDef>().get());
  const QeDbObjectId tag = qedbblock::appendEntity(source.get(), make<BlocksAttDef>().get());
  // The erased definition stays in the source's list, so the assignment has to pass over it by its
  // state.
  qedbTablesOpen(gone, QeDb::kForWrite)->setErased(true);
  const QeDbObjectId sourceBegin = qedbblock::openBlockBegin(source.get())->objectId();

  QeSmartPtr<QeDbBlockTableRecord> target = addBlock(u"Window");
  const QeDbObjectId own = qedbblock::appendEntity(target.get(), make<BlocksEntity>().get());
  const QeDbObjectId targetBegin = qedbblock::openBlockBegin(target.get())->objectId();
  target->assignFrom(source.get());

  std::vector<QeDbObjectId> copies;
  // The walk includes erased entities on purpose: a duplicate made of the erased definition would
  // show up as a third id.
  for (auto it = qedbblock::makeIterator(target.get(), true, false); !it->done(); it->step(true, false))
    copies.push_back(it->objectId());
  ASSERT_EQ(copies.size(), 2u);
  const QeDbObjectId originals[] = {kept, tag};
  for (std::size_t i = 0; i < copies.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(copies[i], originals[i]);
    QeDbObjectPtr copy = qedbTablesOpen(copies[i]);
    EXPECT_EQ(copy->ownerId(), target->objectId());
    // The ids differ but the classes match position by position, so the duplicates keep the order
    // of the source.
    EXPECT_EQ(copy->classDescriptor(), qedbTablesOpen(originals[i])->classDescriptor());
    EXPECT_EQ(qedbTablesOpen(originals[i])->ownerId(), source->objectId());
  }
  // The flag comes from the duplicated definition, as the target held only a plain entity before.
  EXPECT_TRUE(qedbblock::hasAttributeDefinitions(target.get()));
  EXPECT_EQ(qedbTablesOpen(own)->ownerId(), target->objectId()) << "left out of the list, not erased or moved";
  EXPECT_FALSE(own.isErased());
  // The source's list is unchanged, with the erased entry still in its place.
  EXPECT_EQ(impl(source.get())->entities, (std::vector<QeDbObjectId>{kept, gone, tag}));
  EXPECT_EQ(qedbblock::openBlockBegin(target.get())->objectId(), targetBegin);
  EXPECT_EQ(qedbblock::openBlockBegin(source.get())->objectId(), sourceBegin);
}

TEST_F(BlockRecord, TakeOverEntitiesChecksEverythingBeforeMoving) {
  QeSmartPtr<QeDbBlockTableRecord> from = addBlock(u"From");
  QeSmartPtr<QeDbBlockTableRecord> to = addBlock(u"To");
  const QeDbObjectId a = qedbblock::appendEntity(from.get(), make<BlocksEntity>().get());
  const QeDbObjectId b = qedbblock::appendEntity(from.get(), make<BlocksEntity>().get());
  QeDbObjectPtr beginMarker = qedbblock::openBlockBegin(from.get());
  const QeDbObjectId begin = beginMarker->objectId();
  beginMarker.release();
  // The valid id stands first in the request. If entities moved one by one as they were checked, a
  // would already have left when the marker is refused.
  EXPECT_EQ(qedbblock::takeOverEntities(to.get(), {a, begin}), eQeIllegalEntityType);
  EXPECT_EQ(qedbTablesOpen(a)->ownerId(), from->objectId());
  EXPECT_EQ(qedbblock::takeOverEntities(to.get(), {a, table->objectId()}), eQeObjectToMoveNotEntity);

  QeDbDatabasePtr other(new QeDbDatabase(), kQeAdoptRef);
  // The stranger gets an owner in its own database, so being in another database is what the call
  // objects to.
  QeSmartPtr<QeDbBlockTableRecord> foreignOwner = QeDbBlockTableRecord::createObject();
  other->addObject(foreignOwner.get());
  QeSmartPtr<BlocksEntity> stranger = make<BlocksEntity>();
  other->addObject(stranger.get(), foreignOwner->objectId());
  const QeDbObjectId strangerId = stranger->objectId();
  stranger.release();
  EXPECT_EQ(qedbblock::takeOverEntities(to.get(), {a, strangerId}), eQeWrongDatabase);
  // The target has to be in a database itself, because the entities moved need an owner id.
  EXPECT_EQ(qedbblock::takeOverEntities(newBlock(u"Loose").get(), {a}), eQeBlockTableRecordNotResident);

  ASSERT_EQ(qedbblock::takeOverEntities(to.get(), {b, a}), 0);
  EXPECT_EQ(qedbTablesOpen(a)->ownerId(), to->objectId());
  EXPECT_TRUE(impl(from.get())->entities.empty());
  // The entities join in the order of the request, b before a, and not in the order they had in
  // the old block.
  EXPECT_EQ(impl(to.get())->entities, (std::vector<QeDbObjectId>{b, a}));
}

TEST_F(BlockRecord, RemovedReferencesLeaveNullEntriesThatStillCount) {
  QeSmartPtr<QeDbBlockTableRecord> door = addBlock(u"Door");
  QeSmartPtr<QeDbBlockTableRecord> room = addBlock(u"Room");
  QeSmartPtr<QeDbBlockTableRecord> house = addBlock(u"House");
  // A reference of Door inside Room, and one of Room inside House.
  const QeDbObjectId doorInRoom = qedbblock::appendEntity(room.get(), make<BlocksReference>().get());
  const QeDbObjectId roomInHouse = qedbblock::appendEntity(house.get(), make<BlocksReference>().get());
  // The registration takes ids and opens the blocks itself, so they cannot stay open for write
  // here.
  door->downgradeFromWrite();
  room->downgradeFromWrite();
  qedbblock::registerBlockReference(door->objectId(), doorInRoom);
  qedbblock::registerBlockReference(door->objectId(), doorInRoom);  // once only
  qedbblock::registerBlockReference(room->objectId(), roomInHouse);
  EXPECT_EQ(qedbblock::rawBlockReferenceIds(door.get()).size(), 1u);
  EXPECT_TRUE(qedbblock::hasBlockReferences(door.get()));
  EXPECT_TRUE(qedbblock::hasLiveBlockReferences(door.get()));
  // With false the call also follows the blocks that hold the references: Door is in Room and Room
  // is in House, so both inserts are listed. With true it stops at the direct one.
  EXPECT_EQ(qedbblock::blockReferenceIds(door.get(), false), (std::vector<QeDbObjectId>{doorInRoom, roomInHouse}));
  EXPECT_EQ(qedbblock::blockReferenceIds(door.get(), true), (std::vector<QeDbObjectId>{doorInRoom}));

  door.release();
  // The removal opens Door by its id too, so the pointer had to be released before, and Door is
  // opened again to look at the result.
  qedbblock::unregisterBlockReference(table->getIdAt(u"Door"), doorInRoom);
  door = openBlock(table->getIdAt(u"Door"), QeDb::kForRead);
  EXPECT_EQ(qedbblock::rawBlockReferenceIds(door.get()), (std::vector<QeDbObjectId>{QeDbObjectId()}));
  // This question counts entries, nulls included, so it still answers true for a list whose one
  // entry is null. The question about live references is the one that tells them apart.
  EXPECT_TRUE(qedbblock::hasBlockReferences(door.get()));
  // None of them live: a block written again may take it over.
  EXPECT_FALSE(qedbblock::hasLiveBlockReferences(door.get()));
  EXPECT_TRUE(qedbblock::blockReferenceIds(door.get(), false).empty());
}

// A clone enters only a dictionary by itself: a block reference that was
// not cloned does not take an attribute's clone into its list.
TEST_F(BlockRecord, ACloneEntersOnlyADictionaryByItself) {
  QeSmartPtr<QeDbBlockTableRecord> room = addBlock(u"Room");
  QeSmartPtr<BlocksReference> first = make<BlocksReference>();
  QeSmartPtr<BlocksReference> second = make<BlocksReference>();
  qedbblock::appendEntity(room.get(), first.get());
  qedbblock::appendEntity(room.get(), second.get());
  QeSmartPtr<QeDbAttribute> attribute = QeDbAttribute::createObject();
  // The attribute now belongs to the first reference, which is the owner its clone would be
  // expected to go with.
  first->appendAttribute(attribute.get());
  QeDbIdMapping map(db.get(), db.get());
  QeDbObjectPtr clone = attribute->deepClone(map);
  ASSERT_TRUE(clone);
  QeDbIdPair pair(attribute->objectId());
  // The lookup fills in the pair with the clone's id, which adoptClone needs to know what it is
  // handling.
  ASSERT_TRUE(map.compute(pair));
  // The second reference is an ordinary object and not a dictionary, so the clone is refused and
  // its owner stays as it was.
  EXPECT_EQ(tablesErrorCode([&] { clone->adoptClone(pair, second.get(), map); }), eQeInvalidOwnerObject);
  EXPECT_NE(clone->ownerId(), second->objectId());
}

// The reference graph: the root (the drawing) reaches the references the
// drawing makes, each reference its nested ones; blocks met through a live
// reference, and their nested references, are marked referenced.
TEST_F(BlockRecord, TheReferenceGraphFollowsLiveReferencesAndMarksThem) {
  QeSmartPtr<QeDbBlockTableRecord> room = addBlock(u"Room");
  QeSmartPtr<QeDbBlockTableRecord> site = addBlock(u"Site");
  QeSmartPtr<QeDbBlockTableRecord> unused = addBlock(u"Unused");
  QeSmartPtr<QeDbBlockTableRecord> pipes = addBlock(u"Pipes");  // after Site, which nests it
  for (QeDbBlockTableRecord* xref : {site.get(), unused.get(), pipes.get()})
    impl(xref)->setFlag(QeDbBlockFlags::kExternalReference, true);
  impl(unused.get())->setFlag(QeDbBlockFlags::kReferenced, true);  // stale: cleared
  // Site is not inserted for the sake of Pipes: the nesting is recorded as an id in Site's list,
  // and the graph reads it from there.
  qedbblock::addNestedReferenceId(site.get(), pipes->objectId());
  const QeDbObjectId siteInRoom = qedbblock::appendEntity(room.get(), make<BlocksReference>().get());
  // The ids are taken before the records are released. The registration and the graph both open
  // the records by id.
  const QeDbObjectId siteId = site->objectId(), unusedId = unused->objectId(), pipesId = pipes->objectId();
  room.release();
  site.release();
  unused.release();
  pipes.release();
  qedbblock::registerBlockReference(siteId, siteInRoom);
  qedbSetDatabaseFileName(db.get(), QeString(u"/plans/Site plan.dwg"));

  // The node classes as the database's start-up registers them.
  const ClassesForOneTest nodeClasses(QeDbXrefGraphNode::desc() != nullptr, &qedbGraphInitClasses,
                                      &qedbGraphUninitClasses);
  QeDbXrefGraph graph;
  graph.fill(db.get());
  auto* root = static_cast<QeDbXrefGraphNode*>(graph.rootNode());
  // The root takes its name from the drawing's file name, without the directory and the extension.
  EXPECT_EQ(root->name, QeString(u"Site plan"));
  EXPECT_EQ(root->data(), db.get());
  // The four nodes are the root and the three external references. Room is an ordinary block and
  // gets none, although it holds the insert of Site.
  ASSERT_EQ(graph.numNodes(), 4);
  QeDbXrefGraphNode* siteNode = graph.findNode(siteId);
  ASSERT_NE(siteNode, nullptr);
  EXPECT_EQ(siteNode->name, QeString(u"Site"));
  EXPECT_EQ(siteNode->status, 5);  // referenced, not resolved
  // Unused has no reference at all: the root does not reach it.
  EXPECT_EQ(root->outRefs(), (std::vector<QeDbGraphNode*>{siteNode}));
  // Pipes is reached from Site through the nested list, even though Pipes comes later in the
  // table. The nodes must therefore exist before the edges are drawn.
  EXPECT_EQ(siteNode->outRefs(), (std::vector<QeDbGraphNode*>{graph.findNode(pipesId)}));
  const auto referenced = [&](const QeDbObjectId& id) {
    return impl(openBlock(id, QeDb::kForRead).get())->hasFlag(QeDbBlockFlags::kReferenced);
  };
  EXPECT_TRUE(referenced(siteId));
  EXPECT_TRUE(referenced(pipesId));  // through Site
  EXPECT_FALSE(referenced(unusedId));
  // Pipes has no insert of its own. It is status 5 because Site is referenced and nests it.
  EXPECT_EQ(graph.findNode(pipesId)->status, 5);

  // A null database is refused with an error code before anything is read from it.
  EXPECT_EQ(tablesErrorCode([&] { graph.fill(nullptr); }), 122);

  // The nodes are made through their registered class.
  EXPECT_EQ(root->classDescriptor(), FindRxClass(u"QeDbXrefGraphNode"));
  EXPECT_TRUE(root->classDescriptor()->inheritsFrom(QeDbGraphNode::desc()));
  // With the node classes gone the graph has no class to make its nodes from, and filling it
  // throws.
  qedbGraphUninitClasses();
  QeDbXrefGraph without;
  EXPECT_EQ(tablesErrorCode([&] { without.fill(db.get()); }), eQeNotInitializedYet);
  // The classes are registered again so that the test ends in the state that the guard object
  // above set up.
  qedbGraphInitClasses();
}

TEST_F(BlockRecord, NestedReferenceIdsKeepTheirOrder) {
  QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"Site");
  const QeDbObjectId a = table->objectId();
  const QeDbObjectId b = block->objectId();
  qedbblock::addNestedReferenceId(block.get(), a);
  qedbblock::addNestedReferenceId(block.get(), b);
  // The same id may be listed twice, so the list is a, b, a at this point.
  qedbblock::addNestedReferenceId(block.get(), a);
  // The removal takes the first match only and closes the gap, which leaves b, a. This differs
  // from block references, where a null stays behind.
  qedbblock::removeNestedReferenceId(block.get(), a);
  EXPECT_EQ(qedbblock::nestedReferenceIds(block.get()), (std::vector<QeDbObjectId>{b, a}));
  // A null id is not in the list, and removing it has to pass without an error.
  qedbblock::removeNestedReferenceId(block.get(), QeDbObjectId());
  qedbblock::clearNestedReferenceIds(block.get());
  EXPECT_TRUE(qedbblock::nestedReferenceIds(block.get()).empty());
}

TEST_F(BlockRecord, RepresentationChainsThatComeBackDoNotRecurse) {
  // Extended data are filed under an application's name, so the names have to be registered in the
  // database before data are set.
  for (const char16_t* app : {u"AcDbBlockRepBTag", u"AcadAnnotative"}) db->addRegAppName(QeString(app));
  QeSmartPtr<QeDbBlockTableRecord> a = addBlock(u"*U");
  QeSmartPtr<QeDbBlockTableRecord> b = addBlock(u"*U");
  const auto tag = tagAsRepresentationOf;
  tag(a.get(), b.get());
  // The tags now form a ring, a to b and back to a. The question has to end there with no answer
  // found, so the result is false.
  tag(b.get(), a.get());
  EXPECT_FALSE(qedbblock::isAnnotative(a.get()));
  // B says annotative through its own data; A answers for it. The flag is
  // the item after the layout version.
  QeResBufPtr chain = QeResBuf::newString(1001, QeString(u"AcadAnnotative"));
  QeResBufPtr text = QeResBuf::newString(1000, QeString(u"AnnotativeData"));
  QeResBufPtr open = QeResBuf::newString(1002, QeString(u"{"));
  QeResBufPtr version = QeResBuf::newInt16(1070, 1);
  QeResBufPtr flag = QeResBuf::newInt16(1070, 1);
  QeResBufPtr close = QeResBuf::newString(1002, QeString(u"}"));
  // The chain is linked from its end to its start, so the links to an item's successors are in
  // place before the item itself is attached.
  flag->setNext(close.get());
  version->setNext(flag.get());
  open->setNext(version.get());
  text->setNext(open.get());
  chain->setNext(text.get());
  QeSmartPtr<QeDbBlockTableRecord> plain = addBlock(u"Plain");
  // The data go on Plain. The block b gets no annotative data of its own and will point to Plain.
  plain->setExtendedData(chain.get());
  EXPECT_TRUE(qedbblock::isAnnotative(plain.get()));
  tag(b.get(), plain.get());
  // The answer comes over two steps, from a to b and from b to Plain, so following a single tag
  // would not be enough.
  EXPECT_TRUE(qedbblock::isAnnotative(a.get()));
}

// The flag is the item after the layout version, as drawings hold it (their
// texts and hatches carry 1070 1 then 1070 0 when not annotative); the
// decomposition data answers only for a record with no annotative data. A
// representation block answers with the block it stands for.
TEST_F(BlockRecord, AnnotativeFlagIsTheItemAfterTheLayoutVersion) {
  const char16_t* const kAnnotative = u"AcadAnnotative";
  const char16_t* const kDecomposition = u"AcadAnnotativeDecomposition";
  for (const char16_t* app : {u"AcDbBlockRepBTag", kAnnotative, kDecomposition}) db->addRegAppName(QeString(app));
  // -1: no data of the application; 2: the chain ends at the layout version.
  struct Case {
    int annotative;
    int decomposition;
    bool expected;
  };
  // In the row 0, 1 the annotative data say no and the decomposition data are not asked. In the
  // row 2, 1 the annotative data break off before the flag, which still counts as having them, so
  // the result is false.
  const Case cases[] = {
      {0, -1, false}, {1, -1, true}, {-1, 0, false}, {-1, 1, true},
      {0, 1, false},  {1, 0, true},  {2, 1, false},
  };
  auto setData = [](QeDbObject* object, const char16_t* app, int flag) {
    // A chain with nothing after the application's name removes the data. The same block serves
    // all the rows, so what the row before left has to go first.
    object->setExtendedData(QeResBuf::newString(1001, QeString(app)).get());
    if (flag < 0) return;
    QeResBufPtr head = QeResBuf::newString(1001, QeString(app));
    std::vector<QeResBufPtr> items{QeResBuf::newString(1000, QeString(u"AnnotativeData")),
                                   QeResBuf::newString(1002, QeString(u"{")), QeResBuf::newInt16(1070, 1)};
    // For a flag of 2 neither the flag nor the closing brace is added, and the chain ends at the
    // layout version.
    if (flag < 2) {
      items.push_back(QeResBuf::newInt16(1070, static_cast<int16_t>(flag)));
      items.push_back(QeResBuf::newString(1002, QeString(u"}")));
    }
    QeResBuf* tail = head.get();
    for (const QeResBufPtr& item : items) {
      tail->setNext(item.get());
      // The last item is remembered, so each new one is joined at the end and the order of the
      // vector is kept.
      tail = item.get();
    }
    object->setExtendedData(head.get());
  };
  QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"Door");
  QeSmartPtr<QeDbBlockTableRecord> representation = addBlock(u"*U");
  tagAsRepresentationOf(representation.get(), block.get());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.annotative) + " " + std::to_string(c.decomposition));
    setData(block.get(), kAnnotative, c.annotative);
    setData(block.get(), kDecomposition, c.decomposition);
    EXPECT_EQ(qedbblock::isAnnotative(block.get()), c.expected);
    // The representation is tagged once and gets no data of its own, so its answer has to follow
    // the block as the data change from row to row.
    EXPECT_EQ(qedbblock::isAnnotative(representation.get()), c.expected);
  }
}

// The block's own undo records, applied as a replay hands them over.
TEST_F(BlockRecord, UndoRecordsOfAppendAndReferenceRemoval) {
  QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"Door");
  const QeDbObjectId first = qedbblock::appendEntity(block.get(), make<BlocksEntity>().get());
  qedbblock::appendEntity(block.get(), make<BlocksAttDef>().get());
  ASSERT_TRUE(qedbblock::hasAttributeDefinitions(block.get()));
  QeStaticRxObject<QeDbCopyFiler> append(db.get(), QeDbFilerType::kUndo);
  append.wrInt16(QeDbBlockUndo::kAppend);
  // This is the attribute definition flag as it was before the append. The undo puts back this
  // value instead of searching the remaining entities.
  append.wrBool(false);
  append.rewind();
  block->applyUndoRecord(&append, QeDbBlockTableRecord::desc());
  EXPECT_EQ(impl(block.get())->entities, (std::vector<QeDbObjectId>{first}));
  EXPECT_FALSE(qedbblock::hasAttributeDefinitions(block.get()));

  qedbblock::addBlockReference(block.get(), table->objectId());
  qedbblock::addBlockReference(block.get(), block->objectId());
  // The first entry becomes null and keeps its position, which gives the undo a place to put the
  // id back.
  qedbblock::removeBlockReference(block.get(), table->objectId());
  QeStaticRxObject<QeDbCopyFiler> removal(db.get(), QeDbFilerType::kUndo);
  removal.wrInt16(QeDbBlockUndo::kRemoveReference);
  removal.wrSoftPointerId(table->objectId());
  // The record holds the removed id and its position, here 0. The id goes back into that place, so
  // the table's id is again first and not added at the end.
  removal.wrInt32(0);
  removal.rewind();
  block->applyUndoRecord(&removal, QeDbBlockTableRecord::desc());
  EXPECT_EQ(qedbblock::rawBlockReferenceIds(block.get()),
            (std::vector<QeDbObjectId>{table->objectId(), block->objectId()}));

  QeStaticRxObject<QeDbCopyFiler> bad(db.get(), QeDbFilerType::kUndo);
  // A code that is none of the block's own is refused with an error and not passed over.
  bad.wrInt16(77);
  bad.rewind();
  EXPECT_EQ(tablesErrorCode([&] { block->applyUndoRecord(&bad, QeDbBlockTableRecord::desc()); }), eQeInvalidInput);
}

// References joining a block in one step list as one at a time would, null
// ids left out; under undo each still writes its own records.
TEST_F(BlockRecord, ReferencesJoinInOneStepAsOneAtATime) {
  QeSmartPtr<QeDbBlockTableRecord> house = addBlock(u"House");
  // The null in the middle checks that it is left out without disturbing the order of its
  // neighbours.
  const std::vector<QeDbObjectId> refs = {qedbblock::appendEntity(house.get(), make<BlocksReference>().get()),
                                          QeDbObjectId(),
                                          qedbblock::appendEntity(house.get(), make<BlocksReference>().get())};
  const std::vector<QeDbObjectId> listed = {refs[0], refs[2]};
  for (const bool undoing : {false, true}) {
    SCOPED_TRACE(undoing ? "under undo" : "without undo");
    // The blocks of the first pass are still in the table, so the second pass needs other names.
    QeSmartPtr<QeDbBlockTableRecord> together = addBlock(undoing ? u"DoorU" : u"Door");
    QeSmartPtr<QeDbBlockTableRecord> apart = addBlock(undoing ? u"WindowU" : u"Window");
    QeStaticRxObject<QeDbUndoFilerImpl> undo(db.get());
    if (undoing) {
      db->setUndoFilerObject(&undo);
      db->setUndoRecording(true);
      undo.setMark(0);
    }
    // The count is taken after the blocks are made and recording is on, so only what the two ways
    // of adding write is compared.
    const int before = undo.recordCount();
    qedbblock::addBlockReferences(together.get(), refs);
    const int byStep = undo.recordCount() - before;
    for (const QeDbObjectId& id : refs) qedbblock::addBlockReference(apart.get(), id);
    // The count runs on, so the share of the first way is taken off: with 0 before, 2 after the
    // step and 4 at the end, both ways would have written 2.
    const int oneByOne = undo.recordCount() - before - byStep;
    if (undoing) {
      // The filer is a local object, so the database has to let go of it before the end of the
      // pass destroys it.
      db->setUndoRecording(false);
      db->setUndoFilerObject(nullptr);
    }
    EXPECT_EQ(qedbblock::rawBlockReferenceIds(together.get()), listed);
    EXPECT_EQ(qedbblock::rawBlockReferenceIds(apart.get()), listed);
    EXPECT_TRUE(qedbblock::hasBlockReferences(together.get()));
    EXPECT_EQ(byStep, oneByOne);
    if (undoing) {
      // Without this, two counts of 0 would pass as equal and the test would not show that
      // anything was recorded.
      EXPECT_GT(byStep, 0);
    }
  }
}
