// Extended data in the release 12 item layout: reading items through the
// table lists, damaged lengths, and writing result buffers back as items.

#include "DwgLoadSupport.h"
#include "R12FileBuilder.h"

#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/core/QeResBuf.h"
#include "fileio/dwg/r12/QeDwgR12XData.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Fixture for the iterator tests. It pairs a fresh database with table lists whose entries resolve
// to that database's records, so an index in the item bytes can be checked against a known name.
class DwgR12XData : public DwgLoadTest
{
protected:
  void SetUp() override
  {
    // The database is filled before the lists, because the ids noted below are looked up in it.
    db = dwgNewDatabase();
    db->initializeNew(0);
    db->addRegAppName(QeString(u"FIRST"));
    db->addRegAppName(QeString(u"SECOND"));
    // The order of these calls sets the indexes the items use: FIRST is application 0, SECOND is
    // application 1, and layer "0" is layer 0.
    info.noteTableRecord(kR12AppId, qedbRegAppIdOf(u"FIRST"), QeString(u"FIRST"));
    info.noteTableRecord(kR12AppId, qedbRegAppIdOf(u"SECOND"), QeString(u"SECOND"));
    info.noteTableRecord(kR12Layer, db->layerZeroId(), QeString(u"0"));
  }

  QeDbObjectId qedbRegAppIdOf(const char16_t* name);

  QeDbDatabasePtr db;
  DwgR12FileInfo info;
};

QeDbObjectId DwgR12XData::qedbRegAppIdOf(const char16_t* name)
{
  QeDbObjectPtr table;
  db->regAppTableId().openObject(table);
  return static_cast<QeDbSymbolTable*>(table.get())->getIdAt(QeString(name));
}

// Takes ints so that characters, hex and decimal values can share one list. Each is narrowed to a
// byte, so 200 and 250 work as length bytes.
std::vector<uint8_t> bytesOf(std::initializer_list<int> values)
{
  std::vector<uint8_t> out;
  for (int v : values)
    out.push_back(uint8_t(v));
  return out;
}

void append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) { out.insert(out.end(), more.begin(), more.end()); }

// Copies the eight bytes of the double as they lie in memory, which puts the low byte first on a
// little-endian machine.
void appendDouble(std::vector<uint8_t>& out, double value)
{
  uint8_t b[8];
  std::memcpy(b, &value, 8);
  out.insert(out.end(), b, b + 8);
}
} // namespace

TEST_F(DwgR12XData, ItemsReadThroughTheTableLists)
{
  std::vector<uint8_t> data;
  // The index is two bytes, low byte first, so 1, 0 means entry 1, which SetUp noted as SECOND.
  append(data, bytesOf({1, 1, 0}));                      // 1001: APPID 1
  append(data, bytesOf({2, 0}));                         // 1002: "{"
  append(data, bytesOf({0, 3, 'a', 'b', 'c'}));          // 1000: "abc"
  append(data, bytesOf({3, 0, 0}));                      // 1003: LAYER 0
  // Index 9 is beyond the single layer noted. The item still reads, as an empty name, whereas an
  // application index past its list is an error.
  append(data, bytesOf({3, 9, 0}));                      // 1003: past the list
  data.push_back(40);                                    // 1040
  appendDouble(data, 2.5);
  // Low byte first, so 0x34, 0x12 reads as 0x1234. The handle that follows holds the same value in
  // the opposite byte order.
  append(data, bytesOf({70, 0x34, 0x12}));               // 1070
  append(data, bytesOf({5, 0, 0, 0, 0, 0, 0, 0x12, 0x34})); // 1005, most significant first
  // Zero gave the opening brace; 7 shows that the closing brace is not tied to the value 1.
  append(data, bytesOf({2, 7}));                         // 1002: "}"

  QeDwgR12XDataIteratorImpl it(data, info, db.get(), 30);
  struct Expect
  {
    int code;
    std::u16string text;
  };
  const Expect strings[] = {{1001, u"SECOND"}, {1002, u"{"}, {1000, u"abc"}, {1003, u"0"}, {1003, u""}};
  for (const Expect& e : strings)
  {
    ASSERT_FALSE(it.done());
    ASSERT_EQ(it.curRestype(), e.code);
    // currentResBuf also steps past the item it returns, which is why this loop has no next(). The
    // code has to be checked with curRestype before this call.
    QeResBufPtr rb = it.currentResBuf();
    EXPECT_EQ(rb->restype(), e.code);
    EXPECT_EQ(std::u16string(rb->getString().view()), e.text) << e.code;
  }
  EXPECT_DOUBLE_EQ(it.currentResBuf()->getDouble(), 2.5);
  EXPECT_EQ(it.currentResBuf()->getInt16(), 0x1234);
  EXPECT_EQ(it.getHandle().value(), 0x1234u);
  // getHandle leaves the iterator on its item, unlike currentResBuf, so the step to the closing
  // brace is explicit.
  it.next();
  EXPECT_EQ(std::u16string(it.currentResBuf()->getString().view()), u"}");
  EXPECT_TRUE(it.done());
  // Reading a layer index marks the record referenced.
  ASSERT_EQ(info.tables[kR12Layer].referenced.size(), 1u);
  EXPECT_NE(info.tables[kR12Layer].referenced[0], 0);
}

TEST_F(DwgR12XData, DamagedItemsFailWithoutReadingPastTheBytes)
{
  // Each row is one item that breaks off or names something unknown. In the first, the length byte
  // claims 200 characters while two remain; in "real cut", three of the eight bytes of a double
  // are present.
  const struct
  {
    const char* what;
    std::vector<uint8_t> bytes;
    int code;
  } cases[] = {
      {"string longer than the bytes left", bytesOf({0, 200, 'a', 'b'}), eQeEndOfFile},
      {"string without its length", bytesOf({0}), eQeEndOfFile},
      {"application index cut", bytesOf({1, 0}), eQeEndOfFile},
      {"layer index cut", bytesOf({3}), eQeEndOfFile},
      {"real cut", bytesOf({40, 0, 0, 0}), eQeEndOfFile},
      {"binary chunk longer than the bytes left", bytesOf({4, 50, 1, 2}), eQeEndOfFile},
      {"application past the APPID list", bytesOf({1, 5, 0}), eQeInvalidIndex},
      {"code without a value type", bytesOf({99}), eQeInvalidGroupCode},
  };
  for (const auto& c : cases)
  {
    // The iterator works on the caller's vector and can append to it, so each case gets a copy of
    // its const bytes.
    std::vector<uint8_t> data = c.bytes;
    QeDwgR12XDataIteratorImpl it(data, info, db.get(), 30);
    EXPECT_EQ(dwgResultOf([&] { it.currentResBuf(); }), c.code) << c.what;
  }
}

TEST_F(DwgR12XData, WrittenItemsReadBackAndLongStringsAreCut)
{
  std::vector<uint8_t> data;
  // The writer appends to data itself, so the reader built later over the same vector sees what
  // was written.
  QeDwgR12XDataIteratorImpl writer(data, info, db.get(), 30);
  EXPECT_TRUE(writer.appendApplication(info.tables[kR12AppId].ids[0]));
  // 255 is the largest length a single length byte can hold. This string must survive whole, while
  // the 300 characters of the next one come back as the first 255.
  const std::string exact(255, 'x');
  const std::string tooLong(300, 'y');
  const QeResBufPtr items[] = {
      QeResBuf::newString(1002, QeString(u"{")),       QeResBuf::newString(1000, QeString::fromUtf8(exact)),
      QeResBuf::newString(1000, QeString::fromUtf8(tooLong)), QeResBuf::newString(1003, QeString(u"0")),
      QeResBuf::newString(1002, QeString(u"}")),
  };
  for (const QeResBufPtr& rb : items)
    writer.appendResBuf(rb.get());
  // An application or layer the lists do not hold is index 0, said so.
  EXPECT_FALSE(writer.appendLayer(QeDbObjectId()));

  QeDwgR12XDataIteratorImpl reader(data, info, db.get(), 30);
  EXPECT_EQ(std::u16string(reader.currentResBuf()->getString().view()), u"FIRST");
  EXPECT_EQ(std::u16string(reader.currentResBuf()->getString().view()), u"{");
  EXPECT_EQ(reader.currentResBuf()->getString().toUtf8(), exact);
  EXPECT_EQ(reader.currentResBuf()->getString().toUtf8(), std::string(255, 'y'));
  EXPECT_EQ(std::u16string(reader.currentResBuf()->getString().view()), u"0");
  EXPECT_EQ(std::u16string(reader.currentResBuf()->getString().view()), u"}");
  // This is the item from the failed appendLayer: it returned false yet still wrote index 0, which
  // reads back as layer "0".
  EXPECT_EQ(std::u16string(reader.currentResBuf()->getString().view()), u"0");
  EXPECT_TRUE(reader.done());
}

namespace
{
// A LINE of an "AC1009" file with flat ends (no z) and the given items.
r12test::Entity lineWithXData(const std::vector<uint8_t>& items)
{
  r12test::Entity e;
  e.type = r12test::kLine;
  e.flags = 0x04 | 0x40;
  e.extraFlags = 0x02;
  e.xdata = items;
  // Two coordinates per point, to agree with the flat ends the flags announce.
  e.data.point2(1, 2).point2(3, 4);
  return e;
}

struct LoadResult
{
  QeDbDatabasePtr db;
  int code = 0;
};

// Loads a drawing from memory and returns the database with the result code, 0 meaning success. A
// failed load is reported through the code, so callers check it before they use the database.
LoadResult loadBytes(const std::vector<uint8_t>& bytes)
{
  LoadResult out;
  out.db = dwgNewDatabase();
  QeStreamBufPtr stream = dwgMemoryStream(bytes);
  out.code = dwgResultOf([&] { qedbReadDrawing(out.db.get(), stream.get()); });
  return out;
}
} // namespace

TEST_F(DwgR12XData, FileItemsBecomeTheEntityStoreAndKeepTheirApplications)
{
  r12test::R12FileBuilder file;
  file.addLayer("0", 7);
  file.addLayer("WALL", 1);
  // Records the file marks as not in use: kept only when something names them.
  file.addRecord(r12test::kAppId, 0x80, "USED");
  // USED is application 0 and UNUSED is application 1. The items name only index 0, so just the
  // first should reach the loaded table.
  file.addRecord(r12test::kAppId, 0x80, "UNUSED");
  std::vector<uint8_t> items;
  append(items, bytesOf({1, 0, 0}));             // USED
  append(items, bytesOf({0, 3, 'a', 'b', 'c'}));
  // Layer indexes follow the order of addLayer, so 1 is WALL and 0 would be layer "0".
  append(items, bytesOf({3, 1, 0}));             // layer WALL
  append(items, bytesOf({2, 0}));
  append(items, bytesOf({2, 1}));
  file.entity(lineWithXData(items));
  const LoadResult loaded = loadBytes(file.build());
  ASSERT_EQ(loaded.code, 0);

  QeDbObjectPtr space = loaded.db->modelSpaceId().openObjectOrThrow();
  auto it = qedbblock::makeIterator(static_cast<QeDbBlockTableRecord*>(space.get()));
  ASSERT_FALSE(it->done());
  QeDbObjectPtr line = it->objectId().openObjectOrThrow();
  std::vector<std::string> got;
  // The items form a linked list. All five carry string values, so getString suits every one, and
  // the comparison covers their order as well as their content.
  for (QeResBufPtr rb = line->xdataFor(); rb; rb = rb->next())
    got.push_back(std::to_string(rb->restype()) + "=" + rb->getString().toUtf8());
  EXPECT_EQ(got, (std::vector<std::string>{"1001=USED", "1000=abc", "1003=WALL", "1002={", "1002=}"}));

  QeDbObjectPtr apps = loaded.db->regAppTableId().openObjectOrThrow();
  auto* table = static_cast<QeDbSymbolTable*>(apps.get());
  EXPECT_TRUE(table->has(QeString(u"USED")));
  EXPECT_FALSE(table->has(QeString(u"UNUSED")));
}

TEST_F(DwgR12XData, DamagedFileItemsFailTheDrawingWithAClearError)
{
  // In the first row application 0 is valid, so the failure comes from the string that claims 250
  // characters with one present. In the second the string is well formed, and index 7 fails
  // because the file has one application.
  const struct
  {
    const char* what;
    std::vector<uint8_t> items;
    int code;
  } cases[] = {
      {"string length past the record's items", bytesOf({1, 0, 0, 0, 250, 'a'}), eQeEndOfFile},
      {"application past the APPID table", bytesOf({1, 7, 0, 0, 1, 'a'}), eQeInvalidIndex},
  };
  for (const auto& c : cases)
  {
    r12test::R12FileBuilder file;
    file.addLayer("0", 7);
    file.addRecord(r12test::kAppId, 0, "ONLY");
    file.entity(lineWithXData(c.items));
    EXPECT_EQ(loadBytes(file.build()).code, c.code) << c.what;
  }
}
