#include <gtest/gtest.h>

#include "../kernel/rx_test_support.h"
#include "fonts/QeDbFontServices.h"
#include "fonts/QeTrueTypeFont.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxObject.h"
#include "platform/QeFontFace.h"

namespace {

QeSmartPtr<QeTrueTypeFont> trueTypeFont(const char* typeFace, const char* fileName = "") {
  QeSmartPtr<QeTrueTypeFont> font = QeTrueTypeFont::desc()->newInstance();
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
