#pragma once
// The observer of drawing databases. A database calls its registered
// reactors, on the thread that makes the change, when an object is added,
// changed or erased, when a header or dimension variable is about to change
// and has changed (once by name, once through the variable's own
// operation), and when the database goes away. Every operation does nothing
// by default. The variables' operations are generated from the master lists
// (QeDbHeaderVars.h, QeDimensionInfo.h): will-change operations of the
// header variables with a setter, of the dimension variables, then changed
// operations of every header variable and of the dimension variables.

#include <memory>

#include "database/core/QeDbHeaderVars.h"
#include "database/core/QeDimensionInfo.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

class QeDbDatabase;
class QeDbObject;
class QeDbDatabaseReactor;

// What a database's reactor list holds for one registration. The reactor
// clears it when destroyed, so a reactor destroyed while still registered
// is skipped and dropped from the list instead of being called.
struct QeDbReactorLink {
  QeDbDatabaseReactor* reactor;
};
using QeDbReactorLinkPtr = std::shared_ptr<QeDbReactorLink>;

class QeDbDatabaseReactor : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbDatabaseReactor)
public:
  QeDbDatabaseReactor() : m_link(std::make_shared<QeDbReactorLink>(QeDbReactorLink{this})) {}
  QeDbDatabaseReactor(const QeDbDatabaseReactor&) : QeDbDatabaseReactor() {}
  QeDbDatabaseReactor& operator=(const QeDbDatabaseReactor&) { return *this; }
  ~QeDbDatabaseReactor() override { m_link->reactor = nullptr; }

  // Object notifications, sent by the object model.
  virtual void objectAppended(const QeDbDatabase* db, const QeDbObject* object) {}
  virtual void objectUnappended(const QeDbDatabase* db, const QeDbObject* object) {}
  virtual void objectReappended(const QeDbDatabase* db, const QeDbObject* object) {}
  virtual void objectOpenedForModify(const QeDbDatabase* db, const QeDbObject* object) {}
  virtual void objectModified(const QeDbDatabase* db, const QeDbObject* object) {}
  virtual void objectErased(const QeDbDatabase* db, const QeDbObject* object, bool erased) {}

  // A variable is about to change; name is upper case ("ANGBASE",
  // "DIMADEC", or "UCS"/"PUCS" for the UCS as one unit).
  virtual void headerSysVarWillChange(const QeDbDatabase* db, const QeString& name) {}
#define QEHV_DECLARE_WILL_CHANGE(NAME, KIND, STORE, METRIC, IMPERIAL, RULE, UNDO) \
  QEHV_WHEN_SETTER(NAME, virtual void willChange##NAME(const QeDbDatabase* db) {})
  QE_DB_HEADER_VARIABLES(QEHV_DECLARE_WILL_CHANGE)
#undef QEHV_DECLARE_WILL_CHANGE
#define QEDIM_DECLARE_WILL_CHANGE(NAME, CODE, KIND, IMP, MET) virtual void willChange##NAME(const QeDbDatabase* db) {}
  QEDIM_VARIABLES(QEDIM_DECLARE_WILL_CHANGE)
#undef QEDIM_DECLARE_WILL_CHANGE

  // The variable holds its new value.
  virtual void headerSysVarChanged(const QeDbDatabase* db, const QeString& name) {}
#define QEHV_DECLARE_CHANGED(NAME, KIND, STORE, METRIC, IMPERIAL, RULE, UNDO) \
  virtual void changed##NAME(const QeDbDatabase* db) {}
  QE_DB_HEADER_VARIABLES(QEHV_DECLARE_CHANGED)
#undef QEHV_DECLARE_CHANGED
#define QEDIM_DECLARE_CHANGED(NAME, CODE, KIND, IMP, MET) virtual void changed##NAME(const QeDbDatabase* db) {}
  QEDIM_VARIABLES(QEDIM_DECLARE_CHANGED)
#undef QEDIM_DECLARE_CHANGED

  // Kept for its place among the operations; nothing sends it.
  virtual void reservedNotification(const QeDbDatabase* db, const QeDbObject* object, bool flag) {}
  // The database is about to be destroyed; the last call it makes.
  virtual void goodbye(const QeDbDatabase* db) {}

  // The registration handle the database lists hold.
  const QeDbReactorLinkPtr& link() const { return m_link; }

private:
  QeDbReactorLinkPtr m_link;
};

// A variable's own notification, as a pointer to the operation.
using QeDbDatabaseReactorOp = void (QeDbDatabaseReactor::*)(const QeDbDatabase*);

// The fan-outs. Each walks the reactor list as it stood when the walk
// began, calling a reactor only while it is still registered at its turn:
// reactors removed meanwhile are skipped, reactors added meanwhile wait for
// the next notification. Errors of a reactor end the walk and pass on.
void qedbFireHeaderSysVarWillChange(QeDbDatabase* db, const QeString& name);
void qedbFireHeaderSysVarChanged(QeDbDatabase* db, const QeString& name);
void qedbFireVariableNotification(QeDbDatabase* db, QeDbDatabaseReactorOp op);
void qedbFireGoodbye(QeDbDatabase* db);

// The own operations of a variable: header variables by their position in
// the master list (no will-change operation for the setter-less ones:
// null), dimension variables by their index.
QeDbDatabaseReactorOp qedbHeaderWillChangeOp(int index);
QeDbDatabaseReactorOp qedbHeaderChangedOp(int index);
QeDbDatabaseReactorOp qedbDimWillChangeOp(int index);
QeDbDatabaseReactorOp qedbDimChangedOp(int index);
