// The cursor over extended-data items: a walk gives back what was written,
// edits in place keep the items around them, and damaged or unusable values
// are refused or read as zero, in both item layouts.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeXDataIterator.h"
#include "kernel/QeError.h"
#include "tests/database/core/CoreTestFilers.h"
#include "tests/database/core/NewDrawingTest.h"

namespace {

int errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const QeError& e) {
    return e.code();
  }
  return 0;
}

QeResBufPtr item(int code, std::function<void(QeResBuf*)> set) {
  QeResBufPtr rb = QeResBuf::newWithRestype(code);
  set(rb.get());
  return rb;
}

std::vector<QeResBufPtr> sampleItems() {
  QeBinaryData big;
  std::vector<std::uint8_t> bytes(300);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  big.assign(bytes.data(), bytes.size());
  return {
      item(1000, [](QeResBuf* r) { r->setString(QeString(u"text")); }),
      item(1002, [](QeResBuf* r) { r->setString(QeString(u"{")); }),
      item(1070, [](QeResBuf* r) { r->setInt16(-5); }),
      item(1071, [](QeResBuf* r) { r->setInt32(70000); }),
      item(1040, [](QeResBuf* r) { r->setDouble(1.5); }),
      item(1010, [](QeResBuf* r) { r->setPoint3d(QeGePoint3d(1, 2, 3)); }),
      item(1004, [big](QeResBuf* r) { r->setBinaryChunk(big); }),
      item(1005, [](QeResBuf* r) { r->setHandle(QeDbHandle(0x1A2B)); }),
      item(1002, [](QeResBuf* r) { r->setString(QeString(u"}")); }),
  };
}

std::vector<std::uint8_t> buffer(bool classic, const std::vector<QeResBufPtr>& items) {
  std::vector<std::uint8_t> data;
  QeXDataIterator it(data, classic);
  for (const QeResBufPtr& rb : items) it.setCurResbuf(rb.get(), nullptr);
  EXPECT_TRUE(it.done());
  return data;
}

TEST(XDataIterator, WalkGivesBackWhatWasWrittenInBothLayouts) {
  for (bool classic : {true, false}) {
    SCOPED_TRACE(classic ? "classic" : "wide");
    std::vector<std::uint8_t> data = buffer(classic, sampleItems());
    QeXDataIterator it(data, classic);
    std::vector<int> codes;
    std::vector<QeResBufPtr> read;
    while (!it.done()) {
      codes.push_back(it.curRestype());
      read.push_back(it.currentResBuf(nullptr));
    }
    // The 300 bytes of binary data come back as two items, nothing cut.
    EXPECT_EQ(codes, (std::vector<int>{1000, 1002, 1070, 1071, 1040, 1010, 1004, 1004, 1005, 1002}));
    ASSERT_EQ(read.size(), 10u);
    EXPECT_EQ(read[0]->getString(), QeString(u"text"));
    EXPECT_EQ(read[1]->getString(), QeString(u"{"));
    EXPECT_EQ(read[2]->getInt16(), -5);
    EXPECT_EQ(read[3]->getInt32(), 70000);
    EXPECT_EQ(read[4]->getDouble(), 1.5);
    EXPECT_EQ(read[5]->getPoint3d(), QeGePoint3d(1, 2, 3));
    EXPECT_EQ(read[6]->getBinaryChunk().size() + read[7]->getBinaryChunk().size(), 300u);
    EXPECT_EQ(read[7]->getBinaryChunk().data()[0], static_cast<std::uint8_t>(255));
    EXPECT_EQ(read[8]->getHandle(), QeDbHandle(0x1A2B));
    EXPECT_EQ(read[9]->getString(), QeString(u"}"));

    // The typed reads look at the current item without moving.
    it.start();
    EXPECT_EQ(it.getString(), QeString(u"text"));
    it.next();
    it.next();
    EXPECT_EQ(it.getInt16(), -5);
    it.next();
    EXPECT_EQ(it.getInt32(), 70000);
    for (int i = 0; i < 5; ++i) it.next();
    EXPECT_EQ(it.curRestype(), 1005);
    EXPECT_EQ(it.getHandle(), QeDbHandle(0x1A2B));
  }
}

TEST(XDataIterator, ReplacingAnItemKeepsTheItemsAroundIt) {
  for (bool classic : {true, false}) {
    SCOPED_TRACE(classic ? "classic" : "wide");
    std::vector<std::uint8_t> data = buffer(
        classic, {item(1070, [](QeResBuf* r) { r->setInt16(1); }),
                  item(1000, [](QeResBuf* r) { r->setString(QeString(u"0123456789")); }),
                  item(1071, [](QeResBuf* r) { r->setInt32(42); })});
    const std::size_t before = data.size();
    QeXDataIterator it(data, classic, 0, data.size());
    it.next();
    it.setCurResbuf(QeResBuf::newString(1000, QeString(u"abcd")).get(), nullptr);
    EXPECT_EQ(data.size(), before - (classic ? 6u : 12u));
    EXPECT_EQ(it.rangeEnd(), data.size());
    EXPECT_EQ(it.curRestype(), 1071);
    EXPECT_EQ(it.getInt32(), 42);
    it.start();
    it.next();
    EXPECT_EQ(it.getString(), QeString(u"abcd"));
    // 1002 reads "}" only for a text that begins with it.
    for (const char16_t* text : {u"}", u"{", u"", u"x}"}) {
      std::vector<std::uint8_t> brace = buffer(classic, {QeResBuf::newString(1002, QeString(text))});
      QeXDataIterator b(brace, classic);
      EXPECT_EQ(b.getString(), QeString(text[0] == u'}' ? u"}" : u"{")) << static_cast<int>(text[0]);
    }
  }
}

TEST(XDataIterator, TypedSettersWriteInPlaceWithoutStepping) {
  QeBinaryData chunk;
  const std::uint8_t bytes[] = {9, 8, 7};
  chunk.assign(bytes, sizeof bytes);
  for (bool classic : {true, false}) {
    SCOPED_TRACE(classic ? "classic" : "wide");
    std::vector<std::uint8_t> data;
    QeXDataIterator it(data, classic);
    // Each setter writes at the end; the walk is moved on by hand.
    const std::function<void()> writes[] = {
        [&] { it.setInt16(1070, -7); },
        [&] { it.setInt32(1071, 123456); },
        [&] { it.setDouble(1040, 2.5); },
        [&] { it.setPoint3d(1010, QeGePoint3d(1, 2, 3)); },
        [&] { it.setBinaryChunk(1004, chunk); },
        [&] { it.setString(1000, QeString(u"abc")); },
        [&] { it.setHandle(1005, QeDbHandle(0x2F)); },
    };
    std::size_t expectedSize = 0;
    for (const auto& write : writes) {
      write();
      EXPECT_EQ(it.position(), expectedSize) << "a setter does not step";
      expectedSize = data.size();
      it.next();
    }
    it.start();
    EXPECT_EQ(it.getInt16(), -7);
    it.next();
    EXPECT_EQ(it.getInt32(), 123456);
    it.next();
    EXPECT_EQ(it.getDouble(), 2.5);
    it.next();
    EXPECT_EQ(it.getPoint3d(), QeGePoint3d(1, 2, 3));
    it.next();
    EXPECT_EQ(it.getBinaryChunk().size(), 3u);
    it.next();
    EXPECT_EQ(it.getString(), QeString(u"abc"));
    it.next();
    EXPECT_EQ(it.getHandle(), QeDbHandle(0x2F));

    // Replacing the string with a longer one and the first item with a
    // shorter one keeps the items around them.
    it.start();
    for (int i = 0; i < 5; ++i) it.next();
    it.setString(1000, QeString(u"a longer text"));
    EXPECT_EQ(it.getString(), QeString(u"a longer text"));
    it.next();
    EXPECT_EQ(it.getHandle(), QeDbHandle(0x2F));
    // The payload of the first item cut to one byte: the bytes after it move up.
    it.start();
    const std::size_t before = data.size();
    it.setInt8(1070, 5);
    ASSERT_EQ(data.size(), before - 1);
    EXPECT_EQ(data[1], 5);
    EXPECT_EQ(data[2], 1071 - 1000);
    EXPECT_EQ(errorOf([&] {
                QeBinaryData big;
                std::vector<std::uint8_t> many(256, 1);
                big.assign(many.data(), many.size());
                it.setBinaryChunk(1004, big);
              }),
              eQeInvalidInput);
  }
  // 64-bit values read back whole.
  std::vector<std::uint8_t> wide;
  QeXDataIterator w(wide, false);
  w.setInt64(1040, -0x123456789ALL);
  EXPECT_EQ(w.getInt64(), -0x123456789ALL);
}

// With layer handles kept, a layer item is the text of its handle both ways;
// without them it names a layer of the database (none here).
TEST(XDataIterator, KeptLayerHandlesTravelAsTheirText) {
  for (bool classic : {true, false}) {
    SCOPED_TRACE(classic ? "classic" : "wide");
    std::vector<std::uint8_t> data;
    QeXDataIterator it(data, classic);
    it.setKeepLayerHandles(true);
    it.setCurResbuf(QeResBuf::newString(1003, QeString(u"2F")).get(), nullptr);
    EXPECT_TRUE(it.done());
    it.start();
    EXPECT_EQ(it.getHandle(), QeDbHandle(0x2F));
    EXPECT_EQ(it.currentResBuf(nullptr)->getString(), QeString(u"2F"));
    it.setKeepLayerHandles(false);
    it.start();
    EXPECT_TRUE(it.currentResBuf(nullptr)->getString().isEmpty());
  }
}

// A wide string stored with a terminator reads without it.
TEST(XDataIterator, AWideStringDropsItsStoredTerminator) {
  std::vector<std::uint8_t> data = {0, 3, 0, 'a', 0, 'b', 0, 0, 0};
  QeXDataIterator it(data, false);
  EXPECT_EQ(it.getString(), QeString(u"ab"));
  EXPECT_EQ(it.currentResBuf(nullptr)->getString(), QeString(u"ab"));
  EXPECT_TRUE(it.done());
}

TEST(XDataIterator, DamagedOrUnusableValues) {
  std::vector<std::uint8_t> empty;
  QeXDataIterator none(empty, false);
  EXPECT_TRUE(none.done());
  EXPECT_EQ(errorOf([&] { none.curRestype(); }), eQeInvalidIndex);
  EXPECT_EQ(errorOf([&] { none.getInt32(); }), eQeInvalidIndex);

  // A wide string whose length reaches past the buffer, and a 32-bit item
  // cut short: refused, never read past the end.
  std::vector<std::uint8_t> longString = {0, 0xFF, 0xFF, 'a', 0};
  QeXDataIterator s(longString, false);
  EXPECT_EQ(errorOf([&] { s.next(); }), eQeEndOfFile);
  EXPECT_EQ(errorOf([&] { s.currentResBuf(nullptr); }), eQeEndOfFile);
  std::vector<std::uint8_t> shortInt = {71, 1, 2};
  QeXDataIterator i(shortInt, false);
  EXPECT_EQ(errorOf([&] { i.getInt32(); }), eQeEndOfFile);
  // Codes without a value type.
  std::vector<std::uint8_t> invalid = {7, 0, 0, 0, 0, 0, 0, 0, 0};
  QeXDataIterator bad(invalid, false);
  EXPECT_EQ(errorOf([&] { bad.next(); }), eQeInvalidGroupCode);

  for (double unusable : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::denorm_min()}) {
    std::vector<std::uint8_t> data = buffer(false, {QeResBuf::newDouble(1040, 0.25),
                                                    item(1010, [](QeResBuf* r) { r->setPoint3d(QeGePoint3d(1, 1, 1)); })});
    std::memcpy(data.data() + 1, &unusable, 8);
    std::memcpy(data.data() + 9 + 1 + 8, &unusable, 8);
    QeXDataIterator it(data, false);
    EXPECT_EQ(it.getDouble(), 0.0);
    EXPECT_EQ(it.currentResBuf(nullptr)->getDouble(), 0.0);
    EXPECT_EQ(it.getPoint3d(), QeGePoint3d(1, 0, 1));
    EXPECT_EQ(it.currentResBuf(nullptr)->getPoint3d(), QeGePoint3d(1, 0, 1));
  }
}

class XDataLayerItems : public NewDrawingTest {};

// A layer item names its layer only while the handle is a live layer's: a
// text style's handle or an erased layer's gives no name and no DXF group,
// and the walk goes on to the next item.
TEST_F(XDataLayerItems, OnlyALiveLayerGivesItsName) {
  auto addLayer = [&](const char16_t* name) {
    QeSmartPtr<QeDbSymbolTable> layers;
    layers = db->layerTableId().openObjectOrThrow(QeDb::kForWrite);
    QeSmartPtr<QeDbLayerTableRecord> layer = QeDbLayerTableRecord::createObject();
    layer->setName(QeString(name));
    return layers->add(layer.get());
  };
  const QeDbObjectId walls = addLayer(u"Walls");
  const QeDbObjectId gone = addLayer(u"Gone");
  gone.openObjectOrThrow(QeDb::kForWrite)->erase(true);
  const QeDbObjectId style = db->textStyleIdByName(QeString(u"Standard"));
  ASSERT_FALSE(style.isNull());

  for (bool classic : {true, false}) {
    SCOPED_TRACE(classic ? "classic" : "wide");
    std::vector<std::uint8_t> data;
    QeXDataIterator it(data, classic);
    for (const QeDbObjectId& id : {walls, style, gone}) {
      it.setHandle(1003, id.handle());
      it.next();
    }
    it.setCurResbuf(QeResBuf::newString(1000, QeString(u"after")).get(), db.get());
    it.start();
    std::vector<std::string> names;
    while (!it.done()) names.push_back(it.currentResBuf(db.get())->getString().toUtf8());
    EXPECT_EQ(names, (std::vector<std::string>{"Walls", "", "", "after"}));

    QeStaticRxObject<MemoryDxfFiler> dxf;
    dxf.db = db.get();
    it.start();
    while (!it.done()) ASSERT_TRUE(it.writeItemDxf(&dxf, db.get()));
    ASSERT_EQ(dxf.groups.size(), 2u);
    EXPECT_EQ(std::get<QeString>(dxf.groups[0].value), QeString(u"Walls"));
    EXPECT_EQ(dxf.groups[1].code, 1000);
  }

  // The object's own DXF form follows the same rule.
  db->addRegAppName(QeString(u"APP"));
  QeSmartPtr<QeDbObject> holder = walls.openObjectOrThrow(QeDb::kForWrite);
  QeResBufPtr chain = QeResBuf::newString(1001, QeString(u"APP"));
  QeResBufPtr last = chain;
  for (const char16_t* layer : {u"Walls", u"NoSuchLayer", u"Walls"}) {
    QeResBufPtr rb = QeResBuf::newString(1003, QeString(layer));
    last->setNext(rb.get());
    last = rb;
  }
  holder->setExtendedData(chain.get());
  holder = nullptr;
  holder = walls.openObjectOrThrow(QeDb::kForRead);
  QeStaticRxObject<MemoryDxfFiler> dxf;
  dxf.db = db.get();
  holder->writeDxf(&dxf);
  std::vector<int> xdataCodes;
  bool inXData = false;
  for (const DxfGroup& g : dxf.groups) {
    inXData = inXData || g.code == 1001;
    if (inXData) xdataCodes.push_back(g.code);
    if (g.code == 1003) {
      EXPECT_EQ(std::get<QeString>(g.value), QeString(u"Walls"));
    }
  }
  EXPECT_EQ(xdataCodes, (std::vector<int>{1001, 1003, 1003}));
}

}  // namespace
