// The base vectorizer: traits as drawables set them, resolved against the
// layer and the enclosing drawable; nested drawables, markers, visibility.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include "conveyor_support.h"
#include "graphics/gi/QeGiBaseVectorizer.h"

namespace {

// Ids that are only compared.
QeOpaqueId fakeId(int n) {
  // Addresses inside a static array give ids that are distinct and not null without any object
  // behind them. n must stay within 0 to 15, and the stubs must never be read through.
  static char slots[16];
  return QeOpaqueId(reinterpret_cast<QeDbStub*>(&slots[n]));
}
const QeOpaqueId kLayerA = fakeId(1), kLayerB = fakeId(2), kLayerZero = fakeId(3), kFrozen = fakeId(4),
                 kOff = fakeId(5), kPlotStyle = fakeId(6), kByLayerMaterial = fakeId(7),
                 kByBlockMaterial = fakeId(8), kSteel = fakeId(9), kLayerMaterial = fakeId(10),
                 kLostMaterial = fakeId(11);

QeEntityColor index(int i) {
  QeEntityColor c;
  c.setPaletteIndex(i);
  return c;
}

// Answers layer and material queries from the test's own data and counts them. The counters are
// what lets tests tell a remembered answer from a fresh query.
class Vectorizer : public QeGiBaseVectorizer {
public:
  bool readLayerTraits(const QeOpaqueId& layer, QeGiLayerTraitsData& data) override {
    ++reads;
    auto it = layers.find(layer.stub());
    // An unknown layer leaves data untouched; the query has been counted by then, as it is for a
    // known one.
    if (it == layers.end()) return false;
    data = it->second;
    return true;
  }
  bool readMaterialFlags(const QeOpaqueId& material, std::uint32_t& flags) override {
    ++materialReads[material.stub()];
    // Plays a material that cannot be opened: the query counts, but no flags are given.
    if (material.stub() == kLostMaterial.stub()) return false;
    // By-layer and by-block materials are recognised by these bits, not by their ids; zero marks
    // an ordinary material.
    flags = material.stub() == kByLayerMaterial.stub()   ? 0x10000u
            : material.stub() == kByBlockMaterial.stub() ? 0x8000u
                                                         : 0u;
    return true;
  }
  // Differs from layer A's 30, so a test can tell a default weight from one taken from the layer.
  std::int32_t defaultLineWeight() const override { return 25; }
  // Counts each resolution and leaves the work to the base class, so the results stay those of the
  // real code.
  void affectTraits(const QeGiSubEntityTraitsData* parent, QeGiSubEntityTraitsData& traits) override {
    ++resolutions;
    QeGiBaseVectorizer::affectTraits(parent, traits);
  }
  int resolutions = 0;
  std::map<const QeDbStub*, QeGiLayerTraitsData> layers;
  int reads = 0;
  std::map<const QeDbStub*, int> materialReads;
};

struct Seen {
  QeGiSubEntityTraitsData traits;
  std::int32_t base;
};

// End of the pipeline: keeps the traits in force at the moment each line arrives, and the basis of
// the last text.
class Recorder : public QeGiEmptyGeometry {
public:
  explicit Recorder(const QeGiConveyorContext& context) : m_context(context) {}
  void polylineProc(std::int32_t, const QeGePoint3d*, const QeGeVector3d*, const QeGeVector3d*,
                    std::int32_t base) override {
    // Stores a copy, since the context's traits change with the next drawable.
    seen.push_back({m_context.effectiveTraits(), base});
  }
  void textProc(const QeGePoint3d&, const QeGeVector3d& u, const QeGeVector3d& v, const QeString&, std::int32_t,
                bool, const QeGiTextStyle& style, const QeGeVector3d*) override {
    lastU = u;
    lastV = v;
    lastSize = style.textSize;
  }
  std::vector<Seen> seen;
  QeGeVector3d lastU, lastV;
  double lastSize = 0.0;

private:
  const QeGiConveyorContext& m_context;
};

// A drawable with its traits and a line, then its children.
class Thing : public QeGiDrawable {
public:
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override {
    traits->setLayer(layer);
    traits->setTrueColor(color);
    traits->setLineWeight(lineWeight);
    traits->setPlotStyleName(plotStyleType, plotStyleId);
    traits->setTransparency(transparency);
    traits->setMaterial(material);
    traits->setSelectionMarker(77);  // ignored while markers are automatic
    return flags;
  }
  bool drawWorldImpl(QeGiWorldDraw* draw) const override {
    const QeGePoint3d line[2] = {{0, 0, 0}, {1, 0, 0}};
    // The drawable's own line comes before its children, so seen[0] belongs to the outer drawable
    // and seen[1] to the first child.
    draw->geometry().polyline(2, line);
    for (const Thing* child : children) draw->geometry().draw(child);
    // A second line after the children shows whether the outer traits are back in force.
    if (afterChildren) draw->geometry().polyline(2, line);
    return true;
  }
  QeOpaqueId layer = kLayerA;
  QeEntityColor color{0xC0000000u};  // by layer
  // -1 is by layer and -2 by block, as the cases below use them.
  std::int16_t lineWeight = -1;
  std::uint8_t plotStyleType = 0;
  QeOpaqueId plotStyleId;
  std::uint32_t transparency = 0;  // by layer
  QeOpaqueId material;
  std::uint32_t flags = QeGiDrawable::kDrawableIsAnEntity;
  // Not owned: the children must outlive the draw call. A drawable may even list itself.
  std::vector<const Thing*> children;
  bool afterChildren = false;
};

class BaseVectorizer : public GiModuleSuite {
protected:
  void SetUp() override {
    QeGiLayerTraitsData a;
    a.color = index(1);
    a.lineWeight = 30;
    a.transparency = 0x02000080u;
    a.plotStyleNameType = 2;
    a.plotStyleNameId = kPlotStyle;
    a.material = kLayerMaterial;
    QeGiLayerTraitsData b;
    b.color = index(3);
    // By layer on the layer itself leads nowhere, so the weight has to fall back to
    // defaultLineWeight().
    b.lineWeight = -1;
    QeGiLayerTraitsData zero;
    // Marks the layer whose contents take on the layer of the enclosing block reference. Its
    // colour 7 should then not show up in nested drawables.
    zero.flags |= QeGiLayerTraitsData::kByBlock;
    zero.color = index(7);
    QeGiLayerTraitsData frozen;
    frozen.flags |= QeGiLayerTraitsData::kFrozen;
    QeGiLayerTraitsData off;
    off.flags |= QeGiLayerTraitsData::kOff;
    vectorizer.layers = {{kLayerA.stub(), a},
                         {kLayerB.stub(), b},
                         {kLayerZero.stub(), zero},
                         {kFrozen.stub(), frozen},
                         {kOff.stub(), off}};
    // The recorder is connected and the view begun before any test draws; resolved materials are
    // remembered per view.
    vectorizer.output().setDestGeometry(recorder);
    vectorizer.beginViewVectorization();
  }
  Vectorizer vectorizer;
  // Declared after the vectorizer because it holds a reference to it: members are built in order
  // and destroyed in reverse, so the reference stays valid throughout.
  Recorder recorder{vectorizer};
};

}  // namespace

TEST_F(BaseVectorizer, ResolvesTraitsInTheirOrder) {
  // setUp changes two drawables that are otherwise by layer on layer A; check looks at the traits
  // the inner one was drawn with.
  struct Case {
    const char* name;
    std::function<void(Thing& outer, Thing& inner)> setUp;
    std::function<void(const QeGiSubEntityTraitsData&)> check;
  };
  const std::vector<Case> cases = {
      {"by block inside a red block reference",
       [](Thing& outer, Thing& inner) {
         outer.color = index(1);
         // Palette index 0 means by block, so the inner line takes the outer's 1. Here layer A's
         // colour is 1 as well.
         inner.color = index(0);
       },
       [](const QeGiSubEntityTraitsData& t) { EXPECT_EQ(t.color.paletteIndex(), 1); }},
      {"by layer takes the layer's colour",
       [](Thing&, Thing& inner) { inner.layer = kLayerB; },
       [](const QeGiSubEntityTraitsData& t) { EXPECT_EQ(t.color.paletteIndex(), 3); }},
      {"lineweight by layer on a layer by layer becomes the default",
       [](Thing&, Thing& inner) { inner.layer = kLayerB; },
       [](const QeGiSubEntityTraitsData& t) { EXPECT_EQ(t.lineWeight, 25); }},
      {"lineweight by block takes the block reference's",
       [](Thing& outer, Thing& inner) {
         // The result must be the outer's 50, neither layer A's 30 nor the default 25.
         outer.lineWeight = 50;
         inner.lineWeight = -2;
       },
       [](const QeGiSubEntityTraitsData& t) { EXPECT_EQ(t.lineWeight, 50); }},
      {"layer 0 hands its role to the block reference",
       [](Thing& outer, Thing& inner) {
         // The inner line ends up on layer B, and its by-layer colour follows: 3 from layer B
         // rather than 7 from its own layer.
         outer.layer = kLayerB;
         inner.layer = kLayerZero;
       },
       [](const QeGiSubEntityTraitsData& t) {
         EXPECT_EQ(t.layer.stub(), kLayerB.stub());
         EXPECT_EQ(t.color.paletteIndex(), 3);
       }},
      {"transparency and plot style by layer",
       [](Thing&, Thing&) {},
       [](const QeGiSubEntityTraitsData& t) {
         // Neither drawable is changed in this case, so these are layer A's values reached through
         // the by-layer defaults.
         EXPECT_EQ(t.transparency, 0x02000080u);
         EXPECT_EQ(t.plotStyleNameType, 2);
         EXPECT_EQ(t.plotStyleNameId.stub(), kPlotStyle.stub());
       }},
  };
  for (const Case& c : cases) {
    Thing outer, inner;
    // The compound flag makes the outer drawable act as a block reference, the source of by-block
    // values for what it draws.
    outer.flags |= QeGiDrawable::kDrawableIsCompoundObject;
    outer.children = {&inner};
    c.setUp(outer, inner);
    recorder.seen.clear();
    vectorizer.drawTopLevel(&outer);
    ASSERT_EQ(recorder.seen.size(), 2u) << c.name;
    c.check(recorder.seen[1].traits);
  }
}

// With no enclosing drawable to ask, by-block values fall back to fixed ones: colour 7, the
// default weight 25 and an opaque transparency with alpha 255. The plot style drops the id it was
// given.
TEST_F(BaseVectorizer, ByBlockAtTheOutermostLevel) {
  Thing thing;
  thing.color = index(0);
  thing.lineWeight = -2;
  thing.plotStyleType = 1;
  thing.plotStyleId = kPlotStyle;
  thing.transparency = 0x01000000u;
  vectorizer.drawTopLevel(&thing);
  ASSERT_EQ(recorder.seen.size(), 1u);
  const QeGiSubEntityTraitsData& t = recorder.seen[0].traits;
  EXPECT_EQ(t.color.paletteIndex(), 7);
  EXPECT_EQ(t.lineWeight, 25);
  EXPECT_EQ(t.plotStyleNameType, 2);
  EXPECT_TRUE(t.plotStyleNameId.isNull());
  EXPECT_EQ(t.transparency, 0x020000FFu);
}

TEST_F(BaseVectorizer, FrozenAndOffLayersDrawNothingUnlessAsked) {
  struct Case {
    QeOpaqueId layer;
    std::uint32_t vectorizerFlags;
    std::size_t drawn;
  };
  const Case cases[] = {
      {kFrozen, 0, 0},
      {kOff, 0, 0},
      {kFrozen, QeGiBaseVectorizer::kDrawFrozenLayers, 1},
      {kOff, QeGiBaseVectorizer::kDrawOffLayers, 1},
      {kLayerA, 0, 1},
  };
  for (const Case& c : cases) {
    Thing thing;
    thing.layer = c.layer;
    // Both flags are cleared before the case's own are set, so that one case does not leak into
    // the next.
    vectorizer.setFlags(QeGiBaseVectorizer::kDrawFrozenLayers | QeGiBaseVectorizer::kDrawOffLayers, false);
    vectorizer.setFlags(c.vectorizerFlags, true);
    recorder.seen.clear();
    vectorizer.drawTopLevel(&thing);
    EXPECT_EQ(recorder.seen.size(), c.drawn) << c.vectorizerFlags;
  }
  // A block reference on an off layer still draws what lies on other layers.
  vectorizer.setFlags(QeGiBaseVectorizer::kDrawFrozenLayers | QeGiBaseVectorizer::kDrawOffLayers, false);
  Thing outer, inner;
  outer.layer = kOff;
  outer.flags |= QeGiDrawable::kDrawableIsCompoundObject;
  outer.children = {&inner};
  recorder.seen.clear();
  vectorizer.drawTopLevel(&outer);
  // Only the inner line on layer A arrives. The outer's own line is held back by its layer, yet
  // its children are still visited.
  EXPECT_EQ(recorder.seen.size(), 1u);
}

TEST_F(BaseVectorizer, NestedDrawablesLeaveTheTraitsAsTheyFoundThem) {
  Thing outer, inner;
  outer.color = index(5);
  outer.flags |= QeGiDrawable::kDrawableIsCompoundObject;
  outer.afterChildren = true;
  inner.color = index(2);
  inner.layer = kLayerB;
  outer.children = {&inner};
  vectorizer.drawTopLevel(&outer);
  ASSERT_EQ(recorder.seen.size(), 3u);
  EXPECT_EQ(recorder.seen[1].traits.color.paletteIndex(), 2);
  // After the child has drawn with colour 2 on layer B, the outer's second line must be back at
  // colour 5 on layer A.
  EXPECT_EQ(recorder.seen[2].traits.color.paletteIndex(), 5);
  EXPECT_EQ(recorder.seen[2].traits.layer.stub(), kLayerA.stub());
  // A drawable that draws itself is not drawn again inside itself.
  Thing loop;
  loop.children = {&loop};
  recorder.seen.clear();
  vectorizer.drawTopLevel(&loop);
  // Its own line is drawn once and the nested draw of itself is dropped. Without that check the
  // recursion would not end.
  EXPECT_EQ(recorder.seen.size(), 1u);
}

TEST_F(BaseVectorizer, AutomaticMarkersRunPerDrawable) {
  // Switches to automatic markers, which is why the 77 that each drawable sets does not appear
  // below.
  vectorizer.startAttributesSegment();
  Thing a, b, c, nested;
  b.children = {&nested};
  for (const Thing* t : {&a, &b, &c}) vectorizer.drawTopLevel(t);
  std::vector<std::int32_t> markers;
  for (const Seen& s : recorder.seen) markers.push_back(s.traits.selectionMarker);
  // b hands 3 to what it draws, and c gets 3 as well.
  EXPECT_EQ(markers, (std::vector<std::int32_t>{1, 2, 3, 3}));
}

TEST_F(BaseVectorizer, LayersAreReadOncePerChange) {
  Thing a, b;
  for (int i = 0; i < 3; ++i) vectorizer.drawTopLevel(&a);
  const int reads = vectorizer.reads;
  // Three draws on the same layer cost one query, because the layer's data is kept until the layer
  // changes. Drawing on layer B then brings the count to 2.
  EXPECT_EQ(reads, 1);
  b.layer = kLayerB;
  vectorizer.drawTopLevel(&b);
  EXPECT_EQ(vectorizer.reads, 2);
}

TEST_F(BaseVectorizer, TraitsAreResolvedOnlyAfterARealChange) {
  QeGiMapper mapper;
  // Resolves whatever is still pending from the start, so that later counts measure only the
  // changes made here.
  vectorizer.effectiveTraits();
  const int first = vectorizer.resolutions;
  // The same values again: nothing to resolve.
  vectorizer.setMapper(nullptr);
  vectorizer.setLineWeight(vectorizer.traits().lineWeight);
  // 7 is the colour already in force, so setting it must not count as a change.
  vectorizer.setColor(7);
  vectorizer.setTransparency(vectorizer.traits().transparency);
  vectorizer.effectiveTraits();
  EXPECT_EQ(vectorizer.resolutions, first);
  vectorizer.setMapper(&mapper);
  vectorizer.effectiveTraits();
  // Going from no mapper to one is a change. Setting the same pointer again is not, and removing
  // it is one more, hence first + 2 at the end.
  EXPECT_EQ(vectorizer.resolutions, first + 1);
  vectorizer.setMapper(&mapper);
  vectorizer.effectiveTraits();
  EXPECT_EQ(vectorizer.resolutions, first + 1);
  vectorizer.setMapper(nullptr);
  vectorizer.effectiveTraits();
  EXPECT_EQ(vectorizer.resolutions, first + 2);
  EXPECT_FALSE(vectorizer.traits().hasMapper);
}

TEST_F(BaseVectorizer, PolylineMarkersPerSegment) {
  vectorizer.setDrawingFlags(0x100, true);
  const QeGePoint3d points[4] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
  // Four points make three segments. With this drawing flag on and a base marker of 10, each
  // segment is sent as its own polyline with marker 10, 11 or 12, and base -1 since the marker
  // already travels in the traits.
  vectorizer.polyline(4, points, nullptr, 10);
  ASSERT_EQ(recorder.seen.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(recorder.seen[i].traits.selectionMarker, 10 + static_cast<std::int32_t>(i));
    EXPECT_EQ(recorder.seen[i].base, -1);
  }
  recorder.seen.clear();
  // A base of 0 goes through whole instead: one polyline with its base passed on unchanged, even
  // though the flag is still on.
  vectorizer.polyline(4, points, nullptr, 0);
  ASSERT_EQ(recorder.seen.size(), 1u);
  EXPECT_EQ(recorder.seen[0].base, 0);
}

TEST_F(BaseVectorizer, TextBasis) {
  struct Case {
    double height, width, oblique;
    double vx;  // the slant put into v
  };
  const double deg = 3.14159265358979323846 / 180.0;
  // A height or width of 0 counts as 1. An oblique angle of 90 degrees is ignored, as its tangent
  // has no usable value, while 80 degrees still slants: 2 * tan(80) is about 11.34. 350 degrees
  // leans backwards, with a tangent of about -0.176.
  const Case cases[] = {
      {0.0, 0.0, 0.0, 0.0},
      {2.0, 1.0, 90 * deg, 0.0},
      {2.0, 0.5, 80 * deg, 2.0 * std::tan(80 * deg)},
      {1.0, 1.0, 350 * deg, std::tan(350 * deg)},
  };
  for (const Case& c : cases) {
    QeGeVector3d u, v;
    // With the direction along x and the normal along z, u shows the width and v.y the height. For
    // height 2 and width 0.5 that is u.x = 1 and v.y = 2.
    QeGiBaseVectorizer::textBasis(QeGeVector3d(1, 0, 0), QeGeVector3d(0, 0, 1), c.height, c.width, c.oblique,
                                  false, false, u, v);
    const double h = c.height == 0.0 ? 1.0 : c.height, w = c.width == 0.0 ? 1.0 : c.width;
    EXPECT_NEAR(u.x, h * w, 1e-12);
    EXPECT_NEAR(v.y, h, 1e-12);
    EXPECT_NEAR(v.x, c.vx, 1e-9) << c.oblique;
  }
  // Drawn text carries its size in u and v; the style's size is 1.
  QeGiTextStyle style;
  style.textSize = 3.0;
  vectorizer.textStyled(QeGePoint3d(0, 0, 0), QeGeVector3d(0, 0, 1), QeGeVector3d(0, 1, 0), u"x", -1, false, style);
  // The text runs along y with its normal along z, so v, which is normal cross direction, points
  // along -x. Size 3 therefore gives u.y = 3 and v.x = -3.
  EXPECT_NEAR(recorder.lastU.y, 3.0, 1e-12);
  EXPECT_NEAR(recorder.lastV.x, -3.0, 1e-12);
  EXPECT_EQ(recorder.lastSize, 1.0);
}

// The by-layer and by-block materials are told by what they answer, once
// per view; what does not open is a plain material.
TEST_F(BaseVectorizer, MaterialsByLayerAndByBlock) {
  struct Case {
    const char* name;
    QeOpaqueId outer, inner;
    QeOpaqueId outerSeen, innerSeen;
  };
  // The first two ids are what the outer and inner drawables set, the last two what each is drawn
  // with. In the fourth case the outer resolves to its layer's material first, and the inner takes
  // that result, not the by-layer id. At the outermost level by block has no one to ask and stays
  // as it is.
  const Case cases[] = {
      {"one that does not open stays", kLostMaterial, QeOpaqueId(), kLostMaterial, QeOpaqueId()},
      {"by layer takes the layer's", kSteel, kByLayerMaterial, kSteel, kLayerMaterial},
      {"by block takes the block reference's", kSteel, kByBlockMaterial, kSteel, kSteel},
      {"by block in a block reference by layer", kByLayerMaterial, kByBlockMaterial, kLayerMaterial, kLayerMaterial},
      {"by block at the outermost level stays", kByBlockMaterial, kSteel, kByBlockMaterial, kSteel},
  };
  for (const Case& c : cases) {
    Thing outer, inner;
    outer.flags |= QeGiDrawable::kDrawableIsCompoundObject;
    outer.children = {&inner};
    outer.material = c.outer;
    inner.material = c.inner;
    recorder.seen.clear();
    vectorizer.drawTopLevel(&outer);
    ASSERT_EQ(recorder.seen.size(), 2u) << c.name;
    EXPECT_EQ(recorder.seen[0].traits.material.stub(), c.outerSeen.stub()) << c.name;
    EXPECT_EQ(recorder.seen[1].traits.material.stub(), c.innerSeen.stub()) << c.name;
  }
  // The by-layer material is used in two cases and the by-block one in three, yet each was queried
  // once: the answer is remembered within the view.
  EXPECT_EQ(vectorizer.materialReads[kByLayerMaterial.stub()], 1);
  EXPECT_EQ(vectorizer.materialReads[kByBlockMaterial.stub()], 1);

  // The current material's traits live for the view.
  QeGiMaterialTraitsData shiny;
  shiny.gloss = 0.75;
  vectorizer.setCurrentMaterialTraits(kSteel, shiny, false);
  EXPECT_EQ(vectorizer.materialCache().data().gloss, 0.75);
  vectorizer.endViewVectorization();
  // Ending the view turns the cache off; beginning the next one turns it on with default traits,
  // so the gloss of 0.75 and the loaded id must be gone.
  EXPECT_EQ(vectorizer.materialCache().enabled(), 0);
  vectorizer.beginViewVectorization();
  EXPECT_EQ(vectorizer.materialCache().enabled(), 1);
  EXPECT_EQ(vectorizer.materialCache().data().gloss, 0.0);
  EXPECT_TRUE(vectorizer.materialCache().loaded().isNull());
  // A new view recognises its materials afresh.
  Thing again;
  again.material = kByLayerMaterial;
  vectorizer.drawTopLevel(&again);
  // The count rises from 1 to 2 because what was learned about materials ends with the view.
  EXPECT_EQ(vectorizer.materialReads[kByLayerMaterial.stub()], 2);
}
