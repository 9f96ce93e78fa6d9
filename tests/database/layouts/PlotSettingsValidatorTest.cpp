/*
 * Drives the plot settings validator over a real drawing and checks the values it leaves in a
 * layout's settings. The fixture starts the entity, viewport and record classes, attaches the view
 * protocols, repairs the layouts and holds Layout1 open for writing. Tests call a setter, check
 * its result code, where 0 means success, and then read the stored fields directly. Later
 * expectations often rest on what earlier calls in the same test left behind, so the order of
 * calls matters.
 */
#include <cmath>
#include <optional>

#include "database/core/QeDbXrecord.h"
#include "database/entities/QeDbEntity.h"
#include "database/layouts/QeDbAbstractView.h"
#include "database/layouts/QeDbAdapterProtocols.h"
#include "database/layouts/QeDbViewport.h"
#include "database/tables/QeDbLayerTable.h"
#include "database/tables/QeDbViewportTableRecord.h"
#include "tests/database/layouts/LayoutsTestSupport.h"

namespace {
class LayoutsValidatorTest : public LayoutsTest {
protected:
  // The order counts: the viewport and record classes must be registered before the protocols
  // attach to them, and stale protocols must be ended before new ones start.
  void SetUp() override {
    LayoutsTest::SetUp();
    qedbServicesInitClasses();
    qedbEntityInitClasses();
    qedbViewportInitClasses();
    qedbRecordsInitClasses();
    ensureViewProtocols();
    // Built here and not with the fixture, because the constructor attaches the protocols at once
    // and the classes have to exist by then.
    protocols.emplace();
    validator = qedbNewPlotSettingsValidator();
    // LayoutsTest::SetUp adds block records but no layout, so this has to run before Layout1 is
    // looked up.
    qedblayout::repairLayouts(db.get());
    paper = openLayout(qedblayout::findLayoutNamed(db.get(), QeString(u"Layout1")), QeDb::kForWrite);
    // The sheet the paper layout plots through.
    QeDbViewportPtr sheet = QeDbViewport::createObject();
    // A view height equal to the viewport height makes one drawing unit one paper unit: 210 / 210
    // = 1.
    sheet->setWidth(297.0);
    sheet->setHeight(210.0);
    sheet->setViewHeight(210.0);
    qedbblock::appendEntity(openBlock(paper->blockTableRecordId(), QeDb::kForWrite).get(), sheet.get());
    // Runs after the append, so that the new viewport is in the block when the lists are rebuilt.
    qedbRefreshViewportLists(paper.get());
  }
  // The layout held open for writing goes before the base class takes the drawing down, and the
  // protocols stay until that is done.
  void TearDown() override {
    paper.release();
    validator.release();
    LayoutsTest::TearDown();
    protocols.reset();
  }
  // Gives the stored fields themselves, such as the name "none_device" that is kept when the
  // device is chosen as "none".
  QeDbPlotSettingsImpl* impl() { return qedbPlotSettingsImpl(paper.get()); }
  QeString media() { return impl()->canonicalMediaName; }

  // The tests use this validator, which is a separate object from the one the host hands out.
  QeDbPlotSettingsValidatorPtr validator;
  QeDbLayoutPtr paper;
  // The view protocols, given back after the drawing when started here.
  std::optional<OwnAdapterProtocols> protocols;
};
}  // namespace

TEST_F(LayoutsValidatorTest, MediaTableHasItsRowsInOrder) {
  // Asserted first because the rows below are read by index without a bounds check; 139 is the
  // last valid one.
  ASSERT_EQ(qedbMediaTableSize(), 140);
  const QeDbMediaRow* rows = qedbMediaTable();
  EXPECT_EQ(QeString(rows[62].canonicalName), QeString(u"ISO_A4_(297.00_x_210.00_MM)"));
  EXPECT_EQ(QeString(rows[94].canonicalName), QeString(u"Letter_(8.50_x_11.00_Inches)"));
  // Units follow the paper names: 0 is inches, 1 millimetres and 2 pixels.
  EXPECT_EQ(rows[94].units, 0);
  EXPECT_EQ(QeString(rows[139].canonicalName), QeString(u"Sun_Standard_(900.00_x_1152.00_Pixels)"));
  EXPECT_EQ(rows[104].top, 0.750002);
  EXPECT_EQ(rows[136].units, 2);
}

TEST_F(LayoutsValidatorTest, NewValidatorListsTheTwoBuiltInDevicesOnly) {
  std::vector<QeString> devices;
  validator->listDevices(devices);
  EXPECT_EQ(devices, (std::vector<QeString>{QeString(u"None"), QeString(u"DWF6 ePlot.pc3")}));
  std::vector<QeString> sheets;
  EXPECT_EQ(validator->listStyleSheets(sheets), 0);
  EXPECT_TRUE(sheets.empty());
  std::vector<QeString> names;
  EXPECT_EQ(validator->listMediaNames(paper.get(), names), 0);
  EXPECT_EQ(names.size(), 46u);
  EXPECT_EQ(validator->mediaDisplayNameAt(paper.get(), 0), QeString(u"Letter (8.50 x 11.00 Inches)"));
  // The 46 names have indexes 0 to 45. One past the end gives an empty name, while a negative
  // index throws, which is why that call is wrapped in a lambda.
  EXPECT_TRUE(validator->mediaDisplayNameAt(paper.get(), 46).isEmpty());
  EXPECT_EQ(tablesErrorCode([&] { validator->mediaDisplayNameAt(paper.get(), -1); }), eQeInvalidIndex);
}

TEST_F(LayoutsValidatorTest, DeviceChoiceAppliesItsDefaultPaperInMillimetres) {
  // The device is found although the case differs, and the empty paper name asks for the device's
  // default paper.
  EXPECT_EQ(validator->setPlotDevice(paper.get(), QeString(u"none"), QeString()), 0);
  EXPECT_EQ(impl()->plotConfigName, QeString(u"none_device"));
  EXPECT_EQ(media(), QeString(u"Letter_(8.50_x_11.00_Inches)"));
  // Inch papers are stored in millimetres: 8.5 x 25.4 = 215.9 and 11 x 25.4 = 279.4, with a
  // quarter inch margin of 6.35.
  EXPECT_NEAR(impl()->paperWidth, 215.9, 1e-9);
  EXPECT_NEAR(impl()->paperHeight, 279.4, 1e-9);
  EXPECT_NEAR(impl()->leftMargin, 6.35, 1e-9);
  EXPECT_NEAR(impl()->bottomMargin, 6.35, 1e-9);
  // A paper that came from the default is not remembered; only the explicit choice further down
  // is.
  EXPECT_TRUE(impl()->rememberedMediaName.isEmpty());
  EXPECT_EQ(validator->setPlotDevice(paper.get(), QeString(u"DWF6 ePlot.pc3"), QeString()), 0);
  EXPECT_EQ(media(), QeString(u"ANSI_A_(8.50_x_11.00_Inches)"));
  EXPECT_EQ(impl()->plotConfigDependency.fileName(), QeString(u"DWF6 ePlot.pc3"));
  EXPECT_EQ(validator->setPlotDevice(paper.get(), QeString(u"Unknown"), QeString()), eQeInvalidInput);
  EXPECT_EQ(validator->setPlotDevice(nullptr, QeString(u"None"), QeString()), eQeInvalidInput);
  // A named paper is remembered and preferred later.
  EXPECT_EQ(validator->setPlotDevice(paper.get(), QeString(u"None"), QeString(u"ISO_A3_(420.00_x_297.00_MM)")), 0);
  EXPECT_EQ(impl()->rememberedMediaName, QeString(u"ISO_A3_(420.00_x_297.00_MM)"));
  EXPECT_EQ(validator->setPlotDevice(paper.get(), QeString(u"DWF6 ePlot.pc3"), QeString()), 0);
  // No paper is named here, and None gave Letter at the start of the test. The remembered A3 now
  // wins over that default, even after a visit to another device.
  EXPECT_EQ(validator->setPlotDevice(paper.get(), QeString(u"None"), QeString()), 0);
  EXPECT_EQ(media(), QeString(u"ISO_A3_(420.00_x_297.00_MM)"));
}

TEST_F(LayoutsValidatorTest, ClosestPaperPicksByDistanceAndSetsRotationEitherWay) {
  struct Case {
    const char16_t* device;
    double w, h;
    int units;
    const char16_t* expected;
    int rotation;
  };
  // The rows run in order on one layout and share its rotation. The third asks for 800 x 600 and
  // gets the 600 x 800 paper, so the sides are swapped and the rotation becomes 1. The fourth
  // matches straight and expects the 1 left by the third, so moving it would change its result.
  const Case cases[] = {
      {u"DWF6 ePlot.pc3", 297, 210, 1, u"ISO_A4_(297.00_x_210.00_MM)", 0},
      {u"None", 8.5, 11, 0, u"ANSI_A_(8.50_x_11.00_Inches)", 0},
      {u"None", 800, 600, 2, u"Super_VGA_(600.00_x_800.00_Pixels)", 1},
      // A straight match leaves the rotation the settings have.
      {u"None", 297, 210, 1, u"ISO_A4_(297.00_x_210.00_MM)", 1},
  };
  for (const Case& c : cases) {
    // Choosing the device resets the paper for each case but leaves the rotation alone, which the
    // last case relies on.
    ASSERT_EQ(validator->setPlotDevice(paper.get(), QeString(c.device), QeString()), 0);
    EXPECT_EQ(validator->selectClosestMedia(paper.get(), c.w, c.h, c.units, false), 0);
    EXPECT_EQ(media(), QeString(c.expected));
    EXPECT_EQ(impl()->plotRotation, c.rotation);
  }
  // Unit code 3 lies outside the known 0 to 2.
  EXPECT_EQ(validator->selectClosestMedia(paper.get(), 1, 1, 3, false), eQeInvalidInput);
}

TEST_F(LayoutsValidatorTest, PixelPapersSwitchUnitsByTheMeasurementSystem) {
  ASSERT_EQ(validator->setPlotDevice(paper.get(), QeString(u"None"), QeString(u"VGA_(480.00_x_640.00_Pixels)")), 0);
  EXPECT_EQ(impl()->plotPaperUnits, 2);
  EXPECT_EQ(impl()->paperWidth, 480.0);
  // Pixels cannot carry over to a millimetre paper, so a unit has to be picked; measurement 1
  // leads to millimetres.
  db->headerUnits().measurement = 1;
  ASSERT_EQ(validator->setPaperMedia(paper.get(), QeString(u"ISO_A4_(210.00_x_297.00_MM)")), 0);
  EXPECT_EQ(impl()->plotPaperUnits, 1);
  // Pixel units are refused for a paper measured in millimetres, and the refusal leaves the stored
  // unit as it was. Inches are accepted for the same paper.
  EXPECT_EQ(validator->setPaperUnits(paper.get(), 2), eQeInvalidInput);
  EXPECT_EQ(impl()->plotPaperUnits, 1);
  EXPECT_EQ(validator->setPaperUnits(paper.get(), 0), 0);
  EXPECT_EQ(impl()->plotPaperUnits, 0);
}

TEST_F(LayoutsValidatorTest, StandardScalesByIndexAndByValue) {
  EXPECT_EQ(qedbFindStandardScale(1.0), 16);
  EXPECT_EQ(qedbFindStandardScale(0.125), 20);
  // The lookup by value does not find 1000, although index 33 below carries that very factor, so
  // this scale can be set by index only.
  EXPECT_EQ(qedbFindStandardScale(1000.0), -1);
  EXPECT_EQ(validator->setStandardScaleValue(paper.get(), 1000.0), eQeInvalidInput);
  EXPECT_EQ(validator->setStandardScaleIndex(paper.get(), 33), 0);
  EXPECT_EQ(impl()->standardScaleType, 33);
  EXPECT_EQ(impl()->standardScaleFactor, 1000.0);
  EXPECT_EQ(impl()->customScaleNumerator, 1000.0);
  EXPECT_EQ(validator->setStandardScaleIndex(paper.get(), 35), eQeInvalidInput);
  // A zero numerator is refused. The valid 1:4 that follows also takes the layout off its standard
  // scale.
  EXPECT_EQ(validator->setCustomScale(paper.get(), 0.0, 1.0), eQeInvalidInput);
  EXPECT_EQ(validator->setCustomScale(paper.get(), 1.0, 4.0), 0);
  EXPECT_FALSE(paper->useStandardScale());
}

TEST_F(LayoutsValidatorTest, PlotAreaKindsDependOnTheLayoutKind) {
  EXPECT_EQ(validator->setPlotAreaKind(paper.get(), 2), eQeInvalidInput);
  EXPECT_EQ(validator->setPlotAreaKind(paper.get(), 6), eQeInvalidInput);
  EXPECT_EQ(validator->setPlotAreaKind(paper.get(), 4), 0);
  EXPECT_EQ(impl()->plotType, 4);
  QeDbLayoutPtr model = openLayout(qedblayout::findLayoutNamed(db.get(), QeString(u"Model")), QeDb::kForWrite);
  // Kind 5 is refused for the model, just as kind 2 was for the paper layout above.
  EXPECT_EQ(validator->setPlotAreaKind(model.get(), 5), eQeInvalidInput);
  // Kept, though the model has no "*Active" record to plot through.
  EXPECT_EQ(validator->setPlotAreaKind(model.get(), 2), eQeNullObjectId);
  // The kind is stored before the missing viewport is noticed, so an error code here does not mean
  // that nothing changed.
  EXPECT_EQ(qedbPlotSettingsImpl(model.get())->plotType, 2);
  // The corners may come in any order. They are sorted per axis: x from 10 and 0, y from 20 and 5,
  // giving (0, 5) and (10, 20).
  EXPECT_EQ(validator->setPlotWindow(paper.get(), 10, 20, 0, 5), 0);
  EXPECT_EQ(impl()->plotWindowMin, QeGePoint2d(0, 5));
  EXPECT_EQ(impl()->plotWindowMax, QeGePoint2d(10, 20));
  EXPECT_EQ(validator->setRotation(paper.get(), 4), eQeInvalidInput);
}

TEST_F(LayoutsValidatorTest, ScaleToFitAndCentringOfAWindow) {
  ASSERT_EQ(validator->setPlotDevice(paper.get(), QeString(u"None"), QeString(u"ISO_A4_(297.00_x_210.00_MM)")), 0);
  ASSERT_EQ(validator->setPaperUnits(paper.get(), 1), 0);
  ASSERT_EQ(validator->setPlotWindow(paper.get(), 0, 0, 564, 170), 0);
  ASSERT_EQ(validator->setPlotAreaKind(paper.get(), 4), 0);
  ASSERT_EQ(validator->setCentered(paper.get(), true), 0);
  // Index 0 is scale to fit. It comes last, once paper, units, window and centring are in place.
  ASSERT_EQ(validator->setStandardScaleIndex(paper.get(), 0), 0);
  // Printable 282 x 170 mm: the window needs 2 drawing units per millimetre.
  EXPECT_NEAR(impl()->customScaleDenominator, 2.0, 1e-12);
  // The width needs 564 / 282 = 2 and the height 170 / 170 = 1. The larger governs, so the factor
  // is 1 / 2.
  EXPECT_NEAR(impl()->standardScaleFactor, 0.5, 1e-12);
  EXPECT_NEAR(impl()->plotOrigin.x, 0.0, 1e-9);
  // At that scale the window is 282 x 85 mm on paper. Nothing is left over across, and (170 - 85)
  // / 2 = 42.5 remains below.
  EXPECT_NEAR(impl()->plotOrigin.y, 42.5, 1e-9);
}

TEST_F(LayoutsValidatorTest, UserPaperOfTheNoneDeviceShowsThePreviousSize) {
  ASSERT_EQ(validator->setPlotDevice(paper.get(), QeString(u"None"), QeString(u"ISO_A4_(210.00_x_297.00_MM)")), 0);
  // Written straight into the settings, so that the unit is millimetres whatever the measurement
  // system would have picked; the display name below spells it out.
  impl()->plotPaperUnits = 1;
  // The user paper brings no size of its own: the 210 x 297 of the paper before it stays and shows
  // up in the display name.
  EXPECT_EQ(validator->applyMedia(paper.get(), QeString(u"none_user_media"), false), 0);
  EXPECT_EQ(media(), QeString(u"none_user_media"));
  EXPECT_EQ(validator->mediaDisplayName(paper.get(), QeString(u"none_user_media")),
            QeString(u"Previous paper size (210.00 x 297.00 Millimeters)"));
}

TEST_F(LayoutsValidatorTest, ResetToNoDeviceClearsThePageSetup) {
  // Gives the settings a device and a paper first, so that the reset has something to clear.
  ASSERT_EQ(validator->setPlotDevice(paper.get(), QeString(u"DWF6 ePlot.pc3"), QeString()), 0);
  EXPECT_EQ(validator->resetToNoDevice(paper.get()), 0);
  EXPECT_EQ(paper->plotConfigName(), QeString(u"None"));
  EXPECT_EQ(impl()->paperWidth, 0.0);
  EXPECT_TRUE(media().isEmpty());
  // A new validator lists no style sheets, so a named one is refused, while the empty name is
  // accepted.
  EXPECT_EQ(validator->setStyleSheet(paper.get(), QeString(u"monochrome.ctb")), eQeInvalidInput);
  EXPECT_EQ(validator->setStyleSheet(paper.get(), QeString()), 0);
}

TEST_F(LayoutsValidatorTest, ModelScaleToFitPlotsTheFieldOfTheActiveViewport) {
  QeDbLayoutPtr model = openLayout(qedblayout::findLayoutNamed(db.get(), QeString(u"Model")), QeDb::kForWrite);
  QeDbPlotSettingsImpl* m = qedbPlotSettingsImpl(model.get());
  // Sets the fit last, after paper, units and area kind. It is run again after each change to the
  // viewport record, as the results are stored values.
  auto fitDisplay = [&] {
    EXPECT_EQ(validator->setPlotDevice(model.get(), QeString(u"None"), QeString(u"ISO_A4_(297.00_x_210.00_MM)")), 0);
    EXPECT_EQ(validator->setPaperUnits(model.get(), 1), 0);
    EXPECT_EQ(validator->setPlotAreaKind(model.get(), 0), 0);
    EXPECT_EQ(validator->setStandardScaleIndex(model.get(), 0), 0);
  };
  // No "*Active" record: nothing to plot through.
  EXPECT_EQ(validator->setStandardScaleIndex(model.get(), 0), eQeNullObjectId);

  {
    // The scope lets go of the record before the validator has to open it.
    auto active = addRecord<QeDbViewportTableRecord>(vports.get(), u"*Active");
    auto* fields = dynamic_cast<QeDbViewportRecordImpl*>(active->impl());
    ASSERT_NE(fields, nullptr);
    // The field is 564 x 100, so the width governs the fit: 564 / 282 = 2, against 100 / 170 for
    // the height.
    fields->viewWidth = 564.0;
    fields->view.viewHeight = 100.0;
    fields->view.viewCenter = QeGePoint2d(0.0, 0.0);
  }
  fitDisplay();
  // Printable 282 x 170 mm: the 564 wide field needs 2 drawing units per mm.
  EXPECT_NEAR(m->customScaleDenominator, 2.0, 1e-12);
  // The paper image origin is the target's offset from the area's corner.
  EXPECT_NEAR(m->paperImageOrigin.x, 282.0, 1e-9);
  EXPECT_NEAR(m->paperImageOrigin.y, 50.0, 1e-9);

  // A view centred away from its target: the origin is the stored target's
  // place in the field, not the field's middle.
  {
    QeDbObjectPtr active;
    ASSERT_EQ(vports->getIdAt(QeString(u"*Active")).openObject(active, QeDb::kForWrite), 0);
    dynamic_cast<QeDbViewportRecordImpl*>(active->impl())->view.viewCenter = QeGePoint2d(100.0, 20.0);
  }
  fitDisplay();
  // Centred on (100, 20), the corner moves to (-182, -30), while the target stays at (0, 0). The
  // field's middle would still give 282 and 50.
  EXPECT_NEAR(m->paperImageOrigin.x, 182.0, 1e-9);
  EXPECT_NEAR(m->paperImageOrigin.y, 30.0, 1e-9);
}
