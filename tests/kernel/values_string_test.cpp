/*
 * Pins down QeString and QeStaticString, whose text lives in blocks with a reference count. Copies
 * share a block until one of them changes, and the tests tell sharing from copying by
 * sharesBlockWith and nRefs: a positive count is the number of owners, -1 marks the common empty
 * block or a locked buffer, and -2 a static string. Other tests cover searching, editing, the
 * cached 8-bit form, formatting and counting across threads. Two tests use g_constant, so neither
 * may leave it changed.
 */
#include "kernel/QeAnsiString.h"
#include "kernel/QeError.h"
#include "kernel/QeString.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
// Copies by length and not up to a terminator, so a wrong length shows up in the comparison.
std::u16string text(const QeString& s) { return std::u16string(s.c_str(), static_cast<size_t>(s.length())); }

TEST(ValuesString, EmptyStringsShareOneBlockWithEmptyText)
{
  QeString a;
  // A null pointer, an empty text, a zero count and a negative count must each lead to the common
  // empty block, not to a new one.
  QeString b(static_cast<const char16_t*>(nullptr));
  QeString c(u"");
  QeString d(u"abc", 0);
  QeString e(u'x', -3);
  EXPECT_TRUE(a.sharesBlockWith(b));
  EXPECT_TRUE(a.sharesBlockWith(c));
  EXPECT_TRUE(a.sharesBlockWith(d));
  EXPECT_TRUE(a.sharesBlockWith(e));
  ASSERT_NE(a.c_str(), nullptr);
  EXPECT_EQ(a.c_str()[0], u'\0');
  EXPECT_EQ(a.length(), 0);
  EXPECT_TRUE(a.isEmpty());
  EXPECT_EQ(a.data()->nRefs, -1);
  EXPECT_STREQ(static_cast<const char*>(a), "");
}

TEST(ValuesString, ConstructionCopyAndAssignment)
{
  QeString s(u"hello");
  EXPECT_EQ(s.length(), 5);
  EXPECT_EQ(s.data()->nRefs, 1);
  QeString t(s);
  EXPECT_TRUE(t.sharesBlockWith(s));
  EXPECT_EQ(s.data()->nRefs, 2);
  QeString u;
  u = s;
  EXPECT_EQ(s.data()->nRefs, 3);
  const QeString& sameU = u; // self (a plain u = u draws a warning)
  u = sameU;
  EXPECT_EQ(text(u), u"hello");
  QeString repeated(u'z', 3);
  EXPECT_EQ(text(repeated), u"zzz");
  QeString counted(u"abcdef", 4);
  EXPECT_EQ(text(counted), u"abcd");
  // u leaves the block it shares with s and t, so s must keep its text.
  u = u"other";
  EXPECT_EQ(text(u), u"other");
  EXPECT_EQ(text(s), u"hello");
  u = u'c';
  EXPECT_EQ(text(u), u"c");
  u.makeEmpty();
  EXPECT_TRUE(u.isEmpty());
}

TEST(ValuesString, ChangingACopyLeavesTheOriginal)
{
  QeString a(u"Mixed Case");
  QeString b(a);
  // b shares the block of a until this call, which has to split it before writing.
  b.toUpperInPlace();
  EXPECT_EQ(text(a), u"Mixed Case");
  EXPECT_EQ(text(b), u"MIXED CASE");
  EXPECT_FALSE(a.sharesBlockWith(b));
  QeString c(a);
  c.toLowerInPlace();
  EXPECT_EQ(text(c), u"mixed case");
  QeString d(a);
  d += u"!";
  EXPECT_EQ(text(a), u"Mixed Case");
  EXPECT_EQ(text(d), u"Mixed Case!");
}

TEST(ValuesString, CaseMappingIsUnicode)
{
  // These letters have their upper case outside ASCII, so a mapping of a to z alone would leave
  // them as they are.
  QeString s(u"\u00e9t\u00e9 \u0431\u0443\u043a\u0432\u0430");
  s.toUpperInPlace();
  EXPECT_EQ(text(s), u"\u00c9T\u00c9 \u0411\u0423\u041a\u0412\u0410");
}

TEST(ValuesString, CaseMappingOfAsciiKeepsItsNeighboursAndSharesWhatItLeaves)
{
  struct Case
  {
    const char16_t* text;
    const char16_t* upper;
    const char16_t* lower;
  };
  // The characters on either side of both letter ranges stay as they are.
  const Case cases[] = {
      {u"ABC_12", u"ABC_12", u"abc_12"},
      {u"@AZ[`az{", u"@AZ[`AZ{", u"@az[`az{"},
      {u"\u00e9t\u00e9 A", u"\u00c9T\u00c9 A", u"\u00e9t\u00e9 a"},
  };
  for (const Case& c : cases)
  {
    QeString upper(c.text), lower(c.text);
    upper.toUpperInPlace();
    lower.toLowerInPlace();
    EXPECT_EQ(text(upper), c.upper);
    EXPECT_EQ(text(lower), c.lower);
  }
  // The text has nothing to raise, so the first call leaves it alone; the second does change it
  // and must not reach name.
  QeString name(u"LAYER_0");
  QeString copy(name);
  copy.toUpperInPlace();
  EXPECT_EQ(text(copy), u"LAYER_0");
  copy.toLowerInPlace();
  EXPECT_EQ(text(copy), u"layer_0");
  EXPECT_EQ(text(name), u"LAYER_0");
}

TEST(ValuesString, LockedBufferIsCopiedNotShared)
{
  QeString s(u"abc");
  // The lock sets the count to -1, which makes copying and assignment duplicate the text. A shared
  // block would let the later write through buf show up in copy.
  char16_t* buf = s.lockedBuffer();
  EXPECT_EQ(s.data()->nRefs, -1);
  QeString copy(s);
  EXPECT_FALSE(copy.sharesBlockWith(s));
  EXPECT_EQ(text(copy), u"abc");
  QeString assigned;
  assigned = s;
  EXPECT_FALSE(assigned.sharesBlockWith(s));
  buf[0] = u'X';
  s.unlockBuffer();
  EXPECT_EQ(s.data()->nRefs, 1);
  EXPECT_EQ(text(s), u"Xbc");
  EXPECT_EQ(text(copy), u"abc");
  // A locked empty string gets a block of its own and keeps it.
  QeString e;
  e.lockedBuffer();
  e = u"";
  EXPECT_EQ(e.data()->nRefs, -1);
  e.unlockBuffer();
}

TEST(ValuesString, SubstringsClampTheirArguments)
{
  QeString s(u"abcdef");
  EXPECT_EQ(text(s.mid(6, 2)), u"");
  EXPECT_EQ(text(s.mid(7, 2)), u"");
  EXPECT_EQ(text(s.mid(2, 100)), u"cdef");
  // A negative start is raised to 0 and the count is kept, giving two characters.
  EXPECT_EQ(text(s.mid(-3, 2)), u"ab");
  // A result that covers the whole string shares its block.
  EXPECT_TRUE(s.mid(0, 6).sharesBlockWith(s));
  EXPECT_EQ(text(s.mid(4)), u"ef");
  EXPECT_EQ(text(s.left(-5)), u"");
  EXPECT_EQ(text(s.left(2)), u"ab");
  EXPECT_TRUE(s.left(10).sharesBlockWith(s));
  EXPECT_EQ(text(s.right(2)), u"ef");
  EXPECT_EQ(text(s.right(-1)), u"");
  EXPECT_TRUE(s.right(6).sharesBlockWith(s));
  EXPECT_EQ(text(s.leadingExcluding(u"dx")), u"abc");
  // 2 + 0x7fffffff overflows an int, so the count must be limited without forming that sum.
  EXPECT_EQ(text(s.mid(2, 0x7fffffff)), u"cdef");
}

TEST(ValuesString, Find)
{
  QeString s(u"a,b;c,d");
  EXPECT_EQ(s.find(u','), 1);
  EXPECT_EQ(s.find(u',', 2), 5);
  // A negative start counts as 0; a start at or past the end finds no character.
  EXPECT_EQ(s.find(u',', -4), 1);
  EXPECT_EQ(s.find(u',', 7), -1);
  EXPECT_EQ(s.find(u'x'), -1);
  EXPECT_EQ(s.findLast(u','), 5);
  EXPECT_EQ(s.findLast(u'x'), -1);
  EXPECT_EQ(s.find(u"c,"), 4);
  EXPECT_EQ(s.find(u"b", 3), -1);
  EXPECT_EQ(s.find(u"d", 8), -1);
  // An empty pattern is found at the start position, even when that is the length, 7.
  EXPECT_EQ(s.find(u"", 7), 7);
  EXPECT_EQ(s.findAnyOf(u";,"), 1);
  EXPECT_EQ(s.findAnyOf(u"xyz"), -1);
  EXPECT_EQ(QeString().find(u'a'), -1);
}

TEST(ValuesString, Compare)
{
  QeString s(u"Layer");
  EXPECT_EQ(s.compare(u"Layer"), 0);
  EXPECT_LT(s.compare(u"Layers"), 0);
  EXPECT_GT(s.compare(u"L"), 0);
  EXPECT_TRUE(s == u"Layer");
  EXPECT_TRUE(s != u"layer");
  EXPECT_EQ(s.compareIgnoringCase(u"LAYER"), 0);
  // The result is exactly -1 or 1 here, while compare is checked just by its sign.
  EXPECT_EQ(s.compareIgnoringCase(u"layes"), -1);
  EXPECT_EQ(s.compareIgnoringCase(u"LAYEA"), 1);
  // Unicode folding, then code-unit order.
  EXPECT_EQ(QeCompareNoCase(u"\u00c9T\u00c9", u"\u00e9t\u00e9"), 0);
  // The sharp s folds to "ss", so texts of 7 and 6 units are equal.
  EXPECT_EQ(QeCompareNoCase(u"STRASSE", u"stra\u00dfe"), 0);
  EXPECT_EQ(QeCompareNoCase(nullptr, u""), 0);
  // Unfolded, a (0x61) would come after B (0x42).
  EXPECT_LT(QeCompareNoCase(u"a", u"B"), 0);
  // Units above the surrogates order after them, as code units.
  EXPECT_LT(QeString(u"\xd800").compare(u"\xffff"), 0);
}

TEST(ValuesString, AppendAndJoin)
{
  QeString s;
  s += u"ab";
  s += u'c';
  // A zero character adds nothing; the text below has nine characters.
  s += u'\0';
  s += QeString(u"de");
  s.appendChars(u"fgh", 2);
  s.appendChars(u"x", 0);
  s += "ij";
  EXPECT_EQ(text(s), u"abcdefgij");
  // The source is the very block being grown, so its text must be read before that block is given
  // up.
  s += s;
  EXPECT_EQ(text(s), u"abcdefgijabcdefgij");
  QeString a(u"x");
  EXPECT_EQ(text(a + u"y"), u"xy");
  EXPECT_EQ(text(u"w" + a), u"wx");
  EXPECT_EQ(text(a + QeString(u"z")), u"xz");
  EXPECT_EQ(text(a + u'!'), u"x!");
  EXPECT_EQ(text(u'!' + a), u"!x");
  EXPECT_TRUE((QeString() + QeString()).sharesBlockWith(QeString()));
  // Appending in place to a block with room.
  QeString b;
  b.writableBuffer(10);
  b.commitBuffer(0);
  // Taken once the room for 10 units exists: three more fit, so the pointer must not move.
  const char16_t* before = b.c_str();
  b += u"abc";
  EXPECT_EQ(b.c_str(), before);
  EXPECT_EQ(text(b), u"abc");
}

TEST(ValuesString, InsertDeleteRemoveReplace)
{
  QeString s(u"held");
  // insert and deleteChars return the new length, here 4 + 7 = 11. Positions are clamped: -5
  // inserts at the front and 100 at the end.
  EXPECT_EQ(s.insert(2, u"llo wor"), 11);
  EXPECT_EQ(text(s), u"hello world");
  EXPECT_EQ(s.insert(-5, u'>'), 12);
  EXPECT_EQ(s.insert(100, u'<'), 13);
  EXPECT_EQ(text(s), u">hello world<");
  EXPECT_EQ(s.insert(3, static_cast<const char16_t*>(nullptr)), 13);
  EXPECT_EQ(s.deleteChars(0), 12);
  // Just two characters remain from index 10, so the count of 100 is cut down and 10 are left.
  EXPECT_EQ(s.deleteChars(10, 100), 10);
  EXPECT_EQ(s.deleteChars(20, 1), 10);
  EXPECT_EQ(s.deleteChars(-2, 0), 10);
  EXPECT_EQ(text(s), u"hello worl");
  // The return value counts changed characters, so replacing a character by itself gives 0.
  EXPECT_EQ(s.replace(u'l', u'L'), 3);
  EXPECT_EQ(s.replace(u'L', u'L'), 0);
  EXPECT_EQ(text(s), u"heLLo worL");
  EXPECT_EQ(s.remove(u'L'), 3);
  EXPECT_EQ(text(s), u"heo wor");
  s.setCharAt(0, u'H');
  EXPECT_EQ(text(s), u"Heo wor");

  // Matches are taken from left to right without overlap, so "aaaa" holds "aa" twice. A null
  // replacement deletes like an empty one, and an empty pattern matches nothing.
  struct Case
  {
    const char16_t* input;
    const char16_t* pattern;
    const char16_t* replacement;
    const char16_t* expected;
    int count;
  } cases[] = {
    {u"aaaa", u"aa", u"b", u"bb", 2},
    {u"aba", u"a", u"", u"b", 2},
    {u"aba", u"a", nullptr, u"b", 2},
    {u"abc", u"", u"x", u"abc", 0},
    {u"abc", u"x", u"y", u"abc", 0},
    {u"a.b.c", u".", u"::", u"a::b::c", 2},
  };
  for (const Case& c : cases)
  {
    QeString t(c.input);
    // Shares the block of t, so a replacement written in place would show up here.
    QeString keep(t);
    EXPECT_EQ(t.replace(c.pattern, c.replacement), c.count) << std::string(c.input, c.input + 1);
    EXPECT_EQ(text(t), c.expected);
    EXPECT_EQ(keep.compare(c.input), 0);
  }
  // Pattern taken from the string itself.
  QeString self(u"xyx");
  // The pattern points at the last x of the text being changed. It must stay readable until both
  // matches are replaced, or the second x would be missed.
  EXPECT_EQ(self.replace(self.c_str() + 2, u"z"), 2);
  EXPECT_EQ(text(self), u"zyz");
}

TEST(ValuesString, Trim)
{
  QeString s(u"  \tabc \t ");
  QeString copy(s);
  // Without an argument just blanks go, so the tab stops the trimming on either side.
  s.trimLeft();
  EXPECT_EQ(text(s), u"\tabc \t ");
  s.trimRight();
  EXPECT_EQ(text(s), u"\tabc \t");
  s.trimLeft(u'\t').trimRight(u"\t ");
  EXPECT_EQ(text(s), u"abc");
  // A null or empty set of characters trims nothing.
  s.trimLeft(static_cast<const char16_t*>(nullptr));
  s.trimLeft(u"");
  EXPECT_EQ(text(s), u"abc");
  EXPECT_EQ(text(copy), u"  \tabc \t ");
  QeString spaces(u"   ");
  spaces.trimLeft();
  EXPECT_TRUE(spaces.isEmpty());
}

TEST(ValuesString, EightBitTwin)
{
  // A string made from bytes keeps just those at first. Asking for the 8-bit text or isEmpty
  // leaves it so, while length() needs UTF-16 and makes the conversion, after which both forms are
  // held.
  QeString s("abc", 30);
  EXPECT_EQ(s.data()->unicodeBuffer, nullptr);
  EXPECT_TRUE(s.hasOnlyNarrowText());
  EXPECT_FALSE(s.isEmpty());
  const char* bytes = s;
  EXPECT_STREQ(bytes, "abc");
  EXPECT_TRUE(s.hasOnlyNarrowText()); // the 8-bit form needs no UTF-16 one
  EXPECT_EQ(s.length(), 3);
  EXPECT_FALSE(s.hasOnlyNarrowText());
  EXPECT_FALSE(QeString(u"abc").hasOnlyNarrowText());
  EXPECT_FALSE(QeString().hasOnlyNarrowText());
  EXPECT_EQ(text(s), u"abc");
  EXPECT_EQ(static_cast<const char*>(s), bytes); // kept, not converted again

  QeString latin("\xe9t\xe9", 30);
  EXPECT_EQ(text(latin), u"\u00e9t\u00e9");
  QeString utf8("\xc3\xa9t\xc3\xa9"); // the application's 8-bit text is UTF-8
  EXPECT_EQ(text(utf8), u"\u00e9t\u00e9");
  // Counts bytes, not characters: each accented letter takes two in UTF-8, so three characters
  // give 5.
  EXPECT_EQ(utf8.ansiLength(), 5);
  QeString wide(u"\u00e9\u20ac");
  EXPECT_STREQ(static_cast<const char*>(wide), "\xc3\xa9\xe2\x82\xac");
  EXPECT_EQ(wide.ansiLength(), 5);
  EXPECT_EQ(wide.toUtf8(), "\xc3\xa9\xe2\x82\xac");
  // A character beyond 0xFFFF becomes a surrogate pair, two units of UTF-16.
  EXPECT_EQ(text(QeString::fromUtf8("\xf0\x9f\x98\x80")), u"\U0001F600");

  // A change drops the twin.
  wide += u"x";
  EXPECT_EQ(wide.data()->ansiString, nullptr);
  EXPECT_STREQ(static_cast<const char*>(wide), "\xc3\xa9\xe2\x82\xacx");

  QeAnsiString ansi = QeAnsiString::withCodePage("caf\xe9", 30);
  QeString fromAnsi(ansi);
  EXPECT_EQ(text(fromAnsi), u"caf\u00e9");
  QeString assigned;
  assigned = ansi;
  EXPECT_EQ(text(assigned), u"caf\u00e9");
  assigned = "plain";
  EXPECT_EQ(text(assigned), u"plain");
  QeString counted("abcdef", 3, 30);
  EXPECT_EQ(text(counted), u"abc");
  EXPECT_TRUE(QeString(static_cast<const char*>(nullptr), 30).isEmpty());
}

constinit QeStaticString g_constant(u"*Model_Space"); // built at compile time

TEST(ValuesString, StaticStrings)
{
  EXPECT_EQ(g_constant.data()->nRefs, -2);
  EXPECT_EQ(text(g_constant), u"*Model_Space");
  // The copy gets a block of its own, so changing it below cannot touch the constant.
  QeString copy(g_constant);
  EXPECT_FALSE(copy.sharesBlockWith(g_constant));
  EXPECT_EQ(text(copy), u"*Model_Space");
  QeString assigned;
  assigned = g_constant;
  EXPECT_EQ(text(assigned), u"*Model_Space");
  copy.toUpperInPlace();
  EXPECT_EQ(text(copy), u"*MODEL_SPACE");
  EXPECT_EQ(text(g_constant), u"*Model_Space");

  QeStaticString local(u"Literal");
  // Kept to show that the upper-casing moves the text to a new block first: the static string
  // points straight at the literal, which must not be written to.
  const char16_t* literal = local.c_str();
  local.toUpperInPlace();
  EXPECT_EQ(text(local), u"LITERAL");
  EXPECT_EQ(std::u16string(literal), u"Literal");
  QeStaticString other(u"abc");
  other = u"def"; // re-pointed, not copied
  EXPECT_EQ(other.data()->nRefs, -2);
  EXPECT_EQ(text(other), u"def");
  EXPECT_STREQ(static_cast<const char*>(other), "def");
  // Appending gives the string text of its own in the same way.
  other += u"g";
  EXPECT_EQ(text(other), u"defg");
}

TEST(ValuesString, BufferAccess)
{
  QeString s(u"abc");
  QeString shared(s);
  // Asking for a writable buffer splits s from shared before any unit is written.
  char16_t* buf = s.writableBuffer(10);
  EXPECT_FALSE(s.sharesBlockWith(shared));
  EXPECT_GE(s.data()->nAllocLength, 10);
  // Overwrites the old terminator, so a new one is set by hand: commitBuffer without a length
  // measures the text up to it.
  buf[3] = u'd';
  buf[4] = 0;
  s.commitBuffer();
  EXPECT_EQ(text(s), u"abcd");
  // Takes effect at once: the length is 2 before any commit.
  buf = s.writableBufferOfLength(2);
  EXPECT_EQ(text(s), u"ab");
  s.commitBuffer(100); // clamped to the buffer
  EXPECT_LE(s.length(), s.data()->nAllocLength);
  EXPECT_EQ(text(shared), u"abc");
}

TEST(ValuesString, Format)
{
  QeString s;
  // %s and %ls take UTF-16 here and %S takes 8-bit text. %5.2f pads 3.14 to five characters, hence
  // the two blanks in the result.
  s.format(u"%s=%d [%ls] %S %5.2f%%", u"x", 42, u"w", "n", 3.14159);
  EXPECT_EQ(text(s), u"x=42 [w] n  3.14%");
  s.format(u"%.2f", 1e300);
  // 301 digits before the point, then the point and two decimals; the buffer has to grow to fit
  // them.
  EXPECT_EQ(s.length(), 301 + 3);
  EXPECT_EQ(s.left(4).compare(u"1000"), 0);
  s.format(u"%s", static_cast<const char16_t*>(nullptr));
  EXPECT_EQ(s.length(), 6);
  // 2^40 does not fit in 32 bits, so this fails if the argument is read as an int.
  s.format(u"%I64d", static_cast<long long>(1) << 40);
  EXPECT_EQ(text(s), u"1099511627776");
  // The string's own text as an argument.
  s = u"abc";
  // The argument points into the block being replaced, so the result must be complete before the
  // old text is released.
  s.format(u"<%s>", s.c_str());
  EXPECT_EQ(text(s), u"<abc>");
}

TEST(ValuesString, ToDoubleAndOrdering)
{
  EXPECT_DOUBLE_EQ(QeString(u"  -12.5e+2xyz").toDouble(), -1250.0);
  EXPECT_TRUE(QeString(u"a") < QeString(u"b"));
  // Folding puts a before B, although B is the smaller code unit.
  EXPECT_TRUE(QeLessNoCase()(QeString(u"a"), QeString(u"B")));
  // Equal strings in separate blocks must hash alike, so the hash has to come from the text and
  // not from the address.
  EXPECT_EQ(QeStringHash()(QeString(u"k")), QeStringHash()(QeString(u"k")));
}

TEST(ValuesString, MoveLeavesSourceEmpty)
{
  QeString a(u"moved");
  QeString b(std::move(a));
  EXPECT_EQ(text(b), u"moved");
  EXPECT_TRUE(a.isEmpty()); // NOLINT(bugprone-use-after-move)
  QeString c;
  c = std::move(b);
  EXPECT_EQ(text(c), u"moved");
  // Moving from a static string has to copy: the constant keeps its text for its other users.
  QeString fromStatic(std::move(g_constant));
  EXPECT_EQ(text(g_constant), u"*Model_Space");
  EXPECT_EQ(text(fromStatic), u"*Model_Space");
}
} // namespace

namespace
{
// Four threads take and drop references to one block 20000 times each. A lost update would leave a
// count other than 1 at the end, or free the block while it is in use.
TEST(ValuesString, CountsAreInterlockedAcrossThreads)
{
  QeString shared(u"shared text");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&shared] {
      for (int i = 0; i < 20000; ++i)
      {
        QeString copy(shared);
        QeString other;
        // Puts a third reference on the block for this pass; both locals drop theirs when the pass
        // ends.
        other = copy;
      }
    });
  // The count is meaningful just after the threads have ended, so they are joined before it is
  // read.
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(shared.data()->nRefs, 1);
}
} // namespace
