/*
 * Checks the bit stream reader and writer of DWG data against three kinds of reference: bit
 * patterns spelled out as text, round trips through a growing buffer, and random payloads built
 * from a simple bit list. A text pattern goes through dwgBits, which gives bytes and a bit count,
 * and attachBits then ends the stream at exactly that bit. Most tests compare the position as well
 * as the value, because a wrong length would shift the reads that follow. Reads that cannot finish
 * are expected to raise code 83, and dwgErrorCode turns the raised error into a number to compare.
 * A stream is often attached again to new data instead of being made anew, so attaching has to
 * start over at bit 0.
 */
#include "fileio/dwg/QeDwgBitStream.h"

#include "dwg_test_util.h"

#include <bit>
#include <cmath>
#include <limits>

namespace
{
// Spells a value as bit text with the low byte first and the high bit first within a byte:
// rdBytesLE(0x0102, 2) gives "00000010 00000001 ". The blanks separate bytes for the reader and do
// not count as bits.
std::string rdBytesLE(uint64_t value, int count)
{
  std::string bits;
  for (int i = 0; i < count; ++i)
  {
    // Bytes from the ninth on are zeros; shifting a 64-bit value by 64 or more is undefined, and
    // the handle case with counter 9 asks for nine bytes.
    const unsigned byte = i < 8 ? unsigned(value >> (8 * i)) & 0xFF : 0;
    for (int b = 7; b >= 0; --b)
      bits += (byte >> b) & 1 ? '1' : '0';
    bits += ' ';
  }
  return bits;
}

// The eight bytes of the double as stored, with no code in front. Going through the bit pattern
// lets infinities, NaN and subnormals be spelled too.
std::string rd(double value)
{
  return rdBytesLE(std::bit_cast<uint64_t>(value), 8);
}

struct ReadCase
{
  const char* name;
  std::string bits;
  std::function<double(QeDwgBitStream&)> read;
  // Every result is compared as a double so that one table holds all the types; the integers used
  // here are small enough to convert exactly.
  double expected;
  // Position after the read, in bits, with any leading code or count included: BS with code 00
  // takes 2 + 16 = 18.
  uint64_t consumed;
};
} // namespace

TEST(DwgBitStream, ReadsEveryEncoding)
{
  const double defaultValue = 12345.678;
  const uint64_t defBits = std::bit_cast<uint64_t>(defaultValue);
  // DD code 01 brings four bytes that replace the low half of the default; the high half stays.
  const uint64_t ddLow = (defBits & 0xFFFFFFFF00000000ull) | 0x11223344ull;
  // DD code 10 brings six bytes in an order of their own: first the two for bits 32 to 47, then
  // the four for bits 0 to 31. The top 16 bits, with sign and exponent, stay those of the default.
  const uint64_t ddMid = (defBits & 0xFFFF000000000000ull) | (0x0102ull << 32) | 0xA0B0C0D0ull;
  auto bs = [](QeDwgBitStream& s) { return double(s.rdBS()); };
  auto bl = [](QeDwgBitStream& s) { return double(s.rdBL()); };
  auto bd = [](QeDwgBitStream& s) { return s.rdBD(); };
  auto dd = [=](QeDwgBitStream& s) { return s.rdDD(defaultValue); };

  // A full BS or BL is signed (0xFFFE reads as -2), while the one-byte form is not (11111111 reads
  // as 255). A subnormal, infinite or NaN double reads as 0.0 but still takes its 64 bits, so what
  // follows stays in step.
  const std::vector<ReadCase> cases = {
    {"B 1", "1", [](QeDwgBitStream& s) { return double(s.rdBit()); }, 1, 1},
    {"BB", "10", [](QeDwgBitStream& s) { return double(s.rdBB()); }, 2, 2},
    {"3B", "110", [](QeDwgBitStream& s) { return double(s.rd3B()); }, 6, 3},
    {"RC", "10000001", [](QeDwgBitStream& s) { return double(s.rdRC()); }, 0x81, 8},
    {"RS low byte first", rdBytesLE(0xBEEF, 2), [](QeDwgBitStream& s) { return double(s.rdRS()); }, 0xBEEF, 16},
    {"RL", rdBytesLE(0x12345678, 4), [](QeDwgBitStream& s) { return double(s.rdRL()); }, 0x12345678, 32},
    {"RD", rd(-2.5), [](QeDwgBitStream& s) { return s.rdRD(); }, -2.5, 64},
    {"RD subnormal", rd(4.9e-324), [](QeDwgBitStream& s) { return s.rdRD(); }, 0.0, 64},
    {"RD infinity", rd(std::numeric_limits<double>::infinity()), [](QeDwgBitStream& s) { return s.rdRD(); }, 0.0, 64},
    {"RD NaN", rd(std::nan("")), [](QeDwgBitStream& s) { return s.rdRD(); }, 0.0, 64},
    {"BS 00 RS", "00 " + rdBytesLE(0xFFFE, 2), bs, -2, 18},
    {"BS 01 RC unsigned", "01 11111111", bs, 255, 10},
    {"BS 10", "10", bs, 0, 2},
    {"BS 11", "11", bs, 256, 2},
    {"BL 00 RL", "00 " + rdBytesLE(0xFFFFFFFF, 4), bl, -1, 34},
    {"BL 01 RC", "01 10000000", bl, 128, 10},
    {"BL 10", "10", bl, 0, 2},
    {"BLL 3 bytes", "011 " + rdBytesLE(0x030201, 3), [](QeDwgBitStream& s) { return double(s.rdBLL()); }, 0x030201, 27},
    {"BLL 0", "000", [](QeDwgBitStream& s) { return double(s.rdBLL()); }, 0, 3},
    {"BD 00 RD", "00 " + rd(3.25), bd, 3.25, 66},
    {"BD 01", "01", bd, 1.0, 2},
    {"BD 10", "10", bd, 0.0, 2},
    {"DD 00 default", "00", dd, defaultValue, 2},
    {"DD 01 low bytes", "01 " + rdBytesLE(0x11223344, 4), dd, std::bit_cast<double>(ddLow), 34},
    {"DD 10 six bytes", "10 " + rdBytesLE(0x0102, 2) + rdBytesLE(0xA0B0C0D0, 4), dd, std::bit_cast<double>(ddMid), 50},
    {"DD 11 RD", "11 " + rd(-7.0), dd, -7.0, 66},
  };
  for (const ReadCase& c : cases)
  {
    uint64_t bitCount = 0;
    const std::vector<uint8_t> bytes = dwgBits(c.bits, &bitCount);
    QeDwgBitStream stream;
    // The bit count, not the byte count, sets the end, so padding in the last byte is outside the
    // stream.
    stream.attachBits(bytes.data(), bitCount);
    EXPECT_EQ(c.read(stream), c.expected) << c.name;
    EXPECT_EQ(stream.tell(), c.consumed) << c.name;
  }
}

// With code 00 the default comes back untouched, even when infinite. A value put together from the
// default and stored bytes goes through the same cleaning as a plain double.
TEST(DwgBitStream, DefaultDoubleKeepsANonFiniteDefaultAndCleansReplacedOnes)
{
  uint64_t n = 0;
  auto bytes = dwgBits("00", &n);
  QeDwgBitStream s;
  s.attachBits(bytes.data(), n);
  EXPECT_TRUE(std::isinf(s.rdDD(std::numeric_limits<double>::infinity())));

  // Replacing the low bytes of an infinite default keeps the exponent 0x7FF: 0.0.
  bytes = dwgBits("01 " + rdBytesLE(1, 4), &n);
  s.attachBits(bytes.data(), n);
  // The assembled bits are 0x7FF0000000000001, which is a NaN.
  EXPECT_EQ(s.rdDD(std::numeric_limits<double>::infinity()), 0.0);
}

// A failing read raises 83 and stays in front of the part it could not get. A plain value leaves
// the position alone; a value with a code, count or length leaves it just after that lead-in, as
// with BL code 11, which stops at bit 2.
TEST(DwgBitStream, ErrorsAreRaisedBeforeReadingPastTheEnd)
{
  struct ErrorCase
  {
    const char* name;
    std::string bits;
    std::function<void(QeDwgBitStream&)> read;
    uint64_t positionAfter;
  };
  // The handle with counter 9 has all nine bytes present, so it is the counter that is refused and
  // not the length of the data. The T case announces 5 bytes and has 1; its position 10 is the
  // 2-bit code plus the 8-bit length. TU counts 16-bit units, so length 2 needs four bytes where
  // two are left.
  const std::vector<ErrorCase> cases = {
    {"B at end", "", [](QeDwgBitStream& s) { s.rdBit(); }, 0},
    {"BB with one bit", "1", [](QeDwgBitStream& s) { s.rdBB(); }, 0},
    {"RC with seven bits", "1010101", [](QeDwgBitStream& s) { s.rdRC(); }, 0},
    {"RL short", "10101010 10101010", [](QeDwgBitStream& s) { s.rdRL(); }, 0},
    {"BL code 11", "11 00000000", [](QeDwgBitStream& s) { s.rdBL(); }, 2},
    {"BD code 11", "11 00000000", [](QeDwgBitStream& s) { s.rdBD(); }, 2},
    {"BS 00 short", "00 00000001", [](QeDwgBitStream& s) { s.rdBS(); }, 2},
    {"BLL count past end", "111 00000001", [](QeDwgBitStream& s) { s.rdBLL(); }, 3},
    {"handle counter 9", "01001001 " + rdBytesLE(0, 9), [](QeDwgBitStream& s) { s.rdH(); }, 8},
    {"handle bytes missing", "01000010 00000001", [](QeDwgBitStream& s) { s.rdH(); }, 8},
    {"T longer than the data", "01 00000101 01000001", [](QeDwgBitStream& s) { s.rdT(); }, 10},
    {"TU longer than the data", "01 00000010 01000001 00000000", [](QeDwgBitStream& s) { s.rdTU(); }, 10},
    {"DD 10 short", "10 " + rdBytesLE(1, 5), [](QeDwgBitStream& s) { s.rdDD(1.0); }, 2},
    {"raw bytes", "11111111", [](QeDwgBitStream& s) {
       uint8_t out[2];
       s.rdBytes(out, 2);
     }, 0},
    {"raw bytes appended", "11111111", [](QeDwgBitStream& s) {
       // The target already holds a byte, to show that a failed append leaves the vector as it was
       // instead of grown or partly filled.
       std::vector<uint8_t> into{7};
       try
       {
         s.rdBytesAppend(into, 2);
       }
       catch (...)
       {
         EXPECT_EQ(into, std::vector<uint8_t>{7});
         // Thrown on so that dwgErrorCode around the read still sees the error and its code.
         throw;
       }
     }, 0},
    {"raw bytes appended off the byte", "1 11111111", [](QeDwgBitStream& s) {
       // One bit in, 8 of the 9 bits remain, too few for two bytes. The unaligned append must also
       // fail before it touches the vector.
       s.rdBit();
       std::vector<uint8_t> into;
       try
       {
         s.rdBytesAppend(into, 2);
       }
       catch (...)
       {
         EXPECT_TRUE(into.empty());
         throw;
       }
     }, 1},
  };
  for (const ErrorCase& c : cases)
  {
    uint64_t bitCount = 0;
    const std::vector<uint8_t> bytes = dwgBits(c.bits, &bitCount);
    QeDwgBitStream stream;
    stream.attachBits(bytes.data(), bitCount);
    EXPECT_EQ(dwgErrorCode([&] { c.read(stream); }), 83) << c.name;
    EXPECT_EQ(stream.tell(), c.positionAfter) << c.name;
  }
}

// Compares rdBytesAppend with rdBytes at the eight possible offsets within a byte; both must give
// the same bytes and end at the same position.
TEST(DwgBitStream, AppendedBytesAreTheBytesReadAtEveryBitOffset)
{
  std::vector<uint8_t> bytes(40);
  // 37 is odd, so the 40 bytes all differ modulo 256 and a shifted or repeated byte shows up.
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = uint8_t(i * 37 + 11);
  for (unsigned offset = 0; offset < 8; ++offset)
  {
    SCOPED_TRACE(offset);
    QeDwgBitStream read, appended;
    read.attachBytes(bytes.data(), bytes.size());
    appended.attachBytes(bytes.data(), bytes.size());
    read.seek(offset, 0);
    appended.seek(offset, 0);
    // 30 bytes from offset 7 end at bit 247 of 320, so the end of the data plays no part here.
    std::vector<uint8_t> expected(30);
    read.rdBytes(expected.data(), expected.size());
    // The two bytes already there must survive in front of the appended ones.
    std::vector<uint8_t> into{1, 2};
    appended.rdBytesAppend(into, 30);
    EXPECT_EQ(std::vector<uint8_t>(into.begin() + 2, into.end()), expected);
    EXPECT_EQ((std::vector<uint8_t>(into.begin(), into.begin() + 2)), (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(appended.tell(), read.tell());
  }
}

// The end is at bit 12 although the memory holds 16 set bits. After 8 + 3 bits one is left: rdBB
// fails without using it up, rdBit still gets it, and the next rdBit fails.
TEST(DwgBitStream, AttachBitsHonoursAnEndInsideTheLastByte)
{
  const uint8_t bytes[] = {0xFF, 0xFF};
  QeDwgBitStream s;
  s.attachBits(bytes, 12);
  EXPECT_EQ(s.rdRC(), 0xFF);
  EXPECT_EQ(s.rd3B(), 7);
  EXPECT_EQ(dwgErrorCode([&] { s.rdBB(); }), 83);
  EXPECT_TRUE(s.rdBit());
  EXPECT_EQ(dwgErrorCode([&] { s.rdBit(); }), 83);
}

TEST(DwgBitStream, HandlesAndStrings)
{
  uint64_t n = 0;
  // Handle bytes hold the code in the high four bits and the byte count in the low four, then the
  // value with its high byte first. 01010010 is code 5 with two bytes, 01 02, so 0x0102; this is
  // the opposite byte order to RS and RL.
  auto bytes = dwgBits("01000000 01010010 00000001 00000010 00000000", &n);
  QeDwgBitStream s;
  s.attachBits(bytes.data(), n);
  QeDwgHandleRef h = s.rdH();
  EXPECT_EQ(h.code, 4);
  EXPECT_EQ(h.value, 0u);
  h = s.rdH();
  EXPECT_EQ(h.code, 5);
  EXPECT_EQ(h.value, 0x0102u);
  EXPECT_EQ(s.rdDbHandle(), 0u);

  // T drops a stored final 0; TU keeps every unit.
  bytes = dwgBits("01 00000011 01000001 01000010 00000000", &n);
  s.attachBits(bytes.data(), n);
  EXPECT_EQ(s.rdT(), "AB");
  bytes = dwgBits("01 00000010 01000001 00000000 00000000 00000000", &n);
  s.attachBits(bytes.data(), n);
  // The length is given because a plain literal would end at the inner 0 and lose the second unit.
  EXPECT_EQ(s.rdTU(), std::u16string(u"A\0", 2));
  bytes = dwgBits("10", &n);
  // The length is a BS, and code 10 stands for 0, so an empty text takes two bits.
  s.attachBits(bytes.data(), n);
  EXPECT_EQ(s.rdT(), "");
}

// Writes coordinates beyond the limit and reads them back: points come back held to ±1e100 with
// their sign kept, while a scale of 1e300 passes unchanged.
TEST(DwgBitStream, PointsAreClampedButScalesAreNot)
{
  std::vector<uint8_t> buffer;
  QeDwgBitStream w;
  w.attachForWriting(buffer);
  w.wrPoint3d({1e300, -1e300, 2.0});
  w.wrScale3d({1e300, 1.0, 0.0});
  w.wrPoint2d({-5e200, 3.0});
  QeDwgBitStream r;
  // The writer's end() gives the bits written; the size of the buffer could not tell where in the
  // last byte the data stops.
  r.attachBits(buffer.data(), w.end());
  const QeDwgPoint3 p = r.rdPoint3d();
  EXPECT_EQ(p.x, 1e100);
  EXPECT_EQ(p.y, -1e100);
  EXPECT_EQ(p.z, 2.0);
  EXPECT_EQ(r.rdScale3d().x, 1e300);
  const QeDwgPoint2 q = r.rdPoint2d();
  EXPECT_EQ(q.x, -1e100);
  EXPECT_EQ(q.y, 3.0);
}

// The writer must pick the shortest form a value allows: 0 and 256 fit in the BS code alone, 7
// takes a byte, and -1 needs the full 16 bits since the byte form is unsigned.
TEST(DwgBitStream, WriterEncodingsAreCompact)
{
  struct WriteCase
  {
    const char* name;
    std::function<void(QeDwgBitStream&)> write;
    std::string expected;
  };
  const std::vector<WriteCase> cases = {
    {"BS 256", [](QeDwgBitStream& s) { s.wrBS(256); }, "11"},
    {"BS 0", [](QeDwgBitStream& s) { s.wrBS(0); }, "10"},
    {"BS 7", [](QeDwgBitStream& s) { s.wrBS(7); }, "01 00000111"},
    {"BS -1", [](QeDwgBitStream& s) { s.wrBS(-1); }, "00 11111111 11111111"},
    {"BL -1", [](QeDwgBitStream& s) { s.wrBL(-1); }, "00 " + rdBytesLE(0xFFFFFFFF, 4)},
    {"BL 300", [](QeDwgBitStream& s) { s.wrBL(300); }, "00 " + rdBytesLE(300, 4)},
    {"BD 1", [](QeDwgBitStream& s) { s.wrBD(1.0); }, "01"},
    {"BLL", [](QeDwgBitStream& s) { s.wrBLL(0x0102); }, "010 00000010 00000001"},
    {"H code 5", [](QeDwgBitStream& s) { s.wrH(5, 0x0102); }, "01010010 00000001 00000010"},
    {"H 0", [](QeDwgBitStream& s) { s.wrDbHandle(0); }, "00000000"},
    {"T", [](QeDwgBitStream& s) { s.wrT("A"); }, "01 00000001 01000001"},
    {"DD equal", [](QeDwgBitStream& s) { s.wrDD(2.0, 2.0); }, "00"},
  };
  for (const WriteCase& c : cases)
  {
    std::vector<uint8_t> buffer;
    QeDwgBitStream s;
    s.attachForWriting(buffer);
    c.write(s);
    uint64_t n = 0;
    const std::vector<uint8_t> expected = dwgBits(c.expected, &n);
    // The length is compared in bits first; the bytes alone would not show a few extra zero bits
    // in the last one.
    EXPECT_EQ(s.end(), n) << c.name;
    // Detaching hands back the very vector that was attached, and its contents are compared after
    // that.
    std::vector<uint8_t>* detached = s.detachBuffer();
    ASSERT_EQ(detached, &buffer);
    EXPECT_EQ(buffer, expected) << c.name;
  }
  QeDwgBitStream s;
  std::vector<uint8_t> buffer;
  s.attachForWriting(buffer);
  // A BLL has a 3-bit byte count, so it holds at most 7 bytes or 56 bits. 1 << 56 needs an eighth
  // byte, and so does -1 with all its bits set; both raise code 5.
  EXPECT_EQ(dwgErrorCode([&] { s.wrBLL(int64_t(1) << 56); }), 5);
  EXPECT_EQ(dwgErrorCode([&] { s.wrBLL(-1); }), 5);
}

// Writes one long run of mixed values after 0 to 7 lead bits and reads it back in the same order.
// Nothing in the data names the types, so a value added to the writing half needs its read at the
// same place below.
TEST(DwgBitStream, RoundTripsAtEveryBitOffset)
{
  const double values[] = {0.0, 1.0, -1.0, 3.14159, 1e-300, 6.02e23};
  for (unsigned lead = 0; lead < 8; ++lead)
  {
    std::vector<uint8_t> buffer;
    QeDwgBitStream w;
    w.attachForWriting(buffer);
    for (unsigned i = 0; i < lead; ++i)
      w.wrBit(i & 1);
    w.wrBB(2);
    w.wr3B(5);
    w.wrRC(0xA5);
    w.wrRS(0xBEEF);
    w.wrRL(0xDEADBEEF);
    for (double v : values)
    {
      w.wrRD(v);
      w.wrBD(v);
      // The two defaults cover both equal and differing values: 3.14159 equals the first default,
      // and -1 equals the second, as -1 * 2 + 1 = -1. The reader must pass the same defaults,
      // because the stream does not hold them.
      w.wrDD(v, 3.14159);
      w.wrDD(v, v * 2 + 1);
    }
    // These values reach all the BS forms: 0 and 256 as codes, 1 and 255 as a byte, 257 and -32768
    // in full.
    for (int16_t v : {int16_t(0), int16_t(1), int16_t(255), int16_t(256), int16_t(257), int16_t(-32768)})
      w.wrBS(v);
    for (int32_t v : {0, 1, 255, 256, -5, 0x7FFFFFFF})
      w.wrBL(v);
    // 0x123456789ABCDE fills the seven bytes a BLL can hold.
    for (int64_t v : {int64_t(0), int64_t(1), int64_t(0x123456789ABCDEll), int64_t(0xFF)})
      w.wrBLL(v);
    // Eight value bytes are the most a handle takes; the null handle after it must still keep its
    // code 2.
    w.wrH(3, 0x1234567890ABCDEFull);
    w.wrH(2, 0);
    // 0xE9 on its own is not valid UTF-8; T carries raw bytes and must not convert them.
    w.wrT(std::string("Tag\xE9", 4));
    w.wrTU(u"Wert \u00FC\u4E2D");
    const uint8_t raw[] = {1, 2, 3, 4, 5};
    w.wrBytes(raw, sizeof raw);
    w.wrReference(3, 0x0000123456789ABCull);

    QeDwgBitStream r;
    r.attachBits(buffer.data(), w.end());
    for (unsigned i = 0; i < lead; ++i)
      ASSERT_EQ(r.rdBit(), bool(i & 1));
    EXPECT_EQ(r.rdBB(), 2);
    EXPECT_EQ(r.rd3B(), 5);
    EXPECT_EQ(r.rdRC(), 0xA5);
    EXPECT_EQ(r.rdRS(), 0xBEEF);
    EXPECT_EQ(r.rdRL(), 0xDEADBEEFu);
    for (double v : values)
    {
      EXPECT_EQ(r.rdRD(), v);
      EXPECT_EQ(r.rdBD(), v);
      EXPECT_EQ(r.rdDD(3.14159), v);
      EXPECT_EQ(r.rdDD(v * 2 + 1), v);
    }
    for (int16_t v : {int16_t(0), int16_t(1), int16_t(255), int16_t(256), int16_t(257), int16_t(-32768)})
      EXPECT_EQ(r.rdBS(), v);
    for (int32_t v : {0, 1, 255, 256, -5, 0x7FFFFFFF})
      EXPECT_EQ(r.rdBL(), v);
    for (int64_t v : {int64_t(0), int64_t(1), int64_t(0x123456789ABCDEll), int64_t(0xFF)})
      EXPECT_EQ(r.rdBLL(), v);
    QeDwgHandleRef h = r.rdH();
    EXPECT_EQ(h.code, 3);
    EXPECT_EQ(h.value, 0x1234567890ABCDEFull);
    h = r.rdH();
    EXPECT_EQ(h.code, 2);
    EXPECT_EQ(h.value, 0u);
    EXPECT_EQ(r.rdT(), std::string("Tag\xE9", 4));
    EXPECT_EQ(r.rdTU(), u"Wert \u00FC\u4E2D");
    uint8_t back[5] = {};
    r.rdBytes(back, 5);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 5), std::vector<uint8_t>(raw, raw + 5));
    // Starts at a value no case writes, so the check shows that rdReference filled it in.
    int kind = -1;
    EXPECT_EQ(r.rdReference(&kind), 0x0000123456789ABCull);
    EXPECT_EQ(kind, 3);
    // Reaching the exact end shows that the reads took as many bits in total as the writes
    // produced.
    EXPECT_EQ(r.remainingBits(), 0u) << "lead " << lead;
  }
}

// The second argument of seek picks the origin: 0 the start, 1 the current position, 2 the end. A
// target before bit 0 raises 145.
TEST(DwgBitStream, SeekTellAndBitBuffers)
{
  std::vector<uint8_t> buffer;
  QeDwgBitStream w;
  w.attachForWriting(buffer);
  EXPECT_EQ(dwgErrorCode([&] { w.seek(-1, 0); }), 145);
  // When writing, a seek past the end grows the buffer: 100 bits need 13 bytes. The bit written
  // there then moves the end to 101.
  w.seek(100, 0);
  EXPECT_GE(buffer.size(), 13u);
  w.wrBit(true);
  EXPECT_EQ(w.end(), 101u);
  w.seek(-101, 1);
  EXPECT_EQ(w.tell(), 0u);
  // From the end at 101, going back 102 would land on bit -1.
  EXPECT_EQ(dwgErrorCode([&] { w.seek(-102, 2); }), 145);
  w.seek(-1, 2);
  EXPECT_EQ(w.tell(), 100u);

  // Bits copied out at an odd offset and written back elsewhere stay equal.
  const uint8_t source[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
  QeDwgBitStream r;
  r.attachBits(source, 45);
  r.seek(3, 0);
  QeDwgBitBuffer bits;
  // 45 - 3 = 42 bits are copied, which fill 6 bytes with 6 bits to spare.
  EXPECT_EQ(r.rdBitsToEnd(bits), 42u);
  EXPECT_EQ(bits.bytes.size(), 6u);
  EXPECT_EQ(bits.bytes.back() & 0x3F, 0); // unused low bits are zero
  std::vector<uint8_t> copy;
  QeDwgBitStream w2;
  w2.attachForWriting(copy);
  // A single bit in front puts the copy at offset 1 while the source was at offset 3, so the bits
  // have to be shifted again on the way in: 1 + 42 = 43.
  w2.wrBit(true);
  w2.wrBits(bits);
  EXPECT_EQ(w2.end(), 43u);
  QeDwgBitStream a;
  QeDwgBitStream b;
  a.attachBits(source, 45);
  a.seek(3, 0);
  b.attachBits(copy.data(), w2.end());
  b.seek(1, 0);
  for (int i = 0; i < 42; ++i)
    ASSERT_EQ(a.rdBit(), b.rdBit()) << i;

  // Seeking past the end in read mode is allowed; the next read fails.
  r.seek(1000, 0);
  EXPECT_EQ(dwgErrorCode([&] { r.rdBit(); }), 83);
  // Past the end the count stays at 0; an unsigned difference would wrap to a huge number.
  EXPECT_EQ(r.remainingBits(), 0u);
  // A stream attached for reading has no vector to give back.
  EXPECT_EQ(r.detachBuffer(), nullptr);
}

// Covers the helpers that entities share on top of the plain codes: thickness, normal, extrusion,
// line points and points with a default. Some of them depend on the version set on the stream.
TEST(DwgBitStream, SharedEntityEncodings)
{
  uint64_t n = 0;
  // Version 21 reads a bare BD for the thickness; 22 and later a flag first.
  auto bytes = dwgBits("01", &n);
  QeDwgBitStream s;
  s.attachBits(bytes.data(), n);
  s.setDwgVersion(21, 0);
  EXPECT_EQ(readThickness(s), 1.0);
  bytes = dwgBits("1", &n);
  s.attachBits(bytes.data(), n);
  s.setDwgVersion(22, 0);
  EXPECT_EQ(readThickness(s), 0.0);
  // The flag alone stands for thickness 0, so no double follows it.
  EXPECT_EQ(s.tell(), 1u);

  // Normals with x = y = 0 become unit vectors.
  bytes = dwgBits("10 10 10", &n);
  s.attachBits(bytes.data(), n);
  // Three zero doubles give no direction, and z is then taken as -1; a positive z such as 0.5
  // below gives 1.
  EXPECT_EQ(readNormal(s).z, -1.0);
  bytes = dwgBits("10 10 00" + rd(0.5), &n);
  s.attachBits(bytes.data(), n);
  EXPECT_EQ(readNormal(s).z, 1.0);
  bytes = dwgBits("1", &n);
  s.attachBits(bytes.data(), n);
  // A single set bit stands for the default extrusion (0, 0, 1).
  const QeDwgPoint3 e = readExtrusion(s);
  EXPECT_EQ(e.x, 0.0);
  EXPECT_EQ(e.z, 1.0);

  std::vector<uint8_t> buffer;
  QeDwgBitStream w;
  w.attachForWriting(buffer);
  w.setDwgVersion(31, 8);
  // A thickness this close to zero is expected back as exactly 0.0.
  writeThickness(w, 1e-11);
  writeThickness(w, 2.5);
  writeExtrusion(w, QeDwgPoint3{0, 0, 1});
  // An extrusion along the z axis comes back with length 1, keeping its sign: -3 becomes -1. The
  // next one is off the axis and keeps its x of 0.6.
  writeExtrusion(w, QeDwgPoint3{0, 0, -3});
  writeExtrusion(w, QeDwgPoint3{0.6, 0, 0.8});
  // One line lies at z = 0 and the other at z = 3, so both the flat and the full form of the pair
  // are read back.
  writeLinePoints(w, QeDwgPoint3{1, 2, 0}, QeDwgPoint3{1, 5, 0});
  writeLinePoints(w, QeDwgPoint3{1, 2, 3}, QeDwgPoint3{4, 2, 3});
  // The x equals the default and the other two differ. The reader has to be given the same default
  // point to get 7, 8, 9 back.
  writeDefaultedPoint(w, QeDwgPoint3{7, 8, 9}, QeDwgPoint3{7, 0, 9.5});
  s.attachBits(buffer.data(), w.end());
  EXPECT_EQ(readThickness(s), 0.0);
  EXPECT_EQ(readThickness(s), 2.5);
  EXPECT_EQ(readExtrusion(s).z, 1.0);
  EXPECT_EQ(readExtrusion(s).z, -1.0);
  EXPECT_EQ(readExtrusion(s).x, 0.6);
  QeDwgPoint3 a, b;
  readLinePoints(s, a, b);
  EXPECT_EQ(b.y, 5.0);
  EXPECT_EQ(a.z, 0.0);
  readLinePoints(s, a, b);
  EXPECT_EQ(b.x, 4.0);
  EXPECT_EQ(b.z, 3.0);
  const QeDwgPoint3 p = readDefaultedPoint(s, QeDwgPoint3{7, 0, 9.5});
  EXPECT_EQ(p.y, 8.0);
  EXPECT_EQ(p.z, 9.0);
  EXPECT_EQ(s.remainingBits(), 0u);
}

// The high four bits of the first byte say how the target relates to the base: 4 absolute, 6 base
// + 1, 8 base - 1, A base plus an offset, C base minus an offset. The low four bits count the
// bytes that follow.
TEST(DwgBitStream, RelativeHandles)
{
  struct Case
  {
    uint64_t base;
    uint64_t target;
    std::vector<uint8_t> bytes;
  };
  // For base 0x100 and target 0x05 the offset is 0xFB, one byte, and the relative form is used.
  // For base 0x10000 and target 0x10 the offset 0xFFF0 takes two bytes against one for the target
  // itself, so the absolute form wins. A null target is written as absolute with no bytes, and a
  // target equal to its base as minus 0.
  const std::vector<Case> cases = {
    {0x10, 0, {0x40}},
    {0x10, 0x11, {0x60}},
    {0x10, 0x0F, {0x80}},
    {0x10, 0x20, {0xA1, 0x10}},
    {0x20, 0x10, {0xC1, 0x10}},
    {0x100, 0x05, {0xC1, 0xFB}},
    {0x10000, 0x10, {0x41, 0x10}},
    {0x10, 0x10, {0xC0}},
  };
  for (const Case& c : cases)
  {
    std::vector<uint8_t> buffer;
    QeDwgBitStream w;
    w.attachForWriting(buffer);
    w.wrRelativeHandle(c.base, c.target);
    w.detachBuffer();
    EXPECT_EQ(buffer, c.bytes) << c.base << " " << c.target;
  }
}

TEST(DwgBitStream, TextInDrawingCodePages)
{
  uint64_t n = 0;
  // "A" and 0xE9 in ANSI_1252 (id 30), a final 0 dropped.
  auto bytes = dwgBits("01 00000011 01000001 11101001 00000000", &n);
  QeDwgBitStream s;
  s.attachBits(bytes.data(), n);
  EXPECT_EQ(s.rdText(30).view(), std::u16string_view(u"A\u00E9"));

  std::vector<uint8_t> buffer;
  QeDwgBitStream w;
  w.attachForWriting(buffer);
  w.wrText(QeString(u"\u00E9t\u00E9"));
  w.wrTextTU(QeString(u"\u4E2D\u6587"));
  w.wrText(QeString());
  s.attachBits(buffer.data(), w.end());
  EXPECT_EQ(s.rdText().view(), std::u16string_view(u"\u00E9t\u00E9")); // 8-bit text is UTF-8 here
  EXPECT_EQ(s.rdTextTU().view(), std::u16string_view(u"\u4E2D\u6587"));
  // An empty text reads as empty whatever code page is asked for.
  EXPECT_TRUE(s.rdText(30).isEmpty());
  EXPECT_EQ(s.remainingBits(), 0u);

  // Texts off the byte grid, shorter and longer than a small buffer, a lone
  // final 0 (empty) and a 0 inside (kept): as the bytes rdT gives.
  for (unsigned length : {1u, 2u, 255u, 256u, 257u, 700u})
  {
    std::vector<uint8_t> text(length);
    for (unsigned i = 0; i < length; ++i)
      text[i] = uint8_t(0x41 + i % 26);
    // The stored length counts this final 0. At length 1 it is the whole text, which must then
    // read as empty.
    text.back() = 0;
    if (length > 2)
      text[1] = 0;
    std::vector<uint8_t> written;
    QeDwgBitStream out;
    out.attachForWriting(written);
    // The same text goes in twice, so that rdText reads the first copy and rdT the second. With
    // three lead bits and the length code, the first text starts at bit 5 of a byte and the second
    // at bit 2.
    for (int pass = 0; pass < 2; ++pass)
    {
      out.wrBit(true);
      out.wrBit(false);
      out.wrBit(true);
      out.wrBS(int16_t(length));
      for (uint8_t b : text)
        out.wrRC(b);
    }
    QeDwgBitStream in;
    in.attachBits(written.data(), out.end());
    in.seek(3, 0);
    const QeString got = in.rdText(30);
    // Relative to where rdText stopped: this skips the second copy's lead bits, and works only if
    // the first read took the whole text, dropped 0 included.
    in.seek(3, 1);
    const std::string raw = in.rdT();
    EXPECT_EQ(raw.size(), length - 1) << length;
    EXPECT_EQ(got.isEmpty(), raw.empty()) << length;
    if (!raw.empty())
    {
      // Decoding the raw bytes with the same code page must give the same string, so any shortcut
      // in rdText has to match the plain route.
      EXPECT_TRUE(got == QeString(raw.data(), int(raw.size()), 30)) << length;
      EXPECT_EQ(got.ansiLength(), int(raw.size())) << length;
    }
    EXPECT_EQ(in.remainingBits(), 0u) << length;
  }
}

// Multi-byte values are read a word at a time: each must give what reading
// its bits one by one gives, at every bit offset, with the value ending the
// buffer exactly (the buffer is sized to the bit, so a read past its last
// byte shows under the address checker).
TEST(DwgBitStream, WordReadsAgreeWithBitByBitReadsBeforeAndAtTheBufferEnd)
{
  struct Case
  {
    std::string name;
    std::vector<bool> prefix;  // bits before the payload (a code or a count)
    // May be 0: the code or count is then the whole value.
    unsigned bytes;            // payload bytes
    // What the read gives, from the payload bytes in stored order.
    std::function<uint64_t(const std::vector<uint8_t>&)> expected;
    std::function<uint64_t(QeDwgBitStream&)> read;
  };
  // Builds the value from the last byte down, so the first stored byte ends up lowest: 01 02 gives
  // 0x0201.
  auto lowFirst = [](const std::vector<uint8_t>& b) {
    uint64_t v = 0;
    for (size_t i = b.size(); i-- > 0;)
      v = (v << 8) | b[i];
    return v;
  };
  // The order handles use: 01 02 gives 0x0102.
  auto highFirst = [](const std::vector<uint8_t>& b) {
    uint64_t v = 0;
    for (uint8_t x : b)
      v = (v << 8) | x;
    return v;
  };
  // High bit first, as the stream stores codes: bitsOf(5, 3) gives 1, 0, 1.
  auto bitsOf = [](unsigned value, unsigned count) {
    std::vector<bool> bits;
    for (unsigned i = count; i-- > 0;)
      bits.push_back((value >> i) & 1);
    return bits;
  };
  std::vector<Case> cases = {
    {"RC", {}, 1, lowFirst, [](QeDwgBitStream& s) { return uint64_t(s.rdRC()); }},
    {"RS", {}, 2, lowFirst, [](QeDwgBitStream& s) { return uint64_t(s.rdRS()); }},
    {"RL", {}, 4, lowFirst, [](QeDwgBitStream& s) { return uint64_t(s.rdRL()); }},
    {"RD", {}, 8,
     [&](const std::vector<uint8_t>& b) {
       // Random payloads can hit the exponents that are cleaned to zero, so the expected value
       // applies that rule too. Bits are compared and not doubles, which means a stored -0.0 must
       // come back as +0.0.
       const uint64_t v = lowFirst(b);
       const uint64_t exponent = (v >> 52) & 0x7FF;
       return exponent == 0 || exponent == 0x7FF ? uint64_t(0) : v;
     },
     [](QeDwgBitStream& s) { return std::bit_cast<uint64_t>(s.rdRD()); }},
    {"BL long", bitsOf(0, 2), 4, lowFirst, [](QeDwgBitStream& s) { return uint64_t(uint32_t(s.rdBL())); }},
    {"BL byte", bitsOf(1, 2), 1, lowFirst, [](QeDwgBitStream& s) { return uint64_t(uint32_t(s.rdBL())); }},
    {"BL zero", bitsOf(2, 2), 0, lowFirst, [](QeDwgBitStream& s) { return uint64_t(uint32_t(s.rdBL())); }},
    {"BS short", bitsOf(0, 2), 2, lowFirst, [](QeDwgBitStream& s) { return uint64_t(uint16_t(s.rdBS())); }},
    {"BS byte", bitsOf(1, 2), 1, lowFirst, [](QeDwgBitStream& s) { return uint64_t(uint16_t(s.rdBS())); }},
    {"BS zero", bitsOf(2, 2), 0, lowFirst, [](QeDwgBitStream& s) { return uint64_t(uint16_t(s.rdBS())); }},
    {"BS 256", bitsOf(3, 2), 0, [](const std::vector<uint8_t>&) { return uint64_t(256); },
     [](QeDwgBitStream& s) { return uint64_t(uint16_t(s.rdBS())); }},
    {"BD one", bitsOf(1, 2), 0, [](const std::vector<uint8_t>&) { return std::bit_cast<uint64_t>(1.0); },
     [](QeDwgBitStream& s) { return std::bit_cast<uint64_t>(s.rdBD()); }},
    {"BD long", bitsOf(0, 2), 8,
     [&](const std::vector<uint8_t>& b) {
       const uint64_t v = lowFirst(b);
       const uint64_t exponent = (v >> 52) & 0x7FF;
       return exponent == 0 || exponent == 0x7FF ? uint64_t(0) : v;
     },
     [](QeDwgBitStream& s) { return std::bit_cast<uint64_t>(s.rdBD()); }},
    {"BD zero", bitsOf(2, 2), 0, [](const std::vector<uint8_t>&) { return uint64_t(0); },
     [](QeDwgBitStream& s) { return std::bit_cast<uint64_t>(s.rdBD()); }},
  };
  for (unsigned n = 0; n <= 7; ++n)
    cases.push_back({"BLL " + std::to_string(n), bitsOf(n, 3), n, lowFirst,
                     [](QeDwgBitStream& s) { return uint64_t(s.rdBLL()); }});
  // 0x50 | n is a handle byte with code 5 and n value bytes.
  for (unsigned n = 0; n <= 8; ++n)
    cases.push_back({"H " + std::to_string(n), bitsOf(0x50 | n, 8), n, highFirst,
                     [](QeDwgBitStream& s) { return s.rdH().value; }});
  // Byte runs around the eight-byte step; the value compared is a digest.
  for (unsigned n : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 40u})
    cases.push_back({"bytes " + std::to_string(n), {}, n,
                     [](const std::vector<uint8_t>& b) {
                       // Multiplying before each addition makes the digest depend on the order of
                       // the bytes as well as their values. The reading side below must use the
                       // same formula.
                       uint64_t digest = 0;
                       for (uint8_t x : b)
                         digest = digest * 1000003 + x;
                       return digest;
                     },
                     [n](QeDwgBitStream& s) {
                       std::vector<uint8_t> got(n);
                       s.rdBytes(got.data(), n);
                       uint64_t digest = 0;
                       for (uint8_t x : got)
                         digest = digest * 1000003 + x;
                       return digest;
                     }});

  DwgTestRandom random(21);
  // Bytes after the payload: none (reads at the end), and enough for reads
  // that load a whole word or more ahead.
  for (unsigned tail : {0u, 1u, 9u, 24u})
  for (const Case& c : cases)
    for (unsigned lead = 0; lead < 8; ++lead)
      for (int trial = 0; trial < 4; ++trial)
      {
        // The plain model of the stream: lead bits, prefix, payload and tail, one element per bit.
        // It is packed into bytes further down.
        std::vector<bool> bits;
        for (unsigned i = 0; i < lead; ++i)
          bits.push_back(random.next() & 1);
        bits.insert(bits.end(), c.prefix.begin(), c.prefix.end());
        std::vector<uint8_t> payload(c.bytes);
        for (uint8_t& b : payload)
        {
          b = uint8_t(random.next());
          for (int i = 7; i >= 0; --i)
            bits.push_back((b >> i) & 1);
        }
        // Whatever lies beyond this index must still be unread after the call.
        const size_t payloadEnd = bits.size();
        for (unsigned i = 0; i < 8 * tail; ++i)
          bits.push_back(random.next() & 1);
        // Exactly the bytes the bits need; the unused low bits of the last
        // byte are noise the reads must not take in.
        std::vector<uint8_t> buffer((bits.size() + 7) / 8);
        for (uint8_t& b : buffer)
          b = uint8_t(random.next());
        // Writes the used bits over the noise. Bit 10, for example, goes to byte 1 with mask 0x20.
        for (size_t i = 0; i < bits.size(); ++i)
        {
          const uint8_t mask = uint8_t(0x80 >> (i % 8));
          buffer[i / 8] = uint8_t(bits[i] ? buffer[i / 8] | mask : buffer[i / 8] & ~mask);
        }
        QeDwgBitStream s;
        s.attachBits(buffer.data(), bits.size());
        s.seek(int64_t(lead), 0);
        EXPECT_EQ(c.read(s), c.expected(payload)) << c.name << " at bit " << lead << ", tail " << tail;
        EXPECT_EQ(s.remainingBits(), bits.size() - payloadEnd) << c.name << " at bit " << lead << ", tail " << tail;
        // With a tail, dropping the last bit would cut the tail and leave the payload whole, so
        // the short read is tried only when the payload ends the stream.
        if (tail != 0)
          continue;
        // One bit fewer and the same read fails without reading.
        s.attachBits(buffer.data(), bits.size() - 1);
        s.seek(int64_t(lead), 0);
        EXPECT_EQ(dwgErrorCode([&] { c.read(s); }), 83) << c.name << " at bit " << lead;
      }
}
