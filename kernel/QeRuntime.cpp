#include "kernel/QeRuntime.h"

#include <map>
#include <string>

#include "kernel/QeCachedCast.h"
#include "kernel/QeCodePage.h"
#include "kernel/QeEdCommandStack.h"
#include "kernel/QeRxProtocolReactor.h"
#include "kernel/QeRxClass.h"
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
  QeRxClassInitFunc init = nullptr;
  QeRxClassInitFunc uninit = nullptr;
};

std::map<std::u16string, Hook>& hooks()
{
  static std::map<std::u16string, Hook> s_hooks;
  return s_hooks;
}

// Descriptors of the classes registered as plain interfaces.
std::map<std::u16string, QeRxClass*>& interfaceClasses()
{
  static std::map<std::u16string, QeRxClass*> s_classes;
  return s_classes;
}

enum Parent
{
  kRoot,
  kModule,
  kOverrule
};

struct ClassSpec
{
  const char16_t* name;
  Parent parent;
  // The class's own registration, when the kernel defines the class.
  QeRxClassInitFunc init = nullptr;
  QeRxClassInitFunc uninit = nullptr;
};

const ClassSpec kCommandClasses[] = {
  {u"QeEdCommandContext", kRoot}, {u"QeEdCommand", kRoot}, {u"QeEdCommandStackReactor", kRoot},
  {u"GroupHolder", kRoot},        {u"QeEdCommandStack", kRoot}, {u"QeEdUserIO", kRoot},
};

const ClassSpec kGraphicsInterfaceClasses[] = {
  {u"QeGiContext", kRoot},
  {u"QeGiMetafile", kRoot},
  {u"QeGiRasterImage", kRoot},
  {u"QeGiRasterImageParam", kRoot},
  {u"QeRasterConvertPE", kRoot},
  {u"QeRasterProcessingServices", kRoot},
  {u"QeGiCommonDraw", kRoot},
  {u"QeGiWorldDraw", kRoot},
  {u"QeGiViewportDraw", kRoot},
  {u"QeGiGeometry", kRoot},
  {u"QeGiViewportGeometry", kRoot},
  {u"QeGiWorldGeometry", kRoot},
  {u"AcGiDrawable", kRoot},
  {u"QeGiDrawableTraits", kRoot},
  {u"QeGiSubEntityTraits", kRoot},
  {u"QeGiMaterialTraits", kRoot},
  {u"QeGiLayerTraits", kRoot},
  {u"QeGiLinetypeTraits", kRoot},
  {u"QeGiTextStyleTraits", kRoot},
  {u"QeGiLightTraits", kRoot},
  {u"QeGiViewportTraits", kRoot},
  {u"QeGiVisualStyleTraits", kRoot},
  {u"QeGiStandardLightTraits", kRoot},
  {u"QeGiPointLightTraits", kRoot},
  {u"QeGiSpotLightTraits", kRoot},
  {u"QeGiDistantLightTraits", kRoot},
  {u"QeGiPointLightTraits2", kRoot},
  {u"QeGiSpotLightTraits2", kRoot},
  {u"QeGiDistantLightTraits2", kRoot},
  {u"QeGiWebLightTraits", kRoot},
  {u"QeGiRenderEnvironmentTraits", kRoot},
  {u"QeGiRenderSettingsTraits", kRoot},
  {u"QeGiMentalRayRenderSettingsTraits", kRoot},
  {u"QeGiSolidBackgroundTraits", kRoot},
  {u"QeGiGradientBackgroundTraits", kRoot},
  {u"QeGiImageBackgroundTraits", kRoot},
  {u"QeGiGroundPlaneBackgroundTraits", kRoot},
  {u"QeGiSkyBackgroundTraits", kRoot},
  {u"QeGiViewport", kRoot},
  {u"QeGsDevice", kRoot},
  {u"QeGsView", kRoot},
};

const ClassSpec kGsModelClasses[] = {{u"QeGsModel", kRoot}, {u"QeGsCache", kRoot}};
const ClassSpec kStreamClasses[] = {
  {u"QeGiSelfGdiDrawable", kRoot}, {u"QeStreamBuf", kRoot}, {u"QeMemoryStream", kRoot}, {u"QeFlatMemStream", kRoot}};
const ClassSpec kFontClass[] = {{u"QeFont", kRoot}};

const ClassSpec kTextureClasses[] = {
  {u"QeGiMaterialTexture", kRoot}, {u"QeGiImageTexture", kRoot},     {u"QeGiImageFileTexture", kRoot},
  {u"QeGiProceduralTexture", kRoot}, {u"QeGiWoodTexture", kRoot},    {u"QeGiMarbleTexture", kRoot},
  {u"QeGiVariant", kRoot},         {u"QeGiGenericTexture", kRoot},   {u"QeGiFaceStyle", kRoot},
  {u"QeGiEdgeStyle", kRoot},       {u"QeGiDisplayStyle", kRoot},     {u"QeGiVisualStyle", kRoot},
  {u"QeGiToneOperatorParameters", kRoot},
};

const ClassSpec kPlotClasses[] = {{u"QeGsLight", kRoot},
                                  {u"QeGsModule", kModule},
                                  {u"QePsPlotStyleServices", kModule},
                                  {u"QePsPlotStyleTable", kRoot},
                                  {u"QePsPlotStyle", kRoot}};

const ClassSpec kLispClasses[] = {
  {u"QeEdLispEngineReactor", kRoot}, {u"QeEdLispEngine", kRoot}, {u"QeEdLispModule", kRoot}};

const ClassSpec kProtocolReactorClasses[] = {
  {u"QeRxProtocolReactor", kRoot},         {u"QeRxProtocolReactorIterator", kRoot},
  {u"QeRxProtocolReactorList", kRoot},     {u"QeRxProtocolReactorListIterator", kRoot},
  {u"QeRxProtocolReactorManager", kRoot},  {u"QeRxProtocolReactorManagerFactory", kRoot},
};

const ClassSpec kLastClasses[] = {
  {u"QeRxRasterServices", kRoot},   {u"QeRxOverrule", kRoot, &QeRxOverrule::rxInit, &QeRxOverrule::rxUninit},
  {u"QeGiDrawableOverrule", kOverrule},
  {u"QeRxThreadPoolService", kModule}, {u"QeSelectionSetIterator", kRoot}, {u"QeSelectionSet", kRoot},
  {u"QeFontServices", kRoot},
};

// Kernel classes of the name lists that register themselves, by name.
std::map<std::u16string, QeRxClassInitFunc>& ownUninits()
{
  static std::map<std::u16string, QeRxClassInitFunc> s_uninits;
  return s_uninits;
}

void initClass(const ClassSpec& entry)
{
  auto it = hooks().find(entry.name);
  if (it != hooks().end() && it->second.init)
  {
    it->second.init();
    return;
  }
  if (entry.init)
  {
    entry.init();
    ownUninits()[entry.name] = entry.uninit;
    return;
  }
  QeRxClass* pParent = entry.parent == kModule     ? QeRxModule::desc()
                       : entry.parent == kOverrule ? QeRxOverrule::desc()
                                                   : QeRxObject::desc();
  QeRxClass*& rGlobal = interfaceClasses()[entry.name];
  QeRxInitClass(rGlobal, entry.name, pParent, QE_RX_NO_CONS);
}

void uninitClass(const char16_t* name)
{
  auto it = hooks().find(name);
  if (it != hooks().end() && it->second.uninit)
  {
    it->second.uninit();
    return;
  }
  auto itOwn = ownUninits().find(name);
  if (itOwn != ownUninits().end())
  {
    QeRxClassInitFunc uninit = itOwn->second;
    ownUninits().erase(itOwn);
    if (uninit)
      uninit();
    return;
  }
  auto itClass = interfaceClasses().find(name);
  if (itClass == interfaceClasses().end())
    throw QeError(eQeNotInitializedYet);
  QeRxClass* pClass = itClass->second;
  interfaceClasses().erase(itClass);
  QeRxUninitClass(pClass);
}

template <size_t N>
void initClasses(const ClassSpec (&entries)[N])
{
  for (const ClassSpec& entry : entries)
    initClass(entry);
}

template <size_t N>
void uninitClasses(const ClassSpec (&entries)[N])
{
  for (const ClassSpec& entry : entries)
    uninitClass(entry.name);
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
  if (!init && !uninit)
    hooks().erase(className);
  else
    hooks()[className] = Hook{init, uninit};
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

QeRxObjectPtr CreateCommandStack()
{
  return newInstanceOf(u"QeEdCommandStack", nullptr);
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
  if (!hooks().count(u"QeEdCommandStack"))
    QeInstallCommandStackClasses();
  if (!hooks().count(u"QeRxProtocolReactorManagerFactory"))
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

  if (QeRxDictionaryPtr pClasses = GetClassDictionary())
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

  uninitClass(u"QeFontServices");
  uninitClass(u"QeSelectionSet");
  uninitClass(u"QeSelectionSetIterator");
  uninitClass(u"QeGiDrawableOverrule");
  uninitClass(u"QeRxOverrule");
  uninitClass(u"QeRxThreadPoolService");
  uninitClass(u"QeRxRasterServices");

  QeRxDictionary* pRoot = g_pLinker->rootDictionary();
  if (QeRxDictionaryPtr pServices = GetServiceDictionary())
    pServices->removeByKey(u"ProtocolReactorManager");
  uninitClasses(kProtocolReactorClasses);

  pRoot->removeByKey(u"QERX_REGISTERED_COMMANDS");
  uninitClasses(kCommandClasses);

  uninitClasses(kGraphicsInterfaceClasses);
  uninitClass(u"QeGsCache");
  uninitClass(u"QeGsModel");
  uninitClasses(kStreamClasses);
  uninitClasses(kFontClass);
  uninitClasses(kTextureClasses);
  uninitClasses(kPlotClasses);
  uninitClasses(kLispClasses);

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
