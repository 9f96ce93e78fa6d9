// Extended data: the store, chains, DWG and DXF forms, transformation, audit.

#include <gtest/gtest.h>

#include "tests/database/core/CoreTestFilers.h"
#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbVersion.h"
#include "database/core/QeDbXData.h"
#include "geometry/QeGeMatrix3d.h"
#include "tests/database/core/ObjectModelTestSupport.h"

namespace {

class ObjXData : public ObjModelTest {
protected:
  // The applications are registered first, because an object in a database refuses data for a name
  // that has no record.
  void SetUp() override {
    ObjModelTest::SetUp();
    regApp(u"ACAD");
    regApp(u"APP2");
  }
};

// A chain from (code, value) pairs; strings, ints and doubles by code range.
struct Item {
  int code;
  // Used only when text is null; chainOf converts it to the type the code calls for.
  double number;
  const char16_t* text;
};

QeResBufPtr chainOf(std::initializer_list<Item> items) {
  QeResBufPtr head, tail;
  for (const Item& item : items) {
    QeResBufPtr rb = QeResBuf::newWithRestype(item.code);
    // A text decides first, whatever the code. Otherwise the code selects the type: 1010 to 1013
    // spread one number over a point, so 4 becomes (4, 5, 6), codes 1060 to 1070 become 16-bit
    // integers, 1071 a 32-bit one, and the rest doubles.
    if (item.text)
      rb->setString(item.text);
    else if (item.code >= 1010 && item.code <= 1013)
      rb->setPoint3d(QeGePoint3d(item.number, item.number + 1, item.number + 2));
    else if (item.code >= 1060 && item.code <= 1070)
      rb->setInt16(static_cast<std::int16_t>(item.number));
    else if (item.code == 1071)
      rb->setInt32(static_cast<std::int32_t>(item.number));
    else
      rb->setDouble(item.number);
    // The head is kept for the caller while tail follows the last buffer. An empty list returns a
    // null chain.
    if (!head)
      head = rb;
    else
      tail->setNext(rb.get());
    tail = rb;
  }
  return head;
}

std::vector<int> codesOf(const QeResBufPtr& chain) {
  std::vector<int> codes;
  for (QeResBuf* rb = chain.get(); rb; rb = rb->nextPtr()) codes.push_back(rb->restype());
  return codes;
}

// Prepared for a file of release 14 or older, extended data takes the older
// layout and reads the same; newer releases keep the layout it has.
TEST_F(ObjXData, SavePreparationForOlderFilesTakesTheOlderLayout) {
  // The two versions lie on either side of the switch: the first must take the older layout, the
  // second must not.
  for (const int version : {QeDbVersion::kAC1014, QeDbVersion::kAC1015}) {
    SCOPED_TRACE(version);
    QeSmartPtr<ObjThing> thing = addThing();
    thing->setExtendedData(chainOf({{1001, 0, u"ACAD"}, {1000, 0, u"hello"}, {1070, 7, nullptr}}).get());
    const QeDbXDataStore* store = thing->impl()->common().xdata;
    ASSERT_TRUE(store);
    // The store has to start in the newer layout, or the check after the save preparation would
    // prove nothing.
    ASSERT_FALSE(store->classic);
    thing->impl()->saveRoundTripData(thing.get(), 0, version);
    // The store is fetched again instead of being read through the earlier pointer, so the check
    // does not depend on the conversion keeping the same store object.
    EXPECT_EQ(thing->impl()->common().xdata->classic, version <= QeDbVersion::kAC1014);
    QeResBufPtr acad = thing->xdataFor(u"ACAD");
    ASSERT_TRUE(acad && acad->nextPtr());
    EXPECT_EQ(acad->nextPtr()->getString(), QeString(u"hello"));
    EXPECT_EQ(codesOf(thing->xdataFor()), std::vector<int>({1001, 1000, 1070}));
  }
}

TEST_F(ObjXData, ChainsPerApplicationInStoreOrder) {
  QeSmartPtr<ObjThing> thing = addThing();
  thing->setExtendedData(chainOf({{1001, 0, u"ACAD"}, {1000, 0, u"hello"}, {1070, 7, nullptr},
                                  {1001, 0, u"APP2"}, {1040, 2.5, nullptr}, {1010, 1, nullptr}}).get());
  // Without a name the chain holds all applications one after the other, each headed by its own
  // 1001.
  EXPECT_EQ(codesOf(thing->xdataFor()), std::vector<int>({1001, 1000, 1070, 1001, 1040, 1010}));
  QeResBufPtr acad = thing->xdataFor(u"acad");  // names match without regard to case
  ASSERT_TRUE(acad);
  EXPECT_EQ(acad->getString(), QeString(u"ACAD"));
  EXPECT_EQ(acad->nextPtr()->getString(), QeString(u"hello"));
  EXPECT_EQ(acad->nextPtr()->nextPtr()->getInt16(), 7);
  EXPECT_FALSE(thing->xdataFor(u"NONE"));
  EXPECT_TRUE(thing->isModifiedXData());

  // "acad" replaces the block stored as "ACAD"; a bare 1001 removes APP2.
  thing->setExtendedData(chainOf({{1001, 0, u"acad"}, {1071, 9, nullptr}, {1001, 0, u"APP2"}}).get());
  EXPECT_EQ(codesOf(thing->xdataFor()), std::vector<int>({1001, 1071}));
  // Data without a leading 1001 belongs to no application, so the chain is refused.
  EXPECT_EQ(errorCode([&] { thing->setExtendedData(chainOf({{1000, 0, u"x"}}).get()); }), eQeInvalidResBuf);
}

TEST_F(ObjXData, StoreKeepsNamesUntilADatabaseIsKnown) {
  // This object was never added to a database, so there is no table in which to look up the name;
  // even an unregistered one is accepted and kept as text.
  QeSmartPtr<ObjThing> loose(new ObjThing(), kQeAdoptRef);
  loose->setExtendedData(chainOf({{1001, 0, u"NOTREG"}, {1000, 0, u"v"}}).get());
  EXPECT_FALSE(loose->impl()->common().xdata->storesIds);
  EXPECT_EQ(loose->xdataFor(u"NOTREG")->nextPtr()->getString(), QeString(u"v"));

  QeSmartPtr<ObjThing> resident = addThing();
  resident->setExtendedData(chainOf({{1001, 0, u"ACAD"}, {1000, 0, u"v"}}).get());
  // In a database the store refers to the application by the id of its record, so the unregistered
  // name that the loose object took is refused below.
  EXPECT_TRUE(resident->impl()->common().xdata->storesIds);
  // An application that has no record cannot enter a store that keeps ids.
  EXPECT_EQ(errorCode([&] { resident->setExtendedData(chainOf({{1001, 0, u"NOTREG"}, {1000, 0, u"v"}}).get()); }),
            126);
}

TEST_F(ObjXData, BlockReachingTheLimitIsDroppedWithTheRestOfTheChain) {
  QeSmartPtr<ObjThing> thing = addThing();
  // A string of 250 units takes 500 bytes, and 3 more bring the item to 503. Forty of them make
  // 20120 bytes.
  std::u16string big(250, u'x');
  QeResBufPtr chain = chainOf({{1001, 0, u"ACAD"}});
  QeResBufPtr tail = chain;
  for (int i = 0; i < 40; ++i) {  // 503 bytes an item: the limit is met before the end
    QeResBufPtr rb = QeResBuf::newString(1000, QeString(std::u16string_view(big)));
    tail->setNext(rb.get());
    tail = rb;
  }
  // APP2 is tiny and would fit by itself. It stands behind the oversized block to show that
  // reading the chain stops there.
  QeResBufPtr after = chainOf({{1001, 0, u"APP2"}, {1070, 1, nullptr}});
  tail->setNext(after.get());
  thing->setExtendedData(chain.get());
  // No error is raised: the object simply ends up without extended data, so a caller has to look
  // at the result to notice.
  EXPECT_FALSE(thing->xdataFor());
}

TEST_F(ObjXData, DwgFormConvertsTheLayoutAndReadsBack) {
  QeSmartPtr<ObjThing> thing = addThing();
  thing->setExtendedData(chainOf({{1001, 0, u"ACAD"}, {1000, 0, u"h\u00e9llo"}, {1002, 0, u"{"}, {1070, 3, nullptr},
                                  {1002, 0, u"}"}, {1011, 4, nullptr}, {1041, 1.5, nullptr}}).get());
  const std::vector<int> codes = codesOf(thing->xdataFor());
  // Version 25 needs the older layout and 29 the newer one. In this order the second round also
  // has to convert the store back from the older layout.
  for (int version : {25, 29}) {
    QeStaticRxObject<QeDbCopyFiler> filer(db.get(), QeDbFilerType::kFile);
    filer.setVersion(version, 0);
    qedbWriteXDataDwg(thing.get(), &filer);
    // Writing changes the layout of the object's own store, not just of the bytes that go out.
    EXPECT_EQ(thing->impl()->common().xdata->classic, version < 26);
    QeSmartPtr<ObjThing> copy = addThing();
    filer.rewind();
    qedbReadXDataDwg(copy.get(), &filer);
    EXPECT_EQ(codesOf(copy->xdataFor()), codes) << version;
    EXPECT_EQ(copy->xdataFor()->nextPtr()->getString(), QeString(u"h\u00e9llo")) << version;
    // The reader must also take the zero size that ends the list, or the next value in a file
    // would be misread.
    EXPECT_EQ(filer.bytesRemaining(), 0);
  }
}

TEST_F(ObjXData, DwgBlocksOfHalfTheSizeRangeOrMoreAreDropped) {
  const QeDbObjectId acad = regApp(u"ACAD");
  // 0x7FFF is the largest size still kept and 0x8000 the first one dropped. The second turns into
  // -32768 in the 16-bit cast but keeps its bits, so the reader has to take the size as unsigned.
  for (int size : {0x7FFF, 0x8000}) {
    QeStaticRxObject<QeDbCopyFiler> filer(db.get(), QeDbFilerType::kFile);
    filer.wrInt16(static_cast<std::int16_t>(size));
    filer.wrHardPointerId(acad);
    std::vector<std::uint8_t> bytes(static_cast<size_t>(size), 0);
    filer.wrBytes(bytes.data(), static_cast<std::uint32_t>(size));
    // A size of zero ends the list of blocks.
    filer.wrInt16(0);
    filer.rewind();
    QeSmartPtr<ObjThing> thing = addThing();
    qedbReadXDataDwg(thing.get(), &filer);
    EXPECT_EQ(thing->impl()->common().xdata != nullptr, size == 0x7FFF) << size;
  }
  // A size beyond the data is damage, not an allocation.
  QeStaticRxObject<QeDbCopyFiler> shortFiler(db.get(), QeDbFilerType::kFile);
  // The size promises 100 bytes, but the data ends right after the id.
  shortFiler.wrInt16(100);
  shortFiler.wrHardPointerId(acad);
  shortFiler.rewind();
  QeSmartPtr<ObjThing> thing = addThing();
  EXPECT_EQ(errorCode([&] { qedbReadXDataDwg(thing.get(), &shortFiler); }), eQeEndOfFile);
}

TEST_F(ObjXData, DwgReferenceToAMissingRecordMakesAnAppRecord) {
  QeStaticRxObject<QeDbCopyFiler> filer(db.get(), QeDbFilerType::kFile);
  // This gives an id for a handle at which no object exists. The name expected below, _APP4F0, is
  // built from the handle's hexadecimal digits.
  const QeDbObjectId dangling = db->objectIdOfHandle(QeDbHandle(0x4F0), true);
  // The first byte is the group code less 1000, so 70 stands for 1070; the value follows low byte
  // first.
  std::vector<std::uint8_t> item = {70, 5, 0};  // 1070 = 5
  filer.wrInt16(static_cast<std::int16_t>(item.size()));
  filer.wrHardPointerId(dangling);
  filer.wrBytes(item.data(), static_cast<std::uint32_t>(item.size()));
  filer.wrInt16(0);
  filer.rewind();
  QeSmartPtr<ObjThing> thing = addThing();
  qedbReadXDataDwg(thing.get(), &filer);
  EXPECT_FALSE(regapps->getIdAt(u"_APP4F0", false).isNull());
  QeResBufPtr chain = thing->xdataFor(u"_APP4F0");
  ASSERT_TRUE(chain);
  EXPECT_EQ(chain->nextPtr()->getInt16(), 5);
}

// In recover mode what a file's extended data lacked goes to the recover's
// audit, each finding counted as found and fixed: the application's record
// made for a dangling reference and a block of the half size range dropped.
// Filers other than a file's take such a block as it is.
TEST_F(ObjXData, RecoverAuditsTheDataAFileLacked) {
  const QeDbObjectId acad = regApp(u"ACAD");
  const QeDbObjectId dangling = db->objectIdOfHandle(QeDbHandle(0x4F1), true);
  const std::vector<std::uint8_t> item = {70, 5, 0};  // 1070 = 5
  const std::vector<std::uint8_t> big(0x8000, 0);
  // One audit serves both rounds. The file round reports two findings and the other must add none,
  // so the totals stay at 2 both times.
  QeAuditInfo audit;
  QeStaticRxObject<RecoverController> controller;
  controller.setAuditInfo(&audit);
  for (const int type : {QeDbFilerType::kFile, QeDbFilerType::kWblockClone}) {
    SCOPED_TRACE(type);
    const bool file = type == QeDbFilerType::kFile;
    QeStaticRxObject<RecoverFiler> filer(db.get(), type);
    // The filer has to know its controller before the read, since findings reach the audit through
    // it.
    filer.recovering = &controller;
    filer.wrInt16(static_cast<std::int16_t>(item.size()));
    // Only the file round uses the dangling id; the other uses registered applications, leaving
    // the block's size as the one thing that could be objected to.
    filer.wrHardPointerId(file ? dangling : acad);
    filer.wrBytes(item.data(), static_cast<std::uint32_t>(item.size()));
    filer.wrInt16(static_cast<std::int16_t>(big.size()));
    filer.wrHardPointerId(file ? acad : regApp(u"APP2"));
    filer.wrBytes(big.data(), static_cast<std::uint32_t>(big.size()));
    filer.wrInt16(0);
    filer.rewind();
    QeSmartPtr<ObjThing> thing = addThing();
    qedbReadXDataDwg(thing.get(), &filer);
    EXPECT_EQ(audit.numErrors(), 2);
    EXPECT_EQ(audit.numFixes(), 2);
    if (file) {
      // Only the small block is left, under the application made for it. The ACAD block of 0x8000
      // bytes is gone.
      EXPECT_EQ(codesOf(thing->xdataFor()), std::vector<int>({1001, 1070}));
      EXPECT_TRUE(thing->xdataFor(u"_APP4F1") != nullptr);
      EXPECT_TRUE(thing->xdataFor(u"ACAD") == nullptr);
    } else {
      // Both blocks kept, the large one whole.
      const QeDbXDataStore* store = thing->impl()->common().xdata;
      ASSERT_TRUE(store);
      // The total exceeds the data of both blocks because each block also stores its application
      // and size. The items are not decoded here, as the large block is only zeros.
      EXPECT_GT(store->bytes.size(), big.size() + item.size());
    }
  }

  // A chain must start with its application.
  QeSmartPtr<ObjThing> thing = addThing();
  EXPECT_EQ(errorCode([&] { thing->setExtendedData(chainOf({{1070, 1, nullptr}}).get()); }), eQeInvalidResBuf);
}

// A store's blocks appended, replaced in place by a longer or shorter one,
// and removed, with ids and with names; a block refused leaves the store as
// it was.
TEST_F(ObjXData, StoreBlocksAppendReplaceAndRemoveInPlace) {
  const QeDbObjectId acad = regApp(u"ACAD");
  const QeDbObjectId app2 = regApp(u"APP2");
  for (bool ids : {true, false}) {
    QeDbXDataStore store;
    // The mode is set before the first block goes in, because it decides whether a block refers to
    // its application by id or by name.
    store.storesIds = ids;
    // Walks the store block by block. The position must end exactly at the store's size; anything
    // else means that a replacement left a wrong length or stray bytes behind.
    auto blocks = [&] {
      std::vector<std::pair<QeString, std::size_t>> seen;
      std::size_t pos = 0;
      QeDbXDataStore::Entry entry;
      while (store.nextBlock(pos, entry)) seen.emplace_back(entry.appName, entry.dataSize);
      EXPECT_EQ(pos, store.bytes.size()) << ids;
      return seen;
    };
    using Seen = std::vector<std::pair<QeString, std::size_t>>;
    // An offset equal to the store's size appends. The offset of an existing block, as in the
    // calls with 0 below, replaces that block.
    store.writeBlock(store.bytes.size(), u"ACAD", ids ? acad : QeDbObjectId(), std::vector<std::uint8_t>(3, 70),
                     db.get());
    store.writeBlock(store.bytes.size(), u"APP2", ids ? app2 : QeDbObjectId(), std::vector<std::uint8_t>(5, 70),
                     db.get());
    EXPECT_EQ(blocks(), (Seen{{u"ACAD", 3}, {u"APP2", 5}})) << ids;
    // ACAD grows from 3 to 9 bytes and then shrinks to 1, so APP2 behind it has to move both ways
    // and keep its 5 bytes.
    store.writeBlock(0, u"ACAD", ids ? acad : QeDbObjectId(), std::vector<std::uint8_t>(9, 70), db.get());
    EXPECT_EQ(blocks(), (Seen{{u"ACAD", 9}, {u"APP2", 5}})) << ids;
    store.writeBlock(0, u"ACAD", ids ? acad : QeDbObjectId(), std::vector<std::uint8_t>(1, 70), db.get());
    EXPECT_EQ(blocks(), (Seen{{u"ACAD", 1}, {u"APP2", 5}})) << ids;
    const std::vector<std::uint8_t> before = store.bytes;
    // With ids, a null id and an unregistered name leave nothing to refer to, so the block is
    // refused. With names, the same call succeeds and appends the block.
    EXPECT_EQ(errorCode([&] { store.writeBlock(store.bytes.size(), u"NONE", QeDbObjectId(), {70}, ids ? db.get() : nullptr); }),
              ids ? eQeInvalidRegApp : 0)
        << ids;
    if (ids) {
      EXPECT_EQ(store.bytes, before);
    }
    // In the round with names the call above did add a block, so the store is put back for the
    // next check.
    store.bytes = before;
    // 0x10000 is 65536, one more than a 16-bit size can hold. The refusal must come before the
    // store is touched.
    EXPECT_EQ(errorCode([&] {
                store.writeBlock(store.bytes.size(), u"APP2", ids ? app2 : QeDbObjectId(),
                                 std::vector<std::uint8_t>(0x10000, 70), db.get());
              }),
              eQeXDataSizeExceeded)
        << ids;
    EXPECT_EQ(store.bytes, before) << ids;
    // Empty data removes the block at the offset instead of leaving an empty one, and APP2 moves
    // to the front.
    store.writeBlock(0, u"ACAD", ids ? acad : QeDbObjectId(), {}, db.get());
    EXPECT_EQ(blocks(), (Seen{{u"APP2", 5}})) << ids;
  }
}

// A later block of an application already read replaces the earlier one in
// its place; the others keep the file's order.
TEST_F(ObjXData, DwgBlocksOfOneApplicationKeepTheLast) {
  const QeDbObjectId acad = regApp(u"ACAD");
  const QeDbObjectId app2 = regApp(u"APP2");
  QeStaticRxObject<QeDbCopyFiler> filer(db.get(), QeDbFilerType::kFile);
  // ACAD comes twice, with 1 and then 3, and APP2 in between with 2. The result must be ACAD with
  // 3 followed by APP2 with 2.
  for (auto [app, value] : {std::pair{acad, 1}, std::pair{app2, 2}, std::pair{acad, 3}}) {
    std::vector<std::uint8_t> item = {70, static_cast<std::uint8_t>(value), 0};
    filer.wrInt16(static_cast<std::int16_t>(item.size()));
    filer.wrHardPointerId(app);
    filer.wrBytes(item.data(), static_cast<std::uint32_t>(item.size()));
  }
  filer.wrInt16(0);
  filer.rewind();
  QeSmartPtr<ObjThing> thing = addThing();
  qedbReadXDataDwg(thing.get(), &filer);
  QeResBufPtr all = thing->xdataFor();
  // Two blocks, not three: the second ACAD block takes the first one's place and is not added at
  // the end.
  EXPECT_EQ(codesOf(all), (std::vector<int>{1001, 1070, 1001, 1070}));
  ASSERT_TRUE(all);
  EXPECT_EQ(all->getString(), QeString(u"ACAD"));
  EXPECT_EQ(all->nextPtr()->getInt16(), 3);
  EXPECT_EQ(thing->xdataFor(u"app2")->nextPtr()->getInt16(), 2);
}

TEST_F(ObjXData, DwgBracesAreOneByteZeroOpensOneCloses) {
  const QeDbObjectId acad = regApp(u"ACAD");
  QeStaticRxObject<QeDbCopyFiler> filer(db.get(), QeDbFilerType::kFile);
  // A brace takes two bytes, its code and one flag, with no string count. A reader expecting a
  // count would run into the item behind it.
  std::vector<std::uint8_t> item = {2, 0, 70, 7, 0, 2, 1};  // 1002 "{", 1070 = 7, 1002 "}"
  filer.wrInt16(static_cast<std::int16_t>(item.size()));
  filer.wrHardPointerId(acad);
  filer.wrBytes(item.data(), static_cast<std::uint32_t>(item.size()));
  filer.wrInt16(0);
  filer.rewind();
  QeSmartPtr<ObjThing> thing = addThing();
  qedbReadXDataDwg(thing.get(), &filer);
  QeResBufPtr chain = thing->xdataFor(u"ACAD");
  ASSERT_TRUE(chain);
  std::vector<QeString> braces;
  for (QeResBuf* rb = chain.get(); rb; rb = rb->nextPtr())
    if (rb->restype() == 1002) braces.push_back(rb->getString());
  // The count has to be right before the two entries are indexed.
  ASSERT_EQ(braces.size(), 2u);
  EXPECT_EQ(braces[0], QeString(u"{"));
  EXPECT_EQ(braces[1], QeString(u"}"));
}

// What a restore can know of a block before it decodes it: whether it
// decodes (and reads no layer), and its items as stored, in both layouts.
TEST_F(ObjXData, ABlockIsToldItemByItemWithoutBeingDecoded) {
  QeSmartPtr<ObjThing> thing = addThing();
  thing->setExtendedData(chainOf({{1001, 0, u"ACAD"}, {1000, 0, u"RTLwPs"}, {1070, -5, nullptr},
                                  {1000, 0, u"caf\u00e9"}, {1000, 0, u"a\\b"}, {1002, 0, u"}"}, {1040, 2.5, nullptr},
                                  {1001, 0, u"APP2"}, {1071, 9, nullptr}})
                             .get());
  for (bool classic : {false, true}) {
    SCOPED_TRACE(classic);
    // The store is converted in place, so the second round sees the same items in the older layout
    // and must report them alike.
    thing->impl()->common().xdata->convertLayout(classic, db.get());
    std::vector<QeDbXDataItemView> items;
    ASSERT_TRUE(qedbXDataBlockItems(thing.get(), u"acad", items));
    EXPECT_TRUE(qedbXDataBlockDecodes(thing.get(), u"ACAD"));
    // The six are the items of ACAD alone: its 1001 is not listed, and the 1071 belongs to APP2.
    ASSERT_EQ(items.size(), 6u);
    std::vector<int> codes;
    for (const QeDbXDataItemView& item : items) codes.push_back(item.code);
    EXPECT_EQ(codes, (std::vector<int>{1000, 1070, 1000, 1000, 1002, 1040}));
    EXPECT_EQ(items[0].text, "RTLwPs");
    EXPECT_TRUE(items[0].plain);
    // Negative, so that a 16-bit value widened without its sign would show as 65531.
    EXPECT_EQ(items[1].int16, -5);
    EXPECT_FALSE(items[2].plain);  // read through a code page
    EXPECT_FALSE(items[3].plain);  // an escape would read as a character
    EXPECT_EQ(items[4].text, "}");
    // An application without a block has none to decode.
    EXPECT_TRUE(qedbXDataBlockItems(thing.get(), u"NONE", items));
    EXPECT_TRUE(items.empty());
  }
}

TEST_F(ObjXData, ABlockThatCannotDecodeOrReadsALayerIsToldSoBeforehand) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> items;
    bool decodes;
  };
  // The 32-bit value has two of its four bytes and the real three of its eight. The layer's handle
  // is complete, yet it counts as not decodable beforehand because reading it would involve a
  // layer.
  const Case cases[] = {
      {"whole", {2, 0, 70, 7, 0, 2, 1}, true},
      {"a 32-bit value cut short", {70, 7, 0, 71, 1, 2}, false},
      {"a real cut short", {40, 1, 2, 3}, false},
      {"a layer's handle", {3, 0, 0, 0, 0, 0, 0, 0, 0x10}, false},
  };
  const QeDbObjectId acad = regApp(u"ACAD");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QeStaticRxObject<QeDbCopyFiler> filer(db.get(), QeDbFilerType::kFile);
    filer.wrInt16(static_cast<std::int16_t>(c.items.size()));
    filer.wrHardPointerId(acad);
    filer.wrBytes(c.items.data(), static_cast<std::uint32_t>(c.items.size()));
    filer.wrInt16(0);
    filer.rewind();
    QeSmartPtr<ObjThing> thing = addThing();
    // Reading from the filer takes the block's bytes without checking its items, so a damaged
    // block gets into the store and is noticed only when it is examined.
    qedbReadXDataDwg(thing.get(), &filer);
    std::vector<QeDbXDataItemView> items;
    EXPECT_EQ(qedbXDataBlockDecodes(thing.get(), u"ACAD"), c.decodes);
    // The listing must agree with the decode check, so a caller can rely on either one.
    EXPECT_EQ(qedbXDataBlockItems(thing.get(), u"ACAD", items), c.decodes);
    // Where it does not decode, decoding it fails.
    if (!c.decodes && c.items[0] != 3) {
      // The layer case is left out, since its bytes are whole and a failure is not certain. Any
      // error code will do for the others.
      EXPECT_NE(errorCode([&] { thing->xdataFor(u"ACAD"); }), 0);
    }
  }
}

TEST_F(ObjXData, DxfFormWritesAndReadsGroups) {
  QeSmartPtr<ObjThing> thing = addThing();
  thing->setExtendedData(chainOf({{1001, 0, u"ACAD"}, {1000, 0, u"a"}, {1040, 2, nullptr}}).get());
  QeStaticRxObject<MemoryDxfFiler> out;
  thing->impl()->writeXDataDxf(thing.get(), &out);
  // Three groups mean that the application's 1001 is written as a group of its own ahead of its
  // items.
  ASSERT_EQ(out.groups.size(), 3u);
  EXPECT_EQ(out.groups[0].code, 1001);
  EXPECT_EQ(out.groups[2].code, 1040);

  // An application missing from the table is added (and reported) rather
  // than failing the object; invalid codes are skipped.
  QeStaticRxObject<MemoryDxfFiler> in;
  // The reader needs the database to look up NEWAPP and to add its record.
  in.db = db.get();
  // A group before the first 1001 belongs to no application and must not end up in the data.
  in.add(8, QeString(u"not xdata"));
  in.add(1001, QeString(u"NEWAPP"));
  in.add(1000, QeString(u"v"));
  in.add(1999, std::int64_t(3));
  in.add(1070, std::int64_t(12));
  in.add(0, QeString(u"ENDSEC"));
  QeSmartPtr<ObjThing> reader = addThing();
  qedbReadXDataDxf(reader.get(), &in, true);
  EXPECT_FALSE(regapps->getIdAt(u"NEWAPP", false).isNull());
  // Neither the group 8 nor the 1999 shows up, and the 1070 after the invalid code is still read.
  EXPECT_EQ(codesOf(reader->xdataFor()), std::vector<int>({1001, 1000, 1070}));
  // The reader has to look at group 0 to know that it is done, so it must hand the group back for
  // the caller to read again.
  EXPECT_EQ(in.nextItem(), 0);  // the end of the object is left to the caller
}

TEST_F(ObjXData, TransformMovesPointsAndScalesDistances) {
  QeSmartPtr<ObjThing> thing = addThing();
  auto data = chainOf({{1001, 0, u"ACAD"}, {1010, 1, nullptr}, {1011, 1, nullptr}, {1012, 1, nullptr},
                       {1041, 2, nullptr}, {1042, 3, nullptr}});
  thing->setExtendedData(data.get());
  QeGeMatrix3d move;
  // The matrix starts as the identity, and this entry moves x by 10. The scale stays 1, so only a
  // position may change.
  move(0, 3) = 10;
  thing->transformXData(move);
  QeResBufPtr c = thing->xdataFor(u"ACAD");
  EXPECT_EQ(c->nextPtr()->getPoint3d().x, 1);                                  // 1010 unchanged
  EXPECT_EQ(c->nextPtr()->nextPtr()->getPoint3d().x, 11);                      // 1011 moved
  EXPECT_EQ(c->nextPtr()->nextPtr()->nextPtr()->getPoint3d().x, 1);            // 1012 not scaled
  EXPECT_EQ(c->nextPtr()->nextPtr()->nextPtr()->nextPtr()->getDouble(), 2);    // 1041 unchanged

  // Doubles all axes and flips x, which makes it a mirroring matrix. Distances are then expected
  // to change sign as well as size.
  QeGeMatrix3d mirror;
  mirror(0, 0) = -2;
  mirror(1, 1) = 2;
  mirror(2, 2) = 2;
  thing->transformXData(mirror);
  // The chain is fetched again because the transformation changes the stored data, not a chain
  // handed out earlier.
  c = thing->xdataFor(u"ACAD");
  // The factor is asked of the matrix instead of written as 2, so the test follows whatever scale
  // it reports.
  const double factor = mirror.scale();
  // The 1041 value 2 becomes -2 * factor and the 1042 value 3 becomes -3 * factor. The first
  // transformation had left both as they were.
  EXPECT_DOUBLE_EQ(c->nextPtr()->nextPtr()->nextPtr()->nextPtr()->getDouble(), -2 * factor);
  EXPECT_DOUBLE_EQ(c->nextPtr()->nextPtr()->nextPtr()->nextPtr()->nextPtr()->getDouble(), -3 * factor);
}

TEST_F(ObjXData, AuditRepairsValuesAndDropsUnpairedBraces) {
  QeSmartPtr<ObjThing> thing = addThing();
  // There is one fault for each application: a real that is far too large in ACAD, and in APP2 a
  // brace that is never closed.
  thing->setExtendedData(chainOf({{1001, 0, u"ACAD"}, {1040, 1e101, nullptr}, {1070, 1, nullptr},
                                  {1001, 0, u"APP2"}, {1002, 0, u"{"}, {1070, 1, nullptr}}).get());
  QeAuditInfo check;
  thing->impl()->auditXData(thing.get(), &check);
  EXPECT_EQ(check.numErrors(), 2);
  // Without fixing, the audit only counts, so the data still has both faults when the second audit
  // runs.
  EXPECT_EQ(check.numFixes(), 0);

  QeAuditInfo fix;
  fix.setFixing(true);
  thing->impl()->auditXData(thing.get(), &fix);
  EXPECT_EQ(fix.numFixes(), 2);
  // APP2 is dropped whole, with its valid 1070, while ACAD keeps all its items.
  EXPECT_EQ(codesOf(thing->xdataFor()), std::vector<int>({1001, 1040, 1070}));
  // The real that was too large is set to 0 in its place and not removed, so the items around it
  // keep their order.
  EXPECT_EQ(thing->xdataFor()->nextPtr()->getDouble(), 0);
}

}  // namespace
