// The conversions of formatted text given the governing style by its id:
// the style's big font decides the code page of the text, and an id that
// does not open as a text style stands for the database's first one.

#include "tests/database/text/MTextTestSupport.h"

#include "database/tables/QeDbTextStyleTableRecord.h"
#include "database/text/QeMTextCodePage.h"

#include <string>

TEST_F(MTextTest, ConversionsTakeTheBigFontOfTheStyleOrOfTheFirstStyle)
{
  qedbTextStyle(hold(standard.openObjectOrThrow(QeDb::kForWrite)))->setBigFontFileName(QeString(u"bigfont.shx"));
  held.clear();
  const QeString japanese(u"\\H2;\u65E5\u672C");
  const std::string inBigFont = "\\H2;\x93\xFA\x96\x7B";
  struct Case
  {
    const char* what;
    QeDbObjectId style;
    bool bigFont;
  } cases[] = {
      {"the style's own", standard, true},
      {"a style without a big font", notes, false},
      {"no style", QeDbObjectId(), true},
      {"a linetype where the style belongs", continuous, true},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    const QeAnsiString ansi = mtextToAnsiString(japanese, c.style, db.get());
    if (c.bigFont)
      EXPECT_EQ(std::string(ansi.view()), inBigFont);
    else
      EXPECT_EQ(std::string(ansi.view()), "\\H2;\\U+65E5\\U+672C");
    const QeString back = mtextFromAnsiString(QeString("\x93\xFA", 2, ansi.codePageId()),
                                              db.get(), c.style);
    EXPECT_EQ(back == QeString(u"\u65E5"), c.bigFont) << back.toUtf8();
  }
}
