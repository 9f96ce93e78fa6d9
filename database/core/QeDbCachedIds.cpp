/*
 * Answers the ids of a database's well-known records and dictionaries, most of them from fields of
 * the database's implementation object that are filled on first use. A getter returns its cached
 * id while that is neither null nor erased; otherwise it searches the symbol table or the root
 * dictionary and stores what it finds. With create set, a missing dictionary is made with undo
 * suppressed, entered in the root and given its standard content. The look-ups by name at the end
 * store nothing, while the font table and the scratch block are made when first asked for.
 */
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDefaultContent.h"
#include "database/core/QeDbHeaderVars.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbMlineStyle.h"
#include "database/render/QeDbVisualStyle.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbResidentObject.h"
#include "database/core/QeDbStandardNames.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/layouts/QeDbAnnotationScales.h"
#include "database/layouts/QeDbScale.h"

using namespace QeDbStandardNames;

// An index outside 0 to kFixedIdCount - 1 gives the null id, the same answer as a slot that holds
// none.
QeDbObjectId QeDbDatabase::fixedId(FixedId which) const {
  if (which < 0 || which >= kFixedIdCount) return QeDbObjectId();
  return m_pDbImpl->m_fixedIds[which];
}

// An index out of range is ignored without an error, so a caller that must know has to read the
// slot back.
void QeDbDatabase::setFixedId(FixedId which, const QeDbObjectId& id) {
  if (which >= 0 && which < kFixedIdCount) m_pDbImpl->m_fixedIds[which] = id;
}

namespace {

// Opens an object of class T by id for read (the open error or
// QeError_NotThatKindOfClass passes out).
template <class T>
QeSmartPtr<T> openAs(const QeDbObjectId& id, int mode = QeDb::kForRead) {
  // Throws when the object does not open, so callers use the result without testing it. The
  // untyped pointer goes at return, which leaves the typed one as the only reference made here.
  QeDbObjectPtr obj = id.openObjectOrThrow(mode);
  QeSmartPtr<T> typed;
  typed = obj;
  return typed;
}

// A new object of class T; a class that makes no instance raises
// eQeNullObjectPointer here, since every caller goes on to use the object.
template <class T>
QeSmartPtr<T> mustCreate() {
  QeSmartPtr<T> obj = qedbCreateObject<T>();
  if (!obj) throw QeError(eQeNullObjectPointer);
  return obj;
}

// Keeps the database's undo suppressed for the life of the scope, even
// when an exception leaves it.
class UndoSuppression {
public:
  // Each suppressUndo needs exactly one restoreUndo, which the destructor gives; a copy of this
  // object would restore a second time.
  explicit UndoSuppression(QeDbDatabaseImpl* impl) : m_impl(impl) { m_impl->suppressUndo(); }
  ~UndoSuppression() { m_impl->restoreUndo(); }

private:
  QeDbDatabaseImpl* m_impl;
};

// Needs a table that opens: a failure is thrown, while a name the table lacks comes back as the
// null id.
QeDbObjectId recordOf(const QeDbObjectId& tableId, const QeString& name) {
  QeDbSymbolTablePtr table = openAs<QeDbSymbolTable>(tableId);
  return table->getIdAt(name);
}

// A file read makes its missing tables only after its sections: a name looked
// up before then finds nothing, as it would in an empty table.
QeDbObjectId recordNamed(const QeDbObjectId& tableId, const QeString& name) {
  return tableId.isNull() ? QeDbObjectId() : recordOf(tableId, name);
}

}  // namespace

// ---------------------------------------------------------------------------
// Cached records

QeDbObjectId QeDbDatabase::modelSpaceId() {
  // A reference to the field itself, so the assignment below is what stores the id. Testing for
  // erased as well as null makes a record erased since the last call be looked up again.
  QeDbObjectId& cache = m_pDbImpl->m_modelSpaceId;
  if (!cache.isErasedOrNull()) return cache;
  QeDbBlockTablePtr table = openAs<QeDbBlockTable>(blockTableId());
  cache = table->modelSpaceId();
  return cache;
}

// Keeps no cache: the table is opened and asked on each call, so the answer follows the table at
// once.
QeDbObjectId QeDbDatabase::paperSpaceId() {
  QeDbBlockTablePtr table = openAs<QeDbBlockTable>(blockTableId());
  return table->paperSpaceId();
}

QeDbObjectId QeDbDatabase::regAppAcadId() {
  QeDbObjectId& cache = m_pDbImpl->m_regAppAcadId;
  if (!cache.isErasedOrNull()) return cache;
  // A missing name stores the null id, which fails the test above, so the next call searches again
  // and finds a record added meanwhile.
  cache = recordOf(regAppTableId(), kStandardAcad);
  return cache;
}

QeDbObjectId QeDbDatabase::layerZeroId() {
  QeDbObjectId& cache = m_pDbImpl->m_layerZeroId;
  if (!cache.isErasedOrNull()) return cache;
  cache = recordOf(layerTableId(), kLayerZero);
  return cache;
}

namespace {
// Renews both ids from one opening of the table, so a miss on either getter serves the other as
// well.
void refreshSpecialLinetypes(QeDbDatabase* db, QeDbDatabaseImpl* impl) {
  QeDbLinetypeTablePtr table = openAs<QeDbLinetypeTable>(db->linetypeTableId());
  impl->m_byLayerLinetypeId = table->byLayerId();
  impl->m_byBlockLinetypeId = table->byBlockId();
}
}  // namespace

QeDbObjectId QeDbDatabase::byLayerLinetypeId() {
  if (m_pDbImpl->m_byLayerLinetypeId.isErasedOrNull()) refreshSpecialLinetypes(this, m_pDbImpl);
  return m_pDbImpl->m_byLayerLinetypeId;
}

QeDbObjectId QeDbDatabase::byBlockLinetypeId() {
  if (m_pDbImpl->m_byBlockLinetypeId.isErasedOrNull()) refreshSpecialLinetypes(this, m_pDbImpl);
  return m_pDbImpl->m_byBlockLinetypeId;
}

QeDbObjectId QeDbDatabase::continuousLinetypeId() {
  QeDbObjectId& cache = m_pDbImpl->m_continuousLinetypeId;
  if (!cache.isErasedOrNull()) return cache;
  // Renews the ByLayer and ByBlock ids on the way; the result itself comes only from the search by
  // name below.
  refreshSpecialLinetypes(this, m_pDbImpl);
  cache = recordOf(linetypeTableId(), kContinuous);
  return cache;
}

namespace {
void refreshMaterials(QeDbDatabase* db, QeDbDatabaseImpl* impl) {
  // Cleared before anything can return or throw, so a database without a material dictionary ends
  // with three null ids instead of ids of erased materials.
  impl->m_byLayerMaterialId = QeDbObjectId();
  impl->m_byBlockMaterialId = QeDbObjectId();
  impl->m_globalMaterialId = QeDbObjectId();
  const QeDbObjectId dictId = db->materialDictionaryId();
  if (dictId.isErasedOrNull()) return;
  QeDbDictionaryPtr dict = openAs<QeDbDictionary>(dictId);
  // An entry the dictionary lacks leaves its field null. The getter for that material then comes
  // back here on its next call, which also renews the other two.
  impl->m_byLayerMaterialId = dict->getIdAt(kByLayer);
  impl->m_byBlockMaterialId = dict->getIdAt(kByBlock);
  impl->m_globalMaterialId = dict->getIdAt(kGlobal);
}
}  // namespace

QeDbObjectId QeDbDatabase::byLayerMaterialId() {
  if (m_pDbImpl->m_byLayerMaterialId.isErasedOrNull()) refreshMaterials(this, m_pDbImpl);
  return m_pDbImpl->m_byLayerMaterialId;
}

QeDbObjectId QeDbDatabase::byBlockMaterialId() {
  if (m_pDbImpl->m_byBlockMaterialId.isErasedOrNull()) refreshMaterials(this, m_pDbImpl);
  return m_pDbImpl->m_byBlockMaterialId;
}

QeDbObjectId QeDbDatabase::globalMaterialId() {
  if (m_pDbImpl->m_globalMaterialId.isErasedOrNull()) refreshMaterials(this, m_pDbImpl);
  return m_pDbImpl->m_globalMaterialId;
}

// ---------------------------------------------------------------------------
// Root-dictionary entries

namespace {

// A new visual style dictionary gets the standard styles and a new material
// dictionary the default materials. The scale list, new or found empty, gets
// the default scales: CANNOSCALE by name and the merges of clones look for
// scales there.
enum class Content { Plain, MlineStyles, VisualStyles, Materials, Scales };

// A database without the scale class (a bare one of the tools) keeps its
// list as it is.
void fillEmptyScaleList(QeDbDatabase* db, QeDbDatabaseImpl* impl, const QeDbObjectId& id) {
  if (!QeDbScale::desc()) return;
  {
    // The inner scope ends the read before the same list is opened for write below. A single entry
    // is enough for the list to be left as it is, and then neither undo nor the write open is
    // touched.
    QeDbDictionaryPtr list = openAs<QeDbDictionary>(id);
    if (list->entryCount() > 0) return;
  }
  // Declared before the list opened for write, so that pointer is destroyed first, while undo is
  // still suppressed.
  UndoSuppression suppress(impl);
  QeDbDictionaryPtr list = openAs<QeDbDictionary>(id, QeDb::kForWrite);
  qedbFillDefaultScaleList(db, list.get());
}

// Takes the first of three ways that applies: the cached id, the entry found in the root
// dictionary, or a new dictionary if create is set. With create false and no entry, the cache and
// the result are both what the root's look-up gave, and nothing is changed. The cache parameter
// refers to the database's own field, so each assignment to it is kept.
QeDbObjectId cachedEntry(QeDbDatabase* db, QeDbDatabaseImpl* impl, QeDbObjectId& cache, const QeString& key,
                         bool create, Content content) {
  const bool fillScales = create && content == Content::Scales;
  if (!cache.isErasedOrNull()) {
    // Done on the cached way too, so a scale list that was emptied after its id was cached is
    // filled again by the next call with create.
    if (fillScales) fillEmptyScaleList(db, impl, cache);
    return cache;
  }
  QeDbDictionaryPtr root = openAs<QeDbDictionary>(db->namedObjectsDictionaryId());
  cache = root->getIdAt(key);
  if (!create) return cache;
  if (!cache.isErasedOrNull()) {
    // The root is no longer needed and is let go before the fill opens the list and writes to it.
    root.release();
    if (fillScales) fillEmptyScaleList(db, impl, cache);
    return cache;
  }
  UndoSuppression suppress(impl);
  // Ends the read of the root before the same dictionary is opened for write.
  root.release();
  root = openAs<QeDbDictionary>(db->namedObjectsDictionaryId(), QeDb::kForWrite);
  QeDbDictionaryPtr dict = mustCreate<QeDbDictionary>();
  // Entered in the root before it is filled, so the functions below work on a dictionary that
  // already has its id.
  QeDbObjectId id = root->putByName(key, dict.get());
  // A database without the style class or its linetypes (a bare one of the
  // tools) keeps an empty dictionary.
  if (content == Content::MlineStyles && QeDbMlineStyle::desc() && !db->linetypeTableId().isNull())
    qedbAddStandardMlineStyle(db, dict.get());
  if (content == Content::VisualStyles) qedbAddStandardVisualStyles(dict.get());
  if (content == Content::Materials) qedbAddDefaultMaterials(db, dict.get());
  if (content == Content::Scales && QeDbScale::desc()) qedbFillDefaultScaleList(db, dict.get());
  // Stored only when the content is in. If one of the fills throws, the field keeps what the
  // root's look-up gave, and the next call goes to the root again.
  cache = id;
  return cache;
}

}  // namespace

// Makes one getter per line. Member is the cache and Key the root entry, so the two must belong
// together: groupDictionaryId(false) becomes cachedEntry with m_groupDictionaryId, kAcadGroup,
// false and Content::Plain. Two getters sharing a Member would answer each other's dictionary.
#define QEDB_CACHED_DICTIONARY(Getter, Member, Key, Kind)                            \
  QeDbObjectId QeDbDatabase::Getter(bool create) {                                   \
    return cachedEntry(this, m_pDbImpl, m_pDbImpl->Member, Key, create, Content::Kind); \
  }

// The rows marked Plain start as empty dictionaries; the other kinds choose which fill cachedEntry
// runs.
QEDB_CACHED_DICTIONARY(groupDictionaryId, m_groupDictionaryId, kAcadGroup, Plain)
QEDB_CACHED_DICTIONARY(mlineStyleDictionaryId, m_mlineStyleDictionaryId, kAcadMlineStyle, MlineStyles)
QEDB_CACHED_DICTIONARY(layoutDictionaryId, m_layoutDictionaryId, kAcadLayout, Plain)
QEDB_CACHED_DICTIONARY(plotSettingsDictionaryId, m_plotSettingsDictionaryId, kAcadPlotSettings, Plain)
QEDB_CACHED_DICTIONARY(colorDictionaryId, m_colorDictionaryId, kAcadColor, Plain)
QEDB_CACHED_DICTIONARY(materialDictionaryId, m_materialDictionaryId, kAcadMaterial, Materials)
QEDB_CACHED_DICTIONARY(visualStyleDictionaryId, m_visualStyleDictionaryId, kAcadVisualStyle, VisualStyles)
QEDB_CACHED_DICTIONARY(tableStyleDictionaryId, m_tableStyleDictionaryId, kAcadTableStyle, Plain)
QEDB_CACHED_DICTIONARY(mleaderStyleDictionaryId, m_mleaderStyleDictionaryId, kAcadMLeaderStyle, Plain)
QEDB_CACHED_DICTIONARY(scaleListDictionaryId, m_scaleListDictionaryId, kAcadScaleList, Scales)
QEDB_CACHED_DICTIONARY(detailViewStyleDictionaryId, m_detailViewStyleDictionaryId, kAcadDetailViewStyle, Plain)
QEDB_CACHED_DICTIONARY(sectionViewStyleDictionaryId, m_sectionViewStyleDictionaryId, kAcadSectionViewStyle,
                       Plain)

QeDbObjectId QeDbDatabase::plotStyleNameDictionaryId(bool create) {
  // Has its own body because it makes a dictionary with a default entry, which cachedEntry does
  // not, and because a failed open of the root is answered here instead of thrown.
  QeDbObjectId& cache = m_pDbImpl->m_plotStyleNameDictionaryId;
  if (!cache.isErasedOrNull()) return cache;
  // A root dictionary that cannot be opened gives the null id here.
  QeDbObjectPtr obj;
  if (namedObjectsDictionaryId().openObject(obj, QeDb::kForRead) != 0) return QeDbObjectId();
  QeDbDictionaryPtr root;
  root = obj;
  obj.release();
  cache = root->getIdAt(kAcadPlotStyleName);
  // Without create the look-up's answer is returned even when null; with create, only a live entry
  // ends the call here.
  if (!create || !cache.isErasedOrNull()) return cache;
  UndoSuppression suppress(m_pDbImpl);
  root.release();
  root = openAs<QeDbDictionary>(namedObjectsDictionaryId(), QeDb::kForWrite);
  QeDbDictionaryWithDefaultPtr dict = mustCreate<QeDbDictionaryWithDefault>();
  // Stored at once, unlike in cachedEntry, so the id is already cached while the default entry
  // below is still being made.
  cache = root->putByName(kAcadPlotStyleName, dict.get());
  auto normal = mustCreate<QeDbPlaceHolder>();
  const QeDbObjectId normalId = dict->putByName(kNormal, normal.get());
  // The placeholder has to be in the dictionary first, since its id comes from putByName.
  dict->setDefaultId(normalId);
  return cache;
}

// Reads the root on each call, makes nothing and caches nothing; a database without the entry gets
// what the look-up gives for a missing key.
QeDbObjectId QeDbDatabase::sectionManagerId() {
  QeDbDictionaryPtr root = openAs<QeDbDictionary>(namedObjectsDictionaryId());
  return root->getIdAt(kAcadSectionManager);
}

// ---------------------------------------------------------------------------

QeDbObjectId QeDbDatabase::defpointsLayerId(bool create) {
  // Searched by name each time, and the layer table must open even when create is false.
  QeDbObjectId id = recordOf(layerTableId(), kDefpoints);
  if (!id.isNull() || !create) return id;
  QeDbSymbolTablePtr table = openAs<QeDbSymbolTable>(layerTableId(), QeDb::kForWrite);
  QeDbLayerTableRecordPtr layer = mustCreate<QeDbLayerTableRecord>();
  // Named before it is added, so the table receives a record that already has its name. Undo is
  // not suppressed here, so the new layer is treated as the caller's undo state says.
  layer->setName(kDefpoints);
  return table->add(layer.get());
}

QeDbObjectId QeDbDatabase::layerIdByName(const QeString& name) { return recordNamed(layerTableId(), name); }
QeDbObjectId QeDbDatabase::textStyleIdByName(const QeString& name) { return recordNamed(textStyleTableId(), name); }
QeDbObjectId QeDbDatabase::dimStyleIdByName(const QeString& name) { return recordNamed(dimStyleTableId(), name); }

QeDbObjectId QeDbDatabase::firstTextStyleId() const {
  const QeDbObjectId tableId = textStyleTableId();
  QeDbObjectPtr object;
  // A null table id, a failed open and an object of another kind all give the null id, so this
  // getter can be asked before a file read has made its tables.
  if (tableId.isNull() || tableId.openObject(object, QeDb::kForRead) != 0) return QeDbObjectId();
  // cast gives null for another class, where the assignment in openAs would throw.
  QeDbSymbolTablePtr table = QeDbSymbolTablePtr::cast(object.get());
  if (!table) return QeDbObjectId();
  QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table.get(), true, true);
  // No iterator, or one with nothing to visit, means there is no first style.
  return it && !it->done() ? it->getRecordId() : QeDbObjectId();
}

// Returns true only when a record was added. The table is opened for write before the name is
// checked, so that open can throw even for a name already present.
bool QeDbDatabase::addRegAppName(const QeString& name) {
  QeDbSymbolTablePtr table = openAs<QeDbSymbolTable>(regAppTableId(), QeDb::kForWrite);
  if (!table->getIdAt(name).isNull()) return false;
  QeDbRegAppTableRecordPtr record = mustCreate<QeDbRegAppTableRecord>();
  record->setName(name);
  table->add(record.get());
  return true;
}

QeSmartPtr<QeDbFontTable> QeDbDatabase::fontTable() {
  QeDbObjectId& id = m_pDbImpl->m_fontTableId;
  // Opened for write on each call, so a caller should let go of the table before asking for it
  // again. Only a null id leads to a new table; an erased one goes to the open.
  if (!id.isNull()) return openAs<QeDbFontTable>(id, QeDb::kForWrite);
  QeSmartPtr<QeDbFontTable> table = mustCreate<QeDbFontTable>();
  // The new object is returned as it stands, without a second open; later calls reach it through
  // the stored id.
  id = addObject(table.get(), QeDbObjectId(), QeDbHandle());
  return table;
}

QeDbObjectId QeDbDatabase::scratchBlockId() {
  QeDbObjectId& id = m_pDbImpl->m_scratchBlockId;
  // An erased scratch block counts as none, and a new one then takes its place in the field.
  if (!id.isErasedOrNull()) return id;
  QeDbSymbolTablePtr table = openAs<QeDbSymbolTable>(blockTableId(), QeDb::kForWrite);
  QeSmartPtr<QeDbBlockTableRecord> block = mustCreate<QeDbBlockTableRecord>();
  block->setName(QeString(u"*U"));
  // The stored id is the only way back to this block: no search by its name is made here.
  id = table->add(block.get());
  return id;
}

// Every name look-up of a table comes here for each step of its search (and
// extended data names each block's application by it): a record in memory is
// read where it lies, as its open for read would answer; the object already
// held is asked for its class instead of for a second reference.
QeString qedbSymbolTableRecordName(const QeDbObjectId& id) {
  // First the quick way, for an object already in memory. An id that is not resident, or a record
  // whose implementation is not at hand, falls through to the ordinary open below.
  if (const QeDbObject* resident = qedbResidentForRead(id)) {
    const QeRxClass* cls = resident->classDescriptor();
    // An object that is no symbol table record gives an empty name, not an error, so callers
    // cannot tell it from a failed open.
    if (!cls || !cls->inheritsFrom(QeDbSymbolTableRecord::desc())) return QeString();
    if (const QeDbSymbolTableRecordImpl* impl = qedbRecordImpl(resident)) return impl->getName();
  }
  QeDbObjectPtr obj;
  if (id.openObject(obj, QeDb::kForRead, true) != 0) return QeString();
  const QeRxClass* cls = obj->classDescriptor();
  if (!cls || !cls->inheritsFrom(QeDbSymbolTableRecord::desc())) return QeString();
  // The static_cast rests on the class test just above; without it, an id of another kind of
  // object would be read as a record.
  return static_cast<const QeDbSymbolTableRecord*>(obj.get())->getName();
}
