// The text iterator the database hands out: characters of a shape font
// and its big font in order, with the decoration in force at each, and the
// fonts and text held for the iterator's life.

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "../../fonts/shx_fixtures.h"
#include "database/text/QeDbTextIteratorObject.h"
#include "fonts/QeShxFont.h"

namespace {

// Made directly over the fonts, or by the factory from a style whose fonts
// are the shape font and its big font: the same walk either way.
TEST(TextIteratorObject, WalksAShapeFontWithItsBigFontAndKeepsWhatItWalks) {
  const bool ownShx = !QeShxFont::desc();
  if (ownShx) qeShxFontInitClasses();
  // A lead and trail byte pair, an underlined run with a sign, a plain end.
  std::u16string text = u"xx%%uA%%d";
  text[0] = 0x81;
  text[1] = 0x5C;
  text += u"%%uB";
  for (const bool byFactory : {false, true}) {
    SCOPED_TRACE(byFactory ? "by the factory" : "directly");
    QeStyleFonts fonts;
    fonts.font =
        loadShxFont(makeShapeFile("AutoCAD-86 shapes 1.1", {{0, "m", {10, 2, 0}}, {'A', "A", {0x44, 0x4C}}}));
    fonts.bigFont = loadShxFont(makeBigFont({{0x81, 0x9F}}, {{0, "big", {8, 8, 0, 0, 0}}, {0x815C, "", {0x40}}}));
    ASSERT_TRUE(fonts.font && fonts.bigFont);
    QeDbTextIteratorImplPtr it;
    {
      QeString held(text.c_str());
      if (byFactory) {
        QeGiTextStyle style;
        style.fileName = QeString(u"main.shx");
        style.bigFontFileName = QeString(u"big.shx");
        style.loadedFont = fonts.font;
        style.loadedBigFont = fonts.bigFont;
        style.setFontsLoaded(true);
        it = newTextIteratorObject(held.c_str(), -1, false, 0, style);
      } else {
        it = QeRxObjectImpl<QeDbTextIteratorImpl>::createObject(held, -1, false, 0, fonts);
      }
    }
    ASSERT_TRUE(it);
    struct Step {
      char16_t code;
      bool bigFont;
      bool underline;
      int position;
    };
    const char16_t degree = qeDegreeChar(fonts.font.get());
    fonts = QeStyleFonts();  // the iterator holds its own
    const Step expected[] = {{0x815C, true, false, 2},
                             {u'A', false, true, 6},
                             {degree, false, true, 9},
                             {u'B', false, false, 13},
                             {0, false, false, 13}};
    for (const Step& step : expected) {
      SCOPED_TRACE(static_cast<int>(step.code));
      EXPECT_EQ(it->nextChar(), step.code);
      EXPECT_EQ(it->inBigFont(), step.bigFont);
      EXPECT_EQ((it->currentProperties().flags & QeTextProperties::kUnderline) != 0, step.underline);
      EXPECT_EQ(it->currentPosition(), step.position);
    }
  }
  if (ownShx) qeShxFontUninitClasses();
}

TEST(TextIteratorObject, TheLengthBoundsTheWalkAndNoFontsStillWalk) {
  QeGiTextStyle style;
  QeDbTextIteratorImplPtr it = newTextIteratorObject(u"abc%%d", 2, false, 0, style);
  ASSERT_TRUE(it);
  EXPECT_EQ(it->nextChar(), u'a');
  EXPECT_EQ(it->nextChar(), u'b');
  EXPECT_EQ(it->nextChar(), 0);
  EXPECT_EQ(it->currentPosition(), 2);
  QeDbTextIteratorImplPtr raw = newTextIteratorObject(u"%%d", -1, true, 0, style);
  EXPECT_EQ(raw->nextChar(), u'%');
}

// A length bounds a buffer that holds no NUL: nothing past it is read. The
// buffer ends where a page no one may read begins.
TEST(TextIteratorObject, ALengthReadsNoFurtherThanItsBuffer) {
  const long page = sysconf(_SC_PAGESIZE);
  void* area = mmap(nullptr, static_cast<std::size_t>(2 * page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                    -1, 0);
  ASSERT_NE(area, MAP_FAILED);
  ASSERT_EQ(mprotect(static_cast<char*>(area) + page, static_cast<std::size_t>(page), PROT_NONE), 0);
  auto* buffer = reinterpret_cast<char16_t*>(static_cast<char*>(area) + page) - 3;
  buffer[0] = u'a';
  buffer[1] = u'b';
  buffer[2] = u'c';
  QeGiTextStyle style;
  QeDbTextIteratorImplPtr it = newTextIteratorObject(buffer, 3, false, 0, style);
  ASSERT_TRUE(it);
  std::u16string walked;
  for (char16_t ch = it->nextChar(); ch != 0; ch = it->nextChar()) walked += ch;
  EXPECT_EQ(walked, u"abc");
  // A NUL inside the length still ends the text.
  buffer[1] = 0;
  it = newTextIteratorObject(buffer, 3, false, 0, style);
  EXPECT_EQ(it->nextChar(), u'a');
  EXPECT_EQ(it->nextChar(), 0);
  it = nullptr;
  munmap(area, static_cast<std::size_t>(2 * page));
}

}  // namespace
