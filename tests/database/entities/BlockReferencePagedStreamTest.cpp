// The paged memory stream and the copy filer over it.

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "database/core/QeDbStub.h"
#include "database/entities/QeDbPagedMemoryStream.h"
#include "kernel/QeError.h"

namespace {

// Exercises the paged stream through raw bytes and positions, then the copy filer that writes
// typed values into such a stream and reads them back after a rewind. This helper turns a thrown
// QeError into its code and gives 0 when nothing is thrown, so limits can be checked as plain
// numbers. Values must be read in the order they were written.
int errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const QeError& error) {
    return error.code();
  }
  return 0;
}

}  // namespace

TEST(BlockReferencePagedStream, SeekIsBoundedByTheLength) {
  // With 16-byte pages the 20 bytes end inside the second page, so the limit tested is the length
  // and not the page capacity.
  QeMemoryStreamImpl stream(16);
  const std::uint8_t bytes[20] = {};
  stream.putBytes(bytes, sizeof bytes);
  EXPECT_EQ(errorOf([&] { stream.seek(0, 2); }), 0);
  EXPECT_TRUE(stream.atEnd());
  // Position 20 is allowed, since it equals the length, but 21 is not.
  EXPECT_EQ(errorOf([&] { stream.seek(1, 2); }), 46);
  EXPECT_EQ(errorOf([&] { stream.seek(-1, 0); }), 46);
  // Origins are 0 for the start, 1 for the current position and 2 for the end; 3 is a bad argument
  // and gets a different code from a bad position.
  EXPECT_EQ(errorOf([&] { stream.seek(0, 3); }), 5);
  stream.seek(0, 0);
  std::uint8_t out[21];
  EXPECT_EQ(errorOf([&] { stream.getBytes(out, 21); }), 46);
}

TEST(BlockReferencePagedStream, PagesAreCrossedTransparently) {
  for (std::uint32_t pageSize : {1024u, 256u, 7u}) {
    QeMemoryStreamImpl stream(pageSize);
    std::vector<std::uint8_t> data(1500);
    std::iota(data.begin(), data.end(), 0);
    stream.putBytes(data.data(), 700);
    for (size_t i = 700; i < data.size(); ++i) stream.putByte(data[i]);
    EXPECT_EQ(stream.length(), 1500u);
    // For 7-byte pages this is 1507 / 7 = 215, the last page being partly filled.
    EXPECT_EQ(stream.pageCount(), (1500 + pageSize) / pageSize);
    stream.seek(0, 0);
    std::vector<std::uint8_t> back(1500);
    stream.getBytes(back.data(), back.size());
    EXPECT_EQ(back, data);
    // Random access in the middle, then overwrite in place.
    stream.seek(1001, 0);
    std::uint8_t one = 0;
    stream.getBytes(&one, 1);
    EXPECT_EQ(one, data[1001]);
    // The read left the position at 1002, so three back is 999.
    stream.seek(-3, 1);
    stream.putByte(0xAB);
    EXPECT_EQ(stream.length(), 1500u);
    stream.seek(999, 0);
    stream.getBytes(&one, 1);
    EXPECT_EQ(one, 0xAB);
  }
}

TEST(BlockReferencePagedStream, CopyFilerPrimitives) {
  QeDbDwgPagedCopyFiler filer;
  filer.wrBool(true);
  filer.wrInt32(-5);
  filer.wrInt64(1ll << 40);
  filer.wrDouble(2.5);
  filer.wrPoint2d(QeGePoint2d(1, 2));
  filer.wrScale(QeGeScale3d(1, 2, 3));
  filer.wrString(QeString(u"abc"));
  // A 3-character string is a 16-bit count and 6 bytes.
  EXPECT_EQ(filer.stream().length(), 1u + 4 + 8 + 8 + 16 + 24 + 2 + 6);
  filer.rewind();
  EXPECT_TRUE(filer.rdBool());
  EXPECT_EQ(filer.rdInt32(), -5);
  EXPECT_EQ(filer.rdInt64(), 1ll << 40);
  EXPECT_EQ(filer.rdDouble(), 2.5);
  const QeGePoint2d p = filer.rdPoint2d();
  EXPECT_EQ(p.y, 2.0);
  const QeGeScale3d s = filer.rdScale();
  EXPECT_EQ(s.sz, 3.0);
  EXPECT_EQ(filer.rdString(), QeString(u"abc"));
  EXPECT_EQ(errorOf([&] { filer.rdBool(); }), 46);
}

TEST(BlockReferencePagedStream, CloneFilerDropsOwnership) {
  // The address is only stored and compared, so no object needs to exist there.
  QeDbStub* fake = reinterpret_cast<QeDbStub*>(std::uintptr_t(0x1000));
  for (bool forClone : {false, true}) {
    QeDbDwgPagedCopyFiler filer(forClone);
    filer.wrHardOwnershipId(QeDbObjectId(fake));
    filer.wrSoftOwnershipId(QeDbObjectId(fake));
    filer.wrHardPointerId(QeDbObjectId(fake));
    filer.rewind();
    // A filer made for cloning gives null for both kinds of ownership id, while the pointer id
    // comes back unchanged.
    EXPECT_EQ(filer.rdHardOwnershipId().isNull(), forClone);
    EXPECT_EQ(filer.rdSoftOwnershipId().isNull(), forClone);
    EXPECT_EQ(filer.rdHardPointerId().stub(), fake);
  }
}
