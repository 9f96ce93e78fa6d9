/*
 * Checks QeDbXrecord, which keeps its items packed in one byte vector in either of two layouts:
 * the classic one with 8-bit text and a code page, and the newer one with UTF-16 text. Items go in
 * as result buffer chains, through an iterator or from DWG and DXF filers, and come back as
 * chains, through the iterator or through the round-trip walk, so the tests compare these paths
 * with one another. Some tests plant raw bytes to see how damage is met. Filing tests write to a
 * memory filer and read the result into a second record, with the same version on both sides
 * because the version decides the layout.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/core/QeDbRoundTripItems.h"
#include "database/core/QeDbXrecord.h"
#include "database/text/QeMTextCodePage.h"
#include "kernel/QeAnsiString.h"
#include "kernel/QeCodePage.h"
#include "tests/database/core/DatabaseServicesTestSupport.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxSystemServices.h"

namespace {

class XrecordTest : public DbServicesTest {};

std::vector<std::uint8_t> bytesOf(const QeDbXrecord* x) { return x->rawData(); }

// Appends the eight bytes of a double, lowest first, as the packed data holds them:
// 0x3FF0000000000000 (1.0) gives six zero bytes, then 0xF0 and 0x3F. Working from bits allows NaN
// and infinity patterns to be planted exactly.
void putDoubleBits(std::vector<std::uint8_t>& out, std::uint64_t bits) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// Replaces the packed bytes directly, as a damaged file would deliver them.
void setRaw(QeDbXrecord* x, std::vector<std::uint8_t> bytes, bool classic = false) {
  // Bytes and layout are set together because the same bytes mean different things in each layout.
  // With an empty vector and classic true, this makes an empty record whose later appends are
  // packed in the classic way.
  x->xrecordImpl()->m_data = std::move(bytes);
  x->xrecordImpl()->m_layout = classic ? 1 : 0;
}

// Keeps the value text of each reported error in the order of the reports, so a test can tell what
// was found and in which sequence. The counts of errors found and fixed come from the base class.
class CollectingAudit : public QeAuditInfo {
public:
  std::vector<QeString> values;
  void printErrorForObject(const QeDbObject*, const QeString& value, const QeString&, const QeString&) override {
    values.push_back(value);
  }
};

TEST_F(XrecordTest, NewXrecordIsEmptyNewerLayoutMergeStyleOne) {
  QeDbXrecordPtr x = QeDbXrecord::createObject();
  EXPECT_EQ(x->mergeStyle(), 1);
  EXPECT_FALSE(x->isClassicLayout());
  // Starts at -1 so that the 0 checked below must have been written by rbChain, which reports an
  // empty record as a null chain without an error.
  int status = -1;
  EXPECT_TRUE(x->rbChain(&status).isNull());
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(x->makeIterator()->done());
  x->setMergeStyle(3);
  EXPECT_EQ(x->mergeStyle(), 3);
  EXPECT_EQ(x->xrecordImpl()->m_flags, 0x83);  // translate-references bit kept
}

TEST_F(XrecordTest, TextItemBytesInBothLayouts) {
  QeDbXrecordPtr newer = QeDbXrecord::createObject();
  ChainBuilder chain;
  chain.add(QeResBuf::newString(1, QeString(u"abc")));
  newer->appendRbChain(chain.head.get());
  // Two bytes of group code (1), two bytes of count (3), both low byte first, then three UTF-16
  // units of two bytes each. The count is in units, not bytes.
  EXPECT_EQ(bytesOf(newer.get()), (std::vector<std::uint8_t>{1, 0, 3, 0, 0x61, 0, 0x62, 0, 0x63, 0}));

  QeDbXrecordPtr classic = QeDbXrecord::createObject();
  setRaw(classic.get(), {}, true);
  // The chain can be appended a second time because appending copies the values out and leaves the
  // chain as it was.
  classic->appendRbChain(chain.head.get());
  const std::vector<std::uint8_t> bytes = bytesOf(classic.get());
  // Classic text has one more header byte, the code page, and one byte for each plain character: 2
  // + 2 + 1 + 3 = 8.
  ASSERT_EQ(bytes.size(), 8u);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[2], 3);
  // The page byte depends on the running system: it comes from the system services when there are
  // some, and otherwise from the thread's ANSI page. That is why it is computed here and not
  // written as a number.
  EXPECT_EQ(bytes[4], static_cast<std::uint8_t>(QeCurrentSystemServices() ? QeCurrentSystemServices()->ansiCodePageId()
                                                                           : kQeThreadAnsiCodePage));
  EXPECT_EQ(std::string(bytes.begin() + 5, bytes.end()), "abc");
  EXPECT_EQ(classic->rbChain()->getString(), u"abc");
}

// An item set where one stands already takes that item's place, grown or
// shrunk, in both layouts; its neighbours stay as they were.
TEST_F(XrecordTest, AnItemSetInPlaceKeepsItsNeighbours) {
  for (const bool classic : {true, false}) {
    SCOPED_TRACE(classic ? "classic" : "newer");
    std::vector<std::uint8_t> data;
    // The iterator works on this vector itself, not on a copy: each set below changes data, which
    // readBack then walks afresh.
    QeDbXrecordIteratorPtr it = QeDbXrecordIterator::create(data, classic);
    QeDbXrecordIteratorImpl* items = it->impl();
    items->setString(1, QeString(u"ab"));
    // Moving to the end of the bytes turns the next set into an append. Without it the handle
    // would replace the text just written.
    items->setPosition(data.size());
    items->setHandle(330, QeDbHandle(0x2F));
    items->setPosition(data.size());
    items->setString(1000, QeString(u"xyz"));

    // Lists the items as text, handles in decimal behind a '#', so 0x2F shows as "#47". A wrongly
    // moved neighbour would change the list or make the walk fail.
    auto readBack = [&] {
      std::vector<std::string> out;
      QeDbXrecordIteratorPtr walk = QeDbXrecordIterator::create(data, classic);
      for (; !walk->done(); walk->next()) {
        const QeResBufPtr rb = walk->currentResBuf();
        out.push_back(rb->restype() == 330 ? "#" + std::to_string(rb->getHandle().value())
                                           : std::to_string(rb->restype()) + ":" + rb->getString().toUtf8());
      }
      return out;
    };
    items->setPosition(0);
    items->setString(1, QeString(u"a longer text"));
    EXPECT_EQ(readBack(), (std::vector<std::string>{"1:a longer text", "#47", "1000:xyz"}));
    // The position stays on the item after a set, so this replaces the same text again. The item
    // goes from 7 to 18 to 6 bytes in the classic layout and from 8 to 30 to 6 in the newer one,
    // and the bytes behind it have to move each time.
    items->setString(1, QeString(u"q"));
    EXPECT_EQ(readBack(), (std::vector<std::string>{"1:q", "#47", "1000:xyz"}));
    // Stepping on uses the item's new length, so this also checks that the iterator did not keep
    // the old one.
    ASSERT_TRUE(items->next());
    items->setHandle(330, QeDbHandle(0x30));
    EXPECT_EQ(readBack(), (std::vector<std::string>{"1:q", "#48", "1000:xyz"}));
  }
}

// Classic-layout text as files store it, in page 0: a NUL ends the text, an
// escape or a byte above 0x7F takes the page's conversion wherever it falls
// among the first bytes, the rest of the bytes, or a long text.
TEST_F(XrecordTest, ClassicTextReadsUpToItsNul) {
  struct Case {
    std::string bytes;
    std::u16string expected;
  };
  const std::string letters128(128, 'a'), letters129(129, 'a');
  // Cases with a NUL inside give their length, since a string made from a bare literal would end
  // at the NUL. The leading "\xE9" is a literal of its own because the escape would otherwise take
  // the letters b to f as further hex digits. "Abc\\def" has a backslash that starts no escape and
  // must stay as it is.
  const Case cases[] = {
      {"A1234567", u"A1234567"},
      {"AcGiVisualStyle01", u"AcGiVisualStyle01"},
      {std::string("Abcdefg\0Hijklmno", 16), u"Abcdefg"},
      {std::string("Abcdefghijk\0mnop", 16), u"Abcdefghijk"},
      {std::string("\0bcdefgh", 8), u""},
      {"Abcdefghij\\U+00E9xyz", u"Abcdefghij\u00E9xyz"},
      {"\\U+00E9bcdefghij", u"\u00E9bcdefghij"},
      {"Abcdefgh\xE9", u"Abcdefgh\u00E9"},
      {"\xE9" "bcdefghijklmnop", u"\u00E9bcdefghijklmnop"},
      {std::string("Abcdefgh\xE9\0tail", 14), u"Abcdefgh\u00E9"},
      {"Abc\\def", u"Abc\\def"},
      {letters128, std::u16string(128, u'a')},
      {letters129, std::u16string(129, u'a')},
  };
  // The round-trip walk's view reads the same text; one scratch buffer
  // across the cases, as the walk reuses it from item to item.
  std::u16string scratch;
  for (const Case& c : cases) {
    // Builds the classic header by hand: code 1, the count low byte first, then page 0. The count
    // covers the stored bytes, including those behind a NUL: "Abcdefg", NUL, "Hijklmno" counts 16
    // but reads as 7 characters.
    std::vector<std::uint8_t> raw = {1, 0, static_cast<std::uint8_t>(c.bytes.size()),
                                     static_cast<std::uint8_t>(c.bytes.size() >> 8), 0};
    raw.insert(raw.end(), c.bytes.begin(), c.bytes.end());
    QeDbXrecordPtr x = QeDbXrecord::createObject();
    setRaw(x.get(), raw, true);
    QeResBufPtr rb = x->rbChain();
    ASSERT_FALSE(rb.isNull()) << c.bytes;
    EXPECT_EQ(std::u16string(rb->getString().view()), c.expected) << c.bytes;
    QeDbXrecordIteratorPtr it = x->makeIterator();
    EXPECT_EQ(std::u16string(qedbXrecordTextView(*it->impl(), scratch)), c.expected) << c.bytes;
  }
}

// The view of a text in either layout, and a count past the bytes refused
// as getString refuses it.
TEST_F(XrecordTest, TextViewReadsBothLayoutsAndRefusesAShortText) {
  std::u16string scratch;
  // Newer layout: code 1, count 3, three UTF-16 units (one a NUL, kept).
  QeDbXrecordPtr wide = QeDbXrecord::createObject();
  setRaw(wide.get(), {1, 0, 3, 0, 0xE9, 0, 0, 0, 'x', 0});
  EXPECT_EQ(std::u16string(qedbXrecordTextView(*wide->makeIterator()->impl(), scratch)),
            std::u16string(u"\u00E9\0x", 3));
  // Here the count alone ends the text. A NUL among the units is an ordinary character, unlike in
  // the classic layout, where it cuts the text short.
  EXPECT_EQ(std::u16string(wide->rbChain()->getString().view()), std::u16string(u"\u00E9\0x", 3));
  for (bool classic : {true, false}) {
    QeDbXrecordPtr x = QeDbXrecord::createObject();
    // A count of 9 over three bytes of text.
    setRaw(x.get(), {1, 0, 9, 0, 0, 'a', 'b', 'c'}, classic);
    // In the newer layout the same bytes fail as well: a count of nine units needs 18 bytes and
    // only four follow it.
    EXPECT_EQ(errorOf([&] { qedbXrecordTextView(*x->makeIterator()->impl(), scratch); }), eQeInvalidIndex)
        << classic;
  }
}

namespace {
// A point, a three-byte chunk, a handle and a 64-bit value: the items of
// every width after the plain ones.
void addPointChunkHandleAndInt64(ChainBuilder& chain) {
  QeResBufPtr pt = QeResBuf::newWithRestype(10);
  pt->setPoint3d(QeGePoint3d(1, 2, 3));
  chain.add(pt);
  QeResBufPtr chunk = QeResBuf::newWithRestype(310);
  const std::uint8_t raw[] = {9, 8, 7};
  chunk->setBinaryChunk(QeBinaryData(raw, 3));
  chain.add(chunk);
  QeResBufPtr handle = QeResBuf::newWithRestype(330);
  handle->setHandle(QeDbHandle(0x1A2F));
  chain.add(handle);
  QeResBufPtr big = QeResBuf::newWithRestype(160);
  big->setInt64(-5);
  chain.add(big);
}
}  // namespace

TEST_F(XrecordTest, EveryValueTypeRoundTripsAndCode5000IsSkipped) {
  for (bool classic : {false, true}) {
    QeDbXrecordPtr x = QeDbXrecord::createObject();
    setRaw(x.get(), {}, classic);
    ChainBuilder chain;
    chain.add(QeResBuf::newString(1, QeString(u"Ünïcode")));
    // This item leaves no bytes behind: ten items are added to the chain and nine come back.
    chain.add(QeResBuf::newWithRestype(QeResBufCode::kNone));
    chain.add(QeResBuf::newBool(290, true));
    chain.add(QeResBuf::newInt16(70, -12));
    chain.add(QeResBuf::newInt32(90, -123456));
    chain.add(QeResBuf::newDouble(40, 2.5));
    addPointChunkHandleAndInt64(chain);
    x->appendRbChain(chain.head.get());

    QeResBufPtr out = x->rbChain();
    std::vector<int> codes;
    for (QeResBufPtr rb = out; rb; rb = rb->next()) codes.push_back(rb->restype());
    EXPECT_EQ(codes, (std::vector<int>{1, 290, 70, 90, 40, 10, 310, 330, 160})) << classic;
    QeResBufPtr rb = out;
    // Classic text passes through a code page that depends on the system, so all that can be asked
    // is that something came back. The UTF-16 units of the newer layout must match exactly.
    if (classic)
      EXPECT_FALSE(rb->getString().isEmpty());
    else
      EXPECT_EQ(rb->getString(), u"Ünïcode");
    rb = rb->next();
    EXPECT_TRUE(rb->getBool());
    rb = rb->next();
    EXPECT_EQ(rb->getInt16(), -12);
    rb = rb->next();
    EXPECT_EQ(rb->getInt32(), -123456);
    rb = rb->next();
    EXPECT_EQ(rb->getDouble(), 2.5);
    rb = rb->next();
    EXPECT_EQ(rb->getPoint3d(), QeGePoint3d(1, 2, 3));
    rb = rb->next();
    EXPECT_EQ(rb->getBinaryChunk().size(), 3u);
    EXPECT_EQ(rb->getBinaryChunk().data()[2], 7);
    rb = rb->next();
    EXPECT_EQ(rb->getHandle(), QeDbHandle(0x1A2F));
    rb = rb->next();
    EXPECT_EQ(rb->getInt64(), -5);
  }
}

// The walk of round-trip items over the bytes steps item by item as the
// iterator does, in both layouts, and reads the values the iterator reads;
// it stops where asked, and an untyped code is refused only when stepped
// over.
TEST_F(XrecordTest, TheWalkInPlaceReadsWhatTheIteratorReads) {
  for (bool classic : {false, true}) {
    SCOPED_TRACE(classic);
    QeDbXrecordPtr x = QeDbXrecord::createObject();
    setRaw(x.get(), {}, classic);
    ChainBuilder chain;
    chain.add(QeResBuf::newString(102, QeString(u"key\\U+0041")));
    chain.add(QeResBuf::newBool(290, true));
    chain.add(QeResBuf::newInt8(280, -3));
    chain.add(QeResBuf::newInt16(70, -12));
    chain.add(QeResBuf::newInt32(90, -123456));
    chain.add(QeResBuf::newDouble(140, 2.5));
    addPointChunkHandleAndInt64(chain);
    chain.add(QeResBuf::newString(1, QeString(u"Ünïcode")));
    x->appendRbChain(chain.head.get());

    std::vector<int> codes, walked;
    // The codes the chain gives are the reference for the walk, so the test holds for both layouts
    // without a list of its own.
    for (QeResBufPtr rb = x->rbChain(); rb; rb = rb->next()) codes.push_back(rb->restype());
    std::vector<double> values;
    std::u16string key, last;
    EXPECT_TRUE(qedbForEachRoundTripItem(x.get(), [&](QeDbRoundTripItem& item) {
      walked.push_back(item.code());
      // Each value is read with the accessor of its own width, since the walk does not widen.
      // Codes without a case are stepped over unread, which checks that the walk knows the length
      // of items nobody asked about.
      switch (item.code()) {
        case 102: key = std::u16string(item.text()); break;
        case 280: values.push_back(item.int8()); break;
        case 70: values.push_back(item.int16()); break;
        case 90: values.push_back(item.int32()); break;
        case 140: values.push_back(item.real()); break;
        case 1: last = std::u16string(item.text()); break;
        default: break;
      }
      return true;
    }));
    EXPECT_EQ(walked, codes);
    EXPECT_TRUE(qedbXrecordItemsWhole(x.get()));
    EXPECT_EQ(values, (std::vector<double>{-3, -12, -123456, 2.5}));
    // Compared with what the iterator reads and not with a literal: the stored text holds an
    // escape, and the point is that both readers treat it alike in each layout.
    EXPECT_EQ(key, x->rbChain()->getString().view());
    EXPECT_EQ(last, QeResBuf::last(x->rbChain().get())->getString().view());
    // A value read as a wider one than it is is refused.
    EXPECT_EQ(errorOf([&] {
                qedbForEachRoundTripItem(x.get(), [](QeDbRoundTripItem& item) {
                  if (item.code() == 70) item.int32();
                  return true;
                });
              }),
              eQeInvalidIndex);
    int seen = 0;
    // The callback's result says whether to go on. It turns false at the third item, which has
    // then been visited, so seen is 3. The walk still returns true after such an early stop; the
    // empty record below gives false.
    EXPECT_TRUE(qedbForEachRoundTripItem(x.get(), [&](QeDbRoundTripItem&) { return ++seen < 3; }));
    EXPECT_EQ(seen, 3);
  }
  QeDbXrecordPtr empty = QeDbXrecord::createObject();
  EXPECT_FALSE(qedbForEachRoundTripItem(empty.get(), [](QeDbRoundTripItem&) { return true; }));
  EXPECT_TRUE(qedbXrecordItemsWhole(empty.get()));
  // An untyped code: taken, then refused when stepped over.
  QeDbXrecordPtr untyped = QeDbXrecord::createObject();
  // 0xD0, 0x07 is code 2000, low byte first. The callback gets to see it because the code alone is
  // enough for that; the item's length is needed only to reach the next one.
  setRaw(untyped.get(), {0xD0, 0x07, 1, 2}, true);
  int taken = 0;
  EXPECT_EQ(errorOf([&] { qedbForEachRoundTripItem(untyped.get(), [&](QeDbRoundTripItem&) { return ++taken > 0; }); }),
            eQeInvalidGroupCode);
  EXPECT_EQ(taken, 1);
}

// Infinity, NaN and denormals in the stored bytes read as 0.0, while ordinary numbers come through
// unchanged. For 0xC004000000000000 the sign is negative, the exponent gives 2 and the fraction
// 1.25, hence -2.5.
TEST_F(XrecordTest, StoredDoublesAreChecked) {
  struct Case {
    std::uint64_t bits;
    double expected;
  };
  const Case cases[] = {
      {0x7FF0000000000000ull, 0.0},  // +inf
      {0x7FF8000000000000ull, 0.0},  // NaN
      {0x0000000000000001ull, 0.0},  // smallest denormal
      {0x3FF0000000000000ull, 1.0},
      {0xC004000000000000ull, -2.5},
  };
  for (const Case& c : cases) {
    // Group code 40 marks a double, and no length is stored: the code alone tells that eight bytes
    // follow.
    std::vector<std::uint8_t> bytes = {40, 0};
    putDoubleBits(bytes, c.bits);
    QeDbXrecordPtr x = QeDbXrecord::createObject();
    setRaw(x.get(), bytes);
    EXPECT_EQ(x->rbChain()->getDouble(), c.expected) << std::hex << c.bits;
  }
}

TEST_F(XrecordTest, DamagedDataRaisesCleanErrors) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    int code;
  };
  // The numbers are low byte first. 0xFF, 0x7F counts 32767 units where one follows; 0x36, 1 is
  // code 310, whose single length byte asks for 200 bytes where two follow; the last case holds a
  // whole 16-bit item with value 5, then half a group code.
  const Case cases[] = {
      {"lone byte", {1}, 28},
      {"text count past the end", {1, 0, 0xFF, 0x7F, 0x61, 0}, 28},
      {"text count byte missing", {1, 0, 3}, 28},
      {"double cut short", {40, 0, 1, 2, 3}, 28},
      {"point cut short", {10, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 28},
      {"chunk length past the end", {0x36, 1, 200, 1, 2}, 28},
      {"untyped code", {0xE7, 0x03, 0, 0}, 67},  // 999
      {"good item then garbage", {70, 0, 5, 0, 9}, 28},
  };
  for (const Case& c : cases) {
    QeDbXrecordPtr x = QeDbXrecord::createObject();
    setRaw(x.get(), c.bytes);
    int status = 0;
    // Given a status pointer, rbChain reports the error there and returns null; without one it
    // raises the same code. No partial chain comes back, even in the last case, whose first item
    // is whole.
    EXPECT_TRUE(x->rbChain(&status).isNull()) << c.what;
    EXPECT_EQ(status, c.code) << c.what;
    EXPECT_EQ(errorOf([&] { x->rbChain(); }), c.code) << c.what;
    // Told beforehand, without a walk that raises.
    EXPECT_FALSE(qedbXrecordItemsWhole(x.get())) << c.what;
    // A walk with the iterator stops with the same error, never reads past.
    EXPECT_EQ(errorOf([&] {
                for (QeDbXrecordIteratorPtr it = x->makeIterator(); !it->done(); it->next()) it->currentResBuf();
              }),
              c.code)
        << c.what;
  }
}

TEST_F(XrecordTest, OversizedValuesAreRefused) {
  QeDbXrecordPtr x = QeDbXrecord::createObject();
  // One character past the longest text an item takes; 32767 is accepted below. The bound is
  // checked when the item is packed, not when the result buffer is made.
  QeResBufPtr text = QeResBuf::newString(1, QeString(u'x', 32768));
  EXPECT_EQ(errorOf([&] { x->appendRbChain(text.get()); }), 5);
  QeResBufPtr chunk = QeResBuf::newWithRestype(310);
  // A chunk stores its length in one byte, so 255 is the most it could state and 256 is the first
  // size that must be refused.
  std::vector<std::uint8_t> raw(256, 1);
  chunk->setBinaryChunk(QeBinaryData(raw.data(), raw.size()));
  EXPECT_EQ(errorOf([&] { x->appendRbChain(chunk.get()); }), 5);
  QeResBufPtr fits = QeResBuf::newString(1, QeString(u'x', 32767));
  x->setFromRbChain(fits.get());
  EXPECT_EQ(x->rbChain()->getString().length(), 32767);
}

TEST_F(XrecordTest, OpenStateIsChecked) {
  QeDbXrecordPtr x = addXrecord(u"X");
  const QeDbObjectId id = x->objectId();
  // The pointer from creation is given up before the record is opened for read, so that the
  // refusals below come from a read-only open.
  x.release();
  QeDbXrecordPtr read;
  read = open(id, QeDb::kForRead);
  QeResBufPtr rb = QeResBuf::newInt16(70, 1);
  EXPECT_EQ(errorOf([&] { read->appendRbChain(rb.get()); }), 62);
  EXPECT_EQ(errorOf([&] { read->setMergeStyle(2); }), 62);
  read.release();
}

TEST_F(XrecordTest, AuditReportsMergeStyleAndBadDataAndFixesOnlyInFixMode) {
  for (bool fixing : {false, true}) {
    // Each pass adds a record under a key of its own, since the one from the first pass is already
    // in the database.
    QeDbXrecordPtr x = addXrecord(fixing ? u"F" : u"C");
    // Plants merge style 6 in the low bits and keeps the 0x80 bit set. Style 6 is reported,
    // whereas style 5 passes at the end of this test.
    x->xrecordImpl()->m_flags = 0x86;
    setRaw(x.get(), {0xE7, 0x03, 0, 0});
    CollectingAudit audit;
    audit.setFixing(fixing);
    x->audit(&audit);
    // Both errors are found in either mode; the mode decides only whether they are also repaired.
    // The style is reported first and the data second.
    EXPECT_EQ(audit.errorsFound(), 2);
    EXPECT_EQ(audit.errorsFixed(), fixing ? 2 : 0);
    ASSERT_EQ(audit.values.size(), 2u);
    EXPECT_EQ(audit.values[0], u"Duplicate record cloning (merge) flag (6)");
    EXPECT_EQ(audit.values[1], u"XRecord contains invalid groupcode");
    EXPECT_EQ(x->mergeStyle(), fixing ? 1 : 6);
    // Repair empties the whole record, as items behind an untyped code cannot be located. The
    // style goes back to 1, and the 0x80 bit outlives both repairs.
    EXPECT_EQ(x->rawData().empty(), fixing);
    EXPECT_EQ(x->xrecordImpl()->m_flags & 0x80, 0x80);
  }
  QeDbXrecordPtr ok = addXrecord(u"OK");
  ok->setMergeStyle(5);
  CollectingAudit audit;
  ok->audit(&audit);
  EXPECT_EQ(audit.errorsFound(), 0);
}

TEST_F(XrecordTest, CodesForVersion) {
  QeDbXrecordPtr x = QeDbXrecord::createObject();
  x->appendRbChain(QeResBuf::newInt16(70, 1).get());
  // The items pile up over this test, and a single unsuitable code is enough to turn the answer:
  // 70 suits version 21, 290 suits 23 but not 21, and 420 does not suit 23.
  EXPECT_TRUE(x->hasOnlyCodesForVersion(21));
  x->appendRbChain(QeResBuf::newBool(290, true).get());
  EXPECT_FALSE(x->hasOnlyCodesForVersion(21));
  EXPECT_TRUE(x->hasOnlyCodesForVersion(23));
  x->appendRbChain(QeResBuf::newInt32(420, 7).get());
  EXPECT_FALSE(x->hasOnlyCodesForVersion(23));
  // A lone byte replaces the good items. Data that cannot be walked to its end gives false even
  // for version 31, and no error is raised.
  setRaw(x.get(), {1});
  EXPECT_FALSE(x->hasOnlyCodesForVersion(31));
}

TEST_F(XrecordTest, DwgFilingKeepsBytesAndConvertsLayoutForOldVersions) {
  QeDbXrecordPtr x = QeDbXrecord::createObject();
  x->setMergeStyle(2);
  ChainBuilder chain;
  chain.add(QeResBuf::newString(1, QeString(u"abc")));
  chain.add(QeResBuf::newInt16(70, 4));
  x->appendRbChain(chain.head.get());

  for (int version : {31, 25, 21}) {
    MemoryDwgFiler out;
    // The version is set on the writing and the reading filer alike: it decides both the text
    // layout and whether a merge style is filed, so different values would make the reader
    // misplace the bytes.
    out.version = version;
    x->writeDwgFields(&out);
    EXPECT_FALSE(x->isClassicLayout());  // the stored layout never changes

    QeDbXrecordPtr back = QeDbXrecord::createObject();
    MemoryDwgFiler in;
    in.version = version;
    in.bytes = out.bytes;
    back->readDwgFields(&in);
    // Versions below 26 are filed in the classic layout. The record read back takes the layout of
    // its bytes, though the source was in the newer one.
    EXPECT_EQ(back->isClassicLayout(), version < 26) << version;
    // Version 21 files no merge style, so the 2 set above is lost and the new record keeps its
    // default of 1.
    EXPECT_EQ(back->mergeStyle(), version > 21 ? 2 : 1) << version;
    QeResBufPtr rb = back->rbChain();
    ASSERT_FALSE(rb.isNull());
    EXPECT_EQ(rb->getString(), u"abc");
    EXPECT_EQ(rb->next()->getInt16(), 4);
    // Checks that the reader takes exactly what the writer put out; an extra or missing field on
    // one side would leave bytes over or run short.
    EXPECT_EQ(in.bytesRemaining(), 0);
  }
}

// A file filer that keeps the references a read reports.
class ReferenceKeepingFiler : public MemoryDwgFiler {
public:
  std::vector<std::pair<QeDbObjectId, int>> references;
  // Answers as a file filer, the kind of read for which the record reports references.
  int filerType() const override { return QeDbFilerType::kFile; }
  void addReference(const QeDbObjectId& id, int kind) override { references.emplace_back(id, kind); }
};

// A file read reports the objects the items own, and only those, past text
// and chunks of either layout; damaged bytes after them end the report quietly.
TEST_F(XrecordTest, FileReadReportsTheOwnedObjects) {
  const QeDbObjectId stylesId = textStylesId;
  QeDbXrecordPtr x = QeDbXrecord::createObject();
  auto idItem = [](int code, QeDbHandle handle) {
    QeResBufPtr rb = QeResBuf::newWithRestype(code);
    rb->setHandle(handle);
    return rb;
  };
  ChainBuilder chain;
  chain.add(QeResBuf::newString(1, QeString(u"owner of two")))
      .add(idItem(360, layersId.handle()))
      .add(QeResBuf::newWithRestype(310))
      .add(idItem(340, dimStylesId.handle()))
      .add(idItem(360, QeDbHandle(0xFFFFF)))
      .add(QeResBuf::newString(1000, QeString(u"x")))
      .add(idItem(350, stylesId.handle()));
  // Fills the third item, the 310 chunk that was added empty. Its bytes lie between the handles,
  // so the scan for owned objects has to step over them by their length.
  chain.head->nextPtr()->nextPtr()->setBinaryChunk(QeBinaryData(reinterpret_cast<const std::uint8_t*>("\1\2\3"), 3));
  x->appendRbChain(chain.head.get());
  // Of the four handle items two are reported: 360 as kind 3 and 350 as kind 2. The 340 item does
  // not own its object, and handle 0xFFFFF belongs to no object in the database.
  const std::vector<std::pair<QeDbObjectId, int>> expected = {{layersId, 3}, {stylesId, 2}};

  for (int version : {21, 31}) {
    MemoryDwgFiler out;
    out.version = version;
    x->writeDwgFields(&out);
    ReferenceKeepingFiler in;
    in.version = version;
    in.db = db.get();
    in.bytes = out.bytes;
    QeDbXrecordPtr back = QeDbXrecord::createObject();
    back->readDwgFields(&in);
    EXPECT_EQ(in.references, expected) << version;

    // Half a group code after the items, inside the counted data.
    const std::size_t dataSize = bytesOf(back.get()).size();
    // Counts back from the end of the filed bytes: the two-byte merge style when the version is
    // above 21, then the data, then its four-byte count.
    const std::size_t countAt = out.bytes.size() - (version > 21 ? 2 : 0) - dataSize - 4;
    std::int32_t count = 0;
    // Copied with memcpy because the count can lie at any offset, where reading it through an int
    // pointer would not be allowed.
    std::memcpy(&count, out.bytes.data() + countAt, 4);
    ++count;
    ReferenceKeepingFiler damaged;
    damaged.version = version;
    damaged.db = db.get();
    damaged.bytes = out.bytes;
    std::memcpy(damaged.bytes.data() + countAt, &count, 4);
    // The extra byte goes right behind the data and ahead of the merge style. Together with the
    // raised count it belongs to the data, so the fields after it are still read from their proper
    // places.
    damaged.bytes.insert(damaged.bytes.begin() + static_cast<std::ptrdiff_t>(countAt + 4 + dataSize), 0x01);
    QeDbXrecordPtr kept = QeDbXrecord::createObject();
    kept->readDwgFields(&damaged);
    EXPECT_EQ(damaged.references, expected) << version;
    // The damage is not dropped on reading: the record keeps all counted bytes, the stray one
    // included, and only the report of references stops there.
    EXPECT_EQ(bytesOf(kept.get()).size(), dataSize + 1) << version;
  }
}

TEST_F(XrecordTest, DwgReadRefusesCountsBeyondTheData) {
  for (std::int32_t count : {-1, 1000, 0x7FFFFFFF}) {
    MemoryDwgFiler in;
    QeDbXrecordPtr probe = QeDbXrecord::createObject();
    probe->writeDwgFields(&in);  // the common part
    // The probe is empty, so its last six bytes are the four-byte count and the two-byte merge
    // style with no data between them. Cutting these leaves a valid common part to put the false
    // count behind.
    in.bytes.resize(in.bytes.size() - 6);  // drop count and merge style
    in.put<std::int32_t>(count);
    in.put<std::int16_t>(1);
    // Writing has moved the filer's position to the end, so the read has to start over from the
    // beginning.
    in.rewind();
    QeDbXrecordPtr back = QeDbXrecord::createObject();
    const int code = errorOf([&] { back->readDwgFields(&in); });
    // Two codes are accepted, as a negative count, a count somewhat too large and a huge one need
    // not be caught by the same check. What matters is that the read raises an error.
    EXPECT_TRUE(code == 28 || code == 46) << count << " gave " << code;
  }
}

TEST_F(XrecordTest, DxfWriteAndReadBack) {
  QeDbXrecordPtr x = QeDbXrecord::createObject();
  x->setMergeStyle(3);
  ChainBuilder chain;
  chain.add(QeResBuf::newString(1, QeString(u"name")));
  chain.add(QeResBuf::newDouble(40, 1.5));
  // 2048 characters take eight groups of 255, which is 2040, and a ninth of 8.
  chain.add(QeResBuf::newString(2, QeString(u'q', 2048)));
  x->appendRbChain(chain.head.get());

  MemoryDxfFiler out;
  x->writeDxfFields(&out);
  std::vector<int> codes;
  for (const DxfGroup& g : out.groups) codes.push_back(g.code);
  // The long string went out in nine groups of at most 255 characters.
  std::vector<int> expected = {100, 280, 1, 40};
  for (int i = 0; i < 9; ++i) expected.push_back(2);
  // Must stop the test when too few groups came out, because the iterator arithmetic below would
  // otherwise start before the beginning of the vector. Only the tail is compared, as the groups
  // of the common part come first.
  ASSERT_GE(codes.size(), expected.size());
  EXPECT_EQ(std::vector<int>(codes.end() - static_cast<long>(expected.size()), codes.end()), expected);

  MemoryDxfFiler in;
  in.groups = out.groups;
  QeDbXrecordPtr back = QeDbXrecord::createObject();
  EXPECT_EQ(back->readDxfFields(&in), 0);
  EXPECT_EQ(back->mergeStyle(), 3);
  EXPECT_FALSE(back->isClassicLayout());
  int items = 0;
  for (QeResBufPtr rb = back->rbChain(); rb; rb = rb->next()) ++items;
  // The pieces are not joined on reading: one string, one double and nine parts of the long text
  // make 11 items.
  EXPECT_EQ(items, 11);

  // Version 21: no 280 group is looked for, merge style 1.
  MemoryDxfFiler old;
  old.version = 21;
  old.add(100, QeString(u"AcDbXrecord"));
  // The value 4 differs from the default style, so taking this group for a merge style would show.
  // In version 21 it is an ordinary item instead, and becomes the first of the record.
  old.add(280, std::int64_t(4));
  QeDbXrecordPtr fromOld = QeDbXrecord::createObject();
  fromOld->readDxfFields(&old);
  EXPECT_EQ(fromOld->mergeStyle(), 1);
  ASSERT_FALSE(fromOld->rbChain().isNull());
  EXPECT_EQ(fromOld->rbChain()->restype(), 280);
}

// Read from a DXF of 8-bit text, an xrecord takes the layout a binary
// drawing of that version has, and its own string (group 1) keeps the
// bytes the file held; its values read as before.
TEST_F(XrecordTest, AnEightBitDxfKeepsTheBytesOfTheRecordsOwnString) {
  const int page1252 = CodePageFromCharset(0);
  // An escape, the letter A and a raw byte 0xB1: two spellings of the same character. The escape
  // takes exactly four hex digits, 00B1, so the A behind it is text and the whole reads as three
  // characters.
  const std::string bytes = "\\U+00B1A\xB1";
  const QeString asRead(bytes.data(), static_cast<int>(bytes.size()), page1252);
  for (const int version : {23, 31}) {
    SCOPED_TRACE(version);
    MemoryDxfFiler in;
    in.version = version;
    in.add(100, QeString(u"AcDbXrecord"));
    in.add(280, std::int64_t(1));
    in.add(1, asRead);
    in.add(3, asRead);
    in.add(40, 1.5);
    QeDbXrecordPtr x = QeDbXrecord::createObject();
    ASSERT_EQ(x->readDxfFields(&in), 0);
    EXPECT_EQ(x->isClassicLayout(), version < 26);
    std::vector<std::u16string> texts;
    for (QeResBufPtr rb = x->rbChain(); rb; rb = rb->next())
      if (rb->restype() != 40) texts.emplace_back(rb->getString().view());
    // Both strings give the decoded characters whatever the layout. Keeping the source bytes shows
    // only when they are asked for, as below.
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"\u00B1A\u00B1", u"\u00B1A\u00B1"}));
    QeDbXrecordIteratorPtr it = x->makeIterator();
    ASSERT_EQ(it->curRestype(), 1);
    const QeString own = it->impl()->getStringAsRead();
    // Gives the 8-bit bytes a string was read from, or null when it carries none. In the classic
    // layout the spelling survives with its escape; the newer layout holds UTF-16 units, from
    // which it cannot be told.
    const QeAnsiString* kept = qedbTextSourceBytes(own);
    if (version < 26) {
      // Has to be an assertion that ends the test, since the next lines dereference the pointer.
      ASSERT_NE(kept, nullptr);
      EXPECT_EQ(std::string(kept->c_str(), static_cast<std::size_t>(kept->length())), bytes);
      EXPECT_EQ(kept->codePageId(), page1252);
    } else {
      EXPECT_EQ(kept, nullptr);
    }
    EXPECT_EQ(std::u16string(own.view()), u"\u00B1A\u00B1");
  }
}

// A text the 8-bit layout cannot hold (a character outside the page takes
// several bytes there) moves the record to the wide layout, with every value kept;
// one that fits leaves the record as it is.
TEST_F(XrecordTest, AnEightBitDxfTextPastTheItemBoundKeepsItsRecord) {
  for (const int count : {3000, 12000}) {
    SCOPED_TRACE(count);
    // Written as a seven-byte escape such as \U+10D0, 3000 of these characters would take 21000
    // bytes, under the 32767 a text item may count, and 12000 would take 84000, well over it.
    const QeString longText(u'\u10D0', count);
    MemoryDxfFiler in;
    in.version = 23;
    in.add(100, QeString(u"AcDbXrecord"));
    in.add(280, std::int64_t(1));
    // Items stand on both sides of the long text: the two before it are already packed when the
    // record has to change layout, and the last one is packed after the change. All must survive
    // in order.
    in.add(1, QeString(u"name"));
    in.add(40, 1.5);
    in.add(300, longText);
    in.add(3, QeString(u"after"));
    QeDbXrecordPtr x = QeDbXrecord::createObject();
    ASSERT_EQ(x->readDxfFields(&in), 0);
    // The version alone would give the classic layout in both passes; the text that does not fit
    // is what makes the second record wide.
    EXPECT_EQ(x->isClassicLayout(), count == 3000);
    std::vector<int> codes;
    std::vector<std::u16string> texts;
    for (QeResBufPtr rb = x->rbChain(); rb; rb = rb->next()) {
      codes.push_back(rb->restype());
      if (rb->restype() == 40) {
        EXPECT_EQ(rb->getDouble(), 1.5);
      } else {
        texts.emplace_back(rb->getString().view());
      }
    }
    EXPECT_EQ(codes, (std::vector<int>{1, 40, 300, 3}));
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"name", std::u16string(longText.view()), u"after"}));
  }
}

TEST_F(XrecordTest, DxfReadWithoutMarkerLeavesDataAlone) {
  QeDbXrecordPtr x = QeDbXrecord::createObject();
  x->appendRbChain(QeResBuf::newInt16(70, 9).get());
  MemoryDxfFiler in;
  in.add(100, QeString(u"AcDbOther"));
  EXPECT_EQ(x->readDxfFields(&in), 0);
  EXPECT_EQ(x->rbChain()->getInt16(), 9);
  // The filer is left at the group it stood on, so the foreign marker can still be read by whoever
  // it belongs to. The call also reports no error, and the item already in the record stays.
  EXPECT_EQ(in.pos, 0u);
}

TEST_F(XrecordTest, OpenXrecordAtPathCreatesTheDictionaries) {
  QeSmartPtr<CoreTestObject> owner = coreNew<CoreTestObject>();
  db->addObject(owner.get());
  // Without leave to create, a missing path gives a null pointer and no error. The later lookup of
  // the same path succeeds only after the creating call.
  EXPECT_TRUE(openXrecordAtPath(owner.get(), {QeString(u"A"), QeString(u"B")}, false, 1).isNull());
  QeDbXrecordPtr made = openXrecordAtPath(owner.get(), {QeString(u"A"), QeString(u"B")}, true, 4);
  ASSERT_FALSE(made.isNull());
  EXPECT_EQ(made->mergeStyle(), 4);
  const QeDbObjectId madeId = made->objectId();
  EXPECT_FALSE(madeId.isNull());
  // Closes the new record before it is opened again by its path. The same id must then come back,
  // which shows that the record was found and not made anew.
  made.release();
  QeDbXrecordPtr again = openXrecordAtPath(owner.get(), {QeString(u"A"), QeString(u"B")}, false, 1);
  ASSERT_FALSE(again.isNull());
  EXPECT_EQ(again->objectId(), madeId);
  again.release();
  // "A" holds a dictionary, not an xrecord.
  EXPECT_EQ(errorOf([&] { openXrecordAtKey(owner.get(), QeString(u"A"), false, 1); }), 63);
}

}  // namespace

namespace {

TEST_F(XrecordTest, DxfWriteLeavesOutOwnershipOfMissingObjects) {
  QeDbXrecordPtr x = addXrecord(u"OWN");
  ChainBuilder chain;
  QeResBufPtr owned = QeResBuf::newWithRestype(360);
  owned->setHandle(layersId.handle());
  QeResBufPtr missing = QeResBuf::newWithRestype(360);
  // No object in the database has this handle, so an ownership group for it would point at
  // nothing.
  missing->setHandle(QeDbHandle(0xFFFFF));
  chain.add(owned).add(missing);
  x->appendRbChain(chain.head.get());
  MemoryDxfFiler out;
  // The filer carries the database here, unlike in the other DXF write test, and the record is
  // resident too, so it can be told which handles have an object.
  out.db = db.get();
  x->writeDxfFields(&out);
  int ownership = 0;
  for (const DxfGroup& g : out.groups)
    if (g.code == 360) {
      ++ownership;
      // The group carries the handle as text. Checking the value as well as the count shows that
      // the item written is the one whose object exists.
      EXPECT_EQ(std::get<QeString>(g.value), layersId.handle().toString());
    }
  EXPECT_EQ(ownership, 1);
}

}  // namespace

namespace {

TEST_F(XrecordTest, CloneFilersCarryItemsAsResultBuffers) {
  QeDbXrecordPtr x = addXrecord(u"CLONE");
  ChainBuilder chain;
  chain.add(QeResBuf::newString(1, QeString(u"kept")));
  QeResBufPtr ref = QeResBuf::newWithRestype(340);
  ref->setHandle(layersId.handle());
  chain.add(ref);
  x->appendRbChain(chain.head.get());

  QeRxObjectImpl<QeDbCopyFiler> filer(db.get(), QeDbFilerType::kDeepClone);
  x->writeDwgFields(&filer);
  // One copy filer serves both directions: it holds what the record wrote and must be set back to
  // the start before the copy reads from it.
  filer.rewind();
  QeDbXrecordPtr copy = QeDbXrecord::createObject();
  copy->readDwgFields(&filer);
  QeResBufPtr rb = copy->rbChain();
  ASSERT_FALSE(rb.isNull());
  EXPECT_EQ(rb->getString(), u"kept");
  ASSERT_FALSE(rb->next().isNull());
  // The handle arrives as it was written. This test only moves the items across and runs no
  // translation of references to cloned objects.
  EXPECT_EQ(rb->next()->getHandle(), layersId.handle());
  EXPECT_EQ(copy->mergeStyle(), x->mergeStyle());
}

}  // namespace
