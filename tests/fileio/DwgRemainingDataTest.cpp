#include "DwgLoadSupport.h"

#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbStub.h"
#include "database/entities/solids/QeDbModelerData.h"
#include "fileio/dwg/QeDwgFileLoader.h"
#include "fileio/dwg/QeDwgFileStream.h"

namespace
{
// Classes that cannot read their data (stand-ins) take the rest of the
// object whole: the data bits only up to their own end, the strings of R21
// objects, and the references of the handle stream, nothing past them.
class DwgRemainingData : public DwgLoadTest
{
protected:
  void SetUp() override
  {
    db = dwgNewDatabase();
    for (uint64_t h = 0x20; h <= 0x40; ++h)
      db->objectIdOfHandle(QeDbHandle(h), true);
    loader = QeRxObjectImpl<QeDwgFileLoader>::createObject();
    loader->setDwgVersion(23, 6);
    loader->QeDbFilerController::setDatabase(db.get());
  }
  void TearDown() override { qedbSetCurrentController(db.get(), nullptr); }

  QeDbObjectId idOf(uint64_t handle) { return db->objectIdOfHandle(QeDbHandle(handle), false); }

  QeDbDatabasePtr db;
  QeDwgFileLoaderPtr loader;
};

// The object: RL handle-stream start, a flag and a BL already read by the
// class, then 11 payload bits, [R21: a string and its trailer], handles.
std::vector<uint8_t> objectBits(bool withStrings, uint64_t& handleStart, bool withOwner = true)
{
  std::vector<uint8_t> bytes;
  QeDwgBitStream writer;
  writer.attachForWriting(bytes);
  const uint64_t rlAt = writer.tell();
  writer.wrRL(0);
  writer.wrBit(true);
  writer.wrBL(5);
  writer.wrRC(0xA5);
  writer.wrBit(true);
  writer.wrBit(false);
  writer.wrBit(true);
  if (withStrings)
  {
    const uint64_t stringsAt = writer.tell();
    writer.wrTextTU(QeString(u"kept"));
    const uint64_t size = writer.tell() - stringsAt;
    writer.wrRS(uint16_t(size));
    writer.wrBit(true);
  }
  handleStart = writer.tell();
  if (withOwner)
    writer.wrH(3, 0x21);
  writer.wrH(5, 0x22);
  writer.wrH(4, 0x23);
  const uint64_t end = writer.tell();
  writer.seek(int64_t(rlAt), 0);
  writer.wrRL(uint32_t(handleStart));
  writer.seek(int64_t(end), 0);
  writer.detachBuffer();
  return bytes;
}

TEST_F(DwgRemainingData, KeepsDataStringsAndHandlesOfTheObjectOnly)
{
  for (bool r21 : {false, true})
  {
    SCOPED_TRACE(r21 ? "R21" : "R2000");
    uint64_t handleStart = 0;
    const std::vector<uint8_t> bytes = objectBits(r21, handleStart);
    QeStaticRxObject<QeDwgFileSplitStream> r2000;
    QeStaticRxObject<QeDwgR21FileSplitStream> r2007;
    QeDwgFileSplitStream& stream = r21 ? static_cast<QeDwgFileSplitStream&>(r2007) : r2000;
    stream.attachBytes(bytes.data(), bytes.size(), loader.get());
    stream.setObjectId(idOf(0x2A));
    stream.splitAtHandleStream();
    EXPECT_TRUE(stream.rdBool());
    EXPECT_EQ(stream.rdInt32(), 5);

    std::vector<uint8_t> kept;
    std::vector<std::pair<int, QeDbObjectId>> references;
    const uint32_t count = stream.rdRemainingData(kept, references);
    // Every stream is at its end: nothing is left unread, nothing more read.
    EXPECT_EQ(stream.tell(), stream.endBit());
    if (QeDwgStream* strings = stream.stringStream()) {
      EXPECT_EQ(strings->tell(), strings->endBit());
    }
    EXPECT_EQ(stream.handleStream().tell(), stream.handleStream().endBit());
    ASSERT_EQ(references.size(), 3u);
    EXPECT_EQ(references[0], std::make_pair(3, idOf(0x21)));
    EXPECT_EQ(references[1], std::make_pair(1, idOf(0x22)));
    EXPECT_EQ(references[2], std::make_pair(0, idOf(0x23)));

    QeDwgBitBuffer data;
    data.bytes = kept;
    data.bitCount = count;
    QeDwgBitBuffer strings;
    if (r21)
      splitR21ProxyStrings(data, strings);
    ASSERT_EQ(data.bitCount, 11u);
    QeDwgBitStream reader;
    reader.attachBits(data.bytes.data(), data.bitCount);
    EXPECT_EQ(reader.rdRC(), 0xA5);
    EXPECT_TRUE(reader.rdBit());
    EXPECT_FALSE(reader.rdBit());
    EXPECT_TRUE(reader.rdBit());
    if (r21)
    {
      QeDwgBitStream text;
      text.attachBits(strings.bytes.data(), strings.bitCount);
      EXPECT_EQ(text.rdTextTU(), QeString(u"kept"));
    }
    // The hard-owned object is queued for reading like any owned one.
    EXPECT_GE(loader->ownedReferenceCount(), 1u);
  }
}

TEST_F(DwgRemainingData, WritesBackWhatItKept)
{
  uint64_t handleStart = 0;
  // Owned references of objects not read write as null: pointers only.
  const std::vector<uint8_t> bytes = objectBits(false, handleStart, false);
  QeStaticRxObject<QeDwgFileSplitStream> stream;
  stream.attachBytes(bytes.data(), bytes.size(), loader.get());
  stream.setObjectId(idOf(0x2A));
  stream.splitAtHandleStream();
  stream.rdBool();
  stream.rdInt32();
  std::vector<uint8_t> kept;
  std::vector<std::pair<int, QeDbObjectId>> references;
  const uint32_t count = stream.rdRemainingData(kept, references);

  std::vector<uint8_t> out;
  QeStaticRxObject<QeDwgFileSplitStream> writer;
  writer.setController(loader.get());
  writer.attachForWriting(out);
  writer.wrRemainingData(kept, count, references);
  const int64_t written = writer.tell();
  writer.detachBuffer();
  EXPECT_GT(written, int64_t(count));
  QeStaticRxObject<QeDwgFileSplitStream> reader;
  reader.setSeparateHandles(false);
  reader.attachBits(out.data(), uint64_t(written), loader.get());
  reader.setObjectId(idOf(0x2A));
  EXPECT_EQ(reader.rdUInt8(), 0xA5);
  reader.seek(3, 1);
  EXPECT_EQ(reader.rdReference(), idOf(0x22));
  EXPECT_EQ(reader.rdReference(), idOf(0x23));
}

// Solid-model bytes read through a view of a bit stream that starts at an
// odd bit: positions count whole bytes from the view's start, seeks move
// the stream by eight bits a byte.
TEST(DwgAcisStreamOverBits, CountsBytesFromAnOddBit)
{
  std::vector<uint8_t> buffer;
  QeStaticRxObject<QeDwgStream> writer;
  writer.attachForWriting(buffer);
  writer.wrBool(true);
  writer.wrBool(false);
  writer.wrBool(true);
  writer.wrBytes("SAB!", 4);
  const uint64_t bits = uint64_t(writer.tell());
  writer.detachBuffer();

  QeStaticRxObject<QeDwgStream> reader;
  reader.attachBits(buffer.data(), bits);
  reader.seek(3, 0);
  DwgAcisStream view;
  view.setReadRange(&reader, 8, bits - 3);
  EXPECT_EQ(view.length(), 4u);
  char got[5] = {};
  view.readBytes(got, 2);
  EXPECT_STREQ(got, "SA");
  EXPECT_EQ(view.tell(), 2u);
  EXPECT_EQ(reader.tell(), 3 + 16);
  EXPECT_EQ(view.seek(1, kQeSeekFromStart), 1u);
  EXPECT_EQ(reader.tell(), 3 + 8);
  EXPECT_EQ(view.readByte(), 'A');
  EXPECT_EQ(view.seek(1, kQeSeekFromCurrent), 3u);
  EXPECT_EQ(view.readByte(), '!');
  EXPECT_TRUE(view.atEnd());
}
} // namespace
