/*
 * Exercises the knot vector: distinct knots and multiplicities, lookup within a tolerance,
 * insertion, reversal, remapping, buffer sharing and index errors. Vectors are built by knots(),
 * with a tolerance of 1e-9 by default, and values() copies the content into a std::vector so that
 * whole sequences can be compared at once. The thrownCode() helper yields the number of a thrown
 * geometry error.
 */
#include "GeTestSupport.h"

#include "geometry/QeGeKnotVector.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
std::vector<double> values(const QeGeKnotVector& k)
{
  std::vector<double> v;
  for (int i = 0; i < k.length(); ++i)
    v.push_back(k[i]);
  return v;
}

QeGeKnotVector knots(std::initializer_list<double> list, double tol = 1e-9)
{
  std::vector<double> v(list);
  return QeGeKnotVector(static_cast<int>(v.size()), v.data(), tol);
}

TEST(QeGeKnotVector, DistinctKnotsWithMultiplicities)
{
  const QeGeKnotVector k = knots({0, 0, 0, 1, 2, 2, 2});
  QeGeDoubleArray distinct;
  QeGeIntArray mult;
  k.getDistinctKnots(distinct, &mult);
  ASSERT_EQ(distinct.length(), 3u);
  EXPECT_EQ(distinct[0], 0.0);
  EXPECT_EQ(distinct[1], 1.0);
  EXPECT_EQ(distinct[2], 2.0);
  ASSERT_EQ(mult.length(), 3u);
  EXPECT_EQ(mult[0], 3);
  EXPECT_EQ(mult[1], 1);
  EXPECT_EQ(mult[2], 3);
  QeGeDoubleArray kept;
  kept.append(42.0);
  QeGeKnotVector().getDistinctKnots(kept);
  EXPECT_EQ(kept.length(), 1u); // empty vector leaves the output alone
}

TEST(QeGeKnotVector, Contains)
{
  const QeGeKnotVector k = knots({0, 1, 2});
  // 1e-12 lies inside the 1e-9 tolerance, so a value slightly off a knot still counts as that
  // knot.
  EXPECT_TRUE(k.contains(1 + 1e-12));
  EXPECT_TRUE(k.contains(0.0));
  EXPECT_TRUE(k.contains(2.0 - 1e-12));
  EXPECT_FALSE(k.contains(0.5));
  // Values outside the range are no knots.
  EXPECT_FALSE(k.contains(-3.0));
  EXPECT_FALSE(k.contains(5.0));
  EXPECT_FALSE(QeGeKnotVector().contains(0.0));
}

TEST(QeGeKnotVector, InsertKeepsOrder)
{
  QeGeKnotVector k = knots({0, 1, 2});
  k.insert(1.5);
  EXPECT_EQ(values(k), (std::vector<double>{0, 1, 1.5, 2}));
  k.insert(-1);
  EXPECT_EQ(values(k), (std::vector<double>{-1, 0, 1, 1.5, 2}));
  k.insert(9);
  EXPECT_EQ(values(k), (std::vector<double>{-1, 0, 1, 1.5, 2, 9}));
  QeGeKnotVector one = knots({7});
  one.insert(5);
  EXPECT_EQ(values(one), (std::vector<double>{5, 7}));
  QeGeKnotVector empty;
  empty.insert(3);
  EXPECT_EQ(values(empty), (std::vector<double>{3}));
}

TEST(QeGeKnotVector, ReverseAndRange)
{
  QeGeKnotVector k = knots({0, 1, 3});
  k.reverse();
  // Reversal negates the knots as well as turning their order, so the sequence stays ascending: 0,
  // 1, 3 becomes -3, -1, 0.
  EXPECT_EQ(values(k), (std::vector<double>{-3, -1, 0}));
  QeGeKnotVector r = knots({0, 1, 3});
  r.setRange(10, 20);
  EXPECT_DOUBLE_EQ(r[0], 10.0);
  // The mapping is linear: knot 1 is a third of the way from 0 to 3, so it lands a third of the
  // way from 10 to 20.
  EXPECT_DOUBLE_EQ(r[1], 10.0 + 10.0 / 3.0);
  EXPECT_DOUBLE_EQ(r[2], 20.0);
  QeGeKnotVector same = knots({0, 1, 3});
  same.setRange(5, 5);
  EXPECT_EQ(values(same), (std::vector<double>{0, 1, 3}));
  // All knots equal: no range to map from, nothing becomes NaN.
  QeGeKnotVector flat = knots({2, 2});
  flat.setRange(0, 1);
  EXPECT_EQ(values(flat), (std::vector<double>{2, 2}));
}

TEST(QeGeKnotVector, CopiesShareUntilWritten)
{
  const QeGeKnotVector a = knots({0, 1, 2});
  QeGeKnotVector b(a);
  EXPECT_TRUE(a.knots().sharesBufferWith(b.knots()));
  // Non-const indexing detaches b from the shared buffer before the write, which is why a still
  // reads 1.0 below.
  b[1] = 5.0;
  EXPECT_FALSE(a.knots().sharesBufferWith(b.knots()));
  EXPECT_EQ(a[1], 1.0);
  EXPECT_EQ(b[1], 5.0);
  QeGeKnotVector c(0.5);
  c = a;
  EXPECT_EQ(c.tolerance(), 1e-9);
  EXPECT_TRUE(c.knots().sharesBufferWith(a.knots()));
}

TEST(QeGeKnotVector, IndexErrors)
{
  const QeGeKnotVector k = knots({0, 1});
  EXPECT_EQ(thrownCode([&] { (void)k[2]; }), 28);
  EXPECT_EQ(thrownCode([&] { (void)k[-1]; }), 28);
  EXPECT_EQ(thrownCode([] { QeGeKnotVector().endParam(); }), 28);
  EXPECT_EQ(thrownCode([] { QeGeKnotVector().startParam(); }), 28);
  EXPECT_EQ(k.startParam(), 0.0);
  EXPECT_EQ(k.endParam(), 1.0);
  QeGeKnotVector r = knots({0, 1, 2});
  // Removal ignores an index outside the vector, unlike operator[], which reports error 28.
  r.removeAt(5);
  r.removeAt(-1);
  EXPECT_EQ(r.length(), 3);
  r.removeAt(0);
  EXPECT_EQ(values(r), (std::vector<double>{1, 2}));
  // Two knots are left, so the 3 returned matches the new length and not the new index, which is
  // 2.
  EXPECT_EQ(r.append(3), 3);
  EXPECT_EQ(QeGeKnotVector().asArrayPtr(), nullptr);
}
} // namespace
