#include <algorithm>
#include <optional>

#include "tests/database/tables/RecordsTestSupport.h"
#include "database/tables/QeDbViewportTable.h"
#include "database/render/QeDbSun.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbXrecord.h"
#include "database/render/QeDbVisualStyle.h"
#include "tests/database/core/ClassesForOneTest.h"
#include "tests/database/core/NarrowTestFilers.h"

// The viewport table's close hand-over and the round trip of the lighting
// and display settings of each configuration.

namespace {

class TablesViewportTest : public RecordsTest {
protected:
  void SetUp() override {
    RecordsTest::SetUp();
  }
  QeSmartPtr<QeDbViewportTableRecord> addViewport(const char16_t* name, double x0, double y0, double x1, double y1) {
    QeSmartPtr<QeDbViewportTableRecord> record = addRecord<QeDbViewportTableRecord>(vports.get(), name);
    QeDbViewportRecordImpl* v = fields(record.get());
    v->lowerLeftCorner = QeGePoint2d(x0, y0);
    v->upperRightCorner = QeGePoint2d(x1, y1);
    return record;
  }
  static QeDbViewportRecordImpl* fields(QeDbObject* record) {
    return dynamic_cast<QeDbViewportRecordImpl*>(record->impl());
  }
  std::vector<QeString> markers() {
    std::vector<QeString> texts;
    const QeResBufPtr chain = qedbReadRoundTrip(vports.get());
    for (QeResBuf* rb = chain.get(); rb; rb = rb->nextPtr())
      if (rb->restype() == 102) texts.push_back(rb->getString());
    return texts;
  }
};

TEST_F(TablesViewportTest, ClosingAModifiedTableHandsTheActiveViewportOver) {
  // Each record carries its own elevation: the database's tells which one
  // was handed over.
  auto withElevation = [&](QeSmartPtr<QeDbViewportTableRecord> record, double elevation) {
    fields(record.get())->ucsPerViewport = true;
    fields(record.get())->view.elevation = elevation;
    return record->objectId();
  };
  withElevation(addViewport(u"Other", 0, 0, 1, 1), 1.0);
  withElevation(addViewport(u"*Active", 0, 0, 0.5, 1), 2.0);
  withElevation(addViewport(u"*ACTIVE", 0.5, 0, 1, 1), 3.0);
  const QeDbObjectId tableId = vports->objectId();
  vports.release();
  EXPECT_EQ(db->getELEVATION(), 2.0);

  // Opened and closed without a change: nothing.
  header().m_ELEVATION = -1.0;
  qedbTablesOpen(tableId, QeDb::kForWrite).release();
  EXPECT_EQ(db->getELEVATION(), -1.0);

  // Paper space current: the active viewport is left alone.
  db->headerUnits().tilemode = false;
  vports = qedbTablesOpenAs<QeDbViewportTable>(tableId, QeDb::kForWrite);
  withElevation(addViewport(u"*Active", 0, 0, 1, 1), 4.0);
  vports.release();
  EXPECT_EQ(db->getELEVATION(), -1.0);
}

// The active record hands its UCS over at its own close too, and only a
// changed active record while model space is current.
TEST_F(TablesViewportTest, ClosingTheChangedActiveRecordHandsItsUcsOver) {
  auto withElevation = [&](QeSmartPtr<QeDbViewportTableRecord> record, double elevation) {
    fields(record.get())->ucsPerViewport = true;
    fields(record.get())->view.elevation = elevation;
    return record->objectId();
  };
  const QeDbObjectId active = withElevation(addViewport(u"*Active", 0, 0, 1, 1), 5.0);
  const QeDbObjectId other = withElevation(addViewport(u"Other", 0, 0, 1, 1), 6.0);
  vports.release();
  struct Case {
    const char* name;
    QeDbObjectId id;
    bool modelSpace;
    bool changed;
    double elevation;  // the database's after the close
  };
  const Case cases[] = {
      {"changed active record", active, true, true, 5.0},
      {"another record", other, true, true, -1.0},
      {"paper space current", active, false, true, -1.0},
      {"closed unchanged", active, true, false, -1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    header().m_ELEVATION = -1.0;
    db->headerUnits().tilemode = c.modelSpace;
    {
      QeDbObjectPtr record = qedbTablesOpen(c.id, QeDb::kForWrite);
      if (c.changed) record->checkOpenForWrite();
    }
    EXPECT_EQ(db->getELEVATION(), c.elevation);
  }
}

TEST_F(TablesViewportTest, LightingAndDisplaySettingsTravelPerConfiguration) {
  QeSmartPtr<QeDbViewportTableRecord> a = addViewport(u"*Active", 0, 0, 0.5, 1);
  QeSmartPtr<QeDbViewportTableRecord> twin = addViewport(u"*Active", 0, 0, 0.5, 1);
  QeSmartPtr<QeDbViewportTableRecord> b = addViewport(u"*Active", 0.5, 0, 1, 1);
  QeDbViewportRecordImpl* va = fields(a.get());
  QeDbViewportRecordImpl* vb = fields(b.get());
  va->gridFlags = 6;
  va->view.gridMajor = 9;
  va->view.defaultLightingOn = false;
  va->view.defaultLightingType = 2;
  va->view.brightness = 12.5;
  va->view.contrast = -3.0;
  va->view.backgroundId = continuous;  // any object that opens
  fields(twin.get())->view.brightness = 99.0;  // same configuration: not written
  vb->view.gridMajor = 3;
  a.release();  // the impls stay alive with the database
  twin.release();
  b.release();
  QeDbSymbolTableImpl* impl = qedbTableImpl(vports.get());

  // Only releases 14 to 2004 carry the pairs.
  for (int version : {17, 26}) {
    impl->saveRoundTripData(vports.get(), 0, version);
    EXPECT_TRUE(markers().empty()) << version;
  }
  impl->saveRoundTripData(vports.get(), 0, 23);
  const QeString keyA(u"VTR_0.000_0.000_0.500_1.000_"), keyB(u"VTR_0.500_0.000_1.000_1.000_");
  std::vector<QeString> expected{keyA + u"BACKGROUND"};
  for (const QeString& key : {keyA, keyB})
    for (const char16_t* word : {u"GRIDDISPLAY", u"GRIDMAJOR", u"DEFAULTLIGHTING", u"DEFAULTLIGHTINGTYPE",
                                 u"BRIGHTNESS", u"CONTRAST"})
      expected.push_back(key + word);
  std::vector<QeString> got = markers();
  std::sort(got.begin(), got.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);

  // Loading: a pair of an unknown configuration and a value of the wrong
  // group stay in the chain; the rest goes back into the records.
  QeResBufPtr chain = qedbReadRoundTrip(vports.get());
  for (QeResBufPtr rb = chain; rb; rb = rb->next()) {
    if (rb->restype() == 102 && rb->getString() == keyB + u"CONTRAST") {
      QeResBufPtr wrong = rbInt16(70, 4);
      wrong->setNext(rb->next()->next().get());
      rb->setNext(wrong.get());
      break;
    }
  }
  QeResBuf::last(chain.get())
      ->setNext(recordsChain({rbString(102, u"VTR_9.000_9.000_9.000_9.000_GRIDMAJOR"), rbInt16(70, 1)}).get());
  qedbWriteRoundTrip(vports.get(), chain.get());
  va->gridFlags = vb->gridFlags = 3;
  va->view = QeViInfo();
  vb->view = QeViInfo();
  vb->view.contrast = 7.0;
  impl->restoreRoundTripData(vports.get(), 0, 23);
  EXPECT_EQ(va->gridFlags, 6);
  EXPECT_EQ(va->view.gridMajor, 9);
  EXPECT_FALSE(va->view.defaultLightingOn);
  EXPECT_EQ(va->view.defaultLightingType, 2);
  EXPECT_EQ(va->view.brightness, 12.5);
  EXPECT_EQ(va->view.contrast, -3.0);
  EXPECT_EQ(va->view.backgroundId, continuous);
  EXPECT_EQ(vb->view.gridMajor, 3);
  EXPECT_EQ(vb->view.contrast, 7.0);  // the misfiled value left it alone
  EXPECT_EQ(markers(), (std::vector<QeString>{u"VTR_9.000_9.000_9.000_9.000_GRIDMAJOR"}));
  int left70 = 0;
  chain = qedbReadRoundTrip(vports.get());
  for (QeResBuf* rb = chain.get(); rb; rb = rb->nextPtr())
    if (rb->restype() == 70) left70 += rb->getInt16();
  EXPECT_EQ(left70, 5);

  // Saved and taken back whole, the pairs leave no xrecord nor an empty
  // extension dictionary on the table.
  qedbWriteRoundTrip(vports.get(), nullptr);
  impl->saveRoundTripData(vports.get(), 0, 23);
  ASSERT_FALSE(markers().empty());
  impl->restoreRoundTripData(vports.get(), 0, 23);
  EXPECT_FALSE(qedbReadRoundTrip(vports.get()));
  EXPECT_TRUE(vports->extensionDictionaryId().isNull());
}

}  // namespace

namespace {

// Handing the active viewport's UCS over turns the viewports that follow
// the UCS to look down on the new plane when it changed.
TEST_F(TablesViewportTest, HandingTheUcsOverTurnsTheViewportsThatFollowIt) {
  const QeDbObjectId active = [&] {
    QeSmartPtr<QeDbViewportTableRecord> record = addViewport(u"*Active", 0, 0, 0.5, 1);
    fields(record.get())->ucsPerViewport = true;
    return record->objectId();
  }();
  auto follower = [&](const char16_t* name, bool follows) {
    QeSmartPtr<QeDbViewportTableRecord> record = addViewport(name, 0.5, 0, 1, 1);
    QeViInfo& view = fields(record.get())->view;
    view.viewMode = follows ? 0x08 : 0;
    view.viewTarget = QeGePoint3d(5.0, 5.0, 5.0);
    view.viewCenter = QeGePoint2d(7.0, 7.0);
    view.twistAngle = 0.7;
    return record->objectId();
  };
  const QeDbObjectId follows = follower(u"Follows", true), stays = follower(u"Stays", false);
  vports.release();
  // The record's sun comes last; without the render classes it is all that
  // fails (eQeNotInitializedYet).
  auto apply = [](QeDbObject* record) {
    try {
      qedbApplyActiveUcs(record, false);
    } catch (const QeError& error) {
      EXPECT_EQ(error.code(), eQeNotInitializedYet);
      EXPECT_EQ(QeDbSun::desc(), nullptr);
    }
  };

  // The UCS turned a quarter about X: its plane's normal is -Y.
  {
    QeDbObjectPtr record = qedbTablesOpen(active, QeDb::kForWrite);
    QeViInfo& view = fields(record.get())->view;
    view.ucsOrigin = QeGePoint3d(1.0, 2.0, 3.0);
    view.ucsXAxis = QeGeVector3d(1.0, 0.0, 0.0);
    view.ucsYAxis = QeGeVector3d(0.0, 0.0, 1.0);
    view.elevation = 4.0;
    apply(record.get());
  }
  EXPECT_EQ(db->getUCSORG(), QeGePoint3d(1.0, 2.0, 3.0));
  EXPECT_EQ(db->getUCSYDIR(), QeGeVector3d(0.0, 0.0, 1.0));
  EXPECT_EQ(db->getELEVATION(), 4.0);
  struct Case {
    QeDbObjectId id;
    bool turned;
  };
  for (const Case& c : {Case{follows, true}, Case{stays, false}}) {
    QeDbObjectPtr record = qedbTablesOpen(c.id);
    const QeViInfo& view = fields(record.get())->view;
    EXPECT_EQ(view.viewDirection.isEqualTo(QeGeVector3d(0.0, -1.0, 0.0)), c.turned);
    EXPECT_EQ(view.viewCenter == QeGePoint2d(7.0, 7.0), !c.turned);
    if (c.turned) {
      EXPECT_EQ(view.viewTarget, QeGePoint3d(0.0, 0.0, 0.0));
    }
    // Untwisted: the UCS X axis already runs along the view's own.
    EXPECT_EQ(view.twistAngle, c.turned ? 0.0 : 0.7);
  }

  // Closed again with the same UCS: nothing turns.
  {
    QeDbObjectPtr record = qedbTablesOpen(follows, QeDb::kForWrite);
    fields(record.get())->view.viewCenter = QeGePoint2d(9.0, 9.0);
  }
  {
    QeDbObjectPtr record = qedbTablesOpen(active, QeDb::kForWrite);
    apply(record.get());
  }
  QeDbObjectPtr record = qedbTablesOpen(follows);
  EXPECT_EQ(fields(record.get())->view.viewCenter, QeGePoint2d(9.0, 9.0));
}

}  // namespace

namespace {

// A centre beyond any drawing is reported and, when fixing, brought back;
// a centre within range is no finding.
TEST_F(TablesViewportTest, AnAuditBringsBackACentreThatIsFarOff) {
  struct Case {
    double x, y;
    int found;
  };
  for (const Case& c : {Case{1e101, 0.0, 1}, Case{0.0, -2e101, 1}, Case{1e99, 1e99, 0}}) {
    SCOPED_TRACE(c.x);
    QeSmartPtr<QeDbViewportTableRecord> record = addViewport(u"Far", 0, 0, 1, 1);
    fields(record.get())->view.viewCenter = QeGePoint2d(c.x, c.y);
    QeAuditInfo report;
    record->audit(&report);
    EXPECT_EQ(report.errorsFound(), c.found);
    EXPECT_EQ(fields(record.get())->view.viewCenter, QeGePoint2d(c.x, c.y));
    QeAuditInfo fix;
    fix.setFixing(true);
    record->audit(&fix);
    EXPECT_EQ(fix.errorsFixed(), c.found);
    const QeGePoint2d centre = fields(record.get())->view.viewCenter;
    EXPECT_EQ(std::fabs(centre.x) <= 1e100 && std::fabs(centre.y) <= 1e100, true);
    record->erase(true);
  }
}

}  // namespace

namespace {

// After a load, a viewport record without a visual style takes the one its
// render mode names; from 2007 on every one is "2dWireframe" and the render
// mode goes. One that has a style keeps it.
TEST_F(TablesViewportTest, LoadedRecordsTakeAVisualStyleFromTheirRenderMode) {
  QeDbObjectPtr opened = db->visualStyleDictionaryId(true).openObjectOrThrow(QeDb::kForWrite);
  auto* styles = dynamic_cast<QeDbDictionary*>(opened.get());
  ASSERT_NE(styles, nullptr);
  const auto addStyle = [&](const char16_t* name) {
    QeDbXrecordPtr entry = QeDbXrecord::createObject();
    return styles->putByName(QeString(name), entry.get());
  };
  const QeDbObjectId wire = addStyle(u"2dWireframe"), gouraud = addStyle(u"Gouraud");
  if (styles->has(QeString(u"Hidden"))) styles->remove(QeString(u"Hidden"));
  opened.release();
  struct Case {
    int version;
    std::uint8_t renderMode;
    bool hasStyle;
    QeDbObjectId style;
    std::uint8_t renderModeAfter;
  };
  const std::vector<Case> cases = {
      {25, 4, false, gouraud, 4}, {25, 0, false, wire, 0}, {25, 2, false, QeDbObjectId(), 2},
      {27, 4, false, wire, 0},    {27, 4, true, gouraud, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.version) + " render mode " + std::to_string(c.renderMode));
    QeSmartPtr<QeDbViewportTableRecord> record = addViewport(u"*Active", 0, 0, 1, 1);
    QeDbViewportRecordImpl* v = fields(record.get());
    v->view.renderMode = c.renderMode;
    if (c.hasStyle) v->view.visualStyle = gouraud;
    v->restoreRoundTripData(record.get(), 0, c.version);
    EXPECT_EQ(v->view.visualStyle, c.style);
    EXPECT_EQ(v->view.renderMode, c.renderModeAfter);
  }
}

// A drawing file keeps the render mode from version 22 on and the lighting,
// background and visual style from 26 on; what an older file does not keep
// comes back as the default (render mode) or stays as it was.
TEST_F(TablesViewportTest, ViewParametersFileByVersion) {
  QeSmartPtr<QeDbViewportTableRecord> source = addViewport(u"Source", 0, 0, 1, 1);
  QeViInfo& out = fields(source.get())->view;
  out.renderMode = 4;
  out.brightness = 0.5;
  out.defaultLightingOn = false;
  struct Case {
    int version;
    std::uint8_t renderMode;
    double brightness;
    bool lightingOn;
  };
  for (const Case& c : {Case{21, 0, 0.75, true}, Case{23, 4, 0.75, true}, Case{27, 4, 0.5, false}}) {
    SCOPED_TRACE("version " + std::to_string(c.version));
    FileDwgFiler filer;
    filer.db = db.get();
    filer.version = c.version;
    source->writeDwgFields(&filer);
    QeSmartPtr<QeDbViewportTableRecord> target = addViewport(u"Target", 0, 0, 1, 1);
    QeViInfo& in = fields(target.get())->view;
    in.renderMode = 6;
    in.brightness = 0.75;
    filer.rewind();
    target->readDwgFields(&filer);
    EXPECT_EQ(filer.bytesRemaining(), 0);
    EXPECT_EQ(in.renderMode, c.renderMode);
    EXPECT_EQ(in.brightness, c.brightness);
    EXPECT_EQ(in.defaultLightingOn, c.lightingOn);
    target->erase(true);
  }
}

// The standard visual styles need their class, registered for these tests
// alone and taken away once their database is gone.
class TablesViewportStylesTest : public TablesViewportTest {
protected:
  void SetUp() override {
    classes.emplace(QeDbVisualStyle::desc() != nullptr, &qedbRenderInitClasses, &qedbRenderUninitClasses);
    TablesViewportTest::SetUp();
  }
  void TearDown() override {
    TablesViewportTest::TearDown();
    classes.reset();
  }
  std::optional<ClassesForOneTest> classes;
};

// A drawing from before visual styles may come without their dictionary:
// the restore makes it, with the standard styles, and the record still
// takes the style its render mode names.
TEST_F(TablesViewportStylesTest, LoadedRecordsMakeTheMissingVisualStyleDictionary) {
  struct Case {
    int version;
    std::uint8_t renderMode;
    const char16_t* style;
    std::uint8_t renderModeAfter;
  };
  for (const Case& c : {Case{25, 4, u"Gouraud", 4}, Case{21, 1, u"Wireframe", 1}, Case{27, 4, u"2dWireframe", 0}}) {
    SCOPED_TRACE("version " + std::to_string(c.version) + " render mode " + std::to_string(c.renderMode));
    {
      QeDbObjectPtr root = db->namedObjectsDictionaryId().openObjectOrThrow(QeDb::kForWrite);
      auto* named = static_cast<QeDbDictionary*>(root.get());
      const QeDbObjectId old = named->getIdAt(QeString(u"ACAD_VISUALSTYLE"));
      if (!old.isNull()) {
        named->remove(old);
        old.openObjectOrThrow(QeDb::kForWrite)->erase(true);
      }
    }
    ASSERT_TRUE(db->visualStyleDictionaryId(false).isNull());
    QeSmartPtr<QeDbViewportTableRecord> record = addViewport(u"*Active", 0, 0, 1, 1);
    QeDbViewportRecordImpl* v = fields(record.get());
    v->view.renderMode = c.renderMode;
    v->restoreRoundTripData(record.get(), 0, c.version);
    const QeDbObjectId styles = db->visualStyleDictionaryId(false);
    ASSERT_FALSE(styles.isNull());
    QeDbObjectPtr opened = styles.openObjectOrThrow(QeDb::kForRead);
    const QeDbObjectId expected = static_cast<QeDbDictionary*>(opened.get())->getIdAt(QeString(c.style));
    EXPECT_FALSE(expected.isNull());
    EXPECT_EQ(v->view.visualStyle, expected);
    EXPECT_EQ(v->view.renderMode, c.renderModeAfter);
  }
}

}  // namespace
