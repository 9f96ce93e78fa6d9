/*
 * Feeds drawables of a drawing database through a vectorizer and prints the primitives that come
 * out as lines of text. The free functions at the top read what the database knows: layer traits,
 * material flags, linetype names and the default line weight. QeGiConveyorWorldDraw plugs them
 * into overrides of its base vectorizer, so attributes are resolved against real layer records and
 * block references are marked as compound. QeGiDrawPrinter stands at the receiving end: its procs
 * open a line through begin(), which stamps the traits in effect at that moment, then add their
 * geometry and close the line themselves.
 */
#include "database/entities/QeGiConveyorDraw.h"
#include "database/entities/QeGiDatabaseTraits.h"

#include <cmath>
#include <cstdio>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeResBuf.h"
#include "kernel/QeError.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "fonts/QeGiDefaultContext.h"
#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "graphics/gi/QeGiPolyline.h"

namespace {

// Compares by record name without regard to case, so "BYLAYER" matches u"ByLayer". A null id
// matches no name.
bool named(const QeOpaqueId& id, const char16_t* name) {
  return !id.isNull() && QeEqualNoCase(qedbSymbolTableRecordName(QeDbObjectId(id)).c_str(), name);
}

}  // namespace

// The answer stays 25 when there is no database, when the variable is absent, or when its value
// can be read neither as a 16-bit nor as a 32-bit integer. A QeError never leaves this function.
std::int32_t qedbDefaultLineWeight(QeDbDatabase* database) {
  // Kept by the host, not the drawing.
  std::int32_t weight = 25;
  if (!database) return weight;
  try {
    if (QeResBufPtr value = database->getSysVar(QeString(u"LWDEFAULT"))) {
      // The inner try catches only a failed 16-bit read, so a value stored as 32 bits still gets
      // its chance; a failure of that second read falls to the outer catch and leaves the default
      // in place.
      try {
        weight = value->getInt16();
      } catch (const QeError&) {
        weight = value->getInt32();
      }
    }
  } catch (const QeError&) {
  }
  return weight;
}

// On false, data is left as the caller passed it; it is assigned only after the record has been
// opened and found to be a layer.
bool qedbReadLayerTraits(const QeOpaqueId& id, QeGiLayerTraitsData& data) {
  QeDbObjectPtr object;
  if (QeDbObjectId(id).openObject(object, QeDb::kForRead) != 0) return false;
  const auto* layer = dynamic_cast<const QeDbLayerRecord*>(object.get());
  if (!layer) return false;
  // The layer announces itself, from the defaults on: its traits through
  // the layer traits, its flags as its answer.
  QeGiLayerTraits announced;
  // One call yields both halves of the answer: the layer writes its traits into announced while it
  // runs, and the flags it returns are stored beside them.
  announced.data().flags = layer->setAttributes(&announced);
  data = announced.data();
  return true;
}

// Answers false, with flags untouched, for a null id, an object that does not open, or one that is
// not a drawable.
bool qedbReadMaterialFlags(const QeOpaqueId& id, std::uint32_t& flags) {
  QeDbObjectPtr object;
  if (id.isNull() || QeDbObjectId(id).openObject(object, QeDb::kForRead) != 0) return false;
  const auto* material = dynamic_cast<const QeGiDrawable*>(object.get());
  if (!material) return false;
  // No traits object is handed over because only the returned flags are wanted here.
  flags = material->setTraits(nullptr);
  return true;
}

// Follows one level of indirection by linetype name. A null id counts as ByLayer and takes the
// layer's linetype; ByBlock takes the parent's. For a named linetype such as "DASHED", or ByBlock
// with no parent, t.lineType keeps the value it came in with.
void qedbResolveLinetype(const QeOpaqueId& lineType, const QeGiSubEntityTraitsData* parent,
                         const QeGiLayerTraitsData& layer, QeGiSubEntityTraitsData& t) {
  if (lineType.isNull() || named(lineType, u"ByLayer"))
    t.lineType = layer.lineType;
  else if (named(lineType, u"ByBlock") && parent)
    t.lineType = parent->lineType;
}

// The cast also accepts classes derived from the block reference, and answers false for a null
// drawable.
bool qedbIsCompoundDrawable(const QeGiDrawable* drawable) {
  return dynamic_cast<const QeDbBlockReference*>(drawable) != nullptr;
}

// The context gets its database before it is installed with setContext(), and the attribute
// segment is started last, when context and default line weight are both in place.
QeGiConveyorWorldDraw::QeGiConveyorWorldDraw(QeDbDatabase* database) : m_fonts(database) {
  m_dbContext.setDatabase(database);
  setContext(&m_dbContext);
  // Read once here; defaultLineWeight() answers this copy instead of querying the system variable
  // for each entity.
  m_defaultLineWeight = qedbDefaultLineWeight(database);
  startAttributesSegment();
}

QeGiConveyorWorldDraw::~QeGiConveyorWorldDraw() = default;

std::int32_t QeGiConveyorWorldDraw::defaultLineWeight() const { return m_defaultLineWeight; }

bool QeGiConveyorWorldDraw::readLayerTraits(const QeOpaqueId& id, QeGiLayerTraitsData& data) {
  return qedbReadLayerTraits(id, data);
}

bool QeGiConveyorWorldDraw::readMaterialFlags(const QeOpaqueId& id, std::uint32_t& flags) {
  return qedbReadMaterialFlags(id, flags);
}

void QeGiConveyorWorldDraw::affectTraits(const QeGiSubEntityTraitsData* parent, QeGiSubEntityTraitsData& t) {
  // Kept from before the base call, which receives t by reference and may replace its linetype;
  // the ByLayer and ByBlock test has to see what the entity itself asked for.
  const QeOpaqueId lineType = t.lineType;
  QeGiBaseVectorizer::affectTraits(parent, t);
  qedbResolveLinetype(lineType, parent, layerTraitsData(), t);
}

// The compound flag is added to what the base class answers, so the drawable's own flags are kept.
std::uint32_t QeGiConveyorWorldDraw::setAttributesOf(const QeGiDrawable* drawable) {
  std::uint32_t flags = QeGiBaseVectorizer::setAttributesOf(drawable);
  if (qedbIsCompoundDrawable(drawable)) flags |= QeGiDrawable::kDrawableIsCompoundObject;
  return flags;
}

// Has an effect only while extents are being collected; in other regeneration types, or without
// corners, nothing is drawn. corners must hold two points, the opposite ends of the box.
void QeGiConveyorWorldDraw::setExtents(const QeGePoint3d* corners) {
  if (!corners || m_regenType != kQeGiForExtents) return;
  // All eight corners: the box may sit under a rotation.
  QeGePoint3d box[8];
  // The bits of i choose the corner: bit 0 for x, bit 1 for y, bit 2 for z. For i = 5 (binary 101)
  // the point takes x and z from corners[1] and y from corners[0].
  for (int i = 0; i < 8; ++i)
    box[i] = QeGePoint3d(i & 1 ? corners[1].x : corners[0].x, i & 2 ? corners[1].y : corners[0].y,
                         i & 4 ? corners[1].z : corners[0].z);
  // The points go out as an ordinary polyline so that they pass through the same transforms as
  // other geometry. Their order traces no meaningful outline, which does not matter for extents.
  polyline(8, box, nullptr, -1);
}

// ---------------------------------------------------------------------------
// Printer

std::string QeGiDrawPrinter::realText(double value, int digits) {
  // NaN and infinity are spelled out by hand, since the C library's text for them differs between
  // platforms.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // Rounding noise and negative zero both become plain 0, so 5e-13 prints as "0". Larger values
  // keep the given number of significant digits: 1234567 with 6 digits gives "1.23457e+06".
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

// Counts the primitive and writes the start of its line, without a line end: the caller goes on
// with the returned stream and must finish with "\n".
std::ostream& QeGiDrawPrinter::begin(const char* kind) {
  ++m_count;
  const QeGiSubEntityTraitsData& traits = m_context.effectiveTraits();
  m_out << m_prefix << kind << " color=";
  // A true colour prints as red:green:blue, converted to int so that the components appear as
  // numbers and not characters. Any other colour method prints its palette index.
  if (traits.color.colorMethod() == QeEntityColor::kByColor)
    m_out << int(traits.color.red()) << ":" << int(traits.color.green()) << ":" << int(traits.color.blue());
  else
    m_out << traits.color.paletteIndex();
  // A record without a readable name prints as "-", which keeps the field present in the line.
  const QeString layer = qedbSymbolTableRecordName(QeDbObjectId(traits.layer));
  const QeString linetype = qedbSymbolTableRecordName(QeDbObjectId(traits.lineType));
  m_out << " layer=" << (layer.isEmpty() ? std::string("-") : layer.toUtf8())
        << " ltype=" << (linetype.isEmpty() ? std::string("-") : linetype.toUtf8())
        << " lweight=" << traits.lineWeight << " marker=" << traits.selectionMarker;
  return m_out;
}

// Writes nothing for a null array or a count of zero or less; the count announced earlier in the
// line is printed regardless.
void QeGiDrawPrinter::points(std::int32_t count, const QeGePoint3d* p) {
  for (std::int32_t i = 0; p && i < count; ++i) m_out << " " << point(p[i]);
}

void QeGiDrawPrinter::plineProc(const QeGiPolyline& pline, const QeGeMatrix3d* transform, std::uint32_t from,
                                std::uint32_t count) {
  // Vertices in world coordinates, each with the bulge and widths of the
  // segment it starts.
  const std::uint32_t n = pline.numVerts();
  begin("pline") << " n=" << n;
  if (pline.isClosed()) m_out << " closed";
  // The range is only reported. The loop below still writes all n vertices.
  if (from != 0 || count != 0) m_out << " from=" << from << " end=" << count;
  QeGeVector3d normal = pline.normal();
  // A polyline without a usable normal is taken to lie in the XY plane, so that a valid plane
  // matrix can be built.
  if (normal.length() <= 1e-12) normal = QeGeVector3d(0, 0, 1);
  QeGeMatrix3d toWorld = QeGeMatrix3d::planeToWorld(normal);
  // Order matters: a vertex first goes from the polyline's plane to the space of its normal, then
  // through the caller's transform.
  if (transform) toWorld = *transform * toWorld;
  QeGeVector3d placed = toWorld * QeGeVector3d(0, 0, 1);
  // The transform may scale, so the direction is brought back to unit length: under a uniform
  // scale of 2, (0,0,2) prints as <0,0,1>. A collapsed direction is printed as it is, avoiding a
  // division by zero.
  if (placed.length() > 1e-12) placed = placed / placed.length();
  m_out << " normal=" << vector(placed);
  if (pline.thickness() != 0.0) m_out << " thickness=" << real(pline.thickness());
  if (pline.continuousGeneration()) m_out << " plinegen";
  // Once the polyline has width of either kind, every vertex gets a w= field, zero widths
  // included. Widths, like thickness, are printed as stored; the transform is applied to points
  // and normal only.
  const bool wide = pline.hasWidth() || pline.constantWidth() != 0.0;
  for (std::uint32_t i = 0; i < n; ++i) {
    QeGePoint2d p;
    pline.getPointAt(i, p);
    m_out << " " << point(toWorld * QeGePoint3d(p.x, p.y, pline.elevation()));
    // Straight segments carry no b= field; a half circle, whose bulge is 1, prints b=1.
    if (const double bulge = pline.getBulgeAt(i); std::fabs(bulge) > 1e-10) m_out << " b=" << real(bulge);
    if (wide) {
      double start = 0.0, end = 0.0;
      pline.getWidthsAt(i, start, end);
      m_out << " w=" << real(start) << "," << real(end);
    }
  }
  m_out << "\n";
}

void QeGiDrawPrinter::polylineProc(std::int32_t count, const QeGePoint3d* p, const QeGeVector3d* normal,
                                   const QeGeVector3d* extrusion, std::int32_t marker) {
  begin("polyline") << " n=" << count;
  // Labelled base= to stay distinct from the marker= field that begin() takes from the traits; -1
  // means none was given.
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
  // The vertices form one flat array of rows times columns points; a grid of 3 by 4 prints 12.
  points(rows * columns, vertices);
  m_out << "\n";
}

void QeGiDrawPrinter::shellProc(std::int32_t count, const QeGePoint3d* vertices, std::int32_t faceListSize,
                                const std::int32_t* faceList, const QeGiEdgeData*, const QeGiFaceData*,
                                const QeGiVertexData*) {
  begin("shell") << " n=" << count << " faces=[";
  // faceListSize counts integers, not faces. The list is printed raw, so a single quad appears as
  // faces=[4 0 1 2 3].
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
  // Only the direction of start matters, as the radius has its own field: (0,5,0) prints as
  // <0,1,0>. A zero vector is left alone.
  if (s.lengthSqrd() > 0.0) s /= s.length();
  begin("arc") << " type=" << arcType << " center=" << point(center) << " radius=" << real(radius)
               << " normal=" << vector(normal) << " start=" << vector(s) << " sweep=" << real(sweep) << "\n";
}

void QeGiDrawPrinter::ellipArcProc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints, std::int32_t arcType,
                                   const QeGeVector3d*) {
  // The axes are printed at full length, so a unit axis (1,0,0) with radius 3 gives major=<3,0,0>
  // and no separate radius fields are needed.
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
  // A negative length, or one reaching the end of the message, means the whole text. "HELLO" with
  // length 3 prints "HEL", and length 0 prints an empty pair of quotes.
  const QeString shown = length >= 0 && length < message.length() ? message.left(length) : message;
  begin("text") << " at=" << point(position) << " dir=" << vector(direction) << " up=" << vector(up)
                << " height=" << real(style.textSize) << (raw ? " raw" : "") << " \"" << shown.toUtf8() << "\"\n";
}

void QeGiDrawPrinter::shapeProc(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& up,
                                std::int32_t shape, const QeGiTextStyle& style, const QeGeVector3d*) {
  begin("shape") << " at=" << point(position) << " dir=" << vector(direction) << " up=" << vector(up)
                 << " height=" << real(style.textSize) << " number=" << shape << "\n";
}

// Of the clip boundary only the point count is printed; the image, its boundary points and the
// display settings are left out of the line.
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
