/*
 * Exercises the layer that geometry wrappers share: type names and identities, errors for
 * operations without an implementation, pooled storage, and ownership of the implementation behind
 * a wrapper. Wrappers take their implementation object from a pool kept per type, so the tests
 * watch the used and free counts to see when one is created, copied or released. Error tests
 * either catch what the global error function throws or, with RecordingErrors, let it return and
 * look at the fallback result. Pool counts are compared with a baseline read in the same test,
 * since other live objects may hold cells.
 */
#include "GeTestSupport.h"

#include "geometry/QeGeBoundBlock3d.h"
#include "geometry/QeGeCurve2dImpl.h"
#include "geometry/QeGeCurve3dImpl.h"
#include "geometry/QeGeEntityId.h"
#include "geometry/QeGeImplPool.h"
#include "geometry/QeGeLine2d.h"
#include "geometry/QeGeLine3d.h"
#include "geometry/QeGeLineSeg2d.h"
#include "geometry/QeGeLineSeg3d.h"
#include "geometry/QeGeNotImplemented.h"
#include "geometry/QeGePlanarEntImpl.h"
#include "geometry/QeGePlane.h"
#include "geometry/QeGePointOnCurve3d.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {
QeString typeName(int id)
{
  QeString s;
  return qeGeEntityTypeName(s, id);
}

TEST(QeGeEntityId, Names)
{
  EXPECT_EQ(typeName(0), QeString(u"kEntity2d"));
  EXPECT_EQ(typeName(25), QeString(u"kPlane"));
  EXPECT_EQ(typeName(62), QeString(u"kBoundBlock3d"));
  EXPECT_EQ(typeName(81), QeString(u"kSpunSurface"));
  EXPECT_EQ(typeName(82), QeString(u"???"));
  EXPECT_EQ(typeName(-1), QeString(u"???"));
  QeString s(u"old");
  // The name replaces the old text, and the caller's own string is returned.
  EXPECT_EQ(&qeGeEntityTypeName(s, 3), &s);
  EXPECT_EQ(s, QeString(u"kPointEnt3d"));
}

// A 3D implementation that supplies nothing but its identity.
class BareCurveImpl : public QeGeCurve3dImpl
{
public:
  BareCurveImpl() = default;
};

TEST(QeGeNotImplemented, ProtocolRaisesNamedError)
{
  BareCurveImpl impl;
  try {
    impl.translateBy(QeGeVector3d(1, 0, 0));
    FAIL() << "no error raised";
  } catch (const QeError_GeNotImplemted& e) {
    EXPECT_EQ(e.resultCode(), 3);
    // The message names transformBy although translateBy was called, because the convenience
    // transforms are built on transformBy and that is where the implementation is lacking.
    EXPECT_EQ(e.description(), QeString(u"Not implemented yet method QeGeEntity3dImpl::transformBy for Ge type kCurve3d"));
  }
  // Other codes pass through unchanged.
  const QeGeErrorFunc saved = QeGeContext::gErrorFunc;
  // This function ignores the code it is given, so 147 can reach the caller only if
  // qeGeNotImplemented lets foreign errors through.
  QeGeContext::gErrorFunc = [](int) { throw QeError(147); };
  EXPECT_EQ(thrownCode([] { qeGeNotImplemented(u"X::y", 1); }), 147);
  // The error function is global; left in place, it would make later tests see 147.
  QeGeContext::gErrorFunc = saved;
}

TEST(QeGeNotImplemented, ReturningErrorFunctionGivesNeutralResults)
{
  RecordingErrors errors;
  BareCurveImpl impl;
  // isOn asks paramOf, both ends and the parameter test, each reported.
  EXPECT_FALSE(impl.isOn(QeGePoint3d::kOrigin, QeGeContext::gTol));
  EXPECT_EQ(impl.copy(), nullptr);
  // The object itself is returned even though nothing was scaled, so chained calls keep working.
  EXPECT_EQ(&impl.scaleBy(2.0, QeGePoint3d::kOrigin), &impl);
  // Four reports from isOn, one from copy and one from scaleBy.
  EXPECT_EQ(RecordingErrors::codes(), (std::vector<int>{3, 3, 3, 3, 3, 3}));
}

TEST(QeGeNotImplemented, ContextFillsOnlyItsPlaceholder)
{
  QeGeNotImplementedAtErrorContext* ctx = QeGeNotImplementedAtErrorContext::create();
  // create() hands over one reference, which the release() below gives back.
  EXPECT_EQ(ctx->referenceCount(), 1);
  ctx->setMessage(u"%s method A::b%d for Ge type %x");
  // Only the leading %s is replaced. The %d and %x stay as text, so a method name can't be taken
  // for a format.
  EXPECT_EQ(ctx->messageText(), QeString(u"Not implemented yet method A::b%d for Ge type %x"));
  EXPECT_EQ(ctx->resultCode(), 3);
  ctx->release();
}

TEST(QeGeEntityImpl, RootIdentities)
{
  BareCurveImpl c;
  EXPECT_TRUE(c.isDerivedFrom(QeGe::kEntity3d));
  EXPECT_TRUE(c.isDerivedFrom(QeGe::kCurve3d));
  EXPECT_FALSE(c.isDerivedFrom(QeGe::kLine3d));
  QeGeLine2dImpl line;
  for (QeGeEntityId id : {QeGe::kLine2d, QeGe::kLinearEnt2d, QeGe::kCurve2d, QeGe::kEntity2d})
    EXPECT_TRUE(line.isDerivedFrom(id)) << id;
  EXPECT_FALSE(line.isDerivedFrom(QeGe::kEntity3d));
  EXPECT_EQ(line.type(), QeGe::kLine2d);
  // The 2D root answers false without an error.
  QeGeLine2dImpl other;
  // The qualified call reaches the root's own version and bypasses any override in the line class.
  EXPECT_FALSE(static_cast<QeGeEntity2dImpl&>(line).QeGeEntity2dImpl::isEqualTo(&other, QeGeContext::gTol));
}

TEST(QeGeLine2dImpl, IntervalAndDistance)
{
  QeGeLine2dImpl line(QeGePoint2d(0, 0), QeGeVector2d(3, 0));
  // Starts bounded and with an unusual tolerance, to show that getInterval clears both bounds but
  // leaves the tolerance alone.
  QeGeInterval interval(0, 1, 0.5);
  line.getInterval(interval);
  EXPECT_TRUE(interval.isUnBounded());
  EXPECT_FALSE(interval.isBoundedBelow());
  EXPECT_EQ(interval.tolerance(), 0.5);
  EXPECT_EQ(line.distanceTo(QeGePoint2d(0, 5), QeGeContext::gTol), 5.0);
  QeGePoint2d p;
  EXPECT_FALSE(line.hasStartPoint(p));
  EXPECT_FALSE(line.isClosed(QeGeContext::gTol));
  EXPECT_TRUE(line.isInRange(QeGePoint2d(1e9, 0), QeGeContext::gTol));
  EXPECT_EQ(thrownCode([&] { line.overlap(line, QeGeContext::gTol); }), 3);
  line.set(QeGePoint2d(1, 1), QeGePoint2d(2, 3));
  // The second argument of set was a point, so the direction is the difference (2, 3) - (1, 1),
  // not normalized.
  EXPECT_TRUE(line.directionVector().isEqualTo(QeGeVector2d(1, 2)));
  // Convenience transforms go through transformBy.
  line.rotateBy(std::numbers::pi / 2, QeGePoint2d(0, 0));
  // A quarter turn about the origin takes the base point (1, 1) to (-1, 1).
  EXPECT_TRUE(line.pointOnLine().isEqualTo(QeGePoint2d(-1, 1), QeGeTolerance(1e-12, 1e-12)));
}

TEST(QeGeImplPool, CellsAreRecycled)
{
  { QeGePlane warm; }
  QeGeImplPool* pool = poolOf<QeGePlaneImpl>();
  const int usedBefore = pool->usedCount();
  std::vector<std::unique_ptr<QeGePlane>> planes;
  for (int i = 0; i < 1000; ++i)
    planes.push_back(std::make_unique<QeGePlane>());
  EXPECT_EQ(pool->usedCount(), usedBefore + 1000);
  planes.clear();
  // Destroyed planes hand their cells to the pool's free list, from which the second round of 1000
  // is served.
  EXPECT_EQ(pool->usedCount(), usedBefore);
  const int freeAfter = pool->freeCount();
  EXPECT_GE(freeAfter, 1000);
  for (int i = 0; i < 1000; ++i)
    planes.push_back(std::make_unique<QeGePlane>());
  EXPECT_EQ(pool->freeCount(), freeAfter - 1000); // nothing new allocated
  planes.clear();
  qeGePurgeImplPools();
  // Purging drops the free cells only. The pool object stays usable, as the next plane shows.
  EXPECT_EQ(pool->freeCount(), 0);
  QeGePlane fresh(QeGePoint3d(0, 0, 1), QeGeVector3d(0, 0, 1));
  EXPECT_EQ(fresh.pointOnPlane().z, 1.0);
  EXPECT_EQ(pool->usedCount(), usedBefore + 1);
}

// Used by no other test, so the threads below make the first request for these pools.
struct PoolProbeA { double d[3]; };
struct PoolProbeB { double d[5]; };

TEST(QeGeImplPool, FirstUseFromTwoThreadsCreatesOnePool)
{
  const int before = qeGeImplPoolCount();
  QeGeImplPool* seen[2][2] = {};
  // The two threads ask in opposite order, so either type may be requested first by either thread.
  // Each writes only its own row of seen, which is read after both joins.
  std::thread t1([&] { seen[0][0] = poolOf<PoolProbeA>(); seen[0][1] = poolOf<PoolProbeB>(); });
  std::thread t2([&] { seen[1][1] = poolOf<PoolProbeB>(); seen[1][0] = poolOf<PoolProbeA>(); });
  t1.join();
  t2.join();
  EXPECT_EQ(seen[0][0], seen[1][0]);
  EXPECT_EQ(seen[0][1], seen[1][1]);
  EXPECT_NE(seen[0][0], seen[0][1]);
  EXPECT_EQ(qeGeImplPoolCount(), before + 2);
}

TEST(QeGeImplPool, ThrowingConstructorReturnsItsCell)
{
  QeGeImplPool* pool = poolOf<QeGePlaneImpl>();
  const int used = pool->usedCount();
  // A zero normal raises eQeInvalidInput from the implementation constructor.
  EXPECT_EQ(thrownCode([] { QeGePlane p(QeGePoint3d::kOrigin, QeGeVector3d(0, 0, 0)); }), 5);
  // The cell is taken before the constructor runs, so the failed construction has to give it back
  // or the count would grow by one.
  EXPECT_EQ(pool->usedCount(), used);
}

TEST(QeGeEntity, SetImplDeletesOldOnce)
{
  QeGeImplPool* pool = poolOf<QeGeLine3dImpl>();
  QeGeLine3d line;
  const int used = pool->usedCount();
  QeGeEntity3dImpl* held = line.impl();
  // Setting the implementation already held must not delete it; otherwise the line would keep a
  // dangling pointer and the used count would drop.
  line.setImpl(held);
  EXPECT_EQ(line.impl(), held);
  EXPECT_EQ(pool->usedCount(), used);
  // The line takes ownership of the new object. Its cell is taken before the old one is released,
  // so the count is level again only after the call.
  line.setImpl(new QeGeLine3dImpl(QeGePoint3d(1, 0, 0), QeGeVector3d(0, 1, 0)));
  EXPECT_EQ(pool->usedCount(), used); // one released, one taken
  EXPECT_TRUE(line.pointOnLine().isEqualTo(QeGePoint3d(1, 0, 0)));
  EXPECT_EQ(QeGeEntity3d::getImpl(nullptr), nullptr);
}

TEST(QeGeEntity, TypedAndGenericAssignment)
{
  QeGePlane a(QeGePoint3d(0, 0, 5), QeGeVector3d(0, 0, 1));
  QeGePlane b;
  QeGeEntity3dImpl* implB = b.impl();
  b = a;
  // Assignment between equal types keeps the implementation object, so pointers to it stay valid.
  EXPECT_EQ(b.impl(), implB); // copied in place
  EXPECT_EQ(b.pointOnPlane().z, 5.0);
  QeGeLine3d line;
  // The cast selects the base class assignment, which replaces the implementation with a copy of
  // the other's. The QeGeLine3d object then reports itself as a plane.
  static_cast<QeGeEntity3d&>(line) = a;
  EXPECT_EQ(line.type(), QeGe::kPlane);
  EXPECT_NE(line.impl(), a.impl());
  QeGeBoundBlock3d box1(QeGePoint3d(0, 0, 0), QeGePoint3d(1, 1, 1)), box2;
  QeGeEntity3dImpl* implBox = box2.impl();
  box2 = box1;
  EXPECT_EQ(box2.impl(), implBox);
  EXPECT_TRUE(box2.isEqualTo(box1));
  QeGeLineSeg2d s1(QeGePoint2d(0, 0), QeGePoint2d(1, 1)), s2;
  QeGeEntity2dImpl* implSeg = s2.impl();
  s2 = s1;
  EXPECT_EQ(s2.impl(), implSeg);
  EXPECT_TRUE(s2.endPoint().isEqualTo(QeGePoint2d(1, 1)));
}

TEST(QeGeEntity, EqualityNeedsSameType)
{
  const QeGeLine3d line(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 0, 0));
  const QeGeLineSeg3d seg(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 0, 0));
  // Both were built from the same point and vector; the type alone makes them unequal.
  EXPECT_FALSE(line.isEqualTo(seg));
  EXPECT_TRUE(line.isEqualTo(QeGeLine3d(QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0))));
  // copy() returns a heap object that the caller must delete.
  std::unique_ptr<QeGeEntity3d> copy(seg.copy());
  EXPECT_EQ(copy->type(), QeGe::kLineSeg3d);
  EXPECT_NE(copy->impl(), seg.impl());
  EXPECT_TRUE(copy->isEqualTo(seg));
}

TEST(QeGeStatics, ConstantsAndCopies)
{
  QeGePoint3d o;
  QeGeVector3d u, v;
  QeGePlane::kZXPlane.get(o, u, v);
  // The order of the axes matters: u = Z and v = X give Z x X = Y as the normal, while the reverse
  // would give -Y.
  EXPECT_TRUE(u.isEqualTo(QeGeVector3d(0, 0, 1)) && v.isEqualTo(QeGeVector3d(1, 0, 0)));
  EXPECT_TRUE(QeGePlane::kYZPlane.normal().isEqualTo(QeGeVector3d(1, 0, 0)));
  EXPECT_TRUE(QeGeLine3d::kZAxis.direction().isEqualTo(QeGeVector3d(0, 0, 1)));
  EXPECT_TRUE(QeGeLine2d::kYAxis.direction().isEqualTo(QeGeVector2d(0, 1)));
  QeGeImplPool* pool = poolOf<QeGePlaneImpl>();
  const int used = pool->usedCount();
  {
    QeGePlane copy(QeGePlane::kXYPlane);
    EXPECT_EQ(pool->usedCount(), used + 1);
    EXPECT_NE(copy.impl(), QeGePlane::kXYPlane.impl());
    // Changes the copy only; the shared constant is checked after the block and must still pass
    // through the origin.
    copy.set(QeGePoint3d(0, 0, 3), QeGeVector3d(0, 0, 1));
  }
  EXPECT_EQ(pool->usedCount(), used);
  EXPECT_EQ(QeGePlane::kXYPlane.pointOnPlane().z, 0.0);
}

TEST(QeGePointOnCurve3d, PointNeedsACurve)
{
  QeGePointOnCurve3d pc;
  EXPECT_EQ(thrownCode([&] { pc.point(); }), 254);
  {
    RecordingErrors errors;
    // When the error function returns instead of throwing, the origin serves as the result.
    EXPECT_TRUE(pc.point().isEqualTo(QeGePoint3d(0, 0, 0)));
    EXPECT_EQ(RecordingErrors::codes(), std::vector<int>{254});
  }
  const QeGeLineSeg3d seg(QeGePoint3d(0, 0, 0), QeGePoint3d(2, 0, 0));
  pc.setCurve(seg).setParameter(0.5);
  // The curve is held by address and not copied, so it has to outlive the object that refers to
  // it.
  EXPECT_EQ(pc.curve(), &seg);
  EXPECT_EQ(pc.parameter(), 0.5);
  EXPECT_TRUE(pc.point().isEqualTo(QeGePoint3d(1, 0, 0)));
}

TEST(QeGeLinearEnt3d, IntersectionsAgreeWithThePlane)
{
  const QeGePlane plane(QeGePoint3d(0, 0, 1), QeGeVector3d(0, 0, 1));
  const QeGeLine3d line(QeGePoint3d(1, 1, -3), QeGeVector3d(0, 0, 2));
  QeGePoint3d p1, p2;
  EXPECT_TRUE(line.intersectWith(plane, p1));
  EXPECT_TRUE(plane.intersectWith(line, p2));
  EXPECT_TRUE(p1.isEqualTo(p2));
  // From z = -3 along (0, 0, 2) the line reaches the plane z = 1 at parameter 2.
  EXPECT_TRUE(p1.isEqualTo(QeGePoint3d(1, 1, 1)));
  const QeGeLine3d other(QeGePoint3d(0, 1, 0), QeGeVector3d(1, 0, 0));
  EXPECT_TRUE(line.intersectWith(other, p1));
  EXPECT_TRUE(p1.isEqualTo(QeGePoint3d(1, 1, 0)));
  EXPECT_FALSE(line.isParallelTo(plane));
  EXPECT_TRUE(other.isParallelTo(plane));
  const QeGeLineSeg3d shortSeg(QeGePoint3d(0, 0, -2), QeGePoint3d(0, 0, -1));
  // No common point: the segment stays at y = 0 and the line at y = 1.
  EXPECT_FALSE(shortSeg.intersectWith(other, p1));
}
} // namespace
