// Dimension styles: the record's checked setters and change tracking, its
// DWG and DXF forms, the round-trip data of older files, the per-entity
// overrides, the audit and the standard arrowhead blocks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/database/core/CoreTestFilers.h"
#include "tests/database/core/NarrowTestFilers.h"
#include "tests/database/core/CoreTestSupport.h"
#include "tests/database/core/DimFlagCases.h"
#include "tests/database/layouts/LayoutsTestSupport.h"
#include "tests/database/tables/RecordsTestSupport.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbArrowheads.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbHeaderVars.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbSysVarChecks.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeDbXData.h"
#include "database/core/QeDimVarConversions.h"
#include "database/dimensions/QeDbDimStyleTableRecord.h"
#include "database/dimensions/QeDimOverrides.h"
#include "database/entities/QeDbEntity.h"
#include "database/entities/curves/QeDbCurve.h"
#include "database/entities/curves/QeDbCircle.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/curves/QeDbPolyline.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "database/entities/simple/QeDbTrace.h"
#include "database/layouts/QeDbLayoutsModule.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbDimStyleTable.h"
#include "database/tables/QeDbLayerTable.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "kernel/QeAnsiString.h"

namespace {

std::string text(const QeString& s) { return s.toUtf8(); }

class DimHost : public LayoutsHost {
public:
  // Collects the codes in the order they arrive. Tests clear the list just before the call they
  // look at, since reading overrides earlier may have warned as well.
  std::vector<int> warnings;
  void warningObject(int, int code, const QeDbObjectId&) override { warnings.push_back(code); }
};

class DimAudit : public QeAuditInfo {
public:
  // Each report becomes one line of four parts separated by bars: name, value, validation and
  // default. Reports about an object carry the word "object" in place of the name, so a single
  // comparison checks the wording and the order of both kinds.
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

// Each test makes its own drawing, imperial or metric, and the helpers put the objects they open
// or create into held. The raw record pointers stay usable as long as held has them. A test that
// has to reopen an object in another mode, or let the audit open it, clears held first and works
// with the id.
class DimStyleTest : public ::testing::Test {
protected:
  void SetUp() override {
    coreTestRegisterClasses();
    qedbServicesInitClasses();  // the xrecords that keep round-trip data
    qedbTablesInitClasses();
    qedbRecordsInitClasses();
    qedbBlocksInitClasses();
    qedbLayoutsInitClasses();
    qedbEntityInitClasses();
    qedbCurvesInitClasses();
    qedbSimpleInitClasses();
    qedbDimensionsInitClasses();
  }
  void TearDown() override {
    // The objects go before the classes of dimensions are unregistered, since the held objects
    // include records of those classes.
    held.clear();
    qedbDimensionsUninitClasses();
    qedbTablesInstallCreationFunctions();
  }

  // 0 makes an imperial drawing and 1 a metric one. The choice decides the current style,
  // "Standard" or "ISO-25", and the values the audit and the override readers fall back to.
  QeDbDatabasePtr newDatabase(int measurement) {
    QeDbDatabasePtr db(new QeDbDatabase(&host), kQeAdoptRef);
    db->initializeNew(measurement);
    return db;
  }

  // The object stays open in the given mode until held is cleared. The pointer returned belongs to
  // that object and must not outlive it.
  QeDbDimStyleRecord* open(const QeDbObjectId& id, int mode = QeDb::kForWrite) {
    QeDbObjectPtr object = id.openObjectOrThrow(mode);
    held.push_back(object);
    return qedbDimStyle(object.get());
  }
  QeDbDimStyleRecord* current(QeDbDatabase* db) { return open(db->getDIMSTYLE()); }

  // The record is named before it is added to the table. It stays open for write afterwards, so
  // tests can go on setting values and can read filed data into it.
  QeDbDimStyleRecord* addStyle(QeDbDatabase* db, const char16_t* name) {
    QeSmartPtr<QeDbDimStyleTableRecord> record = QeDbDimStyleTableRecord::createObject();
    record->setName(QeString(name));
    QeDbObjectPtr table = db->dimStyleTableId().openObjectOrThrow(QeDb::kForWrite);
    static_cast<QeDbSymbolTable*>(table.get())->add(record.get());
    held.push_back(QeDbObjectPtr(record.get()));
    return qedbDimStyle(record.get());
  }

  // A new style that reads all a filer holds.
  QeDbDimStyleRecord* readStyle(QeDbDatabase* db, MemoryDwgFiler& filer, const char16_t* name) {
    QeDbDimStyleRecord* style = addStyle(db, name);
    // The filer has just been written to. Without going back to its start the reader would begin
    // behind the last byte.
    filer.rewind();
    style->readDwgFields(&filer);
    // The reader must use up exactly what the writer produced. A field that is written but not
    // read, or read with another size, shows here even when the values compared later happen to
    // agree.
    EXPECT_EQ(filer.pos, filer.bytes.size());
    return style;
  }

  // Overrides are kept in the extended data of an object, so a plain line will do as their owner.
  // No dimension is needed for these tests.
  QeDbObject* addLine(QeDbDatabase* db) {
    QeSmartPtr<QeDbLine> line = QeDbLine::createObject();
    db->addObject(line.get(), db->modelSpaceId());
    held.push_back(QeDbObjectPtr(line.get()));
    return line.get();
  }

  // A record that belongs to no drawing and serves as a bare set of values, to be filled from a
  // style and compared with one.
  QeDbDimStyleRecord* container() {
    QeSmartPtr<QeDbDimStyleTableRecord> record = qedbNewDimStyleContainer();
    held.push_back(QeDbObjectPtr(record.get()));
    return qedbDimStyle(record.get());
  }

  // The "ACAD" data of an object as "code:value" items.
  static std::vector<std::string> items(const QeDbObject* object) {
    std::vector<std::string> out;
    // Reads the data of the application "ACAD" only. With overrides first in the data, the items 0
    // to 2 are the name, "DSTYLE" and "{", so the first key is at index 3 and its value at index
    // 4. Tests that pick single items count on this.
    for (QeResBufPtr rb = object->xdataFor(QeString(u"ACAD")); rb; rb = rb->next()) {
      const int code = rb->restype();
      std::string value;
      if (code == 1070) value = std::to_string(rb->getInt16());
      else if (code == 1040) value = std::to_string(rb->getDouble());
      else if (code == 1005) value = text(rb->getHandle().toString());
      else value = text(rb->getString());
      out.push_back(std::to_string(code) + ":" + value);
    }
    return out;
  }

  // Turns the outcome of a setter into text: nothing when it is accepted, the name of the variable
  // when its value is refused, and "error" with the code for other errors. The name may sit in
  // either of two context types; failing both, the description is used, so callers search the text
  // for the name.
  static std::string sysvarName(const std::function<void()>& call) {
    try {
      call();
    } catch (const QeError_InvalidSysvarValue& e) {
      if (auto* ranged = dynamic_cast<QeInvalidSysvarValueErrCtx*>(e.context())) return text(ranged->name());
      if (auto* plain = dynamic_cast<QeInvalidSysvarValueDefErrCtx*>(e.context())) return text(plain->name());
      return text(e.description());
    } catch (const QeError& e) {
      return "error " + std::to_string(e.code());
    }
    return "";
  }

  QeStaticRxObject<DimHost> host;
  std::vector<QeDbObjectPtr> held;
};

// ---------------------------------------------------------------------------
// The record

TEST_F(DimStyleTest, NewDrawingsStyleHoldsTheHeaderVariablesOfItsMeasurement) {
  QeDbDatabasePtr imperial = newDatabase(0);
  QeDbDimStyleRecord* standard = current(imperial.get());
  ASSERT_TRUE(standard);
  EXPECT_EQ(text(standard->getName()), "Standard");
  EXPECT_EQ(standard->dimtxt(), 0.18);
  // 46 is the character code of the decimal point, which is how DIMDSEP keeps its separator. A
  // comma would be 44.
  EXPECT_EQ(standard->dimdsep(), 46);
  EXPECT_EQ(standard->dimtxsty(), imperial->getDIMTXSTY());
  EXPECT_FALSE(standard->dimtxsty().isNull());

  QeDbDatabasePtr metric = newDatabase(1);
  QeDbDimStyleRecord* iso = current(metric.get());
  ASSERT_TRUE(iso);
  EXPECT_EQ(text(iso->getName()), "ISO-25");
  EXPECT_EQ(iso->dimtxt(), 2.5);
  // This is 1 / 25.4 rounded to 14 decimals. The comparison is exact, so the quotient computed at
  // full precision would not be equal to it.
  EXPECT_EQ(iso->dimaltf(), 0.03937007874016);
  EXPECT_EQ(iso->dimzin(), 8);
}

// The database's dimension variables go into a record whole, whatever the
// record held; a record open only for read refuses and keeps its own.
TEST_F(DimStyleTest, TheDatabasesDimensionVariablesCopyIntoARecordOpenForWrite) {
  QeDbDatabasePtr db = newDatabase(0);
  db->setDIMASZ(0.75);
  db->setDIMTAD(2);
  db->setDIMPOST(QeString(u"<> mm"));
  QeCmColor red;
  red.setColorIndex(1);
  db->setDIMCLRD(red);
  db->setDIMTXSTY(db->getTEXTSTYLE());
  QeDbDimStyleRecord* target = container();
  // The target first gets values that differ from the drawing's. A copy that passed over what was
  // already set would leave 9.0 and 1 behind.
  target->setDimasz(9.0);
  target->setDimtad(1);
  qedbCopyDimensionVariablesTo(db.get(), target);
  const QeDimensionInfo& from = db->dimInfo();
  const QeDimensionInfo& to = *target->dimStyleImpl();
  // Goes through the table of variables by index and compares number, text and id of each, so a
  // variable added to the table is covered without a change here. The trace names the one that
  // differs.
  for (int i = 0; i < QeDimVar::kCount; ++i) {
    SCOPED_TRACE(text(QeString(QeDimVar::table()[i].name)));
    EXPECT_EQ(to.numberAt(i), from.numberAt(i));
    EXPECT_EQ(to.textAt(i), from.textAt(i));
    EXPECT_EQ(to.idAt(i), from.idAt(i));
  }
  EXPECT_EQ(target->dimasz(), 0.75);

  QeDbDimStyleRecord* added = addStyle(db.get(), u"Kept");
  added->setDimasz(5.0);
  const QeDbObjectId keptId = added->objectId();
  // Closes the write access so that the record can be opened for read alone, the state in which
  // the copy has to be refused.
  held.clear();
  QeDbObjectPtr readOnly = keptId.openObjectOrThrow(QeDb::kForRead);
  auto* record = static_cast<QeDbDimStyleTableRecord*>(readOnly.get());
  EXPECT_EQ(sysvarName([&] { qedbCopyDimensionVariablesTo(db.get(), record); }), "error 62");
  EXPECT_EQ(qedbDimStyle(record)->dimasz(), 5.0);
}

TEST_F(DimStyleTest, SettersCheckTheirValuesAndCountChanges) {
  QeDbDatabasePtr db = newDatabase(0);
  QeDbDimStyleRecord* style = addStyle(db.get(), u"Checked");
  QeDbObjectId layer = db->layerZeroId();
  const std::uint32_t before = style->changeCounter();

  struct Case {
    const char* what;
    std::function<void()> call;
    const char* refusal;  // part of the error text; "" when accepted
  };
  // The cases stand at the edges of the ranges: DIMATFIT ends at 3 and DIMTAD at 4, a scale of 0
  // is allowed but a text height of 0 is not. DIMJOGANG starts at 5 degrees, 0.08726..., so 0.0872
  // falls just below. 17 is not one of the standard lineweights. An id must lead to the right kind
  // of record, and a layer is none of them.
  const Case cases[] = {
      {"atfit 3", [&] { style->setDimatfit(3); }, ""},
      {"atfit 4", [&] { style->setDimatfit(4); }, "Dimatfit"},
      {"atfit -1", [&] { style->setDimatfit(-1); }, "Dimatfit"},
      {"tad 4", [&] { style->setDimtad(4); }, ""},
      {"tad 5", [&] { style->setDimtad(5); }, "Dimtad"},
      {"tmove 3", [&] { style->setDimtmove(3); }, "Dimtmove"},
      {"scale 0", [&] { style->setDimscale(0.0); }, ""},
      {"scale -1", [&] { style->setDimscale(-1.0); }, "Dimscale"},
      {"txt 0", [&] { style->setDimtxt(0.0); }, "Dimtxt"},
      {"jogang 5 degrees", [&] { style->setDimjogang(0.08726646259971647); }, ""},
      {"jogang 0.0872", [&] { style->setDimjogang(0.0872); }, "Dimjogang"},
      {"lwd 17", [&] { style->setDimlwd(17); }, "Dimlwd"},
      {"blk null", [&] { style->setDimblk(QeDbObjectId()); }, ""},
      {"blk of a layer", [&] { style->setDimblk(layer); }, "Dimblk"},
      {"txsty of a layer", [&] { style->setDimtxsty(layer); }, "Dimtxsty"},
      {"ltype of a layer", [&] { style->setDimltype(layer); }, "Dimltype"},
      {"colour", [&] { style->setDimclrd(QeCmColor(QeCm::kByLayer)); }, ""},
      {"text", [&] { style->setDimpost(QeString(u"<> mm")); }, ""},
  };
  int accepted = 0;
  for (const Case& c : cases) {
    const std::string refusal = sysvarName(c.call);
    // An empty refusal marks a value that must be accepted. Seven of the eighteen cases are of
    // that kind, and the counter must have moved by that number in the end.
    if (c.refusal[0] == 0) {
      EXPECT_EQ(refusal, "") << c.what;
      ++accepted;
    } else {
      EXPECT_NE(refusal.find(c.refusal), std::string::npos) << c.what << ": " << refusal;
    }
  }
  EXPECT_EQ(style->dimatfit(), 3);
  EXPECT_EQ(style->dimscale(), 0.0);
  // The refused 17 has left the default -2 in place; a setter checks before it stores.
  EXPECT_EQ(style->dimlwd(), -2);
  EXPECT_EQ(text(style->dimpost()), "<> mm");
  // Every accepted value counted once; refusals change nothing.
  EXPECT_EQ(style->changeCounter(), before + accepted);
  EXPECT_TRUE(isDimStyleChanged(style));
  // The modified flag can be cleared by itself. The counter keeps its value, so whoever compares
  // counters still sees the earlier changes.
  style->dimStyleImpl()->setModified(false);
  EXPECT_FALSE(isDimStyleChanged(style));
  EXPECT_EQ(style->changeCounter(), before + accepted);

  // Outside any database a null text style has no table to be checked in.
  QeDbDimStyleRecord* loose = container();
  EXPECT_EQ(sysvarName([&] { loose->setDimblk(QeDbObjectId()); }), "");
  EXPECT_NE(sysvarName([&] { loose->setDimtxsty(QeDbObjectId()); }).find("Dimtxsty"), std::string::npos);
}

TEST_F(DimStyleTest, CurrentStyleCannotBeErasedAndArrowsFollowDimsah) {
  QeDbDatabasePtr db = newDatabase(0);
  QeDbDimStyleRecord* standard = current(db.get());
  // The drawing's current style refuses to be erased and returns an error code instead of
  // throwing. A style that is not current goes without objection.
  EXPECT_EQ(standard->erase(true), eQeCantBeErased);
  QeDbDimStyleRecord* other = addStyle(db.get(), u"Other");
  EXPECT_EQ(other->erase(true), 0);

  QeDbDimStyleRecord* arrows = addStyle(db.get(), u"Arrows");
  const QeDbObjectId oblique = arrowheadBlockIdByName(db.get(), QeString(u"Oblique"));
  const QeDbObjectId open = arrowheadBlockIdByName(db.get(), QeString(u"Open"));
  arrows->setDimblk(oblique);
  arrows->setDimblk2(open);
  // DIMBLK2 is set, but DIMSAH is still off, so both ends use DIMBLK. Once DIMSAH is on, the
  // second end takes DIMBLK2.
  EXPECT_EQ(arrows->arrowBlockId(1), oblique);
  arrows->setDimsah(true);
  EXPECT_EQ(arrows->arrowBlockId(0), oblique);  // no DIMBLK1: DIMBLK
  EXPECT_EQ(arrows->arrowBlockId(1), open);
  // An index beyond the two ends is accepted and gives the same block as the first end.
  EXPECT_EQ(arrows->arrowBlockId(7), oblique);
}

// ---------------------------------------------------------------------------
// Filing

// The names of the variables two blocks disagree on.
std::string differing(const QeDimensionInfo& a, const QeDimensionInfo& b) {
  std::string names;
  for (int i = 0; i < QeDimVar::kCount; ++i) {
    // Compares the four kinds of value at each index, exactly and without tolerance. That suits
    // filed values, which should come back as the same doubles. An empty result means equal;
    // otherwise the names show in the failed expectation.
    const bool same = a.numberAt(i) == b.numberAt(i) && a.textAt(i) == b.textAt(i) && a.idAt(i) == b.idAt(i) &&
                      a.colorAt(i) == b.colorAt(i);
    if (!same) names += text(QeString(QeDimVar::table()[i].name)) + " ";
  }
  return names;
}

// A style with every kind of variable away from its default.
void giveNonDefaults(QeDbDimStyleRecord* s, QeDbDatabase* db) {
  s->setDimtol(true);
  s->setDimtofl(true);
  s->setDimsah(true);
  s->setDimaltd(5);
  s->setDimzin(12);
  s->setDimtolj(2);
  s->setDimjust(3);
  // DIMATFIT 1 together with DIMTMOVE 2 is a pair the single fit setting of release 14 cannot
  // hold. Tests of that release therefore expect 3 and 2 instead.
  s->setDimatfit(1);
  s->setDimtmove(2);
  s->setDimlunit(4);
  s->setDimfrac(2);
  s->setDimdec(3);
  s->setDimscale(2.5);
  // A negative gap is a valid value here, so its sign has to survive filing as well.
  s->setDimgap(-0.5);
  s->setDimpost(QeString(u"<>\"'"));
  s->setDimapost(QeString(u"[]"));
  s->setDimclrd(QeCmColor(QeCm::kByLayer));
  QeCmColor red;
  red.setColorIndex(1);
  s->setDimclrt(red);
  s->setDimblk(arrowheadBlockIdByName(db, QeString(u"Oblique")));
  s->setDimblk1(arrowheadBlockIdByName(db, QeString(u"Open30")));
  // The leader arrow differs from DIMBLK. That makes it visible when a form without a leader arrow
  // of its own falls back to DIMBLK.
  s->setDimldrblk(arrowheadBlockIdByName(db, QeString(u"BoxBlank")));
  s->setDimtxsty(db->getTEXTSTYLE());
  s->setDimlwd(25);
  s->setDimaltrnd(0.25);
  s->setDimfxl(3.0);
  s->setDimfxlon(true);
  s->setDimjogang(1.0);
  s->setDimtfill(2);
  s->setDimtfillclr(red);
  s->setDimarcsym(1);
  s->setDimltype(db->byBlockLinetypeId());
  s->setDimtxtdirection(true);
  s->setDimmzf(50.0);
  s->setDimmzs(QeString(u"cm"));
}

TEST_F(DimStyleTest, DwgFormsGiveBackWhatTheyHold) {
  QeDbDatabasePtr db = newDatabase(0);
  QeDbDimStyleRecord* source = addStyle(db.get(), u"Source");
  giveNonDefaults(source, db.get());

  // Copies and later files carry every variable.
  MemoryDwgFiler copy;
  copy.db = db.get();
  // No version is set and the filer is not a file filer, so this is the full form. The comparison
  // below covers the whole table of variables.
  source->writeDwgFields(&copy);
  QeDbDimStyleRecord* target = readStyle(db.get(), copy, u"Target");
  EXPECT_EQ(differing(target->dimInfo(), source->dimInfo()), "");

  // Release 14: the eight flags share a byte, fit and unit are the older
  // single settings, arrowheads go by name; the rest waits for round trips.
  FileDwgFiler old;
  old.db = db.get();
  old.version = 21;
  source->writeDwgFields(&old);
  QeDbDimStyleRecord* older = readStyle(db.get(), old, u"Older");
  // Names are looked up once the record is read.
  EXPECT_TRUE(older->dimblk().isNull());
  // The restore after the load, for a drawing file of release 14, looks up the arrowhead names
  // read before. Until then the block ids are null.
  older->restoreAfterLoad(0, 21);
  EXPECT_TRUE(older->dimtol());
  EXPECT_TRUE(older->dimtofl());
  EXPECT_FALSE(older->dimlim());
  EXPECT_EQ(older->dimaltd(), 5);
  EXPECT_EQ(older->dimatfit(), 3);  // DIMFIT 5 is DIMATFIT 3 with DIMTMOVE 2
  EXPECT_EQ(older->dimtmove(), 2);
  // DIMLUNIT 4 with DIMFRAC 2 was written as the single unit value 6, and 6 gives both back.
  // Unlike the fit setting, this pair loses nothing.
  EXPECT_EQ(older->dimlunit(), 4);
  EXPECT_EQ(older->dimfrac(), 2);
  EXPECT_EQ(older->dimblk(), source->dimblk());
  EXPECT_EQ(older->dimblk1(), source->dimblk1());
  // The source had a leader arrow of its own, but no round-trip data was saved with it. The
  // restore therefore gives the leader the general arrowhead.
  EXPECT_EQ(older->dimldrblk(), source->dimblk());
  EXPECT_EQ(older->dimclrt().colorIndex(), 1);
  EXPECT_EQ(text(older->dimpost()), "<>\"'");
  EXPECT_FALSE(older->dimfxlon());
  // Release 14 has no place for the jog angle, so the new record shows its default of 45 degrees,
  // in radians, and not the source's 1.0.
  EXPECT_EQ(older->dimjogang(), 0.7853981633974483);
}

TEST_F(DimStyleTest, DxfFormsGiveBackWhatTheyHold) {
  QeDbDatabasePtr db = newDatabase(0);
  QeDbDimStyleRecord* source = addStyle(db.get(), u"Source");
  giveNonDefaults(source, db.get());

  for (int version : {31, 21}) {
    TablesDxfFiler out;
    out.db = db.get();
    out.version = version;
    source->writeDxfFields(&out);
    // 270 carries the older single unit setting: 6 is DIMLUNIT 4 stacked.
    const int at270 = [&] {
      // Searches for the group and gives -1 when it is absent. Version 31 has to leave it out,
      // since there the pair DIMLUNIT and DIMFRAC is written instead.
      for (size_t i = 0; i < out.groups.size(); ++i)
        if (out.groups[i].code == 270) return static_cast<int>(std::get<std::int64_t>(out.groups[i].value));
      return -1;
    }();
    EXPECT_EQ(at270, version == 21 ? 6 : -1) << version;

    // Handles in the groups are read back as the same records.
    TablesDxfFiler in;
    in.db = db.get();
    in.version = version;
    // From the record's part on; the handles are left out.
    bool record = false;
    for (const DxfGroup& g : out.groups) {
      record = record || g.code == 100;
      // Copies the groups from the first subclass marker on and leaves out 340 to 347, which hold
      // handles. For that reason arrowheads are compared in the older version alone, where they
      // travel as names.
      if (!record || (g.code >= 340 && g.code <= 347)) continue;
      in.groups.push_back(g);
    }
    QeDbDimStyleRecord* target = addStyle(db.get(), version == 31 ? u"From31" : u"From21");
    ASSERT_EQ(target->readDxfFields(&in), 0);
    // Release 14's single fit setting cannot say DIMATFIT 1 with DIMTMOVE 2.
    EXPECT_EQ(target->dimatfit(), version == 21 ? 3 : 1) << version;
    // DIMTMOVE 2 survives in both versions. In the older one it is the part of the pair that the
    // fit value 5 does preserve.
    EXPECT_EQ(target->dimtmove(), source->dimtmove()) << version;
    EXPECT_EQ(target->dimlunit(), 4) << version;
    EXPECT_EQ(target->dimfrac(), 2) << version;
    EXPECT_EQ(target->dimscale(), 2.5) << version;
    EXPECT_EQ(target->dimgap(), -0.5) << version;
    EXPECT_EQ(target->dimzin(), 12) << version;
    EXPECT_TRUE(target->dimtofl()) << version;
    EXPECT_EQ(text(target->dimpost()), "<>\"'") << version;
    EXPECT_EQ(target->dimclrt().colorIndex(), 1) << version;
    EXPECT_EQ(text(target->getName()), version == 31 ? "Source" : "Source");
    if (version == 31) {
      // The fill colour follows 69 at once; the record's flags stay apart.
      EXPECT_EQ(target->dimtfill(), 2);
      EXPECT_EQ(target->dimtfillclr().colorIndex(), 1);
      EXPECT_EQ(target->dimjogang(), 1.0);
      // The extension switch is expected for version 31 only; release 14 has no group for it.
      EXPECT_TRUE(target->dimfxlon());
    } else {
      // Release 14 names its arrowheads.
      EXPECT_EQ(target->dimblk(), source->dimblk());
      EXPECT_EQ(target->dimblk1(), source->dimblk1());
    }
  }
}

// A record's flag keeps the byte its setter is given; its DWG form keeps
// one bit and its DXF form writes 1, so a file reads back 1 as before.
TEST_F(DimStyleTest, RecordFlagsKeepTheirByteAndFilesKeepOneBit) {
  QeDbDatabasePtr db = newDatabase(0);
  QeDbDimStyleRecord* source = addStyle(db.get(), u"Source");
  const std::vector<int> flags = uncheckedDimFlags();
  ASSERT_EQ(flags.size(), 14u);
  // Gives the byte 2 to the flags whose setters do not check it; DIMSAH then gets 5, to show that
  // the byte is kept as given and not reduced to one common value.
  for (int index : flags) source->setNumber(index, 2);
  source->setDimsah(QeBoolByte(5));
  for (int index : flags) {
    EXPECT_EQ(source->dimInfo().numberAt(index), index == QeDimVar::kDIMSAH ? 5.0 : 2.0)
        << text(QeString(QeDimVar::table()[index].name));
  }
  EXPECT_EQ(source->dimsah(), 5);
  // DIMFXLON is a checked flag: it refuses a 2 instead of keeping it, so it is not in the list
  // above.
  EXPECT_THROW(source->setDimfxlon(2), QeError_InvalidSysvarValue);

  for (int version : {31, 21}) {
    FileDwgFiler dwg;
    dwg.db = db.get();
    dwg.version = version;
    source->writeDwgFields(&dwg);
    QeDbDimStyleRecord* fromDwg = readStyle(db.get(), dwg, version == 31 ? u"Dwg31" : u"Dwg21");
    TablesDxfFiler dxf;
    dxf.db = db.get();
    dxf.version = version;
    source->writeDxfFields(&dxf);
    for (int index : flags) {
      const QeDimVar::Info& row = QeDimVar::table()[index];
      SCOPED_TRACE(text(QeString(row.name)) + " " + std::to_string(version));
      // The file keeps one bit, so 2 and 5 both come back as 1. Equality with the source is
      // therefore not expected for these flags.
      EXPECT_EQ(fromDwg->dimInfo().numberAt(index), 1.0);
      const auto group = std::find_if(dxf.groups.begin(), dxf.groups.end(),
                                      [&](const DxfGroup& g) { return g.code == row.groupCode; });
      // A later file leaves out a flag at its default (DIMTIH and DIMTOH are on).
      if (version == 31 && row.imperialDefault != 0.0) {
        // A flag that is on by default counts as unchanged when its byte is 2, so the group is
        // left out. The older form writes it regardless and is checked below.
        EXPECT_EQ(group, dxf.groups.end());
        continue;
      }
      ASSERT_NE(group, dxf.groups.end());
      EXPECT_EQ(std::get<std::int64_t>(group->value), 1);
    }
  }
}

// An override holds 1 for a set flag, whatever byte it was given; a whole
// set compares the bytes, so a 2 where the style holds 1 is written, as 1.
TEST_F(DimStyleTest, OverridesWriteASetFlagAsOne) {
  QeDbDatabasePtr db = newDatabase(0);
  QeDbObject* line = addLine(db.get());
  const QeDbObjectId styleId = db->getDIMSTYLE();
  // The byte 2 goes in and the data shows 1070:1 behind the key 173. The reader then answers 1,
  // not the byte that was given.
  QeDimOverrides::setDimsah(line, QeBoolByte(2), true);
  EXPECT_EQ(items(line), (std::vector<std::string>{"1001:ACAD", "1000:DSTYLE", "1002:{", "1070:173", "1070:1",
                                                    "1002:}"}));
  EXPECT_EQ(QeDimOverrides::dimsah(styleId, line), 1);

  QeDbObject* other = addLine(db.get());
  QeDbDimStyleRecord* values = container();
  // Fills the container with the values that apply to the line, here the style's own since the
  // line has no overrides yet. Whatever is changed afterwards is the difference to be written
  // back.
  ASSERT_EQ(applyDimVarOverrides(styleId, other, values), 0);
  ASSERT_EQ(values->dimtih(), 1);  // the imperial style's
  values->setDimtih(QeBoolByte(2));
  // The style holds 1 and the set holds 2, so the bytes differ and the key 73 is written. The
  // override then contains 1, the same value the style has.
  writeDimStyleOverrides(styleId, other, values);
  EXPECT_EQ(items(other), (std::vector<std::string>{"1001:ACAD", "1000:DSTYLE", "1002:{", "1070:73", "1070:1",
                                                     "1002:}"}));
}

TEST_F(DimStyleTest, DxfWithoutTextStyleTakesTheFirstStyleAfterTheLoad) {
  QeDbDatabasePtr db = newDatabase(0);
  QeDbDimStyleRecord* target = addStyle(db.get(), u"Loaded");
  TablesDxfFiler in;
  in.db = db.get();
  // The groups hold a name, flags, an arrowhead by name and a text height, but no text style. The
  // record has to end up with a valid one all the same.
  in.add(100, QeString(u"AcDbSymbolTableRecord"));
  in.add(100, QeString(u"AcDbDimStyleTableRecord"));
  in.add(2, QeString(u"Loaded"));
  in.add(70, std::int64_t(0));
  in.add(5, QeString(u"ClosedBlank"));
  in.add(140, 0.25);
  ASSERT_EQ(target->readDxfFields(&in), 0);
  // Without a loader the resolver runs at once.
  EXPECT_EQ(target->dimtxt(), 0.25);
  EXPECT_FALSE(target->dimtxsty().isNull());
  // The name is given back without the underscore that the standard block carries in the table.
  EXPECT_EQ(text(arrowheadBlockName(target->dimblk())), "ClosedBlank");
}

// ---------------------------------------------------------------------------
// Round trips

TEST_F(DimStyleTest, OlderFilesGiveBackTheirRoundTripData) {
  QeDbDatabasePtr db = newDatabase(0);
  QeDbDimStyleRecord* style = addStyle(db.get(), u"Old");
  const QeDbObjectId oblique = arrowheadBlockIdByName(db.get(), QeString(u"Oblique"));
  style->setDimblk(oblique);

  // Other data before, between and after the chains stay; the key is found
  // in any case; a chain whose last key has no value ends there.
  qedbWriteRoundTrip(style, recordsChain(
      {rbString(102, u"OTHER"), rbInt16(70, 7), rbString(102, u"acadr14roundtrip"), rbString(1000, u"DSTYLE"),
       rbString(1002, u"{"), rbInt16(1070, 278), rbInt16(70, 44), rbInt16(1070, 289), rbInt16(70, 1),
       rbString(1002, u"}"), rbString(102, u"KEEP"), rbString(102, u"ACADR2010ROUNDTRIP"),
       rbString(1000, u"DSTYLE"), rbString(1002, u"{"), rbInt16(1070, 294), rbInt16(70, 1), rbInt16(1070, 298)}).get());
  // In the first chain 278 carries 44, a comma for DIMDSEP, and 289 carries DIMATFIT 1. In the
  // second one 294 turns DIMTXTDIRECTION on, and 298 is the last item without a value, so reading
  // ends there with what has been collected.
  style->restoreAfterLoad(0, 21);
  EXPECT_EQ(style->dimdsep(), 44);
  EXPECT_EQ(style->dimatfit(), 1);
  EXPECT_TRUE(style->dimtxtdirection());
  // An R14 chain was there: the leader arrow stays as loaded.
  EXPECT_TRUE(style->dimldrblk().isNull());
  std::vector<int> kept;
  for (QeResBufPtr rb = qedbReadRoundTrip(style); rb; rb = rb->next()) kept.push_back(rb->restype());
  // What stays is the foreign tag with its 70 and the "KEEP" tag between the chains. Both chains
  // have been cut out, and the rest is joined in its old order.
  EXPECT_EQ(kept, (std::vector<int>{102, 70, 102}));

  // Without one, release 14 had one arrowhead for dimensions and leaders.
  QeDbDimStyleRecord* bare = addStyle(db.get(), u"Bare");
  bare->setDimblk(oblique);
  bare->restoreAfterLoad(0, 21);
  // With no release 14 chain present, the leader arrow is filled from DIMBLK. The restore also
  // does not leave an empty round-trip record behind.
  EXPECT_EQ(bare->dimldrblk(), oblique);
  EXPECT_FALSE(qedbReadRoundTrip(bare));
}

// GB 2312 bytes of "<> 中文" behind a style whose big font reads them so.
TEST_F(DimStyleTest, OlderFilesTextsTakeTheTextStylesBigFont) {
  const char kNarrow[] = "<> \xD6\xD0\xCE\xC4";
  const QeString wide(u"<> \u4E2D\u6587");
  QeDbDatabasePtr db = newDatabase(0);
  QeSmartPtr<QeDbTextStyleTableRecord> hanzi = QeDbTextStyleTableRecord::createObject();
  hanzi->setName(QeString(u"Hanzi"));
  qedbTextStyle(hanzi.get())->setBigFontFileName(QeString(u"gbcbig.shx"));
  {
    QeDbObjectPtr table = db->textStyleTableId().openObjectOrThrow(QeDb::kForWrite);
    static_cast<QeDbSymbolTable*>(table.get())->add(hanzi.get());
  }
  QeDbDimStyleRecord* source = addStyle(db.get(), u"Source");
  // The text style named here decides how DIMPOST and DIMAPOST are narrowed. It is a property of
  // the dimension style, so no other object has to be consulted for the font.
  source->setDimtxsty(hanzi->objectId());
  source->setDimpost(wide);
  source->setDimapost(QeString(u"[] cm"));

  // Written for 2004 and earlier: the bytes the style's fonts give.
  for (int version : {21, 23, 25}) {
    NarrowDwgFiler file;
    file.db = db.get();
    file.version = version;
    source->writeDwgFields(&file);
    const std::string bytes(file.bytes.begin(), file.bytes.end());
    // The narrow bytes are searched for in the whole output, because the test depends on how the
    // text is encoded and not on where it stands.
    EXPECT_NE(bytes.find(kNarrow), std::string::npos) << version;

    // Read as such a file is read, then restored after its load: the
    // bytes are the big font's, not the drawing's code page.
    for (int kind : {0, 1}) {
      QeDbDimStyleRecord* read = readStyle(db.get(), file, kind ? u"ReadFromDxf" : u"Read");
      const QeString asRead = read->dimpost();
      EXPECT_NE(asRead, wide) << version;
      // For kind 0 the restore turns the text back into bytes and widens them again with the big
      // font. For kind 1 it must leave the text as read, since a DXF load did not widen it in this
      // way.
      read->restoreAfterLoad(kind, version);
      // Only drawing files (kind 0) were written narrow by their fonts.
      EXPECT_EQ(text(read->dimpost()), text(kind == 0 ? wide : asRead)) << version << " " << kind;
      // The second text has no characters beyond ASCII. It reads the same with and without the big
      // font, so it must come through both kinds unchanged.
      EXPECT_EQ(text(read->dimapost()), "[] cm") << version;
    }
  }
  // From 2007 on texts are wide in the files and stay as they are.
  MemoryDwgFiler later;
  later.db = db.get();
  later.version = 27;
  source->writeDwgFields(&later);
  QeDbDimStyleRecord* read = readStyle(db.get(), later, u"Later");
  read->restoreAfterLoad(0, 27);
  EXPECT_EQ(read->dimpost(), wide);

  // DXF groups 3 and 4 alike, in every form before 2007.
  for (int version : {16, 21, 23, 27}) {
    TablesDxfFiler out;
    out.db = db.get();
    out.version = version;
    if (version == 16)
      source->writeDxfR12Fields(&out);
    else
      source->writeDxfFields(&out);
    std::string post = "none", apost = "none";
    for (const DxfGroup& g : out.groups) {
      if (g.code != 3 && g.code != 4) continue;
      // The writer puts the narrow bytes into the group as characters of the drawing's code page.
      // Converting with the same code page brings the bytes back for comparison.
      const QeAnsiString narrow(std::get<QeString>(g.value), NarrowDwgFiler::kCodePage);
      (g.code == 3 ? post : apost) = version < 27 ? std::string(narrow.c_str()) : text(std::get<QeString>(g.value));
    }
    EXPECT_EQ(post, version < 27 ? std::string(kNarrow) : text(wide)) << version;
    EXPECT_EQ(apost, "[] cm") << version;
  }
}

TEST_F(DimStyleTest, SavedRoundTripDataComesBack) {
  QeDbDatabasePtr db = newDatabase(0);
  QeDbDimStyleRecord* source = addStyle(db.get(), u"Saved");
  giveNonDefaults(source, db.get());
  // A copy of the values, taken before the styles below are changed. It is the source and the
  // yardstick for both versions.
  const QeDimensionInfo wanted = source->dimInfo();

  // Release 2000: the records of extended data; release 14: both chains.
  for (int version : {23, 21}) {
    QeDbDimStyleRecord* style = addStyle(db.get(), version == 23 ? u"As2000" : u"As14");
    // Assigns through the base class and so replaces the variables alone; name, id and other
    // record data of the new style stay its own.
    static_cast<QeDimensionInfo&>(*style->dimStyleImpl()) = wanted;
    style->dimStyleImpl()->saveRoundTripData(style, 0, version);
    QeDimensionInfo& block = *style->dimStyleImpl();
    // What the file itself cannot hold is lost on the way (release 14 keeps
    // no record of the 2000 to 2004 kind).
    if (version == 23) {
      // Puts defaults over what was just saved, as a load from the older file would. The restore
      // can then take these values from the saved data alone.
      block.m_DIMFXL = 1.0;
      block.m_DIMFXLON = false;
      block.m_DIMJOGANG = 0.7853981633974483;
      block.m_DIMTFILL = 0;
      block.m_DIMTFILLCLR = QeCmColor(QeCm::kByBlock);
      block.m_DIMARCSYM = 0;
      block.m_DIMLTYPE = QeDbObjectId();
    }
    // These three are wiped for both versions, so both kinds of saved data have to bring them
    // back.
    block.m_DIMTXTDIRECTION = false;
    block.m_DIMMZF = 100.0;
    block.m_DIMMZS = QeString();
    if (version == 21) {
      // Release 14 loses four more values. The extension, fill and linetype values are not wiped
      // for it, because no records exist there to restore them from.
      block.m_DIMDSEP = 46;
      block.m_DIMLWD = -2;
      block.m_DIMALTRND = 0.0;
      block.m_DIMLDRBLK = QeDbObjectId();
    }
    style->restoreAfterLoad(0, version);
    // All variables must agree with the first copy, not just those that were wiped. This also
    // shows that the restore does not disturb a value that had survived.
    EXPECT_EQ(differing(style->dimInfo(), wanted), "") << version;
    EXPECT_FALSE(qedbReadRoundTrip(style)) << version;
    EXPECT_TRUE(items(style).empty() || items(style).size() == 1) << version;
  }
}

// ---------------------------------------------------------------------------
// Overrides

TEST_F(DimStyleTest, OverridesLiveInTheDstyleSection) {
  QeDbDatabasePtr db = newDatabase(0);
  QeDbObject* line = addLine(db.get());
  const QeDbObjectId style = db->getDIMSTYLE();

  // A new override goes to the front of the section. DIMTAD is set first and DIMASZ second, yet 41
  // stands before 77 in the data. Setting DIMTAD again replaces its value in place and does not
  // move it.
  QeDimOverrides::setDimtad(line, 1);
  QeDimOverrides::setDimasz(line, 3.0);
  EXPECT_EQ(items(line), (std::vector<std::string>{"1001:ACAD", "1000:DSTYLE", "1002:{", "1070:41", "1040:3.000000",
                                                   "1070:77", "1070:1", "1002:}"}));
  QeDimOverrides::setDimtad(line, 2);
  EXPECT_EQ(items(line)[6], "1070:2");
  EXPECT_EQ(QeDimOverrides::dimtad(style, line), 2);
  EXPECT_EQ(QeDimOverrides::dimasz(style, line), 3.0);
  EXPECT_EQ(QeDimOverrides::dimtxt(style, line), 0.18);  // the style's
  EXPECT_TRUE(hasDimtmoveOverride(line) == false);

  // Checked unless told otherwise.
  EXPECT_NE(sysvarName([&] { QeDimOverrides::setDimzin(line, 16); }).find("Dimzin"), std::string::npos);
  // With the check turned off the value is stored as given. The reader does not check the range
  // either and answers 16.
  QeDimOverrides::setDimzin(line, 16, false);
  EXPECT_EQ(QeDimOverrides::dimzin(style, line), 16);

  removeDimVarOverride(line, 41);
  removeDimVarOverride(line, 77);
  removeDimVarOverride(line, 78);
  // Removing the last override leaves the empty braces in place. Writing a whole set that equals
  // the style behaves differently and takes the section out.
  EXPECT_EQ(items(line), (std::vector<std::string>{"1001:ACAD", "1000:DSTYLE", "1002:{", "1002:}"}));

  // A wrong type answers the default and warns the host.
  writeDimVarOverride(line, 140, QeResBuf::newString(1000, QeString(u"abc")).get());
  host.warnings.clear();
  EXPECT_EQ(QeDimOverrides::dimtxt(style, line), 0.18);
  EXPECT_EQ(host.warnings, (std::vector<int>{eQeInvalidDimStyleResBuf}));
  // Something else in the section: lookups stop there, removal refuses.
  writeDimVarOverride(line, 77, QeResBuf::newInt16(1070, 1).get());
  QeResBufPtr data = line->xdataFor(QeString(u"ACAD"));
  // Walks to the item just before the closing brace and puts a string there. The section then
  // reads: key 77 with its value, key 140 with a text, the stray string, and the brace.
  QeResBufPtr last = data;
  while (last->next() && !(last->next()->restype() == 1002 && last->next()->getString() == QeString(u"}")))
    last = last->next();
  QeResBufPtr stray = QeResBuf::newString(1000, QeString(u"stray"));
  stray->setNext(last->next().get());
  last->setNext(stray.get());
  line->setExtendedData(data.get());
  // Key 77 stands before the stray item, so the lookup finds it. The removal of 40 finds no such
  // key on its way, runs into the stray item and throws.
  EXPECT_EQ(QeDimOverrides::dimtad(style, line), 1);
  EXPECT_EQ(sysvarName([&] { removeDimVarOverride(line, 40); }), "error " + std::to_string(eQeBadDxfSequence));
}

TEST_F(DimStyleTest, WithoutAnyStyleReadersAnswerTheMeasurementsDefaults) {
  QeDbDatabasePtr db = newDatabase(1);
  QeDbObject* line = addLine(db.get());
  const QeDbObjectId only = db->getDIMSTYLE();
  // The current style cannot be erased, so the drawing's reference to it is cleared first. After
  // the erase there is no style left, neither a current one nor a first one in the table.
  QeDbDatabase::getImpl(db.get())->m_header.m_DIMSTYLE = QeDbObjectId();
  ASSERT_EQ(open(only)->erase(true), 0);
  ASSERT_TRUE(qedbFirstDimStyleId(db.get()).isNull());
  host.warnings.clear();
  EXPECT_EQ(QeDimOverrides::dimtxt(QeDbObjectId(), line), 2.5);
  EXPECT_EQ(QeDimOverrides::dimzin(QeDbObjectId(), line), 8);
  // One warning for each of the two reads: the readers answer the metric defaults, but they tell
  // the host that the style was missing.
  EXPECT_EQ(host.warnings.size(), 2u);
  // An override of its own still counts.
  QeDimOverrides::setDimtxt(line, 4.0);
  EXPECT_EQ(QeDimOverrides::dimtxt(QeDbObjectId(), line), 4.0);
}

TEST_F(DimStyleTest, SetsResolveAndWriteBackAsOverrides) {
  QeDbDatabasePtr db = newDatabase(0);
  QeDbObject* line = addLine(db.get());
  const QeDbObjectId style = db->getDIMSTYLE();

  // Applied in order: the last pair of a code wins; a wrong type is eQeInvalidDimStyleResBuf.
  line->setExtendedData(recordsChain({rbString(1001, u"ACAD"), rbString(1000, u"DSTYLE"), rbString(1002, u"{"),
                                      rbInt16(1070, 140), QeResBuf::newDouble(1040, 2.0), rbInt16(1070, 140),
                                      QeResBuf::newDouble(1040, 3.0), rbInt16(1070, 41), rbString(1000, u"x"),
                                      rbString(1002, u"}")})
                            .get());
  QeDbDimStyleRecord* set = container();
  // The wrong type behind 41 is reported through the return value, and the pairs before it have
  // still been applied. The set holds 3.0, the second of the two values for 140.
  EXPECT_EQ(applyDimVarOverrides(style, line, set), eQeInvalidDimStyleResBuf);
  EXPECT_EQ(set->dimtxt(), 3.0);
  // The reader of a single variable stops at the first pair of its code and answers 2.0. For a
  // repeated code the two ways of reading therefore differ.
  EXPECT_EQ(QeDimOverrides::dimtxt(style, line), 2.0);
  host.warnings.clear();
  // Does the same work but returns no code; the fault reaches the host as a single warning.
  resolveDimStyleData(style, line, set);
  EXPECT_EQ(host.warnings.size(), 1u);

  // Written back: only what differs, first in the data.
  line->setExtendedData(recordsChain({rbString(1001, u"ACAD"), rbString(1000, u"before")}).get());
  QeDbDimStyleRecord* wanted = container();
  static_cast<QeDimensionInfo&>(*wanted->dimStyleImpl()) = current(db.get())->dimInfo();
  // The comparison has no tolerance. This tiny step makes DIMASZ differ from the style, so it is
  // written although it prints as the same 0.180000.
  wanted->dimStyleImpl()->m_DIMASZ += 1e-15;
  wanted->dimStyleImpl()->m_DIMTIH = false;
  // The section is placed directly behind the application name, and the foreign string that was
  // there before moves behind it.
  writeDimStyleOverrides(style, line, wanted);
  EXPECT_EQ(items(line), (std::vector<std::string>{"1001:ACAD", "1000:DSTYLE", "1002:{", "1070:41", "1040:0.180000",
                                                   "1070:73", "1070:0", "1002:}", "1000:before"}));
  // Equal to the style: the section leaves.
  static_cast<QeDimensionInfo&>(*wanted->dimStyleImpl()) = current(db.get())->dimInfo();
  // Nothing differs any more, so the section is removed with its braces, and the foreign data
  // returns to its earlier place.
  writeDimStyleOverrides(style, line, wanted);
  EXPECT_EQ(items(line), (std::vector<std::string>{"1001:ACAD", "1000:before"}));
}

// ---------------------------------------------------------------------------
// Audit

TEST_F(DimStyleTest, AuditReportsEachBadValueAndRepairsInFixMode) {
  QeDbDatabasePtr db = newDatabase(1);
  QeDbDimStyleRecord* style = addStyle(db.get(), u"Bad");
  QeDimensionInfo& block = *style->dimStyleImpl();
  // The values go straight into the block because the setters would refuse them. 1.6 is just above
  // 90 degrees in radians, and 17 is not a standard lineweight.
  block.m_DIMALTD = 9;
  block.m_DIMTXT = 0.0;
  block.m_DIMLFAC = 0.0;
  block.m_DIMJOGANG = 1.6;
  block.m_DIMLWD = 17;

  DimAudit look;
  style->dimStyleImpl()->audit(&look);
  EXPECT_EQ(look.errorsFound(), 5);
  EXPECT_EQ(look.errorsFixed(), 0);
  // A check without fixing counts the faults and changes nothing, so the second audit starts from
  // the same five.
  EXPECT_EQ(block.m_DIMALTD, 9);

  DimAudit fix;
  fix.setFixing(true);
  style->dimStyleImpl()->audit(&fix);
  EXPECT_EQ(fix.errorsFound(), 5);
  EXPECT_EQ(fix.errorsFixed(), 5);
  EXPECT_EQ(block.m_DIMALTD, 3);  // metric
  // The replacement follows the drawing's measurement: 2.5 for a metric drawing, where an imperial
  // one would have 0.18.
  EXPECT_EQ(block.m_DIMTXT, 2.5);
  EXPECT_EQ(block.m_DIMLFAC, 1.0);
  EXPECT_EQ(block.m_DIMJOGANG, 0.7853981633974483);
  EXPECT_EQ(block.m_DIMLWD, -2);

  DimAudit again;
  again.setFixing(true);
  style->dimStyleImpl()->audit(&again);
  // A second run has nothing left to report, so the values put in by the repair pass the audit's
  // own checks.
  EXPECT_EQ(again.errorsFound(), 0);
}

TEST_F(DimStyleTest, OverrideAuditRepairsTypesAndCutsDamage) {
  QeDbDatabasePtr db = newDatabase(1);
  QeDbObject* line = addLine(db.get());
  line->setExtendedData(recordsChain({rbString(1001, u"ACAD"), rbString(1000, u"DSTYLE"), rbString(1002, u"{"),
                                      rbInt16(1070, 41), rbString(1000, u"abc"), rbInt16(1070, 5),
                                      rbString(1000, u"_Dot"), rbString(1002, u"}")})
                            .get());
  const QeDbObjectId lineId = line->objectId();
  // Closes the line, since the audit gets an id and opens the object itself.
  held.clear();
  DimAudit fix;
  fix.setFixing(true);
  auditDimStyleOverrides(&fix, lineId);
  // Of the two overrides just the size is at fault, having a text where a real belongs. The
  // arrowhead name under key 5 is a string, as it should be.
  EXPECT_EQ(fix.errorsFound(), 1);
  EXPECT_EQ(fix.errorsFixed(), 1);
  QeDbObjectPtr reopened = lineId.openObjectOrThrow(QeDb::kForRead);
  // Index 4 is the value behind the first key. The text has been replaced by a real with the
  // metric default, and the key before it stays.
  EXPECT_EQ(items(reopened.get())[4], "1040:2.500000");
  // Releases the read access before the same line is opened for write.
  reopened = QeDbObjectPtr();

  // A colour that is a real: the whole section goes.
  QeDbObjectPtr writable = lineId.openObjectOrThrow(QeDb::kForWrite);
  writable->setExtendedData(recordsChain({rbString(1001, u"ACAD"), rbString(1000, u"DSTYLE"), rbString(1002, u"{"),
                                          rbInt16(1070, 176), QeResBuf::newDouble(1040, 1.0), rbString(1002, u"}")})
                                .get());
  writable = QeDbObjectPtr();
  DimAudit cut;
  cut.setFixing(true);
  auditDimStyleOverrides(&cut, lineId);
  EXPECT_EQ(cut.errorsFound(), 1);
  reopened = lineId.openObjectOrThrow(QeDb::kForRead);
  // Only the application's name is left: no data of it at all.
  EXPECT_TRUE(items(reopened.get()).empty());
}

// A "}" always closes the section, even right after a key; a check goes on
// past structural damage and reports each fault.
TEST_F(DimStyleTest, OverrideAuditKeepsTheSectionClosedAndChecksOnPastDamage) {
  QeDbDatabasePtr db = newDatabase(1);
  const QeDbObjectId lineId = addLine(db.get())->objectId();
  held.clear();
  struct OverrideAuditCase {
    const char* what;
    // The chain starts with the name, "DSTYLE" and the opening brace, which the loop below puts in
    // front. A case lists only what follows, including its own closing brace.
    std::vector<QeResBufPtr> pairs;  // between "{" and the end of the data
    bool fixing;
    std::vector<std::string> lines;
    std::vector<std::string> after;  // the items after "{"
  };
  const std::string badValue41 = "object|Dimension overrides data with group code 41|Invalid|Set to Default";
  const std::string removed = "object|Dimension overrides|Invalid|Removed";
  // In the first case key 41 is followed by the brace, so a default is inserted and the pair
  // behind the brace is left alone: it is outside the section. A text key gets an empty string.
  // Key 5 has no value to be given and is removed. The last case must report two faults, because a
  // check does not stop at the first.
  const std::vector<OverrideAuditCase> cases = {
      {"real key before the brace, data after it",
       {rbInt16(1070, 41), rbString(1002, u"}"), rbInt16(1070, 41), rbString(1000, u"abc")},
       true,
       {badValue41},
       {"1070:41", "1040:2.500000", "1002:}", "1070:41", "1000:abc"}},
      {"the same, only checked",
       {rbInt16(1070, 41), rbString(1002, u"}"), rbInt16(1070, 41), rbString(1000, u"abc")},
       false,
       {badValue41},
       {"1070:41", "1002:}", "1070:41", "1000:abc"}},
      {"text key before the brace",
       {rbInt16(1070, 3), rbString(1002, u"}"), rbInt16(1070, 41), rbString(1000, u"abc")},
       true,
       {"object|Dimension overrides data with group code 3|Invalid|Set to Default"},
       {"1070:3", "1000:", "1002:}", "1070:41", "1000:abc"}},
      {"key of a code not read before the brace",
       {rbInt16(1070, 140), QeResBuf::newDouble(1040, 3.0), rbInt16(1070, 5), rbString(1002, u"}")},
       true,
       {"object|Dimension overrides data with group code 5|Invalid|Set to Default"},
       {"1070:140", "1040:3.000000", "1002:}"}},
      {"checked: damage then a bad type",
       {rbInt16(1070, 176), QeResBuf::newDouble(1040, 1.0), rbInt16(1070, 41), rbString(1000, u"abc"),
        rbString(1002, u"}")},
       false,
       {removed, badValue41},
       {"1070:176", "1040:1.000000", "1070:41", "1000:abc", "1002:}"}},
  };
  for (const OverrideAuditCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<QeResBufPtr> all = {rbString(1001, u"ACAD"), rbString(1000, u"DSTYLE"), rbString(1002, u"{")};
    all.insert(all.end(), c.pairs.begin(), c.pairs.end());
    {
      // The block around this closes the line again before the audit opens it by its id.
      QeDbObjectPtr writable = lineId.openObjectOrThrow(QeDb::kForWrite);
      for (std::size_t i = 0; i + 1 < all.size(); ++i) all[i]->setNext(all[i + 1].get());
      writable->setExtendedData(all.front().get());
    }
    DimAudit audit;
    audit.setFixing(c.fixing);
    auditDimStyleOverrides(&audit, lineId);
    EXPECT_EQ(audit.lines, c.lines);
    // Each line counts as one error found, and in fixing mode as one repaired. The two counters
    // can therefore be derived from the list of lines.
    EXPECT_EQ(audit.errorsFound(), static_cast<int>(c.lines.size()));
    EXPECT_EQ(audit.errorsFixed(), c.fixing ? static_cast<int>(c.lines.size()) : 0);
    QeDbObjectPtr reopened = lineId.openObjectOrThrow(QeDb::kForRead);
    std::vector<std::string> got = items(reopened.get());
    // Drops the name, "DSTYLE" and the opening brace. The minimum keeps the range valid when the
    // data has fewer than three items.
    got.erase(got.begin(), got.begin() + std::min<std::size_t>(3, got.size()));
    EXPECT_EQ(got, c.after);
  }
}

// The audit names the open's own fault for a text style it cannot open.
TEST_F(DimStyleTest, AuditGivesTheOpenErrorOfAnUnopenableTextStyle) {
  QeDbDatabasePtr db = newDatabase(0);
  QeSmartPtr<QeDbTextStyleTableRecord> gone = QeDbTextStyleTableRecord::createObject();
  gone->setName(QeString(u"Gone"));
  {
    QeDbObjectPtr table = db->textStyleTableId().openObjectOrThrow(QeDb::kForWrite);
    static_cast<QeDbSymbolTable*>(table.get())->add(gone.get());
  }
  const QeDbObjectId goneId = gone->objectId();
  gone->erase();
  // Lets go of the last pointer after the erase, so that the audit has to open the record anew and
  // meets the error.
  gone = QeSmartPtr<QeDbTextStyleTableRecord>();
  QeDbDimStyleRecord* style = addStyle(db.get(), u"Bad");
  style->dimStyleImpl()->m_DIMTXSTY = goneId;
  DimAudit look;
  style->dimStyleImpl()->audit(&look);
  ASSERT_EQ(look.lines.size(), 1u);
  // The third part of the line is the text of the open error instead of a general "Invalid". The
  // last part names the text style that would be put in place.
  EXPECT_NE(look.lines[0].find("|Dimtxsty|Object was permanently erased|Standard"), std::string::npos)
      << look.lines[0];
}

// Clearing an id override needs no database; a real id still does.
TEST_F(DimStyleTest, IdOverrideClearsOutsideADatabase) {
  QeSmartPtr<QeDbLine> loose = QeDbLine::createObject();
  // Three variables of the same kind, an id: text style, arrowhead and linetype. The line belongs
  // to no drawing, so there is no table in which an id could be checked, and the null id is
  // accepted without one.
  for (auto setter : {&setDimtxstyOverride, &setDimblkOverride, &setDimltypeOverride}) {
    EXPECT_EQ(sysvarName([&] { setter(loose.get(), QeDbObjectId(), true); }), "");
  }
  // A null id is stored as the handle 0 and not left out. The keys appear in the reverse order of
  // the calls, since each new override goes to the front.
  EXPECT_EQ(items(loose.get()), (std::vector<std::string>{"1001:ACAD", "1000:DSTYLE", "1002:{", "1070:345", "1005:0",
                                                          "1070:342", "1005:0", "1070:340", "1005:0", "1002:}"}));
}

// The table's list of styles grows with each record added; drawing files
// get none of it (a count of 0 after the table's own data).
TEST_F(DimStyleTest, StyleTableListsAddedRecordsAndWritesNoneToFiles) {
  QeDbDatabasePtr db = newDatabase(0);
  const auto listed = [&] {
    QeDbObjectPtr object = db->dimStyleTableId().openObjectOrThrow(QeDb::kForRead);
    auto* table = dynamic_cast<QeDbDimStyleTableObject*>(object.get());
    // If the table is of another class the list consists of a single null id. The comparison below
    // then fails in the ordinary way and no null pointer is used.
    return table ? table->styleIds() : std::vector<QeDbObjectId>{QeDbObjectId()};
  };
  const std::vector<QeDbObjectId> before = listed();
  const QeDbObjectId extra = addStyle(db.get(), u"Extra")->objectId();
  std::vector<QeDbObjectId> expected = before;
  expected.push_back(extra);
  // The new record is appended at the end; the order of those already listed does not change.
  EXPECT_EQ(listed(), expected);

  QeDbObjectPtr table = db->dimStyleTableId().openObjectOrThrow(QeDb::kForRead);
  FileDwgFiler r14, r2000;
  r14.version = 21;
  r2000.version = 23;
  table->writeDwgFields(&r14);
  table->writeDwgFields(&r2000);
  // The two forms differ by the count alone, a single byte in this filer. The older form has no
  // place for the list at all.
  ASSERT_EQ(r2000.bytes.size(), r14.bytes.size() + 1);
  EXPECT_EQ(r2000.bytes.back(), 0);
}

// DXF: group 71 sizes the list, the 340 groups fill it from its start.
TEST_F(DimStyleTest, StyleTableDxfListTakesItsCountAndIds) {
  QeDbDatabasePtr db = newDatabase(0);
  const QeDbObjectId a = addStyle(db.get(), u"A")->objectId();
  const QeDbObjectId b = addStyle(db.get(), u"B")->objectId();
  struct Case {
    const char* what;
    int count;  // -1: no group 71
    std::vector<QeDbObjectId> ids, expected;
  };
  // A count of 3 with two ids leaves the last place null, so the list keeps the announced size.
  // Without a count the list grows with each id, and repeated ids are kept.
  const Case cases[] = {
      {"count 2, two ids", 2, {a, b}, {a, b}},
      {"no count, four ids", -1, {a, b, b, a}, {a, b, b, a}},
      {"count 3, two ids", 3, {b, a}, {b, a, QeDbObjectId()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TablesDxfFiler in;
    in.db = db.get();
    in.add(100, QeString(u"AcDbSymbolTable"));
    in.add(70, std::int64_t(2));
    in.add(100, QeString(u"AcDbDimStyleTable"));
    if (c.count >= 0) in.add(71, std::int64_t(c.count));
    for (const QeDbObjectId& id : c.ids) in.add(340, id.handle().toString());
    QeDbObjectPtr object = db->dimStyleTableId().openObjectOrThrow(QeDb::kForWrite);
    ASSERT_EQ(object->readDxfFields(&in), 0);
    EXPECT_EQ(static_cast<QeDbDimStyleTableObject*>(object.get())->styleIds(), c.expected);
  }
  // The subclass goes only into files after release 14.
  for (const int version : {21, 23}) {
    SCOPED_TRACE(version);
    TablesDxfFiler out;
    out.db = db.get();
    out.version = version;
    // The pointer returned by the open is a temporary and lives until the end of the statement, so
    // the table is closed before the next version is written.
    db->dimStyleTableId().openObjectOrThrow(QeDb::kForRead)->writeDxfFields(&out);
    EXPECT_EQ(out.findGroup(100, QeString(u"AcDbDimStyleTable")) >= 0, version > 21);
    EXPECT_GE(out.findGroup(100, QeString(u"AcDbSymbolTable")), 0);
    // The list read above is not written back.
    for (const auto& group : out.groups) EXPECT_TRUE(group.code != 71 && group.code != 340) << group.code;
  }
}

// ---------------------------------------------------------------------------
// Arrowheads

// The shortest decimal that reads back as the same double: 0.166667 stays
// 0.166667 while 1/6 would not.
std::string num(double v) {
  char buffer[40];
  // Tries 15, 16 and 17 significant digits and stops at the first text that reads back as the same
  // number. 17 digits are enough for a double, so the last try succeeds for finite values.
  for (int digits = 15; digits <= 17; ++digits) {
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, v);
    if (std::strtod(buffer, nullptr) == v) break;
  }
  return buffer;
}
std::string pt(double x, double y) { return num(x) + "," + num(y); }

// Rows as the block's entities are described below: class, points, radii,
// angles, widths, bulges; the lineweight closes each row.
std::string L(double x0, double y0, double x1, double y1) { return "line " + pt(x0, y0) + " " + pt(x1, y1) + " lw-2"; }
// The suffix lw-2 is the lineweight by block, used for lines, circles and arcs. Polylines and
// solids carry lw-1, by layer, and the rows have to match in this as well.
std::string C(double x, double y, double r) { return "circle " + pt(x, y) + " r" + num(r) + " lw-2"; }
std::string A(double x, double y, double r, double a0, double a1) {
  return "arc " + pt(x, y) + " r" + num(r) + " " + num(a0) + ".." + num(a1) + " lw-2";
}
// Describes a polyline of two vertices with a bulge each. A bulge of 1 is a half circle, so a
// closed one with two such bulges is a full ring. With vertices at -0.25 and 0.25 and a width of
// 0.5 the ring fills the disc of radius 0.5, which is the dot.
std::string P(bool closed, double w, double x0, double y0, double b0, double x1, double y1, double b1) {
  return std::string(closed ? "closed" : "open") + " pline w" + num(w) + " " + pt(x0, y0) + " b" + num(b0) + " " +
         pt(x1, y1) + " b" + num(b1) + " lw-1";
}
// The corners of a solid are stored crosswise: the third lies below the first and the fourth below
// the second in the filled box. A triangle repeats its last point.
std::string S(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3) {
  return "solid " + pt(x0, y0) + " " + pt(x1, y1) + " " + pt(x2, y2) + " " + pt(x3, y3) + " lw-1";
}

// Every record of the block table, erased ones included.
std::vector<QeString> blockNames(QeDbDatabase* db) {
  // Erased records are included on purpose of the count: a block that was added and then erased
  // again would still show up, and the tests for "nothing was added" would fail.
  QeDbObjectPtr object = db->blockTableId().openObjectOrThrow(QeDb::kForRead);
  std::vector<QeString> names;
  for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(static_cast<QeDbSymbolTable*>(object.get()), true, false);
       !it->done(); it->step(true, false))
    names.push_back(qedbSymbolTableRecordName(it->getRecordId()));
  return names;
}

std::string describe(const QeDbEntity* e) {
  // The arrowheads are flat, so a coordinate off the plane is not shown in the row but replaces it
  // with a message. That message cannot match an expected row, and it says what was wrong.
  const auto z0 = [](const QeGePoint3d& p) { return p.z == 0.0; };
  std::string row;
  if (auto* line = dynamic_cast<const QeDbLine*>(e)) {
    if (!z0(line->startPoint()) || !z0(line->endPoint())) return "line off the plane";
    row = "line " + pt(line->startPoint().x, line->startPoint().y) + " " + pt(line->endPoint().x, line->endPoint().y);
  } else if (auto* circle = dynamic_cast<const QeDbCircle*>(e)) {
    if (!z0(circle->center())) return "circle off the plane";
    row = "circle " + pt(circle->center().x, circle->center().y) + " r" + num(circle->radius());
  } else if (auto* arc = dynamic_cast<const QeDbArc*>(e)) {
    if (!z0(arc->center())) return "arc off the plane";
    row = "arc " + pt(arc->center().x, arc->center().y) + " r" + num(arc->radius()) + " " + num(arc->startAngle()) +
          ".." + num(arc->endAngle());
  } else if (auto* pline = dynamic_cast<const QeDbPolyline*>(e)) {
    row = std::string(pline->isClosed() ? "closed" : "open") + " pline w" + num(pline->constantWidth());
    for (unsigned i = 0; i < pline->vertexCount(); ++i) {
      QeGePoint2d p;
      pline->getPointAt(i, p);
      double start = 0, end = 0;
      pline->getWidthsAt(i, start, end);
      // No vertex has a width or an identifier of its own.
      if (start != pline->constantWidth() || end != pline->constantWidth()) return "pline with vertex widths";
      // Deviations the row has no field for are returned as a message too. Otherwise two different
      // polylines could give the same text.
      if (pline->polylineImpl()->identifierAt(i) != 0) return "pline with vertex identifiers";
      row += " " + pt(p.x, p.y) + " b" + num(pline->bulgeAt(i));
    }
  } else if (auto* solid = dynamic_cast<const QeDbSolid*>(e)) {
    row = "solid";
    for (std::uint16_t i = 0; i < 4; ++i) {
      if (!z0(solid->getPointAt(i))) return "solid off the plane";
      row += " " + pt(solid->getPointAt(i).x, solid->getPointAt(i).y);
    }
  } else {
    // A class not handled above gives its own name, so an unexpected entity is reported in the
    // failed comparison.
    return "unexpected " + text(e->classDescriptor()->className());
  }
  return row + " lw" + std::to_string(e->lineWeight());
}

TEST_F(DimStyleTest, StandardArrowheadBlocksHoldTheirEntitiesInOrder) {
  // The constants are rounded to about six digits, and the blocks contain the rounded values:
  // 0.267949 is the tangent of 15 degrees, half the opening of "_Open30", and 0.57735 that of 30
  // degrees. The comparison is exact, so a computed tangent would not match.
  constexpr double s = 0.166667, t = 0.267949, d = 0.57735;
  constexpr double ix = 0.444888, iy = 0.091335, ir = 0.4541666700000001;
  const std::vector<std::pair<const char16_t*, std::vector<std::string>>> table = {
      {u"_None", {}},
      {u"_Closed", {L(-1, s, 0, 0), L(0, 0, -1, -s), L(-1, s, -1, -s), L(0, 0, -1, 0)}},
      {u"_Dot", {P(true, 0.5, -0.25, 0, 1, 0.25, 0, 1), L(-0.5, 0, -1, 0)}},
      {u"_ClosedBlank", {L(-1, s, 0, 0), L(0, 0, -1, -s), L(-1, s, -1, -s)}},
      {u"_Oblique", {L(-0.5, -0.5, 0.5, 0.5)}},
      {u"_ArchTick", {P(false, 0.15, -0.5, -0.5, 0, 0.5, 0.5, 0)}},
      {u"_Open", {L(-1, s, 0, 0), L(-1, -s, 0, 0), L(0, 0, -1, 0)}},
      {u"_Origin", {C(0, 0, 0.5), L(0, 0, -1, 0)}},
      {u"_Origin2", {C(0, 0, 0.5), C(0, 0, 0.25), L(-0.5, 0, -1, 0)}},
      {u"_Open90", {L(-0.5, 0.5, 0, 0), L(0, 0, -0.5, -0.5), L(0, 0, -1, 0)}},
      {u"_Open30", {L(-1, t, 0, 0), L(0, 0, -1, -t), L(0, 0, -1, 0)}},
      {u"_DotBlank", {C(0, 0, 0.5), L(-0.5, 0, -1, 0)}},
      {u"_DotSmall", {P(true, 0.5, -0.0625, 0, 1, 0.0625, 0, 1)}},
      {u"_BoxFilled", {S(-0.5, 0.5, 0.5, 0.5, -0.5, -0.5, 0.5, -0.5), L(-0.5, 0, -1, 0)}},
      {u"_BoxBlank",
       {L(-0.5, -0.5, 0.5, -0.5), L(0.5, -0.5, 0.5, 0.5), L(0.5, 0.5, -0.5, 0.5), L(-0.5, 0.5, -0.5, -0.5),
        L(-0.5, 0, -1, 0)}},
      {u"_DatumFilled", {S(0, d, -1, 0, 0, -d, 0, -d)}},
      {u"_DatumBlank", {L(0, d, -1, 0), L(-1, 0, 0, -d), L(0, -d, 0, d)}},
      {u"_Integral",
       {A(ix, -iy, ir, 1.780235837034216, 2.9321531433504737), A(-ix, iy, ir, 4.921828490624009, 6.073745796940266)}},
      {u"_Small", {C(0, 0, 0.25)}},
  };
  QeDbDatabasePtr db = newDatabase(0);
  // The asked name is made from the expected one by skipping its first character, the underscore.
  // One row thus checks the lookup regardless of case, the stored name and the contents.
  for (const auto& [blockName, rows] : table) {
    const std::string name = text(QeString(blockName));
    // Asked for by the name without its underscore, in capitals.
    QeString asked = QeString(blockName + 1);
    asked.toUpperInPlace();
    const QeDbObjectId id = arrowheadBlockIdByName(db.get(), asked);
    ASSERT_FALSE(id.isNull()) << name;
    EXPECT_EQ(text(qedbSymbolTableRecordName(id)), name);
    QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForRead);
    auto* record = dynamic_cast<QeDbBlockTableRecord*>(object.get());
    ASSERT_TRUE(record) << name;
    std::vector<std::string> got;
    for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(record); !it->done(); it->step()) {
      QeDbObjectPtr entity = it->objectId().openObjectOrThrow(QeDb::kForRead);
      auto* e = static_cast<QeDbEntity*>(entity.get());
      // Colour 0 means by block, as does the linetype below. The arrowhead then takes both from
      // the dimension that inserts it.
      EXPECT_EQ(e->colorIndex(), 0) << name;
      EXPECT_EQ(e->linetypeId(), db->byBlockLinetypeId()) << name;
      got.push_back(describe(e));
    }
    // The rows are compared as a sequence, so the order of the entities in the block counts as
    // well as their geometry.
    EXPECT_EQ(got, rows) << name;
  }
}

TEST_F(DimStyleTest, ArrowheadNamesMakeEachStandardBlockOnce) {
  QeDbDatabasePtr db = newDatabase(0);
  const auto blocksNamed = [&](const char16_t* name) {
    int count = 0;
    // Counts without regard to case and includes erased records, so a second block differing just
    // in case would be noticed.
    for (const QeString& block : blockNames(db.get()))
      if (QeEqualNoCase(block.c_str(), name)) ++count;
    return count;
  };
  const QeDbObjectId dot = arrowheadBlockIdByName(db.get(), QeString(u"Dot"));
  ASSERT_FALSE(dot.isNull());
  // With the underscore, in capitals or in small letters the name leads to the same id. The count
  // afterwards proves that no further block was made for the other spellings.
  EXPECT_EQ(arrowheadBlockIdByName(db.get(), QeString(u"_DOT")), dot);
  EXPECT_EQ(arrowheadBlockIdByName(db.get(), QeString(u"dot")), dot);
  EXPECT_EQ(blocksNamed(u"_Dot"), 1);
  EXPECT_EQ(text(arrowheadBlockName(dot)), "Dot");

  // A user block of the plain name wins over the standard one.
  QeSmartPtr<QeDbBlockTableRecord> user = QeDbBlockTableRecord::createObject();
  user->setName(QeString(u"Origin"));
  {
    QeDbObjectPtr table = db->blockTableId().openObjectOrThrow(QeDb::kForWrite);
    static_cast<QeDbSymbolTable*>(table.get())->add(user.get());
  }
  user.release();
  const QeDbObjectId origin = arrowheadBlockIdByName(db.get(), QeString(u"Origin"));
  // The user's block is returned and the standard "_Origin" is not made at all, so an arrowhead
  // name may mean a different drawing from one file to the next.
  EXPECT_EQ(text(qedbSymbolTableRecordName(origin)), "Origin");
  EXPECT_EQ(blocksNamed(u"_Origin"), 0);

  // Unknown names and the default arrowhead make nothing.
  for (const char16_t* name : {u"Arrow7", u".", u""}) {
    EXPECT_TRUE(arrowheadBlockIdByName(db.get(), QeString(name)).isNull()) << text(QeString(name));
    // Looks for the standard block under its underscored name without making one, to confirm that
    // the refused request left nothing behind.
    EXPECT_TRUE(findArrowheadBlock(db.get(), QeString(u"_") + QeString(name)).isNull());
  }
}

// A block made while the drawing is converted for release 12 is converted
// too (its name takes the release's form); made outside a conversion it
// keeps its own.
TEST_F(DimStyleTest, ArrowheadBlockMadeDuringAConversionIsConvertedToo) {
  struct Case {
    int converting;
    const char* name;
  };
  const Case cases[] = {{0, "_Oblique"}, {21, "_Oblique"}, {16, "_OBLIQUE"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.converting);
    // A new drawing for each case, because a block once made would be found again and would keep
    // the name it got in the first pass.
    QeDbDatabasePtr db = newDatabase(0);
    // Sets the state that a running conversion would have, just for the time of the lookup.
    // Version 16 is release 12 and gives the name in capitals; version 21 leaves it as it is.
    db->dbImpl()->m_conversionVersion = c.converting;
    const QeDbObjectId tick = arrowheadBlockIdByName(db.get(), QeString(u"Oblique"));
    db->dbImpl()->m_conversionVersion = 0;
    ASSERT_FALSE(tick.isNull());
    EXPECT_EQ(text(qedbSymbolTableRecordName(tick)), c.name);
  }
}

TEST_F(DimStyleTest, ArrowheadBlockThatCannotBeBuiltAddsNothing) {
  QeDbDatabasePtr db = newDatabase(0);
  const auto blockCount = [&] { return static_cast<int>(blockNames(db.get()).size()); };
  const int before = blockCount();
  // Without the 2D solid the filled box is no block at all, not a tail
  // alone; the others are untouched.
  qedbSimpleUninitClasses();
  EXPECT_TRUE(arrowheadBlockIdByName(db.get(), QeString(u"BoxFilled")).isNull());
  EXPECT_TRUE(arrowheadBlockIdByName(db.get(), QeString(u"DatumFilled")).isNull());
  // The count includes erased records. It shows that the failed attempts did not even add a block
  // and take it back.
  EXPECT_EQ(blockCount(), before);
  // The blank box consists of lines alone, so the missing solid class does not concern it. It is
  // the one block added in the count below.
  EXPECT_FALSE(arrowheadBlockIdByName(db.get(), QeString(u"BoxBlank")).isNull());
  qedbSimpleInitClasses();
  EXPECT_EQ(blockCount(), before + 1);
  // Once the class is registered again the same request succeeds, so the earlier failure has left
  // no mark in the drawing.
  EXPECT_FALSE(arrowheadBlockIdByName(db.get(), QeString(u"BoxFilled")).isNull());
}

}  // namespace

namespace {

TEST(DimVarConversions, OldSingleSettingsAndTheirPairs) {
  // Every old value goes to a pair that gives it back; others take defaults.
  for (int unit = 1; unit <= 8; ++unit)
    EXPECT_EQ(dimunitFromDimlunit(dimlunitFromDimunit(unit), dimfracFromDimunit(unit)), unit) << unit;
  // The fit values from 0 to 5 survive the way to a pair and back. The other direction is not
  // lossless: DIMATFIT 1 with DIMTMOVE 2 becomes 5, which reads as 3 and 2.
  for (int fit = 0; fit <= 5; ++fit)
    EXPECT_EQ(dimfitFromDimatfit(dimatfitFromDimfit(fit), dimtmoveFromDimfit(fit)), fit) << fit;
  EXPECT_EQ(dimlunitFromDimunit(0), 2);
  EXPECT_EQ(dimfracFromDimunit(-1), 2);
  // The fraction format takes part in the result: 4 with 1 gives 4, while 4 with 2 gives 6. A unit
  // outside the known range, as the 7 in the next line, falls back to 2.
  EXPECT_EQ(dimunitFromDimlunit(4, 1), 4);
  EXPECT_EQ(dimunitFromDimlunit(7, 0), 2);
  // Values out of range take the same results as the defaults: DIMATFIT 3 and DIMTMOVE 0, and the
  // fit value 3 for a negative DIMATFIT.
  EXPECT_EQ(dimatfitFromDimfit(9), 3);
  EXPECT_EQ(dimtmoveFromDimfit(-2), 0);
  EXPECT_EQ(dimfitFromDimatfit(-1, 0), 3);
}

}  // namespace

namespace {

// Drawing files before 2007 keep the handle of a 1005 item most significant
// byte first; the linetypes of the styles' round-trip records rely on it.
TEST(DimStyleXData, ClassicHandlesAreMostSignificantFirst) {
  const std::uint8_t item[] = {5, 0, 0, 0, 0, 0, 0, 0x06, 0xD9};
  // The true argument selects the older byte order. The last two bytes, 06 and D9, must be read as
  // 0x6D9; in the opposite order the same bytes would give a very different handle.
  QeResBufPtr rb = qedbDecodeXDataItem(item, sizeof item, true, nullptr);
  ASSERT_TRUE(rb);
  EXPECT_EQ(rb->getHandle().value(), 0x6D9u);
  std::vector<std::uint8_t> out;
  qedbEncodeXDataItem(rb.get(), true, out, nullptr);
  // Encoding in the same order must give the original nine bytes, so reading and writing agree on
  // the layout and not only with each other.
  EXPECT_EQ(out, std::vector<std::uint8_t>(item, item + sizeof item));
  out.clear();
  // The newer order is tested by a round trip alone: whatever bytes it produces must decode to the
  // same handle when the flag is the same on both sides.
  qedbEncodeXDataItem(rb.get(), false, out, nullptr);
  QeResBufPtr back = qedbDecodeXDataItem(out.data(), out.size(), false, nullptr);
  EXPECT_EQ(back->getHandle().value(), 0x6D9u);
}

}  // namespace
