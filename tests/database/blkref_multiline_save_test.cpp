// Multi-line attributes prepared for a file without multi-line records, and
// read back the way a load restores them.

#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeResBuf.h"
#include "database/text/QeDbMText.h"
#include "entities/BlockReferenceTestSupport.h"

namespace {

// Fixture for the save and restore round trip. multiLine() builds the attribute, save() converts
// it in place without writing a file, and items() reads back the records that the conversion left
// on it.
class BlkMultiLineTest : public BlockReferenceTest {
protected:
  void SetUp() override {
    BlockReferenceTest::SetUp();
    // SetUp runs before each test while class registration lasts for the whole process, so the
    // classes are registered only while MText has no descriptor yet.
    if (!QeDbMText::desc()) qedbMTextInitClasses();
  }
  // A multi-line attribute with the contents, in a reference of block "B".
  QeDbAttributePtr multiLine(QeDbBlockReferencePtr& reference, const char16_t* contents) {
    // The reference goes back through the parameter because the tests later list its attributes:
    // saving adds lines to it and restoring takes them away.
    reference = addReference(addBlock(u"B")->objectId());
    QeDbAttributePtr attribute = addAttribute(reference.get(), u"NOTE", u"");
    QeDbMTextPtr mtext = QeDbMText::createObject();
    mtext->setContents(QeString(contents));
    mtext->setTextHeight(3.5);
    attribute->setMTextAttribute(mtext.get());
    attribute->setTextString(QeString(contents));
    return attribute;
  }
  // Calls the conversion step directly. The default version is the one the tests also pass to
  // restoreAfterLoad(), so both halves of the round trip agree.
  void save(QeDbAttribute* attribute, int version = QeDbVersion::kAC1015) {
    attribute->attributeImpl()->saveRoundTripData(attribute, 0, version);
  }
  // Flattens the record's linked chain so that tests can address items by place. A missing record
  // gives an empty list, the same as a record with no items.
  std::vector<QeResBufPtr> items(QeDbObject* object, const char16_t* key) {
    std::vector<QeResBufPtr> out;
    QeDbXrecordPtr xrec = openXrecordAtKey(object, QeString(key), false, 1);
    if (!xrec) return out;
    for (QeResBufPtr rb = xrec->rbChain(); rb; rb = rb->next()) out.push_back(rb);
    return out;
  }
};

}  // namespace

TEST_F(BlkMultiLineTest, EachLineBecomesASingleLineAttributeNamedByTheRecord) {
  QeDbBlockReferencePtr reference;
  // \P ends a paragraph, so the contents split into A, B and {\LC}. The underline of the third
  // line has no MText code in a plain attribute and comes out as the %%U control code, giving
  // %%UC.
  QeDbAttributePtr attribute = multiLine(reference, u"A\\PB\\P{\\LC}");
  save(attribute.get());

  EXPECT_FALSE(attribute->isMTextAttribute());
  const auto list = attributesOf(reference.get());
  ASSERT_EQ(list.size(), 3u);
  // The attribute itself turns into the first line under a numbered tag; only NOTE_002 and
  // NOTE_003 are new in the reference.
  EXPECT_EQ(list[0], std::make_pair(QeString(u"NOTE_001"), QeString(u"A")));
  EXPECT_EQ(list[1], std::make_pair(QeString(u"NOTE_002"), QeString(u"B")));
  EXPECT_EQ(list[2], std::make_pair(QeString(u"NOTE_003"), QeString(u"%%UC")));

  const auto record = items(attribute.get(), u"ACAD_MLATT");
  ASSERT_GE(record.size(), 8u);
  EXPECT_EQ(record[0]->getInt16(), 2);
  // The places that follow depend on this count: with two further lines their ids fill 3 and 4,
  // which leaves the original tag at 6. Another number of lines would shift it.
  EXPECT_EQ(record[2]->getInt16(), 2);  // two lines besides the attribute itself
  EXPECT_EQ(record[3]->restype(), 340);
  EXPECT_EQ(record[4]->restype(), 340);
  EXPECT_EQ(record[6]->getString(), QeString(u"NOTE"));
  EXPECT_EQ(record[7]->getString(), QeString(u"Embedded Object"));
  // The text height has no place among the single lines, so it travels in a second record as a
  // name followed by its value.
  const auto height = items(attribute.get(), u"ACAD_XREC_ROUNDTRIP");
  ASSERT_EQ(height.size(), 2u);
  EXPECT_EQ(height[0]->getString(), QeString(u"ACAD_MATT_HEIGHT"));
  EXPECT_DOUBLE_EQ(height[1]->getDouble(), 3.5);
  // Lines after the first are locked in place.
  QeDbObjectPtr second;
  ASSERT_EQ(record[3]->getObjectId(db.get()).openObject(second), 0);
  EXPECT_TRUE(QeDbAttribute::cast(second.get())->lockPositionInBlock());
}

TEST_F(BlkMultiLineTest, SavedLinesFoldBackOnRestore) {
  QeDbBlockReferencePtr reference;
  QeDbAttributePtr attribute = multiLine(reference, u"first\\Psecond");
  save(attribute.get());
  // Restoring works on the very attribute that was saved, so everything checked below must be
  // rebuilt from the records and the numbered lines.
  attribute->restoreAfterLoad(0, QeDbVersion::kAC1015);
  EXPECT_EQ(attribute->tag(), QeString(u"NOTE"));
  EXPECT_EQ(attribute->textString(), QeString(u"first\\Psecond"));
  // The second line must leave the reference once its text is folded in; otherwise it would show
  // up as an attribute of its own.
  EXPECT_EQ(attributesOf(reference.get()).size(), 1u);
  ASSERT_TRUE(attribute->isMTextAttribute());
  QeDbMTextPtr mtext = QeDbMText::cast(attribute->mtextAttribute().get());
  EXPECT_EQ(mtext->contents(), QeString(u"first\\Psecond"));
}

TEST_F(BlkMultiLineTest, SingleLineContentsMakeNoExtraLines) {
  QeDbBlockReferencePtr reference;
  QeDbAttributePtr attribute = multiLine(reference, u"only");
  save(attribute.get());
  const auto list = attributesOf(reference.get());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].second, QeString(u"only"));
  // The record is written even for a single line, with a count of 0 further lines.
  EXPECT_EQ(items(attribute.get(), u"ACAD_MLATT")[2]->getInt16(), 0);
}

TEST_F(BlkMultiLineTest, FieldOfTheValueIsKeptAsideAndComesBack) {
  QeDbBlockReferencePtr reference;
  QeDbAttributePtr attribute = multiLine(reference, u"A\\PB");
  // A plain xrecord will do as the field, since only its id is followed from key to key.
  QeDbXrecordPtr field = QeDbXrecord::createObject();
  attribute->setField(QeString(u"TEXT"), field.get());
  // Taken before the save, because the save empties the TEXT key.
  const QeDbObjectId fieldId = attribute->getFieldId(QeString(u"TEXT"));
  ASSERT_FALSE(fieldId.isNull());
  save(attribute.get());
  // The field is moved rather than copied: the same id sits under the other key, and restoring
  // moves it back.
  EXPECT_TRUE(attribute->getFieldId(QeString(u"TEXT")).isNull());
  EXPECT_EQ(attribute->getFieldId(QeString(u"MATT_ATTR_FIELDS")), fieldId);
  attribute->restoreAfterLoad(0, QeDbVersion::kAC1015);
  EXPECT_EQ(attribute->getFieldId(QeString(u"TEXT")), fieldId);
  EXPECT_TRUE(attribute->getFieldId(QeString(u"MATT_ATTR_FIELDS")).isNull());
}

// On load a multi-line attribute is placed by its alignment point only when
// its position is first read: the place is the one aligning at once gives,
// and a position set before that read stands. Top left needs no measure.
class BlkMultiLineDeferredTest : public BlkMultiLineTest {
protected:
  QeDbAttributePtr restored(QeDbBlockReferencePtr& reference) {
    QeDbAttributePtr attribute = multiLine(reference, u"first\\Psecond");
    QeDbMTextPtr mtext = QeDbMText::cast(attribute->mtextAttribute().get());
    mtext->setAttachment(1);  // top left
    mtext->setLocation(QeGePoint3d(10.0, 20.0, 0.0));
    attribute->setMTextAttribute(mtext.get());
    save(attribute.get());
    // Moves the attribute away from where it belongs after saving, so that a position near x = 10
    // can only come from the restored alignment point.
    attribute->setPosition(QeGePoint3d(0.0, 0.0, 0.0));
    attribute->restoreAfterLoad(0, QeDbVersion::kAC1015);
    return attribute;
  }
};

TEST_F(BlkMultiLineDeferredTest, PlacedWhenFirstReadAsAligningAtOnce) {
  QeDbBlockReferencePtr reference;
  QeDbAttributePtr attribute = restored(reference);
  ASSERT_EQ(attribute->verticalMode(), 3);
  const QeGePoint3d placed = attribute->position();
  // Top left alignment keeps the x of the point (10, 20), while the text position lies below the
  // top edge. How far below depends on the text's measures, so y is only compared with 20.
  EXPECT_NEAR(placed.x, 10.0, 1e-9);
  EXPECT_LT(placed.y, 20.0);
  // Aligning explicitly must not move the text again, which shows that the deferred placement
  // reached the same result.
  attribute->adjustAlignment();
  EXPECT_TRUE(attribute->position().isEqualTo(placed));
}

TEST_F(BlkMultiLineDeferredTest, PositionSetBeforeTheFirstReadStands) {
  QeDbBlockReferencePtr reference;
  QeDbAttributePtr attribute = restored(reference);
  // Setting a position has to cancel the pending placement; if it did not, the read below would
  // give x = 10 instead of 5.
  attribute->setPosition(QeGePoint3d(5.0, 6.0, 0.0));
  EXPECT_TRUE(attribute->position().isEqualTo(QeGePoint3d(5.0, 6.0, 0.0)));
}
