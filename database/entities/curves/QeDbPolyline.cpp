/*
 * Stores a flat polyline as parallel arrays: the vertices as x and y in the plane of the normal,
 * and beside them bulges, widths and identifiers that may be shorter than the vertex list. The
 * public methods check the open state, then work on the implementation object. Curve and geometry
 * queries mostly build a QeDbBulgeChain from the arrays and pass the question on to it. Reading
 * and writing run through one field table, whose hooks empty the arrays before a DXF read and
 * settle the last vertex after it. Conversions to and from the 2d polyline, and a round-trip
 * record for identifiers, serve older file versions.
 */
#include "database/entities/curves/QeDbPolyline.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldFlagKinds.h"
#include "database/core/QeDbFieldListKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbRoundTripRecords.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/entities/QeDbEntityHelpers.h"
#include "database/entities/QeDbText.h"
#include "database/entities/QeGiDrawObjectForExplode.h"
#include "database/entities/QeGiExplodeReceiverFactory.h"
#include "database/entities/curves/QeDb2dPolyline.h"
#include "database/entities/curves/QeDbPolylineGiView.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "geometry/QeGeCircArc2d.h"
#include "geometry/QeGeContext.h"
#include "geometry/QeGeCircArc3d.h"
#include "geometry/QeGeExtents3d.h"
#include "geometry/QeGeLineSeg2d.h"
#include "geometry/QeGeLineSeg3d.h"
#include "graphics/gi/QeGiWorldDraw.h"

namespace {

QeRxObjectPtr makePolyline() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbPolyline, QeDbPolylineImpl>::createInstance());
}

// Gives write access to the implementation even from a const object, which the DXF readers below
// depend on. The cast is unchecked: the object must be a QeDbPolyline.
QeDbPolylineImpl* polylineOf(const QeDbObject* o) { return static_cast<const QeDbPolyline*>(o)->polylineImpl(); }

// A bag gets values that a file may leave out: widths for each vertex, zero bulges and the default
// normal.
bool isBag(const QeDbFiler* f) { return f->filerType() == QeDbFilerType::kBag; }
// The tolerance is absolute, not relative to the size of the values, and a NaN is near nothing.
bool near(double a, double b) { return std::fabs(a - b) <= 1e-10; }

// An index equal to the vertex count is refused too. addVertexAt() therefore makes its own test,
// since there that index means appending.
void checkIndex(const QeDbPolylineImpl* p, unsigned index) {
  if (index >= p->m_vertices.size()) throw QeError(eQeInvalidIndex);
}

// Grows the width pairs to `n` with the constant width.
void growWidths(QeDbPolylineImpl* p, std::size_t n) {
  // Never shortens the list. The padding keeps the look of vertices that had no pair: with
  // constant width 2 and one pair, growing to 3 adds {2, 2} twice, so storing a pair for a later
  // vertex does not make the ones before it thin.
  if (p->m_widths.size() < n) p->m_widths.resize(n, {p->m_constantWidth, p->m_constantWidth});
}

// The width DXF gives every vertex alike (group 43), if there is one.
bool uniformWidth(const QeDbPolylineImpl* p, double& width) {
  if (!p->hasWidth()) {
    width = p->m_constantWidth;
    return true;
  }
  // hasWidth() was true, so there is at least one pair and front() has an element.
  const auto& first = p->m_widths.front();
  if (!near(first.first, first.second)) return false;
  for (const auto& w : p->m_widths)
    if (!near(w.first, first.first) || !near(w.second, first.second)) return false;
  // Vertices past the end of the pairs have the constant width and must match as well. With pairs
  // {1, 1}, {1, 1}, three vertices and constant width 0, the third vertex differs and there is no
  // common width.
  if (p->m_widths.size() < p->m_vertices.size() && !near(first.first, p->m_constantWidth)) return false;
  width = first.first;
  return true;
}

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbPolyline, QeDbCurve, u"AcDbPolyline", makePolyline)

// ---------------------------------------------------------------------------
// Implementation

bool QeDbPolylineImpl::hasBulges() const {
  // Compares with exact zero, so a bulge of 1e-12 counts here, although segmentType() takes such a
  // segment for a line.
  return std::any_of(m_bulges.begin(), m_bulges.end(), [](double b) { return b != 0.0; });
}

// Looks at the vertices' own pairs and not at the constant width: a polyline with constant width 5
// and no pairs gives false. Callers use this to tell which of the two sources of width applies.
bool QeDbPolylineImpl::hasWidth() const {
  return std::any_of(m_widths.begin(), m_widths.end(),
                     [](const std::pair<double, double>& w) { return w.first != 0.0 || w.second != 0.0; });
}

// Skipped positions get 0, which stands for no identifier. The index is not compared with the
// vertex count, so the caller must pass the index of an existing vertex; audit() reports a list
// longer than the vertices.
void QeDbPolylineImpl::setVertexIdentifierAt(std::size_t i, std::int32_t id) {
  if (m_ids.size() <= i) m_ids.resize(i + 1, 0);
  m_ids[i] = id;
}

// The second test also sees the vertex added by the first, so an empty polyline ends with two
// vertices at the origin. A single vertex is doubled, which gives one segment of length zero.
void QeDbPolylineImpl::ensureTwoVertices() {
  if (m_vertices.empty()) m_vertices.emplace_back(0.0, 0.0);
  if (m_vertices.size() == 1) m_vertices.push_back(m_vertices[0]);
}

// Returns a copy that does not follow later changes to the polyline. Its bulge list is filled up
// to the vertex count, so users of the chain can index bulges by segment without a size test. The
// copying grows with the number of vertices, so a loop should build the chain once and reuse it.
QeDbBulgeChain QeDbPolylineImpl::chain() const {
  QeDbBulgeChain c;
  c.points = m_vertices;
  c.bulges.resize(m_vertices.size(), 0.0);
  for (std::size_t i = 0; i < m_vertices.size(); ++i) c.bulges[i] = bulgeAt(i);
  c.closed = m_closed;
  c.elevation = m_elevation;
  c.normal = m_normal;
  return c;
}

void QeDbPolylineImpl::audit(QeAuditInfo* auditInfo) {
  QeDbEntityImpl::audit(auditInfo);
  if (!auditInfo) return;
  QeDbObjectPtr self;
  if (objectId().openObject(self, QeDb::kForRead, true) != 0) return;
  const bool fixing = auditInfo->isFixing();
  // Prints and counts one problem. It counts the problem as fixed when fixing is on, but the
  // repair itself is left to the code after each call.
  auto report = [&](const std::string& value, const char* validation, const std::string& fix) {
    auditInfo->printErrorForObject(self.get(), QeString::fromUtf8(value), QeString::fromUtf8(validation),
                                   QeString::fromUtf8(fix));
    auditInfo->addErrorsFound(1);
    if (fixing) auditInfo->addErrorsFixed(1);
  };
  const std::size_t n = m_vertices.size();
  if (n < 2) {
    report("Has only " + std::to_string(n) + " vertices", "Not >= 2", std::to_string(2 - n) + " vertices added");
    if (fixing) ensureTwoVertices();
  }
  // Counted again because the repair above may have added vertices. With 1 vertex and 3 bulges, a
  // fixing audit goes on with 2 vertices and cuts the bulges to 2; an audit that only reports
  // compares them with 1.
  const std::size_t count = m_vertices.size();
  const std::string has = "Has " + std::to_string(count) + " vertices, but ";
  // Only a list longer than the vertices is an error. A shorter one is normal, since missing
  // entries have default values.
  if (m_bulges.size() > count) {
    report(has + std::to_string(m_bulges.size()) + " bulges", "num bulges > num vertices",
           "Set num bulges to num vertices");
    if (fixing) m_bulges.resize(count);
  }
  if (m_widths.size() > count) {
    report(has + std::to_string(m_widths.size()) + " widths", "num widths > num vertices",
           "Set num widths to num vertices");
    if (fixing) m_widths.resize(count);
  }
  if (m_ids.size() > count) {
    report(has + std::to_string(m_ids.size()) + " vertex identifiers", "num identifiers > num vertices",
           "Set num identifiers to num vertices");
    if (fixing) m_ids.resize(count);
  }
}

namespace {

// Saving and restoring share this key, so a changed spelling would leave records in existing files
// unread.
const char16_t kIdentifierKey[] = u"VERTEXIDENTIFIER";
// The identifier block: its length in 32-bit words, then the identifiers,
// all little-endian, cut into binary groups of 127 bytes.
constexpr std::size_t kChunk = 127;

QeResBufPtr identifierRecord(const std::vector<std::int32_t>& ids) {
  std::vector<std::uint8_t> block;
  block.reserve(4 * ids.size() + 4);
  auto put = [&](std::int32_t value) {
    // The value goes through an unsigned type so that a negative identifier is shifted as a plain
    // bit pattern.
    for (int i = 0; i < 4; ++i) block.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i)));
  };
  // The length word counts itself: two identifiers give the words 3, id, id, which makes 12 bytes.
  put(static_cast<std::int32_t>(ids.size() + 1));
  for (std::int32_t id : ids) put(id);
  QeResBufPtr head = QeResBuf::newString(102, QeString(kIdentifierKey));
  QeResBufPtr tail = head;
  std::size_t at = 0;
  do {
    const std::size_t n = std::min(kChunk, block.size() - at);
    QeResBufPtr chunk = QeResBuf::newWithRestype(310);
    chunk->setBinaryChunk(QeBinaryData(block.data() + at, n));
    tail->setNext(chunk.get());
    tail = chunk;
    // Example: 31 identifiers make 128 bytes, so the chunks hold 127 and 1. With 126 identifiers
    // the block has 508 bytes, four whole chunks, and the loop runs a fifth time for the empty
    // one.
    at += n;
    // A block of whole chunks ends with an empty one.
    if (n < kChunk) break;
  } while (true);
  return head;
}

}  // namespace

void QeDbPolylineImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  QeDbEntityImpl::saveRoundTripData(object, saveArg, version);
  auto* polyline = static_cast<QeDbPolyline*>(object);
  // Up to this version the polyline is saved as a 2d polyline that takes over its identity.
  // Without an object id there is nothing to hand over, and the method leaves early.
  if (version <= QeDbVersion::kAC1012) {
    if (objectId().isNull()) return;
    QeDb2dPolylineForm form = qedbPolylineAs2d(polyline);
    // Read before the identity moves, so that the 2d polyline can be given the same owner
    // afterwards if the handover did not already do so.
    const QeDbObjectId owner = polyline->ownerId();
    polyline->handOverIdentity(form.polyline.get());
    if (form.polyline->ownerId() != owner) form.polyline->setOwnerId(owner);
    // The vertices join the 2d polyline after it has its identity and owner, and the sequence end
    // is made after the last of them.
    for (const QeSmartPtr<QeDb2dVertex>& vertex : form.vertices) form.polyline->appendVertex(vertex.get());
    form.polyline->polylineImpl()->ensureSequenceEnd();
    return;
  }
  // Later versions have a place of their own for identifiers, in DWG as in DXF (91), so the extra
  // record is written only up to this version, and only when there are identifiers to keep.
  if (version > QeDbVersion::kAC1021 || m_ids.empty() || !qedbSaveRoundTrip(database())) return;
  const QeResBufPtr record = identifierRecord(m_ids);
  qedbWriteRoundTripEntries(object, record.get());
}

void QeDbPolylineImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbEntityImpl::restoreRoundTripData(object, loadArg, version);
  // The same version limit as in saveRoundTripData(). The record is looked for through the
  // extension dictionary, so without one there is nothing to restore.
  if (version > QeDbVersion::kAC1021 || object->extensionDictionaryId().isNull()) return;
  QeDbRoundTripKey key{QeString(kIdentifierKey), {310}, [this](const std::vector<QeResBufPtr>& values) {
                         std::vector<std::uint8_t> block;
                         for (const QeResBufPtr& value : values) {
                           const QeBinaryData& chunk = value->getBinaryChunk();
                           // Joins the chunks into one block again. The empty closing chunk adds
                           // nothing.
                           if (chunk.size()) block.insert(block.end(), chunk.data(), chunk.data() + chunk.size());
                         }
                         auto word = [&](std::size_t i) {
                           std::uint32_t v = 0;
                           for (int k = 0; k < 4; ++k) v |= static_cast<std::uint32_t>(block[4 * i + k]) << (8 * k);
                           return static_cast<std::int32_t>(v);
                         };
                         // A block that does not say its own length is not ours.
                         if (block.size() < 4 || block.size() % 4 != 0) return;
                         const std::size_t words = block.size() / 4;
                         if (word(0) != static_cast<std::int32_t>(words)) return;
                         const std::size_t n = m_vertices.size();
                         // The polyline may have gained or lost vertices since the record was
                         // written. Identifiers beyond the last vertex are dropped and vertices
                         // beyond the record get 0: a record of 3 identifiers on 5 vertices leaves
                         // the last two at 0.
                         const std::size_t count = std::min(words - 1, n);
                         m_ids.assign(n, 0);
                         for (std::size_t i = 0; i < count; ++i) m_ids[i] = word(i + 1);
                       },
                       true};
  qedbReadRoundTripKeys(object, {key});
}

// Builds new objects and leaves the source as it is. The vertices come back in a list of their own
// and are not yet appended to the polyline; the caller does that once the polyline has its place,
// as saveRoundTripData() shows.
QeDb2dPolylineForm qedbPolylineAs2d(const QeDbPolyline* source) {
  const QeDbPolylineImpl* p = source->polylineImpl();
  QeDb2dPolylineForm form;
  form.polyline = QeDb2dPolyline::createObject();
  QeDb2dPolyline* polyline = form.polyline.get();
  polyline->setPropertiesFrom(source, false);
  QeDb2dPolylineImpl* out = polyline->polylineImpl();
  // Bits 1 and 128 are the ones that takePlaneOf() reads back, so closing and linetype generation
  // survive the way there and back.
  out->m_polylineFlags = static_cast<std::uint16_t>((p->m_closed ? 1 : 0) | (p->m_plinegen ? 128 : 0));
  // The constant width becomes the default width only when no vertex has a width of its own.
  if (!p->hasWidth()) out->m_defaultStartWidth = out->m_defaultEndWidth = p->m_constantWidth;
  out->m_thickness = p->m_thickness;
  out->m_normal = p->m_normal;
  out->m_elevation = p->m_elevation;
  for (std::size_t i = 0; i < p->m_vertices.size(); ++i) {
    QeSmartPtr<QeDb2dVertex> vertex = QeDb2dVertex::createObject();
    vertex->setPropertiesFrom(source, false);
    QeDb2dVertexImpl* v = vertex->vertexImpl();
    // The height stays in m_elevation, so the vertex itself gets z = 0.
    v->m_position = QeGePoint3d(p->m_vertices[i].x, p->m_vertices[i].y, 0.0);
    std::tie(v->m_startWidth, v->m_endWidth) = p->widthsAt(i);
    v->m_bulge = p->bulgeAt(i);
    v->m_vertexId = p->identifierAt(i);
    form.vertices.push_back(vertex);
  }
  return form;
}

// ---------------------------------------------------------------------------
// Accessors

QeDbPolyline::QeDbPolyline(QeDbObjectImpl* impl) : QeDbCurve(impl) {}
QeDbPolyline::~QeDbPolyline() = default;
QeSmartPtr<QeDbPolyline> QeDbPolyline::createObject() { return qedbCreateObject<QeDbPolyline>(); }

unsigned QeDbPolyline::vertexCount() const {
  checkOpenForRead();
  return static_cast<unsigned>(polylineImpl()->m_vertices.size());
}

void QeDbPolyline::getPointAt(unsigned index, QeGePoint2d& point) const {
  checkOpenForRead();
  checkIndex(polylineImpl(), index);
  point = polylineImpl()->m_vertices[index];
}

double QeDbPolyline::bulgeAt(unsigned index) const {
  checkOpenForRead();
  checkIndex(polylineImpl(), index);
  return polylineImpl()->bulgeAt(index);
}

void QeDbPolyline::setBulgeAt(unsigned index, double bulge) {
  checkOpenForWrite();
  QeDbPolylineImpl* p = polylineImpl();
  checkIndex(p, index);
  // Grows the list just far enough for this index. Setting the bulge of vertex 2 on a straight
  // polyline stores three entries, 0, 0 and the bulge, and later vertices still have none.
  if (p->m_bulges.size() <= index) p->m_bulges.resize(index + 1, 0.0);
  p->m_bulges[index] = bulge;
}

void QeDbPolyline::getWidthsAt(unsigned index, double& startWidth, double& endWidth) const {
  checkOpenForRead();
  checkIndex(polylineImpl(), index);
  const auto w = polylineImpl()->widthsAt(index);
  startWidth = w.first;
  endWidth = w.second;
}

void QeDbPolyline::setWidthsAt(unsigned index, double startWidth, double endWidth) {
  checkOpenForWrite();
  QeDbPolylineImpl* p = polylineImpl();
  checkIndex(p, index);
  // Vertices before this one that had no pair get the constant width first, so they keep their
  // look.
  growWidths(p, index + 1);
  p->m_widths[index] = {startWidth, endWidth};
}

// Inserts before the vertex at index; an index equal to the count appends. Each side list is
// handled separately: if it reaches past the index, an entry must go in, even a zero one, or the
// later entries would belong to the wrong vertices. If it ends before the index, it stays short
// unless the new value says something.
void QeDbPolyline::addVertexAt(unsigned index, const QeGePoint2d& point, double bulge, double startWidth,
                               double endWidth, std::int32_t identifier) {
  checkOpenForWrite();
  QeDbPolylineImpl* p = polylineImpl();
  if (index > p->m_vertices.size()) throw QeError(eQeInvalidIndex);
  p->m_vertices.insert(p->m_vertices.begin() + index, point);
  if (index < p->m_bulges.size()) {
    p->m_bulges.insert(p->m_bulges.begin() + index, bulge);
  } else if (std::fabs(bulge) > 1e-10) {
    // The list is no longer than the index here, so this can only pad it with zeros and never cuts
    // anything off.
    p->m_bulges.resize(index, 0.0);
    p->m_bulges.insert(p->m_bulges.begin() + index, bulge);
  }
  if (index < p->m_ids.size() || identifier != 0) {
    if (p->m_ids.size() < index) p->m_ids.resize(index, 0);
    p->m_ids.insert(p->m_ids.begin() + index, identifier);
  }
  // With no positive width and no later pairs to shift, nothing is stored and the vertex takes the
  // constant width. With constant width 3, a vertex appended with widths 0 and 0 therefore shows
  // width 3.
  if (index >= p->m_widths.size() && !(startWidth > 0.0) && !(endWidth > 0.0)) return;
  growWidths(p, index);
  // Negative widths are stored as 0; std::fmax also turns a NaN into 0.
  p->m_widths.insert(p->m_widths.begin() + index, {std::fmax(startWidth, 0.0), std::fmax(endWidth, 0.0)});
}

double QeDbPolyline::constantWidth() const {
  checkOpenForRead();
  return polylineImpl()->m_constantWidth;
}

void QeDbPolyline::setConstantWidth(double width) {
  if (width < 0.0) throw QeError(eQeInvalidInput);
  checkOpenForWrite();
  polylineImpl()->m_constantWidth = width;
  // Pairs at single vertices would take precedence over the new value, so they go. Tapered widths
  // set earlier are lost with this call.
  polylineImpl()->m_widths.clear();
}

double QeDbPolyline::elevation() const {
  checkOpenForRead();
  return polylineImpl()->m_elevation;
}

void QeDbPolyline::setElevation(double elevation) {
  checkOpenForWrite();
  // The distance of the polyline's plane from the origin along the normal. The vertices hold no
  // height, so this one value moves them all.
  polylineImpl()->m_elevation = elevation;
}

double QeDbPolyline::thickness() const {
  checkOpenForRead();
  return polylineImpl()->m_thickness;
}

void QeDbPolyline::setThickness(double thickness) {
  checkOpenForWrite();
  polylineImpl()->m_thickness = thickness;
}

QeGeVector3d QeDbPolyline::normal() const {
  checkOpenForRead();
  return polylineImpl()->m_normal;
}

void QeDbPolyline::setNormal(const QeGeVector3d& normal) {
  checkOpenForWrite();
  const double length = normal.length();
  // Written as a negated test so that a NaN length is refused too.
  if (!(length > 1e-10)) throw QeError(eQeInvalidInput);
  // Stored as a unit vector: (0, 0, 5) becomes (0, 0, 1). The vertices keep their plane
  // coordinates, so a new normal turns the polyline in space.
  polylineImpl()->m_normal = normal / length;
}

bool QeDbPolyline::hasPlinegen() const {
  checkOpenForRead();
  return polylineImpl()->m_plinegen;
}

void QeDbPolyline::setPlinegen(bool plinegen) {
  checkOpenForWrite();
  polylineImpl()->m_plinegen = plinegen;
}

void QeDbPolyline::setClosed(bool closed) {
  checkOpenForWrite();
  polylineImpl()->m_closed = closed;
}

bool QeDbPolyline::hasBulges() const {
  checkOpenForRead();
  return polylineImpl()->hasBulges();
}

bool QeDbPolyline::hasWidth() const {
  checkOpenForRead();
  return polylineImpl()->hasWidth();
}

bool QeDbPolyline::isClosed() const {
  checkOpenForRead();
  return polylineImpl()->m_closed;
}

// Takes over what belongs to the polyline as a whole. The widths are left to convertFrom(), which
// has to look at the vertices first.
void QeDbPolylineImpl::takePlaneOf(const QeDb2dPolyline* source) {
  const QeDb2dPolylineImpl* s = source->polylineImpl();
  m_closed = (s->m_polylineFlags & 1) != 0;
  m_plinegen = (s->m_polylineFlags & 128) != 0;
  m_elevation = s->m_elevation;
  m_thickness = s->m_thickness;
  m_normal = s->m_normal;
}

// Collects the source's vertices in local lists and changes this polyline only after the whole
// source was accepted, so an error return leaves its data as they were. With transferId this
// object must not have an id yet, because it takes over the source's.
int QeDbPolyline::convertFrom(QeDb2dPolyline* source, bool transferId) {
  if (transferId && !objectId().isNull()) return eQeAlreadyInDatabase;
  if (!source) return eQeIllegalEntityType;
  const int kind = source->fitKind();
  if (kind != 0 && kind != 1) return eQeNotApplicable;
  checkOpenForWrite();
  std::vector<QeGePoint2d> points;
  std::vector<double> bulges;
  std::vector<std::pair<double, double>> widths;
  std::vector<std::int32_t> ids;
  bool anyBulge = false;
  bool anyId = false;
  bool uniform = true;
  for (QeDbObjectIteratorPtr it = source->vertexIterator(); it && !it->done(); it->step()) {
    QeDbObjectPtr object = it->entity(QeDb::kForRead, false);
    auto* vertex = object ? QeDb2dVertex::cast(object.get()).get() : nullptr;
    if (!vertex) return eQeNotThatKindOfClass;
    const QeDb2dVertexImpl* v = vertex->vertexImpl();
    // Tested before the extended data, so a skipped vertex that has some does not stop the
    // conversion.
    if (v->m_vertexFlags & 16) continue;
    // The arrays have no place for extended data of a single vertex, so the conversion is refused
    // and the data are not dropped unnoticed.
    if (vertex->xdataFor().get()) return eQeNotApplicable;
    points.emplace_back(v->m_position.x, v->m_position.y);
    bulges.push_back(v->m_bulge);
    anyBulge = anyBulge || std::fabs(v->m_bulge) > 1e-10;
    widths.emplace_back(v->m_startWidth, v->m_endWidth);
    // The pair was added just before, so front() exists even for the first vertex. Pairs (1, 1)
    // and (1, 1) stay uniform; a pair (1, 2) or a later (2, 2) ends that.
    if (!near(v->m_startWidth, v->m_endWidth) || !near(v->m_startWidth, widths.front().first)) uniform = false;
    ids.push_back(v->m_vertexId);
    anyId = anyId || v->m_vertexId != 0;
  }
  setPropertiesFrom(source, false);
  QeDbPolylineImpl* p = polylineImpl();
  const QeDb2dPolylineImpl* s = source->polylineImpl();
  p->takePlaneOf(source);
  p->m_vertices = points;
  p->m_bulges = anyBulge ? bulges : std::vector<double>();
  if (uniform) {
    p->m_widths.clear();
    // One common width is kept as the constant width without any pairs. A source without usable
    // vertices gives its default start width. Negative values become 0.
    p->m_constantWidth = widths.empty() ? std::fmax(s->m_defaultStartWidth, 0.0) : std::fmax(widths.front().first, 0.0);
  } else {
    p->m_widths = widths;
  }
  p->m_ids = anyId ? ids : std::vector<std::int32_t>();
  p->ensureTwoVertices();
  // Last, when all data have been read from the source.
  if (transferId) source->handOverIdentity(this);
  return 0;
}

// ---------------------------------------------------------------------------
// Geometry

int QeDbPolyline::getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const {
  checkOpenForRead();
  const QeDbPolylineImpl* p = polylineImpl();
  if (p->m_vertices.empty()) return eQeDegenerateGeometry;
  // The origin is the first vertex in world coordinates, not the origin of the plane's own axes.
  origin = p->chain().world(p->m_vertices.front());
  normal = p->m_normal;
  return 0;
}

QeGeMatrix3d QeDbPolyline::getEcs() const {
  checkOpenForRead();
  // Depends on the normal alone; the elevation is not part of this matrix.
  return QeGeMatrix3d::planeToWorld(polylineImpl()->m_normal);
}

int QeDbPolyline::transformByImpl(const QeGeMatrix3d& matrix) {
  // Unequal scaling would turn arcs into ellipses, which a bulge cannot describe.
  if (!matrix.isUniScaledOrtho()) return eQeCannotScaleNonUniformly;
  checkOpenForWrite();
  QeDbPolylineImpl* p = polylineImpl();
  // Kept because the next call changes m_normal, while the vertices are still given in the old
  // plane.
  const QeGeVector3d oldNormal = p->m_normal;
  p->QeDb2dEntityImpl::transformBy(matrix);
  // Read from right to left: old plane to world, the transformation itself, world to new plane.
  // The product takes old plane coordinates straight to new ones.
  const QeGeMatrix3d toNew = QeGeMatrix3d::worldToPlane(p->m_normal) * matrix * QeGeMatrix3d::planeToWorld(oldNormal);
  double elevation = 0.0;
  for (QeGePoint2d& v : p->m_vertices) {
    QeGePoint3d q(v.x, v.y, p->m_elevation);
    q.transformBy(toNew);
    v = QeGePoint2d(q.x, q.y);
    // The old plane lands on a plane square to the new normal, so each vertex arrives at the same
    // height and the last one can stand for all. m_elevation must keep its old value until the
    // loop ends, since each vertex is lifted by it.
    elevation = q.z;
  }
  p->m_elevation = elevation;
  const double s = matrix.scale();
  // Widths are lengths and grow with the scale. Bulges are ratios and stay the same, apart from
  // their sign.
  p->m_constantWidth *= s;
  for (auto& w : p->m_widths) {
    w.first *= s;
    w.second *= s;
  }
  QeGeVector3d x(1.0, 0.0, 0.0), y(0.0, 1.0, 0.0);
  x.transformBy(toNew);
  y.transformBy(toNew);
  // If the plane axes arrive as (-1, 0) and (0, 1), the cross product has z = -1: the outline is
  // mirrored within its plane, left turns become right turns, and each bulge changes its sign.
  if (x.crossProduct(y).z < 0.0)
    for (double& b : p->m_bulges) b = -b;
  transformXData(matrix);
  return 0;
}

int QeDbPolyline::transformedCopyImpl(const QeGeMatrix3d& matrix, QeDbEntityPtr& copy) const {
  // Tells the caller that a copy is possible after exploding, where transformByImpl() reports only
  // that the scaling is refused.
  if (!matrix.isUniScaledOrtho()) return eQeExplodeBeforeTransform;
  return QeDbCurve::transformedCopyImpl(matrix, copy);
}

// ---------------------------------------------------------------------------
// Segments

QeDbPolyline::SegType QeDbPolyline::segmentType(unsigned index) const {
  checkOpenForRead();
  const QeDbPolylineImpl* p = polylineImpl();
  const std::size_t n = p->m_vertices.size();
  if (index >= n) return kEmpty;
  // A closed polyline of one vertex is a point, not a segment onto itself.
  if (index + 1 >= n && (!p->m_closed || index == 0)) return kPoint;
  // The modulo closes the ring: with 4 vertices, segment 3 runs from vertex 3 to vertex 0.
  // Coinciding ends are tested before the bulge, because without a chord the bulge gives no arc.
  if (p->m_vertices[index].isEqualTo(p->m_vertices[(index + 1) % n])) return kCoincident;
  return std::fabs(p->bulgeAt(index)) > 1e-10 ? kArc : kLine;
}

namespace {
// The segment's end vertices; eQeInvalidIndex past the segments.
std::pair<QeGePoint2d, QeGePoint2d> segmentEnds(const QeDbPolylineImpl* p, unsigned index) {
  // An open polyline of 4 vertices has segments 0 to 2; closing it adds segment 3, which leads
  // back to vertex 0.
  const std::size_t n = p->m_vertices.size();
  if (index >= n || (index + 1 == n && !p->m_closed)) throw QeError(eQeInvalidIndex);
  return {p->m_vertices[index], p->m_vertices[(index + 1) % n]};
}
}  // namespace

// Gives the straight connection of the two vertices and does not look at the bulge. For an arc
// this is the chord, so ask segmentType() first where that matters.
void QeDbPolyline::lineSegmentAt(unsigned index, QeGeLineSeg2d& segment) const {
  checkOpenForRead();
  const auto [start, end] = segmentEnds(polylineImpl(), index);
  segment.set(start, end);
}

void QeDbPolyline::lineSegmentAt(unsigned index, QeGeLineSeg3d& segment) const {
  checkOpenForRead();
  const QeDbPolylineImpl* p = polylineImpl();
  const auto [start, end] = segmentEnds(p, index);
  const QeDbBulgeChain chain = p->chain();
  segment.set(chain.world(start), chain.world(end));
}

void QeDbPolyline::arcSegmentAt(unsigned index, QeGeCircArc2d& arc) const {
  checkOpenForRead();
  const QeDbPolylineImpl* p = polylineImpl();
  const auto [start, end] = segmentEnds(p, index);
  const double bulge = p->bulgeAt(index);
  if (!(std::fabs(bulge) > 1e-10)) throw QeError(eQeInvalidInput);
  // The bulge is the tangent of a quarter of the arc's angle, positive for counter-clockwise. A
  // bulge of 1 gives 4 * atan(1), a half circle.
  const double sweep = 4.0 * std::atan(bulge);
  const QeGeVector2d chord = end - start;
  const double half = chord.length() / 2.0;
  // The centre lies on the chord's perpendicular, to the left for a
  // counter-clockwise arc.
  const double offset = half * (1.0 - bulge * bulge) / (2.0 * bulge);
  QeGePoint2d centre = start + chord / 2.0;
  // Example: from (0, 0) to (2, 0) with bulge 0.5, half is 1 and offset is 0.75, so the centre is
  // (1, 0.75) and the radius 1.25. Above a bulge of 1 the offset turns negative and the centre
  // changes sides, as an arc longer than a half circle needs. Without a chord the division is left
  // out.
  if (half > 0.0) centre += QeGeVector2d(-chord.y, chord.x) / (2.0 * half) * offset;
  const QeGeVector2d reference = start - centre;
  // Angles are measured from the direction to the start point, so the arc runs from 0 to the size
  // of the sweep, and the clockwise flag alone carries the sense. onSegmentAt() counts on this.
  arc.set(centre, reference.length(), 0.0, std::fabs(sweep),
          reference.isZeroLength() ? QeGeVector2d::kXAxis : reference, sweep < 0.0);
}

void QeDbPolyline::arcSegmentAt(unsigned index, QeGeCircArc3d& arc) const {
  QeGeCircArc2d flat;
  // This call also makes the checks for open state, index and bulge.
  arcSegmentAt(index, flat);
  const QeDbPolylineImpl* p = polylineImpl();
  const QeDbBulgeChain chain = p->chain();
  const QeGeVector2d reference = flat.refVec();
  // The space arc gets no clockwise flag: a clockwise arc becomes a counter-clockwise one about
  // the reversed normal, and its angles can be used unchanged.
  const QeGeVector3d normal = flat.isClockWise() ? -p->m_normal : p->m_normal;
  arc.set(chain.world(flat.center()), normal, chain.worldVector(reference.x, reference.y), flat.radius(),
          flat.startAng(), flat.endAng());
}

void QeDbPolyline::pointAt(unsigned index, QeGePoint3d& point) const {
  checkOpenForRead();
  const QeDbPolylineImpl* p = polylineImpl();
  if (index >= p->m_vertices.size()) throw QeError(eQeInvalidIndex);
  point = p->chain().world(p->m_vertices[index]);
}

// On success param is the segment's index plus the fraction of the way along it: a quarter along
// segment 2 gives 2.25. A miss on a line or arc leaves 0 in param; for other segment types param
// is not touched.
bool QeDbPolyline::onSegmentAt(unsigned index, const QeGePoint2d& point, double& param) const {
  const SegType type = segmentType(index);
  if (type != kLine && type != kArc) return false;
  param = 0.0;
  const double tol = QeGeContext::gTol.equalPoint();
  double fraction = 0.0;
  if (type == kLine) {
    QeGeLineSeg2d line;
    lineSegmentAt(index, line);
    const QeGeVector2d along = line.endPoint() - line.startPoint();
    // Projects the point onto the line. Coinciding ends were ruled out by the segment type, so the
    // divisor is not zero.
    fraction = (point - line.startPoint()).dotProduct(along) / along.lengthSqrd();
    const QeGePoint2d foot = line.startPoint() + along * fraction;
    // The tolerance is a distance and is divided by the length to compare it with a fraction, so
    // points slightly past either end still count.
    if (foot.distanceTo(point) > tol || fraction < -tol / along.length() || fraction > 1.0 + tol / along.length())
      return false;
  } else {
    QeGeCircArc2d arc;
    arcSegmentAt(index, arc);
    const QeGeVector2d radial = point - arc.center();
    if (std::fabs(radial.length() - arc.radius()) > tol) return false;
    // The angle from the start, signed and then taken in the arc's own
    // sense: an unsigned one takes points of the rest of the circle for
    // points of the arc.
    const QeGeVector2d start = arc.refVec();
    double angle = std::atan2(start.x * radial.y - start.y * radial.x, start.dotProduct(radial));
    if (arc.isClockWise()) angle = -angle;
    const double turn = 2.0 * std::acos(-1.0);
    // Brings the angle into the range from 0 up to a full turn: minus a quarter turn becomes three
    // quarters.
    angle = std::fmod(angle + turn, turn);
    const double sweep = arc.endAng() - arc.startAng();
    const double slack = tol / arc.radius();
    // An angle past the end is a miss, unless it is just short of a full turn. Then the point lies
    // a hair before the start, and it is taken as the start.
    if (angle > sweep + slack) {
      if (angle < turn - slack) return false;
      angle = 0.0;
    }
    fraction = sweep > 0.0 ? angle / sweep : 0.0;
  }
  // The tolerance lets the fraction reach slightly below 0 or above 1; clamping keeps the
  // parameter inside this segment.
  param = index + std::clamp(fraction, 0.0, 1.0);
  return true;
}

int QeDbPolyline::geomExtentsImpl(QeGeExtents3d& extents) const {
  checkOpenForRead();
  // A wide polyline reaches past its path: measured as it is drawn.
  const QeDbPolylineImpl* impl = polylineImpl();
  bool wide = std::fabs(impl->m_constantWidth) > 1e-10;
  for (const auto& [start, end] : impl->m_widths) wide = wide || std::fabs(start) > 1e-10 || std::fabs(end) > 1e-10;
  if (wide) return qedbEntityExtentsByDrawing(this, extents);
  const QeDbBulgeChain c = impl->chain();
  QeGeExtents3d box;
  for (const QeGePoint2d& p : c.points) box.addPoint(c.world(p));
  for (std::size_t i = 0; i < c.segmentCount(); ++i) {
    // A straight segment lies between its end points, which are in the box already.
    if (!(std::fabs(c.bulges[i]) > 1e-10)) continue;
    // Adds 15 points inside the arc; k = 0 and k = 16 would be the vertices again. For segment 2
    // the parameters run from 2.0625 to 2.9375.
    for (int k = 1; k < 16; ++k) {
      QeGePoint3d point;
      if (c.pointAt(static_cast<double>(i) + k / 16.0, point) == 0) box.addPoint(point);
    }
  }
  extents = box;
  return 0;
}

bool QeDbPolyline::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  checkOpenForRead();
  const QeGiContext* context = worldDraw->context();
  const QeDbDatabase* db = context ? context->database() : nullptr;
  QeGiSubEntityTraits& traits = worldDraw->subEntityTraits();
  // Without a database there is no FILLMODE to ask, and wide segments are filled.
  traits.setFillType(!db || db->getFILLMODE() ? kQeGiFillAlways : kQeGiFillNever);
  const QeGeVector3d normal = polylineImpl()->m_normal;
  traits.setFillPlane(&normal);
  // The fill plane points at a local: it must not outlive the call.
  struct ResetPlane {
    QeGiSubEntityTraits& traits;
    // Being a destructor, it also runs when pline() leaves with an exception.
    ~ResetPlane() { traits.setFillPlane(nullptr); }
  } reset{traits};
  worldDraw->geometry().pline(QeDbPolylineGiView(*this), 0, 0);
  return true;
}

int QeDbPolyline::gsMarkersAtSubentPathImpl(const QeDbFullSubentPath& path, std::vector<std::int32_t>& markers) const {
  checkOpenForRead();
  return qedbVertexMarker(path, polylineImpl()->m_vertices.size(), markers);
}

int QeDbPolyline::subentPathsAtGsMarkerImpl(int type, std::int32_t marker, const QeGePoint3d&, const QeGeMatrix3d&,
                                            std::vector<QeDbFullSubentPath>& paths,
                                            const std::vector<QeDbObjectId>*) const {
  checkOpenForRead();
  return qedbVertexPath(this, type, marker, polylineImpl()->m_vertices.size(), paths);
}

int QeDbPolyline::explodeImpl(std::vector<QeDbEntityPtr>& entities) const {
  checkOpenForRead();
  // The thickness is passed separately because the chain does not carry it.
  return polylineImpl()->chain().explode(this, polylineImpl()->m_thickness, entities);
}

int QeDbPolyline::explodeGeometry(std::vector<QeDbEntityPtr>& entities) const {
  checkOpenForRead();
  // Goes through the general explode receiver, not the chain, so it does not share code with
  // explodeImpl().
  return qeGiExplodeAs(QeGiExplodeKind::kPolylineGeometry, this, entities);
}

int QeDbPolyline::endParamOfCurve(double& param) const {
  checkOpenForRead();
  // A single vertex has a start point but no segment to give a parameter range.
  if (polylineImpl()->m_vertices.size() < 2) return eQeDegenerateGeometry;
  return polylineImpl()->chain().endParam(param);
}

int QeDbPolyline::startPointOfCurve(QeGePoint3d& point) const {
  checkOpenForRead();
  const QeDbPolylineImpl* p = polylineImpl();
  if (p->m_vertices.empty()) return eQeDegenerateGeometry;
  point = p->chain().world(p->m_vertices.front());
  return 0;
}

int QeDbPolyline::endPointOfCurve(QeGePoint3d& point) const {
  checkOpenForRead();
  const QeDbPolylineImpl* p = polylineImpl();
  if (p->m_vertices.empty()) return eQeDegenerateGeometry;
  // A closed polyline ends where it starts, at its first vertex and not at the last one stored.
  point = p->chain().world(p->m_closed ? p->m_vertices.front() : p->m_vertices.back());
  return 0;
}

int QeDbPolyline::pointAtParam(double param, QeGePoint3d& point) const {
  checkOpenForRead();
  // The whole part of the parameter is the segment's index and the rest the position inside it, so
  // 1.5 lies within the second segment.
  return polylineImpl()->chain().pointAt(param, point);
}
int QeDbPolyline::paramAtPoint(const QeGePoint3d& point, double& param) const {
  checkOpenForRead();
  return polylineImpl()->chain().paramAt(point, param);
}
int QeDbPolyline::distanceAtParam(double param, double& distance) const {
  checkOpenForRead();
  return polylineImpl()->chain().distanceAt(param, distance);
}
int QeDbPolyline::paramAtDistance(double distance, double& param) const {
  checkOpenForRead();
  return polylineImpl()->chain().paramAtDistance(distance, param);
}
int QeDbPolyline::firstDerivative(double param, QeGeVector3d& deriv) const {
  checkOpenForRead();
  return polylineImpl()->chain().derivativeAt(param, 1, deriv);
}
int QeDbPolyline::secondDerivative(double param, QeGeVector3d& deriv) const {
  checkOpenForRead();
  return polylineImpl()->chain().derivativeAt(param, 2, deriv);
}

int QeDbPolyline::enclosedArea(double& area) const {
  checkOpenForRead();
  area = polylineImpl()->chain().area();
  return 0;
}

// Example: an open polyline of 3 vertices with bulges 1, 0.5, 0. Segment 0 moves to index 1 and
// segment 1 to index 0, each with its sign changed, which gives -0.5, -1, 0. Fewer than two
// vertices leave nothing to reverse.
void QeDbPolyline::reverseCurve() {
  checkOpenForWrite();
  QeDbPolylineImpl* p = polylineImpl();
  const std::size_t n = p->m_vertices.size();
  if (n < 2) return;
  // Segment i (vertex i to i + 1) becomes the segment from i + 1 to i: its
  // data move to the vertex it now starts at.
  std::vector<double> bulges(n, 0.0);
  std::vector<std::pair<double, double>> widths(n);
  // The last vertex of an open polyline starts no segment. After reversing, the new last vertex
  // keeps bulge 0 and the constant width.
  const std::size_t segments = p->m_closed ? n : n - 1;
  for (std::size_t i = 0; i < n; ++i) widths[i] = p->widthsAt(i);
  std::vector<std::pair<double, double>> newWidths(n, {p->m_constantWidth, p->m_constantWidth});
  for (std::size_t i = 0; i < segments; ++i) {
    const std::size_t from = (i + 1) % n;
    const std::size_t newIndex = n - 1 - from;
    // A left turn is a right turn when travelled backwards, so the sign changes; for the same
    // reason the start and end widths swap below.
    bulges[newIndex] = -p->bulgeAt(i);
    newWidths[newIndex] = {widths[i].second, widths[i].first};
  }
  std::reverse(p->m_vertices.begin(), p->m_vertices.end());
  if (!p->m_ids.empty()) {
    // Identifiers belong to vertices, not segments, and simply follow them. The list must have
    // full length first: with 3 vertices, {7} becomes {7, 0, 0} and then {0, 0, 7}.
    p->m_ids.resize(n, 0);
    std::reverse(p->m_ids.begin(), p->m_ids.end());
  }
  // Lists that were empty stay empty, so reversing does not make a plain polyline store zeros.
  if (!p->m_bulges.empty()) p->m_bulges = bulges;
  if (!p->m_widths.empty()) p->m_widths = newWidths;
}

// ---------------------------------------------------------------------------
// Field lists

namespace {

// DWG: a flag word says which values and arrays follow; the closed and
// linetype-generation flags are bits of it. The counts of all arrays come
// before the vertices, each vertex after the first as its change from the
// one before. DXF files the vertices one after the other, each with its
// widths, bulge and identifier.
constexpr std::uint32_t kNormalPresent = 0x1;
constexpr std::uint32_t kThicknessPresent = 0x2;
constexpr std::uint32_t kConstantWidthPresent = 0x4;
constexpr std::uint32_t kElevationPresent = 0x8;
constexpr std::uint32_t kBulgesPresent = 0x10;
constexpr std::uint32_t kWidthsPresent = 0x20;
// This bit and the next are values themselves, read and written by the WordBit entries of the
// table. They announce no further data and are therefore not listed in FlagWord.
constexpr std::uint32_t kPlinegenBit = 0x100;
constexpr std::uint32_t kClosedBit = 0x200;
constexpr std::uint32_t kIdsPresent = 0x400;
using FlagWord = qefwkind::PresentBits<QeDwgKind::kBS, kNormalPresent | kThicknessPresent | kConstantWidthPresent |
                                                           kElevationPresent | kBulgesPresent | kWidthsPresent |
                                                           kIdsPresent>;

// The widths of the vertex read last wait until both came (and whether 43
// came): DXF gives them after the vertex's point.
struct PendingWidths {
  double start;
  double end;
  bool startCame;
  bool endCame;
  bool constantCame;
};

// Runs when the next vertex arrives and once more at the end of reading, so the pending pair
// belongs to the vertex read last.
void applyPendingWidths(QeDbPolylineImpl* p, QeDbDxfFiler* f, QeDbFieldWalk& w) {
  const PendingWidths& pending = qefw::kindState<PendingWidths>(w);
  if (p->m_vertices.empty() || !pending.startCame || !pending.endCame) return;
  // A bag carries the widths of each vertex even when they are all alike. If the common width came
  // as well, the pairs add nothing and are not stored.
  if (isBag(f) && pending.constantCame) return;
  // A pair equal to the constant width is not stored either; the vertex has that width without it.
  if (near(pending.start, p->m_constantWidth) && near(pending.end, p->m_constantWidth)) return;
  const std::size_t i = p->m_vertices.size() - 1;
  // Earlier vertices without a pair are filled in. If only vertex 2 has widths (1, 2) and the
  // constant width is 0, the list becomes {0, 0}, {0, 0}, {1, 2}.
  growWidths(p, i + 1);
  p->m_widths[i] = {pending.start, pending.end};
}

// One width for every vertex: in DWG only while no vertex has widths of its
// own; in DXF (43) where the vertices' widths are all alike.
struct ConstantWidth {
  using Member = double;
  static constexpr const char* kName = "constant width";
  static void dwgIn(double& v, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) { v = f->rdDouble(); }
  static void dwgOut(const double& v, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) { f->wrDouble(v); }
  static void dxfIn(double& v, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
    v = f->rdDouble();
    qefw::kindState<PendingWidths>(w).constantCame = true;
  }
  static void dxfOut(const double&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    double width = 0.0;
    // Ignores the member passed in and writes the width common to all vertices, which may come
    // from equal pairs. If there is none, Vertices writes 40 and 41 instead, by the same test.
    if (uniformWidth(polylineOf(w.object), width)) f->wrDouble(s.dxf, width);
  }
  static bool atDefault(const double& v, const QeDbFieldStep&, const QeDbObject* o) {
    // Makes DWG leave the value out when it is below 1e-10 or when a vertex has widths of its own.
    return !(v >= 1e-10 && !polylineOf(o)->hasWidth());
  }
  static void setDefault(double& v, const QeDbFieldStep&) { v = 0.0; }
};

// The normal: a unit vector (one along z given as any length along z), the
// z axis where DWG leaves it out.
struct Normal {
  using Member = QeGeVector3d;
  static constexpr const char* kName = "polyline normal";
  static void dwgIn(QeGeVector3d& n, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    n = f->rdVector3d();
    // Makes a normal along z exact before normalizing: (0, 0, -3) becomes (0, 0, -1). A zero
    // vector becomes the positive z axis.
    if (n.x == 0.0 && n.y == 0.0) n.z = n.z < 0.0 ? -1.0 : 1.0;
    qedbNormalizeInPlace(n, nullptr, w.object);
  }
  static void dwgOut(const QeGeVector3d& n, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) { f->wrVector3d(n); }
  static void dxfIn(QeGeVector3d& n, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
    QeGeVector3d read = f->rdVector3d();
    qedbNormalizeInPlace(read, f->auditInfo(), w.object);
    n = read;
  }
  static void dxfOut(const QeGeVector3d& n, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    if (isBag(f) || f->includesDefaultValues() || !qedbsimple::isDefaultNormal(n)) f->wrVector3d(s.dxf, n);
  }
  static bool atDefault(const QeGeVector3d& n, const QeDbFieldStep&) {
    return !(std::fabs(n.x) > 1e-10 || std::fabs(n.y) > 1e-10 || std::fabs(n.z - 1.0) > 1e-10);
  }
  static void setDefault(QeGeVector3d& n, const QeDbFieldStep&) { n = QeGeVector3d(0.0, 0.0, 1.0); }
};

// DXF flags (70): closed and linetype generation.
struct DxfFlags {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "polyline flags";
  static void dxfIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
    QeDbPolylineImpl* p = polylineOf(w.object);
    const std::int16_t flags = f->rdInt16();
    // DWG keeps these two in its flag word. Other bits of the group are not kept.
    p->m_closed = (flags & 1) != 0;
    p->m_plinegen = (flags & 128) != 0;
  }
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    const QeDbPolylineImpl* p = polylineOf(w.object);
    f->wrInt16(s.dxf, static_cast<std::int16_t>((p->m_closed ? 1 : 0) | (p->m_plinegen ? 128 : 0)));
  }
};

// DXF: a vertex (10) and the groups that follow it, each for the vertex
// read last: its start and end width (40, 41), bulge (42) and identifier
// (91).
struct Vertices {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "polyline vertices";
  // Group codes handed to dxfIn() besides the entry's own code 10, which is the default case of
  // the switch there.
  static constexpr int kMoreCodes[] = {40, 41, 42, 91};
  static void dxfIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, int code, QeDbFieldWalk& w) {
    QeDbPolylineImpl* p = polylineOf(w.object);
    PendingWidths& pending = qefw::kindState<PendingWidths>(w);
    switch (code) {
      case 40:
        pending.start = f->rdDouble();
        pending.startCame = true;
        break;
      case 41:
        pending.end = f->rdDouble();
        pending.endCame = true;
        break;
      case 42: {
        const double b = f->rdDouble();
        // A bulge ahead of the first vertex, a NaN or one of 1e16 and more is ignored. The value
        // was read from the filer before this test, so reading goes on with the next group.
        if (p->m_vertices.empty() || !(std::fabs(b) < 1e16)) break;
        const std::size_t i = p->m_vertices.size() - 1;
        if (p->m_bulges.size() <= i) p->m_bulges.resize(i + 1, 0.0);
        p->m_bulges[i] = b;
        break;
      }
      case 91: {
        const std::int32_t id = f->rdInt32();
        if (!p->m_vertices.empty()) p->setVertexIdentifierAt(p->m_vertices.size() - 1, id);
        break;
      }
      default: {
        // Must come before the new vertex is added, or the previous vertex's widths would go to
        // the new one.
        applyPendingWidths(p, f, w);
        const QeGePoint3d point = f->rdPoint3d();
        p->m_vertices.emplace_back(point.x, point.y);
        // The next vertex starts without widths. constantCame stays set, since it concerns the
        // whole polyline.
        qefw::kindState<PendingWidths>(w).startCame = qefw::kindState<PendingWidths>(w).endCame = false;
        break;
      }
    }
  }
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    const QeDbPolylineImpl* p = polylineOf(w.object);
    const bool bag = isBag(f);
    const bool all = bag || f->includesDefaultValues();
    const std::size_t n = p->m_vertices.size();
    double width = 0.0;
    const bool uniform = uniformWidth(p, width);
    for (std::size_t i = 0; i < n; ++i) {
      f->wrPoint2d(10, p->m_vertices[i]);
      if (!uniform || bag) {
        const auto widths = p->widthsAt(i);
        f->wrDouble(40, widths.first);
        f->wrDouble(41, widths.second);
      }
      if (all || p->bulgeAt(i) != 0.0) f->wrDouble(42, p->bulgeAt(i));
      // For older versions the identifiers travel in the round-trip record instead.
      if (f->dwgVersion() > QeDbVersion::kAC1021 && p->identifierAt(i) != 0) f->wrInt32(91, p->identifierAt(i));
    }
  }
};

// DWG elements beside the vertices.
struct BulgeElement {
  using Value = double;
  // A bulge no arc can have reads as none.
  static Value dwgIn(QeDbDwgFiler* f) {
    const double b = f->rdDouble();
    return std::fabs(b) < 1e16 ? b : 0.0;
  }
  static void dwgOut(QeDbDwgFiler* f, Value v) { f->wrDouble(v); }
};
struct WidthsElement {
  using Value = std::pair<double, double>;
  static Value dwgIn(QeDbDwgFiler* f) {
    const double start = f->rdDouble();
    return {start, f->rdDouble()};
  }
  static void dwgOut(QeDbDwgFiler* f, const Value& v) {
    f->wrDouble(v.first);
    f->wrDouble(v.second);
  }
  // A vertex past the widths has the constant width.
  static Value pad(const QeDbFieldWalk& w) {
    const double c = polylineOf(w.object)->m_constantWidth;
    return {c, c};
  }
};

// The vertex reader only appends, so without this a second read into the same object would add to
// the old vertices. The pending widths are reset too.
const QeDbFieldHook kDxfStartHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk& w) {
                                    QeDbPolylineImpl* p = polylineOf(o);
                                    p->m_vertices.clear();
                                    p->m_bulges.clear();
                                    p->m_ids.clear();
                                    p->m_widths.clear();
                                    qefw::kindState<PendingWidths>(w) = {};
                                  }};

// A polyline read from a file has at least two vertices.
const QeDbFieldHook kFinishHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      // Filers of other types get the vertices back as they were stored, even when there are fewer
      // than two.
      if (f->filerType() == QeDbFilerType::kFile) polylineOf(o)->ensureTwoVertices();
    },
    nullptr,
    [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
      QeDbPolylineImpl* p = polylineOf(o);
      // Must run before ensureTwoVertices(): that call may add a vertex, and the pending widths of
      // the last vertex read would then go to the added one.
      applyPendingWidths(p, f, w);
      if (f->filerType() == QeDbFilerType::kFile) p->ensureTwoVertices();
    }};

#define QELW_MEMBER(member) QEFW_MEMBER(QeDbPolyline, polylineImpl, member)

// One table yields the DWG, DXF and R12 field lists. An array's count and its elements stand under
// the same presence bit and version band, so both are there or both are missing; changing one
// entry alone would put the reader out of step with the data.
const QeDbDescribedFields& polylineFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  using W = QeDbFieldWhen;
  using Vertices2d = std::vector<QeGePoint2d>;
  using Bulges = QeLeanVector<double>;
  using Ids = QeLeanVector<std::int32_t>;
  using Widths = QeLeanVector<std::pair<double, double>>;
  namespace c = qedxfcode;
  namespace k = qefwkind;
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbPolyline"),
      qefw::start("empty arrays", kDxfStartHook),
      qefw::flagWord<FlagWord>("present bits"),
      qefw::only(kQeDbFieldDxf | kQeDbFieldR12, qefw::ofObject<DxfFlags>("flags", c::kFlags)),
      qefw::underBit(kConstantWidthPresent, qefw::value<ConstantWidth>("constant width", 43, QELW_MEMBER(m_constantWidth))),
      qefw::underBit(kElevationPresent, qefw::value("elevation", T::kDouble, K::kBD, c::kElevation, QELW_MEMBER(m_elevation), W::kNotDefaultOrBag)),
      qefw::underBit(kThicknessPresent, qefw::value("thickness", T::kDouble, K::kBD, c::kThickness, QELW_MEMBER(m_thickness), W::kNotDefaultOrBag)),
      qefw::only(kQeDbFieldDxf | kQeDbFieldR12, qefw::ofObject<Vertices>("vertices", c::kFirstPoint)),
      qefw::underBit(kNormalPresent, qefw::value<Normal>("normal", c::kNormal, QELW_MEMBER(m_normal))),
      qefw::underBit(kPlinegenBit, qefw::value<k::WordBit>("plinegen", -1, QELW_MEMBER(m_plinegen))),
      qefw::underBit(kClosedBit, qefw::value<k::WordBit>("closed", -1, QELW_MEMBER(m_closed))),
      qefw::dxfBefore("flags", qefw::value<k::LeadCount<Vertices2d, 0, 4, 10>>("vertex count", 90, QELW_MEMBER(m_vertices))),
      qefw::underBit(kBulgesPresent, qefw::value<k::BesideCount<Bulges, 1, 2>>("bulge count", -1, QELW_MEMBER(m_bulges))),
      qefw::in(qefwband::kAfterAC1021, qefw::underBit(kIdsPresent, qefw::value<k::BesideCount<Ids, 2, 2>>("identifier count", -1, QELW_MEMBER(m_ids)))),
      qefw::underBit(kWidthsPresent, qefw::value<k::BesideCount<Widths, 3, 4>>("width count", -1, QELW_MEMBER(m_widths))),
      qefw::value<k::ElementsAhead<k::ChainedPoint2dElement, Vertices2d, 0>>("vertex points", -1, QELW_MEMBER(m_vertices)),
      qefw::underBit(kBulgesPresent, qefw::value<k::ElementsAhead<BulgeElement, Bulges, 1>>("bulges", -1, QELW_MEMBER(m_bulges))),
      qefw::in(qefwband::kAfterAC1021, qefw::underBit(kIdsPresent, qefw::value<k::ElementsAhead<k::Int32Element, Ids, 2>>("identifiers", -1, QELW_MEMBER(m_ids)))),
      qefw::underBit(kWidthsPresent, qefw::value<k::ElementsAhead<WidthsElement, Widths, 3>>("widths", -1, QELW_MEMBER(m_widths))),
      qefw::finish("at least two vertices, last widths", kFinishHook),
  };
  // Both statics are built on the first call and live until the program ends, so the references
  // returned here stay valid.
  static const QeDbDescribedFields fields({"AcDbPolyline", "LWPOLYLINE", entries, qedbsimple::otherGroup,
                                           qedbsimple::otherR12Group});
  return fields;
}

#undef QELW_MEMBER

}  // namespace

const QeDbFieldStepList& QeDbPolyline::dwgFieldList() { return polylineFields().dwg(); }
const QeDbFieldStepList& QeDbPolyline::dxfFieldList() { return polylineFields().dxf(); }
const QeDbFieldStepList& QeDbPolyline::dxfR12FieldList() { return polylineFields().r12(); }

void QeDbPolyline::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  // The entity's part comes first, in the same order as in writeDwgFields(); DWG values have no
  // labels, so the two orders must agree.
  QeDbEntity::readDwgFields(filer);
  qedbFieldsReadDwg(dwgFieldList(), this, filer);
}

void QeDbPolyline::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbEntity::writeDwgFields(filer);
  qedbFieldsWriteDwg(dwgFieldList(), this, filer);
}

int QeDbPolyline::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  // A non-zero result from the entity's part ends the reading before any polyline field is
  // touched.
  if (int rc = QeDbEntity::readDxfFields(filer)) return rc;
  qedbFieldsReadDxf(dxfFieldList(), this, filer);
  return 0;
}

void QeDbPolyline::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbEntity::writeDxfFields(filer);
  qedbFieldsWriteDxf(dxfFieldList(), this, filer);
}

// Runs the R12 field list alone and, unlike readDxfFields(), does not call the entity's reader
// first.
int QeDbPolyline::readDxfR12Fields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  qedbFieldsReadDxf(dxfR12FieldList(), this, filer);
  return 0;
}
