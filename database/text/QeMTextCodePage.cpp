/*
 * Converts multiline text between UTF-16 and the 8-bit bytes of a drawing, where different
 * stretches may be in different code pages. Going to bytes, the text is parsed into fragments and
 * each one is written in the page of its font; coming from bytes, the input is cut at font codes
 * and each piece is decoded in the page its charset names. The remaining functions work on strings
 * that may still hold the bytes they were read from, and prefer those to a new conversion.
 */
#include "database/text/QeMTextCodePage.h"

#include "database/text/QeDbMTextSupport.h"
#include "database/text/QeMTextFormat.h"
#include "kernel/QeCodePage.h"

#include <algorithm>

namespace
{
const char kHex[] = "0123456789ABCDEF";

void appendDecoded(std::u16string& out, std::string_view bytes, int codePage)
{
  if (bytes.empty())
    return;
  std::u16string wide;
  // Decoded into a buffer of its own, so the pieces already in the output are left alone.
  CodePageTextToUnicode(codePage, bytes.data(), static_cast<int>(bytes.size()), wide);
  out += wide;
}

QeString decoded(std::string_view bytes, int codePage)
{
  std::u16string out;
  appendDecoded(out, bytes, codePage);
  return QeString(std::u16string_view(out));
}

// The next "\f" at or after a position, or, only when there is none, the
// next "\F". Positions asked for never decrease.
class FontCodeFinder
{
public:
  explicit FontCodeFinder(std::string_view bytes) : m_bytes(bytes) {}
  size_t next(size_t from)
  {
    size_t lower = find(m_lower, "\\f", from);
    if (lower != std::string_view::npos)
      return lower;
    return find(m_upper, "\\F", from);
  }

private:
  size_t find(size_t& cached, const char* code, size_t from)
  {
    // Once nothing is found, nothing can be found further on, so the text is not searched again.
    if (cached == std::string_view::npos)
      return cached;
    // A cached position at or after the start is still the next one. In "\fA;x\fB;" the answer 5
    // for a start of 2 also serves a start of 5.
    if (cached == kUnknown || cached < from)
      cached = m_bytes.find(code, from);
    return cached;
  }
  // Needs its own test in find: it is larger than any start, so the comparison alone would return
  // it as a position.
  static constexpr size_t kUnknown = std::string_view::npos - 1;
  std::string_view m_bytes;
  size_t m_lower = kUnknown;
  size_t m_upper = kUnknown;
};
} // namespace

void mtextConvertToCodePage(std::u16string_view text, int codePage, std::string& out)
{
  for (char16_t unit : text)
  {
    if (unit <= 126)
    {
      out.push_back(static_cast<char>(unit));
      continue;
    }
    uint16_t code = 0;
    bool surrogate = unit >= 0xD800 && unit <= 0xDFFF;
    // Halves of a surrogate pair are never looked up; each is written as an escape of its own, so
    // a pair becomes two escapes.
    if (!surrogate && UnicodeToCodePageChar(unit, codePage, code) == 0)
    {
      // A two-byte code goes out lead byte first: 0x82A0 becomes 0x82, 0xA0.
      if (code >> 8)
        out.push_back(static_cast<char>(code >> 8));
      out.push_back(static_cast<char>(code & 0xFF));
      continue;
    }
    // A unit the page cannot hold is kept as four hex digits, so U+20AC becomes \U+20AC where the
    // page has no code for it.
    out += "\\U+";
    for (int shift = 12; shift >= 0; shift -= 4)
      out.push_back(kHex[(unit >> shift) & 0xF]);
  }
}

QeAnsiString mtextToAnsiString(const QeString& contents, const QeString& styleBigFontFileName, int drawingCodePage)
{
  const int c = drawingCodePage;
  if (contents.isEmpty())
    return QeAnsiString("", 0, c);
  TextPropsStack stack(1);
  TextProps& initial = stack.back();
  // Text ahead of the first font code is governed by the big font of the style.
  initial.bigFontFileName = styleBigFontFileName;
  initial.setFlag(QeMTextStyleState::kVertical, false);
  initial.codePage = c;

  QeMTextIterator it(contents.c_str(), contents.length(), false, c);
  it.keepCodes = true;
  it.fieldsEnabled = false;
  it.splitCjk = true;
  TextPropsList fragments;
  ParagraphPropsArray paragraphs;
  // The parse only tells which font governs which stretch; the characters written below are taken
  // from the source itself.
  parseMTextFragments(it, fragments, stack, paragraphs, false);

  std::u16string_view source = it.source();
  std::string out;
  out.reserve(source.size() + 16);
  for (const TextProps& f : fragments)
  {
    std::u16string_view raw = f.rawView(source);
    std::u16string_view text = f.length != 0 ? f.textView(source) : std::u16string_view();
    if (!text.empty())
    {
      // The raw view holds the codes followed by the text. With 5 raw units and 3 of text, the
      // first 2 are codes and go out in the drawing's page.
      size_t codes = raw.size() >= text.size() ? raw.size() - text.size() : 0;
      mtextConvertToCodePage(raw.substr(0, codes), c, out);
      // A page given by the font itself wins if it differs from the drawing's, then the page of
      // the big font, then the drawing's page.
      int page = c;
      if (!f.bigFontFileName.isEmpty())
      {
        if (f.codePage != 0 && f.codePage != c)
          page = f.codePage;
        else
        {
          int big = CodePageFromBigFontName(f.bigFontFileName.c_str());
          page = big ? big : c;
        }
      }
      else if (f.codePage != 0 && f.codePage != c)
        page = f.codePage;
      mtextConvertToCodePage(text, page, out);
    }
    else if (!raw.empty())
      mtextConvertToCodePage(raw, c, out);
  }
  return QeAnsiString(out.data(), static_cast<int>(out.size()), c);
}

// Returns 0 when the code names no charset. For "\fArial|b0|c128;" the name is skipped up to the
// first bar and the page of charset 128 is returned.
int codePageOfFontCode(std::string_view text)
{
  size_t i = 0;
  if (text.size() >= 2 && text[0] == '\\' && (text[1] == 'f' || text[1] == 'F'))
    i = 2;
  // The font name is passed over first, so that a letter c in it is not taken for the charset
  // field.
  while (i < text.size() && text[i] != ';' && text[i] != '|')
    ++i;
  if (i >= text.size() || text[i] != '|')
    return 0;
  for (++i; i < text.size() && text[i] != ';'; ++i)
  {
    if (text[i] != 'c')
      continue;
    int charset = 0;
    // The cap keeps a long run of digits from overflowing: the largest value before it is applied
    // is 1000009.
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
      charset = std::min(charset * 10 + (text[i] - '0'), 100000);
    return CodePageFromCharset(charset);
  }
  return 0;
}

QeString mtextFromAnsiString(std::string_view bytes, const QeString& styleBigFontFileName, int drawingCodePage)
{
  const int c = drawingCodePage;
  if (bytes.find("\\f") == std::string_view::npos && bytes.find("\\F") == std::string_view::npos)
  {
    // With such escapes present the text is decoded in the drawing's page, and the big font is not
    // considered.
    if (bytes.find("\\U+") != std::string_view::npos || bytes.find("\\M+") != std::string_view::npos)
      return decoded(bytes, c);
    // The big font's page is used for the whole text only if some byte is a lead byte in it;
    // otherwise the drawing's page applies.
    if (const int b = qedbBigFontCodePage(styleBigFontFileName, c))
      for (char byte : bytes)
        if (IsLeadByte(static_cast<unsigned char>(byte), b))
          return decoded(bytes, b);
    return decoded(bytes, c);
  }
  // Each search resumes where the last one stopped, so that text full of
  // font codes without braces is still read in one pass.
  FontCodeFinder finder(bytes);
  size_t brace = 0;
  bool braceKnown = false;
  std::u16string out;
  size_t pos = 0;
  for (;;)
  {
    size_t code = finder.next(pos);
    if (code == std::string_view::npos)
    {
      appendDecoded(out, bytes.substr(pos), c);
      break;
    }
    appendDecoded(out, bytes.substr(pos, code - pos), c);
    // The brace found earlier is kept while it lies ahead of the font code, and searched for again
    // only once it has been passed.
    if (!braceKnown || (brace != std::string_view::npos && brace < code))
    {
      brace = bytes.find('}', code);
      braceKnown = true;
    }
    size_t end = brace == std::string_view::npos ? bytes.size() : brace;
    // Starts behind the two characters of this code, which would otherwise be found again.
    size_t next = finder.next(code + 2);
    if (next != std::string_view::npos && next < end)
      end = next;
    // The piece runs from the font code to the nearest closing brace, next font code or end. In
    // "ab{\fX|c128;cd}ef" it is "\fX|c128;cd", and "}ef" goes back to the drawing's page.
    std::string_view piece = bytes.substr(code, end - code);
    int page = codePageOfFontCode(piece);
    appendDecoded(out, piece, page ? page : c);
    pos = end;
  }
  return QeString(std::u16string_view(out));
}

QeString mtextFromAnsiString(const QeAnsiString& text, const QeString& styleBigFontFileName, int drawingCodePage)
{
  return mtextFromAnsiString(text.view(), styleBigFontFileName, drawingCodePage);
}

QeString mtextFromAnsiString(const QeString& text, const QeString& styleBigFontFileName, int drawingCodePage)
{
  // Bytes the string still holds from reading are used directly, whatever their page; otherwise it
  // is converted to the drawing's page first.
  return mtextFromAnsiString(qedbTextAsRead(text, drawingCodePage).view(), styleBigFontFileName, drawingCodePage);
}

QeAnsiString mtextToAnsiString(const QeString& contents, const QeDbObjectId& styleId, const QeDbDatabase* db)
{
  if (contents.isEmpty())
    return QeAnsiString();
  return mtextToAnsiString(contents, qedbMTextBigFontFile(styleId, db), qedbMTextCodePage(db));
}

QeString mtextFromAnsiString(const QeString& text, const QeDbDatabase* db, const QeDbObjectId& styleId)
{
  return mtextFromAnsiString(text, qedbMTextBigFontFile(styleId, db), qedbMTextCodePage(db));
}

int qedbBigFontCodePage(const QeString& bigFontFileName, int drawingCodePage)
{
  const int page = bigFontFileName.isEmpty() ? 0 : CodePageFromBigFontName(bigFontFileName.c_str());
  // Returns 0 when the big font adds no page of its own. The aliases are compared, so two ids of
  // one page count as equal.
  return page != 0 && CodePageAlias(page) != CodePageAlias(drawingCodePage) ? page : 0;
}

// The result belongs to the string's own data, so it must not be used after the string has changed
// or gone.
const QeAnsiString* qedbTextSourceBytes(const QeString& text)
{
  const QeStringData* block = text.data();
  // A twin kept as the source bytes is taken as it is; a twin cached from
  // the UTF-16 text (application 8-bit form) is not the text as read.
  if (block && block->ansiString && !(block->unicodeBuffer && block->ansiString->codePageId() == kQeThreadAnsiCodePage))
    return block->ansiString;
  return nullptr;
}

QeAnsiString qedbTextAsReadIn(const QeString& text, int codePage)
{
  const QeAnsiString* bytes = qedbTextSourceBytes(text);
  // Bytes in another page are not returned as they are; the text is converted to the page asked
  // for.
  if (bytes && CodePageAlias(bytes->codePageId()) == CodePageAlias(codePage))
    return *bytes;
  return QeAnsiString(text, codePage);
}

QeString qedbTextAsReadJoined(const QeString& head, const QeString& tail)
{
  const QeAnsiString* headBytes = qedbTextSourceBytes(head);
  const QeAnsiString* tailBytes = qedbTextSourceBytes(tail);
  // Returning the tail itself keeps any source bytes it has.
  if (!headBytes && head.isEmpty())
    return tail;
  if (!headBytes && !tailBytes)
  {
    QeString joined(head);
    joined += tail;
    return joined;
  }
  // The head's page decides when both parts have bytes, and a tail in a different page is
  // converted to it.
  const int page = headBytes ? headBytes->codePageId() : tailBytes->codePageId();
  QeAnsiString joined = qedbTextAsReadIn(head, page);
  joined += qedbTextAsReadIn(tail, page);
  return QeString(joined);
}

QeAnsiString qedbTextAsRead(const QeString& text, int drawingCodePage)
{
  if (const QeAnsiString* bytes = qedbTextSourceBytes(text))
    return *bytes;
  return QeAnsiString(text, drawingCodePage);
}

bool qedbTextAsReadMayHave8Bit(const QeString& text)
{
  const QeStringData* block = text.data();
  if (const QeAnsiString* source = qedbTextSourceBytes(text))
  {
    const std::string_view bytes = source->view();
    return std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  }
  if (!block || block->nDataLength <= 0)
    return false;
  // There are no UTF-16 units to look at, so the answer is the cautious one: there may be such
  // characters.
  if (!block->unicodeBuffer)
    return true;
  const char16_t* units = block->unicodeBuffer;
  return std::any_of(units, units + block->nDataLength, [](char16_t c) { return c >= 0x80; });
}
