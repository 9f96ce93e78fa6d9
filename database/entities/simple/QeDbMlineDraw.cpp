// Drawing of the multiline: one run per line through the vertices, cut
// where its parameters say, joints at the vertices, caps and fill from the
// style.

#include <algorithm>
#include <cmath>

#include "database/entities/simple/QeDbMline.h"
#include "database/tables/QeDbMlineStyle.h"
#include "graphics/gi/QeGiWorldDraw.h"

namespace {

namespace Flags = QeDbMlineStyleFlags;

constexpr double kPi = 3.14159265358979323846;

// Working state for one draw of one multiline. In a vertex record, segmentParams[0] is the line's
// offset along the miter, and the later values are distances along the vertex's direction at which
// the line starts and stops in turn. elements is held by reference, so the vector must outlive
// this object.
struct MlineDrawing {
  const QeDbMlineImpl* m;
  const std::vector<QeDbMlineStyleElement>& elements;
  QeGiWorldDraw* draw;
  bool forExplode = false;
  // The points collected for each line since its last cut. A run is cleared once it has been
  // emitted, and what is left after the last vertex is emitted by drawWorldImpl.
  std::vector<std::vector<QeGePoint3d>> runs;
  // True while a line is stopped, meaning its last cut had no restart. Plain vertices then add no
  // points until a later record starts the line again.
  std::vector<bool> ended;

  // Records paired with lines: up to the smaller of the two counts.
  std::size_t usable(const QeDbMlineVertex& v) const {
    // m_lineCount belongs in the minimum because runs and ended are sized by it and lineStep
    // indexes them with k.
    return std::min({v.elements.size(), elements.size(), static_cast<std::size_t>(m->m_lineCount)});
  }

  // A missing record or an empty parameter list gives offset 0, which puts the line on the vertex
  // itself instead of reading out of range.
  static double p0(const QeDbMlineVertex& v, std::size_t k) {
    if (k >= v.elements.size() || v.elements[k].segmentParams.empty()) return 0.0;
    return v.elements[k].segmentParams[0];
  }

  static QeGePoint3d linePoint(const QeDbMlineVertex& v, std::size_t k) { return v.position + v.miter * p0(v, k); }

  void apply(std::size_t k) const {
    const QeDbMlineStyleElement& e = elements[k];
    draw->subEntityTraits().setTrueColor(e.color.entityColor());
    draw->subEntityTraits().setLineType(e.linetype);
  }

  // An exploded drawing gets a separate two-point polyline for each segment, so 4 points make 3
  // pieces and a single point makes none. Otherwise the run goes out as one polyline.
  void emit(std::vector<QeGePoint3d>& points, std::size_t k) const {
    if (k >= elements.size()) return;
    apply(k);
    if (points.empty()) return;
    if (forExplode) {
      for (std::size_t i = 0; i + 1 < points.size(); ++i)
        draw->geometry().polyline(2, &points[i], &m->m_normal, -1);
    } else {
      draw->geometry().polyline(static_cast<std::int32_t>(points.size()), points.data(), &m->m_normal, -1);
    }
  }

  bool sameLook(std::size_t a, std::size_t b) const {
    return elements[a].color == elements[b].color && elements[a].linetype == elements[b].linetype;
  }

  // Takes line k through one vertex. With parameters {0.5, 0, 2, 3} the line runs through the
  // vertex at offset 0.5, stops 2 along the segment, starts again at 3 and stays open for the next
  // vertex.
  void lineStep(const QeDbMlineVertex& v, std::size_t k) {
    const std::vector<double>& p = v.elements[k].segmentParams;
    const std::size_t n = p.size();
    // No parameters means no point here: an open run goes straight from the previous vertex to the
    // next.
    if (n == 0) return;
    const QeGePoint3d b = linePoint(v, k);
    std::vector<QeGePoint3d>& run = runs[k];
    // A lone offset is a plain corner. It returns early because the odd-count test at the end
    // would otherwise mark the line as stopped.
    if (n == 1) {
      if (!ended[k]) run.push_back(b);
      return;
    }
    // When the first start lies away from the vertex, the incoming run has to finish on the miter,
    // or it would be joined across the gap to the new start. At a start of 0 the run just
    // continues.
    if (std::fabs(p[1]) > 1e-10 && !run.empty() && !ended[k]) {
      run.push_back(b);
      emit(run, k);
      run.clear();
    }
    for (std::size_t i = 1; i < n; ++i) {
      run.push_back(b + v.direction * p[i]);
      // Odd places start a piece and even places end it, so an even index completes a run.
      if (i % 2 == 0) {
        emit(run, k);
        run.clear();
      }
    }
    // An odd count means the last value was a stop. {0.5, 0, 2} leaves the line stopped at 2,
    // while {0.5, 0} leaves it open.
    ended[k] = (n % 2) == 1;
  }

  // Draws the straight line across the multiline at a vertex, from the first usable line to the
  // last. It also serves as the square cap at the ends.
  void joint(const QeDbMlineVertex& v) const {
    const std::size_t n = usable(v);
    if (n == 0) return;
    const std::size_t last = n - 1;
    std::vector<QeGePoint3d> a{linePoint(v, 0), linePoint(v, last)};
    if (sameLook(0, last)) {
      emit(a, 0);
      return;
    }
    // If the two lines differ in color or linetype, each draws its own half up to the midpoint.
    // Offsets 1 and -3 put that midpoint at -1 along the miter.
    const QeGePoint3d c = v.position + v.miter * ((p0(v, 0) + p0(v, last)) / 2.0);
    std::vector<QeGePoint3d> first{a[0], c};
    std::vector<QeGePoint3d> second{a[1], c};
    emit(first, 0);
    emit(second, last);
  }

  // Draws half circles that join lines in pairs, working inward from the outside. With 5 lines,
  // round and inner together join 0 with 4 and 1 with 3; the middle line gets no arc. The vector r
  // is where the two parts of a two-colored arc meet, and x is the share swept about b.
  void capArcs(const QeDbMlineVertex& v, bool round, bool inner, const QeGeVector3d& b, const QeGeVector3d& r,
               double x) const {
    const std::size_t n = usable(v);
    if (n < 2) return;
    std::size_t i = round ? 0 : 1;
    std::size_t j = round ? n - 1 : n - 2;
    // Without the round cap the pairs begin at 1 and n - 2, which takes at least four lines to
    // give two different ones.
    if (!round && n < 4) return;
    const double scale = m->m_scale;
    while (i < j) {
      const QeGePoint3d c = v.position + v.miter * ((p0(v, i) + p0(v, j)) / 2.0);
      const double radius = std::fabs(p0(v, i) - p0(v, j)) / 2.0;
      apply(i);
      if (sameLook(i, j)) {
        // Starting at r turned by x about b and sweeping pi the other way covers the same half
        // circle as the two-part arcs below.
        QeGeVector3d start = r;
        start.rotateBy(x, b);
        draw->geometry().circularArc(c, radius, -b, start, kPi, 0);
      } else if (scale >= 0.0) {
        // The parts add up to pi: with x = pi/3, line i colors 2pi/3 and line j colors pi/3. A
        // negative scale swaps the two looks.
        draw->geometry().circularArc(c, radius, -b, r, kPi - x, 0);
        apply(j);
        draw->geometry().circularArc(c, radius, b, r, x, 0);
      } else {
        draw->geometry().circularArc(c, radius, b, r, x, 0);
        apply(j);
        draw->geometry().circularArc(c, radius, -b, r, kPi - x, 0);
      }
      // A round cap without inner arcs stops after the outermost pair.
      if (!inner) break;
      ++i;
      --j;
    }
  }

  // Draws the filled half disc under a cap, over the same half circle that capArcs outlines for
  // its first pair. The angle is turned from the vertex's direction, which is why the end cap is
  // passed its angle plus pi.
  void capSector(const QeDbMlineVertex& v, bool round, double angle) const {
    const std::size_t n = usable(v);
    if (round ? n < 2 : n < 4) return;
    const std::size_t i = round ? 0 : 1;
    const std::size_t j = round ? n - 1 : n - 2;
    const QeGePoint3d c = v.position + v.miter * ((p0(v, i) + p0(v, j)) / 2.0);
    const double radius = std::fabs(p0(v, i) - p0(v, j)) / 2.0;
    QeGeVector3d start = v.direction;
    start.rotateBy(angle, m->m_normal);
    draw->geometry().circularArc(c, radius, m->m_normal, start, kPi, 1);
  }

  QeGePoint3d firstPoint(const QeDbMlineVertex& v) const { return linePoint(v, 0); }
  QeGePoint3d lastPoint(const QeDbMlineVertex& v) const {
    const std::size_t n = usable(v);
    return linePoint(v, n == 0 ? 0 : n - 1);
  }

  // Where the line of record k ends at the last vertex u after t.
  static QeGePoint3d endOfLine(const QeDbMlineVertex& t, const QeDbMlineVertex& u, std::size_t k) {
    // The last vertex may hold just an offset while the line already stopped in the segment before
    // it. An odd list of three or more in t shows that: {1, 0, 4} ends 4 along t's direction at
    // offset 1.
    const std::vector<double>* pu = k < u.elements.size() ? &u.elements[k].segmentParams : nullptr;
    if (!pu || pu->size() < 2) {
      const std::vector<double>* pt = k < t.elements.size() ? &t.elements[k].segmentParams : nullptr;
      if (pt && pt->size() >= 3 && pt->size() % 2 == 1)
        return t.position + t.miter * (*pt)[0] + t.direction * pt->back();
      return linePoint(u, k);
    }
    return linePoint(u, k) + u.direction * pu->back();
  }

  // Fills the band between the first and last lines with one quadrilateral per segment. Cuts
  // inside a line leave no gap in the fill; parameters matter just at the open ends, where a line
  // may start or stop away from its vertex.
  void fill(const QeDbMlineStyle* style, bool closed, bool suppressStart, bool suppressEnd, std::uint16_t sf) const {
    const auto& vs = m->m_vertices;
    if (vs.size() < 2) return;
    draw->subEntityTraits().setFillType(1);
    draw->subEntityTraits().setTrueColor(style->fillColor().entityColor());
    const QeDbMlineVertex& first = vs.front();
    QeGePoint3d q0 = firstPoint(first);
    QeGePoint3d q3 = lastPoint(first);
    if (!closed) {
      const std::size_t last = usable(first) == 0 ? 0 : usable(first) - 1;
      if (!first.elements.empty() && first.elements[0].segmentParams.size() >= 2) {
        const auto& p = first.elements[0].segmentParams;
        q0 = q0 + first.direction * std::min(p[1], p.back());
      }
      if (last < first.elements.size() && first.elements[last].segmentParams.size() >= 2) {
        const auto& p = first.elements[last].segmentParams;
        q3 = q3 + first.direction * std::min(p[1], p.back());
      }
    }
    // Each quad leaves its far edge in q0 and q3 as the near edge of the next, so the calls must
    // follow the vertices in order.
    auto quad = [&](const QeGePoint3d& q1, const QeGePoint3d& q2) {
      const QeGePoint3d corners[4] = {q0, q1, q2, q3};
      draw->geometry().polygon(4, corners);
      q0 = q1;
      q3 = q2;
    };
    for (std::size_t w = 1; w + 1 < vs.size(); ++w) quad(firstPoint(vs[w]), lastPoint(vs[w]));
    if (closed) {
      quad(firstPoint(vs.back()), lastPoint(vs.back()));
      // The closing segment returns to the first vertex. A closed multiline has no caps, so it
      // leaves before the sectors.
      quad(firstPoint(first), lastPoint(first));
      return;
    }
    const QeDbMlineVertex& u = vs.back();
    const QeDbMlineVertex& t = vs[vs.size() - 2];
    const std::size_t un = usable(u);
    quad(endOfLine(t, u, 0), endOfLine(t, u, un == 0 ? 0 : un - 1));
    const std::size_t lines = m->m_lineCount;
    if (!suppressStart && ((sf & Flags::kStartRoundCap) || ((sf & Flags::kStartInnerArcs) && lines >= 4)))
      capSector(first, (sf & Flags::kStartRoundCap) != 0, style->startAngle());
    if (!suppressEnd && ((sf & Flags::kEndRoundCap) || ((sf & Flags::kEndInnerArcs) && lines >= 4)))
      capSector(u, (sf & Flags::kEndRoundCap) != 0, style->endAngle() + kPi);
  }
};

}  // namespace

// Draws the fill first, then the caps, then the joints and lines vertex by vertex. Without
// vertices or a style that opens there is nothing to draw, and it still returns true.
bool QeDbMline::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  checkOpenForRead();
  QeDbMlineImpl* m = mlineImpl();
  if (m->m_vertices.empty()) return true;
  QeSmartPtr<QeDbMlineStyle> style = qedbOpenMlineStyle(m->m_styleId);
  if (!style) return true;
  const std::uint8_t count = static_cast<std::uint8_t>(style->numElements());
  // The style may have gained or lost elements since the records were made. They are matched to
  // lines by position, so they are dropped and recompute runs before anything reads them.
  if (count != m->m_lineCount) {
    m->m_lineCount = count;
    for (QeDbMlineVertex& v : m->m_vertices) v.elements.clear();
    m->recompute();
  }
  std::vector<QeDbMlineStyleElement> elements;
  for (int i = 0; i < style->numElements(); ++i) elements.push_back(style->elementAt(i));

  const std::uint16_t sf = style->flags();
  const bool closed = (m->m_flags & QeDbMlineFlags::kClosed) != 0;
  bool suppressStart = (m->m_flags & QeDbMlineFlags::kSuppressStartCaps) != 0;
  bool suppressEnd = (m->m_flags & QeDbMlineFlags::kSuppressEndCaps) != 0;
  const bool showJoints = (sf & Flags::kDisplayMiters) != 0;
  bool startSquare = (sf & Flags::kStartSquareCap) != 0;
  bool endSquare = (sf & Flags::kEndSquareCap) != 0;
  const bool startInner = (sf & Flags::kStartInnerArcs) != 0;
  const bool startRound = (sf & Flags::kStartRoundCap) != 0;
  const bool endInner = (sf & Flags::kEndInnerArcs) != 0;
  const bool endRound = (sf & Flags::kEndRoundCap) != 0;
  const int lines = m->m_lineCount;

  MlineDrawing d{m, elements, worldDraw, false, {}, {}};
  d.runs.resize(lines);
  d.ended.assign(static_cast<std::size_t>(lines), false);
  bool noJoints = false;
  if (worldDraw->regenType() == kQeGiForExplode) {
    d.forExplode = true;
    // A bare explosion drops the joints and both caps, leaving just the lines.
    if (m->m_flags & QeDbMlineFlags::kExplodeBare) noJoints = suppressStart = suppressEnd = true;
  } else if ((sf & Flags::kFillOn) && lines >= 2) {
    d.fill(style.get(), closed, suppressStart, suppressEnd, sf);
  } else {
    worldDraw->subEntityTraits().setFillType(2);
  }

  const auto& vs = m->m_vertices;
  if (closed) {
    // A closed multiline has no ends, so its first and last vertices get a joint under the same
    // setting as the inner ones.
    startSquare = endSquare = showJoints;
  } else {
    if (!suppressStart && ((startRound && lines >= 2) || (startInner && lines >= 4)))
      d.capArcs(vs.front(), startRound, startInner, m->m_normal, -vs.front().direction, style->startAngle());
    if (!suppressEnd && ((endRound && lines >= 2) || (endInner && lines >= 4)))
      d.capArcs(vs.back(), endRound, endInner, -m->m_normal, vs.back().direction, kPi - style->endAngle());
  }
  for (std::size_t i = 0; i < vs.size(); ++i) {
    const QeDbMlineVertex& v = vs[i];
    const bool first = i == 0;
    const bool last = i + 1 == vs.size();
    // noJoints guards just the inner vertices; at the two ends the suppress flags do that work,
    // and a bare explosion sets these as well.
    if ((showJoints && !first && !last && !noJoints) || (first && startSquare && !suppressStart) ||
        (last && endSquare && !suppressEnd))
      d.joint(v);
    const std::size_t n = d.usable(v);
    for (std::size_t k = 0; k < n; ++k) d.lineStep(v, k);
  }
  for (std::size_t k = 0; k < d.runs.size(); ++k) {
    if (d.runs[k].empty()) continue;
    // The run still open after the last vertex is led back to the first one to close the outline.
    // A line that is stopped there has an empty run and gets no closing segment.
    if (closed) d.runs[k].push_back(MlineDrawing::linePoint(vs.front(), k));
    d.emit(d.runs[k], k);
  }
  return true;
}
