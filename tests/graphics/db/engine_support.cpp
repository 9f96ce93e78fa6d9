#include "engine_support.h"

#include <gtest/gtest.h>

#include "host/ExHostAppServices.h"

ExServices& engineServices() {
  static ExServices services;
  return services;
}

namespace {

class EngineEnvironment : public ::testing::Environment {
public:
  void SetUp() override { InitEngine(&engineServices()); }
  void TearDown() override { UninitEngine(); }
};

[[maybe_unused]] ::testing::Environment* const g_engine =
    ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

}  // namespace
