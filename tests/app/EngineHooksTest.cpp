// The engine as the program starts it leaves no service of the database
// empty: every way a lower library reaches a higher one is installed.
#include <gtest/gtest.h>

#include "app/LumetraApp.h"
#include "database/core/QeCmColor.h"
#include "database/core/QeDbArrowheads.h"
#include "database/core/QeDbBlockGraphAudit.h"
#include "database/core/QeDbCoreServices.h"
#include "database/core/QeDbDefaultContent.h"
#include "database/core/QeDbDxfLoadResolver.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbObjectIterator.h"
#include "database/core/QeDbObjectData.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/entities/QeDbAttributeMText.h"
#include "database/entities/hatch/QeHatchPatternManager.h"
#include "database/layouts/QeDbLayoutsModule.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbDimStyleTable.h"
#include "database/tables/QeDbLayerTable.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "database/tables/QeDbViewportTable.h"
#include "database/text/fields/QeFieldEngine.h"
#include "kernel/QeRxSystemServices.h"

namespace {

TEST(EngineStart, InstallsEveryServiceAndHooks) {
  CAttOpenDwg engine;
  ASSERT_EQ(engine.StartEngine(), 1);

  const QeDbCoreServices& core = qedbCoreServices();
  EXPECT_TRUE(core.newLayerStateManager);
  EXPECT_TRUE(core.xrefDatabases);
  EXPECT_TRUE(core.textStyleKind);
  EXPECT_TRUE(core.appendEntity);
  EXPECT_TRUE(core.setCurrentLayout);
  EXPECT_TRUE(core.switchTilemode);
  EXPECT_TRUE(core.syncAnnotationScales);

  EXPECT_TRUE(qedbFileLoader());
  EXPECT_TRUE(qedbEntityResolverSink());
  EXPECT_TRUE(qedbDxfLoaderObjectHook());
  EXPECT_TRUE(qedbStubFactoryHook());
  EXPECT_TRUE(qedbGsNodeDrawableGoneHook());
  EXPECT_TRUE(qedbSaveRoundTripHook());
  EXPECT_TRUE(qedbRoundTripStore());
  EXPECT_TRUE(qedbXrecordDataHook());
  EXPECT_TRUE(qedbViewportActiveUcsHook());
  EXPECT_TRUE(qedbEntityLinkFunction());
  EXPECT_TRUE(qedbLinetypeResolverSink());
  EXPECT_TRUE(qedbDimStyleRecordFactory());
  EXPECT_TRUE(qedbArrowheadBuilder());

  const QeDbBlockGraphHooks& graph = qedbBlockGraphHooks();
  EXPECT_TRUE(graph.blockIds && graph.layoutBlockIds && graph.isBlock && graph.references && graph.blockName &&
              graph.auditHeader && graph.entityIds);

  const QeDbDefaultContentHooks& content = qedbDefaultContentHooks();
  EXPECT_TRUE(content.mlineStyles);

  const QeDbLayoutHeaderHooks& layout = qedbLayoutHeaderHooks();
  EXPECT_TRUE(layout.getPoint && layout.setPoint && layout.getInt && layout.setInt);

  const QeDbRecordsHeaderHooks& records = qedbRecordsHeaderHooks();
  EXPECT_TRUE(records.clayer && records.setClayer && records.celtype && records.textstyle && records.textsize);

  const QeDbBlockEntityHooks& blocks = qedbBlockEntityHooks();
  EXPECT_TRUE(blocks.entityClass && blocks.blockBeginClass && blocks.blockEndClass &&
              blocks.attributeDefinitionClass && blocks.attributeClass && blocks.sequenceEndClass &&
              blocks.vertexClass && blocks.faceRecordClass && blocks.viewportClass && blocks.blockReferenceClass);
  EXPECT_TRUE(blocks.blockBeginName);
  EXPECT_TRUE(blocks.entityExtents);
  EXPECT_TRUE(blocks.entityChain);

  const QeDbAttributeMTextHooks& mtext = qedbAttributeMTextHooks();
  EXPECT_TRUE(mtext.create && mtext.contents && mtext.setContents && mtext.attachment && mtext.location &&
              mtext.setTextHeight && mtext.readEmbedded);
  EXPECT_TRUE(mtext.saveMultiLine && mtext.restoreLineFields);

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
  EXPECT_FALSE(qedbCoreServices().appendEntity);
  EXPECT_FALSE(qedbFileLoader());
}

}  // namespace
