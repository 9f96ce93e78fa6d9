// What the running engine answers now that the database reads its own
// state instead of asking hooks nothing installed: VISRETAIN, the layers'
// per-viewport overrides, the code page of legacy record names, the
// external-reference blocks of the audits and the active viewport's UCS.
// (No drawing of the corpus sets VISRETAIN to 0, another DWGCODEPAGE than
// ANSI_1252, per-viewport overrides or an external reference.)

#include "host_test_support.h"

#include <gtest/gtest.h>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeAuditInfo.h"
#include "database/core/QeResBuf.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/layouts/QeDbAbstractView.h"
#include "database/render/QeDbSun.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "database/tables/QeDbRecordNames.h"
#include "database/tables/QeDbViewportTable.h"
#include "database/tables/QeDbViewportTableRecord.h"
#include "host/ExHostAppServices.h"

namespace
{

// Every test starts with a drawing of its own, so a header variable or record changed in one test
// is not seen by the next. Only the services behind testServices() are shared.
class HostEngineMends : public ::testing::Test
{
protected:
  // attach() takes over the reference that newDrawingDatabase() hands out, so none is left over
  // when db goes away. The tests look up "*Active" and layer "0" without creating them, so they
  // rely on the new database already holding these records.
  void SetUp() override { db.attach(testServices().newDrawingDatabase(true)); }
  QeDbDatabasePtr db;

  // A table that cannot be opened gives a null id instead of a failure here, so callers check the
  // id, or the object opened from it, before going on.
  QeDbObjectId record(const QeDbObjectId& tableId, const char16_t* name)
  {
    QeSmartPtr<QeDbSymbolTable> table = qedbTablesOpenAs<QeDbSymbolTable>(tableId);
    return table ? table->getIdAt(QeString(name)) : QeDbObjectId();
  }
};

TEST_F(HostEngineMends, VisRetainIsTheDrawingsOwn)
{
  EXPECT_TRUE(qedbVisRetain(db.get()));
  // A fixed answer of true would pass the first check as well; only switching the variable off
  // shows that the answer comes from this database.
  db->setVISRETAIN(false);
  EXPECT_FALSE(qedbVisRetain(db.get()));
}

TEST_F(HostEngineMends, LayerOverridesOfAViewportAreFound)
{
  const QeDbObjectId viewport = record(db->viewportTableId(), u"*Active");
  ASSERT_FALSE(viewport.isNull());
  // Opened for write because the override xrecord is put under this layer further down.
  QeSmartPtr<QeDbLayerRecord> layer =
    qedbTablesOpenAs<QeDbLayerRecord>(record(db->layerTableId(), u"0"), QeDb::kForWrite);
  ASSERT_TRUE(layer);
  EXPECT_FALSE(layer->hasViewportOverrides());

  // The override is built by hand as three linked buffers: 102 with the key of the colour entry,
  // 335 with the handle of the viewport it applies to, and 420 with the colour itself.
  QeResBufPtr chain = QeResBuf::newWithRestype(102);
  chain->setString(QeDbLayerOverride::entryKey(QeDbLayerOverride::kColor));
  QeResBufPtr owner = QeResBuf::newWithRestype(335);
  owner->setHandle(viewport.handle());
  QeResBufPtr value = QeResBuf::newWithRestype(420);
  // 0xC3000001 does not fit a positive 32-bit integer, so the cast stores the same bits as
  // -1023410175. The check at the end compares them as unsigned again.
  value->setInt32(static_cast<std::int32_t>(0xC3000001u));
  chain->setNext(owner.get());
  owner->setNext(value.get());
  QeDbXrecordPtr xrecord =
    openXrecordAtKey(layer.get(), QeDbLayerOverride::xrecordKey(QeDbLayerOverride::kColor), true, 1);
  ASSERT_TRUE(xrecord);
  xrecord->setFromRbChain(chain.get());
  // The xrecord is still open for write; it is let go before the layer is asked, because the
  // answers below depend on its contents.
  xrecord.release();

  EXPECT_TRUE(layer->hasViewportOverrides());
  // Starts as false, so a true afterwards can only have been set by the call.
  bool overridden = false;
  const QeCmColor color = layer->colorForViewport(viewport, &overridden);
  EXPECT_TRUE(overridden);
  EXPECT_EQ(color.color(), 0xC3000001u);
}

TEST_F(HostEngineMends, LegacyRecordNamesUseTheDrawingsCodePage)
{
  const QeString name(u"\u0421\u043b\u043e\u0439");  // a Cyrillic word
  EXPECT_EQ(qedbDatabaseCodePage(db.get()), 30);
  // Code page 30 has no Cyrillic letters, so each of the four characters becomes an underscore.
  EXPECT_EQ(qedbLegacyRecordName(name, qedbDatabaseCodePage(db.get())), QeString(u"____"));
  db->setDWGCODEPAGE(29);  // ANSI_1251
  EXPECT_EQ(qedbDatabaseCodePage(db.get()), 29);
  // Code page 29 has the letters, so the name survives, but in upper case: U+043B becomes U+041B,
  // while the first letter is a capital already and stays.
  EXPECT_EQ(qedbLegacyRecordName(name, qedbDatabaseCodePage(db.get())), QeString(u"\u0421\u041b\u041e\u0419"));
}

TEST_F(HostEngineMends, AuditsSeeExternalReferenceBlocks)
{
  QeSmartPtr<QeDbBlockTableRecord> block = QeDbBlockTableRecord::createObject();
  block->setName(QeString(u"Site"));
  qedbblock::setXrefPath(block.get(), QeString(u"site.dwg"));
  // The flag is set on the implementation object, and the cast gives null if the block has another
  // one, hence the assertion before its use.
  auto* fields = dynamic_cast<QeDbBlockTableRecordImpl*>(block->impl());
  ASSERT_TRUE(fields);
  fields->setFlag(QeDbBlockFlags::kExternalReference, true);  // as a file marks it
  QeSmartPtr<QeDbSymbolTable> blocks = qedbTablesOpenAs<QeDbSymbolTable>(db->blockTableId(), QeDb::kForWrite);
  ASSERT_TRUE(blocks);
  blocks->add(block.get());
  QeDbXrefBlockInfo info;
  ASSERT_TRUE(qedbQueryXrefBlock(block.get(), info));
  EXPECT_TRUE(info.isExternalReference);
  EXPECT_TRUE(info.hasPath);
  // The flag and the path alone do not make a reference resolved; nothing has loaded site.dwg
  // here.
  EXPECT_FALSE(info.isResolved);
}

TEST_F(HostEngineMends, ClosingTheViewportTableHandsTheActiveUcsToTheDrawing)
{
  const QeDbObjectId tableId = db->viewportTableId();
  const QeDbObjectId active = record(tableId, u"*Active");
  ASSERT_FALSE(active.isNull());
  {
    // The inner scope closes the record before the table is opened, so the edited view is in place
    // when the table closes.
    QeDbObjectPtr opened = qedbTablesOpen(active, QeDb::kForWrite);
    auto* fields = dynamic_cast<QeDbViewportRecordImpl*>(opened->impl());
    ASSERT_TRUE(fields);
    // A system turned by 90 degrees about Z and moved to (10, 20), with an elevation of 5. None of
    // these are the values of the world system, so a drawing left at its defaults fails the
    // checks.
    fields->view.ucsOrigin = QeGePoint3d(10.0, 20.0, 0.0);
    fields->view.ucsXAxis = QeGeVector3d(0.0, 1.0, 0.0);
    fields->view.ucsYAxis = QeGeVector3d(-1.0, 0.0, 0.0);
    fields->view.elevation = 5.0;
  }
  ASSERT_TRUE(db->getTILEMODE());
  QeSmartPtr<QeDbViewportTable> table = qedbTablesOpenAs<QeDbViewportTable>(tableId, QeDb::kForWrite);
  ASSERT_TRUE(table);
  // Adding a second record gives the table a change of its own. It is not the active one, so its
  // UCS must not end up in the drawing.
  QeSmartPtr<QeDbViewportTableRecord> other = QeDbViewportTableRecord::createObject();
  other->setName(QeString(u"Other"));
  table->add(other.get());
  other.release();
  // This is the close under test. The new record was released just before, so the table goes last
  // and the drawing is read only afterwards.
  table.release();
  EXPECT_EQ(db->getUCSORG(), QeGePoint3d(10.0, 20.0, 0.0));
  EXPECT_EQ(db->getUCSXDIR(), QeGeVector3d(0.0, 1.0, 0.0));
  EXPECT_EQ(db->getUCSYDIR(), QeGeVector3d(-1.0, 0.0, 0.0));
  EXPECT_EQ(db->getELEVATION(), 5.0);
}

// Closing the changed active record hands it to the layouts whatever its
// UCS setting: a record without a sun gets one.
TEST_F(HostEngineMends, ClosingTheChangedActiveRecordGivesItASun)
{
  const QeDbObjectId active = record(db->viewportTableId(), u"*Active");
  ASSERT_FALSE(active.isNull());
  ASSERT_TRUE(db->getTILEMODE());
  // Both rounds work on the same record, so the second would find the sun made by the first if the
  // id were not cleared again.
  for (const bool ucsPerViewport : {true, false})
  {
    SCOPED_TRACE(ucsPerViewport ? "UCS per viewport" : "UCS of the drawing");
    {
      QeDbObjectPtr object = qedbTablesOpen(active, QeDb::kForWrite);
      auto* opened = dynamic_cast<QeDbViewportRecord*>(object.get());
      ASSERT_TRUE(opened);
      opened->viewInfoForWrite().sunId = QeDbObjectId();
      opened->setUcsPerViewport(ucsPerViewport);
    }
    // The sun appears when the write above is closed, so the record is opened anew to read its id.
    QeDbObjectPtr closed = qedbTablesOpen(active);
    ASSERT_TRUE(dynamic_cast<QeDbViewportRecord*>(closed.get()));
    const QeDbObjectId sunId = dynamic_cast<QeDbViewportRecord*>(closed.get())->viewInfo().sunId;
    ASSERT_FALSE(sunId.isNull());
    QeDbObjectPtr sun = sunId.openObjectOrThrow(QeDb::kForRead);
    EXPECT_TRUE(dynamic_cast<QeDbSun*>(sun.get()));
    // The id must lead to a sun object owned by the viewport record, not merely be filled in.
    EXPECT_EQ(sun->ownerId(), active);
  }
}

// An audit that finds the active view's centre beyond any drawing reports
// it and, when fixing, fits the view to the drawing again.
TEST_F(HostEngineMends, AnAuditFitsAViewWhoseCentreIsFarOff)
{
  {
    // The line spans 20 by 10 units with its middle at (20, 15); the fitted view is checked
    // against these numbers. The scope closes the line and model space before the audit needs
    // their extents.
    QeSmartPtr<QeDbLine> line = QeDbLine::createObject();
    line->setStartPoint(QeGePoint3d(10.0, 10.0, 0.0));
    line->setEndPoint(QeGePoint3d(30.0, 20.0, 0.0));
    QeDbObjectPtr space = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
    qedbblock::appendEntity(static_cast<QeDbBlockTableRecord*>(space.get()), line.get());
  }
  const QeDbObjectId active = record(db->viewportTableId(), u"*Active");
  ASSERT_FALSE(active.isNull());
  QeDbObjectPtr object = qedbTablesOpen(active, QeDb::kForWrite);
  auto* fields = dynamic_cast<QeDbViewportRecordImpl*>(object->impl());
  ASSERT_TRUE(fields);
  fields->view.viewCenter = QeGePoint2d(1e101, 0.0);
  // Fixing is not switched on, so this pass counts the error and must leave the centre as it was.
  QeAuditInfo report;
  object->audit(&report);
  EXPECT_EQ(report.errorsFound(), 1);
  EXPECT_EQ(fields->view.viewCenter, QeGePoint2d(1e101, 0.0));
  // A fresh audit object keeps the count of the first pass out of this one.
  QeAuditInfo fix;
  fix.setFixing(true);
  object->audit(&fix);
  EXPECT_EQ(fix.errorsFixed(), 1);
  const QeAbstractViewPE* pe = qedbAbstractViewPEOf(object.get());
  ASSERT_TRUE(pe);
  // The line's middle in the middle of the view.
  QeGePoint3d middle(20.0, 15.0, 0.0);
  middle.transformBy(pe->worldToEye(object.get()));
  EXPECT_NEAR(middle.x, 0.0, 1e-6);
  EXPECT_NEAR(middle.y, 0.0, 1e-6);
  // Fitted with the usual margin of 2%.
  EXPECT_NEAR(pe->fieldWidth(object.get()), 20.0 * 1.02, 1e-9);
  // The sides come to 20.4 and 10.2: each follows the line's own extent, and neither is stretched
  // to another aspect ratio.
  EXPECT_NEAR(pe->fieldHeight(object.get()), 10.0 * 1.02, 1e-9);
}

} // namespace
