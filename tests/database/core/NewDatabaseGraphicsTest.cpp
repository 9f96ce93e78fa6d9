// What the graphics layer reads of a new drawing through the database, layer
// and layout protocol extensions.

#include <gtest/gtest.h>

#include "database/layouts/QeDbViewport.h"

#include <functional>
#include <string>
#include <vector>

#include "tests/database/core/CoreTestSupport.h"
#include "tests/database/layouts/LayoutsTestSupport.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabasePE.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/core/QeDbHeaderVars.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/entities/QeGiWorldDrawImpl.h"
#include "database/text/QeDbTextIteratorObject.h"
#include "graphics/gi/QeGiTextStyle.h"
#include "database/layouts/QeDbAbstractView.h"
#include "database/layouts/QeDbAdapterProtocols.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbLayoutManager.h"
#include "database/layouts/QeDbLayoutsModule.h"
#include "database/layouts/QeDbViewTableRecord.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeResBuf.h"
#include "database/tables/QeDbLayerTable.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "database/tables/QeDbLinetypeTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "kernel/QeRxClass.h"

namespace {

// The tests build a metric drawing and ask the protocol extensions on the database, layer and
// layout classes for what they report about it, mostly comparing the answers with the drawing's
// own accessors or with fixed values. The fixture registers the base extension classes, then their
// implementations, then makes the drawing and looks the extensions up; teardown goes the opposite
// way, so no pointer outlives its class. Helpers add a dashed linetype on a layer of its own and
// start the viewport class for the tests that need it. Arguments of a wrong class are expected to
// throw, while missing things give false or a null pointer.
std::string text(const QeString& s) { return s.toUtf8(); }

class NewDatabaseGraphics : public ::testing::Test {
protected:
  // The order matters: the three base classes must exist before qedbGraphicsPEInitClasses
  // registers what derives from them, and getProtocol finds an extension only after that. A lookup
  // that fails leaves a null pointer, which is why the first test asserts dbPE before using it.
  void SetUp() override {
    drawingTestRegisterClasses();
    // The base classes are the database-root module's, not started here.
    QeDbBaseDatabasePE::rxInit();
    QeDbBaseLayerPE::rxInit();
    QeDbBaseLayoutPE::rxInit();
    qedbGraphicsPEInitClasses();
    // Adopting takes over the reference the new object starts with. Adding another one would leave
    // the count one too high and the database would never be freed.
    db = QeDbDatabasePtr(new QeDbDatabase(&host), kQeAdoptRef);
    // The argument 1 makes the drawing metric; the units of 4 and the measurement of 1 expected
    // below follow from it.
    db->initializeNew(1);
    dbPE = QeSmartPtr<QeDbBaseDatabasePE>::cast(QeDbDatabase::desc()->getProtocol(QeDbBaseDatabasePE::desc()).get());
    layerPE = QeSmartPtr<QeDbBaseLayerPE>::cast(
        QeDbLayerTableRecord::desc()->getProtocol(QeDbBaseLayerPE::desc()).get());
    layoutPE = QeSmartPtr<QeDbBaseLayoutPE>::cast(QeDbLayout::desc()->getProtocol(QeDbBaseLayoutPE::desc()).get());
  }
  // The extension pointers and the database go before the classes are unregistered, so that
  // nothing is destroyed through a class description that is already gone. The classes then go in
  // the reverse of the order in SetUp.
  void TearDown() override {
    dbPE.release();
    layerPE.release();
    layoutPE.release();
    db.release();
    // Started by a test: a viewport class left registered changes what
    // later tests' layouts make.
    if (viewportsStartedHere) qedbViewportUninitClasses();
    qedbGraphicsPEUninitClasses();
    QeDbBaseLayoutPE::rxUninit();
    QeDbBaseLayerPE::rxUninit();
    QeDbBaseDatabasePE::rxUninit();
    // Puts back the tables' plain creation functions, which other fixtures of this test program
    // count on.
    qedbTablesInstallCreationFunctions();
  }

  void startViewports() {
    // This has to be read before the registration below, after which the class always exists.
    // TearDown then unregisters the class only if this test brought it in. Call the helper once
    // per test: a second call would find the class present and clear the flag.
    viewportsStartedHere = !QeDbViewport::desc();
    qedbViewportInitClasses();
  }
  bool viewportsStartedHere = false;

  // A linetype of two dashes (10 and -5) on a new layer.
  QeDbObjectId addDashedLayer(QeDbObjectId* linetypeOut) {
    const QeDbObjectId linetypeId = qedbAddLinetype(db.get(), QeString(u"DASHED"), QeString());
    {
      QeDbObjectPtr object = linetypeId.openObjectOrThrow(QeDb::kForWrite);
      auto* linetype = dynamic_cast<QeDbLinetypeRecord*>(object.get());
      linetype->pattern().setNumDashes(2);
      linetype->pattern().setDashLengthAt(0, 10.0);
      linetype->pattern().setDashLengthAt(1, -5.0);
      // The length of one repeat, 10 for the dash plus 5 for the gap. It is kept beside the dashes
      // and not summed from them, so it has to be set as well.
      linetype->setPatternLength(15.0);
    }
    QeSmartPtr<QeDbSymbolTable> layers;
    layers = db->layerTableId().openObjectOrThrow(QeDb::kForWrite);
    QeSmartPtr<QeDbLayerTableRecord> layer = QeDbLayerTableRecord::createObject();
    layer->setName(QeString(u"Hidden"));
    dynamic_cast<QeDbLayerRecord*>(layer.get())->setLinetypeId(linetypeId);
    // The caller may pass null when it needs the layer alone; the layer's id is the return value.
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
  // Model, Layout1 and Layout2.
  EXPECT_EQ(layouts, 3);

  std::vector<std::string> layers;
  for (QeRxIteratorPtr it = dbPE->newLayerIterator(db.get()); !it->atEnd(); it->advance())
    layers.push_back(text(layerPE->name(it->current().get())));
  EXPECT_EQ(layers, std::vector<std::string>{"0"});

  // Arguments of another class.
  QeDbObjectPtr layer = db->layerZeroId().openObjectOrThrow();
  // A layer is a valid database object but not a database, so each extension has to check the
  // class of its argument and throw, not read the object as something else.
  EXPECT_THROW(dbPE->insUnits(layer.get()), QeError_NotThatKindOfClass);
  EXPECT_THROW(layerPE->name(db.get()), QeError_NotThatKindOfClass);
  EXPECT_THROW(layoutPE->name(layer.get()), QeError_NotThatKindOfClass);
}

// The file name is the database's own; asked of an entity, the error names
// the entity's class and the database class.
TEST_F(NewDatabaseGraphics, FileNameIsTheDatabasesAndNeedsADatabase) {
  EXPECT_EQ(text(dbPE->fileName(db.get())), "");
  db->setFileName(QeString(u"/drawings/site plan.dwg"));
  EXPECT_EQ(text(dbPE->fileName(db.get())), "/drawings/site plan.dwg");
  EXPECT_EQ(dbPE->appServices(db.get()), db->appServices());
  startViewports();
  QeSmartPtr<QeDbViewport> entity = QeDbViewport::createObject();
  // Both queries run through the same check, since the message has to be the same whichever one
  // meets the wrong object.
  for (const auto& ask : std::vector<std::function<void()>>{[&] { dbPE->fileName(entity.get()); },
                                                            [&] { dbPE->appServices(entity.get()); }}) {
    try {
      ask();
      // Reached only when the query returns without throwing, which would otherwise let the test
      // pass unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const QeError_NotThatKindOfClass& e) {
      EXPECT_EQ(text(e.fullMessage()), "Object of class AcDbViewport can't be cast to QeDbDatabase.");
    }
  }
  // One reference is the test's own pointer. A higher count would mean that a failed cast kept the
  // reference it took before throwing.
  EXPECT_EQ(entity->referenceCount(), 1);
}

TEST_F(NewDatabaseGraphics, TextStyleAndViewportTable) {
  // The text style of a record; null ids and other records.
  const QeDbObjectId standard = db->getTEXTSTYLE();
  QeGiTextStyle style;
  EXPECT_TRUE(dbPE->textStyle(standard, style));
  EXPECT_EQ(text(style.styleName), "Standard");
  // A null id is an ordinary "no style" and gives false; an id of a layer is a misuse and throws.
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
  // The lines below dereference this raw pointer, so a context of another class has to stop the
  // test here. The unique pointer above still owns the object.
  ASSERT_TRUE(bound);
  EXPECT_EQ(bound->database(), db.get());

  QeGiTextStyle style;
  // The length -1 gives no count, so the iterator has to find the end of the string itself: it
  // yields A, then B, then 0.
  QeDbTextIteratorImplPtr iterator = QeDbTextIteratorImplPtr::cast(dbPE->newTextIterator(db.get(), u"AB", -1, false, style).get());
  ASSERT_TRUE(iterator);
  EXPECT_EQ(iterator->nextChar(), u'A');
  EXPECT_EQ(iterator->nextChar(), u'B');
  EXPECT_EQ(iterator->nextChar(), 0);

  // Neither a context that does not plot nor a layout without plot styles
  // loads a table.
  dbPE->loadPlotStyleTable(*bound, db.get());
  EXPECT_EQ(bound->plotStyleType(), 0);
  // With plotting on, the second call gets past the first condition and is stopped by the layout,
  // which does not use plot styles. The type therefore stays 0 for a different reason than before.
  bound->setPlotGeneration(true);
  dbPE->loadPlotStyleTable(*bound, db.get());
  EXPECT_EQ(bound->plotStyleType(), 0);

  QeDbObjectPtr layer = db->layerZeroId().openObjectOrThrow();
  EXPECT_THROW(dbPE->newGiContext(layer.get()), QeError_NotThatKindOfClass);
  EXPECT_THROW(dbPE->newTextIterator(layer.get(), u"A", 1, false, style), QeError_NotThatKindOfClass);
}

TEST_F(NewDatabaseGraphics, LayerFlagsKeepTheOpenMode) {
  QeDbObjectPtr layer = db->layerZeroId().openObjectOrThrow(QeDb::kForRead);
  // The layer is open for reading, so the setter has to raise it to writing for the change and
  // take it back afterwards. The caller's pointer stays valid and sees the new value.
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
    // In spite of its name the call gives the id of the layout object itself, not that of its
    // block.
    EXPECT_EQ(layoutPE->blockLayoutId(layout.get()), QeDbLayout::cast(layout.get())->objectId());
  }
}

TEST_F(NewDatabaseGraphics, LinetypeDescriptions) {
  QeDbObjectId linetypeId;
  const QeDbObjectId layerId = addDashedLayer(&linetypeId);
  QeDbLinetypeDescription description;
  // Stale bits on purpose: the call has to overwrite the flags, not add to them, so an ordinary
  // linetype ends with 0.
  description.flags = QeDbLinetypeDescription::kGraphicsOwned | QeDbLinetypeDescription::kByBlock;
  ASSERT_TRUE(dbPE->linetypeDescription(linetypeId, description));
  EXPECT_EQ(description.flags, 0u);
  EXPECT_DOUBLE_EQ(description.patternLength, 15.0);
  ASSERT_EQ(description.dashes.length(), 2u);
  EXPECT_DOUBLE_EQ(description.dashes[0].length, 10.0);
  EXPECT_DOUBLE_EQ(description.dashes[1].length, -5.0);

  // The same description is filled again, so the two dashes left from DASHED must be cleared for a
  // linetype that has none.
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
  // Both descriptions take the record's pattern length, unscaled here.
  {
    QeDbObjectPtr object = linetypeId.openObjectOrThrow(QeDb::kForWrite);
    // The dashes still add up to 15, so a result of 40 shows that the length comes from the
    // record. The layer is not reopened either: its linetype is looked up at each call.
    static_cast<QeDbLinetypeRecord*>(object.get())->setPatternLength(40.0);
  }
  ASSERT_TRUE(layerPE->layerLinetype(layer.get(), ofLayer));
  EXPECT_DOUBLE_EQ(ofLayer.patternLength, 40.0);
  ASSERT_TRUE(dbPE->linetypeDescription(linetypeId, description));
  EXPECT_DOUBLE_EQ(description.patternLength, 40.0);
  {
    QeDbObjectPtr linetype = linetypeId.openObjectOrThrow(QeDb::kForWrite);
    ASSERT_EQ(linetype->setErased(true), 0);
  }
  // The failed call also resets its output, which held two dashes and a length of 40 from the call
  // before. A caller that ignores the result draws no old pattern.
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
  // The collection is held by a temporary pointer that lasts to the end of this statement, so the
  // cast result is used at once and not stored.
  dynamic_cast<QeDbAnnotationScaleCollectionImpl*>(
      db->objectContextManager()->contextCollection(QeString(kQeDbAnnotationScales)).get())
      ->setCurrentContext(scale.get());
  QeDbLinetypeDescription description;
  ASSERT_TRUE(dbPE->linetypeDescription(linetypeId, description));
  // The scale is 1/50 = 0.02 and the dash is divided by it: 10 / 0.02 = 500.
  EXPECT_DOUBLE_EQ(description.dashes[0].length, 500.0);
  // No scaling in paper space (the empty sheet gets its sheet viewport).
  startViewports();
  db->setTILEMODE(false);
  ASSERT_TRUE(dbPE->linetypeDescription(linetypeId, description));
  EXPECT_DOUBLE_EQ(description.dashes[0].length, 10.0);
}

}  // namespace

// A view is listed under the layout its view-information record names (as
// files keep it); a model-space view also under the model layout whatever
// it names. A view that names no layout is listed under none but the null
// one, and the model rule alone.
TEST_F(NewDatabaseGraphics, NamedViewsAreListedUnderTheLayoutTheyBelongTo) {
  qedbServicesInitClasses();
  // Another test may have registered the class already, and it is not registered twice.
  if (!QeDbViewTableRecord::desc()) qedbViewRecordsInitClasses();
  OwnAdapterProtocols protocols;
  const QeDbObjectId model = qedblayout::findLayoutNamed(db.get(), QeString(u"Model"));
  const QeDbObjectId sheet = qedblayout::findLayoutNamed(db.get(), QeString(u"Layout1"));
  const QeDbObjectId other = qedblayout::findLayoutNamed(db.get(), QeString(u"Layout2"));
  ASSERT_FALSE(sheet.isNull());
  // Adds a view to the table and, when a layout is given, the extra record that names it. A null
  // layout leaves the view without that record, which is the case of "Loose" and "Old".
  auto addView = [&](const char16_t* name, bool paper, const QeDbObjectId& layout, double cx, double cy, double w,
                     double h) {
    QeSmartPtr<QeDbSymbolTable> views;
    views = db->viewTableId().openObjectOrThrow(QeDb::kForWrite);
    QeDbViewTableRecordPtr view = QeDbViewTableRecord::createObject();
    view->setName(QeString(name));
    view->viewImpl()->setRecordFlags(paper ? 1 : 0);
    view->setViewCenter(QeGePoint2d(cx, cy));
    view->setViewWidth(w);
    view->setViewHeight(h);
    views->add(view.get());
    if (layout.isNull()) return;
    // The record as files carry it.
    QeResBufPtr items[] = {QeResBuf::newString(300, QeString(u"<None>")),
                           QeResBuf::newString(302, QeString(u"ACAD_VIEWS_") + QeString(name)),
                           QeResBuf::newWithRestype(330), QeResBuf::newWithRestype(294)};
    items[2]->setObjectId(layout);
    items[3]->setBool(false);
    // Links the four items into one chain, 0 to 1 to 2 to 3. The loop stops at 3 because the last
    // item has no successor, and the array keeps them all alive while the chain is read from its
    // head.
    for (int i = 0; i < 3; ++i) items[i]->setNext(items[i + 1].get());
    qedbViewInfoXrecord(view.get(), true)->setFromRbChain(items[0].get());
  };
  addView(u"Plan", false, model, 10, 5, 4, 2);
  addView(u"Detail", true, sheet, 1, 2, 6, 4);
  addView(u"Loose", true, QeDbObjectId(), 0, 0, 2, 2);
  addView(u"Old", false, QeDbObjectId(), 3, 3, 2, 2);

  struct Case {
    const char* name;
    QeDbObjectId layout;
    std::vector<std::string> views;
  };
  // "Old" appears twice: being a model-space view it belongs to the model layout, and naming no
  // layout it also answers to the null id. "Plan" names the model layout, so the null id does not
  // list it.
  const Case cases[] = {
      {"model", model, {"Plan", "Old"}},
      {"the detail's sheet", sheet, {"Detail"}},
      {"another sheet", other, {}},
      {"no layout", QeDbObjectId(), {"Loose", "Old"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh arrays for each case, because namedViews appends to what it is given.
    QeArray<QeString> names;
    QeArray<QeGePoint3d> corners;
    dbPE->namedViews(db.get(), c.layout, names, corners);
    std::vector<std::string> listed;
    for (std::uint32_t i = 0; i < names.length(); ++i) listed.push_back(text(names[i]));
    // The order counts too: "Plan" before "Old" is the order of adding, not of the alphabet.
    EXPECT_EQ(listed, c.views);
    EXPECT_EQ(corners.length(), 2 * names.length());
  }
  // Two corners a view: upper right, then lower left.
  QeArray<QeString> names;
  QeArray<QeGePoint3d> corners;
  dbPE->namedViews(db.get(), model, names, corners);
  // The same arrays again: the model layout gave four corners, for Plan and Old, and the sheet
  // adds two for Detail, which land at indices 4 and 5.
  dbPE->namedViews(db.get(), sheet, names, corners);
  ASSERT_EQ(corners.length(), 6);
  // Plan has its centre at (10, 5) and measures 4 by 2, so half the size each way gives (12, 6)
  // and (8, 4).
  EXPECT_EQ(corners[0], QeGePoint3d(12, 6, 0));
  EXPECT_EQ(corners[1], QeGePoint3d(8, 4, 0));
  // Detail has its centre at (1, 2) and measures 6 by 4: (1 + 3, 2 + 2) and (1 - 3, 2 - 2).
  EXPECT_EQ(corners[4], QeGePoint3d(4, 4, 0));
  EXPECT_EQ(corners[5], QeGePoint3d(-2, 0, 0));
}
