// Multiline text drawn: grey boxes behind field texts, the per-viewport
// draw of an annotative text at the viewport's scale, the transform of
// each scale's placement, and the fragments enumerated for a caller.

#include "database/entities/QeGiHostSettings.h"
#include "database/layouts/QeDbAnnotationScales.h"
#include "database/layouts/QeDbAnnotativeObjectPE.h"
#include "database/layouts/QeDbLayoutsModule.h"
#include "database/layouts/QeDbObjectContextPE.h"
#include "database/layouts/QeDbViewport.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/text/QeDbMTextContext.h"
#include "database/text/fields/QeDbField.h"
#include "database/text/fields/QeFieldEngine.h"
#include "geometry/QeGePlane.h"
#include "tests/database/entities/BlockReferenceDrawSupport.h"
#include "tests/database/layouts/LayoutsDrawSupport.h"
#include "tests/database/text/MTextTestSupport.h"

#include <set>
#include <string>

namespace
{
constexpr double kTol = 1e-9;

// The host's FIELDDISPLAY as a test sets it.
class FieldDisplay : public QeGiHostSettings
{
public:
  std::int32_t shown = 1;
  bool value(QeDbHostAppServices*, const char16_t* name, std::int32_t& out) const override
  {
    if (std::u16string_view(name) != u"FIELDDISPLAY")
      return false;
    out = shown;
    return true;
  }
};

class MTextDrawTest : public MTextTest
{
protected:
  void SetUp() override
  {
    MTextTest::SetUp();
    qedbLayoutsInitClasses();
    qedbAnnotativeInitClasses();
    qedbCreateDefaultScaleList(db.get());
    if (!QeDbField::desc())
    {
      qeFieldsInitClasses();
      startedFields = true;
    }
    qeGiSetHostSettings(&display);
  }
  void TearDown() override
  {
    qeGiSetHostSettings(nullptr);
    MTextTest::TearDown();
    if (startedFields)
      qeFieldsUninitClasses();
  }
  QeDbObjectContext* scale(const char16_t* name)
  {
    return db->objectContextManager()
        ->contextCollection(QeString(kQeDbAnnotationScales))
        ->contextByName(QeString(name))
        .get();
  }
  // An annotative text at 1:1 (the default) with data for 1:2.
  QeDbMTextPtr annotative(const char16_t* contents)
  {
    QeDbMTextPtr m = addMText(contents);
    m->setTextHeight(1.0);
    db->setCannoscaleObject(scale(u"1:1"));
    QeSmartPtr<QeDbAnnotativeObjectPE> pe = QeSmartPtr<QeDbAnnotativeObjectPE>::cast(m.get());
    EXPECT_TRUE(pe && pe->setAnnotative(m.get(), true) == 0);
    EXPECT_EQ(qedbObjectContextPE(m.get())->addContext(m.get(), scale(u"1:2")), 0);
    return m;
  }

  FieldDisplay display;
  bool startedFields = false;
};
} // namespace

TEST_F(MTextDrawTest, FieldTextsGetGreyBoxesOnlyWhenTheHostShowsFields)
{
  QeDbMTextPtr m = addMText(u"x");
  m->setTextHeight(1.0);
  QeDbFieldPtr text = QeDbField::createObject();
  db->addObject(text.get());
  QeDbFieldPtr a = QeDbField::createObject();
  QeDbFieldPtr b = QeDbField::createObject();
  std::vector<QeDbField*> children{a.get(), b.get()};
  text->setFieldCode(u"Sheet %<\\_FldIdx 0>% of %<\\_FldIdx 1>%", FieldCodeFlags::kFcCompositeText, &children);
  a->setFieldCode(u"\\AcVar Sheet");
  b->setFieldCode(u"\\AcVar Sheets");
  QeFieldValue one(u"1"), twelve(u"12");
  a->setEvaluationResult(&one, QeString(), 2, 0, QeString());
  b->setEvaluationResult(&twelve, QeString(), 2, 0, QeString());
  m->setField(QeString(u"TEXT"), text.get());
  ASSERT_FALSE(m->getFieldId(QeString(u"TEXT")).isNull());

  struct Case
  {
    std::int32_t display;
    QeGiRegenType regen;
    size_t boxes;
  } cases[] = {
      {1, kQeGiStandardDisplay, 2},
      {0, kQeGiStandardDisplay, 0},
      {1, kQeGiForExtents, 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::to_string(c.display) + " " + std::to_string(int(c.regen)));
    display.shown = c.display;
    RecordingWorldDraw draw;
    draw.regen = c.regen;
    EXPECT_TRUE(m->drawWorldImpl(&draw));
    ASSERT_EQ(draw.geom.polygons.size(), c.boxes);
    std::string drawn;
    for (const RecordedText& t : draw.geom.texts)
      drawn += t.text.toUtf8() + "|";
    EXPECT_EQ(drawn, "Sheet |1| of |12|");
    for (const RecordedPolygon& box : draw.geom.polygons)
    {
      EXPECT_EQ(box.fillType, kQeGiFillAlways);
      EXPECT_TRUE(box.trueColor);
      // The box stands behind its text: from the text's start, a text
      // height or so high.
      EXPECT_GT(box.points[1].y - box.points[0].y, 0.9);
    }
  }
  // The boxes stand behind "1" and "12", in the order of the texts.
  display.shown = 1;
  RecordingWorldDraw draw;
  m->drawWorldImpl(&draw);
  ASSERT_EQ(draw.geom.polygons.size(), 2u);
  EXPECT_NEAR(draw.geom.polygons[0].points[0].x, draw.geom.texts[1].position.x, kTol);
  EXPECT_NEAR(draw.geom.polygons[1].points[0].x, draw.geom.texts[3].position.x, kTol);
}

TEST_F(MTextDrawTest, AnnotativeTextIsDrawnPerViewportAtTheViewportsScale)
{
  QeDbMTextPtr m = annotative(u"AB");
  RecordingWorldDraw world;
  EXPECT_FALSE(m->drawWorldImpl(&world));
  EXPECT_TRUE(world.geom.texts.empty());
  world.regen = kQeGiForExtents;
  EXPECT_TRUE(m->drawWorldImpl(&world));

  double heights[2] = {0.0, 0.0};
  const char16_t* scales[2] = {u"1:1", u"1:2"};
  for (int i = 0; i < 2; ++i)
  {
    db->setCannoscaleObject(scale(scales[i]));
    BlkViewportRecorder viewport;
    viewport.db = db.get();
    m->drawViewportImpl(&viewport);
    ASSERT_EQ(viewport.texts.size(), 1u);
    heights[i] = viewport.texts[0].style.textSize;
  }
  EXPECT_NEAR(heights[0], 1.0, kTol);
  EXPECT_NEAR(heights[1] / heights[0], 2.0, kTol);
}

// The fill behind a text drawn at a scale whose data has columns of its own
// follows those columns, not the text's single one.
TEST_F(MTextDrawTest, TheBackgroundFollowsTheColumnsOfTheScaleDrawn)
{
  QeDbMTextPtr m = annotative(u"a\\Pb\\Pc");
  m->setBackgroundFill(true);
  const auto data = qedbObjectContextPE(m.get())->contextData(m.get(), scale(u"1:2"));
  auto* half = static_cast<QeDbMTextObjectContextData*>(data.get());
  ASSERT_TRUE(half);
  half->setColumnType(1);
  half->setColumnCount(3);
  half->setColumnWidth(2);
  struct Fills : BlkViewportRecorder
  {
    void polygon(std::int32_t, const QeGePoint3d*) override { ++count; }
    int count = 0;
  };
  const struct
  {
    const char16_t* scale;
    bool columns;
  } cases[] = {{u"1:1", false}, {u"1:2", true}};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(QeString(c.scale).toUtf8());
    db->setCannoscaleObject(scale(c.scale));
    Fills viewport;
    viewport.db = db.get();
    m->drawViewportImpl(&viewport);
    if (c.columns)
      EXPECT_GT(viewport.count, 1);
    else
      EXPECT_EQ(viewport.count, 1);
  }
}

// On a sheet each layout viewport shows the text at its own annotation
// scale, whatever the drawing's current one; a scale the text has no data
// for shows nothing while ANNOALLVISIBLE is off.
TEST_F(MTextDrawTest, ALayoutViewportDrawsTheTextAtItsOwnScale)
{
  QeDbMTextPtr m = annotative(u"AB");
  struct ViewportOf : BlkViewportRecorder
  {
    QeOpaqueId viewportObjectId() const override { return id; }
    QeDbObjectId id;
  };
  if (!QeDbViewport::desc())
    qedbViewportInitClasses();
  auto viewportAt = [&](const char16_t* name) {
    QeDbViewportPtr viewport = QeDbViewport::createObject();
    const QeDbObjectId id = db->addObject(viewport.get());
    EXPECT_EQ(viewport->setAnnotationScale(static_cast<QeDbAnnotationScale*>(scale(name))), 0);
    return id;
  };
  const QeDbObjectId half = viewportAt(u"1:2");
  const QeDbObjectId quarter = viewportAt(u"1:4");
  db->setCannoscaleObject(scale(u"1:1"));
  db->setANNOALLVISIBLE(false);
  db->headerUnits().tilemode = false;
  const struct
  {
    const char* name;
    QeDbObjectId viewport;
    double height; // 0: nothing drawn
  } cases[] = {
      {"the 1:2 viewport", half, 2.0},
      {"a viewport of a scale the text lacks", quarter, 0.0},
      {"no viewport: the current scale", QeDbObjectId(), 1.0},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    ViewportOf viewport;
    viewport.db = db.get();
    viewport.id = c.viewport;
    m->drawViewportImpl(&viewport);
    if (c.height == 0.0)
    {
      EXPECT_TRUE(viewport.texts.empty());
    }
    else
    {
      ASSERT_EQ(viewport.texts.size(), 1u);
      EXPECT_NEAR(viewport.texts[0].style.textSize, c.height, kTol);
    }
  }
  db->headerUnits().tilemode = true;
}

// At a scale with data of its own the size queries lay that scale's variant
// out (its height, placement) and leave the entity's layout alone.
TEST_F(MTextDrawTest, SizesAtAnotherScaleComeFromThatScalesLayout)
{
  QeDbMTextPtr m = annotative(u"AB");
  auto* half = static_cast<QeDbMTextObjectContextData*>(
      qedbObjectContextPE(m.get())->contextData(m.get(), scale(u"1:2")).get());
  ASSERT_TRUE(half);
  half->setLocation(QeGePoint3d(100, 100, 0));
  const double height = m->measuredHeight();
  const double width = m->measuredWidth();
  ASSERT_GT(height, 0.0);

  db->setCannoscaleObject(scale(u"1:2"));
  EXPECT_NEAR(m->measuredHeight(), 2.0 * height, kTol);
  EXPECT_NEAR(m->measuredWidth(), 2.0 * width, kTol);
  QeMTextRendererData copy;
  EXPECT_TRUE(layoutForContext(m.get(), half, copy));
  EXPECT_NEAR(copy.actualHeight, 2.0 * height, kTol);
  EXPECT_TRUE(copy.location.isEqualTo(QeGePoint3d(100, 100, 0)));
  QeGeExtents3d extents;
  ASSERT_EQ(m->geomExtentsImpl(extents), 0);
  EXPECT_NEAR(extents.maxPoint().y - extents.minPoint().y, 2.0 * height, kTol);
  EXPECT_TRUE(extents.contains(QeGePoint3d(100, 100, 0)));
  QeGePoint3dArray corners;
  m->boundingCorners(corners);
  ASSERT_EQ(corners.length(), 4u);
  EXPECT_GT(corners[0].x, 50.0);

  // The entity's own layout is still its own.
  db->setCannoscaleObject(scale(u"1:1"));
  EXPECT_NEAR(m->measuredHeight(), height, kTol);
}

// The entity's sizes are those of its last layout: after a change of its
// contents the sizes its writers and callers read follow, instead of those
// it was read or made with.
TEST_F(MTextDrawTest, ALayoutLeavesItsSizesInTheText)
{
  QeDbMTextPtr m = addMText(u"AB");
  m->setTextHeight(1.0);
  m->mtextImpl()->actualWidth = 99.0;
  m->mtextImpl()->actualHeight = 99.0;
  const double width = m->measuredWidth();
  ASSERT_GT(width, 0.0);
  EXPECT_NEAR(m->actualWidth(), width, kTol);
  EXPECT_NEAR(m->actualHeight(), m->measuredHeight(), kTol);
  EXPECT_NEAR(m->mtextImpl()->firstLineAscent, m->firstLineAscent(), kTol);

  m->setContents(QeString(u"ABAB\\PAB"));
  EXPECT_GT(m->measuredWidth(), width * 1.5);
  EXPECT_NEAR(m->actualWidth(), m->measuredWidth(), kTol);
  EXPECT_GT(m->actualHeight(), 1.5);
}

// At another scale the box an attachment change keeps the text in is that
// scale's: twice as wide at 1:2.
TEST_F(MTextDrawTest, AttachmentChangesAtAnotherScaleMoveByThatScalesBox)
{
  QeDbMTextPtr m = annotative(u"AB");
  const double width = m->measuredWidth();
  ASSERT_GT(width, 0.0);
  db->setCannoscaleObject(scale(u"1:2"));
  auto* half = static_cast<QeDbMTextObjectContextData*>(
      qedbObjectContextPE(m.get())->contextData(m.get(), scale(u"1:2")).get());
  ASSERT_TRUE(half);
  const QeGePoint3d before = half->location();
  EXPECT_EQ(m->setAttachmentMovingLocation(3), 0);
  EXPECT_EQ(half->attachment(), 3);
  EXPECT_NEAR(half->location().x - before.x, 2.0 * width, kTol);
}

// The text and its underline are drawn continuous whatever linetype the
// draw had, which is given back afterwards.
TEST_F(MTextDrawTest, TextAndDecorationsAreDrawnContinuous)
{
  QeDbMTextPtr m = addMText(u"\\LAB");
  m->setTextHeight(1.0);
  struct LinetypeTraits : QeGiDrawableTraits
  {
    QeOpaqueId current;
    QeOpaqueId lineType() const override { return current; }
    void setLineType(const QeOpaqueId& id) override { current = id; }
  };
  struct Recorder : BlkViewportRecorder
  {
    mutable LinetypeTraits lineTraits;
    std::vector<QeDbObjectId> drawnWith;
    QeGiSubEntityTraits& subEntityTraits() const override { return lineTraits; }
    void textStyled(const QeGePoint3d& position, const QeGeVector3d& normal, const QeGeVector3d& direction,
                    const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style) override
    {
      drawnWith.push_back(QeDbObjectId(lineTraits.current));
      BlkViewportRecorder::textStyled(position, normal, direction, message, length, raw, style);
    }
    void polyline(std::int32_t, const QeGePoint3d*, const QeGeVector3d*, std::int32_t) override
    {
      drawnWith.push_back(QeDbObjectId(lineTraits.current));
    }
  } draw;
  draw.db = db.get();
  const QeDbObjectId byBlock = db->byBlockLinetypeId();
  draw.lineTraits.current = byBlock;
  m->drawViewportImpl(&draw);
  ASSERT_EQ(draw.drawnWith.size(), 2u); // the text and its underline
  for (const QeDbObjectId& id : draw.drawnWith)
    EXPECT_EQ(id, db->continuousLinetypeId());
  EXPECT_EQ(QeDbObjectId(draw.lineTraits.current), byBlock);
}

TEST_F(MTextDrawTest, TransformCarriesEveryScalesPlacement)
{
  QeDbMTextPtr m = annotative(u"AB");
  m->setLocation(QeGePoint3d(1, 1, 0));
  auto* half = static_cast<QeDbMTextObjectContextData*>(
      qedbObjectContextPE(m.get())->contextData(m.get(), scale(u"1:2")).get());
  ASSERT_TRUE(half);
  half->setLocation(QeGePoint3d(100, 100, 0));
  ASSERT_EQ(m->transformBy(QeGeMatrix3d::translation(QeGeVector3d(5, 0, 0))), 0);
  EXPECT_TRUE(half->location().isEqualTo(QeGePoint3d(105, 100, 0)));
  EXPECT_TRUE(m->mtextImpl()->location.isEqualTo(QeGePoint3d(6, 1, 0)));
  // A mirror about the y axis keeps each placement readable.
  db->setMIRRTEXT(false);
  ASSERT_EQ(m->transformBy(QeGeMatrix3d::mirroring(QeGePlane(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 0, 0)))), 0);
  EXPECT_TRUE(half->location().isEqualTo(QeGePoint3d(-105, 100, 0)));
  EXPECT_EQ(half->attachment(), 3);
  EXPECT_EQ(m->mtextImpl()->attachment, 3);
  EXPECT_TRUE(m->mtextImpl()->direction.isEqualTo(QeGeVector3d(1, 0, 0)));
}

// The plane of an annotative text is that of the current scale's placement:
// its location and its direction as the plane's first axis.
TEST_F(MTextDrawTest, ThePlaneFollowsTheCurrentScalesPlacement)
{
  QeDbMTextPtr m = annotative(u"AB");
  m->setLocation(QeGePoint3d(1, 1, 0));
  auto* half = static_cast<QeDbMTextObjectContextData*>(
      qedbObjectContextPE(m.get())->contextData(m.get(), scale(u"1:2")).get());
  ASSERT_TRUE(half);
  half->setLocation(QeGePoint3d(100, 100, 0));
  half->setDirection(QeGeVector3d(0, 1, 0));
  const struct
  {
    const char16_t* scale;
    QeGePoint3d origin;
    QeGeVector3d uAxis;
  } cases[] = {{u"1:1", QeGePoint3d(1, 1, 0), QeGeVector3d(1, 0, 0)},
               {u"1:2", QeGePoint3d(100, 100, 0), QeGeVector3d(0, 1, 0)}};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(QeString(c.scale).toUtf8());
    db->setCannoscaleObject(scale(c.scale));
    QeGePlane plane;
    int planarity = -1;
    ASSERT_EQ(static_cast<const QeDbEntity*>(m.get())->getPlane(plane, planarity), 0);
    EXPECT_EQ(planarity, QeDbPlanarity::kPlanar);
    QeGePoint3d origin;
    QeGeVector3d u, v;
    plane.getCoordSystem(origin, u, v);
    EXPECT_TRUE(origin.isEqualTo(c.origin));
    EXPECT_TRUE(u.normal().isEqualTo(c.uAxis));
    EXPECT_TRUE(plane.normal().isEqualTo(QeGeVector3d(0, 0, 1)));
    QeGeVector3d normal;
    ASSERT_EQ(m->getPlane(origin, normal), 0);
    EXPECT_TRUE(origin.isEqualTo(c.origin));
  }
}

namespace
{
struct Enumerated
{
  std::string texts;
  std::vector<int> kinds;
  int stopAfter = -1;
};

int collect(const QeDbMTextFragmentInfo& f, void* data)
{
  auto* out = static_cast<Enumerated*>(data);
  out->texts += f.text.toUtf8() + (f.lineBreak ? "|" : "");
  out->kinds.push_back(f.changeKind);
  return int(out->kinds.size()) == out->stopAfter ? 0 : 1;
}
} // namespace

TEST_F(MTextDrawTest, FragmentsAreEnumeratedWithTheirFontChanges)
{
  QeDbMTextPtr m = addMText(u"AB\\PC\tD{\\Fromans.shx;E}F");
  m->setTextHeight(1.0);
  Enumerated all;
  m->forEachFragment(collect, &all);
  EXPECT_EQ(all.texts, "AB|C\tDEF");
  // The style's fonts throughout, another font for "E", and back.
  ASSERT_EQ(all.kinds.size(), 6u);
  EXPECT_EQ(all.kinds[0], 0);
  EXPECT_EQ(all.kinds[4], 2);
  EXPECT_EQ(all.kinds[5], 1);
  Enumerated two;
  two.stopAfter = 2;
  m->forEachFragment(collect, &two);
  EXPECT_EQ(two.kinds.size(), 2u);
}

// A word wider than the text breaks between characters only in a table's
// cell: a text of a block whose name starts "*T" as written. Its sizes and
// its drawing agree.
TEST_F(MTextDrawTest, OverLongWordsBreakOnlyInTableCells)
{
  qedbBlocksInitClasses();
  const struct
  {
    const char16_t* block;
    bool breaks;
  } cases[] = {{u"*T", true}, {u"*U", false}, {u"Plan", false}, {nullptr, false}};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.block ? QeString(c.block).toUtf8() : "model");
    QeDbMTextPtr m = QeDbMText::createObject();
    m->setContents(QeString(u"ABCDEFGHIJKLMNOPQRST"));
    m->setTextHeight(1.0);
    m->setWidth(3.0);
    if (c.block)
    {
      QeSmartPtr<QeDbBlockTableRecord> owner = QeDbBlockTableRecord::createObject();
      owner->setName(QeString(c.block));
      blocks->add(owner.get());
      ASSERT_FALSE(qedbblock::appendEntity(owner.get(), m.get()).isNull());
    }
    else
    {
      db->addObject(m.get());
    }
    const double height = m->measuredHeight();
    RecordingWorldDraw draw;
    EXPECT_TRUE(m->drawWorldImpl(&draw));
    ASSERT_FALSE(draw.geom.texts.empty());
    std::set<double> rows;
    for (const RecordedText& t : draw.geom.texts)
      rows.insert(t.position.y);
    EXPECT_EQ(rows.size() > 1, c.breaks);
    EXPECT_EQ(height > 1.5, c.breaks);
  }
}
