/*
 * Checks how an object's bits are read as separate streams for data, strings and handles, and how
 * references, owners and compact values are decoded. Most tests pack a few fields with a plain bit
 * writer, attach the bytes to a split stream bound to the fixture's loader and compare what comes
 * back. For a whole object the order matters: attach, read the type, split at the handle stream,
 * then read fields. Relative handles also need the object's id set first. The loader is shared
 * state within a test, as it counts the owned objects queued for reading.
 */
#include "DwgLoadSupport.h"

#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbStub.h"
#include "fileio/dwg/QeDwgFileLoader.h"
#include "fileio/dwg/QeDwgFileStream.h"

namespace
{
// A loader bound to a fresh database (its drawing is not read) with stubs
// for the handles 0x20 to 0x40.
class DwgSplitStream : public DwgLoadTest
{
protected:
  void SetUp() override
  {
    db = dwgNewDatabase();
    // The `true` makes the stub; idOf passes `false` and so only looks up. A test handle outside
    // 0x20 to 0x40 has no stub.
    for (uint64_t h = 0x20; h <= 0x40; ++h)
      db->objectIdOfHandle(QeDbHandle(h), true);
    loader = QeRxObjectImpl<QeDwgFileLoader>::createObject();
    // The tests of R21 strings change this to 27 before they attach their bytes.
    loader->setDwgVersion(23, 6);
    // The qualified name calls the base class's version directly, which binds the database
    // although the loader has no stream.
    loader->QeDbFilerController::setDatabase(db.get());
  }
  void TearDown() override { qedbSetCurrentController(db.get(), nullptr); }

  QeDbObjectId idOf(uint64_t handle) { return db->objectIdOfHandle(QeDbHandle(handle), false); }

  QeDbDatabasePtr db;
  QeDwgFileLoaderPtr loader;
};

TEST_F(DwgSplitStream, RelativeHandleCodes)
{
  // Codes 2 to 5 hold the handle itself, the others are relative to the object 0x2F: 6 is the next
  // handle (0x30) and 8 the one before (0x2E), 10 adds its value (0x2F + 5 = 0x34) and 12
  // subtracts it (0x2F - 3 = 0x2C). The last row shows that code 6 ignores a value. The kind is 0
  // for soft pointer, 1 for hard pointer, 2 for soft owner and 3 for hard owner; relative codes
  // count as soft pointers.
  const struct
  {
    uint8_t code;
    uint64_t value;
    uint64_t expected;
    int kind;
  } kCases[] = {
    {2, 0x21, 0x21, 2}, {3, 0x22, 0x22, 3}, {4, 0x23, 0x23, 0}, {5, 0x24, 0x24, 1},
    {6, 0, 0x30, 0},    {8, 0, 0x2E, 0},    {10, 5, 0x34, 0},   {12, 0, 0x2F, 0},
    {12, 3, 0x2C, 0},   {6, 9, 0x30, 0},
  };
  for (const auto& c : kCases)
  {
    SCOPED_TRACE(int(c.code));
    std::vector<uint8_t> bytes;
    QeDwgBitStream writer;
    writer.attachForWriting(bytes);
    writer.wrH(c.code, c.value);
    const uint64_t bits = writer.tell();
    writer.detachBuffer();

    QeStaticRxObject<QeDwgFileSplitStream> stream;
    // There is no handle stream start in these bits, so references are read from the one stream.
    stream.setSeparateHandles(false);
    stream.attachBits(bytes.data(), bits, loader.get());
    stream.setObjectId(idOf(0x2F));
    // No row expects -1, so a kind left unset fails the check.
    int kind = -1;
    const QeDbObjectId id = stream.rdReference(&kind);
    EXPECT_EQ(id.handle().value(), c.expected);
    EXPECT_EQ(kind, c.kind);
  }
}

TEST_F(DwgSplitStream, BadCodesAndUnknownHandles)
{
  // These are the eight of the sixteen codes that the table of the test above does not list.
  // Handle 0x21 has a stub, so the error comes from the code alone.
  for (uint8_t code : {0, 1, 7, 9, 11, 13, 14, 15})
  {
    std::vector<uint8_t> bytes;
    QeDwgBitStream writer;
    writer.attachForWriting(bytes);
    writer.wrH(code, 0x21);
    writer.detachBuffer();
    QeStaticRxObject<QeDwgFileSplitStream> stream;
    stream.setSeparateHandles(false);
    stream.attachBytes(bytes.data(), bytes.size(), loader.get());
    EXPECT_EQ(dwgResultOf([&] { stream.rdReference(); }), 169) << int(code);
  }
  // A handle that the map did not list reads as the null id.
  std::vector<uint8_t> bytes;
  QeDwgBitStream writer;
  writer.attachForWriting(bytes);
  writer.wrH(4, 0x999);
  writer.wrH(4, 0);
  writer.detachBuffer();
  QeStaticRxObject<QeDwgFileSplitStream> stream;
  stream.setSeparateHandles(false);
  // Both handles fill whole bytes (a code and count byte each, and two bytes for 0x999), so no
  // padding bits remain that a third read could take for a handle.
  stream.attachBytes(bytes.data(), bytes.size(), loader.get());
  EXPECT_TRUE(stream.rdSoftPointerId().isNull());
  EXPECT_TRUE(stream.rdSoftPointerId().isNull());
  // Reading more handles than there are is 83.
  EXPECT_EQ(dwgResultOf([&] { stream.rdSoftPointerId(); }), 83);
}

TEST_F(DwgSplitStream, OwnershipSetsOwnerOnceAndQueues)
{
  std::vector<uint8_t> bytes;
  QeDwgBitStream writer;
  writer.attachForWriting(bytes);
  writer.wrH(3, 0x25);
  writer.wrH(2, 0x25);
  writer.wrH(5, 0x26);
  writer.wrH(2, 0x27);
  writer.detachBuffer();
  // The owner is cleared so that the first ownership read is the one that sets it.
  idOf(0x25).stub()->setOwnerId(QeDbObjectId());
  QeStaticRxObject<QeDwgFileSplitStream> stream;
  stream.setSeparateHandles(false);
  stream.attachBytes(bytes.data(), bytes.size(), loader.get());
  stream.setObjectId(idOf(0x20));
  EXPECT_EQ(stream.rdHardOwnershipId(), idOf(0x25));
  EXPECT_EQ(idOf(0x25).stub()->ownerId(), idOf(0x20));
  // The second reference to 0x25 is read as if from another object, 0x21, which would show if the
  // owner were replaced.
  stream.setObjectId(idOf(0x21));
  stream.rdSoftOwnershipId();
  // An owner once set stays; the object is queued only once.
  EXPECT_EQ(idOf(0x25).stub()->ownerId(), idOf(0x20));
  EXPECT_EQ(loader->ownedReferenceCount(), 1u);
  stream.rdHardPointerId();
  // Hard ownership and hard pointers mark their target as held, soft
  // ownership does not.
  EXPECT_TRUE(idOf(0x25).stub()->hasFlag(QeDbStubFlags::kHardReferenced));
  EXPECT_TRUE(idOf(0x26).stub()->hasFlag(QeDbStubFlags::kHardReferenced));
  stream.rdSoftOwnershipId();
  EXPECT_FALSE(idOf(0x27).stub()->hasFlag(QeDbStubFlags::kHardReferenced));
  // 0x25 and 0x27 are queued; 0x26, only pointed at, is not.
  EXPECT_EQ(loader->ownedReferenceCount(), 2u);
}

// An R2000 object: type, RL handle-stream start, data fields, handles.
TEST_F(DwgSplitStream, SplitAtHandleStream)
{
  std::vector<uint8_t> bytes;
  QeDwgBitStream writer;
  writer.attachForWriting(bytes);
  writer.wrBS(42);
  const uint64_t rlAt = writer.tell();
  // The handle start is known only after the data is written. RL has a fixed 32 bits, so writing
  // it again later moves nothing: type 10 bits, RL 32, the double 2 + 64 and the long 2 + 8 put
  // the handles at bit 118.
  writer.wrRL(0);
  writer.wrBD(2.5);
  writer.wrBL(7);
  const uint64_t handleStart = writer.tell();
  writer.wrH(4, 0x30);
  writer.wrH(6, 0);
  const uint64_t end = writer.tell();
  writer.seek(int64_t(rlAt), 0);
  writer.wrRL(uint32_t(handleStart));
  writer.seek(int64_t(end), 0);
  writer.detachBuffer();

  QeStaticRxObject<QeDwgFileSplitStream> stream;
  stream.attachBytes(bytes.data(), bytes.size(), loader.get());
  stream.setObjectId(idOf(0x2A));
  EXPECT_EQ(stream.rdObjectType(), 42);
  stream.splitAtHandleStream();
  EXPECT_EQ(stream.endBit(), int64_t(handleStart));
  EXPECT_EQ(stream.rdDouble(), 2.5);
  // Data and handle reads alternate on purpose: reading a reference must not move the data
  // position. The second handle, code 6, is the one after the object's 0x2A.
  EXPECT_EQ(stream.rdSoftPointerId(), idOf(0x30));
  EXPECT_EQ(stream.rdInt32(), 7);
  EXPECT_EQ(stream.rdSoftPointerId(), idOf(0x2B));
  // The data stream ends where the handles begin.
  EXPECT_EQ(dwgResultOf([&] { stream.rdBool(); }), 83);

  int64_t data = 0, strings = 0, handles = 0;
  stream.tellAll(data, strings, handles);
  // -1 marks a missing string stream, and seekAll takes it back for the same purpose.
  EXPECT_EQ(strings, -1);
  stream.seekAll(16, -1, int64_t(handleStart));
  EXPECT_EQ(stream.rdSoftPointerId(), idOf(0x30));
}

// R21: strings found backwards from the handle stream start.
std::vector<uint8_t> r21Object(const std::u16string& text, uint64_t& handleStart, bool withStrings)
{
  std::vector<uint8_t> bytes;
  QeDwgBitStream writer;
  writer.attachForWriting(bytes);
  writer.wrBS(42);
  const uint64_t rlAt = writer.tell();
  writer.wrRL(0);
  writer.wrBL(3);
  const uint64_t stringStart = writer.tell();
  if (withStrings)
  {
    writer.wrTU(text);
    const uint64_t n = writer.tell() - stringStart;
    // Counted back from the handle start, the flag is at -1, the 16-bit size at -17 and the text
    // ends where the size begins. The reader needs no other pointer to find the strings.
    writer.wrRS(uint16_t(n));
    writer.wrBit(true);
  }
  else
  {
    writer.wrBit(false);
  }
  handleStart = writer.tell();
  writer.wrH(4, 0x31);
  const uint64_t end = writer.tell();
  writer.seek(int64_t(rlAt), 0);
  writer.wrRL(uint32_t(handleStart));
  writer.seek(int64_t(end), 0);
  writer.detachBuffer();
  return bytes;
}

TEST_F(DwgSplitStream, R21StringStream)
{
  loader->setDwgVersion(27, 0);
  uint64_t handleStart = 0;
  std::vector<uint8_t> bytes = r21Object(u"AB", handleStart, true);
  QeStaticRxObject<QeDwgR21FileSplitStream> stream;
  stream.attachBytes(bytes.data(), bytes.size(), loader.get());
  EXPECT_EQ(stream.rdObjectType(), 42);
  stream.splitAtHandleStream();
  // The text lies behind the number in the bits but is read first, as strings have a position of
  // their own.
  EXPECT_EQ(stream.rdString(), QeString(u"AB"));
  EXPECT_EQ(stream.rdInt32(), 3);
  EXPECT_EQ(stream.rdSoftPointerId(), idOf(0x31));
  EXPECT_EQ(dwgResultOf([&] { stream.rdString(); }), 83);

  // Flag bit 0: no strings, and reading one is 83.
  bytes = r21Object(u"", handleStart, false);
  // The same stream object is attached again, so nothing of the former split may remain.
  stream.attachBytes(bytes.data(), bytes.size(), loader.get());
  stream.rdObjectType();
  stream.splitAtHandleStream();
  EXPECT_EQ(stream.stringStream()->tell(), int64_t(handleStart) - 1);
  EXPECT_EQ(dwgResultOf([&] { stream.rdString(); }), 83);
  EXPECT_EQ(stream.rdInt32(), 3);
}

TEST_F(DwgSplitStream, R21StringSizeReachingIntoTheDataIsRefused)
{
  loader->setDwgVersion(27, 0);
  uint64_t handleStart = 0;
  std::vector<uint8_t> bytes = r21Object(u"AB", handleStart, true);
  // Claim far more string bits than there are.
  QeDwgBitStream patch;
  patch.attachForWriting(bytes);
  // 16 bits of size and one flag bit lie before the handles.
  patch.seek(int64_t(handleStart) - 17, 0);
  // 0x7000 is 28672 bits, so the text would start far before the object does.
  patch.wrRS(0x7000);
  QeStaticRxObject<QeDwgR21FileSplitStream> stream;
  stream.attachBytes(bytes.data(), bytes.size(), loader.get());
  stream.rdObjectType();
  EXPECT_EQ(dwgResultOf([&] { stream.splitAtHandleStream(); }), 169);
  // A handle start beyond the bits.
  std::vector<uint8_t> tiny(8, 0xFF);
  stream.attachBytes(tiny.data(), tiny.size(), loader.get());
  stream.rdObjectType();
  // The type takes only the two code bits 11, then the start reads as 0xFFFFFFFF against 64 bits
  // in all. Which error comes is left open.
  EXPECT_NE(dwgResultOf([&] { stream.splitAtHandleStream(); }), 0);
}

TEST_F(DwgSplitStream, ProxyStringTrailerRoundTrip)
{
  // No strings, a size that ends inside a byte, and two sizes that set the top bit of a 16-bit
  // word. The nine data bits make the strings start off a byte boundary.
  for (uint64_t n : {uint64_t(0), uint64_t(9), uint64_t(0x8000), uint64_t(0x8123)})
  {
    SCOPED_TRACE(n);
    QeDwgBitBuffer data;
    data.bytes = {0xA5, 0x80};
    data.bitCount = 9;
    QeDwgBitBuffer strings;
    strings.bytes.assign(size_t((n + 7) / 8), 0x5A);
    strings.bitCount = n;
    // Bits past the end are cleared because whole bytes are compared below: for 9 bits the mask's
    // low byte is 0x80, for 0x8123 bits it is 0xE0. With size 0 there is no last byte to touch,
    // and the condition skips it.
    if (n % 8)
      strings.bytes.back() &= uint8_t(0xFF00 >> (n % 8));
    QeDwgBitBuffer joined = data;
    joinR21ProxyStrings(joined, strings);
    QeDwgBitBuffer back;
    // Split also cuts the strings off `joined`, which must then equal the data it started from.
    splitR21ProxyStrings(joined, back);
    EXPECT_EQ(joined.bitCount, 9u);
    EXPECT_EQ(joined.bytes, data.bytes);
    EXPECT_EQ(back.bitCount, n);
    EXPECT_EQ(back.bytes, strings.bytes);
  }
}

TEST_F(DwgSplitStream, ObjectTypeShortForm)
{
  const struct
  {
    std::vector<uint8_t> bits;  // BB code then bytes, packed by hand below
    // Code 0 is one byte as it is, code 1 one byte plus 0x1F0 (10 + 496 = 506), code 2 two bytes,
    // low byte first.
    int type;
  } kCases[] = {{{0x00, 0x0A}, 10}, {{0x01, 0x0A}, 506}, {{0x02, 0x34, 0x12}, 0x1234}};
  for (const auto& c : kCases)
  {
    std::vector<uint8_t> bytes;
    QeDwgBitStream writer;
    writer.attachForWriting(bytes);
    writer.wrBB(c.bits[0]);
    for (size_t i = 1; i < c.bits.size(); ++i)
      writer.wrRC(c.bits[i]);
    writer.detachBuffer();
    QeStaticRxObject<QeDwgR24FileSplitStream> stream;
    stream.attachBytes(bytes.data(), bytes.size(), loader.get());
    EXPECT_EQ(stream.rdObjectType(), c.type);
  }
  // Values at the borders of the forms: 0x1F0 and 0x2EF are the first and last that one byte plus
  // 0x1F0 can give, and their neighbours 0x1EF and 0x2F0 need two bytes.
  for (int type : {0, 0x1EF, 0x1F0, 0x2EF, 0x2F0, 0xFFFF})
  {
    std::vector<uint8_t> bytes;
    QeStaticRxObject<QeDwgR24FileSplitStream> out;
    out.attachForWriting(bytes);
    out.wrObjectType(type);
    out.detachBuffer();
    QeStaticRxObject<QeDwgR24FileSplitStream> in;
    in.attachBytes(bytes.data(), bytes.size(), loader.get());
    EXPECT_EQ(in.rdObjectType(), type);
  }
}

TEST_F(DwgSplitStream, CompactFormsOfTheFiler)
{
  std::vector<uint8_t> bytes;
  QeStaticRxObject<QeDwgStream> out;
  out.attachForWriting(bytes);
  QeDbDwgFiler& w = out;
  w.wrThickness(0.0);
  w.wrThickness(2.0);
  w.wrExtrusion(QeGeVector3d(0, 0, 1));
  w.wrExtrusion(QeGeVector3d(0, 0, -3));
  w.wrDefaultDouble(5.0, 5.0);
  w.wrDefaultDouble(6.5, 5.0);
  w.wrInt32Raw(-2);
  w.wrScale3d(QeGeVector3d(1e120, 2, 3));
  out.detachBuffer();
  QeStaticRxObject<QeDwgStream> in;
  in.attachBytes(bytes.data(), bytes.size());
  // Values must be read in the order written, as nothing in the bits names them.
  QeDbDwgFiler& r = in;
  EXPECT_EQ(r.rdThickness(), 0.0);
  EXPECT_EQ(r.rdThickness(), 2.0);
  EXPECT_TRUE(r.rdExtrusion().isEqualTo(QeGeVector3d(0, 0, 1)));
  // Only the direction survives: the vector written with length 3 comes back as a unit vector.
  EXPECT_TRUE(r.rdExtrusion().isEqualTo(QeGeVector3d(0, 0, -1)));
  // The reader has to pass the default the writer used, since a value equal to it is stored only
  // as being the default.
  EXPECT_EQ(r.rdDefaultDouble(5.0), 5.0);
  EXPECT_EQ(r.rdDefaultDouble(5.0), 6.5);
  EXPECT_EQ(r.rdInt32Raw(), -2);
  EXPECT_EQ(r.rdScale3d().x, 1e120);  // scales are not clamped
}
} // namespace
