/*
 * Starting the module obtains the gi module, registers the class table from front to back, then
 * loads the thread pool service and registers the transient manager extension. Stopping undoes
 * this in reverse, and a start that fails rolls back what it had done before rethrowing. The
 * table, the slots beside it and the flags are shared by all these steps, and the query functions
 * at the end read the same state. Starts and stops must be paired, since registering an entry
 * twice or removing an absent one throws.
 */
#include "graphics/gs/QeGsModule.h"

#include <atomic>
#include <string>
#include <string_view>

#include "graphics/gi/QeGiExtAccum.h"
#include "graphics/gi/QeGiModule.h"
#include "graphics/gs/QeGsBaseVectorizer.h"
#include "graphics/gs/QeGsCullingVolume.h"
#include "graphics/gs/QeGsDisplayContext.h"
#include "graphics/gs/QeGsExtAccum.h"
#include "graphics/gs/QeGsMaterialCache.h"
#include "graphics/gs/QeGsBackground.h"
#include "graphics/gs/QeGsProperties.h"
#include "graphics/gs/QeGsTraits.h"
#include "kernel/QeRxModuleCount.h"
#include "kernel/QeError.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDynamicLinker.h"

namespace {

// Where the culling volumes take their turn: they keep descriptors of
// their own.
constexpr const char16_t* kCulling = nullptr;

// The order is part of the contract: parentOf() looks for parents only among earlier entries, so a
// base must stand before the classes derived from it. Removal runs backwards, which takes derived
// classes away before their bases.
constexpr const char16_t* kClasses[] = {
    // The node cache and views.
    u"QeGsNode", u"QeGsContainerNode", u"QeGsEntityNode", u"QeGsBlockReferenceNode", u"QeGsMInsertBlockNode",
    u"QeGsBlockNode", u"QeGsLayerNode", u"QeGsLightNode", u"QeGsMaterialNode", u"QeGsMaterialCache",
    u"QeGsProperties", u"QeGsBackgroundProperties", u"QeGsVisualStyleProperties", u"QeGsViewportProperties",
    u"QeGsBaseModule", u"QeGsBaseVectorizeDevice", u"QeGsViewImpl", u"QeGsExtAccum",
    // Traits.
    u"QeGiPointLightTraitsImpl", u"QeGiSpotLightTraitsImpl", u"QeGiDistantLightTraitsImpl",
    u"QeGiPointLightTraits2Impl", u"QeGiSpotLightTraits2Impl", u"QeGiDistantLightTraits2Impl",
    u"QeGiWebLightTraitsImpl", u"QeGiSolidBackgroundTraitsImpl", u"QeGiGradientBackgroundTraitsImpl",
    u"QeGiImageBackgroundTraitsImpl", u"QeGiGroundPlaneBackgroundTraitsImpl", u"QeGiSkyBackgroundTraitsImpl",
    u"QeGiViewportTraitsImpl", u"QeGiVisualStyleTraitsImpl",
    // Backgrounds, then the culling volumes.
    u"QeGsBackground", u"QeGsSolidBackgroundImpl", u"QeGsGradientBackgroundImpl", u"QeGsImageBackgroundImpl",
    u"QeGsGroundPlaneBackgroundImpl", u"QeGsSkyBackgroundImpl", kCulling,
    // Render traits and properties, the nested metafile.
    u"QeGiRenderEnvironmentTraitsImpl", u"QeGiRenderSettingsTraitsImpl", u"QeGiMentalRayRenderSettingsTraitsImpl",
    u"QeGsRenderEnvironmentProperties", u"QeGsRenderSettingsProperties", u"QeGsNestedMetafile"};
constexpr int kCount = sizeof(kClasses) / sizeof(kClasses[0]);

// The nested metafile keeps a descriptor of its own too.
bool isNestedMetafile(int i) { return kClasses[i] && std::u16string_view(kClasses[i]) == u"QeGsNestedMetafile"; }

// Runs parallel to kClasses. The slots of the culling entry and the nested metafile stay null,
// because those keep their descriptors elsewhere.
QeRxClass* g_classes[kCount] = {};
// Does for the culling entry what a filled slot does for the others: tells whether it is
// registered.
bool g_culling = false;
QeRxModule* g_module = nullptr;
// Set only once the gi module has been obtained, so that a start failing earlier does not release
// it.
bool g_holdsGi = false;
std::atomic<long> g_starts{0};

// Properties and backgrounds are registered under their interfaces, which
// come first in the table; traits holders under their gi interfaces, which
// the run-time registers.
QeRxClass* parentOf(int i) {
  // The entry must have a name, as a string view can't be built from null; registerAt() handles
  // the culling entry before it gets here.
  const std::u16string_view name(kClasses[i]);
  // QeGiSkyBackgroundTraitsImpl loses its last four characters and is looked up as
  // QeGiSkyBackgroundTraits. If that interface is not registered, the name matches none of the
  // later rules and the class goes under QeRxObject.
  if (name.starts_with(u"QeGi") && name.ends_with(u"Impl")) {
    const std::u16string face(name.substr(0, name.size() - 4));
    if (face.ends_with(u"Traits") || face.ends_with(u"Traits2"))
      if (QeRxClass* cls = FindRxClass(face.c_str())) return cls;
  }
  // The node classes stand in their own tree under the run-time's cache
  // class; the extents node stands under the conveyor's.
  static constexpr struct {
    const char16_t* name;
    const char16_t* parent;
  } kTree[] = {{u"QeGsNode", u"QeGsCache"},
               {u"QeGsContainerNode", u"QeGsNode"},
               {u"QeGsEntityNode", u"QeGsNode"},
               {u"QeGsBlockReferenceNode", u"QeGsEntityNode"},
               {u"QeGsMInsertBlockNode", u"QeGsBlockReferenceNode"},
               {u"QeGsBlockNode", u"QeGsNode"},
               {u"QeGsLayerNode", u"QeGsNode"},
               {u"QeGsLightNode", u"QeGsEntityNode"},
               {u"QeGsMaterialNode", u"QeGsNode"}};
  if (name == u"QeGsExtAccum") return QeGiExtAccum::desc() ? QeGiExtAccum::desc() : QeRxObject::desc();
  for (const auto& [child, above] : kTree) {
    if (name != child) continue;
    // QeGsMInsertBlockNode, at index 4, finds its parent at index 3. QeGsNode's parent is not in
    // this table, so it comes from the run-time lookup below.
    for (int k = 0; k < i; ++k)
      if (kClasses[k] && std::u16string_view(kClasses[k]) == above && g_classes[k]) return g_classes[k];
    if (QeRxClass* cls = FindRxClass(above)) return cls;
    return QeRxObject::desc();
  }
  const char16_t* parent = nullptr;
  // QeGsSkyBackgroundImpl goes under QeGsBackground, while QeGsBackgroundProperties ends in
  // Properties and goes under QeGsProperties.
  if (name != u"QeGsProperties" && name.starts_with(u"QeGs") && name.ends_with(u"Properties"))
    parent = u"QeGsProperties";
  else if (name != u"QeGsBackground" && name.starts_with(u"QeGs") && name.ends_with(u"BackgroundImpl"))
    parent = u"QeGsBackground";
  if (!parent) return QeRxObject::desc();
  for (int k = 0; k < i; ++k)
    if (kClasses[k] && std::u16string_view(kClasses[k]) == parent && g_classes[k]) return g_classes[k];
  return QeRxObject::desc();
}

void unregisterAt(int i) {
  if (!kClasses[i]) {
    if (!g_culling) throw QeError(eQeNotInitializedYet);
    g_culling = false;
    qegsUninitCullingVolumeClasses();
    return;
  }
  if (isNestedMetafile(i)) {
    QeGsNestedMetafile::rxUninit();
    return;
  }
  if (!g_classes[i]) throw QeError(eQeNotInitializedYet);
  QeRxClass* cls = g_classes[i];
  // The slot is emptied before the class goes, so qegsModuleClass() can't hand out a descriptor
  // that is being removed.
  g_classes[i] = nullptr;
  UnregisterRxClass(cls);
}

void registerAt(int i) {
  if (!kClasses[i]) {
    if (g_culling) throw QeError(eQeExtendedError);
    qegsInitCullingVolumeClasses();
    // Set after the call, so that a failed initialization is not taken for a registered one.
    g_culling = true;
    return;
  }
  if (isNestedMetafile(i)) {
    QeGsNestedMetafile::rxInit();
    return;
  }
  // Checks the run-time's registry as well as the slot, and throws before anything changes, so a
  // refused entry needs no undoing.
  if (g_classes[i] || FindRxClass(kClasses[i])) throw QeError(eQeExtendedError);
  // The lookups are tried in turn until one knows the name. A class that none of them knows is
  // registered with a null creator.
  auto creator = qegsTraitsCreator(kClasses[i]);
  if (!creator) creator = qegsPropertiesCreator(kClasses[i]);
  if (!creator) creator = qegsBackgroundCreator(kClasses[i]);
  if (!creator && std::u16string_view(kClasses[i]) == u"QeGsMaterialCache") creator = &qegsNewMaterialCache;
  if (!creator && std::u16string_view(kClasses[i]) == u"QeGsExtAccum") creator = &qegsNewExtAccum;
  if (!creator && std::u16string_view(kClasses[i]) == u"QeGsViewImpl") creator = &qegsNewViewVectorizer;
  g_classes[i] = RegisterRxClass(kClasses[i], parentOf(i), creator);
}

}  // namespace

void QeGsModuleObject::startModule() {
  g_module = this;
  ++g_starts;
  // Counts the entries registered in full. If entry 5 throws, done is still 5 and the rollback
  // removes 4 down to 0.
  int done = 0;
  try {
    qegiObtainModule();
    g_holdsGi = true;
    for (; done < kCount; ++done) registerAt(done);
    qegsLoadThreadPoolService();
    qegsRegisterTransientManagerPE();
  } catch (...) {
    // What this start registered goes again, newest first.
    qegsUnregisterTransientManagerPE();
    // Also reached when the failure came before the services were loaded.
    qegsReleaseModuleServices();
    while (done > 0) {
      try {
        // A QeError from one removal is dropped so that the remaining entries still go and the
        // caller gets the first failure.
        unregisterAt(--done);
      } catch (const QeError&) {
      }
    }
    if (g_holdsGi) qegiReleaseModule();
    g_holdsGi = false;
    g_module = nullptr;
    throw;
  }
}

void QeGsModuleObject::stopModule() {
  qegsUnregisterTransientManagerPE();
  qegsReleaseModuleServices();
  // Removal follows registration backwards: the last registered first.
  for (int i = kCount - 1; i >= 0; --i) unregisterAt(i);
  // Released last because it was obtained first, before any class was registered.
  if (g_holdsGi) qegiReleaseModule();
  g_holdsGi = false;
  g_module = nullptr;
}

QeRxModule* QeGsModuleEntry(const QeString& requestedName) {
  return QeRxStaticModule<QeGsModuleObject>::createModule(requestedName);
}

QeRxModule* qegsCurrentModule() { return g_module; }

long qegsObtainModule() {
  return qeObtainCountedModule(g_module, QeString(kQeGsModuleName), &QeGsModuleEntry);
}

long qegsReleaseModule() { return qeReleaseCountedModule(g_module); }

int qegsModuleClassCount() { return kCount; }

// Null for an unknown name, for a class not registered at the moment, and for QeGsNestedMetafile,
// whose slot is never filled.
QeRxClass* qegsModuleClass(const char16_t* name) {
  for (int i = 0; i < kCount; ++i)
    if (kClasses[i] && std::u16string_view(kClasses[i]) == name) return g_classes[i];
  return nullptr;
}
const char16_t* qegsModuleClassName(int index) {
  if (index < 0 || index >= kCount) return nullptr;
  // The culling entry has no name in the table, so it gets one here; qegsModuleClass() does not
  // find it by that name.
  return kClasses[index] ? kClasses[index] : u"QeGsCullingVolume";
}
// Counts failed starts too and does not go down when the module stops.
long qegsModuleStarts() { return g_starts.load(); }
