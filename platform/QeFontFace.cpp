#include "platform/QeFontFace.h"

#include "platform/QeDlSymbol.h"
#include "platform/QeFontconfig.h"
#include "platform/QeFontconfigAnswers.h"

#include <dlfcn.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <hb.h>
#include <hb-ot.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

// FreeType faces and the library are not thread-safe.
std::recursive_mutex& ftLock() {
  static std::recursive_mutex lock;
  return lock;
}

// Kept for the life of the process: faces may outlive any owner of it.
FT_Library ftLibrary() {
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    return lib;
  }();
  return library;
}

std::string folded(const std::string& name) {
  std::string out;
  for (char c : name)
    if (c != ' ' && c != '-' && c != '_') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Families drawn with the same advance widths and heights.
const char* const kMetricGroups[][4] = {
    {"arial", "liberationsans", "arimo", "helvetica"},
    {"timesnewroman", "liberationserif", "tinos", "times"},
    {"couriernew", "liberationmono", "cousine", "courier"},
    {"arialnarrow", "liberationsansnarrow", "", ""},
    {"calibri", "carlito", "", ""},
    {"cambria", "caladea", "", ""},
};

// Capital-A height per em of the faces whose stand-ins share their advance
// widths but not their capital height: the stand-in is sized as the named
// face would be, so that text keeps the named face's widths.
struct CapitalA {
  const char* family;  // folded
  double perEm;
};
constexpr CapitalA kCapitalA[] = {
    {"arial", 1466.0 / 2048.0},
    {"arialnarrow", 1466.0 / 2048.0},
    // Liberation Serif's A is flat at 1352, the named face's peaks above.
    {"timesnewroman", 1387.0 / 2048.0},
    // Liberation Mono's capitals stand at 1349: far taller than these.
    {"couriernew", 1170.0 / 2048.0},
};

int metricGroup(const std::string& key) {
  for (int g = 0; g < static_cast<int>(std::size(kMetricGroups)); ++g)
    for (const char* name : kMetricGroups[g])
      if (*name && key == name) return g;
  return -1;
}

// Builds the contours of an outline; coordinates arrive in font units.
struct Outliner {
  QeFontGlyphOutline* out;
  double scale;
  double lastX = 0, lastY = 0;  // font units

  void piece(bool quadratic, double cx, double cy, double x, double y) {
    QeFontContour::Piece p;
    p.quadratic = quadratic;
    p.controlX = cx * scale;
    p.controlY = cy * scale;
    p.endX = x * scale;
    p.endY = y * scale;
    out->contours.back().pieces.push_back(p);
    lastX = x;
    lastY = y;
  }
};

Outliner& self(void* user) { return *static_cast<Outliner*>(user); }

int moveTo(const FT_Vector* to, void* user) {
  Outliner& o = self(user);
  o.out->contours.emplace_back();
  o.out->contours.back().startX = to->x * o.scale;
  o.out->contours.back().startY = to->y * o.scale;
  o.lastX = to->x;
  o.lastY = to->y;
  return 0;
}
int lineTo(const FT_Vector* to, void* user) {
  self(user).piece(false, 0.0, 0.0, to->x, to->y);
  return 0;
}
int conicTo(const FT_Vector* c, const FT_Vector* to, void* user) {
  self(user).piece(true, c->x, c->y, to->x, to->y);
  return 0;
}
// A cubic as two quadratics, one per half: each half's control point is
// where the tangents at its ends meet on average.
int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  Outliner& o = self(user);
  const double x0 = o.lastX, y0 = o.lastY, x1 = c1->x, y1 = c1->y, x2 = c2->x, y2 = c2->y, x3 = to->x, y3 = to->y;
  // de Casteljau at one half.
  const double ax = (x0 + x1) / 2, ay = (y0 + y1) / 2, bx = (x1 + x2) / 2, by = (y1 + y2) / 2;
  const double cx = (x2 + x3) / 2, cy = (y2 + y3) / 2, dx = (ax + bx) / 2, dy = (ay + by) / 2;
  const double ex = (bx + cx) / 2, ey = (by + cy) / 2, mx = (dx + ex) / 2, my = (dy + ey) / 2;
  o.piece(true, (3 * (ax + dx) - x0 - mx) / 4, (3 * (ay + dy) - y0 - my) / 4, mx, my);
  o.piece(true, (3 * (ex + cx) - mx - x3) / 4, (3 * (ey + cy) - my - y3) / 4, x3, y3);
  return 0;
}

// HarfBuzz is opened when text is first shaped, so that runs without such
// text never load it.
struct HarfBuzz {
  decltype(&hb_blob_create_from_file) blobFromFile = nullptr;
  decltype(&hb_blob_destroy) blobDestroy = nullptr;
  decltype(&hb_face_create) faceCreate = nullptr;
  decltype(&hb_face_destroy) faceDestroy = nullptr;
  decltype(&hb_font_create) fontCreate = nullptr;
  decltype(&hb_font_destroy) fontDestroy = nullptr;
  decltype(&hb_buffer_create) bufferCreate = nullptr;
  decltype(&hb_buffer_destroy) bufferDestroy = nullptr;
  decltype(&hb_buffer_add_utf32) bufferAddUtf32 = nullptr;
  decltype(&hb_buffer_set_direction) setDirection = nullptr;
  decltype(&hb_buffer_guess_segment_properties) guessProperties = nullptr;
  decltype(&hb_buffer_get_glyph_infos) glyphInfos = nullptr;
  decltype(&hb_shape) shape = nullptr;
  decltype(&hb_ot_layout_has_substitution) hasSubstitution = nullptr;
};

const HarfBuzz* harfBuzz() {
  static const HarfBuzz* ready = []() -> const HarfBuzz* {
    void* library = dlopen("libharfbuzz.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static HarfBuzz hb;
    bool bound = true;
    auto bind = [&](auto& fn, const char* name) { qeBindSymbol(library, fn, name, bound); };
    bind(hb.blobFromFile, "hb_blob_create_from_file");
    bind(hb.blobDestroy, "hb_blob_destroy");
    bind(hb.faceCreate, "hb_face_create");
    bind(hb.faceDestroy, "hb_face_destroy");
    bind(hb.fontCreate, "hb_font_create");
    bind(hb.fontDestroy, "hb_font_destroy");
    bind(hb.bufferCreate, "hb_buffer_create");
    bind(hb.bufferDestroy, "hb_buffer_destroy");
    bind(hb.bufferAddUtf32, "hb_buffer_add_utf32");
    bind(hb.setDirection, "hb_buffer_set_direction");
    bind(hb.guessProperties, "hb_buffer_guess_segment_properties");
    bind(hb.glyphInfos, "hb_buffer_get_glyph_infos");
    bind(hb.shape, "hb_shape");
    bind(hb.hasSubstitution, "hb_ot_layout_has_substitution");
    return bound ? &hb : nullptr;
  }();
  return ready;
}

}  // namespace

bool qeFontFamiliesMatch(const std::string& asked, const std::string& found) {
  std::string a = folded(asked), f = folded(found);
  if (a.empty()) return false;
  if (a == f) return true;
  int g = metricGroup(a);
  return g >= 0 && g == metricGroup(f);
}

double qeFontCapitalAPerEm(const std::string& family) {
  const std::string key = folded(family);
  for (const CapitalA& a : kCapitalA)
    if (key == a.family) return a.perEm;
  return 0.0;
}

namespace {

// The best face for the pattern, or null; the pattern is destroyed. Not
// made (a step short of memory): nothing is asked.
FcPattern* matchPattern(const QeFontconfig* fc, FcPattern* pattern, bool made) {
  FcPattern* found = nullptr;
  if (made && fc->configSubstitute(nullptr, pattern, FcMatchPattern)) {
    fc->defaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    found = fc->fontMatch(nullptr, pattern, &result);
  }
  fc->patternDestroy(pattern);
  return found;
}

// What the library offered for a question: the face's file and index and
// its families in the library's order. A face without a file is none.
struct FaceAnswer {
  bool found = false;
  std::string path;
  int index = 0;
  std::vector<std::string> families;
};

std::vector<std::string> encoded(const FaceAnswer& a) {
  if (!a.found) return {"0"};
  std::vector<std::string> out{"1", a.path, std::to_string(a.index)};
  out.insert(out.end(), a.families.begin(), a.families.end());
  return out;
}

bool decoded(const std::vector<std::string>& in, FaceAnswer& a) {
  a = FaceAnswer();
  if (in.size() == 1 && in[0] == "0") return true;
  if (in.size() < 3 || in[0] != "1" || in[1].empty() || in[2].empty() || in[2].size() > 6) return false;
  for (char c : in[2])
    if (c < '0' || c > '9') return false;
  a.found = true;
  a.path = in[1];
  a.index = std::atoi(in[2].c_str());
  a.families.assign(in.begin() + 3, in.end());
  return true;
}

// The library's answer as found in the match (destroyed here).
FaceAnswer answerOf(const QeFontconfig* fc, FcPattern* found) {
  FaceAnswer a;
  FcChar8* file = nullptr;
  if (fc->patternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file) {
    a.found = true;
    a.path = reinterpret_cast<const char*>(file);
    fc->patternGetInteger(found, FC_INDEX, 0, &a.index);
    FcChar8* name = nullptr;
    // A face may carry its family in several languages.
    for (int i = 0; fc->patternGetString(found, FC_FAMILY, i, &name) == FcResultMatch && name; ++i)
      a.families.emplace_back(reinterpret_cast<const char*>(name));
  }
  fc->patternDestroy(found);
  return a;
}

// The answer kept from an earlier run, else the library's (then kept). False
// when neither answers: no library, or none that memory allowed.
template <class Ask>
bool answered(const std::string& question, FaceAnswer& a, Ask ask) {
  std::vector<std::string> kept;
  if (qeFontconfigKeptAnswer(question, kept) && decoded(kept, a)) return true;
  const QeFontconfig* fc = qeFontconfig();
  if (!fc) return false;
  FcPattern* found = ask(fc);
  if (!found) return false;
  a = answerOf(fc, found);
  qeFontconfigKeepAnswer(question, encoded(a));
  return true;
}

}  // namespace

bool qeFontFaceForCharacter(char32_t code, const std::string& family, QeFontFaceMatch& match) {
  std::lock_guard<std::recursive_mutex> guard(ftLock());
  FaceAnswer a;
  const bool asked = answered("character\x1f" + std::to_string(code) + "\x1f" + family, a, [&](const QeFontconfig* fc) {
    FcPattern* pattern = fc->patternCreate();
    FcCharSet* chars = fc->charSetCreate();
    if (!pattern || !chars) {
      if (pattern) fc->patternDestroy(pattern);
      if (chars) fc->charSetDestroy(chars);
      return static_cast<FcPattern*>(nullptr);
    }
    // Each step can fail for want of memory, and the library's later steps
    // do not expect a half-made pattern: the lookup then finds nothing, as
    // for a character no face has.
    const bool made = fc->charSetAddChar(chars, code) && fc->patternAddCharSet(pattern, FC_CHARSET, chars) &&
                      (family.empty() ||
                       fc->patternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str())));
    FcPattern* found = matchPattern(fc, pattern, made);
    fc->charSetDestroy(chars);
    return found;
  });
  if (!asked || !a.found) return false;
  match = QeFontFaceMatch();
  match.path = a.path;
  match.index = a.index;
  if (!a.families.empty()) match.family = a.families.front();
  return true;
}

bool qeFontFaceFind(const std::string& family, bool bold, bool italic, QeFontFaceMatch& match) {
  std::lock_guard<std::recursive_mutex> guard(ftLock());
  FaceAnswer a;
  const std::string question = std::string("face\x1f") + (bold ? "1" : "0") + (italic ? "1" : "0") + family;
  const bool asked = answered(question, a, [&](const QeFontconfig* fc) {
    FcPattern* pattern = fc->patternCreate();
    if (!pattern) return static_cast<FcPattern*>(nullptr);
    // Out of memory a step fails: the face is then missing, as an unknown
    // family's would be.
    const bool made =
        fc->patternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str())) &&
        fc->patternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR) &&
        fc->patternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    return matchPattern(fc, pattern, made);
  });
  if (!asked || !a.found) return false;
  match = QeFontFaceMatch();
  match.path = a.path;
  match.index = a.index;
  for (std::size_t i = 0; i < a.families.size(); ++i) {
    const std::string& text = a.families[i];
    if (i == 0) match.family = text;
    if (qeFontFamiliesMatch(family, text)) {
      match.exact = true;
      match.family = text;
      if (folded(family) != folded(text)) match.capitalAPerEm = qeFontCapitalAPerEm(family);
      break;
    }
  }
  return true;
}

struct QeFontFace::Face {
  FT_Face face = nullptr;
  // The shaping face and font, made on first use.
  hb_face_t* hbFace = nullptr;
  hb_font_t* hbFont = nullptr;
  ~Face() {
    std::lock_guard<std::recursive_mutex> guard(ftLock());
    if (face) FT_Done_Face(face);
    if (const HarfBuzz* hb = hbFont || hbFace ? harfBuzz() : nullptr) {
      if (hbFont) hb->fontDestroy(hbFont);
      if (hbFace) hb->faceDestroy(hbFace);
    }
  }
};

QeFontFace::~QeFontFace() = default;

std::unique_ptr<QeFontFace> QeFontFace::open(const std::string& path, int index, std::string* error) {
  std::lock_guard<std::recursive_mutex> guard(ftLock());
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return std::unique_ptr<QeFontFace>();
  };
  FT_Library lib = ftLibrary();
  if (!lib) return fail("the font library could not start");
  std::unique_ptr<QeFontFace> out(new QeFontFace);
  out->m_face = std::make_unique<Face>();
  if (FT_New_Face(lib, path.c_str(), index, &out->m_face->face) != 0 || !out->m_face->face)
    return fail("not a font file that can be read");
  FT_Face face = out->m_face->face;
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) return fail("not an outline font");
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  out->m_path = path;
  out->m_index = index;
  out->m_ascent = face->ascender;
  out->m_descent = face->descender;
  out->m_em = face->units_per_EM;
  out->m_averageWidth = face->units_per_EM / 2.0;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 && os2->version != 0xFFFF) {
    if (os2->usWinAscent + os2->usWinDescent > 0) {
      out->m_ascent = os2->usWinAscent;
      out->m_descent = -static_cast<double>(os2->usWinDescent);
    }
    if (os2->xAvgCharWidth > 0) out->m_averageWidth = os2->xAvgCharWidth;
  }
  // Sized so that the capital A is 1000 units tall; without one, the ascent.
  double top = 0.0;
  FT_UInt a = FT_Get_Char_Index(face, 'A');
  if (a && FT_Load_Glyph(face, a, FT_LOAD_NO_SCALE) == 0 && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
    FT_BBox box;
    FT_Outline_Get_CBox(&face->glyph->outline, &box);
    top = static_cast<double>(box.yMax);
  }
  if (top <= 0.0) top = out->m_ascent > 0 ? out->m_ascent : face->units_per_EM;
  out->m_scale = 1000.0 / top;
  return out;
}

std::string QeFontFace::family() const {
  std::lock_guard<std::recursive_mutex> guard(ftLock());
  return m_face->face->family_name ? m_face->face->family_name : "";
}
bool QeFontFace::bold() const { return (m_face->face->style_flags & FT_STYLE_FLAG_BOLD) != 0; }
bool QeFontFace::italic() const { return (m_face->face->style_flags & FT_STYLE_FLAG_ITALIC) != 0; }

bool QeFontFace::hasCharacter(char32_t code) const {
  std::lock_guard<std::recursive_mutex> guard(ftLock());
  return FT_Get_Char_Index(m_face->face, code) != 0;
}

std::vector<char32_t> QeFontFace::characters() const {
  std::lock_guard<std::recursive_mutex> guard(ftLock());
  std::vector<char32_t> codes;
  FT_UInt index = 0;
  for (FT_ULong c = FT_Get_First_Char(m_face->face, &index); index != 0;
       c = FT_Get_Next_Char(m_face->face, c, &index))
    codes.push_back(static_cast<char32_t>(c));
  return codes;
}

QeFontGlyphOutline QeFontFace::outline(char32_t code) const {
  std::lock_guard<std::recursive_mutex> guard(ftLock());
  const FT_UInt index = FT_Get_Char_Index(m_face->face, code);
  if (index == 0) return QeFontGlyphOutline();
  return outlineOfGlyph(index);
}

QeFontGlyphOutline QeFontFace::outlineOfGlyph(unsigned index) const {
  std::lock_guard<std::recursive_mutex> guard(ftLock());
  QeFontGlyphOutline out;
  FT_Face face = m_face->face;
  if (index >= static_cast<unsigned>(face->num_glyphs) ||
      FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0)
    return out;
  out.found = true;
  double advanceX = face->glyph->advance.x;
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
    out.advanceX = advanceX * m_scale;
    out.advanceY = face->glyph->advance.y * m_scale;
    return out;
  }
  FT_Outline& outline = face->glyph->outline;
  if (m_syntheticBold && outline.n_points > 0) {
    // Strokes a 24th of an em thicker, sideways only: the capital keeps
    // its height, so the font keeps its size.
    const FT_Pos strength = static_cast<FT_Pos>(m_em / 24.0);
    FT_Outline_EmboldenXY(&outline, strength, 0);
    FT_Outline_Translate(&outline, strength / 2, 0);
    advanceX += strength;
  }
  if (m_syntheticItalic) {
    FT_Matrix slant{0x10000, 0x0366A, 0, 0x10000};  // about 12 degrees
    FT_Outline_Transform(&outline, &slant);
  }
  out.advanceX = advanceX * m_scale;
  out.advanceY = face->glyph->advance.y * m_scale;
  Outliner o{&out, m_scale};
  FT_Outline_Funcs funcs{};
  funcs.move_to = moveTo;
  funcs.line_to = lineTo;
  funcs.conic_to = conicTo;
  funcs.cubic_to = cubicTo;
  if (FT_Outline_Decompose(&outline, &funcs, &o) != 0) {
    out.found = false;
    out.contours.clear();
    return out;
  }
  // The return onto the start is implied.
  for (auto& c : out.contours) {
    if (c.pieces.empty()) continue;
    const auto& last = c.pieces.back();
    if (!last.quadratic && std::abs(last.endX - c.startX) < 1e-10 && std::abs(last.endY - c.startY) < 1e-10)
      c.pieces.pop_back();
  }
  return out;
}

int QeFontFace::fontData(std::uint32_t tag, std::uint32_t offset, void* buffer, std::uint32_t size) const {
  std::lock_guard<std::recursive_mutex> guard(ftLock());
  FT_ULong length = 0;
  if (FT_Load_Sfnt_Table(m_face->face, tag, 0, nullptr, &length) != 0 || offset > length) return -1;
  const FT_ULong available = std::min<FT_ULong>(length - offset, 0x7FFFFFFF);
  if (!buffer || size == 0) return static_cast<int>(available);
  FT_ULong count = std::min<FT_ULong>(size, available);
  if (count == 0) return 0;
  if (FT_Load_Sfnt_Table(m_face->face, tag, offset, static_cast<FT_Byte*>(buffer), &count) != 0) return -1;
  return static_cast<int>(count);
}

bool QeFontFace::hasGlyphSubstitution() const {
  const HarfBuzz* hb = harfBuzz();
  if (!hb) return false;
  std::lock_guard<std::recursive_mutex> guard(ftLock());
  if (!m_face->hbFace) {
    hb_blob_t* blob = hb->blobFromFile(m_path.c_str());
    m_face->hbFace = hb->faceCreate(blob, static_cast<unsigned>(m_index));
    hb->blobDestroy(blob);
  }
  return hb->hasSubstitution(m_face->hbFace) != 0;
}

bool QeFontFace::shape(const std::u32string& text, std::size_t start, std::size_t length, bool rightToLeft,
                       std::vector<unsigned>& glyphs, std::vector<unsigned>& clusters) const {
  glyphs.clear();
  clusters.clear();
  if (start > text.size() || length > text.size() - start) return false;
  const HarfBuzz* hb = harfBuzz();
  if (!hb) return false;
  std::lock_guard<std::recursive_mutex> guard(ftLock());
  hasGlyphSubstitution();  // makes the shaping face
  if (!m_face->hbFace) return false;
  if (!m_face->hbFont) m_face->hbFont = hb->fontCreate(m_face->hbFace);
  hb_buffer_t* buffer = hb->bufferCreate();
  // The whole text goes in as context, so that letters join across the
  // run's ends; only the run is shaped.
  hb->bufferAddUtf32(buffer, reinterpret_cast<const std::uint32_t*>(text.data()), static_cast<int>(text.size()),
                     static_cast<unsigned>(start), static_cast<int>(length));
  hb->setDirection(buffer, rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  hb->guessProperties(buffer);
  hb->shape(m_face->hbFont, buffer, nullptr, 0);
  unsigned count = 0;
  const hb_glyph_info_t* infos = hb->glyphInfos(buffer, &count);
  for (unsigned i = 0; i < count; ++i) {
    glyphs.push_back(infos[i].codepoint);
    clusters.push_back(infos[i].cluster);
  }
  hb->bufferDestroy(buffer);
  return true;
}
