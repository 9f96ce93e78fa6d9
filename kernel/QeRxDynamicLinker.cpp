#include "kernel/QeRxDynamicLinker.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"

QE_RX_DEFINE_MEMBERS(QeRxModule, QeRxObject, u"QeRxModule", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeRxDLinkerReactor, QeRxObject, u"QeRxDLinkerReactor", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeRxDynamicLinker, QeRxObject, u"QeRxDynamicLinker", QE_RX_NO_CONS)

namespace
{
QeRxModule* g_pCurrentInitModule = nullptr;

struct NormalisedName
{
  QeString key;      // base name plus extension
  QeString fullName; // directory, base name and extension
  bool hasPath = false;
};

NormalisedName normalise(const QeString& name)
{
  NormalisedName result;
  const int sep = std::max(name.findLast(u'\\'), name.findLast(u'/'));
  QeString dir;
  QeString base = name;
  if (sep >= 0)
  {
    result.hasPath = true;
    dir = name.left(sep + 1);
    base = name.mid(sep + 1);
  }
  if (base.find(u'.') < 0)
    base += u".qrm";
  result.key = base;
  result.fullName = dir + base;
  return result;
}

class QeRxDynamicLinkerImpl : public QeRxDynamicLinker
{
public:
  explicit QeRxDynamicLinkerImpl(QeRxSystemServices* pServices)
    : m_pReactors(std::make_shared<ReactorArray>()),
      m_pRootDictionary(QeNewRxDictionary(QeDictKeys::kCaseInsensitive, QeDictLock::kAlways)),
      m_pServices(pServices)
  {
  }

  void attachReactor(QeRxDLinkerReactor* pReactor) override
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!pReactor || contains(*m_pReactors, pReactor))
      return;
    auto pNew = std::make_shared<ReactorArray>(*m_pReactors);
    pNew->push_back(QeRxDLinkerReactorPtr(pReactor));
    m_pReactors = pNew;
  }

  void detachReactor(QeRxDLinkerReactor* pReactor) override
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    auto it = std::find(m_pReactors->begin(), m_pReactors->end(), pReactor);
    if (it == m_pReactors->end())
      return;
    auto pNew = std::make_shared<ReactorArray>(*m_pReactors);
    pNew->erase(pNew->begin() + (it - m_pReactors->begin()));
    m_pReactors = pNew;
  }

  QeRxModulePtr obtainModule(const QeString& moduleName, bool silent) override
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const NormalisedName name = normalise(moduleName);
    auto it = m_modules.find(name.key);
    if (it != m_modules.end())
      return QeRxModulePtr(it->second);
    QeRxModule* pModule = nullptr;
    if (name.hasPath)
      pModule = m_pServices->loadModuleBinary(moduleName, true);
    if (!pModule)
      pModule = m_pServices->loadModuleBinary(name.fullName, silent);
    if (!pModule)
    {
      if (!silent)
        throw QeError_FileNotFound(name.fullName);
      return QeRxModulePtr();
    }
    QeRxModule* pStarted = nullptr;
    try
    {
      pStarted = initModule(pModule, silent);
    }
    catch (...)
    {
      markFailed(name.key);
      throw;
    }
    markFailed(name.key);
    return QeRxModulePtr(pStarted);
  }

  bool releaseModuleByName(const QeString& moduleName) override
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const NormalisedName name = normalise(moduleName);
    auto it = m_modules.find(name.key);
    if (it == m_modules.end())
      return false;
    QeRxModule* pModule = it->second;
    if (!pModule)
    {
      m_modules.erase(it);
      return true;
    }
    if (pModule->referenceCount() != 0)
      return false;
    m_modules.erase(it);
    notify([&](QeRxDLinkerReactor* r) { r->moduleWillUnload(pModule); });
    const QeString registered = pModule->registeredName();
    try
    {
      pModule->stopModule();
      notify([&](QeRxDLinkerReactor* r) { r->moduleUnloaded(registered); });
    }
    catch (const QeError& error)
    {
      notify([&](QeRxDLinkerReactor* r) { r->moduleUnloadAborted(pModule); });
      const QeString message = error.fullMessage();
      m_pServices->systemWarningText(
        m_pServices->formatMessageV(eQeErrorUnloadingModule, registered.c_str(), message.c_str()));
    }
    catch (...)
    {
      notify([&](QeRxDLinkerReactor* r) { r->moduleUnloadAborted(pModule); });
      throw;
    }
    if (pModule->systemHandle())
      m_pServices->unloadModuleBinary(pModule);
    else
      pModule->destroyModule();
    return true;
  }

  bool purgeUnusedModules() override
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    bool unloaded = true;
    while (unloaded)
    {
      unloaded = false;
      std::vector<QeString> keys;
      for (const auto& entry : m_modules)
        keys.push_back(entry.first);
      for (const QeString& key : keys)
      {
        if (releaseModuleByName(key))
        {
          unloaded = true;
          break;
        }
      }
    }
    return m_modules.empty();
  }

  QeRxModulePtr loadApplicationModule(const QeString& appName, bool silent) override
  {
    return obtainModule(m_pServices->moduleFileFromName(appName), silent);
  }

  QeRxSystemServices* servicesObject() override { return m_pServices.get(); }
  QeRxDictionary* rootDictionary() override { return m_pRootDictionary.get(); }

  QeRxModule* initModule(QeRxModule* pModule, bool silent) override
  {
    if (!pModule)
      return nullptr;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const QeString registered = pModule->registeredName();
    const NormalisedName name = normalise(registered);
    if (m_modules.count(name.key))
      return pModule;
    QeError pending(eQeOk);
    bool failed = false;
    QeRxModule* pSaved = g_pCurrentInitModule;
    g_pCurrentInitModule = pModule;
    try
    {
      notify([&](QeRxDLinkerReactor* r) { r->moduleWillLoad(registered); });
      pModule->startModule();
      m_modules[name.key] = pModule;
      notify([&](QeRxDLinkerReactor* r) { r->moduleLoaded(pModule); });
    }
    catch (const QeError& error)
    {
      pending = error;
      failed = true;
    }
    catch (...)
    {
      abortLoad(pModule, name.key, registered, pSaved);
      throw;
    }
    g_pCurrentInitModule = pSaved;
    if (failed && pending.resultCode() != eQeOk)
    {
      abortLoad(pModule, name.key, registered, pSaved);
      if (silent)
        return nullptr;
      throw pending;
    }
    return pModule;
  }

  int moduleCount() const override
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return static_cast<int>(m_modules.size());
  }

  QeRxModulePtr findLoadedModule(const QeString& moduleName) const override
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    auto it = m_modules.find(normalise(moduleName).key);
    if (it == m_modules.end())
      return QeRxModulePtr();
    return QeRxModulePtr(it->second);
  }

  QeRxModulePtr moduleAt(int index, QeString& name) const override
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    name.makeEmpty();
    if (index < 0 || static_cast<size_t>(index) >= m_modules.size())
      return QeRxModulePtr();
    auto it = m_modules.begin();
    std::advance(it, index);
    name = it->first;
    return QeRxModulePtr(it->second);
  }

  // "key:count" lines of the filed modules.
  QeString loadedModulesText() const
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    QeString text;
    for (const auto& entry : m_modules)
    {
      text += entry.first;
      if (entry.second)
      {
        text += u":";
        text += QeString(QeFormatCount(entry.second->referenceCount()));
      }
      text += u"\n";
    }
    if (!text.isEmpty())
      text = QeString(u"Locked modules:\n") + text;
    return text;
  }

private:
  using ReactorArray = std::vector<QeRxDLinkerReactorPtr>;

  static std::u16string QeFormatCount(long count)
  {
    const std::string digits = std::to_string(count);
    return std::u16string(digits.begin(), digits.end());
  }

  static bool contains(const ReactorArray& reactors, const QeRxDLinkerReactor* pReactor)
  {
    return std::find(reactors.begin(), reactors.end(), pReactor) != reactors.end();
  }

  // Reactors of a snapshot that are still attached are told, in order.
  template <class F>
  void notify(F&& tell)
  {
    std::shared_ptr<ReactorArray> pSnapshot = m_pReactors;
    for (const QeRxDLinkerReactorPtr& pReactor : *pSnapshot)
      if (contains(*m_pReactors, pReactor.get()))
        tell(pReactor.get());
  }

  // Files the key with no module when no loaded module is filed there.
  void markFailed(const QeString& key)
  {
    auto it = m_modules.find(key);
    if (it == m_modules.end())
      m_modules[key] = nullptr;
  }

  // A failed start: the module is not left in the map, and is deleted.
  void abortLoad(QeRxModule* pModule, const QeString& key, const QeString& registered, QeRxModule* pSaved)
  {
    auto it = m_modules.find(key);
    if (it != m_modules.end() && it->second == pModule)
      m_modules.erase(it);
    g_pCurrentInitModule = pSaved;
    notify([&](QeRxDLinkerReactor* r) { r->moduleLoadAborted(registered); });
    m_pServices->unloadModuleBinary(pModule);
  }

  std::shared_ptr<ReactorArray> m_pReactors;
  QeRxDictionaryPtr m_pRootDictionary;
  QeRxSystemServicesPtr m_pServices;
  std::map<QeString, QeRxModule*, QeLessNoCase> m_modules;
  mutable std::recursive_mutex m_lock;
};
} // namespace

QeRxModule* GetCurrentInitModule()
{
  return g_pCurrentInitModule;
}

QeRxDynamicLinkerPtr QeNewDynamicLinker(QeRxSystemServices* pServices)
{
  return QeRxObjectImpl<QeRxDynamicLinkerImpl, QeRxDynamicLinker>::createObject(pServices);
}

QeString QeRxModuleKey(const QeString& moduleName)
{
  return normalise(moduleName).key;
}

QeString QeLoadedModulesText()
{
  if (!QeIsRuntimeUp())
    return QeString();
  auto* pLinker = dynamic_cast<QeRxDynamicLinkerImpl*>(GetDynamicLinker());
  return pLinker ? pLinker->loadedModulesText() : QeString();
}

QeRxModule* LoadModuleWithFallback(const QeString& moduleName, QeRxModuleEntryFunc pEntry)
{
  QeRxDynamicLinker* pLinker = GetDynamicLinker();
  QeRxModulePtr pFound = pLinker->obtainModule(moduleName, true);
  if (pFound)
    return pFound.get();
  if (!pEntry)
    return nullptr;
  for (const QeRxStaticModuleEntry* p = GetStaticModuleMap(); p && p->name; ++p)
  {
    if (p->entry == pEntry)
      return pLinker->obtainModule(QeString(p->name), false).get();
  }
  QeRxModule* pModule = pEntry(moduleName);
  if (!pModule)
    return nullptr;
  QeRxModule* pResult = pLinker->initModule(pModule, false);
  // A name filed before (a failed load, or another object) keeps its entry;
  // the new, unstarted object is not left behind.
  QeRxModulePtr pFiled = pLinker->findLoadedModule(pModule->registeredName());
  if (pFiled.get() != pModule)
  {
    pModule->destroyModule();
    return pFiled.get();
  }
  return pResult;
}
