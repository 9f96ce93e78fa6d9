#include "kernel/QeRuntime.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/QeCachedCast.h"
#include "kernel/QeCodePage.h"
#include "kernel/QeEdCommandStack.h"
#include "kernel/QeRxProtocolReactor.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxClassCaches.h"
#include "kernel/QeRxDynamicLinker.h"
#include "kernel/QeRxOverrule.h"
#include "kernel/QeThreads.h"

namespace
{
QeRxDynamicLinker* g_pLinker = nullptr;

QeString& fontServicesName()
{
  static QeString s_name;
  return s_name;
}

struct Hook
{
  std::u16string name;
  QeRxClassInitFunc init = nullptr;
  QeRxClassInitFunc uninit = nullptr;
};

// A handful of hooks, asked for every run-time class at start and stop: a
// plain list compared by length first beats a tree's text comparisons.
std::vector<Hook>& hooks()
{
  static std::vector<Hook> s_hooks;
  return s_hooks;
}

Hook* findHook(std::u16string_view name)
{
  for (Hook& hook : hooks())
    if (hook.name == name)
      return &hook;
  return nullptr;
}

struct Creator
{
  std::u16string name;
  QeRxPseudoConstructor create = nullptr;
};

std::vector<Creator>& creators()
{
  static std::vector<Creator> s_creators;
  return s_creators;
}

QeRxPseudoConstructor creatorOf(std::u16string_view name)
{
  for (const Creator& creator : creators())
    if (creator.name == name)
      return creator.create;
  return QE_RX_NO_CONS;
}

// A row's parent: the root class, the module class, the overrule base, or
// the index of an earlier row of the same table.
constexpr int kRoot = -1;
constexpr int kModule = -2;
constexpr int kOverrule = -3;

struct ClassSpec
{
  const char16_t* name;
  int parent;
  // The class's own registration, when the kernel defines the class.
  QeRxClassInitFunc init = nullptr;
  QeRxClassInitFunc uninit = nullptr;
  // What the start-up registered: a plain interface's descriptor, or that
  // the row's own initialiser ran (so its remover runs at shut-down).
  QeRxClass* global = nullptr;
  bool own = false;
};

ClassSpec kCommandClasses[] = {
  {u"QeEdCommandContext", kRoot}, {u"QeEdCommand", kRoot}, {u"QeEdCommandStackReactor", kRoot},
  {u"GroupHolder", kRoot},        {u"QeEdCommandStack", kRoot}, {u"QeEdUserIO", kRoot},
};

ClassSpec kGraphicsInterfaceClasses[] = {
  {u"QeGiContext", kRoot},                          // 0
  {u"QeGiMetafile", kRoot},                         // 1
  {u"QeGiRasterImage", kRoot},                      // 2
  {u"QeGiRasterImageParam", 2},                     // 3
  {u"QeRasterConvertPE", kRoot},                    // 4
  {u"QeRasterProcessingServices", kRoot},           // 5
  {u"QeGiCommonDraw", kRoot},                       // 6
  {u"QeGiWorldDraw", 6},                            // 7
  {u"QeGiViewportDraw", 6},                         // 8
  {u"QeGiGeometry", kRoot},                         // 9
  {u"QeGiViewportGeometry", 9},                     // 10
  {u"QeGiWorldGeometry", 9},                        // 11
  {u"AcGiDrawable", kRoot},                         // 12
  {u"QeGiDrawableTraits", kRoot},                   // 13
  {u"QeGiSubEntityTraits", 13},                     // 14
  {u"QeGiMaterialTraits", 13},                      // 15
  {u"QeGiLayerTraits", 13},                         // 16
  {u"QeGiLinetypeTraits", 13},                      // 17
  {u"QeGiTextStyleTraits", 13},                     // 18
  {u"QeGiLightTraits", 13},                         // 19
  {u"QeGiViewportTraits", 13},                      // 20
  {u"QeGiVisualStyleTraits", 13},                   // 21
  {u"QeGiStandardLightTraits", 19},                 // 22
  {u"QeGiPointLightTraits", 22},                    // 23
  {u"QeGiSpotLightTraits", 22},                     // 24
  {u"QeGiDistantLightTraits", 22},                  // 25
  {u"QeGiPointLightTraits2", 23},                   // 26
  {u"QeGiSpotLightTraits2", 24},                    // 27
  {u"QeGiDistantLightTraits2", 25},                 // 28
  {u"QeGiWebLightTraits", 23},                      // 29
  {u"QeGiRenderEnvironmentTraits", 13},             // 30
  {u"QeGiRenderSettingsTraits", 13},                // 31
  {u"QeGiMentalRayRenderSettingsTraits", 31},       // 32
  {u"QeGiSolidBackgroundTraits", 13},               // 33
  {u"QeGiGradientBackgroundTraits", 13},            // 34
  {u"QeGiImageBackgroundTraits", 13},               // 35
  {u"QeGiGroundPlaneBackgroundTraits", 13},         // 36
  {u"QeGiSkyBackgroundTraits", 13},                 // 37
  {u"QeGiViewport", kRoot},                         // 38
  {u"QeGsDevice", kRoot},                           // 39
  {u"QeGsView", kRoot},                             // 40
};

ClassSpec kGsModelClasses[] = {{u"QeGsModel", kRoot}, {u"QeGsCache", kRoot}};
ClassSpec kStreamClasses[] = {
  {u"QeGiSelfGdiDrawable", kRoot}, {u"QeStreamBuf", kRoot}, {u"QeMemoryStream", kRoot}, {u"QeFlatMemStream", kRoot}};
ClassSpec kFontClass[] = {{u"QeFont", kRoot}};

ClassSpec kTextureClasses[] = {
  {u"QeGiMaterialTexture", kRoot},     // 0
  {u"QeGiImageTexture", 0},            // 1
  {u"QeGiImageFileTexture", 1},        // 2
  {u"QeGiProceduralTexture", 0},       // 3
  {u"QeGiWoodTexture", 3},             // 4
  {u"QeGiMarbleTexture", 3},           // 5
  {u"QeGiVariant", kRoot},             // 6
  {u"QeGiGenericTexture", 3},          // 7
  {u"QeGiFaceStyle", kRoot},           // 8
  {u"QeGiEdgeStyle", kRoot},           // 9
  {u"QeGiDisplayStyle", kRoot},        // 10
  {u"QeGiVisualStyle", kRoot},         // 11
  {u"QeGiToneOperatorParameters", kRoot},
};

ClassSpec kPlotClasses[] = {{u"QeGsLight", kRoot},
                            {u"QeGsModule", kModule},
                            {u"QePsPlotStyleServices", kModule},
                            {u"QePsPlotStyleTable", kRoot},
                            {u"QePsPlotStyle", kRoot}};

ClassSpec kLispClasses[] = {
  {u"QeEdLispEngineReactor", kRoot}, {u"QeEdLispEngine", kRoot}, {u"QeEdLispModule", kModule}};

ClassSpec kProtocolReactorClasses[] = {
  {u"QeRxProtocolReactor", kRoot},         {u"QeRxProtocolReactorIterator", kRoot},
  {u"QeRxProtocolReactorList", kRoot},     {u"QeRxProtocolReactorListIterator", kRoot},
  {u"QeRxProtocolReactorManager", kRoot},  {u"QeRxProtocolReactorManagerFactory", kRoot},
};

ClassSpec kLastClasses[] = {
  {u"QeRxRasterServices", kRoot},   {u"QeRxOverrule", kRoot, &QeRxOverrule::rxInit, &QeRxOverrule::rxUninit},
  {u"QeGiDrawableOverrule", kOverrule},
  {u"QeRxThreadPoolService", kModule}, {u"QeSelectionSetIterator", kRoot}, {u"QeSelectionSet", kRoot},
  {u"QeFontServices", kRoot},
};

QeRxClass* classOfRow(const ClassSpec& row)
{
  return row.global ? row.global : FindRxClass(row.name);
}

const Hook* hookOf(const char16_t* name)
{
  if (hooks().empty())
    return nullptr;
  return findHook(name);
}

template <size_t N>
void initClasses(ClassSpec (&entries)[N])
{
  for (ClassSpec& entry : entries)
  {
    if (const Hook* hook = hookOf(entry.name); hook && hook->init)
    {
      hook->init();
      continue;
    }
    if (entry.init)
    {
      entry.init();
      entry.own = true;
      continue;
    }
    QeRxClass* pParent = entry.parent == kModule     ? QeRxModule::desc()
                         : entry.parent == kOverrule ? QeRxOverrule::desc()
                         : entry.parent == kRoot     ? QeRxObject::desc()
                                                     : classOfRow(entries[entry.parent]);
    QeRxInitClass(entry.global, entry.name, pParent, creators().empty() ? QE_RX_NO_CONS : creatorOf(entry.name));
  }
}

void uninitClass(ClassSpec& entry)
{
  if (const Hook* hook = hookOf(entry.name); hook && hook->uninit)
    hook->uninit();
  else if (entry.own)
  {
    entry.own = false;
    if (entry.uninit)
      entry.uninit();
  }
  else
    QeRxUninitClass(entry.global);
}

// A group goes in its registration order, parents before their children.
// Each descriptor is held until the whole shut-down's removals are done: a
// parent released at its removal would leave its children, still
// registered, over a freed descriptor.
using HeldClasses = std::vector<QeRxClassPtr>;

void uninitHeldClass(ClassSpec& entry, HeldClasses& held)
{
  if (QeRxClass* pClass = classOfRow(entry))
    held.emplace_back(pClass);
  uninitClass(entry);
}

template <size_t N>
void uninitClasses(ClassSpec (&entries)[N], HeldClasses& held)
{
  for (ClassSpec& entry : entries)
    uninitHeldClass(entry, held);
}

// The last group: the thread-pool service goes after the two overrule
// classes, each child still before its parent.
void uninitLastClasses(HeldClasses& held)
{
  static const size_t kOrder[] = {6, 5, 4, 2, 1, 3, 0};
  static_assert(std::size(kOrder) == std::size(kLastClasses));
  for (size_t i : kOrder)
    uninitHeldClass(kLastClasses[i], held);
}

// A class the start-up registered as a plain interface makes no instances;
// its well-known objects are then left out.
bool hasInstanceCreator(const char16_t* className)
{
  QeRxDictionaryPtr pClasses = GetClassDictionary();
  if (pClasses.isNull())
    return false;
  QeRxObjectPtr pEntry = pClasses->objectByKey(QeString(className));
  QeRxClass* pClass = qeCachedCast<QeRxClass>(pEntry.get());
  return pClass && pClass->constructorFunction();
}

QeRxDictionaryPtr dictionaryEntry(const char16_t* key)
{
  if (!g_pLinker)
    return QeRxDictionaryPtr();
  QeRxDictionary* pRoot = g_pLinker->rootDictionary();
  if (!pRoot)
    return QeRxDictionaryPtr();
  return QeRxDictionaryPtr::cast(pRoot->objectByKey(QeString(key)).get());
}

// newInstance of a class found by name, which must answer to the wanted class.
QeRxObjectPtr newInstanceOf(const char16_t* className, const QeRxClass* pWanted)
{
  QeRxDictionaryPtr pClasses = GetClassDictionary();
  QeRxObjectPtr pEntry = pClasses ? pClasses->objectByKey(QeString(className)) : QeRxObjectPtr();
  QeRxClass* pClass = qeCachedCast<QeRxClass>(pEntry.get());
  if (!pClass)
    throw QeError(eQeNotInitializedYet);
  QeRxObjectPtr pObject = pClass->newInstance();
  if (pObject && pWanted && !pObject->supportsClass(pWanted))
    QeThrowNotThatKindOfClass(pObject->classDescriptor(), pWanted);
  return pObject;
}
} // namespace

void QeSetRuntimeClassHook(const char16_t* className, QeRxClassInitFunc init, QeRxClassInitFunc uninit)
{
  if (!className)
    return;
  Hook* hook = findHook(className);
  if (!init && !uninit)
  {
    if (hook)
      hooks().erase(hooks().begin() + (hook - hooks().data()));
  }
  else if (hook)
  {
    hook->init = init;
    hook->uninit = uninit;
  }
  else
  {
    hooks().push_back(Hook{className, init, uninit});
  }
}

void QeSetRuntimeClassCreator(const char16_t* className, QeRxPseudoConstructor create)
{
  if (!className)
    return;
  std::vector<Creator>& list = creators();
  auto it = std::find_if(list.begin(), list.end(), [&](const Creator& c) { return c.name == className; });
  if (!create)
  {
    if (it != list.end())
      list.erase(it);
  }
  else if (it != list.end())
    it->create = create;
  else
    list.push_back(Creator{className, create});
  if (g_pLinker && create)
    if (QeRxClass* pClass = FindRxClass(className))
      pClass->setConstructorFunction(create);
}

bool QeIsRuntimeUp()
{
  return g_pLinker != nullptr;
}

QeRxDynamicLinker* GetDynamicLinker()
{
  if (!g_pLinker)
    throw QeError(eQeNotInitializedYet);
  return g_pLinker;
}

QeRxSystemServices* GetSystemServices()
{
  return GetDynamicLinker()->servicesObject();
}

QeRxSystemServices* QeCurrentSystemServices()
{
  return g_pLinker ? g_pLinker->servicesObject() : nullptr;
}

QeRxDictionary* GetRootDictionary()
{
  return GetDynamicLinker()->rootDictionary();
}

QeRxDictionaryPtr GetClassDictionary()
{
  return dictionaryEntry(u"ClassDictionary");
}

QeRxDictionaryPtr GetServiceDictionary()
{
  return dictionaryEntry(u"ServiceDictionary");
}

QeRxDictionaryPtr CreateRxDictionary()
{
  QeRxClass* pClass = QeRxDictionary::desc();
  if (!pClass)
    throw QeError(eQeNotInitializedYet);
  QeRxObjectPtr pObject = pClass->newInstance();
  return QeRxDictionaryPtr(pObject);
}

QeEdCommandStackPtr CreateCommandStack()
{
  return QeEdCommandStackPtr(newInstanceOf(u"QeEdCommandStack", nullptr)); // casting: NotThatKindOfClass
}

const QeString& QeFontServicesName()
{
  return fontServicesName();
}

void InitRuntime(QeRxSystemServices* pServices)
{
  if (g_pLinker)
  {
    g_pLinker->addRef();
    return;
  }
  // The command stack and protocol reactors register through hooks; install
  // the engine's own unless a caller has put others in place, so a program
  // that never names those classes still gets them.
  if (!findHook(u"QeEdCommandStack"))
    QeInstallCommandStackClasses();
  if (!findHook(u"QeRxProtocolReactorManagerFactory"))
    QeInstallProtocolReactorClasses();
  CodePageTableInit();
  SetRootClassDictionary(nullptr);
  fontServicesName() = u"QeDbFontServices";

  QeRxClass::rxInit();
  QeRxIterator::rxInit();
  QeRxDictionaryIterator::rxInit();
  QeRxDictionary::rxInit();
  QeRxModule::rxInit();
  QeRxDLinkerReactor::rxInit();
  QeRxDynamicLinker::rxInit();

  QeRxDynamicLinkerPtr pLinker = QeNewDynamicLinker(pServices);
  if (!pLinker->supportsClass(QeRxDynamicLinker::desc()))
    QeThrowNotThatKindOfClass(pLinker->classDescriptor(), QeRxDynamicLinker::desc());
  g_pLinker = pLinker.detach();

  QeRxDictionary* pRoot = g_pLinker->rootDictionary();
  QeRxDictionaryPtr pClasses = QeNewRxDictionary(QeDictKeys::kCaseInsensitive, QeDictLock::kAlways);
  // The run-time's and the database module's classes (about 700): room for
  // them at once, so no entry is copied as the dictionary grows.
  pClasses->reserveEntries(1024);
  pRoot->storeByKey(u"ClassDictionary", pClasses.get());
  pRoot->storeByKey(u"ServiceDictionary",
                    QeNewRxDictionary(QeDictKeys::kCaseInsensitive, QeDictLock::kAlways).get());
  SetRootClassDictionary(pClasses.get());

  initClasses(kCommandClasses);
  if (hasInstanceCreator(u"QeEdCommandStack"))
    pRoot->storeByKey(u"QERX_REGISTERED_COMMANDS", CreateCommandStack().get());

  initClasses(kGraphicsInterfaceClasses);
  initClasses(kGsModelClasses);
  initClasses(kStreamClasses);
  initClasses(kFontClass);
  initClasses(kTextureClasses);
  initClasses(kPlotClasses);
  initClasses(kLispClasses);
  initClasses(kProtocolReactorClasses);
  if (hasInstanceCreator(u"QeRxProtocolReactorManagerFactory"))
  {
    QeRxObjectPtr pFactory = newInstanceOf(u"QeRxProtocolReactorManagerFactory", nullptr);
    GetServiceDictionary()->storeByKey(u"ProtocolReactorManager", pFactory.get());
  }
  initClasses(kLastClasses);
}

void UninitRuntime()
{
  if (!g_pLinker)
    throw QeError(eQeNotInitializedYet);
  if (g_pLinker->referenceCount() != 1)
  {
    g_pLinker->release();
    return;
  }

  QeRxDictionaryPtr pClasses = QeRxClassCachesUsed() ? GetClassDictionary() : QeRxDictionaryPtr();
  if (pClasses)
  {
    for (QeRxDictionaryIteratorPtr it = pClasses->makeIterator(kQeDictCollated); !it->atEnd(); it->advance())
    {
      if (QeRxClass* pClass = qeCachedCast<QeRxClass>(it->current().get()))
        pClass->clearCaches();
    }
  }

  if (!g_pLinker->purgeUnusedModules())
  {
    QeString message(u"Can't unload locked modules\n");
    message += QeLoadedModulesText();
    throw QeError(message);
  }

  HeldClasses held;
  uninitLastClasses(held);

  QeRxDictionary* pRoot = g_pLinker->rootDictionary();
  if (QeRxDictionaryPtr pServices = GetServiceDictionary())
    pServices->removeByKey(u"ProtocolReactorManager");
  uninitClasses(kProtocolReactorClasses, held);

  pRoot->removeByKey(u"QERX_REGISTERED_COMMANDS");
  uninitClasses(kCommandClasses, held);

  uninitClasses(kGraphicsInterfaceClasses, held);
  // The cache before the model, unlike their registration.
  uninitHeldClass(kGsModelClasses[1], held);
  uninitHeldClass(kGsModelClasses[0], held);
  uninitClasses(kStreamClasses, held);
  uninitClasses(kFontClass, held);
  uninitClasses(kTextureClasses, held);
  uninitClasses(kPlotClasses, held);
  uninitClasses(kLispClasses, held);
  held.clear();

  SetRootClassDictionary(nullptr);
  pRoot->removeByKey(u"ServiceDictionary");
  pRoot->removeByKey(u"ClassDictionary");

  QeRxDynamicLinker* pLinker = g_pLinker;
  g_pLinker = nullptr;
  pLinker->release();

  QeRxModule::rxUninit();
  QeRxDLinkerReactor::rxUninit();
  QeRxDynamicLinker::rxUninit();
  QeRxDictionary::rxUninit();
  QeRxDictionaryIterator::rxUninit();
  QeRxIterator::rxUninit();
  QeRxClass::rxUninit();

  fontServicesName().makeEmpty();
  CodePageTableTerm();
  GetThreadsCounter().releaseThreadFlags();
}
