#pragma once

// Laying out multiline text: measuring fragments with real fonts, grouping
// them into words, breaking paragraphs into lines, placing the lines for the
// attachment, columns and vertical text. The result is a list of laid-out
// fragments in world coordinates, each drawable as one styled text.

#include "database/text/QeDbMTextData.h"
#include "database/text/QeMTextFormat.h"
#include "fonts/QeFont.h"
#include "geometry/QeGePoint3d.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class QeDbDatabase;
class QeGiTextStyle;

// One laid-out fragment: a run of one format at its baseline start.
struct MTextFragment
{
  QeMTextStyleState style;
  QeGePoint3d location;
  QeString text;
  QeEntityColor color;
  bool lineBreak = false;
  bool paragraphBreak = false;
  bool tab = false;
  bool fieldText = false;
  // Decorations the text is drawn with when exploded (the segments below
  // are drawn instead otherwise).
  bool underlined = false;
  bool overlined = false;
  bool underlinePresent = false;
  bool overlinePresent = false;
  bool strikePresent = false;
  QeGePoint3d underlineFrom, underlineTo, overlineFrom, overlineTo, strikeFrom, strikeTo;
  bool hasFieldBox = false;
  QeGePoint3d fieldBox[4];
  double tabStop = 0.0;
};
using MTextFragmentArray = std::vector<MTextFragment>;

// What an entity keeps of its last layout.
struct QeMTextLayoutCache
{
  MTextFragmentArray fragments;
  bool valid = false;
  bool vertical = false;
  double actualWidth = 0.0;
  double actualHeight = 0.0;
  double ascent = 0.0;
  double descent = 0.0;
  int columnCount = 1;
  std::uint64_t styleStamp = 0;
  void clear() { *this = QeMTextLayoutCache(); }
  bool isEmpty() const { return !valid; }
};

// The fonts of one format, scaled from font units to drawing units.
struct QeMTextFontPair
{
  QeFontPtr font;
  QeFontPtr bigFont;
};

// Text extents in the style's units from the baseline start: ink box and the
// point the next character starts at. Fonts come from the database's font
// services, or from a resolver (tests hand in fonts of known metrics);
// without either every character is a cell of the text height.
class QeMTextMeasure
{
public:
  using Resolver = std::function<QeMTextFontPair(const QeMTextStyleState&)>;
  explicit QeMTextMeasure(QeDbDatabase* database, Resolver resolver = Resolver());

  struct Extents
  {
    QeGePoint3d min, max, end;
    bool ink = false;
  };
  // With `penUps` the box of a shape font's characters takes in the points
  // the pen passes with the pen up too (the cells the characters take).
  Extents extents(const QeMTextStyleState& style, std::u16string_view text, bool ignoreObliquing = false,
                  bool penUps = false);
  bool isShapeFont(const QeMTextStyleState& style);
  // A shape font that asks for another face where it lacks a character
  // (font flag 0x02: its codes are Unicode, so a lack is a real one).
  bool substitutesMissing(const QeMTextStyleState& style);
  // A character neither the font nor its big font has; the big font is
  // asked in the code page its file name gives.
  bool isMissing(const QeMTextStyleState& style, char16_t ch);
  double underlinePosition(const QeMTextStyleState& style);
  double overlinePosition(const QeMTextStyleState& style);
  // Font above and below for a height (field boxes).
  void verticalMetrics(const QeMTextStyleState& style, double& above, double& below, double& height);
  QeDbDatabase* database() const { return m_database; }

private:
  const QeMTextFontPair& fonts(const QeMTextStyleState& style);
  QeDbDatabase* m_database;
  Resolver m_resolver;
  std::map<std::u16string, QeMTextFontPair> m_fonts;
};

// The graphics text style of a format (for drawing and font look-up).
QeGiTextStyle qeMTextGiStyle(const QeMTextStyleState& style);
// The format a text style starts a layout with.
void qeMTextStyleFromGi(const QeGiTextStyle& style, QeMTextStyleState& out);

struct QeMTextColumnSettings
{
  int type = 0; // 0 none, 1 static, 2 dynamic
  int count = 1;
  bool autoHeight = false;
  bool flowReversed = false;
  double width = 0.0;
  double gutter = 0.0;
  std::vector<double> heights;
};

struct QeMTextLayoutOptions
{
  bool plainMode = false;
  int codePage = 0;
  QeMTextColumnSettings columns;
  // When given, a column layout writes the contents of each column here:
  // pieces of the contents that join up to the whole.
  std::vector<QeString>* columnTexts = nullptr;
};

// A text without columns; writes actual width and height, ascent, descent
// and the column count into the block.
void layoutSingleColumn(QeMTextMeasure& measure, QeMTextRendererData& block, const QeMTextStyleState& style,
                        const QeMTextLayoutOptions& options, MTextFragmentArray& result);
// Static or dynamic columns.
void layoutColumns(QeMTextMeasure& measure, QeMTextRendererData& block, const QeMTextStyleState& style,
                   const QeMTextLayoutOptions& options, MTextFragmentArray& result);
// Top-to-bottom lines, right to left.
void layoutVertical(QeMTextMeasure& measure, QeMTextRendererData& block, const QeMTextStyleState& style,
                    const QeMTextLayoutOptions& options, MTextFragmentArray& result);
// Picks vertical, column or single-column layout.
void layoutAny(QeMTextMeasure& measure, QeMTextRendererData& block, const QeMTextStyleState& style,
               const QeMTextLayoutOptions& options, MTextFragmentArray& result);

// The first tab stop after a position: explicit stops, then multiples of
// the default interval.
double nextTabStop(const ParagraphProps& paragraph, double position);
// The fewest spaces (at least one) whose advance reaches the width less
// half a space; empty below half a space.
QeString fillWithSpaces(QeMTextMeasure& measure, const QeMTextStyleState& style, double width);

// Whether the text from the iterator's position on holds no tab and no
// paragraph code with properties ("\\p;", "\\p\\" and "\\p{" hold none).
bool hasNoTabOrParagraphCode(QeMTextIterator& it);

// The contents rewritten for versions without paragraph formatting:
// indents and tabs as blanks, lines wrapped at the reference width ended by
// explicit paragraph breaks.
QeString flattenParagraphs(QeMTextMeasure& measure, const QeMTextRendererData& block, const QeMTextStyleState& style,
                           int codePage);

// Contents prepared for parsing: escaped backslashes kept away from "\~",
// which becomes a no-break space.
std::u16string qeMTextProtectContents(std::u16string_view contents);
