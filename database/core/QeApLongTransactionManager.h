#pragma once
// The engine-wide service that checks entities of one block out into
// another block for editing in place, and checks them in again (the edited
// copies taking the ids of their sources) or throws the work away. It keeps
// the reactors that watch long transactions and the classes that may not be
// checked out. Its operations answer result codes.

#include <vector>

#include "database/core/QeDbLongTransaction.h"
#include "database/core/QeDbObjectData.h"

class QeApLongTransactionReactor : public QeRxObject {
public:
  // The manager does not count its reactors.
  void addRef() override {}
  void release() override {}
  long referenceCount() const override { return 1; }

  virtual void beginCheckOut(QeDbLongTransaction& transaction, QeDbObjectIdArray& originIds) {}
  virtual void endCheckOut(QeDbLongTransaction& transaction) {}
  virtual void beginCheckIn(QeDbLongTransaction& transaction) {}
  virtual void endCheckIn(QeDbLongTransaction& transaction) {}
  virtual void abortLongTransaction(QeDbLongTransaction& transaction) {}

  // Called from beginCheckOut: the check-out does not take place.
  void veto() { m_veto = true; }
  // Read and cleared by the manager after each beginCheckOut.
  bool takeVeto() {
    const bool veto = m_veto;
    m_veto = false;
    return veto;
  }

private:
  bool m_veto = false;
};

class QeApLongTransactionManager : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeApLongTransactionManager)
public:
  // Clones the entities (all of one block) into the destination block as
  // the work set of a new long transaction. Ids after a null id join the
  // work set without a copy. Entities of excluded classes are put into
  // errorMap with a null value and refuse the whole call (198).
  virtual int checkOut(QeDbObjectId& transactionId, QeDbObjectIdArray& ids, const QeDbObjectId& destinationBlockId,
                       QeDbIdMapping& errorMap, const QeDbObjectId& referenceId = QeDbObjectId()) = 0;
  // Brings the edited work set back under the ids of its sources; with keep
  // the copies stay in the destination block.
  virtual int checkIn(const QeDbObjectId& transactionId, bool keepObjects = false) = 0;
  virtual int abortLongTransaction(const QeDbObjectId& transactionId, bool keepObjects = false) = 0;
  virtual QeDbObjectId currentLongTransactionFor(const QeDbDatabase* db) const = 0;
  virtual void addReactor(QeApLongTransactionReactor* reactor) = 0;
  virtual void removeReactor(QeApLongTransactionReactor* reactor) = 0;
  // eQeNullObjectPointer for null, eQeWrongObjectType for the object or entity base class, else 0.
  virtual int addClassFilter(QeRxClass* cls) = 0;
  // Whether the class itself is excluded (not its parents).
  virtual bool isFiltered(QeRxClass* cls) const = 0;
};
using QeApLongTransactionManagerPtr = QeSmartPtr<QeApLongTransactionManager>;

class QeApLongTransactionManagerImpl : public QeApLongTransactionManager {
public:
  // Excludes the proxy object and proxy entity classes.
  QeApLongTransactionManagerImpl();
  int checkOut(QeDbObjectId& transactionId, QeDbObjectIdArray& ids, const QeDbObjectId& destinationBlockId,
               QeDbIdMapping& errorMap, const QeDbObjectId& referenceId = QeDbObjectId()) override;
  int checkIn(const QeDbObjectId& transactionId, bool keepObjects = false) override;
  int abortLongTransaction(const QeDbObjectId& transactionId, bool keepObjects = false) override;
  QeDbObjectId currentLongTransactionFor(const QeDbDatabase* db) const override;
  void addReactor(QeApLongTransactionReactor* reactor) override;
  void removeReactor(QeApLongTransactionReactor* reactor) override;
  int addClassFilter(QeRxClass* cls) override;
  bool isFiltered(QeRxClass* cls) const override;

private:
  template <class Call>
  void fire(Call call) {
    const std::vector<QeApLongTransactionReactor*> reactors = m_reactors;
    for (QeApLongTransactionReactor* reactor : reactors) call(reactor);
  }

  std::vector<QeApLongTransactionReactor*> m_reactors;
  std::vector<QeRxClass*> m_excluded;
};

// The service the database module registers (null before it starts).
QeApLongTransactionManager* qeLongTransactionManager();
// A new manager as the module registers it.
QeRxObjectPtr qedbNewLongTransactionManager();

void qedbLongTransactionManagerInitClasses();
void qedbLongTransactionManagerUninitClasses();
