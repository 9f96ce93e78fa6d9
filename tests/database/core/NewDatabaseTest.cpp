// New drawings: header defaults of both measurement systems, the standard
// objects, the loading variants and the repair of missing standard objects.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/database/core/CoreTestSupport.h"
#include "tests/database/layouts/LayoutsTestSupport.h"
#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbHeaderVars.h"
#include "database/core/QeDbStandardIds.h"
#include "database/core/QeDbStub.h"
#include "database/dimensions/QeDbDimStyleTableRecord.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbLayoutManager.h"
#include "database/layouts/QeDbLayoutsModule.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbLayerTable.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "database/text/tables/QeDbTable.h"
#include "database/text/tables/QeDbTableStyle.h"

namespace {

// The tests create databases in three states, just constructed, initialised as new drawings, and
// initialised while flagged as being read from a file, and check the header values and standard
// objects each one holds. The repair tests then damage or leave out standard objects, run
// repairDefaultObjects or auditHeader, and compare the collected messages and the resulting ids.
// For a database being read the loading flags must be set before the initialisation, which chooses
// by them what to create. The flag is cleared again before a repair, as at the end of a load.
std::string text(const QeString& s) { return s.toUtf8(); }

// Gathers the messages of an audit as text, one line per error with its parts joined by bars, so a
// test can compare the whole report at once. Errors about an object get the word "object" in place
// of a variable's name.
class NewDbAudit : public QeAuditInfo {
public:
  // In the order of reporting, which the tests compare as well.
  std::vector<std::string> lines;
  void printError(const QeString& name, const QeString& value, const QeString& validation,
                  const QeString& defaultValue) override {
    lines.push_back(text(name) + "|" + text(value) + "|" + text(validation) + "|" + text(defaultValue));
  }
  void printErrorForObject(const QeDbObject*, const QeString& value, const QeString& validation,
                           const QeString& defaultValue) override {
    lines.push_back("object|" + text(value) + "|" + text(validation) + "|" + text(defaultValue));
  }
};

// The fixture holds no database, just the host they all point to. Each database is a local of its
// test or helper and is gone before the host is destroyed.
class NewDatabase : public ::testing::Test {
protected:
  void SetUp() override {
    drawingTestRegisterClasses();
  }
  void TearDown() override {
    // Other fixtures expect the tables' plain creation functions.
    qedbTablesInstallCreationFunctions();
  }

  QeDbDatabasePtr newDatabase(int measurement) {
    QeDbDatabasePtr db(new QeDbDatabase(&host), kQeAdoptRef);
    db->initializeNew(measurement);
    return db;
  }

  // A database being read: the loader's flags, then the initialisation.
  QeDbDatabasePtr loadingDatabase(bool dxf, int version = 31) {
    QeDbDatabasePtr db(new QeDbDatabase(&host), kQeAdoptRef);
    // The three settings come before initializeNew, because it makes fewer objects for a database
    // being read and chooses them by file kind and version. Set afterwards they would come too
    // late. The loading flag stays on until the test clears it.
    db->setBeingLoaded(true);
    db->setDxfLoading(dxf);
    db->setLoadedFileVersion(version, 0);
    db->initializeNew(0);
    return db;
  }

  // Opens the table and throws if that fails, so callers need no null check. In an expression such
  // as table(id)->getIdAt(...) the returned pointer is a temporary, and the table is let go at the
  // end of the statement.
  static QeSmartPtr<QeDbSymbolTable> table(const QeDbObjectId& id, int mode = QeDb::kForRead) {
    QeSmartPtr<QeDbSymbolTable> result;
    result = id.openObjectOrThrow(mode);
    return result;
  }
  static QeDbDictionaryPtr dictionary(const QeDbObjectId& id, int mode = QeDb::kForRead) {
    QeDbDictionaryPtr result;
    result = id.openObjectOrThrow(mode);
    return result;
  }
  // Lists names in the iterator's order; tests that do not depend on that order sort the result.
  // The local pointer keeps the table open while the iterator walks it.
  static std::vector<std::string> recordNames(const QeDbObjectId& tableId) {
    std::vector<std::string> names;
    QeSmartPtr<QeDbSymbolTable> t = table(tableId);
    for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(t.get()); !it->done(); it->step())
      names.push_back(text(qedbSymbolTableRecordName(it->getRecordId())));
    return names;
  }
  // Adds a new record each time without looking for one of the same name, and returns its id.
  static QeDbObjectId ensureStyle(QeDbDatabase* db, const char16_t* name) {
    QeSmartPtr<QeDbSymbolTable> styles = table(db->textStyleTableId(), QeDb::kForWrite);
    QeSmartPtr<QeDbTextStyleTableRecord> style = QeDbTextStyleTableRecord::createObject();
    style->setName(QeString(name));
    return styles->add(style.get());
  }
  // The assertion leaves this helper only, not the test that called it; a refused erase marks the
  // test as failed, but its remaining lines still run.
  static void erase(const QeDbObjectId& id) {
    QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForWrite);
    ASSERT_EQ(object->setErased(true), 0);
  }

  QeStaticRxObject<LayoutsHost> host;
};

// ---------------------------------------------------------------------------

TEST_F(NewDatabase, MeasurementDependentDefaults) {
  struct Case {
    int measurement;
    int expectMeasurement, insunits;
    double limX, limY, textsize, tracewid, sketchinc, filletrad, cmlscale, psolwidth, psolheight;
  };
  // The first row is imperial, the second metric. In the third, 7 is stored as 1 and gets the
  // metric values, so the argument is reduced to a yes or no before anything is chosen by it.
  const Case cases[] = {
      {0, 0, 1, 12, 9, 0.2, 0.05, 0.1, 0.5, 1, 0.25, 4},
      {1, 1, 4, 420, 297, 2.5, 1, 1, 10, 20, 5, 80},
      {7, 1, 4, 420, 297, 2.5, 1, 1, 10, 20, 5, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.measurement);
    QeDbDatabasePtr db = newDatabase(c.measurement);
    EXPECT_EQ(db->getMEASUREMENT(), c.expectMeasurement);
    EXPECT_EQ(db->getINSUNITS(), c.insunits);
    EXPECT_EQ(db->getLIMMAX(), QeGePoint2d(c.limX, c.limY));
    EXPECT_EQ(db->getPLIMMAX(), QeGePoint2d(c.limX, c.limY));
    EXPECT_DOUBLE_EQ(db->getTEXTSIZE(), c.textsize);
    EXPECT_DOUBLE_EQ(db->getTRACEWID(), c.tracewid);
    EXPECT_DOUBLE_EQ(db->getSKETCHINC(), c.sketchinc);
    EXPECT_DOUBLE_EQ(db->getFILLETRAD(), c.filletrad);
    EXPECT_DOUBLE_EQ(db->getCMLSCALE(), c.cmlscale);
    EXPECT_DOUBLE_EQ(db->getPSOLWIDTH(), c.psolwidth);
    EXPECT_DOUBLE_EQ(db->getPSOLHEIGHT(), c.psolheight);
  }
}

TEST_F(NewDatabase, CommonDefaults) {
  QeDbDatabasePtr db = newDatabase(1);
  // Empty extents are turned inside out, so the first point added replaces both ends: with x = 3,
  // min(1e20, 3) and max(-1e20, 3) are both 3.
  EXPECT_EQ(db->getEXTMIN(), QeGePoint3d(1e20, 1e20, 1e20));
  EXPECT_EQ(db->getEXTMAX(), QeGePoint3d(-1e20, -1e20, -1e20));
  EXPECT_EQ(db->getPEXTMIN(), QeGePoint3d(1e20, 1e20, 1e20));
  EXPECT_DOUBLE_EQ(db->getLTSCALE(), 1.0);
  EXPECT_EQ(db->getATTMODE(), 1);
  EXPECT_TRUE(db->getREGENMODE());
  EXPECT_FALSE(db->getORTHOMODE());
  EXPECT_EQ(db->getLUNITS(), 2);
  EXPECT_EQ(db->getLUPREC(), 4);
  EXPECT_EQ(text(db->getMENUNAME()), ".");
  EXPECT_EQ(db->getTREEDEPTH(), 3020);
  EXPECT_EQ(db->getMAXACTVP(), 64);
  EXPECT_EQ(db->getSHADEDIF(), 70);
  EXPECT_EQ(db->getCELWEIGHT(), -1);
  EXPECT_EQ(db->getLAYERNOTIFY(), 15);
  EXPECT_EQ(db->getSORTENTS(), 127);
  EXPECT_EQ(db->getINTERSECTIONCOLOR(), 257);
  EXPECT_EQ(db->getDRAWORDERCTL(), 3);
  // A quarter turn, 90 degrees in radians.
  EXPECT_DOUBLE_EQ(db->getLOFTANG1(), 1.5707963267948966);
  EXPECT_DOUBLE_EQ(db->getLATITUDE(), 37.795);
  EXPECT_DOUBLE_EQ(db->getLONGITUDE(), -122.394);
  EXPECT_EQ(db->getTIMEZONE(), -8000);
  EXPECT_DOUBLE_EQ(db->getFACETRES(), 0.5);
  EXPECT_DOUBLE_EQ(db->get3DDWFPREC(), 2.0);
  EXPECT_EQ(db->getCECOLOR().colorMethod(), QeCm::kByLayer);
  EXPECT_EQ(db->getINTERFERECOLOR().colorMethod(), QeCm::kByLayer);
  EXPECT_EQ(db->getUCSXDIR(), QeGeVector3d(1, 0, 0));
  EXPECT_EQ(db->getPUCSYDIR(), QeGeVector3d(0, 1, 0));
  EXPECT_EQ(db->getDWGCODEPAGE(), 30);
  EXPECT_EQ(text(db->getVERSIONGUID()), "{FAEB1C32-E019-11D5-929B-00C0DF256EC4}");
  // Set by the initialisation: creation date now, update one millisecond on.
  EXPECT_NE(db->getTDUCREATE().julianDay(), 0u);
  EXPECT_EQ(db->getTDINDWG().julianDay(), 0u);
  EXPECT_EQ(db->getTDINDWG().msecsPastMidnight(), 1u);

  QeDbDatabasePtr other = newDatabase(1);
  // A GUID in braces: 32 hexadecimal digits, 4 hyphens and 2 braces make 38 characters.
  EXPECT_EQ(text(db->getFINGERPRINTGUID()).size(), 38u);
  // The fingerprint is made anew for each drawing, while the version GUID below is the same
  // constant in both.
  EXPECT_NE(text(db->getFINGERPRINTGUID()), text(other->getFINGERPRINTGUID()));
  EXPECT_EQ(text(db->getVERSIONGUID()), text(other->getVERSIONGUID()));
}

TEST_F(NewDatabase, ConstructedDatabaseHoldsImperialValuesAndNoObjects) {
  QeDbDatabasePtr db(new QeDbDatabase(&host), kQeAdoptRef);
  EXPECT_EQ(db->approxNumObjects(), 0);
  EXPECT_EQ(db->getMEASUREMENT(), 0);
  EXPECT_DOUBLE_EQ(db->getTEXTSIZE(), 0.2);
  EXPECT_EQ(db->getLIMMAX(), QeGePoint2d(12, 9));
  // Loaders write the fields directly.
  QeDbDatabaseImpl::getImpl(db.get())->m_header.m_LTSCALE = 3.0;
  // These writes go past the setters straight into the header. The getters have to read the same
  // fields; a copy of the units kept elsewhere would not show the 4.
  QeDbDatabaseImpl::getImpl(db.get())->m_header.m_LUNITS = 4;
  EXPECT_DOUBLE_EQ(db->getLTSCALE(), 3.0);
  EXPECT_EQ(db->headerUnits().lunits, 4);
}

TEST_F(NewDatabase, StandardObjectsOfANewDrawing) {
  for (int measurement : {0, 1}) {
    SCOPED_TRACE(measurement);
    QeDbDatabasePtr db = newDatabase(measurement);
    auto blocks = recordNames(db->blockTableId());
    ASSERT_EQ(blocks.size(), 3u);
    // Sorting makes the check independent of table order. A name sorts before longer names that
    // begin with it, so the plain "*Paper_Space" comes ahead of the numbered one.
    std::sort(blocks.begin(), blocks.end());
    EXPECT_EQ(blocks[0], "*Model_Space");
    EXPECT_EQ(blocks[1], "*Paper_Space");
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // name begins with "*Paper_Space".
    EXPECT_EQ(blocks[2].rfind("*Paper_Space", 0), 0u);  // the table numbers the second one
    EXPECT_NE(blocks[2], "*Paper_Space");
    EXPECT_EQ(recordNames(db->layerTableId()), std::vector<std::string>{"0"});
    EXPECT_EQ(recordNames(db->textStyleTableId()), std::vector<std::string>{"Standard"});
    EXPECT_EQ(recordNames(db->regAppTableId()), std::vector<std::string>{"ACAD"});
    EXPECT_EQ(recordNames(db->viewportTableId()), std::vector<std::string>{"*Active"});
    EXPECT_EQ(recordNames(db->dimStyleTableId()),
              std::vector<std::string>{measurement ? "ISO-25" : "Standard"});
    EXPECT_FALSE(db->byBlockLinetypeId().isNull());
    EXPECT_FALSE(db->byLayerLinetypeId().isNull());
    EXPECT_EQ(text(qedbSymbolTableRecordName(db->continuousLinetypeId())), "Continuous");
    for (QeDbObjectId id : {db->ucsTableId(), db->viewTableId(), db->vxTableId()}) EXPECT_FALSE(id.isNull());

    // The text style of the measurement.
    QeSmartPtr<QeDbTextStyleRecord> style;
    style = db->getTEXTSTYLE().openObjectOrThrow();
    EXPECT_EQ(text(style->fileName()), "txt");
    // The last used height follows the measurement, as TEXTSIZE does, while the style's own height
    // of 0 leaves the height open to each text.
    EXPECT_DOUBLE_EQ(style->priorSize(), measurement ? 2.5 : 0.2);
    EXPECT_DOUBLE_EQ(style->textSize(), 0.0);

    // Header ids point at the standard records.
    EXPECT_EQ(db->getCLAYER(), db->layerZeroId());
    EXPECT_EQ(db->getCELTYPE(), db->byLayerLinetypeId());
    EXPECT_EQ(text(qedbSymbolTableRecordName(db->getDIMSTYLE())), measurement ? "ISO-25" : "Standard");

    // Dictionaries of the root and their standard entries.
    QeDbDictionaryPtr root = dictionary(db->namedObjectsDictionaryId());
    for (const char16_t* key : {u"ACAD_GROUP", u"ACAD_PLOTSTYLENAME", u"ACAD_MLINESTYLE", u"ACAD_PLOTSETTINGS",
                                u"ACAD_LAYOUT"})
      EXPECT_TRUE(root->has(QeString(key))) << text(QeString(key));
    QeSmartPtr<QeDbDictionaryWithDefault> plotStyles;
    plotStyles = root->getIdAt(QeString(u"ACAD_PLOTSTYLENAME")).openObjectOrThrow();
    // The default entry has to be the same object as "Normal", and layer 0 below takes its plot
    // style from it.
    EXPECT_EQ(plotStyles->defaultId(), plotStyles->getIdAt(QeString(u"Normal")));
    QeSmartPtr<QeDbLayerRecord> layer;
    layer = db->layerZeroId().openObjectOrThrow();
    EXPECT_EQ(layer->plotStyleNameId(), plotStyles->defaultId());
    QeDbDictionaryPtr mlineStyles = dictionary(root->getIdAt(QeString(u"ACAD_MLINESTYLE")));
    EXPECT_EQ(db->getCMLSTYLE(), mlineStyles->getIdAt(QeString(u"Standard")));

    // Layouts: "Model" on model space and two paper layouts.
    EXPECT_EQ(qedblayout::countLayouts(db.get()), 3);
    const QeDbObjectId model = qedblayout::findLayoutNamed(db.get(), QeString(u"Model"));
    ASSERT_FALSE(model.isNull());
    QeDbLayoutPtr layout;
    layout = model.openObjectOrThrow();
    // The model layout and the model-space block belong together: a layout made on another block
    // would still be found by its name, so the link is checked too.
    EXPECT_EQ(layout->blockTableRecordId(), db->modelSpaceId());
    EXPECT_FALSE(qedblayout::findLayoutNamed(db.get(), QeString(u"Layout1")).isNull());
    EXPECT_FALSE(qedblayout::findLayoutNamed(db.get(), QeString(u"Layout2")).isNull());
  }
}

// A drawing's font table names the host's alternate font, and only it:
// "simplex.shx" as the host keeps it by default, any name the host was given
// (font records refuse no character), none for an empty setting; a drawing
// being read gets it too.
TEST_F(NewDatabase, TheFontTableNamesTheHostsAlternateFont) {
  // The alternate font is a field, so one host can serve all the cases.
  struct FontHost : LayoutsHost {
    QeString alternate;
    QeString fontAlt() override { return alternate; }
  };
  QeStaticRxObject<FontHost> fontHost;
  struct Case {
    const char16_t* alternate;
    std::vector<std::string> records;
  };
  const Case cases[] = {
      {u"simplex.shx", {"simplex.shx"}},
      {u"C:/fonts/romans.shx", {"C:/fonts/romans.shx"}},
      {u"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(text(QeString(c.alternate)));
    // Set before the databases are made, because the font table is filled during their
    // initialisation.
    fontHost.alternate = QeString(c.alternate);
    for (int measurement : {0, 1}) {
      QeDbDatabasePtr db(new QeDbDatabase(&fontHost), kQeAdoptRef);
      db->initializeNew(measurement);
      EXPECT_EQ(recordNames(db->fontTable()->objectId()), c.records);
    }
    // Built by hand, since loadingDatabase would use the fixture's host and not this one.
    QeDbDatabasePtr loading(new QeDbDatabase(&fontHost), kQeAdoptRef);
    loading->setBeingLoaded(true);
    loading->initializeNew(0);
    EXPECT_EQ(recordNames(loading->fontTable()->objectId()), c.records);
  }
}

// A new drawing has no table style: the first table that needs one makes
// "Standard" and makes it current; later tables take that one.
TEST_F(NewDatabase, ATableStyleIsMadeWhenATableFirstNeedsOne) {
  // The table classes may be registered already by another test of the same run.
  if (!QeDbTable::desc()) qedbTableDataInitClasses();
  for (int measurement : {0, 1}) {
    SCOPED_TRACE(measurement);
    QeDbDatabasePtr db = newDatabase(measurement);
    EXPECT_TRUE(db->getCTABLESTYLE().isNull());
    QeDbDictionaryPtr root = dictionary(db->namedObjectsDictionaryId());
    const QeDbObjectId stylesId = root->getIdAt(QeString(u"ACAD_TABLESTYLE"));
    // The root may or may not have a dictionary for table styles at this point; if it has one, it
    // must be empty.
    if (!stylesId.isNull()) {
      EXPECT_EQ(dictionary(stylesId)->entryCount(), 0);
    }
    root.release();

    QeDbObjectId first;
    // The first round has to create the style and the second has to find it. The comparison with
    // the remembered id says something only in the second round, as the first has just stored it.
    for (int i = 0; i < 2; ++i) {
      QeDbTablePtr table = QeDbTable::createObject();
      db->addObject(table.get());
      QeDbTable::setDefaultTableStyle(table->tableImpl(), db.get());
      const QeDbObjectId style = table->tableStyle();
      ASSERT_FALSE(style.isNull());
      EXPECT_EQ(style, db->getCTABLESTYLE());
      if (i == 0) first = style;
      EXPECT_EQ(style, first);
    }
    QeDbDictionaryPtr styles = dictionary(db->tableStyleDictionaryId(false));
    // One entry after two tables: the second one made no style of its own.
    EXPECT_EQ(styles->entryCount(), 1);
    EXPECT_EQ(styles->getIdAt(QeString(u"Standard")), first);
  }
}

TEST_F(NewDatabase, DxfLoadGetsStandardRecordsButLeavesTheFileItsOwn) {
  QeDbDatabasePtr db = loadingDatabase(true);
  EXPECT_EQ(recordNames(db->layerTableId()), std::vector<std::string>{"0"});
  EXPECT_EQ(recordNames(db->textStyleTableId()), std::vector<std::string>{"Standard"});
  EXPECT_FALSE(db->continuousLinetypeId().isNull());
  // Two blocks and, below, two layouts, against three of each in a new drawing: further sheets are
  // left to the file.
  EXPECT_EQ(recordNames(db->blockTableId()).size(), 2u);
  EXPECT_TRUE(recordNames(db->dimStyleTableId()).empty());
  EXPECT_TRUE(recordNames(db->viewportTableId()).empty());
  EXPECT_TRUE(db->getDIMSTYLE().isNull());
  // A new drawing with the same measurement of 0 gets 1 here. While loading the value stays 0
  // until the file supplies its own.
  EXPECT_EQ(db->getINSUNITS(), 0);
  EXPECT_EQ(qedblayout::countLayouts(db.get()), 2);
}

TEST_F(NewDatabase, OtherLoadsGetOnlyTheTablesAndFixedLinetypes) {
  // The version makes the difference for the block names checked at the end; the other
  // expectations come from loading something that is not DXF.
  QeDbDatabasePtr db = loadingDatabase(false, 16);
  EXPECT_TRUE(recordNames(db->layerTableId()).empty());
  EXPECT_TRUE(recordNames(db->textStyleTableId()).empty());
  EXPECT_TRUE(recordNames(db->regAppTableId()).empty());
  // Continuous is an ordinary record and left to the file, while ByBlock and ByLayer, checked
  // next, exist in a database of either kind.
  EXPECT_TRUE(db->continuousLinetypeId().isNull());
  EXPECT_FALSE(db->byBlockLinetypeId().isNull());
  EXPECT_FALSE(db->byLayerLinetypeId().isNull());
  EXPECT_TRUE(db->getCLAYER().isNull());
  // Release-12 names of the space blocks.
  auto blocks = recordNames(db->blockTableId());
  std::sort(blocks.begin(), blocks.end());
  EXPECT_EQ(blocks, (std::vector<std::string>{"$MODEL_SPACE", "$PAPER_SPACE"}));
}

// ---------------------------------------------------------------------------
// Repair

TEST_F(NewDatabase, RepairRecreatesErasedStandardObjectsAndReportsThem) {
  QeDbDatabasePtr db = newDatabase(1);
  erase(table(db->viewportTableId())->getIdAt(QeString(u"*Active")));
  {
    // The current style refuses to be erased: a damaged file holds it erased.
    QeDbHeaderVariables& header = QeDbDatabaseImpl::getImpl(db.get())->m_header;
    // The current style's id is set aside so that the erase is allowed, then put back. DIMSTYLE
    // afterwards names an erased record, which is the damage the repair has to notice.
    const QeDbObjectId current = header.m_DIMSTYLE;
    header.m_DIMSTYLE = QeDbObjectId();
    erase(table(db->dimStyleTableId())->getIdAt(QeString(u"ISO-25")));
    header.m_DIMSTYLE = current;
  }
  {
    QeDbDictionaryPtr styles = dictionary(db->mlineStyleDictionaryId(false), QeDb::kForWrite);
    styles->remove(QeString(u"Standard"));
  }

  NewDbAudit audit;
  audit.setFixing(true);
  db->repairDefaultObjects(&audit);
  EXPECT_EQ(audit.errorsFound(), 3);
  EXPECT_EQ(audit.errorsFixed(), 3);
  // The messages follow the order in which the repair works, not the order of the damage above,
  // where the viewport went first.
  const std::vector<std::string> expected = {
      "object|DimensionStyle Standard missing||Created",
      "object|Viewport *Active missing||Created",
      "Database|MLineStyle Standard missing||Created",
  };
  EXPECT_EQ(audit.lines, expected);
  EXPECT_FALSE(table(db->viewportTableId())->getIdAt(QeString(u"*Active")).isNull());
  // The message speaks of "Standard" whatever the measurement is; the record made for this metric
  // drawing is "ISO-25".
  const QeDbObjectId dimStyle = table(db->dimStyleTableId())->getIdAt(QeString(u"ISO-25"));
  EXPECT_FALSE(dimStyle.isNull());
  // DIMSTYLE named the erased record: it follows the new one.
  EXPECT_EQ(db->getDIMSTYLE(), dimStyle);
  EXPECT_FALSE(dictionary(db->mlineStyleDictionaryId(false))->getIdAt(QeString(u"Standard")).isNull());

  // A second pass finds nothing.
  NewDbAudit again;
  // A new audit object starts its counts at zero, so one error found here would mean that the
  // first pass left something undone or broke something.
  again.setFixing(true);
  db->repairDefaultObjects(&again);
  EXPECT_EQ(again.errorsFound(), 0);
  EXPECT_TRUE(again.lines.empty());
}

TEST_F(NewDatabase, RepairAfterALoadCreatesWhatTheFileLacked) {
  // A DWG file without the standard records.
  QeDbDatabasePtr db = loadingDatabase(false);
  // From here on the database counts as read, and what is still missing is missing from the file.
  db->setBeingLoaded(false);
  NewDbAudit audit;
  audit.setFixing(true);
  db->repairDefaultObjects(&audit);
  // The five messages match the five fixes counted below. The last one differs in form: it has
  // "Invalid" in the validation part, which is empty in the others.
  const std::vector<std::string> expected = {
      "object|LineType Continuous missing||Created",
      "Database|TextStyle Standard missing||Created",
      "object|DimensionStyle Standard missing||Created",
      "object|Viewport *Active missing||Created",
      "object|RegApp ACAD missing|Invalid|Created",
  };
  EXPECT_EQ(audit.lines, expected);
  EXPECT_EQ(audit.errorsFixed(), 5);
  EXPECT_EQ(text(qedbSymbolTableRecordName(db->continuousLinetypeId())), "Continuous");
  EXPECT_EQ(text(qedbSymbolTableRecordName(db->getTEXTSTYLE())), "Standard");
  // The helper initialises with measurement 0, so the style created is the imperial "Standard" and
  // not "ISO-25".
  EXPECT_EQ(text(qedbSymbolTableRecordName(db->getDIMSTYLE())), "Standard");
  EXPECT_FALSE(table(db->regAppTableId())->getIdAt(QeString(u"ACAD")).isNull());
  EXPECT_FALSE(table(db->viewportTableId())->getIdAt(QeString(u"*Active")).isNull());
}

TEST_F(NewDatabase, ADwgFileTakesItsFirstTextStyleAsTheStandardOne) {
  QeDbDatabasePtr db = loadingDatabase(false);
  const QeDbObjectId notes = ensureStyle(db.get(), u"Notes");
  db->setBeingLoaded(false);
  NewDbAudit audit;
  audit.setFixing(true);
  db->repairDefaultObjects(&audit);
  // No style is created: "Notes" is there, and as the first record of the table it takes the part
  // of the standard style.
  EXPECT_EQ(std::count(audit.lines.begin(), audit.lines.end(), "Database|TextStyle Standard missing||Created"), 0);
  EXPECT_EQ(db->getTEXTSTYLE(), notes);

  // A DXF file gets a "Standard" of its own.
  QeDbDatabasePtr dxf = loadingDatabase(true);
  {
    // The file's only style has another name.
    QeDbObjectPtr style = dxf->getTEXTSTYLE().openObjectOrThrow(QeDb::kForWrite);
    // Renaming keeps the record and its id, so TEXTSTYLE still names a live style while a search
    // for "Standard" now finds nothing.
    QeDbSymbolTableRecord::cast(style.get())->setName(QeString(u"Notes"));
  }
  NewDbAudit dxfAudit;
  dxfAudit.setFixing(true);
  dxf->repairDefaultObjects(&dxfAudit);
  EXPECT_EQ(std::count(dxfAudit.lines.begin(), dxfAudit.lines.end(), "Database|TextStyle Standard missing||Created"),
            1);
  // TEXTSTYLE names a live style and stays.
  EXPECT_EQ(text(qedbSymbolTableRecordName(dxf->getTEXTSTYLE())), "Notes");
  EXPECT_FALSE(table(dxf->textStyleTableId())->getIdAt(QeString(u"Standard")).isNull());
}

// What a null text style stands for: the first live record in table order,
// which therefore cannot be erased. A file may bring it erased.
TEST_F(NewDatabase, TheFirstTextStyleIsTheFirstLiveRecord) {
  QeDbDatabasePtr db = loadingDatabase(false);
  EXPECT_TRUE(db->firstTextStyleId().isNull());
  const QeDbObjectId first = ensureStyle(db.get(), u"Zeta");
  // Added second although its name sorts first, so the check below tells table order from
  // alphabetical order.
  const QeDbObjectId second = ensureStyle(db.get(), u"Alpha");
  EXPECT_EQ(db->firstTextStyleId(), first);
  {
    QeDbObjectPtr style = first.openObjectOrThrow(QeDb::kForWrite);
    EXPECT_EQ(style->setErased(true), eQeCantBeErased);
  }
  // Sets the flag on the id's own entry, because erasing through the object has just been refused.
  // This is the state a file can bring, and the search has to pass over such a record.
  first.stub()->setFlags(QeDbStubFlags::kErased);
  EXPECT_EQ(db->firstTextStyleId(), second);
  second.stub()->setFlags(QeDbStubFlags::kErased);
  // With both records erased there is nothing left to stand in, and the answer is a null id, not
  // an erased one.
  EXPECT_TRUE(db->firstTextStyleId().isNull());
  // A new drawing's only style is "Standard".
  QeDbDatabasePtr fresh = newDatabase(0);
  EXPECT_EQ(text(qedbSymbolTableRecordName(fresh->firstTextStyleId())), "Standard");
}

TEST_F(NewDatabase, TheHeaderAuditRepairsStylesToTheStylesTheRepairChose) {
  // A metric DWG whose only text style is "Notes" and whose only dimension
  // style is "Mine": neither "Standard" nor "ISO-25" exists.
  QeDbDatabasePtr db = loadingDatabase(false);
  // Written straight into the header, since the helper initialised with 0. It changes the standard
  // name looked for to "ISO-25" and makes no records.
  QeDbDatabaseImpl::getImpl(db.get())->m_header.m_MEASUREMENT = 1;
  const QeDbObjectId notes = ensureStyle(db.get(), u"Notes");
  QeDbObjectId mine;
  {
    QeSmartPtr<QeDbSymbolTable> styles = table(db->dimStyleTableId(), QeDb::kForWrite);
    QeSmartPtr<QeDbDimStyleTableRecord> style = qedbCreateObject<QeDbDimStyleTableRecord>();
    style->setName(QeString(u"Mine"));
    mine = styles->add(style.get());
  }
  db->setBeingLoaded(false);
  // The file's variables name an object of another kind.
  QeDbHeaderVariables& header = QeDbDatabaseImpl::getImpl(db.get())->m_header;
  header.m_TEXTSTYLE = header.m_DIMSTYLE = db->layerZeroId();

  NewDbAudit audit;
  audit.setFixing(true);
  // No repairDefaultObjects call comes first, so the header audit alone has to end with the right
  // standard styles.
  db->auditHeader(&audit);
  EXPECT_EQ(qedbStandardTextStyleId(db.get()), notes);
  // The table has no "ISO-25", and the one style it does have is taken in its place. DIMSTYLE
  // below must get this same id, or the header and the standard objects would disagree.
  EXPECT_EQ(qedbStandardDimStyleId(db.get()), mine);
  EXPECT_EQ(db->getTEXTSTYLE(), notes);
  EXPECT_EQ(db->getDIMSTYLE(), mine);
}

TEST_F(NewDatabase, ADimensionStyleMadeForAnEmptyTableHoldsTheDefaults) {
  QeDbDatabasePtr db = loadingDatabase(false);
  QeDbDatabaseImpl::getImpl(db.get())->m_header.m_MEASUREMENT = 1;
  const QeDbObjectId notes = ensureStyle(db.get(), u"Notes");
  db->setBeingLoaded(false);
  // No audit object is passed, so the second argument is what tells the repair to make its
  // changes.
  db->repairDefaultObjects(nullptr, true);
  const QeDbObjectId created = table(db->dimStyleTableId())->getIdAt(QeString(u"ISO-25"));
  ASSERT_FALSE(created.isNull());
  EXPECT_EQ(qedbStandardDimStyleId(db.get()), created);
  QeDbObjectPtr object = created.openObjectOrThrow(QeDb::kForRead);
  QeDbDimStyleRecord* style = qedbDimStyle(object.get());
  // Stops the test before the null pointer would be used in the lines below.
  ASSERT_NE(style, nullptr);
  // The metric text height. A record that was merely created and named would not have to hold it,
  // so this shows that the defaults were filled in.
  EXPECT_DOUBLE_EQ(style->dimStyleImpl()->m_DIMTXT, 2.5);
  // The new style's text style is the drawing's standard one, which is "Notes" here because the
  // file has no "Standard".
  EXPECT_EQ(style->dimStyleImpl()->m_DIMTXSTY, notes);
}

TEST_F(NewDatabase, RepairWithoutFixingOnlyReports) {
  QeDbDatabasePtr db = newDatabase(0);
  erase(table(db->viewportTableId())->getIdAt(QeString(u"*Active")));
  NewDbAudit audit;
  // With fixing off the missing viewport is counted as found but not as fixed, and the table must
  // stay as it was.
  audit.setFixing(false);
  db->repairDefaultObjects(&audit);
  EXPECT_EQ(audit.errorsFound(), 1);
  EXPECT_EQ(audit.errorsFixed(), 0);
  EXPECT_TRUE(table(db->viewportTableId())->getIdAt(QeString(u"*Active")).isNull());

  // Without audit information the repair is silent.
  db->repairDefaultObjects(nullptr, true);
  // The earlier pass left the record missing, so this second one created it, without any audit
  // object to report to.
  EXPECT_FALSE(table(db->viewportTableId())->getIdAt(QeString(u"*Active")).isNull());
}

TEST_F(NewDatabase, ContinuousIsMovedToTheFrontOfTheLinetypes) {
  QeDbDatabasePtr db = newDatabase(1);
  // Added after Continuous, which gives the order Continuous, DASHED, HIDDEN, CENTER. ByBlock and
  // ByLayer are not among the items, hence the count of 4 below.
  for (const char16_t* name : {u"DASHED", u"HIDDEN", u"CENTER"}) qedbAddLinetype(db.get(), QeString(name), QeString());
  {
    // Continuous to index 3, DASHED to the front.
    QeSmartPtr<QeDbSymbolTable> linetypes = table(db->linetypeTableId(), QeDb::kForWrite);
    auto& items = qedbTableImpl(linetypes.get())->items();
    ASSERT_EQ(items.size(), 4u);
    // Exchanges the two ends, giving CENTER, DASHED, HIDDEN, Continuous. The index 3 in the
    // expected message is where Continuous now stands.
    std::swap(items[0], items[3]);
    // The name index was built for the old positions. It is marked as unsorted and rebuilt, so
    // that a search by name finds the records where they stand now.
    qedbTableImpl(linetypes.get())->setSorted(false);
    qedbTableImpl(linetypes.get())->sortIndex();
  }
  NewDbAudit audit;
  audit.setFixing(true);
  db->repairDefaultObjects(&audit);
  ASSERT_EQ(audit.lines.size(), 1u);
  EXPECT_EQ(audit.lines[0], "object|LineType Continuous has invalid index 3|Not 0|Set to 0");
  QeSmartPtr<QeDbSymbolTable> linetypes = table(db->linetypeTableId());
  const auto& items = qedbTableImpl(linetypes.get())->items();
  EXPECT_EQ(text(qedbSymbolTableRecordName(items[0])), "Continuous");
  // CENTER returns to index 3, so the repair exchanged the two records. Taking Continuous out and
  // shifting the others up would have left HIDDEN here.
  EXPECT_EQ(text(qedbSymbolTableRecordName(items[3])), "CENTER");
}

}  // namespace
