/*
 * Checks the stream wrappers that keep a running CRC of the bytes passing through them to or from
 * an inner stream. The register is a public member: a caller sets the seed, transfers bytes, and
 * reads the result, and seeking leaves it alone. The tests compare it with qeDwgCrc16 or published
 * check values, cover reads in place, and show that the base wrapper moves no bytes itself. The
 * last one covers the order in which the wrapper classes are registered and removed.
 */
#include "fileio/dwg/QeStreamWithCrc.h"

#include "fileio/dwg/QeDwgCrc.h"
#include "kernel/QeRxClass.h"

#include "dwg_test_util.h"

#include <cstring>

TEST(DwgStreamWithCrc, SectionThenStoredCrcLeavesZero)
{
  std::vector<uint8_t> section(100);
  for (size_t i = 0; i < section.size(); ++i)
    section[i] = uint8_t(i * 13);
  // The CRC is stored low byte first. Running the register on over its own stored value in that
  // order brings it to 0, which is how a reader can check a section without picking the CRC out.
  const uint16_t crc = qeDwgCrc16(kQeDwgCrc16Seed, section.data(), section.size());
  section.push_back(uint8_t(crc));
  section.push_back(uint8_t(crc >> 8));

  for (int damaged = 0; damaged < 2; ++damaged)
  {
    std::vector<uint8_t> bytes = section;
    if (damaged)
      bytes[40] ^= 4;
    QeFlatMemStreamPtr inner = QeFlatMemStream::createNew(bytes.data(), bytes.size());
    QeStreamWithCrc16Ptr stream = newQeStreamWithCrc16(inner.get());
    EXPECT_EQ(stream->crc, 0);
    // A new 16-bit wrapper starts at 0, so the seed must be set before the first byte is read.
    stream->crc = kQeDwgCrc16Seed;
    uint8_t head[10];
    stream->readBytes(head, sizeof head);
    // A seek does not count bytes; reading them again counts them twice.
    stream->seek(0, kQeSeekFromCurrent);
    for (size_t i = 10; i < 100; ++i)
      stream->readByte();
    EXPECT_EQ(stream->tell(), 100u);
    // One block read of 10 bytes and 90 single reads must give the same value as one pass over all
    // 100.
    EXPECT_EQ(stream->crc, qeDwgCrc16(kQeDwgCrc16Seed, bytes.data(), 100));
    uint8_t stored[2];
    stream->readBytes(stored, 2);
    EXPECT_EQ(stream->crc == 0, damaged == 0);
    EXPECT_TRUE(stream->atEnd());
    EXPECT_EQ(stream->length(), bytes.size());
    EXPECT_EQ(dwgErrorCode([&] { stream->readByte(); }), 46);
    stream->rewind();
    EXPECT_EQ(stream->tell(), 0u);
    // A stream that is not a CRC wrapper comes back as itself, and null stays null.
    EXPECT_EQ(unwrapCrcStream(stream.get()).get(), inner.get());
    EXPECT_EQ(unwrapCrcStream(inner.get()).get(), inner.get());
    EXPECT_EQ(unwrapCrcStream(nullptr).get(), nullptr);
  }
}

TEST(DwgStreamWithCrc, BytesInPlaceCountLikeBytesRead)
{
  std::vector<uint8_t> bytes(64);
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = uint8_t(i * 7 + 1);
  QeFlatMemStreamPtr inner = QeFlatMemStream::createNew(bytes.data(), bytes.size());
  QeStreamWithCrc16Ptr stream = newQeStreamWithCrc16(inner.get());
  stream->crc = kQeDwgCrc16Seed;
  stream->seek(4, kQeSeekFromStart);
  const uint8_t* inPlace = stream->readInPlace(40);
  // The pointer leads into the caller's own buffer, so no copy was made, and the 4 bytes skipped
  // by the seek are not in the CRC.
  ASSERT_EQ(inPlace, bytes.data() + 4);
  EXPECT_EQ(stream->crc, qeDwgCrc16(kQeDwgCrc16Seed, bytes.data() + 4, 40));
  EXPECT_EQ(stream->tell(), 44u);
  // None handed: the register and the position stay.
  const uint16_t before = stream->crc;
  // Only 64 - 44 = 20 bytes remain, so 21 is one too many.
  EXPECT_EQ(stream->readInPlace(21), nullptr);
  EXPECT_EQ(stream->crc, before);
  EXPECT_EQ(stream->tell(), 44u);
  // A stream that keeps no bytes in place hands none through the wrapper.
  QeMemoryStreamPtr paged = QeMemoryStream::createNew();
  paged->writeBytes(bytes.data(), bytes.size());
  paged->seek(0, kQeSeekFromStart);
  QeStreamWithCrc16Ptr overPaged = newQeStreamWithCrc16(paged.get());
  EXPECT_EQ(overPaged->readInPlace(8), nullptr);
  EXPECT_EQ(overPaged->tell(), 0u);
}

TEST(DwgStreamWithCrc, WritesAndTheCrc32Variant)
{
  QeMemoryStreamPtr memory = QeMemoryStream::createNew();
  QeStreamWithCrc16Ptr s16 = newQeStreamWithCrc16(memory.get());
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  // No seed is set, so the register starts at 0, as the check value 0xBB3D for "123456789"
  // requires. Splitting the write shows that both calls carry on the same register.
  s16->writeByte(check[0]);
  s16->writeBytes(check + 1, 8);
  EXPECT_EQ(s16->crc, 0xBB3D);
  EXPECT_EQ(memory->length(), 9u);

  memory->rewind();
  QeStreamWithCrc32Ptr s32 = createCrc32Stream(memory.get());
  uint8_t back[9];
  s32->readBytes(back, 9);
  EXPECT_EQ(std::memcmp(back, check, 9), 0);
  // The register holds the value before the final inversion of CRC-32, so it is inverted here to
  // match the standard check value.
  EXPECT_EQ(~s32->crc, 0xCBF43926u);
}

// The base wrapper raises error 4 for byte transfers but still passes length through to the inner
// stream.
TEST(DwgStreamWithCrc, BareWrapperRefusesByteTransfers)
{
  uint8_t byte = 0;
  QeFlatMemStreamPtr inner = QeFlatMemStream::createNew(&byte, 1);
  QeStreamWithCrcPtr bare = QeStreamWithCrc::createNew(inner.get());
  uint8_t out[1];
  EXPECT_EQ(dwgErrorCode([&] { bare->readBytes(out, 1); }), 4);
  EXPECT_EQ(dwgErrorCode([&] { bare->readByte(); }), 4);
  EXPECT_EQ(dwgErrorCode([&] { bare->writeByte(1); }), 4);
  EXPECT_EQ(bare->length(), 1u);
}

// Expects neither class to be registered on entry, since the first call must fail with 254. The
// base class is registered before the derived one and removed after it, and a second registration
// raises 312.
TEST(DwgStreamWithCrc, ClassRegistration)
{
  EXPECT_EQ(dwgErrorCode([] { QeStreamWithCrc16::rxUninit(); }), 254);
  QeStreamWithCrc::rxInit();
  QeStreamWithCrc16::rxInit();
  EXPECT_EQ(dwgErrorCode([] { QeStreamWithCrc16::rxInit(); }), 312);
  ASSERT_NE(QeStreamWithCrc16::desc(), nullptr);
  EXPECT_EQ(QeStreamWithCrc16::desc()->parentClass(), QeStreamWithCrc::desc());

  uint8_t byte = 0;
  QeFlatMemStreamPtr inner = QeFlatMemStream::createNew(&byte, 1);
  QeStreamWithCrc16Ptr stream = newQeStreamWithCrc16(inner.get());
  EXPECT_EQ(QeStreamWithCrc16::cast(stream.get()).get(), stream.get());
  EXPECT_EQ(QeStreamWithCrc::cast(stream.get()).get(), stream.get());
  // A cast to a sibling class gives null, while casts to the stream's own class and its base give
  // the same object.
  EXPECT_EQ(QeStreamWithCrc32::cast(stream.get()).get(), nullptr);
  EXPECT_EQ(stream->classDescriptor(), QeStreamWithCrc16::desc());

  QeStreamWithCrc16::rxUninit();
  QeStreamWithCrc::rxUninit();
  EXPECT_EQ(QeStreamWithCrc16::desc(), nullptr);
}
