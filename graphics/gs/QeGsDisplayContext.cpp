/*
 * Takes a snapshot of a view for one display pass and keeps three pieces of process-wide state:
 * the thread-pool service, a table of shared empty metafiles and the transient-manager extension.
 * Loading and registering have counterparts that undo them; qegsReleaseModuleServices lets go of
 * both the pool and the metafiles. Only the metafile table has a lock, so loading and releasing
 * the other two must not overlap with their use.
 */
#include "graphics/gs/QeGsDisplayContext.h"

#include <map>
#include <mutex>

#include "graphics/gs/QeGsBaseVectorizer.h"
#include "kernel/QeError.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDynamicLinker.h"

// ---------------------------------------------------------------------------
// The display context.

QeGsDisplayContext::QeGsDisplayContext(QeGsBaseVectorizer& vectorizer) : m_vectorizer(vectorizer) {
  // The values are copied once, so a later change to the view does not reach this context. Without
  // a view all of them keep their zero defaults.
  if (const QeGsViewImpl* view = vectorizer.view()) {
    m_viewIndex = view->viewIndex();
    m_regenType = view->regenType();
    if (const QeGsBaseVectorizeDevice* device = view->device())
      m_deviceFlag = (device->deviceFlags() & 0x18) == 0x18 ? 1 : 0;
  }
  (void)m_value;
}

// ---------------------------------------------------------------------------
// Nested metafiles.

namespace {
QeRxObjectPtr newNestedMetafile() { return QeRxObjectImpl<QeGsNestedMetafile>::createObject(); }
}  // namespace

QE_RX_DEFINE_MEMBERS(QeGsNestedMetafile, QeRxObject, u"QeGsNestedMetafile", newNestedMetafile)

// ---------------------------------------------------------------------------
// The thread-pool service.

namespace {
QeRxThreadPoolServicePtr g_threadPool;
}  // namespace

void qegsLoadThreadPoolService() {
  // Without the run-time there is no module registry to find one in.
  if (!QeIsRuntimeUp() || !GetDynamicLinker()) return;
  QeRxModulePtr module = GetDynamicLinker()->loadApplicationModule(QeString(u"ThreadPool"), true);
  if (!module) return;
  auto* pool = dynamic_cast<QeRxThreadPoolService*>(module.get());
  // Thrown before the old service is released, so a module of the wrong kind leaves the previous
  // pool in place.
  if (!pool) throw QeError(eQeNotThatKindOfClass);
  g_threadPool.release();
  g_threadPool = pool;
}

QeRxThreadPoolService* qegsThreadPoolService() { return g_threadPool.get(); }

namespace {

struct SharedEmptyMetafiles {
  std::mutex lock;
  std::map<std::uint32_t, QeGiGeometryMetafilePtr> byAwareness;
};

// Never destroyed: at exit the record memory its metafiles come from may
// be gone already. The module's stop empties it.
SharedEmptyMetafiles& sharedEmpty() {
  static SharedEmptyMetafiles* const table = new SharedEmptyMetafiles;
  return *table;
}

}  // namespace

QeGiGeometryMetafilePtr qegsSharedEmptyMetafile(std::uint32_t awareness) {
  // Three bits may be set, so the table holds at most eight entries: 0x20004 passes, while 0x1
  // leaves a bit outside the mask and gets null without taking the lock.
  if (awareness & ~0x20006u) return QeGiGeometryMetafilePtr();
  SharedEmptyMetafiles& table = sharedEmpty();
  const std::lock_guard<std::mutex> hold(table.lock);
  // A first request inserts a null entry, filled on the next line; if creation throws, the entry
  // stays null and the next call tries again.
  QeGiGeometryMetafilePtr& kept = table.byAwareness[awareness];
  if (kept.isNull()) kept = QeGiGeometryMetafile::createObject();
  return kept;
}

void qegsReleaseModuleServices() {
  g_threadPool.release();
  SharedEmptyMetafiles& table = sharedEmpty();
  const std::lock_guard<std::mutex> hold(table.lock);
  table.byAwareness.clear();
}

// ---------------------------------------------------------------------------
// The transient-manager protocol.

QE_RX_DEFINE_MEMBERS(QeGiTransientManagerPE, QeRxObject, u"QeGiTransientManagerPE", QE_RX_NO_CONS)

namespace {

// A static object: counting references does nothing.
class TransientManagerPE : public QeGiTransientManagerPE {
public:
  QeRxObjectPtr transientManager(QeGsDevice* device) const override {
    auto* own = dynamic_cast<QeGsBaseVectorizeDevice*>(device);
    return own ? own->transientManager() : QeRxObjectPtr();
  }
  void setTransientManager(QeGsDevice* device, QeRxObject* manager) const override {
    if (auto* own = dynamic_cast<QeGsBaseVectorizeDevice*>(device)) own->setTransientManager(manager);
  }
};

QeStaticRxObject<TransientManagerPE> g_transientManagerPE;
// True only when registration here initialised the class, so that unregistering never removes a
// class somebody else registered.
bool g_ownsPEClass = false;

QeRxClass* peClass() {
  if (QeRxClass* own = QeGiTransientManagerPE::desc()) return own;
  return FindRxClass(u"QeGiTransientManagerPE");
}

}  // namespace

void qegsRegisterTransientManagerPE() {
  // Without a class dictionary there is no class to extend.
  QeRxClass* device = FindRxClass(u"QeGsBaseVectorizeDevice");
  if (!device) return;
  // The protocol's class belongs to the graphics interface; while nothing
  // else registers it, the module does.
  if (!peClass()) {
    QeGiTransientManagerPE::rxInit();
    // Set after rxInit, so a throw there leaves the class marked as not owned.
    g_ownsPEClass = true;
  }
  device->addProtocol(peClass(), &g_transientManagerPE);
}

void qegsUnregisterTransientManagerPE() {
  QeRxClass* device = FindRxClass(u"QeGsBaseVectorizeDevice");
  // The class is the key of the protocol, so the extension has to come off the device before the
  // class itself goes.
  if (device && peClass()) device->removeProtocol(peClass());
  if (g_ownsPEClass) {
    g_ownsPEClass = false;
    QeGiTransientManagerPE::rxUninit();
  }
}

const QeGiTransientManagerPE* qegsTransientManagerPE() {
  QeRxClass* device = FindRxClass(u"QeGsBaseVectorizeDevice");
  if (!device || !peClass()) return nullptr;
  // The bare pointer returned may outlive this counted one because the extension registered above
  // is a static object.
  QeRxObjectPtr extension = device->getProtocol(peClass());
  return dynamic_cast<const QeGiTransientManagerPE*>(extension.get());
}
