/*
 * Keeps observers on run-time classes in three layers: a manager attached to a class as a
 * protocol, one list for each reactor class asked for, and the reactors in it. Control enters
 * through QeProtocolReactorManagerFactory, whose managerFor finds or attaches the manager;
 * reactorList and addReactor then fill it. Owners hold counted references downwards and iterators
 * hold their container, while the plain pointers handed out carry no reference. The class hooks
 * have to be set before the run-time starts, which a static object here sees to.
 */
#include "kernel/QeRxProtocolReactor.h"

#include <map>
#include <vector>

#include "kernel/QeRuntime.h"
#include "kernel/QeRxDictionary.h"

namespace
{
// Declared early because the factory's class definition below takes its address.
QeRxObjectPtr newFactory();
}

QE_RX_DEFINE_MEMBERS(QeRxProtocolReactor, QeRxObject, u"QeRxProtocolReactor", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeRxProtocolReactorIterator, QeRxObject, u"QeRxProtocolReactorIterator", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeRxProtocolReactorList, QeRxObject, u"QeRxProtocolReactorList", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeRxProtocolReactorListIterator, QeRxObject, u"QeRxProtocolReactorListIterator", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeRxProtocolReactorManager, QeRxObject, u"QeRxProtocolReactorManager", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeRxProtocolReactorManagerFactory, QeRxObject, u"QeRxProtocolReactorManagerFactory", &newFactory)

namespace
{

class QeRxProtocolReactorListImpl : public QeRxProtocolReactorList
{
public:
  explicit QeRxProtocolReactorListImpl(QeRxClass* pReactorClass) : m_pReactorClass(pReactorClass) {}

  QeRxClass* reactorClass() const override { return m_pReactorClass; }

  bool addReactor(QeRxProtocolReactor* pReactor) override
  {
    if (!pReactor)
      return false;
    // The answer serves only as a test, and its reference goes at the end of the call. The list
    // stores pReactor itself, so that removeReactor finds it by the same pointer.
    QeRxObjectPtr pAnswer(pReactor->queryProtocol(m_pReactorClass), kQeAdoptRef);
    if (pAnswer.isNull())
      return false;
    // The list keeps its reactors alive, so no entry can outlive its reactor.
    m_reactors.emplace_back(pReactor);
    return true;
  }

  void removeReactor(QeRxProtocolReactor* pReactor) override
  {
    for (auto it = m_reactors.begin(); it != m_reactors.end(); ++it)
      if (it->get() == pReactor)
      {
        // Erasing drops the list's reference, which may destroy the reactor, and invalidates the
        // iterator, hence the immediate return.
        m_reactors.erase(it);
        return;
      }
  }

  QeRxProtocolReactorIteratorPtr newIterator() const override;

  size_t length() const { return m_reactors.size(); }
  QeRxProtocolReactor* at(size_t i) const { return i < m_reactors.size() ? m_reactors[i].get() : nullptr; }

private:
  QeRxClass* m_pReactorClass;
  std::vector<QeSmartPtr<QeRxProtocolReactor>> m_reactors;
};

// Walks by index, so a reactor appended during a walk is still reached. Removing the current entry
// moves the next one under the position: at 1 in A, B, C, removing B makes current() answer C, and
// an advance would pass over it.
class QeRxProtocolReactorIteratorImpl : public QeRxProtocolReactorIterator
{
public:
  explicit QeRxProtocolReactorIteratorImpl(const QeRxProtocolReactorListImpl* pList)
    : m_pList(const_cast<QeRxProtocolReactorListImpl*>(pList))
  {
  }

  QeRxClass* reactorClass() const override { return m_pList->reactorClass(); }
  void start() override { m_position = 0; }
  bool advance() override
  {
    // Stops at the length, so repeated calls at the end stay there and answer false.
    if (m_position < m_pList->length())
      ++m_position;
    return m_position < m_pList->length();
  }
  bool atEnd() const override { return m_position >= m_pList->length(); }
  QeRxProtocolReactor* current() const override { return m_pList->at(m_position); }

private:
  QeSmartPtr<QeRxProtocolReactorListImpl> m_pList;
  size_t m_position = 0;
};

// Defined here because creating the iterator needs its complete class.
QeRxProtocolReactorIteratorPtr QeRxProtocolReactorListImpl::newIterator() const
{
  return QeRxObjectImpl<QeRxProtocolReactorIteratorImpl, QeRxProtocolReactorIterator>::createObject(this);
}

using ListMap = std::map<const QeRxClass*, QeSmartPtr<QeRxProtocolReactorListImpl>>;

class QeRxProtocolReactorManagerImpl;

// Visits the lists in the map's key order, by class address and not by creation. Insertion into a
// std::map leaves iterators valid, so reactorList may add a list during a walk.
class QeRxProtocolReactorListIteratorImpl : public QeRxProtocolReactorListIterator
{
public:
  QeRxProtocolReactorListIteratorImpl(const QeRxObject* pOwner, const ListMap* pMap)
    : m_pOwner(const_cast<QeRxObject*>(pOwner)), m_pMap(pMap), m_it(pMap->begin())
  {
  }

  void start() override { m_it = m_pMap->begin(); }
  bool advance() override
  {
    if (m_it != m_pMap->end())
      ++m_it;
    return m_it != m_pMap->end();
  }
  bool atEnd() const override { return m_it == m_pMap->end(); }
  QeRxProtocolReactorList* current() const override { return m_it == m_pMap->end() ? nullptr : m_it->second.get(); }

private:
  QeRxObjectPtr m_pOwner; // keeps the map alive
  const ListMap* m_pMap;
  ListMap::const_iterator m_it;
};

class QeRxProtocolReactorManagerImpl : public QeRxProtocolReactorManager
{
public:
  QeRxProtocolReactorList* reactorList(QeRxClass* pReactorClass) override
  {
    // The look-up inserts a null entry for a new class; attach then takes over the first reference
    // of the new list. Later requests for that class answer the same list.
    QeSmartPtr<QeRxProtocolReactorListImpl>& rList = m_lists[pReactorClass];
    if (rList.isNull())
      rList.attach(new QeRxObjectImpl<QeRxProtocolReactorListImpl>(pReactorClass));
    return rList.get();
  }

  QeRxProtocolReactorListIteratorPtr newIterator() const override
  {
    return QeRxObjectImpl<QeRxProtocolReactorListIteratorImpl, QeRxProtocolReactorListIterator>::createObject(
        this, &m_lists);
  }

private:
  ListMap m_lists;
};

class QeRxProtocolReactorManagerFactoryImpl : public QeRxProtocolReactorManagerFactory
{
public:
  QeRxProtocolReactorManager* managerFor(QeRxClass* pClass) const override
  {
    if (!pClass)
      return nullptr;
    QeRxObjectPtr pExisting = pClass->getProtocol(QeRxProtocolReactorManager::desc());
    if (pExisting)
    {
      QeSmartPtr<QeRxProtocolReactorManager> pManager;
      pManager = pExisting.get(); // raises when it is not a manager
      return pManager.get();
    }
    QeSmartPtr<QeRxProtocolReactorManager> pManager =
        QeRxObjectImpl<QeRxProtocolReactorManagerImpl, QeRxProtocolReactorManager>::createObject();
    // Attached before the local pointer lets go: the class's reference is what keeps the manager
    // alive after the return.
    pClass->addProtocol(QeRxProtocolReactorManager::desc(), pManager.get());
    return pManager.get();
  }
};

QeRxObjectPtr newFactory()
{
  return QeRxObjectImpl<QeRxProtocolReactorManagerFactoryImpl, QeRxObject>::createObject();
}

struct Installer
{
  Installer() { QeInstallProtocolReactorClasses(); }
} s_installer;

} // namespace

void QeInstallProtocolReactorClasses()
{
  // Each hook carries the same name its class is defined under above.
  QeSetRuntimeClassHook(u"QeRxProtocolReactor", &QeRxProtocolReactor::rxInit, &QeRxProtocolReactor::rxUninit);
  QeSetRuntimeClassHook(u"QeRxProtocolReactorIterator", &QeRxProtocolReactorIterator::rxInit,
                        &QeRxProtocolReactorIterator::rxUninit);
  QeSetRuntimeClassHook(u"QeRxProtocolReactorList", &QeRxProtocolReactorList::rxInit,
                        &QeRxProtocolReactorList::rxUninit);
  QeSetRuntimeClassHook(u"QeRxProtocolReactorListIterator", &QeRxProtocolReactorListIterator::rxInit,
                        &QeRxProtocolReactorListIterator::rxUninit);
  QeSetRuntimeClassHook(u"QeRxProtocolReactorManager", &QeRxProtocolReactorManager::rxInit,
                        &QeRxProtocolReactorManager::rxUninit);
  QeSetRuntimeClassHook(u"QeRxProtocolReactorManagerFactory", &QeRxProtocolReactorManagerFactory::rxInit,
                        &QeRxProtocolReactorManagerFactory::rxUninit);
}

QeRxProtocolReactorManagerFactory* QeProtocolReactorManagerFactory()
{
  QeRxDictionaryPtr pServices = GetServiceDictionary();
  if (pServices.isNull())
    return nullptr;
  // The cast below queries and does not raise for a mismatch, so a null entry or one of another
  // class gives null.
  QeRxObjectPtr pEntry = pServices->objectByKey(QeString(u"ProtocolReactorManager"));
  // The dictionary keeps the factory alive.
  return static_cast<QeRxProtocolReactorManagerFactory*>(
      QeSmartPtr<QeRxProtocolReactorManagerFactory>::cast(pEntry.get()).get());
}
