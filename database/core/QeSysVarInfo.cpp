#include "database/core/QeSysVarInfo.h"

#include "database/core/QeDbSysVarChecks.h"
#include "kernel/QeError.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxDictionary.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace {

constexpr const char16_t* kSysVarDictKey = u"QEDB_SYSVARDICT";
constexpr const char16_t* kSetVarDictKey = u"QEDB_SETVARDICT";

// Owned by the root dictionary; cleared when it leaves.
QeRxDictionary* g_sysVars = nullptr;
// The dictionary this thread is filling: its registrars store there.
thread_local QeRxDictionary* t_sysVarsFilling = nullptr;

QeRxDictionaryPtr newNoCaseDictionary() {
  return QeNewRxDictionary(QeDictKeys::kCaseInsensitive, QeDictLock::kAlways);
}

QeRxDictionary* sysVarTarget() { return t_sysVarsFilling ? t_sysVarsFilling : g_sysVars; }

// The variables' entries are made when the dictionary is first asked
// anything, not at start-up: a run that reads no variable by name never
// pays for some four hundred stores and their removal. The entries and
// their order are those of the registrars, run once on the first call.
class QeSysVarDictionaryOnUse : public QeRxDictionary {
public:
  QeSysVarDictionaryOnUse() : m_entries(newNoCaseDictionary()) {}

  void reserveEntries(int32_t count) override { filled().reserveEntries(count); }
  QeRxObjectPtr objectById(int32_t id) const override { return filled().objectById(id); }
  QeRxObjectPtr objectByKey(const QeString& key) const override { return filled().objectByKey(key); }
  QeRxObjectPtr replaceById(int32_t id, QeRxObject* object) override { return filled().replaceById(id, object); }
  QeRxObjectPtr storeByKey(const QeString& key, QeRxObject* object, int32_t* id) override {
    return filled().storeByKey(key, object, id);
  }
  QeRxObjectPtr storeByStaticKey(const char16_t* key, QeRxObject* object, int32_t* id) override {
    return filled().storeByStaticKey(key, object, id);
  }
  bool renameEntry(int32_t id, const QeString& newKey) override { return filled().renameEntry(id, newKey); }
  QeRxObjectPtr removeById(int32_t id) override { return filled().removeById(id); }
  bool removeByIdIfHolds(int32_t id, const QeRxObject* object) override {
    return filled().removeByIdIfHolds(id, object);
  }
  QeRxObjectPtr removeByKey(const QeString& key) override { return filled().removeByKey(key); }
  bool containsId(int32_t id) const override { return filled().containsId(id); }
  bool containsKey(const QeString& key) const override { return filled().containsKey(key); }
  int32_t idOfKey(const QeString& key) const override { return filled().idOfKey(key); }
  QeString keyOfId(int32_t id) const override { return filled().keyOfId(id); }
  int32_t entryCount() const override { return filled().entryCount(); }
  QeRxDictionaryIteratorPtr makeIterator(int kind) const override { return filled().makeIterator(kind); }
  bool keysCaseSensitive() const override { return m_entries->keysCaseSensitive(); }
  uint64_t changeCount() const override { return filled().changeCount(); }

private:
  // The registrars' own stores and look-ups (on the filling thread) reach
  // the entries as they are; any other caller waits for the whole set. A
  // fill that fails is tried again by the next caller.
  QeRxDictionary& filled() const {
    if (m_filled.load(std::memory_order_acquire) || t_sysVarsFilling == this) return *m_entries;
    std::lock_guard<std::mutex> guard(m_fillLock);
    if (m_filled.load(std::memory_order_relaxed)) return *m_entries;
    auto* self = const_cast<QeSysVarDictionaryOnUse*>(this);
    QeRxDictionary* const outer = t_sysVarsFilling;
    t_sysVarsFilling = self;
    try {
      // The database's variables (about 420) and the host's.
      m_entries->reserveEntries(512);
      qedbRegisterDimSysVars();
      qedbRegisterHeaderSysVars();
    } catch (...) {
      t_sysVarsFilling = outer;
      throw;
    }
    t_sysVarsFilling = outer;
    m_filled.store(true, std::memory_order_release);
    return *m_entries;
  }

  QeRxDictionaryPtr m_entries;
  mutable std::mutex m_fillLock;
  mutable std::atomic<bool> m_filled{false};
};

}  // namespace

QeSmartPtr<QeSysVarInfo> QeSysVarInfo::createObject() { return QeRxObjectImpl<QeSysVarInfo>::createObject(); }

void qedbRegisterSysVarDictionaries() {
  QeRxDictionary* root = GetRootDictionary();
  if (!root) throw QeError(eQeNotInitializedYet);
  QeRxObjectPtr sysVars = QeRxObjectImpl<QeSysVarDictionaryOnUse>::createObject();
  root->storeByKey(QeString(kSysVarDictKey), sysVars.get());
  g_sysVars = static_cast<QeRxDictionary*>(sysVars.get());
  root->storeByKey(QeString(kSetVarDictKey), newNoCaseDictionary().get());
}

void qedbUnregisterSysVarDictionaries() {
  if (QeRxDictionary* root = GetRootDictionary()) {
    root->removeByKey(QeString(kSysVarDictKey));
    root->removeByKey(QeString(kSetVarDictKey));
  }
  g_sysVars = nullptr;
}

void qedbRegisterSysVar(const QeString& name, QeSysVarInfo* info) {
  QeRxDictionary* const target = sysVarTarget();
  if (!target) throw QeError(eQeNotInitializedYet);
  // Nearly every name is registered in capitals already: no copy for those.
  const char16_t* text = name.c_str();
  bool upper = true;
  for (int i = 0; i < name.length() && upper; ++i) upper = !(text[i] >= u'a' && text[i] <= u'z');
  if (upper) {
    target->storeByKey(name, info);
    return;
  }
  QeString key(name);
  key.toUpperInPlace();
  target->storeByKey(key, info);
}

void qedbRegisterStaticSysVar(const char16_t* name, QeSysVarInfo* info) {
  QeRxDictionary* const target = sysVarTarget();
  if (!target) throw QeError(eQeNotInitializedYet);
  const char16_t* p = name;
  while (p && *p && !(*p >= u'a' && *p <= u'z')) ++p;
  // A name in capitals is filed where it lies.
  if (p && *p == 0)
    target->storeByStaticKey(name, info);
  else
    qedbRegisterSysVar(QeString(name), info);
}

void qedbRegisterSysVarRows(const QeSysVarRow* rows, QeStaticRxObject<QeSysVarInfo>* entries, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    entries[i].getFn = rows[i].get;
    entries[i].setFn = rows[i].set;
    entries[i].convertFn = rows[i].convert;
    qedbRegisterStaticSysVar(rows[i].name, &entries[i]);
  }
}

QeRxDictionary* qedbSysVarDictionary() { return sysVarTarget(); }

QeSmartPtr<QeSysVarInfo> qedbSysVarInfo(const QeString& name) {
  QeRxDictionary* const variables = sysVarTarget();
  if (!variables) throw QeError(eQeNotInitializedYet);
  QeRxObjectPtr entry = variables->objectByKey(name);
  auto* info = dynamic_cast<QeSysVarInfo*>(entry.get());
  if (info) info->addRef();
  return QeSmartPtr<QeSysVarInfo>(info, kQeAdoptRef);
}

QeResBufPtr qedbGetSysVarByName(const QeDbDatabase* database, const QeString& name) {
  QeSmartPtr<QeSysVarInfo> info = qedbSysVarInfo(name);
  if (!info || !info->getFn) throw QeError(eQeInvalidInput);
  if (!database) return QeResBufPtr();
  return info->getFn(database);
}
