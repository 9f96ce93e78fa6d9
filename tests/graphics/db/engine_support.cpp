/*
 * Brings the engine up around the whole test run, on one shared services object, and stores solid
 * backgrounds in drawings.
 */
#include "engine_support.h"

#include <gtest/gtest.h>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/render/QeDbBackground.h"
#include "host/ExHostAppServices.h"

ExServices& engineServices() {
  // Built on the first call and destroyed at program exit, so it outlives TearDown.
  static ExServices services;
  return services;
}

namespace {

class EngineEnvironment : public ::testing::Environment {
public:
  void SetUp() override { InitEngine(&engineServices()); }
  void TearDown() override { UninitEngine(); }
};

// Registered during static initialisation, before the tests run; googletest owns the environment
// and deletes it.
[[maybe_unused]] ::testing::Environment* const g_engine =
    ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

}  // namespace

QeDbObjectId addSolidBackground(QeDbDatabase* db, std::uint32_t color) {
  QeSmartPtr<QeDbSolidBackground> solid = QeDbSolidBackground::createObject();
  solid->solidImpl()->color = QeEntityColor(color);
  // Write access is needed because putByName below changes the dictionary.
  QeDbObjectPtr root = db->namedObjectsDictionaryId().openObjectOrThrow(QeDb::kForWrite);
  return static_cast<QeDbDictionary*>(root.get())->putByName(QeString(u"BG"), solid.get());
}
