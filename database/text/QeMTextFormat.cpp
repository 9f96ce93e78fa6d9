/*
 * Splits formatted text into a flat list of fragments, each with its format and its place in the
 * source, and rebuilds plain text from that list. An iterator turns character escapes into UTF-16
 * units and flags the decoded ones; the parser above it reads the codes for format, groups,
 * stacks, fields and paragraphs. The top of the format stack is both the format in force and the
 * fragment being gathered, so text has to be flushed before a code changes it. Fragments refer to
 * the text by offset, so the source buffer must outlive them. Plain text takes a second pass that
 * decodes the escapes still inside the fragments.
 */
#include "database/text/QeMTextFormat.h"

#include "database/text/QeMTextHelpers.h"
#include "graphics/gi/QeGiTextStyle.h"
#include "kernel/QeCodePage.h"
#include "kernel/QeNumberText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace
{
// Arguments longer than this are still consumed but not kept: no number
// needs more, and the conversion of a huge digit run costs time.
constexpr size_t kMaxArgumentChars = 128;
// Tab stops kept per paragraph code.
constexpr uint32_t kMaxTabStops = 1024;

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

char16_t asciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

// Maps the digit of "\M+nXXXX" to a code-page id, so '3' gives 40. A result of 0 tells nextChar
// that this is not such an escape.
int escapeDigitCodePage(char16_t digit)
{
  static const int ids[6] = {0, 38, 41, 40, 42, 39};
  return digit >= u'1' && digit <= u'5' ? ids[digit - u'0'] : 0;
}

// Stands for a font by name and kind alone, with no font file opened. sameFormat compares font
// objects by address, so equal names must come from the cache in placeholder().
class PlaceholderFont : public QeMTextFont
{
public:
  PlaceholderFont(const QeString& name, bool shape) : m_name(name), m_shape(shape) {}
  bool isShapeFont() const override { return m_shape; }
  QeString fileName() const override { return m_name; }

private:
  QeString m_name;
  bool m_shape;
};

bool endsWithNoCase(const QeString& text, const char16_t* suffix)
{
  int n = static_cast<int>(QeStrLen(suffix));
  if (text.length() < n)
    return false;
  return QeCompareNoCase(text.right(n).c_str(), suffix) == 0;
}

// Converts "%%c", "%%d" and "%%p" in either letter case: "5%%d" becomes "5" and the degree sign.
// Other pairs, such as "%%u", stay as written. Stack text needs this because nextChar leaves
// percent codes alone in raw mode.
QeString substitutePercentSymbols(std::u16string_view text)
{
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size())
  {
    if (text[i] == u'%' && i + 2 < text.size() && text[i + 1] == u'%')
    {
      char16_t k = asciiLower(text[i + 2]);
      char16_t symbol = k == u'c' ? char16_t(0x00D8) : k == u'd' ? char16_t(0x00B0) : k == u'p' ? char16_t(0x00B1) : 0;
      if (symbol)
      {
        out += symbol;
        i += 3;
        continue;
      }
    }
    out += text[i];
    ++i;
  }
  return QeString(std::u16string_view(out));
}
} // namespace

// ---------------------------------------------------------------------------
// Fonts

void QeMTextFontServices::loadFonts(TextProps& format)
{
  // A typeface wins over a file name, which is why setFileName has to empty the typeface. A file
  // name without one of the three extensions, an empty one included, yields a shape font. The
  // flags are set last, from the font really chosen, and replace the provisional values left by
  // the setters.
  if (!format.typeface.isEmpty())
    format.font = placeholder(format.typeface, false);
  else
  {
    const QeString& file = format.fontFileName;
    bool trueType = endsWithNoCase(file, u".ttf") || endsWithNoCase(file, u".ttc") || endsWithNoCase(file, u".otf");
    format.font = placeholder(file, !trueType);
  }
  format.bigFont = format.bigFontFileName.isEmpty() ? nullptr : placeholder(format.bigFontFileName, true);
  format.setFlag(QeMTextStyleState::kFontsLoaded, true);
  format.setFlag(QeMTextStyleState::kShapeFont, format.font && format.font->isShapeFont());
}

// Covers the CJK punctuation and kana blocks and the unified ideographs. Hangul and full-width
// forms lie outside both ranges, so they do not cause a split in ordinary().
bool QeMTextFontServices::isCjk(char16_t ch) const
{
  return (ch >= 0x3000 && ch <= 0x30FF) || (ch >= 0x4E00 && ch <= 0x9FFF);
}

QeMTextFontServices& QeMTextFontServices::defaultServices()
{
  // There is one instance per thread, so parsers on different threads share no font cache and need
  // no lock. The cost is that the same font name gives different objects on two threads, and
  // sameFormat then sees two formats.
  static thread_local QeMTextFontServices services;
  return services;
}

std::shared_ptr<const QeMTextFont> QeMTextFontServices::placeholder(const QeString& name, bool shape)
{
  // The prefix keeps a shape font and a TrueType font of the same name apart. The name is taken
  // with its letter case, so two spellings give two fonts.
  std::u16string key(shape ? u"s:" : u"t:");
  key += name.view();
  auto found = m_fonts.find(key);
  if (found != m_fonts.end())
    return found->second;
  // Texts may name any number of fonts; the cache only has to keep equal
  // names equal within a text or two.
  if (m_fonts.size() >= 256)
    m_fonts.clear();
  auto font = std::make_shared<PlaceholderFont>(name, shape);
  m_fonts.emplace(std::move(key), font);
  return font;
}

// ---------------------------------------------------------------------------
// Style state

void QeMTextStyleState::setFileName(const QeString& name)
{
  // The typeface must go, or loadFonts would still prefer it to the file. The big font stays,
  // since it is set on its own. The shape flag is a provisional value until loadFonts runs.
  fontFileName = name;
  typeface.makeEmpty();
  fontDescriptor = 0;
  font.reset();
  setFlag(kFontsLoaded, false);
  setFlag(kShapeFont, true);
}

void QeMTextStyleState::setFont(const QeString& face, bool bold, bool italic, int charset, int pitchAndFamily)
{
  // The descriptor packs the charset into bits 8 to 15 and the pitch and family into the low byte:
  // charset 134 (0x86) and pitch 49 (0x31) give 0x8631 before the style bits are added. Unlike
  // setFileName this also drops the big font; readFontCode puts it back when the new font turns
  // out to be a shape font.
  typeface = face;
  fontDescriptor = (bold ? kBoldBit : 0u) | (italic ? kItalicBit : 0u) | (uint32_t(charset & 0xFF) << 8) |
                   uint32_t(pitchAndFamily & 0xFF);
  fontFileName.makeEmpty();
  bigFontFileName.makeEmpty();
  font.reset();
  bigFont.reset();
  setFlag(kFontsLoaded, false);
  setFlag(kShapeFont, true);
}

void QeMTextStyleState::setBigFontFileName(const QeString& name)
{
  bigFontFileName = name;
  bigFont.reset();
  setFlag(kFontsLoaded, false);
}

// ---------------------------------------------------------------------------
// Fragment record

std::u16string_view TextProps::textView(std::u16string_view source) const
{
  // The offsets count in the fragment's own text when it has some, else in the source, so the
  // caller must pass the same source that was parsed. A range that runs past the end is cut short.
  if (start < 0 || length <= 0)
    return {};
  std::u16string_view base = text.isEmpty() ? source : text.view();
  size_t s = static_cast<size_t>(start);
  if (s >= base.size())
    return {};
  return base.substr(s, std::min(base.size() - s, static_cast<size_t>(length)));
}

std::u16string_view TextProps::rawView(std::u16string_view source) const
{
  // Raw offsets refer to the source even when the fragment has its own text. The range takes in
  // the codes read since the previous fragment, not just the visible characters.
  if (rawStart < 0 || rawLength <= 0)
    return {};
  size_t s = static_cast<size_t>(rawStart);
  if (s >= source.size())
    return {};
  return source.substr(s, std::min(source.size() - s, static_cast<size_t>(rawLength)));
}

std::u16string_view TextProps::stackTopView() const
{
  // The two stack halves are offsets into the fragment's own text, never the source, because
  // readStackCode builds that text without the divider.
  if (!stacked || stackTop < 0)
    return {};
  std::u16string_view t = text.view();
  size_t s = static_cast<size_t>(stackTop);
  if (s > t.size())
    return {};
  return t.substr(s, std::min(t.size() - s, static_cast<size_t>(std::max(0, stackTopLength))));
}

std::u16string_view TextProps::stackBottomView() const
{
  // A negative stackBottom marks a stack without a divider, which has just a top.
  if (!stacked || stackBottom < 0)
    return {};
  std::u16string_view t = text.view();
  size_t s = static_cast<size_t>(stackBottom);
  if (s > t.size())
    return {};
  return t.substr(s, std::min(t.size() - s, static_cast<size_t>(std::max(0, stackBottomLength))));
}

bool TextProps::sameFormat(const TextProps& other) const
{
  // Half-height fragments are never equal to another one, not even to one just like them. Fonts
  // are compared by object, not by name, so fragments whose fonts are not loaded compare equal
  // here however their font names differ.
  if (upperHalf || lowerHalf || other.upperHalf || other.lowerHalf)
    return false;
  constexpr uint16_t kDecorations = kUnderlined | kOverlined | kStriked;
  constexpr double kTol = 1e-10;
  return color == other.color && verticalAlignment == other.verticalAlignment &&
         (flags & kDecorations) == (other.flags & kDecorations) && font.get() == other.font.get() &&
         bigFont.get() == other.bigFont.get() && std::fabs(obliquingAngle - other.obliquingAngle) <= kTol &&
         std::fabs(trackingFactor - other.trackingFactor) <= kTol &&
         std::fabs(widthFactor - other.widthFactor) <= kTol && std::fabs(textHeight - other.textHeight) <= kTol;
}

// ---------------------------------------------------------------------------
// Iterator

QeMTextIterator::QeMTextIterator(const char16_t* text, int length, bool rawCodes, int codePage,
                                 QeMTextFontServices* fontServices)
  : raw(rawCodes), m_text(text ? text : u""), m_end(0), m_codePage(codePage),
    m_fonts(fontServices ? fontServices : &QeMTextFontServices::defaultServices())
{
  // A negative length means null-terminated text. With a length given, an embedded null still ends
  // the text early. The characters are not copied, so the buffer must outlive the iterator.
  int n = 0;
  if (length < 0)
    while (m_text[n])
      ++n;
  else
    while (n < length && m_text[n])
      ++n;
  m_end = n;
}

// Moves just the read position. lastCharPos, the end flag and the current character stay those of
// the last read until the next one.
void QeMTextIterator::setPosition(int pos) { m_pos = std::clamp(pos, 0, m_end); }

// Reads one unit without decoding, for code letters and numeric arguments. The end is reported
// when a read is tried past the last unit, not when that unit is read. lastCharPos then equals the
// text length, so a flush made at that point closes the fragment at the end of the text.
char16_t QeMTextIterator::nextRawChar()
{
  m_cjk = false;
  m_frameSeparator = false;
  m_escaped = false;
  m_haveCurrent = true;
  if (m_pos >= m_end)
  {
    lastCharPos = m_end;
    m_endReached = true;
    m_current = 0;
    return 0;
  }
  m_endReached = false;
  lastCharPos = m_pos;
  m_current = m_text[m_pos++];
  m_cjk = m_fonts->isCjk(m_current);
  return m_current;
}

// Returns the next unit with escapes decoded. A unit made from an escape is flagged as escaped,
// which lets the parser take a decoded brace or backslash as text, not as a code. lastCharPos is
// where the escape starts and the position is behind it. A zero may mean the end or a frame
// separator, so callers must ask which before they use it.
char16_t QeMTextIterator::nextChar()
{
  m_cjk = false;
  m_frameSeparator = false;
  m_escaped = false;
  m_haveCurrent = true;
  for (;;)
  {
    if (m_pos >= m_end)
    {
      lastCharPos = m_end;
      m_endReached = true;
      m_current = 0;
      return 0;
    }
    m_endReached = false;
    int p = m_pos;
    int left = m_end - p;
    char16_t c = m_text[p];
    lastCharPos = p;
    m_pos = p + 1;
    // Seven units are the whole of "\U+XXXX": "\U+00B0" gives 0x00B0 and moves the position by 7.
    // An escape that is malformed or has the value zero returns the plain backslash, and its other
    // characters are then read one by one.
    if (c == u'\\' && left >= 7)
    {
      uint16_t value = 0;
      if (parseUnicodeEscape(m_text + p, left, value) && value != 0)
      {
        c = value;
        m_pos = p + 7;
        m_escaped = true;
      }
      else if (left >= 8 && (m_text[p + 1] == u'M' || m_text[p + 1] == u'm') && m_text[p + 2] == u'+' &&
               escapeDigitCodePage(m_text[p + 3]) != 0)
      {
        // The four hex digits are the character's code in the page chosen by the digit before
        // them. A bad digit stops the loop and leaves a meaningless value in v, so hex has to be
        // tested before v is converted.
        int v = 0;
        bool hex = true;
        for (int k = 4; k < 8 && hex; ++k)
        {
          char16_t h = m_text[p + k];
          int d = isDigit(h) ? h - u'0' : (h >= u'a' && h <= u'f') ? h - u'a' + 10 : (h >= u'A' && h <= u'F') ? h - u'A' + 10 : -1;
          hex = d >= 0;
          v = v * 16 + d;
        }
        char16_t unit = 0;
        if (hex && CodePageCharToUnicode(static_cast<uint16_t>(v), escapeDigitCodePage(m_text[p + 3]), unit) == 0 &&
            unit != 0)
        {
          c = unit;
          m_pos = p + 8;
          m_escaped = true;
        }
      }
    }
    else if (c == u'%' && !raw && left >= 3 && m_text[p + 1] == u'%')
    {
      char16_t k = asciiLower(m_text[p + 2]);
      switch (k)
      {
      case u'c': c = 0x00D8; m_pos = p + 3; m_escaped = true; break;
      case u'd': c = 0x00B0; m_pos = p + 3; m_escaped = true; break;
      case u'p': c = 0x00B1; m_pos = p + 3; m_escaped = true; break;
      // The three toggles yield no character. They flip a flag on the iterator and read on, so the
      // caller receives the following character with the new state already set.
      case u'u': underlineToggle = !underlineToggle; m_pos = p + 3; continue;
      case u'o': overlineToggle = !overlineToggle; m_pos = p + 3; continue;
      case u'k': strikeToggle = !strikeToggle; m_pos = p + 3; continue;
      case u'v':
        // The separator returns 0 although the end has not been reached, so a caller must test
        // lastWasFrameSeparator before it looks at the character.
        if (frameSeparators)
        {
          m_pos = p + 3;
          m_frameSeparator = true;
          m_current = 0;
          return 0;
        }
        break;
      default:
        // "%%nnn" takes exactly three decimal digits, so "%%065" gives 65, the letter A. Values
        // from 128 to 255 go through the text's code page and stay unchanged when it has no
        // character for them; those from 256 up are used directly as UTF-16 units. "%%000" is
        // refused, and its first '%' is returned as a character.
        if (left >= 5 && isDigit(m_text[p + 2]) && isDigit(m_text[p + 3]) && isDigit(m_text[p + 4]))
        {
          int v = (m_text[p + 2] - u'0') * 100 + (m_text[p + 3] - u'0') * 10 + (m_text[p + 4] - u'0');
          char16_t unit = static_cast<char16_t>(v);
          if (v >= 128 && v < 256)
          {
            char16_t mapped = 0;
            if (CodePageCharToUnicode(static_cast<uint16_t>(v), m_codePage, mapped) == 0 && mapped != 0)
              unit = mapped;
          }
          if (unit != 0)
          {
            c = unit;
            m_pos = p + 5;
            m_escaped = true;
          }
        }
        break;
      }
    }
    m_current = c;
    m_cjk = m_fonts->isCjk(c);
    return c;
  }
}

char16_t QeMTextIterator::currentChar()
{
  if (!m_haveCurrent)
    return nextChar();
  return m_current;
}

// ---------------------------------------------------------------------------
// Parser

namespace
{
// Holds the state of one parse. The stack top gathers the pending fragment: a negative start means
// that it has no text yet, and rawStart marks where its source range began.
class FragmentParser
{
public:
  FragmentParser(QeMTextIterator& it, TextPropsList& out, TextPropsStack& stack, ParagraphPropsArray& paras,
                 bool plain)
    : m_it(it), m_out(out), m_stack(stack), m_paras(paras), m_plain(plain), m_src(it.source())
  {
  }

  bool run();

private:
  TextProps& cur() { return m_stack.back(); }
  bool atEnd() const { return m_it.endReached(); }
  char16_t peek(int offset = 0) const
  {
    int p = m_it.position() + offset;
    return p >= 0 && p < m_it.end() ? m_it.text()[p] : char16_t(0);
  }

  // Opens the pending fragment at the character just read and does nothing if it is already open,
  // so it can be called for each character.
  void begin()
  {
    if (cur().start < 0)
      cur().start = m_it.lastCharPos;
  }
  void flushFragment(bool final);
  void flush() { flushFragment(false); }
  void pushBreak(bool tab, bool paragraph, bool column, int rawEnd);
  void appendParagraph();

  void runFormat();
  void runPlain();
  void ordinary(char16_t c);
  bool percent();
  bool fieldEnd();
  // Returns the character to dispatch next, or 0 when the loop reads it.
  bool formatCode(char16_t& dispatch);
  void openGroup();
  void closeGroup();

  struct Number
  {
    double value = 0.0;
    bool factor = false;
  };
  Number readNumberArgument();
  double readDecimalArgument();
  uint32_t readDigitsArgument(char16_t& terminator, bool allowSign, int32_t* signedValue);
  void readFontCode(bool lowerCase);
  void readStackCode();
  void readParagraphCode();
  bool readTabStops(ParagraphProps& p, double scale);
  void readExtendedParagraphCode(ParagraphProps& p);
  // Withdraws the change mark when a code has brought the format back to that of the last fragment
  // put out. The whole format is compared, so a real change made by an earlier code keeps its
  // mark.
  void dropNeedlessChange()
  {
    if (!m_out.empty() && cur().sameFormat(m_out.back()))
      cur().formatChanged = false;
  }

  QeMTextIterator& m_it;
  TextPropsList& m_out;
  TextPropsStack& m_stack;
  ParagraphPropsArray& m_paras;
  bool m_plain;
  std::u16string_view m_src;
  // While this is set, runFormat does not interpret backslash codes.
  bool m_fieldOpen = false;
  // This is the result of run(). In plain mode it also decides whether a line feed makes a break.
  bool m_separatorMet = false;
  // A no-break space sets this to 2 and each read in runFormat's loop lowers it. It is therefore 1
  // for the character right after the space, which ordinary() then does not split off.
  int m_cjkCounter = 0;
  // Counts the groups opened beyond the depth limit, so that their closing braces do not pop
  // groups that were really stored.
  int m_overflowDepth = 0;
  // Text of the pending fragment once a substitution made it its own; built
  // here and handed to the fragment whole when it is flushed.
  std::u16string m_ownText;
  bool m_hasOwnText = false;
};

// Closes the pending fragment just before the last character read, so callers flush after reading
// the character that ends it and before reading on. A fragment without text is skipped and its raw
// range keeps growing, which is how codes come to belong to the next fragment's raw text. With
// final set, an entry goes out even when empty, marked as a frame separator.
void FragmentParser::flushFragment(bool final)
{
  TextProps& f = cur();
  int at = m_it.lastCharPos;
  if (f.start < 0)
  {
    if (!final)
      return;
    f.length = 0;
  }
  else if (m_hasOwnText)
  {
    // The own text so far covers what lies before start, so the source part after it is added
    // here. The offsets then begin at 0, because they now count in the fragment's own text.
    if (at > f.start)
      m_ownText.append(m_src.data() + f.start, static_cast<size_t>(at - f.start));
    f.text = QeString(std::u16string_view(m_ownText));
    f.start = 0;
    f.length = f.text.length();
    m_ownText.clear();
    m_hasOwnText = false;
  }
  else
    f.length = std::max(0, at - f.start);
  if (f.rawStart >= 0)
    f.rawLength = std::max(0, at - f.rawStart);
  f.frameSeparator = final;
  // The list receives a copy. The same object then carries the format on with its text fields
  // cleared, and its raw range begins where the last one ended, so no source character is skipped.
  m_out.push_back(f);
  f.formatChanged = false;
  f.text.makeEmpty();
  f.start = -1;
  f.length = 0;
  f.rawLength = 0;
  f.rawStart = at;
  f.frameSeparator = false;
  f.cjkRun = false;
}

// Adds a break or tab that has the current format and no text. Callers must flush first, because
// the copy drops pending text. The break's raw range ends at rawEnd, while the next one starts at
// the read position. Paragraph and column breaks also open a new paragraph entry; a plain line
// break stays in the same paragraph.
void FragmentParser::pushBreak(bool tab, bool paragraph, bool column, int rawEnd)
{
  TextProps b = cur();
  b.start = -1;
  b.length = 0;
  b.text.makeEmpty();
  b.tab = tab;
  b.lineBreak = !tab;
  b.paragraphBreak = paragraph;
  b.columnBreak = column;
  if (tab)
    b.formatChanged = true;
  b.rawLength = b.rawStart >= 0 ? std::max(0, rawEnd - b.rawStart) : 0;
  m_out.push_back(std::move(b));
  cur().rawStart = m_it.position();
  if (tab)
    cur().formatChanged = true;
  if (paragraph || column)
    appendParagraph();
}

void FragmentParser::appendParagraph()
{
  // The new paragraph inherits the settings of the previous one, so indents and tabs stay in force
  // until a code changes them.
  ParagraphProps last = m_paras.last();
  m_paras.append(last);
}

// The caller may pass a stack with a starting format; an empty one gets a default entry.
// baseHeight is fixed here, so a later height code does not alter the unit of extended paragraph
// values. With a height of 2.5 the default tab interval is 10. Returns whether a frame separator
// was met.
bool FragmentParser::run()
{
  if (m_stack.empty())
    m_stack.emplace_back();
  m_it.baseHeight = cur().textHeight;
  m_it.lastCharPos = m_it.position();
  ParagraphProps first;
  first.defaultTabInterval = 4.0 * m_it.baseHeight;
  m_paras.append(first);
  cur().rawStart = m_it.position();
  cur().start = -1;
  cur().length = 0;
  cur().text.makeEmpty();
  if (m_plain)
    runPlain();
  else
    runFormat();
  // End: the text always yields a last fragment, possibly empty.
  begin();
  flush();
  return m_separatorMet;
}

// Adds a character to the pending fragment. With splitCjk on, a CJK character gets a fragment of
// its own, and so the next other character starts a new one: a Latin letter, an ideograph and a
// letter give three fragments.
void FragmentParser::ordinary(char16_t c)
{
  bool began = cur().start < 0;
  begin();
  if (!m_plain && m_it.splitCjk && m_cjkCounter != 1)
  {
    bool cjk = m_it.lastWasCjk();
    if (cjk || cur().cjkRun)
    {
      // A fragment that begins here needs no split of its own.
      if (!began)
      {
        flush();
        begin();
      }
      cur().cjkRun = cjk;
    }
  }
  // Two counts, because the read that follows lowers the counter to 1 before the next character
  // arrives here. That character then stays joined to the no-break space.
  if (c == 0x00A0)
    m_cjkCounter = 2;
}

// Handles a '%' that the iterator did not decode. It can open a field, begin a symbol code in raw
// mode, or be plain text.
bool FragmentParser::percent()
{
  // "%<" opens a field only when its ">%" comes before the end and before
  // any further "%<".
  if (m_it.fieldsEnabled && peek() == u'<')
  {
    int from = m_it.position() + 1;
    int end = m_it.end();
    const char16_t* t = m_it.text();
    for (int i = from; i + 1 < end; ++i)
    {
      if (t[i] == u'%' && t[i + 1] == u'<')
        break;
      if (t[i] == u'>' && t[i + 1] == u'%')
      {
        // The order matters: flush ends the earlier text at the '%', and only then is the '<'
        // consumed. "a%<b>%c" gives the fragments "a", "b" and "c"; the marks are in none of their
        // texts but do stay in the raw ranges.
        flush();
        m_it.nextRawChar();
        cur().formatChanged = true;
        cur().fieldText = true;
        m_fieldOpen = true;
        return true;
      }
    }
  }
  if (!m_plain && m_it.raw && peek() == u'%')
  {
    char16_t k = asciiLower(peek(1));
    char16_t symbol = k == u'c' ? char16_t(0x00D8) : k == u'd' ? char16_t(0x00B0) : k == u'p' ? char16_t(0x00B1) : 0;
    if (symbol)
    {
      // In raw mode the symbol cannot be a slice of the source, so the fragment gets its own text.
      // For "5%%d" the "5" is copied, the degree sign is added, and start moves to 4, behind the
      // code. Later source characters are appended when the fragment is flushed.
      ordinary(u'%');
      TextProps& f = cur();
      int p = m_it.lastCharPos;
      if (p > f.start)
        m_ownText.append(m_src.data() + f.start, static_cast<size_t>(p - f.start));
      m_ownText += symbol;
      m_hasOwnText = true;
      m_it.setPosition(p + 3);
      f.start = p + 3;
      return true;
    }
  }
  if (m_plain)
    begin();
  else
    ordinary(u'%');
  return true;
}

// Returns false for a '>' that closes no open field, and the caller then treats it as text. The
// flush must come before the '%' is consumed, or the '>' would end up in the field's text.
bool FragmentParser::fieldEnd()
{
  if (!m_fieldOpen || peek() != u'%')
    return false;
  flush();
  m_it.nextRawChar();
  cur().formatChanged = true;
  m_fieldOpen = false;
  cur().fieldText = false;
  return true;
}

// Beyond the depth limit a group is counted but not stored. Format changes inside it act on the
// deepest stored group and outlast their closing brace.
void FragmentParser::openGroup()
{
  if (m_stack.size() >= static_cast<size_t>(kMTextMaxGroupDepth))
  {
    ++m_overflowDepth;
    return;
  }
  TextProps copy = cur();
  m_stack.push_back(std::move(copy));
}

// Returns to the outer format. The raw start is carried over so that the raw ranges stay joined,
// and the field mark follows m_fieldOpen because a field may have opened or closed inside the
// group. A '}' without an open group pops nothing, so the stack keeps at least one entry.
void FragmentParser::closeGroup()
{
  if (m_overflowDepth > 0)
  {
    --m_overflowDepth;
    return;
  }
  if (m_stack.size() > 1)
  {
    int rawStart = cur().rawStart;
    m_stack.pop_back();
    cur().rawStart = rawStart;
    cur().start = -1;
    cur().length = 0;
    cur().text.makeEmpty();
    cur().fieldText = m_fieldOpen;
  }
}

// Each pass handles the character in c. Branches that have already read the following one clear
// readNext, or that character would be lost. The separator and end tests come before the switch
// because both arrive as 0, and the escape test comes next so that a decoded '{' remains text.
void FragmentParser::runFormat()
{
  char16_t c = m_it.nextChar();
  for (;;)
  {
    bool readNext = true;
    if (m_it.lastWasFrameSeparator())
    {
      // The first flush puts out pending text, if there is some; the second adds the empty
      // separator entry itself.
      flush();
      flushFragment(true);
      m_separatorMet = true;
    }
    else if (atEnd())
      break;
    else if (m_it.lastWasEscaped())
      ordinary(c);
    else
    {
      switch (c)
      {
      case u'\t':
        cur().formatChanged = true;
        flush();
        // When codes are kept, the tab character belongs to the raw range of the tab fragment;
        // otherwise the range stops before it.
        pushBreak(true, false, false, m_it.keepCodes ? m_it.position() : m_it.lastCharPos);
        break;
      case u'\n':
        flush();
        pushBreak(false, false, false, m_it.position());
        break;
      case u'\r':
        // A carriage return ends the text without a break, so a CR and LF pair gives a single
        // break.
        flush();
        break;
      case u' ':
        // Spaces stay at the end of the word before them: "ab  cd" gives "ab  " and "cd". The loop
        // has by then read the character after the spaces, so none is read at the bottom.
        begin();
        do
          c = m_it.nextChar();
        while (c == u' ' && !m_it.lastWasEscaped());
        flush();
        readNext = false;
        break;
      case u'{':
        // The flush must come before openGroup, or pending text would be copied into the new
        // group's entry.
        flush();
        openGroup();
        cur().formatChanged = true;
        break;
      case u'}':
        flush();
        closeGroup();
        cur().formatChanged = true;
        // The font code inside the group also changed the iterator's fonts, so they are set back
        // to those of the outer format.
        m_it.font = cur().font;
        m_it.bigFont = cur().bigFont;
        break;
      case u'%':
        percent();
        break;
      case u'>':
        if (!fieldEnd())
          ordinary(c);
        break;
      case u'\\':
        if (!m_fieldOpen)
          readNext = formatCode(c);
        break;
      default:
        ordinary(c);
        break;
      }
    }
    if (readNext)
    {
      c = m_it.nextChar();
      if (m_cjkCounter > 0)
        --m_cjkCounter;
    }
  }
}

// In plain mode backslashes and braces are text; just breaks, spaces, fields and the iterator's
// escapes count. One space ends a fragment, so "a  b" gives "a ", " " and "b", where runFormat
// would make two.
void FragmentParser::runPlain()
{
  char16_t c = m_it.nextChar();
  for (;;)
  {
    bool readNext = true;
    if (m_it.lastWasFrameSeparator())
    {
      flush();
      flushFragment(true);
      m_separatorMet = true;
    }
    else if (atEnd())
      break;
    else if (m_it.lastWasEscaped())
      begin();
    else
    {
      switch (c)
      {
      case u'\n':
        flush();
        // Until a frame separator has been met, a line feed merely ends the fragment.
        if (m_separatorMet)
          pushBreak(false, false, false, m_it.position());
        break;
      case u'\r':
        flush();
        pushBreak(false, false, false, m_it.position());
        break;
      case u' ':
        begin();
        c = m_it.nextChar();
        flush();
        readNext = false;
        break;
      case u'%':
        percent();
        break;
      case u'>':
        if (!fieldEnd())
          begin();
        break;
      default:
        begin();
        break;
      }
    }
    if (readNext)
      c = m_it.nextChar();
  }
}

// Runs one backslash code. The first flush closes the text before the backslash in its old format,
// so the changes below apply to what follows. On a false return dispatch holds a character already
// read, and the loop must handle it next.
bool FragmentParser::formatCode(char16_t& dispatch)
{
  flush();
  int backslash = m_it.lastCharPos;
  char16_t letter = m_it.nextRawChar();
  if (atEnd())
  {
    // A backslash that ends the text stays as text.
    cur().formatChanged = false;
    cur().start = backslash;
    dispatch = 0;
    return false;
  }
  // "\P" is a break and "\~" remains text for resolveSpanInto to convert, so neither marks a
  // format change.
  if (letter != u'P' && letter != u'~')
    cur().formatChanged = true;
  TextProps& f = cur();
  switch (letter)
  {
  case u'H':
  case u'h':
  {
    Number n = readNumberArgument();
    // A zero, negative or non-finite height leaves the current one in force. With factor set the
    // value multiplies: 2 on a height of 2.5 gives 5.
    if (std::isfinite(n.value) && n.value > 0)
    {
      double h = n.factor ? n.value * f.textHeight : n.value;
      if (std::isfinite(h))
        f.textHeight = h;
    }
    break;
  }
  case u'W':
  case u'w':
  {
    Number n = readNumberArgument();
    double w = n.factor ? n.value * f.widthFactor : n.value;
    // An empty argument reads as 0 and so becomes 0.1. NaN is tested apart because clamp would let
    // it through.
    f.widthFactor = std::isnan(w) ? 10.0 : std::clamp(w, 0.1, 10.0);
    break;
  }
  case u'Q':
  case u'q':
  {
    Number n = readNumberArgument();
    f.obliquingAngle = QeGiTextStyle::normalObliquingAngle(n.value * std::numbers::pi / 180.0);
    dropNeedlessChange();
    break;
  }
  case u'T':
  case u't':
  {
    Number n = readNumberArgument();
    if (!std::isnan(n.value))
      f.trackingFactor = QeGiTextStyle::clampedTracking(n.value);
    break;
  }
  case u'A':
  case u'a':
  {
    char16_t term = 0;
    int32_t v = 0;
    readDigitsArgument(term, true, &v);
    f.verticalAlignment = std::max(0, v);
    break;
  }
  case u'C':
  {
    Number n = readNumberArgument();
    int index = 256;
    // The bound keeps the conversion to a 64-bit integer defined. The value then wraps to 16 bits
    // and what exceeds 257 becomes 256: 65538 gives 2, while -1 gives 65535 and hence 256.
    if (std::isfinite(n.value) && std::fabs(n.value) < 9.0e15)
    {
      auto unsignedIndex = static_cast<uint16_t>(static_cast<int64_t>(n.value) & 0xFFFF);
      index = unsignedIndex > 257 ? 256 : unsignedIndex;
    }
    f.color.setPaletteIndex(index);
    dropNeedlessChange();
    break;
  }
  case u'c':
  {
    char16_t term = 0;
    uint32_t v = readDigitsArgument(term, false, nullptr);
    // Red is in the lowest byte, so 65280 (0xFF00) gives pure green.
    f.color.setRgb(static_cast<uint8_t>(v & 255), static_cast<uint8_t>((v >> 8) & 255),
                   static_cast<uint8_t>((v >> 16) & 255));
    dropNeedlessChange();
    break;
  }
  case u'F':
  case u'f':
    readFontCode(letter == u'f');
    break;
  case u'L': f.setFlag(QeMTextStyleState::kUnderlined, true); break;
  case u'l': f.setFlag(QeMTextStyleState::kUnderlined, false); break;
  case u'O': f.setFlag(QeMTextStyleState::kOverlined, true); break;
  case u'o': f.setFlag(QeMTextStyleState::kOverlined, false); break;
  case u'K': f.setFlag(QeMTextStyleState::kStriked, true); break;
  case u'k': f.setFlag(QeMTextStyleState::kStriked, false); break;
  case u'S':
  case u's':
    readStackCode();
    break;
  case u'P':
    pushBreak(false, true, false, m_it.position());
    break;
  case u'N':
    pushBreak(false, false, true, m_it.position());
    break;
  case u'p':
    readParagraphCode();
    break;
  case u'\\':
  case u'{':
  case u'}':
    // The escaped character becomes a fragment of its own, without its backslash. This matters for
    // "\\~": a literal backslash left beside the '~' would be taken for a no-break space when the
    // span is resolved. Reading the next character first is what lets flush end the fragment.
    f.start = m_it.lastCharPos;
    dispatch = m_it.nextChar();
    flush();
    cur().formatChanged = true;
    return false;
  case u'%':
    // The backslash is put out as text by itself. The '%' goes straight to ordinary(), so it
    // cannot open a field here.
    f.formatChanged = false;
    f.start = backslash;
    flush();
    ordinary(u'%');
    break;
  default:
    // Not a code: the backslash and the letter stay in the text.
    f.formatChanged = false;
    f.start = backslash;
    dispatch = letter;
    return false;
  }
  return true;
}

// Reads a number with an optional trailing 'x' that marks it as a multiplier. A ';' is consumed;
// another character that ends the number is given back, to be read as text. No characters at all
// give 0.
FragmentParser::Number FragmentParser::readNumberArgument()
{
  std::u16string t;
  bool dot = false, exponent = false, factor = false;
  char16_t ch = m_it.nextRawChar();
  if (!atEnd() && (ch == u'+' || ch == u'-'))
  {
    t += ch;
    ch = m_it.nextRawChar();
  }
  while (!atEnd())
  {
    // '-' is accepted at each place, so that "1e-3" is taken whole.
    if (isDigit(ch) || ch == u'-')
      ;
    else if (ch == u'.' && !dot && !exponent && !factor)
      dot = true;
    else if ((ch == u'e' || ch == u'E') && !exponent)
      exponent = true;
    else if ((ch == u'x' || ch == u'X') && !factor)
      factor = true;
    else
      break;
    if (t.size() < kMaxArgumentChars)
      t += ch;
    ch = m_it.nextRawChar();
  }
  if (atEnd() || ch != u';')
    m_it.giveBack();
  Number n;
  n.value = t.empty() ? 0.0 : StringToDouble(t.c_str());
  n.factor = !t.empty() && (t.back() == u'x' || t.back() == u'X');
  return n;
}

double FragmentParser::readDecimalArgument()
{
  std::u16string t;
  bool dot = false;
  for (;;)
  {
    char16_t ch = m_it.nextRawChar();
    if (atEnd())
      break;
    if (isDigit(ch) || ch == u'-')
      ;
    else if (ch == u'.' && !dot)
      dot = true;
    else
      break;
    if (t.size() < kMaxArgumentChars)
      t += ch;
  }
  // The character that ended the number is given back even when it is ';', since the paragraph
  // readers use it to tell whether the code is finished.
  m_it.giveBack();
  return t.empty() ? 0.0 : StringToDouble(t.c_str());
}

// Keeps two results. The unsigned one wraps at 32 bits, while the signed one is capped: 4294967297
// gives 1 and 2147483647. Minus signs count just before the first digit, and two of them cancel
// out. The terminator is set when ';' or '|' was consumed, and stays 0 when another character was
// given back or the text ended.
uint32_t FragmentParser::readDigitsArgument(char16_t& terminator, bool allowSign, int32_t* signedValue)
{
  uint32_t value = 0;
  int64_t magnitude = 0;
  bool negative = false, anyDigit = false;
  terminator = 0;
  for (;;)
  {
    char16_t ch = m_it.nextRawChar();
    if (atEnd())
      break;
    if (isDigit(ch))
    {
      value = value * 10u + uint32_t(ch - u'0');
      magnitude = std::min<int64_t>(magnitude * 10 + (ch - u'0'), int64_t(1) << 32);
      anyDigit = true;
      continue;
    }
    if (allowSign && ch == u'-')
    {
      if (!anyDigit)
        negative = !negative;
      continue;
    }
    if (ch == u';' || ch == u'|')
    {
      terminator = ch;
      break;
    }
    m_it.giveBack();
    break;
  }
  if (signedValue)
  {
    int64_t v = negative ? -magnitude : magnitude;
    *signedValue = static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                            std::numeric_limits<int32_t>::max()));
  }
  return value;
}

// Reads a name, an optional big font after ',' and options after '|', up to ';'. Names go through
// nextChar, so escapes in them are decoded, and line breaks are skipped. If the text ends first,
// the function returns before it changes the format.
void FragmentParser::readFontCode(bool lowerCase)
{
  std::u16string name, big;
  char16_t ch = 0;
  for (;;)
  {
    ch = m_it.nextChar();
    if (atEnd())
      return;
    if (ch == u',' || ch == u';' || ch == u'|')
      break;
    if (ch == u'\r' || ch == u'\n')
      continue;
    name += ch;
  }
  if (ch == u',')
    for (;;)
    {
      ch = m_it.nextChar();
      if (atEnd())
        return;
      if (ch == u';' || ch == u'|')
        break;
      if (ch == u'\r' || ch == u'\n')
        continue;
      big += ch;
    }
  bool bold = false, italic = false, haveCharset = false;
  int charset = 0, pitch = 0;
  if (ch == u'|')
    for (;;)
    {
      char16_t option = m_it.nextChar();
      if (atEnd())
        return;
      if (option == u';')
        break;
      char16_t term = 0;
      // Reading the digits also consumes the '|' behind them, so the loop goes straight to the
      // next option letter. "Face|b1|c134;" gives bold and charset 134. Unknown options are read
      // and dropped.
      uint32_t v = readDigitsArgument(term, false, nullptr);
      switch (option)
      {
      case u'b': bold = v != 0; break;
      case u'i': italic = v != 0; break;
      case u'c': charset = int(v & 0xFF); haveCharset = true; break;
      case u'p': pitch = int(v & 0xFF); break;
      default: break;
      }
      if (term == u';')
        break;
      if (atEnd())
        return;
    }

  TextProps& f = cur();
  QeString previousBigName = f.bigFontFileName;
  std::shared_ptr<const QeMTextFont> previousBig = f.bigFont;
  QeString fontName(name);
  // A known extension makes the name a file for both "\f" and "\F". Other names are typefaces
  // after "\f" and files after "\F".
  bool isFile = !fontName.isEmpty() && (endsWithNoCase(fontName, u".shx") || endsWithNoCase(fontName, u".ttf") ||
                                       endsWithNoCase(fontName, u".ttc") || endsWithNoCase(fontName, u".otf"));
  uint32_t descriptor = (bold ? QeMTextStyleState::kBoldBit : 0u) | (italic ? QeMTextStyleState::kItalicBit : 0u) |
                        (uint32_t(charset) << 8) | uint32_t(pitch);
  if (isFile)
  {
    f.setFileName(fontName);
    // This has to follow setFileName, which clears the descriptor.
    f.fontDescriptor = descriptor;
  }
  else if (!fontName.isEmpty())
  {
    if (lowerCase)
      f.setFont(fontName, bold, italic, charset, pitch);
    else
      f.setFileName(fontName);
  }
  else if (!f.typeface.isEmpty())
  {
    // An empty name applies the current typeface again with its own descriptor, so bold, italic
    // and pitch options of this code have no effect. The values are copied first because setFont
    // overwrites the fields they come from.
    uint32_t d = f.fontDescriptor;
    QeString face = f.typeface;
    f.setFont(face, (d & QeMTextStyleState::kBoldBit) != 0, (d & QeMTextStyleState::kItalicBit) != 0,
              int((d >> 8) & 0xFF), int(d & 0xFF));
  }
  else
  {
    QeString file = f.fontFileName;
    f.setFileName(file);
  }
  // Without a charset option the code page in force stays.
  if (haveCharset)
    f.codePage = CodePageFromCharset(charset);
  f.flags = uint16_t(f.flags & ~0x01);
  if (!big.empty())
    f.setBigFontFileName(QeString(big));
  if (!m_it.keepCodes)
  {
    f.styleName.makeEmpty();
    m_it.fontServices().loadFonts(f);
    m_it.font = f.font;
    // The fonts must be loaded before this test, as their kind is unknown until then. A shape font
    // named without a big font keeps the previous one, which setFont has cleared by now.
    if (big.empty() && f.font && f.font->isShapeFont())
    {
      f.bigFontFileName = previousBigName;
      f.bigFont = previousBig;
    }
    m_it.bigFont = f.bigFont;
  }
}

// Builds a separate fragment, so the current format and its group stay as they are. Both halves
// are gathered in one string, and split records where the divider stood: "1/2" gives "12" with
// split 1. With several dividers the last one decides.
void FragmentParser::readStackCode()
{
  TextProps s = cur();
  s.stacked = true;
  s.stackKind = 0;
  s.start = -1;
  s.length = 0;
  s.text.makeEmpty();
  std::u16string collected;
  size_t split = 0;
  char16_t kind = 0, align = 0;
  for (;;)
  {
    char16_t ch = m_it.nextChar();
    if (atEnd())
      break;
    bool literal = m_it.lastWasEscaped();
    if (!literal && ch == u';')
      break;
    if (!literal && ch == u'\\')
    {
      // The character after a backslash is text, which is how ';' or a divider can appear in a
      // stack.
      ch = m_it.nextChar();
      if (atEnd())
        break;
      collected += ch;
      continue;
    }
    if (!literal && (ch == u'^' || ch == u'/' || ch == u'#'))
    {
      split = collected.size();
      kind = ch;
      continue;
    }
    if (!literal && ch == u'~')
    {
      // '~' divides like '^', but the character after it becomes the alignment character and not
      // part of the text.
      char16_t a = m_it.nextChar();
      if (atEnd())
        break;
      align = a;
      split = collected.size();
      kind = u'^';
      continue;
    }
    collected += ch;
  }
  std::u16string_view all(collected);
  if (kind)
  {
    // Percent codes are replaced in each half on its own, and the offsets come from the results
    // because the replacement shortens them: "5%%d" as the upper half has length 2, so the lower
    // one starts at 2.
    QeString upper = substitutePercentSymbols(all.substr(0, split));
    QeString lower = substitutePercentSymbols(all.substr(split));
    s.text = upper + lower;
    s.stackTop = 0;
    s.stackTopLength = upper.length();
    s.stackBottom = upper.length();
    s.stackBottomLength = lower.length();
    s.stackKind = kind;
  }
  else
  {
    s.text = substitutePercentSymbols(all);
    s.stackTop = 0;
    s.stackTopLength = s.text.length();
    // No divider was found. The -1 tells mtextPlainText to write neither a divider nor a lower
    // half.
    s.stackBottom = -1;
    s.stackBottomLength = 0;
    s.stackKind = u'^';
  }
  s.stackAlignChar = align;
  int end = m_it.position();
  s.rawLength = s.rawStart >= 0 ? std::max(0, end - s.rawStart) : 0;
  m_out.push_back(std::move(s));
  cur().rawStart = end;
}

// Replaces the earlier tab stops with the values up to ';' or the end of the text. Another
// character merely separates two stops: "4,8;" with a scale of 2.5 gives 10 and 20. Stops over the
// limit are read but not stored.
bool FragmentParser::readTabStops(ParagraphProps& p, double scale)
{
  p.tabStops.clear();
  for (;;)
  {
    double v = readDecimalArgument() * scale;
    if (p.tabStops.length() < kMaxTabStops)
      p.tabStops.append(v);
    char16_t ch = m_it.nextRawChar();
    if (atEnd() || ch == u';')
      return true;
  }
}

void FragmentParser::readExtendedParagraphCode(ParagraphProps& p)
{
  // Lengths here are multiples of the height at the start of the text, so "i2" at a height of 2.5
  // is an indent of 5.
  double unit = m_it.baseHeight;
  for (;;)
  {
    char16_t ch = m_it.nextRawChar();
    if (atEnd() || ch == u';')
      return;
    switch (ch)
    {
    case u'i': p.firstLineIndent = readDecimalArgument() * unit; break;
    case u'l': p.leftIndent = readDecimalArgument() * unit; break;
    case u'r': p.rightIndent = readDecimalArgument() * unit; break;
    case u'a':
      p.spaceAfter = readDecimalArgument() * unit;
      p.spacingSet = true;
      break;
    case u'b':
      p.spaceBefore = readDecimalArgument() * unit;
      p.spacingSet = true;
      break;
    case u'q':
    {
      char16_t a = m_it.nextRawChar();
      // An unknown letter does not change the alignment value, but marks it as not set.
      int value = a == u'l' ? 1 : a == u'c' ? 2 : a == u'r' ? 3 : a == u'j' ? 4 : a == u'd' ? 5 : 0;
      if (!atEnd() && value)
      {
        p.alignment = value;
        p.alignmentSet = true;
      }
      else
        p.alignmentSet = false;
      if (atEnd() || a == u';')
        return;
      break;
    }
    case u's':
    {
      char16_t a = m_it.nextRawChar();
      int style = a == u'e' ? 1 : a == u'a' ? 2 : a == u'm' ? 3 : 0;
      if (!atEnd() && style)
      {
        p.lineSpacingStyle = style;
        // Unlike the lengths, line spacing is not scaled by the text height.
        p.lineSpacing = readDecimalArgument();
        p.lineSpacingSet = true;
      }
      else
        p.lineSpacingSet = false;
      if (atEnd() || a == u';')
        return;
      break;
    }
    case u't':
      if (readTabStops(p, unit))
        return;
      break;
    default:
      break;
    }
  }
}

// Without the extended mark, indents and tabs are absolute: at a height of 2.5 "\pi2;" gives 2 and
// "\pxi2;" gives 5. The 'x' is stored, so later codes of this paragraph and of those that inherit
// from it are read as extended too. Another unknown letter switches to the extended reader just
// for the rest of this code.
void FragmentParser::readParagraphCode()
{
  ParagraphProps p = m_paras.last();
  if (p.extended)
    readExtendedParagraphCode(p);
  else
    for (;;)
    {
      char16_t ch = m_it.nextRawChar();
      if (atEnd() || ch == u';')
        break;
      if (ch == u',')
        continue;
      if (ch == u'i')
        p.firstLineIndent = readDecimalArgument();
      else if (ch == u'l')
        p.leftIndent = readDecimalArgument();
      else if (ch == u't')
      {
        if (readTabStops(p, 1.0))
          break;
      }
      else if (ch == u'x')
      {
        p.extended = true;
        readExtendedParagraphCode(p);
        break;
      }
      else
      {
        m_it.giveBack();
        readExtendedParagraphCode(p);
        break;
      }
    }
  // The settings go to the paragraph now open, so they also hold for its text in front of the
  // code.
  m_paras.last() = p;
  int end = m_it.position();
  // When codes are kept, an empty fragment carries the raw range of this code. Otherwise the raw
  // start moves past it and the code appears in no range.
  if (m_it.keepCodes)
  {
    TextProps q = cur();
    q.start = -1;
    q.length = 0;
    q.text.makeEmpty();
    q.lineBreak = q.paragraphBreak = q.columnBreak = q.tab = false;
    q.rawLength = q.rawStart >= 0 ? std::max(0, end - q.rawStart) : 0;
    m_out.push_back(std::move(q));
  }
  cur().rawStart = end;
}
} // namespace

bool parseMTextFragments(QeMTextIterator& it, TextPropsList& fragments, TextPropsStack& stack,
                         ParagraphPropsArray& paragraphs, bool plainMode)
{
  // Results are appended, so the caller passes empty lists for a fresh parse. Afterwards the stack
  // top holds the format in force at the end, and groups left open are still on the stack.
  FragmentParser parser(it, fragments, stack, paragraphs, plainMode);
  return parser.run();
}

// ---------------------------------------------------------------------------
// Plain text

QeString mtextResolveSpan(std::u16string_view span, int codePage)
{
  std::u16string out;
  resolveSpanInto(out, span, codePage);
  return QeString(std::u16string_view(out));
}

// Decodes a span with a fresh iterator that sees nothing beyond it, so an escape cannot reach into
// the next fragment. Underline, overline and strike toggles vanish here because nextChar yields no
// character for them.
void resolveSpanInto(std::u16string& out, std::u16string_view span, int codePage)
{
  QeMTextIterator it(span.data(), static_cast<int>(span.size()), false, codePage);
  for (;;)
  {
    char16_t c = it.nextChar();
    if (it.endReached())
      break;
    // "\~" becomes a no-break space. A backslash that was itself decoded from an escape does not
    // count.
    if (c == u'\\' && !it.lastWasEscaped() && it.position() < it.end() && it.text()[it.position()] == u'~')
    {
      out += char16_t(0x00A0);
      it.setPosition(it.position() + 1);
      continue;
    }
    out += c;
  }
}

QeString mtextPlainText(const QeString& contents, const QeMTextPlainOptions& options)
{
  std::u16string out;
  const char16_t* text = contents.c_str();
  int length = contents.length();
  QeMTextIterator it(text, length, false, options.codePage);
  it.fieldsEnabled = options.fieldsEnabled;
  // Splitting at CJK characters would just add fragments whose texts are joined again below.
  it.splitCjk = false;
  TextPropsList fragments;
  TextPropsStack stack(1);
  ParagraphPropsArray paragraphs;
  parseMTextFragments(it, fragments, stack, paragraphs, false);
  std::u16string_view source = it.source();
  for (const TextProps& f : fragments)
  {
    if (f.frameSeparator)
      continue;
    // Line, paragraph and column breaks are written alike, as the separator from the options.
    if (f.lineBreak)
      out += options.lineSeparator.view();
    else if (f.tab)
      out += u'\t';
    else if (f.stacked)
    {
      // Stack text was decoded when it was parsed, so it is added without a second pass. '^' keeps
      // its sign and the other dividers become '/': "\S1#2;" gives "1/2".
      out += f.stackTopView();
      if (f.stackBottom >= 0)
      {
        out += f.stackKind == u'^' ? u'^' : u'/';
        out += f.stackBottomView();
      }
    }
    else if (f.length > 0)
      resolveSpanInto(out, f.textView(source), options.codePage);
  }
  return QeString(std::u16string_view(out));
}
