/*
 * Forwards each primitive to an inner extents calculator and then, for most kinds, notes the
 * lineweight in effect in the draw context. Noting needs both tracking switched on and a context
 * set, so a caller arranges these before drawing, resets the extents, draws, and then reads the
 * extents and the heaviest lineweight. The conveyor node base keeps a list of sources and points
 * each at the node's own geometry or, when it has none, straight at the destination. New
 * accumulators come from the registered class, not from a direct constructor call.
 */
#include "graphics/gs/QeGsExtAccum.h"

#include <algorithm>

#include "graphics/gi/QeGiModule.h"
#include "graphics/gi/QeGiTextStyle.h"
#include "graphics/gs/QeGsLineweights.h"
#include "graphics/gs/QeGsModule.h"

QeGsConveyorNodeBase::~QeGsConveyorNodeBase() {
  // A source left pointing at a destroyed node would call into freed memory.
  for (QeGiConveyorOutput* source : m_sources) source->setDestGeometry(qegiEmptyGeometry());
}

// The node keeps a bare pointer and calls the source again when the destination changes or the
// node is destroyed, so a source must be removed before it goes away.
void QeGsConveyorNodeBase::addSourceNode(QeGiConveyorOutput& source) {
  m_sources.push_back(&source);
  source.setDestGeometry(linkTarget());
}

void QeGsConveyorNodeBase::removeSourceNode(QeGiConveyorOutput& source) {
  auto it = std::find(m_sources.begin(), m_sources.end(), &source);
  // A source that is not in the list is left alone, since its output may by now be linked to
  // another node.
  if (it == m_sources.end()) return;
  m_sources.erase(it);
  source.setDestGeometry(qegiEmptyGeometry());
}

void QeGsConveyorNodeBase::setDestGeometry(QeGiConveyorGeometry& geometry) {
  // Stored before the loop because linkTarget() reads it. Sources of a pass-through node hold the
  // old destination directly and must be given the new one; a node with its own geometry just
  // hands them the same target again.
  m_dest = &geometry;
  for (QeGiConveyorOutput* source : m_sources) source->setDestGeometry(linkTarget());
}

QeGsExtAccum::QeGsExtAccum() : m_inner(qegiCreateThroughClass<QeGiExtAccum>(kQeGiClassExtAccum)) {}

// Answers the class the module has registered under this name, and falls back to the base class's
// descriptor while there is none.
QeRxClass* QeGsExtAccum::classDescriptor() const {
  if (QeRxClass* own = qegsModuleClass(u"QeGsExtAccum")) return own;
  return QeGiExtAccum::classDescriptor();
}

// The registered class is tried first, so a request for this kind gets this object; requests it
// does not answer go to the base.
QeRxObject* QeGsExtAccum::queryProtocol(const QeRxClass* pClass) const {
  if (QeRxObject* answer = QeRxQueryOwnProtocol(this, qegsModuleClass(u"QeGsExtAccum"), pClass)) return answer;
  return QeGiExtAccum::queryProtocol(pClass);
}

void QeGsExtAccum::setDrawContext(QeGiConveyorContext* context) {
  m_inner->setDrawContext(context);
  // Kept here as well as in the inner calculator because noteLineweight() reads the effective
  // traits from it. It is a bare pointer, so the context must stay alive while primitives are
  // drawn; null stops the noting.
  m_context = context;
}

void QeGsExtAccum::resetExtents(const QeGeExtents3d& extents) {
  m_inner->setExtents(extents);
  // setExtents() replaces only the extents; starting a new measurement with it would carry over
  // the lineweight of the previous one.
  m_maxLineweight = 0;
}

// The maximum is held as a lineweight number, not as a lineweight, and is turned back only here.
std::int32_t QeGsExtAccum::maxLineweightUsed() const { return qegsLineweightOfNumber(m_maxLineweight); }

void QeGsExtAccum::noteLineweight() {
  if (!m_trackLineweights || !m_context) return;
  // Traits are read at the moment of the call, so this must run while the traits of the primitive
  // just drawn are still in effect. Numbers only grow until resetExtents(): after 3, 7 and 5 the
  // kept number is 7.
  m_maxLineweight = std::max(m_maxLineweight, qegsLineweightNumber(m_context->effectiveTraits().lineWeight));
}

void QeGsExtAccum::plineProc(const QeGiPolyline& polyline, const QeGeMatrix3d* transform, std::uint32_t from,
                             std::uint32_t count) {
  // The inner calculator goes first, here and in the other primitives, so one that throws while
  // being measured leaves the lineweight as it was.
  m_inner->plineProc(polyline, transform, from, count);
  noteLineweight();
}

void QeGsExtAccum::polylineProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal,
                                const QeGeVector3d* extrusion, std::int32_t marker) {
  m_inner->polylineProc(count, points, normal, extrusion, marker);
  noteLineweight();
}

void QeGsExtAccum::polygonProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal,
                               const QeGeVector3d* extrusion) {
  m_inner->polygonProc(count, points, normal, extrusion);
  noteLineweight();
}

void QeGsExtAccum::xlineProc2(const QeGePoint3d& first, const QeGePoint3d& second) {
  // Infinite lines, and rays below, are passed on without noting a lineweight, so they never raise
  // maxLineweightUsed().
  m_inner->xlineProc2(first, second);
}

void QeGsExtAccum::rayProc2(const QeGePoint3d& base, const QeGePoint3d& through) { m_inner->rayProc2(base, through); }

void QeGsExtAccum::meshProc(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices,
                            const QeGiEdgeData* edgeData, const QeGiFaceData* faceData,
                            const QeGiVertexData* vertexData) {
  m_inner->meshProc(rows, columns, vertices, edgeData, faceData, vertexData);
  noteLineweight();
}

void QeGsExtAccum::shellProc(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
                             const std::int32_t* faceList, const QeGiEdgeData* edgeData, const QeGiFaceData* faceData,
                             const QeGiVertexData* vertexData) {
  m_inner->shellProc(vertexCount, vertices, faceListSize, faceList, edgeData, faceData, vertexData);
  noteLineweight();
}

void QeGsExtAccum::circle3ptProc(const QeGePoint3d& first, const QeGePoint3d& second, const QeGePoint3d& third,
                                 const QeGeVector3d* extrusion) {
  m_inner->circle3ptProc(first, second, third, extrusion);
  noteLineweight();
}

void QeGsExtAccum::circleProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                              const QeGeVector3d* extrusion) {
  m_inner->circleProc(center, radius, normal, extrusion);
  noteLineweight();
}

void QeGsExtAccum::circularArc3ptProc(const QeGePoint3d& start, const QeGePoint3d& point, const QeGePoint3d& end,
                                      std::int32_t arcType, const QeGeVector3d* extrusion) {
  m_inner->circularArc3ptProc(start, point, end, arcType, extrusion);
  noteLineweight();
}

void QeGsExtAccum::circularArcProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                                   const QeGeVector3d& startVector, double sweepAngle, std::int32_t arcType,
                                   const QeGeVector3d* extrusion) {
  m_inner->circularArcProc(center, radius, normal, startVector, sweepAngle, arcType, extrusion);
  noteLineweight();
}

void QeGsExtAccum::ellipArcProc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints, std::int32_t arcType,
                                const QeGeVector3d* extrusion) {
  m_inner->ellipArcProc(arc, endPoints, arcType, extrusion);
  noteLineweight();
}

void QeGsExtAccum::nurbsProc(const QeGeNurbCurve3d& curve) {
  m_inner->nurbsProc(curve);
  noteLineweight();
}

void QeGsExtAccum::textProc(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& upVector,
                            const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style,
                            const QeGeVector3d* extrusion) {
  m_inner->textProc(position, direction, upVector, message, length, raw, style, extrusion);
  // Text counts towards the lineweight only when its style has bit 0x20: flags 0x21 note it, flags
  // 0x01 do not. The extents are measured either way, and textProc2 keeps the same rule.
  if (style.styleFlags & 0x20) noteLineweight();
}

void QeGsExtAccum::textProc2(const QeGePoint3d& position, const QeGeVector3d& direction,
                             const QeGeVector3d& upVector, const QeString& message, std::int32_t length, bool raw,
                             const QeGiTextStyle& style, const QeGeVector3d* extrusion,
                             const QeGeVector3d* underline) {
  m_inner->textProc2(position, direction, upVector, message, length, raw, style, extrusion, underline);
  if (style.styleFlags & 0x20) noteLineweight();
}

void QeGsExtAccum::shapeProc(const QeGePoint3d& position, const QeGeVector3d& direction,
                             const QeGeVector3d& upVector, std::int32_t shapeNumber, const QeGiTextStyle& style,
                             const QeGeVector3d* extrusion) {
  m_inner->shapeProc(position, direction, upVector, shapeNumber, style, extrusion);
  // Unlike text, a shape notes the lineweight whatever its style flags are.
  noteLineweight();
}

void QeGsExtAccum::rasterImageProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                                   const QeGiRasterImage* image, const QeGePoint2d* boundary,
                                   std::uint32_t boundaryCount, bool transparency, double brightness,
                                   double contrast, double fade) {
  // Images, metafiles and extents boxes are only measured; the lineweight in effect has no part in
  // them.
  m_inner->rasterImageProc(origin, u, v, image, boundary, boundaryCount, transparency, brightness, contrast, fade);
}

void QeGsExtAccum::metafileProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                                const QeGiMetafile* metafile, bool dcAligned, bool allowClipping) {
  m_inner->metafileProc(origin, u, v, metafile, dcAligned, allowClipping);
}

void QeGsExtAccum::extentsBoxProc(const QeGePoint3d* corners, bool transformed) {
  m_inner->extentsBoxProc(corners, transformed);
}

QeSmartPtr<QeGsExtAccum> qegsCreateExtAccum() {
  QeRxClass* cls = qegsModuleClass(u"QeGsExtAccum");
  if (!cls) throw QeError(eQeNotInitializedYet);
  QeRxObjectPtr object = cls->newInstance();
  if (!object) throw QeError(eQeNotThatKindOfClass);
  // The class's own face says the kind; the cast guards against a face
  // answered by an object of another kind.
  const QeRxObjectPtr face(object->queryProtocol(cls), kQeAdoptRef);
  // The cast is made on the face returned by queryProtocol, not on the object itself, so a null
  // face also ends in the error below.
  auto* made = dynamic_cast<QeGsExtAccum*>(face.get());
  if (!made) QeThrowNotThatKindOfClass(object->classDescriptor(), cls);
  // Built without kQeAdoptRef because the face still owns the reference it adopted and drops it on
  // return; the answer needs a reference of its own.
  return QeSmartPtr<QeGsExtAccum>(made);
}

QeRxObjectPtr qegsNewExtAccum() {
  // Adopting takes over the count the new object starts with; adding another would keep it from
  // ever being freed.
  return QeRxObjectPtr(static_cast<QeRxObject*>(new QeRxObjectImpl<QeGsExtAccum>()), kQeAdoptRef);
}
