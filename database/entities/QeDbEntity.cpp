// The entity base: common properties, their getters and setters, the
// property sets (database defaults, copying from another entity) and the
// default bodies of the geometric operations.

#include "database/layouts/QeDbContextDataManager.h"
#include "database/entities/QeDbEntity.h"

#include <cmath>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/entities/QeDbEntityHelpers.h"
#include "database/entities/QeEntityContainer.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "geometry/QeGePlane.h"
#include "kernel/QeRxClass.h"

// Stores and hands out the properties shared by drawing entities, and supplies fallback bodies for
// their geometry, cloning and undo. Public QeDbEntity methods mostly check that the entity is open
// for reading or writing, then call QeDbEntityImpl, which holds the values. Rarer values such as
// colour object, material, graphics bytes and chain links sit in a side record made when needed.
// Setters with a `subentities` argument also pass the value to the entity's container, if it has
// one. Some getters fill in an unset id from the database, so reading can write a field. The
// functions near the end keep the previous and next links between entities in step when entities
// trade places.
QEDB_DEFINE_MEMBERS(QeDbEntity, QeDbObject, u"AcDbEntity", +[] { return QeRxObjectPtr(); })

using namespace qedbentity;

// ---------------------------------------------------------------------------
// Implementation

QeDbEntityImpl::QeDbEntityImpl() { setFlags(QeDbObjectFlags::kGraphicsModified); }

QeDbEntityImpl::~QeDbEntityImpl() = default;

QeDbEntitySideData::QeDbEntitySideData() = default;
QeDbEntitySideData::~QeDbEntitySideData() = default;

// The record is empty only when the base part and each entity value are unset. A value left out of
// this test would not keep the record alive when qedbTakeEntityLinks asks for empty side data to
// be dropped. An announced graphics size counts even while no graphics bytes are held.
bool QeDbEntitySideData::isEmpty() const {
  return QeDbObjectSideData::isEmpty() && graphicsData.isEmpty() && announcedGraphicsSize == 0 &&
         visualStyles[0].isNull() && visualStyles[1].isNull() && visualStyles[2].isNull() && colorId.isNull() &&
         plotStyleId.isNull() && materialId.isNull() && !links &&
         !contextData && !mapper;
}

// The side record has to be the entity's own type: the writeSide<QeDbEntitySideData> calls below
// reach members that the base record lacks.
QeDbObjectSideData* QeDbEntityImpl::newSideData() const { return new QeDbEntitySideData; }

void QeDbEntityImpl::resetContextData() {
  // The first argument is true where a write only clears something, as here and in
  // resizeGraphicsData, and false where a value is stored; setMaterialMapper passes either,
  // depending on its pointer.
  writeSide<QeDbEntitySideData>(true, [](QeDbEntitySideData& s) { s.contextData.reset(); });
}

// Null in, null out, so callers may pass an entity they have not tested.
QeDbEntityImpl* QeDbEntityImpl::getImpl(const QeDbEntity* entity) {
  return entity ? entity->entityImpl() : nullptr;
}

void QeDbEntityImpl::setModified(bool modified) {
  if (modified) {
    setFlags(QeDbObjectFlags::kModified | QeDbObjectFlags::kGraphicsModified);
    // A change also makes the cached material mapper stale, so its valid bit goes. Clearing the
    // modified state below leaves that bit as it is; only setMaterialMapper sets it in this code.
    entityFlags &= static_cast<std::uint8_t>(~QeDbEntityFlags::kMapperCacheValid);
  } else {
    clearFlags(QeDbObjectFlags::kModified | QeDbObjectFlags::kXDataModified | QeDbObjectFlags::kGraphicsModified);
  }
}

void QeDbEntityImpl::adoptDatabaseOf(const QeDbObjectId& id) {
  // An entity without a database joins that of the first non-null id it is given. An entity that
  // already has one keeps it, and the two are not compared here.
  if (!database() && !id.isNull()) setDatabase(id.database());
}

QeDbObjectId QeDbEntityImpl::layerId() {
  // An unset layer is read as layer zero of the database. Without a database there is nothing to
  // look up and the id stays null.
  if (!layerIdField.isNull()) return layerIdField;
  QeDbDatabase* db = database();
  if (!db) return QeDbObjectId();
  const QeDbObjectId zero = safeId([&] { return db->layerZeroId(); });
  // The answer is stored only if it belongs to this entity's own database; otherwise it is
  // returned but not kept, and the next call looks it up again.
  if (zero.database() == db) layerIdField = zero;
  return zero;
}

void QeDbEntityImpl::setLayerId(const QeDbObjectId& id, bool subentities) {
  adoptDatabaseOf(id);
  layerIdField = id;
  if (subentities)
    if (QeEntityContainer* c = container()) c->setLayer(id);
}

QeDbObjectId QeDbEntityImpl::linetypeId() {
  if (!linetypeIdField.isNull()) return linetypeIdField;
  QeDbDatabase* db = database();
  if (!db) return QeDbObjectId();
  const QeDbObjectId byLayer = safeId([&] { return db->byLayerLinetypeId(); });
  // Same rule as for the layer: an unset linetype reads as the database's by-layer record, and is
  // remembered only when that record is of the same database.
  if (byLayer.database() == db) linetypeIdField = byLayer;
  return byLayer;
}

// The second argument is ignored; QeDbEntity::setLinetype passes the linetype on to the container
// itself. A caller that comes straight here changes this entity alone.
void QeDbEntityImpl::setLinetypeId(const QeDbObjectId& id, bool) {
  adoptDatabaseOf(id);
  linetypeIdField = id;
}

QeDbObjectId QeDbEntityImpl::materialId() {
  if (!materialIdField().isNull()) return materialIdField();
  QeDbDatabase* db = database();
  if (!db) return QeDbObjectId();
  QeDbObjectId id;
  // With no id stored, the mode picks the database's matching standard material. An explicit mode
  // without an id falls to the default branch and gives a null id.
  switch (materialMode()) {
    case QeDbMaterialMode::kByLayer:
      id = safeId([&] { return db->byLayerMaterialId(); });
      break;
    case QeDbMaterialMode::kByBlock:
      id = safeId([&] { return db->byBlockMaterialId(); });
      break;
    case QeDbMaterialMode::kGlobal:
      id = safeId([&] { return db->globalMaterialId(); });
      break;
    default:
      return QeDbObjectId();
  }
  // Stores the id without touching the mode, unlike setMaterialId, which would turn a by-layer
  // material into an explicit one.
  if (!id.isNull() && id.database() == db) setMaterialIdField(id);
  return id;
}

void QeDbEntityImpl::setMaterialId(const QeDbObjectId& id, bool subentities) {
  adoptDatabaseOf(id);
  setMaterialIdField(id);
  // The mode follows the id: null means by layer, anything else explicit. materialId relies on
  // this when it finds no id and has to choose by mode.
  setMaterialMode(id.isNull() ? QeDbMaterialMode::kByLayer : QeDbMaterialMode::kExplicit);
  if (subentities)
    if (QeEntityContainer* c = container()) c->setMaterial(id);
}

void QeDbEntityImpl::setColorIndex(std::uint16_t index, bool subentities) {
  // Tested before anything is changed, so a bad index leaves the entity as it was: 257 is
  // accepted, 258 raises.
  if (index > 257) throw QeError(eQeInvalidInput);
  QeCmColor value;
  value.setColorIndex(index);
  color = value.entityColor();
  // A colour object left in place would win over the new index, since effectiveColor and
  // QeDbEntity::color ask the object first.
  setColorIdField(QeDbObjectId());
  if (subentities)
    if (QeEntityContainer* c = container()) c->setColorIndex(index);
}

void QeDbEntityImpl::setColor(QeDbEntity* entity, const QeCmColor& value, bool subentities) {
  color = value.entityColor();
  // The old colour object is dropped before the name is looked at, so a colour without a name ends
  // with a null id. Binding a named colour needs a database; without one just the colour value is
  // kept.
  setColorIdField(QeDbObjectId());
  if (value.colorName().length() > 0 && database()) qedbBindNamedColorByKey(entity, value.qualifiedName());
  if (subentities)
    if (QeEntityContainer* c = container()) c->setColor(value);
}

void QeDbEntityImpl::setColorId(const QeDbObjectId& id, bool subentities) {
  // Taken only once it is known to be a colour: a raise leaves the entity
  // as it was, not naming an object that is no colour.
  if (!id.isNull()) {
    // Raises if the object cannot be opened, while the colour getters quietly fall back to the
    // stored colour.
    QeDbObjectPtr object = id.openObjectOrThrow();
    QeCmColor named;
    if (!qedbColorOfColorObject(object.get(), named)) throw QeError(eQeNotThatKindOfClass);
    adoptDatabaseOf(id);
    // The object's colour is also copied into the entity, which gives colorIndex a value to read
    // and the getters a fallback when the object is erased or cannot be opened.
    color = named.entityColor();
  }
  // A null id skips the block above: the link to the colour object is removed and the last stored
  // colour stays.
  setColorIdField(id);
  if (subentities)
    if (QeEntityContainer* c = container()) c->setColorId(id);
}

void QeDbEntityImpl::setTransparency(std::uint32_t value, bool subentities) {
  transparency = value;
  if (subentities)
    if (QeEntityContainer* c = container()) c->setTransparency(value);
}

void QeDbEntityImpl::setPlotStyleName(std::uint8_t type, const QeDbObjectId& id, bool subentities) {
  plotStyleType = type;
  // The id matters only for a style chosen by id. By layer and by block are told by the type
  // alone, and the id passed with them is not stored on this entity.
  if (type == QeDbPlotStyleType::kById) {
    adoptDatabaseOf(id);
    setPlotStyleIdField(id);
  }
  if (subentities)
    if (QeEntityContainer* c = container()) c->setPlotStyleName(type, id);
}

void QeDbEntityImpl::setLinetypeScale(double scale, bool subentities) {
  linetypeScale = scale;
  if (subentities)
    if (QeEntityContainer* c = container()) c->setLinetypeScale(scale);
}

void QeDbEntityImpl::setVisibility(int visibility, bool subentities) {
  // Any value other than kInvisible makes the entity visible.
  if (visibility == QeDb::kInvisible)
    entityFlags |= QeDbEntityFlags::kInvisible;
  else
    entityFlags &= static_cast<std::uint8_t>(~QeDbEntityFlags::kInvisible);
  if (subentities)
    if (QeEntityContainer* c = container()) c->setVisibility(visibility);
}

void QeDbEntityImpl::setLineWeight(std::int16_t value, bool subentities) {
  lineWeight = value;
  if (subentities)
    if (QeEntityContainer* c = container()) c->setLineWeight(value);
}

void QeDbEntityImpl::setVisualStyleId(const QeDbObjectId& id, int kind, bool subentities) {
  // There are three slots, 0 to 2. A kind outside them is ignored without a word here; the public
  // setVisualStyle answers eQeInvalidIndex before it gets this far.
  if (kind < 0 || kind > 2) return;
  adoptDatabaseOf(id);
  setEntityVisualStyle(kind, id);
  if (subentities)
    if (QeEntityContainer* c = container()) c->setVisualStyle(id, kind);
}

void QeDbEntityImpl::copyPropertiesFrom(QeDbEntityImpl* other) {
  // A source without a database leaves this entity's own database in place.
  if (other->database()) setDatabase(other->database());
  // The layer is copied as stored, so an unset layer stays unset. The linetype below goes through
  // linetypeId(), which resolves an unset one and may store the result in the source too.
  layerIdField = other->layerIdField;
  color = other->color;
  setColorIdField(other->colorId());
  transparency = other->transparency;
  linetypeScale = other->linetypeScale;
  lineWeight = other->lineWeight;
  setPlotStyleIdField(other->plotStyleId());
  plotStyleType = other->plotStyleType;
  setMaterialIdField(other->materialIdField());
  // Takes the source's flags except kNotFiled, which tells something about this entity and not
  // about its looks. If the source has that bit and this entity lacks it, it is still clear
  // afterwards.
  entityFlags = static_cast<std::uint8_t>((other->entityFlags & ~QeDbEntityFlags::kNotFiled) |
                                          (entityFlags & QeDbEntityFlags::kNotFiled));
  linetypeIdField = other->linetypeId();
  setThickness(other->thickness());
}

std::uint8_t* QeDbEntityImpl::resizeGraphicsData(std::size_t count) {
  // Zero bytes means removing the graphics, and the caller gets null. Otherwise the pointer
  // returned is to the resized buffer itself, for the caller to fill.
  if (count == 0) {
    writeSide<QeDbEntitySideData>(true, [](QeDbEntitySideData& s) { s.graphicsData.clear(); });
    return nullptr;
  }
  QeBinaryData& graphics = sideForWrite().graphicsData;
  graphics.resize(count);
  return graphics.writableData();
}

const std::uint8_t* QeDbEntityImpl::graphicsBytes(std::size_t* count) const {
  const QeDbEntitySideData* data = side();
  // The count is optional. An entity without side data reports zero bytes and a null pointer.
  if (count) *count = data ? data->graphicsData.size() : 0;
  return data ? data->graphicsData.data() : nullptr;
}

bool QeDbEntityImpl::saveGraphicsData(const QeDbEntity* entity, QeBinaryData& out, int version) {
  return qedbSaveOrDrawEntityGraphics(entity, out, version);
}

QeDbObjectId QeDbEntityImpl::plotStyleNameId() {
  // A stored id is answered first. Failing that, the default entry of the database's plot style
  // dictionary is used; a missing or erased dictionary, or one of a class without a default, gives
  // null.
  if (!plotStyleId().isNull()) return plotStyleId();
  QeDbDatabase* db = database();
  if (!db) return QeDbObjectId();
  const QeDbObjectId id = safeId([&]() -> QeDbObjectId {
    const QeDbObjectId dictId = db->plotStyleNameDictionaryId(false);
    if (dictId.isErasedOrNull()) return QeDbObjectId();
    QeDbObjectPtr object = dictId.openObjectOrThrow();
    QeDbDictionaryWithDefaultPtr dict = QeDbDictionaryWithDefaultPtr::cast(object.get());
    return dict ? dict->defaultId() : QeDbObjectId();
  });
  if (!id.isNull() && id.database() == db) setPlotStyleIdField(id);
  return id;
}

QeEntityColor QeDbEntityImpl::effectiveColor() const {
  if (!colorId().isErasedOrNull()) {
    QeDbObjectPtr object;
    // A colour object that cannot be opened, or that is no colour, is no error here: the entity's
    // own stored colour is used instead.
    if (colorId().openObject(object) == 0) {
      QeCmColor named;
      if (qedbColorOfColorObject(object.get(), named)) return named.entityColor();
    }
  }
  return color;
}

void QeDbEntityImpl::setMaterialMapper(const QeGiMapper* value, bool subentities) {
  writeSide<QeDbEntitySideData>(!value, [&](QeDbEntitySideData& s) {
    // The mapper is copied, so the caller keeps ownership of the one passed in. Null removes the
    // stored mapper.
    s.mapper = value ? std::make_shared<QeGiMapper>(*value) : nullptr;
  });
  // Set for a null mapper as well: "has no mapper" is then also a known answer, until
  // setModified(true) clears the bit.
  entityFlags |= QeDbEntityFlags::kMapperCacheValid;
  if (subentities)
    if (QeEntityContainer* c = container()) c->setMaterialMapper(value);
}

// ---------------------------------------------------------------------------
// Public class

QeDbEntity::QeDbEntity(QeDbObjectImpl* impl) : QeDbObject(impl) {}

QeDbEntity::~QeDbEntity() = default;

QeDbObjectId QeDbEntity::blockId() const { return ownerId(); }

QeDbObjectId QeDbEntity::layerId() const {
  checkOpenForRead();
  return entityImpl()->layerId();
}

// Goes through layerId(), so an entity whose layer was never set answers with the name of layer
// zero if its database supplies one.
QeString QeDbEntity::layer() const { return recordName(layerId()); }

QeDbObjectId QeDbEntity::linetypeId() const {
  checkOpenForRead();
  return entityImpl()->linetypeId();
}

QeString QeDbEntity::linetype() const { return recordName(linetypeId()); }

QeDbObjectId QeDbEntity::materialId() const {
  checkOpenForRead();
  return entityImpl()->materialId();
}

QeString QeDbEntity::material() const { return recordName(materialId()); }

QeCmColor QeDbEntity::color() const {
  checkOpenForRead();
  const QeDbEntityImpl* impl = entityImpl();
  // Unlike entityColor(), this returns the whole colour read from the colour object, not just its
  // entity colour. The stored raw value serves when there is no usable object.
  if (!impl->colorId().isErasedOrNull()) {
    QeDbObjectPtr object;
    if (impl->colorId().openObject(object) == 0) {
      QeCmColor named;
      if (qedbColorOfColorObject(object.get(), named)) return named;
    }
  }
  QeCmColor result;
  result.setColor(impl->color.rawColor());
  return result;
}

std::uint16_t QeDbEntity::colorIndex() const {
  checkOpenForRead();
  QeCmColor value;
  // Reads the stored colour and does not open the colour object; setColorId keeps a copy of the
  // object's colour there for this.
  value.setColor(entityImpl()->color.rawColor());
  return value.colorIndex();
}

QeDbObjectId QeDbEntity::colorId() const {
  checkOpenForRead();
  return entityImpl()->colorId();
}

std::uint32_t QeDbEntity::transparency() const {
  checkOpenForRead();
  return entityImpl()->transparency;
}

double QeDbEntity::linetypeScale() const {
  checkOpenForRead();
  return entityImpl()->linetypeScale;
}

std::int16_t QeDbEntity::lineWeight() const {
  checkOpenForRead();
  return entityImpl()->lineWeight;
}

std::uint8_t QeDbEntity::plotStyleNameType() const {
  checkOpenForRead();
  return entityImpl()->plotStyleType;
}

QeDbObjectId QeDbEntity::plotStyleNameId() const {
  checkOpenForRead();
  return entityImpl()->plotStyleNameId();
}

QeString QeDbEntity::plotStyleName() const {
  checkOpenForRead();
  // By layer and by block answer with fixed words and need no database. Other types go through the
  // id, or the dictionary's default when none is stored.
  switch (entityImpl()->plotStyleType) {
    case QeDbPlotStyleType::kByLayer:
      return QeString(u"ByLayer");
    case QeDbPlotStyleType::kByBlock:
      return QeString(u"ByBlock");
    default:
      return qedbPlotStyleNameOf(database(), entityImpl()->plotStyleNameId());
  }
}

QeDbObjectId QeDbEntity::visualStyleId(int kind) const {
  checkOpenForRead();
  if (kind < 0 || kind > 2) return QeDbObjectId();
  return entityImpl()->entityVisualStyle(kind);
}

int QeDbEntity::visibility() const {
  checkOpenForRead();
  return entityImpl()->isInvisible() ? QeDb::kInvisible : QeDb::kVisible;
}

bool QeDbEntity::castShadows() const {
  checkOpenForRead();
  return (entityImpl()->entityFlags & QeDbEntityFlags::kNoCastShadows) == 0;
}

bool QeDbEntity::receiveShadows() const {
  checkOpenForRead();
  return (entityImpl()->entityFlags & QeDbEntityFlags::kNoReceiveShadows) == 0;
}

int QeDbEntity::setColor(const QeCmColor& value, bool subentities) {
  checkOpenForWrite();
  // The entity itself is passed along because binding a named colour works on the entity, not on
  // its implementation.
  entityImpl()->setColor(this, value, subentities);
  return 0;
}

QeEntityColor QeDbEntity::entityColor() const {
  checkOpenForRead();
  return entityImpl()->effectiveColor();
}

int QeDbEntity::setColorIndex(std::uint16_t index, bool subentities) {
  checkOpenForWrite();
  entityImpl()->setColorIndex(index, subentities);
  return 0;
}

int QeDbEntity::setColorId(const QeDbObjectId& id, bool subentities) {
  checkOpenForWrite();
  entityImpl()->setColorId(id, subentities);
  return 0;
}

int QeDbEntity::setTransparency(std::uint32_t value, bool subentities) {
  checkOpenForWrite();
  entityImpl()->setTransparency(value, subentities);
  return 0;
}

int QeDbEntity::setPlotStyleName(std::uint8_t type, const QeDbObjectId& id, bool subentities) {
  checkOpenForWrite();
  // Named plot styles are refused while the drawing plots by colour. This is a returned code, not
  // a raise, and nothing has been stored yet.
  if (database() && qedbPlotStylesByColor(database())) return eQePlotStyleInColorDependentMode;
  entityImpl()->setPlotStyleName(type, id, subentities);
  return 0;
}

int QeDbEntity::setPlotStyleNameByName(const QeString& name, bool subentities) {
  checkOpenForWrite();
  QeDbDatabase* db = database();
  if (!db) throw QeError(eQeNoDatabase);
  if (qedbPlotStylesByColor(db)) return eQePlotStyleInColorDependentMode;
  // The dictionary is asked before the two reserved words, so an entry that is itself called
  // ByLayer wins. With no such entry, "bylayer" in any letter case selects the by-layer type with
  // a null id.
  const QeDbObjectId found = qedbPlotStyleNameEntry(db, name, false);
  if (!found.isNull()) {
    entityImpl()->setPlotStyleName(QeDbPlotStyleType::kById, found, subentities);
  } else if (QeEqualNoCase(name.c_str(), u"ByLayer")) {
    entityImpl()->setPlotStyleName(QeDbPlotStyleType::kByLayer, QeDbObjectId(), subentities);
  } else if (QeEqualNoCase(name.c_str(), u"ByBlock")) {
    entityImpl()->setPlotStyleName(QeDbPlotStyleType::kByBlock, QeDbObjectId(), subentities);
  } else {
    entityImpl()->setPlotStyleName(QeDbPlotStyleType::kById, qedbPlotStyleNameEntry(db, name, true), subentities);
  }
  return 0;
}

int QeDbEntity::setLayer(const QeDbObjectId& id, bool subentities, bool allowHidden) {
  if (!allowHidden) {
    checkOpenForRead();
    // Both the present layer and the new one are checked, so an entity can neither leave nor enter
    // a hidden layer without allowHidden. The field is read directly, which keeps a refused call
    // from filling in layer zero.
    if (isHiddenName(recordName(entityImpl()->layerIdField)) || isHiddenName(recordName(id)))
      return eQeHiddenLayerNotAllowed;
  }
  checkOpenForWrite();
  entityImpl()->setLayerId(id, subentities);
  return 0;
}

int QeDbEntity::setLayerByName(const QeString& name, bool subentities, bool allowHidden) {
  QeDbDatabase* db = database();
  if (!db) throw QeError(eQeNoDatabase);
  const QeDbObjectId id = db->layerIdByName(name);
  // An unknown layer name raises eQeKeyNotFound, while the linetype and material versions raise
  // eQeInvalidSymbolTableName.
  if (id.isNull()) throw QeError(eQeKeyNotFound);
  return setLayer(id, subentities, allowHidden);
}

int QeDbEntity::setLinetype(const QeDbObjectId& id, bool subentities) {
  checkOpenForWrite();
  entityImpl()->setLinetypeId(id, subentities);
  // Done here because setLinetypeId ignores its subentities argument; without this step the
  // container would keep its old linetype.
  if (subentities)
    if (QeEntityContainer* c = entityImpl()->container()) c->setLinetype(id);
  return 0;
}

int QeDbEntity::setLinetypeByName(const QeString& name, bool subentities) {
  QeDbDatabase* db = database();
  if (!db) throw QeError(eQeNoDatabase);
  const QeDbObjectId id = tableRecord(db->linetypeTableId(), name);
  if (id.isNull()) throw QeError(eQeInvalidSymbolTableName);
  return setLinetype(id, subentities);
}

int QeDbEntity::setMaterial(const QeDbObjectId& id, bool subentities) {
  checkOpenForWrite();
  entityImpl()->setMaterialId(id, subentities);
  return 0;
}

int QeDbEntity::setMaterialByName(const QeString& name, bool subentities) {
  QeDbDatabase* db = database();
  if (!db) throw QeError(eQeNoDatabase);
  const QeDbObjectId dictId = db->materialDictionaryId(true);
  QeDbObjectId id;
  // A missing or erased dictionary leaves the id null, so it ends in the same raise as a name that
  // is not found.
  if (!dictId.isErasedOrNull()) {
    QeDbObjectPtr object = dictId.openObjectOrThrow();
    if (QeDbDictionaryPtr dict = QeDbDictionaryPtr::cast(object.get())) id = dict->getIdAt(name);
  }
  if (id.isNull()) throw QeError(eQeInvalidSymbolTableName);
  return setMaterial(id, subentities);
}

int QeDbEntity::setVisualStyle(const QeDbObjectId& id, int kind, bool subentities) {
  checkOpenForWrite();
  if (kind < 0 || kind > 2) return eQeInvalidIndex;
  entityImpl()->setVisualStyleId(id, kind, subentities);
  return 0;
}

const QeGiMapper* QeDbEntity::materialMapper() const {
  checkOpenForRead();
  return qedbEntityMaterialMapper(this);
}

int QeDbEntity::setMaterialMapper(const QeGiMapper* value, bool subentities) {
  checkOpenForWrite();
  // The mapper is first stored through the entity, then cached in the implementation, which marks
  // the cache valid. In the reverse order, a change flagged by the storing step could leave the
  // cache marked stale.
  qedbStoreMaterialMapper(this, value);
  entityImpl()->setMaterialMapper(value, subentities);
  return 0;
}

int QeDbEntity::setLinetypeScale(double scale, bool subentities) {
  checkOpenForWrite();
  entityImpl()->setLinetypeScale(scale, subentities);
  return 0;
}

void QeDbEntity::setVisibilityImpl(int value, bool subentities) {
  checkOpenForWrite();
  entityImpl()->setVisibility(value, subentities);
}

int QeDbEntity::setLineWeight(std::int16_t value, bool subentities) {
  checkOpenForWrite();
  entityImpl()->setLineWeight(value, subentities);
  return 0;
}

void QeDbEntity::setCastShadows(bool cast) {
  checkOpenForWrite();
  std::uint8_t& flags = entityImpl()->entityFlags;
  // The bits are negative: a set bit means no shadow. Casting therefore clears the bit, and an
  // entity with neither bit set both casts and receives.
  flags = cast ? static_cast<std::uint8_t>(flags & ~QeDbEntityFlags::kNoCastShadows)
               : static_cast<std::uint8_t>(flags | QeDbEntityFlags::kNoCastShadows);
}

void QeDbEntity::setReceiveShadows(bool receive) {
  checkOpenForWrite();
  std::uint8_t& flags = entityImpl()->entityFlags;
  flags = receive ? static_cast<std::uint8_t>(flags & ~QeDbEntityFlags::kNoReceiveShadows)
                  : static_cast<std::uint8_t>(flags | QeDbEntityFlags::kNoReceiveShadows);
}

int QeDbEntity::getPlane(QeGePlane& plane, int& planarity) const {
  QeGePoint3d origin;
  QeGeVector3d normal(0.0, 0.0, 1.0);
  const int rc = getPlane(origin, normal);
  // Planarity is filled in whatever the result, but the plane is written only on success; a caller
  // must not read it after a non-zero code.
  planarity = planarityOf(rc);
  if (rc == 0) plane.set(origin, normal);
  return rc;
}

int QeDbEntity::planarityOf(int planeResult) const {
  switch (planeResult) {
    case 0: return QeDbPlanarity::kPlanar;
    // Degenerate geometry is taken as a line, which lies in many planes and so fixes none. All
    // other failures count as non-planar.
    case eQeDegenerateGeometry: return QeDbPlanarity::kLinear;
    default: return QeDbPlanarity::kNonPlanar;
  }
}

void QeDbEntity::setGraphicsModified(bool modified) {
  // Ignored, not raised, when the entity is not open for writing.
  if (isWriteEnabled()) impl()->setFlag(QeDbObjectFlags::kGraphicsModified, modified);
}

void QeDbEntity::setDatabaseDefaults(QeDbDatabase* db, bool subentities) {
  checkOpenForWrite();
  QeDbDatabase* own = database();
  if (!own && !db) throw QeError(eQeNoDatabase);
  if (own && db && own != db) throw QeError(eQeWrongDatabase);
  // The entity's own database wins and the argument serves only an entity without one. Having
  // neither raises, and so does naming a different database than the entity's own.
  QeDbDatabase* target = own ? own : db;
  QeDbEntityImpl* impl = entityImpl();
  // Has to come before setColor below, which binds a named colour only when the entity already has
  // a database.
  impl->setDatabase(target);
  const QeDbEntityDefaults defaults = qedbCurrentEntityDefaults(target);
  impl->layerIdField = defaults.layer;
  impl->linetypeIdField = defaults.linetype;
  impl->setMaterialIdField(defaults.material);
  impl->setMaterialMode(defaults.material.isNull() ? QeDbMaterialMode::kByLayer : QeDbMaterialMode::kExplicit);
  impl->setColor(this, defaults.color, true);
  impl->linetypeScale = defaults.linetypeScale;
  impl->lineWeight = defaults.lineWeight;
  impl->plotStyleType = defaults.plotStyleType;
  impl->setPlotStyleIdField(defaults.plotStyleId);
  // Visibility and both shadow bits are cleared first, because the switch below only adds bits. An
  // entity that cast no shadows would otherwise keep that under a default of 0.
  impl->entityFlags &= static_cast<std::uint8_t>(~(QeDbEntityFlags::kInvisible | QeDbEntityFlags::kShadowMask));
  // CSHADOW: 0 casts and receives, 1 casts only, 2 receives only, 3 neither.
  switch (defaults.shadow) {
    case 1:
      impl->entityFlags |= QeDbEntityFlags::kNoReceiveShadows;
      break;
    case 2:
      impl->entityFlags |= QeDbEntityFlags::kNoCastShadows;
      break;
    case 3:
      impl->entityFlags |= QeDbEntityFlags::kShadowMask;
      break;
    // Zero and unknown values leave both bits clear: the entity casts and receives.
    default:
      break;
  }
  if (subentities)
    if (QeEntityContainer* c = impl->container()) c->setDatabaseDefaults(target);
  // Called last, so a derived class finds the common properties and the database already set. It
  // runs even when subentities is false, and is told so by the flag.
  subSetDatabaseDefaults(target, subentities);
}

void QeDbEntity::setPropertiesFrom(const QeDbEntity* other, bool subentities) {
  checkOpenForWrite();
  if (!other) throw QeError(eQeNullObjectPointer);
  // The source has to be open for reading, as its fields are read directly through the
  // implementation.
  other->checkOpenForRead();
  entityImpl()->copyPropertiesFrom(other->entityImpl());
  if (subentities)
    if (QeEntityContainer* c = entityImpl()->container()) c->setPropertiesFrom(other);
}

// ---------------------------------------------------------------------------
// Geometry

int QeDbEntity::transformByImpl(const QeGeMatrix3d& matrix) {
  // The base moves nothing and only reports why. A matrix scaling by 2, 2, 2 gives
  // eQeNotApplicable; one scaling by 2, 2, 1 gives eQeCannotScaleNonUniformly.
  return matrix.isUniScaledOrtho() ? eQeNotApplicable : eQeCannotScaleNonUniformly;
}

int QeDbEntity::transformedCopyImpl(const QeGeMatrix3d& matrix, QeDbEntityPtr& copy) const {
  checkOpenForRead();
  QeRxObjectPtr duplicate = this->duplicate();
  QeDbEntityPtr entity = QeDbEntity::cast(duplicate.get());
  if (!entity) return eQeNotApplicable;
  // The duplicate is transformed, never this entity. `copy` is assigned only on success, so a
  // failed transform leaves the caller's pointer as it was.
  const int rc = entity->transformBy(matrix);
  if (rc != 0) return rc;
  copy = entity;
  return 0;
}

int QeDbEntity::geomExtentsImpl(QeGeExtents3d& extents) const {
  checkOpenForRead();
  return qedbEntityExtentsByDrawing(this, extents);
}

bool QeDbEntity::isAnnotative() const {
  checkOpenForRead();
  return qedbEntityIsAnnotative(this);
}

void QeDbEntity::applyUndoRecord(QeDbDwgFiler* undoFiler, QeRxClass* cls) {
  if (cls == desc()) {
    // The record for this class holds one 16-bit value, which is read and dropped. Records of
    // other classes go on to the base class.
    undoFiler->rdInt16();
    return;
  }
  QeDbObject::applyUndoRecord(undoFiler, cls);
}

void QeDbEntity::onHandOver(QeDbObject* replacement) {
  QeDbEntity* other = QeDbEntity::cast(replacement).get();
  if (!other) return;
  // Takes the links away from this entity, so the two are not both in the chain at one place.
  std::optional<QeDbEntityLinks> links = qedbTakeEntityLinks(this);
  // Without links to hand over, two null ids are passed, and qedbSetEntityLinks then removes any
  // links the replacement had.
  qedbSetEntityLinks(other, links ? links->previous : QeDbObjectId(), links ? links->next : QeDbObjectId());
  if (QeEntityContainer* c = other->entityImpl()->container()) c->convertAfterLoad(nullptr);
}

void QeDbEntity::onSwapIdentity(const QeDbObjectId& otherId, bool, bool) {
  QeDbObjectPtr object;
  if (otherId.openObject(object, QeDb::kForWrite, true) != 0) return;
  QeDbEntity* other = QeDbEntity::cast(object.get()).get();
  if (!other) return;
  std::optional<QeDbEntityLinks> mine = qedbTakeEntityLinks(this);
  // Both sides are taken before either is set, or the first store would overwrite links still to
  // be read. With this at (A, B) and the other at (C, D), this ends at (C, D) and the other at (A,
  // B). A side that gets nothing ends without links.
  std::optional<QeDbEntityLinks> theirs = qedbTakeEntityLinks(other);
  if (theirs) qedbSetEntityLinks(this, theirs->previous, theirs->next);
  if (mine) qedbSetEntityLinks(other, mine->previous, mine->next);
  if (QeEntityContainer* c = entityImpl()->container()) c->convertAfterLoad(nullptr);
  if (QeEntityContainer* c = other->entityImpl()->container()) c->convertAfterLoad(nullptr);
}

void QeDbEntity::assignFrom(const QeRxObject* source) {
  QeDbObject::assignFrom(source);
  const QeDbEntity* other = QeDbEntity::cast(source).get();
  // Assigning an entity to itself stops here, before its container would be copied onto itself.
  if (!other || other == this) return;
  QeEntityContainer* mine = entityImpl()->container();
  QeEntityContainer* theirs = other->entityImpl()->container();
  // The contents are copied only if both entities have a container; none is created here.
  if (mine && theirs) mine->copyFrom(*theirs);
}

namespace {
// The clone takes the source's graphics-modified flag, read before cloning:
// a move hands over the source itself.
QeDbObjectPtr withGraphicsFlagOf(bool sourceFlag, QeDbObjectPtr clone) {
  if (clone && clone->isWriteEnabled()) clone->impl()->setFlag(QeDbObjectFlags::kGraphicsModified, sourceFlag);
  return clone;
}
}  // namespace

QeDbObjectPtr QeDbEntity::deepCloneImpl(QeDbIdMapping& idMap, bool flag) const {
  // Kept in a local before the clone call. Inside one argument list the order of evaluation is not
  // fixed, and the flag might be read after the cloning had changed it.
  const bool graphicsModified = impl()->isFlagSet(QeDbObjectFlags::kGraphicsModified);
  return withGraphicsFlagOf(graphicsModified, QeDbObject::deepCloneImpl(idMap, flag));
}

QeDbObjectPtr QeDbEntity::wblockCloneImpl(QeDbIdMapping& idMap, bool flag) const {
  const bool graphicsModified = impl()->isFlagSet(QeDbObjectFlags::kGraphicsModified);
  return withGraphicsFlagOf(graphicsModified, QeDbObject::wblockCloneImpl(idMap, flag));
}

// ---------------------------------------------------------------------------
// Chain links

QeDbObjectId qedbEntityNextLink(const QeDbObject* entity) {
  // Null and objects that are not entities answer with a null id, the same as an entity at the end
  // of its chain.
  const QeDbEntity* e = entity ? QeDbEntity::cast(entity).get() : nullptr;
  return e ? e->entityImpl()->links().next : QeDbObjectId();
}

QeDbObjectId qedbEntityPreviousLink(const QeDbObject* entity) {
  const QeDbEntity* e = entity ? QeDbEntity::cast(entity).get() : nullptr;
  return e ? e->entityImpl()->links().previous : QeDbObjectId();
}

void qedbSetEntityLinks(QeDbObject* entity, const QeDbObjectId& previous, const QeDbObjectId& next) {
  QeDbEntity* e = entity ? QeDbEntity::cast(entity).get() : nullptr;
  if (!e) return;
  QeDbEntityImpl* impl = e->entityImpl();
  // Two null ids mean no links, so the stored pair is removed instead of creating a side record to
  // hold nothing. One null id is still stored: it marks the first or last entity of a chain.
  if (previous.isNull() && next.isNull()) {
    qedbTakeEntityLinks(entity);
    return;
  }
  impl->sideForWrite().links = QeDbEntityLinks{previous, next};
}

std::optional<QeDbEntityLinks> qedbTakeEntityLinks(QeDbObject* entity) {
  QeDbEntity* e = entity ? QeDbEntity::cast(entity).get() : nullptr;
  // An empty result means there were no links, which callers can tell apart from a stored pair
  // with a null end.
  if (!e || !e->entityImpl()->hasLinks()) return std::nullopt;
  QeDbEntityImpl* impl = e->entityImpl();
  // Copied before the reset, since the last line may drop the side record that held the pair.
  std::optional<QeDbEntityLinks> links = impl->side()->links;
  impl->side()->links.reset();
  impl->dropSideDataIfEmpty();
  return links;
}

void QeDbEntity::adoptClone(QeDbIdPair& pair, QeDbObject* owner, QeDbIdMapping& idMap) {
  if (auto* record = dynamic_cast<QeDbBlockTableRecord*>(owner)) {
    checkOpenForRead();
    owner->checkOpenForWrite();
    // Only the already-in-database error is swallowed; others pass on to the caller. A second
    // adoption of the same clone therefore counts as done.
    try {
      qedbblock::appendEntity(record, this);
    } catch (const QeError& error) {
      // Placed there already (cloned twice into one operation).
      if (error.code() != eQeAlreadyInDatabase) throw;
    }
    return;
  }
  // Owners other than block table records are left to the base class.
  QeDbObject::adoptClone(pair, owner, idMap);
}
