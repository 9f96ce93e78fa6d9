// Multiline text layout: fragments measured, grouped into words, broken
// into lines, the lines spaced and placed for the attachment, in one column
// or several, then carried into world coordinates.
//
// Words and runs refer to fragments by index into a vector that the
// missing-glyph split appends to, so growing it never leaves one dangling.

#include "database/text/QeMTextLayoutEngine.h"

#include "database/text/QeMTextHelpers.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGeTol.h"
#include "geometry/QeGeVector3d.h"

#include <algorithm>
#include <cmath>

namespace
{
// Turns formatted contents into positioned MTextFragment records. Parsing fills the fragment
// vector in Layout; buildParagraphs measures fragments through QeMTextMeasure, gathers them into
// words and breaks these into lines. The entry functions then walk the lines twice: computeSpacing
// gives a line its advance from the line before it, and a Placer afterwards steps down by those
// advances and appends the output, so spacing has to be complete before placement starts. toWorld
// runs last, over the newly appended records. Vertical text shares the parsing and measuring but
// builds its own lines, and flattenParagraphs writes contents text instead of fragments.
constexpr double kTol = 1e-10;
// Not equal to u' ', so it neither ends a word nor counts as a trailing blank: text joined by it
// stays on one line.
constexpr char16_t kNoBreakSpace = 0x00A0;
constexpr char16_t kIdeographicSpace = 0x3000;
// Placeholder of an escaped backslash while "\~" is turned into a no-break
// space; it cannot occur in contents.
constexpr char16_t kProtect1 = 0xFFFE;
// Second half of the pair. A backslash is restored only where kProtect1 is directly followed by
// this character, so either one alone passes unchanged.
constexpr char16_t kProtect2 = 0xEFFE;

using Style = QeMTextStyleState;

// One parsed piece together with its metrics. A stack keeps str empty and holds its halves in top
// and bottom. The metrics belong to the current string and style, so whoever changes str has to
// measure again before reading them.
struct Frag
{
  TextProps p;
  std::u16string str;
  std::u16string top, bottom;
  // advance is how far the fragment moves the pen and trailingSpace the part of it that belongs to
  // closing blanks, which may hang over the margin. endX is the pen's final x, but in vertical
  // text it holds the pen's final y instead.
  double advance = 0, boxHeight = 0, inkWidth = 0, lineHeight = 0, trailingSpace = 0, endX = 0;
  // Vertical text: where the ink begins across the column, from the pen.
  double verticalStart = 0;
  // Extents relative to the fragment's own origin on the baseline: negative y lies below the
  // baseline, negative x left of the pen's start.
  QeGePoint3d extMin, extMax;
  double stackTopInk = 0, stackBottomInk = 0, stackTopAdvance = 0, stackBottomAdvance = 0;
  double stackWidth = 0, stackHeight = 0, stackTopHeight = 0, stackBottomHeight = 0;
  double stackTopMinX = 0, stackBottomMinX = 0, stackTopMaxX = 0, stackAlignOffset = 0;
  // Ends of the decoration lines, relative to the fragment's origin. A strike has no range of its
  // own and uses that of the underline.
  double underlineStartX = 0, underlineEndX = 0, overlineStartX = 0, overlineEndX = 0;
  // How far obliqued decorated text leans out to the left (negative) and right.
  double obliqueLeft = 0, obliqueRight = 0;
  // Position of the stop on the line's own scale, where zero is the line's start without its
  // indent. placeLine adds the line's origin to get a drawing coordinate.
  double tabStop = 0;
  bool shape = false;

  double h() const { return p.textHeight; }
  // False for tabs and pure breaks, whose strings are empty; the word and line builders use this
  // to tell text from control fragments.
  bool content() const { return p.stacked ? (!top.empty() || !bottom.empty()) : !str.empty(); }
  bool startsBlank() const { return !str.empty() && str.front() == u' '; }
  bool endsBlank() const { return !str.empty() && str.back() == u' '; }
  // Shape fonts report ink left of the origin, TrueType does not: an extMin.x of -0.2 gives -0.2
  // for a shape font and 0 for TrueType, while 0.3 gives 0.3 for both.
  double leftBearing() const { return p.stacked ? 0.0 : ((shape || extMin.x >= 0.0) ? extMin.x : 0.0); }
};

// A fragment may be measured several times as its string grows or is cut, and measurePlain returns
// early on empty text, so stale values have to be cleared first. The stack fields are not touched
// here.
void resetMetrics(Frag& f)
{
  f.advance = f.boxHeight = f.inkWidth = f.lineHeight = f.trailingSpace = f.endX = f.verticalStart = 0.0;
  f.extMin = f.extMax = QeGePoint3d();
  f.underlineStartX = f.underlineEndX = f.overlineStartX = f.overlineEndX = 0.0;
  f.obliqueLeft = f.obliqueRight = 0.0;
}

void addDecorationExtents(QeMTextMeasure& m, Frag& f)
{
  const bool under = f.p.flag(Style::kUnderlined), over = f.p.flag(Style::kOverlined),
             strike = f.p.flag(Style::kStriked);
  // Undecorated text leaves here with both overhangs at zero, so an obliqued TrueType fragment has
  // a wider advance only when it carries a decoration.
  if (f.p.flag(Style::kVertical) || !(under || over || strike))
    return;
  const double a = f.p.obliquingAngle;
  const double t = std::fabs(a) > kTol ? std::tan(a) * f.h() : 0.0;
  if (std::fabs(a) > kTol)
  {
    if (t < 0.0)
      f.obliqueLeft = t;
    else
      f.obliqueRight = f.shape ? std::max(f.extMax.x - f.endX, 0.0) : t;
    if (!f.shape)
      f.advance += std::fabs(t);
  }
  // A shape font's line runs from the ink's left edge, or the origin if that is further left, to
  // the pen's end. For TrueType the start follows the slant at the line's own height: at tan 0.268
  // a line at y = -0.6 starts at -0.161.
  auto range = [&](double pos, double& from, double& to) {
    if (f.shape)
      from = std::min(f.extMin.x, 0.0), to = f.endX;
    else
    {
      from = std::fabs(a) > kTol ? std::tan(a) * pos : 0.0;
      to = from + std::max(f.extMax.x, f.endX);
    }
  };
  if (under || strike)
    range(m.underlinePosition(f.p), f.underlineStartX, f.underlineEndX);
  if (over)
    range(m.overlinePosition(f.p), f.overlineStartX, f.overlineEndX);
}

// Where a blank-ended text's visible characters stop.
size_t visibleLength(const std::u16string& s)
{
  size_t keep = s.size();
  while (keep > 0 && s[keep - 1] == u' ')
    --keep;
  return keep;
}

// The cells a vertical text takes: where its pen went, up or down, and
// for a face that has no pen-up moves to count its ink with the pen's
// start and end, so that blanks and the gaps between characters count
// (text without ink has its box at the origin).
void verticalCells(QeMTextMeasure& m, const Style& style, std::u16string_view text, QeMTextMeasure::Extents& e,
                   QeGePoint3d& from, QeGePoint3d& to)
{
  // Example: a pen that goes from 0 down to -5 with ink between -0.5 and -4.2 gives a box from -5
  // to 0, so the length is 5 and not 3.7. The raw extents go back in e because the caller also
  // needs the pen's end.
  e = m.extents(style, text, false, true);
  from = QeGePoint3d(std::min({e.min.x, 0.0, e.end.x}), std::min({e.min.y, 0.0, e.end.y}), 0.0);
  to = QeGePoint3d(std::max({e.max.x, 0.0, e.end.x}), std::max({e.max.y, 0.0, e.end.y}), 0.0);
}

// A column of characters: the advance runs down it, the box height is the
// width of its cells, and the ink width is how far down the ink reaches
// (shape fonts) or how tall it is (TrueType, which runs across).
void measureVerticalPlain(QeMTextMeasure& m, Frag& f)
{
  // Vertical text carries no underline or overline.
  f.p.setFlag(Style::kUnderlined, false);
  f.p.setFlag(Style::kOverlined, false);
  QeMTextMeasure::Extents e;
  verticalCells(m, f.p, f.str, e, f.extMin, f.extMax);
  // Here endX is a y value, negative when the pen ran down; layoutVertical adds it to its running
  // y to reach the next fragment.
  f.endX = e.end.y;
  f.advance = f.extMax.y - f.extMin.y;
  f.boxHeight = f.extMax.x - f.extMin.x;
  const QeMTextMeasure::Extents a = m.extents(f.p, f.str);
  const QeGePoint3d inkMin = a.ink ? a.min : QeGePoint3d(), inkMax = a.ink ? a.max : QeGePoint3d();
  // layoutVertical subtracts this from the line's x, so that the ink and not the pen begins at the
  // line's left edge.
  f.verticalStart = inkMin.x;
  f.lineHeight = inkMax.x - inkMin.x;
  if (f.shape)
  {
    // Counted from the pen's start and not from the ink's top, so a gap above the first character
    // belongs to the length.
    f.inkWidth = -inkMin.y;
    // With a no-break space in the text the full width of the cells counts across the column, in
    // place of the ink's width.
    if (f.str.find(kNoBreakSpace) != std::u16string::npos)
      f.lineHeight = f.boxHeight;
  }
  else
  {
    f.inkWidth = inkMax.y - inkMin.y;
    f.lineHeight = e.end.x;
  }
  // The trailing length is the whole length less that of the cells up to the last visible
  // character. Text made only of blanks is trailing throughout.
  const size_t keep = visibleLength(f.str);
  if (keep == 0)
    f.trailingSpace = f.advance;
  else if (keep < f.str.size())
  {
    QeGePoint3d from, to;
    QeMTextMeasure::Extents t;
    verticalCells(m, f.p, std::u16string_view(f.str).substr(0, keep), t, from, to);
    f.trailingSpace = f.advance - (to.y - from.y);
  }
}

// Measures f.str in f's own style and overwrites the earlier metrics. Empty text, which includes
// tabs and breaks, keeps all-zero metrics; a tab gets its width later, when its place on the line
// is known. The order inside matters: decorations are added after the extents and the trailing
// space they build on.
void measurePlain(QeMTextMeasure& m, Frag& f)
{
  resetMetrics(f);
  f.shape = m.isShapeFont(f.p);
  if (f.str.empty())
    return;
  if (f.p.flag(Style::kVertical))
  {
    measureVerticalPlain(m, f);
    return;
  }
  const double h = f.h();
  // The height a fragment gives its line is that of the cells its pen went
  // through, pen-up moves of a shape font included.
  const QeMTextMeasure::Extents e = m.extents(f.p, f.str, !f.shape, true);
  f.extMin = e.min;
  f.extMax = e.max;
  f.endX = e.end.x;
  // Ink may reach past the pen, and the next fragment must clear it: a pen ending at 4.0 with ink
  // up to 4.2 gives an advance of 4.2.
  f.advance = std::max(e.end.x, e.max.x);
  // An overline claims room up to 1.2 text heights, so text of height 2.5 reaches at least 3.0
  // above the baseline. That enters the line's ascent and, under the at-least rule, pushes the
  // line down.
  if (f.p.flag(Style::kOverlined))
    f.extMax.y = std::max(f.extMax.y, 1.2 * h);
  if (f.p.flag(Style::kUnderlined))
    f.extMin.y = std::min(f.extMin.y, m.underlinePosition(f.p));
  f.boxHeight = f.lineHeight = f.extMax.y - f.extMin.y;
  if (f.shape)
  {
    // Across, a shape font's text spans its ink; a leading blank and a
    // closing ideographic space keep their cells (a CJK font's characters
    // fill theirs).
    const QeMTextMeasure::Extents a = m.extents(f.p, f.str);
    // These tests replace the pen-based extents by those of the ink, end by end, so a fragment may
    // keep its cell on the left and span its ink on the right.
    if (f.str.front() != u' ')
      f.extMin.x = a.ink ? a.min.x : 0.0;
    if (f.str.back() != kIdeographicSpace)
      f.extMax.x = a.ink ? a.max.x : 0.0;
    f.endX = f.advance = std::max(f.extMax.x, f.endX);
  }
  else
  {
    // TrueType text that reaches over the text height while lying wholly above a third of it
    // counts as one text height. With h = 3, extents from 2.2 to 3.4 become a top and a line
    // height of 3, so raised marks do not make the line taller.
    if (f.extMax.y > h && f.extMin.y > h / 3.0)
      f.extMax.y = h, f.lineHeight = h;
    if (f.str.front() == kIdeographicSpace)
      f.extMax.x = 0.0;
  }
  if (f.str.front() == kNoBreakSpace)
    f.extMin.x = 0.0;
  f.inkWidth = f.extMax.x - f.extMin.x;
  // Trailing blanks count in the advance but not in the ink.
  const size_t keep = visibleLength(f.str);
  // With the whole advance marked as trailing, measureWord finds no visible width, and the line
  // breaker leaves such a word on the line it follows.
  if (keep == 0)
    f.trailingSpace = f.advance;
  else if (keep < f.str.size())
  {
    // Measures the text again without its closing blanks. With an advance of 5 and visible ink
    // from 0.2 to 4.1, the trailing space is 5 - 3.9 = 1.1.
    const QeMTextMeasure::Extents t = m.extents(f.p, std::u16string_view(f.str).substr(0, keep), !f.shape);
    f.extMax.x = t.max.x;
    f.trailingSpace = f.advance - (t.max.x - t.min.x);
  }
  addDecorationExtents(m, f);
  // Obliqued TrueType text is measured upright: where the upright ink
  // begins says nothing of the leaning glyphs, so the text starts at its
  // origin.
  if (!f.shape && std::fabs(f.p.obliquingAngle) > kTol)
    f.extMin.x = 0.0;
}

// Measures both halves as plain text in the stack's style and combines them. A '#' stack sets them
// side by side with a slash between; the other kinds set them one above the other. The distances
// assumed here are repeated in splitStack, which does the placing, so the two have to change
// together.
void measureStack(QeMTextMeasure& m, Frag& f)
{
  resetMetrics(f);
  f.shape = m.isShapeFont(f.p);
  const double h = f.h();
  Frag half;
  half.p = f.p;
  half.p.stacked = false;
  half.str = f.top;
  measurePlain(m, half);
  f.stackTopInk = half.inkWidth;
  f.stackTopAdvance = half.advance;
  f.stackTopHeight = half.boxHeight;
  f.stackTopMinX = half.extMin.x;
  f.stackTopMaxX = half.extMax.x;
  // The same Frag is measured again for the lower half just below, so the upper half's values have
  // to be copied out before that.
  const double topLeft = half.obliqueLeft, topRight = half.obliqueRight;
  half.str = f.bottom;
  measurePlain(m, half);
  f.stackBottomInk = half.inkWidth;
  f.stackBottomAdvance = half.advance;
  f.stackBottomHeight = half.boxHeight;
  f.stackBottomMinX = half.extMin.x;
  const double bottomMaxX = half.extMax.x, bottomEndX = half.endX;
  const double bottomLeft = half.obliqueLeft, bottomRight = half.obliqueRight;
  // The bare sum of the halves, which is the full height for a '#' stack. The other kinds add a
  // gap of a third of the text height at the end: two halves of 3 at h = 3 make 6 + 1 = 7.
  f.stackHeight = f.stackTopHeight + f.stackBottomHeight;
  const bool obliqued = std::fabs(f.p.obliquingAngle) > kTol;
  // How far the slant shifts a point one text height above the baseline; negative when the text
  // leans left. It stays zero for upright text.
  const double s = obliqued ? std::tan(f.p.obliquingAngle) * h : 0.0;
  // The maximum x of a half measured upright.
  auto uprightMaxMin = [&](const std::u16string& text) {
    Frag upright;
    upright.p = half.p;
    upright.p.obliquingAngle = 0.0;
    upright.str = text;
    measurePlain(m, upright);
    return std::make_pair(upright.extMax.x, upright.extMin.x);
  };
  if (f.p.stackKind == u'#')
  {
    // Upright halves just add up. The obliqued cases below work out the advance again from the
    // ink, with the h / 3.0 gap that splitStack leaves for the slash.
    f.stackWidth = f.inkWidth = f.stackTopAdvance + f.stackBottomInk;
    f.advance = f.stackBottomAdvance + f.stackTopAdvance;
    if (obliqued)
    {
      const double d = s < 0.0 ? uprightMaxMin(f.bottom).first - bottomMaxX : 0.0;
      if (f.shape)
        f.advance = (s < 0.0 ? bottomEndX - f.stackBottomMinX - s - d : bottomMaxX - f.stackBottomMinX) +
                    (f.stackTopMaxX - f.stackTopMinX + h / 3.0);
      else
      {
        f.stackTopMinX += topLeft;
        f.stackBottomMinX += bottomLeft;
        if (s < 0.0)
          f.advance = (f.stackTopMaxX - f.stackTopMinX) + h / 3.0 + (bottomMaxX - f.stackBottomMinX) + h * 1.4 / 3.0;
        else
        {
          f.stackTopMaxX += s;
          f.advance = (f.stackTopMaxX - f.stackTopMinX) + h / 3.0 + (s + bottomMaxX - f.stackBottomMinX) +
                      h * 1.4 / 12.0;
        }
      }
    }
    f.extMax.x = f.advance;
  }
  else
  {
    double extra = 0.0, aligned = 0.0;
    const char16_t align = f.p.stackAlignChar;
    // Only the first occurrence of the align character in each half counts. If either half lacks
    // it, no shift is made and both halves keep their common start.
    const size_t ta = align ? f.top.find(align) : std::u16string::npos;
    const size_t ba = align ? f.bottom.find(align) : std::u16string::npos;
    if (ta != std::u16string::npos && ba != std::u16string::npos)
    {
      // Widths up to and including the align character. With prefixes of 2 and 3 and both halves 4
      // wide, the offset is -1, the aligned width is 3 + max(1, 2) = 5 and extra is 1; splitStack
      // then moves the upper half right by 1.
      const double upper = m.extents(f.p, std::u16string_view(f.top).substr(0, ta + 1)).end.x;
      const double lower = m.extents(f.p, std::u16string_view(f.bottom).substr(0, ba + 1)).end.x;
      f.stackAlignOffset = upper - lower;
      if (std::fabs(f.stackAlignOffset) > kTol)
      {
        aligned = std::max(upper, lower) +
                  std::max(f.stackBottomAdvance - lower, f.stackTopAdvance - upper);
        extra = std::max(aligned - std::max(f.stackBottomAdvance, f.stackTopAdvance), 0.0);
      }
    }
    f.stackWidth = f.inkWidth = std::max(f.stackTopInk, f.stackBottomInk);
    f.extMax.x = std::max(bottomMaxX, f.stackTopMaxX);
    const bool topWider = f.stackTopAdvance >= f.stackBottomAdvance;
    // The bearing taken off is that of the wider half, since splitStack shifts a half left by its
    // own bearing when placing it.
    f.advance = std::max(f.stackBottomAdvance, f.stackTopAdvance) - (topWider ? f.stackTopMinX : f.stackBottomMinX);
    if (obliqued && f.shape)
    {
      const double widerMaxX = topWider ? f.stackTopMaxX : bottomMaxX;
      const auto [uprightMax, uprightMin] = uprightMaxMin(topWider ? f.top : f.bottom);
      if (s < 0.0)
        f.advance = std::max(f.stackBottomAdvance, f.stackTopAdvance) + std::fabs(s) -
                    std::min(f.stackBottomMinX, f.stackTopMinX) - (uprightMax - widerMaxX);
      else
        f.advance = widerMaxX - uprightMin;
    }
    else if (obliqued)
    {
      // TrueType halves are measured upright: their overhangs lean them.
      f.stackTopInk += topRight - topLeft;
      f.stackBottomInk += bottomRight - bottomLeft;
      f.stackTopMinX += topLeft;
      f.stackBottomMinX += bottomLeft;
      f.stackWidth = f.inkWidth = std::max(f.stackTopInk, f.stackBottomInk);
      f.advance = f.inkWidth + std::fabs(s);
    }
    // Without an alignment shift aligned is zero and leaves the advance as it was.
    f.advance = std::max(aligned, f.advance);
    f.inkWidth += extra;
    f.extMax.x += extra;
    // The gap for the bar. splitStack keeps h / 6 on each side of the middle, which adds up to
    // this third.
    f.stackHeight += h / 3.0;
  }
  // A half that starts with a blank keeps that blank's width: clearing the bearing stops
  // splitStack from pulling the text left over it.
  if (!f.top.empty() && f.top.front() == u' ')
    f.stackTopMinX = 0.0;
  if (!f.bottom.empty() && f.bottom.front() == u' ')
    f.stackBottomMinX = 0.0;
  f.extMin.x = std::min(f.stackBottomMinX, f.stackTopMinX);
  // A stack's origin is its bottom left corner, so it extends from 0 up to its height and has no
  // part below the baseline.
  f.extMax.y = f.stackHeight;
  f.boxHeight = f.lineHeight = f.stackHeight;
  f.endX = f.advance;
}

void measureFragment(QeMTextMeasure& m, Frag& f)
{
  if (!f.p.stacked)
  {
    measurePlain(m, f);
    return;
  }
  // A stack in vertical text is measured upright and turned: it hangs in
  // the column by its height, as wide as its wider half.
  const bool vertical = f.p.flag(Style::kVertical);
  // The flag has to be off while the halves are measured, or measurePlain would take its vertical
  // branch. It is put back afterwards because the fragment still belongs to a vertical line.
  f.p.setFlag(Style::kVertical, false);
  measureStack(m, f);
  f.p.setFlag(Style::kVertical, vertical);
  if (!vertical)
    return;
  const double h = f.h(), S = f.stackHeight;
  // The offset from the stack's origin at which splitStack sets the lower half of an
  // over-and-under stack. Upper 4, lower 3 and h = 3 give S = 8 and k = 4 - 3.5 = 0.5; halves of
  // equal height give 0.
  const double k = S * 0.5 - (h / 6.0 + f.stackBottomHeight);
  f.boxHeight = std::max(f.stackTopAdvance, f.stackBottomAdvance);
  f.lineHeight = f.inkWidth;
  f.advance = f.inkWidth = k + S;
  f.extMax.x = f.boxHeight;
  f.endX = k - h * 0.5;
  f.trailingSpace = 0.0;
}

// ---------------------------------------------------------------------------
// Words, lines, paragraphs

struct Word
{
  // Indices into Layout::frags. A Word is used in two roles: as an unbreakable unit while lines
  // are filled, and as a run inside a Line, where neighbours of one format are regrouped by
  // addWord.
  std::vector<int> frags;
  // visibleWidth decides whether a word fits, advance how far it moves the pen. They differ by the
  // tail of the last fragment that is not a tab, so closing blanks never push a word to the next
  // line.
  double advance = 0, visibleWidth = 0, leftBearing = 0, firstHeight = 0, bearingCorrection = 0;
  int verticalAlignment = 0;
};

// The metrics gathered by addToMetrics plus the spacing computed later. advance is the drop from
// the previous baseline to this one, lowest is zero or negative, and width is trimmed once by
// adjustBearing after the line is complete.
struct Line
{
  double advance = 0, width = 0, lowest = 0, ascent = 0, leftBearing = 0, visibleEnd = 0, tallest = 0;
  // descentAllowance is the room a line leaves for its successor; the paragraph spacing styles 1
  // and 3 add it to the next line's advance.
  double largestText = 0, largestStack = 0, lastText = 0, trailing = 0, visibleWidth = 0, descentAllowance = 0;
  std::vector<Word> runs;
  int spacingStyleUsed = 0;
  int paragraphSpacingStyle = 0;
  // Set by the fragment added last, and makes layoutColumns open a new column at the line that
  // follows.
  bool columnBreakAfter = false;
  bool lastOfParagraph = false;
  // Marked in the first pass of layoutColumns and read in its placement pass, which then moves to
  // the next column origin.
  bool startsColumn = false;
};

struct Paragraph
{
  ParagraphProps props;
  std::vector<Line> lines;
};

struct Layout
{
  QeMTextMeasure& m;
  // The reference width and spacing are read through this. layoutColumns passes a copy whose
  // reference width is that of a column, so line breaking needs to know nothing about columns.
  const QeMTextRendererData& block;
  // Splitting long words and replacing glyphs append here, and that may move the elements. Code
  // that appends therefore works on a copied Frag and not on a reference into the vector.
  std::vector<Frag> frags;
  std::vector<Paragraph> paragraphs;
  std::vector<ParagraphProps> paragraphProps;
  // The next unused paragraph record. Records are taken one per paragraph in order, and paragraphs
  // beyond the last record get default properties.
  size_t nextProps = 0;
  // The parsed source the fragments' raw spans point into.
  std::u16string source;
};

// Sums up the word's fragments, which must be measured already. firstInLine selects which
// correction applies: a first word reports its left bearing, a later one how far its ink reaches
// left of the pen. Advances of 4 and 3 with a trailing space of 0.8 give an advance of 7 and a
// visible width of 6.2.
void measureWord(Layout& L, Word& w, bool firstInLine)
{
  w.advance = w.visibleWidth = w.leftBearing = w.firstHeight = w.bearingCorrection = 0.0;
  w.verticalAlignment = 0;
  if (w.frags.empty())
    return;
  for (int i : w.frags)
    w.advance += L.frags[size_t(i)].advance;
  w.visibleWidth = w.advance;
  for (auto it = w.frags.rbegin(); it != w.frags.rend(); ++it)
  {
    const Frag& f = L.frags[size_t(*it)];
    // Tabs at the end are passed over; the first other fragment found from the end settles the
    // tail and stops the search.
    if (f.p.tab)
      continue;
    const double tail = std::fabs(f.trailingSpace) > kTol ? f.trailingSpace : f.advance - f.extMax.x;
    if (f.content())
      w.visibleWidth -= tail;
    break;
  }
  const Frag& first = L.frags[size_t(w.frags.front())];
  if (firstInLine)
    w.leftBearing = first.leftBearing();
  else if (first.extMin.x < 0.0 && !first.p.stacked)
    w.bearingCorrection = -first.extMin.x;
  w.firstHeight = first.p.stacked ? first.stackHeight : first.h();
  w.verticalAlignment = first.p.verticalAlignment;
}

// Has to be called in reading order: line.width is the pen position before this fragment, and
// lastText, trailing and columnBreakAfter keep the value written last.
void addToMetrics(Layout& L, Line& line, const Frag& f)
{
  line.largestText = std::max(line.largestText, f.h());
  if (f.p.stacked)
    line.largestStack = std::max(line.largestStack, f.stackHeight);
  if (f.content())
  {
    line.lastText = f.h();
    if (!f.p.stacked)
      line.lowest = std::min(line.lowest, f.extMin.y);
    // Overwritten by later text, so at the end it describes the last visible fragment;
    // adjustBearing takes it off the width.
    line.trailing = f.advance - f.extMax.x;
  }
  // Stacks are kept out of the ascent through a top of 0 and enter the spacing through
  // largestStack instead, though their text height still counts.
  const double top = f.p.stacked ? 0.0 : f.extMax.y;
  // Remembers the text height of the fragment that reaches highest, which need not be the largest
  // text: an overline or a tall glyph can lift a smaller one above it.
  if (top > line.ascent)
    line.tallest = f.h();
  line.ascent = std::max({line.ascent, f.h(), top});
  if (f.p.stacked)
    line.visibleEnd = line.width + f.extMax.x;
  else if (std::fabs(f.advance - f.trailingSpace) > kTol && f.content())
    line.visibleEnd = line.width + f.extMax.x;
  // Only now may the width grow, since visibleEnd above is measured from where this fragment
  // starts.
  line.width += f.advance;
  line.columnBreakAfter = f.p.columnBreak;
  (void)L;
}

// Spreads a word's fragments over the line's runs. Stacks, tabs and breaks get runs to themselves,
// and a format change opens a new run; emitRun depends on this, because it judges a run by its
// first fragment alone.
void addWord(Layout& L, Line& line, const Word& w)
{
  bool firstOfWord = true;
  for (int i : w.frags)
  {
    const Frag& f = L.frags[size_t(i)];
    const bool own = f.p.stacked || f.p.tab || f.p.lineBreak || f.p.columnBreak;
    const bool lastIsOwn = !line.runs.empty() && !line.runs.back().frags.empty() && [&] {
      const Frag& l = L.frags[size_t(line.runs.back().frags.back())];
      return l.p.stacked || l.p.tab || l.p.lineBreak || l.p.columnBreak;
    }();
    const bool startRun = line.runs.empty() || own || lastIsOwn || f.p.formatChanged;
    (void)firstOfWord;
    if (startRun)
      line.runs.emplace_back();
    line.runs.back().frags.push_back(i);
    firstOfWord = false;
    if (f.content() || f.p.lineBreak || f.p.columnBreak || f.p.tab)
      addToMetrics(L, line, f);
  }
}

// Gap of the at-least rule after the previous line.
double lineSpacingExtra(const Line& p, double f)
{
  const double a = p.ascent, t = p.tallest, S = p.largestStack, H = p.largestText;
  // A stack higher than the text around it. The gap shrinks by what the stack already takes up: t
  // = H = a = 3, S = 7 and f = 1 make both terms negative, so no gap is added.
  if (std::max(H, a) < S)
  {
    const double mm = (t / 3.0 - (S - a)) * f;
    const double e = (4.0 / 3.0 * H - S) * f;
    return (mm > 0.0 && e > 0.0) ? std::max(mm, e) + (f - 1.0) * S : (f - 1.0) * S;
  }
  // Plain text as high as its ascent: a third of its height times the factor, plus the factor's
  // excess. H = 3 gives 1 at factor 1 and 1.5 + 1.5 = 3 at factor 1.5.
  if (H >= a)
    return f * H / 3.0 + H * (f - 1.0);
  // Something rises above the largest text. With t = H = 3, a = 3.6, no stack and factor 1, the
  // candidates are 1 - 0.6 = 0.4 and 1, and the larger one holds.
  const double e = f * t / 3.0;
  if (H > S)
    return std::max(f * H / 3.0 - (a - H) + H * (f - 1.0), e + (f - 1.0) * a);
  return e + a * (f - 1.0);
}

// Trims the closing space and the left bearing off the line. It subtracts from the width in place,
// so it may run only once per line; computeSpacing has its adjust argument for that reason.
void adjustBearing(Layout& L, Line& line)
{
  double bearing = 0.0;
  if (!line.runs.empty() && !line.runs.front().frags.empty())
    bearing = L.frags[size_t(line.runs.front().frags.front())].leftBearing();
  line.leftBearing = bearing;
  line.width -= line.trailing + bearing;
  line.visibleWidth = line.visibleEnd - bearing;
}

void computeEntitySpacing(Layout& L, Line& line, bool first, const Line* previous)
{
  const double h = L.block.textHeight;
  // A factor of zero or less counts as 1, so lines cannot collapse or run upwards.
  const double f = L.block.lineSpacingFactor > 0.0 ? L.block.lineSpacingFactor : 1.0;
  if (L.block.lineSpacingStyle == 1)
  {
    // The at-least rule. For uniform text of height 3 at factor 1 it gives 1 + 1 + 3 = 5, the same
    // as the exact rule's 5/3 * 3; the two part when a line holds a stack or larger text. A first
    // line takes only its own height.
    const double tall = std::max(line.ascent, line.largestStack);
    line.advance = (first || !previous) ? tall : h / 3.0 * f + lineSpacingExtra(*previous, f) + tall;
  }
  else
    line.advance = (first || !previous) ? h : f * (5.0 / 3.0) * h;
  line.spacingStyleUsed = L.block.lineSpacingStyle;
}

// Sets line.advance from the paragraph's spacing if it has one, else from the block's. Lines have
// to come in order, since previous must already hold its final metrics and allowance. first drops
// everything owed to the line before, as at the top of a column.
void computeSpacing(Layout& L, Line& line, bool first, const Line* previous, const ParagraphProps& para,
                    bool adjust)
{
  if (adjust)
    adjustBearing(L, line);
  const double h = L.block.textHeight;
  const double Lh = line.largestText;
  if (!para.lineSpacingSet || para.lineSpacingStyle == 0)
  {
    const double f = L.block.lineSpacingFactor > 0.0 ? L.block.lineSpacingFactor : 1.0;
    computeEntitySpacing(L, line, first, previous);
    // Kept even though block spacing never reads it: the next paragraph may use style 1 or 3 and
    // then starts from it. At factor 1 with h and Lh both 3 it is 1 + 1 = 2.
    line.descentAllowance = (h / 2.0 + Lh / 2.0) * (f - 1.0) + (h / 3.0 + Lh / 3.0);
    line.paragraphSpacingStyle = 0;
    return;
  }
  const double c = para.lineSpacing;
  const int s = para.lineSpacingStyle;
  const double prevAllowance = (!first && previous) ? previous->descentAllowance : 0.0;
  // Style 1 depends on the block's text height alone, whatever the line holds. With c = 1 and h =
  // 3 the advance is 3 plus an allowance of 2, so lines stand 5 apart.
  if (s == 1)
  {
    line.advance = c * h + prevAllowance;
    line.descentAllowance = 2.0 / 3.0 * c * h;
  }
  else if (s == 3)
  {
    // Style 3 scales with what the line holds. A plain line of height 3 at c = 1.5 leaves 1.5 + 3
    // = 4.5, and a like line after it advances 3 + 4.5 = 7.5, which is 1.5 times 5.
    const double tall = std::max(line.largestStack, line.ascent);
    line.advance = tall + prevAllowance;
    line.descentAllowance = tall * (c - 1.0) + c * (2.0 / 3.0 * Lh);
  }
  else if (s == 2)
  {
    // Style 2 sets a minimum: e is the height asked for, and text already that large is not spaced
    // any further.
    const double e = h * c;
    if (first || !previous)
    {
      if (e <= Lh)
        line.advance = Lh;
      else if (h < Lh)
        line.advance = Lh + 4.0 / 3.0 * (e - Lh);
      else
        line.advance = h + (c - 1.0) * 4.0 / 3.0 * h;
    }
    else
    {
      // The gap is the previous line's share l plus this line's share d. With h = P = Lh = 3 and c
      // = 1.5, l is 2.5 and d is 2, so the advance is 2.5 + 2 + 3 = 7.5; with c = 1 it is 2 + 0 +
      // 3 = 5.
      const double P = previous->largestText;
      double l;
      if (e <= P)
        l = P * 2.0 / 3.0;
      else if (h < P)
        l = c * 5.0 / 3.0 * h - P - 4.0 / 3.0 * (e - P);
      else
        l = (c + 1.0) * h / 3.0;
      double d;
      if (e <= Lh)
        d = 0.0;
      else if (h < Lh)
        d = 4.0 / 3.0 * (e - Lh);
      else
        d = (c - 1.0) * 4.0 / 3.0 * h;
      line.advance = l + d + std::max(Lh, line.largestStack);
    }
    line.descentAllowance = (c + 1.0) * h / 3.0;
  }
  // heightOfLines looks at this for the last line: style 1 adds that line's allowance to the total
  // height.
  line.paragraphSpacingStyle = s;
  // Makes placeLine take stacks and ascent into account when it aligns runs vertically, as under
  // the at-least rule.
  line.spacingStyleUsed = 1;
}

bool wordStartsWith(const Layout& L, const Word& w, bool Frag::*, bool TextProps::*flag)
{
  return !w.frags.empty() && L.frags[size_t(w.frags.front())].p.*flag;
}

bool startsWithLineBreak(const Layout& L, const Word& w)
{
  return wordStartsWith(L, w, nullptr, &TextProps::lineBreak) || wordStartsWith(L, w, nullptr, &TextProps::columnBreak);
}

bool startsWithTab(const Layout& L, const Word& w)
{
  return wordStartsWith(L, w, nullptr, &TextProps::tab);
}

// Table cells break a word wider than the column between characters.
Word splitLongWord(Layout& L, Paragraph& para, Line& line, Word word, double available, double& x)
{
  // Full pieces are pushed to para.lines here as finished lines; what is left over is returned for
  // the caller to place, and x goes back to zero. The returned word has to be measured again.
  Word rest;
  double remaining = available - x;
  for (int index : word.frags)
  {
    Frag f = L.frags[size_t(index)];
    // A stack or a single character cannot be cut and passes into the returned rest.
    if (f.p.stacked || f.str.size() < 2)
    {
      rest.frags.push_back(index);
      continue;
    }
    std::u16string text = f.str;
    while (!text.empty())
    {
      Frag whole = f;
      whole.str = text;
      measurePlain(L.m, whole);
      size_t n = text.size();
      // A first estimate of one and a half times the average characters per line, so that a long
      // text is not measured from its full length down. With 10 available and 40 characters 80
      // wide, the average is 2 and the first try is 7 characters.
      size_t guess = whole.advance > kTol
                         ? size_t(std::max(1.0, std::floor(available * 1.5 / (whole.advance / double(n)))))
                         : n;
      guess = std::min(guess, n);
      Frag piece = f;
      piece.str = text.substr(0, guess);
      measurePlain(L.m, piece);
      // Stops at one character even if that is too wide; otherwise a column narrower than a glyph
      // would never use up the text.
      while (piece.inkWidth > remaining && piece.str.size() > 1)
      {
        piece.str.pop_back();
        measurePlain(L.m, piece);
      }
      const bool all = piece.str.size() == text.size();
      text.erase(0, piece.str.size());
      L.frags.push_back(piece);
      const int added = int(L.frags.size() - 1);
      if (all && piece.inkWidth <= remaining)
      {
        rest.frags.push_back(added);
        remaining -= piece.advance;
        break;
      }
      // The piece fills up the current line, which may already hold runs from earlier words, and
      // the next piece has the full width to itself.
      Word alone;
      alone.frags.push_back(added);
      measureWord(L, alone, true);
      addWord(L, line, alone);
      para.lines.push_back(line);
      line = Line();
      remaining = available;
    }
  }
  x = 0.0;
  return rest;
}

// Fills lines greedily: a word goes on the current line while its visible width fits. x is the pen
// position from the column's left edge with indents included, so it can be compared with available
// and with the tab stops directly. The finished lines go to para.lines and the words stay
// unchanged.
void breakParagraphIntoLines(Layout& L, Paragraph& para, std::vector<Word>& words)
{
  const double refWidth = L.block.referenceWidth;
  const double h = L.block.textHeight;
  // A reference width of a tenth of the text height or less means no wrapping: at h = 3 it must
  // exceed 0.3.
  const bool wrapping = refWidth * 10.0 > h;
  const ParagraphProps& pp = para.props;
  const double available = refWidth - pp.rightIndent;
  double x = std::max(0.0, pp.leftIndent + pp.firstLineIndent);
  Line line;

  // Gives the word's leading tab its width, from x to the next stop, so it has to run before the
  // word is measured. Text after a tab belongs to the same word, which is why both move to a new
  // line together.
  auto resolveTab = [&](Word& w, bool keepLoneTab) -> bool {
    // Returns false when the word is dropped.
    Frag& tab = L.frags[size_t(w.frags.front())];
    double stop = nextTabStop(pp, x);
    if (wrapping && refWidth > 0.0 && stop > available && line.runs.empty())
    {
      // On an empty line a tab whose stop lies past the right margin is taken out and the text
      // after it stays. A lone tab is kept or dropped as the caller asks.
      if (w.frags.size() == 1)
        return keepLoneTab;
      w.frags.erase(w.frags.begin());
      return true;
    }
    // A hanging indent stops the line's first tab at the left indent, also
    // after a bullet on that line (a tab is always the first of its run).
    const bool lineHasTab = std::any_of(line.runs.begin(), line.runs.end(), [&](const Word& run) {
      return !run.frags.empty() && L.frags[size_t(run.frags.front())].p.tab;
    });
    if (pp.firstLineIndent < 0.0 && !lineHasTab)
    {
      // Example: a left indent of 5 with a first line indent of -5 starts at 0; after a bullet x
      // is 1, and a next stop at 8 gives way to 5, so the first line's text aligns with the lines
      // below it.
      const double left = std::max(0.0, pp.leftIndent);
      if (left > x && left < stop)
        stop = left;
    }
    // The whole width counts as trailing, so a tab by itself has no visible end.
    tab.advance = tab.inkWidth = tab.trailingSpace = stop - x;
    tab.extMax.x = stop - x;
    tab.tabStop = stop;
    return true;
  };
  auto endLine = [&]() {
    para.lines.push_back(line);
    line = Line();
    // The first line indent applies to the paragraph's opening line alone; later lines start at
    // the left indent.
    x = std::max(0.0, pp.leftIndent);
  };
  // Opens a fresh line with a word that did not fit on the one before. x has changed since then,
  // so tab and bearing are worked out again.
  auto beginWith = [&](Word w) {
    if (startsWithTab(L, w) && !resolveTab(w, true))
      return;
    measureWord(L, w, true);
    if (L.block.tableCell && wrapping && refWidth > 0.0 && x + w.visibleWidth > available && w.advance != 0.0)
    {
      // The width may still be too small in a table cell, so the word is cut here and only its
      // remainder goes on.
      w = splitLongWord(L, para, line, w, available, x);
      if (w.frags.empty())
        return;
      measureWord(L, w, true);
    }
    addWord(L, line, w);
    x += w.advance;
    if (startsWithLineBreak(L, w))
      endLine();
  };

  bool lastBeganWithBreak = false;
  bool lastBreakIsParagraph = false;
  for (Word w : words)
  {
    if (w.frags.empty())
      continue;
    // Kept beyond the loop: the last word tells whether the text ended in a break that needs an
    // empty line of its own.
    lastBeganWithBreak = startsWithLineBreak(L, w);
    lastBreakIsParagraph = lastBeganWithBreak && (L.frags[size_t(w.frags.front())].p.paragraphBreak ||
                                                  L.frags[size_t(w.frags.front())].p.columnBreak);
    if (startsWithTab(L, w) && !resolveTab(w, false))
      continue;
    measureWord(L, w, line.runs.empty());
    // Compares the visible width, so closing blanks may pass the margin. The tolerance keeps a
    // word that fits exactly from wrapping through rounding.
    const bool fits = !wrapping || refWidth <= 0.0 || x + w.visibleWidth <= available + kTol;
    // A break takes no room and goes on the line even when that is full; it never wraps to a line
    // of its own.
    if (startsWithLineBreak(L, w))
    {
      addWord(L, line, w);
      endLine();
      continue;
    }
    if (fits)
    {
      addWord(L, line, w);
      x += w.advance;
      continue;
    }
    if (w.advance != 0.0 && line.runs.empty())
    {
      if (L.block.tableCell)
      {
        Word rest = splitLongWord(L, para, line, w, available, x);
        if (!rest.frags.empty())
          beginWith(rest);
        continue;
      }
      addWord(L, line, w);
      endLine();
      x = 0.0;
      continue;
    }
    // A word stays on the line in two cases even if too wide: when a tab is the line's only run,
    // since wrapping would leave a line with nothing visible, and when the word itself is blank.
    const bool lineIsTab = line.runs.size() == 1 && !line.runs[0].frags.empty() &&
                           L.frags[size_t(line.runs[0].frags.front())].p.tab;
    if ((lineIsTab && !startsWithTab(L, w)) || std::fabs(w.visibleWidth) <= kTol)
    {
      addWord(L, line, w);
      x += w.advance;
      continue;
    }
    if (line.runs.size() == 1 && line.runs[0].frags.size() == 1 && !para.lines.empty())
    {
      const Frag& only = L.frags[size_t(line.runs[0].frags[0])];
      if (only.content() && only.startsBlank())
      {
        line = Line();
        measureWord(L, w, true);
        addWord(L, line, w);
        endLine();
        x = 0.0;
        continue;
      }
    }
    endLine();
    beginWith(w);
  }
  // A closing line break leaves an empty line after it, while a paragraph or column break does
  // not, because the paragraph ends there anyway.
  if (!line.runs.empty() || (lastBeganWithBreak && !lastBreakIsParagraph))
    para.lines.push_back(line);
  // Justified text (alignment 4) is not stretched on this line.
  if (!para.lines.empty())
    para.lines.back().lastOfParagraph = true;
}

// Does nothing for an empty word, so callers may close at any boundary without asking first. The
// assignment leaves w empty and usable after the move.
void closeWord(std::vector<Word>& words, Word& w)
{
  if (!w.frags.empty())
    words.push_back(std::move(w));
  w = Word();
}

// Measures a fragment and appends it to the word, or joins its string to the previous fragment
// when both are plain text of one format. A joined index is not listed, and its characters live on
// in the earlier fragment.
void addToWord(Layout& L, Word& word, std::vector<Word>& words, int index)
{
  Frag& f = L.frags[size_t(index)];
  measureFragment(L.m, f);
  if (!word.frags.empty())
  {
    Frag& last = L.frags[size_t(word.frags.back())];
    if (!f.p.formatChanged && !f.p.tab && !last.p.tab && !f.p.stacked && !last.p.stacked && f.content() &&
        last.content() && !f.startsBlank() && !last.p.lineBreak)
    {
      // The joined string is measured as a whole rather than by adding up the two sets of metrics.
      last.str += f.str;
      measureFragment(L.m, last);
      // A closing blank or a CJK run ends the word here as well: these are the places where a line
      // may break.
      if (f.endsBlank() || f.p.cjkRun)
        closeWord(words, word);
      return;
    }
  }
  word.frags.push_back(index);
  if (f.endsBlank() || f.p.cjkRun || f.p.lineBreak)
    closeWord(words, word);
}

// Runs of characters the shape font lacks go to a TrueType face.
bool substituteMissingGlyphs(Layout& L, int index, Word& word, std::vector<Word>& words)
{
  // A copy, because the pieces are appended to the same vector and a reference would dangle after
  // the first of them.
  Frag f = L.frags[size_t(index)];
  if (f.str.empty() || !L.m.substitutesMissing(f.p))
    return false;
  bool anyMissing = false;
  for (char16_t ch : f.str)
    if (L.m.isMissing(f.p, ch))
    {
      anyMissing = true;
      break;
    }
  if (!anyMissing)
    return false;
  size_t i = 0;
  while (i < f.str.size())
  {
    const bool missing = L.m.isMissing(f.p, f.str[i]);
    size_t j = i;
    // Extends the piece while the font's answer stays the same: if only 'x' and 'y' are missing,
    // "abxyc" becomes "ab", "xy" and "c".
    while (j < f.str.size() && L.m.isMissing(f.p, f.str[j]) == missing)
      ++j;
    Frag piece = f;
    piece.str = f.str.substr(i, j - i);
    // Without this addToWord would join the piece to its neighbour and the two fonts would run
    // together.
    piece.p.formatChanged = true;
    if (missing)
    {
      piece.p.setFont(QeString(u"Arial"), false, false, 0, 34);
      piece.p.setFlag(Style::kShapeFont, false);
    }
    L.frags.push_back(piece);
    addToWord(L, word, words, int(L.frags.size() - 1));
    i = j;
  }
  return true;
}

// Breaks the collected words into lines, stores the paragraph and sets up the next one with its
// own record. words and para are reused by the caller, so both are reset here.
void finishParagraph(Layout& L, Paragraph& para, std::vector<Word>& words)
{
  breakParagraphIntoLines(L, para, words);
  L.paragraphs.push_back(std::move(para));
  words.clear();
  para = Paragraph();
  para.props = L.nextProps < L.paragraphProps.size() ? L.paragraphProps[L.nextProps++] : ParagraphProps();
}

// Sorts the fragments into words and paragraphs in one pass. Text gathers in word until a blank, a
// CJK run or a control fragment closes it; a paragraph or column break hands the words over to
// finishParagraph.
void buildParagraphs(Layout& L)
{
  Paragraph para;
  para.props = L.nextProps < L.paragraphProps.size() ? L.paragraphProps[L.nextProps++] : ParagraphProps();
  std::vector<Word> words;
  Word word;
  // Pieces appended while scanning are not visited again.
  const size_t count = L.frags.size();
  for (size_t i = 0; i < count; ++i)
  {
    Frag& f = L.frags[i];
    if (f.content() && f.p.stacked)
    {
      // A stack joins the open word without closing it, so that a number and the fraction behind
      // it are not parted by a line break.
      measureFragment(L.m, f);
      word.frags.push_back(int(i));
      continue;
    }
    if (f.content())
    {
      // A leading blank is a break opportunity in front of the fragment, so the word before it
      // ends here.
      if (f.startsBlank() && !word.frags.empty())
        closeWord(words, word);
      if (!substituteMissingGlyphs(L, int(i), word, words))
        addToWord(L, word, words, int(i));
      continue;
    }
    closeWord(words, word);
    if (f.p.paragraphBreak || f.p.columnBreak)
    {
      // An empty paragraph still needs a line, and the break itself stands in for its text. A
      // column break is added even after text, since the line learns of it from this fragment.
      if (words.empty() || f.p.columnBreak)
      {
        Word alone;
        alone.frags.push_back(int(i));
        words.push_back(alone);
      }
      finishParagraph(L, para, words);
      continue;
    }
    if (f.p.tab || f.p.lineBreak)
    {
      // The word is left open after a tab so that the text behind it joins, while a line break
      // closes it at once.
      measureFragment(L.m, f);
      word.frags.push_back(int(i));
      if (f.p.lineBreak)
        closeWord(words, word);
    }
  }
  closeWord(words, word);
  // A text that ends in a paragraph break has nothing collected here and gets no further
  // paragraph.
  if (!words.empty())
    finishParagraph(L, para, words);
}

// ---------------------------------------------------------------------------
// Placement

struct Placer
{
  Layout& L;
  MTextFragmentArray& out;
  double x = 0, y = 0, z = 0;
  bool centred = false, right = false;
};

// Copies the style and the flags; text, location and decoration lines are for the caller to fill.
// A column break is reported as a line break.
MTextFragment laidOut(const Frag& f)
{
  MTextFragment o;
  o.style = f.p;
  o.color = f.p.color;
  o.tab = f.p.tab;
  o.fieldText = f.p.fieldText;
  o.paragraphBreak = f.p.paragraphBreak;
  o.lineBreak = f.p.lineBreak || f.p.columnBreak;
  o.tabStop = f.tabStop;
  return o;
}

// Turns the style's decoration flags into line segments and clears the flags on o. o.location has
// to be final, since the segments are absolute. underlined and overlined record that there was
// one, and placeLine needs them to shorten the lines later.
void makeDecorations(QeMTextMeasure& m, MTextFragment& o, const Frag& f)
{
  const double x = o.location.x, y = o.location.y, z = o.location.z;
  if (o.style.flag(Style::kUnderlined))
  {
    const double u = m.underlinePosition(f.p);
    o.underlinePresent = true;
    o.underlineFrom = QeGePoint3d(x + f.underlineStartX, y + u, z);
    o.underlineTo = QeGePoint3d(x + f.underlineEndX, y + u, z);
    o.underlined = true;
    o.style.setFlag(Style::kUnderlined, false);
  }
  if (o.style.flag(Style::kStriked))
  {
    o.strikePresent = true;
    // Half the text height above the baseline, over the same stretch as the underline.
    o.strikeFrom = QeGePoint3d(x + f.underlineStartX, y + f.h() * 0.5, z);
    o.strikeTo = QeGePoint3d(x + f.underlineEndX, y + f.h() * 0.5, z);
    o.style.setFlag(Style::kStriked, false);
  }
  if (o.style.flag(Style::kOverlined))
  {
    const double v = m.overlinePosition(f.p);
    o.overlinePresent = true;
    o.overlineFrom = QeGePoint3d(x + f.overlineStartX, y + v, z);
    o.overlineTo = QeGePoint3d(x + f.overlineEndX, y + v, z);
    o.overlined = true;
    o.style.setFlag(Style::kOverlined, false);
  }
}

// Emits a stack as two plain fragments, with (x, y) its bottom left corner. The bar or slash
// travels as the upper half's underline. The halves are drawn upright, also in vertical text.
void splitStack(Placer& P, const Frag& f, double x, double y)
{
  const double h = f.h();
  const double S = f.stackHeight;
  MTextFragment upper = laidOut(f), lower = laidOut(f);
  upper.style.setFlag(Style::kVertical, false);
  lower.style.setFlag(Style::kVertical, false);
  upper.text = QeString(std::u16string_view(f.top));
  lower.text = QeString(std::u16string_view(f.bottom));
  double ux = x, lx = x, uy, ly;
  if (f.p.stackKind == u'#')
  {
    ux = x - f.stackTopMinX;
    uy = y + S * 0.5;
    // The lower half starts a third of the text height after the upper half's ink, and the slash
    // is centred in that gap.
    lx = x + f.stackTopMaxX - f.stackTopMinX + h / 3.0 - f.stackBottomMinX;
    ly = y;
    const QeGePoint3d c(x + f.stackTopMaxX - f.stackTopMinX + h / 6.0, y + S * 0.5, 0.0);
    const double a = 0.959931;
    upper.underlinePresent = true;
    // The slash runs one text height each way from its centre, at 0.959931 radians or about 55
    // degrees from the horizontal.
    upper.underlineFrom = QeGePoint3d(c.x - std::cos(a) * h, c.y - std::sin(a) * h, 0.0);
    upper.underlineTo = QeGePoint3d(c.x + std::cos(a) * h, c.y + std::sin(a) * h, 0.0);
  }
  else
  {
    // The bar's height. With y = 0, S = 7, h = 3 and a lower half of 3, the bar is at 3.5, the
    // lower half at 0 and the upper one at 4, which leaves half a unit on each side.
    const double mid = y + S * 0.5;
    ly = mid - h / 6.0 - f.stackBottomHeight;
    uy = y + h / 6.0 + S * 0.5;
    if (f.p.stackKind == u'/')
    {
      // Centres the halves under and over the bar by their ink: a half of 2 in a stack of 4 starts
      // 1 to the right.
      ux = x + f.stackWidth * 0.5 - f.stackTopInk * 0.5;
      lx = x + f.stackWidth * 0.5 - f.stackBottomInk * 0.5;
      upper.underlinePresent = true;
      upper.underlineFrom = QeGePoint3d(x, mid, 0.0);
      upper.underlineTo = QeGePoint3d(x + f.stackWidth, mid, 0.0);
    }
    ux -= f.stackTopMinX;
    lx -= f.stackBottomMinX;
    if (f.p.stackAlignChar && std::fabs(f.stackAlignOffset) > kTol)
    {
      // The offset is upper minus lower, and the half whose align character lies further left
      // moves right, so neither is pushed out of the stack's left edge.
      if (f.stackAlignOffset < 0.0)
        ux -= f.stackAlignOffset;
      else
        lx += f.stackAlignOffset;
    }
  }
  upper.location = QeGePoint3d(ux, uy, P.z);
  lower.location = QeGePoint3d(lx, ly, P.z);
  // An upper half without text is still needed when it carries the bar or the slash.
  if (!upper.text.isEmpty() || upper.underlinePresent)
    P.out.push_back(upper);
  if (!lower.text.isEmpty())
    P.out.push_back(lower);
}

void trimTrailingBlanks(std::u16string& s)
{
  while (!s.empty() && s.back() == u' ')
    s.pop_back();
}

// Writes one run as one output fragment, its pieces joined; a stack becomes two. Only the first
// fragment is asked for kind and style, which is enough because addWord never mixes kinds or
// formats in a run.
void emitRun(Placer& P, const Word& run, double x, double y, bool lastOfLine)
{
  const Frag& first = P.L.frags[size_t(run.frags.front())];
  if (first.p.lineBreak || first.p.columnBreak)
  {
    MTextFragment o = laidOut(first);
    o.location = QeGePoint3d(x, y, P.z);
    P.out.push_back(o);
    return;
  }
  if (first.p.stacked)
  {
    splitStack(P, first, x, y);
    return;
  }
  MTextFragment o = laidOut(first);
  o.location = QeGePoint3d(x, y, P.z);
  Frag joined = first;
  joined.str.clear();
  for (int i : run.frags)
    joined.str += P.L.frags[size_t(i)].str;
  const bool decorated = first.p.flag(Style::kUnderlined) || first.p.flag(Style::kOverlined) ||
                         first.p.flag(Style::kStriked);
  if (decorated)
  {
    // Trimmed before measuring, so that the lines do not run on under blanks at the line's end.
    if (lastOfLine)
      trimTrailingBlanks(joined.str);
    if (first.p.tab || !joined.str.empty())
    {
      if (first.p.tab)
      {
        // A tab has no text to measure, so its underline or overline spans the tab's whole width.
        joined.underlineStartX = joined.overlineStartX = 0.0;
        joined.underlineEndX = joined.overlineEndX = first.advance;
      }
      else
        measurePlain(P.L.m, joined);
      makeDecorations(P.L.m, o, joined);
    }
    else
    {
      // Nothing visible remains to decorate, so the flags go as well.
      o.style.setFlag(Style::kUnderlined, false);
      o.style.setFlag(Style::kOverlined, false);
      o.style.setFlag(Style::kStriked, false);
    }
  }
  o.text = QeString(std::u16string_view(joined.str));
  P.out.push_back(o);
}

// Counts what justification can stretch: blanks for alignment 4, characters for alignment 5. A
// break counts nothing, and a stack has no blanks but as many characters as its longer half.
int countChars(const Layout& L, const Word& run, bool blanks, bool lastRun)
{
  const Frag& first = L.frags[size_t(run.frags.front())];
  if (first.p.lineBreak || first.p.columnBreak)
    return 0;
  if (first.p.stacked)
    return blanks ? 0 : int(std::max(first.top.size(), first.bottom.size()));
  std::u16string text;
  for (int i : run.frags)
    text += L.frags[size_t(i)].str;
  if (!blanks)
    return int(text.size());
  // Blanks at the line's end cannot widen it and are left out: "a b  " counts 1 in the last run
  // and 3 elsewhere.
  if (lastRun)
    trimTrailingBlanks(text);
  return int(std::count(text.begin(), text.end(), u' '));
}

void emitJustified(Placer& P, Word& run, double x, double y, double gap, int alignment)
{
  Layout& L = P.L;
  const Frag& first = L.frags[size_t(run.frags.front())];
  if (first.p.lineBreak || first.p.columnBreak || first.p.stacked)
  {
    emitRun(P, run, x, y, false);
    return;
  }
  for (int i : run.frags)
  {
    const Frag& f = L.frags[size_t(i)];
    if (alignment == 5)
    {
      // Alignment 5 places characters one by one with the gap after each, so each becomes an
      // output fragment with its own decoration lines.
      for (char16_t ch : f.str)
      {
        Frag one = f;
        one.str.assign(1, ch);
        measurePlain(L.m, one);
        MTextFragment o = laidOut(one);
        o.location = QeGePoint3d(x, y, P.z);
        o.text = QeString(std::u16string_view(one.str));
        if (o.style.flag(Style::kUnderlined) || o.style.flag(Style::kOverlined) || o.style.flag(Style::kStriked))
          makeDecorations(L.m, o, one);
        P.out.push_back(o);
        x += one.advance + gap;
      }
      continue;
    }
    // Justified: words keep together, the gap goes after their blanks.
    size_t start = 0;
    while (start < f.str.size())
    {
      // A piece runs to the character after the next group of blanks: "ab  cd" splits into "ab  "
      // and "cd". Without a further blank the rest of the string is the last piece.
      size_t end = f.str.find_first_not_of(u' ', f.str.find(u' ', start));
      if (end == std::u16string::npos)
        end = f.str.size();
      Frag piece = f;
      piece.str = f.str.substr(start, end - start);
      measurePlain(L.m, piece);
      MTextFragment o = laidOut(piece);
      o.location = QeGePoint3d(x, y, P.z);
      o.text = QeString(std::u16string_view(piece.str));
      if (o.style.flag(Style::kUnderlined) || o.style.flag(Style::kOverlined) || o.style.flag(Style::kStriked))
        makeDecorations(L.m, o, piece);
      P.out.push_back(o);
      size_t blanks = 0;
      while (blanks < piece.str.size() && piece.str[piece.str.size() - 1 - blanks] == u' ')
        ++blanks;
      // The gap counts once per blank, in step with countChars: two blanks at a gap of 0.5 add
      // 1.0.
      x += piece.advance + double(end < f.str.size() || blanks > 0 ? blanks : 0) * gap;
      start = end;
    }
  }
}

// Uses the same clamps as the line breaker's starting x, so tab stops resolved there still hold
// when the line is placed.
double lineIndent(const ParagraphProps& pp, bool firstLine)
{
  return firstLine ? std::max(0.0, pp.leftIndent + pp.firstLineIndent) : std::max(0.0, pp.leftIndent);
}

// Moves P.y down by the line's advance and emits its runs on that baseline, then tidies the line's
// end. w is the width to align in. P.x is only read, so all lines of a paragraph share one
// reference.
void placeLine(Placer& P, Line& line, bool firstLine, const ParagraphProps& pp, double w)
{
  Layout& L = P.L;
  const double x0 = P.x;
  const double v = line.visibleWidth;
  const double i = lineIndent(pp, firstLine);
  // Alignment 5 stretches the paragraph's last line too, alignment 4 does not.
  const bool full = pp.alignmentSet && (pp.alignment == 5 || (pp.alignment == 4 && !line.lastOfParagraph));
  double x;
  if (full)
    x = P.centred ? x0 - w / 2.0 : (P.right ? x0 - w : x0 + i);
  else if (P.centred)
    x = pp.firstLineIndent < 0.0 ? x0 - (v - i) / 2.0 : x0 - v / 2.0;
  else
    x = P.right ? x0 - v : x0 + i;
  // Zero of the tab stops in drawing coordinates: the line's start with its indent taken back.
  const double origin = x - i;
  P.y -= line.advance;
  const double baseline = P.y;
  // Marks where this line's output begins; the clean-up below must not reach back into earlier
  // lines.
  const size_t firstOut = P.out.size();
  // An empty line emits nothing, but its advance has already been taken off P.y and so it still
  // keeps its height.
  if (line.runs.empty())
    return;

  bool placed = false;
  if (full)
  {
    int divisor = 0;
    const size_t n = line.runs.size();
    if (pp.alignment == 5)
    {
      int chars = 0;
      for (const Word& r : line.runs)
        chars += countChars(L, r, false, false);
      // Gaps lie between characters, so five characters have four. A single one cannot be
      // stretched.
      divisor = chars >= 2 ? chars - 1 : 0;
    }
    else
    {
      for (size_t k = 0; k < n; ++k)
        divisor += countChars(L, line.runs[k], true, k + 1 == n);
    }
    if (divisor > 0)
    {
      // The free width shared out evenly: a width of 20, a line of 16 and four places give a gap
      // of 1.
      const double gap = (w - v - i) / double(divisor);
      if (std::fabs(gap) > kTol)
      {
        for (size_t k = 0; k < n; ++k)
        {
          Word& run = line.runs[k];
          measureWord(L, run, k == 0);
          x -= run.leftBearing;
          const size_t before = P.out.size();
          emitJustified(P, run, x, baseline, gap, pp.alignment);
          double end = x + run.advance;
          for (size_t j = before; j < P.out.size(); ++j)
          {
            // The run was spread piece by piece, so its end is found by measuring what was just
            // emitted. The next run starts at the furthest end.
            Frag probe;
            static_cast<Style&>(probe.p) = P.out[j].style;
            probe.str = std::u16string(P.out[j].text.view());
            measurePlain(L.m, probe);
            end = std::max(end, P.out[j].location.x + probe.advance + (pp.alignment == 5 ? gap : 0.0));
          }
          x = end;
        }
        placed = true;
      }
    }
    // Without a blank to widen, or with nothing to share out, the line falls back to ordinary
    // placement.
    if (!placed)
      x = P.centred ? x0 - v / 2.0 : (P.right ? x0 - v : x0);
  }
  if (!placed)
  {
    for (size_t k = 0; k < line.runs.size(); ++k)
    {
      Word& run = line.runs[k];
      // Runs hold only fragment indices up to this point: addWord regrouped the words, so their
      // own measurements do not apply.
      measureWord(L, run, k == 0);
      run.advance += run.bearingCorrection;
      const Frag& first = L.frags[size_t(run.frags.front())];
      if (k > 0 && P.out.size() > firstOut && P.out.back().tab)
      {
        // Text behind a tab is set from the stop and not from the sum of widths, which keeps
        // columns exact. With a stop at 8 and the origin at 100 the tab moves to 108, and the
        // text's ink starts there.
        x = P.out.back().tabStop + origin;
        P.out.back().location.x = x;
        x -= first.extMin.x;
      }
      else
        x -= run.leftBearing;
      double y = baseline;
      double J = line.largestText;
      // Under at-least spacing the line's full height, stacks included, is the frame for vertical
      // alignment. With J = 6 a run of height 3 is raised by 1.5 when centred and by 3 at the top.
      if (line.spacingStyleUsed == 1)
        J = std::max({line.largestStack, line.largestText, line.ascent});
      if (run.verticalAlignment == 1)
        y += (J - run.firstHeight) / 2.0;
      else if (run.verticalAlignment == 2)
        y += J - run.firstHeight;
      emitRun(P, run, x, y, k + 1 == line.runs.size());
      x += run.advance;
    }
  }
  // Blank fragments at the end of a line carry no underline or overline,
  // and the decorations of the text before them stop where its ink does.
  bool blankFound = false;
  size_t j = P.out.size();
  for (; j > firstOut; --j)
  {
    MTextFragment& o = P.out[j - 1];
    std::u16string t(o.text.view());
    trimTrailingBlanks(t);
    if (o.tab || !t.empty())
      break;
    o.underlinePresent = o.overlinePresent = false;
    o.underlined = o.overlined = false;
    blankFound = true;
  }
  // Goes on from where the first loop stopped, and only if that loop passed blanks; otherwise the
  // last text is at the line's end and emitRun has trimmed it already.
  for (; blankFound && j > firstOut; --j)
  {
    MTextFragment& o = P.out[j - 1];
    if (o.tab)
      break;
    if (o.text.isEmpty())
      continue;
    std::u16string t(o.text.view());
    const size_t length = t.size();
    trimTrailingBlanks(t);
    if (t.size() < length && (o.underlined || o.overlined))
    {
      o.text = QeString(std::u16string_view(t));
      Frag trimmed;
      static_cast<QeMTextStyleState&>(trimmed.p) = o.style;
      trimmed.str = t;
      measurePlain(P.L.m, trimmed);
      // Measured again without the blanks, so both lines end with the visible text.
      const double end = o.location.x + trimmed.advance;
      o.underlineTo.x = end;
      o.overlineTo.x = end;
    }
    break;
  }
  if (P.out.size() > firstOut)
  {
    MTextFragment& last = P.out.back();
    // The last fragment carries the line end. The layout functions clear it again on the very last
    // fragment of the text.
    last.lineBreak = true;
    std::u16string t(last.text.view());
    trimTrailingBlanks(t);
    last.text = QeString(std::u16string_view(t));
  }
}

// Shifts P.x from the block's own reference edge to the one the paragraph asks for, and sets the
// flags to match. With w = 10 a left-attached block at 0 gets 5 for alignment 2 and 10 less the
// right indent for alignment 3. Alignments 4 and 5 change nothing here, as placeLine finds the
// left edge itself.
void applyParagraphReference(Placer& P, const ParagraphProps& pp, double w)
{
  if (pp.alignmentSet)
  {
    switch (pp.alignment)
    {
    case 2:
      if (P.right)
        P.x -= w / 2.0;
      else if (!P.centred)
        P.x += w / 2.0;
      // Centred text sits midway between the indents: right 2 and left 4 shift it by 1 to the
      // right.
      P.x -= (pp.rightIndent - std::max(pp.leftIndent, 0.0)) / 2.0;
      P.centred = true, P.right = false;
      break;
    case 3:
      if (!P.centred && !P.right)
        P.x += w;
      else if (P.centred)
        P.x += w / 2.0;
      P.x -= pp.rightIndent;
      P.centred = false, P.right = true;
      break;
    case 1:
      if (P.right)
        P.x -= w;
      else if (P.centred)
        P.x -= w / 2.0;
      P.centred = false, P.right = false;
      break;
    default:
      break;
    }
  }
  else if (pp.firstLineIndent >= 0.0)
  {
    if (P.centred)
      P.x -= (pp.rightIndent - std::max(pp.leftIndent, 0.0)) / 2.0;
    else if (P.right)
      P.x -= pp.rightIndent;
  }
}

void placeParagraph(Placer& P, Paragraph& para, double w)
{
  const ParagraphProps& pp = para.props;
  if (pp.spacingSet)
    P.y -= pp.spaceBefore;
  const double savedX = P.x;
  const bool savedCentred = P.centred, savedRight = P.right;
  applyParagraphReference(P, pp, w);
  for (size_t k = 0; k < para.lines.size(); ++k)
    placeLine(P, para.lines[k], k == 0, pp, w);
  if (pp.spacingSet)
    P.y -= pp.spaceAfter;
  // The next paragraph has to start from the block's reference again, not from this one's shifted
  // edge; y alone carries on.
  P.x = savedX;
  P.centred = savedCentred, P.right = savedRight;
}

QeGeMatrix3d worldMatrix(const QeMTextRendererData& block)
{
  QeGeVector3d xAxis, yAxis, normal;
  textAxes(block, xAxis, yAxis, normal);
  if (xAxis.isZeroLength())
    xAxis = QeGeVector3d(1.0, 0.0, 0.0);
  xAxis.normalize();
  const QeGePoint3d& o = block.location;
  QeGeMatrix3d m;
  m.setCoordSystem(o, xAxis, yAxis, normal);
  // The layout already stands at the block's location, so it is moved to the origin first, turned
  // there and carried back by setCoordSystem's origin. Without this the location would count
  // twice.
  return m * QeGeMatrix3d::translation(QeGePoint3d() - o);
}

// Transforms the records from index from onwards; what the caller had in the array before stays as
// it is. Decoration ends and field boxes are absolute points and must go along with the location.
void toWorld(const QeMTextRendererData& block, MTextFragmentArray& out, size_t from)
{
  const QeGeMatrix3d m = worldMatrix(block);
  if (m.isEqualTo(QeGeMatrix3d::kIdentity, QeGeTolerance(kTol, kTol)))
    return;
  for (size_t i = from; i < out.size(); ++i)
  {
    MTextFragment& o = out[i];
    o.location.transformBy(m);
    for (QeGePoint3d* p : {&o.underlineFrom, &o.underlineTo, &o.overlineFrom, &o.overlineTo, &o.strikeFrom,
                           &o.strikeTo, &o.fieldBox[0], &o.fieldBox[1], &o.fieldBox[2], &o.fieldBox[3]})
      p->transformBy(m);
  }
}

// Parsed contents: the fragments, the paragraph records, and the source
// their offsets point into.
struct Parsed
{
  std::u16string source;
  TextPropsList list;
  ParagraphPropsArray paragraphs;
};

void parseContents(Parsed& out, std::u16string text, const Style& style, int codePage, bool fields, bool plain,
                   bool splitCjk)
{
  // The iterator reads this buffer directly, so the text has to be in its final place before the
  // iterator is made and must not change while parsing runs.
  out.source = std::move(text);
  QeMTextIterator it(out.source.data(), int(out.source.size()), false, codePage);
  it.fieldsEnabled = fields;
  it.splitCjk = splitCjk;
  it.keepCodes = false;
  it.baseHeight = style.textHeight;
  TextPropsStack stack;
  TextProps initial;
  static_cast<Style&>(initial) = style;
  stack.push_back(initial);
  parseMTextFragments(it, out.list, stack, out.paragraphs, plain);
}

// A fragment with its characters resolved and escaped backslashes restored.
Frag fragmentOf(const TextProps& p, std::u16string_view source, int codePage)
{
  auto resolved = [&](std::u16string_view span) {
    std::u16string s(mtextResolveSpan(span, codePage).view());
    // Compares k + 1 with the size rather than using size - 1, which would wrap around for an
    // empty string.
    for (size_t k = 0; k + 1 < s.size(); ++k)
      if (s[k] == kProtect1 && s[k + 1] == kProtect2)
        s.replace(k, 2, 1, u'\\');
    return s;
  };
  Frag f;
  f.p = p;
  if (p.stacked)
  {
    f.top = resolved(p.stackTopView());
    f.bottom = resolved(p.stackBottomView());
  }
  else if (p.hasText() && p.length > 0 && !p.tab && !p.lineBreak)
    f.str = p.text.length() > 0 ? std::u16string(p.textView(source)) : resolved(p.textView(source));
  return f;
}

// CJK characters stand as fragments of their own where a line may break
// between them.
void parse(Layout& L, const QeMTextRendererData& block, const Style& style, const QeMTextLayoutOptions& options,
           bool splitCjk = true)
{
  // Fills L.frags and L.paragraphProps from the contents. The escapes are replaced before parsing,
  // so "\~" arrives as an ordinary character; columnTexts undoes that in the texts it writes.
  Parsed parsed;
  parseContents(parsed, qeMTextProtectContents(block.contents.view()), style, options.codePage, block.fieldText != 0,
                options.plainMode, splitCjk);
  for (const TextProps& p : parsed.list)
    if (!p.frameSeparator)
      L.frags.push_back(fragmentOf(p, parsed.source, options.codePage));
  for (uint32_t k = 0; k < parsed.paragraphs.length(); ++k)
    L.paragraphProps.push_back(parsed.paragraphs[k]);
  // Moved only after the fragments are built, since fragmentOf still views it; their strings are
  // copies and do not need it. It is kept just for cutting the column texts.
  if (options.columnTexts)
    L.source = std::move(parsed.source);
}

// The first fragment of a line.
int firstFragment(const Line& line)
{
  for (const Word& w : line.runs)
    if (!w.frags.empty())
      return w.frags.front();
  return -1;
}

// Where a column begins: its first fragment, and the paragraph code it
// repeats when it begins inside a paragraph.
struct ColumnStart
{
  int fragment;
  QeString paragraphCode;
};

// The contents of each column: the source cut where a column begins, with
// what the parse changed written back, so that the pieces join up to the
// contents (formatting codes included); a column that begins inside a
// paragraph starts with that paragraph's code, so that it stands alone.
void columnTexts(const Layout& L, const std::vector<ColumnStart>& starts, std::vector<QeString>& out)
{
  out.clear();
  std::vector<size_t> cuts{0};
  std::vector<QeString> codes{QeString()};
  for (const ColumnStart& start : starts)
  {
    if (start.fragment < 0 || size_t(start.fragment) >= L.frags.size())
      continue;
    const TextProps& p = L.frags[size_t(start.fragment)].p;
    // A fragment without a source position takes the last cut and so adds none. Cuts therefore
    // rise strictly, and two column starts at one place give a single piece.
    const size_t at = p.rawStart >= 0 ? std::min(size_t(p.rawStart), L.source.size()) : cuts.back();
    if (at > cuts.back())
    {
      cuts.push_back(at);
      codes.push_back(start.paragraphCode);
    }
  }
  // The end of the source closes the last piece, so n cuts after the first 0 make n + 1 texts.
  cuts.push_back(L.source.size());
  for (size_t k = 0; k + 1 < cuts.size(); ++k)
  {
    std::u16string piece(codes[k].view());
    for (size_t i = cuts[k]; i < cuts[k + 1]; ++i)
    {
      const char16_t ch = L.source[i];
      if (ch == kProtect1 && i + 1 < cuts[k + 1] && L.source[i + 1] == kProtect2)
        piece += u"\\\\", ++i;
      else if (ch == kNoBreakSpace)
        piece += u"\\~";
      else
        piece += ch;
    }
    out.emplace_back(std::u16string_view(piece));
  }
}

// The drop to the last baseline plus what hangs below it. A total of 20 becomes 20.8 with a lowest
// point of -0.8, or 21 under exact spacing at a text height of 3, where the ink is not looked at.
double heightOfLines(const Layout& L, double total, const Line& last)
{
  if (last.paragraphSpacingStyle == 1)
    return total + last.descentAllowance;
  if (L.block.lineSpacingStyle == 2)
    return total + L.block.textHeight / 3.0;
  return total - std::min(last.lowest, 0.0);
}

// Attachments count 1 to 9 by rows of three: 5 gives column 1 and row 1, the middle, and 9 gives 2
// and 2. Callers replace values outside that range by 1 first.
int horizontalMode(int attachment)
{
  return (attachment - 1) % 3;
}
int verticalRow(int attachment)
{
  return (attachment - 1) / 3;
}
} // namespace

std::u16string qeMTextProtectContents(std::u16string_view contents)
{
  std::u16string out;
  out.reserve(contents.size());
  for (size_t k = 0; k < contents.size(); ++k)
  {
    if (contents[k] == u'\\' && k + 1 < contents.size())
    {
      // Taken before "\~" so that an escaped backslash followed by a tilde stays a backslash and a
      // tilde. The index skips the second character, which can then start no code of its own.
      if (contents[k + 1] == u'\\')
      {
        out += kProtect1;
        out += kProtect2;
        ++k;
        continue;
      }
      if (contents[k + 1] == u'~')
      {
        out += kNoBreakSpace;
        ++k;
        continue;
      }
      // Other codes pass whole, so their arguments are never taken for "\~".
      out += contents[k];
      out += contents[k + 1];
      ++k;
      continue;
    }
    out += contents[k];
  }
  return out;
}

// Lays the text out in one column and writes its measured size back to block. The first pass sums
// the line advances; only then is the height known that bottom and middle attachments need, so
// placing takes a second pass.
void layoutSingleColumn(QeMTextMeasure& measure, QeMTextRendererData& block, const QeMTextStyleState& style,
                        const QeMTextLayoutOptions& options, MTextFragmentArray& result)
{
  Layout L{measure, block, {}, {}, {}, 0, {}};
  parse(L, block, style, options);
  buildParagraphs(L);
  double width = 0.0, total = 0.0;
  const Line* previous = nullptr;
  Line* last = nullptr;
  bool first = true;
  for (Paragraph& para : L.paragraphs)
    for (Line& line : para.lines)
    {
      computeSpacing(L, line, first, previous, para.props, true);
      if (first)
        block.firstLineAscent = line.ascent;
      first = false;
      width = std::max(width, line.width);
      total += line.advance;
      previous = last = &line;
    }
  const int a = block.attachment >= 1 && block.attachment <= 9 ? block.attachment : 1;
  block.lastColumnCount = 1;
  // Nothing to place: the sizes are zeroed and result is left as it came.
  if (!last)
  {
    block.actualWidth = 0.0;
    block.actualHeight = 0.0;
    block.lastLineDescent = 0.0;
    return;
  }
  block.lastLineDescent = std::fabs(last->lowest);
  block.actualHeight = heightOfLines(L, total, *last);
  block.actualWidth = width;

  const double W = block.actualWidth, H = block.actualHeight;
  Placer P{L, result};
  P.x = block.location.x;
  // Start of the first line's drop. Middle attachment begins half the height above the location,
  // bottom attachment the full height, and the advances then run down from there.
  P.y = block.location.y + (verticalRow(a) == 1 ? H / 2.0 : (verticalRow(a) == 2 ? H : 0.0));
  P.z = block.location.z;
  const int hm = horizontalMode(a);
  // Lines are aligned in the reference box when there is one, else in the
  // measured width.
  const double w = block.referenceWidth > kTol ? block.referenceWidth : W;
  if (hm == 1)
    P.centred = true;
  else if (hm == 2)
    P.right = true;
  // The running x is the alignment reference: the left edge, centre or
  // right edge of the box whose attachment point is the location.
  if (block.referenceWidth > kTol)
  {
    const double left = block.location.x - (hm == 1 ? w / 2.0 : (hm == 2 ? w : 0.0));
    P.x = hm == 1 ? left + w / 2.0 : (hm == 2 ? left + w : left);
  }
  const size_t from = result.size();
  for (Paragraph& para : L.paragraphs)
    placeParagraph(P, para, w);
  if (result.size() > from)
    result.back().lineBreak = false;
  toWorld(block, result, from);
}

// Pours the lines into columns and then places them. The first pass decides which line opens a
// column and records one origin per column; the second replays the same lines and takes the
// origins in that order. Sizes go to block, while the column width is set on a copy.
void layoutColumns(QeMTextMeasure& measure, QeMTextRendererData& block, const QeMTextStyleState& style,
                   const QeMTextLayoutOptions& options, MTextFragmentArray& result)
{
  const QeMTextColumnSettings& c = options.columns;
  const double h = block.textHeight;
  QeMTextRendererData work = block;
  if (c.type == 2 && !c.autoHeight && std::fabs(c.width) <= kTol)
    work.referenceWidth = h;
  else if (c.width > kTol)
    work.referenceWidth = c.width;
  Layout L{measure, work, {}, {}, {}, 0, {}};
  parse(L, work, style, options);
  buildParagraphs(L);
  const double colWidth = c.width > kTol ? c.width : work.referenceWidth;
  const int count = std::max(1, c.count);
  // Index of the last column that may be opened for lack of height; past it, lines stay and the
  // column grows beyond the limit.
  int greatest = count - 1;
  double limit = block.definedHeight > kTol ? block.definedHeight : -1.0;
  if (c.type == 2)
  {
    if (c.autoHeight)
      greatest = 65535;
    else if (!c.heights.empty())
      limit = c.heights[0] < h / 5.0 ? -1.0 : c.heights[0];
    else
      greatest = 0;
  }
  const int a = block.attachment >= 1 && block.attachment <= 9 ? block.attachment : 1;
  const int hm = horizontalMode(a), row = verticalRow(a);
  const double total = double(count - 1) * c.gutter + double(count) * colWidth;
  // Reference of the first column, its centre or right edge where the attachment asks for that.
  // Three columns of 10 with gutters of 2 are 34 wide, so a centred block starts at -17 + 5 = -12
  // from the location.
  double runX = block.location.x - (hm == 1 ? total / 2.0 - colWidth / 2.0 : (hm == 2 ? total - colWidth : 0.0));
  const double firstX = runX;
  std::vector<QeGePoint3d> origins;
  int index = 0;
  double used = 0.0, widest = 0.0, actualHeight = std::max(limit, 0.0);
  bool pending = false;
  bool firstOfText = true;
  const Line* previous = nullptr;
  const Line* lastLine = nullptr;
  std::vector<ColumnStart> columnStarts;
  auto columnHeight = [&](const Line* prev) {
    if (block.lineSpacingStyle == 2)
      return used + h / 3.0;
    return used - std::min(prev ? prev->lowest : 0.0, 0.0);
  };
  // Each column is aligned by its own height, so with middle or bottom attachment the columns may
  // start at different heights.
  auto originFor = [&](double height) {
    return QeGePoint3d(runX, block.location.y + (row == 1 ? height / 2.0 : (row == 2 ? height : 0.0)),
                       block.location.z);
  };
  for (Paragraph& para : L.paragraphs)
  {
    if (para.props.spacingSet)
      used += para.props.spaceBefore;
    for (Line& line : para.lines)
    {
      computeSpacing(L, line, firstOfText, previous, para.props, true);
      if (firstOfText)
        block.firstLineAscent = line.ascent;
      // A line stays if it fits with its descent, if no limit is set, if no further column may be
      // opened, or if it is the very first. A pending column break overrules all of these.
      const bool stays = !pending && (limit < 0.0 || used + line.advance - line.lowest <= limit + kTol ||
                                      index >= greatest || firstOfText);
      if (stays)
      {
        used += line.advance;
        widest = std::max(widest, line.width);
        pending = line.columnBreakAfter;
      }
      else
      {
        // Taken from the previous line, because the current one already belongs to the new column.
        const double finished = columnHeight(previous);
        actualHeight = std::max(actualHeight, finished);
        origins.push_back(originFor(finished));
        ++index;
        pending = line.columnBreakAfter;
        line.startsColumn = true;
        columnStarts.push_back(ColumnStart{
            firstFragment(line), options.columnTexts && &line != &para.lines.front() ? formatParagraphCode(para.props, false)
                                                                                 : QeString()});
        // At the top of a column nothing is owed to a line before. adjust is false because the
        // bearing and trailing space were already taken off in the call above.
        computeSpacing(L, line, true, nullptr, para.props, false);
        runX += colWidth + c.gutter;
        used = line.advance;
        widest = std::max(widest, line.width);
        if (c.type == 2 && !c.autoHeight && size_t(index) < c.heights.size())
        {
          // Columns beyond the listed heights keep the last limit that was set.
          limit = c.heights[size_t(index)];
          actualHeight = std::max(actualHeight, limit);
        }
      }
      firstOfText = false;
      previous = lastLine = &line;
    }
    if (para.props.spacingSet)
      used += para.props.spaceAfter;
  }
  const double lastHeight = columnHeight(lastLine);
  origins.push_back(originFor(lastHeight));
  if (options.columnTexts)
    columnTexts(L, columnStarts, *options.columnTexts);
  block.lastColumnCount = c.type == 1 ? count - 1 : index;
  block.lastLineDescent = lastLine ? std::fabs(lastLine->lowest) : 0.0;
  if (c.type == 1 || index > 0)
  {
    const int columns = c.type == 1 ? count : index + 1;
    block.actualWidth = colWidth * double(columns) + c.gutter * double(columns - 1);
    block.actualHeight = std::max(actualHeight, lastHeight);
  }
  else
  {
    // One column is as high as a text without columns: its last line's
    // descent, the third of an exactly spaced text or an exactly spaced
    // paragraph's allowance counts.
    block.actualWidth = widest;
    block.actualHeight = lastLine ? heightOfLines(L, used, *lastLine) : lastHeight;
    origins.back() = originFor(block.actualHeight);
  }

  // Placement: every column from its origin; lines align in the column.
  Placer P{L, result};
  const bool centred = hm == 1, right = hm == 2;
  // The first entry belongs to the column the text starts in, so the first marked line takes the
  // second one.
  size_t nextOrigin = 1;
  const QeGePoint3d o0 = origins.empty() ? originFor(lastHeight) : origins[0];
  // An origin is the column's alignment reference: its left edge, centre or
  // right edge for the attachment.
  auto columnRef = [&](const QeGePoint3d& o) {
    P.x = o.x;
    P.y = o.y;
  };
  (void)firstX;
  columnRef(o0);
  P.z = block.location.z;
  const size_t from = result.size();
  for (Paragraph& para : L.paragraphs)
  {
    if (para.props.spacingSet)
      P.y -= para.props.spaceBefore;
    P.centred = centred, P.right = right;
    const double baseX = P.x;
    applyParagraphReference(P, para.props, colWidth);
    for (size_t k = 0; k < para.lines.size(); ++k)
    {
      Line& line = para.lines[k];
      if (line.startsColumn && nextOrigin < origins.size())
      {
        columnRef(origins[nextOrigin++]);
        // A paragraph that opens the column keeps its space before there.
        if (k == 0 && para.props.spacingSet)
          P.y -= para.props.spaceBefore;
        // columnRef set the bare column reference, so the paragraph's alignment has to be applied
        // anew when it runs on into this column.
        P.centred = centred, P.right = right;
        applyParagraphReference(P, para.props, colWidth);
      }
      placeLine(P, line, k == 0, para.props, colWidth);
    }
    if (para.props.spacingSet)
      P.y -= para.props.spaceAfter;
    (void)baseX;
  }
  if (result.size() > from)
    result.back().lineBreak = false;
  toWorld(block, result, from);
}

// Lays text out as columns of characters that follow one another along x. It works straight on the
// fragments and has no words: a line ends at a break or where the next fragment would pass the
// reference width, which here limits the length downwards.
void layoutVertical(QeMTextMeasure& measure, QeMTextRendererData& block, const QeMTextStyleState& style,
                    const QeMTextLayoutOptions& options, MTextFragmentArray& result)
{
  block.lastColumnCount = 1;
  Layout L{measure, block, {}, {}, {}, 0, {}};
  // A block laid out downwards measures and draws its text vertically.
  Style downwards = style;
  downwards.setFlag(Style::kVertical, true);
  const double h = block.textHeight;
  const double ref = block.referenceWidth;
  const bool wrapping = ref * 10.0 > h;
  // Unwrapped, a line's characters are measured together: split apart, a
  // TrueType line would stand only as wide as its widest piece.
  parse(L, block, downwards, options, wrapping);
  // Every line is a column of characters running down; the lines follow
  // one another along x. A fragment's advance runs down the column, its ink
  // width is where its visible characters end and its line height is how
  // wide it stands across.
  struct VLine
  {
    std::vector<int> frags;
    double length = 0, ascent = 0, scaled = 0, advance = 0, trailing = 0;
  };
  std::vector<VLine> lines;
  VLine cur;
  auto make = [&](VLine l) {
    const double b = block.lineSpacingFactor > 0.0 ? block.lineSpacingFactor : 1.0;
    // Only the last fragment's trailing space is removed, as length has to end at visible
    // characters for the alignment.
    l.length -= l.trailing;
    const double c = l.ascent, d = h, e = l.length, f = l.scaled;
    // With c, d and f all 3 and b = 1, a line longer than it is wide advances 1.5 + 1 + 2 = 4.5,
    // and one shorter than its width 3 + 3 = 6.
    if (block.lineSpacingStyle == 1)
      l.advance = (std::fabs(e) > kTol && c > e) ? b * (c + d + (f - d) / 3.0) : b * (c / 2.0 + f / 3.0 + 2.0 * d / 3.0);
    else
      l.advance = 2.0 * d * b;
    lines.push_back(l);
  };
  auto scaledSize = [&](const Frag& f) { return f.h() * (f.p.widthFactor > 0.0 ? f.p.widthFactor : 1.0); };
  bool wrapped = false;
  for (size_t i = 0; i < L.frags.size(); ++i)
  {
    Frag& f = L.frags[i];
    measureFragment(measure, f);
    const bool isBreak = f.p.lineBreak || (f.p.paragraphBreak && !f.content());
    const bool overflow = wrapping && f.content() && h / 10.0 < ref && ref <= f.inkWidth + cur.length;
    if (isBreak || overflow)
    {
      if (!cur.frags.empty())
      {
        make(cur);
        cur = VLine();
        if (overflow)
        {
          // The fragment opens the next line.
          wrapped = true;
          // The fragment is visited again with an empty line. That cannot repeat for ever: with
          // nothing in cur an overflowing fragment is put on a line of its own.
          --i;
        }
        else
          wrapped = false;
        continue;
      }
      if (isBreak && wrapped)
      {
        // A break right after a wrap makes no empty line.
        wrapped = false;
        continue;
      }
      // A break or an overflowing fragment alone on its line.
      VLine alone;
      if (f.content())
        alone.frags.push_back(int(i));
      alone.length = f.inkWidth;
      alone.ascent = f.lineHeight;
      alone.scaled = scaledSize(f);
      if (std::fabs(alone.ascent) <= kTol)
      {
        // A line without any width, such as an empty one, still takes up a text height across.
        alone.ascent = h;
        alone.scaled += h / 2.0;
      }
      make(alone);
      cur = VLine();
      wrapped = overflow;
      continue;
    }
    wrapped = false;
    cur.ascent = std::max(cur.ascent, f.lineHeight);
    cur.scaled = std::max(cur.scaled, scaledSize(f));
    if (f.content())
    {
      cur.frags.push_back(int(i));
      cur.length += f.advance;
      cur.trailing = f.shape ? f.advance - f.inkWidth : f.trailingSpace;
    }
  }
  if (!cur.frags.empty())
    make(cur);
  double sum = 0.0, height = 0.0;
  for (const VLine& l : lines)
  {
    sum += l.advance;
    height = std::max(height, l.length);
  }
  // The last line counts by its own width instead of its advance, as no line follows it: three
  // advances of 5 with a last width of 3 make 13.
  block.actualWidth = lines.empty() ? 0.0 : sum - lines.back().advance + lines.back().ascent;
  block.actualHeight = height;
  // Columns have no ascent or descent along the text's up direction.
  block.lastLineDescent = 0.0;
  block.firstLineAscent = 0.0;
  const int a = block.attachment >= 1 && block.attachment <= 9 ? block.attachment : 1;
  const int hm = horizontalMode(a), row = verticalRow(a);
  double lineX = block.location.x - (hm == 1 ? block.actualWidth / 2.0 : (hm == 2 ? block.actualWidth : 0.0));
  const size_t from = result.size();
  for (const VLine& l : lines)
  {
    double y = block.location.y + (row == 1 ? l.length / 2.0 : (row == 2 ? l.length : 0.0));
    double x = lineX, step = 0.0;
    // Fragments of one format make one laid-out fragment; a stack stands
    // as its two halves.
    bool pending = false, afterStack = true;
    MTextFragment run;
    std::u16string runText;
    for (int index : l.frags)
    {
      const Frag& f = L.frags[size_t(index)];
      const bool newFormat = afterStack || f.p.formatChanged || f.p.stacked;
      if (newFormat)
      {
        // A new run sets its ink's left edge on the line. step is how far the cells before rose
        // above their pen start, which the new start has to clear.
        x = lineX - f.verticalStart;
        y -= step;
      }
      else
        x = std::max(x, lineX - f.verticalStart);
      if (f.p.stacked)
        y -= f.advance;
      const QeGePoint3d at(x, y, block.location.z);
      y += f.endX;
      step = f.p.stacked ? 0.0 : f.extMax.y;
      afterStack = f.p.stacked;
      // Written out before a stack is emitted, so the result keeps reading order.
      if (newFormat && pending)
      {
        run.text = QeString(std::u16string_view(runText));
        result.push_back(run);
        pending = false;
      }
      if (f.p.stacked)
      {
        Placer P{L, result};
        P.z = block.location.z;
        splitStack(P, f, at.x, at.y);
        continue;
      }
      if (pending)
      {
        runText += f.str;
        continue;
      }
      run = laidOut(f);
      run.style.setFlag(Style::kVertical, true);
      run.lineBreak = false;
      runText = f.str;
      run.location = at;
      pending = true;
    }
    if (pending)
    {
      run.text = QeString(std::u16string_view(runText));
      result.push_back(run);
    }
    if (result.size() > from)
      result.back().lineBreak = true;
    lineX += l.advance;
  }
  if (result.size() > from)
    result.back().lineBreak = false;
  toWorld(block, result, from);
}

// Vertical layout comes first, so column settings have no effect on a vertical block.
void layoutAny(QeMTextMeasure& measure, QeMTextRendererData& block, const QeMTextStyleState& style,
               const QeMTextLayoutOptions& options, MTextFragmentArray& result)
{
  if (block.verticalLayout)
    layoutVertical(measure, block, style, options, result);
  else if (options.columns.type != 0)
    layoutColumns(measure, block, style, options, result);
  else
    layoutSingleColumn(measure, block, style, options, result);
}

bool hasNoTabOrParagraphCode(QeMTextIterator& it)
{
  for (char16_t ch = it.nextRawChar(); !it.endReached(); ch = it.nextRawChar())
  {
    if (ch == u'\t')
      return false;
    if (ch != u'\\')
      continue;
    const int at = it.position();
    if (it.nextRawChar() != u'p' || it.endReached())
    {
      // Some other code: the position goes back to just after the backslash and the scan continues
      // from there.
      it.setPosition(at);
      continue;
    }
    const char16_t first = it.nextRawChar();
    if (it.endReached())
      return true;
    // A paragraph code without arguments changes nothing and does not count; the scan resumes
    // right behind the 'p', so the character read here is looked at again.
    if (first != u';' && first != u'\\' && first != u'{')
      return false;
    it.setPosition(at + 1);
  }
  return true;
}

// Rewrites the contents so that indents, tabs and wrapping stand in the text itself: blanks
// replace the first two and "\P" marks each line that overflows. The raw spans are copied through,
// formatting codes included, and x tracks the pen as the line breaker would.
QeString flattenParagraphs(QeMTextMeasure& measure, const QeMTextRendererData& block, const QeMTextStyleState& style,
                           int codePage)
{
  Parsed parsed;
  // The contents go in without the protection that parse applies, because the raw spans are
  // written out again and must keep their escapes.
  parseContents(parsed, std::u16string(block.contents.view()), style, codePage, false, false, true);
  const std::u16string_view source = parsed.source;
  const ParagraphPropsArray& paragraphs = parsed.paragraphs;
  uint32_t current = 0;
  auto para = [&]() -> ParagraphProps {
    return current < paragraphs.length() ? paragraphs[current] : ParagraphProps();
  };
  std::u16string out;
  double x = 0.0;
  bool paragraphStart = true, lineStart = true;
  const double R = block.referenceWidth;
  auto blanks = [&](double w) { out += fillWithSpaces(measure, style, w).view(); };
  for (const TextProps& p : parsed.list)
  {
    Frag f = fragmentOf(p, source, codePage);
    const std::u16string_view raw = p.rawView(source);
    bool pureBreak = p.lineBreak && !f.content();
    if (pureBreak || p.paragraphBreak)
      out += raw;
    if (!pureBreak)
    {
      const ParagraphProps pp = para();
      if (paragraphStart)
      {
        // The paragraph's first line gets both indents: a left indent of 3 and a first line indent
        // of 2 make blanks 5 wide. Later lines get the left indent alone.
        const double s = pp.firstLineIndent + pp.leftIndent;
        if (s > kTol)
          blanks(s), x += s;
        paragraphStart = false;
      }
      else if (lineStart && pp.leftIndent > kTol)
        blanks(pp.leftIndent), x += pp.leftIndent;
    }
    if (p.paragraphBreak)
    {
      ++current;
      paragraphStart = true;
      // The raw text was written above, so the fragment is treated as a pure break from here on
      // and is not copied a second time.
      pureBreak = true;
    }
    QeString tabBlanks;
    double t = 0.0;
    if (p.tab)
    {
      t = nextTabStop(para(), x) - x;
      // Extent and trailing space are equal, so a tab overflows only when the pen itself has
      // already reached the width.
      f.advance = f.extMax.x = f.trailingSpace = t;
      tabBlanks = fillWithSpaces(measure, style, t);
    }
    else
      measureFragment(measure, f);
    const bool overflow = R > 0.0 && x + f.extMax.x - f.trailingSpace >= R;
    if (pureBreak)
    {
      lineStart = true;
      x = 0.0;
      continue;
    }
    if (!overflow)
    {
      out += raw;
      out += tabBlanks.view();
      x += f.advance;
      lineStart = false;
      continue;
    }
    // Blanks before the inserted break would stand at the end of the finished line, so they are
    // removed first.
    trimTrailingBlanks(out);
    out += u"\\P";
    const double w = std::max(0.0, para().leftIndent);
    if (w > kTol)
      blanks(w);
    x = w;
    out += raw;
    x += p.tab ? t : f.advance;
    lineStart = false;
  }
  return QeString(std::u16string_view(out));
}
