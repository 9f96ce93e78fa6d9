/*
 * Turns closed planar boundaries into parallel hatch strokes or into a triangulated fill by moving
 * a vertical sweep line over their segments. hatchSweep orients the segments and runs the sweep,
 * whose events cut the plane into vertical strips. For each strip the catcher pairs the crossing
 * segments into spans by hatch style and loop flags, then emits strokes at the generator's offsets
 * or triangles for the shell. The catcher carries the previous x and the last vertex column from
 * event to event, so one catcher serves one sweep and events must arrive in rising x. Pattern
 * hatching turns each line family upright, sweeps it, cuts the strokes into dashes and turns these
 * back for the taker.
 */
#include "geometry/planar/QeGeHatchStrokes.h"

#include "geometry/planar/QeGeSweepLine.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace {
constexpr double kInfinity = std::numeric_limits<double>::infinity();
}

// Gives the smallest m_base + k * m_step that is not below x, for a positive step. With base 1,
// step 3 and x = 5, floor(-4 / 3) is -2 and the result is 7; x = 7 gives 7 again, so a line lying
// on x is kept.
double QeGeEqualStepHatchStrokes::firstOffset(double x)
{
  return m_base - std::floor((m_base - x) / m_step) * m_step;
}

double QeGeEqualStepHatchStrokes::nextOffset(double x)
{
  return x + m_step;
}

// Scans for the first offset not below x, which is the nearest one only if m_offsets ascends. The
// index found is remembered for nextOffset.
double QeGeNonEqualStepHatchStrokes::firstOffset(double x)
{
  for (int i = 0; i < static_cast<int>(m_offsets.length()); ++i)
    if (x <= m_offsets[i]) {
      m_current = i;
      return m_offsets[i];
    }
  m_current = -1;
  // Infinity fails the b < curX test in lineStrip, so a strip beyond the last offset draws
  // nothing.
  return kInfinity;
}

// Ignores its argument and steps from m_current, so a walk must begin with firstOffset, and two
// walks cannot be interleaved on one generator.
double QeGeNonEqualStepHatchStrokes::nextOffset(double)
{
  if (m_current + 1 < static_cast<int>(m_offsets.length())) {
    ++m_current;
    return m_offsets[m_current];
  }
  return kInfinity;
}

namespace {

// Heights along one vertical column of the fill, matched within the point
// tolerance, to the vertex made there.
class ColumnMap
{
public:
  explicit ColumnMap(double tol) : m_tol(tol) {}
  int find(double h) const
  {
    // lower_bound skips keys below h - m_tol, so only the upper side is left to test. With
    // tolerance 0.1 and a key at 2.0, h = 2.05 searches from 1.95 and finds it; h = 2.2 does not.
    auto it = m_map.lower_bound(h - m_tol);
    return it != m_map.end() && it->first - h <= m_tol ? it->second : -1;
  }
  void add(double h, int vertex)
  {
    // A height already matched within the tolerance keeps its first vertex.
    if (find(h) < 0)
      m_map.emplace(h, vertex);
  }

private:
  double m_tol;
  std::map<double, int> m_map;
};

// Keeps references to the caller's arrays and generator, which must outlive the sweep. Indices in
// the sweep status address m_segs and m_segLoop alike.
class QeGeSwLnEventCatcherImpl : public QeGeSwLnEventCatcher
{
public:
  QeGeSwLnEventCatcherImpl(const QeGeSwLnSegmentArray& segs, const std::vector<int>& segLoop, const QeGeIntArray& loopFlags,
               QeGeHatchStrokes& gen, int style, bool fill, QeGeLineSeg2dArray& output,
               QeGeHatchStrokeBoundsArray* bounds, const std::vector<int>& segBoundary, QeGeHatchShell* shell,
               const QeGeTolerance& tol, bool alongY)
    : m_segs(segs), m_segLoop(segLoop), m_loopFlags(loopFlags), m_gen(gen), m_style(style), m_fill(fill),
      m_output(output), m_bounds(bounds), m_segBoundary(segBoundary), m_shell(shell), m_tol(tol), m_alongY(alongY),
      m_left(tol.equalPoint())
  {
  }

  // The status is taken as the bottom-to-top order of the segments crossing the strip between the
  // previous event and this one. The first event has no strip to its left and only sets the
  // starting x.
  void event(const QeGePoint2d& point, const QeGeSwLnStatus& status, const QeGeSwLnEvent&) override
  {
    const double curX = point.x;
    if (m_first) {
      m_prevX = curX;
      m_first = false;
      return;
    }
    if (m_fill)
      fillStrip(m_prevX, curX, status);
    else
      lineStrip(m_prevX, curX, status);
    m_prevX = curX;
  }

private:
  using Spans = std::vector<std::pair<int, int>>;

  // Walks the status upwards and pairs segments into (lower, upper) spans to be hatched. Toggling
  // loops follow even-odd parity, while exclusion loops cut holes whatever the parity. For an
  // outer loop crossed at 0 and 3 with an exclusion loop crossed at 1 and 2, the spans are (0, 1)
  // and (2, 3).
  void spans(const QeGeSwLnStatus& status, Spans& out) const
  {
    out.clear();
    bool inside = false;
    int start = -1;
    // Exclusion loops the walk is currently inside. Several may overlap, and a span can resume
    // only once this is empty.
    std::vector<int> entered;
    const int n = status.length();
    // Inside an exclusion the parity still flips but no span is emitted. The start set here is
    // then replaced when the last exclusion is left.
    const auto toggle = [&](int e) {
      if (inside && entered.empty())
        out.emplace_back(start, e);
      inside = !inside;
      start = e;
    };
    // The first crossing of a loop enters it and closes an open span; the second leaves it.
    const auto exclusion = [&](int loop, int e) {
      auto it = std::find(entered.begin(), entered.end(), loop);
      if (it != entered.end()) {
        *it = entered.back();
        // The order of entered loops does not matter, so the last one fills the gap.
        entered.pop_back();
        if (entered.empty())
          start = e;
      } else {
        if (entered.empty() && inside)
          out.emplace_back(start, e);
        entered.push_back(loop);
      }
    };
    for (int pos = 0; pos < n; ++pos) {
      const int e = status.at(pos);
      const int loop = m_segLoop[static_cast<size_t>(e)];
      const int f = m_loopFlags[loop];
      switch (m_style) {
      case 0:
      case 1:
        if (m_style == 0 && m_fill && (f & (QeGeHatchLoop::kNoFill | QeGeHatchLoop::kNoFillStyle0)))
          break;
        if (m_style == 1 && (!(f & (QeGeHatchLoop::kCounts | QeGeHatchLoop::kOuterMost)) ||
                             (m_fill && (f & QeGeHatchLoop::kNoFill))))
          break;
        // When strokes are drawn and the number of crossings is odd, a toggling segment in the
        // middle is passed over so that the others can pair. With three crossings, 0 and 2 form
        // the span and 1 is ignored.
        if (f & QeGeHatchLoop::kExclusion)
          exclusion(loop, e);
        else if (!m_fill && n % 2 == 1 && pos == n / 2)
          break;
        else
          toggle(e);
        break;
      case 2:
        if (m_fill && (f & QeGeHatchLoop::kNoFill))
          break;
        // Of these three bits only the combinations 1 and 0x11 toggle and only 9 excludes; the
        // other values, 0x19 among them, leave the loop out.
        switch (f & 0x19) {
        case 1:
        case 0x11:
          toggle(e);
          break;
        case 9:
          exclusion(loop, e);
          break;
        default:
          break;
        }
        break;
      default:
        // An unknown style yields no spans, hence no output.
        return;
      }
    }
  }

  double height(int s, double x) const { return m_segs[s].heightAt(x); }

  void lineStrip(double prevX, double curX, const QeGeSwLnStatus& status)
  {
    const double tolP = m_tol.equalPoint();
    // A line at prevX itself belongs to this strip. The negated test below also turns away NaN,
    // and it comes before spans so that strips without a line cost little.
    const double b = m_gen.firstOffset(prevX);
    if (!(b < curX && b + tolP >= prevX))
      return;
    spans(status, m_spans);
    bool firstSpan = true;
    for (const auto& [g, m] : m_spans) {
      // Every span starts again at the first line of the strip, whatever
      // generator walks the offsets.
      double x = firstSpan ? b : m_gen.firstOffset(prevX);
      firstSpan = false;
      // A line right at the event to the right belongs to the next strip,
      // which starts with it: taken here too it would be drawn twice.
      while (x < curX) {
        // Spans that are crossed over or no longer than the tolerance at this x give no stroke.
        const double w = height(g, x), a = height(m, x);
        if (w < a && a - w > tolP) {
          if (m_alongY)
            m_output.append(QeGeLineSeg2d(QeGePoint2d(w, x), QeGePoint2d(a, x)));
          else
            m_output.append(QeGeLineSeg2d(QeGePoint2d(x, w), QeGePoint2d(x, a)));
          // Appended together with the stroke, so entry i of the bounds names the two boundary
          // segments that end stroke i.
          if (m_bounds)
            m_bounds->append(QeGeHatchStrokeBounds{m_segBoundary[static_cast<size_t>(g)], m_segBoundary[static_cast<size_t>(m)]});
        }
        const double next = m_gen.nextOffset(x);
        if (!(next > x))
          break; // a step lost in the magnitude of x would never end
        x = next;
      }
    }
  }

  int newVertex(double x, double y)
  {
    m_shell->vertices.append(QeGePoint3d(x, y, 0));
    return static_cast<int>(m_shell->vertices.length()) - 1;
  }

  // Writes a face as its vertex count and three indices, with one visibility value per edge in the
  // order a-b, b-c, c-a. markVerticalBoundaryEdges relies on this order.
  void triangle(int a, int b, int c, std::uint8_t v0, std::uint8_t v1, std::uint8_t v2)
  {
    m_shell->faces.append(3);
    m_shell->faces.append(a);
    m_shell->faces.append(b);
    m_shell->faces.append(c);
    m_shell->edgeVisibility.append(v0);
    m_shell->edgeVisibility.append(v1);
    m_shell->edgeVisibility.append(v2);
  }

  void fillStrip(double prevX, double curX, const QeGeSwLnStatus& status)
  {
    const double tolP = m_tol.equalPoint();
    // A strip this narrow is passed over without touching m_left, so the next strip still joins
    // the vertices of the last filled one.
    if (curX - prevX <= tolP || !m_shell)
      return;
    ColumnMap right(tolP);
    spans(status, m_spans);
    for (const auto& [g, m] : m_spans) {
      // Corners of the trapezoid: u and c are the lower and upper heights on the left, f and h
      // those on the right. A side whose two heights agree within the tolerance shrinks to a
      // point, leaving one triangle.
      const double u = height(g, prevX), c = height(m, prevX), f = height(g, curX), h = height(m, curX);
      const bool leftOpen = std::fabs(u - c) > tolP, rightOpen = std::fabs(f - h) > tolP;
      if (!(u < c || f < h))
        continue;
      // Vertices made on the right of the previous strip are reused here, so neighbouring strips
      // share them.
      int r = m_left.find(u);
      if (r < 0)
        r = newVertex(prevX, u);
      int q = r;
      if (leftOpen) {
        q = m_left.find(c);
        if (q < 0)
          q = newVertex(prevX, c);
      }
      const int v = newVertex(curX, f);
      right.add(f, v);
      int w = -1;
      if (rightOpen) {
        w = newVertex(curX, h);
        right.add(h, w);
      }
      // With both sides open the quad splits along q-v, which stays hidden in both triangles. With
      // one side closed q-v is a real upper or lower side and is shown. The vertical sides start
      // hidden, since most strip limits are not boundary.
      if (leftOpen)
        triangle(r, q, v, 0, rightOpen ? 0 : 1, 1);
      if (rightOpen)
        triangle(v, q, w, leftOpen ? 0 : 1, 1, 0);
    }
    // The right column becomes the left one of the next strip, replaced only after every span has
    // looked up its left vertices.
    m_left = std::move(right);
  }

  const QeGeSwLnSegmentArray& m_segs;
  const std::vector<int>& m_segLoop;
  const QeGeIntArray& m_loopFlags;
  QeGeHatchStrokes& m_gen;
  int m_style;
  bool m_fill;
  QeGeLineSeg2dArray& m_output;
  QeGeHatchStrokeBoundsArray* m_bounds;
  const std::vector<int>& m_segBoundary;
  QeGeHatchShell* m_shell;
  QeGeTolerance m_tol;
  bool m_alongY;
  bool m_first = true;
  double m_prevX = 0;
  ColumnMap m_left;
  Spans m_spans;
};

// Vertical sides of the fill that lie on vertical boundary segments become
// visible.
void markVerticalBoundaryEdges(const QeGeLineSeg2dArray& boundary, QeGeHatchShell& shell, const QeGeTolerance& tol)
{
  // The sweep drops vertical segments, so their edges have to be found afterwards by comparing end
  // points.
  const double tolP = tol.equalPoint(), tolV = tol.equalVector();
  struct Vertical
  {
    QeGePoint2d s, e;
  };
  std::vector<Vertical> verticals;
  double minX = 0, maxX = 0;
  for (unsigned i = 0; i < boundary.length(); ++i) {
    const QeGePoint2d s = boundary[i].startPoint(), e = boundary[i].endPoint();
    if (i == 0)
      minX = maxX = s.x;
    if (std::fabs(e.x - s.x) < tolP && std::fabs(e.y - s.y) > tolV) {
      verticals.push_back({s, e});
      minX = std::min({minX, s.x, e.x});
      maxX = std::max({maxX, s.x, e.x});
    }
  }
  if (verticals.empty())
    return;
  // Buckets by x keep the search short: 500 vertical segments give 10 buckets. A range too narrow
  // to divide falls back to one bucket with a nonzero width, as bucketOf divides by it.
  int n = std::clamp(static_cast<int>(verticals.size() / 50), 1, 100);
  double w = (maxX - minX) / n;
  if (w < 1e-4) {
    n = 1;
    w = std::max(maxX - minX, 1e-4);
  }
  // Values outside the range land in the first or last bucket, so the index is valid for any
  // finite x.
  const auto bucketOf = [&](double x) {
    const double t = (x - minX) / w;
    return t < 0 ? 0 : t >= n - 1 ? n - 1 : static_cast<int>(t);
  };
  struct Entry
  {
    size_t segment;
    bool matched;
  };
  std::vector<std::vector<Entry>> buckets(static_cast<size_t>(n));
  for (size_t k = 0; k < verticals.size(); ++k) {
    const double lo = std::min(verticals[k].s.x, verticals[k].e.x), hi = std::max(verticals[k].s.x, verticals[k].e.x);
    for (int b = bucketOf(lo); b <= bucketOf(hi); ++b)
      buckets[static_cast<size_t>(b)].push_back({k, false});
  }
  const auto same = [&](const QeGePoint2d& a, const QeGePoint3d& b) {
    return std::fabs(a.x - b.x) < tolP && std::fabs(a.y - b.y) < tolP;
  };
  // Two cursors run in step: f stands on a face's vertex count, byte on the visibility of the
  // current edge. byte advances for skipped edges too, or later faces would read the wrong values.
  unsigned f = 0, byte = 0;
  const unsigned faceLen = shell.faces.length();
  while (f < faceLen) {
    const int count = std::abs(shell.faces[f]);
    if (f + 1 + static_cast<unsigned>(count) > faceLen)
      break;
    for (int k = 0; k < count; ++k, ++byte) {
      if (byte >= shell.edgeVisibility.length() || shell.edgeVisibility[byte] != 0)
        continue;
      const QeGePoint3d& g = shell.vertices[static_cast<unsigned>(shell.faces[f + 1 + static_cast<unsigned>(k)])];
      const QeGePoint3d& h =
          shell.vertices[static_cast<unsigned>(shell.faces[f + 1 + static_cast<unsigned>((k + 1) % count)])];
      if (!(std::fabs(h.x - g.x) < tolP && std::fabs(h.y - g.y) > tolV))
        continue;
      bool found = false;
      for (int b = bucketOf(std::min(g.x, h.x)); b <= bucketOf(std::max(g.x, h.x)) && !found; ++b)
        for (Entry& entry : buckets[static_cast<size_t>(b)]) {
          if (entry.matched)
            continue;
          const Vertical& v = verticals[entry.segment];
          // Edge and segment must coincide end to end, in either direction; an edge covering part
          // of a segment stays hidden. A matched entry is not used again.
          if ((same(v.s, g) && same(v.e, h)) || (same(v.s, h) && same(v.e, g))) {
            entry.matched = true;
            shell.edgeVisibility[byte] = 1;
            found = true;
            break;
          }
        }
    }
    f += 1 + static_cast<unsigned>(count);
  }
}

void hatchSweep(const QeGeLineSeg2dArray& boundary, const QeGeIntArray& loopIndex, const QeGeIntArray& loopFlags,
                QeGeHatchStrokes& gen, int style, bool fill, QeGeLineSeg2dArray& output, const QeGeTolerance& tol,
                QeGeHatchStrokeBoundsArray* bounds, QeGeHatchShell* shell, bool alongY)
{
  output.clear();
  QeGeSwLnSegmentArray segs;
  segs.reserve(boundary.length());
  std::vector<int> segLoop, segBoundary;
  for (unsigned i = 0; i < boundary.length(); ++i) {
    QeGePoint2d s = boundary[i].startPoint(), e = boundary[i].endPoint();
    // Swapping the axes makes lines of constant y look upright to the sweep; lineStrip swaps the
    // stroke ends back.
    if (alongY) {
      std::swap(s.x, s.y);
      std::swap(e.x, e.y);
    }
    if (e.x < s.x)
      std::swap(s, e);
    // Segments narrower than the tolerance are dropped, which also keeps the slope division below
    // away from zero. segs, segLoop and segBoundary grow together from here, so that one index
    // serves them.
    if (e.x - s.x < tol.equalPoint())
      continue;
    segs.append({s.x, s.y, e.x, e.y, (e.y - s.y) / (e.x - s.x)});
    segLoop.push_back(loopIndex[i]);
    if (bounds)
      segBoundary.push_back(static_cast<int>(i));
  }
  if (fill && shell) {
    shell->vertices.setGrowLength(-100);
    shell->faces.setGrowLength(-100);
    shell->edgeVisibility.setGrowLength(-100);
  }
  QeGeSwLnEventCatcherImpl catcher(segs, segLoop, loopFlags, gen, style, fill, output, bounds, segBoundary, shell, tol, alongY);
  qeGeSweepSegments(catcher, segs, tol);
  if (fill && shell) {
    shell->vertices.setPhysicalLength(shell->vertices.length());
    shell->faces.setPhysicalLength(shell->faces.length());
    shell->edgeVisibility.setPhysicalLength(shell->edgeVisibility.length());
    markVerticalBoundaryEdges(boundary, *shell, tol);
  }
}

// Turns p about the origin by the angle with cosine c and sine s; passing -s turns it back.
QeGePoint2d rotated(const QeGePoint2d& p, double c, double s)
{
  return QeGePoint2d(p.x * c - p.y * s, p.x * s + p.y * c);
}

} // namespace

void qeGeHatchSweep(const QeGeLineSeg2dArray& boundary, const QeGeIntArray& loopIndex, const QeGeIntArray& loopFlags,
                    QeGeHatchStrokes& strokes, int hatchStyle, bool fill, QeGeLineSeg2dArray& output,
                    const QeGeTolerance& tol, QeGeHatchStrokeBoundsArray* bounds, QeGeHatchShell* shell)
{
  hatchSweep(boundary, loopIndex, loopFlags, strokes, hatchStyle, fill, output, tol, bounds, shell, false);
}

// The offsets of strokes are y values here, and each stroke runs along x.
void qeGeHatchSweepAlongY(const QeGeLineSeg2dArray& boundary, const QeGeIntArray& loopIndex,
                          const QeGeIntArray& loopFlags, QeGeHatchStrokes& strokes, int hatchStyle, bool fill,
                          QeGeLineSeg2dArray& output, const QeGeTolerance& tol, QeGeHatchStrokeBoundsArray* bounds,
                          QeGeHatchShell* shell)
{
  hatchSweep(boundary, loopIndex, loopFlags, strokes, hatchStyle, fill, output, tol, bounds, shell, true);
}

QeResult qeGeGenerateHatchStrokes(const QeGeHatchPatternLineArray& patternLines, const QeGeLineSeg2dArray& boundary,
                                  const QeGeIntArray& loopIndex, const QeGeIntArray& loopFlags,
                                  const QeGeTolerance& tol, int hatchStyle, std::uint32_t maxLines,
                                  QeGeHatchDashTaker& taker)
{
  const double tolP = tol.equalPoint();
  for (const QeGeHatchPatternLine& line : patternLines) {
    // This angle brings the pattern line's direction onto the y axis. off.x then is the spacing
    // between lines and off.y the dash shift from one line to the next. For angle 0 and offset (0,
    // 3), the turned offset is about (-3, 0), made (3, 0) below.
    const double a = M_PI / 2 - line.angle;
    const double ca = std::cos(a), sa = std::sin(a);
    const QeGePoint2d base = rotated(line.basePoint, ca, sa);
    const QeGePoint2d off0 = rotated(QeGePoint2d(line.offset.x, line.offset.y), ca, sa);
    QeGeVector2d off(off0.x, off0.y);
    // Without spacing across the lines the family has no distinct lines to sweep, and off.x is a
    // divisor later.
    if (std::fabs(off.x) <= 1e-10)
      continue;
    double cycle = 0;
    for (double d : line.dashes)
      cycle += std::fabs(d);
    // Negating both parts describes the same lines counted the other way and gives the generator a
    // positive step.
    if (off.x < 0)
      off = QeGeVector2d(-off.x, -off.y);

    QeGeLineSeg2dArray turned;
    turned.reserve(boundary.length());
    double minX = 1e10, maxX = -1e10;
    for (const QeGeLineSeg2d& seg : boundary) {
      const QeGePoint2d s = rotated(seg.startPoint(), ca, sa), e = rotated(seg.endPoint(), ca, sa);
      minX = std::min({minX, s.x, e.x});
      maxX = std::max({maxX, s.x, e.x});
      turned.append(QeGeLineSeg2d(s, e));
    }
    // Compared as a double: a count converted first would wrap.
    const double lines = std::ceil((maxX - minX) / off.x);
    // Written so that NaN is refused as well. An error here can follow dashes already given to the
    // taker for earlier pattern lines.
    if (!(lines <= static_cast<double>(maxLines)))
      return eQeHatchTooDense;

    QeGeLineSeg2dArray strokes;
    if (lines > 0)
      strokes.reserve(static_cast<unsigned>(std::min(lines, 65536.0)));
    // fmod keeps the same line positions with a base near zero: base 100.5 and spacing 3 start
    // from 1.5.
    QeGeEqualStepHatchStrokes gen(std::fmod(base.x, off.x), off.x);
    try {
      hatchSweep(turned, loopIndex, loopFlags, gen, hatchStyle, false, strokes, tol, nullptr, nullptr, false);
    } catch (const QeError& e) {
      return e.resultCode();
    }

    const auto give = [&](double x, double y0, double y1) {
      return taker.addDash(rotated(QeGePoint2d(x, y0), ca, -sa), rotated(QeGePoint2d(x, y1), ca, -sa));
    };
    for (const QeGeLineSeg2d& stroke : strokes) {
      const QeGePoint2d p0 = stroke.startPoint(), p1 = stroke.endPoint();
      const double x = p0.x;
      const double y0 = std::min(p0.y, p1.y), y1 = std::max(p0.y, p1.y);
      // Strokes at the extreme left or right of the turned boundary are left out.
      if (std::fabs(x - minX) <= 1e-10 || std::fabs(x - maxX) <= 1e-10)
        continue;
      // A pattern without dashes, or with a negligible cycle, is a continuous line.
      if (cycle <= tolP) {
        if (!give(x, y0, y1))
          return eQeExtendedError;
        continue;
      }
      // Rounds to the line's number counted from the unreduced base, because off.y shifts the dash
      // origin once per line. With base (0, 0), offset (3, 1) and x = 6, k is 2 and the origin o
      // is 2.
      const double k = std::floor((x - base.x) / off.x + 0.5);
      const double o = base.y + k * off.y;
      // Last cycle start not above y0. With o = 2, cycle 4 and y0 = 1, ceil(1 / 4) is 1 and pos is
      // -2.
      double pos = o - std::ceil((o - y0) / cycle) * cycle;
      // One stroke may not need more dash cycles than a pattern may need
      // lines; a tiny cycle on a long stroke is as dense as tiny offsets.
      if (!((y1 - pos) / cycle <= static_cast<double>(maxLines)))
        return eQeHatchTooDense;
      while (pos < y1) {
        const double before = pos;
        for (double d : line.dashes) {
          // Positive entries are dashes clipped to the stroke, near-zero ones dots, negative ones
          // gaps. From pos = -2 with dashes 3 and -1 on a stroke from 1 to 5, the first dash clips
          // to nothing at 1, and the next runs from 2 to 5.
          if (d > tolP) {
            const double s = std::clamp(pos, y0, y1), e = std::clamp(pos + d, y0, y1);
            const QeGePoint2d ps = rotated(QeGePoint2d(x, s), ca, -sa), pe = rotated(QeGePoint2d(x, e), ca, -sa);
            if (!ps.isEqualTo(pe, tol) && !taker.addDash(ps, pe))
              return eQeExtendedError;
          } else if (d >= 0) {
            if (pos >= y0 && pos <= y1 && !give(x, pos, pos))
              return eQeExtendedError;
          }
          pos += std::fabs(d);
        }
        // A cycle too small to change pos at its magnitude would loop forever.
        if (!(pos > before))
          break;
      }
    }
  }
  return eQeOk;
}
