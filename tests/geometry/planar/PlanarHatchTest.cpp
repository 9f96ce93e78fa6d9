/*
 * Checks hatch generation over planar boundaries at three levels: the generators that supply line
 * offsets, the sweep that turns a boundary into strokes or a triangle shell, and the pattern
 * generator that hands dashes to a callback. A boundary is built as parallel arrays, passed to one
 * of these calls, and the result is reduced to a total length, an area or a count that can be
 * worked out by hand. Expected values are therefore plain geometry, such as a square's area less
 * its hole, and seldom depend on the order of the strokes.
 */
#include "geometry/planar/QeGeHatchStrokes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using Loop = std::vector<QeGePoint2d>;

// segs and loopIndex run in parallel, one entry per segment, while loopFlags has one entry per
// loop. Each loopIndex value must be a valid position in loopFlags.
struct Boundary
{
  QeGeLineSeg2dArray segs;
  QeGeIntArray loopIndex;
  QeGeIntArray loopFlags;

  void add(const Loop& loop, int flags)
  {
    // Taken before the append, so it is the position the new flags are about to occupy.
    const int index = static_cast<int>(loopFlags.length());
    loopFlags.append(flags);
    for (size_t i = 0; i < loop.size(); ++i) {
      // The modulo joins the last point back to the first, so callers list each corner once.
      segs.append(QeGeLineSeg2d(loop[i], loop[(i + 1) % loop.size()]));
      loopIndex.append(index);
    }
  }
};

Loop rect(double x0, double y0, double x1, double y1)
{
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

struct Dashes : QeGeHatchDashTaker
{
  std::vector<std::pair<QeGePoint2d, QeGePoint2d>> got;
  size_t stopAfter = std::numeric_limits<size_t>::max();
  // The dash is stored before the limit is tested, so the call that returns false is also
  // recorded: stopAfter = 3 leaves exactly three entries.
  bool addDash(const QeGePoint2d& s, const QeGePoint2d& e) override
  {
    got.emplace_back(s, e);
    return got.size() < stopAfter;
  }
};

// In dashes a positive value is a stroke, a negative one a gap and zero a dot; an empty list gives
// an unbroken line.
QeGeHatchPatternLine patternLine(double angle, QeGePoint2d base, QeGeVector2d offset, std::vector<double> dashes)
{
  QeGeHatchPatternLine l;
  l.angle = angle;
  l.basePoint = base;
  l.offset = offset;
  for (double d : dashes)
    l.dashes.append(d);
  return l;
}

double shellArea(const QeGeHatchShell& shell)
{
  double a = 0;
  // Each triangle takes four entries, of which the first is skipped here and the other three index
  // vertices. Areas are added as absolute values, so winding doesn't matter and overlapping
  // triangles make the sum too large instead of cancelling out.
  for (unsigned f = 0; f < shell.faces.length(); f += 4) {
    const QeGePoint3d& p = shell.vertices[static_cast<unsigned>(shell.faces[f + 1])];
    const QeGePoint3d& q = shell.vertices[static_cast<unsigned>(shell.faces[f + 2])];
    const QeGePoint3d& r = shell.vertices[static_cast<unsigned>(shell.faces[f + 3])];
    a += std::fabs((q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x)) / 2;
  }
  return a;
}

// Strokes of the lines x = (k + 1/2) step over the boundary: clear of
// the corners, where a line would be given to both strips.
std::vector<QeGeLineSeg2d> strokes(const Boundary& b, int style, double step = 1)
{
  // With step 1 and corners on whole numbers, each stroke stands for a band one unit wide, so the
  // total length equals the hatched area: a 10 by 10 square gives ten strokes of 10, or 100.
  QeGeEqualStepHatchStrokes gen(step / 2, step);
  QeGeLineSeg2dArray out;
  qeGeHatchSweep(b.segs, b.loopIndex, b.loopFlags, gen, style, false, out, QeGeTolerance());
  return std::vector<QeGeLineSeg2d>(out.begin(), out.end());
}

double totalLength(const std::vector<QeGeLineSeg2d>& s)
{
  double l = 0;
  for (const QeGeLineSeg2d& seg : s)
    l += seg.startPoint().distanceTo(seg.endPoint());
  return l;
}

} // namespace

TEST(PlanarHatch, OffsetGenerators)
{
  QeGeEqualStepHatchStrokes eq(0.5, 2);
  // The lines lie at 0.5, 2.5, 4.5 and so on, in both directions. firstOffset returns the first
  // one at or above its argument, so 4.5 maps to itself and -3 moves up to -1.5.
  EXPECT_DOUBLE_EQ(eq.firstOffset(3), 4.5);
  EXPECT_DOUBLE_EQ(eq.firstOffset(4.5), 4.5);
  EXPECT_DOUBLE_EQ(eq.firstOffset(-3), -1.5);
  EXPECT_DOUBLE_EQ(eq.nextOffset(4.5), 6.5);

  QeGeDoubleArray list;
  list.append(1);
  list.append(2);
  list.append(3);
  QeGeNonEqualStepHatchStrokes ne(0, list);
  EXPECT_EQ(ne.firstOffset(1.5), 2);
  // The list generator continues from the entry it last returned, not from the argument: after 2
  // comes 3, then infinity once the list is used up. The order of these calls matters.
  EXPECT_EQ(ne.nextOffset(0), 3);
  EXPECT_TRUE(std::isinf(ne.nextOffset(0)));
  EXPECT_TRUE(std::isinf(ne.firstOffset(3.5)));
}

TEST(PlanarHatch, StylesAndIslands)
{
  Boundary b;
  b.add(rect(0, 0, 10, 10), 1 | 0x10);
  b.add(rect(3, 3, 7, 7), 1);
  b.add(rect(4, 4, 6, 6), 1);
  // Style 0 alternates: outer ring, then the innermost square again.
  EXPECT_NEAR(totalLength(strokes(b, 0)), 100 - 4 * 4 + 2 * 2, 1e-9);
  // Style 1 hatches only the outermost area.
  Boundary outer;
  outer.add(rect(0, 0, 10, 10), 1 | 0x10);
  outer.add(rect(3, 3, 7, 7), 1 | 0x10);
  outer.add(rect(4, 4, 6, 6), 0);
  EXPECT_NEAR(totalLength(strokes(outer, 1)), 100 - 4 * 4, 1e-9);
  // Style 2 ignores the island loops altogether.
  Boundary ignore;
  ignore.add(rect(0, 0, 10, 10), 1 | 0x10);
  ignore.add(rect(3, 3, 7, 7), 0x10);
  EXPECT_NEAR(totalLength(strokes(ignore, 2)), 100, 1e-9);
  // A style outside those tested above yields no strokes.
  EXPECT_TRUE(strokes(ignore, 5).empty());
}

TEST(PlanarHatch, ExclusionLoopInterruptsSpans)
{
  Boundary b;
  b.add(rect(0, 0, 10, 10), 1);
  // Unlike the island in the style 2 case above, a loop with flags 9 is cut out under style 2 as
  // well.
  b.add(rect(3, 3, 7, 7), 9);
  for (int style : {0, 2}) {
    const std::vector<QeGeLineSeg2d> s = strokes(b, style);
    EXPECT_NEAR(totalLength(s), 100 - 4 * 4, 1e-9) << style;
    for (const QeGeLineSeg2d& seg : s) {
      const double x = seg.startPoint().x, y0 = seg.startPoint().y, y1 = seg.endPoint().y;
      if (x > 3 && x < 7) {
        EXPECT_TRUE(y1 <= 3 + 1e-9 || y0 >= 7 - 1e-9) << style << " at " << x;
      }
    }
  }
}

TEST(PlanarHatch, BoundsOfStrokesAndSweepAlongY)
{
  Boundary b;
  b.add({{0, 0}, {10, 0}, {10, 4}, {0, 8}}, 1);
  QeGeEqualStepHatchStrokes gen(0, 1);
  QeGeLineSeg2dArray out;
  QeGeHatchStrokeBoundsArray bounds;
  qeGeHatchSweep(b.segs, b.loopIndex, b.loopFlags, gen, 0, false, out, QeGeTolerance(), &bounds);
  ASSERT_EQ(out.length(), bounds.length());
  ASSERT_GT(out.length(), 0u);
  for (unsigned i = 0; i < bounds.length(); ++i) {
    // Bounds are indices into segs. Segment 0 is the bottom side and segment 2 the sloping top, so
    // these two enclose every stroke.
    EXPECT_EQ(bounds[i].lower, 0);
    EXPECT_EQ(bounds[i].upper, 2);
  }
  // out still holds the vertical strokes of the first sweep, so the loop below passes only if this
  // call replaces them.
  qeGeHatchSweepAlongY(b.segs, b.loopIndex, b.loopFlags, gen, 0, false, out, QeGeTolerance());
  ASSERT_GT(out.length(), 0u);
  for (const QeGeLineSeg2d& s : out)
    EXPECT_DOUBLE_EQ(s.startPoint().y, s.endPoint().y);
}

TEST(PlanarHatch, PatternDashesDotsAndStops)
{
  Boundary b;
  b.add(rect(0, 0, 10, 10), 1);
  QeGeHatchPatternLineArray lines;
  // Vertical lines one apart: dash 1, gap 0.5, dot, gap 0.5.
  lines.append(patternLine(M_PI / 2, {0.5, 0}, {-1, 0}, {1, -0.5, 0, -0.5}));
  Dashes d;
  ASSERT_EQ(qeGeGenerateHatchStrokes(lines, b.segs, b.loopIndex, b.loopFlags, QeGeTolerance(), 0, 100, d), eQeOk);
  int dots = 0, dashes = 0;
  for (const auto& [s, e] : d.got) {
    EXPECT_DOUBLE_EQ(s.x, e.x);
    EXPECT_GE(std::min(s.y, e.y), -1e-9);
    EXPECT_LE(std::max(s.y, e.y), 10 + 1e-9);
    (s.isEqualTo(e) ? dots : dashes) += 1;
  }
  // Ten lines, each with five dashes and five dots.
  EXPECT_EQ(dashes, 50);
  EXPECT_EQ(dots, 50);

  Dashes stop;
  stop.stopAfter = 3;
  EXPECT_EQ(qeGeGenerateHatchStrokes(lines, b.segs, b.loopIndex, b.loopFlags, QeGeTolerance(), 0, 100, stop),
            eQeExtendedError);
  EXPECT_EQ(stop.got.size(), 3u);

  // A line family parallel to its own offset, and an empty boundary.
  QeGeHatchPatternLineArray flat;
  // The offset runs along the line itself, so there is no spacing across the boundary to step by.
  // The result is success with no strokes, not an error.
  flat.append(patternLine(0, {0, 0}, {1, 0}, {}));
  Dashes none;
  EXPECT_EQ(qeGeGenerateHatchStrokes(flat, b.segs, b.loopIndex, b.loopFlags, QeGeTolerance(), 0, 100, none), eQeOk);
  EXPECT_TRUE(none.got.empty());
  const Boundary empty;
  EXPECT_EQ(
      qeGeGenerateHatchStrokes(lines, empty.segs, empty.loopIndex, empty.loopFlags, QeGeTolerance(), 0, 100, none),
      eQeOk);
  EXPECT_TRUE(none.got.empty());
}

TEST(PlanarHatch, DensityLimit)
{
  Boundary b;
  b.add(rect(0, 0, 10, 10), 1);
  QeGeHatchPatternLineArray lines;
  lines.append(patternLine(M_PI / 2, {0, 0}, {-1, 0}, {}));
  Dashes d;
  // Ten lines across: exactly the limit is fine, one less is too dense.
  EXPECT_EQ(qeGeGenerateHatchStrokes(lines, b.segs, b.loopIndex, b.loopFlags, QeGeTolerance(), 0, 10, d), eQeOk);
  EXPECT_EQ(d.got.size(), 9u); // the lines on the left and right sides are dropped
  Dashes d2;
  EXPECT_EQ(qeGeGenerateHatchStrokes(lines, b.segs, b.loopIndex, b.loopFlags, QeGeTolerance(), 0, 9, d2),
            eQeHatchTooDense);
  // The limit is checked before any dash is delivered, so a refused pattern leaves the taker
  // untouched.
  EXPECT_TRUE(d2.got.empty());
  // A count far beyond 32 bits is still too dense.
  QeGeHatchPatternLineArray tiny;
  // A width of 10 at spacing 1e-9 needs 1e10 lines. Cut to 32 bits that would wrap to 1410065408
  // and slip under the limit.
  tiny.append(patternLine(M_PI / 2, {0, 0}, {-1e-9, 0}, {}));
  EXPECT_EQ(qeGeGenerateHatchStrokes(tiny, b.segs, b.loopIndex, b.loopFlags, QeGeTolerance(), 0, 0xffffffffu, d2),
            eQeHatchTooDense);
  // So is a dash cycle far too small for its strokes.
  QeGeHatchPatternLineArray dotty;
  // Only ten lines cross the square, well under 1000, so the refusal has to come from the dashes:
  // a cycle of 2e-9 repeats 5e9 times along each line.
  dotty.append(patternLine(M_PI / 2, {0, 0}, {-1, 0}, {1e-9, -1e-9}));
  EXPECT_EQ(qeGeGenerateHatchStrokes(dotty, b.segs, b.loopIndex, b.loopFlags, QeGeTolerance(), 0, 1000, d2),
            eQeHatchTooDense);
}

TEST(PlanarHatch, FillOfSquareAndVisibility)
{
  Boundary b;
  b.add(rect(0, 0, 2, 1), 1);
  QeGeEqualStepHatchStrokes gen(0, 1);
  QeGeLineSeg2dArray out;
  QeGeHatchShell shell;
  qeGeHatchSweep(b.segs, b.loopIndex, b.loopFlags, gen, 0, true, out, QeGeTolerance(), nullptr, &shell);
  EXPECT_TRUE(out.isEmpty());
  // Two triangles of four entries each, sharing the four corners.
  ASSERT_EQ(shell.faces.length(), 8u);
  EXPECT_EQ(shell.vertices.length(), 4u);
  EXPECT_DOUBLE_EQ(shellArea(shell), 2);
  // Left side and right side visible, the diagonal hidden.
  const std::vector<std::uint8_t> vis(shell.edgeVisibility.begin(), shell.edgeVisibility.end());
  // Three flags per triangle, one for each edge. The diagonal belongs to both triangles, so its 0
  // appears twice.
  EXPECT_EQ(vis, (std::vector<std::uint8_t>{1, 0, 1, 0, 1, 1}));
}

TEST(PlanarHatch, FillAreasOfPolygonsWithHoles)
{
  struct Case
  {
    std::vector<Loop> loops;
    double area;
  };
  // All loops run counterclockwise, holes included, so a hole results from nesting and not from
  // winding. In the last case the square of 36 loses four triangles of 3 to its dented sides,
  // leaving 24, and then the inner square of 4.
  const std::vector<Case> cases = {
      {{rect(0, 0, 4, 4), rect(1, 1, 2, 2)}, 15},
      {{rect(0, 0, 4, 4), rect(1, 1, 2, 2), rect(2.5, 0.5, 3.5, 3.5)}, 12},
      {{{{0, 0}, {6, 0}, {3, 5}}, {{2, 1}, {4, 1}, {3, 2}}}, 15 - 1},
      {{{{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}}}, 16 - 6},
      {{{{0, 0}, {3, 1}, {6, 0}, {5, 3}, {6, 6}, {3, 5}, {0, 6}, {1, 3}}, rect(2, 2, 4, 4)}, 24 - 4},
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    Boundary b;
    for (const Loop& l : cases[k].loops)
      b.add(l, 1);
    QeGeEqualStepHatchStrokes gen(0, 1);
    QeGeLineSeg2dArray out;
    QeGeHatchShell shell;
    qeGeHatchSweep(b.segs, b.loopIndex, b.loopFlags, gen, 0, true, out, QeGeTolerance(), nullptr, &shell);
    EXPECT_NEAR(shellArea(shell), cases[k].area, 1e-9) << "case " << k;
    // Three visibility flags go with every four face entries; multiplying crosswise avoids a
    // division.
    EXPECT_EQ(shell.edgeVisibility.length() * 4, shell.faces.length() * 3) << "case " << k;
  }
}

TEST(PlanarHatch, OddStatusSkipsTheMiddleSegment)
{
  // A lone segment across the square: three segments in the strip, the
  // middle one skipped, so the strokes run from bottom to top.
  Boundary b;
  b.add(rect(0, 0, 10, 10), 1);
  // Appended by hand because add would close the two points into a loop of two segments, and the
  // count in the strip would no longer be odd. Pairing the bottom with this segment would cut six
  // strokes to 5 and give 70 instead of 100.
  b.segs.append(QeGeLineSeg2d(QeGePoint2d(2, 5), QeGePoint2d(8, 5)));
  b.loopIndex.append(1);
  b.loopFlags.append(1);
  for (int style : {0, 1})
    EXPECT_NEAR(totalLength(strokes(b, style)), 100, 1e-9) << style;
}

TEST(PlanarHatch, ListedOffsetsServeEverySpan)
{
  Boundary b;
  b.add(rect(0, 0, 10, 10), 1);
  b.add(rect(3, 3, 7, 7), 1);
  QeGeDoubleArray at;
  at.append(4.5);
  at.append(5.5);
  QeGeNonEqualStepHatchStrokes gen(0, at);
  QeGeLineSeg2dArray out;
  // The strip through the hole has two spans, y from 0 to 3 and from 7 to 10, and both need the
  // full list. A position left at the end by the first span would give two strokes instead of
  // four.
  qeGeHatchSweep(b.segs, b.loopIndex, b.loopFlags, gen, 0, false, out, QeGeTolerance());
  // Both lines below and above the hole.
  EXPECT_EQ(out.length(), 4u);
  EXPECT_NEAR(totalLength(std::vector<QeGeLineSeg2d>(out.begin(), out.end())), 4 * 3, 1e-9);
}

TEST(PlanarHatch, BadLoopIndexIsAnError)
{
  Boundary b;
  b.add(rect(0, 0, 10, 10), 1);
  b.loopIndex[2] = 7; // no such loop
  QeGeHatchPatternLineArray lines;
  lines.append(patternLine(M_PI / 2, {0.5, 0}, {-1, 0}, {}));
  Dashes d;
  EXPECT_EQ(qeGeGenerateHatchStrokes(lines, b.segs, b.loopIndex, b.loopFlags, QeGeTolerance(), 0, 100, d),
            eQeInvalidIndex);
  // One entry for four segments: a length mismatch is reported with the same error as an index out
  // of range.
  QeGeIntArray shortIndex;
  shortIndex.append(0);
  EXPECT_EQ(qeGeGenerateHatchStrokes(lines, b.segs, shortIndex, b.loopFlags, QeGeTolerance(), 0, 100, d),
            eQeInvalidIndex);
}
