#include "kernel/QeEdCommandStack.h"

#include "kernel/QeRuntime.h"
#include "kernel/QeRxModule.h"
#include "kernel/QeThreads.h"

namespace
{
QeRxObjectPtr newCommandStack();
} // namespace

QE_RX_DEFINE_MEMBERS(QeEdCommand, QeRxObject, u"QeEdCommand", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeEdCommandStackReactor, QeRxObject, u"QeEdCommandStackReactor", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(GroupHolder, QeRxObject, u"GroupHolder", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeEdCommandStack, QeRxObject, u"QeEdCommandStack", &newCommandStack)

GroupHolder::GroupHolder()
  : m_pGlobals(QeNewRxDictionary(QeDictKeys::kCaseInsensitive, QeDictLock::kMultiThread)),
    m_pLocals(QeNewRxDictionary(QeDictKeys::kCaseInsensitive, QeDictLock::kMultiThread))
{
}

namespace
{

class QeEdCommandImpl : public QeEdCommand
{
public:
  QeEdCommandImpl(const QeString& group, const QeString& globalName, const QeString& localName, int32_t flags,
                  QeEdCommandFunction function, QeRxModule* pModule)
    : m_group(group), m_global(globalName), m_local(localName), m_flags(flags), m_function(function),
      m_pModule(pModule)
  {
  }

  QeString groupName() const override { return m_group; }
  QeString globalName() const override { return m_global; }
  QeString localName() const override { return m_local; }
  void execute(QeEdCommandContext* pContext) override
  {
    if (!m_function)
      throw QeError(eQeNotApplicable);
    m_function(pContext);
  }
  QeRxModule* module() const override { return m_pModule; }
  void setUndefined(bool undefined) override
  {
    if (undefined)
      m_flags |= kUndefined;
    else
      m_flags &= ~kUndefined;
  }
  int32_t flags() const override { return m_flags; }

private:
  QeString m_group;
  QeString m_global;
  QeString m_local;
  int32_t m_flags;
  QeEdCommandFunction m_function;
  QeRxModule* m_pModule;
};

QeSmartPtr<GroupHolder> asGroup(const QeRxObjectPtr& pObject)
{
  QeSmartPtr<GroupHolder> pGroup;
  pGroup = pObject.get(); // raises when it is no group
  return pGroup;
}

QeEdCommandPtr asCommand(const QeRxObjectPtr& pObject)
{
  QeEdCommandPtr pCommand;
  pCommand = pObject.get();
  return pCommand;
}

// Walks the group list from a group on; current is its global-name dictionary.
class CmdGroupIterator : public QeRxIterator
{
public:
  explicit CmdGroupIterator(GroupHolder* pFirst) : m_pGroup(pFirst) {}

  bool atEnd() const override { return m_pGroup.isNull(); }
  bool advance() override;
  QeRxObjectPtr current() const override
  {
    if (m_pGroup.isNull())
      throw QeError_InvalidIndex();
    return QeRxObjectPtr(m_pGroup->globalNames());
  }

private:
  QeSmartPtr<GroupHolder> m_pGroup;
};

// Every command of every group: groups in id order, each group's commands
// in id order.
class CmdRxIterator : public QeRxIterator
{
public:
  explicit CmdRxIterator(const QeRxDictionary* pGroups) : m_pGroups(pGroups->makeIterator(kQeDictCollated))
  {
    settle();
  }

  bool atEnd() const override { return m_pCommands.isNull(); }
  bool advance() override
  {
    if (m_pCommands.isNull())
      return false;
    m_pCommands->advance();
    if (m_pCommands->atEnd())
    {
      m_pCommands = nullptr;
      m_pGroups->advance();
      settle();
    }
    return !m_pCommands.isNull();
  }
  QeRxObjectPtr current() const override
  {
    if (m_pCommands.isNull())
      throw QeError_InvalidIndex();
    return m_pCommands->current();
  }

private:
  // Moves to the first command at or after the current group.
  void settle()
  {
    while (!m_pGroups->atEnd())
    {
      if (m_pCommands.isNull())
        m_pCommands = asGroup(m_pGroups->current())->globalNames()->makeIterator(kQeDictCollated);
      if (!m_pCommands->atEnd())
        return;
      m_pCommands = nullptr;
      m_pGroups->advance();
    }
  }

  QeRxDictionaryIteratorPtr m_pGroups;
  QeRxDictionaryIteratorPtr m_pCommands;
};

} // namespace

class QeEdCommandStackImpl : public QeEdCommandStack
{
public:
  QeEdCommandStackImpl() : m_pGroups(QeNewRxDictionary(QeDictKeys::kCaseSensitive, QeDictLock::kMultiThread)) {}

  ~QeEdCommandStackImpl() override
  {
    std::lock_guard<QeMutex> guard(m_lock);
    for (uint32_t i = m_reactors.length(); i-- > 0;)
      m_reactors.removeAt(i);
    m_pHead = nullptr;
  }

  void addReactor(QeEdCommandStackReactor* pReactor) override
  {
    std::lock_guard<QeMutex> guard(m_lock);
    if (!pReactor || isLive(pReactor))
      return;
    m_reactors.push_back(QeEdCommandStackReactorPtr(pReactor));
  }

  void removeReactor(QeEdCommandStackReactor* pReactor) override
  {
    std::lock_guard<QeMutex> guard(m_lock);
    for (uint32_t i = 0; i < m_reactors.length(); ++i)
      if (m_reactors[i].get() == pReactor)
      {
        m_reactors.removeAt(i);
        return;
      }
  }

  QeEdCommandStackReactorArray reactors() const override
  {
    std::lock_guard<QeMutex> guard(m_lock);
    return m_reactors;
  }

  QeEdCommandPtr addCommandFromNames(const QeString& group, const QeString& globalName, const QeString& localName,
                                     int32_t flags, QeEdCommandFunction function, QeRxModule* pModule) override
  {
    if (!pModule)
      pModule = GetCurrentInitModule();
    QeEdCommandPtr pCommand =
        QeRxObjectImpl<QeEdCommandImpl, QeEdCommand>::createObject(group, globalName, localName, flags, function, pModule);
    addCommand(pCommand.get());
    return pCommand;
  }

  void addCommand(QeEdCommand* pCommand) override
  {
    if (!pCommand)
      throw QeError(eQeInvalidInput);
    std::lock_guard<QeMutex> guard(m_lock);
    const QeString group = pCommand->groupName();
    const QeString globalName = pCommand->globalName();
    const QeString localName = pCommand->localName();

    QeSmartPtr<GroupHolder> pGroup;
    bool newGroup = false;
    if (QeRxObjectPtr pFound = m_pGroups->objectByKey(group))
      pGroup = asGroup(pFound);
    else
    {
      pGroup.attach(new QeRxObjectImpl<GroupHolder>());
      m_pGroups->storeByKey(group, pGroup.get());
      linkAtHead(pGroup.get());
      newGroup = true;
    }

    try
    {
      QeRxObjectPtr pPrevious = pGroup->globalNames()->storeByKey(globalName, pCommand);
      if (pPrevious)
      {
        pGroup->globalNames()->storeByKey(globalName, pPrevious.get());
        throw QeError(eQeDuplicateKey);
      }
      pPrevious = pGroup->localNames()->storeByKey(localName, pCommand);
      if (pPrevious)
      {
        pGroup->localNames()->storeByKey(localName, pPrevious.get());
        pGroup->globalNames()->removeByKey(globalName);
        throw QeError(eQeDuplicateKey);
      }
    }
    catch (...)
    {
      // A group made for this command alone does not stay behind.
      if (newGroup && pGroup->globalNames()->entryCount() == 0)
        dropGroup(group, pGroup.get());
      throw;
    }
    notify(&QeEdCommandStackReactor::commandAdded, pCommand);
  }

  QeRxIteratorPtr groupCommandIterator(const QeString& group) const override
  {
    std::lock_guard<QeMutex> guard(m_lock);
    QeRxObjectPtr pFound = m_pGroups->objectByKey(group);
    if (pFound.isNull())
      throw QeError_InvalidKey();
    return QeRxIteratorPtr(asGroup(pFound)->globalNames()->makeIterator(kQeDictCollated));
  }

  QeRxIteratorPtr allCommandsIterator() const override
  {
    std::lock_guard<QeMutex> guard(m_lock);
    return QeRxObjectImpl<CmdRxIterator, QeRxIterator>::createObject(m_pGroups.get());
  }

  QeRxIteratorPtr groupIterator() const override
  {
    std::lock_guard<QeMutex> guard(m_lock);
    return QeRxObjectImpl<CmdGroupIterator, QeRxIterator>::createObject(m_pHead);
  }

  QeEdCommandPtr lookupCommand(const QeString& name, int32_t lookupFlags, const QeString& group) const override
  {
    std::lock_guard<QeMutex> guard(m_lock);
    if (!group.isEmpty())
    {
      QeRxObjectPtr pFound = m_pGroups->objectByKey(group);
      if (pFound.isNull())
        return nullptr;
      return lookupInGroup(asGroup(pFound).get(), name, lookupFlags);
    }
    QeEdCommandPtr pYielding;
    for (GroupHolder* pGroup = m_pHead; pGroup; pGroup = pGroup->m_pNext)
    {
      QeEdCommandPtr pCommand = lookupInGroup(pGroup, name, lookupFlags);
      if (pCommand.isNull())
        continue;
      if (!(pCommand->flags() & QeEdCommand::kYieldsToOtherGroups))
        return pCommand;
      if (pYielding.isNull())
        pYielding = pCommand;
    }
    return pYielding;
  }

  void executeByName(const QeString& name, QeEdCommandContext* pContext, int32_t lookupFlags,
                     const QeString& group) override
  {
    QeEdCommandPtr pCommand = lookupCommand(name, lookupFlags, group);
    if (pCommand.isNull())
    {
      std::lock_guard<QeMutex> guard(m_lock);
      for (uint32_t i = 0; i < m_reactors.length() && pCommand.isNull(); ++i)
      {
        QeEdCommandStackReactorPtr pReactor = m_reactors[i];
        pCommand = pReactor->unknownCommand(name, pContext);
      }
    }
    if (pCommand)
      executeCommand(pCommand.get(), pContext);
  }

  void executeCommand(QeEdCommand* pCommand, QeEdCommandContext* pContext) override
  {
    if (!pCommand)
      throw QeError(eQeInvalidInput);
    QeEdCommandPtr keep(pCommand);
    notify(&QeEdCommandStackReactor::commandWillStart, pCommand, pContext);
    try
    {
      pCommand->execute(pContext);
      notify(&QeEdCommandStackReactor::commandEnded, pCommand, pContext);
    }
    catch (const QeEdCancel& cancel)
    {
      notifyWhileHandling(&QeEdCommandStackReactor::commandCancelled, pCommand, pContext, cancel);
      throw;
    }
    catch (const QeError& error)
    {
      notifyWhileHandling(&QeEdCommandStackReactor::commandFailed, pCommand, pContext, error);
      throw;
    }
    catch (...)
    {
      notify(&QeEdCommandStackReactor::commandFailed, pCommand, pContext);
      throw;
    }
  }

  void removeCommand(QeEdCommand* pCommand) override
  {
    if (!pCommand)
      throw QeError(eQeInvalidInput);
    removeCommandByNames(pCommand->groupName(), pCommand->globalName());
  }

  void removeCommandByNames(const QeString& group, const QeString& globalName) override
  {
    std::lock_guard<QeMutex> guard(m_lock);
    QeRxObjectPtr pFound = m_pGroups->objectByKey(group);
    if (pFound.isNull())
      throw QeError(eQeInvalidInput);
    QeSmartPtr<GroupHolder> pGroup = asGroup(pFound);
    int32_t globalId = pGroup->globalNames()->idOfKey(globalName);
    if (globalId < 0)
      throw QeError(eQeInvalidInput);
    QeEdCommandPtr pCommand = asCommand(pGroup->globalNames()->objectById(globalId));
    int32_t localId = pGroup->localNames()->idOfKey(pCommand->localName());
    if (localId < 0)
      throw QeError(eQeInvalidInput);

    notify(&QeEdCommandStackReactor::commandWillBeRemoved, pCommand.get());
    pGroup->globalNames()->removeById(globalId);
    pGroup->localNames()->removeById(localId);
    if (pGroup->globalNames()->entryCount() == 0)
      dropGroup(group, pGroup.get());
  }

  void removeGroup(const QeString& group) override
  {
    std::lock_guard<QeMutex> guard(m_lock);
    QeRxObjectPtr pFound = m_pGroups->objectByKey(group);
    if (pFound.isNull())
      return;
    QeSmartPtr<GroupHolder> pGroup = asGroup(pFound);
    if (m_reactors.length() != 0)
      for (QeRxDictionaryIteratorPtr it = pGroup->globalNames()->makeIterator(kQeDictCollated); !it->atEnd();
           it->advance())
        notify(&QeEdCommandStackReactor::commandWillBeRemoved, asCommand(it->current()).get());
    dropGroup(group, pGroup.get());
  }

  QeResult moveGroupToFront(const QeString& group) override
  {
    std::lock_guard<QeMutex> guard(m_lock);
    QeRxObjectPtr pFound = m_pGroups->objectByKey(group);
    if (pFound.isNull())
      return eQeKeyNotFound;
    QeSmartPtr<GroupHolder> pGroup = asGroup(pFound);
    if (pGroup.get() != m_pHead)
    {
      unlink(pGroup.get());
      linkAtHead(pGroup.get());
    }
    return eQeOk;
  }

  static GroupHolder* nextGroup(GroupHolder* pGroup) { return pGroup->m_pNext; }

private:
  static QeEdCommandPtr lookupInGroup(GroupHolder* pGroup, const QeString& name, int32_t lookupFlags)
  {
    QeRxObjectPtr pFound;
    if (lookupFlags & kLocalNames)
      pFound = pGroup->localNames()->objectByKey(name);
    if (pFound.isNull() && (lookupFlags & kGlobalNames))
      pFound = pGroup->globalNames()->objectByKey(name);
    if (pFound.isNull())
      return nullptr;
    QeEdCommandPtr pCommand = asCommand(pFound);
    if ((lookupFlags & kSkipUndefined) && (pCommand->flags() & QeEdCommand::kUndefined))
      return nullptr;
    return pCommand;
  }

  void linkAtHead(GroupHolder* pGroup)
  {
    pGroup->m_pPrevious = nullptr;
    pGroup->m_pNext = m_pHead;
    if (m_pHead)
      m_pHead->m_pPrevious = pGroup;
    m_pHead = pGroup;
  }

  void unlink(GroupHolder* pGroup)
  {
    if (pGroup->m_pPrevious)
      pGroup->m_pPrevious->m_pNext = pGroup->m_pNext;
    else if (m_pHead == pGroup)
      m_pHead = pGroup->m_pNext;
    if (pGroup->m_pNext)
      pGroup->m_pNext->m_pPrevious = pGroup->m_pPrevious;
    pGroup->m_pPrevious = pGroup->m_pNext = nullptr;
  }

  // Takes the group out of the list and the groups dictionary.
  void dropGroup(const QeString& group, GroupHolder* pGroup)
  {
    unlink(pGroup);
    m_pGroups->removeByKey(group);
  }

  bool isLive(const QeEdCommandStackReactor* pReactor) const
  {
    for (uint32_t i = 0; i < m_reactors.length(); ++i)
      if (m_reactors[i].get() == pReactor)
        return true;
    return false;
  }

  // Calls each reactor of a snapshot that is still registered when its turn
  // comes: one removed by an earlier call is skipped, one added is not called.
  template <class... Args>
  void notify(void (QeEdCommandStackReactor::*pMethod)(QeEdCommand*, Args...), QeEdCommand* pCommand,
              Args... args)
  {
    std::lock_guard<QeMutex> guard(m_lock);
    const QeEdCommandStackReactorArray snapshot = m_reactors;
    for (uint32_t i = 0; i < snapshot.length(); ++i)
    {
      QeEdCommandStackReactor* pReactor = snapshot[i].get();
      if (isLive(pReactor))
        (pReactor->*pMethod)(pCommand, args...);
    }
  }

  // An error raised by a reactor while another is being handled carries the
  // handled one as its previous error.
  void notifyWhileHandling(void (QeEdCommandStackReactor::*pMethod)(QeEdCommand*, QeEdCommandContext*),
                           QeEdCommand* pCommand, QeEdCommandContext* pContext, const QeError& handled)
  {
    try
    {
      notify(pMethod, pCommand, pContext);
    }
    catch (const QeError& raised)
    {
      QeError chained(raised);
      chained.setPreviousError(handled);
      throw chained;
    }
  }

  mutable QeMutex m_lock;
  QeRxDictionaryPtr m_pGroups;
  QeEdCommandStackReactorArray m_reactors;
  GroupHolder* m_pHead = nullptr;
};

namespace
{

bool CmdGroupIterator::advance()
{
  if (m_pGroup.isNull())
    return false;
  m_pGroup = QeEdCommandStackImpl::nextGroup(m_pGroup.get());
  return !m_pGroup.isNull();
}

QeRxObjectPtr newCommandStack()
{
  return QeRxObjectImpl<QeEdCommandStackImpl, QeRxObject>::createObject();
}

struct Installer
{
  Installer() { QeInstallCommandStackClasses(); }
} s_installer;

} // namespace

QeEdCommandStackPtr GetCommandStack()
{
  if (!QeIsRuntimeUp())
    return nullptr;
  QeRxObjectPtr pEntry = GetRootDictionary()->objectByKey(QeString(u"QERX_REGISTERED_COMMANDS"));
  return QeEdCommandStackPtr::cast(pEntry.get());
}

void QeInstallCommandStackClasses()
{
  QeSetRuntimeClassHook(u"QeEdCommand", &QeEdCommand::rxInit, &QeEdCommand::rxUninit);
  QeSetRuntimeClassHook(u"QeEdCommandStackReactor", &QeEdCommandStackReactor::rxInit,
                        &QeEdCommandStackReactor::rxUninit);
  QeSetRuntimeClassHook(u"GroupHolder", &GroupHolder::rxInit, &GroupHolder::rxUninit);
  QeSetRuntimeClassHook(u"QeEdCommandStack", &QeEdCommandStack::rxInit, &QeEdCommandStack::rxUninit);
}
