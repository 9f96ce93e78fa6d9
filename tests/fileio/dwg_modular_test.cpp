/*
 * Reads hand-made bytes through QeDwgByteReader, values first and limits second. Error 46 goes
 * with bytes running out, 169 with a number that still continues after its allowed groups.
 */
#include "fileio/dwg/QeDwgModular.h"

#include "dwg_test_util.h"

TEST(DwgModular, ModularCharsAndShorts)
{
  struct Case
  {
    std::vector<uint8_t> bytes;
    int64_t unsignedValue;
    int64_t signedValue;
  };
  // Each byte holds seven bits, low group first, and its high bit means more follow. The signed
  // form takes 0x40 of the last byte as the sign: FF 7F is 0x3FFF unsigned, but -(0x3F << 7 |
  // 0x7F) signed.
  const std::vector<Case> cases = {
    {{0x41}, 0x41, -1},
    {{0x3F}, 0x3F, 63},
    {{0x80, 0x01}, 128, 128},
    {{0xFF, 0x7F}, 0x3FFF, -0x1FFF},
    {{0x00}, 0, 0},
  };
  for (const Case& c : cases)
  {
    QeDwgByteReader u(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(int64_t(u.readModularChar()), c.unsignedValue);
    EXPECT_TRUE(u.atEnd());
    QeDwgByteReader s(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(s.readModularCharSigned(), c.signedValue);
  }

  // Little-endian words of 15 bits: 0x8001 gives 1 and continues, 0x0002 adds 2 << 15.
  const uint8_t ms[] = {0x01, 0x80, 0x02, 0x00};
  QeDwgByteReader r(ms, sizeof ms);
  EXPECT_EQ(r.readModularShort(2), 65537u);
}

TEST(DwgModular, BoundsAndOverlongNumbers)
{
  std::vector<uint8_t> eleven(11, 0x80);
  QeDwgByteReader a(eleven.data(), eleven.size());
  EXPECT_EQ(dwgErrorCode([&] { a.readModularChar(); }), 169);
  QeDwgByteReader b(eleven.data(), 7);
  EXPECT_EQ(dwgErrorCode([&] { b.readModularCharSigned(); }), 169);
  QeDwgByteReader c(eleven.data(), 3);
  EXPECT_EQ(dwgErrorCode([&] { c.readModularChar(); }), 46);
  const uint8_t ms[] = {0x00, 0x80, 0x00, 0x80, 0x00, 0x00};
  QeDwgByteReader d(ms, sizeof ms);
  EXPECT_EQ(dwgErrorCode([&] { d.readModularShort(2); }), 169);
  QeDwgByteReader e(ms, 3);
  EXPECT_EQ(dwgErrorCode([&] { e.readModularShort(5); }), 46);
  QeDwgByteReader f(ms, sizeof ms);
  EXPECT_EQ(f.readModularShort(qeDwgModularShortGroups(29)), 0u);
  QeDwgByteReader g(ms, 2);
  EXPECT_EQ(g.readUInt16BigEndian(), 0x0080);
  EXPECT_EQ(dwgErrorCode([&] { g.readByte(); }), 46);
  EXPECT_EQ(dwgErrorCode([&] { g.seek(3); }), 46);
}
