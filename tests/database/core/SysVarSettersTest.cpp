// The setters of the header and dimension variables: their checks and
// messages, the unchanged test, undo of every value width, and what the
// database reactors hear and in which order.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "tests/database/core/CoreTestSupport.h"
#include "tests/database/layouts/LayoutsTestSupport.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbHeaderVars.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbSysVarChecks.h"
#include "database/core/QeResBuf.h"
#include "kernel/QeRuntime.h"
#include "database/layouts/QeDbLayoutsModule.h"
#include "database/tables/QeDbLayerTable.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbTextStyleTableRecord.h"

namespace {

// Converts to UTF-8 so that names and messages can be joined with, and compared to, plain string
// literals.
std::string text(const QeString& s) { return s.toUtf8(); }

// Logs every variable notification as "will:NAME", "will-own:NAME",
// "changed:NAME", "changed-own:NAME", prefixed with the reactor's tag.
class VarRecorder : public QeDbDatabaseReactor {
public:
  // Has to be set before the recorder is registered, because note() dereferences it unchecked. It
  // is a pointer so that several recorders can share one log, which is what makes the order
  // between reactors visible.
  std::vector<std::string>* log = nullptr;
  std::string tag;
  // Optional hook, given the event without the tag, so a test compares against "will:ANGBASE"
  // whatever tag the recorder has.
  std::function<void(const std::string&)> onEvent;

  // Logs first and calls the hook second: when the hook throws or changes the list of reactors,
  // the event that triggered it is already in the log.
  void note(const std::string& event) {
    log->push_back(tag + event);
    if (onEvent) onEvent(event);
  }
  void headerSysVarWillChange(const QeDbDatabase*, const QeString& name) override { note("will:" + text(name)); }
  void headerSysVarChanged(const QeDbDatabase*, const QeString& name) override { note("changed:" + text(name)); }
  void goodbye(const QeDbDatabase*) override { note("goodbye"); }
// The variable list hands seven arguments to whatever macro it is given, so all seven must be
// named although the body uses NAME alone. #NAME turns the variable's name into the text that is
// logged.
#define RECORD_HEADER_WILL(NAME, KIND, STORE, METRIC, IMPERIAL, RULE, UNDO) \
  QEHV_WHEN_SETTER(NAME, void willChange##NAME(const QeDbDatabase*) override { note("will-own:" #NAME); })
#define RECORD_HEADER_CHANGED(NAME, KIND, STORE, METRIC, IMPERIAL, RULE, UNDO) \
  void changed##NAME(const QeDbDatabase*) override { note("changed-own:" #NAME); }
#define RECORD_DIM(NAME, CODE, KIND, IMP, MET)                                                \
  void willChange##NAME(const QeDbDatabase*) override { note("will-own:" #NAME); }            \
  void changed##NAME(const QeDbDatabase*) override { note("changed-own:" #NAME); }
  // Expanding the variable lists gives an override for each variable in them, so the recorder
  // follows the lists without being edited. Since each is marked override, a name without a
  // matching virtual in the reactor base does not compile.
  QE_DB_HEADER_VARIABLES(RECORD_HEADER_WILL)
  QE_DB_HEADER_VARIABLES(RECORD_HEADER_CHANGED)
  QEDIM_VARIABLES(RECORD_DIM)
#undef RECORD_HEADER_WILL
#undef RECORD_HEADER_CHANGED
#undef RECORD_DIM
};

// The description of the error a call raises and the variable it names
// ("" when it raises nothing; "other" for errors of another kind).
struct Refusal {
  // Holds the message text of a refused value, or "other N" with the error code N for a different
  // QeError, as in "other 63". The name stays empty in that second case.
  std::string description;
  std::string name;
};

// Runs the call and turns its outcome into comparable text. Handlers are tried in order, so the
// one for a refused value stands before the general QeError one. An exception that is no QeError
// passes through and fails the test.
Refusal refusalOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const QeError_InvalidSysvarValue& error) {
    Refusal r{text(error.description()), ""};
    // A refusal may carry either of two context classes, and a dynamic_cast to the wrong one gives
    // null. Both are therefore tried, and the name stays empty if neither matches.
    if (auto* ranged = dynamic_cast<QeInvalidSysvarValueErrCtx*>(error.context())) r.name = text(ranged->name());
    if (auto* plain = dynamic_cast<QeInvalidSysvarValueDefErrCtx*>(error.context())) r.name = text(plain->name());
    return r;
  } catch (const QeError& error) {
    return {"other " + std::to_string(error.code()), ""};
  }
  return {};
}

// The complete sequence one untagged recorder logs for a single change: both will-change calls,
// general before own, then both changed calls in the same order. Tests with tagged recorders put
// the tag in front of each entry.
std::vector<std::string> fourFor(const std::string& name) {
  return {"will:" + name, "will-own:" + name, "changed:" + name, "changed-own:" + name};
}

// Gives every test its own initialized drawing, a recorder and an empty log. The recorder is not
// registered here: a test adds it once its starting values are set, so that preparation leaves no
// entries.
class SysVarSetters : public ::testing::Test {
protected:
  void SetUp() override {
    drawingTestRegisterClasses();
    db = QeDbDatabasePtr(new QeDbDatabase(&host), kQeAdoptRef);
    // The starting values that tests rely on, such as DIMSCALE 1.0 or TIMEZONE -8000, are those of
    // a drawing initialized with this argument.
    db->initializeNew(1);
    recorder.log = &log;
  }
  void TearDown() override {
    // The pointer may already be null, since the goodbye test releases the database itself.
    // Removing the recorder before the release keeps its registration from outlasting the test.
    if (db) db->removeReactor(&recorder);
    db.release();
    qedbTablesInstallCreationFunctions();
  }
  // Adds a live layer record and returns its id. The table and record pointers end with the
  // function, so a caller holds no open object and can reopen the layer for write, for example to
  // erase it.
  QeDbObjectId addLayer(const char16_t* name) {
    QeSmartPtr<QeDbSymbolTable> layers;
    layers = db->layerTableId().openObjectOrThrow(QeDb::kForWrite);
    QeSmartPtr<QeDbLayerTableRecord> layer = QeDbLayerTableRecord::createObject();
    layer->setName(QeString(name));
    return layers->add(layer.get());
  }
  // The prior size is set before the record joins the table, so the style is complete when a test
  // makes it current and expects TEXTSIZE to take that size.
  QeDbObjectId addTextStyle(const char16_t* name, double priorSize) {
    QeSmartPtr<QeDbSymbolTable> styles;
    styles = db->textStyleTableId().openObjectOrThrow(QeDb::kForWrite);
    QeSmartPtr<QeDbTextStyleRecord> style = QeDbTextStyleRecord::createObject();
    style->setName(QeString(name));
    style->setPriorSize(priorSize);
    return styles->add(style.get());
  }
  double priorSizeOf(const QeDbObjectId& id) {
    QeDbObjectPtr object = id.openObjectOrThrow();
    return QeSmartPtr<QeDbTextStyleRecord>::cast(object.get())->priorSize();
  }

  // Members are destroyed in reverse order of declaration, so the host, whose address the database
  // was given, goes after the database pointer.
  QeStaticRxObject<LayoutsHost> host;
  QeDbDatabasePtr db;
  QeStaticRxObject<VarRecorder> recorder;
  std::vector<std::string> log;
};

// ---------------------------------------------------------------------------
// Checks, one table per setter family

struct Case {
  // Label printed with a failed expectation, to tell which row of a table went wrong.
  const char* what;
  std::function<void(QeDbDatabase*)> set;
  const char* description;  // "" when accepted
  const char* name;         // the name the refusal carries
};

// Rows run in order on one database, and an accepted value stays for the rows after it. The
// expectations do not stop the loop, so one wrong row does not hide the others.
void runCases(QeDbDatabase* db, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const Refusal r = refusalOf([&] { c.set(db); });
    EXPECT_EQ(r.description, c.description) << c.what;
    // Accepted rows leave the name column unused, so it is compared for expected refusals alone.
    if (*c.description) {
      EXPECT_EQ(r.name, c.name) << c.what;
    }
  }
}

TEST_F(SysVarSetters, IntegerHeaderVariablesAcceptTheirRangeAndNameTheBounds) {
  // Covers the forms a refusal takes. A plain range names its bounds, as LUNITS does on both sides
  // with 0 and 6; a two-value variable names the values. PDMODE and CELWEIGHT accept scattered
  // values (66 and 100 pass, 37 does not), so their message gives no bounds. The -1 rows for
  // HALOGAP and CEPSNTYPE show negative values that are accepted.
  runCases(db.get(), {
      {"ATTMODE 0", [](QeDbDatabase* d) { d->setATTMODE(0); }, "", ""},
      {"ATTMODE 3", [](QeDbDatabase* d) { d->setATTMODE(3); }, "Requires an integer between 0 and 2.", "ATTMODE"},
      {"LUNITS 5", [](QeDbDatabase* d) { d->setLUNITS(5); }, "", ""},
      {"LUNITS 6", [](QeDbDatabase* d) { d->setLUNITS(6); }, "Requires an integer between 1 and 5.", "LUNITS"},
      {"LUNITS 0", [](QeDbDatabase* d) { d->setLUNITS(0); }, "Requires an integer between 1 and 5.", "LUNITS"},
      {"PDMODE 100", [](QeDbDatabase* d) { d->setPDMODE(100); }, "", ""},
      {"PDMODE 66", [](QeDbDatabase* d) { d->setPDMODE(66); }, "", ""},
      {"PDMODE 37", [](QeDbDatabase* d) { d->setPDMODE(37); }, "Cannot set PDMODE to that value.", "PDMODE"},
      {"PDMODE -1", [](QeDbDatabase* d) { d->setPDMODE(-1); }, "Cannot set PDMODE to that value.", "PDMODE"},
      {"SPLINETYPE 7", [](QeDbDatabase* d) { d->setSPLINETYPE(7); }, "Requires 5 or 6 only.", "SPLINETYPE"},
      {"TSTACKSIZE 24", [](QeDbDatabase* d) { d->setTSTACKSIZE(24); }, "Requires an integer between 25 and 125.",
       "TSTACKSIZE"},
      {"LAYERNOTIFY -63", [](QeDbDatabase* d) { d->setLAYERNOTIFY(-63); }, "", ""},
      {"LAYERNOTIFY -64", [](QeDbDatabase* d) { d->setLAYERNOTIFY(-64); },
       "Requires an integer between -63 and 63.", "LAYERNOTIFY"},
      {"HALOGAP -1", [](QeDbDatabase* d) { d->setHALOGAP(-1); }, "", ""},
      {"DRAWORDERCTL 4", [](QeDbDatabase* d) { d->setDRAWORDERCTL(4); }, "Requires an integer between 0 and 3.",
       "DRAWORDERCTL"},
      {"CELWEIGHT 211", [](QeDbDatabase* d) { d->setCELWEIGHT(211); }, "", ""},
      {"CELWEIGHT 10", [](QeDbDatabase* d) { d->setCELWEIGHT(10); }, "Cannot set CELWEIGHT to that value.",
       "CELWEIGHT"},
      {"CEPSNTYPE -1", [](QeDbDatabase* d) { d->setCEPSNTYPE(-1); }, "", ""},
      {"TIMEZONE -12000", [](QeDbDatabase* d) { d->setTIMEZONE(-12000); }, "", ""},
      {"TIMEZONE 5750", [](QeDbDatabase* d) { d->setTIMEZONE(5750); }, "", ""},
      {"TIMEZONE -3500", [](QeDbDatabase* d) { d->setTIMEZONE(-3500); }, "", ""},
      {"TIMEZONE 13001", [](QeDbDatabase* d) { d->setTIMEZONE(13001); },
       "Requires an integer between -12000 and 13000.", "TIMEZONE"},
      {"LOFTNORMALS 7", [](QeDbDatabase* d) { d->setLOFTNORMALS(7); }, "Requires an integer between 0 and 6.",
       "LOFTNORMALS"},
      {"MEASUREMENT 2", [](QeDbDatabase* d) { d->setMEASUREMENT(2); }, "Requires 0 or 1 only.", "MEASUREMENT"},
  });
}

TEST_F(SysVarSetters, RealHeaderVariablesLetNaNPassAndRefuseTheRest) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // NaN compares false with both bounds, so it is neither below nor above the range and FACETRES
  // takes it. LTSCALE refuses zero yet takes the smallest denormal, so its limit is zero itself,
  // excluded. PSOLWIDTH starts at the smallest normal double, which lets 1e-300 in, and infinity
  // lies above its upper bound. CHAMFERA refuses -0.5 while CHAMFERD takes it.
  runCases(db.get(), {
      {"LTSCALE 0", [](QeDbDatabase* d) { d->setLTSCALE(0.0); }, "Cannot set LTSCALE to that value.", "LTSCALE"},
      {"LTSCALE min", [](QeDbDatabase* d) { d->setLTSCALE(std::numeric_limits<double>::denorm_min()); }, "", ""},
      {"TRACEWID 0", [](QeDbDatabase* d) { d->setTRACEWID(0.0); }, "", ""},
      {"CHAMFERA -0.5", [](QeDbDatabase* d) { d->setCHAMFERA(-0.5); }, "Cannot set CHAMFERA to that value.",
       "CHAMFERA"},
      {"CHAMFERD -0.5", [](QeDbDatabase* d) { d->setCHAMFERD(-0.5); }, "", ""},
      {"FACETRES 10.5", [](QeDbDatabase* d) { d->setFACETRES(10.5); }, "Requires a real between 0.01 and 10.", "FACETRES"},
      {"FACETRES NaN", [nan](QeDbDatabase* d) { d->setFACETRES(nan); }, "", ""},
      {"PSOLWIDTH inf", [inf](QeDbDatabase* d) { d->setPSOLWIDTH(inf); },
       "Requires a real between 2.22507e-308 and 1.79769e+308.", "PSOLWIDTH"},
      {"PSOLWIDTH 1e-300", [](QeDbDatabase* d) { d->setPSOLWIDTH(1e-300); }, "", ""},
      {"LATITUDE 90.5", [](QeDbDatabase* d) { d->setLATITUDE(90.5); }, "Requires a real between -90 and 90.",
       "LATITUDE"},
      {"STEPSPERSEC 2.5", [](QeDbDatabase* d) { d->setSTEPSPERSEC(2.5); }, "", ""},
      {"MSOLESCALE -0.001", [](QeDbDatabase* d) { d->setMSOLESCALE(-0.001); }, "Cannot set MSOLESCALE to that value.",
       "MSOLESCALE"},
  });
}

TEST_F(SysVarSetters, IdHeaderVariablesCheckTheirTableAndMakeTheDictionary) {
  const QeDbObjectId layer = addLayer(u"Walls");
  const QeDbObjectId linetype = db->byLayerLinetypeId();
  // Passing false looks the dictionary up without making it. The test needs it absent at the
  // start, or its presence at the end would prove nothing.
  ASSERT_TRUE(db->detailViewStyleDictionaryId(false).isNull());
  // Null is judged per variable: UCSNAME and DRAGVS take it, CLAYER and CTABLESTYLE do not. A
  // valid id from the wrong table, such as a linetype for CLAYER, is refused just like a null one.
  runCases(db.get(), {
      {"CLAYER layer", [&](QeDbDatabase* d) { d->setCLAYER(layer); }, "", ""},
      {"CLAYER null", [](QeDbDatabase* d) { d->setCLAYER(QeDbObjectId()); }, "Cannot set CLAYER to that value.",
       "CLAYER"},
      {"CLAYER linetype", [&](QeDbDatabase* d) { d->setCLAYER(linetype); }, "Cannot set CLAYER to that value.",
       "CLAYER"},
      {"CELTYPE layer", [&](QeDbDatabase* d) { d->setCELTYPE(layer); }, "Cannot set CELTYPE to that value.",
       "CELTYPE"},
      {"UCSNAME null", [](QeDbDatabase* d) { d->setUCSNAME(QeDbObjectId()); }, "", ""},
      {"UCSNAME layer", [&](QeDbDatabase* d) { d->setUCSNAME(layer); }, "Cannot set UCSNAME to that value.",
       "UCSNAME"},
      {"CEPSNID layer", [&](QeDbDatabase* d) { d->setCEPSNID(layer); }, "Cannot set CEPSNID to that value.",
       "CEPSNID"},
      {"DRAGVS null", [](QeDbDatabase* d) { d->setDRAGVS(QeDbObjectId()); }, "", ""},
      {"DRAGVS layer", [&](QeDbDatabase* d) { d->setDRAGVS(layer); }, "Cannot set DRAGVS to that value.", "DRAGVS"},
      {"CTABLESTYLE null", [](QeDbDatabase* d) { d->setCTABLESTYLE(QeDbObjectId()); },
       "Cannot set CTABLESTYLE to that value.", "CTABLESTYLE"},
      {"CVIEWDETAILSTYLE layer", [&](QeDbDatabase* d) { d->setCVIEWDETAILSTYLE(layer); },
       "Cannot set CVIEWDETAILSTYLE to that value.", "CVIEWDETAILSTYLE"},
  });
  // The accepted first row is still in force, so the two refused CLAYER values after it did not
  // touch the stored id.
  EXPECT_EQ(db->getCLAYER(), layer);
  // The check makes the dictionary it looks in; it stays after the refusal.
  EXPECT_FALSE(db->detailViewStyleDictionaryId(false).isNull());
}

// The current table and multileader styles are checked against their
// dictionaries, which a drawing lacking them gets first, even when the value
// is then refused; an entry of the dictionary is what the check accepts.
TEST_F(SysVarSetters, StyleChecksMakeTheirDictionaryAndAskItForTheId) {
  const char16_t* keys[] = {u"ACAD_TABLESTYLE", u"ACAD_MLEADERSTYLE"};
  for (const char16_t* key : keys) {
    QeDbDictionaryPtr root;
    root = db->namedObjectsDictionaryId().openObjectOrThrow(QeDb::kForWrite);
    const QeDbObjectId old = root->getIdAt(QeString(key));
    // A drawing that lacks the entry already is in the wanted state, and there would be no object
    // to open for the erase below.
    if (old.isNull()) continue;
    // The name is taken out of the root and the object erased as well, so the setters find neither
    // an entry nor a live dictionary under that key.
    root->remove(QeString(key));
    old.openObjectOrThrow(QeDb::kForWrite)->erase(true);
  }
  ASSERT_TRUE(db->tableStyleDictionaryId(false).isNull());
  ASSERT_TRUE(db->mleaderStyleDictionaryId(false).isNull());
  const QeDbObjectId layer = addLayer(u"Walls");
  // The first two rows start without their dictionary and the third finds the one the first row
  // left behind, so refusal is covered in both situations.
  runCases(db.get(), {
      {"CTABLESTYLE null", [](QeDbDatabase* d) { d->setCTABLESTYLE(QeDbObjectId()); },
       "Cannot set CTABLESTYLE to that value.", "CTABLESTYLE"},
      {"CMLEADERSTYLE null", [](QeDbDatabase* d) { d->setCMLEADERSTYLE(QeDbObjectId()); },
       "Cannot set CMLEADERSTYLE to that value.", "CMLEADERSTYLE"},
      {"CTABLESTYLE layer", [&](QeDbDatabase* d) { d->setCTABLESTYLE(layer); },
       "Cannot set CTABLESTYLE to that value.", "CTABLESTYLE"},
  });
  QeDbObjectId entries[2];
  for (int i = 0; i < 2; ++i) {
    QeDbDictionaryPtr root;
    root = db->namedObjectsDictionaryId().openObjectOrThrow(QeDb::kForRead);
    const QeDbObjectId made = root->getIdAt(QeString(keys[i]));
    // Both setters refused their value, yet both dictionaries have to exist now. The assertion
    // ends the test here, because the next step opens the id and would otherwise throw.
    ASSERT_FALSE(made.isErasedOrNull()) << QeString(keys[i]).toUtf8();
    QeDbDictionaryPtr dictionary;
    dictionary = made.openObjectOrThrow(QeDb::kForWrite);
    // The entry is a plain dictionary and not a style object. That the setters accept it shows the
    // check asks whether the id is an entry, not what class the entry has.
    QeDbDictionaryPtr entry = QeDbDictionary::createObject();
    entries[i] = dictionary->putByName(QeString(u"Mine"), entry.get());
  }
  db->setCTABLESTYLE(entries[0]);
  db->setCMLEADERSTYLE(entries[1]);
  EXPECT_EQ(db->getCTABLESTYLE(), entries[0]);
  EXPECT_EQ(db->getCMLEADERSTYLE(), entries[1]);
}

TEST_F(SysVarSetters, DimensionVariablesNameThemselvesInLowerCase) {
  const QeDbObjectId layer = addLayer(u"Walls");
  // Refusals carry the lower-case name, while notifications use the upper-case one. The printed
  // bounds are rounded: DIMJOGANG accepts 0.08726646249971648 although the message says 0.0872665,
  // and refuses 0.0872664624, less than 1e-10 below it. Zero is fine for DIMASZ but not for
  // DIMTXT, and DIMGAP may be negative.
  runCases(db.get(), {
      {"DIMADEC 8", [](QeDbDatabase* d) { d->setDIMADEC(8); }, "", ""},
      {"DIMADEC 9", [](QeDbDatabase* d) { d->setDIMADEC(9); }, "Requires an integer between 0 and 8.", "dimadec"},
      {"DIMADEC -1", [](QeDbDatabase* d) { d->setDIMADEC(-1); }, "Requires an integer between 0 and 8.", "dimadec"},
      {"DIMLUNIT 7", [](QeDbDatabase* d) { d->setDIMLUNIT(7); }, "Requires an integer between 1 and 6.", "dimlunit"},
      {"DIMALTTZ 16", [](QeDbDatabase* d) { d->setDIMALTTZ(16); }, "Requires an integer between 0 and 15.",
       "dimalttz"},
      {"DIMALTF 0", [](QeDbDatabase* d) { d->setDIMALTF(0.0); },
       "Requires a real between 2.22507e-308 and 1.79769e+308.", "dimaltf"},
      {"DIMASZ 0", [](QeDbDatabase* d) { d->setDIMASZ(0.0); }, "", ""},
      {"DIMTXT 0", [](QeDbDatabase* d) { d->setDIMTXT(0.0); }, "Cannot set dimtxt to that value.", "dimtxt"},
      {"DIMGAP -1", [](QeDbDatabase* d) { d->setDIMGAP(-1.0); }, "", ""},
      {"DIMJOGANG edge", [](QeDbDatabase* d) { d->setDIMJOGANG(0.08726646249971648); }, "", ""},
      {"DIMJOGANG below", [](QeDbDatabase* d) { d->setDIMJOGANG(0.0872664624); },
       "Requires a real between 0.0872665 and 1.5708.", "dimjogang"},
      {"DIMLWD 211", [](QeDbDatabase* d) { d->setDIMLWD(211); }, "", ""},
      {"DIMLWD 1", [](QeDbDatabase* d) { d->setDIMLWD(1); }, "Cannot set dimlwd to that value.", "dimlwd"},
      {"DIMBLK null", [](QeDbDatabase* d) { d->setDIMBLK(QeDbObjectId()); }, "", ""},
      {"DIMBLK layer", [&](QeDbDatabase* d) { d->setDIMBLK(layer); }, "Cannot set dimblk to that value.", "dimblk"},
      {"DIMLTYPE layer", [&](QeDbDatabase* d) { d->setDIMLTYPE(layer); }, "Cannot set dimltype to that value.",
       "dimltype"},
      {"DIMTXSTY layer", [&](QeDbDatabase* d) { d->setDIMTXSTY(layer); }, "Cannot set dimtxsty to that value.",
       "dimtxsty"},
  });
  // The refused DIMLWD 1 came after the accepted 211, so the earlier value must still be there.
  EXPECT_EQ(db->getDIMLWD(), 211);
}

TEST_F(SysVarSetters, ATableOfTheWrongClassIsNotThatKindOfClass) {
  const QeDbObjectId layer = addLayer(u"Walls");
  const QeDbObjectId blocks = db->blockTableId();
  // Points the database's block table slot at a dictionary, so that the DIMBLK check opens an
  // object of the wrong class. The resulting error 63 is not a refused value, which is why it is
  // reported as "other 63".
  db->setFixedId(QeDbDatabase::kBlockTable, db->namedObjectsDictionaryId());
  EXPECT_EQ(refusalOf([&] { db->setDIMBLK(layer); }).description, "other 63");
  // The slot is put back before anything else needs the block table. refusalOf catches the
  // expected error, so control does reach this line.
  db->setFixedId(QeDbDatabase::kBlockTable, blocks);
  EXPECT_TRUE(db->getDIMBLK().isNull());
}

// CLAYER, CELTYPE and DIMSTYLE ask their table for the id: the table's own
// open error goes out as it is, a table of another class is not that kind
// of class, and only a live record of that table is taken.
TEST_F(SysVarSetters, LayerLinetypeAndDimStyleIdsAreAskedOfTheirTable) {
  const QeDbObjectId layer = addLayer(u"Walls");
  const QeDbObjectId gone = addLayer(u"Gone");
  // Erasing leaves the id non-null while its record is no longer live, which sets this case apart
  // from a null id.
  gone.openObjectOrThrow(QeDb::kForWrite)->erase(true);
  // A second drawing on the same host supplies a layer id that is live and of the right class but
  // belongs to another database.
  QeDbDatabasePtr other(new QeDbDatabase(&host), kQeAdoptRef);
  other->initializeNew(1);
  const QeDbObjectId otherLayer = other->layerZeroId();
  runCases(db.get(), {
      {"CLAYER erased layer", [&](QeDbDatabase* d) { d->setCLAYER(gone); }, "Cannot set CLAYER to that value.",
       "CLAYER"},
      {"CLAYER other drawing's layer", [&](QeDbDatabase* d) { d->setCLAYER(otherLayer); },
       "Cannot set CLAYER to that value.", "CLAYER"},
      {"CELTYPE ByBlock", [](QeDbDatabase* d) { d->setCELTYPE(d->byBlockLinetypeId()); }, "", ""},
      {"DIMSTYLE layer", [&](QeDbDatabase* d) { d->setDIMSTYLE(layer); }, "Cannot set DIMSTYLE to that value.",
       "DIMSTYLE"},
  });
  const QeDbObjectId layers = db->layerTableId();
  db->setFixedId(QeDbDatabase::kLayerTable, db->namedObjectsDictionaryId());
  EXPECT_EQ(refusalOf([&] { db->setCLAYER(layer); }).description, "other 63");
  // The id of the erased layer now stands in for the table. Opening it fails with eQeWasErased,
  // and that code reaches the caller instead of the usual refusal message.
  db->setFixedId(QeDbDatabase::kLayerTable, gone);
  EXPECT_EQ(refusalOf([&] { db->setCLAYER(layer); }).description, "other " + std::to_string(eQeWasErased));
  db->setFixedId(QeDbDatabase::kLayerTable, layers);
  // With the table restored, the very id that failed twice above is accepted, so those errors came
  // from the table and not from the layer.
  db->setCLAYER(layer);
  EXPECT_EQ(db->getCLAYER(), layer);
}

// The checks those setters run, by name: only a live record of the given
// database's table passes, whatever database the id comes from.
TEST_F(SysVarSetters, TheLayerDimStyleAndTableRecordIdChecks) {
  const QeDbObjectId layer = addLayer(u"Walls");
  const QeDbObjectId gone = addLayer(u"Gone");
  gone.openObjectOrThrow(QeDb::kForWrite)->erase(true);
  const QeDbObjectId style = db->getDIMSTYLE();
  // With a null id here, the accepted "dimension style" row below would not test a real record.
  ASSERT_FALSE(style.isNull());
  const QeDbObjectId linetype = db->continuousLinetypeId();
  QeDbDatabasePtr other(new QeDbDatabase(&host), kQeAdoptRef);
  other->initializeNew(1);
  const QeDbObjectId linetypes = db->linetypeTableId();
  // The checks put the name they are given into the message, so a made-up "X" is enough and no
  // setter takes part.
  const std::string refused = "Cannot set X to that value.";
  struct IdCase {
    const char* what;
    std::function<QeDbObjectId()> check;
    std::string description;  // "" when accepted
  };
  // The last argument of the table record check says whether null is allowed. The "erased record"
  // row passes true and is refused all the same: the permission covers a null id, not a dead
  // record. The last two rows hand over something that is no usable table and get its own error
  // back.
  const IdCase cases[] = {
      {"layer", [&] { return qedbCheckLayerId(u"X", db.get(), layer); }, ""},
      {"layer zero", [&] { return qedbCheckLayerId(u"X", db.get(), db->layerZeroId()); }, ""},
      {"null layer", [&] { return qedbCheckLayerId(u"X", db.get(), QeDbObjectId()); }, refused},
      {"erased layer", [&] { return qedbCheckLayerId(u"X", db.get(), gone); }, refused},
      {"linetype as layer", [&] { return qedbCheckLayerId(u"X", db.get(), linetype); }, refused},
      {"other drawing's layer zero", [&] { return qedbCheckLayerId(u"X", db.get(), other->layerZeroId()); },
       refused},
      {"layer of the other drawing asked there",
       [&] { return qedbCheckLayerId(u"X", other.get(), other->layerZeroId()); }, ""},
      {"dimension style", [&] { return qedbCheckDimStyleId(u"X", db.get(), style); }, ""},
      {"null dimension style", [&] { return qedbCheckDimStyleId(u"X", db.get(), QeDbObjectId()); }, refused},
      {"layer as dimension style", [&] { return qedbCheckDimStyleId(u"X", db.get(), layer); }, refused},
      {"other drawing's dimension style", [&] { return qedbCheckDimStyleId(u"X", db.get(), other->getDIMSTYLE()); },
       refused},
      {"linetype", [&] { return qedbCheckSymbolTableRecordId(u"X", db.get(), linetype, linetypes, false); }, ""},
      {"null allowed",
       [&] { return qedbCheckSymbolTableRecordId(u"X", db.get(), QeDbObjectId(), linetypes, true); }, ""},
      {"null not allowed",
       [&] { return qedbCheckSymbolTableRecordId(u"X", db.get(), QeDbObjectId(), linetypes, false); }, refused},
      {"erased record",
       [&] { return qedbCheckSymbolTableRecordId(u"X", db.get(), gone, db->layerTableId(), true); }, refused},
      {"a dictionary for the table",
       [&] { return qedbCheckSymbolTableRecordId(u"X", db.get(), layer, db->namedObjectsDictionaryId(), false); },
       "other 63"},
      {"an erased table",
       [&] { return qedbCheckSymbolTableRecordId(u"X", db.get(), layer, gone, false); },
       "other " + std::to_string(eQeWasErased)},
  };
  for (const IdCase& c : cases) {
    const Refusal r = refusalOf([&] { c.check(); });
    EXPECT_EQ(r.description, c.description) << c.what;
    // The "other" errors carry no variable name, so the name is compared for real refusals alone.
    if (c.description == refused) {
      EXPECT_EQ(r.name, "X") << c.what;
    }
  }
  // The layer check asks the table the database names, as it is then.
  const QeDbObjectId layers = db->layerTableId();
  // With the layer slot pointing at the linetype table, the answers swap: the layer is refused and
  // the linetype accepted. The check thus follows the slot at the time of the call and does not
  // insist on a layer table.
  db->setFixedId(QeDbDatabase::kLayerTable, db->linetypeTableId());
  EXPECT_EQ(refusalOf([&] { qedbCheckLayerId(u"X", db.get(), layer); }).description, refused);
  EXPECT_EQ(refusalOf([&] { qedbCheckLayerId(u"X", db.get(), linetype); }).description, "");
  db->setFixedId(QeDbDatabase::kLayerTable, layers);
}

// A database not open for write: the same value changes nothing, another
// one is announced and then refused with eQeNotOpenForWrite, the value kept.
TEST_F(SysVarSetters, ASetterOfADatabaseNotOpenForWriteAnnouncesThenRefuses) {
  // Stores a known value while the database is still writable, so the later calls can offer an
  // equal and a different one.
  db->setANGBASE(0.5);
  db->addReactor(&recorder);
  db->impl()->clearFlags(QeDbObjectFlags::kOpenForWrite);
  // The comparison with the stored value comes before both the announcement and the write check,
  // so an equal value neither logs nor throws.
  db->setANGBASE(0.5);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(refusalOf([&] { db->setANGBASE(1.0); }).description, "other " + std::to_string(eQeNotOpenForWrite));
  db->impl()->setFlags(QeDbObjectFlags::kOpenForWrite);
  // The two will-change entries have no changed entries after them: a reactor cannot count on a
  // change following its announcement.
  EXPECT_EQ(log, (std::vector<std::string>{"will:ANGBASE", "will-own:ANGBASE"}));
  EXPECT_EQ(db->getANGBASE(), 0.5);
}

// ---------------------------------------------------------------------------
// Notifications

TEST_F(SysVarSetters, EachReactorHearsTheFourNotificationsInTurn) {
  QeStaticRxObject<VarRecorder> second;
  second.log = &log;
  second.tag = "2:";
  recorder.tag = "1:";
  db->addReactor(&recorder);
  db->addReactor(&second);
  // Setting a variable to what it already holds must be silent. The refused LUNITS 9 below must be
  // silent too, so the check runs before the first announcement.
  db->setLTSCALE(db->getLTSCALE());
  db->setDIMADEC(db->getDIMADEC());
  EXPECT_THROW(db->setLUNITS(9), QeError_InvalidSysvarValue);
  EXPECT_TRUE(log.empty()) << "unchanged and refused values send nothing";

  db->setLTSCALE(2.0);
  std::vector<std::string> expected;
  // Every notification goes to all reactors before the next one starts, in order of registration.
  // The log reads 1:will:LTSCALE, 2:will:LTSCALE, 1:will-own:LTSCALE and so on, eight entries in
  // all.
  for (const std::string& event : fourFor("LTSCALE")) {
    expected.push_back("1:" + event);
    expected.push_back("2:" + event);
  }
  EXPECT_EQ(log, expected);

  // The will-change side still sees the old value, the changed side the new.
  log.clear();
  db->removeReactor(&second);
  std::vector<double> seen;
  recorder.onEvent = [&](const std::string& e) {
    // rfind with position 0 tests for a prefix. Sampling just the two own notifications gives one
    // reading on each side of the change: 1.0 before, 4.0 after.
    if (e.rfind("will-own:", 0) == 0 || e.rfind("changed-own:", 0) == 0) seen.push_back(db->getDIMSCALE());
  };
  db->setDIMSCALE(4.0);
  EXPECT_EQ(seen, (std::vector<double>{1.0, 4.0}));
  std::vector<std::string> dims;
  for (const std::string& event : fourFor("DIMSCALE")) dims.push_back("1:" + event);
  EXPECT_EQ(log, dims);
}

TEST_F(SysVarSetters, ReactorsRemovedOrAddedDuringANotification) {
  QeStaticRxObject<VarRecorder> second, third;
  second.log = third.log = &log;
  recorder.tag = "1:";
  second.tag = "2:";
  third.tag = "3:";
  db->addReactor(&recorder);
  db->addReactor(&second);
  // The first removes the second before its turn and adds the third.
  recorder.onEvent = [&](const std::string& e) {
    if (e == "will:ANGBASE") {
      db->removeReactor(&second);
      db->addReactor(&third);
    }
  };
  // The second reactor hears nothing, as it is removed before its turn in the first notification.
  // The third joins during that notification and misses it, but hears the three that follow. Hence
  // four entries for the first reactor, three for the third, seven altogether.
  db->setANGBASE(0.5);
  EXPECT_EQ(log, (std::vector<std::string>{"1:will:ANGBASE", "1:will-own:ANGBASE", "3:will-own:ANGBASE",
                                           "1:changed:ANGBASE", "3:changed:ANGBASE", "1:changed-own:ANGBASE",
                                           "3:changed-own:ANGBASE"}));
  // Registered twice, heard twice; one removal leaves one.
  recorder.onEvent = nullptr;
  db->removeReactor(&third);
  // The recorder is still registered from above, so this is its second registration: two times
  // four notifications give eight entries, and four after one removal.
  db->addReactor(&recorder);
  log.clear();
  db->setORTHOMODE(true);
  EXPECT_EQ(log.size(), 8u);
  db->removeReactor(&recorder);
  log.clear();
  db->setORTHOMODE(false);
  EXPECT_EQ(log.size(), 4u);
}

TEST_F(SysVarSetters, AReactorDestroyedWhileRegisteredIsNotCalled) {
  {
    // Ends with the inner block while still registered, without a removeReactor call. It writes to
    // the same log untagged, so a call meant for it would show up as entries beyond the expected
    // four.
    QeStaticRxObject<VarRecorder> shortLived;
    shortLived.log = &log;
    db->addReactor(&shortLived);
  }
  db->addReactor(&recorder);
  db->setFILLETRAD(3.0);
  EXPECT_EQ(log, fourFor("FILLETRAD"));
}

TEST_F(SysVarSetters, AWillChangeErrorLeavesTheValueAndEndsTheChange) {
  db->addReactor(&recorder);
  recorder.onEvent = [](const std::string& e) {
    // Throws at the second of the four notifications, after the general one has gone out. Since
    // the recorder logs before calling the hook, the failing event is still the last entry.
    if (e == "will-own:CHAMFERB") throw QeError(eQeInvalidInput);
  };
  EXPECT_THROW(db->setCHAMFERB(4.0), QeError);
  EXPECT_DOUBLE_EQ(db->getCHAMFERB(), 0.0);
  EXPECT_EQ(log, (std::vector<std::string>{"will:CHAMFERB", "will-own:CHAMFERB"}));
}

TEST_F(SysVarSetters, NaNIsAChangeEveryTime) {
  db->addReactor(&recorder);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  db->setPDSIZE(nan);
  // NaN does not equal itself, so the unchanged test never matches it and the repeated value sends
  // four more notifications, eight in total.
  db->setPDSIZE(nan);
  EXPECT_EQ(log.size(), 8u);
  EXPECT_TRUE(std::isnan(db->getPDSIZE()));
  // Points within the tolerance are the stored point.
  log.clear();
  const QeGePoint3d base = db->getINSBASE();
  // A shift of 1e-12 counts as the same point, so nothing is sent, and the exact comparison below
  // shows that the stored x was not quietly replaced.
  db->setINSBASE(QeGePoint3d(base.x + 1e-12, base.y, base.z));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(db->getINSBASE().x, base.x);
}

TEST_F(SysVarSetters, ReleasingTheLastHolderSaysGoodbyeOncePerRegistration) {
  db->addReactor(&recorder);
  db->addReactor(&recorder);
  // A second holder of the same database. Releasing it leaves db holding on, so no goodbye may be
  // sent yet.
  QeDbDatabasePtr other = db;
  other.release();
  EXPECT_TRUE(log.empty());
  // Takes away one of the two registrations; the one that remains gives exactly one goodbye when
  // the last holder lets go.
  db->removeReactor(&recorder);
  db.release();
  EXPECT_EQ(log, (std::vector<std::string>{"goodbye"}));
}

// ---------------------------------------------------------------------------
// The event service

class EditorLog : public QeEditorReactor {
public:
  // The database whose events are wanted. An event for a different one is logged with the prefix
  // "other db ", which makes the comparison with the expected list fail.
  QeDbDatabase* expected = nullptr;
  std::vector<std::string> log;
  void sysVarWillChange(QeDbDatabase* database, const QeString& name) override {
    log.push_back(std::string(database == expected ? "" : "other db ") + "will:" + text(name));
  }
  void sysVarChanged(QeDbDatabase* database, const QeString& name) override {
    log.push_back(std::string(database == expected ? "" : "other db ") + "changed:" + text(name));
  }
};

TEST_F(SysVarSetters, EditorReactorsHearTheDatabaseAndTheUpperCaseName) {
  QeRxObjectPtr editor = QeEditorImpl::desc()->newInstance();
  // The setters look the event service up in the root dictionary under this name. That dictionary
  // does not belong to the fixture and TearDown leaves it alone, so the test removes the entry
  // itself at the end.
  GetRootDictionary()->storeByKey(QeString(u"QeRxEvent"), editor.get());
  QeSmartPtr<EditorLog> reactor(new QeRxObjectImpl<EditorLog>(), kQeAdoptRef);
  reactor->expected = db.get();
  // A plain event reactor hears no variable.
  QeSmartPtr<QeRxEventReactor> plain(new QeRxObjectImpl<QeRxEventReactor>(), kQeAdoptRef);
  auto* events = static_cast<QeRxEventImpl*>(editor.get());
  events->addReactor(plain.get());
  events->addReactor(reactor.get());
  db->setANGBASE(0.5);
  db->setDIMADEC(3);
  // Repeats the stored value, so the editor reactor must hear one DIMADEC pair and not two.
  db->setDIMADEC(3);
  EXPECT_EQ(reactor->log, (std::vector<std::string>{"will:ANGBASE", "changed:ANGBASE", "will:DIMADEC", "changed:DIMADEC"}));

  // Under the service's name an object of another class: the change stops
  // at its will-change notification, the value stays.
  GetRootDictionary()->storeByKey(QeString(u"QeRxEvent"), QeResBuf::createObject().get());
  db->addReactor(&recorder);
  EXPECT_EQ(refusalOf([&] { db->setANGBASE(1.0); }).description, "other 63");
  EXPECT_EQ(refusalOf([&] { db->setDIMADEC(4); }).description, "other 63");
  EXPECT_EQ(db->getANGBASE(), 0.5);
  EXPECT_EQ(db->getDIMADEC(), 3);
  // The recorder was registered before the failed changes, so its log shows whether a changed
  // notification slipped out after the error. None may.
  EXPECT_EQ(std::count(log.begin(), log.end(), "changed:DIMADEC"), 0);
  GetRootDictionary()->removeByKey(QeString(u"QeRxEvent"));
}

// Notifications sent from two threads reach the editor reactors one at a
// time: a reactor never runs twice at once.
TEST_F(SysVarSetters, EditorNotificationsOfTwoThreadsComeOneAtATime) {
  QeRxObjectPtr editor = QeEditorImpl::desc()->newInstance();
  GetRootDictionary()->storeByKey(QeString(u"QeRxEvent"), editor.get());
  struct Overlaps : QeEditorReactor {
    // inside counts the calls running at this moment, most the highest such count, and heard the
    // finished calls. They are atomic because two threads may be in hear() together if the service
    // fails to serialize them.
    std::atomic<int> inside{0}, most{0}, heard{0};
    void hear() {
      const int now = ++inside;
      int seen = most.load();
      // Raises most to now unless it is already as high. A failed exchange reloads seen, so the
      // loop ends as soon as this thread has stored its count or another has stored one at least
      // as large.
      while (now > seen && !most.compare_exchange_weak(seen, now)) {
      }
      // Staying inside for a while makes an overlap likely to be caught if the service allows one.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      ++heard;
      --inside;
    }
    void sysVarWillChange(QeDbDatabase*, const QeString&) override { hear(); }
    void sysVarChanged(QeDbDatabase*, const QeString&) override { hear(); }
  };
  QeSmartPtr<Overlaps> reactor(new QeRxObjectImpl<Overlaps>(), kQeAdoptRef);
  auto* events = static_cast<QeRxEventImpl*>(editor.get());
  events->addReactor(reactor.get());
  constexpr int kChanges = 40;
  auto change = [&] {
    for (int i = 0; i < kChanges; ++i) {
      // Fires at the service directly, so the two threads share the notification path without both
      // changing a variable of the database.
      events->fireSysVarWillChange(db.get(), QeString(u"LTSCALE"));
      events->fireSysVarChanged(db.get(), QeString(u"LTSCALE"));
    }
  };
  std::thread first(change);
  std::thread second(change);
  // Both threads have to finish before the counters are read. Two threads times 40 rounds times
  // two events gives 160 calls heard.
  first.join();
  second.join();
  EXPECT_EQ(reactor->heard.load(), 4 * kChanges);
  EXPECT_EQ(reactor->most.load(), 1);
  GetRootDictionary()->removeByKey(QeString(u"QeRxEvent"));
}

// ---------------------------------------------------------------------------
// Undo of every width

TEST_F(SysVarSetters, UndoAndRedoGiveBothValuesBackForEveryWidth) {
  struct Width {
    const char* what;
    std::function<void()> set;
    // The 64-bit result takes the getters' different integer types without loss, so one table
    // serves them all.
    std::function<std::int64_t()> get;
    std::int64_t before;
    std::int64_t after;
  };
  QeDbDatabase* d = db.get();
  // Several values would not survive too narrow a store: 200 does not fit a signed byte and would
  // come back as -56, and 300 needs more than eight bits. The negative ones test that the sign is
  // kept.
  const Width widths[] = {
      {"CELWEIGHT", [d] { d->setCELWEIGHT(211); }, [d] { return d->getCELWEIGHT(); }, -1, 211},
      {"TIMEZONE", [d] { d->setTIMEZONE(-12000); }, [d] { return d->getTIMEZONE(); }, -8000, -12000},
      {"CEPSNTYPE", [d] { d->setCEPSNTYPE(300); }, [d] { return d->getCEPSNTYPE(); }, 0, 300},
      {"LOFTNORMALS", [d] { d->setLOFTNORMALS(6); }, [d] { return d->getLOFTNORMALS(); }, 1, 6},
      {"DIMLWD", [d] { d->setDIMLWD(-3); }, [d] { return d->getDIMLWD(); }, -2, -3},
      {"DIMLWE", [d] { d->setDIMLWE(200); }, [d] { return d->getDIMLWE(); }, -2, 200},
      {"SURFU", [d] { d->setSURFU(200); }, [d] { return d->getSURFU(); }, 6, 200},
      {"ANNOTATIVEDWG", [d] { d->setANNOTATIVEDWG(1); }, [d] { return d->getANNOTATIVEDWG(); }, 0, 1},
      {"DIMSHO", [d] { d->setDIMSHO(2); }, [d] { return d->getDIMSHO(); }, 1, 2},
  };
  for (const Width& w : widths) {
    // Stops the test if the starting value is not the expected one, since the comparison after
    // undo would then mean nothing.
    ASSERT_EQ(w.get(), w.before) << w.what;
    // A mark ahead of each change makes one undo take back just that change. The redo then leaves
    // the new value in place, which does not disturb later rows because each uses another
    // variable.
    db->setUndoMark();
    w.set();
    db->undo();
    EXPECT_EQ(w.get(), w.before) << w.what;
    db->redo();
    EXPECT_EQ(w.get(), w.after) << w.what;
  }
}

TEST_F(SysVarSetters, UndoRestoresValuesTheChecksWouldRefuse) {
  // A value a drawing stored unchecked goes back on undo.
  QeDbDatabaseImpl::getImpl(db.get())->m_header.m_SURFU = 500;
  // Writing the field directly goes around the setter with its check and notifications; setDIMADEC
  // would refuse 12, its range being 0 to 8.
  QeDbDatabaseImpl::getImpl(db.get())->m_DIMADEC = 12;
  // Set after the out-of-range values are in place, so that undo returns to them and not to the
  // drawing's initial values.
  db->setUndoMark();
  db->setSURFU(7);
  db->setDIMADEC(2);
  // Registered after both setters have run, so whatever the log holds comes from the undo.
  db->addReactor(&recorder);
  db->undo();
  EXPECT_EQ(db->getSURFU(), 500);
  EXPECT_EQ(db->getDIMADEC(), 12);
  // The undo is a change like any other.
  EXPECT_NE(std::find(log.begin(), log.end(), "changed-own:DIMADEC"), log.end());
}

// ---------------------------------------------------------------------------
// TEXTSTYLE and TEXTSIZE

TEST_F(SysVarSetters, TextSizeAndTextStyleFollowEachOther) {
  const QeDbObjectId style = addTextStyle(u"Notes", 2.5);
  // Remembers the style that is current at the start, for switching back to it later.
  const QeDbObjectId standard = db->getTEXTSTYLE();
  db->setTEXTSTYLE(style);
  EXPECT_DOUBLE_EQ(db->getTEXTSIZE(), 2.5);

  db->addReactor(&recorder);
  // Setting the size also writes it into the current style: the prior size of "Notes" goes from
  // 2.5 to 3.0, with notifications for TEXTSIZE alone.
  db->setTEXTSIZE(3.0);
  EXPECT_DOUBLE_EQ(priorSizeOf(style), 3.0);
  EXPECT_EQ(log, fourFor("TEXTSIZE"));
  log.clear();
  db->setTEXTSIZE(3.0 + 1e-11);
  EXPECT_TRUE(log.empty()) << "within 1e-10 is the same size";

  // Switching back loads the other style's prior size into TEXTSIZE. That number is read from the
  // style rather than written here, so the test does not depend on what a new drawing gives it.
  db->setTEXTSTYLE(standard);
  EXPECT_DOUBLE_EQ(db->getTEXTSIZE(), priorSizeOf(standard));
  EXPECT_EQ(log, fourFor("TEXTSTYLE")) << "TEXTSIZE follows without notifications of its own";
  EXPECT_EQ(refusalOf([&] { db->setTEXTSTYLE(QeDbObjectId()); }).name, "TEXTSTYLE");
}

}  // namespace
