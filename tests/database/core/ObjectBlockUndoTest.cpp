// Block records' own undo records written by real changes and replayed by an
// aborted transaction (not fed to the record by hand).

#include <algorithm>

#include "tests/database/tables/BlockTestSupport.h"

namespace {

// Changes block records inside a transaction, aborts it and checks that the entity list, the
// references and the attribute definition flag are back as they were. The helpers hand out ids
// rather than open objects, so a record is closed again when its helper returns and the next step
// opens it afresh. What a test sets up before startTransaction is the state that the abort must
// bring back.
class BlockUndo : public BlocksTest {
protected:
  // A block record added to the table and closed.
  QeDbObjectId closedBlock(const char16_t* name) {
    QeSmartPtr<QeDbBlockTableRecord> record = addBlock(name);
    return record->objectId();
  }
  // Block and entity are both closed on return. With attributeDefinition set, the entity is of the
  // kind that raises the block's attribute definition flag.
  QeDbObjectId appendClosed(const QeDbObjectId& blockId, bool attributeDefinition = false) {
    QeSmartPtr<QeDbBlockTableRecord> block = openBlock(blockId);
    QeDbObjectPtr entity;
    if (attributeDefinition)
      entity = make<BlocksAttDef>();
    else
      entity = make<BlocksEntity>();
    return qedbblock::appendEntity(block.get(), entity.get());
  }
  // Returns a copy of the list, which stays valid after the record opened here is closed.
  std::vector<QeDbObjectId> entitiesOf(const QeDbObjectId& blockId) {
    return impl(openBlock(blockId, QeDb::kForRead).get())->entities;
  }
  QeDbObjectId ownerOf(const QeDbObjectId& id) { return qedbTablesOpen(id, QeDb::kForRead)->ownerId(); }
};

TEST_F(BlockUndo, AbortTakesBackAppendsAndTheAttributeDefinitionFlag) {
  const QeDbObjectId door = closedBlock(u"Door");
  // Appended before the transaction starts, so it has to survive the abort.
  const QeDbObjectId first = appendClosed(door);
  db->startTransaction();
  const QeDbObjectId added = appendClosed(door);
  const QeDbObjectId tag = appendClosed(door, true);
  {
    QeSmartPtr<QeDbBlockTableRecord> block = openBlock(door, QeDb::kForRead);
    EXPECT_EQ(impl(block.get())->entities, (std::vector<QeDbObjectId>{first, added, tag}));
    EXPECT_TRUE(qedbblock::hasAttributeDefinitions(block.get()));
  }
  db->abortTransaction();
  EXPECT_EQ(db->numActiveTransactions(), 0);
  QeSmartPtr<QeDbBlockTableRecord> block = openBlock(door, QeDb::kForRead);
  EXPECT_EQ(impl(block.get())->entities, (std::vector<QeDbObjectId>{first}));
  // The tag was the block's one attribute definition, so the flag has to fall along with its
  // append.
  EXPECT_FALSE(qedbblock::hasAttributeDefinitions(block.get()));
}

// Disabled until the block record's move-in replay stops appending ids that
// the source block's own full record already restored: today the source
// block ends with every moved entity listed twice.
TEST_F(BlockUndo, AbortMovesTakenOverEntitiesBack) {
  const QeDbObjectId from = closedBlock(u"From");
  const QeDbObjectId to = closedBlock(u"To");
  const QeDbObjectId a = appendClosed(from);
  const QeDbObjectId b = appendClosed(from);
  const QeDbObjectId c = appendClosed(to);
  db->startTransaction();
  {
    QeSmartPtr<QeDbBlockTableRecord> target = openBlock(to);
    // The ids go in as b, a, the reverse of their order in the source; the target keeps the given
    // order behind its own c, hence {c, b, a}.
    ASSERT_EQ(qedbblock::takeOverEntities(target.get(), {b, a}), 0);
  }
  EXPECT_EQ(entitiesOf(to), (std::vector<QeDbObjectId>{c, b, a}));
  EXPECT_TRUE(entitiesOf(from).empty());
  db->abortTransaction();
  EXPECT_EQ(entitiesOf(to), (std::vector<QeDbObjectId>{c}));
  // The order of the returned entities is left open; the size check is needed beside the searches,
  // which a list with repeated ids would also pass.
  const std::vector<QeDbObjectId> back = entitiesOf(from);
  EXPECT_EQ(back.size(), 2u);
  EXPECT_NE(std::find(back.begin(), back.end(), a), back.end());
  EXPECT_NE(std::find(back.begin(), back.end(), b), back.end());
  EXPECT_EQ(ownerOf(a), from);
  EXPECT_EQ(ownerOf(b), from);
}

TEST_F(BlockUndo, AbortRestoresReferencesAndTheSavedEntityList) {
  const QeDbObjectId door = closedBlock(u"Door");
  const QeDbObjectId window = closedBlock(u"Window");
  const QeDbObjectId first = appendClosed(door);
  {
    QeSmartPtr<QeDbBlockTableRecord> block = openBlock(door);
    qedbblock::addBlockReference(block.get(), window);
  }
  db->startTransaction();
  {
    QeSmartPtr<QeDbBlockTableRecord> block = openBlock(door);
    qedbblock::removeBlockReference(block.get(), window);
    // The table's id merely serves as a second id that differs from window.
    qedbblock::addBlockReference(block.get(), table->objectId());
    // The list has to be recorded while it still holds first; after clearEntities there would be
    // nothing left to save.
    qedbblock::recordEntityListForUndo(block.get());
    qedbblock::clearEntities(block.get());
  }
  {
    QeSmartPtr<QeDbBlockTableRecord> block = openBlock(door, QeDb::kForRead);
    EXPECT_TRUE(impl(block.get())->entities.empty());
    EXPECT_EQ(qedbblock::rawBlockReferenceIds(block.get()).back(), table->objectId());
  }
  db->abortTransaction();
  QeSmartPtr<QeDbBlockTableRecord> block = openBlock(door, QeDb::kForRead);
  EXPECT_EQ(impl(block.get())->entities, (std::vector<QeDbObjectId>{first}));
  std::vector<QeDbObjectId> references;
  // The raw list can hold null ids, so the comparison takes the others only.
  for (const QeDbObjectId& id : qedbblock::rawBlockReferenceIds(block.get()))
    if (!id.isNull()) references.push_back(id);
  EXPECT_EQ(references, (std::vector<QeDbObjectId>{window}));
}

// Nested transactions: aborting the inner one keeps the outer one's changes.
TEST_F(BlockUndo, InnerAbortKeepsTheOuterAppend) {
  const QeDbObjectId door = closedBlock(u"Door");
  db->startTransaction();
  const QeDbObjectId outer = appendClosed(door);
  db->startTransaction();
  appendClosed(door);
  db->abortTransaction();
  // The inner abort removes the second append and leaves the outer transaction open, so its own
  // abort below can still empty the block.
  EXPECT_EQ(entitiesOf(door), (std::vector<QeDbObjectId>{outer}));
  db->abortTransaction();
  EXPECT_TRUE(entitiesOf(door).empty());
}

}  // namespace
