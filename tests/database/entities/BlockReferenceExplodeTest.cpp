// Exploding block references into a block: what cannot take the block
// transform is kept whole, and nested references keep their attributes.

#include <cmath>
#include <numbers>

#include "database/core/QeDbObjectModel.h"
#include "tests/database/entities/BlockReferenceTestSupport.h"
#include "kernel/QeRuntime.h"

namespace {

// Builds blocks with texts, nested references and attributes, explodes a reference to them into a
// target block and checks the pieces that come out. The returned ids follow the order of the
// entities in the source block, so tests address the pieces by index. Whether a piece is
// transformed itself or wrapped in a holding block depends on whether it can take the reference's
// transform. A second fixture derived from this one installs an editor object with a logging
// reactor, so that its tests can also check the sequence of clone events and the rollback after a
// failure.
class BlkExplodeTest : public BlockReferenceTest {
protected:
  QeDbTextPtr addText(QeDbBlockTableRecord* block, const char16_t* string, const QeGePoint3d& at) {
    QeDbTextPtr text = QeDbText::createObject();
    text->setTextString(QeString(string));
    text->setPosition(at);
    qedbblock::appendEntity(block, text.get());
    return text;
  }
  // The reference joins the owner block first and gets its block record afterwards. Callers set
  // its rotation or position, or add attributes, through the returned pointer.
  QeDbBlockReferencePtr nestReference(QeDbBlockTableRecord* owner, const QeDbObjectId& block) {
    QeDbBlockReferencePtr reference = QeDbBlockReference::createObject();
    qedbblock::appendEntity(owner, reference.get());
    reference->setBlockTableRecord(block);
    return reference;
  }
  // Gives an empty string when the record cannot be opened, so callers must check the length
  // before they index the name.
  QeString blockName(const QeDbBlockReference* reference) {
    QeSmartPtr<QeDbBlockTableRecord> record = open<QeDbBlockTableRecord>(reference->blockTableRecord());
    return record ? record->getName() : QeString();
  }
};

}  // namespace

// Under a non-uniform scale a turned nested reference would lose its square
// axes: it goes whole into one anonymous block placed by the transform,
// where it stood among the pieces.
TEST_F(BlkExplodeTest, WhatCannotTakeTheTransformGoesIntoAHoldingBlock) {
  auto inner = addBlock(u"INNER");
  addText(inner.get(), u"i", QeGePoint3d(0, 0, 0));
  auto outer = addBlock(u"OUTER");
  addText(outer.get(), u"t", QeGePoint3d(1, 1, 0));
  // The 45 degree turn matters: the scale (1, 2, 1) sends the nested axis directions (1, 1) and
  // (-1, 1) to (1, 2) and (-1, 2). Their dot product is 3, not 0, so no rotation with axis scales
  // can describe the result.
  nestReference(outer.get(), inner->objectId())->setRotation(std::numbers::pi / 4);
  addText(outer.get(), u"u", QeGePoint3d(2, 2, 0));
  QeDbBlockReferencePtr reference = addReference(outer->objectId());
  reference->setScaleFactors(QeGeScale3d(1, 2, 1));

  auto target = addBlock(u"TARGET");
  std::vector<QeDbObjectId> ids;
  ASSERT_EQ(reference->explodeIntoOwnerBlock(target.get(), &ids), 0);
  ASSERT_EQ(ids.size(), 3u);
  QeDbTextPtr first = open<QeDbText>(ids[0]);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->textString(), QeString(u"t"));
  // The scale (1, 2, 1) takes the text from (1, 1, 0) to (1, 2, 0); a text can take this
  // transform, so it is not held.
  EXPECT_TRUE(first->position().isEqualTo(QeGePoint3d(1, 2, 0)));
  QeDbBlockReferencePtr holder = open<QeDbBlockReference>(ids[1]);
  ASSERT_TRUE(holder);
  const QeString name = blockName(holder.get());
  // An assertion that stops the test, because the next two lines read characters 0 and 1.
  ASSERT_GE(name.length(), 2);
  EXPECT_EQ(name[0], u'*');
  EXPECT_EQ(name[1], u'E');
  // The stretch sits on the holder, which is why the reference inside the holding block can stay
  // as it was.
  EXPECT_NEAR(holder->scaleFactors().sy, 2.0, 1e-12);
  EXPECT_EQ(open<QeDbText>(ids[2])->textString(), QeString(u"u"));

  // The held copy is the nested reference itself, untransformed.
  QeSmartPtr<QeDbBlockTableRecord> holding = open<QeDbBlockTableRecord>(holder->blockTableRecord());
  QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(holding.get());
  ASSERT_FALSE(it->done());
  QeDbObjectPtr held = it->entity();
  QeDbBlockReferencePtr heldReference = QeDbBlockReference::cast(held.get());
  ASSERT_TRUE(heldReference);
  EXPECT_NEAR(heldReference->rotation(), std::numbers::pi / 4, 1e-12);
  it->step();
  // Just one entity goes into the holding block; the two texts must not appear there as well as
  // among the pieces.
  EXPECT_TRUE(it->done());
}

// The scale is uniform, so the nested reference takes the transform directly and needs no holding
// block. Its attribute has a position of its own, which must be moved along with the reference.
TEST_F(BlkExplodeTest, NestedReferencesKeepTheirAttributes) {
  auto inner = addBlock(u"INNER");
  auto outer = addBlock(u"OUTER");
  QeDbBlockReferencePtr nested = nestReference(outer.get(), inner->objectId());
  QeDbAttributePtr attribute = addAttribute(nested.get(), u"TAG", u"V");
  attribute->setPosition(QeGePoint3d(1, 0, 0));
  QeDbBlockReferencePtr reference = addReference(outer->objectId());
  reference->setPosition(QeGePoint3d(10, 0, 0));
  reference->setScaleFactors(QeGeScale3d(2, 2, 2));

  auto target = addBlock(u"TARGET");
  std::vector<QeDbObjectId> ids;
  ASSERT_EQ(reference->explodeIntoOwnerBlock(target.get(), &ids), 0);
  ASSERT_EQ(ids.size(), 1u);
  QeDbBlockReferencePtr copy = open<QeDbBlockReference>(ids[0]);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->position().isEqualTo(QeGePoint3d(10, 0, 0)));
  const auto list = attributesOf(copy.get());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], std::make_pair(QeString(u"TAG"), QeString(u"V")));
  QeDbObjectIteratorPtr attributes = copy->attributeIterator();
  QeDbObjectPtr first = attributes->entity();
  QeDbAttributePtr moved = QeDbAttribute::cast(first.get());
  // The attribute at x = 1 is doubled to 2 and then shifted by 10, giving 12. Applying the
  // transform a second time would give 34.
  EXPECT_TRUE(moved->position().isEqualTo(QeGePoint3d(12, 0, 0)));
  // A different id shows that the attribute was cloned, not taken away from the source reference.
  EXPECT_NE(moved->objectId(), attribute->objectId());
  // The source keeps its own attribute.
  EXPECT_EQ(attributesOf(nested.get()).size(), 1u);
}

// Only the magnitudes of the scale factors count here: (1, 2, 1) is refused, while (-1, 1, 1)
// passes because the mirror changes a sign and no length. This is stricter than
// explodeIntoOwnerBlock, which accepts unequal factors.
TEST_F(BlkExplodeTest, IntoOwnerSpaceNeedsEqualScaleMagnitudes) {
  auto block = addBlock(u"B");
  addText(block.get(), u"t", QeGePoint3d(1, 0, 0));
  QeDbBlockReferencePtr stretched = addReference(block->objectId());
  stretched->setScaleFactors(QeGeScale3d(1, 2, 1));
  EXPECT_EQ(stretched->explodeToOwnerSpace(), eQeNotApplicable);
  QeDbBlockReferencePtr mirrored = addReference(block->objectId());
  mirrored->setScaleFactors(QeGeScale3d(-1, 1, 1));
  EXPECT_EQ(mirrored->explodeToOwnerSpace(), 0);
}

namespace {

// The editor events of a clone operation, in order; a stage may be told to
// fail so that the operation stops part-way.
class CloneEvents : public QeRxEventReactor {
public:
  std::vector<std::string> log;
  bool failTranslation = false;
  // The context tells reactors that this clone belongs to an explode and not to some other copy
  // operation.
  void beginDeepClone(QeDbDatabase*, QeDbIdMapping& map) override {
    log.push_back("begin");
    EXPECT_EQ(map.deepCloneContext(), QeDbCloneContext::kExplode);
  }
  // The stage is logged before the throw, so the log still shows how far the operation came. The
  // QeError leaves the callback, and the explode hands its code back as a return value.
  void beginDeepCloneXlation(QeDbIdMapping&) override {
    log.push_back("xlation");
    if (failTranslation) throw QeError(eQeInvalidInput);
  }
  void abortDeepClone(QeDbIdMapping&) override { log.push_back("abort"); }
  void endDeepClone(QeDbIdMapping&) override { log.push_back("end"); }
};

class BlkExplodeCloneTest : public BlkExplodeTest {
protected:
  void SetUp() override {
    BlkExplodeTest::SetUp();
    // The clone events reach the reactor through this editor object, so it must be in the root
    // dictionary before a test explodes anything.
    editor = QeRxObjectImpl<QeEditorImpl, QeRxEventImpl>::createObject();
    GetRootDictionary()->storeByKey(QeString(u"QeRxEvent"), editor.get());
    editor->addReactor(&events);
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the reactor is detached while the editor still exists, then the
    // global entry goes, so that later tests do not find it, and the base fixture comes last.
    editor->removeReactor(&events);
    GetRootDictionary()->removeByKey(QeString(u"QeRxEvent"));
    editor.release();
    BlkExplodeTest::TearDown();
  }
  // A snapshot of a block as class names in iteration order. Equal lists mean the same kinds of
  // entity in the same order, not the same objects.
  std::vector<std::string> classesOf(const QeDbBlockTableRecord* block) {
    std::vector<std::string> names;
    for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(block); !it->done(); it->step())
      names.push_back(it->entity()->classDescriptor()->className().toUtf8());
    return names;
  }
  QeSmartPtr<QeRxEventImpl> editor;
  // Held by value, so it dies with the fixture and must be unregistered before that.
  QeStaticRxObject<CloneEvents> events;
};

}  // namespace

// Exploding runs a deep clone: the owner gains copies of the block's
// entities (nested references with their attributes), the source block is
// untouched, and the clone events come in order.
TEST_F(BlkExplodeCloneTest, ExplodeIntoTheOwnerClonesTheEntities) {
  auto inner = addBlock(u"INNER");
  auto outer = addBlock(u"OUTER");
  const QeDbTextPtr text = addText(outer.get(), u"t", QeGePoint3d(1, 0, 0));
  QeDbBlockReferencePtr nested = nestReference(outer.get(), inner->objectId());
  addAttribute(nested.get(), u"TAG", u"V");
  // Used twice below: as the expected tail of the owner block and as the proof that the source
  // block did not change.
  const std::vector<std::string> blockClasses = classesOf(outer.get());
  // Both passes explode into the same model space, and the copies of the first pass are still
  // there in the second. The log and the snapshot are therefore renewed in each pass.
  for (const bool moved : {false, true}) {
    SCOPED_TRACE(moved ? "placed at (5,0,0)" : "identity transform");
    events.log.clear();
    QeDbBlockReferencePtr reference = addReference(outer->objectId());
    if (moved) reference->setPosition(QeGePoint3d(5, 0, 0));
    // Taken after addReference, so that only the explode can account for the growth.
    const std::vector<std::string> before = classesOf(modelSpace.get());
    std::vector<QeDbObjectId> ids;
    ASSERT_EQ(reference->explodeIntoOwnerBlock(modelSpace.get(), &ids), 0);
    EXPECT_EQ(events.log, (std::vector<std::string>{"begin", "xlation", "end"}));
    std::vector<std::string> after = classesOf(modelSpace.get());
    ASSERT_EQ(after.size(), before.size() + blockClasses.size());
    // The clones are appended behind what the owner already held, in source order: the text first,
    // then the nested reference.
    EXPECT_EQ(std::vector<std::string>(after.end() - blockClasses.size(), after.end()), blockClasses);
    ASSERT_EQ(ids.size(), 2u);
    QeDbTextPtr copy = open<QeDbText>(ids[0]);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->objectId(), text->objectId());
    EXPECT_EQ(copy->ownerId(), modelSpace->objectId());
    EXPECT_TRUE(copy->position().isEqualTo(QeGePoint3d(moved ? 6 : 1, 0, 0)));
    // Once the translation stage is over, no clone may still be marked as waiting for it.
    EXPECT_FALSE(copy->isUntranslatedClone());
    QeDbBlockReferencePtr nestedCopy = open<QeDbBlockReference>(ids[1]);
    ASSERT_TRUE(nestedCopy);
    // The block record is shared with the source reference, whereas the attributes belong to the
    // reference and are cloned.
    EXPECT_EQ(nestedCopy->blockTableRecord(), inner->objectId());
    EXPECT_EQ(attributesOf(nestedCopy.get()).size(), 1u);
    EXPECT_EQ(classesOf(outer.get()), blockClasses);
  }
}

// An explode stopped part-way leaves the drawing as it was: the clones made
// so far go with the rolled-back transaction.
TEST_F(BlkExplodeCloneTest, AnExplodeThatFailsIsUndone) {
  auto outer = addBlock(u"OUTER");
  addText(outer.get(), u"a", QeGePoint3d(1, 0, 0));
  addText(outer.get(), u"b", QeGePoint3d(2, 0, 0));
  QeDbBlockReferencePtr reference = addReference(outer->objectId());
  const std::vector<std::string> before = classesOf(modelSpace.get());
  // Failing at translation rather than at the start leaves clones behind for the rollback to
  // remove.
  events.failTranslation = true;
  std::vector<QeDbObjectId> ids;
  EXPECT_EQ(reference->explodeIntoOwnerBlock(modelSpace.get(), &ids), eQeInvalidInput);
  // The abort event takes the place of the end event; a reactor gets one or the other, not both.
  EXPECT_EQ(events.log, (std::vector<std::string>{"begin", "xlation", "abort"}));
  // The caller must not receive ids of clones that were rolled back.
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(classesOf(modelSpace.get()), before);
  // A transaction left open here would also swallow whatever is changed next.
  EXPECT_EQ(db->numActiveTransactions(), 0);
}
