// The node cache under the graphics-system vectorizer: recordings shared
// by views or kept per view, containers in drawing order, layers frozen in
// one view, picks, draw errors, highlight and the rectangle an erased
// entity leaves to redraw.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "graphics/gi/QeGiDrawable.h"
#include "graphics/gi/QeGiGeometrySimplifier.h"
#include "graphics/gi/QeGiWorldDraw.h"
#include "graphics/gi/QeGiXform.h"
#include "graphics/gi/plot/QeGiPlotGenerator.h"
#include "graphics/gi/plot/QeGiPlotStyleData.h"
#include "graphics/gi/QeGiMaterialTraits.h"
#include "graphics/gi/select/QeGiPerspectivePreprocessor.h"
#include "graphics/gi/select/QeGiSelectProc.h"
#include "graphics/gs/QeGiVisualStyleDataContainer.h"
#include "graphics/gs/QeGsBaseVectorizer.h"
#include "graphics/gs/QeGsDisplayContext.h"
#include "graphics/gs/QeGsExtAccum.h"
#include "graphics/gs/QeGsModule.h"
#include "graphics/gi/QeGiModule.h"
#include "graphics/gi/linetype/QeGiLinetypeRedir.h"
#include "graphics/gi/metafile/QeGiRecordMemory.h"
#include "graphics/gs/QeGsLinetypes.h"
#include "kernel/QeAllocator.h"
#include "kernel/QeError.h"
#include "kernel/QeThreads.h"
#include "tests/GiModuleHold.h"
#include "tests/RaisedCode.h"
#include "tests/graphics/gs/gs_support.h"

namespace {

QeOpaqueId fakeId(std::uintptr_t n) { return QeOpaqueId(reinterpret_cast<QeDbStub*>(n * 16)); }

// A polyline on a layer with a lineweight; it may ask the view for its
// regeneration type, or fail.
class Line : public QeGiDrawable {
public:
  Line(QeOpaqueId id, std::vector<QeGePoint3d> points, QeOpaqueId layer = QeOpaqueId())
      : id(id), points(std::move(points)), layer(layer) {}
  QeOpaqueId drawableId() const override { return id; }
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override {
    if (!layer.isNull()) traits->setLayer(layer);
    if (colorByLayer) traits->setColor(256);
    if (colorIndex) traits->setColor(colorIndex);
    if (!lineType.isNull()) traits->setLineType(lineType);
    if (!plotStyleName.isNull()) traits->setPlotStyleName(2, plotStyleName);
    traits->setLineWeight(lineWeight);
    if (!material.isNull()) traits->setMaterial(material);
    if (sectionable) traits->setSectionable(true);
    return kDrawableIsAnEntity;
  }
  bool drawWorldImpl(QeGiWorldDraw* draw) const override {
    ++draws;
    if (probe) probe(draw);
    if (asksView) draw->regenType();
    if (shifts) draw->geometry().pushModelTransformMatrix(QeGeMatrix3d::translation(QeGeVector3d(5, 0, 0)));
    if (infinite)
      draw->geometry().xline(points[0], points[1]);
    else
      draw->geometry().polyline(static_cast<std::int32_t>(points.size()), points.data(), nullptr, -1);
    if (fails) throw QeError(eQeInvalidInput);
    if (shifts) draw->geometry().popModelTransform();
    return true;
  }
  QeOpaqueId id;
  std::vector<QeGePoint3d> points;
  QeOpaqueId layer;
  QeOpaqueId material;
  QeOpaqueId lineType;
  QeOpaqueId plotStyleName;
  std::uint16_t colorIndex = 0;
  std::int16_t lineWeight = 0;
  bool sectionable = false;
  bool colorByLayer = false;
  bool asksView = false;
  bool infinite = false;
  bool fails = false;
  bool shifts = false;
  std::function<void(QeGiWorldDraw*)> probe;
  mutable int draws = 0;
};

// A material: its diffuse colour and opacity, read through the traits.
class Material : public QeGiDrawable {
public:
  explicit Material(QeOpaqueId id, double opacity) : id(id), opacity(opacity) {}
  QeOpaqueId drawableId() const override { return id; }
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override {
    ++reads;
    if (auto* material = dynamic_cast<QeGiMaterialTraits*>(traits)) material->setOpacity(opacity, QeGiMaterialMap());
    return 0;
  }
  QeOpaqueId id;
  double opacity;
  mutable int reads = 0;
};

class Source : public QeGsDrawableSource {
public:
  class HeldLine : public Held {
  public:
    explicit HeldLine(const QeGiDrawable* d) : m_d(d) {}
    const QeGiDrawable* drawable() const override { return m_d; }

  private:
    const QeGiDrawable* m_d;
  };
  std::unique_ptr<Held> open(const QeOpaqueId& id) override {
    const auto other = others.find(id.stub());
    if (other != others.end()) return std::make_unique<HeldLine>(other->second.get());
    if (const auto lent = borrowed.find(id.stub()); lent != borrowed.end())
      return std::make_unique<HeldLine>(lent->second);
    const auto it = lines.find(id.stub());
    return it == lines.end() ? nullptr : std::make_unique<HeldLine>(it->second.get());
  }
  bool contents(const QeOpaqueId& id, std::vector<QeOpaqueId>& entities) override {
    const auto it = containers.find(id.stub());
    if (it == containers.end()) return false;
    entities = it->second;
    return true;
  }
  std::string handleOf(const QeOpaqueId& id) override { return std::to_string(std::uintptr_t(id.stub()) / 16); }
  void linkNode(const QeOpaqueId& id, QeGsCache* node) override { links[id.stub()] = node; }
  QeOpaqueId resolveRedirect(const QeOpaqueId& id) override {
    const auto it = redirects.find(id.stub());
    return it == redirects.end() ? id : it->second;
  }

  Line& add(std::uintptr_t n, std::vector<QeGePoint3d> points, QeOpaqueId layer = QeOpaqueId()) {
    auto line = std::make_unique<Line>(fakeId(n), std::move(points), layer);
    Line& made = *line;
    lines[fakeId(n).stub()] = std::move(line);
    return made;
  }
  std::map<QeDbStub*, std::unique_ptr<Line>> lines;
  std::map<QeDbStub*, std::vector<QeOpaqueId>> containers;
  std::map<QeDbStub*, QeGsCache*> links;
  std::map<QeDbStub*, std::unique_ptr<QeGiDrawable>> others;
  // Drawables the test keeps alive itself.
  std::map<QeDbStub*, const QeGiDrawable*> borrowed;
  std::map<QeDbStub*, QeOpaqueId> redirects;
  std::vector<const QeGiDrawable*> blocks;
  bool isBlock(const QeGiDrawable& drawable) override {
    return std::find(blocks.begin(), blocks.end(), &drawable) != blocks.end();
  }
};

// What reaches the device: one line per polyline, the entity's handle and
// its points in device pixels.
class Collector : public QeGiGeometrySimplifier {
public:
  Collector(QeGsReplayContext& context, const QeGeMatrix3d& toDevice, std::vector<std::string>& out)
      : m_context(context), m_toDevice(toDevice), m_out(out) {
    setDrawContext(&context);
    setDeviation(std::vector<double>(5, 0.01));
  }
  void polylineOut(std::int32_t count, const QeGePoint3d* points) override {
    std::string text = std::to_string(std::uintptr_t(m_context.currentId().stub()) / 16);
    if (m_context.currentHighlighted()) text += "*";
    const QeGiSubEntityTraitsData& traits = m_context.effectiveTraits();
    if (traits.transparency != 0x020000FFu) text += " alpha" + std::to_string(traits.transparency & 0xFF);
    if (traits.color.colorMethod() == QeEntityColor::kByColor)
      text += " rgb" + std::to_string(traits.color.red()) + "." + std::to_string(traits.color.green()) + "." +
              std::to_string(traits.color.blue());
    if (traits.lineWeight > 0) text += " lw" + std::to_string(traits.lineWeight);
    if (!traits.lineType.isNull()) text += " lt" + std::to_string(std::uintptr_t(traits.lineType.stub()) / 16);
    if (const QeGsPlotStyleData* style = m_context.plotStyle())
      text += " fill" + std::to_string(style->values[QeGsPlotStyleData::kFillStyle]);
    for (std::int32_t i = 0; i < count; ++i) {
      QeGePoint3d p = points[i];
      p.transformBy(m_toDevice);
      text += " " + std::to_string(std::lround(p.x)) + "," + std::to_string(std::lround(p.y));
    }
    m_out.push_back(text);
  }
  void xlineProc2(const QeGePoint3d& a, const QeGePoint3d& b) override {
    const QeGePoint3d points[2] = {a, b};
    m_out.push_back("xline");
    polylineOut(2, points);
  }
  // Filled faces, where asked: "face", the colour's raw value and whether
  // it is the background's.
  void polygonOut(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal) override {
    if (!faces) return QeGiGeometrySimplifier::polygonOut(count, points, normal);
    const QeGiSubEntityTraitsData& traits = m_context.effectiveTraits();
    char text[48];
    std::snprintf(text, sizeof text, "face %08X%s", traits.color.rawColor(),
                  traits.drawFlags & QeGsVisualStyleLook::kBackgroundFill ? " background" : "");
    m_out.push_back(text);
  }
  bool faces = false;

private:
  QeGsReplayContext& m_context;
  QeGeMatrix3d m_toDevice;
  std::vector<std::string>& m_out;
};

// A plotting device's chain: before each piece of geometry the plot
// generator is given the plot style the replay draws with (the default
// where none applies); it lays the style's pattern and hands on to the
// device's collector.
class PlotChain : public QeGiGeometrySimplifier {
public:
  PlotChain(QeGsReplayContext& context, QeGiConveyorGeometry& device) : m_context(context) {
    setDrawContext(&context);
    setDeviation(std::vector<double>(5, 0.01));
    m_generator.setDrawContext(&context);
    m_generator.setDeviationValues(std::vector<double>(5, 0.01));
    m_generator.input().addSourceNode(m_entry);
    m_generator.output().setDestGeometry(device);
  }
  ~PlotChain() override { m_generator.input().removeSourceNode(m_entry); }
  void polylineOut(std::int32_t count, const QeGePoint3d* points) override {
    m_generator.setPlotStyle(styleNow());
    m_entry.destGeometry().polylineProc(count, points, nullptr, nullptr, -1);
  }
  QeGiPlotGeneratorImpl& generator() { return m_generator; }

private:
  QeGiPlotStyleData styleNow() const {
    QeGiPlotStyleData data;
    const QeGsPlotStyleData* style = m_context.plotStyle();
    if (!style) return data;
    data.colorMethod = style->color.colorMethod();
    data.red = style->color.red();
    data.green = style->color.green();
    data.blue = style->color.blue();
    data.screening = style->values[QeGsPlotStyleData::kScreening];
    data.linetype = style->values[QeGsPlotStyleData::kLinetype];
    data.fillStyle = style->values[QeGsPlotStyleData::kFillStyle];
    data.lineEndStyle = style->values[5];
    data.lineJoinStyle = style->values[6];
    data.lineweight = style->lineweight;
    return data;
  }
  QeGsReplayContext& m_context;
  QeGiConveyorEntryPoint m_entry;
  QeStaticRxObject<QeGiPlotGeneratorImpl> m_generator;
};

// The layers a test drawing knows: red 10 for every view, or, for a layer
// drawn per viewport, red 100 plus the view index in each view; some are
// off.
struct LayerBook {
  std::map<QeDbStub*, bool> perViewport;
  std::vector<QeDbStub*> off;
  int reads = 0;
  int viewportReads = 0;
};

// A view that counts the vectorizers its passes borrow and give back.
class CountingView : public QeGsVectorizeView {
public:
  QeGsBaseVectorizer* getVectorizer(bool forUpdate) override {
    QeGsBaseVectorizer* lent = QeGsVectorizeView::getVectorizer(forUpdate);
    if (lent) ++borrowed[forUpdate ? 1 : 0];
    held += lent ? 1 : 0;
    return lent;
  }
  void releaseVectorizer(QeGsBaseVectorizer* vectorizer) override {
    --held;
    QeGsVectorizeView::releaseVectorizer(vectorizer);
  }
  int borrowed[2] = {0, 0};
  int held = 0;
};

// A 100 x 100 pixel device showing world 0..100 on both axes.
class Device : public QeGsVectorizeDevice {
public:
  bool countingViews = false;
  bool ownVectorizers = false;
  std::unique_ptr<QeGsViewImpl> newView() override {
    if (countingViews) return std::make_unique<CountingView>();
    if (ownVectorizers) return std::make_unique<QeGsBaseViewVectorizer>();
    return QeGsVectorizeDevice::newView();
  }
  QeGsVectorizeView* newViewOf(QeGsModel* model, const QeOpaqueId& what) {
    auto* view = static_cast<QeGsVectorizeView*>(createView());
    view->setDeviceAxes(false, false);
    view->setViewportPoints(QeGePoint2d(0, 0), QeGePoint2d(100, 100));
    view->setView(QeGePoint3d(50, 50, 10), QeGePoint3d(50, 50, 0), QeGeVector3d::kYAxis, 100, 100);
    add(view);
    view->addById(what, model);
    return view;
  }
  std::unique_ptr<QeGsBaseVectorizer> newVectorizer() override {
    auto made = std::make_unique<Reporting>(errors, layers);
    made->setLinetypeStage(linetypes);
    if (redirector) made->setLinetypeRedirector(redirector);
    made->setLiveSection(liveSection, accessor);
    made->setPlotStyleInUse(plotStyles);
    if (context) made->setContext(context);
    return made;
  }
  const QeRxObject* liveSection = nullptr;
  const QeGiIndirectEntityAccessor* accessor = nullptr;
  bool plotStyles = false;
  QeGiContext* context = nullptr;
  QeGiConveyorGeometry* displayGeometry(QeGsViewImpl& view, QeGiConveyorContext& context) override {
    drawn[view.viewIndex()].clear();
    m_collector = std::make_unique<Collector>(static_cast<QeGsReplayContext&>(context), view.worldToDeviceMatrix(),
                                              drawn[view.viewIndex()]);
    m_collector->faces = faces;
    if (!plotting) return m_collector.get();
    m_plot = std::make_unique<PlotChain>(static_cast<QeGsReplayContext&>(context), *m_collector);
    return m_plot.get();
  }
  void onInvalidate(QeGsViewImpl& view) override { invalidations.push_back(std::to_string(view.viewIndex()) + " all"); }
  void onInvalidateRect(QeGsViewImpl& view, const std::int32_t r[4]) override {
    invalidations.push_back(std::to_string(view.viewIndex()) + " " + std::to_string(r[0]) + "," +
                            std::to_string(r[1]) + "," + std::to_string(r[2]) + "," + std::to_string(r[3]));
  }

  class Reporting : public QeGsBaseVectorizer {
  public:
    Reporting(std::vector<std::string>& errors, LayerBook& layers) : m_errors(errors), m_layers(layers) {}
    void reportDrawError(const QeOpaqueId& id, const QeString& message) override {
      QeGsBaseVectorizer::reportDrawError(id, message);
      m_errors.push_back(std::to_string(std::uintptr_t(id.stub()) / 16));
    }
    bool layerTraits(const QeOpaqueId& layer, QeGiLayerTraitsData& data, bool& sameInEveryViewport) override {
      const auto it = m_layers.perViewport.find(layer.stub());
      if (it == m_layers.perViewport.end()) return false;
      ++m_layers.reads;
      data.color = QeEntityColor(0xC20A0000u);
      if (std::find(m_layers.off.begin(), m_layers.off.end(), layer.stub()) != m_layers.off.end())
        data.flags |= QeGiLayerTraitsData::kOff;
      sameInEveryViewport = !it->second;
      return true;
    }
    bool layerTraitsInViewport(const QeOpaqueId&, QeGiLayerTraitsData& data) override {
      ++m_layers.viewportReads;
      data.color = QeEntityColor(0xC2000000u | static_cast<std::uint32_t>(100 + view()->viewIndex()) << 16);
      return true;
    }

  private:
    std::vector<std::string>& m_errors;
    LayerBook& m_layers;
  };

  LayerBook layers;
  std::map<int, std::vector<std::string>> drawn;
  std::vector<std::string> invalidations;
  std::vector<std::string> errors;

  // Plots through a plot generator in front of the collector.
  bool plotting = false;
  // Filled faces reach the log as faces.
  bool faces = false;
  // The replays' linetype stage, and a redirector deciding the linetypes
  // as the traits are resolved (none: the stage alone decides).
  QeGsLinetypeStage* linetypes = nullptr;
  QeGiLinetypeRedir* redirector = nullptr;

private:
  std::unique_ptr<Collector> m_collector;
  std::unique_ptr<PlotChain> m_plot;
};

struct NodeCacheTest : ::testing::Test {
  NodeCacheTest() : model(&source) {
    source.add(1, {{10, 10, 0}, {20, 10, 0}});
    source.add(2, {{30, 30, 0}, {30, 40, 0}}, layerA);
    source.add(3, {{50, 50, 0}, {60, 60, 0}});
    source.containers[space.stub()] = {fakeId(3), fakeId(1), fakeId(2)};
  }
  QeOpaqueId space = fakeId(100);
  QeOpaqueId layerA = fakeId(200);
  Source source;
  QeGsBaseModel model;
  Device device;
};

TEST_F(NodeCacheTest, ContainerDrawsItsEntitiesInDrawingOrderAndLinksThem) {
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  ASSERT_TRUE(view->update());
  EXPECT_TRUE(view->isValid());
  EXPECT_EQ(device.drawn[view->viewIndex()],
            (std::vector<std::string>{"3 50,50 60,60", "1 10,10 20,10", "2 30,30 30,40"}));
  EXPECT_EQ(model.nodeCount(QeGsNodeKind::kContainer), 1u);
  EXPECT_EQ(model.nodeCount(QeGsNodeKind::kEntity), 3u);
  // Each entity knows the node that caches it, and through it the model.
  ASSERT_EQ(source.links.size(), 3u);
  for (const auto& [stub, node] : source.links) EXPECT_EQ(node->model(), &model);
  QeGeExtents3d extents;
  view->storedExtents(extents);
  EXPECT_TRUE(extents.minPoint().isEqualTo(QeGePoint3d(10, 10, 0)));
  EXPECT_TRUE(extents.maxPoint().isEqualTo(QeGePoint3d(60, 60, 0)));
}

// A drawable that draws per view: its world draw leaves the rest to its
// viewport draw, which draws a point of the world through the view's eye
// coordinates and a stroke in device pixels.
class PerView : public QeGiDrawable {
public:
  explicit PerView(QeOpaqueId id) : id(id) {}
  QeOpaqueId drawableId() const override { return id; }
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits*) const override { return kDrawableIsAnEntity; }
  bool drawWorldImpl(QeGiWorldDraw*) const override { return false; }
  void drawViewportImpl(QeGiViewportDraw* draw) const override {
    ++draws;
    QeGePoint3d eye[2] = {{20, 20, 0}, {40, 20, 0}};
    const QeGeMatrix3d toEye = draw->viewport().getWorldToEyeTransform();
    for (QeGePoint3d& p : eye) p.transformBy(toEye);
    draw->geometry().polylineEye(2, eye);
    const QeGePoint3d device[2] = {{5, 5, 0}, {15, 5, 0}};
    draw->geometry().polylineDc(2, device);
    viewport = draw->viewportObjectId();
  }
  QeOpaqueId id;
  mutable int draws = 0;
  mutable QeOpaqueId viewport;
};

TEST_F(NodeCacheTest, TwoViewsShareWhatAsksNothingOfTheView) {
  source.lines[fakeId(3).stub()]->asksView = true;
  QeGsVectorizeView* first = device.newViewOf(&model, space);
  QeGsVectorizeView* second = device.newViewOf(&model, space);
  device.update();
  EXPECT_EQ(device.drawn[first->viewIndex()], device.drawn[second->viewIndex()]);
  // Lines 1 and 2 drew once for both views; line 3 asked for the
  // regeneration type, which both views share: one recording, held for
  // that type, serves them both.
  EXPECT_EQ(source.lines[fakeId(1).stub()]->draws, 1);
  EXPECT_EQ(source.lines[fakeId(2).stub()]->draws, 1);
  EXPECT_EQ(source.lines[fakeId(3).stub()]->draws, 1);
  auto* shared = static_cast<QeGsEntityNode*>(model.findNode(fakeId(1)));
  auto* ofType = static_cast<QeGsEntityNode*>(model.findNode(fakeId(3)));
  EXPECT_EQ(shared->recordingCount(), 1u);
  EXPECT_EQ(shared->metafileFor(first->viewIndex()), shared->metafileFor(second->viewIndex()));
  EXPECT_EQ(ofType->recordingCount(), 1u);
  EXPECT_EQ(ofType->metafileFor(first->viewIndex()), nullptr);
  EXPECT_NE(ofType->metafileFor(first->viewIndex(), first->regenType()), nullptr);
  // Displaying again draws nothing anew.
  first->invalidate();
  second->invalidate();
  device.update();
  EXPECT_EQ(source.lines[fakeId(3).stub()]->draws, 1);
  // A change of the entity draws it again.
  model.onModified(fakeId(1));
  device.update();
  EXPECT_EQ(source.lines[fakeId(1).stub()]->draws, 2);
}

// A line that keeps the node it is linked to.
class LinkedLine : public Line {
public:
  using Line::Line;
  void setGsNode(QeGsCache* node) override { linked = node; }
  QeGsCache* linked = nullptr;
};

// Another object taking an id's place: a replacement is drawn afresh in
// its node; an arriving drawable takes the node of the place and is drawn
// afresh; a leaving one has its owner list its entities again.
TEST_F(NodeCacheTest, ADrawableTakingAnIdsPlaceIsDrawnAfreshInThatPlacesNode) {
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  ASSERT_TRUE(view->update());
  QeGsNode* node = model.findNode(fakeId(1));
  ASSERT_NE(node, nullptr);

  auto replacement = std::make_unique<LinkedLine>(fakeId(1), std::vector<QeGePoint3d>{{10, 10, 0}, {20, 20, 0}});
  LinkedLine* replacing = replacement.get();
  source.others[fakeId(1).stub()] = std::move(replacement);
  model.drawableReplaced(replacing, space);
  view->update();
  EXPECT_EQ(device.drawn[view->viewIndex()],
            (std::vector<std::string>{"3 50,50 60,60", "1 10,10 20,20", "2 30,30 30,40"}));
  EXPECT_EQ(model.findNode(fakeId(1)), node);

  auto arrival = std::make_unique<LinkedLine>(fakeId(1), std::vector<QeGePoint3d>{{10, 10, 0}, {10, 20, 0}});
  LinkedLine* arriving = arrival.get();
  source.others[fakeId(1).stub()] = std::move(arrival);
  const std::uint64_t before = model.generation();
  model.drawableLeft(replacing, space);
  EXPECT_GT(model.generation(), before);
  model.drawableArrived(arriving, space);
  EXPECT_EQ(arriving->linked, node);
  view->update();
  EXPECT_EQ(device.drawn[view->viewIndex()],
            (std::vector<std::string>{"3 50,50 60,60", "1 10,10 10,20", "2 30,30 30,40"}));
}

TEST_F(NodeCacheTest, ALayerFrozenInOneViewVanishesFromThatViewOnly) {
  QeGsVectorizeView* first = device.newViewOf(&model, space);
  QeGsVectorizeView* second = device.newViewOf(&model, space);
  first->setFrozenLayers({layerA});
  EXPECT_FALSE(first->isLayerNotFrozen(layerA));
  EXPECT_TRUE(second->isLayerNotFrozen(layerA));
  device.update();
  EXPECT_EQ(device.drawn[first->viewIndex()], (std::vector<std::string>{"3 50,50 60,60", "1 10,10 20,10"}));
  EXPECT_EQ(device.drawn[second->viewIndex()].size(), 3u);
  // One recording still serves both.
  EXPECT_EQ(source.lines[fakeId(2).stub()]->draws, 1);
  first->setFrozenLayers({});
  device.update();
  EXPECT_EQ(device.drawn[first->viewIndex()].size(), 3u);
}

// A drawable that draws its mark only where its viewport shows a layer,
// and then asks of a layer every view shows.
class LayerAware : public QeGiDrawable {
public:
  LayerAware(QeOpaqueId id, QeOpaqueId layer, QeOpaqueId other) : id(id), layer(layer), other(other) {}
  QeOpaqueId drawableId() const override { return id; }
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits*) const override { return kDrawableIsAnEntity; }
  bool drawWorldImpl(QeGiWorldDraw*) const override { return false; }
  void drawViewportImpl(QeGiViewportDraw* draw) const override {
    const bool shown = draw->viewport().isLayerVisible(layer);
    draw->viewport().isLayerVisible(other);
    const QeGePoint3d mark[2] = {{70, 70, 0}, {80, 70, 0}};
    if (shown) draw->geometry().polyline(2, mark, nullptr, -1);
  }
  QeOpaqueId id, layer, other;
};

// The view's own frozen layers answer a drawable that asks its viewport:
// what it drew in a view that hid the layer serves that view alone, though
// its last question found a layer shown, and a thaw draws it again there.
// A plain entity on the layer is not drawn for that view either.
TEST_F(NodeCacheTest, ADrawableAskingItsViewportSeesTheLayersFrozenInThatViewOnly) {
  source.others[fakeId(7).stub()] = std::make_unique<LayerAware>(fakeId(7), layerA, fakeId(201));
  source.containers[space.stub()] = {fakeId(7), fakeId(2)};
  QeGsVectorizeView* first = device.newViewOf(&model, space);
  QeGsVectorizeView* second = device.newViewOf(&model, space);
  first->setFrozenLayers({layerA});
  device.update();
  const std::string mark = "7 70,70 80,70", lineTwo = "2 30,30 30,40";
  EXPECT_EQ(device.drawn[first->viewIndex()], std::vector<std::string>{});
  EXPECT_EQ(device.drawn[second->viewIndex()], (std::vector<std::string>{mark, lineTwo}));
  const auto* onA = static_cast<QeGsEntityNode*>(model.findNode(fakeId(2)))->metafileFor(first->viewIndex());
  ASSERT_NE(onA, nullptr);
  EXPECT_EQ(onA->viewIndex, first->viewIndex());
  EXPECT_NE(onA->awareness & QeGiBaseVectorizerImpl::kLayerInvisible, 0u);
  first->setFrozenLayers({});
  device.update();
  EXPECT_EQ(device.drawn[first->viewIndex()], (std::vector<std::string>{mark, lineTwo}));
}

TEST_F(NodeCacheTest, FreezingThawingAndClearingOneLayerRedrawsOnlyWhatThatLayerDrew) {
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  device.update();
  ASSERT_TRUE(view->isValid());
  const QeOpaqueId other = fakeId(201);
  // Line 2 on layer A covers 30,30..30,40: one pixel around it.
  const std::string lineTwo = "0 29,29,31,41";
  const struct {
    const char* what;
    std::function<void()> change;
    bool changed;
    std::vector<std::string> redrawn;
    std::size_t shown;
  } steps[] = {
      {"freeze A", [&] { view->freezeLayer(layerA); }, true, {lineTwo}, 2},
      {"freeze A again", [&] { view->freezeLayer(layerA); }, false, {}, 2},
      {"freeze a null id", [&] { view->freezeLayer(QeOpaqueId()); }, false, {}, 2},
      {"thaw a layer never frozen", [&] { view->thawLayer(other); }, true, {}, 2},
      {"thaw A", [&] { view->thawLayer(layerA); }, true, {lineTwo}, 3},
      {"freeze A and another", [&] { view->freezeLayer(other), view->freezeLayer(layerA); }, true, {lineTwo}, 2},
      {"clear", [&] { view->clearFrozenLayers(); }, true, {lineTwo}, 3},
      {"the same list whole", [&] { view->setFrozenLayers({}); }, false, {}, 3},
      {"a list whole", [&] { view->setFrozenLayers({other, layerA, other}); }, true, {lineTwo}, 2},
  };
  for (const auto& step : steps) {
    device.invalidations.clear();
    step.change();
    EXPECT_EQ((view->viewFlags() & QeGsViewImpl::kFrozenLayersChanged) != 0, step.changed) << step.what;
    EXPECT_EQ(view->isValid(), !step.changed) << step.what;
    device.update();
    EXPECT_EQ(view->viewFlags() & (QeGsViewImpl::kFrozenLayersChanged | QeGsViewImpl::kInvalid), 0u) << step.what;
    EXPECT_EQ(device.invalidations, step.redrawn) << step.what;
    EXPECT_EQ(device.drawn[view->viewIndex()].size(), step.shown) << step.what;
    EXPECT_TRUE(view->isValid()) << step.what;
  }
  // Nothing was drawn anew: replays hide and show the layer.
  for (std::uintptr_t n = 1; n <= 3; ++n) EXPECT_EQ(source.lines[fakeId(n).stub()]->draws, 1) << n;
  EXPECT_FALSE(view->isLayerNotFrozen(layerA));
  EXPECT_FALSE(view->isLayerNotFrozen(other));
}

TEST_F(NodeCacheTest, AViewIsInvalidWhileADeviceRectangleTouchesIt) {
  QeGsVectorizeView* left = device.newViewOf(&model, space);
  QeGsVectorizeView* right = device.newViewOf(&model, space);
  left->setViewportPoints(QeGePoint2d(0, 0), QeGePoint2d(40, 100));
  right->setViewportPoints(QeGePoint2d(60, 0), QeGePoint2d(100, 100));
  device.update();
  ASSERT_TRUE(left->isValid());
  ASSERT_TRUE(right->isValid());
  const struct {
    std::int32_t rect[4];
    bool leftValid, rightValid;
  } cases[] = {
      {{45, 10, 55, 20}, true, true},   // between the two
      {{40, 10, 55, 20}, false, true},  // touching the left one's edge
      {{55, 100, 60, 120}, true, false},  // touching the right one's corner
      {{30, 10, 70, 20}, false, false},
  };
  for (const auto& c : cases) {
    device.addInvalidRect(c.rect);
    EXPECT_EQ(left->isValid(), c.leftValid) << c.rect[0] << "," << c.rect[1];
    EXPECT_EQ(right->isValid(), c.rightValid) << c.rect[0] << "," << c.rect[1];
    device.update();
    EXPECT_TRUE(device.invalidRects().empty());
    EXPECT_TRUE(left->isValid());
  }
  // A view's rectangle goes to the device clipped to the view; on an
  // invalid view it does nothing.
  device.invalidations.clear();
  const std::int32_t across[4] = {70, 120, 20, 50};
  left->invalidateRect(across);
  EXPECT_EQ(device.invalidations, std::vector<std::string>{"0 20,50,40,100"});
  EXPECT_TRUE(right->isValid());
  EXPECT_FALSE(left->isValid());
  left->update();
  EXPECT_TRUE(left->isValid());
  EXPECT_TRUE(device.invalidRects().empty());
  left->invalidate();
  device.invalidations.clear();
  left->invalidateRect(across);
  EXPECT_TRUE(device.invalidations.empty());
  device.update();
  // A device marked invalid leaves no view valid.
  device.setDeviceFlags(QeGsBaseVectorizeDevice::kInvalidDevice);
  EXPECT_FALSE(left->isValid());
  device.setDeviceFlags(0);
  // Entries some of which draw without a model leave the view invalid.
  Line direct(QeOpaqueId(), {{1, 1, 0}, {2, 2, 0}});
  left->add(&direct, nullptr);
  left->update();
  EXPECT_FALSE(left->isValid());
}

TEST_F(NodeCacheTest, ModelsDropOnlyTheGraphicsThatAskedAboutTheView) {
  source.others[fakeId(7).stub()] = std::make_unique<PerView>(fakeId(7));
  source.containers[space.stub()] = {fakeId(7), fakeId(1)};
  const auto& perView = static_cast<const PerView&>(*source.others[fakeId(7).stub()]);
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  // The other view, left alone, looks elsewhere: it shares nothing the
  // eye matrix decides.
  QeGsVectorizeView* other = device.newViewOf(&model, space);
  other->setView(QeGePoint3d(100, 100, 10), QeGePoint3d(100, 100, 0), QeGeVector3d::kYAxis, 100, 100);
  device.update();
  ASSERT_EQ(perView.draws, 2);
  const struct {
    std::uint32_t flag;
    int draws;
  } cases[] = {
      {QeGiBaseVectorizerImpl::kClipValues, 2},  // the drawable asked the eye matrix, not the clips
      {QeGiBaseVectorizerImpl::kEyeTransforms, 3},
  };
  for (const auto& c : cases) {
    view->invalidateModels(c.flag);
    device.update();
    EXPECT_EQ(perView.draws, c.draws) << c.flag;
    EXPECT_EQ(source.lines[fakeId(1).stub()]->draws, 1) << c.flag;
  }
  // The other view kept its recording.
  auto* seven = static_cast<QeGsEntityNode*>(model.findNode(fakeId(7)));
  EXPECT_EQ(seven->recordingCount(), 2u);
  // Cached viewport geometry: the view redraws; what drew in device
  // pixels asked the corners and draws anew, line 1 does not.
  view->invalidateCachedViewportGeometry();
  EXPECT_FALSE(view->isValid());
  device.update();
  EXPECT_EQ(perView.draws, 4);
  EXPECT_EQ(source.lines[fakeId(1).stub()]->draws, 1);
}

TEST_F(NodeCacheTest, ALayerIsReadOncePerModelOrOncePerViewWhenAViewportDrawsItDifferently) {
  const QeOpaqueId layerB = fakeId(201);
  source.add(4, {{70, 70, 0}, {80, 70, 0}}, layerB).colorByLayer = true;
  source.lines[fakeId(2).stub()]->colorByLayer = true;
  source.containers[space.stub()].push_back(fakeId(4));
  device.layers.perViewport[layerA.stub()] = true;
  device.layers.perViewport[layerB.stub()] = false;
  QeGsVectorizeView* first = device.newViewOf(&model, space);
  QeGsVectorizeView* second = device.newViewOf(&model, space);
  // Each view shows a viewport of its own, which draws layer A its way.
  for (QeGsVectorizeView* view : {first, second}) {
    QeGsViewInfo info;
    view->getViewInfo(info);
    info.viewportObjectId = fakeId(300 + view->viewIndex());
    view->setViewInfo(info);
  }
  device.update();
  ASSERT_EQ(first->viewIndex(), 0);
  ASSERT_EQ(second->viewIndex(), 1);
  // Layer A in each view's colour (view 0 takes the common record), layer
  // B alike everywhere; entities on no layer keep their colour.
  EXPECT_EQ(device.drawn[0][2], "2 rgb100.0.0 30,30 30,40");
  EXPECT_EQ(device.drawn[1][2], "2 rgb101.0.0 30,30 30,40");
  EXPECT_EQ(device.drawn[0][3], "4 rgb10.0.0 70,70 80,70");
  EXPECT_EQ(device.drawn[1][3], "4 rgb10.0.0 70,70 80,70");
  auto* nodeA = static_cast<QeGsLayerNode*>(model.findNode(layerA));
  auto* nodeB = static_cast<QeGsLayerNode*>(model.findNode(layerB));
  ASSERT_NE(nodeA, nullptr);
  ASSERT_NE(nodeB, nullptr);
  EXPECT_TRUE(nodeA->nodeFlags() & QeGsLayerNode::kPerViewport);
  EXPECT_EQ(nodeA->perViewRecords(), 1u);
  EXPECT_FALSE(nodeB->nodeFlags() & QeGsLayerNode::kPerViewport);
  EXPECT_EQ(nodeB->perViewRecords(), 0u);
  // The entity on layer A has a recording per view, the one on B shares.
  EXPECT_EQ(static_cast<QeGsEntityNode*>(model.findNode(fakeId(2)))->recordingCount(), 2u);
  EXPECT_EQ(static_cast<QeGsEntityNode*>(model.findNode(fakeId(4)))->recordingCount(), 1u);
  // Redisplaying reads nothing; invalidating the layers reads each again.
  const int reads = device.layers.reads;
  first->invalidate();
  second->invalidate();
  device.update();
  EXPECT_EQ(device.layers.reads, reads);
  model.onModified(layerB);
  first->invalidate();
  device.update();
  EXPECT_EQ(device.layers.reads, reads + 1);
  // A view freezing layer B marks the node.
  second->setFrozenLayers({layerB});
  model.invalidateAll();
  device.update();
  EXPECT_TRUE(nodeB->nodeFlags() & QeGsLayerNode::kFrozenInAView);
}

// Nodes of every kind come from the graphics system's node allocator and
// go back to it, whether erased or dropped with their model.
TEST(NodeMemory, NodesComeFromTheNodeAllocatorAndGoBackToIt) {
  auto* allocator = dynamic_cast<MtEnhAllocator*>(qegiSystemAllocators()->at(0));
  ASSERT_NE(allocator, nullptr);
  EnhAllocator* pool = allocator->sharedPool();
  const bool emptyBefore = pool->isEmpty();
  {
    QeGsBaseModel model;
    std::vector<QeGsNode*> nodes = {model.nodeFor(fakeId(11)), model.layerNode(fakeId(12)),
                                    model.blockNode(fakeId(13))};
    for (QeGsNode* node : nodes) {
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(EnhAllocator::ownerOf(dynamic_cast<void*>(node)), pool);
    }
    model.onErased(fakeId(11));
    EXPECT_EQ(model.findNode(fakeId(11)), nullptr);
  }
  if (emptyBefore) {
    EXPECT_TRUE(pool->isEmpty());
  }
}

// The arrays that hold recordings take their buffers from the metafile
// allocator and grow as the engine's arrays do; what is read past the end,
// or asked beyond any size, is refused and changes nothing.
TEST(NodeMemory, RecordingArraysComeFromTheMetafileAllocator) {
  auto* allocator = dynamic_cast<MtEnhAllocator*>(qegiSystemAllocators()->at(1));
  ASSERT_NE(allocator, nullptr);
  using Array = QeGsMetafilePoolArray<QeGiGeometryMetafilePtr>;
  Array array, other;
  EXPECT_EQ(array.buffer(), other.buffer());
  QeGiGeometryMetafilePtr metafile = QeGiGeometryMetafile::createObject();
  QeArray<int> engine;
  std::vector<std::size_t> grown, engineGrown;
  for (int i = 0; i < 10; ++i) {
    array.push_back(metafile);
    engine.append(i);
    grown.push_back(array.capacity());
    engineGrown.push_back(engine.physicalLength());
  }
  EXPECT_EQ(grown, engineGrown);
  EXPECT_EQ(EnhAllocator::ownerOf(const_cast<void*>(array.buffer())), allocator->sharedPool());
  EXPECT_EQ(metafile->referenceCount(), 11);

  const Array& read = array;
  EXPECT_EQ(raisedCode([&] { read.at(10); }), eQeInvalidIndex);
  EXPECT_EQ(raisedCode([&] { array.at(10); }), eQeInvalidIndex);
  EXPECT_EQ(raisedCode([&] { array.resize(std::size_t{1} << 40); }), eQeOutOfMemory);
  EXPECT_EQ(raisedCode([&] { Array().resize(SIZE_MAX / 4); }), eQeOutOfMemory);
  EXPECT_EQ(array.size(), 10u);

  // A copy shares the buffer until it changes.
  Array copy = array;
  EXPECT_EQ(copy.buffer(), array.buffer());
  EXPECT_EQ(copy.removeIf([](const QeGiGeometryMetafilePtr&) { return true; }), 10u);
  EXPECT_NE(copy.buffer(), array.buffer());
  EXPECT_EQ(array.size(), 10u);
  array.resize(4);
  EXPECT_EQ(metafile->referenceCount(), 5);
  array.clear();
  EXPECT_EQ(array.buffer(), other.buffer());
  EXPECT_EQ(metafile->referenceCount(), 1);
}

// What a view records of its entities, and the shared empty metafiles,
// come from the metafile allocator.
TEST_F(NodeCacheTest, RecordingsComeFromTheMetafileAllocator) {
  IAllocator* const expected = QeGiRecordMemory::kFromModule ? qegiSystemAllocators()->at(1) : nullptr;
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  ASSERT_TRUE(view->update());
  for (std::uintptr_t n : {1, 2, 3}) {
    const QeGsEntityNode::Cached* recording =
        static_cast<QeGsEntityNode*>(model.findNode(fakeId(n)))->metafileFor(view->viewIndex());
    ASSERT_NE(recording, nullptr) << n;
    EXPECT_EQ(QeGiRecordMemory::sourceOf(recording->metafile.get()), expected) << n;
  }
  EXPECT_EQ(QeGiRecordMemory::sourceOf(qegsSharedEmptyMetafile(0x20000).get()), expected);
}

TEST(LayerNode, RecordsByViewIndex) {
  struct Reader : QeGsLayerTraitsReader {
    bool layerTraits(const QeOpaqueId&, QeGiLayerTraitsData& data, bool& same) override {
      if (!opens) return false;
      data.flags = QeGiLayerTraitsData::kPlottable | QeGiLayerTraitsData::kOff;
      data.lineWeight = 13;
      same = !perViewport;
      return true;
    }
    bool layerTraitsInViewport(const QeOpaqueId&, QeGiLayerTraitsData& data) override {
      data.lineWeight = 50;
      return true;
    }
    bool opens = true;
    bool perViewport = false;
  } reader;
  QeGsBaseModel model;
  QeGsLayerNode* node = model.layerNode(fakeId(5));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->traitsFor(3).state, -1);
  // The same everywhere: one common record serves view 3.
  ASSERT_TRUE(node->update(reader, 3));
  EXPECT_EQ(node->perViewRecords(), 0u);
  EXPECT_EQ(node->traitsFor(3).state,
            static_cast<std::int32_t>(QeGiLayerTraitsData::kPlottable | QeGiLayerTraitsData::kOff));
  EXPECT_EQ(node->traitsFor(3).data.lineWeight, 13);
  // Drawn per viewport: view 3 gets three fresh records, the third read;
  // view 0 keeps the common one; view 4 has none yet.
  reader.perViewport = true;
  node->invalidate(-1);
  EXPECT_FALSE(node->traitsFor(0).current());
  ASSERT_TRUE(node->update(reader, 3));
  ASSERT_EQ(node->perViewRecords(), 3u);
  EXPECT_EQ(node->traitsFor(3).data.lineWeight, 50);
  EXPECT_EQ(node->traitsFor(1).state, -1);
  EXPECT_EQ(node->traitsFor(2).state, -1);
  // A record not yet read holds the layer-traits defaults, its colour the
  // foreground itself, not index 7.
  EXPECT_EQ(node->traitsFor(2).data.color.colorMethod(), QeEntityColor::kForeground);
  EXPECT_EQ(node->traitsFor(2).data.lineWeight, -3);
  EXPECT_EQ(node->traitsFor(2).data.plotStyleNameType, 3);
  EXPECT_EQ(node->traitsFor(2).data.transparency, 0x020000FFu);
  EXPECT_EQ(node->traitsFor(0).data.lineWeight, 13);
  EXPECT_EQ(raisedCode([&] { node->traitsFor(4); }), eQeInvalidIndex);
  node->ensurePerViewRecords(2);
  EXPECT_EQ(node->perViewRecords(), 3u);
  // One view's record goes stale alone.
  node->invalidate(3);
  EXPECT_FALSE(node->traitsFor(3).current());
  EXPECT_EQ(node->traitsFor(3).data.lineWeight, 50);
  // A layer that does not open leaves the records as they were.
  reader.opens = false;
  EXPECT_FALSE(node->update(reader, 3));
  EXPECT_FALSE(node->traitsFor(3).current());
  // Another kind's id has no layer node.
  model.nodeFor(fakeId(6));
  EXPECT_EQ(model.layerNode(fakeId(6)), nullptr);
}

// Two vectorizers sharing a model update one layer node from two threads:
// the second waits while the first reads the layer, so no two reads
// overlap and a record the first made current is not read again.
TEST(LayerNode, UpdatesFromTwoThreadsTakeTurns) {
  struct SlowReader : QeGsLayerTraitsReader {
    bool layerTraits(const QeOpaqueId&, QeGiLayerTraitsData& data, bool& same) override {
      const int now = ++inside;
      int seen = most.load();
      while (now > seen && !most.compare_exchange_weak(seen, now)) {
      }
      ++reads;
      entered = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
      data.lineWeight = 13;
      same = !perViewport;
      --inside;
      return true;
    }
    bool layerTraitsInViewport(const QeOpaqueId&, QeGiLayerTraitsData& data) override {
      data.lineWeight = 50;
      return true;
    }
    bool perViewport = false;
    std::atomic<int> inside{0}, most{0}, reads{0};
    std::atomic<bool> entered{false};
  };
  struct Case {
    bool perViewport;
    std::int32_t firstView, secondView;
    int reads;
    std::size_t records;
  } cases[] = {
      {false, 2, 2, 1, 0},  // the common record, read once
      {true, 2, 5, 2, 5},   // per viewport: both read, the records grown to 5
  };
  // The lock is taken only while more than one thread runs.
  struct Threads {
    Threads() { GetThreadsCounter().increase(); }
    ~Threads() { GetThreadsCounter().decrease(); }
  } threads;
  for (const Case& c : cases) {
    SlowReader reader;
    reader.perViewport = c.perViewport;
    QeGsBaseModel model;
    QeGsLayerNode* node = model.layerNode(fakeId(5));
    ASSERT_NE(node, nullptr);
    bool first = false, second = false;
    std::thread one([&] { first = node->update(reader, c.firstView); });
    while (!reader.entered) std::this_thread::yield();
    std::thread two([&] { second = node->update(reader, c.secondView); });
    one.join();
    two.join();
    EXPECT_TRUE(first && second);
    EXPECT_EQ(reader.most.load(), 1) << c.perViewport;
    EXPECT_EQ(reader.reads.load(), c.reads) << c.perViewport;
    EXPECT_EQ(node->perViewRecords(), c.records) << c.perViewport;
    EXPECT_TRUE(node->traitsFor(c.secondView).current()) << c.perViewport;
  }
}

TEST_F(NodeCacheTest, AContainerCountsTheViewsShowingItAndItsEntitiesGoStaleUntilDrawn) {
  QeGsVectorizeView* first = device.newViewOf(&model, space);
  QeGsVectorizeView* second = device.newViewOf(&model, space);
  device.update();
  QeGsContainerNode* container = QeGsContainerNode::cast(model.findNode(space));
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(QeGsContainerNode::cast(model.findNode(fakeId(1))), nullptr);
  EXPECT_EQ(QeGsContainerNode::cast(nullptr), nullptr);
  EXPECT_EQ(container->referencingViews(), 2u);
  EXPECT_EQ(container->viewReferences(second->viewIndex()), 1);
  // A view whose extents are measured before it is ever shown counts too,
  // once, and lets its reference go as the others do.
  QeGsVectorizeView* measured = device.newViewOf(&model, space);
  QeGsBaseVectorizer measuring;
  QeGeExtents3d eye;
  ASSERT_TRUE(measuring.computeViewExtents(*measured, eye));
  measuring.update(*measured, false);
  EXPECT_EQ(container->referencingViews(), 3u);
  EXPECT_EQ(container->viewReferences(measured->viewIndex()), 1);
  measured->eraseAll();
  EXPECT_EQ(container->referencingViews(), 2u);
  // Drawing again counts nothing more.
  first->invalidate();
  device.update();
  EXPECT_EQ(container->viewReferences(first->viewIndex()), 1);

  // A changed entity is stale until a view draws it; the view redraws.
  model.onModified(fakeId(1));
  EXPECT_TRUE(model.findNode(fakeId(1))->isStale());
  device.update();
  EXPECT_FALSE(model.findNode(fakeId(1))->isStale());
  // A stale container makes a valid view draw again.
  container->invalidate(-1);
  EXPECT_FALSE(first->isValid());
  const int draws = source.lines[fakeId(1).stub()]->draws;
  EXPECT_TRUE(first->update());
  EXPECT_FALSE(container->isStale());
  EXPECT_EQ(source.lines[fakeId(1).stub()]->draws, draws);

  // Views let their references go as they stop showing the container.
  first->eraseAll();
  EXPECT_EQ(container->referencingViews(), 1u);
  EXPECT_EQ(container->viewReferences(first->viewIndex()), 0);
  second->eraseAll();
  EXPECT_EQ(container->referencingViews(), 0u);
  // Nothing counted past the end: eQeInvalidIndex.
  EXPECT_EQ(raisedCode([&] { container->releaseViewReference(7); }), eQeInvalidIndex);
  // A count at 0 stays there while other views count; once none does the
  // counts are gone.
  container->addViewReference(1);
  container->addViewReference(2);
  container->releaseViewReference(2);
  container->releaseViewReference(2);
  EXPECT_EQ(container->viewReferences(2), 0);
  EXPECT_EQ(container->referencingViews(), 1u);
  container->releaseViewReference(1);
  EXPECT_EQ(raisedCode([&] { container->releaseViewReference(2); }), eQeInvalidIndex);
}

TEST_F(NodeCacheTest, ADisplayUpdatesEachDrawableThroughAnUpdateStateOfTheViewsShowingIt) {
  // Entity 4 is a drawable of the second view on its own.
  source.add(4, {{90, 90, 0}, {95, 95, 0}}).lineWeight = 70;
  source.lines[fakeId(2).stub()]->lineWeight = 35;
  source.lines[fakeId(3).stub()]->asksView = true;
  std::vector<std::string> seen;
  auto probe = [&](QeGiWorldDraw* draw) {
    auto* vectorizer = dynamic_cast<QeGsBaseVectorizer*>(draw);
    ASSERT_NE(vectorizer, nullptr);
    const QeGsUpdateState* state = vectorizer->currentUpdateState();
    ASSERT_NE(state, nullptr);
    std::string words;
    for (std::uint32_t w : state->manager()->viewWords()) words += w ? "1" : "0";
    seen.push_back(std::to_string(state->depth()) + " " + words);
  };
  source.lines[fakeId(1).stub()]->probe = probe;
  source.lines[fakeId(4).stub()]->probe = probe;
  QeGsVectorizeView* first = device.newViewOf(&model, space);
  QeGsVectorizeView* second = device.newViewOf(&model, space);
  second->addById(fakeId(4), &model);
  device.update();
  // Line 1 drew once, for the container while only the first view counted
  // it (the second counts it as it walks it); line 4 for itself, in the
  // model both views show.
  EXPECT_EQ(seen, (std::vector<std::string>{"0 1", "0 11"}));

  // What the container's update gathered for each view: the union of its
  // entities' extents, the widest lineweight, what line 3 asked of the view.
  QeGsContainerNode* container = QeGsContainerNode::cast(model.findNode(space));
  ASSERT_NE(container, nullptr);
  for (QeGsVectorizeView* view : {first, second}) {
    const QeGsContainerNode::Measure measure = container->measure(view->viewIndex());
    EXPECT_TRUE(measure.current);
    EXPECT_TRUE(measure.extents.minPoint().isEqualTo(QeGePoint3d(10, 10, 0)));
    EXPECT_TRUE(measure.extents.maxPoint().isEqualTo(QeGePoint3d(60, 60, 0)));
    EXPECT_EQ(measure.lineWeight, 35);
    EXPECT_NE(measure.awareness, 0u);
  }
  // The views' extents are what their drawables' updates gathered.
  QeGeExtents3d extents;
  second->storedExtents(extents);
  EXPECT_TRUE(extents.maxPoint().isEqualTo(QeGePoint3d(95, 95, 0)));
  first->storedExtents(extents);
  EXPECT_TRUE(extents.maxPoint().isEqualTo(QeGePoint3d(60, 60, 0)));

  // A view the container no longer counts leaves its update.
  first->eraseAll();
  model.onModified(fakeId(1));
  seen.clear();
  device.update();
  EXPECT_EQ(seen, (std::vector<std::string>{"0 01"}));
}

// A block: lines in its own coordinates, each by block or in its own
// colour, and references to other blocks at offsets.
class Block : public QeGiDrawable {
public:
  explicit Block(QeOpaqueId id) : id(id) {}
  QeOpaqueId drawableId() const override { return id; }
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits*) const override { return kDrawableUsesNesting; }
  bool drawWorldImpl(QeGiWorldDraw* draw) const override {
    ++draws;
    for (const auto& [points, color] : lines) {
      if (color)
        draw->subEntityTraits().setTrueColor(QeEntityColor(color));
      else
        draw->subEntityTraits().setColor(0);
      draw->geometry().polyline(static_cast<std::int32_t>(points.size()), points.data(), nullptr, -1);
    }
    for (const QeGiDrawable* nested : inner) draw->geometry().draw(nested);
    return true;
  }
  QeOpaqueId id;
  std::vector<std::pair<std::vector<QeGePoint3d>, std::uint32_t>> lines;
  std::vector<const QeGiDrawable*> inner;
  mutable int draws = 0;
};

// A reference: its block moved by an offset and scaled, in its colour, then
// a mark of its own after the block, as attributes are drawn.
class Reference : public QeGiDrawable {
public:
  Reference(QeOpaqueId id, const Block& block, QeGeVector3d offset, std::uint32_t color, double scale = 1.0)
      : id(id), block(block), offset(offset), color(color), scale(scale) {}
  QeOpaqueId drawableId() const override { return id; }
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override {
    if (color)
      traits->setTrueColor(QeEntityColor(color));
    else
      traits->setColor(0);
    return kDrawableIsAnEntity | kDrawableIsCompoundObject;
  }
  bool drawWorldImpl(QeGiWorldDraw* draw) const override {
    draw->geometry().pushModelTransformMatrix(QeGeMatrix3d::translation(offset) * QeGeMatrix3d::scaling(scale));
    draw->geometry().draw(&block);
    draw->geometry().popModelTransform();
    if (mark) {
      const QeGePoint3d points[2] = {QeGePoint3d(offset.x, 95, 0), QeGePoint3d(offset.x + 1, 95, 0)};
      draw->geometry().polyline(2, points, nullptr, -1);
    }
    return true;
  }
  QeOpaqueId id;
  const Block& block;
  QeGeVector3d offset;
  std::uint32_t color;
  double scale;
  bool mark = true;
};

TEST_F(NodeCacheTest, ReferencesShareTheirBlocksRecordingWhereTheyResolveItsTraitsAlike) {
  // Block 300: a line by block and a red one; block 301 holds a line by
  // block and a reference by block to block 300, 2 units right.
  Block& inner = static_cast<Block&>(*(source.others[fakeId(300).stub()] = std::make_unique<Block>(fakeId(300))));
  inner.lines = {{{{0, 0, 0}, {4, 0, 0}}, 0}, {{{0, 2, 0}, {4, 2, 0}}, 0xC2FF0000u}};
  Block& outer = static_cast<Block&>(*(source.others[fakeId(301).stub()] = std::make_unique<Block>(fakeId(301))));
  outer.lines = {{{{0, 0, 0}, {0, 4, 0}}, 0}};
  source.blocks = {&inner, &outer};
  Reference nested(fakeId(16), inner, {2, 0, 0}, 0);
  nested.mark = false;
  outer.inner = {&nested};
  auto reference = [&](std::uintptr_t n, const Block& block, QeGeVector3d offset, std::uint32_t color,
                       double scale = 1.0) -> Reference& {
    auto made = std::make_unique<Reference>(fakeId(n), block, offset, color, scale);
    Reference& ref = *made;
    source.others[fakeId(n).stub()] = std::move(made);
    return ref;
  };
  const std::uint32_t blue = 0xC20000FFu, green = 0xC200FF00u;
  reference(10, inner, {10, 10, 0}, blue);
  reference(11, inner, {20, 10, 0}, blue);
  reference(12, inner, {30, 10, 0}, blue, 2.0);
  reference(13, inner, {50, 10, 0}, green);
  reference(14, outer, {10, 40, 0}, blue);
  reference(15, outer, {30, 40, 0}, green);
  source.containers[space.stub()] = {fakeId(10), fakeId(11), fakeId(12), fakeId(13), fakeId(14), fakeId(15)};
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  ASSERT_TRUE(view->update());
  const std::vector<std::string> expected = {
      "10 rgb0.0.255 10,10 14,10", "10 rgb255.0.0 10,12 14,12", "10 rgb0.0.255 10,95 11,95",
      "11 rgb0.0.255 20,10 24,10", "11 rgb255.0.0 20,12 24,12", "11 rgb0.0.255 20,95 21,95",
      "12 rgb0.0.255 30,10 38,10", "12 rgb255.0.0 30,14 38,14", "12 rgb0.0.255 30,95 31,95",
      "13 rgb0.255.0 50,10 54,10", "13 rgb255.0.0 50,12 54,12", "13 rgb0.255.0 50,95 51,95",
      "14 rgb0.0.255 10,40 10,44", "14 rgb0.0.255 12,40 16,40", "14 rgb255.0.0 12,42 16,42",
      "14 rgb0.0.255 10,95 11,95",
      "15 rgb0.255.0 30,40 30,44", "15 rgb0.255.0 32,40 36,40", "15 rgb255.0.0 32,42 36,42",
      "15 rgb0.255.0 30,95 31,95"};
  EXPECT_EQ(device.drawn[view->viewIndex()], expected);
  // Block 300 drew for reference 10 (the first, on its own), once for the
  // blue references 11 and 12 (the scale is the transform's, not the
  // block's), once for green, and once inside each colour of block 301
  // (whose reference is by block: traits of its own that differ).
  EXPECT_EQ(inner.draws, 5);
  EXPECT_EQ(outer.draws, 2);
  QeGsBlockNode* node = model.blockNode(fakeId(300));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->definitionCount(), 4u);

  // Picks find the references through what they share.
  QeGsBaseVectorizer picker;
  for (const auto& [pixel, expectedHit] : {std::pair{QeGePoint2d(36, 14), 12}, {QeGePoint2d(34, 42), 15}}) {
    const std::vector<QeOpaqueId> hits = picker.select(*view, pixel);
    ASSERT_EQ(hits.size(), 1u) << expectedHit;
    EXPECT_EQ(hits[0].stub(), fakeId(expectedHit).stub());
  }

  // A change of the model records the block again before it is shared;
  // what served the old state goes.
  model.onModified(fakeId(11));
  ASSERT_TRUE(view->update());
  EXPECT_EQ(device.drawn[view->viewIndex()], expected);
  EXPECT_EQ(inner.draws, 6);
  EXPECT_EQ(node->definitionCount(), 1u);

  // A view of a key word of its own records under it what it shares.
  QeGsViewInfo keyed;
  keyed.key = 7;
  view->setViewInfo(keyed);
  model.onModified(fakeId(11));
  ASSERT_TRUE(view->update());
  EXPECT_EQ(device.drawn[view->viewIndex()], expected);
  ASSERT_EQ(node->definitionCount(), 1u);
  EXPECT_EQ(node->definitions().begin()->first.word, 7u);
}

TEST_F(NodeCacheTest, SharedBlockDefinitionsAreToldByKeyWordAndWhatTheyAskedOfTheView) {
  struct Definition : QeGsSharedDefinition {
    void invalidate(QeGsViewImpl*, std::uint32_t mask) override { told.push_back(mask); }
    std::vector<std::uint32_t> told;
  };
  device.newViewOf(&model, space);
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  ASSERT_EQ(view->viewIndex(), 1);
  QeGsBlockNode* node = model.blockNode(fakeId(7));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(model.blockNode(fakeId(7)), node);
  EXPECT_EQ(model.layerNode(fakeId(7)), nullptr);
  auto byMode = std::make_shared<Definition>();      // asked view 1 its render mode
  auto perViewport = std::make_shared<Definition>();  // draws per viewport
  auto other = std::make_shared<Definition>();        // another key word, nothing asked yet
  byMode->setAwareness(1, 0x4);
  perViewport->setAwareness(1, QeGsBlockNode::kPerViewport);
  node->setDefinition({1, 0}, byMode);
  node->setDefinition({1, 5}, perViewport);
  node->setDefinition({2, 0}, other);
  EXPECT_EQ(node->definitionCount(), 3u);
  EXPECT_EQ(other->awareness(3), 0xFFFFFFFFu);
  EXPECT_EQ(byMode->awareness(0), 0xFFFFFFFFu);

  node->invalidateShared(view, 0x4, 1);
  EXPECT_EQ(byMode->told, std::vector<std::uint32_t>{0x4});
  EXPECT_TRUE(perViewport->told.empty());
  // Key word 0 or no view tells nobody.
  node->invalidateShared(view, 0x4, 0);
  node->invalidateShared(nullptr, 0x4, 1);
  EXPECT_EQ(byMode->told.size(), 1u);

  // Marking touches the definitions that draw per viewport only; a word
  // not there yet is made, and reads out of date.
  node->markSharedInvalid(1, 1);
  EXPECT_EQ(perViewport->awareness(1), QeGsBlockNode::kPerViewport | QeGsSharedDefinition::kInvalid);
  EXPECT_EQ(byMode->awareness(1), 0x4u);
  node->markSharedInvalid(3, 2);
  EXPECT_EQ(other->awarenessCount(), 4u);
  EXPECT_TRUE(other->awareness(3) & QeGsSharedDefinition::kInvalid);

  // Through the model: both steps for every block node.
  model.invalidateSharedDefinitions(view, QeGsBlockNode::kPerViewport, 1);
  EXPECT_EQ(perViewport->told, std::vector<std::uint32_t>{QeGsBlockNode::kPerViewport});
  EXPECT_EQ(byMode->told.size(), 1u);
  // Invalidating the node marks every word.
  node->invalidate(-1);
  EXPECT_TRUE(byMode->awareness(1) & QeGsSharedDefinition::kInvalid);
  EXPECT_EQ(raisedCode([&] { byMode->setAwareness(-1, 0); }), eQeInvalidIndex);
  node->setDefinition({2, 0}, nullptr);
  EXPECT_EQ(node->definition({2, 0}), nullptr);

  // The model tells them of what a view drops by the view's key word; an
  // update of the view marks those that draw per viewport out of date.
  byMode->told.clear();
  perViewport->setAwareness(1, QeGsBlockNode::kPerViewport);
  model.invalidateForView(*view, 0x4);
  EXPECT_TRUE(byMode->told.empty());
  QeGsViewInfo keyed;
  keyed.key = 1;
  view->setViewInfo(keyed);
  model.invalidateForView(*view, 0x4);
  EXPECT_EQ(byMode->told, std::vector<std::uint32_t>{0x4});
  EXPECT_TRUE(view->update());
  EXPECT_EQ(perViewport->awareness(1), QeGsBlockNode::kPerViewport | QeGsSharedDefinition::kInvalid);
}

TEST_F(NodeCacheTest, APickNamesTheEntityDrawnAtThePixel) {
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  QeGsBaseVectorizer vectorizer;
  const struct {
    QeGePoint2d pixel;
    std::vector<std::uintptr_t> expected;
  } cases[] = {
      {{15, 10}, {1}},         // on line 1
      {{29.5, 35}, {2}},       // the pixel box reaches line 2
      {{55, 55}, {3}},         // on the diagonal
      {{80, 80}, {}},          // nothing
      {{15, 12}, {}},          // two pixels off line 1
  };
  for (const auto& c : cases) {
    std::vector<QeOpaqueId> hits = vectorizer.select(*view, c.pixel);
    std::vector<std::uintptr_t> got;
    for (const QeOpaqueId& id : hits) got.push_back(std::uintptr_t(id.stub()) / 16);
    EXPECT_EQ(got, c.expected) << c.pixel.x << "," << c.pixel.y;
  }
  // A window over two lines names both, in drawing order.
  const QeGePoint2d to(35, 45);
  std::vector<QeOpaqueId> both = vectorizer.select(*view, QeGePoint2d(5, 5), &to);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].stub(), fakeId(1).stub());
  EXPECT_EQ(both[1].stub(), fakeId(2).stub());
}

// A selection node class registered in place of the module's own, and a
// perspective preprocessor class that makes another kind of node.
int g_hostSelectNodesMade = 0;
class HostSelectProc : public QeGiSelectProcImpl {
public:
  HostSelectProc() { ++g_hostSelectNodesMade; }
};
QeRxObjectPtr newHostSelectProc() {
  return QeRxObjectPtr(static_cast<QeGiSelectProc*>(new QeRxObjectImpl<HostSelectProc>()), kQeAdoptRef);
}

// A pick makes its selection node through its class: the class in place of
// the module's serves it.
TEST_F(NodeCacheTest, APickMakesItsSelectionNodeThroughItsClass) {
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  QeGsBaseVectorizer vectorizer;
  QeRxClass* select = qegiClassAt(kQeGiClassSelectProc);
  ASSERT_NE(select, nullptr);
  const QeRxPseudoConstructor own = select->constructorFunction();
  select->setConstructorFunction(&newHostSelectProc);
  g_hostSelectNodesMade = 0;
  const std::vector<QeOpaqueId> hits = vectorizer.select(*view, QeGePoint2d(15, 10));
  select->setConstructorFunction(own);
  EXPECT_EQ(g_hostSelectNodesMade, 1);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].stub(), fakeId(1).stub());
}

// A vectorizer that counts how often it resolves the traits.
class ResolvingVectorizer : public QeGsBaseVectorizer {
public:
  void affectTraits(const QeGiSubEntityTraitsData* parent, QeGiSubEntityTraitsData& traits) override {
    ++resolved;
    QeGsBaseVectorizer::affectTraits(parent, traits);
  }
  int resolved = 0;
};

// The selection markers turn the marked flag as the current marker enters
// them, the traits resolving again when it turns; a device that draws
// thickness has them followed only as markers are set.
TEST_F(NodeCacheTest, SelectionMarkersMarkTheCurrentMarker) {
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  const std::uint32_t thickness = QeGsBaseVectorizeDevice::kThickness;
  const struct {
    const char* what;
    std::int32_t before;  // set before the markers are given
    std::set<std::int32_t> markers;
    std::int32_t marker;
    std::uint32_t deviceFlags;
    bool markedOnSet, markedOnQuery;
  } cases[] = {
      {"no markers", 0, {}, 5, 0, false, false},
      {"in the set", 0, {5, 7}, 7, 0, true, true},
      {"not in the set", 0, {5, 7}, 6, 0, false, false},
      {"same marker twice", 5, {5}, 5, 0, false, true},
      {"same marker, device drawing thickness", 5, {5}, 5, thickness, false, false},
      {"new marker, device drawing thickness", 0, {5}, 5, thickness, true, true},
  };
  const std::uint32_t saved = device.deviceFlags();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    device.setDeviceFlags(saved | c.deviceFlags);
    ResolvingVectorizer vectorizer;
    vectorizer.setView(view);
    vectorizer.effectiveTraits();
    vectorizer.resolved = 0;
    vectorizer.setSelectionMarker(c.before);
    vectorizer.setSelectionMarkers(c.markers);
    EXPECT_EQ(vectorizer.selectionMarkers(), c.markers);
    vectorizer.setSelectionMarker(c.marker);
    EXPECT_EQ(vectorizer.currentSelectionMarker(), c.marker);
    EXPECT_EQ((vectorizer.flags() & QeGsBaseVectorizer::kMarkerSelected) != 0, c.markedOnSet);
    vectorizer.effectiveTraits();
    EXPECT_EQ((vectorizer.flags() & QeGsBaseVectorizer::kMarkerSelected) != 0, c.markedOnQuery);
    EXPECT_EQ(vectorizer.resolved, c.markedOnQuery ? 1 : 0);
  }
  device.setDeviceFlags(saved);
  // A marker still in the set changes nothing; one that leaves it clears
  // the flag and the traits are worked out again.
  ResolvingVectorizer vectorizer;
  vectorizer.setView(view);
  vectorizer.setSelectionMarkers({5, 7});
  vectorizer.setSelectionMarker(5);
  vectorizer.effectiveTraits();
  vectorizer.resolved = 0;
  vectorizer.setSelectionMarker(7);
  EXPECT_NE(vectorizer.flags() & QeGsBaseVectorizer::kMarkerSelected, 0u);
  vectorizer.effectiveTraits();
  EXPECT_EQ(vectorizer.resolved, 0);
  vectorizer.setSelectionMarker(6);
  EXPECT_EQ(vectorizer.flags() & QeGsBaseVectorizer::kMarkerSelected, 0u);
  vectorizer.effectiveTraits();
  EXPECT_EQ(vectorizer.resolved, 1);
}

// A host's transform and perspective preprocessor, counted as made.
int g_hostNodesMade = 0;
class HostXform : public QeGiXformImpl {
public:
  HostXform() { ++g_hostNodesMade; }
};
class HostPerspective : public QeGiPerspectivePreprocessorImpl {
public:
  HostPerspective() { ++g_hostNodesMade; }
};
QeRxObjectPtr newHostXform() {
  return QeRxObjectPtr(static_cast<QeGiXform*>(new QeRxObjectImpl<HostXform>()), kQeAdoptRef);
}
QeRxObjectPtr newHostPerspective() {
  return QeRxObjectPtr(static_cast<QeGiPerspectivePreprocessor*>(new QeRxObjectImpl<HostPerspective>()), kQeAdoptRef);
}
QeRxObjectPtr newHostSelectProcCounted() {
  ++g_hostNodesMade;
  return newHostSelectProc();
}

// Gives a class back the creation function it had, however the test ends.
struct OwnConstructorBack {
  explicit OwnConstructorBack(QeRxClass* cls) : cls(cls), own(cls->constructorFunction()) {}
  ~OwnConstructorBack() { cls->setConstructorFunction(own); }
  QeRxClass* cls;
  QeRxPseudoConstructor own;
};

// Each node of a perspective pick's chain is made through its class: a
// class in place of the module's serves the pick, which finds what it
// found before; a class that makes another kind of node fails the pick.
TEST_F(NodeCacheTest, APerspectivePickMakesEachNodeOfItsChainThroughItsClass) {
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  view->setView(QeGePoint3d(50, 50, 100), QeGePoint3d(50, 50, 0), QeGeVector3d::kYAxis, 100, 100,
                QeGsView::kPerspective);
  QeGsBaseVectorizer vectorizer;
  const QeGePoint2d to(100, 100);
  const auto names = [](const std::vector<QeOpaqueId>& ids) {
    std::vector<std::uintptr_t> out;
    for (const QeOpaqueId& id : ids) out.push_back(std::uintptr_t(id.stub()) / 16);
    return out;
  };
  const std::vector<std::uintptr_t> found = names(vectorizer.select(*view, QeGePoint2d(0, 0), &to));
  ASSERT_FALSE(found.empty());
  const struct {
    const char* what;
    int index;
    QeRxPseudoConstructor host;
    QeRxPseudoConstructor wrongKind;
  } classes[] = {
      {"selection node", kQeGiClassSelectProc, &newHostSelectProcCounted, &newHostXform},
      {"transform", kQeGiClassXform, &newHostXform, &newHostPerspective},
      {"perspective preprocessor", kQeGiClassPerspectivePreprocessor, &newHostPerspective, &newHostXform},
  };
  for (const auto& c : classes) {
    QeRxClass* cls = qegiClassAt(c.index);
    ASSERT_NE(cls, nullptr) << c.what;
    const OwnConstructorBack restore(cls);
    cls->setConstructorFunction(c.host);
    g_hostNodesMade = 0;
    EXPECT_EQ(names(vectorizer.select(*view, QeGePoint2d(0, 0), &to)), found) << c.what;
    EXPECT_EQ(g_hostNodesMade, 1) << c.what;
    cls->setConstructorFunction(c.wrongKind);
    EXPECT_EQ(raisedCode([&] { vectorizer.select(*view, QeGePoint2d(0, 0), &to); }), eQeNotThatKindOfClass) << c.what;
  }
}

// An extents accumulator of a host: what it measured reaches out to
// (500, 500, 0) as well.
int g_hostAccumsMade = 0;
class HostExtAccum : public QeGsExtAccum {
public:
  HostExtAccum() { ++g_hostAccumsMade; }
  bool getExtents(QeGeExtents3d& extents) const override {
    if (!QeGsExtAccum::getExtents(extents)) return false;
    extents.addPoint(QeGePoint3d(500, 500, 0));
    return true;
  }
};
QeRxObjectPtr newHostExtAccum() {
  return QeRxObjectPtr(static_cast<QeRxObject*>(new QeRxObjectImpl<HostExtAccum>()), kQeAdoptRef);
}
QeRxObjectPtr newPlainExtAccum() { return qegiClassAt(kQeGiClassExtAccum)->newInstance(); }

// The node and view extents of an update are measured by accumulators
// made through their class, once for the vectorizer: a class in place of
// the module's serves both; one that makes another kind fails the update.
TEST_F(NodeCacheTest, AnUpdateMeasuresWithAccumulatorsMadeThroughTheirClass) {
  QeRxClass* cls = qegsModuleClass(u"QeGsExtAccum");
  ASSERT_NE(cls, nullptr);
  const OwnConstructorBack restore(cls);
  cls->setConstructorFunction(&newHostExtAccum);
  g_hostAccumsMade = 0;
  QeGsBaseVectorizer hosted;
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  hosted.update(*view);
  hosted.update(*view);
  EXPECT_EQ(g_hostAccumsMade, 2);
  // The node's recording was measured by the host's accumulator, and so
  // were the view's extents.
  auto* line = static_cast<QeGsEntityNode*>(model.findNode(fakeId(1)));
  ASSERT_NE(line, nullptr);
  const QeGsEntityNode::Cached* recording = line->metafileFor(view->viewIndex());
  ASSERT_NE(recording, nullptr);
  EXPECT_TRUE(recording->extents.maxPoint().isEqualTo(QeGePoint3d(500, 500, 0)));
  QeGeExtents3d extents;
  view->storedExtents(extents);
  EXPECT_TRUE(extents.maxPoint().isEqualTo(QeGePoint3d(500, 500, 0)));
  EXPECT_LT(extents.minPoint().x, 500.0);

  cls->setConstructorFunction(&newPlainExtAccum);
  QeGsBaseVectorizer wrongKind;
  EXPECT_EQ(raisedCode([&] { wrongKind.update(*view); }), eQeNotThatKindOfClass);
}

// Without the graphics-system module no class makes the view's accumulator: the
// update fails with eQeNotInitializedYet, the view measured as nothing.
TEST(ExtentsAccumulatorTest, AnUpdateWithoutItsClassFailsAndLeavesNoExtents) {
  ASSERT_EQ(qegsCurrentModule(), nullptr);
  const GiModuleHold gi;
  QeGsBaseVectorizer vectorizer;
  QeGsVectorizeView view;
  view.accumulateExtents(QeGeExtents3d(QeGePoint3d(0, 0, 0), QeGePoint3d(10, 10, 0)), false);
  EXPECT_EQ(raisedCode([&] { vectorizer.update(view); }), eQeNotInitializedYet);
  QeGeExtents3d extents;
  view.storedExtents(extents);
  EXPECT_FALSE(extents.isValidExtents());
}

// The top entity of each path or descriptor the selection node reports.
struct Reported : QeGiSelectReactor {
  std::uint32_t selected(const QeGiPathNode& path, const QeGiViewport&) override {
    if (!path.persistentDrawableId().isNull()) names.push_back(std::uintptr_t(path.persistentDrawableId().stub()) / 16);
    return 0;
  }
  void selectedByDescriptor(QeGiDrawableDesc& desc) override {
    if (!desc.persistentId.isNull()) names.push_back(std::uintptr_t(desc.persistentId.stub()) / 16);
  }
  std::vector<std::uintptr_t> names;
};

// Names what it is told of and answers each report as set.
struct Answering : Reported {
  std::uint32_t selected(const QeGiPathNode& path, const QeGiViewport& viewport) override {
    Reported::selected(path, viewport);
    return answer;
  }
  std::uint32_t answer = 0;
};

// The class "QeGsViewImpl" makes a view that is its own vectorizer: it
// lends itself, names its redirector's linetyper and, without a context of
// its own, answers its vectorizer's without keeping it.
TEST_F(NodeCacheTest, AViewMadeByItsClassIsItsOwnVectorizer) {
  QeRxClass* cls = qegsModuleClass(u"QeGsViewImpl");
  ASSERT_NE(cls, nullptr);
  QeRxObjectPtr made = cls->newInstance();
  auto* view = dynamic_cast<QeGsBaseViewVectorizer*>(made.get());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(made->referenceCount(), 1);
  EXPECT_EQ(made->classDescriptor(), cls);
  EXPECT_EQ(view->getVectorizer(true), static_cast<QeGsBaseVectorizer*>(view));
  ASSERT_NE(view->linetypeRedirector(), nullptr);
  EXPECT_NE(view->linetyper(), nullptr);
  EXPECT_EQ(view->linetyper(), view->linetypeRedirector()->currentLinetyper());
  EXPECT_EQ(view->userGiContext(), view->giContext());
  EXPECT_EQ(view->QeGsViewImpl::userGiContext(), nullptr);
}

// A device that asks for it is refreshed before a view that is not valid
// selects, and before an extents pass while it has something to draw.
TEST_F(NodeCacheTest, ADeviceAskingForItIsRefreshedBeforeASelectionOrAnExtentsPass) {
  struct Refreshing : Device {
    bool needsRefresh() const override { return asks; }
    void update() override {
      ++refreshes;
      Device::update();
    }
    bool asks = false;
    int refreshes = 0;
  } refreshing;
  QeGsVectorizeView* view = refreshing.newViewOf(&model, space);
  Reported reactor;
  const QeGePoint2d pixel(15, 10);
  view->invalidate();
  view->selectWithPoints(&pixel, 1, reactor, QeGiSelectProc::kCrossing);
  EXPECT_EQ(refreshing.refreshes, 0);
  refreshing.asks = true;
  view->selectWithPoints(&pixel, 1, reactor, QeGiSelectProc::kCrossing);
  EXPECT_EQ(refreshing.refreshes, 1);
  // Drawn by the refresh: valid, no refresh again.
  ASSERT_TRUE(view->isValid());
  view->selectWithPoints(&pixel, 1, reactor, QeGiSelectProc::kCrossing);
  EXPECT_EQ(refreshing.refreshes, 1);
  QeGeExtents3d extents;
  view->collectExtents(extents);
  EXPECT_EQ(refreshing.refreshes, 1);
  refreshing.setDeviceFlags(refreshing.deviceFlags() | QeGsBaseVectorizeDevice::kInvalidDevice);
  view->collectExtents(extents);
  EXPECT_EQ(refreshing.refreshes, 2);
  EXPECT_EQ(reactor.names, (std::vector<std::uintptr_t>{1, 1, 1}));
}

// What no recording answers for is drawn straight into the selection node,
// which reads from the vectorizer what is drawn, nested drawables included:
// a drawable without a model, and an entity drawn afresh (an infinite line),
// are named by the nested drawable at the pixel, and nothing is recorded for
// the pick.
TEST_F(NodeCacheTest, APickDrawsWhatNoRecordingAnswersForIntoItsSelectionNode) {
  Line nested(fakeId(8), {{10, 70, 0}, {30, 70, 0}});
  Line loose(QeOpaqueId(), {{10, 75, 0}, {10, 75, 0}});
  loose.probe = [&](QeGiWorldDraw* draw) { draw->geometry().draw(&nested); };
  Line nestedInRay(fakeId(9), {{60, 20, 0}, {60, 30, 0}});
  Line& ray = source.add(5, {{70, 0, 0}, {70, 1, 0}});
  ray.infinite = true;
  ray.probe = [&](QeGiWorldDraw* draw) { draw->geometry().draw(&nestedInRay); };
  source.containers[space.stub()].push_back(fakeId(5));
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  view->add(&loose, nullptr);
  ASSERT_TRUE(view->update());
  QeGsBaseVectorizer vectorizer;
  const struct {
    QeGePoint2d pixel;
    std::vector<std::uintptr_t> expected;
  } cases[] = {
      {{20, 70}, {8}},  // the loose drawable's nested line
      {{60, 25}, {9}},  // the infinite line's nested one
      {{70, 50}, {5}},  // the infinite line itself
      {{15, 10}, {1}},  // a recording still answers for its entity
  };
  for (const auto& c : cases) {
    const std::size_t recordings = vectorizer.recordings();
    const int looseDraws = loose.draws;
    Reported reported;
    vectorizer.select(*view, &c.pixel, 1, QeGiSelectProc::kCrossing, reported);
    EXPECT_EQ(reported.names, c.expected) << c.pixel.x << "," << c.pixel.y;
    EXPECT_EQ(vectorizer.recordings(), recordings) << c.pixel.x << "," << c.pixel.y;
    EXPECT_EQ(loose.draws, looseDraws + 1);
  }
  // In perspective the drawables drawn go through the preprocessor first.
  view->setView(QeGePoint3d(50, 50, 100), QeGePoint3d(50, 50, 0), QeGeVector3d::kYAxis, 100, 100,
                QeGsView::kPerspective);
  ASSERT_TRUE(view->update());
  QeGePoint3d shown(20, 70, 0);
  shown.transformBy(view->worldToDeviceMatrix());
  const QeGePoint2d pixel(std::floor(shown.x), std::floor(shown.y));
  Reported reported;
  vectorizer.select(*view, &pixel, 1, QeGiSelectProc::kCrossing, reported);
  EXPECT_EQ(reported.names, std::vector<std::uintptr_t>{8});
}

// While a pick draws a drawable, the drawable stops once the reactor
// settles its selection; the context that says stop is not asked.
TEST_F(NodeCacheTest, ADrawableWhosePickIsSettledIsToldToStop) {
  std::vector<bool> stopAfter;
  Line loose(QeOpaqueId(), {{10, 70, 0}, {30, 70, 0}});
  loose.probe = [&](QeGiWorldDraw* draw) {
    const QeGePoint3d first[2] = {{10, 70, 0}, {30, 70, 0}};
    draw->geometry().polyline(2, first, nullptr, -1);
    stopAfter.push_back(draw->regenAbort());
  };
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  view->add(&loose, nullptr);
  ASSERT_TRUE(view->update());
  QeGsBaseVectorizer vectorizer;
  const struct {
    QeGePoint2d pixel;
    std::uint32_t answer;
    bool stops;
  } cases[] = {{{20, 70}, QeGiSelectReactor::kSettle, true},
               {{20, 70}, 0, false},
               {{20, 50}, QeGiSelectReactor::kSettle, false}};
  for (const auto& c : cases) {
    stopAfter.clear();
    Answering reactor;
    reactor.answer = c.answer;
    vectorizer.select(*view, &c.pixel, 1, QeGiSelectProc::kCrossing, reactor);
    EXPECT_EQ(stopAfter, std::vector<bool>{c.stops}) << c.answer << " " << c.pixel.y;
  }
}

TEST_F(NodeCacheTest, APickTestsOnlyWhatTheSpatialIndexFindsNearIt) {
  // A 20 x 20 grid of short lines, one in each 5-pixel cell.
  std::vector<QeOpaqueId>& list = source.containers[space.stub()];
  list.clear();
  for (std::uintptr_t i = 0; i < 400; ++i) {
    const double x = 1.0 + 5.0 * double(i % 20), y = 1.0 + 5.0 * double(i / 20);
    source.add(1000 + i, {{x, y, 0}, {x + 2, y, 0}});
    list.push_back(fakeId(1000 + i));
  }
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  QeGsBaseVectorizer vectorizer;
  std::vector<QeOpaqueId> hits = vectorizer.select(*view, QeGePoint2d(52, 50.5));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].stub(), fakeId(1000 + 210).stub());
  const std::size_t tested = vectorizer.selectionTests();
  EXPECT_LT(tested, 10u);
  // A line moved under the pixel is found once the model hears of it.
  source.lines[fakeId(1000).stub()]->points = {{51, 52, 0}, {53, 52, 0}};
  model.onModified(fakeId(1000));
  hits = vectorizer.select(*view, QeGePoint2d(52, 51.5));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].stub(), fakeId(1000).stub());
  EXPECT_LT(vectorizer.selectionTests() - tested, 10u);
}

TEST_F(NodeCacheTest, ThePickModesOfTheSelectionNode) {
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  QeGsBaseVectorizer vectorizer;
  const struct {
    std::vector<QeGePoint2d> points;
    std::int32_t mode;
    std::vector<std::uintptr_t> expected;
  } cases[] = {
      // A window takes what lies inside whole: line 1, not line 2 it cuts.
      {{{5, 5}, {35, 35}}, QeGiSelectProc::kWindow, {1}},
      {{{5, 5}, {35, 35}}, QeGiSelectProc::kCrossing, {1, 2}},
      // A fence across lines 2 and 3.
      {{{25, 35}, {58, 56}}, QeGiSelectProc::kFence, {3, 2}},
  };
  for (const auto& c : cases) {
    Reported reported;
    vectorizer.select(*view, c.points.data(), static_cast<int>(c.points.size()), c.mode, reported);
    EXPECT_EQ(reported.names, c.expected) << c.mode;
  }
  // Paths are reported only when the node hears the selection end.
  view->setMode(QeGsViewImpl::kWireframe);
  Reported paths;
  const QeGePoint2d pixel(15, 10);
  vectorizer.select(*view, &pixel, 1, QeGiSelectProc::kPaths, paths);
  EXPECT_EQ(paths.names, std::vector<std::uintptr_t>{1});
  EXPECT_EQ(raisedCode([&] { vectorizer.select(*view, nullptr, 0, QeGiSelectProc::kCrossing, paths); }),
            eQeInvalidInput);
}

TEST_F(NodeCacheTest, APerspectiveViewPicksWhereItShowsWhatLiesBehindTheTarget) {
  // Line 4 stands 50 units behind the target: in perspective it shows
  // nearer the centre than its plan position.
  source.add(4, {{85, 40, -50}, {85, 60, -50}});
  source.containers[space.stub()].push_back(fakeId(4));
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  view->setView(QeGePoint3d(50, 50, 10), QeGePoint3d(50, 50, 0), QeGeVector3d::kYAxis, 100, 100,
                QeGsView::kPerspective);
  ASSERT_TRUE(view->isPerspective());
  QeGePoint3d shown(85, 50, -50), near(15, 10, 0);
  shown.transformBy(view->worldToDeviceMatrix());
  near.transformBy(view->worldToDeviceMatrix());
  ASSERT_LT(shown.x, 82.0);
  QeGsBaseVectorizer vectorizer;
  const struct {
    QeGePoint2d pixel;
    std::vector<std::uintptr_t> expected;
  } cases[] = {{{std::floor(shown.x), std::floor(shown.y)}, {4}},
               {{85, std::floor(shown.y)}, {}},
               // On the target's plane nothing moves.
               {{std::floor(near.x), std::floor(near.y)}, {1}}};
  for (const auto& c : cases) {
    Reported reported;
    vectorizer.select(*view, &c.pixel, 1, QeGiSelectProc::kCrossing, reported);
    EXPECT_EQ(reported.names, c.expected) << c.pixel.x << "," << c.pixel.y;
  }
}

// An infinite line's node measures what the view shows of it where the
// view draws its graphics as such (wireframe, hidden lines, shaded), and
// nothing where it draws boxes.
TEST_F(NodeCacheTest, InfiniteLinesAreKeptBesideTheMetafileAndMeasureWhatTheViewShows) {
  source.add(4, {{70, 0, 0}, {70, 1, 0}}).infinite = true;
  source.containers[space.stub()].push_back(fakeId(4));
  const struct {
    int mode;
    QeGePoint3d min, max;
  } cases[] = {
      {QeGsViewImpl::k2DOptimized, {10, 0, 0}, {70, 100, 0}},
      {QeGsViewImpl::kHiddenLine, {10, 0, 0}, {70, 100, 0}},
      {QeGsViewImpl::kBoundingBox, {10, 10, 0}, {60, 60, 0}},
  };
  for (const auto& c : cases) {
    QeGsVectorizeView* view = device.newViewOf(&model, space);
    view->setMode(c.mode);
    view->update();
    QeGeExtents3d extents;
    view->storedExtents(extents);
    EXPECT_TRUE(extents.minPoint().isEqualTo(c.min)) << c.mode;
    EXPECT_TRUE(extents.maxPoint().isEqualTo(c.max)) << c.mode;
    const auto* node = static_cast<const QeGsEntityNode*>(model.findNode(fakeId(4)));
    ASSERT_NE(node, nullptr);
    const QeGsEntityNode::Cached* kept = node->metafileFor(view->viewIndex(), view->regenType());
    ASSERT_NE(kept, nullptr) << c.mode;
    EXPECT_EQ(kept->extents.isValidExtents(), c.max.x == 70) << c.mode;
    if (c.mode != QeGsViewImpl::k2DOptimized) continue;
    const std::vector<std::string>& drawn = device.drawn[view->viewIndex()];
    // The device gets the part the view shows.
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn[3], "4 70,0 70,100");
    // Picked far from its two points.
    QeGsBaseVectorizer vectorizer;
    const std::vector<QeOpaqueId> hits = vectorizer.select(*view, QeGePoint2d(69.5, 95));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].stub(), fakeId(4).stub());
  }
}

// A node keeps what its drawable draws on a layer that is off: the view
// shows none of it and a pick finds none of it, the extents count it, and
// once the layer is on it shows without the drawable being drawn again.
TEST_F(NodeCacheTest, WhatANodeDrewOnALayerThatIsOffShowsOnceTheLayerIsOn) {
  device.layers.perViewport[layerA.stub()] = false;
  device.layers.off = {layerA.stub()};
  source.add(5, {{90, 90, 0}, {95, 95, 0}}, layerA);
  source.containers[space.stub()].push_back(fakeId(5));
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  device.update();
  EXPECT_EQ(device.drawn[view->viewIndex()], (std::vector<std::string>{"3 50,50 60,60", "1 10,10 20,10"}));
  QeGeExtents3d extents;
  view->storedExtents(extents);
  EXPECT_TRUE(extents.maxPoint().isEqualTo(QeGePoint3d(95, 95, 0)));
  Reported reactor;
  const QeGePoint2d onTwo(30, 35);
  view->selectWithPoints(&onTwo, 1, reactor, QeGiSelectProc::kCrossing);
  EXPECT_EQ(reactor.names, std::vector<std::uintptr_t>{});

  device.layers.off.clear();
  model.onModified(layerA);
  view->invalidate();
  device.update();
  EXPECT_EQ(device.drawn[view->viewIndex()],
            (std::vector<std::string>{"3 50,50 60,60", "1 10,10 20,10", "2 30,30 30,40", "5 90,90 95,95"}));
  EXPECT_EQ(source.lines[fakeId(2).stub()]->draws, 1);
  EXPECT_EQ(source.lines[fakeId(5).stub()]->draws, 1);
  view->selectWithPoints(&onTwo, 1, reactor, QeGiSelectProc::kCrossing);
  EXPECT_EQ(reactor.names, std::vector<std::uintptr_t>{2});

  // Measuring the view's extents draws each drawable again, those on a
  // layer that is off included.
  device.layers.off = {layerA.stub()};
  model.onModified(layerA);
  Device::Reporting measuring(device.errors, device.layers);
  QeGeExtents3d eye;
  ASSERT_TRUE(measuring.computeViewExtents(*view, eye));
  view->storedExtents(extents);
  EXPECT_TRUE(extents.maxPoint().isEqualTo(QeGePoint3d(95, 95, 0)));
  EXPECT_EQ(source.lines[fakeId(5).stub()]->draws, 2);
}

// An infinite line drawn per viewport, after asking whether its viewport
// shows a layer.
class AskingXline : public QeGiDrawable {
public:
  AskingXline(QeOpaqueId id, QeOpaqueId layer) : id(id), layer(layer) {}
  QeOpaqueId drawableId() const override { return id; }
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits*) const override { return kDrawableIsAnEntity; }
  bool drawWorldImpl(QeGiWorldDraw*) const override { return false; }
  void drawViewportImpl(QeGiViewportDraw* draw) const override {
    answers.push_back(draw->viewport().isLayerVisible(layer));
    draw->geometry().xline(QeGePoint3d(70, 0, 0), QeGePoint3d(70, 1, 0));
  }
  QeOpaqueId id, layer;
  mutable std::vector<bool> answers;
};

// Takes a container's extents from its entities where asked; notes the
// flags and the number of frozen layers each drawable it draws meets.
class FromEntities : public QeGsBaseVectorizer {
public:
  bool vectorizerQuery3() const override { return fromEntities; }
  std::uint32_t setAttributesOf(const QeGiDrawable* drawable) override {
    met.push_back({flags(), view()->frozenLayers().size()});
    return QeGsBaseVectorizer::setAttributesOf(drawable);
  }
  // The modelling matrix it gives, and those it is given back.
  void vectorizerQuery4(QeGeMatrix3d& modelling) override { modelling = QeGeMatrix3d::translation({1, 2, 3}); }
  void vectorizerHook10(const QeGeMatrix3d& saved) override { givenBack.push_back(saved); }
  std::vector<QeGeMatrix3d> givenBack;
  bool fromEntities = true;
  struct Met {
    std::uint32_t flags;
    std::size_t frozen;
  };
  std::vector<Met> met;
};

// An update that does not regenerate measures each drawable by drawing it
// (an infinite line then measures nothing), unless a derived vectorizer
// takes an out-of-date container's extents from its entities: what they
// keep, and what the view shows of an infinite line, replayed or, where
// its recording left a frozen layer out, drawn again with no layer frozen.
TEST_F(NodeCacheTest, AnUpdateThatDoesNotRegenerateMeasuresTheViewAgain) {
  const struct {
    const char* what;
    bool fromEntities;
    bool outOfDate;
    bool freezes;
    bool xlineDrawn;
    bool linesDrawn;
    QeGePoint3d min, max;
    int mode = QeGsViewImpl::k2DOptimized;
  } cases[] = {
      {"drawn", false, true, false, false, true, {10, 10, 0}, {60, 60, 0}},
      {"drawn, the measure current", true, false, false, false, true, {10, 10, 0}, {60, 60, 0}},
      {"from the entities, the line replayed", true, true, false, false, false, {10, 0, 0}, {70, 100, 0}},
      {"from the entities, the line drawn again", true, true, true, true, false, {10, 0, 0}, {70, 100, 0}},
      // A view that draws boxes measures no infinite line.
      {"from the entities in boxes, the line replayed", true, true, false, false, false, {10, 10, 0}, {60, 60, 0},
       QeGsViewImpl::kBoundingBox},
  };
  for (const auto& c : cases) {
    Source own;
    own.add(1, {{10, 10, 0}, {20, 10, 0}});
    own.add(2, {{30, 30, 0}, {30, 40, 0}}, layerA);
    own.add(3, {{50, 50, 0}, {60, 60, 0}});
    auto xline = std::make_unique<AskingXline>(fakeId(4), layerA);
    AskingXline& asking = *xline;
    own.others[fakeId(4).stub()] = std::move(xline);
    own.containers[space.stub()] = {fakeId(3), fakeId(1), fakeId(4), fakeId(2)};
    QeGsBaseModel drawing(&own);
    QeGsVectorizeView* view = device.newViewOf(&drawing, space);
    if (c.freezes) view->setFrozenLayers({layerA});
    view->setMode(c.mode);
    device.update();
    auto* container = QeGsContainerNode::cast(drawing.findNode(space));
    ASSERT_NE(container, nullptr);
    const std::uint32_t asked = container->measure(view->viewIndex()).awareness;
    EXPECT_TRUE(asked & QeGiBaseVectorizerImpl::kInfiniteLines) << c.what;
    EXPECT_EQ((asked & QeGiBaseVectorizerImpl::kLayerInvisible) != 0, c.freezes) << c.what;
    const std::size_t answers = asking.answers.size();
    // The entity list changed: the container's measure is out of date.
    if (c.outOfDate) drawing.onModified(space);
    FromEntities vectorizer;
    vectorizer.fromEntities = c.fromEntities;
    vectorizer.update(*view, false);

    QeGeExtents3d extents;
    view->storedExtents(extents);
    EXPECT_TRUE(extents.minPoint().isEqualTo(c.min)) << c.what;
    EXPECT_TRUE(extents.maxPoint().isEqualTo(c.max)) << c.what;
    EXPECT_EQ(own.lines[fakeId(1).stub()]->draws, c.linesDrawn ? 2 : 1) << c.what;
    ASSERT_EQ(asking.answers.size(), answers + (c.xlineDrawn || c.linesDrawn ? 1 : 0)) << c.what;
    if (c.xlineDrawn) {
      // Drawn with the node's flags, as the container's extents are taken
      // from its entities, and no layer frozen.
      EXPECT_TRUE(asking.answers.back()) << c.what;
      ASSERT_EQ(vectorizer.met.size(), 1u) << c.what;
      EXPECT_EQ(vectorizer.met[0].flags & 0x80204u, 0x80204u) << c.what;
      EXPECT_EQ(vectorizer.met[0].frozen, 0u) << c.what;
    }
    for (const FromEntities::Met& met : vectorizer.met) {
      if (c.linesDrawn) {
        EXPECT_EQ(met.flags & 0x80200u, 0u) << c.what;
      }
    }
    EXPECT_EQ(vectorizer.flags() & 0x80204u, 0u) << c.what;
    // The infinite line is measured again with the modelling matrix kept.
    ASSERT_EQ(vectorizer.givenBack.size(), c.linesDrawn ? 0u : 1u) << c.what;
    if (!c.linesDrawn) {
      EXPECT_TRUE(vectorizer.givenBack[0].isEqualTo(QeGeMatrix3d::translation({1, 2, 3}))) << c.what;
    }
    EXPECT_EQ(view->frozenLayers().size(), c.freezes ? 1u : 0u) << c.what;
    view->eraseAll();
  }
}

// Draws through a vectorizer beside it and through an output geometry of
// its own.
class WithOutputs : public FromEntities {
public:
  struct Counted : QeGiEmptyGeometry {
    void polylineProc(std::int32_t, const QeGePoint3d*, const QeGeVector3d*, const QeGeVector3d*,
                      std::int32_t) override {
      ++polylines;
    }
    int polylines = 0;
  };
  QeGiConveyorOutput* secondaryOutput() override { return &beside; }
  QeGiConveyorOutput& outputGeometry() override { return own; }
  // A short line through each.
  void drawThroughBoth() {
    const QeGePoint3d far[2] = {{300, 300, 0}, {301, 301, 0}};
    beside.destGeometry().polylineProc(2, far, nullptr, nullptr, -1);
    const QeGePoint3d below[2] = {{-5, -5, 0}, {-4, -4, 0}};
    own.destGeometry().polylineProc(2, below, nullptr, nullptr, -1);
  }
  QeGiConveyorEntryPoint beside, own;
  Counted besideLeadsTo, ownLeadsTo;
};

// A container's extents taken again from its entities count what a derived
// vectorizer draws meanwhile through the vectorizer beside it, and, where
// entities hang on the view, through its own output geometry; both lead
// where they led afterwards.
TEST_F(NodeCacheTest, WhatADerivedVectorizerDrawsBesideCountsInAContainersExtents) {
  const struct {
    bool xline;
    QeGePoint3d min;
    int ownDrawn;
  } cases[] = {{false, {10, 10, 0}, 1}, {true, {-5, -5, 0}, 0}};
  for (const auto& c : cases) {
    Source own;
    own.add(1, {{10, 10, 0}, {20, 10, 0}});
    own.add(3, {{50, 50, 0}, {60, 60, 0}});
    own.containers[space.stub()] = {fakeId(3), fakeId(1)};
    if (c.xline) {
      own.others[fakeId(4).stub()] = std::make_unique<AskingXline>(fakeId(4), layerA);
      own.containers[space.stub()].push_back(fakeId(4));
    }
    QeGsBaseModel drawing(&own);
    QeGsVectorizeView* view = device.newViewOf(&drawing, space);
    device.update();
    // An entity that has drawn nothing yet: it is drawn as the container
    // is measured.
    own.add(5, {{40, 40, 0}, {41, 41, 0}}).probe = [](QeGiWorldDraw* draw) {
      if (auto* vectorizer = dynamic_cast<WithOutputs*>(draw)) vectorizer->drawThroughBoth();
    };
    own.containers[space.stub()].push_back(fakeId(5));
    drawing.onModified(space);
    WithOutputs vectorizer;
    vectorizer.beside.setDestGeometry(vectorizer.besideLeadsTo);
    vectorizer.own.setDestGeometry(vectorizer.ownLeadsTo);
    vectorizer.update(*view, false);

    QeGeExtents3d extents;
    view->storedExtents(extents);
    EXPECT_TRUE(extents.minPoint().isEqualTo(c.min)) << c.xline;
    EXPECT_TRUE(extents.maxPoint().isEqualTo(QeGePoint3d(301, 301, 0))) << c.xline;
    EXPECT_EQ(own.lines[fakeId(5).stub()]->draws, 1) << c.xline;
    EXPECT_EQ(vectorizer.besideLeadsTo.polylines, 0) << c.xline;
    EXPECT_EQ(vectorizer.ownLeadsTo.polylines, c.ownDrawn) << c.xline;
    EXPECT_EQ(&vectorizer.beside.destGeometry(), &vectorizer.besideLeadsTo) << c.xline;
    EXPECT_EQ(&vectorizer.own.destGeometry(), &vectorizer.ownLeadsTo) << c.xline;
    view->eraseAll();
  }
}

// A short line at the camera's target.
class AtTarget : public QeGiDrawable {
public:
  explicit AtTarget(QeOpaqueId id) : id(id) {}
  QeOpaqueId drawableId() const override { return id; }
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits*) const override { return kDrawableIsAnEntity; }
  bool drawWorldImpl(QeGiWorldDraw*) const override { return false; }
  void drawViewportImpl(QeGiViewportDraw* draw) const override {
    const QeGePoint3d target = draw->viewport().getCameraTarget();
    const QeGePoint3d line[2] = {target, target + QeGeVector3d(1, 1, 0)};
    draw->geometry().polyline(2, line, nullptr, -1);
  }
  QeOpaqueId id;
};

// The extents of a view are measured from what the models keep only once
// the models let go of what no longer matches the view: an entity drawn at
// the view's target, kept by a container whose extents are taken from its
// entities, counts where the target is now.
TEST_F(NodeCacheTest, TheViewsExtentsAreMeasuredFromWhatStillMatchesTheView) {
  Source own;
  own.add(1, {{10, 10, 0}, {20, 10, 0}});
  own.others[fakeId(2).stub()] = std::make_unique<AtTarget>(fakeId(2));
  own.containers[space.stub()] = {fakeId(1), fakeId(2)};
  QeGsBaseModel drawing(&own);
  QeGsVectorizeView* view = device.newViewOf(&drawing, space);
  device.update();
  view->setView(QeGePoint3d(200, 200, 10), QeGePoint3d(200, 200, 0), QeGeVector3d::kYAxis, 100, 100);
  drawing.onModified(space);
  FromEntities vectorizer;
  QeGeExtents3d eye;
  ASSERT_TRUE(vectorizer.computeViewExtents(*view, eye));
  QeGeExtents3d extents;
  view->storedExtents(extents);
  EXPECT_TRUE(extents.minPoint().isEqualTo(QeGePoint3d(10, 10, 0)));
  EXPECT_TRUE(extents.maxPoint().isEqualTo(QeGePoint3d(201, 201, 0)));
  // The line drawn once, by the update; the entity at the target anew.
  EXPECT_EQ(own.lines[fakeId(1).stub()]->draws, 1);
  view->eraseAll();
}

// Records a piece of its own for each drawable without a model it
// measures, and notes what it is handed back.
class KeepsMeasured : public QeGsBaseVectorizer {
public:
  QeRxObjectPtr recordedGeometry() override {
    if (currentModel()) return QeGsBaseVectorizer::recordedGeometry();
    made.push_back(QeRxObjectPtr(QeGiGeometryMetafile::createObject()));
    return made.back();
  }
  void vectorizerHook2(QeRxObject* argument) override { handed.push_back(argument); }
  std::vector<QeRxObjectPtr> made;
  std::vector<QeRxObject*> handed;
};

// What a derived vectorizer recorded while an update measured a drawable
// without a model waits in the drawable's entry, which takes the extents
// drawn and has the device draw again where the drawable was and where it
// is; the next display hands it back in place of drawing the drawable, and
// lets go of it.
TEST_F(NodeCacheTest, WhatAnUpdateRecordedOfALooseDrawableStandsForItInTheNextDisplay) {
  for (const bool regenerate : {true, false}) {
    Line loose(QeOpaqueId(), {{10, 75, 0}, {20, 75, 0}});
    QeGsVectorizeView* view = device.newViewOf(&model, space);
    view->add(&loose, nullptr);
    device.update();
    const auto entryOf = [&]() -> const QeGsViewDrawableEntry& {
      return *std::find_if(view->drawables().begin(), view->drawables().end(),
                           [&](const QeGsViewDrawableEntry& e) { return e.transient == &loose; });
    };
    loose.points = {{80, 20, 0}, {90, 20, 0}};
    device.invalidations.clear();
    KeepsMeasured vectorizer;
    vectorizer.update(*view, regenerate);
    ASSERT_FALSE(vectorizer.made.empty()) << regenerate;
    const QeRxObjectPtr kept = vectorizer.made.back();
    EXPECT_EQ(entryOf().pendingGeometry.get(), kept.get()) << regenerate;
    EXPECT_TRUE(entryOf().extents.minPoint().isEqualTo(QeGePoint3d(80, 20, 0))) << regenerate;
    EXPECT_TRUE(entryOf().extents.maxPoint().isEqualTo(QeGePoint3d(90, 20, 0))) << regenerate;
    const std::string index = std::to_string(view->viewIndex());
    std::vector<std::string> redrawn = {index + " 9,74,21,76", index + " 79,19,91,21"};
    // Without regenerating, the container is measured by drawing it too,
    // and its entry keeps what was recorded of it.
    if (!regenerate) {
      ASSERT_EQ(vectorizer.made.size(), 2u);
      EXPECT_EQ(view->drawables().front().pendingGeometry.get(), vectorizer.made.front().get());
      redrawn.insert(redrawn.begin(), 2, index + " 9,9,61,61");
    }
    EXPECT_EQ(device.invalidations, redrawn) << regenerate;

    const int draws = loose.draws;
    vectorizer.display(*view);
    EXPECT_EQ(vectorizer.handed, std::vector<QeRxObject*>{kept.get()}) << regenerate;
    EXPECT_EQ(loose.draws, draws) << regenerate;
    EXPECT_TRUE(entryOf().pendingGeometry.isNull()) << regenerate;
    EXPECT_EQ(kept->referenceCount(), 2) << regenerate;  // the test's and the vectorizer's
    // Handed back once: the display after draws the drawable.
    vectorizer.display(*view);
    EXPECT_EQ(vectorizer.handed.size(), 1u) << regenerate;
    EXPECT_EQ(loose.draws, draws + 1) << regenerate;
    view->eraseAll();
  }
}

TEST_F(NodeCacheTest, AFailingDrawableIsReportedAndTheRestIsDrawn) {
  source.lines[fakeId(3).stub()]->fails = true;
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  view->update();
  EXPECT_EQ(device.errors, (std::vector<std::string>{"3"}));
  // What it drew before the error stays; the others follow.
  EXPECT_EQ(device.drawn[view->viewIndex()].size(), 3u);
}

TEST_F(NodeCacheTest, WhatAFailingDrawableLeftPushedDoesNotMoveTheNext) {
  // Line 3 shifts what it draws 5 units right, then fails before it pops.
  source.lines[fakeId(3).stub()]->fails = true;
  source.lines[fakeId(3).stub()]->shifts = true;
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  view->update();
  EXPECT_EQ(device.drawn[view->viewIndex()],
            (std::vector<std::string>{"3 55,50 65,60", "1 10,10 20,10", "2 30,30 30,40"}));
}

TEST_F(NodeCacheTest, ErasingInvalidatesOnlyTheWidenedRectangle) {
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  view->setLineWeightToDcScale(0.1);
  source.lines[fakeId(1).stub()]->lineWeight = 50;
  view->update();
  device.invalidations.clear();
  // Line 1 covers 10..20 x 10; 50 hundredths are 5 pixels: half of them
  // and one more pixel around it.
  model.onErased(fakeId(1));
  EXPECT_EQ(device.invalidations, (std::vector<std::string>{"0 6,6,24,14"}));
  EXPECT_EQ(model.findNode(fakeId(1)), nullptr);
  EXPECT_EQ(source.links[fakeId(1).stub()], nullptr);
  view->update();
  EXPECT_EQ(device.drawn[view->viewIndex()], (std::vector<std::string>{"3 50,50 60,60", "2 30,30 30,40"}));
  // Something never drawn invalidates nothing.
  device.invalidations.clear();
  model.onErased(fakeId(77));
  EXPECT_TRUE(device.invalidations.empty());
}

// A drawable joins a drawn view without marking it; one leaving redraws
// only what it drew: the whole view for an infinite line, nothing when it
// was never drawn.
TEST_F(NodeCacheTest, ErasingADrawableRedrawsWhatItDrewAndAddingOneMarksNothing) {
  source.add(4, {{70, 0, 0}, {70, 1, 0}}).infinite = true;
  source.add(5, {{80, 80, 0}, {90, 90, 0}});
  Line loose(QeOpaqueId(), {{0, 0, 0}, {5, 5, 0}});
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  view->addById(fakeId(1), &model);
  view->add(&loose, nullptr);
  view->addById(fakeId(4), &model);
  ASSERT_TRUE(view->update());
  device.invalidations.clear();
  view->addById(fakeId(5), &model);
  EXPECT_TRUE(device.invalidations.empty());
  EXPECT_EQ(view->viewFlags() & 0x3u, 0u);
  const struct {
    const char* what;
    const QeGiDrawable* drawable;
    std::vector<std::string> marked;
  } cases[] = {
      {"never drawn", source.lines[fakeId(5).stub()].get(), {}},
      {"a line, widened by a pixel", source.lines[fakeId(1).stub()].get(), {"0 9,9,21,11"}},
      {"a loose line, cut to the view", &loose, {"0 0,0,6,6"}},
      {"an infinite line", source.lines[fakeId(4).stub()].get(), {"0 all"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    device.invalidations.clear();
    EXPECT_TRUE(view->erase(c.drawable));
    EXPECT_EQ(device.invalidations, c.marked);
  }
  // The container's entry stays, and so does what it drew.
  ASSERT_EQ(view->drawables().size(), 1u);
  view->update();
  EXPECT_EQ(device.drawn[view->viewIndex()],
            (std::vector<std::string>{"3 50,50 60,60", "1 10,10 20,10", "2 30,30 30,40"}));
}

// What a node keeps asks the view's cached deviation, measured at the
// target and rounded down to a power of two; what is drawn each time asks
// afresh where it draws.
TEST_F(NodeCacheTest, KeptDrawingTakesTheViewsCachedDeviations) {
  std::vector<double> asked;
  const auto probe = [&](QeGiWorldDraw* draw) {
    asked.push_back(draw->deviation(kQeGiMaxDevForCurve, QeGePoint3d(10, 10, 0)));
  };
  source.lines[fakeId(1).stub()]->probe = probe;
  Line loose(QeOpaqueId(), {{0, 0, 0}, {5, 5, 0}});
  loose.probe = probe;
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  // Three pixels a unit: half a pixel is a sixth of a unit.
  view->setViewportPoints(QeGePoint2d(0, 0), QeGePoint2d(300, 300));
  view->add(&loose, nullptr);
  ASSERT_TRUE(view->update());
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_DOUBLE_EQ(asked[0], 0.125);
  EXPECT_DOUBLE_EQ(asked[1], 0.5 / 3.0);
  EXPECT_DOUBLE_EQ(view->deviation(kQeGiMaxDevForCurve, QeGePoint3d(), false), 0.125);
}

TEST_F(NodeCacheTest, HighlightThroughTheModelShowsInItsViews) {
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  view->update();
  QeGsCache* node = source.links[fakeId(3).stub()];
  ASSERT_NE(node, nullptr);
  struct Path : QeGiPathNode {
    const QeGiPathNode* parent() const override { return up; }
    QeOpaqueId persistentDrawableId() const override { return id; }
    const QeGiDrawable* transientDrawable() const override { return nullptr; }
    std::int32_t selectionMarker() const override { return 0; }
    const QeGiPathNode* up = nullptr;
    QeOpaqueId id;
  } owner, entity;
  owner.id = space;
  entity.id = fakeId(3);
  entity.up = &owner;
  device.invalidations.clear();
  node->model()->highlight(entity, true);
  EXPECT_EQ(device.invalidations, (std::vector<std::string>{"0 49,49,61,61"}));
  view->update();
  EXPECT_EQ(device.drawn[view->viewIndex()][0], "3* 50,50 60,60");
  model.highlight(entity, false);
  view->update();
  EXPECT_EQ(device.drawn[view->viewIndex()][0], "3 50,50 60,60");
}

TEST_F(NodeCacheTest, ADrawableWithoutAModelIsDrawnEachTime) {
  Line loose(QeOpaqueId(), {{0, 0, 0}, {100, 100, 0}});
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  view->add(&loose, nullptr);
  view->update();
  EXPECT_EQ(device.drawn[view->viewIndex()].back(), "0 0,0 100,100");
  view->invalidate();
  view->update();
  EXPECT_EQ(loose.draws, 2);
  EXPECT_TRUE(view->erase(&loose));
  EXPECT_FALSE(view->erase(&loose));
}

TEST_F(NodeCacheTest, ViewsAttachToTheModelWhileTheyShowIt) {
  {
    QeGsVectorizeView* view = device.newViewOf(&model, space);
    EXPECT_EQ(model.views().size(), 1u);
    view->addById(fakeId(1), &model);
    ASSERT_EQ(model.views().size(), 1u);
    EXPECT_EQ(model.views()[0].second, 2);
    device.newViewOf(&model, space);
    ASSERT_EQ(model.devices().size(), 1u);
    EXPECT_EQ(model.devices()[0].first, &device);
    EXPECT_EQ(model.devices()[0].second, 3);
    view->eraseAll();
    EXPECT_EQ(model.devices()[0].second, 1);
    static_cast<QeGsViewImpl*>(device.viewAt(1))->eraseAll();
  }
  EXPECT_TRUE(model.views().empty());
  EXPECT_TRUE(model.devices().empty());
}

TEST_F(NodeCacheTest, AMaterialIsReadOncePerModelUntilEverythingIsInvalidated) {
  const QeOpaqueId steel = fakeId(300);
  auto* material = new Material(steel, 40.0);
  source.others[steel.stub()].reset(material);
  source.lines[fakeId(1).stub()]->material = steel;
  source.lines[fakeId(3).stub()]->material = steel;
  QeGsVectorizeView* first = device.newViewOf(&model, space);
  device.newViewOf(&model, space);
  device.update();
  // Two entities in two views: one read.
  EXPECT_EQ(material->reads, 1);
  ASSERT_EQ(model.materialCache().count(), 1);
  QeGsMaterialNode* node = model.materialCache().last();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->traits().opacity, 40.0);
  EXPECT_EQ(source.links[steel.stub()], node);
  EXPECT_EQ(node->viewKeys().size(), 1u);
  // Invalidating one view keeps the traits.
  model.invalidateAll(first->viewIndex());
  device.update();
  EXPECT_EQ(material->reads, 1);
  EXPECT_TRUE(node->isCurrent());
  // Invalidating everything reads the material again, once.
  model.invalidateAll();
  EXPECT_TRUE(node->viewKeys().empty());
  device.update();
  EXPECT_EQ(material->reads, 2);
  EXPECT_EQ(model.materialCache().count(), 1);
}

TEST_F(NodeCacheTest, TheMaterialCacheFindsRedirectedIdsAndKeepsItsShortcut) {
  const QeOpaqueId steel = fakeId(300), alias = fakeId(301), missing = fakeId(302);
  auto* material = new Material(steel, 10.0);
  source.others[steel.stub()].reset(material);
  source.redirects[alias.stub()] = steel;
  QeGsBaseVectorizer vectorizer;
  QeGsMaterialCache& cache = model.materialCache();
  QeGsMaterialNode* node = cache.nodeFor(vectorizer, steel);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(cache.nodeFor(vectorizer, steel), node);
  EXPECT_EQ(cache.nodeFor(vectorizer, alias), node);
  EXPECT_EQ(cache.find(alias), node);
  EXPECT_EQ(material->reads, 1);
  // The vectorizer takes the traits when it holds another material's.
  node->update(vectorizer);
  EXPECT_EQ(vectorizer.materialTraitsId().stub(), steel.stub());
  EXPECT_EQ(vectorizer.materialTraits().opacity, 10.0);
  // What does not open gives nothing and leaves the shortcut.
  EXPECT_EQ(cache.nodeFor(vectorizer, missing), nullptr);
  EXPECT_EQ(cache.last(), node);
  EXPECT_EQ(cache.count(), 1);
  // An erased material leaves the cache.
  model.onErased(steel);
  EXPECT_EQ(cache.count(), 0);
  EXPECT_EQ(cache.last(), nullptr);
}

TEST_F(NodeCacheTest, AVisibleBorderIsDrawnOverTheView) {
  source.containers[fakeId(101).stub()] = {};
  QeGsVectorizeView* empty = device.newViewOf(&model, fakeId(101));
  empty->setViewportBorderProperties(0x00FF8000u, 3);  // blue 255, green 128, red 0
  empty->setViewportBorderVisibility(true);
  empty->update();
  EXPECT_EQ(device.drawn[empty->viewIndex()],
            (std::vector<std::string>{"0 rgb0.128.255 0,0 100,0 100,100 0,100 0,0"}));
  // Its width stood in the lineweight table for the border only.
  EXPECT_TRUE(empty->lineWeightTable().empty());
  EXPECT_TRUE(empty->isValid());
  // A clip region of two contours gives two outlines, after the entities.
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  view->setViewportBorderVisibility(true);
  const std::int32_t counts[2] = {3, 3};
  const QeGePoint2d points[6] = {{0, 0}, {40, 0}, {0, 40}, {60, 60}, {100, 60}, {60, 100}};
  view->setViewportClipRegion(2, counts, points);
  view->update();
  const std::vector<std::string>& drawn = device.drawn[view->viewIndex()];
  ASSERT_EQ(drawn.size(), 5u);
  EXPECT_EQ(drawn[3], "0 rgb0.0.0 0,0 40,0 0,40 0,0");
  EXPECT_EQ(drawn[4], "0 rgb0.0.0 60,60 100,60 60,100 60,60");
}

// A context with a plot-style table: colour 1 plots blue at 0.5 mm with a
// linetype of its own, colour 2 at half screening with solid fill, the
// style named by id 300 in grey; other entries take everything from the
// object.
class PlotStyles : public QeGiContext {
public:
  QeDbDatabase* database() const override { return nullptr; }
  std::int32_t plotStyleType() const override { return type; }
  void plotStyleByIndex(std::int32_t colorIndex, QeGiPlotStyleData& data) const override {
    data = QeGiPlotStyleData();
    if (colorIndex == 1) {
      data.red = data.green = 0;
      data.lineweight = 0.5;
      data.linetype = 2;
    } else if (colorIndex == 2) {
      data.screening = 50;
      data.fillStyle = 64;
    }
  }
  void plotStyleByName(const QeOpaqueId& nameId, QeGiPlotStyleData& data) const override {
    data = QeGiPlotStyleData();
    if (nameId.stub() == fakeId(300).stub()) data.red = data.green = data.blue = 128;
  }
  std::int32_t type = 1;
};

// A view that is not 2D draws faces and edges as its visual style's parts
// say: the face colour mode (the object's, the mono colour, the
// background's), faces hidden by the shading model none, the edge colour
// where the edge modifiers switch it on, and no edges of their own for the
// edge model none. A 2D view draws as the objects say (its fill without
// edges).
TEST_F(NodeCacheTest, AViewDrawsFacesAndEdgesAsItsVisualStyleSays) {
  device.faces = true;
  Line& square = source.add(4, {});
  square.colorIndex = 1;
  square.probe = [](QeGiWorldDraw* draw) {
    const QeGePoint3d corners[] = {{70, 70, 0}, {80, 70, 0}, {80, 80, 0}, {70, 80, 0}};
    const std::int32_t faces[] = {4, 0, 1, 2, 3};
    draw->geometry().shell(4, corners, 5, faces);
  };
  source.containers[space.stub()] = {fakeId(4)};
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  QeGiVisualStyleDataContainer plain;
  plain.setType(QeGiVisualStyle::kShadedWithEdges);
  plain.edgeStylePart().setEdgeModifiers(0);
  // What reached the device: faces as logged, edges by their colour, each
  // run of the same once (the square is filled as two triangles).
  const auto shown = [&] {
    std::vector<std::string> out;
    for (const std::string& line : device.drawn[view->viewIndex()]) {
      std::string kind = line;
      if (line.rfind("face", 0) != 0) {
        const std::size_t rgb = line.find(" rgb");
        kind = rgb == std::string::npos ? "edge" : "edge" + line.substr(rgb, line.find(' ', rgb + 1) - rgb);
      }
      if (out.empty() || out.back() != kind) out.push_back(kind);
    }
    return out;
  };
  // Colour objects over a style of their own: blue and red.
  QeGiVisualStyleDataContainer palette;
  palette.setTrait(QeGiVisualStyleProperties::kFaceMonoColor, QeEntityColor(0xC20000FFu), 1);
  palette.setTrait(QeGiVisualStyleProperties::kEdgeColor, QeEntityColor(0xC2FF0000u), 1);
  QeGiTraitColor blue(&palette, QeGiVisualStyleProperties::kFaceMonoColor);
  QeGiTraitColor red(&palette, QeGiVisualStyleProperties::kEdgeColor);
  const struct {
    const char* what;
    int mode;
    std::function<void(QeGiVisualStyle&)> style;  // none: no style
    std::vector<std::string> drawn;
  } cases[] = {
      {"no style", QeGsViewImpl::kFlatShadedWithWireframe, nullptr, {"face C3000001", "edge"}},
      {"the object's colour", QeGsViewImpl::kFlatShadedWithWireframe, [](QeGiVisualStyle&) {},
       {"face C3000001", "edge"}},
      {"mono faces, red edges", QeGsViewImpl::kFlatShadedWithWireframe,
       [&](QeGiVisualStyle& s) {
         s.faceStylePart().setMonoColor(blue, true);
         s.edgeStylePart().setEdgeColor(red, true);
       },
       {"face C20000FF", "edge rgb255.0.0"}},
      {"faces of the background", QeGsViewImpl::kFlatShadedWithWireframe,
       [](QeGiVisualStyle& s) { s.faceStylePart().setColorMode(2); }, {"face C2FFFFFF background", "edge"}},
      {"red edges off", QeGsViewImpl::kFlatShadedWithWireframe,
       [&](QeGiVisualStyle& s) {
         s.edgeStylePart().setEdgeColor(red, false);
       },
       {"face C3000001", "edge"}},
      {"invisible faces", QeGsViewImpl::kFlatShadedWithWireframe,
       [&](QeGiVisualStyle& s) {
         s.faceStylePart().setShadingModel(0);
         s.edgeStylePart().setEdgeColor(red, true);
       },
       {"edge rgb255.0.0"}},
      {"no edges: all in the face colour", QeGsViewImpl::kFlatShadedWithWireframe,
       [&](QeGiVisualStyle& s) {
         s.faceStylePart().setMonoColor(blue, true);
         s.edgeStylePart().setEdgeModel(0);
       },
       {"face C20000FF", "edge rgb0.0.255"}},
      {"a 2D view", QeGsViewImpl::k2DOptimized,
       [&](QeGiVisualStyle& s) {
         s.faceStylePart().setMonoColor(blue, true);
         s.edgeStylePart().setEdgeColor(red, true);
       },
       {"face C3000001"}},
  };
  for (const auto& c : cases) {
    QeGiVisualStyleDataContainer style = plain;
    if (c.style) c.style(style);
    view->setMode(c.mode);
    view->setVisualStyle(c.style ? &style : nullptr);
    view->update();
    EXPECT_EQ(shown(), c.drawn) << c.what;
  }
}

// Linetypes are laid where the replays reach the device: a redirector that
// decides them as the traits are resolved changes nothing the device gets
// (dashes of a pattern, continuous lines, a pattern too fine for the view).
TEST_F(NodeCacheTest, LinetypesDecidedAsTheTraitsResolveDrawWhatTheReplayStageDraws) {
  qegiObtainModule();
  // 400: a dash and a gap of a unit each; 500: continuous; 600: a pattern
  // of a thousandth, finer than a pixel.
  struct Patterns : QeGiLinetypeSource {
    bool linetype(const QeOpaqueId& id, QeGiLinetype& pattern, double&, std::uint32_t& flags) override {
      const std::uintptr_t key = std::uintptr_t(id.stub()) / 16;
      if (key != 400 && key != 500 && key != 600) return false;
      flags = 0;
      if (key == 500) {
        flags = kQeGiLinetypeContinuous;
        return true;
      }
      QeLinetypeDash dash, gap;
      dash.length = key == 400 ? 1.0 : 0.001;
      gap.length = -dash.length;
      pattern.appendDash(dash);
      pattern.appendDash(gap);
      return true;
    }
    bool textStyle(const QeOpaqueId&, QeGiTextStyle&) override { return false; }
  } patterns;
  source.lines[fakeId(1).stub()]->lineType = fakeId(400);
  source.lines[fakeId(2).stub()]->lineType = fakeId(500);
  source.lines[fakeId(3).stub()]->lineType = fakeId(600);
  // The points of what was drawn, without the traits' own linetype.
  const auto drawn = [&](bool redirected) {
    QeGsBaseModel own(&source);
    QeGsLinetyperStage stage(patterns, 1.0);
    QeGiLinetypeRedirPtr redirector = QeRxObjectImpl<QeGiLinetypeRedirImpl>::createObject();
    redirector->setLinetypeSource(&patterns);
    Device sink;
    sink.linetypes = &stage;
    if (redirected) sink.redirector = redirector.get();
    QeGsVectorizeView* view = sink.newViewOf(&own, space);
    view->update();
    std::vector<std::string> lines;
    for (std::string line : sink.drawn[view->viewIndex()]) {
      const std::size_t lt = line.find(" lt");
      if (lt != std::string::npos) line.erase(lt, line.find(' ', lt + 1) - lt);
      lines.push_back(line);
    }
    view->eraseAll();
    return lines;
  };
  const std::vector<std::string> staged = drawn(false);
  // Five dashes along the ten units of entity 1 and the next one starting
  // at its end; the others whole.
  EXPECT_EQ(staged, (std::vector<std::string>{"3 50,50 60,60", "1 10,10 11,10", "1 12,10 13,10", "1 14,10 15,10",
                                              "1 16,10 17,10", "1 18,10 19,10", "1 20,10 20,10", "2 30,30 30,40"}));
  EXPECT_EQ(drawn(true), staged);
  qegiReleaseModule();
}

TEST_F(NodeCacheTest, ReplaysDrawWithThePlotStyleOfTheirColourOrName) {
  PlotStyles styles;
  device.context = &styles;
  // Background white, then the standard colours 1 (red) to 7 (drawn black
  // on white).
  device.palette() = {0xFFFFFFu, 0xFF0000u, 0xFFFF00u, 0x00FF00u, 0x00FFFFu, 0x0000FFu, 0xFF00FFu, 0x000000u};
  source.lines[fakeId(1).stub()]->colorIndex = 1;
  source.lines[fakeId(1).stub()]->lineType = fakeId(400);
  source.lines[fakeId(1).stub()]->lineWeight = 25;
  source.lines[fakeId(2).stub()]->colorIndex = 2;
  source.lines[fakeId(3).stub()]->lineType = fakeId(400);
  source.lines[fakeId(3).stub()]->lineWeight = 25;
  source.lines[fakeId(3).stub()]->plotStyleName = fakeId(300);
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  view->update();
  // Entity 3 is in the foreground colour, whose style is the default: it
  // keeps its own colour, lineweight and linetype.
  EXPECT_EQ(device.drawn[view->viewIndex()],
            (std::vector<std::string>{"3 rgb0.0.0 lw25 lt400 fill73 50,50 60,60",
                                      "1 rgb0.0.255 lw50 fill73 10,10 20,10",
                                      "2 rgb255.255.128 fill73 30,30 30,40"}));

  // Named styles: only entity 3 names one.
  styles.type = 2;
  view->invalidate();
  view->update();
  EXPECT_EQ(device.drawn[view->viewIndex()][0], "3 rgb128.128.128 lw25 lt400 fill73 50,50 60,60");
  EXPECT_EQ(device.drawn[view->viewIndex()][1], "1 rgb255.0.0 lw25 lt400 fill73 10,10 20,10");

  // Shaded views, devices without a palette and contexts without a table
  // draw the traits as recorded.
  for (int step = 0; step < 3; ++step) {
    styles.type = step == 2 ? 0 : 1;
    view->setMode(step == 0 ? QeGsViewImpl::kWireframe : QeGsViewImpl::k2DOptimized);
    if (step == 1) device.palette().clear();
    view->invalidate();
    view->update();
    EXPECT_EQ(device.drawn[view->viewIndex()][1], "1 lw25 lt400 10,10 20,10") << step;
  }
}

// The plot generator in the device's chain draws what the plot-style
// table gives each entity: colour 1's dotted pattern (linetype 2, a dot
// every 9/100 inch: 4.32 units at 48 dots an inch, two whole repetitions
// along the 10 units of entity 1, a dot at the start of each), the others
// as they are.
TEST_F(NodeCacheTest, APlotGeneratorInTheDeviceChainLaysEachEntitysPlotStylePattern) {
  PlotStyles styles;
  device.context = &styles;
  device.plotting = true;
  device.palette() = {0xFFFFFFu, 0xFF0000u, 0xFFFF00u, 0x00FF00u, 0x00FFFFu, 0x0000FFu, 0xFF00FFu, 0x000000u};
  source.lines[fakeId(1).stub()]->colorIndex = 1;
  source.lines[fakeId(2).stub()]->colorIndex = 2;
  source.lines[fakeId(3).stub()]->lineType = fakeId(400);
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  // A plot shows no line weights of its own: the generator's resolution
  // gives the widths.
  view->setLineWeightToDcScale(0.0);
  view->update();
  EXPECT_EQ(device.drawn[view->viewIndex()],
            (std::vector<std::string>{"3 rgb0.0.0 lt400 fill73 50,50 60,60", "1 rgb0.0.255 lw50 fill73 10,10",
                                      "1 rgb0.0.255 lw50 fill73 15,10", "2 rgb255.255.128 fill73 30,30 30,40"}));
  // A view that shows them at a scale hands it on: colour 1's 0.5 mm are
  // 2.5 device units, and its two dots are drawn as discs that wide.
  view->setLineWeightToDcScale(0.05);
  view->update();
  std::size_t discs = 0;
  for (const std::string& line : device.drawn[view->viewIndex()])
    if (line.rfind("1 ", 0) == 0 && std::count(line.begin(), line.end(), ',') > 2) ++discs;
  EXPECT_EQ(discs, 2u);
  // Without a table nothing has a style of its own: every line whole.
  styles.type = 0;
  view->invalidate();
  view->update();
  EXPECT_EQ(device.drawn[view->viewIndex()],
            (std::vector<std::string>{"3 lt400 50,50 60,60", "1 10,10 20,10", "2 30,30 30,40"}));
}

// A live section that cuts every sectionable entity into a cut piece and a
// faded rest.
class Piece : public QeRxObject, public QeGiDrawable {
public:
  void set(std::vector<QeGePoint3d> at) { points = std::move(at); }
  bool drawWorldImpl(QeGiWorldDraw* draw) const override {
    if (fades)
      if (auto* vectorizer = dynamic_cast<QeGsBaseVectorizer*>(draw))
        *fades = {vectorizer->flags() & QeGsBaseVectorizer::kFadedPass, vectorizer->fadeTransparency(0),
                  vectorizer->fadeTransparency(1)};
    draw->geometry().polyline(static_cast<std::int32_t>(points.size()), points.data(), nullptr, -1);
    return true;
  }
  std::vector<QeGePoint3d> points;
  // Where the faded pass and its two transparencies are noted as it draws.
  std::vector<std::uint32_t>* fades = nullptr;
};

class Sections : public QeGsIndirectEntityAccessorStubImpl {
public:
  bool isKindOfIndirect(const QeRxObject*, int) const override { return false; }
  bool isBlockReferenceClass(const QeRxObject*, bool*) const override { return false; }
  const QeGiIndirectEntityDataBase* indirectData(const QeRxObject*, int) const override { return nullptr; }
  void setDatabaseMultiThreaded(QeRxObject*, bool) const override {}
  QeOpaqueId modelSpaceBlockId(QeRxObject*) const override { return QeOpaqueId(); }
  QeOpaqueId paperSpaceBlockId(QeRxObject*) const override { return QeOpaqueId(); }
  QeOpaqueId currentLayoutIdOf(QeRxObject*) const override { return QeOpaqueId(); }
  bool objectFlag0(const QeRxObject*) const override { return false; }
  bool isSectionLive(const QeRxObject*) const override { return true; }
  bool sectionGeometry(const QeRxObject*, const QeRxObject*, const QeGeMatrix3d&,
                       QeGiSectionGeometry& result) const override {
    ++asked;
    auto cut = QeRxObjectImpl<Piece>::createObject();
    cut->set({{0, 90, 0}, {10, 90, 0}});
    auto faded = QeRxObjectImpl<Piece>::createObject();
    faded->set({{0, 80, 0}, {10, 80, 0}});
    faded->fades = &fades;
    result.pieces[2].push_back(QeRxObjectPtr(cut.get()));
    result.pieces[3].push_back(QeRxObjectPtr(faded.get()));
    result.values[0] = 60;
    result.values[1] = 30;
    return true;
  }
  QeGiSectionGeometryMapPtr newSectionGeometryMap() const override { return QeGiSectionGeometryMapPtr(); }
  int classifyBoxAgainstSection(const QeRxObject*, const QeGeExtents3d&) const override { return 0; }
  mutable int asked = 0;
  mutable std::vector<std::uint32_t> fades;
};

// An entity that is an engine object, so that a section can be asked
// about it.
class Solid : public QeRxObject, public Line {
public:
  Solid() : Line(QeOpaqueId(), {{70, 70, 0}, {80, 70, 0}}) { sectionable = true; }
};

TEST_F(NodeCacheTest, EachPassBorrowsOneVectorizerAndGivesItBack) {
  device.countingViews = true;
  auto* view = static_cast<CountingView*>(device.newViewOf(&model, space));
  EXPECT_EQ(view->concurrencyLevel(), 1);
  ASSERT_TRUE(view->update());
  EXPECT_EQ(view->borrowed[1], 1);
  EXPECT_EQ(view->held, 0);
  // A valid view borrows nothing to update.
  ASSERT_TRUE(view->update());
  EXPECT_EQ(view->borrowed[1], 1);
  QeGeExtents3d extents;
  EXPECT_TRUE(view->collectExtents(extents));
  struct Nothing : QeGiSelectReactor {
    std::uint32_t selected(const QeGiPathNode&, const QeGiViewport&) override { return 0; }
    void selectedByDescriptor(QeGiDrawableDesc&) override {}
  } reactor;
  const QeGePoint2d corners[2] = {QeGePoint2d(0, 0), QeGePoint2d(100, 100)};
  view->selectWithPoints(corners, 2, reactor, 0);
  // The extents pass and the selection each borrowed one, not for update.
  EXPECT_EQ(view->borrowed[0], 2);
  EXPECT_EQ(view->held, 0);
  // While a vectorizer is out, a second pass gets none.
  QeGsBaseVectorizer* lent = view->getVectorizer(true);
  ASSERT_NE(lent, nullptr);
  EXPECT_EQ(view->getVectorizer(false), nullptr);
  view->invalidate();
  EXPECT_FALSE(view->update());
  view->releaseVectorizer(lent);
  EXPECT_TRUE(view->update());
  view->eraseAll();
}

TEST_F(NodeCacheTest, AViewThatIsItsOwnVectorizerLendsItselfToEveryPassAndKeepsWhatItLearnt) {
  device.ownVectorizers = true;
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  auto* own = dynamic_cast<QeGsBaseViewVectorizer*>(view);
  ASSERT_NE(own, nullptr);
  QeGsBaseVectorizer* itself = own;
  EXPECT_EQ(view->concurrencyLevel(), 1);
  // Lent out, it is lent again: there is only the one.
  EXPECT_EQ(view->getVectorizer(true), itself);
  EXPECT_EQ(view->getVectorizer(false), itself);
  view->releaseVectorizer(itself);
  ASSERT_TRUE(view->update());
  EXPECT_TRUE(view->isValid());
  EXPECT_EQ(device.drawn[view->viewIndex()].size(), 3u);
  EXPECT_EQ(itself->recordings(), 3u);
  // The next pass is the same vectorizer: it counts on from the first.
  view->invalidate();
  model.onModified(fakeId(2));
  ASSERT_TRUE(view->update());
  EXPECT_EQ(device.drawn[view->viewIndex()].size(), 3u);
  EXPECT_EQ(itself->recordings(), 4u);
  EXPECT_EQ(itself->passNumber(), 0);
  QeGeExtents3d extents;
  EXPECT_TRUE(view->collectExtents(extents));
  EXPECT_TRUE(extents.isValidExtents());
  view->eraseAll();
}

// The whole-view operations over the passes: drawView displays, the
// models of a drawn view are current for it, and the view's extents come
// back in eye coordinates.
TEST_F(NodeCacheTest, AVectorizerDrawsAViewWholeAndMeasuresItInEyeCoordinates) {
  device.ownVectorizers = true;
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  auto* own = dynamic_cast<QeGsBaseViewVectorizer*>(view);
  ASSERT_NE(own, nullptr);
  QeGsBaseVectorizer& vectorizer = *own;
  EXPECT_FALSE(vectorizer.modelsValidForView(*view));
  vectorizer.drawView(*view);
  EXPECT_TRUE(view->isValid());
  EXPECT_EQ(device.drawn[view->viewIndex()].size(), 3u);
  EXPECT_TRUE(vectorizer.modelsValidForView(*view));

  view->setView(QeGePoint3d(0, 0, 10), QeGePoint3d(0, 0, 0), QeGeVector3d::kXAxis, 100.0, 100.0);
  QeGeExtents3d eye;
  ASSERT_TRUE(vectorizer.computeViewExtents(*view, eye));
  QeGeExtents3d world;
  view->storedExtents(world);
  const QeGeExtents3d expected = qegsTransformedBox(world, view->viewingMatrix());
  EXPECT_TRUE(eye.minPoint().isEqualTo(expected.minPoint()));
  EXPECT_TRUE(eye.maxPoint().isEqualTo(expected.maxPoint()));
  // The up vector along X turns the drawing: world X is eye Y.
  EXPECT_NEAR(eye.maxPoint().y - eye.minPoint().y, world.maxPoint().x - world.minPoint().x, 1e-9);
  EXPECT_TRUE(vectorizer.modelsValidForView(*view));

  // With nothing in it a view has no extents.
  view->eraseAll();
  QeGeExtents3d none;
  EXPECT_FALSE(vectorizer.computeViewExtents(*view, none));
  EXPECT_FALSE(none.isValidExtents());
}

// The extents pass draws with flags of its own alone (layers that are off
// drawn, models taken as out of date for it) and gives the vectorizer's back
// afterwards; a view that shows a point only has no extents to speak of.
TEST_F(NodeCacheTest, TheViewsExtentsArePassedWithFlagsOfTheirOwnAndAPointMeasuresNothing) {
  const struct {
    std::vector<QeGePoint3d> points;
    bool measured;
    double width;
  } cases[] = {{{{10, 10, 0}, {10, 10, 0}}, false, 0}, {{{10, 10, 0}, {30, 10, 0}}, true, 20}};
  for (const auto& c : cases) {
    QeGsVectorizeView* view = device.newViewOf(&model, space);
    view->eraseAll();
    Line loose(QeOpaqueId(), c.points);
    view->add(&loose, nullptr);
    QeGsBaseVectorizer vectorizer;
    const std::uint32_t own =
        std::uint32_t{QeGsBaseVectorizer::kNeverAbort} | std::uint32_t{QeGiBaseVectorizerImpl::kCachedDeviations};
    vectorizer.setFlags(own, true);
    const std::uint32_t before = vectorizer.flags();
    std::vector<std::uint32_t> during;
    bool validDuring = true;
    loose.probe = [&](QeGiWorldDraw*) {
      during.push_back(vectorizer.flags());
      validDuring = vectorizer.modelsValidForView(*view);
    };
    QeGeExtents3d eye;
    EXPECT_EQ(vectorizer.computeViewExtents(*view, eye), c.measured) << c.measured;
    ASSERT_EQ(during.size(), 1u) << c.measured;
    EXPECT_EQ(during[0] & (0x4004u | own), 0x4004u) << c.measured;
    EXPECT_FALSE(validDuring) << c.measured;
    EXPECT_EQ(vectorizer.flags(), before) << c.measured;
    if (c.measured) {
      EXPECT_NEAR(eye.maxPoint().x - eye.minPoint().x, c.width, 1e-9);
    }
    view->eraseAll();
  }
}

// The device numbers the vectorizers of its update passes; a pass that
// ends puts the count back unless the device keeps it.
TEST_F(NodeCacheTest, UpdatePassesAreNumberedByTheDevice) {
  std::vector<std::int32_t> numbers;
  source.lines[fakeId(1).stub()]->probe = [&](QeGiWorldDraw* draw) {
    numbers.push_back(dynamic_cast<QeGsBaseVectorizer&>(*draw).passNumber());
  };
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  const auto threePasses = [&] {
    numbers.clear();
    for (int pass = 0; pass < 3; ++pass) {
      model.onModified(fakeId(1));
      view->invalidate();
      ASSERT_TRUE(view->update());
    }
  };
  threePasses();
  EXPECT_EQ(numbers, (std::vector<std::int32_t>{0, 0, 0}));
  EXPECT_EQ(device.passCounter(), 0);
  device.setDeviceFlags(device.deviceFlags() | QeGsBaseVectorizeDevice::kKeepsPassCount);
  threePasses();
  EXPECT_EQ(numbers, (std::vector<std::int32_t>{0, 1, 2}));
  EXPECT_EQ(device.passCounter(), 3);
}

// A model hears of each view added, once it counts it.
TEST(GsModel, HearsOfEachViewAddedOnceItCountsIt) {
  struct Hearing : QeGsBaseModel {
    void onViewAdded(QeGsViewImpl* view, std::int32_t value) override {
      heard.emplace_back(view, value);
      counted = views().size();
    }
    std::vector<std::pair<QeGsViewImpl*, std::int32_t>> heard;
    std::size_t counted = 0;
  } model;
  QeGsViewImpl view;
  model.attachView(&view);
  model.attachView(&view);
  EXPECT_EQ(model.heard, (std::vector<std::pair<QeGsViewImpl*, std::int32_t>>{{&view, 0}, {&view, 0}}));
  EXPECT_EQ(model.counted, 1u);
  model.detachView(&view);
  model.detachView(&view);
}

TEST_F(NodeCacheTest, ALiveSectionDrawsSectionableEntitiesAsItsGeometry) {
  auto solid = QeRxObjectImpl<Solid>::createObject();
  Sections sections;
  auto section = QeRxObjectImpl<Piece>::createObject();
  device.liveSection = section.get();
  device.accessor = &sections;
  QeGsVectorizeView* view = device.newViewOf(nullptr, QeOpaqueId());
  view->eraseAll();
  view->add(solid.get(), nullptr);
  Line plain(QeOpaqueId(), {{0, 0, 0}, {5, 5, 0}});
  view->add(&plain, nullptr);
  view->update();
  // The cut piece, then the faded one at 40 % of full alpha; the entity
  // that is not sectionable as itself.
  EXPECT_EQ(device.drawn[view->viewIndex()],
            (std::vector<std::string>{"0 0,90 10,90", "0 alpha102 0,80 10,80", "0 0,0 5,5"}));
  EXPECT_EQ(sections.asked, 1);
  EXPECT_EQ(solid->draws, 0);
  // The faded part knows both of the section's fades: 40 % and 70 %.
  EXPECT_EQ(sections.fades,
            (std::vector<std::uint32_t>{QeGsBaseVectorizer::kFadedPass, 0x02000066u, 0x020000B3u}));
}

TEST_F(NodeCacheTest, ADisplayContextKnowsItsViewAndDevice) {
  QeGsBaseVectorizer alone;
  const QeGsDisplayContext none(alone);
  EXPECT_EQ(none.deviceFlag(), 0);
  EXPECT_EQ(none.viewIndex(), 0);
  QeGsVectorizeView* first = device.newViewOf(&model, space);
  QeGsVectorizeView* second = device.newViewOf(&model, space);
  QeGsBaseVectorizer bound;
  bound.setView(second);
  device.setDeviceFlags(0x8);
  EXPECT_EQ(QeGsDisplayContext(bound).deviceFlag(), 0);
  device.setDeviceFlags(0x18);
  const QeGsDisplayContext context(bound);
  EXPECT_EQ(context.deviceFlag(), 1);
  EXPECT_EQ(context.viewIndex(), second->viewIndex());
  EXPECT_NE(first->viewIndex(), second->viewIndex());
}


TEST_F(NodeCacheTest, WhatADrawableDrawsPerViewIsRecordedForEachViewWhereTheViewShowsIt) {
  source.others[fakeId(7).stub()] = std::make_unique<PerView>(fakeId(7));
  source.containers[space.stub()] = {fakeId(7)};
  QeGsVectorizeView* first = device.newViewOf(&model, space);
  QeGsVectorizeView* second = device.newViewOf(&model, space);
  // The second view looks at world 50..150.
  second->setView(QeGePoint3d(100, 100, 10), QeGePoint3d(100, 100, 0), QeGeVector3d::kYAxis, 100, 100);
  device.update();
  // Eye points come back to where the world shows them; device points stay
  // at their pixels in every view.
  EXPECT_EQ(device.drawn[first->viewIndex()], (std::vector<std::string>{"7 20,20 40,20", "7 5,5 15,5"}));
  EXPECT_EQ(device.drawn[second->viewIndex()], (std::vector<std::string>{"7 -30,-30 -10,-30", "7 5,5 15,5"}));
  const auto& drawable = static_cast<const PerView&>(*source.others[fakeId(7).stub()]);
  EXPECT_EQ(drawable.draws, 2);
  EXPECT_EQ(static_cast<QeGsEntityNode*>(model.findNode(fakeId(7)))->recordingCount(), 2u);
  EXPECT_TRUE(drawable.viewport.isNull());
}

// A recording serves every view that agrees with the one it was made for
// on each aspect it asked; a view that disagrees draws its own, and a view
// that moves drops what asked about the move.
TEST_F(NodeCacheTest, ViewsThatAgreeOnWhatARecordingAskedShareItAndTheOthersDrawTheirOwn) {
  source.others[fakeId(7).stub()] = std::make_unique<PerView>(fakeId(7));
  source.lines[fakeId(3).stub()]->asksView = true;
  source.containers[space.stub()] = {fakeId(7), fakeId(3)};
  const auto& perView = static_cast<const PerView&>(*source.others[fakeId(7).stub()]);
  const auto& three = *source.lines[fakeId(3).stub()];
  const auto node = [&] { return static_cast<QeGsEntityNode*>(model.findNode(fakeId(7))); };
  QeGsVectorizeView* first = device.newViewOf(&model, space);
  QeGsVectorizeView* second = device.newViewOf(&model, space);
  QeGsVectorizeView* third = device.newViewOf(&model, space);
  third->setView(QeGePoint3d(100, 100, 10), QeGePoint3d(100, 100, 0), QeGeVector3d::kYAxis, 100, 100);
  device.update();
  const std::vector<std::string> here = {"7 20,20 40,20", "7 5,5 15,5", "3 50,50 60,60"};
  const std::vector<std::string> there = {"7 -30,-30 -10,-30", "7 5,5 15,5", "3 0,0 10,10"};
  EXPECT_EQ(device.drawn[first->viewIndex()], here);
  EXPECT_EQ(device.drawn[second->viewIndex()], here);
  EXPECT_EQ(device.drawn[third->viewIndex()], there);
  // The second view took the first's recording; the third drew its own.
  EXPECT_EQ(perView.draws, 2);
  EXPECT_EQ(node()->metafileFor(first->viewIndex())->metafile, node()->metafileFor(second->viewIndex())->metafile);
  EXPECT_NE(node()->metafileFor(first->viewIndex())->metafile, node()->metafileFor(third->viewIndex())->metafile);
  // Line 3 asked the regeneration type alone: one recording for the type.
  EXPECT_EQ(three.draws, 1);
  // A view of another regeneration type draws line 3 for its type.
  QeGsVectorizeView* hidden = device.newViewOf(&model, space);
  hidden->setMode(QeGsViewImpl::kHiddenLine);
  device.update();
  EXPECT_EQ(three.draws, 2);
  // The first view moves where the third looks: what it kept of the old
  // place goes, and the third's recording serves it.
  const int before = perView.draws;
  first->setView(QeGePoint3d(100, 100, 10), QeGePoint3d(100, 100, 0), QeGeVector3d::kYAxis, 100, 100);
  device.update();
  EXPECT_EQ(device.drawn[first->viewIndex()], there);
  EXPECT_EQ(perView.draws, before);
  // Somewhere no view looks yet, it draws anew; the second view keeps its own.
  first->setView(QeGePoint3d(0, 0, 10), QeGePoint3d(0, 0, 0), QeGeVector3d::kYAxis, 100, 100);
  second->invalidate();
  device.update();
  EXPECT_EQ(perView.draws, before + 1);
  EXPECT_EQ(device.drawn[first->viewIndex()][0], "7 70,70 90,70");
  EXPECT_EQ(device.drawn[second->viewIndex()], here);
  // A record is dropped with everything the view kept.
  const std::int32_t last = hidden->viewIndex();
  ASSERT_EQ(model.viewRecordCount(), static_cast<std::size_t>(last) + 1);
  model.invalidateForView(*first, 0x1FFFFFFu);
  EXPECT_EQ(model.viewRecord(first->viewIndex()).regenType, 0);
  model.invalidateForView(*hidden, 0x1FFFFFFu);
  EXPECT_EQ(model.viewRecordCount(), static_cast<std::size_t>(last));
  EXPECT_TRUE(model.isViewRecordStale(last));
  EXPECT_THROW(model.viewRecord(last), QeError);
}

// Drawables that draw nothing share one empty metafile per awareness value
// of the common kinds; other values have none.
TEST_F(NodeCacheTest, WhatDrawsNothingSharesTheEmptyMetafileOfItsAwareness) {
  struct Nothing : QeGiDrawable {
    explicit Nothing(QeOpaqueId id) : id(id) {}
    QeOpaqueId drawableId() const override { return id; }
    std::uint32_t setTraitsImpl(QeGiSubEntityTraits*) const override { return kDrawableIsAnEntity; }
    bool drawWorldImpl(QeGiWorldDraw*) const override { return true; }
    QeOpaqueId id;
  };
  source.others[fakeId(8).stub()] = std::make_unique<Nothing>(fakeId(8));
  source.others[fakeId(9).stub()] = std::make_unique<Nothing>(fakeId(9));
  source.containers[space.stub()] = {fakeId(8), fakeId(1), fakeId(9)};
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  device.update();
  EXPECT_EQ(device.drawn[view->viewIndex()], (std::vector<std::string>{"1 10,10 20,10"}));
  const QeGiGeometryMetafilePtr empty = qegsSharedEmptyMetafile(0);
  const auto recorded = [&](int n) {
    return static_cast<QeGsEntityNode*>(model.findNode(fakeId(n)))->metafileFor(view->viewIndex())->metafile;
  };
  EXPECT_EQ(recorded(8), empty);
  EXPECT_EQ(recorded(9), empty);
  EXPECT_NE(recorded(1), empty);
  EXPECT_EQ(qegsSharedEmptyMetafile(0x20000), qegsSharedEmptyMetafile(0x20000));
  EXPECT_NE(qegsSharedEmptyMetafile(0x20000), empty);
  EXPECT_TRUE(qegsSharedEmptyMetafile(0x1).isNull());
}

// Which aspects a recording's awareness bits compare between the view it
// was made for and another.
TEST(ModelViewRecord, AcceptsWhatAgreesOnEveryAspectAsked) {
  QeGsModelViewRecord made;
  made.regenType = 2;
  made.deviations[0] = 0.5;
  made.cameraLocation = QeGePoint3d(0, 0, 10);
  using V = QeGiBaseVectorizerImpl;
  const struct {
    const char* what;
    std::uint32_t awareness;
    std::function<void(QeGsModelViewRecord&)> change;
    bool accepted;
  } cases[] = {
      {"awareness 0 serves any view", 0, [](QeGsModelViewRecord& r) { r.regenType = 3; }, true},
      {"coarser deviation is served", V::kDeviation, [](QeGsModelViewRecord& r) { r.deviations[0] = 1.0; }, true},
      {"finer deviation is not", V::kDeviation, [](QeGsModelViewRecord& r) { r.deviations[0] = 0.25; }, false},
      {"other regeneration type", V::kRegenType, [](QeGsModelViewRecord& r) { r.regenType = 3; }, false},
      {"camera not asked", V::kRegenType, [](QeGsModelViewRecord& r) { r.cameraLocation.z = 20; }, true},
      {"camera asked", V::kCameraLocation, [](QeGsModelViewRecord& r) { r.cameraLocation.z = 20; }, false},
      {"camera within tolerance", V::kCameraLocation, [](QeGsModelViewRecord& r) { r.cameraLocation.z += 1e-12; },
       true},
      {"linetype scale", V::kLinetypeApplied, [](QeGsModelViewRecord& r) { r.linetypeScale = 2; }, false},
      {"clips", V::kClipValues, [](QeGsModelViewRecord& r) { r.frontClipped = true; }, false},
      {"more frozen layers", V::kLayerInvisible, [](QeGsModelViewRecord& r) { r.frozenLayers = {fakeId(5)}; }, true},
      {"perspective points", V::kPerspectivePoint, [](QeGsModelViewRecord&) {}, false},
  };
  for (const auto& c : cases) {
    QeGsModelViewRecord view = made;
    c.change(view);
    EXPECT_EQ(view.accepts(made, c.awareness), c.accepted) << c.what;
  }
  // Fewer frozen layers: what the recording left out is missing here.
  QeGsModelViewRecord frozen = made;
  frozen.frozenLayers = {fakeId(5)};
  EXPECT_FALSE(made.accepts(frozen, V::kLayerInvisible));
}

TEST_F(NodeCacheTest, AHiderTakesTheLayoutsOutWhileItLivesAndPutsThemBackInPlace) {
  struct Layouts : Sections {
    bool isKindOfIndirect(const QeRxObject* object, int kind) const override {
      if (failing && object == failing) throw QeError(eQeInvalidInput);
      return kind == QeGiIndirectEntityAccessor::kLayout && object && (object == first || object == second);
    }
    const QeRxObject* first = nullptr;
    const QeRxObject* second = nullptr;
    // An object the accessor cannot tell about.
    const QeRxObject* failing = nullptr;
  } layouts;
  auto first = QeRxObjectImpl<Solid>::createObject();
  auto second = QeRxObjectImpl<Solid>::createObject();
  layouts.first = first.get();
  layouts.second = second.get();
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  Line plain(QeOpaqueId(), {{1, 1, 0}, {2, 2, 0}});
  view->add(static_cast<Line*>(first.get()), &model);
  view->add(&plain, &model);
  view->add(static_cast<Line*>(second.get()), &model);
  const auto transients = [&] {
    std::vector<const QeGiDrawable*> list;
    for (const QeGsViewDrawableEntry& entry : view->drawables()) list.push_back(entry.transient);
    return list;
  };
  const std::vector<const QeGiDrawable*> all = transients();
  ASSERT_EQ(all.size(), 4u);
  {
    // Without an accessor nothing is a layout.
    QeGsViewDrawableHider hider(*view);
    EXPECT_EQ(transients(), all);
  }
  view->setIndirectAccessor(&layouts);
  EXPECT_TRUE(view->isKindOfIndirect(static_cast<Line*>(first.get()), QeGiIndirectEntityAccessor::kLayout));
  EXPECT_FALSE(view->isKindOfIndirect(static_cast<Line*>(first.get()), QeGiIndirectEntityAccessor::kBlock));
  EXPECT_FALSE(view->isKindOfIndirect(&plain, QeGiIndirectEntityAccessor::kLayout));
  device.update();
  ASSERT_TRUE(view->isValid());
  {
    QeGsViewDrawableHider hider(*view);
    EXPECT_EQ(transients(), (std::vector<const QeGiDrawable*>{nullptr, &plain}));
    // The count of entries with a model follows: every entry left has one.
    EXPECT_TRUE(view->isValid());
  }
  EXPECT_EQ(transients(), all);
  EXPECT_TRUE(view->isValid());
  // A hider that fails part-way, after taking the last layout, leaves every
  // entry in its place.
  layouts.failing = first.get();
  EXPECT_THROW(QeGsViewDrawableHider hider(*view), QeError);
  EXPECT_EQ(transients(), all);
  EXPECT_TRUE(view->isValid());
}

TEST_F(NodeCacheTest, SelectingByPixelsMarksTheViewWhileItSelects) {
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  struct Watching : Reported {
    std::uint32_t selected(const QeGiPathNode& path, const QeGiViewport& viewport) override {
      flags.push_back(view->viewFlags() & QeGsViewImpl::kSelecting);
      return Reported::selected(path, viewport);
    }
    void selectedByDescriptor(QeGiDrawableDesc& desc) override {
      flags.push_back(view->viewFlags() & QeGsViewImpl::kSelecting);
      Reported::selectedByDescriptor(desc);
    }
    QeGsViewImpl* view = nullptr;
    std::vector<std::uint32_t> flags;
  } watching;
  watching.view = view;
  const std::int32_t window[4] = {5, 5, 35, 35};
  view->select(window, 2, watching, QeGiSelectProc::kCrossing);
  EXPECT_EQ(watching.names, (std::vector<std::uintptr_t>{1, 2}));
  ASSERT_FALSE(watching.flags.empty());
  for (std::uint32_t flag : watching.flags) EXPECT_EQ(flag, QeGsViewImpl::kSelecting);
  EXPECT_EQ(view->viewFlags() & QeGsViewImpl::kSelecting, 0u);
  // A failed selection leaves the mark cleared too.
  EXPECT_EQ(raisedCode([&] { view->select(window, 0, watching, QeGiSelectProc::kCrossing); }), eQeInvalidInput);
  EXPECT_EQ(view->viewFlags() & QeGsViewImpl::kSelecting, 0u);
}

// Says stop once told to.
class StopContext : public QeGiContext {
public:
  QeDbDatabase* database() const override { return nullptr; }
  bool regenAbort() const override { return stop; }
  bool stop = false;
};

TEST_F(NodeCacheTest, AContextThatSaysStopEndsTheDrawingWithinOneEntityAndKeepsNothingHalfDrawn) {
  StopContext context;
  device.context = &context;
  // The first entity in drawing order stops the drawing while it draws.
  source.lines[fakeId(3).stub()]->probe = [&](QeGiWorldDraw*) { context.stop = true; };
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  ASSERT_TRUE(view->update());
  EXPECT_FALSE(view->isValid());
  EXPECT_EQ(view->viewFlags() & (QeGsViewImpl::kInvalid | QeGsViewImpl::kFrozenLayersChanged),
            QeGsViewImpl::kInvalid | QeGsViewImpl::kFrozenLayersChanged);
  EXPECT_TRUE(device.drawn[view->viewIndex()].empty());
  EXPECT_EQ(source.lines[fakeId(3).stub()]->draws, 1);
  EXPECT_EQ(source.lines[fakeId(1).stub()]->draws, 0);
  EXPECT_EQ(source.lines[fakeId(2).stub()]->draws, 0);
  EXPECT_EQ(static_cast<QeGsEntityNode*>(model.findNode(fakeId(3)))->recordingCount(), 0u);
  // Told to go on, the view draws everything.
  source.lines[fakeId(3).stub()]->probe = nullptr;
  context.stop = false;
  ASSERT_TRUE(view->update());
  EXPECT_TRUE(view->isValid());
  EXPECT_EQ(device.drawn[view->viewIndex()].size(), 3u);
  EXPECT_EQ(source.lines[fakeId(3).stub()]->draws, 2);
  // A drawing of a valid view that stops part way leaves it to be drawn again.
  ASSERT_TRUE(view->isValid());
  context.stop = true;
  ASSERT_TRUE(view->redraw());
  EXPECT_FALSE(view->isValid());
}

// The extents an update gives a view of drawables without a model are what
// they all draw, regenerating or not.
TEST_F(NodeCacheTest, AnUpdateOfDrawablesWithoutAModelMeasuresWhatTheyAllDraw) {
  Line low(QeOpaqueId(), {{10, 10, 0}, {20, 15, 0}});
  Line high(QeOpaqueId(), {{80, 12, 0}, {90, 20, 0}});
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  view->eraseAll();
  view->add(&low, nullptr);
  view->add(&high, nullptr);
  for (const bool regenerate : {true, false}) {
    QeGsBaseVectorizer vectorizer;
    vectorizer.update(*view, regenerate);
    QeGeExtents3d extents;
    view->storedExtents(extents);
    EXPECT_TRUE(extents.minPoint().isEqualTo(QeGePoint3d(10, 10, 0))) << regenerate;
    EXPECT_TRUE(extents.maxPoint().isEqualTo(QeGePoint3d(90, 20, 0))) << regenerate;
  }
  view->eraseAll();
}

// An update told to stop before its first drawable draws nothing and
// leaves the view without the extents an earlier pass gave it.
TEST_F(NodeCacheTest, AnUpdateStoppedBeforeItStartsLeavesTheViewWithoutExtents) {
  Line loose(QeOpaqueId(), {{10, 75, 0}, {20, 75, 0}});
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  view->add(&loose, nullptr);
  StopContext stopping;
  stopping.stop = true;
  for (const bool regenerate : {true, false}) {
    ASSERT_TRUE(view->update()) << regenerate;
    QeGeExtents3d before;
    view->storedExtents(before);
    ASSERT_TRUE(before.isValidExtents()) << regenerate;
    model.onModified(space);
    const int draws = source.lines[fakeId(1).stub()]->draws;
    const int looseDraws = loose.draws;
    QeGsBaseVectorizer vectorizer;
    vectorizer.setContext(&stopping);
    vectorizer.update(*view, regenerate);
    QeGeExtents3d extents;
    view->storedExtents(extents);
    EXPECT_FALSE(extents.isValidExtents()) << regenerate;
    EXPECT_EQ(source.lines[fakeId(1).stub()]->draws, draws) << regenerate;
    EXPECT_EQ(loose.draws, looseDraws) << regenerate;
  }
}

// Keeps each rendering type it is given.
class TypeTaking : public QeGsBaseVectorizer {
public:
  void setRenderType(std::int32_t type) override {
    QeGsBaseVectorizer::setRenderType(type);
    given.push_back(type);
  }
  std::vector<std::int32_t> given;
};

TEST_F(NodeCacheTest, EachDrawableIsDrawnWithTheRenderingTypeOfItsModelOrElseTheDevices) {
  Source otherSource;
  otherSource.add(7, {{70, 70, 0}, {80, 80, 0}});
  QeGsBaseModel other(&otherSource);
  model.setRenderType(3);
  other.setRenderType(3);
  Line loose(QeOpaqueId(), {{10, 75, 0}, {20, 75, 0}});
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  view->addById(fakeId(7), &other);
  view->add(&loose, nullptr);
  TypeTaking vectorizer;
  vectorizer.display(*view);
  // Told only where the type changes: the second model's is the first's.
  EXPECT_EQ(vectorizer.given, (std::vector<std::int32_t>{3, 0}));
  EXPECT_EQ(vectorizer.renderType(), 0);
  EXPECT_EQ(device.drawn[view->viewIndex()].size(), 5u);
  // The second model goes before the device.
  view->eraseAll();
}

// Answers extraFlagA from a script: the pass's question first, then one per
// drawable.
class ScriptedContext : public QeGiContext {
public:
  QeDbDatabase* database() const override { return nullptr; }
  bool extraFlagA() const override {
    const bool answer = asked >= answers.size() || answers[asked];
    ++asked;
    return answer;
  }
  std::vector<bool> answers;
  mutable std::size_t asked = 0;
};

TEST_F(NodeCacheTest, AContextThatSaysSoAtTheStartDecidesForEachDrawableWhetherItDraws) {
  ScriptedContext context;
  device.context = &context;
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  const auto draws = [&] {
    return std::vector<int>{source.lines[fakeId(3).stub()]->draws, source.lines[fakeId(1).stub()]->draws,
                            source.lines[fakeId(2).stub()]->draws};
  };
  // No at the start: asked nothing more, everything draws.
  context.answers = {false};
  ASSERT_TRUE(view->update());
  EXPECT_EQ(context.asked, 1u);
  EXPECT_EQ(draws(), (std::vector<int>{1, 1, 1}));
  // Yes at the start: the drawable it then says no for is left out.
  model.invalidateAll();
  context.answers = {true, true, false, true};
  context.asked = 0;
  ASSERT_TRUE(view->redraw());
  EXPECT_EQ(context.asked, 4u);
  EXPECT_EQ(draws(), (std::vector<int>{2, 1, 2}));
  EXPECT_EQ(device.drawn[view->viewIndex()], (std::vector<std::string>{"3 50,50 60,60", "2 30,30 30,40"}));
  EXPECT_TRUE(view->isValid());
}

}  // namespace

TEST_F(NodeCacheTest, AnEntityNodeIsSelectedThroughItsRecordingOrDrawnAfresh) {
  // Line 4 draws nothing, line 5 is an infinite line, 6 an underlay whose
  // diagonal crosses its box.
  source.add(4, {});
  source.add(5, {{70, 0, 0}, {70, 1, 0}}).infinite = true;
  auto underlay = QeRxObjectImpl<Solid>::createObject();
  underlay->id = fakeId(6);
  underlay->points = {{80, 80, 0}, {95, 95, 0}};
  source.borrowed[fakeId(6).stub()] = static_cast<Line*>(underlay.get());
  source.containers[space.stub()] = {fakeId(3), fakeId(1), fakeId(2), fakeId(4), fakeId(5), fakeId(6)};
  struct Underlays : Sections {
    bool isKindOfIndirect(const QeRxObject* object, int kind) const override {
      return kind == QeGiIndirectEntityAccessor::kUnderlayReference && object == underlay;
    }
    const QeRxObject* underlay = nullptr;
  } underlays;
  underlays.underlay = underlay.get();
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  view->setIndirectAccessor(&underlays);
  ASSERT_TRUE(view->update());
  const auto node = [&](std::uintptr_t n) { return static_cast<QeGsEntityNode*>(model.findNode(fakeId(n))); };
  using E = QeGsEntityNode;
  // What a recording alone answers for, and what it does not.
  EXPECT_TRUE(node(1)->nodeFlags() & E::kRecordingSelects);
  EXPECT_FALSE(node(4)->nodeFlags() & E::kRecordingSelects);
  EXPECT_FALSE(node(5)->nodeFlags() & E::kRecordingSelects);

  QeGsBaseVectorizer vectorizer;
  const auto pick = [&](QeGePoint2d pixel) {
    std::vector<std::uintptr_t> got;
    for (const QeOpaqueId& id : vectorizer.select(*view, pixel)) got.push_back(std::uintptr_t(id.stub()) / 16);
    return got;
  };
  const int lineDraws = source.lines[fakeId(1).stub()]->draws;
  const int infiniteDraws = source.lines[fakeId(5).stub()]->draws;
  const struct {
    const char* what;
    std::function<void()> set;
    QeGePoint2d pixel;
    std::vector<std::uintptr_t> expected;
    std::uintptr_t flagged;  // the node whose kNothingHit is read
    bool nothingHit;
  } cases[] = {
      {"the recording is hit", [] {}, {15, 10}, {1}, 1, false},
      {"the recording is missed inside its box", [] {}, {58, 52}, {}, 3, true},
      {"never selectable", [&] { node(1)->setNodeFlags(E::kNotSelectable, true); }, {15, 10}, {}, 1, true},
      {"passed by", [&] {
         node(1)->setNodeFlags(E::kNotSelectable, false);
         node(1)->setNodeFlags(E::kSkippedBySelection, true);
       }, {15, 10}, {}, 1, true},
      {"passed by unless selected anyway", [&] { node(1)->setNodeFlags(E::kSelectedAnyway, true); }, {15, 10}, {1},
       1, false},
      {"an infinite line is drawn afresh", [] {}, {69.5, 95}, {5}, 5, false},
      {"an underlay by what it draws", [] {}, {85, 92}, {}, 6, true},
      {"an underlay as a whole", [&] { view->setUnderlaysPickedWhole(true); }, {85, 92}, {6}, 6, false},
  };
  for (const auto& c : cases) {
    c.set();
    EXPECT_EQ(pick(c.pixel), c.expected) << c.what;
    EXPECT_EQ((node(c.flagged)->nodeFlags() & E::kNothingHit) != 0, c.nothingHit) << c.what;
  }
  // The recordings served every pick; the infinite line, which every pick
  // tests, drew again each time.
  EXPECT_EQ(source.lines[fakeId(1).stub()]->draws, lineDraws);
  EXPECT_EQ(source.lines[fakeId(5).stub()]->draws, infiniteDraws + int(std::size(cases)));
}

TEST_F(NodeCacheTest, ARecordingPlaysWhenItHasGeometryOffTheFrozenLayers) {
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  ASSERT_TRUE(view->update());
  const auto* recording = static_cast<QeGsEntityNode*>(model.findNode(fakeId(2)))->metafileFor(view->viewIndex());
  ASSERT_TRUE(recording);
  EXPECT_TRUE(QeGsEntityNode::hasPlayableEntry(*recording, *view));
  view->freezeLayer(layerA);
  EXPECT_FALSE(QeGsEntityNode::hasPlayableEntry(*recording, *view));
  QeGsEntityNode::Cached empty;
  EXPECT_FALSE(QeGsEntityNode::hasPlayableEntry(empty, *view));
}

// How an entity node holds its recordings: spread per view index, or given
// one view's recording, each view keeps what serves its regeneration type.
TEST_F(NodeCacheTest, AHolderSpreadPerViewOrGivenAViewsRecordingKeepsWhatServesEachView) {
  // Views of regeneration types 2 (wireframe), 3 (hidden) and 4 (shaded).
  QeGsVectorizeView* views[3] = {device.newViewOf(&model, space), device.newViewOf(&model, space),
                                 device.newViewOf(&model, space)};
  views[1]->setMode(QeGsViewImpl::kHiddenLine);
  views[2]->setMode(QeGsViewImpl::kFlatShaded);
  device.update();
  std::int32_t at[3];
  for (int k = 0; k < 3; ++k) {
    at[k] = views[k]->viewIndex();
    ASSERT_EQ(model.viewRecord(at[k]).regenType, k + 2);
  }
  using E = QeGsEntityNode;
  using V = QeGiBaseVectorizerImpl;
  const auto recording = [](std::uint32_t awareness) {
    E::Cached made;
    made.awareness = awareness;
    made.metafile = QeGiGeometryMetafile::createObject();
    return made;
  };
  const E::Cached forAll = recording(0), ofType2 = recording(V::kRegenType), ofType3 = recording(V::kRegenType),
                  own = recording(V::kCameraLocation), given = recording(V::kCameraLocation);
  // What the node serves each of the three views, by the recordings above
  // ("a" for every view, "2", "3", "o" own, "g" given; "-" nothing).
  const auto served = [&](const E& node) {
    std::string out;
    for (const std::int32_t index : at) {
      const E::Cached* c = node.metafileFor(index, model.viewRecord(index).regenType);
      const QeGiGeometryMetafile* m = c ? c->metafile.get() : nullptr;
      out += !m                             ? '-'
             : m == forAll.metafile.get()  ? 'a'
             : m == ofType2.metafile.get() ? '2'
             : m == ofType3.metafile.get() ? '3'
             : m == own.metafile.get()     ? 'o'
             : m == given.metafile.get()   ? 'g'
                                           : '?';
    }
    return out;
  };
  const auto words = [&](std::initializer_list<int> marked) {
    std::vector<std::uint32_t> out;
    for (const int k : marked) {
      if (static_cast<std::size_t>(at[k]) >= out.size()) out.resize(at[k] + 1, 0);
      out[at[k]] = 1;
    }
    return out;
  };
  const struct {
    const char* what;
    std::function<void(E&)> fill;
    std::uint8_t flagsBefore;
    std::vector<std::uint32_t> marked;
    std::string servedAfter;
  } spreads[] = {
      {"one of type 3 goes to the hidden view only",
       [&](E& n) { n.store(ofType3, 3); }, E::kHolderOfType3, words({0, 1}), "-3-"},
      {"one per type goes to each view of its type",
       [&](E& n) {
         n.store(ofType2, 2);
         n.store(ofType3, 3);
       },
       E::kHolderArray, words({0, 1, 2}), "23-"},
      {"a view the update does not mark takes nothing",
       [&](E& n) {
         n.store(ofType2, 2);
         n.store(ofType3, 3);
       },
       E::kHolderArray, words({1}), "-3-"},
      {"no view marked: everything goes", [&](E& n) { n.store(ofType3, 3); }, E::kHolderOfType3, {}, "---"},
      {"one for every view has no type to spread by", [&](E& n) { n.store(forAll); }, 0, words({0, 1, 2}), "---"},
      {"already per view: nothing changes",
       [&](E& n) {
         n.setMetafileAt(at[0], &own);
         n.store(forAll);
       },
       E::kHolderArray | E::kHolderPerView, words({0, 1, 2}), "oaa"},
  };
  for (const auto& c : spreads) {
    E node(model, fakeId(60));
    c.fill(node);
    EXPECT_EQ(node.holderFlags(), c.flagsBefore) << c.what;
    QeGsBaseVectorizer vectorizer;
    QeGsUpdateManager manager(c.marked);
    QeGsUpdateContext context(vectorizer, manager);
    node.spreadMetafilesPerView(context);
    EXPECT_EQ(node.holderFlags(), E::kHolderArray | E::kHolderPerView) << c.what;
    EXPECT_EQ(served(node), c.servedAfter) << c.what;
  }

  const struct {
    const char* what;
    std::function<void(E&)> fill;
    std::int32_t view;  // which of the views is given `given`
    std::string servedAfter;
    std::uint8_t flagsAfter;
  } sets[] = {
      {"the view's own is replaced", [&](E& n) { n.setMetafileAt(at[1], &own); }, 1, "-g-", 0x03},
      {"one for every view goes", [&](E& n) { n.store(forAll); }, 2, "--g", 0x03},
      {"one of a type keeps serving that type", [&](E& n) { n.store(ofType3, 3); }, 0, "g3-", 0x03},
      {"the others' own stay", [&](E& n) { n.setMetafileAt(at[0], &own); }, 2, "o-g", 0x03},
  };
  for (const auto& c : sets) {
    E node(model, fakeId(62));
    c.fill(node);
    const E::Cached* kept = node.setMetafileAt(at[c.view], &given);
    ASSERT_NE(kept, nullptr) << c.what;
    EXPECT_EQ(kept->viewIndex, at[c.view]) << c.what;
    EXPECT_EQ(served(node), c.servedAfter) << c.what;
    EXPECT_EQ(node.holderFlags(), c.flagsAfter) << c.what;
  }
  // Past the end the array grows with empty places; null empties a place;
  // a node's own recording may be given to another view.
  E node(model, fakeId(63));
  node.setMetafileAt(at[0], &own);
  node.setMetafileAt(at[2] + 3, node.metafileFor(at[0]));
  EXPECT_EQ(node.metafileFor(at[2] + 3)->metafile, own.metafile);
  EXPECT_EQ(served(node), "o--");
  EXPECT_EQ(node.setMetafileAt(at[0], nullptr), nullptr);
  EXPECT_EQ(served(node), "---");
  EXPECT_EQ(node.recordingCount(), 1u);
  EXPECT_EQ(raisedCode([&] { node.setMetafileAt(-1, &own); }), eQeInvalidIndex);

  // A view whose record no longer stands for it takes nothing.
  E spread(model, fakeId(61));
  spread.store(ofType3, 3);
  views[1]->eraseAll();
  ASSERT_TRUE(model.isViewRecordStale(at[1]));
  QeGsBaseVectorizer vectorizer;
  QeGsUpdateManager manager(words({0, 1, 2}));
  QeGsUpdateContext context(vectorizer, manager);
  spread.spreadMetafilesPerView(context);
  EXPECT_EQ(spread.recordingCount(), 0u);
  EXPECT_EQ(spread.holderFlags(), E::kHolderArray | E::kHolderPerView);
}

// However a drawable came to point at another node, the node that goes
// unlinks it.
TEST_F(NodeCacheTest, ANodeThatGoesUnlinksItsDrawableWhateverNodeItPointsAt) {
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  ASSERT_TRUE(view->update());
  QeGsCache* other = source.links[fakeId(3).stub()];
  ASSERT_NE(other, nullptr);
  source.links[fakeId(1).stub()] = other;
  model.onErased(fakeId(1));
  EXPECT_EQ(source.links[fakeId(1).stub()], nullptr);
  {
    QeGsBaseModel second(&source);
    second.nodeFor(fakeId(2));
    source.links[fakeId(2).stub()] = other;
  }
  EXPECT_EQ(source.links[fakeId(2).stub()], nullptr);
}

namespace {

// Hands the container's update recordings that asked what the test says.
class Asking : public QeGsNodeUpdater {
public:
  Asking(std::int32_t index, std::uint32_t awareness) : m_index(index) { m_recording.awareness = awareness; }
  std::int32_t updatedViewIndex() const override { return m_index; }
  const QeGsEntityNode::Cached* recordingFor(QeGsEntityNode&) override { return &m_recording; }

private:
  std::int32_t m_index;
  QeGsEntityNode::Cached m_recording;
};

// A view that several vectorizers draw at once, and that can run a probe
// while it selects.
class ParallelView : public QeGsVectorizeView {
public:
  int concurrencyLevel() const override { return level; }
  void selectWithPoints(const QeGePoint2d*, int, QeGiSelectReactor&, std::int32_t) override {
    if (whileSelecting) whileSelecting();
  }
  int level = 2;
  std::function<void()> whileSelecting;
};

class ParallelDevice : public Device {
public:
  std::unique_ptr<QeGsViewImpl> newView() override { return std::make_unique<ParallelView>(); }
};

struct Definition : QeGsSharedDefinition {};

}  // namespace

// What an update of a container takes from the container, the view and
// the device: the container's value for the root state and for the shared
// block definitions it marks where it drew per viewport, and the model's
// marker while an invalid device has a view drawn by several threads.
TEST_F(NodeCacheTest, AnUpdateManagerTakesItsRulesFromTheContainerTheViewAndTheDevice) {
  ParallelDevice parallel;
  auto* view = static_cast<ParallelView*>(parallel.newViewOf(&model, space));
  ASSERT_TRUE(view->update());
  QeGsContainerNode* container = QeGsContainerNode::cast(model.findNode(space));
  ASSERT_NE(container, nullptr);
  EXPECT_TRUE(container->nodeFlags() & QeGsContainerNode::kKeepsViewList);
  const std::int32_t index = view->viewIndex();
  auto definition = std::make_shared<Definition>();
  model.blockNode(fakeId(70))->setDefinition({7, 0}, definition);
  const auto marked = [&] { return (definition->awareness(index) & QeGsSharedDefinition::kInvalid) != 0; };
  const auto drewWith = [&](std::uint32_t awareness) {
    QeGsBaseVectorizer vectorizer;
    QeGsUpdateManager manager({1});
    QeGsUpdateContext context(vectorizer, manager);
    Asking asking(index, awareness);
    container->updateWithState(context, asking);
  };

  // Without a value of its own the container hands on 0, and a container
  // that asked nothing per viewport marks nothing.
  definition->setAwareness(index, QeGsBlockNode::kPerViewport);
  drewWith(0);
  {
    QeGsUpdateManager manager(model, container, *view);
    EXPECT_EQ(manager.value(), 0u);
    EXPECT_EQ(manager.rootState()->value(), 0);
    EXPECT_EQ(manager.viewWords(), container->viewWords());
  }
  // A container no view shows yet: its update follows its own list, which
  // marks none, and a lone entity's the model's views.
  source.containers[fakeId(71).stub()] = {};
  QeGsContainerNode* unseen = QeGsContainerNode::cast(model.nodeFor(fakeId(71)));
  ASSERT_NE(unseen, nullptr);
  {
    QeGsUpdateManager manager(model, unseen, *view);
    EXPECT_EQ(manager.viewWords(), unseen->viewWords());
    EXPECT_EQ(manager.largestViewIndex(), -1);
    QeGsUpdateManager lone(model, nullptr, *view);
    EXPECT_EQ(lone.largestViewIndex(), index);
  }
  container->setStoredValue(7);
  {
    QeGsUpdateManager manager(model, container, *view);
    EXPECT_EQ(manager.value(), 7u);
    EXPECT_EQ(manager.rootState()->value(), 7);
  }
  EXPECT_FALSE(marked());

  // Drawn per viewport: the definitions of the value go out of date for
  // the view, except while the view selects.
  drewWith(QeGsBlockNode::kPerViewport);
  ASSERT_TRUE(container->measure(index).awareness & QeGsBlockNode::kPerViewport);
  bool markedWhileSelecting = true;
  view->whileSelecting = [&] {
    QeGsUpdateManager manager(model, container, *view);
    markedWhileSelecting = marked();
  };
  Reported reactor;
  static_cast<QeGsViewImpl*>(view)->select(nullptr, 0, reactor, 0);
  EXPECT_FALSE(markedWhileSelecting);
  { QeGsUpdateManager manager(model, container, *view); }
  EXPECT_TRUE(marked());
  // Another value's definitions stay.
  definition->setAwareness(index, QeGsBlockNode::kPerViewport);
  container->setStoredValue(8);
  { QeGsUpdateManager manager(model, container, *view); }
  EXPECT_FALSE(marked());

  // The marker: only for an invalid device and a view drawn in parallel;
  // each manager notes whether it was set before, and the one that set it
  // clears it.
  const struct {
    bool invalid;
    int level;
    std::uint32_t during;
  } markers[] = {{false, 2, 0}, {true, 1, 0}, {true, 2, 1}};
  for (const auto& c : markers) {
    parallel.setDeviceFlags(c.invalid ? std::uint32_t{QeGsBaseVectorizeDevice::kInvalidDevice} : 0u);
    view->level = c.level;
    {
      QeGsUpdateManager outer(model, container, *view);
      EXPECT_EQ(model.updateMarker(), c.during) << c.invalid << c.level;
      EXPECT_FALSE(outer.markerWasSet());
      EXPECT_EQ(outer.keepsContextsPerThread(), c.level > 1);
      QeGsUpdateManager inner(model, container, *view);
      EXPECT_EQ(inner.markerWasSet(), c.during != 0);
    }
    EXPECT_EQ(model.updateMarker(), 0u) << c.invalid << c.level;
  }
}

// A context hands its vectorizer the object the model's accessor names for
// the update's drawing, asked once per drawing, with the view's accessor
// where the update covers more than one view index; the object is held for
// the update only.
TEST_F(NodeCacheTest, AContextHandsItsVectorizerTheObjectTheAccessorNamesForTheDrawing) {
  struct Naming : QeGsIndirectEntityAccessorStubImpl {
    QeOpaqueId databaseCachedId(QeRxObject* database) const override {
      ++asked;
      return database ? named : QeOpaqueId();
    }
    QeOpaqueId named;
    mutable int asked = 0;
  } naming, viewAccessor;
  naming.named = fakeId(1);
  model.setIndirectAccessor(&naming);
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  view->setIndirectAccessor(&viewAccessor);
  ASSERT_TRUE(view->update());
  QeGsContainerNode* container = QeGsContainerNode::cast(model.findNode(space));
  ASSERT_NE(container, nullptr);
  QeGiGeometryMetafilePtr drawing = QeGiGeometryMetafile::createObject();
  const QeGiDrawable* named = source.lines[fakeId(1).stub()].get();

  QeGsBaseVectorizer vectorizer;
  vectorizer.setView(view);
  {
    QeGsUpdateManager manager(model, container, *view, drawing.get());
    ASSERT_EQ(manager.viewIndexesInUse(), 1u);
    QeGsUpdateContext context(vectorizer, manager);
    EXPECT_EQ(vectorizer.currentIndirectObject(), named);
    EXPECT_EQ(vectorizer.currentIndirectAccessor(), nullptr);
  }
  EXPECT_EQ(vectorizer.currentIndirectObject(), nullptr);
  // A second view shows the container: the update covers both indexes.
  device.newViewOf(&model, space)->update();
  {
    QeGsUpdateManager manager(model, container, *view, drawing.get());
    ASSERT_EQ(manager.viewIndexesInUse(), 2u);
    QeGsUpdateContext context(vectorizer, manager);
    EXPECT_EQ(vectorizer.currentIndirectObject(), named);
    EXPECT_EQ(vectorizer.currentIndirectAccessor(), &viewAccessor);
  }
  EXPECT_EQ(naming.asked, 1);
  // No drawing, or an id that does not open: nothing is handed.
  naming.named = fakeId(999);
  QeGiGeometryMetafilePtr another = QeGiGeometryMetafile::createObject();
  for (QeRxObject* key : {static_cast<QeRxObject*>(nullptr), static_cast<QeRxObject*>(another.get())}) {
    QeGsUpdateManager manager(model, container, *view, key);
    QeGsUpdateContext context(vectorizer, manager);
    EXPECT_EQ(vectorizer.currentIndirectObject(), nullptr);
  }
}

// The model asks its accessor again for a drawing it named nothing for: an
// accessor it takes over from a view that comes later names the object.
TEST_F(NodeCacheTest, AnAccessorTakenOverLaterNamesWhatTheStubCouldNot) {
  struct Naming : QeGsIndirectEntityAccessorStubImpl {
    QeOpaqueId databaseCachedId(QeRxObject*) const override { return fakeId(1); }
  } naming;
  QeGsVectorizeView* first = device.newViewOf(&model, space);
  ASSERT_TRUE(first->update());
  QeGsContainerNode* container = QeGsContainerNode::cast(model.findNode(space));
  ASSERT_NE(container, nullptr);
  QeGiGeometryMetafilePtr drawing = QeGiGeometryMetafile::createObject();
  QeGsBaseVectorizer vectorizer;
  vectorizer.setView(first);
  const auto handed = [&] {
    QeGsUpdateManager manager(model, container, *first, drawing.get());
    QeGsUpdateContext context(vectorizer, manager);
    return vectorizer.currentIndirectObject();
  };
  EXPECT_EQ(handed(), nullptr);
  auto* second = static_cast<QeGsVectorizeView*>(device.createView());
  second->setIndirectAccessor(&naming);
  device.add(second);
  second->addById(space, &model);
  ASSERT_EQ(&model.indirectAccessor(), &naming);
  EXPECT_EQ(handed(), source.lines[fakeId(1).stub()].get());
}

namespace {

// A line on layer C that first draws a piece on layer A, asking the view
// for its deviation so that its recording is the view's own.
void drawsOnTwoLayers(Line& line, QeOpaqueId pieceLayer, QeOpaqueId ownLayer) {
  line.probe = [pieceLayer, ownLayer](QeGiWorldDraw* draw) {
    draw->deviation(QeGiDeviationType(0), QeGePoint3d());
    draw->subEntityTraits().setLayer(pieceLayer);
    const QeGePoint3d piece[2] = {{10, 90, 0}, {20, 90, 0}};
    draw->geometry().polyline(2, piece, nullptr, -1);
    draw->subEntityTraits().setLayer(ownLayer);
  };
}

// What a recording plays with no view to hide anything: one line per
// polyline, the points in world units.
std::vector<std::string> playedAlone(const QeGsEntityNode::Cached& recording) {
  std::vector<std::string> out;
  QeGsBaseVectorizer vectorizer;
  Collector collector(vectorizer.replayContext(), QeGeMatrix3d(), out);
  vectorizer.replayContext().play(recording, collector, nullptr);
  return out;
}

}  // namespace

// A recording without what it drew on frozen layers: a copy that says it
// left layers out and keeps the extents, made again from what a copy was
// made of; nothing left draws the empty recording.
TEST_F(NodeCacheTest, FilteringFrozenLayersLeavesOutWhatWasDrawnOnThem) {
  using E = QeGsEntityNode;
  const QeOpaqueId layerC = fakeId(202), other = fakeId(203), block = fakeId(101);
  Line& line = source.add(40, {{10, 80, 0}, {20, 80, 0}}, layerC);
  drawsOnTwoLayers(line, layerA, layerC);
  source.containers[block.stub()] = {fakeId(40)};
  QeGsVectorizeView* view = device.newViewOf(&model, block);
  ASSERT_TRUE(view->update());
  const E::Cached* made = static_cast<E*>(model.findNode(fakeId(40)))->metafileFor(view->viewIndex());
  ASSERT_NE(made, nullptr);
  ASSERT_EQ(made->awareness & QeGiBaseVectorizerImpl::kLayerInvisible, 0u);
  E::Cached recording = *made;
  recording.infinite.push_back({QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0), false, QeGiSubEntityTraitsData()});
  recording.infinite.back().traits.layer = layerA;
  const std::string pieceA = "0 10,90 20,90", ownC = "0 10,80 20,80", lineA = "xline";
  ASSERT_EQ(playedAlone(recording), (std::vector<std::string>{pieceA, ownC, lineA, "0 0,0 1,0"}));

  const E::Cached onlyC = E::filterFrozenLayers(recording, {layerA});
  const struct {
    const char* what;
    const E::Cached& from;
    std::vector<QeOpaqueId> frozen;  // ascending
    std::vector<std::string> played;
    bool same;  // the recording itself comes back
  } cases[] = {
      {"nothing frozen", recording, {}, {pieceA, ownC, lineA, "0 0,0 1,0"}, true},
      {"a layer it does not draw on", recording, {other}, {pieceA, ownC, lineA, "0 0,0 1,0"}, true},
      {"the piece's layer, with the infinite line", recording, {layerA}, {ownC}, false},
      {"its own layer", recording, {layerC}, {pieceA, lineA, "0 0,0 1,0"}, false},
      {"both", recording, {layerA, layerC}, {}, false},
      {"a copy, filtered again the same", onlyC, {layerA}, {ownC}, true},
      {"a copy, filtered with more", onlyC, {layerA, layerC}, {}, false},
  };
  for (const auto& c : cases) {
    const E::Cached filtered = E::filterFrozenLayers(c.from, c.frozen);
    EXPECT_EQ(playedAlone(filtered), c.played) << c.what;
    EXPECT_EQ(filtered.metafile.get() == c.from.metafile.get(), c.same) << c.what;
    EXPECT_EQ((filtered.awareness & QeGiBaseVectorizerImpl::kLayerInvisible) != 0,
              !c.same || (c.from.awareness & QeGiBaseVectorizerImpl::kLayerInvisible))
        << c.what;
    EXPECT_TRUE(filtered.extents.minPoint().isEqualTo(recording.extents.minPoint())) << c.what;
    EXPECT_TRUE(filtered.extents.maxPoint().isEqualTo(recording.extents.maxPoint())) << c.what;
  }
  // Nothing left of a recording that asked only what the shared empty
  // recordings stand for: the shared one.
  E::Cached plain = *made;
  plain.awareness = 0;
  EXPECT_EQ(E::filterFrozenLayers(plain, {layerA, layerC}).metafile.get(),
            qegsSharedEmptyMetafile(QeGiBaseVectorizerImpl::kLayerInvisible).get());

  // Whether a recording made for one view's frozen layers serves another's.
  const auto frozenIn = [](std::vector<QeOpaqueId> layers) {
    QeGsModelViewRecord record;
    record.frozenLayers = std::move(layers);
    return record;
  };
  const struct {
    const char* what;
    const E::Cached& from;
    std::vector<QeOpaqueId> made, current;
    bool serves;
    std::vector<std::string> played;
  } refreshes[] = {
      {"left nothing out, nothing frozen here", recording, {layerA}, {}, true, {pieceA, ownC, lineA, "0 0,0 1,0"}},
      {"left nothing out, frozen here", recording, {}, {layerA}, true, {ownC}},
      {"left out the same", onlyC, {layerA}, {layerA}, true, {ownC}},
      {"left out as many others", onlyC, {layerA}, {layerC}, false, {}},
      {"left out fewer", onlyC, {layerA}, {layerA, layerC}, true, {}},
      {"left out more", onlyC, {layerA, layerC}, {layerA}, false, {}},
  };
  for (const auto& c : refreshes) {
    E::Cached refreshed = c.from;
    EXPECT_EQ(E::refreshForView(refreshed, frozenIn(c.made), frozenIn(c.current)), c.serves) << c.what;
    if (c.serves) {
      EXPECT_EQ(playedAlone(refreshed), c.played) << c.what;
    }
  }
}

// A view that takes another view's recording keeps it without what it
// draws on the layers the view freezes; the drawable is not drawn again.
TEST_F(NodeCacheTest, AViewTakingAnotherViewsRecordingLeavesOutTheLayersItFreezes) {
  using E = QeGsEntityNode;
  const QeOpaqueId layerC = fakeId(202), block = fakeId(101);
  Line& line = source.add(40, {{10, 80, 0}, {20, 80, 0}}, layerC);
  drawsOnTwoLayers(line, layerA, layerC);
  source.containers[block.stub()] = {fakeId(40)};
  QeGsVectorizeView* first = device.newViewOf(&model, block);
  QeGsVectorizeView* second = device.newViewOf(&model, block);
  second->freezeLayer(layerA);
  device.update();
  EXPECT_EQ(line.draws, 1);
  auto* node = static_cast<E*>(model.findNode(fakeId(40)));
  const E::Cached* mine = node->metafileFor(first->viewIndex());
  const E::Cached* taken = node->metafileFor(second->viewIndex());
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(taken, nullptr);
  EXPECT_NE(taken->metafile.get(), mine->metafile.get());
  EXPECT_TRUE(taken->awareness & QeGiBaseVectorizerImpl::kLayerInvisible);
  EXPECT_EQ(playedAlone(*taken), std::vector<std::string>{"0 10,80 20,80"});
  EXPECT_EQ(device.drawn[first->viewIndex()].size(), 2u);
  EXPECT_EQ(device.drawn[second->viewIndex()].size(), 1u);
  // Thawed again, the view draws what it had left out.
  second->thawLayer(layerA);
  device.update();
  EXPECT_EQ(device.drawn[second->viewIndex()].size(), 2u);
}

// A recording that views of one regeneration type share, drawn in an
// update of a view that freezes its layer after what it asked changed:
// the view keeps a copy of its own without the layer, and the others keep
// theirs; nothing is drawn again.
TEST_F(NodeCacheTest, ASharedRecordingRefreshedForAViewThatFreezesItsLayerBecomesTheViewsOwn) {
  using E = QeGsEntityNode;
  Line& two = *source.lines[fakeId(2).stub()];
  two.asksView = true;
  QeGsVectorizeView* wire = device.newViewOf(&model, space);
  QeGsVectorizeView* hidden = device.newViewOf(&model, space);
  hidden->setMode(QeGsViewImpl::kHiddenLine);
  device.update();
  auto* node = static_cast<E*>(model.findNode(fakeId(2)));
  ASSERT_EQ(node->holderFlags(), E::kHolderArray);
  const int draws = two.draws;
  // The wireframe view turns hidden and freezes the line's layer.
  wire->setMode(QeGsViewImpl::kHiddenLine);
  wire->freezeLayer(layerA);
  device.update();
  EXPECT_EQ(two.draws, draws);
  EXPECT_EQ(node->holderFlags(), E::kHolderArray | E::kHolderPerView);
  const E::Cached* own = node->metafileFor(wire->viewIndex());
  const E::Cached* others = node->metafileFor(hidden->viewIndex());
  ASSERT_NE(own, nullptr);
  ASSERT_NE(others, nullptr);
  EXPECT_EQ(own->viewIndex, wire->viewIndex());
  EXPECT_TRUE(own->awareness & QeGiBaseVectorizerImpl::kLayerInvisible);
  EXPECT_TRUE(playedAlone(*own).empty());
  EXPECT_EQ(playedAlone(*others).size(), 1u);
  EXPECT_EQ(device.drawn[hidden->viewIndex()].size(), 3u);
  EXPECT_EQ(device.drawn[wire->viewIndex()].size(), 2u);
}

namespace {

// Logs what reaches the extension points; what it records for a change of
// traits is a fresh object each time.
class HookedVectorizer : public QeGsBaseVectorizer {
public:
  QeRxObjectPtr recordedGeometry() override {
    if (!recording) return QeGsBaseVectorizer::recordedGeometry();
    auto made = QeRxObjectImpl<Piece>::createObject();
    return QeRxObjectPtr(made.get());
  }
  void vectorizerHook1(QeRxObject* recorded) override {
    hook1.push_back(recorded);
    if (replace) setReplaceNextPair(true);
  }
  void vectorizerHook2(QeRxObject* argument) override {
    held.push_back(heldValue());
    if (nested) {
      nested = false;
      callWithValue(heldValue() + 1, argument);
      held.push_back(heldValue());
    }
    if (argument == failing) throw QeError(eQeInvalidInput);
  }
  void vectorizerHook3() override { log.push_back("hook3 " + std::to_string(recordings())); }
  void vectorizerHook5(QeRxObject* argument) override { hook5.push_back(argument); }
  bool recording = false;
  bool replace = false;
  bool nested = false;
  QeRxObject* failing = nullptr;
  std::vector<QeRxObject*> hook1;
  std::vector<QeRxObject*> hook5;
  std::vector<std::uint32_t> held;
  std::vector<std::string> log;
};

}  // namespace

// What this vectorizer answers at its extension points, and what reaches a
// derived one's: forwardHook hands on to the fifth hook, a view is drawn
// after the third, the forwarded operations reach the embranchment.
TEST_F(NodeCacheTest, TheExtensionPointsAnswerForTheBaseAndReachTheDerivedVectorizer) {
  QeGsBaseVectorizer base;
  QeGeMatrix3d modelling = QeGeMatrix3d::translation(QeGeVector3d(3, 4, 5));
  base.vectorizerQuery4(modelling);
  const struct {
    const char* what;
    bool answer;
    bool expected;
  } cases[] = {
      {"query1", base.vectorizerQuery1(), false},
      {"query2", base.vectorizerQuery2(), true},
      {"query3", base.vectorizerQuery3(), false},
      {"query4 identity", modelling.isEqualTo(QeGeMatrix3d()), true},
      {"nothing recorded", base.recordedGeometry().get() == nullptr, true},
      {"first output", &base.forwardedOp1() == &base.drawnOutput(), true},
      {"second output", &base.forwardedOp2() == &base.secondOutput(), true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.answer, c.expected) << c.what;
  base.forwardedOp3(QeGeMatrix3d::translation(QeGeVector3d(1, 2, 3)));
  EXPECT_TRUE(base.forwardedOp4().isEqualTo(QeGeMatrix3d::translation(QeGeVector3d(1, 2, 3))));
  EXPECT_TRUE(base.embranchment().modelToWorldTransform().isEqualTo(QeGeMatrix3d::translation(QeGeVector3d(1, 2, 3))));

  HookedVectorizer hooked;
  auto argument = QeRxObjectImpl<Piece>::createObject();
  hooked.forwardHook(argument.get());
  EXPECT_EQ(hooked.hook5, std::vector<QeRxObject*>{argument.get()});
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  hooked.drawView(*view);
  EXPECT_EQ(hooked.log, std::vector<std::string>{"hook3 0"});
  EXPECT_EQ(hooked.recordings(), 3u);
  // A bound view starts the replace mark over; so does resetStateFlag.
  hooked.setReplaceNextPair(true);
  hooked.setView(view);
  EXPECT_FALSE(hooked.replacesNextPair());
  hooked.setReplaceNextPair(true);
  hooked.resetStateFlag(nullptr);
  EXPECT_FALSE(hooked.replacesNextPair());
}

namespace {

// Logs, in one order, the border's outlines and what the extension points
// hear of them.
class BorderLog : public QeGsBaseVectorizer {
public:
  struct Outlines : QeGiEmptyGeometry {
    explicit Outlines(std::vector<std::string>& log) : log(log) {}
    void polylineProc(std::int32_t count, const QeGePoint3d*, const QeGeVector3d*, const QeGeVector3d*,
                      std::int32_t) override {
      log.push_back("outline " + std::to_string(count));
    }
    std::vector<std::string>& log;
  };
  QeRxObjectPtr recordedGeometry() override {
    log.push_back("recorded");
    made = QeRxObjectImpl<Piece>::createObject();
    return QeRxObjectPtr(made.get());
  }
  void resetStateFlag(QeRxObject* recorded) override {
    log.push_back(recorded == made.get() ? "reset it" : "reset other");
    QeGsBaseVectorizer::resetStateFlag(recorded);
  }
  void vectorizerHook1(QeRxObject* recorded) override {
    log.push_back(recorded == made.get() ? "hook1 it" : "hook1 other");
    const QeGiDrawableDesc* desc = currentDrawableDesc();
    heard.push_back({flags(), desc, desc ? desc->parent : nullptr, desc && desc->persistentId.isNull()});
    if (raises) throw QeError(eQeInvalidInput);
  }
  void vectorizerHook2(QeRxObject* argument) override { log.push_back(argument == made.get() ? "hook2 it" : "hook2 other"); }
  std::vector<std::string> log;
  QeRxObjectPtr made;
  // What the first hook saw of the vectorizer while the border was drawn.
  struct Heard {
    std::uint32_t flags;
    const QeGiDrawableDesc* desc;
    const QeGiDrawableDesc* parent;
    bool noId;
  };
  std::vector<Heard> heard;
  bool raises = false;
};

}  // namespace

// While drawing is being kept (0x200), each outline of the border is
// recorded like the nodes' geometry and reaches the hooks; otherwise only
// the outlines are drawn.
TEST_F(NodeCacheTest, TheBorderOfKeptDrawingIsRecordedAndHandedToTheHooks) {
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  view->setViewportBorderVisibility(true);
  const std::int32_t counts[2] = {3, 3};
  const QeGePoint2d points[6] = {{0, 0}, {40, 0}, {0, 40}, {60, 60}, {100, 60}, {60, 100}};
  view->setViewportClipRegion(2, counts, points);
  BorderLog vectorizer;
  BorderLog::Outlines outlines(vectorizer.log);
  vectorizer.setView(view);
  vectorizer.drawViewportBorder(*view, outlines);
  EXPECT_EQ(vectorizer.log, (std::vector<std::string>{"outline 4", "outline 4"}));
  vectorizer.log.clear();
  vectorizer.setFlags(QeGiBaseVectorizerImpl::kCachedDeviations, true);
  vectorizer.setReplaceNextPair(true);
  vectorizer.drawViewportBorder(*view, outlines);
  const std::vector<std::string> one = {"recorded", "outline 4", "reset it", "hook1 it", "hook2 it"};
  std::vector<std::string> both = one;
  both.insert(both.end(), one.begin(), one.end());
  EXPECT_EQ(vectorizer.log, both);
  EXPECT_FALSE(vectorizer.replacesNextPair());
}

// The border shows whatever layers are off or frozen, and stands for no
// drawable: the hooks see both and a descriptor of its own, and the
// flags and the descriptor are back after it, also when a hook raises.
TEST_F(NodeCacheTest, TheBorderDrawsOnNoLayerForNoDrawableAndGivesTheVectorizerBack) {
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  view->setViewportBorderVisibility(true);
  BorderLog vectorizer;
  BorderLog::Outlines outlines(vectorizer.log);
  vectorizer.setView(view);
  vectorizer.setFlags(QeGiBaseVectorizerImpl::kCachedDeviations, true);
  QeGiLocalDrawableDesc outer;
  outer.persistentId = fakeId(7);
  vectorizer.setCurrentDrawableDesc(&outer);
  const std::uint32_t before = vectorizer.flags();
  ASSERT_EQ(before & (QeGiBaseVectorizer::kDrawOffLayers | QeGiBaseVectorizer::kDrawFrozenLayers), 0u);
  for (const bool raises : {false, true}) {
    vectorizer.heard.clear();
    vectorizer.raises = raises;
    EXPECT_EQ(raisedCode([&] { vectorizer.drawViewportBorder(*view, outlines); }), raises ? eQeInvalidInput : 0);
    ASSERT_EQ(vectorizer.heard.size(), 1u) << raises;
    const BorderLog::Heard& heard = vectorizer.heard[0];
    EXPECT_EQ(heard.flags & (QeGiBaseVectorizer::kDrawOffLayers | QeGiBaseVectorizer::kDrawFrozenLayers),
              QeGiBaseVectorizer::kDrawOffLayers | QeGiBaseVectorizer::kDrawFrozenLayers)
        << raises;
    EXPECT_NE(heard.desc, &outer) << raises;
    EXPECT_EQ(heard.parent, &outer) << raises;
    EXPECT_TRUE(heard.noId) << raises;
    EXPECT_EQ(vectorizer.flags(), before) << raises;
    EXPECT_EQ(vectorizer.currentDrawableDesc(), &outer) << raises;
    EXPECT_TRUE(view->lineWeightTable().empty()) << raises;
  }
  // What the derived vectorizer recorded is not held past the outline.
  EXPECT_EQ(vectorizer.made->referenceCount(), 1);
  vectorizer.setCurrentDrawableDesc(nullptr);
}

// The border's width stands in entry 0 of the view's lineweight table (one
// made where the table is empty), the traits weighing nothing; with plot
// styles it is the traits' weight at a hundredth of the view's scale. The
// view has its own scale and table back after the border.
TEST_F(NodeCacheTest, TheBordersWidthIsTheTablesFirstEntryOrAPlotStyleWeightForTheBorderOnly) {
  struct Watching : QeGiEmptyGeometry {
    Watching(const QeGsViewImpl& view, QeGsReplayContext& replay) : view(view), replay(replay) {}
    void polylineProc(std::int32_t, const QeGePoint3d*, const QeGeVector3d*, const QeGeVector3d*,
                      std::int32_t) override {
      scale = view.lineWeightToDcScale();
      table = view.lineWeightTable();
      lineWeight = replay.effectiveTraits().lineWeight;
    }
    const QeGsViewImpl& view;
    QeGsReplayContext& replay;
    double scale = 0;
    std::vector<std::uint8_t> table;
    std::int32_t lineWeight = -1;
  };
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  view->setViewportBorderVisibility(true);
  view->setViewportBorderProperties(0, 7);
  view->setLineWeightToDcScale(2.0);
  const struct {
    const char* what;
    bool plotStyles;
    std::vector<std::uint8_t> table;
    double scale;
    std::vector<std::uint8_t> drawnTable;
    std::int32_t lineWeight;
  } cases[] = {
      {"an empty table", false, {}, 2.0, {7}, 0},
      {"a table of three", false, {1, 2, 3}, 2.0, {7, 2, 3}, 0},
      {"plot styles", true, {1, 2, 3}, 0.01, {1, 2, 3}, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view->setLineWeightEnum(static_cast<int>(c.table.size()), c.table.data());
    QeGsBaseVectorizer vectorizer;
    vectorizer.setView(view);
    vectorizer.setPlotStyleInUse(c.plotStyles);
    Watching watching(*view, vectorizer.replayContext());
    vectorizer.drawViewportBorder(*view, watching);
    EXPECT_EQ(watching.scale, c.scale);
    EXPECT_EQ(watching.table, c.drawnTable);
    EXPECT_EQ(watching.lineWeight, c.lineWeight);
    EXPECT_EQ(view->lineWeightToDcScale(), 2.0);
    EXPECT_EQ(view->lineWeightTable(), c.table);
  }
}

// Kept drawing asked for by the caller (0x200) still holds when the view
// is drawn whole: its entries give the flag back, and the border that
// follows them is recorded and handed to the hooks.
TEST_F(NodeCacheTest, AViewDrawnWholeWithItsDrawingKeptRecordsItsBorderToo) {
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  view->setViewportBorderVisibility(true);
  BorderLog vectorizer;
  vectorizer.setFlags(QeGiBaseVectorizerImpl::kCachedDeviations, true);
  vectorizer.drawView(*view);
  // The entity's changes of traits are recorded in pairs before; the
  // border alone reaches the second hook.
  const std::vector<std::string>& log = vectorizer.log;
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(log.end() - 4, log.end()),
            (std::vector<std::string>{"recorded", "reset it", "hook1 it", "hook2 it"}));
  EXPECT_EQ(std::count(log.begin(), log.end(), "hook2 it"), 1);
  EXPECT_NE(vectorizer.flags() & QeGiBaseVectorizerImpl::kCachedDeviations, 0u);
  const std::vector<std::string>& drawn = device.drawn[view->viewIndex()];
  ASSERT_EQ(drawn.size(), 4u);
  EXPECT_EQ(drawn[3], "0 rgb0.0.0 0,0 100,0 100,100 0,100 0,0");
  // Without the flag the border is only drawn.
  vectorizer.log.clear();
  vectorizer.setFlags(QeGiBaseVectorizerImpl::kCachedDeviations, false);
  vectorizer.drawView(*view);
  EXPECT_EQ(std::count(log.begin(), log.end(), "hook2 it"), 0);
  EXPECT_EQ(vectorizer.flags() & QeGiBaseVectorizerImpl::kCachedDeviations, 0u);
}

// Fails where it is given the rendering type the test names.
class FailingAtType : public QeGsBaseVectorizer {
public:
  explicit FailingAtType(std::int32_t failAt) : m_failAt(failAt) {}
  void setRenderType(std::int32_t type) override {
    if (type == m_failAt) throw QeError(eQeInvalidInput);
    QeGsBaseVectorizer::setRenderType(type);
  }

private:
  std::int32_t m_failAt;
};

// However an update ends, the view's extents are what it measured: all
// of it, what it measured before it raised, or nothing when it raised at
// once or was stopped before it began; never an earlier pass's. The
// view's own render mode is back too.
TEST_F(NodeCacheTest, AnUpdateLeavesTheViewTheExtentsItMeasuredHoweverItEnds) {
  Line loose(QeOpaqueId(), {{80, 80, 0}, {90, 90, 0}});
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  view->add(&loose, nullptr);
  model.setRenderType(5);
  model.setRenderMode(QeGsViewImpl::kHiddenLine);
  const int mode = view->mode();
  QeGeExtents3d earlier(QeGePoint3d(1000, 1000, 0), QeGePoint3d(2000, 2000, 0));
  const struct {
    const char* what;
    std::int32_t failAt;
    bool stopped;
    double maxX;  // 0: empty
  } cases[] = {
      {"whole", -1, false, 90},
      {"raised at the loose drawable", 0, false, 60},
      {"raised at the model's entry", 5, false, 0},
      {"stopped before the first entry", -1, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view->accumulateExtents(earlier, false);
    FailingAtType vectorizer(c.failAt);
    StopContext context;
    context.stop = c.stopped;
    vectorizer.setContext(&context);
    EXPECT_EQ(raisedCode([&] { vectorizer.update(*view); }), c.failAt < 0 ? 0 : eQeInvalidInput);
    QeGeExtents3d extents;
    view->storedExtents(extents);
    if (c.maxX == 0) {
      EXPECT_FALSE(extents.isValidExtents());
    } else {
      ASSERT_TRUE(extents.isValidExtents());
      EXPECT_TRUE(extents.minPoint().isEqualTo(QeGePoint3d(10, 10, 0)));
      EXPECT_EQ(extents.maxPoint().x, c.maxX);
    }
    EXPECT_EQ(view->mode(), mode);
  }
  // The accumulator a vectorizer keeps starts empty for each update.
  FailingAtType kept(-1);
  kept.update(*view);
  ASSERT_TRUE(view->erase(&loose));
  kept.update(*view);
  QeGeExtents3d extents;
  view->storedExtents(extents);
  EXPECT_EQ(extents.maxPoint().x, 60.0);
}

// A model with a render mode of its own is drawn in it, the view keeping
// its mode and staying valid; 7 leaves the view's mode.
TEST_F(NodeCacheTest, AModelWithARenderModeOfItsOwnIsDrawnInItForThePassOnly) {
  std::vector<int> seen;
  source.lines[fakeId(1).stub()]->probe = [&](QeGiWorldDraw* draw) { seen.push_back(draw->regenType()); };
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  device.update();
  ASSERT_TRUE(view->isValid());
  const int mode = view->mode();
  QeGsBaseVectorizer vectorizer;
  const struct {
    std::int32_t modelMode;
    int regenType;
  } cases[] = {
      {QeGsBaseModel::kViewsRenderMode, 2},
      {QeGsViewImpl::kHiddenLine, 3},
      {QeGsViewImpl::kFlatShaded, 4},
  };
  for (const auto& c : cases) {
    model.setRenderMode(c.modelMode);
    seen.clear();
    vectorizer.update(*view);
    EXPECT_EQ(view->mode(), mode) << c.modelMode;
    EXPECT_TRUE(view->isValid()) << c.modelMode;
    if (c.modelMode != QeGsBaseModel::kViewsRenderMode) {
      EXPECT_EQ(seen, std::vector<int>{c.regenType}) << c.modelMode;
    }
  }
  // With 7 the drawable draws in the view's own mode, and a mode the view
  // is given meanwhile is not taken back: only a switch is undone.
  model.setRenderMode(QeGsBaseModel::kViewsRenderMode);
  view->setMode(QeGsViewImpl::kBoundingBox);
  std::vector<int> modes;
  source.lines[fakeId(1).stub()]->probe = [&](QeGiWorldDraw*) {
    modes.push_back(view->mode());
    view->setMode(QeGsViewImpl::kHiddenLine);
  };
  vectorizer.display(*view);
  EXPECT_EQ(modes, std::vector<int>{QeGsViewImpl::kBoundingBox});
  EXPECT_EQ(view->mode(), QeGsViewImpl::kHiddenLine);
}

// The held value lasts while the second hook runs, nested calls included,
// and the value before is back however the hook ends.
TEST_F(NodeCacheTest, IsHeldWhileTheSecondHookRunsAndRestoredAfterIt) {
  HookedVectorizer hooked;
  auto argument = QeRxObjectImpl<Piece>::createObject();
  hooked.nested = true;
  hooked.callWithValue(7, argument.get());
  EXPECT_EQ(hooked.held, (std::vector<std::uint32_t>{7, 8, 7}));
  EXPECT_EQ(hooked.heldValue(), 0u);
  hooked.held.clear();
  hooked.failing = argument.get();
  hooked.nested = true;
  EXPECT_THROW(hooked.callWithValue(20, argument.get()), QeError);
  EXPECT_EQ(hooked.held, (std::vector<std::uint32_t>{20, 21}));
  EXPECT_EQ(hooked.heldValue(), 0u);
}

// The layer node looked up last is remembered until the model erases or
// changes something; a null layer has none.
TEST_F(NodeCacheTest, TheLastLayerNodeIsRememberedWhileTheModelKeepsIt) {
  QeGsBaseModel own;
  QeGsBaseModel other;
  QeGsBaseVectorizer vectorizer;
  const QeOpaqueId layer = fakeId(300);
  QeGsLayerNode* node = vectorizer.cachedNodeRecord(layer, own);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node, own.findNode(layer));
  EXPECT_EQ(vectorizer.cachedNodeRecord(layer, own), node);
  // Another model has a node of its own.
  QeGsLayerNode* others = vectorizer.cachedNodeRecord(layer, other);
  EXPECT_EQ(others, other.findNode(layer));
  EXPECT_NE(others, node);
  EXPECT_EQ(vectorizer.cachedNodeRecord(QeOpaqueId(), own), nullptr);
  vectorizer.cachedNodeRecord(layer, own);
  own.onErased(layer);
  ASSERT_EQ(own.findNode(layer), nullptr);
  QeGsLayerNode* again = vectorizer.cachedNodeRecord(layer, own);
  EXPECT_NE(again, nullptr);
  EXPECT_EQ(again, own.findNode(layer));
}

// Each change of traits while a model's entities are recorded names the
// layer node drawn with: a pair that holds what the derived vectorizer
// recorded stays and a new one follows (the first hook told of the old
// one), unless the replace mark is set.
TEST_F(NodeCacheTest, ChangesOfTraitsRecordTheLayerNodeDrawnWithInPairs) {
  const struct {
    bool replace;
    std::size_t pairs;
  } cases[] = {{false, 2}, {true, 1}};
  for (const auto& c : cases) {
    QeGsBaseModel fresh(&source);
    HookedVectorizer hooked;
    hooked.recording = true;
    hooked.replace = c.replace;
    QeGsVectorizeView* view = device.newViewOf(&fresh, space);
    // Drawing order 3, 1 (no layer), 2 (layer A).
    hooked.update(*view);
    const auto& pairs = hooked.recordedPairs();
    ASSERT_EQ(pairs.size(), c.pairs) << c.replace;
    EXPECT_EQ(pairs.back().record, fresh.findNode(layerA));
    EXPECT_NE(pairs.back().recorded.get(), nullptr);
    if (c.pairs == 2) {
      EXPECT_EQ(pairs.front().record, nullptr);
    }
    ASSERT_EQ(hooked.hook1.size(), 1u);
    if (c.pairs == 2) {
      EXPECT_EQ(hooked.hook1[0], pairs.front().recorded.get());
    }
    view->eraseAll();
  }
  // Recording nothing of its own, the base vectorizer keeps one pair.
  QeGsBaseModel fresh(&source);
  QeGsBaseVectorizer base;
  QeGsVectorizeView* view = device.newViewOf(&fresh, space);
  base.update(*view);
  ASSERT_EQ(base.recordedPairs().size(), 1u);
  EXPECT_EQ(base.recordedPairs()[0].record, fresh.findNode(layerA));
  view->eraseAll();
}

// Before a record is played: the traits start over where the record has
// none, asks for the defaults or the vectorizer asks; they are applied
// where forced or where two records follow each other and the first says
// so; the record's drawable becomes the current one and its kind is kept.
TEST_F(NodeCacheTest, ARecordAppliesItsTraitsWhereItsNeighbourOrTheVectorizerAsks) {
  using R = QeGsBaseVectorizer::NodeRecord;
  auto traitsOf = [](std::uint32_t index) {
    auto data = std::make_shared<QeGiSubEntityTraitsData>();
    data->color = QeEntityColor(0xC3000000u | index);
    return std::shared_ptr<const QeGiSubEntityTraitsData>(data);
  };
  const std::uint32_t kept = 0xC3000009u;
  const std::uint32_t defaults = QeGiSubEntityTraitsData().color.rawColor();
  enum Order { kApart, kFollows, kPrecedes, kSame };
  const struct {
    const char* what;
    Order order;
    std::uint32_t previousFlags;
    std::uint32_t recordFlags;
    bool traits;
    bool forced;
    std::uint32_t vectorizerFlags;
    std::uint32_t expected;
  } cases[] = {
      {"apart", kApart, R::kAppliesAcross, R::kAppliesAcross, true, false, 0, kept},
      {"follows one that applies across", kFollows, R::kAppliesAcross, 0, true, false, 0, 0xC3000005u},
      {"follows one that does not", kFollows, 0, R::kAppliesAcross, true, false, 0, kept},
      {"precedes and applies across", kPrecedes, 0, R::kAppliesAcross, true, false, 0, 0xC3000005u},
      {"forced", kApart, 0, 0, true, true, 0, 0xC3000005u},
      {"without traits", kApart, 0, 0, false, false, 0, defaults},
      {"asking for the defaults", kApart, 0, R::kDefaultTraits, true, false, 0, defaults},
      {"the same record again", kSame, 0, R::kDefaultTraits, true, false, 0, kept},
      {"the vectorizer asks", kSame, 0, 0, true, false, QeGsBaseVectorizer::kResetRecordTraits, defaults},
  };
  for (const auto& c : cases) {
    QeGsBaseVectorizer vectorizer;
    QeGiDrawableDesc desc;
    R previous;
    previous.flags = c.previousFlags;
    previous.traits = traitsOf(3);
    R record;
    record.flags = c.recordFlags;
    if (c.traits) record.traits = traitsOf(5);
    record.descriptor = &desc;
    record.kind = 6;
    if (c.order == kFollows) previous.next = &record;
    if (c.order == kPrecedes) record.next = &previous;
    vectorizer.setForceRecordTraits(c.forced);
    vectorizer.setFlags(c.vectorizerFlags, true);
    vectorizer.heldTraits()->color = QeEntityColor(kept);
    vectorizer.beginNodeRecord(record, c.order == kSame ? &record : &previous);
    EXPECT_EQ(vectorizer.heldTraits()->color.rawColor(), c.expected) << c.what;
    EXPECT_EQ(vectorizer.flags() & QeGsBaseVectorizer::kResetRecordTraits, 0u) << c.what;
    EXPECT_EQ(vectorizer.currentDrawableDesc(), &desc) << c.what;
    EXPECT_EQ(vectorizer.recordKind(), 6) << c.what;
  }
}

// In a section's faded part records of kinds 5, 9, 13, ... take the first
// fade transparency and 6, 10, 14, ... the second; the rest, and every
// record outside the faded part, keep theirs.
TEST_F(NodeCacheTest, RecordsOfTheFadedPartTakeTheFadeOfTheirKind) {
  const std::uint32_t own = 0x02000011u;
  const std::uint32_t first = 0x02000066u;
  const std::uint32_t second = 0x02000033u;
  const struct {
    std::int32_t kind;
    bool faded;
    std::uint32_t expected;
  } cases[] = {{5, true, first},   {9, true, first},  {13, true, first}, {6, true, second}, {10, true, second},
               {14, true, second}, {0, true, own},    {1, true, own},    {2, true, own},    {4, true, own},
               {7, true, own},     {8, true, own},    {5, false, own},   {6, false, own}};
  for (const auto& c : cases) {
    QeGsBaseVectorizer vectorizer;
    QeGsBaseVectorizer::NodeRecord record;
    auto traits = std::make_shared<QeGiSubEntityTraitsData>();
    traits->transparency = own;
    record.traits = traits;
    record.kind = c.kind;
    vectorizer.setForceRecordTraits(true);
    vectorizer.beginNodeRecord(record, nullptr);
    vectorizer.setFadeTransparencies(first, second);
    vectorizer.setFlags(QeGsBaseVectorizer::kFadedPass, c.faded);
    vectorizer.applyRecordFade();
    EXPECT_EQ(vectorizer.heldTraits()->transparency, c.expected) << c.kind << " " << c.faded;
  }
}

// A block path's transform: the innermost reference's coordinate system
// first, then each enclosing one.
TEST_F(NodeCacheTest, MultipliesTheReferencesFromTheInnermostOutwards) {
  using E = QeGsBaseVectorizer::BlockPathEntry;
  E inner;
  inner.origin = QeGePoint3d(1, 0, 0);
  E outer;
  outer.origin = QeGePoint3d(10, 0, 0);
  outer.xAxis = QeGeVector3d(0, 1, 0);
  outer.yAxis = QeGeVector3d(-1, 0, 0);
  const struct {
    std::vector<E> path;
    QeGePoint3d expected;
  } cases[] = {{{}, {2, 3, 0}}, {{inner}, {3, 3, 0}}, {{inner, outer}, {7, 3, 0}}, {{outer, inner}, {8, 2, 0}}};
  for (const auto& c : cases) {
    QeGePoint3d p(2, 3, 0);
    p.transformBy(QeGsBaseVectorizer::pathTransform(c.path));
    EXPECT_TRUE(p.isEqualTo(c.expected)) << c.path.size() << ": " << p.x << "," << p.y;
  }
}

// An update that one of its vectorizers stopped stops every other, even one
// told never to stop; otherwise a vectorizer told never to stop does not,
// whatever its context says.
TEST_F(NodeCacheTest, TheUpdatesSharedFlagStopsEveryVectorizerOfIt) {
  StopContext context;
  context.stop = true;
  const struct {
    bool contextStops;
    bool neverAbort;
    bool updateStopped;
    bool expected;
  } cases[] = {{false, false, false, false}, {true, false, false, true}, {true, true, false, false},
               {false, false, true, true},   {false, true, true, true}};
  for (const auto& c : cases) {
    QeGsUpdateManager manager;
    QeGsBaseVectorizer vectorizer;
    StopContext says;
    says.stop = c.contextStops;
    vectorizer.setContext(&says);
    vectorizer.setFlags(QeGsBaseVectorizer::kNeverAbort, c.neverAbort);
    vectorizer.setCurrentUpdateState(manager.rootState());
    if (c.updateStopped) manager.abort();
    EXPECT_EQ(vectorizer.regenAbort(), c.expected) << c.contextStops << c.neverAbort << c.updateStopped;
    vectorizer.setCurrentUpdateState(nullptr);
  }
}

// A reactor that says stop ends the pick after the drawable it was told
// of; the next pick starts afresh.
TEST_F(NodeCacheTest, APickEndsOnceTheReactorSaysStop) {
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  ASSERT_TRUE(view->update());
  // Drawables without a model after the container's entities, each
  // drawing one with an id.
  Line eight(fakeId(8), {{10, 80, 0}, {30, 80, 0}});
  Line nine(fakeId(9), {{10, 90, 0}, {30, 90, 0}});
  Line first(QeOpaqueId(), {{10, 80, 0}, {10, 80, 0}});
  Line second(QeOpaqueId(), {{10, 90, 0}, {10, 90, 0}});
  first.probe = [&](QeGiWorldDraw* draw) { draw->geometry().draw(&eight); };
  second.probe = [&](QeGiWorldDraw* draw) { draw->geometry().draw(&nine); };
  view->add(&first, nullptr);
  view->add(&second, nullptr);
  const QeGePoint2d box[2] = {{0, 0}, {100, 100}};
  const QeGePoint2d top[2] = {{0, 75}, {100, 100}};
  const struct {
    const QeGePoint2d* box;
    std::uint32_t answer;
    std::vector<std::uintptr_t> expected;
  } cases[] = {{box, QeGiSelectReactor::kStop, {3}},
               {box, 0, {3, 1, 2, 8, 9}},
               {top, QeGiSelectReactor::kStop, {8}},
               {top, 0, {8, 9}}};
  QeGsBaseVectorizer vectorizer;
  for (const auto& c : cases) {
    Answering reactor;
    reactor.answer = c.answer;
    vectorizer.select(*view, c.box, 2, QeGiSelectProc::kCrossing, reactor);
    EXPECT_EQ(reactor.names, c.expected) << c.answer << " " << c.box[0].y;
    EXPECT_EQ(vectorizer.flags() & QeGsBaseVectorizer::kSelectionStopped, 0u);
  }
}
