/*
 * Checks how buildShellFaceList turns closed loops into a flat integer list, and how two setters
 * change single bits of a 16-bit word. Loops go through one helper that hands back the list and,
 * on request, the gathered points. In the list a positive count opens a face and a negative count
 * a hole, each followed by that many vertex indices. Indices number the points in input order,
 * whatever order the loops come out in.
 */
#include "geometry/planar/QeGeShellFaceList.h"
#include "geometry/planar/QeGeTraitsFlags.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// Counterclockwise by default: square(0, 0, 1) gives (0,0), (1,0), (1,1), (0,1). Both directions
// begin at the lower left corner.
QeGePoint2dArray square(double x0, double y0, double size, bool clockwise = false)
{
  QeGePoint2dArray a;
  a.append(QeGePoint2d(x0, y0));
  if (clockwise) {
    a.append(QeGePoint2d(x0, y0 + size));
    a.append(QeGePoint2d(x0 + size, y0 + size));
    a.append(QeGePoint2d(x0 + size, y0));
  } else {
    a.append(QeGePoint2d(x0 + size, y0));
    a.append(QeGePoint2d(x0 + size, y0 + size));
    a.append(QeGePoint2d(x0, y0 + size));
  }
  return a;
}

// A nonzero result code is reported without stopping, so the list is still returned and compared.
std::vector<int> faces(const std::vector<QeGePoint2dArray>& loops, std::int16_t mode = 0,
                       QeGePoint2dArray* pointsOut = nullptr)
{
  QeArray<QeGePoint2dArray> in;
  for (const QeGePoint2dArray& l : loops)
    in.append(l);
  QeGePoint2dArray points;
  QeGeIntArray list;
  EXPECT_EQ(buildShellFaceList(in, mode, points, list, QeGeTolerance()), 0);
  if (pointsOut)
    *pointsOut = points;
  return std::vector<int>(list.begin(), list.end());
}

} // namespace

TEST(PlanarShellFaceList, DisjointAndNestedLoops)
{
  QeGePoint2dArray points;
  EXPECT_EQ(faces({square(0, 0, 1), square(5, 0, 1)}, 0, &points),
            (std::vector<int>{4, 0, 1, 2, 3, 4, 4, 5, 6, 7}));
  EXPECT_EQ(points.length(), 8u);
  // Index 5 is the second vertex of the second square, at x = 5 + 1.
  EXPECT_TRUE(points[5].isEqualTo(QeGePoint2d(6, 0)));
  // The hole follows its face whichever loop comes first.
  EXPECT_EQ(faces({square(0, 0, 10), square(2, 2, 2, true)}), (std::vector<int>{4, 0, 1, 2, 3, -4, 4, 5, 6, 7}));
  EXPECT_EQ(faces({square(2, 2, 2), square(0, 0, 10)}), (std::vector<int>{4, 4, 5, 6, 7, -4, 0, 1, 2, 3}));
}

TEST(PlanarShellFaceList, Modes)
{
  // Three levels deep: mode 0 lists the innermost square as a face again, mode 1 stops after the
  // hole, mode 2 keeps just the outermost loop.
  const std::vector<QeGePoint2dArray> nested = {square(0, 0, 10), square(1, 1, 8), square(2, 2, 6)};
  EXPECT_EQ(faces(nested, 0), (std::vector<int>{4, 0, 1, 2, 3, -4, 4, 5, 6, 7, 4, 8, 9, 10, 11}));
  EXPECT_EQ(faces(nested, 1), (std::vector<int>{4, 0, 1, 2, 3, -4, 4, 5, 6, 7}));
  EXPECT_EQ(faces(nested, 2), (std::vector<int>{4, 0, 1, 2, 3}));
  // Given innermost first: the same tree.
  const std::vector<QeGePoint2dArray> reversed = {square(2, 2, 6), square(1, 1, 8), square(0, 0, 10)};
  EXPECT_EQ(faces(reversed, 0), (std::vector<int>{4, 8, 9, 10, 11, -4, 4, 5, 6, 7, 4, 0, 1, 2, 3}));
}

TEST(PlanarShellFaceList, SiblingsGatheredBeforeTheirContainerStay)
{
  // A loop crossing the first square: it counts as inside it (its first
  // vertex is) and as holding the second square, which it gathers before
  // it meets its own container. Every loop still comes out.
  QeGePoint2dArray crossing;
  for (const QeGePoint2d& p : {QeGePoint2d(5, 5), QeGePoint2d(5, 3), QeGePoint2d(16, 3), QeGePoint2d(16, 7),
                               QeGePoint2d(5, 7)})
    crossing.append(p);
  const std::vector<int> f = faces({square(0, 0, 10), square(12, 4, 2), crossing});
  int loops = 0;
  // The sign marks a hole, so the step uses the magnitude: a count of -5 moves on by six entries.
  for (size_t i = 0; i < f.size(); i += 1 + static_cast<size_t>(std::abs(f[i])))
    ++loops;
  EXPECT_EQ(loops, 3);
}

TEST(PlanarShellFaceList, TouchingLoopsAreUnrelated)
{
  // The squares share the edge x = 2, which must not make one a hole of the other.
  EXPECT_EQ(faces({square(0, 0, 2), square(2, 0, 2)}), (std::vector<int>{4, 0, 1, 2, 3, 4, 4, 5, 6, 7}));
}

TEST(PlanarTraitsFlags, SetAndClearOneBit)
{
  struct Case
  {
    std::uint16_t word;
    bool flag;
    std::uint16_t want100, want200;
  };
  for (const Case& c : std::vector<Case>{{0x0000, true, 0x0100, 0x0200},
                                         {0xFFFF, false, 0xFEFF, 0xFDFF},
                                         {0x0300, true, 0x0300, 0x0300},
                                         {0x0300, false, 0x0200, 0x0100},
                                         {0x1234, false, 0x1234, 0x1034}}) {
    // Separate copies, so that each setter starts from the same word.
    std::uint16_t a = c.word, b = c.word;
    setTraitsFlag100(a, c.flag);
    setTraitsFlag200(b, c.flag);
    EXPECT_EQ(a, c.want100) << std::hex << c.word;
    EXPECT_EQ(b, c.want200) << std::hex << c.word;
  }
}
