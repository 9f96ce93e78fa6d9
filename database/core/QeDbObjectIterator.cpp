/*
 * Walks the entities of a container in three ways behind one interface: along a paged list of ids,
 * along a list of object pointers, and along the links the entities themselves store. A create
 * call builds the iterator and runs start at once, so the caller gets it placed on an item or
 * already done. The two list iterators keep a page and an index into a list they do not own, so
 * the list must outlive them. The chained iterator keeps just the current id and opens an entity
 * each time it moves. A step on a finished iterator does nothing; start or seek places it again.
 */
#include "database/core/QeDbObjectIterator.h"

#include <atomic>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "kernel/QeRxClass.h"

QEDB_DEFINE_MEMBERS(QeDbObjectIterator, QeRxObject, u"QeDbObjectIterator", QE_RX_NO_CONS)

namespace {

// A null id and an error code from the open both come back as a null pointer, so a caller of
// entity() has one test to make. An exception raised by the open still passes through.
QeDbObjectPtr openOrNull(const QeDbObjectId& id, int mode, bool openErased) {
  QeDbObjectPtr object;
  if (id.isNull()) return object;
  if (id.openObject(object, mode, openErased) != 0) object = nullptr;
  return object;
}
}  // namespace

// ---------------------------------------------------------------------------
// Id list

QeDbObjectIteratorPtr QeDbObjectIteratorImpl::create(const List* list, bool atBeginning, bool skipErased) {
  if (!list) throw QeError(eQeNullObjectPointer);
  QeDbObjectIteratorPtr it = QeRxObjectImpl<QeDbObjectIteratorImpl, QeDbObjectIterator>::createObject(list);
  it->start(atBeginning, skipErased);
  return it;
}

void QeDbObjectIteratorImpl::start(bool atBeginning, bool skipErasedItems) {
  // With no items the position is left as it is. In a new iterator that is a null page, which
  // done() reports as finished.
  if (m_list->isEmpty()) return;
  if (atBeginning) {
    m_position = Position::begin(*m_list);
  } else {
    m_position = Position::end(*m_list);
    // The end position is one past the last item: with three items in one page it is index 3, and
    // this step back gives 2, the last item.
    m_position.previous();
  }
  if (skipErasedItems) skipErased(atBeginning);
}

bool QeDbObjectIteratorImpl::done() const { return !m_position.isCurrent(); }

QeDbObjectId QeDbObjectIteratorImpl::objectId() const {
  return m_position.isCurrent() ? m_position.value() : QeDbObjectId();
}

QeDbObjectPtr QeDbObjectIteratorImpl::entity(int mode, bool openErased) {
  return openOrNull(objectId(), mode, openErased);
}

void QeDbObjectIteratorImpl::step(bool forward, bool skipErasedItems) {
  // Stepping back from the first item wraps the index to its largest value. Without this return a
  // later forward step would wrap it to 0 again and revive a finished walk.
  if (done()) return;
  if (forward)
    m_position.next();
  else
    m_position.previous();
  if (skipErasedItems) skipErased(forward);
}

void QeDbObjectIteratorImpl::skipErased(bool forward) {
  // isCurrent comes first because value() checks no bounds. The walk may run off the end here, and
  // the iterator is then done.
  while (m_position.isCurrent() && m_position.value().isErasedOrNull()) {
    if (forward)
      m_position.next();
    else
      m_position.previous();
  }
}

bool QeDbObjectIteratorImpl::seekEntity(const QeDbObject* entity) {
  return seek(entity ? entity->objectId() : QeDbObjectId());
}

bool QeDbObjectIteratorImpl::seek(const QeDbObjectId& id) {
  // Erased members are found too, as nothing is skipped here. When no item matches, the position
  // becomes the end position: the place held before is lost and the iterator is done.
  m_position = Position::find(*m_list, [&](const QeDbObjectId& item) { return !item.isNotEqual(id); });
  return m_position.isCurrent();
}

QeRxObjectPtr QeDbObjectIteratorImpl::duplicate() const {
  QeSmartPtr<QeDbObjectIterator> copy = QeRxObjectImpl<QeDbObjectIteratorImpl, QeDbObjectIterator>::createObject(m_list);
  // createObject does not run start, so the copy has no place until this assignment. Both then
  // share the list and move on their own.
  static_cast<QeDbObjectIteratorImpl*>(copy.get())->m_position = m_position;
  return QeRxObjectPtr(copy);
}

// ---------------------------------------------------------------------------
// Objects outside a database

QeDbObjectIteratorPtr QeDbNonDBROObjectIteratorImpl::create(const List* list, bool atBeginning, bool skipErased) {
  if (!list) throw QeError(eQeNullObjectPointer);
  QeDbObjectIteratorPtr it = QeRxObjectImpl<QeDbNonDBROObjectIteratorImpl, QeDbObjectIterator>::createObject(list);
  it->start(atBeginning, skipErased);
  return it;
}

void QeDbNonDBROObjectIteratorImpl::start(bool atBeginning, bool skipErasedItems) {
  if (m_list->isEmpty()) return;
  if (atBeginning) {
    m_position = Position::begin(*m_list);
  } else {
    m_position = Position::end(*m_list);
    m_position.previous();
  }
  if (skipErasedItems) skipErased(atBeginning);
}

bool QeDbNonDBROObjectIteratorImpl::done() const { return !m_position.isCurrent(); }

QeDbObjectId QeDbNonDBROObjectIteratorImpl::objectId() const { throw QeError(eQeNotApplicable); }

QeDbObjectPtr QeDbNonDBROObjectIteratorImpl::entity(int, bool) {
  // The stored pointer is handed out directly; mode and openErased play no part, since nothing is
  // opened through a database.
  if (!m_position.isCurrent()) return QeDbObjectPtr();
  return QeDbObjectPtr(m_position.value());
}

void QeDbNonDBROObjectIteratorImpl::step(bool forward, bool skipErasedItems) {
  if (done()) return;
  if (forward)
    m_position.next();
  else
    m_position.previous();
  if (skipErasedItems) skipErased(forward);
}

bool QeDbNonDBROObjectIteratorImpl::seekEntity(const QeDbObject* entity) {
  m_position = Position::find(*m_list, [&](QeDbObject* item) { return item == entity; });
  return m_position.isCurrent();
}

bool QeDbNonDBROObjectIteratorImpl::seek(const QeDbObjectId& id) {
  // A null entry is passed over before its id is asked for.
  m_position = Position::find(*m_list, [&](QeDbObject* item) { return item && item->objectId() == id; });
  return m_position.isCurrent();
}

QeRxObjectPtr QeDbNonDBROObjectIteratorImpl::duplicate() const {
  QeSmartPtr<QeDbObjectIterator> copy =
      QeRxObjectImpl<QeDbNonDBROObjectIteratorImpl, QeDbObjectIterator>::createObject(m_list);
  static_cast<QeDbNonDBROObjectIteratorImpl*>(copy.get())->m_position = m_position;
  return QeRxObjectPtr(copy);
}

// ---------------------------------------------------------------------------
// Chained entities

QeDbObjectIteratorPtr QeDbAc15ListObjectIteratorImpl::create(const QeDbObjectId& first, const QeDbObjectId& last,
                                                              bool atBeginning, bool skipErased) {
  QeDbObjectIteratorPtr it =
      QeRxObjectImpl<QeDbAc15ListObjectIteratorImpl, QeDbObjectIterator>::createObject(first, last);
  it->start(atBeginning, skipErased);
  return it;
}

void QeDbAc15ListObjectIteratorImpl::follow(bool forward) {
  // A chain from a damaged file may loop back on itself; it cannot be
  // longer than the database has objects.
  QeDbDatabase* db = m_current.database();
  const std::int64_t limit = db ? static_cast<std::int64_t>(db->approxNumObjects()) + 1 : (std::int64_t(1) << 40);
  // Links count in both directions since the last start. With 100 objects the limit is 101, so the
  // 102nd link raises the error.
  if (++m_linksFollowed > limit) throw QeError(eQeInvalidDrawing);
  // Erased entities are opened as well, because their links are needed to get past them.
  QeDbObjectPtr object = m_current.openObjectOrThrow(QeDb::kForRead, true);
  if (!object->asEntity()) throw QeError(eQeNotThatKindOfClass);
  m_current = qedbEntityLink(object.get(), forward);
}

void QeDbAc15ListObjectIteratorImpl::start(bool atBeginning, bool skipErasedItems) {
  m_linksFollowed = 0;
  // m_last is only the starting point for a backward walk. A forward walk ends at a null link, not
  // at m_last.
  m_current = atBeginning ? m_first : m_last;
  if (skipErasedItems) skipErased(atBeginning);
}

QeDbObjectPtr QeDbAc15ListObjectIteratorImpl::entity(int mode, bool openErased) {
  return openOrNull(m_current, mode, openErased);
}

void QeDbAc15ListObjectIteratorImpl::step(bool forward, bool skipErasedItems) {
  if (m_current.isNull()) return;
  follow(forward);
  if (skipErasedItems) skipErased(forward);
}

void QeDbAc15ListObjectIteratorImpl::skipErased(bool forward) {
  while (!m_current.isNull() && m_current.isErasedOrNull()) follow(forward);
}

bool QeDbAc15ListObjectIteratorImpl::seekEntity(const QeDbObject* entity) {
  return seek(entity ? entity->objectId() : QeDbObjectId());
}

bool QeDbAc15ListObjectIteratorImpl::seek(const QeDbObjectId& id) {
  // The restart also resets the link count, so a search has the full limit. A search that fails
  // ends on a null id, which leaves the iterator done.
  start(true, true);
  while (!m_current.isNull()) {
    if (m_current == id) return true;
    follow(true);
  }
  return false;
}

QeRxObjectPtr QeDbAc15ListObjectIteratorImpl::duplicate() const {
  QeSmartPtr<QeDbObjectIterator> copy =
      QeRxObjectImpl<QeDbAc15ListObjectIteratorImpl, QeDbObjectIterator>::createObject(m_first, m_last);
  auto* it = static_cast<QeDbAc15ListObjectIteratorImpl*>(copy.get());
  it->m_current = m_current;
  // The copy goes on with the count reached so far, so duplicating does not extend the limit on a
  // looping chain.
  it->m_linksFollowed = m_linksFollowed;
  return QeRxObjectPtr(copy);
}
