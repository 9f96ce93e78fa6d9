// Block explode with entities that only draw themselves: what has no
// explode of its own is drawn into pieces and those are placed; a nested
// reference still takes the combined transform, and a block that holds
// itself is not entered twice.

#include <cmath>
#include <cstring>
#include <numbers>

#include "database/entities/QeDbEntityWithGrDataPE.h"
#include "database/entities/QeGrData.h"
#include "tests/database/entities/BlockReferenceTestSupport.h"
#include "tests/database/entities/EntityTestSupport.h"

namespace {

class Blkref2ExplodeTest : public BlockReferenceTest {
protected:
  void SetUp() override {
    BlockReferenceTest::SetUp();
    // Registered here only when the entity fixture has not done it; then
    // taken back so that fixture can register it itself.
    if (!EntTestEntity::desc()) {
      EntTestEntity::rxInit();
      m_registered = true;
    }
    // Its labels draw from stored graphics, as a proxy entity's do.
    qedbEntityGrDataAttach(EntTestEntity::desc());
  }
  void TearDown() override {
    BlockReferenceTest::TearDown();
    if (m_registered) EntTestEntity::rxUninit();
  }
  bool m_registered = false;
  // An entity with no explode and no transform that draws one text "L"
  // at (1,0,0) from stored graphics.
  EntTestEntityPtr addDrawnLabel(QeDbBlockTableRecord* block) {
    QeGrDataSaver saver(31);
    saver.text(QeGePoint3d(1, 0, 0), QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0), 2.0, 1.0, 0.0, QeString(u"L"));
    const QeBinaryData blob = saver.blob();
    EntTestEntityPtr label = EntTestEntity::createObject();
    qedbblock::appendEntity(block, label.get());
    std::memcpy(label->entityImpl()->resizeGraphicsData(blob.size()), blob.data(), blob.size());
    return label;
  }
  void addText(QeDbBlockTableRecord* block, const char16_t* string, const QeGePoint3d& at) {
    QeDbTextPtr text = QeDbText::createObject();
    text->setTextString(QeString(string));
    text->setPosition(at);
    qedbblock::appendEntity(block, text.get());
  }
  QeDbBlockReferencePtr nestReference(QeDbBlockTableRecord* owner, const QeDbObjectId& block) {
    QeDbBlockReferencePtr reference = QeDbBlockReference::createObject();
    qedbblock::appendEntity(owner, reference.get());
    reference->setBlockTableRecord(block);
    return reference;
  }
};

}  // namespace

TEST_F(Blkref2ExplodeTest, TextNestedReferenceAndDrawnEntityArePlaced) {
  auto inner = addBlock(u"INNER");
  addText(inner.get(), u"i", QeGePoint3d(0, 0, 0));
  auto outer = addBlock(u"OUTER");
  addText(outer.get(), u"t", QeGePoint3d(1, 0, 0));
  nestReference(outer.get(), inner->objectId())->setPosition(QeGePoint3d(2, 0, 0));
  addDrawnLabel(outer.get());
  QeDbBlockReferencePtr reference = addReference(outer->objectId());
  reference->setPosition(QeGePoint3d(10, 0, 0));
  reference->setRotation(std::numbers::pi / 2);
  reference->setScaleFactors(QeGeScale3d(2, 2, 2));

  auto target = addBlock(u"TARGET");
  std::vector<QeDbObjectId> ids;
  ASSERT_EQ(reference->explodeIntoOwnerBlock(target.get(), &ids), 0);
  ASSERT_EQ(ids.size(), 3u);
  QeDbTextPtr text = open<QeDbText>(ids[0]);
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->position().isEqualTo(QeGePoint3d(10, 2, 0)));
  EXPECT_NEAR(text->rotation(), std::numbers::pi / 2, 1e-9);

  QeDbBlockReferencePtr nested = open<QeDbBlockReference>(ids[1]);
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested->blockTableRecord(), inner->objectId());
  EXPECT_TRUE(nested->position().isEqualTo(QeGePoint3d(10, 4, 0)));
  EXPECT_NEAR(nested->scaleFactors().sx, 2.0, 1e-12);

  // The drawn entity arrives as the text it draws, placed by the transform.
  QeDbTextPtr label = open<QeDbText>(ids[2]);
  ASSERT_TRUE(label);
  EXPECT_EQ(label->textString(), QeString(u"L"));
  EXPECT_TRUE(label->position().isEqualTo(QeGePoint3d(10, 2, 0)));
  EXPECT_NEAR(label->height(), 4.0, 1e-9);

  // The unattached explode gives the same pieces.
  std::vector<QeDbEntityPtr> pieces;
  ASSERT_EQ(reference->explode(pieces), 0);
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_TRUE(QeDbText::cast(pieces[2].get()));
}

TEST_F(Blkref2ExplodeTest, BlockHoldingItselfIsNotEnteredTwice) {
  auto loop = addBlock(u"LOOP");
  addText(loop.get(), u"x", QeGePoint3d(0, 0, 0));
  QeDbBlockReferencePtr self = nestReference(loop.get(), loop->objectId());
  self->setRotation(std::numbers::pi / 4);
  QeDbBlockReferencePtr reference = addReference(loop->objectId());
  reference->setScaleFactors(QeGeScale3d(1, 3, 1));

  // The nested self reference cannot take the skew whole and may not be
  // entered again: it is kept whole in a holding block.
  auto target = addBlock(u"TARGET");
  std::vector<QeDbObjectId> ids;
  ASSERT_EQ(reference->explodeIntoOwnerBlock(target.get(), &ids), 0);
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_TRUE(open<QeDbText>(ids[0]));
  EXPECT_TRUE(open<QeDbBlockReference>(ids[1]));
}
