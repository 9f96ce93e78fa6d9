#pragma once

// Run-time class descriptors: name, parent, creation function, file-format
// facts and the protocol extensions attached to a class.

#include "kernel/QeError.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

class QeRxModule;
class QeRxClass;
using QeRxClassPtr = QeSmartPtr<QeRxClass>;

// Creation function of a class: a new instance, or null.
using QeRxPseudoConstructor = QeRxObjectPtr (*)();

// Node of the per-class caches that the graphics traits keep in a descriptor.
struct QeRxClassCacheNode
{
  QeRxClassCacheNode* next = nullptr;
  // Frees the node; null means EngineFree.
  void (*destroy)(QeRxClassCacheNode*) = nullptr;
};
constexpr int kQeRxClassCacheHeads = 10;

class QeRxClass : public QeRxObject
{
public:
  static QeRxClass* desc();
  static QeRxClassPtr cast(const QeRxObject* pObj) { return QeRxClassPtr::cast(pObj); }
  QeRxClass* classDescriptor() const override;
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;
  static void rxInit();
  static void rxUninit();

  // Returns the previous extension; a null extension removes it.
  virtual QeRxObjectPtr addProtocol(QeRxClass* pProtocolClass, QeRxObject* pExtension) = 0;
  virtual QeRxObjectPtr getProtocol(const QeRxClass* pProtocolClass) const = 0;
  virtual QeRxObjectPtr removeProtocol(const QeRxClass* pProtocolClass) = 0;
  virtual QeRxObjectPtr newInstance() const = 0;
  virtual QeString applicationName() const = 0;
  virtual QeString dxfClassName() const = 0;
  virtual QeString className() const = 0;
  // DWG version; the maintenance version goes to *pMaintVersion when given.
  virtual int classVersion(int* pMaintVersion = nullptr) const = 0;
  virtual int proxyCapabilities() const = 0;
  virtual bool inheritsFrom(const QeRxClass* pClass) const = 0;
  virtual QeRxClass* parentClass() const = 0;
  virtual QeRxModule* ownerModule() const = 0;
  virtual QeRxPseudoConstructor constructorFunction() const = 0;
  virtual void setConstructorFunction(QeRxPseudoConstructor pFunc) = 0;
  virtual int userFlags() const = 0;

  // Per-class cache list heads (emptied at destruction and at shut-down).
  virtual QeRxClassCacheNode** cacheHeads() { return nullptr; }
  // Frees the nodes of every cache list.
  void clearCaches();
};

// Creates a descriptor (count 1, the caller receives that reference) and files
// it in the class dictionary when that exists. The texts are kept by pointer.
QeRxClass* RegisterRxClass(const char16_t* className, QeRxClass* pParent, QeRxPseudoConstructor pCreator,
                           int dwgVersion = 0, int maintVersion = 0, int proxyFlags = 0,
                           const char16_t* dxfName = nullptr, const char16_t* appName = nullptr,
                           int customFlags = 0);
// As above, the name's length and hash worked out before (a class table's).
struct QeRxStaticKey;
QeRxClass* RegisterRxClass(const QeRxStaticKey& className, QeRxClass* pParent, QeRxPseudoConstructor pCreator,
                           int dwgVersion = 0, int maintVersion = 0, int proxyFlags = 0,
                           const char16_t* dxfName = nullptr, const char16_t* appName = nullptr,
                           int customFlags = 0);
void UnregisterRxClass(QeRxClass* pClass);

// newInstance of the class registered under the name (any letter case);
// null when there is none.
QeRxObjectPtr CreateObjectByClassName(const QeString& className);

// Where the root class descriptor keeps the class dictionary (no reference).
class QeRxDictionary;
void SetRootClassDictionary(QeRxDictionary* pDictionary);
QeRxDictionary* RootClassDictionary();

// The class registered under the name (any letter case); null when none.
// Readers ask by name for every object they make: answers are remembered
// per thread until the class dictionary changes.
QeRxClass* FindRxClass(const char16_t* className);

// Common step of queryProtocol: the object itself for its own class, else an
// extension of its class, else null (the caller then asks its parent).
QeRxObject* QeRxQueryOwnProtocol(const QeRxObject* pThis, const QeRxClass* pOwnClass, const QeRxClass* pAsked);

// The initialiser/remover pair of a class: eQeExtendedError when registered
// twice, eQeNotInitializedYet when removed without being registered.
void QeRxInitClass(QeRxClass*& rGlobal, const char16_t* className, QeRxClass* pParent, QeRxPseudoConstructor pCreator,
                   int dwgVersion = 0, int maintVersion = 0, int proxyFlags = 0, const char16_t* dxfName = nullptr,
                   const char16_t* appName = nullptr, int customFlags = 0);
void QeRxUninitClass(QeRxClass*& rGlobal);

// Definition of the members declared by QE_RX_DECLARE_MEMBERS, all but the
// initialiser/remover pair.
#define QE_RX_DEFINE_CLASS_ACCESS(ClassName, ParentClass)                                 \
  static QeRxClass* g_pDesc_##ClassName = nullptr;                                      \
  QeRxClass* ClassName::desc() { return g_pDesc_##ClassName; }                           \
  QeRxClass* ClassName::classDescriptor() const { return g_pDesc_##ClassName; }         \
  QeRxObject* ClassName::queryProtocol(const QeRxClass* pClass) const                    \
  {                                                                                       \
    if (QeRxObject* pAnswer = QeRxQueryOwnProtocol(this, g_pDesc_##ClassName, pClass))   \
      return pAnswer;                                                                     \
    return ParentClass::queryProtocol(pClass);                                            \
  }

#define QE_RX_DEFINE_MEMBERS_EX(ClassName, ParentClass, NameText, Creator, DwgVer, MaintVer, ProxyFlags, DxfName, AppName, CustomFlags) \
  QE_RX_DEFINE_CLASS_ACCESS(ClassName, ParentClass)                                                                       \
  void ClassName::rxInit()                                                                                                 \
  {                                                                                                                        \
    QeRxInitClass(g_pDesc_##ClassName, NameText, ParentClass::desc(), Creator, DwgVer, MaintVer, ProxyFlags, DxfName,     \
                  AppName, CustomFlags);                                                                                   \
  }                                                                                                                        \
  void ClassName::rxUninit() { QeRxUninitClass(g_pDesc_##ClassName); }

#define QE_RX_DEFINE_MEMBERS(ClassName, ParentClass, NameText, Creator) \
  QE_RX_DEFINE_MEMBERS_EX(ClassName, ParentClass, NameText, Creator, 0, 0, 0, nullptr, nullptr, 0)

// An interface class: no creation function.
#define QE_RX_NO_CONS static_cast<QeRxPseudoConstructor>(nullptr)
