#include "fonts/QeTrueTypeFont.h"

#include <algorithm>
#include <cmath>

#include "graphics/gi/QeGiGeometry.h"
#include "kernel/QeRxClass.h"
#include "platform/QeFontFace.h"

namespace {
QeRxObjectPtr newTrueTypeFont() { return QeRxObjectImpl<QeTrueTypeFont, QeRxObject>::createObject(); }

constexpr int kFontInternalError = 299;
constexpr int kCharacterNotFound = 29;

struct Contour {
  int first = 0, count = 0;
  double area = 0.0;  // twice the signed area
  int parent = -1;
  bool hole = false;
};

bool pointInContour(double x, double y, const std::vector<QeGePoint3d>& v, const Contour& c) {
  bool inside = false;
  for (int i = 0; i < c.count; ++i) {
    const QeGePoint3d& a = v[c.first + i];
    const QeGePoint3d& b = v[c.first + (i + 1) % c.count];
    bool spans = (a.y <= y && y < b.y) || (b.y <= y && y < a.y);
    if (!spans) continue;
    double xi = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
    if (std::abs(xi - x) < 1e-10) return true;
    if (xi > x) inside = !inside;
  }
  return inside;
}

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

QE_RX_DEFINE_MEMBERS(QeTrueTypeFont, QeFont, u"QeTrueTypeFont", &newTrueTypeFont)
QE_RX_DEFINE_MEMBERS(QeTrueTypeEngine, QeRxObject, u"QeTrueTypeEngine", QE_RX_NO_CONS)

QeFontPtr QeTrueTypeEngine::createFont(const QeFontDescriptor& descriptor, const QeString& path) const {
  if (!QeTrueTypeFont::desc()) return QeFontPtr();
  QeRxObjectPtr made = QeTrueTypeFont::desc()->newInstance();
  auto* font = dynamic_cast<QeTrueTypeFont*>(made.get());
  if (!font) QeThrowNotThatKindOfClass(made.isNull() ? nullptr : made->classDescriptor(), QeTrueTypeFont::desc());
  if (font->initFromDescriptor(path, descriptor) != 0) return QeFontPtr();
  return QeFontPtr(font);
}

std::vector<std::int32_t> qeTrueTypeFaceList(const std::vector<QeGePoint3d>& vertices,
                                             const std::vector<int>& counts) {
  std::vector<Contour> contours;
  int at = 0;
  for (int n : counts) {
    Contour c{at, n};
    at += n;
    if (n < 3 || at > static_cast<int>(vertices.size())) continue;
    for (int i = 0; i < n; ++i) {
      const QeGePoint3d& a = vertices[c.first + i];
      const QeGePoint3d& b = vertices[c.first + (i + 1) % n];
      c.area += a.x * b.y - b.x * a.y;
    }
    if (std::abs(c.area) > 1e-10) contours.push_back(c);
  }
  std::stable_sort(contours.begin(), contours.end(),
                   [](const Contour& a, const Contour& b) { return std::abs(a.area) > std::abs(b.area); });
  for (int i = static_cast<int>(contours.size()) - 1; i >= 0; --i) {
    const QeGePoint3d& p = vertices[contours[i].first];
    for (int j = i - 1; j >= 0; --j)
      if (pointInContour(p.x, p.y, vertices, contours[j])) {
        contours[i].parent = j;
        break;
      }
  }
  // Larger contours come first, so a parent's own state is settled already.
  for (auto& c : contours) c.hole = c.parent >= 0 && !contours[c.parent].hole;
  std::vector<std::int32_t> faces;
  auto put = [&](const Contour& c, int sign) {
    faces.push_back(sign * c.count);
    for (int i = 0; i < c.count; ++i) faces.push_back(c.first + i);
  };
  for (int i = 0; i < static_cast<int>(contours.size()); ++i) {
    if (contours[i].hole) continue;
    put(contours[i], 1);
    for (const auto& h : contours)
      if (h.hole && h.parent == i) put(h, -1);
  }
  return faces;
}

QeTrueTypeFont::QeTrueTypeFont() { m_kind = kQeFontTrueType; }
QeTrueTypeFont::~QeTrueTypeFont() = default;

int QeTrueTypeFont::initFromDescriptor(const QeString& path, const QeFontDescriptor& descriptor) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_flags = descriptor.flags;
  std::string typeFace = descriptor.typeFace.toUtf8();
  std::unique_ptr<QeFontFace> face;
  bool sizedAsNamed = false;
  std::string file = path.toUtf8();
  if (!file.empty()) face = QeFontFace::open(file, 0);
  if (!face) {
    // A file that is not installed still names its family ("arial.ttf").
    if (typeFace.empty()) typeFace = !file.empty() ? file : descriptor.fileName.toUtf8();
    typeFace = stripFontExtension(typeFace);
    auto amp = typeFace.find(" & ");
    if (amp != std::string::npos) typeFace.resize(amp);
    if (typeFace.empty()) return kFontInternalError;
    QeFontFaceMatch match;
    bool found = qeFontFaceFind(typeFace, descriptor.bold(), descriptor.italic(), match) && match.exact;
    if (!found && (descriptor.bold() || descriptor.italic()))
      found = qeFontFaceFind(typeFace, false, false, match) && match.exact;
    if (!found) return kFontInternalError;
    face = QeFontFace::open(match.path, match.index);
    if (!face) return kFontInternalError;
    // A stand-in with the named face's advances is sized by the named
    // face's capital A, not its own, or every text would run wide.
    if (match.capitalAPerEm > 0.0) {
      face->sizeByCapitalA(match.capitalAPerEm * face->unitsPerEm());
      sizedAsNamed = true;
    }
    file = match.path;
  }
  m_face = std::move(face);
  m_fileName = QeString::fromUtf8(file);
  m_typeFace = QeString::fromUtf8(typeFace);
  m_family = QeString::fromUtf8(m_face->family());
  if (m_typeFace.isEmpty()) m_typeFace = m_family;
  m_ascent = m_face->ascent();
  m_below = m_face->descent();
  m_height = m_face->height();
  m_internalLeading = std::max(0.0, m_height - m_face->emSize());
  QeFontGlyphOutline x = m_face->outline(U'x', 2.0);
  m_averageWidth = x.found ? x.advanceX : 500.0;
  QeFontGlyphOutline a = m_face->outline(U'A', 2.0);
  double top = 0.0;
  for (const auto& c : a.contours)
    for (std::size_t i = 1; i < c.xy.size(); i += 2) top = std::max(top, c.xy[i]);
  m_above = top > 0.0 && !sizedAsNamed ? top : 1000.0;
  return 0;
}

QeFontFace* QeTrueTypeFont::faceFor(char32_t code) {
  if (!m_face) return nullptr;
  if (m_face->hasCharacter(code)) return m_face.get();
  auto known = m_linkedFor.find(code);
  if (known != m_linkedFor.end()) return known->second;
  QeFontFace* lender = nullptr;
  QeFontFaceMatch match;
  if (qeFontFaceForCharacter(code, m_family.toUtf8(), match)) {
    for (auto& linked : m_linked)
      if (linked->hasCharacter(code) && linked->family() == match.family) lender = linked.get();
    if (!lender) {
      std::unique_ptr<QeFontFace> opened = QeFontFace::open(match.path, match.index);
      if (opened && opened->hasCharacter(code)) {
        // Made at the same cell height as this face.
        opened->sizeByCellHeight(m_face->height());
        lender = opened.get();
        m_linked.push_back(std::move(opened));
      }
    }
  }
  m_linkedFor[code] = lender;
  return lender;
}

QeString QeTrueTypeFont::familyOfCharacter(char32_t code) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  QeFontFace* face = faceFor(code);
  return face ? QeString::fromUtf8(face->family()) : QeString();
}

const QeTrueTypeGlyph* QeTrueTypeFont::buildGlyph(char32_t code, const QeTextProperties& props) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  QeFontFace* face = faceFor(code);
  if (!face) return nullptr;
  int q = props.textQuality;
  double d = (q <= 50 || props.has(QeTextProperties::kDraftQuality)) ? 2.0 : q <= 100 ? 4.0 - 0.04 * q : 0.02;
  auto it = m_glyphs.find(code);
  if (it != m_glyphs.end() && it->second.deviation >= d / 10 && it->second.deviation <= d) return &it->second;
  QeFontGlyphOutline outline = face->outline(code, d);
  if (!outline.found) {
    if (it != m_glyphs.end()) m_glyphs.erase(it);
    return nullptr;
  }
  QeTrueTypeGlyph& g = m_glyphs[code];
  g = QeTrueTypeGlyph();
  g.deviation = d;
  g.advance = QeGePoint2d(outline.advanceX, outline.advanceY);
  g.hasOutline = !outline.contours.empty();
  double minX = 0, minY = 0, maxX = outline.advanceX, maxY = 0;
  bool first = true;
  for (const auto& c : outline.contours) {
    g.counts.push_back(static_cast<int>(c.xy.size() / 2));
    for (std::size_t i = 0; i + 1 < c.xy.size(); i += 2) {
      double x = c.xy[i], y = c.xy[i + 1];
      g.vertices.emplace_back(x, y, 0.0);
      if (first) {
        minX = maxX = x;
        minY = maxY = y;
        first = false;
      }
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
  }
  g.extMin = QeGePoint2d(minX, minY);
  g.extMax = QeGePoint2d(maxX, maxY);
  g.faceList = qeTrueTypeFaceList(g.vertices, g.counts);
  return &g;
}

int QeTrueTypeFont::drawCharacter(std::uint16_t code, QeGePoint2d& advance, QeGiGeometry* geometry,
                                  const QeTextProperties& props) {
  return drawCode(code, advance, geometry, props);
}

int QeTrueTypeFont::drawCharacterPair(char16_t first, char16_t second, QeGePoint2d& advance, QeGiGeometry* geometry,
                                      const QeTextProperties& props) {
  if (first >= 0xD800 && first < 0xDC00 && second >= 0xDC00 && second < 0xE000)
    return drawCode(0x10000 + ((char32_t(first) - 0xD800) << 10) + (char32_t(second) - 0xDC00), advance, geometry,
                    props);
  return drawCode(first, advance, geometry, props);
}

bool QeTrueTypeFont::hasCharacterPair(char16_t first, char16_t second) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!m_face) return false;
  if (first >= 0xD800 && first < 0xDC00 && second >= 0xDC00 && second < 0xE000)
    return m_face->hasCharacter(0x10000 + ((char32_t(first) - 0xD800) << 10) + (char32_t(second) - 0xDC00));
  return m_face->hasCharacter(first);
}

int QeTrueTypeFont::drawCode(char32_t code, QeGePoint2d& advance, QeGiGeometry* geometry,
                             const QeTextProperties& props) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // Control characters draw nothing and do not advance.
  if (code < 32) return 0;
  const QeTrueTypeGlyph* g = buildGlyph(code, props);
  if (!g) {
    advance = QeGePoint2d(0.0, 0.0);
    return kCharacterNotFound;
  }
  advance = QeGePoint2d(g->advance.x + (props.trackingFactor - 1.0) * m_averageWidth, g->advance.y);
  if (geometry && !g->faceList.empty())
    geometry->shell(static_cast<std::int32_t>(g->vertices.size()), g->vertices.data(),
                    static_cast<std::int32_t>(g->faceList.size()), g->faceList.data());
  return 0;
}

int QeTrueTypeFont::getAvailableChars(std::vector<std::uint16_t>& codes) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  codes.clear();
  if (!m_face) return 0;
  for (char32_t c : m_face->characters())
    if (c <= 0xFFFF) codes.push_back(static_cast<std::uint16_t>(c));
  return static_cast<int>(codes.size());
}

bool QeTrueTypeFont::hasCharacter(std::uint16_t code) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_face && m_face->hasCharacter(code);
}

void QeTrueTypeFont::getCharacterMetrics(std::uint16_t code, QeGePoint2d& advance, QeGePoint3d* overline,
                                         QeGePoint3d* underline, const QeTextProperties& props) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // A character not drawn yet is built for its metrics.
  const QeTrueTypeGlyph* glyph = buildGlyph(code, props);
  if (!glyph) return;
  advance = QeGePoint2d(glyph->advance.x + (props.trackingFactor - 1.0) * m_averageWidth, glyph->advance.y);
  if (underline) {
    underline[0] = QeGePoint3d(0, m_below, 0);
    underline[1] = QeGePoint3d(advance.x, m_below, 0);
  }
  if (overline) {
    overline[0] = QeGePoint3d(0, m_ascent, 0);
    overline[1] = QeGePoint3d(advance.x, m_ascent, 0);
  }
}

void QeTrueTypeFont::getFontDescriptor(QeFontDescriptor& descriptor) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  descriptor.typeFace = m_typeFace;
  descriptor.fileName = m_fileName;
  descriptor.flags = m_flags & 0xFF00u;
  if (m_face && m_face->bold()) descriptor.flags |= QeFontDescriptor::kBold;
  if (m_face && m_face->italic()) descriptor.flags |= QeFontDescriptor::kItalic;
}
