/*
 * Checks how an MText takes back the values kept for it as blocks in its "ACAD" extended data and
 * as xrecords in its extension dictionary. A typical test attaches such data with setXData() or
 * putXrecord(), calls restore() with a format and version, then checks both the property and what
 * is left of the data, because data can be removed without being applied. Objects the data refers
 * to need a database id before the data is built, and the tests close them before the restore,
 * keeping their ids to ask later whether they were erased. The field tests build on the same
 * helpers and also register the field classes. The writer is checked by feeding its output to the
 * same restore.
 */
#include "tests/database/text/MTextTestSupport.h"

#include "database/core/QeDbDictionary.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "database/text/QeDbMTextRoundTrip.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/text/fields/QeDbField.h"
#include "database/text/fields/QeFieldEngine.h"
#include "kernel/QeCodePage.h"

#include <vector>

namespace {
// Values for the format argument of restore(). Version alone does not settle the outcome: at
// version 21 a line spacing block is applied for DWG but not for DXF.
constexpr int kDwg = 0;
constexpr int kDxf = 1;

class MTextRoundTripTest : public MTextTest {
protected:
  // "ACAD" extended data made of the items given after the 1001 item.
  void setXData(QeDbMText* m, const std::vector<QeResBufPtr>& items) {
    // The 1001 item names the owner of the list. xdataStrings() and xdataItemCount() step over it
    // by starting at chain->next().
    QeResBufPtr head = rbString(1001, u"ACAD");
    QeResBufPtr tail = head;
    for (const QeResBufPtr& rb : items) {
      // The items are linked themselves, not copied, so each call needs freshly made ones; an item
      // already in another list would have its next link overwritten.
      tail->setNext(rb.get());
      tail = rb;
    }
    m->setExtendedData(head.get());
  }
  // The 1000 strings left in the "ACAD" extended data, in order.
  std::vector<QeString> xdataStrings(QeDbMText* m) {
    std::vector<QeString> out;
    QeResBufPtr chain = m->xdataFor(QeString(u"ACAD"));
    // The chain is null when the text has no "ACAD" data left, which gives an empty result just as
    // a list holding only its 1001 item does.
    for (QeResBufPtr rb = chain ? chain->next() : QeResBufPtr(); rb; rb = rb->next())
      if (rb->restype() == 1000) out.push_back(rb->getString());
    return out;
  }
  // Counts items of every type after the 1001 item, so it also finds stray 1070 or 1040 values
  // that xdataStrings() passes over. Zero means an empty list or none at all.
  int xdataItemCount(QeDbMText* m) {
    int n = 0;
    QeResBufPtr chain = m->xdataFor(QeString(u"ACAD"));
    for (QeResBufPtr rb = chain ? chain->next() : QeResBufPtr(); rb; rb = rb->next()) ++n;
    return n;
  }
  // Runs the step that follows a load directly on the text, so format and version can be chosen
  // freely without a file.
  void restore(QeDbMText* m, int format, int version) {
    m->mtextImpl()->restoreRoundTripData(m, format, version);
  }
  // An xrecord under the key of the text's extension dictionary.
  QeDbObjectId putXrecord(QeDbMText* m, const char16_t* key, const QeResBufPtr& chain) {
    // One test puts three records on the same text, so this call has to leave an existing
    // dictionary and its entries in place.
    m->createExtensionDictionary();
    QeDbObjectPtr dictObject;
    // EXPECT_EQ and not ASSERT_EQ, because googletest's ASSERT macros return without a value and
    // cannot be used in a function that returns one.
    EXPECT_EQ(m->extensionDictionaryId().openObject(dictObject, QeDb::kForWrite), 0);
    QeSmartPtr<QeDbDictionary> dict = QeSmartPtr<QeDbDictionary>::cast(dictObject.get());
    QeDbXrecordPtr xrecord = QeDbXrecord::createObject();
    xrecord->setFromRbChain(chain.get());
    return dict->putByName(QeString(key), xrecord.get());
  }
  // False for a missing or erased dictionary, one that fails to open, a missing key and an erased
  // record alike. A test that expects false therefore also passes when the whole dictionary has
  // gone.
  bool hasEntry(QeDbMText* m, const char16_t* key) {
    const QeDbObjectId dictId = m->extensionDictionaryId();
    if (dictId.isErasedOrNull()) return false;
    QeDbObjectPtr dictObject;
    if (dictId.openObject(dictObject, QeDb::kForRead) != 0) return false;
    const QeDbObjectId id = QeSmartPtr<QeDbDictionary>::cast(dictObject.get())->getIdAt(QeString(key));
    return !id.isErasedOrNull();
  }
  static QeResBufPtr rbDouble(int code, double value) { return QeResBuf::newDouble(code, value); }
};

TEST_F(MTextRoundTripTest, LineSpacingBlockOnlyForOldDwg) {
  struct Case {
    int format, version;
    double factor;
  };
  // Only DWG 21 takes the 1.5 from the block; the other three keep the default 1.0. The block must
  // disappear in all four cases.
  const Case cases[] = {{kDwg, 21, 1.5}, {kDwg, 23, 1.0}, {kDxf, 21, 1.0}, {kDxf, 31, 1.0}};
  for (const Case& c : cases) {
    // Puts version and format in one number for the failure message: DWG 21 shows as 210, DXF 21
    // as 211.
    SCOPED_TRACE(c.version * 10 + c.format);
    QeDbMTextPtr m = addMText(u"text");
    // Inside a block a 1070 item is a key and the item after it holds the value: key 44 followed
    // by 1040 1.5 is a line spacing factor of 1.5.
    setXData(m.get(), {rbString(1000, u"MTEXTBEGIN"), rbInt16(1070, 44), rbDouble(1040, 1.5),
                       rbString(1000, u"MTEXTEND"), rbString(1000, u"other")});
    restore(m.get(), c.format, c.version);
    EXPECT_EQ(m->lineSpacingFactor(), c.factor);
    EXPECT_EQ(xdataStrings(m.get()), std::vector<QeString>{QeString(u"other")});
  }
}

// The text's blocks are read from the list as the entity's runs left it:
// a run taken before them leaves the rest in place for them.
TEST_F(MTextRoundTripTest, ARunAndABlockInOneListAreBothTaken) {
  QeDbMTextPtr m = addMText(u"text");
  // The run is a name and one value with no end marker, while the block has one. Taking too many
  // items for the run would swallow MTEXTBEGIN, and the factor would stay at 1.0.
  setXData(m.get(), {rbString(1000, u"RTLwPs"), rbInt16(1070, 139), rbString(1000, u"MTEXTBEGIN"), rbInt16(1070, 44),
                     rbDouble(1040, 1.5), rbString(1000, u"MTEXTEND"), rbString(1000, u"other")});
  restore(m.get(), kDwg, 21);
  EXPECT_EQ(m->lineWeight(), 50);
  EXPECT_EQ(m->lineSpacingFactor(), 1.5);
  EXPECT_EQ(xdataStrings(m.get()), std::vector<QeString>{QeString(u"other")});
}

TEST_F(MTextRoundTripTest, SecondLineSpacingBlockIsRemovedNotApplied) {
  QeDbMTextPtr m = addMText(u"text");
  setXData(m.get(), {rbString(1000, u"MTEXTBEGIN"), rbInt16(1070, 44), rbDouble(1040, 1.5),
                     rbString(1000, u"MTEXTEND"), rbString(1000, u"MTEXTBEGIN"), rbInt16(1070, 44),
                     rbDouble(1040, 2.0), rbInt16(1070, 73), rbInt16(1070, 2), rbString(1000, u"MTEXTEND")});
  restore(m.get(), kDwg, 21);
  // The second block offers factor 2.0 and, under key 73, style 2. Getting 1.5 and 1 shows that
  // neither value was used, not even the style, which the first block does not give.
  EXPECT_EQ(m->lineSpacingFactor(), 1.5);
  EXPECT_EQ(m->lineSpacingStyle(), 1);
  EXPECT_EQ(xdataItemCount(m.get()), 0);
}

TEST_F(MTextRoundTripTest, BackgroundBlockAppliedUpToVersion23) {
  QeCmColor color;
  // Three different channel values, so a swapped byte order shows: blue would come back as 1
  // instead of 3.
  color.setRgb(1, 2, 3);
  for (int version : {23, 25}) {
    SCOPED_TRACE(version);
    QeDbMTextPtr m = addMText(u"text");
    setXData(m.get(), {rbString(1000, u"ACAD_MTEXT_BBRT"), rbInt16(1070, 91), rbInt32(1071, 0x103),
                       rbInt16(1070, 46), rbDouble(1040, 2.0), rbInt16(1070, 64),
                       rbInt32(1071, static_cast<std::int32_t>(color.color())), rbInt16(1070, 65),
                       rbString(1000, u"Name"), rbInt16(1070, 66), rbString(1000, u"Book"), rbInt16(1070, 442),
                       rbInt32(1071, 7), rbString(1000, u"ACAD_MTEXT_BERT")});
    restore(m.get(), kDwg, version);
    EXPECT_EQ(xdataItemCount(m.get()), 0);
    if (version == 23) {
      // The block holds 0x103 and the text ends with 3: the 0x100 bit is not carried into the
      // flags.
      EXPECT_EQ(m->mtextImpl()->m_backgroundFlags, 3);
      EXPECT_EQ(m->backgroundScaleFactor(), 2.0);
      EXPECT_EQ(m->backgroundFillColor().blue(), 3);
      EXPECT_EQ(m->backgroundFillColor().colorName(), QeString(u"Name"));
      EXPECT_EQ(m->backgroundFillColor().bookName(), QeString(u"Book"));
      EXPECT_EQ(m->backgroundTransparency(), 7u);
    } else {
      // At version 25 the block is removed unread into the text, so these are the values of a text
      // that never had a background.
      EXPECT_EQ(m->mtextImpl()->m_backgroundFlags, 0);
      EXPECT_EQ(m->backgroundScaleFactor(), 1.5);
      EXPECT_TRUE(m->backgroundFillColor().isNone());
    }
  }
}

TEST_F(MTextRoundTripTest, BadBackgroundColourResetsTheBackground) {
  QeDbMTextPtr m = addMText(u"text");
  // The colour value 0x05000001 is the one refused. Flags 1 and scale 3.0 stand before it and
  // transparency 9 after it, so the checks show that one bad value discards the whole block,
  // whatever its position.
  setXData(m.get(), {rbString(1000, u"ACAD_MTEXT_BBRT"), rbInt16(1070, 91), rbInt32(1071, 1), rbInt16(1070, 46),
                     rbDouble(1040, 3.0), rbInt16(1070, 64), rbInt32(1071, 0x05000001), rbInt16(1070, 442),
                     rbInt32(1071, 9), rbString(1000, u"ACAD_MTEXT_BERT"), rbString(1000, u"after")});
  restore(m.get(), kDwg, 23);
  EXPECT_EQ(m->mtextImpl()->m_backgroundFlags, 0);
  EXPECT_EQ(m->backgroundScaleFactor(), 1.5);
  EXPECT_EQ(m->backgroundTransparency(), 0u);
  // The reset leaves the colour ByLayer, unlike a text whose block was never applied, where the
  // colour is none.
  EXPECT_TRUE(m->backgroundFillColor().isByLayer());
  EXPECT_EQ(xdataStrings(m.get()), std::vector<QeString>{QeString(u"after")});
}

TEST_F(MTextRoundTripTest, BlockWithoutEndMarkerKeepsTheDataBehindIt) {
  QeDbMTextPtr m = addMText(u"text");
  // Six items go in and three stay. The start marker and the pair 91/1 are taken; the string "keep
  // me" cannot be a key, so reading stops there and it remains together with the 7.0 behind it.
  setXData(m.get(), {rbString(1000, u"before"), rbString(1000, u"ACAD_MTEXT_BBRT"), rbInt16(1070, 91),
                     rbInt32(1071, 1), rbString(1000, u"keep me"), rbDouble(1040, 7.0)});
  restore(m.get(), kDwg, 23);
  EXPECT_EQ(xdataStrings(m.get()), (std::vector<QeString>{QeString(u"before"), QeString(u"keep me")}));
  EXPECT_EQ(xdataItemCount(m.get()), 3);
  // The pair 91/1 was complete, yet flags of 1 are not applied, since the block never reached its
  // end marker.
  EXPECT_EQ(m->mtextImpl()->m_backgroundFlags, 0);
}

TEST_F(MTextRoundTripTest, DefinedHeightNeedsARealValue) {
  QeDbMTextPtr m = addMText(u"text");
  m->setHeight(4.0);
  // Key 46 is followed by an integer 5 where a 1040 real is needed. The height stays 4.0, but the
  // block is still removed; the second list differs in having a real 6.0 and is applied.
  setXData(m.get(), {rbString(1000, u"ACAD_MTEXT_DEFINED_HEIGHT_BEGIN"), rbInt16(1070, 46), rbInt16(1070, 5),
                     rbString(1000, u"ACAD_MTEXT_DEFINED_HEIGHT_END")});
  restore(m.get(), kDwg, 25);
  EXPECT_EQ(m->height(), 4.0);
  EXPECT_EQ(xdataItemCount(m.get()), 0);

  setXData(m.get(), {rbString(1000, u"ACAD_MTEXT_DEFINED_HEIGHT_BEGIN"), rbInt16(1070, 46), rbDouble(1040, 6.0),
                     rbString(1000, u"ACAD_MTEXT_DEFINED_HEIGHT_END")});
  restore(m.get(), kDwg, 25);
  EXPECT_EQ(m->height(), 6.0);
}

TEST_F(MTextRoundTripTest, LowFirstColumnOfOldDynamicColumnsMeansNoColumns) {
  for (double firstHeight : {0.4, 0.6}) {
    QeDbMTextPtr m = addMText(u"text");
    m->setTextHeight(1.0);
    // Key 50 is followed by the number of heights and then the heights themselves, here one. Keys
    // 75, 76, 48 and 49 give type 2, two columns, width 5.0 and gutter 1.0.
    setXData(m.get(), {rbString(1000, u"ACAD_MTEXT_COLUMN_INFO_BEGIN"), rbInt16(1070, 75), rbInt16(1070, 2),
                       rbInt16(1070, 79), rbInt16(1070, 0), rbInt16(1070, 76), rbInt16(1070, 2), rbInt16(1070, 48),
                       rbDouble(1040, 5.0), rbInt16(1070, 49), rbDouble(1040, 1.0), rbInt16(1070, 50),
                       rbInt16(1070, 1), rbDouble(1040, firstHeight),
                       rbString(1000, u"ACAD_MTEXT_COLUMN_INFO_END")});
    restore(m.get(), kDwg, 23);
    // The 0.5 only tells the two cases apart. With a text height of 1.0 the test places the limit
    // somewhere between 0.4 and 0.6. Width and gutter are taken over in both cases.
    EXPECT_EQ(m->columnType(), firstHeight < 0.5 ? 0 : 2) << firstHeight;
    EXPECT_EQ(m->columnWidth(), 5.0);
    EXPECT_EQ(m->columnGutter(), 1.0);
  }
}

TEST_F(MTextRoundTripTest, ContentsRecordReplacesMatchingContents) {
  for (bool matching : {true, false}) {
    SCOPED_TRACE(matching);
    QeDbMTextPtr m = addMText(u"short");
    // The sum in group 40 ties the record to the contents it was written with. 12345.0 stands for
    // contents edited since, where the longer text would be out of date; the record is erased all
    // the same.
    const double sum = matching ? WeightedCharSum(QeString(u"short")) : 12345.0;
    putXrecord(m.get(), u"ACAD_MTEXT_RT",
               recordsChain({rbDouble(40, sum), rbString(1, u"the full "), rbString(1, u"contents")}));
    restore(m.get(), kDxf, 31);
    EXPECT_EQ(m->contents(), QeString(matching ? u"the full contents" : u"short"));
    EXPECT_FALSE(hasEntry(m.get(), u"ACAD_MTEXT_RT"));
  }
}

TEST_F(MTextRoundTripTest, OlderVersionKeepsTheLoadedContentsAsAlternative) {
  QeDbMTextPtr m = addMText(u"old");
  // The sum is that of "old", the contents as loaded, not of the new text carried in group 1.
  putXrecord(m.get(), u"ACAD_MTEXT_2008_RT",
             recordsChain({rbDouble(40, WeightedCharSum(QeString(u"old"))), rbString(1, u"new text")}));
  restore(m.get(), kDwg, 25);
  EXPECT_EQ(m->contents(), QeString(u"new text"));
  EXPECT_EQ(m->mtextImpl()->m_alternativeContents, QeString(u"old"));
  EXPECT_FALSE(hasEntry(m.get(), u"ACAD_MTEXT_2008_RT"));
}

TEST_F(MTextRoundTripTest, ColumnMergeErasesOnlyColumnTexts) {
  QeDbMTextPtr m = addMText(u"A");
  // Attachment 2 makes the merge move the location. Three columns of 10 with two gutters of 2 span
  // 34, with the middle at 17; the middle of the first column is at 5, so x moves by 12.
  m->setAttachment(2);
  QeDbMTextPtr column = addMText(u"B");
  QeDbXrecordPtr stranger = QeDbXrecord::createObject();
  // The xrecord needs a place in the database to have a handle that the column list can name.
  db->addObject(stranger.get());
  auto handleOf = [](const QeDbObject* o) { return rbHandle(1005, o->objectId().handle()); };
  // The count after key 47 includes the main text, so 4 announces three handles. Of these one is
  // the main text itself and one is no text; neither may be erased or add contents.
  setXData(m.get(), {rbString(1000, u"ACAD_MTEXT_COLUMN_INFO_BEGIN"), rbInt16(1070, 75), rbInt16(1070, 1),
                     rbInt16(1070, 79), rbInt16(1070, 1), rbInt16(1070, 76), rbInt16(1070, 3), rbInt16(1070, 48),
                     rbDouble(1040, 10.0), rbInt16(1070, 49), rbDouble(1040, 2.0),
                     rbString(1000, u"ACAD_MTEXT_COLUMN_INFO_END"), rbString(1000, u"ACAD_MTEXT_COLUMNS_BEGIN"),
                     rbInt16(1070, 47), rbInt16(1070, 4), handleOf(m.get()), handleOf(stranger.get()),
                     handleOf(column.get()), rbString(1000, u"ACAD_MTEXT_COLUMNS_END")});
  // Ids are taken while the objects are open and remain usable to ask about erasure after the
  // pointers are closed.
  const QeDbObjectId columnId = column->objectId();
  const QeDbObjectId strangerId = stranger->objectId();
  column->closeObject();
  stranger->closeObject();
  restore(m.get(), kDwg, 23);
  EXPECT_EQ(m->contents(), QeString(u"AB"));
  EXPECT_FALSE(m->isErased());
  EXPECT_TRUE(columnId.isErased());
  EXPECT_FALSE(strangerId.isErased());
  EXPECT_TRUE(m->mtextImpl()->m_columnEntities.isEmpty());
  // The column info says three columns, but only the main text and one real column text supply
  // contents, hence two entries.
  ASSERT_EQ(m->mtextImpl()->m_columnTexts.length(), 2u);
  EXPECT_EQ(m->mtextImpl()->m_columnTexts[1], QeString(u"B"));
  // A layout keeps the texts of the file's columns while the contents stay;
  // changed contents give texts of their own layout.
  m->fragments();
  ASSERT_EQ(m->mtextImpl()->m_columnTexts.length(), 2u);
  EXPECT_EQ(m->mtextImpl()->m_columnTexts[0], QeString(u"A"));
  EXPECT_EQ(m->mtextImpl()->m_columnTexts[1], QeString(u"B"));
  m->setContents(QeString(u"ABC"));
  m->fragments();
  ASSERT_FALSE(m->mtextImpl()->m_columnTexts.isEmpty());
  EXPECT_EQ(m->mtextImpl()->m_columnTexts[0], QeString(u"ABC"));
  m->setContents(QeString(u"AB"));
  // Top centre: the location moves to the middle of three columns.
  EXPECT_NEAR(m->location().x, (2.0 * 2 + 10.0 * 3) / 2 - 5.0, 1e-12);
  EXPECT_EQ(xdataItemCount(m.get()), 0);
}

// Texts of columns 2 and later that carry fields: their children join the
// main text's field and their codes follow its code, renumbered.
class MTextColumnFieldsTest : public MTextRoundTripTest {
protected:
  // Field classes are registered for the whole process, so they are started only when nothing else
  // has done so, and the flag keeps TearDown() from ending a registration this fixture did not
  // make.
  void SetUp() override {
    MTextRoundTripTest::SetUp();
    if (!QeDbField::desc()) {
      qeFieldsInitClasses();
      startedFields = true;
    }
  }
  void TearDown() override {
    // The reverse of the order in SetUp(): the base cleans up while the field classes are still
    // registered.
    MTextRoundTripTest::TearDown();
    if (startedFields) qeFieldsUninitClasses();
  }
  // A "TEXT" field on the text with the code given and one child per code.
  void giveTextField(QeDbMText* m, const char16_t* code, std::initializer_list<const char16_t*> childCodes) {
    QeDbFieldPtr field = QeDbField::createObject();
    db->addObject(field.get());
    // This vector owns the children while the field takes plain pointers to them, so it has to
    // outlive the setFieldCode() call.
    std::vector<QeDbFieldPtr> made(childCodes.size());
    std::vector<QeDbField*> children;
    for (QeDbFieldPtr& child : made) {
      child = QeDbField::createObject();
      children.push_back(child.get());
    }
    field->setFieldCode(QeString(code), FieldCodeFlags::kFcCompositeText, &children);
    for (size_t i = 0; i < made.size(); ++i) made[i]->setFieldCode(QeString(childCodes.begin()[i]));
    // Saved before setField() and written back directly to the implementation, so the text still
    // shows what it was created with, such as "A t", whatever attaching the field does to it.
    const QeString shown = m->contents();
    m->setField(QeString(u"TEXT"), field.get());
    m->mtextImpl()->contents = shown;
  }
  QeDbFieldPtr textFieldOf(QeDbMText* m) {
    return QeDbFieldPtr::cast(m->getField(QeString(u"TEXT"), QeDb::kForRead).get());
  }
  // Static columns of width 10, one per text given after the main text's.
  void giveColumnTexts(QeDbMText* m, std::initializer_list<const QeDbObject*> columns) {
    // One more than the texts given, because the main text counts as the first column. Three texts
    // give 4 under both key 76 and key 47, followed by three handles.
    const auto count = static_cast<std::int16_t>(columns.size() + 1);
    std::vector<QeResBufPtr> items = {rbString(1000, u"ACAD_MTEXT_COLUMN_INFO_BEGIN"), rbInt16(1070, 75),
                                      rbInt16(1070, 1), rbInt16(1070, 79), rbInt16(1070, 1), rbInt16(1070, 76),
                                      rbInt16(1070, count), rbInt16(1070, 48), rbDouble(1040, 10.0),
                                      rbString(1000, u"ACAD_MTEXT_COLUMN_INFO_END"),
                                      rbString(1000, u"ACAD_MTEXT_COLUMNS_BEGIN"), rbInt16(1070, 47),
                                      rbInt16(1070, count)};
    for (const QeDbObject* column : columns) items.push_back(rbHandle(1005, column->objectId().handle()));
    items.push_back(rbString(1000, u"ACAD_MTEXT_COLUMNS_END"));
    setXData(m, items);
  }
  bool startedFields = false;
};

TEST_F(MTextColumnFieldsTest, ColumnFieldsJoinTheMainField) {
  QeDbMTextPtr m = addMText(u"A t");
  giveTextField(m.get(), u"A %<\\_FldIdx 0>%", {u"\\AcVar Title"});
  QeDbMTextPtr second = addMText(u"B d a");
  // The main field already has one child, so this field's indexes 0 and 1 must become 1 and 2 in
  // the merged code.
  giveTextField(second.get(), u"B %<\\_FldIdx 0>% %<\\_FldIdx 1>%", {u"\\AcVar Date", u"\\AcVar Author"});
  QeDbMTextPtr third = addMText(u"C");
  giveColumnTexts(m.get(), {second.get(), third.get()});
  const QeDbObjectId secondId = second->objectId();
  const QeDbObjectId thirdId = third->objectId();
  second->closeObject();
  third->closeObject();
  // With valueless children the texts refresh to "A ", "B  " and "C", which join to "A B  C" with
  // two spaces after the B.
  restore(m.get(), kDwg, 23);

  EXPECT_TRUE(secondId.isErased());
  EXPECT_TRUE(thirdId.isErased());
  // Each text's contents are refreshed from its field (whose children hold
  // no value yet), then the columns' are appended.
  EXPECT_EQ(m->mtextImpl()->contents.toUtf8(), "A B  C");
  QeDbFieldPtr field = textFieldOf(m.get());
  ASSERT_TRUE(field);
  // The column without a field keeps its text in the code the text shows.
  EXPECT_EQ(field->fieldImpl()->fieldCode.toUtf8(), "A %<\\_FldIdx 0>%B %<\\_FldIdx 1>% %<\\_FldIdx 2>%C");
  ASSERT_EQ(field->childCount(), 3);
  const char* childCodes[] = {"\\AcVar Title", "\\AcVar Date", "\\AcVar Author"};
  // Each child must be alive, belong to the merged field and sit at the index its renumbered code
  // names; a wrong order would make the code show the wrong value.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(field->childId(i).isErased());
    QeDbObjectPtr child = field->getChild(i, QeDb::kForRead);
    ASSERT_TRUE(child);
    EXPECT_EQ(child->ownerId(), field->objectId());
    EXPECT_EQ(static_cast<QeDbField*>(child.get())->getFieldCode(0).toUtf8(), childCodes[i]);
  }
  const QeArray<QeString>& texts = m->mtextImpl()->m_columnTexts;
  ASSERT_EQ(texts.length(), 3u);
  EXPECT_EQ(texts[0].toUtf8(), "A \\AcVar Title");
  EXPECT_EQ(texts[1].toUtf8(), "B %<\\_FldIdx 1>% %<\\_FldIdx 2>%");
  EXPECT_EQ(texts[2].toUtf8(), "C");
}

// Another writer may give a field to a column text only: the main text then
// gets a field to hold the column's children, which stay in the drawing.
TEST_F(MTextColumnFieldsTest, ColumnFieldsOfATextWithoutFieldKeepTheirChildren) {
  QeDbMTextPtr m = addMText(u"A");
  QeDbMTextPtr second = addMText(u"B");
  QeDbMTextPtr third = addMText(u"C d");
  // The only field is on the third of four columns. The main text brings no children, so index 0
  // stays 0 after the merge, and "A" and "B" enter the code as plain text.
  giveTextField(third.get(), u"C %<\\_FldIdx 0>%", {u"\\AcVar Date"});
  QeDbMTextPtr fourth = addMText(u"D");
  giveColumnTexts(m.get(), {second.get(), third.get(), fourth.get()});
  QeDbObjectId childId;
  {
    // The inner scope releases this pointer before the column text is closed and restored.
    QeDbFieldPtr columnField = textFieldOf(third.get());
    ASSERT_TRUE(columnField);
    childId = columnField->childId(0);
  }
  second->closeObject();
  third->closeObject();
  fourth->closeObject();
  restore(m.get(), kDwg, 23);

  EXPECT_EQ(m->mtextImpl()->contents.toUtf8(), "ABC D");
  QeDbFieldPtr field = textFieldOf(m.get());
  ASSERT_TRUE(field);
  EXPECT_TRUE(field->isTextField());
  EXPECT_EQ(field->fieldImpl()->fieldCode.toUtf8(), "ABC %<\\_FldIdx 0>%D");
  ASSERT_EQ(field->childCount(), 1);
  // The same id as before the merge shows that the child was moved and not replaced by a copy.
  EXPECT_EQ(field->childId(0), childId);
  EXPECT_FALSE(childId.isErased());
  QeDbObjectPtr child = field->getChild(0, QeDb::kForRead);
  ASSERT_TRUE(child);
  EXPECT_EQ(child->ownerId(), field->objectId());
  EXPECT_EQ(static_cast<QeDbField*>(child.get())->getFieldCode(0).toUtf8(), "\\AcVar Date");
  const QeArray<QeString>& texts = m->mtextImpl()->m_columnTexts;
  ASSERT_EQ(texts.length(), 4u);
  EXPECT_EQ(texts[0].toUtf8(), "A");
  EXPECT_EQ(texts[1].toUtf8(), "B");
  EXPECT_EQ(texts[2].toUtf8(), "C %<\\_FldIdx 0>%");
  EXPECT_EQ(texts[3].toUtf8(), "D");
}

// A DXF up to R2004 holds a big font's text in that font's bytes, read in
// the drawing's code page: they are decoded again, a text with fields keeps
// the text it shows, and a later file or a style without a big font keeps
// its text.
TEST_F(MTextColumnFieldsTest, AnOlderDxfsBigFontTextIsDecodedAgainNotReplacedByItsFields) {
  constexpr int kWestern = 30;
  QeDbDatabase::getImpl(db.get())->m_header.m_DWGCODEPAGE = kWestern;
  QeSmartPtr<QeDbTextStyleTableRecord> chinese = addStyle(u"Chinese");
  qedbTextStyle(chinese.get())->setBigFontFileName(QeString(u"gbcbig.shx"));
  // D6 D0 and CE C4 are two Chinese characters in GBK. Read in the Western code page each byte
  // becomes a letter of its own, the four in asRead, while the formatting codes are ASCII and read
  // the same either way.
  const std::string gbk = "{\\C1;\xD6\xD0}\xCE\xC4";
  const std::u16string asRead = u"{\\C1;\u00D6\u00D0}\u00CE\u00C4";
  const struct {
    const char* name;
    QeDbObjectId style;
    int format, version;
    bool field;
    std::u16string expected;
  } cases[] = {
      {"R2000", chinese->objectId(), kDxf, 23, false, u"{\\C1;\u4E2D}\u6587"},
      {"R2004 with a field", chinese->objectId(), kDxf, 25, true, u"{\\C1;\u4E2D}\u6587"},
      {"R2007", chinese->objectId(), kDxf, 27, false, asRead},
      {"no big font", standard, kDxf, 23, false, asRead},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbMTextPtr m = addMText();
    m->setTextStyle(c.style);
    // Building the string from bytes and a code page gives the contents a reader would have made,
    // and assigning it to the implementation bypasses setContents().
    m->mtextImpl()->contents = QeString(gbk.data(), static_cast<int>(gbk.size()), kWestern);
    // The child has no value, so refreshing the contents from this field would lose the text; the
    // case expects the decoded characters instead.
    if (c.field) giveTextField(m.get(), u"%<\\_FldIdx 0>%", {u"\\AcVar Title"});
    restore(m.get(), c.format, c.version);
    EXPECT_EQ(std::u16string(m->contents().view()), c.expected);
  }
}

TEST_F(MTextRoundTripTest, WriterAndReaderAgree) {
  QeDbMTextPtr m = addMText(u"text");
  QeDbMTextImpl* impl = m->mtextImpl();
  impl->lineSpacingFactor = 2.0;
  impl->lineSpacingStyle = 2;
  impl->definedHeight = 8.0;
  impl->m_columnType = 2;
  impl->m_columnCount = 2;
  impl->m_columnWidth = 6.0;
  impl->m_columnHeights.append(3.0);
  // Starts null and grows with each block written, so the three blocks end up in one list.
  QeResBufPtr chain;
  for (QeDbMTextXDataBlock kind :
       {QeDbMTextXDataBlock::kLineSpacing, QeDbMTextXDataBlock::kDefinedHeight, QeDbMTextXDataBlock::kColumnInfo})
    qedbMTextWriteXDataBlock(impl, m.get(), chain, kind);
  m->setExtendedData(chain.get());
  // Set back to other values, so that what is checked below can only have come from the written
  // list.
  impl->lineSpacingFactor = 1.0;
  impl->lineSpacingStyle = 1;
  impl->definedHeight = 0.0;
  impl->resetColumns();
  impl->referenceWidth = 6.0;
  // DWG 21, because the line spacing block is removed without effect at version 23.
  restore(m.get(), kDwg, 21);
  EXPECT_EQ(m->lineSpacingFactor(), 2.0);
  EXPECT_EQ(m->lineSpacingStyle(), 2);
  EXPECT_EQ(m->height(), 8.0);
  EXPECT_EQ(m->columnType(), 2);
  EXPECT_EQ(m->columnCount(), 2);
  EXPECT_EQ(m->columnHeight(0), 3.0);
  EXPECT_EQ(xdataItemCount(m.get()), 0);
}

TEST_F(MTextRoundTripTest, EscapesDecodedAfterTheLoad) {
  QeDbMTextPtr m = addMText(u"A\\U+00e9B");
  // The text has neither extended data nor records here: the escape is decoded even when there is
  // nothing to restore.
  restore(m.get(), kDxf, 31);
  EXPECT_EQ(m->contents(), QeString(u"A\u00e9B"));
}
}  // namespace

namespace {
TEST_F(MTextRoundTripTest, AuditRemovesAContentsEntryThatIsNoXrecord) {
  QeDbMTextPtr m = addMText(u"text");
  m->createExtensionDictionary();
  {
    // The scope lets go of the dictionary, opened for write, before the audit has to look into it.
    QeDbObjectPtr dictObject;
    ASSERT_EQ(m->extensionDictionaryId().openObject(dictObject, QeDb::kForWrite), 0);
    QeSmartPtr<QeDbDictionary> dict = QeSmartPtr<QeDbDictionary>::cast(dictObject.get());
    QeSmartPtr<QeDbDictionary> wrong = QeDbDictionary::createObject();
    dict->putByName(QeString(u"ACAD_MTEXT_RT"), wrong.get());
  }
  RecordingAudit audit;
  m->audit(&audit);
  // An audit that is not fixing reports the entry as "Removed" yet must leave it; only the second
  // one, with fixing on, takes it out.
  EXPECT_TRUE(hasEntry(m.get(), u"ACAD_MTEXT_RT"));
  bool reported = false;
  for (const RecordingAudit::Report& r : audit.reports)
    reported = reported || r.defaultValue == QeString(u"Removed");
  EXPECT_TRUE(reported);
  RecordingAudit fix;
  fix.setFixing(true);
  m->audit(&fix);
  EXPECT_FALSE(hasEntry(m.get(), u"ACAD_MTEXT_RT"));
}
}  // namespace

namespace {
TEST_F(MTextRoundTripTest, Record2013ErasesItsStrikeLinesButNeverTheText) {
  QeDbMTextPtr m = addMText(u"short");
  QeDbMTextPtr line = addMText(u"-");
  const QeDbObjectId lineId = line->objectId();
  line->closeObject();
  putXrecord(m.get(), u"ACAD_MTEXT_2013_RT",
             recordsChain({rbDouble(40, WeightedCharSum(QeString(u"short"))), rbString(1, u"long")}));
  // The text's own id comes first in the list. It must be passed over without ending the reading,
  // as the line after it still has to be erased.
  QeResBufPtr self = QeResBuf::newWithRestype(340);
  self->setObjectId(m->objectId());
  QeResBufPtr other = QeResBuf::newWithRestype(340);
  other->setObjectId(lineId);
  putXrecord(m.get(), u"ACAD_MTEXT_STRIKE_RT", recordsChain({rbInt32(90, 1), self, other}));
  // Read only after the 2013 record: an older record is left alone.
  putXrecord(m.get(), u"ACAD_MTEXT_RT", recordsChain({rbDouble(40, 1.0), rbString(1, u"older")}));
  restore(m.get(), kDxf, 31);
  EXPECT_EQ(m->contents(), QeString(u"long"));
  EXPECT_TRUE(lineId.isErased());
  EXPECT_FALSE(m->isErased());
  EXPECT_FALSE(hasEntry(m.get(), u"ACAD_MTEXT_2013_RT"));
  EXPECT_FALSE(hasEntry(m.get(), u"ACAD_MTEXT_STRIKE_RT"));
  // A contents record that is read goes even when its sum does not match, so this one, with a sum
  // of 1.0, could not still be here had it been looked at.
  EXPECT_TRUE(hasEntry(m.get(), u"ACAD_MTEXT_RT"));
}
}  // namespace
