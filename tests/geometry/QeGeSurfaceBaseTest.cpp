/*
 * Checks the base class of surfaces through subclasses that override as little as possible, so
 * that calls land in its defaults. Such a default reports an error: it is thrown in the normal
 * case, but while a recorder lives it is noted as code 3 and a neutral value comes back. Two
 * further tests cover the holder wrapped around an implementation object and the cell pool behind
 * pooled classes.
 */
#include "GeTestSupport.h"

#include "geometry/QeGeEntity3d.h"
#include "geometry/QeGeImplPool.h"
#include "geometry/QeGeNotImplemented.h"
#include "geometry/QeGeSurfaceImpl.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {
// Overrides nothing, so each call on it reaches a base default.
class BareSurface : public QeGeSurfaceImpl
{
};

// Knows its parameters (the point's x and y) but not its points.
class ParamOnlySurface : public QeGeSurfaceImpl
{
public:
  QeGePoint2d paramOf(const QeGePoint3d& p, const QeGeTolerance&) const override { return QeGePoint2d(p.x, p.y); }
};

// Has both halves that project needs. The using declaration is required because overriding one
// evalPoint would hide the base's other overloads.
class FlatSurface : public ParamOnlySurface
{
public:
  using QeGeSurfaceImpl::evalPoint;
  QeGePoint3d evalPoint(const QeGePoint2d& uv) const override { return QeGePoint3d(uv.x, uv.y, 0.0); }
};

// A pooled class whose constructor may fail.
class FragileImpl : public QeGeSurfaceImpl
{
  QEGE_POOLED_IMPL(FragileImpl)
public:
  explicit FragileImpl(bool fail)
  {
    // The memory has already been taken when this throws. The language then calls the matching
    // operator delete, and that is how the cell gets back to the pool.
    if (fail)
      throw QeError(5);
  }
};

TEST(QeGeSurfaceImpl, FlagTypesAndDefaults)
{
  BareSurface s;
  EXPECT_FALSE(s.isNormalReversed());
  s.reverseNormal();
  EXPECT_TRUE(s.isNormalReversed());
  s.reverseNormal();
  EXPECT_FALSE(s.isNormalReversed());
  EXPECT_TRUE(s.isDerivedFrom(QeGe::kSurface));
  EXPECT_TRUE(s.isDerivedFrom(QeGe::kEntity3d));
  EXPECT_FALSE(s.isDerivedFrom(QeGe::kCurve3d));
  BareSurface copied(s);
  EXPECT_FALSE(copied.isNormalReversed());

  // project: paramOf, then evalPoint; a class without evalPoint ends in its
  // report.
  QeGePoint3d out(9, 9, 9);
  EXPECT_TRUE(FlatSurface().project(QeGePoint3d(1, 2, 3), out, QeGeContext::gTol));
  EXPECT_TRUE(out.isEqualTo(QeGePoint3d(1, 2, 0)));
  // Stays empty if nothing is thrown, so the comparison after the try block fails in that case
  // too.
  std::u16string text;
  try {
    ParamOnlySurface().project(QeGePoint3d(1, 2, 3), out, QeGeContext::gTol);
  } catch (const QeError_GeNotImplemted& e) {
    text = e.description().c_str();
  }
  EXPECT_EQ(text, u"Not implemented yet method QeGeSurfaceImpl::evalPoint for Ge type kSurface");

  // Created after the try block on purpose: with a recorder alive, the missing evalPoint would be
  // noted and not thrown.
  RecordingErrors errors;
  EXPECT_TRUE(s.paramOf(QeGePoint3d(1, 1, 1), QeGeContext::gTol).isEqualTo(QeGePoint2d::kOrigin));
  EXPECT_EQ(s.distanceTo(QeGePoint3d(1, 1, 1), QeGeContext::gTol), 0.0);
  EXPECT_TRUE(s.closestPointTo(QeGePoint3d(1, 1, 1), QeGeContext::gTol).isEqualTo(QeGePoint3d::kOrigin));
  QeGeVector3dArray derivs;
  QeGeVector3d normal;
  EXPECT_TRUE(s.evalPoint(QeGePoint2d(1, 1)).isEqualTo(QeGePoint3d::kOrigin));
  EXPECT_TRUE(s.evalPoint(QeGePoint2d(1, 1), 1, derivs).isEqualTo(QeGePoint3d::kOrigin));
  EXPECT_TRUE(s.evalPoint(QeGePoint2d(1, 1), 1, derivs, normal).isEqualTo(QeGePoint3d::kOrigin));
  EXPECT_EQ(s.copy(), nullptr);
  // One entry for each of the seven calls above, including copy, which returns null.
  EXPECT_EQ(RecordingErrors::codes(), (std::vector<int>{3, 3, 3, 3, 3, 3, 3}));
}

TEST(QeGeEntity3d, WrapImpl)
{
  EXPECT_EQ(QeGeEntity3d::wrapImpl(nullptr), nullptr);
  QeGeEntity3dImpl* impl = new FragileImpl(false);
  // The generic holder keeps the very pointer it was given and takes its type from it, here
  // kSurface. A null implementation yields no holder at all.
  QeGeEntity3d* holder = QeGeEntity3d::wrapImpl(impl);
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->impl(), impl);
  EXPECT_EQ(holder->type(), QeGe::kSurface);
  delete holder;
}

TEST(QeGeImplPool, FailedConstructionReturnsItsCell)
{
  delete new FragileImpl(false); // the pool exists from here on
  QeGeImplPool* pool = poolOf<FragileImpl>();
  // Both counts are needed: a lost cell would leave one more in use and one fewer free.
  const int used = pool->usedCount(), freeCells = pool->freeCount();
  EXPECT_EQ(thrownCode([] { new FragileImpl(true); }), 5);
  EXPECT_EQ(pool->usedCount(), used);
  EXPECT_EQ(pool->freeCount(), freeCells);
  // The recycled cell is the next one given out.
  FragileImpl* a = new FragileImpl(false);
  delete a;
  FragileImpl* b = new FragileImpl(false);
  EXPECT_EQ(a, b);
  delete b;
}
} // namespace
