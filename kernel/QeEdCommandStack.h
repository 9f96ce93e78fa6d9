#pragma once

// The run-time's registry of named commands. Commands live in named groups
// and are known there by a global and a local name; the stack finds them by
// either name, runs them with a context, and tells its reactors what happens.
// One stack per run-time, in the root dictionary under
// "QERX_REGISTERED_COMMANDS".

#include <cstdint>

#include "kernel/QeArray.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

class QeRxModule;
// What a command works with; passed through unchanged.
class QeEdCommandContext;

using QeEdCommandFunction = void (*)(QeEdCommandContext* pContext);

// Raised by commands and reactors.
class QeEdException : public QeError
{
public:
  explicit QeEdException(QeResult code) : QeError(code) {}
};

// A command cancelled by its user; reported to reactors as a cancel.
class QeEdCancel : public QeEdException
{
public:
  QeEdCancel() : QeEdException(eQeOk) {}
};

class QeEdCommand : public QeRxObject
{
  QE_RX_DECLARE_MEMBERS(QeEdCommand)

public:
  enum Flags : int32_t
  {
    kUndefined = 0x200,
    // Found only when no other group holds a command of the name.
    kYieldsToOtherGroups = 0x800,
  };

  virtual QeString groupName() const = 0;
  virtual QeString globalName() const = 0;
  virtual QeString localName() const = 0;
  // Raises 4 "Not applicable" for a command without a function.
  virtual void execute(QeEdCommandContext* pContext) = 0;
  virtual QeRxModule* module() const = 0;
  virtual void setUndefined(bool undefined) = 0;
  virtual int32_t flags() const = 0;
};
using QeEdCommandPtr = QeSmartPtr<QeEdCommand>;

// Observer of a command stack; the forms here do nothing.
class QeEdCommandStackReactor : public QeRxObject
{
  QE_RX_DECLARE_MEMBERS(QeEdCommandStackReactor)

public:
  virtual void commandAdded(QeEdCommand* pCommand) {}
  virtual void commandWillBeRemoved(QeEdCommand* pCommand) {}
  virtual void commandWillStart(QeEdCommand* pCommand, QeEdCommandContext* pContext) {}
  virtual void commandEnded(QeEdCommand* pCommand, QeEdCommandContext* pContext) {}
  virtual void commandCancelled(QeEdCommand* pCommand, QeEdCommandContext* pContext) {}
  virtual void commandFailed(QeEdCommand* pCommand, QeEdCommandContext* pContext) {}
  // A command for a name that no group holds, or null.
  virtual QeEdCommandPtr unknownCommand(const QeString& name, QeEdCommandContext* pContext) { return nullptr; }
};
using QeEdCommandStackReactorPtr = QeSmartPtr<QeEdCommandStackReactor>;
using QeEdCommandStackReactorArray = QeArray<QeEdCommandStackReactorPtr, QeObjectsAllocator<QeEdCommandStackReactorPtr>>;

class QeEdCommandStack : public QeRxObject
{
  QE_RX_DECLARE_MEMBERS(QeEdCommandStack)

public:
  // Lookup flags.
  enum LookupFlags : int32_t
  {
    kGlobalNames = 1,
    kLocalNames = 2, // tried first when both are asked for
    kSkipUndefined = 8,
  };

  virtual void addReactor(QeEdCommandStackReactor* pReactor) = 0;
  virtual void removeReactor(QeEdCommandStackReactor* pReactor) = 0;
  virtual QeEdCommandStackReactorArray reactors() const = 0;

  // A null module means the module whose start is running.
  virtual QeEdCommandPtr addCommandFromNames(const QeString& group, const QeString& globalName,
                                             const QeString& localName, int32_t flags,
                                             QeEdCommandFunction function, QeRxModule* pModule = nullptr) = 0;
  // Raises 27 "Duplicate key" when the group has the global or local name.
  virtual void addCommand(QeEdCommand* pCommand) = 0;

  // The group's commands by global name in id order; 38 for a missing group.
  virtual QeRxIteratorPtr groupCommandIterator(const QeString& group) const = 0;
  virtual QeRxIteratorPtr allCommandsIterator() const = 0;
  // Groups in search order; each current object is the group's global-name
  // dictionary.
  virtual QeRxIteratorPtr groupIterator() const = 0;

  // An empty group searches every group, most recent (or moved to front) first.
  virtual QeEdCommandPtr lookupCommand(const QeString& name, int32_t lookupFlags = kGlobalNames | kLocalNames,
                                       const QeString& group = QeString()) const = 0;
  virtual void executeByName(const QeString& name, QeEdCommandContext* pContext,
                             int32_t lookupFlags = kGlobalNames | kLocalNames, const QeString& group = QeString()) = 0;
  virtual void executeCommand(QeEdCommand* pCommand, QeEdCommandContext* pContext) = 0;

  virtual void removeCommand(QeEdCommand* pCommand) = 0;
  // 5 "Invalid input" when the group or a name of the command is missing.
  virtual void removeCommandByNames(const QeString& group, const QeString& globalName) = 0;
  virtual void removeGroup(const QeString& group) = 0;
  // 26 for a missing group, else 0.
  virtual QeResult moveGroupToFront(const QeString& group) = 0;
};
using QeEdCommandStackPtr = QeSmartPtr<QeEdCommandStack>;

// The holder of one group's two name dictionaries.
class GroupHolder : public QeRxObject
{
  QE_RX_DECLARE_MEMBERS(GroupHolder)

public:
  GroupHolder();
  QeRxDictionary* globalNames() const { return m_pGlobals.get(); }
  QeRxDictionary* localNames() const { return m_pLocals.get(); }

private:
  friend class QeEdCommandStackImpl;
  QeRxDictionaryPtr m_pGlobals;
  QeRxDictionaryPtr m_pLocals;
  GroupHolder* m_pPrevious = nullptr;
  GroupHolder* m_pNext = nullptr;
};

// The run-time's stack, or null before start-up.
QeEdCommandStackPtr GetCommandStack();

// Makes the run-time start-up register the command classes with their own
// initialisers ("QeEdCommandStack" with its creation function). Called by the
// static initialisation of this module; repeating it does no harm.
void QeInstallCommandStackClasses();
