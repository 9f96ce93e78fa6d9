// Services around the common entity properties: record names, named
// colours, plot style names, material mappers, normals and the DXF load
// resolvers of entities.

#include "database/layouts/QeDbAnnotativeObjectPE.h"
#include "database/core/QeDbLoadWarning.h"
#include "database/layouts/QeDbContextDataManager.h"
#include <cmath>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeResBuf.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/entities/QeDbEntityHelpers.h"
#include "database/entities/QeDbEntityResolvers.h"
#include "database/entities/objects/QeDbColor.h"
#include "kernel/QeFormat.h"

namespace qedbentity {

// Falls back in steps: a symbol table record knows its own name, while another object is named by
// the entry its owning dictionary keeps for it. A null id, a failed open or an owner that is no
// dictionary gives an empty string, so callers cannot tell these cases apart.
QeString recordName(const QeDbObjectId& id) {
  if (id.isNull()) return QeString();
  QeDbObjectPtr object;
  if (id.openObject(object, QeDb::kForRead, true) != 0) return QeString();
  if (QeSmartPtr<QeDbSymbolTableRecord> record = QeSmartPtr<QeDbSymbolTableRecord>::cast(object.get()))
    return record->getName();
  // Named objects (materials, plot style entries) by their dictionary entry.
  QeDbObjectPtr owner;
  if (object->ownerId().openObject(owner) == 0)
    if (QeDbDictionaryPtr dict = QeDbDictionaryPtr::cast(owner.get())) return dict->nameAt(id);
  return QeString();
}

// A table id that opens as something other than a symbol table gives a null id. The open itself
// may throw, which is why the lookup runs under safeId.
QeDbObjectId tableRecord(const QeDbObjectId& tableId, const QeString& name) {
  return safeId([&]() -> QeDbObjectId {
    QeDbObjectPtr object = tableId.openObjectOrThrow();
    QeDbSymbolTablePtr table = QeDbSymbolTablePtr::cast(object.get());
    return table ? table->getIdAt(name) : QeDbObjectId();
  });
}

// Puts the reader's memory of earlier lookups in front of the table. A null answer is passed to
// rememberRecord too, but a null from knownRecord counts as unknown, so a name that was missing is
// looked up again and is found once its record exists.
QeDbObjectId tableRecord(QeDbDxfFiler* filer, const QeDbObjectId& tableId, const QeString& name) {
  QeDbFilerController* reader = filer ? filer->controller() : nullptr;
  if (!reader) return tableRecord(tableId, name);
  QeDbObjectId id = reader->knownRecord(tableId, name);
  if (!id.isNull()) return id;
  id = tableRecord(tableId, name);
  reader->rememberRecord(tableId, name, id);
  return id;
}

}  // namespace qedbentity

using namespace qedbentity;

// ---------------------------------------------------------------------------
// Named colours

bool qedbColorOfColorObject(const QeDbObject* object, QeCmColor& color) {
  // The cast of a null pointer is null, so a null object answers false like one of another class.
  // The output colour is written only on success, which lets callers keep the value they had.
  const QeDbColor* named = dynamic_cast<const QeDbColor*>(object);
  if (!named) return false;
  color = named->cmColor();
  return true;
}

// The colour dictionary holds one colour object per "book$name" key.
QeDbObjectId qedbFindOrCreateNamedColor(QeDbDatabase* db, const QeCmColor& color) {
  // The key alone decides whether a colour object exists already; its stored value is not compared
  // with the colour passed in. A colour whose qualified name is empty has no key and gets a null
  // id.
  const QeString key = color.qualifiedName();
  if (!db || key.isEmpty()) return QeDbObjectId();
  const QeDbObjectId dictionaryId = db->colorDictionaryId(true);
  QeDbObjectPtr object = dictionaryId.openObjectOrThrow();
  QeDbDictionaryPtr dictionary = QeDbDictionaryPtr::cast(object.get());
  if (!dictionary) return QeDbObjectId();
  const QeDbObjectId found = dictionary->getIdAt(key);
  if (!found.isNull()) {
    QeDbObjectPtr existing;
    // A key taken by an object that is not a colour gives a null id; the entry is not replaced.
    if (found.openObject(existing) == 0 && dynamic_cast<const QeDbColor*>(existing.get())) return found;
    return QeDbObjectId();
  }
  QeDbColorPtr named = QeDbColor::createObject();
  named->setColor(color);
  // The write upgrade waits until something is to be added, so finding an existing colour needs no
  // write access to the dictionary.
  object->upgradeToWrite();
  return dictionary->putByName(key, named.get());
}

// The entity's colour names the colour object only while both carry one
// packed colour; a name alone makes a colour object only for a true colour.
void qedbBindNamedColorByKey(QeDbEntity* entity, const QeString& key) {
  // Keys have the form "book$name", so a text without '$' cannot be one, and the binding is left
  // as it was. The entity's colour must be set before this call, because both the creation and the
  // comparison below read it, as the restore of the "ACAD" runs does.
  if (!entity || key.find(u'$') < 0) return;
  QeDbEntityImpl* impl = entity->entityImpl();
  QeDbDatabase* db = entity->database();
  if (!db) return;
  const QeDbObjectId dictionaryId = db->colorDictionaryId(true);
  QeDbObjectPtr object = dictionaryId.openObjectOrThrow();
  QeDbDictionaryPtr dictionary = QeDbDictionaryPtr::cast(object.get());
  if (!dictionary) return;
  QeDbObjectId id = dictionary->getIdAt(key);
  if (id.isNull() && impl->color.colorMethod() == QeEntityColor::kByColor) {
    QeCmColor named;
    named.setColor(impl->color.rawColor());
    named.setNamesFromQualifiedName(key);
    QeDbColorPtr created = QeDbColor::createObject();
    created->setColor(named);
    object->upgradeToWrite();
    id = dictionary->putByName(key, created.get());
  }
  // Stays null unless the object opens, is a colour object and equals the entity's colour. The
  // field is then written in either case, so a mismatch clears an earlier binding instead of
  // keeping it.
  QeDbObjectId bound;
  QeDbObjectPtr colorObject;
  if (!id.isNull() && id.openObject(colorObject) == 0)
    if (const auto* named = dynamic_cast<const QeDbColor*>(colorObject.get()))
      if (named->entityColor() == impl->color) bound = id;
  impl->setColorIdField(bound);
}

// ---------------------------------------------------------------------------
// Plot style names

bool qedbPlotStylesByColor(QeDbDatabase* db) {
  // A null database answers false, just as one with the mode off does.
  return db && QeDbDatabaseImpl::getImpl(db)->m_header.m_PSTYLEMODE;
}

// Out-of-range values are folded to 256 first so that the test below catches them: 300 and -1
// (which has bit 0x8000 set) both give "ByLayer", while 7 gives "Color_7".
QeString qedbColorPlotStyleName(int colorIndex) {
  if ((colorIndex & 0x8000) != 0 || colorIndex > 256) colorIndex = 256;
  if (colorIndex == 0) return QeString(u"ByBlock");
  if (colorIndex == 256) return QeString(u"ByLayer");
  const std::u16string out = QeFormatWide(u"Color_%d", colorIndex);
  return QeString(std::u16string_view(out));
}

// Throws when the database or a usable dictionary is missing, so a null id with create off means
// only that the name has no entry. Compare qedbPlotStyleNameOf, which answers "Normal" for such
// failures.
QeDbObjectId qedbPlotStyleNameEntry(QeDbDatabase* db, const QeString& name, bool create) {
  if (!db) throw QeError(eQeNoDatabase);
  const QeDbObjectId dictId = db->plotStyleNameDictionaryId(true);
  if (dictId.isErasedOrNull()) throw QeError(eQeInvalidDrawing);
  QeDbObjectPtr object = dictId.openObjectOrThrow();
  QeDbDictionaryPtr dict = QeDbDictionaryPtr::cast(object.get());
  if (!dict) throw QeError(eQeInvalidDrawing);
  QeDbObjectId id = dict->getIdAt(name);
  if (id.isNull() && create) {
    QeSmartPtr<QeDbPlaceHolder> holder = QeDbPlaceHolder::createObject();
    // Checked before the dictionary is upgraded, so a placeholder that cannot be made leaves the
    // dictionary without a write.
    if (!holder) throw QeError(eQeNotInitializedYet);
    object->upgradeToWrite();
    id = dict->putByName(name, holder.get());
  }
  return id;
}

QeString qedbPlotStyleNameOf(QeDbDatabase* db, const QeDbObjectId& id) {
  if (!db) return QeString(u"Normal");
  const QeDbObjectId dictId = safeId([&] { return db->plotStyleNameDictionaryId(false); });
  if (dictId.isErasedOrNull()) return QeString(u"Normal");
  QeDbObjectPtr object;
  if (dictId.openObject(object) != 0) return QeString(u"Normal");
  // The type with a default is required because a null id below stands for the dictionary's
  // default entry; a plain dictionary has none and is answered with "Normal".
  QeDbDictionaryWithDefaultPtr dict = QeDbDictionaryWithDefaultPtr::cast(object.get());
  if (!dict) return QeString(u"Normal");
  return dict->nameAt(id.isNull() ? dict->defaultId() : id);
}

// ---------------------------------------------------------------------------
// Material mappers, kept in extended data

namespace {

const char16_t* const kMapperApp = u"ACAD_MATERIAL_MAPPER";
// Holds the u and v tiling separately. It exists only when they differ, since the first list has
// room for a single tiling value.
const char16_t* const kMapperApp2 = u"ACAD_MATERIAL_MAPPER_2";

// The first chain: projection, tiling, automatic transform, then after any
// further 1070 items four 1011 points. Null when the chain is malformed.
std::shared_ptr<QeGiMapper> parseMapper(const QeResBufPtr& chain) {
  // The first item of the chain is the application name and is skipped. The mapper is returned
  // only when the whole chain has been read, so a list that breaks off never yields a half-filled
  // one.
  auto mapper = std::make_shared<QeGiMapper>();
  QeResBufPtr rb = chain ? chain->next() : QeResBufPtr();
  // The order of these pointers is the order of the items in the list and must match what
  // qedbStoreMaterialMapper writes.
  std::int32_t* ints[3] = {&mapper->projection, &mapper->uTiling, &mapper->autoTransform};
  for (std::int32_t* field : ints) {
    if (!rb || rb->restype() != 1070) return nullptr;
    *field = rb->getInt16();
    rb = rb->next();
  }
  // One stored tiling serves both directions until the second list, if present, overrides it.
  mapper->vTiling = mapper->uTiling;
  while (rb && rb->restype() == 1070) rb = rb->next();
  QeGePoint3d points[4];
  for (QeGePoint3d& p : points) {
    if (!rb || rb->restype() != 1011) return nullptr;
    p = rb->getPoint3d();
    rb = rb->next();
  }
  // The points are the origin and the tips of the three axes, not the axes themselves: origin
  // (1,1,0) with a first tip at (3,1,0) gives the x axis (2,0,0).
  mapper->transform.setCoordSystem(points[0], points[1] - points[0], points[2] - points[0], points[3] - points[0]);
  return mapper;
}

// Returns the new item so that the caller can go on appending to it. The caller has to keep the
// head separately, since the chain is handed over from there.
QeResBufPtr appendItem(QeResBufPtr tail, const QeResBufPtr& item) {
  tail->setNext(item.get());
  return item;
}

QeResBufPtr pointItem(const QeGePoint3d& p) {
  QeResBufPtr rb = QeResBuf::newWithRestype(1011);
  rb->setPoint3d(p);
  return rb;
}

}  // namespace

// Parses the extended data once and keeps the result in the entity's side data. The valid flag is
// set even when there is no mapper or its list is malformed, so such entities are not parsed
// again; null is then the cached answer. The pointer returned refers to what the entity holds, not
// to a copy for the caller.
const QeGiMapper* qedbEntityMaterialMapper(const QeDbEntity* entity) {
  QeDbEntityImpl* impl = entity->entityImpl();
  if (impl->entityFlags & QeDbEntityFlags::kMapperCacheValid) return impl->mapper();
  std::shared_ptr<QeGiMapper> mapper = parseMapper(entity->xdataFor(QeString(kMapperApp)));
  if (mapper) {
    // Read only after the first list was accepted; a second list on its own gives no mapper. Each
    // value is checked separately, so an item of another type leaves just that direction at the
    // tiling of the first list.
    if (QeResBufPtr second = entity->xdataFor(QeString(kMapperApp2))) {
      QeResBufPtr u = second->next();
      QeResBufPtr v = u ? u->next() : QeResBufPtr();
      if (u && u->restype() == 1070) mapper->uTiling = u->getInt16();
      if (v && v->restype() == 1070) mapper->vTiling = v->getInt16();
    }
  }
  // The test of mapper becomes a plain bool before the call starts, so moving the pointer away
  // inside the lambda cannot change it.
  impl->writeSide<QeDbEntitySideData>(!mapper, [&](QeDbEntitySideData& s) { s.mapper = std::move(mapper); });
  impl->entityFlags |= QeDbEntityFlags::kMapperCacheValid;
  return impl->mapper();
}

void qedbStoreMaterialMapper(QeDbEntity* entity, const QeGiMapper* mapper) {
  QeDbEntityImpl* impl = entity->entityImpl();
  QeDbDatabase* db = entity->database();
  // Both presences are noted before anything is written, because they tell which old lists have to
  // be removed.
  const bool hadSecond = entity->xdataFor(QeString(kMapperApp2)) != nullptr;
  const bool hadFirst = entity->xdataFor(QeString(kMapperApp)) != nullptr;
  auto removeApp = [&](const char16_t* app) {
    // A chain of the application name alone, with no items behind it, drops that application's
    // data.
    impl->setExtendedData(entity, QeResBuf::newString(1001, QeString(app)).get(), 16383, false);
  };
  if (!mapper) {
    if (hadFirst) removeApp(kMapperApp);
    if (hadSecond) removeApp(kMapperApp2);
    return;
  }
  if (db) db->addRegAppName(QeString(kMapperApp));
  QeResBufPtr head = QeResBuf::newString(1001, QeString(kMapperApp));
  QeResBufPtr tail = head;
  tail = appendItem(tail, QeResBuf::newInt16(1070, static_cast<std::int16_t>(mapper->projection)));
  tail = appendItem(tail, QeResBuf::newInt16(1070, static_cast<std::int16_t>(mapper->uTiling)));
  tail = appendItem(tail, QeResBuf::newInt16(1070, static_cast<std::int16_t>(mapper->autoTransform)));
  QeGePoint3d origin;
  QeGeVector3d x, y, z;
  // Stored as origin plus axis, the form parseMapper subtracts again, so the lengths of the axes
  // survive as well as their directions.
  mapper->transform.getCoordSystem(origin, x, y, z);
  tail = appendItem(tail, pointItem(origin));
  tail = appendItem(tail, pointItem(origin + x));
  tail = appendItem(tail, pointItem(origin + y));
  appendItem(tail, pointItem(origin + z));
  impl->setExtendedData(entity, head.get(), 16383, false);
  // With u tiling 1 and v tiling 2 the first list holds 1 and the second holds 1 and 2. When both
  // are equal, an old second list must go, or reading would put its tilings over the new ones.
  if (mapper->uTiling != mapper->vTiling) {
    if (db) db->addRegAppName(QeString(kMapperApp2));
    QeResBufPtr second = QeResBuf::newString(1001, QeString(kMapperApp2));
    QeResBufPtr u = appendItem(second, QeResBuf::newInt16(1070, static_cast<std::int16_t>(mapper->uTiling)));
    appendItem(u, QeResBuf::newInt16(1070, static_cast<std::int16_t>(mapper->vTiling)));
    impl->setExtendedData(entity, second.get(), 16383, false);
  } else if (hadSecond) {
    removeApp(kMapperApp2);
  }
}

// ---------------------------------------------------------------------------
// Annotative marker and owning block

void qedbMarkAnnotative(QeDbObject* object, const QeString& appName) {
  // An object outside any database still gets the list; only the registration of the name is
  // skipped.
  if (QeDbDatabase* db = object->database()) db->addRegAppName(appName);
  QeResBufPtr head = QeResBuf::newString(1001, appName);
  QeResBufPtr tail = appendItem(head, QeResBuf::newString(1000, QeString(u"AnnotativeData")));
  tail = appendItem(tail, QeResBuf::newString(1002, QeString(u"{")));
  tail = appendItem(tail, QeResBuf::newInt16(1070, 1));
  tail = appendItem(tail, QeResBuf::newInt16(1070, 1));
  appendItem(tail, QeResBuf::newString(1002, QeString(u"}")));
  object->impl()->setExtendedData(object, head.get(), 16383, false);
}

// Climbs from owner to owner until a block table record turns up. An attribute owned by a block
// reference takes two steps: the reference is opened first, then the block that holds it. The
// result is not certain to be a block: an owner that cannot be opened is returned as it is, and a
// null owner ends the climb with null.
QeDbObjectId qedbOwnerBlockRecordId(const QeDbObject* entity) {
  QeDbObjectId owner = entity ? entity->impl()->ownerIdOf() : QeDbObjectId();
  // Bounded: owner chains of damaged drawings may loop.
  for (int depth = 0; depth < 64 && !owner.isNull(); ++depth) {
    QeDbObjectPtr object;
    if (owner.openObject(object, QeDb::kForRead, true) != 0) return owner;
    if (QeSmartPtr<QeDbBlockTableRecord>::cast(object.get())) return owner;
    owner = object->impl()->ownerIdOf();
  }
  // Reached with null when the chain ran out, or with whatever id came up after 64 steps.
  return owner;
}

// ---------------------------------------------------------------------------
// Current defaults

QeDbEntityDefaults qedbCurrentEntityDefaults(QeDbDatabase* db) {
  // Needs a database, since its header is read without a check. Only the layer has a fallback, to
  // layer zero when the current one is null or erased; the other ids are passed on as the header
  // has them.
  QeDbEntityDefaults d;
  const auto& h = QeDbDatabaseImpl::getImpl(db)->m_header;
  d.layer = h.m_CLAYER.isErasedOrNull() ? safeId([&] { return db->layerZeroId(); }) : h.m_CLAYER;
  d.linetype = h.m_CELTYPE;
  d.material = h.m_CMATERIAL;
  d.color = h.m_CECOLOR;
  d.linetypeScale = h.m_CELTSCALE;
  d.lineWeight = static_cast<std::int16_t>(h.m_CELWEIGHT);
  // Keeps the two low bits, so the type is from 0 to 3. The plot style id is copied whatever the
  // type is.
  d.plotStyleType = static_cast<std::uint8_t>(h.m_CEPSNTYPE & 3);
  d.plotStyleId = h.m_CEPSNID;
  d.shadow = static_cast<int>(h.m_CSHADOW);
  return d;
}

// ---------------------------------------------------------------------------
// Annotative query

bool qedbEntityIsAnnotative(const QeDbEntity* entity) {
  // Data for at least one annotation scale, and the flag set.
  const QeDbContextDataManager* manager = entity->entityImpl()->contextData();
  const QeDbContextDataSet* set = manager ? manager->dataSetFor(QeString(kQeDbAnnotationScales)) : nullptr;
  // No manager, no set and an empty set all answer false before the flag is asked for.
  if (!set || set->count() == 0) return false;
  return qedbSaysAnnotative(entity);
}

// ---------------------------------------------------------------------------
// Normals

QeGeVector3d qedbNormalizeSafe(const QeGeVector3d& v, QeAuditInfo* audit, QeDbObject* reportTo) {
  // Works on a copy divided by each component above 1 in turn, so that squaring large values
  // cannot overflow, and collects the divisors in scale. For (3,4,0) the divisors are 3 and 4/3,
  // leaving (0.75,1,0) with scale 4; its length 1.25 times 4 gives 5.
  QeGeVector3d w = v;
  double scale = 1.0;
  for (double* c : {&w.x, &w.y, &w.z}) {
    // Taken before the divisions, because c points into w and its own component changes with them.
    // An infinite or NaN component is not used as a divisor and ends up in the degenerate case.
    const double a = std::fabs(*c);
    if (a > 1.0 && std::isfinite(a)) {
      w.x /= a;
      w.y /= a;
      w.z /= a;
      scale *= a;
    }
  }
  const double squared = w.x * w.x + w.y * w.y + w.z * w.z;
  // A vector already of unit length within the tolerance comes back as it was given, without
  // rounding changes and without a report.
  if (std::isfinite(squared) && std::fabs(scale - 1.0) <= 1e-8 && std::fabs(squared - 1.0) <= 2e-8) return v;
  const double length = std::sqrt(squared) * scale;
  // Written as a negated comparison so that a NaN length counts as degenerate too. Zero, tiny and
  // non-finite vectors all give (0,0,1).
  const bool degenerate = !(length >= 2e-8) || !std::isfinite(length);
  // Divides the original vector, not the scaled copy, because length already includes scale.
  const QeGeVector3d answer = degenerate ? QeGeVector3d(0, 0, 1) : QeGeVector3d(v.x / length, v.y / length, v.z / length);
  if (reportTo) {
    QeDbDatabase* db = reportTo->database();
    const QeString value = qedbFormatMessage(db, 705, v.x, v.y, v.z);
    const QeString fix = qedbFormatMessage(db, degenerate ? 509 : 718);
    // An audit counts the error as fixed only when it is fixing, yet the answer is the normalised
    // vector in either mode, so storing it is left to the caller. Without an audit a load warning
    // is given, and without application services nothing is reported.
    if (audit) {
      audit->addErrorsFound(1);
      if (audit->isFixing()) audit->addErrorsFixed(1);
      audit->printErrorForObject(reportTo, value, qedbFormatMessage(db, 497), fix);
    } else if (db && db->appServices()) {
      QeString text = auditObjectText(reportTo);
      text += u":\n";
      text += value;
      qedbLoadWarning(db->appServices(), text, QeDbWarningLoss::kNothingLost);
    }
  }
  return answer;
}
