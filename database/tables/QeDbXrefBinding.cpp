// Binding steps of an attached drawing that work on dictionaries (plot style
// names, materials, scales) and on shape-file text styles, and the
// collector that keeps what kept dependent records use.

#include <map>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "kernel/QeRxClass.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "database/tables/QeDbXrefOperations.h"

namespace {

QeDbDictionaryPtr openDictionary(const QeDbObjectId& id, int mode) {
  QeDbObjectPtr object = id.openObjectOrThrow(mode);
  QeDbDictionaryPtr dictionary = QeDbDictionaryPtr::cast(object.get());
  // A failed cast throws, so callers use the returned pointer without a null check.
  if (!dictionary) throw QeError(eQeNotThatKindOfClass);
  return dictionary;
}

// Entries in storage order: the dictionary is changed while they are used.
std::vector<std::pair<QeString, QeDbObjectId>> entriesOf(const QeDbDictionary* dictionary) {
  std::vector<std::pair<QeString, QeDbObjectId>> entries;
  for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(dictionary, 1); it && !it->done(); it->next())
    entries.emplace_back(it->name(), it->objectId());
  return entries;
}

void requireDatabases(QeDbIdMapping& idMap) {
  if (!idMap.origDb() || !idMap.destDb()) throw QeError(eQeNoDatabase);
}

QeDbSymbolTablePtr openTable(const QeDbObjectId& id) {
  QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
  QeDbSymbolTablePtr table = QeDbSymbolTable::cast(object.get());
  if (!table) throw QeError(eQeNotThatKindOfClass);
  return table;
}

// The shape-file styles of a text style table: file name, id.
std::vector<std::pair<QeString, QeDbObjectId>> shapeStyles(const QeDbObjectId& tableId) {
  std::vector<std::pair<QeString, QeDbObjectId>> styles;
  QeDbSymbolTablePtr table = openTable(tableId);
  for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table.get()); !it->done(); it->step()) {
    QeDbObjectPtr object;
    // A style that cannot be opened is passed over instead of stopping the whole binding.
    if (it->getRecordId().openObject(object, QeDb::kForRead) != 0) continue;
    const auto* style = dynamic_cast<const QeDbTextStyleRecord*>(object.get());
    if (style && style->isShapeFile()) styles.emplace_back(style->fileName(), it->getRecordId());
  }
  return styles;
}

// Sets the flag that spares a dependent record from qedbEraseXrefDependentRecords. A record that
// already has it is left unchanged, so marking twice does no harm.
void markResolved(const QeDbObjectId& id) {
  QeDbObjectPtr record = id.openObjectOrThrow(QeDb::kForWrite);
  QeDbSymbolTableRecordImpl* impl = qedbRecordImpl(record.get());
  if (!impl || (impl->recordFlags() & QeDbRecordFlags::kResolved)) return;
  record->checkOpenForWrite(true, true);
  impl->setRecordFlags(impl->recordFlags() | QeDbRecordFlags::kResolved);
}

}  // namespace

// Pairs each plot style name of the attached drawing with the host's entry of that name and adds a
// placeholder where the host has none. Nothing is cloned, so the host's own entry wins for a
// shared name.
void qedbMapXrefPlotStyleNames(QeDbIdMapping& idMap) {
  requireDatabases(idMap);
  QeDbDictionaryPtr source = openDictionary(idMap.origDb()->plotStyleNameDictionaryId(true), QeDb::kForRead);
  QeDbDictionaryPtr host = openDictionary(idMap.destDb()->plotStyleNameDictionaryId(true), QeDb::kForWrite);
  // Both sides are checked before the first pair is assigned, so a wrong dictionary leaves the
  // host's entries and the mapping as they were.
  if (!dynamic_cast<QeDbDictionaryWithDefault*>(source.get()) || !dynamic_cast<QeDbDictionaryWithDefault*>(host.get()))
    throw QeError(eQeNotThatKindOfClass);
  for (const auto& [name, id] : entriesOf(source.get())) {
    QeDbObjectId value = host->getIdAt(name);
    if (value.isNull()) {
      QeSmartPtr<QeDbPlaceHolder> placeholder = QeDbPlaceHolder::createObject();
      if (!placeholder) throw QeError(eQeNullObjectPointer);
      value = host->putByName(name, placeholder.get());
    }
    idMap.assign(QeDbIdPair(id, value, false, true));
  }
}

// Merges materials by name: one the host already has is only mapped to it, any other is cloned and
// entered in the host dictionary under its old name.
void qedbCloneXrefMaterials(QeDbIdMapping& idMap) {
  requireDatabases(idMap);
  const QeDbObjectId sourceId = idMap.origDb()->materialDictionaryId(false);
  // Without a material dictionary in the drawing there is nothing to bring, and the host's
  // dictionary is not even asked for.
  if (sourceId.isErasedOrNull()) return;
  const QeDbObjectId hostId = idMap.destDb()->materialDictionaryId(true);
  idMap.assign(QeDbIdPair(sourceId, hostId, true, true));
  QeDbDictionaryPtr source = openDictionary(sourceId, QeDb::kForRead);
  QeDbDictionaryPtr host = openDictionary(hostId, QeDb::kForWrite);
  for (const auto& [name, id] : entriesOf(source.get())) {
    const QeDbObjectId existing = host->getIdAt(name);
    if (!existing.isNull()) {
      idMap.assign(QeDbIdPair(id, existing, false, true));
      continue;
    }
    QeDbObjectPtr material;
    if (id.openObject(material, QeDb::kForRead) != 0 || !material) continue;
    material->wblockClone(idMap);
    // The clone is found through the mapping; a material that left no pair or a null value there
    // gets no entry in the host.
    QeDbIdPair pair(id);
    if (!idMap.compute(pair) || pair.value().isNull()) continue;
    QeDbObjectPtr clone = pair.value().openObjectOrThrow(QeDb::kForWrite);
    host->putByName(name, clone.get());
    // The clone was put into its dictionary by hand just above, so its owner counts as translated
    // from here on.
    pair.setOwnerXlated(true);
    idMap.assign(pair);
  }
}

// Unlike the materials, scales are not compared by name here; each one that opens is handed to
// wblockClone, which works from the dictionary pair assigned first.
void qedbCloneXrefScales(QeDbIdMapping& idMap) {
  requireDatabases(idMap);
  const QeDbObjectId sourceId = idMap.origDb()->scaleListDictionaryId(false);
  if (sourceId.isErasedOrNull()) return;
  const QeDbObjectId hostId = idMap.destDb()->scaleListDictionaryId(true);
  idMap.assign(QeDbIdPair(sourceId, hostId, true, true));
  QeDbDictionaryPtr source = openDictionary(sourceId, QeDb::kForRead);
  // Opened only as a check: it throws when the host's id does not lead to a dictionary, before any
  // scale is cloned.
  openDictionary(hostId, QeDb::kForRead);
  for (const auto& entry : entriesOf(source.get())) {
    QeDbObjectPtr scale;
    if (entry.second.openObject(scale, QeDb::kForRead) != 0 || !scale) continue;
    scale->wblockClone(idMap);
  }
}

// Maps the drawing's shape-file styles to host styles that use the same file, whatever the records
// are called. A style without a match gets no pair here.
void qedbMapShapeTextStyles(QeDbIdMapping& idMap, const QeDbObjectId& blockId) {
  requireDatabases(idMap);
  // Exact comparison of the file names, as the files are found by them.
  std::map<QeString, QeDbObjectId> hostStyles;
  // emplace keeps the first entry, so of several host styles with one file the first in table
  // order is used.
  for (const auto& [file, id] : shapeStyles(idMap.destDb()->textStyleTableId())) hostStyles.emplace(file, id);
  if (hostStyles.empty()) return;
  for (const auto& [file, id] : shapeStyles(idMap.origDb()->textStyleTableId())) {
    auto found = hostStyles.find(file);
    if (found == hostStyles.end()) continue;
    idMap.assign(QeDbIdPair(id, found->second, false, true));
    QeDbObjectPtr hostStyle = found->second.openObjectOrThrow(QeDb::kForRead);
    const QeDbSymbolTableRecordImpl* impl = qedbRecordImpl(hostStyle.get());
    // A host style that came with this same block is in use again, so it is marked resolved; the
    // purge at the end of a resolve would otherwise erase it.
    if (impl && (impl->recordFlags() & QeDbRecordFlags::kDependent) && impl->xrefBlockId() == blockId) {
      hostStyle.release();
      markResolved(found->second);
    }
  }
}

// Called for each hard pointer a kept record writes: a dependent record of the wanted class is
// marked resolved, and so outlives the purge of its own table.
void QeDbXrefPurgeFilerBase::wrHardPointerId(const QeDbObjectId& id) {
  QeDbObjectPtr object;
  if (id.isErasedOrNull() || id.openObject(object, QeDb::kForRead) != 0 || !object) return;
  if (!m_recordClass || !object->classDescriptor()->inheritsFrom(m_recordClass)) return;
  const QeDbSymbolTableRecordImpl* impl = qedbRecordImpl(object.get());
  if (!impl || !(impl->recordFlags() & QeDbRecordFlags::kDependent)) return;
  // The read access is given up first, because markResolved opens the same record for write.
  object.release();
  markResolved(id);
}
