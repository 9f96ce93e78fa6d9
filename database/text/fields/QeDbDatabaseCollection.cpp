// The collection of databases in existence and its iterator.

#include "database/text/fields/QeDbDatabaseCollection.h"

#include <algorithm>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "kernel/QeError.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"

// Keeps a locked list of plain database pointers, fed by the event service through the
// collection's reactor, and hands out iterators over it. An iterator takes the collection's lock
// when it is built and gives it back when it is destroyed, so other threads wait with their
// changes that long. The lock is recursive, so the iterating thread can still add or remove
// databases, and a removal moves the live iterators off the list node that goes.
class QeDbDatabaseIteratorImpl : public QeRxIterator {
public:
  explicit QeDbDatabaseIteratorImpl(QeDbDatabaseCollectionImpl* collection) : m_collection(collection) {
    collection->m_lock.lock();
    m_at = collection->m_databases.begin();
    collection->m_iterators.push_back(this);
  }
  ~QeDbDatabaseIteratorImpl() override {
    auto& live = m_collection->m_iterators;
    live.erase(std::find(live.begin(), live.end(), this));
    // The smart pointer member is released only after this body, so the mutex still exists when it
    // is unlocked here.
    m_collection->m_lock.unlock();
  }
  bool atEnd() const override { return m_at == m_collection->m_databases.end(); }
  // Tells whether an entry is there after the step: with two databases the first call gives true,
  // the second false, and further calls stay at the end.
  bool advance() override {
    if (!atEnd()) ++m_at;
    return !atEnd();
  }
  QeRxObjectPtr current() const override { return atEnd() ? QeRxObjectPtr() : QeRxObjectPtr(*m_at); }

private:
  friend class QeDbDatabaseCollectionImpl;
  // Holds the list and the lock alive as long as the iterator holds them.
  QeSmartPtr<QeDbDatabaseCollectionImpl> m_collection;
  std::list<QeDbDatabase*>::iterator m_at;
};

namespace {
QeRxObjectPtr makeCollection() { return QeRxObjectPtr(new QeRxObjectImpl<QeDbDatabaseCollectionImpl>(), kQeAdoptRef); }
}  // namespace

QEDB_DEFINE_MEMBERS(QeDbDatabaseCollection, QeRxObject, u"QeDbDatabaseCollection", makeCollection)

QeDbDatabaseCollectionImpl::QeDbDatabaseCollectionImpl() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (QeSmartPtr<QeRxEvent> events = GetRxEventService()) events->addReactor(&m_reactor);
}

QeDbDatabaseCollectionImpl::~QeDbDatabaseCollectionImpl() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  try {
    if (QeSmartPtr<QeRxEvent> events = GetRxEventService()) events->removeReactor(&m_reactor);
  } catch (const QeError&) {
    // the service went first: nothing holds the reactor any more
  }
}

int QeDbDatabaseCollectionImpl::count() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return static_cast<int>(m_databases.size());
}

QeRxIteratorPtr QeDbDatabaseCollectionImpl::newIterator() {
  return QeRxIteratorPtr(new QeRxObjectImpl<QeDbDatabaseIteratorImpl>(this), kQeAdoptRef);
}

void QeDbDatabaseCollectionImpl::databaseConstructed(QeDbDatabase* database) {
  if (!database) return;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_databases.push_back(database);
}

void QeDbDatabaseCollectionImpl::databaseToBeDestroyed(QeDbDatabase* database) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  for (auto it = m_databases.begin(); it != m_databases.end();) {
    if (*it != database) {
      ++it;
      continue;
    }
    // Taken before the erase, which ends the validity of the erased node's iterator only. The loop
    // then runs on, so a database listed twice loses both entries.
    const auto next = std::next(it);
    // An iterator of this thread standing on the entry moves on with it.
    for (QeDbDatabaseIteratorImpl* iterator : m_iterators)
      if (iterator->m_at == it) iterator->m_at = next;
    m_databases.erase(it);
    it = next;
  }
}

QeDbDatabaseCollection* qedbDatabaseCollection() {
  // Tested first, so the root dictionary is not asked for while the runtime is down.
  if (!QeIsRuntimeUp()) return nullptr;
  QeRxObjectPtr entry = GetRootDictionary()->objectByKey(QeString(u"QeDbDatabaseCollection"));
  if (entry.isNull()) return nullptr;
  auto* collection = dynamic_cast<QeDbDatabaseCollection*>(entry.get());
  if (!collection) throw QeError_NotThatKindOfClass(entry->classDescriptor(), QeDbDatabaseCollection::desc());
  return collection;
}
