#pragma once
// The graphics module ("Vessk_Gi.dll"): registers the run-time classes of
// the graphics interfaces from one table (the conveyor nodes present, and
// stand-ins without a creation function for those still to come), attaches
// the thread-count reactor and owns the text extents cache. The database
// module obtains it when it starts and releases it when it stops.

#include <cstdint>
#include <vector>

#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeRxModule.h"
#include "kernel/QeString.h"
#include "kernel/QeThreads.h"

inline constexpr const char16_t* kQeGiModuleName = u"Vessk_Gi.dll";

// Places in the module's class table of the classes that have code here.
enum QeGiClassIndex : int {
  kQeGiClassHlrResults = 0,
  kQeGiClassConveyorNode = 1,
  kQeGiClassLinetypeApplier = 2,
  kQeGiClassConveyorEmbranchment = 3,
  kQeGiClassExtAccum = 4,
  kQeGiClassHLRemover = 5,
  kQeGiClassLinetyper = 6,
  kQeGiClassModelToViewProc = 7,
  kQeGiClassModelSection = 8,
  kQeGiClassSectionGeometryMap = 9,
  kQeGiClassOrthoClipper = 10,
  kQeGiClassOrthoPrismIntersector = 11,
  kQeGiClassPerspectivePreprocessor = 12,
  kQeGiClassRectIntersDetector = 13,
  kQeGiClassSelector = 14,
  kQeGiClassSpatialFilter = 15,
  kQeGiClassXform = 16,
  kQeGiClassMetafiler = 17,
  kQeGiClassGeometryMetafile = 18,
  kQeGiClassPolyline = 19,
  kQeGiClassSelectProc = 20,
  kQeGiClassPlotGenerator = 21,
  kQeGiClassProceduralGeneratorPE = 22,
  kQeGiClassProceduralGenerator = 23,
  kQeGiClassMaterialTextureData = 24,
  kQeGiClassDefaultMaterialTextureData = 25,
  kQeGiClassMaterialTextureLoadPE = 26,
  kQeGiClassMaterialTextureLoaderExt = 27,
  kQeGiClassMaterialTextureManager = 28,
  kQeGiClassMaterialTextureEntry = 29,
  kQeGiClassMaterialItem = 30,
  kQeGiClassMaterialRenderItem = 31,
  kQeGiClassMapperItemEntry = 32,
  kQeGiClassMapperItem = 33,
  kQeGiClassMapperRenderItem = 34,
  kQeGiClassNoiseGenerator = 35,
  kQeGiClassRasterImageLoaderPE = 36,
  kQeGiClassRasterImageLoader = 37,
  kQeGiClassXYProjector = 38,
  kQeGiClassPlaneProjector = 39,
  kQeGiClassXformOptimizer = 40,
  kQeGiClassTranslationXform = 41,
  kQeGiClassDgLinetypeTraits = 43,
  kQeGiClassDgLinetyper = 44,
  kQeGiClassLinetypeRedir = 45,
  kQeGiClassContextualColors = 46,
  kQeGiClassContextualColorsImpl = 47,
  kQeGiClassContextualColorsRedir = 48,
};

// The descriptor registered at the table's place; null while the module
// is not running.
QeRxClass* qegiClassAt(int index);
// The class to make an instance of: by name where the module filed its
// classes in the run-time dictionary (one removed since is missing), else
// from the table (a module started before the engine files none, and the
// engine started later does not learn them). Null when there is none.
QeRxClass* qegiLiveClass(int index);

// An object of a table class, made through its class: eQeNotInitializedYet
// while the class is not registered, NotThatKindOfClass when it makes another
// kind.
template <class Face>
QeSmartPtr<Face> qegiCreateThroughClass(const QeRxClass* cls) {
  if (!cls) throw QeError(eQeNotInitializedYet);
  QeRxObjectPtr object = cls->newInstance();
  QeSmartPtr<Face> result;
  result = object.get();  // casting assignment
  return result;
}

template <class Face>
QeSmartPtr<Face> qegiCreateThroughClass(int index) {
  return qegiCreateThroughClass<Face>(qegiClassAt(index));
}

// The table's class names in registration order.
int qegiClassCount();
const char16_t* qegiClassName(int index);
// The table place of the class a stop removes at that position; -1 past
// the end.
int qegiClassRemovedAt(int position);

class QeGiModuleObject : public QeRxModule {
public:
  void startModule() override;
  void stopModule() override;
  // The "RasterProcessor" module held while the module runs (null when the
  // program has none).
  QeRxModule* rasterModule() const { return m_rasterModule.get(); }

private:
  QeRxModulePtr m_rasterModule;
};

// While the module runs: its two multi-thread allocators (the second of the
// size-class kind), told of every thread that starts or stops drawing, and
// the shared array of one default dash. Null while it is stopped.
class QeAllocatorArray;
struct QeLinetypeDash;
QeAllocatorArray* qegiAllocators();
// Two size-class allocators built with the first use and kept to the exit:
// the first serves the graphics system's nodes, the second its metafiles.
QeAllocatorArray* qegiSystemAllocators();
// The three arrays of one size-class allocator (0, 1, 2; null beyond). The
// first goes with each stop of the module and comes back with its next
// start (null between); the others are kept to the exit.
QeAllocatorArray* qegiSingleAllocators(int which);
const std::vector<QeLinetypeDash>* qegiSharedDashes();

// The entry function of the static module map.
QeRxModule* QeGiModuleEntry(const QeString& requestedName);

// Obtains the module (loading and starting it on first use) and answers
// its new reference count; releasing drops one reference and unloads the
// module with the last. Releasing a module never obtained raises eQeNotInitializedYet.
long qegiObtainModule();
// The running module object, or null.
QeRxModule* qegiCurrentModule();
long qegiReleaseModule();

// Passes thread starts and stops on to the multi-thread allocators and the
// text extents cache. The program never raises the thread count, so it is
// not called in practice.
class QeGiThreadCounterReactor : public QeThreadsCounterReactor {
public:
  static constexpr std::uint32_t kAllocatorThreads = 0x2;
  static constexpr std::uint32_t kTextThreads = 0x4;
  virtual void threadsIncreased(std::uint32_t count, const std::uint32_t* threadIds, std::uint32_t flags);
  virtual void threadsDecreased(std::uint32_t count, const std::uint32_t* threadIds, std::uint32_t flags);
  void threadNotification(std::uint32_t, std::uint32_t) override {}
};

// Run-time class members of a graphics interface whose descriptor is the
// module table's entry at `Index`.
#define QE_GI_DEFINE_MEMBERS(ClassName, ParentClass, Index)                                \
  QeRxClass* ClassName::desc() { return qegiClassAt(Index); }                              \
  QeRxClass* ClassName::classDescriptor() const { return qegiClassAt(Index); }             \
  QeRxObject* ClassName::queryProtocol(const QeRxClass* pClass) const {                    \
    if (QeRxObject* pAnswer = QeRxQueryOwnProtocol(this, qegiClassAt(Index), pClass))      \
      return pAnswer;                                                                      \
    return ParentClass::queryProtocol(pClass);                                             \
  }                                                                                        \
  void ClassName::rxInit() {}                                                              \
  void ClassName::rxUninit() {}
