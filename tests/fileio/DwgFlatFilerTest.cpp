/*
 * Writes values through a flat filer into an in-memory stream, seeks back to the start and reads
 * them through the same filer. Writing and reading share the stream's one position, so a test has
 * to seek between the two and read in the order it wrote. Operations the filer refuses are checked
 * by the number that dwgResultOf answers.
 */
#include "DwgLoadSupport.h"

#include "database/core/QeResBuf.h"
#include "fileio/dwg/QeDwgResBufItem.h"
#include "fileio/dwg/QeFlatFiler.h"

#include <bit>
#include <cstring>
#include <limits>

namespace
{
class DwgFlatFiler : public DwgLoadTest
{
};

TEST_F(DwgFlatFiler, BytesAndSanitisedDoubles)
{
  QeStreamBufPtr stream = dwgMemoryStream({});
  QeStaticRxObject<QeFlatFiler> filer(stream.get());
  filer.wrDbHandle(QeDbHandle(1));
  filer.wrInt16(-2);
  filer.wrInt32(0x01020304);
  // NaN, infinity and a denormal all come back as 0.0. The next value, 1e-300, is tiny but still a
  // normal double, so it has to survive unchanged.
  filer.wrDouble(std::numeric_limits<double>::quiet_NaN());
  filer.wrDouble(std::numeric_limits<double>::infinity());
  filer.wrDouble(std::numeric_limits<double>::denorm_min());
  filer.wrDouble(1e-300);
  // Only y is NaN: each component is cleaned for itself, and x and z keep their values.
  filer.wrScale3d(QeGeVector3d(2, std::numeric_limits<double>::quiet_NaN(), 3));
  filer.wrString(QeString(u"abc"));
  filer.wrString(QeString());
  filer.wrBool(true);

  stream->seek(0, 0);
  uint8_t handle[8];
  stream->readBytes(handle, 8);
  // The handle takes eight bytes, highest first, so 1 stands in the last one.
  const uint8_t expected[8] = {0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(std::memcmp(handle, expected, 8), 0);
  stream->seek(0, 0);
  EXPECT_EQ(filer.rdDbHandle().value(), 1u);
  EXPECT_EQ(filer.rdInt16(), -2);
  EXPECT_EQ(filer.rdInt32(), 0x01020304);
  EXPECT_EQ(filer.rdDouble(), 0.0);
  EXPECT_EQ(filer.rdDouble(), 0.0);
  EXPECT_EQ(filer.rdDouble(), 0.0);
  EXPECT_EQ(filer.rdDouble(), 1e-300);
  const QeGeVector3d scale = filer.rdScale3d();
  EXPECT_EQ(scale.x, 2.0);
  EXPECT_EQ(scale.y, 0.0);
  EXPECT_EQ(scale.z, 3.0);
  EXPECT_EQ(filer.rdString(), QeString(u"abc"));
  EXPECT_EQ(filer.rdString(), QeString());
  EXPECT_TRUE(filer.rdBool());
  EXPECT_EQ(filer.filerType(), 1);
}

// A flat filer knows no database: texts and numbers of result buffers are
// written all the same; only an item that needs one to find its object
// fails.
TEST_F(DwgFlatFiler, ResultBufferItemsAskForADatabaseOnlyForTheirObjects)
{
  QeStreamBufPtr stream = dwgMemoryStream({});
  QeStaticRxObject<QeFlatFiler> filer(stream.get());
  writeResBufItem(&filer, QeResBuf::newString(1000, QeString(u"abc")).get());
  writeResBufItem(&filer, QeResBuf::newInt16(1070, 7).get());
  writeResBufItem(&filer, QeResBuf::newDouble(1040, 2.5).get());
  stream->seek(0, 0);
  EXPECT_EQ(filer.rdInt16(), 1000);
  EXPECT_EQ(filer.rdString(), QeString(u"abc"));
  EXPECT_EQ(filer.rdInt16(), 1070);
  EXPECT_EQ(filer.rdInt16(), 7);
  EXPECT_EQ(filer.rdInt16(), 1040);
  EXPECT_EQ(filer.rdDouble(), 2.5);
  QeResBufPtr handle = QeResBuf::newWithRestype(1005);
  handle->setHandle(QeDbHandle(0x42));
  EXPECT_EQ(dwgResultOf([&] { writeResBufItem(&filer, handle.get()); }), 4);
}

TEST_F(DwgFlatFiler, RefusedOperations)
{
  // Text lengths are 16-bit, low byte first: FF FF is -1, and 05 00 is 5.
  QeStreamBufPtr stream = dwgMemoryStream({0xFF, 0xFF, 0x05, 0x00, 'a'});
  QeStaticRxObject<QeFlatFiler> filer(stream.get());
  EXPECT_EQ(dwgResultOf([&] { filer.rdString(); }), 83);  // length -1
  // Goes to the second length, wherever the failed read left the position.
  stream->seek(2, 0);
  EXPECT_EQ(dwgResultOf([&] { filer.rdString(); }), 83);  // 5 bytes announced, 1 there
  EXPECT_EQ(dwgResultOf([&] { filer.wrHardPointerId(QeDbObjectId()); }), 4);
  EXPECT_EQ(dwgResultOf([&] { filer.rdSoftPointerId(); }), 4);
  EXPECT_EQ(dwgResultOf([&] { filer.dwgVersion(); }), 4);
  EXPECT_EQ(dwgResultOf([&] { filer.controller(); }), 4);
  // It keeps no status of its own.
  EXPECT_EQ(dwgResultOf([&] { filer.filerStatus(); }), 4);
  EXPECT_EQ(dwgResultOf([&] { filer.resetFilerStatus(); }), 4);
  EXPECT_EQ(dwgResultOf([&] { filer.setFilerStatus(0); }), 4);
}
} // namespace
