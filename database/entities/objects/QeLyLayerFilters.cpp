/*
 * Turns the filter tree into xrecords and back, and decides for each filter whether a layer
 * passes. Loading starts in getFilters, which builds the two standard filters and lets loadTree
 * recurse through extension dictionaries, creating each filter from its stored class name and
 * handing it the rest of the groups through readFrom. Saving starts in setFilters and takes the
 * same path back through saveTree and writeTo, so group codes and their order must match on both
 * sides. Filters are created through their class descriptors, so qelyLayerFiltersInitClasses has
 * to run first.
 */
#include "database/entities/objects/QeLyLayerFilters.h"

#include <algorithm>
#include <functional>
#include <set>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbXrecDxfFiler.h"
#include "database/core/QeDbXrecord.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {

// Factory given to the class definitions below; newFilter reaches it through newInstance, so a
// filter class needs one to be loadable by name.
template <class T>
QeRxObjectPtr makeFilter() {
  return QeRxObjectImpl<T, QeRxObject>::createObject();
}

QeRxObjectPtr makeManager() { return QeRxObjectImpl<QeLyLayerFilterManagerImpl, QeRxObject>::createObject(); }

// Asked before each nextItem, so that truncated data ends a read instead of running past the last
// group.
bool atDataEnd(QeDbDxfFiler* filer) { return filer->atSubclassDataEnd() || filer->atEOF(); }

}  // namespace

// The quoted names go into drawings: saveTree writes className() and loadTree looks the class up
// by it. With a changed spelling, filters stored under the old one are no longer found and are
// skipped.
QEDB_DEFINE_MEMBERS(QeLyLayerFilterManager, QeRxObject, u"QeLyLayerFilterManager", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeLyLayerFilterManagerImpl, QeLyLayerFilterManager, u"QeLyLayerFilterManagerImpl", makeManager)
QEDB_DEFINE_MEMBERS(QeLyLayerFilter, QeRxObject, u"AcLyLayerFilter", makeFilter<QeLyLayerFilter>)
QEDB_DEFINE_MEMBERS(QeLyRootFilter, QeLyLayerFilter, u"QeLyRootFilter", makeFilter<QeLyRootFilter>)
QEDB_DEFINE_MEMBERS(QeLyLayerGroup, QeLyLayerFilter, u"AcLyLayerGroup", makeFilter<QeLyLayerGroup>)
QEDB_DEFINE_MEMBERS(QeLyInUseFilter, QeLyLayerFilter, u"QeLyInUseFilter", makeFilter<QeLyInUseFilter>)

// ---------------------------------------------------------------------------
// Filters

QeLyLayerFilter::~QeLyLayerFilter() = default;

bool QeLyLayerFilter::setName(const QeString& name) {
  for (int i = 0; i < name.length(); ++i)
    if (name[i] == u'$' || name[i] == u'#' || name[i] == u'*') return false;
  m_name = name;
  return true;
}

// The parent is a plain back pointer, while the list entry holds the filter. Adding the same
// filter twice gives two entries, and its parent is the one it was added to last.
void QeLyLayerFilter::addNested(QeLyLayerFilter* filter) {
  if (!filter) throw QeError(eQeInvalidInput);
  m_nested.emplace_back(filter);
  filter->m_parent = this;
}

void QeLyLayerFilter::removeNested(QeLyLayerFilter* filter) {
  const auto it = std::find_if(m_nested.begin(), m_nested.end(),
                               [filter](const QeLyLayerFilterPtr& held) { return held.get() == filter; });
  if (it != m_nested.end()) m_nested.erase(it);
}

// A null layer or one of another record class passes a filter without expression, but fails as
// soon as there is one.
bool QeLyLayerFilter::acceptsLayer(const QeDbLayerTableRecord* layer) const {
  if (!m_expression) return true;
  const auto* record = dynamic_cast<const QeDbLayerRecord*>(layer);
  if (!record) return false;
  return m_expression->evaluate(record, m_database ? m_database : record->database());
}

int QeLyLayerFilter::setExpression(const QeString& text) {
  if (text.isEmpty()) {
    m_expression.reset();
    m_expressionText = text;
    return 0;
  }
  // Parsed into a fresh object so that a syntax error leaves the old expression and its text in
  // place; the two change only together.
  auto parsed = std::make_unique<QeLyBoolExprImpl>();
  const int rc = qelyParseFilterExpression(text, *parsed);
  if (rc != 0) return rc;
  m_expression = std::move(parsed);
  m_expressionText = text;
  return 0;
}

// Groups may come in any order, and a repeated 300 replaces the name read before. A name that
// setName refuses leaves the current one standing. readOwn must read the value of the group just
// reached and not move on to the next.
void QeLyLayerFilter::readStored(QeDbDxfFiler* filer, int ownCode, const std::function<void()>& readOwn) {
  while (!atDataEnd(filer)) {
    const int code = filer->nextItem();
    if (code == 90) {
      filer->rdInt32();
    } else if (code == 300) {
      QeString name;
      filer->rdString(name);
      setName(name);
    } else if (code == ownCode) {
      readOwn();
    }
    // Any other group is passed over by the next nextItem.
  }
}

// Reports success even for an unusable expression, so loadTree keeps the filter and walks what is
// nested below it; such a filter accepts every layer.
int QeLyLayerFilter::readFrom(QeDbDxfFiler* filer) {
  readStored(filer, 301, [&] {
    QeString text;
    filer->rdString(text);
    // A text that does not parse leaves the filter without expression.
    setExpression(text);
  });
  m_database = filer->database();
  return 0;
}

// saveTree has already written the class name, and before it the current mark if there is one, so
// only the filter's own groups follow. The 90 value is dropped on reading.
void QeLyLayerFilter::writeTo(QeDbDxfFiler* filer) const {
  filer->wrInt32(90, 1);
  filer->wrString(300, m_name);
  filer->wrString(301, m_expressionText);
}

bool QeLyLayerGroup::acceptsLayer(const QeDbLayerTableRecord* layer) const {
  if (!layer) return false;
  const QeDbObjectId id = layer->objectId();
  return std::find(m_layerIds.begin(), m_layerIds.end(), id) != m_layerIds.end();
}

// Removes one occurrence only: with ids 5, 7, 5, removing 5 leaves 7, 5, and the layer is still
// accepted.
void QeLyLayerGroup::removeLayerId(const QeDbObjectId& id) {
  const auto it = std::find(m_layerIds.begin(), m_layerIds.end(), id);
  if (it != m_layerIds.end()) m_layerIds.erase(it);
}

int QeLyLayerGroup::readFrom(QeDbDxfFiler* filer) {
  readStored(filer, 330, [&] { addLayerId(filer->rdObjectId()); });
  return 0;
}

void QeLyLayerGroup::writeTo(QeDbDxfFiler* filer) const {
  filer->wrInt32(90, 1);
  filer->wrString(300, m_name);
  for (const QeDbObjectId& id : m_layerIds) filer->wrObjectId(330, id);
}

QeLyRootFilter::QeLyRootFilter() { m_name = QeString(u"All"); }

// Only the text is set and nothing is parsed; acceptsLayer asks the layer itself.
QeLyInUseFilter::QeLyInUseFilter() {
  m_name = QeString(u"All Used Layers");
  m_expressionText = QeString(u"USED == \"TRUE\"");
}

bool QeLyInUseFilter::acceptsLayer(const QeDbLayerTableRecord* layer) const {
  const auto* record = dynamic_cast<const QeDbLayerRecord*>(layer);
  return record && record->isInUse();
}

// ---------------------------------------------------------------------------
// Stored form

namespace {

// When both keys are present the first one wins and the older filters are not converted. Saving
// removes both.
constexpr char16_t kTreeKey[] = u"ACLYDICTIONARY";
constexpr char16_t kOlderKey[] = u"ACAD_LAYERFILTERS";

// A filter of the registered class; eQeNotInitializedYet while it is not
// registered, eQeNotThatKindOfClass for an instance of another class.
QeLyLayerFilterPtr newFilter(QeRxClass* cls) {
  if (!cls) throw QeError(eQeNotInitializedYet);
  QeRxObjectPtr made = cls->newInstance();
  QeLyLayerFilterPtr filter = QeLyLayerFilterPtr::cast(made.get());
  if (made && !filter) throw QeError_NotThatKindOfClass(made->classDescriptor(), QeLyLayerFilter::desc());
  return filter;
}

// The dictionary under the key in the object's extension dictionary, null
// when either is missing; eQeNotThatKindOfClass for an object of another class.
QeDbDictionaryPtr subDictionary(const QeDbObject* owner, const char16_t* key, int mode) {
  const QeDbObjectId extension = owner->extensionDictionaryId();
  if (extension.isNull()) return QeDbDictionaryPtr();
  QeDbObjectPtr opened;
  if (extension.openObject(opened, QeDb::kForRead) != 0) return QeDbDictionaryPtr();
  auto* dictionary = dynamic_cast<QeDbDictionary*>(opened.get());
  if (!dictionary) throw QeError_NotThatKindOfClass(opened->classDescriptor(), QeDbDictionary::desc());
  const QeDbObjectId id = dictionary->getIdAt(QeString(key));
  if (id.isNull()) return QeDbDictionaryPtr();
  QeDbObjectPtr entry;
  if (id.openObject(entry, mode) != 0) return QeDbDictionaryPtr();
  QeDbDictionaryPtr found = QeDbDictionaryPtr::cast(entry.get());
  if (!found) throw QeError_NotThatKindOfClass(entry->classDescriptor(), QeDbDictionary::desc());
  return found;
}

QeSmartPtr<QeDbXrecord> asXrecord(const QeDbObjectPtr& object) {
  QeSmartPtr<QeDbXrecord> xrecord = QeSmartPtr<QeDbXrecord>::cast(object.get());
  if (!xrecord) throw QeError_NotThatKindOfClass(object->classDescriptor(), QeDbXrecord::desc());
  return xrecord;
}

// The filters stored below the owner, added to the parent. A dictionary met
// a second time (a damaged file's cycle) is not walked again.
int loadTree(const QeDbObject* owner, QeLyLayerFilter* parent, QeLyLayerFilterPtr& current,
             std::set<QeDbObjectId>& visited) {
  QeDbDictionaryPtr tree = subDictionary(owner, kTreeKey, QeDb::kForRead);
  // Marked as visited before its entries are walked, so a nested xrecord leading back here ends
  // the recursion with 0.
  if (!tree || !visited.insert(tree->objectId()).second) return 0;
  QeDbDatabase* db = owner->database();
  for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(tree.get(), 1); !it->done(); it->next()) {
    if (it->objectId().isNull()) continue;
    QeSmartPtr<QeDbXrecord> xrecord = asXrecord(it->getObject(QeDb::kForRead));
    QeSmartPtr<QeDbXrecDxfFiler> filer = QeDbXrecDxfFiler::create(xrecord.get(), db);
    if (atDataEnd(filer.get())) continue;
    bool isCurrent = false;
    // The 290 mark is optional and counts only as the first group. Anything else is pushed back,
    // so the nextItem below meets it again as the expected class name.
    if (filer->nextItem() == 290)
      isCurrent = filer->rdBool();
    else
      filer->pushBackItem();
    if (atDataEnd(filer.get()) || filer->nextItem() != 1) continue;
    QeString className;
    filer->rdString(className);
    QeRxClass* cls = FindRxClass(className.c_str());
    if (!cls) continue;
    // An unknown class name skips the entry with everything nested below it, but a registered
    // class that is no layer filter throws and ends the whole load.
    QeLyLayerFilterPtr filter = newFilter(cls);
    if (!filter || filter->readFrom(filer.get()) != 0) continue;
    parent->addNested(filter.get());
    // With several marked entries the last one met wins, and a nested one is met after its parent.
    if (isCurrent) current = filter;
    // The xrecord owns the next level: its nested filters sit in its own extension dictionary
    // under the same key.
    const int rc = loadTree(xrecord.get(), filter.get(), current, visited);
    if (rc != 0) return rc;
  }
  return 0;
}

// One older stored filter as an expression; false when a group is missing
// or out of place.
bool readOlderFilter(QeDbXrecDxfFiler* filer, QeString& name, QeString& expression) {
  QeString lists[5];
  std::int16_t flags = 0;
  auto text = [filer](QeString& out) {
    if (atDataEnd(filer) || filer->nextItem() != 1) return false;
    filer->rdString(out);
    return true;
  };
  if (!text(name) || !text(lists[0]) || !text(lists[1]) || !text(lists[2])) return false;
  if (atDataEnd(filer) || filer->nextItem() != 70) return false;
  flags = filer->rdInt16();
  if (!text(lists[3]) || !text(lists[4])) return false;
  expression = qelyComposeOrList(lists[0], QeString(u"NAME=="));
  // AND and OR have equal precedence, so each list needs its parentheses: without them, X AND A OR
  // B would be read as (X AND A) OR B.
  qelyAppendAndTerm(expression, qelyComposeOrList(lists[1], QeString(u"COLOR==")));
  qelyAppendAndTerm(expression, qelyComposeOrList(lists[2], QeString(u"LINETYPE==")));
  // The cast keeps the bits of a negative value: -1 becomes 65535.
  qelyAppendAndTerm(expression, qelyComposeFlagTerms(static_cast<std::uint16_t>(flags)));
  QeString weights = qelyComposeOrList(lists[3], QeString(u"LINEWEIGHT=="));
  // The unit is dropped, so a value stored as "0.25 mm" is compared as "0.25".
  weights.replace(u" mm", u"");
  qelyAppendAndTerm(expression, weights);
  qelyAppendAndTerm(expression, qelyComposeOrList(lists[4], QeString(u"PLOTSTYLENAME==")));
  return true;
}

// Gives a flat list below the root and changes only memory; the drawing keeps its older form until
// setFilters. No database is set on these filters, so they evaluate with that of the layer.
void convertOlderFilters(const QeDbObject* layerTable, QeLyLayerFilter* root) {
  QeDbDictionaryPtr older = subDictionary(layerTable, kOlderKey, QeDb::kForRead);
  if (!older) return;
  for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(older.get(), 1); !it->done(); it->next()) {
    if (it->objectId().isNull()) continue;
    QeSmartPtr<QeDbXrecord> xrecord = asXrecord(it->getObject(QeDb::kForRead));
    QeSmartPtr<QeDbXrecDxfFiler> filer = QeDbXrecDxfFiler::create(xrecord.get(), layerTable->database());
    QeString name, expression;
    if (!readOlderFilter(filer.get(), name, expression)) continue;
    // An entry whose composed expression does not parse is dropped, unlike in loadTree.
    QeLyLayerFilterPtr filter = newFilter(QeLyLayerFilter::desc());
    filter->setName(name);
    if (filter->setExpression(expression) == 0) root->addNested(filter.get());
  }
}

// Old entries are removed before anything is written, even when no filter is left to store. The
// recursion then does the same for each xrecord as owner of its nested filters.
void saveTree(QeDbDatabase* db, QeDbObject* owner, const QeLyLayerFilter* parent, const QeLyLayerFilter* current) {
  const QeDbObjectId extension = owner->extensionDictionaryId();
  if (!extension.isNull()) {
    QeDbObjectPtr opened;
    if (extension.openObject(opened, QeDb::kForWrite) == 0) {
      if (auto* dictionary = dynamic_cast<QeDbDictionary*>(opened.get())) {
        if (dictionary->has(QeString(kTreeKey))) dictionary->remove(QeString(kTreeKey));
        if (dictionary->has(QeString(kOlderKey))) dictionary->remove(QeString(kOlderKey));
      }
    }
  }
  QeDbDictionaryPtr tree;
  for (const QeLyLayerFilterPtr& filter : parent->nestedFilters()) {
    // Skips a generated filter together with anything nested in it. If it is the current one, no
    // 290 is written, and the next load starts with the root as current.
    if (filter->isGenerated()) continue;
    // The dictionary is created at the first filter to be stored, so an owner without any gets
    // none.
    if (!tree) {
      tree = QeDbDictionary::createObject();
      owner->createExtensionDictionary();
      QeDbObjectPtr opened = owner->extensionDictionaryId().openObjectOrThrow(QeDb::kForWrite);
      auto* dictionary = dynamic_cast<QeDbDictionary*>(opened.get());
      if (!dictionary) throw QeError_NotThatKindOfClass(opened->classDescriptor(), QeDbDictionary::desc());
      dictionary->putByName(QeString(kTreeKey), tree.get());
    }
    QeSmartPtr<QeDbXrecord> xrecord = QeDbXrecord::createObject();
    {
      QeSmartPtr<QeDbXrecDxfFiler> filer = QeDbXrecDxfFiler::create(xrecord.get(), db);
      // Must come before the class name, since loadTree looks for it only in first place.
      if (filter.get() == current) filer->wrBool(290, true);
      filer->wrString(1, filter->classDescriptor()->className());
      filter->writeTo(filer.get());
    }
    // Every filter is put under the same key text; loading ignores entry names and takes the
    // filter's name from group 300.
    tree->putByName(QeString(u"*A"), xrecord.get());
    saveTree(db, xrecord.get(), filter.get(), current);
  }
  // Drops the extension dictionary if the removal above left nothing in it.
  owner->releaseEmptyExtensionDictionary();
}

}  // namespace

int QeLyLayerFilterManagerImpl::getFilters(QeLyLayerFilterPtr& root, QeLyLayerFilterPtr& current) {
  // The tree read below is not kept here, so until setFilters gives a root, two calls return
  // separate trees and changes to one do not show in the other.
  if (m_root) {
    root = m_root;
    current = m_current;
    return 0;
  }
  root = newFilter(QeLyRootFilter::desc());
  root->addNested(newFilter(QeLyInUseFilter::desc()).get());
  // Stands unless loadTree meets an entry marked as current.
  current = root;
  if (!m_database) return 0;
  QeDbObjectPtr layerTable = m_database->layerTableId().openObjectOrThrow(QeDb::kForRead);
  const QeDbObjectId extension = layerTable->extensionDictionaryId();
  if (extension.isNull()) return 0;
  QeDbObjectPtr opened;
  if (extension.openObject(opened, QeDb::kForRead) != 0) return 0;
  auto* dictionary = dynamic_cast<QeDbDictionary*>(opened.get());
  if (!dictionary) throw QeError_NotThatKindOfClass(opened->classDescriptor(), QeDbDictionary::desc());
  if (dictionary->has(QeString(kTreeKey))) {
    std::set<QeDbObjectId> visited;
    return loadTree(layerTable.get(), root.get(), current, visited);
  }
  if (dictionary->has(QeString(kOlderKey))) convertOlderFilters(layerTable.get(), root.get());
  return 0;
}

// A null root writes nothing and makes getFilters read the drawing again. The root itself is not
// stored, only what is nested in it.
void QeLyLayerFilterManagerImpl::setFilters(QeLyLayerFilter* root, QeLyLayerFilter* current) {
  m_root = root;
  m_current = current;
  if (!m_database || !root) return;
  QeDbObjectPtr layerTable = m_database->layerTableId().openObjectOrThrow(QeDb::kForWrite);
  saveTree(m_database, layerTable.get(), root, current);
}

// Makes a new manager on each call, so filters kept by one are not seen by another except through
// the drawing.
QeSmartPtr<QeLyLayerFilterManagerImpl> qelyLayerFilterManager(QeDbDatabase* db) {
  if (!QeLyLayerFilterManagerImpl::desc()) throw QeError(eQeNotInitializedYet);
  QeRxObjectPtr made = QeLyLayerFilterManagerImpl::desc()->newInstance();
  QeSmartPtr<QeLyLayerFilterManagerImpl> manager = QeSmartPtr<QeLyLayerFilterManagerImpl>::cast(made.get());
  if (!manager) throw QeError(eQeNotThatKindOfClass);
  manager->setDatabase(db);
  return manager;
}

// Base classes are registered before those derived from them. One descriptor stands for the whole
// set, which makes a second call do nothing.
void qelyLayerFiltersInitClasses() {
  if (QeLyLayerFilter::desc()) return;
  QeLyLayerFilterManager::rxInit();
  QeLyLayerFilterManagerImpl::rxInit();
  QeLyLayerFilter::rxInit();
  QeLyRootFilter::rxInit();
  QeLyLayerGroup::rxInit();
  QeLyInUseFilter::rxInit();
}

// Reverse order of registration, so no class goes while one derived from it is still registered.
void qelyLayerFiltersUninitClasses() {
  if (!QeLyLayerFilter::desc()) return;
  QeLyInUseFilter::rxUninit();
  QeLyLayerGroup::rxUninit();
  QeLyRootFilter::rxUninit();
  QeLyLayerFilter::rxUninit();
  QeLyLayerFilterManagerImpl::rxUninit();
  QeLyLayerFilterManager::rxUninit();
}
