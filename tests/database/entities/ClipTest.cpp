// Clip shapes: the viewing volume of spatial queries and the outline an
// inverted clip is drawn with.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "BlockReferenceTestSupport.h"
#include "database/core/QeDbXrecord.h"
#include "database/entities/QeDbSpatialFilter.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/simple/QeDbRay.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "database/entities/QeGiWorldDrawImpl.h"
#include "database/entities/clip/QeDbInvertedOutline.h"
#include "database/entities/clip/QeSiVolume.h"
#include "geometry/QeGeMatrix3d.h"
#include "graphics/gi/QeGiClipBoundary.h"
#include "database/core/QeMutexPoolGuard.h"
#include "kernel/QeThreads.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
const QeGeTolerance kTol(1e-10, 1e-10);

QeGeExtents3d box(double x0, double y0, double z0, double x1, double y1, double z1) {
  return QeGeExtents3d(QeGePoint3d(x0, y0, z0), QeGePoint3d(x1, y1, z1));
}

// A square pyramid looking down +Z from the origin, 90 degrees wide; the
// view's x axis runs so that x times y points back at the viewer.
QeSi::Volume pyramid(bool frontOn, double front, bool backOn, double back) {
  return QeSi::Volume(QeGePoint3d(0, 0, 0), QeGeVector3d(0, 0, 1), QeGeVector3d(0, 1, 0), QeGeVector3d(-1, 0, 0),
                      kPi / 2, kPi / 2, false, false, frontOn, front, backOn, back);
}

TEST(ClipVolume, PlanesFromTheViewAndTheirCount) {
  const QeSi::Volume sides = pyramid(false, 0, false, 0);
  EXPECT_EQ(sides.planeCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(sides.plane(i).enabled) << i;
  EXPECT_FALSE(sides.plane(4).enabled);
  // A near front distance still places the rectangle one unit out; the
  // front plane itself lies where asked.
  const QeSi::Volume near = pyramid(true, 0.5, false, 0);
  EXPECT_EQ(near.planeCount(), 5);
  EXPECT_DOUBLE_EQ(near.plane(4).point.z, 0.5);
  EXPECT_DOUBLE_EQ(near.plane(0).point.z, 1.0);
  const QeSi::Volume backOnly = pyramid(false, 0, true, 10);
  EXPECT_EQ(backOnly.planeCount(), 6);
  EXPECT_FALSE(backOnly.plane(4).enabled);
  EXPECT_TRUE(backOnly.plane(5).enabled);
  EXPECT_EQ(backOnly.plane(5).normal, QeGeVector3d(0, 0, -1));
  // Ratios: width a, height a / b.
  const QeSi::Volume ratio(QeGePoint3d(0, 0, 0), QeGeVector3d(0, 0, 1), QeGeVector3d(0, 1, 0),
                           QeGeVector3d(1, 0, 0), 4.0, 2.0, true, true, false, 0, false, 0);
  EXPECT_DOUBLE_EQ(ratio.plane(0).point.x, -2.0);
  EXPECT_DOUBLE_EQ(ratio.plane(0).point.y, -1.0);
}

TEST(ClipVolume, ContainsAndIntersectsBoxes) {
  const QeSi::Volume v = pyramid(true, 1, true, 10);
  struct Case {
    const char* what;
    QeGeExtents3d b;
    bool contains, intersects;
  } cases[] = {
      {"inside", box(-0.5, -0.5, 2, 0.5, 0.5, 3), true, true},
      {"across a side", box(1, -0.5, 2, 4, 0.5, 3), false, true},
      {"beside", box(5, 5, 2, 6, 6, 3), false, false},
      {"before the front", box(-0.1, -0.1, 0.1, 0.1, 0.1, 0.5), false, false},
      {"beyond the back", box(-1, -1, 11, 1, 1, 12), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(v.contains(c.b, false, kTol), c.contains);
    EXPECT_EQ(v.intersects(c.b, false, kTol), c.intersects);
  }
  // Moved with its planes.
  std::unique_ptr<QeSiShape> moved(v.clone());
  moved->transformBy(QeGeMatrix3d::translation(QeGeVector3d(100, 0, 0)));
  EXPECT_FALSE(moved->intersects(cases[0].b, false, kTol));
  EXPECT_TRUE(moved->contains(box(99.5, -0.5, 2, 100.5, 0.5, 3), false, kTol));
}

// The volume is one of the index's own query shapes: the index culls with it.
TEST(ClipVolume, CullsASpatialIndexQuery) {
  struct Boxed : QeSiEntity {
    explicit Boxed(const QeGeExtents3d& b) : b(b) {}
    bool extents(QeGeExtents3d& out) const override {
      out = b;
      return true;
    }
    QeGeExtents3d b;
  };
  struct Collect : QeSiVisitor {
    void visit(QeSiEntity* entity, bool completelyInside) override {
      (completelyInside ? inside : touching).insert(entity);
    }
    std::set<QeSiEntity*> inside, touching;
  };
  Boxed within(box(-0.5, -0.5, 2, 0.5, 0.5, 3)), across(box(1, -0.5, 2, 4, 0.5, 3)),
      beside(box(5, 5, 2, 6, 6, 3)), beyond(box(-1, -1, 11, 1, 1, 12));
  QeSiSpatialIndexPtr index = createSpatialIndex(0, 0, 30, 1);
  for (Boxed* b : {&within, &across, &beside, &beyond}) index->insert(b);
  const QeSi::Volume v = pyramid(true, 1, true, 10);
  Collect visitor;
  index->query(v, visitor);
  std::set<QeSiEntity*> all = visitor.inside;
  all.insert(visitor.touching.begin(), visitor.touching.end());
  EXPECT_EQ(all, (std::set<QeSiEntity*>{&within, &across}));
  EXPECT_EQ(visitor.touching.count(&across), 1u);
  // Its copy is the index's shape too, and owned by the caller.
  std::unique_ptr<QeSiShape> copy(static_cast<const QeSiShape&>(v).clone());
  Collect again;
  index->query(*copy, again);
  EXPECT_EQ(again.inside.size() + again.touching.size(), 2u);
}

TEST(ClipVolume, ACornerAtTheApexLeavesThatSideOpen) {
  // Zero field angles shrink the rectangle to a point: no side has a plane.
  const QeSi::Volume v(QeGePoint3d(0, 0, 0), QeGeVector3d(0, 0, 1), QeGeVector3d(0, 1, 0), QeGeVector3d(1, 0, 0),
                       0.0, 0.0, false, false, false, 0, false, 0);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(v.plane(i).enabled) << i;
  EXPECT_TRUE(v.contains(box(50, 50, -3, 60, 60, 3), false, kTol));
}

// ---------------------------------------------------------------------------
// Inverted outline

std::vector<QeGePoint2d> pts(std::initializer_list<std::pair<double, double>> list) {
  std::vector<QeGePoint2d> out;
  for (const auto& p : list) out.emplace_back(p.first, p.second);
  return out;
}

void expectOutline(const std::vector<QeGePoint2d>& got, const std::vector<QeGePoint2d>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_TRUE(got[i].isEqualTo(want[i], QeGeTolerance(1e-12, 1e-12))) << i << ": " << got[i].x << "," << got[i].y;
}

TEST(InvertedOutline, FrameWithASlitToTheNearestVertex) {
  const QeDbClipFrame frame{0, 0, 10, 10};
  const double s = 4e-5;
  // Nearest vertex (2, 1) in the middle of the list; the slit runs down to
  // the bottom side and first meets the edge after the vertex.
  std::vector<QeGePoint2d> outline;
  ASSERT_TRUE(qedbBuildInvertedOutline(pts({{5, 3}, {3, 5}, {2, 1}, {6, 2}}), frame, outline));
  expectOutline(outline, pts({{5, 3}, {3, 5}, {2, 1}, {2, 0}, {0, 0}, {0, 10}, {10, 10}, {10, 0}, {2 + s, 0},
                              {2 + s, 1 + s / 4}, {6, 2}}));

  // Nearest vertex first and the crossing on the closing edge into it:
  // every boundary point stays (n + 7 points).
  ASSERT_TRUE(qedbBuildInvertedOutline(pts({{2, 2}, {4, 2}, {4, 4}, {2, 4}}), frame, outline));
  expectOutline(outline, pts({{4, 2}, {4, 4}, {2, 4}, {2, 2 + s}, {0, 2 + s}, {0, 10}, {10, 10}, {10, 0}, {0, 0},
                              {0, 2}, {2, 2}}));

  // A two-point rectangle gives eleven points.
  ASSERT_TRUE(qedbBuildInvertedOutline(pts({{3, 3}, {6, 7}}), frame, outline));
  EXPECT_EQ(outline.size(), 11u);
}

class SpatialFilterTest : public BlockReferenceTest {
protected:
  // A reference to a block holding a 20 x 20 square's corners, with an
  // inverted filter of the boundary given.
  QeDbSpatialFilterPtr clippedReference(const std::vector<QeGePoint2d>& boundary,
                                        const std::vector<QeDbEntityPtr>& content = {},
                                        const char16_t* blockName = u"B") {
    auto block = addBlock(blockName);
    for (const QeDbEntityPtr& entity : content) qedbblock::appendEntity(block.get(), entity.get());
    QeDbBlockReferencePtr reference = addReference(block->objectId());
    reference->createExtensionDictionary();
    QeDbObjectPtr extObject;
    EXPECT_EQ(reference->extensionDictionaryId().openObject(extObject, QeDb::kForWrite), 0);
    QeDbDictionaryPtr ext = QeDbDictionary::cast(extObject.get());
    QeSmartPtr<QeDbDictionary> filters = newDictionary();
    ext->putByName(QeString(u"ACAD_FILTER"), filters.get());
    QeDbSpatialFilterPtr filter = QeDbSpatialFilter::createObject();
    filters->putByName(QeString(u"SPATIAL"), filter.get());
    filter->setDefinition(boundary, QeGeVector3d(0, 0, 1), 0, 0, 0, true);
    filter->setInverted(true);
    return filter;
  }
};

TEST_F(SpatialFilterTest, InvertedClipHandsOutItsOutlineAndDropsItOnChange) {
  // An empty block: the frame is the boundary widened by a twentieth.
  QeDbSpatialFilterPtr filter = clippedReference(pts({{0, 0}, {10, 10}}));
  QeGiClipBoundary clip;
  bool enabled = false;
  filter->getClipBoundary(clip, enabled, false);
  ASSERT_EQ(clip.points.size(), 11u);
  double minX = 1e9, maxX = -1e9;
  for (const QeGePoint2d& p : clip.points) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
  }
  EXPECT_NEAR(minX, -0.5, 1e-9);
  EXPECT_NEAR(maxX, 10.5, 1e-9);
  // A damaged stored boundary (setDefinition refuses one point).
  filter->filterImpl()->m_boundary = pts({{1, 1}});
  filter->filterImpl()->clearCaches();
  filter->getClipBoundary(clip, enabled, false);
  EXPECT_EQ(clip.points.size(), 1u);  // too few points: handed out as they are
  EXPECT_EQ(blkErrorCode([&] { filter->filterImpl()->boundaryExtents(); }), eQeNotInitializedYet);
  filter->setDefinition(pts({{0, 0}, {4, 2}}), QeGeVector3d(0, 0, 1), 0, 0, 0, true);
  filter->setBackClip(true, -3);
  const QeGeExtents3d box = filter->filterImpl()->boundaryExtents();
  EXPECT_EQ(box.maxPoint(), QeGePoint3d(4, 2, 1e300));
  EXPECT_EQ(box.minPoint(), QeGePoint3d(0, 0, -3));
}

// With several threads each read waits for the object's pooled lock, so a
// draw filling the inverted outline is never raced by another.
TEST_F(SpatialFilterTest, ReadsWaitForTheObjectsLockWhenThreaded) {
  QeDbSpatialFilterPtr filter = clippedReference(pts({{0, 0}, {10, 10}}));
  const QeDbSpatialFilter* f = filter.get();
  const std::function<void()> reads[] = {
      [f] {
        QeGiClipBoundary clip;
        bool enabled = false;
        f->getClipBoundary(clip, enabled, false);
      },
      [f] {
        std::vector<QeGePoint2d> boundary;
        QeGeVector3d normal;
        double elevation = 0, front = 0, back = 0;
        bool enabled = false;
        f->getDefinition(boundary, normal, elevation, front, back, enabled);
      },
      [f] { (void)f->isEnabled(); },
      [f] { (void)f->isInverted(); },
  };
  db->setMultiThreadMode(1);
  GetThreadsCounter().increase();
  for (std::size_t i = 0; i < std::size(reads); ++i) {
    std::atomic<bool> done{false};
    std::thread reader;
    {
      QeMutexPoolGuard held(f, db.get());
      ASSERT_TRUE(held.isLocked());
      reader = std::thread([&] {
        reads[i]();
        done = true;
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
      EXPECT_FALSE(done) << i;
    }
    reader.join();
    EXPECT_TRUE(done) << i;
  }
  GetThreadsCounter().decrease();
  db->setMultiThreadMode(0);
  QeGiClipBoundary clip;
  bool enabled = false;
  filter->getClipBoundary(clip, enabled, false);
  EXPECT_EQ(clip.points.size(), 11u);
}

// The frame holds what the reference draws; a line without end pushes it
// out by 1e10 so that the outline never cuts it.
TEST_F(SpatialFilterTest, InvertedClipFrameReachesPastUnboundedLines) {
  const auto frameOf = [](const std::vector<QeGePoint2d>& outline) {
    QeGeExtents3d frame;
    for (const QeGePoint2d& p : outline) frame.addPoint(QeGePoint3d(p.x, p.y, 0.0));
    return frame;
  };
  if (!QeDbLine::desc()) qedbCurvesInitClasses();
  if (!QeDbXline::desc()) qedbSimpleInitClasses();
  const std::vector<QeGePoint2d> square = pts({{2, 2}, {8, 2}, {8, 8}, {2, 8}});
  QeSmartPtr<QeDbLine> line = QeDbLine::createObject();
  line->setStartPoint(QeGePoint3d(0, 0, 0));
  line->setEndPoint(QeGePoint3d(20, 10, 0));
  QeDbSpatialFilterPtr bounded = clippedReference(square, {QeDbEntityPtr(line)});
  QeGeExtents3d frame = frameOf(bounded->filterImpl()->invertedOutline());
  EXPECT_TRUE(frame.minPoint().isEqualTo(QeGePoint3d(-1, -0.5, 0), kTol));
  EXPECT_TRUE(frame.maxPoint().isEqualTo(QeGePoint3d(21, 10.5, 0), kTol));
  // The measuring left the filter as it was.
  EXPECT_TRUE(bounded->isInverted());
  EXPECT_TRUE(bounded->isEnabled());

  QeSmartPtr<QeDbXline> xline = QeDbXline::createObject();
  xline->setBasePoint(QeGePoint3d(5, 5, 0));
  xline->setUnitDir(QeGeVector3d(1, 0, 0));
  QeDbSpatialFilterPtr unbounded = clippedReference(square, {QeDbEntityPtr(xline)}, u"X");
  frame = frameOf(unbounded->filterImpl()->invertedOutline());
  EXPECT_NEAR(frame.minPoint().x, 2 - 1e10, 1e-3);
  EXPECT_NEAR(frame.maxPoint().y, 8 + 1e10, 1e-3);
  EXPECT_EQ(unbounded->filterImpl()->invertedOutline().size(), 11u);
}

// The pieces the outline is made with, through their own names: the
// reference found from the filter's owner, and the frame of what it draws
// together with its own boundary, measured by the calculator that finds the
// filter through the reference's dictionaries.
TEST_F(SpatialFilterTest, ClipOwnerAndFrameOfWhatTheReferenceDraws) {
  if (!QeDbLine::desc()) qedbCurvesInitClasses();
  if (!QeDbXline::desc()) qedbSimpleInitClasses();
  QeSmartPtr<QeDbLine> line = QeDbLine::createObject();
  line->setStartPoint(QeGePoint3d(0, 0, 0));
  line->setEndPoint(QeGePoint3d(20, 10, 0));
  // A boundary reaching past the line on the right.
  QeDbSpatialFilterPtr filter = clippedReference(pts({{2, 2}, {30, 2}, {30, 8}, {2, 8}}), {QeDbEntityPtr(line)});
  QeGeMatrix3d transform;
  QeDbBlockReferencePtr reference;
  ASSERT_TRUE(findClipOwnerReference(filter->ownerId(), transform, reference));
  ASSERT_FALSE(reference.isNull());
  EXPECT_TRUE(transform.isEqualTo(reference->blockTransform()));
  QeGeExtents3d extents;
  ASSERT_TRUE(computeSpatialFilterExtents(reference.get(), extents));
  // 0..30 x 0..10 widened by a twentieth on each side.
  EXPECT_TRUE(extents.minPoint().isEqualTo(QeGePoint3d(-1.5, -0.5, 0), kTol)) << extents.minPoint().x;
  EXPECT_TRUE(extents.maxPoint().isEqualTo(QeGePoint3d(31.5, 10.5, 0), kTol)) << extents.maxPoint().x;

  QeGiFastExtCalcForSpatialFilter calc;
  QeGiContextForDbDatabase context;
  context.setDatabase(reference->database());
  calc.setContext(&context);
  calc.drawTopLevel(reference.get());
  EXPECT_TRUE(calc.transformCaptured());
  EXPECT_FALSE(calc.unbounded());
  EXPECT_NEAR(calc.measuredExtents().maxPoint().x, 30, 1e-9);
  EXPECT_NEAR(calc.extents().maxPoint().x, 20, 1e-9);

  // No reference at the end of the chain, or no owner at all.
  const QeDbObjectId space = reference->ownerId();
  EXPECT_FALSE(findClipOwnerReference(space, transform, reference));
  EXPECT_FALSE(findClipOwnerReference(QeDbObjectId(), transform, reference));

  // Something else under the filter's key.
  QeDbSpatialFilterPtr other = clippedReference(pts({{0, 0}, {1, 1}}), {}, u"O");
  ASSERT_TRUE(findClipOwnerReference(other->ownerId(), transform, reference));
  {
    QeDbObjectPtr filters;
    ASSERT_EQ(other->ownerId().openObject(filters, QeDb::kForWrite), 0);
    QeDbDictionaryPtr dictionary = QeDbDictionary::cast(filters.get());
    ASSERT_FALSE(dictionary.isNull());
    other->erase();
    dictionary->remove(QeString(u"SPATIAL"));
    QeDbXrecordPtr note = QeDbXrecord::createObject();
    dictionary->putByName(QeString(u"SPATIAL"), note.get());
  }
  EXPECT_EQ(blkErrorCode([&] { computeSpatialFilterExtents(reference.get(), extents); }), eQeNotThatKindOfClass);
}

TEST_F(SpatialFilterTest, RoundTripRecordRestoresTheInvertedClip) {
  const std::vector<QeGePoint2d> square = pts({{2, 2}, {8, 2}, {8, 8}, {2, 8}});
  QeDbSpatialFilterPtr filter = clippedReference(square);
  filter->filterImpl()->saveRoundTripData(filter.get(), 0, 23);
  // Saved: the outline as an ordinary boundary, the record beside it.
  const std::vector<QeGePoint2d> saved = filter->filterImpl()->m_boundary;
  EXPECT_EQ(saved.size(), 11u);
  filter->setInverted(false);
  filter->filterImpl()->m_boundary = saved;
  filter->filterImpl()->restoreRoundTripData(filter.get(), 0, 23);
  EXPECT_TRUE(filter->isInverted());
  expectOutline(filter->filterImpl()->m_boundary, square);
  expectOutline(filter->filterImpl()->invertedOutline(), saved);
  EXPECT_TRUE(openXrecordAtKey(filter.get(), QeString(u"ACAD_XREC_ROUNDTRIP"), false, 1).isNull());
  // The record was the dictionary's only entry: the dictionary goes too.
  EXPECT_TRUE(filter->extensionDictionaryId().isErasedOrNull());

  // A record that does not match the file's boundary is dropped.
  filter->filterImpl()->saveRoundTripData(filter.get(), 0, 23);
  filter->setInverted(false);
  filter->filterImpl()->m_boundary = square;  // edited by another program
  filter->filterImpl()->restoreRoundTripData(filter.get(), 0, 23);
  EXPECT_FALSE(filter->isInverted());
  expectOutline(filter->filterImpl()->m_boundary, square);
  EXPECT_TRUE(openXrecordAtKey(filter.get(), QeString(u"ACAD_XREC_ROUNDTRIP"), false, 1).isNull());
  EXPECT_TRUE(filter->extensionDictionaryId().isErasedOrNull());

  // A dictionary holding other entries stays.
  filter->setInverted(true);
  filter->filterImpl()->saveRoundTripData(filter.get(), 0, 23);
  QeDbObjectPtr extObject;
  ASSERT_EQ(filter->extensionDictionaryId().openObject(extObject, QeDb::kForWrite), 0);
  QeDbDictionary::cast(extObject.get())->putByName(QeString(u"OTHER"), newDictionary().get());
  extObject.release();
  filter->filterImpl()->restoreRoundTripData(filter.get(), 0, 23);
  ASSERT_FALSE(filter->extensionDictionaryId().isErasedOrNull());
  EXPECT_TRUE(openXrecordAtKey(filter.get(), QeString(u"ACAD_XREC_ROUNDTRIP"), false, 1).isNull());
}

TEST_F(SpatialFilterTest, DxfMatrixRunStopsAtAnotherGroup) {
  QeDbSpatialFilterPtr filter = QeDbSpatialFilter::createObject();
  db->addObject(filter.get());
  BlkDxfFiler dxf;
  dxf.db = db.get();
  dxf.addText(100, u"AcDbFilter");
  dxf.addText(100, u"AcDbSpatialFilter");
  dxf.addInt(70, 2);
  dxf.point(10, 1, 2, 0);
  dxf.point(10, 3, 4, 0);
  dxf.addInt(73, 0);
  for (int i = 0; i < 5; ++i) dxf.add(40, 2.0);
  dxf.point(11, 5, 6, 7);  // cuts the run: still the origin
  ASSERT_EQ(filter->readDxfFields(&dxf), 0);
  const QeDbSpatialFilterImpl* f = filter->filterImpl();
  EXPECT_EQ(f->m_origin, QeGePoint3d(5, 6, 7));
  EXPECT_EQ(f->m_inverseBlockMatrix.entry[1][0], 2.0);
  EXPECT_EQ(f->m_inverseBlockMatrix.entry[1][1], 1.0);  // not reached
  EXPECT_TRUE(f->m_clipSpaceMatrix.isEqualTo(QeGeMatrix3d()));

  // A count the data cannot hold fails the object.
  BlkDxfFiler huge;
  huge.addText(100, u"AcDbFilter");
  huge.addText(100, u"AcDbSpatialFilter");
  huge.addInt(70, 60000);
  struct Bounded : BlkDxfFiler {
    std::int64_t bytesRemaining() const override { return 100; }
  };
  Bounded bounded;
  bounded.groups = huge.groups;
  QeDbSpatialFilterPtr other = QeDbSpatialFilter::createObject();
  EXPECT_EQ(blkErrorCode([&] { other->readDxfFields(&bounded); }), eQeInvalidInput);
}

}  // namespace
