/*
 * Checks that a layer record passes its color, plot style, linetype, lineweight, material and
 * transparency to a traits receiver in a fixed order, and that vectorizers resolve by-layer values
 * from the same announcement. The first two tests call the layer directly with a recording
 * receiver and compare the sequence of calls as well as the values. The last one goes the other
 * way round: it selects the layer on a vectorizer, sets by-layer values and reads the effective
 * result, once for a drawing's own vectorizer and once for a plain one that knows the drawing only
 * through its context.
 */
#include "database/entities/QeGiConveyorDraw.h"
#include "database/entities/QeGiWorldDrawImpl.h"
#include "graphics/gi/QeGiBaseVectorizer.h"
#include "graphics/gi/QeGiTraits.h"
#include "tests/database/tables/RecordsTestSupport.h"
#include "tests/GiModuleHold.h"

namespace {

// Keeps what a layer hands over, in order.
class RecordingTraits : public QeGiSubEntityTraits {
public:
  std::vector<std::string> calls;
  std::uint32_t color = 0;
  QeDbObjectId linetype;
  std::int16_t lineWeight = 0;
  std::uint32_t transparency = 0;
  // Starts at -1, which no std::uint8_t type can give, so a call that never came cannot pass for a
  // type.
  int plotStyleType = -1;
  void setTrueColor(const QeEntityColor& c) override {
    calls.push_back("color");
    color = c.rawColor();
  }
  void setPlotStyleName(std::uint8_t type, const QeOpaqueId&) override {
    calls.push_back("plotstyle");
    plotStyleType = type;
  }
  void setLineType(const QeOpaqueId& id) override {
    calls.push_back("linetype");
    linetype = id;
  }
  void setLineWeight(std::int16_t weight) override {
    calls.push_back("lineweight");
    lineWeight = weight;
  }
  void setMaterial(const QeOpaqueId&) override { calls.push_back("material"); }
  void setTransparency(std::uint32_t value) override {
    calls.push_back("transparency");
    transparency = value;
  }
};

// Layers tell their traits to vectorizers.
class LayerTraits : public RecordsTest {
protected:
  // As a member it is built before SetUp runs and destroyed after TearDown, so it spans the whole
  // test.
  const GiModuleHold m_giModule;
};

TEST_F(LayerTraits, LayerHandsItsTraitsOverInOrder) {
  QeDbLayerRecord* l = layer(addLayer(u"Walls"));
  QeCmColor red;
  red.setColorIndex(1);
  l->setColor(red);
  l->setLineWeight(35);
  l->setOff(true);
  RecordingTraits traits;
  const std::uint32_t flags = l->setAttributes(&traits);
  EXPECT_EQ(flags, l->traitsFlags());
  // 0x20000 is the same bit a Continuous linetype answers with when drawn, and 0x8000 the one
  // ByBlock answers with.
  EXPECT_NE(flags & 0x20000u, 0u);
  EXPECT_EQ(flags & 0x8000u, 0u);
  EXPECT_EQ(traits.calls, (std::vector<std::string>{"color", "plotstyle", "linetype", "lineweight", "material",
                                                      "transparency"}));
  EXPECT_EQ(traits.color, red.color());
  EXPECT_EQ(traits.plotStyleType, 3);
  EXPECT_EQ(traits.linetype, continuous);
  EXPECT_EQ(traits.lineWeight, 35);
  EXPECT_EQ(traits.transparency, l->transparency());
  // Without a receiver only the flags come back.
  EXPECT_EQ(l->setAttributes(nullptr), flags);
}

TEST_F(LayerTraits, ViewportDrawTakesTheViewportsOverrides) {
  QeDbLayerRecord* l = layer(addLayer(u"Doors"));
  l->setLineWeight(50);
  RecordingTraits traits;
  // No overrides for this viewport: the layer's own values, no material.
  l->setAttributesForViewport(&traits, QeDbObjectId());
  EXPECT_EQ(traits.calls,
            (std::vector<std::string>{"color", "plotstyle", "linetype", "lineweight", "transparency"}));
  EXPECT_EQ(traits.lineWeight, 50);
  EXPECT_EQ(traits.color, l->color().color());
}

// A drawing's vectorizer resolves by-layer traits from what the layer
// announces, transparency and plot style among them; so does any
// vectorizer given the drawing's context, which opens the layer for it.
TEST_F(LayerTraits, ByLayerTraitsAreWhatTheLayerAnnounces) {
  db->addRegAppName(QeString(u"AcCmTransparency"));
  QeDbLayerRecord* l = layer(addLayer(u"Glass"));
  QeCmColor blue;
  blue.setColorIndex(5);
  l->setColor(blue);
  l->setLineWeight(35);
  l->setOff(true);
  // The transparency 0x0200004C travels as extended data: 1001 names the application, registered
  // above, and 1071 carries the 32-bit value, which must come back unchanged in the effective
  // traits.
  l->setExtendedData(recordsChain({rbString(1001, u"AcCmTransparency"), rbInt32(1071, 0x0200004C)}).get());
  QeGiConveyorWorldDraw drawingsOwn(db.get());
  QeGiContextForDbDatabase context;
  context.setDatabase(db.get());
  QeGiBaseVectorizer plain;
  plain.setContext(&context);
  // The cast gives both list entries one pointer type, which the braced list needs.
  for (QeGiBaseVectorizer* draw : {static_cast<QeGiBaseVectorizer*>(&drawingsOwn), &plain}) {
    SCOPED_TRACE(draw == &plain ? "through the context" : "the drawing's vectorizer");
    draw->beginViewVectorization();
    draw->setLayer(l->objectId());
    // 256 is the by-layer color index; it must resolve to the layer's blue, so the raw color
    // checked below ends in index 5.
    draw->setColor(256);
    draw->setLineWeight(-1);
    draw->setTransparency(0);  // by layer
    draw->setPlotStyleName(0, QeOpaqueId());
    const QeGiSubEntityTraitsData& t = draw->effectiveTraits();
    EXPECT_EQ(t.color.rawColor(), 0xC3000005u);
    EXPECT_EQ(t.lineWeight, 35);
    EXPECT_EQ(t.transparency, 0x0200004Cu);
    EXPECT_EQ(t.plotStyleNameType, 3);
    EXPECT_EQ(QeDbObjectId(t.plotStyleNameId), l->plotStyleNameId());
    EXPECT_EQ(t.flags, 0x1);
    EXPECT_EQ(draw->layerTraitsData().flags, l->traitsFlags());
    draw->endViewVectorization();
  }
  EXPECT_EQ(QeDbObjectId(plain.layerTraits(l->objectId())), l->objectId());
}

}  // namespace
