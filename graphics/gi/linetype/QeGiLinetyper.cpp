/*
 * Breaks primitives into the dashes, dots and shapes of the current linetype and sends them on to
 * destGeometry(). setLinetype() picks the pattern and loads the applier; a primitive then sets its
 * normal, extrusion and, when wide, m_width, and applyTo() hands its curve to the applier. The
 * applier reports back through addDash(), addDot() and addShape(), which read that per-primitive
 * state, so it has to be in place before applyTo() and stay alive until it returns. Curves that
 * are not laid analytically go through the base simplifier and come back as polylines.
 */
#include "graphics/gi/linetype/QeGiLinetyper.h"

#include <cmath>
#include <numbers>

#include "geometry/QeGeCircArc3d.h"
#include "geometry/QeGeCompositeCurve3d.h"
#include "geometry/QeGeDerivedCurves.h"
#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "geometry/QeGePlane.h"
#include "geometry/QeGeEntityId.h"
#include "geometry/QeGeInterval.h"
#include "geometry/QeGePolyline3d.h"
#include "graphics/gi/QeGiContext.h"
#include "graphics/gi/QeGiModule.h"
#include "graphics/gi/QeGiPolyline.h"
#include "graphics/gi/QeGiTraits.h"
#include "kernel/QeError.h"

QE_GI_DEFINE_MEMBERS(QeGiLinetyper, QeGiConveyorNode, kQeGiClassLinetyper)

namespace {

// One absolute tolerance for lengths, curve parameters, widths and scale ratios alike.
constexpr double kTol = 1e-10;

// The traits a linetyped primitive is drawn with: dashes are not filled
// (unless extruded); put back when the primitive is done.
class Guard {
public:
  // Here the extrusion pointer counts just as null or not null. plineProc passes the address of
  // m_extrusion for a wide polyline even without thickness, so that its outlines keep their fill.
  Guard(QeGiConveyorContext* context, const QeGeVector3d* extrusion) : m_scope(context) {
    if (m_scope.active() && !extrusion) m_scope.setFillType(kQeGiFillNever);
  }

private:
  QeGiTraitsScope m_scope;
};

// Sets the closure mode for a while, also when an exception passes.
class ClosureScope {
public:
  ClosureScope(std::int32_t& mode, std::int32_t value) : m_mode(mode), m_saved(mode) { mode = value; }
  ~ClosureScope() { m_mode = m_saved; }
  ClosureScope(const ClosureScope&) = delete;
  ClosureScope& operator=(const ClosureScope&) = delete;

private:
  std::int32_t& m_mode;
  std::int32_t m_saved;
};

// The normal of the plane through the points (Newell's sum); false when
// they span no plane.
bool planeNormal(std::int32_t count, const QeGePoint3d* p, QeGeVector3d& normal) {
  // The sum points along the normal with twice the enclosed area as its length. The unit square
  // (0,0), (1,0), (1,1), (0,1) gives (0, 0, 2), so counterclockwise points seen from +Z give +Z.
  // On failure the caller's normal is left as it was.
  QeGeVector3d n(0, 0, 0);
  for (std::int32_t i = 0; i < count; ++i) {
    const QeGePoint3d& a = p[i];
    const QeGePoint3d& b = p[(i + 1) % count];
    n.x += (a.y - b.y) * (a.z + b.z);
    n.y += (a.z - b.z) * (a.x + b.x);
    n.z += (a.x - b.x) * (a.y + b.y);
  }
  if (n.length() <= kTol) return false;
  normal = n.normalize();
  return true;
}

// A vector too short to normalise comes back unchanged, so the result can still have almost no
// length.
QeGeVector3d unit(const QeGeVector3d& v) {
  const double length = v.length();
  return length > kTol ? v * (1.0 / length) : v;
}

}  // namespace

QeRxClass* QeGiLinetyperImpl::classDescriptor() const { return qegiClassAt(kQeGiClassLinetyper); }

QeRxObject* QeGiLinetyperImpl::queryProtocol(const QeRxClass* pClass) const {
  if (QeRxObject* answer = QeRxQueryOwnProtocol(this, qegiClassAt(kQeGiClassLinetyper), pClass)) return answer;
  return QeGiLinetyper::queryProtocol(pClass);
}

// The applier is made directly: a conveyor must linetype whether or not
// the graphics classes are registered.
QeGiLinetyperImpl::QeGiLinetyperImpl()
    : m_applier(QeRxObjectImpl<QeGiLinetypeApplierImpl>::createObject()) {}

QeGiLinetyperImpl::~QeGiLinetyperImpl() {
  // The sources are turned to the empty geometry before the list is dropped; after that there
  // would be no way to reach them, and they would go on pointing at this node.
  setSourcesDest(qegiEmptyGeometry());
  m_sources.clear();
}

// Both base classes take the context, so both must be told. The rest of this code reads it through
// QeGiGeometrySimplifier.
void QeGiLinetyperImpl::setDrawContext(QeGiConveyorContext* context) {
  QeGiConveyorNodeImpl::setDrawContext(context);
  QeGiGeometrySimplifier::setDrawContext(context);
}

bool QeGiLinetyperImpl::isAborted() const {
  const QeGiConveyorContext* context = QeGiGeometrySimplifier::drawContext();
  return context && context->regenAbort();
}

// ---------------------------------------------------------------------------
// The current linetype

void QeGiLinetyperImpl::enable() {
  // The rerouting is done only when the bit really changes, so repeated calls cost nothing.
  if (!(m_flags & kQeGiLinetyperDisabled)) return;
  m_flags &= ~std::uint32_t(kQeGiLinetyperDisabled);
  repoint();
}

void QeGiLinetyperImpl::disable() {
  if (m_flags & kQeGiLinetyperDisabled) return;
  m_flags |= kQeGiLinetyperDisabled;
  repoint();
}

// Emptying the cache also forgets the last linetype, so the next setLinetype() counts as a change
// and fills both the cache and the applier, even for the same id and scale.
void QeGiLinetyperImpl::enableCache() {
  if (m_flags & kQeGiLinetyperCacheOn) return;
  m_flags |= kQeGiLinetyperCacheOn;
  clearCache();
}

void QeGiLinetyperImpl::disableCache() {
  if (!(m_flags & kQeGiLinetyperCacheOn)) return;
  m_flags &= ~std::uint32_t(kQeGiLinetyperCacheOn);
  clearCache();
}

void QeGiLinetyperImpl::clearCache() {
  m_cache.clear();
  m_lastScale = 1.0;
  m_lastId = QeOpaqueId();
  m_hasLastId = false;
}

// Replaces m_flags as a whole, including the bits that belong to the node, so the caller has to
// put those back. The source may change the scale it is given, and what it returns becomes the
// effective scale. Without a source, or when the read fails, the linetype becomes continuous.
bool QeGiLinetyperImpl::readLinetype(const QeOpaqueId& id) {
  QeGiLinetype pattern;
  double scale = m_effectiveScale;
  std::uint32_t flags = 0;
  ++m_linetypesRead;
  if (!m_source || !m_source->linetype(id, pattern, scale, flags)) {
    m_flags = kQeGiLinetypeContinuous;
    m_linetype = QeGiLinetype();
    return false;
  }
  m_flags = flags;
  m_linetype = pattern;
  m_effectiveScale = scale;
  // A pattern without dashes is treated as continuous, unless the flags already say by block, by
  // layer or continuous.
  if (!(flags & (kQeGiLinetypeByBlock | kQeGiLinetypeByLayer | kQeGiLinetypeContinuous)) &&
      m_linetype.numDashes() == 0)
    m_flags |= kQeGiLinetypeContinuous;
  return true;
}

// Selects the linetype for the primitives that follow and returns its flags without the node's own
// bits. The pattern is read or fetched from the cache only when the id or the scale differs from
// the last call; the density test runs on every call that gets past the other-node return, since
// minPatternLength may have changed alone.
std::uint32_t QeGiLinetyperImpl::setLinetype(const QeOpaqueId& id, double scale, double minPatternLength) {
  constexpr std::uint32_t kNodeBits = kQeGiLinetyperDisabled | kQeGiLinetyperCacheOn;
  m_minPatternLength = minPatternLength;
  // Has to be taken before m_flags changes, because it is compared with the new state at the end
  // to decide on rerouting.
  const bool wasPassing = passing();
  const bool changed = !m_hasLastId || id.stub() != m_lastId.stub() || scale != m_lastScale;
  const bool cached = (m_flags & kQeGiLinetyperCacheOn) != 0;
  if (changed) {
    m_effectiveScale = m_lastScale = scale;
    const std::uint32_t nodeBits = m_flags & kNodeBits;
    if (!cached) {
      readLinetype(id);
    } else if (auto hit = m_cache.find(id.stub()); hit != m_cache.end()) {
      const CacheEntry& entry = hit->second;
      m_flags = entry.flags;
      // Entries are found by id alone, so the scale is kept as a ratio to the one asked for. If
      // the source turned 1.0 into 2.0, the ratio is 2, and a later request at scale 3 gives 6. A
      // ratio of 1 needs no work, as the effective scale is already set.
      if (std::fabs(entry.ratio - 1.0) > kTol) m_effectiveScale = entry.ratio * scale;
      if (!(m_flags & kQeGiLinetypeOtherNode)) {
        if (!(m_flags & kQeGiLinetypeContinuous)) m_linetype = entry.linetype;
        // The cached pattern was taken from the applier after it had prepared it, so it can be
        // loaded without preparing it a second time.
        m_applier->setLinetypeNoFixup(entry.prepared, m_effectiveScale);
      }
    } else {
      // A failed read is cached too, as continuous, so that id is not asked for again until the
      // cache is cleared.
      CacheEntry entry;
      if (readLinetype(id) && std::fabs(m_effectiveScale - m_lastScale) > kTol && m_lastScale != 0.0)
        entry.ratio = m_effectiveScale / m_lastScale;
      entry.flags = m_flags;
      if (!(m_flags & kQeGiLinetypeOtherNode)) {
        if (!(m_flags & kQeGiLinetypeContinuous)) entry.linetype = m_linetype;
        // The order matters: the applier prepares the pattern first, and getLinetype() then copies
        // the prepared form into the entry.
        m_applier->setLinetype(m_linetype, m_effectiveScale);
        m_applier->getLinetype(entry.prepared);
      }
      m_cache[id.stub()] = entry;
    }
    // Both readLinetype() and a cache hit overwrote m_flags, so the disabled and cache bits saved
    // above are merged back here.
    m_flags = (m_flags & ~kNodeBits) | nodeBits;
    m_lastId = id;
    m_hasLastId = true;
  }
  if (m_flags & kQeGiLinetypeOtherNode) return m_flags & ~kNodeBits;
  // The length compared is the scaled one: a pattern 0.5 long at scale 2 measures 1.0 and is too
  // dense for a minimum of 1.5. Continuous linetypes get the same bit. The bit is cleared again as
  // soon as a later call passes the test.
  if ((m_flags & kQeGiLinetypeContinuous) || m_linetype.patternLength() * m_effectiveScale < minPatternLength)
    m_flags |= kQeGiLinetypeTooDense;
  else
    m_flags &= ~std::uint32_t(kQeGiLinetypeTooDense);
  // Without the cache the applier prepares the pattern on every call.
  if (!cached && !passing()) m_applier->setLinetype(m_linetype, m_effectiveScale);
  // Rerouting is skipped in one case, a cached node that passed before and still passes.
  if (!(cached && wasPassing && passing())) repoint();
  return m_flags & ~kNodeBits;
}

// ---------------------------------------------------------------------------
// Primitives

void QeGiLinetyperImpl::setNormal(const QeGeVector3d* normal, std::int32_t count, const QeGePoint3d* points) {
  // A given normal wins and is used as it stands. Without one, nurbsProc may have set the view's
  // normal, which is then kept; otherwise it is computed from the points, and fewer than three
  // points or points on a line leave no normal.
  if (normal) {
    m_normal = *normal;
    m_hasNormal = true;
  } else if (!m_normalFromView) {
    m_hasNormal = count > 2 && points && planeNormal(count, points, m_normal);
  }
}

void QeGiLinetyperImpl::setExtrusion(const QeGeVector3d* extrusion) {
  // With no extrusion m_extrusion keeps its old value, so m_hasExtrusion has to be asked first.
  m_hasExtrusion = extrusion != nullptr;
  if (extrusion) m_extrusion = *extrusion;
}

// The pattern is measured along curve, while the callbacks draw on m_curve, which is drawn when it
// is given; the two must share their parameters. circleAt selects the circle deviation and the
// point it is taken at. A false result means that nothing was laid, and callers such as
// polylineProc then send dots instead.
bool QeGiLinetyperImpl::applyTo(const QeGeCurve3d& curve, std::int32_t closure, const QeGeCurve3d* drawn,
                                const QeGePoint3d* circleAt) {
  const QeGeCurve3d* saved = m_curve;
  m_curve = drawn ? drawn : &curve;
  // Forgets the segment direction that addShape keeps, since segment numbers of the previous curve
  // mean nothing on this one.
  m_frameSegment = -1;
  m_applier->setTolerance(circleAt ? deviation(kCircleDeviation, *circleAt)
                                   : deviation(kCurveDeviation, QeGePoint3d(0, 0, 0)));
  const bool laid = m_applier->apply(curve, *this, closure);
  m_curve = saved;
  return laid;
}

// Also the way back in for tessellated curves and for single mesh edges. Longer runs are laid as
// one curve, so the pattern runs over the vertices; two points take the shorter path through
// m_line. m_closure is set by the circle methods to fit the pattern to a closed outline.
void QeGiLinetyperImpl::polylineProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal,
                                     const QeGeVector3d* extrusion, std::int32_t marker) {
  // Edges of their own linetypes reach the node also while it passes.
  if (count < 2 || !points || passing()) {
    destGeometry().polylineProc(count, points, normal, extrusion, marker);
    return;
  }
  Guard guard(QeGiGeometrySimplifier::drawContext(), extrusion);
  setExtrusion(extrusion);
  if (count > 2) {
    setNormal(normal, count, points);
    const QeGePolyline3d curve(count, points);
    if (applyTo(curve, m_closure)) return;
    // A pattern of gaps and dots that does not fit: dots at the vertices
    // (at the ends of a fitted curve).
    if (m_closure == QeGiLinetypeApplier::kOpen) {
      for (std::int32_t i = 0; i < count; ++i) sendDot(points[i], 0.0);
    } else {
      sendDot(points[0], 0.0);
      sendDot(points[count - 1], 0.0);
    }
    return;
  }
  const QeGeVector3d d = points[1] - points[0];
  const double length = d.length();
  auto ends = [&] {
    sendDot(points[0], 0.0);
    // A line without length gets one dot instead of two on the same spot. The second argument is
    // the position on the line, 0 at the start and 1 at the end.
    if (length >= kTol) sendDot(points[1], 1.0);
  };
  // Two points span no plane, so the normal can come only from the caller or, during nurbsProc,
  // from the view.
  if (!m_normalFromView) {
    m_hasNormal = normal != nullptr;
    if (normal) m_normal = *normal;
  }
  if (m_applier->patternLength() > length) {
    // Shorter than one pattern: the line as it is, or its ends.
    if (m_applier->hasDashes())
      destGeometry().polylineProc(count, points, normal, extrusion, marker);
    else
      ends();
    return;
  }
  m_line.set(points[0], d);
  if (!applyTo(m_line, m_closure)) ends();
}

// A polygon filled in its own colour goes on untouched, with no linetyped outline. One filled in
// the secondary colour is sent as a fill first and then outlined on top; an unfilled one is
// outlined only.
void QeGiLinetyperImpl::polygonProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal,
                                    const QeGeVector3d* extrusion) {
  if (count < 2 || !points) {
    destGeometry().polygonProc(count, points, normal, extrusion);
    return;
  }
  const FillDecision fill = fillDecision();
  if (fill.fill && !fill.secondColor) {
    destGeometry().polygonProc(count, points, normal, extrusion);
    return;
  }
  if (fill.fill) {
    // The scope ends with this block, so the outline below is drawn in the original colour and
    // lineweight.
    QeGiTraitsScope scope(QeGiGeometrySimplifier::drawContext());
    if (scope.active()) {
      scope.setColor(QeGiGeometrySimplifier::drawContext()->secondaryColor());
      scope.setLineWeight(0);
    }
    // The changed traits must be announced before the geometry that is to use them.
    notifyTraits();
    destGeometry().polygonProc(count, points, normal, extrusion);
  }
  std::vector<QeGePoint3d> outline(points, points + count);
  // The applier gets an open curve, so the closing edge must be there as points: a square of four
  // corners becomes five points. A polygon whose last point repeats the first is left as it is,
  // and two points stay a single line.
  if (count > 2 && !outline.back().isEqualTo(outline.front())) outline.push_back(outline.front());
  Guard guard(QeGiGeometrySimplifier::drawContext(), extrusion);
  setExtrusion(extrusion);
  setNormal(normal, count, points);
  const QeGePolyline3d curve(static_cast<int>(outline.size()), outline.data());
  applyTo(curve, QeGiLinetypeApplier::kOpen);
}

void QeGiLinetyperImpl::circleProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                                   const QeGeVector3d* extrusion) {
  if (m_analyticCircles) {
    analyticCircle(center, radius, normal, extrusion, center);
    return;
  }
  Guard guard(QeGiGeometrySimplifier::drawContext(), extrusion);
  // The tessellation comes back as one polyline, fitted with a whole
  // number of patterns.
  const ClosureScope fitted(m_closure, QeGiLinetypeApplier::kClosed);
  QeGiGeometrySimplifier::circleProc(center, radius, normal, extrusion);
}

namespace {

// The cross product is twice the area of the triangle, so coincident points count as lying on a
// line as well.
bool collinear(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c) {
  return (b - a).crossProduct(c - a).length() <= kTol;
}

}  // namespace

void QeGiLinetyperImpl::circle3ptProc(const QeGePoint3d& first, const QeGePoint3d& second, const QeGePoint3d& third,
                                      const QeGeVector3d* extrusion) {
  if (!m_analyticCircles) {
    const ClosureScope fitted(m_closure, QeGiLinetypeApplier::kClosed);
    QeGiGeometrySimplifier::circle3ptProc(first, second, third, extrusion);
    return;
  }
  // Three points on a line: the closed outline through them.
  if (collinear(first, second, third)) {
    const QeGePoint3d outline[] = {first, second, third, first};
    // These points span no plane, so polylineProc finds no normal from them.
    polylineProc(4, outline, nullptr, extrusion, -1);
    return;
  }
  const QeGeCircArc3d through(first, second, third);
  analyticCircle(through.center(), through.radius(), through.normal(), extrusion, first);
}

// Shared by both circle methods. deviationAt is the point at which the allowed deviation is asked
// for: the centre, or the first of three given points.
void QeGiLinetyperImpl::analyticCircle(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                                       const QeGeVector3d* extrusion, const QeGePoint3d& deviationAt) {
  Guard guard(QeGiGeometrySimplifier::drawContext(), extrusion);
  setExtrusion(extrusion);
  m_normal = normal;
  m_hasNormal = true;
  const QeGeCircArc3d circle(center, normal, radius);
  applyTo(circle, QeGiLinetypeApplier::kAskCurve, nullptr, &deviationAt);
}

void QeGiLinetyperImpl::circularArcProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                                        const QeGeVector3d& startVector, double sweepAngle, std::int32_t arcType,
                                        const QeGeVector3d* extrusion) {
  Guard guard(QeGiGeometrySimplifier::drawContext(), extrusion);
  if (m_analyticCircles) {
    setExtrusion(extrusion);
    m_normal = normal;
    m_hasNormal = true;
    // The arc starts at parameter 0 in the direction of startVector and ends at sweepAngle, so the
    // dash limits that come back are angles from the start. arcType matters only to the
    // tessellated path; each dash is sent as a simple arc.
    const QeGeCircArc3d arc(center, normal, unit(startVector), radius, 0.0, sweepAngle);
    applyTo(arc, QeGiLinetypeApplier::kAskCurve, nullptr, &center);
    return;
  }
  QeGiGeometrySimplifier::circularArcProc(center, radius, normal, startVector, sweepAngle, arcType, extrusion);
}

void QeGiLinetyperImpl::circularArc3ptProc(const QeGePoint3d& start, const QeGePoint3d& point,
                                           const QeGePoint3d& end, std::int32_t arcType,
                                           const QeGeVector3d* extrusion) {
  if (!m_analyticCircles) {
    QeGiGeometrySimplifier::circularArc3ptProc(start, point, end, arcType, extrusion);
    return;
  }
  // Three points on a line: a dot at the start.
  if (collinear(start, point, end)) {
    // polylineProc hands a single point straight on to the destination, so no pattern is applied
    // to it.
    polylineProc(1, &start, nullptr, extrusion, -1);
    return;
  }
  Guard guard(QeGiGeometrySimplifier::drawContext(), extrusion);
  setExtrusion(extrusion);
  const QeGeCircArc3d arc(start, point, end);
  // The caller gives no normal, so it is the one of the circle through the three points.
  m_normal = arc.normal();
  m_hasNormal = true;
  applyTo(arc, QeGiLinetypeApplier::kAskCurve, nullptr, &point);
}

void QeGiLinetyperImpl::ellipArcProc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints, std::int32_t arcType,
                                     const QeGeVector3d* extrusion) {
  if (!m_analyticCurves) {
    QeGiGeometrySimplifier::ellipArcProc(arc, endPoints, arcType, extrusion);
    return;
  }
  Guard guard(QeGiGeometrySimplifier::drawContext(), extrusion);
  setExtrusion(extrusion);
  m_normal = arc.normal();
  m_hasNormal = true;
  // The applier walks the sampled copy, while dashOn goes back to the original arc for each dash,
  // so dashes are sent as true elliptical arcs. Both curves live on until applyTo() has returned.
  const QeGeCachingCurve3d cached(arc, deviation(kCurveDeviation, arc.center()));
  applyTo(cached, QeGiLinetypeApplier::kAskCurve);
}

void QeGiLinetyperImpl::nurbsProc(const QeGeNurbCurve3d& curve) {
  if (curve.numControlPoints() <= 0) return;
  if (!m_analyticCurves) {
    // Tessellated, the curve's pieces are laid in the plane the view
    // looks at.
    const QeGiConveyorContext* context = QeGiGeometrySimplifier::drawContext();
    QeGeVector3d normal;
    // Without a view normal the pieces are tessellated with the flag unset, and each polyline
    // finds its own normal.
    if (!context || !context->viewNormal(normal)) {
      QeGiGeometrySimplifier::nurbsProc(curve);
      return;
    }
    m_normal = normal;
    m_hasNormal = true;
    // Tells setNormal() and polylineProc() to keep this normal when a piece arrives without one.
    // Reset clears the flag on every way out, also when an exception passes.
    m_normalFromView = true;
    struct Reset {
      bool& flag;
      ~Reset() { flag = false; }
    } reset{m_normalFromView};
    QeGiGeometrySimplifier::nurbsProc(curve);
    return;
  }
  Guard guard(QeGiGeometrySimplifier::drawContext(), nullptr);
  m_hasExtrusion = false;
  QeGePlane plane;
  // A curve that lies in no plane is laid without a normal; addShape then derives one from the
  // direction at each element.
  m_hasNormal = curve.isPlanar(plane);
  if (m_hasNormal) m_normal = plane.normal();
  const QeGeCachingCurve3d cached(curve, deviation(kCurveDeviation, curve.controlPointAt(0)));
  applyTo(cached, QeGiLinetypeApplier::kAskCurve);
}

// Edges are linetyped in plain 2D views of unfilled meshes and shells;
// edges with linetypes of their own come here also while the node passes.
void QeGiLinetyperImpl::meshProc(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices,
                                 const QeGiEdgeData* edgeData, const QeGiFaceData* faceData,
                                 const QeGiVertexData* vertexData) {
  const QeGiConveyorContext* context = QeGiGeometrySimplifier::drawContext();
  const bool ownLinetypes = edgeData && edgeData->linetypes;
  if ((!passing() || ownLinetypes) && context && context->effectiveTraits().fillType == kQeGiFillNever &&
      renderMode() == 0) {
    const bool saved = m_edgeLinetypes;
    // Copies are needed, because edges with linetypes of their own call setLinetype() on the way
    // and overwrite both members. The node's linetype is selected again from them at the end.
    const QeOpaqueId id = m_lastId;
    const double scale = m_lastScale;
    m_edgeLinetypes = ownLinetypes;
    try {
      QeGiGeometrySimplifier::meshProc(rows, columns, vertices, edgeData, faceData, vertexData);
    } catch (...) {
      m_edgeLinetypes = saved;
      throw;
    }
    m_edgeLinetypes = saved;
    if (ownLinetypes) setLinetype(id, scale, m_minPatternLength);
    return;
  }
  // In every other case the mesh goes on whole, with its edges unbroken.
  destGeometry().meshProc(rows, columns, vertices, edgeData, faceData, vertexData);
}

// Goes on whole when the node passes and no edge has its own linetype, or when the shell is
// neither a plain unfilled one nor one with a secondary fill. With a secondary fill the whole
// shell is sent first and the edges are then drawn a second time with the pattern.
void QeGiLinetyperImpl::shellProc(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
                                  const std::int32_t* faceList, const QeGiEdgeData* edgeData,
                                  const QeGiFaceData* faceData, const QeGiVertexData* vertexData) {
  QeGiConveyorContext* context = QeGiGeometrySimplifier::drawContext();
  const bool ownLinetypes = edgeData && edgeData->linetypes;
  // The sign bit of the draw flags: the faces go first in the secondary
  // colour, then the linetyped edges over them.
  const bool secondFill = context && (context->effectiveTraits().drawFlags & 0x80000000u) != 0;
  const bool plain = context && context->effectiveTraits().fillType == kQeGiFillNever && renderMode() == 0;
  if ((passing() && !ownLinetypes) || !(plain || secondFill)) {
    destGeometry().shellProc(vertexCount, vertices, faceListSize, faceList, edgeData, faceData, vertexData);
    return;
  }
  if (secondFill) {
    // This scope closes before the edges are drawn, so the secondary colour and zero lineweight
    // apply to the fill pass alone.
    QeGiTraitsScope scope(context);
    if (scope.active()) {
      scope.setColor(context->secondaryColor());
      scope.setLineWeight(0);
    }
    notifyTraits();
    destGeometry().shellProc(vertexCount, vertices, faceListSize, faceList, edgeData, faceData, vertexData);
  }
  const bool saved = m_edgeLinetypes;
  const QeOpaqueId id = m_lastId;
  const double scale = m_lastScale;
  m_edgeLinetypes = ownLinetypes;
  try {
    shellEdgesOnly(vertexCount, vertices, faceListSize, faceList, edgeData, faceData, vertexData);
  } catch (...) {
    m_edgeLinetypes = saved;
    throw;
  }
  m_edgeLinetypes = saved;
  if (ownLinetypes) setLinetype(id, scale, m_minPatternLength);
}

// Switches to the linetype that the traits now name for the edge, keeping the last scale and
// minimum pattern length. Neighbouring edges with the same linetype cause no new selection.
void QeGiLinetyperImpl::followEdgeLinetype() {
  const QeGiConveyorContext* context = QeGiGeometrySimplifier::drawContext();
  if (!context) return;
  const QeOpaqueId& id = context->effectiveTraits().lineType;
  if (!m_hasLastId || id.stub() != m_lastId.stub()) setLinetype(id, m_lastScale, m_minPatternLength);
}

void QeGiLinetyperImpl::polylineOut(std::int32_t count, const QeGePoint3d* points) {
  if (m_edgeLinetypes) followEdgeLinetype();
  // Each edge is sent by itself, so the pattern starts afresh at every vertex: three points become
  // two lines, and a single point draws nothing.
  for (std::int32_t i = 0; i + 1 < count; ++i) polylineProc(2, points + i);
}

// ---------------------------------------------------------------------------
// Lightweight polylines: with continuous generation the pattern runs on
// over the vertices, else it starts afresh on every segment.

namespace {

// The polyline's plane in world space, and the transform it is drawn under
// (none when it is the identity).
struct PlineFrame {
  QeGeMatrix3d toWorld;
  double z = 0.0;
  const QeGeMatrix3d* xform = nullptr;
  bool uniform = true;  // no transform, or one that keeps circles circles

  // Applied last, after toWorld: the segment points are kept in world space without the transform.
  QeGePoint3d placed(const QeGePoint3d& p) const { return xform ? *xform * p : p; }
};

PlineFrame plineFrameOf(const QeGiPolyline& polyline, const QeGeMatrix3d* transform) {
  // The frame borrows the transform pointer, so the matrix has to outlive it. A null or identity
  // transform leaves xform null and uniform true, which keeps arcs circular.
  PlineFrame frame{QeGeMatrix3d::planeToWorld(polyline.normal()), polyline.elevation()};
  if (transform && !transform->isEqualTo(QeGeMatrix3d::kIdentity)) {
    frame.xform = transform;
    frame.uniform = transform->isUniScaledOrtho();
  }
  return frame;
}

// The ends of a segment in world space before the transform, and its arc
// when it bulges.
struct PlineSegment {
  QeGePoint3d p, q;
  bool arc = false;
  QeGiBulgeArc bulge;
  QeGePoint3d centre;
  QeGeVector3d axis;

  // The reference direction runs from the centre to p, so parameter 0 lies at p and the bulge's
  // sweep is reached at q.
  QeGeCircArc3d worldArc() const {
    return QeGeCircArc3d(centre, axis, unit(p - centre), bulge.radius, 0.0, bulge.sweep);
  }
};

PlineSegment segmentAt(const QeGiPolyline& polyline, const PlineFrame& frame, std::uint32_t i) {
  const std::uint32_t n = polyline.numVerts();
  QeGePoint2d a, b;
  polyline.getPointAt(i, a);
  // Wraps for the closing segment: with four vertices, segment 3 runs from vertex 3 back to vertex
  // 0.
  polyline.getPointAt((i + 1) % n, b);
  PlineSegment s;
  s.p = frame.toWorld * QeGePoint3d(a.x, a.y, frame.z);
  s.q = frame.toWorld * QeGePoint3d(b.x, b.y, frame.z);
  if (polyline.segType(i) == QeGiPolyline::kArc) {
    s.arc = true;
    s.bulge = qegiBulgeArc(a, b, polyline.getBulgeAt(i), frame.z);
    s.centre = frame.toWorld * s.bulge.center;
    s.axis = frame.toWorld * s.bulge.axis;
  }
  return s;
}

// Only for a transform that keeps circles.
QeGeCircArc3d placedCircArc(const PlineFrame& frame, const PlineSegment& s) {
  // The arc is transformed as a curve here; placedEllipArc does the same through an ellipse for
  // transforms that do not keep circles.
  QeGeCircArc3d arc = s.worldArc();
  if (frame.xform) arc.transformBy(*frame.xform);
  return arc;
}

QeGeEllipArc3d placedEllipArc(const PlineFrame& frame, const PlineSegment& s) {
  QeGeEllipArc3d ellipse(s.worldArc());
  if (frame.xform) ellipse.transformBy(*frame.xform);
  return ellipse;
}

}  // namespace

// Draws count segments starting at from, where a count of 0 means all. The work is split three
// ways: a separate pattern per segment goes to plineSegments; a running pattern with width, or
// under a transform that turns circles into ellipses, goes to plineWide; a thin running pattern is
// laid here over exact lines and arcs.
void QeGiLinetyperImpl::plineProc(const QeGiPolyline& polyline, const QeGeMatrix3d* transform, std::uint32_t from,
                                  std::uint32_t count) {
  const std::uint32_t n = polyline.numVerts();
  if (n < 2) {
    QeGiGeometrySimplifier::plineProc(polyline, transform, from, count);
    return;
  }
  const PlineFrame frame = plineFrameOf(polyline, transform);
  const std::uint32_t all = polyline.isClosed() ? n : n - 1;
  if (count == 0) count = all;
  // The closing segment belongs to the range only when the range is the
  // whole polyline.
  const bool closed = polyline.isClosed() && from == 0 && count >= n;
  const std::uint32_t segments = closed ? n : n - 1;
  // The sum is formed in 64 bits so that a large count cannot wrap round. For a closed polyline of
  // four vertices, from 1 with count 4 is not the whole, so segments is 3 and the range ends
  // there, without the closing segment.
  const std::uint32_t end = std::min<std::uint64_t>(std::uint64_t(from) + count, segments);
  const double t = polyline.thickness();
  QeGeVector3d normal = polyline.normal();
  // Brought back to unit length, since the transform may scale it; the thickness below is
  // multiplied onto it.
  if (frame.xform) normal = unit(*frame.xform * normal);
  m_normal = normal;
  m_hasNormal = true;
  m_hasExtrusion = std::fabs(t) > kTol;
  if (m_hasExtrusion) m_extrusion = normal * t;
  const bool constantWide = std::fabs(polyline.constantWidth()) > kTol;
  const bool thin = !constantWide && !polyline.hasWidth();
  // A tapering segment breaks the run: each segment lays its own pattern.
  bool continuous = polyline.continuousGeneration();
  m_nudge = false;
  if (continuous && !constantWide && polyline.hasWidth()) {
    for (std::uint32_t i = from; i < end && continuous; ++i) {
      double w0 = 0.0, w1 = 0.0;
      polyline.getWidthsAt(i, w0, w1);
      continuous = std::fabs(w0 - w1) <= kTol;
    }
    // Still continuous here means that each segment has one width, though neighbours may differ.
    // widePolylineDash then moves its parameters off the vertices so that each side gets its own
    // width.
    m_nudge = continuous;
  }
  struct Reset {
    bool& nudge;
    ~Reset() { nudge = false; }
  } reset{m_nudge};
  // Dashes of a wide polyline are filled outlines.
  Guard guard(QeGiGeometrySimplifier::drawContext(), m_hasExtrusion || !thin ? &m_extrusion : nullptr);
  if (!continuous) {
    plineSegments(polyline, frame.xform, from, end);
    return;
  }
  // Thin arcs under such a transform would be ellipses, so they are sampled into a polyline there
  // as well.
  if (!thin || !frame.uniform) {
    plineWide(polyline, frame.xform, from, end, perPieceMarkers());
    return;
  }
  QeGeCurve3dSharedPtrArray pieces;
  for (std::uint32_t i = from; i < end; ++i) {
    const PlineSegment s = segmentAt(polyline, frame, i);
    if (s.arc) {
      pieces.append(std::make_shared<QeGeCircArc3d>(placedCircArc(frame, s)));
    } else {
      const QeGePoint3d two[] = {frame.placed(s.p), frame.placed(s.q)};
      pieces.append(std::make_shared<QeGePolyline3d>(2, two));
    }
  }
  if (pieces.isEmpty()) return;
  const QeGeCompositeCurve3d curve(pieces);
  applyTo(curve, QeGiLinetypeApplier::kAskCurve);
}

// Lays one pattern over the whole range. Per-segment markers need a composite with one piece per
// segment and one width per piece; otherwise everything is flattened into one polyline with one
// width per point. The width lists must stay in step with the pieces or points, as the evaluators
// index them alike.
void QeGiLinetyperImpl::plineWide(const QeGiPolyline& polyline, const QeGeMatrix3d* transform, std::uint32_t from,
                                  std::uint32_t end, bool perSegmentMarkers) {
  const PlineFrame frame = plineFrameOf(polyline, transform);
  const double constant = polyline.constantWidth();
  const bool constantWide = std::fabs(constant) > kTol;
  const bool thin = !constantWide && !polyline.hasWidth();
  // Flattened: straight segments by their ends, arcs by their samples; one
  // width per point, or per piece when each segment keeps its marker.
  std::vector<QeGePoint3d> points;
  std::vector<double> widths;
  QeGeCurve3dSharedPtrArray pieces;
  for (std::uint32_t i = from; i < end; ++i) {
    const PlineSegment s = segmentAt(polyline, frame, i);
    double w0 = constant, w1 = constant;
    // Only w0 is used from here on: plineProc sends a polyline with varying widths here only when
    // no segment in the range tapers.
    if (!constantWide && !thin) polyline.getWidthsAt(i, w0, w1);
    QeGePoint3dArray run;
    if (s.arc) {
      const double tolerance = deviation(kCurveDeviation, frame.placed(s.centre));
      const auto sample = [&](const QeGeCurve3d& arc) {
        QeGeInterval interval;
        arc.getInterval(interval);
        QeGeDoubleArray params;
        arc.getSamplePoints(interval.lowerBound(), interval.upperBound(), tolerance, run, params);
      };
      if (frame.uniform)
        sample(placedCircArc(frame, s));
      else
        sample(placedEllipArc(frame, s));
    } else {
      run.append(frame.placed(s.p));
      run.append(frame.placed(s.q));
    }
    if (perSegmentMarkers) {
      pieces.append(std::make_shared<QeGePolyline3d>(run));
      widths.push_back(w0);
      continue;
    }
    // With widths, a shared vertex is kept twice: segments A-B and B-C give the points A, B, B, C.
    // The repeat has no length, and widePolylineDash splits its outlines there.
    for (std::uint32_t k = 0; k < run.length(); ++k) {
      // Without widths a shared vertex need not repeat.
      if (thin && k == 0 && !points.empty() && points.back().isEqualTo(run[k])) continue;
      points.push_back(run[k]);
      widths.push_back(w0);
    }
  }
  // The evaluators are locals of the branches below and m_width only borrows them, so both
  // pointers are cleared before lay returns, also when an exception passes.
  auto lay = [&](const QeGeCurve3d& curve, const LinetypeWidthEvaluator* width,
                 CompositeCurveWidthEvaluatorBase* pieceWidth) {
    m_width = width;
    m_pieceWidth = pieceWidth;
    struct Reset {
      const LinetypeWidthEvaluator*& width;
      CompositeCurveWidthEvaluatorBase*& pieceWidth;
      ~Reset() {
        width = nullptr;
        pieceWidth = nullptr;
      }
    } reset{m_width, m_pieceWidth};
    applyTo(curve, QeGiLinetypeApplier::kAskCurve);
  };
  // Widths are measured in the polyline's own space.
  if (perSegmentMarkers) {
    if (pieces.isEmpty()) return;
    const QeGeCompositeCurve3d curve(pieces);
    if (thin) {
      lay(curve, nullptr, nullptr);
    } else if (constantWide) {
      CompositeCurveWidthEvaluatorBase width(constant, curve, m_normal, frame.xform);
      // The same object is passed twice: as the evaluator that gives the widths and as the one
      // that is told which piece comes next.
      lay(curve, &width, &width);
    } else {
      CompositeCurveVarWidthEvaluator width(widths, curve, m_normal, frame.xform);
      lay(curve, &width, &width);
    }
    return;
  }
  if (points.size() < 2) return;
  const QeGePolyline3d curve(static_cast<int>(points.size()), points.data());
  if (thin) {
    lay(curve, nullptr, nullptr);
  } else if (constantWide) {
    const CurveWidthEvaluator width(constant, curve, m_normal, frame.xform);
    lay(curve, &width, nullptr);
  } else {
    const CurveVarWidthEvaluator width(widths, curve, m_normal, frame.xform);
    lay(curve, &width, nullptr);
  }
}

// Lays the pattern afresh on each segment, which also lets a width taper from one end to the
// other. Thin arcs that stay circular are laid directly; other arcs go through an ellipse, and
// straight segments through m_line.
void QeGiLinetyperImpl::plineSegments(const QeGiPolyline& polyline, const QeGeMatrix3d* transform,
                                      std::uint32_t from, std::uint32_t end) {
  const PlineFrame frame = plineFrameOf(polyline, transform);
  const double constant = polyline.constantWidth();
  const bool perSegmentMarkers = perPieceMarkers();
  for (std::uint32_t i = from; i < end; ++i) {
    const PlineSegment s = segmentAt(polyline, frame, i);
    double w0 = constant, w1 = constant;
    if (std::fabs(constant) <= kTol && polyline.hasWidth()) polyline.getWidthsAt(i, w0, w1);
    const bool wide = std::fabs(constant) > kTol || std::fabs(w0) > kTol || std::fabs(w1) > kTol;
    if (perSegmentMarkers) markPiece(static_cast<std::int32_t>(i));
    const QeGePoint3d p = frame.placed(s.p), q = frame.placed(s.q);
    if (s.arc) {
      if (!wide && frame.uniform) {
        applyTo(placedCircArc(frame, s), QeGiLinetypeApplier::kOpen);
        continue;
      }
      // A wide arc's pattern is measured further out than its centre line;
      // its dashes are drawn on the arc itself.
      const QeGeEllipArc3d ellipse = placedEllipArc(frame, s);
      const QeGeCachingCurve3d cached(ellipse, deviation(kCurveDeviation, frame.placed(s.centre)));
      QeGeInterval interval;
      cached.getInterval(interval);
      const double r = s.bulge.radius;
      // The pattern is measured half the mean width outside the centre line. Radius 10 with widths
      // 2 and 2 gives (10 + 1) / 10 = 1.1. The added part is capped at the radius, so the ratio
      // does not pass 2.
      const double ratio = r > kTol ? (r + std::min(r, (w0 + w1) / 4.0)) / r : 1.0;
      const QeGeLengthScaledCurve3d walked(cached, ratio);
      // The widths run out from the arc's centre where it is drawn; the arc
      // keeps its own radius, so they are the polyline's own, mapped as the
      // points they run out to.
      QeGeCircArc3d placed = s.worldArc();
      if (frame.xform) placed.setCenter(frame.placed(s.centre));
      const CircArcWidthEvaluator width(w0, w1, placed, interval.upperBound());
      // A thin arc under a transform that does not keep circles also comes this way, and it gets
      // no width.
      m_width = wide ? &width : nullptr;
      struct Reset {
        const LinetypeWidthEvaluator*& width;
        ~Reset() { width = nullptr; }
      } reset{m_width};
      // The pattern is laid along the scaled curve, but its parameters are drawn on the unscaled
      // one.
      applyTo(walked, QeGiLinetypeApplier::kOpen, &cached);
      continue;
    }
    m_line.set(p, q - p);
    // m_line has to be set first, as the evaluator takes its direction in the constructor.
    const LineSegWidthEvaluator width(w0, w1, m_line, m_normal, frame.xform);
    m_width = wide ? &width : nullptr;
    struct Reset {
      const LinetypeWidthEvaluator*& width;
      ~Reset() { width = nullptr; }
    } reset{m_width};
    // When the pattern does not fit, the segment is shown by dots at its ends, just one if the
    // ends coincide.
    if (!applyTo(m_line, QeGiLinetypeApplier::kOpen)) {
      sendDot(p, 0.0);
      if (!p.isEqualTo(q)) sendDot(q, 1.0);
    }
  }
}

// ---------------------------------------------------------------------------
// What the applier reports

bool QeGiLinetyperImpl::perPieceMarkers() const {
  const QeGiConveyorContext* context = QeGiGeometrySimplifier::drawContext();
  return context && (context->drawingFlags() & 0x40) != 0;
}

void QeGiLinetyperImpl::markPiece(std::int32_t piece) {
  // Pieces count from 0 and markers from 1.
  if (QeGiSubEntityTraits* face = traits()) face->setSelectionMarker(piece + 1);
}

// With a width, the dot becomes a two-point stroke from one edge to the other, since widen() turns
// one point into two. The parameter serves only to look up the width there, so it must be in the
// terms the evaluator expects, local to the piece for composites.
void QeGiLinetyperImpl::sendDot(const QeGePoint3d& point, double param) {
  if (m_width) {
    std::vector<QeGePoint3d> across{point};
    m_width->widen(across, {param});
    // A filled wide line in 2D is as wide as its width: the stroke across
    // it draws without a lineweight of its own.
    QeGiTraitsScope scope(QeGiGeometrySimplifier::drawContext());
    // The scope ends with this function, so the zero lineweight applies to this stroke alone.
    if (scope.active() && renderMode() == 0 && fillDecision().fill) {
      scope.setLineWeight(0);
      notifyTraits();
    }
    destGeometry().polylineProc(2, across.data(), normalOrNull(), extrusionOrNull(), -1);
    return;
  }
  destGeometry().polylineProc(1, &point, normalOrNull(), extrusionOrNull(), -1);
}

void QeGiLinetyperImpl::addDot(double param) {
  if (!m_curve) return;
  // With per-piece markers the dot is placed through its own piece, using the local parameter. A
  // piece number out of range falls through to the whole curve below.
  if (m_curve->type() == QeGe::kCompositeCrv3d && perPieceMarkers()) {
    int piece = 0;
    const auto* composite = static_cast<const QeGeCompositeCurve3d*>(m_curve);
    const double local = composite->globalToLocalParam(param, piece);
    QeGeCurve3dSharedPtrArray pieces;
    composite->getCurveList(pieces);
    if (piece >= 0 && static_cast<std::uint32_t>(piece) < pieces.length()) {
      markPiece(piece);
      // Has to come before sendDot(), which asks the evaluator for the width of the piece set
      // here.
      if (m_pieceWidth) m_pieceWidth->setPieceIndex(piece);
      sendDot(pieces[static_cast<std::uint32_t>(piece)]->evalPoint(local), local);
      return;
    }
  }
  sendDot(m_curve->evalPoint(param), param);
}

void QeGiLinetyperImpl::addDash(double from, double to) {
  if (m_curve) dashOn(*m_curve, from, to);
}

// A dash over a polyline of sample points with widths: one filled outline
// per run between repeated vertices, where the width may change.
void QeGiLinetyperImpl::widePolylineDash(const QeGeCurve3d& curve, double from, double to) {
  QeGePoint3dArray points;
  QeGeDoubleArray params;
  curve.getSamplePoints(from, to, 0.0, points, params);
  const std::uint32_t n = points.length();
  std::uint32_t start = 0;
  // Runs one step past the last sample so that the final run is closed too. Parameters 0, 5, 5, 8
  // break at the repeated 5 and give two outlines, samples 0 to 1 and samples 2 to 3.
  for (std::uint32_t k = 1; k <= n; ++k) {
    if (k < n && std::fabs(params[k] - params[k - 1]) > kTol) continue;
    const std::uint32_t last = k - 1;
    // A run of one sample has no length and gives no outline.
    if (last > start) {
      std::vector<QeGePoint3d> outline;
      std::vector<double> at;
      for (std::uint32_t j = start; j <= last; ++j) {
        // For the samples 0, 5, 5, 8 the first 5 is looked up just under 5 and, with m_nudge, the
        // second just over it. The small step also takes the tangent from the run's own side of a
        // corner. The points themselves are not moved.
        double param = params[j];
        // A run's end takes the width of its own side of the vertex; the
        // evaluators read a vertex's own parameter as the side after it.
        if (j == last)
          param -= kTol;
        else if (j != 0 && m_nudge)
          param += kTol;
        outline.push_back(points[j]);
        at.push_back(param);
      }
      m_width->widen(outline, at);
      destGeometry().polygonProc(static_cast<std::int32_t>(outline.size()), outline.data(), normalOrNull(),
                                 extrusionOrNull());
    }
    start = k;
  }
}

// Sends the part of a curve between two parameters as the matching primitive. Caching curves and
// composites call it again for the curve or pieces they hold; a type not listed draws nothing.
// Widths are applied here to lines and polylines.
void QeGiLinetyperImpl::dashOn(const QeGeCurve3d& curve, double from, double to) {
  QeGiConveyorGeometry& out = destGeometry();
  switch (curve.type()) {
    case QeGe::kCircArc3d: {
      const auto& arc = static_cast<const QeGeCircArc3d&>(curve);
      const double sweep = to - from;
      // A sweep of a full turn is sent as a circle, without a start direction.
      if (std::fabs(sweep - 2.0 * std::numbers::pi) <= kTol)
        out.circleProc(arc.center(), arc.radius(), arc.normal(), extrusionOrNull());
      else
        out.circularArcProc(arc.center(), arc.radius(), arc.normal(), arc.evalPoint(from) - arc.center(), sweep,
                            kQeGiArcSimple, extrusionOrNull());
      return;
    }
    case QeGe::kEllipArc3d: {
      // An ellipse's parameters are its angles.
      QeGeEllipArc3d piece(static_cast<const QeGeEllipArc3d&>(curve));
      piece.setAngles(from, to);
      out.ellipArcProc(piece, nullptr, kQeGiArcSimple, extrusionOrNull());
      return;
    }
    case QeGe::kNurbCurve3d: {
      QeGeNurbCurve3d piece(static_cast<const QeGeNurbCurve3d&>(curve));
      piece.setInterval(QeGeInterval(from, to));
      out.nurbsProc(piece);
      return;
    }
    case QeGe::kExternalCurve3d: {
      // A caching curve keeps the parameters of the curve it samples.
      if (const QeGeCurve3d* original = static_cast<const QeGeCachingCurve3d&>(curve).originalCurve())
        dashOn(*original, from, to);
      return;
    }
    case QeGe::kLineSeg3d: {
      std::vector<QeGePoint3d> points{curve.evalPoint(from), curve.evalPoint(to)};
      if (m_width) {
        // The line's parameters run from 0 to 1, the same range over which the line evaluator
        // blends its widths. Two points become the four corners of the dash.
        m_width->widen(points, {from, to});
        out.polygonProc(4, points.data(), normalOrNull(), extrusionOrNull());
      } else {
        out.polylineProc(2, points.data(), normalOrNull(), extrusionOrNull(), -1);
      }
      return;
    }
    case QeGe::kPolyline3d: {
      if (m_width) {
        widePolylineDash(curve, from, to);
        return;
      }
      QeGePoint3dArray points;
      QeGeDoubleArray params;
      curve.getSamplePoints(from, to, 0.0, points, params);
      if (points.length() < 2) return;
      out.polylineProc(static_cast<std::int32_t>(points.length()), points.getPtr(), normalOrNull(),
                       extrusionOrNull(), -1);
      return;
    }
    case QeGe::kCompositeCrv3d: {
      const auto& composite = static_cast<const QeGeCompositeCurve3d&>(curve);
      QeGeCurve3dSharedPtrArray pieces;
      composite.getCurveList(pieces);
      int first = 0, last = 0;
      const double a = composite.globalToLocalParam(from, first);
      const double b = composite.globalToLocalParam(to, last);
      const int count = static_cast<int>(pieces.length());
      if (first < 0 || last < 0 || first >= count || last >= count) return;
      const bool markers = perPieceMarkers();
      auto piece = [&](int i, double lo, double hi) {
        const QeGeCurve3d& c = *pieces[static_cast<std::uint32_t>(i)];
        // A dash that ends exactly on a joint would leave an empty part on the neighbouring piece;
        // such parts are dropped before any marker is set.
        if (hi <= lo) return;
        if (markers) markPiece(i);
        // The width of a piece is looked up by this index, so it is set before the piece is drawn.
        if (m_pieceWidth) m_pieceWidth->setPieceIndex(i);
        dashOn(c, lo, hi);
      };
      auto bounds = [&](int i, double& lo, double& hi) {
        QeGeInterval interval;
        pieces[static_cast<std::uint32_t>(i)]->getInterval(interval);
        lo = interval.lowerBound();
        hi = interval.upperBound();
      };
      double lo = 0, hi = 0;
      // On one piece with a greater than b, the dash runs out of the piece, round the closed curve
      // and back into it, so it takes the long way below.
      if (first == last && a <= b) {
        piece(first, a, b);
        return;
      }
      bounds(first, lo, hi);
      piece(first, a, hi);
      // A closed composite may wrap past its last piece.
      for (int i = (first + 1) % count; i != last; i = (i + 1) % count) {
        bounds(i, lo, hi);
        piece(i, lo, hi);
      }
      bounds(last, lo, hi);
      piece(last, lo, b);
      return;
    }
    default:
      return;
  }
}

// Places one text or shape of the pattern. It builds a frame from the point, the curve's direction
// and the normal, turns the style's size and mirroring into the two vectors u and v, and moves the
// base point for elements that have to be kept upright.
void QeGiLinetyperImpl::addShape(double param, const QeLinetypeDash& dash) {
  if (!m_curve) return;
  // The frame at the parameter.
  QeGePoint3d point;
  QeGeVector3d direction;
  if (m_curve->type() == QeGe::kPolyline3d) {
    const auto& line = static_cast<const QeGePolyline3d&>(*m_curve);
    const QeGePoint3dArray& v = line.vertices();
    point = line.evalPoint(param);
    // Polyline parameters are lengths, so the segment is found by adding up segment lengths. A
    // parameter on a vertex belongs to the segment that ends there: with vertices at 0, 5 and 8,
    // parameter 5 picks the first segment.
    double before = 0.0;
    std::uint32_t segment = 0;
    for (; segment + 1 < v.length(); ++segment) {
      const double length = v[segment].distanceTo(v[segment + 1]);
      if (param <= before + length) break;
      before += length;
    }
    // The direction is kept while elements stay on the same segment; applyTo() resets the number
    // for each new curve.
    if (static_cast<std::int32_t>(segment) != m_frameSegment) {
      m_frameSegment = static_cast<std::int32_t>(segment);
      // Repeated vertices have no direction between them, so the next distinct one is taken.
      std::uint32_t next = segment + 1;
      while (next < v.length() && v[next].isEqualTo(v[segment])) ++next;
      m_frameDirection = next < v.length() ? unit(v[next] - v[segment]) : QeGeVector3d(1, 0, 0);
    }
    direction = m_frameDirection;
  } else {
    QeGeVector3dArray derivatives;
    point = m_curve->evalPoint(param, 1, derivatives);
    direction = derivatives.length() ? unit(derivatives[0]) : QeGeVector3d(1, 0, 0);
  }
  const QeGeVector3d normal = m_hasNormal ? m_normal : unit(direction.crossProduct(direction.perpVector()));
  // For direction X and normal Z this is Y, the left side of the curve as seen against the normal.
  QeGeVector3d up = normal.crossProduct(direction);
  // Taken before the direction is turned, so the offset follows the curve even when the element
  // itself has an absolute rotation.
  QeGeVector3d offset = direction * dash.offset.x + up * dash.offset.y;
  // An absolute rotation turns from world X, a relative one from the curve.
  if (dash.flags & QeLinetypeDash::kAbsoluteRotation) direction = QeGeVector3d(1, 0, 0);
  // Other elements turn about their insertion point, by turning the direction before u and v are
  // made. A kNewer element turns further down, about its middle.
  if (!(dash.flags & QeLinetypeDash::kNewer)) direction.rotateBy(dash.shapeRotation, normal);

  // The style of the element: the last one again, else read.
  if (!m_styleKnown || dash.style.stub() != m_lastStyle.stub()) {
    m_lastStyle = dash.style;
    m_styleKnown = true;
    m_style = QeGiTextStyle();
    // A failed lookup is remembered as well, so a run of elements with the same missing style asks
    // once and draws nothing.
    m_styleFound = m_source && m_source->textStyle(dash.style, m_style);
  }
  if (!m_styleFound) return;
  QeGiTextStyle working = m_style;
  // The working style is of unit size without stretch or slant, because the size is carried by u
  // and v; otherwise it would count twice.
  working.textSize = 1.0;
  working.widthFactor = 1.0;
  working.obliquingAngle = 0.0;
  double s = dash.shapeScale;
  // For text styles the style's own size multiplies the scale: scale 0.5 and size 2 give 1. Shape
  // files have no part in this, and a product of zero is replaced by 1 so that u and v keep a
  // length.
  if (!m_style.isShapeFile() && std::fabs(m_style.textSize) > kTol) s *= m_style.textSize;
  if (std::fabs(s) <= kTol) s = 1.0;
  QeGeVector3d u = unit(direction) * s;
  QeGeVector3d v = normal.crossProduct(u);
  // If the normal runs along u the cross product vanishes, and some other perpendicular is used.
  v = v.length() > kTol ? unit(v) * s : unit(u.perpVector()) * s;
  // Mirroring is done by reversing the vectors, and the flags are then cleared so that the
  // destination does not mirror again.
  if (m_style.styleFlags & QeGiTextStyle::kBackward) u = -u;
  if (m_style.styleFlags & QeGiTextStyle::kUpsideDown) v = -v;
  working.setStyleFlag(QeGiTextStyle::kBackward, false);
  working.setStyleFlag(QeGiTextStyle::kUpsideDown, false);

  QeGePoint3d base = point;
  if (dash.flags & QeLinetypeDash::kNewer) {
    // Upright: an element that would read right to left is drawn from its
    // other end; a rotated one turns about its middle.
    const bool leftward = direction.x < -kTol;
    // The element is measured only if one of the two applies. An absolute rotation has already set
    // the direction to X, so it does not count as leftward.
    const bool rotated = std::fabs(dash.shapeRotation) > kTol;
    double angle = 0.0;
    if (leftward || rotated) {
      QeGePoint3d lo, hi, endPoint;
      const QeGiConveyorContext* context = QeGiGeometrySimplifier::drawContext();
      QeGiContext* gi = context ? context->giContext() : nullptr;
      if (gi && (dash.flags & QeLinetypeDash::kText)) {
        gi->textExtents(working, dash.text.c_str(), -1, 0, lo, hi, &endPoint);
      } else if (gi) {
        // A shape starts at its insertion point: the right of its box is
        // where it ends.
        gi->shapeExtents(working, dash.shapeNumber, lo, hi);
        endPoint = QeGePoint3d(hi.x, 0.0, 0.0);
      }
      // The extents are those of the unit-size style, so the length of v brings them to drawing
      // size: an end point at 3 with a v of 0.5 gives a width of 1.5.
      const double vl = v.length();
      const double w = ((m_style.styleFlags & QeGiTextStyle::kShxFont) ? hi.x - lo.x : endPoint.x) * vl;
      const QeGeVector3d along = unit(direction);
      if (leftward) {
        // The base moves to the element's far end and the element is turned by half a turn, so it
        // covers the same stretch of curve. The y offset changes sign with it: on a curve running
        // to minus X with normal Z, up is minus Y, and a positive offset must now lead to plus Y.
        base = base + along * w;
        offset = along * dash.offset.x - up * dash.offset.y;
        up = -up;
        angle = std::numbers::pi;
      }
      if (rotated) {
        // The middle is half a width along the reading direction and half a height up from the
        // base; for a leftward curve the reading direction is against the curve, and up has been
        // reversed already.
        const QeGePoint3d centre = base + unit(leftward ? -direction : direction) * (w / 2) + up * ((hi.y - lo.y) * vl / 2);
        // Turning the arm from the middle to the base moves the base so that the middle stays
        // where it was.
        QeGeVector3d arm = base - centre;
        arm.rotateBy(dash.shapeRotation, normal);
        base = centre + arm;
        angle += dash.shapeRotation;
      }
    }
    // Both vectors take the sum of the half turn and the rotation, matching the moved base; with
    // neither the angle is 0.
    u.rotateBy(angle, normal);
    v.rotateBy(angle, normal);
  }
  const QeGePoint3d position = base + offset;
  if (dash.flags & QeLinetypeDash::kText)
    destGeometry().textProc(position, u, v, dash.text, -1, false, working, extrusionOrNull());
  else
    destGeometry().shapeProc(position, u, v, dash.shapeNumber, working, extrusionOrNull());
}
