/*
 * Supplies the fallback answers of a conveyor context and forwards a viewport draw to the world
 * draw it was built on. Traits, transforms, clip boundaries and shared primitives of both draws
 * end in one world geometry, so a push through either is seen by the other. The view is the
 * exception: it is not asked of the world draw but is the shared dummy viewport. The context
 * functions look up the drawing context or the traits receiver at each call and fall back to a
 * fixed answer, or do nothing, when there is none.
 */
#include "graphics/gi/QeGiViewportDraw.h"

#include "graphics/gi/QeGiContext.h"
#include "graphics/gi/QeGiConveyorContext.h"
#include "graphics/gi/QeGiPathNode.h"
#include "graphics/gi/QeGiWorldDraw.h"

// The viewport is built on the first call and lives until the program ends, so callers may keep
// the reference. It holds no data of its own, which is why unrelated draws can share it.
QeGiViewport& qegiDummyViewport() {
  static QeGiDummyViewport viewport;
  return viewport;
}

// A context without a view of its own still hands out a reference, so callers need no null check;
// the transforms they get are identities.
QeGiViewport& QeGiConveyorContext::viewport() const { return qegiDummyViewport(); }

// Null has two sources: no drawable is being described, or the current entry carries no transient
// drawable.
const QeGiDrawable* QeGiConveyorContext::currentDrawable() const {
  const QeGiDrawableDesc* entry = currentDrawableDesc();
  return entry ? entry->transientDrawable : nullptr;
}

// Replays a whole trait record through the individual setters. selectionWord packs three traits:
// bits 0 to 7 are the selection flags, bit 8 the selection geometry and bit 9 sectionable. For
// 0x203 the flags are 3, selection geometry is off and sectionable is on. A null fillNormal is
// passed on as it is.
void qegiApplyTraits(QeGiSubEntityTraits& face, const QeGiSubEntityTraitsData& t, const QeGeVector3d* fillNormal) {
  face.setTrueColor(t.color);
  face.setFillType(t.fillType);
  face.setLayer(t.layer);
  face.setLineType(t.lineType);
  face.setLineTypeScale(t.lineTypeScale);
  face.setLineWeight(static_cast<std::int16_t>(t.lineWeight));
  face.setPlotStyleName(static_cast<std::uint8_t>(t.plotStyleNameType), t.plotStyleNameId);
  face.setMaterial(t.material);
  face.setThickness(t.thickness);
  // The record's mapper counts only while hasMapper is set; otherwise null goes out, so a leftover
  // mapper value is not applied. The pointer leads into the caller's record.
  face.setMapper(t.hasMapper ? &t.mapper : nullptr);
  face.setVisualStyle(t.visualStyle);
  face.setTransparency(t.transparency);
  face.setDrawFlags(t.drawFlags);
  face.setSelectionGeom((t.selectionWord & 0x100) != 0);
  face.setShadowFlags(t.shadowFlags);
  face.setSectionable((t.selectionWord & 0x200) != 0);
  face.setSelectionFlags(static_cast<std::uint8_t>(t.selectionWord & 0xFF));
  face.setFillPlane(fillNormal);
}

// The answer is read after the traits have been applied, so it is what the context now holds as
// effective rather than the argument. Without a traits receiver nothing is written and the current
// effective traits come back.
const QeGiSubEntityTraitsData& QeGiConveyorContext::setEffectiveTraits(const QeGiSubEntityTraitsData& t,
                                                                        const QeGeVector3d* fillNormal) {
  if (QeGiSubEntityTraits* face = traitsFace()) qegiApplyTraits(*face, t, fillNormal);
  return effectiveTraits();
}

namespace {
// Answers 0 for whatever deviation type and point it is asked about.
class NoDeviation final : public QeGiDeviation {
public:
  double deviation(std::int32_t, const QeGePoint3d&) const override { return 0.0; }
};
}  // namespace

// One constant object serves every context that uses this answer, so the returned reference stays
// valid after the context is gone.
const QeGiDeviation& QeGiConveyorContext::deviation() const {
  static const NoDeviation none;
  return none;
}

// Without a drawing context the answer is false, so text is not reduced to its quick form by
// default.
bool QeGiConveyorContext::quickTextMode() const {
  const QeGiContext* gi = giContext();
  return gi && gi->quickTextMode();
}

// The default is the opposite of quickTextMode: with no drawing context, text counts as filled.
bool QeGiConveyorContext::textFillMode() const {
  const QeGiContext* gi = giContext();
  return !gi || gi->fillTrueTypeText();
}

// The drawing context turns the text into geometry for the destination; with no context the text
// is dropped silently and the destination receives nothing.
void QeGiConveyorContext::drawText(QeGiConveyorGeometry& destination, const QeGePoint3d& position,
                                   const QeGeVector3d& u, const QeGeVector3d& v, const char16_t* text, int length,
                                   bool raw, const QeGiTextStyle& style, const QeGeVector3d* extrusion) const {
  if (const QeGiContext* gi = giContext()) gi->drawText(destination, position, u, v, text, length, raw, style, extrusion);
}

// Follows the same rule as drawText: without a drawing context no shape reaches the destination.
void QeGiConveyorContext::drawShape(QeGiConveyorGeometry& destination, const QeGePoint3d& position,
                                    const QeGeVector3d& u, const QeGeVector3d& v, std::int32_t shapeNumber,
                                    const QeGiTextStyle& style, const QeGeVector3d* extrusion) const {
  if (const QeGiContext* gi = giContext()) gi->drawShape(destination, position, u, v, shapeNumber, style, extrusion);
}

// The marker is stored before the notification, so whatever onTraitsModified reads already sees
// the new one. The notification is sent even when there is no traits receiver to store it in.
void qegiSetMarkerThroughContext(QeGiConveyorContext& context, std::int32_t marker, bool notify) {
  if (QeGiSubEntityTraits* traits = context.traitsFace()) traits->setSelectionMarker(marker);
  if (notify) context.onTraitsModified();
}

// What the viewport draw is asked as a common draw, the world draw answers:
// a drawable asking either gets the same traits, context and abort.
QeGiGeometry* QeGiViewportDraw_::rawGeometry() const { return &m_world.geometry(); }
// The world draw's own traits object is returned, so a colour set during the viewport drawing is
// still in force for later world drawing.
QeGiSubEntityTraits& QeGiViewportDraw_::subEntityTraits() const { return m_world.subEntityTraits(); }
QeGiContext* QeGiViewportDraw_::context() const { return m_world.context(); }
bool QeGiViewportDraw_::regenAbort() const { return m_world.regenAbort(); }
QeGiRegenType QeGiViewportDraw_::regenType() const { return m_world.regenType(); }
double QeGiViewportDraw_::deviation(QeGiDeviationType type, const QeGePoint3d& point) const {
  return m_world.deviation(type, point);
}
std::uint32_t QeGiViewportDraw_::numberOfIsolines() const { return m_world.numberOfIsolines(); }
bool QeGiViewportDraw_::isDragging() const { return m_world.isDragging(); }
// Not forwarded, unlike the questions above: an owner with a real view has to override this.
QeGiViewport& QeGiViewportDraw_::viewport() const { return qegiDummyViewport(); }

// Read from the world geometry's current state, so the matrix includes transforms pushed through
// either draw.
QeGeMatrix3d QeGiViewportDraw_::getModelToWorldTransform() const { return m_world.geometry().getModelToWorldTransform(); }
QeGeMatrix3d QeGiViewportDraw_::getWorldToModelTransform() const { return m_world.geometry().getWorldToModelTransform(); }
// Pushes onto the world geometry's transforms, not onto a stack of this object. Each push needs
// its popModelTransform, or the primitives the world draw makes afterwards are transformed as
// well.
void QeGiViewportDraw_::pushModelTransformMatrix(const QeGeMatrix3d& matrix) {
  m_world.geometry().pushModelTransformMatrix(matrix);
}
void QeGiViewportDraw_::pushModelTransformNormal(const QeGeVector3d& normal) {
  m_world.geometry().pushModelTransformNormal(normal);
}
void QeGiViewportDraw_::popModelTransform() { m_world.geometry().popModelTransform(); }
void QeGiViewportDraw_::circle(const QeGePoint3d& center, double radius, const QeGeVector3d& normal) {
  m_world.geometry().circle(center, radius, normal);
}
void QeGiViewportDraw_::circle3p(const QeGePoint3d& first, const QeGePoint3d& second, const QeGePoint3d& third) {
  m_world.geometry().circle3p(first, second, third);
}
void QeGiViewportDraw_::circularArc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                                    const QeGeVector3d& startVector, double sweepAngle, std::int32_t arcType) {
  m_world.geometry().circularArc(center, radius, normal, startVector, sweepAngle, arcType);
}
void QeGiViewportDraw_::circularArc3p(const QeGePoint3d& start, const QeGePoint3d& point, const QeGePoint3d& end,
                                      std::int32_t arcType) {
  m_world.geometry().circularArc3p(start, point, end, arcType);
}
// Counts and pointers go on unchecked, here and in the other array primitives below; the arrays
// have to stay valid for the length of the call.
void QeGiViewportDraw_::polyline(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal,
                                 std::int32_t baseSubEntMarker) {
  m_world.geometry().polyline(count, points, normal, baseSubEntMarker);
}
void QeGiViewportDraw_::polygon(std::int32_t count, const QeGePoint3d* points) {
  m_world.geometry().polygon(count, points);
}
void QeGiViewportDraw_::mesh(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices,
                             const QeGiEdgeData* edgeData, const QeGiFaceData* faceData,
                             const QeGiVertexData* vertexData) {
  m_world.geometry().mesh(rows, columns, vertices, edgeData, faceData, vertexData);
}
void QeGiViewportDraw_::shell(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
                              const std::int32_t* faceList, const QeGiEdgeData* edgeData,
                              const QeGiFaceData* faceData, const QeGiVertexData* vertexData) {
  m_world.geometry().shell(vertexCount, vertices, faceListSize, faceList, edgeData, faceData, vertexData);
}
void QeGiViewportDraw_::text(const QeGePoint3d& position, const QeGeVector3d& normal, const QeGeVector3d& direction,
                             double height, double width, double oblique, const QeString& message) {
  m_world.geometry().text(position, normal, direction, height, width, oblique, message);
}
void QeGiViewportDraw_::textStyled(const QeGePoint3d& position, const QeGeVector3d& normal,
                                   const QeGeVector3d& direction, const QeString& message, std::int32_t length,
                                   bool raw, const QeGiTextStyle& style) {
  m_world.geometry().textStyled(position, normal, direction, message, length, raw, style);
}
void QeGiViewportDraw_::xline(const QeGePoint3d& first, const QeGePoint3d& second) {
  m_world.geometry().xline(first, second);
}
void QeGiViewportDraw_::ray(const QeGePoint3d& base, const QeGePoint3d& through) {
  m_world.geometry().ray(base, through);
}
void QeGiViewportDraw_::worldLine(const QeGePoint3d points[2]) { m_world.geometry().worldLine(points); }
void QeGiViewportDraw_::pline(const QeGiPolyline& polyline, std::uint32_t from, std::uint32_t count) {
  m_world.geometry().pline(polyline, from, count);
}
void QeGiViewportDraw_::nurbs(const QeGeNurbCurve3d& curve) { m_world.geometry().nurbs(curve); }
void QeGiViewportDraw_::ellipArc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints, std::int32_t arcType) {
  m_world.geometry().ellipArc(arc, endPoints, arcType);
}
// A nested drawable is handed to the world geometry, so it is drawn from there and not through
// this object; the result is that geometry's own.
bool QeGiViewportDraw_::draw(const QeGiDrawable* drawable) { return m_world.geometry().draw(drawable); }
// The boundary joins the world geometry's clipping, so it also cuts what the world draw makes
// until popClipBoundary is called. The pointer is passed on without being kept or freed here.
void QeGiViewportDraw_::pushClipBoundary(QeGiClipBoundary* boundary) {
  m_world.geometry().pushClipBoundary(boundary);
}
void QeGiViewportDraw_::pushClipBoundaryEx(QeGiClipBoundary* boundary, QeGiAbstractClipBoundary* extra) {
  m_world.geometry().pushClipBoundaryEx(boundary, extra);
}
void QeGiViewportDraw_::popClipBoundary() { m_world.geometry().popClipBoundary(); }
const QeGiPathNode* QeGiViewportDraw_::currentGiPath() const { return m_world.geometry().currentGiPath(); }
