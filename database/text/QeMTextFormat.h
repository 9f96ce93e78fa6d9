#pragma once

// The format-code language of multiline text: the fragment record
// (TextProps), the paragraph record (ParagraphProps), the character iterator
// and the parser that splits contents into fragments of one format each.
//
// Fragments refer to their text by offsets, never by pointers: into the
// contents string, or into the fragment's own `text` when a substitution made
// one. The contents must outlive the list only for the offsets to mean
// anything; nothing dangles when records are copied or the list grows.

#include "kernel/QeArray.h"
#include "kernel/QeEntityColor.h"
#include "kernel/QeString.h"

#include <deque>
#include <list>
#include <map>
#include <memory>
#include <string>

// A loaded font as the parser sees it. Measuring belongs to the font layer.
class QeMTextFont
{
public:
  virtual ~QeMTextFont() = default;
  virtual bool isShapeFont() const = 0;
  virtual QeString fileName() const = 0;
};

struct TextProps;

// What the parser needs of the font layer: loading the fonts of a format and
// telling CJK characters. The default loads nothing real: it hands out one
// shared placeholder per name (a typeface or a ".ttf", ".ttc" or ".otf" file
// is TrueType, any other file a shape font) so that equal names give equal
// font objects.
class QeMTextFontServices
{
public:
  virtual ~QeMTextFontServices() = default;
  // Sets the format's font and big-font objects, flag 0x40, and flag 0x20
  // when the font is a shape font.
  virtual void loadFonts(TextProps& format);
  // U+3000-U+30FF and U+4E00-U+9FFF.
  virtual bool isCjk(char16_t ch) const;

  static QeMTextFontServices& defaultServices();

private:
  std::shared_ptr<const QeMTextFont> placeholder(const QeString& name, bool shape);
  std::map<std::u16string, std::shared_ptr<const QeMTextFont>> m_fonts;
};

// The graphics text style part of a format: fonts, sizes and the flag word.
struct QeMTextStyleState
{
  enum Flags : uint16_t
  {
    kUpsideDown = 0x02,
    kVertical = 0x04,
    kUnderlined = 0x08,
    kOverlined = 0x10,
    kShapeFont = 0x20,
    kFontsLoaded = 0x40,
    kBackward = 0x80,
    kStriked = 0x200,
  };
  static constexpr uint32_t kBoldBit = 0x02000000u;
  static constexpr uint32_t kItalicBit = 0x01000000u;

  uint32_t fontDescriptor = 0;
  QeString fontFileName;
  QeString typeface;
  QeString bigFontFileName;
  std::shared_ptr<const QeMTextFont> font;
  std::shared_ptr<const QeMTextFont> bigFont;
  double textHeight = 0.0;
  double widthFactor = 1.0;
  double obliquingAngle = 0.0;
  double trackingFactor = 1.0;
  uint16_t flags = 0;
  int32_t codePage = 0;
  QeString styleName;

  bool flag(uint16_t bit) const { return (flags & bit) != 0; }
  void setFlag(uint16_t bit, bool on) { flags = on ? uint16_t(flags | bit) : uint16_t(flags & ~bit); }
  // A font file: the typeface and descriptor go, the fonts reload.
  void setFileName(const QeString& name);
  // A TrueType typeface: the file names go, the fonts reload.
  void setFont(const QeString& face, bool bold, bool italic, int charset, int pitchAndFamily);
  void setBigFontFileName(const QeString& name);
};

// One fragment of formatted text, and one entry of the group stack.
struct TextProps : QeMTextStyleState
{
  TextProps() : color(uint32_t(QeEntityColor::kByColor) << 24) {}

  QeString text; // own text, only after a substitution
  QeEntityColor color;
  int32_t verticalAlignment = 0;

  bool lineBreak = false;
  bool tab = false;
  bool paragraphBreak = false;
  bool columnBreak = false;
  bool fieldText = false;
  bool stacked = false;
  bool frameSeparator = false;
  bool formatChanged = false;
  bool cjkRun = false;
  // Halves of a split stack (set by the measuring code).
  bool upperHalf = false;
  bool lowerHalf = false;

  // Text span: in the source, or in `text` when `text` is not empty.
  // start < 0: no text has begun.
  int32_t start = -1;
  int32_t length = 0;
  // Source span from the end of the previous fragment to the end of this
  // one, codes included. rawStart < 0: not set.
  int32_t rawStart = -1;
  int32_t rawLength = 0;

  // Stack record (when `stacked`): offsets into `text`.
  int32_t stackTop = -1;
  int32_t stackTopLength = 0;
  int32_t stackBottom = -1; // < 0: no lower part
  int32_t stackBottomLength = 0;
  char16_t stackKind = 0;
  char16_t stackAlignChar = 0;

  bool hasText() const { return start >= 0; }
  // The fragment's text as written (escapes unresolved).
  std::u16string_view textView(std::u16string_view source) const;
  // The raw span in the source.
  std::u16string_view rawView(std::u16string_view source) const;
  std::u16string_view stackTopView() const;
  std::u16string_view stackBottomView() const;

  // The equality the parser uses to drop needless format changes.
  bool sameFormat(const TextProps& other) const;
};

using TextPropsList = std::list<TextProps>;
using TextPropsStack = std::deque<TextProps>;

struct ParagraphProps
{
  double firstLineIndent = 0.0;
  double leftIndent = 0.0;
  double rightIndent = 0.0;
  double defaultTabInterval = 0.0;
  QeArray<double> tabStops;
  bool extended = false;
  int32_t alignment = 0; // 1 left, 2 centre, 3 right, 4 justified, 5 distributed
  double spaceBefore = 0.0;
  double spaceAfter = 0.0;
  int32_t lineSpacingStyle = 0; // 1 exactly, 2 at least, 3 multiple
  double lineSpacing = 0.0;
  bool alignmentSet = false;
  bool spacingSet = false;
  bool lineSpacingSet = false;
};

using ParagraphPropsArray = QeArray<ParagraphProps>;

// Character iterator over UTF-16 formatted text. Positions are offsets into
// the text; the end is the length given or the first NUL, whichever comes
// first, and nothing is ever read at or past it.
class QeMTextIterator
{
public:
  // length < 0: up to the NUL. raw: percent codes are left as written.
  QeMTextIterator(const char16_t* text, int length = -1, bool raw = false, int codePage = 0,
                  QeMTextFontServices* fontServices = nullptr);
  virtual ~QeMTextIterator() = default;

  // One character as written; records its position in lastCharPos.
  virtual char16_t nextRawChar();
  // One character with "\U+", "\M+" and (unless raw) percent codes resolved.
  char16_t nextChar();
  char16_t currentChar();

  // Whether the last read met the end of the text (its character is 0).
  bool endReached() const { return m_endReached; }
  int position() const { return m_pos; }
  void setPosition(int pos);
  // An argument reader gives back the character it stopped on.
  void giveBack() { m_pos = lastCharPos; }
  // Whether the last character read is CJK, or a frame separator ("%%v").
  bool lastWasCjk() const { return m_cjk; }
  bool lastWasFrameSeparator() const { return m_frameSeparator; }
  // Whether the last character came from an escape ("\U+", "\M+", "%%d"):
  // such a character is text, never a code.
  bool lastWasEscaped() const { return m_escaped; }

  const char16_t* text() const { return m_text; }
  int end() const { return m_end; }
  std::u16string_view source() const { return std::u16string_view(m_text, size_t(m_end)); }
  int codePage() const { return m_codePage; }
  QeMTextFontServices& fontServices() const { return *m_fonts; }

  // Parser context.
  bool keepCodes = false;
  bool fieldsEnabled = false;
  bool splitCjk = true;
  bool frameSeparators = false; // "%%v" gives a frame separator
  bool raw = false;
  double baseHeight = 0.0;
  int lastCharPos = 0;
  std::shared_ptr<const QeMTextFont> font;
  std::shared_ptr<const QeMTextFont> bigFont;
  // Percent toggles met ("%%u", "%%o", "%%k"): flipped on each.
  bool underlineToggle = false;
  bool overlineToggle = false;
  bool strikeToggle = false;

private:
  const char16_t* m_text;
  int m_end;
  int m_pos = 0;
  int m_codePage;
  char16_t m_current = 0;
  bool m_haveCurrent = false;
  bool m_cjk = false;
  bool m_frameSeparator = false;
  bool m_escaped = false;
  bool m_endReached = false;
  QeMTextFontServices* m_fonts;
};

// Splits formatted text into fragments. The stack holds at least one entry
// (the initial format); an empty stack gets a default one. Returns whether a
// frame separator was met.
bool parseMTextFragments(QeMTextIterator& it, TextPropsList& fragments, TextPropsStack& stack,
                         ParagraphPropsArray& paragraphs, bool plainMode);

// The characters of a written span with its escapes resolved ("\U+", "\M+",
// percent codes, "\~" as a no-break space).
QeString mtextResolveSpan(std::u16string_view span, int codePage = 0);
void resolveSpanInto(std::u16string& out, std::u16string_view span, int codePage = 0);

// Plain text of formatted contents: every fragment's text, resolved, stacks
// as "upper/lower" ("^" kept for tolerances), tabs as tab characters, and
// line, paragraph and column breaks as the separator.
struct QeMTextPlainOptions
{
  QeString lineSeparator = QeString(u"\n");
  bool fieldsEnabled = true;
  int codePage = 0;
};
QeString mtextPlainText(const QeString& contents, const QeMTextPlainOptions& options = QeMTextPlainOptions());

// Deepest group nesting the parser copies formats for; deeper braces are
// counted but share the format of that level.
constexpr int kMTextMaxGroupDepth = 256;
