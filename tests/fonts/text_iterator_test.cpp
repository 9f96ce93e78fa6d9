// Single-line text walked for a font: control codes, escapes, the signs of
// each kind of font, big-font codes, substrings and code-page output.

#include <gtest/gtest.h>

#include "../kernel/rx_test_support.h"
#include "fonts/QeFont.h"
#include "fonts/QeShxFont.h"
#include "fonts/QeTextIterator.h"
#include "shx_fixtures.h"

namespace {

// A font that is only its kind bits and a set of codes.
class KindFont : public QeFont {
public:
  // The kind bits go straight into the base class's field, so a test can pose as any sort of font
  // without a font file.
  explicit KindFont(std::uint32_t kind, std::vector<std::uint16_t> codes = {}) : m_codes(std::move(codes)) {
    m_kind = kind;
  }
  int initialize(const std::vector<std::uint8_t>&) override { return 0; }
  int drawCharacter(std::uint16_t, QeGePoint2d&, QeGiGeometry*, const QeTextProperties&) override { return 0; }
  double getAbove() const override { return 1.0; }
  double getBelow() const override { return 0.0; }
  int getAvailableChars(std::vector<std::uint16_t>& codes) const override {
    codes = m_codes;
    return static_cast<int>(codes.size());
  }
  // A linear search is enough for these short lists. A font made without codes answers false for
  // every code.
  bool hasCharacter(std::uint16_t code) const override {
    return std::find(m_codes.begin(), m_codes.end(), code) != m_codes.end();
  }

private:
  std::vector<std::uint16_t> m_codes;
};

// The caller must keep the returned pointer alive while an iterator uses the font, because the
// tests pass it on as a raw pointer from get().
QeSmartPtr<QeFont> kindFont(std::uint32_t kind, std::vector<std::uint16_t> codes = {}) {
  return QeRxObjectImpl<KindFont>::createObject(kind, std::move(codes));
}

struct Step {
  char16_t code;
  bool underline = false;
  bool atEnd = false;
  bool inBigFont = false;
};

// Reads the flags straight after each nextChar, since they describe the character just returned.
// The result has at least one step, so callers may use back() on it.
std::vector<Step> walk(QeTextIterator& it) {
  std::vector<Step> out;
  // The cap turns an iterator that never reaches its end into a failed expectation instead of a
  // hang.
  for (int guard = 0; guard < 64; ++guard) {
    const char16_t c = it.nextChar();
    out.push_back({c, it.underline(), it.atEnd(), it.inBigFont()});
    // The end flag comes up together with the last character, so "50%%d" gives three steps and no
    // closing 0. A 0 appears when what is left yields no character, as after the "a" in "a%%".
    if (c == 0 || it.atEnd()) break;
  }
  return out;
}

std::vector<char16_t> codes(const std::vector<Step>& steps) {
  std::vector<char16_t> out;
  for (const Step& s : steps) out.push_back(s.code);
  return out;
}

class TextIteratorTest : public ::testing::Test {
protected:
  // The runtime member is constructed before SetUp and destroyed after TearDown, so the font
  // classes are registered and removed while it exists.
  void SetUp() override { qeShxFontInitClasses(); }
  void TearDown() override { qeShxFontUninitClasses(); }
  RxRuntimeScope runtime;
};

}  // namespace

TEST_F(TextIteratorTest, ControlCodesAndEscapesByFontKind) {
  const auto trueType = kindFont(kQeFontTrueType);
  const auto shapes10 = kindFont(kQeFontShapes10);
  const auto gdt = kindFont(kQeFontGdt);
  const auto unifont = kindFont(kQeFontUnifont);
  const auto big = kindFont(kQeFontBig, {u'Q', 0x815C});
  struct Case {
    const char16_t* text;
    const QeFont* font;
    const QeFont* bigFont;
    bool raw;
    // -1 reads up to the terminating zero; any other value counts raw characters, including those
    // of control codes and escapes.
    int length;
    std::vector<char16_t> expected;  // codes up to and including the last step
  };
  // The same sign has a different code for each kind of font: the degree sign is 176 for TrueType,
  // 127 for shapes 1.0 and 256 without a font. A numeric code takes at most three digits, so
  // "%%1234" is 123 and then "4". Its value is mapped as well: "%%256" names the degree sign and
  // becomes 127 in a shapes 1.0 font.
  const Case cases[] = {
      {u"50%%d", trueType.get(), nullptr, false, -1, {u'5', u'0', 176}},
      {u"50%%d", shapes10.get(), nullptr, false, -1, {u'5', u'0', 127}},
      {u"50%%d", nullptr, nullptr, false, -1, {u'5', u'0', 256}},
      {u"%%p%%c", gdt.get(), nullptr, false, -1, {96, 110}},
      {u"%%c", unifont.get(), nullptr, false, -1, {8709}},
      {u"%%P%%C%%D", trueType.get(), nullptr, false, -1, {177, 216, 176}},
      // The signs typed as characters map the same way.
      {u"\u00B0\u00B1\u2205", shapes10.get(), nullptr, false, -1, {127, 128, 129}},
      {u"%%%", nullptr, nullptr, false, -1, {u'%'}},
      {u"%%Z", nullptr, nullptr, false, -1, {u'Z'}},
      {u"%%ZQ", nullptr, big.get(), false, -1, {u'Q'}},
      {u"%%d", nullptr, nullptr, true, -1, {u'%', u'%', u'd'}},
      {u"%%065", nullptr, nullptr, false, -1, {65}},
      {u"%%1234", nullptr, nullptr, false, -1, {123, u'4'}},
      {u"%%256", shapes10.get(), nullptr, false, -1, {127}},
      {u"\\U+00B0", shapes10.get(), nullptr, false, -1, {127}},
      {u"\\u+0041B", nullptr, nullptr, false, -1, {u'A', u'B'}},
      {u"\\M+1815C", trueType.get(), big.get(), false, -1, {0x815C}},
      {u"abcdef", nullptr, nullptr, false, 3, {u'a', u'b', u'c'}},
      // Escapes and codes look no further than the length.
      {u"x\\U+0041", nullptr, nullptr, false, 4, {u'x', u'\\', u'U', u'+'}},
      {u"a%%", nullptr, nullptr, false, -1, {u'a', 0}},
      {u"a%%d", nullptr, nullptr, false, 3, {u'a', 0}},
      {u"%%1", nullptr, nullptr, false, -1, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QeString(c.text).toUtf8() + " length " + std::to_string(c.length) + (c.raw ? " raw" : ""));
    QeTextIterator it(c.text, c.length, c.raw, 30, c.font, c.bigFont);
    const std::vector<Step> steps = walk(it);
    EXPECT_EQ(codes(steps), c.expected);
    // Catches a walk that stopped on a 0 or on the step cap with text still unread.
    EXPECT_TRUE(steps.back().atEnd);
  }
}

TEST_F(TextIteratorTest, TogglesEndAndBigFontFlags) {
  // The closing toggle yields no character but is still unread after "B". So "B" is not at the
  // end, and a third step with code 0 carries the cleared underline.
  QeTextIterator it(u"%%uAB%%u", -1, false, 0, nullptr, nullptr);
  const std::vector<Step> steps = walk(it);
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0].code, u'A');
  EXPECT_TRUE(steps[0].underline);
  EXPECT_EQ(steps[1].code, u'B');
  EXPECT_FALSE(steps[1].atEnd);
  EXPECT_EQ(steps[2].code, 0);
  EXPECT_FALSE(steps[2].underline);
  EXPECT_TRUE(steps[2].atEnd);

  // Both toggles are consumed by the one call that returns "x".
  QeTextIterator overline(u"%%o%%kx", -1, false, 0, nullptr, nullptr);
  EXPECT_EQ(overline.nextChar(), u'x');
  EXPECT_TRUE(overline.overline());
  EXPECT_TRUE(overline.strikethrough());

  // The length stops the walk: the third step is the last, the fourth 0.
  QeTextIterator three(u"abcdef", 3, false, 0, nullptr, nullptr);
  EXPECT_EQ(three.nextChar(), u'a');
  EXPECT_EQ(three.nextChar(), u'b');
  EXPECT_EQ(three.nextChar(), u'c');
  EXPECT_TRUE(three.atEnd());
  EXPECT_EQ(three.nextChar(), 0);

  // A lead byte and its trail byte of the big font make one big-font code;
  // a multibyte escape is a big-font code when the big font has it.
  QeFontPtr bigFont = loadShxFont(makeBigFont({{0x81, 0x9F}}, {{0, "big", {8, 8, 0, 0, 0}}, {0x815C, "", {0x40}}}));
  ASSERT_TRUE(bigFont);
  const auto shapes = kindFont(kQeFontShapes11);
  // The trail byte 0x5C is also the backslash, so this pair shows that it is joined to its lead
  // byte and not read as the start of an escape. "A" lies outside the lead range 0x81 to 0x9F and
  // stays a code of its own.
  const char16_t pair[] = {0x81, 0x5C, u'A', 0};
  QeTextIterator lead(pair, -1, false, 0, shapes.get(), bigFont.get());
  const std::vector<Step> leadSteps = walk(lead);
  ASSERT_EQ(leadSteps.size(), 2u);
  EXPECT_EQ(leadSteps[0].code, 0x815C);
  EXPECT_TRUE(leadSteps[0].inBigFont);
  EXPECT_EQ(leadSteps[1].code, u'A');
  EXPECT_FALSE(leadSteps[1].inBigFont);
  // The big font has 0x815C but not 0x8160. The second escape still yields its code, without the
  // big-font flag.
  QeTextIterator escape(u"\\M+1815C\\M+18160", -1, false, 0, shapes.get(), bigFont.get());
  EXPECT_EQ(escape.nextChar(), 0x815C);
  EXPECT_TRUE(escape.inBigFont());
  EXPECT_TRUE(escape.wide());
  EXPECT_EQ(escape.nextChar(), 0x8160);
  EXPECT_FALSE(escape.inBigFont());
}

TEST_F(TextIteratorTest, SubstringsAndCodePageOutput) {
  QeString out(u"x");
  QeTextIterator single(u"a", -1, false, 0, nullptr, nullptr);
  // The result tells how the split went: 0 for a lone character, which is left out of the string,
  // 3 when the limit cut the text, and 1 when the rest fitted. The old content of the string is
  // replaced.
  EXPECT_EQ(single.takeSubstring(10, out), 0);
  EXPECT_TRUE(out.isEmpty());

  QeTextIterator limited(u"%%dabcdef", -1, false, 0, nullptr, nullptr);
  EXPECT_EQ(limited.takeSubstring(5, out), 3);
  EXPECT_EQ(out, QeString(u"%%dab"));  // the raw characters, codes included
  // The second call goes on where the first one stopped.
  EXPECT_EQ(limited.takeSubstring(10, out), 1);
  EXPECT_EQ(out, QeString(u"cdef"));

  std::vector<char16_t> all;
  QeTextIterator appended(u"A%%dB", -1, false, 0, nullptr, nullptr);
  appended.appendAllChars(all);
  EXPECT_EQ(all, (std::vector<char16_t>{u'A', 256, u'B'}));

  QeTextIterator convert(u"a\u00E9\u20AC\u30A2", -1, false, 30, nullptr, nullptr);
  // Page 30 has single bytes for the accented e and the euro sign; the katakana letter has none
  // and is written as an escape.
  EXPECT_EQ(convert.convertToCodePage(30), std::string("a\xE9\x80\\U+30A2"));
  QeTextIterator other(u"\u00E9", -1, false, 30, nullptr, nullptr);
  EXPECT_EQ(other.convertToCodePage(29), std::string("\\U+00E9"));

  char buffer[8];
  // The escape "\U+00B0" takes seven characters, so a buffer of six is refused with 0.
  EXPECT_EQ(qeWriteUnicodeEscape(0xB0, buffer, 6), 0);
  EXPECT_EQ(qeWriteMultiByteEscape(0x815C, 38, buffer, 8), 8);
  // The eight characters fill the buffer with no room for a terminator, so the length has to be
  // given.
  EXPECT_EQ(std::string(buffer, 8), "\\M+1815C");
  EXPECT_EQ(qeCodePageOfEscapeDigit(u'5'), 39);
  EXPECT_EQ(qeCodePageOfEscapeDigit(u'0'), 0);

  // Names match whatever their case, and an unknown page gives 0.
  EXPECT_EQ(codePageIdFromName(QeString(u"ANSI_1252")), 30);
  EXPECT_EQ(codePageIdFromName(QeString(u"ansi_932")), 38);
  EXPECT_EQ(codePageIdFromName(QeString(u"ANSI_9999")), 0);
}

TEST_F(TextIteratorTest, EightBitTextInDoubleByteCodePages) {
  const std::string text("a\x82\xA0\xE9");
  QeAnsiTextIterator sjis(text, 38);
  EXPECT_EQ(sjis.nextChar(), 'a');
  // nextChar returns a signed 16-bit value, in which 0x82A0 is negative, hence the cast before
  // comparing.
  EXPECT_EQ(static_cast<std::uint16_t>(sjis.nextChar()), 0x82A0);
  QeAnsiTextIterator latin(text, 30);
  latin.nextChar();
  EXPECT_EQ(latin.nextChar(), static_cast<std::int16_t>(0xFF82));  // sign-extended

  const std::string six("abcdef");
  QeAnsiTextIterator sub(six, 30);
  std::string out;
  // The character that meets the limit starts the next piece.
  EXPECT_EQ(sub.takeSubstring(3, out), 3);
  EXPECT_EQ(out, "ab");
  EXPECT_EQ(sub.takeSubstring(10, out), 1);
  EXPECT_EQ(out, "cdef");

  EXPECT_TRUE(qeNeedsNoEscapes("plain", 30));
  EXPECT_FALSE(qeNeedsNoEscapes("a\\U+0041", 30));
  // In double-byte page 38 even plain ASCII does not pass.
  EXPECT_FALSE(qeNeedsNoEscapes("plain", 38));
}
