/*
 * Lays the components of a line style along one curve and reports dashes, dots and symbols to the
 * taker as parameters on that curve. apply notes the curve and its interval in members and passes
 * the components in order to layComponent, which can split a polyline into segments or swap in an
 * offset copy. computeRepetitions must run before walkStrokes, because it leaves the count, phase,
 * stretched length and end rule in members that the walk reads. Symbols for curve ends and
 * vertices wait for placeVertexSymbols, which works on the whole curve after the strokes.
 */
#include "graphics/gi/linetype/QeGiDgLinetypeApplier.h"

#include <cmath>

#include "geometry/QeGePolyline3d.h"
#include "graphics/gi/QeGiModule.h"
#include "graphics/gi/QeGiRestore.h"
#include "kernel/QeError.h"

namespace {

constexpr double kTol = 1e-10;

bool hasVertexSymbol(const QeGiDgLinetypeStroke& stroke) {
  return (stroke.symbolFlags & (QeGiDgLinetypeStroke::kAtCurveStart | QeGiDgLinetypeStroke::kAtCurveEnd |
                                QeGiDgLinetypeStroke::kAtVertices)) != 0;
}

bool hasSymbol(const QeGiDgLinetypeStroke& stroke) { return stroke.symbolPosition != 0 && !stroke.symbol.isNull(); }

// Widths count as none when the mode is 0 or both are within kTol. Centring such a component comes
// down to one dash over the whole length.
bool isSinglePlainDash(const QeGiDgLinetypeComponent& c) {
  if (c.strokes.size() != 1) return false;
  const QeGiDgLinetypeStroke& s = c.strokes[0];
  return (s.flags & QeGiDgLinetypeStroke::kDash) && !hasSymbol(s) &&
         (s.widthMode == 0 || (std::fabs(s.startWidth) <= kTol && std::fabs(s.endWidth) <= kTol));
}

// Brings a value into one period from below as well: -3 with a period of 10 gives -3 from fmod and
// then 7. The period must be positive.
double positiveFmod(double value, double period) {
  double r = std::fmod(value, period);
  if (r < 0) r += period;
  return r;
}

}  // namespace

QeRxClass* QeGiDgLinetypeApplierImpl::classDescriptor() const { return qegiClassAt(kQeGiClassLinetypeApplier); }

QeRxObject* QeGiDgLinetypeApplierImpl::queryProtocol(const QeRxClass* pClass) const {
  return QeGiLinetypeApplier::queryProtocol(pClass);
}

// The order of the cross product sets the side: normal (0,0,1) and step (1,0,0) give (0,1,0), the
// left. A step of no length has no side, so a perpendicular of the normal stands in.
QeGeVector3d QeGiDgLinetypeApplierImpl::leftPerpendicular(const QeGeVector3d& step, const QeGeVector3d& normal) {
  if (step.isZeroLength()) return normal.perpVector();
  return normal.crossProduct(step).normal();
}

QeGeVector3d QeGiDgLinetypeApplierImpl::miterVector(const QeGeVector3d& p1, const QeGeVector3d& p2,
                                                    const QeGeVector3d& step, const QeGeVector3d& normal,
                                                    double& factor) {
  QeGeVector3d m = p1 + p2;
  // Where the path turns straight back the two perpendiculars cancel. The cross product then gives
  // the incoming direction, which is parallel to the step, so the factor stays 1.
  if (m.isZeroLength()) m = p2.crossProduct(-normal);
  m = m.normal();
  factor = 1.0;
  if (!step.isZeroLength()) {
    // c is the sine of the angle between the step and the corner direction. At a right-angle turn
    // it is 0.707, so a width of 1 has to reach 1.414 to meet the corner.
    const double c = step.normal().crossProduct(m).length();
    if (std::fabs(c) > kTol) factor = 1.0 / c;
  }
  return m;
}

// With distance 1 about +Z, the vertices (0,0), (10,0), (10,10) become (0,1), (9,1), (9,10). A
// repeated vertex repeats its offset point, and a sharp corner adds one, so the result can be
// longer than the input.
std::vector<QeGePoint3d> QeGiDgLinetypeApplierImpl::offsetVertices(const std::vector<QeGePoint3d>& v, double d,
                                                                   const QeGeVector3d& normal) {
  const std::size_t n = v.size();
  if (n <= 1) return v;
  std::vector<QeGePoint3d> out;
  // Leading vertices equal to the first collapse onto it.
  std::size_t first = 0;
  while (first + 1 < n && v[first + 1].isEqualTo(v[0])) ++first;
  // Vertices that all coincide give no direction to offset along and come back unmoved.
  if (first + 1 == n) return std::vector<QeGePoint3d>(n, v[0]);
  out.assign(first, v[0] + leftPerpendicular(v[first + 1] - v[first], normal) * d);
  out.push_back(v[first] + leftPerpendicular(v[first + 1] - v[first], normal) * d);
  std::size_t kept = first;
  for (std::size_t i = first + 1; i + 1 < n; ++i) {
    if (v[i].isEqualTo(v[kept])) {
      out.push_back(out.back());
      continue;
    }
    const QeGeVector3d in = v[i] - v[kept];
    // The outgoing direction is taken to the next vertex that differs, if there is one, so that a
    // repeated vertex does not spoil the mitre.
    std::size_t next = i + 1;
    while (next + 1 < n && v[next].isEqualTo(v[i])) ++next;
    const QeGeVector3d p1 = leftPerpendicular(in, normal), p2 = leftPerpendicular(v[next] - v[i], normal);
    double factor = 1.0;
    const QeGeVector3d m = miterVector(p1, p2, in, normal, factor);
    if (factor > kMitreLimit) {
      // A sharp corner: both offset ends instead of a far mitre point.
      out.push_back(v[i] + p1 * d);
      out.push_back(v[i] + p2 * d);
    } else {
      out.push_back(v[i] + m * (d * factor));
    }
    kept = i;
  }
  out.push_back(v[n - 1] + leftPerpendicular(v[n - 1] - v[kept], normal) * d);
  return out;
}

bool QeGiDgLinetypeApplierImpl::apply(const QeGeCurve3d& curve, SegTaker&, std::int32_t) {
  QeGeInterval interval;
  curve.getInterval(interval);
  // An endless curve has no length to divide into repetitions; this is checked before the entry
  // and the taker are.
  if (!interval.isBounded()) throw QeError(eQeDegenerateGeometry);
  if (!m_entry || !m_taker) return false;
  QeGiRestore<const QeGeCurve3d*> curveBack(m_curve);
  QeGiRestore<QeGeInterval> intervalBack(m_interval);
  m_interval = interval;
  m_curve = &curve;
  // The first component that cannot be laid ends the work with false; strokes of earlier
  // components have gone to the taker by then.
  for (const QeGiDgLinetypeComponent& component : m_entry->components)
    if (!layComponent(component)) return false;
  return true;
}

// The taker's view scale is used just for composite styles, or for a field-width component of two
// strokes or more; otherwise a view-scaled component keeps the plain scale.
double QeGiDgLinetypeApplierImpl::componentScale(const QeGiDgLinetypeComponent& c) const {
  if ((c.flags & QeGiDgLinetypeComponent::kViewScaled) &&
      (m_entry->components.size() >= 2 || ((c.flags & QeGiDgLinetypeComponent::kFieldWidth) && c.strokes.size() >= 2)))
    return m_taker->componentScale((c.flags & QeGiDgLinetypeComponent::kFieldWidth) != 0);
  return m_scale;
}

bool QeGiDgLinetypeApplierImpl::layComponent(const QeGiDgLinetypeComponent& component) {
  m_firstVertexStroke = -1;
  // Puts the taker back on the curve this call began with, on each way out, since the steps below
  // may point it at a segment or at the offset copy.
  struct CurveBack {
    DgSegTaker& taker;
    const QeGeCurve3d& curve;
    ~CurveBack() { taker.setCurve(curve); }
  } curveBack{*m_taker, *m_curve};
  if (component.strokes.empty()) return true;
  m_taker->orientNormal();
  bool segmented = false;
  if ((component.flags & QeGiDgLinetypeComponent::kPerSegment) && m_perSegment &&
      m_curve->type() != QeGe::kLineSeg3d) {
    if (!layPerSegment(component)) return false;
    // The nested calls have laid the strokes segment by segment. They leave m_firstVertexStroke
    // set when symbols for the curve's ends or vertices are still due, and this call then places
    // them along the whole curve.
    if (m_firstVertexStroke == -1) return true;
    m_taker->setCurve(*m_curve);
    segmented = true;
  }
  std::unique_ptr<QeGePolyline3d> offset;
  const QeGeCurve3d* curve = m_curve;
  if (std::fabs(component.offset) > kTol) {
    QeGeVector3d normal;
    m_taker->planeNormal(normal);
    std::vector<QeGePoint3d> vertices;
    if (m_curve->type() == QeGe::kPolyline3d) {
      const QeGePoint3dArray& v = static_cast<const QeGePolyline3d*>(m_curve)->vertices();
      vertices.assign(v.getPtr(), v.getPtr() + v.length());
    } else {
      // Curves are offset through their tessellation.
      QeGePoint3dArray points;
      QeGeDoubleArray params;
      m_curve->getSamplePoints(m_interval.lowerBound(), m_interval.upperBound(), m_tolerance, points, params);
      vertices.assign(points.getPtr(), points.getPtr() + points.length());
    }
    // The offset uses the plain m_scale, as the component's own scale replaces it further down,
    // for the count and the walk.
    vertices = offsetVertices(vertices, component.offset * m_scale, normal);
    if (vertices.size() < 2) return false;
    offset = std::make_unique<QeGePolyline3d>(static_cast<int>(vertices.size()), vertices.data());
    curve = offset.get();
    m_taker->setCurve(*curve);
  }
  if (!segmented && m_firstVertexStroke == -1) {
    {
      QeGiRestore<double> scaleBack(m_scale);
      m_scale = componentScale(component);
      if (!computeRepetitions(component, *curve)) return false;
      if (!walkStrokes(component, *curve)) return false;
    }
    if (m_firstVertexStroke != -1 && !m_inSegment) placeVertexSymbols(component, *curve);
  } else if (!m_inSegment) {
    placeVertexSymbols(component, *curve);
  }
  return true;
}

// Runs layComponent once per segment, so the pattern starts afresh at each vertex. m_perSegment is
// switched off to stop a second split, and m_inSegment holds back the symbols that belong to the
// whole curve.
bool QeGiDgLinetypeApplierImpl::layPerSegment(const QeGiDgLinetypeComponent& component) {
  if (m_curve->type() != QeGe::kPolyline3d) return false;
  const QeGePoint3dArray& v = static_cast<const QeGePolyline3d*>(m_curve)->vertices();
  QeGiRestore<bool> switchBack(m_perSegment);
  QeGiRestore<bool> inBack(m_inSegment);
  QeGiRestore<const QeGeCurve3d*> curveBack(m_curve);
  QeGiRestore<QeGeInterval> intervalBack(m_interval);
  m_perSegment = false;
  m_inSegment = true;
  if (v.length() == 0) return true;
  m_segment.set(v[0], v[0]);
  m_curve = &m_segment;
  m_taker->setCurve(m_segment);
  for (unsigned i = 1; i < v.length(); ++i) {
    const QeGePoint3d start = m_segment.endPoint();
    // A skipped vertex leaves the segment's end where it was, so the next segment starts from
    // there and no gap opens.
    if (start.distanceTo(v[i]) <= kTol) continue;
    m_segment.set(start, v[i]);
    // m_interval has to follow the segment: computeRepetitions and walkStrokes take it in place of
    // the curve's own interval when they are given m_curve.
    m_segment.getInterval(m_interval);
    if (!layComponent(component)) return false;
  }
  return true;
}

// Sets the members walkStrokes reads. False means that nothing can be laid: no length, or too many
// repetitions.
bool QeGiDgLinetypeApplierImpl::computeRepetitions(const QeGiDgLinetypeComponent& c, const QeGeCurve3d& curve) {
  QeGeInterval interval;
  curve.getInterval(interval);
  if (&curve == m_curve) interval = m_interval;
  const double tol = QeGeContext::gTol.equalPoint();
  const double lower = interval.lowerBound(), upper = interval.upperBound();
  if (lower > upper - tol) return false;
  const double k = m_scale;
  const double L = curve.length(lower, upper, QeGeTolerance(tol, tol));
  if (std::fabs(L) <= kTol) return false;
  double P = m_entry->patternLength, I = 0.0;
  m_stretchable = 0;
  // The strokes are scanned just when the entry gives no pattern length. With a given length
  // m_stretchable stays 0, and no stroke is noted here as carrying a vertex symbol.
  if (std::fabs(P) <= kTol) {
    P = 0.0;
    bool stretching = true;
    for (std::size_t i = 0; i < c.strokes.size(); ++i) {
      const QeGiDgLinetypeStroke& s = c.strokes[i];
      P += s.length;
      if (s.flags & QeGiDgLinetypeStroke::kStretchable) {
        ++m_stretchable;
        I += s.length;
      }
      if (m_firstVertexStroke == -1 && hasVertexSymbol(s)) m_firstVertexStroke = static_cast<int>(i);
      // One rigid stroke turns off stretching for the whole component.
      if (s.flags & QeGiDgLinetypeStroke::kRigid) stretching = false;
    }
    if (!stretching) m_stretchable = 0;
  }
  const double H = P * k;
  m_repetitions = 0;
  m_clampAtEnd = m_phaseShift = m_centred = false;
  m_stretched = m_phase = 0.0;
  if (std::fabs(H) <= kTol) return !c.strokes.empty();
  double s = 0.0;
  bool stretch = false;
  if (c.flags & QeGiDgLinetypeComponent::kFit) {
    if (m_stretchable != 0) {
      s = -c.phase;
      stretch = true;
    }
  } else if (c.phase != 0.0) {
    m_phaseShift = true;
    m_phase = c.phase;
    stretch = true;
  } else if (c.flags & QeGiDgLinetypeComponent::kCentred) {
    m_centred = true;
    const double R = L / H + tol;
    const double U = std::floor(R);
    if (isSinglePlainDash(c)) {
      m_repetitions = 1;
      m_phase = L;
      return true;
    }
    // The first stroke of the first and last repetitions takes up the remainder. For a dash of 6,
    // a gap of 4 and a length of 37, U is 3 and m_phase is (37 - 24) / 2 = 6.5; four repetitions
    // then give 6.5, 4, 6, 4, 6, 4, 6.5, which add up to 37.
    m_phase = (L - (U * H - c.strokes[0].length * k)) / 2.0;
    if (U > kMaxRepetitions) return false;
    m_repetitions = static_cast<std::int64_t>(U);
    if (U == 0) {
      m_repetitions = 1;
      m_phase = L;
    } else if (R - U > kTol) {
      m_repetitions = static_cast<std::int64_t>(U) + 1;
    }
    return true;
  } else {
    stretch = true;
  }
  if (stretch && m_stretchable != 0 &&
      (c.flags & (QeGiDgLinetypeComponent::kFit | QeGiDgLinetypeComponent::kRepeatCount))) {
    double N = (c.flags & QeGiDgLinetypeComponent::kRepeatCount) ? c.repetitions : std::floor(L / H - tol);
    if (N <= 0) N = 1;
    m_repetitions = static_cast<std::int64_t>(N);
    double R = L / N;
    // A fixed count that would need patterns shorter than their natural length is dropped, and the
    // plain repetition below takes over.
    if (R < H) {
      m_repetitions = 0;
    } else {
      if (c.flags & QeGiDgLinetypeComponent::kFit) R += s * I * k / N;
      // The stretchable strokes share equally what the others leave. Length 37 with a stretchable
      // dash of 6 and a gap of 4 gives N = 3 and R = 12.333, so the dash becomes 8.333.
      m_stretched = (R - (H - I * k)) / m_stretchable;
      if (std::fabs(s) > kTol) {
        m_repetitions = static_cast<std::int64_t>(std::ceil(L / R));
        m_clampAtEnd = true;
      }
      if (m_phaseShift) {
        ++m_repetitions;
        m_clampAtEnd = true;
        m_phase = positiveFmod(m_phase, R);
      }
    }
  }
  if (m_repetitions != 0) return true;
  // A phase starts the walk inside the pattern: one repetition more covers
  // the curve to its end, and the phase is taken within one pattern.
  if (m_phaseShift) m_phase = positiveFmod(m_phase, H);
  m_clampAtEnd = true;
  if (L < H) {
    m_repetitions = m_phaseShift ? 2 : 1;
    return true;
  }
  // Length 37 over a pattern of 10 gives 4 repetitions, or 5 with a phase. The tolerance keeps an
  // exact multiple from gaining one through rounding.
  const double Q = std::ceil(L / H - tol) + (m_phaseShift ? 1 : 0);
  if (Q > kMaxRepetitions) return false;
  m_repetitions = static_cast<std::int64_t>(Q);
  return true;
}

// Steps through the strokes with t as the parameter reached. The clamp pointers refer to locals of
// this call, so a taker must not keep them.
bool QeGiDgLinetypeApplierImpl::walkStrokes(const QeGiDgLinetypeComponent& c, const QeGeCurve3d& curve) {
  QeGeInterval interval;
  curve.getInterval(interval);
  if (&curve == m_curve) interval = m_interval;
  const double lower = interval.lowerBound(), upper = interval.upperBound();
  if (!c.strokes.empty() && std::fabs(c.length) <= kTol) {
    m_taker->addStrokeDash(lower, upper, c.strokes[0], nullptr, nullptr);
    return true;
  }
  const QeGeTolerance lengthTol(m_tolerance, m_tolerance);
  int countdown = 10;
  double endClamp = 0.0, startClamp = 0.0;
  const double* endAt = nullptr;
  const double* startAt = nullptr;
  double t = lower;
  double D = m_phase;
  for (std::int64_t r = 0; r < m_repetitions; ++r) {
    for (std::size_t i = 0; i < c.strokes.size(); ++i) {
      const QeGiDgLinetypeStroke& s = c.strokes[i];
      if (--countdown == 0) {
        if (m_taker->isAborted()) return false;
        countdown = 10;
      }
      double a = m_scale * s.length;
      bool ends = false;
      if (m_centred && i == 0 && (r == 0 || r == m_repetitions - 1)) {
        a = m_phase;
        ends = r == m_repetitions - 1;
      } else if ((s.flags & QeGiDgLinetypeStroke::kStretchable) && m_stretched != 0.0) {
        a = m_stretched;
      }
      if (m_phaseShift) {
        if (D != 0.0) {
          if (a <= D) {
            D -= a;
            continue;
          }
          // With phase 2 and a dash of 6, the dash is laid from 2 before the curve's start to 4
          // after it, and the start clamp marks where the curve begins. A phase of 8 would first
          // use up the dash and then begin 2 into the next stroke.
          startClamp = t;
          startAt = &startClamp;
          t = curve.paramAtLength(t, D, false, lengthTol);
          D = 0.0;
        } else {
          startAt = nullptr;
        }
      }
      double e = t;
      const bool sized = std::fabs(s.length) > kTol || (m_centred && i == 0 && std::fabs(a) > kTol);
      auto clampEnd = [&] {
        endAt = nullptr;
        if (m_clampAtEnd && upper < e) {
          endClamp = upper;
          endAt = &endClamp;
        }
      };
      if (s.flags & QeGiDgLinetypeStroke::kDash) {
        if (sized) {
          e = curve.paramAtLength(t, a, true, lengthTol);
          if (t < e) {
            clampEnd();
            m_taker->addStrokeDash(t, e, s, endAt, startAt);
          }
        } else {
          m_taker->addStrokeDot(t, s);
        }
      } else if (sized) {
        e = curve.paramAtLength(t, a, true, lengthTol);
      }
      // The cast turns -1 into the largest unsigned value, so without vertex symbols every stroke
      // passes this test; otherwise just those before the first vertex stroke do.
      if (hasSymbol(s) && static_cast<unsigned>(i) < static_cast<unsigned>(m_firstVertexStroke) && t < e) {
        clampEnd();
        m_taker->addStrokeSymbol(t, e, s, endAt, startAt);
      }
      t = e;
      if (e >= upper || ends) return true;
    }
  }
  return true;
}

// Equal from and to parameters tell the taker that the symbol sits at a point. A stroke flagged
// for both ends is placed at the start, and vertex symbols skip the first and last vertices.
void QeGiDgLinetypeApplierImpl::placeVertexSymbols(const QeGiDgLinetypeComponent& c, const QeGeCurve3d& curve) {
  QeGeInterval interval;
  curve.getInterval(interval);
  if (&curve == m_curve) interval = m_interval;
  for (std::size_t i = static_cast<std::size_t>(std::max(m_firstVertexStroke, 0)); i < c.strokes.size(); ++i) {
    const QeGiDgLinetypeStroke& s = c.strokes[i];
    if (s.symbol.isNull()) continue;
    if (s.symbolFlags & QeGiDgLinetypeStroke::kAtCurveStart) {
      m_taker->addStrokeSymbol(interval.lowerBound(), interval.lowerBound(), s, nullptr, nullptr);
    } else if (s.symbolFlags & QeGiDgLinetypeStroke::kAtCurveEnd) {
      m_taker->addStrokeSymbol(interval.upperBound(), interval.upperBound(), s, nullptr, nullptr);
    } else if ((s.symbolFlags & QeGiDgLinetypeStroke::kAtVertices) && m_perSegment &&
               curve.type() == QeGe::kPolyline3d) {
      // Lengths along the polyline: a vertex met twice has two parameters.
      const QeGePoint3dArray& v = static_cast<const QeGePolyline3d&>(curve).vertices();
      double at = v.length() ? curve.paramOf(v[0]) : 0.0;
      for (unsigned j = 1; j + 1 < v.length(); ++j) {
        at += v[j - 1].distanceTo(v[j]);
        m_taker->addStrokeSymbol(at, at, s, nullptr, nullptr);
      }
    }
  }
  m_firstVertexStroke = -1;
}
