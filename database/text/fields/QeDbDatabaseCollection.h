#pragma once
// The databases in existence (the root-dictionary entry
// "QeDbDatabaseCollection"), so that services can visit every open drawing.
// A database joins when the host services make it and leaves when its last
// holder lets it go. The lock is always taken, whatever the thread count:
// count, both notices and an iterator's whole life run under it.

#include <list>
#include <mutex>
#include <vector>

#include "database/core/QeDbObjectModel.h"
#include "kernel/QeRxDictionary.h"

class QeDbDatabase;
class QeDbDatabaseIteratorImpl;

class QeDbDatabaseCollection : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbDatabaseCollection)
public:
  virtual int count() const = 0;
  // Positioned on the first database; the collection stays locked until the
  // iterator is destroyed.
  virtual QeRxIteratorPtr newIterator() = 0;
};
using QeDbDatabaseCollectionPtr = QeSmartPtr<QeDbDatabaseCollection>;

class QeDbDatabaseCollectionImpl : public QeDbDatabaseCollection {
public:
  QeDbDatabaseCollectionImpl();
  ~QeDbDatabaseCollectionImpl() override;
  int count() const override;
  QeRxIteratorPtr newIterator() override;

  // What the event service tells the collection.
  void databaseConstructed(QeDbDatabase* database);
  void databaseToBeDestroyed(QeDbDatabase* database);

private:
  friend class QeDbDatabaseIteratorImpl;
  // The event reactor: a part of the collection, counted with nothing.
  class Reactor : public QeRxEventReactor {
  public:
    explicit Reactor(QeDbDatabaseCollectionImpl* owner) : m_owner(owner) {}
    void addRef() override {}
    void release() override {}
    long referenceCount() const override { return 1; }
    void databaseConstructed(QeDbDatabase* database) override { m_owner->databaseConstructed(database); }
    void databaseToBeDestroyed(QeDbDatabase* database) override { m_owner->databaseToBeDestroyed(database); }

  private:
    QeDbDatabaseCollectionImpl* m_owner;
  };

  // Databases are not counted: the collection must not keep one alive.
  std::list<QeDbDatabase*> m_databases;
  mutable std::recursive_mutex m_lock;
  Reactor m_reactor{this};
  // Live iterators (under the lock): one whose entry is removed on its own
  // thread moves on instead of keeping a dead node.
  std::vector<QeDbDatabaseIteratorImpl*> m_iterators;
};

// The collection of the root dictionary; null when absent; raises eQeNotThatKindOfClass when
// the entry is of another class.
QeDbDatabaseCollection* qedbDatabaseCollection();
