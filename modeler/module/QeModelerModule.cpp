#include "modeler/module/QeModelerModule.h"

#include <atomic>

#include "database/QeDbModule.h"
#include "geometry/QeGeInterval.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"
#include "modeler/brep/QeBrepRenderSettings.h"
#include "modeler/module/QeModelerGeometryCreatorImpl.h"
#include "modeler/module/QeModelerGeometryImpl.h"

namespace {

constexpr const char16_t* kCreatorService = u"QeModelerGeometryCreator";

std::atomic<std::uint64_t> g_starts{0};
// What the database had installed before the module took over.
QeDbModelerThreadHandlers g_previousHandlers;

// A new object of the tools service; null when no module offers one.
QeSmartPtr<QeModelerTools> newTools() {
  QeRxDictionaryPtr services = GetServiceDictionary();
  if (services.isNull()) return QeSmartPtr<QeModelerTools>();
  QeRxObjectPtr entry = services->objectByKey(QeString(u"QeModelerTools"));
  if (entry.isNull()) return QeSmartPtr<QeModelerTools>();
  auto* cls = dynamic_cast<QeRxClass*>(entry.get());
  if (!cls) throw QeError(eQeNotThatKindOfClass);
  QeRxObjectPtr made = cls->newInstance();
  auto* tools = dynamic_cast<QeModelerTools*>(made.get());
  if (!made.isNull() && !tools) throw QeError(eQeNotThatKindOfClass);
  return QeSmartPtr<QeModelerTools>(tools);
}

void threadsAdded(std::uint32_t count, const std::uint32_t* ids) {
  if (auto tools = newTools()) tools->addThreads(static_cast<int>(count), ids);
}

void threadsRemoved(std::uint32_t count, const std::uint32_t* ids) {
  if (auto tools = newTools()) tools->removeThreads(static_cast<int>(count), ids);
}

void threadStarted() {
  if (auto tools = newTools())
    if (!tools->isThreadInitialized()) tools->initThread();
}

void threadStopped() {
  if (auto tools = newTools()) tools->uninitThread();
}

}  // namespace

void QeModelerModule::startModule() {
  QeModelerGeometryNRImpl::rxInit();
  QeModelerGeometryImpl::rxInit();
  QeModelerGeometryCreatorImpl::rxInit();
  QeModelerGeometryCreatorABImpl::rxInit();
  if (QeRxDictionaryPtr services = GetServiceDictionary(); !services.isNull())
    services->storeByKey(QeString(kCreatorService), QeModelerGeometryCreatorABImpl::desc());
  g_previousHandlers = qedbModelerThreadHandlers();
  QeDbModelerThreadHandlers handlers;
  handlers.threadsAdded = &threadsAdded;
  handlers.threadsRemoved = &threadsRemoved;
  handlers.threadNotice = &threadStarted;
  handlers.currentThreadNotice = &threadStopped;
  qedbSetModelerThreadHandlers(handlers);
  ++g_starts;
}

void QeModelerModule::stopModule() {
  qedbSetModelerThreadHandlers(g_previousHandlers);
  g_previousHandlers = QeDbModelerThreadHandlers();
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
