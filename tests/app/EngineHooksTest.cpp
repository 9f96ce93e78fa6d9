// The engine as the program starts it leaves no service of the database
// empty: every way a lower library reaches a higher one is installed.
#include <gtest/gtest.h>

#include <utility>

#include "app/LumetraApp.h"
#include "database/core/QeCmColor.h"
#include "database/core/QeDbDxfLoadResolver.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbObjectData.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/dimensions/QeDbDimensionTypes.h"
#include "database/dimensions/mleader/QeDbMLeader.h"
#include "database/dimensions/recompute/QeRecomputeDimBlockModule.h"
#include "database/entities/QeGiExplodeReceiverFactory.h"
#include "database/entities/hatch/QeHatchPatternManager.h"
#include "database/layouts/QeDbAbstractPlotData.h"
#include "database/layouts/QeDbAbstractView.h"
#include "database/layouts/QeDbAnnotativeObjectPE.h"
#include "database/layouts/QeDbPlotSettings.h"
#include "database/layouts/QeDbViewport.h"
#include "database/layouts/QeDbViewportViewData.h"
#include "graphics/db/QeGsDbAdapters.h"
#include "kernel/QeRxClass.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "database/text/fields/QeFieldEngine.h"
#include "graphics/db/QeGiExplodeReceiver.h"
#include "host/ExServices.h"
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

  // The dimension recompute module is in the map too; a new drawing loads
  // it, and dimensions find its protocol through their classes.
  bool recomputeModule = false;
  for (const QeRxStaticModuleEntry* p = GetStaticModuleMap(); p && p->name; ++p)
    recomputeModule = recomputeModule || QeString(p->name) == QeString(kQeRecomputeDimBlockModuleName);
  EXPECT_TRUE(recomputeModule);
  {
    ExServices services;
    QeSmartPtr<QeDbDatabase> db(new QeDbDatabase(&services), kQeAdoptRef);
    db->initializeNew(1);
    EXPECT_TRUE(QeDbOrdinateDimension::desc()->getProtocol(QeDbDimensionRecomputePE::desc()));
    EXPECT_TRUE(QeDbRotatedDimension::desc()->getProtocol(QeDbDimensionRecomputePE::desc()));
  }

  // The host hands out a pattern manager made from its registered class.
  EXPECT_TRUE(qeNewHatchPatternManager());
  // Explodes draw into the full receivers of the drawing side, and the
  // drawing context reads the host's own settings.
  EXPECT_TRUE(qeGiExplodeReceiverFactoryInstalled());
  EXPECT_TRUE(dynamic_cast<QeGiExplodeReceiver*>(
      qeGiExplodeReceiverFactory().newReceiver(QeGiExplodeKind::kPlain).get()));

  // The view and plot protocols on their classes, the graphics side's
  // attachments and its measure of view extents.
  EXPECT_TRUE(QeDbViewport::desc()->getProtocol(QeAbstractViewPE::desc()));
  // The multileader registers before the annotative protocol does.
  EXPECT_TRUE(QeDbAnnotativeObjectPE::desc() &&
              QeDbMLeader::desc()->getProtocol(QeDbAnnotativeObjectPE::desc()));
  EXPECT_TRUE(QeDbPlotSettings::desc()->getProtocol(QeDbAbstractPlotData::desc()));
  EXPECT_TRUE(qegsdbAdaptersStarted());
  EXPECT_TRUE(qedbViewExtentsMeasure());

  engine.StopEngine();
  EXPECT_FALSE(QeAbstractViewPE::desc());
  EXPECT_FALSE(qegsdbAdaptersStarted());
  EXPECT_FALSE(qedbViewExtentsMeasure());
  EXPECT_FALSE(qedbFileLoader());
  EXPECT_FALSE(qedbEntityResolverSink());
  EXPECT_FALSE(qeGiExplodeReceiverFactoryInstalled());
}

}  // namespace

namespace {

TEST(EngineStart, StartsAndStopsTwiceWithTheViewProtocols) {
  for (int round = 0; round < 2; ++round) {
    CAttOpenDwg engine;
    ASSERT_EQ(engine.StartEngine(), 1) << round;
    EXPECT_TRUE(QeDbViewport::desc()->getProtocol(QeDbAbstractPlotData::desc())) << round;
    EXPECT_TRUE(qegsdbAdaptersStarted()) << round;
    // The run-time's interface classes come back with their parents.
    QeRxClass* web = FindRxClass(u"QeGiWebLightTraits");
    ASSERT_TRUE(web && web->parentClass()) << round;
    EXPECT_EQ(web->parentClass()->className(), QeString(u"QeGiPointLightTraits")) << round;
    // Database objects are drawables.
    ASSERT_TRUE(QeDbObject::desc()->parentClass()) << round;
    EXPECT_EQ(QeDbObject::desc()->parentClass(), FindRxClass(u"AcGiDrawable")) << round;
    // The layout helpers' classes come with the database module.
    for (auto [name, parent] : {std::pair{u"QeGsLayoutHelper", u"QeGsDevice"},
                                std::pair{u"QeGsPaperLayoutHelper", u"QeGsLayoutHelper"},
                                std::pair{u"QeGsModelLayoutHelper", u"QeGsLayoutHelper"}}) {
      QeRxClass* helper = FindRxClass(name);
      ASSERT_TRUE(helper && helper->parentClass()) << round;
      EXPECT_EQ(helper->parentClass()->className(), QeString(parent)) << round;
    }
    engine.StopEngine();
    EXPECT_FALSE(FindRxClass(u"QeGsPaperLayoutHelper")) << round;
    EXPECT_FALSE(QeDbAbstractPlotData::desc()) << round;
  }
}

}  // namespace
