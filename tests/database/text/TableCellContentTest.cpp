// Single cells of the table data and of the table entity: state, tool tips
// and custom data, contents with their values and data formats, locks,
// field and block contents with attribute values, and data links.

#include <gtest/gtest.h>

#include <functional>

#include "../entities/BlockReferenceTestSupport.h"
#include "database/entities/QeDbAttributeDefinition.h"
#include "database/text/fields/QeDbField.h"
#include "database/text/fields/QeFieldEngine.h"
#include "database/text/tables/QeDbDataLink.h"
#include "database/text/tables/QeDbTable.h"
#include "database/text/tables/QeDbTableContent.h"
#include "database/text/tables/QeDbTableStyle.h"
#include "kernel/QeError.h"

namespace {


// Checks single table cells by writing through the setters of a QeDbTableContent and reading back
// through its getters or through the stored cell that tableDataImpl()->cellAt gives. States the
// setters do not produce, such as a linked span or a missing attribute item, are written straight
// into that stored cell. Refusals are compared as codes from blkErrorCode, where 0 means the call
// raised nothing. The last test reaches the same cells through a QeDbTable, whose own content
// object does the work. The fixture registers the table and field classes that are still missing
// and takes down the field classes it started.
class TableCellContentTest : public BlockReferenceTest {
protected:
  void SetUp() override {
    BlockReferenceTest::SetUp();
    // A null desc() means the class is not registered yet, so neither init runs a second time.
    // TearDown here undoes the field classes alone.
    if (!QeDbTable::desc()) qedbTableDataInitClasses();
    if (!QeDbField::desc()) {
      qeFieldsInitClasses();
      startedFields = true;
    }
  }
  // The base goes down first, so that whatever it releases, field objects included, still finds
  // its classes registered.
  void TearDown() override {
    BlockReferenceTest::TearDown();
    if (startedFields) qeFieldsUninitClasses();
  }
  // True when this SetUp registered the field classes itself. Classes that were there before are
  // left for their owner to take down.
  bool startedFields = false;

  // The cells start without contents. Valid indexes run from 0 to rows - 1 and from 0 to columns -
  // 1, so content(2, 3) ends at cell (1, 2).
  QeDbTableContentPtr content(int rows, int columns) {
    QeDbTableContentPtr c = QeDbTableContent::createObject();
    db->addObject(c.get());
    c->setSize(rows, columns);
    return c;
  }

  // The link gets no source or settings: the tests need no more than an id whose object is of the
  // data link class.
  QeDbObjectId addLink() {
    QeSmartPtr<QeDbDataLink> link = QeDbDataLink::createObject();
    db->addObject(link.get());
    return link->objectId();
  }

  // A block "PART" with attribute definitions TAG ("t?"), a constant KIND
  // and NUMBER ("n?"), in that order.
  QeSmartPtr<QeDbBlockTableRecord> partBlock(QeDbObjectId ids[3]) {
    // The caller's array must hold three ids. They come back in the order of the table below, so
    // ids[1] is the constant KIND.
    QeSmartPtr<QeDbBlockTableRecord> block = addBlock(u"PART");
    const struct {
      const char16_t* tag;
      const char16_t* text;
      bool constant;
    } kDefinitions[] = {{u"TAG", u"t?", false}, {u"KIND", u"k", true}, {u"NUMBER", u"n?", false}};
    for (int i = 0; i < 3; ++i) {
      QeDbAttributeDefinitionPtr definition = QeDbAttributeDefinition::createObject();
      definition->setTag(QeString(kDefinitions[i].tag));
      definition->setTextString(QeString(kDefinitions[i].text));
      definition->setConstant(kDefinitions[i].constant);
      qedbblock::appendEntity(block.get(), definition.get());
      // Taken after the append, since the definition has no id before it is in the database.
      ids[i] = definition->objectId();
    }
    return block;
  }
};

QeValue number(double v) { return QeValue(v); }

}  // namespace

TEST_F(TableCellContentTest, StateToolTipAndCustomDataOfEveryPlace) {
  QeDbTableContentPtr c = content(2, 3);
  c->setCellState(1, 2, kCellStateLinked | kCellStateContentReadOnly);
  EXPECT_EQ(c->cellState(1, 2), kCellStateContentReadOnly) << "the link bit is not the caller's";
  // setCellState has just dropped the link bit, so it is put into the stored cell directly.
  // Writing state 0 then clears the read-only bit and leaves the link bit standing.
  c->tableDataImpl()->cellAt(1, 2)->state |= kCellStateLinked;
  c->setCellState(1, 2, 0);
  EXPECT_EQ(c->cellState(1, 2), kCellStateLinked);
  // Row 2 is one past the end of the two rows. These readers answer with false and 0 there, while
  // setCellState on the same cell raises eQeInvalidInput further down.
  EXPECT_FALSE(c->isContentEditable(2, 0));
  EXPECT_EQ(c->cellState(2, 0), 0);
  c->setToolTip(0, 1, QeString(u"tip"));
  EXPECT_EQ(c->toolTip(0, 1), QeString(u"tip"));
  EXPECT_EQ(c->toolTip(0, 9), QeString());

  // Each target keeps its own number and keyed values.
  const std::pair<int, int> targets[] = {{-1, 2}, {1, -1}, {1, 1}};
  int n = 10;
  // Plain names rather than a binding: clang takes no binding into a lambda.
  for (const auto& target : targets) {
    const int row = target.first;
    const int column = target.second;
    SCOPED_TRACE(testing::Message() << row << "," << column);
    // The number is raised before use, so column 2 gets 11, row 1 gets 12 and cell (1, 1) gets 13,
    // with keyed values 11.5, 12.5 and 13.5. Distinct numbers would show one target overwriting
    // another.
    c->setCustomData(row, column, ++n);
    const QeValue v = number(n + 0.5);
    c->setCustomDataValue(row, column, QeString(u"k"), &v);
    EXPECT_EQ(c->customData(row, column), n);
    EXPECT_EQ(c->customDataValue(row, column, QeString(u"k")).toDouble(), n + 0.5);
    // Keys are case-sensitive: "K" does not find the value stored under "k".
    EXPECT_EQ(blkErrorCode([&] { c->customDataValue(row, column, QeString(u"K")); }), eQeKeyNotFound);
  }
  const QeValue replaced = number(7.0);
  c->setCustomDataValue(-1, 2, QeString(u"k"), &replaced);
  EXPECT_EQ(c->customDataValue(-1, 2, QeString(u"k")).toDouble(), 7.0);
  // Row 1 still has its 12.5 from the loop: the new value under the same key went to column 2
  // alone.
  EXPECT_EQ(c->customDataValue(1, -1, QeString(u"k")).toDouble(), 12.5);
  // A null value removes the key. Reading it afterwards raises, so a missing key cannot be taken
  // for an empty value.
  c->setCustomDataValue(-1, 2, QeString(u"k"), nullptr);
  EXPECT_EQ(blkErrorCode([&] { c->customDataValue(-1, 2, QeString(u"k")); }), eQeKeyNotFound);

  // The table and places that do not exist.
  EXPECT_EQ(c->customData(-1, -1), 0);
  EXPECT_EQ(c->customData(5, 0), 0);
  EXPECT_EQ(blkErrorCode([&] { c->setCustomData(-1, -1, 1); }), eQeInvalidInput);
  // Column 3 is one past the last of three columns. A whole row or column must exist to take a
  // number, though reading from a missing place gives 0.
  EXPECT_EQ(blkErrorCode([&] { c->setCustomData(-1, 3, 1); }), eQeInvalidInput);
  EXPECT_EQ(blkErrorCode([&] { c->customDataValue(-1, -1, QeString(u"k")); }), eQeInvalidInput);
  // A keyed value for a cell past the end raises nothing, unlike a state or a tool tip for a place
  // that does not exist.
  EXPECT_EQ(blkErrorCode([&] { c->setCustomDataValue(4, 4, QeString(u"k"), &replaced); }), 0);
  EXPECT_EQ(blkErrorCode([&] { c->setCellState(2, 0, 0); }), eQeInvalidInput);
  EXPECT_EQ(blkErrorCode([&] { c->setToolTip(-1, 0, QeString()); }), eQeInvalidInput);
}

// Only -1 names a whole row or column: a place below it is an index out of the
// arrays (eQeInvalidIndex) for readers and writers alike, where a place past
// the end is a cell that is not there.
TEST_F(TableCellContentTest, PlacesBelowMinusOneAreInvalidIndexes) {
  QeDbTableContentPtr c = content(2, 2);
  const QeValue v = number(1.0);
  int dataType = 0, unitType = 0;
  // Each entry wraps one method so that the loop can give it any place. The dataType entry writes
  // to the two locals above, whose values are not looked at.
  const struct {
    const char* name;
    std::function<void(int, int)> call;
  } calls[] = {
      {"cellState", [&](int r, int k) { c->cellState(r, k); }},
      {"isContentEditable", [&](int r, int k) { c->isContentEditable(r, k); }},
      {"toolTip", [&](int r, int k) { c->toolTip(r, k); }},
      {"customData", [&](int r, int k) { c->customData(r, k); }},
      {"setCustomDataValue", [&](int r, int k) { c->setCustomDataValue(r, k, QeString(u"k"), &v); }},
      {"contentKind", [&](int r, int k) { c->contentKind(r, k, 0); }},
      {"dataType", [&](int r, int k) { c->dataType(r, k, dataType, unitType); }},
      {"value", [&](int r, int k) { c->value(r, k, 0); }},
      {"setValue", [&](int r, int k) { c->setValue(r, k, 0, v); }},
      {"isLinked", [&](int r, int k) { c->isLinked(r, k); }},
      {"dataLinkId", [&](int r, int k) { c->dataLinkId(r, k); }},
  };
  for (const auto& call : calls) {
    SCOPED_TRACE(call.name);
    // One index is bad at a time, first the row and then the column, so a method that checks just
    // one of them fails here.
    EXPECT_EQ(blkErrorCode([&] { call.call(-2, 0); }), eQeInvalidIndex);
    EXPECT_EQ(blkErrorCode([&] { call.call(0, -5); }), eQeInvalidIndex);
    // Past the end some methods answer quietly and others raise a different code, so the check
    // excludes eQeInvalidIndex and asks for nothing more.
    EXPECT_NE(blkErrorCode([&] { call.call(5, 0); }), eQeInvalidIndex);
  }
}

TEST_F(TableCellContentTest, ContentsAreMadeWhereTheSettersSay) {
  QeDbTableContentPtr c = content(2, 2);
  // An empty cell answers as an empty value.
  int type = 0, unit = -1;
  EXPECT_EQ(c->numContents(0, 0), 0);
  EXPECT_EQ(c->contentKind(0, 0), kCellContentValue);
  EXPECT_EQ(c->contentKind(0, 0, 1), kCellContentUnknown);
  EXPECT_EQ(c->text(0, 0), QeString());
  // The unit starts at -1, so the 0 expected below shows that the call wrote it.
  c->dataType(0, 0, type, unit);
  EXPECT_EQ(type, 512);
  EXPECT_EQ(unit, 0);
  // With a content index the call asks for a content that must exist, so the empty cell that was
  // answered above is refused here.
  EXPECT_EQ(blkErrorCode([&] { c->dataType(0, 0, 0, type, unit); }), eQeInvalidInput);
  EXPECT_EQ(blkErrorCode([&] { c->numContents(2, 0); }), eQeInvalidInput);
  EXPECT_EQ(c->contentKind(2, 0), kCellContentUnknown);

  // A value on an empty cell goes to a new content 0 whatever the index.
  c->setValue(0, 0, 5, number(2.5));
  ASSERT_EQ(c->numContents(0, 0), 1);
  EXPECT_EQ(c->value(0, 0).toDouble(), 2.5);
  // Index 5 was accepted while the cell was empty. Now that it holds one content the index has to
  // exist, and 1 is already past the end.
  EXPECT_EQ(blkErrorCode([&] { c->setValue(0, 0, 1, number(1.0)); }), eQeInvalidInput);
  // A data type past the contents makes content 0 first and keeps it.
  EXPECT_EQ(blkErrorCode([&] { c->setDataType(0, 1, 5, 2, 1); }), eQeInvalidInput);
  EXPECT_EQ(c->numContents(0, 1), 1);
  // Without an index this works on content 0, the one the refused call left behind.
  c->setDataType(0, 1, 2, 1);
  c->dataType(0, 1, 0, type, unit);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(unit, 1);
  // Setting a data type also marks the content as having a format of its own.
  EXPECT_EQ(c->tableDataImpl()->cellAt(0, 1)->contents[0].format.content.hasFormat, 1);
  c->setDataFormat(0, 1, QeString(u"%lu2%pr1"));
  EXPECT_EQ(c->dataFormat(0, 1), QeString(u"%lu2%pr1"));
  EXPECT_EQ(c->dataFormat(0, 1, 3), QeString());

  // A text past the end appends a content of its own.
  c->setText(1, 0, QeString(u"first"));
  // Index 7 is past the single content, so the text becomes content 1. setValue refuses such an
  // index on a cell that has contents.
  c->setText(1, 0, 7, QeString(u"second"));
  ASSERT_EQ(c->numContents(1, 0), 2);
  EXPECT_EQ(c->text(1, 0, 1), QeString(u"second"));
  EXPECT_EQ(c->text(1, 0), QeString(u"first"));

  // Creating at an index inserts there and moves the rest up: [first, second] becomes [new, first,
  // second]. Both -1 and an index past the end append, at 3 and then at 4, which makes five
  // contents with "first" at index 1.
  EXPECT_EQ(c->createContent(1, 0, 0), 0);
  EXPECT_EQ(c->createContent(1, 0, -1), 3);
  EXPECT_EQ(c->createContent(1, 0, 40), 4);
  EXPECT_EQ(c->contentKind(1, 0, 0), kCellContentUnknown);
  EXPECT_EQ(c->text(1, 0, 1), QeString(u"first"));
  EXPECT_EQ(blkErrorCode([&] { c->createContent(1, 0, -2); }), eQeInvalidIndex);
  // Removing an index that is not there, -1 included, does nothing and raises nothing, so the
  // count stays 5.
  c->removeContent(1, 0, 9);
  c->removeContent(1, 0, -1);
  EXPECT_EQ(c->numContents(1, 0), 5);
  c->removeContent(1, 0, 0);
  EXPECT_EQ(c->text(1, 0), QeString(u"first"));
  c->removeAllContents(1, 0);
  EXPECT_EQ(c->numContents(1, 0), 0);
  // Cell (2, 2) is outside the 2 x 2 table. The refusal is that of a locked cell, in line with
  // isContentEditable, which answers false for a cell that does not exist.
  EXPECT_EQ(blkErrorCode([&] { c->removeContent(2, 2, 0); }), eQeIsWriteProtected);
  EXPECT_EQ(blkErrorCode([&] { c->reservedCellOperation1(); }), eQeNotImplementedYet);
  EXPECT_EQ(blkErrorCode([&] { c->reservedCellOperation2(); }), eQeNotImplementedYet);
}

// Which writers each lock refuses.
TEST_F(TableCellContentTest, LocksRefuseTheirWritersOnly) {
  QeDbObjectId definitions[3];
  const QeDbObjectId block = partBlock(definitions)->objectId();
  // Each case puts one lock on a cell and names the code its writer must give. A content lock
  // stops values, texts, types, fields, blocks and removals but lets tool tips, custom data, new
  // contents and data formats through. Of the writers tried under a format lock, setDataFormat
  // alone is refused.
  const struct {
    std::int32_t state;
    const char* what;
    std::function<void(QeDbTableContent*)> call;
    int expected;
  } kCases[] = {
      {kCellStateContentReadOnly, "setValue", [](auto* c) { c->setValue(0, 0, number(1.0)); }, eQeIsWriteProtected},
      {kCellStateContentLocked, "setText", [](auto* c) { c->setText(0, 0, QeString(u"x")); }, eQeIsWriteProtected},
      {kCellStateContentLocked, "setDataType", [](auto* c) { c->setDataType(0, 0, 2, 0); }, eQeIsWriteProtected},
      {kCellStateContentReadOnly, "removeAllContents", [](auto* c) { c->removeAllContents(0, 0); },
       eQeIsWriteProtected},
      {kCellStateContentReadOnly, "removeContent", [](auto* c) { c->removeContent(0, 0, 0); }, eQeIsWriteProtected},
      {kCellStateContentReadOnly, "setFieldId", [](auto* c) { c->setFieldId(0, 0, QeDbObjectId()); },
       eQeIsWriteProtected},
      {kCellStateContentReadOnly, "setBlockTableRecordId",
       [block](auto* c) { c->setBlockTableRecordId(0, 0, block); }, eQeIsWriteProtected},
      {kCellStateContentReadOnly, "setToolTip", [](auto* c) { c->setToolTip(0, 0, QeString(u"t")); }, 0},
      {kCellStateContentReadOnly, "setCustomData", [](auto* c) { c->setCustomData(0, 0, 3); }, 0},
      {kCellStateContentReadOnly, "createContent", [](auto* c) { c->createContent(0, 0, -1); }, 0},
      {kCellStateContentReadOnly, "setDataFormat", [](auto* c) { c->setDataFormat(0, 0, QeString()); }, 0},
      {kCellStateFormatLocked, "setDataFormat", [](auto* c) { c->setDataFormat(0, 0, QeString()); },
       eQeIsWriteProtected},
      {kCellStateFormatReadOnly, "setDataFormat", [](auto* c) { c->setDataFormat(0, 0, QeString()); },
       eQeIsWriteProtected},
      {kCellStateFormatLocked, "setDataType", [](auto* c) { c->setDataType(0, 0, 2, 0); }, 0},
      {kCellStateFormatLocked, "setValue", [](auto* c) { c->setValue(0, 0, number(1.0)); }, 0},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(testing::Message() << test.what << " state " << test.state);
    QeDbTableContentPtr c = content(1, 1);
    // The content is made before the lock goes on, so that index 0 exists and a refusal can be put
    // down to the lock.
    c->createContent(0, 0, -1);
    c->setCellState(0, 0, test.state);
    // Either of the two low state bits makes the contents uneditable.
    EXPECT_EQ(c->isContentEditable(0, 0), !(test.state & 0x3));
    EXPECT_EQ(blkErrorCode([&] { test.call(c.get()); }), test.expected);
  }
}

TEST_F(TableCellContentTest, FieldContentsOpenTheirField) {
  QeDbTableContentPtr c = content(1, 2);
  QeSmartPtr<QeDbField> field = QeDbField::createObject();
  db->addObject(field.get());
  // setFieldId does not create a content, so an empty cell is refused. The text set next provides
  // content 0, which then turns into a field content.
  EXPECT_EQ(blkErrorCode([&] { c->setFieldId(0, 0, field->objectId()); }), eQeInvalidInput);
  c->setText(0, 0, QeString(u"before"));
  c->setFieldId(0, 0, field->objectId());
  EXPECT_EQ(c->contentKind(0, 0), kCellContentField);
  EXPECT_EQ(c->fieldId(0, 0), field->objectId());
  EXPECT_EQ(c->text(0, 0), QeString()) << "a field content is no value";
  EXPECT_EQ(c->fieldObject(0, 0, 0, QeDb::kForRead).get(), field.get());
  EXPECT_FALSE(c->hasFieldCode(0, 0, 0));
  EXPECT_EQ(c->fieldCode(0, 0, 0), QeString());
  // Cell (0, 1) is still empty. Asking for its field code raises, while asking for the field
  // object gives a null pointer.
  EXPECT_EQ(blkErrorCode([&] { c->fieldCode(0, 1, 0); }), eQeInvalidInput);
  EXPECT_TRUE(c->fieldObject(0, 1, 0, QeDb::kForRead).isNull());
  // The id of something that is no field.
  c->setText(0, 1, QeString(u"x"));
  // The id is stored without a look at its class. The mismatch shows when the field is opened,
  // unlike block and data link ids, which are checked when they are set.
  c->setFieldId(0, 1, layerZero);
  EXPECT_EQ(blkErrorCode([&] { c->fieldObject(0, 1, 0, QeDb::kForRead); }), eQeNotThatKindOfClass);
  EXPECT_EQ(blkErrorCode([&] { c->hasFieldCode(0, 1, 0); }), eQeNotThatKindOfClass);
  // A value replaces the field and forgets its id.
  c->setValue(0, 0, number(3.0));
  EXPECT_TRUE(c->fieldId(0, 0).isNull());
  // The stored id is checked as well, because fieldId could answer null merely because the content
  // is no longer a field.
  EXPECT_TRUE(c->tableDataImpl()->cellAt(0, 0)->contents[0].objectId.isNull());
}

TEST_F(TableCellContentTest, BlockContentsKeepOneItemPerDefinition) {
  QeDbObjectId definitions[3];
  const QeDbObjectId block = partBlock(definitions)->objectId();
  const QeDbObjectId tag = definitions[0], kind = definitions[1], numberId = definitions[2];
  QeDbTableContentPtr c = content(1, 2);
  c->createContent(0, 0, -1);
  c->setBlockTableRecordId(0, 0, block);
  // This refers to the items in the stored cell, so later setter calls show through it. It holds
  // as long as content 0 of that cell stays in place.
  const auto& items = c->tableDataImpl()->cellAt(0, 0)->contents[0].attributeValues;
  ASSERT_EQ(items.size(), 2u) << "the constant definition has no item";
  EXPECT_EQ(items[0].attributeDefinitionId, tag);
  // The index counts the definitions that are not constant, from 1: TAG is 1, KIND is passed over
  // and NUMBER is 2.
  EXPECT_EQ(items[0].index, 1u);
  EXPECT_EQ(items[1].attributeDefinitionId, numberId);
  EXPECT_EQ(items[1].index, 2u);
  EXPECT_EQ(c->contentKind(0, 0), kCellContentBlock);
  EXPECT_EQ(c->blockTableRecordId(0, 0), block);
  EXPECT_EQ(c->tableDataImpl()->cellAt(0, 0)->contents[0].format.content.overrides, QeCellOverride::kBlockScale);

  c->setAttributeValue(0, 0, numberId, QeString(u"N7"));
  c->setBlockTableRecordId(0, 0, block);
  ASSERT_EQ(items.size(), 2u) << "setting the block again does not stack items";
  EXPECT_EQ(c->attributeValue(0, 0, numberId), QeString(u"N7"));
  // TAG has an item with no text set, and that item answers. The definition's default "t?" would
  // come up only if the item were missing.
  EXPECT_EQ(c->attributeValue(0, 0, tag), QeString());
  // Without an item the definition's default answers; the constant one's
  // item is appended after the last.
  c->tableDataImpl()->cellAt(0, 0)->contents[0].attributeValues.pop_back();
  EXPECT_EQ(c->attributeValue(0, 0, 0, numberId), QeString(u"n?"));
  EXPECT_EQ(c->attributeValue(0, 0, kind), QeString(u"k"));
  c->setAttributeValue(0, 0, kind, QeString(u"K2"));
  // After the pop the one item left is TAG with index 1, so the new KIND item gets 1 + 1 = 2,
  // whatever its place in the block.
  EXPECT_EQ(items.back().index, 2u);
  EXPECT_EQ(c->attributeValue(0, 0, kind), QeString(u"K2"));

  EXPECT_EQ(blkErrorCode([&] { c->setAttributeValue(0, 0, QeDbObjectId(), QeString()); }), eQeInvalidInput);
  // The code depends on what the cell holds: an empty cell gives eQeInvalidInput, and a cell with
  // a value content gives eQeNotApplicable.
  EXPECT_EQ(blkErrorCode([&] { c->setAttributeValue(0, 1, tag, QeString()); }), eQeInvalidInput);
  c->setText(0, 1, QeString(u"v"));
  EXPECT_EQ(blkErrorCode([&] { c->setAttributeValue(0, 1, tag, QeString()); }), eQeNotApplicable);
  EXPECT_EQ(c->attributeValue(0, 1, tag), QeString());
  EXPECT_EQ(blkErrorCode([&] { c->setBlockTableRecordId(0, 1, layerZero); }), eQeNotThatKindOfClass);
  EXPECT_EQ(c->contentKind(0, 1), kCellContentValue) << "a refused block leaves the content";
}

TEST_F(TableCellContentTest, LinksCoverTheirSpanFromTheOrigin) {
  QeDbTableContentPtr c = content(4, 4);
  const QeDbObjectId link = addLink();
  EXPECT_EQ(blkErrorCode([&] { c->setDataLink(0, 0, QeDbObjectId(), false); }), eQeInvalidInput);
  EXPECT_EQ(blkErrorCode([&] { c->setDataLink(0, 0, layerZero, false); }), eQeNotThatKindOfClass);
  EXPECT_EQ(blkErrorCode([&] { c->setDataLink(QeCellRange{0, 0, 1, 1}, link, false); }), eQeNotImplementedYet);
  // The id's class is checked before the range form gives up as not implemented, so a wrong id
  // gets the more specific code.
  EXPECT_EQ(blkErrorCode([&] { c->setDataLink(QeCellRange{0, 0, 1, 1}, layerZero, false); }),
            eQeNotThatKindOfClass);

  // A link set on a cell without a span is linked but covers nothing: the
  // span counts are the file's to give.
  c->setDataLink(3, 3, link, false);
  EXPECT_TRUE(c->isLinked(3, 3));
  EXPECT_EQ(c->tableDataImpl()->cellAt(3, 3)->linkedRowCount, 0);
  EXPECT_EQ(c->tableDataImpl()->cellAt(3, 3)->linkedColumnCount, 0);
  // The id and the range are looked up through a span, and with counts of 0 no span contains the
  // cell. dataLinkObject does not depend on the span and still gives the link.
  EXPECT_TRUE(c->dataLinkId(3, 3).isNull());
  EXPECT_EQ(c->dataLinkRange(3, 3), (QeCellRange{-1, -1, -1, -1}));
  EXPECT_EQ(c->dataLinkObject(3, 3, QeDb::kForRead)->objectId(), link);
  // Given a span (as a file gives it), the link finds itself again.
  c->tableDataImpl()->cellAt(3, 3)->linkedRowCount = 1;
  c->tableDataImpl()->cellAt(3, 3)->linkedColumnCount = 1;
  EXPECT_EQ(c->dataLinkId(3, 3), link);
  EXPECT_EQ(c->dataLinkRange(3, 3), (QeCellRange{3, 3, 3, 3}));

  // A span of 2 x 3 from (1, 0) as a file gives it.
  QeLinkedTableCell* origin = c->tableDataImpl()->cellAt(1, 0);
  origin->linkFlags = 3;
  origin->dataLinkId = link;
  origin->linkedRowCount = 2;
  origin->linkedColumnCount = 3;
  // The other five cells carry just the state bit. The link id and the counts stay on the origin,
  // and a cell such as (2, 1) finds them through the span.
  for (int r = 1; r <= 2; ++r)
    for (int k = 0; k <= 2; ++k) c->tableDataImpl()->cellAt(r, k)->state |= kCellStateLinked;
  // This lock lets the removal below show that it clears the content lock together with the link
  // bit, since cell (2, 2) must end with state 0.
  c->tableDataImpl()->cellAt(2, 2)->state |= kCellStateContentLocked;
  const struct {
    int row, column;
    bool linked;
    QeCellRange range;
  } kCells[] = {{1, 0, true, {1, 0, 2, 2}}, {2, 2, true, {1, 0, 2, 2}}, {2, 1, true, {1, 0, 2, 2}},
                {0, 0, false, {}},          {2, 3, false, {}},           {4, 0, false, {}}};
  for (const auto& cell : kCells) {
    SCOPED_TRACE(testing::Message() << cell.row << "," << cell.column);
    EXPECT_EQ(c->isLinked(cell.row, cell.column), cell.linked);
    EXPECT_EQ(c->dataLinkRange(cell.row, cell.column), cell.range);
    EXPECT_EQ(c->dataLinkId(cell.row, cell.column), cell.linked ? link : QeDbObjectId());
  }
  // The list starts with an unrelated id to show that links are appended. The count returned is
  // the size of the whole list, 1 + 2 = 3, and the same link id appears once for each of its two
  // spans.
  std::vector<QeDbObjectId> ids{layerZero};
  EXPECT_EQ(c->getDataLinks({0, 0, 3, 3}, ids), 3);
  EXPECT_EQ(ids, (std::vector<QeDbObjectId>{layerZero, link, link}));
  // Row 4 is past the last of four rows, and a range that leaves the table gives 0 instead of
  // being cut to fit.
  EXPECT_EQ(c->getDataLinks({0, 0, 4, 3}, ids), 0);

  EXPECT_EQ(blkErrorCode([&] { c->removeDataLink(0, 3); }), eQeInvalidInput);
  // Naming an inner cell removes the link from its whole span, so all six cells from (1, 0) to (2,
  // 2) are cleared.
  c->removeDataLink(2, 1);
  for (int r = 1; r <= 2; ++r)
    for (int k = 0; k <= 2; ++k) EXPECT_EQ(c->cellState(r, k), 0) << r << "," << k;
  EXPECT_TRUE(c->isLinked(3, 3)) << "another link stays";
  c->removeAllDataLinks();
  EXPECT_FALSE(c->isLinked(3, 3));
  EXPECT_TRUE(c->dataLinkId(3, 3).isNull());
  EXPECT_EQ(blkErrorCode([&] { c->reservedLinkOperation1(); }), eQeNotImplementedYet);
}

TEST_F(TableCellContentTest, TableCellsGoThroughTheContent) {
  QeDbObjectId definitions[3];
  const QeDbObjectId block = partBlock(definitions)->objectId();
  QeDbTablePtr table = QeDbTable::createObject();
  db->addObject(table.get());
  table->setSize(2, 3);
  // The table holds this content object, so the plain pointer is good while the table lives, and
  // changes made through either one are seen by the other.
  QeDbTableContent* c = table->tableImpl()->content.get();
  // The calls up to the type table give each of the six cells its own case: (0, 0) empty, (0, 1)
  // one text, (0, 2) a text and a second content, (1, 0) empty but set to the block type, (1, 1) a
  // field and (1, 2) one content without a kind.
  c->setText(0, 1, QeString(u"a"));
  c->setText(0, 2, QeString(u"a"));
  c->createContent(0, 2, -1);
  c->createContent(1, 2, -1);
  QeSmartPtr<QeDbField> field = QeDbField::createObject();
  db->addObject(field.get());
  table->setCellType(1, 0, kTableBlockCell);
  // The field needs a content to go into, so one is created before setFieldId.
  c->createContent(1, 1, -1);
  table->setFieldId(1, 1, field->objectId());
  const struct {
    int row, column, type;
  } kTypes[] = {{0, 0, kTableTextCell}, {0, 1, kTableTextCell}, {0, 2, kTableMultipleContentCell},
                {1, 0, kTableBlockCell}, {1, 1, kTableTextCell}, {1, 2, kTableUnknownCell}};
  for (const auto& cell : kTypes) EXPECT_EQ(table->cellType(cell.row, cell.column), cell.type) << cell.row << cell.column;
  table->setCellType(0, 1, kTableBlockCell);
  EXPECT_EQ(table->cellType(0, 1), kTableTextCell) << "a cell with a content keeps it";
  EXPECT_EQ(table->fieldId(1, 1), field->objectId());
  EXPECT_EQ(table->contentFieldId(1, 1, 0), field->objectId());
  EXPECT_EQ(table->contentText(0, 2, 0), QeString(u"a"));

  // Cell (0, 0) has no content yet, and the table's setter makes content 0 itself. The last
  // argument turns on auto scale.
  table->setBlockTableRecordId(0, 0, block, true);
  EXPECT_EQ(table->contentBlockTableRecordId(0, 0, 0), block);
  EXPECT_TRUE(c->isAutoScale(0, 0));
  table->setBlockAttributeValue(0, 0, definitions[0], QeString(u"T1"));
  QeString value;
  table->blockAttributeValue(0, 0, definitions[0], value);
  EXPECT_EQ(value, QeString(u"T1"));
  EXPECT_EQ(table->contentAttributeValue(0, 0, 0, definitions[2]), QeString());
  // The value comes back through the argument. A refused call leaves it alone, so it still reads
  // "T1" afterwards.
  EXPECT_EQ(blkErrorCode([&] { table->blockAttributeValue(2, 0, definitions[0], value); }), eQeInvalidInput);
  EXPECT_EQ(value, QeString(u"T1"));

  // The lock is set on the content, and the table's own writers must respect it. Cell (0, 2) has
  // no lock and loses both its contents below.
  c->setCellState(0, 1, kCellStateContentLocked);
  EXPECT_EQ(blkErrorCode([&] { table->removeAllCellContents(0, 1); }), eQeIsWriteProtected);
  EXPECT_EQ(blkErrorCode([&] { table->setTextString(0, 1, QeString(u"b")); }), eQeIsWriteProtected);
  table->removeAllCellContents(0, 2);
  EXPECT_EQ(c->numContents(0, 2), 0);
}
