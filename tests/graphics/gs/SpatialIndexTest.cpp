// The spatial index against a brute-force scan, its deferred build, its
// tolerance at node midpoints and its removals.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "graphics/gi/QeGiModule.h"
#include "graphics/gs/QeSiSpatialIndex.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {

// A box that counts how often it was asked for its extents.
class Boxed : public QeSiEntity {
public:
  explicit Boxed(const QeGeExtents3d& box, bool has = true) : m_box(box), m_has(has) {}
  bool extents(QeGeExtents3d& box) const override {
    ++asked;
    if (!m_has) return false;
    box = m_box;
    return true;
  }
  void move(const QeGeExtents3d& box) { m_box = box; }
  const QeGeExtents3d& box() const { return m_box; }
  mutable int asked = 0;

private:
  QeGeExtents3d m_box;
  bool m_has;
};

struct Collect : QeSiVisitor {
  void visit(QeSiEntity* entity, bool completelyInside) override {
    found.insert(entity);
    if (completelyInside) ++inside;
  }
  std::set<QeSiEntity*> found;
  int inside = 0;
};

QeGeExtents3d box(double x0, double y0, double z0, double x1, double y1, double z1) {
  return QeGeExtents3d(QeGePoint3d(x0, y0, z0), QeGePoint3d(x1, y1, z1));
}

std::set<QeSiEntity*> query(const QeSiSpatialIndex& index, const QeSiShape& shape) {
  Collect visitor;
  index.query(shape, visitor);
  return visitor.found;
}

TEST(SpatialIndexTest, QueriesMatchABruteForceScan) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> place(-1000.0, 1000.0), size(0.0, 40.0);
  std::vector<std::unique_ptr<Boxed>> boxes;
  // Far out, beyond the limits, and without extents: always reported.
  boxes.push_back(std::make_unique<Boxed>(box(2e10, 0, 0, 2e10 + 1, 1, 1)));
  boxes.push_back(std::make_unique<Boxed>(QeGeExtents3d(), false));
  for (int i = 0; i < 2000; ++i) {
    const double x = place(random), y = place(random), z = place(random) / 100;
    boxes.push_back(std::make_unique<Boxed>(box(x, y, z, x + size(random), y + size(random), z + size(random) / 10)));
  }
  for (std::uint32_t flags : {0u, unsigned(QeSiSpatialIndex::kPlanar)}) {
    QeSiSpatialIndexPtr index = createSpatialIndex(flags, 0, 30, 8);
    // Half before the first query, half after it.
    for (std::size_t i = 0; i < boxes.size() / 2; ++i) index->insert(boxes[i].get());
    EXPECT_EQ(query(*index, QeSi::noSpace()).size(), 2u);
    for (std::size_t i = boxes.size() / 2; i < boxes.size(); ++i) index->insert(boxes[i].get());
    for (const QeGeExtents3d& probe : {box(-100, -100, -100, 100, 100, 100), box(500, -1000, -5, 520, 1000, 5),
                                       box(-2000, -2000, -2000, 2000, 2000, 2000), box(3000, 3000, 0, 3001, 3001, 1)}) {
      std::set<QeSiEntity*> expected;
      for (const auto& b : boxes) {
        QeGeExtents3d own;
        const bool has = b->extents(own);
        const bool meets = own.minPoint().x <= probe.maxPoint().x && own.maxPoint().x >= probe.minPoint().x &&
                           own.minPoint().y <= probe.maxPoint().y && own.maxPoint().y >= probe.minPoint().y &&
                           (flags || (own.minPoint().z <= probe.maxPoint().z && own.maxPoint().z >= probe.minPoint().z));
        if (!has || own.minPoint().x > 1e10 || meets) expected.insert(b.get());
      }
      EXPECT_EQ(query(*index, QeSi::Extent3d(probe)), expected) << "flags " << flags;
    }
  }
}

TEST(SpatialIndexTest, BuildsAtTheFirstQueryAndContainedNodesNeedNoExtents) {
  Boxed a(box(0, 0, 0, 1, 1, 1)), b(box(10, 10, 10, 11, 11, 11)), none(QeGeExtents3d(), false);
  QeSiSpatialIndexPtr index = createSpatialIndex();
  index->insert(&a);
  index->insert(&b);
  index->insert(&none);
  EXPECT_EQ(a.asked, 1);
  // The extents grow with every insertion, before any tree exists.
  QeGeExtents3d all;
  ASSERT_TRUE(index->extents(all));
  EXPECT_EQ(all.minPoint().x, 0.0);
  EXPECT_GE(all.maxPoint().x, 11.0);
  a.asked = b.asked = 0;
  // Everything inside the shape: visited as wholly inside, unasked; the
  // entity without extents is visited as not inside.
  Collect visitor;
  index->query(QeSi::overallSpace(), visitor);
  EXPECT_EQ(visitor.found.size(), 3u);
  EXPECT_EQ(visitor.inside, 2);
  EXPECT_EQ(a.asked + b.asked, 0);
}

TEST(SpatialIndexTest, OnlyUnboxedEntitiesAreAlwaysReported) {
  Boxed first(QeGeExtents3d(), false), second(QeGeExtents3d(), false);
  QeSiSpatialIndexPtr index = createSpatialIndex();
  index->insert(&first);
  index->insert(&second);
  Collect visitor;
  index->query(QeSi::noSpace(), visitor);
  EXPECT_EQ(visitor.found.size(), 2u);
  EXPECT_EQ(visitor.inside, 0);
  QeGeExtents3d ignored;
  EXPECT_FALSE(index->extents(ignored));
}

TEST(SpatialIndexTest, StraddlersWithinTheToleranceStayInTheirNode) {
  // One element per node: every second entity splits a node. The last box
  // ends within the tolerance of the root's midpoint on x (50): it must
  // stay at the root and still be found from both sides.
  QeSiSpatialIndexPtr index = createSpatialIndex(0, 0, 30, 1);
  Boxed left(box(0, 0, 0, 1, 1, 1)), right(box(99, 99, 99, 100, 100, 100)), near(box(40, 0, 0, 50 - 1e-12, 1, 1));
  for (Boxed* b : {&left, &right, &near}) index->insert(b);
  EXPECT_EQ(query(*index, QeSi::Extent3d(box(50 + 1e-13, 0, 0, 60, 1, 1))).count(&near), 1u);
  EXPECT_EQ(query(*index, QeSi::Extent3d(box(45, 0, 0, 46, 1, 1))).count(&near), 1u);
}

TEST(SpatialIndexTest, RemovalsAnswerWhetherTheyRemoved) {
  QeSiSpatialIndexPtr index = createSpatialIndex(0, 0, 30, 2);
  std::vector<std::unique_ptr<Boxed>> boxes;
  for (int i = 0; i < 20; ++i) boxes.push_back(std::make_unique<Boxed>(box(i * 10, 0, 0, i * 10 + 1, 1, 1)));
  for (const auto& b : boxes) index->insert(b.get());
  Boxed stranger(box(0, 0, 0, 1, 1, 1));
  EXPECT_FALSE(index->remove(&stranger));
  // Moved since it came in: still taken out, and said so.
  boxes[3]->move(box(500, 500, 500, 501, 501, 501));
  EXPECT_TRUE(index->remove(boxes[3].get()));
  EXPECT_EQ(query(*index, QeSi::overallSpace()).count(boxes[3].get()), 0u);
  for (std::size_t i = 0; i < boxes.size(); ++i)
    if (i != 3) {
      EXPECT_TRUE(index->remove(boxes[i].get())) << i;
    }
  QeGeExtents3d left;
  EXPECT_FALSE(index->extents(left));
  EXPECT_TRUE(query(*index, QeSi::overallSpace()).empty());
  // The index takes entities again after it emptied.
  index->insert(boxes[0].get());
  EXPECT_EQ(query(*index, QeSi::Extent3d(box(0, 0, 0, 1, 1, 1))).size(), 1u);
  index->clear();
  EXPECT_TRUE(query(*index, QeSi::overallSpace()).empty());
}

TEST(SpatialIndexTest, OrientedBlockShapes) {
  QeSiSpatialIndexPtr index = createSpatialIndex();
  Boxed a(box(0, 0, 0, 1, 1, 0)), b(box(5, 5, 0, 6, 6, 0));
  index->insert(&a);
  index->insert(&b);
  // A diamond about the origin meets a but not b.
  QeSi::BBox diamond(QeGeBoundBlock3d(QeGePoint3d(0, -2, -1), QeGeVector3d(2, 2, 0), QeGeVector3d(-2, 2, 0),
                                      QeGeVector3d(0, 0, 2)));
  EXPECT_EQ(query(*index, diamond), (std::set<QeSiEntity*>{&a}));
  std::unique_ptr<QeSiShape> moved(diamond.clone());
  moved->transformBy(QeGeMatrix3d::translation(QeGeVector3d(5, 5, 0)));
  EXPECT_EQ(query(*index, *moved), (std::set<QeSiEntity*>{&b}));
}

TEST(SpatialIndexTest, TheModuleRegistersTheClass) {
  EXPECT_FALSE(QeSiSpatialIndex::desc());
  EXPECT_EQ(qesiObtainModule(), 1);
  ASSERT_TRUE(QeSiSpatialIndex::desc());
  EXPECT_EQ(QeSiSpatialIndex::desc()->className(), QeString(u"QeSiSpatialIndex"));
  EXPECT_FALSE(QeSiSpatialIndex::desc()->constructorFunction());
  QeSiSpatialIndexPtr index = createSpatialIndex();
  EXPECT_EQ(index->classDescriptor(), QeSiSpatialIndex::desc());
  EXPECT_EQ(qesiReleaseModule(), 0);
  EXPECT_FALSE(QeSiSpatialIndex::desc());
  EXPECT_THROW(qesiReleaseModule(), QeError);
}

TEST(SpatialIndexTest, TheGraphicsModuleHoldsTheIndexWhileItRuns) {
  EXPECT_FALSE(QeSiSpatialIndex::desc());
  ASSERT_EQ(qegiObtainModule(), 1);
  EXPECT_TRUE(QeSiSpatialIndex::desc());
  // The graphics module's reference and this one.
  EXPECT_EQ(qesiObtainModule(), 2);
  EXPECT_EQ(qesiReleaseModule(), 1);
  EXPECT_EQ(qegiReleaseModule(), 0);
  EXPECT_FALSE(QeSiSpatialIndex::desc());
  EXPECT_THROW(qesiReleaseModule(), QeError);
}

}  // namespace

namespace {

TEST(SpatialIndexTest, BoxesThatCannotBePlacedStayFindable) {
  // A planar index does not divide z: a box above the others' z range is
  // still placed (it once grew the root for ever), and a box with NaN
  // coordinates is kept apart instead of stalling the growth.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (std::uint32_t flags : {0u, unsigned(QeSiSpatialIndex::kPlanar)}) {
    QeSiSpatialIndexPtr index = createSpatialIndex(flags);
    Boxed low(box(0, 0, 0, 1, 1, 0)), high(box(0.5, 0.5, 1000, 2, 2, 1001)), broken(box(nan, 0, 0, 1, nan, 1));
    index->insert(&low);
    ASSERT_EQ(query(*index, QeSi::overallSpace()).size(), 1u);
    index->insert(&high);
    index->insert(&broken);
    EXPECT_EQ(query(*index, QeSi::Extent3d(box(1.5, 1.5, 1000, 1.6, 1.6, 1000))).count(&high), 1u) << flags;
    EXPECT_EQ(query(*index, QeSi::noSpace()), (std::set<QeSiEntity*>{&broken})) << flags;
    EXPECT_TRUE(index->remove(&broken));
  }
}

}  // namespace
