// Geometry metafiles: what the traits recorder records for a change of
// traits, how the metafiler merges and keeps primitives, and that a replay
// gives back exactly what was recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "graphics/gi/QeGiModule.h"
#include "graphics/gi/QeGiRasterImageDesc.h"
#include "graphics/gi/QeGiViewport.h"
#include "graphics/gi/clip/QeGiGeometryRecorder.h"
#include "graphics/gi/metafile/QeGiMetafiler.h"
#include "graphics/gi/metafile/QeGiRecordMemory.h"
#include "kernel/QeAllocator.h"

using namespace QeGiMetafileRecords;

namespace {

// A drawing's context: traits kept in one record, a fill plane that can be
// set, and a count of the notices.
class TestContext : public QeGiConveyorContext {
public:
  struct Traits : QeGiSubEntityTraitsForData {
    void setFillPlane(const QeGeVector3d* normal) override {
      hasPlane = normal != nullptr;
      if (normal) plane = *normal;
    }
    bool fillPlane(QeGeVector3d& normal) const override {
      if (hasPlane) normal = plane;
      return hasPlane;
    }
    bool hasPlane = false;
    QeGeVector3d plane;
  };
  QeGiContext* giContext() const override { return nullptr; }
  const QeGiSubEntityTraitsData& effectiveTraits() const override { return traits.data(); }
  QeGiSubEntityTraits* traitsFace() const override { return &traits; }
  QeGiSubEntityTraitsData* heldTraits() const override { return &traits.data(); }
  void onTraitsModified() override {
    ++notices;
    if (onNotice) onNotice();
  }
  mutable Traits traits;
  int notices = 0;
  std::function<void()> onNotice;
};

// One word per record: its kind, and for single traits its bit and "!"
// when it notifies.
std::string describe(const QeGiGeometryMetafile& metafile) {
  std::string out;
  for (const QeGiGeometryMetafile::Record* r = metafile.firstRecord(); r; r = r->next) {
    if (!out.empty()) out += " ";
    if (auto* s = dynamic_cast<const RecTraitsSub*>(r))
      out += "sub" + std::to_string(s->bit) + (s->notify ? "!" : "");
    else if (dynamic_cast<const RecTraits*>(r))
      out += "full";
    else if (auto* p = dynamic_cast<const RecPolylineArray*>(r))
      out += "plines" + std::to_string(p->polylineCount());
    else if (auto* a = dynamic_cast<const RecShellArray*>(r))
      out += "shells" + std::to_string(a->entries().size());
    else if (dynamic_cast<const RecShell*>(r))
      out += "shell";
    else if (dynamic_cast<const RecCircle*>(r))
      out += "circle";
    else if (dynamic_cast<const RecRasterImage*>(r))
      out += "image";
    else
      out += "other";
  }
  return out;
}

QeGiGeometryMetafilePtr newMetafile() { return QeRxObjectImpl<QeGiGeometryMetafile>::createObject(); }

const QeGePoint3d kLine[] = {{0, 0, 0}, {1, 0, 0}};
const QeGePoint3d kSquare[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
const std::int32_t kQuad[] = {4, 0, 1, 2, 3};
// An outer loop with a hole, and a second face.
const std::int32_t kFacesWithHole[] = {3, 0, 1, 2, -3, 0, 2, 3, 3, 1, 2, 3};

}  // namespace

TEST(TraitsRecorder, EachChangeIsRecordedAsTheFewestRecords) {
  TestContext context;
  QeGiSubEntityTraitsData t;
  QeGiSubEntityTraitsData eight = t;
  eight.color = QeEntityColor(0xC3000001u);
  eight.fillType = 1;
  eight.lineTypeScale = 2.0;
  eight.lineWeight = 50;
  eight.transparency = 0x02000080u;
  eight.drawFlags = 0x4;
  eight.shadowFlags = 1;
  eight.selectionWord = 0x301;
  QeOpaqueId layer(reinterpret_cast<QeDbStub*>(0x10));

  struct Step {
    const char* what;
    std::function<void(QeGiSubEntityTraitsData&)> change;
    std::string records;
  };
  const std::vector<Step> steps = {
      {"first traits", [](QeGiSubEntityTraitsData&) {}, "full"},
      {"the same again", [](QeGiSubEntityTraitsData&) {}, ""},
      {"colour", [](QeGiSubEntityTraitsData& d) { d.color = QeEntityColor(0xC3000001u); }, "sub1!"},
      {"colour and lineweight",
       [](QeGiSubEntityTraitsData& d) {
         d.color = QeEntityColor(0xC3000002u);
         d.lineWeight = 30;
       },
       "sub1 sub16!"},
      {"layer and colour",
       [&](QeGiSubEntityTraitsData& d) {
         d.layer = layer;
         d.color = QeEntityColor(0xC3000003u);
       },
       "sub4!"},
      {"eight traits", [&](QeGiSubEntityTraitsData& d) { d = eight; }, "full"},
      {"colour and fill plane",
       [&](QeGiSubEntityTraitsData& d) {
         d.color = QeEntityColor(0xC3000005u);
         context.traits.setFillPlane(&QeGeVector3d::kZAxis);
       },
       "sub1 sub32768"},
      {"mapper on both sides", [&](QeGiSubEntityTraitsData& d) { d.hasMapper = true; }, "sub128!"},
      {"mapper unchanged", [](QeGiSubEntityTraitsData&) {}, "sub128!"},
  };
  QeGiMetafileTraitsRecorder recorder(false);
  QeGiSubEntityTraitsData current = t;
  for (const Step& step : steps) {
    QeGiGeometryMetafilePtr metafile = newMetafile();
    QeGiMetafileAppender writer;
    writer.start(metafile.get());
    step.change(current);
    const bool recorded = recorder.recordTraits(writer, current, &context);
    EXPECT_EQ(describe(*metafile), step.records) << step.what;
    EXPECT_EQ(recorded, !step.records.empty()) << step.what;
  }

  // A shell with per-face colours: the colour is recorded again.
  QeGiFaceData faces;
  const std::int16_t colors[] = {1};
  faces.colors = colors;
  current.hasMapper = false;
  {
    QeGiMetafileAppender writer;
    QeGiGeometryMetafilePtr metafile = newMetafile();
    writer.start(metafile.get());
    recorder.recordTraits(writer, current, &context);
    EXPECT_EQ(recorder.affectedTraits(nullptr, &faces, nullptr), kQeGiRecColor);
    QeGiGeometryMetafilePtr next = newMetafile();
    writer.start(next.get());
    EXPECT_TRUE(recorder.recordTraits(writer, current, &context));
    EXPECT_EQ(describe(*next), "sub1!");
  }
  // A fill plane already reported by changedTraits is not recorded again.
  context.traits.setFillPlane(nullptr);
  EXPECT_EQ(recorder.changedTraits(current, &context), kQeGiRecFillPlane);
  QeGiMetafileAppender writer;
  QeGiGeometryMetafilePtr last = newMetafile();
  writer.start(last.get());
  EXPECT_FALSE(recorder.recordTraits(writer, current, &context));
}

TEST(Metafiler, MergesRunsAndKeepsWhatItIsGiven) {
  TestContext context;
  QeStaticRxObject<QeGiMetafilerImpl> node;
  node.setDrawContext(&context);
  QeGiGeometryMetafilePtr metafile = newMetafile();
  const QeGeVector3d z(0, 0, 1), almost(1e-11, 0, 1), off(1e-9, 0, 1);

  struct Case {
    const char* what;
    std::function<void()> draw;
    std::string records;
  };
  const std::vector<Case> cases = {
      {"three alike polylines",
       [&] {
         for (int i = 0; i < 3; ++i) node.polylineProc(2, kLine, &z);
       },
       "full plines3"},
      {"normals 1e-11 apart", [&] { node.polylineProc(2, kLine, &z), node.polylineProc(2, kLine, &almost); },
       "full plines2"},
      {"normals 1e-9 apart", [&] { node.polylineProc(2, kLine, &z), node.polylineProc(2, kLine, &off); },
       "full plines1 plines1"},
      {"a polyline without normal after one with",
       [&] { node.polylineProc(2, kLine, &z), node.polylineProc(2, kLine); }, "full plines1 plines1"},
      {"another marker", [&] { node.polylineProc(2, kLine, nullptr, nullptr, 1), node.polylineProc(2, kLine); },
       "full plines1 plines1"},
      {"a circle ends the run",
       [&] {
         node.polylineProc(2, kLine);
         node.circleProc(QeGePoint3d(0, 0, 0), 1.0, z);
       },
       "full plines1 circle"},
      {"two plain shells with face normals",
       [&] {
         const QeGeVector3d normals[] = {z, z};
         QeGiFaceData faces;
         faces.normals = normals;
         node.shellProc(4, kSquare, 12, kFacesWithHole, nullptr, &faces);
         node.shellProc(4, kSquare, 5, kQuad, nullptr, &faces);
       },
       "full shells2"},
      {"infinite lines", [&] { node.xlineProc(QeGePoint3d(0, 0, 0), z), node.rayProc2(kLine[0], kLine[1]); }, ""},
      {"an image without its image", [&] { node.rasterImageProc(kLine[0], z, z, nullptr, nullptr, 0); }, "full"},
  };
  for (const Case& c : cases) {
    metafile = newMetafile();
    node.setMetafile(metafile.get());
    node.onTraitsChanged();
    c.draw();
    node.setMetafile(nullptr);
    EXPECT_EQ(describe(*metafile), c.records) << c.what;
  }
  // Face normals are counted per face: holes have none.
  metafile = newMetafile();
  node.setMetafile(metafile.get());
  const QeGeVector3d normals[] = {z, QeGeVector3d(1, 0, 0)};
  QeGiFaceData faces;
  faces.normals = normals;
  node.shellProc(4, kSquare, 12, kFacesWithHole, nullptr, &faces);
  node.setMetafile(nullptr);
  auto* shells = dynamic_cast<const RecShellArray*>(metafile->firstRecord());
  ASSERT_NE(shells, nullptr);
  EXPECT_EQ(shells->normals().size(), 2u);
  EXPECT_EQ(shells->entries()[0].normalCount, 2);
  // One block: the arrays follow the record, in their order.
  const auto* at = reinterpret_cast<const char*>(shells + 1);
  EXPECT_EQ(reinterpret_cast<const char*>(shells->entries().data()), at);
  EXPECT_EQ(reinterpret_cast<const char*>(shells->vertices().data()), at + sizeof(RecShellArray::Entry));
  EXPECT_EQ(reinterpret_cast<const char*>(shells->faceLists().data()),
            at + sizeof(RecShellArray::Entry) + 4 * sizeof(QeGePoint3d) + 2 * sizeof(QeGeVector3d));
  EXPECT_TRUE(shells->flags().empty());

  // Nothing buffered: a flush writes nothing, not even pending traits.
  metafile = newMetafile();
  node.setMetafile(metafile.get());
  node.onTraitsChanged();
  node.flush();
  EXPECT_EQ(metafile->firstRecord(), nullptr);
  node.setMetafile(nullptr);
}

TEST(Metafiler, ImageBoundariesAreCompleted) {
  TestContext context;
  QeStaticRxObject<QeGiMetafilerImpl> node;
  node.setDrawContext(&context);
  auto image = QeRxObjectImpl<QeGiRasterImageDesc>::createObject();
  image->pixelWidth = 640;
  image->pixelHeight = 480;
  image->colorDepth = 24;
  const QeGePoint2d corners[] = {{1, 2}, {5, 7}};
  QeGiGeometryMetafilePtr metafile = newMetafile();
  node.setMetafile(metafile.get());
  node.rasterImageProc(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), image.get(), nullptr, 0);
  node.rasterImageProc(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), image.get(), corners, 2);
  // No converter for this image: its tone is kept for the device, the
  // picture not lost.
  node.rasterImageProc(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), image.get(), nullptr, 0,
                       false, 70.0, 40.0, 25.0);
  node.setMetafile(nullptr);
  auto* whole = dynamic_cast<const RecRasterImage*>(metafile->firstRecord());
  ASSERT_NE(whole, nullptr);
  const std::vector<QeGePoint2d> expected = {{-0.5, -0.5}, {-0.5, 479.5}, {639.5, 479.5}, {639.5, -0.5}};
  ASSERT_EQ(whole->boundary.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(whole->boundary[i] == expected[i]) << i;
  EXPECT_EQ(whole->image.get(), image.get());
  auto* box = dynamic_cast<const RecRasterImage*>(whole->next);
  ASSERT_NE(box, nullptr);
  const std::vector<QeGePoint2d> rectangle = {{1, 2}, {1, 7}, {5, 7}, {5, 2}};
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(box->boundary[i] == rectangle[i]) << i;
  auto* toned = dynamic_cast<const RecRasterImage*>(box->next);
  ASSERT_NE(toned, nullptr);
  EXPECT_EQ(toned->image.get(), image.get());
  EXPECT_EQ(toned->brightness, 70.0);
  EXPECT_EQ(toned->contrast, 40.0);
  EXPECT_EQ(toned->fade, 25.0);
}

// Every primitive recorded directly and through a metafile gives the same
// bytes: the replay is the identity, per-element data included.
// An empty metafile plays nothing; a null nested metafile leaves no record
// for a replay to meet; a nested one plays back as it was given.
TEST(Metafiler, EmptyAndNestedMetafilesReplay) {
  TestContext context;
  QeStaticRxObject<QeGiMetafile> nested;
  const QeGeVector3d x(1, 0, 0), y(0, 1, 0);
  const struct {
    const char* what;
    std::function<void(QeGiConveyorGeometry&)> draw;
    bool playsBack;
  } cases[] = {
      {"nothing drawn", [](QeGiConveyorGeometry&) {}, true},
      {"a null nested metafile", [&](QeGiConveyorGeometry& g) { g.metafileProc(kLine[0], x, y, nullptr); }, false},
      {"a nested metafile",
       [&](QeGiConveyorGeometry& g) { g.metafileProc(kLine[1], x, y, &nested, false, true); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QeGiGeometryRecorder direct, replayed;
    c.draw(direct);
    QeGiGeometryMetafilePtr metafile = newMetafile();
    {
      QeStaticRxObject<QeGiMetafilerImpl> node;
      node.setDrawContext(&context);
      node.setMetafile(metafile.get());
      c.draw(node);
    }
    metafile->play(replayed, context);
    if (!c.playsBack) {
      EXPECT_EQ(metafile->firstRecord(), nullptr);
      EXPECT_EQ(replayed.position(), 0u);
      continue;
    }
    ASSERT_EQ(direct.position(), replayed.position());
    EXPECT_TRUE(std::equal(direct.bytes(), direct.bytes() + direct.position(), replayed.bytes()));
  }
  // A metafile of the running module's class is not copied: both ways
  // raise "Not applicable".
  qegiObtainModule();
  QeGiGeometryMetafilePtr metafile = QeGiGeometryMetafile::createObject();
  ASSERT_NE(metafile->classDescriptor(), nullptr);
  for (const auto& copy : std::vector<std::function<void()>>{[&] { metafile->duplicate(); },
                                                             [&] { newMetafile()->assignFrom(metafile.get()); }}) {
    try {
      copy();
      ADD_FAILURE() << "copied";
    } catch (const QeError& error) {
      EXPECT_EQ(error.code(), eQeNotApplicable);
    }
  }
  metafile = nullptr;
  qegiReleaseModule();
}

TEST(Metafiler, ReplayGivesBackWhatWasDrawn) {
  TestContext context;
  const QeGeVector3d z(0, 0, 1), x(1, 0, 0);
  const QeGeVector3d normals[] = {z, z};
  const std::int16_t colors[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const std::int32_t markers[] = {1, 2};
  QeGiFaceData plain;
  plain.normals = normals;
  QeGiEdgeData edges;
  edges.colors = colors;
  QeGiFaceData marked;
  marked.selectionMarkers = markers;
  marked.normals = normals;
  const QeGePoint3d grid[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  auto draw = [&](QeGiConveyorGeometry& g) {
    g.polylineProc(2, kLine, &z, &x, 3);
    g.polylineProc(4, kSquare, &z, &x, 3);
    g.polygonProc(4, kSquare, &z);
    g.circleProc(QeGePoint3d(1, 2, 3), 2.0, z, &x);
    g.circle3ptProc(kSquare[0], kSquare[1], kSquare[2]);
    g.circularArcProc(QeGePoint3d(0, 0, 0), 1.0, z, x, 1.5, kQeGiArcChord);
    g.circularArc3ptProc(kSquare[0], kSquare[1], kSquare[2], kQeGiArcSector);
    g.ellipArcProc(QeGeEllipArc3d(QeGePoint3d(0, 0, 0), x, QeGeVector3d(0, 1, 0), 2.0, 1.0, 0.5, 2.5));
    g.meshProc(2, 2, grid, &edges);
    g.shellProc(4, kSquare, 12, kFacesWithHole, nullptr, &plain);
    g.shellProc(4, kSquare, 5, kQuad, nullptr, &plain);
    g.shellProc(4, kSquare, 12, kFacesWithHole, &edges, &marked);
    // A second run of polylines after the first was written.
    g.polylineProc(3, kSquare, nullptr, nullptr, -1);
    g.polylineProc(2, kLine, nullptr, nullptr, -1);
  };
  QeGiGeometryRecorder direct, replayed;
  draw(direct);
  QeGiGeometryMetafilePtr metafile = newMetafile();
  {
    QeStaticRxObject<QeGiMetafilerImpl> node;
    node.setDrawContext(&context);
    node.setMetafile(metafile.get());
    draw(node);
    // Destroyed with the last shells still buffered: they are written.
  }
  metafile->play(replayed, context);
  ASSERT_EQ(direct.position(), replayed.position());
  EXPECT_TRUE(std::equal(direct.bytes(), direct.bytes() + direct.position(), replayed.bytes()));
}

TEST(Metafiler, TraitsAreCopiedAndByBlockRecordsOutliveTheNode) {
  TestContext context;
  QeGiGeometryMetafilePtr metafile = newMetafile();
  QeGiSubEntityTraitsData given;
  given.color = QeEntityColor(0xC3000003u);
  context.traits.data().color = given.color;
  QeGiSubEntityTraitsData byBlock;
  byBlock.color = QeEntityColor(0xC3000005u);
  {
    QeStaticRxObject<QeGiMetafilerImpl> node;
    node.setDrawContext(&context);
    node.setMetafile(metafile.get());
    ASSERT_TRUE(node.setTraits(given, nullptr));
    // The owner's record changes before the primitive: the given value counts.
    given.color = QeEntityColor(0xC3000004u);
    node.polylineProc(2, kLine);
    // Per-face colours: the owner answers with by-block traits.
    context.onNotice = [&] { node.onTraitsChangedWithByBlock(&byBlock); };
    const std::int16_t colors[] = {1};
    QeGiFaceData faces;
    faces.colors = colors;
    node.shellProc(4, kSquare, 5, kQuad, nullptr, &faces);
    context.onNotice = nullptr;
    node.setMetafile(nullptr);
  }
  EXPECT_EQ(describe(*metafile), "full plines1 full shell");
  // Replayed after the node is gone: the by-block holder is still there.
  struct Target : TestContext::Traits, QeGiByBlockTraitsTarget {
    void setByBlockTraits(const QeGiByBlockTraitsHolderPtr& holder) override { held = holder; }
    QeGiByBlockTraitsHolderPtr held;
  } target;
  struct TargetContext : TestContext {
    QeGiSubEntityTraits* traitsFace() const override { return face; }
    Target* face = nullptr;
  } replay;
  replay.face = &target;
  QeGiGeometryRecorder sink;
  metafile->play(sink, replay);
  EXPECT_EQ(target.data().color.rawColor(), 0xC3000003u);
  ASSERT_NE(target.held, nullptr);
  EXPECT_EQ(target.held->traits.data().color.rawColor(), 0xC3000005u);
}

namespace {

// A drawing into a view, told through the conveyor context alone: eye
// coordinates are world moved by (-100, 0, 0), model coordinates world
// moved by (-50, 0, 0), and the device shows a world unit as `scale`
// device units.
class ViewContext : public TestContext {
public:
  class View : public QeGiDummyViewport {
  public:
    QeGeMatrix3d getEyeToWorldTransform() const override { return QeGeMatrix3d::translation(QeGeVector3d(100, 0, 0)); }
    QeGeMatrix3d getWorldToEyeTransform() const override {
      return QeGeMatrix3d::translation(QeGeVector3d(-100, 0, 0));
    }
    QeGeMatrix3d getModelToEyeTransform() const override {
      return QeGeMatrix3d::translation(QeGeVector3d(-50, 0, 0));
    }
    QeGeMatrix3d getEyeToModelTransform() const override { return QeGeMatrix3d::translation(QeGeVector3d(50, 0, 0)); }
  };
  QeGiViewport& viewport() const override { return view; }
  bool worldToDeviceMatrix(QeGeMatrix3d& matrix) const override {
    matrix = QeGeMatrix3d::scaling(scale);
    return device;
  }
  mutable View view;
  double scale = 1.0;
  bool device = true;
};

class Shells : public QeGiEmptyGeometry {
public:
  void shellProc(std::int32_t n, const QeGePoint3d* v, std::int32_t, const std::int32_t*, const QeGiEdgeData*,
                 const QeGiFaceData*, const QeGiVertexData*) override {
    counts.push_back(n);
    first.assign(v, v + n);
  }
  std::vector<std::int32_t> counts;
  std::vector<QeGePoint3d> first;
};

}  // namespace

TEST(Metafiler, ShellArraysKeepTheirWorldBoxAndPlayAsOneQuadWhenSmallOnTheDevice) {
  // Two shells over 0..3 x 0..100.
  const QeGePoint3d tall[] = {{0, 0, 0}, {3, 0, 0}, {3, 100, 0}, {0, 100, 0}};
  const auto record = [&](ViewContext& context, std::int32_t mode) {
    QeStaticRxObject<QeGiMetafilerImpl> node;
    node.setDrawContext(&context);
    node.setShellExtentsMode(mode);
    QeGiGeometryMetafilePtr metafile = newMetafile();
    node.setMetafile(metafile.get());
    node.shellProc(4, tall, 5, kQuad, nullptr, nullptr);
    node.shellProc(4, tall, 5, kQuad, nullptr, nullptr);
    node.setMetafile(nullptr);
    return metafile;
  };
  const struct {
    const char* what;
    std::int32_t mode;
    double scale;
    bool device;
    double boxMinX, boxMaxX;
    std::vector<std::int32_t> played;
  } cases[] = {
      // 3 device units wide: one quadrilateral over the box as kept.
      {"narrow, box as drawn", 2, 1.0, true, 0, 3, {4}},
      {"wide enough", 2, 2.0, true, 0, 3, {4, 4}},
      {"no view to measure in", 2, 1.0, false, 0, 3, {4, 4}},
      {"no box kept", 0, 1.0, true, 0, 0, {4, 4}},
      // Drawn in eye coordinates: the box goes to the world, and back to
      // the eye for the quadrilateral.
      {"eye to world", 3, 1.0, true, 100, 103, {4}},
      // Drawn in model coordinates: through the eye to the world, and back
      // to the model for the quadrilateral.
      {"model to world", 1, 1.0, true, 50, 53, {4}},
      // Drawn in device coordinates: the box comes back from the device,
      // the quadrilateral is the device box.
      {"from the device", 4, 0.5, true, 0, 6, {4}},
  };
  for (const auto& c : cases) {
    ViewContext context;
    context.scale = c.scale;
    context.device = c.device;
    QeGiGeometryMetafilePtr metafile = record(context, c.mode);
    const RecShellArray* shells = nullptr;
    for (const QeGiGeometryMetafile::Record* r = metafile->firstRecord(); r && !shells; r = r->next)
      shells = dynamic_cast<const RecShellArray*>(r);
    ASSERT_NE(shells, nullptr) << c.what;
    EXPECT_EQ(shells->extents.isValidExtents(), c.mode != 0) << c.what;
    if (c.mode != 0) {
      EXPECT_NEAR(shells->extents.minPoint().x, c.boxMinX, 1e-9) << c.what;
      EXPECT_NEAR(shells->extents.maxPoint().x, c.boxMaxX, 1e-9) << c.what;
    }
    Shells out;
    shells->play(out, context);
    EXPECT_EQ(out.counts, c.played) << c.what;
    if (c.played.size() == 1) {
      // The quadrilateral spans the box where the shells were drawn.
      EXPECT_TRUE(out.first[0].isEqualTo(QeGePoint3d(0, 0, 0))) << c.what;
      EXPECT_TRUE(out.first[2].isEqualTo(QeGePoint3d(3, 100, 0)))
          << c.what << " " << out.first[2].x << "," << out.first[2].y;
    }
  }
}

// While the graphics module runs, records come from its chunk allocator,
// else from the heap; metafiles come from the graphics system's metafile
// allocator whether or not the module runs. A metafile may go on another
// thread, and one still held when the module stops keeps the allocators its
// records came from.
TEST(RecordMemory, RecordsComeFromTheModulesAllocatorAndMetafilesFromTheMetafileAllocator) {
  const auto recorded = [](QeGiGeometryMetafile& metafile, QeGiGeometryRecorder* direct) {
    TestContext context;
    QeStaticRxObject<QeGiMetafilerImpl> node;
    node.setDrawContext(&context);
    node.setMetafile(&metafile);
    for (int i = 0; i < 200; ++i) {
      node.polylineProc(2, kLine, nullptr, nullptr, i);
      node.polygonProc(4, kSquare);
      if (direct) direct->polylineProc(2, kLine, nullptr, nullptr, i);
      if (direct) direct->polygonProc(4, kSquare);
    }
  };
  const auto sources = [](const QeGiGeometryMetafile& metafile) {
    std::set<IAllocator*> found;
    for (const QeGiGeometryMetafile::Record* r = metafile.firstRecord(); r; r = r->next)
      found.insert(QeGiRecordMemory::sourceOf(r));
    return found;
  };
  const bool pooled = QeGiRecordMemory::kFromModule;
  IAllocator* const metafileAllocator = pooled ? qegiSystemAllocators()->at(1) : nullptr;
  const bool runningBefore = qegiAllocators() != nullptr;
  QeGiGeometryMetafilePtr early = QeGiGeometryMetafile::createObject();
  recorded(*early, nullptr);
  EXPECT_EQ(QeGiRecordMemory::sourceOf(early.get()), metafileAllocator);
  if (!runningBefore) {
    EXPECT_EQ(sources(*early), std::set<IAllocator*>{nullptr});
    // Only records wait for the module's allocators.
    EXPECT_EQ(QeGiRecordMemory::liveBlocks(), 0u);
  }

  qegiObtainModule();
  QeAllocatorArray* allocators = qegiAllocators();
  ASSERT_NE(allocators, nullptr);
  QeGiGeometryMetafilePtr metafile = QeGiGeometryMetafile::createObject();
  QeGiGeometryRecorder direct;
  recorded(*metafile, &direct);
  EXPECT_EQ(QeGiRecordMemory::sourceOf(metafile.get()), metafileAllocator);
  EXPECT_EQ(sources(*metafile), std::set<IAllocator*>{pooled ? allocators->at(0) : nullptr});
  // One from before the start goes back to the metafile allocator.
  early = nullptr;

  std::thread other([&] {
    TestContext context;
    QeGiGeometryRecorder replayed;
    metafile->play(replayed, context);
    EXPECT_EQ(direct.position(), replayed.position());
    EXPECT_TRUE(std::equal(direct.bytes(), direct.bytes() + direct.position(), replayed.bytes()));
    metafile = nullptr;
  });
  other.join();

  // Held across a stop: the next start finds the same allocators, and the
  // metafile goes back to them.
  QeGiGeometryMetafilePtr held = QeGiGeometryMetafile::createObject();
  recorded(*held, nullptr);
  if (qegiReleaseModule() == 0 && pooled) {
    EXPECT_GT(QeGiRecordMemory::liveBlocks(), 0u);
    qegiObtainModule();
    EXPECT_EQ(qegiAllocators(), allocators);
    qegiReleaseModule();
  }
  held = nullptr;
  if (!runningBefore) {
    EXPECT_EQ(QeGiRecordMemory::liveBlocks(), 0u);
  }
}
