/*
 * Clips the primitives of a conveyor to a boundary and optional lower and upper limits with two
 * inner nodes, a filter that sorts by the boundary's box and an intersector that cuts. A boundary
 * change goes to the intersector first; then afterBoundary() derives the filter's box and two
 * flags from the same points, wire() joins the nodes again, and the sources are pointed at this
 * node or, when there is nothing to clip by, straight at the destination. The drawing methods pick
 * an entry connector and forward their arguments unchanged, dropping the primitive while
 * m_nothingVisible is set.
 */
#include "graphics/gi/clip/QeGiOrthoClipper.h"

#include <algorithm>
#include <cmath>

#include "geometry/QeGeContext.h"
#include "graphics/gi/QeGiModule.h"
#include "kernel/QeError.h"

QE_GI_DEFINE_MEMBERS(QeGiOrthoClipper, QeGiConveyorNode, kQeGiClassOrthoClipper)

QeRxClass* QeGiOrthoClipperImpl::classDescriptor() const { return qegiClassAt(kQeGiClassOrthoClipper); }

// Looks for a protocol under this class's own descriptor first and falls back to the base class
// only when that gives null.
QeRxObject* QeGiOrthoClipperImpl::queryProtocol(const QeRxClass* pClass) const {
  if (QeRxObject* answer = QeRxQueryOwnProtocol(this, qegiClassAt(kQeGiClassOrthoClipper), pClass)) return answer;
  return QeGiOrthoClipper::queryProtocol(pClass);
}

// The inner nodes are made through their classes, so that classes
// registered in their place are used.
QeGiOrthoClipperImpl::QeGiOrthoClipperImpl()
    : m_prism(qegiCreateThroughClass<QeGiOrthoPrismIntersector>(kQeGiClassOrthoPrismIntersector)),
      m_filter(qegiCreateThroughClass<QeGiSpatialFilter>(kQeGiClassSpatialFilter)) {
  // Each connector joins its node's input before the filter's outputs are set, because prismPath()
  // returns whatever geometry m_prismEntry holds at that moment. m_rectangular starts as false, so
  // what lies inside the box goes to the intersector as well.
  m_prism->input().addSourceNode(m_prismEntry);
  m_filter->input().addSourceNode(m_filterEntry);
  m_filter->intersectingOutput().setDestGeometry(prismPath());
  m_filter->output().setDestGeometry(prismPath());
}

// Takes the connectors out of the inner nodes' inputs by hand. Members are destroyed in reverse
// order of declaration, so both connectors go before the smart pointers, and a node still
// referenced elsewhere would otherwise keep a source that no longer exists.
QeGiOrthoClipperImpl::~QeGiOrthoClipperImpl() {
  m_prism->input().removeSourceNode(m_prismEntry);
  m_filter->input().removeSourceNode(m_filterEntry);
  // The sources must not keep calling this node's geometry.
  setSourcesDest(qegiEmptyGeometry());
  m_sources.clear();
}

// The program's own intersector answers directly. For another class registered in its place the
// answer is worked out from the boundary it reports: a single point or a single limit is enough,
// so no points with useLower true is active.
bool QeGiOrthoClipperImpl::isActive() const {
  if (const auto* own = dynamic_cast<const QeGiOrthoPrismIntersectorImpl*>(m_prism.get())) return own->isActive();
  std::vector<QeGePoint2d> points;
  bool useLower = false, useUpper = false;
  double lower = 0.0, upper = 0.0;
  m_prism->boundary(points, useLower, lower, useUpper, upper);
  return !points.empty() || useLower || useUpper;
}

// Gives access to what only the program's own intersector offers, such as several loops. A
// boundary set directly on the result bypasses afterBoundary(), so the filter's box, m_rectangular
// and m_nothingVisible would still describe the previous one.
QeGiOrthoPrismIntersectorImpl& QeGiOrthoClipperImpl::prism() const {
  auto* own = dynamic_cast<QeGiOrthoPrismIntersectorImpl*>(m_prism.get());
  if (!own) throw QeError(eQeNotThatKindOfClass);
  return *own;
}

// A box set on the filter through this reference lasts until the next boundary change, when
// afterBoundary() calls setFilter() again.
QeGiSpatialFilterImpl& QeGiOrthoClipperImpl::filter() const {
  auto* own = dynamic_cast<QeGiSpatialFilterImpl*>(m_filter.get());
  if (!own) throw QeError(eQeNotThatKindOfClass);
  return *own;
}

// An inactive node takes itself out of the chain: the sources then call the destination directly.
// The answer depends on both the boundary and the destination, so setSourcesDest() has to follow a
// change of either.
QeGiConveyorGeometry& QeGiOrthoClipperImpl::linkTarget() {
  return isActive() ? static_cast<QeGiConveyorGeometry&>(*this) : destGeometry();
}

// Both inner nodes are given the same deviation, so that sorting and cutting work to the same
// precision.
void QeGiOrthoClipperImpl::setDeviation(const QeGiDeviation* deviation) {
  m_prism->setDeviation(deviation);
  m_filter->setDeviation(deviation);
}

void QeGiOrthoClipperImpl::setDeviationValues(const std::vector<double>& values) {
  m_prism->setDeviationValues(values);
  m_filter->setDeviationValues(values);
}

// The inner nodes are private to this class, so the context is handed on to them here. nurbsProc()
// relies on the filter having it, since it tests a draw context flag there.
void QeGiOrthoClipperImpl::setDrawContext(QeGiConveyorContext* context) {
  QeGiConveyorNodeImpl::setDrawContext(context);
  m_prism->setDrawContext(context);
  m_filter->setDrawContext(context);
}

// Changes the destination without touching the sources. While the node is inactive they hold the
// old destination directly and keep calling it until they are linked again, as setDestGeometry()
// does. For a boundary that is not rectangular the filter's inside output stays on the
// intersector, whose own output has just been redirected.
void QeGiOrthoClipperImpl::bindDestGeometry(QeGiConveyorGeometry& geometry) {
  storeDestGeometry(geometry);
  m_prism->output().setDestGeometry(geometry);
  m_filter->outsideOutput().setDestGeometry(qegiEmptyGeometry());
  if (m_rectangular) m_filter->output().setDestGeometry(geometry);
}

// Binds first, because linkTarget() returns the stored destination when the node is inactive.
void QeGiOrthoClipperImpl::setDestGeometry(QeGiConveyorGeometry& geometry) {
  bindDestGeometry(geometry);
  setSourcesDest(linkTarget());
}

// Joins the connectors afresh and then sets all three filter outputs. The order matters:
// prismPath() is read after the intersector's connector has been rejoined, so the outputs get its
// present target and not an earlier one.
void QeGiOrthoClipperImpl::wire() {
  m_prism->input().removeSourceNode(m_prismEntry);
  m_prism->input().addSourceNode(m_prismEntry);
  m_filter->input().removeSourceNode(m_filterEntry);
  m_filter->input().addSourceNode(m_filterEntry);
  m_filter->intersectingOutput().setDestGeometry(prismPath());
  // A rectangular boundary fills its own box, so what lies inside the box needs no cutting. The
  // triangle (0,0), (10,0), (0,10) has a box from 0 to 10 both ways, yet a small circle at (9,9)
  // is inside that box and outside the triangle, which only the intersector can tell.
  m_filter->output().setDestGeometry(m_rectangular ? destGeometry() : prismPath());
  m_filter->outsideOutput().setDestGeometry(qegiEmptyGeometry());
}

void QeGiOrthoClipperImpl::setBoundary(const std::vector<QeGePoint2d>& points, bool useLower, double lower,
                                       bool useUpper, double upper) {
  // isActive() asks the intersector, so the former state has to be taken before the new boundary
  // reaches it.
  const bool wasActive = isActive();
  m_prism->setBoundary(points, useLower, lower, useUpper, upper);
  afterBoundary(wasActive, points.size(), points.data(), useLower, lower, useUpper, upper);
  // Links the sources even where the active state did not change; setBoundaryPoints() leaves this
  // to afterBoundary(), which relinks only on a change.
  setSourcesDest(linkTarget());
}

void QeGiOrthoClipperImpl::setBoundaryPoints(std::int32_t count, const QeGePoint2d* points, bool useLower,
                                             double lower, bool useUpper, double upper) {
  const bool wasActive = isActive();
  m_prism->setBoundaryPoints(count, points, useLower, lower, useUpper, upper);
  // A negative count or a null pointer means no points for the filter, while the intersector has
  // received the arguments as they came.
  afterBoundary(wasActive, count > 0 && points ? static_cast<std::size_t>(count) : 0, points, useLower, lower,
                useUpper, upper);
}

void QeGiOrthoClipperImpl::setBoundaryLoops(const std::vector<std::vector<QeGePoint2d>>& loops, bool useLower,
                                            double lower, bool useUpper, double upper) {
  // One loop takes the ordinary way, so that a rectangle given as a single loop keeps its shortcut
  // past the intersector. An empty list goes on below, like several loops, and so needs the
  // program's own intersector.
  if (loops.size() == 1) {
    setBoundary(loops[0], useLower, lower, useUpper, upper);
    return;
  }
  const bool wasActive = isActive();
  // Only the program's own intersector clips by several loops.
  prism().setBoundaryLoops(loops, useLower, lower, useUpper, upper);
  std::vector<QeGePoint2d> all;
  for (const std::vector<QeGePoint2d>& loop : loops) all.insert(all.end(), loop.begin(), loop.end());
  // The box of every point; no loop alone decides the shape.
  afterBoundary(wasActive, all.size(), all.data(), useLower, lower, useUpper, upper);
  // afterBoundary() does not know where one loop ends: two loops of two points make four, which
  // may pass as a rectangle, and two loops of one point may look like a pair of corners. Both
  // flags are therefore cleared, and wire() runs again to lead the filter's inside output back to
  // the intersector.
  m_rectangular = false;
  m_nothingVisible = false;
  wire();
  setSourcesDest(linkTarget());
}

// Must run after the intersector has its new boundary, since the last step asks it whether it is
// active. The points are not read when n is 0, so p may then be null.
void QeGiOrthoClipperImpl::afterBoundary(bool wasActive, std::size_t n, const QeGePoint2d* p, bool useLower,
                                         double lower, bool useUpper, double upper) {
  const QeGeTolerance& tol = QeGeContext::gTol;
  // The allowed drift grows with the edge: with a tolerance t, an edge of length 1000 may leave
  // the axis by 1000t, while edges shorter than 1 are all granted t. An edge of no length counts
  // as running along both axes.
  auto alongX = [&](const QeGeVector2d& e) { return std::fabs(e.y) <= tol.equalVector() * std::max(1.0, e.length()); };
  auto alongY = [&](const QeGeVector2d& e) { return std::fabs(e.x) <= tol.equalVector() * std::max(1.0, e.length()); };
  m_rectangular = false;
  if (n == 2) {
    m_rectangular = true;
  } else if (n == 4) {
    // For (0,0), (10,0), (10,5), (0,5) the differences are (-10,0), (0,-5), (10,0) and (0,5),
    // which run along x, y, x, y, hence rectangular. A rectangle that repeats its first corner at
    // the end has n == 5, never gets here and goes by way of the intersector.
    const QeGeVector2d e0 = p[0] - p[1], e1 = p[1] - p[2], e2 = p[2] - p[3], e3 = p[3] - p[0];
    m_rectangular = (alongX(e0) && alongX(e2) && alongY(e1) && alongY(e3)) ||
                    (alongY(e0) && alongY(e2) && alongX(e1) && alongX(e3));
  }
  // Decided afresh on every change: a later boundary shows again.
  m_nothingVisible = n == 2 && p[1].x > p[0].x && p[1].y < p[0].y;
  QeGeExtents2d box;
  // The box encloses every point whatever the boundary's shape, so nothing inside the boundary can
  // fall outside it.
  for (std::size_t i = 0; i < n; ++i) box.addPoint(p[i]);
  m_filter->setFilter(box, useLower, lower, useUpper, upper);
  // Has to follow the decision on m_rectangular, which selects the target of the filter's inside
  // output.
  wire();
  // With a first boundary the sources switch from the destination to this node, and when it is
  // removed they switch back.
  if (wasActive != isActive()) setSourcesDest(linkTarget());
}

// ---------------------------------------------------------------------------
// Routing

void QeGiOrthoClipperImpl::plineProc(const QeGiPolyline& polyline, const QeGeMatrix3d* transform,
                                     std::uint32_t from, std::uint32_t count) {
  if (!m_nothingVisible) filterPath().plineProc(polyline, transform, from, count);
}

void QeGiOrthoClipperImpl::polylineProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal,
                                        const QeGeVector3d* extrusion, std::int32_t marker) {
  // Even a polyline wholly inside is handed to the intersector. The filter only saves work; the
  // cutting does not depend on it.
  if (!m_nothingVisible) prismPath().polylineProc(count, points, normal, extrusion, marker);
}

void QeGiOrthoClipperImpl::polygonProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal,
                                       const QeGeVector3d* extrusion) {
  if (!m_nothingVisible) filterPath().polygonProc(count, points, normal, extrusion);
}

void QeGiOrthoClipperImpl::xlineProc2(const QeGePoint3d& first, const QeGePoint3d& second) {
  if (!m_nothingVisible) prismPath().xlineProc2(first, second);
}

void QeGiOrthoClipperImpl::rayProc2(const QeGePoint3d& base, const QeGePoint3d& through) {
  if (!m_nothingVisible) prismPath().rayProc2(base, through);
}

void QeGiOrthoClipperImpl::xlineProc(const QeGePoint3d& point, const QeGeVector3d& direction) {
  if (!m_nothingVisible) prismPath().xlineProc(point, direction);
}

void QeGiOrthoClipperImpl::rayProc(const QeGePoint3d& point, const QeGeVector3d& direction) {
  if (!m_nothingVisible) prismPath().rayProc(point, direction);
}

void QeGiOrthoClipperImpl::meshProc(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices,
                                    const QeGiEdgeData* edgeData, const QeGiFaceData* faceData,
                                    const QeGiVertexData* vertexData) {
  if (!m_nothingVisible) filterPath().meshProc(rows, columns, vertices, edgeData, faceData, vertexData);
}

void QeGiOrthoClipperImpl::shellProc(std::int32_t vertexCount, const QeGePoint3d* vertices,
                                     std::int32_t faceListSize, const std::int32_t* faceList,
                                     const QeGiEdgeData* edgeData, const QeGiFaceData* faceData,
                                     const QeGiVertexData* vertexData) {
  if (!m_nothingVisible)
    prismPath().shellProc(vertexCount, vertices, faceListSize, faceList, edgeData, faceData, vertexData);
}

void QeGiOrthoClipperImpl::bezierShellProc(std::int32_t vertexCount, const QeGePoint3d* vertices,
                                           std::int32_t faceListSize, const std::int32_t* faceList,
                                           const QeGiFaceData* faceData, const std::uint8_t* vertexFlags) {
  // Takes the same way as shellProc(), past the filter.
  if (!m_nothingVisible)
    prismPath().bezierShellProc(vertexCount, vertices, faceListSize, faceList, faceData, vertexFlags);
}

void QeGiOrthoClipperImpl::circle3ptProc(const QeGePoint3d& first, const QeGePoint3d& second,
                                         const QeGePoint3d& third, const QeGeVector3d* extrusion) {
  if (!m_nothingVisible) filterPath().circle3ptProc(first, second, third, extrusion);
}

void QeGiOrthoClipperImpl::circleProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                                      const QeGeVector3d* extrusion) {
  // With boundary corners (0,0) and (10,10) and no limits, a circle of radius 1 at (5,5) goes from
  // the filter straight to the destination, one at (10,5) goes on to the intersector, and one at
  // (50,5) ends in the empty geometry.
  if (!m_nothingVisible) filterPath().circleProc(center, radius, normal, extrusion);
}

void QeGiOrthoClipperImpl::circularArc3ptProc(const QeGePoint3d& start, const QeGePoint3d& point,
                                              const QeGePoint3d& end, std::int32_t arcType,
                                              const QeGeVector3d* extrusion) {
  if (!m_nothingVisible) filterPath().circularArc3ptProc(start, point, end, arcType, extrusion);
}

void QeGiOrthoClipperImpl::circularArcProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                                           const QeGeVector3d& startVector, double sweepAngle, std::int32_t arcType,
                                           const QeGeVector3d* extrusion) {
  if (!m_nothingVisible)
    filterPath().circularArcProc(center, radius, normal, startVector, sweepAngle, arcType, extrusion);
}

void QeGiOrthoClipperImpl::ellipArcProc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints,
                                        std::int32_t arcType, const QeGeVector3d* extrusion) {
  if (!m_nothingVisible) filterPath().ellipArcProc(arc, endPoints, arcType, extrusion);
}

// The flag is read for each curve, so a changed draw context counts from the next curve on.
void QeGiOrthoClipperImpl::nurbsProc(const QeGeNurbCurve3d& curve) {
  if (m_nothingVisible) return;
  // Through the filter only where it measures curves by their bound block.
  if (m_filter->hasDrawContextFlags(0x2))
    filterPath().nurbsProc(curve);
  else
    prismPath().nurbsProc(curve);
}

void QeGiOrthoClipperImpl::textProc(const QeGePoint3d& position, const QeGeVector3d& direction,
                                    const QeGeVector3d& upVector, const QeString& message, std::int32_t length,
                                    bool raw, const QeGiTextStyle& style, const QeGeVector3d* extrusion) {
  if (!m_nothingVisible) filterPath().textProc(position, direction, upVector, message, length, raw, style, extrusion);
}

void QeGiOrthoClipperImpl::textProc2(const QeGePoint3d& position, const QeGeVector3d& direction,
                                     const QeGeVector3d& upVector, const QeString& message, std::int32_t length,
                                     bool raw, const QeGiTextStyle& style, const QeGeVector3d* extrusion,
                                     const QeGeVector3d* box) {
  if (!m_nothingVisible)
    filterPath().textProc2(position, direction, upVector, message, length, raw, style, extrusion, box);
}

void QeGiOrthoClipperImpl::shapeProc(const QeGePoint3d& position, const QeGeVector3d& direction,
                                     const QeGeVector3d& upVector, std::int32_t shapeNumber,
                                     const QeGiTextStyle& style, const QeGeVector3d* extrusion) {
  if (!m_nothingVisible) filterPath().shapeProc(position, direction, upVector, shapeNumber, style, extrusion);
}

void QeGiOrthoClipperImpl::rasterImageProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                                           const QeGiRasterImage* image, const QeGePoint2d* boundary,
                                           std::uint32_t boundaryCount, bool transparency, double brightness,
                                           double contrast, double fade) {
  if (!m_nothingVisible)
    prismPath().rasterImageProc(origin, u, v, image, boundary, boundaryCount, transparency, brightness, contrast,
                                fade);
}

void QeGiOrthoClipperImpl::metafileProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                                        const QeGiMetafile* metafile, bool dcAligned, bool allowClipping) {
  if (!m_nothingVisible) prismPath().metafileProc(origin, u, v, metafile, dcAligned, allowClipping);
}

// Neither clipped nor dropped: the box reaches the destination even while m_nothingVisible is set.
void QeGiOrthoClipperImpl::extentsBoxProc(const QeGePoint3d* corners, bool transformed) {
  destGeometry().extentsBoxProc(corners, transformed);
}

void QeGiOrthoClipperImpl::boundsFlagsProc(QeGeBoundBlock3d& block, std::uint32_t& flags) {
  if (m_nothingVisible) {
    // Adds two bits to those the caller has already set, so 0x1 becomes 0x19. The block is passed
    // on as it came, and both inner nodes are skipped.
    flags |= 0x18;
    destGeometry().boundsFlagsProc(block, flags);
    return;
  }
  prismPath().boundsFlagsProc(block, flags);
}
