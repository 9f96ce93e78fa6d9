/*
 * Finds and switches the active viewport record, reads the viewport table from DXF, hands the
 * active viewport's coordinate system to the drawing, and carries newer display settings through
 * older file versions. The active record is the first one named "*Active", so the order of the
 * items is part of the state. When a changed table closes in tiled mode, its active record is
 * opened and its UCS becomes the drawing's, which may turn other viewports too. Saving and
 * restoring the display settings both depend on a key built from a viewport's corners, so that key
 * must come out the same on both sides.
 */
#include "database/tables/QeDbViewportTable.h"
#include "database/core/QeDbLoadWarning.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbAbstractView.h"

#include <algorithm>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeResBuf.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/tables/QeDbViewportTableRecord.h"
#include "kernel/QeFormat.h"

namespace {
QeDbSymbolTableImpl* mustImpl(const QeDbSymbolTable* table) {
  QeDbSymbolTableImpl* impl = qedbTableImpl(table);
  if (!impl) throw QeError(eQeNotThatKindOfClass);
  return impl;
}
}  // namespace

// Ignores case, so "*ACTIVE" counts as well. Several records may bear this name; the first that is
// not erased wins, and a null id means there is none.
QeDbObjectId qedbViewportTableFindActiveRecordId(const QeDbSymbolTable* table) {
  table->checkOpenForRead();
  for (const QeDbObjectId& id : mustImpl(table)->items()) {
    if (id.isErasedOrNull()) continue;
    if (QeCompareNoCase(qedbSymbolTableRecordName(id).c_str(), u"*Active") == 0) return id;
  }
  return QeDbObjectId();
}

void qedbViewportTableMakeActiveRecord(QeDbSymbolTable* table, const QeDbObjectId& id) {
  // Nothing is opened or marked as changed when the record is already the active one.
  if (id == qedbViewportTableFindActiveRecordId(table)) return;
  if (!qedbTableHasId(table, id)) throw QeError(eQeKeyNotFound);
  QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForWrite, false);
  QeSmartPtr<QeDbViewportTableRecord> record;
  record = object;  // checked
  table->checkOpenForWrite(true, true);
  // Moving to the front is all that makes a record active, because the search above takes the
  // first match. It has that effect only for a record named "*Active". The class check comes
  // earlier, so a record of another class leaves the order untouched.
  mustImpl(table)->moveToFront(id);
}

QeString qedbViewportConfigurationName(const QeDbSymbolTableRecord* record) {
  record->checkOpenForRead();
  auto* impl = dynamic_cast<QeDbViewportTableRecordImpl*>(record->impl());
  if (!impl) throw QeError(eQeNotThatKindOfClass);
  // Corners (0,0) and (0.5,1) give "VTR_0.000_0.000_0.500_1.000_". With three decimals, corners
  // that differ by less than that share one key.
  std::u16string key = QeFormatWide(u"VTR_%04.3f_%04.3f_%04.3f_%04.3f_", impl->lowerLeftCorner.x,
                                    impl->lowerLeftCorner.y, impl->upperRightCorner.x, impl->upperRightCorner.y);
  // A decimal comma is turned into a point, so the key does not depend on the number format in
  // force.
  for (char16_t& c : key)
    if (c == u',') c = u'.';
  return QeString(std::u16string_view(key));
}

int qedbReadViewportTableDxf(QeDbSymbolTable* table, QeDbDxfFiler* filer, const QeDbDxfObjectReader& readObject) {
  const int rc = table->readDxf(filer);
  if (rc != 0) return rc;
  QeDbDatabase* db = table->database();
  for (;;) {
    // Each turn must begin at a group 0, which names either the next object or the end of the
    // table.
    if (filer->nextItem() != 0) return eQeBadDxfSequence;
    const QeString dxfName = filer->rdStringValue();
    if (dxfName == u"ENDTAB") return 0;
    // The object reader needs to see the group 0 itself, so it is put back after the look at its
    // name.
    filer->pushBackItem();
    QeDbObjectPtr object = readObject ? readObject(filer) : QeDbObjectPtr();
    if (!object) {
      // Without a reader no object can be consumed, so the table cannot go on. A reader that
      // returns null only loses that object, and the loop takes the next one.
      if (!readObject) return eQeBadDxfSequence;
      continue;
    }
    QeDbSymbolTableRecordPtr record;
    record = object;  // checked
    // The record may have existed before or been put in the table by the reader; adding it again
    // would list it twice.
    if (!record->isNewObject() || qedbTableHasId(table, record->objectId())) continue;
    if (!record->getName().isEmpty()) {
      table->add(record.get());
      continue;
    }
    // A record without a name is not added. It is reported to the audit if there is one, otherwise
    // to the host as a warning, and the loop continues.
    const QeString message = qedbFormatMessage(db, 617);
    if (QeAuditInfo* audit = filer->auditInfo()) {
      audit->addErrorsFound(1);
      audit->addErrorsFixed(1);
      audit->printErrorForObject(record.get(), message, qedbFormatMessage(db, 497), qedbFormatMessage(db, 646));
    } else if (QeDbHostAppServices* host = db ? db->appServices() : nullptr) {
      qedbLoadWarning(host, dxfName + u": " + message + u" - " + qedbFormatMessage(db, 646),
                      QeDbWarningLoss::kMayLoseObjects);
    }
  }
}

// ---------------------------------------------------------------------------
// Closing

namespace {

// The record's UCS becomes the drawing's; when that changed the viewports
// following the UCS are aimed at it again (unless the views are kept).
void handUcsOver(QeDbObject* record, QeDbViewportRecordImpl* fields, QeDbDatabase* db, bool keepViews,
                 const QeDbSymbolTable* table) {
  const QeViInfo& view = fields->view;
  db->setELEVATION(view.elevation);
  // The old values are kept to tell afterwards whether anything really changed. The comparison
  // reads the drawing's values back instead of using the record's, since a rejected name leaves
  // the old one in place.
  const QeGePoint3d origin = db->getUCSORG();
  const QeGeVector3d xAxis = db->getUCSXDIR(), yAxis = db->getUCSYDIR();
  const QeDbObjectId name = db->getUCSNAME();
  const std::int16_t ortho = db->getUCSORTHOVIEW();
  db->setUCSORG(view.ucsOrigin);
  db->setUCSXDIR(view.ucsXAxis);
  db->setUCSYDIR(view.ucsYAxis);
  try {
    db->setUCSNAME(view.namedUcsId);
  } catch (const QeError&) {
    // A named UCS the table does not hold leaves the name as it was.
  }
  // The orthographic view means something only relative to its base: when the record's base UCS is
  // not the drawing's, 0 is stored instead.
  db->setUCSORTHOVIEW(view.baseUcsId == db->getUCSBASE() ? static_cast<std::int16_t>(view.orthographicView) : 0);
  const bool changed = !(origin == db->getUCSORG()) || !(xAxis == db->getUCSXDIR()) ||
                       !(yAxis == db->getUCSYDIR()) || name != db->getUCSNAME() || ortho != db->getUCSORTHOVIEW();
  if (!changed || keepViews) return;

  // Viewports that follow the UCS look straight down on its plane again,
  // fitted to the drawing.
  const QeGeVector3d z = view.ucsXAxis.crossProduct(view.ucsYAxis);
  // Parallel or zero axes span no plane, so there is no direction to look from and the viewports
  // stay as they are.
  if (z.length() <= 1e-10) return;
  QeDbObjectPtr owner;
  // The owner pointer must live to the end of the function, since it keeps the table open while
  // the loop runs. A caller that already has the table open passes it in.
  if (!table) {
    owner = record->ownerId().openObjectOrThrow(QeDb::kForRead);
    table = dynamic_cast<const QeDbViewportTable*>(owner.get());
    if (!table) QeThrowNotThatKindOfClass(owner->classDescriptor(), QeDbViewportTable::desc());
  }
  const QeDbObjectId self = record->objectId();
  for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table, true, true); !it->done(); it->step(true, true)) {
    const QeDbObjectId id = it->getRecordId();
    QeDbObjectPtr opened;
    QeDbObject* other = record;
    // The record itself is already open, so it is used directly and only the others are opened.
    if (id != self) {
      opened = qedbTablesOpen(id, QeDb::kForWrite);
      other = opened.get();
    }
    auto* follower = other ? dynamic_cast<QeDbViewportRecordImpl*>(other->impl()) : nullptr;
    // Bit 0x08 of the view mode marks a viewport that follows the UCS; the others keep their
    // views.
    if (!follower || (follower->view.viewMode & 0x08) == 0) continue;
    other->checkOpenForWrite();
    follower->view.viewTarget = QeGePoint3d(0.0, 0.0, 0.0);
    follower->view.viewCenter = QeGePoint2d(0.0, 0.0);
    follower->view.viewDirection = z;
    // The twist turns the view so that the UCS x axis lies level: it is the angle from that axis
    // to the perpendicular vector of z, measured about z, and is 0 when the two coincide.
    follower->view.twistAngle = view.ucsXAxis.angleTo(z.perpVector(), z);
    if (const QeAbstractViewPE* pe = qedbAbstractViewPEOf(other)) pe->zoomExtents(other, nullptr, 1.02);
  }
}

}  // namespace

void qedbApplyActiveUcs(QeDbObject* record, bool keepViews, const QeDbSymbolTable* table) {
  record->checkOpenForRead();
  auto* fields = dynamic_cast<QeDbViewportRecordImpl*>(record->impl());
  QeDbDatabase* db = record->database();
  // Objects other than viewport records, and records outside a database, are ignored without an
  // error.
  if (!fields || !db) return;
  if (fields->ucsPerViewport) handUcsOver(record, fields, db, keepViews, table);
  // Whatever became of the UCS, the layouts learn of the record.
  qedblayout::ensureViewportSun(record);
}

void QeDbViewportTableObject::onClose() {
  QeDbDatabase* db = database();
  // Loading and undo set the drawing's variables themselves, so the UCS is handed over only after
  // an ordinary change, and only in tiled mode.
  if (db && isModifiedAny() && !isBeingUndone() && !db->isBeingLoaded() && db->getTILEMODE()) {
    const QeDbObjectId active = qedbViewportTableFindActiveRecordId(this);
    if (QeDbObjectPtr record = active.isNull() ? QeDbObjectPtr() : qedbTablesOpen(active, QeDb::kForWrite, false)) {
      // As at the record's close: without the sun class no sun, no failure.
      try {
        qedbApplyActiveUcs(record.get(), false, this);
      } catch (const QeError& error) {
        // Any other error is passed on, and the base class close below is then not reached.
        if (!qedblayout::isMissingSunClass(error)) throw;
      }
    }
  }
  QeDbSymbolTableT<QeDbViewportTable>::onClose();
}

// ---------------------------------------------------------------------------
// Round trip of the lighting and display settings

namespace {

// These values index kFields, so both lists must keep the same order. Codes alone cannot tell the
// fields apart, since three of them use 70; the word in the marker does.
enum Field { kBackground, kVisualStyle, kGridDisplay, kGridMajor, kLighting, kLightingType, kBrightness,
             kContrast, kSun, kFieldCount };
struct FieldSpec {
  const char16_t* word;
  int code;
};
const FieldSpec kFields[kFieldCount] = {
    {u"BACKGROUND", 330}, {u"VISUALSTYLE", 340}, {u"GRIDDISPLAY", 70}, {u"GRIDMAJOR", 70},
    {u"DEFAULTLIGHTING", 280}, {u"DEFAULTLIGHTINGTYPE", 70}, {u"BRIGHTNESS", 141}, {u"CONTRAST", 142},
    {u"SUNID", 360},
};

QeDbViewportRecordImpl* viewportFields(const QeDbSymbolTableRecord* record) {
  if (!dynamic_cast<const QeDbViewportTableRecord*>(record)) throw QeError(eQeNotThatKindOfClass);
  return dynamic_cast<QeDbViewportRecordImpl*>(record->impl());
}

// Used before saving a reference: one that is null, erased or fails to open is left out, and an
// error while opening counts as a no.
bool opens(const QeDbObjectId& id) {
  if (id.isErasedOrNull()) return false;
  try {
    return static_cast<bool>(qedbTablesOpen(id, QeDb::kForRead, false));
  } catch (const QeError&) {
    return false;
  }
}

QeResBufPtr idItem(int code, const QeDbObjectId& id) {
  QeResBufPtr rb = QeResBuf::newWithRestype(code);
  rb->setObjectId(id);
  return rb;
}

}  // namespace

void QeDbViewportTableImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  QeDbSymbolTableImpl::saveRoundTripData(object, saveArg, version);
  QeDbDatabase* db = object->database();
  // Only versions AC1014 to AC1018, both included, get this data, and only when the database saves
  // round-trip data.
  if (version < QeDbVersion::kAC1014 || version > QeDbVersion::kAC1018 || !qedbSaveRoundTrip(db)) return;
  QeResBufPtr head, tail;
  // Each setting becomes a pair: a 102 string of key and word, then the value. Brightness, for
  // example, is a 102 ending in "_BRIGHTNESS" followed by a 141. The tail always points at the
  // last value, so the pairs form one chain.
  auto append = [&](const QeString& key, int field, QeResBufPtr value) {
    QeResBufPtr marker = QeResBuf::newString(102, key + kFields[field].word);
    marker->setNext(value.get());
    if (tail)
      tail->setNext(marker.get());
    else
      head = marker;
    tail = value;
  };
  std::vector<QeString> seen;
  for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(static_cast<QeDbSymbolTable*>(object), true, true);
       !it->done(); it->step(true, true)) {
    QeDbSymbolTableRecordPtr record = it->getRecord(QeDb::kForRead);
    QeDbViewportRecordImpl* v = viewportFields(record.get());
    const QeString key = qedbViewportConfigurationName(record.get());
    // Records whose corners give the same key could not be told apart on loading, so only the
    // first is saved.
    if (!v || std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
    seen.push_back(key);
    const QeViInfo& view = v->view;
    if (opens(view.backgroundId)) append(key, kBackground, idItem(330, view.backgroundId));
    if (opens(view.visualStyle)) append(key, kVisualStyle, idItem(340, view.visualStyle));
    append(key, kGridDisplay, QeResBuf::newInt16(70, v->gridFlags));
    append(key, kGridMajor, QeResBuf::newInt16(70, view.gridMajor));
    QeResBufPtr lighting = QeResBuf::newWithRestype(280);
    lighting->setInt8(view.defaultLightingOn ? 1 : 0);
    append(key, kLighting, lighting);
    append(key, kLightingType, QeResBuf::newInt16(70, static_cast<std::int16_t>(view.defaultLightingType)));
    append(key, kBrightness, QeResBuf::newDouble(141, view.brightness));
    append(key, kContrast, QeResBuf::newDouble(142, view.contrast));
    // The sun's owner would be the round-trip xrecord, which the store keeps
    // out of reach; it stays owned by its viewport until the file is written.
    if (opens(view.sunId)) append(key, kSun, idItem(360, view.sunId));
  }
  if (!head) return;
  qedbAppendRoundTrip(object, head.get());
}

void QeDbViewportTableImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbSymbolTableImpl::restoreRoundTripData(object, loadArg, version);
  QeResBufPtr chain = qedbReadRoundTrip(object);
  if (!chain) return;
  QeDbDatabase* db = object->database();
  for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(static_cast<QeDbSymbolTable*>(object), true, true);
       !it->done() && chain; it->step(true, true)) {
    QeDbSymbolTableRecordPtr record = it->getRecord(QeDb::kForWrite);
    QeDbViewportRecordImpl* v = viewportFields(record.get());
    if (!v) continue;
    // Has to match the key made at saving, so the corners must already be loaded.
    const QeString key = qedbViewportConfigurationName(record.get());
    for (int field = 0; field < kFieldCount && chain; ++field) {
      const QeString wanted = key + kFields[field].word;
      QeResBufPtr before;
      QeResBufPtr marker = chain;
      // Searches from the head each time, so the pairs may stand in any order. The item before the
      // marker is remembered for unlinking.
      while (marker && !(marker->restype() == 102 && marker->getString() == wanted)) {
        before = marker;
        marker = marker->next();
      }
      if (!marker) continue;
      QeResBufPtr value = marker->next();
      // If the value has an unexpected code, only the marker is removed and the value stays in the
      // chain.
      QeResBufPtr after = value;
      if (value && value->restype() == kFields[field].code) {
        after = value->next();
        QeViInfo& view = v->view;
        switch (field) {
          case kBackground: view.backgroundId = value->getObjectId(db); break;
          case kVisualStyle: view.visualStyle = value->getObjectId(db); break;
          case kGridDisplay: v->gridFlags = value->getInt16(); break;
          case kGridMajor: view.gridMajor = value->getInt16(); break;
          case kLighting: view.defaultLightingOn = value->getInt8() != 0; break;
          case kLightingType: view.defaultLightingType = static_cast<std::uint8_t>(value->getInt16()); break;
          case kBrightness: view.brightness = value->getDouble(); break;
          case kContrast: view.contrast = value->getDouble(); break;
          case kSun:
            view.sunId = value->getObjectId(db);
            // The sun is opened for writing so that this viewport record can be made its owner; a
            // null id is simply stored.
            if (QeDbObjectPtr sun = view.sunId.isNull() ? QeDbObjectPtr()
                                                        : qedbTablesOpen(view.sunId, QeDb::kForWrite, false))
              sun->setOwnerId(record->objectId());
            break;
          default: break;
        }
      }
      // Takes the used pair out of the chain. A later record with the same key therefore finds
      // nothing and keeps its own values.
      if (before)
        before->setNext(after.get());
      else
        chain = after;
    }
  }
  // What no viewport claimed is written back rather than dropped. If the chain is used up, the
  // extension dictionary may now be empty and is released.
  qedbWriteRoundTrip(object, chain.get());
  object->releaseEmptyExtensionDictionary();
}
