/*
 * Loads attached drawings into a host database and takes them out again. A resolve locates and
 * opens the file, clones or maps its symbols through an id mapping, makes host blocks for its
 * nested references and then redirects the drawing's ids to the host records. That mapping stays
 * on the block, and its redirects have to be turned off before it is replaced or dropped. The
 * reference graph is filled from the host's block table and is used to find and break cycles. Undo
 * compares the recorded state with the present one and resolves or unloads again.
 */
#include "database/tables/QeDbXrefOperations.h"

#include <algorithm>
#include <functional>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbStandardIds.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDictionaryVars.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeMutexPoolGuard.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/core/QeDbClassRows.h"
#include "kernel/QeRxClass.h"

namespace {

// A null source id is skipped, but the host id is stored as it comes, even when null.
void mapPair(QeDbIdMapping& idMap, const QeDbObjectId& from, const QeDbObjectId& to) {
  if (!from.isNull()) idMap.assign(QeDbIdPair(from, to, false, true));
}

QeDbSymbolTablePtr openTable(const QeDbObjectId& id, int mode = QeDb::kForRead) {
  QeDbObjectPtr object = id.openObjectOrThrow(mode);
  QeDbSymbolTablePtr table = QeDbSymbolTable::cast(object.get());
  if (!table) throw QeError(eQeNotThatKindOfClass);
  return table;
}

// The records of a table, erased ones skipped.
std::vector<QeDbObjectId> recordIds(const QeDbObjectId& tableId) {
  std::vector<QeDbObjectId> ids;
  QeDbSymbolTablePtr table = openTable(tableId);
  for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table.get()); !it->done(); it->step())
    ids.push_back(it->getRecordId());
  return ids;
}

void requireSource(QeDbIdMapping& idMap) {
  if (!idMap.origDb()) throw QeError(eQeNoDatabase);
}

// Keeps the closing slash: /a/b.dwg gives /a/, and a bare file name gives an empty string.
QeString folderOf(const QeString& path) {
  const int slash = std::max(path.findLast(u'/'), path.findLast(u'\\'));
  return path.left(slash + 1);
}

// Splits a folder into its names, folding "." and ".."; false when ".."
// climbs above the start.
bool folderNames(const QeString& folder, std::vector<QeString>& names) {
  QeString work = folder;
  work.replace(u'\\', u'/');
  int start = 0;
  const int length = work.length();
  // The loop runs one step past the end so that a last name without a closing slash is taken too.
  // For /a/./b/../c the names become a, then a b, then a, then a c; the empty part before the
  // first slash is skipped.
  for (int i = 0; i <= length; ++i) {
    if (i < length && work[i] != u'/') continue;
    const QeString part = work.mid(start, i - start);
    start = i + 1;
    if (part.isEmpty() || part == QeString(u".")) continue;
    if (part == QeString(u"..")) {
      if (names.empty()) return false;
      names.pop_back();
      continue;
    }
    names.push_back(part);
  }
  return true;
}

// Only a leading slash or backslash counts, so a folder that begins with a drive letter is not
// absolute here.
bool isAbsolute(const QeString& path) {
  return !path.isEmpty() && (path[0] == u'/' || path[0] == u'\\');
}

QeDbObjectId placeholderBlock(QeDbDatabase* host) { return qedbAnonymousPlaceholderBlockId(host); }

// Gives null for a null id, for an id that does not open and for an object that is no block, so
// the result has to be checked before use.
QeSmartPtr<QeDbBlockTableRecord> openBlock(const QeDbObjectId& id, int mode) {
  QeDbObjectPtr object;
  if (id.isNull() || id.openObject(object, mode) != 0) return QeSmartPtr<QeDbBlockTableRecord>();
  return QeDbBlockTableRecord::cast(object.get());
}

// The redirect of the loaded drawing's ids to their records in the host.
void setRedirects(QeDbIdMapping& idMap, bool on) {
  // Works on the key side of each pair, the stubs of the attached drawing. Turning on skips pairs
  // without a value; turning off touches only stubs that carry the flag, so it can be repeated.
  // Erased keys are left alone both ways.
  for (QeDbIdMappingIterPtr it = idMap.makeIterator(); !it->done(); it->next()) {
    QeDbIdPair pair;
    if (!it->getMap(pair)) continue;
    QeDbStub* key = pair.key().stub();
    QeDbStub* value = pair.value().stub();
    if (!key || key->hasFlag(QeDbStubFlags::kErasedMask)) continue;
    if (on && value) {
      key->setRedirectTarget(value);
      key->setFlags(QeDbStubFlags::kRedirected);
    } else if (!on && key->hasFlag(QeDbStubFlags::kRedirected)) {
      key->clearFlags(QeDbStubFlags::kRedirected);
      key->removeExtension(QeDbStubFlags::kExtRedirect);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Binding steps

void qedbMapStandardXrefIds(QeDbIdMapping& idMap) {
  // Pairs the tables and standard records of both drawings before any cloning, so that clones
  // refer to the host's own tables, layer 0 and standard linetypes. A mapping without a
  // destination, or from a drawing to itself, is left untouched.
  QeDbDatabase* src = idMap.origDb();
  QeDbDatabase* dst = idMap.destDbAsSet();
  if (!dst || src == dst) return;
  requireSource(idMap);
  mapPair(idMap, src->layerTableId(), dst->layerTableId());
  if (!src->layerZeroId().isErasedOrNull()) mapPair(idMap, src->layerZeroId(), dst->layerZeroId());
  // The host's defpoints layer is asked for only when the drawing has one.
  if (!src->defpointsLayerId().isErasedOrNull()) mapPair(idMap, src->defpointsLayerId(), dst->defpointsLayerId(true));
  mapPair(idMap, src->linetypeTableId(), dst->linetypeTableId());
  mapPair(idMap, src->continuousLinetypeId(), dst->continuousLinetypeId());
  mapPair(idMap, src->byLayerLinetypeId(), dst->byLayerLinetypeId());
  mapPair(idMap, src->byBlockLinetypeId(), dst->byBlockLinetypeId());
  mapPair(idMap, src->regAppTableId(), dst->regAppTableId());
  mapPair(idMap, src->textStyleTableId(), dst->textStyleTableId());
  mapPair(idMap, src->viewTableId(), dst->viewTableId());
  mapPair(idMap, src->viewportTableId(), dst->viewportTableId());
  mapPair(idMap, src->ucsTableId(), dst->ucsTableId());
  mapPair(idMap, src->namedObjectsDictionaryId(), dst->namedObjectsDictionaryId());
}

void qedbCloneXrefRegApps(QeDbIdMapping& idMap) {
  requireSource(idMap);
  // The result is not needed; the call throws if the host's id is not a table, before the first
  // record is cloned.
  openTable(idMap.destDb()->regAppTableId());
  for (const QeDbObjectId& id : recordIds(idMap.origDb()->regAppTableId())) {
    QeDbObjectPtr record = id.openObjectOrThrow(QeDb::kForRead);
    record->wblockClone(idMap);
  }
}

// Clones the drawing's own layers into the host and ties each clone to the block that newXrefMap
// set as context object. The purge and the unload find the layers again by that block id.
void qedbCloneXrefLayers(QeDbIdMapping& idMap) {
  requireSource(idMap);
  const QeDbObjectId block = idMap.contextObjectId();
  openTable(idMap.destDb()->layerTableId());
  for (const QeDbObjectId& id : recordIds(idMap.origDb()->layerTableId())) {
    QeDbObjectPtr layer = id.openObjectOrThrow(QeDb::kForRead);
    const QeDbSymbolTableRecordImpl* impl = qedbRecordImpl(layer.get());
    // Layers that depend on the drawing's own references come with those.
    if (!impl || (impl->recordFlags() & QeDbRecordFlags::kDependent)) continue;
    QeDbObjectPtr clone = layer->wblockClone(idMap);
    // No clone came back for this layer, so there is nothing to tie to the block.
    if (!clone) continue;
    QeDbSymbolTableRecordImpl* cloneImpl = qedbRecordImpl(clone.get());
    if (!cloneImpl) throw QeError(eQeNotThatKindOfClass);
    cloneImpl->setXrefBlockId(clone.get(), block);
  }
}

// Takes the tables, the three standard linetypes and the named objects dictionary out of the
// mapping again. It has to run before keepMapping, which redirects every pair still there;
// otherwise the drawing's own tables would lead to the host's. The pairs of layer 0 and the
// defpoints layer stay.
void qedbUnmapStandardXrefIds(QeDbIdMapping& idMap) {
  QeDbDatabase* src = idMap.origDb();
  if (!src) throw QeError(eQeNoDatabase);
  for (const QeDbObjectId& id :
       {src->layerTableId(), src->linetypeTableId(), src->continuousLinetypeId(), src->byLayerLinetypeId(),
        src->byBlockLinetypeId(), src->regAppTableId(), src->textStyleTableId(), src->viewTableId(),
        src->viewportTableId(), src->ucsTableId(), src->namedObjectsDictionaryId()})
    idMap.del(QeDbIdPair(id));
}

namespace {
// Shared by the purge and the unload. With onlyUnresolved, dependent records without the resolved
// flag go and the kept ones are written to the collector; without it, every record of the block
// goes whatever its flags.
void eraseDependents(const QeDbObjectId& tableId, const QeDbObjectId& blockId, bool onlyUnresolved,
                     QeDbDwgFiler* collector) {
  for (const QeDbObjectId& id : recordIds(tableId)) {
    QeDbObjectPtr record = id.openObjectOrThrow(QeDb::kForRead);
    QeDbSymbolTableRecordImpl* impl = qedbRecordImpl(record.get());
    if (!impl || impl->xrefBlockId() != blockId) continue;
    if (onlyUnresolved) {
      if (!(impl->recordFlags() & QeDbRecordFlags::kDependent)) continue;
      if (impl->recordFlags() & QeDbRecordFlags::kResolved) {
        // Writing the kept record reports its pointers to the collector, which marks the records
        // it uses as resolved. The table of those records must therefore be purged after this one.
        if (collector) record->writeDwgFields(collector);
        continue;
      }
    }
    record = id.openObjectOrThrow(QeDb::kForWrite);
    record->erase();
  }
}
}  // namespace

void qedbEraseXrefDependentRecords(const QeDbObjectId& tableId, const QeDbObjectId& blockId,
                                   QeDbDwgFiler* collector) {
  eraseDependents(tableId, blockId, true, collector);
}

void qedbEraseRecordsOfXrefBlock(const QeDbObjectId& tableId, const QeDbObjectId& blockId) {
  eraseDependents(tableId, blockId, false, nullptr);
}

// ---------------------------------------------------------------------------
// Locating and warnings

QeString qedbLocateXrefDrawing(QeString& path, QeDbDatabase* referencing, QeDbDatabase* host) {
  // Returns the full name of the file found, or an empty string, and may rewrite path on the way.
  // A caller that wants to keep the stored path passes a copy.
  QeDbHostAppServices* services = host ? host->appServices() : nullptr;
  if (!services) return QeString();
  QeString found = services->locateFile(path, referencing, QeFindFileHint::XRefDrawing);
  // A path with a colon, such as one with a drive letter, is returned as found, with no second
  // search and no rewriting.
  if (path.find(u':') >= 0) return found;
  // The second search starts from the host drawing; here path keeps its text, since it is already
  // meant relative to the host.
  if (found.isEmpty()) return services->locateFile(path, host, QeFindFileHint::XRefDrawing);
  if (isAbsolute(path)) return found;
  // A relative path stays relative, now to the host drawing.
  std::vector<QeString> from;
  std::vector<QeString> to;
  const QeString hostFolder = folderOf(qedbDatabaseFileName(host));
  const QeString foundFolder = folderOf(found);
  // Without two folders that begin at a slash there is no shared root to count from, so the full
  // name found takes the place of the relative path.
  if (!isAbsolute(hostFolder) || !isAbsolute(foundFolder) || !folderNames(hostFolder, from) ||
      !folderNames(foundFolder, to)) {
    path = found;
    return found;
  }
  // With the host in /p/a/ and the file at /p/b/c/x.dwg, one leading name is shared; the remaining
  // a gives ../ and the remaining b and c give b/c/, so path becomes ../b/c/x.dwg. Names are
  // compared exactly, including case.
  std::size_t common = 0;
  while (common < from.size() && common < to.size() && from[common] == to[common]) ++common;
  QeString relative;
  for (std::size_t i = common; i < from.size(); ++i) relative += u"../";
  for (std::size_t i = common; i < to.size(); ++i) relative += to[i] + u"/";
  // Both files lie in one folder; ./ keeps the result visibly relative, as in ./x.dwg.
  if (relative.isEmpty()) relative = QeString(u"./");
  path = relative + found.mid(std::max(found.findLast(u'/'), found.findLast(u'\\')) + 1);
  return found;
}

// Without a database or host services the warning is dropped silently, so callers must not rely on
// it having been shown.
void qedbReportCircularXref(QeDbDatabase* db, const QeString& from, const QeString& to) {
  QeDbHostAppServices* services = db ? db->appServices() : nullptr;
  if (!services) return;
  services->warningMessage(0, services->formatMessageArgs(626, from.c_str(), to.c_str()));
}

// ---------------------------------------------------------------------------
// Graph

namespace {

// A record that opens and is no block is refused; one that does not open
// (held open elsewhere) is passed over.
QeSmartPtr<QeDbBlockTableRecord> openBlockOrThrow(const QeDbObjectId& id) {
  QeDbObjectPtr object;
  if (id.isNull() || id.openObject(object, QeDb::kForRead) != 0 || !object) return QeSmartPtr<QeDbBlockTableRecord>();
  QeSmartPtr<QeDbBlockTableRecord> block = QeDbBlockTableRecord::cast(object.get());
  if (!block) throw QeError(eQeNotThatKindOfClass);
  return block;
}

bool isReferencedMarked(const QeDbBlockTableRecord* block) {
  const QeDbBlockTableRecordImpl* impl = qedbBlockImpl(block);
  return impl && impl->hasFlag(QeDbBlockFlags::kReferenced);
}

// Written only where it changes.
void markReferenced(QeDbBlockTableRecord* block, bool on) {
  QeDbBlockTableRecordImpl* impl = qedbBlockImpl(block);
  // An unchanged marker returns before the upgrade, so filling a graph does not open blocks for
  // write without need.
  if (!impl || impl->hasFlag(QeDbBlockFlags::kReferenced) == on) return;
  try {
    if (!block->isWriteEnabled()) block->upgradeToWrite();
  } catch (const QeError&) {
    return;  // open elsewhere: its marker stays
  }
  impl->setFlag(QeDbBlockFlags::kReferenced, on);
}

// The node is a snapshot: name, status and database are copied now and do not follow later changes
// of the block.
QeSmartPtr<QeDbXrefGraphNode> xrefNodeOf(const QeDbBlockTableRecord* block) {
  QeSmartPtr<QeDbXrefGraphNode> node = QeDbXrefGraphNode::createObject();
  node->blockId = block->objectId();
  node->name = block->getName();
  node->status = qedbblock::xrefStatus(block);
  node->setData(qedbblock::xrefDatabase(block));
  return node;
}

}  // namespace

// Builds the graph in two passes. The first collects the reference blocks and clears their
// markers, the second marks those with live references and adds nodes and edges. The passes are
// separate because marking also reaches nested blocks, and a later clear would undo it.
void QeDbXrefGraph::fill(QeDbDatabase* db) {
  if (!db) throw QeError(eQeNoDatabase);
  clear();
  QeSmartPtr<QeDbXrefGraphNode> root = QeDbXrefGraphNode::createObject();
  root->setData(db);
  QeString name = qedbDatabaseFileName(db);
  // The root is named after the file without folder and extension: /p/plan.dwg gives plan.
  name = name.mid(std::max(name.findLast(u'/'), name.findLast(u'\\')) + 1);
  if (const int dot = name.findLast(u'.'); dot >= 0) name = name.left(dot);
  root->name = name;
  addNode(root.get());

  std::vector<QeDbObjectId> xrefs;
  for (const QeDbObjectId& id : recordIds(db->blockTableId())) {
    QeSmartPtr<QeDbBlockTableRecord> block = openBlockOrThrow(id);
    if (!block || !qedbblock::isExternalReference(block.get())) continue;
    xrefs.push_back(id);
    markReferenced(block.get(), false);
  }
  for (const QeDbObjectId& id : xrefs) {
    QeSmartPtr<QeDbBlockTableRecord> block = openBlockOrThrow(id);
    if (!block) continue;
    // The node may exist already, made when an earlier block listed this one as nested.
    QeDbXrefGraphNode* from = findNode(id);
    if (!from) {
      QeSmartPtr<QeDbXrefGraphNode> made = xrefNodeOf(block.get());
      // The raw pointer is used after made has gone, so it relies on the graph holding the node
      // that addNode receives.
      from = made.get();
      addNode(from);
    }
    if (qedbblock::hasBlockReferences(block.get())) {
      const bool live = qedbblock::hasLiveBlockReferences(block.get());
      if (live) markReferenced(block.get(), true);
      // The status is read again because the node was made before the marker was set.
      from->status = qedbblock::xrefStatus(block.get());
      // A block with status 1 hangs from the root only when it has live references; for any other
      // status it is enough that references exist.
      if (from->status != 1 || live) addEdge(rootNode(), from);
    }
    for (const QeDbObjectId& nested : qedbblock::nestedReferenceIds(block.get())) {
      QeDbXrefGraphNode* to = findNode(nested);
      if (!to) {
        QeSmartPtr<QeDbBlockTableRecord> inner = openBlockOrThrow(nested);
        if (!inner) continue;
        // The marker passes from the outer block to a nested one when its node is first made, so a
        // block reached only through a marked reference counts as referenced too.
        if (isReferencedMarked(block.get())) markReferenced(inner.get(), true);
        QeSmartPtr<QeDbXrefGraphNode> made = xrefNodeOf(inner.get());
        to = made.get();
        addNode(to);
      }
      // An edge back to the root is left out.
      if (to != rootNode()) addEdge(from, to);
    }
  }
}

namespace {
QeRxObjectPtr makeXrefGraphNode() { return QeRxObjectImpl<QeDbXrefGraphNode>::createObject(); }
}  // namespace

QEDB_DEFINE_MEMBERS(QeDbXrefGraphNode, QeDbGraphNode, u"QeDbXrefGraphNode", &makeXrefGraphNode)

void qedbGraphInitClasses() {
  // The base class is registered first because the derived class names it as its parent;
  // qedbGraphUninitClasses goes the other way round.
  QeDbGraphNode::rxInit();
  QeDbXrefGraphNode::rxInit();
}

void qedbGraphUninitClasses() {
  QeDbXrefGraphNode::rxUninit();
  QeDbGraphNode::rxUninit();
}

QeSmartPtr<QeDbXrefGraphNode> QeDbXrefGraphNode::createObject() {
  // Nodes can be made only while the class is registered, so qedbGraphInitClasses has to run
  // before any graph is filled.
  if (!desc()) throw QeError(eQeNotInitializedYet);
  return QeRxObjectImpl<QeDbXrefGraphNode>::createObject();
}

QeDbXrefGraphNode* QeDbXrefGraph::findNode(const QeDbObjectId& blockId) const {
  // A plain search from the newest node back, null when no node has the id; its cost grows with
  // the number of references.
  for (int i = numNodes() - 1; i >= 0; --i)
    if (xrefNode(i)->blockId == blockId) return xrefNode(i);
  return nullptr;
}

// ---------------------------------------------------------------------------
// Nested references

void qedbAttachNestedXrefs(QeDbIdMapping& idMap, QeDbBlockTableRecord* block) {
  // Gives each reference inside the attached drawing a block in the host, or the placeholder block
  // for overlays and for a drawing that refers back to the host. It then breaks cycles through the
  // block and erases host blocks left over from the last resolve.
  QeDbDatabase* source = idMap.origDb();
  QeDbDatabase* host = block->database();
  if (!source || !host) throw QeError(eQeNoDatabase);
  block->checkOpenForWrite(true, true);
  const QeDbObjectId blockId = block->objectId();
  // Copied before the list is cleared: the last loop compares these ids with the ones met again to
  // find the blocks that are no longer needed.
  const std::vector<QeDbObjectId> old = qedbblock::nestedReferenceIds(block);
  std::vector<QeDbObjectId> met;
  qedbblock::clearNestedReferenceIds(block);
  // Only drawing ids paired with a real host block go in here; these are the pairs the cycle check
  // may have to change.
  std::vector<QeDbObjectId> kept;
  for (const QeDbObjectId& id : recordIds(source->blockTableId())) {
    QeSmartPtr<QeDbBlockTableRecord> record = openBlock(id, QeDb::kForRead);
    if (!record || !qedbblock::isExternalReference(record.get())) continue;
    QeDbIdPair pair(id, QeDbObjectId(), true, true);
    // An overlay is not carried further than the drawing that holds it, so no host block is made
    // and its id leads to the placeholder.
    if (qedbblock::isOverlayReference(record.get())) {
      pair.setValue(placeholderBlock(host));
      idMap.assign(pair);
      continue;
    }
    QeString nestedPath = qedbblock::xrefPath(record.get());
    // nestedPath may come back rewritten relative to the host, and that form is stored on the host
    // block below.
    const QeString found = qedbLocateXrefDrawing(nestedPath, source, host);
    if (!found.isEmpty() && found.compareIgnoringCase(qedbDatabaseFileName(host)) == 0) {
      // The drawing refers back to the host.
      pair.setValue(placeholderBlock(host));
      qedbReportCircularXref(host, QeString(u"current drawing"), record->getName());
      idMap.assign(pair);
      continue;
    }
    QeDbSymbolTablePtr hostTable = openTable(host->blockTableId(), QeDb::kForWrite);
    QeSmartPtr<QeDbBlockTableRecord> made;
    const QeDbObjectId existing = hostTable->getIdAt(record->getName());
    if (existing.isNull()) {
      made = QeDbBlockTableRecord::createObject();
      made->setName(record->getName());
      qedbblock::setXrefPath(made.get(), nestedPath);
      if (QeDbBlockTableRecordImpl* impl = qedbBlockImpl(made.get())) {
        impl->setFlag(QeDbBlockFlags::kExternalReference, true);
        // The new block is not loaded here; it only takes over whether the drawing had its
        // reference unloaded.
        impl->setState(QeDbBlockState::kUnloaded, qedbblock::isUnloaded(record.get()));
      }
      pair.setValue(hostTable->add(made.get()));
    } else {
      made = openBlock(existing, QeDb::kForWrite);
      // A host block of the same name that is no external reference cannot stand for this one, so
      // the whole attach fails instead of changing it.
      if (!made || !qedbblock::isExternalReference(made.get())) throw QeError_DuplicateRecordName(existing);
      met.push_back(existing);
      pair.setValue(existing);
      // The stored path is replaced only when the file was found and the host block has no drawing
      // loaded, so a loaded reference keeps the path it has.
      if (qedbblock::xrefPath(made.get()) != nestedPath && !found.isEmpty() && !qedbblock::xrefDatabase(made.get()))
        qedbblock::setXrefPath(made.get(), nestedPath);
    }
    // A reference defined in the drawing but placed nowhere still gets its host block and its
    // pair, but does not count as nested.
    if (qedbblock::hasBlockReferences(record.get()))
      qedbblock::addNestedReferenceId(block, pair.value());
    kept.push_back(id);
    idMap.assign(pair);
  }

  // A reference that closes a cycle through this block is broken.
  QeDbXrefGraph graph;
  // The graph is read from the host's blocks, so it has to be filled after the nested ids above
  // are recorded; otherwise a new cycle would not show.
  graph.fill(host);
  QeDbXrefGraphNode* node = graph.findNode(blockId);
  if (graph.findCycles() && node && node != graph.rootNode() && !node->cycleOutRefs().empty()) {
    std::vector<QeDbObjectId> noted;
    for (QeDbGraphNode* neighbour : node->cycleOutRefs()) {
      const auto* reference = static_cast<const QeDbXrefGraphNode*>(neighbour);
      noted.push_back(reference->blockId);
      qedbReportCircularXref(host, block->getName(), reference->name);
    }
    for (const QeDbObjectId& id : kept) {
      QeDbIdPair pair(id);
      // The value is read back from the mapping, because the host id of each kept reference was
      // stored there and not in the list.
      if (!idMap.compute(pair)) continue;
      auto at = std::find(noted.begin(), noted.end(), pair.value());
      if (at == noted.end()) continue;
      qedbblock::removeNestedReferenceId(block, pair.value());
      pair.setValue(placeholderBlock(host));
      idMap.assign(pair);
      // Each cycle edge is settled once, and the loop stops as soon as none is left.
      noted.erase(at);
      if (noted.empty()) break;
    }
  }
  for (const QeDbObjectId& id : old) {
    if (std::find(met.begin(), met.end(), id) != met.end()) continue;
    QeSmartPtr<QeDbBlockTableRecord> stale = openBlock(id, QeDb::kForWrite);
    // A left-over block is erased only if nothing places it; one that is still used, or is the
    // block itself, stays.
    if (stale && !qedbblock::hasBlockReferences(stale.get()) && stale->objectId() != blockId) stale->erase();
  }
}

// ---------------------------------------------------------------------------
// Resolve, reresolve, release and unload

namespace {

QeRxEventImpl* events() {
  QeSmartPtr<QeRxEvent> service = GetRxEventService();
  return dynamic_cast<QeRxEventImpl*>(service.get());
}

// Without an event service the call does nothing, so the notices never stop a resolve.
void fire(const std::function<void(QeRxEventReactor*)>& call) {
  if (QeRxEventImpl* service = events()) service->fireEach(call);
}

// A map from the attached drawing into the host, through the block.
QeDbIdMappingPtr newXrefMap(QeDbDatabase* xref, QeDbDatabase* host, const QeDbObjectId& blockId) {
  // The block is stored as the context object, from which qedbCloneXrefLayers takes it. VISRETAIN
  // decides about records already in the host: on, they are kept; off, the drawing's versions
  // replace them.
  QeDbIdMappingPtr idMap = QeDbIdMapping::createObject();
  if (!idMap) throw QeError(eQeNotThatKindOfClass);
  idMap->setOrigDb(xref);
  idMap->setContextObjectId(blockId);
  idMap->setDeepCloneContext(QeDbCloneContext::kInsert);
  idMap->setDuplicateRecordCloning(host->getVISRETAIN() ? QeDbDuplicateRecord::kKeep
                                                        : QeDbDuplicateRecord::kReplace);
  idMap->setDestDb(host);
  return idMap;
}

// The symbols of the attached drawing cloned or mapped into the host.
void bindSymbols(QeDbIdMapping& idMap, const QeDbObjectId& blockId, bool withScales) {
  // The order matters: the standard ids come first so that the cloning steps find them paired, and
  // shape styles are mapped before the layers, so that clones that follow can use the host's
  // styles. A reresolve leaves out the scales.
  qedbMapStandardXrefIds(idMap);
  qedbCloneXrefRegApps(idMap);
  qedbMapXrefPlotStyleNames(idMap);
  qedbCloneXrefMaterials(idMap);
  qedbMapShapeTextStyles(idMap, blockId);
  qedbCloneXrefLayers(idMap);
  if (withScales) qedbCloneXrefScales(idMap);
}

// The attached drawing's lookups by name sort their index again.
void unsortNameIndexes(QeDbDatabase* xref) {
  // To be called after the redirects change: the ids in these tables may then lead to other
  // records, and an index sorted by the former names no longer holds.
  for (const QeDbObjectId& id : {xref->layerTableId(), xref->linetypeTableId(), xref->textStyleTableId()}) {
    QeDbObjectPtr table;
    if (id.isNull() || id.openObject(table, QeDb::kForRead) != 0) continue;
    if (QeDbSymbolTableImpl* impl = qedbTableImpl(table.get())) impl->setSorted(false);
  }
}

// The map of this resolve replaces the last one: the drawing's ids now
// lead to their records in the host.
void keepMapping(QeDbBlockTableRecordImpl* impl, const QeDbIdMappingPtr& idMap) {
  // The old redirects go off first. A drawing id found in both mappings would otherwise get its
  // new redirect and lose it again at once.
  if (impl->xrefMapping) setRedirects(*impl->xrefMapping, false);
  setRedirects(*idMap, true);
  impl->xrefMapping = idMap;
}

// Records of the block that the coming resolve does not bring again are
// left unresolved, so that the purge after it takes them away.
void clearResolved(const QeDbObjectId& tableId, const QeDbObjectId& blockId) {
  for (const QeDbObjectId& id : recordIds(tableId)) {
    QeDbObjectPtr record = id.openObjectOrThrow(QeDb::kForRead);
    QeDbSymbolTableRecordImpl* impl = qedbRecordImpl(record.get());
    if (!impl || impl->xrefBlockId() != blockId || !(impl->recordFlags() & QeDbRecordFlags::kResolved)) continue;
    record = id.openObjectOrThrow(QeDb::kForWrite);
    record->checkOpenForWrite(true, true);
    impl->setRecordFlags(static_cast<std::uint8_t>(impl->recordFlags() & ~QeDbRecordFlags::kResolved));
  }
}

// Undo recording of the host suspended for a scope.
class UndoSuspended {
public:
  // The destructor lifts the suspension even when an erase in between throws, so the host does not
  // stay without undo recording. The database must outlive the object.
  explicit UndoSuspended(QeDbDatabase* db) : m_db(db) { m_db->adjustUndoSuppression(true); }
  ~UndoSuspended() { m_db->adjustUndoSuppression(false); }
  UndoSuspended(const UndoSuspended&) = delete;
  UndoSuspended& operator=(const UndoSuspended&) = delete;

private:
  QeDbDatabase* m_db;
};

}  // namespace

// Loads the drawing behind the block and returns 0, or an error code for a failure of its own
// steps. A block that is loaded and not marked unloaded is done at once.
int qedbResolveXrefBlock(QeDbBlockTableRecord* block) {
  if (!block) return eQeNullObjectPointer;
  QeDbBlockTableRecordImpl* impl = qedbBlockImpl(block);
  if (!impl) return eQeNotThatKindOfClass;
  if (!impl->hasState(QeDbBlockState::kUnloaded) && impl->xrefDatabase) return 0;
  QeDbDatabase* host = block->database();
  if (!host) return eQeNoDatabase;
  // Resolves within one database run one at a time.
  QeMutexPoolGuard guard;
  mutexPoolLock(guard, block->ownerId().stub(), host);
  const QeDbObjectId blockId = block->objectId();
  // Recorded before anything changes, so it holds the state an undo has to return to.
  host->writeXrefStateUndo(QeDbDatabase::kUndoXrefResolve, blockId, impl->xrefDatabase != nullptr,
                           impl->hasState(QeDbBlockState::kUnloaded));
  block->checkOpenForWrite(true, true);
  impl->setState(QeDbBlockState::kUnloaded, false);
  // The drawing is still held and was only marked unloaded, so clearing that mark was all there
  // was to do.
  if (impl->xrefDatabase) return 0;
  // A copy, because the search may rewrite its argument; the path stored on the block stays as it
  // was.
  QeString path = impl->xrefPath;
  const QeString found = qedbLocateXrefDrawing(path, host, host);
  if (found.isEmpty()) {
    impl->setState(QeDbBlockState::kNotFound, true);
    return eQeFileNotFound;
  }
  QeDbHostAppServices* services = host->appServices();
  QeDbIdMappingPtr idMap;
  bool begun = false;
  try {
    // The nested blocks the resolve drops are those nothing references, on
    // file as well as read.
    host->completeLoading();
    host->startTransaction();
    // From here on a failure has a transaction to abort and listeners to tell; an error in
    // completeLoading above needs neither.
    begun = true;
    impl->setState(QeDbBlockState::kNotFound, false);
    QeDbDatabasePtr xref(services->openDrawingFile(found), kQeAdoptRef);
    // Thrown with the file-not-found code, so the handler below sets the not-found state along
    // with the load failure.
    if (!xref) throw QeError(eQeFileNotFound);
    if (QeRxEventImpl* service = events()) service->fireXrefLoadBegin(host, found, xref.get());
    idMap = newXrefMap(xref.get(), host, blockId);
    fire([&](QeRxEventReactor* r) { r->beginDeepClone(host, *idMap); });
    idMap->setOperationOpen(true);
    const bool visRetain = host->getVISRETAIN();
    // Flags are cleared before the binding sets them anew. A layer A that the drawing has dropped
    // since the last load stays unmarked and is erased below, while a layer B that is bound again
    // is kept.
    if (visRetain)
      for (const QeDbObjectId& table : {host->layerTableId(), host->linetypeTableId(), host->textStyleTableId()})
        clearResolved(table, blockId);
    bindSymbols(*idMap, blockId, true);
    fire([&](QeRxEventReactor* r) { r->beginDeepCloneXlation(*idMap); });
    if (QeRxEventImpl* service = events()) service->fireXrefLoadCloned(host, xref.get());
    // Pointers inside the clones are translated through the mapping, so all symbols have to be
    // cloned or mapped before this.
    qedbXlateClonedObjects(*idMap);
    qedbAttachNestedXrefs(*idMap, block);
    qedbUnmapStandardXrefIds(*idMap);
    keepMapping(impl, idMap);
    unsortNameIndexes(xref.get());
    // The block and the drawing now point at each other; qedbIsAttachedXrefDatabase checks both
    // directions.
    qedbblock::setXrefDatabase(block, xref.get());
    xref->setXrefBlockId(blockId);
    if (visRetain) {
      // Linetypes of kept layers and text styles of kept linetypes stay.
      QeStaticRxObject<QeDbXrefPurgeFiler<QeDbLinetypeTableRecord>> linetypes(host);
      // Layers are purged first, then linetypes, then text styles: each pass marks what its kept
      // records use in the next table, so another order would erase records still in use.
      qedbEraseXrefDependentRecords(host->layerTableId(), blockId, &linetypes);
      QeStaticRxObject<QeDbXrefPurgeFiler<QeDbTextStyleTableRecord>> styles(host);
      qedbEraseXrefDependentRecords(host->linetypeTableId(), blockId, &styles);
      qedbEraseXrefDependentRecords(host->textStyleTableId(), blockId);
    }
    idMap->setOperationOpen(false);
    host->endTransaction();
    fire([&](QeRxEventReactor* r) { r->endDeepClone(*idMap); });
    if (QeRxEventImpl* service = events()) service->fireXrefLoadEnd(host);
    return 0;
  } catch (const QeError& error) {
    if (begun) {
      if (idMap) {
        fire([&](QeRxEventReactor* r) { r->abortDeepClone(*idMap); });
        idMap->setOperationOpen(false);
      }
      if (QeRxEventImpl* service = events()) service->fireXrefLoadAbort(host);
      try {
        // An error from the abort itself is swallowed so that the caller gets the code of the
        // first failure.
        if (host->numActiveTransactions() > 0) host->abortTransaction();
      } catch (const QeError&) {
      }
    }
    if (idMap && impl->xrefMapping == idMap) impl->xrefMapping = QeDbIdMappingPtr();
    impl->setState(QeDbBlockState::kLoadFailed, true);
    if (error.code() == eQeFileNotFound) impl->setState(QeDbBlockState::kNotFound, true);
    // An error that carries the OK code is turned into another one, so a failed load is never
    // returned as success.
    return error.code() != eQeOk ? static_cast<int>(error.code()) : static_cast<int>(eQeInvalidInput);
  }
}

QeDbObjectId qedbAnonymousPlaceholderBlockId(QeDbDatabase* db) {
  if (!db) throw QeError(eQeNullObjectPointer);
  // A reference into the database's own data: the assignment further down stores the new id there,
  // and later calls return the same block. If that block was erased, a new one is made.
  QeDbObjectId& kept = db->dbImpl()->m_placeholderBlockId;
  if (!kept.isErasedOrNull()) return kept;
  QeDbSymbolTablePtr table = openTable(db->blockTableId(), QeDb::kForWrite);
  QeSmartPtr<QeDbBlockTableRecord> placeholder = QeDbBlockTableRecord::createObject();
  placeholder->setName(QeString(u"*U"));
  kept = table->add(placeholder.get());
  return kept;
}

// Binds an attached drawing again from the copy already in memory, without reading its file. It
// reports failures by throwing and sends none of the notices that qedbResolveXrefBlock sends.
void QeDbDatabase::reresolveIntoHost(QeDbDatabase* xrefDb) {
  if (!xrefDb) throw QeError(eQeNullObjectPointer);
  const QeDbObjectId blockId = xrefDb->xrefBlockId();
  QeDbDatabase* host = blockId.database();
  if (!host) throw QeError(eQeNoDatabase);
  QeSmartPtr<QeDbBlockTableRecord> block = openBlock(blockId, QeDb::kForWrite);
  QeDbBlockTableRecordImpl* impl = block ? qedbBlockImpl(block.get()) : nullptr;
  if (!impl) throw QeError(eQeNotThatKindOfClass);
  // A drawing the block let go of would bind stale records over those of
  // the one it holds now.
  if (impl->xrefDatabase != xrefDb) throw QeError(eQeWrongDatabase);
  // The drawing's ids lead to its own objects again while they are cloned;
  // a failure gives the last mapping back.
  const QeDbIdMappingPtr previous = impl->xrefMapping;
  if (previous) setRedirects(*previous, false);
  // Emptied because the old redirects are already off; keepMapping then has only the new ones to
  // turn on.
  impl->xrefMapping = QeDbIdMappingPtr();
  host->startTransaction();
  try {
    QeDbIdMappingPtr idMap = newXrefMap(xrefDb, host, blockId);
    idMap->setOperationOpen(true);
    bindSymbols(*idMap, blockId, false);
    qedbXlateClonedObjects(*idMap);
    qedbAttachNestedXrefs(*idMap, block.get());
    qedbUnmapStandardXrefIds(*idMap);
    keepMapping(impl, idMap);
    if (QeDbStub* space = xrefDb->modelSpaceId().stub()) space->setFlags(kIdMapHasPair);
    unsortNameIndexes(xrefDb);
    idMap->setOperationOpen(false);
    host->endTransaction();
  } catch (...) {
    if (host->numActiveTransactions() > 0) host->abortTransaction();
    if (previous) {
      // If the failure came after keepMapping, the new redirects are on and must go off before
      // those of the previous mapping return.
      if (impl->xrefMapping) setRedirects(*impl->xrefMapping, false);
      setRedirects(*previous, true);
      impl->xrefMapping = previous;
    }
    throw;
  }
}

// Cuts the link from the drawing's ids to the host records but leaves the drawing loaded and the
// host records in place. A null drawing is ignored.
void QeDbDatabase::releaseXrefMapping(QeDbDatabase* xrefDb) {
  if (!xrefDb) return;
  if (QeSmartPtr<QeDbBlockTableRecord> block = openBlock(xrefDb->xrefBlockId(), QeDb::kForRead)) {
    QeDbBlockTableRecordImpl* impl = qedbBlockImpl(block.get());
    // The mapping of a drawing loaded since in its place is not this one's.
    if (impl && impl->xrefMapping && impl->xrefDatabase == xrefDb) {
      setRedirects(*impl->xrefMapping, false);
      impl->xrefMapping = QeDbIdMappingPtr();
    }
  }
  unsortNameIndexes(xrefDb);
  // Cached ids may have been answered through the redirects.
  QeDbDatabaseImpl* impl = QeDbDatabase::getImpl(xrefDb);
  // Emptied so that each id is looked up again in the drawing itself and does not keep pointing at
  // a host record.
  for (QeDbObjectId* cached :
       {&impl->m_modelSpaceId, &impl->m_regAppAcadId, &impl->m_layerZeroId, &impl->m_byLayerLinetypeId,
        &impl->m_byBlockLinetypeId, &impl->m_continuousLinetypeId, &impl->m_byLayerMaterialId,
        &impl->m_byBlockMaterialId, &impl->m_globalMaterialId, &impl->m_mlineStyleDictionaryId})
    *cached = QeDbObjectId();
  qedbResetStandardStyleIds(xrefDb);
}

bool qedbIsAttachedXrefDatabase(QeDbDatabase* xrefDb) {
  if (!xrefDb || xrefDb->xrefBlockId().isErasedOrNull()) return false;
  QeSmartPtr<QeDbBlockTableRecord> block = openBlock(xrefDb->xrefBlockId(), QeDb::kForRead);
  QeDbBlockTableRecordImpl* impl = block ? qedbBlockImpl(block.get()) : nullptr;
  // Both directions have to agree: a drawing that still names a block which meanwhile holds
  // another drawing is not attached.
  return impl && impl->xrefDatabase == xrefDb && !impl->hasState(QeDbBlockState::kUnloaded);
}

void qedbPrepareLongTransactionOrigin(QeDbDatabase* origin) {
  if (!qedbIsAttachedXrefDatabase(origin)) return;
  QeSmartPtr<QeDbBlockTableRecord> block = openBlock(origin->xrefBlockId(), QeDb::kForRead);
  // The check above has just opened this same block and found its data, so neither is tested for
  // null again.
  if (qedbBlockImpl(block.get())->xrefMapping) block->database()->releaseXrefMapping(origin);
}

namespace {
// Host blocks made for the references of the unloaded drawing go with it,
// unless something else in the host still places or nests them.
void dropNestedBlocks(QeDbBlockTableRecord* block) {
  QeDbDatabase* host = block->database();
  // Copied before the block's list is cleared, since the last loop still needs the ids.
  const std::vector<QeDbObjectId> nested = qedbblock::nestedReferenceIds(block);
  qedbblock::clearNestedReferenceIds(block);
  std::vector<QeDbObjectId> stillNested;
  // Gathers what every other block in the host nests; the block being unloaded is left out so that
  // it cannot hold its own children.
  for (const QeDbObjectId& id : recordIds(host->blockTableId())) {
    QeSmartPtr<QeDbBlockTableRecord> other = openBlock(id, QeDb::kForRead);
    if (!other || id == block->objectId()) continue;
    for (const QeDbObjectId& each : qedbblock::nestedReferenceIds(other.get())) stillNested.push_back(each);
  }
  for (const QeDbObjectId& id : nested) {
    if (std::find(stillNested.begin(), stillNested.end(), id) != stillNested.end()) continue;
    QeSmartPtr<QeDbBlockTableRecord> child = openBlock(id, QeDb::kForWrite);
    // A child with its own drawing loaded, or with references that place it, stays in the host.
    if (!child || qedbblock::xrefDatabase(child.get()) || qedbblock::hasBlockReferences(child.get())) continue;
    child->erase();
  }
}
}  // namespace

// Takes the drawing's content out of the host but keeps the block and its path, so that it can be
// resolved again. Without a loaded drawing only the unloaded mark is set.
int qedbUnloadXrefBlock(QeDbBlockTableRecord* block) {
  if (!block) return eQeNullObjectPointer;
  QeDbDatabase* host = block->database();
  if (!host) return eQeNoDatabase;
  QeDbBlockTableRecordImpl* impl = qedbBlockImpl(block);
  if (!impl) return eQeNotThatKindOfClass;
  // The nested blocks dropped below are those nothing references, on file
  // as well as read.
  try {
    // A failure here returns before anything is recorded or changed.
    host->completeLoading();
  } catch (const QeError& error) {
    return error.code() != eQeOk ? static_cast<int>(error.code()) : static_cast<int>(eQeInvalidInput);
  }
  // Undone, the record loads the drawing again: what the unload takes away
  // is not recorded itself.
  host->writeXrefStateUndo(QeDbDatabase::kUndoXrefUnload, block->objectId(), impl->xrefDatabase != nullptr,
                           impl->hasState(QeDbBlockState::kUnloaded));
  block->checkOpenForWrite(true, true);
  if (impl->xrefDatabase) {
    UndoSuspended suspended(host);
    const QeDbObjectId blockId = block->objectId();
    // With VISRETAIN on, the dependent records stay in the host, where the next resolve finds them
    // and keeps their settings.
    if (!host->getVISRETAIN()) {
      qedbEraseRecordsOfXrefBlock(host->layerTableId(), blockId);
      qedbEraseRecordsOfXrefBlock(host->linetypeTableId(), blockId);
      qedbEraseRecordsOfXrefBlock(host->textStyleTableId(), blockId);
    }
    qedbblock::clearEntities(block);
    dropNestedBlocks(block);
    if (impl->xrefMapping) {
      // The redirects sit on the drawing's own stubs, so they have to go off while the block still
      // holds the drawing.
      setRedirects(*impl->xrefMapping, false);
      impl->xrefMapping = QeDbIdMappingPtr();
    }
    qedbblock::setXrefDatabase(block, nullptr);
  }
  impl->setState(QeDbBlockState::kUnloaded, true);
  return 0;
}

// Brings the block back to a recorded state by comparing it with the present one. For an unload
// the record says loaded and not unloaded; the block now has no drawing, so it is resolved, which
// clears the unloaded mark as well.
void qedbReplayXrefStateUndo(QeDbDatabase* host, const QeDbObjectId& blockId, bool hadXrefDatabase,
                             bool wasUnloaded) {
  QeSmartPtr<QeDbBlockTableRecord> block = openBlock(blockId, QeDb::kForWrite);
  QeDbBlockTableRecordImpl* impl = block ? qedbBlockImpl(block.get()) : nullptr;
  if (!impl || block->database() != host) return;
  if (hadXrefDatabase && !impl->xrefDatabase) {
    // A drawing that cannot be loaded again leaves its state on the block.
    qedbResolveXrefBlock(block.get());
  } else if (!hadXrefDatabase && impl->xrefDatabase) {
    // Done before the unload because it also empties the ids cached in the drawing, which the
    // unload does not do.
    host->releaseXrefMapping(impl->xrefDatabase);
    qedbUnloadXrefBlock(block.get());
  }
  // Compared last, since both the resolve and the unload change this mark themselves.
  if (impl->hasState(QeDbBlockState::kUnloaded) != wasUnloaded) {
    block->checkOpenForWrite(true, true);
    impl->setState(QeDbBlockState::kUnloaded, wasUnloaded);
  }
}
