// The hidden-line remover: a box shell seen from an isometric view, the
// interval arithmetic, triangles pierced by lines, and the node's life.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "conveyor_support.h"
#include "geometry/QeGeMatrix3d.h"
#include "graphics/gi/QeGiTraits.h"
#include "graphics/gi/hlr/QeGiHLRemover.h"
#include "kernel/QeError.h"
#include "kernel/QeRxDynamicLinker.h"
#include "kernel/QeRxModule.h"
#include "tests/fileio/StdThreadQueue.h"

namespace {

using P3 = QeGePoint3d;
using Intervals = QeGiHLRemoverImpl::Intervals;

// A context whose traits the remover may change (it fills what hides).
class HlrContext : public PlainContext {
public:
  QeGiSubEntityTraitsData* heldTraits() const override { return const_cast<QeGiSubEntityTraitsData*>(&traits); }
};

// The 2 x 4 x 6 box seen along (1, 1, 1) (z towards the viewer), or with z
// negated.
struct Box {
  explicit Box(bool negate) {
    const QeGeMatrix3d view = QeGeMatrix3d::worldToPlane(QeGeVector3d(1, 1, 1));
    for (int i = 0; i < 8; ++i) {
      P3 p((i & 1) ? 2 : 0, (i & 2) ? 4 : 0, (i & 4) ? 6 : 0);
      world.push_back(p);
      p.transformBy(view);
      if (negate) p.z = -p.z;
      vertices.push_back(p);
    }
  }
  void draw(QeGiConveyorGeometry& g) const {
    // Outward faces: z = 0, z = 6, y = 0, y = 4, x = 0, x = 2.
    const std::int32_t faces[] = {4, 0, 2, 3, 1, 4, 4, 5, 7, 6, 4, 0, 1, 5, 4,
                                  4, 2, 6, 7, 3, 4, 0, 4, 6, 2, 4, 1, 3, 7, 5};
    g.shellProc(8, vertices.data(), 30, faces);
  }
  // Which box edge (pair of corner numbers) a piece lies on, or "".
  std::string edgeOf(const P3& a, const P3& b) const {
    for (int i = 0; i < 8; ++i)
      for (int j = i + 1; j < 8; ++j) {
        const int diff = i ^ j;
        if (diff != 1 && diff != 2 && diff != 4) continue;
        const QeGeVector3d e = vertices[j] - vertices[i];
        auto on = [&](const P3& p) {
          const QeGeVector3d w = p - vertices[i];
          const double t = w.dotProduct(e) / e.dotProduct(e);
          return t > -1e-6 && t < 1 + 1e-6 && (w - e * t).length() < 1e-6;
        };
        if (on(a) && on(b)) return std::to_string(i) + "-" + std::to_string(j);
      }
    return "";
  }
  std::vector<P3> world;
  std::vector<P3> vertices;
};

// Each box edge with the length of its pieces, from point pairs.
std::map<std::string, double> edgeLengths(const Box& box, const std::vector<P3>& pairs) {
  std::map<std::string, double> out;
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2)
    out[box.edgeOf(pairs[i], pairs[i + 1])] += (pairs[i + 1] - pairs[i]).length();
  return out;
}

class HiddenLineTest : public GiModuleSuite {
protected:
  void SetUp() override {
    node.setDrawContext(&context);
    node.setDeviationValues(std::vector<double>(5, 0.01));
    node.input().addSourceNode(entry);
    node.setEnabled(true);
  }
  void TearDown() override { node.input().removeSourceNode(entry); }
  QeGiConveyorGeometry& in() { return entry.destGeometry(); }
  // Visible and hidden point pairs of every record.
  void collect(std::vector<P3>& visible, std::vector<P3>& hidden) {
    QeGiHlrResultsPtr results = node.results();
    while (const QeGiHlrResults::LineRecord* record = results->next()) {
      visible.insert(visible.end(), record->visible.begin(), record->visible.end());
      hidden.insert(hidden.end(), record->points.begin(), record->points.end());
    }
  }

  HlrContext context;
  QeGiConveyorEntryPoint entry;
  QeStaticRxObject<QeGiHLRemoverImpl> node;
};

}  // namespace

TEST_F(HiddenLineTest, BoxShellShowsNineEdgesFromAnIsometricView) {
  for (const bool invert : {false, true}) {
    SCOPED_TRACE(invert ? "z negated, invertZ" : "plain");
    node.clear();
    node.setInvertZ(invert);
    node.setKeepHidden(true);
    const Box box(invert);
    box.draw(in());
    node.process();
    std::vector<P3> visible, hidden;
    collect(visible, hidden);
    const std::map<std::string, double> seen = edgeLengths(box, visible);
    const std::map<std::string, double> behind = edgeLengths(box, hidden);
    EXPECT_EQ(seen.count(""), 0u);
    EXPECT_EQ(behind.count(""), 0u);
    // Every edge is drawn by its two faces: whole edges count twice.
    int whole = 0;
    for (const auto& [edge, length] : seen) {
      const int i = edge[0] - '0', j = edge[2] - '0';
      const double full = (box.vertices[j] - box.vertices[i]).length();
      EXPECT_NEAR(length, 2 * full, 1e-6) << edge;
      ++whole;
    }
    EXPECT_EQ(whole, 9);
    // The three edges at the corner farthest from the viewer, hidden whole.
    int far = 0;
    for (int i = 1; i < 8; ++i)
      if (invert ? box.vertices[i].z > box.vertices[far].z : box.vertices[i].z < box.vertices[far].z) far = i;
    EXPECT_EQ(behind.size(), 3u);
    for (const auto& [edge, length] : behind) {
      EXPECT_TRUE(edge[0] - '0' == far || edge[2] - '0' == far) << edge;
      EXPECT_EQ(seen.count(edge), 0u) << edge;
    }

    // A ray-cast at 100 samples per edge agrees: a sample is visible when no
    // face triangle lies in front of it.
    auto coveredAt = [&](const P3& p) {
      const std::int32_t tris[][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                      {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
      for (const auto& t : tris) {
        const P3 &a = box.vertices[t[0]], &b = box.vertices[t[1]], &c = box.vertices[t[2]];
        const double det = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
        if (std::fabs(det) < 1e-12) continue;
        const double u = ((p.x - a.x) * (c.y - a.y) - (c.x - a.x) * (p.y - a.y)) / det;
        const double v = ((b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y)) / det;
        if (u < -1e-9 || v < -1e-9 || u + v > 1 + 1e-9) continue;
        const double z = a.z + u * (b.z - a.z) + v * (c.z - a.z);
        if (invert ? z < p.z - 1e-6 : z > p.z + 1e-6) return true;
      }
      return false;
    };
    for (int i = 0; i < 8; ++i)
      for (const int bit : {1, 2, 4}) {
        const int j = i | bit;
        if (j == i) continue;
        const std::string edge = std::to_string(i) + "-" + std::to_string(j);
        for (int s = 1; s < 100; ++s) {
          const P3 p = box.vertices[i] + (box.vertices[j] - box.vertices[i]) * (s / 100.0);
          EXPECT_EQ(coveredAt(p), seen.count(edge) == 0) << edge << " sample " << s;
        }
      }
  }
}

TEST(HiddenLineIntervals, MergeComplementAndPieces) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> added;
    Intervals merged;
  };
  const Case cases[] = {
      {"closer than the tolerance", {{0.2, 0.5}, {0.5 + 0.5e-9, 0.8}}, {{0.2, 0.8}}},
      {"apart", {{0.6, 0.8}, {0.1, 0.3}}, {{0.1, 0.3}, {0.6, 0.8}}},
      {"one spanning two", {{0.1, 0.2}, {0.4, 0.5}, {0.15, 0.45}}, {{0.1, 0.5}}},
      {"contained", {{0.1, 0.9}, {0.3, 0.4}}, {{0.1, 0.9}}},
      {"reaching on", {{0.1, 0.3}, {0.5, 0.6}, {0.2, 0.55}}, {{0.1, 0.6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Intervals list;
    for (const auto& [a, b] : c.added) QeGiHLRemoverImpl::addInterval(list, a, b, 1e-9);
    EXPECT_EQ(list, c.merged);
  }
  Intervals list{{0.2, 0.8}};
  std::vector<P3> out;
  EXPECT_FALSE(QeGiHLRemoverImpl::emitPieces(P3(0, 0, 0), QeGeVector3d(10, 0, 0), list, out, 1e-9));
  EXPECT_EQ(out, (std::vector<P3>{P3(0, 0, 0), P3(2, 0, 0), P3(8, 0, 0), P3(10, 0, 0)}));
  QeGiHLRemoverImpl::complementIntervals(list, 1e-9);
  EXPECT_EQ(list, (Intervals{{0.0, 0.2}, {0.8, 1.0}}));
  Intervals none;
  QeGiHLRemoverImpl::complementIntervals(none, 1e-9);
  EXPECT_EQ(none, (Intervals{{0.0, 1.0}}));
}

TEST_F(HiddenLineTest, SegmentsAgainstTriangles) {
  struct Case {
    const char* what;
    std::vector<std::vector<P3>> triangles;
    P3 a, b;
    bool invert;
    std::vector<P3> visible;
  };
  const std::vector<P3> flat = {P3(-1, -1, 0), P3(3, -1, 0), P3(-1, 3, 0)};
  const Case cases[] = {
      {"nothing in front", {flat}, P3(0, 0, 1), P3(1, 0, 1), false, {P3(0, 0, 1), P3(1, 0, 1)}},
      {"wholly behind", {flat}, P3(0, 0, -1), P3(1, 0, -1), false, {}},
      {"behind, with the depth inverted", {flat}, P3(0, 0, -1), P3(1, 0, -1), true, {P3(0, 0, -1), P3(1, 0, -1)}},
      {"piercing", {flat}, P3(0, 0, 1), P3(2, 0, -1), false, {P3(0, 0, 1), P3(1, 0, 0)}},
      {"piercing, inverted", {flat}, P3(0, 0, 1), P3(2, 0, -1), true, {P3(1, 0, 0), P3(2, 0, -1)}},
      {"two triangles crossing each other",
       {{P3(0, -1, 0), P3(2, -1, 0), P3(0, 2, 0)}, {P3(0.5, -1, 1), P3(3, -1, -1), P3(0.5, 2, 1)}},
       P3(-1, 0, -0.5),
       P3(4, 0, -0.5),
       false,
       {P3(-1, 0, -0.5), P3(0, 0, -0.5), P3(3 - 2.5 / 3, 0, -0.5), P3(4, 0, -0.5)}},
      {"through a vertex only", {flat}, P3(-2, 3, -1), P3(0, 3, -1), false, {P3(-2, 3, -1), P3(0, 3, -1)}},
      {"seen end on, away from everything", {flat}, P3(5, 5, -1), P3(5, 5, 1), false, {P3(5, 5, -1), P3(5, 5, 1)}},
      {"seen end on, beside the triangle", {flat}, P3(2.5, 2.5, -1), P3(2.5, 2.5, 1), false,
       {P3(2.5, 2.5, -1), P3(2.5, 2.5, -1)}},
      {"seen end on, under the triangle", {flat}, P3(0, 0, -2), P3(0, 0, -1), false, {}},
      {"along a triangle's own edge", {flat}, P3(-1, -1, 0), P3(3, -1, 0), false, {P3(-1, -1, 0), P3(3, -1, 0)}},
      {"edge-on triangle hides nothing",
       {{P3(-1, 0, 1), P3(3, 0, 1), P3(1, 0, 5)}},
       P3(0, 0, 0),
       P3(2, 0, 0),
       false,
       {P3(0, 0, 0), P3(2, 0, 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    node.clear();
    node.setInvertZ(c.invert);
    node.setKeepHidden(false);
    for (const std::vector<P3>& t : c.triangles) {
      const std::int32_t face[] = {3, 0, 1, 2};
      in().shellProc(3, t.data(), 4, face);
    }
    const std::size_t edgeRecords = node.lines().size();
    const P3 line[] = {c.a, c.b};
    in().polylineProc(2, line);
    node.process();
    ASSERT_EQ(node.lines().size(), edgeRecords + 1);
    const std::vector<P3>& got = node.lines().back().visible;
    std::string shown;
    for (const P3& p : got) shown += " (" + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z) + ")";
    ASSERT_EQ(got.size(), c.visible.size()) << shown;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_LT((got[i] - c.visible[i]).length(), 1e-9) << i;
  }
}

TEST_F(HiddenLineTest, PassThroughDrawingResultsAndClearing) {
  LineRecorder out;
  node.output().setDestGeometry(out);
  // Disabled: everything passes unchanged.
  node.setEnabled(false);
  in().circleProc(P3(0, 0, 0), 1, QeGeVector3d(0, 0, 1));
  EXPECT_EQ(out.kinds(), std::vector<std::string>{"circle"});
  EXPECT_TRUE(node.lines().empty());
  // Enabled: infinite lines go nowhere; a line in front of a triangle comes
  // out as its two-point pieces, in its colour and lineweight, unfilled.
  node.setEnabled(true);
  in().xlineProc2(P3(0, 0, 0), P3(1, 1, 0));
  context.traits.color = QeEntityColor(0xC2000001u);
  context.traits.lineWeight = 35;
  const P3 line[] = {P3(0, 0, 1), P3(1, 0, 1), P3(1, 1, 1)};
  in().polylineProc(3, line);
  in().polylineProc(3, line);
  EXPECT_EQ(node.traitsKeyCount(), 1u);
  const P3 flat[] = {P3(-1, -1, 0), P3(3, -1, 0), P3(-1, 3, 0)};
  const std::int32_t face[] = {3, 0, 1, 2};
  in().shellProc(3, flat, 4, face);
  EXPECT_EQ(node.triangleCount(), 1u);
  node.process();
  const std::vector<std::string> kinds = out.kinds();
  // The circle, the two lines as two pieces each; the triangle's own edges
  // draw too.
  EXPECT_GE(std::count(kinds.begin(), kinds.end(), "polyline"), 4);
  EXPECT_TRUE(node.lines().empty());
  EXPECT_EQ(node.triangleCount(), 0u);

  // Without a destination the records stay for the results.
  node.output().setDestGeometry(qegiEmptyGeometry());
  in().polylineProc(3, line);
  node.process();
  std::uint32_t count = 0;
  QeGiHlrResultsPtr results = node.results(&count);
  EXPECT_EQ(count, 1u);
  const QeGiHlrResults::LineRecord* record = results->next();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->visible.size(), 4u);
  ASSERT_NE(record->traits, nullptr);
  EXPECT_EQ(record->traits->lineWeight, 35);
  EXPECT_EQ(record->traits->color.rawColor(), 0xC2000001u);
  EXPECT_EQ(results->next(), nullptr);
  results->reset();
  EXPECT_EQ(results->next(), record);
  // The triangles went with their vertex copies at the end of process.
  EXPECT_EQ(node.triangleCount(), 0u);
  node.clear();
  node.process();
  EXPECT_EQ(node.results(&count)->next(), nullptr);
  EXPECT_EQ(count, 0u);

  // Lines given with no draw context running keep the colour by layer.
  node.setDrawContext(nullptr);
  in().polylineProc(3, line);
  node.process();
  const QeGiHlrResults::LineRecord* loose = node.results(&count)->next();
  ASSERT_NE(loose, nullptr);
  ASSERT_NE(loose->traits, nullptr);
  EXPECT_EQ(loose->traits->color.rawColor(), 0xC0000000u);
  node.setDrawContext(&context);
}

namespace {

// A "ThreadPool" module of three threads, each piece of work on a thread
// of its own; and a module by that name that is no thread pool.
class ThreeThreadPool : public QeRxThreadPoolService {
public:
  void startModule() override {}
  void stopModule() override {}
  int numThreads() override { return 3; }
  QeApcQueuePtr newQueue(int threads) override {
    ++queues;
    asked = threads;
    return QeApcQueuePtr(QeRxObjectImpl<StdThreadQueue>::createObject().get());
  }
  static inline int queues = 0;
  static inline int asked = 0;
};

class NotAPool : public QeRxModule {
public:
  void startModule() override {}
  void stopModule() override {}
};

struct RegisteredModule {
  explicit RegisteredModule(QeRxModule* module) { GetDynamicLinker()->initModule(module); }
  ~RegisteredModule() { GetDynamicLinker()->releaseModuleByName(QeString(u"ThreadPool")); }
  RegisteredModule(const RegisteredModule&) = delete;
  RegisteredModule& operator=(const RegisteredModule&) = delete;
};

// The box and a line across it drawn through a fresh remover: the visible
// and hidden pieces of every record, in record order.
std::vector<std::vector<P3>> removeHiddenLines(QeGiHLRemoverImpl& node) {
  HlrContext context;
  QeGiConveyorEntryPoint entry;
  node.setDrawContext(&context);
  node.setDeviationValues(std::vector<double>(5, 0.01));
  node.input().addSourceNode(entry);
  node.setEnabled(true);
  node.setKeepHidden(true);
  const Box box(false);
  box.draw(entry.destGeometry());
  const P3 across[] = {P3(-5, -5, -20), P3(5, 5, 20)};
  entry.destGeometry().polylineProc(2, across);
  node.process();
  std::vector<std::vector<P3>> pieces;
  QeGiHlrResultsPtr results = node.results();
  while (const QeGiHlrResults::LineRecord* record = results->next()) {
    pieces.push_back(record->visible);
    pieces.push_back(record->points);
  }
  node.input().removeSourceNode(entry);
  return pieces;
}

}  // namespace

// Enabled where a thread-pool module is present, the remover works the
// lines through on its threads, with the same result as on one thread; a
// module by that name that is no pool is refused.
TEST_F(GiModuleSuite, HiddenLinesAreWorkedThroughOnTheThreadPool) {
  QeStaticRxObject<QeGiHLRemoverImpl> alone;
  const std::vector<std::vector<P3>> expected = removeHiddenLines(alone);
  EXPECT_EQ(alone.threadCount(), 1u);
  EXPECT_GT(expected.size(), 6u);
  {
    RegisteredModule pool(new QeRxStaticModule<ThreeThreadPool>(QeString(u"ThreadPool")));
    ThreeThreadPool::queues = 0;
    QeStaticRxObject<QeGiHLRemoverImpl> node;
    EXPECT_EQ(node.threadCount(), 0u);
    EXPECT_EQ(removeHiddenLines(node), expected);
    EXPECT_EQ(node.threadCount(), 3u);
    EXPECT_EQ(ThreeThreadPool::queues, 1);
    EXPECT_EQ(ThreeThreadPool::asked, 3);
  }
  {
    RegisteredModule other(new QeRxStaticModule<NotAPool>(QeString(u"ThreadPool")));
    QeStaticRxObject<QeGiHLRemoverImpl> node;
    try {
      node.setEnabled(true);
      ADD_FAILURE() << "a module that is no thread pool was taken";
    } catch (const QeError& error) {
      EXPECT_EQ(error.code(), eQeNotThatKindOfClass);
    }
    EXPECT_FALSE(node.isEnabled());
  }
}

// A line's key takes the marker of the drawable path the context names,
// else the traits' marker.
TEST_F(GiModuleSuite, ALinesKeyTakesTheMarkerOfTheCurrentPath) {
  class PathContext : public HlrContext {
  public:
    const QeGiPathNode* currentGiPath() const override { return named ? &path : nullptr; }
    QeGiLocalDrawableDesc path;
    bool named = true;
  } context;
  context.path.setSelectionMarker(9);
  context.traits.selectionMarker = 3;
  QeStaticRxObject<QeGiHLRemoverImpl> node;
  QeGiConveyorEntryPoint entry;
  node.setDrawContext(&context);
  node.input().addSourceNode(entry);
  node.setEnabled(true);
  const P3 line[] = {P3(0, 0, 0), P3(1, 0, 0)};
  entry.destGeometry().polylineProc(2, line);
  context.named = false;
  entry.destGeometry().polylineProc(2, line);
  ASSERT_EQ(node.lines().size(), 2u);
  EXPECT_EQ(node.lines()[0].traits->marker, 9);
  EXPECT_EQ(node.lines()[1].traits->marker, 3);
  node.input().removeSourceNode(entry);
}
