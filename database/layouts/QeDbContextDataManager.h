#pragma once
// The per-scale data of one annotative object, grouped by context
// collection. In a drawing it lives under the object's extension
// dictionary: "AcDbContextDataManager", one dictionary per collection, one
// anonymous entry per context.

#include <map>
#include <memory>
#include <vector>

#include "database/core/QeDbObjectId.h"
#include "database/layouts/QeDbObjectContextData.h"

class QeDbDwgFiler;
class QeDbObject;
class QeDbObjectContext;
class QeDbObjectContextPE;

// The id a context stands for (its scale object); null for other contexts.
QeDbObjectId qedbContextIdOf(const QeDbObjectContext* context);

class QeDbContextDataSet {
public:
  struct Entry {
    QeDbObjectId id;  // the resident object this entry mirrors; null when none yet
    QeSmartPtr<QeDbObjectContextData> data;
  };

  explicit QeDbContextDataSet(const QeString& collectionName) : m_name(collectionName) {}

  const QeString& collectionName() const { return m_name; }
  QeDbObjectId dictionaryId() const { return m_dictionaryId; }
  void setDictionaryId(const QeDbObjectId& id) { m_dictionaryId = id; }
  int count() const { return static_cast<int>(m_entries.size()); }
  const Entry& entryAt(int index) const { return m_entries.at(static_cast<std::size_t>(index)); }
  Entry& entryAt(int index) { return m_entries.at(static_cast<std::size_t>(index)); }

  // The first entry bound to the context of that id; -1 when none.
  int findIndex(const QeDbObjectId& contextId) const;
  bool hasContext(const QeDbObjectContext* context) const;
  QeSmartPtr<QeDbObjectContextData> contextData(const QeDbObjectContext* context) const;
  QeSmartPtr<QeDbObjectContextData> defaultData() const;
  // eQeKeyNotFound when the set has no entry for the context.
  int setDefaultContext(const QeDbObjectContext* context);
  // Erases the entry's resident object; the first remaining entry becomes
  // the default when the removed one was. 26 without an entry.
  int removeContext(const QeDbObjectContext* context);
  void removeAllContexts(bool eraseDefault);
  void clear() { m_entries.clear(); }
  // Resident data is duplicated (and remembered by id); in-memory data is
  // held as it is. Resident data without a context adds nothing.
  void addContextData(QeDbObject* object);
  // An entry as a reader found it.
  void appendEntry(const QeDbObjectId& id, const QeSmartPtr<QeDbObjectContextData>& data);
  // A stored object the set's dictionary still owns but no longer lists (a
  // file read into its drawing again lists only what the file holds): the
  // data of its class and context, should it be made again, goes back
  // into it rather than into a second object.
  void noteUnlisted(const QeDbObjectId& id) { m_unlisted.push_back(id); }
  QeDbObjectId takeUnlisted(const QeDbObjectContextData* data);

private:
  std::vector<Entry> m_entries;
  std::vector<QeDbObjectId> m_unlisted;
  QeString m_name;
  QeDbObjectId m_dictionaryId;
};

class QeDbContextDataManager {
public:
  QeDbContextDataManager() = default;
  QeDbContextDataManager(const QeDbContextDataManager&) = delete;
  QeDbContextDataManager& operator=(const QeDbContextDataManager&) = delete;

  // Exact name; null when none.
  QeDbContextDataSet* dataSetFor(const QeString& collectionName) const;
  // eQeDuplicateKey when a set of that name is filed (the caller keeps its set).
  int addDataSet(std::unique_ptr<QeDbContextDataSet>& set);
  int dataSetCount() const { return static_cast<int>(m_sets.size()); }
  QeDbObjectId managerDictionaryId() const { return m_dictionaryId; }

  // Rebuilds the sets from the object's dictionaries; entries that are no
  // context data or whose context is gone are taken out of the dictionary.
  void loadFromDictionary(QeDbObject* object);
  // Writes every set into the object's dictionaries (object open for write);
  // eQeObjectNotInDatabase for an object outside a database, 0 without sets.
  int saveToDictionary(QeDbObject* object);
  void prepareDictionaries(QeDbObject* object);
  // Entries without a stored object take the free one of their set's
  // dictionary that holds the same class for the same context.
  void claimResidentData();

  // The whole state through an in-memory DWG filer (copy, undo, paging).
  // A set whose collection the filer's database does not know is written
  // as a stand-in record (no name, null id, no entries) that reading skips.
  int dwgOutFields(QeDbDwgFiler* filer) const;
  // Reads back what dwgOutFields wrote: the sets become those of the
  // stream; the data is made through the object's extension. Undo and
  // paging keep the resident ids; every other filer (a copy) reads them as
  // null and keeps the manager's own dictionary id.
  int dwgInFields(QeDbObject* object, const QeDbObjectContextPE* pe, QeDbDwgFiler* filer);

private:
  std::map<QeString, std::unique_ptr<QeDbContextDataSet>> m_sets;
  QeDbObjectId m_dictionaryId;
};

// A write-opened object closing after a change of its graphics writes its
// per-scale data into its dictionaries. Nothing is saved while a file
// loads, an undo runs, or a clone still holds its source's ids.
void qedbSaveContextDataOnClose(QeDbObject* object);
// A replacement that took over an object's identity and extension
// dictionary saves its per-scale data into the dictionaries it took over:
// the data of a scale lands in the object the old one kept for that scale.
void qedbSaveContextDataOnHandOver(QeDbObject* replacement);

class QeDbContextDataIterator {
public:
  void start(const QeDbContextDataSet* set) {
    m_set = set;
    m_index = 0;
  }
  bool done() const { return !m_set || m_index >= m_set->count(); }
  bool next() {
    if (done() || m_index + 1 >= m_set->count()) {
      if (!done()) m_index = m_set->count();
      return false;
    }
    ++m_index;
    return true;
  }
  QeSmartPtr<QeDbObjectContextData> currentData() const { return m_set->entryAt(m_index).data; }

private:
  const QeDbContextDataSet* m_set = nullptr;
  int m_index = 0;
};
