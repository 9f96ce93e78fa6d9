#pragma once
// The layer state manager every database owns: the object through which
// layer-state reactors would be reached. This system holds no layer states.

#include "kernel/QeArray.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

class QeDbDatabase;

// Reactor class of the manager (no implementation in this system).
class QeDbLayerStateManagerReactor : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbLayerStateManagerReactor)
};

class QeDbLayerStateManagerImpl {
public:
  QeDbLayerStateManagerImpl() = default;
  ~QeDbLayerStateManagerImpl();
  QeDbLayerStateManagerImpl(const QeDbLayerStateManagerImpl&) = delete;
  QeDbLayerStateManagerImpl& operator=(const QeDbLayerStateManagerImpl&) = delete;

  QeArray<QeSmartPtr<QeDbLayerStateManagerReactor>> reactors;
  QeDbDatabase* database = nullptr;  // not counted: the database owns the manager
  QeString text;
};

class QeDbLayerStateManager : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbLayerStateManager)
public:
  QeDbLayerStateManagerImpl* impl() { return &m_impl; }
  const QeDbLayerStateManagerImpl* impl() const { return &m_impl; }
  QeDbDatabase* database() const { return m_impl.database; }
  void setDatabase(QeDbDatabase* db) { m_impl.database = db; }

protected:
  QeDbLayerStateManager() = default;

private:
  QeDbLayerStateManagerImpl m_impl;
};
using QeDbLayerStateManagerPtr = QeSmartPtr<QeDbLayerStateManager>;

// A new manager through its run-time class (eQeNotInitializedYet when
// the class is not registered).
QeDbLayerStateManagerPtr qedbNewLayerStateManager(QeDbDatabase* db);

void qedbLayerStateManagerInitClasses();
void qedbLayerStateManagerUninitClasses();
