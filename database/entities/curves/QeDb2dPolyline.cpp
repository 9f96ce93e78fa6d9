/*
 * Implements the 2D polyline whose vertices are database objects of their own, together with those
 * vertices. Elevation, normal and default widths belong to the polyline, so a vertex looks to its
 * owner when its DXF groups are written, and chainRead fills in missing widths once the chain is
 * read. Curve queries collect the vertices into a bulge chain, while drawing copies them, or their
 * cache, into a temporary lightweight polyline. After loading, a polyline may be replaced by a
 * lightweight one or given a vertex cache, as the drawing's settings say. The field tables near
 * the end drive DWG, DXF and release 12 filing, with hooks where a plain value is not enough.
 */
#include "database/entities/QeGiExplodeReceiverFactory.h"
#include "database/entities/curves/QeDb2dPolyline.h"

#include "database/entities/QeDbSequenceEnd.h"

#include <cmath>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbRoundTripRecords.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeStubBTree.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/entities/QeDbText.h"
#include "database/entities/curves/QeDb3dPolyline.h"
#include "database/entities/curves/QeDbPolyline.h"
#include "database/entities/curves/QeDbPolylineSettings.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "geometry/QeGeExtents3d.h"
#include "graphics/gi/QeGiWorldDraw.h"

namespace {

QeRxObjectPtr makePolyline() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDb2dPolyline, QeDb2dPolylineImpl>::createInstance());
}
QeRxObjectPtr makeVertex() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDb2dVertex, QeDb2dVertexImpl>::createInstance());
}

// Both casts are unchecked, so the caller must already know the class of the object; the field
// hooks do, being listed only in the table of their own class.
QeDb2dPolylineImpl* polylineOf(const QeDbObject* o) { return static_cast<const QeDb2dPolyline*>(o)->polylineImpl(); }
QeDb2dVertexImpl* vertexOf(const QeDbObject* o) { return static_cast<const QeDb2dVertex*>(o)->vertexImpl(); }

// Opens one vertex at a time and holds it only while `step` runs, so a step must not keep the
// pointer. An entry that gives no object is passed over, but one of another class raises an error,
// by which time the vertices before it have already been stepped.
template <class Step>
void forEachVertex(const QePolylineBaseImpl* p, int mode, Step step) {
  for (QeDbObjectIteratorPtr it = p->newIterator(); it && !it->done(); it->step()) {
    QeDbObjectPtr object = it->entity(mode, false);
    if (!object) continue;
    auto* vertex = QeDb2dVertex::cast(object.get()).get();
    if (!vertex) throw QeError(eQeNotThatKindOfClass);
    step(vertex);
  }
}

// What a vertex's groups take from its polyline: the elevation and the
// default widths (none without one).
struct OwnerData {
  double elevation = 0.0;
  double startWidth = 0.0;
  double endWidth = 0.0;
  bool found = false;
};

// A vertex is written as part of its polyline only: one of a drawing
// without an owner raises eQeOwnerNotInDatabase, one owned by something
// else eQeNotThatKindOfClass. A vertex outside any drawing (of a piece an
// explode hands out, whose polyline has no id to own it by) is written
// with its own z and no default widths.
OwnerData ownerData(const QeDbObject* vertex) {
  OwnerData d;
  d.elevation = vertexOf(vertex)->m_position.z;
  QeDbObjectPtr owner;
  const QeDbObjectId id = vertex->ownerId();
  if (id.isNull()) {
    if (!vertex->objectId().isNull()) throw QeError(eQeOwnerNotInDatabase);
    return d;
  }
  // An owner that cannot be opened is no error: the vertex then keeps its own z and zero default
  // widths, like one outside a drawing.
  if (id.openObject(owner, QeDb::kForRead, true) != 0) return d;
  auto* polyline = QeDb2dPolyline::cast(owner.get()).get();
  if (!polyline) QeThrowNotThatKindOfClass(owner->classDescriptor(), QeDb2dPolyline::desc());
  const QeDb2dPolylineImpl* p = polyline->polylineImpl();
  d.elevation = p->m_elevation;
  d.startWidth = p->m_defaultStartWidth;
  d.endWidth = p->m_defaultEndWidth;
  d.found = true;
  return d;
}

// A bag gets each group written, defaults included, and so its vertices are not marked as lacking
// widths when they are read back.
bool isBag(const QeDbFiler* f) { return f->filerType() == QeDbFilerType::kBag; }

}  // namespace

QEDB_DEFINE_MEMBERS(QeDb2dPolyline, QeDbCurve, u"AcDb2dPolyline", makePolyline)
QEDB_DEFINE_MEMBERS(QeDb2dVertex, QeDbVertex, u"AcDb2dVertex", makeVertex)

// ---------------------------------------------------------------------------
// Vertex

QeDb2dVertex::QeDb2dVertex(QeDbObjectImpl* impl) : QeDbVertex(impl) {}
QeDb2dVertex::~QeDb2dVertex() = default;
QeSmartPtr<QeDb2dVertex> QeDb2dVertex::createObject() { return qedbCreateObject<QeDb2dVertex>(); }

// The setters store what they are given without a range check. A negative width has a meaning of
// its own here: chainRead takes it as missing and puts the polyline's default in its place.
#define QE2V_ACCESSORS(Type, getter, setter, member) \
  Type QeDb2dVertex::getter() const {                \
    checkOpenForRead();                              \
    return vertexImpl()->member;                     \
  }                                                  \
  void QeDb2dVertex::setter(Type value) {            \
    checkOpenForWrite();                             \
    vertexImpl()->member = value;                    \
  }
QE2V_ACCESSORS(double, startWidth, setStartWidth, m_startWidth)
QE2V_ACCESSORS(double, endWidth, setEndWidth, m_endWidth)
QE2V_ACCESSORS(double, bulge, setBulge, m_bulge)
QE2V_ACCESSORS(double, tangent, setTangent, m_tangent)
QE2V_ACCESSORS(std::int32_t, vertexIdentifier, setVertexIdentifier, m_vertexId)
#undef QE2V_ACCESSORS

void QeDb2dVertex::clearTangentUsed() {
  checkOpenForWrite();
  // Only the flag goes; the stored angle stays, but moveVertex no longer turns it.
  vertexImpl()->m_vertexFlags &= static_cast<std::uint8_t>(~2u);
}

QeGePoint3d QeDb2dVertex::position() const {
  checkOpenForRead();
  return vertexImpl()->m_position;
}

void QeDb2dVertex::setPosition(const QeGePoint3d& position) {
  checkOpenForWrite();
  vertexImpl()->m_position = position;
}

int QeDb2dVertex::vertexKind() const {
  checkOpenForRead();
  const std::uint8_t f = vertexImpl()->m_vertexFlags;
  // The order of the tests decides when several bits are set: flags 17 (16 and 1) give 1, and
  // flags 9 (8 and 1) give 2.
  return (f & 16) ? 1 : (f & 8) ? 2 : (f & 1) ? 3 : 0;
}

namespace {
// The vertex in another plane: position by the matrix, widths by its scale,
// bulge turned by a mirror, the tangent when used.
void moveVertex(QeDb2dVertexImpl* v, const QeGeMatrix3d& m, double scale, bool mirror) {
  v->m_position.transformBy(m);
  v->m_startWidth *= scale;
  v->m_endWidth *= scale;
  if (mirror) v->m_bulge = -v->m_bulge;
  if (v->m_vertexFlags & 2) {
    // The angle is turned as a direction, and atan2 drops any scale the matrix put into it. The
    // result lies between -pi and pi, so 3pi/2 comes back as -pi/2 even from an identity matrix.
    QeGeVector3d d(std::cos(v->m_tangent), std::sin(v->m_tangent), 0.0);
    d.transformBy(m);
    v->m_tangent = std::atan2(d.y, d.x);
  }
}
}  // namespace

int QeDb2dVertex::transformByImpl(const QeGeMatrix3d& matrix) {
  // Tested before the vertex is opened for write, so a refused matrix leaves it untouched. Widths
  // and bulges could not follow unequal scales: a width has one factor, and an arc would become
  // elliptical.
  if (!matrix.isUniScaledOrtho()) return eQeCannotScaleNonUniformly;
  checkOpenForWrite();
  // A vertex transformed by itself takes the matrix as it stands. The polyline does not come this
  // way for its vertices: it calls moveVertex with the matrix between its old and new planes.
  moveVertex(vertexImpl(), matrix, matrix.scale(), matrix.det() < 0.0);
  transformXData(matrix);
  return 0;
}

void QeDb2dVertexImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  QeDbEntityImpl::saveRoundTripData(object, saveArg, version);
  // A zero identifier is kept too: the record says the vertex had none.
  if (version < QeDbVersion::kAC1010 || version > QeDbVersion::kAC1021 || !qedbSaveRoundTrip(database())) return;
  // The name in group 102 and the value in group 90 are the pair restoreRoundTripData looks for,
  // so the two must change together. Files after AC1021 need no record, as the identifier has a
  // field of its own there.
  QeResBufPtr record = QeResBuf::newString(102, QeString(u"VERTEXIDENTIFIER"));
  record->setNext(QeResBuf::newInt32(90, m_vertexId).get());
  qedbWriteRoundTripEntries(object, record.get());
}

void QeDb2dVertexImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbEntityImpl::restoreRoundTripData(object, loadArg, version);
  // Without an extension dictionary there can be no record, and m_vertexId stays as it was read.
  if (version > QeDbVersion::kAC1021 || object->extensionDictionaryId().isNull()) return;
  qedbReadRoundTripKeys(object, {{QeString(u"VERTEXIDENTIFIER"), {90}, [this](const std::vector<QeResBufPtr>& values) {
                                    m_vertexId = values[0]->getInt32();
                                  }}});
}

// ---------------------------------------------------------------------------
// Polyline

void QeDb2dPolylineImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QePolylineBaseImpl::restoreRoundTripData(object, loadArg, version);
  QeDbDatabase* db = database();
  // The DWG reader is still inside the polyline here; it converts and
  // caches what it read once the whole file is in.
  if (!db || (loadArg != 1 && db->isBeingLoaded())) return;
  const QeDbPolylineSettings settings = qedbPolylineSettings(db);
  auto* polyline = static_cast<QeDb2dPolyline*>(object);
  // Conversion comes before caching, because a converted polyline has handed its place over and
  // needs no cache. When the conversion is refused, control falls through and the polyline is
  // cached like the others.
  if (version <= QeDbVersion::kAC1014 && settings.plineType == 2 && qedbConvertToLightweight(polyline)) return;
  if (settings.plineCache) buildVertexCache(polyline);
}

QeDb2dPolylineImpl::~QeDb2dPolylineImpl() = default;

// drawWorldImpl and drawSplineFrame look for this cache through cache() and open the vertices only
// when there is none.
void QeDb2dPolylineImpl::buildVertexCache(QeDb2dPolyline* polyline) {
  cacheVertices(polyline, QeDb2dPolylineCache::create());
}

namespace {

// Each polyline of the class the drawing holds in memory, opened in the
// mode given.
template <class Polyline, class F>
void forEachLoadedPolyline(QeDbDatabase* database, int mode, F&& take) {
  // The ids are collected before anything is opened, because `take` may convert a polyline, which
  // creates and erases objects while the handle tree would still be iterated.
  std::vector<QeDbObjectId> ids;
  for (QeStubBTree::Iterator it = database->handleTree()->iterator(); !it.done(); it.step()) {
    QeDbStub* stub = it.current();
    // Every object of the drawing passes here: by its class, not a cast.
    const QeRxObject* object = stub ? stub->object() : nullptr;
    // Descriptors are compared for equality, so objects of a derived class are not taken.
    if (object && !stub->hasFlag(QeDbStubFlags::kErasedMask) && object->classDescriptor() == Polyline::desc())
      ids.push_back(QeDbObjectId(stub));
  }
  for (const QeDbObjectId& id : ids) {
    QeDbObjectPtr object;
    // An object that cannot be opened is skipped and the rest still get their turn. Its class is
    // checked again after opening, since an earlier `take` has had the chance to change the
    // drawing.
    if (id.openObject(object, mode) != 0) continue;
    if (auto* polyline = dynamic_cast<Polyline*>(object.get())) take(polyline);
  }
}

}  // namespace

void qedbCacheLoadedPolylineVertices(QeDbDatabase* database) {
  if (!database || !qedbPolylineSettings(database).plineCache) return;
  // Generic because the 2D and 3D polylines each have their own implementation class;
  // buildVertexCache is found through whichever type is passed.
  const auto build = [](auto* polyline) { polyline->polylineImpl()->buildVertexCache(polyline); };
  forEachLoadedPolyline<QeDb2dPolyline>(database, QeDb::kForRead, build);
  // Loaded objects are matched by descriptor, so without a descriptor for the 3D class there is
  // nothing to compare with and the pass is left out.
  if (QeDb3dPolyline::desc()) forEachLoadedPolyline<QeDb3dPolyline>(database, QeDb::kForRead, build);
}

// Puts a lightweight polyline in the place of this one, under the same id, then erases the old
// vertices and end marker. False means that no replacement was made and nothing was erased. After
// true the caller must not go on using the polyline as the drawing's entity, which is why
// restoreRoundTripData returns at once.
bool qedbConvertToLightweight(QeDb2dPolyline* polyline) {
  if (!polyline || polyline->objectId().isNull()) return false;
  // Taken down now, because the chain has to be known again after the hand-over, when the id no
  // longer leads to an entity with vertices. Ids are kept rather than open objects, since each
  // vertex is opened twice: once to restore it and once to erase it.
  std::vector<QeDbObjectId> chain;
  for (QeDbObjectIteratorPtr it = polyline->vertexIterator(); it && !it->done(); it->step())
    chain.push_back(it->objectId());
  const QeDbObjectId self = polyline->objectId();
  // The vertices' identifiers come back from older files first: the
  // lightweight polyline takes them.
  const int version = polyline->database() ? polyline->database()->loadedFileVersion() : 0;
  for (const QeDbObjectId& id : chain) {
    QeDbObjectPtr vertex;
    if (id.openObject(vertex, QeDb::kForWrite) == 0 && vertex) vertex->restoreAfterLoad(1, version);
  }
  // Only the chain's own end marker goes with it: an id that names another
  // entity (a damaged file) leaves that entity alone.
  QeDbObjectId end;
  // An error in finding the marker only leaves `end` null; the last step is then skipped and the
  // conversion still goes through.
  try {
    if (QeSmartPtr<QeDbSequenceEnd> marker = polyline->polylineImpl()->openSequenceEnd()) end = marker->objectId();
  } catch (const QeError&) {
  }
  // Read before the hand-over and compared after it, so that the new entity ends up under the
  // owner the old one had.
  const QeDbObjectId owner = polyline->ownerId();
  QeDbPolylinePtr lightweight = QeDbPolyline::createObject();
  // A refusal and an exception both leave before the first erase, so the polyline still has its
  // whole chain. Erasing the vertices earlier would lose them when the conversion fails.
  try {
    if (lightweight->convertFrom(polyline, true) != 0) return false;
  } catch (const QeError&) {
    return false;
  }
  if (lightweight->ownerId() != owner) lightweight->setOwnerId(owner);
  // Closed, so that the end marker finds its owner no longer a chain.
  lightweight = QeDbPolylinePtr();
  // A vertex that cannot be opened is left as it is; the replacement already stands and does not
  // depend on it.
  for (const QeDbObjectId& id : chain) {
    QeDbObjectPtr part;
    if (!id.isNull() && id.openObject(part, QeDb::kForWrite) == 0 && part) part->erase();
  }
  // The hand-over left the end marker without owner; under the new entity,
  // which has no chain, it may go.
  QeDbObjectPtr marker;
  if (!end.isNull() && end.openObject(marker, QeDb::kForWrite) == 0 && marker) {
    marker->setOwnerId(self);
    marker->erase();
  }
  return true;
}

void qedbConvertLoaded2dPolylines(QeDbDatabase* database) {
  // The file version is not asked here, whereas restoreRoundTripData converts only for AC1014 and
  // older. The result of each conversion is ignored, so a polyline that cannot be converted simply
  // stays.
  if (!database || qedbPolylineSettings(database).plineType != 2) return;
  forEachLoadedPolyline<QeDb2dPolyline>(database, QeDb::kForWrite, [](QeDb2dPolyline* polyline) { qedbConvertToLightweight(polyline); });
}

void QeDb2dPolylineImpl::audit(QeAuditInfo* auditInfo) {
  QePolylineBaseImpl::audit(auditInfo);
  if (!auditInfo) return;
  // The same count is booked as found and, when fixing, as fixed. auditTwoVertices must therefore
  // repair whatever it counts, or the totals would no longer agree with the drawing.
  const int found = auditTwoVertices<QeDb2dVertex>(auditInfo);
  auditInfo->addErrorsFound(found);
  if (auditInfo->isFixing()) auditInfo->addErrorsFixed(found);
}

bool QeDb2dPolylineImpl::isAllowed(const QeRxClass* cls) const {
  return cls && cls->inheritsFrom(QeDb2dVertex::desc());
}

// Fills in the widths that kVertexDxfStartHook marked with -1 and no group replaced. It needs the
// polyline's own defaults to be read already. With a default start width of 0.5, a vertex without
// group 40 gets 0.5, while one that gave 0 keeps 0, as only negative values count as missing.
void QeDb2dPolylineImpl::chainRead() {
  forEachVertex(this, QeDb::kForWrite, [&](QeDb2dVertex* vertex) {
    QeDb2dVertexImpl* v = vertexOf(vertex);
    if (v->m_startWidth < 0.0) v->m_startWidth = m_defaultStartWidth;
    if (v->m_endWidth < 0.0) v->m_endWidth = m_defaultEndWidth;
  });
}

QeDb2dPolyline::QeDb2dPolyline(QeDbObjectImpl* impl) : QeDbCurve(impl) {}
QeDb2dPolyline::~QeDb2dPolyline() = default;
QeSmartPtr<QeDb2dPolyline> QeDb2dPolyline::createObject() { return qedbCreateObject<QeDb2dPolyline>(); }

QeDbObjectId QeDb2dPolyline::appendVertex(QeDb2dVertex* vertex) {
  checkOpenForWrite();
  return polylineImpl()->appendEntity(vertex);
}

QeDbObjectIteratorPtr QeDb2dPolyline::vertexIterator() const {
  checkOpenForRead();
  return polylineImpl()->newIterator();
}

int QeDb2dPolyline::fitKind() const {
  checkOpenForRead();
  const QeDb2dPolylineImpl* p = polylineImpl();
  // Bit 2 is asked first, so flags holding both 2 and 4 give 1. Under bit 4 a smooth type of 5
  // gives 2, and any other value, zero included, gives 3.
  if (p->m_polylineFlags & 2) return 1;
  if (!(p->m_polylineFlags & 4)) return 0;
  return p->m_smoothType == 5 ? 2 : 3;
}

// Changes the flags and the smooth type only; no vertex is added, removed or moved. Bits 2 and 4
// are kept exclusive and the others survive: flags 5 with kind 1 become 3, so a closed polyline
// stays closed. A kind outside 0 to 3 changes nothing.
void QeDb2dPolyline::setFitKind(int kind) {
  checkOpenForWrite();
  QeDb2dPolylineImpl* p = polylineImpl();
  std::uint16_t f = p->m_polylineFlags;
  switch (kind) {
    // The smooth type keeps its old value, which fitKind does not look at once bit 4 is gone.
    case 0: f &= static_cast<std::uint16_t>(~6); break;
    case 1: f = static_cast<std::uint16_t>((f | 2) & ~4); break;
    case 2:
    case 3:
      f = static_cast<std::uint16_t>((f | 4) & ~2);
      p->m_smoothType = kind == 2 ? 5 : 6;
      break;
    default: return;
  }
  p->m_polylineFlags = f;
}

void QeDb2dPolyline::setClosedFlag() {
  checkOpenForWrite();
  // No vertex is added for the closing segment. chain() passes the flag on, and endPointOfCurve
  // then answers with the first point.
  polylineImpl()->m_polylineFlags |= 1;
}

void QeDb2dPolyline::clearClosedFlag() {
  checkOpenForWrite();
  polylineImpl()->m_polylineFlags &= static_cast<std::uint16_t>(~1);
}

bool QeDb2dPolyline::linetypeGeneration() const {
  checkOpenForRead();
  return (polylineImpl()->m_polylineFlags & 128) != 0;
}

void QeDb2dPolyline::setLinetypeGeneration() {
  checkOpenForWrite();
  polylineImpl()->m_polylineFlags |= 128;
}

void QeDb2dPolyline::clearLinetypeGeneration() {
  checkOpenForWrite();
  polylineImpl()->m_polylineFlags &= static_cast<std::uint16_t>(~128);
}

#define QE2P_ACCESSORS(getter, setter, member) \
  double QeDb2dPolyline::getter() const {      \
    checkOpenForRead();                        \
    return polylineImpl()->member;             \
  }                                            \
  void QeDb2dPolyline::setter(double value) {  \
    checkOpenForWrite();                       \
    polylineImpl()->member = value;            \
  }
QE2P_ACCESSORS(defaultStartWidth, setDefaultStartWidth, m_defaultStartWidth)
QE2P_ACCESSORS(defaultEndWidth, setDefaultEndWidth, m_defaultEndWidth)
QE2P_ACCESSORS(elevation, setElevation, m_elevation)
QE2P_ACCESSORS(thickness, setThickness, m_thickness)
#undef QE2P_ACCESSORS

QeGeVector3d QeDb2dPolyline::normal() const {
  checkOpenForRead();
  return polylineImpl()->m_normal;
}

void QeDb2dPolyline::setNormal(const QeGeVector3d& normal) {
  checkOpenForWrite();
  const double length = normal.length();
  // The test is written as a negation so that a NaN length is refused along with one too short to
  // give a direction.
  if (!(length > 1e-10)) throw QeError(eQeInvalidInput);
  polylineImpl()->m_normal = normal / length;
}

// The vertex gives only x and y, and its own z is ignored in favour of the polyline's elevation. A
// vertex at (3, 4, 9) of a polyline with elevation 2 and normal (0, 0, 1) lies at (3, 4, 2).
QeGePoint3d QeDb2dPolyline::vertexPositionInWorld(const QeDb2dVertex* vertex) const {
  checkOpenForRead();
  const QeGePoint3d p = vertex->position();
  QeGePoint3d w(p.x, p.y, polylineImpl()->m_elevation);
  w.transformBy(QeGeMatrix3d::planeToWorld(polylineImpl()->m_normal));
  return w;
}

// A snapshot of the curve: later changes to the vertices do not reach it. The points and bulges
// are filled in pairs and share an index. Vertices with bit 16 are left out, as they only control
// the curve, so with them present an index into the chain is not a position in vertexIterator().
QeDbBulgeChain QeDb2dPolyline::chain() const {
  checkOpenForRead();
  const QeDb2dPolylineImpl* p = polylineImpl();
  QeDbBulgeChain c;
  c.closed = (p->m_polylineFlags & 1) != 0;
  c.elevation = p->m_elevation;
  c.normal = p->m_normal;
  forEachVertex(p, QeDb::kForRead, [&](QeDb2dVertex* vertex) {
    const QeDb2dVertexImpl* v = vertexOf(vertex);
    if (v->m_vertexFlags & 16) return;
    c.points.emplace_back(v->m_position.x, v->m_position.y);
    c.bulges.push_back(v->m_bulge);
  });
  return c;
}

bool QeDb2dPolyline::isClosed() const {
  checkOpenForRead();
  return (polylineImpl()->m_polylineFlags & 1) != 0;
}

int QeDb2dPolyline::getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const {
  checkOpenForRead();
  origin = QeGePoint3d(0.0, 0.0, polylineImpl()->m_elevation);
  normal = polylineImpl()->m_normal;
  return 0;
}

QeGeMatrix3d QeDb2dPolyline::getEcs() const {
  checkOpenForRead();
  // The elevation is not in this matrix, since it is made from the normal alone; code that needs
  // points at their true height has to add it, as drawSplineFrame does.
  return QeGeMatrix3d::planeToWorld(polylineImpl()->m_normal);
}

int QeDb2dPolyline::transformByImpl(const QeGeMatrix3d& matrix) {
  if (!matrix.isUniScaledOrtho()) return eQeCannotScaleNonUniformly;
  checkOpenForWrite();
  QeDb2dPolylineImpl* p = polylineImpl();
  // Must be saved before the next call, which replaces m_normal; the old plane could not be
  // recovered afterwards.
  const QeGeVector3d oldNormal = p->m_normal;
  p->QeDb2dEntityImpl::transformBy(matrix);
  // Read from right to left: old plane to world, the move itself, world to the new plane. Moving a
  // polyline with normal (0, 0, 1) and elevation 2 by (0, 0, 5) leaves x and y alone and makes the
  // elevation 7.
  const QeGeMatrix3d toNew = QeGeMatrix3d::worldToPlane(p->m_normal) * matrix * QeGeMatrix3d::planeToWorld(oldNormal);
  const double scale = matrix.scale();
  QeGeVector3d x(1.0, 0.0, 0.0), y(0.0, 1.0, 0.0);
  x.transformBy(toNew);
  y.transformBy(toNew);
  // Judged inside the plane and not by the determinant of `matrix`, because a bulge depends only
  // on the turning sense seen there. If x goes to (-1, 0, 0) and y stays, the cross product has z
  // = -1, so the bulges change sign.
  const bool mirror = x.crossProduct(y).z < 0.0;
  // Each vertex at the old elevation goes through the change of plane; the
  // last one gives the new elevation.
  const double oldElevation = p->m_elevation;
  // Gives an elevation to a polyline without vertices, for which the loop below does not run.
  QeGePoint3d origin(0.0, 0.0, oldElevation);
  origin.transformBy(toNew);
  double newElevation = origin.z;
  forEachVertex(p, QeDb::kForWrite, [&](QeDb2dVertex* vertex) {
    QeDb2dVertexImpl* v = vertexOf(vertex);
    // The stored z cannot be relied on, since the height is kept by the polyline. It must be set
    // before moveVertex, or a tilted change of plane would shift x and y wrongly; afterwards it
    // goes back to zero.
    v->m_position.z = oldElevation;
    moveVertex(v, toNew, scale, mirror);
    newElevation = v->m_position.z;
    v->m_position.z = 0.0;
  });
  p->m_elevation = newElevation;
  // The defaults take the same factor as the vertex widths. A vertex width of 0.5 equal to its
  // default, scaled by 2, then still equals it, and DXF can go on leaving it out.
  p->m_defaultStartWidth *= scale;
  p->m_defaultEndWidth *= scale;
  transformXData(matrix);
  return 0;
}

namespace {

// With SPLFRAME on, a spline-fit polyline shows the frame of its control
// vertices as well, in a continuous line.
void drawSplineFrame(const QeDb2dPolyline* polyline, QeGiWorldDraw* worldDraw) {
  const QeDb2dPolylineImpl* p = polyline->polylineImpl();
  // Bit 4 without bit 2, the same condition under which fitKind gives 2 or 3.
  if ((p->m_polylineFlags & 6) != 4) return;
  QeDbDatabase* db = qedbsimple::drawingDatabase(polyline, worldDraw);
  if (!db || !db->getSPLFRAME()) return;
  std::vector<QeGePoint2d> controls;
  if (const QeDb2dPolylineCache* cache = p->cache()) {
    // Flags and points are separate arrays of the cache, so the index is checked against both.
    for (std::size_t i = 0; i < cache->size() && i < cache->flags.size(); ++i)
      if (cache->flags[i] & 16) controls.push_back(cache->points[i]);
  } else {
    forEachVertex(p, QeDb::kForRead, [&](QeDb2dVertex* vertex) {
      const QeDb2dVertexImpl* v = vertexOf(vertex);
      if (v->m_vertexFlags & 16) controls.emplace_back(v->m_position.x, v->m_position.y);
    });
  }
  if (controls.empty()) return;
  // The right-hand factor acts first: the point is raised to the elevation within the plane, and
  // only then turned into the world. In the other order the rise would follow the world z axis
  // instead of the normal.
  const QeGeMatrix3d toWorld =
      QeGeMatrix3d::planeToWorld(p->m_normal) * QeGeMatrix3d::translation(QeGeVector3d(0, 0, p->m_elevation));
  std::vector<QeGePoint3d> frame;
  frame.reserve(controls.size() + 1);
  for (const QeGePoint2d& c : controls) frame.push_back(toWorld * QeGePoint3d(c.x, c.y, 0.0));
  // Repeating the first point closes the frame; the extra place reserved above is for it.
  if (p->m_polylineFlags & 1) frame.push_back(frame.front());
  // Set only here because the trait applies to whatever is drawn next. drawWorldImpl draws the
  // curve before it calls this function, so the curve keeps its own linetype.
  worldDraw->subEntityTraits().setLineType(qedbsimple::continuousLinetype(db));
  const QeGeVector3d normal = p->m_normal;
  worldDraw->geometry().polyline(static_cast<std::int32_t>(frame.size()), frame.data(), &normal, -1);
}

}  // namespace

bool QeDb2dPolyline::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  checkOpenForRead();
  // Drawn as a lightweight polyline of its vertices (control vertices
  // aside), widths and all; with a cache no vertex is opened.
  QeDbPolylinePtr lightweight = QeDbPolyline::createObject();
  if (const QeDb2dPolylineCache* cache = polylineImpl()->cache()) {
    qedbLightweightFromCache(lightweight.get(), this, *cache);
  } else {
    QeDbPolylineImpl* to = lightweight->polylineImpl();
    to->takePlaneOf(this);
    // Points, bulges and widths each get one entry per vertex taken, so the three lists stay equal
    // in length. The early return skips all three together for a control vertex.
    forEachVertex(polylineImpl(), QeDb::kForRead, [&](QeDb2dVertex* vertex) {
      const QeDb2dVertexImpl* v = vertexOf(vertex);
      if (v->m_vertexFlags & 16) return;
      to->m_vertices.emplace_back(v->m_position.x, v->m_position.y);
      to->m_bulges.push_back(v->m_bulge);
      to->m_widths.emplace_back(v->m_startWidth, v->m_endWidth);
    });
  }
  // With no vertex left there is no curve to draw, yet the frame is still tried, since a polyline
  // may hold control vertices alone.
  if (!lightweight->polylineImpl()->m_vertices.empty()) lightweight->drawWorldImpl(worldDraw);
  drawSplineFrame(this, worldDraw);
  return true;
}

int QeDb2dPolyline::gsMarkersAtSubentPathImpl(const QeDbFullSubentPath& path, std::vector<std::int32_t>& markers) const {
  // The count leaves control vertices out, as drawWorldImpl does, so markers number the same
  // vertices that were drawn.
  return qedbVertexMarker(path, chain().points.size(), markers);
}

int QeDb2dPolyline::subentPathsAtGsMarkerImpl(int type, std::int32_t marker, const QeGePoint3d&, const QeGeMatrix3d&,
                                              std::vector<QeDbFullSubentPath>& paths,
                                              const std::vector<QeDbObjectId>*) const {
  return qedbVertexPath(this, type, marker, chain().points.size(), paths);
}

int QeDb2dPolyline::explodeImpl(std::vector<QeDbEntityPtr>& entities) const {
  // The chain knows nothing of the thickness, so it is handed over separately for the pieces.
  return chain().explode(this, polylineImpl()->m_thickness, entities);
}

int QeDb2dPolyline::explodeGeometry(std::vector<QeDbEntityPtr>& entities) const {
  checkOpenForRead();
  return qeGiExplodeAs(QeGiExplodeKind::kPolylineGeometry, this, entities);
}

void QeDb2dPolyline::onClose() {
  QeDbEntity::onClose();
  polylineImpl()->closeAfterChange();
}

// This and the curve queries below build the chain anew on each call, which opens each vertex and
// checks that the polyline is open for read. Code that wants many points of one polyline does
// better to call chain() once and ask the result.
int QeDb2dPolyline::endParamOfCurve(double& param) const { return chain().endParam(param); }

int QeDb2dPolyline::startPointOfCurve(QeGePoint3d& point) const {
  const QeDbBulgeChain c = chain();
  // Checked first because front() and back() of an empty vector are undefined.
  if (c.points.empty()) return eQeDegenerateGeometry;
  point = c.world(c.points.front());
  return 0;
}

int QeDb2dPolyline::endPointOfCurve(QeGePoint3d& point) const {
  const QeDbBulgeChain c = chain();
  if (c.points.empty()) return eQeDegenerateGeometry;
  // The closing segment of a closed polyline runs back to its first vertex, so start and end are
  // the same point.
  point = c.world(c.closed ? c.points.front() : c.points.back());
  return 0;
}

int QeDb2dPolyline::pointAtParam(double param, QeGePoint3d& point) const { return chain().pointAt(param, point); }
int QeDb2dPolyline::paramAtPoint(const QeGePoint3d& point, double& param) const {
  return chain().paramAt(point, param);
}
int QeDb2dPolyline::distanceAtParam(double param, double& distance) const {
  return chain().distanceAt(param, distance);
}
int QeDb2dPolyline::paramAtDistance(double distance, double& param) const {
  return chain().paramAtDistance(distance, param);
}
int QeDb2dPolyline::firstDerivative(double param, QeGeVector3d& deriv) const {
  return chain().derivativeAt(param, 1, deriv);
}
int QeDb2dPolyline::secondDerivative(double param, QeGeVector3d& deriv) const {
  return chain().derivativeAt(param, 2, deriv);
}

int QeDb2dPolyline::enclosedArea(double& area) const {
  const QeDbBulgeChain c = chain();
  if (c.points.empty()) return eQeDegenerateGeometry;
  area = c.area();
  return 0;
}

// ---------------------------------------------------------------------------
// Field lists

namespace {

#define QE2V_MEMBER(member) QEFW_MEMBER(QeDb2dVertex, vertexImpl, member)
#define QE2P_MEMBER(member) QEFW_MEMBER(QeDb2dPolyline, polylineImpl, member)

// A file writes equal widths once, negated.
const QeDbFieldHook kDwgWidthsHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      QeDb2dVertexImpl* v = vertexOf(o);
      const double start = f->rdDouble();
      // The sign tells the two forms apart: -0.5 alone means 0.5 at both ends, while 0.5 is
      // followed by a second number for the end width.
      if (start < 0.0) {
        v->m_startWidth = v->m_endWidth = -start;
        return;
      }
      v->m_startWidth = start;
      v->m_endWidth = f->rdDouble();
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      const QeDb2dVertexImpl* v = vertexOf(o);
      // Zero widths are written as two numbers, because a negated zero is not below zero and the
      // reader would then go on to look for a second one. Filers other than a file get both
      // numbers even when they are equal.
      if (f->filerType() == QeDbFilerType::kFile && v->m_startWidth != 0.0 && v->m_startWidth == v->m_endWidth) {
        f->wrDouble(-std::fabs(v->m_startWidth));
        return;
      }
      // The start width goes out without its sign, since a negative number here would be read as
      // the single-value form and the end width would be left in the stream.
      f->wrDouble(std::fabs(v->m_startWidth));
      f->wrDouble(v->m_endWidth);
    }};

// A file's vertex without widths takes its polyline's.
const QeDbFieldHook kVertexDxfStartHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
                                          QeDb2dVertexImpl* v = vertexOf(o);
                                          // The mark stands until group 40 or 41 replaces it;
                                          // chainRead turns whatever is left into the polyline's
                                          // defaults, which is how a missing group differs from a
                                          // width of zero.
                                          if (!isBag(f)) v->m_startWidth = v->m_endWidth = -1.0;
                                          qedbsimple::resetR12Walk(w);
                                        }};

void writeVertexGroups(const QeDbObject* o, QeDbDxfFiler* f, bool r12) {
  const QeDb2dVertexImpl* v = vertexOf(o);
  // Fetched before the first group is written, so a vertex with no proper owner raises its error
  // before anything has gone out.
  const OwnerData owner = ownerData(o);
  const bool all = isBag(f) || f->includesDefaultValues();
  // Versions before AC1005 get a point without z here; later ones get the polyline's elevation as
  // z, not the z stored in the vertex.
  if (r12 && f->dwgVersion() < QeDbVersion::kAC1005)
    f->wrPoint2d(qedxfcode::kFirstPoint, QeGePoint2d(v->m_position.x, v->m_position.y));
  else
    f->wrPoint3d(qedxfcode::kFirstPoint, QeGePoint3d(v->m_position.x, v->m_position.y, owner.elevation));
  // Compared with the polyline's width and not with zero, to match what reading does. With a
  // default of 0.5 a vertex of 0.5 writes nothing, but one of 0 must write its 0, or it would come
  // back as 0.5.
  if (all || v->m_startWidth != owner.startWidth) f->wrDouble(40, v->m_startWidth);
  if (all || v->m_endWidth != owner.endWidth) f->wrDouble(41, v->m_endWidth);
  if (all || v->m_bulge != 0.0) f->wrDouble(42, v->m_bulge);
  // Files up to AC1021 carry the identifier in the record made by saveRoundTripData instead.
  if (!r12 && f->dwgVersion() > QeDbVersion::kAC1021 && v->m_vertexId != 0) f->wrInt32(91, v->m_vertexId);
  if (all || v->m_vertexFlags != 0) f->wrInt16(qedxfcode::kFlags, v->m_vertexFlags);
  if (all || v->m_tangent != 0.0) f->wrAngle(50, v->m_tangent);
}

// The places of a hook are DWG read, DWG write, DXF read and DXF write, in that order. Here the
// last alone is filled; reading is left to the value entries of the table.
const QeDbFieldHook kVertexOutHook{nullptr, nullptr, nullptr, [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
                                     writeVertexGroups(o, f, false);
                                   }};
const QeDbFieldHook kVertexR12OutHook{nullptr, nullptr, nullptr,
                                      [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
                                        writeVertexGroups(o, f, true);
                                      }};

QeGePoint3d* positionOf(QeDbObject* o) { return &vertexOf(o)->m_position; }

const QeDbFieldHook kDwgNormalHook{[](QeDbObject* o, QeDbDwgFiler*, QeDbFieldWalk&) {
  // Works on the value the table entry just before it has read, so this hook must stay behind the
  // normal in the list.
  qedbNormalizeInPlace(polylineOf(o)->m_normal, nullptr, o);
}};

const QeDbFieldHook kChainHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { polylineOf(o)->dwgInList(f); },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { polylineOf(o)->dwgOutList(f); }};

// 66 and (0, 0, elevation); 10 gives the elevation back.
const QeDbFieldHook kHeadHook{nullptr, nullptr,
                              [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
                                polylineOf(o)->m_elevation = f->rdPoint3d().z;
                              },
                              [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
                                f->wrInt16(qedxfcode::kFollowFlag, 1);
                                f->wrPoint3d(qedxfcode::kFirstPoint, QeGePoint3d(0.0, 0.0, polylineOf(o)->m_elevation));
                              }};

void writeBody(const QeDbObject* o, QeDbDxfFiler* f, bool r12) {
  const QeDb2dPolylineImpl* p = polylineOf(o);
  const bool bag = isBag(f);
  const bool all = bag || f->includesDefaultValues();
  if (r12) {
    // Release 12 writes these head groups here, with version limits of their own; the newer form
    // writes them from kHeadHook, which its table runs first.
    f->wrInt16(qedxfcode::kFollowFlag, 1);
    if (f->dwgVersion() > QeDbVersion::kAC1004) f->wrPoint3d(qedxfcode::kFirstPoint, QeGePoint3d(0.0, 0.0, p->m_elevation));
    if (f->dwgVersion() > QeDbVersion::kAC1006 && (all || p->m_thickness != 0.0)) f->wrDouble(qedxfcode::kThickness, p->m_thickness);
  } else if (all || p->m_thickness != 0.0) {
    f->wrDouble(qedxfcode::kThickness, p->m_thickness);
  }
  if (all || p->m_polylineFlags != 0) f->wrInt16(qedxfcode::kFlags, static_cast<std::int16_t>(p->m_polylineFlags));
  if (all || p->m_defaultStartWidth != 0.0) f->wrDouble(40, p->m_defaultStartWidth);
  if (all || p->m_defaultEndWidth != 0.0) f->wrDouble(41, p->m_defaultEndWidth);
  // Versions before AC1005 end with the default widths: they get no 71 to 75 and no normal.
  if (r12 && f->dwgVersion() < QeDbVersion::kAC1005) return;
  // Four zeros for groups this class does not store, written only when defaults are asked for; the
  // field table skips them on reading.
  if (all)
    for (int code = 71; code <= 74; ++code) f->wrInt16(code, 0);
  if (all || !qedbsimple::isDefaultNormal(p->m_normal)) f->wrVector3d(qedxfcode::kNormal, p->m_normal, 16);
  if (all || p->m_smoothType != 0) f->wrInt16(75, p->m_smoothType);
}

const QeDbFieldHook kBodyHook{nullptr, nullptr, nullptr, [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
                                writeBody(o, f, false);
                              }};
const QeDbFieldHook kR12BodyHook{nullptr, nullptr, nullptr, [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
                                   writeBody(o, f, true);
                                 }};

const QeDbFieldHook kDxfNormalHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
                                     QeGeVector3d n = f->rdVector3d();
                                     // Normalized in a local copy, so m_normal receives only the
                                     // checked value.
                                     qedbNormalizeInPlace(n, f->auditInfo(), o);
                                     polylineOf(o)->m_normal = n;
                                   }};

// Release 12: the 38 elevation and the normal gather in the walk; an
// elevation that came by 10 or 30 stands as the z of point 0.
void r12Group(QeDbObject* o, QeDbDxfFiler* f, int code, QeDbFieldWalk& w) {
  QeDb2dPolylineImpl* p = polylineOf(o);
  // A bag gives group 10 as a whole point, so its z is found here. Other filers give x, y and z
  // under separate codes, and there the elevation arrives as group 30.
  if (code == 10 && isBag(f)) {
    const double z = f->rdPoint3d().z;
    // A z of practically zero does not count as given, which leaves room for group 38: the point
    // (0, 0, 0) with 38 = 5 ends at elevation 5, while (0, 0, 2) keeps 2 whatever group 38 says.
    if (std::fabs(z) > 1e-10) {
      p->m_elevation = z;
      w.loose.zGiven |= 1u;
    }
    return;
  }
  // Read for both remaining codes, so that the value of group 10 is consumed even though only that
  // of group 30 is kept.
  const double v = f->rdDouble();
  if (code == 30) {
    p->m_elevation = v;
    // Bit 0 stands for point 0, the one kR12FinishHook asks about. Unlike the bag's point, a group
    // 30 counts as given even when it is zero.
    w.loose.zGiven |= 1u;
  }
}
const QeDbFieldHook kR12GroupHook{nullptr, nullptr, r12Group};
const QeDbFieldHook kR12StartHook{nullptr, nullptr, [](QeDbObject*, QeDbDxfFiler*, int, QeDbFieldWalk& w) {
                                    qedbsimple::resetR12Walk(w);
                                  }};
const QeDbFieldHook kR12FinishHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
                                     QeDb2dPolylineImpl* p = polylineOf(o);
                                     QeGeVector3d normal;
                                     // Runs after the last group, since the parts of the normal
                                     // may come in any order. If none was gathered, the normal the
                                     // polyline already has stays.
                                     if (qedbsimple::r12Normal(w, f, o, normal)) p->m_normal = normal;
                                     double elevation = 0.0;
                                     // Group 38 is used only when no z came with the point,
                                     // whichever of them stood first in the file.
                                     if (qedbsimple::r12Elevation(w, elevation) && !qedbsimple::r12ZGiven(w, 0))
                                       p->m_elevation = elevation;
                                   }};

// The vertex: DWG order; DXF and release 12 write every group through a
// hook (the widths against the polyline's) and read them as values.
const QeDbDescribedFields& vertexFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  using W = QeDbFieldWhen;
  namespace c = qedxfcode;
  constexpr std::uint8_t kDwgDxf = kQeDbFieldDwg | kQeDbFieldDxf;
  // The order of the entries is the order of the DWG stream: flags, position, widths, bulge,
  // identifier, tangent. Moving one breaks the reading of existing files, whereas DXF finds its
  // groups by code. W::kNever keeps DXF from writing a second time what the groups hook has
  // already written.
  static const QeDbFieldEntry entries[] = {
      QEDB_VERTEX_MARKERS,
      qefw::start("widths from the polyline", kVertexDxfStartHook),
      qefw::only(kQeDbFieldDxf, qefw::hook("groups", kVertexOutHook)),
      qefw::only(kQeDbFieldR12, qefw::hook("groups", kVertexR12OutHook)),
      qefw::value("flags", T::kUInt8, K::kRC, c::kFlags, QE2V_MEMBER(m_vertexFlags), W::kNever),
      qefw::only(kDwgDxf, qefw::value("position", T::kPoint3d, K::k3BD, c::kFirstPoint, QE2V_MEMBER(m_position),
                                      W::kNever)),
      QESIMPLE_R12_ONLY_POINT(&positionOf, 0),
      qefw::hook("widths", kDwgWidthsHook),
      qefw::value("start width", T::kDouble, K::kNone, 40, QE2V_MEMBER(m_startWidth), W::kNever),
      qefw::value("end width", T::kDouble, K::kNone, 41, QE2V_MEMBER(m_endWidth), W::kNever),
      qefw::value("bulge", T::kDouble, K::kBD, 42, QE2V_MEMBER(m_bulge), W::kNever),
      qefw::only(kDwgDxf, qefw::dwgIn(qefwband::kAfterAC1021, qefw::value("identifier", T::kInt32, K::kBL, 91,
                                                                    QE2V_MEMBER(m_vertexId), W::kNever))),
      qefw::value("tangent", T::kAngle, K::kBD, c::kRotation, QE2V_MEMBER(m_tangent), W::kNever),
      qefw::only(kQeDbFieldR12, qefw::skip(c::kPaperSpace)),
  };
  // Other groups of DXF are read and dropped.
  static const QeDbDescribedFields fields(
      {"AcDb2dVertex", "VERTEX", entries, [](QeDbObject*, QeDbDxfFiler*, int) {}, qedbsimple::otherR12Group});
  return fields;
}

// The polyline: DWG order; DXF and release 12 write the groups through a
// hook and read the plain ones as values.
const QeDbDescribedFields& polylineFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  using W = QeDbFieldWhen;
  namespace c = qedxfcode;
  constexpr std::uint8_t kR12 = kQeDbFieldR12;
  // Again in DWG order, with the chain after the polyline's own values. Elevation and normal have
  // -1 for a group code because hooks and gathered entries handle them in DXF and release 12;
  // giving them a code as well would have two entries claim one group.
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDb2dPolyline"),
      qefw::only(kR12, qefw::start("scratch", kR12StartHook)),
      qefw::only(kQeDbFieldDxf, qefw::hook("follows and elevation", kHeadHook, c::kFirstPoint)),
      qefw::only(kQeDbFieldDxf, qefw::hook("groups", kBodyHook)),
      qefw::only(kR12, qefw::hook("groups", kR12BodyHook)),
      qefw::value("flags", T::kUInt16, K::kBS, c::kFlags, QE2P_MEMBER(m_polylineFlags), W::kNever),
      qefw::value("smooth type", T::kInt16, K::kBS, 75, QE2P_MEMBER(m_smoothType), W::kNever),
      qefw::value("default start width", T::kDouble, K::kBD, 40, QE2P_MEMBER(m_defaultStartWidth), W::kNever),
      qefw::value("default end width", T::kDouble, K::kBD, 41, QE2P_MEMBER(m_defaultEndWidth), W::kNever),
      qefw::value("thickness", T::kDouble, K::kBT, c::kThickness, QE2P_MEMBER(m_thickness), W::kNever),
      qefw::value("elevation", T::kDouble, K::kBD, -1, QE2P_MEMBER(m_elevation)),
      qefw::value("normal", T::kVector3d, K::kBE, -1, QE2P_MEMBER(m_normal)),
      qefw::hook("normal check", kDwgNormalHook),
      qefw::hook("chain", kChainHook),
      qefw::only(kQeDbFieldDxf, qefw::hook("normal", kDxfNormalHook, c::kNormal)),
      qefw::only(kR12, qefw::hook("origin", kR12GroupHook, c::kFirstPoint)),
      qefw::only(kR12, qefw::skip(c::kFirstPointY)),
      qefw::only(kR12, qefw::hook("elevation", kR12GroupHook, c::kFirstPointZ)),
      qefw::only(kR12, qefw::gathered<qefwkind::LooseElevation>("elevation", c::kElevation)),
      qefw::only(kR12, qefw::gathered<qefwkind::LooseNormal>("normal", c::kNormal)),
      qefw::skip(c::kFollowFlag), qefw::skip(71), qefw::skip(72), qefw::skip(73), qefw::skip(74),
      qefw::only(kR12, qefw::finish("normal and elevation", kR12FinishHook)),
  };
  static const QeDbDescribedFields fields(
      {"AcDb2dPolyline", "POLYLINE", entries, qedbsimple::otherGroup, qedbsimple::otherR12Group});
  return fields;
}

}  // namespace

const QeDbFieldStepList& QeDb2dVertex::dwgFieldList() { return vertexFields().dwg(); }
const QeDbFieldStepList& QeDb2dVertex::dxfFieldList() { return vertexFields().dxf(); }
const QeDbFieldStepList& QeDb2dVertex::dxfR12FieldList() { return vertexFields().r12(); }

const QeDbDescribedFields& qedb2dPolylineFields() { return polylineFields(); }

void QeDb2dPolyline::writeDxf(QeDbDxfFiler* filer) const {
  // The polyline has to go out before its chain, as the vertices follow it as records of their
  // own, which group 66 announces.
  QeDbEntity::writeDxf(filer);
  qedbWriteVertexChainDxf(polylineImpl(), filer);
}

#undef QE2V_MEMBER
#undef QE2P_MEMBER

void QeDb2dVertex::readVertexDxf(QeDbDxfFiler* filer) { qedbFieldsReadDxf(dxfFieldList(), this, filer); }
void QeDb2dVertex::writeVertexDxf(QeDbDxfFiler* filer) const { qedbFieldsWriteDxf(dxfFieldList(), this, filer); }

QESIMPLE_DEFINE_DWG_FILING(QeDb2dVertex)
QESIMPLE_DEFINE_R12_FILING(QeDb2dVertex)
