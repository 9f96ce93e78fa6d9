#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "../kernel/rx_test_support.h"
#include "fonts/QeDbFontServices.h"
#include "fonts/QeShxFont.h"
#include "fonts/QeTrueTypeFontWin.h"
#include "graphics/gi/QeGiCommonDraw.h"
#include "graphics/gi/QeGiConveyor.h"
#include "graphics/gi/QeGiTraits.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeRxDictionary.h"
#include "kernel/QeRuntime.h"
#include "platform/QeFontFace.h"
#include "shx_fixtures.h"

namespace {

QeSmartPtr<QeTrueTypeFont> trueTypeFont(const char* typeFace, const char* fileName = "") {
  QeSmartPtr<QeTrueTypeFont> font = QeTrueTypeFontWin::desc()->newInstance();
  QeFontDescriptor descriptor;
  descriptor.typeFace = QeString::fromUtf8(typeFace);
  descriptor.fileName = QeString::fromUtf8(fileName);
  if (font->initFromDescriptor(QeString(), descriptor) != 0) return {};
  return font;
}

std::vector<int> contourSigns(const std::vector<std::int32_t>& faces) {
  std::vector<int> signs;
  for (std::size_t i = 0; i < faces.size(); i += std::abs(faces[i]) + 1) signs.push_back(faces[i] > 0 ? 1 : -1);
  return signs;
}

// A TrueType file of the family "Lumetra Tiny" (1000 units per em, ascent
// 800, descent 200, no OS/2 table) whose glyphs are rectangles, mapped from
// the codes given (a character-to-glyph table of 32-bit codes), and no
// capital A. Its style is named and flagged in its header; `start` is where
// it starts in its file (a collection's member).
struct TinyGlyph {
  char32_t code;
  std::int16_t x0, y0, x1, y1;
  std::uint16_t advance;
};
std::vector<std::uint8_t> tinyFontFile(std::vector<TinyGlyph> glyphs, const std::u16string& style = u"Regular",
                                       std::uint32_t start = 0) {
  std::sort(glyphs.begin(), glyphs.end(), [](const TinyGlyph& a, const TinyGlyph& b) { return a.code < b.code; });
  using Bytes = std::vector<std::uint8_t>;
  auto be16 = [](Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
  };
  auto be32 = [&](Bytes& b, std::uint32_t v) {
    be16(b, v >> 16);
    be16(b, v & 0xFFFF);
  };
  const auto count = static_cast<std::uint16_t>(glyphs.size() + 1);  // glyph 0 is empty
  Bytes glyf, loca, hmtx;
  be32(loca, 0);
  be16(hmtx, 500);
  be16(hmtx, 0);
  be32(loca, 0);  // glyph 0 ends where it starts
  for (const TinyGlyph& g : glyphs) {
    be16(glyf, 1);  // one contour
    for (std::int16_t v : {g.x0, g.y0, g.x1, g.y1}) be16(glyf, static_cast<std::uint16_t>(v));
    be16(glyf, 3);  // its last point
    be16(glyf, 0);  // no instructions
    for (int i = 0; i < 4; ++i) glyf.push_back(1);  // on the curve, 16-bit steps
    for (int dx : {int(g.x0), 0, g.x1 - g.x0, 0}) be16(glyf, static_cast<std::uint16_t>(dx));
    for (int dy : {int(g.y0), g.y1 - g.y0, 0, g.y0 - g.y1}) be16(glyf, static_cast<std::uint16_t>(dy));
    be32(loca, static_cast<std::uint32_t>(glyf.size()));
    be16(hmtx, g.advance);
    be16(hmtx, static_cast<std::uint16_t>(g.x0));
  }
  Bytes head;
  be32(head, 0x00010000);
  be32(head, 0x00010000);
  be32(head, 0);
  be32(head, 0x5F0F3CF5);
  be16(head, 0);
  be16(head, 1000);
  for (int i = 0; i < 4; ++i) be32(head, 0);  // created, modified
  for (std::int16_t v : {0, -200, 1000, 800}) be16(head, static_cast<std::uint16_t>(v));
  be16(head, (style.find(u"Bold") != std::u16string::npos ? 1 : 0) |
                 (style.find(u"Italic") != std::u16string::npos ? 2 : 0));
  be16(head, 8);
  be16(head, 2);
  be16(head, 1);  // 32-bit glyph offsets
  be16(head, 0);
  Bytes hhea;
  be32(hhea, 0x00010000);
  be16(hhea, 800);
  be16(hhea, static_cast<std::uint16_t>(-200));
  be16(hhea, 0);
  be16(hhea, 1000);
  for (int i = 0; i < 3; ++i) be16(hhea, 0);
  be16(hhea, 1);
  for (int i = 0; i < 7; ++i) be16(hhea, 0);
  be16(hhea, count);
  Bytes maxp;
  be32(maxp, 0x00010000);
  be16(maxp, count);
  for (std::uint16_t v : {4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}) be16(maxp, v);
  Bytes cmap;
  be16(cmap, 0);
  be16(cmap, 1);
  be16(cmap, 3);
  be16(cmap, 10);
  be32(cmap, 12);
  be16(cmap, 12);
  be16(cmap, 0);
  be32(cmap, static_cast<std::uint32_t>(16 + 12 * glyphs.size()));
  be32(cmap, 0);
  be32(cmap, static_cast<std::uint32_t>(glyphs.size()));
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    be32(cmap, glyphs[i].code);
    be32(cmap, glyphs[i].code);
    be32(cmap, static_cast<std::uint32_t>(i + 1));
  }
  Bytes name;
  const std::u16string family = u"Lumetra Tiny";
  be16(name, 0);
  be16(name, 2);
  be16(name, 6 + 24);
  std::uint16_t at = 0;
  for (auto [id, text] : {std::pair{1, family}, std::pair{2, style}}) {
    for (std::uint16_t v : {3, 1, 0x409}) be16(name, v);
    be16(name, static_cast<std::uint16_t>(id));
    be16(name, static_cast<std::uint16_t>(text.size() * 2));
    be16(name, at);
    at = static_cast<std::uint16_t>(at + text.size() * 2);
  }
  for (const std::u16string& text : {family, style})
    for (char16_t c : text) be16(name, c);
  const std::pair<const char*, const Bytes*> tables[] = {{"cmap", &cmap}, {"glyf", &glyf}, {"head", &head},
                                                         {"hhea", &hhea}, {"hmtx", &hmtx}, {"loca", &loca},
                                                         {"maxp", &maxp}, {"name", &name}};
  Bytes out;
  be32(out, 0x00010000);
  be16(out, std::size(tables));
  for (std::uint16_t v : {128, 3, 0}) be16(out, v);
  std::uint32_t offset = start + 12 + 16 * std::size(tables);
  for (const auto& [tag, bytes] : tables) {
    out.insert(out.end(), tag, tag + 4);
    be32(out, 0);
    be32(out, offset);
    be32(out, static_cast<std::uint32_t>(bytes->size()));
    offset += static_cast<std::uint32_t>((bytes->size() + 3) & ~std::size_t(3));
  }
  for (const auto& [tag, bytes] : tables) {
    out.insert(out.end(), bytes->begin(), bytes->end());
    out.resize((out.size() + 3) & ~std::size_t(3));
  }
  return out;
}

// A collection of tiny fonts, one member per style, in that order.
std::vector<std::uint8_t> tinyCollectionFile(const std::vector<TinyGlyph>& glyphs,
                                             const std::vector<std::u16string>& styles) {
  std::vector<std::uint8_t> out;
  auto be32 = [&](std::size_t at, std::uint32_t v) {
    for (int shift : {24, 16, 8, 0}) out[at++] = static_cast<std::uint8_t>(v >> shift);
  };
  out.resize(12 + 4 * styles.size());
  be32(0, 0x74746366);  // "ttcf"
  be32(4, 0x00010000);
  be32(8, static_cast<std::uint32_t>(styles.size()));
  for (std::size_t i = 0; i < styles.size(); ++i) {
    const auto at = static_cast<std::uint32_t>(out.size());
    be32(12 + 4 * i, at);
    const std::vector<std::uint8_t> member = tinyFontFile(glyphs, styles[i], at);
    out.insert(out.end(), member.begin(), member.end());
  }
  return out;
}

// The file written into the test's temporary folder.
std::string writeFontFile(const std::vector<std::uint8_t>& bytes, const char* fileName) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     (std::string("lumetra-") + std::to_string(::getpid()) + "-" + fileName);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

std::string writeTinyFont(const std::vector<TinyGlyph>& glyphs, const char* fileName) {
  return writeFontFile(tinyFontFile(glyphs), fileName);
}

struct RemovedAtEnd {
  std::string path;
  ~RemovedAtEnd() { std::filesystem::remove(path); }
};

class TrueTypeFont : public ::testing::Test {
protected:
  void SetUp() override { qefontStartModule(); }
  void TearDown() override { qefontStopModule(); }
  RxRuntimeScope runtime;
};

// DejaVu Sans of the character set, made by the engine in the root
// dictionary (null when either is missing).
QeSmartPtr<QeTrueTypeFontWin> dejaVuSansOfCharacterSet(int charSet) {
  const QeRxObjectPtr service = GetRootDictionary()->objectByKey(QeString(kQeTrueTypeEngineKey));
  const auto* engine = dynamic_cast<const QeTrueTypeEngineWin*>(service.get());
  if (!engine) return {};
  QeFontDescriptor descriptor;
  descriptor.typeFace = QeString(u"DejaVu Sans");
  descriptor.flags = static_cast<std::uint32_t>(charSet) << 8;
  return QeSmartPtr<QeTrueTypeFontWin>(dynamic_cast<QeTrueTypeFontWin*>(engine->createFont(descriptor, QeString()).get()));
}

TEST_F(TrueTypeFont, DejaVuSansIsSizedByCapitalAAndKeepsHoles) {
  auto font = trueTypeFont("DejaVu Sans");
  ASSERT_TRUE(font) << "DejaVu Sans is not installed";
  EXPECT_EQ(font->familyName(), QeString(u"DejaVu Sans"));
  EXPECT_FALSE(font->isShxFont());
  EXPECT_NEAR(font->getAbove(), 1000.0, 1e-6);
  EXPECT_LT(font->getBelow(), 0.0);

  QeTextProperties props;
  const QeTrueTypeGlyph* a = font->buildGlyph(u'A', props);
  ASSERT_TRUE(a);
  EXPECT_NEAR(a->extMax.y, 1000.0, 1e-6);
  EXPECT_NEAR(a->extMin.y, 0.0, 1e-6);
  EXPECT_GT(a->advance.x, 0.0);

  for (int quality : {50, 90, 101}) {
    props.textQuality = quality;
    const QeTrueTypeGlyph* o = font->buildGlyph(u'O', props);
    ASSERT_TRUE(o);
    EXPECT_EQ(contourSigns(o->faceList), (std::vector<int>{1, -1})) << "quality " << quality;
  }
  // Finer quality gives more vertices on the same curves.
  props.textQuality = 50;
  std::size_t coarse = font->buildGlyph(u'O', props)->vertices.size();
  props.textQuality = 101;
  EXPECT_GT(font->buildGlyph(u'O', props)->vertices.size(), coarse);

  QeGePoint2d advance;
  EXPECT_EQ(font->drawCharacter(0xE000, advance, nullptr, props), 29);
  EXPECT_FALSE(font->hasCharacter(0xE000));
  EXPECT_TRUE(font->hasCharacter(u'A'));
}

// A TrueType font whose outlines come from a table rather than a system
// face: what every TrueType font shares, seen without one.
class TableFont : public QeTrueTypeFontBase {
public:
  TableFont() {
    m_averageWidth = 400.0;
    m_below = -200.0;
    m_ascent = 900.0;
  }
  void setAbove(double above) { m_above = above; }
  int getAvailableChars(std::vector<std::uint16_t>& codes) const override {
    codes = {u' ', u'O'};
    return 2;
  }
  bool hasCharacter(std::uint16_t code) const override { return code == u' ' || code == u'O'; }
  int decodes = 0;

protected:
  bool readOutline(char32_t code, QeTrueTypeOutline& outline) override {
    ++decodes;
    auto square = [&](double lo, double hi) {
      QeTrueTypeOutline::Contour& c = outline.contours.emplace_back();
      c.start = QeGePoint2d(lo, lo);
      for (QeGePoint2d p : {QeGePoint2d(hi, lo), QeGePoint2d(hi, hi), QeGePoint2d(lo, hi)})
        c.pieces.push_back({false, {}, p});
    };
    if (code == U'O') {
      square(0.0, 1000.0);
      square(250.0, 750.0);
      outline.advance = QeGePoint2d(1000.0, 0.0);
      return true;
    }
    if (code == U' ') {
      outline.advance = QeGePoint2d(300.0, 0.0);
      return true;
    }
    if (code == U'D') {  // one quadratic piece, back to its start by a line
      QeTrueTypeOutline::Contour& c = outline.contours.emplace_back();
      c.start = QeGePoint2d(0.0, 0.0);
      c.pieces.push_back({true, QeGePoint2d(500.0, 1000.0), QeGePoint2d(1000.0, 0.0)});
      outline.advance = QeGePoint2d(1000.0, 0.0);
      return true;
    }
    if (code == U'X') {  // a contour whose first and third edges cross
      QeTrueTypeOutline::Contour& c = outline.contours.emplace_back();
      c.start = QeGePoint2d(0.0, 0.0);
      for (QeGePoint2d p : {QeGePoint2d(400, 200), QeGePoint2d(400, 0), QeGePoint2d(0, 100)})
        c.pieces.push_back({false, {}, p});
      // A contour of two points, and a line onto the point it is at.
      QeTrueTypeOutline::Contour& thin = outline.contours.emplace_back();
      thin.start = QeGePoint2d(0.0, 0.0);
      thin.pieces.push_back({false, {}, QeGePoint2d(0.0, 0.0)});
      thin.pieces.push_back({false, {}, QeGePoint2d(50.0, 0.0)});
      outline.advance = QeGePoint2d(400.0, 0.0);
      return true;
    }
    return false;
  }
};

QeSmartPtr<TableFont> tableFont() {
  QeSmartPtr<TableFont> font;
  font.attach(new QeRxObjectImpl<TableFont>());
  return font;
}

// A glyph is kept while a request's precision lies within a factor of ten
// of the one it was built at; a finer one is flattened anew from the kept
// curves, without reading the outline again. Draft text is a path, built
// apart from the polygons.
TEST(TrueTypeFontBase, GlyphsAreReusedWithinAFactorOfTenOfTheirPrecision) {
  struct Case {
    int first, second;
    bool draftSecond;
    double deviation;  // of the glyph after the second request
    int reads;         // of the outline
  } cases[] = {
      {50, 50, false, 2.0, 1},     // 2.0 and 2.0
      {50, 52, false, 1.92, 2},    // 2.0 is coarser than 1.92; no curves kept at 2.0
      {90, 75, false, 0.4, 1},     // 0.4 serves 1.0
      {75, 90, false, 0.4, 1},     // 1.0 does not serve 0.4: flattened again
      {101, 75, false, 1.0, 1},    // 0.02 is finer than a tenth of 1.0
      {100, 100, false, 0.0, 1},   // 0 serves 0
      {100, 101, false, 0.02, 1},  // 0 is finer than a tenth of 0.02
      {90, 50, false, 0.4, 1},     // 0.4 serves 2.0
      {101, 50, false, 2.0, 2},    // three points a piece are read anew
      {50, 101, true, 2.0, 2},     // draft goes out as a path: built anew
  };
  for (const Case& c : cases) {
    auto font = tableFont();
    QeTextProperties props;
    props.textQuality = c.first;
    ASSERT_TRUE(font->buildGlyph(U'O', props));
    props.textQuality = c.second;
    if (c.draftSecond) props.flags |= QeTextProperties::kDraftQuality;
    const QeTrueTypeGlyph* g = font->buildGlyph(U'O', props);
    ASSERT_TRUE(g);
    EXPECT_NEAR(g->deviation, c.deviation, 1e-12) << c.first << " then " << c.second;
    EXPECT_EQ(font->decodes, c.reads) << c.first << " then " << c.second;
    EXPECT_EQ(g->path, c.draftSecond) << c.first << " then " << c.second;
    EXPECT_EQ(g->faceList.size(), 12u) << c.first << " then " << c.second;
  }
}

TEST(TrueTypeFontBase, DrawsMeasuresAndPlacesDecorations) {
  auto font = tableFont();
  EXPECT_EQ(font->kindFlags(), std::uint32_t(kQeFontTrueType));
  EXPECT_FALSE(font->isShxFont());
  EXPECT_FALSE(font->hasVerticalForms());
  QeTextProperties props;
  props.trackingFactor = 1.5;
  struct Case {
    char32_t code;
    int result;
    double advanceX;  // with a tracking of 1.5 over an average width of 400
  } cases[] = {
      {U'\n', 0, 7.0},       // a control character: nothing drawn, advance untouched
      {U'O', 0, 1200.0},
      {U' ', 0, 500.0},      // no ink, still an advance
      {U'Z', 29, 0.0},       // no outline to be had
  };
  for (const Case& c : cases) {
    QeGePoint2d advance(7.0, 7.0);
    EXPECT_EQ(font->drawCharacter(static_cast<std::uint16_t>(c.code), advance, nullptr, props), c.result)
        << int(c.code);
    EXPECT_DOUBLE_EQ(advance.x, c.advanceX) << int(c.code);
  }
  const QeTrueTypeGlyph* o = font->buildGlyph(U'O', props);
  ASSERT_TRUE(o);
  // Each contour closed on its start.
  EXPECT_EQ(o->faceList, (std::vector<std::int32_t>{5, 0, 1, 2, 3, 4, -5, 5, 6, 7, 8, 9}));
  EXPECT_EQ(o->extMax.x, 1000.0);
  const QeTrueTypeGlyph* space = font->buildGlyph(U' ', props);
  ASSERT_TRUE(space);
  EXPECT_FALSE(space->hasOutline);
  EXPECT_EQ(space->extMax.x, 300.0);

  QeGePoint2d advance;
  QeGePoint3d under[2], over[2];
  font->getCharacterMetrics(u'O', advance, over, under, props);
  EXPECT_EQ(under[1], QeGePoint3d(1200.0, -200.0, 0.0));
  EXPECT_EQ(over[0], QeGePoint3d(0.0, 900.0, 0.0));
  // Positions scale with the capital A; an A of no height counts as 1.
  EXPECT_DOUBLE_EQ(font->underlinePosition(10.0), -2.0);
  EXPECT_DOUBLE_EQ(font->overlinePosition(10.0), 9.0);
  font->setAbove(0.0);
  EXPECT_DOUBLE_EQ(font->underlinePosition(10.0), -2000.0);
}

// Decorations run from the pen to the tracked advance: underline at the
// descent, overline at the ascent, strike-through at half the capital A,
// in that order, and only for a character that has an advance to draw.
TEST(TrueTypeFontBase, DrawsDecorationLinesAcrossTheAdvance) {
  class ShellCounter : public FontRecordingGeometry {
  public:
    int shells = 0;
    void shell(std::int32_t, const QeGePoint3d*, std::int32_t, const std::int32_t*, const QeGiEdgeData*,
               const QeGiFaceData*, const QeGiVertexData*) override {
      ++shells;
    }
  };
  constexpr std::uint16_t under = QeTextProperties::kUnderline, over = QeTextProperties::kOverline,
                          strike = QeTextProperties::kStrikeThrough;
  struct Case {
    char32_t code;
    std::uint16_t flags;
    double above;
    int shells;
    std::vector<double> ys;  // of the lines, each from x 0 to the advance
    double advanceX;
  } cases[] = {
      {U'O', 0, 1000.0, 1, {}, 1200.0},
      {U'O', under, 1000.0, 1, {-200.0}, 1200.0},
      {U'O', over, 1000.0, 1, {900.0}, 1200.0},
      {U'O', strike, 1000.0, 1, {500.0}, 1200.0},
      {U'O', strike, 700.0, 1, {350.0}, 1200.0},
      {U'O', under | over | strike, 1000.0, 1, {-200.0, 900.0, 500.0}, 1200.0},
      {U' ', under | strike, 1000.0, 0, {-200.0, 500.0}, 500.0},  // no ink, still underlined
      {U'\n', under | over | strike, 1000.0, 0, {}, 0.0},            // a control character draws nothing
      {U'Z', under | over | strike, 1000.0, 0, {}, 0.0},             // not found
  };
  for (const Case& c : cases) {
    auto font = tableFont();
    font->setAbove(c.above);
    QeTextProperties props;
    props.trackingFactor = 1.5;
    props.flags = c.flags;
    ShellCounter geometry;
    QeGePoint2d advance(0.0, 0.0);
    font->drawCharacter(static_cast<std::uint16_t>(c.code), advance, &geometry, props);
    const std::string where = std::to_string(int(c.code)) + " flags " + std::to_string(c.flags);
    EXPECT_EQ(geometry.shells, c.shells) << where;
    ASSERT_EQ(geometry.polylines.size(), c.ys.size()) << where;
    for (std::size_t i = 0; i < c.ys.size(); ++i) {
      EXPECT_EQ(geometry.polylines[i], (std::vector<QeGePoint3d>{{0.0, c.ys[i], 0.0}, {c.advanceX, c.ys[i], 0.0}}))
          << where << " line " << i;
    }
  }
}

// A quadratic piece from (0, 0) through (500, 1000) to (1000, 0): three
// points at draft qualities, a cubic piece in a path, the curve within the
// deviation at finer qualities; every contour ends on its start.
TEST(TrueTypeFontBase, DecomposesQuadraticPiecesByQuality) {
  const double third = 1000.0 / 3;
  struct Case {
    int quality;
    bool draft;
    std::vector<QeGePoint3d> vertices;  // when given exactly
    std::size_t count;
    std::vector<std::uint8_t> types;
  } cases[] = {
      {50, false, {{0, 0, 0}, {250, 500, 0}, {750, 500, 0}, {1000, 0, 0}, {0, 0, 0}}, 5, {}},
      {0, false, {{0, 0, 0}, {250, 500, 0}, {750, 500, 0}, {1000, 0, 0}, {0, 0, 0}}, 5, {}},
      {90, true, {{0, 0, 0}, {third, 2 * third, 0}, {2 * third, 2 * third, 0}, {1000, 0, 0}, {0, 0, 0}}, 5,
       {6, 4, 4, 4, 3}},
      // A bend of 500 needs sqrt(500 / d) steps: 36 at 0.4, 46 at 0.24, at
      // most 64 however fine.
      {90, false, {}, 36 + 2, {}},
      {94, false, {}, 46 + 2, {}},
      {100, false, {}, 64 + 2, {}},
      {101, false, {}, 64 + 2, {}},
  };
  for (const Case& c : cases) {
    auto font = tableFont();
    QeTextProperties props;
    props.textQuality = c.quality;
    if (c.draft) props.flags |= QeTextProperties::kDraftQuality;
    const QeTrueTypeGlyph* g = font->buildGlyph(U'D', props);
    ASSERT_TRUE(g);
    const std::string where = "quality " + std::to_string(c.quality);
    ASSERT_EQ(g->vertices.size(), c.count) << where;
    EXPECT_EQ(g->counts, (std::vector<int>{static_cast<int>(c.count)})) << where;
    EXPECT_EQ(g->pointTypes, c.types) << where;
    EXPECT_EQ(g->vertices.front(), g->vertices.back()) << where;
    if (!c.vertices.empty()) {
      for (std::size_t i = 0; i < c.count; ++i)
        EXPECT_TRUE(g->vertices[i].isEqualTo(c.vertices[i])) << where << " vertex " << i;
      continue;
    }
    // On the curve, and no chord further from it than the deviation.
    for (std::size_t i = 0; i + 1 < c.count; ++i) {
      const QeGePoint3d& p = g->vertices[i];
      EXPECT_NEAR(p.y, 2.0 * p.x * (1.0 - p.x / 1000.0), 1e-9) << where << " vertex " << i;
      if (i + 2 >= c.count) continue;
      const double t = (p.x + g->vertices[i + 1].x) / 2000.0;
      const double sag = 2000.0 * t * (1 - t) - (p.y + g->vertices[i + 1].y) / 2.0;
      EXPECT_LE(sag, std::max(g->deviation, 500.0 / (64.0 * 64.0)) + 1e-9) << where << " chord " << i;
    }
  }
}

// Where edges of a contour cross, both get a vertex there; edges that only
// meet at a vertex, or run along each other, are left alone.
TEST(TrueTypeFace, CrossingEdgesGetAVertexOnBoth) {
  using P = QeGePoint3d;
  struct Case {
    const char* what;
    std::vector<P> in;
    std::vector<P> out;
  } cases[] = {
      {"bow tie", {{0, 0, 0}, {100, 100, 0}, {100, 0, 0}, {0, 100, 0}},
       {{0, 0, 0}, {50, 50, 0}, {100, 100, 0}, {100, 0, 0}, {50, 50, 0}, {0, 100, 0}}},
      {"closed on its start", {{0, 0, 0}, {100, 100, 0}, {100, 0, 0}, {0, 100, 0}, {0, 0, 0}},
       {{0, 0, 0}, {50, 50, 0}, {100, 100, 0}, {100, 0, 0}, {50, 50, 0}, {0, 100, 0}, {0, 0, 0}}},
      {"square", {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}},
      {"touching at a vertex",
       {{0, 0, 0}, {100, 0, 0}, {50, 50, 0}, {100, 100, 0}, {0, 100, 0}, {50, 50, 0}},
       {{0, 0, 0}, {100, 0, 0}, {50, 50, 0}, {100, 100, 0}, {0, 100, 0}, {50, 50, 0}}},
      {"two crossings on one edge", {{0, 0, 0}, {300, 0, 0}, {200, 100, 0}, {200, -100, 0}, {100, -100, 0}, {100, 100, 0}},
       {{0, 0, 0}, {100, 0, 0}, {200, 0, 0}, {300, 0, 0}, {200, 100, 0}, {200, 0, 0}, {200, -100, 0}, {100, -100, 0},
        {100, 0, 0}, {100, 100, 0}}},
  };
  for (const Case& c : cases) {
    // Each case after a square, so that later contours are found by count.
    std::vector<P> v{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    v.insert(v.end(), c.in.begin(), c.in.end());
    std::vector<int> counts{3, static_cast<int>(c.in.size())};
    qeTrueTypeSplitCrossings(v, counts);
    EXPECT_EQ(counts, (std::vector<int>{3, static_cast<int>(c.out.size())})) << c.what;
    ASSERT_EQ(v.size(), 3 + c.out.size()) << c.what;
    for (std::size_t i = 0; i < c.out.size(); ++i) EXPECT_TRUE(v[3 + i].isEqualTo(c.out[i])) << c.what << " " << i;
  }
  // Through a glyph: the crossing contour with its two new vertices, the
  // contour of two points left out.
  auto font = tableFont();
  QeTextProperties props;
  const QeTrueTypeGlyph* g = font->buildGlyph(U'X', props);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->counts, (std::vector<int>{7}));
  EXPECT_EQ(g->faceList, (std::vector<std::int32_t>{7, 0, 1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(g->vertices[1].isEqualTo(QeGePoint3d(400.0 / 3, 200.0 / 3, 0.0)));
}

// Into a conveyor a glyph goes out as one shell with a normal (0, 0, 1) per
// face, without face data when the context asks, and as a Bezier shell
// with its point types for draft text; its lines still go out as lines.
TEST(TrueTypeFontBase, SendsWholeShellsDownAConveyor) {
  class Receiver : public QeGiEmptyGeometry {
  public:
    std::string kind;
    std::vector<QeGeVector3d> normals;
    std::vector<std::uint8_t> types;
    std::vector<std::int32_t> faces;
    void shellProc(std::int32_t, const QeGePoint3d*, std::int32_t size, const std::int32_t* list,
                   const QeGiEdgeData*, const QeGiFaceData* data, const QeGiVertexData*) override {
      record("shell", size, list, data);
    }
    void bezierShellProc(std::int32_t n, const QeGePoint3d*, std::int32_t size, const std::int32_t* list,
                         const QeGiFaceData* data, const std::uint8_t* flags) override {
      record("bezier", size, list, data);
      types.assign(flags, flags + n);
    }
    void record(const char* what, std::int32_t size, const std::int32_t* list, const QeGiFaceData* data) {
      kind += what;
      faces.assign(list, list + size);
      int outer = 0;
      for (std::int32_t i = 0; i < size; i += std::abs(list[i]) + 1) outer += list[i] > 0;
      if (data && data->normals) normals.assign(data->normals, data->normals + outer);
    }
  };
  class Pen : public FontRecordingGeometry, public QeFontConveyorPen {
  public:
    Receiver receiver;
    int shells = 0;
    QeGiConveyorGeometry& conveyor() override { return receiver; }
    void shell(std::int32_t, const QeGePoint3d*, std::int32_t, const std::int32_t*, const QeGiEdgeData*,
               const QeGiFaceData*, const QeGiVertexData*) override {
      ++shells;
    }
  };
  const std::vector<QeGeVector3d> up{{0.0, 0.0, 1.0}};
  struct Case {
    std::uint16_t flags;
    const char* kind;
    bool normals;
    std::vector<std::uint8_t> types;
  } cases[] = {
      {0, "shell", true, {}},
      {QeTextProperties::kNoFaceData, "shell", false, {}},
      {QeTextProperties::kDraftQuality, "bezier", true, {6, 2, 2, 2, 3, 6, 2, 2, 2, 3}},
      {QeTextProperties::kDraftQuality | QeTextProperties::kNoFaceData, "bezier", false, {6, 2, 2, 2, 3, 6, 2, 2, 2, 3}},
  };
  for (const Case& c : cases) {
    auto font = tableFont();
    QeTextProperties props;
    props.flags = static_cast<std::uint16_t>(c.flags | QeTextProperties::kUnderline);
    Pen pen;
    QeGePoint2d advance;
    ASSERT_EQ(font->drawCharacter(u'O', advance, &pen, props), 0);
    EXPECT_EQ(pen.receiver.kind, c.kind) << c.flags;
    EXPECT_EQ(pen.shells, 0) << c.flags;
    EXPECT_EQ(pen.receiver.faces, (std::vector<std::int32_t>{5, 0, 1, 2, 3, 4, -5, 5, 6, 7, 8, 9})) << c.flags;
    EXPECT_EQ(pen.receiver.normals, c.normals ? up : std::vector<QeGeVector3d>{}) << c.flags;
    EXPECT_EQ(pen.receiver.types, c.types) << c.flags;
    EXPECT_EQ(pen.polylines.size(), 1u) << c.flags;  // the underline
  }
}

// A receiver that leaves characters out is asked before each glyph goes
// down the conveyor: by the code alone, or with the glyph's box when it
// asks for it. A culled glyph sends no shell; its advance and lines stay.
TEST(TrueTypeFontBase, AReceiverMayCullCharactersBeforeTheyAreSent) {
  class Receiver : public QeGiEmptyGeometry {
  public:
    std::uint32_t flags = 0;
    bool cull = false;
    int shells = 0;
    std::vector<std::uint32_t> asked;
    std::vector<std::vector<QeGePoint3d>> boxes;
    std::uint32_t textCullFlags() const override { return flags; }
    bool isCharacterCulled(std::uint32_t code, const QeGePoint3d* extents) override {
      asked.push_back(code);
      boxes.push_back(extents ? std::vector<QeGePoint3d>{extents[0], extents[1]} : std::vector<QeGePoint3d>{});
      return cull;
    }
    void shellProc(std::int32_t, const QeGePoint3d*, std::int32_t, const std::int32_t*, const QeGiEdgeData*,
                   const QeGiFaceData*, const QeGiVertexData*) override {
      ++shells;
    }
  };
  class Pen : public FontRecordingGeometry, public QeFontConveyorPen {
  public:
    Receiver receiver;
    QeGiConveyorGeometry& conveyor() override { return receiver; }
  };
  using Box = std::vector<QeGePoint3d>;
  const Box box{{0, 0, 0}, {1000, 1000, 0}};
  struct Case {
    std::uint32_t flags;
    bool cull;
    int shells;
    std::vector<Box> boxes;  // one per question asked
  } cases[] = {
      {0, true, 1, {}},                     // no culling wanted: never asked
      {0x1, false, 1, {Box{}}},             // asked by code, kept
      {0x1, true, 0, {Box{}}},              // asked by code, left out
      {kQeGiTextCullByExtents, true, 0, {box}},
      {kQeGiTextCullByExtents | 0x1, false, 1, {box}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags * 10 + c.cull);
    auto font = tableFont();
    Pen pen;
    pen.receiver.flags = c.flags;
    pen.receiver.cull = c.cull;
    QeTextProperties props;
    props.flags = QeTextProperties::kUnderline;
    QeGePoint2d advance;
    ASSERT_EQ(font->drawCharacter(u'O', advance, &pen, props), 0);
    EXPECT_EQ(pen.receiver.shells, c.shells);
    EXPECT_EQ(pen.receiver.boxes, c.boxes);
    EXPECT_EQ(pen.receiver.asked, std::vector<std::uint32_t>(c.boxes.size(), u'O'));
    EXPECT_EQ(advance.x, 1000.0);
    EXPECT_EQ(pen.polylines.size(), 1u);  // the underline
  }
}

// Onto a draw object a glyph is a shell filled whatever the traits say
// (and the traits' fill is given back); in the extents regeneration only
// its box is drawn, and of the lines only how far they reach down or up.
TEST(TrueTypeFontBase, DrawsOutlinesOntoADrawObject) {
  class DrawObject : public FontRecordingDrawObject {
  public:
    using FontRecordingDrawObject::FontRecordingDrawObject;
    std::vector<std::int32_t> fillAtShell;
    std::int32_t fill = kQeGiFillNever;
    void setFillType(std::int32_t f) override { fill = f; }
    std::int32_t fillType() const override { return fill; }
    void shell(std::int32_t, const QeGePoint3d*, std::int32_t, const std::int32_t*, const QeGiEdgeData*,
               const QeGiFaceData*, const QeGiVertexData*) override {
      fillAtShell.push_back(fill);
    }
  };
  using Line = std::vector<QeGePoint3d>;
  struct Case {
    QeGiRegenType regen;
    char16_t code;
    std::uint16_t flags;
    int shells;
    std::vector<Line> lines;
  } cases[] = {
      {kQeGiStandardDisplay, u'O', 0, 1, {}},
      {kQeGiStandardDisplay, u'O', QeTextProperties::kOverline, 1, {{{0, 900, 0}, {1000, 900, 0}}}},
      {kQeGiForExtents, u'O', 0, 0, {{{0, 0, 0}, {1000, 1000, 0}}}},
      {kQeGiForExtents, u'O', QeTextProperties::kUnderline | QeTextProperties::kOverline, 0,
       {{{0, 0, 0}, {1000, 1000, 0}}, {{0, 0, 0}, {0, -200, 0}}, {{0, 0, 0}, {0, 1200, 0}}}},
      // A space has no ink, but an underlined one reaches down to its line.
      {kQeGiForExtents, u' ', QeTextProperties::kUnderline, 0, {{{0, 0, 0}, {300, 0, 0}}, {{0, 0, 0}, {0, -200, 0}}}},
  };
  for (const Case& c : cases) {
    auto font = tableFont();
    QeTextProperties props;
    props.flags = c.flags;
    DrawObject draw(c.regen);
    QeGePoint2d advance;
    ASSERT_EQ(font->drawCharacterOutline(c.code, advance, &draw, props), 0);
    const std::string where = std::to_string(int(c.code)) + " regen " + std::to_string(int(c.regen));
    EXPECT_EQ(draw.fillAtShell, std::vector<std::int32_t>(c.shells, kQeGiFillAlways)) << where;
    EXPECT_EQ(draw.fill, kQeGiFillNever) << where;
    EXPECT_EQ(draw.polylines, c.lines) << where;
  }
}

// The engine in the root dictionary makes system fonts and notes the code
// page of a double-byte character set; other sets keep the page of their
// set.
TEST_F(TrueTypeFont, TheEngineRecordsTheCodePageOfTheCharacterSet) {
  const QeRxObjectPtr service = GetRootDictionary()->objectByKey(QeString(kQeTrueTypeEngineKey));
  const auto* engine = dynamic_cast<const QeTrueTypeEngineWin*>(service.get());
  ASSERT_TRUE(engine);
  struct Case {
    int charSet, codePage;
    bool doubleByte;
  } cases[] = {{0, 0, false},    {128, 38, true}, {129, 40, true}, {130, 42, true},
               {134, 39, true},  {136, 41, true}, {204, 29, false}, {238, 28, false}};
  for (const Case& c : cases) {
    QeFontDescriptor descriptor;
    descriptor.typeFace = QeString(u"DejaVu Sans");
    descriptor.flags = static_cast<std::uint32_t>(c.charSet) << 8;
    QeFontPtr made = engine->createFont(descriptor, QeString());
    auto* font = dynamic_cast<QeTrueTypeFontWin*>(made.get());
    ASSERT_TRUE(font) << "DejaVu Sans is not installed";
    EXPECT_EQ(font->codePageId(), c.codePage) << c.charSet;
    EXPECT_EQ(font->isDoubleByte(), c.doubleByte) << c.charSet;
  }
  QeFontDescriptor missing;
  missing.typeFace = QeString(u"No Such Family Anywhere");
  EXPECT_TRUE(engine->createFont(missing, QeString()).isNull());
}

// The metrics are the face's text metrics: ascent and descent of its
// Windows ascent and descent (1901 and 483 of DejaVu Sans' 2048 units per
// em), its average character width (1038), all in the font's scale.
TEST_F(TrueTypeFont, MetricsComeFromTheFacesTables) {
  auto font = trueTypeFont("DejaVu Sans");
  ASSERT_TRUE(font) << "DejaVu Sans is not installed";
  const double unit = font->height() / (1901.0 + 483.0);
  EXPECT_NEAR(font->averageWidth(), 1038.0 * unit, 1e-9);
  EXPECT_NEAR(font->getBelow(), -483.0 * unit, 1e-9);
  EXPECT_NEAR(font->overlinePosition(font->getAbove()), 1901.0 * unit, 1e-9);
  EXPECT_NEAR(font->internalLeading(), (1901.0 + 483.0 - 2048.0) * unit, 1e-9);
  // Tracking widens by the average width.
  QeTextProperties props;
  QeGePoint2d plain, tracked;
  font->drawCharacter(u'H', plain, nullptr, props);
  props.trackingFactor = 1.5;
  font->drawCharacter(u'H', tracked, nullptr, props);
  EXPECT_NEAR(tracked.x - plain.x, 0.5 * 1038.0 * unit, 1e-9);
}

// A family without the weight or slant asked for is thickened sideways by
// a 24th of an em (its advance with it) or slanted, and the font then says
// it is bold or italic. A family's own italic face serves as it is.
TEST_F(TrueTypeFont, BoldAndItalicAreMadeUpWhereTheFaceLacksThem) {
  // A family with a regular face only.
  QeFontFaceMatch regular;
  ASSERT_TRUE(qeFontFaceFind("DejaVu Math TeX Gyre", false, false, regular) && regular.exact)
      << "DejaVu Math TeX Gyre is not installed (fonts-dejavu-extra)";
  std::unique_ptr<QeFontFace> face = QeFontFace::open(regular.path, regular.index);
  ASSERT_TRUE(face);
  auto fromFile = [&](bool bold, bool italic) {
    QeSmartPtr<QeTrueTypeFontWin> font = QeTrueTypeFontWin::desc()->newInstance();
    QeFontDescriptor descriptor;
    descriptor.typeFace = QeString(u"DejaVu Math TeX Gyre");
    descriptor.flags = (bold ? QeFontDescriptor::kBold : 0u) | (italic ? QeFontDescriptor::kItalic : 0u);
    EXPECT_EQ(font->initFromDescriptor(QeString::fromUtf8(regular.path.c_str()), descriptor), 0);
    return font;
  };
  QeTextProperties props;
  auto plain = fromFile(false, false);
  const QeTrueTypeGlyph* plainI = plain->buildGlyph(U'I', props);
  ASSERT_TRUE(plainI);
  const double width = plainI->extMax.x - plainI->extMin.x, tall = plainI->extMax.y - plainI->extMin.y;
  const double thicker = std::floor(face->unitsPerEm() / 24.0) * face->scale();
  const double slant = 0x0366A / 65536.0;
  for (bool bold : {false, true})
    for (bool italic : {false, true}) {
      SCOPED_TRACE(std::string(bold ? "bold" : "") + (italic ? " italic" : ""));
      auto font = fromFile(bold, italic);
      QeFontDescriptor said;
      font->getFontDescriptor(said);
      EXPECT_EQ(said.bold(), bold);
      EXPECT_EQ(said.italic(), italic);
      EXPECT_EQ(font->getFileName(), QeString::fromUtf8(regular.path.c_str()));
      EXPECT_NEAR(font->getAbove(), plain->getAbove(), 1e-9);  // the capital keeps its height
      const QeTrueTypeGlyph* g = font->buildGlyph(U'I', props);
      ASSERT_TRUE(g);
      // Within a unit of the face's (whole) units.
      EXPECT_NEAR(g->advance.x, plainI->advance.x + (bold ? thicker : 0.0), 1e-6);
      EXPECT_NEAR(g->extMax.x - g->extMin.x, width + (bold ? thicker : 0.0) + (italic ? slant * tall : 0.0),
                  1.5 * face->scale());
    }
  auto serif = trueTypeFont("DejaVu Serif");
  ASSERT_TRUE(serif) << "DejaVu Serif is not installed";
  QeSmartPtr<QeTrueTypeFont> italic = QeTrueTypeFontWin::desc()->newInstance();
  QeFontDescriptor descriptor;
  descriptor.typeFace = QeString(u"DejaVu Serif");
  descriptor.flags = QeFontDescriptor::kItalic;
  ASSERT_EQ(italic->initFromDescriptor(QeString(), descriptor), 0);
  QeFontDescriptor said;
  italic->getFontDescriptor(said);
  EXPECT_TRUE(said.italic());
  EXPECT_FALSE(said.bold());
  // How far the top of a capital I stands right of its foot.
  auto lean = [](const QeTrueTypeGlyph* g) {
    double top = 0.0, foot = 0.0;
    int tops = 0, feet = 0;
    for (const QeGePoint3d& p : g->vertices) {
      if (p.y > 0.9 * g->extMax.y) top += p.x, ++tops;
      if (p.y < 0.1 * g->extMax.y) foot += p.x, ++feet;
    }
    return top / tops - foot / feet;
  };
  const QeTrueTypeGlyph* upright = serif->buildGlyph(U'I', props);
  const QeTrueTypeGlyph* leaning = italic->buildGlyph(U'I', props);
  ASSERT_TRUE(upright && leaning);
  EXPECT_NEAR(lean(upright), 0.0, 10.0);
  EXPECT_GT(lean(leaning), 100.0);
}

// The weight and slant come from the type face and its flags, not from the
// file the font services hand over (the family's regular one): where the
// family's own bold or italic face is installed, it is drawn, nothing made
// up. Without a type face the file says what it is.
TEST_F(TrueTypeFont, BoldAndItalicComeFromTheFamilysOwnFaces) {
  QeFontFaceMatch sans;
  ASSERT_TRUE(qeFontFaceFind("DejaVu Sans", false, false, sans) && sans.exact) << "DejaVu Sans is not installed";
  const std::string dir = sans.path.substr(0, sans.path.rfind('/') + 1);
  auto make = [](const char* typeFace, const std::string& path, std::uint32_t flags) {
    QeSmartPtr<QeTrueTypeFontWin> font = QeTrueTypeFontWin::desc()->newInstance();
    QeFontDescriptor descriptor;
    descriptor.typeFace = QeString::fromUtf8(typeFace);
    descriptor.flags = flags;
    EXPECT_EQ(font->initFromDescriptor(QeString::fromUtf8(path.c_str()), descriptor), 0);
    return font;
  };
  constexpr std::uint32_t bold = QeFontDescriptor::kBold, italic = QeFontDescriptor::kItalic;
  struct Case {
    const char* typeFace;
    const char* path;  // in the DejaVu folder; empty: none
    std::uint32_t flags;
    const char* drawn;  // the file drawn
    std::uint32_t said;
  } cases[] = {
      {"DejaVu Sans", "DejaVuSans.ttf", bold, "DejaVuSans-Bold.ttf", bold},
      {"DejaVu Sans", "DejaVuSans.ttf", italic, "DejaVuSans-Oblique.ttf", italic},
      {"DejaVu Serif", "DejaVuSerif.ttf", bold | italic, "DejaVuSerif-BoldItalic.ttf", bold | italic},
      {"DejaVu Sans", "DejaVuSans.ttf", 0, "DejaVuSans.ttf", 0},
      {"DejaVu Sans", "", bold, "DejaVuSans-Bold.ttf", bold},
      {"DejaVu Sans", "DejaVuSans-Bold.ttf", bold, "DejaVuSans-Bold.ttf", bold},
      {"", "DejaVuSans.ttf", bold, "DejaVuSans.ttf", 0},
      {"", "DejaVuSans-Bold.ttf", 0, "DejaVuSans-Bold.ttf", bold},
  };
  QeTextProperties props;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typeFace) + " " + c.path + " flags " + std::to_string(c.flags));
    auto font = make(c.typeFace, *c.path ? dir + c.path : std::string(), c.flags);
    EXPECT_EQ(font->getFileName(), QeString::fromUtf8((dir + c.drawn).c_str()));
    QeFontDescriptor said;
    font->getFontDescriptor(said);
    EXPECT_EQ(said.flags & (bold | italic), c.said);
    // The face's own outline: the file itself, style as it says.
    auto own = make("", dir + c.drawn, 0);
    const QeTrueTypeGlyph* g = font->buildGlyph(U'R', props);
    const QeTrueTypeGlyph* o = own->buildGlyph(U'R', props);
    ASSERT_TRUE(g && o);
    EXPECT_EQ(g->vertices, o->vertices);
    EXPECT_EQ(g->advance.x, o->advance.x);
  }
  // Arial's bold is the bold face of the family standing in for it.
  QeFontFaceMatch arial, arialBold;
  if (qeFontFaceFind("Arial", false, false, arial) && arial.exact &&
      qeFontFaceFind("Arial", true, false, arialBold) && arialBold.exact) {
    auto font = make("Arial", arial.path, bold);
    EXPECT_EQ(font->getFileName(), QeString::fromUtf8(arialBold.path.c_str()));
    EXPECT_NE(arial.path, arialBold.path);
  }
}

// A font of a right-to-left character set whose face shapes text draws
// glyph indices: the text is shaped into its contextual forms in visual
// order. Other fonts answer the characters themselves.
TEST_F(TrueTypeFont, RightToLeftTextIsShapedIntoGlyphsInVisualOrder) {
  auto make = dejaVuSansOfCharacterSet;
  const std::u16string beh = u"\u0628\u0628";  // two letters beh: an initial and a final form
  auto arabic = make(178);
  ASSERT_TRUE(arabic) << "DejaVu Sans is not installed";
  EXPECT_EQ(arabic->languageInfo(), 0x12u);
  EXPECT_TRUE(arabic->usesGlyphIndices());
  std::vector<std::uint16_t> glyphs;
  std::vector<int> order;
  arabic->shapeText(beh, glyphs, &order);
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_NE(glyphs[0], glyphs[1]);
  EXPECT_NE(glyphs[0], 0x0628);
  EXPECT_EQ(order, (std::vector<int>{1, 0}));
  QeTextProperties props;
  for (std::uint16_t glyph : glyphs) {
    const QeTrueTypeGlyph* g = arabic->buildGlyph(QeTrueTypeFont::kGlyphCode + glyph, props);
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->hasOutline);
  }
  // Glyph indices below 32 are glyphs too.
  QeGePoint2d advance;
  EXPECT_EQ(arabic->drawGlyph(3, advance, nullptr, props, false), 0);
  EXPECT_GT(advance.x, 0.0);

  // Hebrew is reordered too: its letters come out last first.
  auto hebrew = make(177);
  ASSERT_TRUE(hebrew);
  EXPECT_TRUE(hebrew->usesGlyphIndices());
  hebrew->shapeText(u"\u05D0\u05D1", glyphs, &order);
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_EQ(order, (std::vector<int>{1, 0}));
  const QeTrueTypeGlyph* first = hebrew->buildGlyph(QeTrueTypeFont::kGlyphCode + glyphs[1], props);  // alef, drawn on the right
  ASSERT_TRUE(first);
  auto latin = make(0);
  ASSERT_TRUE(latin);
  const QeTrueTypeGlyph* alef = latin->buildGlyph(0x05D0, props);
  ASSERT_TRUE(alef);
  EXPECT_EQ(first->vertices, alef->vertices);

  EXPECT_FALSE(latin->usesGlyphIndices());
  latin->shapeText(beh, glyphs, &order);
  EXPECT_EQ(glyphs, (std::vector<std::uint16_t>{0x0628, 0x0628}));
  EXPECT_EQ(order, (std::vector<int>{0, 1}));
}

// The order a line is seen in: a right-to-left run last letter first, the
// numbers and Latin inside it in their own order, its brackets turned
// round, a surrogate pair one character; the first strong letter sets the
// line's direction.
TEST(TrueTypeFace, RightToLeftRunsAreSeenInVisualOrder) {
  struct Case {
    std::u16string text, visual;
    std::vector<int> order;
  } cases[] = {
      {u"", u"", {}},
      {u"abc", u"abc", {0, 1, 2}},
      {u"\u05D0\u05D1 250", u"250 \u05D1\u05D0", {5, 4, 3, 0, 1, 2}},
      {u"\u0628\u0627 12", u"12 \u0627\u0628", {4, 3, 2, 0, 1}},
      {u"ab \u05D0\u05D1 cd", u"ab \u05D1\u05D0 cd", {0, 1, 2, 4, 3, 5, 6, 7}},
      {u"\u05D0(\u05D1)", u"(\u05D1)\u05D0", {3, 2, 1, 0}},
      {u"\u05D0 \U0001F600", u"\U0001F600 \u05D0", {3, 2, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<int>(c.text.begin(), c.text.end())));
    std::vector<int> order;
    EXPECT_EQ(qeTextVisualCharacters(c.text, &order), c.visual);
    EXPECT_EQ(order, c.order);
  }
}

// Shaped right-to-left text keeps its numbers and Latin in reading order:
// each glyph stands where the character it comes from is seen, and the
// glyphs of those characters are the characters' own.
TEST_F(TrueTypeFont, ShapedTextKeepsNumbersInsideRightToLeftRunsInOrder) {
  auto make = dejaVuSansOfCharacterSet;
  auto latin = make(0);
  ASSERT_TRUE(latin) << "DejaVu Sans is not installed";
  struct Case {
    int charSet;
    std::u16string text;
    std::vector<int> order;
  } cases[] = {
      {177, u"\u05D0\u05D1 250", {5, 4, 3, 0, 1, 2}},
      {178, u"\u0628\u0628 12", {4, 3, 2, 0, 1}},
      {177, u"ab \u05D0\u05D1 cd", {0, 1, 2, 4, 3, 5, 6, 7}},
  };
  QeTextProperties props;
  props.textQuality = 50;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charSet);
    auto font = make(c.charSet);
    ASSERT_TRUE(font);
    ASSERT_EQ(font->languageInfo(), 0x12u);
    std::vector<std::uint16_t> glyphs;
    std::vector<int> order;
    font->shapeText(c.text, glyphs, &order);
    EXPECT_EQ(order, c.order);
    ASSERT_EQ(glyphs.size(), c.text.size());
    for (std::size_t i = 0; i < c.text.size(); ++i) {
      const char16_t ch = c.text[i];
      if (ch >= 0x0590) continue;  // shaped into a form of its own
      const QeTrueTypeGlyph* drawn = font->buildGlyph(QeTrueTypeFont::kGlyphCode + glyphs[c.order[i]], props);
      const QeTrueTypeGlyph* own = latin->buildGlyph(ch, props);
      ASSERT_TRUE(drawn && own);
      EXPECT_EQ(drawn->vertices, own->vertices) << "character " << i;
      EXPECT_EQ(drawn->advance.x, own->advance.x) << "character " << i;
    }
  }
}

// A right-to-left font whose face has no substitution tables cannot shape:
// it answers the characters themselves, right-to-left runs in visual order.
TEST_F(TrueTypeFont, AFaceThatCannotShapeReordersTheCharactersThemselves) {
  const std::string path =
      writeTinyFont({{U'B', 100, 0, 500, 800, 600}, {U'o', 100, 0, 400, 400, 500}, {0x05D0, 50, 0, 450, 600, 500}},
                    "reorders.ttf");
  const RemovedAtEnd remove{path};
  QeSmartPtr<QeTrueTypeFontWin> font = QeTrueTypeFontWin::desc()->newInstance();
  QeFontDescriptor hebrew;
  hebrew.flags = 177u << 8;
  ASSERT_EQ(font->initFromDescriptor(QeString::fromUtf8(path.c_str()), hebrew), 0);
  EXPECT_EQ(font->languageInfo(), 0x2u);
  EXPECT_TRUE(font->usesGlyphIndices());
  const std::u16string text = u"Bo \u05D0\u05D1";
  EXPECT_FALSE(font->shapesText(text));
  std::vector<std::uint16_t> glyphs;
  std::vector<int> order;
  font->shapeText(text, glyphs, &order);
  EXPECT_EQ(glyphs, (std::vector<std::uint16_t>{u'B', u'o', u' ', 0x05D1, 0x05D0}));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 4, 3}));
}

// A surrogate pair is one character to the shaper: DejaVu Sans has the
// double-struck capital A (U+1D538), though neither of its halves, and
// lacks the Deseret long I (U+10400). The pair shapes to the character's
// one glyph, where both its halves are seen.
TEST_F(TrueTypeFont, ShapingLooksUpACharacterBeyondTheBasicPlaneWhole) {
  auto hebrew = dejaVuSansOfCharacterSet(177);
  ASSERT_TRUE(hebrew) << "DejaVu Sans is not installed";
  ASSERT_EQ(hebrew->languageInfo(), 0x12u);
  EXPECT_TRUE(hebrew->shapesText(u"\u05D0\U0001D538"));
  EXPECT_TRUE(hebrew->shapesText(u"\U0001D538\u05D0\U0001D538"));
  EXPECT_FALSE(hebrew->shapesText(u"\u05D0\U00010400"));
  // A high half without its low half is no character the face has.
  EXPECT_FALSE(hebrew->shapesText(u"\xD835\u05D0"));

  std::vector<std::uint16_t> glyphs;
  std::vector<int> order;
  hebrew->shapeText(u"\U0001D538", glyphs, &order);
  ASSERT_EQ(glyphs.size(), 1u);
  EXPECT_EQ(order, (std::vector<int>{0, 0}));
  QeTextProperties props;
  const QeTrueTypeGlyph* shaped = hebrew->buildGlyph(QeTrueTypeFont::kGlyphCode + glyphs[0], props);
  const QeTrueTypeGlyph* own = hebrew->buildGlyph(0x1D538, props);
  ASSERT_TRUE(shaped && own);
  EXPECT_TRUE(own->hasOutline);
  EXPECT_EQ(shaped->vertices, own->vertices);
}

// A face without a capital A keeps above at 1000 (its glyphs sized by its
// ascent); the characters it lists are those of its character table that
// fit 16 bits, and a surrogate pair is the one character beyond them, drawn
// whole down a conveyor.
TEST_F(TrueTypeFont, FaceWithoutCapitalAListsAndDrawsItsCharacters) {
  const std::string path = writeTinyFont({{U'B', 100, 0, 500, 800, 600},
                                          {U'o', 100, 0, 400, 400, 500},
                                          {0x05D0, 50, 0, 450, 600, 500},
                                          {0x1F600, 0, 0, 800, 800, 900}},
                                         "tiny.ttf");
  const RemovedAtEnd remove{path};
  QeSmartPtr<QeTrueTypeFontWin> font = QeTrueTypeFontWin::desc()->newInstance();
  ASSERT_EQ(font->initFromDescriptor(QeString::fromUtf8(path.c_str()), QeFontDescriptor()), 0);
  EXPECT_EQ(font->familyName(), QeString(u"Lumetra Tiny"));
  EXPECT_EQ(font->getFileName(), QeString::fromUtf8(path.c_str()));
  EXPECT_EQ(font->getAbove(), 1000.0);
  QeTextProperties props;
  const QeTrueTypeGlyph* b = font->buildGlyph(U'B', props);
  ASSERT_TRUE(b);
  EXPECT_NEAR(b->extMax.y, 1000.0, 1e-9);  // the ascent, 800 units
  EXPECT_NEAR(b->advance.x, 750.0, 1e-9);

  std::vector<std::uint16_t> codes;
  EXPECT_EQ(font->getAvailableChars(codes), 3);
  EXPECT_EQ(codes, (std::vector<std::uint16_t>{u'B', u'o', 0x05D0}));
  struct Has {
    char16_t first, second;
    bool has;
  } has[] = {{u'B', 0, true}, {u'A', 0, false}, {0x05D0, 0, true}, {0xD83D, 0xDE00, true}, {0xD83D, 0xDE01, false}};
  for (const Has& h : has) {
    if (!h.second) {
      EXPECT_EQ(font->hasCharacter(h.first), h.has) << int(h.first);
    }
    EXPECT_EQ(font->hasCharacterPair(h.first, h.second), h.has) << int(h.first) << " " << int(h.second);
  }

  EXPECT_TRUE(font->supportsSurrogatePairs());
  class Pen : public FontRecordingGeometry, public QeFontConveyorPen {
  public:
    class Receiver : public QeGiEmptyGeometry {
    public:
      std::vector<std::vector<std::int32_t>> faces;
      void shellProc(std::int32_t, const QeGePoint3d*, std::int32_t size, const std::int32_t* list,
                     const QeGiEdgeData*, const QeGiFaceData*, const QeGiVertexData*) override {
        faces.emplace_back(list, list + size);
      }
    } receiver;
    QeGiConveyorGeometry& conveyor() override { return receiver; }
  };
  Pen pen;
  QeGePoint2d advance;
  ASSERT_EQ(font->drawCharacterPair(0xD83D, 0xDE00, advance, &pen, props), 0);
  EXPECT_EQ(pen.receiver.faces, (std::vector<std::vector<std::int32_t>>{{5, 0, 1, 2, 3, 4}}));
  EXPECT_NEAR(advance.x, 1125.0, 1e-9);
  // A private character of plane 15 no face has.
  EXPECT_EQ(font->drawCharacterPair(0xDB80, 0xDC00, advance, &pen, props), 29);
  EXPECT_EQ(pen.receiver.faces.size(), 1u);
}

// A face's tables come out of its file as the system's font-data call
// gives them: a table by tag, or the whole file by tag 0, from an offset,
// or their length without a buffer. A font without a file answers -1. The
// logical font records the face as found, weight and slant made up ones
// included, and the file descriptor only the file's name. A glyph drawn by
// its index is culled by that index.
TEST_F(TrueTypeFont, FontDataLogicalFontAndFileDescriptor) {
  const std::vector<std::uint8_t> bytes = tinyFontFile({{U'B', 100, 0, 500, 800, 600}});
  const std::string path = writeFontFile(bytes, "data.ttf");
  const RemovedAtEnd remove{path};
  QeSmartPtr<QeTrueTypeFontWin> font = QeTrueTypeFontWin::desc()->newInstance();
  std::uint8_t buffer[64] = {};
  EXPECT_EQ(font->getFontData(0, 0, buffer, 4), -1);  // not initialised
  QeFontDescriptor descriptor;
  descriptor.typeFace = QeString(u"Lumetra Tiny");
  descriptor.flags = QeFontDescriptor::kBold | QeFontDescriptor::kItalic | (204u << 8) | 0x22;
  ASSERT_EQ(font->initFromDescriptor(QeString::fromUtf8(path.c_str()), descriptor), 0);

  auto tag = [](const char* t) {
    return (std::uint32_t(std::uint8_t(t[0])) << 24) | (std::uint32_t(std::uint8_t(t[1])) << 16) |
           (std::uint32_t(std::uint8_t(t[2])) << 8) | std::uint8_t(t[3]);
  };
  // The head table: version 1.0, revision 1.0, checksum 0, magic.
  const std::vector<std::uint8_t> magic{0x5F, 0x0F, 0x3C, 0xF5};
  struct Case {
    const char* tag;
    std::uint32_t offset, size;
    bool buffer;
    int answer;
    std::vector<std::uint8_t> first;  // the bytes copied, from the start
  } cases[] = {
      {"head", 0, 64, true, 54, {0, 1, 0, 0, 0, 1, 0, 0}},
      {"head", 12, 4, true, 4, magic},
      {"head", 52, 16, true, 2, {0, 0}},  // what is left
      {"head", 0, 0, true, 54, {}},       // size 0: the length
      {"head", 12, 64, false, 42, {}},    // no buffer: the length from the offset
      {"head", 54, 4, true, 0, {}},
      {"head", 55, 4, true, -1, {}},
      {"GSUB", 0, 4, true, -1, {}},
      {"\0\0\0\0", 0, 4, true, 4, {0, 1, 0, 0}},
      {"\0\0\0\0", 0, 0, false, static_cast<int>(bytes.size()), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tag[0] ? c.tag : "file") + " at " + std::to_string(c.offset));
    std::fill(std::begin(buffer), std::end(buffer), 0xAA);
    ASSERT_EQ(font->getFontData(tag(c.tag), c.offset, c.buffer ? buffer : nullptr, c.size), c.answer);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + c.first.size()), c.first);
  }
  // Fonts without a file of their own.
  EXPECT_EQ(tableFont()->getFontData(0, 0, buffer, 4), -1);
  QeFontPtr shx = loadShxFont(makeShapeFile("AutoCAD-86 shapes 1.1", {{65, "A", {0x40}}}));
  ASSERT_TRUE(shx);
  EXPECT_EQ(shx->getFontData(0, 0, buffer, 4), -1);

  // A glyph drawn by its index is culled by that index.
  class Receiver : public QeGiEmptyGeometry {
  public:
    std::vector<std::uint32_t> asked;
    std::uint32_t textCullFlags() const override { return 0x1; }
    bool isCharacterCulled(std::uint32_t code, const QeGePoint3d*) override {
      asked.push_back(code);
      return true;
    }
  };
  class Pen : public FontRecordingGeometry, public QeFontConveyorPen {
  public:
    Receiver receiver;
    QeGiConveyorGeometry& conveyor() override { return receiver; }
  } pen;
  QeGePoint2d advance;
  ASSERT_EQ(font->drawGlyph(1, advance, &pen, QeTextProperties(), false), 0);  // glyph 1 is "B"
  EXPECT_EQ(pen.receiver.asked, std::vector<std::uint32_t>{1});

  const QeTrueTypeLogFont& log = font->logFont();
  EXPECT_EQ(log.faceName, QeString(u"Lumetra Tiny"));
  EXPECT_EQ(log.weight, 700);
  EXPECT_TRUE(log.italic);
  EXPECT_EQ(log.charSet, 204);
  EXPECT_EQ(log.pitchAndFamily, 0x22);
  EXPECT_EQ(log.height, static_cast<std::int32_t>(font->height()));
  QeFontDescriptor said;
  font->getFontDescriptor(said);
  EXPECT_TRUE(said.bold() && said.italic());
  const QeFontDescriptor file = font->fileDescriptor();
  EXPECT_EQ(file.fileName, QeString::fromUtf8(path.c_str()));
  EXPECT_TRUE(file.typeFace.isEmpty());
  EXPECT_EQ(file.flags, 0u);
}

// No face for the description answers eQeFontInternalError; a type face is cut
// at " & " (a file's family names joined), and without one the file at the path
// names it.
TEST_F(TrueTypeFont, InitialisingAnswers299WithoutAFace) {
  const std::string tiny = writeTinyFont({{U'B', 100, 0, 500, 800, 600}}, "named.ttf");
  const RemovedAtEnd remove{tiny};
  struct Case {
    const char* typeFace;
    std::string path;
    const char* fileName;
    int result;
    const char* family;  // of the face found
  } cases[] = {
      {"No Such Family Anywhere", "", "", 299, ""},
      {"", "", "", 299, ""},
      {"", "", "nosuchfont.ttf", 299, ""},
      {"", "/no/such/folder/nosuchfont.ttf", "", 299, ""},
      {"Friends & DejaVu Sans", "", "", 299, ""},
      {"DejaVu Sans & Friends", "", "", 0, "DejaVu Sans"},
      {"", tiny, "", 0, "Lumetra Tiny"},
      {"Lumetra Tiny & Friends", tiny, "", 0, "Lumetra Tiny"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typeFace) + " | " + c.path + " | " + c.fileName);
    QeSmartPtr<QeTrueTypeFontWin> font = QeTrueTypeFontWin::desc()->newInstance();
    QeFontDescriptor descriptor;
    descriptor.typeFace = QeString::fromUtf8(c.typeFace);
    descriptor.fileName = QeString::fromUtf8(c.fileName);
    ASSERT_EQ(font->initFromDescriptor(QeString::fromUtf8(c.path.c_str()), descriptor), c.result);
    if (c.result != 0) continue;
    EXPECT_EQ(font->familyName(), QeString::fromUtf8(c.family));
    QeFontDescriptor said;
    font->getFontDescriptor(said);
    EXPECT_EQ(said.typeFace, QeString::fromUtf8(c.family));
  }
}

// Without a type face, a collection's style is that of its first member,
// the face drawn, not of the members after it.
TEST_F(TrueTypeFont, ACollectionWithoutATypeFaceDrawsInItsFirstMembersStyle) {
  struct Case {
    std::vector<std::u16string> members;
    bool bold, italic;
  } cases[] = {
      {{u"Regular", u"Bold Italic"}, false, false},
      {{u"Bold", u"Regular"}, true, false},
      {{u"Italic", u"Bold"}, false, true},
  };
  for (const Case& c : cases) {
    const std::string path =
        writeFontFile(tinyCollectionFile({{U'B', 100, 0, 500, 800, 600}}, c.members), "tiny.ttc");
    const RemovedAtEnd remove{path};
    SCOPED_TRACE(QeString(c.members[0].c_str()).toUtf8() + " first");
    QeSmartPtr<QeTrueTypeFontWin> font = QeTrueTypeFontWin::desc()->newInstance();
    ASSERT_EQ(font->initFromDescriptor(QeString::fromUtf8(path.c_str()), QeFontDescriptor()), 0);
    EXPECT_EQ(font->familyName(), QeString(u"Lumetra Tiny"));
    QeFontDescriptor said;
    font->getFontDescriptor(said);
    EXPECT_EQ(said.bold(), c.bold);
    EXPECT_EQ(said.italic(), c.italic);
    // Drawn as the member is, with no style made up over it.
    const QeTextProperties props;
    const QeTrueTypeGlyph* b = font->buildGlyph(U'B', props);
    ASSERT_TRUE(b);
    EXPECT_NEAR(b->advance.x, 750.0, 1e-9);
    EXPECT_NEAR(b->extMin.x, 125.0, 1e-9);
    EXPECT_NEAR(b->extMax.x, 625.0, 1e-9);
  }
}

// The engine makes its fonts through the font class; a class that makes
// something else is refused with NotThatKindOfClass, and the engine works
// again once the class is restored.
TEST_F(TrueTypeFont, EngineRefusesAFontClassThatMakesSomethingElse) {
  const QeRxObjectPtr service = GetRootDictionary()->objectByKey(QeString(kQeTrueTypeEngineKey));
  const auto* engine = dynamic_cast<const QeTrueTypeEngineWin*>(service.get());
  ASSERT_TRUE(engine);
  QeFontDescriptor descriptor;
  descriptor.typeFace = QeString(u"DejaVu Sans");
  QeRxClass* cls = QeTrueTypeFontWin::desc();
  const QeRxPseudoConstructor own = cls->constructorFunction();
  cls->setConstructorFunction([]() -> QeRxObjectPtr { return QeTrueTypeEngineWin::desc()->newInstance(); });
  int code = 0;
  try {
    engine->createFont(descriptor, QeString());
  } catch (const QeError& error) {
    code = error.code();
  }
  cls->setConstructorFunction(own);
  EXPECT_EQ(code, eQeNotThatKindOfClass);
  EXPECT_TRUE(engine->createFont(descriptor, QeString())) << "DejaVu Sans is not installed";
}

TEST(TrueTypeFace, FamiliesMatchByNameOrMetrics) {
  struct Case {
    const char* asked;
    const char* found;
    bool match;
  } cases[] = {
      {"DejaVu Sans", "DejaVu Sans", true},   {"dejavu sans", "DejaVu Sans", true},
      {"Arial", "Liberation Sans", true},     {"arial", "Arimo", true},
      {"Times New Roman", "Liberation Serif", true}, {"Courier New", "Liberation Mono", true},
      {"Arial", "DejaVu Sans", false},        {"Arial", "Liberation Serif", false},
      {"", "DejaVu Sans", false},             {"Gothic Unknown", "DejaVu Sans", false},
  };
  for (const Case& c : cases) EXPECT_EQ(qeFontFamiliesMatch(c.asked, c.found), c.match) << c.asked << " / " << c.found;
}

TEST_F(TrueTypeFont, ArialStylesResolveToLiberationSansOrFail) {
  QeFontFaceMatch match;
  bool liberation = qeFontFaceFind("Liberation Sans", false, false, match) && match.exact;
  for (auto [face, file] : {std::pair{"", "arial.ttf"}, std::pair{"Arial", ""}, std::pair{"", "ARIAL.TTF"}}) {
    auto font = trueTypeFont(face, file);
    if (liberation) {
      ASSERT_TRUE(font) << face << file;
      EXPECT_EQ(font->familyName(), QeString(u"Liberation Sans"));
      EXPECT_NEAR(font->getAbove(), 1000.0, 1e-6);
    } else {
      // Left to the caller's substitution, which reports it.
      EXPECT_FALSE(font);
    }
  }
  EXPECT_FALSE(trueTypeFont("No Such Family Anywhere"));
  EXPECT_FALSE(trueTypeFont(""));
}

TEST(TrueTypeFace, FaceListNestsIslandsInHoles) {
  auto square = [](std::vector<QeGePoint3d>& v, double half) {
    v.insert(v.end(), {{-half, -half, 0}, {half, -half, 0}, {half, half, 0}, {-half, half, 0}});
  };
  std::vector<QeGePoint3d> v;
  square(v, 1);   // island, listed first
  square(v, 10);  // outer
  square(v, 5);   // hole
  v.insert(v.end(), {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});  // no area: left out
  auto faces = qeTrueTypeFaceList(v, {4, 4, 4, 3});
  EXPECT_EQ(faces, (std::vector<std::int32_t>{4, 4, 5, 6, 7, -4, 8, 9, 10, 11, 4, 0, 1, 2, 3}));
  // Counts that run past the vertices are not read.
  EXPECT_TRUE(qeTrueTypeFaceList(v, {40}).empty());
}

TEST(TrueTypeFace, DamagedFileIsRefused) {
  std::string error;
  EXPECT_FALSE(QeFontFace::open("/proc/self/status", 0, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(QeFontFace::open("/no/such/file.ttf", 0));
}

}  // namespace
