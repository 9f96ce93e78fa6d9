// External surfaces: forwarding to another component's surface, borrowed
// and owned objects, and the kinds this system cannot answer.
#include "GeTestSupport.h"

#include "geometry/QeGeImplPool.h"
#include "geometry/surfaces/QeGeCylinder.h"
#include "geometry/surfaces/QeGeCylinderImpl.h"
#include "geometry/surfaces/QeGeExternalSurface.h"
#include "geometry/surfaces/QeIGeExternalSurface.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;

// Counts live fakes of both interfaces together: the two constructors add one and the destructor
// takes one away. A leaked copy leaves it too high, a double delete too low.
int g_live = 0;
int g_copies = 0;

// The plane z = 1 parameterised by (x, y), as a modeller adapter would
// answer for it.
template <class Interface>
class FakeSurface : public Interface
{
public:
  explicit FakeSurface(bool plane = true) : m_plane(plane) { ++g_live; }
  // Written out so that copies are counted as well. The orientation travels with the copy.
  FakeSurface(const FakeSurface& other) : Interface(other), m_plane(other.m_plane), m_reversed(other.m_reversed)
  {
    ++g_live;
    ++g_copies;
  }
  ~FakeSurface() override { --g_live; }

  // The same kind the tests pass when they wrap a fake.
  int externalKind() const override { return 0; }
  bool isPlane() const override { return m_plane; }
  bool isSphere() const override { return false; }
  bool isCylinder() const override { return false; }
  bool isCone() const override { return false; }
  bool isEllipCylinder() const override { return false; }
  bool isEllipCone() const override { return false; }
  bool isTorus() const override { return false; }
  bool isOwnerOfSurface() const override { return true; }
  void getEnvelope(QeGeInterval& u, QeGeInterval& v) const override
  {
    u.set(0, 4);
    v.set(0, 2);
  }
  bool isClosedInU(const QeGeTolerance&) const override { return false; }
  bool isClosedInV(const QeGeTolerance&) const override { return false; }
  // The requested derivative order is ignored: the array is emptied, and just the normal and the
  // point are delivered.
  QeGePoint3d evalPoint(const QeGePoint2d& p, int, QeGeVector3dArray& d, QeGeVector3d& n) const override
  {
    d.setLogicalLength(0);
    n = QeGeVector3d(0, 0, m_reversed ? -1 : 1);
    return evalPoint(p);
  }
  QeGePoint3d evalPoint(const QeGePoint2d& p, int, QeGeVector3dArray& d) const override
  {
    d.setLogicalLength(0);
    return evalPoint(p);
  }
  QeGePoint3d evalPoint(const QeGePoint2d& p) const override { return QeGePoint3d(p.x, p.y, 1); }
  // Drops z, so a point off the plane gets the parameters of its foot.
  QeGePoint2d paramOf(const QeGePoint3d& p, const QeGeTolerance&) const override { return QeGePoint2d(p.x, p.y); }
  bool isNormalReversed() const override { return m_reversed; }
  bool isOn(const QeGePoint3d& p, QeGePoint2d& param, const QeGeTolerance& tol) const override
  {
    // The parameters are set even when the answer is false.
    param = QeGePoint2d(p.x, p.y);
    return std::fabs(p.z - 1) <= tol.equalPoint();
  }
  QeGePoint3d closestPointTo(const QeGePoint3d& p, const QeGeTolerance&) const override
  {
    return QeGePoint3d(p.x, p.y, 1);
  }
  double distanceTo(const QeGePoint3d& p, const QeGeTolerance&) const override { return std::fabs(p.z - 1); }
  // The single = is meant: it flips the flag and returns the new state.
  bool reverseNormal() override { return m_reversed = !m_reversed; }
  void getClosestPointTo(const QeGePoint3d&, QeGePointOnSurface&, const QeGeTolerance&) const override {}
  bool isDefined() const override { return true; }
  using Interface::getBaseSurface;
  // Declaring this overload would hide the interface's others, hence the using line above.
  // Returning false says that the fake offers no base surface, which leaves it to the wrapper to
  // build one.
  bool getBaseSurface(QeGeSurface*&) const override { return false; }

private:
  bool m_plane;
  bool m_reversed = false;
};

class FakeUnbounded : public FakeSurface<QeIGeExternalSurface>
{
public:
  using FakeSurface::FakeSurface;
  // The copy is a new heap object owned by the caller, normally a wrapper that deletes it later.
  QeIGeExtSurface* copy() const override { return new FakeUnbounded(*this); }
  FakeUnbounded& operator=(const QeIGeExternalSurface&) override { return *this; }
  void makeOwner() override {}
};

class FakeBounded : public FakeSurface<QeIGeExternalBoundedSurface>
{
public:
  using FakeSurface::FakeSurface;
  void getBaseSurface(QeGeExternalSurface& surface) const override
  {
    FakeUnbounded base;
    // base dies when this method returns, so true is essential: the surface must take its own
    // copy. With false it would keep a pointer to a dead local.
    surface.set(&base, true);
  }
  using FakeSurface::getBaseSurface;
  bool isExternalSurface() const override { return !isPlane(); }
  int numContours() const override { return 2; }
  QeIGeExtSurface* copy() const override { return new FakeBounded(*this); }
};

TEST(QeGeExternalSurface, ForwardsToTheModellerSurface)
{
  FakeBounded face;
  // Kind 0 with the address of the interface; false means the wrapper borrows face and does not
  // delete it.
  QeGeExternalBoundedSurface bounded(static_cast<QeIGeExtSurface*>(&face), 0, false);
  EXPECT_TRUE(bounded.isDerivedFrom(QeGe::kSurface));
  EXPECT_EQ(bounded.type(), QeGe::kExternalBoundedSurface);
  // v = 3 lies outside the envelope of 0 to 2, so this also shows that evaluation is passed on
  // without clipping.
  EXPECT_TRUE(bounded.evalPoint(QeGePoint2d(2, 3)).isEqualTo(QeGePoint3d(2, 3, 1)));
  EXPECT_TRUE(bounded.paramOf(QeGePoint3d(1, 2, 5)).isEqualTo(QeGePoint2d(1, 2)));
  QeGeInterval u, v;
  bounded.getEnvelope(u, v);
  EXPECT_EQ(u.upperBound(), 4.0);
  EXPECT_TRUE(bounded.isPlane());
  EXPECT_TRUE(bounded.isDefined());
  EXPECT_EQ(bounded.numContours(), 2);
  bounded.reverseNormal();
  // The wrapper only borrows, so the reversal lands in face itself.
  EXPECT_TRUE(face.isNormalReversed());
  EXPECT_TRUE(bounded.isNormalReversed());

  QeGeExternalSurface base;
  bounded.getBaseSurface(base);
  EXPECT_TRUE(base.isDefined());
  // The fake that supplied this base is already destroyed; the answer comes from the copy held by
  // base.
  EXPECT_TRUE(base.evalPoint(QeGePoint2d(1, 1)).isEqualTo(QeGePoint3d(1, 1, 1)));

  // An unbounded adapter: no contours, and a base surface made as a wrapper.
  FakeUnbounded plain(false);
  QeGeExternalBoundedSurface overPlain(static_cast<QeIGeExtSurface*>(&plain), 0, false);
  // FakeUnbounded defines no contour count, so the wrapper reports the call as not implemented.
  EXPECT_EQ(thrownCode([&] { overPlain.numContours(); }), 3);
  EXPECT_TRUE(overPlain.isExternalSurface());
  QeGeSurface* made = nullptr;
  // The fake's own getBaseSurface returns false, so this success comes from the wrapper. The new
  // surface belongs to the caller, who deletes it below.
  EXPECT_TRUE(overPlain.getBaseSurface(made));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->type(), QeGe::kExternalSurface);
  EXPECT_TRUE(made->evalPoint(QeGePoint2d(3, 0)).isEqualTo(QeGePoint3d(3, 0, 1)));
  delete made;
}

TEST(QeGeExternalSurface, BorrowedAndOwnedObjects)
{
  FakeBounded face;
  // Read after face exists, so the differences below count copies only.
  const int live = g_live;
  {
    QeGeExternalBoundedSurface borrowed(static_cast<QeIGeExtSurface*>(&face), 0, false);
    EXPECT_EQ(g_live, live);
    QeGeExternalBoundedSurface owner(static_cast<QeIGeExtSurface*>(&face), 0, true);
    EXPECT_EQ(g_live, live + 1);
    EXPECT_NE(owner.getExternalSurface(), &face);
    // A copy of an owner owns its own deep copy; of a borrower borrows.
    QeGeExternalBoundedSurface ownerCopy(owner);
    EXPECT_EQ(g_live, live + 2);
    QeGeExternalBoundedSurface borrowerCopy(borrowed);
    EXPECT_EQ(borrowerCopy.getExternalSurface(), &face);
    EXPECT_EQ(g_live, live + 2);
    // Turns a borrower into an owner by copying the object. The second call finds the wrapper
    // already owning and must not copy again.
    borrowed.makeOwnCopy();
    EXPECT_EQ(g_live, live + 3);
    borrowed.makeOwnCopy();
    EXPECT_EQ(g_live, live + 3);
  }
  // Three wrappers owned a copy and each released it once; face, merely borrowed by borrowerCopy,
  // is still alive.
  EXPECT_EQ(g_live, live);

  // A geometry surface wrapped as a copy dies with the wrapper.
  const QeGeCylinder cyl(2.0, QeGePoint3d::kOrigin, QeGeVector3d(0, 0, 1), QeGeVector3d(1, 0, 0),
                         QeGeInterval(0, 4), -kPi, kPi);
  QeGeImplPool* pool = poolOf<QeGeCylinderImpl>();
  const int used = pool->usedCount();
  {
    // The const_cast only satisfies the parameter type: with true the wrapper works on its own
    // copy and cyl stays unchanged. The copy shows up as one more cell in the cylinder pool.
    QeGeExternalSurface wrapped(const_cast<QeGeCylinder*>(&cyl), true);
    EXPECT_EQ(pool->usedCount(), used + 1);
    EXPECT_TRUE(wrapped.evalPoint(QeGePoint2d(1, 0)).isEqualTo(cyl.evalPoint(QeGePoint2d(1, 0))));
    QeGeSurface* base = nullptr;
    EXPECT_TRUE(wrapped.getBaseSurface(base));
    // The base surface is a further copy, independent of the wrapper, and has to be deleted by the
    // caller.
    EXPECT_EQ(pool->usedCount(), used + 2);
    delete base;
    // A copy of a kind the wrapper cannot release is refused and changes nothing.
    int other = 0;
    // The refusal must come before the held surface is released, since the wrapper still owns a
    // surface of kind 2 afterwards.
    EXPECT_EQ(thrownCode([&] { wrapped.set(&other, 5, true); }), 3);
    EXPECT_TRUE(wrapped.isOwnerOfSurface());
    EXPECT_EQ(wrapped.externalKind(), 2);
  }
  EXPECT_EQ(pool->usedCount(), used);
}

TEST(QeGeExternalSurface, KindsWithoutAnAnswer)
{
  // Kind 3: nothing held.
  QeGeExternalBoundedSurface empty;
  // Yes-or-no questions about the kind simply answer false on an empty wrapper, while a request
  // for geometry raises code 3.
  EXPECT_FALSE(empty.isPlane());
  EXPECT_FALSE(empty.isDefined());
  QeGeInterval u, v;
  EXPECT_EQ(thrownCode([&] { empty.getEnvelope(u, v); }), 3);
  EXPECT_EQ(thrownCode([&] { empty.evalPoint(QeGePoint2d(0, 0)); }), 3);
  int other = 0;
  // The address is that of an int, so the request has to be turned down before anything is read
  // through it as a surface.
  EXPECT_EQ(thrownCode([&] { empty.set(&other, 2, true); }), 3);

  // Kind 1 is kept but answers as unsupported, with a plain error.
  QeGeExternalSurface kindOne;
  // Setting an unsupported kind without a copy succeeds; the error is put off until geometry is
  // asked for.
  kindOne.set(&other, 1, false);
  EXPECT_EQ(kindOne.externalKind(), 1);
  try {
    kindOne.evalPoint(QeGePoint2d(0, 0));
    ADD_FAILURE() << "no error";
  } catch (const QeError& e) {
    EXPECT_EQ(e.resultCode(), 3);
  }
  EXPECT_EQ(thrownCode([&] { kindOne.isClosedInU(); }), 3);
  EXPECT_FALSE(kindOne.isPlane());
}

} // namespace
