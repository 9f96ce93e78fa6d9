/*
 * Reads and writes intersection curves and parameter curves, and supplies their B-splines to the
 * definitions that refer to them. IntcurveDef and PCurveDef hold a pointer to a subtype object and
 * add a direction flag of their own. An intersection curve may be stored in full, as a summary of
 * its knots, or as a range only. For a summary, the first call to getBSpline rebuilds the curve
 * from a parameter curve and its surface, and either a B-spline or a cached curve on the surface
 * results. Reversed copies are made on demand, and the stored curve stays as it was read.
 */
#include "modeler/acis/AcisIntCur.h"

#include <cmath>
#include <limits>
#include <tuple>

#include "geometry/QeGeContext.h"
#include "geometry/QeGeCurve3dImpl.h"
#include "geometry/QeGeNurbCurve2d.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "geometry/surfaces/QeGeNurbSurface.h"
#include "geometry/surfaces/QeGeSurfaceCurve2dTo3d.h"
#include "kernel/QeError.h"
#include "modeler/acis/AcisFile.h"
#include "modeler/acis/AcisSplSur.h"
#include "modeler/acis/AcisTopology.h"

namespace ACIS {

namespace {

bool bounded(const Interval& i) { return i.lowFinite && i.highFinite; }
} // namespace

// --- base ---------------------------------------------------------------------------------

Int_cur::Int_cur(File* file) : SUBTYPE_OBJECT(file) {
  // Both places start with a null surface, so a curve that has not been read can already be
  // written and asked for its surfaces.
  m_surface1 = std::make_unique<Null_surfaceDef>(file);
  m_surface2 = std::make_unique<Null_surfaceDef>(file);
  m_disc.setFile(file);
}

// Only streams from version 21500 hold the integer. For older ones the caller's default is kept,
// 21500 for the common curves and 20900 for the helix, and goes out if the curve is later written
// to a newer version.
void Int_cur::readHead(AUXStreamIn& in, int defaultValue) {
  m_leadingInteger = defaultValue;
  if (in.version() >= 21500) in.readInteger(m_leadingInteger);
}

// The order here must mirror writeBase step by step. In a version 400 stream, for example, there
// is no leading integer and no level, but the second range and the discontinuities are present and
// the trailing integer is not.
void Int_cur::readBase(AUXStreamIn& in) {
  readHead(in, 21500);
  // Before version 500 the full B-spline was the only form, which is level 0.
  if (in.version() >= 500) in.readEnum(m_level);
  else m_level.setValue(0);
  // Cleared first, because a null B-spline or an empty summary sets no range below. Without this a
  // second read would keep the range of the curve before it.
  m_range = Interval{false, false, 0, 0};
  if (m_level.value() == 0) {
    if (!m_bspline) m_bspline = std::make_unique<BS3_Curve>();
    m_bspline->read(in);
    in.readDouble(m_fitTolerance);
    if (!m_bspline->isNull()) m_range = Interval{true, true, m_bspline->startParam(), m_bspline->endParam()};
  } else if (m_level.value() == 1) {
    // A summary holds knots but no control points, so only the range is known at this stage. The
    // curve itself is built when getBSpline is first asked for it.
    m_summary.read(in);
    in.readDouble(m_fitTolerance);
    in.readEnum(m_summaryClosure);
    if (m_summary.count() > 0) m_range = Interval{true, true, m_summary.firstKnot(), m_summary.lastKnot()};
  } else {
    // The remaining levels give neither a curve nor knots, so the range has to be in the stream
    // itself.
    in.readInterval(m_range);
    in.readEnum(m_summaryClosure);
  }
  m_surface1 = createSurfaceDef(m_file, in);
  m_surface2 = createSurfaceDef(m_file, in);
  // The first parameter curve lies on the first surface and the second on the second. The rebuild
  // below depends on this pairing.
  m_pcurve1.read(in);
  m_pcurve2.read(in);
  if (in.version() >= 107) in.readInterval(m_secondRange);
  if (in.version() >= 300) m_disc.read(in);
  m_trailingInteger = 0;
  if (in.version() >= 21200) in.readInteger(m_trailingInteger);
}

// The version tested is that of the output, which may differ from the one the curve was read with.
// The level then decides what is written, but only from version 500 on.
void Int_cur::writeBase(AUXStreamOut& out) {
  const int v = out.version();
  if (v >= 21500) out.writeInteger(m_leadingInteger);
  if (v >= 500) {
    out.writeEnum(m_level);
    if (m_level.value() == 0) {
      if (!m_bspline) fail(6, "intersection curve without its B-spline");
      m_bspline->write(out);
      out.writeDouble(m_fitTolerance);
    } else if (m_level.value() == 1) {
      m_summary.write(out);
      out.writeDouble(m_fitTolerance);
      out.writeEnum(m_summaryClosure);
    } else {
      out.writeInterval(m_range);
      out.writeEnum(m_summaryClosure);
    }
  } else {
    // Streams below 500 have no level, so a full B-spline has to be written whatever the level is.
    if (!m_bspline) fail(6, "intersection curve without its B-spline");
    // A summarised curve is rebuilt first. The second null test is needed because
    // rebuildFromSummary also returns true when it produced only a cached curve on the surface,
    // and that cannot be written as a B-spline.
    if (m_level.value() == 1 && m_bspline->isNull() && (!rebuildFromSummary() || m_bspline->isNull()))
      fail(6, "the summarised intersection curve cannot be rebuilt for a version below 500");
    m_bspline->write(out);
    out.writeDouble(m_fitTolerance);
  }
  out.newLine();
  // Loops over the addresses of the two pointers so that a missing surface can be replaced in the
  // member itself. The stream has no way to leave a surface out, hence the null surface.
  for (std::unique_ptr<SurfaceDef>* s : {&m_surface1, &m_surface2}) {
    if (!*s) *s = std::make_unique<Null_surfaceDef>(m_file);
    writeSurfaceDef(**s, out);
    out.newLine();
  }
  m_pcurve1.write(out);
  out.newLine();
  m_pcurve2.write(out);
  out.newLine();
  if (v >= 107) {
    out.writeInterval(m_secondRange);
    out.newLine();
  }
  if (v >= 300) m_disc.write(out);
  if (v >= 21200) out.writeInteger(m_trailingInteger);
}

// Not a plain getter: on a summarised curve the first call does the whole rebuild, and a failed
// rebuild is tried again on the next call. The result belongs to this object, and null covers a
// missing, an empty and an unbuildable curve alike.
const BS3_Curve* Int_cur::getBSpline() {
  if (m_level.value() == 1 && !rebuildFromSummary()) return nullptr;
  return m_bspline && !m_bspline->isNull() ? m_bspline.get() : nullptr;
}

// A missing curve counts as length 0 here, while isClosed fails in the same situation, since
// neither true nor false would be an answer.
double Int_cur::paramLength() {
  const BS3_Curve* b = getBSpline();
  return b ? b->paramLength() : 0.0;
}

bool Int_cur::isClosed() {
  const BS3_Curve* b = getBSpline();
  if (!b) fail(6, "intersection curve without a B-spline");
  return b->isClosed();
}

void Int_cur::getSurfacesAndPCurves(const BS2_Curve*& p1, const SurfaceDef*& s1, const BS2_Curve*& p2,
                                    const SurfaceDef*& s2) const {
  // The parameter curves are members, so these two pointers are not null even when the curves
  // behind them are. Callers have to ask isNull. The surfaces are handed out as they are and may
  // be null.
  p1 = &m_pcurve1;
  s1 = m_surface1.get();
  p2 = &m_pcurve2;
  s2 = m_surface2.get();
}

Exact_int_cur::Exact_int_cur(File* file, const QeGeNurbCurve3d& curve) : Int_cur(file) {
  setFamily(kIntCurFamily);
  setBSpline(std::make_unique<BS3_Curve>(curve));
}

void Int_cur::setBSpline(std::unique_ptr<BS3_Curve> c) {
  // Tested before the move, so a refused call leaves the curve already held in place.
  if (!c) fail(6, "no B-spline given");
  m_bspline = std::move(c);
}

// --- rebuilding a summarised curve ---------------------------------------------------------

namespace {
// Compares neighbouring control points in one coordinate. A single point counts as constant, and
// an empty curve gives false, which lets buildFromIsoLine read control point 0 without a further
// test.
bool constantIn(const QeGeNurbCurve2d& c, bool u) {
  for (int i = 0; i + 1 < c.numControlPoints(); ++i) {
    const QeGePoint2d a = c.controlPointAt(i), b = c.controlPointAt(i + 1);
    if (std::fabs(u ? a.x - b.x : a.y - b.y) > 1e-6) return false;
  }
  return c.numControlPoints() > 0;
}

// x moved by whole periods into [lo, hi]: one floor, no loop, and only for
// a bounded interval longer than the tolerance.
double intoPeriod(double x, const QeGeInterval& i) {
  const double length = i.length();
  if (!(length > 1e-10) || !std::isfinite(x)) return x;
  // In [0, 4] the value 9 becomes 9 - 2 * 4 = 1, and -1 becomes -1 + 4 = 3, because floor(-0.25)
  // is -1. Both bounds count as inside, so 4 stays 4 and does not jump to 0.
  if (x < i.lowerBound() || x > i.upperBound()) x -= std::floor((x - i.lowerBound()) / length) * length;
  return x;
}

// Closed NURBS curve repeated three times over its period.
void unrollClosedCurve(QeGeNurbCurve3d& curve) {
  // Lets a piece that crosses the seam be cut out as one curve. A curve over [0, 4] comes back
  // over [-4, 8], with its own period unchanged in the middle.
  int d = 0;
  bool rational = false, periodic = false;
  QeGeKnotVector k;
  QeGePoint3dArray p;
  QeGeDoubleArray w;
  curve.getDefinitionData(d, rational, periodic, k, p, w);
  const int n = int(p.length()), m = k.length();
  // Too few points or knots for the copies below, so the curve is left as it is.
  if (n < 2 || m < d + 2) return;
  const double T = k[m - 1] - k[0];
  QeGePoint3dArray np;
  QeGeDoubleArray nw;
  // Each copy leaves out its last point, which on a closed curve is the first point of the next
  // copy. One closing point follows after the loop, so n points become 3(n - 1) + 1.
  for (int r = 0; r < 3; ++r)
    for (int i = 0; i < n - 1; ++i) {
      np.append(p[std::size_t(i)]);
      if (rational) nw.append(w[std::size_t(i)]);
    }
  np.append(p[0]);
  if (rational) nw.append(w[0]);
  QeGeKnotVector nk(1e-9);
  // The three loops drop the clamped knots at the joints so that the counts fit. For a cubic with
  // 4 points and knots 0 0 0 0 1 1 1 1 they add 4, 6 and 4 knots: four times -1, three each of 0
  // and 1, four times 2. That makes 14, which is the 10 new points plus degree plus 1.
  for (int i = 0; i < m - d - 1; ++i) nk.append(k[i] - T);
  for (int i = 1; i < m - 1; ++i) nk.append(k[i]);
  for (int i = d + 1; i < m; ++i) nk.append(k[i] + T);
  curve.set(d, nk, np, nw, periodic);
}
// The piece of a NURBS curve after (or before) a parameter inside it.
QeGeNurbCurve3d pieceOf(const QeGeNurbCurve3d& c, double t, bool after) {
  QeGeCurve3d* first = nullptr;
  QeGeCurve3d* second = nullptr;
  static_cast<const QeGeCurve3dImpl*>(c.impl())->getSplitCurves(t, first, second);
  // The split hands over two raw pointers, and both are taken into ownership at once so that the
  // unused half is freed as well, also when the next test fails.
  const std::unique_ptr<QeGeCurve3d> a(first), b(second);
  const QeGeCurve3d* keep = after ? b.get() : a.get();
  if (!keep || !keep->isKindOf(QeGe::kNurbCurve3d)) fail(7, "iso curve trimmed to nothing");
  // Returned by value, so the copy is made before the two halves are destroyed.
  return static_cast<const QeGeNurbCurve3d&>(*keep);
}
} // namespace

// Handles a parameter curve that runs along a line of constant u or constant v. The space curve is
// then an iso curve of the surface, turned and trimmed to fit. False means that the case does not
// apply and another way can be tried, while a piece that lies outside the iso curve is a failure.
bool Int_cur::buildFromIsoLine(const BS2_Curve& pcurve, const QeGeNurbSurface& s) {
  const QeGeNurbCurve2d& P = pcurve.curve();
  // u is tested first, so a parameter curve shrunk to a point is treated as constant in u.
  const bool uConstant = constantIn(P, true);
  if (!uConstant && !constantIn(P, false)) return false;
  QeGeInterval iu, iv;
  s.getEnvelope(iu, iv);
  const QeGePoint2d first = P.controlPointAt(0), last = P.controlPointAt(P.numControlPoints() - 1);
  double c = uConstant ? first.x : first.y;
  const bool closedAcross = uConstant ? s.isClosedInU() : s.isClosedInV();
  // On a closed surface the parameter curve may lie some periods away from the surface's own
  // range, and an iso curve is wanted at a value inside it.
  if (closedAcross) c = intoPeriod(c, uConstant ? iu : iv);
  QeGeNurbCurve3d curve;
  if (uConstant) s.isoCurveAtU(c, curve);
  else s.isoCurveAtV(c, curve);
  if (curve.numControlPoints() == 0) return false;
  // The ends along the line, in running order. p1 below p0 means that the curve runs against the
  // surface's parameter.
  const double p0 = uConstant ? first.y : first.x, p1 = uConstant ? last.y : last.x;
  int d = 0;
  bool rational = false, periodic = false;
  QeGeKnotVector k;
  QeGePoint3dArray pts;
  QeGeDoubleArray w;
  // Points, weights and knots must be turned together, or weights would end up on the wrong
  // points. Reversing also negates the knots: an iso curve over [0, 5] then runs over [-5, 0].
  if (p1 < p0) {
    curve.getDefinitionData(d, rational, periodic, k, pts, w);
    QeGePoint3dArray rp;
    QeGeDoubleArray rw;
    for (std::size_t i = pts.length(); i-- > 0;) rp.append(pts[i]);
    for (std::size_t i = w.length(); i-- > 0;) rw.append(w[i]);
    k.reverse();
    curve.set(d, k, rp, rw, periodic);
  }
  double lo = std::min(p0, p1), hi = std::max(p0, p1);
  const QeGeInterval along = uConstant ? iv : iu;
  const bool closedAlong = uConstant ? s.isClosedInV() : s.isClosedInU();
  // Moves the piece by whole periods into the surface's range. In [0, 4] the piece [-3, -1] has
  // ceil(3 / 4) = 1, so it moves by 4 to [1, 3]. The piece [-1, 1] moves to [3, 5], which still
  // crosses the seam and is dealt with by the unrolling below.
  if (closedAlong && along.length() > 1e-10) {
    const double L = along.length();
    if (lo < along.lowerBound()) {
      // An end that misses the bound only by rounding is put onto it. The shift would otherwise
      // round up and carry the piece a whole period away.
      if (std::fabs(lo - along.lowerBound()) <= 1e-10) {
        lo = along.lowerBound();
      } else {
        const double shift = std::ceil((along.lowerBound() - lo) / L) * L;
        lo += shift;
        hi += shift;
      }
    } else if (hi > along.upperBound()) {
      // The same rule at the upper end, where the shift goes downwards: [5, 7] in [0, 4] becomes
      // [1, 3].
      if (std::fabs(hi - along.upperBound()) <= 1e-10) {
        hi = along.upperBound();
      } else {
        const double shift = std::ceil((hi - along.upperBound()) / L) * L;
        lo -= shift;
        hi -= shift;
      }
    }
  }
  // A reversed curve runs over the negated parameters: its piece lies there.
  if (p1 < p0) std::tie(lo, hi) = std::pair(-hi, -lo);
  QeGeInterval range;
  curve.getInterval(range);
  // A piece such as [3, 5] on a closed curve over [0, 4] sticks out at one end. Unrolled, the
  // curve covers [-4, 8] and contains it.
  if (curve.isClosed() && (range.lowerBound() > lo + 1e-10 || range.upperBound() < hi - 1e-10)) {
    unrollClosedCurve(curve);
    curve.getInterval(range);
  }
  // Equal lengths mean that the whole iso curve is wanted, and no cut is made.
  if (std::fabs(range.length() - (hi - lo)) > 1e-10) {
    if (!(hi > lo) || lo < range.lowerBound() - 1e-10 || hi > range.upperBound() + 1e-10)
      fail(7, "iso curve trimmed to nothing");
    // The knots themselves are cut: an interval set on the curve stays behind
    // when its data is taken, so the B-spline would still start at the old end.
    if (lo > range.lowerBound() + 1e-10) curve = pieceOf(curve, lo, true);
    // Works on the curve whose start may just have been cut, and relies on the split keeping the
    // parameters, so that hi still names the same place.
    if (hi < range.upperBound() - 1e-10) curve = pieceOf(curve, hi, false);
  }
  // Knots onto the summary's range when only an offset separates them.
  curve.getDefinitionData(d, rational, periodic, k, pts, w);
  // A summary over [10, 14] and a curve over [0, 4] have the same length, so the knots are moved
  // by 10 and parameters stored elsewhere for this curve fit again. With different lengths the
  // knots stay, because stretching them would change the parameter speed.
  if (m_summary.count() > 0 && k.length() > 0) {
    const double s0 = m_summary.firstKnot(), s1 = m_summary.lastKnot();
    const double k0 = k[0], k1 = k[k.length() - 1];
    if (std::fabs((s1 - s0) - (k1 - k0)) <= 1e-10 && std::fabs(s0 - k0) > 1e-10) {
      k.setRange(s0, s1);
      curve.set(d, k, pts, w, periodic);
    }
  }
  m_bspline = std::make_unique<BS3_Curve>(curve);
  // rebuildFromSummary recognises a finished curve by a form name other than "nullbs", so the form
  // must be set here or the work would be repeated.
  m_bspline->setForm(curve.isRational() ? "nurbs" : "nubs");
  m_bspline->setKnotTolerance(pcurve.knots().tolerance());
  return true;
}

// For parameter curves that are no iso lines. The curve on the surface is kept as it is and not
// converted to a B-spline, so m_bspline stays empty and createGeCurve picks up the cached curve
// instead.
bool Int_cur::buildCurveOnSurface(const BS2_Curve& pcurve, const QeGeSurface& g) {
  m_cachedCurve = std::make_unique<QeGeSurfaceCurve2dTo3d>(pcurve.curve(), g);
  QeGeInterval i;
  m_cachedCurve->getInterval(i);
  // Accepted only when its interval matches the summary at both ends. An empty summary therefore
  // rejects it.
  if (m_summary.count() > 0 && std::fabs(i.lowerBound() - m_summary.firstKnot()) <= 1e-10 &&
      std::fabs(i.upperBound() - m_summary.lastKnot()) <= 1e-10)
    return true;
  // A rejected curve must not stay behind, since rebuildFromSummary takes any cached curve as a
  // finished result.
  m_cachedCurve.reset();
  return false;
}

// True means that either the B-spline or the cached curve exists, so a caller that needs the
// B-spline has to test it for null too. The first parameter curve is used when it and its surface
// are there, and the second pair is then not tried, even if the first fails.
bool Int_cur::rebuildFromSummary() {
  if (!m_bspline) m_bspline = std::make_unique<BS3_Curve>();
  if (m_bspline->formName() != "nullbs" || m_cachedCurve) return true;
  try {
    QeGeNurbSurface S;
    // Made from a tolerance alone and so without bounds: the surface is asked for its full extent.
    const QeGeInterval any(1e-12);
    if (!m_pcurve1.isNull() && m_surface1) {
      // Knots closer than the read tolerance stay apart.
      const QeGeKnotVector& k = m_pcurve1.knots();
      // Takes a third of the smallest positive gap when that is below the tolerance. With a
      // tolerance of 1e-6 and a gap of 3e-7 the result is 1e-7. Gaps of zero are skipped, so true
      // multiple knots stay multiple.
      double tol = k.tolerance();
      for (int i = 0; i + 1 < k.length(); ++i) {
        const double third = (k[i + 1] - k[i]) / 3;
        if (third > 0 && third < tol) tol = third;
      }
      m_pcurve1.setKnotTolerance(tol);
      if (m_surface1->getNurbSurface(S, any, any) && buildFromIsoLine(m_pcurve1, S)) return true;
      std::unique_ptr<QeGeSurface> g = m_surface1->createGeSurface();
      return g && buildCurveOnSurface(m_pcurve1, *g);
    }
    if (m_pcurve2.isNull() || !m_surface2) return false;
    QeGePoint2d lo, hi;
    if (m_surface2->geType() == kGePlane) {
      // A plane has no extent of its own, so the box around the parameter curve's control points
      // supplies the limits, x for u and y for v.
      if (!m_pcurve2.getControlBox(lo, hi)) return false;
      if (!m_surface2->getNurbSurface(S, QeGeInterval(lo.x, hi.x), QeGeInterval(lo.y, hi.y))) return false;
    } else if (equalsNoCase(m_surface2->name(), "cone")) {
      if (!m_pcurve2.getControlBox(lo, hi)) return false;
      // A cone needs a limit along u only. The return value is not looked at here or in the next
      // branch, because the count of control points below shows whether a surface came back.
      m_surface2->getNurbSurface(S, QeGeInterval(lo.x, hi.x), any);
    } else {
      m_surface2->getNurbSurface(S, any, any);
    }
    if (S.numControlPointsInU() > 0 && buildFromIsoLine(m_pcurve2, S)) return true;
    std::unique_ptr<QeGeSurface> g = m_surface2->createGeSurface();
    return g && buildCurveOnSurface(m_pcurve2, *g);
  } catch (const QeError&) {
    // Failures inside the geometry, including an iso curve trimmed to nothing, end as false. To
    // the callers the curve then simply has no B-spline, and the rest of the record stays usable.
    return false;
  }
}

// --- members with their own rules ---------------------------------------------------------

void Proj_int_cur::read(AUXStreamIn& in) {
  readBase(in);
  m_curve = createCurveDef(m_file, in);
  // The interval must still be read to bring the stream to the logical that follows. Its value is
  // not kept.
  if (in.version() < 21200) {
    Interval dropped;
    in.readInterval(dropped);
  }
  m_surf.setValue(false);
  in.readLogical(m_surf);
}

void Proj_int_cur::write(AUXStreamOut& out) {
  writeBase(out);
  if (!m_curve) m_curve = std::make_unique<Null_curveDef>(m_file);
  writeCurveDef(*m_curve, out);
  if (out.version() < 21200) {
    // The interval that read dropped is made again for older versions: that of the projected curve
    // if both ends are finite, otherwise the range of this curve.
    Interval i = bounded(m_curve->interval()) ? m_curve->interval() : m_range;
    out.writeInterval(i);
  }
  out.writeLogical(m_surf);
}

void Spring_int_cur::read(AUXStreamIn& in) {
  readBase(in);
  // Older streams have a two-way side where newer ones have an enum. True becomes 0 and false
  // becomes 2, so the middle value 1 cannot come from an old stream.
  m_side.setValue(1);
  if (in.version() >= 21200) {
    in.readEnum(m_side);
  } else {
    AUXLogicalSide side;
    in.readLogical(side);
    m_side.setValue(side.value() ? 0 : 2);
  }
}

void Spring_int_cur::write(AUXStreamOut& out) {
  writeBase(out);
  if (out.version() >= 21200) {
    out.writeEnum(m_side);
  } else {
    AUXLogicalSide side(true);
    // Carries the side over by its name and not by its number, since the numbers of the enum and
    // the logical differ.
    side.parse(m_side.name());
    out.writeLogical(side);
  }
}

void Law_int_cur::read(AUXStreamIn& in) {
  readBase(in);
  if (in.version() < 500) {
    in.readDouble(m_start);
    in.readDouble(m_end);
    // Equal ends are widened to the length of the B-spline: with both at 2 and a B-spline over [0,
    // 5] the end becomes 7. This needs the curve, so readBase has to come first.
    if (m_start == m_end) m_end = m_start + paramLength();
  } else {
    m_start = m_range.low;
    m_end = m_range.high;
  }
  m_law.setFile(m_file);
  m_law.read(in);
  int n = 0;
  in.readInteger(n);
  // The count comes from the stream and is passed through boundedCount before it controls how many
  // laws are created.
  n = in.boundedCount(n, 2);
  // Emptied first, so that reading twice does not append to the earlier laws.
  m_laws.clear();
  for (int i = 0; i < n; ++i) {
    m_laws.push_back(std::make_unique<LawDef>(m_file));
    m_laws.back()->read(in);
  }
}

void Law_int_cur::write(AUXStreamOut& out) {
  writeBase(out);
  if (out.version() < 500) {
    out.writeDouble(m_start);
    out.writeDouble(m_end);
  }
  // The law is given its file again before writing, as it is before reading.
  m_law.setFile(m_file);
  m_law.write(out);
  out.writeInteger(int(m_laws.size()));
  for (auto& l : m_laws) l->write(out);
}

void Law_int_cur::setHelix(const Interval& range, std::string lawText) {
  // Level 2 makes writeBase put out only the range and the closure, so no B-spline or summary is
  // needed. The start and end repeat the range, because streams below 500 store them separately.
  m_level.setValue(2);
  m_range = range;
  m_start = range.low;
  m_end = range.high;
  m_summaryClosure.setValue(0);
  m_law.setFile(m_file);
  m_law.setText(std::move(lawText));
  m_laws.clear();
}

Helix_int_cur::Helix_int_cur(File* file) : Int_cur(file) { m_leadingInteger = 20900; }

// Shared by reading and writing. The helix does not go through readBase: surfaces and parameter
// curves follow its own data, and only from version 21200.
template <class W> void Helix_int_cur::fields(W& w) {
  m_helix.fields(w);
  if (w.version() >= 21200) {
    w.vector(m_axisUnit);
    w.newLine();
    surfaceDef(w, m_file, m_surface1);
    w.newLine();
    surfaceDef(w, m_file, m_surface2);
    w.newLine();
    bspline(w, m_pcurve1);
    w.newLine();
    bspline(w, m_pcurve2);
    w.newLine();
  }
}

void Helix_int_cur::read(AUXStreamIn& in) {
  // Everything that fields may leave out for an old version is reset first, so nothing from an
  // earlier read survives.
  m_surface1.reset();
  m_surface2.reset();
  m_bspline = std::make_unique<BS3_Curve>();
  m_range = Interval{false, false, 0, 0};
  m_helix = HelixData();
  m_axisUnit.set(0, 0, 1);
  readHead(in, 20900);
  FieldIn w(in);
  fields(w);
  if (in.version() < 21200) {
    m_surface1 = std::make_unique<Null_surfaceDef>(m_file);
    m_surface2 = std::make_unique<Null_surfaceDef>(m_file);
    // Older streams lack the unit axis, so it is taken from the travel per turn: (0, 0, 5) gives
    // (0, 0, 1). A travel vector of practically zero length is not normalised, as it has no
    // direction.
    m_axisUnit = m_helix.axisPerTurn;
    if (m_axisUnit.length() > QeGeContext::gTol.equalPoint()) m_axisUnit.normalize();
  }
  // Comes last because it needs the finished helix data. The result is not checked: a helix that
  // cannot be sampled is still read, with an empty B-spline.
  sampleHelix();
}

void Helix_int_cur::write(AUXStreamOut& out) {
  // Versions below 20800 get the same shape as a law curve, with the helix expressed as a formula.
  if (out.version() < 20800) {
    std::unique_ptr<SUBTYPE_OBJECT> owned;
    auto* law = new Law_int_cur(m_file);
    // The temporary curve is taken back from the file into a local owner, so it is destroyed on
    // leaving this branch, also when the write fails.
    owned = m_file->releaseSubtype(law);
    law->setHelix(m_helix.range, helixLawText(m_helix.radial0, m_helix.radial90, m_helix.growth, m_helix.axisPerTurn,
                                              m_helix.centre));
    law->write(out);
    return;
  }
  if (out.version() >= 21500) out.writeInteger(m_leadingInteger);
  FieldOut w(out);
  fields(w);
}

bool Helix_int_cur::sampleHelix() {
  // Replaced at the start, so each early return leaves an empty curve and not an outdated one.
  m_bspline = std::make_unique<BS3_Curve>();
  const Interval& range = m_helix.range;
  if (!(m_helix.radial0.length() > 0.0) || !bounded(range)) return false;
  const double lo = range.low, hi = range.high;
  // Dividing by n - 1 below puts the first sample at lo and the last at hi. Half a turn gives n =
  // 10, so the samples lie 20 degrees apart. They serve as control points, which means that the
  // spline meets the helix at both ends and runs close to it in between.
  const int n = m_helix.sections(lo, hi);
  if (n == 0) return false;
  QeGePoint3dArray points;
  for (int i = 0; i < n; ++i)
    points.append(m_helix.carry(m_helix.centre + m_helix.radial0, lo + i * (hi - lo) / (n - 1)));
  m_bspline->set(3, HelixData::cubicKnots(lo, hi, n, 1e-9), points, QeGeDoubleArray(), false);
  m_bspline->setForm("nubs");
  return true;
}

// --- parameter-space curves ---------------------------------------------------------------

const BS2_Curve* Imp_par_cur::pcurve() const {
  const Int_cur* c = m_intcurve.intCur();
  if (!c) return nullptr;
  const BS2_Curve *p1, *p2;
  const SurfaceDef *s1, *s2;
  c->getSurfacesAndPCurves(p1, s1, p2, s2);
  // surface() chooses by the same flag, so the curve returned here and the surface returned there
  // belong together.
  return m_surf.value() ? p1 : p2;
}

const SurfaceDef* Imp_par_cur::surface() const {
  const Int_cur* c = m_intcurve.intCur();
  if (!c) return nullptr;
  const BS2_Curve *p1, *p2;
  const SurfaceDef *s1, *s2;
  c->getSurfacesAndPCurves(p1, s1, p2, s2);
  return m_surf.value() ? s1 : s2;
}

// --- definitions --------------------------------------------------------------------------

IntcurveDef::IntcurveDef(File* file) : CurveDef(file) {}
IntcurveDef::~IntcurveDef() = default;

void IntcurveDef::read(AUXStreamIn& in) {
  in.readLogical(m_reversed);
  if (in.version() < 103) fail(6, "intersection curve below version 103");
  // The reversed copy was made from the earlier subtype, so it must go together with the pointer.
  m_intCur = nullptr;
  m_reversedCurve.reset();
  SUBTYPE_OBJECT* s = readSubtype(m_file, in, kIntCurFamily);
  m_intCur = dynamic_cast<Int_cur*>(s);
  // A subtype of another class is refused here, so after a successful read need() does not fail.
  if (!m_intCur) fail(6, "intersection curve with the subtype \"" + s->typeName(in.version()) + "\"");
  FieldIn w(in);
  baseFields(w);
}

void IntcurveDef::write(AUXStreamOut& out) {
  out.writeLogical(m_reversed);
  if (out.version() < 103) fail(6, "intersection curve below version 103");
  writeSubtype(&need(), out);
  FieldOut w(out);
  baseFields(w);
}

// Can be set once only. Because an existing subtype is not replaced, a reversed copy made from it
// cannot become outdated this way.
void IntcurveDef::setIntCur(Int_cur* c) {
  if (m_intCur) fail(6, "the intersection curve holds a subtype already");
  m_intCur = c;
}

Int_cur& IntcurveDef::need() const {
  if (!m_intCur) fail(6, "intersection curve without its subtype");
  return *m_intCur;
}

// The pointer belongs to the subtype, or to this definition if reversed, so callers must not
// delete it. Null means that no B-spline could be had, which is different from a missing subtype,
// where need() fails.
const QeGeNurbCurve3d* IntcurveDef::nurbCurve() const {
  const BS3_Curve* b = need().getBSpline();
  if (!b) return nullptr;
  if (!m_reversed.value()) return &b->curve();
  if (!m_reversedCurve) {
    // A copy is turned and kept for later calls. The subtype's own curve must keep its direction,
    // since it is the one that gets written.
    auto c = std::make_unique<QeGeNurbCurve3d>(b->curve());
    reverseGeCurve(*c);
    m_reversedCurve = std::move(c);
  }
  return m_reversedCurve.get();
}

QeGePoint3d IntcurveDef::evalPoint(double) const { fail(5, "an intersection curve is not evaluated directly"); }

double IntcurveDef::startParam() const {
  const QeGeNurbCurve3d* c = nurbCurve();
  if (!c) fail(6, "intersection curve without a B-spline");
  // Taken from the knots of the curve in its running direction, so for a reversed definition these
  // are the ends of the reversed copy.
  return c->knots().startParam();
}

double IntcurveDef::endParam() const {
  const QeGeNurbCurve3d* c = nurbCurve();
  if (!c) fail(6, "intersection curve without a B-spline");
  return c->knots().endParam();
}

bool IntcurveDef::isClosed() const { return need().isClosed(); }
// This is the parameter length of the whole B-spline, and 0 if there is none.
double IntcurveDef::period() const { return need().paramLength(); }

double IntcurveDef::paramOf(const QeGePoint3d& p) const {
  const QeGeNurbCurve3d* c = nurbCurve();
  if (!c) fail(6, "intersection curve without a B-spline");
  // A tolerance that scales with the curve: 100 times the default times the
  // diagonal of the control points' box.
  QeGeTolerance tol = QeGeContext::gTol;
  // An empty curve keeps the default tolerance, because the box would still hold its start values
  // of 1e20 and give an absurd diagonal.
  if (c->numControlPoints() > 0) {
    QeGePoint3d lo(1e20, 1e20, 1e20), hi(-1e20, -1e20, -1e20);
    for (int i = 0; i < c->numControlPoints(); ++i) {
      const QeGePoint3d q = c->controlPointAt(i);
      lo.set(std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z));
      hi.set(std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z));
    }
    // With a default of 1e-10 and a diagonal of 50 this gives 5e-7. Only the local copy changes,
    // and the global tolerance stays as it is.
    tol.setEqualPoint(100 * tol.equalPoint() * lo.distanceTo(hi));
  }
  return c->paramOf(p, tol);
}

bool IntcurveDef::getNurbCurve(QeGeNurbCurve3d& out, const QeGeInterval& range) const {
  const QeGeNurbCurve3d* c = nurbCurve();
  if (!c) return false;
  out = *c;
  // The interval is set on the caller's copy, so the cached or shared curve keeps its full range.
  if (range.isBounded()) out.setInterval(range);
  return true;
}

std::unique_ptr<QeGeCurve3d> IntcurveDef::createGeCurve(const QeGeInterval& range) const {
  std::unique_ptr<QeGeCurve3d> out;
  // The order matters: nurbCurve() is what starts the rebuild, and only that can fill the cached
  // curve asked for in the next branch.
  if (const QeGeNurbCurve3d* c = nurbCurve()) {
    out = std::make_unique<QeGeNurbCurve3d>(*c);
  } else if (const QeGeCurve3d* exact = need().cachedCurve()) {
    // Copied because reversing and setting the interval would otherwise change the curve kept in
    // the subtype.
    out.reset(static_cast<QeGeCurve3d*>(exact->copy()));
    if (m_reversed.value()) out->reverseParam();
  }
  if (out && range.isBounded()) out->setInterval(range);
  return out;
}

bool IntcurveDef::getPCurve(QeGeNurbCurve2d& out, bool first) const {
  // Returns false where other methods fail through need(), so a caller can ask without knowing
  // whether a subtype is set. The curve comes out as stored, and m_reversed is not applied to it.
  if (!m_intCur) return false;
  const BS2_Curve *p1, *p2;
  const SurfaceDef *s1, *s2;
  m_intCur->getSurfacesAndPCurves(p1, s1, p2, s2);
  const BS2_Curve* p = first ? p1 : p2;
  const SurfaceDef* s = first ? s1 : s2;
  if (!p || p->isNull() || !s) return false;
  out = p->curve();
  return true;
}

void PCurveDef::read(AUXStreamIn& in) {
  in.readLogical(m_reversed);
  m_parCur = nullptr;
  SUBTYPE_OBJECT* s = readSubtype(m_file, in, kParCurFamily);
  m_parCur = dynamic_cast<Par_cur*>(s);
  if (!m_parCur) fail(6, "parameter curve with the subtype \"" + s->typeName(in.version()) + "\"");
  in.readDouble(offsetU);
  in.readDouble(offsetV);
}

void PCurveDef::write(AUXStreamOut& out) {
  out.writeLogical(m_reversed);
  if (out.version() < 105) fail(6, "parameter curve definition below version 105");
  if (!m_parCur) fail(6, "parameter curve without its subtype");
  writeSubtype(m_parCur, out);
  out.writeDouble(offsetU);
  out.writeDouble(offsetV);
}

bool PCurveDef::getNurbCurve2d(QeGeNurbCurve2d& out) const {
  const BS2_Curve* b = m_parCur ? m_parCur->pcurve() : nullptr;
  if (!b || b->isNull()) return false;
  out = b->curve();
  QeGeDoubleArray weights;
  // Weights are collected before the reversal, which needs them as input to keep a rational curve
  // rational.
  if (b->isRational())
    for (int i = 0; i < b->numControlPoints(); ++i) weights.append(b->weightAt(i));
  if (m_reversed.value()) reverseNurbCurve2d(out, weights);
  if (offsetU != 0.0 || offsetV != 0.0) {
    QeGePoint2dArray points;
    for (int i = 0; i < out.numControlPoints(); ++i)
      points.append(out.controlPointAt(i) + QeGeVector2d(offsetU, offsetV));
    QeGeDoubleArray w;
    // The points in out are already reversed at this stage, so the weights collected earlier have
    // to be turned round to match them.
    if (m_reversed.value())
      for (std::size_t i = weights.length(); i-- > 0;) w.append(weights[i]);
    else
      w = weights;
    // Copied first, because set replaces the data of the very curve the knots come from.
    const QeGeKnotVector knots = out.knots();
    out.set(out.degree(), knots, points, w, false);
  }
  return true;
}

// The keyword comes first and ignores case. It decides the class, which then reads its own fields,
// so writePCurveDef must put out the same pair in the same order.
std::unique_ptr<PCurveDef> createPCurveDef(File* file, AUXStreamIn& in) {
  std::string word;
  in.readIdentifier(word);
  std::unique_ptr<PCurveDef> def;
  if (equalsNoCase(word, "pcurve")) def = std::make_unique<PCurveDef>(file);
  else if (equalsNoCase(word, "null_pcurve")) def = std::make_unique<Null_pcurveDef>(file);
  else fail(6, "unknown parameter curve \"" + word + "\"");
  def->read(in);
  return def;
}

void writePCurveDef(PCurveDef& def, AUXStreamOut& out) {
  out.writeIdentifier(def.name());
  def.write(out);
}

bool PCurve::getNurbCurve2d(QeGeNurbCurve2d& out) const {
  // Kind 0 uses the definition held here. Kinds 1 and -1 take the first parameter curve of the
  // referenced intersection curve, 2 and -2 the second, and the sign makes no difference to the
  // result.
  if (m_kind == 0) return m_def.getNurbCurve2d(out);
  if (m_kind < -2 || m_kind > 2) return false;
  auto* curve = dynamic_cast<Intcurve*>(m_curve.pointer());
  if (!curve) return false;
  return curve->def().getPCurve(out, m_kind == 1 || m_kind == -1);
}

// Weights are passed in separately and may be empty, in which case the curve is set without
// weights. They are matched by index, so they must be in the order the points have before the
// reversal.
void reverseNurbCurve2d(QeGeNurbCurve2d& curve, const QeGeDoubleArray& weightsIn) {
  const int n = curve.numControlPoints();
  if (n == 0) return;
  QeGePoint2dArray points;
  QeGeDoubleArray weights;
  for (int i = n; i-- > 0;) {
    points.append(curve.controlPointAt(i));
    if (std::size_t(i) < weightsIn.length()) weights.append(weightsIn[std::size_t(i)]);
  }
  // Setting the curve again takes its interval from the new knots, which
  // is the old one negated.
  QeGeKnotVector k = curve.knots();
  // Knots from 0 to 5 become knots from -5 to 0, with the spacing mirrored to suit the reversed
  // points.
  k.reverse();
  curve.set(curve.degree(), k, points, weights, false);
}

// --- the subtype table's creators ---------------------------------------------------------

namespace {
// Pairs a keyword with a function that creates the matching object.
struct Row {
  const char* name;
  SUBTYPE_OBJECT* (*make)(File*);
};
// The lambda captures nothing, which is what lets it convert to the plain function pointer in Row.
#define ROW(word, T) {word, [](File* f) -> SUBTYPE_OBJECT* { return new T(f); }}
// Each class is listed under two keywords, so both spellings lead to the same object. Similar
// words can mean different classes: offsetintcur and offintcur are not the same.
const Row kIntCurs[] = {
    ROW("exactcur", Exact_int_cur), ROW("exact_int_cur", Exact_int_cur), ROW("surfintcur", Int_int_cur),
    ROW("int_int_cur", Int_int_cur), ROW("offsetintcur", Offset_int_cur), ROW("offset_int_cur", Offset_int_cur),
    ROW("lawintcur", Law_int_cur), ROW("law_int_cur", Law_int_cur), ROW("bldcur", Blend_int_cur),
    ROW("blend_int_cur", Blend_int_cur), ROW("parcur", Par_int_cur), ROW("par_int_cur", Par_int_cur),
    ROW("offintcur", Off_int_cur), ROW("off_int_cur", Off_int_cur), ROW("perspsil", Persp_silh_int_cur),
    ROW("persp_silh_int_cur", Persp_silh_int_cur), ROW("projcur", Proj_int_cur), ROW("proj_int_cur", Proj_int_cur),
    ROW("surfcur", Surf_int_cur), ROW("surf_int_cur", Surf_int_cur), ROW("Helix_int_cur", Helix_int_cur),
    ROW("helixintcur", Helix_int_cur), ROW("blndsprngcur", Spring_int_cur), ROW("spring_int_cur", Spring_int_cur),
    ROW("subsetintcur", Subset_int_cur), ROW("subset_int_cur", Subset_int_cur),
    ROW("offsurfintcur", Off_surf_int_cur), ROW("off_surf_int_cur", Off_surf_int_cur),
    ROW("parasil", Para_silh_int_cur), ROW("para_silh_int_cur", Para_silh_int_cur)};
const Row kParCurs[] = {ROW("exp_par_cur", Exp_par_cur), ROW("exppc", Exp_par_cur), ROW("imp_par_cur", Imp_par_cur),
                        ROW("imppc", Imp_par_cur), ROW("lawpc", Law_par_cur), ROW("law_par_cur", Law_par_cur)};
#undef ROW

// Compares whole names ignoring case and takes the first match. The table size is deduced, so a
// new row needs no count or end mark. An unknown name gives null, which the caller has to handle.
template <std::size_t N> SUBTYPE_OBJECT* create(const Row (&rows)[N], File* file, const std::string& name) {
  for (const Row& r : rows)
    if (equalsNoCase(name, r.name)) return r.make(file);
  return nullptr;
}
} // namespace

SUBTYPE_OBJECT* createIntCur(File* file, const std::string& name) { return create(kIntCurs, file, name); }
SUBTYPE_OBJECT* createParCur(File* file, const std::string& name) { return create(kParCurs, file, name); }

} // namespace ACIS
