// What the graphics layer reads of a new drawing through the database, layer
// and layout protocol extensions.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../core_test_support.h"
#include "../layouts_support.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabasePE.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/core/QeDbHeaderVars.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/entities/QeGiWorldDrawImpl.h"
#include "database/text/QeDbTextIteratorObject.h"
#include "graphics/gi/QeGiTextStyle.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbLayoutManager.h"
#include "database/layouts/QeDbLayoutsModule.h"
#include "database/tables/QeDbLayerTable.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "database/tables/QeDbLinetypeTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "kernel/QeRxClass.h"

namespace {

std::string text(const QeString& s) { return s.toUtf8(); }

class NewDatabaseGraphics : public ::testing::Test {
protected:
  void SetUp() override {
    coreTestRegisterClasses();
    qedbTablesInitClasses();
    qedbRecordsInitClasses();
    qedbBlocksInitClasses();
    qedbLayoutsInitClasses();
    // The base classes are the database-root module's, not started here.
    QeDbBaseDatabasePE::rxInit();
    QeDbBaseLayerPE::rxInit();
    QeDbBaseLayoutPE::rxInit();
    qedbGraphicsPEInitClasses();
    db = QeDbDatabasePtr(new QeDbDatabase(&host), kQeAdoptRef);
    db->initializeNew(1);
    dbPE = QeSmartPtr<QeDbBaseDatabasePE>::cast(QeDbDatabase::desc()->getProtocol(QeDbBaseDatabasePE::desc()).get());
    layerPE = QeSmartPtr<QeDbBaseLayerPE>::cast(
        QeDbLayerTableRecord::desc()->getProtocol(QeDbBaseLayerPE::desc()).get());
    layoutPE = QeSmartPtr<QeDbBaseLayoutPE>::cast(QeDbLayout::desc()->getProtocol(QeDbBaseLayoutPE::desc()).get());
  }
  void TearDown() override {
    dbPE.release();
    layerPE.release();
    layoutPE.release();
    db.release();
    qedbGraphicsPEUninitClasses();
    QeDbBaseLayoutPE::rxUninit();
    QeDbBaseLayerPE::rxUninit();
    QeDbBaseDatabasePE::rxUninit();
    qedbTablesInstallCreationFunctions();
  }

  // A linetype of two dashes (10 and -5) on a new layer.
  QeDbObjectId addDashedLayer(QeDbObjectId* linetypeOut) {
    const QeDbObjectId linetypeId = qedbAddLinetype(db.get(), QeString(u"DASHED"), QeString());
    {
      QeDbObjectPtr object = linetypeId.openObjectOrThrow(QeDb::kForWrite);
      auto* linetype = dynamic_cast<QeDbLinetypeRecord*>(object.get());
      linetype->pattern().setNumDashes(2);
      linetype->pattern().setDashLengthAt(0, 10.0);
      linetype->pattern().setDashLengthAt(1, -5.0);
      linetype->setPatternLength(15.0);
    }
    QeSmartPtr<QeDbSymbolTable> layers;
    layers = db->layerTableId().openObjectOrThrow(QeDb::kForWrite);
    QeSmartPtr<QeDbLayerTableRecord> layer = QeDbLayerTableRecord::createObject();
    layer->setName(QeString(u"Hidden"));
    dynamic_cast<QeDbLayerRecord*>(layer.get())->setLinetypeId(linetypeId);
    if (linetypeOut) *linetypeOut = linetypeId;
    return layers->add(layer.get());
  }

  QeStaticRxObject<LayoutsHost> host;
  QeDbDatabasePtr db;
  QeSmartPtr<QeDbBaseDatabasePE> dbPE;
  QeSmartPtr<QeDbBaseLayerPE> layerPE;
  QeSmartPtr<QeDbBaseLayoutPE> layoutPE;
};

TEST_F(NewDatabaseGraphics, DatabaseQueries) {
  ASSERT_TRUE(dbPE);
  EXPECT_EQ(dbPE->insUnits(db.get()), 4);
  EXPECT_EQ(dbPE->measurement(db.get()), 1);
  EXPECT_EQ(dbPE->codePage(db.get()), 30);
  EXPECT_EQ(text(dbPE->versionGuid(db.get())), "{FAEB1C32-E019-11D5-929B-00C0DF256EC4}");
  EXPECT_EQ(dbPE->findLayoutNamed(db.get(), QeString(u"Model")), qedblayout::findLayoutNamed(db.get(), QeString(u"Model")));
  QeDbLayoutPtr model = QeDbLayout::cast(dbPE->modelLayout(db.get()).get());
  ASSERT_TRUE(model);
  EXPECT_EQ(text(model->layoutName()), "Model");
  EXPECT_FALSE(dbPE->openLayoutNamed(db.get(), QeString(u"NoSuchLayout")));

  int layouts = 0;
  for (QeRxIteratorPtr it = dbPE->newLayoutIterator(db.get()); !it->atEnd(); it->advance()) {
    EXPECT_TRUE(QeDbLayout::cast(it->current().get()));
    ++layouts;
  }
  EXPECT_EQ(layouts, 3);

  std::vector<std::string> layers;
  for (QeRxIteratorPtr it = dbPE->newLayerIterator(db.get()); !it->atEnd(); it->advance())
    layers.push_back(text(layerPE->name(it->current().get())));
  EXPECT_EQ(layers, std::vector<std::string>{"0"});

  // Arguments of another class.
  QeDbObjectPtr layer = db->layerZeroId().openObjectOrThrow();
  EXPECT_THROW(dbPE->insUnits(layer.get()), QeError_NotThatKindOfClass);
  EXPECT_THROW(layerPE->name(db.get()), QeError_NotThatKindOfClass);
  EXPECT_THROW(layoutPE->name(layer.get()), QeError_NotThatKindOfClass);
}

TEST_F(NewDatabaseGraphics, TextStyleAndViewportTable) {
  // The text style of a record; null ids and other records.
  const QeDbObjectId standard = db->getTEXTSTYLE();
  QeGiTextStyle style;
  EXPECT_TRUE(dbPE->textStyle(standard, style));
  EXPECT_EQ(text(style.styleName), "Standard");
  EXPECT_FALSE(dbPE->textStyle(QeDbObjectId(), style));
  EXPECT_THROW(dbPE->textStyle(db->layerZeroId(), style), QeError_NotThatKindOfClass);

  // The viewport table answers no interface.
  EXPECT_FALSE(dbPE->viewportTableInterface(db.get()));
  QeDbObjectPtr layer = db->layerZeroId().openObjectOrThrow();
  EXPECT_THROW(dbPE->viewportTableInterface(layer.get()), QeError_NotThatKindOfClass);
}

// A context bound to the database, a text iterator over a string, and a
// plot style table only for a context that plots a layout plotting with
// plot styles.
TEST_F(NewDatabaseGraphics, ContextsAndTextIterators) {
  std::unique_ptr<QeGiDefaultContext> context = dbPE->newGiContext(db.get());
  auto* bound = dynamic_cast<QeGiContextForDbDatabase*>(context.get());
  ASSERT_TRUE(bound);
  EXPECT_EQ(bound->database(), db.get());

  QeGiTextStyle style;
  QeDbTextIteratorImplPtr iterator = QeDbTextIteratorImplPtr::cast(dbPE->newTextIterator(db.get(), u"AB", -1, false, style).get());
  ASSERT_TRUE(iterator);
  EXPECT_EQ(iterator->nextChar(), u'A');
  EXPECT_EQ(iterator->nextChar(), u'B');
  EXPECT_EQ(iterator->nextChar(), 0);

  // Neither a context that does not plot nor a layout without plot styles
  // loads a table.
  dbPE->loadPlotStyleTable(*bound, db.get());
  EXPECT_EQ(bound->plotStyleType(), 0);
  bound->setPlotGeneration(true);
  dbPE->loadPlotStyleTable(*bound, db.get());
  EXPECT_EQ(bound->plotStyleType(), 0);

  QeDbObjectPtr layer = db->layerZeroId().openObjectOrThrow();
  EXPECT_THROW(dbPE->newGiContext(layer.get()), QeError_NotThatKindOfClass);
  EXPECT_THROW(dbPE->newTextIterator(layer.get(), u"A", 1, false, style), QeError_NotThatKindOfClass);
}

TEST_F(NewDatabaseGraphics, LayerFlagsKeepTheOpenMode) {
  QeDbObjectPtr layer = db->layerZeroId().openObjectOrThrow(QeDb::kForRead);
  layerPE->setIsFrozen(layer.get(), true);
  EXPECT_FALSE(layer->isWriteEnabled());
  EXPECT_TRUE(layerPE->isFrozen(layer.get()));
  layerPE->setIsOff(layer.get(), true);
  EXPECT_TRUE(layerPE->isOff(layer.get()));
  EXPECT_FALSE(layer->isWriteEnabled());
}

TEST_F(NewDatabaseGraphics, OnlyTheModelLayoutIsModel) {
  for (const char16_t* name : {u"Model", u"Layout1", u"Layout2"}) {
    QeRxObjectPtr layout = dbPE->openLayoutNamed(db.get(), QeString(name));
    ASSERT_TRUE(layout) << text(QeString(name));
    EXPECT_EQ(layoutPE->isModelLayout(layout.get()), QeString(name) == u"Model") << text(QeString(name));
    EXPECT_EQ(layoutPE->blockLayoutId(layout.get()), QeDbLayout::cast(layout.get())->objectId());
  }
}

TEST_F(NewDatabaseGraphics, LinetypeDescriptions) {
  QeDbObjectId linetypeId;
  const QeDbObjectId layerId = addDashedLayer(&linetypeId);
  QeDbLinetypeDescription description;
  description.flags = QeDbLinetypeDescription::kGraphicsOwned | QeDbLinetypeDescription::kByBlock;
  ASSERT_TRUE(dbPE->linetypeDescription(linetypeId, description));
  EXPECT_EQ(description.flags, 0u);
  EXPECT_DOUBLE_EQ(description.patternLength, 15.0);
  ASSERT_EQ(description.dashes.length(), 2u);
  EXPECT_DOUBLE_EQ(description.dashes[0].length, 10.0);
  EXPECT_DOUBLE_EQ(description.dashes[1].length, -5.0);

  ASSERT_TRUE(dbPE->linetypeDescription(db->byLayerLinetypeId(), description));
  EXPECT_EQ(description.flags, static_cast<std::uint32_t>(QeDbLinetypeDescription::kByLayer));
  EXPECT_EQ(description.dashes.length(), 0u);
  ASSERT_TRUE(dbPE->linetypeDescription(db->byBlockLinetypeId(), description));
  EXPECT_EQ(description.flags, static_cast<std::uint32_t>(QeDbLinetypeDescription::kByBlock));

  // The layer's linetype, then the same after the linetype is erased.
  QeDbObjectPtr layer = layerId.openObjectOrThrow();
  QeDbLinetypeDescription ofLayer;
  ASSERT_TRUE(layerPE->layerLinetype(layer.get(), ofLayer));
  EXPECT_EQ(ofLayer.dashes.length(), 2u);
  {
    QeDbObjectPtr linetype = linetypeId.openObjectOrThrow(QeDb::kForWrite);
    ASSERT_EQ(linetype->setErased(true), 0);
  }
  EXPECT_FALSE(layerPE->layerLinetype(layer.get(), ofLayer));
  EXPECT_EQ(ofLayer.dashes.length(), 0u);
  EXPECT_DOUBLE_EQ(ofLayer.patternLength, 0.0);
  EXPECT_FALSE(layerPE->layerLinetype(nullptr, ofLayer));
}

TEST_F(NewDatabaseGraphics, AnnotationScaleDividesModelSpaceLinetypes) {
  QeDbObjectId linetypeId;
  addDashedLayer(&linetypeId);
  // The current annotation scale 1:50.
  QeSmartPtr<QeDbAnnotationScale> scale = QeDbAnnotationScale::create(QeString(u"1:50"), 1.0, 50.0);
  db->objectContextManager()->contextCollection(QeString(kQeDbAnnotationScales))->setCurrentContext(scale.get());
  QeDbLinetypeDescription description;
  ASSERT_TRUE(dbPE->linetypeDescription(linetypeId, description));
  EXPECT_DOUBLE_EQ(description.dashes[0].length, 500.0);
  // No scaling in paper space.
  db->setTILEMODE(false);
  ASSERT_TRUE(dbPE->linetypeDescription(linetypeId, description));
  EXPECT_DOUBLE_EQ(description.dashes[0].length, 10.0);
}

}  // namespace
