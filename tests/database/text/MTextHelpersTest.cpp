/*
 * Checks the paragraph code, number, attachment, box and escape helpers against fixed values, and
 * reads one written code back through the parser. Lengths in a paragraph code are multiples of a
 * unit, a quarter of the default tab interval, which withUnit sets. errorOf turns a thrown QeError
 * into a code to compare.
 */
#include "database/text/QeMTextFormat.h"
#include "database/text/QeMTextHelpers.h"

#include "kernel/QeError.h"

#include <gtest/gtest.h>

namespace
{
ParagraphProps withUnit(double u)
{
  ParagraphProps p;
  p.defaultTabInterval = 4.0 * u;
  return p;
}

// Takes a plain function pointer, so the lambdas passed in cannot capture. Exceptions other than
// QeError pass through.
QeResult errorOf(void (*f)())
{
  try
  {
    f();
  }
  catch (const QeError& e)
  {
    return e.code();
  }
  return eQeOk;
}
} // namespace

TEST(MTextHelpers, FormatParagraphCode)
{
  const double u = 2.5;
  ParagraphProps left = withUnit(u);
  left.leftIndent = 2 * u;
  // The indent of 5 over the unit 2.5 is written as 2; passing true drops the x after \p.
  EXPECT_EQ(formatParagraphCode(left, false), QeString(u"\\pxl2;"));
  EXPECT_EQ(formatParagraphCode(left, true), QeString(u"\\pl2;"));

  EXPECT_EQ(formatParagraphCode(withUnit(u), false), QeString());

  ParagraphProps right = withUnit(u);
  right.alignment = 3;
  right.alignmentSet = true;
  EXPECT_EQ(formatParagraphCode(right, false), QeString(u"\\pxqr;"));

  ParagraphProps spacing = withUnit(u);
  spacing.lineSpacingStyle = 3;
  spacing.lineSpacing = 1.5;
  spacing.lineSpacingSet = true;
  EXPECT_EQ(formatParagraphCode(spacing, false), QeString(u"\\pxsm1.5;"));

  ParagraphProps tabs = withUnit(u);
  tabs.tabStops.append(u);
  tabs.tabStops.append(2.5 * u);
  EXPECT_EQ(formatParagraphCode(tabs, false), QeString(u"\\pxt1,2.5;"));

  ParagraphProps all = withUnit(1.0);
  all.firstLineIndent = -1;
  all.rightIndent = 0.5;
  all.spaceBefore = 2;
  all.spaceAfter = 3;
  all.spacingSet = true;
  EXPECT_EQ(formatParagraphCode(all, false), QeString(u"\\pxi-1,r0.5,b2,a3;"));

  // Written codes read back to the same properties.
  ParagraphPropsArray paragraphs;
  std::u16string text = std::u16string(formatParagraphCode(all, false).view()) + u"x";
  QeMTextIterator it(text.c_str());
  TextPropsList fragments;
  TextPropsStack stack(1);
  stack.back().textHeight = 1.0; // the unit the code was written with
  parseMTextFragments(it, fragments, stack, paragraphs, false);
  EXPECT_DOUBLE_EQ(paragraphs[0].firstLineIndent, -1);
  EXPECT_DOUBLE_EQ(paragraphs[0].spaceAfter, 3);

  // No initial height: lengths are written as they are instead of infinities.
  ParagraphProps noUnit;
  noUnit.leftIndent = 2;
  EXPECT_EQ(formatParagraphCode(noUnit, false), QeString(u"\\pxl2;"));
}

TEST(MTextHelpers, TrimNumberText)
{
  // Behind a decimal point trailing zeros go, a bare point too, and a comma is added; text without
  // a point stays unchanged.
  EXPECT_EQ(trimNumberText(QeString(u"2.000000")), QeString(u"2,"));
  EXPECT_EQ(trimNumberText(QeString(u"0.250000")), QeString(u"0.25,"));
  EXPECT_EQ(trimNumberText(QeString(u"12")), QeString(u"12"));
  EXPECT_EQ(trimNumberText(QeString(u"100.0")), QeString(u"100,"));
  EXPECT_EQ(paragraphCodeString(), QeString(u"\\p"));
  EXPECT_EQ(paragraphBreakString(), QeString(u"\\P"));
}

TEST(MTextHelpers, AttachmentModes)
{
  // Attachments 1 to 9 run in rows of three from the top left. The mode picks the row (3 top, 2
  // middle, 1 bottom) and the column stays: 5 with mode 1 gives 8. Attachment 0 counts as 1.
  EXPECT_EQ(attachmentWithVerticalMode(3, 2), 6);
  EXPECT_EQ(attachmentWithVerticalMode(5, 1), 8);
  EXPECT_EQ(attachmentWithVerticalMode(0, 3), 1);
  // Here the row stays and modes 0 to 2 pick the column, so 9 with mode 1 gives 8.
  EXPECT_EQ(attachmentWithHorizontalMode(9, 1), 8);
  EXPECT_EQ(attachmentWithHorizontalMode(0, 1), 2);
  EXPECT_EQ(attachmentWithHorizontalMode(5, 0), 4);
  EXPECT_EQ(errorOf([] { attachmentWithVerticalMode(3, 0); }), eQeNotApplicable);
  EXPECT_EQ(errorOf([] { attachmentWithHorizontalMode(3, 3); }), eQeNotApplicable);
}

TEST(MTextHelpers, CornerBox)
{
  QeGePoint3dArray points;
  points.setLogicalLength(4);
  cornerBox(4, 2, QeGePoint3d(10, 10, 0), 5, points);
  // Corners come top left, top right, bottom left, bottom right. Attachment 5 centres the 4 by 2
  // box: x from 8 to 12, y from 9 to 11.
  EXPECT_EQ(points[0], QeGePoint3d(8, 11, 0));
  EXPECT_EQ(points[1], QeGePoint3d(12, 11, 0));
  EXPECT_EQ(points[2], QeGePoint3d(8, 9, 0));
  EXPECT_EQ(points[3], QeGePoint3d(12, 9, 0));
  // 42 is no attachment and acts as 1, the top left corner; z comes from the point.
  cornerBox(4, 2, QeGePoint3d(10, 10, 1), 42, points);
  EXPECT_EQ(points[3], QeGePoint3d(14, 8, 1));
  cornerBox(4, 2, QeGePoint3d(0, 0, 0), 9, points);
  EXPECT_EQ(points[0], QeGePoint3d(-4, 2, 0));
  EXPECT_EQ(errorOf([] {
              QeGePoint3dArray few;
              few.setLogicalLength(3);
              cornerBox(1, 1, QeGePoint3d(), 1, few);
            }),
            eQeInvalidIndex);
}

TEST(MTextHelpers, UnicodeEscape)
{
  uint16_t v = 0;
  EXPECT_TRUE(parseUnicodeEscape(u"\\U+4e2Dx", v));
  EXPECT_EQ(v, 0x4E2D);
  EXPECT_TRUE(isUnicodeEscape(u"\\u+0041"));
  EXPECT_FALSE(isUnicodeEscape(u"\\U+41"));
  EXPECT_FALSE(isUnicodeEscape(u"\\U-0041"));
  EXPECT_FALSE(isUnicodeEscape(u"\\U+00G1"));
  EXPECT_FALSE(isUnicodeEscape(nullptr));
  // An escape takes 7 characters (backslash, U, plus, four digits), so a limit of 6 cuts it short.
  EXPECT_FALSE(isUnicodeEscape(u"\\U+0041", 6));
  EXPECT_TRUE(isUnicodeEscape(u"\\U+0041", 7));
}
