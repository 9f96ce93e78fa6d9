/*
 * Reads, writes and builds the spline surface subtypes. A SplineDef points to a Spl_sur, whose
 * construction data usually comes with a shared base that holds, by m_level, a full B-spline, a
 * knot summary or bare ranges. getApproximation turns this state into one cached B-spline, copying
 * the full one or calling the subtype's makeBSpline, and SplineDef serves surfaces from it. The
 * order of the fields is the file format, so most layouts are written once as a template for both
 * directions, with version tests deciding which fields take part.
 */
#include "modeler/acis/AcisSplSur.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "geometry/QeGeContext.h"
#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "geometry/surfaces/QeGeExternalSurface.h"
#include "geometry/surfaces/QeGeOffsetBlendSurfaces.h"
#include "kernel/QeError.h"
#include "modeler/acis/AcisFile.h"
#include "modeler/acis/AcisIntCur.h"
#include "modeler/acis/AcisNurbs.h"
#include "modeler/acis/AcisSurfaceAdapters.h"

namespace ACIS {

namespace {
constexpr double kPi = 3.14159265358979323846;

// Stands for a range that is not known. The argument is a tolerance, not a bound, so callers test
// isBounded before taking the ends.
QeGeInterval unbounded() { return QeGeInterval(1e-12); }

// Turns a closure value into the property bits the surface's set call takes: 0 gives 1, 1 gives 2,
// and 2 gives 6, which includes the bit of 1. Other values add no bit.
int closureBits(int form) {
  switch (form) {
  case 0: return 1;
  case 1: return 2;
  case 2: return 6;
  default: return 0;
  }
}

// Equal neighbours pass, since repeated knots are normal. The test is written as a negated <= so
// that a NaN knot fails as well.
bool nondecreasing(const QeGeKnotVector& k) {
  for (int i = 1; i < k.length(); ++i)
    if (!(k[i - 1] <= k[i])) return false;
  return true;
}
} // namespace

// --- B-spline surface data ----------------------------------------------------------------

void BS3_Surface::reset() {
  m_surface = QeGeNurbSurface();
  m_form.clear();
  m_rational.clear();
  uClosure.setValue(0);
  vClosure.setValue(0);
  uSingularity.setValue(0);
  vSingularity.setValue(0);
}

// A "nullbs" form ends right after its word and leaves the surface empty. The reset comes first so
// that neither this case nor a failure further down keeps data of an earlier read.
void BS3_Surface::read(AUXStreamIn& in) {
  reset();
  in.readIdentifier(m_form);
  if (equalsNoCase(m_form, "nullbs")) return;
  const bool rational = equalsNoCase(m_form, "nurbs");
  int du = 0, dv = 0;
  in.readInteger(du);
  in.readInteger(dv);
  int pu = 0, pv = 0;
  // A rational surface names the directions it is rational in, and 8 is the property bit for that.
  // The word must be read here, between the degrees and the closures, and an unknown word is
  // refused because the flags could not be set from it.
  if (rational) {
    in.readIdentifier(m_rational);
    if (equalsNoCase(m_rational, "both")) pu = pv = 8;
    else if (equalsNoCase(m_rational, "u")) pu = 8;
    else if (equalsNoCase(m_rational, "v")) pv = 8;
    else fail(6, "rational directions \"" + m_rational + "\"");
  }
  Enum::Base* values[] = {&uClosure, &vClosure, &uSingularity, &vSingularity};
  for (Enum::Base* e : values) {
    // Below version 200 the four values are spelled as words, so they are set by name.
    if (in.version() >= 200) {
      in.readEnum(*e);
    } else {
      std::string name;
      in.readIdentifier(name);
      e->setName(name);
    }
  }
  // The low two bits of the singularity select one of the bits 4 to 7. Closure 1 with singularity
  // 0 gives 2 | 16 = 18, and a rational direction adds 8 to make 26.
  pu |= closureBits(uClosure.value()) | (1 << (4 + (uSingularity.value() & 3)));
  pv |= closureBits(vClosure.value()) | (1 << (4 + (vSingularity.value() & 3)));
  int nu = 0, nv = 0;
  in.readInteger(nu);
  in.readInteger(nv);
  const QeGeKnotVector uk = BS_2_3_Curve::readKnotEntries(in, du, nu);
  const QeGeKnotVector vk = BS_2_3_Curve::readKnotEntries(in, dv, nv);
  // The file does not store the size of the net; it follows from the knots. Ten knots at degree 3
  // leave 10 - 3 - 1 = 6 control points.
  const int cu = uk.length() - du - 1, cv = vk.length() - dv - 1;
  // The net is multiplied out in 64 bits and bounded by the data left.
  const std::size_t perPoint = rational ? 4 : 3;
  const long long total = (long long)cu * cv;
  // The limit counts at least two units of input for a number: with 600 left, a net without
  // weights may have 600 / 6 = 100 points. The test has to stand ahead of the arrays being sized.
  if (total > (long long)(in.left() / (perPoint * 2))) fail(2, "control net larger than the data left");
  QeGePoint3dArray points;
  QeGeDoubleArray weights;
  points.setLogicalLength(std::size_t(total));
  if (rational) weights.setLogicalLength(std::size_t(total));
  for (int v = 0; v < cv; ++v)
    for (int u = 0; u < cu; ++u) {
      // The file runs through u fastest, while the library's net runs through v fastest. With cv =
      // 4, the point u = 2, v = 1 is stored at 2 * 4 + 1 = 9.
      const std::size_t k = std::size_t(u) * std::size_t(cv) + std::size_t(v);
      QeGePoint3d p(0, 0, 0);
      in.readDouble(p.x);
      in.readDouble(p.y);
      in.readDouble(p.z);
      points[k] = p;
      if (rational) {
        double w = 1.0;
        in.readDouble(w);
        // Evaluation divides by the weighted sum, so zero and negative weights are refused. The
        // negated form catches NaN too.
        if (!(w > 0.0)) fail(2, "control point weight not above 0");
        weights[k] = w;
      }
    }
  if (!nondecreasing(uk) || !nondecreasing(vk)) fail(2, "decreasing knots");
  geometryCall([&] { m_surface.set(du, dv, pu, pv, cu, cv, points, weights, uk, vk); }, "a spline surface");
}

void BS3_Surface::write(AUXStreamOut& out) const {
  const int cu = m_surface.numControlPointsInU(), cv = m_surface.numControlPointsInV();
  QeGeDoubleArray weights;
  const bool hasWeights = m_surface.getWeights(weights);
  // An empty surface is written as "nullbs" whatever word it was read with. Otherwise the word
  // from the file is kept, so a rewrite does not change the form, and a surface built in memory
  // gets its word from whether it has weights.
  std::string form = cu == 0 || cv == 0 ? "nullbs"
                     : !m_form.empty() && !equalsNoCase(m_form, "nullbs") ? m_form
                     : hasWeights ? "nurbs" : "nubs";
  if (out.version() < 103) fail(3, "spline surface data below version 103");
  out.writeIdentifier(form);
  if (equalsNoCase(form, "nullbs")) return;
  const bool rational = equalsNoCase(form, "nurbs");
  out.writeInteger(m_surface.degreeInU());
  out.writeInteger(m_surface.degreeInV());
  if (rational) {
    std::string word = m_rational;
    // Without a word from the file the directions come from the surface itself. If neither
    // direction reports itself rational, "both" is written, which is valid because the points then
    // go out with their weights or with 1.0.
    if (word.empty()) {
      const bool ru = m_surface.isRationalInU(), rv = m_surface.isRationalInV();
      word = ru && rv ? "both" : ru ? "u" : rv ? "v" : "both";
    }
    out.writeIdentifier(word);
  }
  const Enum::Base* values[] = {&uClosure, &vClosure, &uSingularity, &vSingularity};
  for (const Enum::Base* e : values) {
    if (out.version() >= 200) out.writeEnum(*e);
    else out.writeIdentifier(e->name());
  }
  QeGeKnotVector uk, vk;
  m_surface.getUKnots(uk);
  m_surface.getVKnots(vk);
  const auto ue = BS_2_3_Curve::knotEntriesForWriting(uk, m_surface.degreeInU());
  const auto ve = BS_2_3_Curve::knotEntriesForWriting(vk, m_surface.degreeInV());
  // The counts are those of the knot entries, not the lengths of the knot vectors. read passes
  // them on to readKnotEntries, so both sides have to agree on that meaning.
  out.writeInteger(int(ue.size()));
  out.writeInteger(int(ve.size()));
  out.newLine();
  BS_2_3_Curve::writeKnotEntries(out, ue);
  BS_2_3_Curve::writeKnotEntries(out, ve);
  QeGePoint3dArray points;
  m_surface.getControlPoints(points);
  for (int v = 0; v < cv; ++v)
    for (int u = 0; u < cu; ++u) {
      // The same change of order as in read: u runs fastest in the file, v in the array.
      const std::size_t k = std::size_t(u) * std::size_t(cv) + std::size_t(v);
      out.writeDouble(points[k].x);
      out.writeDouble(points[k].y);
      out.writeDouble(points[k].z);
      if (rational) out.writeDouble(hasWeights ? weights[k] : 1.0);
      out.newLine();
    }
}

QeGeInterval BS3_Surface::uKnotRange() const {
  QeGeKnotVector k;
  m_surface.getUKnots(k);
  return k.isEmpty() ? unbounded() : QeGeInterval(k[0], k[k.length() - 1]);
}

QeGeInterval BS3_Surface::vKnotRange() const {
  QeGeKnotVector k;
  m_surface.getVKnots(k);
  return k.isEmpty() ? unbounded() : QeGeInterval(k[0], k[k.length() - 1]);
}

void BS3_Surface::setUParamRange(double low, double high) { setParamRange(true, low, high); }
void BS3_Surface::setVParamRange(double low, double high) { setParamRange(false, low, high); }

// Maps the knots of one direction to a new range and leaves the control points alone, so the shape
// stays and the parameters change. Knots 0 0 1 2 2 set to [0, 10] become 0 0 5 10 10. An empty
// surface, or a range that is reversed, of no length or NaN, leaves everything as it was.
void BS3_Surface::setParamRange(bool u, double low, double high) {
  if (!(high > low) || isEmpty()) return;
  int du, dv, pu, pv, nu, nv;
  QeGePoint3dArray points;
  QeGeDoubleArray weights;
  QeGeKnotVector uk(1e-9), vk(1e-9);
  m_surface.getDefinition(du, dv, pu, pv, nu, nv, points, weights, uk, vk);
  (u ? uk : vk).setRange(low, high);
  m_surface.set(du, dv, pu, pv, nu, nv, points, weights, uk, vk);
}

bool BS3_Surface::offsetNurbs(double d) { return !isEmpty() && qeGeOffsetNurbSurfaceByControlNet(m_surface, d); }

// Turns the u direction round by reversing the knots and the rows of the net together; doing one
// without the other would change the shape.
void BS3_Surface::reverseInU() {
  if (isEmpty()) return;
  int du, dv, pu, pv, nu, nv;
  QeGePoint3dArray points;
  QeGeDoubleArray weights;
  QeGeKnotVector uk(1e-9), vk(1e-9);
  m_surface.getDefinition(du, dv, pu, pv, nu, nv, points, weights, uk, vk);
  uk.reverse();
  const bool weighted = weights.length() == points.length();
  // Rows are swapped from the outside in. With nu = 5, rows 0 and 4 and rows 1 and 3 change places
  // and row 2 stays.
  for (int j = 0; j < nv; ++j)
    for (int i = 0; i < nu / 2; ++i) {
      const std::size_t a = std::size_t(j) + std::size_t(nv) * std::size_t(i);
      const std::size_t b = std::size_t(j) + std::size_t(nv) * std::size_t(nu - 1 - i);
      std::swap(points[a], points[b]);
      if (weighted) std::swap(weights[a], weights[b]);
    }
  m_surface.set(du, dv, pu, pv, nu, nv, points, weights, uk, vk);
}

// --- summary ------------------------------------------------------------------------------

void Summary_BS3_Surface::read(AUXStreamIn& in) {
  for (std::vector<double>* list : {&uKnots, &vKnots}) {
    int n = 0;
    in.readInteger(n);
    // The count goes through boundedCount before the list is sized from it.
    list->assign(std::size_t(in.boundedCount(n, 2)), 0.0);
    for (double& d : *list) in.readDouble(d);
  }
}

void Summary_BS3_Surface::write(AUXStreamOut& out) const {
  for (const std::vector<double>* list : {&uKnots, &vKnots}) {
    out.writeInteger(int(list->size()));
    for (double d : *list) out.writeDouble(d);
  }
}

QeGeInterval Summary_BS3_Surface::knotRange(bool u) const {
  const std::vector<double>& k = u ? uKnots : vKnots;
  return k.empty() ? unbounded() : QeGeInterval(k.front(), k.back());
}

// --- base ---------------------------------------------------------------------------------

Spl_sur::Spl_sur(File* file) : SUBTYPE_OBJECT(file) {}

// A data version that came from the file wins over the subtype's default, so reading and writing a
// file does not move it to another version.
void Spl_sur::writeLeadFields(AUXStreamOut& out) {
  if (out.version() >= 21200) out.writeInteger(m_dataVersionRead ? m_dataVersion : defaultDataVersion());
}

// The data version read by the lead hook stays: it is the file's, and
// writing it back keeps the subtype as it was.
void Spl_sur::reset() {
  m_approximation.reset();
  m_geApproximation.reset();
  // This flag must be cleared along with the cache. Left set, it would make getApproximation
  // return null without trying to build the surface from the new data.
  m_geApproximationTried = false;
  m_level.setValue(2);
  m_fitTolerance = 0.0;
  m_summary.clear();
  m_uClosure.setValue(0);
  m_vClosure.setValue(0);
  m_uSingularity.setValue(0);
  m_vSingularity.setValue(0);
  m_uRange = m_vRange = Interval{false, false, 0, 0};
  m_uDisc.clear();
  m_vDisc.clear();
}

// Reads the part the subtypes share. Level 0 holds a whole B-spline, level 1 the knots with the
// tolerance and closures, and another level the ranges and closures alone. The reset at the start
// also clears ranges a subtype has set before, so a subtype that needs them must save them or set
// them again afterwards.
void Spl_sur::readBase(AUXStreamIn& in) {
  reset();
  if (in.version() >= 500) in.readEnum(m_level);
  else m_level.setValue(0);
  if (m_level.value() == 0) {
    m_approximation = std::make_unique<BS3_Surface>();
    m_approximation->read(in);
    if (in.version() >= 103) in.readDouble(m_fitTolerance);
    // Fills the closures, summary and ranges from the surface, so that later code finds them
    // without asking which level was read.
    deriveFromApproximation();
  } else if (m_level.value() == 1) {
    m_summary.read(in);
    in.readDouble(m_fitTolerance);
    in.readEnum(m_uClosure);
    in.readEnum(m_vClosure);
    in.readEnum(m_uSingularity);
    in.readEnum(m_vSingularity);
  } else {
    in.readInterval(m_uRange);
    in.readInterval(m_vRange);
    in.readEnum(m_uClosure);
    in.readEnum(m_vClosure);
    in.readEnum(m_uSingularity);
    in.readEnum(m_vSingularity);
  }
  if (in.version() >= 300) {
    m_uDisc.read(in);
    m_vDisc.read(in);
  }
}

// Mirrors readBase field by field. A change to the order or to a version test here has to be made
// there too, or the fields after it shift.
void Spl_sur::writeBase(AUXStreamOut& out) {
  if (out.version() >= 500) out.writeEnum(m_level);
  else if (m_level.value() != 0) fail(6, "only a full approximation can be written below version 500");
  if (m_level.value() == 0) {
    if (!m_approximation) fail(6, "no approximation to write");
    m_approximation->write(out);
    if (out.version() >= 103) out.writeDouble(m_fitTolerance);
    out.newLine();
  } else if (m_level.value() == 1) {
    m_summary.write(out);
    out.newLine();
    out.writeDouble(m_fitTolerance);
    out.writeEnum(m_uClosure);
    out.writeEnum(m_vClosure);
    out.writeEnum(m_uSingularity);
    out.writeEnum(m_vSingularity);
    out.newLine();
  } else {
    out.writeInterval(m_uRange);
    out.writeInterval(m_vRange);
    out.newLine();
    out.writeEnum(m_uClosure);
    out.writeEnum(m_vClosure);
    out.newLine();
    out.writeEnum(m_uSingularity);
    out.writeEnum(m_vSingularity);
    out.newLine();
  }
  if (out.version() >= 300) {
    m_uDisc.write(out);
    m_vDisc.write(out);
  }
}

void Spl_sur::deriveFromApproximation() {
  const BS3_Surface& a = *m_approximation;
  m_uClosure.setValue(a.uClosure.value());
  m_vClosure.setValue(a.vClosure.value());
  m_uSingularity.setValue(a.uSingularity.value());
  m_vSingularity.setValue(a.vSingularity.value());
  // An empty surface still hands over its closures and singularities, but has no knots or envelope
  // to take, so the summary and the ranges keep their values.
  if (a.isEmpty()) return;
  QeGeKnotVector uk, vk;
  a.surface().getUKnots(uk);
  a.surface().getVKnots(vk);
  m_summary.uKnots.assign(uk.getPtr(), uk.getPtr() + uk.length());
  m_summary.vKnots.assign(vk.getPtr(), vk.getPtr() + vk.length());
  QeGeInterval u, v;
  a.surface().getEnvelope(u, v);
  m_uRange = fromGeInterval(u);
  m_vRange = fromGeInterval(v);
}

const QeGeInterval Spl_sur::uRange() const { return toGeInterval(m_uRange); }
const QeGeInterval Spl_sur::vRange() const { return toGeInterval(m_vRange); }

void Spl_sur::setApproximation(std::unique_ptr<BS3_Surface> s) {
  if (!s) fail(6, "no approximation given");
  m_approximation = std::move(s);
  m_level.setValue(0);
}

// The base can only copy a full surface it already holds. Subtypes override this to build one from
// their own data, and some fall back to this version.
bool Spl_sur::makeBSpline(BS3_Surface& target) const {
  if (!m_approximation) return false;
  target = *m_approximation;
  return true;
}

// Builds the B-spline on the first call and keeps it. The tried flag also remembers a failure, so
// a surface that cannot be built costs one attempt and then gives null. The object returned stays
// owned by this subtype.
const BS3_Surface* Spl_sur::getApproximation() const {
  if (m_geApproximation || m_geApproximationTried) return m_geApproximation.get();
  m_geApproximationTried = true;
  if (m_level.value() == 0 && m_approximation) {
    m_geApproximation = std::make_unique<BS3_Surface>(*m_approximation);
    return m_geApproximation.get();
  }
  auto made = std::make_unique<BS3_Surface>();
  bool ok = false;
  // A QeError raised while building counts as having no approximation and does not reach the
  // caller.
  try {
    ok = makeBSpline(*made) && !made->isEmpty();
  } catch (const QeError&) {
    ok = false;
  }
  if (!ok) return nullptr;
  // At level 1 the file states where the knots lie, while the built surface may start whole
  // periods away. With a summary of [20, 30] and a built range of [0, 10], L is 10, steps is 2 and
  // x comes down to 0, the built start, so the knots are moved to [20, 30]. Ranges of different
  // length, or with the same start, are left alone.
  if (m_level.value() == 1) {
    for (bool u : {true, false}) {
      const QeGeInterval S = m_summary.knotRange(u);
      const QeGeInterval B = u ? made->uKnotRange() : made->vKnotRange();
      if (!S.isBounded() || !B.isBounded()) continue;
      const double L = B.length();
      if (std::fabs(S.length() - L) > 1e-10 || L == 0.0 ||
          std::fabs(S.lowerBound() - B.lowerBound()) <= 1e-10)
        continue;
      double x = S.lowerBound();
      // Whole periods only, and a bounded number of them.
      const double steps = std::floor((x - B.lowerBound()) / L);
      if (!std::isfinite(steps)) continue;
      x -= steps * L;
      // The second comparison catches rounding in the floor. A quotient of 1.9999999999999 gives 1
      // step instead of 2 and leaves x about one L above the built start, which is still a match.
      if (std::fabs(x - B.lowerBound()) <= 1e-10 || std::fabs(x - L - B.lowerBound()) <= 1e-10) {
        if (u) made->setUParamRange(S.lowerBound(), S.upperBound());
        else made->setVParamRange(S.lowerBound(), S.upperBound());
      }
    }
  }
  m_geApproximation = std::move(made);
  return m_geApproximation.get();
}

// Turns the subtype into one with a full B-spline at level 0, which is the level writeBase can
// write for old versions. The change lasts beyond the call; when nothing can be built the object
// stays as it was.
bool Spl_sur::makeFullApproximation() {
  const BS3_Surface* a = getApproximation();
  if (!a) return false;
  m_approximation = std::make_unique<BS3_Surface>(*a);
  m_level.setValue(0);
  return true;
}

// Writes the base followed, from version 201 on, by the knot ranges in u and v. Helix_spl_line
// uses this layout for versions that do not take its own fields.
void Spl_sur::writeAsExactSurface(AUXStreamOut& out) {
  writeBase(out);
  if (out.version() >= 201) {
    const BS3_Surface* a = getApproximation();
    if (!a || a->isEmpty()) fail(6, "no approximation for the exact-surface form");
    Interval u = fromGeInterval(a->uKnotRange()), v = fromGeInterval(a->vKnotRange());
    out.writeInterval(u);
    out.writeInterval(v);
  }
}

// --- members ------------------------------------------------------------------------------

template <class W> void Sweep_spl_sur::fields(W& w) {
  // A reader starts from a clean state, because m_extra is missing from files below 21200 and
  // would otherwise keep the vector of an earlier read.
  if constexpr (W::reading) {
    m_curve1.reset();
    m_curve2.reset();
    m_extra.set(0, 0, 0);
    for (int i = 0; i < 4; ++i) m_params[i] = 0.0;
  }
  w.logical(m_normal1);
  w.newLine();
  curveDef(w, m_file, m_curve1);
  w.newLine();
  curveDef(w, m_file, m_curve2);
  w.newLine();
  w.logical(m_normal2);
  w.newLine();
  w.vector(m_direction);
  w.newLine();
  if (w.version() >= 21200) {
    w.vector(m_extra);
    w.newLine();
  }
  w.position(m_root);
  w.newLine();
  for (QeGeVector3d& v : m_frame) {
    w.vector(v);
    w.newLine();
  }
  // Below 500 the two ends of u are fields of their own. Later versions leave them out, and the
  // reader takes them from the base further down.
  if (w.version() < 500) {
    w.real(m_uStart);
    w.real(m_uEnd);
  }
  for (int i = 0; i < 4; ++i) {
    w.real(m_params[i]);
    if (i == 1) w.newLine();
  }
  if (w.version() >= 202) {
    for (LawDef& l : m_laws) law(w, m_file, l);
  } else if constexpr (W::reading) {
    for (LawDef& l : m_laws) l.setFile(m_file);
    m_laws[0].setVector(0, 0, 0);
    m_laws[1].setNumber(0);
    m_laws[2].setVector(1, 1, 1);
  }
  base(w);
  if constexpr (W::reading) {
    if (w.version() >= 500) {
      // The ends of u come from the best source the level offers: the knots of the full surface,
      // the knots of the summary, or the stored range. This has to follow the base, which fills
      // all three. A sweep whose u has no ends is refused.
      const QeGeInterval u = m_level.value() == 0 && m_approximation ? m_approximation->uKnotRange()
                             : m_level.value() == 1                  ? m_summary.knotRange(true)
                                                                     : uRange();
      if (!u.isBounded()) fail(6, "sweep surface without a bounded u range");
      m_uStart = u.lowerBound();
      m_uEnd = u.upperBound();
    }
  }
}

template <class W> void Sweep_sur::fields(W& w) {
  // Some fields below depend on the version or on m_planar, so a reader sets defaults first.
  // Without this a file below 21500 would leave m_periodic and the frame as an earlier read had
  // them.
  if constexpr (W::reading) {
    for (AUXLogical* l : std::initializer_list<AUXLogical*>{&m_onXY, &m_planar, &m_noZ, &m_scale, &m_noRail,
                                                            &m_xScaling, &m_yScaling})
      l->setValue(true);
    m_periodic.setValue(false);
    for (int& i : m_ints) i = 0;
    for (double& d : m_doubles) d = 0.0;
    m_scaleValue = 0.0;
    for (auto& c : m_curves) c.reset();
    for (Interval& r : m_ranges) r = Interval{false, false, 0, 0};
    m_planePoint.set(0, 0, 0);
    m_framePoint.set(0, 0, 0);
    m_planeVector.set(0, 0, 0);
    for (QeGeVector3d& v : m_frame) v.set(0, 0, 0);
  }
  w.logical(m_onXY);
  w.newLine();
  w.integer(m_ints[0]);
  curveDef(w, m_file, m_curves[0]);
  w.interval(m_ranges[0]);
  w.logical(m_planar);
  w.newLine();
  // The plane is in the file just when the logical before it is true, so m_planar must be known by
  // now in both directions.
  if (m_planar.value()) {
    w.position(m_planePoint);
    w.vector(m_planeVector);
  }
  if (w.version() >= 21500) {
    w.position(m_framePoint);
    for (QeGeVector3d& v : m_frame) w.vector(v);
  }
  w.integer(m_ints[1]);
  w.logical(m_noZ);
  w.newLine();
  curveDef(w, m_file, m_curves[1]);
  w.interval(m_ranges[1]);
  w.real(m_scaleValue);
  w.logical(m_scale);
  w.newLine();
  w.logical(m_noRail);
  curveDef(w, m_file, m_curves[2]);
  w.interval(m_ranges[2]);
  w.integer(m_ints[2]);
  w.integer(m_ints[3]);
  for (double& d : m_doubles) w.real(d);
  if (w.version() >= 21500) w.logical(m_periodic);
  w.logical(m_xScaling);
  w.logical(m_yScaling);
  base(w);
}

// This subtype does not read the shared base. Its record is the counted boundaries, an integer and
// the tolerance, so no stored B-spline comes with it.
void Vbl_spl_sur::read(AUXStreamIn& in) {
  m_boundaries.clear();
  int n = 0;
  in.readInteger(n);
  n = in.boundedCount(n, 2);
  for (int i = 0; i < n; ++i) m_boundaries.push_back(createBdyGeom(m_file, in));
  in.readInteger(m_blendInteger);
  in.readDouble(m_fitTolerance);
}

void Vbl_spl_sur::write(AUXStreamOut& out) {
  out.writeInteger(int(m_boundaries.size()));
  for (auto& b : m_boundaries) writeBdyGeom(*b, out);
  out.writeInteger(m_blendInteger);
  out.writeDouble(m_fitTolerance);
}

void Blend_spl_sur::readBlend(AUXStreamIn& in) {
  reset();
  m_support1 = createBlendSupport(m_file, in);
  m_support2 = createBlendSupport(m_file, in);
  m_curve = createCurveDef(m_file, in);
  in.readDouble(m_distance1);
  in.readDouble(m_distance2);
  // The distances may be signed, and the signs stay in m_distance1 and m_distance2 for writing.
  // The supports get the plain size, which Rb_Blend_spl_sur::makeBSpline later uses as the radius
  // of its ball.
  m_support1->setDistance(std::fabs(m_distance1));
  m_support2->setDistance(std::fabs(m_distance2));
  in.readEnum(m_radiusCount);
  m_radius1.reset();
  m_radius2.reset();
  // The value decides what follows: -1 means no radius and no cross-section, 1 means two radii,
  // and another value means one. writeBlend makes the same tests, and the two must stay in step.
  if (m_radiusCount.value() != -1) m_radius1 = createVarRadius(m_file, in);
  if (m_radiusCount.value() == 1) m_radius2 = createVarRadius(m_file, in);
  m_crossSection.setFile(m_file);
  if (m_radiusCount.value() != -1) m_crossSection.read(in);
  const int v = in.version();
  // Below 500 the ranges and closures are listed here one by one. From 500 on just the legal u
  // range stands here, and the rest comes with the base.
  if (v < 500) {
    in.readInterval(m_uRange);
    in.readInterval(m_legalU);
    in.readInterval(m_vRange);
    in.readInteger(m_uClosed);
    in.readInteger(m_vClosed);
  } else {
    in.readInterval(m_legalU);
  }
  if (v >= 201) {
    in.readInterval(m_legalV);
    in.readInteger(m_third);
    in.readDouble(m_double2);
    in.readDouble(m_double1);
    in.readInteger(m_fourth);
  }
  if (v >= 500) {
    readBase(in);
    // readBase has reset m_uRange and m_vRange, and level 1 does not fill them, so they are taken
    // from the ends of the summary's knots.
    if (m_level.value() == 1) {
      m_uRange = fromGeInterval(m_summary.knotRange(true));
      m_vRange = fromGeInterval(m_summary.knotRange(false));
    }
    // The old integer flags are kept in step with the closures: 1 and 2 both count as closed. A
    // write below 500 puts out these integers.
    m_uClosed = m_uClosure.value() == 1 || m_uClosure.value() == 2 ? 1 : 0;
    m_vClosed = m_vClosure.value() == 1 || m_vClosure.value() == 2 ? 1 : 0;
  }
  // Both defaults are set ahead of the version tests, so a file that lacks these fields does not
  // keep the values of an earlier one.
  m_flag.setValue(false);
  if (v >= 21500) in.readLogical(m_flag);
  for (int& t : m_tail) t = 0;
  if (v >= 21200)
    for (int& t : m_tail) in.readInteger(t);
}

void Blend_spl_sur::writeBlend(AUXStreamOut& out) {
  const int v = out.version();
  // For these versions open ranges are filled before writing. A legal v range with an open end
  // takes m_vRange, or failing that the curve's interval or its start and end parameters; the two
  // u ranges complete each other. The values are stored in the members, so the object keeps them
  // after the write.
  if (v <= 400) {
    if (!m_legalV.lowFinite || !m_legalV.highFinite) {
      if (m_vRange.lowFinite && m_vRange.highFinite) {
        m_legalV = m_vRange;
      } else if (m_curve) {
        const Interval& ci = m_curve->interval();
        m_vRange = ci.lowFinite && ci.highFinite ? ci : Interval{true, true, m_curve->startParam(), m_curve->endParam()};
        m_legalV = m_vRange;
      }
    }
    if (!m_vRange.lowFinite || !m_vRange.highFinite) m_vRange = m_legalV;
    if (!m_uRange.lowFinite || !m_uRange.highFinite) m_uRange = m_legalU;
    else if (!m_legalU.lowFinite || !m_legalU.highFinite) m_legalU = m_uRange;
  }
  // Checked before the first field goes out, because both supports are dereferenced below.
  if (!m_support1 || !m_support2) fail(6, "blend surface without its supports");
  writeBlendSupport(*m_support1, out);
  out.newLine();
  writeBlendSupport(*m_support2, out);
  out.newLine();
  // The reader expects a curve in this place, so a null definition is created for a missing one.
  // The radii below are filled in the same way.
  if (!m_curve) m_curve = std::make_unique<Null_curveDef>(m_file);
  writeCurveDef(*m_curve, out);
  out.writeDouble(m_distance1);
  out.writeDouble(m_distance2);
  out.newLine();
  out.writeEnum(m_radiusCount);
  if (m_radiusCount.value() != -1) {
    if (!m_radius1) m_radius1 = std::make_unique<Var_Radius>(m_file);
    writeVarRadius(*m_radius1, out);
  }
  if (m_radiusCount.value() == 1) {
    if (!m_radius2) m_radius2 = std::make_unique<Var_Radius>(m_file);
    writeVarRadius(*m_radius2, out);
  }
  if (m_radiusCount.value() != -1) m_crossSection.write(out);
  out.newLine();
  if (v < 500) {
    out.writeInterval(m_uRange);
    out.writeInterval(m_legalU);
    out.writeInterval(m_vRange);
    out.writeInteger(m_uClosed);
    out.writeInteger(m_vClosed);
    out.newLine();
  } else {
    out.writeInterval(m_legalU);
  }
  if (v >= 201) {
    out.writeInterval(m_legalV);
    out.newLine();
    out.writeInteger(m_third);
    out.writeDouble(m_double2);
    out.writeDouble(m_double1);
    out.newLine();
    out.writeInteger(m_fourth);
    out.newLine();
  }
  // From 500 on the base stands after the legal ranges and ahead of the flag and the tail, just as
  // readBlend takes them.
  if (v >= 500) writeBase(out);
  if (v >= 21500) out.writeLogical(m_flag);
  if (v >= 21200)
    for (int t : m_tail) out.writeInteger(t);
}

// --- net, loft and skin -------------------------------------------------------------------

template <class W> void NetSkinSection::fields(W& w, File* file) {
  const int v = w.version();
  if constexpr (W::reading) {
    curve.reset();
    surface.reset();
    // Files too old to hold these fields get index 1 and form 211. Form 211 leads to the branch
    // with values and ranges, not to the table.
    index = 1;
    form = 211;
    rows = columns = 0;
    value1 = value2 = rangeLow = rangeHigh = 0.0;
    hasSurface = 0;
  }
  if (v >= 21500) w.integer(index);
  curveDef(w, file, curve);
  if (v >= 21500) {
    surfaceDef(w, file, surface);
    bspline(w, pcurve);
    w.logical(flag);
  }
  if (v >= 21200) {
    // Form 213 is put out as 212 below 21500. The change is made in a local, so the section itself
    // keeps 213 and a later write to a newer version still has it.
    int written = form == 213 && v < 21500 && !W::reading ? 212 : form;
    w.integer(written);
    if constexpr (W::reading) form = written;
    if (form == 212 || form == 213) {
      w.integer(rows);
      w.integer(columns);
      if constexpr (W::reading) {
        // The table holds two numbers for each of rows times (columns + 2) places: 3 rows and 4
        // columns give 2 * 3 * 6 = 36. The size is checked against the data left before the table
        // is allocated.
        const long long n = 2LL * rows * ((long long)columns + 2);
        if (rows < 0 || columns < 0 || n > (long long)w.in().left() / 2)
          fail(2, "section table larger than the data left");
        table.assign(std::size_t(n), 0.0);
      }
      for (double& d : table) w.real(d);
    } else {
      w.real(value1);
      w.real(value2);
      // These two are derived, not stored. A writer takes them from the curve's interval, with -1
      // as the length when an end is open, and a reader drops them. Writing needs curve to be set,
      // since its interval is taken here.
      double length = -1.0, lower = 0.0;
      if constexpr (!W::reading) {
        const Interval& i = curve->interval();
        if (i.lowFinite && i.highFinite) length = i.high - i.low;
        lower = i.low;
      }
      w.real(length);
      w.real(lower);
      w.real(rangeLow);
      w.real(rangeHigh);
      if constexpr (W::reading) {
        const Interval& i = curve->interval();
        // A curve that came without both ends takes the section's own range, so later code can
        // rely on a bounded interval.
        if (!i.lowFinite || !i.highFinite) curve->setInterval(Interval{true, true, rangeLow, rangeHigh});
      }
    }
    // From 21500 on the surface and its curve were already handled further up, so just a logical
    // is left here. Earlier versions have an integer that tells whether the two follow.
    if (v >= 21500) {
      AUXLogicalTF has(hasSurface == 1);
      w.logical(has);
      if constexpr (W::reading) hasSurface = has.value() ? 1 : 0;
    } else {
      w.integer(hasSurface);
      if (hasSurface) {
        surfaceDef(w, file, surface);
        bspline(w, pcurve);
      }
    }
  }
  // After reading, surface is never null, whichever branch ran. A version that holds no surface
  // gets a null definition.
  if constexpr (W::reading)
    if (!surface) surface = std::make_unique<Null_surfaceDef>(file);
}

void NetSkinBaseCurve::clear() {
  m_count = -1;
  m_sections.clear();
  m_bsplines.clear();
  m_curve.reset();
  m_surface.reset();
}

template <class W> void NetSkinBaseCurve::fields(W& w, File* file) {
  const int v = w.version();
  if constexpr (W::reading) clear();
  // From 21200 on the sections are a counted list, followed by a curve and a list of B-splines.
  // Older versions hold one section without a count, so a writer for them puts out the first
  // section alone.
  if (v >= 21200) {
    const int n = countField(w, m_sections.size(), 4);
    if constexpr (W::reading)
      for (int i = 0; i < n; ++i) m_sections.push_back(std::make_unique<NetSkinSection>());
    for (auto& s : m_sections) s->fields(w, file);
    curveDef(w, file, m_curve);
    const int m = countField(w, m_bsplines.size(), 4);
    if constexpr (W::reading)
      for (int i = 0; i < m; ++i) m_bsplines.push_back(std::make_unique<BS3_Curve>());
    for (auto& b : m_bsplines) bspline(w, *b);
    if (v >= 21500) w.integer(m_count);
  } else {
    // The reader has to create the section itself here, as there is no count to create it from.
    if constexpr (W::reading) m_sections.push_back(std::make_unique<NetSkinSection>());
    if (!m_sections.empty()) m_sections.front()->fields(w, file);
  }
  w.newLine();
  if constexpr (W::reading)
    if (!m_curve) m_curve = std::make_unique<Null_curveDef>(file);
}

// Wraps the stream so that the one template serves reading; writeBase does the same for writing.
void NetSkinBaseCurve::readBase(File* file, AUXStreamIn& in) {
  FieldIn w(in);
  fields(w, file);
}

void NetSkinBaseCurve::writeBase(File* file, AUXStreamOut& out) {
  FieldOut w(out);
  fields(w, file);
}

void NetSplineCurveU::read(File* file, AUXStreamIn& in) {
  in.readDouble(m_param);
  readBase(file, in);
}

void NetSplineCurveU::write(File* file, AUXStreamOut& out) {
  out.writeDouble(m_param);
  out.newLine();
  writeBase(file, out);
}

void NetSplineCurveV::read(File* file, AUXStreamIn& in) {
  NetSplineCurveU::read(file, in);
  // The surface is in the file for versions 20800 up to 21199 only. For others a null definition
  // is set, so m_surface is not left empty after reading.
  if (in.version() >= 20800 && in.version() < 21200) m_surface = createSurfaceDef(file, in);
  else m_surface = std::make_unique<Null_surfaceDef>(file);
}

void NetSplineCurveV::write(File* file, AUXStreamOut& out) {
  NetSplineCurveU::write(file, out);
  if (out.version() >= 20800 && out.version() < 21200) {
    if (!m_surface) m_surface = std::make_unique<Null_surfaceDef>(file);
    writeSurfaceDef(*m_surface, out);
  }
}

template <class W> void SkinSurCurve::fields(W& w, File* file) {
  for (double& d : m_values) w.real(d);
  w.real(m_param);
  baseCurve(w, file);
  w.vector(m_direction);
  // The fields from here on come and go with the version: the surface ends at 21200, the law
  // starts at 400 and the parameter curve at 600. Where a version lacks one, the reader sets a
  // null object in its place, so the curve can later be written to a version that has the field.
  if (w.version() < 21200) {
    surfaceDef(w, file, m_surface);
  } else if constexpr (W::reading) {
    m_surface = std::make_unique<Null_surfaceDef>(file);
  }
  w.real(m_weight);
  if (w.version() >= 400) {
    law(w, file, m_law);
  } else if constexpr (W::reading) {
    m_law.setFile(file);
    m_law.setNull();
  }
  if (w.version() >= 600) {
    if constexpr (W::reading) {
      m_pcurveDef = createPCurveDef(file, w.in());
    } else {
      // A curve made in memory may have no parameter curve. The null definition keeps the place in
      // the file filled.
      if (!m_pcurveDef) m_pcurveDef = std::make_unique<Null_pcurveDef>(file);
      writePCurveDef(*m_pcurveDef, w.out());
    }
    w.newLine();
  } else if constexpr (W::reading) {
    m_pcurveDef = std::make_unique<Null_pcurveDef>(file);
  }
}

void SkinSurCurve::read(File* file, AUXStreamIn& in) {
  FieldIn w(in);
  fields(w, file);
}

void SkinSurCurve::write(File* file, AUXStreamOut& out) {
  FieldOut w(out);
  fields(w, file);
}

namespace {
// A counted list of section curves, each read or written with the file.
template <class T> void makeList(std::vector<std::unique_ptr<T>>& list, int n) {
  // The old items go first, so reading twice replaces the list instead of extending it. A count of
  // 0 or less leaves it empty.
  list.clear();
  for (int i = 0; i < n; ++i) list.push_back(std::make_unique<T>());
}

// Section curves have read and write methods of their own, so the stream is taken out of the field
// wrapper and passed on.
template <class W, class T> void curveItem(W& w, File* file, T& c) {
  if constexpr (W::reading) c.read(file, w.in());
  else c.write(file, w.out());
}

// The count matters to a reader only; a writer follows the length of the list. The items must
// exist before the loop, which fills them in place.
template <class W, class T> void curveList(W& w, File* file, std::vector<std::unique_ptr<T>>& list, int n) {
  if constexpr (W::reading) makeList(list, n);
  for (auto& c : list) curveItem(w, file, *c);
}
} // namespace

// The v curves stand ahead of the u curves. Both counts are needed before the grid, which has no
// count of its own: 3 u curves and 4 v curves make 12 cells of two numbers.
template <class W> void Net_spl_sur::fields(W& w) {
  const int nv = countField(w, m_vCurves.size(), 8);
  w.newLine();
  curveList(w, m_file, m_vCurves, nv);
  w.newLine();
  const int nu = countField(w, m_uCurves.size(), 8);
  w.newLine();
  curveList(w, m_file, m_uCurves, nu);
  w.newLine();
  if constexpr (W::reading) {
    const long long cells = (long long)nu * nv;
    // A cell is two numbers of at least two units each, hence the division by 4. The product is
    // formed in 64 bits so that two large counts do not wrap before the test.
    if (cells > (long long)w.in().left() / 4) fail(2, "net grid larger than the data left");
    m_grid.assign(std::size_t(cells), {0.0, 0.0});
  }
  for (std::size_t i = 0; i < m_grid.size(); ++i) {
    // The second number of the pair comes first in the file. Both directions run through these
    // lines, so swapping them would exchange the two values in files already written.
    w.real(m_grid[i].second);
    w.real(m_grid[i].first);
    if (nv > 0 && (i + 1) % std::size_t(nv) == 0) w.newLine();
  }
  if (w.version() >= 21200) {
    if constexpr (W::reading) m_vCurveValues.assign(2 * std::size_t(nv), -1.0);
    for (double& d : m_vCurveValues) w.real(d);
    w.integer(m_gridMode);
    if constexpr (W::reading) m_gridVectors.assign(m_grid.size(), QeGeVector3d(0, 0, 0));
    for (QeGeVector3d& v : m_gridVectors) w.vector(v);
  } else if constexpr (W::reading) {
    // Older files have none of these, yet the lists get their full lengths: two values of -1 for a
    // v curve and a zero vector for a cell. A write from 21200 on loops over the lists and would
    // otherwise put out too few numbers.
    m_vCurveValues.assign(2 * std::size_t(nv), -1.0);
    m_gridMode = 1;
    m_gridVectors.assign(m_grid.size(), QeGeVector3d(0, 0, 0));
  }
  if (w.version() >= 700) {
    w.newLine();
    for (LawDef& l : m_laws) law(w, m_file, l);
  } else if constexpr (W::reading) {
    for (LawDef& l : m_laws) l.setNull();
  }
  base(w);
}

template <class W> void Cl_loft_spl_sur::fields(W& w) {
  if constexpr (W::reading) {
    m_endVector.set(0, 0, 0);
    // Flags 0, 3 and 4 are in files from 21500 on and need a default. Flags 1 and 2 are read for
    // every version, so they are left out here.
    m_flags[0].setValue(false);
    m_flags[3].setValue(false);
    m_flags[4].setValue(false);
    m_mode = 0;
  }
  // The shared base comes first in this subtype, while Loft_spl_sur and Skin_spl_sur have it last.
  base(w);
  if (w.version() >= 21500) w.logical(m_flags[0]);
  if constexpr (W::reading) m_baseCurve.read(m_file, w.in());
  else m_baseCurve.write(m_file, w.out());
  const int n = countField(w, m_sections.size(), 8);
  w.newLine();
  if constexpr (W::reading) {
    makeList(m_sections, n);
    // The parameters run parallel to the sections and share an index below, so the two lists must
    // have the same length.
    m_params.assign(std::size_t(n), 0.0);
  }
  for (std::size_t i = 0; i < m_sections.size(); ++i) {
    curveItem(w, m_file, *m_sections[i]);
    w.real(m_params[i]);
    w.newLine();
  }
  w.logical(m_flags[1]);
  w.newLine();
  w.logical(m_flags[2]);
  w.newLine();
  if (w.version() >= 21500) {
    w.integer(m_mode);
    w.logical(m_flags[3]);
    w.newLine();
    w.logical(m_flags[4]);
    w.newLine();
  }
  w.integer(m_endKind);
  w.newLine();
  // The kind read just before selects the last piece: 1 a curve, 0 a vector. Another value is
  // refused, because the length of what follows would be unknown and the range after it could not
  // be found.
  if (m_endKind == 1) bspline(w, m_endCurve);
  else if (m_endKind == 0) w.vector(m_endVector);
  else fail(6, "closed loft end kind " + std::to_string(m_endKind));
  w.interval(m_range);
}

template <class W> void Loft_spl_sur::fields(W& w) {
  // The same layout occurs twice, first for one list of sections and then for the other. A
  // parameter stands ahead of its section here, whereas the closed loft has it behind.
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<double>& params = pass ? m_params2 : m_params1;
    auto& sections = pass ? m_sections2 : m_sections1;
    const int n = countField(w, sections.size(), 8);
    if constexpr (W::reading) {
      params.assign(std::size_t(n), 0.0);
      makeList(sections, n);
    }
    for (std::size_t i = 0; i < sections.size(); ++i) {
      w.real(params[i]);
      curveItem(w, m_file, *sections[i]);
    }
  }
  w.interval(m_range1);
  w.interval(m_range2);
  for (AUXLogicalTF& f : m_flags) w.logical(f);
  w.integer(m_mode);
  if (w.version() >= 21600) w.integer(m_mode2);
  base(w);
}

template <class W> void Skin_spl_sur::fields(W& w) {
  if (w.version() >= 202) {
    w.logical(m_twoPlusOne);
    w.logical(m_arcLength);
    w.logical(m_perpendicular);
  } else if constexpr (W::reading) {
    // Files below 202 lack these switches, so they are set to false and not left over from an
    // earlier read.
    m_twoPlusOne.setValue(false);
    m_arcLength.setValue(false);
    m_perpendicular.setValue(false);
  }
  const int n = countField(w, m_curves.size(), 8);
  w.newLine();
  curveList(w, m_file, m_curves, n);
  if (w.version() >= 400) {
    const int m = countField(w, m_paths.size(), 2);
    w.newLine();
    // Clearing before the resize leaves null entries, which curveDef then fills one after another.
    if constexpr (W::reading) {
      m_paths.clear();
      m_paths.resize(std::size_t(m));
    }
    for (auto& p : m_paths) {
      curveDef(w, m_file, p);
      w.newLine();
    }
  } else if constexpr (W::reading) {
    m_paths.clear();
  }
  base(w);
}

// --- pipe and helix -----------------------------------------------------------------------

template <class W> void Pipe_spl_sur::fields(W& w) {
  w.real(m_radius);
  w.newLine();
  curveDef(w, m_file, m_spine);
  w.newLine();
  curveDef(w, m_file, m_reference);
  w.newLine();
  w.interval(m_angleRange);
  if (w.version() >= 500) {
    base(w);
  } else {
    // Below 500 there is no shared base, so the reader puts its state together from the pipe's own
    // data: u is the angle range, and v is the spine's interval or, if that is open, its start and
    // end parameters. The reset has to come before the discontinuities are read, since it clears
    // them.
    if constexpr (W::reading) {
      reset();
      m_uRange = m_angleRange;
      const Interval& i = m_spine->interval();
      m_vRange = i.lowFinite && i.highFinite ? i : Interval{true, true, m_spine->startParam(), m_spine->endParam()};
    }
    if (w.version() >= 300) {
      w.newLine();
      object(w, m_uDisc);
      object(w, m_vDisc);
    }
  }
}

template <class W> void Helix_spl_line::fields(W& w) {
  if constexpr (W::reading) {
    m_surface1.reset();
    m_surface2.reset();
    m_helix.growth = 0.0;
  }
  w.interval(m_uRange);
  w.newLine();
  w.interval(m_vRange);
  w.newLine();
  m_helix.fields(w);
  w.vector(m_axisUnit);
  w.newLine();
  surfaceDef(w, m_file, m_surface1);
  surfaceDef(w, m_file, m_surface2);
  bspline(w, m_pcurve1);
  bspline(w, m_pcurve2);
  w.newLine();
  w.vector(m_line);
}

void Helix_spl_line::write(AUXStreamOut& out) {
  if (out.version() >= 21200) {
    writeFields(out);
    return;
  }
  // Versions below 21200 have no place for the helix fields, so the surface is written as a
  // B-spline. If the full form is not there yet it is built first, which leaves the object at
  // level 0.
  if (m_level.value() != 0 && !makeFullApproximation()) fail(6, "helix surface without an approximation");
  writeAsExactSurface(out);
}

// The ruling's points carried along the helix: 20 sections a turn, at
// least 10, cubic in v over the helix angle.
bool Helix_spl_line::makeBSpline(BS3_Surface& target) const {
  const QeGeInterval u = uRange(), v = vRange();
  if (!u.isBounded() || !v.isBounded()) return false;
  const double us = u.lowerBound(), ue = u.upperBound(), vs = v.lowerBound(), ve = v.upperBound();
  const int m = m_helix.sections(vs, ve);
  if (m == 0) return false;
  QeGeVector3d axisUnit = m_helix.axisPerTurn;
  axisUnit.normalize();
  // The direction of the ruling in the helix's frame. The two radial vectors keep their lengths,
  // so with radial0 = (2, 0, 0) an x of 1 moves by 2, while z is measured along a unit axis and is
  // a plain length.
  const QeGeVector3d D = m_helix.radial0 * m_line.x + m_helix.radial90 * m_line.y + axisUnit * m_line.z;
  const QeGePoint3d B0 = m_helix.centre + m_helix.radial0;
  const QeGePoint3d ends[2] = {B0 + D * us, B0 + D * ue};
  QeGePoint3dArray points;
  points.setLogicalLength(std::size_t(2 * m));
  // The sections divide the v range so that both ends are hit: 11 of them over [0, 10] stand at 0,
  // 1, up to 10. The two ends of the ruling form the u direction, and v runs fastest in the array.
  for (int k = 0; k < m; ++k)
    for (int i = 0; i < 2; ++i)
      points[std::size_t(i) * std::size_t(m) + std::size_t(k)] = m_helix.carry(ends[i], vs + k * (ve - vs) / (m - 1));
  QeGeKnotVector uk(1e-10);
  // Two points at degree 1 need 2 + 1 + 1 = 4 knots, so each end is doubled.
  for (double x : {us, us, ue, ue}) uk.append(x);
  target.surface().set(1, 3, 0, 0, 2, m, points, QeGeDoubleArray(), uk, HelixData::cubicKnots(vs, ve, m, 1e-10));
  return !target.isEmpty();
}

// --- offset, taper, cylinder, law ---------------------------------------------------------

void Off_spl_sur::progenitorRanges() {
  if (!m_progenitor) return;
  m_progenitor->getIntervals(m_offsetU, m_offsetV);
  if (m_offsetU.lowFinite && m_offsetU.highFinite && m_offsetV.lowFinite && m_offsetV.highFinite) return;
  QeGeNurbSurface s;
  if (m_progenitor->getNurbSurface(s, unbounded(), unbounded()) && s.numControlPointsInU() > 0) {
    QeGeInterval u, v;
    s.getEnvelope(u, v);
    m_offsetU = fromGeInterval(u);
    m_offsetV = fromGeInterval(v);
  }
}

template <class W> void Off_spl_sur::fields(W& w) {
  surfaceDef(w, m_file, m_progenitor);
  w.real(m_offset);
  if (w.version() < 500) {
    // The file's own ranges stay; only missing ones come from the progenitor.
    if constexpr (!W::reading)
      if (!m_offsetU.lowFinite || !m_offsetU.highFinite || !m_offsetV.lowFinite || !m_offsetV.highFinite)
        progenitorRanges();
    // The loop reads into the array or writes out of it, depending on the direction. Only a reader
    // copies the four numbers back, and marks the ends as finite.
    double d[4] = {m_offsetU.low, m_offsetU.high, m_offsetV.low, m_offsetV.high};
    for (double& x : d) w.real(x);
    if constexpr (W::reading) {
      m_offsetU = Interval{true, true, d[0], d[1]};
      m_offsetV = Interval{true, true, d[2], d[3]};
    }
  }
  w.logical(m_reverse1);
  if (w.version() >= 202) w.logical(m_reverse2);
  if (w.version() >= 21500) w.logical(m_flag1);
  if (w.version() >= 21600) w.logical(m_flag2);
  if (w.version() >= 500) {
    base(w);
    // From 500 on the file no longer carries these ranges, so a reader gets them from the
    // progenitor.
    if constexpr (W::reading) progenitorRanges();
  }
}

// A full surface is simply copied. Otherwise the progenitor's NURBS form is taken and its control
// net moved by m_offset; a QeError on the way gives false.
bool Off_spl_sur::makeBSpline(BS3_Surface& target) const {
  if (m_level.value() == 0) return Spl_sur::makeBSpline(target);
  if (!m_progenitor) return false;
  try {
    const QeGeInterval u = toGeInterval(m_offsetU), v = toGeInterval(m_offsetV);
    if (m_progenitor->getNurbSurface(target.surface(), u, v) && !target.isEmpty()) {
      if (!target.offsetNurbs(m_offset)) return false;
    } else {
      // An elliptical cylinder runs along u without end: the summary bounds it.
      const QeGeInterval along = m_summary.knotRange(true);
      // The summary's knots are present at level 1 and have to be bounded, as they supply the
      // missing ends of u.
      if (m_progenitor->geType() != kGeEllipCylinder || m_level.value() != 1 || !along.isBounded()) return false;
      target.reset();
      if (!m_progenitor->getNurbSurface(target.surface(), along, QeGeInterval(-kPi, kPi)) || target.isEmpty() ||
          !target.offsetNurbs(m_offset))
        return false;
      // The rows are turned round before the range is set. Whatever knots the reversal leaves, the
      // next call puts u back on the summary's range.
      if (m_reverse1.value()) target.reverseInU();
      target.setUParamRange(along.lowerBound(), along.upperBound());
    }
    // Known ranges are imposed on the knots, so the offset uses the same parameters as its
    // progenitor. With an open range it goes the other way: the envelope of the built surface
    // becomes m_offsetU and m_offsetV, which a const method can store here and which the next
    // write below 500 will use.
    if (u.isBounded() && v.isBounded()) {
      target.setUParamRange(u.lowerBound(), u.upperBound());
      target.setVParamRange(v.lowerBound(), v.upperBound());
    } else {
      QeGeInterval madeU, madeV;
      target.surface().getEnvelope(madeU, madeV);
      m_offsetU = fromGeInterval(madeU);
      m_offsetV = fromGeInterval(madeV);
    }
    return true;
  } catch (const QeError&) {
    return false;
  }
}

template <class W> void Taper_spl_sur::taperFields(W& w) {
  const int v = w.version();
  if constexpr (W::reading) {
    m_draftDirection.set(0, 0, 0);
    // The factors are read below only for versions under 300. If nothing else sets them, -1 and 0
    // give railSurface f1 = 0 and f2 = -1, so a point of the edge moves by v times the face
    // normal, and the draft direction plays no part.
    m_factorA = -1.0;
    m_factorB = 0.0;
    m_value = 0.0;
    // The versions below 500 do not read the base, so the reset it would have done is made here.
    // It must precede the ranges read below.
    reset();
  }
  surfaceDef(w, m_file, m_surface);
  curveDef(w, m_file, m_edgeCurve);
  if (v < 300) {
    w.vector(m_draftDirection);
    w.real(m_factorA);
    w.real(m_factorB);
  }
  if (v >= 500) {
    bspline(w, m_pcurve);
    w.real(m_value);
    base(w);
    if constexpr (W::reading) {
      // Level 1 leaves the ranges open after the base, and railSurface needs them bounded, so they
      // come from the summary.
      if (m_level.value() == 1) {
        m_uRange = fromGeInterval(m_summary.knotRange(true));
        m_vRange = fromGeInterval(m_summary.knotRange(false));
      }
    }
  } else {
    w.interval(m_uRange);
    w.interval(m_vRange);
    // Below 500 the closure in u is a plain integer and v has none, so the value passes through a
    // local in both directions.
    int closure = m_uClosure.value();
    w.integer(closure);
    if constexpr (W::reading) m_uClosure.setValue(closure);
    if (v >= 300) {
      object(w, m_uDisc);
      object(w, m_vDisc);
    }
  }
}

// Two rails off the edge curve, along the face's normals (and the draft
// direction), joined by straight lines: a surface standing on the face.
bool Taper_spl_sur::railSurface(BS3_Surface& target) const {
  const QeGeInterval u = uRange(), v = vRange();
  // The rails are sampled over u and placed at the two ends of v, so both ranges need ends and u
  // must have a length.
  if (!m_surface || !m_edgeCurve || !u.isBounded() || !v.isBounded() || !(u.length() > 0.0)) return false;
  std::unique_ptr<QeGeCurve3d> edge = m_edgeCurve->createGeCurve(QeGeInterval(1e-12));
  if (!edge) return false;
  QeGePoint3dArray samples;
  QeGeDoubleArray params;
  edge->appendSamplePoints(u.lowerBound(), u.upperBound(), 0.0, samples, params);
  if (samples.length() < 2) return false;
  QeGeNurbSurface face;
  if (!m_surface->getNurbSurface(face, QeGeInterval(1e-12), QeGeInterval(1e-12))) return false;
  double f1 = m_factorB, f2 = m_factorA;
  // With a B factor that is not near zero both numbers are divided by it: A = 0.8 and B = 0.5 give
  // f1 = 2 and f2 = 1.6, so a step of 1 in v moves by 2 draft directions less 1.6 normals. The
  // threshold keeps the division away from zero.
  if (std::fabs(m_factorB) > 1e-10) f1 = 1.0 / m_factorB, f2 = m_factorA / m_factorB;
  std::vector<QeGeVector3d> normals;
  normals.reserve(samples.length());
  for (const QeGePoint3d& p : samples) {
    QeGeVector3dArray d;
    QeGeVector3d n;
    // The edge sample is projected onto the face and the normal taken there. A point where the
    // face has no normal ends the attempt, since the rail could not be placed.
    face.evalPoint(face.paramOf(p), 1, d, n);
    if (n.isZeroLength()) return false;
    normals.push_back(n / n.length());
  }
  QeGeNurbCurve3d rails[2];
  const double at[2] = {v.lowerBound(), v.upperBound()};
  // One rail is made for each end of v, scaled by the value of v there. At v = 0 the offset
  // vanishes, so that rail passes through the samples of the edge itself.
  for (int k = 0; k < 2; ++k) {
    QeGePoint3dArray points;
    for (std::size_t j = 0; j < samples.length(); ++j)
      points.append(samples[j] + (m_draftDirection * f1 - normals[j] * f2) * at[k]);
    rails[k].setFitData(points, QeGeVector3d(0, 0, 0), QeGeVector3d(0, 0, 0));
  }
  int degree = 0, other = 0;
  bool rational = false, periodic = false;
  QeGeKnotVector knots, unused;
  QeGePoint3dArray p0, p1;
  QeGeDoubleArray w;
  rails[0].getDefinitionData(degree, rational, periodic, knots, p0, w);
  rails[1].getDefinitionData(other, rational, periodic, unused, p1, w);
  // The surface uses the knots of the first rail for both, so the rails must agree in their number
  // of control points.
  if (p0.length() < 2 || p0.length() != p1.length() || knots.length() == 0) return false;
  QeGePoint3dArray net;
  // The points of the two rails alternate, because v runs fastest in the net and has two points:
  // first rail 0, first rail 1, second rail 0 and so on.
  for (std::size_t j = 0; j < p0.length(); ++j) {
    net.append(p0[j]);
    net.append(p1[j]);
  }
  knots.setRange(u.lowerBound(), u.upperBound());
  const double k[] = {at[0], at[0], at[1], at[1]};
  // The 17 is closureBits(0) | 1 << 4, the bits BS3_Surface::read forms for closure 0 and
  // singularity 0. The v knots double the two ends, as a straight line between the rails needs.
  target.surface().set(degree, 1, 17, 17, int(p0.length()), 2, net, QeGeDoubleArray(), knots,
                       QeGeKnotVector(4, k, 1e-9), QeGeContext::gTol);
  return !target.isEmpty();
}

bool Taper_spl_sur::makeBSpline(BS3_Surface& target) const {
  try {
    return railSurface(target);
  } catch (const QeError&) {
    return false;
  }
}

template <class W> void Cyl_sur::fields(W& w) {
  if constexpr (W::reading) reset();
  w.newLine();
  curveDef(w, m_file, m_curve1);
  w.newLine();
  QeGeVector3d direction(0, 0, 1);
  QeGePoint3d point(0, 0, 0);
  // The file holds the second curve as a direction and a point. For a straight, the difference of
  // its points at 1 and 0 gives the direction with its length, so a reader that builds the line
  // from the two gets the same parameters again.
  if constexpr (!W::reading) {
    if (auto* line = dynamic_cast<StraightDef*>(m_curve2.get())) {
      direction = line->evalPoint(1.0) - line->evalPoint(0.0);
      point = line->root();
    }
  }
  w.vector(direction);
  w.position(point);
  if constexpr (W::reading) {
    auto line = std::make_unique<StraightDef>(m_file);
    line->set(point, direction);
    m_curve2 = std::move(line);
  }
  base(w);
}

void Cyl_sur::write(AUXStreamOut& out) {
  // Versions below 20800 get the layout of the sum surface this class is based on, with the
  // straight written as an ordinary second curve.
  if (out.version() < 20800) {
    Sum_spl_sur::writeFields(out);
    return;
  }
  FieldOut w(out);
  fields(w);
}

template <class W> void Law_spl_sur::fields(W& w) {
  const int v = w.version();
  // Only versions 400 to 499 store the four ends as plain numbers ahead of the law.
  if (v >= 400 && v < 500) {
    double d[4] = {m_uRange.low, m_uRange.high, m_vRange.low, m_vRange.high};
    for (double& x : d) w.real(x);
    w.newLine();
    if constexpr (W::reading) {
      m_uRange = Interval{true, true, d[0], d[1]};
      m_vRange = Interval{true, true, d[2], d[3]};
    }
  }
  law(w, m_file, m_law);
  const int n = countField(w, m_subLaws.size(), 2);
  if constexpr (W::reading) {
    m_subLaws.clear();
    // The laws are created before the loop below, which fills them when reading and writes them
    // otherwise.
    for (int i = 0; i < n; ++i) m_subLaws.push_back(std::make_unique<LawDef>(m_file));
  }
  for (auto& l : m_subLaws) law(w, m_file, *l);
  if constexpr (W::reading) {
    // Below 500 the ranges were read before; the base must not lose them.
    const Interval u = m_uRange, vr = m_vRange;
    base(w);
    if (v < 500) {
      m_uRange = u;
      m_vRange = vr;
    }
  } else {
    base(w);
  }
}

// --- B-spline forms built from the subtype's own data -------------------------------------

namespace {
// The curve as NURBS over [lo, hi] where given, reversed when the range asked
// is exactly its own negated.
bool profileNurbs(const CurveDef* def, const QeGeInterval& range, ABc_NURBSCurve& out, bool& isLinear) {
  isLinear = false;
  if (!def) return false;
  // An open end falls back to 0 or to a full turn. These two values are used for the ellipse; the
  // other kinds of curve look at their own range.
  const double a = range.isBoundedBelow() ? range.lowerBound() : 0.0;
  const double b = range.isBoundedAbove() ? range.upperBound() : 2 * kPi;
  if (auto* e = dynamic_cast<const EllipseDef*>(def)) {
    out = ABc_NURBSEllipse(e->ellipse(), a, b, 1, a, b, 1);
    return out.numPoints() > 0;
  }
  if (auto* s = dynamic_cast<const StraightDef*>(def)) {
    // Set before the range is checked, so a straight without bounds returns false and still
    // reports itself as linear. Sum_spl_sur::makeBSpline depends on this to extrude the other
    // curve along it.
    isLinear = true;
    const Interval& own = s->interval();
    // The line's own ends win over the range asked for. With neither bounded there is no segment
    // to build.
    if (own.lowFinite && own.highFinite)
      out = ABc_NURBSCurve(s->evalPoint(own.low), s->evalPoint(own.high), true, own.low, own.high);
    else if (range.isBounded())
      out = ABc_NURBSCurve(s->evalPoint(range.lowerBound()), s->evalPoint(range.upperBound()), true,
                           range.lowerBound(), range.upperBound());
    else
      return false;
    return true;
  }
  const QeGeNurbCurve3d* nurb = def->nurbCurve();
  if (!nurb || nurb->numControlPoints() == 0) return false;
  out = ABc_NURBSCurve(*nurb);
  // A degree-1 curve with a kink is no line: only a straight one may be
  // carried between its ends.
  isLinear = out.isStraightLine(QeGeContext::gTol.equalPoint());
  double s = out.startParam(), e = out.endParam();
  const double s0 = s, e0 = e;
  if (range.isBoundedBelow()) s = range.lowerBound();
  if (range.isBoundedAbove()) e = range.upperBound();
  // A curve over [2, 5] asked for over [-5, -2] is the same curve run backwards, so it is reversed
  // and its knots mapped to the new range. The last condition keeps a range such as [-3, 3], which
  // equals its own negation, from being reversed. The comparison is exact, so a range that is
  // merely close is left alone.
  if (s == -e0 && e == -s0 && !(s == s0 && e == e0)) {
    out.reverse();
    out.knots().remapKnots(s, e);
  }
  return true;
}
} // namespace

bool Rot_spl_sur::makeBSpline(BS3_Surface& target) const {
  ABc_NURBSCurve c;
  bool linear = false;
  const QeGeInterval u = uRange(), v = vRange();
  if (!profileNurbs(m_profile.get(), u, c, linear)) return false;
  // The profile is revolved between its own ends unless u is bounded, and an end of v that is open
  // becomes 0 or a full turn. Here u runs along the profile and v is the angle.
  double s = c.startParam(), e = c.endParam();
  if (u.isBoundedBelow()) s = u.lowerBound();
  if (u.isBoundedAbove()) e = u.upperBound();
  const double t0 = v.isBoundedBelow() ? v.lowerBound() : 0.0;
  const double t1 = v.isBoundedAbove() ? v.upperBound() : 2 * kPi;
  const ABc_NURBSSurface surface = ABc_NURBSSurface::revolution(m_root, m_axis, c, s, e, t0, t1);
  if (surface.numU() == 0) return false;
  surface.toGeSurface(target.surface());
  return !target.isEmpty();
}

// Builds the blend as the path of a ball rolling on both supports along the curve. If the builder
// declines or raises a QeError, the stored full surface is used, and without one the result is
// false.
bool Rb_Blend_spl_sur::makeBSpline(BS3_Surface& target) const {
  if (!m_curve || !m_support1 || !m_support2) return false;
  try {
    std::unique_ptr<QeGeCurve3d> spine = m_curve->createGeCurve(QeGeInterval(1e-12));
    if (!spine) return false;
    // An ellipse as spine has to be cut to the part the blend covers. The legal v range is used
    // when both its ends are finite, otherwise m_vRange, with 0 and a full turn in place of open
    // ends.
    if (dynamic_cast<const EllipseDef*>(m_curve.get())) {
      const Interval& r = m_legalV.lowFinite && m_legalV.highFinite ? m_legalV : m_vRange;
      QeGeInterval range(r.lowFinite ? r.low : 0.0, r.highFinite ? r.high : 2 * kPi);
      range.setTolerance(1e-12);
      spine->setInterval(range);
    }
    // The builder asks the supports only to project points.
    blendSupportExternalImpl first, second;
    first.set(m_support1.get(), 0, false);
    second.set(m_support2.get(), 0, false);
    const QeGeExternalBoundedSurface s1(static_cast<QeIGeExtSurface*>(&first), 0, true);
    const QeGeExternalBoundedSurface s2(static_cast<QeIGeExtSurface*>(&second), 0, true);
    // The radius is the distance held by the first support, which readBlend set to the size of
    // m_distance1.
    if (qeGeRollingBallBlendSurface(target.surface(), *spine, s1, s2, m_support1->distance(), false)) return true;
  } catch (const QeError&) {
  }
  return Spl_sur::makeBSpline(target);
}

// Gives an external surface that goes through the adapter back to this subtype.
// SplineDef::createGeSurface asks for it first and turns to the approximation only when a subtype
// returns none. The const_cast is there because the adapter takes a pointer that is not const.
std::unique_ptr<QeGeSurface> Rot_spl_sur::makeGeSurface() const {
  spl_sur_ExternalImpl adapter;
  adapter.set(const_cast<Rot_spl_sur*>(this), 0, false);
  return std::make_unique<QeGeExternalBoundedSurface>(static_cast<QeIGeExtSurface*>(&adapter), 0, true);
}

// Takes over the B-spline of the surface underneath, uncut, so its knots may reach beyond the
// ranges of this subtype. A surface that is no spline, or has no approximation, gives false.
bool Sub_spl_sur::makeBSpline(BS3_Surface& target) const {
  auto* spline = dynamic_cast<const SplineDef*>(m_surface.get());
  const Spl_sur* under = spline ? spline->splSur() : nullptr;
  const BS3_Surface* a = under ? under->getApproximation() : nullptr;
  if (!a || a->isEmpty()) return false;
  target.surface() = a->surface();
  return true;
}

bool Sum_spl_sur::makeBSpline(BS3_Surface& target) const {
  ABc_NURBSCurve c1, c2;
  bool lin1 = false, lin2 = false;
  const QeGeInterval u = uRange(), v = vRange();
  // A StraightDef does not count as a NURBS curve here even when one was built for it; it is
  // reported by lin1 instead. Two straights therefore leave both flags false and give no surface.
  const bool has1 = profileNurbs(m_curve1.get(), u, c1, lin1) && !dynamic_cast<const StraightDef*>(m_curve1.get());
  const bool has2 = profileNurbs(m_curve2.get(), v, c2, lin2) && !dynamic_cast<const StraightDef*>(m_curve2.get());
  if (!has1 && !has2) return false;
  ABc_NURBSSurface s;
  // The linear curve's offsets from the origin at the ends of its range: a
  // straight over the surface's range, a NURBS curve (evaluated as its
  // copy: an intersection curve has no evaluator of its own) over its own,
  // cut to the surface's where that is bounded.
  auto ends = [this](const CurveDef* def, bool nurbs, const ABc_NURBSCurve& c, const QeGeInterval& range,
                     double& lo, double& hi, QeGeVector3d& d0, QeGeVector3d& d1) {
    if (!nurbs && !range.isBounded()) return false;
    lo = range.isBoundedBelow() ? range.lowerBound() : c.startParam();
    hi = range.isBoundedAbove() ? range.upperBound() : c.endParam();
    QeGePoint3d p0, p1;
    if (!nurbs) {
      p0 = def->evalPoint(lo);
      p1 = def->evalPoint(hi);
    } else if (!c.evalPoint(lo, p0) || !c.evalPoint(hi, p1)) {
      return false;
    }
    // The sum surface is first curve plus second curve minus the origin, so the origin is taken
    // off the linear one. An end at (4, 0, 0) with the origin at (1, 0, 0) gives an offset of (3,
    // 0, 0).
    d0 = p0 - m_origin;
    d1 = p1 - m_origin;
    return true;
  };
  double lo = 0.0, hi = 0.0;
  QeGeVector3d d0, d1;
  // A linear first curve is tried before a linear second one, and the general sum comes last. The
  // linear cases need just the two offsets and extrude the other curve between them.
  if (lin1 && has2) {
    if (!ends(m_curve1.get(), has1, c1, u, lo, hi, d0, d1)) return false;
    s = ABc_NURBSSurface::extrudedInU(d0, d1, lo, hi, c2);
  } else if (lin2 && has1) {
    if (!ends(m_curve2.get(), has2, c2, v, lo, hi, d0, d1)) return false;
    s = ABc_NURBSSurface::extrudedInV(c1, d0, d1, lo, hi);
  } else if (has1 && has2) {
    s = ABc_NURBSSurface::sum(c1, c2, m_origin);
  } else {
    return false;
  }
  if (s.numU() == 0) return false;
  s.toGeSurface(target.surface());
  return !target.isEmpty();
}

namespace {
// The NURBS curve a definition holds; none for one that holds none (a
// straight line says so by failing).
const QeGeNurbCurve3d* heldNurbs(const CurveDef* def) {
  try {
    return def ? def->nurbCurve() : nullptr;
  } catch (const ABException&) {
    return nullptr;
  }
}

// A point moved along a direction onto the plane through B that bisects
// the angle A B C; false for a zero direction or one along the plane.
bool ontoBisectingPlane(const QeGePoint3d& A, const QeGePoint3d& B, const QeGePoint3d& C, const QeGeVector3d& along,
                        QeGePoint3d& p) {
  // With A = (-1, 0, 0), B at the origin and C = (0, 1, 0) the plane holds the diagonal (-1, 1,
  // 0), as in a mitred corner. A point (-1, 0.5, 0) carried along (1, 0, 0) lands at (-0.5, 0.5,
  // 0).
  QeGeVector3d d1 = A - B, d2 = C - B;
  const double l1 = d1.length(), l2 = d2.length();
  if (l1 <= 1e-12 || l2 <= 1e-12) return false;
  d1 /= l1;
  d2 /= l2;
  QeGeVector3d normal = d1 + d2;
  // Straight on: the plane square to the spine; else the one holding the bisector.
  if (normal.length() <= 1e-12) normal = d1;
  else normal = d2.crossProduct(d1).crossProduct(normal / normal.length());
  const double along_n = along.dotProduct(normal);
  // The limit grows with both lengths, so it tests the angle and not the scale. A spine that
  // doubles back on itself gives a zero normal and is refused here too.
  if (along.length() <= 1e-12 || std::fabs(along_n) <= 1e-12 * along.length() * normal.length()) return false;
  p += along * ((B - p).dotProduct(normal) / along_n);
  return true;
}
} // namespace

// The circle of the pipe at parameter t, centred on the spine. Its zero angle points to the
// reference curve's point at the same t, so the two curves must share their parameters. Null is
// returned where no circle can be placed.
std::unique_ptr<ABc_NURBSCurve> Pipe_spl_sur::crossSection(const ABc_NURBSCurve& S, double t) const {
  const QeGeNurbCurve3d* reference = heldNurbs(m_reference.get());
  if (!reference) return nullptr;
  const QeGePoint3d P = reference->evalPoint(t);
  QeGePoint3d C;
  if (!S.evalPoint(t, C)) return nullptr;
  QeGeVector3d T = S.unitTangent(t);
  // A negative radius turns the normal round, so the angle runs the other way. The size of the
  // circle uses the absolute value.
  if (m_radius < 0) T = -T;
  const QeGeVector3d toP = P - C;
  // Three cases leave no zero direction: the spine has no tangent, the reference point lies on the
  // spine, or it lies straight along the tangent.
  if (T.length() == 0.0 || toP.length() <= 1e-12 || toP.crossProduct(T).length() <= 1e-12 * toP.length()) return nullptr;
  const double a0 = m_angleRange.lowFinite ? m_angleRange.low : -kPi;
  const double a1 = m_angleRange.highFinite ? m_angleRange.high : kPi;
  // The reference direction square to the normal, as the circle needs.
  QeGeVector3d ref = toP - T * toP.dotProduct(T);
  ref /= ref.length();
  const double r = std::fabs(m_radius);
  const QeGeEllipArc3d circle(C, ref, T.crossProduct(ref), r, r, 0.0, 2 * kPi);
  return std::make_unique<ABc_NURBSEllipse>(circle, a0, a1, 1, 0.0, 0.0, 1);
}

// Builds the pipe span by span. A circle is placed at each break of the spine, and the rows of
// control points between two circles follow the spine's own control polygon, so the surface takes
// over the spine's knots and degree in v.
bool Pipe_spl_sur::makeBSpline(BS3_Surface& target) const {
  const QeGeNurbCurve3d* spine = heldNurbs(m_spine.get());
  if (!spine || !heldNurbs(m_reference.get()) || m_radius == 0.0) return false;
  ABc_NURBSCurve S(*spine);
  const int order = S.order(), degree = order - 1;
  // The spine must start with a full set of equal knots, since the spans are counted from there.
  if (degree < 1 || S.numPoints() < order || S.knots().multiplicityAt(0) < order) return false;
  // Piecewise Bezier: every interior knot repeated a multiple of the degree times.
  for (int i = order; i < S.numKnots() - order;) {
    const int m = S.knots().multiplicityAt(i);
    if (m % degree != 0) {
      // S is replaced by a curve refined at this knot, and the loop looks at the same index again
      // until the count divides by the degree. For a cubic a single interior knot goes from 1 to 2
      // to 3.
      S = ABc_NURBSCurve(S, S.knots().knotAt(i), 0);
      if (S.numPoints() == 0 || S.numKnots() == 0) return false;
      continue;
    }
    i += m;
  }
  std::vector<double> breaks;
  for (int i = order - 1; i < S.numKnots() - order + 1; i += std::max(1, S.knots().multiplicityAt(i)))
    breaks.push_back(S.knots().knotAt(i));
  // Confirms that the points fit the spans, as neighbouring spans share one: a cubic with 3 breaks
  // has 2 * 3 + 1 = 7. The row numbers below rely on this.
  if (breaks.size() < 2 || (breaks.size() - 1) * std::size_t(degree) + 1 != std::size_t(S.numPoints())) return false;

  std::vector<std::unique_ptr<ABc_NURBSCurve>> sections;
  for (double t : breaks) {
    sections.push_back(crossSection(S, t));
    // The circles share one u knot vector in the final surface, so they must have equally many
    // points.
    if (!sections.back() || sections.back()->numPoints() != sections.front()->numPoints()) return false;
  }
  const int numU = sections.front()->numPoints(), numV = S.numPoints();
  std::vector<AUXpPoint> net(std::size_t(numU) * std::size_t(numV));
  // This net runs through u fastest, unlike the arrays handed directly to the library's set call
  // elsewhere in this code.
  auto at = [&](int i, int j) -> AUXpPoint& { return net[std::size_t(i) + std::size_t(j) * std::size_t(numU)]; };
  QeGePoint3d spinePoint[3];
  for (std::size_t k = 0; k + 1 < breaks.size(); ++k) {
    // Span k covers the rows from k * degree to (k + 1) * degree. For a cubic, span 0 takes rows 0
    // to 3 and span 1 rows 3 to 6, and the shared row 3 gets the same circle from both.
    const int j0 = int(k) * degree, j1 = j0 + degree;
    for (int i = 0; i < numU; ++i) {
      at(i, j0) = sections[k]->points()[std::size_t(i)];
      at(i, j1) = sections[k + 1]->points()[std::size_t(i)];
    }
    // A spine of degree 1 has no rows between the ends of a span.
    if (order <= 2) continue;
    double cosHalf = 1.0;
    // For a quadratic span the middle row takes the weight of a circular arc, the cosine of half
    // the turn: about 0.707 for a right angle. The clamp keeps a dot product that rounds just
    // above 1 from making acos return NaN.
    if (order == 3) {
      const QeGeVector3d t0 = S.unitTangent(breaks[k]), t1 = S.unitTangent(breaks[k + 1]);
      cosHalf = std::cos(std::acos(std::clamp(t0.dotProduct(t1), -1.0, 1.0)) / 2);
    }
    for (int i = 0; i < numU; ++i) {
      const AUXpPoint& ws = at(i, j0);
      const AUXpPoint& we = at(i, j1);
      QeGePoint3d from = ws.toPoint(), to = we.toPoint();
      // The end rows carried into the bisecting planes next to them.
      for (int e = 0; e < 2; ++e) {
        // Three neighbouring spine points are used, the first three of the span for the start and
        // the last three for the end. For a cubic from row 0 these are 0, 1, 2 and 1, 2, 3. The
        // direction runs from the end of the span towards its inner neighbour.
        const int c = e == 0 ? j0 : j1 - 2;
        for (int q = 0; q < 3; ++q) S.controlPointAt(c + q, spinePoint[q]);
        QeGePoint3d& p = e == 0 ? from : to;
        const QeGeVector3d along = e == 0 ? spinePoint[1] - spinePoint[0] : spinePoint[1] - spinePoint[2];
        if (!ontoBisectingPlane(spinePoint[0], spinePoint[1], spinePoint[2], along, p)) return false;
      }
      // The second and the second-to-last rows are the carried end rows
      // (one row, their mean, for a quadratic spine); rows between them
      // run from one to the other. Spread over all inner rows instead, a
      // cubic pipe round a bend swells or pinches by a third of its radius.
      for (int r = 1; r <= order - 2; ++r) {
        // At order 4 the two inner rows get t = 0 and 1, at order 5 the three get 0, 0.5 and 1.
        // Order 3 is set apart because the division would be by zero.
        const double t = order == 3 ? 0.5 : double(r - 1) / double(order - 3);
        const double w = (t * we.w + (1 - t) * ws.w) * cosHalf;
        at(i, j0 + r) = AUXpPoint(QeGePoint3d(from.x + t * (to.x - from.x), from.y + t * (to.y - from.y),
                                              from.z + t * (to.z - from.z)),
                                  w);
      }
    }
  }
  // The v knots are taken from S after the refinement above and not from the original spine,
  // because the rows were laid out for the refined knots.
  const ABc_NURBSSurface surface(net, numU, numV, sections.front()->knots().values().data(),
                                 sections.front()->numKnots(), S.knots().values().data(), S.numKnots());
  if (surface.numU() == 0) return false;
  surface.toGeSurface(target.surface());
  return !target.isEmpty();
}

// --- definition and record ----------------------------------------------------------------

void SplineDef::read(AUXStreamIn& in) {
  m_reversed.setValue(false);
  if (in.version() >= 103) in.readLogical(m_reversed);
  // Cleared before the read, so a subtype that fails to load does not leave the pointer of an
  // earlier one.
  m_splSur = nullptr;
  SUBTYPE_OBJECT* s = readSubtype(m_file, in, kSplSurFamily);
  m_splSur = dynamic_cast<Spl_sur*>(s);
  // readSubtype may return a subtype that is not a spline surface; the cast then gives null and
  // the definition is refused.
  if (!m_splSur) fail(6, "spline surface with the subtype \"" + s->typeName(in.version()) + "\"");
  FieldIn w(in);
  baseFields(w);
}

void SplineDef::write(AUXStreamOut& out) {
  if (out.version() >= 103) out.writeLogical(m_reversed);
  if (!m_splSur) fail(6, "spline surface without its subtype");
  writeSubtype(m_splSur, out);
  FieldOut w(out);
  baseFields(w);
}

void SplineDef::setSplSur(Spl_sur* s) {
  // The subtype can be set once. A second call fails instead of dropping the first one.
  if (m_splSur) fail(6, "the spline surface holds a subtype already");
  m_splSur = s;
}

// The pointer leads into the surface the subtype keeps, so it must not be used after the subtype
// is reset or gone.
const QeGeNurbSurface* SplineDef::approximationSurface() const {
  const BS3_Surface* a = m_splSur ? m_splSur->getApproximation() : nullptr;
  return a && !a->isEmpty() ? &a->surface() : nullptr;
}

// A surface supplied by the subtype itself comes first, the wrapped approximation second. Null
// means that neither could be had.
std::unique_ptr<QeGeSurface> SplineDef::createGeSurface() const {
  if (!m_splSur) return nullptr;
  if (std::unique_ptr<QeGeSurface> exact = m_splSur->makeGeSurface()) return exact;
  if (const QeGeNurbSurface* a = approximationSurface()) return wrapGeSurface(*a);
  return nullptr;
}

// The two ranges are ignored and the whole approximation is returned, so a caller has to take the
// parameter range from the surface it gets.
bool SplineDef::getNurbSurface(QeGeNurbSurface& out, const QeGeInterval&, const QeGeInterval&) const {
  const QeGeNurbSurface* a = approximationSurface();
  if (!a) return false;
  out = *a;
  return true;
}

void Spline::read(AUXStreamIn& in) {
  FieldIn w(in);
  ENTITYPatTemplate::fields(w);
  if (!w.compactRecords()) w.integer(m_trailing);
  // Files below 103 have one more integer here. It is read and dropped so that the definition
  // starts at the right place.
  if (in.version() < 103) {
    int dropped = 0;
    in.readInteger(dropped);
  }
  m_def.read(in);
}

// --- the subtype table's creators ---------------------------------------------------------

SUBTYPE_OBJECT* createSplSur(File* file, const std::string& name) {
  struct Row {
    const char* name;
    SUBTYPE_OBJECT* (*make)(File*);
  };
// The lambdas capture nothing, so they convert to plain function pointers and the table can be
// static.
#define ROW(word, T) {word, [](File* f) -> SUBTYPE_OBJECT* { return new T(f); }}
  static const Row rows[] = {
      ROW("exactsur", Exact_spl_sur), ROW("exact_spl_sur", Exact_spl_sur), ROW("sweepsur", Sweep_spl_sur),
      ROW("sweep_spl_sur", Sweep_spl_sur), ROW("sweep_sur", Sweep_sur), ROW("rotsur", Rot_spl_sur),
      ROW("rot_spl_sur", Rot_spl_sur), ROW("subsur", Sub_spl_sur), ROW("sub_spl_sur", Sub_spl_sur),
      ROW("sumsur", Sum_spl_sur), ROW("sum_spl_sur", Sum_spl_sur), ROW("VBL_SURF", Vbl_spl_sur),
      ROW("vertexblendsur", Vbl_spl_sur), ROW("rbblnsur", Rb_Blend_spl_sur),
      ROW("rb_blend_spl_sur", Rb_Blend_spl_sur), ROW("netsur", Net_spl_sur), ROW("net_spl_sur", Net_spl_sur),
      ROW("cl_loft_spl_sur", Cl_loft_spl_sur), ROW("loft_spl_sur", Loft_spl_sur), ROW("skinsur", Skin_spl_sur),
      ROW("skin_spl_sur", Skin_spl_sur), ROW("tubesur", Tube_spl_sur), ROW("tube_spl_sur", Tube_spl_sur),
      ROW("pipesur", Pipe_spl_sur), ROW("pipe_spl_sur", Pipe_spl_sur), ROW("helix_spl_line", Helix_spl_line),
      ROW("offsur", Off_spl_sur), ROW("off_spl_sur", Off_spl_sur), ROW("tapersur", Under_Taper_spl_sur),
      ROW("orthosur", Under_Taper_spl_sur), ROW("ortho_spl_sur", Under_Taper_spl_sur),
      ROW("swepttapersur", Swept_taper_spl_sur), ROW("swept_tpr_spl_sur", Swept_taper_spl_sur),
      ROW("ruledtapersur", Ruled_taper_spl_sur), ROW("ruled_tpr_spl_sur", Ruled_taper_spl_sur),
      ROW("cylsur", Cyl_sur), ROW("cyl_spl_sur", Cyl_sur), ROW("lawsur", Law_spl_sur),
      ROW("law_spl_sur", Law_spl_sur), ROW("varblendsplsur", Var_blend_spl_sur),
      ROW("var_blend_spl_sur", Var_blend_spl_sur), ROW("srfsrfblndsur", Srf_srf_v_bl_spl_sur),
      ROW("srf_srf_v_bl_spl_sur", Srf_srf_v_bl_spl_sur)};
#undef ROW
  for (const Row& r : rows)
    if (equalsNoCase(name, r.name)) return r.make(file);
  return nullptr;
}

} // namespace ACIS
