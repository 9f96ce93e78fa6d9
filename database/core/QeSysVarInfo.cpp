#include "database/core/QeSysVarInfo.h"

#include "database/core/QeDbSysVarChecks.h"
#include "kernel/QeError.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxDictionary.h"

namespace {

constexpr const char16_t* kSysVarDictKey = u"QEDB_SYSVARDICT";
constexpr const char16_t* kSetVarDictKey = u"QEDB_SETVARDICT";

// Owned by the root dictionary; cleared when it leaves.
QeRxDictionary* g_sysVars = nullptr;

QeRxObjectPtr newNoCaseDictionary() {
  return QeRxObjectPtr(QeNewRxDictionary(QeDictKeys::kCaseInsensitive, QeDictLock::kAlways));
}

}  // namespace

QeSmartPtr<QeSysVarInfo> QeSysVarInfo::createObject() { return QeRxObjectImpl<QeSysVarInfo>::createObject(); }

void qedbRegisterSysVarDictionaries() {
  QeRxDictionary* root = GetRootDictionary();
  if (!root) throw QeError(eQeNotInitializedYet);
  QeRxObjectPtr sysVars = newNoCaseDictionary();
  root->storeByKey(QeString(kSysVarDictKey), sysVars.get());
  g_sysVars = static_cast<QeRxDictionary*>(sysVars.get());
  // The database's variables (about 420) and the host's.
  g_sysVars->reserveEntries(512);
  root->storeByKey(QeString(kSetVarDictKey), newNoCaseDictionary().get());
  qedbRegisterDimSysVars();
  qedbRegisterHeaderSysVars();
}

void qedbUnregisterSysVarDictionaries() {
  if (QeRxDictionary* root = GetRootDictionary()) {
    root->removeByKey(QeString(kSysVarDictKey));
    root->removeByKey(QeString(kSetVarDictKey));
  }
  g_sysVars = nullptr;
}

void qedbRegisterSysVar(const QeString& name, QeSysVarInfo* info) {
  if (!g_sysVars) throw QeError(eQeNotInitializedYet);
  // Nearly every name is registered in capitals already: no copy for those.
  const char16_t* text = name.c_str();
  bool upper = true;
  for (int i = 0; i < name.length() && upper; ++i) upper = !(text[i] >= u'a' && text[i] <= u'z');
  if (upper) {
    g_sysVars->storeByKey(name, info);
    return;
  }
  QeString key(name);
  key.toUpperInPlace();
  g_sysVars->storeByKey(key, info);
}

void qedbRegisterStaticSysVar(const char16_t* name, QeSysVarInfo* info) {
  if (!g_sysVars) throw QeError(eQeNotInitializedYet);
  const char16_t* p = name;
  while (p && *p && !(*p >= u'a' && *p <= u'z')) ++p;
  // A name in capitals is filed where it lies.
  if (p && *p == 0)
    g_sysVars->storeByStaticKey(name, info);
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

QeRxDictionary* qedbSysVarDictionary() { return g_sysVars; }

QeSmartPtr<QeSysVarInfo> qedbSysVarInfo(const QeString& name) {
  if (!g_sysVars) throw QeError(eQeNotInitializedYet);
  QeRxObjectPtr entry = g_sysVars->objectByKey(name);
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
