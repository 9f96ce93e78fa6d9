/*
 * Draws incoming geometry as the dashes, dots and symbols of a line style. setLinetype selects or
 * reads the style's record, works out the effective scale and decides whether the pattern is
 * drawn; polylineOut then gives a polyline to the applier, which calls back here as its taker with
 * stroke parameters. Those callbacks rely on m_curve, m_normal, m_current and m_effectiveScale, so
 * these must be set before the applier runs. Dashes and dots go straight to the destination, while
 * symbols pass through m_xform, and through m_clipper before it when the stroke is cut by a curve
 * end.
 */
#include "graphics/gi/linetype/QeGiDgLinetyper.h"

#include <algorithm>
#include <cmath>

#include "geometry/QeGeCircArc3d.h"
#include "geometry/QeGeDerivedCurves.h"
#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeInterval.h"
#include "geometry/QeGePolyline3d.h"
#include "graphics/gi/QeGiModule.h"
#include "graphics/gi/QeGiPolyline.h"
#include "graphics/gi/QeGiTraits.h"
#include "graphics/gi/QeGiViewport.h"
#include "kernel/QeError.h"

QE_GI_DEFINE_MEMBERS(QeGiDgLinetyper, QeGiLinetyper, kQeGiClassDgLinetyper)

namespace {
constexpr double kTol = 1e-10;
// Switches of the node itself, not of a line style; setLinetype carries them over when a record's
// flags replace m_flags.
constexpr std::uint32_t kNodeBits = kQeGiLinetyperDisabled | kQeGiLinetyperCacheOn;
// A style with one of these bits may come without components; readRecord marks an empty style
// without them as continuous.
constexpr std::uint32_t kOwnStyleBits = kQeGiLinetypeByBlock | kQeGiLinetypeByLayer | kQeGiLinetypeContinuous;
}  // namespace

QeRxClass* QeGiDgLinetyperImpl::classDescriptor() const { return qegiClassAt(kQeGiClassDgLinetyper); }

QeRxObject* QeGiDgLinetyperImpl::queryProtocol(const QeRxClass* pClass) const {
  if (QeRxObject* answer = QeRxQueryOwnProtocol(this, qegiClassAt(kQeGiClassDgLinetyper), pClass)) return answer;
  return QeGiDgLinetyper::queryProtocol(pClass);
}

// The inner nodes are made directly: line styles draw whether or not the
// graphics classes are registered.
QeGiDgLinetyperImpl::QeGiDgLinetyperImpl()
    : m_applier(QeRxObjectImpl<QeGiDgLinetypeApplierImpl>::createObject()),
      m_xform(qegiCreateThroughClass<QeGiXform>(kQeGiClassXform)),
      m_clipper(qegiCreateThroughClass<QeGiOrthoClipper>(kQeGiClassOrthoClipper)) {
  m_applier->setSegTaker(this);
  m_applier->setLineStyle(m_current);
  // Cut symbols run from m_clipped through the clipper to the transform, whole ones from m_direct
  // to the transform. Clipping comes first, so its boundary has to be given in the symbol's own
  // coordinates.
  m_clipper->input().addSourceNode(m_clipped);
  m_xform->input().addSourceNode(m_clipper->output());
  m_xform->input().addSourceNode(m_direct);
}

// Undoes the constructor's links in reverse order, then points the sources at an empty geometry so
// that they no longer send to this node.
QeGiDgLinetyperImpl::~QeGiDgLinetyperImpl() {
  m_xform->input().removeSourceNode(m_direct);
  m_xform->input().removeSourceNode(m_clipper->output());
  m_clipper->input().removeSourceNode(m_clipped);
  setSourcesDest(qegiEmptyGeometry());
  m_sources.clear();
}

// Both base classes take the context for themselves, and the inner clipper needs it as well, so a
// change has to reach all three.
void QeGiDgLinetyperImpl::setDrawContext(QeGiConveyorContext* context) {
  QeGiConveyorNodeImpl::setDrawContext(context);
  QeGiGeometrySimplifier::setDrawContext(context);
  m_clipper->setDrawContext(context);
}

void QeGiDgLinetyperImpl::setDeviation(const QeGiDeviation* deviation) {
  QeGiGeometrySimplifier::setDeviation(deviation);
  m_clipper->setDeviation(deviation);
}

void QeGiDgLinetyperImpl::setDeviationValues(const std::vector<double>& values) {
  QeGiGeometrySimplifier::setDeviation(values);
  m_clipper->setDeviationValues(values);
}

void QeGiDgLinetyperImpl::enable() {
  // A call that changes nothing returns early; a real change must repoint the sources, because the
  // switch decides where they send.
  if (!(m_flags & kQeGiLinetyperDisabled)) return;
  m_flags &= ~std::uint32_t(kQeGiLinetyperDisabled);
  repoint();
}

void QeGiDgLinetyperImpl::disable() {
  if (m_flags & kQeGiLinetyperDisabled) return;
  m_flags |= kQeGiLinetyperDisabled;
  repoint();
}

void QeGiDgLinetyperImpl::enableCache() {
  if (m_flags & kQeGiLinetyperCacheOn) return;
  m_flags |= kQeGiLinetyperCacheOn;
  // Turning the cache on or off drops the records and forgets the last id, so the next setLinetype
  // reads its style again.
  clearCache();
}

void QeGiDgLinetyperImpl::disableCache() {
  if (!(m_flags & kQeGiLinetyperCacheOn)) return;
  m_flags &= ~std::uint32_t(kQeGiLinetyperCacheOn);
  clearCache();
}

void QeGiDgLinetyperImpl::clearCache() {
  m_lastScale = 1.0;
  m_lastId = QeOpaqueId();
  m_hasLastId = false;
  // m_current may point into the cache, so it moves to the default record before the cache is
  // emptied. The applier holds the same bare pointer and is given the new one at the end.
  m_current = &m_default;
  m_cache.clear();
  m_default = QeGiDgLinetypeEntry();
  m_applier->setLineStyle(m_current);
}

// Derives the record's flags from its components and records its symbols. It tests the continuous
// bit in m_flags, so the flags just read must be stored there first.
void QeGiDgLinetyperImpl::prepareRecord() {
  QeGiDgLinetypeEntry& record = *m_current;
  if (record.components.empty())
    record.flags |= QeGiDgLinetypeEntry::kEmpty;
  else
    record.flags &= ~std::uint32_t(QeGiDgLinetypeEntry::kEmpty);
  if ((m_flags & kQeGiLinetypeContinuous) || record.components.empty()) return;
  if (record.components.size() >= 2)
    record.flags |= QeGiDgLinetypeEntry::kComposite;
  else
    record.flags &= ~std::uint32_t(QeGiDgLinetypeEntry::kComposite);
  record.symbols.clear();
  // Keyed by stub, a symbol used by several strokes is recorded once. Its entry starts null and
  // stays null when the source does not know it or the recording fails; addStrokeSymbol then draws
  // nothing.
  for (const QeGiDgLinetypeComponent& component : record.components)
    for (const QeGiDgLinetypeStroke& stroke : component.strokes)
      if (!stroke.symbol.isNull()) record.symbols[stroke.symbol.stub()] = nullptr;
  if (record.symbols.empty()) return;
  record.flags |= QeGiDgLinetypeEntry::kSymbols;
  // Each symbol is drawn once, here; a record copied from this one shares it.
  auto* source = dynamic_cast<QeGiDgLinetypeSource*>(m_source);
  QeGiConveyorContext* context = QeGiGeometrySimplifier::drawContext();
  for (auto& [id, symbol] : record.symbols) {
    const QeGiDrawable* drawable = source ? source->symbol(QeOpaqueId(id)) : nullptr;
    if (!drawable) continue;
    auto made = std::make_shared<QeGiDgSymDrawable>();
    if (made->record(*drawable, context ? context->giContext() : nullptr)) symbol = made;
  }
}

// Fills the record that m_current points to, so the caller has to choose it first. Without a
// usable source, or when the source does not give the style, the answer is continuous and the
// record stays empty.
std::uint32_t QeGiDgLinetyperImpl::readRecord(const QeOpaqueId& id) {
  ++m_linetypesRead;
  auto* source = dynamic_cast<QeGiDgLinetypeSource*>(m_source);
  std::uint32_t flags = 0;
  // The source fills a fresh record: nothing of the previous style stays.
  *m_current = QeGiDgLinetypeEntry();
  if (!source || !source->dgLinetype(id, *this, flags)) return kQeGiLinetypeContinuous;
  m_flags = flags;
  prepareRecord();
  if (!(flags & kOwnStyleBits) && m_current->components.empty()) flags |= kQeGiLinetypeContinuous;
  return flags;
}

double QeGiDgLinetyperImpl::modelToEyeScale() const {
  const QeGiConveyorContext* context = QeGiGeometrySimplifier::drawContext();
  return context ? context->viewport().getModelToEyeTransform().scale() : 1.0;
}

// A view-scaled component is laid to the view, not to the model: the
// model-to-eye scale taken out, the view's second linetype scale for its
// first, and the view's field width per device width in place of the
// view's multiplier where the component asks for it.
double QeGiDgLinetyperImpl::componentScale(bool byFieldWidth) const {
  double k = m_effectiveScale;
  const double toEye = modelToEyeScale();
  // Takes back the factor that setLinetype put in: a linetype scale of 2 under a model-to-eye
  // scale of 3 is stored as 6 and comes out here as 2.
  if (std::fabs(toEye) > kTol) k /= toEye;
  const QeGiConveyorContext* context = QeGiGeometrySimplifier::drawContext();
  if (!context || !context->gsView()) return k;
  const QeGiViewport& view = context->viewport();
  const double second = view.lineTypeScale2();
  if (std::fabs(second) > kTol) k /= second;
  return k * (byFieldWidth ? view.fieldWidthPerViewportWidth() : view.lineTypeScaleMultiplier());
}

// Reads or looks up a style when the id or the scale differs from the last call; the density test
// below runs each time, since the minimum pattern length may have changed alone. Returns the flags
// without the node's own switches.
std::uint32_t QeGiDgLinetyperImpl::setLinetype(const QeOpaqueId& id, double linetypeScale, double minPatternLength) {
  // Strokes are laid where the view's model-to-eye transform has taken the
  // curve.
  const double scale = linetypeScale * modelToEyeScale();
  // Taken before the flags change, to be compared with the new state when the sources may need
  // repointing.
  const bool wasOff = patternOff();
  const bool cached = (m_flags & kQeGiLinetyperCacheOn) != 0;
  if (!m_hasLastId || id.stub() != m_lastId.stub() || scale != m_lastScale) {
    m_effectiveScale = m_lastScale = scale;
    const std::uint32_t nodeBits = m_flags & kNodeBits;
    if (!cached) {
      m_current = &m_default;
      m_flags = readRecord(id);
      m_current->linetyperFlags = m_flags;
    } else if (auto hit = m_cache.find(id.stub()); hit != m_cache.end()) {
      m_current = &hit->second;
      m_flags = m_current->linetyperFlags;
      // The ratio remembers how the read altered the scale. If it turned 2 into 3, the ratio is
      // 1.5, and a later request at scale 4 gives 6 without another read.
      if (std::fabs(m_current->scaleRatio - 1.0) > kTol) m_effectiveScale = m_current->scaleRatio * scale;
    } else {
      // Built outside the cache and copied in when complete, so a read that throws leaves no
      // half-filled entry there. m_current must move to the cached copy before this local goes out
      // of scope.
      QeGiDgLinetypeEntry fresh;
      m_current = &fresh;
      m_flags = readRecord(id);
      if (std::fabs(m_effectiveScale - m_lastScale) > kTol && m_lastScale != 0.0)
        fresh.scaleRatio = m_effectiveScale / m_lastScale;
      fresh.linetyperFlags = m_flags;
      m_current = &(m_cache[id.stub()] = fresh);
    }
    m_flags = (m_flags & ~kNodeBits) | nodeBits;
    m_lastId = id;
    m_hasLastId = true;
  }
  const double length = m_current->patternLength;
  // A pattern of length 0.5 at scale 2 comes to 1, which is too dense for a minimum of 3. A
  // pattern length of 0 cannot be measured, so the continuous bit alone decides.
  const bool dense = length != 0.0 ? (m_flags & kQeGiLinetypeContinuous) || length * m_effectiveScale < minPatternLength
                                   : (m_flags & kQeGiLinetypeContinuous) != 0;
  if (dense)
    m_flags |= kQeGiLinetypeTooDense;
  else
    m_flags &= ~std::uint32_t(kQeGiLinetypeTooDense);
  if (!patternOff()) {
    m_applier->setScale(m_effectiveScale);
    m_applier->setLineStyle(m_current);
  }
  // The sources are left alone in just one case: the cache is on and the pattern was off before
  // and is off now.
  if (!(cached && wasOff && patternOff())) repoint();
  return m_flags & ~kNodeBits;
}

// With the pattern off, the polyline goes on untouched. Otherwise the simplifier breaks it down,
// and one arc among its segments is enough to have the whole of it patterned as a curve.
void QeGiDgLinetyperImpl::plineProc(const QeGiPolyline& polyline, const QeGeMatrix3d* transform,
                                    std::uint32_t from, std::uint32_t count) {
  if (patternOff()) {
    destGeometry().plineProc(polyline, transform, from, count);
    return;
  }
  // A polyline with an arc is patterned along its whole length, as a
  // curve is: its segments come to the applier as pieces of one path.
  const std::uint32_t n = polyline.numVerts();
  const std::uint32_t segments = polyline.isClosed() ? n : (n > 0 ? n - 1 : 0);
  for (std::uint32_t i = 0; i < segments; ++i)
    if (polyline.segType(i) == QeGiPolyline::kArc) {
      const WholeCurves whole(*m_applier);
      QeGiGeometrySimplifier::plineProc(polyline, transform, from, count);
      return;
    }
  QeGiGeometrySimplifier::plineProc(polyline, transform, from, count);
}

namespace {

// The normal of the plane through the points (Newell's sum); false when
// they span none.
bool newellNormal(std::int32_t count, const QeGePoint3d* p, QeGeVector3d& normal) {
  QeGeVector3d n(0, 0, 0);
  for (std::int32_t i = 0; i < count; ++i) {
    const QeGePoint3d& a = p[i];
    // The last point pairs with the first, which closes the outline. A unit square drawn
    // counter-clockwise in XY sums to (0,0,2), twice its area along +Z. On failure the caller's
    // normal is left unchanged.
    const QeGePoint3d& b = p[(i + 1) % count];
    n.x += (a.y - b.y) * (a.z + b.z);
    n.y += (a.z - b.z) * (a.x + b.x);
    n.z += (a.x - b.x) * (a.y + b.y);
  }
  if (n.length() <= kTol) return false;
  normal = n.normal();
  return true;
}

// A zero vector stays zero, since it has no direction to scale.
QeGeVector3d ofLength(const QeGeVector3d& v, double length) {
  return v.isZeroLength() ? QeGeVector3d(0, 0, 0) : v.normal() * length;
}

// The part of a closed outline on the side the normal points to.
std::vector<QeGePoint3d> cut(const std::vector<QeGePoint3d>& ring, const QeGePoint3d& at, const QeGeVector3d& n) {
  std::vector<QeGePoint3d> out;
  const std::size_t count = ring.size();
  // The sign and the ratio of two sides are what count here, so the normal need not have unit
  // length.
  auto side = [&](const QeGePoint3d& p) { return (p - at).dotProduct(n); };
  auto add = [&](const QeGePoint3d& p) {
    if (out.empty() || !out.back().isEqualTo(p)) out.push_back(p);
  };
  for (std::size_t i = 0; i < count; ++i) {
    const QeGePoint3d& a = ring[i];
    const QeGePoint3d& b = ring[(i + 1) % count];
    const double sa = side(a), sb = side(b);
    if (sa >= 0) add(a);
    // The outline crosses between a and b. With sides 3 and -1 the point lies 3/4 of the way
    // along; the divisor cannot be 0, because just one of the sides is negative.
    if ((sa >= 0) != (sb >= 0)) add(a + (b - a) * (sa / (sa - sb)));
  }
  if (out.size() > 1 && out.front().isEqualTo(out.back())) out.pop_back();
  return out;
}

}  // namespace

// Runs before a component's strokes are laid. Points without a plane get +Z, and a normal that
// points down is turned over, so left and right do not depend on the direction in which the
// outline was drawn.
void QeGiDgLinetyperImpl::orientNormal() {
  if (m_noNormal) m_normal = QeGeVector3d(0, 0, 1);
  if (m_normal.z < -kTol) m_normal = -m_normal;
}

void QeGiDgLinetyperImpl::sendDot(const QeGePoint3d& point) {
  destGeometry().polylineProc(1, &point, normalOrNull(), nullptr, -1);
}

void QeGiDgLinetyperImpl::addDot(double param) {
  if (m_curve) sendDot(m_curve->evalPoint(param));
}

void QeGiDgLinetyperImpl::addStrokeDot(double param, const QeGiDgLinetypeStroke&) { addDot(param); }

// An offset curve is judged by its base curve. Arcs ask for the deviation at their centre, NURBS
// at their start point; other kinds, polylines among them, are sampled with 0.
double QeGiDgLinetyperImpl::samplingDeviation(const QeGeCurve3d& curve) const {
  const QeGeCurve3d* kind = &curve;
  if (curve.type() == QeGe::kOffsetCurve3d)
    if (const QeGeCurve3d* base = static_cast<const QeGeOffsetCurve3d&>(curve).curve()) kind = base;
  switch (kind->type()) {
    case QeGe::kCircArc3d:
      return deviation(kCircleDeviation, static_cast<const QeGeCircArc3d&>(*kind).center());
    case QeGe::kEllipArc3d:
      return deviation(kCurveDeviation, static_cast<const QeGeEllipArc3d&>(*kind).center());
    case QeGe::kNurbCurve3d: {
      QeGeInterval range;
      QeGePoint3d start, end;
      kind->getInterval(range, start, end);
      return deviation(kCurveDeviation, start);
    }
    default:
      return 0.0;
  }
}

void QeGiDgLinetyperImpl::addStrokeDash(double from, double to, const QeGiDgLinetypeStroke& stroke,
                                        const double* endClamp, const double* startClamp) {
  if (m_curve && m_curve->type() == QeGe::kExternalCurve3d) {
    // A caching curve answers in the parameters of the curve it samples:
    // the dash is drawn on that curve, at its own deviation, not on the
    // cache's chords.
    if (const QeGeCurve3d* original = static_cast<const QeGeCachingCurve3d&>(*m_curve).originalCurve()) {
      const QeGeCurve3d* cached = m_curve;
      m_curve = original;
      // m_curve is switched for the nested call and has to be put back when that call throws, too.
      try {
        addStrokeDash(from, to, stroke, endClamp, startClamp);
      } catch (...) {
        m_curve = cached;
        throw;
      }
      m_curve = cached;
      return;
    }
  }
  const QeGeCurve3d& c = *m_curve;
  QeGiTraitsScope scope(QeGiGeometrySimplifier::drawContext());
  // An end width alone makes a dash wide just when it may grow from the start width; otherwise
  // buildOutline would set it back to a start width of 0.
  const bool wide = stroke.widthMode != 0 &&
                    (std::fabs(stroke.startWidth) > kTol ||
                     (std::fabs(stroke.endWidth) > kTol && (stroke.flags & QeGiDgLinetypeStroke::kEndWidthGrows)));
  const double a = startClamp ? *startClamp : from, b = endClamp ? *endClamp : to;
  // Sampling stops at the clamps, as the stroke may run past the curve's ends.
  m_points.clear();
  m_params.clear();
  c.getSamplePoints(a, b, samplingDeviation(c), m_points, m_params);
  if (!wide) {
    if (scope.active()) scope.setFillType(kQeGiFillNever);
    destGeometry().polylineProc(static_cast<std::int32_t>(m_points.length()), m_points.getPtr(), normalOrNull(),
                                nullptr, -1);
    return;
  }
  std::vector<QeGePoint3d> points(m_points.getPtr(), m_points.getPtr() + m_points.length());
  std::vector<double> params(m_params.getPtr(), m_params.getPtr() + m_params.length());
  if (points.size() < 2) return;
  std::vector<QeGePoint3d> outline;
  if (!endClamp && !startClamp) {
    buildOutline(points, params, stroke, outline);
  } else {
    // Widths run as if the dash went on past the curve's ends; the outline
    // is cut square there afterwards.
    if (c.type() != QeGe::kPolyline3d) {
      double chord = 0.0;
      for (std::size_t i = 1; i < points.size(); ++i) chord += points[i - 1].distanceTo(points[i]);
      const double span = params.back() - params.front();
      // Parameters that are not lengths, such as angles, are rescaled so that their span equals
      // the chord length; the extensions below can then serve both as distances and as parameters.
      if (std::fabs(chord - span) > kTol && span != 0.0)
        for (double& u : params) u = params.front() + (u - params.front()) * chord / span;
    }
    QeGeVector3dArray d1, d0;
    QeGePoint3d endPoint, startPoint;
    if (endClamp) {
      endPoint = c.evalPoint(*endClamp, 1, d1);
      // The sampled span is scaled up to the part beyond the end. Sampled from 0 to 4 with the
      // stroke running to 6, this is 4 / 4 * 2 = 2, laid along the tangent.
      const double e = (params.back() - params.front()) / (*endClamp - a) * (to - *endClamp);
      points.push_back(endPoint + ofLength(d1[0], e));
      params.push_back(params.back() + e);
    }
    if (startClamp) {
      startPoint = c.evalPoint(*startClamp, 1, d0);
      // The end piece is already in params, so they now reach from the start clamp to the full end
      // of the stroke, which the divisor matches. The end must therefore be extended first.
      const double e = (params.back() - params.front()) / (to - *startClamp) * (*startClamp - from);
      points.insert(points.begin(), startPoint - ofLength(d0[0], e));
      params.insert(params.begin(), params.front() - e);
    }
    buildOutline(points, params, stroke, outline);
    // The negated tangent keeps the part before the curve's end, the plain one at the start keeps
    // the part after it.
    if (endClamp) outline = cut(outline, endPoint, -d1[0]);
    if (startClamp) outline = cut(outline, startPoint, d0[0]);
  }
  if (outline.empty()) return;
  if (stroke.capMode == 1) {
    if (scope.active()) scope.setFillType(kQeGiFillNever);
    // This mode draws the two long sides as open lines with no caps. In an uncut dash the outline
    // holds the right side and then the left in equal numbers, so each half is one side.
    const std::int32_t half = static_cast<std::int32_t>(outline.size() / 2);
    destGeometry().polylineProc(half, outline.data(), normalOrNull(), nullptr, -1);
    destGeometry().polylineProc(half, outline.data() + half, normalOrNull(), nullptr, -1);
    return;
  }
  // The filled outline is the dash: drawn without the line's own weight.
  if (scope.active()) {
    scope.setLineWeight(0);
    scope.setFillType(kQeGiFillAlways);
  }
  destGeometry().polygonProc(static_cast<std::int32_t>(outline.size()), outline.data(), normalOrNull(), nullptr);
}

void QeGiDgLinetyperImpl::addStrokeSymbol(double from, double to, const QeGiDgLinetypeStroke& stroke,
                                          const double* endClamp, const double* startClamp) {
  // An id the record did not know is kept, as one that draws nothing.
  const std::shared_ptr<QeGiDgSymDrawable>& found = m_current->symbols[stroke.symbol.stub()];
  if (!found || !m_curve) return;
  const QeGiDgSymDrawable& symbol = *found;
  const QeGeCurve3d& c = *m_curve;
  const double s = m_effectiveScale;
  // The first derivative, used for its direction; its length depends on how the curve is
  // parametrised.
  auto tangent = [&](double t) {
    QeGeVector3dArray d;
    c.evalPoint(t, 1, d);
    return d[0];
  };
  QeGePoint3d A, B;
  // A symbol at a point: B serves just to give the direction.
  if (std::fabs(from - to) <= kTol) {
    A = c.evalPoint(from);
    B = A + tangent(from);
  } else {
    const double a = startClamp ? *startClamp : from;
    A = c.evalPoint(a);
    // An end past the curve is placed on the tangent, in proportion to the parameters: a chord of
    // 4 over 4 units with 2 more to go moves it out by 2.
    if (endClamp)
      B = c.evalPoint(*endClamp) +
          ofLength(tangent(*endClamp), c.evalPoint(*endClamp).distanceTo(A) / (*endClamp - a) * (to - *endClamp));
    else
      B = c.evalPoint(to);
    if (startClamp)
      A = c.evalPoint(*startClamp) -
          ofLength(tangent(*startClamp), B.distanceTo(c.evalPoint(*startClamp)) / (to - *startClamp) *
                                             (*startClamp - from));
  }
  m_xform->output().setDestGeometry(destGeometry());
  if (A.isEqualTo(B)) return;
  // A symbol scale of 0 would put the symbol at infinity: it is taken as 1.
  const double size = stroke.symbolScale != 0.0 ? s / stroke.symbolScale : s;
  QeGePoint3d O = A;
  QeGeVector3d d = (B - A).normal();
  if (stroke.symbolPosition == 2) O = B;
  if (stroke.symbolPosition == 3) O = A + (B - A) * 0.5;
  if (stroke.symbolPosition == 0) {
    if (stroke.symbolFlags & QeGiDgLinetypeStroke::kAtCurveStart) {
      O = A;
    } else if (stroke.symbolFlags & QeGiDgLinetypeStroke::kAtCurveEnd) {
      // A is the curve's end here. Moving back by the size lets a symbol one unit long, drawn
      // forward, finish at that point.
      O = A - d * size;
    } else if ((stroke.symbolFlags & QeGiDgLinetypeStroke::kAtVertices) && c.type() == QeGe::kPolyline3d) {
      // Along the bisector of the two segments that meet at the vertex the
      // parameter names (a polyline may pass one point twice).
      const auto& polyline = static_cast<const QeGePolyline3d&>(c);
      const QeGePoint3dArray& v = polyline.vertices();
      int segment = 0;
      polyline.evalPoint(from, segment);
      auto j = static_cast<unsigned>(std::max(segment, 0));
      // At a vertex the polyline may name the segment before it, so the nearer of the segment's
      // two ends is taken as the vertex.
      if (j + 1 < v.length() && O.distanceTo(v[j + 1]) < O.distanceTo(v[j])) ++j;
      if (j >= 1 && j + 1 < v.length()) {
        const QeGeVector3d in = O - v[j - 1], out = v[j + 1] - O;
        if (!in.isZeroLength() && !out.isZeroLength())
          d = (in.normal() + out.normal()).normal();
        else if (!out.isZeroLength())
          d = out.normal();
        else if (!in.isZeroLength())
          d = in.normal();
      }
    }
  }
  const QeGeVector3d& N = m_normal;
  // With an absolute angle the x axis comes from the normal alone, and the symbol does not turn
  // with the curve.
  QeGeVector3d x = (stroke.symbolFlags & QeGiDgLinetypeStroke::kAbsoluteAngle) ? N.perpVector() : d;
  QeGeVector3d y = N.crossProduct(x);
  // A direction parallel to the normal leaves no y axis, so the frame falls back to one built from
  // the normal.
  if (y.isZeroLength()) {
    x = N.perpVector();
    y = N.crossProduct(x);
  }
  if (std::fabs(stroke.rotation) > kTol) {
    const double cs = std::cos(stroke.rotation), sn = std::sin(stroke.rotation);
    // Turns both axes about the normal, counter-clockwise by an angle in radians: at a quarter
    // turn x becomes y and y becomes -x.
    const QeGeVector3d rx = x * cs + y * sn, ry = y * cs - x * sn;
    x = rx;
    y = ry;
  }
  QeGeMatrix3d frame;
  frame.setCoordSystem(QeGePoint3d(0, 0, 0), x, y, N);
  // Read from right to left: the symbol is sized, shifted by its offsets, turned into the frame
  // and moved to O. The offsets grow with the style's scale s, not with the symbol's size.
  const QeGeMatrix3d M = QeGeMatrix3d::translation(O - QeGePoint3d(0, 0, 0)) * frame *
                         QeGeMatrix3d::translation(QeGeVector3d(stroke.xOffset * s, stroke.yOffset * s, 0)) *
                         QeGeMatrix3d::scaling(size);
  m_xform->setTransform(M);
  const bool keepColor = (stroke.symbolFlags & QeGiDgLinetypeStroke::kOwnColor) != 0;
  const bool keepWeight = (stroke.symbolFlags & QeGiDgLinetypeStroke::kOwnLineweight) != 0;
  QeGiConveyorContext* context = QeGiGeometrySimplifier::drawContext();
  if (!endClamp && !startClamp) {
    symbol.replay(m_direct.destGeometry(), context, keepColor, keepWeight);
    return;
  }
  // A cut stroke: the symbol is clipped to the part on the curve. Half the
  // symbol's diagonal, placed, covers it across the stroke.
  QeGeExtents3d box;
  symbol.getExtents(box);
  const double h = 0.5 * box.minPoint().distanceTo(box.maxPoint()) * size;
  const QeGeVector3d q = N.crossProduct(d);
  // An end without a clamp is moved out by h, which leaves the cutting to the clamped end.
  const QeGePoint3d E = endClamp ? c.evalPoint(*endClamp) : B + d * h;
  const QeGePoint3d S = startClamp ? c.evalPoint(*startClamp) : A - d * h;
  const QeGeMatrix3d inverse = M.inverse();
  std::vector<QeGePoint2d> corners;
  // The corners go around the rectangle in order and are taken back through the inverse, because
  // the clipper sees the symbol before m_xform places it.
  for (const QeGePoint3d& p : {E + q * h, S + q * h, S - q * h, E - q * h}) {
    const QeGePoint3d local = inverse * p;
    corners.emplace_back(local.x, local.y);
  }
  m_clipper->setBoundary(corners, false, 0.0, false, 0.0);
  symbol.replay(m_clipped.destGeometry(), context, keepColor, keepWeight);
}

// Builds a closed outline that runs counter-clockwise about the normal: right side forward, end
// cap, left side back, start cap. P needs at least one point and u one parameter per point; both
// come by value because they are merged and rescaled in place.
void QeGiDgLinetyperImpl::buildOutline(std::vector<QeGePoint3d> P, std::vector<double> u,
                                       const QeGiDgLinetypeStroke& stroke, std::vector<QeGePoint3d>& out) const {
  out.clear();
  // Equal neighbours merge into the later one.
  std::size_t kept = 0;
  for (std::size_t i = 1; i < P.size(); ++i) {
    if (P[i].isEqualTo(P[kept])) {
      P[kept] = P[i];
      u[kept] = u[i];
    } else {
      ++kept;
      P[kept] = P[i];
      u[kept] = u[i];
    }
  }
  P.resize(kept + 1);
  u.resize(kept + 1);
  const std::size_t n = P.size();
  const QeGeVector3d& N = m_normal;
  const double s = m_effectiveScale;
  double w0 = stroke.startWidth * 0.5 * s, w1 = stroke.endWidth * 0.5 * s;
  // The end width may differ from the start width just when the matching flag permits it. Widths
  // of 4 and 2 without the shrink flag give a dash 4 wide throughout.
  if ((w0 > w1 && !(stroke.flags & QeGiDgLinetypeStroke::kEndWidthShrinks)) ||
      (w0 < w1 && !(stroke.flags & QeGiDgLinetypeStroke::kEndWidthGrows)))
    w1 = w0;
  const bool left = stroke.widthMode == 1 || stroke.widthMode == 3;
  const bool right = stroke.widthMode == 2 || stroke.widthMode == 3;
  if (stroke.capMode == 2 && m_curve && m_curve->type() != QeGe::kPolyline3d && n > 1) {
    // Square caps widen the range in lengths: the parameters become lengths first.
    double chord = 0.0;
    for (std::size_t i = 1; i < n; ++i) chord += P[i - 1].distanceTo(P[i]);
    const double span = u.back() - u.front();
    if (std::fabs(chord - span) > kTol && span != 0.0)
      for (double& x : u) x = u.front() + (x - u.front()) * chord / span;
  }
  double start = u.front(), span = u.back() - u.front();
  // The taper runs over the caps too. For parameters 0 to 10 with half widths 1 and 2, start is -1
  // and span 13, so a vertex at 5 gets 1 + 6/13, about 1.46.
  if (stroke.capMode == 2) {
    if (w0 != 0.0) {
      start -= w0;
      span += w0;
    }
    if (w1 != 0.0) span += w1;
  }
  using Applier = QeGiDgLinetypeApplierImpl;
  // When the points have merged into one there is no step, and leftPerpendicular supplies a side
  // from the normal instead.
  const QeGeVector3d first = n > 1 ? P[1] - P[0] : QeGeVector3d(0, 0, 0);
  const QeGeVector3d last = n > 1 ? P[n - 1] - P[n - 2] : QeGeVector3d(0, 0, 0);
  const QeGeVector3d p0 = Applier::leftPerpendicular(first, N), pn = Applier::leftPerpendicular(last, N);
  std::vector<QeGePoint3d> L, R;
  L.push_back(w0 != 0.0 && left ? P[0] + p0 * w0 : P[0]);
  R.push_back(w0 != 0.0 && right ? P[0] - p0 * w0 : P[0]);
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const QeGeVector3d before = Applier::leftPerpendicular(P[i] - P[i - 1], N);
    const QeGeVector3d after = Applier::leftPerpendicular(P[i + 1] - P[i], N);
    double factor = 1.0;
    const QeGeVector3d m = Applier::miterVector(before, after, P[i] - P[i - 1], N, factor);
    const double w = span != 0.0 ? w0 + (u[i] - start) / span * (w1 - w0) : w0;
    // Both sides take two points at a sharp corner, which keeps L and R equal in number;
    // addStrokeDash relies on that when it halves the outline.
    if (factor > kMitreLimit) {
      L.push_back(left ? P[i] + before * w : P[i]);
      L.push_back(left ? P[i] + after * w : P[i]);
      R.push_back(right ? P[i] - before * w : P[i]);
      R.push_back(right ? P[i] - after * w : P[i]);
    } else {
      L.push_back(left ? P[i] + m * (w * factor) : P[i]);
      R.push_back(right ? P[i] - m * (w * factor) : P[i]);
    }
  }
  if (n > 1) {
    L.push_back(w1 != 0.0 && left ? P[n - 1] + pn * w1 : P[n - 1]);
    R.push_back(w1 != 0.0 && right ? P[n - 1] - pn * w1 : P[n - 1]);
  }
  auto cap = [&](const QeGePoint3d& centre, const QeGeVector3d& step, const QeGeVector3d& p, double w, bool atEnd) {
    const bool round = stroke.capMode == 3 || stroke.capMode == 4 || stroke.capMode == 5 || stroke.capMode == 30;
    // A square cap reaches w beyond the dash. Its two points follow the outline's order, right to
    // left at the end and left to right at the start; a side without width stays on the centre
    // line.
    if (stroke.capMode == 2) {
      const QeGeVector3d d = step.isZeroLength() ? QeGeVector3d(0, 0, 0) : step.normal();
      if (atEnd) {
        out.push_back(centre + d * w - (right ? p * w : QeGeVector3d(0, 0, 0)));
        out.push_back(centre + d * w + (left ? p * w : QeGeVector3d(0, 0, 0)));
      } else {
        out.push_back(centre - d * w + (left ? p * w : QeGeVector3d(0, 0, 0)));
        out.push_back(centre - d * w - (right ? p * w : QeGeVector3d(0, 0, 0)));
      }
      return;
    }
    if (!round) return;
    const QeGeVector3d d = step.isZeroLength() ? N.crossProduct(p) : step.normal();
    const bool both = left && right;
    // A cap for two sides sweeps half a turn from one side to the other. With one side, a quarter
    // turn joins that side to the tip on the centre line.
    const QeGeVector3d from = atEnd ? (right ? -p : d) : (left ? p : -d);
    const double sweep = both ? M_PI : M_PI / 2;
    int count = stroke.capMode == 3 ? 16 : stroke.capMode == 4 ? 8 : 10;
    if (stroke.capMode == 30) {
      const double dev = deviation(kCircleDeviation, centre);
      // Each chord strays from the arc by at most dev. For w = 1 and dev = 0.1 the step is 0.902,
      // so a half turn takes 4 steps and 5 points. A deviation of 0, or one not below w, falls
      // back to steps of an eighth of a half turn.
      const double step2 = dev > 0.0 && dev < w ? 2.0 * std::acos(1.0 - dev / w) : M_PI / 8;
      count = std::clamp(static_cast<int>(std::ceil(sweep / step2)) + 1, 3, 256);
    }
    const bool skipFirst = atEnd ? right : left;
    const bool skipLast = atEnd ? left : right;
    for (int k = 0; k < count; ++k) {
      // The side's own end points are already in L and R, so they are left out here; a tip on the
      // centre line is kept.
      if ((k == 0 && skipFirst) || (k == count - 1 && skipLast)) continue;
      const double angle = sweep * k / (count - 1);
      // Counter-clockwise about the normal.
      const QeGeVector3d r = from * std::cos(angle) + N.crossProduct(from) * std::sin(angle);
      out.push_back(centre + r * w);
    }
  };
  out.insert(out.end(), R.begin(), R.end());
  if (w1 != 0.0) cap(P[n - 1], last, pn, w1, true);
  out.insert(out.end(), L.rbegin(), L.rend());
  if (w0 != 0.0) cap(P[0], first, p0, w0, false);
}

void QeGiDgLinetyperImpl::polylineOut(std::int32_t count, const QeGePoint3d* points) {
  // Too few points for a curve: they pass on unpatterned.
  if (count < 2 || !points) {
    destGeometry().polylineProc(count, points, nullptr, nullptr, -1);
    return;
  }
  // Two points, or points in one line, span no plane; orientNormal then uses +Z.
  m_noNormal = !(count > 2 && newellNormal(count, points, m_normal));
  const QeGePolyline3d curve(count, points);
  // The curve lives on this stack frame, so m_curve has to be cleared on every way out, including
  // a throw from the applier.
  m_curve = &curve;
  m_applier->setTolerance(deviation(kCurveDeviation, points[0]));
  bool drawn = false;
  try {
    drawn = m_applier->apply(curve, *this, QeGiLinetypeApplier::kOpen);
  } catch (...) {
    m_curve = nullptr;
    throw;
  }
  m_curve = nullptr;
  // Nothing laid (a curve of no length): its ends as dots.
  if (!drawn) {
    sendDot(points[0]);
    sendDot(points[count - 1]);
  }
}

void QeGiDgLinetyperImpl::polygonProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal,
                                      const QeGeVector3d* extrusion) {
  // The guard needs a name: it must last through the base call, during which the pieces reach the
  // applier, and an unnamed temporary would end before it. The same holds for the circles, arcs,
  // ellipses and NURBS below.
  const WholeCurves whole(*m_applier);
  QeGiGeometrySimplifier::polygonProc(count, points, normal, extrusion);
}

void QeGiDgLinetyperImpl::circleProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                                     const QeGeVector3d* extrusion) {
  const WholeCurves whole(*m_applier);
  QeGiGeometrySimplifier::circleProc(center, radius, normal, extrusion);
}

void QeGiDgLinetyperImpl::circle3ptProc(const QeGePoint3d& first, const QeGePoint3d& second,
                                        const QeGePoint3d& third, const QeGeVector3d* extrusion) {
  const WholeCurves whole(*m_applier);
  QeGiGeometrySimplifier::circle3ptProc(first, second, third, extrusion);
}

void QeGiDgLinetyperImpl::circularArcProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                                          const QeGeVector3d& startVector, double sweepAngle, std::int32_t arcType,
                                          const QeGeVector3d* extrusion) {
  const WholeCurves whole(*m_applier);
  QeGiGeometrySimplifier::circularArcProc(center, radius, normal, startVector, sweepAngle, arcType, extrusion);
}

void QeGiDgLinetyperImpl::circularArc3ptProc(const QeGePoint3d& start, const QeGePoint3d& point,
                                             const QeGePoint3d& end, std::int32_t arcType,
                                             const QeGeVector3d* extrusion) {
  const WholeCurves whole(*m_applier);
  QeGiGeometrySimplifier::circularArc3ptProc(start, point, end, arcType, extrusion);
}

void QeGiDgLinetyperImpl::ellipArcProc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints,
                                       std::int32_t arcType, const QeGeVector3d* extrusion) {
  const WholeCurves whole(*m_applier);
  QeGiGeometrySimplifier::ellipArcProc(arc, endPoints, arcType, extrusion);
}

void QeGiDgLinetyperImpl::nurbsProc(const QeGeNurbCurve3d& curve) {
  const WholeCurves whole(*m_applier);
  QeGiGeometrySimplifier::nurbsProc(curve);
}
