// Filing of the common entity data: DWG files by version, the in-memory
// image of the other DWG filers, DXF ("AcDbEntity") and release-12 DXF.

#include "database/layouts/QeDbContextDataManager.h"
#include "database/core/QeDbLoadWarning.h"
#include "database/layouts/QeDbObjectContextPE.h"
#include <algorithm>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbStub.h"
#include "database/entities/QeDbEntity.h"
#include "database/entities/QeDbEntityHelpers.h"
#include "database/entities/QeDbEntityResolvers.h"
#include "database/entities/QeEntityContainer.h"
#include "database/layouts/QeDbLayout.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "kernel/QeCachedCast.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"
#include "database/core/QeDbSymbolTable.h"

using namespace qedbentity;

namespace {

using QeDbVersion::kAC1004;
using QeDbVersion::kAC1006;
using QeDbVersion::kAC1014;
using QeDbVersion::kAC1500;
using QeDbVersion::kAC1015;
using QeDbVersion::kAC1018;
using QeDbVersion::kAC1021;
using QeDbVersion::kAC1024;
// The most bytes writeCommonDxfFields puts into one 310 group; longer graphics are split. 300
// bytes go out as pieces of 127, 127 and 46.
constexpr std::size_t kChunk = 127;

// Finds a class through the run-time dictionary. The result may be null, so callers test it before
// comparing classes.
QeRxClass* classNamed(const char16_t* name) {
  QeRxDictionary* classes = RootClassDictionary();
  if (!classes) return nullptr;
  QeRxObjectPtr object = classes->objectByKey(QeString(name));
  return QeRxClass::cast(object.get()).get();
}

// Null means that no recovery is running: either the filer has no controller or the controller has
// no audit. The reading code uses this to choose between audit entries and host warnings.
QeAuditInfo* auditOf(QeDbFiler* filer) {
  QeDbFilerController* controller = filer->controller();
  return controller ? controller->auditInfo() : nullptr;
}

// Without a database the result is a null id. Code that compares an owner with it must first rule
// out a null owner, or two nulls would count as a match.
QeDbObjectId modelSpaceOf(QeDbDatabase* db) { return db ? safeId([&] { return db->modelSpaceId(); }) : QeDbObjectId(); }
QeDbObjectId paperSpaceOf(QeDbDatabase* db) { return db ? safeId([&] { return db->paperSpaceId(); }) : QeDbObjectId(); }

// The object's part after the owner reference: reactors, extension
// dictionary and (from enum 30) the data-storage bit.
void readObjectAfterOwner(QeDbObject* object, QeDbDwgFiler* filer) {
  QeDbObjectImpl* impl = object->impl();
  const std::int32_t count = filer->rdInt32();
  const std::int64_t left = filer->bytesRemaining();
  // The limit counts bits: a reference takes at least one, so 10 bytes left can hold no more than
  // 80 reactors and a count of 81 is refused. A negative remainder skips this test, leaving the
  // one for a negative count. Checking before the loop keeps a damaged count from driving it.
  if (count < 0 || (left >= 0 && count > left * 8)) throw QeError(eQeEndOfFile);
  QeDbObjectIdArray reactors;
  for (std::int32_t i = 0; i < count; ++i) {
    const QeDbObjectId id = filer->rdSoftPointerId();
    // A null reactor is dropped, but its reference has already been taken from the filer, so the
    // fields that follow stay in step.
    if (!id.isNull()) reactors.append(id);
  }
  impl->setPersistentReactors(reactors);
  const int version = filer->dwgVersion();
  QeDbObjectId dictionary;
  // The order of the two tests matters. Up to kAC1015 the reference is present without a leading
  // bit, so rdBool must not run. Later versions have a bit first, where true means that there is
  // no dictionary and no reference follows.
  if (version <= kAC1015 || !filer->rdBool()) dictionary = filer->rdHardOwnershipId();
  // The reference is read before this test, so an object without a stub consumes the same data and
  // just doesn't keep the id.
  if (impl->stub()) impl->setExtensionDictionary(dictionary);
  if (version > kAC1024) impl->setFlag(0x20, filer->rdBool());
}

// Counterpart of readObjectAfterOwner. The data has no tags, so order and version limits must stay
// the same in both.
void writeObjectAfterOwner(const QeDbObject* object, QeDbDwgFiler* filer) {
  QeDbObjectImpl* impl = object->impl();
  const QeDbObjectIdArray& reactors = impl->persistentReactors();
  filer->wrInt32(static_cast<std::int32_t>(reactors.length()));
  for (const QeDbObjectId& id : reactors) filer->wrSoftPointerId(id);
  const QeDbObjectId dictionary = impl->stub() ? impl->extensionDictionary() : QeDbObjectId();
  const int version = filer->dwgVersion();
  if (version <= kAC1015) {
    filer->wrHardOwnershipId(dictionary);
  } else {
    // In the newer form an erased dictionary is filed as missing. The older form has no such bit
    // and writes the id as it is.
    const bool missing = dictionary.isErasedOrNull();
    filer->wrBool(missing);
    if (!missing) filer->wrHardOwnershipId(dictionary);
  }
  if (version > kAC1024) filer->wrBool(impl->isFlagSet(0x20));
}

// Reports a bad value found while reading: to the audit when recovering,
// else as a warning to the host (text and handle while partially loading,
// the object warning otherwise).
void reportReadProblem(QeDbEntity* entity, QeDbDwgFiler* filer, const QeString& value, const QeString& fix,
                       int warningCode) {
  QeDbDatabase* db = entity->database();
  // Found and fixed rise together because the callers put a replacement value into the entity
  // themselves; this function just reports it.
  if (QeAuditInfo* audit = auditOf(filer)) {
    audit->printErrorForObject(entity, value, qedbFormatMessage(db, 497), fix);
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
    return;
  }
  QeDbHostAppServices* host = db ? db->appServices() : nullptr;
  // Without a host the problem goes unreported, but the caller's replacement value still stands.
  if (!host) return;
  QeDbFilerController* controller = filer->controller();
  if (controller && controller->isPartialLoad()) {
    QeString text = qedbFormatMessage(db, warningCode);
    text += u"\n";
    text += entity->handle().toString();
    qedbLoadWarning(host, text, QeDbWarningLoss::kNothingLost);
  } else {
    host->warningObject(0, warningCode, entity->objectId());
  }
}

// Whether the id names a live record of the class. A resident object is
// tested in place (it may be open elsewhere during a load); others (still on
// file) are opened, which reads them in.
bool isRecordOf(const QeDbObjectId& id, QeRxClass* cls) {
  // This test has to come first, as the next line goes through the id's stub without checking it.
  if (id.isErasedOrNull() || !id.isValid() || !cls) return false;
  QeRxObject* resident = id.stub()->object();
  // A surrogate id is not judged by the object found in its stub; it takes the opening path below.
  if (resident && !id.isSurrogate() && qeCachedCast<QeDbObject>(resident)) {
    QeRxClass* own = resident->classDescriptor();
    return own && own->inheritsFrom(cls);
  }
  QeDbObjectPtr object;
  if (id.openObject(object) != 0) return false;
  return object->classDescriptor() && object->classDescriptor()->inheritsFrom(cls);
}

bool isLayerRecord(const QeDbObjectId& id) { return isRecordOf(id, QeDbLayerTableRecord::desc()); }
bool isLinetypeRecord(const QeDbObjectId& id) { return isRecordOf(id, QeDbLinetypeTableRecord::desc()); }

// Step 8 of reading: invalid layers stay null, invalid linetypes become ByLayer.
void validateLayerAndLinetype(QeDbEntity* entity, QeDbDwgFiler* filer, const QeDbObjectId& layer,
                              const QeDbObjectId& linetype) {
  QeDbEntityImpl* impl = entity->entityImpl();
  QeDbDatabase* db = entity->database();
  // With no database there are no tables to check against, so the ids are kept as read and nothing
  // is reported.
  if (!db) {
    impl->layerIdField = layer;
    impl->linetypeIdField = linetype;
    return;
  }
  if (isLayerRecord(layer)) {
    impl->setLayerId(layer, false);
  } else {
    impl->layerIdField = QeDbObjectId();
    reportReadProblem(entity, filer, qedbFormatMessage(db, 531, auditIdText(layer).c_str()),
                      qedbFormatMessage(db, 507, u"0"), 167);
  }
  if (isLinetypeRecord(linetype)) {
    impl->setLinetypeId(linetype, false);
  } else {
    // Unlike a bad layer, a bad linetype has a substitute at once: the database's ByLayer record,
    // written straight into the field.
    impl->linetypeIdField = safeId([&] { return db->byLayerLinetypeId(); });
    reportReadProblem(entity, filer, qedbFormatMessage(db, 532, auditIdText(linetype).c_str()),
                      qedbFormatMessage(db, 508, u"ByLayer"), 156);
  }
}

// Accepts 0 to 257 and turns the rest into 256, with a report to the audit or, failing that, to
// the host. An index of 300 or -3 therefore becomes 256, while 257 passes unchanged.
std::int16_t checkedColorIndex(QeDbEntity* entity, QeDbDwgFiler* filer, int index) {
  if (index >= 0 && index <= 257) return static_cast<std::int16_t>(index);
  QeDbDatabase* db = entity->database();
  const QeString value = qedbFormatMessage(db, 521, index);
  if (QeAuditInfo* audit = auditOf(filer)) {
    audit->printErrorForObject(entity, value, qedbFormatMessage(db, 523), qedbFormatMessage(db, 503, 256));
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
  } else if (QeDbHostAppServices* host = db ? db->appServices() : nullptr) {
    QeString text = auditObjectText(entity);
    text += u": ";
    text += value;
    qedbLoadWarning(host, text, QeDbWarningLoss::kNothingLost);
  }
  return 256;
}

// Goes through QeCmColor so that the stored entity colour has the form that class gives an index.
// paletteIndexOf takes the opposite way when a file is written.
QeEntityColor colorOfIndex(int index) {
  QeCmColor c;
  c.setColorIndex(static_cast<std::uint16_t>(index));
  return c.entityColor();
}

int paletteIndexOf(QeEntityColor color) {
  QeCmColor c;
  c.setColor(color.rawColor());
  return c.colorIndex();
}

// Reads the file form strictly in sequence. A field is recognised by its position alone, so
// version tests, presence bits and order have to match writeFileFields; one field too many or too
// few shifts all that follow.
void readFileFields(QeDbEntity* entity, QeDbDwgFiler* filer) {
  QeDbEntityImpl* impl = entity->entityImpl();
  // An entity not yet in a database borrows the filer's, so that the default linetypes and the two
  // spaces can still be found. The checks at the end use the entity's own database.
  QeDbDatabase* db = entity->database() ? entity->database() : filer->database();
  const int version = filer->dwgVersion();

  // 1. Entity mode: 2 model space, 1 and 3 paper space, 0 owner in the data.
  const bool first = filer->rdBool();
  const bool second = filer->rdBool();
  // With both bits clear the base class reads the owner along with the rest. Otherwise the owner
  // is implied by the bits and just the part after it is in the data.
  if (!first && !second) {
    entity->QeDbObject::readCommonDwgFields(filer);
  } else {
    readObjectAfterOwner(entity, filer);
    const QeDbObjectId owner = second ? paperSpaceOf(db) : modelSpaceOf(db);
    if (impl->stub() && !owner.isNull()) impl->setOwnerIdInStub(owner);
  }

  QeDbObjectId layer;
  QeDbObjectId linetype;
  // 2. Old layer and linetype.
  if (version <= kAC1014) {
    // The layer and linetype wait in local variables until the last field is read;
    // validateLayerAndLinetype then stores them.
    layer = filer->rdHardPointerId();
    // True stands for ByLayer, and no linetype reference follows.
    if (filer->rdBool())
      linetype = db ? safeId([&] { return db->byLayerLinetypeId(); }) : QeDbObjectId();
    else
      linetype = filer->rdHardPointerId();
  }
  // 3. Chain links of files up to R2000.
  if (version <= kAC1015) {
    if (QeDbStub* stub = impl->stub()) {
      QeDbObjectId previous;
      QeDbObjectId next;
      // True means that the neighbours have the adjacent handles and are not in the data. An
      // entity with handle 0x50 then has 0x4F before it and 0x51 after it.
      if (filer->rdBool()) {
        const QeDbHandle own = stub->handle();
        if (db) {
          // Handle values are unsigned, so taking 1 from zero would wrap round to the largest
          // value; handle 0 gets no previous entity.
          if (own.value() > 0) previous = db->objectIdOfHandle(QeDbHandle(own.value() - 1), false);
          next = db->objectIdOfHandle(QeDbHandle(own.value() + 1), false);
        }
      } else {
        previous = filer->rdSoftPointerId();
        next = filer->rdSoftPointerId();
      }
      qedbSetEntityLinks(entity, previous, next);
      if (!next.isNull()) filer->addReference(next, 2);
    } else {
      // These two reads match the two zeros that writeFileFields puts here for an entity without a
      // stub.
      filer->rdInt32();
      filer->rdInt32();
    }
  }
  // 4. Colour.
  const std::uint16_t bits = static_cast<std::uint16_t>(filer->rdInt16());
  if (version <= kAC1015) {
    // Up to R2000 the whole value is a signed index. It is turned back to signed first, so 0xFFFF
    // is checked and reported as -1 and becomes 256.
    impl->color = colorOfIndex(checkedColorIndex(entity, filer, static_cast<std::int16_t>(bits)));
    impl->setColorIdField(QeDbObjectId());
  } else {
    // Later versions keep the index in the low nine bits and use the top three as flags. 0xC007 is
    // index 7 followed by a colour id; 0xA007 is index 7 followed by a raw colour and then the
    // transparency.
    const int index = checkedColorIndex(entity, filer, bits & 0x1FF);
    impl->color = colorOfIndex(index);
    impl->setColorIdField(QeDbObjectId());
    // The 0x4000 flag counts only together with 0x8000. A colour id is kept beside the indexed
    // colour set above, whereas a raw colour replaces that colour.
    if (bits & 0x8000) {
      if (bits & 0x4000)
        impl->setColorIdField(filer->rdHardPointerId());
      else
        impl->color = QeEntityColor(static_cast<std::uint32_t>(filer->rdInt32()));
    }
    // Comes after the optional colour value because it is filed in that order. A clear flag resets
    // the transparency to 0, so no earlier value stays on the entity.
    impl->transparency = (bits & 0x2000) ? static_cast<std::uint32_t>(filer->rdInt32()) : 0u;
  }
  // 5. Linetype scale.
  impl->linetypeScale = filer->rdDouble();
  // The old form ends inside this branch, so it has to run the layer and linetype check itself
  // before returning.
  if (version <= kAC1014) {
    // 6. Invisibility ends the old form.
    impl->setVisibility((filer->rdInt16() & 1) ? QeDb::kInvisible : QeDb::kVisible, false);
    validateLayerAndLinetype(entity, filer, layer, linetype);
    return;
  }
  // 7. Newer form.
  layer = filer->rdHardPointerId();
  {
    const int code = (filer->rdBool() ? 2 : 0) | (filer->rdBool() ? 1 : 0);
    // Code 3 alone has a reference in the data. The other codes name linetypes the database knows,
    // and give a null id when there is no database.
    switch (code) {
      case 0:
        linetype = db ? safeId([&] { return db->byLayerLinetypeId(); }) : QeDbObjectId();
        break;
      case 1:
        linetype = db ? safeId([&] { return db->byBlockLinetypeId(); }) : QeDbObjectId();
        break;
      case 2:
        linetype = db ? safeId([&] { return db->continuousLinetypeId(); }) : QeDbObjectId();
        break;
      default:
        linetype = filer->rdHardPointerId();
        break;
    }
  }
  if (version > kAC1018) {
    const int code = (filer->rdBool() ? 2 : 0) | (filer->rdBool() ? 1 : 0);
    // For a code other than 3 the id is cleared, so that a reference from earlier contents can't
    // remain beside the new mode.
    impl->setMaterialIdField(code == 3 ? filer->rdHardPointerId() : QeDbObjectId());
    impl->setMaterialMode(code);
    const std::uint8_t shadows = filer->rdUInt8();
    // Replaces the shadow bits and leaves the other bits of entityFlags as they were.
    impl->entityFlags = static_cast<std::uint8_t>((impl->entityFlags & ~QeDbEntityFlags::kShadowMask) |
                                                  (shadows & QeDbEntityFlags::kShadowMask));
  }
  {
    // The plot style kind takes its first bit as the low one.
    const int low = filer->rdBool() ? 1 : 0;
    // Type 2 is filed as false then true and comes back as 0 | 2; type 1 is filed as true then
    // false.
    const int high = filer->rdBool() ? 2 : 0;
    impl->plotStyleType = static_cast<std::uint8_t>(low | high);
    impl->setPlotStyleIdField(impl->plotStyleType == QeDbPlotStyleType::kById ? filer->rdHardPointerId() : QeDbObjectId());
  }
  if (version > kAC1021) {
    // Each of the three visual styles has its own presence bit, and a false bit clears that style
    // on the entity.
    for (int kind = 0; kind < 3; ++kind)
      impl->setEntityVisualStyle(kind, filer->rdBool() ? filer->rdHardPointerId() : QeDbObjectId());
  }
  impl->setVisibility((filer->rdInt16() & 1) ? QeDb::kInvisible : QeDb::kVisible, false);
  // The file holds a one-byte index that stands for the line weight. DXF and the memory image hold
  // the line weight itself, so the conversion belongs to this form alone.
  impl->lineWeight = qedbLineWeightFromIndex(filer->rdUInt8());
  validateLayerAndLinetype(entity, filer, layer, linetype);
}

// Writes the sequence that readFileFields expects. A change to a field, its condition or its place
// has to be made in both.
void writeFileFields(const QeDbEntity* entity, QeDbDwgFiler* filer) {
  QeDbEntityImpl* impl = entity->entityImpl();
  QeDbDatabase* db = entity->database();
  const int version = filer->dwgVersion();
  const QeDbObjectId owner = impl->ownerIdOf();
  const QeDbObjectId model = modelSpaceOf(db);
  const QeDbObjectId paper = paperSpaceOf(db);
  // The null test is needed because modelSpaceOf gives a null id without a database; an entity
  // with no owner would otherwise be filed as lying in model space.
  if (!owner.isNull() && owner == model) {
    filer->wrBool(true);
    filer->wrBool(false);
    writeObjectAfterOwner(entity, filer);
  } else if (!owner.isNull() && owner == paper) {
    filer->wrBool(false);
    filer->wrBool(true);
    writeObjectAfterOwner(entity, filer);
  } else {
    filer->wrBool(false);
    filer->wrBool(false);
    entity->QeDbObject::writeCommonDwgFields(filer);
  }
  const QeDbObjectId byLayer = db ? safeId([&] { return db->byLayerLinetypeId(); }) : QeDbObjectId();
  const QeDbObjectId linetype = impl->linetypeIdField;
  if (version <= kAC1014) {
    filer->wrHardPointerId(impl->layerId());
    // A null linetype is written as ByLayer too, so it comes back as the database's ByLayer record
    // and not as null.
    const bool isByLayer = linetype.isNull() || linetype == byLayer;
    filer->wrBool(isByLayer);
    if (!isByLayer) filer->wrHardPointerId(linetype);
  }
  if (version <= kAC1015) {
    if (QeDbStub* stub = impl->stub()) {
      const QeDbEntityLinks links = impl->links();
      const QeDbObjectId previous = links.previous;
      const QeDbObjectId next = links.next;
      const std::uint64_t own = stub->handle().value();
      // True here means that the references can be left out, not that there are no neighbours.
      // Handle 0x20 between 0x1F and 0x21 qualifies. The first or last entity of a chain has a
      // null link, so it writes both references.
      const bool noLinks = !previous.isNull() && !next.isNull() && previous.handle().value() + 1 == own &&
                           next.handle().value() == own + 1;
      filer->wrBool(noLinks);
      if (!noLinks) {
        filer->wrSoftPointerId(previous);
        filer->wrSoftPointerId(next);
      }
    } else {
      filer->wrInt32(0);
      filer->wrInt32(0);
    }
  }
  if (version <= kAC1015) {
    // This form has room for a palette index and nothing else: a raw colour is reduced to its
    // index, and colour id and transparency are not written.
    filer->wrInt16(static_cast<std::int16_t>(paletteIndexOf(impl->color)));
  } else {
    std::uint16_t bits = static_cast<std::uint16_t>(paletteIndexOf(impl->color) & 0x1FF);
    // The top byte decides whether a transparency is filed. 0x02000080 sets the flag and is
    // written; 0x00000080 is not, and reads back as 0.
    if ((impl->transparency >> 24) != 0) bits |= 0x2000;
    // A usable colour id takes precedence over a raw colour: both top bits are set and the id
    // follows. An erased id counts as none, so the colour's own method then decides.
    const bool named = !impl->colorId().isErasedOrNull();
    const std::uint8_t method = impl->color.colorMethod();
    if (named)
      bits |= 0xC000;
    else if (method == QeCm::kByColor || method == QeCm::kByPen)
      bits |= 0x8000;
    // The flags go out before the values they announce, as the reader needs them to know what
    // follows.
    filer->wrInt16(static_cast<std::int16_t>(bits));
    if (named)
      filer->wrHardPointerId(impl->colorId());
    else if (bits & 0x8000)
      filer->wrInt32(static_cast<std::int32_t>(impl->color.rawColor()));
    if (bits & 0x2000) filer->wrInt32(static_cast<std::int32_t>(impl->transparency));
  }
  filer->wrDouble(impl->linetypeScale);
  if (version <= kAC1014) {
    filer->wrInt16(impl->isInvisible() ? 1 : 0);
    return;
  }
  filer->wrHardPointerId(impl->layerId());
  {
    // Starts from the case that needs a reference and looks for a cheaper one. A null linetype or
    // ByLayer gives 0, ByBlock 1 and Continuous 2, all without a reference.
    int code = 3;
    if (linetype.isNull() || linetype == byLayer)
      code = 0;
    else if (db && linetype == safeId([&] { return db->byBlockLinetypeId(); }))
      code = 1;
    else if (db && linetype == safeId([&] { return db->continuousLinetypeId(); }))
      code = 2;
    filer->wrBool((code & 2) != 0);
    filer->wrBool((code & 1) != 0);
    if (code == 3) filer->wrHardPointerId(linetype);
  }
  if (version > kAC1018) {
    const int mode = impl->materialMode();
    const bool explicitId = mode == QeDbMaterialMode::kExplicit;
    filer->wrBool((mode & 2) != 0);
    filer->wrBool((mode & 1) != 0);
    if (explicitId) filer->wrHardPointerId(impl->materialIdField());
    // Masked to the shadow bits; the other entity flags have no place in the file form.
    filer->wrUInt8(static_cast<std::uint8_t>(impl->entityFlags & QeDbEntityFlags::kShadowMask));
  }
  filer->wrBool((impl->plotStyleType & 1) != 0);
  filer->wrBool((impl->plotStyleType & 2) != 0);
  if (impl->plotStyleType == QeDbPlotStyleType::kById) filer->wrHardPointerId(impl->plotStyleId());
  if (version > kAC1021) {
    for (int kind = 0; kind < 3; ++kind) {
      const QeDbObjectId style = impl->entityVisualStyle(kind);
      filer->wrBool(!style.isNull());
      if (!style.isNull()) filer->wrHardPointerId(style);
    }
  }
  filer->wrInt16(impl->isInvisible() ? 1 : 0);
  filer->wrUInt8(qedbLineWeightIndex(impl->lineWeight));
}

// Names the filer types whose image carries the graphics bytes. Reader and writer of the memory
// image both ask here, so a type added to the list changes both sides together.
bool filesGraphics(int type) {
  return type == QeDbFilerType::kCopy || type == QeDbFilerType::kUndo || type == QeDbFilerType::kBag ||
         type == QeDbFilerType::kPage || type == QeDbFilerType::kDeepClone || type == QeDbFilerType::kWblockClone;
}

// Reads the image made by writeMemoryImage, in the same order. It has no version tests, and
// references are present even when null, so there are few conditions to keep in step.
void readMemoryImage(QeDbEntity* entity, QeDbDwgFiler* filer) {
  QeDbEntityImpl* impl = entity->entityImpl();
  const int type = filer->filerType();
  entity->QeDbObject::readCommonDwgFields(filer);
  impl->setColorIdField(filer->rdHardPointerId());
  impl->color = QeEntityColor(static_cast<std::uint32_t>(filer->rdInt32()));
  impl->transparency = static_cast<std::uint32_t>(filer->rdInt32());
  impl->linetypeScale = filer->rdDouble();
  // The ids go straight into the fields, without the record checks and reports of the file form.
  impl->layerIdField = filer->rdHardPointerId();
  impl->linetypeIdField = filer->rdHardPointerId();
  impl->plotStyleType = filer->rdUInt8();
  impl->setPlotStyleIdField(filer->rdHardPointerId());
  for (int kind = 0; kind < 3; ++kind) impl->setEntityVisualStyle(kind, filer->rdHardPointerId());
  impl->setMaterialIdField(filer->rdHardPointerId());
  const std::uint8_t flags = filer->rdUInt8();
  // The kNotFiled bits keep the value they have on this entity, and the rest come from the image.
  // The writer masks the same bits out, so the image could not supply them.
  impl->entityFlags = static_cast<std::uint8_t>((flags & ~QeDbEntityFlags::kNotFiled) |
                                                (impl->entityFlags & QeDbEntityFlags::kNotFiled));
  impl->lineWeight = filer->rdInt16();
  // The chain links travel with the page filer alone; for other types the entity's present links
  // are left untouched.
  if (type == QeDbFilerType::kPage) {
    const QeDbObjectId previous = filer->rdSoftPointerId();
    const QeDbObjectId next = filer->rdSoftPointerId();
    qedbSetEntityLinks(entity, previous, next);
  }
  if (filesGraphics(type)) {
    const std::int32_t size = filer->rdInt32();
    const std::int64_t left = filer->bytesRemaining();
    // The size counts bytes, so it is compared with the bytes left directly. The test stands
    // before the resize so that a damaged size is refused before memory is asked for.
    if (size < 0 || (left >= 0 && size > left)) throw QeError(eQeEndOfFile);
    // Runs for size 0 as well, so an image without graphics also empties what the entity held
    // before.
    std::uint8_t* data = impl->resizeGraphicsData(static_cast<std::size_t>(size));
    if (size > 0) filer->rdBytes(data, static_cast<std::uint32_t>(size));
  }
  // The per-scale data: none in the image means none on the entity.
  if (filer->rdBool()) {
    QeDbContextDataManager* manager = qedbContextDataManagerOf(entity, true);
    // The bit has announced data that only a manager can take from the filer. Going on without one
    // would leave the filer in the middle of it, so reading stops here.
    if (!manager) throw QeError(eQeObjectImproperlyRead);
    manager->dwgInFields(entity, qedbObjectContextPE(entity).get(), filer);
  } else {
    impl->resetContextData();
  }
}

void writeMemoryImage(const QeDbEntity* entity, QeDbDwgFiler* filer) {
  QeDbEntityImpl* impl = entity->entityImpl();
  const int type = filer->filerType();
  entity->QeDbObject::writeCommonDwgFields(filer);
  filer->wrHardPointerId(impl->colorId());
  filer->wrInt32(static_cast<std::int32_t>(impl->color.rawColor()));
  filer->wrInt32(static_cast<std::int32_t>(impl->transparency));
  filer->wrDouble(impl->linetypeScale);
  filer->wrHardPointerId(impl->layerId());
  filer->wrHardPointerId(impl->linetypeIdField);
  filer->wrUInt8(impl->plotStyleType);
  filer->wrHardPointerId(impl->plotStyleId());
  for (int kind = 0; kind < 3; ++kind) filer->wrHardPointerId(impl->entityVisualStyle(kind));
  filer->wrHardPointerId(impl->materialIdField());
  filer->wrUInt8(static_cast<std::uint8_t>(impl->entityFlags & ~QeDbEntityFlags::kNotFiled));
  filer->wrInt16(impl->lineWeight);
  if (type == QeDbFilerType::kPage) {
    const QeDbEntityLinks links = impl->links();
    filer->wrSoftPointerId(links.previous);
    filer->wrSoftPointerId(links.next);
  }
  if (filesGraphics(type)) {
    std::size_t size = 0;
    const std::uint8_t* data = impl->graphicsBytes(&size);
    // The size is written even when it is 0, because the reader takes a size whenever
    // filesGraphics holds for the type.
    filer->wrInt32(static_cast<std::int32_t>(size));
    if (size > 0) filer->wrBytes(data, static_cast<std::uint32_t>(size));
  }
  QeDbContextDataManager* manager = impl->contextData();
  // This bit is written for all filer types handled here; false tells the reader to reset the
  // entity's per-scale data.
  filer->wrBool(manager != nullptr);
  if (manager) manager->dwgOutFields(filer);
}

}  // namespace

// ---------------------------------------------------------------------------
// DWG

void QeDbEntity::readDwgFields(QeDbDwgFiler* filer) {
  // The common data comes first and the fields described for the class follow, the same order in
  // which writeDwgFields puts them out.
  readCommonDwgFields(filer);
  qedbRowFieldsReadDwg(qedbRowDescriptionsOf(classDescriptor()), this, filer);
}

void QeDbEntity::writeDwgFields(QeDbDwgFiler* filer) const {
  writeCommonDwgFields(filer);
  qedbRowFieldsWriteDwg(qedbRowDescriptionsOf(classDescriptor()), this, filer);
}

void QeDbEntity::readCommonDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite(true, true);
  // The two forms are laid out differently and carry no mark saying which is which.
  // writeCommonDwgFields therefore makes the same test on the filer type.
  if (filer->filerType() == QeDbFilerType::kFile)
    readFileFields(this, filer);
  else
    readMemoryImage(this, filer);
}

void QeDbEntity::writeCommonDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  if (filer->filerType() == QeDbFilerType::kFile)
    writeFileFields(this, filer);
  else
    writeMemoryImage(this, filer);
}

// ---------------------------------------------------------------------------
// DXF reading

namespace {

// A file filer's entity starts in model space; 330 and 67 then move it.
void startInModelSpace(QeDbEntity* entity, QeDbDxfFiler* filer) {
  // With other filer types the owner the entity already has is left alone.
  if (filer->filerType() != QeDbFilerType::kFile) return;
  QeDbEntityImpl* impl = entity->entityImpl();
  if (!impl->stub()) return;
  const QeDbObjectId model = modelSpaceOf(entity->database());
  if (!model.isNull()) impl->setOwnerIdInStub(model);
}

// Swaps the owner between model space and paper space and touches no other. An entity that group
// 330 has placed in a block stays there even if 67 is 1. Without a stub there is nowhere to set an
// owner.
void setPaperSpaceFlag(QeDbEntity* entity, bool paper) {
  QeDbEntityImpl* impl = entity->entityImpl();
  if (!impl->stub()) return;
  QeDbDatabase* db = entity->database();
  const QeDbObjectId model = modelSpaceOf(db);
  const QeDbObjectId paperId = paperSpaceOf(db);
  const QeDbObjectId owner = impl->ownerIdOf();
  if (paper && !owner.isNull() && owner == model && !paperId.isNull())
    impl->setOwnerIdInStub(paperId);
  else if (!paper && !owner.isNull() && owner == paperId && !model.isNull())
    impl->setOwnerIdInStub(model);
}

QeString trimmed(const QeString& name) {
  QeString copy = name;
  copy.trimLeft();
  copy.trimRight();
  return copy;
}

}  // namespace

// Hands one group to readDxfEntityGroup with a throwaway buffer: a 310 chunk is consumed but its
// bytes are dropped. An object that is not an entity gives 0.
int QeDbEntityImpl::readDxfCommonGroup(QeDbObject* object, QeDbDxfFiler* filer, int code) {
  QeDbEntity* entity = QeDbEntity::cast(object).get();
  if (!entity) return 0;
  QeBinaryData scratch;
  return readDxfEntityGroup(entity, filer, code, &scratch);
}

// Returns 1 when the group was the entity's and its value has been taken, and 0 when it was not,
// with the value still unread. Callers use the 0 to recognise groups of the derived class.
int QeDbEntityImpl::readDxfEntityGroup(QeDbEntity* entity, QeDbDxfFiler* filer, int code, QeBinaryData* graphics) {
  QeDbDatabase* db = entity->database() ? entity->database() : filer->database();
  switch (code) {
    case 6: {
      const QeString name = filer->rdStringValue();
      // Without a database a linetype name stops the read with an error, whereas a layer name in
      // group 8 is passed over.
      if (!db) throw QeError(eQeNoDatabase);
      QeDbObjectId id = tableRecord(filer, db->linetypeTableId(), name);
      // An unknown linetype becomes ByLayer at once. The change is recorded when an audit is
      // running and is silent otherwise.
      if (id.isNull()) {
        id = safeId([&] { return db->byLayerLinetypeId(); });
        if (QeAuditInfo* audit = filer->auditInfo()) {
          audit->printErrorForObject(entity, qedbFormatMessage(db, 533, name.c_str()), qedbFormatMessage(db, 497),
                                     qedbFormatMessage(db, 508, u"ByLayer"));
          audit->addErrorsFound(1);
          audit->addErrorsFixed(1);
        }
      }
      setLinetypeId(id, true);
      if (QeEntityContainer* c = container()) c->setLinetype(id);
      return 1;
    }
    case 8: {
      const QeString name = filer->rdStringValue();
      if (!db) return 1;
      QeDbObjectId id;
      // An empty name stands for layer 0 and is not looked up.
      if (name.length() == 0) {
        id = safeId([&] { return db->layerZeroId(); });
      } else {
        // The exact name is tried before the trimmed one, so a layer whose name really has outer
        // spaces is still found. " Walls " reaches "Walls" only if no layer matches it as written.
        id = tableRecord(filer, db->layerTableId(), name);
        if (id.isNull()) id = tableRecord(filer, db->layerTableId(), trimmed(name));
      }
      if (!id.isNull()) {
        setLayerId(id, true);
      } else {
        // A layer that isn't found is not replaced here. The name and the entity's id go into a
        // queued resolver, and the layer field stays as it is for now.
        QeDbEntityDxfLoadResolverPtr resolver = qedbCreateMissingLayerResolver(name, entity->objectId());
        qedbQueueEntityResolver(filer, resolver.get());
      }
      return 1;
    }
    case 39:
      setThickness(filer->rdDouble());
      return 1;
    case 48:
      linetypeScale = filer->rdDouble();
      return 1;
    case 60:
      // Any nonzero value hides the entity here, while the DWG form looks at the lowest bit: 2
      // means invisible in DXF and visible there.
      setVisibility(filer->rdInt16() != 0 ? QeDb::kInvisible : QeDb::kVisible, false);
      return 1;
    case 62:
    case 420:
    case 430: {
      // The colour reads itself starting from its group code, so the code already taken has to be
      // handed back first.
      filer->pushBackItem();
      QeCmColor value;
      value.readDxfFields(filer);
      // For a method above kByColor, index 257 is turned into 256. colorForDxf does the same on
      // the way out.
      if (value.colorMethod() > QeCm::kByColor && value.colorIndex() == 257) value.setColorIndex(256);
      color = value.entityColor();
      setColorIdField(QeDbObjectId());
      // A named colour can't be turned into an id at this point, so its qualified name is queued
      // for a resolver. Until that runs, the entity has the plain colour and a null colour id.
      if (value.colorName().length() > 0) {
        QeDbEntityDxfLoadResolverPtr resolver = qedbCreateColorNameResolver(entity->objectId(), value.qualifiedName());
        qedbQueueEntityResolver(filer, resolver.get());
      }
      return 1;
    }
    case 67:
      setPaperSpaceFlag(entity, filer->rdInt16() != 0);
      return 1;
    // The announced size is only noted. The buffer grows with the 310 chunks that really arrive,
    // so a wrong size here does not change how much is collected.
    case 92:
      setAnnouncedGraphicsSize(filer->rdInt32());
      return 1;
    case 160:
      setAnnouncedGraphicsSize(static_cast<std::int32_t>(filer->rdInt64()));
      return 1;
    case 284:
      entityFlags = static_cast<std::uint8_t>((entityFlags & ~QeDbEntityFlags::kShadowMask) |
                                              (filer->rdUInt8() & QeDbEntityFlags::kShadowMask));
      return 1;
    case 310: {
      const QeBinaryData chunk = filer->rdBinaryChunk();
      // A null buffer or an empty chunk adds nothing, but the group still counts as taken.
      if (graphics && chunk.size() > 0) {
        const std::size_t at = graphics->size();
        graphics->resize(at + chunk.size());
        std::copy(chunk.data(), chunk.data() + chunk.size(), graphics->writableData() + at);
      }
      return 1;
    }
    case 347:
      setMaterialId(filer->rdObjectId(), true);
      return 1;
    case 348:
      setEntityVisualStyle(0, filer->rdObjectId());
      return 1;
    case 370:
      lineWeight = filer->rdInt16();
      return 1;
    case 380:
      // Two bits are kept, so a value of 5 becomes 1.
      plotStyleType = static_cast<std::uint8_t>(filer->rdInt16() & 3);
      return 1;
    case 390:
      setPlotStyleIdField(filer->rdObjectId());
      // The id brings its type with it, since writeCommonDxfFields writes 390 without a 380. If a
      // file has both, the later group decides the type.
      plotStyleType = QeDbPlotStyleType::kById;
      return 1;
    case 440:
      transparency = static_cast<std::uint32_t>(filer->rdInt32());
      return 1;
    case 480:
    case 481:
      // The strings are read and dropped. Returning 1 matters, as with 0 readCommonDxfFields would
      // take them for groups of the derived class.
      filer->rdStringValue();
      return 1;
    default:
      return 0;
  }
}

namespace {
// The groups readDxfEntityGroup takes.
constexpr int kEntityDxfGroups[] = {6,   8,   39,  48,  60,  62,  67,  92,  160, 284, 310,
                                    347, 348, 370, 380, 390, 420, 430, 440, 480, 481};

void readEntityGroupWithoutMarkers(QeDbObject* object, QeDbDxfFiler* filer, int code);

// A record without class markers: the entity's groups that open its class
// data (read, graphics included, unless `read` is false: the marked loop read
// them), and where they end; the filer is left where it was.
void noteEntityGroupsWithoutMarkers(QeDbEntity* entity, QeDbDxfFiler* filer, std::int64_t from, bool read) {
  // A negative position means that there is no place to go back to, so nothing is read or noted.
  if (from < 0) return;
  QeDbEntityImpl* impl = entity->entityImpl();
  std::int64_t end = -1;
  try {
    const std::int64_t back = filer->tell();
    filer->seek(from, kQeSeekFromStart);
    if (read) impl->setAnnouncedGraphicsSize(0);
    QeBinaryData buffer;
    while (!filer->atEOF()) {
      const int code = filer->nextItem();
      // Code 0 opens the next record, and a code missing from the table belongs to the derived
      // class. Either one is pushed back, so the position taken after the loop lies before it. The
      // table has to list the same codes as the switch in readDxfEntityGroup.
      if (code == 0 ||
          std::find(std::begin(kEntityDxfGroups), std::end(kEntityDxfGroups), code) == std::end(kEntityDxfGroups)) {
        filer->pushBackItem();
        break;
      }
      if (read) impl->readDxfEntityGroup(entity, filer, code, &buffer);
    }
    end = filer->tell();
    if (read && !buffer.isEmpty()) {
      std::uint8_t* data = impl->resizeGraphicsData(buffer.size());
      std::copy(buffer.data(), buffer.data() + buffer.size(), data);
    }
    // Puts the filer back where the caller had it. An error before this point leaves the function
    // without noting anything, so the -1 in end is never passed on.
    filer->seek(back, kQeSeekFromStart);
  } catch (const QeError&) {
    // A filer that cannot go back: the lists read the groups from the class data on.
    return;
  }
  // Hands over the end position together with the function that reads one such group, for use when
  // the class's own groups are read later.
  qedbNoteDxfCommonGroups(entity, end, readEntityGroupWithoutMarkers);
}

void readEntityGroupWithoutMarkers(QeDbObject* object, QeDbDxfFiler* filer, int code) {
  // The cast relies on this function being registered just above, where the object is known to be
  // an entity.
  qedbReadEntityDxfR12Group(static_cast<QeDbEntity*>(object), filer, code);
}
}  // namespace

int QeDbEntity::readDxfFields(QeDbDxfFiler* filer) {
  if (const int rc = readCommonDxfFields(filer)) return rc;
  return qedbRowFieldsReadDxf(qedbRowDescriptionsOf(classDescriptor()), this, filer);
}

int QeDbEntity::readCommonDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite(true, true);
  // Has to run before the base class and the group loop, or the default would overwrite the owner
  // they have set.
  startInModelSpace(this, filer);
  // Should the record have no class marker, its class's lists leave these to the entity.
  const int rc = QeDbObject::readDxfFields(filer);
  if (rc != 0) return rc;
  // Asked of every entity read: the marker is made once.
  static const QeStaticString kMarker(u"AcDbEntity");
  if (!filer->atSubclassData(kMarker)) {
    // A missing marker is not an error. If the record is being noted, the entity's groups are
    // picked up from the start of its class data; the result is 0 either way.
    if (qedbNotesDxfRecordOf(this, filer)) noteEntityGroupsWithoutMarkers(this, filer, qedbDxfRecordClassData(this), true);
    return 0;
  }
  QeDbEntityImpl* impl = entityImpl();
  // Clears the size left from an earlier read, so that a record without 92 or 160 announces
  // nothing.
  impl->setAnnouncedGraphicsSize(0);
  // Writers that give this marker alone follow it with the class's groups:
  // read again from here as release 12 has them, should no marker come.
  const bool noting = qedbNotesDxfRecordOf(this, filer);
  std::int64_t afterMarker = -1;
  if (noting) {
    try {
      afterMarker = filer->tell();
    } catch (const QeError&) {
      // A filer that cannot go back: the record is only said to lose its data.
    }
  }
  bool classGroups = false;
  QeBinaryData buffer;
  for (int code; filer->nextItemOfSubclass(code);) {
    if (!impl->readDxfEntityGroup(this, filer, code, &buffer)) {
      // Runs once, at the first group that is not the entity's, while the filer still stands at
      // that group.
      if (noting && !classGroups) qedbNoteDxfEntityClassGroup(this, filer);
      classGroups = true;
    }
  }
  // The graphics arrive in pieces and are stored when the loop has collected them all. With no 310
  // group the entity's present graphics are left alone.
  if (!buffer.isEmpty()) {
    std::uint8_t* data = impl->resizeGraphicsData(buffer.size());
    std::copy(buffer.data(), buffer.data() + buffer.size(), data);
  }
  // Groups of the class were found among the entity's and no class marker comes after them. The
  // last argument is false because the loop has already applied the entity's groups; this pass
  // just finds where they end.
  if (noting && classGroups && !qedbDxfMarkerFollows(filer)) {
    qedbNoteDxfRecordWithoutClassMarker(this, afterMarker);
    noteEntityGroupsWithoutMarkers(this, filer, qedbDxfRecordClassData(this), false);
  }
  return 0;
}

bool qedbReadEntityDxfR12Group(QeDbEntity* entity, QeDbDxfFiler* filer, int code) {
  // The buffer lives for this one call, so graphics bytes are consumed and dropped here. The
  // result tells the caller whether the group was the entity's.
  QeBinaryData scratch;
  return entity->entityImpl()->readDxfEntityGroup(entity, filer, code, &scratch) != 0;
}

int QeDbEntity::readDxfR12Fields(QeDbDxfFiler* filer) {
  // A described release-12 form reads the entity's groups among its own.
  if (const QeDbRowDescriptions& d = qedbRowDescriptionsOf(classDescriptor()); qedbRowHasR12Form(d)) {
    checkOpenForWrite();
    qedbRowFieldsReadR12(d, this, filer);
    return 0;
  }
  checkOpenForWrite(true, true);
  startInModelSpace(this, filer);
  QeBinaryData scratch;
  // The result is ignored on purpose of the loop: a group the entity does not know is simply
  // passed over, and graphics bytes are not kept.
  for (int code; filer->nextItemOfSubclass(code);)
    entityImpl()->readDxfEntityGroup(this, filer, code, &scratch);
  return 0;
}

// ---------------------------------------------------------------------------
// DXF writing

namespace {

// An empty result tells the callers to leave group 6 out. That is the case for ByLayer, for a null
// linetype and for an entity without a database. upperSpecial affects ByBlock and Continuous;
// other names come from the record unchanged.
QeString linetypeNameForDxf(const QeDbEntity* entity, int version, bool upperSpecial) {
  QeDbEntityImpl* impl = entity->entityImpl();
  QeDbDatabase* db = entity->database();
  const QeDbObjectId id = impl->linetypeIdField;
  if (id.isNull() || !db) return QeString();
  if (id == safeId([&] { return db->byLayerLinetypeId(); })) return QeString();
  if (id == safeId([&] { return db->byBlockLinetypeId(); }))
    return QeString(upperSpecial ? u"BYBLOCK" : u"ByBlock");
  if (id == safeId([&] { return db->continuousLinetypeId(); }))
    return QeString(upperSpecial ? u"CONTINUOUS" : u"Continuous");
  return recordName(id);
}

QeString layerNameForDxf(const QeDbEntity* entity) {
  const QeString name = recordName(entity->entityImpl()->layerId());
  // Group 8 is written for every entity, so a layer whose name can't be had is filed as "0" and
  // not as an empty name.
  return name.length() > 0 ? name : QeString(u"0");
}

QeCmColor colorForDxf(const QeDbEntity* entity) {
  // Works on a copy, so changing index 257 to 256 for the output leaves the entity itself
  // unchanged.
  QeCmColor value = entity->color();
  if (value.colorMethod() > QeCm::kByColor && value.colorIndex() == 257) value.setColorIndex(256);
  return value;
}

// True for a class that is neither built in nor derived from the proxy entity and that the
// database's class dictionary lists. Without a class or a database the answer is false.
bool writesGraphicsFor(const QeDbEntity* entity) {
  QeRxClass* cls = entity->saveAsClass();
  QeDbDatabase* db = entity->database();
  if (!cls || !db) return false;
  if (QeRxClass* proxy = classNamed(u"AcDbProxyEntity"))
    if (cls->inheritsFrom(proxy)) return false;
  if (QeDbDatabase::isBuiltInClass(cls)) return false;
  return db->classDictionaryLookup(cls->className()) != nullptr;
}

// The name of the layout whose space the owner is; false for an owner that
// is no layout's block.
bool ownerLayoutName(const QeDbObjectId& owner, QeString& name) {
  QeDbObjectPtr ownerObject;
  // Each step from owner to block record to layout can fail. The name is assigned after the last
  // one, so a false result leaves the caller's string untouched.
  if (owner.isNull() || owner.openObject(ownerObject) != 0 || !ownerObject) return false;
  const QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::cast(ownerObject.get());
  if (!record) return false;
  const QeDbObjectId layoutId = qedbblock::layoutId(record.get());
  QeDbObjectPtr layoutObject;
  if (layoutId.isNull() || layoutId.openObject(layoutObject) != 0 || !layoutObject) return false;
  const QeSmartPtr<QeDbLayout> layout = QeDbLayout::cast(layoutObject.get());
  if (!layout) return false;
  name = layout->layoutName();
  return true;
}

}  // namespace

void QeDbEntity::writeDxfFields(QeDbDxfFiler* filer) const {
  writeCommonDxfFields(filer);
  qedbRowFieldsWriteDxf(qedbRowDescriptionsOf(classDescriptor()), this, filer);
}

void QeDbEntity::writeCommonDxfFields(QeDbDxfFiler* filer) const {
  QeDbObject::writeDxfFields(filer);
  QeDbEntityImpl* impl = entityImpl();
  QeDbDatabase* db = database();
  const int version = filer->dwgVersion();
  const bool defaults = filer->includesDefaultValues();
  // This is the marker readCommonDxfFields looks for after the base class's groups, so it has to
  // follow them directly.
  filer->wrSubclassMarker(QeString(u"AcDbEntity"));
  const QeDbObjectId owner = impl->ownerIdOf();
  // A bag filer gets group 67 in either case, and the layout's name when there is one: an entity
  // on "Layout2" gives 67 = 1 and 410 = "Layout2". Here any layout other than model space counts
  // as paper. Other filers write 67 just for the database's paper space, and its absence means
  // model space.
  if (filer->filerType() == QeDbFilerType::kBag) {
    QeString layoutName;
    if (ownerLayoutName(owner, layoutName)) {
      filer->wrInt16(67, owner != modelSpaceOf(db) ? 1 : 0);
      filer->wrString(410, layoutName);
    } else {
      filer->wrInt16(67, 0);
    }
  } else if (!owner.isNull() && owner == paperSpaceOf(db)) {
    filer->wrInt16(67, 1);
  }
  filer->wrString(8, layerNameForDxf(this));
  const QeString linetype = linetypeNameForDxf(this, version, version <= kAC1014);
  if (linetype.length() > 0) filer->wrString(6, linetype);
  if (version > kAC1018) {
    const QeDbObjectId material = impl->materialId();
    // Both the id and the mode are looked at, as either may show that a material was chosen. One
    // that turns out to be the ByLayer material is still left out unless default values are
    // wanted.
    const bool set = !impl->materialIdField().isNull() || impl->materialMode() != QeDbMaterialMode::kByLayer;
    const QeDbObjectId byLayer = db ? safeId([&] { return db->byLayerMaterialId(); }) : QeDbObjectId();
    if (defaults || (set && material != byLayer)) filer->wrObjectId(347, material);
  }
  const QeCmColor value = colorForDxf(this);
  if (defaults || !value.isByLayer()) value.writeDxfFields(filer);
  // Uses the same top-byte test as the DWG form, so a transparency that would not be filed there
  // is not written here either.
  if (version > kAC1015 && (impl->transparency >> 24) != 0)
    filer->wrInt32(440, static_cast<std::int32_t>(impl->transparency));
  if (impl->isInvisible()) filer->wrInt16(60, 1);
  filer->wrDoubleOpt(48, impl->linetypeScale, 1.0);
  if (version >= kAC1500) {
    if (impl->lineWeight != -1) filer->wrInt16(370, impl->lineWeight);
    // One of the two groups is enough: 390 implies the type when read back, 380 carries the other
    // types, and ByLayer writes neither.
    if (impl->plotStyleType == QeDbPlotStyleType::kById)
      filer->wrObjectId(390, impl->plotStyleId());
    else if (impl->plotStyleType != QeDbPlotStyleType::kByLayer)
      filer->wrInt16(380, impl->plotStyleType);
    if (version > kAC1018) {
      const std::uint8_t shadows = impl->entityFlags & QeDbEntityFlags::kShadowMask;
      if (shadows != 0 || defaults) filer->wrUInt8(284, shadows);
    }
  }
  if (writesGraphicsFor(this)) {
    QeBinaryData data;
    // Only graphics kept with the entity go out: nothing here writes a
    // file, and the in-memory DXF filers take no binary chunks.
    if (qedbSaveEntityGraphics(this, data, version) && !data.isEmpty()) {
      // The size goes before the chunks, as a 64-bit group above kAC1021 and a 32-bit one up to
      // it.
      if (version > kAC1021)
        filer->wrInt64(160, static_cast<std::int64_t>(data.size()));
      else
        filer->wrInt32(92, static_cast<std::int32_t>(data.size()));
      for (std::size_t at = 0; at < data.size(); at += kChunk)
        filer->wrBinaryChunk(310, data.data() + at, std::min(kChunk, data.size() - at));
    }
  }
}

// Follows the owners upwards, so an object whose owner's owner is the paper space block also
// counts. Model space, an owner that can't be opened and a chain of more than 64 steps all give
// false.
bool qedbIsInPaperSpace(const QeDbEntity* entity) {
  QeDbDatabase* db = entity->database();
  const QeDbObjectId model = modelSpaceOf(db);
  const QeDbObjectId paper = paperSpaceOf(db);
  QeDbObjectId owner = entity->impl()->ownerIdOf();
  // Bounded walk: owner chains of a damaged drawing may loop.
  for (int depth = 0; depth < 64 && !owner.isNull(); ++depth) {
    if (owner == paper) return true;
    if (owner == model) return false;
    QeDbObjectPtr object;
    if (owner.openObject(object, QeDb::kForRead, true) != 0) return false;
    owner = object->ownerId();
  }
  return false;
}

void QeDbEntity::writeDxf(QeDbDxfFiler* filer) const {
  if (filer->dwgVersion() <= QeDbVersion::kAC1009) {
    // A release-12 reader knows only the first 37 built-in classes.
    QeRxClass* cls = classDescriptor();
    const QeDbClassInfo* info = cls ? qedbClassInfoByName(cls->className()) : nullptr;
    const int number = info ? info->dwgType : 0;
    // The number must lead back to this very class. Otherwise the method returns before anything
    // is written, and the entity is left out of the output altogether.
    if (number < 1 || number > 37 || qedbClassByDwgType(number) != cls) return;
  }
  QeDbObject::writeDxf(filer);
}

void QeDbEntity::writeDxfR12Fields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbEntityImpl* impl = entityImpl();
  const int version = filer->dwgVersion();
  if (version > kAC1004 && impl->stub()) {
    bool skip = false;
    // Up to kAC1006 a block end is written without its handle; at kAC1009 it has one. The
    // comparison is for the exact class, not for classes derived from it.
    if (version <= kAC1006) {
      const QeRxClass* blockEnd = classNamed(u"AcDbBlockEnd");
      skip = blockEnd && classDescriptor() == blockEnd;
    }
    if (!skip) filer->wrHandle(5, impl->stub()->handle());
  }
  if (qedbIsInPaperSpace(this)) filer->wrInt16(67, 1);
  filer->wrString(8, layerNameForDxf(this));
  // The special names are in capitals for every version written through this method, whereas
  // writeCommonDxfFields uses capitals only up to R14.
  const QeString linetype = linetypeNameForDxf(this, version, true);
  if (linetype.length() > 0) filer->wrString(6, linetype);
  // This form has just the palette index, so a raw colour is reduced to it. For ByLayer the group
  // is left out.
  if (impl->color.colorMethod() != QeCm::kByLayer) filer->wrInt16(62, static_cast<std::int16_t>(colorIndex()));
  // Uses the same test as readDxfR12Fields, so a class whose descriptions have no such form writes
  // the entity's groups alone.
  if (const QeDbRowDescriptions& d = qedbRowDescriptionsOf(classDescriptor()); qedbRowHasR12Form(d))
    qedbRowFieldsWriteR12(d, this, filer);
}
