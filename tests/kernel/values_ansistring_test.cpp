/*
 * Tests a reference-counted byte string whose buffer header also carries a code page id. Copies
 * share a buffer until one of them is modified, which the tests observe through buffer identity,
 * counts and the text of the other copy. Setting the code page is the exception, as it writes
 * through to the sharers. Further cases cover conversion from wide strings, searching, slicing,
 * replacing, direct buffer access and formatting.
 */
#include "kernel/QeAnsiString.h"
#include "kernel/QeString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
std::string text(const QeAnsiString& s) { return std::string(s.c_str(), static_cast<size_t>(s.length())); }

TEST(ValuesAnsiString, EmptyAndConstruction)
{
  QeAnsiString e;
  EXPECT_EQ(e.length(), 0);
  EXPECT_STREQ(e.c_str(), "");
  // The empty string uses a common buffer that is not counted, shown by -1. Null, empty text and a
  // repeat count of zero all lead to it.
  EXPECT_EQ(e.refCount(), -1);
  EXPECT_TRUE(QeAnsiString(nullptr).sharesBufferWith(e));
  EXPECT_TRUE(QeAnsiString("").sharesBufferWith(e));
  EXPECT_TRUE(QeAnsiString('x', 0).sharesBufferWith(e));
  EXPECT_EQ(text(QeAnsiString('x', 3)), "xxx");
  EXPECT_EQ(text(QeAnsiString("abcdef", 2)), "ab");
  QeAnsiString cp("abc", 3, 30);
  EXPECT_EQ(cp.codePageId(), 30);
  // Empty text ends up without a page of its own, so the requested 30 is dropped.
  EXPECT_EQ(QeAnsiString("", 0, 30).codePageId(), 0);
  EXPECT_EQ(QeAnsiString::withCodePage("x", 29).codePageId(), 29);
  QeAnsiString copy(cp);
  EXPECT_TRUE(copy.sharesBufferWith(cp));
  EXPECT_EQ(cp.refCount(), 2);
}

TEST(ValuesAnsiString, CodePageIdRules)
{
  QeAnsiString e;
  // Giving an empty string a code page moves it to a buffer of its own; writing into the common
  // one would change the other empty strings.
  e.setCodePageId(30);
  EXPECT_EQ(e.codePageId(), 30);
  EXPECT_EQ(e.length(), 0);
  EXPECT_FALSE(e.sharesBufferWith(QeAnsiString()));

  QeAnsiString a("text");
  QeAnsiString b(a);
  a.setCodePageId(29); // written into the shared header
  EXPECT_EQ(b.codePageId(), 29);

  QeAnsiString full("abc", 3, 30);
  QeAnsiString appended(full);
  // Appending text resets the code page to 0, while appending a single byte keeps 30. Both detach
  // from full first, which still reads abc at the end.
  appended += "x";
  EXPECT_EQ(text(appended), "abcx");
  EXPECT_EQ(appended.codePageId(), 0);
  QeAnsiString byteAppended(full);
  byteAppended += 'x';
  EXPECT_EQ(text(byteAppended), "abcx");
  EXPECT_EQ(byteAppended.codePageId(), 30);
  EXPECT_EQ(text(full), "abc");
}

TEST(ValuesAnsiString, AssignmentAndAppend)
{
  QeAnsiString a("first");
  QeAnsiString b;
  b = a;
  EXPECT_TRUE(b.sharesBufferWith(a));
  b = "second";
  EXPECT_EQ(text(a), "first");
  EXPECT_EQ(text(b), "second");
  const QeAnsiString& sameB = b; // a plain self-assignment draws a warning
  b = sameB;
  // Source and target are the same buffer here, so the append must cope with its input moving or
  // growing.
  b += b;
  EXPECT_EQ(text(b), "secondsecond");
  b.appendChars("xyz", 0);
  b.makeEmpty();
  EXPECT_TRUE(b.isEmpty());
  EXPECT_EQ(text(a + "!"), "first!");
  EXPECT_EQ(text(a + QeAnsiString("?")), "first?");
  // In-place assignment keeps the buffer and its code page.
  QeAnsiString c("abcdef", 6, 30);
  const char* before = c.c_str();
  // The unshared buffer has room for the shorter text, so it is reused and the earlier pointer
  // stays equal.
  c = "xy";
  EXPECT_EQ(c.c_str(), before);
  EXPECT_EQ(c.codePageId(), 30);
  c = c.c_str() + 1; // overlapping source
  EXPECT_EQ(text(c), "y");
}

TEST(ValuesAnsiString, FromWideString)
{
  QeString wide(u"caf\u00e9");
  // The accented letter becomes two bytes, c3 a9, with 45 and the single byte e9 with 30. A
  // character the target page lacks is written as a \U+ escape with its hex code.
  QeAnsiString utf8(wide, 45);
  EXPECT_EQ(text(utf8), "caf\xc3\xa9");
  QeAnsiString latin(wide, 30);
  EXPECT_EQ(text(latin), "caf\xe9");
  EXPECT_EQ(latin.codePageId(), 0);
  QeAnsiString lacking(QeString(u"\u4e00"), 30);
  EXPECT_EQ(text(lacking), "\\U+4E00");

  // A twin with code page 0 is shared whatever is asked.
  QeString fromBytes("abc", 3, 0);
  // Reading the wide string as bytes exposes its narrow twin. Equal pointers below show that the
  // twin is shared, with no conversion made.
  const char* twinBytes = fromBytes;
  QeAnsiString shared(fromBytes, 45);
  EXPECT_EQ(shared.c_str(), twinBytes);
  QeAnsiString assigned;
  assigned = fromBytes;
  EXPECT_EQ(assigned.c_str(), twinBytes);
  QeAnsiString converted;
  converted = QeString(u"\u00e9");
  EXPECT_EQ(text(converted), "\xc3\xa9");
}

TEST(ValuesAnsiString, Find)
{
  QeAnsiString s("a,b,c");
  EXPECT_EQ(s.find(','), 1);
  EXPECT_EQ(s.find(',', 2), 3);
  EXPECT_EQ(s.find(',', 5), -1);
  EXPECT_EQ(s.find('x'), -1);
  EXPECT_EQ(s.find("b,"), 2);
  EXPECT_EQ(s.find("b", 5), -1);
  // An empty search text matches at any start up to the length, here 5, and fails beyond it.
  EXPECT_EQ(s.find("", 5), 5);
  EXPECT_EQ(s.find("", 6), -1);
  EXPECT_EQ(QeAnsiString().find('a'), -1);
}

TEST(ValuesAnsiString, Substrings)
{
  QeAnsiString s("abcdef", 6, 30);
  // A slice covering the whole string shares its buffer; shorter ones are new strings that keep
  // the code page.
  EXPECT_TRUE(s.mid(0, 6).sharesBufferWith(s));
  EXPECT_EQ(text(s.mid(2, 2)), "cd");
  EXPECT_EQ(s.mid(2, 2).codePageId(), 30);
  EXPECT_EQ(text(s.mid(4, 100)), "ef");
  EXPECT_EQ(text(s.mid(10)), "");
  // A negative start is moved to 0 and the count still applies in full, giving ab.
  EXPECT_EQ(text(s.mid(-1, 2)), "ab");
  EXPECT_EQ(text(s.left(3)), "abc");
  EXPECT_EQ(s.left(3).codePageId(), 30);
  EXPECT_TRUE(s.left(9).sharesBufferWith(s));
  EXPECT_EQ(text(s.left(-1)), "");
}

TEST(ValuesAnsiString, ReplaceAndLower)
{
  QeAnsiString s("aaaa");
  QeAnsiString keep(s);
  // Matches are taken from the left without overlap, so aaaa holds two of aa, not three.
  EXPECT_EQ(s.replace("aa", "b"), 2);
  EXPECT_EQ(text(s), "bb");
  EXPECT_EQ(text(keep), "aaaa");
  QeAnsiString t("aba", 3, 30);
  EXPECT_EQ(t.replace("a", ""), 2);
  EXPECT_EQ(text(t), "b");
  EXPECT_EQ(t.codePageId(), 30);
  EXPECT_EQ(t.replace("", "x"), 0);
  QeAnsiString grow("a-b");
  EXPECT_EQ(grow.replace("-", "---"), 1);
  EXPECT_EQ(text(grow), "a---b");
  EXPECT_EQ(grow.replace('-', '+'), 3);
  // Replacing a character by itself reports 0, even though three of them are present.
  EXPECT_EQ(grow.replace('+', '+'), 0);
  EXPECT_EQ(text(grow), "a+++b");
  QeAnsiString mixed("MiXeD \xc3\x89");
  mixed.makeLower();
  // Just ASCII letters are lowered; the two bytes of the accented capital stay as they were.
  EXPECT_EQ(text(mixed), "mixed \xc3\x89");
}

TEST(ValuesAnsiString, Buffers)
{
  QeAnsiString s("abcdef", 6, 30);
  QeAnsiString shared(s);
  // Detaches from the shared buffer, cuts the text to four characters and resets the code page to
  // 0.
  s.writableBufferOfLength(4);
  EXPECT_EQ(text(s), "abcd");
  EXPECT_EQ(s.codePageId(), 0);
  EXPECT_EQ(text(shared), "abcdef");
  char* buf = s.writableBuffer(20);
  std::strcpy(buf, "0123456789");
  // Without a length, the text ends at the terminator strcpy wrote; commitBuffer(3) below sets the
  // length outright.
  s.commitBuffer();
  EXPECT_EQ(text(s), "0123456789");
  s.commitBuffer(3);
  EXPECT_EQ(text(s), "012");
}

TEST(ValuesAnsiString, Format)
{
  QeAnsiString s;
  s.format("%s|%d|%S|%5.1f", "a", -7, u"\u00e9", 2.25);
  // %S takes UTF-16 text and writes UTF-8. The value 2.25 lies exactly between two results and
  // rounds to the even digit, 2.2, padded to width 5.
  EXPECT_EQ(text(s), "a|-7|\xc3\xa9|  2.2");
  s.format("%.2f", 1e300);
  // 301 digits, the point and two decimals make 304 characters, so the output has to grow with its
  // content.
  EXPECT_EQ(s.length(), 304);
  EXPECT_DOUBLE_EQ(QeAnsiString(" 1.5e1").toDouble(), 15.0);
}
} // namespace
