/*
 * Sorts drawn primitives into three outputs by comparing their extents with a rectangle and
 * optional Z limits. On the usual path, route replays the call into a shared accumulator, classify
 * compares the measured extents with the region, place picks the destination, and the same call is
 * then repeated there if something is attached. Plines, NURBS curves, texts and shapes can go to
 * the simplifier base instead, whose pieces come back through polylineOut and polygonOut and are
 * sorted one at a time. setFilter and addSourceNode decide whether a source feeds this object or,
 * with no region set, goes past it to the outside destination.
 */
#include "graphics/gi/clip/QeGiSpatialFilter.h"

#include "geometry/QeGeBoundBlock3d.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "graphics/gi/QeGiModule.h"

QE_GI_DEFINE_MEMBERS(QeGiSpatialFilter, QeGiConveyorNode, kQeGiClassSpatialFilter)

namespace {

// Drawing flags that ask for plines, NURBS curves, texts and shapes to be
// routed piece by piece (a vectorizer sets all four for every view).
constexpr std::uint32_t kPlinePieces = 0x1;
// Read by nurbsProc alone: circles, circular arcs and elliptical arcs are sorted whole whatever
// this bit says.
constexpr std::uint32_t kCurvePieces = 0x2;
// Read by textProc. A text that reaches textProc2 with a box is sorted whole by that box, even
// with this bit set.
constexpr std::uint32_t kTextPieces = 0x4;
constexpr std::uint32_t kShapePieces = 0x8;

}  // namespace

QeRxClass* QeGiSpatialFilterImpl::classDescriptor() const { return qegiClassAt(kQeGiClassSpatialFilter); }

// A non-null answer for the filter's own class ends the query; otherwise the inherited lookup
// decides.
QeRxObject* QeGiSpatialFilterImpl::queryProtocol(const QeRxClass* pClass) const {
  if (QeRxObject* answer = QeRxQueryOwnProtocol(this, qegiClassAt(kQeGiClassSpatialFilter), pClass)) return answer;
  return QeGiSpatialFilter::queryProtocol(pClass);
}

QeGiSpatialFilterImpl::QeGiSpatialFilterImpl() = default;

QeGiSpatialFilterImpl::~QeGiSpatialFilterImpl() {
  // A source left pointing here would call into freed memory.
  for (QeGiConveyorOutput* source : m_sources) source->setDestGeometry(qegiEmptyGeometry());
}

// One Z limit is enough to make a region, and so is a valid box. With both flags off and an
// invalid box there is nothing to compare with, and the stored Z values do not count.
bool QeGiSpatialFilterImpl::isActive() const { return m_clipLower || m_clipUpper || m_box.isValidExtents(); }

// Gives the geometry that sources should draw into. Without a region they are wired directly to
// whatever the outside output holds at this moment, so their calls do not pass through this object
// at all. The answer depends on the filter fields and on the outside destination, so it has to be
// asked for again after a filter change.
QeGiConveyorGeometry& QeGiSpatialFilterImpl::linkTarget() {
  return isActive() ? static_cast<QeGiConveyorGeometry&>(*this) : m_outside.destGeometry();
}

// Registers the source and links it at once, so it may be added before or after setFilter. There
// is no check for duplicates: a source added twice is listed twice and needs two removals.
void QeGiSpatialFilterImpl::addSourceNode(QeGiConveyorOutput& source) {
  m_sources.push_back(&source);
  source.setDestGeometry(linkTarget());
}

// Takes out the first entry for this source and leaves any further one in place. A source that is
// not listed is ignored.
void QeGiSpatialFilterImpl::removeSourceNode(QeGiConveyorOutput& source) {
  for (auto it = m_sources.begin(); it != m_sources.end(); ++it) {
    if (*it != &source) continue;
    // Erasing invalidates the iterator, so the loop must end here.
    m_sources.erase(it);
    return;
  }
}

// Replaces the whole region and links every registered source again, since the change may switch
// the filter on or off. For example, an invalid box with both flags false sends the sources past
// the filter, and a later call with clipLower true brings them back.
void QeGiSpatialFilterImpl::setFilter(const QeGeExtents2d& box, bool clipLower, double lowerZ, bool clipUpper,
                                      double upperZ) {
  m_box = box;
  m_clipLower = clipLower;
  m_lowerZ = lowerZ;
  m_clipUpper = clipUpper;
  m_upperZ = upperZ;
  // The fields above must be stored first, because linkTarget reads them through isActive.
  QeGiConveyorGeometry& target = linkTarget();
  for (QeGiConveyorOutput* source : m_sources) source->setDestGeometry(target);
}

// Hands back the values as they were set. A Z value carries meaning only when its flag is true.
void QeGiSpatialFilterImpl::getFilter(QeGeExtents2d& box, bool& clipLower, double& lowerZ, bool& clipUpper,
                                      double& upperZ) const {
  box = m_box;
  clipLower = m_clipLower;
  lowerZ = m_lowerZ;
  clipUpper = m_clipUpper;
  upperZ = m_upperZ;
}

// One shared bit is enough: flags 0x5 with mask 0x6 give 0x4, hence true. Without a draw context
// the answer is false, so primitives are then sorted whole.
bool QeGiSpatialFilterImpl::hasDrawContextFlags(std::uint32_t mask) const {
  return drawContext() && (drawContext()->drawingFlags() & mask) != 0;
}

// The accumulator and the simplifier base hold the context separately. Both need the same one, or
// primitives would be measured under other settings than those they are split under.
void QeGiSpatialFilterImpl::setDrawContext(QeGiConveyorContext* context) {
  m_accumulator.setDrawContext(context);
  QeGiGeometrySimplifier::setDrawContext(context);
}

// Compares the extents, not the figure itself, with the region. With a box from (0,0) to (10,10),
// a line from (8,14) to (14,8) misses the corner, yet its extents overlap the box and it counts as
// intersecting. Callers rely on this leaning towards intersecting: a primitive reported as inside
// or outside really is so, as far as its extents enclose it.
int QeGiSpatialFilterImpl::classify(const QeGeExtents3d& e) const {
  // Invalid extents mean that nothing was measured, and their corner points must not be compared.
  // Such a primitive goes to the outside output.
  if (!e.isValidExtents()) return kOutside;
  const QeGePoint3d& lo = e.minPoint();
  const QeGePoint3d& hi = e.maxPoint();
  // These starting values stand when there is no valid box: XY then limits nothing and Z alone
  // decides.
  bool insideXY = true, outsideXY = false;
  if (m_box.isValidExtents()) {
    const QeGePoint2d& bl = m_box.minPoint();
    const QeGePoint2d& bh = m_box.maxPoint();
    // With a box spanning 0 to 10 in X, and Y within range, extents 2..10 are inside, 11..12 are
    // outside, and 8..12 are neither. Extents 10..12 are also neither, because the outside test is
    // strict and touching the border is not enough to be outside.
    insideXY = bl.x <= lo.x && hi.x <= bh.x && bl.y <= lo.y && hi.y <= bh.y;
    outsideXY = lo.x > bh.x || hi.x < bl.x || lo.y > bh.y || hi.y < bl.y;
  }
  // A limit that is switched off counts as met. With a lower limit of 0 alone, z 0..5 is inside,
  // -3..-1 is outside and -1..5 is neither, so it straddles.
  const bool insideZ = (!m_clipLower || m_lowerZ <= lo.z) && (!m_clipUpper || hi.z <= m_upperZ);
  const bool outsideZ = (m_clipUpper && lo.z > m_upperZ) || (m_clipLower && hi.z < m_lowerZ);
  if (insideXY && insideZ) return kInside;
  // Being outside in either XY or Z settles the matter, so straddling requires that neither test
  // says outside. A figure within the rectangle but wholly above the upper limit falls through to
  // outside.
  if (!outsideXY && !outsideZ) return kIntersecting;
  return kOutside;
}

// Turns a classification into a destination. Any value other than kInside and kIntersecting
// selects the outside output.
QeGiConveyorGeometry* QeGiSpatialFilterImpl::place(int where) {
  QeGiConveyorGeometry& target = where == kInside         ? m_inside.destGeometry()
                                 : where == kIntersecting ? m_intersecting.destGeometry()
                                                          : m_outside.destGeometry();
  // The shared empty geometry marks an output with nothing attached and is recognised by its
  // address. Null spares the caller a call without effect, so every caller has to test the result.
  return &target == &qegiEmptyGeometry() ? nullptr : &target;
}

template <class Draw>
QeGiConveyorGeometry* QeGiSpatialFilterImpl::route(Draw draw) {
  // The accumulator keeps adding to what it holds. Without this reset, a line at x 0..1 followed
  // by one at x 20..21 would be measured as 0..21.
  m_accumulator.setExtents(QeGeExtents3d());
  draw(m_accumulator);
  QeGeExtents3d extents;
  m_accumulator.getExtents(extents);
  return place(classify(extents));
}

// Either splits the pline through the simplifier or sorts it whole. The transform and the from and
// count range go along in both cases, so the part measured is the part drawn.
void QeGiSpatialFilterImpl::plineProc(const QeGiPolyline& polyline, const QeGeMatrix3d* transform,
                                      std::uint32_t from, std::uint32_t count) {
  if (hasDrawContextFlags(kPlinePieces)) {
    QeGiGeometrySimplifier::plineProc(polyline, transform, from, count);
    return;
  }
  // The call is made twice, first on the accumulator and then on the chosen output. Both must get
  // the same arguments, or the pline would be sorted by the extents of something else.
  if (auto* out = route([&](QeGiConveyorGeometry& g) { g.plineProc(polyline, transform, from, count); }))
    out->plineProc(polyline, transform, from, count);
}

void QeGiSpatialFilterImpl::polylineProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal,
                                         const QeGeVector3d* extrusion, std::int32_t marker) {
  if (auto* out = route([&](QeGiConveyorGeometry& g) { g.polylineProc(count, points, normal, extrusion, marker); }))
    out->polylineProc(count, points, normal, extrusion, marker);
}

// Receives pieces from the simplifier and puts them through the same sorting as a polyline drawn
// directly. Pieces of one curve may therefore end up at different outputs. baseMarker() supplies
// the marker, since the piece arrives without one.
void QeGiSpatialFilterImpl::polylineOut(std::int32_t count, const QeGePoint3d* points) {
  polylineProc(count, points, nullptr, nullptr, baseMarker());
}

void QeGiSpatialFilterImpl::polygonProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal,
                                        const QeGeVector3d* extrusion) {
  if (auto* out = route([&](QeGiConveyorGeometry& g) { g.polygonProc(count, points, normal, extrusion); }))
    out->polygonProc(count, points, normal, extrusion);
}

// The counterpart of polylineOut for filled pieces; the normal is kept and no extrusion is passed
// on.
void QeGiSpatialFilterImpl::polygonOut(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal) {
  polygonProc(count, points, normal, nullptr);
}

void QeGiSpatialFilterImpl::meshProc(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices,
                                     const QeGiEdgeData* edgeData, const QeGiFaceData* faceData,
                                     const QeGiVertexData* vertexData) {
  if (auto* out = route([&](QeGiConveyorGeometry& g) {
        g.meshProc(rows, columns, vertices, edgeData, faceData, vertexData);
      }))
    out->meshProc(rows, columns, vertices, edgeData, faceData, vertexData);
}

// The shell is sorted as one unit. If part of it reaches over the border, the complete shell goes
// to the intersecting output, and no face is separated here.
void QeGiSpatialFilterImpl::shellProc(std::int32_t vertexCount, const QeGePoint3d* vertices,
                                      std::int32_t faceListSize, const std::int32_t* faceList,
                                      const QeGiEdgeData* edgeData, const QeGiFaceData* faceData,
                                      const QeGiVertexData* vertexData) {
  if (auto* out = route([&](QeGiConveyorGeometry& g) {
        g.shellProc(vertexCount, vertices, faceListSize, faceList, edgeData, faceData, vertexData);
      }))
    out->shellProc(vertexCount, vertices, faceListSize, faceList, edgeData, faceData, vertexData);
}

void QeGiSpatialFilterImpl::bezierShellProc(std::int32_t vertexCount, const QeGePoint3d* vertices,
                                            std::int32_t faceListSize, const std::int32_t* faceList,
                                            const QeGiFaceData* faceData, const std::uint8_t* vertexFlags) {
  if (auto* out = route([&](QeGiConveyorGeometry& g) {
        g.bezierShellProc(vertexCount, vertices, faceListSize, faceList, faceData, vertexFlags);
      }))
    out->bezierShellProc(vertexCount, vertices, faceListSize, faceList, faceData, vertexFlags);
}

void QeGiSpatialFilterImpl::circle3ptProc(const QeGePoint3d& first, const QeGePoint3d& second,
                                          const QeGePoint3d& third, const QeGeVector3d* extrusion) {
  if (auto* out = route([&](QeGiConveyorGeometry& g) { g.circle3ptProc(first, second, third, extrusion); }))
    out->circle3ptProc(first, second, third, extrusion);
}

void QeGiSpatialFilterImpl::circleProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                                       const QeGeVector3d* extrusion) {
  if (auto* out = route([&](QeGiConveyorGeometry& g) { g.circleProc(center, radius, normal, extrusion); }))
    out->circleProc(center, radius, normal, extrusion);
}

void QeGiSpatialFilterImpl::circularArc3ptProc(const QeGePoint3d& start, const QeGePoint3d& point,
                                               const QeGePoint3d& end, std::int32_t arcType,
                                               const QeGeVector3d* extrusion) {
  if (auto* out = route([&](QeGiConveyorGeometry& g) { g.circularArc3ptProc(start, point, end, arcType, extrusion); }))
    out->circularArc3ptProc(start, point, end, arcType, extrusion);
}

void QeGiSpatialFilterImpl::circularArcProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                                            const QeGeVector3d& startVector, double sweepAngle, std::int32_t arcType,
                                            const QeGeVector3d* extrusion) {
  if (auto* out = route([&](QeGiConveyorGeometry& g) {
        g.circularArcProc(center, radius, normal, startVector, sweepAngle, arcType, extrusion);
      }))
    out->circularArcProc(center, radius, normal, startVector, sweepAngle, arcType, extrusion);
}

void QeGiSpatialFilterImpl::ellipArcProc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints,
                                         std::int32_t arcType, const QeGeVector3d* extrusion) {
  if (auto* out = route([&](QeGiConveyorGeometry& g) { g.ellipArcProc(arc, endPoints, arcType, extrusion); }))
    out->ellipArcProc(arc, endPoints, arcType, extrusion);
}

// Without the curve flag the curve is measured by the accumulator like other primitives. With it,
// the bound block decides first, so that a curve wholly inside or outside is forwarded as a curve
// and a straddling one is split.
void QeGiSpatialFilterImpl::nurbsProc(const QeGeNurbCurve3d& curve) {
  if (!hasDrawContextFlags(kCurvePieces)) {
    if (auto* out = route([&](QeGiConveyorGeometry& g) { g.nurbsProc(curve); })) out->nurbsProc(curve);
    return;
  }
  // A curve without control points has no block to test, so it is dropped here instead of going to
  // the outside output.
  if (curve.numControlPoints() == 0) return;
  // By the curve's bound block alone; a straddling curve goes piece by
  // piece.
  const QeGeBoundBlock3d block = curve.orthoBoundBlock();
  // The block is given as a base point and three side vectors. It is parallel to the axes, so two
  // opposite corners span it: base (1,2,0) with sides (4,0,0), (0,3,0) and (0,0,0) gives the
  // second corner (5,5,0).
  QeGePoint3d base;
  QeGeVector3d s1, s2, s3;
  block.get(base, s1, s2, s3);
  QeGeExtents3d extents;
  extents.addPoint(base);
  extents.addPoint(base + s1 + s2 + s3);
  const int where = classify(extents);
  // The base version is named explicitly, since a plain nurbsProc call would enter this override
  // again without end.
  if (where == kIntersecting) {
    QeGiGeometrySimplifier::nurbsProc(curve);
    return;
  }
  if (auto* out = place(where)) out->nurbsProc(curve);
}

void QeGiSpatialFilterImpl::textProc(const QeGePoint3d& position, const QeGeVector3d& direction,
                                     const QeGeVector3d& upVector, const QeString& message, std::int32_t length,
                                     bool raw, const QeGiTextStyle& style, const QeGeVector3d* extrusion) {
  if (hasDrawContextFlags(kTextPieces)) {
    QeGiGeometrySimplifier::textProc(position, direction, upVector, message, length, raw, style, extrusion);
    return;
  }
  if (auto* out = route([&](QeGiConveyorGeometry& g) {
        g.textProc(position, direction, upVector, message, length, raw, style, extrusion);
      }))
    out->textProc(position, direction, upVector, message, length, raw, style, extrusion);
}

void QeGiSpatialFilterImpl::textProc2(const QeGePoint3d& position, const QeGeVector3d& direction,
                                      const QeGeVector3d& upVector, const QeString& message, std::int32_t length,
                                      bool raw, const QeGiTextStyle& style, const QeGeVector3d* extrusion,
                                      const QeGeVector3d* box) {
  // Without a box there is nothing special to measure, so the text takes the textProc route and
  // may be split there.
  if (!box) {
    textProc(position, direction, upVector, message, length, raw, style, extrusion);
    return;
  }
  // The four corners of the text's box stand in for the text while measuring. The output still
  // receives the full textProc2 call, not this polygon.
  QeGePoint3d corners[4];
  textBoxCorners(position, direction, upVector, message, length, raw, style, box, corners);
  QeGeVector3d normal;
  // A zero-length extrusion has no direction to normalise. The same condition below passes null in
  // that case, so the unset normal is not used.
  if (extrusion && !extrusion->isZeroLength()) normal = extrusion->normal();
  if (auto* out = route([&](QeGiConveyorGeometry& g) {
        g.polygonProc(4, corners, extrusion && !extrusion->isZeroLength() ? &normal : nullptr, nullptr);
      }))
    out->textProc2(position, direction, upVector, message, length, raw, style, extrusion, box);
}

// Follows the pattern of textProc with its own flag: split by the simplifier when the bit is set,
// otherwise measured and forwarded as one shape.
void QeGiSpatialFilterImpl::shapeProc(const QeGePoint3d& position, const QeGeVector3d& direction,
                                      const QeGeVector3d& upVector, std::int32_t shapeNumber,
                                      const QeGiTextStyle& style, const QeGeVector3d* extrusion) {
  if (hasDrawContextFlags(kShapePieces)) {
    QeGiGeometrySimplifier::shapeProc(position, direction, upVector, shapeNumber, style, extrusion);
    return;
  }
  if (auto* out = route([&](QeGiConveyorGeometry& g) {
        g.shapeProc(position, direction, upVector, shapeNumber, style, extrusion);
      }))
    out->shapeProc(position, direction, upVector, shapeNumber, style, extrusion);
}

// The image is forwarded complete with its boundary and colour settings; an image that straddles
// the border is not cropped here.
void QeGiSpatialFilterImpl::rasterImageProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                                            const QeGiRasterImage* image, const QeGePoint2d* boundary,
                                            std::uint32_t boundaryCount, bool transparency, double brightness,
                                            double contrast, double fade) {
  if (auto* out = route([&](QeGiConveyorGeometry& g) {
        g.rasterImageProc(origin, u, v, image, boundary, boundaryCount, transparency, brightness, contrast, fade);
      }))
    out->rasterImageProc(origin, u, v, image, boundary, boundaryCount, transparency, brightness, contrast, fade);
}

void QeGiSpatialFilterImpl::metafileProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                                         const QeGiMetafile* metafile, bool dcAligned, bool allowClipping) {
  if (auto* out = route([&](QeGiConveyorGeometry& g) {
        g.metafileProc(origin, u, v, metafile, dcAligned, allowClipping);
      }))
    out->metafileProc(origin, u, v, metafile, dcAligned, allowClipping);
}

// An infinite figure is never wholly inside or outside a bounded region.
void QeGiSpatialFilterImpl::xlineProc2(const QeGePoint3d& first, const QeGePoint3d& second) {
  // Goes straight to place without measuring, so the accumulator is not touched. If the
  // intersecting output has no destination, the line is dropped.
  if (auto* out = place(kIntersecting)) out->xlineProc2(first, second);
}

void QeGiSpatialFilterImpl::rayProc2(const QeGePoint3d& base, const QeGePoint3d& through) {
  if (auto* out = place(kIntersecting)) out->rayProc2(base, through);
}

void QeGiSpatialFilterImpl::xlineProc(const QeGePoint3d& point, const QeGeVector3d& direction) {
  if (auto* out = place(kIntersecting)) out->xlineProc(point, direction);
}

void QeGiSpatialFilterImpl::rayProc(const QeGePoint3d& point, const QeGeVector3d& direction) {
  if (auto* out = place(kIntersecting)) out->rayProc(point, direction);
}

// The block and flags are passed by reference to a single receiver, the intersecting destination.
// Without one, both keep the values the caller gave them.
void QeGiSpatialFilterImpl::boundsFlagsProc(QeGeBoundBlock3d& block, std::uint32_t& flags) {
  if (auto* out = place(kIntersecting)) out->boundsFlagsProc(block, flags);
}

// Sent to the inside output without a test of the corners against the region.
void QeGiSpatialFilterImpl::extentsBoxProc(const QeGePoint3d* corners, bool transformed) {
  if (auto* out = place(kInside)) out->extentsBoxProc(corners, transformed);
}
