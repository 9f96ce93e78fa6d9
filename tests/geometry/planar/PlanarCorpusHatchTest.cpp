// Hatches of the corpus drawings, read from their DXF group codes here
// (geometry does not reach the file readers): the stored pattern lines laid
// over the stored loops, the fill, the sweep and the clipper over the loops.

#include "geometry/planar/QeGeClipPolygon.h"
#include "geometry/planar/QeGeHatchStrokes.h"
#include "geometry/planar/QeGeSweepLine.h"
#include "geometry/planar/QeGeTess2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Loop = std::vector<QeGePoint2d>;

// One hatch as read from a drawing. loops and flags run in parallel, one flag word for each loop.
// Curved edges are already chords and pattern angles already radians. lines stays empty for a
// solid hatch.
struct CorpusHatch
{
  std::string file;
  std::string name;
  bool solid = false;
  int style = 0;
  std::vector<Loop> loops;
  std::vector<int> flags;
  std::vector<QeGeHatchPatternLine> lines;
};

struct Pair
{
  int code;
  std::string value;
};

// Reads a text DXF as pairs of lines, a group code and then its value. A code that is not a number
// empties the whole result, so a file that is not text DXF yields no hatches rather than half of
// them; a last line without a partner is dropped.
std::vector<Pair> readPairs(const std::string& path)
{
  std::ifstream in(path);
  std::vector<Pair> out;
  std::string code, value;
  while (std::getline(in, code) && std::getline(in, value)) {
    if (!value.empty() && value.back() == '\r')
      value.pop_back();
    try {
      // Leading blanks are cut from the value. A value of nothing but blanks has no first
      // character to find, and substr(size()) turns it into an empty string.
      out.push_back({std::stoi(code), value.substr(value.find_first_not_of(' ') == std::string::npos
                                                       ? value.size()
                                                       : value.find_first_not_of(' '))});
    } catch (...) {
      return {};
    }
  }
  return out;
}

// Arcs become chords: the same loops serve the hatching and the checks.
void appendArc(Loop& loop, QeGePoint2d c, double r, double a0, double a1, bool ccw)
{
  // A clockwise arc is worked out with mirrored angles so that the loop below can rise in both
  // cases; -a mirrors each point back. Going clockwise from 0 to 90 degrees becomes 0 to 270 and
  // ends at -270, which is 90 again.
  if (!ccw) {
    a0 = -a0;
    a1 = -a1;
  }
  // Equal start and end angles also pass here and become a full circle.
  while (a1 <= a0)
    a1 += 2 * M_PI;
  // No chord spans more than pi / 32, so a quarter turn gets 16. Both ends of the arc are added, n
  // + 1 points in all.
  const int n = std::max(2, static_cast<int>(std::ceil((a1 - a0) / (M_PI / 32))));
  for (int i = 0; i <= n; ++i) {
    const double a = a0 + (a1 - a0) * i / n;
    loop.push_back({c.x + r * std::cos(ccw ? a : -a), c.y + r * std::sin(ccw ? a : -a)});
  }
}

// Adds p and the points between, but not q, which the next segment adds as its own start. The
// bulge is the tangent of a quarter of the swept angle, positive for counter-clockwise, and p and
// q must be apart when it is not zero, since the chord divides below.
void appendBulge(Loop& loop, const QeGePoint2d& p, const QeGePoint2d& q, double bulge)
{
  loop.push_back(p);
  if (std::fabs(bulge) < 1e-12)
    return;
  const double sweep = 4 * std::atan(bulge);
  const double chord = p.distanceTo(q);
  const double r = chord / (2 * std::sin(std::fabs(sweep) / 2));
  const QeGePoint2d mid((p.x + q.x) / 2, (p.y + q.y) / 2);
  // Signed distance from the chord's middle to the centre along the left normal. For (0, 0) to (2,
  // 0) with bulge 1 the sweep is pi, r is 1 and h is 0, so the arc runs round (1, 0) from pi
  // upwards and passes (1, -1). Beyond half a turn the cosine turns negative and the centre
  // changes sides.
  const double h = r * std::cos(sweep / 2) * (sweep > 0 ? 1 : -1);
  const double nx = -(q.y - p.y) / chord, ny = (q.x - p.x) / chord;
  const QeGePoint2d c(mid.x + nx * h, mid.y + ny * h);
  const double a0 = std::atan2(p.y - c.y, p.x - c.x);
  const int n = std::max(2, static_cast<int>(std::ceil(std::fabs(sweep) / (M_PI / 32))));
  for (int i = 1; i < n; ++i) {
    const double a = a0 + sweep * i / n;
    loop.push_back({c.x + std::fabs(r) * std::cos(a), c.y + std::fabs(r) * std::sin(a)});
  }
}

// Walks the pairs of one entity in order, with the caller naming the code it expects at each step.
// Another code there throws, so a surprise in the file stops the reading instead of shifting every
// later value. The pair list is held by reference and must outlive the cursor.
class Cursor
{
public:
  Cursor(const std::vector<Pair>& p, size_t at) : m_p(p), m_at(at) {}
  bool atEnd() const { return m_at >= m_p.size() || m_p[m_at].code == 0; }
  int peek() const { return atEnd() ? 0 : m_p[m_at].code; }
  double number(int code)
  {
    expect(code);
    return std::stod(m_p[m_at++].value);
  }
  int integer(int code) { return static_cast<int>(number(code)); }
  std::string text(int code)
  {
    expect(code);
    return m_p[m_at++].value;
  }
  // Stops on the code without consuming it. If the entity has none, the next read throws.
  void skipTo(int code)
  {
    while (!atEnd() && m_p[m_at].code != code)
      ++m_at;
  }

private:
  void expect(int code) const
  {
    if (atEnd() || m_p[m_at].code != code)
      throw std::runtime_error("group " + std::to_string(code) + " expected");
  }
  const std::vector<Pair>& m_p;
  size_t m_at;
};

// Reads groups in the order they are stored after the pattern name; values the tests have no use
// for are read and dropped to keep the position right.
CorpusHatch readHatch(Cursor c)
{
  CorpusHatch h;
  c.skipTo(2);
  h.name = c.text(2);
  h.solid = c.integer(70) != 0;
  c.integer(71);
  const int paths = c.integer(91);
  for (int p = 0; p < paths; ++p) {
    const int flags = c.integer(92);
    Loop loop;
    // The bit of value 2 marks a polyline path: a vertex list with optional bulges instead of
    // separate edges.
    if (flags & 2) {
      const bool bulges = c.integer(72) != 0;
      c.integer(73);
      const int n = c.integer(93);
      std::vector<QeGePoint2d> pts;
      std::vector<double> b;
      for (int i = 0; i < n; ++i) {
        const double x = c.number(10), y = c.number(20);
        pts.push_back({x, y});
        // A vertex may come without its bulge group, which then counts as straight.
        b.push_back(bulges && c.peek() == 42 ? c.number(42) : 0);
      }
      // Each bulge belongs to the segment that starts at its vertex; the index wraps, so the last
      // one closes the loop.
      for (int i = 0; i < n; ++i)
        appendBulge(loop, pts[static_cast<size_t>(i)], pts[static_cast<size_t>((i + 1) % n)], b[static_cast<size_t>(i)]);
    } else {
      const int edges = c.integer(93);
      for (int e = 0; e < edges; ++e) {
        const int type = c.integer(72);
        if (type == 1) {
          const double x0 = c.number(10), y0 = c.number(20);
          // The end point is dropped because the next edge starts there.
          c.number(11);
          c.number(21);
          loop.push_back({x0, y0});
        } else if (type == 2) {
          const double x = c.number(10), y = c.number(20), r = c.number(40);
          const double a0 = c.number(50) * M_PI / 180, a1 = c.number(51) * M_PI / 180;
          const bool ccw = c.integer(73) != 0;
          appendArc(loop, {x, y}, r, a0, a1, ccw);
          // The arc's last point goes for the same reason; for a full circle it would repeat the
          // first.
          loop.pop_back();
        } else {
          throw std::runtime_error("edge type " + std::to_string(type));
        }
      }
    }
    const int sources = c.integer(97);
    for (int s = 0; s < sources; ++s)
      c.text(330);
    h.loops.push_back(loop);
    h.flags.push_back(flags);
  }
  h.style = c.integer(75);
  c.integer(76);
  // Solid hatches carry no pattern groups, so reading on would throw.
  if (!h.solid) {
    c.number(52);
    c.number(41);
    c.integer(77);
    const int n = c.integer(78);
    for (int i = 0; i < n; ++i) {
      QeGeHatchPatternLine l;
      l.angle = c.number(53) * M_PI / 180;
      l.basePoint.x = c.number(43);
      l.basePoint.y = c.number(44);
      l.offset.x = c.number(45);
      l.offset.y = c.number(46);
      const int dashes = c.integer(79);
      for (int d = 0; d < dashes; ++d)
        l.dashes.append(c.number(49));
      h.lines.push_back(l);
    }
  }
  return h;
}

std::string corpusDir()
{
  return std::string(LUMETRA_SOURCE_DIR) + "/../shared/corpus/drawings/";
}

std::vector<CorpusHatch> corpusHatches()
{
  std::vector<CorpusHatch> out;
  for (const char* file : {"patterns/hatch_pattern.dxf", "sample_AC1015_ascii.dxf"}) {
    // An unreadable file gives no pairs and adds nothing; the count in SetUp notices.
    const std::vector<Pair> pairs = readPairs(corpusDir() + file);
    for (size_t i = 0; i + 1 < pairs.size(); ++i)
      if (pairs[i].code == 0 && pairs[i].value == "HATCH") {
        CorpusHatch h = readHatch(Cursor(pairs, i + 1));
        h.file = file;
        out.push_back(std::move(h));
      }
  }
  return out;
}

// The input of the generators: segs and loopIndex have one entry for each segment, loopFlags one
// for each loop, and a loopIndex value is the place of its loop in loopFlags.
struct Boundary
{
  QeGeLineSeg2dArray segs;
  QeGeIntArray loopIndex;
  QeGeIntArray loopFlags;
};

Boundary boundaryOf(const CorpusHatch& h)
{
  Boundary b;
  for (size_t l = 0; l < h.loops.size(); ++l) {
    b.loopFlags.append(h.flags[l]);
    const Loop& loop = h.loops[l];
    for (size_t i = 0; i < loop.size(); ++i) {
      b.segs.append(QeGeLineSeg2d(loop[i], loop[(i + 1) % loop.size()]));
      b.loopIndex.append(static_cast<int>(l));
    }
  }
  return b;
}

double distanceToLoop(const QeGePoint2d& p, const Loop& loop)
{
  double best = DBL_MAX;
  for (size_t i = 0; i < loop.size(); ++i) {
    const QeGePoint2d& a = loop[i];
    const QeGePoint2d& b = loop[(i + 1) % loop.size()];
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    // Projection onto the segment's line, clamped next to its ends. A segment of zero length takes
    // t = 0, its start point.
    double t = l2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    best = std::min(best, std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy)));
  }
  return best;
}

bool insideLoop(const QeGePoint2d& p, const Loop& loop)
{
  bool in = false;
  for (size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
    const QeGePoint2d& a = loop[i];
    const QeGePoint2d& b = loop[j];
    // Counts crossings of a ray towards +x. An edge counts when its ends lie on different sides of
    // p.y, with equality on one side only, so a shared vertex is not counted twice and a level
    // edge never reaches the division.
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
      in = !in;
  }
  return in;
}

// The region the island style hatches.
struct Region
{
  const CorpusHatch& h;
  double eps;

  // Whether a loop flips inside and outside under the style. Bit 8 rules it out in each style.
  // Style 0 takes every other loop, style 1 needs bit 1 or 0x10, and the rest need bit 1: a loop
  // with just 0x10 flips under style 1 but not under style 2.
  bool toggles(int f) const
  {
    switch (h.style) {
    case 0:
      return !(f & 8);
    case 1:
      return (f & 0x11) && !(f & 8);
    default:
      return (f & 0x19) == 1 || (f & 0x19) == 0x11;
    }
  }
  // Loops that cut a hole whatever the parity. All have bit 8; style 1 also asks for bit 1 or
  // 0x10, and style 2 for bit 1 without 0x10.
  bool excludes(int f) const { return h.style == 2 ? (f & 0x19) == 9 : ((f & 8) && (h.style == 0 || (f & 0x11))); }
  bool onBoundary(const QeGePoint2d& p) const
  {
    for (const Loop& l : h.loops)
      if (distanceToLoop(p, l) <= eps)
        return true;
    return false;
  }
  bool contains(const QeGePoint2d& p) const
  {
    // The boundary comes first, since the ray test may go either way for a point on an edge and
    // dashes end there.
    if (onBoundary(p))
      return true;
    bool in = false;
    for (size_t l = 0; l < h.loops.size(); ++l) {
      if (excludes(h.flags[l]) && insideLoop(p, h.loops[l]))
        return false;
      if (toggles(h.flags[l]) && insideLoop(p, h.loops[l]))
        in = !in;
    }
    return in;
  }
};

// Keeps every dash it is given, so a run that fails also shows whether any were handed out before.
struct Collect : QeGeHatchDashTaker
{
  std::vector<std::pair<QeGePoint2d, QeGePoint2d>> dashes;
  bool addDash(const QeGePoint2d& s, const QeGePoint2d& e) override
  {
    dashes.emplace_back(s, e);
    return true;
  }
};

QeGePoint2d turn(const QeGePoint2d& p, double a)
{
  return {p.x * std::cos(a) - p.y * std::sin(a), p.x * std::sin(a) + p.y * std::cos(a)};
}

// Whether p lies where a dash or gap of the line starts or ends.
bool atDashEnd(const QeGePoint2d& p, const QeGeHatchPatternLine& line, double eps)
{
  // Turns the plane so that the pattern line points along +y: x then counts the parallel lines and
  // y runs along the dashes.
  const double a = M_PI / 2 - line.angle;
  const QeGePoint2d q = turn(p, a), base = turn(line.basePoint, a);
  QeGePoint2d off = turn(QeGePoint2d(line.offset.x, line.offset.y), a);
  // The opposite offset describes the same family of lines, numbered the other way.
  if (off.x < 0)
    off = {-off.x, -off.y};
  double cycle = 0;
  for (double d : line.dashes)
    cycle += std::fabs(d);
  if (cycle <= 1e-10)
    return false;
  // The nearest line k; its dashes are shifted along by k * off.y. With base (0, 0), offset (1,
  // 0.25), dashes 0.3 and -0.2 and q = (2, 0.8): k is 2, o is 0.5, r is 0.3, the end of the first
  // dash.
  const double k = std::floor((q.x - base.x) / off.x + 0.5);
  const double o = base.y + k * off.y;
  double r = std::fmod(q.y - o, cycle);
  if (r < 0)
    r += cycle;
  double c = 0;
  // Just below a whole cycle is the same place as its start.
  if (r <= eps || cycle - r <= eps)
    return true;
  for (double d : line.dashes) {
    c += std::fabs(d);
    if (std::fabs(r - c) <= eps)
      return true;
  }
  return false;
}

double ringArea(const ClipVertex* v, int n)
{
  double a = 0;
  for (int i = 0; i < n; ++i)
    a += v[i].x * v[(i + 1) % n].y - v[(i + 1) % n].x * v[i].y;
  return a / 2;
}

double polygonArea(const ClipPolygon& p)
{
  double a = 0;
  for (int c = 0; c < p.numContours; ++c) {
    const double r = std::fabs(ringArea(p.contour[c].vertex, p.contour[c].numVertices));
    a += p.hole[c] ? -r : r;
  }
  return a;
}

// poly points into the vectors of this object, so it is usable while the object lives and they
// stay unchanged. No ring is flagged as a hole; nesting decides.
struct ClipInput
{
  std::vector<std::vector<ClipVertex>> rings;
  std::vector<ClipVertexList> lists;
  std::vector<int> holes;
  ClipPolygon poly{0, nullptr, nullptr};
  explicit ClipInput(std::vector<std::vector<ClipVertex>> r) : rings(std::move(r))
  {
    for (auto& ring : rings)
      lists.push_back({static_cast<int>(ring.size()), ring.data()});
    holes.assign(rings.size(), 0);
    poly = {static_cast<int>(rings.size()), holes.data(), lists.data()};
  }
};

double clipArea(int op, ClipInput& a, ClipInput& b)
{
  ClipPolygon r{0, nullptr, nullptr};
  clipPolygon(op, &a.poly, &b.poly, &r);
  const double area = polygonArea(r);
  freePolygon(&r);
  return area;
}

double stripArea(int op, ClipInput& a, ClipInput& b)
{
  ClipTriangleStrips r{0, nullptr};
  clipToTriangleStrips(op, &a.poly, &b.poly, &r);
  double area = 0;
  for (int s = 0; s < r.numStrips; ++s)
    for (int i = 0; i + 2 < r.strip[s].numVertices; ++i)
      area += std::fabs(ringArea(r.strip[s].vertex + i, 3));
  freeTriangleStrips(&r);
  return area;
}

double extentOf(const CorpusHatch& h)
{
  double minX = DBL_MAX, minY = DBL_MAX, maxX = -DBL_MAX, maxY = -DBL_MAX;
  for (const Loop& l : h.loops)
    for (const QeGePoint2d& p : l) {
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
    }
  return std::max(maxX - minX, maxY - minY);
}

// Line limit handed to the stroke generator: the corpus patterns as stored must stay within it and
// the shrunken ones must exceed it.
constexpr std::uint32_t kMaxLines = 100000;

class PlanarCorpusHatch : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // A checkout without the corpus skips; a corpus that is there but yields too few hatches fails
    // at the count below.
    if (!std::ifstream(corpusDir() + "patterns/hatch_pattern.dxf"))
      GTEST_SKIP() << "corpus not found";
    hatches = corpusHatches();
    ASSERT_GE(hatches.size(), 12u);
  }
  std::vector<CorpusHatch> hatches;
};

} // namespace

TEST_F(PlanarCorpusHatch, DashesLieInsideAndEndOnBoundaryOrDashEnds)
{
  int patterned = 0;
  for (const CorpusHatch& h : hatches) {
    if (h.solid)
      continue;
    ++patterned;
    const Boundary b = boundaryOf(h);
    const double eps = 1e-7 * std::max(1.0, extentOf(h));
    const Region region{h, eps};
    size_t total = 0;
    // One pattern line at a time, so a dash end can be compared with the dashes of the line that
    // made it.
    for (const QeGeHatchPatternLine& line : h.lines) {
      QeGeHatchPatternLineArray one;
      one.append(line);
      Collect got;
      ASSERT_EQ(qeGeGenerateHatchStrokes(one, b.segs, b.loopIndex, b.loopFlags, QeGeTolerance(), h.style, kMaxLines,
                                         got),
                eQeOk)
          << h.file << " " << h.name;
      total += got.dashes.size();
      for (const auto& [s, e] : got.dashes) {
        // Both ends and three points between, to catch a dash that bridges a gap in the region.
        for (int k = 0; k <= 4; ++k) {
          const QeGePoint2d p(s.x + (e.x - s.x) * k / 4, s.y + (e.y - s.y) * k / 4);
          ASSERT_TRUE(region.contains(p)) << h.file << " " << h.name << " dash point " << p.x << "," << p.y;
        }
        for (const QeGePoint2d& end : {s, e})
          ASSERT_TRUE(region.onBoundary(end) || atDashEnd(end, line, 1e-7 * std::max(1.0, extentOf(h))))
              << h.file << " " << h.name << " dash end " << end.x << "," << end.y;
      }
    }
    // Without this a generator that produced nothing would pass.
    EXPECT_GT(total, 0u) << h.file << " " << h.name;
  }
  EXPECT_GE(patterned, 10);
}

TEST_F(PlanarCorpusHatch, PatternScaledDownIsTooDense)
{
  for (const CorpusHatch& h : hatches) {
    if (h.solid)
      continue;
    QeGeHatchPatternLineArray lines;
    for (QeGeHatchPatternLine l : h.lines) {
      // Base, offset and dashes shrink together, so it is the same pattern a million times finer
      // over unchanged loops.
      l.basePoint = QeGePoint2d(l.basePoint.x * 1e-6, l.basePoint.y * 1e-6);
      l.offset = QeGeVector2d(l.offset.x * 1e-6, l.offset.y * 1e-6);
      QeGeDoubleArray dashes;
      for (double d : l.dashes)
        dashes.append(d * 1e-6);
      l.dashes = dashes;
      lines.append(l);
    }
    const Boundary b = boundaryOf(h);
    Collect got;
    EXPECT_EQ(qeGeGenerateHatchStrokes(lines, b.segs, b.loopIndex, b.loopFlags, QeGeTolerance(), h.style, kMaxLines,
                                       got),
              eQeHatchTooDense)
        << h.file << " " << h.name;
    EXPECT_TRUE(got.dashes.empty()) << h.file << " " << h.name;
  }
}

// Fill triangles and convex pieces cover the loops' area; the clipper's
// results add up; all of it finishes within a fixed time over every loop.
TEST_F(PlanarCorpusHatch, FillSweepAndClipperOverTheLoops)
{
  const auto started = std::chrono::steady_clock::now();
  for (const CorpusHatch& h : hatches) {
    const Boundary b = boundaryOf(h);
    std::vector<std::vector<ClipVertex>> rings;
    double minX = DBL_MAX, minY = DBL_MAX, maxX = -DBL_MAX, maxY = -DBL_MAX;
    for (const Loop& l : h.loops) {
      std::vector<ClipVertex> r;
      for (const QeGePoint2d& p : l) {
        r.push_back({p.x, p.y});
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
      }
      rings.push_back(r);
    }
    ClipInput loops(rings), none({});
    // Union with nothing yields the even-odd area of the loops, the yardstick for the fill, the
    // pieces and the clipping below.
    const double area = clipArea(kClipUnion, loops, none);
    const double tol = 1e-9 * std::max(1.0, area);
    ASSERT_GT(area, 0) << h.file << " " << h.name;

    QeGeEqualStepHatchStrokes gen(0, 1);
    QeGeLineSeg2dArray out;
    QeGeHatchShell shell;
    qeGeHatchSweep(b.segs, b.loopIndex, b.loopFlags, gen, 0, true, out, QeGeTolerance(), nullptr, &shell);
    double filled = 0;
    // A face takes four entries; the last three are the vertex indices used here.
    for (unsigned f = 0; f + 3 < shell.faces.length(); f += 4) {
      const QeGePoint3d& p = shell.vertices[static_cast<unsigned>(shell.faces[f + 1])];
      const QeGePoint3d& q = shell.vertices[static_cast<unsigned>(shell.faces[f + 2])];
      const QeGePoint3d& r = shell.vertices[static_cast<unsigned>(shell.faces[f + 3])];
      filled += std::fabs((q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x)) / 2;
    }
    EXPECT_NEAR(filled, area, tol) << h.file << " " << h.name;

    // Convex pieces, the first loop outside and the others holes.
    std::vector<QeGePoint2d> pts;
    QeGeTess2::OptimizedHolder holder(64, 16);
    QeGeTess2::Contour* chain = nullptr;
    QeGeTess2::Contour* lastRing = nullptr;
    // All points go in before a contour takes pts.data(): growing the vector later could move the
    // array under it.
    for (const Loop& l : h.loops)
      pts.insert(pts.end(), l.begin(), l.end());
    int next = 0;
    for (const Loop& l : h.loops) {
      QeGeTess2::Contour* c = QeGeTess2::Contour::create(pts.data(), true, &holder);
      for (size_t i = 0; i < l.size(); ++i)
        c->addVertex(next++, 0);
      (lastRing ? lastRing->next : chain) = c;
      lastRing = c;
    }
    int dropped = 0, uncut = 0;
    double pieces = 0;
    for (QeGeTess2::Contour* c = chain->tessellate(0, -1, &dropped, &uncut); c; c = c->next) {
      if (!c->first)
        continue;
      const QeGeTess2::Vertex* v0 = c->first;
      // Fans out from v0; the vertices form a ring, so v0 coming next ends it. On a dented piece
      // the absolute values can add up to too much, so the comparison with the area also bears on
      // convexity.
      for (const QeGeTess2::Vertex* v = v0->next; v->next != v0; v = v->next) {
        const QeGePoint2d& a = pts[static_cast<size_t>(v0->index)];
        const QeGePoint2d& p = pts[static_cast<size_t>(v->index)];
        const QeGePoint2d& q = pts[static_cast<size_t>(v->next->index)];
        pieces += std::fabs((p.x - a.x) * (q.y - a.y) - (p.y - a.y) * (q.x - a.x)) / 2;
      }
    }
    EXPECT_EQ(dropped, 0) << h.file << " " << h.name;
    EXPECT_EQ(uncut, 0) << h.file << " " << h.name;
    EXPECT_NEAR(pieces, area, tol) << h.file << " " << h.name;

    // Against a box over the middle of the loops.
    const double cx = (minX + maxX) / 2, cy = (minY + maxY) / 2, wx = (maxX - minX) * 0.3, wy = (maxY - minY) * 0.35;
    // A box with its upper corners pushed off, so that the right and upper sides run at a slant.
    ClipInput box({{{cx - wx, cy - wy}, {cx + wx, cy - wy}, {cx + wx * 1.2, cy + wy}, {cx - wx, cy + wy * 0.9}}});
    const double inter = clipArea(kClipIntersection, loops, box);
    const double diff = clipArea(kClipDifference, loops, box);
    EXPECT_NEAR(inter + diff, area, tol) << h.file << " " << h.name;
    for (int op = 0; op < 4; ++op)
      EXPECT_NEAR(stripArea(op, loops, box), clipArea(op, loops, box), tol) << h.file << " " << h.name << " " << op;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_LT(seconds, 30.0);
}

// Simple loops on a coarse grid (vertical edges, collinear vertices, loops
// sharing x coordinates, islands in islands): the fill covers the even-odd
// area the clipper finds.
TEST(PlanarHatchFill, GridLoopsAgainstTheClipper)
{
  std::mt19937 rng(122);
  int failures = 0;
  for (int round = 0; round < 400; ++round) {
    CorpusHatch h;
    std::vector<std::vector<ClipVertex>> rings;
    // Star-shaped rings around nested centres, each inside the last.
    const int loops = 1 + round % 3;
    for (int l = 0; l < loops; ++l) {
      const double r0 = 12.0 - 4 * l, r1 = r0 - 3;
      std::uniform_real_distribution<double> radius(r1, r0);
      const int n = 4 + static_cast<int>(rng() % 9);
      Loop loop;
      std::vector<ClipVertex> ring;
      for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        // Rounding to whole coordinates is what brings vertical edges and shared x values.
        const QeGePoint2d p(std::round(radius(rng) * std::cos(a)), std::round(radius(rng) * std::sin(a)));
        // Close points can round to the same place; the repeat of the point just added is left
        // out.
        if (!loop.empty() && p.isEqualTo(loop.back()))
          continue;
        loop.push_back(p);
        ring.push_back({p.x, p.y});
      }
      h.loops.push_back(loop);
      h.flags.push_back(1);
      rings.push_back(ring);
    }
    ClipInput all(rings), none({});
    const double area = clipArea(kClipUnion, all, none);
    const Boundary b = boundaryOf(h);
    QeGeEqualStepHatchStrokes gen(0, 1);
    QeGeLineSeg2dArray out;
    QeGeHatchShell shell;
    qeGeHatchSweep(b.segs, b.loopIndex, b.loopFlags, gen, 0, true, out, QeGeTolerance(), nullptr, &shell);
    double filled = 0;
    for (unsigned f = 0; f + 3 < shell.faces.length(); f += 4) {
      const QeGePoint3d& p = shell.vertices[static_cast<unsigned>(shell.faces[f + 1])];
      const QeGePoint3d& q = shell.vertices[static_cast<unsigned>(shell.faces[f + 2])];
      const QeGePoint3d& r = shell.vertices[static_cast<unsigned>(shell.faces[f + 3])];
      filled += std::fabs((q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x)) / 2;
    }
    // Adds a failure instead of stopping, and prints the vertices so that a failing round can be
    // rebuilt as a fixed case.
    if (std::fabs(filled - area) > 1e-9) {
      ++failures;
      std::string pts;
      for (const Loop& l : h.loops) {
        pts += " [";
        for (const QeGePoint2d& p : l)
          pts += "(" + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)) + ")";
        pts += "]";
      }
      ADD_FAILURE() << "round " << round << " filled " << filled << " area " << area << pts;
    }
  }
  EXPECT_EQ(failures, 0);
}

// Self-crossing loops whose edges lie along each other or cross right at a
// vertex: the sweep must still find every crossing and order.
TEST(PlanarHatchFill, LoopsWithEdgesAlongEachOther)
{
  const std::vector<Loop> loops = {
      {{2, 1}, {0, 0}, {1, 1}, {0, 2}, {2, 0}},         // a segment runs on where another ends along it
      {{2, 1}, {2, 0}, {0, 2}, {1, 1}, {0, 0}},         // a node left between two that end
      {{1, 0}, {2, 1}, {0, 2}, {2, 0}, {1, 1}},         // a crossing along two coincident edges
      {{4, 4}, {1, 1}, {2, 2}, {0, 3}, {4, 1}},         // a crossing right at the vertex of an event
      {{3, 0}, {4, 3}, {0, 4}, {4, 4}, {2, 0}, {3, 2}}, // an edge ending inside a run
  };
  for (size_t k = 0; k < loops.size(); ++k) {
    CorpusHatch h;
    h.loops.push_back(loops[k]);
    h.flags.push_back(1);
    std::vector<ClipVertex> ring;
    for (const QeGePoint2d& p : loops[k])
      ring.push_back({p.x, p.y});
    ClipInput all({ring}), none({});
    const double area = clipArea(kClipUnion, all, none);
    const Boundary b = boundaryOf(h);
    QeGeEqualStepHatchStrokes gen(0, 1);
    QeGeLineSeg2dArray out;
    QeGeHatchShell shell;
    qeGeHatchSweep(b.segs, b.loopIndex, b.loopFlags, gen, 0, true, out, QeGeTolerance(), nullptr, &shell);
    double filled = 0;
    for (unsigned f = 0; f + 3 < shell.faces.length(); f += 4) {
      const QeGePoint3d& p = shell.vertices[static_cast<unsigned>(shell.faces[f + 1])];
      const QeGePoint3d& q = shell.vertices[static_cast<unsigned>(shell.faces[f + 2])];
      const QeGePoint3d& r = shell.vertices[static_cast<unsigned>(shell.faces[f + 3])];
      filled += std::fabs((q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x)) / 2;
    }
    EXPECT_NEAR(filled, area, 1e-9) << "loop " << k;
  }
}

// Random self-crossing loops on a coarse grid: triple points, edges along
// each other, crossings at vertices.
TEST(PlanarHatchFill, TangledGridLoopsAgainstTheClipper)
{
  std::mt19937 rng(122);
  std::uniform_int_distribution<int> coord(0, 6);
  for (int round = 0; round < 500; ++round) {
    CorpusHatch h;
    std::vector<std::vector<ClipVertex>> rings;
    for (int l = 0; l < 1 + round % 3; ++l) {
      Loop loop;
      std::vector<ClipVertex> ring;
      for (int i = 0; i < 4 + round % 5; ++i) {
        // Whole numbers from 0 to 6 give just 49 places, so shared vertices and overlapping edges
        // come up often. Repeated points are kept.
        const double x = coord(rng), y = coord(rng);
        loop.push_back({x, y});
        ring.push_back({x, y});
      }
      h.loops.push_back(loop);
      h.flags.push_back(1);
      rings.push_back(ring);
    }
    ClipInput all(rings), none({});
    const double area = clipArea(kClipUnion, all, none);
    const Boundary b = boundaryOf(h);
    QeGeEqualStepHatchStrokes gen(0, 1);
    QeGeLineSeg2dArray out;
    QeGeHatchShell shell;
    qeGeHatchSweep(b.segs, b.loopIndex, b.loopFlags, gen, 0, true, out, QeGeTolerance(), nullptr, &shell);
    double filled = 0;
    for (unsigned f = 0; f + 3 < shell.faces.length(); f += 4) {
      const QeGePoint3d& p = shell.vertices[static_cast<unsigned>(shell.faces[f + 1])];
      const QeGePoint3d& q = shell.vertices[static_cast<unsigned>(shell.faces[f + 2])];
      const QeGePoint3d& r = shell.vertices[static_cast<unsigned>(shell.faces[f + 3])];
      filled += std::fabs((q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x)) / 2;
    }
    ASSERT_NEAR(filled, area, 1e-9) << "round " << round;
  }
}

// Strokes over the same kind of loops: along each line the strokes cover
// exactly the even-odd inside, found here by pairing the line's crossings.
TEST(PlanarHatchStrokes, TangledGridLoopsLineByLine)
{
  std::mt19937 rng(120);
  std::uniform_int_distribution<int> coord(0, 6);
  for (int round = 0; round < 300; ++round) {
    CorpusHatch h;
    for (int l = 0; l < 1 + round % 3; ++l) {
      Loop loop;
      for (int i = 0; i < 4 + round % 5; ++i)
        loop.push_back({static_cast<double>(coord(rng)), static_cast<double>(coord(rng))});
      h.loops.push_back(loop);
      h.flags.push_back(1);
    }
    const Boundary b = boundaryOf(h);
    // Lines at x = 0.5, 1.5 and so on. The vertices have whole coordinates, so no line passes
    // through one and the crossings pair up without special cases.
    QeGeEqualStepHatchStrokes gen(0.5, 1);
    QeGeLineSeg2dArray out;
    qeGeHatchSweep(b.segs, b.loopIndex, b.loopFlags, gen, 0, false, out, QeGeTolerance());
    for (int k = 0; k < 6; ++k) {
      const double x = k + 0.5;
      std::vector<double> ys;
      for (const Loop& l : h.loops)
        for (size_t i = 0; i < l.size(); ++i) {
          const QeGePoint2d& p = l[i];
          const QeGePoint2d& q = l[(i + 1) % l.size()];
          if ((p.x < x) != (q.x < x))
            ys.push_back(p.y + (q.y - p.y) * (x - p.x) / (q.x - p.x));
        }
      std::sort(ys.begin(), ys.end());
      double want = 0;
      // Closed loops cross a line an even number of times, and the inside lies between the first
      // and second crossing, the third and fourth, and so on: 1, 2, 4, 5 gives 2.
      for (size_t i = 0; i + 1 < ys.size(); i += 2)
        want += ys[i + 1] - ys[i];
      double got = 0;
      // The length is taken with its sign, so strokes must run upwards, and a stroke laid twice
      // makes the sum too large.
      for (const QeGeLineSeg2d& s : out)
        if (std::fabs(s.startPoint().x - x) < 1e-12)
          got += s.endPoint().y - s.startPoint().y;
      ASSERT_NEAR(got, want, 1e-9) << "round " << round << " line " << x;
    }
  }
}
