#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kernel/QeEdCommandStack.h"
#include "kernel/QeError.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxClassProtocols.h"
#include "kernel/QeRxDynamicLinker.h"
#include "kernel/QeRxOverrule.h"
#include "tests/kernel/rx_test_support.h"

namespace rx_runtime_test
{
QeResult codeOf(const std::function<void()>& f)
{
  try
  {
    f();
  }
  catch (const QeError& e)
  {
    return e.resultCode();
  }
  return 0;
}

const char16_t* const kRuntimeOwnClasses[] = {u"QeRxClass",         u"QeRxIterator", u"QeRxDictionaryIterator",
                                              u"QeRxDictionary",    u"QeRxModule",   u"QeRxDLinkerReactor",
                                              u"QeRxDynamicLinker"};

class RtModule : public QeRxModule
{
public:
  void startModule() override {}
  void stopModule() override {}
};

const QeRxStaticModuleEntry kMap[] = {{u"ModelerGeometry", QeRxStaticModule<RtModule>::createModule}, {nullptr, nullptr}};

// Stand-ins for the classes other parts of the kernel hook into the start-up,
// and a class whose instances are no command stack.
class RtFactory : public QeRxObject
{
  QE_RX_DECLARE_MEMBERS(RtFactory)
};
class RtNotAStack : public QeRxObject
{
  QE_RX_DECLARE_MEMBERS(RtNotAStack)
};
QeRxObjectPtr newFactory()
{
  return QeRxObjectImpl<RtFactory, QeRxObject>::createObject();
}
QeRxObjectPtr newNotAStack()
{
  return QeRxObjectImpl<RtNotAStack, QeRxObject>::createObject();
}
QE_RX_DEFINE_MEMBERS(RtFactory, QeRxObject, u"QeRxProtocolReactorManagerFactory", newFactory)
QE_RX_DEFINE_MEMBERS(RtNotAStack, QeRxObject, u"RtNotAStack", newNotAStack)

// What the hooks of a test saw, in order.
std::vector<std::u16string>& hookCalls()
{
  static std::vector<std::u16string> s_calls;
  return s_calls;
}
void stackInit()
{
  hookCalls().push_back(u"+QeEdCommandStack");
  QeEdCommandStack::rxInit();
}
void stackUninit()
{
  hookCalls().push_back(u"-QeEdCommandStack");
  QeEdCommandStack::rxUninit();
}
template <const char16_t* Name>
void noteInit()
{
  hookCalls().push_back(std::u16string(u"+") + Name);
}
// A removal also notes whether the overrule base is still registered.
template <const char16_t* Name>
void noteUninit()
{
  hookCalls().push_back(std::u16string(u"-") + Name + (QeRxOverrule::desc() ? u"" : u" (no overrules)"));
}
} // namespace rx_runtime_test
using namespace rx_runtime_test;

TEST(RxRuntime, ServicesBeforeStartUp)
{
  EXPECT_FALSE(QeIsRuntimeUp());
  EXPECT_EQ(codeOf([] { GetSystemServices(); }), 254);
  EXPECT_EQ(codeOf([] { GetRootDictionary(); }), 254);
  EXPECT_EQ(codeOf([] { UninitRuntime(); }), 254);
  EXPECT_EQ(codeOf([] { CreateRxDictionary(); }), 254);
  EXPECT_TRUE(GetClassDictionary().isNull());
  EXPECT_EQ(QeCurrentSystemServices(), nullptr);
  // Error texts are readable without the run-time.
  EXPECT_EQ(rxText(QeError(254).fullMessage()), u"Not initialized yet");
}

TEST(RxRuntime, StartUpFilesTheWellKnownObjects)
{
  RxRuntimeScope runtime;
  EXPECT_EQ(GetSystemServices(), runtime.services());
  QeRxDictionary* pRoot = GetRootDictionary();
  ASSERT_NE(pRoot, nullptr);
  EXPECT_FALSE(pRoot->keysCaseSensitive());
  QeRxDictionaryPtr pClasses = GetClassDictionary();
  ASSERT_FALSE(pClasses.isNull());
  EXPECT_EQ(pRoot->objectByKey(QeString(u"classdictionary")).get(), pClasses.get());
  EXPECT_FALSE(GetServiceDictionary().isNull());
  EXPECT_EQ(rxText(QeFontServicesName()), u"QeDbFontServices");

  // Classes registered after the class dictionary exist are filed; any case.
  const char16_t* filed[] = {u"QeFontServices", u"qefontservices", u"QEEDCOMMANDSTACK", u"QeGiContext",
                             u"QeGsModule",     u"QeStreamBuf",    u"QeRxProtocolReactorManagerFactory"};
  for (const char16_t* name : filed)
    EXPECT_TRUE(pClasses->containsKey(QeString(name))) << QeString(name).toUtf8();
  // The seven of the run-time itself came before it and are not.
  for (const char16_t* name : kRuntimeOwnClasses)
    EXPECT_FALSE(pClasses->containsKey(QeString(name))) << QeString(name).toUtf8();
  EXPECT_NE(QeRxDictionary::desc(), nullptr);
  EXPECT_TRUE(CreateObjectByClassName(QeString(u"QeRxDictionary")).isNull());
  QeRxDictionaryPtr pNew = CreateRxDictionary();
  ASSERT_FALSE(pNew.isNull());
  EXPECT_TRUE(pNew->keysCaseSensitive());
  EXPECT_EQ(pNew->classDescriptor(), QeRxDictionary::desc());

  // Parents as the start-up gives them.
  QeRxObjectPtr pModuleClass = pClasses->objectByKey(QeString(u"QePsPlotStyleServices"));
  EXPECT_EQ(static_cast<QeRxClass*>(pModuleClass.get())->parentClass(), QeRxModule::desc());
  EXPECT_EQ(QeRxDictionaryIterator::desc()->parentClass(), QeRxIterator::desc());
  // The dictionary's iterators answer to the iterator classes.
  QeRxDictionaryIteratorPtr it = pClasses->makeIterator(0);
  EXPECT_TRUE(it->supportsClass(QeRxIterator::desc()));
  EXPECT_EQ(it->classDescriptor(), QeRxDictionaryIterator::desc());
  // Interface classes of the start-up make no instances.
  EXPECT_THROW(CreateObjectByClassName(QeString(u"QeGiContext")), QeError);
}

TEST(RxRuntime, InterfaceClassesHangOffTheirParents)
{
  RxRuntimeScope runtime;
  QeRxDictionaryPtr pClasses = GetClassDictionary();
  auto classNamed = [&](const char16_t* name) {
    return static_cast<QeRxClass*>(pClasses->objectByKey(QeString(name)).get());
  };
  auto chainOf = [&](const char16_t* name) {
    std::u16string chain;
    for (QeRxClass* pClass = classNamed(name); pClass; pClass = pClass->parentClass())
      chain += rxText(pClass->className()) + u"/";
    return chain;
  };
  EXPECT_EQ(chainOf(u"QeGiWebLightTraits"),
            u"QeGiWebLightTraits/QeGiPointLightTraits/QeGiStandardLightTraits/QeGiLightTraits/QeGiDrawableTraits/"
            u"QeRxObject/");
  EXPECT_EQ(chainOf(u"QeGiMentalRayRenderSettingsTraits"),
            u"QeGiMentalRayRenderSettingsTraits/QeGiRenderSettingsTraits/QeGiDrawableTraits/QeRxObject/");
  EXPECT_EQ(chainOf(u"QeGiViewportDraw"), u"QeGiViewportDraw/QeGiCommonDraw/QeRxObject/");
  EXPECT_EQ(chainOf(u"QeGiWorldGeometry"), u"QeGiWorldGeometry/QeGiGeometry/QeRxObject/");
  EXPECT_EQ(chainOf(u"QeEdLispModule"), u"QeEdLispModule/QeRxModule/QeRxObject/");
  EXPECT_EQ(chainOf(u"QeGiDrawableOverrule"), u"QeGiDrawableOverrule/QeRxOverrule/QeRxObject/");
  // The drawable interface goes by its own registered name only.
  EXPECT_NE(classNamed(u"AcGiDrawable"), nullptr);
  EXPECT_EQ(classNamed(u"QeGiDrawable"), nullptr);
  QeRxClass* pWood = classNamed(u"QeGiWoodTexture");
  ASSERT_NE(pWood, nullptr);
  EXPECT_TRUE(pWood->inheritsFrom(classNamed(u"QeGiMaterialTexture")));
  EXPECT_FALSE(pWood->inheritsFrom(classNamed(u"QeGiImageTexture")));
  // A class of the start-up registered again is refused.
  QeRxClass* pGlobal = classNamed(u"QeGiGeometry");
  EXPECT_EQ(codeOf([&] { QeRxInitClass(pGlobal, u"QeGiGeometry", QeRxObject::desc(), QE_RX_NO_CONS); }), 312);

  // The extensions a class holds are listed newest first, counted in full.
  QeRxClass* pContext = classNamed(u"QeGiContext");
  QeRxClass* pViewport = classNamed(u"QeGiViewport");
  EXPECT_EQ(QeRxClassProtocols(pGlobal, nullptr, 0), 0);
  pGlobal->addProtocol(pContext, pViewport);
  pGlobal->addProtocol(pViewport, pViewport);
  QeRxClass* listed[2] = {};
  EXPECT_EQ(QeRxClassProtocols(pGlobal, listed, 1), 2);
  EXPECT_EQ(listed[0], pViewport);
  EXPECT_EQ(listed[1], nullptr);
  pGlobal->removeProtocol(pContext);
  pGlobal->removeProtocol(pViewport);
}

TEST(RxRuntime, NestedStartUpAndCleanShutDown)
{
  QeSmartPtr<RxTestServices> services(new QeRxObjectImpl<RxTestServices>(), kQeAdoptRef);
  for (int round = 0; round < 2; ++round)
  {
    InitRuntime(services.get());
    InitRuntime(services.get());
    UninitRuntime();
    EXPECT_TRUE(QeIsRuntimeUp());
    EXPECT_FALSE(GetClassDictionary().isNull());
    UninitRuntime();
    EXPECT_FALSE(QeIsRuntimeUp());
    // Nothing stays registered: the own classes are gone and a new start-up
    // registers every class again without a duplicate.
    EXPECT_EQ(QeRxClass::desc(), nullptr);
    EXPECT_EQ(QeRxDictionary::desc(), nullptr);
    EXPECT_EQ(QeRxDynamicLinker::desc(), nullptr);
    EXPECT_EQ(RootClassDictionary(), nullptr);
    EXPECT_TRUE(QeFontServicesName().isEmpty());
  }
  EXPECT_EQ(services->referenceCount(), 1);
}

TEST(RxRuntime, LockedModulesKeepTheRuntimeUp)
{
  SetStaticModuleMap(kMap);
  QeSmartPtr<RxTestServices> services(new QeRxObjectImpl<RxTestServices>(), kQeAdoptRef);
  InitRuntime(services.get());
  QeRxModulePtr pModule = GetDynamicLinker()->obtainModule(QeString(u"modelergeometry"));
  GetDynamicLinker()->obtainModule(QeString(u"Missing"), true);
  try
  {
    UninitRuntime();
    FAIL();
  }
  catch (const QeError& e)
  {
    EXPECT_EQ(e.resultCode(), 312);
    EXPECT_EQ(rxText(e.fullMessage()), u"Can't unload locked modules\nLocked modules:\nmodelergeometry.qrm:1\n");
  }
  EXPECT_TRUE(QeIsRuntimeUp());
  pModule.release();
  UninitRuntime();
  EXPECT_FALSE(QeIsRuntimeUp());
  SetStaticModuleMap(nullptr);
}

TEST(RxRuntime, HookedClassesGiveTheWellKnownObjects)
{
  hookCalls().clear();
  QeSetRuntimeClassHook(u"QeEdCommandStack", stackInit, stackUninit);
  QeSetRuntimeClassHook(u"QeRxProtocolReactorManagerFactory", RtFactory::rxInit, RtFactory::rxUninit);
  {
    RxRuntimeScope runtime;
    QeRxObjectPtr pStack = GetRootDictionary()->objectByKey(QeString(u"QERX_REGISTERED_COMMANDS"));
    ASSERT_FALSE(pStack.isNull());
    EXPECT_EQ(pStack->classDescriptor(), QeEdCommandStack::desc());
    QeRxObjectPtr pFactory = GetServiceDictionary()->objectByKey(QeString(u"ProtocolReactorManager"));
    ASSERT_FALSE(pFactory.isNull());
    EXPECT_EQ(pFactory->classDescriptor(), RtFactory::desc());
    EXPECT_FALSE(CreateCommandStack().isNull());
  }
  EXPECT_EQ(hookCalls(), (std::vector<std::u16string>{u"+QeEdCommandStack", u"-QeEdCommandStack"}));
  EXPECT_EQ(RtFactory::desc(), nullptr);
  QeInstallCommandStackClasses();
  QeSetRuntimeClassHook(u"QeRxProtocolReactorManagerFactory", nullptr, nullptr);
}

// The class registered as "QeEdCommandStack" must make command stacks.
TEST(RxRuntime, CreateCommandStackAnswersOnlyACommandStack)
{
  RxRuntimeScope runtime;
  QeEdCommandStackPtr pStack = CreateCommandStack();
  ASSERT_FALSE(pStack.isNull());
  EXPECT_EQ(pStack->classDescriptor(), QeEdCommandStack::desc());

  RtNotAStack::rxInit();
  QeRxDictionaryPtr pClasses = GetClassDictionary();
  QeRxObjectPtr pStackClass = pClasses->storeByKey(QeString(u"QeEdCommandStack"), RtNotAStack::desc());
  EXPECT_THROW(CreateCommandStack(), QeError_NotThatKindOfClass);
  pClasses->removeByKey(QeString(u"QeEdCommandStack"));
  EXPECT_EQ(codeOf([] { CreateCommandStack(); }), 254);
  pClasses->storeByKey(QeString(u"QeEdCommandStack"), pStackClass.get());
  RtNotAStack::rxUninit();
  EXPECT_FALSE(CreateCommandStack().isNull());
}

// The classes of the last start-up step go in their fixed order.
constexpr char16_t kRaster[] = u"QeRxRasterServices";
constexpr char16_t kPool[] = u"QeRxThreadPoolService";
constexpr char16_t kSetIterator[] = u"QeSelectionSetIterator";
constexpr char16_t kSet[] = u"QeSelectionSet";
constexpr char16_t kFonts[] = u"QeFontServices";
TEST(RxRuntime, LastClassesGoInTheirFixedOrder)
{
  hookCalls().clear();
  QeSetRuntimeClassHook(kRaster, noteInit<kRaster>, noteUninit<kRaster>);
  QeSetRuntimeClassHook(kPool, noteInit<kPool>, noteUninit<kPool>);
  QeSetRuntimeClassHook(kSetIterator, noteInit<kSetIterator>, noteUninit<kSetIterator>);
  QeSetRuntimeClassHook(kSet, noteInit<kSet>, noteUninit<kSet>);
  QeSetRuntimeClassHook(kFonts, noteInit<kFonts>, noteUninit<kFonts>);
  {
    RxRuntimeScope runtime;
    EXPECT_EQ(hookCalls(), (std::vector<std::u16string>{u"+QeRxRasterServices", u"+QeRxThreadPoolService",
                                                         u"+QeSelectionSetIterator", u"+QeSelectionSet",
                                                         u"+QeFontServices"}));
    hookCalls().clear();
  }
  // The two overrule classes go between the selection-set classes and the
  // thread-pool service.
  EXPECT_EQ(hookCalls(), (std::vector<std::u16string>{u"-QeFontServices", u"-QeSelectionSet",
                                                       u"-QeSelectionSetIterator",
                                                       u"-QeRxThreadPoolService (no overrules)",
                                                       u"-QeRxRasterServices (no overrules)"}));
  for (const char16_t* name : {kRaster, kPool, kSetIterator, kSet, kFonts})
    QeSetRuntimeClassHook(name, nullptr, nullptr);
}

// A parent and its child registered by the hooks as the start-up would; a
// protocol extension on the parent tells when its descriptor is destroyed.
QeRxClass* g_pDrawParent = nullptr;
QeRxClass* g_pDrawChild = nullptr;
class RtDestroyNote : public QeRxObject
{
public:
  ~RtDestroyNote() override { hookCalls().push_back(u"parent destroyed"); }
};
void drawParentInit()
{
  QeRxInitClass(g_pDrawParent, u"QeGiCommonDraw", QeRxObject::desc(), QE_RX_NO_CONS);
  QeRxObjectPtr note(new QeRxObjectImpl<RtDestroyNote>(), kQeAdoptRef);
  g_pDrawParent->addProtocol(QeRxObject::desc(), note.get());
}
void drawParentUninit()
{
  hookCalls().push_back(u"-QeGiCommonDraw");
  QeRxUninitClass(g_pDrawParent);
}
void drawChildInit()
{
  QeRxInitClass(g_pDrawChild, u"QeGiWorldDraw", FindRxClass(u"QeGiCommonDraw"), QE_RX_NO_CONS);
}
void drawChildUninit()
{
  // Its parent has left the dictionary, not memory.
  QeRxClass* pParent = g_pDrawChild->parentClass();
  hookCalls().push_back(u"-QeGiWorldDraw under " + rxText(pParent ? pParent->className() : QeString()));
  QeRxUninitClass(g_pDrawChild);
}
template <const char16_t* Name>
void noteRemoval()
{
  hookCalls().push_back(std::u16string(u"-") + Name);
}
constexpr char16_t kModel[] = u"QeGsModel";
constexpr char16_t kCache[] = u"QeGsCache";
constexpr char16_t kStreamBuf[] = u"QeStreamBuf";
constexpr char16_t kMemoryStream[] = u"QeMemoryStream";
TEST(RxRuntime, ShutDownRemovesParentsFirstYetFreesThemLast)
{
  hookCalls().clear();
  QeSetRuntimeClassHook(u"QeGiCommonDraw", drawParentInit, drawParentUninit);
  QeSetRuntimeClassHook(u"QeGiWorldDraw", drawChildInit, drawChildUninit);
  QeSetRuntimeClassHook(kModel, noteInit<kModel>, noteRemoval<kModel>);
  QeSetRuntimeClassHook(kCache, noteInit<kCache>, noteRemoval<kCache>);
  QeSetRuntimeClassHook(kStreamBuf, noteInit<kStreamBuf>, noteRemoval<kStreamBuf>);
  QeSetRuntimeClassHook(kMemoryStream, noteInit<kMemoryStream>, noteRemoval<kMemoryStream>);
  {
    RxRuntimeScope runtime;
    ASSERT_NE(g_pDrawChild, nullptr);
    EXPECT_EQ(g_pDrawChild->parentClass(), g_pDrawParent);
    hookCalls().clear();
  }
  // Draw interfaces parent first, the cache before the model, the streams
  // in their registration order; the parent's descriptor lives until the
  // removals are over.
  EXPECT_EQ(hookCalls(),
            (std::vector<std::u16string>{u"-QeGiCommonDraw", u"-QeGiWorldDraw under QeGiCommonDraw", u"-QeGsCache",
                                         u"-QeGsModel", u"-QeStreamBuf", u"-QeMemoryStream", u"parent destroyed"}));
  EXPECT_EQ(g_pDrawParent, nullptr);
  EXPECT_EQ(g_pDrawChild, nullptr);
  for (const char16_t* name : {u"QeGiCommonDraw", u"QeGiWorldDraw", kModel, kCache, kStreamBuf, kMemoryStream})
    QeSetRuntimeClassHook(name, nullptr, nullptr);
}

TEST(RxRuntime, ErrorTextsGoThroughTheServices)
{
  class Services : public RxTestServices
  {
  public:
    QeString formatMessage(QeResult code, va_list* pArgs) override
    {
      QeString text(u"[svc] ");
      text += QeRxSystemServices::formatMessage(code, pArgs);
      return text;
    }
  };
  QeSmartPtr<Services> services(new QeRxObjectImpl<Services>(), kQeAdoptRef);
  InitRuntime(services.get());
  EXPECT_EQ(rxText(QeError(9).fullMessage()), u"[svc] Out of memory");
  UninitRuntime();
  EXPECT_EQ(rxText(QeError(9).fullMessage()), u"Out of memory");
}

TEST(RxRuntime, BaseServiceOperations)
{
  QeSmartPtr<RxTestServices> services(new QeRxObjectImpl<RxTestServices>(), kQeAdoptRef);
  EXPECT_EQ(rxText(services->moduleFileFromName(QeString(u"  ExFieldEvaluator  "))), u"ExFieldEvaluator.qrm");
  EXPECT_EQ(rxText(services->moduleFileFromName(QeString(u"a.qrm"))), u"a.qrm.qrm");
  const std::u16string g1 = rxText(services->newGuidText());
  const std::u16string g2 = rxText(services->newGuidText());
  ASSERT_EQ(g1.size(), 38u);
  EXPECT_EQ(g1.front(), u'{');
  EXPECT_EQ(g1.back(), u'}');
  for (size_t i : {9u, 14u, 19u, 24u})
    EXPECT_EQ(g1[i], u'-');
  EXPECT_EQ(g1[15], u'4');
  EXPECT_NE(g1, g2);
  EXPECT_TRUE(services->openStream(QeString(u"x"), 0x80000000u, 64, 3).isNull());
  // No map installed: nothing loads.
  SetStaticModuleMap(nullptr);
  EXPECT_EQ(services->loadModuleBinary(QeString(u"ModelerGeometry"), true), nullptr);
  EXPECT_THROW(services->loadModuleBinary(QeString(u"ModelerGeometry"), false), QeError_FileNotFound);
  services->systemWarningText(QeString(u"note"));
  ASSERT_EQ(services->warnings.size(), 1u);
  EXPECT_EQ(services->warnings[0], u"note");
}
