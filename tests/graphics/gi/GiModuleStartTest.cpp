// What the graphics module holds while it runs: its two allocators, told
// of the threads that draw; the shared dash; the raster-image loader's
// classes with their creation function; the text extents cache and the
// raster processing module, from its start to its stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "graphics/gi/QeGiLinetype.h"
#include "graphics/gi/QeGiModule.h"
#include "graphics/gi/QeGiRasterLoader.h"
#include "graphics/gi/QeGiSpatialIndexHook.h"
#include "graphics/gi/QeGiTextExtentsCache.h"
#include "graphics/gi/plot/QeGiPlotGenerator.h"
#include "graphics/gi/QeGiBaseVectorizer.h"
#include "graphics/gi/QeGiDrawable.h"
#include "graphics/gi/QeGiExtAccum.h"
#include "graphics/gi/QeGiExtCalc.h"
#include "graphics/gi/QeGiWorldDraw.h"
#include "graphics/gi/QeGiModelToViewProc.h"
#include "graphics/gi/QeGiXform.h"
#include "kernel/QeAllocator.h"
#include "kernel/QeError.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"
#include "kernel/QeRxDynamicLinker.h"
#include "kernel/QeRxModule.h"

namespace {

TEST(GiModuleStart, AllocatorsAndTheSharedDashLiveWhileTheModuleRuns) {
  qegiObtainModule();
  QeAllocatorArray* allocators = qegiAllocators();
  ASSERT_NE(allocators, nullptr);
  ASSERT_EQ(allocators->count(), 2);
  auto* plain = dynamic_cast<MtAllocator*>(allocators->at(0));
  auto* sized = dynamic_cast<MtEnhAllocator*>(allocators->at(1));
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(sized, nullptr);
  ASSERT_NE(qegiSharedDashes(), nullptr);
  EXPECT_EQ(qegiSharedDashes()->size(), 1u);

  // Thread flags 0x2: the allocators and the text caches; 0x4 the text
  // caches alone; no ids: nothing.
  QeGiThreadCounterReactor reactor;
  const std::uint32_t ids[1] = {5151};
  reactor.threadsIncreased(1, nullptr, 0x6);
  EXPECT_EQ(plain->poolOfThread(5151), nullptr);
  reactor.threadsIncreased(1, ids, 0x4);
  EXPECT_NE(textExtentsCacheOfThread(5151), nullptr);
  EXPECT_EQ(plain->poolOfThread(5151), nullptr);
  reactor.threadsIncreased(1, ids, 0x2);
  EXPECT_NE(plain->poolOfThread(5151), nullptr);
  EXPECT_NE(sized->poolOfThread(5151), nullptr);
  reactor.threadsDecreased(1, ids, 0x4);
  EXPECT_EQ(textExtentsCacheOfThread(5151), nullptr);
  EXPECT_NE(plain->poolOfThread(5151), nullptr);
  reactor.threadsDecreased(1, ids, 0x2);
  EXPECT_EQ(plain->poolOfThread(5151), nullptr);
  EXPECT_FALSE(sized->hasAttachedThreads());

  // The loader is made through its class.
  QeRxClass* loader = qegiClassAt(kQeGiClassRasterImageLoader);
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(loader, QeGiRasterImageLoader::desc());
  EXPECT_EQ(qegiClassAt(kQeGiClassRasterImageLoaderPE), QeGiRasterImageLoaderPE::desc());
  QeRxObjectPtr made = loader->newInstance();
  EXPECT_NE(dynamic_cast<QeGiRasterImageLoader*>(made.get()), nullptr);
  made = nullptr;

  const long left = qegiReleaseModule();
  if (left == 0) {
    EXPECT_EQ(qegiAllocators(), nullptr);
    EXPECT_EQ(qegiSharedDashes(), nullptr);
    EXPECT_EQ(QeGiRasterImageLoader::desc(), nullptr);
    // Started again, it builds them again.
    qegiObtainModule();
    EXPECT_NE(qegiAllocators(), nullptr);
    EXPECT_NE(QeGiRasterImageLoader::desc(), nullptr);
    qegiReleaseModule();
  }
}

bool onTheAllocatorList(const IAllocatorImp* allocator) {
  for (const IAllocatorImp* p = FirstAllocator(); p; p = p->nextAllocator())
    if (p == allocator) return true;
  return false;
}

// Beside the module's pair: two size-class allocators for the graphics
// system and three arrays of one, all on the process-wide list and told of
// the threads that draw; the first array of one goes with a stop and comes
// back, of one size-class allocator, with the next start.
TEST(GiModuleStart, TheStartupArraysStandReadyAndTheKeptOneFollowsTheModule) {
  qegiObtainModule();
  struct Expected {
    QeAllocatorArray* array;
    int count;
    std::uint32_t sizeClassMask;
  };
  const Expected arrays[] = {{qegiAllocators(), 2, 0x2},
                             {qegiSystemAllocators(), 2, 0x3},
                             {qegiSingleAllocators(0), 1, 0x1},
                             {qegiSingleAllocators(1), 1, 0x1},
                             {qegiSingleAllocators(2), 1, 0x1}};
  EXPECT_EQ(qegiSingleAllocators(3), nullptr);
  EXPECT_EQ(qegiSingleAllocators(-1), nullptr);
  const std::uint32_t ids[1] = {6262};
  AttachThreadsToAllocators(1, ids);
  std::vector<IAllocatorImp*> seen;
  for (const Expected& e : arrays) {
    SCOPED_TRACE(seen.size());
    ASSERT_NE(e.array, nullptr);
    ASSERT_EQ(e.array->count(), e.count);
    for (int i = 0; i < e.count; ++i) {
      IAllocatorImp* allocator = e.array->at(i);
      EXPECT_TRUE(onTheAllocatorList(allocator));
      EXPECT_EQ(std::find(seen.begin(), seen.end(), allocator), seen.end());
      seen.push_back(allocator);
      if (e.sizeClassMask & (1u << i)) {
        auto* sized = dynamic_cast<MtEnhAllocator*>(allocator);
        ASSERT_NE(sized, nullptr);
        EXPECT_NE(sized->poolOfThread(6262), nullptr);
      } else {
        auto* plain = dynamic_cast<MtAllocator*>(allocator);
        ASSERT_NE(plain, nullptr);
        EXPECT_NE(plain->poolOfThread(6262), nullptr);
      }
    }
  }
  DetachThreadsFromAllocators(1, ids);
  EXPECT_FALSE(dynamic_cast<MtEnhAllocator*>(qegiSingleAllocators(2)->at(0))->hasAttachedThreads());

  if (qegiReleaseModule() == 0) {
    EXPECT_EQ(qegiSingleAllocators(0), nullptr);
    // The others stay to the exit.
    EXPECT_EQ(qegiSystemAllocators(), arrays[1].array);
    EXPECT_EQ(qegiSingleAllocators(1), arrays[3].array);
    EXPECT_TRUE(onTheAllocatorList(qegiSingleAllocators(2)->at(0)));
    qegiObtainModule();
    QeAllocatorArray* again = qegiSingleAllocators(0);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->count(), 1);
    EXPECT_NE(dynamic_cast<MtEnhAllocator*>(again->at(0)), nullptr);
    EXPECT_TRUE(onTheAllocatorList(again->at(0)));
    qegiReleaseModule();
  }
}

// Users of the spatial index as the installed way counts them.
long g_indexUsers = 0;
long obtainIndex() { return ++g_indexUsers; }
long releaseIndex() { return --g_indexUsers; }

TEST(GiModuleStart, TheSpatialIndexAndThePlotPatternsAreHeldFromStartToStop) {
  qegiSetSpatialIndexUse(&obtainIndex, &releaseIndex);
  ASSERT_EQ(qegiObtainModule(), 1);
  EXPECT_EQ(g_indexUsers, 1);
  EXPECT_TRUE(qegiPlotStyleLinetypesBuilt());
  // Further users of the module take no further reference of the index.
  EXPECT_EQ(qegiObtainModule(), 2);
  EXPECT_EQ(qegiReleaseModule(), 1);
  EXPECT_EQ(g_indexUsers, 1);
  EXPECT_EQ(qegiReleaseModule(), 0);
  EXPECT_EQ(g_indexUsers, 0);
  EXPECT_FALSE(qegiPlotStyleLinetypesBuilt());
  // A plot generator used while no module runs still has its patterns.
  EXPECT_EQ(qegiPlotStyleLinetype(3).patternLength(), 26.0);

  // The default way looks the module up by name: a program that carries
  // none starts without it.
  qegiSetSpatialIndexUse(nullptr, nullptr);
  EXPECT_EQ(qegiObtainModule(), 1);
  EXPECT_EQ(qegiReleaseModule(), 0);
  EXPECT_EQ(g_indexUsers, 0);
}

// A stop removes a class before its parent, and the five protocol classes
// in their order: transient manager PE, transient manager, indirect entity
// accessor, section geometry map, polyline.
TEST(GiModuleStart, AStopRemovesChildrenFirstAndTheProtocolClassesInTheirOrder) {
  qegiObtainModule();
  std::vector<int> position(static_cast<std::size_t>(qegiClassCount()), -1);
  for (int at = 0; at < qegiClassCount(); ++at) {
    const int index = qegiClassRemovedAt(at);
    ASSERT_GE(index, 0) << at;
    ASSERT_EQ(position[static_cast<std::size_t>(index)], -1) << "removed twice: " << index;
    position[static_cast<std::size_t>(index)] = at;
  }
  EXPECT_EQ(qegiClassRemovedAt(qegiClassCount()), -1);
  auto indexOf = [](const QeRxClass* cls) {
    for (int i = 0; i < qegiClassCount(); ++i)
      if (qegiClassAt(i) == cls) return i;
    return -1;
  };
  for (int i = 0; i < qegiClassCount(); ++i) {
    const int parent = indexOf(qegiClassAt(i)->parentClass());
    if (parent >= 0) {
      EXPECT_LT(position[static_cast<std::size_t>(i)], position[static_cast<std::size_t>(parent)]) << i;
    }
  }
  int last = -1;
  for (const char16_t* name : {u"QeGiTransientManagerPE", u"QeGiTransientManager", u"QeGiIndirectEntityAccessor",
                               u"QeGiSectionGeometryMap", u"QeGiPolyline"}) {
    int index = -1;
    for (int i = 0; i < qegiClassCount(); ++i)
      if (std::u16string(qegiClassName(i)) == name) index = i;
    ASSERT_GE(index, 0) << QeString(name).toUtf8();
    const int at = position[static_cast<std::size_t>(index)];
    EXPECT_GT(at, last) << QeString(name).toUtf8();
    last = at;
  }
  qegiReleaseModule();
}

// A raster processing module of the test's own, and a run-time that finds
// it and the graphics module by name.
int g_rasterStarts = 0;
int g_rasterStops = 0;
class RasterModule : public QeRxModule {
public:
  void startModule() override { ++g_rasterStarts; }
  void stopModule() override { ++g_rasterStops; }
};

class Services : public QeRxSystemServices {};

const QeRxStaticModuleEntry kModules[] = {
    {kQeGiModuleName, &QeGiModuleEntry},
    {u"RasterProcessor", &QeRxStaticModule<RasterModule>::createModule},
    {nullptr, nullptr},
};

class WithRuntime : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(QeIsRuntimeUp());
    ASSERT_EQ(qegiCurrentModule(), nullptr);
    SetStaticModuleMap(kModules);
    m_services.attach(new QeRxObjectImpl<Services>());
    InitRuntime(m_services.get());
  }
  void TearDown() override {
    while (qegiCurrentModule()) qegiReleaseModule();
    if (QeIsRuntimeUp()) UninitRuntime();
    SetStaticModuleMap(nullptr);
  }
  QeSmartPtr<Services> m_services;
};

QeResult codeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const QeError& error) {
    return error.code();
  }
  return eQeOk;
}

TEST_F(WithRuntime, TheTextCacheAndTheRasterModuleLiveFromStartToStop) {
  textExtentsCacheDestroy();
  g_rasterStarts = g_rasterStops = 0;
  ASSERT_EQ(qegiObtainModule(), 1);
  EXPECT_TRUE(textExtentsCacheExists());
  auto* module = dynamic_cast<QeGiModuleObject*>(qegiCurrentModule());
  ASSERT_NE(module, nullptr);
  ASSERT_NE(module->rasterModule(), nullptr);
  EXPECT_EQ(g_rasterStarts, 1);
  const long held = module->rasterModule()->referenceCount();
  QeRxModulePtr raster = GetDynamicLinker()->findLoadedModule(QeString(u"RasterProcessor"));
  ASSERT_EQ(raster.get(), module->rasterModule());
  raster = QeRxModulePtr();
  // A second start of the running module fails at its first registration
  // and leaves it running as it was.
  EXPECT_EQ(codeOf([&] { module->startModule(); }), eQeExtendedError);
  EXPECT_EQ(qegiCurrentModule(), module);
  EXPECT_EQ(module->rasterModule()->referenceCount(), held);
  QeRxModule* rasterModule = module->rasterModule();
  rasterModule->addRef();
  EXPECT_EQ(qegiReleaseModule(), 0);
  // The stop gave back its reference and emptied the cache.
  EXPECT_EQ(rasterModule->referenceCount(), held);
  rasterModule->release();
  EXPECT_FALSE(textExtentsCacheExists());
}

TEST_F(WithRuntime, TheVectorizerMakesItsNodesThroughTheirClasses) {
  ASSERT_EQ(qegiObtainModule(), 1);
  {
    QeGiBaseVectorizer made;
    // The faces by their classes, a parent class answering the first face
    // that derives from it.
    struct Face {
      const char16_t* className;
      void* face;
    } const faces[] = {
        {u"QeGiSubEntityTraits", static_cast<QeGiSubEntityTraits*>(&made)},
        {u"QeGiDrawableTraits", static_cast<QeGiSubEntityTraits*>(&made)},
        {u"QeGiWorldDraw", static_cast<QeGiWorldDraw*>(&made)},
        {u"QeGiCommonDraw", static_cast<QeGiWorldDraw*>(&made)},
        {u"QeGiViewportDraw", static_cast<QeGiViewportDraw*>(&made.viewportDraw())},
        {u"QeGiWorldGeometry", static_cast<QeGiWorldGeometry*>(&made)},
        {u"QeGiGeometry", static_cast<QeGiWorldGeometry*>(&made)},
        {u"QeGiViewportGeometry", static_cast<QeGiViewportGeometry*>(&made.viewportDraw().geometry())},
        {u"QeGiContext", nullptr},
        {u"QeGiXform", nullptr},
    };
    for (const Face& f : faces) {
      const QeRxClass* cls = FindRxClass(f.className);
      ASSERT_NE(cls, nullptr) << QeString(f.className).toUtf8();
      EXPECT_EQ(made.queryProtocol(cls), f.face) << QeString(f.className).toUtf8();
    }
    EXPECT_EQ(made.queryProtocol(nullptr), nullptr);
  }
  // A class that makes another kind of node: not that kind of class, and
  // nothing of the vectorizer is left.
  QeRxClass* xform = FindRxClass(u"QeGiXform");
  ASSERT_NE(xform, nullptr);
  const QeRxPseudoConstructor makeXform = xform->constructorFunction();
  QeRxClass* proc = FindRxClass(u"QeGiModelToViewProc");
  ASSERT_NE(proc, nullptr);
  const QeRxPseudoConstructor makeProc = proc->constructorFunction();
  proc->setConstructorFunction(makeXform);
  EXPECT_EQ(codeOf([] { QeGiBaseVectorizer v; }), eQeNotThatKindOfClass);
  proc->setConstructorFunction(makeProc);
  xform->setConstructorFunction(makeProc);
  EXPECT_EQ(codeOf([] { QeGiBaseVectorizer v; }), eQeNotThatKindOfClass);
  xform->setConstructorFunction(makeXform);
  EXPECT_EQ(codeOf([] { QeGiBaseVectorizer v; }), eQeOk);
}

// A class another module registered is not taken over: the start fails
// with eQeExtendedError and undoes what it did, whichever step it reached.
TEST_F(WithRuntime, AStartMeetingAnotherModulesClassFailsAndLeavesNothing) {
  qegiSetSpatialIndexUse(&obtainIndex, &releaseIndex);
  g_indexUsers = 0;
  for (const char16_t* name : {u"QeGiHlrResults", u"QeGiSectionGeometryMap", u"QeGiXform", u"QeGiRasterImageLoader",
                               u"QeGiTransientManagerPE"}) {
    SCOPED_TRACE(QeString(name).toUtf8());
    QeRxClass* foreign = RegisterRxClass(name, QeRxObject::desc(), nullptr);
    QeRxModule* module = QeGiModuleEntry(QeString(kQeGiModuleName));
    EXPECT_EQ(codeOf([&] { module->startModule(); }), eQeExtendedError);
    module->destroyModule();
    EXPECT_EQ(qegiCurrentModule(), nullptr);
    EXPECT_EQ(FindRxClass(name), foreign);
    EXPECT_EQ(FindRxClass(u"QeGiConveyorNode"), nullptr);
    EXPECT_EQ(QeGiRasterImageLoaderPE::desc(), nullptr);
    EXPECT_EQ(g_indexUsers, 0);
    UnregisterRxClass(foreign);
  }
  ASSERT_EQ(qegiObtainModule(), 1);
  EXPECT_EQ(g_indexUsers, 1);
  EXPECT_EQ(qegiReleaseModule(), 0);
  EXPECT_EQ(g_indexUsers, 0);
  qegiSetSpatialIndexUse(nullptr, nullptr);
}

// While the module runs a vectorizer makes its nodes through their classes: one
// gone is eQeNotInitializedYet. A stop that finds a class gone removes the rest
// all the same and then reports eQeNotInitializedYet.
TEST_F(WithRuntime, AClassGoneFromUnderTheRunningModule) {
  QeRxModule* module = QeGiModuleEntry(QeString(kQeGiModuleName));
  module->startModule();
  QeRxDictionary* classes = RootClassDictionary();
  ASSERT_NE(classes, nullptr);
  for (const char16_t* name : {u"QeGiModelToViewProc", u"QeGiXform"}) {
    SCOPED_TRACE(QeString(name).toUtf8());
    QeRxObjectPtr held = classes->removeByKey(QeString(name));
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(codeOf([] { QeGiBaseVectorizer v; }), eQeNotInitializedYet);
    classes->storeByKey(QeString(name), held.get());
    EXPECT_EQ(codeOf([] { QeGiBaseVectorizer v; }), eQeOk);
  }
  for (const char16_t* name : {u"QeGiSectionGeometryMap", u"QeGiXform"}) {
    SCOPED_TRACE(QeString(name).toUtf8());
    if (!qegiCurrentModule()) module->startModule();
    QeRxObjectPtr held = classes->removeByKey(QeString(name));
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(codeOf([&] { module->stopModule(); }), eQeNotInitializedYet);
    // The stop gave back what the registration held: the class is the
    // remover's alone.
    EXPECT_EQ(held->referenceCount(), 1);
    EXPECT_EQ(qegiCurrentModule(), nullptr);
    EXPECT_EQ(FindRxClass(u"QeGiHlrResults"), nullptr);
    EXPECT_EQ(FindRxClass(u"QeGiTransientManagerPE"), nullptr);
    // Filed again under its name by the loop above, it is still the module's.
    EXPECT_EQ(FindRxClass(u"QeGiModelToViewProc"), nullptr);
    EXPECT_EQ(QeGiRasterImageLoader::desc(), nullptr);
  }
  // Whole again, it starts and stops cleanly.
  module->startModule();
  EXPECT_EQ(codeOf([&] { module->stopModule(); }), eQeOk);
  module->destroyModule();
}

// A drawable of one circle, and one that gives its extents first.
class Round : public QeGiDrawable {
public:
  bool drawWorldImpl(QeGiWorldDraw* draw) const override {
    if (announce) {
      const QeGePoint3d corners[2] = {{-1, -1, 0}, {1, 1, 0}};
      draw->geometry().setExtents(corners);
    }
    draw->geometry().circle(QeGePoint3d(10, 0, 0), 2.0, QeGeVector3d::kZAxis);
    return true;
  }
  bool announce = false;
};

// The extents calculator measures through the accumulator the class
// "QeGiExtAccum" makes; device primitives pass it by. A class gone or one
// making another kind of node fails the calculator's construction.
TEST_F(WithRuntime, TheExtentsCalculatorMeasuresThroughTheAccumulatorItsClassMakes) {
  ASSERT_EQ(qegiObtainModule(), 1);
  QeRxClass* cls = FindRxClass(u"QeGiExtAccum");
  ASSERT_NE(cls, nullptr);
  ASSERT_NE(cls->constructorFunction(), nullptr);
  {
    QeRxObjectPtr made = cls->newInstance();
    ASSERT_NE(dynamic_cast<QeGiExtAccumImpl*>(made.get()), nullptr);
    EXPECT_EQ(made->classDescriptor(), cls);
    EXPECT_FALSE(QeGiConveyorNode::cast(made.get()).isNull());
    EXPECT_EQ(made->referenceCount(), 1);
  }
  struct Case {
    bool announce;
    QeGePoint3d lo, hi;
  } const cases[] = {
      {false, {8, -2, 0}, {12, 2, 0}},
      // The corners given, and nothing the drawable draws after them.
      {true, {-1, -1, 0}, {1, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.announce);
    QeGiExtCalc calc;
    EXPECT_EQ(calc.accumulator().classDescriptor(), cls);
    QeGeExtents3d box;
    EXPECT_FALSE(calc.getExtents(box));
    const QeGePoint3d device[2] = {{100, 100, 0}, {200, 200, 0}};
    calc.polylineDc(2, device);
    EXPECT_FALSE(calc.getExtents(box));
    Round round;
    round.announce = c.announce;
    calc.draw(&round);
    ASSERT_TRUE(calc.getExtents(box));
    EXPECT_TRUE(box.minPoint().isEqualTo(c.lo));
    EXPECT_TRUE(box.maxPoint().isEqualTo(c.hi));
  }
  const QeRxPseudoConstructor makeAccum = cls->constructorFunction();
  cls->setConstructorFunction(FindRxClass(u"QeGiXform")->constructorFunction());
  EXPECT_EQ(codeOf([] { QeGiExtCalc calc; }), eQeNotThatKindOfClass);
  cls->setConstructorFunction(makeAccum);
  QeRxObjectPtr held = RootClassDictionary()->removeByKey(QeString(u"QeGiExtAccum"));
  EXPECT_EQ(codeOf([] { QeGiExtCalc calc; }), eQeNotInitializedYet);
  RootClassDictionary()->storeByKey(QeString(u"QeGiExtAccum"), held.get());
  EXPECT_EQ(codeOf([] { QeGiExtCalc calc; }), eQeOk);
  EXPECT_EQ(qegiReleaseModule(), 0);
}

// The processor the class makes, telling what draw context it is given.
std::vector<const QeGiConveyorContext*> g_drawContexts;
class ToldProcessor : public QeGiModelToViewProcImpl {
public:
  void setDrawContext(QeGiConveyorContext* context) override {
    g_drawContexts.push_back(context);
    QeGiModelToViewProcImpl::setDrawContext(context);
  }
};
QeRxObjectPtr newToldProcessor() {
  return QeRxObjectPtr(static_cast<QeGiModelToViewProc*>(new QeRxObjectImpl<ToldProcessor>()), kQeAdoptRef);
}

// A view's start gives the processor the vectorizer as its draw context, its
// end takes it away.
TEST_F(WithRuntime, AViewsEndTakesTheDrawContextFromTheProcessor) {
  ASSERT_EQ(qegiObtainModule(), 1);
  QeRxClass* proc = FindRxClass(u"QeGiModelToViewProc");
  ASSERT_NE(proc, nullptr);
  const QeRxPseudoConstructor makeProc = proc->constructorFunction();
  proc->setConstructorFunction(&newToldProcessor);
  g_drawContexts.clear();
  const QeGiConveyorContext* context = nullptr;
  {
    QeGiBaseVectorizer vectorizer;
    context = &vectorizer;
    g_drawContexts.clear();
    vectorizer.beginViewVectorization();
    EXPECT_EQ(g_drawContexts, (std::vector<const QeGiConveyorContext*>{context}));
    vectorizer.endViewVectorization();
    EXPECT_EQ(g_drawContexts, (std::vector<const QeGiConveyorContext*>{context, nullptr}));
  }
  proc->setConstructorFunction(makeProc);
  EXPECT_EQ(qegiReleaseModule(), 0);
}

// A module started before the run-time came up filed its classes in no
// dictionary: under the run-time its vectorizers make their nodes from its
// own table (a program that draws before it starts the engine draws after
// too), and its stop finds none missing, frees each and leaves nothing of
// itself.
TEST_F(WithRuntime, AStartBeforeTheRuntimeDrawsAndStopsCleanlyUnderIt) {
  UninitRuntime();
  ASSERT_EQ(qegiObtainModule(), 1);
  QeRxObjectPtr xform(qegiClassAt(kQeGiClassXform));
  ASSERT_NE(xform, nullptr);
  InitRuntime(m_services.get());
  EXPECT_EQ(FindRxClass(u"QeGiXform"), nullptr);
  EXPECT_EQ(qegiLiveClass(kQeGiClassXform), xform.get());
  EXPECT_EQ(codeOf([] { QeGiBaseVectorizer v; }), eQeOk);
  EXPECT_EQ(codeOf([] { qegiReleaseModule(); }), eQeOk);
  EXPECT_EQ(qegiCurrentModule(), nullptr);
  EXPECT_EQ(xform->referenceCount(), 1);
  // Released once more, it is gone: eQeNotInitializedYet, not a stop of a deleted module.
  EXPECT_EQ(codeOf([] { qegiReleaseModule(); }), eQeNotInitializedYet);
}

}  // namespace
