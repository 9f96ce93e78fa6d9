/*
 * Implements the block record: names, entity list, begin and end markers, links to references and
 * attached drawings, undo, cloning and drawing. The functions in qedbblock work on the impl object
 * behind a record, and the public class calls them. Work on the entity list first converts a chain
 * still on file, or drops that chain when the list is replaced. Recorded changes write an opcode
 * with its data to the undo filer; applyUndoRecord reads them back and writes the counterpart for
 * redo. An anonymous block has two names, a short one such as "*U" and a full one such as "*U12"
 * that ends in its item index.
 */
#include "database/tables/QeDbBlockTableRecord.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbAuditController.h"
#include "database/core/QeDbDatabaseModelState.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbIdMapping.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeResBuf.h"
#include "database/layouts/QeDbAnnotativeObjectPE.h"
#include "database/tables/QeDbBlockTable.h"
#include "database/tables/QeDbXrefOperations.h"
#include "database/core/QeDbTablesCommon.h"
#include "kernel/QeCachedCast.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"
#include "graphics/gi/QeGiViewportDraw.h"
#include "graphics/gi/QeGiWorldDraw.h"
#include "graphics/gi/QeGiContext.h"
#include "graphics/gi/QeGiPathNode.h"

// The chain of an R13-R2000 file waiting for its entities (filing part).
namespace qedbblock {
void writeUndoEntityList(QeDbDwgFiler* filer, const std::vector<QeDbObjectId>& ids);
std::vector<QeDbObjectId> readUndoEntityList(QeDbDwgFiler* filer);
void dropPendingEntityChain(const QeDbBlockTableRecordImpl* impl);
}  // namespace qedbblock

namespace {
// Throws for a null record as well as for an object of another kind, so callers use the result
// without a test.
QeDbBlockTableRecordImpl* mustImpl(const QeDbObject* record) {
  QeDbBlockTableRecordImpl* impl = qedbBlockImpl(record);
  if (!impl) throw QeError(eQeNotThatKindOfClass);
  return impl;
}

// Accepts derived classes. When the wanted class does not exist the answer is false, so a caller
// that must not refuse everything in that case asks for the class first.
bool isOfClass(const QeDbObject* object, QeRxClass* (*cls)()) {
  if (!object || !cls) return false;
  QeRxClass* wanted = cls();
  QeRxClass* own = object->classDescriptor();
  return wanted && own && own->inheritsFrom(wanted);
}

bool startsWithNoCase(const QeString& name, const char16_t* prefix) {
  const QeString head(prefix);
  if (name.length() < head.length()) return false;
  return QeCompareNoCase(name.left(head.length()).c_str(), head.c_str()) == 0;
}

void setForceBit(const QeDbDatabase* db) {
  if (QeDbDatabaseModelState* state = qedbModelState(db)) state->undoFlags |= QeDbUndoFlags::kForce;
}

// Writes the class and the opcode. The caller then adds its data in exactly the order in which the
// matching case of applyUndoRecord reads it. Null means that nothing is being recorded.
QeDbUndoFiler* beginUndo(QeDbBlockTableRecord* record, std::int16_t opcode) {
  QeDbUndoFiler* filer = record->undoFilerForWrite();
  if (!filer) return nullptr;
  filer->wrClass(QeDbBlockTableRecord::desc());
  filer->wrInt16(opcode);
  return filer;
}

QeString numbered(const QeString& name, int index) {
  QeString text;
  text.format(u"%ls%d", name.c_str(), index);
  return text;
}
}  // namespace

QeDbBlockTableRecordImpl* qedbBlockImpl(const QeDbObject* record) {
  return record ? qeCachedCast<QeDbBlockTableRecordImpl>(record->impl()) : nullptr;
}

// ---------------------------------------------------------------------------
// Names

bool qedbIsModelSpaceName(const QeString& name, int version) {
  // Versions up to AC1009 name the layout blocks with a dollar sign. The whole name must match,
  // apart from case: "*Model_Space0" is not model space.
  return QeCompareNoCase(name.c_str(), version > QeDbVersion::kAC1009 ? u"*Model_Space" : u"$MODEL_SPACE") == 0;
}

bool qedbIsPaperSpaceName(const QeString& name, int version) {
  return QeCompareNoCase(name.c_str(), version > QeDbVersion::kAC1009 ? u"*Paper_Space" : u"$PAPER_SPACE") == 0;
}

// Splits a name from a file into its kind and the full text, and returns whether it can stand.
// "*U12" gives "*U" with the full name "*U12", and "*Paper_Space3" gives "*Paper_Space" with the
// number kept in the full name. False asks the caller for a new number later.
bool qedbReduceBlockName(QeString& name, QeString& full, int version) {
  full = name;
  if (name.isEmpty() || name[0] != u'*') return true;
  const bool current = version > QeDbVersion::kAC1009;
  const char16_t* paper = current ? u"*Paper_Space" : u"$PAPER_SPACE";
  const char16_t* model = current ? u"*Model_Space" : u"$MODEL_SPACE";
  if (startsWithNoCase(name, paper)) {
    name = name.left(QeString(paper).length());
    return true;
  }
  if (startsWithNoCase(name, model)) {
    name = name.left(QeString(model).length());
    return true;
  }
  // A lone "*" becomes "*U" in both names. It has no digit, so it still ends at the last return.
  if (name.length() == 1) {
    name += u'U';
    full += u'U';
  }
  int digit = -1;
  for (int i = 0; i < name.length(); ++i)
    if (name[i] >= u'0' && name[i] <= u'9') {
      digit = i;
      break;
    }
  // The first digit must directly follow the letter. In "*ABC1" it stands at index 4, so the name
  // is not cut and, for versions after AC1009, the result is false.
  if (digit == 2) {
    name = name.left(2);
    return true;
  }
  return version <= QeDbVersion::kAC1009;
}

// "*D5", "*Paper_Space7" and names without an asterisk are standard. "*D" is too short, and "*12"
// has no letter after the asterisk.
bool qedbIsStandardBlockName(const QeString& name, int version) {
  if (name.isEmpty() || name[0] != u'*') return true;
  if (qedbIsModelSpaceName(name, version)) return true;
  if (startsWithNoCase(name, version > QeDbVersion::kAC1009 ? u"*Paper_Space" : u"$PAPER_SPACE")) return true;
  if (name.length() < 3) return false;
  const char16_t letter = name[1];
  const bool isLetter = (letter >= u'A' && letter <= u'Z') || (letter >= u'a' && letter <= u'z');
  return isLetter && name[2] >= u'0' && name[2] <= u'9';
}

// ---------------------------------------------------------------------------
// Implementation

QeDbBlockTableRecordImpl::~QeDbBlockTableRecordImpl() {
  qedbblock::dropPendingEntityChain(this);
  holdXrefDatabase(nullptr);
}

// The new drawing gains its reference before the old one loses its own, and the field already
// points at the new one when release runs. Setting the same drawing again changes no count.
void QeDbBlockTableRecordImpl::holdXrefDatabase(QeDbDatabase* db) {
  if (db == xrefDatabase) return;
  if (db) db->addRef();
  QeDbDatabase* old = xrefDatabase;
  xrefDatabase = db;
  if (old) old->release();
}

void QeDbBlockTableRecordImpl::setModified(bool modified) {
  QeDbSymbolTableRecordImpl::setModified(modified);
  // The mark for changed references lasts no longer than the modified state it belongs to.
  if (!modified) setState(QeDbBlockState::kReferencesChanged, false);
}

// Makes both names equal without a number, a duplicate test or a change to the table's name index.
// It suits records outside the item array; for others the caller must see to the index.
void QeDbBlockTableRecordImpl::setNameRaw(const QeString& name) {
  setShortName(name);
  fullName = name;
}

// Returns whether the record's name was dealt with here. An attached drawing that is not an
// overlay is left alone, and an overlay takes part in modes 1 and 4 only.
bool QeDbBlockTableRecordImpl::mangleName(int context, int mode, const QeString& baseName, int counter,
                                          const QeString& prefix) {
  const bool overlay = hasFlag(QeDbBlockFlags::kOverlay);
  if (hasFlag(QeDbBlockFlags::kExternalReference) && !overlay) return false;
  if (overlay && mode != 4 && mode != 1) return false;
  const QeString name = shortName();
  if (hasFlag(QeDbBlockFlags::kAnonymous) || (!name.isEmpty() && name[0] == u'*')) {
    // Anonymous names are not mangled, apart from this one combination, where "*U" becomes
    // "*U|REF".
    if (mode == 3 && context == 4) setShortName(name + u"|REF");
    fullName = shortName();
    return true;
  }
  // An overlay is mangled as mode 4 even when it came in with mode 1. The full name follows the
  // result.
  QeDbSymbolTableRecordImpl::mangleName(context, overlay ? 4 : mode, baseName, counter, prefix);
  fullName = shortName();
  return true;
}

void QeDbBlockTableRecordImpl::bindXrefName(QeDbObject* record, QeDbIdPair& source, QeDbIdMapping& idMap,
                                            QeDbIdMapping& resultMap) {
  QeDbSymbolTableRecordImpl::bindXrefName(record, source, idMap, resultMap);
  // Only a block that itself refers to a drawing is noted as a nested reference of the context
  // block. The id is taken from the pair after the base class has bound the name.
  if (!isXrefOrOverlay()) return;
  QeDbObjectPtr context = idMap.contextObjectId().openObjectOrThrow(QeDb::kForWrite);
  auto* block = dynamic_cast<QeDbBlockTableRecord*>(context.get());
  if (!block) throw QeError(eQeNotThatKindOfClass);
  qedbblock::addNestedReferenceId(block, source.value());
}

// Builds the full name from the short name and the item index: "*U" at index 7 becomes "*U7".
// Names without an asterisk are copied as they are, and model space or a negative index gets no
// number.
void QeDbBlockTableRecordImpl::renumber(int index, int loadedVersion, const std::set<QeString, QeLessNoCase>* held) {
  QeString name = shortName();
  if (name.isEmpty() || name[0] != u'*') {
    fullName = name;
    return;
  }
  if (hasState(QeDbBlockState::kNameNeedsNumber)) {
    QeString full;
    // A name that cannot stand is cut to its first two characters: "*ABC1" becomes "*A", and at
    // index 7 the full name is "*A7".
    if (!qedbReduceBlockName(name, full, loadedVersion)) name = name.left(2);
    setShortName(name);
  }
  if (index < 0 || qedbIsModelSpaceName(name, QeDbVersion::kCurrent)) {
    fullName = name;
    return;
  }
  fullName = numbered(name, index);
  if (held)
    while (held->count(fullName)) fullName = numbered(name, ++index);
}

// A caller names an anonymous block by its kind alone, and the number comes from the item index:
// "*U" at index 12 gives the full name "*U12". Asking for "*U12" itself throws
// eQeInvalidBlockName.
void QeDbBlockTableRecordImpl::setName(QeDbObject* record, const QeString& name) {
  if (name == shortName()) return;  // ordinal: a change of case is a rename
  if (name.isEmpty()) throw QeError(eQeEmptyRecordName);
  if (name[0] == u'*' && !qedbIsModelSpaceName(name, QeDbVersion::kCurrent) &&
      !qedbIsPaperSpaceName(name, QeDbVersion::kCurrent)) {
    if (name.length() > 2) throw QeError(eQeInvalidBlockName);
    setFlag(QeDbBlockFlags::kAnonymous, true);
  } else {
    setFlag(QeDbBlockFlags::kAnonymous, false);
  }
  const QeDbObjectId id = objectId();
  // A record that is not in a database has no table entry to move, so both names are simply set.
  if (id.isNull()) {
    setNameRaw(name);
    return;
  }
  QeDbObjectId ownerId = ownerIdOf();
  if (ownerId.isNull() && database()) ownerId = database()->blockTableId();
  QeDbObjectPtr owner = qedbTablesOpen(ownerId, QeDb::kForWrite, true);
  QeDbBlockTableImpl* table = qedbBlockTableImpl(owner.get());
  if (!table) {
    setNameRaw(name);
    return;
  }
  // The two layout records are in neither the item array nor the name index, so there is no entry
  // to rename.
  if (id == table->modelSpaceId() || id == table->paperSpaceId()) {
    setNameRaw(name);
    return;
  }
  owner->checkOpenForWrite(true, true);
  QeString full = name;
  const int index = table->itemIndexOf(id);
  // Model space is never numbered, even outside its slot.
  if (name[0] == u'*' && index >= 0 && !qedbIsModelSpaceName(name, QeDbVersion::kCurrent))
    full = numbered(name, index);
  // The index is changed first, while fullName still holds the old key. A duplicate throws here
  // and leaves both names as they were. A key the index does not hold is accepted, and the record
  // is renamed all the same.
  const int rc = table->renameEntry(fullName, full, id);
  if (rc == eQeDuplicateRecordName) throw QeError_DuplicateRecordName(table->lastDuplicate());
  if (rc != 0 && rc != eQeKeyNotFound) throw QeError(rc);
  fullName = full;
  setShortName(name);
}

// ---------------------------------------------------------------------------
// Iterator

QE_RX_DEFINE_MEMBERS(QeDbBlockEntityIterator, QeRxObject, u"QeDbBlockEntityIterator", QE_RX_NO_CONS)

void QeDbBlockEntityIterator::skip(int direction) {
  // Passes over erased and null ids in the direction of travel. The loop ends at either end of the
  // list, so the position may become -1 or the list's size, and done reads both as finished.
  if (!m_skipErased) return;
  while (!done() && m_ids[static_cast<size_t>(m_position)].isErasedOrNull()) m_position += direction;
}

void QeDbBlockEntityIterator::start(bool atStart, bool skipErased) {
  // An iterator built over a sorted one hands each call on to it, and its own id list plays no
  // part.
  if (m_sorted) return m_sorted->start(atStart, skipErased);
  m_skipErased = skipErased;
  // The position is signed because an empty list starts at -1 when taken from the end.
  m_position = atStart ? 0 : static_cast<std::int64_t>(m_ids.size()) - 1;
  skip(atStart ? 1 : -1);
}

bool QeDbBlockEntityIterator::done() const {
  if (m_sorted) return m_sorted->done();
  return m_position < 0 || m_position >= static_cast<std::int64_t>(m_ids.size());
}

QeDbObjectId QeDbBlockEntityIterator::objectId() const {
  if (m_sorted) return m_sorted->objectId();
  return done() ? QeDbObjectId() : m_ids[static_cast<size_t>(m_position)];
}

QeDbObjectPtr QeDbBlockEntityIterator::entity(int openMode, bool openErased) const {
  if (m_sorted) return m_sorted->entity(openMode, openErased);
  return objectId().openObjectOrThrow(openMode, openErased);
}

void QeDbBlockEntityIterator::step(bool forward, bool skipErased) {
  if (m_sorted) return m_sorted->step(forward, skipErased);
  // Once past an end the iterator stays there: a step the other way does not enter the list again,
  // but start or a successful seek does.
  if (done()) return;
  m_skipErased = skipErased;
  m_position += forward ? 1 : -1;
  skip(forward ? 1 : -1);
}

// Finds the id even if it is erased, as no skipping follows. When the id is absent the position
// does not change.
bool QeDbBlockEntityIterator::seek(const QeDbObjectId& id) {
  if (m_sorted) return m_sorted->seek(id);
  for (size_t i = 0; i < m_ids.size(); ++i)
    if (m_ids[i] == id) {
      m_position = static_cast<std::int64_t>(i);
      return true;
    }
  return false;
}

void QeDbBlockEntityIterator::restartAt(const QeDbObjectId& id, bool forward, bool skipErased) {
  if (m_sorted) return m_sorted->restartAt(id, forward, skipErased);
  // start sets the skipping mode and a position to fall back on: if the id is not in the list, the
  // iteration begins at that end.
  start(forward, skipErased);
  seek(id);
}

// ---------------------------------------------------------------------------
// Operations

namespace qedbblock {

// The entity list's class test.
namespace {
bool acceptsEntityOfClass(const QeDbObject* entity) {
  // Without an entity class this test is left out, since isOfClass would then refuse every object.
  if (qedbblockentity::entityClass() && !isOfClass(entity, &qedbblockentity::entityClass)) return false;
  // Classes derived from one of these are refused as well.
  for (QeRxClass* (*excluded)() : {&qedbblockentity::blockBeginClass, &qedbblockentity::blockEndClass, &qedbblockentity::sequenceEndClass,
                                   &qedbblockentity::vertexClass, &qedbblockentity::faceRecordClass, &qedbblockentity::attributeClass})
    if (isOfClass(entity, excluded)) return false;
  return true;
}

// Each entity a load appends asks seven class walks. The answer of a class
// is kept while the class dictionary stands as it was, and only for a class
// the dictionary holds: such a class cannot be freed without the dictionary
// changing, so its address names it. A proxy's own class, made per file and
// freed with it, is asked each time.
struct QeBlockAcceptAnswers {
  const QeRxDictionary* dictionary = nullptr;
  std::uint64_t change = 0;
  std::vector<std::pair<const QeRxClass*, bool>> byClass;
};
}  // namespace

bool acceptsEntity(const QeDbObject* entity) {
  QeRxClass* own = entity ? entity->classDescriptor() : nullptr;
  QeRxDictionary* classes = RootClassDictionary();
  if (!own || !classes) return acceptsEntityOfClass(entity);
  // Each thread keeps its own answers, so no lock is needed.
  thread_local QeBlockAcceptAnswers answers;
  const std::uint64_t change = classes->changeCount();
  // Any change of the class dictionary throws all answers away, because a freed class could leave
  // its address to a new one.
  if (answers.dictionary != classes || answers.change != change) {
    answers.dictionary = classes;
    answers.change = change;
    answers.byClass.clear();
  }
  for (const auto& [cls, accepted] : answers.byClass)
    if (cls == own) return accepted;
  const bool accepted = acceptsEntityOfClass(entity);
  // The dictionary must return this very class under its name, not just one of the same name. The
  // limit of 32 keeps the linear search short; classes beyond it are asked each time.
  if (answers.byClass.size() < 32 && classes->objectByKey(own->className()).get() == own)
    answers.byClass.emplace_back(own, accepted);
  return accepted;
}

namespace {
bool isAttributeDefinition(const QeDbObject* entity) {
  return isOfClass(entity, &qedbblockentity::attributeDefinitionClass);
}

// Adds an entity to the list: made resident with the record as owner, or
// given the record as owner.
QeDbObjectId placeEntity(QeDbBlockTableRecord* record, QeDbBlockTableRecordImpl* impl, QeDbObject* entity) {
  if (!entity) throw QeError(eQeNullObjectPointer);
  // Comes before the duplicate test and the append, as both need the full list in memory.
  qedbblock::convertPendingEntityChain(record, nullptr);
  QeDbObjectId id = entity->objectId();
  if (record->objectId().isNull()) {
    // Outside a database the record holds entities that are outside too.
    if (!id.isNull()) throw QeError(eQeWrongDatabase);
    if (!acceptsEntity(entity)) throw QeError(eQeIllegalEntityType);
    // With no ids to compare, the objects themselves are compared. The id returned for such an
    // entity is null.
    for (const QeDbObjectPtr& held : impl->heldEntities)
      if (held.get() == entity) throw QeError(eQeAlreadyInDatabase);
    impl->heldEntities.emplace_back(entity);
    return id;
  }
  QeDbDatabase* db = record->database();
  if (!db) throw QeError(eQeNoDatabase);
  if (!acceptsEntity(entity)) throw QeError(eQeIllegalEntityType);
  // A new entity enters the database with this record as its owner. One with an id must belong to
  // the same database and must not be listed yet, or the block would hold it twice.
  if (id.isNull()) {
    id = db->addObject(entity, record->objectId());
  } else {
    if (id.database() != db) throw QeError(eQeWrongDatabase);
    if (impl->entities.contains(id)) throw QeError(eQeAlreadyInDatabase);
    // An entity the record still owns (one whose append was undone) comes
    // back as it is: redo opens it for read only.
    if (entity->ownerId() != record->objectId()) entity->setOwnerId(record->objectId());
  }
  impl->entities.push_back(id);
  // Tells onClose that the cached draw order no longer fits the list.
  impl->setState(QeDbBlockState::kEntitiesAppended, true);
  return id;
}

// Opens the marker in the slot, or creates it first when the slot is null. A record outside a
// database gets a null result. A slot that holds an object of another class throws.
QeDbObjectPtr openMarker(QeDbBlockTableRecord* record, bool begin, int openMode) {
  QeDbBlockTableRecordImpl* impl = mustImpl(record);
  QeRxClass* (*cls)() = begin ? &qedbblockentity::blockBeginClass : &qedbblockentity::blockEndClass;
  QeDbObjectId& slot = begin ? impl->blockBegin : impl->blockEnd;
  auto openSlot = [&]() -> QeDbObjectPtr {
    QeDbObjectPtr marker = qedbTablesOpen(slot, openMode, false);
    if (marker && cls && !isOfClass(marker.get(), cls)) throw QeError(eQeNotThatKindOfClass);
    return marker;
  };
  if (!slot.isNull()) return openSlot();
  if (record->objectId().isNull() || !record->database()) return QeDbObjectPtr();
  // Creation writes the slot, though the caller may have the record open for read only.
  if (!record->isWriteEnabled()) record->upgradeToWrite();
  // Creating a marker on demand stays out of the undo record. Undo is restored on both ways out,
  // and the exception goes on to the caller.
  impl->suppressUndo();
  try {
    record->checkOpenForWrite(false, false);
    QeRxClass* markerClass = cls ? cls() : nullptr;
    if (!markerClass) throw QeError(eQeNotInitializedYet);
    QeDbObjectPtr marker;
    marker = markerClass->newInstance();
    if (!marker) throw QeError(eQeNotInitializedYet);
    slot = record->database()->addObject(marker.get(), record->objectId());
  } catch (...) {
    impl->restoreUndo();
    throw;
  }
  impl->restoreUndo();
  return openSlot();
}

// The "ACAD_SORTENTS" entry of the extension dictionary when it is a
// draw-order table.
QeSmartPtr<QeDbSortentsTable> openDrawOrderTable(const QeDbBlockTableRecord* record, int mode) {
  const QeDbObjectId dictionaryId = record->extensionDictionaryId();
  // A missing dictionary, a failed open, an absent entry or one of another class all give a null
  // table, so callers can go on with the list order.
  if (dictionaryId.isErasedOrNull()) return QeSmartPtr<QeDbSortentsTable>();
  QeDbObjectPtr object;
  if (dictionaryId.openObject(object, QeDb::kForRead) != 0) return QeSmartPtr<QeDbSortentsTable>();
  auto* dictionary = dynamic_cast<QeDbDictionary*>(object.get());
  if (!dictionary) return QeSmartPtr<QeDbSortentsTable>();
  QeDbObjectPtr entry;
  if (dictionary->getIdAt(QeString(u"ACAD_SORTENTS")).openObject(entry, mode) != 0)
    return QeSmartPtr<QeDbSortentsTable>();
  return QeSmartPtr<QeDbSortentsTable>(dynamic_cast<QeDbSortentsTable*>(entry.get()));
}
}  // namespace

// Records the step, places the entity, and raises the attribute-definition flag if the entity is
// the first to call for it.
QeDbObjectId appendEntity(QeDbBlockTableRecord* record, QeDbObject* entity) {
  record->checkOpenForWrite(false, true);
  QeDbBlockTableRecordImpl* impl = mustImpl(record);
  // Written before the entity is placed and holds the flag as it was. Undo removes the last entity
  // and puts this value back.
  if (QeDbUndoFiler* filer = beginUndo(record, QeDbBlockUndo::kAppend))
    filer->wrBool(impl->hasFlag(QeDbBlockFlags::kHasAttributeDefinitions));
  const QeDbObjectId id = placeEntity(record, impl, entity);
  // No class test is needed when the flag is already set, and a block with a layout id does not
  // take the flag from here.
  if (impl->hasFlag(QeDbBlockFlags::kHasAttributeDefinitions) || !impl->layoutId.isNull()) return id;
  if (isAttributeDefinition(entity)) impl->setFlag(QeDbBlockFlags::kHasAttributeDefinitions, true);
  return id;
}

QeDbBlockEntityIteratorPtr makeIterator(const QeDbBlockTableRecord* record, bool atStart, bool skipErased,
                                        bool sortedByDrawOrder) {
  record->checkOpenForRead();
  QeDbBlockTableRecordImpl* impl = mustImpl(record);
  if (impl->xrefDatabase) {
    // An attached drawing is iterated as its model space.
    const QeDbObjectId ms = impl->xrefDatabase->modelSpaceId();
    QeDbObjectPtr space = ms.openObjectOrThrow(QeDb::kForRead);
    QeSmartPtr<QeDbBlockTableRecord> block = QeDbBlockTableRecord::cast(space.get());
    // An attached drawing whose model space is this same record would make the call below repeat
    // without end.
    if (!block || block.get() == record) throw QeError(eQeNotThatKindOfClass);
    return makeIterator(block.get(), atStart, skipErased, sortedByDrawOrder);
  }
  qedbblock::convertPendingEntityChain(const_cast<QeDbBlockTableRecord*>(record), nullptr);
  QeDbBlockEntityIteratorPtr it;
  if (sortedByDrawOrder) {
    // A missing or foreign draw-order entry leaves the list order.
    if (QeSmartPtr<QeDbSortentsTable> table = openDrawOrderTable(record, QeDb::kForRead)) {
      // The sorted iterator gets its starting end and skipping mode here, so this path needs no
      // start call.
      QeSmartPtr<QeDbSortedEntitiesIterator> sorted(
          new QeRxObjectImpl<QeDbSortedEntitiesIterator>(table.get(), record->objectId(), atStart, skipErased),
          kQeAdoptRef);
      return QeDbBlockEntityIteratorPtr(new QeRxObjectImpl<QeDbBlockEntityIterator>(std::move(sorted)), kQeAdoptRef);
    }
  }
  if (!it) it = QeDbBlockEntityIteratorPtr(new QeRxObjectImpl<QeDbBlockEntityIterator>(impl->entities), kQeAdoptRef);
  it->start(atStart, skipErased);
  return it;
}

QeSmartPtr<QeDbSortentsTable> drawOrderTable(QeDbBlockTableRecord* record, bool create) {
  record->checkOpenForRead();
  QeSmartPtr<QeDbSortentsTable> table = openDrawOrderTable(record, QeDb::kForWrite);
  // The entry lives in the extension dictionary, so that has to exist first. Without create, a
  // missing table gives a null result and the record is not changed.
  if (!table && create) {
    if (record->extensionDictionaryId().isErasedOrNull()) {
      if (!record->isWriteEnabled()) record->upgradeToWrite();
      record->createExtensionDictionary();
    }
    QeDbObjectPtr object = record->extensionDictionaryId().openObjectOrThrow(QeDb::kForWrite);
    QeDbDictionaryPtr dictionary = QeDbDictionaryPtr::cast(object.get());
    if (!dictionary) throw QeError(eQeNotThatKindOfClass);
    table = QeDbSortentsTable::createObject();
    if (!table) throw QeError(eQeNotInitializedYet);
    dictionary->putByName(QeString(u"ACAD_SORTENTS"), table.get());
  }
  // Applies to a table that was found as well as to a new one, which ties both to this record.
  if (table) table->setBlockId(record->objectId());
  return table;
}

// Drops the cached order of a draw-order table that exists and does not create one. While the
// database loads nothing is done.
void refreshDrawOrder(QeDbBlockTableRecord* record) {
  QeDbDatabase* db = record->database();
  if (!db || record->objectId().isNull() || db->isBeingLoaded()) return;
  if (record->extensionDictionaryId().isErasedOrNull()) return;
  if (QeSmartPtr<QeDbSortentsTable> table = openDrawOrderTable(record, QeDb::kForWrite)) table->dropCachedOrder();
}

// Moves entities from their blocks into this one and returns 0 or an error code. An entity this
// block already owns moves to the end: taking A into the list A, B gives B, A.
int takeOverEntities(QeDbBlockTableRecord* record, const std::vector<QeDbObjectId>& ids) {
  if (record->objectId().isNull() || !record->database()) return eQeBlockTableRecordNotResident;
  QeDbDatabase* db = record->database();
  struct Move {
    QeDbObjectPtr entity;
    QeDbObjectPtr owner;
  };
  // The first loop opens and tests everything and changes no list, so one unfit entity stops the
  // whole move before it begins. Each Move keeps its entity and its old owner open until the end.
  std::vector<Move> moves;
  for (const QeDbObjectId& id : ids) {
    QeDbObjectPtr entity;
    if (id.openObject(entity, QeDb::kForWrite) != 0 || !entity) return eQeObjectToMoveNotEntity;
    if (qedbblockentity::entityClass() && !isOfClass(entity.get(), &qedbblockentity::entityClass))
      return eQeObjectToMoveNotEntity;
    if (!entity->isWriteEnabled()) return eQeNotOpenForWrite;
    if (!entity->database()) return eQeNoDatabase;
    if (entity->database() != db) return eQeWrongDatabase;
    // Viewports and block markers are refused; markers are held in slots of their record, not in
    // the list.
    if (isOfClass(entity.get(), &qedbblockentity::viewportClass) || isOfClass(entity.get(), &qedbblockentity::blockBeginClass) ||
        isOfClass(entity.get(), &qedbblockentity::blockEndClass))
      return eQeIllegalEntityType;
    // An entity owned by anything other than a block record cannot be moved this way.
    QeDbObjectPtr owner = qedbTablesOpen(entity->ownerId(), QeDb::kForWrite);
    if (!owner || !qedbBlockImpl(owner.get())) return eQeNotInBlock;
    moves.push_back(Move{entity, owner});
  }
  record->checkOpenForWrite(false, true);
  // The count comes first, then the old owner and the entity of each move. This is recorded before
  // the owners change, since undo needs the old ones.
  if (QeDbUndoFiler* filer = beginUndo(record, QeDbBlockUndo::kMoveIn)) {
    filer->wrInt32(static_cast<std::int32_t>(moves.size()));
    for (const Move& m : moves) {
      filer->wrHardPointerId(m.owner->objectId());
      filer->wrHardPointerId(m.entity->objectId());
    }
  }
  QeDbBlockTableRecordImpl* impl = mustImpl(record);
  // Chains still on file listed first: an entity moved out of one would be
  // listed again there when the chain is walked.
  qedbblock::convertPendingEntityChain(record, nullptr);
  for (Move& m : moves) {
    m.owner->checkOpenForWrite(true, true);
    qedbblock::convertPendingEntityChain(QeDbBlockTableRecord::cast(m.owner.get()).get(), nullptr);
    const QeDbObjectId id = m.entity->objectId();
    mustImpl(m.owner.get())->entities.remove(id);
    m.entity->checkOpenForWrite(true, true);
    m.entity->setOwnerId(record->objectId());
    impl->entities.push_back(id);
    impl->setState(QeDbBlockState::kEntitiesAppended, true);
  }
  // Each old owner once (by address), then this record.
  std::vector<QeDbObject*> owners;
  for (const Move& m : moves) owners.push_back(m.owner.get());
  std::sort(owners.begin(), owners.end());
  owners.erase(std::unique(owners.begin(), owners.end()), owners.end());
  for (QeDbObject* owner : owners)
    if (auto* block = dynamic_cast<QeDbBlockTableRecord*>(owner)) refreshDrawOrder(block);
  refreshDrawOrder(record);
  return 0;
}

void clearEntities(QeDbBlockTableRecord* record) {
  record->checkOpenForWrite(true, true);
  QeDbBlockTableRecordImpl* impl = mustImpl(record);
  // Only the list is emptied; entities that live in the database are not erased here.
  impl->entities.clear();
  // A chain still on file would bring the cleared entities back with the
  // next walk.
  qedbblock::dropPendingEntityChain(impl);
  // Outside a database the record holds its entities itself.
  if (record->objectId().isNull()) impl->heldEntities.clear();
}

void recordEntityListForUndo(QeDbBlockTableRecord* record) {
  QeDbBlockTableRecordImpl* impl = mustImpl(record);
  setForceBit(record->database());
  record->checkOpenForWrite(false, true);
  // An undo of a list still on file would bring the block back empty.
  qedbblock::convertPendingEntityChain(record, nullptr);
  if (QeDbUndoFiler* filer = beginUndo(record, QeDbBlockUndo::kEntityList)) writeUndoEntityList(filer, impl->entities);
}

QeDbObjectPtr openBlockBegin(QeDbBlockTableRecord* record, int openMode) { return openMarker(record, true, openMode); }
QeDbObjectPtr openBlockEnd(QeDbBlockTableRecord* record, int openMode) { return openMarker(record, false, openMode); }

void createMissingMarkers(QeDbBlockTableRecord* record) {
  QeDbBlockTableRecordImpl* impl = mustImpl(record);
  if (!qedbblockentity::blockBeginClass() || !qedbblockentity::blockEndClass()) return;  // no entity classes yet
  // Opening a null slot is what creates the marker, so the opened object is not needed.
  if (impl->blockBegin.isNull()) openMarker(record, true, QeDb::kForRead);
  if (impl->blockEnd.isNull()) openMarker(record, false, QeDb::kForRead);
}

// Joins the extents of the listed and the held entities and gives them relative to the block's
// origin. On an error code the caller's extents are left untouched.
int getExtents(const QeDbBlockTableRecord* record, QeGeExtents3d& extents) {
  QeDbBlockTableRecordImpl* impl = mustImpl(record);
  // A block that holds a reference to itself asks again while computing.
  if (impl->hasState(QeDbBlockState::kComputingExtents)) return eQeInvalidExtents;
  impl->setState(QeDbBlockState::kComputingExtents, true);
  // Clears the state even when an entity throws; otherwise later calls would report invalid
  // extents.
  struct Guard {
    QeDbBlockTableRecordImpl* impl;
    ~Guard() { impl->setState(QeDbBlockState::kComputingExtents, false); }
  } guard{impl};
  QeGeExtents3d box;
  bool any = false;
  auto add = [&](const QeDbObjectPtr& entity) {
    QeGeExtents3d part;
    if (!entity || !qedbblockentity::entityExtents(entity.get(), part)) return;
    // The first box is copied, not joined, so the starting value of the total does not take part
    // in the result.
    if (any)
      box.addExt(part);
    else
      box = part;
    any = true;
  };
  for (QeDbBlockEntityIteratorPtr it = makeIterator(record, true, true, false); !it->done(); it->step())
    add(qedbTablesOpen(it->objectId()));
  for (const QeDbObjectPtr& entity : impl->heldEntities) add(entity);
  if (!any) return eQeInvalidExtents;
  if (!impl->origin.isEqualTo(QeGePoint3d::kOrigin)) {
    // With the origin at (10, 0, 0), a box from (10, 10, 0) to (20, 15, 0) becomes (0, 10, 0) to
    // (10, 15, 0).
    const QeGeVector3d shift = impl->origin - QeGePoint3d::kOrigin;
    box.set(box.minPoint() - shift, box.maxPoint() - shift);
  }
  extents = box;
  return 0;
}

// The plain accessors from here on share one pattern: the open state is checked first, for read or
// for write, and then the impl's field is read or set. New accessors should keep that order.
bool hasAttributeDefinitions(const QeDbBlockTableRecord* record) {
  record->checkOpenForRead();
  return mustImpl(record)->hasFlag(QeDbBlockFlags::kHasAttributeDefinitions);
}
bool isAnonymous(const QeDbBlockTableRecord* record) {
  record->checkOpenForRead();
  return mustImpl(record)->hasFlag(QeDbBlockFlags::kAnonymous);
}
bool isExternalReference(const QeDbBlockTableRecord* record) {
  record->checkOpenForRead();
  return mustImpl(record)->hasFlag(QeDbBlockFlags::kExternalReference);
}
bool isOverlayReference(const QeDbBlockTableRecord* record) {
  record->checkOpenForRead();
  return mustImpl(record)->hasFlag(QeDbBlockFlags::kOverlay);
}
bool isLayout(const QeDbBlockTableRecord* record) {
  record->checkOpenForRead();
  return !mustImpl(record)->layoutId.isNull();
}
QeDbObjectId layoutId(const QeDbBlockTableRecord* record) {
  record->checkOpenForRead();
  return mustImpl(record)->layoutId;
}
void setLayoutId(QeDbBlockTableRecord* record, const QeDbObjectId& id) {
  record->checkOpenForWrite(true, true);
  mustImpl(record)->layoutId = id;
}
QeGePoint3d origin(const QeDbBlockTableRecord* record) {
  record->checkOpenForRead();
  return mustImpl(record)->origin;
}
void setOrigin(QeDbBlockTableRecord* record, const QeGePoint3d& point) {
  record->checkOpenForWrite(true, true);
  mustImpl(record)->origin = point;
}
QeString description(const QeDbBlockTableRecord* record) {
  record->checkOpenForRead();
  return mustImpl(record)->description;
}
void setDescription(QeDbBlockTableRecord* record, const QeString& text) {
  record->checkOpenForWrite(true, true);
  mustImpl(record)->description = text;
}
std::uint8_t scalingMode(const QeDbBlockTableRecord* record) {
  record->checkOpenForRead();
  return mustImpl(record)->scalingMode;
}
void setScalingMode(QeDbBlockTableRecord* record, std::uint8_t mode) {
  record->checkOpenForWrite(true, true);
  mustImpl(record)->scalingMode = mode;
}
bool isExplodable(const QeDbBlockTableRecord* record) {
  record->checkOpenForRead();
  return mustImpl(record)->explodable;
}
void setExplodable(QeDbBlockTableRecord* record, bool explodable) {
  record->checkOpenForWrite(true, true);
  mustImpl(record)->explodable = explodable;
}
std::uint16_t insertionUnits(const QeDbBlockTableRecord* record) {
  record->checkOpenForRead();
  return mustImpl(record)->insertionUnits;
}
void setInsertionUnits(QeDbBlockTableRecord* record, std::uint16_t units) {
  record->checkOpenForWrite(true, true);
  mustImpl(record)->insertionUnits = units;
}
QeString shortName(const QeDbBlockTableRecord* record) {
  record->checkOpenForRead();
  return mustImpl(record)->shortName();
}

// Sets both names from file text. "*U12" gives the short name "*U" and keeps "*U12" as the full
// name. "*ABC" in a file newer than AC1009 is marked for a number, and renumber later cuts it to
// "*A" and adds the index.
void setNameFromFile(QeDbBlockTableRecord* record, const QeString& name, int version, bool recovering) {
  QeDbBlockTableRecordImpl* impl = mustImpl(record);
  QeString text = name;
  if (text.isEmpty()) {
    // An empty name is an error in a normal load; a recovering one goes on with a comma as the
    // name.
    if (!recovering) throw QeError(eQeEmptyRecordName);
    text = u",";
  }
  QeString full;
  const bool standard = qedbReduceBlockName(text, full, version);
  impl->setState(QeDbBlockState::kNameNeedsNumber, !standard);
  impl->setShortName(text);
  impl->fullName = full;
}

QeString xrefPath(const QeDbBlockTableRecord* record) {
  record->checkOpenForRead();
  return mustImpl(record)->xrefPath;
}

void setXrefPath(QeDbBlockTableRecord* record, const QeString& path) {
  record->checkOpenForWrite(true, true);
  QeDbBlockTableRecordImpl* impl = mustImpl(record);
  // Compared before the assignment below. A new path clears the not-found state, which would
  // otherwise keep resolveIfNeeded from trying it.
  if (path != impl->xrefPath) impl->setState(QeDbBlockState::kNotFound, false);
  impl->xrefPath = path;
  if (QeDbDatabase* db = record->database()) impl->xrefDependency.setFileName(path, db, true);
}

void syncXrefDependency(QeDbBlockTableRecord* record) {
  QeDbBlockTableRecordImpl* impl = mustImpl(record);
  QeDbDatabase* db = record->database();
  // An erased record is left out here, as onErase updates the dependency itself.
  if (!db || record->isErased()) return;
  // The readers set the path directly.
  if (impl->xrefDependency.fileName() != impl->xrefPath)
    impl->xrefDependency.setFileName(impl->xrefPath, db, true);
  else
    impl->xrefDependency.registerOnClose(db);
}

QeDbDatabase* xrefDatabase(const QeDbBlockTableRecord* record) {
  record->checkOpenForRead();
  return mustImpl(record)->xrefDatabase;
}

// Attaches a drawing or, with null, detaches the one held. Attaching the same drawing again
// changes no count but still takes over its base point and units.
void setXrefDatabase(QeDbBlockTableRecord* record, QeDbDatabase* db) {
  record->checkOpenForRead();
  QeDbBlockTableRecordImpl* impl = mustImpl(record);
  if (db != impl->xrefDatabase) {
    impl->holdXrefDatabase(db);
    if (!db) {
      // With both marks gone, resolveIfNeeded may load the drawing again later.
      impl->setFlag(QeDbBlockFlags::kResolved, false);
      impl->setState(QeDbBlockState::kLoadFailed, false);
      return;
    }
  }
  if (!db) return;
  if (record->database() && record->database()->multiThreadMode() == 1) db->setMultiThreadMode(1);
  // The block is inserted by the attached drawing's own base point and units, so its former values
  // are replaced.
  impl->origin = db->getINSBASE();
  impl->insertionUnits = static_cast<std::uint16_t>(db->getINSUNITS());
  impl->setFlag(QeDbBlockFlags::kResolved, true);
  impl->setState(QeDbBlockState::kLoadFailed, false);
}

bool isUnloaded(const QeDbBlockTableRecord* record) {
  record->checkOpenForRead();
  return mustImpl(record)->hasState(QeDbBlockState::kUnloaded);
}

void setUnloaded(QeDbBlockTableRecord* record, bool unloaded) {
  record->checkOpenForWrite(true, true);
  mustImpl(record)->setState(QeDbBlockState::kUnloaded, unloaded);
}

// The order of the tests decides: a record both unloaded and resolved gives 2, not 1. The rest are
// 0 for no external reference, 3 for one nobody refers to, 4 for a file not found and 5 for what
// remains.
int xrefStatus(const QeDbBlockTableRecord* record) {
  record->checkOpenForRead();
  QeDbBlockTableRecordImpl* impl = mustImpl(record);
  if (!impl->hasFlag(QeDbBlockFlags::kExternalReference)) return 0;
  if (impl->hasState(QeDbBlockState::kUnloaded)) return 2;
  if (impl->hasFlag(QeDbBlockFlags::kResolved)) return 1;
  if (!impl->hasFlag(QeDbBlockFlags::kReferenced)) {
    bool referenced = false;
    for (const QeDbObjectId& id : impl->blockReferences)
      if (!id.isErasedOrNull()) referenced = true;
    if (!referenced) return 3;
  }
  return impl->hasState(QeDbBlockState::kNotFound) ? 4 : 5;
}

// Called with each draw, so it returns at once when there is nothing to load. The unloaded, failed
// and not-found states also end it, which keeps a redraw from repeating a load.
int resolveIfNeeded(const QeDbBlockTableRecord* record) {
  record->checkOpenForRead();
  QeDbBlockTableRecordImpl* impl = mustImpl(record);
  if (!impl->isXrefOrOverlay() || impl->hasFlag(QeDbBlockFlags::kResolved) ||
      impl->hasState(static_cast<std::uint16_t>(QeDbBlockState::kUnloaded | QeDbBlockState::kLoadFailed |
                                                QeDbBlockState::kNotFound)))
    return 0;
  // The drawing has the record open for read: the load writes to it.
  QeDbObjectPtr writable = record->objectId().openObjectOrThrow(QeDb::kForWrite);
  auto* block = dynamic_cast<QeDbBlockTableRecord*>(writable.get());
  if (!block) throw QeError(eQeNotThatKindOfClass);
  return qedbResolveXrefBlock(block);
}

// Adds the id without looking for a duplicate, unlike registerBlockReference. A record outside a
// database skips the undo part.
bool addBlockReference(QeDbBlockTableRecord* record, const QeDbObjectId& referenceId) {
  if (!record || referenceId.isNull()) return false;
  QeDbBlockTableRecordImpl* impl = mustImpl(record);
  if (!record->objectId().isNull()) {
    setForceBit(record->database());
    record->checkOpenForWrite(false, true);
    if (QeDbUndoFiler* filer = beginUndo(record, QeDbBlockUndo::kAddReference)) filer->wrSoftPointerId(referenceId);
  }
  impl->blockReferences.push_back(referenceId);
  impl->setState(QeDbBlockState::kReferencesChanged, true);
  return true;
}

void addBlockReferences(QeDbBlockTableRecord* record, std::span<const QeDbObjectId> referenceIds) {
  if (!record || referenceIds.empty()) return;
  QeDbDatabase* db = record->database();
  const bool resident = !record->objectId().isNull();
  // Under undo each reference writes its own record.
  if (resident && db && qedbDatabaseUndoFiler(db, false)) {
    for (const QeDbObjectId& id : referenceIds) addBlockReference(record, id);
    return;
  }
  QeDbBlockTableRecordImpl* impl = mustImpl(record);
  if (resident) {
    setForceBit(db);
    record->checkOpenForWrite(false, true);
  }
  // Null ids are passed over, just as the single call refuses them.
  for (const QeDbObjectId& id : referenceIds)
    if (!id.isNull()) impl->blockReferences.push_back(id);
  impl->setState(QeDbBlockState::kReferencesChanged, true);
}

// Takes out the first entry equal to the id and does nothing when there is none or the id is null.
void removeBlockReference(QeDbBlockTableRecord* record, const QeDbObjectId& referenceId) {
  QeDbBlockTableRecordImpl* impl = mustImpl(record);
  auto& list = impl->blockReferences;
  const auto at = std::find(list.begin(), list.end(), referenceId);
  if (at == list.end() || referenceId.isNull()) return;
  const auto index = static_cast<std::int32_t>(at - list.begin());
  if (!record->objectId().isNull()) {
    setForceBit(record->database());
    record->checkOpenForWrite(false, true);
    if (QeDbUndoFiler* filer = beginUndo(record, QeDbBlockUndo::kRemoveReference)) {
      filer->wrSoftPointerId(referenceId);
      filer->wrInt32(index);
    }
  }
  // The entry is set to null and the list keeps its length, so the index in the undo record stays
  // right. Removing B from A, B, C leaves A, null, C, and undo puts B back at index 1.
  list[static_cast<size_t>(index)] = QeDbObjectId();
}

// Adds a reference at most once. The block is opened for read and no undo record is written; for
// an erased block the reference is taken off the list.
void registerBlockReference(const QeDbObjectId& blockId, const QeDbObjectId& referenceId) {
  if (blockId.isNull() || referenceId.isNull()) return;
  if (blockId.isErasedOrNull()) {
    unregisterBlockReference(blockId, referenceId);
    return;
  }
  QeDbObjectPtr object = qedbTablesOpen(blockId, QeDb::kForRead);
  QeDbBlockTableRecordImpl* impl = qedbBlockImpl(object.get());
  if (!impl) return;
  auto& list = impl->blockReferences;
  // An audit that emptied the list knows what it put back: a search of the
  // list for each of many references would cost their number squared.
  if (std::unordered_set<const void*>* refilled = qedbAuditRefilledList(&list)) {
    // A failed insert means that the reference is back in the list already.
    if (!refilled->insert(referenceId.stub()).second) return;
  } else if (std::find(list.begin(), list.end(), referenceId) != list.end()) {
    return;
  }
  list.push_back(referenceId);
  impl->setState(QeDbBlockState::kReferencesChanged, true);
}

void unregisterBlockReference(const QeDbObjectId& blockId, const QeDbObjectId& referenceId) {
  QeDbObjectPtr object = qedbTablesOpen(blockId, QeDb::kForWrite, true);
  if (QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::cast(object.get()))
    removeBlockReference(record.get(), referenceId);
}

bool hasBlockReferences(const QeDbBlockTableRecord* record) {
  record->checkOpenForRead();
  // Files before 2000 keep no list with the block: references join it as
  // they are read, so the answer waits for the rest of the file.
  if (QeDbDatabase* db = record->database(); db && db->loadedFileVersion() <= QeDbVersion::kAC1014)
    db->completeLoading();
  // A removed reference leaves a null entry, and the entry still counts
  // until the list is written without it.
  return !mustImpl(record)->blockReferences.empty();
}

bool hasLiveBlockReferences(const QeDbBlockTableRecord* record) {
  record->checkOpenForRead();
  const std::vector<QeDbObjectId>& list = mustImpl(record)->blockReferences;
  return std::any_of(list.begin(), list.end(), [](const QeDbObjectId& id) { return !id.isErasedOrNull(); });
}

// Returns live references only. Without directOnly it also follows the blocks that hold those
// references: if A is inserted in B and B in model space, the result for A has both references.
std::vector<QeDbObjectId> blockReferenceIds(QeDbBlockTableRecord* record, bool directOnly, bool complete) {
  if (complete) {
    if (record->objectId().isNull()) throw QeError(eQeNoDatabase);
    // References register as they are read: all of them are wanted.
    if (QeDbDatabase* db = record->database()) db->completeLoading();
    record->checkOpenForWrite(true, true);
  } else {
    record->checkOpenForRead();
  }
  std::vector<QeDbObjectId> out;
  if (directOnly) {
    for (const QeDbObjectId& id : mustImpl(record)->blockReferences)
      if (!id.isErasedOrNull()) out.push_back(id);
    return out;
  }
  // Blocks still to visit, starting with this one. An owner enters once, so blocks that refer to
  // each other in a circle do not keep the loop going.
  std::vector<QeDbObjectId> work{record->objectId()};
  // The loop goes by index because the list grows while it runs.
  for (size_t i = 0; i < work.size(); ++i) {
    std::vector<QeDbObjectId> refs;
    // This record is open already and is read directly. That also covers a record outside a
    // database, which has no id to open.
    if (work[i] == record->objectId()) {
      refs = mustImpl(record)->blockReferences;
    } else {
      QeDbObjectPtr block = qedbTablesOpen(work[i]);
      QeDbBlockTableRecordImpl* impl = qedbBlockImpl(block.get());
      if (!impl) continue;
      refs = impl->blockReferences;
    }
    for (const QeDbObjectId& ref : refs) {
      if (ref.isErasedOrNull()) continue;
      if (std::find(out.begin(), out.end(), ref) == out.end()) out.push_back(ref);
      QeDbObjectPtr reference = qedbTablesOpen(ref);
      if (!reference || (qedbblockentity::blockReferenceClass() && !isOfClass(reference.get(), &qedbblockentity::blockReferenceClass)))
        continue;
      // Only a block reference leads further, to the block that owns it.
      const QeDbObjectId owner = reference->ownerId();
      if (!owner.isNull() && std::find(work.begin(), work.end(), owner) == work.end()) work.push_back(owner);
    }
  }
  return out;
}

std::vector<QeDbObjectId> rawBlockReferenceIds(const QeDbBlockTableRecord* record) {
  record->checkOpenForRead();
  return mustImpl(record)->blockReferences;
}

bool firstReferenceIsDecomposed(const QeDbBlockTableRecord* record) {
  record->checkOpenForRead();
  const auto& list = mustImpl(record)->blockReferences;
  // A block without references counts as decomposed. Otherwise the first entry alone is asked, for
  // either of the two xdata names.
  if (list.empty()) return true;
  QeDbObjectPtr reference = list.front().openObjectOrThrow(QeDb::kForRead);
  return reference->xdataFor(QeString(u"AcadAnnotativeDecomposition")) ||
         reference->xdataFor(QeString(u"AcadAnnotativeMTextDecomposition"));
}

std::vector<QeDbObjectId> nestedReferenceIds(const QeDbBlockTableRecord* record) {
  record->checkOpenForRead();
  return mustImpl(record)->nestedReferences;
}

void addNestedReferenceId(QeDbBlockTableRecord* record, const QeDbObjectId& id) {
  record->checkOpenForWrite(true, true);
  mustImpl(record)->nestedReferences.push_back(id);
}

void removeNestedReferenceId(QeDbBlockTableRecord* record, const QeDbObjectId& id) {
  record->checkOpenForWrite(true, true);
  auto& list = mustImpl(record)->nestedReferences;
  const auto at = std::find(list.begin(), list.end(), id);
  if (at != list.end()) list.erase(at);
}

void clearNestedReferenceIds(QeDbBlockTableRecord* record) {
  record->checkOpenForWrite(true, true);
  mustImpl(record)->nestedReferences.clear();
}

namespace {
// An anonymous block may name the block it represents in its xdata, and the question then goes to
// that block, step by step along the chain. The path holds the blocks visited so far.
bool annotative(const QeDbBlockTableRecord* record, std::set<const QeDbStub*>& path) {
  record->checkOpenForRead();
  QeDbBlockTableRecordImpl* impl = mustImpl(record);
  QeDbDatabase* db = record->database();
  if (impl->hasFlag(QeDbBlockFlags::kAnonymous) && db) {
    QeResBufPtr chain = record->xdataFor(QeString(u"AcDbBlockRepBTag"));
    QeResBufPtr last = chain ? QeResBuf::last(chain.get()) : QeResBufPtr();
    // Group code 1005 is an xdata handle. Any other last item leaves the answer to the block's own
    // data.
    if (last && last->restype() == 1005) {
      const QeDbObjectId target = db->objectIdOfHandle(last->getHandle());
      // A representation chain that comes back to a block on the path
      // answers from the block's own data.
      if (!target.isNull() && !path.count(target.stub())) {
        path.insert(target.stub());
        QeDbObjectPtr object = target.openObjectOrThrow(QeDb::kForRead);
        QeSmartPtr<QeDbBlockTableRecord> block = QeDbBlockTableRecord::cast(object.get());
        if (!block) throw QeError(eQeNotThatKindOfClass);
        return annotative(block.get(), path);
      }
    }
  }
  return qedbSaysAnnotative(record);
}
}  // namespace

bool isAnnotative(const QeDbBlockTableRecord* record) {
  // The path begins with the record itself, so a handle that points back to it is not followed.
  std::set<const QeDbStub*> path{record->objectId().stub()};
  return annotative(record, path);
}

// Completes a record once its objects are read: first the entity list, then the begin marker's
// owner, then the names.
void fixUpAfterDwgLoad(QeDbBlockTableRecord* record, int version) {
  QeDbBlockTableRecordImpl* impl = mustImpl(record);
  // Recovering loads repair a broken chain and report it.
  QeDbFilerController* controller = qedbCurrentController(record->database());
  convertPendingEntityChain(record, controller ? controller->auditInfo() : nullptr);
  QeDbObjectPtr begin = qedbTablesOpen(impl->blockBegin, QeDb::kForRead, true);
  if (!begin) return;
  // The marker is open for read only, so its owner is written straight into the stub.
  if (begin->ownerId() != record->objectId()) begin->impl()->setOwnerIdInStub(record->objectId());
  const QeString name = qedbblockentity::blockBeginName(begin.get());
  if (name.isEmpty() || name[0] != u'*') return;
  const QeString own = impl->shortName();
  // The begin marker has the number that the record's name may lack. With "*U" in the record and
  // "*U12" in the marker, the short name stays and only the full name changes. An own name without
  // an asterisk is replaced as a whole.
  if (own.isEmpty() || own[0] != u'*')
    setNameFromFile(record, name, version);
  else
    impl->fullName = name;
}

}  // namespace qedbblock

// ---------------------------------------------------------------------------
// Public class

int QeDbBlockTableRecordObject::onErase(bool erasing) {
  // While undo runs, the base handling is left out but the file dependency is still updated. An
  // error from the base handling ends the call before that.
  if (!isBeingUndone()) {
    if (const int rc = qedbrecord::onErase(this, erasing)) return rc;
  }
  if (QeDbDatabase* db = database()) mustImpl(this)->xrefDependency.updateOnErase(erasing, db);
  return 0;
}

void QeDbBlockTableRecordObject::onHandOver(QeDbObject* replacement) {
  if (QeDbDatabase* db = database()) mustImpl(this)->xrefDependency.setFileName(QeString(), db, true);
  QeDbSymbolTableRecordT<QeDbBlockTableRecord>::onHandOver(replacement);
}

void QeDbBlockTableRecordObject::onClose() {
  QeDbSymbolTableRecordT<QeDbBlockTableRecord>::onClose();
  QeDbBlockTableRecordImpl* impl = mustImpl(this);
  QeDbDatabase* db = database();
  // Either of the two is enough: after the path is emptied, the dependency still has the old name
  // and must be brought in line.
  if (!impl->xrefPath.isEmpty() || !impl->xrefDependency.fileName().isEmpty()) qedbblock::syncXrefDependency(this);
  // Markers and draw order are handled only for a changed, live record, and not during a load,
  // when the markers may not have been read yet.
  if ((impl->isFlagSet(QeDbObjectFlags::kModified) || impl->isFlagSet(QeDbObjectFlags::kGraphicsModified)) &&
      db && !db->isBeingLoaded() && !isErased()) {
    try {
      qedbblock::createMissingMarkers(this);
      if (impl->hasState(QeDbBlockState::kEntitiesAppended)) qedbblock::refreshDrawOrder(this);
    } catch (const QeError&) {
      // A close never fails for want of markers: the audit creates them.
    }
  }
  // Cleared on each close, also when the block above was skipped or threw.
  impl->setState(QeDbBlockState::kEntitiesAppended, false);
}

// Each case reads its data in the order it was written, makes the change and records the
// counterpart. Data of other classes goes to the base class.
void QeDbBlockTableRecordObject::applyUndoRecord(QeDbDwgFiler* filer, QeRxClass* cls) {
  if (cls != QeDbBlockTableRecord::desc()) {
    QeDbObject::applyUndoRecord(filer, cls);
    return;
  }
  QeDbBlockTableRecordImpl* impl = mustImpl(this);
  const std::int16_t opcode = filer->rdInt16();
  switch (opcode) {
    case QeDbBlockUndo::kFullName: {
      const QeString name = filer->rdString();
      checkOpenForWrite(false, true);
      // Redo uses the same opcode, since restoring a name is a plain swap of old and new.
      if (QeDbUndoFiler* redo = beginUndo(this, QeDbBlockUndo::kFullName)) redo->wrString(impl->fullName);
      impl->fullName = name;
      break;
    }
    case QeDbBlockUndo::kAppend: {
      const bool hadAttributeDefinitions = filer->rdBool();
      checkOpenForWrite(false, true);
      if (impl->entities.empty()) break;
      // Steps are undone in reverse order, so the entity appended by this step is the last one in
      // the list. The undo record thus needs no id; the redo record does, because the entity is no
      // longer listed.
      const QeDbObjectId removed = impl->entities.back();
      impl->entities.pop_back();
      impl->setState(QeDbBlockState::kEntitiesAppended, true);
      if (QeDbUndoFiler* redo = beginUndo(this, QeDbBlockUndo::kReappend)) redo->wrHardPointerId(removed);
      impl->setFlag(QeDbBlockFlags::kHasAttributeDefinitions, hadAttributeDefinitions);
      break;
    }
    case QeDbBlockUndo::kReappend: {
      const QeDbObjectId id = filer->rdHardPointerId();
      QeDbObjectPtr entity = id.openObjectOrThrow(QeDb::kForRead, true);
      // appendEntity writes a new kAppend record itself, so this step can be undone again.
      qedbblock::appendEntity(this, entity.get());
      break;
    }
    case QeDbBlockUndo::kMoveIn:
    case QeDbBlockUndo::kMoveOut: {
      const std::int32_t count = filer->rdInt32();
      // A pair takes more than one byte, so a count above the remaining bytes cannot be right and
      // is refused before the loop. A negative number of remaining bytes turns that part of the
      // test off.
      if (count < 0 || (filer->bytesRemaining() >= 0 && count > filer->bytesRemaining())) throw QeError(eQeInvalidInput);
      std::vector<std::pair<QeDbObjectId, QeDbObjectId>> pairs;
      for (std::int32_t i = 0; i < count; ++i) {
        const QeDbObjectId owner = filer->rdHardPointerId();
        const QeDbObjectId entity = filer->rdHardPointerId();
        pairs.emplace_back(owner, entity);
      }
      // Redoing a move runs it afresh, with all its tests and a new undo record. The owners read
      // above are not used for it.
      if (opcode == QeDbBlockUndo::kMoveOut) {
        std::vector<QeDbObjectId> ids;
        for (auto& p : pairs) ids.push_back(p.second);
        qedbblock::takeOverEntities(this, ids);
        break;
      }
      checkOpenForWrite(false, true);
      if (QeDbUndoFiler* redo = beginUndo(this, QeDbBlockUndo::kMoveOut)) {
        redo->wrInt32(count);
        for (auto& p : pairs) {
          redo->wrHardPointerId(p.first);
          redo->wrHardPointerId(p.second);
        }
      }
      // Gives each entity back to its old owner and lists it there before it leaves this block's
      // list. Both objects are opened even if erased.
      for (auto& [ownerId, entityId] : pairs) {
        QeDbObjectPtr owner = ownerId.openObjectOrThrow(QeDb::kForWrite, true);
        QeDbObjectPtr entity = entityId.openObjectOrThrow(QeDb::kForWrite, true);
        QeDbBlockTableRecordImpl* ownerImpl = mustImpl(owner.get());
        entity->setOwnerId(ownerId);
        // The owner's own full record may have put its list back already.
        if (!ownerImpl->entities.contains(entityId)) ownerImpl->entities.push_back(entityId);
        impl->entities.remove(entityId);
        if (auto* block = dynamic_cast<QeDbBlockTableRecord*>(owner.get())) qedbblock::refreshDrawOrder(block);
      }
      qedbblock::refreshDrawOrder(this);
      break;
    }
    case QeDbBlockUndo::kEntityList: {
      std::vector<QeDbObjectId> ids = qedbblock::readUndoEntityList(filer);
      setForceBit(database());
      checkOpenForWrite(false, true);
      if (QeDbUndoFiler* redo = beginUndo(this, QeDbBlockUndo::kEntityList))
        qedbblock::writeUndoEntityList(redo, impl->entities);
      // The list read from the undo record is complete, so a chain still on file must not be added
      // to it later.
      qedbblock::dropPendingEntityChain(impl);
      impl->entities = std::move(ids);
      // makeIterator prefers an attached drawing to the record's own list, so the restored
      // entities would not be visited while one is held.
      if (impl->xrefDatabase) qedbblock::setXrefDatabase(this, nullptr);
      break;
    }
    case QeDbBlockUndo::kAddReference: {
      const QeDbObjectId id = filer->rdSoftPointerId();
      // As with appended entities, the reference added last is the one to remove. The id from the
      // record serves the redo alone.
      if (!impl->blockReferences.empty()) impl->blockReferences.pop_back();
      setForceBit(database());
      checkOpenForWrite(false, true);
      if (QeDbUndoFiler* redo = beginUndo(this, QeDbBlockUndo::kReaddReference)) redo->wrSoftPointerId(id);
      break;
    }
    case QeDbBlockUndo::kReaddReference:
      qedbblock::addBlockReference(this, filer->rdSoftPointerId());
      break;
    case QeDbBlockUndo::kRemoveReference: {
      const QeDbObjectId id = filer->rdSoftPointerId();
      const std::int32_t index = filer->rdInt32();
      auto& list = impl->blockReferences;
      // The gap left by the removal must still be there. If the list has changed since, the
      // reference is added at the end, and addBlockReference records that step.
      if (index >= 0 && static_cast<size_t>(index) < list.size() && list[static_cast<size_t>(index)].isNull()) {
        setForceBit(database());
        checkOpenForWrite(false, true);
        if (QeDbUndoFiler* redo = beginUndo(this, QeDbBlockUndo::kReremoveReference)) redo->wrSoftPointerId(id);
        list[static_cast<size_t>(index)] = id;
      } else {
        qedbblock::addBlockReference(this, id);
      }
      break;
    }
    case QeDbBlockUndo::kReremoveReference:
      qedbblock::removeBlockReference(this, filer->rdSoftPointerId());
      break;
    default:
      throw QeError(eQeInvalidInput);
  }
}

// ---------------------------------------------------------------------------
// Cloning into another drawing

void QeDbBlockTableRecordObject::assignFrom(const QeRxObject* source) {
  // Copies the source record but gives this one its own entities. They are duplicated first and
  // appended last, after the ids that came with the copy are cleared.
  QeDbBlockTableRecordImpl* impl = mustImpl(this);
  // Markers are hard-owned: the source's stay the source's.
  const QeDbObjectId ownBegin = impl->blockBegin, ownEnd = impl->blockEnd;
  QeDbSymbolTableRecordT<QeDbBlockTableRecord>::assignFrom(source);
  impl->blockBegin = ownBegin;
  impl->blockEnd = ownEnd;
  const QeDbBlockTableRecord* other = QeDbBlockTableRecord::cast(source).get();
  if (!other || other == this) return;
  // The copy carried the source's entity ids: the record takes duplicates.
  const QeDbBlockTableRecordImpl* from = mustImpl(other);
  qedbblock::convertPendingEntityChain(const_cast<QeDbBlockTableRecord*>(other), nullptr);
  std::vector<QeDbObjectPtr> duplicates;
  for (const QeDbObjectId& id : from->entities.ids()) {
    QeDbObjectPtr entity;
    // Erased entities do not open this way and are not copied.
    if (id.openObject(entity, QeDb::kForRead) != 0 || !entity) continue;
    if (QeDbObjectPtr copy = QeDbObjectPtr::cast(entity->duplicate().get())) duplicates.push_back(copy);
  }
  for (const QeDbObjectPtr& entity : from->heldEntities)
    if (entity && !entity->isErased())
      if (QeDbObjectPtr copy = QeDbObjectPtr::cast(entity->duplicate().get())) duplicates.push_back(copy);
  impl->entities.clear();
  impl->heldEntities.clear();
  // Depending on whether this record is in a database, the copies become resident or are held by
  // the record.
  for (const QeDbObjectPtr& copy : duplicates) qedbblock::appendEntity(this, copy.get());
}

QeDbObjectPtr QeDbBlockTableRecordObject::wblockCloneImpl(QeDbIdMapping& idMap, bool flag) const {
  const QeDbBlockTableRecordImpl* impl = mustImpl(this);
  QeDbIdPair pair(objectId());
  // A record already mapped is not cloned a second time; the null result means no new object.
  if (idMap.compute(pair) && (pair.isCloned() || !pair.value().isNull())) return QeDbObjectPtr();
  // An overlay does not go along: its id is mapped to an anonymous block of the destination, so
  // references to it still find a target.
  if (idMap.carriesOverlays() && impl->hasFlag(QeDbBlockFlags::kOverlay)) {
    if (QeDbDatabase* dest = idMap.destDb()) {
      idMap.assign(QeDbIdPair(objectId(), qedbAnonymousPlaceholderBlockId(dest), true, true));
      return QeDbObjectPtr();
    }
  }
  if (impl->isXrefOrOverlay() && !idMap.isSourceBlockTableCloned()) {
    // A reference to a drawing the destination already refers to by the
    // same name is that record.
    QeDbDatabase* dest = idMap.destDb();
    QeDbObjectPtr tableObject = dest ? qedbTablesOpen(dest->blockTableId()) : QeDbObjectPtr();
    if (auto* destTable = dynamic_cast<QeDbSymbolTable*>(tableObject.get())) {
      const QeDbObjectId existing = destTable->getIdAt(impl->fullName);
      if (!existing.isNull() && existing.database() == dest) {
        idMap.assign(QeDbIdPair(objectId(), existing, false, true));
        return QeDbObjectPtr();
      }
    }
  }
  QeDbObjectPtr copy = QeDbSymbolTableRecordT<QeDbBlockTableRecord>::wblockCloneImpl(idMap, flag);
  QeDbBlockTableRecordImpl* copyImpl = qedbBlockImpl(copy.get());
  if (!copyImpl) return copy;
  // The copy starts out unresolved, so resolveIfNeeded can load the drawing for it when it is
  // first drawn.
  if (copyImpl->isXrefOrOverlay() && !copyImpl->hasState(QeDbBlockState::kUnloaded) &&
      copyImpl->hasFlag(QeDbBlockFlags::kResolved)) {
    copy->checkOpenForWrite(true, true);
    copyImpl->setFlag(QeDbBlockFlags::kResolved, false);
    copyImpl->setState(QeDbBlockState::kLoadFailed, false);
  }
  // When the whole table is cloned, the full names are taken over with their numbers.
  if (idMap.isSourceBlockTableCloned()) copyImpl->fullName = impl->fullName;
  return copy;
}

// Stubs stand for ids: a block's list holds ids of its own database only.
bool QeDbBlockEntityList::contains(const QeDbObjectId& id) const {
  // The index is built at the first question and kept while m_indexed holds, so many appends in a
  // row do not each walk the list. It counts per stub, so a stub listed twice has the count 2.
  if (!m_indexed) {
    m_index.clear();
    for (const QeDbObjectId& each : m_ids) ++m_index[each.stub()];
    m_indexed = true;
  }
  return m_index.count(id.stub()) != 0;
}

std::uint64_t qedbNextBlockEntityListStamp() {
  static std::atomic<std::uint64_t> last{0};
  // fetch_add returns the old value, so the first stamp is 1 and no two calls share one. Only
  // uniqueness matters here, which relaxed ordering gives.
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Takes out each entry equal to the id and keeps the order of the others. The new list goes in
// through assign, so m_ids is not changed behind the index that contains uses.
void QeDbBlockEntityList::remove(const QeDbObjectId& id) {
  std::vector<QeDbObjectId> kept;
  kept.reserve(m_ids.size());
  for (const QeDbObjectId& each : m_ids)
    if (!(each == id)) kept.push_back(each);
  assign(std::move(kept));
}

// ---------------------------------------------------------------------------
// The record as a drawable

std::uint32_t QeDbBlockTableRecordObject::setTraitsImpl(QeGiSubEntityTraits*) const { return kDrawableUsesNesting; }

QeOpaqueId QeDbBlockTableRecordObject::drawableId() const { return objectId(); }

bool QeDbBlockTableRecordObject::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  if (worldDraw) drawEntities(worldDraw, worldDraw->geometry());
  return true;
}

void QeDbBlockTableRecordObject::drawViewportImpl(QeGiViewportDraw* viewportDraw) const {
  if (viewportDraw) drawEntities(viewportDraw, viewportDraw->geometry());
}

namespace {

// Whether the block is on the path of drawables further out than the draw
// now running (the innermost step is the block itself when the drawing
// pushed it before drawing it).
bool blockIsDrawnFurtherOut(const QeGiGeometry& geometry, const QeDbObjectId& block) {
  const QeGiPathNode* node = geometry.currentGiPath();
  // With A on the innermost step alone the result is false. If A also stands further up, that step
  // gives true and the nested draw ends.
  if (node && node->persistentDrawableId().stub() == block.stub()) node = node->parent();
  for (; node; node = node->parent())
    if (node->persistentDrawableId().stub() == block.stub()) return true;
  return false;
}

}  // namespace

// Draws the listed entities and then the held ones, after loading an attached drawing if it is
// due. A nested draw of the same block returns at once.
void QeDbBlockTableRecordObject::drawEntities(QeGiCommonDraw* drawContext, QeGiGeometry& geometry) const {
  checkOpenForRead();
  QeDbBlockTableRecordImpl* impl = mustImpl(this);
  QeGiContext* context = drawContext->context();
  // The drawing context's database comes first; the record's own one serves when the context has
  // none.
  QeDbDatabase* db = context && context->database() ? context->database() : impl->database();
  // A block that holds a reference to itself would draw without end. Under
  // locked opens two threads may draw one block at once, so the drawing's
  // own path says whether this is a nested draw, not a bit they share.
  const bool locked = db && db->multiThreadMode() == 1;
  if (locked ? blockIsDrawnFurtherOut(geometry, objectId()) : impl->hasState(QeDbBlockState::kDrawing)) return;
  if (!locked) impl->setState(QeDbBlockState::kDrawing, true);
  // Stands after the early return, so a nested draw does not clear the bit of the outer one. Under
  // locked opens it holds null, as no bit was set.
  struct Guard {
    QeDbBlockTableRecordImpl* impl;
    ~Guard() {
      if (impl) impl->setState(QeDbBlockState::kDrawing, false);
    }
  } guard{locked ? nullptr : impl};
  // A block opened without its stub lock hands that on to its entities.
  const QeDbStub* ownStub = objectId().stub();
  const bool noLock = ownStub && ownStub->hasFlag(QeDbStubFlags::kNoLock);
  // An external reference not tried yet is loaded when first drawn; one
  // that cannot be draws empty.
  try {
    qedbblock::resolveIfNeeded(this);
  } catch (const QeError&) {
  }
  // Explode takes the entities in list order; other draws use the draw-order table if there is
  // one.
  const bool sorted = db && drawContext->regenType() != kQeGiForExplode;
  QeRxClass* sequenceEnd = qedbblockentity::sequenceEndClass();
  // Must follow the load above, because makeIterator switches to the attached drawing's model
  // space once there is one.
  for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(this, true, true, sorted); !it->done(); it->step()) {
    // Asked before each entity, so a long block can be stopped midway.
    if (drawContext->regenAbort()) break;
    if (noLock)
      if (QeDbStub* stub = it->objectId().stub(); stub && !stub->hasFlag(QeDbStubFlags::kNoLock))
        stub->setFlags(QeDbStubFlags::kNoLock);
    QeDbObjectPtr object = it->entity();
    // Sequence ends are passed over by exact class.
    if (!object || (sequenceEnd && object->classDescriptor() == sequenceEnd)) continue;
    if (const auto* drawable = dynamic_cast<const QeGiDrawable*>(object.get())) geometry.draw(drawable);
  }
  // A record outside a database has its entities here and not in the id list.
  for (const QeDbObjectPtr& object : impl->heldEntities) {
    if (drawContext->regenAbort()) break;
    if (const auto* drawable = dynamic_cast<const QeGiDrawable*>(object.get())) geometry.draw(drawable);
  }
}

int QeDbBlockTableRecordObject::getGeomExtents(QeGeExtents3d& extents) const {
  return qedbblock::getExtents(this, extents);
}
