/*
 * Sends primitives to two destinations with the same arguments, main() first and second() after
 * it. linkTarget() decides whether sources call this node at all: with one branch empty they are
 * pointed straight at the other. Two primitives get more than a plain hand-over: nurbsProc() and
 * textProc() go through QeGiGeometrySimplifier when the context's flags ask for it, and otherwise
 * textProc() measures the text once for both branches and goes on in textProc2().
 */
#include "graphics/gi/QeGiConveyorEmbranchment.h"

#include <algorithm>
#include <cmath>

#include "graphics/gi/QeGiContext.h"
#include "graphics/gi/QeGiExtAccum.h"
#include "graphics/gi/QeGiModule.h"

// The test is by address, which works because the program has a single empty geometry. With
// second() empty the answer is main(), even if that is empty too, so a node with no destination at
// all gives its sources the empty geometry. Sources keep the answer as a direct pointer, so it has
// to be worked out and handed to them again whenever either branch changes.
QeGiConveyorGeometry& QeGiConveyorEmbranchmentImpl::linkTarget() {
  QeGiConveyorGeometry& empty = qegiEmptyGeometry();
  if (&second() == &empty) return main();
  if (&main() == &empty) return second();
  return *this;
}

// The call on main() is finished before second() sees the primitive. Where both branches read the
// same draw context, a stage behind main() that changes traits for a while must put them back
// before it returns, or second() draws with them.
void QeGiConveyorEmbranchmentImpl::plineProc(const QeGiPolyline& polyline, const QeGeMatrix3d* transform,
                                             std::uint32_t from, std::uint32_t count) {
  main().plineProc(polyline, transform, from, count);
  second().plineProc(polyline, transform, from, count);
}

// The arrays are not copied, here or in the other primitives: the caller's memory has to stay
// valid and unchanged until both branches have returned. Null pointers for normal or extrusion go
// on as they are.
void QeGiConveyorEmbranchmentImpl::polylineProc(std::int32_t count, const QeGePoint3d* points,
                                                const QeGeVector3d* normal, const QeGeVector3d* extrusion,
                                                std::int32_t marker) {
  main().polylineProc(count, points, normal, extrusion, marker);
  second().polylineProc(count, points, normal, extrusion, marker);
}

void QeGiConveyorEmbranchmentImpl::polygonProc(std::int32_t count, const QeGePoint3d* points,
                                               const QeGeVector3d* normal, const QeGeVector3d* extrusion) {
  main().polygonProc(count, points, normal, extrusion);
  second().polygonProc(count, points, normal, extrusion);
}

void QeGiConveyorEmbranchmentImpl::xlineProc2(const QeGePoint3d& a, const QeGePoint3d& b) {
  main().xlineProc2(a, b);
  second().xlineProc2(a, b);
}

void QeGiConveyorEmbranchmentImpl::rayProc2(const QeGePoint3d& a, const QeGePoint3d& b) {
  main().rayProc2(a, b);
  second().rayProc2(a, b);
}

// Passed on in the point-and-direction form it came in, not turned into the two-point form of
// xlineProc2(), so each branch applies its own handling of this form. rayProc() does the same.
void QeGiConveyorEmbranchmentImpl::xlineProc(const QeGePoint3d& point, const QeGeVector3d& direction) {
  main().xlineProc(point, direction);
  second().xlineProc(point, direction);
}

void QeGiConveyorEmbranchmentImpl::rayProc(const QeGePoint3d& point, const QeGeVector3d& direction) {
  main().rayProc(point, direction);
  second().rayProc(point, direction);
}

void QeGiConveyorEmbranchmentImpl::meshProc(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices,
                                            const QeGiEdgeData* edgeData, const QeGiFaceData* faceData,
                                            const QeGiVertexData* vertexData) {
  main().meshProc(rows, columns, vertices, edgeData, faceData, vertexData);
  second().meshProc(rows, columns, vertices, edgeData, faceData, vertexData);
}

void QeGiConveyorEmbranchmentImpl::shellProc(std::int32_t count, const QeGePoint3d* vertices,
                                             std::int32_t faceListSize, const std::int32_t* faceList,
                                             const QeGiEdgeData* edgeData, const QeGiFaceData* faceData,
                                             const QeGiVertexData* vertexData) {
  main().shellProc(count, vertices, faceListSize, faceList, edgeData, faceData, vertexData);
  second().shellProc(count, vertices, faceListSize, faceList, edgeData, faceData, vertexData);
}

// Circles and arcs stay curves at this joint, whatever the context flags say; each branch may
// break them as finely as it needs.
void QeGiConveyorEmbranchmentImpl::circle3ptProc(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c,
                                                 const QeGeVector3d* extrusion) {
  main().circle3ptProc(a, b, c, extrusion);
  second().circle3ptProc(a, b, c, extrusion);
}

void QeGiConveyorEmbranchmentImpl::circleProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                                              const QeGeVector3d* extrusion) {
  main().circleProc(center, radius, normal, extrusion);
  second().circleProc(center, radius, normal, extrusion);
}

void QeGiConveyorEmbranchmentImpl::circularArc3ptProc(const QeGePoint3d& start, const QeGePoint3d& point,
                                                      const QeGePoint3d& end, std::int32_t arcType,
                                                      const QeGeVector3d* extrusion) {
  main().circularArc3ptProc(start, point, end, arcType, extrusion);
  second().circularArc3ptProc(start, point, end, arcType, extrusion);
}

void QeGiConveyorEmbranchmentImpl::circularArcProc(const QeGePoint3d& center, double radius,
                                                   const QeGeVector3d& normal, const QeGeVector3d& startVector,
                                                   double sweep, std::int32_t arcType,
                                                   const QeGeVector3d* extrusion) {
  main().circularArcProc(center, radius, normal, startVector, sweep, arcType, extrusion);
  second().circularArcProc(center, radius, normal, startVector, sweep, arcType, extrusion);
}

void QeGiConveyorEmbranchmentImpl::ellipArcProc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints,
                                                std::int32_t arcType, const QeGeVector3d* extrusion) {
  main().ellipArcProc(arc, endPoints, arcType, extrusion);
  second().ellipArcProc(arc, endPoints, arcType, extrusion);
}

void QeGiConveyorEmbranchmentImpl::nurbsProc(const QeGeNurbCurve3d& curve) {
  // Flag 0x20 asks for NURBS curves as polylines.
  if (isContextFlagSet(0x20)) {
    // Sampled once: both receivers get the same polyline.
    QeGiGeometrySimplifier::nurbsProc(curve);
    // Without this return the whole curve would follow its own polyline into both branches.
    return;
  }
  main().nurbsProc(curve);
  second().nurbsProc(curve);
}

void QeGiConveyorEmbranchmentImpl::textProc(const QeGePoint3d& position, const QeGeVector3d& direction,
                                            const QeGeVector3d& up, const QeString& message, std::int32_t length,
                                            bool raw, const QeGiTextStyle& style, const QeGeVector3d* extrusion) {
  // Flag 0x10 asks for text broken into geometry. It is tested before the measuring, since a text
  // that is broken up needs no box. The qualified call below picks the base version; a plain
  // textProc() would enter this override again without end.
  if (isContextFlagSet(0x10)) {
    QeGiGeometrySimplifier::textProc(position, direction, up, message, length, raw, style, extrusion);
    return;
  }
  // Without a draw context there are no fonts to measure with: the text
  // goes on as it came.
  QeGePoint3d lo, hi, measured[2];
  // The order of the two tests matters: measured is read only once the measuring has succeeded. A
  // text whose measured points practically coincide goes on without a box as well: points (0,0,0)
  // and (0,0,0) give length 0 and take this path, while (0,0,0) and (5,0,0) give 5 and go on to
  // textProc2(). The limit is absolute and does not scale with the text.
  if (!qegiComputeTextBox(QeGiGeometrySimplifier::drawContext(), style, message, length, raw, lo, hi, measured) ||
      (measured[1] - measured[0]).length() <= 1e-10) {
    main().textProc(position, direction, up, message, length, raw, style, extrusion);
    second().textProc(position, direction, up, message, length, raw, style, extrusion);
    return;
  }
  // The box is made of lo and hi; the measured points only served the length test. It lives on
  // this stack frame, so a receiver that needs it after the call has to copy it.
  const QeGeVector3d box[2] = {lo.asVector(), hi.asVector()};
  textProc2(position, direction, up, message, length, raw, style, extrusion, box);
}

void QeGiConveyorEmbranchmentImpl::textProc2(const QeGePoint3d& position, const QeGeVector3d& direction,
                                             const QeGeVector3d& up, const QeString& message, std::int32_t length,
                                             bool raw, const QeGiTextStyle& style, const QeGeVector3d* extrusion,
                                             const QeGeVector3d* box) {
  // The box goes on as given, so a text that arrives with one is not measured again here.
  main().textProc2(position, direction, up, message, length, raw, style, extrusion, box);
  second().textProc2(position, direction, up, message, length, raw, style, extrusion, box);
}

// Unlike a text, a shape is not measured and no context flag is looked at.
void QeGiConveyorEmbranchmentImpl::shapeProc(const QeGePoint3d& position, const QeGeVector3d& direction,
                                             const QeGeVector3d& up, std::int32_t shape, const QeGiTextStyle& style,
                                             const QeGeVector3d* extrusion) {
  main().shapeProc(position, direction, up, shape, style, extrusion);
  second().shapeProc(position, direction, up, shape, style, extrusion);
}

void QeGiConveyorEmbranchmentImpl::rasterImageProc(const QeGePoint3d& origin, const QeGeVector3d& u,
                                                   const QeGeVector3d& v, const QeGiRasterImage* image,
                                                   const QeGePoint2d* boundary, std::uint32_t boundaryCount,
                                                   bool transparency, double brightness, double contrast,
                                                   double fade) {
  // Both branches get the same image pointer and boundary; nothing is cropped or copied for
  // either.
  main().rasterImageProc(origin, u, v, image, boundary, boundaryCount, transparency, brightness, contrast, fade);
  second().rasterImageProc(origin, u, v, image, boundary, boundaryCount, transparency, brightness, contrast, fade);
}

void QeGiConveyorEmbranchmentImpl::metafileProc(const QeGePoint3d& origin, const QeGeVector3d& u,
                                                const QeGeVector3d& v, const QeGiMetafile* metafile, bool dcAligned,
                                                bool allowClipping) {
  main().metafileProc(origin, u, v, metafile, dcAligned, allowClipping);
  second().metafileProc(origin, u, v, metafile, dcAligned, allowClipping);
}

void QeGiConveyorEmbranchmentImpl::extentsBoxProc(const QeGePoint3d* corners, bool transformed) {
  main().extentsBoxProc(corners, transformed);
  second().extentsBoxProc(corners, transformed);
}

void QeGiConveyorEmbranchmentImpl::bezierShellProc(std::int32_t vertexCount, const QeGePoint3d* vertices,
                                                   std::int32_t faceListSize, const std::int32_t* faceList,
                                                   const QeGiFaceData* faceData, const std::uint8_t* vertexFlags) {
  main().bezierShellProc(vertexCount, vertices, faceListSize, faceList, faceData, vertexFlags);
  second().bezierShellProc(vertexCount, vertices, faceListSize, faceList, faceData, vertexFlags);
}

// Here the order of the branches shows in the result: block and flags are references that both may
// write, so second() starts from what main() left. If flags comes in as 0 and main() raises 0x1,
// second() is called with 0x1 and has to add to it rather than overwrite it.
void QeGiConveyorEmbranchmentImpl::boundsFlagsProc(QeGeBoundBlock3d& block, std::uint32_t& flags) {
  main().boundsFlagsProc(block, flags);
  second().boundsFlagsProc(block, flags);
}

QeRxClass* QeGiConveyorEmbranchmentImpl::classDescriptor() const {
  return qegiClassAt(kQeGiClassConveyorEmbranchment);
}

QeRxObject* QeGiConveyorEmbranchmentImpl::queryProtocol(const QeRxClass* pClass) const {
  // The node's own class is tried first; a null answer hands the question to the base class. The
  // qualified call there keeps it from coming back to this override.
  if (QeRxObject* answer = QeRxQueryOwnProtocol(this, classDescriptor(), pClass)) return answer;
  return QeGiConveyorNode::queryProtocol(pClass);
}
