/*
 * Checks page setups and layouts against a drawing held in memory: defaults, paper sizes, DWG and
 * DXF fields, naming, repair, deletion, switching with undo, and the lists of viewports. The tests
 * share a fixture that supplies the database, the model and paper space blocks, a host and a trace
 * that logs layout notifications as text lines. A test builds its layouts by hand or through
 * repairLayouts, acts on them, and then compares ids, names, tab orders and trace lines. Tests
 * that work with viewports register the viewport classes first. Refused operations are recognised
 * by their error code.
 */
#include <algorithm>
#include <cmath>

#include "tests/database/layouts/LayoutsTestSupport.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeFileDependency.h"
#include "database/layouts/QeDbAnnotativeObjectPE.h"
#include "database/layouts/QeDbLayoutsModule.h"
#include "database/layouts/QeDbViewport.h"
#include "database/layouts/QeDbViewportEntityTable.h"
#include "database/tables/QeDbUcsRecords.h"
#include "kernel/QeRuntime.h"

namespace {
// A DWG filer of another kind than a drawing file (copy, undo ...).
class TypedDwgFiler : public MemoryDwgFiler {
public:
  // A test sets the kind before writing. The same filer is then rewound and read, so writer and
  // reader both see that kind and agree on which fields are present.
  int type = QeDbFilerType::kFile;
  int filerType() const override { return type; }
};

QeDbPlotSettingsPtr newSettings() { return QeDbPlotSettings::createObject(); }
}  // namespace

// ---------------------------------------------------------------------------
// Page setups

TEST_F(LayoutsTest, NewPageSetupHasTheDocumentedDefaults) {
  QeDbPlotSettingsPtr settings = newSettings();
  EXPECT_EQ(settings->plotConfigName(), QeString(u"None"));
  // The public getter answers "None" while the field holds "none_device". Code that compares the
  // field directly has to use the stored form.
  EXPECT_EQ(qedbPlotSettingsImpl(settings.get())->plotConfigName, QeString(u"none_device"));
  EXPECT_EQ(settings->plotType(), 5);
  EXPECT_EQ(settings->standardScaleType(), 16);
  EXPECT_EQ(settings->standardScaleFactor(), 1.0);
  // Starting both at 0 makes a getter that leaves its arguments untouched fail the checks below.
  double n = 0, d = 0;
  settings->customPrintScale(n, d);
  EXPECT_EQ(n, 1.0);
  EXPECT_EQ(d, 1.0);
  // 688 is 0x2B0. The bit 0x400, which the DXF test further down reads as the model type, is not
  // part of it, so modelType() is false for a new page setup.
  EXPECT_EQ(settings->plotLayoutFlags(), 688);
  EXPECT_TRUE(settings->useStandardScale());
  EXPECT_TRUE(settings->drawViewportsFirst());
  EXPECT_FALSE(settings->modelType());
  EXPECT_EQ(settings->shadePlot(), 0);
  EXPECT_EQ(qedbPlotSettingsImpl(settings.get())->shadePlotResLevel, 2);
  EXPECT_EQ(qedbPlotSettingsImpl(settings.get())->shadePlotCustomDpi, 300);
  // Modes that need an object are refused without an id.
  EXPECT_EQ(settings->setShadePlot(4), eQeInvalidInput);
  // Here a refusal comes back as a return value and not as an exception; 0 means the mode was
  // taken.
  EXPECT_EQ(settings->setShadePlot(1), 0);
  EXPECT_EQ(settings->shadePlot(), 1);
}

// A page setup copies any plot settings, a layout's included, takes the
// source's drawing when it has none, and tells the source's reactors.
TEST_F(LayoutsTest, APageSetupCopiesAnyPlotSettingsAndTellsTheSource) {
  struct CopyWatch : QeDbObjectReactor {
    const QeDbObject* copy = nullptr;
    void copied(const QeDbObject*, const QeDbObject* made) override { copy = made; }
  };
  QeStaticRxObject<CopyWatch> watch;
  const QeDbObjectId layoutId = addPaperLayout(u"Sheet", 1);
  QeDbLayoutPtr layout = openLayout(layoutId, QeDb::kForWrite);
  QeDbPlotSettingsImpl* source = qedbPlotSettingsImpl(layout.get());
  source->paperWidth = 123.0;
  source->plotType = 4;
  source->plotSettingsName = u"Setup";
  layout->addReactor(&watch);

  QeDbPlotSettingsPtr setup = newSettings();
  setup->assignFrom(layout.get());
  EXPECT_EQ(setup->database(), db.get());
  EXPECT_EQ(qedbPlotSettingsImpl(setup.get())->paperWidth, 123.0);
  EXPECT_EQ(setup->plotType(), 4);
  EXPECT_EQ(setup->plotSettingsName(), QeString(u"Setup"));
  EXPECT_EQ(watch.copy, setup.get());
  // The layout stays in the database after the locals of this test are gone, so the reactor on the
  // stack has to be taken off first.
  layout->removeReactor(&watch);

  int code = 0;
  try {
    setup->assignFrom(nullptr);
  } catch (const QeError& error) {
    code = error.code();
  }
  EXPECT_EQ(code, eQeNullObjectPointer);
  // The code goes back to 0 so that a second call that does not throw shows up as a mismatch
  // instead of passing on the first error. A dictionary is a database object but holds no plot
  // settings, hence another error than for null.
  code = 0;
  try {
    setup->assignFrom(layoutDictionary().get());
  } catch (const QeError& error) {
    code = error.code();
  }
  EXPECT_EQ(code, eQeWrongObjectType);
}

TEST_F(LayoutsTest, PaperDefaultsFollowTheMeasurementSystem) {
  struct Case {
    std::int16_t measurement;
    double width, height, right;
    const char16_t* media;
    QeGePoint3d plimmin, plimmax;
    int units;
  };
  // The limits describe the sheet turned on its side, with the origin at the printable corner. For
  // A4, x runs from -20 to 277, which is 297, and y from -7.5 to 202.5, which is 210. For Letter
  // the limits are in inches although the paper size is in millimetres: 10.75 + 0.25 = 11 = 279.4
  // / 25.4.
  const Case cases[] = {
      {1, 210.0, 297.0, 7.5, u"ISO_A4_(210.00_x_297.00_MM)", {-20, -7.5, 0}, {277, 202.5, 0}, 1},
      {0, 215.9, 279.4, 6.35001, u"Letter_(8.50_x_11.00_Inches)", {-0.25, -0.25, 0}, {10.75, 8.25, 0}, 0},
  };
  for (const Case& c : cases) {
    // The measurement is read when the defaults are applied, so it has to be set before that call;
    // new page setups are made without a drawing and cannot know it.
    db->headerUnits().measurement = c.measurement;
    QeDbPlotSettingsPtr settings = newSettings();
    ASSERT_TRUE(qedbApplyPaperDefaults(settings.get(), db.get()));
    QeDbPlotSettingsImpl* impl = qedbPlotSettingsImpl(settings.get());
    EXPECT_EQ(impl->paperWidth, c.width);
    EXPECT_EQ(impl->paperHeight, c.height);
    EXPECT_EQ(impl->rightMargin, c.right);
    EXPECT_EQ(impl->canonicalMediaName, QeString(c.media));
    EXPECT_EQ(impl->plotRotation, 1);
    EXPECT_EQ(impl->plotPaperUnits, c.units);
    QeGePoint3d plimmin, plimmax;
    ASSERT_TRUE(qedbLayoutHeaderPoint(db.get(), u"PLIMMIN", plimmin));
    ASSERT_TRUE(qedbLayoutHeaderPoint(db.get(), u"PLIMMAX", plimmax));
    EXPECT_EQ(plimmin, c.plimmin);
    EXPECT_EQ(plimmax, c.plimmax);
    // The first call gave the settings a paper size, so the second finds paper present, changes
    // nothing and answers false.
    EXPECT_FALSE(qedbApplyPaperDefaults(settings.get(), db.get()));
  }
  // A height within 1e-10 of zero counts as no paper.
  QeDbPlotSettingsPtr settings = newSettings();
  qedbPlotSettingsImpl(settings.get())->paperWidth = 210.0;
  // One side near zero is enough: the width of 210 does not save the settings from being treated
  // as having no paper.
  qedbPlotSettingsImpl(settings.get())->paperHeight = 1e-11;
  EXPECT_TRUE(qedbApplyPaperDefaults(settings.get(), db.get()));
}

TEST_F(LayoutsTest, PaperGeometryScalesRotatesAndSurvivesAZeroScale) {
  QeDbPlotSettingsPtr settings = newSettings();
  QeDbPlotSettingsImpl* impl = qedbPlotSettingsImpl(settings.get());
  impl->paperWidth = 100;
  impl->paperHeight = 50;
  impl->leftMargin = 1;
  impl->bottomMargin = 2;
  impl->rightMargin = 3;
  impl->topMargin = 4;
  impl->plotPaperUnits = 1;
  impl->standardScaleFactor = 2.0;
  QeGePoint3d paper[4], printable[4];
  // The corners are in drawing units with the printable area's lower left at the origin. With
  // scale factor 2 the paper starts at (-1/2, -2/2) and ends at ((100-1)/2, (50-2)/2) = (49.5,
  // 24). The printable area loses both margins: (100-1-3)/2 = 48 and (50-2-4)/2 = 22.
  qedbPaperGeometry(settings.get(), paper, printable);
  EXPECT_EQ(paper[0], QeGePoint3d(-0.5, -1, 0));
  EXPECT_EQ(paper[2], QeGePoint3d(49.5, 24, 0));
  EXPECT_EQ(printable[0], QeGePoint3d(0, 0, 0));
  EXPECT_EQ(printable[2], QeGePoint3d(48, 22, 0));
  impl->plotRotation = 1;
  qedbPaperGeometry(settings.get(), paper, printable);
  // Rotation 1 swaps the sides before scaling, so 100 x 50 at factor 2 becomes 50/2 = 25 wide and
  // 100/2 = 50 high.
  EXPECT_EQ(paper[2] - paper[0], QeGeVector3d(25, 50, 0));
  // Custom scale 0 : 1 with the paper image origin in inches.
  impl->plotLayoutFlags &= ~QePlotFlags::kUseStandardScale;
  // A numerator of 0 must not lead to a division by zero. The size collapses and all eight corners
  // land on one point, the negated image origin in inches: 25.4/25.4 = 1 and 50.8/25.4 = 2 give
  // (-1, -2).
  impl->customScaleNumerator = 0.0;
  impl->plotPaperUnits = 0;
  impl->paperImageOrigin = QeGePoint2d(25.4, 50.8);
  qedbPaperGeometry(settings.get(), paper, printable);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(paper[i], QeGePoint3d(-1, -2, 0));
    EXPECT_EQ(printable[i], QeGePoint3d(-1, -2, 0));
  }
  QeGeExtents2d box;
  qedbAddPaperExtents(settings.get(), box);
  // Corners that coincide still make valid extents, so a zero scale does not leave the box empty.
  EXPECT_TRUE(box.isValidExtents());
}

TEST_F(LayoutsTest, PageSetupDwgFieldsFollowTheFileVersion) {
  QeDbPlotSettingsPtr source = newSettings();
  QeDbPlotSettingsImpl* impl = qedbPlotSettingsImpl(source.get());
  impl->plotSettingsName = u"Setup";
  impl->plotConfigName = u"Plotter.PC3";
  impl->rememberedMediaName = u"Remembered";
  impl->shadePlotMode = 3;
  impl->shadePlotResLevel = 4;
  impl->paperWidth = 297;
  for (int version : {QeDbVersion::kAC1015, QeDbVersion::kAC1027}) {
    TypedDwgFiler filer;
    filer.version = version;
    filer.db = db.get();
    source->writeDwgFields(&filer);
    filer.rewind();
    QeDbPlotSettingsPtr copy = newSettings();
    copy->readDwgFields(&filer);
    // Reading has to end exactly where writing ended. A field handled on one side only, or under a
    // different version test, would shift what follows it in the file.
    EXPECT_EQ(filer.pos, filer.bytes.size());
    QeDbPlotSettingsImpl* read = qedbPlotSettingsImpl(copy.get());
    EXPECT_EQ(read->plotSettingsName, QeString(u"Setup"));
    EXPECT_EQ(read->paperWidth, 297.0);
    // Drawing files never carry the remembered paper.
    EXPECT_TRUE(read->rememberedMediaName.isEmpty());
    // The writer was given only the plain name; the dependency on the device file is filled in
    // while reading.
    EXPECT_EQ(read->plotConfigDependency.fileName(), QeString(u"Plotter.PC3"));
    // The kAC1015 form has no shade plot fields, so the reader keeps a new page setup's defaults,
    // mode 0 and level 2, and the 3 and 4 of the source are lost.
    EXPECT_EQ(read->shadePlotMode, version == QeDbVersion::kAC1015 ? 0 : 3);
    EXPECT_EQ(read->shadePlotResLevel, version == QeDbVersion::kAC1015 ? 2 : 4);
  }
  TypedDwgFiler copyFiler;
  // With a copy filer the remembered media name is written and read as well, so a copied page
  // setup keeps it although a saved drawing does not.
  copyFiler.type = QeDbFilerType::kCopy;
  source->writeDwgFields(&copyFiler);
  copyFiler.rewind();
  QeDbPlotSettingsPtr copy = newSettings();
  copy->readDwgFields(&copyFiler);
  EXPECT_EQ(qedbPlotSettingsImpl(copy.get())->rememberedMediaName, QeString(u"Remembered"));
}

// A page setup read from a drawing lists its device file (a ".pc3" name
// only) and its style sheet with the database; erasing lets the device file
// go, unerasing lists it again.
TEST_F(LayoutsTest, APageSetupListsItsDeviceAndStyleSheetFiles) {
  QeFileDependencyManagerPtr manager = qedbFileDependencyManager(db.get());
  // Answers the reference count of the entry under feature and file name, or 0 when the lookup
  // fails, so an absent entry and one without references look the same here.
  auto listed = [&](const char16_t* feature, const char16_t* file) {
    QeFileDependencyInfoPtr entry;
    if (manager->entryByKey(QeString(feature), QeString(file), entry, true) != 0) return 0;
    return static_cast<int>(entry->referenceCount.load());
  };
  const struct {
    const char16_t* device;
    int deviceListed;
  } cases[] = {{u"Plotter.PC3", 1}, {u"Plotter.pc2", 0}, {u"pc3", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(QeString(c.device).toUtf8());
    db->setUndoMark();  // an erased page setup stays in the database
    QeDbPlotSettingsPtr source = newSettings();
    qedbPlotSettingsImpl(source.get())->plotConfigName = c.device;
    qedbPlotSettingsImpl(source.get())->currentStyleSheet = u"mono.ctb";
    TypedDwgFiler filer;
    filer.version = QeDbVersion::kAC1027;
    filer.db = db.get();
    source->writeDwgFields(&filer);
    filer.rewind();
    QeDbPlotSettingsPtr read = newSettings();
    db->addObject(read.get());
    read->readDwgFields(&filer);
    EXPECT_EQ(listed(QeFileDependencyFeature::kPlotConfig, c.device), c.deviceListed);
    // The three turns share one style sheet name, so its count is only required to be at least 1.
    // The device names differ from turn to turn and their counts are compared exactly.
    EXPECT_GE(listed(QeFileDependencyFeature::kPlotStyle, u"mono.ctb"), 1);
    ASSERT_EQ(read->erase(true), 0);
    EXPECT_EQ(listed(QeFileDependencyFeature::kPlotConfig, c.device), 0);
    ASSERT_EQ(read->erase(false), 0);
    // Unerasing has to add the reference back once: a count of 2 would mean that erasing had not
    // let go of the first one.
    EXPECT_EQ(listed(QeFileDependencyFeature::kPlotConfig, c.device), c.deviceListed);
    ASSERT_EQ(read->erase(true), 0);
  }
}

TEST_F(LayoutsTest, PlotConfigFileNamesAreRecognisedByTheirEnding) {
  // The name must end in the extension with its dot, whatever the case. ".pc3" passes with nothing
  // before the dot, while "pc3" fails for want of it.
  EXPECT_TRUE(qedbIsPlotConfigFile(QeString(u"a.PC3")));
  EXPECT_TRUE(qedbIsPlotConfigFile(QeString(u".pc3")));
  EXPECT_FALSE(qedbIsPlotConfigFile(QeString(u"pc3")));
  EXPECT_FALSE(qedbIsPlotConfigFile(QeString(u"a.pc2")));
}

TEST_F(LayoutsTest, PageSetupDxfNeedsItsMarkerAndTakesShadeGroupsOfAnyVersion) {
  {
    TablesDxfFiler filer;
    filer.db = db.get();
    filer.add(100, QeString(u"AcDbSomethingElse"));
    filer.add(1, QeString(u"Ignored"));
    QeDbPlotSettingsPtr settings = newSettings();
    // A foreign subclass marker ends the reading before group 1 is taken as the name. The result
    // is still 0, so a missing subclass counts as nothing to read and not as an error.
    EXPECT_EQ(settings->readDxfFields(&filer), 0);
    EXPECT_TRUE(settings->plotSettingsName().isEmpty());
  }
  TablesDxfFiler filer;
  filer.db = db.get();
  filer.version = QeDbVersion::kAC1015;
  filer.add(100, QeString(u"AcDbPlotSettings"));
  filer.add(1, QeString(u"Named"));
  filer.add(2, QeString(u"DWF6 ePlot.pc3"));
  filer.add(44, 210.0);
  // 0x400 in the flags of group 70 makes this a model type page setup. Group 76 brings the shade
  // plot mode and is taken although the version is kAC1015, unlike in the DWG fields, where that
  // version leaves the mode out.
  filer.add(70, std::int64_t(0x400));
  filer.add(76, std::int64_t(2));
  // A group the reader does not know is passed over without an error, and the values read before
  // it stand.
  filer.add(999, QeString(u"unknown"));
  QeDbPlotSettingsPtr settings = newSettings();
  EXPECT_EQ(settings->readDxfFields(&filer), 0);
  EXPECT_EQ(settings->plotSettingsName(), QeString(u"Named"));
  EXPECT_EQ(settings->plotConfigName(), QeString(u"DWF6 ePlot.pc3"));
  EXPECT_TRUE(settings->modelType());
  EXPECT_EQ(settings->shadePlot(), 2);
  // None of the groups gave a custom resolution, so the default of a new page setup remains.
  EXPECT_EQ(qedbPlotSettingsImpl(settings.get())->shadePlotCustomDpi, 300);
}

namespace {
// Links the buffers in the order given and returns the first; an empty list gives null. Once the
// call returns, the later buffers are reached through the links alone, so the caller has to hold
// on to the head.
QeResBufPtr chainOf(std::initializer_list<QeResBufPtr> items) {
  QeResBufPtr head;
  QeResBufPtr tail;
  for (const QeResBufPtr& rb : items) {
    if (!head)
      head = rb;
    else
      tail->setNext(rb.get());
    tail = rb;
  }
  return head;
}
}  // namespace

TEST_F(LayoutsTest, ShadePlotRoundTripIsWrittenForOldVersionsAndTakenBackByPosition) {
  QeDbPlotSettingsPtr settings = newSettings();
  db->addObject(settings.get(), root->objectId());
  QeDbPlotSettingsImpl* impl = qedbPlotSettingsImpl(settings.get());
  impl->shadePlotMode = 1;
  impl->shadePlotId = root->objectId();
  // For kAC1015 two blocks are saved, the id block first. Its marker and its id fill two places,
  // so the marker of the second block is two steps from the head.
  impl->saveRoundTripData(settings.get(), 0, QeDbVersion::kAC1015);
  QeResBufPtr saved = qedbReadRoundTrip(settings.get());
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->getString(), QeString(u"SHADEPLOTID"));
  EXPECT_EQ(saved->next()->next()->getString(), QeString(u"SHADEPLOT"));
  // Writing null removes the saved chain, so the next check sees only what the save for kAC1018
  // writes.
  qedbWriteRoundTrip(settings.get(), nullptr);
  impl->saveRoundTripData(settings.get(), 0, QeDbVersion::kAC1018);
  ASSERT_TRUE(qedbReadRoundTrip(settings.get()));
  // For kAC1018 only the id block is saved: a marker, the id, and then the end of the chain.
  EXPECT_FALSE(qedbReadRoundTrip(settings.get())->next()->next());

  // Restore: the id block, then the three values; the markers are not compared.
  impl->shadePlotMode = 0;
  // Mode and id are cleared so that the values found after the restore can come only from the
  // chain. The id in the chain is the paper space, not the one saved above, for the same reason.
  impl->shadePlotId = QeDbObjectId();
  QeResBufPtr id = QeResBuf::newWithRestype(330);
  id->setObjectId(paperSpace);
  qedbWriteRoundTrip(settings.get(),
                     chainOf({QeResBuf::newString(102, QeString(u"SHADEPLOTID")), id,
                              QeResBuf::newString(102, QeString(u"X")), QeResBuf::newInt16(70, 2),
                              QeResBuf::newString(102, QeString(u"Y")), QeResBuf::newInt16(70, 1),
                              QeResBuf::newString(102, QeString(u"Z")), QeResBuf::newInt16(70, 600)})
                         .get());
  impl->restoreRoundTripData(settings.get(), 0, QeDbVersion::kAC1015);
  EXPECT_EQ(impl->shadePlotId, paperSpace);
  EXPECT_EQ(impl->shadePlotMode, 2);
  EXPECT_EQ(impl->shadePlotResLevel, 1);
  EXPECT_EQ(impl->shadePlotCustomDpi, 600);
  // Restoring uses the data up: the chain is gone from the object afterwards and cannot be applied
  // a second time.
  EXPECT_FALSE(qedbReadRoundTrip(settings.get()));
}

// ---------------------------------------------------------------------------
// Layout objects

TEST_F(LayoutsTest, RenamingChecksModelLayoutCharactersAndTakenKeys) {
  QeDbLayoutPtr loose = QeDbLayout::createObject();
  loose->setLayoutName(QeString(u"a<b"));  // not resident: anything goes
  EXPECT_EQ(loose->layoutName(), QeString(u"a<b"));

  const QeDbObjectId model = qedblayout::createModelLayout(db.get(), modelSpace);
  const QeDbObjectId first = addPaperLayout(u"First", 1);
  addPaperLayout(u"Second", 2);
  // "x<y" also holds a forbidden character, yet the answer is 234 and not 235, so the check for
  // the model layout comes before the check of the characters.
  EXPECT_EQ(tablesErrorCode([&] { openLayout(model, QeDb::kForWrite)->setLayoutName(QeString(u"x<y")); }), 234);
  for (const char16_t* bad : {u"a<b", u"a>b", u"a/b", u"a\\b", u"a\"b", u"a:b", u"a;b", u"a?b", u"a*b", u"a|b",
                              u"a,b", u"a=b", u"a`b"})
    EXPECT_EQ(tablesErrorCode([&] { openLayout(first, QeDb::kForWrite)->setLayoutName(QeString(bad)); }), 235);
  // The comparison with taken names ignores case: "second" clashes with the key "Second". The name
  // has no forbidden character, so 236 is the answer for a clash alone.
  EXPECT_EQ(tablesErrorCode([&] { openLayout(first, QeDb::kForWrite)->setLayoutName(QeString(u"second")); }), 236);
  openLayout(first, QeDb::kForWrite)->setLayoutName(QeString(u"Renamed"));
  // Renaming moves the dictionary entry along with the name. The layout is found under the new key
  // in any case, and the old key must be free again.
  EXPECT_EQ(qedblayout::findLayoutNamed(db.get(), QeString(u"RENAMED")), first);
  EXPECT_TRUE(qedblayout::findLayoutNamed(db.get(), QeString(u"First")).isNull());
}

TEST_F(LayoutsTest, AddingATakenNameNumbersTheLayoutFromTheEntryCount) {
  qedblayout::createModelLayout(db.get(), modelSpace);
  addPaperLayout(u"A", 1);
  addPaperLayout(u"Layout3", 2);
  // The dictionary holds Model, A and Layout3, three entries, and the new layout becomes Layout4.
  // Numbering starts from that count and not from 1, so Layout1 is passed over though it is free.
  const QeDbObjectId id = addPaperLayout(u"A", 0);
  QeDbLayoutPtr layout = openLayout(id);
  EXPECT_EQ(layout->layoutName(), QeString(u"Layout4"));
  layout.release();
  // The tab order set by the helper after adding; the dictionary gave 3.
  const QeDbObjectId other = qedblayout::createLayout(db.get(), QeString(u"A"));
  EXPECT_EQ(openLayout(other)->layoutName(), QeString(u"Layout5"));
  // Four entries were there before this one: Model, A, Layout3 and Layout4. The tab order given on
  // adding is that count.
  EXPECT_EQ(openLayout(other)->tabOrder(), 4);
  // The notification names what was asked for.
  EXPECT_EQ(trace->lines.back(), "created:A");
}

TEST_F(LayoutsTest, AHostTextWithoutTheNumberStillEndsTheNaming) {
  // The host's text ignores the number: every try would give the same name.
  host.rawMessages = true;
  qedblayout::createModelLayout(db.get(), modelSpace);
  addPaperLayout(u"A", 1);
  const QeDbObjectId first = addPaperLayout(u"A", 2);
  const QeDbObjectId second = addPaperLayout(u"A", 3);
  host.rawMessages = false;
  const QeString a = openLayout(first)->layoutName();
  const QeString b = openLayout(second)->layoutName();
  // Only the difference between the names is checked. How the fallback name looks is left open,
  // but it must be neither the taken name nor the same for two layouts.
  EXPECT_NE(a, QeString(u"A"));
  EXPECT_NE(b, QeString(u"A"));
  EXPECT_NE(a, b);
}

TEST_F(LayoutsTest, BlockRecordIdMakesTheViewportListsStale) {
  QeDbLayoutPtr layout = QeDbLayout::createObject();
  QeDbLayoutImpl* impl = qedbLayoutImpl(layout.get());
  impl->viewportIds = {modelSpace, paperSpace};
  // With an empty activation order, changing the block leaves viewportIds holding one null id.
  // With a filled one, as in the second half, viewportIds ends up empty. In both cases the ids of
  // the old block are gone, which is what must not be missed when changing the setter.
  impl->viewportActivationOrder = {};
  layout->setBlockTableRecordId(paperSpace);
  ASSERT_EQ(impl->viewportIds.size(), 1u);
  EXPECT_TRUE(impl->viewportIds[0].isNull());
  impl->viewportActivationOrder = {paperSpace, modelSpace};
  layout->setBlockTableRecordId(paperSpace);
  EXPECT_TRUE(impl->viewportIds.empty());
  // A tab order of -1 is stored as given and not raised to 0; the DXF test below reads the same
  // value from a file.
  layout->setTabOrder(-1);
  EXPECT_EQ(layout->tabOrder(), -1);
}

TEST_F(LayoutsTest, LayoutDwgFieldsKeepTheListsByVersionAndFilerKind) {
  const QeDbObjectId id = addPaperLayout(u"Sheet", 1);
  QeDbLayoutPtr layout = openLayout(id, QeDb::kForWrite);
  QeDbLayoutImpl* impl = qedbLayoutImpl(layout.get());
  impl->viewportIds = {modelSpace, paperSpace};
  impl->viewportActivationOrder = {paperSpace, modelSpace};
  impl->limitsMax = QeGePoint2d(12, 9);
  struct Case {
    int version;
    int type;
    std::size_t ids;
    std::size_t order;
  };
  // The kAC1015 file stores no viewport list, only the last active viewport, which gives 0 ids and
  // an order of 1. The other two cases store both lists in full, for a drawing file as for an undo
  // filer.
  for (const Case& c : {Case{QeDbVersion::kAC1015, QeDbFilerType::kFile, 0, 1},
                        Case{QeDbVersion::kAC1027, QeDbFilerType::kFile, 2, 2},
                        Case{QeDbVersion::kAC1027, QeDbFilerType::kUndo, 2, 2}}) {
    TypedDwgFiler filer;
    filer.version = c.version;
    filer.type = c.type;
    filer.db = db.get();
    layout->writeDwgFields(&filer);
    filer.rewind();
    QeDbLayoutPtr copy = QeDbLayout::createObject();
    copy->readDwgFields(&filer);
    EXPECT_EQ(filer.pos, filer.bytes.size()) << c.version << "/" << c.type;
    QeDbLayoutImpl* read = qedbLayoutImpl(copy.get());
    EXPECT_EQ(read->layoutName, QeString(u"Sheet"));
    EXPECT_EQ(read->blockTableRecordId, impl->blockTableRecordId);
    EXPECT_EQ(read->limitsMax, QeGePoint2d(12, 9));
    EXPECT_EQ(read->viewportIds.size(), c.ids);
    ASSERT_EQ(read->viewportActivationOrder.size(), c.order);
    // The last active viewport leads the activation list.
    EXPECT_EQ(read->viewportActivationOrder.front(), paperSpace);
  }
  // A count larger than the data left is refused, not followed.
  TypedDwgFiler filer;
  filer.db = db.get();
  layout->writeDwgFields(&filer);
  // The bytes end with the last viewport list: a 32-bit count followed by two ids of pointer size.
  // With 8-byte pointers the count starts 2 * 8 + 4 = 20 bytes before the end. A field written
  // after that list would break this sum.
  const std::size_t countAt = filer.bytes.size() - 2 * sizeof(std::uintptr_t) - sizeof(std::int32_t);
  std::int32_t huge = 1 << 30;
  std::memcpy(filer.bytes.data() + countAt, &huge, sizeof(huge));
  filer.rewind();
  QeDbLayoutPtr copy = QeDbLayout::createObject();
  // The reader has to compare the count with the bytes left before it reserves memory or starts to
  // loop; 1 << 30 ids would ask for gigabytes.
  EXPECT_EQ(tablesErrorCode([&] { copy->readDwgFields(&filer); }), eQeInvalidInput);
}

TEST_F(LayoutsTest, LayoutDxfReadsItsSubclass) {
  TablesDxfFiler filer;
  filer.db = db.get();
  filer.add(100, QeString(u"AcDbPlotSettings"));
  filer.add(72, std::int64_t(0));
  filer.add(100, QeString(u"AcDbLayout"));
  filer.add(1, QeString(u"Sheet"));
  filer.add(71, std::int64_t(-1));
  // Group 72 comes twice, as 0 under the plot settings and as 1 under the layout. The unit
  // expected below is 1, the value of the later group.
  filer.add(72, std::int64_t(1));
  filer.add(11, QeGePoint3d(10, 20, 0));
  QeDbLayoutPtr layout = QeDbLayout::createObject();
  EXPECT_EQ(layout->readDxfFields(&filer), 0);
  QeDbLayoutImpl* impl = qedbLayoutImpl(layout.get());
  EXPECT_EQ(impl->layoutName, QeString(u"Sheet"));
  EXPECT_EQ(impl->tabOrder, -1);
  EXPECT_EQ(impl->plotPaperUnits, 1);
  EXPECT_EQ(impl->limitsMax, QeGePoint2d(10, 20));
  // No block yet: the lists stay as read, waiting for a rebuild.
  ASSERT_EQ(impl->viewportActivationOrder.size(), 1u);

  TablesDxfFiler out;
  layout->writeDxfFields(&out);
  const int marker = out.findGroup(100, QeString(u"AcDbLayout"));
  // findGroup answers a negative index when nothing matches. The test stops here in that case,
  // since the cast to size_t below would turn it into a huge index.
  ASSERT_GE(marker, 0);
  EXPECT_EQ(out.textAt(static_cast<size_t>(marker) + 1), QeString(u"Sheet"));
  // The single entry in the activation order was never given a viewport, and for it no group 331
  // is written, not even one with the handle 0.
  EXPECT_LT(out.findGroup(331, QeString(u"0")), 0);
}

TEST_F(LayoutsTest, AuditSetsTheModelTypeFlagToMatchTheBlock) {
  const QeDbObjectId model = qedblayout::createModelLayout(db.get(), modelSpace);
  const QeDbObjectId paper = addPaperLayout(u"Sheet", 1);
  {
    QeDbLayoutPtr layout = openLayout(model, QeDb::kForWrite);
    // Both flags are turned against their blocks: the model layout loses the flag and the paper
    // layout gains it. The inner braces release each layout before the audit opens it again.
    qedbLayoutImpl(layout.get())->plotLayoutFlags &= ~QePlotFlags::kModelType;
  }
  {
    QeDbLayoutPtr layout = openLayout(paper, QeDb::kForWrite);
    qedbLayoutImpl(layout.get())->plotLayoutFlags |= QePlotFlags::kModelType;
  }
  BlocksAudit audit;
  // Fixing is switched on because the test expects changed flags as well as reports. The reports
  // follow the order of the two audit calls, the model layout first.
  audit.setFixing(true);
  qedbLayoutImpl(openLayout(model).get())->audit(&audit);
  qedbLayoutImpl(openLayout(paper).get())->audit(&audit);
  ASSERT_EQ(audit.defaults.size(), 2u);
  EXPECT_EQ(audit.defaults[0], QeString(u"Set to True"));
  EXPECT_EQ(audit.defaults[1], QeString(u"Set to False"));
  EXPECT_TRUE(openLayout(model)->modelType());
  EXPECT_FALSE(openLayout(paper)->modelType());
}

TEST_F(LayoutsTest, AnnotationAllVisibleAnswersFalseOnMalformedData) {
  QeDbLayoutPtr layout = QeDbLayout::createObject();
  // A layout without extended data is handled like one with unusable data: the answer is false and
  // no error is raised.
  EXPECT_FALSE(layout->annotationAllVisible());
}

// ---------------------------------------------------------------------------
// Repair pass and queries

TEST_F(LayoutsTest, RepairOfAnEmptyDictionaryCreatesModelAndOnePaperLayout) {
  qedblayout::repairLayouts(db.get());
  EXPECT_EQ(qedblayout::countLayouts(db.get()), 2);
  const QeDbObjectId model = qedblayout::findLayoutNamed(db.get(), QeString(u"Model"));
  const QeDbObjectId paper = qedblayout::findLayoutNamed(db.get(), QeString(u"Layout1"));
  ASSERT_FALSE(model.isNull());
  ASSERT_FALSE(paper.isNull());
  EXPECT_EQ(openLayout(model)->tabOrder(), 0);
  EXPECT_EQ(openLayout(paper)->tabOrder(), 1);
  EXPECT_TRUE(openLayout(model)->modelType());
  EXPECT_EQ(openLayout(model)->blockTableRecordId(), modelSpace);
  // The link between layout and block record is kept on both sides, and the repair has to set
  // both. A layout that names a block which does not name it back would be found from one side
  // only.
  EXPECT_EQ(qedbblock::layoutId(openBlock(modelSpace, QeDb::kForRead).get()), model);
  EXPECT_EQ(qedbblock::layoutId(openBlock(paperSpace, QeDb::kForRead).get()), paper);
  EXPECT_TRUE(qedbLayoutImpl(openLayout(model).get())->isModelLayout());
  EXPECT_EQ(qedblayout::currentLayoutId(db.get()), model);
  // With the model current, the flag decides which name is answered: false gives the paper layout
  // that would come up, true gives the layout that is current now.
  EXPECT_EQ(qedblayout::currentLayoutName(db.get(), false), QeString(u"Layout1"));
  EXPECT_EQ(qedblayout::currentLayoutName(db.get(), true), QeString(u"Model"));
  // The model layout got the "None" device with its default paper.
  EXPECT_EQ(openLayout(model)->canonicalMediaName(), QeString(u"Letter_(8.50_x_11.00_Inches)"));
  EXPECT_EQ(trace->lines, (std::vector<std::string>{"created:Model", "created:Layout1"}));
}

TEST_F(LayoutsTest, RepairDropsBrokenEntriesAndRenumbersTabOrders) {
  QeDbObjectId model;
  {
    QeDbLayoutPtr layout = QeDbLayout::createObject();
    layout->setLayoutName(QeString(u"Model"));
    layout->addToLayoutDictionary(db.get(), modelSpace);
    layout->setTabOrder(0);
    model = layout->objectId();
  }
  const QeDbObjectId nine = addPaperLayout(u"Nine", 9);
  QeDbObjectId five;
  {
    QeDbLayoutPtr layout = QeDbLayout::createObject();
    layout->setLayoutName(QeString(u"Five"));
    layout->addToLayoutDictionary(db.get(), paperSpace);
    layout->setTabOrder(5);
    five = layout->objectId();
  }
  // Bound to an object that is no block record.
  QeDbObjectId stray;
  {
    QeDbLayoutPtr layout = QeDbLayout::createObject();
    layout->setLayoutName(QeString(u"Stray"));
    db->addObject(layout.get(), db->layoutDictionaryId(true));
    layoutDictionary(QeDb::kForWrite)->putByName(QeString(u"Stray"), layout.get());
    // Putting the entry in by hand and writing the field directly goes round
    // addToLayoutDictionary, so the dictionary ends up with a layout whose block id leads to no
    // block.
    qedbLayoutImpl(layout.get())->blockTableRecordId = root->objectId();
    stray = layout->objectId();
  }
  // A second layout on the block record "Five" already owns.
  QeDbObjectId twin;
  {
    QeDbLayoutPtr layout = QeDbLayout::createObject();
    layout->setLayoutName(QeString(u"Twin"));
    db->addObject(layout.get(), db->layoutDictionaryId(true));
    layoutDictionary(QeDb::kForWrite)->putByName(QeString(u"Twin"), layout.get());
    // Twin claims the record by the same direct write, so the record itself still names Five. The
    // repair keeps Five and erases Twin.
    qedbLayoutImpl(layout.get())->blockTableRecordId = openLayout(five)->blockTableRecordId();
    twin = layout->objectId();
  }
  // Not a layout at all.
  layoutDictionary(QeDb::kForWrite)->putByName(QeString(u"Junk"), newDictionary().get());

  qedblayout::repairLayouts(db.get());
  EXPECT_TRUE(stray.isErased());
  EXPECT_TRUE(twin.isErased());
  EXPECT_FALSE(five.isErased());
  // Junk leaves the dictionary, while the two broken layouts above are erased as objects.
  EXPECT_FALSE(layoutDictionary()->has(QeString(u"Junk")));
  // The tab orders 0, 5 and 9 close up to 0, 1 and 2. The sequence of the tabs is kept and only
  // the gaps go.
  EXPECT_EQ(openLayout(model)->tabOrder(), 0);
  EXPECT_EQ(openLayout(five)->tabOrder(), 1);
  EXPECT_EQ(openLayout(nine)->tabOrder(), 2);
  // The paper-space record names the layout it kept.
  EXPECT_EQ(qedbblock::layoutId(openBlock(paperSpace, QeDb::kForRead).get()), five);
  // Five already holds the paper space, so the repair has no reason to add a sheet of its own.
  EXPECT_TRUE(qedblayout::findLayoutNamed(db.get(), QeString(u"Layout1")).isNull());
}

TEST_F(LayoutsTest, WalkOrderIsModelFirstThenDictionaryStorageOrder) {
  const QeDbObjectId zeta = addPaperLayout(u"Zeta", 2);
  const QeDbObjectId alpha = addPaperLayout(u"Alpha", 1);
  const QeDbObjectId model = qedblayout::createModelLayout(db.get(), modelSpace);
  qedblayout::repairLayouts(db.get());
  // Neither paper layout owns the paper space: the repair adds Layout1.
  const QeDbObjectId added = qedblayout::findLayoutNamed(db.get(), QeString(u"Layout1"));
  ASSERT_FALSE(added.isNull());
  // The storage order is Zeta, Alpha, Model, Layout1. The walk takes Model out of third place and
  // puts it first, and the others follow as stored, whatever their tab orders say.
  EXPECT_EQ(qedblayout::layoutsInWalkOrder(db.get()), (std::vector<QeDbObjectId>{model, zeta, alpha, added}));
  // The repair pass leaves the storage order alone; tab orders are another matter.
  EXPECT_EQ(keysInStorageOrder(), (std::vector<QeString>{QeString(u"Zeta"), QeString(u"Alpha"), QeString(u"Model"),
                                                         QeString(u"Layout1")}));
  // The renumbering places the added sheet between the two that were there: Alpha 1, Layout1 2,
  // Zeta 3. Storage order and tab order thus differ, and code must not take one for the other.
  EXPECT_EQ(openLayout(alpha)->tabOrder(), 1);
  EXPECT_EQ(openLayout(added)->tabOrder(), 2);
  EXPECT_EQ(openLayout(zeta)->tabOrder(), 3);
}

// ---------------------------------------------------------------------------
// Operations and notifications

TEST_F(LayoutsTest, DeletingGuardsModelAndLastPaperLayoutAndRenumbers) {
  qedbViewportInitClasses();
  qedblayout::repairLayouts(db.get());
  trace->lines.clear();
  EXPECT_EQ(tablesErrorCode([&] { qedblayout::deleteLayout(db.get(), QeString(u"Nope")); }), eQeInvalidKey);
  EXPECT_EQ(tablesErrorCode([&] { qedblayout::deleteLayout(db.get(), QeString(u"Model")); }), 229);
  EXPECT_EQ(tablesErrorCode([&] { qedblayout::deleteLayout(db.get(), QeString(u"Layout1")); }), 230);
  // "Nope" leaves no line, since an unknown name fails before anyone is told. The other two
  // refusals come after "removing", so reactors must hear "removeAborted" to drop whatever they
  // had prepared.
  EXPECT_EQ(trace->lines, (std::vector<std::string>{"removing:Model", "removeAborted:Model", "removing:Layout1",
                                                    "removeAborted:Layout1"}));
  // Two more sheets make Layout1 removable; as the last paper layout it was refused with 230 just
  // above.
  const QeDbObjectId two = qedblayout::createLayout(db.get(), QeString(u"Two"));
  const QeDbObjectId three = qedblayout::createLayout(db.get(), QeString(u"Three"));
  ASSERT_EQ(openLayout(three)->tabOrder(), 3);
  trace->lines.clear();
  // Deleting the paper-space owner while model is current hands the paper
  // space to the last other paper layout in storage order.
  qedblayout::deleteLayout(db.get(), QeString(u"Layout1"));
  EXPECT_EQ(trace->lines, (std::vector<std::string>{"removing:Layout1", "removed:Layout1"}));
  EXPECT_EQ(db->paperSpaceId(), openLayout(three)->blockTableRecordId());
  // Removing tab 1 moves the later tabs down by one: Two goes from 2 to 1 and Three from 3 to 2.
  EXPECT_EQ(openLayout(two)->tabOrder(), 1);
  EXPECT_EQ(openLayout(three)->tabOrder(), 2);
  EXPECT_EQ(qedblayout::countLayouts(db.get()), 3);
}

TEST_F(LayoutsTest, RenamingNotifiesAndReportsAbortsBeforeRaisingAgain) {
  qedblayout::repairLayouts(db.get());
  trace->lines.clear();
  qedblayout::renameLayout(db.get(), QeString(u"Layout1"), QeString(u"Sheet"));
  // "M" has no forbidden character and is not taken, so 234 comes from the attempt to rename Model
  // at all. The caller still gets the error after the reactors have heard of the abort.
  EXPECT_EQ(tablesErrorCode([&] { qedblayout::renameLayout(db.get(), QeString(u"Model"), QeString(u"M")); }), 234);
  EXPECT_EQ(trace->lines, (std::vector<std::string>{"renaming:Layout1,Sheet", "renamed:Layout1,Sheet",
                                                    "renaming:Model,M", "renameAborted:Model,M"}));
  EXPECT_FALSE(qedblayout::findLayoutNamed(db.get(), QeString(u"Sheet")).isNull());
}

TEST_F(LayoutsTest, ARefusedNameLeavesNoBlockRecordBehind) {
  qedblayout::repairLayouts(db.get());
  // The index answered for the null id is compared before and after the refused call as a measure
  // of the table's length; a record left behind would change it.
  const int before = qedbBlockTableImpl(table.get())->itemIndexOf(QeDbObjectId());
  EXPECT_EQ(tablesErrorCode([&] { qedblayout::createLayout(db.get(), QeString(u"a|b")); }), 235);
  EXPECT_EQ(qedbBlockTableImpl(table.get())->itemIndexOf(QeDbObjectId()), before);
  EXPECT_FALSE(table->has(QeString(u"*Paper_Space0")));
}

TEST_F(LayoutsTest, SwitchingLayoutsMovesTilemodeAndNotifiesOnClose) {
  // Switching to an empty sheet creates a viewport for it, so the viewport classes have to be
  // registered before the first switch.
  qedbViewportInitClasses();
  qedblayout::repairLayouts(db.get());
  const QeDbObjectId paper = qedblayout::findLayoutNamed(db.get(), QeString(u"Layout1"));
  const QeDbObjectId second = qedblayout::createLayout(db.get(), QeString(u"Second"));
  trace->lines.clear();
  // Current again: nothing happens.
  qedblayout::setCurrentLayout(db.get(), qedblayout::currentLayoutId(db.get()));
  EXPECT_TRUE(trace->lines.empty());
  // The name is looked up without regard to case, so "layout1" reaches Layout1.
  qedblayout::setCurrentLayoutByName(db.get(), QeString(u"layout1"));
  EXPECT_FALSE(db->getTILEMODE());
  EXPECT_EQ(qedblayout::currentLayoutId(db.get()), paper);
  // The empty sheet got its sheet viewport, a little larger than the paper
  // limits it was given and on their centre.
  {
    QeGePoint3d low, high;
    ASSERT_TRUE(qedbLayoutHeaderPoint(db.get(), u"PLIMMIN", low));
    ASSERT_TRUE(qedbLayoutHeaderPoint(db.get(), u"PLIMMAX", high));
    const std::vector<QeDbObjectId> ids = openLayout(paper)->viewportIds();
    ASSERT_EQ(ids.size(), 1u);
    QeDbViewportPtr sheet = QeDbViewportPtr::cast(ids[0].openObjectOrThrow(QeDb::kForRead).get());
    ASSERT_TRUE(sheet);
    const double width = high.x - low.x, height = high.y - low.y;
    // Without a real paper width the comparisons below would hold for a viewport of size zero as
    // well.
    ASSERT_GT(width, 1e-10);
    // The viewport is 5.8 % larger than the limits in each direction: limits of 11 x 8.5 give
    // 11.638 x 8.993. The view height equals the viewport height, so the sheet is shown at a scale
    // of 1.
    EXPECT_NEAR(sheet->width(), width * 1.058, 1e-9);
    EXPECT_NEAR(sheet->height(), height * 1.058, 1e-9);
    EXPECT_NEAR(sheet->viewHeight(), height * 1.058, 1e-9);
    EXPECT_TRUE(sheet->centerPoint().isEqualTo(QeGePoint3d(low.x + width / 2, low.y + height / 2, 0)));
    EXPECT_EQ(sheet->layerId(), db->layerZeroId());
  }
  // Between paper layouts the paper space block changes hands.
  qedblayout::setCurrentLayout(db.get(), second);
  EXPECT_EQ(db->paperSpaceId(), openLayout(second)->blockTableRecordId());
  EXPECT_FALSE(db->getTILEMODE());
  qedblayout::setCurrentLayoutByName(db.get(), QeString(u"Model"));
  EXPECT_TRUE(db->getTILEMODE());
  // Every switch gives two lines, first the layout being left and then the one now current.
  // Calling for the layout that was already current added none.
  EXPECT_EQ(trace->lines,
            (std::vector<std::string>{"deactivating:Model", "switched:Layout1", "deactivating:Layout1",
                                      "switched:Second", "deactivating:Second", "switched:Model"}));
  EXPECT_EQ(tablesErrorCode([&] { qedblayout::setCurrentLayoutByName(db.get(), QeString(u"None")); }), 227);
}

// The editor hears of TILEMODE as of any header variable when a layout
// switch changes it: will-change at the switch, changed when the layout
// closes.
TEST_F(LayoutsTest, TheEditorHearsTilemodeChangedByALayoutSwitch) {
  struct Heard : QeEditorReactor {
    std::vector<std::string> names;
    void sysVarWillChange(QeDbDatabase*, const QeString& name) override { names.push_back("will:" + name.toUtf8()); }
    void sysVarChanged(QeDbDatabase*, const QeString& name) override { names.push_back("changed:" + name.toUtf8()); }
  };
  qedbViewportInitClasses();
  qedblayout::repairLayouts(db.get());
  QeRxObjectPtr editor = QeEditorImpl::desc()->newInstance();
  // The editor is found under this key in the root dictionary. That dictionary does not belong to
  // the test's database, so the entry has to be taken out again by hand.
  GetRootDictionary()->storeByKey(QeString(u"QeRxEvent"), editor.get());
  // The new object comes with a reference of its own, which the smart pointer takes over. Counting
  // another one here would keep the object alive for good.
  QeSmartPtr<Heard> heard(new QeRxObjectImpl<Heard>(), kQeAdoptRef);
  static_cast<QeRxEventImpl*>(editor.get())->addReactor(heard.get());
  qedblayout::setCurrentLayoutByName(db.get(), QeString(u"Layout1"));
  qedblayout::setCurrentLayoutByName(db.get(), QeString(u"Model"));
  GetRootDictionary()->removeByKey(QeString(u"QeRxEvent"));
  // Going from Model to Layout1 and back changes TILEMODE twice, so two announcements of each kind
  // are expected; a third would mean one change was announced twice.
  EXPECT_EQ(std::count(heard->names.begin(), heard->names.end(), "will:TILEMODE"), 2);
  EXPECT_EQ(std::count(heard->names.begin(), heard->names.end(), "changed:TILEMODE"), 2);
}

// Undoing a switch from model space to a layout whose block was not the
// paper space gives the paper space back to the block that had it; redo
// switches again.
TEST_F(LayoutsTest, UndoingASwitchFromModelSpaceGivesThePaperSpaceBack) {
  qedbViewportInitClasses();
  qedblayout::repairLayouts(db.get());
  const QeDbObjectId first = qedblayout::findLayoutNamed(db.get(), QeString(u"Layout1"));
  const QeDbObjectId second = qedblayout::createLayout(db.get(), QeString(u"Second"));
  // Both sheets get their viewports before the step; Second's block ends as
  // the paper space.
  qedblayout::setCurrentLayout(db.get(), first);
  qedblayout::setCurrentLayout(db.get(), second);
  qedblayout::setCurrentLayoutByName(db.get(), QeString(u"Model"));
  const QeDbObjectId paper = db->paperSpaceId();
  const QeDbObjectId firstBlock = openLayout(first)->blockTableRecordId();
  ASSERT_EQ(paper, openLayout(second)->blockTableRecordId());
  db->setUndoMark();
  // At this point Second's block is the paper space while Model is current, so the switch changes
  // both TILEMODE and the owner of the paper space, and undo has to reverse both.
  qedblayout::setCurrentLayout(db.get(), first);
  ASSERT_EQ(db->paperSpaceId(), firstBlock);
  db->undo();
  EXPECT_TRUE(db->getTILEMODE());
  EXPECT_EQ(db->paperSpaceId(), paper);
  // The name *Paper_Space goes with the role and not with a fixed block, so undo has to give back
  // the name together with the id.
  EXPECT_EQ(qedbSymbolTableRecordName(paper), QeString(u"*Paper_Space"));
  db->redo();
  EXPECT_FALSE(db->getTILEMODE());
  EXPECT_EQ(db->paperSpaceId(), firstBlock);
}

// Leaving a sheet hands it the PSLTSCALE in force. A switch replayed by undo
// or redo hands nothing over: the step's own records bring each value back.
TEST_F(LayoutsTest, LeavingASheetHandsItTheLinetypeScalingInForce) {
  qedbViewportInitClasses();
  qedblayout::repairLayouts(db.get());
  const QeDbObjectId first = qedblayout::findLayoutNamed(db.get(), QeString(u"Layout1"));
  const QeDbObjectId second = qedblayout::createLayout(db.get(), QeString(u"Second"));
  // Reads the header value directly, not through a layout, so that header and layout can be
  // compared. It gives -1 if the variable cannot be read.
  const auto header = [&] {
    int value = -1;
    EXPECT_TRUE(qedbLayoutHeaderInt(db.get(), u"PSLTSCALE", value));
    return value;
  };
  qedblayout::setCurrentLayout(db.get(), first);
  ASSERT_TRUE(openLayout(first)->psltscale());
  // Only the header changes here; the layout's own value is still true until the sheet is left.
  qedbSetLayoutHeaderInt(db.get(), u"PSLTSCALE", 0);
  qedblayout::setCurrentLayout(db.get(), second);
  EXPECT_FALSE(openLayout(first)->psltscale());
  // Arriving works the other way round: the header takes the value of the sheet that becomes
  // current, here Second's 1, after First has received the 0.
  EXPECT_EQ(header(), 1);
  // One step: the sheet to come gets another value, then becomes current.
  openLayout(first, QeDb::kForWrite)->setPsltscale(true);
  db->setUndoMark();
  openLayout(first, QeDb::kForWrite)->setPsltscale(false);
  qedblayout::setCurrentLayout(db.get(), first);
  EXPECT_EQ(header(), 0);
  EXPECT_TRUE(openLayout(second)->psltscale());
  // Undo leaves First while the header is 0. A hand-over at this moment could write that 0 into
  // First, whose value before the step was true, so the replayed switch must not hand anything
  // over.
  db->undo();
  EXPECT_EQ(qedblayout::currentLayoutId(db.get()), second);
  EXPECT_EQ(header(), 1);
  EXPECT_TRUE(openLayout(first)->psltscale());
  db->redo();
  EXPECT_EQ(qedblayout::currentLayoutId(db.get()), first);
  EXPECT_FALSE(openLayout(first)->psltscale());
  EXPECT_TRUE(openLayout(second)->psltscale());
  EXPECT_EQ(header(), 0);
}

// The current sheet's PSLTSCALE is the header variable's: setting it on the
// layout is a change of the variable, announced and undone as one, so undo
// and redo leave header and layout agreeing.
TEST_F(LayoutsTest, TheCurrentSheetsLinetypeScalingIsSetAndUndoneThroughItsHeaderVariable) {
  struct Heard : QeDbDatabaseReactor {
    std::vector<std::string> names;
    void headerSysVarWillChange(const QeDbDatabase*, const QeString& name) override {
      names.push_back("will:" + name.toUtf8());
    }
    void headerSysVarChanged(const QeDbDatabase*, const QeString& name) override {
      names.push_back("changed:" + name.toUtf8());
    }
  };
  qedbViewportInitClasses();
  qedblayout::repairLayouts(db.get());
  const QeDbObjectId sheet = qedblayout::findLayoutNamed(db.get(), QeString(u"Layout1"));
  qedblayout::setCurrentLayout(db.get(), sheet);
  // The rule holds for the sheet whose block is the paper space, so the test makes sure of that
  // before it changes anything.
  ASSERT_EQ(openLayout(sheet)->blockTableRecordId(), db->paperSpaceId());
  const bool before = db->getPSLTSCALE();
  ASSERT_EQ(openLayout(sheet)->psltscale(), before);
  QeStaticRxObject<Heard> heard;
  db->addReactor(&heard);
  db->setUndoMark();
  // Using the opposite of the value found makes this a real change whatever the default is.
  openLayout(sheet, QeDb::kForWrite)->setPsltscale(!before);
  // The reactor is removed before the undo, so its list holds only what the setter itself
  // announced. It also lives on the stack and must not stay registered with the database.
  db->removeReactor(&heard);
  EXPECT_EQ(db->getPSLTSCALE(), !before);
  EXPECT_EQ(openLayout(sheet)->psltscale(), !before);
  EXPECT_EQ(heard.names, (std::vector<std::string>{"will:PSLTSCALE", "changed:PSLTSCALE"}));
  db->undo();
  EXPECT_EQ(db->getPSLTSCALE(), before);
  EXPECT_EQ(openLayout(sheet)->psltscale(), before);
  db->redo();
  EXPECT_EQ(db->getPSLTSCALE(), !before);
  EXPECT_EQ(openLayout(sheet)->psltscale(), !before);
}

// A switch to an empty sheet makes its sheet viewport inside the same undo
// step; undo takes the viewport away with the switch and redo brings both
// back, whether the sheet's block already was the paper space or takes it
// over.
TEST_F(LayoutsTest, UndoingASwitchToAnEmptySheetTakesItsSheetViewportAway) {
  qedbViewportInitClasses();
  qedblayout::repairLayouts(db.get());
  const QeDbObjectId first = qedblayout::findLayoutNamed(db.get(), QeString(u"Layout1"));
  const QeDbObjectId fresh = qedblayout::createLayout(db.get(), QeString(u"Fresh"));
  const QeDbObjectId paper = db->paperSpaceId();
  ASSERT_TRUE(db->getTILEMODE());
  // The entities of a block, erased ones left out.
  const auto live = [&](const QeDbObjectId& blockId) {
    std::vector<QeDbObjectId> ids;
    QeSmartPtr<QeDbBlockTableRecord> block = openBlock(blockId, QeDb::kForRead);
    for (auto it = qedbblock::makeIterator(block.get()); !it->done(); it->step()) ids.push_back(it->objectId());
    return ids;
  };
  const struct {
    const char* name;
    QeDbObjectId layout;
  } cases[] = {{"the paper space's own sheet", first}, {"a sheet taking the paper space over", fresh}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QeDbObjectId block = openLayout(c.layout)->blockTableRecordId();
    // The switch makes a sheet viewport only for an empty sheet, so a block that already held an
    // entity would test nothing.
    ASSERT_TRUE(live(block).empty());
    db->setUndoMark();
    qedblayout::setCurrentLayout(db.get(), c.layout);
    ASSERT_FALSE(db->getTILEMODE());
    const std::vector<QeDbObjectId> made = live(block);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_NO_THROW(db->undo());
    EXPECT_TRUE(db->getTILEMODE());
    EXPECT_EQ(db->paperSpaceId(), paper);
    EXPECT_EQ(qedbSymbolTableRecordName(paper), QeString(u"*Paper_Space"));
    EXPECT_EQ(qedblayout::currentLayoutId(db.get()), qedblayout::findLayoutNamed(db.get(), QeString(u"Model")));
    EXPECT_TRUE(live(block).empty());
    // Undo erases the viewport but its id stays valid. That is why redo can bring back the same
    // id, which the comparison of live(block) with made relies on.
    EXPECT_TRUE(made[0].isErased());
    EXPECT_NO_THROW(db->redo());
    EXPECT_FALSE(db->getTILEMODE());
    EXPECT_EQ(db->paperSpaceId(), block);
    EXPECT_EQ(qedbSymbolTableRecordName(block), QeString(u"*Paper_Space"));
    EXPECT_EQ(qedblayout::currentLayoutId(db.get()), c.layout);
    EXPECT_EQ(live(block), made);
    // The layout's own list has to follow the redo too; a list that still held the state after the
    // undo would miss the viewport in the block.
    EXPECT_EQ(openLayout(c.layout)->viewportIds(), made);
    // Back to the model for the next case, its viewport undone for good.
    db->undo();
    ASSERT_TRUE(db->getTILEMODE());
  }
}

TEST_F(LayoutsTest, ManagerForwardsAndItsFanOutSkipsRemovedReactors) {
  QeDbLayoutManager* manager = host.manager.get();
  manager->addReactor(trace.get());
  EXPECT_EQ(manager->reactorCount(), 1);
  QeSmartPtr<LayoutsTrace> second = QeRxObjectImpl<LayoutsTrace>::createObject();
  // The first reactor removes the second while being told.
  QeSmartPtr<LayoutsTrace> remover = QeRxObjectImpl<LayoutsTrace>::createObject();
  manager->removeReactor(trace.get());
  manager->addReactor(remover.get());
  manager->addReactor(second.get());
  remover->manager = manager;
  // The repair creates Model and then Layout1. The remover takes itself off at the first
  // notification and so hears one, while the reactor behind it hears both. The fan-out has to cope
  // with its list changing during the loop without skipping a neighbour.
  remover->removeSelfOnCreate = true;
  qedblayout::repairLayouts(db.get());
  EXPECT_EQ(remover->lines.size(), 1u);
  EXPECT_EQ(second->lines.size(), 2u);
  manager->removeReactor(second.get());
  // Removing a reactor that is no longer listed does nothing. The remover has already left by
  // itself, so the count is 0 after both calls.
  manager->removeReactor(second.get());
  EXPECT_EQ(manager->reactorCount(), 0);
  manager->addReactor(trace.get());
  EXPECT_EQ(manager->countLayouts(db.get()), 2);
  EXPECT_EQ(manager->findLayoutNamed(db.get(), QeString(u"MODEL")), qedblayout::findLayoutNamed(db.get(), QeString(u"Model")));
  EXPECT_EQ(tablesErrorCode([&] { manager->reserved1(); }), eQeNotImplementedYet);
  // With a null second argument copyLayout answers a null id and raises no error.
  EXPECT_TRUE(manager->copyLayout(db.get(), nullptr, QeString(u"X"), 0).isNull());
}

TEST_F(LayoutsTest, ArrayIteratorWalksItsOwnCopy) {
  std::vector<QeRxObjectPtr> objects{QeRxObjectPtr(trace.get())};
  QeSmartPtr<QeRxArrayIterator> it = qeNewArrayIterator(objects);
  // Emptying the source after the iterator was made shows that the iterator holds its own list:
  // the object is still there to be visited.
  objects.clear();
  EXPECT_FALSE(it->done());
  EXPECT_EQ(it->object().get(), trace.get());
  // next() answers whether there is an object after the step. Past the end, done() is true and
  // object() gives null instead of reading beyond the list.
  EXPECT_FALSE(it->next());
  EXPECT_TRUE(it->done());
  EXPECT_FALSE(it->object());
  EXPECT_TRUE(qeNewArrayIterator({})->done());
}

TEST_F(LayoutsTest, AnnotativeAndAllVisibleExtendedDataAreReadDefensively) {
  // The application names are registered before extended data is attached under them.
  db->addRegAppName(QeString(u"AcadAnnotative"));
  db->addRegAppName(QeString(u"AcadAnnotativeDecomposition"));
  db->addRegAppName(QeString(u"AcadAnnoAV"));
  auto str = [](int code, const char16_t* text) { return QeResBuf::newString(code, QeString(text)); };
  struct Case {
    const char16_t* app;
    int fifthCode;  // 0: only four elements
    std::int16_t fifth;
    int expected;  // 1 annotative, 0 not, else the code raised
  };
  // The fifth element decides. Missing or an integer other than 1 means not annotative, 1 means
  // annotative, and a text in its place raises an error. The fourth element, an integer 1 in every
  // case, has no say: the first case ends with it and still gives 0.
  const Case cases[] = {
      {u"AcadAnnotative", 0, 0, 0},
      {u"AcadAnnotative", 1070, 2, 0},
      {u"AcadAnnotative", 1070, 1, 1},
      {u"AcadAnnotative", 1000, 0, eQeInvalidResBuf},
      {u"AcadAnnotativeDecomposition", 1070, 1, 1},
      {u"AcadAnnotativeDecomposition", 1000, 0, eQeInvalidResBuf},
  };
  for (const Case& c : cases) {
    const QeDbObjectId id = addPaperLayout(u"Annotated", 1);
    QeDbLayoutPtr layout = openLayout(id, QeDb::kForWrite);
    QeResBufPtr chain = chainOf({str(1001, c.app), str(1000, u"AnnotativeData"), str(1002, u"{"),
                                 QeResBuf::newInt16(1070, 1)});
    if (c.fifthCode == 1070) chain->last()->setNext(QeResBuf::newInt16(1070, c.fifth).get());
    if (c.fifthCode == 1000) chain->last()->setNext(str(1000, u"x").get());
    if (c.fifthCode) chain->last()->setNext(str(1002, u"}").get());
    layout->setExtendedData(chain.get());
    // One number carries both outcomes, the answer as 0 or 1 and a raised error as its code, so a
    // single comparison covers a case.
    int answer = 0;
    try {
      answer = qedbHasAnnotativeXData(layout.get()) ? 1 : 0;
    } catch (const QeError& error) {
      answer = error.code();
    }
    EXPECT_EQ(answer, c.expected) << QeString(c.app).toUtf8() << c.fifthCode;
    // Data under the annotative applications must not be mistaken for the all-visible mark, which
    // is stored under an application name of its own.
    EXPECT_FALSE(layout->annotationAllVisible());
    // The layout is erased at the end of the turn because the next one adds a layout under the
    // same name, "Annotated".
    layout->erase(true);
  }
  const QeDbObjectId id = addPaperLayout(u"Visible", 1);
  QeDbLayoutPtr layout = openLayout(id, QeDb::kForWrite);
  layout->setExtendedData(chainOf({str(1001, u"AcadAnnoAV"), QeResBuf::newInt16(1070, 1)}).get());
  EXPECT_TRUE(layout->annotationAllVisible());
  // The value has to be an integer. The text "1" under code 1000 is not converted and the answer
  // is false.
  layout->setExtendedData(chainOf({str(1001, u"AcadAnnoAV"), str(1000, u"1")}).get());
  EXPECT_FALSE(layout->annotationAllVisible());
}

TEST_F(LayoutsTest, ViewportListsAreRebuiltFromTheViewportsOfTheBlock) {
  qedbViewportInitClasses();
  const QeDbObjectId sheet = addPaperLayout(u"Sheet", 1);
  QeDbObjectId first, second;
  {
    QeDbLayoutPtr layout = openLayout(sheet);
    QeSmartPtr<QeDbBlockTableRecord> block =
        QeSmartPtr<QeDbBlockTableRecord>::cast(layout->blockTableRecordId().openObjectOrThrow(QeDb::kForWrite).get());
    // A plain entity and an attribute definition are mixed in with the viewports, so the rebuild
    // has to pick by class and not take whatever the block holds.
    qedbblock::appendEntity(block.get(), make<BlocksEntity>().get());
    first = qedbblock::appendEntity(block.get(), make<QeDbViewport>().get());
    qedbblock::appendEntity(block.get(), make<BlocksAttDef>().get());
    second = qedbblock::appendEntity(block.get(), make<QeDbViewport>().get());
  }
  QeDbLayoutPtr layout = openLayout(sheet, QeDb::kForWrite);
  QeDbLayoutImpl* impl = qedbLayoutImpl(layout.get());
  // The last active viewport read from a file leads the activation order.
  impl->viewportActivationOrder.assign(1, second);
  qedbRebuildViewportLists(layout.get(), false);
  // The storage list follows the block: first, then second. The activation list starts with the id
  // set beforehand and takes the remaining viewports after it, without listing the leading one
  // twice.
  EXPECT_EQ(impl->viewportIds, (std::vector<QeDbObjectId>{first, second}));
  EXPECT_EQ(impl->viewportActivationOrder, (std::vector<QeDbObjectId>{second, first}));
  EXPECT_EQ(layout->overallViewportId(), first);

  // Old DWG files take both lists from the viewport-entity table (below).

  // Without a viewport class nothing is a viewport and the lists stay.
  qedbViewportUninitClasses();
  qedbRebuildViewportLists(layout.get(), false);
  EXPECT_EQ(impl->viewportIds.size(), 2u);
  // The registration is global and not tied to this database, so it is put back before the test
  // ends.
  qedbViewportInitClasses();
}

// Viewports read from DXF carry their numbers (69) and statuses (68): the
// storage order puts 1, 2, 3 ... first and 0 (the unnumbered after the
// numbers) last, the activation order follows the status with -1 last;
// the last active viewport a file names leads it.
TEST_F(LayoutsTest, ViewportListsFromDxfFollowTheFileNumbersAndStatuses) {
  qedbViewportInitClasses();
  // Sorted by number, the entries at indices 1, 2 and 0 come first with 1, 2 and 3. Index 4 with
  // -1 follows, and index 3 with 0 comes last. This gives the storage order {1, 2, 0, 4, 3}.
  const struct {
    std::int16_t number, status;
  } read[] = {{3, 2}, {1, -1}, {2, 1}, {0, 0}, {-1, 3}};
  const struct {
    const char* name;
    int lastActive;  // index into `read`; -1: the file names none
    // Sorted by status, the entries run 0, 1, 2, 3 and then -1, which are the indices 3, 2, 0, 4,
    // 1. Naming index 0 as last active moves it to the front and leaves the others in sequence: 0,
    // 3, 2, 4, 1. The storage order is the same in both cases.
    std::vector<int> storage, activation;
  } cases[] = {
      {"no last active viewport", -1, {1, 2, 0, 4, 3}, {3, 2, 0, 4, 1}},
      {"the file's last active viewport", 0, {1, 2, 0, 4, 3}, {0, 3, 2, 4, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case name becomes part of the layout name, so the second sheet does not clash with the
    // first in the dictionary.
    const QeDbObjectId sheet = addPaperLayout(QeString::fromUtf8(std::string("Numbered ") + c.name).c_str(), 1);
    std::vector<QeDbObjectId> vp;
    {
      QeDbLayoutPtr layout = openLayout(sheet);
      QeSmartPtr<QeDbBlockTableRecord> block =
          QeSmartPtr<QeDbBlockTableRecord>::cast(layout->blockTableRecordId().openObjectOrThrow(QeDb::kForWrite).get());
      for (const auto& r : read) {
        QeDbViewportPtr made = make<QeDbViewport>();
        made->viewportImpl()->r12Id = r.number;
        made->viewportImpl()->r12Status = r.status;
        vp.push_back(qedbblock::appendEntity(block.get(), made.get()));
      }
    }
    const auto idsAt = [&](const std::vector<int>& at) {
      std::vector<QeDbObjectId> out;
      for (int i : at) out.push_back(vp[i]);
      return out;
    };
    QeDbLayoutPtr layout = openLayout(sheet, QeDb::kForWrite);
    QeDbLayoutImpl* impl = qedbLayoutImpl(layout.get());
    // The list must hold exactly one id before the rebuild. A null id says that no last active
    // viewport is known, and it must not turn up in the result.
    impl->viewportActivationOrder.assign(1, c.lastActive < 0 ? QeDbObjectId() : vp[c.lastActive]);
    qedbRebuildViewportLists(layout.get(), false);
    EXPECT_EQ(impl->viewportIds, idsAt(c.storage));
    EXPECT_EQ(impl->viewportActivationOrder, idsAt(c.activation));
  }
}

// The layout's block must be a block record; a closed layout is not read.
TEST_F(LayoutsTest, ViewportListsAreRebuiltOnlyFromABlockOfAnOpenLayout) {
  qedbViewportInitClasses();
  const QeDbObjectId sheet = addPaperLayout(u"Sheet", 1);
  QeDbLayoutPtr layout = openLayout(sheet, QeDb::kForWrite);
  QeDbLayoutImpl* impl = qedbLayoutImpl(layout.get());
  const QeDbObjectId block = impl->blockTableRecordId;
  // The layout's own id stands in for the block here: it opens without trouble but is no block
  // record, so the class check has to catch it.
  impl->blockTableRecordId = sheet;
  EXPECT_EQ(tablesErrorCode([&] { qedbRebuildViewportLists(layout.get(), false); }), eQeNotThatKindOfClass);
  // The right block is put back before closing, so the second error can only come from the layout
  // being closed.
  impl->blockTableRecordId = block;
  layout->closeObject();
  EXPECT_EQ(tablesErrorCode([&] { qedbRebuildViewportLists(layout.get(), false); }), eQeNotOpenForRead);
}

TEST_F(LayoutsTest, OldDwgViewportListsFollowTheViewportEntityTable) {
  qedbViewportInitClasses();
  qedbUcsRecordsInitClasses();
  const QeDbObjectId sheet = addPaperLayout(u"Sheet", 1);
  QeDbObjectId vp[3];
  {
    QeDbLayoutPtr layout = openLayout(sheet);
    QeSmartPtr<QeDbBlockTableRecord> block =
        QeSmartPtr<QeDbBlockTableRecord>::cast(layout->blockTableRecordId().openObjectOrThrow(QeDb::kForWrite).get());
    for (QeDbObjectId& id : vp) id = qedbblock::appendEntity(block.get(), make<QeDbViewport>().get());
  }
  // The drawing may have no viewport-entity table yet, in which case one is created and set as the
  // database's fixed table.
  if (db->vxTableId().isErasedOrNull()) {
    QeSmartPtr<QeDbVXTable> made = qedbCreateObject<QeDbVXTable>();
    db->setFixedId(QeDbDatabase::kVXTable, db->addObject(made.get()));
  }
  // The table's first record names no viewport; the others are kept in an
  // order of their own, unlike the block's, to tell the sources apart.
  QeDbObjectId record[3];
  {
    QeSmartPtr<QeDbSymbolTable> table =
        QeSmartPtr<QeDbSymbolTable>::cast(db->vxTableId().openObjectOrThrow(QeDb::kForWrite).get());
    table->add(QeDbVXTableRecord::createObject().get());
    // Adding in the sequence 2, 0, 1 gives the table that order while the block has 0, 1, 2.
    // record[i] still belongs to vp[i], so the cases below can use one index for both.
    for (int i : {2, 0, 1}) {
      QeDbVXTableRecordPtr made = QeDbVXTableRecord::createObject();
      made->setViewportId(vp[i]);
      record[i] = table->add(made.get());
    }
  }
  // Sets the next link of a record. An index below 0 gives a null link, and a record linked to
  // itself marks the end of its chain.
  const auto link = [&](int from, int to) {
    QeDbObjectPtr object = record[from].openObjectOrThrow(QeDb::kForWrite);
    static_cast<QeDbVXTableRecord*>(object.get())->vxImpl()->m_hardRefId = to < 0 ? QeDbObjectId() : record[to];
  };
  const QeDbObjectId none;
  struct Case {
    const char* what;
    int current;             // record of the current viewport, -1 none
    int links[3];            // each record's next, -1 none, itself to end
    std::vector<QeDbObjectId> ids, order;
  };
  // The ids follow the table, the order follows the links from the current record, and records off
  // the chain are added in table order. In the first case 1 leads to 0, which links to itself, and
  // 2 is added: 1, 0, 2. In the last case 2, 0, 1 leads back to 0, which is not the start, so a
  // loop must be checked against every record visited. A loop discards both lists.
  const Case cases[] = {
      {"chain ending in a self-link", 1, {0, 0, 2}, {vp[2], vp[0], vp[1]}, {vp[1], vp[0], vp[2]}},
      {"chain ending in no link", 2, {-1, 2, 0}, {vp[2], vp[0], vp[1]}, {vp[2], vp[0], vp[1]}},
      {"current record linking to itself", 0, {0, 0, 1}, {vp[2], vp[0], vp[1]}, {vp[0], vp[2], vp[1]}},
      {"no current record", -1, {1, 2, 2}, {vp[2], vp[0], vp[1]}, {vp[2], vp[0], vp[1]}},
      {"loop without a self-link", 0, {1, 2, 0}, {}, {none}},
      {"loop back to an earlier record", 2, {1, 0, 0}, {}, {none}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < 3; ++i) link(i, c.links[i]);
    QeDbDatabaseImpl::getImpl(db.get())->m_currentVxRecordId = c.current < 0 ? QeDbObjectId() : record[c.current];
    QeDbLayoutPtr layout = openLayout(sheet, QeDb::kForWrite);
    QeDbLayoutImpl* impl = qedbLayoutImpl(layout.get());
    // vp[1] is set as last active in each case, yet the case without a current record starts with
    // vp[2]: a usable table overrides this id.
    impl->viewportActivationOrder.assign(1, vp[1]);
    qedbRebuildViewportLists(layout.get(), true);
    EXPECT_EQ(impl->viewportIds, c.ids);
    EXPECT_EQ(impl->viewportActivationOrder, c.order);
  }

  // A table naming no viewport leaves the last active viewport for the
  // block to rebuild around.
  for (const QeDbObjectId& id : record) id.openObjectOrThrow(QeDb::kForWrite)->erase(true);
  QeDbLayoutPtr layout = openLayout(sheet, QeDb::kForWrite);
  QeDbLayoutImpl* impl = qedbLayoutImpl(layout.get());
  impl->viewportActivationOrder.assign(1, vp[1]);
  qedbRebuildViewportListsFromVxTable(layout.get(), db.get());
  EXPECT_TRUE(impl->viewportIds.empty());
  // Asking for the current viewport triggers the rebuild from the block. The check for an empty
  // list therefore has to stand before this line and the check for the full list after it. The ids
  // now come in block order, 0, 1, 2, and not in the table's.
  EXPECT_EQ(layout->currentViewportId(), vp[1]);
  EXPECT_EQ(impl->viewportIds, (std::vector<QeDbObjectId>{vp[0], vp[1], vp[2]}));
}
