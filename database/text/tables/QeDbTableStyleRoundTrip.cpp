// What an older file keeps of a table style outside its record: the value
// formats of files before 2007 in an xrecord, the cell styles of 2008 in a
// cell style map. Saving puts them there; after a drawing was read they
// come back, and without them the full model is made from the older
// fields. A failed restore leaves the style as read.

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbRoundTripHelpers.h"
#include "database/core/QeDbRoundTripRecords.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeDbXrecord.h"
#include "database/text/tables/QeDbCellStyleMap.h"
#include "database/text/tables/QeDbTableStyle.h"
#include "kernel/QeError.h"

namespace {

// Key of the xrecord in the style's extension dictionary. What the xrecord holds is told by the
// first 102 string in its chain, not by this key.
const QeString kRoundTripKey(u"ACAD_XREC_ROUNDTRIP");
const QeString kPre2007Marker(u"ACAD_ROUNDTRIP_PRE2007_TABLESTYLE");
// Serves twice: as the dictionary key under which a save stores the cell style map, and as the 102
// marker of an xrecord whose 360 items point to maps.
const QeString kMapKey(u"ACAD_ROUNDTRIP_2008_TABLESTYLE_CELLSTYLEMAP");

// Element of the row-type styles: "_DATA" 0, "_TITLE" 1, "_HEADER" 2.
constexpr std::size_t kData = 0, kTitle = 1, kHeader = 2;

// A null id and a failed open both give a null pointer, so callers treat a missing object and one
// that cannot be opened alike.
QeDbObjectPtr openOrNull(const QeDbObjectId& id, int mode) {
  QeDbObjectPtr object;
  if (id.isNull() || id.openObject(object, mode) != 0) return QeDbObjectPtr();
  return object;
}

// Slots 0 and 2 take the vertical margin, 1 and 3 the horizontal one. Slots 4 and 5 hold the
// spacings and stay as they are, so a caller that needs them sets them itself.
void setMargins(QeCellStyle& s, double vertical, double horizontal) {
  s.margins[0] = s.margins[2] = vertical;
  s.margins[1] = s.margins[3] = horizontal;
}

}  // namespace

// Tells whether a restore may use a cell style map. A QeError from the lookup counts as "not
// listed", which sends the style down the path of the older fields instead of failing the read.
bool qedbTableListedForRecompose(QeDbDatabase* db, const QeDbObjectId& id) {
  if (!db) return false;
  try {
    return qedbIsInRecomposeData(db, id);
  } catch (const QeError&) {
    return false;
  }
}

// Puts the styles of a map into the fixed order the rest of the class indexes by. Ids 1, 2 and 3
// go to slots 1, 2 and 0, and other ids are appended in map order: ids 3, 1, 2, 101 end at indexes
// 0, 1, 2, 3. The resize drops styles past the third first, so placing a second map replaces the
// appended ones instead of doubling them.
void QeDbTableStyleImpl::placeMapStyles(const std::vector<QeCellStyle>& mapStyles, bool keepLegacyValues) {
  cellStyles.resize(3);
  for (const QeCellStyle& s : mapStyles) {
    std::size_t slot = 0;
    switch (s.id) {
      case 1: slot = kTitle; break;
      case 2: slot = kHeader; break;
      case 3: slot = kData; break;
      default: cellStyles.push_back(s); continue;
    }
    QeCellStyle& target = cellStyles[slot];
    if (!keepLegacyValues) {
      target = s;
      continue;
    }
    // The older record's own values of the row types win over the map's.
    const QeContentFormat read = target.content;
    target = s;
    target.content.alignment = read.alignment;
    target.content.contentColor = read.contentColor;
    target.content.textStyleId = read.textStyleId;
    target.content.textHeight = read.textHeight;
  }
}

// Brings the two legacy margins and the cell styles into agreement when no map was used. For
// format 0 above kAC1021 the margins flow from the cell styles to the legacy fields; otherwise the
// legacy fields are the source and are spread over the table and the three row types.
void QeDbTableStyleImpl::convertLegacyFormat(QeDbDatabase* db, int format, int version) {
  if (format == 0 && version > QeDbVersion::kAC1021) {
    // A table cell style with margins of its own wins. Without them the data row's margins fill
    // both the table cell style and the legacy fields.
    if (tableCellStyle.hasMargins) {
      vertCellMargin = tableCellStyle.margins[0];
      horzCellMargin = tableCellStyle.margins[1];
      return;
    }
    if (cellStyles.empty()) throw QeError(eQeInvalidIndex);
    const QeCellStyle& data = cellStyles[kData];
    setMargins(tableCellStyle, data.margins[0], data.margins[1]);
    vertCellMargin = data.margins[0];
    horzCellMargin = data.margins[1];
    return;
  }
  if (cellStyles.size() < 3) throw QeError(eQeInvalidIndex);
  setMargins(tableCellStyle, vertCellMargin, horzCellMargin);
  // Spacing follows the drawing's units: 0.18 when MEASUREMENT is not zero (metric), 0.06 when it
  // is zero or there is no database.
  const double spacing = db && db->getMEASUREMENT() != 0 ? 0.18 : 0.06;
  tableCellStyle.margins[4] = tableCellStyle.margins[5] = spacing;
  for (std::size_t i : {kTitle, kHeader, kData}) {
    QeCellStyle& s = cellStyles[i];
    setMargins(s, vertCellMargin, horzCellMargin);
    s.hasMargins = 1;
    s.margins[4] = s.margins[5] = spacing;
    // Without a fill, a stored colour must not pass for a background, so it is set to none.
    if (!s.backgroundFill) s.backgroundColor = QeCmColor(QeCm::kNone);
  }
  cellStyles[kTitle].tableFlags = 0x8000;
}

// Reads the xrecord first, then the map under its own key, and falls back to convertLegacyFormat
// when neither supplied cell styles. Entries that were used are only noted during the reading and
// removed after it, so a restore that throws leaves the dictionary entries in place for another
// attempt.
void QeDbTableStyleImpl::restoreRoundTripData(QeDbObject* object, int format, int version) {
  QeDbObjectImpl::restoreRoundTripData(object, format, version);
  QeDbDatabase* db = object->database();
  // Taken after the base class has run, so a failure below brings back the state that call left.
  const bool older = version <= QeDbVersion::kAC1021 || format == 1;
  // The fields a restore changes, put back when it fails.
  const std::vector<QeCellStyle> cellStylesRead = cellStyles;
  const QeCellStyle tableStyleRead = tableCellStyle;
  const double horzRead = horzCellMargin, vertRead = vertCellMargin;
  std::vector<QeDbObjectId> toErase;
  std::vector<QeString> toRemove;
  bool emptyOnReading = false;
  try {
    QeDbObjectPtr extension = openOrNull(object->extensionDictionaryId(), QeDb::kForRead);
    auto* dictionary = dynamic_cast<QeDbDictionary*>(extension.get());
    if (!dictionary) {
      convertLegacyFormat(db, format, version);
      return;
    }
    // Remembered now, because after the removals below an empty dictionary no longer tells whether
    // it came that way.
    emptyOnReading = dictionary->entryCount() == 0;
    const bool listed = qedbTableListedForRecompose(db, object->objectId());
    bool applied = false;
    const QeDbObjectId xrecordId = dictionary->getIdAt(kRoundTripKey);
    QeDbObjectPtr xrecordObject = openOrNull(xrecordId, QeDb::kForRead);
    if (auto* xrecord = dynamic_cast<QeDbXrecord*>(xrecordObject.get())) {
      const QeResBufPtr chain = xrecord->rbChain();
      const QeResBuf* rb = chain.get();
      while (rb && rb->restype() != 102) rb = rb->nextPtr();
      const QeString marker = rb ? rb->getString() : QeString();
      // This section adds only value formats, so applied stays false and the margins are still
      // converted below if there is no map.
      if (rb && marker == kPre2007Marker) {
        if (cellStyles.size() < 3) throw QeError(eQeInvalidIndex);
        // A section ends at the next 102 item or at the end of the chain.
        for (rb = rb->nextPtr(); rb && rb->restype() != 102; rb = rb->nextPtr()) {
          const int code = rb->restype();
          if (code >= 1 && code <= 3) {
            const std::size_t slot = code == 1 ? kData : (code == 2 ? kTitle : kHeader);
            cellStyles[slot].content.valueFormat = rb->getString();
          } else if (code >= 90 && code <= 95) {
            // Codes come in pairs per row type: 90 and 91 data, 92 and 93 title, 94 and 95 header.
            // The even one is the data type, the odd one the unit type, so 93 sets the title's
            // unit type.
            const std::size_t slot = code <= 91 ? kData : (code <= 93 ? kTitle : kHeader);
            QeContentFormat& f = cellStyles[slot].content;
            ((code - 90) % 2 == 0 ? f.dataType : f.unitType) = rb->getInt32();
          }
        }
        toErase.push_back(xrecordId);
        toRemove.push_back(kRoundTripKey);
      } else if (rb && marker == kMapKey && listed) {
        applied = true;
        for (rb = rb->nextPtr(); rb && rb->restype() != 102; rb = rb->nextPtr()) {
          if (rb->restype() != 360) continue;
          QeDbObjectPtr mapObject = openOrNull(rb->getObjectId(db), QeDb::kForRead);
          if (!mapObject) continue;
          auto* map = dynamic_cast<QeDbCellStyleMap*>(mapObject.get());
          if (!map) throw QeError(eQeNotThatKindOfClass);
          placeMapStyles(map->mapImpl()->cellStyles, false);
        }
        toErase.push_back(xrecordId);
        toRemove.push_back(kRoundTripKey);
      }
    }
    bool mapUsed = false;
    if (listed) {
      const QeDbObjectId mapId = dictionary->getIdAt(kMapKey);
      QeDbObjectPtr mapObject = openOrNull(mapId, QeDb::kForRead);
      if (auto* map = dynamic_cast<QeDbCellStyleMap*>(mapObject.get())) {
        // Runs after the xrecord, so the map's value formats replace those read there. For an
        // older file the record's alignment, colour, text style and height survive.
        placeMapStyles(map->mapImpl()->cellStyles, older);
        mapUsed = true;
        toErase.push_back(mapId);
        toRemove.push_back(kMapKey);
      }
    }
    if (!mapUsed && !applied) {
      convertLegacyFormat(db, format, version);
    } else if (older) {
      // The map carries cell styles only, not the table cell style, so the table's margins are
      // rebuilt from the legacy pair.
      setMargins(tableCellStyle, vertCellMargin, horzCellMargin);
      tableCellStyle.margins[4] = tableCellStyle.margins[5] = 0.06;
    }
  } catch (...) {
    cellStyles = cellStylesRead;
    tableCellStyle = tableStyleRead;
    horzCellMargin = horzRead;
    vertCellMargin = vertRead;
    throw;
  }
  // An extension dictionary left empty goes, one that came empty too.
  if (toRemove.empty() && !emptyOnReading) return;
  // Opened for write only now, when the steps that can undo the restore are over. Keys leave the
  // dictionary before their objects are erased, so no entry names an erased object.
  if (QeDbObjectPtr extension = openOrNull(object->extensionDictionaryId(), QeDb::kForWrite))
    if (auto* dictionary = dynamic_cast<QeDbDictionary*>(extension.get()))
      for (const QeString& key : toRemove) dictionary->remove(key);
  for (const QeDbObjectId& id : toErase)
    if (QeDbObjectPtr erased = openOrNull(id, QeDb::kForWrite))
      if (!erased->isErased()) erased->setErased(true);
  object->releaseEmptyExtensionDictionary();
}

// Prepares the style for an older target. Versions that do not keep it lose its dictionary entry;
// up to kAC1018 the value formats go to an xrecord; below kAC1024, or for format 1, all cell
// styles go to a map. A kAC1018 save therefore writes both.
void QeDbTableStyleImpl::saveRoundTripData(QeDbObject* object, int format, int version) {
  QeDbDatabase* db = object->database();
  if (version <= QeDbVersion::kAC1009 || (format == 1 && version <= QeDbVersion::kAC1014) || (version <= QeDbVersion::kAC1015 && !qedbSaveRoundTrip(db))) {
    object->checkOpenForWrite();
    if (QeDbObjectPtr owner = openOrNull(object->ownerId(), QeDb::kForWrite))
      if (auto* dictionary = dynamic_cast<QeDbDictionary*>(owner.get())) dictionary->remove(object->objectId());
    return;
  }
  // A save reaches the style once through its dictionary and again
  // through the tables that use it: the second finds it prepared.
  const QeDbStub* own = object->impl()->stub();
  // Read before the base call, so that nothing the call does to the flag can change the answer.
  const bool prepared = own && own->hasFlag(QeDbStubFlags::kPreparedForSave);
  QeDbObjectImpl::saveRoundTripData(object, format, version);
  if (prepared || (format == 1 && version <= QeDbVersion::kAC1015)) return;
  // The older record has just one margin pair, so it is taken from slots 1 and 0 of the table cell
  // style, the counterpart of what convertLegacyFormat spreads out on reading.
  horzCellMargin = tableCellStyle.margins[1];
  vertCellMargin = tableCellStyle.margins[0];
  if (version <= QeDbVersion::kAC1018) {
    object->checkOpenForWrite();
    const int data = rowTypeIndex(1), title = rowTypeIndex(2), header = rowTypeIndex(4);
    // Checked before anything is built, since a negative index would be used on cellStyles below.
    if (data < 0 || title < 0 || header < 0) throw QeError(eQeInvalidIndex);
    QeResBufPtr head = QeResBuf::newString(102, kPre2007Marker);
    QeResBuf* tail = head.get();
    const auto add = [&](QeResBufPtr rb) {
      tail->setNext(rb.get());
      tail = rb.get();
    };
    const int rows[3] = {data, title, header};
    // Must mirror the code table in restoreRoundTripData: k = 2, the header, writes 94, 95 and 3,
    // which the restore maps back to the header slot.
    for (int k = 0; k < 3; ++k) {
      const QeContentFormat& f = cellStyles[static_cast<std::size_t>(rows[k])].content;
      add(QeResBuf::newInt32(90 + 2 * k, f.dataType));
      add(QeResBuf::newInt32(91 + 2 * k, f.unitType));
      add(QeResBuf::newString(1 + k, f.valueFormat));
    }
    object->openExtensionXrecord(kRoundTripKey)->setFromRbChain(head.get());
  }
  if (version < QeDbVersion::kAC1024 || format == 1) {
    if (!QeDbCellStyleMap::desc()) throw QeError(eQeNotInitializedYet);
    QeSmartPtr<QeDbCellStyleMap> map = QeDbCellStyleMap::createObject();
    map->mapImpl()->cellStyles = cellStyles;
    object->createExtensionDictionary();
    QeDbObjectPtr extension = object->extensionDictionaryId().openObjectOrThrow(QeDb::kForWrite);
    auto* dictionary = dynamic_cast<QeDbDictionary*>(extension.get());
    if (!dictionary) throw QeError(eQeNotThatKindOfClass);
    // A map left by an earlier save gives way to this one.
    if (QeDbObjectPtr earlier = openOrNull(dictionary->getIdAt(kMapKey), QeDb::kForWrite)) {
      dictionary->remove(kMapKey);
      earlier->setErased(true);
    }
    dictionary->putByName(kMapKey, map.get());
    // The restore ignores a map whose style is not listed, so leaving this out would lose the cell
    // styles on the next read.
    qedbAddRecomposeId(db, object->objectId());
  }
}
