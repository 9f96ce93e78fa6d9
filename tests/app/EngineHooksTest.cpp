// The engine as the program starts it leaves no service of the database
// empty: every way a lower library reaches a higher one is installed.
#include <gtest/gtest.h>

#include "app/LumetraApp.h"
#include "database/core/QeCmColor.h"
#include "database/core/QeDbDxfLoadResolver.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbObjectData.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/entities/hatch/QeHatchPatternManager.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "database/text/fields/QeFieldEngine.h"
#include "kernel/QeRxSystemServices.h"

namespace {

TEST(EngineStart, InstallsEveryServiceAndHooks) {
  CAttOpenDwg engine;
  ASSERT_EQ(engine.StartEngine(), 1);

  // The calls from the database into the file readers and the host.
  EXPECT_TRUE(qedbFileLoader());
  EXPECT_TRUE(qedbEntityResolverSink());
  EXPECT_TRUE(qedbDxfLoaderObjectHook());
  EXPECT_TRUE(qedbLinetypeResolverSink());
  EXPECT_TRUE(qedbSaveRoundTripHook());
  // Replaceable by their nature, each with its working default.
  EXPECT_TRUE(qedbStubFactoryHook());
  EXPECT_TRUE(qedbGsNodeDrawableGoneHook());
  EXPECT_TRUE(qedbRoundTripStore());

  // The field engine, and the evaluator module it loads by name from the
  // program's static module map when a field first needs an evaluator.
  bool fieldModule = false;
  for (const QeRxStaticModuleEntry* p = GetStaticModuleMap(); p && p->name; ++p)
    fieldModule = fieldModule || QeString(p->name) == QeString(u"ExFieldEvaluator");
  EXPECT_TRUE(fieldModule);
  QeFdFieldEngine* fields = qeFieldEngineWithEvaluators();
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->loaderCount(), 1);
  EXPECT_TRUE(fields->findEvaluator(QeString(u"AcDiesel")));

  // The host hands out a pattern manager made from its registered class.
  EXPECT_TRUE(qeNewHatchPatternManager());

  engine.StopEngine();
  EXPECT_FALSE(qedbFileLoader());
  EXPECT_FALSE(qedbEntityResolverSink());
}

}  // namespace
