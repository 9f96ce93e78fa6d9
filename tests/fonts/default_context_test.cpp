// Text drawn and measured through the fonts by the default context, the
// extents cache behind it, and characters taken from other faces.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <thread>

#include "../kernel/rx_test_support.h"
#include "fonts/QeDbFontServices.h"
#include "fonts/QeGiDefaultContext.h"
#include "fonts/QeShxFont.h"
#include "fonts/QeTrueTypeFontWin.h"
#include "graphics/gi/QeGiCommonDraw.h"
#include "graphics/gi/QeGiExtAccum.h"
#include "graphics/gi/QeGiGeometrySimplifier.h"
#include "graphics/gi/QeGiTextExtentsCache.h"
#include "graphics/gi/QeGiTraits.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeThreads.h"
#include "platform/QeFontFace.h"
#include "shx_fixtures.h"

namespace {

QeSmartPtr<QeTrueTypeFont> trueTypeFont(const char* typeFace) {
  QeSmartPtr<QeTrueTypeFont> font = QeTrueTypeFontWin::desc()->newInstance();
  QeFontDescriptor descriptor;
  descriptor.typeFace = QeString::fromUtf8(typeFace);
  if (font->initFromDescriptor(QeString(), descriptor) != 0) return {};
  return font;
}

// Given fonts; counts the measures that reach the fonts.
class FixedContext : public QeGiDefaultContext {
public:
  explicit FixedContext(QeFontPtr font, QeFontPtr bigFont = QeFontPtr()) {
    m_fonts.font = font;
    m_fonts.bigFont = bigFont;
  }
  QeStyleFonts styleFonts(const QeGiTextStyle&) const override { return m_fonts; }
  mutable std::atomic<int> measures{0};

protected:
  void measureText(const QeGiTextStyle& style, const char16_t* text, int length, std::uint32_t flags,
                   QeGiTextExtentsValue& out) const override {
    ++measures;
    QeGiDefaultContext::measureText(style, text, length, flags, out);
  }

private:
  QeStyleFonts m_fonts;
};

// Records shells and polylines in the coordinates the text is placed in.
class PlacedGeometry : public FontRecordingGeometry {
public:
  std::vector<QeGeMatrix3d> stack{QeGeMatrix3d()};
  int shells = 0;
  std::vector<QeGePoint3d> points;

  void pushModelTransformMatrix(const QeGeMatrix3d& m) override {
    QeGeMatrix3d top = stack.back();
    top.postMultBy(m);
    stack.push_back(top);
  }
  void popModelTransform() override { stack.pop_back(); }
  void shell(std::int32_t n, const QeGePoint3d* v, std::int32_t, const std::int32_t*, const QeGiEdgeData*,
             const QeGiFaceData*, const QeGiVertexData*) override {
    ++shells;
    for (std::int32_t i = 0; i < n; ++i) points.push_back(stack.back() * v[i]);
  }
  void polyline(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d*, std::int32_t) override {
    for (std::int32_t i = 0; i < n; ++i) points.push_back(stack.back() * p[i]);
  }
};

// Each shell's vertices as the font gives them, before any placement.
class ShellRecorder : public PlacedGeometry {
public:
  std::vector<std::vector<QeGePoint3d>> drawn;
  void shell(std::int32_t n, const QeGePoint3d* v, std::int32_t size, const std::int32_t* faces,
             const QeGiEdgeData* e, const QeGiFaceData* f, const QeGiVertexData* d) override {
    drawn.emplace_back(v, v + n);
    PlacedGeometry::shell(n, v, size, faces, e, f, d);
  }
};

QeGiTextStyle styleOfSize(double size) {
  QeGiTextStyle style;
  style.textSize = size;
  style.widthFactor = 1.0;
  style.tracking = 1.0;
  return style;
}

class DefaultContextTest : public ::testing::Test {
protected:
  void SetUp() override {
    qefontStartModule();
    textExtentsCacheDestroy();
    textExtentsCacheCreate();
  }
  void TearDown() override {
    textExtentsCacheDestroy();
    qefontStopModule();
  }
  RxRuntimeScope runtime;
};

}  // namespace

TEST_F(DefaultContextTest, TrueTypeTextIsSizedByCapitalAndPlacedByStyle) {
  auto font = trueTypeFont("DejaVu Sans");
  ASSERT_TRUE(font) << "DejaVu Sans is not installed";
  FixedContext context(font);
  QeGePoint3d mn, mx, end;
  context.textExtents(styleOfSize(2.0), u"AH", -1, 0, mn, mx, &end);
  EXPECT_NEAR(mx.y, 2.0, 1e-9);  // capitals are the text height
  EXPECT_NEAR(mn.y, 0.0, 1e-9);
  EXPECT_GT(end.x, mx.x - 0.5);
  const double width = end.x;

  // Width factor, backward and upside down; a slant of 90 degrees is left out.
  struct Case {
    double widthFactor;
    std::uint16_t flags;
    double oblique;
    double endX;
    double topY;
  };
  const Case cases[] = {
      {2.0, 0, 0.0, 2 * width, 2.0},
      {1.0, QeGiTextStyle::kBackward, 0.0, -width, 2.0},
      {1.0, QeGiTextStyle::kUpsideDown, 0.0, width, 0.0},
      {1.0, QeGiTextStyle::kBackward | QeGiTextStyle::kUpsideDown, 0.0, -width, 0.0},
      {1.0, 0, std::numbers::pi / 2, width, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    QeGiTextStyle style = styleOfSize(2.0);
    style.widthFactor = c.widthFactor;
    style.styleFlags = c.flags;
    style.obliquingAngle = c.oblique;
    context.textExtents(style, u"AH", -1, 0, mn, mx, &end);
    EXPECT_NEAR(end.x, c.endX, 1e-9);
    EXPECT_NEAR(std::abs(c.topY) > 0 ? mx.y : mn.y, c.topY == 0.0 ? -2.0 : c.topY, 1e-9);
  }
  // A slant of -30 degrees leans the top of the capitals backwards.
  QeGiTextStyle slanted = styleOfSize(2.0);
  slanted.obliquingAngle = 2 * std::numbers::pi - std::numbers::pi / 6;
  context.textExtents(slanted, u"AH", -1, 0, mn, mx, &end);
  EXPECT_LT(mn.x, -1.0);

  // Drawing places the same glyphs: one shell per inked character.
  PlacedGeometry geometry;
  context.drawTextWd(geometry, end, u"A H", -1, styleOfSize(2.0), 0);
  EXPECT_EQ(geometry.shells, 2);
  QeGePoint3d measuredEnd;
  context.textExtents(styleOfSize(2.0), u"A H", -1, 0, mn, mx, &measuredEnd);
  EXPECT_NEAR(end.x, measuredEnd.x, 1e-9);
  double top = -1e20;
  for (const QeGePoint3d& p : geometry.points) top = std::max(top, p.y);
  EXPECT_NEAR(top, 2.0, 1e-9);

  // A thickness in drawing units reaches the characters in font units
  // (a capital is 2 units high here) and is given back afterwards.
  struct ThickGeometry : PlacedGeometry, QeGiSubEntityTraits {
    double current = 0.0;
    std::vector<double> seen;
    void setThickness(double t) override { current = t; }
    double thickness() const override { return current; }
    void shell(std::int32_t n, const QeGePoint3d* v, std::int32_t size, const std::int32_t* faces,
               const QeGiEdgeData* e, const QeGiFaceData* f, const QeGiVertexData* d) override {
      seen.push_back(current);
      PlacedGeometry::shell(n, v, size, faces, e, f, d);
    }
  } thick;
  thick.current = 3.0;
  context.drawTextWd(thick, end, u"AH", -1, styleOfSize(2.0), 0);
  ASSERT_EQ(thick.seen.size(), 2u);
  const double scale = 2.0 / font->getAbove();
  for (double t : thick.seen) EXPECT_NEAR(t, 3.0 / scale, 1e-9);
  EXPECT_EQ(thick.current, 3.0);

  // Nothing to draw or measure.
  context.textExtents(styleOfSize(2.0), u"AH", 0, 0, mn, mx, &end);
  EXPECT_TRUE(mn.isEqualTo(QeGePoint3d(0, 0, 0)) && mx.isEqualTo(QeGePoint3d(0, 0, 0)));
  context.textExtents(styleOfSize(2.0), u"   ", -1, 0, mn, mx, &end);
  EXPECT_GT(end.x, 0.0);
}

TEST_F(DefaultContextTest, ShapeFontsAndBigFontsKeepOnePen) {
  // Main font: above 10, "A" a stroke 4 up and back; big font: above 8,
  // 0x8140 one unit right.
  QeFontPtr main =
      loadShxFont(makeShapeFile("AutoCAD-86 shapes 1.1", {{0, "m", {10, 2, 0}}, {'A', "A", {0x44, 0x4C}}}));
  QeFontPtr big = loadShxFont(makeBigFont({{0x81, 0x9F}}, {{0, "big", {8, 8, 0, 0, 0}}, {0x8140, "", {0x10}}}));
  ASSERT_TRUE(main && big);
  FixedContext context(main, big);
  QeGiTextStyle style = styleOfSize(10.0);
  QeGePoint3d mn, mx, end;
  // "A" draws up 4 units of 10 without advancing; the big character moves
  // one big-font unit of 8, at size 10 1.25 drawing units, and the second
  // "A" stands where the big character ended.
  const char16_t text[] = {u'A', 0x81, 0x40, u'A', 0};
  context.textExtents(style, text, -1, 0, mn, mx, &end);
  EXPECT_NEAR(end.x, 1.25, 1e-9);
  EXPECT_NEAR(mx.y, 4.0, 1e-9);
  EXPECT_NEAR(mx.x, 1.25, 1e-9);

  // A shape by number, not as a letter code.
  context.shapeExtents(style, 'A', mn, mx);
  EXPECT_NEAR(mx.y, 4.0, 1e-9);
}

TEST_F(DefaultContextTest, ExtentsComeFromTheCacheOfTheCaller) {
  auto font = trueTypeFont("DejaVu Sans");
  ASSERT_TRUE(font) << "DejaVu Sans is not installed";
  FixedContext context(font);
  QeGiTextStyle style = styleOfSize(1.0);
  QeGePoint3d mn, mx, end, mn2, mx2, end2;
  context.textExtents(style, u"Cached text", -1, 0, mn, mx, &end);
  context.textExtents(style, u"Cached text", -1, 0, mn2, mx2, &end2);
  EXPECT_EQ(context.measures, 1);
  EXPECT_TRUE(mx.isEqualTo(mx2) && end.isEqualTo(end2));
  // Another flag word, another width or a shortened text are other keys;
  // the shortened text is kept under its own characters.
  context.textExtents(style, u"Cached text", -1, QeGiDefaultContext::kTextPenUps, mn2, mx2);
  style.widthFactor = 1.5;
  context.textExtents(style, u"Cached text", -1, 0, mn2, mx2);
  style.widthFactor = 1.0;
  context.textExtents(style, u"Cached text", 6, 0, mn2, mx2);
  context.textExtents(style, u"Cached", -1, 0, mn2, mx2);
  EXPECT_EQ(context.measures, 4);

  // Two threads measuring at once each fill their own cache.
  std::mutex lock;
  std::condition_variable announced;
  std::vector<std::uint32_t> ids;
  bool ready = false;
  GetThreadsCounter().increase();
  auto worker = [&] {
    {
      std::unique_lock<std::mutex> guard(lock);
      ids.push_back(QeCurrentThreadId());
      announced.notify_all();
      announced.wait(guard, [&] { return ready; });
    }
    QeGePoint3d a, b;
    for (int i = 0; i < 3; ++i) context.textExtents(styleOfSize(1.0), u"Threaded", -1, 0, a, b);
  };
  std::thread first(worker), second(worker);
  {
    std::unique_lock<std::mutex> guard(lock);
    announced.wait(guard, [&] { return ids.size() == 2; });
    textExtentsCacheThreadsStarted(2, ids.data());
    ready = true;
    announced.notify_all();
  }
  first.join();
  second.join();
  EXPECT_EQ(context.measures, 6);  // once per thread
  const QeGiTextExtentsKey threaded(styleOfSize(1.0), u"Threaded", -1, 0);
  ASSERT_NE(textExtentsCacheOfThread(ids[0]), textExtentsCacheOfThread(ids[1]));
  for (std::uint32_t id : ids) {
    const QeGiTextExtentsLru* own = textExtentsCacheOfThread(id);
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->contains(threaded));
  }
  textExtentsCacheThreadsEnded(2, ids.data());
  GetThreadsCounter().decrease();
}

TEST(TextExtentsCache, KeysEvictionAndThreadCaches) {
  QeGiTextStyle style = styleOfSize(1.0);
  // The hash reads eight characters; the comparison all of them.
  const QeGiTextExtentsKey a(style, u"ABCDEFGHxx", -1, 0), b(style, u"ABCDEFGHyy", -1, 0);
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a == QeGiTextExtentsKey(style, u"ABCDEFGHxxzz", 10, 0));

  // The style part takes the four numbers, the option and flag bits 0x01
  // to 0x100; the key adds strike-through, which changes the extents.
  QeGiTextStyle flagged = style;
  flagged.styleFlags = 0x0382;
  flagged.tracking = 1.5;
  const TextExtentsStyleKey part(flagged, 3);
  EXPECT_EQ(part.flags, 0x0182);
  EXPECT_EQ(part.option, 3);
  EXPECT_EQ(part.textSize, 1.0);
  EXPECT_EQ(part.tracking, 1.5);
  QeGiTextStyle plain = flagged, above = flagged;
  plain.styleFlags = 0x0182;
  above.styleFlags = 0x0582;
  EXPECT_TRUE(QeGiTextExtentsKey(plain, u"A", -1, 3) == QeGiTextExtentsKey(above, u"A", -1, 3));
  EXPECT_FALSE(QeGiTextExtentsKey(plain, u"A", -1, 3) == QeGiTextExtentsKey(flagged, u"A", -1, 3));
  EXPECT_FALSE(QeGiTextExtentsKey(plain, u"A", -1, 3) == QeGiTextExtentsKey(plain, u"A", -1, 4));
  const TextExtentsValue measured(QeGePoint3d(0, -1, 0), QeGePoint3d(2, 1, 0), QeGePoint3d(3, 0, 0));
  EXPECT_EQ(measured.minimum, QeGePoint3d(0, -1, 0));
  EXPECT_EQ(measured.maximum, QeGePoint3d(2, 1, 0));
  EXPECT_EQ(measured.endPoint, QeGePoint3d(3, 0, 0));

  QeGiTextExtentsLru lru(2000);
  auto key = [&](int i) { return QeGiTextExtentsKey(style, QeString::fromUtf8(std::to_string(i)).c_str(), -1, 0); };
  QeGiTextExtentsValue value;
  for (int i = 0; i < 2000; ++i) lru.insert(key(i), value);
  EXPECT_TRUE(lru.find(key(0), value));  // found again: now the most recent
  lru.insert(key(2000), value);
  EXPECT_EQ(lru.size(), 2000u);
  EXPECT_TRUE(lru.contains(key(0)));
  EXPECT_FALSE(lru.contains(key(1)));

  textExtentsCacheDestroy();
  textExtentsCacheCreate();
  const QeGiTextExtentsLru* single = textExtentsCacheSingle();
  const std::uint32_t started[] = {5, 9};
  textExtentsCacheThreadsStarted(2, started);
  EXPECT_EQ(textExtentsCacheOfThread(5), single);
  EXPECT_NE(textExtentsCacheOfThread(9), nullptr);
  EXPECT_NE(textExtentsCacheOfThread(9), single);
  EXPECT_EQ(textExtentsCacheOfThread(7), nullptr);
  textExtentsCacheThreadsEnded(2, started);
  EXPECT_EQ(textExtentsCacheOfThread(5), nullptr);
  textExtentsCacheThreadsStarted(1, started + 1);  // a recycled cache
  EXPECT_NE(textExtentsCacheOfThread(9), nullptr);
  textExtentsCacheDestroy();
}

TEST_F(DefaultContextTest, MissingCharactersComeFromAnotherFace) {
  auto font = trueTypeFont("DejaVu Sans");
  ASSERT_TRUE(font) << "DejaVu Sans is not installed";
  QeFontFaceMatch math;
  ASSERT_TRUE(qeFontFaceFind("DejaVu Math TeX Gyre", false, false, math) && math.exact)
      << "DejaVu Math TeX Gyre is not installed (fonts-dejavu-extra)";
  // A top parenthesis and a script capital A (beyond 16 bits) only the
  // mathematics face has.
  EXPECT_FALSE(font->hasCharacter(0x23DC));
  QeTextProperties props;
  const QeTrueTypeGlyph* glyph = font->buildGlyph(0x23DC, props);
  ASSERT_NE(glyph, nullptr);
  EXPECT_FALSE(glyph->vertices.empty());
  EXPECT_EQ(font->familyOfCharacter(0x23DC), QeString(u"DejaVu Math TeX Gyre"));

  FixedContext context(font);
  PlacedGeometry geometry;
  QeGePoint3d end;
  const char16_t pair[] = {0xD835, 0xDC9C, 0};
  context.drawTextWd(geometry, end, pair, -1, styleOfSize(1.0), 0);
  EXPECT_EQ(geometry.shells, 1);  // one glyph, not two halves
  const QeTrueTypeGlyph* script = font->buildGlyph(0x1D49C, props);
  ASSERT_NE(script, nullptr);
  EXPECT_NEAR(end.x, script->advance.x / font->getAbove(), 1e-9);
}

// A stand-in keeps the named face's widths: sized so that the named face's
// capital A is 1000 units, a character advances as far as in that face
// (its advance over its capital A, both per em of 2048), and the
// stand-in's own capital comes out at its share of that.
TEST_F(DefaultContextTest, StandInIsSizedByTheNamedFacesCapital) {
  struct Case {
    const char* named;
    char16_t code;
    double advance, capitalA;
  } cases[] = {
      {"Arial", u'0', 1139, 1466},           {"Arial", u'W', 1933, 1466},
      {"Times New Roman", u'0', 1024, 1387}, {"Times New Roman", u'M', 1821, 1387},
      {"Courier New", u'0', 1229, 1170},     {"Courier New", u'i', 1229, 1170},
  };
  QeTextProperties props;
  int checked = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    QeFontFaceMatch match;
    if (!qeFontFaceFind(c.named, false, false, match) || !match.exact) continue;
    ++checked;
    auto standIn = trueTypeFont(c.named);
    auto own = trueTypeFont(match.family.c_str());
    ASSERT_TRUE(standIn && own);
    EXPECT_NEAR(standIn->getAbove(), 1000.0, 1e-9);
    const QeTrueTypeGlyph* glyph = standIn->buildGlyph(c.code, props);
    ASSERT_TRUE(glyph);
    EXPECT_NEAR(glyph->advance.x, c.advance / c.capitalA * 1000.0, 1.0);
    const QeTrueTypeGlyph* a = standIn->buildGlyph(u'A', props);
    const QeTrueTypeGlyph* ownA = own->buildGlyph(u'A', props);
    ASSERT_TRUE(a && ownA);
    EXPECT_NEAR(ownA->extMax.y, 1000.0, 1e-6);
    EXPECT_NEAR(a->advance.x / ownA->advance.x, a->extMax.y / 1000.0, 1e-6);
  }
  if (checked == 0) GTEST_SKIP() << "no face with the metrics of these faces";
}

// Vertical TrueType text, in a context that centres it: the column starts a
// capital below the origin, each character is centred on it and steps down
// a capital. The default context leaves it as drawn.
TEST_F(DefaultContextTest, VerticalTrueTypeTextIsCentredOnItsColumn) {
  auto font = trueTypeFont("DejaVu Sans");
  ASSERT_TRUE(font) << "DejaVu Sans is not installed";
  class CentringContext : public FixedContext {
  public:
    using FixedContext::FixedContext;
    bool centerVerticalTrueType() const override { return true; }
  };
  QeGiTextStyle style = styleOfSize(2.0);
  style.styleFlags = QeGiTextStyle::kVertical;
  CentringContext centring(font);
  PlacedGeometry geometry;
  QeGePoint3d end;
  centring.drawTextWd(geometry, end, u"HI", -1, style, 0);
  EXPECT_EQ(geometry.shells, 2);
  EXPECT_NEAR(end.x, 0.0, 1e-9);
  EXPECT_NEAR(end.y, -6.0, 1e-9);
  double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
  for (const QeGePoint3d& p : geometry.points) {
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  }
  EXPECT_NEAR(maxY, 0.0, 1e-6);   // the H's top at the origin
  EXPECT_NEAR(minY, -4.0, 1e-6);  // the I's foot two capitals down
  EXPECT_NEAR((minX + maxX) / 2.0, 1.0, 0.05);  // centred on half a capital

  FixedContext plain(font);
  PlacedGeometry row;
  plain.drawTextWd(row, end, u"HI", -1, style, 0);
  EXPECT_GT(end.x, 1.0);
  EXPECT_NEAR(end.y, 0.0, 1e-9);
}

// A shape font without vertical forms in vertical text: each character
// hangs below the pen centred on it, one capital per step, not in a row.
TEST_F(DefaultContextTest, VerticalShapeTextWithoutVerticalFormsRunsDown) {
  // Above 10, no vertical forms; "B" an 8 by 10 box, 10 across.
  QeFontPtr font = loadShxFont(
      makeShapeFile("AutoCAD-86 shapes 1.1", {{0, "m", {10, 2, 0}}, {'B', "B", {0x80, 0xA4, 0x88, 0xAC, 2, 0xA0}}}));
  ASSERT_TRUE(font);
  ASSERT_FALSE(font->hasVerticalForms());
  FixedContext context(font);
  QeGiTextStyle style = styleOfSize(10.0);
  QeGePoint3d mn, mx, end;
  style.styleFlags = QeGiTextStyle::kVertical;
  context.textExtents(style, u"BB", -1, 0, mn, mx, &end);
  EXPECT_TRUE(end.isEqualTo(QeGePoint3d(0, -20, 0))) << end.x << " " << end.y;
  EXPECT_TRUE(mn.isEqualTo(QeGePoint3d(-5, -20, 0))) << mn.x << " " << mn.y;
  EXPECT_TRUE(mx.isEqualTo(QeGePoint3d(3, 0, 0))) << mx.x << " " << mx.y;
  // Horizontal text of the same font stays a row.
  style.styleFlags = 0;
  context.textExtents(style, u"BB", -1, 0, mn, mx, &end);
  EXPECT_TRUE(end.isEqualTo(QeGePoint3d(20, 0, 0)));
  EXPECT_TRUE(mx.isEqualTo(QeGePoint3d(18, 10, 0)));
}

// Text drawn into a conveyor: a shape font's strokes and circles carry the
// extrusion, placed along u and v; TrueType text arrives without one.
TEST_F(DefaultContextTest, ShapeTextIntoTheConveyorCarriesTheExtrusion) {
  class Recorder : public QeGiEmptyGeometry {
  public:
    std::vector<QeGePoint3d> points;
    int primitives = 0, extruded = 0, shells = 0;
    QeGeVector3d extrusion;
    void note(const QeGeVector3d* e) {
      ++primitives;
      if (e) ++extruded, extrusion = *e;
    }
    void polylineProc(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d*, const QeGeVector3d* e,
                      std::int32_t) override {
      note(e);
      points.insert(points.end(), p, p + n);
    }
    void circleProc(const QeGePoint3d&, double, const QeGeVector3d&, const QeGeVector3d* e) override { note(e); }
    void ellipArcProc(const QeGeEllipArc3d&, const QeGePoint3d*, std::int32_t, const QeGeVector3d* e) override {
      note(e);
    }
    void shellProc(std::int32_t, const QeGePoint3d*, std::int32_t, const std::int32_t*, const QeGiEdgeData*,
                   const QeGiFaceData* faces, const QeGiVertexData*) override {
      ++shells;
      if (faces && faces->normals) normal = faces->normals[0];
    }
    QeGeVector3d normal;
  };
  // Above 10; "A" a stroke 4 up; "O" a full circle of radius 5.
  QeFontPtr shapes = loadShxFont(makeShapeFile(
      "AutoCAD-86 shapes 1.1", {{0, "m", {10, 2, 0}}, {'A', "A", {0x44}}, {'O', "O", {10, 5, 0x00}}}));
  ASSERT_TRUE(shapes);
  FixedContext context(shapes);
  const QeGeVector3d thickness(0, 0, 5);
  // Height 20, twice as wide, from (100, 50): u and v carry both.
  const QeGePoint3d at(100, 50, 0);
  const QeGeVector3d u(40, 0, 0), v(0, 20, 0);
  Recorder recorder;
  context.drawText(recorder, at, u, v, u"AO", -1, false, styleOfSize(1.0), &thickness);
  EXPECT_EQ(recorder.primitives, 2);  // the circle is an ellipse under the width
  EXPECT_EQ(recorder.extruded, recorder.primitives);
  EXPECT_TRUE(recorder.extrusion.isEqualTo(thickness));
  ASSERT_EQ(recorder.points.size(), 2u);
  EXPECT_TRUE(recorder.points[0].isEqualTo(at));
  EXPECT_TRUE(recorder.points[1].isEqualTo(QeGePoint3d(100, 58, 0)));  // 4 of 10 units of a height of 20

  Recorder none;
  context.drawShape(none, at, u, v, 'A', styleOfSize(1.0), nullptr);
  EXPECT_EQ(none.primitives, 1);
  EXPECT_EQ(none.extruded, 0);

  auto font = trueTypeFont("DejaVu Sans");
  ASSERT_TRUE(font) << "DejaVu Sans is not installed";
  FixedContext trueType(font);
  Recorder filled;
  trueType.drawText(filled, at, u, v, u"AO", -1, false, styleOfSize(1.0), &thickness);
  EXPECT_EQ(filled.shells, 2);
  EXPECT_EQ(filled.extruded, 0);
  // The faces face out of the text's plane.
  EXPECT_TRUE(filled.normal.isParallelTo(QeGeVector3d(0, 0, 1)) && filled.normal.z > 0.0);
}

// A font that draws glyph indices gets the whole text shaped: each glyph
// drawn and measured in visual order, the pen moving by each advance.
TEST_F(DefaultContextTest, ShapedTextIsDrawnGlyphByGlyph) {
  QeSmartPtr<QeTrueTypeFontWin> font = QeTrueTypeFontWin::desc()->newInstance();
  QeFontDescriptor descriptor;
  descriptor.typeFace = QeString(u"DejaVu Sans");
  descriptor.flags = 178u << 8;  // Arabic
  ASSERT_EQ(font->initFromDescriptor(QeString(), descriptor), 0) << "DejaVu Sans is not installed";
  ASSERT_TRUE(font->usesGlyphIndices());
  const std::u16string text = u"\u0628\u0628\u0628";
  std::vector<std::uint16_t> glyphs;
  font->shapeText(text, glyphs, nullptr);
  ASSERT_EQ(glyphs.size(), 3u);
  QeTextProperties props;
  double width = 0.0;
  for (std::uint16_t g : glyphs) width += font->buildGlyph(QeTrueTypeFont::kGlyphCode + g, props)->advance.x;

  FixedContext context(font);
  PlacedGeometry geometry;
  QeGePoint3d end, mn, mx, measuredEnd;
  context.drawTextWd(geometry, end, text.c_str(), -1, styleOfSize(1.0), 0);
  EXPECT_EQ(geometry.shells, 3);
  EXPECT_NEAR(end.x, width / font->getAbove(), 1e-9);
  context.textExtents(styleOfSize(1.0), text.c_str(), -1, 0, mn, mx, &measuredEnd);
  EXPECT_TRUE(measuredEnd.isEqualTo(end));
  EXPECT_GT(mx.x, mn.x);
}

// A face that shapes but lacks the text's letters ("Arial" here is a face
// with no Arabic) draws them by character, borrowed from a face that has
// them, not as the shaper's missing glyph; Latin in the same font stays
// shaped.
TEST_F(DefaultContextTest, ShapedFontLacksTheLettersTheyComeFromALinkedFace) {
  QeSmartPtr<QeTrueTypeFontWin> font = QeTrueTypeFontWin::desc()->newInstance();
  QeFontDescriptor descriptor;
  descriptor.typeFace = QeString(u"Arial");
  descriptor.flags = 178u << 8;  // Arabic
  ASSERT_EQ(font->initFromDescriptor(QeString(), descriptor), 0) << "no face stands in for Arial";
  ASSERT_EQ(font->languageInfo(), 0x12u);
  ASSERT_FALSE(font->hasCharacter(0x0628));
  struct Case {
    std::u16string text;
    bool shaped;
  } cases[] = {{u"\u0628\u0627\u0628", false}, {u"Abc", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(font->shapesText(c.text), c.shaped);
    FixedContext context(font);
    ShellRecorder geometry;
    QeGePoint3d end, mn, mx, measuredEnd;
    context.drawTextWd(geometry, end, c.text.c_str(), -1, styleOfSize(1.0), 0);
    ASSERT_EQ(geometry.drawn.size(), 3u);
    // Two different letters, not the same missing-glyph box twice.
    EXPECT_NE(geometry.drawn[0].size(), geometry.drawn[1].size());
    context.textExtents(styleOfSize(1.0), c.text.c_str(), -1, 0, mn, mx, &measuredEnd);
    EXPECT_TRUE(measuredEnd.isEqualTo(end));
  }
  // The borrowed letters come from a face that has them.
  EXPECT_NE(font->familyOfCharacter(0x0628), QeString());
}

// A right-to-left font whose face cannot shape the text still shows it in
// the order it is read: its characters, borrowed where the face lacks them,
// drawn in visual order, brackets turned round and the number in its own
// order; and measured as drawn.
TEST_F(DefaultContextTest, UnshapedRightToLeftTextIsDrawnInVisualOrder) {
  QeSmartPtr<QeTrueTypeFontWin> font = QeTrueTypeFontWin::desc()->newInstance();
  QeFontDescriptor descriptor;
  descriptor.typeFace = QeString(u"Arial");
  descriptor.flags = 178u << 8;  // Arabic
  ASSERT_EQ(font->initFromDescriptor(QeString(), descriptor), 0) << "no face stands in for Arial";
  ASSERT_FALSE(font->hasCharacter(0x0628));
  struct Case {
    std::u16string text, seen;
  } cases[] = {
      {u"\u0628(\u0627) 12", u"12 (\u0627)\u0628"},
      {u"x \u0628\u0627", u"x \u0627\u0628"},
  };
  QeTextProperties props;
  props.textQuality = 50;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<int>(c.text.begin(), c.text.end())));
    FixedContext context(font);
    ShellRecorder geometry;
    QeGePoint3d end, mn, mx, measuredEnd;
    context.drawTextWd(geometry, end, c.text.c_str(), -1, styleOfSize(1.0), 0);
    std::vector<std::vector<QeGePoint3d>> expected;
    double width = 0.0;
    for (char16_t ch : c.seen) {
      const QeTrueTypeGlyph* g = font->buildGlyph(ch, props);
      ASSERT_TRUE(g);
      width += g->advance.x;
      if (!g->vertices.empty()) expected.push_back(g->vertices);
    }
    EXPECT_EQ(geometry.drawn, expected);
    EXPECT_NEAR(end.x, width / font->getAbove(), 1e-9);
    context.textExtents(styleOfSize(1.0), c.text.c_str(), -1, 0, mn, mx, &measuredEnd);
    EXPECT_TRUE(measuredEnd.isEqualTo(end));
  }
}

// Extents take TrueType text from its font's underline to its overline and
// from its start to where it ends; shape-font text and shapes count by what
// they draw.
TEST_F(DefaultContextTest, ExtentsMeasureTextByItsFontBox) {
  class Fonts : public QeGiConveyorContext {
  public:
    explicit Fonts(QeGiContext& gi) : m_gi(&gi) {}
    QeGiContext* giContext() const override { return m_gi; }
    const QeGiSubEntityTraitsData& effectiveTraits() const override { return m_traits; }

  private:
    QeGiContext* m_gi;
    QeGiSubEntityTraitsData m_traits;
  };
  auto font = trueTypeFont("DejaVu Sans");
  ASSERT_TRUE(font) << "DejaVu Sans is not installed";
  // Above 10; "A" a stroke 4 up and back.
  QeFontPtr shapes =
      loadShxFont(makeShapeFile("AutoCAD-86 shapes 1.1", {{0, "m", {10, 2, 0}}, {'A', "A", {0x44, 0x4C}}}));
  ASSERT_TRUE(shapes);
  FixedContext trueType(font), shx(shapes);
  const QeGiTextStyle style = styleOfSize(1.0);
  double under = 0.0, over = 0.0;
  ASSERT_TRUE(trueType.fontLinePositions(style, under, over));
  EXPECT_DOUBLE_EQ(under, font->underlinePosition(1.0));
  EXPECT_DOUBLE_EQ(over, font->overlinePosition(1.0));
  EXPECT_FALSE(shx.fontLinePositions(style, under, over));

  // Size 2 carried by u and v, as the vectorizer hands text on.
  const QeGePoint3d at(100, 50, 0);
  const QeGeVector3d u(2, 0, 0), v(0, 2, 0);
  auto measured = [&](QeGiContext& gi, const std::function<void(QeGiExtAccum&)>& draw, QeGeExtents3d& box) {
    Fonts context(gi);
    QeGiExtAccum acc;
    acc.setDrawContext(&context);
    draw(acc);
    return acc.getExtents(box);
  };
  auto text = [&](const char16_t* message) {
    return [&, message](QeGiExtAccum& acc) { acc.textProc(at, u, v, message, -1, false, style, nullptr); };
  };
  QeGePoint3d lo, hi, end;
  QeGeExtents3d box;

  trueType.textExtents(style, u"Ag", -1, 0, lo, hi, &end);
  ASSERT_TRUE(measured(trueType, text(u"Ag"), box));
  EXPECT_TRUE(box.minPoint().isEqualTo(QeGePoint3d(100, 50 + 2 * font->underlinePosition(1.0), 0)));
  EXPECT_TRUE(box.maxPoint().isEqualTo(QeGePoint3d(100 + 2 * end.x, 50 + 2 * font->overlinePosition(1.0), 0)));
  EXPECT_GT(box.maxPoint().y, 50 + 2 * hi.y);  // the font's ascent reaches above the capitals

  shx.textExtents(style, u"A", -1, 0, lo, hi, &end);
  ASSERT_TRUE(measured(shx, text(u"A"), box));
  EXPECT_TRUE(box.minPoint().isEqualTo(at + u * lo.x + v * lo.y));
  EXPECT_TRUE(box.maxPoint().isEqualTo(QeGePoint3d(100, 50.8, 0)));

  ASSERT_TRUE(measured(shx, [&](QeGiExtAccum& acc) { acc.shapeProc(at, u, v, 'A', style, nullptr); }, box));
  EXPECT_TRUE(box.minPoint().isEqualTo(at));
  EXPECT_TRUE(box.maxPoint().isEqualTo(QeGePoint3d(100, 50.8, 0)));

  // No characters, or a shape the file lacks: nothing.
  EXPECT_FALSE(measured(trueType, text(u""), box));
  EXPECT_FALSE(measured(shx, [&](QeGiExtAccum& acc) { acc.shapeProc(at, u, v, 'Z', style, nullptr); }, box));
}

namespace {

// Geometry that is its own traits: keeps the linetype and what each stroke
// was drawn with, and the styled texts handed to it.
class PatternedGeometry : public FontRecordingGeometry, public QeGiSubEntityTraits {
public:
  QeOpaqueId linetype;
  std::vector<bool> strokesPatterned;
  struct Styled {
    QeGePoint3d position;
    QeGeVector3d normal, direction;
    QeString text;
    std::int32_t length;
    bool raw;
    QeGiTextStyle style;
  };
  std::vector<Styled> styled;

  void setLineType(const QeOpaqueId& id) override { linetype = id; }
  QeOpaqueId lineType() const override { return linetype; }
  void polyline(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d* normal, std::int32_t marker) override {
    strokesPatterned.push_back(!linetype.isNull());
    FontRecordingGeometry::polyline(n, p, normal, marker);
  }
  void textStyled(const QeGePoint3d& position, const QeGeVector3d& normal, const QeGeVector3d& direction,
                  const QeString& text, std::int32_t length, bool raw, const QeGiTextStyle& style) override {
    styled.push_back({position, normal, direction, text, length, raw, style});
  }
};

}  // namespace

// Code holding only the interface draws text through whichever context it
// is given: the default context through the fonts, the dummy one nothing.
TEST_F(DefaultContextTest, TextIsDrawnThroughTheContextInterfaceAndNeverPatterned) {
  QeFontPtr shapes =
      loadShxFont(makeShapeFile("AutoCAD-86 shapes 1.1", {{0, "m", {10, 2, 0}}, {'A', "A", {0x44, 0x4C}}}));
  ASSERT_TRUE(shapes);
  FixedContext fixed(shapes);
  QeDbStub* const dashedStub = reinterpret_cast<QeDbStub*>(0x40);
  const QeOpaqueId dashed(dashedStub);
  struct Case {
    const char* name;
    const QeGiContext* context;
    std::size_t strokes;
  };
  const Case cases[] = {{"default context", &fixed, 1u}, {"dummy context", qegiDummyContext(), 0u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PatternedGeometry geometry;
    geometry.setLineType(dashed);
    QeGePoint3d end(7, 7, 7);
    c.context->drawTextWd(geometry, end, u"A", -1, styleOfSize(10.0), 0);
    EXPECT_EQ(geometry.polylines.size(), c.strokes);
    for (bool patterned : geometry.strokesPatterned) EXPECT_FALSE(patterned);
    // The linetype comes back once the text is drawn.
    EXPECT_EQ(geometry.linetype.stub(), dashedStub);
    c.context->drawShapeWd(geometry, end, 'A', styleOfSize(10.0));
    EXPECT_EQ(geometry.polylines.size(), 2 * c.strokes);
    if (c.strokes == 0) {
      EXPECT_TRUE(end.isEqualTo(QeGePoint3d(7, 7, 7)));
    }
  }
}

// A geometry that is its own draw object, of the regeneration type given.
class DrawObjectGeometry : public FontRecordingGeometry, public QeGiCommonDraw {
public:
  explicit DrawObjectGeometry(QeGiRegenType type, const QeGiContext* context = nullptr)
      : m_type(type), m_context(const_cast<QeGiContext*>(context)) {}
  QeGiGeometry* rawGeometry() const override { return const_cast<DrawObjectGeometry*>(this); }
  QeGiSubEntityTraits& subEntityTraits() const override { throw QeError(eQeNotImplementedYet); }
  QeGiContext* context() const override { return m_context; }
  bool regenAbort() const override { return false; }
  QeGiRegenType regenType() const override { return m_type; }

private:
  QeGiRegenType m_type;
  QeGiContext* m_context;
};

TEST_F(DefaultContextTest, TextMeasuredForExtentsIsDecoratedByItsStyle) {
  QeFontPtr shapes =
      loadShxFont(makeShapeFile("AutoCAD-86 shapes 1.1", {{0, "m", {10, 2, 0}}, {'A', "A", {0x44, 0x4C}}}));
  ASSERT_TRUE(shapes);
  FixedContext context(shapes);
  QeGiTextStyle style = styleOfSize(10.0);
  style.styleFlags = 0x8;  // underlined
  // Control codes decorate text, measured or not; text drawn raw, and a
  // shape measured for its extents, take the style's underline.
  const struct {
    const char* name;
    QeGiRegenType type;
    std::uint32_t flags;
    std::size_t strokes;
  } cases[] = {
      {"text drawn", kQeGiStandardDisplay, 0, 1},
      {"text measured", kQeGiForExtents, 0, 1},
      {"text drawn raw", kQeGiStandardDisplay, QeGiContext::kTextRaw, 2},
      {"a shape drawn", kQeGiStandardDisplay, QeGiContext::kTextShape, 1},
      {"a shape measured", kQeGiForExtents, QeGiContext::kTextShape, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DrawObjectGeometry geometry(c.type);
    QeGePoint3d end;
    context.drawTextWd(geometry, end, u"A", -1, style, c.flags);
    EXPECT_EQ(geometry.polylines.size(), c.strokes);
  }
}

// Measured text reaches as far as its decoration lines: each runs from
// 0.15 x above before the character to 0.15 x above before its advance,
// below, above or through the middle of the character.
TEST_F(DefaultContextTest, ShapeTextExtentsTakeEveryDecorationLine) {
  // Above 10, "B" one stroke 4 units right.
  QeFontPtr shapes =
      loadShxFont(makeShapeFile("AutoCAD-86 shapes 1.1", {{0, "m", {10, 2, 0}}, {'B', "B", {0x40}}}));
  ASSERT_TRUE(shapes);
  FixedContext context(shapes);
  const struct {
    const char16_t* text;
    std::uint32_t styleFlags, flags;
    QeGePoint3d min, max;
  } cases[] = {
      {u"B", 0, 0, {0, 0, 0}, {4, 0, 0}},
      {u"%%uB", 0, 0, {-1.5, -2, 0}, {4, 0, 0}},
      {u"%%oB", 0, 0, {-1.5, 0, 0}, {4, 12, 0}},
      {u"%%kB", 0, 0, {-1.5, 0, 0}, {4, 5, 0}},
      {u"B", 0x200, QeGiContext::kTextRaw, {-1.5, 0, 0}, {4, 5, 0}},
      // Not the struck text's measure from the cache.
      {u"B", 0, QeGiContext::kTextRaw, {0, 0, 0}, {4, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QeString(c.text).toUtf8() + " style flags " + std::to_string(c.styleFlags));
    QeGiTextStyle style = styleOfSize(10.0);
    style.styleFlags = c.styleFlags;
    QeGePoint3d mn, mx;
    context.textExtents(style, c.text, -1, c.flags, mn, mx);
    EXPECT_TRUE(mn.isEqualTo(c.min, QeGeTolerance(1e-9, 1e-9))) << mn.x << " " << mn.y;
    EXPECT_TRUE(mx.isEqualTo(c.max, QeGeTolerance(1e-9, 1e-9))) << mx.x << " " << mx.y;
  }
}

// Remembers the properties each character is drawn with.
class PropertiesFont : public QeFont {
public:
  PropertiesFont() { m_kind = 0; }
  int initialize(const std::vector<std::uint8_t>&) override { return 0; }
  int drawCharacter(std::uint16_t, QeGePoint2d& advance, QeGiGeometry*, const QeTextProperties& props) override {
    drawn.push_back(props);
    advance = QeGePoint2d(1.0, 0.0);
    return 0;
  }
  double getAbove() const override { return 1.0; }
  double getBelow() const override { return 0.0; }
  int getAvailableChars(std::vector<std::uint16_t>& codes) const override {
    codes = {'A'};
    return 1;
  }
  bool hasCharacter(std::uint16_t) const override { return true; }
  std::vector<QeTextProperties> drawn;
};

class QualityContext : public FixedContext {
public:
  QualityContext(QeFontPtr font, std::int32_t quality, bool draft)
      : FixedContext(font), m_quality(quality), m_draft(draft) {}
  std::int32_t textQuality() const override { return m_quality; }
  bool draftTextQuality() const override { return m_draft; }

private:
  std::int32_t m_quality;
  bool m_draft;
};

// Text quality and draft come from the context of the draw object the text
// is drawn on, not from the context laying it out; 50 and not draft without.
TEST_F(DefaultContextTest, TextQualityIsTheDrawObjectsContexts) {
  QeSmartPtr<PropertiesFont> font = QeRxObjectImpl<PropertiesFont>::createObject();
  const QualityContext layout(QeFontPtr(font.get()), 10, false);
  const QualityContext view(QeFontPtr(font.get()), 80, true);
  const QualityContext plainView(QeFontPtr(font.get()), 30, false);
  FontRecordingGeometry plain;
  DrawObjectGeometry noContext(kQeGiStandardDisplay);
  DrawObjectGeometry drafted(kQeGiStandardDisplay, &view);
  DrawObjectGeometry fine(kQeGiStandardDisplay, &plainView);
  const struct {
    const char* name;
    QeGiGeometry* geometry;
    std::int32_t quality;
    bool draft;
  } cases[] = {{"plain geometry", &plain, 50, false},
               {"draw object without a context", &noContext, 50, false},
               {"draw object of a draft view", &drafted, 80, true},
               {"draw object of a fine view", &fine, 30, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    font->drawn.clear();
    QeGePoint3d end;
    layout.drawTextWd(*c.geometry, end, u"AB", -1, styleOfSize(2.0), 0);
    ASSERT_EQ(font->drawn.size(), 2u);
    for (const QeTextProperties& p : font->drawn) {
      EXPECT_EQ(p.textQuality, c.quality);
      EXPECT_EQ(p.has(QeTextProperties::kDraftQuality), c.draft);
    }
  }
}

// Plain text: the default font at the height asked, along x on the xy
// plane, the whole string taken as it stands; width and slant not applied.
TEST_F(DefaultContextTest, SimpleTextIsStyledTextInTheDefaultFont) {
  QeGiDefaultContext context;
  const QeGiContext& asked = context;
  PatternedGeometry geometry;
  asked.drawTextSimple(geometry, QeGePoint3d(3, 4, 0), 2.5, 9.0, 0.5, QeString(u"%%c12"));
  ASSERT_EQ(geometry.styled.size(), 1u);
  const PatternedGeometry::Styled& s = geometry.styled[0];
  EXPECT_TRUE(s.position.isEqualTo(QeGePoint3d(3, 4, 0)));
  EXPECT_TRUE(s.normal.isEqualTo(QeGeVector3d(0, 0, 1)));
  EXPECT_TRUE(s.direction.isEqualTo(QeGeVector3d(1, 0, 0)));
  EXPECT_EQ(s.text, QeString(u"%%c12"));
  EXPECT_EQ(s.length, -1);
  EXPECT_TRUE(s.raw);
  EXPECT_DOUBLE_EQ(s.style.textSize, 2.5);
  EXPECT_DOUBLE_EQ(s.style.widthFactor, 1.0);
  EXPECT_DOUBLE_EQ(s.style.obliquingAngle, 0.0);
  // The font is resolved already: nothing is searched for again.
  EXPECT_TRUE(s.style.fontsLoaded());
  QeRxObjectPtr services = GetRootDictionary()->objectByKey(QeString(kQeFontServicesKey));
  auto* fonts = dynamic_cast<QeDbFontServices*>(services.get());
  ASSERT_NE(fonts, nullptr);
  EXPECT_EQ(s.style.loadedFont.get(), static_cast<QeRxObject*>(fonts->defaultFont().get()));
  QeGiTextStyle fresh;
  EXPECT_EQ(fresh.mainFont().get(), static_cast<QeRxObject*>(fonts->defaultFont().get()));

  PatternedGeometry none;
  qegiDummyContext()->drawTextSimple(none, QeGePoint3d(), 1.0, 1.0, 0.0, QeString(u"x"));
  EXPECT_TRUE(none.styled.empty());
}

// A style named after a TrueType face but still flagged a shape font (its
// fonts not yet resolved) is drawn as what its font is: filled glyphs.
TEST_F(DefaultContextTest, TextOfAnUnresolvedStyleIsDrawnAsItsFontIs) {
  auto font = trueTypeFont("DejaVu Sans");
  ASSERT_TRUE(font) << "DejaVu Sans is not installed";
  class Context : public QeGiConveyorContext {
  public:
    explicit Context(QeFontPtr font) : fonts(font) {}
    QeGiContext* giContext() const override { return const_cast<FixedContext*>(&fonts); }
    const QeGiSubEntityTraitsData& effectiveTraits() const override { return data; }
    QeGiSubEntityTraitsData* heldTraits() const override { return const_cast<QeGiSubEntityTraitsData*>(&data); }
    FixedContext fonts;
    QeGiSubEntityTraitsData data;
  } context(font);
  // Keeps the fill each filled figure came with.
  class Fills : public QeGiGeometrySimplifier {
  public:
    explicit Fills(const QeGiSubEntityTraitsData& data) : m_data(data) {}
    void shellFacesOut(std::int32_t, const std::int32_t*, const QeGiEdgeData*, const QeGiFaceData*) override {
      fills.push_back(m_data.fillType);
    }
    void shellEdgesOut(std::int32_t, const std::int32_t*, const QeGiEdgeData*, const QeGiFaceData*) override {
      ++outlines;
    }
    int outlines = 0;
    std::vector<std::int32_t> fills;

  private:
    const QeGiSubEntityTraitsData& m_data;
  } out(context.data);
  out.setDrawContext(&context);
  out.setDeviation(std::vector<double>(5, 0.01));
  context.data.fillType = kQeGiFillNever;
  QeGiTextStyle style = styleOfSize(1.0);
  style.setFileName(QeString(u"DejaVuSans.ttf"));
  out.textProc(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), u"O", 1, false, style);
  ASSERT_FALSE(out.fills.empty()) << out.outlines << " outlines";
  for (std::int32_t fill : out.fills) EXPECT_EQ(fill, kQeGiFillAlways);
  EXPECT_EQ(context.data.fillType, kQeGiFillNever);
}
