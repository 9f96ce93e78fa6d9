// Drawing of block references, attributes, attribute definitions and text
// into recording draws.

#include <cmath>
#include <numbers>

#include "tests/database/entities/BlockReferenceDrawSupport.h"
#include "tests/database/text/CellFontSupport.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeResBuf.h"
#include "database/entities/QeDbGsPath.h"
#include "database/core/QeDbStub.h"
#include "database/entities/QeDbSpatialFilter.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "database/layouts/QeDbAnnotativeObjectPE.h"
#include "graphics/gi/QeGiPathNode.h"
#include "graphics/gi/QeGiInvertedClipBoundary.h"
#include "tests/database/entities/BlockReferenceTestSupport.h"

namespace {

using Log = std::vector<std::string>;

class BlkDrawTest : public BlockReferenceTest {
protected:
  QeDbTextPtr addText(QeDbBlockTableRecord* block, const char16_t* string, const QeGePoint3d& at) {
    QeDbTextPtr text = QeDbText::createObject();
    text->setTextString(QeString(string));
    text->setPosition(at);
    qedbblock::appendEntity(block, text.get());
    return text;
  }
  QeDbBlockReferencePtr nestReference(QeDbBlockTableRecord* owner, const QeDbObjectId& block) {
    QeDbBlockReferencePtr reference = QeDbBlockReference::createObject();
    qedbblock::appendEntity(owner, reference.get());
    reference->setBlockTableRecord(block);
    return reference;
  }
  void setAttMode(int mode) { QeDbDatabase::getImpl(db.get())->m_header.m_ATTMODE = static_cast<std::int16_t>(mode); }
  // A spatial filter under the reference's "ACAD_FILTER" dictionary.
  QeDbSpatialFilterPtr clip(QeDbBlockReference* reference) {
    reference->createExtensionDictionary();
    QeDbObjectPtr extObject;
    EXPECT_EQ(reference->extensionDictionaryId().openObject(extObject, QeDb::kForWrite), 0);
    QeDbDictionaryPtr ext = QeDbDictionary::cast(extObject.get());
    QeSmartPtr<QeDbDictionary> filters = newDictionary();
    ext->putByName(QeString(u"ACAD_FILTER"), filters.get());
    QeDbSpatialFilterPtr filter = QeDbSpatialFilter::createObject();
    filters->putByName(QeString(u"SPATIAL"), filter.get());
    filter->setDefinition({QeGePoint2d(0, 0), QeGePoint2d(4, 3)}, QeGeVector3d(0, 0, 1), 0.0, 0.0, 0.0, true);
    return filter;
  }
  BlkWorldRecorder world() {
    BlkWorldRecorder rec;
    rec.db = db.get();
    return rec;
  }
};

void expectPoint(const QeGePoint3d& p, double x, double y, double z) {
  EXPECT_NEAR(p.x, x, 1e-9);
  EXPECT_NEAR(p.y, y, 1e-9);
  EXPECT_NEAR(p.z, z, 1e-9);
}

}  // namespace

TEST_F(BlkDrawTest, BlockUnderItsTransformThenAttributesInWorldCoordinates) {
  auto block = addBlock(u"B");
  addText(block.get(), u"IN", QeGePoint3d(1, 0, 0));
  QeDbBlockReferencePtr reference = addReference(block->objectId());
  reference->setPosition(QeGePoint3d(10, 0, 0));
  reference->setScaleFactors(QeGeScale3d(2, 2, 2));
  reference->setRotation(std::numbers::pi / 2);
  QeDbAttributePtr attribute = addAttribute(reference.get(), u"T", u"VAL");
  attribute->setPosition(QeGePoint3d(3, 3, 0));

  BlkWorldRecorder rec = world();
  EXPECT_TRUE(reference->drawWorld(&rec));
  EXPECT_EQ(rec.log, (Log{"push", "draw", "draw", "text:IN", "pop", "attrs", "draw", "text:VAL"}));
  ASSERT_EQ(rec.texts.size(), 2u);
  expectPoint(rec.texts[0].position, 10, 2, 0);  // (1,0,0) scaled by 2, turned a quarter
  EXPECT_NEAR(rec.texts[0].direction.y, 2.0, 1e-9);
  expectPoint(rec.texts[1].position, 3, 3, 0);
  EXPECT_TRUE(rec.stack.empty());
}

TEST_F(BlkDrawTest, ExplodeRegenerationDrawsNoAttributes) {
  auto block = addBlock(u"B");
  addText(block.get(), u"IN", QeGePoint3d(0, 0, 0));
  QeDbBlockReferencePtr reference = addReference(block->objectId());
  addAttribute(reference.get(), u"T", u"VAL");
  BlkWorldRecorder rec = world();
  rec.regen = kQeGiForExplode;
  reference->drawWorld(&rec);
  EXPECT_EQ(rec.textsDrawn(), (std::vector<std::string>{"IN"}));
  EXPECT_EQ(rec.count("attrs"), 0);
}

TEST_F(BlkDrawTest, AttModeAndInvisibilityDecideWhichAttributesShow) {
  struct Case {
    int attMode;
    bool invisible;
    bool shown;
  } cases[] = {{0, false, false}, {1, false, true}, {1, true, false}, {2, true, true}};
  auto block = addBlock(u"B");
  QeDbBlockReferencePtr reference = addReference(block->objectId());
  QeDbAttributePtr attribute = addAttribute(reference.get(), u"T", u"VAL");
  for (const Case& c : cases) {
    setAttMode(c.attMode);
    attribute->setInvisible(c.invisible);
    BlkWorldRecorder rec = world();
    reference->drawWorld(&rec);
    EXPECT_EQ(rec.count("text:VAL"), c.shown ? 1 : 0) << c.attMode << " " << c.invisible;
  }
}

TEST_F(BlkDrawTest, AttributeDrawnForAViewportDeclinesItsWorldDraw) {
  auto block = addBlock(u"B");
  addText(block.get(), u"IN", QeGePoint3d(0, 0, 0));
  QeDbBlockReferencePtr reference = addReference(block->objectId());
  QeDbAttributePtr attribute = addAttribute(reference.get(), u"T", u"VAL");
  attribute->attributeImpl()->m_drawSuppressed = 1;
  BlkWorldRecorder rec = world();
  EXPECT_FALSE(attribute->drawWorld(&rec));
  attribute->attributeImpl()->m_drawSuppressed = 0;

  BlkViewportRecorder vp;
  vp.db = db.get();
  reference->drawViewport(&vp);
  EXPECT_EQ(vp.textsDrawn(), (std::vector<std::string>{"IN", "VAL"}));
  EXPECT_EQ(vp.count("attrs"), 0);  // only world draws start an attributes segment
  EXPECT_EQ(attribute->attributeImpl()->m_drawSuppressed, 0);
}

// A block whose record carries "AcadAnnoPO" 1070 1 keeps facing the view
// in a viewport draw: its x axis turned back onto the view's, about its
// insertion point; in model space (TILEMODE 1) the view is the world's.
TEST_F(BlkDrawTest, ABlockThatKeepsItsOrientationFacesTheView) {
  db->addRegAppName(QeString(u"AcadAnnoPO"));
  const double quarter = std::numbers::pi / 2;
  QeGeMatrix3d eye = QeGeMatrix3d::rotation(std::numbers::pi / 6, QeGeVector3d::kZAxis);
  struct Case {
    const char* what;
    bool facing;
    bool tileMode;
    bool viewportDraw;
    QeGePoint3d text;
  } cases[] = {
      {"plain block", false, true, true, QeGePoint3d(10, 1, 0)},
      {"facing, model space", true, true, true, QeGePoint3d(11, 0, 0)},
      // In a layout the view's x axis, (cos -30, sin -30) in the model.
      {"facing, layout", true, false, true, QeGePoint3d(10 + std::cos(std::numbers::pi / 6), -0.5, 0)},
      {"facing, world draw", true, true, false, QeGePoint3d(10, 1, 0)},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto block = addBlock(QeString(u"F" + std::u16string(1, char16_t(u'0' + n++))).c_str());
    addText(block.get(), u"IN", QeGePoint3d(1, 0, 0));
    if (c.facing) {
      QeResBufPtr head = QeResBuf::newString(1001, QeString(u"AcadAnnoPO"));
      QeResBufPtr on = QeResBuf::newInt16(1070, 1);
      head->setNext(on.get());
      block->setExtendedData(head.get());
    }
    QeDbBlockReferencePtr reference = addReference(block->objectId());
    reference->setPosition(QeGePoint3d(10, 0, 0));
    reference->setRotation(quarter);
    QeDbDatabase::getImpl(db.get())->m_header.m_TILEMODE = c.tileMode;
    std::vector<BlkTextCall> texts;
    if (c.viewportDraw) {
      BlkViewportRecorder vp;
      vp.db = db.get();
      vp.modelToEye = eye;
      reference->drawViewport(&vp);
      texts = vp.texts;
    } else {
      BlkWorldRecorder rec = world();
      reference->drawWorld(&rec);
      texts = rec.texts;
    }
    ASSERT_EQ(texts.size(), 1u);
    expectPoint(texts[0].position, c.text.x, c.text.y, c.text.z);
  }
  QeDbDatabase::getImpl(db.get())->m_header.m_TILEMODE = true;
}

// A block holding a reference to itself, directly or through another block,
// is drawn once: the inner reference does not enter it again.
TEST_F(BlkDrawTest, BlocksThatContainThemselvesAreDrawnOnce) {
  auto a = addBlock(u"A");
  addText(a.get(), u"a", QeGePoint3d(0, 0, 0));
  nestReference(a.get(), a->objectId());
  BlkWorldRecorder direct = world();
  addReference(a->objectId())->drawWorld(&direct);
  EXPECT_EQ(direct.textsDrawn(), (std::vector<std::string>{"a"}));

  auto b = addBlock(u"B");
  auto c = addBlock(u"C");
  addText(b.get(), u"b", QeGePoint3d(0, 0, 0));
  addText(c.get(), u"c", QeGePoint3d(0, 0, 0));
  nestReference(b.get(), c->objectId());
  nestReference(c.get(), b->objectId());
  BlkWorldRecorder cycle = world();
  QeDbBlockReferencePtr top = addReference(b->objectId());
  top->drawWorld(&cycle);
  EXPECT_EQ(cycle.textsDrawn(), (std::vector<std::string>{"b", "c"}));
  EXPECT_TRUE(cycle.stack.empty());

  // The same reference draws fully again afterwards: nothing is left marked.
  BlkWorldRecorder again = world();
  top->drawWorld(&again);
  EXPECT_EQ(again.textsDrawn(), cycle.textsDrawn());

  // Extents by explosion and explode end too.
  QeGeExtents3d box;
  top->extentsByExplode(box);
  std::vector<QeDbEntityPtr> pieces;
  top->explode(pieces);
}

namespace {

// A recorder that keeps the path of drawables as a drawing does: each draw
// pushes its drawable for the time it is drawn.
class BlkPathRecorder : public BlkWorldRecorder {
public:
  bool draw(const QeGiDrawable* drawable) override {
    QeGiLocalDrawableDesc entry(m_top);
    entry.persistentId = drawable->drawableId();
    entry.QeGiDrawableDesc::transientDrawable = drawable;
    return BlkWorldRecorder::draw(drawable);
  }
  const QeGiPathNode* currentGiPath() const override { return static_cast<QeGiLocalDrawableDesc*>(m_top); }

private:
  QeGiDrawableDesc* m_top = nullptr;
};

}  // namespace

// Under locked opens (threading mode 1) a block's nesting is told by the
// drawing's path, not by its drawing bit, which another thread drawing the
// same block may hold; a block opened without its stub lock hands that on
// to the entities it draws.
TEST_F(BlkDrawTest, NestingUnderLockedOpensIsToldByTheDrawingsPath) {
  auto a = addBlock(u"A");
  addText(a.get(), u"a", QeGePoint3d(0, 0, 0));
  nestReference(a.get(), a->objectId());
  QeDbBlockReferencePtr top = addReference(a->objectId());
  struct Case {
    int mode;
    bool bitHeldElsewhere;
    std::vector<std::string> drawn;
  } cases[] = {{0, false, {"a"}}, {0, true, {}}, {1, false, {"a"}}, {1, true, {"a"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode * 10 + c.bitHeldElsewhere);
    ASSERT_EQ(db->setMultiThreadMode(c.mode), 0);
    qedbBlockImpl(a.get())->setState(QeDbBlockState::kDrawing, c.bitHeldElsewhere);
    BlkPathRecorder rec;
    rec.db = db.get();
    top->drawWorld(&rec);
    EXPECT_EQ(rec.textsDrawn(), c.drawn);
    EXPECT_EQ(qedbBlockImpl(a.get())->hasState(QeDbBlockState::kDrawing), c.bitHeldElsewhere);
  }
  qedbBlockImpl(a.get())->setState(QeDbBlockState::kDrawing, false);
  db->setMultiThreadMode(0);

  auto b = addBlock(u"B");
  const QeDbObjectId inB = addText(b.get(), u"b", QeGePoint3d(0, 0, 0))->objectId();
  std::vector<QeDbObjectId> entitiesOfA;
  for (auto it = qedbblock::makeIterator(a.get()); !it->done(); it->step()) entitiesOfA.push_back(it->objectId());
  a->objectId().stub()->setFlags(QeDbStubFlags::kNoLock);
  BlkPathRecorder marks;
  marks.db = db.get();
  top->drawWorld(&marks);
  addReference(b->objectId())->drawWorld(&marks);
  for (const QeDbObjectId& id : entitiesOfA) EXPECT_TRUE(id.stub()->hasFlag(QeDbStubFlags::kNoLock));
  EXPECT_FALSE(inB.stub()->hasFlag(QeDbStubFlags::kNoLock));
  a->objectId().stub()->clearFlags(QeDbStubFlags::kNoLock);
  for (const QeDbObjectId& id : entitiesOfA) id.stub()->clearFlags(QeDbStubFlags::kNoLock);
}

TEST_F(BlkDrawTest, ClipOfAnEnabledSpatialFilterEnclosesBlockAndAttributes) {
  auto block = addBlock(u"B");
  addText(block.get(), u"IN", QeGePoint3d(0, 0, 0));
  QeDbBlockReferencePtr reference = addReference(block->objectId());
  addAttribute(reference.get(), u"T", u"VAL");

  BlkWorldRecorder plain = world();
  reference->drawWorld(&plain);
  EXPECT_EQ(plain.count("clip") + plain.count("clipEx"), 0);

  QeDbSpatialFilterPtr filter = clip(reference.get());
  BlkWorldRecorder clipped = world();
  reference->drawWorld(&clipped);
  EXPECT_EQ(clipped.log, (Log{"push", "clip", "draw", "draw", "text:IN", "pop", "attrs", "draw", "text:VAL", "popclip"}));
  ASSERT_EQ(clipped.clips.size(), 1u);
  EXPECT_EQ(clipped.clips[0].points.size(), 2u);

  filter->setEnabled(false);
  BlkWorldRecorder disabled = world();
  reference->drawWorld(&disabled);
  EXPECT_EQ(disabled.count("clip") + disabled.count("clipEx"), 0);

  filter->setEnabled(true);
  filter->setInverted(true);
  BlkWorldRecorder inverted = world();
  reference->drawWorld(&inverted);
  EXPECT_EQ(inverted.count("clipEx"), 1);
  ASSERT_EQ(inverted.clipExtraTypes.size(), 1u);
  EXPECT_EQ(inverted.clipExtraTypes[0], QeGiInvertedClipBoundary::kType);
}

TEST_F(BlkDrawTest, AFailingBlockDrawStillPopsTransformAndClip) {
  auto block = addBlock(u"B");
  addText(block.get(), u"BOOM", QeGePoint3d(0, 0, 0));
  QeDbBlockReferencePtr reference = addReference(block->objectId());
  clip(reference.get());
  BlkWorldRecorder rec = world();
  rec.failOn = QeString(u"BOOM");
  EXPECT_EQ(blkErrorCode([&] { reference->drawWorld(&rec); }), 5);
  EXPECT_EQ(rec.count("pop"), 1);
  EXPECT_EQ(rec.count("popclip"), 1);
}

TEST_F(BlkDrawTest, InvertedClipBoundaryClonesShareThePolygon) {
  QeGiInvertedClipBoundary boundary;
  boundary.setPoints(std::make_shared<const QeGiInvertedClipBoundary::Points>(
      QeGiInvertedClipBoundary::Points{QeGePoint2d(0, 0), QeGePoint2d(1, 0), QeGePoint2d(0, 1)}));
  std::unique_ptr<QeGiInvertedClipBoundary> copy(boundary.clone());
  EXPECT_EQ(copy->type(), 1);
  EXPECT_EQ(copy->points().get(), boundary.points().get());
  EXPECT_EQ(QeGiInvertedClipBoundary().points()->size(), 0u);
}

TEST_F(BlkDrawTest, AnnotativeBlockIsLeftToTheViewportsExceptForExtents) {
  qedbAnnotativeInitClasses();
  struct Detach {
    ~Detach() { qedbAnnotativeUninitClasses(); }
  } detach;
  for (const char16_t* app : {u"AcadAnnotative", u"AcadAnnotativeDecomposition", u"AcDbBlockRepBTag"})
    db->addRegAppName(QeString(app));
  // The annotative data of a block: the flag follows the layout version.
  auto flagged = [](const char16_t* app, std::int16_t flag) {
    QeResBufPtr head = QeResBuf::newString(1001, QeString(app));
    QeResBufPtr tail = head;
    auto append = [&](QeResBufPtr rb) {
      tail->setNext(rb.get());
      tail = rb;
    };
    append(QeResBuf::newString(1000, QeString(u"AnnotativeData")));
    append(QeResBuf::newString(1002, QeString(u"{")));
    append(QeResBuf::newInt16(1070, 1));
    append(QeResBuf::newInt16(1070, flag));
    append(QeResBuf::newString(1002, QeString(u"}")));
    return head;
  };
  auto annotativeBlock = addBlock(u"TARGET");
  annotativeBlock->setExtendedData(flagged(u"AcadAnnotative", 1).get());
  // An anonymous block that stands for the annotative one.
  auto representation = [&]() {
    QeResBufPtr chain = QeResBuf::newString(1001, QeString(u"AcDbBlockRepBTag"));
    QeResBufPtr version = QeResBuf::newInt16(1070, 1);
    QeResBufPtr handle = QeResBuf::newWithRestype(1005);
    handle->setHandle(annotativeBlock->objectId().handle());
    version->setNext(handle.get());
    chain->setNext(version.get());
    return chain;
  };
  struct Case {
    const char* what;
    const char16_t* name;
    QeResBufPtr data;
    bool annotative;
  };
  const Case cases[] = {
      {"flag 1", u"ONE", flagged(u"AcadAnnotative", 1), true},
      {"flag 0", u"ZERO", flagged(u"AcadAnnotative", 0), false},
      {"flag 2 is not 1", u"TWO", flagged(u"AcadAnnotative", 2), false},
      {"decomposition data only", u"DECOMPOSED", flagged(u"AcadAnnotativeDecomposition", 1), true},
      {"representation of an annotative block", u"*U", representation(), true},
      {"no data", u"PLAIN", QeResBufPtr(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto block = addBlock(c.name);
    addText(block.get(), u"IN", QeGePoint3d(0, 0, 0));
    if (c.data) block->setExtendedData(c.data.get());
    QeDbBlockReferencePtr reference = addReference(block->objectId());
    QeDbAttributePtr attribute = QeDbAttribute::createObject();
    attribute->setTextString(QeString(u"VAL"));
    reference->appendAttribute(attribute.get());

    // The reference answers as its block, whoever asks: it holds no
    // per-scale data of its own here.
    EXPECT_EQ(reference->isAnnotative(), c.annotative);
    auto* pe = dynamic_cast<QeDbAnnotativeObjectPE*>(reference->queryProtocol(QeDbAnnotativeObjectPE::desc()));
    ASSERT_TRUE(pe);
    EXPECT_EQ(pe->isAnnotative(reference.get()), c.annotative);
    BlkWorldRecorder display = world();
    EXPECT_EQ(reference->drawWorld(&display), !c.annotative);
    EXPECT_EQ(display.texts.empty(), c.annotative);
    // Its attributes go to the viewports with it.
    BlkWorldRecorder own = world();
    EXPECT_EQ(attribute->drawWorld(&own), !c.annotative);
    // The extents pass draws every reference.
    BlkWorldRecorder extents = world();
    extents.regen = kQeGiForExtents;
    EXPECT_TRUE(reference->drawWorld(&extents));
    EXPECT_EQ(extents.textsDrawn(), (std::vector<std::string>{"IN", "VAL"}));
  }
}

TEST_F(BlkDrawTest, TextDrawsOneStyledPrimitiveInItsPlane) {
  QeDbTextPtr text = QeDbText::createObject();
  qedbblock::appendEntity(modelSpace.get(), text.get());
  text->setTextString(QeString(u"AB"));
  text->setHeight(2.5);
  text->setWidthFactor(-0.5);
  text->mirrorInY(true);
  text->setRotation(std::numbers::pi / 2);
  text->setPosition(QeGePoint3d(1, 2, 0));
  BlkWorldRecorder rec = world();
  EXPECT_TRUE(text->drawWorld(&rec));
  ASSERT_EQ(rec.texts.size(), 1u);
  const BlkTextCall& call = rec.texts[0];
  EXPECT_EQ(blkAscii(call.text), "AB");
  expectPoint(call.position, 1, 2, 0);
  EXPECT_NEAR(call.direction.x, 0.0, 1e-12);
  EXPECT_NEAR(call.direction.y, 1.0, 1e-12);
  EXPECT_DOUBLE_EQ(call.style.textSize, 2.5);
  EXPECT_DOUBLE_EQ(call.style.widthFactor, 0.5);
  // A negative width factor reads backwards.
  EXPECT_NE(call.style.styleFlags & QeGiTextStyle::kBackward, 0);
  EXPECT_NE(call.style.styleFlags & QeGiTextStyle::kUpsideDown, 0);

  // A text on the other side of the plane runs along the plane's own x axis.
  text->setRotation(0.0);
  text->setNormal(QeGeVector3d(0, 0, -1));
  BlkWorldRecorder flipped = world();
  text->drawWorld(&flipped);
  ASSERT_EQ(flipped.texts.size(), 1u);
  QeGeVector3d expected = QeGeVector3d::kXAxis;
  expected.transformBy(QeGeMatrix3d::planeToWorld(QeGeVector3d(0, 0, -1)));
  EXPECT_TRUE(flipped.texts[0].direction.isEqualTo(expected));
  EXPECT_TRUE(flipped.texts[0].normal.isEqualTo(QeGeVector3d(0, 0, -1)));
}

TEST_F(BlkDrawTest, AttributeDefinitionsShowTheirTagOutsideBlocksOnly) {
  QeDbAttributeDefinitionPtr loose = QeDbAttributeDefinition::createObject();
  loose->setTag(QeString(u"TAG"));
  loose->setTextString(QeString(u"default"));
  qedbblock::appendEntity(modelSpace.get(), loose.get());
  BlkWorldRecorder rec = world();
  EXPECT_TRUE(loose->drawWorld(&rec));
  EXPECT_EQ(rec.textsDrawn(), (std::vector<std::string>{"TAG"}));

  struct Case {
    bool constant;
    bool invisible;
    int attMode;
    bool shown;
  } cases[] = {{false, false, 1, false}, {true, false, 1, true}, {true, true, 1, false},
               {true, true, 2, true},    {false, false, 2, false}, {true, false, 0, false}};
  auto block = addBlock(u"B");
  QeDbAttributeDefinitionPtr inside = QeDbAttributeDefinition::createObject();
  inside->setTag(QeString(u"TAG"));
  inside->setTextString(QeString(u"default"));
  qedbblock::appendEntity(block.get(), inside.get());
  for (const Case& c : cases) {
    setAttMode(c.attMode);
    inside->setConstant(c.constant);
    inside->setInvisible(c.invisible);
    BlkWorldRecorder drawn = world();
    inside->drawWorld(&drawn);
    EXPECT_EQ(drawn.textsDrawn(), c.shown ? std::vector<std::string>{"default"} : std::vector<std::string>{})
        << c.constant << c.invisible << c.attMode;
    QeGiDrawableTraits traits;
    const std::uint32_t flags = inside->setTraits(&traits);
    EXPECT_EQ((flags & QeGiDrawable::kDrawableIsInvisible) != 0, !c.shown) << c.constant << c.invisible << c.attMode;
  }
}

// A drawing attached to another hides or shows its constant definitions by
// the host's ATTMODE; a definition directly in a second layout's block shows
// its tag and measures it too.
TEST_F(BlkDrawTest, AttributeDefinitionsFollowTheHostDrawingAndEveryLayout) {
  auto block = addBlock(u"B");
  QeDbAttributeDefinitionPtr constant = QeDbAttributeDefinition::createObject();
  constant->setTag(QeString(u"TAG"));
  constant->setTextString(QeString(u"default"));
  constant->setConstant(true);
  qedbblock::appendEntity(block.get(), constant.get());
  QeDbDatabasePtr host(new QeDbDatabase(), kQeAdoptRef);
  QeSmartPtr<QeDbDictionary> hostBlock = QeDbDictionary::createObject();
  const QeDbObjectId hostBlockId = host->addObject(hostBlock.get());
  hostBlock.release();
  const struct {
    const char* name;
    bool attached;
    int hostMode;
    bool shown;
  } cases[] = {
      {"own drawing", false, 0, true},
      {"attached, host hides", true, 0, false},
      {"attached, host shows", true, 1, true},
  };
  setAttMode(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    db->setXrefBlockId(c.attached ? hostBlockId : QeDbObjectId());
    QeDbDatabase::getImpl(host.get())->m_header.m_ATTMODE = static_cast<std::int16_t>(c.hostMode);
    QeGiDrawableTraits traits;
    EXPECT_EQ((constant->setTraits(&traits) & QeGiDrawable::kDrawableIsInvisible) == 0, c.shown);
  }
  db->setXrefBlockId(QeDbObjectId());

  auto layoutBlock = addBlock(u"SecondLayout");
  qedbblock::setLayoutId(layoutBlock.get(), newDictionary()->objectId());
  QeDbAttributeDefinitionPtr inLayout = QeDbAttributeDefinition::createObject();
  inLayout->setTag(QeString(u"TAG"));
  inLayout->setTextString(QeString(u"default"));
  qedbblock::appendEntity(layoutBlock.get(), inLayout.get());
  BlkWorldRecorder drawn = world();
  inLayout->drawWorld(&drawn);
  EXPECT_EQ(drawn.textsDrawn(), (std::vector<std::string>{"TAG"}));
  EXPECT_EQ(inLayout->definitionImpl()->textStringRef(inLayout.get()), QeString(u"TAG"));
  EXPECT_EQ(constant->definitionImpl()->textStringRef(constant.get()), QeString(u"default"));
}

// Paths at a marker come from the entity at the head of the insert stack (a
// text, which names no sub-entities: eQeNotApplicable); the reference itself
// answers eQeInvalidInput.
TEST_F(BlkDrawTest, PathsAtAMarkerComeFromTheHeadOfTheInsertStack) {
  auto block = addBlock(u"B");
  const QeDbObjectId text = addText(block.get(), u"IN", QeGePoint3d(0, 0, 0))->objectId();
  QeDbBlockReferencePtr reference = addReference(block->objectId());
  QeDbBlockReferencePtr other = addReference(block->objectId());
  std::vector<QeDbFullSubentPath> paths;
  const std::vector<QeDbObjectId> textHead = {text, reference->objectId()}, nullHead = {QeDbObjectId()},
                                  referenceHead = {other->objectId()}, empty;
  EXPECT_EQ(reference->subentPathsAtGsMarkerImpl(2, 2, QeGePoint3d(), QeGeMatrix3d(), paths, &textHead),
            eQeNotApplicable);
  EXPECT_EQ(reference->subentPathsAtGsMarkerImpl(2, 2, QeGePoint3d(), QeGeMatrix3d(), paths, nullptr), 5);
  EXPECT_EQ(reference->subentPathsAtGsMarkerImpl(2, 2, QeGePoint3d(), QeGeMatrix3d(), paths, &nullHead), 21);
  EXPECT_EQ(reference->subentPathsAtGsMarkerImpl(2, 2, QeGePoint3d(), QeGeMatrix3d(), paths, &referenceHead), 5);
  EXPECT_THROW(reference->subentPathsAtGsMarkerImpl(2, 2, QeGePoint3d(), QeGeMatrix3d(), paths, &empty), QeError);
  EXPECT_TRUE(paths.empty());
}

TEST_F(BlkDrawTest, GraphicsMarkersOfAPathEndingAtTheReference) {
  auto block = addBlock(u"B");
  addText(block.get(), u"IN", QeGePoint3d(0, 0, 0));
  QeDbBlockReferencePtr reference = addReference(block->objectId());
  QeDbBlockReferencePtr other = addReference(block->objectId());
  struct Case {
    std::vector<QeDbObjectId> ids;
    std::int32_t type, index;
    int status;
    std::vector<std::int32_t> markers;
  } cases[] = {
      {{reference->objectId()}, 0, 7, 0, {7}},
      {{reference->objectId()}, 1, 7, 25, {}},
      {{}, 0, 7, 5, {}},
      {{reference->objectId(), QeDbObjectId()}, 0, 7, 21, {}},
      {{reference->objectId(), other->objectId()}, 0, 7, 25, {}},
  };
  for (const Case& c : cases) {
    QeDbFullSubentPath path;
    path.objectIds = c.ids;
    path.subentType = c.type;
    path.subentIndex = c.index;
    std::vector<std::int32_t> markers;
    EXPECT_EQ(reference->gsMarkersAtSubentPathImpl(path, markers), c.status) << c.ids.size() << " " << c.type;
    EXPECT_EQ(markers, c.markers);
  }
}

// A reference to an external reference that cannot be found draws its path
// in place of the block, only for the displays and the extents.
TEST_F(BlkDrawTest, AnExternalReferenceNotFoundDrawsItsPathInstead) {
  auto block = addBlock(u"SITE");
  addText(block.get(), u"IN", QeGePoint3d(100, 100, 0));
  qedbBlockImpl(block.get())->setFlag(QeDbBlockFlags::kExternalReference, true);
  qedbBlockImpl(block.get())->setState(QeDbBlockState::kNotFound, true);
  qedbblock::setXrefPath(block.get(), QeString(u"missing/site.dwg"));
  QeDbBlockReferencePtr reference = addReference(block->objectId());
  reference->setPosition(QeGePoint3d(5, 0, 0));
  ASSERT_GE(qedbblock::xrefStatus(block.get()), 4);
  // No current text style: the path is drawn in the table's first, at its size.
  ASSERT_TRUE(QeDbDatabase::getImpl(db.get())->m_header.m_TEXTSTYLE.isNull());
  open<QeDbTextStyleRecord>(standardStyle, QeDb::kForWrite)->setTextSize(4.0);
  for (QeGiRegenType regen : {kQeGiStandardDisplay, kQeGiHideOrShadeCommand, kQeGiShadedDisplay, kQeGiForExtents,
                              kQeGiForExplode, kQeGiSaveWorldDrawForProxy}) {
    SCOPED_TRACE(static_cast<int>(regen));
    BlkWorldRecorder rec = world();
    rec.regen = regen;
    reference->drawWorld(&rec);
    const bool shown = regen != kQeGiForExplode && regen != kQeGiSaveWorldDrawForProxy;
    EXPECT_EQ(rec.textsDrawn(), shown ? std::vector<std::string>{"Xref missing/site.dwg"} : std::vector<std::string>{});
    if (shown) {
      expectPoint(rec.texts[0].position, 5, 0, 0);
      EXPECT_EQ(rec.texts[0].style.textSize, 4.0);
    }
    EXPECT_TRUE(rec.stack.empty());
  }
  // Its extents are those of the path drawn, not of the block's contents.
  CellFontScope cells;
  QeGeExtents3d box;
  ASSERT_EQ(reference->getGeomExtents(box), 0);
  EXPECT_NEAR(box.minPoint().x, 5.0, 1e-9);
  EXPECT_LT(box.maxPoint().y, 50.0);
}
