#pragma once

// The interface of an optional thread-pool module, found by the dynamic
// linker under the application name "ThreadPool". The program carries none;
// without one every piece of work runs on the calling thread. The run-time
// registers the class "QeRxThreadPoolService" (a module class) at start-up,
// and a module answers to it through the descriptor registered there.

#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxModule.h"

// One piece of work of a queue, run once per time it was added.
class QeApcAtom
{
public:
  virtual ~QeApcAtom() = default;
  virtual void run(void* parameter) = 0;
  // Called on the thread that waits, after every run has ended.
  virtual void finish(void* parameter) {}
};

// A queue of work over the pool's threads: what is added runs on them, and
// wait returns only when every run has ended.
class QeApcQueue : public QeRxObject
{
public:
  virtual void addAtom(QeApcAtom* atom, void* parameter) = 0;
  virtual void wait() = 0;
};
using QeApcQueuePtr = QeSmartPtr<QeApcQueue>;

class QeRxThreadPoolService : public QeRxModule
{
public:
  // The descriptor the run-time registered under the class name; null
  // while the run-time is down.
  static QeRxClass* desc()
  {
    QeRxDictionaryPtr classes = GetClassDictionary();
    if (!classes)
      return nullptr;
    return dynamic_cast<QeRxClass*>(classes->objectByKey(QeString(u"QeRxThreadPoolService")).get());
  }
  QeRxClass* classDescriptor() const override
  {
    if (QeRxClass* own = desc())
      return own;
    return QeRxModule::classDescriptor();
  }
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override
  {
    if (QeRxObject* answer = QeRxQueryOwnProtocol(this, desc(), pClass))
      return answer;
    return QeRxModule::queryProtocol(pClass);
  }

  // The number of threads a queue of the pool runs on.
  virtual int numThreads() = 0;
  virtual QeApcQueuePtr newQueue(int threads) = 0;
};
using QeRxThreadPoolServicePtr = QeSmartPtr<QeRxThreadPoolService>;
