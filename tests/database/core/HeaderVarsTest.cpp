// Header variables: the master list, typed and by-name access, the checks
// and notifications of the setters, the header audit and the partial undo.

#include "database/core/QeSysVarInfo.h"
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/database/core/CoreTestSupport.h"
#include "tests/database/layouts/LayoutsTestSupport.h"
#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbUndoFiler.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbHeaderVars.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/layouts/QeDbLayout.h"
#include "database/core/QeDbSysVarChecks.h"
#include "database/core/QeSysVarConverters.h"
#include "database/layouts/QeDbLayoutsModule.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbLayerTable.h"
#include "database/tables/QeDbSymbolTableImpl.h"

namespace {

// Tests compare and print UTF-8 std::string values, so a failed check shows readable text.
std::string text(const QeString& s) { return s.toUtf8(); }

// Turns each report into one line with its fields joined by bars, so a test can compare wording
// and order at once. The overrides leave the error counts alone; errorsFound() and errorsFixed()
// therefore do not depend on what is collected here.
class HeaderAudit : public QeAuditInfo {
public:
  std::vector<std::string> lines;
  void printError(const QeString& name, const QeString& value, const QeString& validation,
                  const QeString& defaultValue) override {
    lines.push_back(text(name) + "|" + text(value) + "|" + text(validation) + "|" + text(defaultValue));
  }
  // The object itself is dropped and the word "object" stands in its place, which keeps such a
  // line apart from a named report and free of handles.
  void printErrorForObject(const QeDbObject*, const QeString& value, const QeString& validation,
                           const QeString& defaultValue) override {
    lines.push_back("object|" + text(value) + "|" + text(validation) + "|" + text(defaultValue));
  }
};

class HeaderRecorder : public QeDbDatabaseReactor {
public:
  // Borrowed, and used by both callbacks without a null check, so it must be set before the
  // recorder is added to a database.
  std::vector<std::string>* log = nullptr;
  void headerSysVarWillChange(const QeDbDatabase*, const QeString& name) override {
    log->push_back("will:" + text(name));
  }
  void headerSysVarChanged(const QeDbDatabase*, const QeString& name) override {
    log->push_back("changed:" + text(name));
  }
};

// Gives 0 when the call throws nothing and the code of the QeError otherwise. A thrown error whose
// own code is 0 comes back as -1, so it cannot pass for success. Exceptions of other types go
// through to the test.
int errorCode(const std::function<void()>& call) {
  try {
    call();
  } catch (const QeError& error) {
    return error.code() == 0 ? -1 : error.code();
  }
  return 0;
}

class HeaderVars : public ::testing::Test {
protected:
  // The classes are registered before the first database object is made. The recorder is created
  // here but not attached: a test adds it at the point from which it wants to hear changes, so the
  // log stays free of the setup.
  void SetUp() override {
    drawingTestRegisterClasses();
    db = QeDbDatabasePtr(new QeDbDatabase(&host), kQeAdoptRef);
    db->initializeNew(1);
    recorder = new QeRxObjectImpl<HeaderRecorder>();
    recorder->log = &log;
    qedbRegisterSysVarDictionaries();
  }
  // The recorder is detached while the database still exists, also in tests that never attached
  // it, and only then gives up the reference taken in SetUp. The database goes before the host,
  // which is a member and outlives this call.
  void TearDown() override {
    qedbUnregisterSysVarDictionaries();
    db->removeReactor(recorder);
    recorder->release();
    db.release();
    qedbTablesInstallCreationFunctions();
  }
  // Reaches the stored values directly, past the checks, notifications and undo records of the
  // setters. The audit tests need this to plant values that a setter would refuse.
  QeDbHeaderVariables& header() { return QeDbDatabaseImpl::getImpl(db.get())->m_header; }
  // Adds a layer to the table, opened for write because it changes, and returns the id the table
  // gave it. The table and the record are let go on return, so the caller holds nothing open.
  QeDbObjectId addLayer(const char16_t* name) {
    QeSmartPtr<QeDbSymbolTable> layers;
    layers = db->layerTableId().openObjectOrThrow(QeDb::kForWrite);
    QeSmartPtr<QeDbLayerTableRecord> layer = QeDbLayerTableRecord::createObject();
    layer->setName(QeString(name));
    return layers->add(layer.get());
  }

  // Declared before db so that it is destroyed after it; the database was constructed with its
  // address.
  QeStaticRxObject<LayoutsHost> host;
  QeDbDatabasePtr db;
  // A raw pointer that owns one reference, taken by new in SetUp and given back by release() in
  // TearDown.
  HeaderRecorder* recorder = nullptr;
  std::vector<std::string> log;
};

// ---------------------------------------------------------------------------
// The list

TEST_F(HeaderVars, ListOrderNamesAndUndoOpcodes) {
  // An assertion that stops the test, because a shorter list would make the read of entry 211
  // below run past its end.
  ASSERT_EQ(qedbHeaderVariableCount(), 212);
  const QeDbHeaderVariableInfo* table = qedbHeaderVariableTable();
  EXPECT_EQ(text(QeString(table[0].name)), "ANGBASE");
  EXPECT_EQ(text(QeString(table[211].name)), "POINTCLOUDCLIPFRAME");
  const std::pair<const char16_t*, int> opcodes[] = {
      {u"ANGBASE", 14},       {u"ATTMODE", 27},         {u"TRACEWID", 28},       {u"CLAYER", 29},
      {u"MENUNAME", 47},      {u"SHADEDIF", 77},        {u"MAXACTVP", 78},       {u"CMLEADERSTYLE", 135},
      {u"CANNOSCALE", 136},   {u"ANNOALLVISIBLE", 137}, {u"CETRANSPARENCY", 205}, {u"POINTCLOUDCLIPFRAME", 209},
      {u"TEXTSTYLE", 8},      {u"TEXTSIZE", 9},         {u"UCSORG", 6},          {u"PUCSXDIR", 7},
      {u"TILEMODE", 0},       {u"TDUCREATE", 0},        {u"DWGCODEPAGE", 0},     {u"REQUIREDVERSIONS", 0},
  };
  for (const auto& [name, opcode] : opcodes) {
    const QeDbHeaderVariableInfo* info = qedbFindHeaderVariable(QeString(name));
    ASSERT_NE(info, nullptr) << text(QeString(name));
    EXPECT_EQ(info->undoOpcode, opcode) << text(QeString(name));
    // The code 0 is shared by several variables of this list, so it cannot lead back to one of
    // them. The reverse look-up is tried just for codes from 14 up, where it must give the very
    // same table entry.
    if (opcode >= 14) {
      EXPECT_EQ(qedbHeaderVariableByUndoOpcode(opcode), info);
    }
  }
  // Equal pointers show that both spellings reach one table entry, so the look-up ignores case.
  EXPECT_EQ(qedbFindHeaderVariable(QeString(u"ltScale")), qedbFindHeaderVariable(QeString(u"LTSCALE")));
  EXPECT_EQ(qedbFindHeaderVariable(QeString(u"NOSUCHVAR")), nullptr);
  EXPECT_EQ(qedbHeaderVariableByUndoOpcode(250), nullptr);
}

// ---------------------------------------------------------------------------
// By name

TEST_F(HeaderVars, SysVarRoundTripByName) {
  // Sets a value and then reads it again by the same name. The comparison is thus made on a buffer
  // that came from the database, not on the one passed in.
  auto roundTrip = [&](const char16_t* name, QeResBufPtr value) {
    db->setSysVar(QeString(name), value.get());
    return db->getSysVar(QeString(name));
  };
  EXPECT_DOUBLE_EQ(roundTrip(u"LTSCALE", QeResBuf::newDouble(QeResBufCode::kDouble, 2.5))->getDouble(), 2.5);
  EXPECT_DOUBLE_EQ(db->getLTSCALE(), 2.5);
  EXPECT_EQ(roundTrip(u"attmode", QeResBuf::newInt16(QeResBufCode::kInt16, 2))->getInt16(), 2);
  // The variable is a flag, yet by name it is written and read as a 16-bit integer, while the
  // typed getter on the next line gives a bool.
  EXPECT_EQ(roundTrip(u"ORTHOMODE", QeResBuf::newInt16(QeResBufCode::kInt16, 1))->getInt16(), 1);
  EXPECT_TRUE(db->getORTHOMODE());
  EXPECT_EQ(roundTrip(u"CELWEIGHT", QeResBuf::newInt16(QeResBufCode::kInt16, 211))->getInt16(), 211);
  EXPECT_EQ(roundTrip(u"DRAWORDERCTL", QeResBuf::newInt16(QeResBufCode::kInt16, 1))->getInt16(), 1);
  EXPECT_EQ(db->getDRAWORDERCTL(), 1);
  EXPECT_EQ(text(roundTrip(u"PROJECTNAME", QeResBuf::newString(QeResBufCode::kString, QeString(u"p1")))->getString()),
            "p1");
  {
    QeResBufPtr point = QeResBuf::newWithRestype(QeResBufCode::kPoint2d);
    point->setPoint2d(QeGePoint2d(30, 40));
    EXPECT_EQ(roundTrip(u"LIMMAX", point)->getPoint2d(), QeGePoint2d(30, 40));
    QeResBufPtr point3 = QeResBuf::newWithRestype(QeResBufCode::kPoint3d);
    point3->setPoint3d(QeGePoint3d(1, 2, 3));
    EXPECT_EQ(roundTrip(u"INSBASE", point3)->getPoint3d(), QeGePoint3d(1, 2, 3));
  }
  // Records by name; the result holds the id, its conversion the name.
  const QeDbObjectId walls = addLayer(u"Walls");
  // The lower-case "walls" must find the layer stored as "Walls".
  QeResBufPtr layer = roundTrip(u"CLAYER", QeResBuf::newString(QeResBufCode::kString, QeString(u"walls")));
  EXPECT_EQ(layer->getObjectId(db.get()), walls);
  // Rewrites the buffer in place from id to name. The text is the spelling of the record, "Walls",
  // and not the "walls" that was passed to the setter.
  qedbConvertLayerName(db.get(), layer.get(), kQeSysVarToUser);
  EXPECT_EQ(text(layer->getString()), "Walls");
  EXPECT_EQ(db->getCLAYER(), walls);
  // Colour.
  QeResBufPtr color = QeResBuf::newWithRestype(QeResBufCode::kColor);
  QeCmColor red;
  red.setColorIndex(1);
  color->setColor(red);
  // The colour travels as a whole object in its buffer, so the index is read from the colour that
  // came back.
  EXPECT_EQ(roundTrip(u"CECOLOR", color)->getColor().colorIndex(), 1);
}

TEST_F(HeaderVars, SysVarErrors) {
  QeResBufPtr one = QeResBuf::newDouble(QeResBufCode::kDouble, 1.0);
  // Caught by hand instead of with EXPECT_THROW, since the name carried by the error is examined
  // too.
  try {
    db->getSysVar(QeString(u"NOSUCHVAR"));
    FAIL() << "no error";
  } catch (const QeError_UnknownSysvar& error) {
    EXPECT_EQ(text(error.sysvarName()), "NOSUCHVAR");
  }
  EXPECT_THROW(db->setSysVar(QeString(u"NOSUCHVAR"), one.get()), QeError_UnknownSysvar);
  // A value of the wrong kind, and values the variable refuses.
  EXPECT_EQ(errorCode([&] { db->setSysVar(QeString(u"LTSCALE"), QeResBuf::newString(5005, QeString(u"x")).get()); }),
            68);
  EXPECT_THROW(db->setSysVar(QeString(u"ATTMODE"), QeResBuf::newInt16(QeResBufCode::kInt16, 3).get()),
               QeError_InvalidSysvarValue);
  QeResBufPtr two = QeResBuf::newWithRestype(290);
  // A flag accepts 0 or 1; 2 is refused and not taken as true.
  two->setBoolByte(2);
  EXPECT_THROW(db->setSysVar(QeString(u"ORTHOMODE"), two.get()), QeError_InvalidSysvarValue);
  // No layer is called "none". The test asks for some error here and leaves its code open.
  EXPECT_NE(errorCode([&] { db->setSysVar(QeString(u"CLAYER"), QeResBuf::newString(5005, QeString(u"none")).get()); }),
            0);
  // ATTMODE still has the value of a new drawing, so the refused 3 was not stored.
  EXPECT_EQ(db->getATTMODE(), 1);
}

// ---------------------------------------------------------------------------
// Setters

TEST_F(HeaderVars, SettersCheckValuesAndNotify) {
  db->addReactor(recorder);
  db->setLTSCALE(2.0);
  EXPECT_EQ(log, (std::vector<std::string>{"will:LTSCALE", "changed:LTSCALE"}));
  // Emptied so that the check after the refusals sees nothing but what they logged.
  log.clear();
  struct Refused {
    const char* what;
    std::function<void()> call;
  };
  // Values outside the permitted sets or ranges, followed by two ids. The last id is valid but
  // belongs to a linetype, which shows that the setter looks at the kind of record and not just
  // for null.
  const Refused refused[] = {
      {"LTSCALE 0", [&] { db->setLTSCALE(0.0); }},
      {"TRACEWID -0.5", [&] { db->setTRACEWID(-0.5); }},
      {"ATTMODE 3", [&] { db->setATTMODE(3); }},
      {"PDMODE 5", [&] { db->setPDMODE(5); }},
      {"CELWEIGHT 7", [&] { db->setCELWEIGHT(7); }},
      {"FACETRES 11", [&] { db->setFACETRES(11.0); }},
      {"CLAYER null", [&] { db->setCLAYER(QeDbObjectId()); }},
      {"CLAYER linetype", [&] { db->setCLAYER(db->byLayerLinetypeId()); }},
  };
  // The check has to come before the will-change call: a listener must not be told of a change
  // that is then refused. The empty log below holds the setters to that order.
  for (const Refused& r : refused) EXPECT_THROW(r.call(), QeError_InvalidSysvarValue) << r.what;
  EXPECT_TRUE(log.empty());
  // Accepted edges.
  db->setTRACEWID(0.0);
  // 34 is 32 plus 2 and is accepted although it is far above the refused 5, so the check is one of
  // permitted values and not of a plain upper limit.
  db->setPDMODE(34);
  db->setLAYERNOTIFY(-10);
  // A null id is a valid UCS name, while the same null is refused for the current layer above.
  db->setUCSNAME(QeDbObjectId());
  EXPECT_EQ(db->getPDMODE(), 34);
}

// Listeners hear of a change before it is checked for write and recorded:
// one that refuses it in its will-change call leaves no undo record.
class RefusingRecorder : public HeaderRecorder {
public:
  void headerSysVarWillChange(const QeDbDatabase* db, const QeString& name) override {
    // Logs first and throws after, so the log proves that the listener was reached.
    HeaderRecorder::headerSysVarWillChange(db, name);
    throw QeError(eQeInvalidInput);
  }
};

TEST_F(HeaderVars, AListenerThatRefusesAChangeLeavesNoUndoRecord) {
  db->setUndoMark();
  auto* filer = dynamic_cast<QeDbUndoFilerImpl*>(db->undoFiler());
  ASSERT_NE(filer, nullptr);
  // Counted after the mark is set, so that a difference at the end can come only from the setter.
  const int at = filer->recordCount();
  // Lives on the stack, so it must be taken off the database before the scope ends; otherwise the
  // database would keep a dangling pointer.
  QeStaticRxObject<RefusingRecorder> refusing;
  refusing.log = &log;
  db->addReactor(&refusing);
  EXPECT_EQ(errorCode([&] { db->setANGBASE(1.0); }), eQeInvalidInput);
  db->removeReactor(&refusing);
  // There is no "changed" entry, because the exception leaves the setter before the value is
  // stored.
  EXPECT_EQ(log, (std::vector<std::string>{"will:ANGBASE"}));
  EXPECT_DOUBLE_EQ(db->getANGBASE(), 0.0);
  EXPECT_EQ(filer->recordCount(), at);
}

// An id is checked against its dictionary, which a drawing lacking it gets
// (with its default entries) on the way, even when the value is refused.
TEST_F(HeaderVars, IdChecksMakeTheDictionaryTheyLookIn) {
  {
    // The inner block lets go of the root dictionary before the setters below have to add entries
    // to it.
    QeDbDictionaryPtr root;
    root = db->namedObjectsDictionaryId().openObjectOrThrow(QeDb::kForWrite);
    for (const char16_t* key : {u"ACAD_DETAILVIEWSTYLE", u"ACAD_PLOTSTYLENAME"}) {
      // The id is fetched first because the entry that leads to it is removed next. Removing the
      // entry does not replace erasing the object, so both are done. A drawing without the entry
      // is skipped.
      const QeDbObjectId id = root->getIdAt(QeString(key));
      if (id.isNull()) continue;
      root->remove(QeString(key));
      id.openObjectOrThrow(QeDb::kForWrite)->erase(true);
    }
  }
  // The argument false asks for the id without creating the dictionary. With a creating look-up
  // these checks would bring about the very state they are meant to test.
  ASSERT_TRUE(db->detailViewStyleDictionaryId(false).isNull());
  ASSERT_TRUE(db->plotStyleNameDictionaryId(false).isNull());
  EXPECT_THROW(db->setCVIEWDETAILSTYLE(QeDbObjectId()), QeError_InvalidSysvarValue);
  EXPECT_FALSE(db->detailViewStyleDictionaryId(false).isNull());
  // Layer zero is a live object but no entry of the plot-style-name dictionary, so the value is
  // refused after the dictionary has been made.
  EXPECT_THROW(db->setCEPSNID(db->layerZeroId()), QeError_InvalidSysvarValue);
  EXPECT_FALSE(db->plotStyleNameDictionaryId(false).isNull());
}

TEST_F(HeaderVars, UcsIsSetAsOneUnit) {
  db->addReactor(recorder);
  // These are the values a new drawing already has. The call reports false for "nothing changed"
  // and stays silent towards the listeners.
  EXPECT_FALSE(db->setUcs(QeGePoint3d(), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), QeDbObjectId(), 0));
  EXPECT_TRUE(log.empty());
  // Origin, both axes and the orthographic view change in one call, yet listeners get a single
  // pair of calls under the name UCS. The new axes are the old ones turned by 90 degrees about z.
  EXPECT_TRUE(db->setUcs(QeGePoint3d(5, 0, 0), QeGeVector3d(0, 1, 0), QeGeVector3d(-1, 0, 0), QeDbObjectId(), 2));
  EXPECT_EQ(log, (std::vector<std::string>{"will:UCS", "changed:UCS"}));
  EXPECT_EQ(db->getUCSORG(), QeGePoint3d(5, 0, 0));
  EXPECT_EQ(db->headerUnits().ucsxdir, QeGeVector3d(0, 1, 0));
  EXPECT_EQ(db->getUCSORTHOVIEW(), 2);
  // The paper-space UCS is kept apart from the model-space one, whose origin was moved to (5, 0,
  // 0) above.
  EXPECT_TRUE(db->setPaperUcs(QeGePoint3d(1, 1, 0), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), QeDbObjectId(), 0));
  EXPECT_EQ(db->getPUCSORG(), QeGePoint3d(1, 1, 0));
}

// ---------------------------------------------------------------------------
// Audit

TEST_F(HeaderVars, AuditRepairsOutOfRangeValuesAndCountsThem) {
  // Ten values are written past the setters. Nine are invalid, and LAYERNOTIFY is there to show
  // that a valid negative value is left alone.
  QeDbHeaderVariables& h = header();
  h.m_ATTMODE = 3;
  h.m_LTSCALE = 0.0;
  h.m_TEXTSIZE = 0.0;
  h.m_TRACEWID = -0.5;
  h.m_PDMODE = 5;
  h.m_LAYERNOTIFY = -10;  // valid
  h.m_CELWEIGHT = 7;
  // The limit is a full turn in radians, printed as 6.28319 in the report, so 7.0 lies just above
  // it. The repair sets a quarter turn, 1.5708.
  h.m_LOFTANG1 = 7.0;
  h.m_CLAYER = QeDbObjectId();
  h.m_UCSNAME = db->layerZeroId();  // not a UCS

  HeaderAudit audit;
  audit.setFixing(true);
  db->auditHeader(&audit);
  // The order is the one in which the audit goes through the variables, not the one in which the
  // values were planted: LTSCALE is reported before ATTMODE although it was written after it.
  const std::vector<std::string> expected = {
      "Database header|System Variable \"LTSCALE\"|Not >0|Set to 1",
      "Database header|System Variable \"ATTMODE\"|Not 0..2|Set to 1",
      "Database header|System Variable \"TEXTSIZE\"|Not >0|Set to 2.5",
      "Database header|System Variable \"TRACEWID\"|Not >=0|Set to 1",
      "Database header|System Variable \"CLAYER\"|Invalid|0",
      "Database header|System Variable \"PDMODE\"|Invalid|Set to 0",
      "Database header|System Variable \"UCSNAME\"|Invalid|Set to Null",
      "Database header|System Variable \"CELWEIGHT\"|Invalid|Set to -1",
      "Database header|System Variable \"LOFTANG1\"|Not 0..6.28319|Set to 1.5708",
  };
  EXPECT_EQ(audit.lines, expected);
  EXPECT_EQ(audit.errorsFound(), 9);
  EXPECT_EQ(audit.errorsFixed(), 9);
  EXPECT_EQ(h.m_ATTMODE, 1);
  EXPECT_DOUBLE_EQ(h.m_LTSCALE, 1.0);
  EXPECT_DOUBLE_EQ(h.m_TEXTSIZE, 2.5);
  // The repair puts in the default 1 and not 0, which would be the nearest permitted value to
  // -0.5.
  EXPECT_DOUBLE_EQ(h.m_TRACEWID, 1.0);
  EXPECT_EQ(h.m_PDMODE, 0);
  EXPECT_EQ(h.m_LAYERNOTIFY, -10);
  // The "0" in the report is the name of the layer that becomes current.
  EXPECT_EQ(h.m_CLAYER, db->layerZeroId());
  EXPECT_TRUE(h.m_UCSNAME.isNull());

  // A second pass must find nothing, so the values put in by the repair have to satisfy the
  // audit's own checks. The message reads the first line only if there is one.
  HeaderAudit clean;
  clean.setFixing(true);
  db->auditHeader(&clean);
  EXPECT_EQ(clean.errorsFound(), 0) << (clean.lines.empty() ? "" : clean.lines[0]);
}

TEST_F(HeaderVars, AuditWithoutFixingLeavesValues) {
  header().m_ATTMODE = 3;
  // A valid value for this flag: four fields are written, but three errors are expected.
  header().m_MIRRTEXT = false;
  header().m_ANNOTATIVEDWG = 5;
  header().m_PSOLWIDTH = 0.0;  // below the smallest normal double
  HeaderAudit audit;
  audit.setFixing(false);
  db->auditHeader(&audit);
  EXPECT_EQ(audit.errorsFound(), 3);
  EXPECT_EQ(audit.errorsFixed(), 0);
  EXPECT_EQ(header().m_ATTMODE, 3);
  EXPECT_EQ(header().m_ANNOTATIVEDWG, 5);
  // Stops the test before lines[1] is read from a shorter list.
  ASSERT_EQ(audit.lines.size(), 3u);
  // The text still says "Set to 0" although the value stays 5. It names the default and does not
  // show that a repair was made; errorsFixed() tells that.
  EXPECT_EQ(audit.lines[1], "Database header|System Variable \"ANNOTATIVEDWG\"|Not 0..1|Set to 0");
}

TEST_F(HeaderVars, AuditOfThePlotStyleNameAndTheLayouts) {
  header().m_CEPSNTYPE = 3;
  header().m_CEPSNID = db->layerZeroId();  // not in the plot-style-name dictionary
  // Model space pointing at no layout.
  {
    QeDbObjectPtr model = db->modelSpaceId().openObjectOrThrow(QeDb::kForWrite);
    // Only the block's side of the link is cut. The layout still refers to model space, so the
    // audit can restore the missing direction from it.
    qedbblock::setLayoutId(QeDbBlockTableRecord::cast(model.get()).get(), QeDbObjectId());
  }
  HeaderAudit audit;
  audit.setFixing(true);
  db->auditHeader(&audit);
  ASSERT_EQ(audit.lines.size(), 2u);
  // The type and the id are judged together: one report covers both, and the repair resets both,
  // the type to 0 and the id to null.
  EXPECT_EQ(audit.lines[0], "Database header|System Variable \"PlotStyleNameId\"|Invalid|ByLayer");
  // The line contains a handle, so only its fixed parts are compared. rfind() with position 0
  // tests whether the text starts with the prefix.
  EXPECT_EQ(audit.lines[1].rfind("ACAD_LAYOUT Dictionary|Layout ", 0), 0u) << audit.lines[1];
  EXPECT_NE(audit.lines[1].find("doesn't point back|Invalid|Repaired"), std::string::npos) << audit.lines[1];
  EXPECT_EQ(audit.errorsFound(), 2);
  EXPECT_EQ(header().m_CEPSNTYPE, 0);
  EXPECT_TRUE(header().m_CEPSNID.isNull());
  QeDbObjectPtr model = db->modelSpaceId().openObjectOrThrow();
  EXPECT_EQ(qedbblock::layoutId(QeDbBlockTableRecord::cast(model.get()).get()),
            qedblayout::findLayoutNamed(db.get(), QeString(u"Model")));
}

// Entries of the layout dictionary that no repair can mend are removed, as
// is a dictionary-variable entry of another class; a fixing audit leaves
// the dictionaries as a second audit finds them clean.
TEST_F(HeaderVars, AuditRemovesLayoutEntriesItCannotRepair) {
  // Kept outside the block because the expected messages are built from the handles of these
  // objects.
  QeDbObjectId bogus, orphan, twin;
  {
    QeDbDictionaryPtr root;
    root = db->namedObjectsDictionaryId().openObjectOrThrow(QeDb::kForWrite);
    QeDbDictionaryPtr layouts;
    layouts = root->getIdAt(QeString(u"ACAD_LAYOUT")).openObjectOrThrow(QeDb::kForWrite);
    QeDbDictionaryPtr notALayout = qedbCreateObject<QeDbDictionary>();
    // A dictionary in the place of a layout, so the entry has the wrong class.
    bogus = layouts->putByName(QeString(u"Bogus"), notALayout.get());
    QeSmartPtr<QeDbLayout> noBlock = qedbCreateObject<QeDbLayout>();
    noBlock->setLayoutName(QeString(u"Orphan"));
    orphan = layouts->putByName(QeString(u"Orphan"), noBlock.get());
    // Model space points back at its own layout, a layout of the dictionary.
    QeSmartPtr<QeDbLayout> second = qedbCreateObject<QeDbLayout>();
    second->setLayoutName(QeString(u"Twin"));
    // Differs from the repairable case of the test before: there model space pointed nowhere, here
    // it has a layout of its own. Pointing it at the twin would rob that layout, so the twin is
    // what goes.
    second->setBlockTableRecordId(db->modelSpaceId());
    twin = layouts->putByName(QeString(u"Twin"), second.get());
    // An entry already there is taken out first, so that the name leads to the placeholder put in
    // below.
    if (!root->getIdAt(QeString(u"AcDbVariableDictionary")).isNull()) root->remove(QeString(u"AcDbVariableDictionary"));
    QeSmartPtr<QeDbPlaceHolder> notADictionary = qedbCreateObject<QeDbPlaceHolder>();
    root->putByName(QeString(u"AcDbVariableDictionary"), notADictionary.get());
  }
  const std::string dict = "ACAD_LAYOUT Dictionary|";
  const std::string model = text(db->modelSpaceId().handle().toString());
  // Works on the id alone, which is why it can be used after the audit has removed the object.
  auto handleOf = [](const QeDbObjectId& id) { return text(id.handle().toString()); };

  HeaderAudit audit;
  audit.setFixing(true);
  db->auditHeader(&audit);
  ASSERT_EQ(audit.lines.size(), 4u);
  // The layout entries are reported as Bogus, Orphan and Twin, and the variable dictionary follows
  // after them.
  EXPECT_EQ(audit.lines[0], dict + "Layout Id " + handleOf(bogus) + "|Invalid|Removed");
  EXPECT_EQ(audit.lines[1], dict + "Layout " + handleOf(orphan) + " associated with invalid BlockTableRecord|Invalid|Removed");
  EXPECT_EQ(audit.lines[2], dict + "Layout " + handleOf(twin) + " associated with BlockTableRecord " + model +
                                " that doesn't point back|Invalid|Removed");
  EXPECT_EQ(audit.lines[3].rfind("AcDbVariableDictionary Dictionary|Invalid class type of ", 0), 0u) << audit.lines[3];
  EXPECT_NE(audit.lines[3].find("|Invalid|Removed"), std::string::npos) << audit.lines[3];
  EXPECT_EQ(audit.errorsFound(), 4);
  EXPECT_EQ(audit.errorsFixed(), 4);

  QeDbDictionaryPtr root;
  root = db->namedObjectsDictionaryId().openObjectOrThrow();
  EXPECT_TRUE(root->getIdAt(QeString(u"AcDbVariableDictionary")).isNull());
  QeDbDictionaryPtr layouts;
  layouts = root->getIdAt(QeString(u"ACAD_LAYOUT")).openObjectOrThrow();
  for (const char16_t* name : {u"Bogus", u"Orphan", u"Twin"})
    EXPECT_TRUE(layouts->getIdAt(QeString(name)).isNull()) << text(QeString(name));
  // The removal must spare the good entry that shares the dictionary with the bad ones.
  EXPECT_FALSE(layouts->getIdAt(QeString(u"Model")).isNull());
  // Both are released by hand, so that the second audit does not meet dictionaries still held open
  // by this test.
  root.release();
  layouts.release();

  HeaderAudit clean;
  clean.setFixing(true);
  db->auditHeader(&clean);
  EXPECT_EQ(clean.errorsFound(), 0) << (clean.lines.empty() ? "" : clean.lines[0]);
}

TEST_F(HeaderVars, AuditRecreatesAMissingStandardObjectFirst) {
  {
    QeSmartPtr<QeDbSymbolTable> vports;
    vports = db->viewportTableId().openObjectOrThrow();
    QeDbObjectPtr active = vports->getIdAt(QeString(u"*Active")).openObjectOrThrow(QeDb::kForWrite);
    // Without a successful erase nothing would be missing and the rest of the test would mean
    // nothing.
    ASSERT_EQ(active->setErased(true), 0);
  }
  HeaderAudit audit;
  audit.setFixing(true);
  db->auditHeader(&audit);
  // The single line has an empty validation field, hence the two bars in a row. No second error
  // follows from the missing viewport.
  EXPECT_EQ(audit.lines, std::vector<std::string>{"object|Viewport *Active missing||Created"});
  EXPECT_EQ(audit.errorsFixed(), 1);
}

// ---------------------------------------------------------------------------
// Undo

TEST_F(HeaderVars, UndoRestoresThroughTheSetterAndRedoAgain) {
  // The six changes that follow belong to one mark, so a single undo() takes them all back.
  db->setUndoMark();
  db->setANGBASE(1.0);
  db->setCELWEIGHT(13);
  db->setTIMEZONE(0);
  db->setMEASUREMENT(0);
  db->setTEXTSIZE(7.0);
  db->setLOFTNORMALS(3);
  // Attached after the setters, so the log holds only what undo and redo cause.
  db->addReactor(recorder);
  db->undo();
  // The expected values are those of a new drawing, since nothing was set before the mark.
  EXPECT_DOUBLE_EQ(db->getANGBASE(), 0.0);
  EXPECT_EQ(db->getCELWEIGHT(), -1);
  EXPECT_EQ(db->getTIMEZONE(), -8000);
  EXPECT_EQ(db->getMEASUREMENT(), 1);
  EXPECT_DOUBLE_EQ(db->getTEXTSIZE(), 2.5);
  EXPECT_EQ(db->getLOFTNORMALS(), 1);
  // Searched for and not compared as a whole, so the test does not depend on the order in which
  // undo restores the variables.
  EXPECT_NE(std::find(log.begin(), log.end(), "changed:ANGBASE"), log.end());
  db->redo();
  EXPECT_DOUBLE_EQ(db->getANGBASE(), 1.0);
  EXPECT_EQ(db->getCELWEIGHT(), 13);
  EXPECT_EQ(db->getTIMEZONE(), 0);
  EXPECT_DOUBLE_EQ(db->getTEXTSIZE(), 7.0);
}

TEST_F(HeaderVars, UndoOfUcsUserStringsAndBindType) {
  // Set before the mark, so that undo must return to this text and not to an empty string.
  db->setUSERS(3, QeString(u"before"));
  db->setUndoMark();
  db->setUcs(QeGePoint3d(5, 0, 0), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), QeDbObjectId(), 3);
  db->setUSERS(3, QeString(u"after"));
  db->setBINDTYPE(1);
  db->addReactor(recorder);
  db->undo();
  EXPECT_EQ(db->getUCSORG(), QeGePoint3d());
  // The orthographic view goes back from 3 to 0 together with the origin.
  EXPECT_EQ(db->getUCSORTHOVIEW(), 0);
  EXPECT_EQ(text(db->getUSERS(3)), "before");
  EXPECT_EQ(db->getBINDTYPE(), 0);
  // Only the UCS notifies.
  EXPECT_EQ(log, (std::vector<std::string>{"will:UCS", "changed:UCS"}));
  // The number 6 lies beyond the last user string and throws instead of being ignored.
  EXPECT_THROW(db->setUSERS(6, QeString()), QeError);
}

TEST_F(HeaderVars, ACopyOfTheHeaderHasItsOwnStorage) {
  db->setUSERS(2, QeString(u"kept"));
  // Each value can be reached under two names, such as m_LUNITS and lunits. Both must lead into
  // the copy's own storage: a name still tied to the source would read 2 at copy.lunits or change
  // the header of the drawing.
  QeDbHeaderVariables copy = header();
  copy.m_LUNITS = 5;
  copy.m_UCSORG = QeGePoint3d(1, 2, 3);
  EXPECT_EQ(copy.lunits, 5);
  EXPECT_EQ(header().m_LUNITS, 2);
  EXPECT_EQ(db->getUCSORG(), QeGePoint3d());
  // The stored array counts from 0 while setUSERS() counts from 1, so string 2 is element 1.
  EXPECT_EQ(text(copy.m_USERS[1]), "kept");
  // Assignment carries over the values and leaves the header's names tied to its own storage. The
  // getters and headerUnits() must therefore see the new values.
  header() = copy;
  EXPECT_EQ(db->getLUNITS(), 5);
  EXPECT_EQ(db->headerUnits().ucsorg, QeGePoint3d(1, 2, 3));
}

TEST_F(HeaderVars, UnknownOpcodesChangeNothing) {
  const QeDbHeaderVariables before = header();
  // No variable has the code 250, yet it is accepted and passed over, while 400 and -6 are
  // refused. The filer is null, so none of the three calls may read data.
  EXPECT_TRUE(db->applyHeaderUndoOpcode(nullptr, 250));
  EXPECT_FALSE(db->applyHeaderUndoOpcode(nullptr, 400));
  EXPECT_FALSE(db->applyHeaderUndoOpcode(nullptr, -6));
  EXPECT_EQ(header().m_LTSCALE, before.m_LTSCALE);
  EXPECT_EQ(header().m_ANGBASE, before.m_ANGBASE);
}

}  // namespace
