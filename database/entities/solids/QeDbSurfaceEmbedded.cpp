// Entities kept inside a surface's creation data: a type code, then the
// entity's body (polylines, regions, solids, bodies) or its fields as a DWG
// bit stream of the surface's file version (curves), and the copy a creation
// operation keeps of what it was given.

#include <algorithm>
#include <cstdio>
#include <string>

#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbFiler.h"
#include "database/entities/curves/QeDb2dPolyline.h"
#include "database/entities/curves/QeDb3dPolyline.h"
#include "database/entities/curves/QeDbCircle.h"
#include "database/entities/curves/QeDbEllipse.h"
#include "database/entities/curves/QeDbHelix.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/curves/QeDbPolyline.h"
#include "database/entities/curves/QeDbSpline.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "database/entities/solids/QeDbModelerData.h"
#include "database/entities/solids/QeDbPolylineSat.h"
#include "database/entities/solids/QeDbSurface.h"
#include "geometry/QeGeContext.h"

namespace {

// Turns an entity into a type code plus a payload for DWG or DXF, and rebuilds it from them. The
// writers ask qedbEmbeddedEntityTypeCode for the code, and that code alone selects the payload:
// modeler data for regions, solids, bodies and the two older polyline types, a curve blob for the
// rest. One encoder and one decoder serve both file forms, so a change to the field order in
// writeCurveFields must be matched in readCurveFields. The codes are stored in files, so their
// values must stay fixed.
enum : int {
  kNone = 0,
  k2dPolyline = 15,
  k3dPolyline = 16,
  kArc = 17,
  kCircle = 18,
  kLine = 19,
  kEllipse = 35,
  kSpline = 36,
  kRegion = 37,
  kSolid = 38,
  kBody = 39,
  kLwPolyline = 77,
  kProxyEntity = 498,
  kProxyObject = 499,
  kHelix = 501,
};

bool isModelerType(int type) { return type == kRegion || type == kSolid || type == kBody; }
// kLwPolyline is left out on purpose: it has curve fields of its own and travels in the blob.
bool isPolylineType(int type) { return type == k2dPolyline || type == k3dPolyline; }

// Every code but region and solid yields a body, so callers must test isModelerType first.
QeDbEntityPtr newModelerEntity(int type) {
  if (type == kRegion) return QeDbEntityPtr(QeDbRegion::createObject().get());
  if (type == kSolid) return QeDbEntityPtr(QeDb3dSolid::createObject().get());
  return QeDbEntityPtr(QeDbBody::createObject().get());
}

// A modeler held by a local reference, made when data follows.
struct LocalModeler {
  QeModelerGeometryPtr modeler;
  // Has the callback shape qedbReadModelerData takes, with the struct itself passed as the void
  // pointer.
  static QeModelerGeometry* acquire(void* self) {
    auto* me = static_cast<LocalModeler*>(self);
    // The modeler is made on the first call and reused after that. If it is still null after a
    // read, the callback never ran, and the polyline reader tests for this.
    if (!me->modeler) me->modeler = QeModelerGeometryPtr(QeModelerGeometryOnDemand::createFor(&me->modeler).get());
    return me->modeler.get();
  }
};

// The counterpart of LocalModeler::acquire for entities that have a modeler of their own: the data
// read lands directly in the entity.
QeModelerGeometry* acquireOfEntity(void* entity) {
  return static_cast<QeDbModelerEntity*>(entity)->modelerImpl()->acquireModeler();
}

// The placeholder modeler holding a 3D polyline's SAT text; null when the
// polyline gives none.
QeModelerGeometryPtr polylineModeler(const QeDbEntity* entity) {
  const auto* polyline = dynamic_cast<const QeDb3dPolyline*>(entity);
  if (!polyline) return QeModelerGeometryPtr();
  QeModelerGeometryPtr modeler(QeModelerGeometryOnDemand::createObject().get());
  if (qedbBuildSatFrom3dPolyline(polyline, modeler.get()) != 0) return QeModelerGeometryPtr();
  return modeler;
}

// The cast is unchecked, so the type code must already have passed isModelerType. The DXF reader
// also loads through the modeler returned here.
QeModelerGeometry* entityModeler(const QeDbEntity* entity) {
  return static_cast<const QeDbModelerEntity*>(entity)->modelerImpl()->acquireModeler();
}

}  // namespace

// Returns kNone for null and for any class without a usable code. The writers then store only the
// zero, and a reader gives back a null holder.
int qedbEmbeddedEntityTypeCode(const QeDbEntity* entity) {
  if (!entity) return kNone;
  // Helix and proxy are matched with supportsClass, which also accepts derived classes, and are
  // settled before the registry is asked by class name.
  if (entity->supportsClass(QeDbHelix::desc())) return kHelix;
  if (entity->supportsClass(QeDbProxyEntity::desc())) return kProxyEntity;
  QeRxClass* cls = entity->classDescriptor();
  const QeDbClassInfo* info = cls ? qedbClassInfoByName(cls->className()) : nullptr;
  // Only numbers 1 to 82 are taken from the registry. A class registered with 19 gives 19, while
  // one registered with 500 gives kNone.
  if (info && info->dwgType > 0 && info->dwgType < 83) return info->dwgType;
  return kNone;
}

// Never returns null: a code that cannot be turned into an entity throws.
QeDbEntityPtr qedbCreateEmbeddedEntity(QeDbFilerController* controller, int type) {
  if (type == kNone) throw QeError(eQeInvalidInput);
  QeRxClass* cls = nullptr;
  // The fixed codes are tested before the ranges. Otherwise kHelix, 501, would meet the test for
  // 500 and above and be looked up among the file's own classes.
  if (type == kHelix)
    cls = QeDbHelix::desc();
  else if (type == kProxyEntity)
    cls = QeDbProxyEntity::desc();
  else if (type == kProxyObject)
    cls = QeDbProxyObject::desc();
  else if (type > 0 && type < 83)
    cls = qedbClassByDwgType(type);
  else if (type >= 500 && controller)
    cls = controller->fileClass(type);
  // Reached with no class by negative codes, by 83 to 497, by 500 and above when there is no
  // controller, and by failed lookups.
  if (!cls) throw QeError(eQeDwgFileNeedsRecovery);
  QeRxObjectPtr made = cls->newInstance();
  QeDbEntityPtr entity = QeDbEntity::cast(made.get());
  // A code can name a known class that is not an entity.
  if (!entity) throw QeError(eQeNotThatKindOfClass);
  return entity;
}

// ---------------------------------------------------------------------------
// Curve blobs.

namespace {

// Type must be the code of this very entity, because the casts are unchecked. A type with no case
// writes nothing and gives an empty blob.
void writeCurveFields(const QeDbEntity* entity, int type, QeDbDwgFiler* w) {
  switch (type) {
    case kLine: {
      const auto* line = static_cast<const QeDbLine*>(entity);
      w->wrPoint3d(line->startPoint());
      w->wrPoint3d(line->endPoint());
      w->wrVector3d(line->normal());
      break;
    }
    case kCircle: {
      const auto* circle = static_cast<const QeDbCircle*>(entity);
      w->wrPoint3d(circle->center());
      w->wrDouble(circle->radius());
      w->wrVector3d(circle->normal());
      break;
    }
    case kArc: {
      const auto* arc = static_cast<const QeDbArc*>(entity);
      w->wrPoint3d(arc->center());
      w->wrDouble(arc->radius());
      w->wrVector3d(arc->normal());
      w->wrDouble(arc->startAngle());
      w->wrDouble(arc->endAngle());
      break;
    }
    case kEllipse: {
      const auto* ellipse = static_cast<const QeDbEllipse*>(entity);
      w->wrPoint3d(ellipse->center());
      w->wrVector3d(ellipse->normal());
      w->wrVector3d(ellipse->majorAxis());
      w->wrDouble(ellipse->radiusRatio());
      w->wrDouble(ellipse->startAngle());
      w->wrDouble(ellipse->endAngle());
      break;
    }
    case kSpline: qedbFieldsWriteDwg(QeDbSpline::dwgFieldList(), entity, w); break;
    case kHelix:
      // The spline part comes first, then the helix's own fields, and the reader runs the two
      // lists in the same order.
      qedbFieldsWriteDwg(QeDbSpline::dwgFieldList(), entity, w);
      qedbFieldsWriteDwg(QeDbHelix::helixDwgFieldList(), entity, w);
      break;
    case kLwPolyline: {
      const auto* p = static_cast<const QeDbPolyline*>(entity);
      // Values within 1e-10 of zero count as zero and are not stored, so an elevation of 1e-11
      // sets no flag.
      const auto outside = [](double v) { return v < -1e-10 || v > 1e-10; };
      const unsigned n = p->vertexCount();
      // The flags tell the reader which optional values follow. A closed polyline with elevation 5
      // and bulges gets 8 + 0x10 + 0x200 = 0x218.
      std::int16_t flags = 0;
      if (outside(p->constantWidth())) flags |= 4;
      if (outside(p->elevation())) flags |= 8;
      if (outside(p->thickness())) flags |= 2;
      if (p->normal() != QeGeVector3d(0.0, 0.0, 1.0)) flags |= 1;
      if (p->hasBulges()) flags |= 0x10;
      if (p->hasWidth()) flags |= 0x20;
      // Closed and plinegen are carried by their bits alone; no value follows for them.
      if (p->isClosed()) flags |= 0x200;
      if (p->hasPlinegen()) flags |= 0x100;
      w->wrInt16(flags);
      // The values go out in the order 4, 8, 2, 1, not in bit order. The reader tests the bits in
      // the same sequence, or it would take one value for another.
      if (flags & 4) w->wrDouble(p->constantWidth());
      if (flags & 8) w->wrDouble(p->elevation());
      if (flags & 2) w->wrDouble(p->thickness());
      if (flags & 1) w->wrVector3d(p->normal());
      // All the counts precede the coordinates. The bulge and width counts repeat the vertex
      // count, and are present only when their flag is set.
      w->wrInt32(static_cast<std::int32_t>(n));
      if (flags & 0x10) w->wrInt32(static_cast<std::int32_t>(n));
      if (flags & 0x20) w->wrInt32(static_cast<std::int32_t>(n));
      for (unsigned i = 0; i < n; ++i) {
        QeGePoint2d point;
        p->getPointAt(i, point);
        // Raw doubles have a fixed size of 8 bytes, so a vertex takes 16, the unit the reader
        // passes when it checks the vertex count.
        w->wrRawDouble(point.x);
        w->wrRawDouble(point.y);
      }
      if (flags & 0x10)
        for (unsigned i = 0; i < n; ++i) w->wrDouble(p->bulgeAt(i));
      if (flags & 0x20)
        for (unsigned i = 0; i < n; ++i) {
          double start = 0.0, end = 0.0;
          p->getWidthsAt(i, start, end);
          w->wrDouble(start);
          w->wrDouble(end);
        }
      break;
    }
    default: break;
  }
}

// The entity must already be of the class that type stands for. Optional values missing from the
// blob keep what the new entity started with.
void readCurveFields(QeDbEntity* entity, int type, QeDbDwgFiler* r) {
  switch (type) {
    case kLine: {
      auto* line = static_cast<QeDbLine*>(entity);
      line->setStartPoint(r->rdPoint3d());
      line->setEndPoint(r->rdPoint3d());
      line->setNormal(r->rdVector3d());
      break;
    }
    case kCircle: {
      auto* circle = static_cast<QeDbCircle*>(entity);
      circle->setCenter(r->rdPoint3d());
      circle->setRadius(r->rdDouble());
      circle->setNormal(r->rdVector3d());
      break;
    }
    case kArc: {
      auto* arc = static_cast<QeDbArc*>(entity);
      arc->setCenter(r->rdPoint3d());
      arc->setRadius(r->rdDouble());
      arc->setNormal(r->rdVector3d());
      arc->setStartAngle(r->rdDouble());
      arc->setEndAngle(r->rdDouble());
      break;
    }
    case kEllipse: {
      // The six values are read into locals first, because C++ does not fix the order in which
      // call arguments are evaluated; reading inside the call to set could mix them up.
      const QeGePoint3d center = r->rdPoint3d();
      const QeGeVector3d normal = r->rdVector3d();
      const QeGeVector3d major = r->rdVector3d();
      const double ratio = r->rdDouble();
      const double start = r->rdDouble();
      const double end = r->rdDouble();
      static_cast<QeDbEllipse*>(entity)->set(center, normal, major, ratio, start, end);
      break;
    }
    case kSpline: qedbFieldsReadDwg(QeDbSpline::dwgFieldList(), entity, r); break;
    case kHelix:
      qedbFieldsReadDwg(QeDbSpline::dwgFieldList(), entity, r);
      qedbFieldsReadDwg(QeDbHelix::helixDwgFieldList(), entity, r);
      break;
    case kLwPolyline: {
      auto* p = static_cast<QeDbPolyline*>(entity);
      const std::int16_t flags = r->rdInt16();
      if (flags & 4) p->setConstantWidth(r->rdDouble());
      if (flags & 8) p->setElevation(r->rdDouble());
      if (flags & 2) p->setThickness(r->rdDouble());
      if (flags & 1) p->setNormal(r->rdVector3d());
      // Each vertex takes two raw doubles.
      const int n = qedbFieldCheckedCount(r->rdInt32(), r->bytesRemaining(), 16);
      // A bit double takes two bits at least.
      const std::int64_t left = r->bytesRemaining() < 0 ? -1 : r->bytesRemaining() * 4;
      // The room left is expressed in smallest possible bit doubles, four to a byte, so 10 bytes
      // count as 40. A bulge uses one of them, a width pair two. A negative remainder is passed on
      // as -1.
      const int bulges = (flags & 0x10) ? qedbFieldCheckedCount(r->rdInt32(), left, 1) : 0;
      const int widths = (flags & 0x20) ? qedbFieldCheckedCount(r->rdInt32(), left, 2) : 0;
      p->setClosed((flags & 0x200) != 0);
      p->setPlinegen((flags & 0x100) != 0);
      for (int i = 0; i < n; ++i) {
        const double x = r->rdRawDouble();
        const double y = r->rdRawDouble();
        // Vertices start with bulge 0 and widths of -1; the loops below fill in the real values
        // where the blob has them.
        p->addVertexAt(static_cast<unsigned>(i), QeGePoint2d(x, y), 0.0, -1.0, -1.0);
      }
      for (int i = 0; i < bulges; ++i) {
        const double bulge = r->rdDouble();
        // A bulge beyond the last vertex is read but dropped. With 3 vertices and 5 bulges all
        // five are consumed, so the widths still start at the right bit.
        if (i < n) p->setBulgeAt(static_cast<unsigned>(i), bulge);
      }
      for (int i = 0; i < widths; ++i) {
        const double start = r->rdDouble();
        const double end = r->rdDouble();
        // As with the bulges, surplus pairs are consumed without being applied.
        if (i < n) p->setWidthsAt(static_cast<unsigned>(i), start, end);
      }
      break;
    }
    default: break;
  }
}

}  // namespace

namespace {
// A curve's fields follow the surface's file version, at maintenance release 8.
int curveBlobVersion(int version) { return (version & 0xFFFF) | (8 << 16); }
}  // namespace

// The version must be the one later given to qedbDecodeCurveBlob, since it decides how the fields
// are laid out.
std::vector<std::uint8_t> qedbEncodeCurveBlob(const QeDbEntity* entity, int type, int version) {
  std::vector<std::uint8_t> blob =
      qedbProxyDwgService()->writeBits(curveBlobVersion(version), [&](QeDbDwgFiler* w) { writeCurveFields(entity, type, w); });
  // Whole 16-bit words.
  if (blob.size() % 2) blob.push_back(0xCC);
  // The padding counts as part of the blob: 13 bytes become 14, and the writers then record 112
  // bits. An empty blob stays empty.
  return blob;
}

// Reads only the fields that type calls for, so a padding byte at the end is left unread.
void qedbDecodeCurveBlob(QeDbEntity* entity, int type, const std::vector<std::uint8_t>& blob, int version) {
  QeSmartPtr<QeDbDwgFiler> r = qedbProxyDwgService()->openBitReader(blob.data(), blob.size(), curveBlobVersion(version));
  readCurveFields(entity, type, r.get());
}

// ---------------------------------------------------------------------------
// DWG form.

void qedbWriteEmbeddedEntityDwg(QeDbDwgFiler* filer, const QeDbEntity* entity) {
  const int type = qedbEmbeddedEntityTypeCode(entity);
  filer->wrInt32(type);
  if (type == kNone) return;
  if (type == k2dPolyline) {
    // No modeler is handed over for a 2D polyline, so its geometry is not stored here. Copies from
    // qedbCopyForStorage avoid this branch, as they replace a plain 2D polyline with a lightweight
    // one or a spline.
    qedbWriteModelerData(filer, nullptr, true);
  } else if (type == k3dPolyline) {
    // Null when the SAT text could not be built; the type code is already written by then, so the
    // modeler data must follow in either case.
    QeModelerGeometryPtr modeler = polylineModeler(entity);
    qedbWriteModelerData(filer, modeler.get(), true);
  } else if (isModelerType(type)) {
    qedbWriteModelerData(filer, entityModeler(entity), true);
  } else {
    const std::vector<std::uint8_t> blob = qedbEncodeCurveBlob(entity, type, filer->dwgVersion());
    // The size is in bits, not bytes: a blob of 14 bytes is recorded as 112.
    filer->wrInt32(static_cast<std::int32_t>(blob.size() * 8));
    if (!blob.empty()) filer->wrBytes(blob.data(), static_cast<std::uint32_t>(blob.size()));
  }
}

// The holder is cleared first and set only after the data is read, so it stays null if a read
// throws or the code is kNone.
void qedbReadEmbeddedEntityDwg(QeDbDwgFiler* filer, QeDbEntityPtr& holder) {
  holder = QeDbEntityPtr();
  const int type = filer->rdInt32();
  if (type == kNone) return;
  if (isPolylineType(type)) {
    LocalModeler local;
    // Both tests are needed: the read must succeed and must have asked for a modeler. Otherwise
    // the holder stays null.
    if (qedbReadModelerData(filer, &LocalModeler::acquire, &local, true) && local.modeler)
      holder = qedbBuildPolylineFromModeler(local.modeler.get(), type);
    return;
  }
  if (isModelerType(type)) {
    QeDbEntityPtr entity = newModelerEntity(type);
    // Unlike a polyline, the entity is kept whatever this read reports, so a region, solid or body
    // can come back without geometry.
    qedbReadModelerData(filer, &acquireOfEntity, entity.get(), true);
    holder = entity;
    return;
  }
  QeDbEntityPtr entity = qedbCreateEmbeddedEntity(filer->controller(), type);
  const std::int64_t bits = filer->rdInt32();
  // A negative size is passed on undivided, because integer division would turn -5 into 0 and make
  // it look like a valid empty blob. 112 bits give 14 bytes.
  const int bytes = qedbFieldCheckedCount(bits < 0 ? bits : bits / 8, filer->bytesRemaining(), 1);
  std::vector<std::uint8_t> blob(static_cast<std::size_t>(bytes));
  if (bytes) filer->rdBytes(blob.data(), static_cast<std::uint32_t>(bytes));
  qedbDecodeCurveBlob(entity.get(), type, blob, filer->dwgVersion());
  holder = entity;
}

// ---------------------------------------------------------------------------
// DXF form.

void qedbWriteEmbeddedEntityDxf(QeDbDxfFiler* filer, int typeCode, const QeDbEntity* entity, int sizeCode) {
  const int type = qedbEmbeddedEntityTypeCode(entity);
  // Both group codes come from the caller, which must give qedbReadEmbeddedEntityDxf the same size
  // code.
  filer->wrInt32(typeCode, type);
  if (type == kNone) return;
  if (type == k2dPolyline) {
    qedbWriteDxfSat(filer, nullptr);
  } else if (type == k3dPolyline) {
    QeModelerGeometryPtr modeler = polylineModeler(entity);
    qedbWriteDxfSat(filer, modeler.get());
  } else if (isModelerType(type)) {
    qedbWriteDxfSat(filer, entityModeler(entity));
  } else {
    const std::vector<std::uint8_t> blob = qedbEncodeCurveBlob(entity, type, filer->dwgVersion());
    filer->wrInt32(sizeCode, static_cast<std::int32_t>(blob.size() * 8));
    // Chunks hold at most 127 bytes, so a blob of 300 goes out as 127, 127 and 46. An empty blob
    // writes no chunk at all.
    for (std::size_t at = 0; at < blob.size(); at += 127)
      filer->wrBinaryChunk(310, blob.data() + at, std::min<std::size_t>(127, blob.size() - at));
  }
}

// The filer must already stand on the type code item, as its value is read without a call to
// nextItem. A missing size item is returned as an error, while an unusable type code throws.
int qedbReadEmbeddedEntityDxf(QeDbDxfFiler* filer, QeDbEntityPtr& holder, int sizeCode) {
  holder = QeDbEntityPtr();
  const int type = filer->rdInt32();
  if (type == kNone) return 0;
  if (isPolylineType(type) || isModelerType(type)) {
    QeMemoryStreamPtr stream = QeMemoryStream::createNew(1024);
    qedbReadDxfSat(filer, stream.get());
    // The SAT data was just written to the stream, so its position must go back to the start
    // before a modeler can load it.
    stream->rewind();
    if (isModelerType(type)) {
      QeDbEntityPtr entity = newModelerEntity(type);
      // With no SAT data the entity is still handed back, only without geometry; a polyline in
      // that case leaves the holder null.
      if (stream->length() > 0) entityModeler(entity.get())->in(stream.get(), nullptr, true);
      holder = entity;
    } else if (stream->length() > 0) {
      QeModelerGeometryPtr modeler(QeModelerGeometryOnDemand::createObject().get());
      if (modeler->in(stream.get(), nullptr, true) == 0) holder = qedbBuildPolylineFromModeler(modeler.get(), type);
    }
    return 0;
  }
  if (filer->atSubclassDataEnd() || filer->nextItem() != sizeCode) {
    // An item is given back only if one was taken; at the end of the data nextItem was not called.
    if (!filer->atSubclassDataEnd()) filer->pushBackItem();
    return eQeBadDxfSequence;
  }
  // Read only to move past it: the blob's length comes from the chunks themselves.
  filer->rdInt32();
  std::vector<std::uint8_t> blob;
  while (!filer->atSubclassDataEnd()) {
    if (filer->nextItem() != 310) {
      // The first item that is not a chunk belongs to whatever the caller reads next.
      filer->pushBackItem();
      break;
    }
    const QeBinaryData chunk = filer->rdBinaryChunk();
    if (chunk.size()) blob.insert(blob.end(), chunk.data(), chunk.data() + chunk.size());
  }
  QeDbEntityPtr entity = qedbCreateEmbeddedEntity(filer->controller(), type);
  qedbDecodeCurveBlob(entity.get(), type, blob, filer->dwgVersion());
  holder = entity;
  return 0;
}

// ---------------------------------------------------------------------------
// Stored copies.

namespace {

// The spline of a spline-fit 2D polyline's frame: its control vertices,
// clamped uniform knots, closed as the polyline is.
QeDbEntityPtr frameSpline(const QeDb2dPolyline* polyline) {
  std::vector<QeGePoint3d> points;
  for (QeDbObjectIteratorPtr it = polyline->vertexIterator(); !it->done(); it->step()) {
    QeDbObjectPtr object = it->entity();
    const auto* vertex = dynamic_cast<const QeDb2dVertex*>(object.get());
    // Other vertices of the polyline are skipped. Positions are converted to world coordinates, as
    // the spline is built from 3D points.
    if (vertex && vertex->vertexKind() == 1) points.push_back(polyline->vertexPositionInWorld(vertex));
  }
  // Fit kind 2 gives a quadratic; every other kind is treated as cubic.
  const int degree = polyline->fitKind() == 2 ? 2 : 3;
  const int n = static_cast<int>(points.size());
  // A spline needs at least one control point more than its degree, so a cubic with 3 points gives
  // null.
  if (n < degree + 1) return QeDbEntityPtr();
  std::vector<double> knots;
  // The end knots are repeated so that the curve is clamped. For 5 points and degree 3 the knots
  // are 0 0 0, 0 1 2, 2 2 2: nine in all, which is points + degree + 1.
  for (int i = 0; i < degree; ++i) knots.push_back(0.0);
  for (int v = 0; v <= n - degree; ++v) knots.push_back(v);
  for (int i = 0; i < degree; ++i) knots.push_back(n - degree);
  QeSmartPtr<QeDbSpline> spline = QeDbSpline::createObject();
  spline->setNurbsData(degree, false, polyline->isClosed(), false, points, knots, 1e-9, {},
                       QeGeContext::gTol.equalPoint());
  return QeDbEntityPtr(spline.get());
}

}  // namespace

// Gives a new entity independent of the source, or null if there is nothing to copy or no spline
// can be built.
QeDbEntityPtr qedbCopyForStorage(const QeDbEntity* entity) {
  if (!entity) return QeDbEntityPtr();
  // The class is compared exactly, so an entity derived from QeDb2dPolyline is duplicated as it
  // is.
  if (entity->classDescriptor() == QeDb2dPolyline::desc()) {
    auto* source = const_cast<QeDb2dPolyline*>(static_cast<const QeDb2dPolyline*>(entity));
    QeSmartPtr<QeDbPolyline> light = QeDbPolyline::createObject();
    // Zero means the conversion worked. Otherwise the frame spline is tried, which may itself be
    // null.
    if (light->convertFrom(source, false) == 0) return QeDbEntityPtr(light.get());
    return frameSpline(source);
  }
  QeRxObjectPtr copy = entity->duplicate();
  return QeDbEntity::cast(copy.get());
}

// Null entries and entities that give no copy are left out, so the result can be shorter than the
// input and positions need not match.
void qedbCopyAllForStorage(const std::vector<const QeDbEntity*>& entities, std::vector<QeDbEntityPtr>& out) {
  // Clearing releases the old copies before anything is read, so the input must not point to
  // entities that only this list keeps alive.
  out.clear();
  out.reserve(entities.size());
  for (const QeDbEntity* entity : entities) {
    if (!entity) continue;
    if (QeDbEntityPtr copy = qedbCopyForStorage(entity)) out.push_back(copy);
  }
}
