/*
 * Registers the modeler's runtime classes when the module starts and takes them out again when it
 * stops. The creator class is also put in the service dictionary under a string key, so a lookup
 * by that name can find it. Render settings go straight to and from program-wide storage, so the
 * module object holds no state of its own.
 */
#include "modeler/module/QeModelerModule.h"

#include <atomic>

#include "geometry/QeGeInterval.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"
#include "modeler/brep/QeBrepRenderSettings.h"
#include "modeler/module/QeModelerGeometryCreatorImpl.h"
#include "modeler/module/QeModelerGeometryImpl.h"

namespace {

constexpr const char16_t* kCreatorService = u"QeModelerGeometryCreator";

// Counts starts only: stopModule leaves it alone, so two starts with a stop between them read 2.
std::atomic<std::uint64_t> g_starts{0};

}  // namespace

void QeModelerModule::startModule() {
  QeModelerGeometryNRImpl::rxInit();
  QeModelerGeometryImpl::rxInit();
  QeModelerGeometryCreatorImpl::rxInit();
  QeModelerGeometryCreatorABImpl::rxInit();
  // Follows the rxInit calls because desc() belongs to a class registered there. Without a
  // dictionary the publishing is skipped silently.
  if (QeRxDictionaryPtr services = GetServiceDictionary(); !services.isNull())
    services->storeByKey(QeString(kCreatorService), QeModelerGeometryCreatorABImpl::desc());
  ++g_starts;
}

void QeModelerModule::stopModule() {
  QeModelerGeometryCreatorABImpl::rxUninit();
  QeModelerGeometryCreatorImpl::rxUninit();
  QeModelerGeometryNRImpl::rxUninit();
  QeModelerGeometryImpl::rxUninit();
  if (QeRxDictionaryPtr services = GetServiceDictionary(); !services.isNull())
    services->removeByKey(QeString(kCreatorService));
}

int QeModelerModule::setRenderSettings(const QeBrepRenderSettings* settings) {
  qeBrepSetRenderSettings(settings);
  return 0;
}

void QeModelerModule::getRenderSettings(QeBrepRenderSettings* settings) const {
  if (settings) qeBrepGetRenderSettings(*settings);
}

QeGeInterval* QeModelerModule::newInterval() const { return new QeGeInterval(1e-12); }

QeRxModule* QeModelerModuleEntry(const QeString& requestedName) {
  return QeRxStaticModule<QeModelerModule>::createModule(requestedName);
}

std::uint64_t qemodModuleStartCount() { return g_starts.load(); }
