#include "graphics/gi/QeGiModule.h"

#include <array>

#include "graphics/gi/QeGiMaterial.h"
#include "graphics/gi/QeGiVariant.h"

#include "graphics/gi/QeGiLinetype.h"
#include "graphics/gi/QeGiRasterLoader.h"
#include "graphics/gi/QeGiSpatialIndexHook.h"
#include "graphics/gi/QeGiTextExtentsCache.h"
#include "graphics/gi/QeGiContextualColors.h"
#include "graphics/gi/QeGiExtAccum.h"
#include "graphics/gi/QeGiConveyorEmbranchment.h"
#include "graphics/gi/QeGiModelSection.h"
#include "graphics/gi/QeGiModelToViewProc.h"
#include "graphics/gi/QeGiProjector.h"
#include "graphics/gi/QeGiXform.h"
#include "graphics/gi/clip/QeGiOrthoClipper.h"
#include "graphics/gi/hlr/QeGiHLRemover.h"
#include "graphics/gi/select/QeGiPerspectivePreprocessor.h"
#include "graphics/gi/select/QeGiRectIntersDetector.h"
#include "graphics/gi/select/QeGiSelectProc.h"
#include "graphics/gi/select/QeGiSelector.h"
#include "graphics/gi/material/QeGiMaterialObjects.h"
#include "graphics/gi/linetype/QeGiLinetypeApplier.h"
#include "graphics/gi/linetype/QeGiLinetyper.h"
#include "graphics/gi/linetype/QeGiLinetypeRedir.h"
#include "graphics/gi/metafile/QeGiMetafiler.h"
#include "graphics/gi/metafile/QeGiRecordMemory.h"
#include "graphics/gi/plot/QeGiPlotGenerator.h"
#include "kernel/QeAllocator.h"
#include "kernel/QeRxModuleCount.h"
#include "kernel/QeError.h"
#include "kernel/QeRxDynamicLinker.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeRuntime.h"

namespace {

constexpr int kRoot = -1;

// A new reference-counted node of the class, held through its interface.
template <class Impl, class Face>
QeRxObjectPtr create() {
  return QeRxObjectPtr(static_cast<Face*>(new QeRxObjectImpl<Impl>()), kQeAdoptRef);
}
constexpr QeRxPseudoConstructor newXform = &create<QeGiXformImpl, QeGiXform>;
constexpr QeRxPseudoConstructor newTranslationXform = &create<QeGiTranslationXformImpl, QeGiXformOptimizer>;
constexpr QeRxPseudoConstructor newModelToViewProc = &create<QeGiModelToViewProcImpl, QeGiModelToViewProc>;
constexpr QeRxPseudoConstructor newModelSection = &create<QeGiModelSectionImpl, QeGiModelSection>;
constexpr QeRxPseudoConstructor newOrthoClipper = &create<QeGiOrthoClipperImpl, QeGiOrthoClipper>;
constexpr QeRxPseudoConstructor newPrismIntersector =
    &create<QeGiOrthoPrismIntersectorImpl, QeGiOrthoPrismIntersector>;
constexpr QeRxPseudoConstructor newSpatialFilter = &create<QeGiSpatialFilterImpl, QeGiSpatialFilter>;
constexpr QeRxPseudoConstructor newHLRemover = &create<QeGiHLRemoverImpl, QeGiHLRemover>;
constexpr QeRxPseudoConstructor newSelectProc = &create<QeGiSelectProcImpl, QeGiSelectProc>;
constexpr QeRxPseudoConstructor newSelector = &create<QeGiSelectorImpl, QeGiSelector>;
constexpr QeRxPseudoConstructor newRectIntersDetector = &create<QeGiRectIntersDetectorImpl, QeGiRectIntersDetector>;
constexpr QeRxPseudoConstructor newPerspectivePreprocessor =
    &create<QeGiPerspectivePreprocessorImpl, QeGiPerspectivePreprocessor>;
constexpr QeRxPseudoConstructor newLinetypeApplier = &create<QeGiLinetypeApplierImpl, QeGiLinetypeApplier>;
constexpr QeRxPseudoConstructor newLinetyper = &create<QeGiLinetyperImpl, QeGiLinetyper>;
constexpr QeRxPseudoConstructor newMetafiler = &create<QeGiMetafilerImpl, QeGiMetafiler>;
QeRxObjectPtr newGeometryMetafile() { return QeRxObjectPtr(QeGiGeometryMetafile::createObject().get()); }
constexpr QeRxPseudoConstructor newDgLinetyper = &create<QeGiDgLinetyperImpl, QeGiDgLinetyper>;
constexpr QeRxPseudoConstructor newPlotGenerator = &create<QeGiPlotGeneratorImpl, QeGiPlotGenerator>;
constexpr QeRxPseudoConstructor newLinetypeRedir = &create<QeGiLinetypeRedirImpl, QeGiLinetypeRedir>;
constexpr QeRxPseudoConstructor newExtAccum = &create<QeGiExtAccumImpl, QeGiExtAccum>;
constexpr QeRxPseudoConstructor newEmbranchment = &create<QeGiConveyorEmbranchmentImpl, QeGiConveyorNode>;
constexpr QeRxPseudoConstructor newXYProjector = &create<QeGiXYProjectorImpl, QeGiXYProjector>;
constexpr QeRxPseudoConstructor newPlaneProjector = &create<QeGiPlaneProjectorImpl, QeGiPlaneProjector>;

// The graphics classes in registration order; a parent precedes its
// children. Classes without a creation function stand in for interfaces
// whose code comes later.
struct ClassEntry {
  const char16_t* name;
  int parent;
  QeRxPseudoConstructor create;
};

constexpr ClassEntry kClasses[] = {
    {u"QeGiHlrResults", kRoot, nullptr},                      // 0
    {u"QeGiConveyorNode", kRoot, nullptr},                    // 1
    {u"QeGiLinetypeApplier", kRoot, newLinetypeApplier},     // 2
    {u"QeGiConveyorEmbranchment", 1, newEmbranchment},       // 3
    {u"QeGiExtAccum", 1, newExtAccum},                        // 4
    {u"QeGiHLRemover", 1, newHLRemover},                     // 5
    {u"QeGiLinetyper", 1, newLinetyper},                     // 6
    {u"QeGiModelToViewProc", kRoot, newModelToViewProc},     // 7
    {u"QeGiModelSection", 1, newModelSection},               // 8
    {u"QeGiSectionGeometryMap", kRoot, nullptr},              // 9
    {u"QeGiOrthoClipper", 1, newOrthoClipper},               // 10
    {u"QeGiOrthoPrismIntersector", 1, newPrismIntersector},  // 11
    {u"QeGiPerspectivePreprocessor", 1, newPerspectivePreprocessor},  // 12
    {u"QeGiRectIntersDetector", 1, newRectIntersDetector},  // 13
    {u"QeGiSelector", 1, newSelector},                       // 14
    {u"QeGiSpatialFilter", 1, newSpatialFilter},             // 15
    {u"QeGiXform", 1, newXform},                             // 16
    {u"QeGiMetafiler", 1, newMetafiler},                     // 17
    {u"QeGiGeometryMetafile", kRoot, newGeometryMetafile},   // 18
    {u"QeGiPolyline", kRoot, nullptr},                        // 19
    {u"QeGiSelectProc", 1, newSelectProc},                   // 20
    {u"QeGiPlotGenerator", 1, newPlotGenerator},              // 21
    {u"QeGiProceduralGeneratorPE", kRoot, nullptr},           // 22
    {u"QeGiProceduralGenerator", kRoot, qegiNewProceduralGenerator},  // 23
    {u"QeGiMaterialTextureData", kRoot, nullptr},             // 24
    {u"QeGiDefaultMaterialTextureDataImpl", 24, qegiNewDefaultMaterialTextureData},  // 25
    {u"QeGiMaterialTextureLoadPE", kRoot, nullptr},           // 26
    {u"QeGiMaterialTextureLoaderExt", kRoot, nullptr},        // 27
    {u"QeGiMaterialTextureManager", kRoot, qegiNewMaterialTextureManager},  // 28
    {u"QeGiMaterialTextureEntry", kRoot, qegiNewMaterialTextureEntry},      // 29
    {u"QeGiMaterialItem", kRoot, qegiNewMaterialItem},        // 30
    {u"QeGiMaterialRenderItem", 30, qegiNewMaterialRenderItem},  // 31
    {u"QeGiMapperItemEntry", kRoot, qegiNewMapperItemEntry},  // 32
    {u"QeGiMapperItem", kRoot, qegiNewMapperItem},            // 33
    {u"QeGiMapperRenderItem", 33, qegiNewMapperRenderItem},   // 34
    {u"QeGiNoiseGenerator", kRoot, qegiNewNoiseGenerator},    // 35
    {u"QeGiRasterImageLoaderPE", kRoot, nullptr},             // 36
    {u"QeGiRasterImageLoader", kRoot, nullptr},               // 37
    {u"QeGiXYProjector", 1, newXYProjector},                 // 38
    {u"QeGiPlaneProjector", 1, newPlaneProjector},           // 39
    {u"QeGiXformOptimizer", 1, nullptr},                      // 40
    {u"QeGiTranslationXform", 40, newTranslationXform},      // 41
    {u"QeGiIndirectEntityAccessor", kRoot, nullptr},          // 42
    {u"QeGiDgLinetypeTraits", kRoot, nullptr},                // 43
    {u"QeGiDgLinetyper", 6, newDgLinetyper},                  // 44
    {u"QeGiLinetypeRedir", 44, newLinetypeRedir},             // 45
    {u"QeGiContextualColors", kRoot, nullptr},                // 46
    {u"QeGiContextualColorsImpl", 46, qegiNewContextualColors},    // 47
    {u"QeGiContextualColorsRedir", 46, qegiNewContextualColorsRedir},  // 48
    {u"QeGiTransientManager", kRoot, nullptr},                // 49
    {u"QeGiTransientManagerPE", kRoot, nullptr},              // 50
};
constexpr int kClassCount = static_cast<int>(sizeof(kClasses) / sizeof(kClasses[0]));
static_assert(kClasses[kQeGiClassConveyorNode].parent == kRoot);
static_assert(kClasses[kQeGiClassXform].create == newXform);
static_assert(kClasses[kQeGiClassTranslationXform].parent == kQeGiClassXformOptimizer);

// The order of removal: the reverse of registration (children before their
// parents), except that the section geometry map goes just before the
// polyline, so the five protocol classes go as transient manager PE,
// transient manager, indirect entity accessor, section geometry map,
// polyline.
constexpr std::array<int, kClassCount> kRemovalOrder = [] {
  std::array<int, kClassCount> order{};
  int at = 0;
  for (int i = kClassCount - 1; i >= 0; --i) {
    if (i == kQeGiClassSectionGeometryMap) continue;
    if (i == kQeGiClassPolyline) order[at++] = kQeGiClassSectionGeometryMap;
    order[at++] = i;
  }
  return order;
}();

QeRxClass* g_classes[kClassCount] = {};

QeRxModule* g_module = nullptr;
// Whether the running module's classes went into the run-time dictionary.
bool g_classesFiled = false;

// The threads counter tells its reactors only of the thread that notifies:
// a thread whose flags hold 0x2 or 0x4 draws and gets a cache of its own
// (with 0x2 allocator pools too), one that notifies without them gives
// back what it got.
class ModuleReactor : public QeGiThreadCounterReactor {
public:
  void threadNotification(std::uint32_t threadId, std::uint32_t flags) override {
    if (flags & (kAllocatorThreads | kTextThreads))
      threadsIncreased(1, &threadId, flags);
    else
      threadsDecreased(1, &threadId, kAllocatorThreads | kTextThreads);
  }
};

QeGiThreadCounterReactor& reactor() {
  static ModuleReactor instance;
  return instance;
}

// The reactor is attached only while the module runs.
bool g_reactorAttached = false;

// Two allocators, the second of the size-class kind; built with the first
// start, destroyed by each stop and built again by the next start.
QeAllocatorArraySlot& allocatorSlot() {
  static QeAllocatorArraySlot slot(2, 0x2);
  return slot;
}

// The rest of the arrays the program starts with: two size-class
// allocators for the graphics system's objects and three arrays of one,
// the first kept like the array above. They are never destroyed, so that
// a block given back late in the exit still finds its page.
struct QeGiStartupArrays {
  QeAllocatorArray system{2, 0x3};
  QeAllocatorArraySlot keptSingle{1, 0x1};
  QeAllocatorArray singles[2] = {{1, 0x1}, {1, 0x1}};
};

QeGiStartupArrays& startupArrays() {
  static QeGiStartupArrays* arrays = new QeGiStartupArrays();
  return *arrays;
}

std::vector<QeLinetypeDash>* g_sharedDashes = nullptr;

// The spatial-index module by its name, for a program that installed no
// way to it: whatever the dynamic linker finds, held by one reference.
QeRxModule* g_indexByName = nullptr;

long obtainIndexByName() {
  if (!g_indexByName && QeIsRuntimeUp())
    if (QeRxDynamicLinker* linker = GetDynamicLinker())
      if (QeRxModulePtr found = linker->obtainModule(QeString(kQeGiSpatialIndexModuleName), true)) {
        g_indexByName = found.get();
        g_indexByName->addRef();
      }
  return g_indexByName ? g_indexByName->referenceCount() : 0;
}

long releaseIndexByName() {
  QeRxModule* held = g_indexByName;
  g_indexByName = nullptr;
  if (!held) return 0;
  held->release();
  return held->referenceCount();
}

QeGiModuleUseFn g_obtainIndex = &obtainIndexByName;
QeGiModuleUseFn g_releaseIndex = &releaseIndexByName;
// Whether this start obtained it, so that its stop releases it once.
bool g_indexObtained = false;

// Removes what the start registered, the last first; false when a class
// was removed behind the module's back (the rest are removed all the same).
bool unregisterClasses() {
  bool allThere = true;
  for (const int i : kRemovalOrder) {
    QeRxClass* cls = g_classes[i];
    if (!cls) continue;
    g_classes[i] = nullptr;
    if (i == kQeGiClassRasterImageLoader) continue;  // with its protocol, below
    if (i == kQeGiClassRasterImageLoaderPE) {
      if (QeGiRasterImageLoaderPE::desc() != cls || !QeGiRasterImageLoader::desc()) {
        allThere = false;
        if (QeGiRasterImageLoader::desc()) QeGiRasterImageLoader::rxUninit();
        if (QeGiRasterImageLoaderPE::desc()) QeGiRasterImageLoaderPE::rxUninit();
      } else {
        qegiRasterLoaderUninitClasses();
      }
      continue;
    }
    if (!UnregisterRxClassWasFiled(cls)) allThere = false;
  }
  return allThere;
}

}  // namespace

QeRxModule* qegiCurrentModule() { return g_module; }

QeRxClass* qegiClassAt(int index) { return index >= 0 && index < kClassCount ? g_classes[index] : nullptr; }
QeRxClass* qegiLiveClass(int index) {
  if (!g_module || index < 0 || index >= kClassCount) return nullptr;
  return g_classesFiled ? FindRxClass(kClasses[index].name) : g_classes[index];
}
int qegiClassCount() { return kClassCount; }
int qegiClassRemovedAt(int position) {
  return position >= 0 && position < kClassCount ? kRemovalOrder[position] : -1;
}
const char16_t* qegiClassName(int index) {
  return index >= 0 && index < kClassCount ? kClasses[index].name : nullptr;
}

void QeGiModuleObject::startModule() {
  // A start over a running module (this object's or another's) would
  // register every class a second time; nothing of the running one is
  // touched.
  if (g_module) throw QeError(eQeExtendedError);
  g_module = this;
  g_classesFiled = QeIsRuntimeUp();
  if (!g_indexObtained) {
    qegiObtainSpatialIndex();
    g_indexObtained = true;
  }
  for (int i = 0; i < kClassCount; ++i) {
    if (i == kQeGiClassRasterImageLoader) {
      g_classes[i] = QeGiRasterImageLoader::desc();
      continue;
    }
    const bool loader = i == kQeGiClassRasterImageLoaderPE;
    const ClassEntry& entry = kClasses[i];
    // A class registered by another module is not taken over: a stop of
    // either would pull it from under the other. What this start did is
    // undone, for the loader drops a module whose start failed.
    const bool taken = FindRxClass(entry.name) ||
                       (loader && (QeGiRasterImageLoaderPE::desc() || QeGiRasterImageLoader::desc() ||
                                   FindRxClass(kClasses[kQeGiClassRasterImageLoader].name)));
    if (taken) {
      unregisterClasses();
      if (g_indexObtained) qegiReleaseSpatialIndex();
      g_indexObtained = false;
      g_module = nullptr;
      throw QeError(eQeExtendedError);
    }
    if (loader) {
      qegiRasterLoaderInitClasses();
      g_classes[i] = QeGiRasterImageLoaderPE::desc();
      continue;
    }
    QeRxClass* parent = entry.parent == kRoot ? QeRxObject::desc() : g_classes[entry.parent];
    g_classes[i] = RegisterRxClass(entry.name, parent, entry.create);
  }
  qegiInitPlotStyleLinetypes();
  if (!g_sharedDashes) g_sharedDashes = new std::vector<QeLinetypeDash>(1);
  if (!g_reactorAttached) g_reactorAttached = GetThreadsCounter().attachReactor(&reactor());
  textExtentsCacheCreate();
  allocatorSlot().load();
  startupArrays().keptSingle.load();
  qegiSetVariantCreator(true);
  // Raster conversions need it; this program carries none, which is no
  // error.
  if (QeIsRuntimeUp())
    if (QeRxDynamicLinker* linker = GetDynamicLinker())
      m_rasterModule = linker->loadApplicationModule(QeString(u"RasterProcessor"), true);
}

void QeGiModuleObject::stopModule() {
  // A stop over a stopped module finds none of its classes to remove.
  if (!g_module) throw QeError(eQeNotInitializedYet);
  // Only the object that runs the module undoes what it did.
  if (g_module != this) return;
  qegiSetVariantCreator(false);
  if (g_reactorAttached) GetThreadsCounter().detachReactor(&reactor());
  g_reactorAttached = false;
  // A metafile still held keeps its memory: the allocators stay for it.
  if (QeGiRecordMemory::liveBlocks() == 0) allocatorSlot().unload();
  startupArrays().keptSingle.unload();
  // Measures of texts drawn while the module ran.
  textExtentsCacheDestroy();
  delete g_sharedDashes;
  g_sharedDashes = nullptr;
  qegiFreePlotStyleLinetypes();
  const bool allThere = unregisterClasses();
  if (g_indexObtained) qegiReleaseSpatialIndex();
  g_indexObtained = false;
  g_module = nullptr;
  m_rasterModule = QeRxModulePtr();
  // Told only once the stop is whole: a stop that ended at the missing
  // class would leave the rest registered and the index held.
  if (!allThere) throw QeError(eQeNotInitializedYet);
}

void qegiSetSpatialIndexUse(QeGiModuleUseFn obtain, QeGiModuleUseFn release) {
  const bool installed = obtain && release;
  g_obtainIndex = installed ? obtain : &obtainIndexByName;
  g_releaseIndex = installed ? release : &releaseIndexByName;
}

long qegiObtainSpatialIndex() { return g_obtainIndex(); }
long qegiReleaseSpatialIndex() { return g_releaseIndex(); }

QeAllocatorArray* qegiAllocators() { return g_module ? allocatorSlot().array() : nullptr; }

QeAllocatorArray* qegiSystemAllocators() { return &startupArrays().system; }

QeAllocatorArray* qegiSingleAllocators(int which) {
  QeGiStartupArrays& arrays = startupArrays();
  if (which == 0) return arrays.keptSingle.array();
  return which == 1 || which == 2 ? &arrays.singles[which - 1] : nullptr;
}

const std::vector<QeLinetypeDash>* qegiSharedDashes() { return g_sharedDashes; }

QeRxModule* QeGiModuleEntry(const QeString& requestedName) {
  return QeRxStaticModule<QeGiModuleObject>::createModule(requestedName);
}

long qegiObtainModule() {
  return qeObtainCountedModule(g_module, QeString(kQeGiModuleName), &QeGiModuleEntry);
}

long qegiReleaseModule() { return qeReleaseCountedModule(g_module); }

void QeGiThreadCounterReactor::threadsIncreased(std::uint32_t count, const std::uint32_t* threadIds,
                                                std::uint32_t flags) {
  if (!threadIds) return;
  if (flags & kAllocatorThreads) AttachThreadsToAllocators(count, threadIds);
  if (flags & (kAllocatorThreads | kTextThreads)) textExtentsCacheThreadsStarted(count, threadIds);
}

void QeGiThreadCounterReactor::threadsDecreased(std::uint32_t count, const std::uint32_t* threadIds,
                                                std::uint32_t flags) {
  if (!threadIds) return;
  // The reverse order of a start: caches first, then the allocators.
  if (flags & (kAllocatorThreads | kTextThreads)) textExtentsCacheThreadsEnded(count, threadIds);
  if (flags & kAllocatorThreads) DetachThreadsFromAllocators(count, threadIds);
}
