// Single-line text at more than one annotation scale, and text that shows
// a field: the value it takes, keeps and draws.

#include <functional>
#include <numbers>
#include <string>

#include "database/core/QeResBuf.h"
#include "database/entities/QeDbAttribute.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbText.h"
#include "database/entities/QeGiHostSettings.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/layouts/QeDbAnnotationScales.h"
#include "database/layouts/QeDbAnnotativeObjectPE.h"
#include "database/layouts/QeDbLayoutsModule.h"
#include "database/layouts/QeDbObjectContextPE.h"
#include "database/text/fields/QeDbField.h"
#include "database/text/fields/QeFieldEngine.h"
#include "tests/database/entities/BlockReferenceDrawSupport.h"
#include "tests/database/text/CellFontSupport.h"
#include "tests/database/layouts/LayoutsDrawSupport.h"
#include "tests/database/text/MTextTestSupport.h"

namespace {

constexpr double kTol = 1e-9;

class FieldDisplaySetting : public QeGiHostSettings {
public:
  std::int32_t shown = 1;
  bool value(QeDbHostAppServices*, const char16_t* name, std::int32_t& out) const override {
    if (std::u16string_view(name) != u"FIELDDISPLAY") return false;
    out = shown;
    return true;
  }
};

class TextScalesTest : public MTextTest {
protected:
  void SetUp() override {
    MTextTest::SetUp();
    // The text classes before the annotative ones, which attach to them.
    qedbBlockReferenceInitClasses();
    qedbLayoutsInitClasses();
    qedbAnnotativeInitClasses();
    qedbCreateDefaultScaleList(db.get());
    if (!QeDbField::desc()) {
      qeFieldsInitClasses();
      startedFields = true;
    }
    qeGiSetHostSettings(&display);
  }
  void TearDown() override {
    qeGiSetHostSettings(nullptr);
    MTextTest::TearDown();
    if (startedFields) qeFieldsUninitClasses();
  }
  QeDbObjectContext* scale(const char16_t* name) {
    return db->objectContextManager()
        ->contextCollection(QeString(kQeDbAnnotationScales))
        ->contextByName(QeString(name))
        .get();
  }
  QeDbTextPtr addText(const char16_t* string) {
    QeDbTextPtr text = QeDbText::createObject();
    text->setTextString(QeString(string));
    db->addObject(text.get());
    return text;
  }
  // An annotative text at 1:1 (the default scale) with data for 1:2.
  QeDbTextPtr annotative(const char16_t* string) {
    QeDbTextPtr text = addText(string);
    text->setHeight(1.0);
    db->setCannoscaleObject(scale(u"1:1"));
    QeSmartPtr<QeDbAnnotativeObjectPE> pe = QeSmartPtr<QeDbAnnotativeObjectPE>::cast(text.get());
    EXPECT_TRUE(pe && pe->setAnnotative(text.get(), true) == 0);
    EXPECT_EQ(qedbObjectContextPE(text.get())->addContext(text.get(), scale(u"1:2")), 0);
    return text;
  }
  // An annotative text placed at (1, 1) at 1:1 and at (5, 6) at 1:2; 1:2
  // is left current.
  QeDbTextPtr placedAtTwoScales() {
    QeDbTextPtr text = annotative(u"AB");
    text->setPosition(QeGePoint3d(1, 1, 0));
    db->setCannoscaleObject(scale(u"1:2"));
    text->setPosition(QeGePoint3d(5, 6, 0));
    return text;
  }
  // A field "<a> - <b>" whose two children hold the values given.
  QeDbFieldPtr twoValueField(const char16_t* first, const char16_t* second) {
    QeDbFieldPtr field = QeDbField::createObject();
    db->addObject(field.get());
    QeDbFieldPtr a = QeDbField::createObject();
    QeDbFieldPtr b = QeDbField::createObject();
    std::vector<QeDbField*> children{a.get(), b.get()};
    field->setFieldCode(u"%<\\_FldIdx 0>% - %<\\_FldIdx 1>%", FieldCodeFlags::kFcCompositeText, &children);
    a->setFieldCode(u"\\AcVar Filename");
    b->setFieldCode(u"\\AcVar Date");
    QeFieldValue one(first), two(second);
    a->setEvaluationResult(&one, QeString(), 2, 0, QeString());
    b->setEvaluationResult(&two, QeString(), 2, 0, QeString());
    return field;
  }

  FieldDisplaySetting display;
  bool startedFields = false;
};

}  // namespace

// Each scale keeps its own placement; the default scale's is the text's.
TEST_F(TextScalesTest, PlacementFollowsTheCurrentScale) {
  struct Property {
    const char* name;
    std::function<void(QeDbText*, double)> set;
    std::function<double(const QeDbText*)> get;
  } properties[] = {
      {"position", [](QeDbText* t, double v) { t->setPosition(QeGePoint3d(v, 1, 0)); },
       [](const QeDbText* t) { return t->position().x; }},
      {"alignment point", [](QeDbText* t, double v) { t->setAlignmentPoint(QeGePoint3d(v, 2, 0)); },
       [](const QeDbText* t) { return t->alignmentPoint().x; }},
      {"rotation", [](QeDbText* t, double v) { t->setRotation(v); }, [](const QeDbText* t) { return t->rotation(); }},
      {"horizontal mode", [](QeDbText* t, double v) { t->setHorizontalMode(int(v)); },
       [](const QeDbText* t) { return double(t->horizontalMode()); }},
  };
  for (const Property& p : properties) {
    SCOPED_TRACE(p.name);
    QeDbTextPtr text = annotative(u"AB");
    // At the default scale the text itself takes it.
    p.set(text.get(), 1.0);
    // At 1:2 only that scale's data changes.
    db->setCannoscaleObject(scale(u"1:2"));
    p.set(text.get(), 2.0);
    EXPECT_NEAR(p.get(text.get()), 2.0, kTol);
    db->setCannoscaleObject(scale(u"1:1"));
    EXPECT_NEAR(p.get(text.get()), 1.0, kTol);
    // A scale the text has no data for shows the text's own.
    db->setCannoscaleObject(scale(u"1:4"));
    EXPECT_NEAR(p.get(text.get()), 1.0, kTol);
  }
}

// Closed after a change, an annotative text is aligned at the current
// scale only: by that scale's alignment point, mode, rotation and height.
TEST_F(TextScalesTest, ClosingAlignsTheCurrentScalesPlacement) {
  CellFontScope cells;
  const struct {
    const char* name;
    int horizontal, vertical;
    // The new position at 1:2 (height 2, turned a quarter) and at 1:1.
    double x2, y2, x1, y1;
  } cases[] = {
      {"right", QeDbTextMode::kRight, 0, 10, 16, 6, 7},
      {"middle", QeDbTextMode::kMiddle, 0, 11, 18, 7, 6.5},
      {"left top", 0, QeDbTextMode::kTop, 12, 20, 8, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbTextPtr text = placedAtTwoScales();
    text->setVerticalMode(c.vertical);
    // 1:2: the text turned a quarter, aligned at (10, 20).
    text->setHorizontalMode(c.horizontal);
    text->setRotation(std::numbers::pi / 2);
    text->setAlignmentPoint(QeGePoint3d(10, 20, 0));
    text->setGraphicsModified(true);
    text->onClose();
    EXPECT_TRUE(text->position().isEqualTo(QeGePoint3d(c.x2, c.y2, 0))) << text->position().x << " " << text->position().y;
    // The default scale is left as it was.
    db->setCannoscaleObject(scale(u"1:1"));
    EXPECT_TRUE(text->position().isEqualTo(QeGePoint3d(1, 1, 0)));
    EXPECT_EQ(text->horizontalMode(), 0);
    EXPECT_EQ(text->rotation(), 0.0);

    // 1:1: aligned at (8, 7); 1:2 keeps what it had.
    text->setHorizontalMode(c.horizontal);
    text->setAlignmentPoint(QeGePoint3d(8, 7, 0));
    text->setGraphicsModified(true);
    text->onClose();
    EXPECT_TRUE(text->position().isEqualTo(QeGePoint3d(c.x1, c.y1, 0))) << text->position().x << " " << text->position().y;
    db->setCannoscaleObject(scale(u"1:2"));
    EXPECT_TRUE(text->position().isEqualTo(QeGePoint3d(c.x2, c.y2, 0)));
    EXPECT_NEAR(text->height(), 2.0, kTol);
  }
}

// A scale's horizontal mode is filed signed: a negative one is out of range
// and the text is left where it is, as a mode above 5 leaves it.
TEST_F(TextScalesTest, AScalesModeOutOfRangeLeavesTheTextAlone) {
  CellFontScope cells;
  for (int mode : {-1, 6}) {
    SCOPED_TRACE(mode);
    QeDbTextPtr text = placedAtTwoScales();
    text->setVerticalMode(QeDbTextMode::kTop);
    text->setHorizontalMode(mode);
    text->setAlignmentPoint(QeGePoint3d(10, 20, 0));
    text->adjustAlignment(db.get());
    EXPECT_TRUE(text->position().isEqualTo(QeGePoint3d(5, 6, 0)));
    EXPECT_TRUE(text->alignmentPoint().isEqualTo(QeGePoint3d(10, 20, 0)));
  }
}

// Scales of an attribute held by a block reference are the reference's
// business: drawn for display it is left to the viewports. Held by nothing
// else it draws as text at once.
TEST_F(TextScalesTest, AnAnnotativeAttributeOutsideAReferenceDrawsAsText) {
  db->setCannoscaleObject(scale(u"1:1"));
  QeDbBlockReferencePtr reference = QeDbBlockReference::createObject();
  db->addObject(reference.get());
  const struct {
    const char* name;
    bool inReference;
    bool drawn;
  } cases[] = {{"in a reference", true, false}, {"on its own", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbAttributePtr attribute = QeDbAttribute::createObject();
    attribute->setTextString(QeString(u"VAL"));
    if (c.inReference)
      reference->appendAttribute(attribute.get());
    else
      db->addObject(attribute.get());
    QeSmartPtr<QeDbAnnotativeObjectPE> pe = QeSmartPtr<QeDbAnnotativeObjectPE>::cast(attribute.get());
    ASSERT_TRUE(pe && pe->setAnnotative(attribute.get(), true) == 0);
    ASSERT_TRUE(attribute->isAnnotative());
    BlkWorldRecorder draw;
    draw.db = db.get();
    draw.regen = kQeGiStandardDisplay;
    EXPECT_EQ(attribute->drawWorldImpl(&draw), c.drawn);
    EXPECT_EQ(draw.textsDrawn(), c.drawn ? std::vector<std::string>{"VAL"} : std::vector<std::string>{});
  }
}

TEST_F(TextScalesTest, HeightIsScaledByTheCurrentScale) {
  QeDbTextPtr text = annotative(u"AB");
  text->setHeight(2.5);
  db->setCannoscaleObject(scale(u"1:2"));
  EXPECT_NEAR(text->height(), 5.0, kTol);
  text->setHeight(8.0);
  EXPECT_NEAR(text->textImpl()->m_height, 4.0, kTol);
  db->setCannoscaleObject(scale(u"1:1"));
  EXPECT_NEAR(text->height(), 4.0, kTol);
  // A plain text is never scaled.
  QeDbTextPtr plain = addText(u"AB");
  plain->setHeight(3.0);
  db->setCannoscaleObject(scale(u"1:2"));
  EXPECT_NEAR(plain->height(), 3.0, kTol);
}

// Data for a scale is shown only while the text is annotative: without the
// mark the text reads and takes its own values at every scale, and the data
// waits untouched until the mark comes back.
TEST_F(TextScalesTest, ScaleDataOfATextNoLongerAnnotativeIsPassedOver) {
  QeDbTextPtr text = placedAtTwoScales();
  qedbWriteAnnotativeXData(text.get(), false);
  ASSERT_FALSE(text->isAnnotative());
  EXPECT_NEAR(text->position().x, 1.0, kTol);
  EXPECT_NEAR(text->height(), 1.0, kTol);
  text->setPosition(QeGePoint3d(7, 1, 0));
  text->setHeight(3.0);
  EXPECT_NEAR(text->textImpl()->m_position.x, 7.0, kTol);
  EXPECT_NEAR(text->textImpl()->m_height, 3.0, kTol);
  qedbWriteAnnotativeXData(text.get(), true);
  EXPECT_NEAR(text->position().x, 5.0, kTol);
  EXPECT_NEAR(text->height(), 6.0, kTol);
}

// Below extents the world draw leaves an annotative text to the viewports;
// for extents it draws it at the current scale's place and size.
TEST_F(TextScalesTest, AWorldDrawForExtentsShowsTheCurrentScale) {
  QeDbTextPtr text = placedAtTwoScales();
  const struct {
    QeGiRegenType regen;
    const char16_t* scale;
    bool drawn;
    double x, size;
  } cases[] = {{kQeGiStandardDisplay, u"1:2", false, 0, 0},
               {kQeGiForExplode, u"1:2", false, 0, 0},
               {kQeGiForExtents, u"1:2", true, 5.0, 2.0},
               {kQeGiForExtents, u"1:1", true, 1.0, 1.0},
               // No data for 1:4: the default data (the text's own) is drawn.
               {kQeGiForExtents, u"1:4", true, 1.0, 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.regen) + " " + QeString(c.scale).toUtf8());
    db->setCannoscaleObject(scale(c.scale));
    BlkWorldRecorder draw;
    draw.db = db.get();
    draw.regen = c.regen;
    EXPECT_EQ(text->drawWorldImpl(&draw), c.drawn);
    ASSERT_EQ(draw.texts.size(), c.drawn ? 1u : 0u);
    if (!c.drawn) continue;
    EXPECT_NEAR(draw.texts[0].position.x, c.x, kTol);
    EXPECT_NEAR(draw.texts[0].style.textSize, c.size, kTol);
  }
}

// A host's annotative extension that shows every scale's missing data as
// the default; the rest is the engine's own extension's.
class ShowEveryScale : public QeDbAnnotativeObjectPE {
public:
  QeSmartPtr<QeDbAnnotativeObjectPE> own;
  bool isAnnotative(const QeDbObject* o) const override { return own->isAnnotative(o); }
  int setAnnotative(QeDbObject* o, bool on) const override { return own->setAnnotative(o, on); }
  int reservedQuery(const QeDbObject*, bool& answer) const override {
    answer = true;
    return 0;
  }
  bool secondAnnotativeFlag(const QeDbObject* o) const override { return own->secondAnnotativeFlag(o); }
  int setSecondAnnotativeFlag(QeDbObject* o, bool on) const override { return own->setSecondAnnotativeFlag(o, on); }
  int reservedAction(QeDbObject* o) const override { return own->reservedAction(o); }
  void addRef() override {}
  void release() override {}
};

// At a scale the text has no data for, a display draws it only when every
// scale is shown: by the drawing's setting or by the text's extension.
TEST_F(TextScalesTest, AScaleWithoutDataShowsTheTextOnlyWhenAllAreShown) {
  QeDbTextPtr text = placedAtTwoScales();
  db->setCannoscaleObject(scale(u"1:4"));
  ShowEveryScale host;
  const struct {
    bool allVisible;
    bool hostExtension;
    bool drawn;
  } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.allVisible) + " " + std::to_string(c.hostExtension));
    db->setANNOALLVISIBLE(c.allVisible);
    QeRxObjectPtr replaced;
    if (c.hostExtension) {
      host.own = QeSmartPtr<QeDbAnnotativeObjectPE>::cast(text.get());
      replaced = QeDbText::desc()->addProtocol(QeDbAnnotativeObjectPE::desc(), &host);
    }
    BlkViewportRecorder viewport;
    viewport.db = db.get();
    text->drawViewportImpl(&viewport);
    if (c.hostExtension) QeDbText::desc()->addProtocol(QeDbAnnotativeObjectPE::desc(), replaced.get());
    ASSERT_EQ(viewport.texts.size(), c.drawn ? 1u : 0u);
    if (!c.drawn) continue;
    // The default data: the text's own place and size.
    EXPECT_NEAR(viewport.texts[0].position.x, 1.0, kTol);
    EXPECT_NEAR(viewport.texts[0].style.textSize, 1.0, kTol);
  }
}

// A text made from another (an attribute turned into text) takes every
// scale's placement with it.
TEST_F(TextScalesTest, CopiedTextDataKeepsEachScalesPlacement) {
  QeDbTextPtr source = placedAtTwoScales();
  QeDbTextPtr copy = addText(u"");
  copy->textImpl()->copyTextData(copy.get(), source.get());
  qedbWriteAnnotativeXData(copy.get(), true);
  ASSERT_TRUE(copy->isAnnotative());
  const struct {
    const char16_t* scale;
    double x, y, height;
  } cases[] = {{u"1:1", 1, 1, 1.0}, {u"1:2", 5, 6, 2.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(QeString(c.scale).toUtf8());
    db->setCannoscaleObject(scale(c.scale));
    EXPECT_TRUE(copy->position().isEqualTo(QeGePoint3d(c.x, c.y, 0)));
    EXPECT_NEAR(copy->height(), c.height, kTol);
  }
  // The copy's data is its own: moving it at 1:2 leaves the source alone.
  copy->setPosition(QeGePoint3d(9, 9, 0));
  EXPECT_TRUE(source->position().isEqualTo(QeGePoint3d(5, 6, 0)));
}

// A transform moves, turns and scales an annotative text at every scale it
// has data for, whichever scale is current, and leaves that one current.
TEST_F(TextScalesTest, TransformCarriesEveryScalesPlacement) {
  const struct {
    const char* name;
    QeGeMatrix3d m;
    // Position and height at 1:1 and at 1:2, and the rotation at both.
    double x1, y1, h1, x2, y2, h2, rotation;
  } cases[] = {
      {"moved", QeGeMatrix3d::translation(QeGeVector3d(10, 0, 0)), 11, 1, 1.0, 15, 6, 2.0, 0.0},
      {"turned a quarter", QeGeMatrix3d::rotation(std::numbers::pi / 2, QeGeVector3d(0, 0, 1)), -1, 1, 1.0, -6, 5,
       2.0, std::numbers::pi / 2},
      {"scaled twice", QeGeMatrix3d::scaling(2.0), 2, 2, 2.0, 10, 12, 4.0, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbTextPtr text = placedAtTwoScales();
    ASSERT_EQ(text->transformBy(c.m), 0);
    const struct {
      const char16_t* scale;
      double x, y, height;
    } scales[] = {{u"1:2", c.x2, c.y2, c.h2}, {u"1:1", c.x1, c.y1, c.h1}};
    for (const auto& s : scales) {
      SCOPED_TRACE(QeString(s.scale).toUtf8());
      db->setCannoscaleObject(scale(s.scale));
      EXPECT_TRUE(text->position().isEqualTo(QeGePoint3d(s.x, s.y, 0)))
          << text->position().x << "," << text->position().y;
      EXPECT_NEAR(text->height(), s.height, kTol);
      EXPECT_NEAR(text->rotation(), c.rotation, kTol);
    }
    // The text's own height is the default scale's.
    EXPECT_NEAR(text->textImpl()->m_height, c.h1, kTol);
  }
}

// What a viewport draw shows of an annotative text at two scales.
TEST_F(TextScalesTest, AnnotativeTextIsDrawnAtEachScalesPlaceAndSize) {
  QeDbTextPtr text = placedAtTwoScales();
  const struct {
    const char16_t* scale;
    double x, size;
  } cases[] = {{u"1:1", 1.0, 1.0}, {u"1:2", 5.0, 2.0}};
  for (const auto& c : cases) {
    db->setCannoscaleObject(scale(c.scale));
    BlkViewportRecorder viewport;
    viewport.db = db.get();
    text->drawViewportImpl(&viewport);
    ASSERT_EQ(viewport.texts.size(), 1u);
    EXPECT_NEAR(viewport.texts[0].position.x, c.x, kTol);
    EXPECT_NEAR(viewport.texts[0].style.textSize, c.size, kTol);
  }
}

// Marked to face the world axes, an annotative text keeps their direction
// under a block transform drawn below the explode regeneration.
TEST_F(TextScalesTest, FacingTextTakesTheWorldAxesUnderABlockTransform) {
  QeDbTextPtr text = annotative(u"AB");
  db->addRegAppName(QeString(u"AcadAnnoPO"));
  QeResBufPtr head = QeResBuf::newString(1001, QeString(u"AcadAnnoPO"));
  QeResBufPtr flag = QeResBuf::newInt16(1070, 1);
  head->setNext(flag.get());
  text->setExtendedData(head.get());
  for (QeGiRegenType regen : {kQeGiStandardDisplay, kQeGiForExplode}) {
    BlkViewportRecorder viewport;
    viewport.db = db.get();
    viewport.regen = regen;
    viewport.stack.push_back(QeGeMatrix3d::rotation(std::numbers::pi / 2, QeGeVector3d(0, 0, 1)));
    text->drawViewportImpl(&viewport);
    ASSERT_EQ(viewport.texts.size(), 1u);
    // Recorded in world terms: facing text along x, the other turned with the block.
    const QeGeVector3d d = viewport.texts[0].direction;
    if (regen == kQeGiStandardDisplay)
      EXPECT_NEAR(d.x, 1.0, kTol);
    else
      EXPECT_NEAR(d.y, 1.0, kTol);
  }
}

TEST_F(TextScalesTest, AFieldGivesTheTextItsValueAndTypedTextReplacesIt) {
  QeDbTextPtr text = addText(u"old");
  QeDbFieldPtr field = twoValueField(u"a.dwg", u"today");
  text->setField(QeString(u"TEXT"), field.get());
  EXPECT_EQ(text->textString(), QeString(u"a.dwg - today"));
  // Removed, the field leaves its last value behind.
  QeDbFieldPtr other = twoValueField(u"b.dwg", u"now");
  text->setField(QeString(u"TEXT"), other.get());
  text->textImpl()->m_textString = QeString(u"stale");
  EXPECT_EQ(text->removeFieldByName(QeString(u"TEXT")), 0);
  EXPECT_EQ(text->textString(), QeString(u"b.dwg - now"));
  EXPECT_FALSE(text->hasFields());
  // Typed text takes the place of a field.
  QeDbFieldPtr third = twoValueField(u"c.dwg", u"then");
  text->setField(QeString(u"TEXT"), third.get());
  text->setTextString(QeString(u"typed"));
  EXPECT_EQ(text->textString(), QeString(u"typed"));
  EXPECT_TRUE(text->getFieldId(QeString(u"TEXT")).isNull());
}

// Closed after a change, a text or a multiline text shows its field's value
// as it stands; a load never changes the string that way.
TEST_F(TextScalesTest, ClosingAChangedTextTakesTheFieldsValue) {
  struct Kind {
    const char* name;
    std::function<QeDbEntityPtr()> make;
    std::function<QeString(QeDbEntity*)> shown;
  };
  const Kind kinds[] = {
      {"text", [&] { return QeDbEntityPtr(addText(u"x").get()); },
       [](QeDbEntity* e) { return static_cast<QeDbText*>(e)->textString(); }},
      {"multiline text", [&] { return QeDbEntityPtr(addMText(u"x").get()); },
       [](QeDbEntity* e) { return static_cast<QeDbMText*>(e)->contents(); }},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    QeDbEntityPtr text = kind.make();
    QeDbFieldPtr field = twoValueField(u"a.dwg", u"today");
    text->setField(QeString(u"TEXT"), field.get());
    QeDbFieldPtr child = QeDbFieldPtr::cast(field->getChild(1, QeDb::kForWrite).get());
    QeFieldValue later(u"tomorrow");
    child->setEvaluationResult(&later, QeString(), 2, 0, QeString());
    child = QeDbFieldPtr();

    db->setBeingLoaded(true);
    text->setGraphicsModified(true);
    text->onClose();
    EXPECT_EQ(kind.shown(text.get()).toUtf8(), "a.dwg - today");
    db->setBeingLoaded(false);
    text->onClose();
    EXPECT_EQ(kind.shown(text.get()).toUtf8(), "a.dwg - tomorrow");
  }
}

// Drawn with fields displayed: the values on grey boxes, "----" for a field
// without value; otherwise the string as stored.
TEST_F(TextScalesTest, FieldsAreDrawnAsTheirValuesOnGreyBoxes) {
  // Every character of the cell font is a square as wide as the text is high.
  CellFontScope cells;
  struct Case {
    std::int32_t display;
    QeGiRegenType regen;
    bool plotting;
    const char16_t* second;
    const char* drawn;
    size_t boxes;
    double secondEnd;  // in text heights
  } cases[] = {
      {1, kQeGiStandardDisplay, false, u"today", "a.dwg - today", 2, 13},
      {1, kQeGiStandardDisplay, false, u"", "a.dwg - ----", 2, 12},
      {0, kQeGiStandardDisplay, false, u"today", "stored", 0, 0},
      {1, kQeGiForExtents, false, u"today", "stored", 0, 0},
      {1, kQeGiStandardDisplay, true, u"today", "stored", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drawn);
    QeDbTextPtr text = addText(u"");
    text->setHeight(2.0);
    text->setField(QeString(u"TEXT"), twoValueField(u"a.dwg", c.second).get());
    text->textImpl()->m_textString = QeString(u"stored");
    display.shown = c.display;
    RecordingWorldDraw draw;
    BlkRecorderBase context;
    context.plotting = c.plotting;
    draw.ctx = &context;
    draw.regen = c.regen;
    EXPECT_TRUE(text->drawWorldImpl(&draw));
    ASSERT_EQ(draw.geom.texts.size(), 1u);
    EXPECT_EQ(draw.geom.texts[0].text.toUtf8(), c.drawn);
    ASSERT_EQ(draw.geom.polygons.size(), c.boxes);
    // The fill the text had before its boxes is given back.
    EXPECT_EQ(draw.traits.fill, 0);
    if (c.boxes == 0) continue;
    const double h = 2.0;
    // "a.dwg" from the start of the line, the second value after " - ",
    // each from the baseline to the text's height.
    const double spans[2][2] = {{0, 5 * h}, {8 * h, c.secondEnd * h}};
    for (size_t i = 0; i < 2; ++i) {
      const RecordedPolygon& box = draw.geom.polygons[i];
      SCOPED_TRACE(i);
      EXPECT_EQ(box.fillType, kQeGiFillAlways);
      ASSERT_TRUE(box.trueColor);
      EXPECT_EQ(box.color.red(), 192);
      EXPECT_EQ(box.color.green(), 192);
      EXPECT_EQ(box.color.blue(), 192);
      ASSERT_EQ(box.points.size(), 4u);
      EXPECT_NEAR(box.points[0].x, spans[i][0], 1e-6);
      EXPECT_NEAR(box.points[1].x, spans[i][1], 1e-6);
      EXPECT_NEAR(box.points[0].y, 0.0, 1e-6);
      EXPECT_NEAR(box.points[2].y, h, 1e-6);
    }
  }
}
