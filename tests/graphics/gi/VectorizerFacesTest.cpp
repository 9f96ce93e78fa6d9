// The faces of the base vectorizer a drawable and a conveyor stage see:
// the traits as set (every getter answers what its setter was given), the
// chain of nested drawables with its path, what a stage may ask of the
// vectorizer, the notification before each primitive, and the kinds of
// drawable that are drawn whatever their layer says.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "graphics/gi/QeGiBaseVectorizer.h"
#include "graphics/gi/QeGiClipBoundary.h"
#include "graphics/gi/QeGiConveyor.h"
#include "graphics/gi/QeGiLayerTraits.h"
#include "graphics/gi/QeGiModule.h"
#include "graphics/gi/QeGiPathNode.h"
#include "graphics/gi/QeGiWorldDraw.h"
#include "graphics/gi/metafile/QeGiMetafileTraitsRecorder.h"

namespace {

QeOpaqueId idOf(std::uintptr_t n) { return QeOpaqueId(reinterpret_cast<QeDbStub*>(n)); }

// Counts the notifications and answers a deviation of its own.
class Vectorizer : public QeGiBaseVectorizer {
public:
  void onTraitsModified() override {
    ++notified;
    QeGiBaseVectorizer::onTraitsModified();
  }
  double deviation(QeGiDeviationType type, const QeGePoint3d& point) const override {
    return 0.25 * (1 + static_cast<int>(type)) + point.x;
  }
  void affectTraits(const QeGiSubEntityTraitsData* parent, QeGiSubEntityTraitsData& traits) override {
    ++resolved;
    QeGiBaseVectorizer::affectTraits(parent, traits);
  }
  void onTextBasis(const QeGePoint3d& position, const QeGeVector3d& u, const QeGeVector3d& v) override {
    bases.push_back({position, u, v, notified});
  }
  // Layers 1 (off) and 2 (frozen); none opens otherwise.
  bool readLayerTraits(const QeOpaqueId& layer, QeGiLayerTraitsData& data) override {
    if (!layerDrawable || layer.stub() != layerId.stub()) return false;
    QeGiLayerTraits taker;
    taker.take(*layerDrawable);
    data = taker.data();
    return true;
  }
  int notified = 0;
  // Each recomputation of the effective traits.
  int resolved = 0;
  struct Basis {
    QeGePoint3d position;
    QeGeVector3d u, v;
    int notifiedBefore;
  };
  std::vector<Basis> bases;
  QeOpaqueId layerId;
  const QeGiDrawable* layerDrawable = nullptr;
};

// Each primitive with the notifications heard before it.
class Recorder : public QeGiEmptyGeometry {
public:
  explicit Recorder(const Vectorizer& v) : m_v(v) {}
  void polylineProc(std::int32_t n, const QeGePoint3d* points, const QeGeVector3d* normal,
                    const QeGeVector3d* extrusion, std::int32_t marker) override {
    seen.push_back({"polyline " + std::to_string(n), m_v.notified});
    lastPoints.assign(points, points + n);
    lastHadNormal = normal || extrusion;
    lastMarker = marker;
  }
  void circleProc(const QeGePoint3d&, double, const QeGeVector3d&, const QeGeVector3d*) override {
    seen.push_back({"circle", m_v.notified});
  }
  void textProc(const QeGePoint3d&, const QeGeVector3d& u, const QeGeVector3d& v, const QeString& text,
                std::int32_t length, bool raw, const QeGiTextStyle& style, const QeGeVector3d*) override {
    seen.push_back({"text", m_v.notified});
    lastText = {u, v, text, length, raw, style};
  }
  struct Seen {
    std::string what;
    int notifiedBefore;
  };
  struct Text {
    QeGeVector3d u, v;
    QeString text;
    std::int32_t length = 0;
    bool raw = false;
    QeGiTextStyle style;
  };
  std::vector<Seen> seen;
  Text lastText;
  std::vector<QeGePoint3d> lastPoints;
  bool lastHadNormal = false;
  std::int32_t lastMarker = 0;

private:
  const Vectorizer& m_v;
};

class Drawn : public QeGiDrawable {
public:
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override {
    if (!layer.isNull()) traits->setLayer(layer);
    return flags;
  }
  bool drawWorldImpl(QeGiWorldDraw* draw) const override {
    if (world) world(draw);
    return true;
  }
  int drawableKind() const override { return kind; }
  QeOpaqueId drawableId() const override { return id; }
  std::function<void(QeGiWorldDraw*)> world;
  QeOpaqueId layer, id;
  std::uint32_t flags = 0;
  int kind = 0;
};

// A layer announcing itself through the layer traits face.
class Layer : public QeGiDrawable {
public:
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override {
    traits->setTrueColor(QeEntityColor(0xC3000003u));
    traits->setLineWeight(35);
    traits->setTransparency(0x0200007Fu);
    return flags;
  }
  std::uint32_t flags = QeGiLayerTraitsData::kPlottable;
};

class VectorizerFaces : public ::testing::Test {
protected:
  // Clip stages make their nodes through the module's classes.
  void SetUp() override {
    qegiObtainModule();
    vectorizer.output().setDestGeometry(recorder);
  }
  void TearDown() override { qegiReleaseModule(); }
  void line() {
    const QeGePoint3d points[2] = {{0, 0, 0}, {1, 0, 0}};
    vectorizer.polyline(2, points, nullptr, -1);
  }
  Vectorizer vectorizer;
  Recorder recorder{vectorizer};
};

TEST_F(VectorizerFaces, EveryTraitReadsBackAsItWasSet) {
  QeGiMapper mapper;
  mapper.projection = 3;
  QeGiSubEntityTraitsForData record;
  for (QeGiSubEntityTraits* traits : {static_cast<QeGiSubEntityTraits*>(&vectorizer),
                                      static_cast<QeGiSubEntityTraits*>(&record)}) {
    SCOPED_TRACE(traits == &record ? "record" : "vectorizer");
    EXPECT_EQ(traits->mapper(), nullptr);
    traits->setColor(5);
    traits->setLayer(idOf(0x10));
    traits->setLineType(idOf(0x20));
    traits->setLineTypeScale(2.5);
    traits->setPlotStyleName(1, idOf(0x30));
    traits->setMaterial(idOf(0x40));
    traits->setMapper(&mapper);
    traits->setVisualStyle(idOf(0x50));
    traits->setTransparency(0x02000040u);
    // Shadow flags are a whole word.
    traits->setShadowFlags(0x00012345u);
    traits->setSelectionFlags(0x12);
    traits->setSelectionGeom(true);
    traits->setSectionable(true);
    traits->ignoredSetting(99);
    traits->ignoredNotification(99);
    EXPECT_EQ(traits->colorIndex(), 5);
    EXPECT_EQ(traits->layer().stub(), idOf(0x10).stub());
    EXPECT_EQ(traits->lineType().stub(), idOf(0x20).stub());
    EXPECT_EQ(traits->lineTypeScale(), 2.5);
    EXPECT_EQ(traits->plotStyleNameType(), 1);
    EXPECT_EQ(traits->plotStyleNameId().stub(), idOf(0x30).stub());
    EXPECT_EQ(traits->material().stub(), idOf(0x40).stub());
    ASSERT_NE(traits->mapper(), nullptr);
    EXPECT_EQ(traits->mapper()->projection, 3);
    EXPECT_EQ(traits->visualStyle().stub(), idOf(0x50).stub());
    EXPECT_EQ(traits->transparency(), 0x02000040u);
    EXPECT_EQ(traits->shadowFlags(), 0x00012345u);
    // The three selection settings share a word and keep each other.
    EXPECT_EQ(traits->selectionFlags(), 0x12);
    EXPECT_TRUE(traits->selectionGeom());
    EXPECT_TRUE(traits->sectionable());
    traits->setSelectionGeom(false);
    EXPECT_EQ(traits->selectionFlags(), 0x12);
    EXPECT_TRUE(traits->sectionable());
    traits->setMapper(nullptr);
    EXPECT_EQ(traits->mapper(), nullptr);
    EXPECT_EQ(traits->traitsMode(), 3);
  }
  // The vectorizer keeps the secondary colour it is given (both faces
  // answer it); a record holder answers the RGB colour 0 whatever it is
  // given.
  EXPECT_EQ(static_cast<QeGiSubEntityTraits&>(vectorizer).secondaryColor().rawColor(), 0xC3000007u);
  vectorizer.setSecondaryColor(QeEntityColor(0xC3000002u));
  record.setSecondaryColor(QeEntityColor(0xC3000002u));
  EXPECT_EQ(static_cast<QeGiSubEntityTraits&>(vectorizer).secondaryColor().rawColor(), 0xC3000002u);
  EXPECT_EQ(static_cast<QeGiConveyorContext&>(vectorizer).secondaryColor().rawColor(), 0xC3000002u);
  EXPECT_EQ(record.secondaryColor().rawColor(), 0xC2000000u);
}

TEST_F(VectorizerFaces, ThePathAndTheEntryFollowTheNestedDrawables) {
  const QeGiConveyorContext& context = vectorizer;
  EXPECT_EQ(vectorizer.currentGiPath(), nullptr);
  EXPECT_EQ(context.currentDrawableDesc(), nullptr);
  EXPECT_EQ(context.currentDrawable(), nullptr);
  Drawn inner, outer;
  inner.id = idOf(0x200);
  outer.id = idOf(0x100);
  outer.flags = QeGiDrawable::kDrawableIsAnEntity;
  struct Step {
    std::vector<std::uintptr_t> ids;
    std::vector<std::int32_t> markers;
    const QeGiDrawable* drawable;
    std::uint32_t enclosingFlags;
  };
  std::vector<Step> steps;
  auto look = [&](QeGiWorldDraw* draw) {
    Step step;
    for (const QeGiPathNode* node = draw->geometry().currentGiPath(); node; node = node->parent()) {
      step.ids.push_back(reinterpret_cast<std::uintptr_t>(node->persistentDrawableId().stub()));
      step.markers.push_back(node->selectionMarker());
    }
    step.drawable = context.currentDrawable();
    const QeGiDrawableDesc* entry = context.currentDrawableDesc();
    step.enclosingFlags = entry && entry->parent ? entry->parent->attributes : 0;
    steps.push_back(step);
  };
  inner.world = [&](QeGiWorldDraw* draw) {
    draw->subEntityTraits().setSelectionMarker(7);
    look(draw);
  };
  outer.world = [&](QeGiWorldDraw* draw) {
    draw->subEntityTraits().setSelectionMarker(4);
    look(draw);
    draw->geometry().draw(&inner);
  };
  vectorizer.drawTopLevel(&outer);
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].ids, (std::vector<std::uintptr_t>{0x100}));
  EXPECT_EQ(steps[0].markers, (std::vector<std::int32_t>{4}));
  EXPECT_EQ(steps[0].drawable, &outer);
  // Inside: the inner node first, the outer one with the marker it had
  // when the inner drawable began.
  EXPECT_EQ(steps[1].ids, (std::vector<std::uintptr_t>{0x200, 0x100}));
  EXPECT_EQ(steps[1].markers, (std::vector<std::int32_t>{7, 4}));
  EXPECT_EQ(steps[1].drawable, &inner);
  EXPECT_EQ(steps[1].enclosingFlags, QeGiDrawable::kDrawableIsAnEntity);
  EXPECT_EQ(vectorizer.currentGiPath(), nullptr);
  EXPECT_EQ(context.currentDrawableDesc(), nullptr);
}

TEST_F(VectorizerFaces, AStageAsksForTraitsMarkersAndDeviations) {
  QeGiConveyorContext& context = vectorizer;
  QeGiSubEntityTraitsData wanted;
  wanted.color = QeEntityColor(0xC3000004u);
  wanted.fillType = kQeGiFillAlways;
  wanted.lineWeight = 50;
  wanted.lineTypeScale = 3.0;
  wanted.thickness = 2.0;
  wanted.transparency = 0x02000010u;
  wanted.drawFlags = 0x8000;
  wanted.shadowFlags = 0x10001;
  wanted.selectionWord = 0x305;
  const QeGeVector3d normal(0, 0, 1);
  const QeGiSubEntityTraitsData& effective = context.setEffectiveTraits(wanted, &normal);
  EXPECT_EQ(effective.color.rawColor(), 0xC3000004u);
  EXPECT_EQ(effective.fillType, kQeGiFillAlways);
  EXPECT_EQ(effective.lineWeight, 50);
  EXPECT_EQ(effective.lineTypeScale, 3.0);
  EXPECT_EQ(effective.thickness, 2.0);
  EXPECT_EQ(effective.transparency, 0x02000010u);
  EXPECT_EQ(effective.drawFlags, 0x8000u);
  EXPECT_EQ(effective.shadowFlags, 0x10001u);
  EXPECT_EQ(effective.selectionWord, 0x305);
  QeGeVector3d fill;
  EXPECT_TRUE(vectorizer.fillPlane(fill));
  EXPECT_TRUE(fill.isEqualTo(normal));

  // A marker through the context, told or not.
  const int before = vectorizer.notified;
  qegiSetMarkerThroughContext(context, 12, false);
  EXPECT_EQ(vectorizer.currentSelectionMarker(), 12);
  EXPECT_EQ(vectorizer.notified, before);
  qegiSetMarkerThroughContext(context, 13, true);
  EXPECT_EQ(vectorizer.currentSelectionMarker(), 13);
  EXPECT_EQ(vectorizer.notified, before + 1);

  // The deviation face answers the draw's deviation; model and eye points
  // go through the processor.
  EXPECT_DOUBLE_EQ(context.deviation().deviation(1, QeGePoint3d(1, 0, 0)), 1.5);
  vectorizer.processor().setDeviationValues({0.5, 0.5, 0.5, 0.5, 0.5});
  EXPECT_EQ(&context.modelDeviation(), &vectorizer.processor().modelDeviationObject());
  EXPECT_EQ(&context.eyeDeviation(), &vectorizer.processor().eyeDeviationObject());
  EXPECT_DOUBLE_EQ(context.modelDeviation().deviation(0, QeGePoint3d()), 0.5);
}

TEST_F(VectorizerFaces, EachPrimitiveIsAnnouncedBeforeItIsSent) {
  line();
  const QeGePoint3d centre(0, 0, 0);
  vectorizer.circle(centre, 1.0, QeGeVector3d::kZAxis);
  vectorizer.text(centre, QeGeVector3d::kZAxis, QeGeVector3d::kXAxis, 2.0, 1.0, 0.0, QeString(u"ab"));
  // Nothing to send: nothing announced.
  vectorizer.polyline(0, nullptr, nullptr, -1);
  ASSERT_EQ(recorder.seen.size(), 3u);
  for (std::size_t i = 0; i < recorder.seen.size(); ++i)
    EXPECT_EQ(recorder.seen[i].notifiedBefore, static_cast<int>(i) + 1) << recorder.seen[i].what;
  EXPECT_EQ(vectorizer.notified, 3);
  // What the layer hides is neither sent nor announced.
  Layer off;
  off.flags |= QeGiLayerTraitsData::kOff;
  vectorizer.layerId = idOf(0x1);
  vectorizer.layerDrawable = &off;
  vectorizer.setLayer(idOf(0x1));
  line();
  EXPECT_EQ(vectorizer.notified, 3);
  EXPECT_EQ(recorder.seen.size(), 3u);
}

// A context whose plain texts are drawn backwards in a font of its own.
class StyledContext : public QeGiContext {
public:
  QeDbDatabase* database() const override { return nullptr; }
  void getDefaultTextStyle(QeGiTextStyle& style) const override {
    QeGiContext::getDefaultTextStyle(style);
    style.setFileName(QeString(u"romans.shx"));
    style.setBackward(true);
  }
};

TEST_F(VectorizerFaces, PlainTextIsDrawnInTheContextsDefaultStyle) {
  StyledContext context;
  vectorizer.setContext(&context);
  const QeGePoint3d at(1, 2, 0);
  vectorizer.text(at, QeGeVector3d::kZAxis, QeGeVector3d::kXAxis, 2.0, 0.5, 0.0, QeString(u"abc"));
  ASSERT_EQ(recorder.seen.size(), 1u);
  const Recorder::Text& t = recorder.lastText;
  EXPECT_EQ(t.style.fileName, QeString(u"romans.shx"));
  // Height and width are the caller's; the style's flags mirror it.
  EXPECT_TRUE(t.u.isEqualTo(QeGeVector3d(-1.0, 0, 0)));
  EXPECT_TRUE(t.v.isEqualTo(QeGeVector3d(0, 2.0, 0)));
  EXPECT_EQ(t.style.textSize, 1.0);
  EXPECT_EQ(t.length, 3);
  EXPECT_TRUE(t.raw);
  // The context's own default: "simplex.shx" at size 1, tracking raised
  // to its least.
  QeGiTextStyle plain;
  static_cast<const QeGiContext&>(context).QeGiContext::getDefaultTextStyle(plain);
  EXPECT_EQ(plain.fileName, QeString(u"simplex.shx"));
  EXPECT_EQ(plain.textSize, 1.0);
  EXPECT_EQ(plain.widthFactor, 1.0);
  EXPECT_EQ(plain.styleFlags & (QeGiTextStyle::kBackward | QeGiTextStyle::kUpsideDown), 0);
  // Without a context the style is left as the vectorizer had it.
  vectorizer.setContext(nullptr);
  vectorizer.text(at, QeGeVector3d::kZAxis, QeGeVector3d::kXAxis, 2.0, 1.0, 0.0, QeString(u"d"));
  EXPECT_EQ(recorder.lastText.style.fileName, QeString(u"romans.shx"));
}

TEST_F(VectorizerFaces, ALayerAnnouncesItselfThroughTheLayerTraits) {
  Layer layer;
  vectorizer.layerId = idOf(0x1);
  vectorizer.layerDrawable = &layer;
  vectorizer.setLayer(idOf(0x1));
  vectorizer.setColor(256);
  vectorizer.setLineWeight(-1);
  vectorizer.setTransparency(0);
  const QeGiSubEntityTraitsData& t = vectorizer.effectiveTraits();
  EXPECT_EQ(t.color.rawColor(), 0xC3000003u);
  EXPECT_EQ(t.lineWeight, 35);
  EXPECT_EQ(t.transparency, 0x0200007Fu);
  EXPECT_EQ(t.flags, 0);
  QeGiLayerTraits taker;
  taker.take(layer);
  EXPECT_EQ(taker.data().flags, QeGiLayerTraitsData::kPlottable);
  EXPECT_EQ(taker.color().rawColor(), 0xC3000003u);
  EXPECT_EQ(taker.lineWeight(), 35);
  EXPECT_EQ(taker.plotStyleNameType(), 3);
}

TEST_F(VectorizerFaces, SomeKindsAreDrawnOnALayerThatIsOff) {
  Layer off;
  off.flags |= QeGiLayerTraitsData::kOff;
  vectorizer.layerId = idOf(0x1);
  vectorizer.layerDrawable = &off;
  struct Case {
    int kind;
    bool insideCompound;
    bool drawn;
  } const cases[] = {
      {0, false, false}, {1, false, true}, {2, false, true}, {3, false, true}, {4, false, false},
      {10, false, true}, {11, false, false},
      // Inside a drawable that passes its traits on, the layer decides.
      {1, true, false}, {10, true, false},
  };
  for (const Case& c : cases) {
    recorder.seen.clear();
    Drawn d;
    d.kind = c.kind;
    d.layer = idOf(0x1);
    d.world = [&](QeGiWorldDraw*) { recorder.seen.push_back({"drawn", 0}); };
    Drawn block;
    block.flags = QeGiDrawable::kDrawableIsCompoundObject;
    block.world = [&](QeGiWorldDraw* draw) { draw->geometry().draw(&d); };
    vectorizer.drawTopLevel(c.insideCompound ? static_cast<const QeGiDrawable*>(&block) : &d);
    EXPECT_EQ(!recorder.seen.empty(), c.drawn) << "kind " << c.kind << (c.insideCompound ? " inside" : "");
  }
}

TEST_F(VectorizerFaces, AClipThatLeavesNothingShowsInTheDrawFlags) {
  QeGiClipBoundary outer, apart;
  outer.points = {QeGePoint2d(0, 0), QeGePoint2d(10, 10)};
  apart.points = {QeGePoint2d(20, 20), QeGePoint2d(30, 30)};
  struct Case {
    std::uint32_t flags;
    std::uint32_t whileOut;
    std::uint32_t afterPop;
  } const cases[] = {
      // No outline asked for: 0x80000 beside it while nothing is left; with
      // 0x20000 the pop takes both away.
      {0x40000, 0xC0000, 0xC0000},
      {0x60000, 0xE0000, 0x20000},
      // An outline is drawn: the flags stay as they are.
      {0x20000, 0x20000, 0x20000},
      {0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    vectorizer.setDrawFlags(c.flags);
    vectorizer.pushClipBoundary(&outer);
    EXPECT_EQ(vectorizer.drawFlags(), c.flags);
    vectorizer.pushClipBoundary(&apart);
    EXPECT_EQ(vectorizer.drawFlags(), c.whileOut);
    vectorizer.popClipBoundary();
    EXPECT_EQ(vectorizer.drawFlags(), c.afterPop);
    vectorizer.popClipBoundary();
    EXPECT_FALSE(vectorizer.hasClipBoundary());
  }
  // The flag change alone raises no change bit: the traits stay resolved.
  vectorizer.setDrawFlags(0x40000);
  vectorizer.pushClipBoundary(&outer);
  vectorizer.effectiveTraits();
  vectorizer.pushClipBoundary(&apart);
  EXPECT_EQ(vectorizer.effectiveTraits().drawFlags, 0x40000u);
  vectorizer.popClipBoundary();
  vectorizer.popClipBoundary();
}

// Inside a boundary that cannot meet its enclosing one nothing reaches the
// receiver, neither straight from the vectorizer nor from a drawable; the pop
// lets primitives through again.
TEST_F(VectorizerFaces, AClipThatLeavesNothingLetsNothingThrough) {
  QeGiClipBoundary outer, apart;
  outer.points = {QeGePoint2d(-5, -5), QeGePoint2d(10, 10)};
  apart.points = {QeGePoint2d(20, 20), QeGePoint2d(30, 30)};
  Drawn d;
  d.world = [](QeGiWorldDraw* draw) {
    const QeGePoint3d points[2] = {{0, 0, 0}, {1, 1, 0}};
    draw->geometry().polyline(2, points, nullptr, -1);
  };
  vectorizer.pushClipBoundary(&outer);
  vectorizer.pushClipBoundary(&apart);
  line();
  vectorizer.drawTopLevel(&d);
  EXPECT_TRUE(recorder.seen.empty());
  vectorizer.popClipBoundary();
  line();
  EXPECT_EQ(recorder.seen.size(), 1u);
  vectorizer.popClipBoundary();
}

// A setter given what is held raises no change bit (the effective traits are
// not computed again); an index over an RGB colour always changes it, and
// draw flags that differ only in the clip bits are stored without a change.
TEST_F(VectorizerFaces, ASetterChangesTheTraitsOnlyWhenTheValueDoes) {
  using Set = std::function<void(QeGiBaseVectorizer&)>;
  const QeEntityColor red(0xC2FF0000u);
  struct Case {
    const char* what;
    Set before, set;
    bool changes;
    std::uint32_t color, drawFlags;  // held after the set
  } const cases[] = {
      {"the same index", [](auto& v) { v.setColor(5); }, [](auto& v) { v.setColor(5); }, false, 0xC3000005u, 0},
      {"another index", [](auto& v) { v.setColor(5); }, [](auto& v) { v.setColor(6); }, true, 0xC3000006u, 0},
      {"the index of the RGB colour held", [&](auto& v) { v.setTrueColor(red); },
       [&](auto& v) { v.setColor(static_cast<std::uint16_t>(red.paletteIndex())); }, true,
       0xC3000000u | static_cast<std::uint32_t>(red.paletteIndex()), 0},
      {"the same RGB colour", [&](auto& v) { v.setTrueColor(red); }, [&](auto& v) { v.setTrueColor(red); }, false,
       0xC2FF0000u, 0},
      {"draw flags differing in 0x80000", [](auto& v) { v.setDrawFlags(0x8000); },
       [](auto& v) { v.setDrawFlags(0x88000); }, false, 0xC3000007u, 0x88000},
      {"draw flags differing in 0x10000 and 0x80000", [](auto& v) { v.setDrawFlags(0x8000); },
       [](auto& v) { v.setDrawFlags(0x98000); }, false, 0xC3000007u, 0x98000},
      {"draw flags differing in 0x20000", [](auto& v) { v.setDrawFlags(0x8000); },
       [](auto& v) { v.setDrawFlags(0x28000); }, true, 0xC3000007u, 0x28000},
      {"the same draw flags", [](auto& v) { v.setDrawFlags(0x8000); }, [](auto& v) { v.setDrawFlags(0x8000); },
       false, 0xC3000007u, 0x8000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Vectorizer v;
    c.before(v);
    v.effectiveTraits();
    const int resolved = v.resolved;
    c.set(v);
    v.effectiveTraits();
    EXPECT_EQ(v.resolved - resolved, c.changes ? 1 : 0);
    EXPECT_EQ(v.traits().color.rawColor(), c.color);
    EXPECT_EQ(v.traits().drawFlags, c.drawFlags);
  }
}

// While markers are automatic a drawable's own markers are ignored; the
// next drawable still gets the next one.
TEST_F(VectorizerFaces, AutomaticMarkersIgnoreTheDrawablesOwn) {
  std::vector<std::int32_t> markers;
  Drawn a, b;
  a.world = [&](QeGiWorldDraw* draw) {
    draw->subEntityTraits().setSelectionMarker(40);
    markers.push_back(vectorizer.currentSelectionMarker());
  };
  b.world = a.world;
  vectorizer.setSelectionMarker(7);
  vectorizer.startAttributesSegment();
  vectorizer.setSelectionMarker(9);
  EXPECT_EQ(vectorizer.currentSelectionMarker(), 7);
  vectorizer.drawTopLevel(&a);
  vectorizer.drawTopLevel(&b);
  EXPECT_EQ(markers, (std::vector<std::int32_t>{8, 9}));
}

// A text's basis is announced, after the traits, before the text is sent:
// the same position and vectors the receiver gets.
TEST_F(VectorizerFaces, ATextsBasisIsAnnouncedBeforeItIsSent) {
  const QeGePoint3d at(3, 4, 0);
  QeGiTextStyle style;
  style.textSize = 2.0;
  style.widthFactor = 0.5;
  vectorizer.text(at, QeGeVector3d::kZAxis, QeGeVector3d::kYAxis, 3.0, 1.0, 0.0, QeString(u"a"));
  vectorizer.textStyled(at, QeGeVector3d::kZAxis, QeGeVector3d::kXAxis, u"b", 1, false, style);
  ASSERT_EQ(vectorizer.bases.size(), 2u);
  ASSERT_EQ(recorder.seen.size(), 2u);
  const QeGeVector3d u[] = {QeGeVector3d(0, 3, 0), QeGeVector3d(1, 0, 0)};
  const QeGeVector3d v[] = {QeGeVector3d(-3, 0, 0), QeGeVector3d(0, 2, 0)};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(vectorizer.bases[i].position.isEqualTo(at));
    EXPECT_TRUE(vectorizer.bases[i].u.isEqualTo(u[i]));
    EXPECT_TRUE(vectorizer.bases[i].v.isEqualTo(v[i]));
    EXPECT_EQ(vectorizer.bases[i].notifiedBefore, static_cast<int>(i) + 1);
  }
  EXPECT_TRUE(recorder.lastText.u.isEqualTo(u[1]));
  EXPECT_TRUE(recorder.lastText.v.isEqualTo(v[1]));
  // Text that is not drawn announces nothing.
  Layer off;
  off.flags |= QeGiLayerTraitsData::kOff;
  vectorizer.layerId = idOf(0x1);
  vectorizer.layerDrawable = &off;
  vectorizer.setLayer(idOf(0x1));
  vectorizer.text(at, QeGeVector3d::kZAxis, QeGeVector3d::kYAxis, 3.0, 1.0, 0.0, QeString(u"c"));
  EXPECT_EQ(vectorizer.bases.size(), 2u);
}

// A model transform pushed by a normal is the plane-to-world matrix of that
// normal; a world line comes out where it was given, whatever transform is
// pushed, as two points with no normal and no marker.
TEST_F(VectorizerFaces, WorldLinesIgnoreTheModelTransform) {
  const QeGeVector3d normal(1, 2, 3);
  vectorizer.pushModelTransform(normal);
  EXPECT_TRUE(vectorizer.getModelToWorldTransform().isEqualTo(QeGeMatrix3d::planeToWorld(normal)));
  const QeGeMatrix3d shift = QeGeMatrix3d::translation(QeGeVector3d(10, 0, 0));
  vectorizer.pushModelTransform(shift);
  EXPECT_TRUE(vectorizer.getModelToWorldTransform().isEqualTo(QeGeMatrix3d::planeToWorld(normal) * shift));
  const QeGePoint3d world[2] = {{1, 2, 3}, {4, 5, 6}};
  vectorizer.worldLine(world);
  ASSERT_EQ(recorder.lastPoints.size(), 2u);
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(recorder.lastPoints[i].isEqualTo(world[i])) << i;
  EXPECT_FALSE(recorder.lastHadNormal);
  EXPECT_EQ(recorder.lastMarker, -1);
  // A plain polyline goes through the transforms.
  vectorizer.polyline(2, world, nullptr, -1);
  EXPECT_FALSE(recorder.lastPoints[0].isEqualTo(world[0]));
  vectorizer.popModelTransform();
  vectorizer.popModelTransform();
  EXPECT_TRUE(vectorizer.getModelToWorldTransform().isEqualTo(QeGeMatrix3d()));
}

TEST(ClipPolygon, ValidWhenClosedWithoutCrossingEdges) {
  using P = QeGePoint2d;
  struct Case {
    const char* what;
    std::vector<P> points;
    bool valid;
  } const cases[] = {
      {"empty", {}, false},
      {"two points", {P(0, 0), P(1, 1)}, false},
      {"two points closed", {P(0, 0), P(1, 1), P(0, 0)}, false},
      {"triangle", {P(0, 0), P(4, 0), P(0, 3)}, true},
      {"triangle closed", {P(0, 0), P(4, 0), P(0, 3), P(0, 0)}, true},
      {"closed within tolerance", {P(0, 0), P(4, 0), P(4, 4), P(0, 4), P(1e-12, 0)}, true},
      {"square", {P(0, 0), P(4, 0), P(4, 4), P(0, 4)}, true},
      {"bow tie", {P(0, 0), P(4, 4), P(4, 0), P(0, 4)}, false},
      {"bow tie closed", {P(0, 0), P(4, 4), P(4, 0), P(0, 4), P(0, 0)}, false},
      {"notched", {P(0, 0), P(6, 0), P(6, 6), P(3, 2), P(0, 6)}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(qegiIsValidClipPolygon(c.points), c.valid) << c.what;
}

// Layers and materials a plain vectorizer reaches through its context
// alone: no vectorizer of the drawing side in between.
class OpeningContext : public QeGiContext {
public:
  QeDbDatabase* database() const override { return nullptr; }
  QeGiDrawablePtr openDrawable(const QeOpaqueId& id) const override {
    ++opened;
    const auto found = drawables.find(id.stub());
    if (found == drawables.end()) return nullptr;
    return QeGiDrawablePtr(found->second, [](const QeGiDrawable*) {});
  }
  std::map<const QeDbStub*, const QeGiDrawable*> drawables;
  mutable int opened = 0;
};

// A layer that tells its traits in its setTraits or, when `forView`, in
// its viewport draw, and draws a line in each: neither line may come out.
class TellingLayer : public QeGiDrawable {
public:
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override {
    traits->setTrueColor(QeEntityColor(color));
    traits->setLineWeight(lineWeight);
    traits->setMaterial(material);
    materialSeen = traits->material();
    return flags;
  }
  bool drawWorldImpl(QeGiWorldDraw* draw) const override {
    line(draw->geometry());
    // Not the layer's to set: the owner's stays.
    draw->subEntityTraits().setLayer(QeOpaqueId());
    layerSeen = draw->subEntityTraits().layer();
    contextSeen = draw->context();
    return !forView;
  }
  void drawViewportImpl(QeGiViewportDraw* draw) const override {
    line(draw->geometry());
    draw->subEntityTraits().setColor(5);
    EXPECT_FALSE(draw->geometry().draw(this));
  }
  static void line(QeGiGeometry& geometry) {
    const QeGePoint3d points[2] = {{0, 0, 0}, {1, 1, 0}};
    geometry.polyline(2, points, nullptr, -1);
    geometry.circle(QeGePoint3d(0, 0, 0), 1.0, QeGeVector3d::kZAxis);
  }
  std::uint32_t flags = QeGiLayerTraitsData::kPlottable;
  std::uint32_t color = 0xC3000003u;
  std::int16_t lineWeight = 35;
  QeOpaqueId material;
  bool forView = false;
  mutable QeOpaqueId materialSeen, layerSeen;
  mutable QeGiContext* contextSeen = nullptr;
};

// A material that names itself the by-layer one.
class ByLayerMaterial : public QeGiDrawable {
public:
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override {
    EXPECT_EQ(traits, nullptr);
    return 0x10000;
  }
};

class Counting : public QeGiEmptyGeometry {
public:
  void polylineProc(std::int32_t, const QeGePoint3d*, const QeGeVector3d*, const QeGeVector3d*,
                    std::int32_t) override {
    ++drawn;
  }
  void circleProc(const QeGePoint3d&, double, const QeGeVector3d&, const QeGeVector3d*) override { ++drawn; }
  int drawn = 0;
};

TEST(VectorizerLayers, ALayerIsOpenedThroughTheContextAndTellsItsTraits) {
  TellingLayer plain, off, frozen, forView, byDefault;
  off.flags |= QeGiLayerTraitsData::kOff;
  frozen.flags |= QeGiLayerTraitsData::kFrozen;
  forView.forView = true;
  byDefault.lineWeight = -1;
  plain.material = idOf(0x70);
  ByLayerMaterial byLayer;
  OpeningContext context;
  context.drawables = {{idOf(0x1).stub(), &plain},  {idOf(0x2).stub(), &off},
                       {idOf(0x3).stub(), &frozen}, {idOf(0x4).stub(), &forView},
                       {idOf(0x5).stub(), &byDefault}, {idOf(0x60).stub(), &byLayer}};
  struct Case {
    const char* what;
    std::uintptr_t layer;
    std::uint32_t vectorizerFlags;
    bool drawn;
    std::uint32_t color;
    std::int32_t lineWeight;
  } const cases[] = {
      {"plain", 0x1, 0, true, 0xC3000003u, 35},
      {"off", 0x2, 0, false, 0, 0},
      {"frozen", 0x3, 0, false, 0, 0},
      {"off, drawn when asked", 0x2, QeGiBaseVectorizer::kDrawOffLayers, true, 0xC3000003u, 35},
      {"frozen, drawn when asked", 0x3, QeGiBaseVectorizer::kDrawFrozenLayers, true, 0xC3000003u, 35},
      // The colour told in the viewport draw is the layer's.
      {"told for the view", 0x4, 0, true, 0xC3000005u, 35},
      // A layer's lineweight by layer is by default: the context's.
      {"lineweight by default", 0x5, 0, true, 0xC3000003u, 0},
      // Nothing opens: the defaults, neither off nor frozen.
      {"not opening", 0x9, 0, true, 0xC3000007u, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QeGiBaseVectorizer vectorizer;
    Counting counting;
    vectorizer.output().setDestGeometry(counting);
    vectorizer.setContext(&context);
    vectorizer.setFlags(c.vectorizerFlags, true);
    vectorizer.beginViewVectorization();
    vectorizer.setLayer(idOf(c.layer));
    vectorizer.setColor(256);
    vectorizer.setLineWeight(-1);
    vectorizer.setMaterial(idOf(0x60));
    TellingLayer::line(vectorizer);
    EXPECT_EQ(counting.drawn, c.drawn ? 2 : 0);
    if (!c.drawn) continue;
    const QeGiSubEntityTraitsData& t = vectorizer.effectiveTraits();
    EXPECT_EQ(t.color.rawColor(), c.color);
    EXPECT_EQ(t.lineWeight, c.lineWeight);
  }
  // What the layer asked while it told its traits was answered by the
  // vectorizer: its material (by layer, then the layer's own), its layer,
  // its context.
  QeGiBaseVectorizer vectorizer;
  vectorizer.setContext(&context);
  vectorizer.beginViewVectorization();
  vectorizer.setLayer(idOf(0x1));
  vectorizer.setMaterial(idOf(0x60));
  context.opened = 0;
  EXPECT_EQ(vectorizer.effectiveTraits().material.stub(), idOf(0x70).stub());
  EXPECT_EQ(plain.materialSeen.stub(), idOf(0x60).stub());
  EXPECT_EQ(plain.layerSeen.stub(), idOf(0x1).stub());
  EXPECT_EQ(plain.contextSeen, &context);
  EXPECT_EQ(context.opened, 2);
  // The same layer and material again open nothing.
  vectorizer.setColor(4);
  vectorizer.effectiveTraits();
  EXPECT_EQ(context.opened, 2);
  EXPECT_EQ(vectorizer.layerTraits(idOf(0x1)).stub(), idOf(0x1).stub());
  EXPECT_TRUE(vectorizer.layerTraits(idOf(0x9)).isNull());
  EXPECT_EQ(vectorizer.layerTraitsData().flags, QeGiLayerTraitsData::kPlottable);
  EXPECT_EQ(vectorizer.layerTraitsData().color.rawColor(), 0xC3000007u);
}

}  // namespace
