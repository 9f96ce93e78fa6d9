/*
 * Finds a TrueType face for a font descriptor, loads its metrics, and serves glyph outlines and
 * shaped text from it. createFont makes the font object, initialises it and then records its
 * character set; the font keeps no face until initFromDescriptor has succeeded. Outlines are
 * looked up by character, and a character the main face lacks is borrowed from another installed
 * face, which is then kept open and remembered. Text of right-to-left character sets goes through
 * shapesText and shapeText, which work in glyph indices where the face can shape and otherwise
 * only reorder characters.
 */
#include "fonts/QeTrueTypeFontWin.h"

#include <algorithm>
#include <string>

#include "fonts/QeDbFontServices.h"
#include "kernel/QeCodePage.h"
#include "kernel/QeError.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"
#include "platform/QeFontFace.h"

namespace {
QeRxObjectPtr newTrueTypeFontWin() { return QeRxObjectImpl<QeTrueTypeFontWin, QeRxObject>::createObject(); }
QeRxObjectPtr newTrueTypeEngineWin() { return QeRxObjectImpl<QeTrueTypeEngineWin, QeRxObject>::createObject(); }

// Joins a surrogate pair into one code: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
// 0x1F600. If the two are not a high half followed by a low half, the result is the first unit
// alone and the second is ignored.
char32_t pairCode(char16_t first, char16_t second) {
  if (first >= 0xD800 && first < 0xDC00 && second >= 0xDC00 && second < 0xE000)
    return 0x10000 + ((char32_t(first) - 0xD800) << 10) + (char32_t(second) - 0xDC00);
  return first;
}

// Whether text[i] and text[i + 1] are the two halves of one character.
bool pairAt(const std::u16string& text, std::size_t i) {
  return i + 1 < text.size() && text[i] >= 0xD800 && text[i] < 0xDC00 && text[i + 1] >= 0xDC00 &&
         text[i + 1] < 0xE000;
}

// Turns a path into a name usable as a type face: "/fonts/Arial.TTF" gives "Arial". Only the four
// font extensions are cut, in any case, so a name such as "Foo.Bold" keeps its dot.
std::string stripFontExtension(std::string name) {
  auto slash = name.find_last_of('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot != std::string::npos) {
    std::string ext = name.substr(dot + 1);
    for (auto& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (ext == "ttf" || ext == "ttc" || ext == "otf" || ext == "otc") name.resize(dot);
  }
  return name;
}
}  // namespace

QE_RX_DEFINE_MEMBERS(QeTrueTypeFontWin, QeTrueTypeFont, u"QeTrueTypeFontWin", &newTrueTypeFontWin)
QE_RX_DEFINE_MEMBERS(QeTrueTypeEngineWin, QeTrueTypeEngine, u"QeTrueTypeEngineWin", &newTrueTypeEngineWin)

QeFontPtr QeTrueTypeEngineWin::createFont(const QeFontDescriptor& descriptor, const QeString& path) const {
  if (!QeTrueTypeFontWin::desc()) return QeFontPtr();
  QeRxObjectPtr made = QeTrueTypeFontWin::desc()->newInstance();
  auto* font = dynamic_cast<QeTrueTypeFontWin*>(made.get());
  if (!font) QeThrowNotThatKindOfClass(made.isNull() ? nullptr : made->classDescriptor(), QeTrueTypeFont::desc());
  if (font->initFromDescriptor(path, descriptor) != 0) return QeFontPtr();
  // The flags are read back from the font instead of taken from the caller's descriptor, so that
  // the bold and italic bits recorded are those of the face really found.
  QeFontDescriptor madeFor;
  font->getFontDescriptor(madeFor);
  font->setCharsetInfo(madeFor.flags);
  return QeFontPtr(font);
}

QeTrueTypeFontWin::QeTrueTypeFontWin() = default;
// Defined here, where QeFontFace is a complete type; the header only declares it, and the
// unique_ptr members need the full type to delete their faces.
QeTrueTypeFontWin::~QeTrueTypeFontWin() = default;

void QeTrueTypeFontWin::setCharsetInfo(std::uint32_t descriptorFlags) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_flags = descriptorFlags;
  // The double-byte sets; the others keep the page chosen at start.
  struct Set {
    int charSet, codePage;
  };
  constexpr Set kDoubleByte[] = {{128, 38}, {129, 40}, {130, 42}, {134, 39}, {136, 41}};
  // The character set sits in bits 8 to 15 of the flags: 0x8000 gives 128, which selects page 38
  // and marks the font double-byte.
  const int charSet = static_cast<int>((descriptorFlags >> 8) & 0xFF);
  for (const Set& s : kDoubleByte)
    if (s.charSet == charSet) {
      m_codePageId = s.codePage;
      m_doubleByte = true;
    }
}

// Settles a type face name first, then picks a face for it, then fills the metrics. The face and
// metric fields are written only after the last error return, so a failed call leaves an earlier
// face in place, though m_flags and the code page may already have changed.
int QeTrueTypeFontWin::initFromDescriptor(const QeString& path, const QeFontDescriptor& descriptor) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_flags = descriptor.flags;
  if (descriptor.charSet() != 0) m_codePageId = CodePageFromCharset(descriptor.charSet());
  std::string file = path.toUtf8();
  std::unique_ptr<QeFontFace> fileFace = file.empty() ? nullptr : QeFontFace::open(file, 0);
  // Without a type face the file names the face and its style (the style
  // asked for no longer counts). The style is the face opened: the names of
  // a collection carry the styles of all its members.
  QeFontDescriptor wanted = descriptor;
  if (wanted.typeFace.isEmpty() && fileFace) {
    // The font services can be asked only while the runtime is up; without them, or when they do
    // not know the file, the family name stored in the face is used.
    QeRxDictionary* root = QeIsRuntimeUp() ? GetRootDictionary() : nullptr;
    QeRxObjectPtr object = root ? root->objectByKey(QeString(kQeFontServicesKey)) : QeRxObjectPtr();
    auto* services = dynamic_cast<QeDbFontServices*>(object.get());
    if (!services || !services->typeFaceOfTrueTypeFile(path, wanted))
      wanted.typeFace = QeString::fromUtf8(fileFace->family());
    // With the style bits copied from the opened face, the style test below is bound to succeed,
    // so a file given without a type face is used itself and no installed face is searched for.
    wanted.flags &= ~(QeFontDescriptor::kBold | QeFontDescriptor::kItalic);
    if (fileFace->bold()) wanted.flags |= QeFontDescriptor::kBold;
    if (fileFace->italic()) wanted.flags |= QeFontDescriptor::kItalic;
  }
  std::string typeFace = wanted.typeFace.toUtf8();
  // A file that is not installed still names its family ("arial.ttf").
  if (typeFace.empty()) typeFace = stripFontExtension(!file.empty() ? file : descriptor.fileName.toUtf8());
  // A joint name such as "Cambria & Cambria Math" is cut to its first family, "Cambria", for the
  // search.
  auto amp = typeFace.find(" & ");
  if (amp != std::string::npos) typeFace.resize(amp);
  if (typeFace.empty()) return eQeFontInternalError;

  // The face in the weight and slant asked for: the file's when it is one,
  // else the family's installed one; only where neither has them are they
  // made up, from the file or else the family's regular face.
  const bool bold = wanted.bold(), italic = wanted.italic();
  auto inStyle = [&](const QeFontFace& f) { return f.bold() == bold && f.italic() == italic; };
  std::unique_ptr<QeFontFace> face;
  bool sizedAsNamed = false;
  if (fileFace && inStyle(*fileFace)) {
    face = std::move(fileFace);
  } else {
    QeFontFaceMatch match;
    // Each call overwrites match, so after the searches it describes the latest one; the sizing
    // and file name below rely on that. A result not marked exact counts as not found.
    auto installed = [&](bool b, bool i) {
      std::unique_ptr<QeFontFace> found;
      if (qeFontFaceFind(typeFace, b, i, match) && match.exact) found = QeFontFace::open(match.path, match.index);
      return found;
    };
    face = installed(bold, italic);
    // The file's own face also wins over an installed one in the wrong style: if bold is asked for
    // and both are regular, the file is used and thickened.
    if (fileFace && (!face || !inStyle(*face))) {
      face = std::move(fileFace);
    } else {
      // Reached without a face only when no file could be opened. The regular face is then the
      // base for a made-up style; for a plain request this would just repeat the search that
      // failed.
      if (!face && (bold || italic)) face = installed(false, false);
      if (!face) return eQeFontInternalError;
      // A stand-in with the named face's advances is sized by the named
      // face's capital A, not its own, or every text would run wide.
      if (match.capitalAPerEm > 0.0) {
        face->sizeByCapitalA(match.capitalAPerEm * face->unitsPerEm());
        sizedAsNamed = true;
      }
      // The name recorded must be that of the face in use, not of the path passed in.
      file = match.path;
    }
  }
  // Only what the face lacks is made up, so a truly bold face is not thickened again. This has to
  // come before the log font is filled, which reads the synthetic settings.
  face->setSynthetic(bold && !face->bold(), italic && !face->italic());
  m_face = std::move(face);
  m_fileName = QeString::fromUtf8(file);
  m_typeFace = QeString::fromUtf8(typeFace);
  m_family = QeString::fromUtf8(m_face->family());
  if (m_typeFace.isEmpty()) m_typeFace = m_family;
  m_ascent = m_face->ascent();
  m_below = m_face->descent();
  m_height = m_face->height();
  m_internalLeading = std::max(0.0, m_height - m_face->emSize());
  m_averageWidth = m_face->averageWidth();
  // Hebrew and Arabic run right to left; a face with substitution tables
  // shapes them.
  const int charSet = descriptor.charSet();
  m_languageInfo = 0;
  if (charSet == 177 || charSet == 178) m_languageInfo |= kReorder;
  // Shaping is set only together with reordering, so m_languageInfo is 0, 0x2 or 0x12.
  if ((m_languageInfo & kReorder) && m_face->hasGlyphSubstitution()) m_languageInfo |= kGlyphShape;
  // Measures the height of capital A from the start and end points of its outline. Control points
  // are left out because a curve need not reach them.
  QeFontGlyphOutline a = m_face->outline(U'A');
  double top = 0.0;
  for (const auto& c : a.contours) {
    top = std::max(top, c.startY);
    for (const auto& piece : c.pieces) top = std::max(top, piece.endY);
  }
  // A face sized by another face's capital A may have an A of its own of a different height, so
  // the nominal 1000 is kept; it also serves when the outline is empty.
  m_above = top > 0.0 && !sizedAsNamed ? top : 1000.0;
  m_logFont = QeTrueTypeLogFont();
  m_logFont.height = static_cast<std::int32_t>(m_height);
  m_logFont.weight = m_face->bold() || m_face->syntheticBold() ? 700 : 400;
  m_logFont.italic = m_face->italic() || m_face->syntheticItalic();
  m_logFont.charSet = static_cast<std::uint8_t>(descriptor.charSet());
  m_logFont.pitchAndFamily = static_cast<std::uint8_t>(descriptor.pitchAndFamily());
  m_logFont.faceName = m_typeFace.left(31);
  return 0;
}

// Returns the main face if it has the character, else a lender, else null. The pointer stays owned
// by this font.
QeFontFace* QeTrueTypeFontWin::faceFor(char32_t code) {
  if (!m_face) return nullptr;
  if (m_face->hasCharacter(code)) return m_face.get();
  auto known = m_linkedFor.find(code);
  if (known != m_linkedFor.end()) return known->second;
  QeFontFace* lender = nullptr;
  QeFontFaceMatch match;
  if (qeFontFaceForCharacter(code, m_family.toUtf8(), match)) {
    // A lender already open is reused if it has the same family, so many borrowed characters do
    // not open the same face repeatedly.
    for (auto& linked : m_linked)
      if (linked->hasCharacter(code) && linked->family() == match.family) lender = linked.get();
    if (!lender) {
      std::unique_ptr<QeFontFace> opened = QeFontFace::open(match.path, match.index);
      if (opened && opened->hasCharacter(code)) {
        // Made at the same cell height as this face.
        opened->sizeByCellHeight(m_face->height());
        lender = opened.get();
        // The vector may move its unique_ptrs when it grows, but the faces stay where they are, so
        // the raw pointers in m_linkedFor remain valid.
        m_linked.push_back(std::move(opened));
      }
    }
  }
  // A null result is stored too, which spares a new system search each time a character nobody has
  // is drawn.
  m_linkedFor[code] = lender;
  return lender;
}

bool QeTrueTypeFontWin::readOutline(char32_t code, QeTrueTypeOutline& outline) {
  QeFontGlyphOutline read;
  if (code >= kGlyphCode) {
    if (!m_face) return false;
    // A glyph index has meaning only within its own face, so this path never borrows.
    read = m_face->outlineOfGlyph(code - kGlyphCode);
  } else {
    QeFontFace* face = faceFor(code);
    if (!face) return false;
    read = face->outline(code);
  }
  // Until here the caller's outline is untouched; a false return leaves its old content.
  if (!read.found) return false;
  outline.advance = QeGePoint2d(read.advanceX, read.advanceY);
  outline.contours.clear();
  for (const auto& c : read.contours) {
    QeTrueTypeOutline::Contour& to = outline.contours.emplace_back();
    to.start = QeGePoint2d(c.startX, c.startY);
    for (const auto& p : c.pieces)
      to.pieces.push_back({p.quadratic, QeGePoint2d(p.controlX, p.controlY), QeGePoint2d(p.endX, p.endY)});
  }
  return true;
}

bool QeTrueTypeFontWin::shapesText(const std::u16string& text) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!m_face || (m_languageInfo & (kReorder | kGlyphShape)) != (kReorder | kGlyphShape)) return false;
  // A character the face lacks would shape to its missing glyph, where
  // drawing by character borrows it from another face.
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (pairAt(text, i)) {
      c = pairCode(text[i], text[i + 1]);
      ++i;
    }
    // Control codes below 32 need no glyph and do not prevent shaping.
    if (c >= 32 && !m_face->hasCharacter(c)) return false;
  }
  return true;
}

void QeTrueTypeFontWin::shapeText(const std::u16string& text, std::vector<std::uint16_t>& glyphs,
                                  std::vector<int>* visualOrder) {
  if (!m_face || !(m_languageInfo & kReorder)) {
    QeTrueTypeFontBase::shapeText(text, glyphs, visualOrder);
    return;
  }
  // Reordered only: the characters themselves in visual order.
  auto reordered = [&] {
    const std::u16string visual = qeTextVisualCharacters(text, visualOrder);
    glyphs.assign(visual.begin(), visual.end());
  };
  if (!(m_languageInfo & kGlyphShape)) return reordered();
  // Surrogate pairs are one character to the shaper; each of their halves
  // takes the pair's place.
  std::u32string full;
  // For the units A, high half, low half, B this holds 0, 1, 1, 2, while full has three
  // characters.
  std::vector<std::size_t> from;  // the character of each unit
  for (std::size_t i = 0; i < text.size(); ++i) {
    from.push_back(full.size());
    const char16_t c = text[i];
    if (pairAt(text, i)) {
      full.push_back(pairCode(c, text[i + 1]));
      from.push_back(full.size() - 1);
      ++i;
    } else {
      full.push_back(c);
    }
  }
  // Each run in the order it is seen, shaped in its own direction.
  std::vector<std::uint16_t> out;
  // For each character, the output position of the first glyph of the cluster it starts, or -1 if
  // it starts none.
  std::vector<int> first(full.size(), -1);
  std::vector<unsigned> shaped, clusters;
  for (const QeTextRun& run : qeTextVisualRuns(text)) {
    if (run.length <= 0) continue;
    // Runs count UTF-16 units, the shaper counts characters. With the map 0, 1, 1, 2, a run of
    // three units from unit 1 becomes characters 1 up to, not including, 3.
    const std::size_t begin = from[static_cast<std::size_t>(run.start)];
    const std::size_t end = from[static_cast<std::size_t>(run.start + run.length - 1)] + 1;
    // One failed run gives up the whole text. Glyphs gathered so far are only in out, so the
    // result never mixes glyph indices with character codes.
    if (!m_face->shape(full, begin, end - begin, run.rightToLeft, shaped, clusters)) return reordered();
    for (std::size_t g = 0; g < shaped.size(); ++g) {
      if (clusters[g] < first.size() && first[clusters[g]] < 0) first[clusters[g]] = static_cast<int>(out.size());
      out.push_back(static_cast<std::uint16_t>(shaped[g]));
    }
  }
  glyphs = std::move(out);
  if (visualOrder) {
    // A character inside a cluster goes where the cluster's glyph goes.
    std::vector<int> at(full.size(), 0);
    int last = 0;
    for (std::size_t c = 0; c < full.size(); ++c) {
      // Carries the last known position forward: first values 0, -1, 2 become 0, 0, 2.
      if (first[c] >= 0) last = first[c];
      at[c] = last;
    }
    visualOrder->resize(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) (*visualOrder)[i] = at[from[i]];
  }
}

QeString QeTrueTypeFontWin::familyOfCharacter(char32_t code) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  QeFontFace* face = faceFor(code);
  return face ? QeString::fromUtf8(face->family()) : QeString();
}

int QeTrueTypeFontWin::drawCharacterPair(char16_t first, char16_t second, QeGePoint2d& advance,
                                         QeGiGeometry* geometry, const QeTextProperties& props) {
  return drawCode(pairCode(first, second), advance, geometry, props, false);
}

int QeTrueTypeFontWin::drawCharacterOutlinePair(char16_t first, char16_t second, QeGePoint2d& advance,
                                                QeGiGeometry* geometry, const QeTextProperties& props) {
  return drawCode(pairCode(first, second), advance, geometry, props, true);
}

// Asks the main face only; a character that drawing would borrow is reported as absent.
bool QeTrueTypeFontWin::hasCharacterPair(char16_t first, char16_t second) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_face && m_face->hasCharacter(pairCode(first, second));
}

int QeTrueTypeFontWin::getAvailableChars(std::vector<std::uint16_t>& codes) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  codes.clear();
  if (!m_face) return 0;
  // The codes are 16 bits wide, so characters above 0xFFFF are left out and not counted.
  for (char32_t c : m_face->characters())
    if (c <= 0xFFFF) codes.push_back(static_cast<std::uint16_t>(c));
  return static_cast<int>(codes.size());
}

bool QeTrueTypeFontWin::hasCharacter(std::uint16_t code) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_face && m_face->hasCharacter(code);
}

void QeTrueTypeFontWin::getFontDescriptor(QeFontDescriptor& descriptor) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  descriptor.typeFace = m_typeFace;
  descriptor.fileName = m_fileName;
  // Only the character set byte survives from the recorded flags. Bold and italic are added from
  // the log font, so they tell how the face is drawn, not what was asked for.
  descriptor.flags = m_flags & 0xFF00u;
  if (m_face && m_logFont.weight >= 700) descriptor.flags |= QeFontDescriptor::kBold;
  if (m_face && m_logFont.italic) descriptor.flags |= QeFontDescriptor::kItalic;
}

int QeTrueTypeFontWin::getFontData(std::uint32_t tag, std::uint32_t offset, void* buffer, std::uint32_t size) const {
  return m_face ? m_face->fontData(tag, offset, buffer, size) : -1;
}

QeFontDescriptor QeTrueTypeFontWin::fileDescriptor() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  QeFontDescriptor descriptor;
  descriptor.fileName = m_fileName;
  return descriptor;
}
