#include "database/entities/QeGiConveyorDraw.h"

#include <cmath>
#include <cstdio>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeNurbCurve3d.h"

namespace {

constexpr std::int32_t kLineWeightByLayer = -1;
constexpr std::int32_t kLineWeightByBlock = -2;

bool named(const QeOpaqueId& id, const char16_t* name) {
  return !id.isNull() && QeEqualNoCase(qedbSymbolTableRecordName(QeDbObjectId(id)).c_str(), name);
}

}  // namespace

QeGiConveyorWorldDraw::QeGiConveyorWorldDraw(QeDbDatabase* database) {
  m_dbContext.setDatabase(database);
  setContext(&m_dbContext);
  m_processor.modelEntryInput().addSourceNode(m_entry);
  m_processor.setDrawContext(this);
}

QeGiConveyorWorldDraw::~QeGiConveyorWorldDraw() { m_processor.modelEntryInput().removeSourceNode(m_entry); }

void QeGiConveyorWorldDraw::drawEntity(const QeGiDrawable* drawable) { drawTopLevel(drawable); }

bool QeGiConveyorWorldDraw::draw(const QeGiDrawable* drawable) {
  // What the nested drawable takes by block comes from what draws it.
  m_blocks.push_back(effectiveTraits());
  bool drawn = false;
  try {
    drawn = QeGiWorldDrawImpl::draw(drawable);
  } catch (...) {
    m_blocks.pop_back();
    throw;
  }
  m_blocks.pop_back();
  m_resolvedGeneration = ~0u;
  return drawn;
}

const QeGiSubEntityTraitsData& QeGiConveyorWorldDraw::effectiveTraits() const {
  if (m_resolvedGeneration != m_traits.generation) resolve();
  return m_effective;
}

void QeGiConveyorWorldDraw::resolve() const {
  const QeGiTraitsData& held = m_traits.data;
  const QeGiSubEntityTraitsData* block = m_blocks.empty() ? nullptr : &m_blocks.back();
  QeGiSubEntityTraitsData out;
  out.layer = held.layer;
  // Objects on layer 0 inside a block take the block reference's layer.
  if (block && named(held.layer, u"0")) out.layer = block->layer;
  QeDbObjectPtr layerObject;
  const QeDbLayerRecord* layer = nullptr;
  if (!out.layer.isNull() && QeDbObjectId(out.layer).openObject(layerObject, QeDb::kForRead) == 0)
    layer = dynamic_cast<const QeDbLayerRecord*>(layerObject.get());
  out.color = held.color;
  if (held.color.colorMethod() == QeEntityColor::kByLayer && layer) out.color = layer->color().entityColor();
  if (held.color.colorMethod() == QeEntityColor::kByBlock) out.color = block ? block->color : QeEntityColor(0xC3000007u);
  out.lineType = held.linetype;
  if (layer && (held.linetype.isNull() || named(held.linetype, u"ByLayer"))) out.lineType = layer->linetypeId();
  if (named(held.linetype, u"ByBlock") && block) out.lineType = block->lineType;
  out.lineWeight = held.lineWeight;
  if (out.lineWeight == kLineWeightByLayer && layer) out.lineWeight = layer->lineWeight();
  if (out.lineWeight == kLineWeightByBlock && block) out.lineWeight = block->lineWeight;
  if (layer) {
    if (layer->isOff()) out.flags |= QeGiSubEntityTraitsData::kLayerOff;
    if (layer->isFrozen()) out.flags |= QeGiSubEntityTraitsData::kLayerFrozen;
  }
  out.fillType = held.fillType;
  out.lineTypeScale = held.linetypeScale;
  out.thickness = held.thickness;
  out.material = held.material;
  out.hasMapper = held.hasMapper;
  out.mapper = held.mapper;
  out.shadowFlags = held.shadowFlags;
  out.selectionMarker = held.selectionMarker;
  m_effective = out;
  m_resolvedGeneration = m_traits.generation;
}

QeGeMatrix3d QeGiConveyorWorldDraw::getModelToWorldTransform() const { return m_processor.modelToWorldTransform(); }

QeGeMatrix3d QeGiConveyorWorldDraw::getWorldToModelTransform() const { return m_processor.worldToModelTransform(); }

void QeGiConveyorWorldDraw::pushModelTransformMatrix(const QeGeMatrix3d& matrix) {
  m_processor.pushModelTransform(matrix);
  ++m_pushed;
}

void QeGiConveyorWorldDraw::pushModelTransformNormal(const QeGeVector3d& normal) {
  pushModelTransformMatrix(QeGeMatrix3d::planeToWorld(normal));
}

void QeGiConveyorWorldDraw::popModelTransform() {
  // A drawable that pops more than it pushed takes nothing of its caller's.
  if (m_pushed == 0) return;
  m_processor.popModelTransform();
  --m_pushed;
}

void QeGiConveyorWorldDraw::pushClipBoundaryEx(QeGiClipBoundary* boundary, QeGiAbstractClipBoundary* extra) {
  if (!boundary) return;
  if (boundary->drawBoundary) {
    std::vector<std::vector<QeGePoint3d>> loops;
    if (qegiClipOutlineLoops(*boundary, extra, loops))
      for (const std::vector<QeGePoint3d>& loop : loops)
        sink().polylineProc(static_cast<std::int32_t>(loop.size()), loop.data(), nullptr, nullptr, -1);
  }
  m_processor.pushClipStageEx(boundary, extra);
  ++m_clips;
}

void QeGiConveyorWorldDraw::popClipBoundary() {
  if (m_clips == 0) return;
  m_processor.popClipStage();
  --m_clips;
}

void QeGiConveyorWorldDraw::circle(const QeGePoint3d& center, double radius, const QeGeVector3d& normal) {
  sink().circleProc(center, radius, normal, nullptr);
}

void QeGiConveyorWorldDraw::circle3p(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c) {
  sink().circle3ptProc(a, b, c, nullptr);
}

void QeGiConveyorWorldDraw::circularArc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                                        const QeGeVector3d& startVector, double sweep, std::int32_t arcType) {
  sink().circularArcProc(center, radius, normal, startVector, sweep, arcType, nullptr);
}

void QeGiConveyorWorldDraw::circularArc3p(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c,
                                          std::int32_t arcType) {
  sink().circularArc3ptProc(a, b, c, arcType, nullptr);
}

void QeGiConveyorWorldDraw::polyline(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal,
                                     std::int32_t marker) {
  if (count <= 0 || !points) return;
  sink().polylineProc(count, points, normal, nullptr, marker);
}

void QeGiConveyorWorldDraw::polygon(std::int32_t count, const QeGePoint3d* points) {
  if (count <= 0 || !points) return;
  sink().polygonProc(count, points, nullptr, nullptr);
}

void QeGiConveyorWorldDraw::mesh(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices,
                                 const QeGiEdgeData* edges, const QeGiFaceData* faces,
                                 const QeGiVertexData* vertexData) {
  if (rows <= 0 || columns <= 0 || !vertices) return;
  sink().meshProc(rows, columns, vertices, edges, faces, vertexData);
}

void QeGiConveyorWorldDraw::shell(std::int32_t count, const QeGePoint3d* vertices, std::int32_t faceListSize,
                                  const std::int32_t* faceList, const QeGiEdgeData* edges,
                                  const QeGiFaceData* faces, const QeGiVertexData* vertexData) {
  sink().shellProc(count, vertices, faceListSize, faceList, edges, faces, vertexData);
}

void QeGiConveyorWorldDraw::text(const QeGePoint3d& position, const QeGeVector3d& normal,
                                 const QeGeVector3d& direction, double height, double widthFactor, double oblique,
                                 const QeString& message) {
  QeGiTextStyle style;
  style.textSize = height;
  style.widthFactor = widthFactor;
  style.obliquingAngle = oblique;
  textStyled(position, normal, direction, message, -1, false, style);
}

void QeGiConveyorWorldDraw::textStyled(const QeGePoint3d& position, const QeGeVector3d& normal,
                                       const QeGeVector3d& direction, const QeString& message,
                                       std::int32_t length, bool raw, const QeGiTextStyle& style) {
  QeGeVector3d along = direction;
  if (along.lengthSqrd() > 0.0) along /= along.length();
  QeGeVector3d up = normal.crossProduct(along);
  if (up.lengthSqrd() > 0.0) up /= up.length();
  sink().textProc(position, along, up, message, length, raw, style, nullptr);
}

void QeGiConveyorWorldDraw::xline(const QeGePoint3d& a, const QeGePoint3d& b) { sink().xlineProc2(a, b); }
void QeGiConveyorWorldDraw::ray(const QeGePoint3d& a, const QeGePoint3d& b) { sink().rayProc2(a, b); }
void QeGiConveyorWorldDraw::nurbs(const QeGeNurbCurve3d& curve) { sink().nurbsProc(curve); }

void QeGiConveyorWorldDraw::ellipArc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints,
                                     std::int32_t arcType) {
  sink().ellipArcProc(arc, endPoints, arcType, nullptr);
}

// ---------------------------------------------------------------------------
// Printer

std::string QeGiDrawPrinter::realText(double value, int digits) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  if (std::fabs(value) < 1e-12) value = 0.0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*g", digits, value);
  std::string text(buf);
  if (text == "-0") text = "0";
  return text;
}

std::string QeGiDrawPrinter::real(double value) const { return realText(value, m_precision); }

std::string QeGiDrawPrinter::point(const QeGePoint3d& p) const {
  return "(" + real(p.x) + "," + real(p.y) + "," + real(p.z) + ")";
}

std::string QeGiDrawPrinter::vector(const QeGeVector3d& v) const {
  return "<" + real(v.x) + "," + real(v.y) + "," + real(v.z) + ">";
}

std::ostream& QeGiDrawPrinter::begin(const char* kind) {
  ++m_count;
  const QeGiSubEntityTraitsData& traits = m_context.effectiveTraits();
  m_out << m_prefix << kind << " color=";
  if (traits.color.colorMethod() == QeEntityColor::kByColor)
    m_out << int(traits.color.red()) << ":" << int(traits.color.green()) << ":" << int(traits.color.blue());
  else
    m_out << traits.color.paletteIndex();
  const QeString layer = qedbSymbolTableRecordName(QeDbObjectId(traits.layer));
  const QeString linetype = qedbSymbolTableRecordName(QeDbObjectId(traits.lineType));
  m_out << " layer=" << (layer.isEmpty() ? std::string("-") : layer.toUtf8())
        << " ltype=" << (linetype.isEmpty() ? std::string("-") : linetype.toUtf8())
        << " lweight=" << traits.lineWeight << " marker=" << traits.selectionMarker;
  return m_out;
}

void QeGiDrawPrinter::points(std::int32_t count, const QeGePoint3d* p) {
  for (std::int32_t i = 0; p && i < count; ++i) m_out << " " << point(p[i]);
}

void QeGiDrawPrinter::plineProc(const QeGiPolyline&, const QeGeMatrix3d*, std::uint32_t from, std::uint32_t count) {
  begin("pline") << " from=" << from << " count=" << count << "\n";
}

void QeGiDrawPrinter::polylineProc(std::int32_t count, const QeGePoint3d* p, const QeGeVector3d* normal,
                                   const QeGeVector3d* extrusion, std::int32_t marker) {
  begin("polyline") << " n=" << count;
  if (marker != -1) m_out << " base=" << marker;
  if (normal) m_out << " normal=" << vector(*normal);
  if (extrusion) m_out << " extrusion=" << vector(*extrusion);
  points(count, p);
  m_out << "\n";
}

void QeGiDrawPrinter::polygonProc(std::int32_t count, const QeGePoint3d* p, const QeGeVector3d* normal,
                                  const QeGeVector3d* extrusion) {
  begin("polygon") << " n=" << count;
  if (normal) m_out << " normal=" << vector(*normal);
  if (extrusion) m_out << " extrusion=" << vector(*extrusion);
  points(count, p);
  m_out << "\n";
}

void QeGiDrawPrinter::xlineProc2(const QeGePoint3d& a, const QeGePoint3d& b) {
  begin("xline") << " " << point(a) << " " << point(b) << "\n";
}

void QeGiDrawPrinter::rayProc2(const QeGePoint3d& a, const QeGePoint3d& b) {
  begin("ray") << " " << point(a) << " " << point(b) << "\n";
}

void QeGiDrawPrinter::meshProc(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices,
                               const QeGiEdgeData*, const QeGiFaceData*, const QeGiVertexData*) {
  begin("mesh") << " rows=" << rows << " columns=" << columns;
  points(rows * columns, vertices);
  m_out << "\n";
}

void QeGiDrawPrinter::shellProc(std::int32_t count, const QeGePoint3d* vertices, std::int32_t faceListSize,
                                const std::int32_t* faceList, const QeGiEdgeData*, const QeGiFaceData*,
                                const QeGiVertexData*) {
  begin("shell") << " n=" << count << " faces=[";
  for (std::int32_t i = 0; faceList && i < faceListSize; ++i) m_out << (i ? " " : "") << faceList[i];
  m_out << "]";
  points(count, vertices);
  m_out << "\n";
}

void QeGiDrawPrinter::circle3ptProc(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c,
                                    const QeGeVector3d*) {
  begin("circle3pt") << " " << point(a) << " " << point(b) << " " << point(c) << "\n";
}

void QeGiDrawPrinter::circleProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                                 const QeGeVector3d*) {
  begin("circle") << " center=" << point(center) << " radius=" << real(radius) << " normal=" << vector(normal)
                  << "\n";
}

void QeGiDrawPrinter::circularArc3ptProc(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c,
                                         std::int32_t arcType, const QeGeVector3d*) {
  begin("arc3pt") << " type=" << arcType << " " << point(a) << " " << point(b) << " " << point(c) << "\n";
}

void QeGiDrawPrinter::circularArcProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                                      const QeGeVector3d& start, double sweep, std::int32_t arcType,
                                      const QeGeVector3d*) {
  QeGeVector3d s = start;
  if (s.lengthSqrd() > 0.0) s /= s.length();
  begin("arc") << " type=" << arcType << " center=" << point(center) << " radius=" << real(radius)
               << " normal=" << vector(normal) << " start=" << vector(s) << " sweep=" << real(sweep) << "\n";
}

void QeGiDrawPrinter::ellipArcProc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints, std::int32_t arcType,
                                   const QeGeVector3d*) {
  begin("ellipse") << " type=" << arcType << " center=" << point(arc.center())
                   << " major=" << vector(arc.majorAxis() * arc.majorRadius())
                   << " minor=" << vector(arc.minorAxis() * arc.minorRadius()) << " start="
                   << real(arc.startAng()) << " end=" << real(arc.endAng());
  if (endPoints) m_out << " ends=" << point(endPoints[0]) << " " << point(endPoints[1]);
  m_out << "\n";
}

void QeGiDrawPrinter::nurbsProc(const QeGeNurbCurve3d& curve) {
  begin("nurbs") << " degree=" << curve.degree() << " n=" << curve.numControlPoints();
  for (int i = 0; i < curve.numControlPoints(); ++i) m_out << " " << point(curve.controlPointAt(i));
  m_out << "\n";
}

void QeGiDrawPrinter::textProc(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& up,
                               const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style,
                               const QeGeVector3d*) {
  const QeString shown = length >= 0 && length < message.length() ? message.left(length) : message;
  begin("text") << " at=" << point(position) << " dir=" << vector(direction) << " up=" << vector(up)
                << " height=" << real(style.textSize) << (raw ? " raw" : "") << " \"" << shown.toUtf8() << "\"\n";
}

void QeGiDrawPrinter::shapeProc(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& up,
                                std::int32_t shape, const QeGiTextStyle& style, const QeGeVector3d*) {
  begin("shape") << " at=" << point(position) << " dir=" << vector(direction) << " up=" << vector(up)
                 << " height=" << real(style.textSize) << " number=" << shape << "\n";
}

void QeGiDrawPrinter::rasterImageProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                                      const QeGiRasterImage*, const QeGePoint2d*, std::uint32_t boundaryCount, bool,
                                      double, double, double) {
  begin("image") << " origin=" << point(origin) << " u=" << vector(u) << " v=" << vector(v)
                 << " boundary=" << boundaryCount << "\n";
}

void QeGiDrawPrinter::metafileProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                                   const QeGiMetafile*, bool, bool) {
  begin("metafile") << " origin=" << point(origin) << " u=" << vector(u) << " v=" << vector(v) << "\n";
}
