/*
 * Checks the real-root solver, which handles degrees up to four, against polynomials with known
 * roots. Coefficients are given with the constant term first. Results are sorted before
 * comparison, so their order is free except for a zero root.
 */
#include "geometry/curves/QeGePolynomialRoots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {
TEST(QeGePolynomialRoots, RealRootsByDegree)
{
  // The lists hold what the solver returns, not true multiplicities: a double root of a quadratic
  // appears once, while x^3 and (x - 1)^3 each give their root twice.
  const struct
  {
    const char* what;
    std::vector<double> coefficients; // constant term first
    std::vector<double> roots;        // sorted
  } cases[] = {
    {"linear", {2, 4}, {-0.5}},
    {"double root", {1, -2, 1}, {1}},
    {"no real root", {1, 0, 1}, {}},
    {"three roots", {-6, 11, -6, 1}, {1, 2, 3}},
    {"x^3: zero twice", {0, 0, 0, 1}, {0, 0}},
    {"triple root", {-1, 3, -3, 1}, {1, 1}},
    // (x - 1)(x^2 + 0.01): a small imaginary part is no double root.
    {"complex pair close to the axis", {-0.01, 0.01, -1, 1}, {1}},
    {"biquadratic", {4, 0, -5, 0, 1}, {-2, -1, 1, 2}},
    {"biquadratic double", {1, 0, -2, 0, 1}, {-1, 1}},
    {"zero constant: 0 first", {0, 0, 0, -1, 1}, {0, 0, 1}},
    {"general quartic", {24, -50, 35, -10, 1}, {1, 2, 3, 4}},
    {"quartic with a complex pair", {2, -3, 3, -3, 1}, {1, 2}},
    {"degree five is not solved", {1, 1, 1, 1, 1, 1}, {}},
  };
  for (const auto& c : cases) {
    QeGeDoubleArray coefficients;
    for (const double v : c.coefficients)
      coefficients.append(v);
    QeGeDoubleArray roots;
    QeGePolynomialRoots::realRoots(coefficients, roots);
    std::vector<double> got(roots.begin(), roots.end());
    std::sort(got.begin(), got.end());
    // Must stop the test on a mismatch, because the loop below indexes both lists by the same i.
    ASSERT_EQ(got.size(), c.roots.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_NEAR(got[i], c.roots[i], 1e-6) << c.what;
  }
  // The zero root comes first when the constant term vanishes.
  QeGeDoubleArray roots;
  // Here x^4 - x^3 is left unsorted, so that the order itself is checked.
  QeGePolynomialRoots::realRoots(QeGeDoubleArray{0, 0, 0, -1, 1}, roots);
  ASSERT_FALSE(roots.isEmpty());
  EXPECT_EQ(roots[0], 0.0);
}
} // namespace
