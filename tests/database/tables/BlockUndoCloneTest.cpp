#include "tests/database/tables/BlockTestSupport.h"

#include "database/core/QeDbCopyFiler.h"
#include "database/core/QeDbIdMapping.h"
#include "database/tables/QeDbXrefOperations.h"

using BlockListUndo = BlocksTest;

// Undo of a wholesale change of the list: the recorded list comes back as it
// was, an attached external-reference drawing is let go.
TEST_F(BlockListUndo, UndoOfTheWholeListPutsItBack) {
  QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"Listed");
  const QeDbObjectId a = qedbblock::appendEntity(block.get(), make<BlocksEntity>().get());
  const QeDbObjectId b = qedbblock::appendEntity(block.get(), make<BlocksEntity>().get());
  QeStaticRxObject<QeDbCopyFiler> record(db.get(), QeDbFilerType::kUndo);
  record.wrInt16(QeDbBlockUndo::kEntityList);
  record.wrInt32(2);
  record.wrHardOwnershipId(b);
  record.wrHardOwnershipId(a);
  record.rewind();
  block->applyUndoRecord(&record, QeDbBlockTableRecord::desc());
  EXPECT_EQ(impl(block.get())->entities, (std::vector<QeDbObjectId>{b, a}));
  // A list whose count runs past the record is damage.
  QeStaticRxObject<QeDbCopyFiler> damaged(db.get(), QeDbFilerType::kUndo);
  damaged.wrInt16(QeDbBlockUndo::kEntityList);
  damaged.wrInt32(1000000);
  damaged.rewind();
  EXPECT_NE(tablesErrorCode([&] { block->applyUndoRecord(&damaged, QeDbBlockTableRecord::desc()); }), 0);
  EXPECT_EQ(impl(block.get())->entities, (std::vector<QeDbObjectId>{b, a}));
}

using BlockClone = BlocksTest;

// Cloning into another drawing: a block already mapped is not cloned again,
// and an external reference meets the destination's reference of the same
// name instead of being copied.
TEST_F(BlockClone, MappedBlocksAndKnownReferencesAreNotCopied) {
  QeSmartPtr<QeDbBlockTableRecord> plain = addBlock(u"Plain");
  QeSmartPtr<QeDbBlockTableRecord> xref = addBlock(u"Site");
  impl(xref.get())->setFlag(QeDbBlockFlags::kExternalReference, true);
  QeDbIdMapping map(db.get(), db.get(), QeDbCloneContext::kWblock);
  map.assign(QeDbIdPair(plain->objectId(), plain->objectId(), true));
  EXPECT_TRUE(plain->wblockCloneImpl(map, false).isNull());
  EXPECT_TRUE(xref->wblockCloneImpl(map, false).isNull());
  QeDbIdPair pair(xref->objectId());
  ASSERT_TRUE(map.compute(pair));
  EXPECT_EQ(pair.value(), xref->objectId());
  EXPECT_FALSE(pair.isCloned());
  EXPECT_TRUE(pair.isOwnerXlated());
}

// A mapping that carries overlays sends every overlay to the destination's
// one "*U" placeholder; without the flag an overlay meets the destination's
// record of its name like any reference. An erased placeholder is replaced.
TEST_F(BlockClone, OverlaysShareTheDestinationsPlaceholder) {
  QeSmartPtr<QeDbBlockTableRecord> first = addBlock(u"Grid");
  QeSmartPtr<QeDbBlockTableRecord> second = addBlock(u"Survey");
  QeSmartPtr<QeDbBlockTableRecord> attached = addBlock(u"Site");
  for (QeDbBlockTableRecord* overlay : {first.get(), second.get()}) {
    impl(overlay)->setFlag(QeDbBlockFlags::kExternalReference, true);
    impl(overlay)->setFlag(QeDbBlockFlags::kOverlay, true);
  }
  impl(attached.get())->setFlag(QeDbBlockFlags::kExternalReference, true);
  QeDbIdMapping map(db.get(), db.get(), QeDbCloneContext::kWblock);
  map.setCarriesOverlays(true);
  EXPECT_TRUE(first->wblockCloneImpl(map, false).isNull());
  EXPECT_TRUE(second->wblockCloneImpl(map, false).isNull());
  EXPECT_TRUE(attached->wblockCloneImpl(map, false).isNull());
  QeDbIdPair a(first->objectId()), b(second->objectId()), c(attached->objectId());
  ASSERT_TRUE(map.compute(a) && map.compute(b) && map.compute(c));
  const QeDbObjectId placeholder = qedbAnonymousPlaceholderBlockId(db.get());
  EXPECT_EQ(a.value(), placeholder);
  EXPECT_EQ(b.value(), placeholder);
  EXPECT_TRUE(a.isCloned() && a.isOwnerXlated());
  EXPECT_EQ(c.value(), attached->objectId());  // not an overlay: its own name
  QeSmartPtr<QeDbBlockTableRecord> made = openBlock(placeholder);
  EXPECT_TRUE(qedbblock::isAnonymous(made.get()));
  EXPECT_EQ(made->getName().left(2), QeString(u"*U"));
  EXPECT_EQ(made->ownerId(), table->objectId());

  QeDbIdMapping plain(db.get(), db.get(), QeDbCloneContext::kWblock);
  EXPECT_TRUE(first->wblockCloneImpl(plain, false).isNull());
  QeDbIdPair own(first->objectId());
  ASSERT_TRUE(plain.compute(own));
  EXPECT_EQ(own.value(), first->objectId());

  made->setErased(true);
  made.release();
  const QeDbObjectId again = qedbAnonymousPlaceholderBlockId(db.get());
  EXPECT_NE(again, placeholder);
  EXPECT_FALSE(again.isErasedOrNull());
}
