/*
 * Checks that the text reader recognises a stream's encoding and splits its text into the same
 * lines in each of them. The helpers build the encoded bytes by hand, and readAll returns the
 * lines with the detected encoding.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/database/core/CoreTestSupport.h"
#include "database/tables/QeStringBuf.h"

namespace {

std::vector<QeString> readAll(const std::string& bytes, int* encoding = nullptr) {
  coreTestRegisterClasses();
  // The stream gets a bare pointer to this copy, which lives until the last line is read.
  std::string data = bytes;
  QeFlatMemStreamPtr stream = QeFlatMemStream::createNew(data.data(), data.size());
  QeStringBufPtr reader = QeRxObjectImpl<QeStringBuf>::createObject();
  const int detected = reader->attachStream(stream.get());
  if (encoding) *encoding = detected;
  std::vector<QeString> lines;
  // Testing for the end before each read makes empty input give no lines instead of one empty
  // line.
  while (!reader->atEnd()) {
    QeString line;
    lines.push_back(reader->readLine(line));
  }
  return lines;
}

std::string utf16le(const std::u16string& text, bool bom = true) {
  std::string out = bom ? std::string("\xFF\xFE", 2) : std::string();
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

std::string utf16be(const std::u16string& text) {
  std::string out("\xFE\xFF", 2);
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c >> 8));
    out.push_back(static_cast<char>(c & 0xFF));
  }
  return out;
}

std::string utf32(const std::u32string& text, bool little) {
  // The length is spelled out because these marks contain zero bytes, where a C string would stop.
  std::string out = little ? std::string("\xFF\xFE\0\0", 4) : std::string("\0\0\xFE\xFF", 4);
  for (char32_t c : text)
    for (int i = 0; i < 4; ++i) {
      // The first byte takes shift 0 in little-endian order and 24 in big-endian order.
      const int shift = little ? 8 * i : 8 * (3 - i);
      out.push_back(static_cast<char>((c >> shift) & 0xFF));
    }
  return out;
}

}  // namespace

TEST(TablesTextReader, EveryEncodingGivesTheSameLines) {
  // The cases mix line ends on purpose. In b LF CR LF CR c, the first pair ends b and the second
  // ends an empty line.
  const std::vector<QeString> expected{u"a\u00E9", u"b", u"", u"c"};
  struct Case {
    std::string bytes;
    int encoding;
  };
  const Case cases[] = {
      {"\xEF\xBB\xBF" "a\xC3\xA9\r\nb\r\n\r\nc", QeStringBuf::kUtf8},
      {utf16le(u"a\u00E9\r\nb\n\r\n\rc"), QeStringBuf::kUtf16LE},
      {utf16be(u"a\u00E9\nb\r\n\r\nc"), QeStringBuf::kUtf16BE},
      {utf32(U"a\u00E9\nb\n\r\nc", true), QeStringBuf::kUtf32LE},
      {utf32(U"a\u00E9\rb\r\n\n\rc", false), QeStringBuf::kUtf32BE},
  };
  for (const Case& c : cases) {
    int encoding = -1;
    EXPECT_EQ(readAll(c.bytes, &encoding), expected) << c.encoding;
    EXPECT_EQ(encoding, c.encoding);
  }
}

TEST(TablesTextReader, MarksAndCodePoints) {
  int encoding = -1;
  // FF FE also begins the UTF-32 mark; here 41 00 follows instead of two zeros, so it means
  // UTF-16.
  EXPECT_EQ(readAll(std::string("\xFF\xFE" "A\0\n\0", 6), &encoding), std::vector<QeString>{u"A"});
  EXPECT_EQ(encoding, QeStringBuf::kUtf16LE);
  EXPECT_EQ(readAll(utf32(U"\U0001F600\n", true)), std::vector<QeString>{QeString(u"\xD83D\xDE00")});
  // 0x110000 is one past the last Unicode code point and is read as a question mark.
  EXPECT_EQ(readAll(utf32(std::u32string(1, char32_t(0x110000)), true)), std::vector<QeString>{u"?"});
  EXPECT_EQ(readAll("ABCD\r\nEF", &encoding), (std::vector<QeString>{u"ABCD", u"EF"}));
  EXPECT_EQ(encoding, QeStringBuf::kAnsi);
  EXPECT_TRUE(readAll("", &encoding).empty());
  EXPECT_EQ(encoding, QeStringBuf::kBytes);
  // A lone CR ends a line; the next character starts the next one. A CR or
  // LF right after a line end belongs to it: CR CR and LF LF are one end.
  EXPECT_EQ(readAll("x\ry"), (std::vector<QeString>{u"x", u"y"}));
  EXPECT_EQ(readAll("x\r\ry\n\nz"), (std::vector<QeString>{u"x", u"y", u"z"}));
  // A partial UTF-16 unit at the end is dropped, not read past.
  EXPECT_EQ(readAll(std::string("\xFF\xFE" "A\0B", 5)), std::vector<QeString>{u"A"});
}
