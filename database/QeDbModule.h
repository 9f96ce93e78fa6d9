#pragma once
// The drawing-database module: its start-up registers every database class
// (the code classes present and stand-ins for the others, in the order of
// the class table), stores its services in the root dictionary and creates
// the system-variable dictionaries; its shut-down removes all of it again,
// leaving the class and root dictionaries as they were before.

#include <cstdint>

#include "kernel/QeRxModule.h"
#include "kernel/QeString.h"
#include "kernel/QeThreads.h"

class QeDwgModule : public QeRxModule {
public:
  // Raises 312 when the module's classes are registered already.
  void startModule() override;
  void stopModule() override;

  // The entry function: a new module object (count 0) with the name.
  static QeRxModule* createModule(const QeString& requestedName);
};

// The running module object, or null.
QeRxModule* qedbCurrentDwgModule();

// Name under which the engine loads the module.
inline constexpr const char16_t* kQeDbModuleName = u"Vessk_Db.dll";

// Passes changes of the set of working threads on to the modeler-geometry
// layer, only for threads whose attribute flags have a bit of 0x7 set. The
// module attaches one to the engine's thread counter while it runs.
class QeDbThreadsCounterReactor : public QeThreadsCounterReactor {
public:
  static constexpr std::uint32_t kModelerThreadFlags = 0x7;

  virtual void threadsAdded(std::uint32_t count, const std::uint32_t* threadIds, std::uint32_t flags);
  virtual void threadsRemoved(std::uint32_t count, const std::uint32_t* threadIds, std::uint32_t flags);
  virtual void threadNotice(std::uint32_t threadId, std::uint32_t flags);
  virtual void currentThreadNotice(std::uint32_t threadId, std::uint32_t flags);
  // The counter's notification for the calling thread.
  void threadNotification(std::uint32_t threadId, std::uint32_t flags) override {
    currentThreadNotice(threadId, flags);
  }
};

// The reactor the module attaches.
QeDbThreadsCounterReactor* qedbThreadsCounterReactor();
