// Multiline text: the column and attachment setters, database defaults,
// mirroring, per-scale data, and the frame used for extents and drawing.

#include <cmath>

#include "database/layouts/QeDbAnnotationScales.h"
#include "database/layouts/QeDbAnnotativeObjectPE.h"
#include "database/layouts/QeDbLayoutsModule.h"
#include "database/layouts/QeDbObjectContextPE.h"
#include "database/text/QeDbMTextContext.h"
#include "geometry/QeGeExtents3d.h"
#include "geometry/QeGePlane.h"
#include "tests/database/layouts/LayoutsDrawSupport.h"
#include "database/entities/QeGiWorldDrawImpl.h"
#include "graphics/gi/QeGiBackground.h"
#include "tests/database/text/MTextTestSupport.h"

namespace {
constexpr double kTol = 1e-9;

class MTextLayoutTest : public MTextTest {
protected:
  void SetUp() override {
    MTextTest::SetUp();
    qedbLayoutsInitClasses();
    qedbAnnotativeInitClasses();
    qedbCreateDefaultScaleList(db.get());
  }
  QeDbObjectContext* scale(const char16_t* name) {
    return db->objectContextManager()->contextCollection(QeString(kQeDbAnnotationScales))->contextByName(QeString(name)).get();
  }
};
}  // namespace

TEST_F(MTextLayoutTest, SettersCheckTheirRanges) {
  QeDbMTextPtr m = addMText(u"abc");
  struct Case {
    const char* what;
    std::function<void()> call;
    int error;
  };
  const Case cases[] = {
      {"spacing 0.25", [&] { m->setLineSpacingFactor(0.25); }, 0},
      {"spacing 4", [&] { m->setLineSpacingFactor(4.0); }, 0},
      {"spacing 0.2499", [&] { m->setLineSpacingFactor(0.2499); }, eQeInvalidInput},
      {"spacing 4.01", [&] { m->setLineSpacingFactor(4.01); }, eQeInvalidInput},
      {"flow 3", [&] { m->setFlowDirection(3); }, 0},
      {"flow 2", [&] { m->setFlowDirection(2); }, eQeInvalidInput},
      {"count without columns", [&] { m->setColumnCount(2); }, eQeNotApplicable},
      {"reversed without columns", [&] { m->setColumnFlowReversed(true); }, eQeNotApplicable},
      {"static 101", [&] { m->setStaticColumns(10, 1, 101); }, eQeInvalidInput},
      {"static 3", [&] { m->setStaticColumns(10, 1, 3); }, 0},
      {"height on static", [&] { m->setColumnHeight(0, 5); }, eQeNotApplicable},
      {"dynamic", [&] { m->setDynamicColumns(10, 1, false); }, 0},
      {"negative height", [&] { m->setColumnHeight(0, -1); }, eQeInvalidInput},
      {"height", [&] { m->setColumnHeight(1, 5); }, 0},
      {"horizontal mode 3", [&] { m->setHorizontalMode(3); }, eQeNotApplicable},
  };
  for (const Case& c : cases) EXPECT_EQ(errorOf(c.call), c.error) << c.what;
  EXPECT_EQ(m->lineSpacingFactor(), 4.0);
  EXPECT_EQ(m->flowDirection(), 3);
  EXPECT_EQ(m->columnType(), QeDbMTextColumns::kDynamic);
  EXPECT_EQ(m->columnCount(), 3);
  EXPECT_EQ(m->columnHeight(1), 5.0);
  m->setWidth(1e-11);
  EXPECT_EQ(m->width(), 0.0);
  m->setWidth(-3);
  EXPECT_EQ(m->width(), 0.0);
  EXPECT_EQ(m->setContents(QeString(u"four")), 4);
}

TEST_F(MTextLayoutTest, ChangingTheAttachmentKeepsTheTextInPlace) {
  QeDbMTextPtr m = addMText(u"x");
  m->setWidth(10);
  m->setHeight(4);
  m->setTextHeight(1);
  EXPECT_EQ(m->setAttachmentMovingLocation(9), 0);
  EXPECT_EQ(m->attachment(), 9);
  EXPECT_TRUE(m->location().isEqualTo(QeGePoint3d(10, -4, 0)));
  EXPECT_EQ(m->setAttachmentMovingLocation(5), 0);
  EXPECT_TRUE(m->location().isEqualTo(QeGePoint3d(5, -2, 0)));
  EXPECT_EQ(m->setAttachmentMovingLocation(10), eQeInvalidInput);
  EXPECT_EQ(m->attachment(), 5);

  // Text that runs down: the defined height lies across, and the rows are
  // those of the measured height.
  QeDbMTextPtr down = addMText(u"xy");
  down->setWidth(4);
  down->setHeight(10);
  down->setTextHeight(1);
  down->setFlowDirection(3);
  EXPECT_EQ(down->setAttachmentMovingLocation(3), 0);
  EXPECT_TRUE(down->location().isEqualTo(QeGePoint3d(10, 0, 0))) << down->location().x;
  const double measured = down->measuredHeight();
  ASSERT_GT(measured, 0.0);
  EXPECT_EQ(down->setAttachmentMovingLocation(9), 0);
  EXPECT_TRUE(down->location().isEqualTo(QeGePoint3d(10, -measured, 0))) << down->location().y;

  // Two static columns of 10 with a gutter of 2: the box is the laid-out
  // width across both, 22, not the frame's 10.
  QeDbMTextPtr columns = addMText(u"x");
  columns->setWidth(10);
  columns->setHeight(4);
  columns->setTextHeight(1);
  columns->setStaticColumns(10, 2, 2);
  ASSERT_NEAR(columns->measuredWidth(), 22.0, 1e-9);
  EXPECT_EQ(columns->setAttachmentMovingLocation(3), 0);
  EXPECT_TRUE(columns->location().isEqualTo(QeGePoint3d(22, 0, 0))) << columns->location().x;
}

// A new text closed without a style takes the drawing's current one; a
// text with a style, or one closed while the drawing loads, keeps its own.
TEST_F(MTextLayoutTest, ANewTextWithoutAStyleTakesTheCurrentOneWhenClosed) {
  db->setTEXTSTYLE(notes);
  const struct {
    const char* what;
    bool styled, loading;
    QeDbObjectId expected;
  } cases[] = {
      {"without a style", false, false, notes},
      {"with a style", true, false, standard},
      {"while loading", false, true, QeDbObjectId()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QeDbMTextPtr m = addMText(u"x");
    if (c.styled)
      m->setTextStyle(standard);
    m->mtextImpl()->m_textStyle = c.styled ? standard : QeDbObjectId();
    db->setBeingLoaded(c.loading);
    m->onClose();
    db->setBeingLoaded(false);
    EXPECT_EQ(m->mtextImpl()->m_textStyle, c.expected);
  }
}

TEST_F(MTextLayoutTest, DatabaseDefaultsTakeTheStyleAndTheTextSize) {
  QeDbMTextPtr m = addMText(u"x");
  db->setTEXTSTYLE(notes);
  db->setTEXTSIZE(7.0);
  m->applyDatabaseDefaults(db.get());
  EXPECT_EQ(m->textHeight(), 7.0);
  EXPECT_EQ(m->textStyle(), notes);

  // A text outside any drawing takes the drawing of its defaults, or of the
  // style it is given, so that it measures with that drawing's fonts.
  QeDbMTextPtr loose = QeDbMText::createObject();
  loose->applyDatabaseDefaults(db.get());
  EXPECT_EQ(loose->database(), db.get());
  QeDbMTextPtr styled = QeDbMText::createObject();
  styled->setTextStyle(notes);
  EXPECT_EQ(styled->database(), db.get());
  EXPECT_TRUE(styled->objectId().isNull());
}

TEST_F(MTextLayoutTest, MirroredTextStaysReadableUnlessMirrtextIsOn) {
  const QeGeMatrix3d mirror = QeGeMatrix3d::mirroring(QeGePlane(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 0, 0)));
  struct Case {
    bool mirrtext;
    int attachment;
    QeGeVector3d direction, normal;
  };
  const Case cases[] = {
      {false, 3, {1, 0, 0}, {0, 0, 1}},
      {true, 1, {-1, 0, 0}, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    db->setMIRRTEXT(c.mirrtext);
    QeDbMTextPtr m = addMText(u"x");
    m->setTextHeight(1);
    EXPECT_EQ(m->transformBy(mirror), 0);
    EXPECT_EQ(m->attachment(), c.attachment) << c.mirrtext;
    EXPECT_TRUE(m->direction().isEqualTo(c.direction)) << c.mirrtext;
    EXPECT_TRUE(m->normal().isEqualTo(c.normal)) << c.mirrtext;
  }
  // Mirrored about a horizontal line the text keeps its direction and its
  // top row becomes the bottom one.
  db->setMIRRTEXT(false);
  QeDbMTextPtr m = addMText(u"x");
  m->setTextHeight(1);
  m->transformBy(QeGeMatrix3d::mirroring(QeGePlane(QeGePoint3d(0, 0, 0), QeGeVector3d(0, 1, 0))));
  EXPECT_EQ(m->attachment(), 7);
  EXPECT_TRUE(m->direction().isEqualTo(QeGeVector3d(1, 0, 0)));
}

TEST_F(MTextLayoutTest, PerScaleDataAnswersWhenItIsNotTheDefault) {
  QeDbMTextPtr m = addMText(u"x");
  m->setLocation(QeGePoint3d(1, 2, 3));
  m->setWidth(7);
  QeSmartPtr<QeDbAnnotativeObjectPE> annotative = QeSmartPtr<QeDbAnnotativeObjectPE>::cast(m.get());
  ASSERT_TRUE(annotative);
  db->setCannoscaleObject(scale(u"1:1"));
  ASSERT_EQ(annotative->setAnnotative(m.get(), true), 0);
  EXPECT_TRUE(m->isAnnotative());
  QeDbObjectContextPEPtr pe = qedbObjectContextPE(m.get());
  ASSERT_EQ(pe->addContext(m.get(), scale(u"1:2")), 0);
  auto* half = static_cast<QeDbMTextObjectContextData*>(pe->contextData(m.get(), scale(u"1:2")).get());
  half->setLocation(QeGePoint3d(100, 100, 0));
  half->setDirection(QeGeVector3d(0, 1, 0));
  half->setAttachment(5);

  // 1:1 current: its data is the default, so the text's own values.
  EXPECT_TRUE(m->location().isEqualTo(QeGePoint3d(1, 2, 3)));
  db->setCannoscaleObject(scale(u"1:2"));
  EXPECT_TRUE(m->location().isEqualTo(QeGePoint3d(100, 100, 0)));
  EXPECT_TRUE(m->direction().isEqualTo(QeGeVector3d(0, 1, 0)));
  EXPECT_EQ(m->attachment(), 5);
  EXPECT_EQ(m->width(), 14.0);  // the width at half the scale
  // A non-default scale takes the value alone; the default one shares it.
  m->setLocation(QeGePoint3d(5, 5, 5));
  EXPECT_TRUE(half->location().isEqualTo(QeGePoint3d(5, 5, 5)));
  EXPECT_TRUE(m->mtextImpl()->location.isEqualTo(QeGePoint3d(1, 2, 3)));
  ASSERT_EQ(pe->setDefaultContext(m.get(), scale(u"1:2")), 0);
  EXPECT_TRUE(m->location().isEqualTo(QeGePoint3d(1, 2, 3)));
  m->setAttachment(9);
  EXPECT_EQ(half->attachment(), 9);
  EXPECT_EQ(m->attachment(), 9);

  // Off: every scale's data goes, its objects erased.
  ASSERT_EQ(annotative->setAnnotative(m.get(), false), 0);
  EXPECT_FALSE(m->isAnnotative());
  EXPECT_FALSE(m->currentContextData());
}

// A scale's data put on the text: placement and columns from the data, the
// character height carried from the scale held to the one applied; data of
// another kind refused.
TEST_F(MTextLayoutTest, AppliedScaleDataPlacesTheTextAndCarriesItsHeight) {
  QeDbMTextPtr m = addMText(u"x");
  m->setTextHeight(2);
  db->setCannoscaleObject(scale(u"1:1"));
  QeSmartPtr<QeDbAnnotativeObjectPE> annotative = QeSmartPtr<QeDbAnnotativeObjectPE>::cast(m.get());
  ASSERT_TRUE(annotative);
  ASSERT_EQ(annotative->setAnnotative(m.get(), true), 0);
  QeDbObjectContextPEPtr pe = qedbObjectContextPE(m.get());
  ASSERT_EQ(pe->addContext(m.get(), scale(u"1:2")), 0);
  const auto whole = pe->contextData(m.get(), scale(u"1:1"));
  const auto halfData = pe->contextData(m.get(), scale(u"1:2"));
  auto* half = static_cast<QeDbMTextObjectContextData*>(halfData.get());
  half->setLocation(QeGePoint3d(100, 100, 0));
  half->setAttachment(5);
  half->setColumnType(1);
  half->setColumnCount(2);
  half->setColumnWidth(3);
  half->setColumnHeights({4, 5});
  QeDbMTextImpl* impl = m->mtextImpl();
  impl->applyContextData(half, whole.get());
  EXPECT_NEAR(impl->textHeight, 4.0, 1e-12);  // twice as large at half the scale
  EXPECT_TRUE(impl->location.isEqualTo(QeGePoint3d(100, 100, 0)));
  EXPECT_EQ(impl->attachment, 5);
  EXPECT_EQ(impl->m_columnCount, 2);
  EXPECT_EQ(impl->m_columnWidth, 3.0);
  ASSERT_EQ(impl->m_columnHeights.length(), 2u);
  EXPECT_EQ(impl->m_columnHeights[1], 5.0);
  // Without the data held the height stays.
  impl->applyContextData(whole.get(), nullptr);
  EXPECT_NEAR(impl->textHeight, 4.0, 1e-12);
  const auto code = [&](auto&& call) {
    try {
      call();
    } catch (const QeError& error) {
      return static_cast<int>(error.code());
    }
    return 0;
  };
  EXPECT_EQ(code([&] { impl->applyContextData(nullptr, nullptr); }), 63);
  EXPECT_EQ(code([&] { impl->applyContextData(half, nullptr); }), 0);
}

TEST_F(MTextLayoutTest, FrameIsTheLaidOutSize) {
  QeDbMTextPtr m = addMText(u"abcd\\Pef");
  m->setTextHeight(2);
  QeGeExtents3d extents;
  ASSERT_EQ(m->geomExtentsImpl(extents), 0);
  // Four characters of one text height; two lines at 5/3 pitch.
  EXPECT_NEAR(extents.minPoint().x, 0.0, kTol);
  EXPECT_NEAR(extents.maxPoint().x, 8.0, kTol);
  EXPECT_NEAR(extents.maxPoint().y, 0.0, kTol);
  EXPECT_NEAR(extents.minPoint().y, -(2.0 + 2.0 * 5.0 / 3.0), kTol);

  // A size the file recorded does not stand in for the layout.
  m->mtextImpl()->actualWidth = 3;
  m->mtextImpl()->actualHeight = 1;
  m->setAttachment(9);
  m->setLocation(QeGePoint3d(10, 10, 0));
  ASSERT_EQ(m->geomExtentsImpl(extents), 0);
  EXPECT_TRUE(extents.minPoint().isEqualTo(QeGePoint3d(2, 10, 0)));
  EXPECT_TRUE(extents.maxPoint().isEqualTo(QeGePoint3d(10, 10 + 2.0 + 2.0 * 5.0 / 3.0, 0)));
}

TEST_F(MTextLayoutTest, DrawingGivesOneTextPerLineAndTheBackgroundFill) {
  QeDbMTextPtr m = addMText(u"ab\\P{\\C1;cd}");
  m->setTextHeight(1);
  RecordingWorldDraw draw;
  EXPECT_TRUE(m->drawWorldImpl(&draw));
  ASSERT_EQ(draw.geom.texts.size(), 2u);
  EXPECT_EQ(draw.geom.texts[0].text, QeString(u"ab"));
  EXPECT_EQ(draw.geom.texts[1].text, QeString(u"cd"));
  EXPECT_NEAR(draw.geom.texts[0].position.y, -1.0, kTol);
  EXPECT_LT(draw.geom.texts[1].position.y, draw.geom.texts[0].position.y);
  EXPECT_TRUE(draw.geom.polygons.empty());

  m->setBackgroundFill(true);
  RecordingWorldDraw filled;
  m->drawWorldImpl(&filled);
  ASSERT_EQ(filled.geom.polygons.size(), 1u);
  EXPECT_EQ(filled.geom.polygons[0].fillType, 1);

  // The drawing's background colour, where the context tells one (else the
  // paper's white), marked as the background's; the draw flags are given
  // back.
  class Behind : public QeGiContextForDbDatabase, public QeGiBackgroundColor {
  public:
    std::uint32_t backgroundColor() const override { return 0x00302010; }  // 0x00BBGGRR
  } behind;
  behind.setDatabase(db.get());
  QeCmColor red;
  red.setColorIndex(1);
  m->setBackgroundFillColor(red);
  m->setUseBackgroundColor(true);
  const struct {
    QeGiContext* context;
    std::uint8_t r, g, b;
  } cases[] = {{&behind, 0x10, 0x20, 0x30}, {nullptr, 0xFF, 0xFF, 0xFF}};
  for (const auto& c : cases) {
    RecordingWorldDraw shown;
    shown.ctx = c.context;
    shown.traits.flags = 0x4;
    QeEntityColor entity;
    entity.setRgb(1, 2, 3);
    shown.traits.setTrueColor(entity);
    m->drawWorldImpl(&shown);
    ASSERT_EQ(shown.geom.polygons.size(), 1u);
    const RecordedPolygon& fill = shown.geom.polygons[0];
    EXPECT_EQ(fill.color.colorMethod(), QeEntityColor::kByColor);
    EXPECT_EQ(fill.color.red(), c.r);
    EXPECT_EQ(fill.color.green(), c.g);
    EXPECT_EQ(fill.color.blue(), c.b);
    EXPECT_EQ(fill.drawFlags, 0x10004u);
    EXPECT_EQ(shown.traits.flags, 0x4u);
  }

  // Dynamic columns of stored heights: each column's fill is as high as the
  // height stored for it, a stored 0 included (the margin alone is left).
  QeDbMTextPtr columns = addMText(u"a\\Pb\\Pc\\Pd\\Pe");
  columns->setTextHeight(1);
  columns->setBackgroundFill(true);
  QeDbMTextImpl* impl = columns->mtextImpl();
  impl->m_columnType = 2;
  impl->m_columnAutoHeight = false;
  impl->m_columnWidth = 5;
  impl->m_columnGutter = 1;
  impl->m_columnCount = 3;
  for (double height : {2.0, 0.0, 2.0})
    impl->m_columnHeights.append(height);
  RecordingWorldDraw dynamic;
  columns->drawWorldImpl(&dynamic);
  std::vector<double> heights;
  for (const RecordedPolygon& fill : dynamic.geom.polygons)
    heights.push_back(std::round((fill.points[0].y - fill.points[1].y) * 1000) / 1000);
  const double margin = 2 * (impl->m_backgroundScale - 1);
  ASSERT_GE(heights.size(), 2u);
  EXPECT_EQ(heights[0], 2 + margin);
  EXPECT_EQ(heights[1], margin);
}
