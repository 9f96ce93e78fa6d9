#include "platform/QeFontFace.h"

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <mutex>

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

// Fontconfig is opened when a face is first asked for, so that runs without
// TrueType text never load it.
struct Fontconfig {
  decltype(&FcInit) init = nullptr;
  decltype(&FcFini) fini = nullptr;
  decltype(&FcPatternCreate) patternCreate = nullptr;
  decltype(&FcPatternAddString) patternAddString = nullptr;
  decltype(&FcPatternAddInteger) patternAddInteger = nullptr;
  decltype(&FcConfigSubstitute) configSubstitute = nullptr;
  decltype(&FcDefaultSubstitute) defaultSubstitute = nullptr;
  decltype(&FcFontMatch) fontMatch = nullptr;
  decltype(&FcPatternGetString) patternGetString = nullptr;
  decltype(&FcPatternGetInteger) patternGetInteger = nullptr;
  decltype(&FcPatternDestroy) patternDestroy = nullptr;
  decltype(&FcCharSetCreate) charSetCreate = nullptr;
  decltype(&FcCharSetAddChar) charSetAddChar = nullptr;
  decltype(&FcCharSetDestroy) charSetDestroy = nullptr;
  decltype(&FcPatternAddCharSet) patternAddCharSet = nullptr;
};

const Fontconfig* fontconfig() {
  static const Fontconfig* ready = []() -> const Fontconfig* {
    void* library = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static Fontconfig fc;
    bool bound = true;
    auto bind = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(library, name));
      bound = bound && fn;
    };
    bind(fc.init, "FcInit");
    bind(fc.fini, "FcFini");
    bind(fc.patternCreate, "FcPatternCreate");
    bind(fc.patternAddString, "FcPatternAddString");
    bind(fc.patternAddInteger, "FcPatternAddInteger");
    bind(fc.configSubstitute, "FcConfigSubstitute");
    bind(fc.defaultSubstitute, "FcDefaultSubstitute");
    bind(fc.fontMatch, "FcFontMatch");
    bind(fc.patternGetString, "FcPatternGetString");
    bind(fc.patternGetInteger, "FcPatternGetInteger");
    bind(fc.patternDestroy, "FcPatternDestroy");
    bind(fc.charSetCreate, "FcCharSetCreate");
    bind(fc.charSetAddChar, "FcCharSetAddChar");
    bind(fc.charSetDestroy, "FcCharSetDestroy");
    bind(fc.patternAddCharSet, "FcPatternAddCharSet");
    if (!bound || !fc.init()) return nullptr;
    // Its configuration lives for the process; given back at exit so that
    // leak checkers see a clean end.
    std::atexit(fc.fini);
    return &fc;
  }();
  return ready;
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

struct Outliner {
  QeFontGlyphOutline* out;
  double scale;
  double deviation;
  double lastX = 0, lastY = 0;

  void point(double x, double y) {
    auto& xy = out->contours.back().xy;
    if (!xy.empty() && std::abs(xy[xy.size() - 2] - x) < 1e-10 && std::abs(xy.back() - y) < 1e-10) return;
    xy.push_back(x);
    xy.push_back(y);
  }
  int pieces(double bend) const {
    double n = std::ceil(std::sqrt(bend / std::max(deviation, 1e-6)));
    return static_cast<int>(std::clamp(n, 1.0, 64.0));
  }
};

Outliner& self(void* user) { return *static_cast<Outliner*>(user); }

int moveTo(const FT_Vector* to, void* user) {
  Outliner& o = self(user);
  o.out->contours.emplace_back();
  o.lastX = to->x * o.scale;
  o.lastY = to->y * o.scale;
  o.point(o.lastX, o.lastY);
  return 0;
}
int lineTo(const FT_Vector* to, void* user) {
  Outliner& o = self(user);
  o.lastX = to->x * o.scale;
  o.lastY = to->y * o.scale;
  o.point(o.lastX, o.lastY);
  return 0;
}
int conicTo(const FT_Vector* c, const FT_Vector* to, void* user) {
  Outliner& o = self(user);
  double x0 = o.lastX, y0 = o.lastY, x1 = c->x * o.scale, y1 = c->y * o.scale, x2 = to->x * o.scale,
         y2 = to->y * o.scale;
  int n = o.pieces(std::hypot(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2) / 4);
  for (int i = 1; i <= n; ++i) {
    double t = double(i) / n, u = 1 - t;
    o.point(u * u * x0 + 2 * u * t * x1 + t * t * x2, u * u * y0 + 2 * u * t * y1 + t * t * y2);
  }
  o.lastX = x2;
  o.lastY = y2;
  return 0;
}
int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  Outliner& o = self(user);
  double x0 = o.lastX, y0 = o.lastY, x1 = c1->x * o.scale, y1 = c1->y * o.scale, x2 = c2->x * o.scale,
         y2 = c2->y * o.scale, x3 = to->x * o.scale, y3 = to->y * o.scale;
  double bend = 0.75 * std::max(std::hypot(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2),
                                std::hypot(x1 - 2 * x2 + x3, y1 - 2 * y2 + y3));
  int n = o.pieces(bend);
  for (int i = 1; i <= n; ++i) {
    double t = double(i) / n, u = 1 - t;
    double a = u * u * u, b = 3 * u * u * t, cc = 3 * u * t * t, d = t * t * t;
    o.point(a * x0 + b * x1 + cc * x2 + d * x3, a * y0 + b * y1 + cc * y2 + d * y3);
  }
  o.lastX = x3;
  o.lastY = y3;
  return 0;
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

bool qeFontFaceForCharacter(char32_t code, const std::string& family, QeFontFaceMatch& match) {
  const Fontconfig* fc = fontconfig();
  if (!fc) return false;
  std::lock_guard<std::recursive_mutex> guard(ftLock());
  FcPattern* pattern = fc->patternCreate();
  FcCharSet* chars = fc->charSetCreate();
  if (!pattern || !chars) {
    if (pattern) fc->patternDestroy(pattern);
    if (chars) fc->charSetDestroy(chars);
    return false;
  }
  fc->charSetAddChar(chars, code);
  fc->patternAddCharSet(pattern, FC_CHARSET, chars);
  if (!family.empty()) fc->patternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  fc->configSubstitute(nullptr, pattern, FcMatchPattern);
  fc->defaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* found = fc->fontMatch(nullptr, pattern, &result);
  fc->patternDestroy(pattern);
  fc->charSetDestroy(chars);
  if (!found) return false;
  FcChar8* file = nullptr;
  bool ok = fc->patternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file;
  if (ok) {
    match = QeFontFaceMatch();
    match.path = reinterpret_cast<const char*>(file);
    fc->patternGetInteger(found, FC_INDEX, 0, &match.index);
    FcChar8* name = nullptr;
    if (fc->patternGetString(found, FC_FAMILY, 0, &name) == FcResultMatch && name)
      match.family = reinterpret_cast<const char*>(name);
  }
  fc->patternDestroy(found);
  return ok;
}

bool qeFontFaceFind(const std::string& family, bool bold, bool italic, QeFontFaceMatch& match) {
  const Fontconfig* fc = fontconfig();
  if (!fc) return false;
  std::lock_guard<std::recursive_mutex> guard(ftLock());
  FcPattern* pattern = fc->patternCreate();
  if (!pattern) return false;
  fc->patternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  fc->patternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  fc->patternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  fc->configSubstitute(nullptr, pattern, FcMatchPattern);
  fc->defaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* found = fc->fontMatch(nullptr, pattern, &result);
  fc->patternDestroy(pattern);
  if (!found) return false;
  bool ok = false;
  FcChar8* file = nullptr;
  if (fc->patternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file) {
    ok = true;
    match = QeFontFaceMatch();
    match.path = reinterpret_cast<const char*>(file);
    fc->patternGetInteger(found, FC_INDEX, 0, &match.index);
    FcChar8* name = nullptr;
    // A face may carry its family in several languages; any of them counts.
    for (int i = 0; fc->patternGetString(found, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
      std::string text = reinterpret_cast<const char*>(name);
      if (i == 0) match.family = text;
      if (qeFontFamiliesMatch(family, text)) {
        match.exact = true;
        match.family = text;
        if (folded(family) != folded(text)) match.capitalAPerEm = qeFontCapitalAPerEm(family);
        break;
      }
    }
  }
  fc->patternDestroy(found);
  return ok;
}

struct QeFontFace::Face {
  FT_Face face = nullptr;
  ~Face() {
    std::lock_guard<std::recursive_mutex> guard(ftLock());
    if (face) FT_Done_Face(face);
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
  out->m_ascent = face->ascender;
  out->m_descent = face->descender;
  out->m_em = face->units_per_EM;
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

QeFontGlyphOutline QeFontFace::outline(char32_t code, double deviation) const {
  std::lock_guard<std::recursive_mutex> guard(ftLock());
  QeFontGlyphOutline out;
  FT_Face face = m_face->face;
  FT_UInt index = FT_Get_Char_Index(face, code);
  if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0) return out;
  out.found = true;
  out.advanceX = face->glyph->advance.x * m_scale;
  out.advanceY = face->glyph->advance.y * m_scale;
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return out;
  Outliner o{&out, m_scale, deviation};
  FT_Outline_Funcs funcs{};
  funcs.move_to = moveTo;
  funcs.line_to = lineTo;
  funcs.conic_to = conicTo;
  funcs.cubic_to = cubicTo;
  if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &o) != 0) out.contours.clear();
  for (auto& c : out.contours) {
    auto& xy = c.xy;
    if (xy.size() >= 4 && std::abs(xy[0] - xy[xy.size() - 2]) < 1e-10 && std::abs(xy[1] - xy.back()) < 1e-10)
      xy.resize(xy.size() - 2);
  }
  out.contours.erase(std::remove_if(out.contours.begin(), out.contours.end(),
                                    [](const QeFontContour& c) { return c.xy.size() < 6; }),
                     out.contours.end());
  return out;
}
