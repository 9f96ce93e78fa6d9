// Measuring text with the fonts of a format: the ink box and the advance of
// a string, scaled so that the font's capital height is the text height.

#include "database/text/QeMTextLayoutEngine.h"

#include "fonts/QeDbFontServices.h"
#include "fonts/QeShxFont.h"
#include "fonts/QeTrueTypeFont.h"
#include "graphics/gi/QeGiTextStyle.h"
#include "kernel/QeCodePage.h"
#include "kernel/QeError.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxDictionary.h"

#include <algorithm>
#include <cmath>

namespace
{
// Used for lengths in font units and in drawing units alike, and for the obliquing angle in
// radians.
constexpr double kTol = 1e-10;

// The cache key for a font pair. Height, width factor, obliquing and the vertical flag are left
// out on purpose of scale: formats that differ only in those share one pair, so whatever supplies
// the fonts must not depend on them. The separators keep adjacent names from running together, and
// the descriptor goes in as two 16-bit halves because a key unit holds no more.
std::u16string fontKey(const QeMTextStyleState& s)
{
  std::u16string key(s.fontFileName.view());
  key += u'|';
  key += s.typeface.view();
  key += u'|';
  key += s.bigFontFileName.view();
  key += u'|';
  key += char16_t(s.fontDescriptor & 0xFFFF);
  key += char16_t(s.fontDescriptor >> 16);
  key += char16_t(s.flag(QeMTextStyleState::kShapeFont) ? u'S' : u'T');
  return key;
}

// The result is used as a divisor, so a missing font and a zero or negative capital height all
// give 1.0.
double safeAbove(const QeFont* font)
{
  const double a = font ? font->getAbove() : 0.0;
  return a > kTol ? a : 1.0;
}
} // namespace

// A width factor of zero or less becomes 1, while the tracking factor is passed on as it is;
// extents() does its own check of it.
QeGiTextStyle qeMTextGiStyle(const QeMTextStyleState& s)
{
  QeGiTextStyle g;
  g.packedDescription = s.fontDescriptor;
  g.fileName = s.fontFileName;
  g.typeface = s.typeface;
  g.bigFontFileName = s.bigFontFileName;
  g.textSize = s.textHeight;
  g.widthFactor = s.widthFactor > 0.0 ? s.widthFactor : 1.0;
  g.obliquingAngle = s.obliquingAngle;
  g.tracking = s.trackingFactor;
  g.codePage = s.codePage;
  g.styleName = s.styleName;
  g.setStyleFlag(QeGiTextStyle::kVertical, s.flag(QeMTextStyleState::kVertical));
  // Underline and overline ride along for receivers that keep them.
  g.setStyleFlag(QeMTextStyleState::kUnderlined, s.flag(QeMTextStyleState::kUnderlined));
  g.setStyleFlag(QeMTextStyleState::kOverlined, s.flag(QeMTextStyleState::kOverlined));
  return g;
}

// Only the vertical flag is written. Underline, overline and the shape font flag keep the values
// the caller had in the state, so start from a fresh state if those must be clear.
void qeMTextStyleFromGi(const QeGiTextStyle& g, QeMTextStyleState& s)
{
  s.fontDescriptor = g.packedDescription;
  s.fontFileName = g.fileName;
  s.typeface = g.typeface;
  s.bigFontFileName = g.bigFontFileName;
  s.textHeight = g.textSize;
  s.widthFactor = g.widthFactor > 0.0 ? g.widthFactor : 1.0;
  s.obliquingAngle = g.obliquingAngle;
  s.trackingFactor = g.tracking > 0.0 ? g.tracking : 1.0;
  s.codePage = g.codePage;
  s.styleName = g.styleName;
  s.setFlag(QeMTextStyleState::kVertical, g.isVertical());
}

QeMTextMeasure::QeMTextMeasure(QeDbDatabase* database, Resolver resolver)
    : m_database(database), m_resolver(std::move(resolver))
{
}

// Looks the pair up by fontKey() and loads it on the first request. The reference stays valid
// while the measure lives, because a std::map does not move its entries when others are added.
const QeMTextFontPair& QeMTextMeasure::fonts(const QeMTextStyleState& style)
{
  const std::u16string key = fontKey(style);
  auto it = m_fonts.find(key);
  if (it != m_fonts.end())
    return it->second;
  QeMTextFontPair pair;
  // A resolver replaces the font services entirely; an empty pair from it is not looked up again
  // elsewhere.
  if (m_resolver)
    pair = m_resolver(style);
  else
  {
    QeRxObjectPtr object = GetRootDictionary()->objectByKey(QeString(kQeFontServicesKey));
    if (auto* services = dynamic_cast<QeDbFontServices*>(object.get()))
    {
      const QeGiTextStyle g = qeMTextGiStyle(style);
      try
      {
        QeStyleFonts loaded = services->loadStyleFonts(g, m_database);
        pair.font = loaded.font;
        pair.bigFont = loaded.bigFont;
      }
      catch (const QeError&)
      {
        // No font host for this database: measured by cells below.
      }
    }
  }
  // An empty pair is stored too, so a failed load is not tried again for each fragment of the same
  // format.
  return m_fonts.emplace(key, pair).first->second;
}

// The loaded font decides; the format's own flag counts only when there is no font to ask.
bool QeMTextMeasure::isShapeFont(const QeMTextStyleState& style)
{
  const QeMTextFontPair& f = fonts(style);
  return f.font ? f.font->isShxFont() : style.flag(QeMTextStyleState::kShapeFont);
}

bool QeMTextMeasure::substitutesMissing(const QeMTextStyleState& style)
{
  const QeMTextFontPair& f = fonts(style);
  return f.font && f.font->isShxFont() && (f.font->kindFlags() & kQeFontUnifont) != 0;
}

// Without a font nothing is missing, since each character is then measured as a cell. A character
// that cannot be converted to the big font's code page counts as missing, because there is no code
// to ask for.
bool QeMTextMeasure::isMissing(const QeMTextStyleState& style, char16_t ch)
{
  const QeMTextFontPair& f = fonts(style);
  if (!f.font || ch == u' ')
    return false;
  if (f.font->hasCharacter(ch))
    return false;
  if (!f.bigFont)
    return true;
  const QeString bigName = f.bigFont->getFileName();
  std::uint16_t code = 0;
  if (UnicodeToCodePageChar(ch, CodePageFromBigFontName(bigName.c_str()), code) != 0)
    return true;
  return !f.bigFont->hasCharacter(code);
}

double QeMTextMeasure::underlinePosition(const QeMTextStyleState& style)
{
  const QeMTextFontPair& f = fonts(style);
  const double h = style.textHeight;
  // Shape fonts and the cell fallback use fixed shares of the height: for a height of 10 the
  // underline lies at -2 and the overline at 12.
  if (!f.font || f.font->isShxFont())
    return -0.2 * h;
  return f.font->underlinePosition(h);
}

double QeMTextMeasure::overlinePosition(const QeMTextStyleState& style)
{
  const QeMTextFontPair& f = fonts(style);
  const double h = style.textHeight;
  if (!f.font || f.font->isShxFont())
    return 1.2 * h;
  return f.font->overlinePosition(h);
}

// Gives the font's own values, not multiplied by the text height. Without a font they describe a
// cell of height 1 standing on the baseline.
void QeMTextMeasure::verticalMetrics(const QeMTextStyleState& style, double& above, double& below, double& height)
{
  const QeMTextFontPair& f = fonts(style);
  above = f.font ? f.font->getAbove() : 1.0;
  below = f.font ? f.font->getBelow() : 0.0;
  height = f.font ? f.font->height() : 1.0;
  if (std::fabs(above) <= kTol)
    above = 1.0;
}

// Walks the text with a pen at (x, y), adding each character's ink box to a running box and then
// its advance to the pen. The box and the pen end are separate results: a trailing blank moves the
// end without widening the box. Empty text gives zeros and no ink.
QeMTextMeasure::Extents QeMTextMeasure::extents(const QeMTextStyleState& style, std::u16string_view text,
                                                bool ignoreObliquing, bool penUps)
{
  Extents out;
  const double h = style.textHeight > 0.0 ? style.textHeight : 0.0;
  const double wf = style.widthFactor > 0.0 ? style.widthFactor : 1.0;
  const QeMTextFontPair& f = fonts(style);
  // Vertical text: shape fonts with vertical forms move the pen down.
  const bool vertical = style.flag(QeMTextStyleState::kVertical);
  double x = 0.0, y = 0.0;
  double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
  bool ink = false;
  // The first box is taken over whole. Merging it with the zero start values would pull the origin
  // into the extents of ink that lies away from it.
  auto addInk = [&](double x0, double y0, double x1, double y1) {
    if (!ink)
    {
      minX = x0, minY = y0, maxX = x1, maxY = y1;
      ink = true;
      return;
    }
    minX = std::min(minX, x0), minY = std::min(minY, y0);
    maxX = std::max(maxX, x1), maxY = std::max(maxY, y1);
  };
  if (!f.font)
  {
    // No font at all: a cell of the height per character.
    for (char16_t ch : text)
    {
      const bool blank = ch == u' ' || ch == 0x00A0 || ch == 0x3000;
      // Vertical cells are centred on the pen and hang below it. Two letters of height 10 and
      // width factor 1 give a box from (-5, -20) to (5, 0) and end at (0, -20).
      if (vertical)
      {
        if (!blank)
          addInk(-h * wf / 2.0, y - h, h * wf / 2.0, y);
        y -= h;
        continue;
      }
      if (!blank)
        addInk(x, 0.0, x + h * wf, h);
      else if (penUps)
        addInk(x, 0.0, x + h * wf, 0.0); // the pen passing along the baseline
      x += h * wf;
    }
  }
  else
  {
    QeTextProperties props;
    props.trackingFactor = style.trackingFactor > 0.0 ? style.trackingFactor : 1.0;
    if (vertical)
      props.flags |= QeTextProperties::kVertical;
    if (penUps)
      props.flags |= QeTextProperties::kIncludePenUps;
    // A face that shapes the fragment is measured by the glyphs it draws.
    auto* shaping = dynamic_cast<QeTrueTypeFont*>(f.font.get());
    std::vector<char32_t> codes;
    // Shaping works on the whole run, so the codes may differ from the characters in number and
    // meaning. They are then glyph codes, and the big font is not consulted for them.
    const bool shaped = shaping && shaping->usesGlyphIndices() && shaping->shapedCodes(std::u16string(text), codes);
    if (!shaped)
      codes.assign(text.begin(), text.end());
    for (char32_t code : codes)
    {
      const auto ch = static_cast<char16_t>(code);
      QeFont* font = f.font.get();
      if (!shaped && !font->hasCharacter(ch) && f.bigFont && f.bigFont->hasCharacter(ch))
        font = f.bigFont.get();
      // The scale follows the font that supplies this character, so capitals of both fonts come
      // out at the text height. Height 5 with a capital height of 10 gives sy = 0.5; a width
      // factor of 0.8 gives sx = 0.4, and an advance of 6 moves the pen 2.4.
      const double sy = h / safeAbove(font);
      const double sx = sy * wf;
      QeGePoint2d advance(0.0, 0.0);
      QeGePoint2d gMin(0.0, 0.0), gMax(0.0, 0.0);
      bool glyphInk = false;
      if (shaped)
      {
        shaping->drawShaped(code, advance, nullptr, props, false);
        const QeTrueTypeGlyph* g = shaping->buildGlyph(code, props);
        if (g && g->hasOutline)
          gMin = g->extMin, gMax = g->extMax, glyphInk = true;
      }
      else if (auto* tt = dynamic_cast<QeTrueTypeFont*>(font))
      {
        // A character the face cannot draw is measured as a question mark, for the advance here
        // and for the ink box below.
        if (tt->drawCharacter(ch, advance, nullptr, props) != 0)
          tt->drawCharacter(u'?', advance, nullptr, props);
        const QeTrueTypeGlyph* g = tt->buildGlyph(ch, props);
        if (!g)
          g = tt->buildGlyph(u'?', props);
        if (g && g->hasOutline)
          gMin = g->extMin, gMax = g->extMax, glyphInk = true;
      }
      else if (auto* shx = dynamic_cast<QeShxFont*>(font))
      {
        const QeShxGlyph* g = shx->buildGlyph(ch, props, true, nullptr);
        if (g)
        {
          advance = g->advance;
          // Counted pen-up moves give every character a box, blanks too.
          glyphInk = penUps || !g->vertices.empty() || !g->arcs.empty() || !g->circles.empty();
          if (glyphInk)
            gMin = g->extMin, gMax = g->extMax;
        }
      }
      else
        font->drawCharacter(ch, advance, nullptr, props);
      // A shape font without vertical forms in vertical text: each
      // character hangs centred below the pen, a capital per step (as the
      // graphics context draws it).
      if (vertical && font->isShxFont() && !font->hasVerticalForms())
      {
        // With an advance of 6 and a capital height of 10 the shift is (-3, -10): a box from (0,
        // 0) to (6, 10) becomes (-3, -10) to (3, 0), and the pen goes down by 10.
        const QeGePoint2d shift(-advance.x / 2.0, -safeAbove(font));
        gMin = QeGePoint2d(gMin.x + shift.x, gMin.y + shift.y);
        gMax = QeGePoint2d(gMax.x + shift.x, gMax.y + shift.y);
        advance = QeGePoint2d(0.0, shift.y);
      }
      if (glyphInk && (code != U' ' || (penUps && font->isShxFont())))
        addInk(x + gMin.x * sx, y + gMin.y * sy, x + gMax.x * sx, y + gMax.y * sy);
      x += advance.x * sx;
      if (vertical)
        y += advance.y * sy;
    }
  }
  // Shape fonts lean their ink with the obliquing; TrueType is measured
  // upright and the overhang added by the decoration extents.
  const double a = style.obliquingAngle;
  if (ink && !ignoreObliquing && std::fabs(a) > kTol && isShapeFont(style))
  {
    // A point at height y moves sideways by y * tan(a). Both heights are tried for each side
    // because the angle may be negative and the box may reach below the baseline. With a tangent
    // of 0.25 a box 0 to 20 wide and -2 to 10 high becomes -0.5 to 22.5 wide. The pen end does not
    // change.
    const double t = std::tan(a);
    const double x0 = std::min(minX + minY * t, minX + maxY * t);
    const double x1 = std::max(maxX + minY * t, maxX + maxY * t);
    minX = x0, maxX = x1;
  }
  out.ink = ink;
  out.min = QeGePoint3d(minX, minY, 0.0);
  out.max = QeGePoint3d(maxX, maxY, 0.0);
  out.end = QeGePoint3d(x, y, 0.0);
  return out;
}

QeString fillWithSpaces(QeMTextMeasure& measure, const QeMTextStyleState& style, double width)
{
  const double a = measure.extents(style, u" ").end.x;
  // Written as negated comparisons so that a NaN advance or width also ends here, with an empty
  // string.
  if (!(a > 1e-5) || !(width - a * 0.5 > 1e-5))
    return QeString();
  const double target = width - a * 0.5;
  // For a space of 4, a width of 10 gives a target of 8 and two spaces; a width of 11 gives 9 and
  // three. The small subtraction stops a rounding error from adding a space, and the loop below
  // makes up for a quotient that came out too low.
  int n = std::max(1, static_cast<int>(std::ceil(target / a - 1e-12)));
  while (n * a < target)
    ++n;
  // A width read from a file may be absurd: a line is never that long.
  n = std::min(n, 100000);
  return QeString(std::u16string(static_cast<size_t>(n), u' '));
}

double nextTabStop(const ParagraphProps& paragraph, double p)
{
  const double interval = paragraph.defaultTabInterval;
  double d;
  if (interval > 1e-5)
  {
    // With an interval of 4, position 5 gives 8 and position 8 gives 12. A position a rounding
    // error short of 8 would give 8 again, so the next line moves it on to 12.
    d = (std::trunc(p / interval) + 1.0) * interval;
    if (std::fabs(p - d) <= kTol)
      d += interval;
  }
  else
    d = p + 1e-5;
  // The first stop beyond the position ends the search, so the stops are expected in ascending
  // order.
  for (uint32_t i = 0; i < paragraph.tabStops.length(); ++i)
  {
    const double stop = paragraph.tabStops[i];
    if (stop > p)
      return stop > p + 1e-5 ? stop : d;
  }
  return d;
}
