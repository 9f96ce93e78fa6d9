/*
 * Turns the outline a face gives for a character or glyph code into a filled shell, caches it by
 * code, and draws or measures it. Drawing and metrics both go through buildGlyph, which reads the
 * outline, decodes it as a coarse polygon, a Bezier path or flattened curves, then builds the face
 * list and the box. The face list has to come after the decoding because it indexes the final
 * vertices. The cached glyphs are built and read by these methods under m_lock. Separate helpers
 * use ICU to put text into visual order and produce the codes that drawCode takes.
 */
#include "fonts/QeTrueTypeFont.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "graphics/gi/QeGiCommonDraw.h"
#include "graphics/gi/QeGiConveyorGeometry.h"
#include "graphics/gi/QeGiGeometry.h"
#include "graphics/gi/QeGiTraits.h"
#include "kernel/QeRxClass.h"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>

namespace {
constexpr int kCharacterNotFound = 29;

// A slice of a shared vertex array, first and count being indices into it. The parent is an index
// into the list of contours sorted by area, so it holds only while that order is kept.
struct Contour {
  int first = 0, count = 0;
  double area = 0.0;  // twice the signed area
  int parent = -1;
  bool hole = false;
};

// Casts a ray towards +x and flips the answer at each edge crossed, so the winding direction does
// not matter. A point within 1e-10 of an edge counts as inside.
bool pointInContour(double x, double y, const std::vector<QeGePoint3d>& v, const Contour& c) {
  bool inside = false;
  for (int i = 0; i < c.count; ++i) {
    const QeGePoint3d& a = v[c.first + i];
    const QeGePoint3d& b = v[c.first + (i + 1) % c.count];
    // Half-open in y, so a vertex shared by two edges that go on upwards is counted once, not
    // twice. A horizontal edge never spans, which also keeps the division below from having a zero
    // divisor.
    bool spans = (a.y <= y && y < b.y) || (b.y <= y && y < a.y);
    if (!spans) continue;
    double xi = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
    if (std::abs(xi - x) < 1e-10) return true;
    if (xi > x) inside = !inside;
  }
  return inside;
}

// The lines span the advance with its tracking, so that the lines of
// neighbouring characters meet. For the extents only the reach of the
// lines below and above the glyph counts.
void drawDecorations(QeGiGeometry& geometry, const QeTrueTypeGlyph& g, double advanceX, double below,
                     double ascent, double above, const QeTextProperties& props, bool extents) {
  auto line = [&](double x0, double y0, double x1, double y1) {
    const QeGePoint3d pts[2] = {QeGePoint3d(x0, y0, 0.0), QeGePoint3d(x1, y1, 0.0)};
    geometry.polyline(2, pts, nullptr, -1);
  };
  if (extents) {
    // An upright stroke at the left edge extends the box in height only, so the tracked advance
    // does not enter. With extMin.y at 0 and below at -200, the stroke carries the box down to
    // -200.
    if (props.has(QeTextProperties::kUnderline)) line(g.extMin.x, g.extMin.y, g.extMin.x, below);
    if (props.has(QeTextProperties::kOverline)) line(g.extMin.x, g.extMin.y, g.extMin.x, 1.2 * above);
    return;
  }
  if (props.has(QeTextProperties::kUnderline)) line(0.0, below, advanceX, below);
  if (props.has(QeTextProperties::kOverline)) line(0.0, ascent, advanceX, ascent);
  if (props.has(QeTextProperties::kStrikeThrough)) line(0.0, above / 2.0, advanceX, above / 2.0);
}

bool samePoint(const QeGePoint3d& a, double x, double y) {
  return std::abs(a.x - x) < 1e-10 && std::abs(a.y - y) < 1e-10;
}

// Contours are collected point by point; one of fewer than three points is
// dropped, every other is closed on its start.
struct ContourSink {
  std::vector<QeGePoint3d>& vertices;
  std::vector<int>& counts;
  std::vector<std::uint8_t>* types;
  std::vector<std::int32_t>* pieceStarts = nullptr;
  // Index of the current contour's first vertex, set by start and used by finish to measure, drop
  // or close the contour.
  std::size_t first = 0;

  void start(const QeGePoint2d& p) {
    first = vertices.size();
    put(p.x, p.y, kQeTtMove);
  }
  void put(double x, double y, std::uint8_t type) {
    vertices.emplace_back(x, y, 0.0);
    if (types) types->push_back(type);
  }
  void line(const QeGePoint2d& p) {
    // A straight piece that ends where the last point lies would be an edge without length, so it
    // is left out. The comparison needs a point in the array, hence start must come first.
    if (!samePoint(vertices.back(), p.x, p.y)) put(p.x, p.y, kQeTtLine);
  }
  void finish() {
    const std::size_t n = vertices.size() - first;
    if (n < 3) {
      // Rolls the arrays back to where the contour began, so nothing of it is left for the next
      // one and counts stays in step with the vertices.
      vertices.resize(first);
      if (types) types->resize(first);
      // Piece starts recorded for the dropped contour go too, or they would mark vertices of the
      // contour that takes its place.
      if (pieceStarts)
        while (!pieceStarts->empty() && pieceStarts->back() >= static_cast<std::int32_t>(first))
          pieceStarts->pop_back();
      return;
    }
    // Copied, not referenced: put grows the vector and may move its storage.
    const QeGePoint3d s = vertices[first];
    // A path always marks its end; a polygon gains no second copy of a
    // start it came back to.
    if (types) put(s.x, s.y, kQeTtLineClose);
    else if (!samePoint(vertices.back(), s.x, s.y)) put(s.x, s.y, kQeTtLine);
    counts.push_back(static_cast<int>(vertices.size() - first));
  }
};

// Empties what is derived from an outline but leaves the curves, since flattenCurves calls this
// just before it reads them.
void clearShape(QeTrueTypeGlyph& g) {
  g.vertices.clear();
  g.counts.clear();
  g.pointTypes.clear();
  g.faceList.clear();
}

// Where segments ab and cd cross inside both (not at their ends): the
// parameters along each.
bool crossing(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c, const QeGePoint3d& d, double& t,
              double& u) {
  // Solves a + t(b - a) = c + u(d - c) with cross products. For (0,0)-(2,2) against (0,2)-(2,0),
  // den is -8 and both t and u come to 0.5, the point (1,1). Parallel edges give a den near zero
  // and report no crossing.
  const double rx = b.x - a.x, ry = b.y - a.y, sx = d.x - c.x, sy = d.y - c.y;
  const double den = rx * sy - ry * sx;
  if (std::abs(den) < 1e-12) return false;
  const double qx = c.x - a.x, qy = c.y - a.y;
  t = (qx * sy - qy * sx) / den;
  u = (qx * ry - qy * rx) / den;
  constexpr double eps = 1e-9;
  return t > eps && t < 1 - eps && u > eps && u < 1 - eps;
}

}  // namespace

QE_RX_DEFINE_MEMBERS(QeTrueTypeFontBase, QeFont, u"QeTrueTypeFontBase", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeTrueTypeFont, QeTrueTypeFontBase, u"QeTrueTypeFont", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeTrueTypeEngine, QeRxObject, u"QeTrueTypeEngine", QE_RX_NO_CONS)

void qeTrueTypeSplitCrossings(std::vector<QeGePoint3d>& vertices, std::vector<int>& counts) {
  // The result is built apart because the edges being tested still refer to the old vertices. Only
  // edges of the same contour are compared. The bow tie (0,0), (2,2), (2,0), (0,2) crosses once at
  // (1,1), which is inserted on both edges, so its count goes from 4 to 6.
  std::vector<QeGePoint3d> out;
  out.reserve(vertices.size());
  int at = 0;
  for (int& n : counts) {
    if (n < 0 || at + n > static_cast<int>(vertices.size())) break;
    const QeGePoint3d* v = vertices.data() + at;
    // Edge i runs from vertex i to the next, the last back to the first.
    struct Cut {
      double t;
      QeGePoint3d p;
    };
    std::vector<std::vector<Cut>> cuts(n);
    for (int i = 0; i < n; ++i) {
      const QeGePoint3d &a = v[i], &b = v[(i + 1) % n];
      // Starting two edges on skips the neighbour that shares a vertex with edge i, and visits
      // each pair once.
      for (int j = i + 2; j < n; ++j) {
        if (i == 0 && j == n - 1) continue;  // they meet at the first vertex
        const QeGePoint3d &c = v[j], &d = v[(j + 1) % n];
        // Edges whose boxes do not overlap cannot cross, so most of the arithmetic is spared for
        // them.
        if (std::max(a.x, b.x) < std::min(c.x, d.x) || std::max(c.x, d.x) < std::min(a.x, b.x) ||
            std::max(a.y, b.y) < std::min(c.y, d.y) || std::max(c.y, d.y) < std::min(a.y, b.y))
          continue;
        double t, u;
        if (!crossing(a, b, c, d, t, u)) continue;
        // Computed once and given to both edges, so the two inserted vertices are exactly equal; a
        // second computation along the other edge could differ by rounding.
        const QeGePoint3d p(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), 0.0);
        cuts[i].push_back({t, p});
        cuts[j].push_back({u, p});
      }
    }
    const std::size_t before = out.size();
    for (int i = 0; i < n; ++i) {
      out.push_back(v[i]);
      // Cuts are found in the order of the other edges, so they must be sorted along this edge
      // before they are written out.
      std::sort(cuts[i].begin(), cuts[i].end(), [](const Cut& x, const Cut& y) { return x.t < y.t; });
      for (const Cut& c : cuts[i]) out.push_back(c.p);
    }
    // The position moves on by the old count, so this must come before n, a reference into counts,
    // takes the new one.
    at += n;
    n = static_cast<int>(out.size() - before);
  }
  vertices = std::move(out);
}

// Nesting alone decides what is a hole; the direction of a contour is ignored. A square of four
// vertices around another of four gives 4, 0, 1, 2, 3, -4, 4, 5, 6, 7.
std::vector<std::int32_t> qeTrueTypeFaceList(const std::vector<QeGePoint3d>& vertices,
                                             const std::vector<int>& counts, bool path) {
  std::vector<Contour> contours;
  int at = 0;
  for (int n : counts) {
    Contour c{at, n};
    at += n;
    // A skipped contour has already moved the position on, so the later ones still find their own
    // vertices.
    if (n < 3 || at > static_cast<int>(vertices.size())) continue;
    for (int i = 0; i < n; ++i) {
      const QeGePoint3d& a = vertices[c.first + i];
      const QeGePoint3d& b = vertices[c.first + (i + 1) % n];
      c.area += a.x * b.y - b.x * a.y;
    }
    // A path's area is measured over its control points and says little about the curve, so a path
    // keeps even contours that measure zero.
    if (path || std::abs(c.area) > 1e-10) contours.push_back(c);
  }
  // With larger contours first, anything that can enclose a contour has a lower index than it;
  // equal areas keep their given order.
  std::stable_sort(contours.begin(), contours.end(),
                   [](const Contour& a, const Contour& b) { return std::abs(a.area) > std::abs(b.area); });
  for (int i = static_cast<int>(contours.size()) - 1; i >= 0; --i) {
    // Only the first vertex is tested. The search runs back from the next larger contour, so the
    // first hit is the smallest one around it, the direct parent.
    const QeGePoint3d& p = vertices[contours[i].first];
    for (int j = i - 1; j >= 0; --j)
      if (pointInContour(p.x, p.y, vertices, contours[j])) {
        contours[i].parent = j;
        break;
      }
  }
  // Larger contours come first, so a parent's own state is settled already.
  for (auto& c : contours) c.hole = c.parent >= 0 && !contours[c.parent].hole;
  std::vector<std::int32_t> faces;
  auto put = [&](const Contour& c, int sign) {
    faces.push_back(sign * c.count);
    for (int i = 0; i < c.count; ++i) faces.push_back(c.first + i);
  };
  for (int i = 0; i < static_cast<int>(contours.size()); ++i) {
    // Holes alternate with depth: an island inside a hole is an outer boundary again and gets a
    // face of its own. A hole's parent is therefore never a hole, and each hole is written once,
    // after its parent.
    if (contours[i].hole) continue;
    put(contours[i], 1);
    for (const auto& h : contours)
      if (h.hole && h.parent == i) put(h, -1);
  }
  return faces;
}

QeTrueTypeFontBase::QeTrueTypeFontBase() { m_kind = kQeFontTrueType; }
QeTrueTypeFontBase::~QeTrueTypeFontBase() = default;

namespace {
// Each contour into the sink: straight pieces as their end, quadratic ones
// as the decoder puts them (from the last point through the control to
// the end).
template <class Quadratic>
void walkOutline(const QeTrueTypeOutline& outline, ContourSink& sink, Quadratic quadratic) {
  for (const auto& c : outline.contours) {
    sink.start(c.start);
    for (const auto& piece : c.pieces) {
      // The last point is passed as a copy, because a put in the callback may reallocate the
      // vertices and leave a reference into them dangling.
      if (piece.quadratic) quadratic(QeGePoint3d(sink.vertices.back()), piece.control, piece.end);
      else sink.line(piece.end);
    }
    sink.finish();
  }
}
}  // namespace

void QeTrueTypeFontBase::decodeOutlinePolygon(const QeTrueTypeOutline& outline, QeTrueTypeGlyph& glyph) {
  // From (0,0) through control (10,10) to (20,0) the points are (5,5), (15,5) and (20,0); the
  // chord between the two midpoints touches the curve at its middle. Points are appended, so the
  // caller clears the shape first.
  ContourSink sink{glyph.vertices, glyph.counts, nullptr};
  walkOutline(outline, sink, [&](const QeGePoint3d& p0, const QeGePoint2d& b, const QeGePoint2d& e) {
    sink.put((p0.x + b.x) / 2, (p0.y + b.y) / 2, kQeTtLine);
    sink.put((b.x + e.x) / 2, (b.y + e.y) / 2, kQeTtLine);
    sink.put(e.x, e.y, kQeTtLine);
  });
}

void QeTrueTypeFontBase::decodeOutlineCurves(const QeTrueTypeOutline& outline, QeTrueTypeGlyph& glyph) {
  glyph.curves.clear();
  // Collected locally because the sink may take a short contour back; only contours that survive
  // are copied into the glyph's curves.
  std::vector<QeGePoint3d> vertices;
  std::vector<int> counts;
  std::vector<std::int32_t> starts;
  ContourSink sink{vertices, counts, nullptr, &starts};
  walkOutline(outline, sink, [&](const QeGePoint3d&, const QeGePoint2d& b, const QeGePoint2d& e) {
    // The piece starts at the point already in place, so its index is noted before the control
    // point and the end are put. Both are put without a check for repeats, so a piece always holds
    // three consecutive vertices.
    starts.push_back(static_cast<std::int32_t>(vertices.size() - 1));
    sink.put(b.x, b.y, kQeTtLine);
    sink.put(e.x, e.y, kQeTtLine);
  });
  std::size_t at = 0, next = 0;
  for (int n : counts) {
    glyph.curves.startPolyline();
    for (int i = 0; i < n; ++i, ++at) {
      // The starts ascend, so one index that moves forward through them is enough for all
      // contours.
      if (next < starts.size() && starts[next] == static_cast<std::int32_t>(at)) {
        glyph.curves.markPieceStart();
        ++next;
      }
      glyph.curves.appendVertex(vertices[at]);
    }
  }
}

void QeTrueTypeFontBase::decodeOutlinePath(const QeTrueTypeOutline& outline, QeTrueTypeGlyph& glyph) {
  ContourSink sink{glyph.vertices, glyph.counts, &glyph.pointTypes};
  walkOutline(outline, sink, [&](const QeGePoint3d& p0, const QeGePoint2d& b, const QeGePoint2d& e) {
    // Raises the degree without changing the curve: each cubic control lies two thirds of the way
    // from an end to the quadratic control. From (0,0) through (3,3) to (6,0) the controls are
    // (2,2) and (4,2).
    sink.put(p0.x / 3 + 2 * b.x / 3, p0.y / 3 + 2 * b.y / 3, kQeTtBezier);
    sink.put(e.x / 3 + 2 * b.x / 3, e.y / 3 + 2 * b.y / 3, kQeTtBezier);
    sink.put(e.x, e.y, kQeTtBezier);
  });
}

// Replaces the shape and leaves the curves as they are, so the same glyph can be flattened again
// at another precision.
void QeTrueTypeFontBase::flattenCurves(QeTrueTypeGlyph& glyph, double deviation) {
  clearShape(glyph);
  const auto& v = glyph.curves.vertices();
  const auto& starts = glyph.curves.pieceStarts();
  std::size_t at = 0, next = 0;
  for (int n : glyph.curves.counts()) {
    const std::size_t end = at + static_cast<std::size_t>(n);
    const std::size_t first = glyph.vertices.size();
    for (std::size_t i = at; i < end;) {
      while (next < starts.size() && static_cast<std::size_t>(starts[next]) < i) ++next;
      // A piece needs its control and end point within this contour; any other vertex is copied as
      // it is.
      const bool piece = next < starts.size() && static_cast<std::size_t>(starts[next]) == i && i + 2 < end;
      if (!piece) {
        glyph.vertices.push_back(v[i]);
        ++i;
        continue;
      }
      // A quadratic bends by a quarter of its second difference over each
      // step squared: enough steps keep every chord within the deviation.
      const QeGePoint3d &p0 = v[i], &b = v[i + 1], &e = v[i + 2];
      // For (0,0), (50,100), (100,0) the second difference is 200 and the bend 50; a deviation of
      // 0.5 then asks for the root of 100, ten steps.
      const double bend = std::hypot(p0.x - 2 * b.x + e.x, p0.y - 2 * b.y + e.y) / 4;
      const double steps = std::ceil(std::sqrt(bend / std::max(deviation, 1e-6)));
      // Clamped while still a double, so a huge value cannot overflow the int. A piece takes from
      // 1 to 64 steps.
      const int k = static_cast<int>(std::clamp(steps, 1.0, 64.0));
      for (int j = 0; j < k; ++j) {
        const double t = double(j) / k, w = 1 - t;
        glyph.vertices.emplace_back(w * w * p0.x + 2 * w * t * b.x + t * t * e.x,
                                    w * w * p0.y + 2 * w * t * b.y + t * t * e.y, 0.0);
      }
      i += 2;  // the end point comes as the next point (or piece start)
    }
    glyph.counts.push_back(static_cast<int>(glyph.vertices.size() - first));
    at = end;
  }
}

void QeTrueTypeFontBase::buildFaceList(QeTrueTypeGlyph& glyph) {
  // Splitting comes first, since the face list indexes the split vertices. A path is not split:
  // inserted points would have no type and would break up its Bezier pieces.
  if (glyph.pointTypes.empty()) qeTrueTypeSplitCrossings(glyph.vertices, glyph.counts);
  glyph.faceList = qeTrueTypeFaceList(glyph.vertices, glyph.counts, !glyph.pointTypes.empty());
}

void QeTrueTypeFontBase::shapeText(const std::u16string& text, std::vector<std::uint16_t>& glyphs,
                                   std::vector<int>* visualOrder) {
  // A face that does not shape answers the characters in their order.
  glyphs.assign(text.begin(), text.end());
  if (visualOrder) {
    visualOrder->resize(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) (*visualOrder)[i] = static_cast<int>(i);
  }
}

bool QeTrueTypeFontBase::shapedCodes(const std::u16string& text, std::vector<char32_t>& codes) {
  codes.clear();
  if (!usesGlyphIndices()) return false;
  if (shapesText(text)) {
    std::vector<std::uint16_t> glyphs;
    shapeText(text, glyphs, nullptr);
    // Glyph 65 becomes 0x200041, while the character A stays 0x41, so the two have separate cache
    // entries.
    for (std::uint16_t g : glyphs) codes.push_back(kGlyphCode + g);
    return true;
  }
  // Text the face cannot shape keeps its characters, drawn from the faces
  // that have them, but seen in their visual order. Text that reads as it
  // is written keeps the character path (and its decorations).
  const std::u16string visual = qeTextVisualCharacters(text);
  if (visual == text) return false;
  for (std::size_t i = 0; i < visual.size(); ++i) {
    char32_t c = visual[i];
    // Joins the halves of a pair, which the visual order keeps together: D83D DE00 becomes
    // 0x1F600. A half without its partner is passed on as it is.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < visual.size() && visual[i + 1] >= 0xDC00 && visual[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(visual[++i]) - 0xDC00);
    codes.push_back(c);
  }
  return true;
}

std::vector<QeTextRun> qeTextVisualRuns(const std::u16string& text) {
  std::vector<QeTextRun> runs;
  if (text.empty()) return runs;
  UErrorCode error = U_ZERO_ERROR;
  UBiDi* bidi = ubidi_open();
  if (bidi) ubidi_setPara(bidi, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                          UBIDI_DEFAULT_LTR, nullptr, &error);
  // A count of -1 stands for failure and keeps the loop from running; the fallback after it also
  // replaces any runs gathered before an error.
  const int32_t count = bidi && U_SUCCESS(error) ? ubidi_countRuns(bidi, &error) : -1;
  for (int32_t i = 0; U_SUCCESS(error) && i < count; ++i) {
    QeTextRun run;
    run.rightToLeft = ubidi_getVisualRun(bidi, i, &run.start, &run.length) == UBIDI_RTL;
    runs.push_back(run);
  }
  if (bidi) ubidi_close(bidi);
  // Without the algorithm the text reads as written.
  if (!bidi || U_FAILURE(error) || count < 0) runs.assign(1, QeTextRun{0, static_cast<int>(text.size()), false});
  return runs;
}

std::u16string qeTextVisualCharacters(const std::u16string& text, std::vector<int>* visualOrder) {
  std::u16string visual;
  visual.reserve(text.size());
  if (visualOrder) visualOrder->assign(text.size(), 0);
  // Must note the position before the push, while the size of visual is still the index the unit
  // will get.
  auto put = [&](std::size_t at) {
    if (visualOrder) (*visualOrder)[at] = static_cast<int>(visual.size());
    visual.push_back(text[at]);
  };
  for (const QeTextRun& run : qeTextVisualRuns(text)) {
    const std::size_t first = static_cast<std::size_t>(run.start), end = first + static_cast<std::size_t>(run.length);
    if (!run.rightToLeft) {
      for (std::size_t i = first; i < end; ++i) put(i);
      continue;
    }
    // Walks the run from its end. Units x, (, y of a right-to-left run come out as y, ), x, with
    // visualOrder 2, 1, 0.
    for (std::size_t i = end; i > first;) {
      --i;
      const char16_t c = text[i];
      // Coming backwards, the low half is met first; both are put in written order, as swapped
      // halves would no longer form a character.
      if (c >= 0xDC00 && c < 0xE000 && i > first && text[i - 1] >= 0xD800 && text[i - 1] < 0xDC00) {
        --i;
        put(i);
        put(i + 1);
        continue;
      }
      put(i);
      if (u_isMirrored(c)) {
        const UChar32 mirror = u_charMirror(c);
        // A mirror image beyond 16 bits would not fit the single unit, so the character then stays
        // unmirrored.
        if (mirror <= 0xFFFF) visual.back() = static_cast<char16_t>(mirror);
      }
    }
  }
  return visual;
}

const QeTrueTypeGlyph* QeTrueTypeFontBase::buildGlyph(char32_t code, const QeTextProperties& props) {
  // The mutex is recursive because drawCode and getCharacterMetrics already hold it here. The map
  // keeps its entries in place, so the returned pointer survives other codes being added, but a
  // later request for the same code may rebuild or erase the glyph.
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // The low 16 bits are read as signed, so 0xFFFF is -1 and falls in the coarsest range.
  const int q = static_cast<std::int16_t>(props.textQuality & 0xFFFF);
  const bool path = props.has(QeTextProperties::kDraftQuality);
  // The permitted deviation: 2.0 up to quality 50, 1.0 at 75, 0.02 above 100. A value of 2.0 also
  // selects the decoders that do not flatten, which is why a path takes it at any quality.
  const double d = (q <= 50 || path) ? 2.0 : q <= 100 ? 4.0 - 0.04 * q : 0.02;
  QeTrueTypeGlyph& g = m_glyphs[code];
  const bool built = g.advance.x != 0.0 || g.advance.y != 0.0 || !g.vertices.empty();
  // A request for 1.0 accepts a glyph built at 0.1 to 1.0; a coarser one would look rough and a
  // much finer one carries needless vertices.
  if (built && g.path == path && g.deviation >= d / 10 && g.deviation <= d) return &g;
  if (built && g.path != path) {
    clearShape(g);
    g.curves.clear();
  }
  QeTrueTypeOutline outline;
  // Once curves are kept, a finer request flattens them again without going back to the face;
  // advance and hasOutline then stay from the earlier reading.
  const bool read = d >= 2.0 || g.curves.vertices().empty();
  if (read && !readOutline(code, outline)) {
    // The lookup above created the entry, so a failed read removes it instead of leaving an empty
    // glyph in the cache.
    m_glyphs.erase(code);
    return nullptr;
  }
  if (read) {
    g.advance = outline.advance;
    g.hasOutline = !outline.contours.empty();
  }
  if (d < 2.0) {
    if (read) decodeOutlineCurves(outline, g);
    flattenCurves(g, d);
  } else {
    clearShape(g);
    if (path) decodeOutlinePath(outline, g);
    else decodeOutlinePolygon(outline, g);
  }
  g.deviation = d;
  g.path = path;
  if (g.faceList.empty()) buildFaceList(g);
  double minX = 0, minY = 0, maxX = g.advance.x, maxY = g.advance.y;
  // Starting from the first vertex keeps the origin out of the box unless the glyph reaches it.
  // Without vertices the box spans from the origin to the advance. For a path the control points
  // count, so the box may be larger than the ink.
  if (!g.vertices.empty()) {
    minX = maxX = g.vertices[0].x;
    minY = maxY = g.vertices[0].y;
  }
  for (const QeGePoint3d& p : g.vertices) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  g.extMin = QeGePoint2d(minX, minY);
  g.extMax = QeGePoint2d(maxX, maxY);
  return &g;
}

int QeTrueTypeFontBase::drawCharacter(std::uint16_t code, QeGePoint2d& advance, QeGiGeometry* geometry,
                                      const QeTextProperties& props) {
  return drawCode(code, advance, geometry, props, false);
}

int QeTrueTypeFontBase::drawCharacterOutline(std::uint16_t code, QeGePoint2d& advance, QeGiGeometry* geometry,
                                             const QeTextProperties& props) {
  return drawCode(code, advance, geometry, props, true);
}

int QeTrueTypeFontBase::drawCode(char32_t code, QeGePoint2d& advance, QeGiGeometry* geometry,
                                 const QeTextProperties& props, bool outline) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // Control characters draw nothing and do not advance.
  if (code < 32) return 0;
  const QeTrueTypeGlyph* g = buildGlyph(code, props);
  if (!g) {
    advance = QeGePoint2d(0.0, 0.0);
    return kCharacterNotFound;
  }
  // Tracking adds a share of the font's average width, the same for each glyph: factor 1.5,
  // average 600 and advance 500 give 800. A factor of 1 changes nothing.
  advance = QeGePoint2d(g->advance.x + (props.trackingFactor - 1.0) * m_averageWidth, g->advance.y);
  // Without a geometry the call only measures, and the advance is already set.
  if (!geometry) return 0;
  auto* pen = outline ? nullptr : dynamic_cast<QeFontConveyorPen*>(geometry);
  const auto* draw = dynamic_cast<const QeGiCommonDraw*>(geometry);
  const bool extents = !pen && draw && draw->regenType() == kQeGiForExtents;
  const auto count = static_cast<std::int32_t>(g->vertices.size());
  const auto size = static_cast<std::int32_t>(g->faceList.size());
  if (pen) {
    // The receiver may leave the character out, judged by the code it was
    // drawn by (a glyph index for shaped text) or by its box.
    QeGiConveyorGeometry& conveyor = pen->conveyor();
    // Holds back only the shell; the decorations below are still drawn for a culled character.
    bool culled = false;
    if (const std::uint32_t cull = conveyor.textCullFlags()) {
      const QeGePoint3d box[2] = {QeGePoint3d(g->extMin.x, g->extMin.y, 0.0),
                                  QeGePoint3d(g->extMax.x, g->extMax.y, 0.0)};
      const char32_t given = code >= kGlyphCode ? code - kGlyphCode : code;
      culled = conveyor.isCharacterCulled(static_cast<std::uint32_t>(given),
                                          (cull & kQeGiTextCullByExtents) ? box : nullptr);
    }
    // The whole shell, each face in the plane of the text.
    if (!culled && count > 0 && size > 0) {
      std::vector<QeGeVector3d> normals;
      QeGiFaceData faces;
      if (!props.has(QeTextProperties::kNoFaceData)) {
        // Steps from count to count, the size of a negative one included. Only outer boundaries
        // get a normal, because holes belong to the face before them.
        for (std::size_t i = 0; i < g->faceList.size(); i += std::abs(g->faceList[i]) + 1)
          if (g->faceList[i] > 0) normals.emplace_back(0.0, 0.0, 1.0);
        // Points into the local vector, which therefore has to live until the shell call returns.
        faces.normals = normals.data();
      }
      const QeGiFaceData* data = normals.empty() ? nullptr : &faces;
      if (g->path)
        conveyor.bezierShellProc(count, g->vertices.data(), size, g->faceList.data(), data,
                                        g->pointTypes.data());
      else
        conveyor.shellProc(count, g->vertices.data(), size, g->faceList.data(), nullptr, data, nullptr);
    }
  } else if (extents) {
    // Only the box counts.
    const QeGePoint3d box[2] = {
        count > 0 ? QeGePoint3d(g->extMin.x, g->extMin.y, 0.0) : QeGePoint3d(0.0, 0.0, 0.0),
        count > 0 ? QeGePoint3d(g->extMax.x, g->extMax.y, 0.0) : QeGePoint3d(g->advance.x, g->advance.y, 0.0)};
    // A glyph with neither vertices nor advance adds no point to the extents.
    if (count > 0 || g->advance.x != 0.0 || g->advance.y != 0.0) geometry->polyline(2, box, nullptr, -1);
  } else if (count > 0 && size > 0) {
    // A glyph is filled whatever the traits say.
    auto* traits = dynamic_cast<QeGiSubEntityTraits*>(geometry);
    // The fill type is saved so that the caller's setting is back in place before the decorations
    // are drawn.
    const std::int32_t fill = traits ? traits->fillType() : kQeGiFillAlways;
    if (traits) traits->setFillType(kQeGiFillAlways);
    geometry->shell(count, g->vertices.data(), size, g->faceList.data());
    if (traits) traits->setFillType(fill);
  }
  // A glyph without ink (a space) still measures with its underline.
  drawDecorations(*geometry, *g, advance.x, m_below, m_ascent, m_above, props, extents);
  return 0;
}

void QeTrueTypeFontBase::getCharacterMetrics(std::uint16_t code, QeGePoint2d& advance, QeGePoint3d* overline,
                                             QeGePoint3d* underline, const QeTextProperties& props) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // A character not drawn yet is built for its metrics.
  const QeTrueTypeGlyph* glyph = buildGlyph(code, props);
  // On failure the advance and both lines are left untouched, whereas drawCode sets the advance to
  // zero.
  if (!glyph) return;
  // The same formula as in drawCode; the two must agree, or measured text would differ in width
  // from drawn text.
  advance = QeGePoint2d(glyph->advance.x + (props.trackingFactor - 1.0) * m_averageWidth, glyph->advance.y);
  // Each line, when asked for, needs room for two points, its start and its end at the tracked
  // advance.
  if (underline) {
    underline[0] = QeGePoint3d(0, m_below, 0);
    underline[1] = QeGePoint3d(advance.x, m_below, 0);
  }
  if (overline) {
    overline[0] = QeGePoint3d(0, m_ascent, 0);
    overline[1] = QeGePoint3d(advance.x, m_ascent, 0);
  }
}
