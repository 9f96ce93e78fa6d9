#include "graphics/gi/QeGiRasterLoader.h"

#include "graphics/gi/QeRxRasterServices.h"
#include "kernel/QeError.h"
#include "kernel/QeRxDynamicLinker.h"

namespace {
QeRxObjectPtr makeLoader() { return QeRxObjectPtr(QeRxObjectImpl<QeGiRasterImageLoader>::createObject()); }

QeGiRasterImageLoaderPE* extensionOf(const QeRxObject* object) {
  if (!object || !QeGiRasterImageLoaderPE::desc()) return nullptr;
  return dynamic_cast<QeGiRasterImageLoaderPE*>(object->queryProtocol(QeGiRasterImageLoaderPE::desc()));
}
}  // namespace

QE_RX_DEFINE_MEMBERS(QeGiRasterImageLoaderPE, QeRxObject, u"QeGiRasterImageLoaderPE", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeGiRasterImageLoader, QeRxObject, u"QeGiRasterImageLoader", makeLoader)

QeGiRasterImagePtr QeGiRasterImageLoader::loadRasterImage(const QeString& fileName, const QeRxObject* requester,
                                                          std::int32_t value) {
  QeGiRasterImageLoaderPE* extension = extensionOf(this);
  if (!extension) extension = extensionOf(requester);
  if (extension) {
    QeRxObjectPtr held(extension, kQeAdoptRef);
    return extension->loadRasterImage(fileName, value);
  }
  QeRxDynamicLinker* linker = GetDynamicLinker();
  if (!linker) return QeGiRasterImagePtr();
  QeRxModulePtr module = linker->loadApplicationModule(QeString(u"RxRasterServices"), true);
  if (!module) return QeGiRasterImagePtr();
  auto* services = dynamic_cast<QeRxRasterServices*>(module.get());
  if (!services) throw QeError(eQeNotThatKindOfClass);
  return services->loadImageFromFile(fileName);
}

QeGiRasterImagePtr qegiLoadRasterImage(const QeString& fileName, const QeRxObject* requester) {
  QeSmartPtr<QeGiRasterImageLoader> loader = QeRxObjectImpl<QeGiRasterImageLoader>::createObject();
  return loader->loadRasterImage(fileName, requester, 0);
}

void qegiRasterLoaderInitClasses() {
  QeGiRasterImageLoaderPE::rxInit();
  QeGiRasterImageLoader::rxInit();
}

void qegiRasterLoaderUninitClasses() {
  QeGiRasterImageLoader::rxUninit();
  QeGiRasterImageLoaderPE::rxUninit();
}
