/*
 * Registers the layer state manager and its reactor class, and creates managers through the
 * registered class. The set-up and tear-down functions share a counter, so their calls must be
 * paired, and a manager can be made only between them.
 */
#include "database/tables/QeDbLayerStateManager.h"

#include "database/core/QeDbClassRows.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {
QeRxObjectPtr makeManager() {
  // The manager's constructor is protected, so a local derived struct is what gets instantiated.
  struct Concrete : QeDbLayerStateManager {};
  return QeRxObjectPtr(new QeRxObjectImpl<Concrete>(), kQeAdoptRef);
}
int g_registrations = 0;
}  // namespace

QEDB_DEFINE_MEMBERS(QeDbLayerStateManagerReactor, QeRxObject, u"QeDbLayerStateManagerReactor", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbLayerStateManager, QeRxObject, u"QeDbLayerStateManager", &makeManager)

QeDbLayerStateManagerImpl::~QeDbLayerStateManagerImpl() {
  // From the last reactor to the first.
  while (!reactors.isEmpty()) reactors.removeLast();
}

QeDbLayerStateManagerPtr qedbNewLayerStateManager(QeDbDatabase* db) {
  QeRxClass* cls = QeDbLayerStateManager::desc();
  if (!cls) throw QeError(eQeNotInitializedYet);
  QeDbLayerStateManagerPtr manager;
  manager = cls->newInstance();
  if (!manager) throw QeError(eQeNotInitializedYet);
  manager->setDatabase(db);
  return manager;
}

void qedbLayerStateManagerInitClasses() {
  // The first call registers the classes and later ones just count. After two calls it takes two
  // tear-down calls to unregister.
  if (g_registrations++ > 0) return;
  QeDbLayerStateManagerReactor::rxInit();
  QeDbLayerStateManager::rxInit();
}

void qedbLayerStateManagerUninitClasses() {
  // The zero test comes first, so that a surplus call cannot take the counter below zero.
  if (g_registrations == 0 || --g_registrations > 0) return;
  QeDbLayerStateManager::rxUninit();
  QeDbLayerStateManagerReactor::rxUninit();
}
