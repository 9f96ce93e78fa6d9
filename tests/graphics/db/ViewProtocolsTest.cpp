// The view and plot protocols as the started engine has them: their classes
// and attachments, the abstract view table, what viewports, records and
// graphics views answer through them, the standard scales, the extents a
// throw-away graphics view measures, and the external-reference unload
// reactor.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/entities/curves/QeDbCircle.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/layouts/QeDbAbstractPlotData.h"
#include "database/layouts/QeDbAdapterProtocols.h"
#include "database/layouts/QeDbGsViewData.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbLayoutManager.h"
#include "database/layouts/QeDbPlotSettings.h"
#include "database/layouts/QeDbViewTableRecord.h"
#include "database/layouts/QeDbViewport.h"
#include "database/layouts/QeDbViewportViewData.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbRecordViewportData.h"
#include "database/tables/QeDbViewportTable.h"
#include "database/tables/QeDbViewportTableRecord.h"
#include "engine_support.h"
#include "graphics/db/QeGsDbAdapters.h"
#include "graphics/db/QeGsDbVectorizer.h"
#include "graphics/db/QeGsIndirectEntityAccessorForDbDatabase.h"
#include "graphics/gs/QeGsBaseVectorizer.h"
#include "graphics/gs/QeGsNode.h"
#include "graphics/gs/QeGsViewImpl.h"
#include "kernel/QeRxClass.h"

namespace {

QeDbDatabasePtr newDrawing() { return QeDbDatabasePtr(engineServices().newDrawingDatabase(true), kQeAdoptRef); }

// A null spaceId means model space. The block is open for write only during the call, and the
// tests hold no pointer of their own to that block when they call this.
QeDbObjectId addLine(QeDbDatabase* db, const QeGePoint3d& from, const QeGePoint3d& to,
                     const QeDbObjectId& spaceId = QeDbObjectId()) {
  QeSmartPtr<QeDbBlockTableRecord> space =
      qedbTablesOpenAs<QeDbBlockTableRecord>(spaceId.isNull() ? db->modelSpaceId() : spaceId, QeDb::kForWrite);
  QeDbLinePtr line = QeDbLine::createObject();
  line->setStartPoint(from);
  line->setEndPoint(to);
  return qedbblock::appendEntity(space.get(), line.get());
}

// A viewport outside any drawing: never a layout's overall viewport.
QeDbViewportPtr looseViewport(double width, double height, double viewHeight) {
  QeDbViewportPtr vp = QeDbViewport::createObject();
  vp->setWidth(width);
  vp->setHeight(height);
  // A height of zero or less keeps the default of the new viewport. Tests that need a true zero
  // write it into viewportImpl() instead.
  if (viewHeight > 0.0) vp->setViewHeight(viewHeight);
  return vp;
}

// Relative above 1 and absolute below: 3.84e-7 is allowed around 384, but 1e-9 around 0.25.
bool near(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b)); }

// A class without a parent, or one not found, gives "-", so that a comparison fails with a
// readable text instead of following a null pointer.
std::string name(QeRxClass* cls) { return cls ? cls->className().toUtf8() : std::string("-"); }

TEST(ViewProtocols, TenClassesInOrderUnderTheirParentsWithTheirAttachments) {
  // Class and parent, in the order the registry numbers them. A parent that belongs to the ten
  // stands in an earlier row than its children, as it has to exist when they are registered.
  const char* const expected[][2] = {
      {"QeAbstractViewPE", "QeRxObject"},
      {"QeAbstractViewPeForGsView", "QeAbstractViewPE"},
      {"QeDbAbstractViewportData", "QeAbstractViewPE"},
      {"QeDbAbstractViewportDataForAbstractViewTabRec", "QeDbAbstractViewportData"},
      {"QeDbAbstractViewportDataForDbViewTabRec", "QeDbAbstractViewportDataForAbstractViewTabRec"},
      {"QeDbAbstractViewportDataForDbViewport", "QeDbAbstractViewportData"},
      {"QeDbAbstractViewportDataForDbVpTabRec", "QeDbAbstractViewportDataForAbstractViewTabRec"},
      {"QeDbAbstractPlotData", "QeRxObject"},
      {"QeDbAbstractPlotDataForDbPlotSettings", "QeDbAbstractPlotData"},
      {"QeDbAbstractPlotDataForDbViewport", "QeDbAbstractPlotData"},
  };
  ASSERT_EQ(qedbAdapterProtocolClassCount(), 10);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(QeString(qedbAdapterProtocolClassName(i)).toUtf8(), expected[i][0]);
    QeRxClass* cls = qedbClassByName(QeString(qedbAdapterProtocolClassName(i)));
    // Stops the test here, because the next lines go through the pointer.
    ASSERT_TRUE(cls) << expected[i][0];
    EXPECT_EQ(name(cls->parentClass()), expected[i][1]);
    // None of the ten has a constructor function, unlike the abstract view table tested further
    // down, which is made through its class.
    EXPECT_EQ(cls->constructorFunction(), nullptr);
  }
  // Each kind finds its protocol object through its class, under both keys.
  auto protocolOf = [](QeRxClass* host, QeRxClass* key) { return name(host->getProtocol(key)->classDescriptor()); };
  // The general key and the narrower viewport key must lead to the same class, so callers may ask
  // with either.
  EXPECT_EQ(protocolOf(QeDbViewport::desc(), QeAbstractViewPE::desc()), "QeDbAbstractViewportDataForDbViewport");
  EXPECT_EQ(protocolOf(QeDbViewport::desc(), QeDbAbstractViewportData::desc()), "QeDbAbstractViewportDataForDbViewport");
  // The plot protocol hangs on the same host class under a key of its own, beside the view
  // protocol.
  EXPECT_EQ(protocolOf(QeDbViewport::desc(), QeDbAbstractPlotData::desc()), "QeDbAbstractPlotDataForDbViewport");
  EXPECT_EQ(protocolOf(QeDbViewportTableRecord::desc(), QeAbstractViewPE::desc()), "QeDbAbstractViewportDataForDbVpTabRec");
  EXPECT_EQ(protocolOf(QeDbViewTableRecord::desc(), QeDbAbstractViewportData::desc()),
            "QeDbAbstractViewportDataForDbViewTabRec");
  EXPECT_EQ(protocolOf(QeDbPlotSettings::desc(), QeDbAbstractPlotData::desc()), "QeDbAbstractPlotDataForDbPlotSettings");
  // The graphics view's class is looked up by name here, and it carries the general view key.
  EXPECT_EQ(protocolOf(qedbClassByName(QeString(u"QeGsView")), QeAbstractViewPE::desc()), "QeAbstractViewPeForGsView");
  QeRxClass* context = qedbClassByName(QeString(u"QeGiContextForDbDatabase"));
  ASSERT_TRUE(context);
  auto accessor = context->getProtocol(qedbClassByName(QeString(u"QeGiIndirectEntityAccessor")));
  ASSERT_TRUE(accessor);
  EXPECT_TRUE(dynamic_cast<QeGsIndirectEntityAccessorPE*>(accessor.get()));
  EXPECT_TRUE(context->getProtocol(qedbClassByName(QeString(u"QeGiRasterImageLoaderPE"))));
}

TEST(ViewProtocols, RegisteringTwiceAnswers312AndStoppingTwice254) {
  QeRxClass* before = QeAbstractViewPE::desc();
  EXPECT_EQ(raisedCode([] { qedbAdapterProtocolsInitClasses(); }), 312);
  // The failed start took nothing away.
  EXPECT_EQ(QeAbstractViewPE::desc(), before);
  // The attachment is checked as well as the class: a refused second start must not detach the
  // protocol objects either.
  EXPECT_TRUE(QeDbViewport::desc()->getProtocol(QeAbstractViewPE::desc()));

  qedbAdapterProtocolsUninitClasses();
  // After the stop the static descriptors are null too, not only the names gone from the registry.
  EXPECT_EQ(QeAbstractViewPE::desc(), nullptr);
  EXPECT_EQ(QeDbAbstractPlotDataForDbViewport::desc(), nullptr);
  EXPECT_EQ(qedbClassByName(QeString(u"QeDbAbstractViewportDataForDbVpTabRec")), nullptr);
  EXPECT_EQ(raisedCode([] { qedbAdapterProtocolsUninitClasses(); }), 254);
  // The classes belong to the whole process, so they are registered again; tests that run after
  // this one would otherwise find no protocols.
  qedbAdapterProtocolsInitClasses();
  EXPECT_TRUE(QeDbViewport::desc()->getProtocol(QeDbAbstractPlotData::desc()));
}

// The two tables share the abstract view table as their code's base, while
// their run-time classes stand directly under the symbol table: a protocol
// of the abstract class is not theirs, one of the symbol table is.
TEST(ViewProtocols, ViewAndViewportTablesShareTheAbstractViewTable) {
  QeRxClass* abstractTable = QeDbAbstractViewTable::desc();
  ASSERT_TRUE(abstractTable);
  EXPECT_EQ(name(abstractTable), "AcDbAbstractViewTable");
  EXPECT_EQ(abstractTable->parentClass(), QeDbSymbolTable::desc());
  EXPECT_EQ(QeDbViewTable::desc()->parentClass(), QeDbSymbolTable::desc());
  EXPECT_EQ(QeDbViewportTable::desc()->parentClass(), QeDbSymbolTable::desc());
  EXPECT_EQ(abstractTable->userFlags(), 0x80);
  int maint = -1;
  EXPECT_EQ(abstractTable->classVersion(&maint), 19);
  // Made empty through its class.
  QeRxObjectPtr made = abstractTable->newInstance();
  auto* table = dynamic_cast<QeDbAbstractViewTable*>(made.get());
  ASSERT_TRUE(table);
  // A table made this way has no records, and a name that is not found gives a null id, not an
  // error.
  EXPECT_TRUE(table->getIdAt(QeString(u"*Active")).isNull());

  QeDbDatabasePtr db = newDrawing();
  // Two objects of one class, told apart below by their addresses. They live on the stack while
  // the class descriptors live on, so they must be taken off again before the test ends.
  QeStaticRxObject<QeDbAbstractPlotDataForDbViewport> onAbstract, onSymbolTable;
  abstractTable->addProtocol(QeDbAbstractPlotData::desc(), &onAbstract);
  QeDbSymbolTable::desc()->addProtocol(QeDbAbstractPlotData::desc(), &onSymbolTable);
  for (const QeDbObjectId& id : {db->viewTableId(), db->viewportTableId()}) {
    QeDbObjectPtr opened = id.openObjectOrThrow(QeDb::kForRead);
    // The C++ cast succeeds although the run-time class of the table has a different parent; the
    // two hierarchies differ here on purpose of the check that follows.
    EXPECT_TRUE(dynamic_cast<QeDbAbstractViewTable*>(opened.get()));
    EXPECT_EQ(opened->queryProtocol(abstractTable), nullptr);
    // If the lookup went by the C++ base, &onAbstract would come back. It goes by the run-time
    // parents and so reaches the symbol table.
    EXPECT_EQ(opened->queryProtocol(QeDbAbstractPlotData::desc()), &onSymbolTable);
  }
  // The abstract table itself answers its own protocol first.
  EXPECT_EQ(made->queryProtocol(QeDbAbstractPlotData::desc()), &onAbstract);
  // Removed while both objects are still alive; a descriptor left pointing at them would dangle in
  // later tests.
  QeDbSymbolTable::desc()->removeProtocol(QeDbAbstractPlotData::desc());
  abstractTable->removeProtocol(QeDbAbstractPlotData::desc());
}

// A protocol registered on a class stands before its parent's for that
// class and those under it; other children of the parent keep the parent's.
TEST(ViewProtocols, AClassesOwnProtocolStandsBeforeItsParents) {
  // Both are of the same class, so only the address shows which registration answered.
  QeStaticRxObject<QeDbAbstractPlotDataForDbViewport> onCurve, onLine;
  QeDbCurve::desc()->addProtocol(QeDbAbstractPlotData::desc(), &onCurve);
  QeDbLine::desc()->addProtocol(QeDbAbstractPlotData::desc(), &onLine);
  QeSmartPtr<QeDbLine> line = QeDbLine::createObject();
  QeSmartPtr<QeDbCircle> circle = QeDbCircle::createObject();
  EXPECT_EQ(line->queryProtocol(QeDbAbstractPlotData::desc()), &onLine);
  EXPECT_EQ(circle->queryProtocol(QeDbAbstractPlotData::desc()), &onCurve);
  QeDbLine::desc()->removeProtocol(QeDbAbstractPlotData::desc());
  // The same line object is asked again after the removal, so the answer has to follow the classes
  // as they stand now and not an earlier lookup.
  EXPECT_EQ(line->queryProtocol(QeDbAbstractPlotData::desc()), &onCurve);
  QeDbCurve::desc()->removeProtocol(QeDbAbstractPlotData::desc());
  // With both registrations gone nothing is found, which also shows that no class above the curve
  // carries this protocol.
  EXPECT_EQ(line->queryProtocol(QeDbAbstractPlotData::desc()), nullptr);
}

TEST(ViewProtocols, ViewportStandardScalesAndCustomScales) {
  // The scale expected is height over viewHeight: 10 / 40 is 0.25, and 1 over 1/100 is 100. Where
  // a scale fits two table entries, the type shows which one is met first.
  struct Case {
    double height, viewHeight;
    bool standard;
    int type;
    double scale;
  } const cases[] = {
      {10.0, 40.0, true, 18, 0.25},        // 1/4 matches the metric entry first, not 13
      {3.0, 9.0, false, 16, 1.0 / 3.0},    // no entry: 16, and not standard
      {12.0, 12.0 * 48, true, 8, 1.0 / 48},
      {1.0, 1.0 / 100, true, 32, 100.0},
      {12.0, 12.0 * 16, true, 22, 1.0 / 16},  // 1/16 meets the metric 22 before 11
  };
  for (const Case& c : cases) {
    QeDbViewportPtr vp = looseViewport(10.0, c.height, c.viewHeight);
    const QeDbAbstractPlotData* plot = QeDbAbstractPlotData::of(vp.get());
    EXPECT_EQ(plot->useStandardScale(vp.get()), c.standard) << c.viewHeight;
    EXPECT_EQ(plot->standardScaleType(vp.get()), c.type) << c.viewHeight;
    // Compared with a tolerance, since values such as 1/48 are not exact in binary.
    EXPECT_TRUE(near(plot->customScale(vp.get()), c.scale)) << c.viewHeight;
  }
  QeDbViewportPtr vp = looseViewport(10.0, 12.0, 12.0);
  const QeDbAbstractPlotData* plot = QeDbAbstractPlotData::of(vp.get());
  // Written straight into the implementation, to see what a zero height gives when the scale
  // divides by it.
  vp->viewportImpl()->viewHeight = 0.0;
  // A view height of zero gives a huge finite scale instead of a division by zero.
  EXPECT_EQ(plot->customScale(vp.get()), 1e300);
  plot->setStandardScaleType(vp.get(), 9);
  // Type 9 is a scale of 1/32, so a viewport 12 high shows 12 * 32 = 384.
  EXPECT_EQ(vp->viewHeight(), 384.0);
  // The custom type and types past the table hold 1:1.
  for (int type : {33, 35, 99}) {
    // Starts each round at 384 again. Without this, a type that was simply ignored would leave 12
    // from the round before and pass.
    plot->setStandardScaleType(vp.get(), 9);
    plot->setStandardScaleType(vp.get(), type);
    EXPECT_EQ(vp->viewHeight(), 12.0) << type;
  }
  plot->setCustomScale(vp.get(), 0.5);
  // The view height is the viewport's height over the scale: 12 / 0.5 is 24.
  EXPECT_EQ(vp->viewHeight(), 24.0);
  // A scale of zero has no view height to give. It is refused before anything is written, so 24
  // remains.
  EXPECT_EQ(raisedCode([&] { plot->setCustomScale(vp.get(), 0.0); }), eQeInvalidInput);
  EXPECT_EQ(vp->viewHeight(), 24.0);
  // Another class: eQeNotThatKindOfClass.
  QeDbLinePtr line = QeDbLine::createObject();
  // The protocol object belongs to the viewport class, and it checks the class of the object it is
  // handed on each such call.
  EXPECT_EQ(raisedCode([&] { plot->customScale(line.get()); }), eQeNotThatKindOfClass);
}

TEST(ViewProtocols, ShadePlotHiddenPlotAndWireframeOfViewportsAndPageSetups) {
  QeDbViewportPtr vp = looseViewport(10.0, 5.0, 5.0);
  const QeDbAbstractPlotData* plot = QeDbAbstractPlotData::of(vp.get());
  vp->setRenderMode(3);
  // Render mode 3 does not count as a wireframe plot, while mode 1 does.
  EXPECT_FALSE(plot->isWireframePlot(vp.get()));
  vp->setRenderMode(1);
  EXPECT_TRUE(plot->isWireframePlot(vp.get()));
  plot->setPlotHidden(vp.get(), true);
  // The plot's hidden flag and the viewport's own hidden-line flag are one setting seen from two
  // sides.
  EXPECT_TRUE(plot->isPlotHidden(vp.get()) && vp->hiddenLinesRemoved());
  EXPECT_TRUE(plot->isModelType(vp.get()));

  QeDbPlotSettingsPtr settings = QeDbPlotSettings::createObject();
  const QeDbAbstractPlotData* page = QeDbAbstractPlotData::of(settings.get());
  // The three values are kept before the setters run, because on a page setup those setters are
  // expected to change nothing.
  const int type = page->standardScaleType(settings.get());
  const QeString sheet = page->plotStyleSheet(settings.get());
  const double scale = page->customScale(settings.get());
  page->setStandardScaleType(settings.get(), 3);
  page->setCustomScale(settings.get(), 7.0);
  page->setPlotStyleSheet(settings.get(), QeString(u"other.ctb"));
  EXPECT_EQ(page->standardScaleType(settings.get()), type);
  EXPECT_EQ(page->plotStyleSheet(settings.get()), sheet);
  EXPECT_EQ(page->customScale(settings.get()), scale);
  // Mode 4 is refused with an error, while 2 is taken; refusal here is loud, unlike the silent
  // setters above.
  EXPECT_EQ(raisedCode([&] { page->setShadePlotMode(settings.get(), 4); }), eQeInvalidInput);
  page->setShadePlotMode(settings.get(), 2);
  EXPECT_EQ(page->shadePlot(settings.get()), 2);
  EXPECT_TRUE(page->isWireframePlot(settings.get()));
  page->setModelType(settings.get(), true);
  EXPECT_TRUE(page->isModelType(settings.get()));

  // The viewport takes the page setup's shade plot and hidden flag.
  settings->setPlotHidden(false);
  // The target comes first and the source second. The viewport's hidden flag was true up to here,
  // so the false found afterwards must have come from the page setup.
  plot->copyPlotData(vp.get(), settings.get());
  EXPECT_EQ(vp->shadePlot(), 2);
  EXPECT_FALSE(vp->hiddenLinesRemoved());
}

TEST(ViewProtocols, ViewportCameraThroughTheViewProtocol) {
  QeDbViewportPtr vp = looseViewport(10.0, 10.0, 10.0);
  QeAbstractViewPE* view = QeAbstractViewPE::of(vp.get());
  // A zero vector is put in behind the setter; the protocol answers +Z for it, so callers always
  // get a usable direction from such a viewport.
  vp->viewportImpl()->viewDirection = QeGeVector3d(0, 0, 0);
  EXPECT_EQ(view->direction(vp.get()), QeGeVector3d(0, 0, 1));
  // A field wider than the viewport raises the view height to fit it.
  view->setView(vp.get(), QeGePoint3d(0, 0, 0), QeGeVector3d(0, 0, 1), QeGeVector3d(0, 1, 0), 20.0, 10.0, false,
                QeGeVector2d(0, 0));
  EXPECT_EQ(vp->viewHeight(), 20.0);
  // The view height each field gives on a viewport of the given size; 0
  // for a field refused with eQeInvalidInput, which leaves the view as it was.
  struct Field {
    double width, height, fieldWidth, fieldHeight, viewHeight;
  };
  const Field fields[] = {
      {10, 5, 8, 0, 4},       // the width alone: the viewport's proportions
      {10, 5, 8, -1e-11, 4},  // a height within 1e-10 counts as none
      {10, 5, 4, 3, 3},       // narrower than the viewport: as given
      {0, 5, 8, 0, 0},        // the width alone on a viewport without one
      {10, 5, 0, 0, 0},       // no field
      {10, 5, 0, -2, 0},      // a negative height
  };
  // The height that fits the width is fieldWidth * height / width, and the larger of that and
  // fieldHeight is taken. For 8 on a 10 by 5 viewport it is 4; for 4 by 3 it is 2, so the 3
  // stands.
  for (const Field& f : fields) {
    SCOPED_TRACE(testing::Message() << f.width << "x" << f.height << " field " << f.fieldWidth << "x"
                                    << f.fieldHeight);
    QeDbViewportPtr sized = looseViewport(10.0, f.height, 7.0);
    // Set behind the setter, so that a viewport with a width of zero can be tried. Its starting
    // view height of 7 occurs in none of the rows.
    sized->viewportImpl()->width = f.width;
    auto set = [&] {
      view->setView(sized.get(), QeGePoint3d(1, 2, 3), QeGeVector3d(0, 0, 1), QeGeVector3d(0, 1, 0), f.fieldWidth,
                    f.fieldHeight, false, QeGeVector2d(0, 0));
    };
    if (f.viewHeight == 0.0) {
      EXPECT_EQ(raisedCode(set), eQeInvalidInput);
      EXPECT_EQ(sized->viewHeight(), 7.0);
      // The target is still the origin, so the field is checked before any part of the view is
      // written.
      EXPECT_EQ(sized->viewTarget(), QeGePoint3d(0, 0, 0));
    } else {
      set();
      EXPECT_TRUE(near(sized->viewHeight(), f.viewHeight));
      EXPECT_EQ(sized->viewTarget(), QeGePoint3d(1, 2, 3));
    }
  }
  // A render mode of 7 raises no error, and the mode reads as 0 afterwards.
  view->setRenderMode(vp.get(), 7);
  EXPECT_EQ(view->renderMode(vp.get()), 0);
  auto* data = dynamic_cast<QeDbAbstractViewportData*>(view);
  ASSERT_TRUE(data);
  const QeGeVector2d snap = data->snapIncrement(vp.get());
  // One component of zero is enough to have the whole pair ignored: the 1.0 beside it is not taken
  // either.
  data->setSnapIncrement(vp.get(), QeGeVector2d(0.0, 1.0));
  EXPECT_EQ(data->snapIncrement(vp.get()), snap);
  QeDbViewportPtr flat = looseViewport(10.0, 10.0, 10.0);
  flat->viewportImpl()->height = 0.0;
  // The field width needs the proportion of width to height. With a height of zero the answer is 0
  // and not an infinite width.
  EXPECT_EQ(view->fieldWidth(flat.get()), 0.0);
  // The line is a temporary, which lives until the end of the full expression and so throughout
  // the call.
  EXPECT_EQ(raisedCode([&] { view->target(QeDbLine::createObject().get()); }), eQeNotThatKindOfClass);
}

TEST(ViewProtocols, RecordsSetTheirFieldFromOneSizeAndNamedViewsHaveNoDraftingAids) {
  // A record of 10 by 5, whose proportion of 2 to 1 supplies the missing side in the calls below.
  QeSmartPtr<QeDbViewTableRecord> record = QeDbViewTableRecord::createObject();
  record->setViewWidth(10.0);
  record->setViewHeight(5.0);
  auto* pe = dynamic_cast<QeDbAbstractViewportData*>(QeAbstractViewPE::of(record.get()));
  ASSERT_TRUE(pe);
  const QeGePoint3d t(0, 0, 0);
  const QeGeVector3d d(0, 0, 1), up(0, 1, 0);
  // A width of 8 alone gives a height of 8 * 5 / 10 = 4.
  pe->setView(record.get(), t, d, up, 8.0, 0.0, false, QeGeVector2d(0, 0));
  EXPECT_TRUE(near(record->viewWidth(), 8.0) && near(record->viewHeight(), 4.0));
  // A height of 2 alone gives a width of 2 * 8 / 4 = 4. It works from the 8 by 4 left by the call
  // before, so the order of these calls matters.
  pe->setView(record.get(), t, d, up, 0.0, 2.0, false, QeGeVector2d(0, 0));
  EXPECT_TRUE(near(record->viewWidth(), 4.0) && near(record->viewHeight(), 2.0));
  // With neither side given there is nothing to work from. The call is refused and the width stays
  // at 4.
  EXPECT_EQ(raisedCode([&] { pe->setView(record.get(), t, d, up, 0.0, 0.0, false, QeGeVector2d(0, 0)); }),
            eQeInvalidInput);
  EXPECT_TRUE(near(record->viewWidth(), 4.0));

  // Fixed drafting aids; setters change nothing.
  pe->setCircleSides(record.get(), 7);
  pe->setGridMajor(record.get(), 9);
  pe->setSnapIncrement(record.get(), QeGeVector2d(3, 3));
  EXPECT_EQ(pe->circleSides(record.get()), 100);
  EXPECT_EQ(pe->gridMajor(record.get()), 5);
  EXPECT_EQ(pe->snapIncrement(record.get()), QeGeVector2d(1, 1));
  QeGeExtents3d box;
  EXPECT_FALSE(pe->viewExtents(record.get(), box));
  EXPECT_FALSE(pe->isUcsSavedWithViewport(record.get()));
  // Switching on cannot give the record a coordinate system it does not have; it only leaves an
  // existing one in place.
  pe->setUcsPerViewport(record.get(), true);
  EXPECT_FALSE(record->hasAssociatedUcs());
  record->setUcs(QeGePoint3d(1, 2, 3), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0));
  ASSERT_TRUE(record->hasAssociatedUcs());
  pe->setUcsPerViewport(record.get(), true);
  EXPECT_TRUE(record->hasAssociatedUcs());
  // Switching off is the direction that acts: it takes the record's coordinate system away.
  pe->setUcsPerViewport(record.get(), false);
  EXPECT_FALSE(record->hasAssociatedUcs());
  // Two null ids are put in beforehand, so a call that cleared or filled the list would show in
  // its size.
  std::vector<QeDbObjectId> layers(2);
  pe->frozenLayers(record.get(), layers);
  EXPECT_EQ(layers.size(), 2u);
}

TEST(ViewProtocols, ViewportRecordOfAnEmptyDrawingWithPointLimitsShowsNothing) {
  QeDbDatabasePtr db = newDrawing();
  // Both limits are the same point, so with nothing drawn the limits offer no box either, and the
  // extents call answers false.
  db->setLIMMIN(QeGePoint2d(0, 0));
  db->setLIMMAX(QeGePoint2d(0, 0));
  QeDbObjectPtr table = db->viewportTableId().openObjectOrThrow(QeDb::kForRead);
  // The id is kept because the record is closed and opened again below.
  const QeDbObjectId active = qedbViewportTableFindActiveRecordId(static_cast<QeDbSymbolTable*>(table.get()));
  ASSERT_FALSE(active.isNull());
  QeDbObjectPtr record = active.openObjectOrThrow(QeDb::kForRead);
  QeAbstractViewPE* pe = QeAbstractViewPE::of(record.get());
  QeGeExtents3d box;
  EXPECT_FALSE(pe->viewExtents(record.get(), box));
  // The record is let go before the drawing changes and opened afresh afterwards. The protocol
  // object belongs to the class, not to this record, and remains usable.
  record.release();
  // Something drawn: its extents, seen through the record's view.
  addLine(db.get(), QeGePoint3d(1, 2, 0), QeGePoint3d(5, 7, 0));
  record = active.openObjectOrThrow(QeDb::kForRead);
  ASSERT_TRUE(pe->viewExtents(record.get(), box));
  // The extents come back in the record's eye coordinates, so the line's box in world coordinates
  // is taken through the same matrix before comparing.
  const QeGeExtents3d expected =
      qedbTransformedExtents(QeGeExtents3d(QeGePoint3d(1, 2, 0), QeGePoint3d(5, 7, 0)), pe->worldToEye(record.get()));
  EXPECT_TRUE(box.minPoint().isEqualTo(expected.minPoint(), QeGeTolerance(1e-6, 1e-6)));
  EXPECT_TRUE(box.maxPoint().isEqualTo(expected.maxPoint(), QeGeTolerance(1e-6, 1e-6)));
}

// A view that draws for a plot when asked to.
class PlotView : public QeGsViewImpl {
public:
  // The test's switch: one view can play the screen and the plotter in turn.
  bool forPlot = false;
  bool contextFlag1() const override { return forPlot; }
};

TEST(ViewProtocols, GraphicsViewsTakeTheCameraAndThePlotShading) {
  QeDbDatabasePtr db = newDrawing();
  PlotView gs;
  // Wraps the plain view in an object with a run-time class, which is what the protocol lookup
  // needs.
  QeGsViewObject view(&gs);
  auto* pe = dynamic_cast<QeAbstractViewPeForGsView*>(QeAbstractViewPE::of(&view));
  ASSERT_TRUE(pe);
  gs.setMode(-1);
  // A mode of -1 in the view is reported as 0.
  EXPECT_EQ(pe->renderMode(&view), 0);
  gs.setMode(3);
  // Mode 7 is ignored here and the view keeps its 3.
  pe->setRenderMode(&view, 7);
  EXPECT_EQ(gs.mode(), 3);
  // A vanishing direction against a far target keeps the camera usable.
  pe->setView(&view, QeGePoint3d(1000, 0, 0), QeGeVector3d(0, 0, 1e-5), QeGeVector3d(0, 1, 0), 1, 1, false,
              QeGeVector2d(0, 0));
  // The target is 1000 from the origin, and the camera is set 1000 away from it instead of the
  // 1e-5 asked for.
  EXPECT_TRUE(gs.position().isEqualTo(QeGePoint3d(1000, 0, 1000), QeGeTolerance(1e-9, 1e-9)));
  pe->setView(&view, QeGePoint3d(0.5, 0, 0), QeGeVector3d(0, 0, 1e-5), QeGeVector3d(0, 1, 0), 1, 1, false,
              QeGeVector2d(0, 0));
  // Against a target only 0.5 from the origin the same direction is long enough and is used as
  // given.
  EXPECT_TRUE(gs.position().isEqualTo(QeGePoint3d(0.5, 0, 1e-5), QeGeTolerance(1e-12, 1e-12)));
  std::vector<QeDbObjectId> untouched(3);
  pe->frozenLayers(&view, untouched);
  EXPECT_EQ(untouched.size(), 3u);
  // An invented stub that only has to be non-null; it is stored and counted but must never be
  // opened.
  gs.setFrozenLayers({QeOpaqueId(reinterpret_cast<QeDbStub*>(0x10))});
  // An empty list is a real value for the setter and clears what was there, whereas the getter
  // above left its argument alone.
  pe->setFrozenLayers(&view, {});
  EXPECT_TRUE(gs.frozenLayers().empty());

  // A viewport of the drawing whose own render mode is 3, plotting wires.
  QeSmartPtr<QeDbBlockTableRecord> paper = qedbTablesOpenAs<QeDbBlockTableRecord>(db->paperSpaceId(), QeDb::kForWrite);
  // Appended first, to be the sheet's overall viewport, so that the one added after it is an
  // ordinary viewport with a render mode of its own.
  QeDbViewportPtr sheet = looseViewport(200, 150, 150);
  qedbblock::appendEntity(paper.get(), sheet.get());
  sheet.release();
  QeDbViewportPtr vp = looseViewport(10, 10, 10);
  qedbblock::appendEntity(paper.get(), vp.get());
  vp->setRenderMode(3);
  vp->setShadePlot(1);
  // Off the plotter the view takes the viewport's own mode 3 and its own style. On the plotter the
  // shade plot decides: wires give mode 0, hidden lines give mode 2, each with the named style.
  struct Case {
    bool forPlot;
    bool hidden;
    int mode;
    const char16_t* style;
  } const cases[] = {// A plotting view shows wireframe as 2D (the view's own rule).
                     {false, false, 3, nullptr}, {true, false, 0, u"Wireframe"}, {true, true, 2, u"Hidden"}};
  for (const Case& c : cases) {
    gs.forPlot = c.forPlot;
    // Used for its effect only: one of the two calls sets the viewport's hidden-line flag for this
    // case.
    c.hidden ? vp->removeHiddenLines() : vp->showHiddenLines();
    vp->setShadePlot(c.hidden ? 0 : 1);
    // The same graphics view is used for all the cases, so each one has to overwrite the mode and
    // style left by the one before.
    pe->setViewFromObject(&view, vp.get());
    EXPECT_EQ(gs.mode(), c.mode) << c.forPlot << c.hidden;
    // Without a name in the table the viewport's own visual style is expected.
    const QeDbObjectId style = c.style ? qedbVisualStyleIdByName(vp.get(), QeString(c.style)) : vp->visualStyle();
    EXPECT_EQ(pe->visualStyle(&view), style) << c.forPlot << c.hidden;
  }
  // The protocol of graphics views refuses a drawing's viewport, though both answer under the same
  // key.
  EXPECT_EQ(raisedCode([&] { pe->target(vp.get()); }), eQeNotThatKindOfClass);
}

// The sheet's viewport takes the field as its own size, about the origin.
TEST(ViewProtocols, TheOverallViewportTakesTheFieldAsItsSize) {
  QeDbDatabasePtr db = newDrawing();
  QeSmartPtr<QeDbBlockTableRecord> paper = qedbTablesOpenAs<QeDbBlockTableRecord>(db->paperSpaceId(), QeDb::kForWrite);
  QeDbViewportPtr overall = looseViewport(200, 150, 150);
  overall->setCenterPoint(QeGePoint3d(100, 75, 0));
  qedbblock::appendEntity(paper.get(), overall.get());
  paper.release();
  QeAbstractViewPE* view = QeAbstractViewPE::of(overall.get());
  const QeGeVector3d d(0, 0, 1), up(0, 1, 0);
  // A height alone is refused here, while a named view record would work out the width. The width
  // of 200 shows that nothing was changed.
  EXPECT_EQ(raisedCode([&] { view->setView(overall.get(), QeGePoint3d(5, 6, 0), d, up, 0.0, 30.0, false, {}); }),
            eQeInvalidInput);
  EXPECT_EQ(overall->width(), 200.0);
  view->setView(overall.get(), QeGePoint3d(5, 6, 0), d, up, 40.0, 30.0, false, QeGeVector2d(0, 0));
  EXPECT_EQ(overall->width(), 40.0);
  EXPECT_EQ(overall->height(), 30.0);
  EXPECT_EQ(overall->viewHeight(), 30.0);
  // The centre at (100, 75) is dropped for the origin, and so is the target; the point asked for,
  // (5, 6), ends up as the view centre instead.
  EXPECT_EQ(overall->centerPoint(), QeGePoint3d(0, 0, 0));
  EXPECT_EQ(overall->viewTarget(), QeGePoint3d(0, 0, 0));
  EXPECT_EQ(overall->viewCenter(), QeGePoint2d(5, 6));
}

TEST(ViewProtocols, ViewportExtentsAreMeasuredThroughAThrowAwayGraphicsView) {
  ASSERT_TRUE(qegsdbAdaptersStarted());
  // The measuring is reached through a hook on the database side, so both the adapters and the
  // hook must be in place before extents can be asked for.
  ASSERT_TRUE(qedbViewExtentsMeasure());
  QeDbDatabasePtr db = newDrawing();
  addLine(db.get(), QeGePoint3d(0, 0, 0), QeGePoint3d(40, 10, 0));
  QeSmartPtr<QeDbBlockTableRecord> paper = qedbTablesOpenAs<QeDbBlockTableRecord>(db->paperSpaceId(), QeDb::kForWrite);
  QeDbViewportPtr overall = looseViewport(200, 150, 150);
  qedbblock::appendEntity(paper.get(), overall.get());
  // The pointers used for writing are let go before the layout hands out the same objects by id.
  overall.release();
  QeDbViewportPtr vp = looseViewport(20, 10, 10);
  vp->setCenterPoint(QeGePoint3d(50, 40, 0));
  qedbblock::appendEntity(paper.get(), vp.get());
  vp.release();
  paper.release();
  paper = qedbTablesOpenAs<QeDbBlockTableRecord>(db->paperSpaceId(), QeDb::kForRead);
  QeDbObjectPtr layoutObject = qedbTablesOpen(qedbblock::layoutId(paper.get()), QeDb::kForRead, false);
  paper.release();
  auto* layout = dynamic_cast<QeDbLayout*>(layoutObject.get());
  ASSERT_TRUE(layout);
  const std::vector<QeDbObjectId> ids = layout->viewportIds();
  // The first id is used below as the sheet's overall viewport and the last as the one added here,
  // so there must be two.
  ASSERT_GE(ids.size(), 2u);
  // A layout is a page setup: it answers the page setup's protocol.
  EXPECT_EQ(QeDbAbstractPlotData::of(layout)->isModelType(layout), false);
  QeDbObjectPtr first = ids.front().openObjectOrThrow(QeDb::kForRead);
  QeDbObjectPtr second = ids.back().openObjectOrThrow(QeDb::kForRead);
  QeAbstractViewPE* pe = QeAbstractViewPE::of(second.get());
  QeGeExtents3d shown;
  ASSERT_TRUE(pe->viewExtents(second.get(), shown));
  // The whole line is expected, 40 long, although the viewport is only 20 wide: the extents are
  // not cut at its frame.
  const QeGeExtents3d line =
      qedbTransformedExtents(QeGeExtents3d(QeGePoint3d(0, 0, 0), QeGePoint3d(40, 10, 0)), pe->worldToEye(second.get()));
  EXPECT_TRUE(shown.minPoint().isEqualTo(line.minPoint(), QeGeTolerance(1e-6, 1e-6)));
  EXPECT_TRUE(shown.maxPoint().isEqualTo(line.maxPoint(), QeGeTolerance(1e-6, 1e-6)));
  // The sheet's plot extents hold the other viewport's frame.
  QeGeExtents3d sheet, plotted;
  pe->viewExtents(first.get(), sheet);
  ASSERT_TRUE(pe->plotExtents(first.get(), plotted));
  // The other viewport is centred at (50, 40) and measures 20 by 10, so its upper right corner is
  // 50 + 10 and 40 + 5.
  QeGePoint3d corner(60, 45, 0);
  corner.transformBy(pe->worldToEye(first.get()));
  EXPECT_TRUE(plotted.contains(corner)) << plotted.maxPoint().x << " " << plotted.maxPoint().y;
  // The viewport that is not the sheet plots what it shows.
  QeGeExtents3d own;
  ASSERT_TRUE(pe->plotExtents(second.get(), own));
  EXPECT_TRUE(own.minPoint().isEqualTo(shown.minPoint()) && own.maxPoint().isEqualTo(shown.maxPoint()));

  // A graphics view drawn for the sheet plots the other viewport's frame
  // too, though the sheet itself draws nothing there.
  QeGsVectorizeDevice device;
  auto* gsView = static_cast<QeGsViewImpl*>(device.createView());
  ASSERT_TRUE(gsView);
  QeGsViewObject target(gsView);
  QeAbstractViewPE* gsPe = QeAbstractViewPE::of(&target);
  // The graphics view takes its camera from the sheet's viewport, so both look at the paper in the
  // same way.
  gsPe->setView(&target, first.get());
  const std::int32_t screen[4] = {0, 0, 1000, 1000};
  gsView->setViewportScreen(screen);
  QeGsViewInfo info;
  // Read, changed and written back, so that everything in the view's info except the viewport id
  // stays as it was.
  gsView->getViewInfo(info);
  // Names the viewport the view stands for; the plot extents below are expected to include the
  // frame of the sheet's other viewport.
  info.viewportObjectId = ids.front();
  gsView->setViewInfo(info);
  // Only a line of the sheet is drawn, not the viewports.
  const QeDbObjectId sheetLine = addLine(db.get(), QeGePoint3d(0, 0, 0), QeGePoint3d(1, 1, 0), db->paperSpaceId());
  QeGsDbDrawableSource drawables;
  QeGsBaseModel model(&drawables);
  gsView->addById(sheetLine, &model);
  QeGsDbVectorizer vectorizer(db.get());
  // The view is drawn once before its extents are asked for.
  vectorizer.update(*gsView);
  QeGeExtents3d drawn, framed;
  ASSERT_TRUE(gsPe->viewExtents(&target, drawn));
  QeGePoint3d frameCorner(60, 45, 0);
  // Taken through the graphics view's own matrix, since both boxes below are in that view's eye
  // coordinates.
  frameCorner.transformBy(gsPe->worldToEye(&target));
  // The drawn line ends at (1, 1), far from the corner, so it is only the frame that can bring the
  // corner into the plot extents.
  EXPECT_FALSE(drawn.contains(frameCorner));
  ASSERT_TRUE(gsPe->plotExtents(&target, framed));
  EXPECT_TRUE(framed.contains(frameCorner)) << framed.maxPoint().x << " " << framed.maxPoint().y;
  // The model is declared after the device and destroyed before it, so the view lets go of its
  // drawables while the model still exists.
  gsView->eraseAll();
}

// A client counting the goodbyes it hears.
struct Client : QeGsXrefUnloadClient {
  int heard = 0;
  void databaseUnloaded() override { ++heard; }
};

TEST(ViewProtocols, UnloadReactorHearsTheDatabaseGoOnceUnlessRemoved) {
  // Through the accessor the graphics system is given.
  const QeGiIndirectEntityAccessor& accessor = QeGsIndirectEntityAccessorForDbDatabase::instance();
  // Declared outside the block because it is called while the database is being destroyed.
  Client client;
  QeRxObjectPtr made;
  {
    QeDbDatabasePtr db = newDrawing();
    // With no reactor passed in, one is made for the client and returned.
    made = accessor.addXrefUnloadReactor(db.get(), nullptr, &client);
    ASSERT_TRUE(made);
    auto* reactor = dynamic_cast<QeGsXrefUnloadReactor*>(made.get());
    ASSERT_TRUE(reactor);
    EXPECT_EQ(reactor->client(), &client);
    // An existing reactor is added as it is, none is made.
    QeRxObjectPtr again = accessor.addXrefUnloadReactor(db.get(), made.get(), nullptr);
    EXPECT_EQ(again.get(), made.get());
    // The reactor has been added twice and is removed once, so it still hears the database go, and
    // just once. Removing it does not call the client.
    accessor.removeXrefUnloadReactor(db.get(), made.get());
    EXPECT_EQ(client.heard, 0);
  }
  EXPECT_EQ(client.heard, 1);
  Client removed;
  {
    QeDbDatabasePtr db = newDrawing();
    QeRxObjectPtr r = accessor.addXrefUnloadReactor(db.get(), nullptr, &removed);
    // Added once and removed once, so the end of this database goes unheard.
    accessor.removeXrefUnloadReactor(db.get(), r.get());
  }
  EXPECT_EQ(removed.heard, 0);
  QeDbLinePtr notADatabase = QeDbLine::createObject();
  EXPECT_EQ(raisedCode([&] { accessor.addXrefUnloadReactor(notADatabase.get(), nullptr, &client); }),
            eQeNotThatKindOfClass);
  // The reactor passed is a valid one, so it is the object in the database's place that is
  // refused.
  EXPECT_EQ(raisedCode([&] { accessor.removeXrefUnloadReactor(notADatabase.get(), made.get()); }),
            eQeNotThatKindOfClass);
  // Null is refused with the same error as an object of the wrong class.
  EXPECT_EQ(raisedCode([&] { accessor.removeXrefUnloadReactor(nullptr, made.get()); }), eQeNotThatKindOfClass);
  // A reactor of another kind is refused.
  QeDbDatabasePtr db = newDrawing();
  EXPECT_EQ(raisedCode([&] { accessor.addXrefUnloadReactor(db.get(), notADatabase.get(), &client); }),
            eQeNotThatKindOfClass);
  // The cached id passed on is the drawing's model space.
  EXPECT_EQ(accessor.databaseCachedId(db.get()), db->modelSpaceId());
  // Unlike the removal above, this call accepts null and answers a null id; an object that is not
  // a database is still an error.
  EXPECT_TRUE(accessor.databaseCachedId(nullptr).isNull());
  EXPECT_EQ(raisedCode([&] { accessor.databaseCachedId(notADatabase.get()); }), eQeNotThatKindOfClass);
}

}  // namespace
