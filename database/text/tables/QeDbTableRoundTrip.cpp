// After a drawing was read: what an older file keeps of a table in the
// "ACAD_XREC_ROUNDTRIP" xrecord of its extension dictionary (the 2008 form
// with its breaks, and the per-cell data that records before 2007 lack)
// comes back, and the two forms of the table are put in step. A failure
// leaves the table as the file gave it and is reported by the caller.

#include <cmath>
#include <utility>

#include "database/core/QeDbCopyFiler.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbLoadWarning.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbRoundTripHelpers.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeDbXrecord.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/text/QeDbMTextSupport.h"
#include "database/text/tables/QeDbDataTable.h"
#include "database/text/tables/QeDbTable.h"
#include "database/text/tables/QeDbTableGeometry.h"
#include "database/text/tables/QeDbTableLayoutSupport.h"
#include "database/text/tables/QeDbTableStyle.h"
#include "kernel/QeError.h"

namespace {

const QeString kRoundTripKey(u"ACAD_XREC_ROUNDTRIP");
const QeString k2008Marker(u"ACAD_ROUNDTRIP_2008_TABLE_ENTITY");
const QeString kPre2007Marker(u"ACAD_ROUNDTRIP_PRE2007_TABLE");
const QeString kCellMarker(u"ACAD_ROUNDTRIP_PRE2007_TABLECELL");

bool isMarker(const QeResBuf* rb, const QeString& text) {
  if (!rb || rb->restype() != 102) return false;
  try {
    return rb->getString() == text;
  } catch (const QeError&) {
    return false;
  }
}

// The data of a content, without its object part: copied, or moved from
// a content about to be replaced.
template <class From>
void takeContentData(QeDbLinkedTableDataImpl& to, From&& from) {
  to.name = std::forward<From>(from).name;
  to.description = std::forward<From>(from).description;
  to.tableStyleId = std::forward<From>(from).tableStyleId;
  to.rows = std::forward<From>(from).rows;
  to.columns = std::forward<From>(from).columns;
  to.fieldIds = std::forward<From>(from).fieldIds;
  to.tableFormat = std::forward<From>(from).tableFormat;
  to.mergedRanges = std::forward<From>(from).mergedRanges;
}

// The table as the file gave it, put back when a restore fails. The
// content is kept only once the restore is about to replace it.
struct TableState {
  explicit TableState(const QeDbTableImpl& t)
      : legacy(t), roundTrip1(t.roundTripObjectId1), roundTrip2(t.roundTripObjectId2), breakData(t.breakData),
        hasBreakData(t.hasBreakData), awaitsRestore(t.legacyAwaitsRestore) {}
  // Moves the table's content here, to be replaced.
  void keepContent(QeDbTableImpl& t) {
    if (!t.content || contentKept) return;
    takeContentData(content, std::move(*t.contentImpl()));
    contentKept = true;
  }
  void putBack(QeDbTableImpl& t) {
    legacy.putBack(t);
    t.roundTripObjectId1 = roundTrip1;
    t.roundTripObjectId2 = roundTrip2;
    t.breakData = breakData;
    t.hasBreakData = hasBreakData;
    t.legacyAwaitsRestore = awaitsRestore;
    if (t.content && contentKept) takeContentData(*t.contentImpl(), std::move(content));
  }

  QeDbTableLegacyState legacy;
  QeDbObjectId roundTrip1, roundTrip2;
  QeDbTableBreakData breakData;
  std::int32_t hasBreakData;
  bool awaitsRestore;
  bool contentKept = false;
  QeDbLinkedTableDataImpl content;
};

// What the 2008 section gives; reading stops before the next 102 group.
struct Section2008 {
  QeDbTableBreakData record;
  std::int32_t hasBreakData = 0;
  QeDbObjectId contentCopy;
  QeDbObjectId geometry;
};

const QeResBuf* readBreakSection(const QeResBuf* rb, QeDbDatabase* db, Section2008& out) {
  int counter = 0;
  rb = rb->nextPtr();
  const auto take = [&](int code) -> const QeResBuf* {
    const QeResBuf* r = rb ? rb->nextPtr() : nullptr;
    if (!r || r->restype() != code) return nullptr;
    rb = r;
    return r;
  };
  for (; rb && rb->restype() != 102; rb = rb->nextPtr()) {
    switch (rb->restype()) {
      case 70:
        out.hasBreakData = rb->getInt16();
        if (out.hasBreakData == 2) out.hasBreakData = 0;
        break;
      case 90:
        if (out.hasBreakData != 0 && counter != 2) {
          if (counter == 0) out.record.options = rb->getInt32();
          if (counter == 1) out.record.flowDirection = rb->getInt32();
        } else {
          // A count of row ranges, each a point and two rows; a count the
          // chain cannot hold ends at the chain's end.
          const std::int32_t count = rb->getInt32();
          for (std::int32_t k = 0; k < count; ++k) {
            QeDbTableBreakRowRange range;
            const QeResBuf* p = take(10);
            if (p) range.position = p->getPoint3d();
            const QeResBuf* f = take(90);
            if (f) range.firstRow = f->getInt32();
            const QeResBuf* l = take(90);
            if (l) range.lastRow = l->getInt32();
            // Entries past the chain's end are not there.
            if (!p && !f && !l) break;
            out.record.rowRanges.push_back(range);
          }
        }
        ++counter;
        break;
      case 40: {
        out.record.spacing = rb->getDouble();
        if (const QeResBuf* r1 = take(90)) out.record.reserved1 = r1->getInt32();
        if (const QeResBuf* r2 = take(90)) out.record.reserved2 = r2->getInt32();
        const QeResBuf* n = take(90);
        const std::int32_t count = n ? n->getInt32() : 0;
        for (std::int32_t k = 0; k < count; ++k) {
          QeDbTableBreakHeight height;
          const QeResBuf* p = take(10);
          if (p) height.position = p->getPoint3d();
          const QeResBuf* h = take(40);
          if (h) height.height = h->getDouble();
          const QeResBuf* f = take(90);
          if (f) height.flags = f->getInt32();
          if (!p && !h && !f) break;
          out.record.heights.push_back(height);
        }
        break;
      }
      case 330: out.record.fragmentIds.push_back(rb->getObjectId(db)); break;
      case 360: out.contentCopy = rb->getObjectId(db); break;
      case 361: out.geometry = rb->getObjectId(db); break;
      default: break;
    }
  }
  return rb;
}

// The per-cell data of a pre-2007 section: the value and extended flags of
// every cell whose text still gives the saved checksum (an older release
// did not change it), the override flags where their low bits agree.
// False when there is no data table of the table's shape to restore from.
bool restoreCellData(QeDbTableImpl& t, const QeDbObjectId& dataTableId, int codePage, QeDbDatabase* db) {
  QeDbObjectPtr opened;
  if (dataTableId.isNull() || dataTableId.openObject(opened, QeDb::kForRead) != 0) return false;
  auto* data = dynamic_cast<QeDbDataTable*>(opened.get());
  if (!data || data->numColumns() != 4 ||
      data->numRows() != static_cast<int>(t.numRows) * static_cast<int>(t.numColumns))
    return false;
  int n = 0;
  for (std::uint32_t i = 0; i < t.numRows; ++i)
    for (std::uint32_t j = 0; j < t.numColumns; ++j, ++n) {
      const QeDbTableCell* found = t.legacyCell(static_cast<int>(i), static_cast<int>(j));
      if (!found) continue;
      auto& cell = const_cast<QeDbTableCell&>(*found);
      // A cell of another type than its column's (a damaged drawing) gives
      // that type's zero rather than failing the restore.
      const auto cellAt = [&](int column, int type) {
        QeDbDataCellPtr cell = data->getCellAt(n, column);
        return cell && cell->value().varType() == type ? cell : QeDbDataCellPtr();
      };
      const QeDbDataCellPtr checksumCell = cellAt(0, QeVariant::kDouble);
      const QeDbDataCellPtr overridesCell = cellAt(1, QeVariant::kInt32);
      const QeDbDataCellPtr extendedCell = cellAt(2, QeVariant::kInt32);
      const QeDbDataCellPtr valueCell = cellAt(3, QeFieldVariant::kObjectId);
      const double checksum = checksumCell ? checksumCell->getDouble() : 0.0;
      const std::int32_t overrides = overridesCell ? overridesCell->getInt32() : 0;
      const std::int32_t extended = extendedCell ? extendedCell->getInt32() : 0;
      const QeDbObjectId valueId = valueCell ? valueCell->getObjectId() : QeDbObjectId();
      QeDbObjectPtr valueObject;
      if (valueId.isNull() || valueId.openObject(valueObject, QeDb::kForRead) != 0) continue;
      auto* xrecord = dynamic_cast<QeDbXrecord*>(valueObject.get());
      if (!xrecord) continue;
      cell.restoreFromChecksum(checksum, overrides, extended, xrecord, codePage, db);
    }
  return true;
}

// The pre-2007 section: counts, the row types' value formats, then the
// cell data after its marker (group 2 as older writers put it, or 102).
// Returns where reading stopped and whether cell data was applied.
const QeResBuf* readPre2007Section(QeDbTableImpl& t, const QeResBuf* rb, bool& found, int codePage,
                                   QeDbDatabase* db) {
  found = false;
  int rows = -1, columns = -1, dataTypes = 0;
  QeTableFormatData format;
  const auto store = [&t, &format](int id, const QeString* text) {
    QeTableFormatData value = format;
    value.format = text ? *text : QeString();
    QeTableVariant v;
    v.setFormatData(value);
    t.setProperty(id, v);
  };
  for (rb = rb->nextPtr(); rb; rb = rb->nextPtr()) {
    const int code = rb->restype();
    if (code == 102 && !isMarker(rb, kCellMarker)) break;
    switch (code) {
      case 90:
        if (rows < 0) rows = rb->getInt32();
        break;
      case 91:
        if (columns < 0) {
          columns = rb->getInt32();
        } else {
          format.second = rb->getInt32();
          store(25, nullptr);
        }
        break;
      case 92:
        if (dataTypes++ == 0) {
          format.first = rb->getInt32();
        } else {
          format.first = rb->getInt32();
          store(26, nullptr);
        }
        break;
      case 94:
      case 96: format.first = rb->getInt32(); break;
      case 93:
      case 95:
      case 97: format.second = rb->getInt32(); break;
      case 1:
      case 3: {
        const QeString text = rb->getString();
        store(code == 1 ? 24 : 26, &text);
        break;
      }
      case 2:
      case 102: {
        const QeString text = rb->getString();
        if (text != kCellMarker) {
          store(25, &text);
          break;
        }
        const QeResBuf* next = rb->nextPtr();
        if (!next || next->restype() != 360) return next;
        if (rows == static_cast<int>(t.numRows) && columns == static_cast<int>(t.numColumns)) {
          found = restoreCellData(t, next->getObjectId(db), codePage, db);
        }
        return next->nextPtr();
      }
      default: break;
    }
  }
  return rb;
}

// The typed values the pre-2007 cell data gave back, for a content taken
// from a 2008 copy of the older layout: that layout keeps no "no value"
// (an empty cell of a typed row comes as a typed zero) and files a date as
// seconds of the saving machine's zone, where the cell data keeps the
// zone-free date.
void takeRestoredTypedValues(const QeDbTableImpl& t, QeDbLinkedTableDataImpl& content) {
  for (std::uint32_t i = 0; i < t.numRows && i < t.cells.size(); ++i)
    for (std::uint32_t j = 0; j < t.numColumns && j < t.cells[i].size(); ++j) {
      const QeValue& restored = t.cells[i][j].value;
      const int type = restored.dataType();
      if (type == QeValue::kString || type == QeValue::kUnknown) continue;
      QeLinkedTableCell* cell = content.cellAt(static_cast<int>(i), static_cast<int>(j));
      if (!cell || cell->contents.empty()) continue;
      QeCellContent& first = cell->contents.front();
      if (first.kind == kCellContentValue && first.value.dataType() == type) first.value = restored;
    }
}

// The value without its data, its type and format kept: what an empty
// cell of a typed row holds.
QeValue tableValueWithoutData(const QeValue& value) {
  QeResBufPtr chain = value.toResBuf();
  chain->setInt32(value.flags() | QeValue::kNoValueFlag);
  QeValue empty;
  empty.fromResBuf(chain.get());
  return empty;
}

// A content copy filed in the older value layout (before 2007) keeps no
// "no value" (an empty cell of a typed row comes as a typed zero) and a
// date as seconds of the saving machine's zone. The per-cell form holds
// the text each cell showed: an empty one means no value, and a date takes
// the shift of whole quarter hours (within 14 hours) that shows its text.
void correctOlderLayoutValues(const QeDbTable& table) {
  QeDbTableImpl* t = table.tableImpl();
  QeDbTableContentImpl* c = t->contentImpl();
  for (std::uint32_t i = 0; i < t->numRows && i < t->cells.size(); ++i)
    for (std::uint32_t j = 0; j < t->numColumns && j < t->cells[i].size(); ++j) {
      const QeDbTableCell& legacy = t->cells[i][j];
      if (legacy.cellType != kTableTextCell || legacy.isMerged || !legacy.objectId.isNull() ||
          legacy.value.dataType() != QeValue::kString)
        continue;
      QeLinkedTableCell* cell = c->cellAt(static_cast<int>(i), static_cast<int>(j));
      if (!cell || cell->contents.empty()) continue;
      QeValue& value = cell->contents.front().value;
      const int type = value.dataType();
      if (cell->contents.front().kind != kCellContentValue || type == QeValue::kString ||
          type == QeValue::kUnknown || (value.flags() & QeValue::kNoValueFlag))
        continue;
      const QeString text = legacy.value.toString();
      const auto shows = [&]() { return qetablelayout::shownText(table, static_cast<int>(i), static_cast<int>(j), 0); };
      if (shows() == text) continue;
      if (text.isEmpty()) {
        value = tableValueWithoutData(value);
        continue;
      }
      std::int64_t seconds = 0;
      if (type != QeValue::kDate || !value.getDate(seconds)) continue;
      bool found = false;
      for (int k = 1; k <= 56 && !found; ++k)
        for (const int sign : {-1, 1}) {
          value.setDate(seconds + sign * k * 900);
          if (shows() == text) {
            found = true;
            break;
          }
        }
      if (!found) value.setDate(seconds);
    }
}

void eraseObject(const QeDbObjectId& id) {
  QeDbObjectPtr object;
  if (!id.isNull() && id.openObject(object, QeDb::kForWrite) == 0 && object && !object->isErased())
    object->setErased(true);
}

}  // namespace

void QeDbTableImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbBlockReferenceImpl::restoreRoundTripData(object, loadArg, version);
  auto* table = dynamic_cast<QeDbTable*>(object);
  if (!table || !content) return;
  QeDbDatabase* db = object->database();
  const int codePage = qedbMTextCodePage(db);
  // The style first: the table's overrides are what differs from it.
  QeDbObjectPtr style;
  if (!tableStyleId.isNull() && tableStyleId.openObject(style, QeDb::kForWrite) == 0 && style) {
    try {
      style->restoreAfterLoad(loadArg, version);
    } catch (const QeError& error) {
      // The style stays, but not as its class would make it: claimed as
      // every failed restore after a load is.
      if (QeDbHostAppServices* host = db ? db->appServices() : nullptr)
        qedbLoadWarning(host, qedbFailedRestoreText(style.get(), error), QeDbWarningLoss::kMayLoseObjects);
    }
    style.release();
  }
  TableState asRead(*this);
  // Erased only once everything else has succeeded.
  std::vector<QeDbObjectId> toErase;
  QeDbObjectId xrecordId;
  bool eraseXrecord = false;
  // The copy about to be erased gives its data up rather than a copy of it;
  // a failure gives it back.
  QeDbObjectPtr copyObject;
  QeDbTableContentImpl* copyData = nullptr;
  try {
    const bool listed = qedbTableListedForRecompose(db, object->objectId());
    if (version <= QeDbVersion::kAC1021 || loadArg == 1 || !contentFromFile) recomputeOverrideFlags();
    if (version < QeDbVersion::kAC1021) recodeLegacyTexts();
    QeResBufPtr chain;
    const QeDbObjectId extension = object->extensionDictionaryId();
    if (!extension.isNull()) {
      QeDbObjectPtr opened;
      if (extension.openObject(opened, QeDb::kForRead) == 0 && opened) {
        auto* dictionary = dynamic_cast<QeDbDictionary*>(opened.get());
        if (!dictionary) throw QeError(eQeNotThatKindOfClass);
        xrecordId = dictionary->getIdAt(kRoundTripKey);
        QeDbObjectPtr entry;
        if (!xrecordId.isNull() && xrecordId.openObject(entry, QeDb::kForRead) == 0)
          if (auto* xrecord = dynamic_cast<QeDbXrecord*>(entry.get())) chain = xrecord->rbChain();
      }
    }
    if (!chain) {
      synchronizeAfterLoad(*table, version, loadArg, codePage);
      return;
    }
    Section2008 section;
    bool found2008 = false, foundPre2007 = false, leftListed = false;
    for (const QeResBuf* rb = chain.get(); rb;) {
      if (isMarker(rb, k2008Marker)) {
        rb = readBreakSection(rb, db, section);
        if (listed) {
          leftListed = true;
          break;
        }
        found2008 = true;
        continue;
      }
      if (isMarker(rb, kPre2007Marker)) {
        bool found = false;
        rb = readPre2007Section(*this, rb, found, codePage, db);
        if (found) {
          foundPre2007 = true;
          recomputeOverrideFlags();
        }
        continue;
      }
      rb = rb->nextPtr();
    }
    eraseXrecord = leftListed || (!found2008 && foundPre2007);
    if (!section.record.fragmentIds.empty()) {
      toErase.insert(toErase.end(), section.record.fragmentIds.begin(), section.record.fragmentIds.end());
      section.record.fragmentIds.clear();
      breakData = section.record;
    }
    hasBreakData = section.hasBreakData;
    if (!section.geometry.isNull()) roundTripObjectId2 = section.geometry;
    QeDbTableContent* copy = nullptr;
    if (!section.contentCopy.isNull() && section.contentCopy.openObject(copyObject, QeDb::kForRead) == 0)
      copy = dynamic_cast<QeDbTableContent*>(copyObject.get());
    if (!copy) {
      // Without its copy the content is made from the legacy form; the
      // record stays for the audit to see.
      if (!section.contentCopy.isNull()) eraseXrecord = false;
      synchronizeAfterLoad(*table, version, loadArg, codePage);
    } else {
      asRead.keepContent(*this);
      copyData = static_cast<QeDbTableContentImpl*>(copy->tableDataImpl());
      takeContentData(*contentImpl(), std::move(*copyData));
      QeDbTableContentImpl* c = contentImpl();
      if (foundPre2007) takeRestoredTypedValues(*this, *c);
      if (version <= QeDbVersion::kAC1018) correctOlderLayoutValues(*table);
      if (c->numRows() != static_cast<int>(numRows) || c->numColumns() != static_cast<int>(numColumns))
        legacyOwedBy = table;
      if (c->tableStyleId.isNull() && !tableStyleId.isNull())
        c->tableStyleId = tableStyleId;
      else if (c->tableStyleId.isNull())
        QeDbTable::setDefaultTableStyle(this, db);
      legacyAwaitsRestore = false;
      toErase.push_back(section.contentCopy);
    }
  } catch (...) {
    if (copyData) takeContentData(*copyData, std::move(*contentImpl()));
    asRead.putBack(*this);
    throw;
  }
  // Closed before it is erased.
  copyObject = QeDbObjectPtr();
  // The fields the copy owned are the table's now.
  const QeDbObjectId self = object->objectId();
  for (const QeLinkedTableRow& row : contentImpl()->rows)
    for (const QeLinkedTableCell& cell : row.cells)
      for (const QeCellContent& content : cell.contents) {
        if (content.kind != kCellContentField || content.objectId.isNull()) continue;
        QeDbObjectPtr field;
        if (content.objectId.openObject(field, QeDb::kForWrite) == 0 && field) field->setOwnerId(self);
      }
  for (const QeDbObjectId& id : toErase) eraseObject(id);
  if (eraseXrecord) {
    eraseObject(xrecordId);
    QeDbObjectPtr opened;
    if (object->extensionDictionaryId().openObject(opened, QeDb::kForWrite) == 0)
      if (auto* dictionary = dynamic_cast<QeDbDictionary*>(opened.get())) dictionary->remove(kRoundTripKey);
    object->releaseEmptyExtensionDictionary();
  }
}

// ---------------------------------------------------------------------------
// Saving to an older version.

namespace {

QeResBufPtr tableRoundTripPoint(int code, const QeGePoint3d& point) {
  QeResBufPtr rb = QeResBuf::newWithRestype(code);
  rb->setPoint3d(point);
  return rb;
}

QeResBufPtr tableRoundTripId(int code, const QeDbObjectId& id) {
  QeResBufPtr rb = QeResBuf::newWithRestype(code);
  rb->setObjectId(id);
  return rb;
}

// A plain block reference takes the table's place: its block-reference
// part, read back from what the table files.
void replaceTableByBlockReference(QeDbTable* table) {
  QeDbBlockReferencePtr reference = QeDbBlockReference::createObject();
  QeSmartPtr<QeDbDwgCopyFiler> filer = qedbNewCopyFiler(nullptr, table->database());
  table->writeDwgFields(filer.get());
  filer->rewind();
  table->handOverIdentity(reference.get());
  reference->readDwgFields(filer.get());
}

QeDbDataCellPtr tableRoundTripCell() {
  QeDbDataCellPtr cell = QeDbDataCell::createObject();
  if (!cell) throw QeError(eQeNullObjectPointer);
  return cell;
}

}  // namespace

void QeDbTableImpl::ensureTableGeometry() {
  if (!roundTripObjectId2.isNull()) return;
  QeDbDatabase* db = database();
  if (!db) return;
  QeDbTableGeometryPtr geometry = QeDbTableGeometry::createObject();
  QeDbTableGeometryImpl* g = geometry->geometryImpl();
  g->numRows = static_cast<std::int32_t>(numRows);
  g->numColumns = static_cast<std::int32_t>(numColumns);
  g->rows.assign(numRows, std::vector<QeTableCellGeometry>(numColumns));
  roundTripObjectId2 = db->addObject(geometry.get());
}

void QeDbTableImpl::splitBreakFragments(QeDbTable& table) {
  table.checkOpenForRead();
  QeDbObjectPtr ownerObject = table.ownerId().openObjectOrThrow(QeDb::kForWrite);
  auto* owner = dynamic_cast<QeDbBlockTableRecord*>(ownerObject.get());
  if (!owner) throw QeError(eQeNotThatKindOfClass);
  breakData.fragmentIds.clear();
  int top = 0, bottom = 0;
  labelRowCounts(top, bottom);
  const QeDbTableContentImpl* c = contentImpl();
  const int rows = c->numRows(), columns = c->numColumns();
  const QeGePoint3d origin = table.position();
  const int options = kCopyTableFormat | kCopyColumnWidths | kCopyRowHeights;
  const std::vector<QeDbTableBreakRowRange> ranges = breakData.rowRanges;
  for (std::size_t f = 1; f < ranges.size(); ++f) {
    const QeDbTableBreakRowRange& range = ranges[f];
    const int span = range.lastRow - range.firstRow;
    if (span < 0 || range.firstRow < 0 || range.lastRow >= rows) throw QeError(eQeInvalidIndex);
    QeDbTablePtr piece = QeDbTable::createObject();
    // A copy of rows, not a new table: no row styles of its own.
    piece->tableImpl()->stateFlags &= static_cast<std::uint8_t>(~QeTableState::kNotFromFile);
    piece->setPropertiesFrom(&table);
    piece->setDirection(direction);
    qedbblock::appendEntity(owner, piece.get());
    piece->setTableStyle(c->tableStyleId);
    piece->setPosition(origin + range.position.asVector());
    piece->setSize(top + bottom + span + 1, columns);
    QeDbTableContentImpl* to = piece->tableImpl()->contentImpl();
    if (top > 0) to->copyFrom(*c, {0, 0, top - 1, columns - 1}, 0, 0, options);
    to->copyFrom(*c, {range.firstRow, 0, range.lastRow, columns - 1}, top, 0, options);
    if (bottom > 0) to->copyFrom(*c, {rows - bottom, 0, rows - 1, columns - 1}, top + span + 1, 0, options);
    piece->recomputeTableBlock(true);
    breakData.fragmentIds.push_back(piece->objectId());
  }
}

void QeDbTableImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  QeDbBlockReferenceImpl::saveRoundTripData(object, saveArg, version);
  auto* table = dynamic_cast<QeDbTable*>(object);
  if (!table || !content) return;
  QeDbDatabase* db = object->database();
  const bool keep = qedbSaveRoundTrip(db);
  if (version <= QeDbVersion::kAC1009 || (version <= QeDbVersion::kAC1014 && saveArg == 1) || (version <= QeDbVersion::kAC1015 && !keep)) {
    replaceTableByBlockReference(table);
    return;
  }
  object->checkOpenForRead();
  if (breakData.options & 0x1) splitBreakFragments(*table);
  updateLegacyFromContent(*table, true);
  if ((version <= QeDbVersion::kAC1015 && saveArg != 0) || !keep || !db) return;

  QeSmartPtr<QeDbXrecord> xrecord;
  if (version <= QeDbVersion::kAC1021 || hasBreakData != 0 || saveArg == 1) {
    QeDbTableContentPtr copy = QeDbTableContent::createObject();
    takeContentData(*static_cast<QeDbTableContentImpl*>(copy->tableDataImpl()), *contentImpl());
    roundTripObjectId1 = db->addObject(copy.get());
    roundTripObjectId2 = QeDbObjectId();
    ensureTableGeometry();
    QeDbObjectPtr geometry = roundTripObjectId2.openObjectOrThrow(QeDb::kForWrite);
    copy->impl()->saveRoundTripData(copy.get(), saveArg, version);
    geometry->impl()->saveRoundTripData(geometry.get(), saveArg, version);
    qedbAddRecomposeId(db, object->objectId());
    xrecord = object->openExtensionXrecord(kRoundTripKey);
    copy->setOwnerId(xrecord->objectId());
    geometry->setOwnerId(xrecord->objectId());

    QeResBufChainBuilder chain;
    chain.add(QeResBuf::newString(102, k2008Marker));
    chain.add(tableRoundTripId(360, roundTripObjectId1));
    const QeDbTableBreakData& b = breakData;
    if (b.options != 0) {
      chain.add(QeResBuf::newInt16(70, 1));
      chain.add(QeResBuf::newInt32(90, b.options));
      chain.add(QeResBuf::newInt32(90, b.flowDirection));
      chain.add(QeResBuf::newDouble(40, b.spacing));
      chain.add(QeResBuf::newInt32(90, b.reserved1));
      chain.add(QeResBuf::newInt32(90, b.reserved2));
      chain.add(QeResBuf::newInt32(90, static_cast<std::int32_t>(b.heights.size())));
      for (const QeDbTableBreakHeight& h : b.heights) {
        chain.add(tableRoundTripPoint(10, h.position));
        chain.add(QeResBuf::newDouble(40, h.height));
        chain.add(QeResBuf::newInt32(90, h.flags));
      }
      chain.add(QeResBuf::newInt32(90, static_cast<std::int32_t>(b.rowRanges.size())));
      for (const QeDbTableBreakRowRange& r : b.rowRanges) {
        chain.add(tableRoundTripPoint(10, r.position));
        chain.add(QeResBuf::newInt32(90, r.firstRow));
        chain.add(QeResBuf::newInt32(90, r.lastRow));
      }
      chain.add(QeResBuf::newInt32(90, static_cast<std::int32_t>(b.fragmentIds.size())));
      for (const QeDbObjectId& id : b.fragmentIds) chain.add(tableRoundTripId(330, id));
    } else {
      chain.add(QeResBuf::newInt16(70, 2));
      chain.add(QeResBuf::newInt32(90, 1));
      chain.add(tableRoundTripPoint(10, QeGePoint3d()));
      chain.add(QeResBuf::newInt32(90, 0));
      chain.add(QeResBuf::newInt32(90, contentImpl()->numRows() - 1));
    }
    chain.add(tableRoundTripId(361, roundTripObjectId2));
    xrecord->setFromRbChain(chain.head.get());
  }
  if (version > QeDbVersion::kAC1018) return;

  if (!xrecord) xrecord = object->openExtensionXrecord(kRoundTripKey);
  QeResBufChainBuilder chain;
  if (QeResBufPtr held = xrecord->rbChain()) chain.add(held);
  chain.add(QeResBuf::newString(102, kPre2007Marker));
  chain.add(QeResBuf::newInt32(90, static_cast<std::int32_t>(numRows)));
  chain.add(QeResBuf::newInt32(91, static_cast<std::int32_t>(numColumns)));
  // The row types' value formats, each where the table overrides it.
  const struct {
    int id;
    std::int32_t bit;
    int codes[3];
  } formats[3] = {{24, 0x800000, {92, 93, 1}}, {25, 0x1000000, {94, 95, 2}}, {26, 0x2000000, {96, 97, 3}}};
  for (const auto& f : formats) {
    QeTableVariant v;
    if (!(overrideFlags & f.bit) || !getProperty(f.id, v)) continue;
    const QeTableFormatData& data = v.getFormatData();
    chain.add(QeResBuf::newInt32(f.codes[0], data.first));
    chain.add(QeResBuf::newInt32(f.codes[1], data.second));
    chain.add(QeResBuf::newString(f.codes[2], data.format));
  }
  chain.add(QeResBuf::newString(102, kCellMarker));
  QeDbDataTablePtr data = QeDbDataTable::createObject();
  const QeDbObjectId dataId = db->addObject(data.get(), xrecord->objectId());
  chain.add(tableRoundTripId(360, dataId));
  xrecord->setFromRbChain(chain.head.get());

  for (const int kind : {kDataCellDouble, kDataCellInt32, kDataCellInt32, kDataCellHardOwnershipId})
    data->appendColumn(kind, QeString());
  const int codePage = qedbMTextCodePage(db);
  for (std::uint32_t i = 0; i < numRows && i < cells.size(); ++i)
    for (std::uint32_t j = 0; j < numColumns && j < cells[i].size(); ++j) {
      const QeDbTableCell& cell = cells[i][j];
      QeSmartPtr<QeDbXrecord> valueRecord = QeDbXrecord::createObject();
      const QeDbObjectId valueId = db->addObject(valueRecord.get(), dataId);
      QeResBufPtr valueChain = cell.value.toResBuf();
      valueRecord->setFromRbChain(valueChain.get());
      QeDbDataCellPtr checksum = tableRoundTripCell(), overrides = tableRoundTripCell(),
                      extended = tableRoundTripCell(), value = tableRoundTripCell();
      checksum->setDouble(qedbTableTextChecksum(
          legacyCellValueText(*table, static_cast<int>(i), static_cast<int>(j)), codePage));
      overrides->setInt32(cell.overrideFlags);
      extended->setInt32(cell.extendedFlags);
      value->setHardOwnershipId(valueId);
      QeDbDataCellArray row;
      row.push_back(checksum).push_back(overrides).push_back(extended).push_back(value);
      data->appendRow(row);
    }
}
