// Header variables that older files keep in round-trip records: the
// restores that run on every load, the conversion meter, the writers, and
// the conversion of corpus drawings down and back in memory.

#include "DwgLoadSupport.h"
#include "DwgR18TestSupport.h"
#include "dwg_test_util.h"

#include "database/QeDbHeaderRoundTrip.h"
#include "database/core/QeDbConversionMeter.h"
#include "database/core/QeDbCoreServices.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbHeaderVars.h"
#include "database/core/QeDbHostAppProgressMeter.h"
#include "database/core/QeDbRoundTripHelpers.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbSummaryInfo.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeDbXrecord.h"
#include "database/entities/QeDbAnnotativeRoundTrip.h"
#include "database/entities/curves/QeDbPolylineSettings.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbUcsRecords.h"
#include "database/dimensions/mleader/QeDbMLeaderStyle.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbViewport.h"
#include "fileio/dwg/QeDwgLoadDriver.h"
#include "kernel/QeStreamBuf.h"
#include "tests/LongSweeps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>

using namespace dwg18test;

namespace
{
// A host that counts the warnings of every kind and lends a meter.
class RoundTripHost : public TestHost
{
public:
  void warningText(const QeString& text) override { warnings.push_back(text); }
  void warningCodeOnly(int code) override { warnings.push_back(QeString(std::to_string(code).c_str())); }
  QeDbHostAppProgressMeter* acquireProgressMeter() override { return meter; }
  QeDbHostAppProgressMeter* meter = nullptr;
};

class CountingMeter : public QeDbHostAppProgressMeter
{
public:
  void beginTask(const QeString& text) override
  {
    ++begun;
    this->text = text;
  }
  void endTask() override { ++ended; }
  void stepDone() override { ++steps; }
  void setStepCount(int32_t count) override { stepCount = count; }
  int begun = 0, ended = 0, steps = 0, stepCount = 0;
  QeString text;
};

class HeaderRoundTrip : public PagedTest
{
protected:
  void SetUp() override
  {
    db = QeDbDatabasePtr(new QeDbDatabase(&host), kQeAdoptRef);
    db->initializeNew(0);
  }

  QeDbDictionaryPtr named(int mode = QeDb::kForWrite)
  {
    QeDbDictionaryPtr dictionary;
    dictionary = db->namedObjectsDictionaryId().openObjectOrThrow(mode);
    return dictionary;
  }
  // Takes an entry out of the named-objects dictionary and erases it.
  void eraseNamedEntry(const char16_t* key)
  {
    QeDbDictionaryPtr root = named();
    const QeDbObjectId id = root->getIdAt(QeString(key));
    if (id.isNull())
      return;
    root->remove(QeString(key));
    id.openObjectOrThrow(QeDb::kForWrite)->erase(true);
  }
  // A dictionary of the named-objects dictionary, made when missing.
  QeDbDictionaryPtr container(const char16_t* name)
  {
    QeDbDictionaryPtr root = named();
    const QeDbObjectId id = root->getIdAt(QeString(name));
    QeDbDictionaryPtr dictionary;
    if (!id.isNull())
    {
      dictionary = id.openObjectOrThrow(QeDb::kForWrite);
      return dictionary;
    }
    dictionary = QeDbDictionary::createObject();
    root->putByName(QeString(name), dictionary.get());
    return dictionary;
  }
  // An xrecord with a leading 280 marker, as files carry them.
  static QeDbObjectId putRecord(QeDbDictionary* owner, const char16_t* name, std::vector<QeResBufPtr> items)
  {
    QeResBufPtr head = QeResBuf::newWithRestype(280);
    head->setInt8(1);
    QeResBufPtr tail = head;
    for (const QeResBufPtr& item : items)
    {
      tail->setNext(item.get());
      tail = item;
    }
    QeDbXrecordPtr record = QeDbXrecord::createObject();
    const QeDbObjectId id = owner->putByName(QeString(name), record.get());
    record->setFromRbChain(head.get());
    return id;
  }
  static QeDbObjectId putVar(QeDbDictionary* owner, const char16_t* name, const char16_t* text)
  {
    QeDbDictionaryVarPtr variable = QeDbDictionaryVar::createObject();
    const QeDbObjectId id = owner->putByName(QeString(name), variable.get());
    variable->setValue(QeString(text));
    return id;
  }
  static QeResBufPtr text(int code, const char16_t* value) { return QeResBuf::newString(code, QeString(value)); }

  QeStaticRxObject<RoundTripHost> host;
  QeDbDatabasePtr db;
};

TEST_F(HeaderRoundTrip, Pre2000RecordRestoresEveryGoodEntryAndConsumesIt)
{
  QeDbObjectId colorRecord, notAnXrecord, wrongCode;
  {
    QeDbDictionaryPtr record = container(u"ACDBHEADERROUNDTRIPXREC");
    putRecord(record.get(), u"TSTACKALIGN", {QeResBuf::newInt32(90, 2)});
    // Of the wrong group code: reported, taken out but not erased, and the
    // entries after it still count.
    wrongCode = putRecord(record.get(), u"TSTACKSIZE", {QeResBuf::newInt16(70, 50)});
    putRecord(record.get(), u"HYPERLINKBASE", {text(1, u"http://x/")});
    // Of another class: taken out, passed over without a word, not erased.
    QeDbDictionaryPtr notARecord = QeDbDictionary::createObject();
    notAnXrecord = record->putByName(QeString(u"STYLESHEET"), notARecord.get());
    putRecord(record.get(), u"LWETCUNION", {QeResBuf::newInt32(90, 11583)});
    putRecord(record.get(), u"INSUNITS", {QeResBuf::newInt32(90, 4)});
    // A value the setter refuses: reported, the rest still restored.
    putRecord(record.get(), u"PSVPSCALE", {QeResBuf::newDouble(40, -1.0)});
    putRecord(record.get(), u"UCSORGBACK", {[] {
                QeResBufPtr p = QeResBuf::newWithRestype(10);
                p->setPoint3d(QeGePoint3d(1, 2, 3));
                return p;
              }()});
    putRecord(record.get(), u"DIMSTYLEDATA",
              {text(1000, u"DSTYLE"), text(1002, u"{"), QeResBuf::newInt16(1070, 41), QeResBuf::newDouble(40, 0.25),
               QeResBuf::newInt16(1070, 140), text(1, u"wrong kind"), QeResBuf::newInt16(1070, 999),
               QeResBuf::newInt16(70, 1), QeResBuf::newInt16(1070, 271), QeResBuf::newInt16(70, 12),
               QeResBuf::newInt16(1070, 371), QeResBuf::newInt16(70, 15),
               text(1002, u"}")});
    colorRecord = putRecord(record.get(), u"COLORDICT", {QeResBuf::newInt32(90, 1)});
  }
  restoreHeaderVarsFromRoundTripXrec(db.get());

  EXPECT_EQ(db->getTSTACKALIGN(), 2);
  EXPECT_EQ(db->getTSTACKSIZE(), 70);
  EXPECT_EQ(db->getHYPERLINKBASE(), QeString(u"http://x/"));
  EXPECT_EQ(db->getCELWEIGHT(), -3);
  EXPECT_EQ(db->getENDCAPS(), 1);
  EXPECT_EQ(db->getJOINSTYLE(), 2);
  EXPECT_TRUE(db->getLWDISPLAY());
  EXPECT_FALSE(db->getXEDIT());
  EXPECT_TRUE(db->getEXTNAMES());
  EXPECT_TRUE(db->dbImpl()->m_header.m_PSTYLEMODE);
  EXPECT_FALSE(db->getOLESTARTUP());
  EXPECT_EQ(db->getINSUNITS(), 4);
  EXPECT_EQ(db->getPSVPSCALE(), 0.0);
  EXPECT_EQ(db->getUCSORGBACK(), QeGePoint3d(1, 2, 3));
  EXPECT_EQ(db->getDIMASZ(), 0.25);
  EXPECT_EQ(db->getDIMTXT(), 0.18);
  EXPECT_EQ(db->getDIMLWD(), 15);
  // The dimension values go into the block as the file holds them, past the
  // setters' ranges (the audit's business).
  EXPECT_EQ(db->getDIMDEC(), 12);
  // "Invalid RoundTripR14 data" for TSTACKSIZE and PSVPSCALE, "Invalid
  // ResBuf with DimensionStyle data" for the text given to DIMTXT.
  EXPECT_EQ(host.warnings, (std::vector<QeString>{QeString(u"70"), QeString(u"70"), QeString(u"311")}));

  QeDbDictionaryPtr record = container(u"ACDBHEADERROUNDTRIPXREC");
  for (const char16_t* gone : {u"TSTACKALIGN", u"TSTACKSIZE", u"HYPERLINKBASE", u"STYLESHEET", u"INSUNITS",
                               u"PSVPSCALE", u"DIMSTYLEDATA", u"UCSORGBACK"})
    EXPECT_FALSE(record->has(QeString(gone))) << QeString(gone).toUtf8();
  EXPECT_FALSE(wrongCode.isErased());
  EXPECT_FALSE(notAnXrecord.isErased());
  EXPECT_EQ(record->getIdAt(QeString(u"COLORDICT")), colorRecord);

  // A dimension chain that does not close is reported as a whole; the pairs
  // before the fault are in.
  host.warnings.clear();
  putRecord(record.get(), u"DIMSTYLEDATA",
            {text(1000, u"DSTYLE"), text(1002, u"{"), QeResBuf::newInt16(1070, 41), QeResBuf::newDouble(40, 0.5)});
  putRecord(record.get(), u"UCSORGBACK", {[] {
              QeResBufPtr p = QeResBuf::newWithRestype(10);
              p->setPoint3d(QeGePoint3d(4, 5, 6));
              return p;
            }()});
  record.release();
  restoreHeaderVarsFromRoundTripXrec(db.get());
  EXPECT_EQ(db->getDIMASZ(), 0.5);
  EXPECT_EQ(db->getUCSORGBACK(), QeGePoint3d(4, 5, 6));
  EXPECT_EQ(host.warnings, (std::vector<QeString>{QeString(u"70")}));
}

// Taking one entry of a round-trip dictionary: it leaves the dictionary
// before anything about it is checked.
TEST_F(HeaderRoundTrip, ARoundTripEntryLeavesTheDictionaryBeforeItIsChecked)
{
  QeDbDictionaryPtr record = container(u"ACDBHEADERROUNDTRIPXREC");
  const QeDbObjectId good = putRecord(record.get(), u"INSUNITS", {QeResBuf::newInt32(90, 4), text(1, u"more")});
  const QeDbObjectId wrong = putRecord(record.get(), u"TSTACKSIZE", {QeResBuf::newInt16(70, 50)});
  QeDbDictionaryPtr inner = QeDbDictionary::createObject();
  const QeDbObjectId other = record->putByName(QeString(u"LAYOUTDICT"), inner.get());
  inner.release();
  struct Case
  {
    const char16_t* name;
    int code;
    int raised;
    bool taken;
    QeDbObjectId id;
    bool erased;
    int items;
  } cases[] = {
      {u"HYPERLINKBASE", 1, 0, false, QeDbObjectId(), false, 0},
      {u"LAYOUTDICT", 340, 0, false, other, false, 0},
      {u"TSTACKSIZE", 90, eQeInvalidResBuf, false, wrong, false, 2},
      // The whole chain, the 280 marker and the items after the value too.
      {u"INSUNITS", 90, 0, true, good, true, 3},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(QeString(c.name).toUtf8());
    const int before = record->entryCount();
    QeResBufPtr chain;
    bool taken = false;
    int raised = 0;
    try
    {
      taken = qedbTakeRoundTripXrecord(record.get(), chain, QeString(c.name), c.code);
    }
    catch (const QeError& error)
    {
      raised = error.code();
    }
    EXPECT_EQ(raised, c.raised);
    EXPECT_EQ(taken, c.taken);
    EXPECT_FALSE(record->has(QeString(c.name)));
    EXPECT_EQ(record->entryCount(), c.id.isNull() ? before : before - 1);
    if (!c.id.isNull()) {
      EXPECT_EQ(c.id.isErased(), c.erased);
    }
    int items = 0;
    for (QeResBufPtr rb = chain; rb; rb = rb->next())
      ++items;
    EXPECT_EQ(items, c.items);
  }
}

TEST_F(HeaderRoundTrip, VariableDictionaryRestoresRowByRowAndReportsTheBadOnes)
{
  const QeDbObjectId standard = [&] {
    QeDbDictionaryPtr styles;
    styles = db->tableStyleDictionaryId(true).openObjectOrThrow(QeDb::kForRead);
    return styles->getIdAt(QeString(u"Standard"));
  }();
  QeDbObjectId layerEval;
  {
    QeDbDictionaryPtr vars = container(u"AcDbVariableDictionary");
    layerEval = putVar(vars.get(), u"LAYEREVAL", u"3");  // refused: reported and erased
    putVar(vars.get(), u"LAYERNOTIFY", u"5");
    putVar(vars.get(), u"ANNOTATIVEDWG", u"257");
    putVar(vars.get(), u"FIELDEVAL", u"12abc");
    putVar(vars.get(), u"HPORIGIN", u"3;4");
    putVar(vars.get(), u"MSOLESCALE", u"");
    putVar(vars.get(), u"CETRANSPARENCY", u"-5");
    putVar(vars.get(), u"CANNOSCALE", u"");
    putVar(vars.get(), u"CMLEADERSTYLE", u"NoSuchStyle");
    // Another class under a row's name: reported, the rows after it count.
    putRecord(vars.get(), u"DXEVAL", {QeResBuf::newInt16(70, 5)});
    putVar(vars.get(), u"WIPEOUTFRAME", u"0");
    putVar(vars.get(), u"PSOLWIDTH", u"7");  // not a row for files of this age
  }
  const QeRxObjectPtr scale = db->dbImpl()->m_header.m_CANNOSCALE;
  host.warnings.clear();
  readVariableDictionaryRoundTrip(db.get());

  EXPECT_EQ(db->getLAYEREVAL(), 1);
  EXPECT_TRUE(layerEval.isErased());
  EXPECT_EQ(db->getLAYERNOTIFY(), 5);
  EXPECT_EQ(db->getANNOTATIVEDWG(), 1);
  EXPECT_EQ(db->getFIELDEVAL(), 12);
  EXPECT_EQ(db->getHPORIGIN(), QeGePoint2d(3, 4));
  EXPECT_EQ(db->getMSOLESCALE(), 1.0);
  EXPECT_EQ(db->getCETRANSPARENCY().serializeOut(), 0xFFFFFFFBu);
  // An empty scale name: the setter is given no scale.
  ASSERT_TRUE(scale);
  EXPECT_FALSE(db->dbImpl()->m_header.m_CANNOSCALE);
  EXPECT_EQ(db->getWIPEOUTFRAME(), 0);
  EXPECT_EQ(db->getPSOLWIDTH(), 0.25);
  // LAYEREVAL, CMLEADERSTYLE and DXEVAL.
  EXPECT_EQ(host.warnings.size(), 3u);
  // No default style was asked for, so none was made.
  QeDbDictionaryPtr styles;
  styles = db->tableStyleDictionaryId(true).openObjectOrThrow(QeDb::kForRead);
  EXPECT_EQ(styles->getIdAt(QeString(u"Standard")), standard);
}

// Older files keep OBSCUREDCOLOR and OBSCUREDLTYPE under short names: the
// full name is read first, and an entry leaves the restore under the short
// name unless that is taken.
TEST_F(HeaderRoundTrip, ObscuredVariablesLeaveTheRestoreUnderTheirShortNames)
{
  const struct {
    std::vector<std::pair<const char16_t*, const char16_t*>> entries;
    int color, linetype;
    std::vector<const char16_t*> namesAfter;
  } cases[] = {
      {{{u"OBSCOLOR", u"5"}, {u"OBSCUREDLTYPE", u"3"}}, 5, 3, {u"OBSCOLOR", u"OBSLTYPE"}},
      {{{u"OBSCOLOR", u"5"}, {u"OBSCUREDCOLOR", u"6"}}, 6, 0, {u"OBSCOLOR", u"OBSCUREDCOLOR"}},
  };
  for (const auto& c : cases)
  {
    db->setOBSCUREDCOLOR(257);
    db->setOBSCUREDLTYPE(0);
    {
      QeDbDictionaryPtr vars = container(u"AcDbVariableDictionary");
      for (const auto& [name, value] : c.entries)
        putVar(vars.get(), name, value);
    }
    restoreHeaderVarsFromVarDict(db.get());
    EXPECT_EQ(db->getOBSCUREDCOLOR(), c.color);
    EXPECT_EQ(db->getOBSCUREDLTYPE(), c.linetype);
    QeDbDictionaryPtr vars = container(u"AcDbVariableDictionary");
    std::vector<std::string> names;
    for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(vars.get()); !it->done(); it->next())
      if (it->name().toUtf8().rfind("OBS", 0) == 0)
        names.push_back(it->name().toUtf8());
    std::vector<std::string> expected;
    for (const char16_t* name : c.namesAfter)
      expected.push_back(QeString(name).toUtf8());
    EXPECT_EQ(names, expected);
    for (const std::string& name : names)
      vars->remove(QeString::fromUtf8(name));
  }

  // The writer stores through the full name: an entry left under it takes
  // the new value and leaves under the short name.
  {
    QeDbDictionaryPtr vars = container(u"AcDbVariableDictionary");
    putVar(vars.get(), u"OBSCUREDLTYPE", u"3");
  }
  db->setOBSCUREDLTYPE(4);
  writeVariableDictionaryRoundTrip(db.get());
  QeDbDictionaryPtr vars = container(u"AcDbVariableDictionary");
  EXPECT_FALSE(vars->has(QeString(u"OBSCUREDLTYPE")));
  QeDbObjectPtr entry = vars->getIdAt(QeString(u"OBSLTYPE")).openObjectOrThrow(QeDb::kForRead);
  EXPECT_EQ(QeDbDictionaryVarPtr::cast(entry.get())->value(), QeString(u"4"));
}

// What older releases lack is filled as a load leaves it, by the release the
// drawing was read from: the decimal places of dimensions from LUPREC before
// release 13's third version, text movement 2 before 2000, and always the
// size of the current style's last text. None of it is announced.
// In a threaded load the block records leave their entities alone when they
// are restored; the conversion then walks every block for them, erased
// entities passed over.
TEST_F(HeaderRoundTrip, AThreadedLoadsConversionRestoresTheEntitiesOfEveryBlock)
{
  std::vector<uint8_t> bytes;
  if (!dwgReadFile(std::string(LUMETRA_CORPUS_DIR) + "/drawings/sample_2000_ascii.dxf", bytes))
    GTEST_SKIP() << "corpus missing";
  // Loaded through this suite's own host: the DWG suites' host is not made here.
  QeStreamBufPtr stream(QeFlatMemStream::createNew(bytes.data(), bytes.size()).get());
  QeDbDatabasePtr dxf(new QeDbDatabase(&host), kQeAdoptRef);
  ASSERT_EQ(dwgErrorCode([&] { qeLoadDrawingFromStream(dxf.get(), stream.get(), false, nullptr, QeString()); }), -1);
  // As a threaded read leaves them: read, not yet restored.
  std::vector<QeDbObjectId> blocks, entities;
  {
    QeDbObjectPtr table = dxf->blockTableId().openObjectOrThrow(QeDb::kForRead);
    auto* symbols = dynamic_cast<QeDbSymbolTable*>(table.get());
    ASSERT_NE(symbols, nullptr);
    for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(symbols, true, true); !it->done(); it->step())
      blocks.push_back(it->getRecordId());
  }
  for (const QeDbObjectId& id : blocks)
  {
    QeDbObjectPtr opened = id.openObjectOrThrow(QeDb::kForRead);
    QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::cast(opened.get());
    ASSERT_TRUE(record);
    for (QeDbBlockEntityIteratorPtr e = qedbblock::makeIterator(record.get()); !e->done(); e->step())
      entities.push_back(e->objectId());
  }
  ASSERT_GT(blocks.size(), 3u);
  ASSERT_GT(entities.size(), 20u);
  const QeDbObjectId erased = entities.back();
  erased.openObjectOrThrow(QeDb::kForWrite)->erase();
  auto unrestore = [&] {
    for (const QeDbObjectId& id : entities)
      id.stub()->clearFlags(QeDbStubFlags::kRoundTripRestored);
  };
  auto restored = [&] {
    size_t count = 0;
    for (const QeDbObjectId& id : entities)
      count += id.stub()->hasFlag(QeDbStubFlags::kRoundTripRestored) ? 1 : 0;
    return count;
  };
  // A block record's own restore step: its entities in threading mode 0, not in mode 2.
  const QeDbObjectId model = dxf->modelSpaceId();
  for (const int mode : {0, 2})
  {
    SCOPED_TRACE(mode);
    unrestore();
    model.stub()->clearFlags(QeDbStubFlags::kRoundTripRestored);
    dxf->setMultiThreadMode(mode);
    model.openObjectOrThrow(QeDb::kForWrite)->restoreAfterLoad(0, dxf->originalFileVersion());
    dxf->setMultiThreadMode(0);
    size_t inModel = 0;
    {
      QeDbObjectPtr opened = model.openObjectOrThrow(QeDb::kForRead);
      for (QeDbBlockEntityIteratorPtr e = qedbblock::makeIterator(QeDbBlockTableRecord::cast(opened.get()).get());
           !e->done(); e->step())
        ++inModel;
    }
    ASSERT_GT(inModel, 0u);
    EXPECT_EQ(restored(), mode == 2 ? 0u : inModel);
  }
  unrestore();
  dxf->setMultiThreadMode(2);
  upgradeFromOlderVersion(dxf.get(), 0, dxf->originalFileVersion());
  dxf->setMultiThreadMode(0);
  EXPECT_EQ(restored(), entities.size() - 1);
  EXPECT_FALSE(erased.stub()->hasFlag(QeDbStubFlags::kRoundTripRestored));
}

TEST_F(HeaderRoundTrip, AnOlderDrawingGetsWhatItsReleaseLacksWithoutAWord)
{
  struct Heard : QeDbDatabaseReactor
  {
    void headerSysVarWillChange(const QeDbDatabase*, const QeString& name) override { names.push_back(name); }
    void headerSysVarChanged(const QeDbDatabase*, const QeString& name) override { names.push_back(name); }
    std::vector<QeString> names;
  };
  struct Case
  {
    int version;
    int decimals, textMovement;
  } cases[] = {{16, 6, 2}, {18, 6, 2}, {19, 2, 2}, {21, 2, 2}, {22, 2, 2}, {23, 2, 0}, {27, 2, 0}};
  for (const Case& c : cases)
  {
    SetUp();
    SCOPED_TRACE(c.version);
    db->setLUPREC(6);
    db->setDIMDEC(2);
    db->setDIMTDEC(2);
    db->setDIMTMOVE(0);
    db->setTEXTSIZE(0.2);
    {
      QeDbObjectPtr style = db->getTEXTSTYLE().openObjectOrThrow(QeDb::kForWrite);
      qedbcore::setTextStylePriorSize(style.get(), 3.5);
    }
    QeStaticRxObject<Heard> heard;
    db->addReactor(&heard);
    upgradeFromOlderVersion(db.get(), 0, c.version);
    db->removeReactor(&heard);
    EXPECT_EQ(db->getDIMDEC(), c.decimals);
    EXPECT_EQ(db->getDIMTDEC(), c.decimals);
    EXPECT_EQ(db->getDIMTMOVE(), c.textMovement);
    EXPECT_DOUBLE_EQ(db->getTEXTSIZE(), 3.5);
    EXPECT_TRUE(heard.names.empty()) << heard.names.front().toUtf8();
  }
}

// The writer asks each style dictionary for the current style's name and
// makes it when missing: a drawing without style dictionaries leaves with an
// empty multileader style dictionary; the other three, empty, go again.
TEST_F(HeaderRoundTrip, TheWriterMakesTheStyleDictionariesItLooksIn)
{
  const char16_t* keys[] = {u"ACAD_MLEADERSTYLE", u"ACAD_TABLESTYLE", u"ACAD_DETAILVIEWSTYLE",
                            u"ACAD_SECTIONVIEWSTYLE"};
  for (const char16_t* key : keys)
    eraseNamedEntry(key);
  writeVariableDictionaryRoundTrip(db.get());
  QeDbDictionaryPtr root = named();
  const QeDbObjectId leaders = root->getIdAt(QeString(u"ACAD_MLEADERSTYLE"));
  ASSERT_FALSE(leaders.isNull());
  QeDbDictionaryPtr dictionary;
  dictionary = leaders.openObjectOrThrow(QeDb::kForRead);
  EXPECT_EQ(dictionary->entryCount(), 0);
  for (const char16_t* key : {keys[1], keys[2], keys[3]})
    EXPECT_TRUE(root->getIdAt(QeString(key)).isNull()) << QeString(key).toUtf8();
  QeDbDictionaryPtr vars = container(u"AcDbVariableDictionary");
  EXPECT_FALSE(vars->has(QeString(u"CMLEADERSTYLE")));
}

// A drawing whose every value is the one an absent entry stands for leaves
// only the two entries that are always written; a value no entry text can
// hold is refused, and the old colour record goes out of the round-trip
// dictionary, not erased.
TEST_F(HeaderRoundTrip, TheWriterOfAnUnchangedDrawingLeavesOnlyTheForcedEntries)
{
  for (const char16_t* key : {u"AcDbVariableDictionary", u"ACAD_MLEADERSTYLE", u"ACAD_TABLESTYLE",
                              u"ACAD_DETAILVIEWSTYLE", u"ACAD_SECTIONVIEWSTYLE", u"ACAD_COLOR", u"ACAD_MATERIAL"})
    eraseNamedEntry(key);
  QeDbHeaderVariables& header = db->dbImpl()->m_header;
  header.m_CTABLESTYLE = QeDbObjectId();
  header.m_CMLEADERSTYLE = QeDbObjectId();
  header.m_CVIEWDETAILSTYLE = QeDbObjectId();
  header.m_CVIEWSECTIONSTYLE = QeDbObjectId();
  header.m_CETRANSPARENCY = QeCmTransparency();
  QeDbObjectId oldColors;
  {
    QeDbDictionaryPtr record = container(u"ACDBHEADERROUNDTRIPXREC");
    oldColors = putRecord(record.get(), u"COLORDICT", {QeResBuf::newInt32(90, 1)});
  }
  writeVariableDictionaryRoundTrip(db.get());

  QeDbDictionaryPtr vars = container(u"AcDbVariableDictionary");
  std::map<std::string, std::string> entries;
  for (QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(vars.get()); !it->done(); it->next())
  {
    QeDbObjectPtr entry = it->objectId().openObjectOrThrow(QeDb::kForRead);
    entries[it->name().toUtf8()] = QeDbDictionaryVarPtr::cast(entry.get())->value().toUtf8();
  }
  EXPECT_EQ(entries, (std::map<std::string, std::string>{{"DIMASSOC", "2"}, {"HIDETEXT", "1"}}));
  QeDbDictionaryPtr root = named(QeDb::kForRead);
  EXPECT_FALSE(root->getIdAt(QeString(u"ACAD_MLEADERSTYLE")).isNull());
  for (const char16_t* key : {u"ACAD_TABLESTYLE", u"ACAD_DETAILVIEWSTYLE", u"ACAD_SECTIONVIEWSTYLE"})
    EXPECT_TRUE(root->getIdAt(QeString(key)).isNull()) << QeString(key).toUtf8();
  QeDbDictionaryPtr record;
  record = root->getIdAt(QeString(u"ACDBHEADERROUNDTRIPXREC")).openObjectOrThrow(QeDb::kForRead);
  EXPECT_FALSE(record->has(QeString(u"COLORDICT")));
  EXPECT_FALSE(oldColors.isErased());
  root.release();
  record.release();
  vars.release();

  header.m_MSOLESCALE = 1e100;
  const int suppression = db->impl()->undoSuppression();
  int raised = 0;
  std::string message;
  try
  {
    writeVariableDictionaryRoundTrip(db.get());
  }
  catch (const QeError& error)
  {
    raised = error.code();
    message = error.fullMessage().toUtf8();
  }
  EXPECT_EQ(raised, eQeInvalidInput);
  EXPECT_NE(message.find("MSOLESCALE"), std::string::npos) << message;
  EXPECT_EQ(db->impl()->undoSuppression(), suppression);
}

// A style dictionary that lacks its default style gets it as a new drawing
// has it, named and with the drawing's defaults, also when the name asked
// for is then missing.
TEST_F(HeaderRoundTrip, AMissingDefaultStyleIsMadeWithTheDrawingsDefaults)
{
  for (const char16_t* key : {u"ACAD_MLEADERSTYLE", u"ACAD_DETAILVIEWSTYLE"})
    eraseNamedEntry(key);
  {
    QeDbDictionaryPtr vars = container(u"AcDbVariableDictionary");
    putVar(vars.get(), u"CMLEADERSTYLE", u"");
    putVar(vars.get(), u"CVIEWDETAILSTYLE", u"NoSuchStyle");
  }
  readVariableDictionaryRoundTrip(db.get());

  QeDbDictionaryPtr leaders;
  leaders = db->mleaderStyleDictionaryId(false).openObjectOrThrow(QeDb::kForRead);
  const QeDbObjectId standard = leaders->getIdAt(QeString(u"Standard"));
  ASSERT_FALSE(standard.isNull());
  EXPECT_EQ(db->getCMLEADERSTYLE(), standard);
  QeDbObjectPtr style = standard.openObjectOrThrow(QeDb::kForRead);
  auto* leaderStyle = dynamic_cast<QeDbMLeaderStyle*>(style.get());
  ASSERT_NE(leaderStyle, nullptr);
  EXPECT_EQ(leaderStyle->getName(), QeString(u"Standard"));
  EXPECT_FALSE(leaderStyle->textStyleId().isNull());

  QeDbDictionaryPtr details;
  details = db->detailViewStyleDictionaryId(false).openObjectOrThrow(QeDb::kForRead);
  EXPECT_FALSE(details->getIdAt(QeString(u"Imperial24")).isNull());
}

TEST_F(HeaderRoundTrip, OldFileVariablesAndColourDictionaryAreTakenAndTheRecordGoes)
{
  const QeDbObjectId oldColors = db->colorDictionaryId(false);
  if (!oldColors.isNull())
  {
    named()->remove(QeString(u"ACAD_COLOR"));
    qedbEraseObject(oldColors);
  }
  const QeDbHandle freeHandle(db->handseed().value() + 100);
  QeDbObjectId headerRecord;
  QeDbObjectId psolWidth;
  {
    QeDbDictionaryPtr vars = container(u"AcDbVariableDictionary");
    putVar(vars.get(), u"OBSCOLOR", u"5");
    putVar(vars.get(), u"INDEXCTL", u"6");
    putVar(vars.get(), u"PROJECTNAME", u"");
    psolWidth = putVar(vars.get(), u"PSOLWIDTH", u"0.5");
    QeDbXrecordPtr props = QeDbXrecord::createObject();
    named()->putByName(QeString(u"DWGPROPS"), props.get());
    QeResBufChainBuilder chain;
    chain.add(text(1, u"DWGPROPS COOKIE"));
    chain.add(text(2, u"Old title"));
    props->setFromRbChain(chain.head.get());
    QeDbDictionaryPtr record = container(u"ACDBHEADERROUNDTRIPXREC");
    headerRecord = record->objectId();
    QeResBufPtr color = QeResBuf::newWithRestype(340);
    color->setHandle(freeHandle);
    putRecord(record.get(), u"COLORDICT", {color});
    // A handle some object has already: not taken from it.
    QeResBufPtr material = QeResBuf::newWithRestype(340);
    material->setHandle(db->layerZeroId().handle());
    putRecord(record.get(), u"MATERIALDICT", {material});
  }
  const QeDbObjectId oldMaterials = db->materialDictionaryId(false);
  if (!oldMaterials.isNull())
  {
    named()->remove(QeString(u"ACAD_MATERIAL"));
    qedbEraseObject(oldMaterials);
  }
  restoreHeaderVarsFromVarDict(db.get());

  EXPECT_EQ(db->getOBSCUREDCOLOR(), 5);
  EXPECT_EQ(db->getINDEXCTL(), 2);
  EXPECT_EQ(db->getPSOLWIDTH(), 0.5);
  QeDbDictionaryPtr vars = container(u"AcDbVariableDictionary");
  EXPECT_TRUE(vars->has(QeString(u"OBSCOLOR")));
  // Taken out of the dictionary, not erased.
  EXPECT_FALSE(vars->has(QeString(u"PSOLWIDTH")));
  EXPECT_FALSE(psolWidth.isErased());
  // The summary information the older file keeps in its record.
  EXPECT_EQ(summaryInfoCopy(db.get())->getTitle(), QeString(u"Old title"));
  EXPECT_TRUE(named(QeDb::kForRead)->getIdAt(QeString(u"DWGPROPS")).isNull());
  QeDbDictionaryPtr root = named(QeDb::kForRead);
  const QeDbObjectId colors = root->getIdAt(QeString(u"ACAD_COLOR"));
  ASSERT_FALSE(colors.isNull());
  EXPECT_EQ(colors.handle(), freeHandle);
  EXPECT_TRUE(root->getIdAt(QeString(u"ACAD_MATERIAL")).isNull());
  EXPECT_TRUE(root->getIdAt(QeString(u"ACDBHEADERROUNDTRIPXREC")).isNull());
  EXPECT_TRUE(headerRecord.isErased());
  EXPECT_TRUE(host.warnings.empty());
}

// A load that reads an older file's records ahead of the objects' restore
// leaves the conversion after it nothing to read again: the text movement
// the header record kept is not overwritten once the record is gone, and a
// bad entry is reported once.
TEST_F(HeaderRoundTrip, TheHeaderHalfTakenAheadIsNotTakenAgainByTheConversion)
{
  db->dbImpl()->m_DIMTMOVE = 0;
  {
    putRecord(container(u"ACDBHEADERROUNDTRIPXREC").get(), u"TSTACKALIGN", {QeResBuf::newInt32(90, 2)});
    QeDbDictionaryPtr vars = container(u"AcDbVariableDictionary");
    putVar(vars.get(), u"OBSCOLOR", u"5");
    // Of the wrong class: reported.
    putRecord(vars.get(), u"OBSLTYPE", {QeResBuf::newInt16(70, 1)});
  }
  db->setOriginalFileVersion(QeDbVersion::kAC1014, 0);
  upgradeHeaderFromOlderVersion(db.get(), QeDbVersion::kAC1014);
  EXPECT_EQ(db->getTSTACKALIGN(), 2);
  EXPECT_EQ(db->getOBSCUREDCOLOR(), 5);
  EXPECT_EQ(db->dbImpl()->m_DIMTMOVE, 0);
  ASSERT_EQ(host.warnings.size(), 1u);
  convertDatabaseVersion(db.get(), 31, 1, true);
  EXPECT_EQ(db->dbImpl()->m_DIMTMOVE, 0);
  EXPECT_EQ(host.warnings.size(), 1u);
  EXPECT_EQ(db->originalFileVersion(), 31);
}

TEST_F(HeaderRoundTrip, Record2007SkipsAShortColourChunkAndGoesAfterwards)
{
  QeDbObjectId recordId;
  {
    QeDbDictionaryPtr record = container(u"ACAD_2007HEADERVARS_RT");
    recordId = record->objectId();
    putRecord(record.get(), u"DIMTFILL", {QeResBuf::newInt16(70, 2)});
    putRecord(record.get(), u"DIMFXLON", {QeResBuf::newBool(290, true)});
    putRecord(record.get(), u"DIMJOGANG", {QeResBuf::newDouble(40, 1.6)});  // refused
    QeResBufPtr shortChunk = QeResBuf::newWithRestype(1004);
    const uint8_t eight[8] = {};
    shortChunk->setBinaryChunk(QeBinaryData(eight, 8));
    putRecord(record.get(), u"DIMTFILLCLR", {shortChunk});
    putRecord(record.get(), u"DIMARCSYM", {QeResBuf::newInt16(70, 1)});
  }
  read2007HeaderVarsRoundTrip(db.get());
  EXPECT_EQ(db->getDIMTFILL(), 2);
  EXPECT_TRUE(db->getDIMFXLON());
  EXPECT_NEAR(db->getDIMJOGANG(), 0.7853981633974483, 1e-12);
  EXPECT_EQ(db->getDIMARCSYM(), 1);
  EXPECT_EQ(host.warnings.size(), 2u);  // DIMJOGANG and the cut chunk
  EXPECT_TRUE(named(QeDb::kForRead)->getIdAt(QeString(u"ACAD_2007HEADERVARS_RT")).isNull());
  EXPECT_TRUE(recordId.isErased());

  // A full chunk: method 195 (index colour) and index 1 in its third word.
  {
    QeDbDictionaryPtr record = container(u"ACAD_2007HEADERVARS_RT");
    const uint8_t bytes[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x00, 0xC3, 9, 9, 9, 9};
    QeResBufPtr chunk = QeResBuf::newWithRestype(1004);
    chunk->setBinaryChunk(QeBinaryData(bytes, 16));
    putRecord(record.get(), u"DIMTFILLCLR", {chunk});
  }
  read2007HeaderVarsRoundTrip(db.get());
  EXPECT_EQ(db->getDIMTFILLCLR().colorIndex(), 1);

  // A flag byte of 2 is no true: refused and reported, the flag kept.
  host.warnings.clear();
  {
    QeDbDictionaryPtr record = container(u"ACAD_2007HEADERVARS_RT");
    QeResBufPtr two = QeResBuf::newWithRestype(290);
    two->setBoolByte(2);
    putRecord(record.get(), u"DIMFXLON", {two});
  }
  db->setDIMFXLON(false);
  read2007HeaderVarsRoundTrip(db.get());
  EXPECT_FALSE(db->getDIMFXLON());
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_NE(host.warnings[0].toUtf8().find("DIMFXLON"), std::string::npos) << host.warnings[0].toUtf8();

  // A record that is no dictionary is reported and left alone.
  host.warnings.clear();
  putRecord(named().get(), u"ACAD_2007HEADERVARS_RT", {QeResBuf::newInt16(70, 1)});
  read2007HeaderVarsRoundTrip(db.get());
  EXPECT_EQ(host.warnings.size(), 1u);
}

// Each run writes a whole new record: an earlier one goes with every entry,
// whoever wrote them.
TEST_F(HeaderRoundTrip, Pre2000WriterReplacesTheWholeRecord)
{
  QeDbObjectId earlier, colors, units;
  {
    QeDbDictionaryPtr record = container(u"ACDBHEADERROUNDTRIPXREC");
    earlier = record->objectId();
    colors = putRecord(record.get(), u"COLORDICT", {QeResBuf::newInt32(90, 1)});
    units = putRecord(record.get(), u"INSUNITS", {QeResBuf::newInt32(90, 9)});
  }
  db->setINSUNITS(6);
  db->setDIMASZ(0.5);
  saveHeaderVarsToRoundTripXrec(db.get());
  QeDbDictionaryPtr record = container(u"ACDBHEADERROUNDTRIPXREC");
  EXPECT_NE(record->objectId(), earlier);
  for (const QeDbObjectId& id : {earlier, colors, units}) EXPECT_TRUE(id.isErased());
  EXPECT_FALSE(record->has(QeString(u"COLORDICT")));
  EXPECT_TRUE(record->has(QeString(u"DIMSTYLEDATA")));
  record.release();

  db->setINSUNITS(1);
  db->setDIMASZ(0.18);
  restoreHeaderVarsFromRoundTripXrec(db.get());
  EXPECT_EQ(db->getINSUNITS(), 6);
  EXPECT_EQ(db->getDIMASZ(), 0.5);
  EXPECT_TRUE(host.warnings.empty());
}

TEST_F(HeaderRoundTrip, StoresWriteOnlyWhatTheTextWouldChange)
{
  QeDbDictionaryPtr cache;
  storeDictionaryVariableInt(db.get(), cache, QeString(u"LAYEREVAL"), int32_t(1), int32_t(1));
  EXPECT_FALSE(cache);  // nothing asked for, nothing made
  EXPECT_TRUE(named(QeDb::kForRead)->getIdAt(QeString(u"AcDbVariableDictionary")).isNull());

  storeDictionaryVariableDouble(db.get(), cache, QeString(u"MSOLESCALE"), 0.5, 1.0);
  ASSERT_TRUE(cache);
  QeDbDictionaryVarPtr entry = qedbVariableDictionaryEntry(db.get(), cache, QeString(u"MSOLESCALE"), QeDb::kForRead);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->value(), QeString(u"0.500000"));
  entry.release();

  // Each kind compares the value its getter decodes from the stored text,
  // and rewrites the text only when that differs: doubles exactly, so a
  // value six decimals cannot hold is written again on every call.
  const struct {
    const char16_t* stored;
    std::function<void()> store;
    const char16_t* after;
  } compared[] = {
      {u"0.1234570", [&] { storeDictionaryVariableDouble(db.get(), cache, QeString(u"MSOLESCALE"), 0.1234567, 1.0); },
       u"0.123457"},
      {u"0.50", [&] { storeDictionaryVariableDouble(db.get(), cache, QeString(u"MSOLESCALE"), 0.5, 1.0); }, u"0.50"},
      {u"", [&] { storeDictionaryVariableDouble(db.get(), cache, QeString(u"MSOLESCALE"), 1.0, 1.0); }, u""},
      // An empty text is false, whatever a missing entry stands for.
      {u"", [&] { storeDictionaryVariableBool(db.get(), cache, QeString(u"MSOLESCALE"), false, true); }, u""},
      {u"2x", [&] { storeDictionaryVariableBool(db.get(), cache, QeString(u"MSOLESCALE"), true, false); }, u"2x"},
      // A point text without y reads y 0; one without a number keeps the
      // absent y; points a ten-billionth apart are equal.
      {u"1.5", [&] {
         storeDictionaryVariablePoint2d(db.get(), cache, QeString(u"MSOLESCALE"), QeGePoint2d(1.5, 0),
                                        QeGePoint2d(0, 7));
       },
       u"1.5"},
      {u"", [&] {
         storeDictionaryVariablePoint2d(db.get(), cache, QeString(u"MSOLESCALE"), QeGePoint2d(0, 7), QeGePoint2d(3, 7));
       },
       u""},
      {u"1;2", [&] {
         storeDictionaryVariablePoint2d(db.get(), cache, QeString(u"MSOLESCALE"), QeGePoint2d(1.00000000001, 2),
                                        QeGePoint2d(0, 0));
       },
       u"1;2"},
      {u"1;2", [&] {
         storeDictionaryVariablePoint2d(db.get(), cache, QeString(u"MSOLESCALE"), QeGePoint2d(1.0000001, 2),
                                        QeGePoint2d(0, 0));
       },
       u"1.000000;2.000000"},
  };
  for (const auto& c : compared)
  {
    SCOPED_TRACE(QeString(c.stored).toUtf8() + " -> " + QeString(c.after).toUtf8());
    qedbVariableDictionaryEntry(db.get(), cache, QeString(u"MSOLESCALE"), QeDb::kForWrite)->setValue(QeString(c.stored));
    c.store();
    entry = qedbVariableDictionaryEntry(db.get(), cache, QeString(u"MSOLESCALE"), QeDb::kForRead);
    EXPECT_EQ(entry->value().toUtf8(), QeString(c.after).toUtf8());
    entry.release();
  }
  storeDictionaryVariablePoint2d(db.get(), cache, QeString(u"HPORIGIN"), QeGePoint2d(1.5, -2), QeGePoint2d(0, 0));
  entry = qedbVariableDictionaryEntry(db.get(), cache, QeString(u"HPORIGIN"), QeDb::kForRead);
  EXPECT_EQ(entry->value(), QeString(u"1.500000;-2.000000"));
  entry.release();
  // Texts compare by case.
  storeDictionaryVariableString(db.get(), cache, QeString(u"CTABLESTYLE"), QeString(u"Standard"), QeString());
  storeDictionaryVariableString(db.get(), cache, QeString(u"CTABLESTYLE"), QeString(u"STANDARD"), QeString());
  entry = qedbVariableDictionaryEntry(db.get(), cache, QeString(u"CTABLESTYLE"), QeDb::kForRead);
  EXPECT_EQ(entry->value(), QeString(u"STANDARD"));
  entry.release();
  EXPECT_EQ(qedbTransparencyToText(QeCmTransparency(0x80000000u)), QeString(u"-2147483648"));
  EXPECT_EQ(qedbTransparencyFromText(QeString(u" -5x")).serializeOut(), 0xFFFFFFFBu);
}

TEST_F(HeaderRoundTrip, ConversionMeterSpendsItsRoundsAndAlwaysEnds)
{
  CountingMeter meter;
  host.meter = &meter;
  QeDbConversionMeter& conversion = db->dbImpl()->m_conversionMeter;
  conversion.setOwner(db.get());
  const int objects = db->handleTree()->count();
  conversion.beginTask();
  EXPECT_TRUE(qedbIsRecomputeSuppressed(db.get()));
  EXPECT_EQ(meter.stepCount, 100);
  EXPECT_EQ(meter.text, QeString(u"Database conversion : "));
  for (int i = 0; i < objects; ++i)
    conversion.stepDone();
  EXPECT_EQ(meter.steps, 66);
  for (int i = 0; i < 100000; ++i)
    conversion.stepDone();
  EXPECT_LE(meter.steps, 99);
  conversion.endTask();
  EXPECT_FALSE(qedbIsRecomputeSuppressed(db.get()));
  EXPECT_EQ(meter.ended, 1);

  // A down conversion counts the objects it prepares.
  CountingMeter converting;
  host.meter = &converting;
  convertDatabaseVersion(db.get(), 23, 0, false);
  EXPECT_EQ(converting.begun, 1);
  EXPECT_EQ(converting.ended, 1);
  EXPECT_GT(converting.steps, 0);
  EXPECT_LE(converting.steps, 99);

  // A failing conversion still ends its task.
  host.meter = nullptr;
  try
  {
    QeDbConversionTask task(db.get());
    EXPECT_TRUE(qedbIsRecomputeSuppressed(db.get()));
    throw QeError(eQeInvalidInput);
  }
  catch (const QeError&)
  {
  }
  EXPECT_FALSE(qedbIsRecomputeSuppressed(db.get()));
}

// A save to an older release lists the classes its files declare, the
// layout's class among them although its objects have a type of their own.
TEST_F(HeaderRoundTrip, DownConversionListsTheClassesOfTheTargetRelease)
{
  for (int target : {21, 23})
  {
    SetUp();
    SCOPED_TRACE(target);
    ASSERT_FALSE(db->classDictionaryLookup(QeString(u"AcDbLayout")));
    convertDatabaseVersion(db.get(), target, 0, false);
    for (const char16_t* name : {u"AcDbPlaceHolder", u"AcDbLayout"})
      EXPECT_TRUE(db->classDictionaryLookup(QeString(name))) << QeString(name).toUtf8();
  }
}

// The save settings the filing code asks are those of the drawing's own
// host services, whichever program made them.
TEST_F(HeaderRoundTrip, SaveSettingsAreThoseOfTheDrawingsHost)
{
  EXPECT_TRUE(qedbSaveRoundTrip(db.get()));
  EXPECT_EQ(qedbannot::saveFidelity(db.get()), 1);
  EXPECT_EQ(qedbPolylineSettings(db.get()).plineType, 2);
  EXPECT_FALSE(qedbPolylineSettings(db.get()).plineCache);
  host.setSAVEROUNDTRIP(false);
  host.setSAVEFIDELITY(0);
  host.setPLINETYPE(0);
  host.setPLINECACHE(1);
  EXPECT_FALSE(qedbSaveRoundTrip(db.get()));
  EXPECT_EQ(qedbannot::saveFidelity(db.get()), 0);
  EXPECT_EQ(qedbPolylineSettings(db.get()).plineType, 0);
  EXPECT_TRUE(qedbPolylineSettings(db.get()).plineCache);
  // Without a drawing the defaults stand.
  EXPECT_TRUE(qedbSaveRoundTrip(nullptr));
  EXPECT_EQ(qedbannot::saveFidelity(nullptr), 1);
  EXPECT_EQ(qedbPolylineSettings(nullptr).plineType, 2);
}

// The classes each target's files declare, SAVEROUNDTRIP deciding the
// round-trip ones of releases 13 and 14; a class already listed stays where
// it is, and the project class joins only a drawing that holds a project.
TEST_F(HeaderRoundTrip, ConversionAddsTheClassesOfItsTarget)
{
  const char16_t* const names[] = {u"AcDbXrecord", u"AcDbPolyline", u"AcDbHatch", u"AcDbPlaceHolder", u"AcDbLayout"};
  struct ClassCase
  {
    int target;
    bool saveRoundTrip;
    const char* added;  // one letter a class of names, X P H D L
  };
  const ClassCase cases[] = {
      {19, false, "X"},    {19, true, "XPHDL"}, {21, false, "XPH"}, {21, true, "XPHDL"},
      {23, false, "DL"},   {23, true, "DL"},    {25, true, ""},
  };
  for (const ClassCase& c : cases)
  {
    SetUp();
    SCOPED_TRACE(testing::Message() << c.target << (c.saveRoundTrip ? " round trip" : ""));
    host.setSAVEROUNDTRIP(c.saveRoundTrip);
    bool before[5];
    for (int i = 0; i < 5; ++i)
      before[i] = db->classDictionaryLookup(QeString(names[i])) != nullptr;
    convertDatabaseVersion(db.get(), c.target, 0, false);
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(db->classDictionaryLookup(QeString(names[i])) != nullptr,
                before[i] || std::strchr(c.added, "XPHDL"[i]) != nullptr)
          << QeString(names[i]).toUtf8();
    EXPECT_EQ(db->originalFileVersion(), c.target);
    EXPECT_FALSE(db->classDictionaryLookup(QeString(u"AcDbVbaProject")));
  }
  host.setSAVEROUNDTRIP(true);

  // A project in the drawing brings its class once.
  SetUp();
  {
    QeDbDictionaryPtr root = named();
    root->putByName(QeString(u"ACAD_VBA"), QeDbXrecord::createObject().get());
  }
  convertDatabaseVersion(db.get(), 31, 0, true);
  ASSERT_TRUE(db->classDictionaryLookup(QeString(u"AcDbVbaProject")));
  const int count = db->classDictionaryCount();
  convertDatabaseVersion(db.get(), 31, 0, true);
  EXPECT_EQ(db->classDictionaryCount(), count);
}

// The upward conversion starts from the version the drawing was stamped
// with when read, the reader's copy aside: older releases take their
// dimension precision from LUPREC and the text movement they had, and every
// drawing takes TEXTSIZE from its current style.
TEST_F(HeaderRoundTrip, UpwardConversionStartsFromTheStampedVersion)
{
  struct StampCase
  {
    int source;
    int dimdec, dimtmove;
  };
  const StampCase cases[] = {{16, 3, 2}, {21, 5, 2}, {23, 5, 0}};
  for (const StampCase& c : cases)
  {
    SetUp();
    SCOPED_TRACE(c.source);
    QeDbDatabaseImpl* impl = db->dbImpl();
    db->setLUPREC(3);
    impl->m_DIMDEC = 5;
    impl->m_DIMTDEC = 5;
    impl->m_DIMTMOVE = 0;
    impl->m_header.m_TEXTSIZE = 9.0;
    qedbcore::setTextStylePriorSize(db->getTEXTSTYLE().openObjectOrThrow(QeDb::kForWrite).get(), 2.5);
    db->setOriginalFileVersion(c.source, 0);
    ASSERT_EQ(db->loadedFileVersion(), QeDbVersion::kCurrent);
    convertDatabaseVersion(db.get(), 31, 0, true);
    EXPECT_EQ(impl->m_DIMDEC, c.dimdec);
    EXPECT_EQ(impl->m_DIMTDEC, c.dimdec);
    EXPECT_EQ(impl->m_DIMTMOVE, c.dimtmove);
    EXPECT_EQ(db->getTEXTSIZE(), 2.5);
    int maintenance = 0;
    EXPECT_EQ(db->originalFileVersion(&maintenance), 31);
    EXPECT_EQ(maintenance, 8);
  }
}

// A layer of an external reference whose name is too long for release 14:
// its block's name is cut to four characters while the tables convert.
QeDbObjectId addLongDependentLayer(QeDbDatabase* db, QeDbObjectId& block)
{
  {
    QeDbObjectPtr blocks = db->blockTableId().openObjectOrThrow(QeDb::kForWrite);
    QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::createObject();
    record->setName(QeString(u"LONGXREFNAME"));
    block = static_cast<QeDbSymbolTable*>(blocks.get())->add(record.get());
  }
  QeDbObjectPtr layers = db->layerTableId().openObjectOrThrow(QeDb::kForWrite);
  QeSmartPtr<QeDbLayerTableRecord> layer = QeDbLayerTableRecord::createObject();
  layer->setName(QeString(u"LONGXREFNAME|WALLS_OF_THE_GROUND_FLOOR_NORTH"));
  const QeDbObjectId id = static_cast<QeDbSymbolTable*>(layers.get())->add(layer.get());
  QeDbSymbolTableRecordImpl* impl = qedbRecordImpl(layer.get());
  impl->setRecordFlags(QeDbRecordFlags::kDependent);
  impl->setXrefBlockIdRaw(block);
  return id;
}

QeString recordName(const QeDbObjectId& id)
{
  QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
  return static_cast<QeDbSymbolTableRecord*>(object.get())->getName();
}

TEST_F(HeaderRoundTrip, LongXrefNamesAreMarkedOnlyWhileTheTablesConvert)
{
  for (int target : {21, 23})
  {
    SetUp();
    QeDbObjectId block;
    const QeDbObjectId layer = addLongDependentLayer(db.get(), block);
    convertDatabaseVersion(db.get(), target, 0, false);
    EXPECT_FALSE(block.stub()->hasFlag(QeDbStubFlags::kLongNameXref)) << target;
    if (target == 21)
      EXPECT_EQ(recordName(layer), QeString(u"LONG|WALLS_OF_THE_GROUND_FLOOR_"));
    else
      EXPECT_EQ(recordName(layer), QeString(u"LONGXREFNAME|WALLS_OF_THE_GROUND_FLOOR_NORTH"));
  }
}

// Paper space's viewports, with the records of the viewport-entity table
// that name them, in table order.
std::vector<std::pair<QeDbObjectId, QeDbObjectId>> viewportEntityRecords(QeDbDatabase* db)
{
  std::vector<std::pair<QeDbObjectId, QeDbObjectId>> out;
  QeDbObjectPtr table = db->vxTableId().openObjectOrThrow(QeDb::kForRead);
  for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(static_cast<QeDbSymbolTable*>(table.get()), true, true);
       !it->done(); it->step())
  {
    QeDbObjectPtr record = it->getRecordId().openObjectOrThrow(QeDb::kForRead);
    out.emplace_back(static_cast<QeDbVXTableRecord*>(record.get())->viewportId(), it->getRecordId());
  }
  return out;
}

// An erased viewport keeps its place in the layout's list (still in the
// block while undo can bring it back, or gone for good) and takes no record.
TEST_F(HeaderRoundTrip, ViewportEntityTableFollowsPaperSpaceOnTheWayDown)
{
  enum class Erased { kNone, kWithUndo, kForGood };
  for (Erased erased : {Erased::kNone, Erased::kWithUndo, Erased::kForGood})
  for (int target : {21, 23, 25})
  {
    SCOPED_TRACE(erased == Erased::kNone ? "none erased" : erased == Erased::kWithUndo ? "erased, undo recorded"
                                                                                       : "erased for good");
    SetUp();
    std::vector<QeDbObjectId> viewports;
    QeDbObjectId layoutId;
    {
      QeDbObjectPtr paper = db->paperSpaceId().openObjectOrThrow(QeDb::kForWrite);
      auto* block = static_cast<QeDbBlockTableRecord*>(paper.get());
      for (int i = 0; i < 3; ++i)
      {
        QeDbViewportPtr viewport = QeDbViewport::createObject();
        viewport->setWidth(10.0 + i);
        viewport->setHeight(4.0);
        qedbblock::appendEntity(block, viewport.get());
        viewports.push_back(viewport->objectId());
      }
      layoutId = qedbblock::layoutId(block);
    }
    {
      QeDbObjectPtr layout = layoutId.openObjectOrThrow(QeDb::kForWrite);
      qedbRebuildViewportLists(static_cast<QeDbLayout*>(layout.get()), false);
    }
    if (erased != Erased::kNone)
    {
      db->setUndoRecording(erased == Erased::kWithUndo);
      db->setUndoMark();
      ASSERT_EQ(viewports[1].openObjectOrThrow(QeDb::kForWrite)->erase(true), 0);
      QeDbObjectPtr layout = layoutId.openObjectOrThrow(QeDb::kForRead);
      ASSERT_EQ(static_cast<QeDbLayout*>(layout.get())->viewportIds().size(), 3u);
      viewports.erase(viewports.begin() + 1);
    }
    // Records left from an earlier save: the first stands for no viewport
    // and stays, the next ones are taken in order, the rest go.
    QeDbObjectId first, reused, middle, last, stale;
    {
      QeDbObjectPtr table = db->vxTableId().openObjectOrThrow(QeDb::kForWrite);
      for (QeDbObjectId* id : {&first, &reused, &middle, &last, &stale})
        *id = static_cast<QeDbSymbolTable*>(table.get())->add(QeDbVXTableRecord::createObject().get());
    }
    convertDatabaseVersion(db.get(), target, 0, false);
    const auto records = viewportEntityRecords(db.get());
    if (target == 25)
    {
      ASSERT_EQ(records.size(), 5u);  // newer files keep no such table: left alone
      continue;
    }
    ASSERT_EQ(records.size(), viewports.size() + 1) << target;
    EXPECT_EQ(records[0].second, first);
    EXPECT_TRUE(records[0].first.isNull());
    EXPECT_EQ(records[1].second, reused);
    for (std::size_t i = 0; i < viewports.size(); ++i)
    {
      EXPECT_EQ(records[i + 1].first, viewports[i]) << target;
      QeDbObjectPtr viewport = viewports[i].openObjectOrThrow(QeDb::kForRead);
      auto* vp = static_cast<QeDbViewport*>(viewport.get());
      EXPECT_EQ(vp->viewportImpl()->vxTableRecordId, records[i + 1].second);
      QeDbObjectPtr record = records[i + 1].second.openObjectOrThrow(QeDb::kForRead);
      EXPECT_EQ(static_cast<QeDbVXTableRecord*>(record.get())->isActive(), vp->isOn());
    }
    EXPECT_TRUE(stale.isErased()) << target;
    EXPECT_EQ(last.isErased(), erased != Erased::kNone) << target;
    // The file names the chain's first record, the current viewport's.
    EXPECT_EQ(db->dbImpl()->m_currentVxRecordId, records[1].second) << target;
  }
}

TEST_F(HeaderRoundTrip, FailedDownConversionLeavesTheDrawingAsItWas)
{
  QeDbObjectId block;
  const QeDbObjectId layer = addLongDependentLayer(db.get(), block);
  db->setINSUNITS(6);
  {
    QeDbDictionaryPtr root = named();
    putRecord(root.get(), u"AcDbVariableDictionary", {QeResBuf::newInt16(70, 1)});
  }
  int maintenance = 0;
  const int before = db->originalFileVersion(&maintenance);
  EXPECT_THROW(convertDatabaseVersion(db.get(), 21, 0, false), QeError);
  EXPECT_EQ(db->originalFileVersion(), before);
  EXPECT_TRUE(named(QeDb::kForRead)->getIdAt(QeString(u"ACDBHEADERROUNDTRIPXREC")).isNull());
  EXPECT_FALSE(qedbIsRecomputeSuppressed(db.get()));
  EXPECT_FALSE(block.stub()->hasFlag(QeDbStubFlags::kLongNameXref));
  EXPECT_EQ(recordName(layer), QeString(u"LONGXREFNAME|WALLS_OF_THE_GROUND_FLOOR_NORTH"));
}
} // namespace

namespace
{
// The header as text, variable by variable (ids by handle), then the
// dimension variables.
std::map<std::string, std::string> headerText(QeDbDatabase* db)
{
  std::map<std::string, std::string> out;
  QeDbHeaderVariables& header = db->dbImpl()->m_header;
  const QeDbHeaderVariableInfo* table = qedbHeaderVariableTable();
  for (int i = 0; i < qedbHeaderVariableCount(); ++i)
  {
    const void* field = qedbHeaderField(header, table[i].index);
    if (!field)
      continue;
    std::string value;
    switch (table[i].kind)
    {
    case QeDbHeaderKind::Bool: value = std::to_string(*static_cast<const bool*>(field)); break;
    case QeDbHeaderKind::BoolByte: value = std::to_string(*static_cast<const uint8_t*>(field)); break;
    case QeDbHeaderKind::Int8: value = std::to_string(*static_cast<const int8_t*>(field)); break;
    case QeDbHeaderKind::Int16: value = std::to_string(*static_cast<const int16_t*>(field)); break;
    case QeDbHeaderKind::Int32:
      // MEASUREMENT lives in 16 bits beside the units.
      value = QeString(table[i].name) == QeString(u"MEASUREMENT") ? std::to_string(header.m_MEASUREMENT)
                                                                  : std::to_string(*static_cast<const int32_t*>(field));
      break;
    case QeDbHeaderKind::Int64: value = std::to_string(*static_cast<const int64_t*>(field)); break;
    case QeDbHeaderKind::Double: value = std::to_string(*static_cast<const double*>(field)); break;
    case QeDbHeaderKind::Point2d:
    {
      const auto& p = *static_cast<const QeGePoint2d*>(field);
      value = std::to_string(p.x) + " " + std::to_string(p.y);
      break;
    }
    case QeDbHeaderKind::Point3d:
    case QeDbHeaderKind::Vector3d:
    {
      const auto& p = *static_cast<const QeGePoint3d*>(field);
      value = std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z);
      break;
    }
    case QeDbHeaderKind::Id: value = std::to_string(static_cast<const QeDbObjectId*>(field)->handle().value()); break;
    case QeDbHeaderKind::Color: value = std::to_string(static_cast<const QeCmColor*>(field)->color()); break;
    case QeDbHeaderKind::String: value = static_cast<const QeString*>(field)->toUtf8(); break;
    case QeDbHeaderKind::Time: value = std::to_string(static_cast<const QeTimeStamp*>(field)->toDouble()); break;
    case QeDbHeaderKind::Transparency:
      value = std::to_string(static_cast<const QeCmTransparency*>(field)->serializeOut());
      break;
    case QeDbHeaderKind::AnnoScale:
      value = qedbAnnotationScaleName(static_cast<const QeRxObjectPtr*>(field)->get()).toUtf8();
      break;
    }
    out[QeString(table[i].name).toUtf8()] = value;
  }
  const QeDimensionInfo& dims = *db->dbImpl();
  const QeDimVar::Info* rows = QeDimVar::table();
  for (int i = 0; i < QeDimVar::kCount; ++i)
    out[QeString(rows[i].name).toUtf8()] = std::to_string(dims.numberAt(i)) + "|" + dims.textAt(i).toUtf8() + "|" +
                                           std::to_string(dims.idAt(i).handle().value()) + "|" +
                                           std::to_string(dims.colorAt(i).color());
  return out;
}

// Sets a variable back to what a database of the measurement holds before
// anything is read: what a file without the variable leaves.
void forget(QeDbDatabase* db, const QeDbHeaderVariables& fresh, const char16_t* name)
{
  const QeDbHeaderVariableInfo* info = qedbFindHeaderVariable(QeString(name));
  ASSERT_TRUE(info) << QeString(name).toUtf8();
  QeDbHeaderVariables& header = db->dbImpl()->m_header;
  QeDbHeaderVariables& source = const_cast<QeDbHeaderVariables&>(fresh);
  void* to = qedbHeaderField(header, info->index);
  const void* from = qedbHeaderField(source, info->index);
  switch (info->kind)
  {
  case QeDbHeaderKind::Bool: *static_cast<bool*>(to) = *static_cast<const bool*>(from); break;
  case QeDbHeaderKind::Int8: *static_cast<int8_t*>(to) = *static_cast<const int8_t*>(from); break;
  case QeDbHeaderKind::Int16: *static_cast<int16_t*>(to) = *static_cast<const int16_t*>(from); break;
  case QeDbHeaderKind::Int32: *static_cast<int32_t*>(to) = *static_cast<const int32_t*>(from); break;
  case QeDbHeaderKind::Double: *static_cast<double*>(to) = *static_cast<const double*>(from); break;
  case QeDbHeaderKind::Point2d: *static_cast<QeGePoint2d*>(to) = *static_cast<const QeGePoint2d*>(from); break;
  case QeDbHeaderKind::Point3d: *static_cast<QeGePoint3d*>(to) = *static_cast<const QeGePoint3d*>(from); break;
  case QeDbHeaderKind::Id: *static_cast<QeDbObjectId*>(to) = QeDbObjectId(); break;
  case QeDbHeaderKind::String: *static_cast<QeString*>(to) = *static_cast<const QeString*>(from); break;
  case QeDbHeaderKind::Transparency:
    *static_cast<QeCmTransparency*>(to) = *static_cast<const QeCmTransparency*>(from);
    break;
  case QeDbHeaderKind::AnnoScale: *static_cast<QeRxObjectPtr*>(to) = QeRxObjectPtr(); break;
  default: FAIL() << "kind not forgotten"; break;
  }
}

// What the header of an AC1014 file has no place for.
const char16_t* const kPre2000Variables[] = {
  u"TSTACKALIGN",   u"TSTACKSIZE",   u"HYPERLINKBASE", u"STYLESHEET",   u"CELWEIGHT",   u"ENDCAPS",
  u"JOINSTYLE",     u"LWDISPLAY",    u"XEDIT",         u"EXTNAMES",     u"PSTYLEMODE",  u"OLESTARTUP",
  u"INSUNITS",      u"CEPSNTYPE",    u"CEPSNID",       u"FINGERPRINTGUID", u"VERSIONGUID", u"PSVPSCALE",
  u"PUCSORTHOVIEW", u"PUCSBASE",     u"PUCSORGTOP",    u"PUCSORGBOTTOM", u"PUCSORGLEFT", u"PUCSORGRIGHT",
  u"PUCSORGFRONT",  u"PUCSORGBACK",  u"UCSORTHOVIEW",  u"UCSBASE",      u"UCSORGTOP",   u"UCSORGBOTTOM",
  u"UCSORGLEFT",    u"UCSORGRIGHT",  u"UCSORGFRONT",   u"UCSORGBACK"};
// What the header of an AC1015 file has no place for.
const char16_t* const kVariableDictionaryVariables[] = {
  u"CTABLESTYLE",  u"CMLEADERSTYLE", u"CANNOSCALE",     u"ANNOALLVISIBLE",   u"ANNOTATIVEDWG",     u"MSLTSCALE",
  u"LAYEREVAL",    u"LAYERNOTIFY",   u"LIGHTINGUNITS",  u"LIGHTSINBLOCKS",   u"DBCSTATE",          u"INTERSECTIONCOLOR",
  u"INTERSECTIONDISPLAY", u"HALOGAP", u"OBSCUREDCOLOR", u"OBSCUREDLTYPE",    u"INDEXCTL",          u"PROJECTNAME",
  u"SORTENTS",     u"DIMASSOC",      u"HIDETEXT",       u"DRAWORDERCTL",     u"HPINHERIT",         u"HPORIGIN",
  u"FIELDEVAL",    u"MSOLESCALE",    u"UPDATETHUMBNAIL", u"PSOLWIDTH",       u"PSOLHEIGHT",        u"DWFFRAME",
  u"DXEVAL",       u"GEOLATLONGFORMAT", u"GEOMARKERVISIBILITY", u"PREVIEWTYPE", u"EXPORTMODELSPACE", u"EXPORTPAPERSPACE",
  u"EXPORTPAGESETUP", u"FRAME",      u"PDFFRAME",       u"XCLIPFRAME",       u"MESHTYPE",          u"SKYSTATUS",
  u"CETRANSPARENCY", u"CVIEWDETAILSTYLE", u"CVIEWSECTIONSTYLE", u"WIPEOUTFRAME", u"POINTCLOUDCLIPFRAME"};

std::vector<std::string> corpusDrawings(int lowest, int highest)
{
  std::vector<std::string> files;
  std::ifstream manifest(std::string(LUMETRA_CORPUS_DIR) + "/MANIFEST.tsv");
  std::string line;
  while (std::getline(manifest, line))
  {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos || line.compare(tab - 4, 4, ".dwg") != 0)
      continue;
    const std::string version = line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1);
    const int number = version.size() == 6 && version.rfind("AC", 0) == 0 ? std::atoi(version.c_str() + 2) : 0;
    if (number >= lowest && number <= highest)
      files.push_back(line.substr(0, tab));
  }
  return files;
}
} // namespace

TEST_F(HeaderRoundTrip, CorpusDrawingsDownAndBackInMemoryKeepTheirHeader)
{
  const std::vector<std::string> files = corpusDrawings(1018, 1027);
  if (files.empty())
    GTEST_SKIP() << "corpus missing";
  for (const std::string& file : lumetraSweepSample(files, 4))
  {
    for (const int target : {21, 23})
    {
      SCOPED_TRACE(file + " to " + std::to_string(target));
      std::vector<uint8_t> bytes;
      ASSERT_TRUE(dwgReadFile(std::string(LUMETRA_CORPUS_DIR) + "/" + file, bytes));
      QeStreamBufPtr stream(QeFlatMemStream::createNew(bytes.data(), bytes.size()).get());
      QeDbDatabasePtr drawing(new QeDbDatabase(&host), kQeAdoptRef);
      ASSERT_EQ(dwgErrorCode([&] { qeLoadDrawingFromStream(drawing.get(), stream.get(), false, nullptr, QeString()); }), -1);
      const std::map<std::string, std::string> before = headerText(drawing.get());

      convertDatabaseVersion(drawing.get(), target, 0, false);
      // What the older file's own header would not bring back.
      QeDbHeaderVariables fresh;
      QeDbDatabasePtr blank(new QeDbDatabase(&host), kQeAdoptRef);
      blank->dbImpl()->setDefaults(drawing->getMEASUREMENT());
      fresh = blank->dbImpl()->m_header;
      for (const char16_t* name : kVariableDictionaryVariables)
        forget(drawing.get(), fresh, name);
      if (target <= 21)
      {
        for (const char16_t* name : kPre2000Variables)
          forget(drawing.get(), fresh, name);
        drawing->dbImpl()->m_header.m_curUcsOrthoRefId = QeDbObjectId();
        drawing->dbImpl()->m_header.m_curPUcsOrthoRefId = QeDbObjectId();
        drawing->dbImpl()->QeDimensionInfo::setDefaults(drawing->getMEASUREMENT());
      }
      drawing->setLoadedFileVersion(target, 0);
      convertDatabaseVersion(drawing.get(), 31, 0, true);

      const std::map<std::string, std::string> after = headerText(drawing.get());
      int differences = 0;
      for (const auto& [name, value] : before)
      {
        EXPECT_EQ(after.at(name), value) << name;
        differences += after.at(name) != value;
      }
      EXPECT_EQ(differences, 0);
      int maintenance = 0;
      EXPECT_EQ(drawing->originalFileVersion(&maintenance), 31);
      EXPECT_EQ(maintenance, 8);
      QeDbDictionaryPtr root;
      root = drawing->namedObjectsDictionaryId().openObjectOrThrow(QeDb::kForRead);
      EXPECT_TRUE(root->getIdAt(QeString(u"ACDBHEADERROUNDTRIPXREC")).isNull());
    }
  }
}
