/*
 * Checks the filer that presents an xrecord's items as DXF groups, writing through one filer and
 * reading through another over the same record. Writers append items to the record and each reader
 * walks it from the start, so a reader is made after the values it is to see were written. A
 * reader has a current item, set by nextItem and read by the rd calls as often as wanted. Failures
 * are raised as errors, and errorOf turns them into the numeric codes compared here. The fixture
 * supplies the database and the ids of its standard tables.
 */
#include "database/core/QeDbXrecDxfFiler.h"
#include "tests/database/core/DatabaseServicesTestSupport.h"

namespace {

class XrecDxfFilerTest : public DbServicesTest {};

TEST_F(XrecDxfFilerTest, EmptyXrecordIsAtEndAtOnce) {
  QeDbXrecordPtr x = QeDbXrecord::createObject();
  auto filer = QeDbXrecDxfFiler::create(x.get(), db.get());
  EXPECT_TRUE(filer->atSubclassDataEnd());
  EXPECT_EQ(filer->filerType(), 1);
  int maintenance = 0;
  EXPECT_EQ(filer->dwgVersion(&maintenance), 31);
  EXPECT_EQ(maintenance, 8);
  EXPECT_EQ(errorOf([&] { filer->nextItem(); }), 28);
  EXPECT_EQ(errorOf([&] { filer->rdDouble(); }), 28);  // nothing read yet
  // There is no current item to give back before the first nextItem, so the push back is refused
  // as not applicable (4), not as a read past the end (28).
  EXPECT_EQ(errorOf([&] { filer->pushBackItem(); }), 4);
}

TEST_F(XrecDxfFilerTest, WrittenGroupsReadBackInMemoryForm) {
  QeDbXrecordPtr x = QeDbXrecord::createObject();
  {
    auto writer = QeDbXrecDxfFiler::create(x.get(), db.get());
    writer->wrDouble(40, 1.5);
    // Through the interface, as objects' writers call it: one point item.
    QeDbDxfFiler* asObjectsWrite = writer.get();
    // The item holds a 3D point whatever the writer was given: (1, 2) is stored with z 0, so the
    // reader below gets (1, 2, 0) from rdPoint3d and (1, 2) from rdPoint2d.
    asObjectsWrite->wrPoint2d(10, QeGePoint2d(1, 2));
    asObjectsWrite->wrVector2d(11, QeGeVector2d(0, 1));
    writer->wrAngle(50, 3.14159);
    writer->wrString(1, QeString(u"text"));
    writer->wrInt16(70, -3);
    writer->wrHandle(5, QeDbHandle(0x2F));
    const std::uint8_t bytes[] = {1, 2, 3};
    writer->wrBinaryChunk(310, bytes, 3);
  }
  auto reader = QeDbXrecDxfFiler::create(x.get(), db.get());
  EXPECT_EQ(reader->nextItem(), 40);
  EXPECT_EQ(reader->rdDouble(), 1.5);
  EXPECT_EQ(reader->nextItem(), 10);
  EXPECT_EQ(reader->rdPoint3d(), QeGePoint3d(1, 2, 0));
  // Reading a value does not use up the item; only nextItem moves on, so one item can be read in
  // two forms.
  EXPECT_EQ(reader->rdPoint2d(), QeGePoint2d(1, 2));
  EXPECT_EQ(reader->nextItem(), 11);
  EXPECT_EQ(reader->rdPoint3d(), QeGePoint3d(0, 1, 0));
  EXPECT_EQ(reader->nextItem(), 50);
  EXPECT_EQ(reader->rdAngle(), 3.14159);
  EXPECT_EQ(reader->nextItem(), 1);
  EXPECT_EQ(reader->rdStringValue(), u"text");
  // The refusal leaves the reader where it was: the nextItem after it gives 70, the item that
  // follows the string.
  EXPECT_EQ(errorOf([&] { reader->rdDouble(); }), 68);  // wrong kind for the item
  EXPECT_EQ(reader->nextItem(), 70);
  EXPECT_EQ(reader->rdInt16(), -3);
  EXPECT_EQ(reader->nextItem(), 5);
  EXPECT_EQ(reader->rdHandle(), QeDbHandle(0x2F));
  EXPECT_EQ(reader->nextItem(), 310);
  EXPECT_EQ(reader->rdBinaryChunk().size(), 3u);
  EXPECT_TRUE(reader->atSubclassDataEnd());
  EXPECT_EQ(errorOf([&] { reader->nextItem(); }), 28);
}

TEST_F(XrecDxfFilerTest, PushBackReturnsTheSameItemOnce) {
  QeDbXrecordPtr x = QeDbXrecord::createObject();
  auto writer = QeDbXrecDxfFiler::create(x.get(), db.get());
  writer->wrInt32(90, 7);
  // The writer is still alive here. The reader finds the item all the same, so a written group
  // reaches the record without the writer being destroyed first.
  auto reader = QeDbXrecDxfFiler::create(x.get(), db.get());
  EXPECT_EQ(reader->nextItem(), 90);
  // The end is a matter of what follows the current item, so it is already reached while item 90
  // can still be read.
  EXPECT_TRUE(reader->atSubclassDataEnd());
  reader->pushBackItem();
  EXPECT_FALSE(reader->atSubclassDataEnd());
  // There is room for one returned item. A second push back without a nextItem between them would
  // have to go back two items, and is refused.
  EXPECT_EQ(errorOf([&] { reader->pushBackItem(); }), 4);
  EXPECT_EQ(reader->nextItem(), 90);
  EXPECT_EQ(reader->rdInt32(), 7);
  EXPECT_TRUE(reader->atSubclassDataEnd());
}

// Items are read into buffers used again: what was taken from one item
// keeps its value while the next are read, and a read past the end leaves
// the last item current.
TEST_F(XrecDxfFilerTest, ValuesTakenOutliveTheItemsReadAfterThem) {
  QeDbXrecordPtr x = QeDbXrecord::createObject();
  {
    auto writer = QeDbXrecDxfFiler::create(x.get(), db.get());
    const std::uint8_t first[] = {1, 2, 3};
    // The second chunk is shorter than the first on purpose: if the first one taken shared its
    // storage with the reader, its size would show as 1 instead of 3 at the end.
    const std::uint8_t second[] = {9};
    writer->wrBinaryChunk(310, first, 3);
    writer->wrBinaryChunk(310, second, 1);
    writer->wrString(1, QeString(u"a"));
    writer->wrInt16(70, 4);
    writer->wrString(1, QeString(u"bb"));
  }
  auto reader = QeDbXrecDxfFiler::create(x.get(), db.get());
  ASSERT_EQ(reader->nextItem(), 310);
  const QeBinaryData first = reader->rdBinaryChunk();
  ASSERT_EQ(reader->nextItem(), 310);
  const QeBinaryData second = reader->rdBinaryChunk();
  ASSERT_EQ(reader->nextItem(), 1);
  EXPECT_EQ(reader->rdStringValue(), u"a");
  ASSERT_EQ(reader->nextItem(), 70);
  EXPECT_EQ(reader->rdInt16(), 4);
  ASSERT_EQ(reader->nextItem(), 1);
  EXPECT_EQ(errorOf([&] { reader->nextItem(); }), 28);
  EXPECT_EQ(reader->rdStringValue(), u"bb");
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first.data()[2], 3);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second.data()[0], 9);
}

TEST_F(XrecDxfFilerTest, StreamOperationsAreNotApplicable) {
  QeDbXrecordPtr x = QeDbXrecord::createObject();
  // A filer can be made without a database. Only the calls that turn a handle into an object id
  // need one, as the last check of this test shows.
  auto filer = QeDbXrecDxfFiler::create(x.get(), nullptr);
  EXPECT_EQ(errorOf([&] { filer->seek(0, 0); }), 4);
  EXPECT_EQ(errorOf([&] { filer->tell(); }), 4);
  EXPECT_EQ(errorOf([&] { filer->precision(); }), 4);
  EXPECT_EQ(errorOf([&] { filer->setPrecision(8); }), 4);
  EXPECT_EQ(errorOf([&] { filer->setController(nullptr); }), 4);
  EXPECT_EQ(errorOf([&] { filer->atEndOfObject(); }), 4);
  EXPECT_EQ(errorOf([&] { filer->atExtendedData(); }), 4);
  EXPECT_EQ(errorOf([&] { filer->atSubclassData(QeString(u"AcDbXrecord")); }), 4);
  // Nor is there a status to keep: failures are raised where they happen.
  QeDbFiler* base = filer.get();
  EXPECT_EQ(errorOf([&] { base->filerStatus(); }), 4);
  EXPECT_EQ(errorOf([&] { base->resetFilerStatus(); }), 4);
  EXPECT_EQ(errorOf([&] { base->setFilerStatus(0); }), 4);
  // Writing the id works without a database, since the item stores a handle; the failure comes
  // only when the reader has to turn it back into an id.
  filer->wrObjectId(330, QeDbObjectId());
  auto reader = QeDbXrecDxfFiler::create(x.get(), nullptr);
  reader->nextItem();
  EXPECT_EQ(errorOf([&] { reader->rdObjectId(); }), 122);  // no database to look the handle up in
}

TEST_F(XrecDxfFilerTest, ObjectIdsGoThroughHandles) {
  // This record is resident in the database, unlike the free-standing ones of the other tests, and
  // the filer writes to it through the open pointer.
  QeDbXrecordPtr x = addXrecord(u"X");
  const QeDbObjectId layers = layersId;
  auto writer = QeDbXrecDxfFiler::create(x.get(), db.get());
  writer->wrObjectId(330, layers);
  auto reader = QeDbXrecDxfFiler::create(x.get(), db.get());
  EXPECT_EQ(reader->nextItem(), 330);
  EXPECT_EQ(reader->rdObjectId(), layers);
}

// Copying takes each item with the reader of its kind and writes it with
// the writer of that kind: what arrives reads as what left. A target open
// only for read refuses (eQeNotOpenForWrite) and keeps what it had.
TEST_F(XrecDxfFilerTest, CopiedItemsArriveAsTheyLeft) {
  QeDbXrecordPtr from = QeDbXrecord::createObject();
  {
    auto writer = QeDbXrecDxfFiler::create(from.get(), db.get());
    writer->wrString(1, QeString(u"text"));
    writer->wrDouble(40, 2.5);
    writer->wrAngle(50, 1.25);
    writer->wrPoint3d(10, QeGePoint3d(1, 2, 3));
    writer->wrInt16(70, -3);
    // 70000 does not fit in 16 bits, so a copy that took this item with the 16-bit reader could
    // not arrive intact.
    writer->wrInt32(90, 70000);
    writer->wrObjectId(330, layersId);
    const std::uint8_t bytes[] = {7, 8};
    writer->wrBinaryChunk(310, bytes, 2);
  }
  QeDbXrecordPtr to = QeDbXrecord::createObject();
  {
    auto source = QeDbXrecDxfFiler::create(from.get(), db.get());
    // copyItem advances the source by itself, so the loop calls no nextItem. It must test for the
    // end before each copy, because a copy past the last item would raise the error of a read past
    // the end.
    auto target = QeDbXrecDxfFiler::create(to.get(), db.get());
    while (!source->atSubclassDataEnd()) target->copyItem(source.get());
  }
  auto reader = QeDbXrecDxfFiler::create(to.get(), db.get());
  ASSERT_EQ(reader->nextItem(), 1);
  EXPECT_EQ(reader->rdStringValue(), u"text");
  ASSERT_EQ(reader->nextItem(), 40);
  EXPECT_EQ(reader->rdDouble(), 2.5);
  ASSERT_EQ(reader->nextItem(), 50);
  EXPECT_EQ(reader->rdAngle(), 1.25);
  ASSERT_EQ(reader->nextItem(), 10);
  EXPECT_EQ(reader->rdPoint3d(), QeGePoint3d(1, 2, 3));
  ASSERT_EQ(reader->nextItem(), 70);
  EXPECT_EQ(reader->rdInt16(), -3);
  ASSERT_EQ(reader->nextItem(), 90);
  EXPECT_EQ(reader->rdInt32(), 70000);
  ASSERT_EQ(reader->nextItem(), 330);
  EXPECT_EQ(reader->rdObjectId(), layersId);
  ASSERT_EQ(reader->nextItem(), 310);
  const QeBinaryData chunk = reader->rdBinaryChunk();
  ASSERT_EQ(chunk.size(), 2u);
  EXPECT_EQ(chunk.data()[1], 8);
  EXPECT_TRUE(reader->atSubclassDataEnd());

  // The pointer addXrecord returns is a temporary that goes away at the end of this statement, so
  // the record is no longer held from its creation when it is opened again below.
  const QeDbObjectId residentId = addXrecord(u"R")->objectId();
  QeDbObjectPtr resident = open(residentId);
  auto readOnly = QeDbXrecDxfFiler::create(static_cast<QeDbXrecord*>(resident.get()), db.get());
  auto source = QeDbXrecDxfFiler::create(from.get(), db.get());
  EXPECT_EQ(errorOf([&] { readOnly->copyItem(source.get()); }), 62);
  // The refused copy added nothing: the resident record is still empty, so its filer stands at the
  // end.
  EXPECT_TRUE(readOnly->atSubclassDataEnd());
}

}  // namespace
