// The node cache under the graphics-system vectorizer: recordings shared
// by views or kept per view, containers in drawing order, layers frozen in
// one view, picks, draw errors, highlight and the rectangle an erased
// entity leaves to redraw.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphics/gi/QeGiDrawable.h"
#include "graphics/gi/QeGiGeometrySimplifier.h"
#include "graphics/gi/QeGiWorldDraw.h"
#include "graphics/gs/QeGsBaseVectorizer.h"
#include "kernel/QeError.h"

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
    traits->setLineWeight(lineWeight);
    return kDrawableIsAnEntity;
  }
  bool drawWorldImpl(QeGiWorldDraw* draw) const override {
    ++draws;
    if (asksView) draw->regenType();
    if (infinite)
      draw->geometry().xline(points[0], points[1]);
    else
      draw->geometry().polyline(static_cast<std::int32_t>(points.size()), points.data(), nullptr, -1);
    if (fails) throw QeError(eQeInvalidInput);
    return true;
  }
  QeOpaqueId id;
  std::vector<QeGePoint3d> points;
  QeOpaqueId layer;
  std::int16_t lineWeight = 0;
  bool asksView = false;
  bool infinite = false;
  bool fails = false;
  mutable int draws = 0;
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

  Line& add(std::uintptr_t n, std::vector<QeGePoint3d> points, QeOpaqueId layer = QeOpaqueId()) {
    auto line = std::make_unique<Line>(fakeId(n), std::move(points), layer);
    Line& made = *line;
    lines[fakeId(n).stub()] = std::move(line);
    return made;
  }
  std::map<QeDbStub*, std::unique_ptr<Line>> lines;
  std::map<QeDbStub*, std::vector<QeOpaqueId>> containers;
  std::map<QeDbStub*, QeGsCache*> links;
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

private:
  QeGsReplayContext& m_context;
  QeGeMatrix3d m_toDevice;
  std::vector<std::string>& m_out;
};

// A 100 x 100 pixel device showing world 0..100 on both axes.
class Device : public QeGsVectorizeDevice {
public:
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
    auto made = std::make_unique<Reporting>(errors);
    return made;
  }
  QeGiConveyorGeometry* displayGeometry(QeGsViewImpl& view, QeGiConveyorContext& context) override {
    drawn[view.viewIndex()].clear();
    m_collector = std::make_unique<Collector>(static_cast<QeGsReplayContext&>(context), view.worldToDeviceMatrix(),
                                              drawn[view.viewIndex()]);
    return m_collector.get();
  }
  void onInvalidate(QeGsViewImpl& view) override { invalidations.push_back(std::to_string(view.viewIndex()) + " all"); }
  void onInvalidateRect(QeGsViewImpl& view, const std::int32_t r[4]) override {
    invalidations.push_back(std::to_string(view.viewIndex()) + " " + std::to_string(r[0]) + "," +
                            std::to_string(r[1]) + "," + std::to_string(r[2]) + "," + std::to_string(r[3]));
  }

  class Reporting : public QeGsBaseVectorizer {
  public:
    explicit Reporting(std::vector<std::string>& errors) : m_errors(errors) {}
    void reportDrawError(const QeOpaqueId& id, const QeString& message) override {
      QeGsBaseVectorizer::reportDrawError(id, message);
      m_errors.push_back(std::to_string(std::uintptr_t(id.stub()) / 16));
    }

  private:
    std::vector<std::string>& m_errors;
  };

  std::map<int, std::vector<std::string>> drawn;
  std::vector<std::string> invalidations;
  std::vector<std::string> errors;

private:
  std::unique_ptr<Collector> m_collector;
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

TEST_F(NodeCacheTest, TwoViewsShareWhatAsksNothingOfTheView) {
  source.lines[fakeId(3).stub()]->asksView = true;
  QeGsVectorizeView* first = device.newViewOf(&model, space);
  QeGsVectorizeView* second = device.newViewOf(&model, space);
  device.update();
  EXPECT_EQ(device.drawn[first->viewIndex()], device.drawn[second->viewIndex()]);
  // Lines 1 and 2 drew once for both views; line 3 asked for the
  // regeneration type and drew for each.
  EXPECT_EQ(source.lines[fakeId(1).stub()]->draws, 1);
  EXPECT_EQ(source.lines[fakeId(2).stub()]->draws, 1);
  EXPECT_EQ(source.lines[fakeId(3).stub()]->draws, 2);
  auto* shared = static_cast<QeGsEntityNode*>(model.findNode(fakeId(1)));
  auto* own = static_cast<QeGsEntityNode*>(model.findNode(fakeId(3)));
  EXPECT_EQ(shared->recordingCount(), 1u);
  EXPECT_EQ(shared->metafileFor(first->viewIndex()), shared->metafileFor(second->viewIndex()));
  EXPECT_EQ(own->recordingCount(), 2u);
  EXPECT_NE(own->metafileFor(first->viewIndex()), own->metafileFor(second->viewIndex()));
  // Displaying again draws nothing anew.
  first->invalidate();
  second->invalidate();
  device.update();
  EXPECT_EQ(source.lines[fakeId(3).stub()]->draws, 2);
  // A change of the entity draws it again.
  model.onModified(fakeId(1));
  device.update();
  EXPECT_EQ(source.lines[fakeId(1).stub()]->draws, 2);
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

TEST_F(NodeCacheTest, InfiniteLinesAreKeptBesideTheMetafileAndMeasureNothing) {
  source.add(4, {{70, 0, 0}, {70, 1, 0}}).infinite = true;
  source.containers[space.stub()].push_back(fakeId(4));
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  view->update();
  const std::vector<std::string>& drawn = device.drawn[view->viewIndex()];
  ASSERT_EQ(drawn.size(), 5u);
  EXPECT_EQ(drawn[3], "xline");
  EXPECT_EQ(drawn[4], "4 70,0 70,1");
  QeGeExtents3d extents;
  view->storedExtents(extents);
  EXPECT_TRUE(extents.maxPoint().isEqualTo(QeGePoint3d(60, 60, 0)));
  // Picked far from its two points.
  QeGsBaseVectorizer vectorizer;
  const std::vector<QeOpaqueId> hits = vectorizer.select(*view, QeGePoint2d(69.5, 95));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].stub(), fakeId(4).stub());
}

TEST_F(NodeCacheTest, AFailingDrawableIsReportedAndTheRestIsDrawn) {
  source.lines[fakeId(3).stub()]->fails = true;
  QeGsVectorizeView* view = device.newViewOf(&model, space);
  view->update();
  EXPECT_EQ(device.errors, (std::vector<std::string>{"3"}));
  // What it drew before the error stays; the others follow.
  EXPECT_EQ(device.drawn[view->viewIndex()].size(), 3u);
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
    view->eraseAll();
  }
  EXPECT_TRUE(model.views().empty());
}

}  // namespace
