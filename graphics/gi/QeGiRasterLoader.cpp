/*
 * Finds who can load a picture file and hands the request over. An extension lookup on the loader
 * object comes first, then one through the class that an installed function names for the drawing
 * context, and the raster services module is the last resort. The installed function is
 * process-wide state, and both extension classes must be registered before a load can use them.
 */
#include "graphics/gi/QeGiRasterLoader.h"

#include <atomic>

#include "graphics/gi/QeGiContext.h"
#include "graphics/gi/QeRxRasterServices.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeError.h"
#include "kernel/QeRxDynamicLinker.h"

namespace {
QeRxObjectPtr makeLoader() { return QeRxObjectPtr(QeRxObjectImpl<QeGiRasterImageLoader>::createObject()); }

QeSmartPtr<QeGiRasterImageLoaderPE> extensionOf(const QeRxObject* object) {
  // Without a class descriptor there is nothing to search by, so the answer is empty.
  if (!QeGiRasterImageLoaderPE::desc()) return QeSmartPtr<QeGiRasterImageLoaderPE>();
  return QeSmartPtr<QeGiRasterImageLoaderPE>::cast(object);
}

const QeRxClass* noContextClass(const QeGiContext*) { return nullptr; }
// Starts at a real function, never null, so a lookup can call it untested. Being atomic, it can be
// replaced while other threads read it.
std::atomic<QeGiContextClassOf> g_contextClassOf{&noContextClass};

QeSmartPtr<QeGiRasterImageLoaderPE> extensionOf(const QeGiContext* context) {
  const QeRxClass* cls = qegiContextClassOf(context);
  if (!cls || !QeGiRasterImageLoaderPE::desc()) return QeSmartPtr<QeGiRasterImageLoaderPE>();
  QeRxObjectPtr found = cls->getProtocol(QeGiRasterImageLoaderPE::desc());
  // A null or an object of another type both turn into an empty pointer here, and the search goes
  // on.
  return QeSmartPtr<QeGiRasterImageLoaderPE>(dynamic_cast<QeGiRasterImageLoaderPE*>(found.get()));
}
}  // namespace

void qegiSetContextClassOf(QeGiContextClassOf classOf) {
  g_contextClassOf.store(classOf ? classOf : &noContextClass);
}

const QeRxClass* qegiContextClassOf(const QeGiContext* context) {
  return context ? g_contextClassOf.load()(context) : nullptr;
}

QE_RX_DEFINE_MEMBERS(QeGiRasterImageLoaderPE, QeRxObject, u"QeGiRasterImageLoaderPE", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeGiRasterImageLoader, QeRxObject, u"QeGiRasterImageLoader", makeLoader)

QeGiRasterImagePtr QeGiRasterImageLoader::loadRasterImage(const QeString& fileName, const QeGiContext* requester,
                                                          std::int32_t value) {
  QeSmartPtr<QeGiRasterImageLoaderPE> extension = extensionOf(static_cast<const QeRxObject*>(this));
  if (!extension) extension = extensionOf(requester);
  // Once an extension is found its answer is final: a null picture from it does not lead on to the
  // module.
  if (extension) return extension->loadRasterImage(fileName, requester ? requester->database() : nullptr, value);
  return qegiLoadThroughRasterServices(fileName);
}

QeGiRasterImagePtr qegiLoadThroughRasterServices(const QeString& fileName) {
  QeRxDynamicLinker* linker = GetDynamicLinker();
  if (!linker) return QeGiRasterImagePtr();
  QeRxModulePtr module = linker->loadApplicationModule(QeString(u"RxRasterServices"), true);
  // A module that cannot be had is an ordinary outcome, unlike one of the wrong class, which
  // throws below.
  if (!module) return QeGiRasterImagePtr();
  auto* services = dynamic_cast<QeRxRasterServices*>(module.get());
  if (!services) throw QeError(eQeNotThatKindOfClass);
  return services->loadImageFromFile(fileName);
}

QeGiRasterImagePtr qegiLoadRasterImage(const QeString& fileName, const QeGiContext* requester, std::int32_t value) {
  // The loader lives for this one call; the picture returned does not depend on it here.
  QeSmartPtr<QeGiRasterImageLoader> loader = QeRxObjectImpl<QeGiRasterImageLoader>::createObject();
  return loader->loadRasterImage(fileName, requester, value);
}

void qegiRasterLoaderInitClasses() {
  QeGiRasterImageLoaderPE::rxInit();
  QeGiRasterImageLoader::rxInit();
}

void qegiRasterLoaderUninitClasses() {
  // Reverse order of the registration.
  QeGiRasterImageLoader::rxUninit();
  QeGiRasterImageLoaderPE::rxUninit();
}
