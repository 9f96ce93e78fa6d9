#include "kernel/QeRxClass.h"
#include "kernel/QeRxClassProtocols.h"

#include "kernel/QeCachedCast.h"
#include "kernel/QeRxClassCaches.h"
#include "kernel/QeRxDictionary.h"
#include "kernel/QeRxModule.h"
#include "kernel/QeRxModuleCount.h"

#include <atomic>
#include <new>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace
{
QeRxObjectPtr defaultCreator()
{
  return QeRxObjectPtr();
}

// Protocol extensions attached to a class: a singly linked list.
class QeRxClassProtocolExtImpl : public QeRxClass
{
public:
  ~QeRxClassProtocolExtImpl() override { clearProtocols(); }

  QeRxObjectPtr addProtocol(QeRxClass* pProtocolClass, QeRxObject* pExtension) override
  {
    if (!pExtension)
      return removeProtocol(pProtocolClass);
    if (!pProtocolClass)
      throw QeError(eQeInvalidInput);
    for (Node* p = m_pHead; p; p = p->next)
    {
      if (p->protocolClass.get() == pProtocolClass)
      {
        QeRxObjectPtr previous = p->extension;
        p->extension = pExtension;
        return previous;
      }
    }
    Node* pNode = new Node;
    pNode->protocolClass = pProtocolClass;
    pNode->extension = pExtension;
    pNode->next = m_pHead;
    m_pHead = pNode;
    return QeRxObjectPtr();
  }

  QeRxObjectPtr getProtocol(const QeRxClass* pProtocolClass) const override
  {
    for (Node* p = m_pHead; p; p = p->next)
      if (p->protocolClass.get() == pProtocolClass)
        return p->extension;
    return QeRxObjectPtr();
  }

  QeRxObjectPtr removeProtocol(const QeRxClass* pProtocolClass) override
  {
    for (Node** pp = &m_pHead; *pp; pp = &(*pp)->next)
    {
      if ((*pp)->protocolClass.get() == pProtocolClass)
      {
        Node* pNode = *pp;
        *pp = pNode->next;
        QeRxObjectPtr removed = pNode->extension;
        delete pNode;
        return removed;
      }
    }
    return QeRxObjectPtr();
  }

  int protocolClasses(QeRxClass** pClasses, int maxCount) const
  {
    int count = 0;
    for (Node* p = m_pHead; p; p = p->next, ++count)
      if (pClasses && count < maxCount)
        pClasses[count] = p->protocolClass.get();
    return count;
  }

protected:
  void clearProtocols()
  {
    while (m_pHead)
    {
      Node* pNode = m_pHead;
      m_pHead = pNode->next;
      delete pNode;
    }
  }

private:
  struct Node
  {
    QeRxClassPtr protocolClass;
    QeRxObjectPtr extension;
    Node* next = nullptr;
  };
  Node* m_pHead = nullptr;
};

// Owner module, parent class and the per-class cache lists.
class QeRxBaseClassImpl : public QeRxClassProtocolExtImpl
{
public:
  ~QeRxBaseClassImpl() override { clearCaches(); }

  QeRxClass* parentClass() const override { return m_pParent; }
  QeRxModule* ownerModule() const override { return m_pModule; }
  bool inheritsFrom(const QeRxClass* pClass) const override
  {
    if (!pClass)
      return false;
    for (const QeRxClass* p = this; p; p = p->parentClass())
      if (p == pClass)
        return true;
    return false;
  }
  QeRxClassCacheNode** cacheHeads() override { return m_cacheHeads; }

  QeRxModule* m_pModule = nullptr;
  QeRxClass* m_pParent = nullptr;
  QeRxClassCacheNode* m_cacheHeads[kQeRxClassCacheHeads] = {};
};

class QeRxClassConsImpl : public QeRxBaseClassImpl
{
public:
  QeRxObjectPtr newInstance() const override
  {
    if (!m_pCreator)
      throw QeError(eQeNotApplicable);
    return m_pCreator();
  }
  QeRxPseudoConstructor constructorFunction() const override { return m_pCreator; }
  void setConstructorFunction(QeRxPseudoConstructor pFunc) override { m_pCreator = pFunc ? pFunc : &defaultCreator; }

  QeRxPseudoConstructor m_pCreator = nullptr;
};

// A descriptor its module took out of the class dictionary ahead of its
// unregistration, which then looks for it nowhere.
constexpr int32_t kTakenOut = -2;

class QeRxNamedClassImpl : public QeRxClassConsImpl
{
public:
  QeString className() const override { return QeString(m_pName); }

  const char16_t* m_pName = nullptr;
  int32_t m_dictId = -1; // where the class dictionary filed it; kTakenOut
};

class QeDxfClassImpl : public QeRxNamedClassImpl
{
public:
  QeString applicationName() const override { return QeString(m_pAppName); }
  QeString dxfClassName() const override { return QeString(m_pDxfName); }
  int classVersion(int* pMaintVersion) const override
  {
    if (pMaintVersion)
      *pMaintVersion = m_maintVersion;
    return m_dwgVersion;
  }
  int proxyCapabilities() const override { return m_proxyFlags; }
  int userFlags() const override { return m_customFlags; }

  const char16_t* m_pDxfName = nullptr;
  const char16_t* m_pAppName = nullptr;
  int m_proxyFlags = 0;
  int m_customFlags = 0;
  uint16_t m_maintVersion = 0;
  uint16_t m_dwgVersion = 0;
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPoolDescriptors = false; // each its own block, so that a stale use is caught
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPoolDescriptors = false;
#else
constexpr bool kPoolDescriptors = true;
#endif
#else
constexpr bool kPoolDescriptors = true;
#endif

// Hundreds of descriptors are made at each start and freed at each stop:
// they are carved from blocks kept while any is alive, not a heap block each.
class DescriptorPool
{
public:
  void* take(size_t nBytes)
  {
    if (!kPoolDescriptors || nBytes != kCell)
      return EngineObjectAlloc(nBytes);
    Guard guard(m_busy);
    if (!m_pFree)
      grow();
    Cell* pCell = m_pFree;
    m_pFree = pCell->next;
    ++m_live;
    return pCell;
  }

  void give(void* pMem, size_t nBytes)
  {
    if (!kPoolDescriptors || nBytes != kCell)
      return EngineObjectFree(pMem);
    Guard guard(m_busy);
    Cell* pCell = static_cast<Cell*>(pMem);
    pCell->next = m_pFree;
    m_pFree = pCell;
    if (--m_live == 0)
      dropBlocks();
  }

  static constexpr size_t kCell = sizeof(QeRxObjectImpl<QeDxfClassImpl>);

private:
  union Cell
  {
    Cell* next;
    alignas(QeRxObjectImpl<QeDxfClassImpl>) unsigned char bytes[kCell];
  };
  static constexpr size_t kCellsPerBlock = 128;
  struct Block
  {
    Block* next;
    Cell cells[kCellsPerBlock];
  };

  // Registration is rare and brief: a spin is all the lock it needs.
  struct Guard
  {
    explicit Guard(std::atomic_flag& flag) : m_flag(flag)
    {
      while (m_flag.test_and_set(std::memory_order_acquire))
        std::this_thread::yield();
    }
    ~Guard() { m_flag.clear(std::memory_order_release); }
    std::atomic_flag& m_flag;
  };

  void grow()
  {
    Block* pBlock = static_cast<Block*>(EngineObjectAlloc(sizeof(Block)));
    pBlock->next = m_pBlocks;
    m_pBlocks = pBlock;
    for (size_t i = kCellsPerBlock; i-- > 0;)
    {
      pBlock->cells[i].next = m_pFree;
      m_pFree = &pBlock->cells[i];
    }
  }

  void dropBlocks()
  {
    while (Block* pBlock = m_pBlocks)
    {
      m_pBlocks = pBlock->next;
      EngineObjectFree(pBlock);
    }
    m_pFree = nullptr;
  }

  std::atomic_flag m_busy = ATOMIC_FLAG_INIT;
  Cell* m_pFree = nullptr;
  Block* m_pBlocks = nullptr;
  size_t m_live = 0;
};

// Never destroyed: a descriptor may be freed while statics go.
DescriptorPool& descriptorPool()
{
  alignas(DescriptorPool) static unsigned char s_storage[sizeof(DescriptorPool)];
  static DescriptorPool* s_pPool = new (s_storage) DescriptorPool();
  return *s_pPool;
}

class QeDxfClassDescriptor final : public QeRxObjectImpl<QeDxfClassImpl>
{
public:
  static void* operator new(size_t nBytes) { return descriptorPool().take(nBytes); }
  static void operator delete(void* pMem, size_t nBytes) { descriptorPool().give(pMem, nBytes); }
};
static_assert(sizeof(QeDxfClassDescriptor) == DescriptorPool::kCell, "a descriptor fills one cell");

// The descriptor of QeRxObject itself; static, never freed.
class RxClass : public QeRxClassProtocolExtImpl
{
public:
  QeRxObjectPtr newInstance() const override { return QeRxObjectPtr(); }
  QeString applicationName() const override { return QeString(); }
  QeString dxfClassName() const override { return QeString(); }
  QeString className() const override { return QeString(u"QeRxObject"); }
  int classVersion(int* pMaintVersion) const override
  {
    if (pMaintVersion)
      *pMaintVersion = 0;
    return 0;
  }
  int proxyCapabilities() const override { return 0; }
  bool inheritsFrom(const QeRxClass* pClass) const override { return pClass == this; }
  QeRxClass* parentClass() const override { return nullptr; }
  QeRxModule* ownerModule() const override { return nullptr; }
  QeRxPseudoConstructor constructorFunction() const override { return nullptr; }
  void setConstructorFunction(QeRxPseudoConstructor) override { throw QeError(eQeNotApplicable); }
  int userFlags() const override { return 0; }

  QeRxDictionary* m_pClassDictionary = nullptr;
};

RxClass& rootClass()
{
  static QeStaticRxObject<RxClass> s_root;
  return s_root;
}

QeRxClass* g_pDesc_QeRxClass = nullptr;
} // namespace

// ---------------------------------------------------------------------------

QeRxClass* QeRxObject::desc()
{
  return &rootClass();
}

void SetRootClassDictionary(QeRxDictionary* pDictionary)
{
  rootClass().m_pClassDictionary = pDictionary;
}

QeRxDictionary* RootClassDictionary()
{
  return rootClass().m_pClassDictionary;
}

uint64_t qeRxNextDictionaryChange()
{
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

QeRxClass* FindRxClass(const char16_t* className)
{
  QeRxDictionary* pClasses = RootClassDictionary();
  if (!pClasses || !className || !*className)
    return nullptr;
  // The name looked up where it lies: no copy of it is made.
  const QeStaticString key(className);
  QeRxObjectPtr pEntry = pClasses->objectByKey(key);
  return qeCachedCast<QeRxClass>(pEntry.get());
}

QeRxClass* QeRxClass::desc()
{
  return g_pDesc_QeRxClass;
}

QeRxClass* QeRxClass::classDescriptor() const
{
  return g_pDesc_QeRxClass;
}

QeRxObject* QeRxClass::queryProtocol(const QeRxClass* pClass) const
{
  if (QeRxObject* pAnswer = QeRxQueryOwnProtocol(this, g_pDesc_QeRxClass, pClass))
    return pAnswer;
  return QeRxObject::queryProtocol(pClass);
}

void QeRxClass::rxInit()
{
  QeRxInitClass(g_pDesc_QeRxClass, u"QeRxClass", QeRxObject::desc(), QE_RX_NO_CONS);
}

void QeRxClass::rxUninit()
{
  QeRxUninitClass(g_pDesc_QeRxClass);
}

namespace
{
std::atomic<bool> g_classCachesUsed{false};
} // namespace

void QeRxNoteClassCacheUse()
{
  g_classCachesUsed.store(true, std::memory_order_release);
}

bool QeRxClassCachesUsed()
{
  return g_classCachesUsed.load(std::memory_order_acquire);
}

void QeRxClass::clearCaches()
{
  // Whoever fills a list says so first: until then every class's lists
  // are empty, and each of the hundreds a stop frees need not be walked.
  if (!QeRxClassCachesUsed())
    return;
  QeRxClassCacheNode** heads = cacheHeads();
  if (!heads)
    return;
  for (int i = 0; i < kQeRxClassCacheHeads; ++i)
  {
    while (QeRxClassCacheNode* pNode = heads[i])
    {
      heads[i] = pNode->next;
      if (pNode->destroy)
        pNode->destroy(pNode);
      else
        EngineFree(pNode);
    }
  }
}

QeRxObject* QeRxQueryOwnProtocol(const QeRxObject* pThis, const QeRxClass* pOwnClass, const QeRxClass* pAsked)
{
  if (!pAsked)
    return nullptr;
  if (pAsked == pOwnClass)
  {
    QeRxObject* p = const_cast<QeRxObject*>(pThis);
    p->addRef();
    return p;
  }
  if (pOwnClass)
    return pOwnClass->getProtocol(pAsked).detach();
  return nullptr;
}

// ---------------------------------------------------------------------------

namespace
{
QeRxClass* registerNamedClass(const char16_t* className, const QeRxStaticKey* pKey, QeRxClass* pParent,
                              QeRxPseudoConstructor pCreator, int dwgVersion, int maintVersion, int proxyFlags,
                              const char16_t* dxfName, const char16_t* appName, int customFlags)
{
  QeRxModule* pModule = GetCurrentInitModule();
  QeDxfClassDescriptor* pClass = new QeDxfClassDescriptor();
  pClass->m_pModule = pModule;
  pClass->m_pParent = pParent;
  pClass->m_pCreator = pCreator;
  pClass->m_pName = className;
  pClass->m_pDxfName = dxfName;
  pClass->m_pAppName = appName;
  pClass->m_proxyFlags = proxyFlags;
  pClass->m_customFlags = customFlags;
  pClass->m_maintVersion = static_cast<uint16_t>(maintVersion);
  pClass->m_dwgVersion = static_cast<uint16_t>(dwgVersion);
  if (pModule)
  {
    // The parent and its module stay alive while this class is registered.
    if (pParent)
    {
      QeRxModule* pParentModule = pParent->ownerModule();
      if (pParentModule && pParentModule != pModule)
        pParentModule->addRef();
      pParent->addRef();
    }
  }
  if (QeRxDictionary* pDictionary = RootClassDictionary())
  {
    try
    {
      // The name outlives the class (className() reads it): no copy.
      if (pKey)
        pDictionary->storeByHashedKey(*pKey, pClass, &pClass->m_dictId);
      else
        pDictionary->storeByStaticKey(className, pClass, &pClass->m_dictId);
    }
    catch (...)
    {
      UnregisterRxClass(pClass);
      throw;
    }
  }
  return pClass;
}
} // namespace

QeRxClass* RegisterRxClass(const char16_t* className, QeRxClass* pParent, QeRxPseudoConstructor pCreator, int dwgVersion,
                           int maintVersion, int proxyFlags, const char16_t* dxfName, const char16_t* appName,
                           int customFlags)
{
  return registerNamedClass(className, nullptr, pParent, pCreator, dwgVersion, maintVersion, proxyFlags, dxfName,
                            appName, customFlags);
}

QeRxClass* RegisterRxClass(const QeRxStaticKey& className, QeRxClass* pParent, QeRxPseudoConstructor pCreator,
                           int dwgVersion, int maintVersion, int proxyFlags, const char16_t* dxfName,
                           const char16_t* appName, int customFlags)
{
  return registerNamedClass(className.text, &className, pParent, pCreator, dwgVersion, maintVersion, proxyFlags,
                            dxfName, appName, customFlags);
}

namespace
{
// Where the dictionary holds this very descriptor; -1 when it holds none or
// another under its name. A class registered here is first looked for where
// it was filed, then by its name where it lies.
int32_t filedId(const QeRxDictionary& classes, const QeRxClass* pClass)
{
  const auto* pNamed = qeCachedCast<const QeRxNamedClassImpl>(pClass);
  int32_t id = pNamed ? pNamed->m_dictId : -1;
  if (id >= 0 && classes.objectById(id).get() == pClass)
    return id;
  id = pNamed && pNamed->m_pName ? classes.idOfKey(QeStaticString(pNamed->m_pName))
                                 : classes.idOfKey(pClass->className());
  return id >= 0 && classes.objectById(id).get() == pClass ? id : -1;
}

[[gnu::noinline]] bool removeFiledElsewhere(QeRxDictionary& classes, const QeRxClass* pClass)
{
  const int32_t id = filedId(classes, pClass);
  if (id < 0)
    return false;
  classes.removeById(id);
  return true;
}

// Only this descriptor's own entry goes: a later registration under the
// same name may have replaced it. Mostly it lies where it was filed.
[[gnu::always_inline]] inline bool removeOwnEntry(QeRxDictionary& classes, const QeRxNamedClassImpl* pNamed,
                                                  QeRxClass* pClass)
{
  if (pNamed && pNamed->m_dictId >= 0 && classes.removeByIdIfHolds(pNamed->m_dictId, pClass))
    return true;
  return removeFiledElsewhere(classes, pClass);
}

// What a registration holds: the parent, and its module when that is
// another, while the class is registered; the creator's reference.
void releaseRegistration(QeRxClass* pClass)
{
  if (pClass->ownerModule())
  {
    if (QeRxClass* pParent = pClass->parentClass())
    {
      QeRxModule* pParentModule = pParent->ownerModule();
      if (pParentModule && pParentModule != pClass->ownerModule())
        pParentModule->release();
      pParent->release();
    }
  }
  pClass->release();
}
} // namespace

void UnregisterRxClass(QeRxClass* pClass)
{
  UnregisterRxClassWasFiled(pClass);
}

bool TakeRxClassOut(QeRxClass* pClass)
{
  QeRxDictionary* pDictionary = RootClassDictionary();
  if (!pClass || !pDictionary)
    return false;
  auto* pNamed = qeCachedCast<QeRxNamedClassImpl>(pClass);
  if ((pNamed && pNamed->m_dictId == kTakenOut) || !removeOwnEntry(*pDictionary, pNamed, pClass))
    return false;
  if (pNamed)
    pNamed->m_dictId = kTakenOut;
  return true;
}

bool UnregisterRxClassWasFiled(QeRxClass* pClass)
{
  if (!pClass)
    return false;
  bool filed = true;
  if (QeRxDictionary* pDictionary = RootClassDictionary())
  {
    const auto* pNamed = qeCachedCast<const QeRxNamedClassImpl>(pClass);
    if (pNamed && pNamed->m_dictId == kTakenOut)
      filed = false;
    else if (!removeOwnEntry(*pDictionary, pNamed, pClass))
      // Registered while there was no dictionary, it was never filed.
      filed = !pNamed || pNamed->m_dictId < 0;
  }
  // Whoever took it out of the dictionary holds only the dictionary's
  // reference: the registration's is still this caller's to give back.
  releaseRegistration(pClass);
  return filed;
}

QeRxObjectPtr CreateObjectByClassName(const QeString& className)
{
  QeRxDictionary* pDictionary = RootClassDictionary();
  if (!pDictionary)
    return QeRxObjectPtr();
  QeRxObjectPtr pEntry = pDictionary->objectByKey(className);
  QeRxClass* pClass = qeCachedCast<QeRxClass>(pEntry.get());
  if (!pClass)
    return QeRxObjectPtr();
  return pClass->newInstance();
}

void QeRxInitClass(QeRxClass*& rGlobal, const char16_t* className, QeRxClass* pParent, QeRxPseudoConstructor pCreator,
                   int dwgVersion, int maintVersion, int proxyFlags, const char16_t* dxfName, const char16_t* appName,
                   int customFlags)
{
  if (rGlobal)
    throw QeError(eQeExtendedError);
  rGlobal = RegisterRxClass(className, pParent, pCreator, dwgVersion, maintVersion, proxyFlags, dxfName, appName,
                            customFlags);
}

void QeRxUninitClass(QeRxClass*& rGlobal)
{
  if (!rGlobal)
    throw QeError(eQeNotInitializedYet);
  QeRxClass* pClass = rGlobal;
  rGlobal = nullptr;
  UnregisterRxClass(pClass);
}

int QeRxClassProtocols(const QeRxClass* pClass, QeRxClass** pClasses, int maxCount)
{
  const auto* pImpl = dynamic_cast<const QeRxClassProtocolExtImpl*>(pClass);
  return pImpl ? pImpl->protocolClasses(pClasses, maxCount) : 0;
}
