#pragma once

// Modules: objects that register their classes and services when they start
// and remove them when they stop. Every module here is built into the program.

#include <atomic>

#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

class QeRxModule : public QeRxObject
{
  QE_RX_DECLARE_MEMBERS(QeRxModule)

public:
  // The count of a module is the number of its users.
  // Handle of the library file the module came from; null when built in.
  virtual void* systemHandle() const = 0;
  // Deletes the module object.
  virtual void destroyModule() = 0;
  virtual void startModule() = 0;
  virtual void stopModule() = 0;
  virtual QeString registeredName() const = 0;
};

using QeRxModulePtr = QeSmartPtr<QeRxModule>;

// The form of every built-in module: a user count from 0 that never deletes
// the module (destroyModule does), and the name it was created under.
template <class T>
class QeRxStaticModule : public T
{
public:
  explicit QeRxStaticModule(const QeString& name) : m_name(name) {}

  void addRef() override { AtomicIncrement(m_nLockCount); }
  void release() override { AtomicDecrement(m_nLockCount); }
  long referenceCount() const override { return AtomicRead(m_nLockCount); }
  void* systemHandle() const override { return nullptr; }
  void destroyModule() override { delete this; }
  QeString registeredName() const override { return m_name; }

  static void* operator new(size_t nBytes) { return EngineObjectAlloc(nBytes); }
  static void operator delete(void* pMem) { EngineObjectFree(pMem); }

  // An entry function of the static module map.
  static QeRxModule* createModule(const QeString& requestedName) { return new QeRxStaticModule<T>(requestedName); }

private:
  std::atomic<int32_t> m_nLockCount{0};
  QeString m_name;
};

// The module whose startModule is running, or null.
QeRxModule* GetCurrentInitModule();
