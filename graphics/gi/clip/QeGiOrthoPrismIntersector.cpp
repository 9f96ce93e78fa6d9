/*
 * Cuts incoming geometry against a clip environment and hands the surviving parts to the
 * destination. Sources are linked to this node only while a boundary or a Z limit exists;
 * otherwise they are linked straight to its destination. Polylines go through the environment at
 * once, while curves, shapes and text are drawn by the simplifier into a recorder that stands in
 * as destination, and the clip flags then choose between replaying the pieces and forwarding the
 * original call. Lines and rays are cut as parameter ranges, images through their outline.
 * Environment, point buffer, recorder and flags are shared members, so calls on one node must not
 * overlap.
 */
#include "graphics/gi/clip/QeGiOrthoPrismIntersector.h"

#include <cmath>
#include <limits>

#include "geometry/QeGeBoundBlock3d.h"
#include "graphics/gi/QeGiModule.h"
#include "graphics/gi/QeGiRasterImage.h"
#include "graphics/gi/QeGiTraits.h"
#include "kernel/QeError.h"

QE_GI_DEFINE_MEMBERS(QeGiOrthoPrismIntersector, QeGiConveyorNode, kQeGiClassOrthoPrismIntersector)

using namespace QeGiClip;

namespace {

// Treats a parameter as an open end once its magnitude reaches the largest double, so real
// infinities count too. NaN fails the comparison and counts as finite.
bool infinite(double t) { return std::fabs(t) >= std::numeric_limits<double>::max(); }

// Puts the destination back however the slot ends.
class DestinationGuard {
public:
  // The current destination is read in the initializer list, before the body replaces it. Only the
  // stored destination changes; the sources keep their links. The replacement must outlive the
  // guard.
  DestinationGuard(QeGiOrthoPrismIntersectorImpl& node, QeGiConveyorGeometry& replacement)
      : m_node(node), m_saved(node.destGeometry()) {
    m_node.storeDestGeometry(replacement);
  }
  // Runs on exceptions as well, so a draw that throws cannot leave the node pointing at the
  // replacement.
  ~DestinationGuard() { m_node.storeDestGeometry(m_saved); }
  DestinationGuard(const DestinationGuard&) = delete;
  DestinationGuard& operator=(const DestinationGuard&) = delete;

private:
  QeGiOrthoPrismIntersectorImpl& m_node;
  QeGiConveyorGeometry& m_saved;
};

}  // namespace

QeRxClass* QeGiOrthoPrismIntersectorImpl::classDescriptor() const {
  return qegiClassAt(kQeGiClassOrthoPrismIntersector);
}

// The node's own class is asked first; the inherited lookup runs only when that gives no answer.
QeRxObject* QeGiOrthoPrismIntersectorImpl::queryProtocol(const QeRxClass* pClass) const {
  if (QeRxObject* answer = QeRxQueryOwnProtocol(this, qegiClassAt(kQeGiClassOrthoPrismIntersector), pClass))
    return answer;
  return QeGiOrthoPrismIntersector::queryProtocol(pClass);
}

QeGiOrthoPrismIntersectorImpl::QeGiOrthoPrismIntersectorImpl() = default;

QeGiOrthoPrismIntersectorImpl::~QeGiOrthoPrismIntersectorImpl() = default;

// One Z limit without any boundary is enough to keep the node in the path.
bool QeGiOrthoPrismIntersectorImpl::isActive() const {
  return !m_env.boundaryPoints().empty() || m_env.hasLowerLimit() || m_env.hasUpperLimit();
}

// Whatever can change the result of isActive() or the destination has to link the sources again
// with this value, as setDestGeometry and afterBoundaryChange do.
QeGiConveyorGeometry& QeGiOrthoPrismIntersectorImpl::linkTarget() {
  return isActive() ? static_cast<QeGiConveyorGeometry&>(*this) : destGeometry();
}

// The pointer is kept without a check for duplicates, and the source is linked at once to the
// target that applies now.
void QeGiOrthoPrismIntersectorImpl::addSourceNode(QeGiConveyorOutput& source) {
  m_sources.push_back(&source);
  source.setDestGeometry(linkTarget());
}

void QeGiOrthoPrismIntersectorImpl::setDestGeometry(QeGiConveyorGeometry& geometry) {
  // Must come before linkTarget(), which returns the stored destination when the node is inactive;
  // in the other order the sources would be linked to the old one.
  storeDestGeometry(geometry);
  setSourcesDest(linkTarget());
}

// Both base classes take the context through their own setter, so it has to be given to each of
// them.
void QeGiOrthoPrismIntersectorImpl::setDrawContext(QeGiConveyorContext* context) {
  QeGiConveyorNodeImpl::setDrawContext(context);
  QeGiGeometrySimplifier::setDrawContext(context);
}

void QeGiOrthoPrismIntersectorImpl::setBoundary(const std::vector<QeGePoint2d>& points, bool useLower, double lower,
                                                bool useUpper, double upper) {
  // A limit that is switched off is replaced by its "no limit" constant, so the number passed by
  // the caller is ignored then.
  m_env.setBoundary(points, useLower ? lower : kNoLowerLimit, useUpper ? upper : kNoUpperLimit, 1e-9);
  afterBoundaryChange({points});
}

void QeGiOrthoPrismIntersectorImpl::setBoundaryPoints(std::int32_t count, const QeGePoint2d* points, bool useLower,
                                                      double lower, bool useUpper, double upper) {
  m_env.setBoundaryPoints(count, points, useLower ? lower : kNoLowerLimit, useUpper ? upper : kNoUpperLimit, 1e-9);
  // The loop is read back from the environment rather than from the raw pointer and count, so the
  // working boundary is built from the points the environment holds.
  afterBoundaryChange({m_env.boundaryPoints()});
}

void QeGiOrthoPrismIntersectorImpl::setBoundaryLoops(const std::vector<std::vector<QeGePoint2d>>& loops,
                                                     bool useLower, double lower, bool useUpper, double upper) {
  m_env.setBoundaryLoops(loops, useLower ? lower : kNoLowerLimit, useUpper ? upper : kNoUpperLimit, 1e-9);
  afterBoundaryChange(loops);
}

// Rebuilds the working loops and then links the sources again, because the change may have made
// the node active or inactive. The environment must already hold the new boundary, as isActive()
// reads it.
void QeGiOrthoPrismIntersectorImpl::afterBoundaryChange(const std::vector<std::vector<QeGePoint2d>>& loops) {
  m_workingBoundary.clear();
  for (const std::vector<QeGePoint2d>& points : loops) {
    // Two points are opposite corners: (0,0) and (4,3) become (0,0), (0,3), (4,3), (4,0). Empty
    // loops are dropped, and other loops are copied as they are.
    if (points.size() == 2)
      m_workingBoundary.push_back({points[0], QeGePoint2d(points[0].x, points[1].y), points[1],
                                   QeGePoint2d(points[1].x, points[0].y)});
    else if (!points.empty())
      m_workingBoundary.push_back(points);
  }
  setSourcesDest(linkTarget());
}

// Returns the environment's points, not the expanded working loops, so a rectangle given by two
// corners is not read from its four-corner form here. The limits mean something only where their
// flag is true.
void QeGiOrthoPrismIntersectorImpl::boundary(std::vector<QeGePoint2d>& points, bool& useLower, double& lower,
                                             bool& useUpper, double& upper) const {
  points = m_env.boundaryPoints();
  lower = m_env.lowerLimit();
  upper = m_env.upperLimit();
  useLower = m_env.hasLowerLimit();
  useUpper = m_env.hasUpperLimit();
}

// ---------------------------------------------------------------------------
// Polylines

void QeGiOrthoPrismIntersectorImpl::polylineProc(std::int32_t count, const QeGePoint3d* points,
                                                 const QeGeVector3d* normal, const QeGeVector3d* extrusion,
                                                 std::int32_t marker) {
  // Set before the argument check, so even an empty polyline counts as seen when textProc asks
  // whether the text drew anything.
  m_outlineSeen = true;
  if (count <= 0 || !points) return;
  m_pointBuffer.clear();
  m_pointBuffer.reserve(static_cast<std::size_t>(count));
  const double tol = m_env.tolerance();
  // A missing extrusion and one of zero length within tolerance are handled alike: the polyline is
  // clipped as a plain line, with no band to cut.
  if (!extrusion || extrusion->isZeroLength(QeGeTolerance(tol, tol))) {
    PolylineClipReactor reactor(destGeometry(), m_pointBuffer, normal, extrusion, marker);
    m_outlineClipped = m_env.clipPolyline(count, points, reactor) != kWhollyInside;
    return;
  }
  // The Z spread decides the path: a flat outline can be clipped as one line with a shortened
  // extrusion, while a band over a sloping outline needs its faces cut one by one.
  double zMin = points[0].z, zMax = points[0].z;
  for (std::int32_t i = 1; i < count; ++i) zMin = std::min(zMin, points[i].z), zMax = std::max(zMax, points[i].z);
  if (zMax - zMin > m_env.xyTolerance()) {
    // Not flat: the faces of the band are clipped as polygons.
    QeGiGeometrySimplifier::polylineProc(count, points, normal, extrusion, marker);
    return;
  }
  // Parameters along the extrusion, from 0 at the base to 1 at the far end, which clipZ narrows to
  // the part between the limits. With the base at 0, a height of 10 and limits 2 and 7 they become
  // 0.2 and 0.7. The first point can stand for all because the outline is flat here.
  double t0 = 0.0, t1 = 1.0;
  if (!m_env.clipZ(points[0], *extrusion, t0, t1)) {
    // The whole band lies outside the limits. Nothing is sent, but the flag must say so, or a
    // recording would take the outline for untouched and pass the original on.
    m_outlineClipped = true;
    return;
  }
  const QeGeVector3d* passed = extrusion;
  if (t1 < 1.0) {
    m_extrusionScratch.set(extrusion->x, extrusion->y, extrusion->z * (t1 - t0));
    passed = &m_extrusionScratch;
  }
  if (t0 > 0.0) {
    // The base lies below the lower limit: the inside part starts there,
    // and the limits have been applied to the extrusion already.
    PolylineClipReactorMoveZ reactor(destGeometry(), m_pointBuffer, normal, passed, marker,
                                     zMin + t0 * extrusion->z);
    // Saves the limits before they are lifted and restores them when the block is left, including
    // by an exception from the destination.
    struct LimitsBack {
      Environment& env;
      double lower, upper;
      ~LimitsBack() { env.setLimits(lower, upper); }
    } back{m_env, m_env.lowerLimit(), m_env.upperLimit()};
    // The points still have their old Z, below the limit, and would be thrown away if the limits
    // stayed on; the reactor is given the new Z separately.
    m_env.setLimits(kNoLowerLimit, kNoUpperLimit);
    m_outlineClipped = m_env.clipPolyline(count, points, reactor) != kWhollyInside;
    return;
  }
  PolylineClipReactor reactor(destGeometry(), m_pointBuffer, normal, passed, marker);
  m_outlineClipped = m_env.clipPolyline(count, points, reactor) != kWhollyInside;
}

// Receives the simplifier's tessellated outlines, which carry no normal, extrusion or marker.
void QeGiOrthoPrismIntersectorImpl::polylineOut(std::int32_t count, const QeGePoint3d* points) {
  m_outlineSeen = true;
  m_pointBuffer.clear();
  // A negative count is raised to zero first; converted to an unsigned size it would ask for an
  // enormous buffer.
  m_pointBuffer.reserve(static_cast<std::size_t>(std::max(count, 0)));
  PolylineClipReactor reactor(destGeometry(), m_pointBuffer, nullptr, nullptr, -1);
  m_outlineClipped = m_env.clipPolyline(count, points, reactor) != kWhollyInside;
}

// ---------------------------------------------------------------------------
// Curves, shapes and text: tessellated into the recorder, passed on whole
// when nothing was cut.

template <class Draw, class Pass>
void QeGiOrthoPrismIntersectorImpl::clipByRecording(Draw draw, Pass pass) {
  // Rewinding here would lose the pieces that the outer recording has already collected.
  if (&destGeometry() == &m_recorder) {
    // Nested in a recording: the pieces go to the recorder directly.
    m_outlineClipped = m_clipped = false;
    draw();
    return;
  }
  m_recorder.rewind();
  m_outlineClipped = m_clipped = false;
  {
    // The inner block ends the swap before anything is sent on. Both pass() and the replay read
    // destGeometry(), and would otherwise address the recorder itself.
    DestinationGuard guard(*this, m_recorder);
    draw();
  }
  // Forwarding the original call keeps a circle a circle for the destination instead of turning it
  // into its tessellation.
  if (!m_outlineClipped && !m_clipped) {
    m_recorder.rewind();
    pass();
    return;
  }
  // Something was clipped and no piece is left, so the primitive lies outside and the destination
  // gets no call.
  if (m_recorder.position() == 0) return;
  m_recorder.play(destGeometry());
  // Leaves the recorder empty for the next primitive.
  m_recorder.rewind();
}

void QeGiOrthoPrismIntersectorImpl::circleProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                                               const QeGeVector3d* extrusion) {
  // The qualified call is needed: an unqualified circleProc would enter this override again and
  // never end. The simplifier's output returns through this object's own virtual methods, where it
  // is clipped. The other curve methods follow the same pattern.
  clipByRecording([&] { QeGiGeometrySimplifier::circleProc(center, radius, normal, extrusion); },
                  [&] { destGeometry().circleProc(center, radius, normal, extrusion); });
}

void QeGiOrthoPrismIntersectorImpl::circle3ptProc(const QeGePoint3d& first, const QeGePoint3d& second,
                                                  const QeGePoint3d& third, const QeGeVector3d* extrusion) {
  clipByRecording([&] { QeGiGeometrySimplifier::circle3ptProc(first, second, third, extrusion); },
                  [&] { destGeometry().circle3ptProc(first, second, third, extrusion); });
}

void QeGiOrthoPrismIntersectorImpl::circularArcProc(const QeGePoint3d& center, double radius,
                                                    const QeGeVector3d& normal, const QeGeVector3d& startVector,
                                                    double sweepAngle, std::int32_t arcType,
                                                    const QeGeVector3d* extrusion) {
  clipByRecording(
      [&] {
        QeGiGeometrySimplifier::circularArcProc(center, radius, normal, startVector, sweepAngle, arcType, extrusion);
      },
      [&] { destGeometry().circularArcProc(center, radius, normal, startVector, sweepAngle, arcType, extrusion); });
}

void QeGiOrthoPrismIntersectorImpl::circularArc3ptProc(const QeGePoint3d& start, const QeGePoint3d& point,
                                                       const QeGePoint3d& end, std::int32_t arcType,
                                                       const QeGeVector3d* extrusion) {
  clipByRecording([&] { QeGiGeometrySimplifier::circularArc3ptProc(start, point, end, arcType, extrusion); },
                  [&] { destGeometry().circularArc3ptProc(start, point, end, arcType, extrusion); });
}

void QeGiOrthoPrismIntersectorImpl::ellipArcProc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints,
                                                 std::int32_t arcType, const QeGeVector3d* extrusion) {
  clipByRecording([&] { QeGiGeometrySimplifier::ellipArcProc(arc, endPoints, arcType, extrusion); },
                  [&] { destGeometry().ellipArcProc(arc, endPoints, arcType, extrusion); });
}

void QeGiOrthoPrismIntersectorImpl::nurbsProc(const QeGeNurbCurve3d& curve) {
  clipByRecording([&] { QeGiGeometrySimplifier::nurbsProc(curve); }, [&] { destGeometry().nurbsProc(curve); });
}

void QeGiOrthoPrismIntersectorImpl::shapeProc(const QeGePoint3d& position, const QeGeVector3d& direction,
                                              const QeGeVector3d& upVector, std::int32_t shapeNumber,
                                              const QeGiTextStyle& style, const QeGeVector3d* extrusion) {
  clipByRecording(
      [&] { QeGiGeometrySimplifier::shapeProc(position, direction, upVector, shapeNumber, style, extrusion); },
      [&] { destGeometry().shapeProc(position, direction, upVector, shapeNumber, style, extrusion); });
}

void QeGiOrthoPrismIntersectorImpl::textProc(const QeGePoint3d& position, const QeGeVector3d& direction,
                                             const QeGeVector3d& upVector, const QeString& message,
                                             std::int32_t length, bool raw, const QeGiTextStyle& style,
                                             const QeGeVector3d* extrusion) {
  // Inside another recording the text only adds its pieces; replay, traits and the choice to
  // forward are left to the outer call.
  if (&destGeometry() == &m_recorder) {
    QeGiGeometrySimplifier::textProc(position, direction, upVector, message, length, raw, style, extrusion);
    return;
  }
  m_recorder.rewind();
  m_outlineClipped = m_clipped = false;
  // These flags tell text that drew nothing apart from text that lies wholly inside, since neither
  // sets a clip flag.
  m_outlineSeen = m_polygonSeen = m_shellSeen = false;
  {
    DestinationGuard guard(*this, m_recorder);
    QeGiGeometrySimplifier::textProc(position, direction, upVector, message, length, raw, style, extrusion);
  }
  if (!m_outlineClipped && !m_clipped) {
    m_recorder.rewind();
    // Text without any outline, polygon or shell, such as an empty message, is not passed on at
    // all.
    if (m_outlineSeen || m_polygonSeen || m_shellSeen)
      destGeometry().textProc(position, direction, upVector, message, length, raw, style, extrusion);
    return;
  }
  // The pieces go on filled as the text would have been: shape-font
  // strokes only in the shaded modes; the glyphs of other fonts by the
  // text fill, and as glyphs, so that they fill in every mode as whole text
  // does.
  QeGiConveyorContext* context = QeGiGeometrySimplifier::drawContext();
  QeGiTraitsScope scope(context);
  // Without held traits the pieces are replayed with the fill as it stands. The context is used
  // without a null check below, so held traits must imply a context.
  if (QeGiSubEntityTraitsData* held = heldTraits()) {
    const bool shapeFont = qegiDrawsWithShapeFont(style, context);
    // With a shape font, render mode 2 gives no fill and mode 3 gives fill, whatever the text fill
    // mode says; for other fonts only the text fill mode counts.
    const std::int32_t fill = shapeFont ? (renderMode() <= 2 ? kQeGiFillNever : kQeGiFillAlways)
                              : context->textFillMode() ? kQeGiFillAlways
                                                        : kQeGiFillNever;
    // The glyph flag is added to the held flags, so those already set stay in force.
    const std::uint32_t flags = shapeFont ? held->drawFlags : (held->drawFlags | kQeGiDrawingGlyphs);
    // Traits are changed and announced only when they differ, and before the replay, as the pieces
    // are to be drawn with them.
    if (held->fillType != fill || held->drawFlags != flags) {
      scope.setFillType(fill);
      if (held->drawFlags != flags) scope.setDrawFlags(flags);
      notifyTraits();
    }
  }
  m_recorder.play(destGeometry());
  m_recorder.rewind();
}

// ---------------------------------------------------------------------------
// Construction lines and rays

void QeGiOrthoPrismIntersectorImpl::xlineProc(const QeGePoint3d& point, const QeGeVector3d& direction) {
  // Both ends are open, whereas a ray starts at parameter 0.
  clipLine(point, direction, kNoLowerLimit, kNoUpperLimit);
}

void QeGiOrthoPrismIntersectorImpl::rayProc(const QeGePoint3d& point, const QeGeVector3d& direction) {
  clipLine(point, direction, 0.0, kNoUpperLimit);
}

void QeGiOrthoPrismIntersectorImpl::xlineProc2(const QeGePoint3d& first, const QeGePoint3d& second) {
  // Only the direction of the difference matters; the second point does not end the line.
  clipLine(first, second - first, kNoLowerLimit, kNoUpperLimit);
}

void QeGiOrthoPrismIntersectorImpl::rayProc2(const QeGePoint3d& base, const QeGePoint3d& through) {
  clipLine(base, through - base, 0.0, kNoUpperLimit);
}

// Sends the part from a to b in its simplest form: a segment when both ends are finite, a ray when
// one is, a construction line when none is. The parameters belong to d, which may be a longer copy
// of the given direction, so end points must be computed with d.
void QeGiOrthoPrismIntersectorImpl::emitRange(const QeGePoint3d& point, const QeGeVector3d& given,
                                              const QeGeVector3d& d, double a, double b) {
  QeGiConveyorGeometry& out = destGeometry();
  if (!infinite(a) && !infinite(b)) {
    const QeGePoint3d piece[2] = {point + a * d, point + b * d};
    out.polylineProc(2, piece, nullptr, nullptr, -1);
  } else if (!infinite(a)) {
    out.rayProc(point + a * d, a > 0.0 ? d : given);
  } else if (!infinite(b)) {
    // Only the far end was cut, so the ray starts there and runs backwards: a line through the
    // origin along (1,0,0) with b = 5 becomes a ray from (5,0,0) along (-1,0,0).
    out.rayProc(point + b * d, b < 1.0 ? -d : -given);
  } else {
    out.xlineProc(point, given);
  }
}

void QeGiOrthoPrismIntersectorImpl::clipLine(const QeGePoint3d& point, const QeGeVector3d& direction, double tStart,
                                             double tEnd) {
  m_outlineSeen = true;
  // This is the environment's own list, taken by reference, so the search further down fills it;
  // it must be emptied of the previous line's crossings first.
  std::vector<double>& crossings = m_env.crossings();
  crossings.clear();
  crossings.reserve(m_env.ringPointCount());
  QeGeVector3d d = direction;
  const double diagonal = m_env.extentsSize().length();
  const double length = d.length();
  // A short direction is stretched to the extents' diagonal: length 1 with a diagonal of 100
  // becomes length 100. The start values stay valid, since 0 and an open end mean the same at any
  // scale. A length of 1e-10 or less is left alone, which also avoids dividing by zero.
  if (length < diagonal && length > 1e-10) d *= diagonal / length;
  if (!m_env.clipZ(point, d, tStart, tEnd)) return;
  // With Z limits alone, the range left by clipZ is already the result.
  if (!m_env.hasBoundary()) {
    emitRange(point, direction, d, tStart, tEnd);
    return;
  }
  if (m_env.isRectangle()) {
    if (m_env.clipRectangle(point, d, tStart, tEnd)) emitRange(point, direction, d, tStart, tEnd);
    return;
  }
  // Seen in XY such a line is a single point and crosses no edge, so one inside test decides for
  // the whole range.
  if (d.x * d.x + d.y * d.y <= 1e-20) {
    if (m_env.isInsideXY(point.convert2d())) emitRange(point, direction, d, tStart, tEnd);
    return;
  }
  // The search starts at the open end, not at tStart: far out the line is outside the boundary,
  // and the inside state at tStart follows from counting the crossings before it.
  m_env.findAllCrossings(point.convert2d(), QeGeVector2d(d.x, d.y), kNoLowerLimit, tEnd, m_env);
  std::size_t i = 0;
  bool inside = false;
  while (i < crossings.size() && crossings[i] < tStart) ++i, inside = !inside;
  // Each crossing flips the state, so the list has to be in ascending order. With crossings at 2
  // and 5 and tStart 3, the 2 is skipped and turns the state to inside, and the piece from 3 to 5
  // is sent.
  double from = tStart;
  for (; i < crossings.size(); ++i) {
    if (inside) emitRange(point, direction, d, from, crossings[i]);
    inside = !inside;
    from = crossings[i];
  }
  // The line may still be inside when its range ends, because crossings were searched only up to
  // tEnd: with tEnd 4 in the example above, the piece is 3 to 4.
  if (inside) emitRange(point, direction, d, from, tEnd);
}

// ---------------------------------------------------------------------------
// Images, metafiles and what passes unchanged

void QeGiOrthoPrismIntersectorImpl::rasterImageProc(const QeGePoint3d& origin, const QeGeVector3d& u,
                                                    const QeGeVector3d& v, const QeGiRasterImage* image,
                                                    const QeGePoint2d* boundary, std::uint32_t boundaryCount,
                                                    bool transparency, double brightness, double contrast,
                                                    double fade) {
  // The image supplies the size for the pixel mapping, so nothing is sent without one.
  if (!image) return;
  const double w = image->widthInPixels(), h = image->heightInPixels();
  // Pixel (x, y) lies at frameOrigin + x u - y v; (0, 0) is the centre of
  // the top-left pixel.
  const QeGePoint3d frameOrigin = origin + 0.5 * u + (h - 0.5) * v;
  std::vector<QeGePoint2d> outline;
  if (boundaryCount == 0 || !boundary)
    outline = {QeGePoint2d(0, 0), QeGePoint2d(w, 0), QeGePoint2d(w, h), QeGePoint2d(0, h)};
  else if (boundaryCount == 2)
    outline = {boundary[0], QeGePoint2d(boundary[0].x, boundary[1].y), boundary[1],
               QeGePoint2d(boundary[1].x, boundary[0].y)};
  else
    outline.assign(boundary, boundary + boundaryCount);
  // The outline is moved from pixels into space, because the prism is defined there and the image
  // plane may be tilted.
  std::vector<QeGePoint3d> points;
  points.reserve(outline.size());
  for (const QeGePoint2d& p : outline) points.push_back(frameOrigin + p.x * u - p.y * v);
  std::vector<Polygon> pieces;
  clipPolygon(static_cast<std::int32_t>(points.size()), points.data(), pieces);
  if (pieces.empty()) return;
  // Back into pixels: solve q - frameOrigin = x u - y v in the image plane.
  const double uu = u.dotProduct(u), uv = u.dotProduct(v), vv = v.dotProduct(v);
  const double det = uu * vv - uv * uv;
  // Axes that are parallel or zero span no plane, and the division below would fail.
  if (std::fabs(det) <= 1e-300) return;
  std::vector<QeGePoint2d> pixels;
  for (const Polygon& piece : pieces) {
    pixels.clear();
    for (const QeGePoint3d& q : piece) {
      const QeGeVector3d r = q - frameOrigin;
      const double ru = r.dotProduct(u), rv = r.dotProduct(v);
      // With u = (2,0,0), v = (0,3,0) and r = (4,-6,0), ru is 8, rv is -18 and det is 36, which
      // gives a = 2 and b = -2, thus pixel (2, 2).
      const double a = (ru * vv - rv * uv) / det;  // along u
      const double b = (rv * uu - ru * uv) / det;  // along v
      // Pixel rows count against v, hence the change of sign.
      pixels.emplace_back(a, -b);
    }
    // Each piece sends the whole image in its unchanged frame with another boundary, so the
    // picture does not shift or scale. The pixel buffer is reused for the next piece, so the
    // boundary pointer holds only during the call.
    destGeometry().rasterImageProc(origin, u, v, image, pixels.data(), static_cast<std::uint32_t>(pixels.size()),
                                   transparency, brightness, contrast, fade);
  }
}

void QeGiOrthoPrismIntersectorImpl::metafileProc(const QeGePoint3d& origin, const QeGeVector3d& u,
                                                 const QeGeVector3d& v, const QeGiMetafile* metafile, bool dcAligned,
                                                 bool allowClipping) {
  // Passed on uncut, even when it crosses the boundary.
  destGeometry().metafileProc(origin, u, v, metafile, dcAligned, allowClipping);
}

void QeGiOrthoPrismIntersectorImpl::extentsBoxProc(const QeGePoint3d* corners, bool transformed) {
  destGeometry().extentsBoxProc(corners, transformed);
}

// Tests the block's faces, or its single edge or point when it is degenerate, and forwards the
// unchanged block with the flags. Bits are only added, so those set by the caller remain.
void QeGiOrthoPrismIntersectorImpl::boundsFlagsProc(QeGeBoundBlock3d& block, std::uint32_t& flags) {
  QeGePoint3d base;
  QeGeVector3d e[3];
  block.get(base, e[0], e[1], e[2]);
  bool present[3];
  int count = 0;
  for (int i = 0; i < 3; ++i) count += (present[i] = !e[i].isZeroLength()) ? 1 : 0;
  auto segmentBits = [&](const QeGePoint3d& a, const QeGePoint3d& b) {
    // Only the result of the clipping matters here, so the pieces go to a reactor other than the
    // one that feeds the destination.
    EmptyClipReactor reactor;
    const QeGePoint3d pair[2] = {a, b};
    const Result r = m_env.clipPolyline(2, pair, reactor);
    if (r == kPartlyInside) flags |= 0x8;
    if (r == kWhollyOutside) flags |= 0x18;
  };
  if (count == 0) {
    // A block without extent is tested as a segment whose two ends coincide.
    segmentBits(base, base);
  } else {
    auto faceBits = [&](const QeGePoint3d& o, const QeGeVector3d& first, const QeGeVector3d& second) {
      // The corners run around the parallelogram; listing them in another order could make the
      // outline cross itself.
      const QeGePoint3d corners[4] = {o, o + second, o + first + second, o + first};
      std::vector<Polygon> pieces;
      clipPolygon(4, corners, pieces);
      if (pieces.empty()) {
        flags |= 0x18;
        return;
      }
      const QeGeTolerance tol(1e-8, 1e-8);
      // A face counts as untouched when one piece of four points comes back and every original
      // corner is among them. Comparing by position within 1e-8 makes the start point and
      // direction of the returned polygon irrelevant.
      bool whole = pieces.size() == 1 && pieces[0].size() == 4;
      for (int c = 0; whole && c < 4; ++c) {
        bool found = false;
        for (const QeGePoint3d& p : pieces[0]) found = found || p.isEqualTo(corners[c], tol);
        whole = found;
      }
      if (!whole) flags |= 0x8;
    };
    // The first two indices span a face and the third leads to the opposite one. A full box gives
    // three pairs with two faces each, six in all; a block with only two edges gives one face.
    const int pairs[3][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}};
    for (const auto& pair : pairs) {
      if (!present[pair[0]] || !present[pair[1]]) continue;
      faceBits(base, e[pair[0]], e[pair[1]]);
      if (present[pair[2]]) faceBits(base + e[pair[2]], e[pair[0]], e[pair[1]]);
    }
    // A single edge forms no pair, so the loop above tested nothing and the edge is checked as a
    // segment.
    if (count < 2)
      for (int i = 0; i < 3; ++i)
        if (present[i]) segmentBits(base, base + e[i]);
  }
  destGeometry().boundsFlagsProc(block, flags);
}
