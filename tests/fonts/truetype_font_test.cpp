#include <gtest/gtest.h>

#include "../kernel/rx_test_support.h"
#include "fonts/QeDbFontServices.h"
#include "fonts/QeTrueTypeFontWin.h"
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

class TrueTypeFont : public ::testing::Test {
protected:
  void SetUp() override { qefontStartModule(); }
  void TearDown() override { qefontStopModule(); }
  RxRuntimeScope runtime;
};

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
  bool decodeOutline(char32_t code, double, QeTrueTypeGlyph& glyph) override {
    ++decodes;
    auto square = [&](double lo, double hi) {
      glyph.vertices.insert(glyph.vertices.end(), {{lo, lo, 0}, {hi, lo, 0}, {hi, hi, 0}, {lo, hi, 0}});
      glyph.counts.push_back(4);
    };
    if (code == U'O') {
      square(0.0, 1000.0);
      square(250.0, 750.0);
      glyph.advance = QeGePoint2d(1000.0, 0.0);
      glyph.hasOutline = true;
      return true;
    }
    if (code == U' ') {
      glyph.advance = QeGePoint2d(300.0, 0.0);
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

// A glyph is decoded once and kept while a request's precision lies within
// a factor of ten of the one it was built at; draft text is never finer.
TEST(TrueTypeFontBase, GlyphsAreReusedWithinAFactorOfTenOfTheirPrecision) {
  struct Case {
    int first, second;
    bool draftSecond;
    int decodes;
  } cases[] = {
      {50, 50, false, 1},   // 2.0 and 2.0
      {50, 52, false, 2},   // 2.0 is coarser than 1.92
      {90, 75, false, 1},   // 0.4 serves 1.0
      {75, 90, false, 2},   // 1.0 does not serve 0.4
      {101, 75, false, 2},  // 0.02 is finer than a tenth of 1.0
      {100, 100, false, 1}, // 0 serves 0
      {100, 101, false, 2}, // 0 is finer than a tenth of 0.02
      {50, 101, true, 1},   // draft: 2.0 whatever the quality
  };
  for (const Case& c : cases) {
    auto font = tableFont();
    QeTextProperties props;
    props.textQuality = c.first;
    ASSERT_TRUE(font->buildGlyph(U'O', props));
    props.textQuality = c.second;
    if (c.draftSecond) props.flags |= QeTextProperties::kDraftQuality;
    ASSERT_TRUE(font->buildGlyph(U'O', props));
    EXPECT_EQ(font->decodes, c.decodes) << c.first << " then " << c.second;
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
  EXPECT_EQ(o->faceList, (std::vector<std::int32_t>{4, 0, 1, 2, 3, -4, 4, 5, 6, 7}));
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
