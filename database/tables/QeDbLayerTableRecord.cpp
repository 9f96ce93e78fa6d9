/*
 * Implements the layer record: its state, its audit, its overrides for single viewports, and its
 * filing in DWG and DXF. QeDbLayerRecord is the public face, while the values live in
 * QeDbLayerTableRecordImpl. One description, layerFields(), drives both formats, with small
 * structs for fields that are packed or answered by a default. What an older release cannot hold
 * is saved as pairs of marker and value by saveRoundTripData() and taken back by
 * restoreRoundTripData(). Transparency and the answer about overrides are cached, so new extended
 * data and a fresh read must clear them.
 */
#include "database/tables/QeDbLayerTableRecord.h"

#include "database/core/QeDbLoadWarning.h"
#include "graphics/gi/QeGiTraits.h"

#include <cstdlib>
#include <functional>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbFieldRefKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/tables/QeDbRecordKinds.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbIdMapping.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbLineWeightIndex.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeResBuf.h"
#include "database/entities/QeDbAnnotativeRoundTrip.h"
#include "database/entities/QeDbEntityHelpers.h"
#include "database/render/QeDbMaterial.h"
#include "database/tables/QeDbLayerTable.h"
#include "database/tables/QeDbXrecordIteratorEx.h"
#include "kernel/QeFormat.h"

namespace {

// An id that the database looks up, null when the lookup cannot be made
// (a database without the table, or a broken one).
QeDbObjectId lookupOrNull(const std::function<QeDbObjectId()>& lookup) {
  // Only QeError becomes a null id; an exception of another type goes on to the caller.
  try {
    return lookup();
  } catch (const QeError&) {
    return QeDbObjectId();
  }
}

QeDbSymbolTablePtr openTable(const QeDbObjectId& id, int mode = QeDb::kForRead) {
  return qedbTablesOpenAs<QeDbSymbolTable>(id, mode);
}

const QeString kTransparencyApp(u"AcCmTransparency");
const QeString kDescriptionApp(u"AcAecLayerStandard");
const QeString kExemptApp(u"ACAD_EXEMPT_FROM_CAD_STANDARDS");
// Its top byte is 2, the form transparency() accepts. A stored value with another top byte is
// replaced by this one.
constexpr std::uint32_t kOpaque = 0x020000FF;

QeDbObjectId plotStyleDictionaryId(QeDbDatabase* db) {
  // Null stands both for a missing database and for a failed lookup, so callers have one case to
  // handle.
  return db ? lookupOrNull([&] { return db->plotStyleNameDictionaryId(); }) : QeDbObjectId();
}

void report(QeAuditInfo* audit, const QeDbObject* object, const QeString& value, const QeString& validation,
            const QeString& defaultText) {
  audit->printErrorForObject(object, value, validation, defaultText);
}

}  // namespace

std::int16_t qedbLayerIndexToLineweight(int index) { return qedbLineWeightFromIndex(index); }

int qedbLayerLineweightToIndex(std::int16_t lineWeight) {
  // 0xFF says that the table lacks the value; another result is the index itself.
  const std::uint8_t index = qedbLineWeightIndex(lineWeight);
  if (index != 0xFF) return index;
  // Not a lineweight of the table: the nearest one (a negative unknown
  // value is the default).
  if (lineWeight < 0) return 31;
  // Of two equally near lineweights the one with the lower index wins, since only a strictly
  // smaller distance replaces the best so far.
  int best = 0;
  for (int i = 1; i <= kQeDbStandardLineWeightCount; ++i)
    if (std::abs(qedbLineWeightFromIndex(i) - lineWeight) < std::abs(qedbLineWeightFromIndex(best) - lineWeight))
      best = i;
  return best;
}

// ---------------------------------------------------------------------------
// Override keys

namespace QeDbLayerOverride {
const QeString& xrecordKey(Kind kind) {
  // The kind indexes the array directly, so the keys must stand in the order of the Kind values,
  // and a new kind needs a key here and in entryKey(). The strings are static, so the returned
  // reference stays valid.
  static const QeString keys[kCount] = {
      QeString(u"ADSK_XREC_LAYER_COLOR_OVR"), QeString(u"ADSK_XREC_LAYER_LINETYPE_OVR"),
      QeString(u"ADSK_XREC_LAYER_LINEWT_OVR"), QeString(u"ADSK_XREC_LAYER_PLOTSTYLE_OVR"),
      QeString(u"ADSK_XREC_LAYER_ALPHA_OVR")};
  return keys[kind];
}
const QeString& entryKey(Kind kind) {
  // These mark the single entries inside an xrecord. findOverride() compares them with the 102
  // items, opening brace included.
  static const QeString keys[kCount] = {
      QeString(u"{ADSK_LYR_COLOR_OVERRIDE"), QeString(u"{ADSK_LYR_LINETYPE_OVERRIDE"),
      QeString(u"{ADSK_LYR_LINEWT_OVERRIDE"), QeString(u"{ADSK_LYR_PLOTSTYLE_OVERRIDE"),
      QeString(u"{ADSK_LYR_ALPHA_OVERRIDE")};
  return keys[kind];
}
}  // namespace QeDbLayerOverride

// ---------------------------------------------------------------------------
// Implementation

QeDbLayerTableRecordImpl::QeDbLayerTableRecordImpl() { color.setColorIndex(7); }

QeDbObjectId QeDbLayerTableRecordImpl::linetypeId() {
  // A null field is filled with the database's Continuous linetype at the first question and kept,
  // so asking changes the record. Code that must know whether a linetype was stored has to look at
  // linetypeIdField. Without a database, or after a failed lookup, the answer stays null and the
  // next call tries again.
  if (linetypeIdField.isNull() && database()) {
    QeDbDatabase* db = database();
    linetypeIdField = lookupOrNull([&] { return db->continuousLinetypeId(); });
  }
  return linetypeIdField;
}

void QeDbLayerTableRecordImpl::setLinetypeId(const QeDbObjectId& id, bool) {
  linetypeIdField = id;
  // A layer without a database takes over the one its linetype belongs to, and the default lookups
  // work from then on.
  if (!database() && !id.isNull()) setDatabase(id.database());
}

QeDbObjectId QeDbLayerTableRecordImpl::materialId() {
  // Filled on demand like the linetype, here with the drawing's global material.
  if (materialIdField.isNull() && database()) {
    QeDbDatabase* db = database();
    materialIdField = lookupOrNull([&] { return db->globalMaterialId(); });
  }
  return materialIdField;
}

std::int16_t QeDbLayerTableRecordImpl::colorIndex(bool signedForOff) const {
  const auto index = static_cast<std::int16_t>(color.colorIndex());
  // An off layer of colour 7 answers -7 when the sign is asked for. DXF files this form, and
  // colorIndexRead() takes it apart again.
  return (signedForOff && off) ? static_cast<std::int16_t>(-index) : index;
}

void QeDbLayerTableRecordImpl::setName(QeDbObject* record, const QeString& name) {
  const QeDbObjectId id = objectId();
  if (!id.isNull() && database()) {
    QeDbDatabase* db = database();
    // Layer zero keeps its name, and renaming it to something else raises. If the lookup fails,
    // its null id cannot equal the id tested here, and the rename goes ahead. The round-trip code
    // calls the base's setName() directly and passes this test by.
    if (id == lookupOrNull([&] { return db->layerZeroId(); }) && name != u"0") throw QeError(eQeInvalidInput);
  }
  QeDbSymbolTableRecordImpl::setName(record, name);
}

void QeDbLayerTableRecordImpl::appendToTableAndResolve(QeDbObject* record, QeDbIdPair& pair,
                                                       QeDbSymbolTable* table, QeDbIdMapping& idMap) {
  // The mapping belongs to the caller, so its former mode is put back on both ways out, also when
  // the base raises. Otherwise records cloned later would follow the mode chosen for this layer.
  const int former = idMap.duplicateRecordCloning();
  idMap.setDuplicateRecordCloning(qedbVisRetain(idMap.destDb()) ? QeDbDuplicateRecord::kKeep
                                                                 : QeDbDuplicateRecord::kReplace);
  try {
    QeDbSymbolTableRecordImpl::appendToTableAndResolve(record, pair, table, idMap);
  } catch (...) {
    idMap.setDuplicateRecordCloning(former);
    throw;
  }
  idMap.setDuplicateRecordCloning(former);
}

// Each failed test adds one to count and is reported whether or not fixing is on. The repair
// follows the report, so that the message can still show the bad value.
void QeDbLayerTableRecordImpl::audit(QeAuditInfo* auditInfo) {
  QeDbSymbolTableRecordImpl::audit(auditInfo);
  if (!auditInfo) return;
  // Opened even when erased, so that the messages can point at the object.
  QeDbObjectPtr self = qedbTablesOpen(objectId(), QeDb::kForRead, true);
  QeDbDatabase* db = database();
  const bool fixing = auditInfo->isFixing();
  int count = 0;
  const QeDbObject* reportee = self.get();

  // Colour by method.
  const std::uint8_t method = static_cast<std::uint8_t>(color.color() >> 24);
  const int index = color.colorIndex();
  // A true colour has no index to test, so nothing happens here. Without this branch it would land
  // in the last one and be reset to 7.
  if (method == QeCm::kByColor) {
  } else if (method == QeCm::kByACI) {
    // The limits themselves pass: 1 and 255 are accepted, 0 and 256 are reported.
    if (index < 1 || index > 255) {
      ++count;
      report(auditInfo, reportee, qedbFormatMessage(db, 521, index), qedbFormatMessage(db, 524),
             qedbFormatMessage(db, 506, 7));
      if (fixing) color.setColorIndex(7);
    }
  } else if (method == QeCm::kForeground) {
    // The foreground method goes with index 7 alone; another index contradicts it.
    if (index != 7) {
      ++count;
      report(auditInfo, reportee, qedbFormatMessage(db, 521, index), QeString(u"kACIforeground"),
             qedbFormatMessage(db, 506, 7));
      if (fixing) color.setColorIndex(7);
    }
  } else {
    ++count;
    report(auditInfo, reportee, qedbFormatMessage(db, 522, static_cast<int>(method)), qedbFormatMessage(db, 525),
           qedbFormatMessage(db, 520));
    if (fixing) color.setColorIndex(7);
  }

  // Linetype: a live linetype record other than ByLayer and ByBlock.
  if (db) {
    // The getter fills a null field with Continuous first, so a layer without a linetype passes
    // here unless that lookup fails.
    const QeDbObjectId lt = linetypeId();
    bool valid = false;
    // An id that cannot be opened is a finding like the others, so the exception must not end the
    // audit.
    try {
      QeDbObjectPtr object = qedbTablesOpen(lt);
      valid = object && QeDbLinetypeTableRecord::cast(object.get()) != nullptr;
    } catch (const QeError&) {
      valid = false;
    }
    // ByLayer and ByBlock send an entity to its layer or block for the linetype. On a layer they
    // would lead nowhere, so they fail although they are proper records.
    if (valid && (lt == lookupOrNull([&] { return db->byLayerLinetypeId(); }) ||
                  lt == lookupOrNull([&] { return db->byBlockLinetypeId(); })))
      valid = false;
    if (!valid) {
      ++count;
      const QeString continuous(u"Continuous");
      report(auditInfo, reportee, qedbFormatMessage(db, 532, auditIdText(lt).c_str()), qedbFormatMessage(db, 497),
             qedbFormatMessage(db, 508, continuous.c_str()));
      if (fixing) setLinetypeId(lookupOrNull([&] { return db->continuousLinetypeId(); }), true);
    }
  }

  // Plot style: an entry of the plot style name dictionary.
  if (!plotStyleNameId.isNull()) {
    // Stays false when the dictionary cannot be opened, so a stored plot style is then reported as
    // well.
    bool valid = false;
    QeDbObjectPtr dictObject = qedbTablesOpen(plotStyleDictionaryId(db));
    if (dictObject) {
      QeDbDictionaryWithDefaultPtr dict;
      dict = dictObject;  // checked: another class raises
      // Being a live object is not enough: the id must also be listed in the dictionary.
      valid = qedbTablesOpen(plotStyleNameId) && dict->has(plotStyleNameId);
    }
    if (!valid) {
      ++count;
      report(auditInfo, reportee, qedbFormatMessage(db, 534, auditIdText(plotStyleNameId).c_str()),
             qedbFormatMessage(db, 497), qedbFormatMessage(db, 513));
      // Null is a valid state here: plotStyleNameId() answers it with the dictionary's default.
      if (fixing) plotStyleNameId = QeDbObjectId();
    }
  }

  // Material: a material of the drawing's material dictionary (an erased
  // one passes).
  const auto isDrawingsMaterial = [&](const QeDbObjectId& id) {
    QeDbObjectPtr object = qedbTablesOpen(id, QeDb::kForRead, true);
    if (!object || !QeDbMaterial::cast(object.get())) return false;
    // This test has to come before the dictionary is asked, which would otherwise decide about
    // erased materials too.
    if (object->isErased()) return true;
    QeDbObjectPtr dictionary = db ? qedbTablesOpen(db->materialDictionaryId(false)) : QeDbObjectPtr();
    const auto* materials = dynamic_cast<const QeDbDictionary*>(dictionary.get());
    return materials && materials->has(id);
  };
  // The field is tested and not materialId(), so a layer without a material is no error and is not
  // given one by the audit.
  if (!materialIdField.isNull() && !isDrawingsMaterial(materialIdField)) {
    ++count;
    const QeDbObjectId global = db ? lookupOrNull([&] { return db->globalMaterialId(); }) : QeDbObjectId();
    report(auditInfo, reportee, qedbFormatMessage(db, 550, auditIdText(materialIdField).c_str()),
           qedbFormatMessage(db, 497), qedbFormatMessage(db, global.isErasedOrNull() ? 513 : 552));
    if (fixing) materialIdField = global;
  }

  // The finds are passed on as one sum. A bad colour and a bad plot style add 2 to the errors
  // found, and 2 to the errors fixed when fixing is on.
  if (count) {
    auditInfo->addErrorsFound(count);
    if (fixing) auditInfo->addErrorsFixed(count);
  }
}

// ---------------------------------------------------------------------------
// Round trip

namespace {

QeResBufPtr appendItem(QeResBufPtr& head, QeResBufPtr& tail, QeResBufPtr item) {
  // head and tail start as null. The first item becomes both; later ones are linked behind the
  // tail, which moves along, so the chain is not walked again for each item.
  if (!head)
    head = item;
  else
    tail->setNext(item.get());
  tail = item;
  return item;
}

// Unlinks the marker and the item after it.
void unlinkPair(QeResBufPtr& head, const QeResBufPtr& previous, const QeResBufPtr& marker) {
  // In the chain A, marker, value, B this links A to B, and B becomes the head when the marker
  // came first. A marker with nothing behind it goes alone. The smart pointer keeps B alive while
  // the links change.
  QeResBufPtr after = marker->next() ? marker->next()->next() : QeResBufPtr();
  if (previous)
    previous->setNext(after.get());
  else
    head = after;
}

// The chain cut just before the marker (dropped whole when it is first).
void cutBefore(QeResBufPtr& head, const QeResBufPtr& previous) {
  if (previous)
    previous->setNext(nullptr);
  else
    head = nullptr;
}

// The marker item with an exactly equal text.
bool findExact(const QeResBufPtr& head, const QeString& key, QeResBufPtr& item, QeResBufPtr& previous) {
  previous = nullptr;
  // previous trails one step behind, so on a hit it is the item before the marker, or null when
  // the marker is the head. On a miss, item keeps its old value and previous is null.
  for (QeResBufPtr rb = head; rb; previous = rb, rb = rb->next()) {
    if (rb->restype() == 102 && rb->getString() == key) {
      item = rb;
      return true;
    }
  }
  previous = nullptr;
  return false;
}

}  // namespace

// Prepares the layer for saving in an older release: a starred name is replaced first, then the
// properties the release lacks are added to the round-trip data, and the base does its own part
// after that.
void QeDbLayerTableRecordImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  QeDbLayerRecord* layer = qedbLayer(object);
  if (layer && version <= QeDbVersion::kAC1018 && getName().length() > 0 && getName()[0] == u'*') {
    // Such names did not exist in those versions.
    QeString base = getName().mid(1);
    // A name made of the star alone leaves nothing to save the layer under, so it is erased and
    // the rest is skipped.
    if (base.isEmpty()) {
      object->setErased(true);
      return;
    }
    QeDbObjectPtr owner = qedbTablesOpen(ownerIdOf(), QeDb::kForRead, true);
    QeSmartPtr<QeDbLayerTable> table;
    table = owner;  // checked
    // restoreRoundTripData() recognises this name and takes the description, the frozen state and
    // the lock back.
    if (base == u"ADSK_SYSTEM_LIGHTS") {
      layer->setDescription(QeString(u"Special layer for Autodesk lights, do not use"));
      layer->setFrozen(true);
      layer->setLocked(true);
    }
    // If "Walls" is taken, "Walls1", "Walls2" and so on are tried until the table knows no such
    // name. Without a table the bare name is used as it is.
    QeString candidate = base;
    for (int n = 1; table && !qedbTableGetIdAt(table.get(), candidate).isNull(); ++n)
      candidate = QeString(std::u16string_view(QeFormatWide(u"%ls%d", base.c_str(), n)));
    object->checkOpenForWrite(true, true);
    QeDbSymbolTableRecordImpl::setName(object, candidate);
  }

  QeDbDatabase* db = database();
  if (saveArg == 0 && qedbSaveRoundTrip(db) && layer) {
    // Items go in pairs, a 102 item with the key and its value straight after it.
    // restoreRoundTripKeys() relies on that neighbourhood.
    QeResBufPtr head, tail;
    auto marker = [&](const char16_t* key) { appendItem(head, tail, QeResBuf::newString(102, QeString(key))); };
    if (version <= QeDbVersion::kAC1014) {
      if (lineWeight != -3) {
        marker(u"LINEWEIGHT");
        QeResBufPtr rb = QeResBuf::newWithRestype(280);
        // The index is filed because the item holds eight signed bits: a lineweight of 211 would
        // not fit, its index does.
        rb->setInt8(static_cast<std::int8_t>(qedbLayerLineweightToIndex(lineWeight)));
        appendItem(head, tail, rb);
      }
      const QeString styleName = layer->plotStyleName();
      // The layer answers its style by name, so in a drawing that plots by colour this is the name
      // that goes with its colour.
      if (QeCompareNoCase(styleName.c_str(), u"Normal") != 0) {
        marker(u"PLOTSTYLENAMESTR");
        appendItem(head, tail, QeResBuf::newString(1, styleName));
      }
      // The getter also says no for Defpoints, so that layer gets this entry whatever its own flag
      // holds.
      if (!layer->isPlottable()) {
        marker(u"PLOTBIT");
        QeResBufPtr rb = QeResBuf::newWithRestype(280);
        rb->setInt8(0);
        appendItem(head, tail, rb);
      }
    }
    // The colour goes out up to three times: as the nearest index, as the packed value and, if it
    // has one, by name. Reading applies them in that order, so the exact colour replaces the
    // nearest index.
    if (version <= QeDbVersion::kAC1015 && color.isByRgb()) {
      marker(u"COLORACI");
      appendItem(head, tail,
                 QeResBuf::newInt16(70, static_cast<std::int16_t>(
                                            qeCmNearestColorIndex(color.red(), color.green(), color.blue()))));
      marker(u"COLORTRUE");
      appendItem(head, tail, QeResBuf::newInt32(90, static_cast<std::int32_t>(color.color())));
      if (!color.colorName().isEmpty()) {
        marker(u"COLORNAME");
        // A colour from a book is filed as "book$name", which the reading side splits again; one
        // without a book goes out as its bare name.
        appendItem(head, tail,
                   QeResBuf::newString(1, color.bookName().isEmpty() ? color.colorName() : color.qualifiedName()));
      }
    }
    // The field is read and not materialId(), which would fill in the global material and file it
    // as if it had been chosen.
    if (version <= QeDbVersion::kAC1018 && !materialIdField.isNull()) {
      marker(u"MATERIAL");
      QeResBufPtr rb = QeResBuf::newWithRestype(340);
      rb->setObjectId(materialIdField);
      appendItem(head, tail, rb);
    }
    if (head) {
      // Appended, so that round-trip data already on the object are kept.
      qedbAppendRoundTrip(object, head.get());
    }
  }

  QeDbSymbolTableRecordImpl::saveRoundTripData(object, saveArg, version);

  // A chain that holds nothing but the application's name takes that application's extended data
  // off the object.
  if (saveArg != 0 && version <= QeDbVersion::kAC1014 && object->xdataFor(kExemptApp))
    object->setExtendedData(QeResBuf::newString(1001, kExemptApp).get());
}

// The counterpart of saveRoundTripData(): names and settings of the special layers come first,
// then the stored keys. It also runs for layers that carry no such keys.
void QeDbLayerTableRecordImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbSymbolTableRecordImpl::restoreRoundTripData(object, loadArg, version);
  QeDbLayerRecord* layer = qedbLayer(object);
  if (!layer) return;

  const QeString name = getName();
  // If the table already has a layer of the new name, the duplicate error is swallowed and this
  // layer stays under its present name. Other errors go on to the caller.
  auto renameKeeping = [&](const char16_t* newName) {
    try {
      object->checkOpenForWrite(true, true);
      QeDbSymbolTableRecordImpl::setName(object, QeString(newName));
    } catch (const QeError_DuplicateRecordName&) {
    }
  };
  // Undoes what saving did to the lights layer. The constraints layer gets the same treatment,
  // though saving sets no description or lock on it.
  if (name == u"ADSK_SYSTEM_LIGHTS" || name == u"ADSK_CONSTRAINTS") {
    layer->setDescription(QeString());
    layer->setLocked(false);
    layer->setFrozen(false);
    renameKeeping(name == u"ADSK_SYSTEM_LIGHTS" ? u"*ADSK_SYSTEM_LIGHTS" : u"*ADSK_CONSTRAINTS");
  } else if (name == u"*LayerNameForDynamicConstraint") {
    renameKeeping(u"*ADSK_CONSTRAINTS");
  }
  // Called after the renames, so the keys are read whatever the layer was called in the file.
  restoreRoundTripKeys(object, layer);

  // A layer made for one annotation scale when the drawing was saved for an
  // older release goes once its entities are annotative again; a load drops
  // it when every object has been restored, and a layer read again from its
  // file stays as it was.
  QeDbDatabase* db = object->database();
  const QeDbStub* stub = object->objectId().stub();
  if (db && !db->isBeingLoaded() && !(stub && stub->hasFlag(QeDbStubFlags::kBeingLoaded)))
    qedbannot::dropScaleLayers(db, {object->objectId()});
}

void QeDbLayerTableRecordImpl::restoreRoundTripKeys(QeDbObject* object, QeDbLayerRecord* layer) {
  QeResBufPtr head = qedbReadRoundTrip(object);
  if (!head) return;

  QeResBufPtr item, previous;
  // The three strict keys: a malformed one cuts the chain before its marker.
  struct Strict {
    const char16_t* key;
    int code;
  };
  // Searched in this order on a chain that shrinks as it goes. A malformed LINEWEIGHT cuts off
  // what stands behind it, so the later keys are then found only if they stood before it.
  const Strict strict[] = {{u"LINEWEIGHT", 280}, {u"PLOTSTYLENAMESTR", 1}, {u"PLOTBIT", 280}};
  for (const Strict& s : strict) {
    if (!findExact(head, QeString(s.key), item, previous)) continue;
    try {
      QeResBufPtr value = item->next();
      // Raised to reach the handler below, which cuts the chain and lets the loop go on with the
      // next key.
      if (!value || value->restype() != s.code) throw QeError_InvalidResBuf();
      if (s.code == 1) {
        // The returned code is not looked at. In a drawing that plots by colour the call is
        // refused, and the layer keeps the plot style it had.
        layer->setPlotStyleName(value->getString());
      } else if (QeString(s.key) == u"LINEWEIGHT") {
        // The cast to an unsigned byte keeps an index above 127 from arriving as a negative
        // number.
        lineWeight = qedbLayerIndexToLineweight(static_cast<std::uint8_t>(value->getInt8()));
      } else {
        plottable = value->getInt8() != 0;
      }
      // A key that has been taken over leaves the chain, so it is not written back below.
      unlinkPair(head, previous, item);
    } catch (const QeError_InvalidResBuf&) {
      cutBefore(head, previous);
    }
  }
  // The colour and material keys, found without regard to case.
  const char16_t* loose[] = {u"COLORACI", u"COLORTRUE", u"COLORNAME", u"MATERIAL"};
  for (int k = 0; k < 4; ++k) {
    // The chain can have run empty through earlier cuts and unlinking, so head is tested in each
    // round.
    if (!head || !QeResBuf::findStringItem(head.get(), 102, QeString(loose[k]), item, previous)) continue;
    QeResBufPtr value = item->next();
    // Unlike with the strict keys, this error leaves the method, and the chain is not written
    // back.
    if (!value) throw QeError_InvalidResBuf();
    switch (k) {
      case 0:
        // Only a first value: if COLORTRUE is there too, the next round replaces it with the exact
        // colour.
        color.setColorIndex(static_cast<std::uint16_t>(value->getInt16()));
        break;
      case 1:
        color.setColor(static_cast<std::uint32_t>(value->getInt32()));
        break;
      case 2:
        // Files hold "book$name" for a colour of a colour book; taken as a
        // bare name, the book was written twice on output.
        if (!color.setNamesFromQualifiedName(value->getString())) color.setNames(value->getString(), QeString());
        break;
      default:
        materialIdField = value->getObjectId(database());
        break;
    }
    unlinkPair(head, previous, item);
  }
  // What is left holds the keys not handled here, and it is written back so that they survive. The
  // extension dictionary is then released if nothing remains in it.
  qedbWriteRoundTrip(object, head.get());
  object->releaseEmptyExtensionDictionary();
}

// ---------------------------------------------------------------------------
// Public layer

QeDbLayerRecord* qedbLayer(const QeRxObject* object) {
  auto* layer = dynamic_cast<const QeDbLayerRecord*>(object);
  // Null answers a null pointer, another class and a layer with a foreign implementation alike.
  // The result is writable even from a const pointer, so the caller has to see to the open mode
  // itself.
  return layer && layer->layerImpl() ? const_cast<QeDbLayerRecord*>(layer) : nullptr;
}

QeDbLayerTableRecordImpl* QeDbLayerRecord::layerImpl() const {
  return dynamic_cast<QeDbLayerTableRecordImpl*>(impl());
}

namespace {
QeDbLayerTableRecordImpl* mustLayerImpl(const QeDbLayerRecord* layer) {
  // For callers that cannot go on without the implementation; layerImpl() itself answers null.
  QeDbLayerTableRecordImpl* impl = layer->layerImpl();
  if (!impl) throw QeError(eQeNotThatKindOfClass);
  return impl;
}

void setFlag(QeDbLayerTableRecordImpl* impl, std::uint8_t bit, bool on) {
  // The record stores its flags as one byte, so the other bits are read and kept. From 0x01,
  // switching bit 0x04 on gives 0x05, and switching it off again gives 0x01.
  impl->setRecordFlags(on ? static_cast<std::uint8_t>(impl->recordFlags() | bit)
                          : static_cast<std::uint8_t>(impl->recordFlags() & ~bit));
}

// Override lookup: the value item of the viewport's entry, or null. The
// entry key compares ordinally; items between entries are passed over.
QeResBufPtr findOverride(const QeDbLayerRecord* layer, const QeDbObjectId& viewport, QeDbLayerOverride::Kind kind) {
  // An erased viewport has no overrides, even if its entry is still stored.
  if (viewport.isErasedOrNull()) return nullptr;
  QeResBufPtr data = qedbExtensionXrecordData(layer, QeDbLayerOverride::xrecordKey(kind));
  const QeString& key = QeDbLayerOverride::entryKey(kind);
  QeDbXrecordIteratorEx it(data.get());
  while (!it.done()) {
    if (it.curRestype() == 102 && it.currentResBuf()->getString() == key) {
      // An entry is a 102 key, a 335 viewport handle and the value. If the handle is another
      // viewport's, the iterator already stands past the key, so the loop can continue without a
      // further step and looks for the next key from there.
      if (it.next() && it.curRestype() == 335 && it.currentResBuf()->getHandle() == viewport.handle()) {
        // The entry is the right one but the data end before its value, which counts as no
        // override.
        if (!it.next()) return nullptr;
        // Handed out as a counted pointer, so the item outlives the iterator and the local chain.
        return QeResBufPtr(const_cast<QeResBuf*>(it.currentResBuf()));
      }
      continue;
    }
    it.next();
  }
  return nullptr;
}

std::int32_t integerOf(const QeResBuf* rb) { return QeDbXrecordIteratorEx(rb).getInt32(); }
}  // namespace

bool QeDbLayerRecord::isFrozen() const {
  checkOpenForRead();
  return (mustLayerImpl(this)->recordFlags() & QeDbLayerFlags::kFrozen) != 0;
}

void QeDbLayerRecord::setFrozen(bool frozen) {
  checkOpenForWrite(true, true);
  setFlag(mustLayerImpl(this), QeDbLayerFlags::kFrozen, frozen);
}

bool QeDbLayerRecord::isFrozenInNewViewports() const {
  checkOpenForRead();
  return (mustLayerImpl(this)->recordFlags() & QeDbLayerFlags::kFrozenInNewViewports) != 0;
}

bool QeDbLayerRecord::isLocked() const {
  checkOpenForRead();
  return (mustLayerImpl(this)->recordFlags() & QeDbLayerFlags::kLocked) != 0;
}

void QeDbLayerRecord::setLocked(bool locked) {
  checkOpenForWrite(true, true);
  setFlag(mustLayerImpl(this), QeDbLayerFlags::kLocked, locked);
}

bool QeDbLayerRecord::isOff() const {
  checkOpenForRead();
  return mustLayerImpl(this)->off;
}

void QeDbLayerRecord::setOff(bool off) {
  checkOpenForWrite(true, true);
  mustLayerImpl(this)->off = off;
}

bool QeDbLayerRecord::isPlottable() const {
  checkOpenForRead();
  QeDbLayerTableRecordImpl* impl = mustLayerImpl(this);
  // Defpoints does not plot, whatever the stored flag says and however the name is capitalised.
  // setPlottable(true) changes the flag but not this answer. The DWG state and the DXF group are
  // written from this getter.
  if (QeCompareNoCase(impl->getName().c_str(), u"Defpoints") == 0) return false;
  return impl->plottable;
}

void QeDbLayerRecord::setPlottable(bool plottable) {
  checkOpenForWrite(true, true);
  mustLayerImpl(this)->plottable = plottable;
}

bool QeDbLayerRecord::isInUse() const {
  checkOpenForRead();
  return mustLayerImpl(this)->inUse;
}

bool QeDbLayerRecord::isHidden() const {
  const QeString name = getName();
  // The same star is cut off by saveRoundTripData() for releases that do not know such names.
  return !name.isEmpty() && name[0] == u'*';
}

QeCmColor QeDbLayerRecord::color() const {
  checkOpenForRead();
  return mustLayerImpl(this)->color;
}

void QeDbLayerRecord::setColor(const QeCmColor& color) {
  checkOpenForWrite(true, true);
  mustLayerImpl(this)->color = color;
}

std::int16_t QeDbLayerRecord::colorIndex(bool signedForOff) const {
  return mustLayerImpl(this)->colorIndex(signedForOff);
}

QeDbObjectId QeDbLayerRecord::linetypeId() const {
  checkOpenForRead();
  return mustLayerImpl(this)->linetypeId();
}

void QeDbLayerRecord::setLinetypeId(const QeDbObjectId& id) {
  checkOpenForWrite(true, true);
  mustLayerImpl(this)->setLinetypeId(id, true);
}

std::int16_t QeDbLayerRecord::lineWeight() const {
  checkOpenForRead();
  return mustLayerImpl(this)->lineWeight;
}

void QeDbLayerRecord::setLineWeight(std::int16_t lineWeight) {
  checkOpenForWrite(true, true);
  mustLayerImpl(this)->lineWeight = lineWeight;
}

QeDbObjectId QeDbLayerRecord::plotStyleNameId() const {
  checkOpenForRead();
  QeDbLayerTableRecordImpl* impl = mustLayerImpl(this);
  // A stored id is answered without a check that it is alive. Without a database there is no
  // default to look for, and null goes back.
  if (!impl->plotStyleNameId.isNull() || !database()) return impl->plotStyleNameId;
  QeDbObjectPtr object = qedbTablesOpen(plotStyleDictionaryId(database()));
  // A dictionary that cannot be opened gives null, and nothing is stored, so the next call tries
  // again.
  if (!object) return QeDbObjectId();
  QeDbDictionaryWithDefaultPtr dict;
  dict = object;  // checked
  const QeDbObjectId id = dict->defaultId();
  // The default is kept in the layer only if it belongs to the same database. Otherwise it is
  // answered but not stored, as the layer would then hold a reference into another drawing.
  if (id.database() == database()) impl->plotStyleNameId = id;
  return id;
}

void QeDbLayerRecord::setPlotStyleNameId(const QeDbObjectId& id) {
  checkOpenForWrite(true, true);
  mustLayerImpl(this)->plotStyleNameId = id;
}

QeString QeDbLayerRecord::plotStyleName() const {
  checkOpenForRead();
  QeDbLayerTableRecordImpl* impl = mustLayerImpl(this);
  // When the drawing plots by colour, the stored id plays no part. The index is asked for without
  // the sign, so an off layer gets the same name as one that is on.
  if (qedbPlotStylesByColor(database())) return qedbColorPlotStyleName(impl->colorIndex(false));
  return qedbPlotStyleNameOf(database(), impl->plotStyleNameId);
}

// Refusals come back as codes and not as exceptions. The field is set after the entry has been
// found or made, so a failure leaves the old plot style in place.
int QeDbLayerRecord::setPlotStyleName(const QeString& name) {
  checkOpenForWrite(true, true);
  QeDbDatabase* db = database();
  if (!db) return eQeNoDatabase;
  if (qedbPlotStylesByColor(db)) return eQePlotStyleInColorDependentMode;
  QeDbObjectId id;
  try {
    // A name the dictionary lacks gets an entry of its own.
    id = qedbPlotStyleNameEntry(db, name, true);
  } catch (const QeError& error) {
    return error.code();
  }
  mustLayerImpl(this)->plotStyleNameId = id;
  return 0;
}

QeDbObjectId QeDbLayerRecord::materialId() const {
  checkOpenForRead();
  return mustLayerImpl(this)->materialId();
}

void QeDbLayerRecord::setMaterialId(const QeDbObjectId& id) {
  checkOpenForWrite(true, true);
  mustLayerImpl(this)->materialIdField = id;
}

std::uint32_t QeDbLayerRecord::transparency() const {
  checkOpenForRead();
  QeDbLayerTableRecordImpl* impl = mustLayerImpl(this);
  // Worked out once and kept until clearCaches(). Code that changes the extended data has to go
  // through setExtendedData(), or the old answer stays.
  if (impl->transparencyCache) return *impl->transparencyCache;
  std::uint32_t value = kOpaque;
  if (QeResBufPtr chain = xdataFor(kTransparencyApp)) {
    // The chain opens with the application's name, so the search starts behind it. The first 1071
    // item counts and later ones are not looked at.
    for (QeResBufPtr rb = chain->next(); rb; rb = rb->next()) {
      if (rb->restype() == 1071) {
        value = static_cast<std::uint32_t>(rb->getInt32());
        break;
      }
    }
    // 0x0200007F has 2 on top and is kept; 0 has not, and the layer counts as opaque.
    if ((value >> 24) != 2) value = kOpaque;
  }
  impl->transparencyCache = value;
  return value;
}

QeString QeDbLayerRecord::description() const {
  checkOpenForRead();
  QeResBufPtr chain = xdataFor(kDescriptionApp);
  int seen = 0;
  // The text is the second string of the chain. A chain with one string, or none, gives an empty
  // description.
  for (QeResBufPtr rb = chain; rb; rb = rb->next())
    if (rb->restype() == 1000 && ++seen == 2) return rb->getString();
  return QeString();
}

void QeDbLayerRecord::setDescription(const QeString& text) {
  checkOpenForWrite(true, true);
  QeResBufPtr chain = xdataFor(kDescriptionApp);
  if (!chain) {
    // The application has to be registered in the database before its data are attached, so a
    // first description needs a database. Where a chain exists already, no registration is made.
    if (!database()) throw QeError(eQeNoDatabase);
    database()->addRegAppName(kDescriptionApp);
    chain = QeResBuf::newString(1001, kDescriptionApp);
  }
  QeResBufPtr first, second;
  // Looks for the first two strings; items of other types between them are passed over and kept.
  for (QeResBufPtr rb = chain; rb; rb = rb->next()) {
    if (rb->restype() != 1000) continue;
    if (!first) {
      first = rb;
    } else {
      second = rb;
      break;
    }
  }
  // description() counts strings, so an empty one is put in to make the text the second. A chain
  // with just the application's name becomes name, empty string, text.
  if (!first) QeResBuf::last(chain.get())->setNext(QeResBuf::newString(1000, QeString()).get());
  if (!second) {
    second = QeResBuf::newString(1000, QeString());
    QeResBuf::last(chain.get())->setNext(second.get());
  }
  second->setString(text);
  // The changed chain is stored through the setter, which also clears the cached answers.
  setExtendedData(chain.get());
}

bool QeDbLayerRecord::hasViewportOverrides() const {
  checkOpenForRead();
  const QeDbObjectId dictionaryId = extensionDictionaryId();
  QeDbObjectPtr opened;
  // No live extension dictionary means no overrides, as the xrecords that hold them are kept in
  // it.
  if (dictionaryId.isErasedOrNull() || dictionaryId.openObject(opened, QeDb::kForRead) != 0) return false;
  QeDbDictionaryPtr dictionary = QeDbDictionary::cast(opened.get());
  if (!dictionary) return false;
  // Any live entry under a key counts, whatever it holds.
  for (int k = 0; k < QeDbLayerOverride::kCount; ++k)
    if (!dictionary->getIdAt(QeDbLayerOverride::xrecordKey(static_cast<QeDbLayerOverride::Kind>(k))).isErasedOrNull())
      return true;
  return false;
}

// The getters for a viewport follow one pattern: the override if the viewport has one, else the
// layer's own value. The flag behind the pointer tells which it was, and the pointer may be null.
QeCmColor QeDbLayerRecord::colorForViewport(const QeDbObjectId& viewport, bool* overridden) const {
  checkOpenForRead();
  QeResBufPtr value = findOverride(this, viewport, QeDbLayerOverride::kColor);
  if (overridden) *overridden = value != nullptr;
  if (!value) return color();
  QeCmColor result;
  // The override is one packed integer, so the colour method in its top byte is taken over
  // together with the value.
  result.setColor(static_cast<std::uint32_t>(integerOf(value.get())));
  return result;
}

QeDbObjectId QeDbLayerRecord::linetypeForViewport(const QeDbObjectId& viewport, bool* overridden) const {
  checkOpenForRead();
  QeResBufPtr value = findOverride(this, viewport, QeDbLayerOverride::kLinetype);
  if (overridden) *overridden = value != nullptr;
  // The stored reference is resolved in the layer's own database. Without an override,
  // linetypeId() answers and may fill in Continuous.
  return value ? value->getObjectId(database()) : linetypeId();
}

std::int32_t QeDbLayerRecord::lineWeightForViewport(const QeDbObjectId& viewport, bool* overridden) const {
  checkOpenForRead();
  QeResBufPtr value = findOverride(this, viewport, QeDbLayerOverride::kLineWeight);
  if (overridden) *overridden = value != nullptr;
  return value ? integerOf(value.get()) : lineWeight();
}

QeDbObjectId QeDbLayerRecord::plotStyleForViewport(const QeDbObjectId& viewport, bool* overridden) const {
  checkOpenForRead();
  QeResBufPtr value = findOverride(this, viewport, QeDbLayerOverride::kPlotStyle);
  if (overridden) *overridden = value != nullptr;
  return value ? value->getObjectId(database()) : plotStyleNameId();
}

std::uint32_t QeDbLayerRecord::transparencyForViewport(const QeDbObjectId& viewport, bool* overridden) const {
  checkOpenForRead();
  QeResBufPtr value = findOverride(this, viewport, QeDbLayerOverride::kTransparency);
  if (overridden) *overridden = value != nullptr;
  return value ? static_cast<std::uint32_t>(integerOf(value.get())) : transparency();
}

std::uint32_t QeDbLayerRecord::traitsFlags() const {
  // The bits are independent and add up. A frozen, plottable layer "0" gives 0x8000 + 0x10000 +
  // 0x40000 = 0x58000.
  std::uint32_t flags = 0;
  if (QeCompareNoCase(getName().c_str(), u"0") == 0) flags |= 0x8000;
  if (isFrozen()) flags |= 0x10000;
  if (isOff()) flags |= 0x20000;
  if (isPlottable()) flags |= 0x40000;
  return flags;
}

std::uint32_t QeDbLayerRecord::setAttributes(QeGiSubEntityTraits* traits) const {
  checkOpenForRead();
  const std::uint32_t flags = traitsFlags();
  // The flags are answered without traits as well, so a caller can ask for them alone.
  if (!traits) return flags;
  const QeCmColor colour = color();
  traits->setTrueColor(QeEntityColor(colour.color()));
  traits->setPlotStyleName(3, plotStyleNameId());
  traits->setLineType(linetypeId());
  traits->setLineWeight(lineWeight());
  // A layer without a material of its own passes on the drawing's global one, which materialId()
  // looks up.
  traits->setMaterial(materialId());
  traits->setTransparency(transparency());
  return flags;
}

void QeDbLayerRecord::setAttributesForViewport(QeGiSubEntityTraits* traits, const QeDbObjectId& viewport) const {
  checkOpenForRead();
  if (!traits) return;
  // The values come from the viewport getters, so those without an override fall back to the
  // layer's own. The material is not set here, as there is no override of that kind.
  traits->setTrueColor(QeEntityColor(colorForViewport(viewport).color()));
  traits->setPlotStyleName(3, plotStyleForViewport(viewport));
  traits->setLineType(linetypeForViewport(viewport));
  traits->setLineWeight(static_cast<std::int16_t>(lineWeightForViewport(viewport)));
  traits->setTransparency(transparencyForViewport(viewport));
}

bool QeDbLayerRecord::drawWorld() const {
  QeDbLayerTableRecordImpl* impl = mustLayerImpl(this);
  // Bit 0x01 says that the answer is known and bit 0x02 that overrides exist: 0x03 makes this
  // false, 0x01 makes it true. The dictionary is searched once, until clearCaches() resets the
  // state.
  if (!(impl->overrideState & 0x01)) impl->overrideState = hasViewportOverrides() ? 0x03 : 0x01;
  return !(impl->overrideState & 0x02);
}

int QeDbLayerRecord::onErase(bool erasing) {
  // Layer "0" and the drawing's current layer cannot be erased. Taking an erasure back skips both
  // tests, and a null id in the header protects no layer.
  if (erasing) {
    QeDbLayerTableRecordImpl* impl = mustLayerImpl(this);
    if (impl->getName() == u"0") return eQeCantBeErased;
    if (QeDbDatabase* db = database()) {
      const QeDbObjectId current = qedbHeaderClayer(db);
      if (!current.isNull() && current == objectId()) return eQeCantBeErased;
    }
  }
  return QeDbSymbolTableRecordT<QeDbLayerTableRecord>::onErase(erasing);
}

void QeDbLayerRecord::setExtendedData(const QeResBuf* chain) {
  QeDbSymbolTableRecordT<QeDbLayerTableRecord>::setExtendedData(chain);
  // The cached transparency and override answers come from these data.
  mustLayerImpl(this)->clearCaches();
}

// ---------------------------------------------------------------------------
// DWG

namespace {

// These casts are unchecked and rest on the walk being given a layer record, as the methods below
// do. lyr() still checks the implementation.
QeDbLayerRecord* layerOf(QeDbObject* o) { return static_cast<QeDbLayerRecord*>(o); }
const QeDbLayerRecord* layerOf(const QeDbObject* o) { return static_cast<const QeDbLayerRecord*>(o); }
QeDbLayerTableRecordImpl* lyr(const QeDbObject* o) { return mustLayerImpl(layerOf(o)); }


// The record flags that the state fields replace; reading clears these bits first and keeps the
// others.
constexpr std::uint8_t kStateFlags = 0x07;

// From version 22 one short: frozen, off, frozen in new viewports, locked,
// plottable, and the lineweight's index in bits 5 to 9.
struct LayerState {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "layer state";
  // A state of 0x3F1 has bits 0x01 and 0x10 set and 31 in bits 5 to 9: the layer is frozen and
  // plottable, on and unlocked, with the lineweight of index 31.
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    QeDbLayerTableRecordImpl* impl = lyr(w.object);
    std::uint8_t flags = impl->recordFlags() & static_cast<std::uint8_t>(~kStateFlags);
    // Taken as unsigned, so that the shift for the lineweight does not drag a sign along.
    const auto state = static_cast<std::uint16_t>(f->rdInt16());
    impl->lineWeight = qedbLayerIndexToLineweight((state >> 5) & 0x1F);
    impl->plottable = (state & 0x10) != 0;
    if (state & 0x08) flags |= QeDbLayerFlags::kLocked;
    if (state & 0x04) flags |= QeDbLayerFlags::kFrozenInNewViewports;
    impl->off = (state & 0x02) != 0;
    if (state & 0x01) flags |= QeDbLayerFlags::kFrozen;
    // Set once at the end, from the kept bits and those just read, so the record does not pass
    // through half-filled states.
    impl->setRecordFlags(flags);
  }
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    const QeDbLayerTableRecordImpl* impl = lyr(w.object);
    const std::uint8_t flags = impl->recordFlags();
    std::uint16_t state = 0;
    if (flags & QeDbLayerFlags::kFrozen) state |= 0x01;
    if (impl->off) state |= 0x02;
    if (flags & QeDbLayerFlags::kFrozenInNewViewports) state |= 0x04;
    if (flags & QeDbLayerFlags::kLocked) state |= 0x08;
    // The getter is asked and not the field, so Defpoints is filed as not plotting.
    if (layerOf(w.object)->isPlottable()) state |= 0x10;
    // The mask keeps the index within its five bits, so it cannot reach the bits above 9.
    state |= static_cast<std::uint16_t>((qedbLayerLineweightToIndex(impl->lineWeight) & 0x1F) << 5);
    f->wrInt16(static_cast<std::int16_t>(state));
  }
};

// Before version 22 four bits: frozen, off, frozen in new viewports, locked.
struct LayerStateBits {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "layer state bits";
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    QeDbLayerTableRecordImpl* impl = lyr(w.object);
    std::uint8_t flags = impl->recordFlags() & static_cast<std::uint8_t>(~kStateFlags);
    // The four reads stand in the order in which dwgOut() writes them and cannot be swapped.
    // Plottable and lineweight have no bit here and keep their values; for these releases they
    // travel in the round-trip data.
    if (f->rdBool()) flags |= QeDbLayerFlags::kFrozen;
    impl->off = f->rdBool();
    if (f->rdBool()) flags |= QeDbLayerFlags::kFrozenInNewViewports;
    if (f->rdBool()) flags |= QeDbLayerFlags::kLocked;
    impl->setRecordFlags(flags);
  }
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    const QeDbLayerTableRecordImpl* impl = lyr(w.object);
    const std::uint8_t flags = impl->recordFlags();
    f->wrBool((flags & QeDbLayerFlags::kFrozen) != 0);
    f->wrBool(impl->off);
    f->wrBool((flags & QeDbLayerFlags::kFrozenInNewViewports) != 0);
    f->wrBool((flags & QeDbLayerFlags::kLocked) != 0);
  }
};

// An id read as stored and written as the layer answers it (a null plot
// style answers the database's default).
template <QeDbObjectId (*Answer)(const QeDbObject*)>
struct AnsweredId {
  using Member = QeDbObjectId;
  static constexpr const char* kName = "answered id";
  static void dwgIn(QeDbObjectId& id, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    // A null id is kept as null, so the default is looked up when somebody asks and not while the
    // file is being read.
    id = f->rdHardPointerId();
  }
  static void dwgOut(const QeDbObjectId&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    // The field's own value is passed over: the getter may put in the default plot style or the
    // global material, so a layer that held null can be filed with a real id.
    f->wrHardPointerId(Answer(w.object));
  }
  static void dxfOut(const QeDbObjectId&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    f->wrObjectId(s.dxf, Answer(w.object));
  }
};
QeDbObjectId plotStyleOf(const QeDbObject* o) { return layerOf(o)->plotStyleNameId(); }
QeDbObjectId materialOf(const QeDbObject* o) { return lyr(o)->materialId(); }
using PlotStyle = AnsweredId<plotStyleOf>;
using Material = AnsweredId<materialOf>;

const QeDbDescribedFields& layerFields();

// A file's layer without a linetype takes BYLAYER, with a warning.
void readLinetypeByName(QeDbLayerRecord* layer, QeDbLayerTableRecordImpl* impl, QeDbDxfFiler* filer,
                        const QeString& name, bool deferAllowed);

// The linetype: an id in DWG (a drawing file without one takes ByLayer,
// with a warning), a name in DXF. A DXF file read before its linetype table
// resolves the name later where `Defer`.
template <bool Defer>
struct Linetypes {
  static void byName(QeDbObjectId&, QeDbObject* o, QeDbDxfFiler* f, const QeString& name) {
    readLinetypeByName(layerOf(o), lyr(o), f, name, Defer);
  }
  static QeString nameOf(const QeDbObjectId& id) { return qedbSymbolTableRecordName(id); }
  // The getter is used here, so a null linetype is filed as Continuous.
  static QeDbObjectId filed(const QeDbObjectId&, const QeDbObject* o) { return lyr(o)->linetypeId(); }
  static void dwgRead(QeDbObjectId& linetype, QeDbObject* o, QeDbDwgFiler* f) {
    QeDbDatabase* db = o->database();
    // The replacement is for drawing files. Other filers carry a null linetype over as it is,
    // without a warning.
    if (linetype.isNull() && f->filerType() == QeDbFilerType::kFile) {
      if (QeDbHostAppServices* host = db ? db->appServices() : nullptr) host->warningObjectOnly(156, o->objectId());
      if (db) linetype = lookupOrNull([&] { return db->byLayerLinetypeId(); });
    }
    // QEFW_LINETYPE makes the parameter refer to linetypeIdField itself, so the setter is given a
    // copy. It is called for its side effect of giving a layer without a database that of its
    // linetype.
    lyr(o)->setLinetypeId(QeDbObjectId(linetype), true);
  }
};
#define QEFW_LINETYPE qefw::ref([](const QeDbObject* o, int) { return &lyr(o)->linetypeIdField; })

}  // namespace

void QeDbLayerRecord::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite(true, true);
  // A dependent record the record base drops while it reads goes unread; an
  // erased layer read back from a page or an undo record has its fields.
  const bool wasErased = isErased();
  QeDbSymbolTableRecordT<QeDbLayerTableRecord>::readDwgFields(filer);
  if (isErased() && !wasErased) return;
  // Answers cached from the former contents must not outlive the read.
  mustLayerImpl(this)->clearCaches();
  qedbFieldsReadDwg(layerFields().dwg(), this, filer);
}

void QeDbLayerRecord::writeDwgFields(QeDbDwgFiler* filer) const {
  QeDbSymbolTableRecordT<QeDbLayerTableRecord>::writeDwgFields(filer);
  // Called for its check: a foreign implementation raises here, before the layer's own fields are
  // written.
  mustLayerImpl(this);
  qedbFieldsWriteDwg(layerFields().dwg(), this, filer);
}

// ---------------------------------------------------------------------------
// DXF

void qedbCheckColorIndex(std::int16_t& index, QeDbDxfFiler* filer, const QeDbObject* record) {
  // 1 to 255 pass unchanged; 0, 256 and the negative values are reported and become 7. Callers
  // that give a meaning to the sign have to remove it first.
  if (index >= 1 && index <= 255) return;
  // The database supplies the message texts. Without a record the filer's database is used, and
  // with neither it is null.
  QeDbDatabase* db = record ? record->database() : (filer ? filer->database() : nullptr);
  const QeString text = qedbFormatMessage(db, 521, static_cast<int>(index));
  // With an audit the error counts as found and fixed at once, since the value is replaced below
  // in any case. Otherwise the host is warned, and without a host the value is replaced in
  // silence.
  if (QeAuditInfo* audit = filer ? filer->auditInfo() : nullptr) {
    audit->printErrorForObject(record, text, qedbFormatMessage(db, 524), qedbFormatMessage(db, 506, 7));
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
  } else if (QeDbHostAppServices* host = db ? db->appServices() : nullptr) {
    qedbLoadWarning(host, auditObjectText(record) + u": " + text, QeDbWarningLoss::kNothingLost);
  }
  index = 7;
}

namespace {
// Shared by all loads in the process. While it is null, a linetype name met before its table is
// not deferred, and the layer keeps the linetype it had.
QeDbDxfResolverSink g_resolverSink = nullptr;

void readLinetypeByName(QeDbLayerRecord* layer, QeDbLayerTableRecordImpl* impl, QeDbDxfFiler* filer,
                        const QeString& name, bool deferAllowed) {
  // A layer not yet in a database is resolved through the filer's.
  QeDbDatabase* db = layer->database() ? layer->database() : filer->database();
  QeDbSymbolTablePtr table = db ? openTable(db->linetypeTableId()) : QeDbSymbolTablePtr();
  if (table) {
    impl->setLinetypeId(table->getIdAt(name, false), true);
  } else if (deferAllowed && g_resolverSink) {
    // The resolver keeps the layer's id and the name, not a pointer, so the layer can be closed
    // before the name is resolved.
    QeDbLinetypeDxfLoadResolverPtr resolver = qedbCreateLinetypeDxfLoadResolver(layer->objectId(), name);
    g_resolverSink(filer, resolver.get());
  }
}
}  // namespace

void qedbSetLinetypeResolverSink(QeDbDxfResolverSink sink) { g_resolverSink = sink; }
QeDbDxfResolverSink qedbLinetypeResolverSink() { return g_resolverSink; }

QeDbLinetypeDxfLoadResolverPtr qedbCreateLinetypeDxfLoadResolver(const QeDbObjectId& layerId, const QeString& name) {
  return QeRxObjectImpl<QeDbLinetypeDxfLoadResolver>::createObject(layerId, name);
}

void QeDbLinetypeDxfLoadResolver::resolve() {
  // The layer may have been erased since the resolver was made; there is nothing to do then.
  if (m_layerId.isErasedOrNull()) return;
  QeDbObjectPtr object = m_layerId.openObjectOrThrow(QeDb::kForWrite);
  QeDbLayerRecord* layer = qedbLayer(object.get());
  if (!layer) throw QeError(eQeNotThatKindOfClass);
  QeDbDatabase* db = m_layerId.database();
  // The table is looked up afresh, as it did not exist when the name was read.
  QeDbSymbolTablePtr table = db ? openTable(db->linetypeTableId()) : QeDbSymbolTablePtr();
  layer->checkOpenForWrite(true, true);
  // Without a table the linetype becomes null, and linetypeId() later answers Continuous for it.
  layer->layerImpl()->setLinetypeId(table ? table->getIdAt(m_name, false) : QeDbObjectId(), true);
}

namespace {

std::int16_t colorIndexRead(QeDbLayerTableRecordImpl* impl, QeDbDxfFiler* filer, const QeDbObject* record) {
  std::int16_t index = filer->rdInt16();
  // A negative index is the colour of a layer that is off.
  impl->off = index < 0;
  // -5 switches the layer off and leaves 5. The sign has to go before the range check, which would
  // turn a negative index into 7. -32768 has no positive counterpart in 16 bits and so ends as 7.
  if (index < 0) index = static_cast<std::int16_t>(-index);
  qedbCheckColorIndex(index, filer, record);
  return index;
}

const QeDbFieldHook kClearCachesHook{nullptr, nullptr,
                                     [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) { lyr(o)->clearCaches(); }};

// A layer has no colour by block and no colour 0: it becomes 7. DXF files
// the index alone, negative for a layer that is off.
struct LayerColor {
  using Member = QeCmColor;
  static constexpr const char* kName = "layer colour";
  static void dwgIn(QeCmColor& c, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    c.dwgIn(f);
    // Done at reading, so that the rest of the code need not expect these two cases from a DWG
    // file.
    if (c.isByBlock() || (c.isByAci() && c.colorIndex() == 0)) c.setColorIndex(7);
  }
  static void dwgOut(const QeCmColor& c, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) { c.dwgOut(f); }
  static void dxfIn(QeCmColor& c, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
    // The index goes into the colour, while colorIndexRead() sets the off state on the layer as it
    // goes.
    c.setColorIndex(static_cast<std::uint16_t>(colorIndexRead(lyr(w.object), f, w.object)));
  }
  static void dxfOut(const QeCmColor&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    // The colour alone does not know whether the layer is off, so the signed index is asked of the
    // implementation.
    f->wrInt16(s.dxf, lyr(w.object)->colorIndex(true));
  }
};

// The true colour and its book name: read in any release, written from
// release 2004 on.
struct LayerTrueColor {
  using Member = QeCmColor;
  static constexpr const char* kName = "layer true colour";
  static void dxfIn(QeCmColor& c, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
    // The walk has already taken this group. It is put back, so that the colour's own reader can
    // start from it.
    f->pushBackItem();
    c.readDxfFields(f, 0);
  }
  static void dxfOut(const QeCmColor& c, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    // An indexed colour is complete with the group LayerColor writes, so it gets no group here.
    if (!qefwband::kAfterAC1015.holds(f) || !c.isByRgb()) return;
    // The group holds the three colour bytes alone: 0xC2FF8000 goes out as 0x00FF8000.
    f->wrInt32(s.dxf, static_cast<std::int32_t>(c.color() & 0x00FFFFFFu));
    if (c.colorName().isEmpty()) return;
    // The name is filed as "book$name", so a colour without a book gets a stand-by book name in
    // front of the separator.
    const QeString book = c.bookName().isEmpty() ? QeString(u"UNNAMED") : c.bookName();
    f->wrString(qedxfcode::kColorName, book + u"$" + c.colorName());
  }
};

// Written where it is off, to a bag, or with the defaults.
struct PlottableDxf {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "plottable";
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    const bool plot = layerOf(w.object)->isPlottable();
    if (f->filerType() == QeDbFilerType::kBag || !plot || f->includesDefaultValues()) f->wrBool(s.dxf, plot);
  }
};

#define QEFW_LAYER(member) QEFW_MEMBER(QeDbLayerRecord, layerImpl, member)

// The layer's marker, name and flags: the record part writes them.
const QeDbDescribedFields& layerHeadFields() {
  // The head serves reading alone, apart from the marker, and clears the caches before the layer's
  // groups arrive.
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbLayerTableRecord"),
      qefw::start("caches", kClearCachesHook),
      qefw::readOnly(qefw::ofObject<qefwkind::RecordName>("name", qedxfcode::kName)),
      qefw::readOnly(qefw::ofObject<qefwkind::RecordFlags>("flags", qedxfcode::kFlags)),
  };
  static const QeDbDescribedFields fields({"AcDbLayerTableRecord (head)", "AcDbLayerTableRecord (head)", entries});
  return fields;
}

// DXF reads the groups of any release; each is written from its release on.
const QeDbDescribedFields& layerFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  constexpr std::uint8_t kDwg = kQeDbFieldDwg;
  constexpr std::uint8_t kDxf = kQeDbFieldDxf;
  constexpr std::uint8_t kR12 = kQeDbFieldR12;
  // DWG fields are found by position, so the order and the release bands of these entries are the
  // file format; a new field belongs where its release puts it. DXF fields are found by group
  // code, so several appear twice: read-only without a band, and again for writing from their
  // release on. Colour and true colour fill the same member, and the index comes first so that the
  // true colour can replace it.
  static const QeDbFieldEntry entries[] = {
      qefw::only(kDxf, qefw::readOnly(qefw::part(layerHeadFields()))),
      qefw::only(kR12, qefw::readOnly(qefw::ofObject<qefwkind::RecordName>("name", qedxfcode::kName))),
      qefw::only(kR12, qefw::readOnly(qefw::ofObject<qefwkind::RecordFlags>("flags", qedxfcode::kFlags))),
      qefw::only(kDwg, qefw::in(qefwband::kAfterAC1014, qefw::ofObject<LayerState>("state"))),
      qefw::only(kDwg, qefw::in(qefwband::kAfterAC1014, qefw::value<PlotStyle>("plot style", -1, QEFW_LAYER(plotStyleNameId)))),
      qefw::only(kDwg, qefw::in(qefwband::kUpToAC1014, qefw::ofObject<LayerStateBits>("state bits"))),
      qefw::value<LayerColor>("color", qedxfcode::kLayerColor, QEFW_LAYER(color)),
      qefw::only(kDxf, qefw::value<LayerTrueColor>("true color", qedxfcode::kTrueColor, QEFW_LAYER(color))),
      qefw::only(kDwg, qefw::in(qefwband::kAfterAC1018, qefw::value<Material>("material", -1, QEFW_LAYER(materialIdField)))),
      qefw::only(kDwg | kDxf, qefw::value<qefwkind::ResolvedRecord<Linetypes<true>>>("linetype", qedxfcode::kLinetypeName,
                                                                                   QEFW_LINETYPE)),
      qefw::only(kR12, qefw::value<qefwkind::ResolvedRecord<Linetypes<false>>>("linetype", qedxfcode::kLinetypeName,
                                                                              QEFW_LINETYPE)),
      qefw::only(kDwg, qefw::in(qefwband::kAfterAC1024, qefw::value("extra object", T::kId, K::kHardPointer, -1,
                                                                   QEFW_LAYER(extraObjectId)))),
      qefw::only(kDxf, qefw::readOnly(qefw::value("plottable", T::kBool, K::kNone, qedxfcode::kPlottable,
                                                  QEFW_LAYER(plottable)))),
      qefw::only(kDxf, qefw::readOnly(qefw::value("lineweight", T::kInt16, K::kNone, qedxfcode::kLineweight,
                                                  QEFW_LAYER(lineWeight)))),
      qefw::only(kDxf, qefw::readOnly(qefw::value("plot style", T::kId, K::kNone, qedxfcode::kPlotStyleId,
                                                  QEFW_LAYER(plotStyleNameId)))),
      qefw::only(kDxf, qefw::readOnly(qefw::value("material", T::kId, K::kNone, qedxfcode::kMaterialId,
                                                  QEFW_LAYER(materialIdField)))),
      qefw::only(kDxf, qefw::readOnly(qefw::value("extra object", T::kId, K::kNone, qedxfcode::kLayerExtraObject,
                                                  QEFW_LAYER(extraObjectId)))),
      qefw::only(kDxf, qefw::in(qefwband::kAfterAC1014, qefw::ofObject<PlottableDxf>("plottable", qedxfcode::kPlottable))),
      qefw::only(kDxf, qefw::in(qefwband::kAfterAC1014, qefw::value("lineweight", T::kInt16, K::kNone,
                                                                   qedxfcode::kLineweight, QEFW_LAYER(lineWeight)))),
      qefw::only(kDxf, qefw::in(qefwband::kAfterAC1014, qefw::value<PlotStyle>("plot style", qedxfcode::kPlotStyleId,
                                                                              QEFW_LAYER(plotStyleNameId)))),
      qefw::only(kDxf, qefw::in(qefwband::kAfterAC1018, qefw::value<Material>("material", qedxfcode::kMaterialId,
                                                                             QEFW_LAYER(materialIdField)))),
      qefw::only(kDxf, qefw::in(qefwband::kAfterAC1024, qefw::value("extra object", T::kId, K::kNone,
                                                                   qedxfcode::kLayerExtraObject, QEFW_LAYER(extraObjectId)))),
  };
  static const QeDbDescribedFields fields({"AcDbLayerTableRecord", "AcDbLayerTableRecord", entries, nullptr,
                                           qedbRecordDropR12Group});
  return fields;
}

}  // namespace


int QeDbLayerRecord::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite(true, true);
  const int rc = QeDbSymbolTableRecordT<QeDbLayerTableRecord>::readDxfFields(filer);
  // A code other than 0, or the end of the data, ends the read here, before the layer's own groups
  // are looked for.
  if (rc != 0 || filer->atEOF()) return rc;
  mustLayerImpl(this);
  qedbFieldsReadDxf(layerFields().dxf(), this, filer);
  return 0;
}

void QeDbLayerRecord::writeDxfFields(QeDbDxfFiler* filer) const {
  QeDbSymbolTableRecordT<QeDbLayerTableRecord>::writeDxfFields(filer);
  mustLayerImpl(this);
  qedbFieldsWriteDxf(layerFields().dxf(), this, filer);
}

int QeDbLayerRecord::readDxfR12Fields(QeDbDxfFiler* filer) {
  checkOpenForWrite(true, true);
  mustLayerImpl(this);
  // Both lists of steps are handed over, those for R12 and the ordinary DXF ones. The R12 linetype
  // step does not defer: a name met before the linetype table exists is not kept for later.
  qedbrecord::readDxfR12Fields(this, filer, layerFields().r12(), layerFields().dxf());
  return 0;
}

void QeDbLayerRecord::writeDxfR12Fields(QeDbDxfFiler* filer) const {
  QeDbSymbolTableRecordT<QeDbLayerTableRecord>::writeDxfR12Fields(filer);
  mustLayerImpl(this);
  // Walks the R12 steps of the same description, after the base has written its part.
  qedbFieldsWriteDxf(layerFields().r12(), this, filer);
}
