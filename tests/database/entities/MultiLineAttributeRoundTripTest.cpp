// Multi-line attributes prepared for a file without multi-line records, and
// read back the way a load restores them.

#include <numbers>

#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbXrecord.h"
#include "database/entities/QeDbEntityHelpers.h"
#include "database/core/QeResBuf.h"
#include "database/text/QeDbMText.h"
#include "database/text/fields/QeDbField.h"
#include "database/text/fields/QeFieldEngine.h"
#include "database/layouts/QeDbAnnotationScales.h"
#include "database/layouts/QeDbAnnotativeObjectPE.h"
#include "database/layouts/QeDbLayoutsModule.h"
#include "database/layouts/QeDbObjectContextPE.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/layouts/QeDbContextDataManager.h"
#include "database/layouts/QeDbObjectContextData.h"
#include "tests/database/entities/BlockReferenceTestSupport.h"
#include "tests/database/layouts/LayoutsTestSupport.h"

namespace {

// Shared fixture for the multi-line attribute tests. save() turns the attribute into its
// single-line file form in memory and in place. A test then either inspects the line entities and
// the extension records, or calls restoreAfterLoad on the same object to fold them back. Except
// where a test runs the lines through a filer, no file data is written in between.
class BlkMultiLineTest : public BlockReferenceTest {
protected:
  void SetUp() override {
    BlockReferenceTest::SetUp();
    // SetUp runs before each test, but the class may already be registered by an earlier one, so a
    // non-null descriptor skips the registration.
    if (!QeDbMText::desc()) qedbMTextInitClasses();
  }
  // A multi-line attribute with the contents, in a reference of block "B".
  QeDbAttributePtr multiLine(QeDbBlockReferencePtr& reference, const char16_t* contents,
                             const char16_t* block = u"B") {
    // The reference goes back through the parameter because the lines made by a save are found
    // through it, not through the attribute. Tests that call this more than once on one database
    // pass a different block name each time.
    reference = addReference(addBlock(block)->objectId());
    QeDbAttributePtr attribute = addAttribute(reference.get(), u"NOTE", u"");
    QeDbMTextPtr mtext = QeDbMText::createObject();
    mtext->setContents(QeString(contents));
    mtext->setTextHeight(3.5);
    attribute->setMTextAttribute(mtext.get());
    // The contents go into both the multiline text and the attribute's own string, so the two
    // agree before a save.
    attribute->setTextString(QeString(contents));
    return attribute;
  }
  void save(QeDbAttribute* attribute, int version = QeDbVersion::kAC1015) {
    attribute->attributeImpl()->saveRoundTripData(attribute, 0, version);
  }
  // Where the text's lines start as laid out: the first fragment of each,
  // empty lines included.
  static std::vector<QeGePoint3d> lineStarts(const QeDbMText* mtext) {
    // The callback captures nothing and gets its state through the void pointer, so what it has to
    // remember between fragments lives in this struct. atStart begins true so that the very first
    // fragment counts as a line start.
    struct Walk {
      std::vector<QeGePoint3d> starts;
      bool atStart = true;
    } walk;
    mtext->forEachFragment(
        [](const QeDbMTextFragmentInfo& f, void* data) {
          auto* w = static_cast<Walk*>(data);
          if (w->atStart) w->starts.push_back(f.location);
          // A fragment that ends its line makes the next one a start. An empty line still has a
          // fragment carrying the break, so "A\P\PBC\PD" yields four starts, not three.
          w->atStart = f.lineBreak;
          return 1;
        },
        &walk);
    return walk.starts;
  }
  // Follows the iterator's order, which the tests rely on: index 0 is the attribute itself and the
  // further lines follow from top to bottom.
  static std::vector<QeDbAttributePtr> attributeEntities(QeDbBlockReference* reference) {
    std::vector<QeDbAttributePtr> lines;
    for (QeDbObjectIteratorPtr it = reference->attributeIterator(); !it->done(); it->step()) {
      QeDbObjectPtr object = it->entity();
      lines.push_back(QeDbAttribute::cast(object.get()));
    }
    return lines;
  }
  // Flattens the record's chain into a vector so that a test can address items by position. A
  // missing record gives an empty vector, which is how a test checks that no record was written.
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
  // \P breaks the line and \L turns underline on, so this text has three lines. The third is
  // written as "%%UC", since a single-line text has no braces or \L and uses the %% codes instead.
  QeDbAttributePtr attribute = multiLine(reference, u"A\\PB\\P{\\LC}");
  save(attribute.get());

  EXPECT_FALSE(attribute->isMTextAttribute());
  const auto list = attributesOf(reference.get());
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], std::make_pair(QeString(u"NOTE_001"), QeString(u"A")));
  EXPECT_EQ(list[1], std::make_pair(QeString(u"NOTE_002"), QeString(u"B")));
  EXPECT_EQ(list[2], std::make_pair(QeString(u"NOTE_003"), QeString(u"%%UC")));

  // The layout depends on the number of further lines. Item 2 holds that count, and the ids follow
  // from item 3, here items 3 and 4 for two lines. What comes after the ids shifts with the count,
  // which puts the original tag at item 6 here.
  const auto record = items(attribute.get(), u"ACAD_MLATT");
  ASSERT_GE(record.size(), 8u);
  EXPECT_EQ(record[0]->getInt16(), 2);
  EXPECT_EQ(record[2]->getInt16(), 2);  // two lines besides the attribute itself
  EXPECT_EQ(record[3]->restype(), 340);
  EXPECT_EQ(record[4]->restype(), 340);
  EXPECT_EQ(record[6]->getString(), QeString(u"NOTE"));
  EXPECT_EQ(record[7]->getString(), QeString(u"Embedded Object"));
  // The text height travels in a second record as a name followed by its value, 3.5 as set in
  // multiLine().
  const auto height = items(attribute.get(), u"ACAD_XREC_ROUNDTRIP");
  ASSERT_EQ(height.size(), 2u);
  EXPECT_EQ(height[0]->getString(), QeString(u"ACAD_MATT_HEIGHT"));
  EXPECT_DOUBLE_EQ(height[1]->getDouble(), 3.5);
  // Lines after the first are locked in place.
  QeDbObjectPtr second;
  ASSERT_EQ(record[3]->getObjectId(db.get()).openObject(second), 0);
  EXPECT_TRUE(QeDbAttribute::cast(second.get())->lockPositionInBlock());
}

// Each line entity starts where its line of the multiline text starts as
// laid out; the attribute itself goes back to a saved position it holds.
TEST_F(BlkMultiLineTest, EachLineStartsWhereTheMultilineTextLaysItOut) {
  for (bool saved : {false, true}) {
    SCOPED_TRACE(saved ? "with a saved position" : "without a saved position");
    QeDbBlockReferencePtr reference;
    // Four lines, "A", an empty one, "BC" and "D". The empty line checks that it still gets an
    // entity and does not shift the lines below it.
    QeDbAttributePtr attribute = multiLine(reference, u"A\\P\\PBC\\PD", saved ? u"S" : u"B");
    QeDbMTextPtr mtext = QeDbMText::cast(attribute->mtextAttribute().get());
    mtext->setDatabaseDefaults(db.get());
    mtext->setLocation(QeGePoint3d(10.0, 20.0, 0.0));
    mtext->setAttachment(1);
    // The attribute's own position is far from both the laid-out text and the saved position, so a
    // line wrongly left at the attribute's position would fail the comparisons below.
    attribute->setPosition(QeGePoint3d(-7.0, -7.0, 0.0));
    if (saved) {
      const QeGePoint3d readAt(3.0, 4.0, 0.0);
      attribute->attributeImpl()->setSavedPosition(&readAt);
    }
    // Measured before the save, while the attribute is still multi-line, to give the places that
    // the line entities are compared with.
    const std::vector<QeGePoint3d> starts = lineStarts(mtext.get());
    ASSERT_EQ(starts.size(), 4u);
    // Lines run down from the text's top left.
    for (std::size_t i = 1; i < starts.size(); ++i) EXPECT_LT(starts[i].y, starts[i - 1].y);
    // The location is the top left corner of the text, at y = 20, while a fragment's location lies
    // lower down in its line, so even the first start is below 20.
    EXPECT_LT(starts[0].y, 20.0);
    EXPECT_NEAR(starts[0].x, 10.0, 1.0);

    save(attribute.get());
    std::vector<QeDbAttributePtr> lines = attributeEntities(reference.get());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1]->textString(), QeString());
    EXPECT_EQ(lines[2]->textString(), QeString(u"BC"));
    const QeGePoint3d first = saved ? QeGePoint3d(3.0, 4.0, 0.0) : starts[0];
    EXPECT_TRUE(lines[0]->position().isEqualTo(first)) << lines[0]->position().x << " " << lines[0]->position().y;
    for (std::size_t i = 1; i < lines.size(); ++i)
      EXPECT_TRUE(lines[i]->position().isEqualTo(starts[i])) << i << ": " << lines[i]->position().y;
  }
}

// A text that wraps is split where it is laid out, one entity per line
// drawn, each where its line starts. Read back, lines that are the text as
// laid out leave its contents alone; a line an older program changed
// becomes the contents.
TEST_F(BlkMultiLineTest, WrappedTextIsSplitAtTheLinesItLaysOut) {
  for (bool edited : {false, true}) {
    SCOPED_TRACE(edited ? "a line edited" : "as saved");
    QeDbBlockReferencePtr reference;
    QeDbAttributePtr attribute = multiLine(reference, u"A B\\PC", edited ? u"E" : u"B");
    QeDbMTextPtr mtext = QeDbMText::cast(attribute->mtextAttribute().get());
    mtext->setDatabaseDefaults(db.get());
    mtext->setLocation(QeGePoint3d(10.0, 20.0, 0.0));
    mtext->setAttachment(1);
    // At a text height of 3.5 a width of 2 cannot hold "A B", so it wraps at the space. With the
    // \P after it, the two paragraphs give three drawn lines.
    mtext->setWidth(2.0);
    attribute->setPosition(QeGePoint3d(-7.0, -7.0, 0.0));
    const std::vector<QeGePoint3d> starts = lineStarts(mtext.get());
    ASSERT_EQ(starts.size(), 3u) << "the first paragraph wraps";

    save(attribute.get());
    std::vector<QeDbAttributePtr> lines = attributeEntities(reference.get());
    ASSERT_EQ(lines.size(), 3u);
    const char16_t* texts[] = {u"A", u"B", u"C"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i]->textString(), QeString(texts[i])) << i;
      EXPECT_TRUE(lines[i]->position().isEqualTo(starts[i])) << i << ": " << lines[i]->position().y;
    }
    // The count follows the drawn lines and not the paragraphs: "A B\PC" has one \P but two lines
    // besides the attribute.
    EXPECT_EQ(items(attribute.get(), u"ACAD_MLATT")[2]->getInt16(), 2);

    const QeDbObjectId secondId = lines[1]->objectId();
    // The pointers to the lines are dropped before one of them is opened again for write and
    // before the restore folds the lines back. Only the id of the second line is kept.
    lines.clear();
    if (edited) {
      QeDbObjectPtr second = secondId.openObjectOrThrow(QeDb::kForWrite);
      QeDbAttribute::cast(second.get())->setTextString(QeString(u"X"));
    }
    attribute->restoreAfterLoad(0, QeDbVersion::kAC1015);
    // The attribute's string is the lines joined with \P in both rounds, so in the unedited round
    // it differs from the contents of the multiline text, which still has a space between A and B.
    EXPECT_EQ(attribute->textString(), QeString(edited ? u"A\\PX\\PC" : u"A\\PB\\PC"));
    ASSERT_TRUE(attribute->isMTextAttribute());
    mtext = QeDbMText::cast(attribute->mtextAttribute().get());
    EXPECT_EQ(mtext->contents(), QeString(edited ? u"A\\PX\\PC" : u"A B\\PC"));
  }
}

TEST_F(BlkMultiLineTest, SavedLinesFoldBackOnRestore) {
  QeDbBlockReferencePtr reference;
  QeDbAttributePtr attribute = multiLine(reference, u"first\\Psecond");
  save(attribute.get());
  // Undoes all that the save did: the tag loses its line number, the second line's entity leaves
  // the reference and the multiline text is back.
  attribute->restoreAfterLoad(0, QeDbVersion::kAC1015);
  EXPECT_EQ(attribute->tag(), QeString(u"NOTE"));
  EXPECT_EQ(attribute->textString(), QeString(u"first\\Psecond"));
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
  // The record is written even when there are no further lines, with a count of 0. A load can thus
  // tell a multi-line attribute of one line from a plain single-line one.
  EXPECT_EQ(items(attribute.get(), u"ACAD_MLATT")[2]->getInt16(), 0);
}

TEST_F(BlkMultiLineTest, FieldOfTheValueIsKeptAsideAndComesBack) {
  QeDbBlockReferencePtr reference;
  QeDbAttributePtr attribute = multiLine(reference, u"A\\PB");
  // A plain record stands in for the field, which is enough here because the test follows the
  // object's id from one key to the other and never evaluates it.
  QeDbXrecordPtr field = QeDbXrecord::createObject();
  attribute->setField(QeString(u"TEXT"), field.get());
  const QeDbObjectId fieldId = attribute->getFieldId(QeString(u"TEXT"));
  ASSERT_FALSE(fieldId.isNull());
  save(attribute.get());
  EXPECT_TRUE(attribute->getFieldId(QeString(u"TEXT")).isNull());
  // The same object moves to the other key and is not copied, so its id is unchanged. The restore
  // moves it back and leaves the second key empty.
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
  // Returns an attribute that has been saved and restored but whose position has not been read
  // yet. A test that reads the position for any other purpose first would trigger the placement
  // and lose the state it wants to examine.
  QeDbAttributePtr restored(QeDbBlockReferencePtr& reference) {
    QeDbAttributePtr attribute = multiLine(reference, u"first\\Psecond");
    QeDbMTextPtr mtext = QeDbMText::cast(attribute->mtextAttribute().get());
    mtext->setAttachment(1);  // top left
    mtext->setLocation(QeGePoint3d(10.0, 20.0, 0.0));
    attribute->setMTextAttribute(mtext.get());
    save(attribute.get());
    // Clears the position left by the save, so that a value near (10, 20) read after the restore
    // can come only from the placement by the alignment point.
    attribute->setPosition(QeGePoint3d(0.0, 0.0, 0.0));
    attribute->restoreAfterLoad(0, QeDbVersion::kAC1015);
    return attribute;
  }
};

TEST_F(BlkMultiLineDeferredTest, PlacedWhenFirstReadAsAligningAtOnce) {
  QeDbBlockReferencePtr reference;
  QeDbAttributePtr attribute = restored(reference);
  ASSERT_EQ(attribute->verticalMode(), 3);
  // This first read triggers the deferred placement. The x stays on the left edge at 10, and y
  // comes out below 20 because the alignment point is at the top of the text and the position is
  // lower.
  const QeGePoint3d placed = attribute->position();
  EXPECT_NEAR(placed.x, 10.0, 1e-9);
  EXPECT_LT(placed.y, 20.0);
  // Aligns again at once, as the immediate path would, and must change nothing.
  attribute->adjustAlignment();
  EXPECT_TRUE(attribute->position().isEqualTo(placed));
}

TEST_F(BlkMultiLineDeferredTest, PositionSetBeforeTheFirstReadStands) {
  QeDbBlockReferencePtr reference;
  QeDbAttributePtr attribute = restored(reference);
  // Setting the position cancels the pending placement. If it stayed pending, the read on the next
  // line would return the aligned place near (10, 20) instead of (5, 6).
  attribute->setPosition(QeGePoint3d(5.0, 6.0, 0.0));
  EXPECT_TRUE(attribute->position().isEqualTo(QeGePoint3d(5.0, 6.0, 0.0)));
}

// ---------------------------------------------------------------------------
// Fields of a multi-line value, one per line in a file; conversion between
// the two forms.

namespace {

class BlkMultiLineFieldTest : public BlkMultiLineTest {
protected:
  void SetUp() override {
    BlkMultiLineTest::SetUp();
    // The field classes may already be registered outside this fixture. The flag remembers whether
    // this test registered them, so that TearDown unregisters only what it started itself.
    if (!QeDbField::desc()) {
      qeFieldsInitClasses();
      startedFields = true;
    }
  }
  void TearDown() override {
    // The base fixture goes first, while the field classes are still registered, because tests
    // here add field objects to its database.
    BlkMultiLineTest::TearDown();
    if (startedFields) qeFieldsUninitClasses();
  }
  // A field holding one child per line, each with the value given.
  QeDbFieldPtr lineField(const std::vector<const char16_t*>& values) {
    // Builds a composite field whose code names its children by index. For two values the code is
    // "%<\_FldIdx 0>%\P%<\_FldIdx 1>%", one part per line with \P between them, which is the shape
    // a save can share out among the lines.
    QeDbFieldPtr field = QeDbField::createObject();
    db->addObject(field.get());
    // The smart pointers in kept hold the children alive, while children lists the same objects as
    // the raw pointers setFieldCode takes.
    std::vector<QeDbFieldPtr> kept;
    std::vector<QeDbField*> children;
    std::u16string code;
    for (size_t i = 0; i < values.size(); ++i) {
      kept.push_back(QeDbField::createObject());
      children.push_back(kept.back().get());
      if (i) code += u"\\P";
      // The index is written as a single digit, so this works for at most ten values.
      code += u"%<\\_FldIdx " + std::u16string(1, char16_t(u'0' + i)) + u">%";
    }
    field->setFieldCode(QeString(std::u16string_view(code)), FieldCodeFlags::kFcCompositeText, &children);
    for (size_t i = 0; i < values.size(); ++i) {
      kept[i]->setFieldCode(i ? u"\\AcVar Date" : u"\\AcVar Filename");
      QeFieldValue value(values[i]);
      // The result is stored directly and no evaluator runs. The field shows the value given, such
      // as "01.03.2024", and not today's date or a real file name.
      kept[i]->setEvaluationResult(&value, QeString(), 2, 0, QeString());
    }
    return field;
  }
  QeDbFieldPtr fieldOf(const QeDbObject* object, const char16_t* key) {
    QeDbObjectPtr found = object->getField(QeString(key), QeDb::kForWrite);
    return QeDbFieldPtr::cast(found.get());
  }
  // Opens each line for write, since callers change a line's text or read filer data into it.
  std::vector<QeDbAttributePtr> attributeObjects(const QeDbBlockReference* reference) {
    std::vector<QeDbAttributePtr> out;
    for (QeDbObjectIteratorPtr it = reference->attributeIterator(); !it->done(); it->step())
      out.push_back(open<QeDbAttribute>(it->objectId(), QeDb::kForWrite));
    return out;
  }
  bool startedFields = false;
};

}  // namespace

TEST_F(BlkMultiLineFieldTest, EachLineGetsTheFieldOfItsPartRenumbered) {
  QeDbBlockReferencePtr reference;
  QeDbAttributePtr attribute = multiLine(reference, u"x");
  // Setting the field replaces the text "x" with what the field shows, which is why the string
  // checked next is already the two values joined with \P.
  attribute->setField(QeString(u"TEXT"), lineField({u"plan.dwg", u"01.03.2024"}).get());
  EXPECT_EQ(attribute->textString(), QeString(u"plan.dwg\\P01.03.2024"));
  save(attribute.get(), QeDbVersion::kAC1027);

  const std::vector<QeDbAttributePtr> lines = attributeObjects(reference.get());
  ASSERT_EQ(lines.size(), 2u);
  const char* values[] = {"plan.dwg", "01.03.2024"};
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    QeDbFieldPtr own = fieldOf(lines[i].get(), u"TEXT");
    ASSERT_TRUE(own);
    // Each line gets a field of its own with one child, so the index starts again at 0. The second
    // line's part was "\_FldIdx 1" in the whole field, an index its single child could not
    // satisfy.
    EXPECT_EQ(own->fieldImpl()->fieldCode.toUtf8(), "%<\\_FldIdx 0>%");
    ASSERT_EQ(own->childCount(), 1);
    EXPECT_EQ(own->getFieldCode(FieldCodeFlags::kFcValueText).toUtf8(), values[i]);
    EXPECT_EQ(lines[i]->textString().toUtf8(), values[i]);
  }
  // The whole value's field waits beside them.
  QeDbFieldPtr whole = fieldOf(attribute.get(), u"MATT_ATTR_FIELDS");
  ASSERT_TRUE(whole);
  // The whole field still has both children after the lines have been given theirs, so the lines'
  // fields do not take anything away from it.
  EXPECT_EQ(whole->childCount(), 2);
}

// The field of the whole value comes back with the evaluation option of
// line 1's field (63 without one), for itself and its children, and the
// multiline text shows it.
TEST_F(BlkMultiLineFieldTest, RestoredFieldTakesLineOnesEvaluationOption) {
  for (int option : {5, -1}) {
    SCOPED_TRACE(option);
    QeDbBlockReferencePtr reference;
    QeDbAttributePtr attribute = multiLine(reference, u"x", option >= 0 ? u"B5" : u"B63");
    attribute->setField(QeString(u"TEXT"), lineField({u"plan.dwg", u"01.03.2024"}).get());
    save(attribute.get(), QeDbVersion::kAC1027);
    if (option >= 0)
      fieldOf(attribute.get(), u"TEXT")->setEvaluationOption(option);
    else
      attribute->removeFieldByName(QeString(u"TEXT"));
    const QeDbObjectId wholeId = attribute->getFieldId(QeString(u"MATT_ATTR_FIELDS"));
    attribute->restoreAfterLoad(0, QeDbVersion::kAC1027);

    EXPECT_EQ(attribute->textString(), QeString(u"plan.dwg\\P01.03.2024"));
    EXPECT_EQ(attribute->getFieldId(QeString(u"TEXT")), wholeId);
    EXPECT_TRUE(attribute->getFieldId(QeString(u"MATT_ATTR_FIELDS")).isNull());
    QeDbFieldPtr whole = fieldOf(attribute.get(), u"TEXT");
    const int expected = option >= 0 ? option : 63;
    EXPECT_EQ(whole->evaluationOption(), expected);
    for (int i = 0; i < whole->childCount(); ++i)
      EXPECT_EQ(QeDbFieldPtr::cast(whole->getChild(i, QeDb::kForRead).get())->evaluationOption(), expected);
    QeDbMTextPtr mtext = QeDbMText::cast(attribute->mtextAttribute().get());
    ASSERT_TRUE(mtext);
    EXPECT_EQ(mtext->getFieldId(QeString(u"TEXT")), wholeId);
    EXPECT_EQ(mtext->contents(), QeString(u"plan.dwg\\P01.03.2024"));
  }
}

// A changed multi-line attribute closes with the contents its field shows.
TEST_F(BlkMultiLineFieldTest, ClosingAChangedAttributeRefreshesItsLinesFromTheField) {
  QeDbBlockReferencePtr reference;
  QeDbAttributePtr attribute = multiLine(reference, u"x");
  QeDbFieldPtr field = lineField({u"plan.dwg", u"01.03.2024"});
  attribute->setField(QeString(u"TEXT"), field.get());
  QeDbMTextPtr mtext = QeDbMText::cast(attribute->mtextAttribute().get());
  mtext->setPropertiesFrom(attribute.get());
  mtext->setField(QeString(u"TEXT"), field.get());
  // Written straight into the implementation object, so the attribute and the field do not hear of
  // it. The text can become right again only through the refresh at closing.
  mtext->mtextImpl()->contents = QeString(u"stale");
  // Marks the attribute as changed, which is the condition for onClose to rebuild the contents
  // from the field.
  attribute->setGraphicsModified(true);
  attribute->onClose();
  EXPECT_EQ(mtext->contents(), QeString(u"plan.dwg\\P01.03.2024"));
}

// Both ways, each read back from DWG and DXF data of 2007 and 2013 files:
// the multi-line form from its records, the single-line form as it is.
TEST_F(BlkMultiLineFieldTest, SetMultiLineBothWaysSurvivesFiles) {
  for (int version : {QeDbVersion::kAC1021, QeDbVersion::kAC1027}) {
    for (bool dxf : {false, true}) {
      SCOPED_TRACE(std::to_string(version) + (dxf ? " DXF" : " DWG"));
      // Gives the block names W7, D7, W13 and D13, one for each round, since the rounds share a
      // database.
      const QeString name = QeString(dxf ? u"D" : u"W") + QeString(version == QeDbVersion::kAC1021 ? u"7" : u"13");
      QeDbBlockReferencePtr reference = addReference(addBlock(name.c_str())->objectId());
      QeDbAttributePtr attribute = addAttribute(reference.get(), u"NOTE", u"A");
      attribute->setHeight(2.0);
      attribute->setPosition(QeGePoint3d(1.0, 1.0, 0.0));
      attribute->setMultiLine(true);
      ASSERT_TRUE(attribute->isMTextAttribute());
      QeDbMTextPtr mtext = QeDbMText::cast(attribute->mtextAttribute().get());
      EXPECT_EQ(mtext->contents(), QeString(u"A"));
      EXPECT_EQ(mtext->attachment(), 1);
      // A single-line text is placed by its baseline and a top left multiline text by its top, so
      // the location moves up by the height: y = 1 + 2 = 3.
      EXPECT_TRUE(mtext->location().isEqualTo(QeGePoint3d(1.0, 3.0, 0.0)));
      EXPECT_DOUBLE_EQ(mtext->textHeight(), 2.0);
      attribute->setTextString(QeString(u"A\\P{\\LB}"));

      // One trip through a file: split into lines, write each line and read it back into the same
      // object, then fold the lines together. It runs once for each of the two forms.
      auto throughFile = [&] {
        save(attribute.get(), version);
        for (QeDbAttributePtr& line : attributeObjects(reference.get())) {
          if (dxf) {
            BlkDxfFiler filer;
            filer.db = db.get();
            filer.version = version;
            line->writeDxfFields(&filer);
            filer.pos = 0;
            // The position goes back to the start before reading. The reader must accept the data
            // it has just written, with 0 meaning success.
            ASSERT_EQ(line->readDxfFields(&filer), 0);
          } else {
            BlkDwgFiler filer(db.get(), QeDbFilerType::kFile, version);
            line->writeDwgFields(&filer);
            filer.rewind();
            line->readDwgFields(&filer);
            // The reader must use up exactly what the writer produced. Leftover bytes would mean
            // that the two disagree about the fields of this version.
            EXPECT_EQ(filer.bytesRemaining(), 0);
          }
        }
        attribute->restoreAfterLoad(dxf ? 1 : 0, version);
      };
      throughFile();
      ASSERT_TRUE(attribute->isMTextAttribute());
      EXPECT_EQ(attribute->tag(), QeString(u"NOTE"));
      // The attribute's string is made of single-line texts, so the underline appears as "%%U".
      // The multiline text gets its own contents back with "{\LB}", as nothing in the lines was
      // changed.
      EXPECT_EQ(attribute->textString(), QeString(u"A\\P%%UB"));
      EXPECT_EQ(attributesOf(reference.get()).size(), 1u);
      EXPECT_EQ(QeDbMText::cast(attribute->mtextAttribute().get())->contents(), QeString(u"A\\P{\\LB}"));

      attribute->setMultiLine(false);
      EXPECT_FALSE(attribute->isMTextAttribute());
      // Going back to one line drops both the line break and the underline, and puts no space in
      // between: "A\P{\LB}" becomes "AB".
      EXPECT_EQ(attribute->textString(), QeString(u"AB"));
      throughFile();
      EXPECT_FALSE(attribute->isMTextAttribute());
      EXPECT_EQ(attribute->textString(), QeString(u"AB"));
      // A single-line attribute leaves no record behind, not even the one from the earlier trip. A
      // leftover record would make the load turn it into a multi-line attribute again.
      EXPECT_TRUE(items(attribute.get(), u"ACAD_MLATT").empty());
    }
  }
}

// What an older program typed over a line is what the load restores, and
// the close that follows the load keeps it: the restored text is not taken
// for a change to be laid out from the field again.
TEST_F(BlkMultiLineFieldTest, RestoredContentsSurviveTheCloseThatFollows) {
  QeDbBlockReferencePtr reference;
  QeDbAttributePtr attribute = multiLine(reference, u"x");
  attribute->setField(QeString(u"TEXT"), lineField({u"plan.dwg", u"01.03.2024"}).get());
  save(attribute.get(), QeDbVersion::kAC1027);
  const std::vector<QeDbAttributePtr> lines = attributeObjects(reference.get());
  ASSERT_EQ(lines.size(), 2u);
  lines[1]->setTextString(QeString(u"typed"));
  // Set before the restore on purpose: with the mark still standing, onClose would lay the text
  // out from the field, and "01.03.2024" would replace "typed".
  attribute->setGraphicsModified(true);
  attribute->restoreAfterLoad(0, QeDbVersion::kAC1027);
  QeDbMTextPtr mtext = QeDbMText::cast(attribute->mtextAttribute().get());
  ASSERT_TRUE(mtext);
  EXPECT_EQ(mtext->contents(), QeString(u"plan.dwg\\Ptyped"));
  attribute->onClose();
  EXPECT_EQ(mtext->contents(), QeString(u"plan.dwg\\Ptyped"));
  EXPECT_EQ(attribute->textString(), QeString(u"plan.dwg\\Ptyped"));
}

namespace {

// Host services that collect the warning texts, so that a test can count them and look into them.
class KeptWarnings : public LayoutsHost {
public:
  std::vector<std::string> texts;
  void objectWarningText(const QeString& text, const QeDbObject*) override { texts.push_back(text.toUtf8()); }
};

}  // namespace

// A field the lines cannot share out (one that is no composite of text, or
// a composite naming a field it lacks) stays whole in the file, with a
// warning; line 1 carries a copy, so the load gives the field back with its
// own evaluation option, and every line keeps its text.
TEST_F(BlkMultiLineFieldTest, AFieldTheLinesCannotShareIsKeptWholeWithAWarning) {
  QeStaticRxObject<KeptWarnings> host;
  db->setAppServices(&host);
  struct Case {
    const char16_t* block;
    bool composite;
  } cases[] = {{u"PLAIN", false}, {u"SHORT", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(QeString(c.block).toUtf8());
    host.texts.clear();
    QeDbBlockReferencePtr reference;
    QeDbAttributePtr attribute = multiLine(reference, u"A\\PB", c.block);
    QeDbFieldPtr field;
    if (c.composite) {
      field = lineField({u"plan.dwg", u"01.03.2024"});
      // The code still names children 0 and 1, but the list now ends after child 0, so the second
      // line's part refers to a child that does not exist.
      field->childFieldIds().setLogicalLength(1);
    } else {
      field = QeDbField::createObject();
      db->addObject(field.get());
      field->setFieldCode(u"\\AcVar Date");
    }
    field->setEvaluationOption(5);
    const std::string code = field->fieldImpl()->fieldCode.toUtf8();
    // Calls the base class version by name to bypass the attribute's own handling, which would
    // replace "A\PB" with the text of the field.
    attribute->QeDbEntity::setField(QeString(u"TEXT"), field.get());
    save(attribute.get(), QeDbVersion::kAC1027);

    ASSERT_EQ(host.texts.size(), 1u);
    EXPECT_NE(host.texts[0].find("NOTE"), std::string::npos) << host.texts[0];
    EXPECT_EQ(attribute->getFieldId(QeString(u"MATT_ATTR_FIELDS")), field->objectId());
    // A field kept whole must not be touched, so its code is compared with the one noted before
    // the save.
    EXPECT_EQ(field->fieldImpl()->fieldCode.toUtf8(), code);
    const std::vector<QeDbAttributePtr> lines = attributeObjects(reference.get());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->textString(), QeString(u"A"));
    EXPECT_EQ(lines[1]->textString(), QeString(u"B"));
    EXPECT_TRUE(lines[1]->getFieldId(QeString(u"TEXT")).isNull());
    QeDbFieldPtr copy = fieldOf(attribute.get(), u"TEXT");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->evaluationOption(), 5);

    attribute->restoreAfterLoad(0, QeDbVersion::kAC1027);
    EXPECT_EQ(attribute->getFieldId(QeString(u"TEXT")), field->objectId());
    EXPECT_EQ(field->evaluationOption(), 5);
    EXPECT_EQ(attribute->textString(), QeString(u"A\\PB"));
  }
  db->setAppServices(nullptr);
}

// A value whose first part wraps lays out more lines than its code has
// parts: no line is given another line's part of the field.
TEST_F(BlkMultiLineFieldTest, AWrappedValueKeepsItsFieldWhole) {
  QeStaticRxObject<KeptWarnings> host;
  db->setAppServices(&host);
  QeDbBlockReferencePtr reference;
  QeDbAttributePtr attribute = multiLine(reference, u"x");
  QeDbFieldPtr field = lineField({u"A B", u"C"});
  attribute->setField(QeString(u"TEXT"), field.get());
  QeDbMTextPtr mtext = QeDbMText::cast(attribute->mtextAttribute().get());
  mtext->setDatabaseDefaults(db.get());
  mtext->setAttachment(1);
  mtext->setWidth(2.0);
  save(attribute.get(), QeDbVersion::kAC1027);

  const std::vector<QeDbAttributePtr> lines = attributeObjects(reference.get());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(host.texts.size(), 1u);
  EXPECT_EQ(attribute->getFieldId(QeString(u"MATT_ATTR_FIELDS")), field->objectId());
  for (size_t i = 1; i < lines.size(); ++i) EXPECT_TRUE(lines[i]->getFieldId(QeString(u"TEXT")).isNull()) << i;
  EXPECT_EQ(lines[1]->textString(), QeString(u"B"));
  EXPECT_EQ(lines[2]->textString(), QeString(u"C"));
  db->setAppServices(nullptr);
}

// An annotative multi-line attribute: the record names the factor of its
// first scale, and after the load its multiline text holds the data of
// each scale the attribute is shown at.
class BlkMultiLineScaleTest : public BlkMultiLineTest {
protected:
  void SetUp() override {
    BlkMultiLineTest::SetUp();
    qedbLayoutsInitClasses();
    qedbAnnotativeInitClasses();
    qedbCreateDefaultScaleList(db.get());
  }
  // Finds a scale by its name in the drawing's own list, which SetUp fills with the default
  // scales.
  QeDbObjectContext* scale(const char16_t* name) {
    return db->objectContextManager()
        ->contextCollection(QeString(kQeDbAnnotationScales))
        ->contextByName(QeString(name))
        .get();
  }
};

// A file that kept no scale data for a reference of an annotative block:
// the restore gives it the drawing's current scale.
TEST_F(BlkMultiLineScaleTest, AnAnnotativeReferenceWithoutScaleDataTakesTheCurrentScale) {
  auto block = addBlock(u"R");
  QeDbBlockReferencePtr reference = addReference(block->objectId());
  db->setCannoscaleObject(scale(u"1:2"));
  QeSmartPtr<QeDbAnnotativeObjectPE> annotative = QeSmartPtr<QeDbAnnotativeObjectPE>::cast(reference.get());
  ASSERT_TRUE(annotative && annotative->setAnnotative(reference.get(), true) == 0);
  QeDbObjectContextPEPtr contexts = qedbObjectContextPE(reference.get());
  ASSERT_TRUE(contexts);
  // Making the reference annotative may have given it the scale current at that moment. That scale
  // is taken away again to reach the state under test: annotative, but with no scale data.
  if (contexts->hasContext(reference.get(), scale(u"1:2"))) contexts->removeContext(reference.get(), scale(u"1:2"));
  ASSERT_FALSE(contexts->defaultContextData(reference.get(), QeString(kQeDbAnnotationScales)));
  qedbWriteAnnotativeXData(block.get(), true);
  // Changed after the setup and before the restore, so that finding 1:4 shows the restore uses the
  // scale current when it runs.
  db->setCannoscaleObject(scale(u"1:4"));
  QeDbBlockReferenceImpl::getImpl(reference.get())->restoreRoundTripData(reference.get(), 0, QeDbVersion::kAC1027);
  EXPECT_TRUE(contexts->hasContext(reference.get(), scale(u"1:4")));
  EXPECT_FALSE(contexts->hasContext(reference.get(), scale(u"1:2")));
}

TEST_F(BlkMultiLineScaleTest, TheRecordNamesTheFirstScaleAndTheTextGetsEachScalesData) {
  QeDbBlockReferencePtr reference;
  QeDbAttributePtr attribute = multiLine(reference, u"A\\PB");
  // Must be current before the attribute is made annotative, since that makes 1:2 its first scale.
  // The scale 1:4 is added after it as the second.
  db->setCannoscaleObject(scale(u"1:2"));
  QeSmartPtr<QeDbAnnotativeObjectPE> pe = QeSmartPtr<QeDbAnnotativeObjectPE>::cast(attribute.get());
  ASSERT_TRUE(pe && pe->setAnnotative(attribute.get(), true) == 0);
  ASSERT_EQ(qedbObjectContextPE(attribute.get())->addContext(attribute.get(), scale(u"1:4")), 0);
  save(attribute.get(), QeDbVersion::kAC1027);

  const auto record = items(attribute.get(), u"ACAD_MLATT");
  ASSERT_GE(record.size(), 7u);
  // With one further line, item 3 is its id, so the scale factor follows at item 4. The value is
  // that of 1:2, 1 / 2 = 0.5, and not the 0.25 of the second scale.
  ASSERT_EQ(record[4]->restype(), 40);
  EXPECT_DOUBLE_EQ(record[4]->getDouble(), 0.5);

  attribute->restoreAfterLoad(0, QeDbVersion::kAC1027);
  ASSERT_TRUE(attribute->isMTextAttribute());
  QeDbObjectPtr mtext = attribute->mtextAttribute();
  const QeDbContextDataSet* set = qedbContextDataSetOf(mtext.get(), QeString(kQeDbAnnotationScales), false);
  ASSERT_TRUE(set);
  ASSERT_EQ(set->count(), 2);
  for (const char16_t* name : {u"1:2", u"1:4"}) {
    SCOPED_TRACE(QeString(name).toUtf8());
    const QeSmartPtr<QeDbObjectContextData> data = set->contextData(scale(name));
    ASSERT_TRUE(data);
    EXPECT_TRUE(dynamic_cast<const QeDbMTextObjectContextData*>(data.get()));
  }
}

// A multi-line attribute of a damaged drawing, owned by something other than
// a block reference: the save fails for want of an owner of its further
// lines, and the attribute keeps its value, tag, field and multiline text.
TEST_F(BlkMultiLineFieldTest, AWrongOwnerFailsTheSaveAndLosesNothing) {
  QeDbBlockReferencePtr reference;
  QeDbAttributePtr attribute = multiLine(reference, u"x");
  attribute->setField(QeString(u"TEXT"), lineField({u"plan.dwg", u"01.03.2024"}).get());
  const QeDbObjectId fieldId = attribute->getFieldId(QeString(u"TEXT"));
  const QeDbObjectPtr mtext = attribute->mtextAttribute();
  // Model space is a block record and not a block reference, so there is nothing that could take a
  // second line as its attribute.
  attribute->setOwnerId(db->modelSpaceId());
  try {
    save(attribute.get(), QeDbVersion::kAC1027);
    ADD_FAILURE() << "saved with a block record for owner";
  } catch (const QeError& error) {
    EXPECT_EQ(error.code(), eQeInvalidOwnerObject);
  }
  // The save has to find the wrong owner before it changes anything. Had it already renamed the
  // tag, moved the field or cut the text, one of these checks would fail.
  EXPECT_TRUE(attribute->isMTextAttribute());
  EXPECT_EQ(attribute->mtextAttribute().get(), mtext.get());
  EXPECT_EQ(attribute->tag(), QeString(u"NOTE"));
  EXPECT_EQ(attribute->textString(), QeString(u"plan.dwg\\P01.03.2024"));
  EXPECT_EQ(attribute->getFieldId(QeString(u"TEXT")), fieldId);
  EXPECT_TRUE(attribute->getFieldId(QeString(u"MATT_ATTR_FIELDS")).isNull());
  // The block reference that first held the attribute must not have received a second line either.
  EXPECT_EQ(attributeObjects(reference.get()).size(), 1u);
}

// Made multi-line, the attribute's rotation turns the step up to the first
// line's top, the multiline text takes the rotation and shows the field.
TEST_F(BlkMultiLineFieldTest, SetMultiLineTakesTheRotationAndTheField) {
  QeDbBlockReferencePtr reference = addReference(addBlock(u"R")->objectId());
  QeDbAttributePtr attribute = addAttribute(reference.get(), u"NOTE", u"A");
  attribute->setHeight(2.0);
  attribute->setPosition(QeGePoint3d(1.0, 1.0, 0.0));
  attribute->setRotation(std::numbers::pi / 2);
  attribute->setField(QeString(u"TEXT"), lineField({u"plan.dwg"}).get());
  attribute->setMultiLine(true);
  QeDbMTextPtr mtext = QeDbMText::cast(attribute->mtextAttribute().get());
  ASSERT_TRUE(mtext);
  // The step up of one height, (0, 2), turned by a quarter is (-2, 0), so (1, 1) goes to (-1, 1).
  EXPECT_TRUE(mtext->location().isEqualTo(QeGePoint3d(-1.0, 1.0, 0.0))) << mtext->location().x << "," << mtext->location().y;
  EXPECT_NEAR(mtext->rotation(), std::numbers::pi / 2, 1e-12);
  // The attribute and its multiline text share one field object. The check that follows is needed
  // because two null ids would also be equal.
  EXPECT_EQ(mtext->getFieldId(QeString(u"TEXT")), attribute->getFieldId(QeString(u"TEXT")));
  EXPECT_FALSE(mtext->getFieldId(QeString(u"TEXT")).isNull());
}

// Each line's underline and overline codes switch from the previous
// fragment's format: a single-line code toggles, so a line already on is
// left alone and only the changes are written.
TEST_F(BlkMultiLineTest, EachFragmentWritesOnlyTheLinesThatChange) {
  // In the contents \L and \O switch underline and overline on, \l and \o switch them off. In the
  // expected lines a capital %%U or %%O marks on and a small letter marks off. For "{\LA\OB}" the
  // underline already runs on into B, so only "%%O" is added there. The \C1; cases begin a new
  // fragment by colour alone and must add no code.
  const struct {
    const char16_t* contents;
    std::vector<const char16_t*> lines;
  } cases[] = {
      {u"{\\LA\\OB}", {u"%%UA%%OB"}},
      {u"{\\OA\\LB}", {u"%%OA%%UB"}},
      {u"{\\L\\OA\\lB}", {u"%%U%%OA%%uB"}},
      {u"{\\L\\OA\\oB}", {u"%%U%%OA%%oB"}},
      {u"{\\L\\OA\\l\\oB}", {u"%%U%%OA%%u%%oB"}},
      {u"{\\LA\\l\\OB}", {u"%%UA%%u%%OB"}},
      {u"{\\OA\\o\\LB}", {u"%%OA%%o%%UB"}},
      {u"{\\LA\\C1;B}", {u"%%UAB"}},
      {u"{\\L\\OA\\C1;B}", {u"%%U%%OAB"}},
      // Each line is a text of its own and sets its lines afresh.
      {u"{\\LA\\PB}", {u"%%UA", u"%%UB"}},
  };
  char16_t number = u'A';
  for (const auto& c : cases) {
    SCOPED_TRACE(QeString(c.contents).toUtf8());
    QeDbBlockReferencePtr reference;
    // Gives each case its own block: FA, FB and so on.
    const std::u16string block{u'F', number++};
    QeDbAttributePtr attribute = multiLine(reference, c.contents, block.c_str());
    save(attribute.get());
    const auto list = attributesOf(reference.get());
    ASSERT_EQ(list.size(), c.lines.size());
    for (std::size_t i = 0; i < list.size(); ++i)
      EXPECT_EQ(list[i].second, QeString(c.lines[i])) << list[i].second.toUtf8();
  }
}

// Made multi-line, a text in another plane steps up to its first line's top
// along its own y axis, and the multiline text keeps that plane.
TEST_F(BlkMultiLineFieldTest, SetMultiLineStepsUpInTheTextsOwnPlane) {
  // The up column is where the text's y axis points after the normal and the rotation are applied.
  // For normal x it is world z, and a quarter turn within that plane brings it to world -y.
  const struct {
    const char* name;
    QeGeVector3d normal;
    double rotation;
    QeGeVector3d up;  // the text's y axis in the world
  } cases[] = {
      {"normal x", QeGeVector3d(1, 0, 0), 0.0, QeGeVector3d(0, 0, 1)},
      {"normal x, turned a quarter", QeGeVector3d(1, 0, 0), std::numbers::pi / 2, QeGeVector3d(0, -1, 0)},
      {"normal -z", QeGeVector3d(0, 0, -1), 0.0, QeGeVector3d(0, 1, 0)},
  };
  char16_t number = u'A';
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string block{u'N', number++};
    QeDbBlockReferencePtr reference = addReference(addBlock(block.c_str())->objectId());
    QeDbAttributePtr attribute = addAttribute(reference.get(), u"NOTE", u"A");
    attribute->setNormal(c.normal);
    attribute->setHeight(2.0);
    attribute->setPosition(QeGePoint3d(1.0, 2.0, 3.0));
    attribute->setRotation(c.rotation);
    attribute->setMultiLine(true);
    QeDbMTextPtr mtext = QeDbMText::cast(attribute->mtextAttribute().get());
    ASSERT_TRUE(mtext);
    // One text height of 2 along that axis from (1, 2, 3): the three cases give (1, 2, 5), (1, 0,
    // 3) and (1, 4, 3).
    const QeGePoint3d expected = attribute->position() + c.up * 2.0;
    EXPECT_TRUE(mtext->location().isEqualTo(expected))
        << mtext->location().x << "," << mtext->location().y << "," << mtext->location().z;
    EXPECT_TRUE(mtext->normal().isEqualTo(c.normal));
    EXPECT_NEAR(mtext->rotation(), c.rotation, 1e-12);
    EXPECT_DOUBLE_EQ(mtext->textHeight(), 2.0);
  }
}

// Made multi-line at an annotation scale whose data holds a multiline
// placement, the multiline text takes that scale's placement.
TEST_F(BlkMultiLineScaleTest, SetMultiLineAppliesTheCurrentScalesData) {
  QeDbBlockReferencePtr reference = addReference(addBlock(u"R")->objectId());
  QeDbAttributePtr attribute = addAttribute(reference.get(), u"NOTE", u"A");
  attribute->setHeight(2.0);
  attribute->setPosition(QeGePoint3d(1.0, 1.0, 0.0));
  // The attribute becomes annotative at 1:1 and gets 1:2 as a second scale. Only then is 1:2 made
  // current, so the data fetched below is that of the added scale.
  db->setCannoscaleObject(scale(u"1:1"));
  QeSmartPtr<QeDbAnnotativeObjectPE> pe = QeSmartPtr<QeDbAnnotativeObjectPE>::cast(attribute.get());
  ASSERT_TRUE(pe && pe->setAnnotative(attribute.get(), true) == 0);
  ASSERT_EQ(qedbObjectContextPE(attribute.get())->addContext(attribute.get(), scale(u"1:2")), 0);
  db->setCannoscaleObject(scale(u"1:2"));
  auto* data = dynamic_cast<QeDbMTextAttributeObjectContextData*>(attribute->currentContextData().get());
  ASSERT_TRUE(data);
  QeSmartPtr<QeDbMTextObjectContextData> lines =
      QeSmartPtr<QeDbMTextObjectContextData>::cast(QeDbMTextObjectContextData::desc()->newInstance().get());
  ASSERT_TRUE(lines);
  lines->setContext(scale(u"1:2"));
  // Far from the (1, 3) that stepping up from the attribute's position would give, so the result
  // shows which of the two placements was taken.
  lines->mtextImpl()->m_location = QeGePoint3d(40.0, 50.0, 0.0);
  lines->mtextImpl()->m_referenceWidth = 12.0;
  // Has to be in place before setMultiLine, which reads the multiline placement from the current
  // scale's data.
  data->setMtextData(lines.get());

  attribute->setMultiLine(true);
  QeDbMTextPtr mtext = QeDbMText::cast(attribute->mtextAttribute().get());
  ASSERT_TRUE(mtext);
  EXPECT_TRUE(mtext->location().isEqualTo(QeGePoint3d(40.0, 50.0, 0.0)))
      << mtext->location().x << "," << mtext->location().y;
  EXPECT_DOUBLE_EQ(mtext->mtextImpl()->referenceWidth, 12.0);
}
