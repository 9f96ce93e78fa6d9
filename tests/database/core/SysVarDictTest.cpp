// System variables by name through the dictionary of entries.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/database/core/CoreTestSupport.h"
#include "tests/database/layouts/LayoutsTestSupport.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "graphics/gi/QeGiModule.h"
#include "database/core/QeDbDatabaseReactor.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbHeaderVars.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/core/QeDbUndoFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbSysVarChecks.h"
#include "database/core/QeSysVarConverters.h"
#include "database/core/QeSysVarInfo.h"
#include "database/core/QeDxfGroupCodes.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbDictionaryVars.h"
#include "database/entities/QeDbEntity.h"
#include "database/layouts/QeDbAbstractView.h"
#include "database/entities/images/QeDbRasterImage.h"
#include "database/layouts/QeDbAdapterProtocols.h"
#include "database/layouts/QeDbGsViewData.h"
#include "database/layouts/QeDbLayoutsModule.h"
#include "database/tables/QeDbAbstractViewportData.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbLayerTable.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbViewportTable.h"
#include "database/tables/QeDbViewportTableRecord.h"
#include "graphics/gs/QeGsViewImpl.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxDictionary.h"

namespace {

int errorCode(const std::function<void()>& f) {
  try {
    f();
  } catch (const QeError& error) {
    return error.code() == 0 ? -1 : error.code();
  }
  return 0;
}

class SysVarDict : public ::testing::Test {
protected:
  void SetUp() override {
    drawingTestRegisterClasses();
    // FRAME and IMAGEFRAME reach the raster variables object.
    qedbEntityInitClasses();
    // The graphics module first, as in the program: the picture loader's
    // classes are its own.
    qegiObtainModule();
    qedbImagesInitClasses();
    db = QeDbDatabasePtr(new QeDbDatabase(&host), kQeAdoptRef);
    db->initializeNew(1);
    qedbRegisterSysVarDictionaries();
  }
  void TearDown() override {
    qedbUnregisterSysVarDictionaries();
    db.release();
    qedbTablesInstallCreationFunctions();
    qegiReleaseModule();
  }
  QeStaticRxObject<LayoutsHost> host;
  QeDbDatabasePtr db;
};

TEST_F(SysVarDict, LookupBeforeStartUpAndAfterShutDownRaises254) {
  qedbUnregisterSysVarDictionaries();
  EXPECT_EQ(errorCode([&] { db->getSysVar(QeString(u"LTSCALE")); }), eQeNotInitializedYet);
  EXPECT_EQ(errorCode([&] { qedbGetSysVarByName(db.get(), QeString(u"LTSCALE")); }), eQeNotInitializedYet);
  EXPECT_EQ(errorCode([&] { db->setSysVar(QeString(u"LTSCALE"), QeResBuf::newDouble(5001, 2.0).get()); }),
            eQeNotInitializedYet);
  EXPECT_EQ(GetRootDictionary()->objectByKey(QeString(u"QEDB_SYSVARDICT")).get(), nullptr);
  EXPECT_EQ(GetRootDictionary()->objectByKey(QeString(u"QEDB_SETVARDICT")).get(), nullptr);
  qedbRegisterSysVarDictionaries();
  EXPECT_DOUBLE_EQ(db->getSysVar(QeString(u"LTSCALE"))->getDouble(), db->getLTSCALE());
}

TEST_F(SysVarDict, EveryHeaderAndDimensionVariableHasAnEntryFoundWithoutCase) {
  QeRxDictionary* dict = qedbSysVarDictionary();
  ASSERT_NE(dict, nullptr);
  EXPECT_EQ(GetRootDictionary()->objectByKey(QeString(u"QEDB_SYSVARDICT")).get(), dict);
  auto setVars = GetRootDictionary()->objectByKey(QeString(u"QEDB_SETVARDICT"));
  auto* setDict = dynamic_cast<QeRxDictionary*>(setVars.get());
  ASSERT_NE(setDict, nullptr);
  EXPECT_EQ(setDict->entryCount(), 0);
  // The 58 application variables the host services keep are there for any host.
  EXPECT_EQ(dict->entryCount(), 359);
  int byName = 0;
  for (int i = 0; i < qedbHeaderVariableCount(); ++i)
    if (dict->objectByKey(QeString(qedbHeaderVariableTable()[i].name))) ++byName;
  EXPECT_EQ(byName, qedbHeaderVariableCount() - 34);
  // Paper-space copies and values only files carry stay header variables.
  for (const char16_t* name : {u"PEXTMIN", u"UCSORGTOP", u"VERSIONGUID"}) {
    EXPECT_FALSE(qedbSysVarInfo(QeString(name))) << QeString(name).toUtf8();
    EXPECT_NE(qedbFindHeaderVariable(QeString(name)), nullptr);
  }
  for (const char16_t* name : {u"angbase", u"AngBase", u"dimadec", u"DimScale", u"TDUCREATE"}) {
    QeSmartPtr<QeSysVarInfo> info = qedbSysVarInfo(QeString(name));
    ASSERT_TRUE(info) << QeString(name).toUtf8();
    EXPECT_NE(info->getFn, nullptr);
    EXPECT_NE(qedbGetSysVarByName(db.get(), QeString(name)).get(), nullptr);
    EXPECT_EQ(qedbGetSysVarByName(nullptr, QeString(name)).get(), nullptr);
  }
  EXPECT_EQ(errorCode([&] { qedbGetSysVarByName(db.get(), QeString(u"NOSUCHVAR")); }), eQeInvalidInput);
  EXPECT_EQ(errorCode([&] { qedbGetSysVarByName(db.get(), QeString()); }), eQeInvalidInput);
  // A null database is answered by nothing, whatever the buffer.
  QeSmartPtr<QeSysVarInfo> ltscale = qedbSysVarInfo(QeString(u"LTSCALE"));
  ltscale->setFn(nullptr, QeResBuf::newString(5005, QeString(u"x")).get());
}

// The entries are made on the dictionary's first use: whatever that use is
// (a store, a walk, a look-up from several threads, through a reference kept
// past the stop), it meets the whole set, in the registrars' order.
TEST_F(SysVarDict, TheEntriesAreThereForWhateverAsksFirst) {
  // A store before any look-up still replaces the variable's own entry.
  QeStaticRxObject<QeSysVarInfo> own;
  qedbRegisterSysVar(QeString(u"ltscale"), &own);
  EXPECT_EQ(qedbSysVarInfo(QeString(u"LTSCALE")).get(), &own);
  EXPECT_EQ(qedbSysVarDictionary()->entryCount(), 359);
  // The registrars' own look-up (DIMADEC's checked set) took effect.
  EXPECT_EQ(qedbSysVarInfo(QeString(u"DIMADEC"))->setFn, &qedbSysVarSetDIMADECChecked);

  // A walk first: every key in order, and each answers its own entry.
  qedbRegisterSysVarDictionaries();
  {
    QeRxDictionary* dict = qedbSysVarDictionary();
    std::vector<QeString> keys;
    for (QeRxDictionaryIteratorPtr it = dict->makeIterator(kQeDictCollated); !it->atEnd(); it->advance()) {
      keys.push_back(it->currentKey());
      EXPECT_EQ(dict->objectByKey(keys.back()).get(), it->current().get()) << keys.back().toUtf8();
    }
    EXPECT_EQ(keys.size(), 359u);
    EXPECT_NE(qedbSysVarInfo(QeString(u"LTSCALE")).get(), &own);
  }

  // Threads asking at once each see the whole set.
  qedbRegisterSysVarDictionaries();
  const char16_t* names[] = {u"LTSCALE", u"DIMSCALE", u"ATTREQ", u"CTAB", u"USERS1", u"TDCREATE"};
  std::vector<int> seen(std::size(names), 0);
  std::vector<std::thread> askers;
  for (size_t i = 0; i < std::size(names); ++i)
    askers.emplace_back([&, i] {
      seen[i] = qedbSysVarInfo(QeString(names[i])) ? qedbSysVarDictionary()->entryCount() : -1;
    });
  for (std::thread& t : askers) t.join();
  for (size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(seen[i], 359) << QeString(names[i]).toUtf8();

  // Kept past the stop, a dictionary never asked before still fills itself.
  qedbRegisterSysVarDictionaries();
  QeRxObjectPtr kept = GetRootDictionary()->objectByKey(QeString(u"QEDB_SYSVARDICT"));
  qedbUnregisterSysVarDictionaries();
  auto* held = dynamic_cast<QeRxDictionary*>(kept.get());
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->entryCount(), 359);
  EXPECT_TRUE(held->containsKey(QeString(u"angbase")));
  EXPECT_EQ(qedbSysVarDictionary(), nullptr);
  qedbRegisterSysVarDictionaries();
}

// (name, value) to the stored value read back by name, or to the error code.
TEST_F(SysVarDict, SetByNameStoresOrRefuses) {
  struct Case {
    const char16_t* name;
    QeResBufPtr value;
    int error;             // 0: stored
    double expected;       // read back as a number when stored
  };
  auto point2 = [] {
    QeResBufPtr rb = QeResBuf::newWithRestype(5002);
    rb->setPoint2d(QeGePoint2d(3, 4));
    return rb;
  };
  const Case cases[] = {
      {u"LTSCALE", QeResBuf::newDouble(5001, 2.5), 0, 2.5},
      {u"ltscale", QeResBuf::newInt16(5003, 3), 68, 0},
      {u"LTSCALE", QeResBuf::newString(5005, QeString(u"x")), 68, 0},
      {u"ATTMODE", QeResBuf::newInt16(5003, 2), 0, 2},
      {u"ATTMODE", QeResBuf::newString(5005, QeString(u"2")), 68, 0},
      {u"ORTHOMODE", QeResBuf::newInt16(5003, 1), 0, 1},
      {u"PDMODE", QeResBuf::newInt16(5003, 35), 0, 35},
      {u"DIMSCALE", QeResBuf::newDouble(40, 4.0), 0, 4.0},
      {u"dimadec", QeResBuf::newInt16(179, 8), 0, 8},
      {u"DIMASZ", QeResBuf::newString(1, QeString(u"big")), 68, 0},
      {u"NOSUCHVAR", QeResBuf::newDouble(5001, 1.0), 644, 0},
      {u"LIMMAX", point2(), 0, 3.0},
  };
  for (const Case& c : cases) {
    const QeString name(c.name);
    const int got = errorCode([&] { db->setSysVar(name, c.value.get()); });
    if (c.error == 644) {
      EXPECT_NE(got, 0) << name.toUtf8();
      EXPECT_THROW(db->setSysVar(name, c.value.get()), QeError_UnknownSysvar);
      continue;
    }
    EXPECT_EQ(got, c.error) << name.toUtf8();
    if (c.error != 0) continue;
    QeResBufPtr back = db->getSysVar(name);
    ASSERT_TRUE(back) << name.toUtf8();
    double v = 0;
    switch (groupCodeValueType(back->restype())) {
      case DxfValueType::Point: v = back->getPoint2d().x; break;
      case DxfValueType::Double:
      case DxfValueType::Angle: v = back->getDouble(); break;
      default: v = back->getInt32(); break;
    }
    EXPECT_DOUBLE_EQ(v, c.expected) << name.toUtf8();
  }
  // The variables the database keeps itself are read by name and never set.
  const std::pair<const char16_t*, QeResBufPtr> readOnly[] = {
      {u"TDUCREATE", QeResBuf::newDouble(5001, 2451545.0)}, {u"TDUUPDATE", QeResBuf::newDouble(5001, 2451545.0)},
      {u"TDINDWG", QeResBuf::newDouble(5001, 1.0)},         {u"TDUSRTIMER", QeResBuf::newDouble(5001, 1.0)},
      {u"PSTYLEMODE", QeResBuf::newInt16(5003, 0)},         {u"DWGCODEPAGE", QeResBuf::newString(5005, QeString(u"ANSI_1252"))},
      {u"requiredversions", QeResBuf::newInt16(5003, 0)},
  };
  for (const auto& [name, value] : readOnly) {
    EXPECT_TRUE(db->getSysVar(QeString(name))) << QeString(name).toUtf8();
    EXPECT_THROW(db->setSysVar(QeString(name), value.get()), QeError_InvalidSysvarValue) << QeString(name).toUtf8();
  }
  // Refused values leave what was stored.
  EXPECT_DOUBLE_EQ(db->getLTSCALE(), 2.5);
  EXPECT_EQ(db->getATTMODE(), 2);
  EXPECT_THROW(db->setSysVar(QeString(u"ATTMODE"), QeResBuf::newInt16(5003, 3).get()), QeError_InvalidSysvarValue);
  EXPECT_EQ(db->getATTMODE(), 2);
  // DIMADEC by name: -1 takes the current DIMDEC; the range named is -1..8.
  for (const std::int16_t refused : {9, -2}) {
    try {
      db->setSysVar(QeString(u"DIMADEC"), QeResBuf::newInt16(179, refused).get());
      ADD_FAILURE() << refused;
    } catch (const QeError_InvalidSysvarValue& error) {
      EXPECT_EQ(error.description().toUtf8(), "Requires an integer between -1 and 8.") << refused;
    }
    EXPECT_EQ(db->getDIMADEC(), 8);
  }
  db->setDIMDEC(3);
  db->setSysVar(QeString(u"DIMADEC"), QeResBuf::newInt16(179, -1).get());
  EXPECT_EQ(db->getDIMADEC(), 3);
}

// The set callbacks themselves (no conversion before them): each kind reads
// the codes of its own kind. A boolean item is its byte, a 16-bit item a
// flag when not 0; integers come as 8 or 16 bits, reals as reals or angles,
// ids as ids. A value the variable cannot hold is refused, never cut to its
// low bits or made ByBlock.
TEST_F(SysVarDict, SetCallbacksReadTheCodesOfTheirKind) {
  auto boolByte = [](std::uint8_t byte) {
    QeResBufPtr rb = QeResBuf::newWithRestype(290);
    rb->setBoolByte(byte);
    return rb;
  };
  auto id330 = [](const QeDbObjectId& id) { return QeResBuf::newWithObjectId(330, id); };
  const QeDbObjectId standardMline = [&] {
    QeDbDictionaryPtr styles;
    styles = db->mlineStyleDictionaryId(true).openObjectOrThrow(QeDb::kForRead);
    return styles->getIdAt(QeString(u"Standard"));
  }();
  ASSERT_FALSE(standardMline.isNull());
  struct Case {
    const char16_t* name;
    QeResBufPtr value;
    int error;  // 0: stored
  };
  const Case cases[] = {
      {u"ANGDIR", QeResBuf::newInt16(5003, 2), 0},
      {u"ANGDIR", boolByte(2), eQeInvalidInput},
      {u"ANGDIR", QeResBuf::newInt8(280, 1), eQeInvalidResBuf},
      {u"DIMFXLON", boolByte(2), eQeInvalidInput},
      {u"DIMSHO", boolByte(0), 0},
      {u"DIMSHO", boolByte(2), 0},  // its setter checks nothing
      {u"ANGBASE", QeResBuf::newDouble(5004, 0.5), 0},
      {u"CHAMFERA", QeResBuf::newDouble(5001, 0.25), 0},
      {u"ANGBASE", QeResBuf::newInt16(5003, 1), eQeInvalidResBuf},
      {u"ATTMODE", QeResBuf::newInt8(280, 0), 0},
      {u"ATTMODE", QeResBuf::newInt32(90, 1), eQeInvalidResBuf},
      {u"CELWEIGHT", QeResBuf::newInt16(5003, -3), 0},
      {u"LOFTPARAM", QeResBuf::newInt16(5003, 261), eQeInvalidInput},
      {u"DRAWORDERCTL", QeResBuf::newInt16(5003, 258), eQeInvalidInput},
      {u"CECOLOR", QeResBuf::newInt16(5003, 300), eQeInvalidInput},
      {u"CECOLOR", QeResBuf::newInt16(5003, -5), eQeInvalidInput},
      {u"CECOLOR", QeResBuf::newInt16(5003, 257), 0},
      {u"CECOLOR", QeResBuf::newString(5005, QeString(u"1")), eQeInvalidResBuf},
      {u"CMLSTYLE", QeResBuf::newString(5005, QeString(u"Standard")), eQeInvalidResBuf},
      {u"CMLSTYLE", id330(standardMline), 0},
  };
  for (const Case& c : cases) {
    const QeString name(c.name);
    QeSmartPtr<QeSysVarInfo> info = qedbSysVarInfo(name);
    ASSERT_TRUE(info && info->setFn) << name.toUtf8();
    EXPECT_EQ(errorCode([&] { info->setFn(db.get(), c.value.get()); }), c.error) << name.toUtf8();
  }
  EXPECT_TRUE(db->getANGDIR());
  EXPECT_FALSE(db->getDIMFXLON());
  // DIMSHO keeps the byte it was given, and its getters give it back.
  EXPECT_EQ(db->getDIMSHO(), 2);
  {
    QeSmartPtr<QeSysVarInfo> dimsho = qedbSysVarInfo(QeString(u"DIMSHO"));
    const QeResBufPtr stored = dimsho->getFn(db.get());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->restype(), 290);
    EXPECT_EQ(stored->getBoolByte(), 2);
  }
  EXPECT_DOUBLE_EQ(db->getANGBASE(), 0.5);
  EXPECT_EQ(db->getATTMODE(), 0);
  EXPECT_EQ(db->getCELWEIGHT(), -3);
  EXPECT_EQ(db->getLOFTPARAM(), 7);
  EXPECT_TRUE(db->getCECOLOR().isNone());
  EXPECT_EQ(db->getCMLSTYLE(), standardMline);
  // By name the shown form is converted first: a style's name still sets it.
  db->setSysVar(QeString(u"CMLSTYLE"), QeResBuf::newString(5005, QeString(u"Standard")).get());
  EXPECT_EQ(db->getCMLSTYLE(), standardMline);
}

// The dimension callbacks read their kinds as the header's do: a flag from
// 290 or a 16-bit item, integers of 8 or 16 bits (32 only for a variable
// whose own code is 32-bit), ids checked against their table and never
// taken from a text. Too big a value is refused, not narrowed.
TEST_F(SysVarDict, DimensionCallbacksReadTheCodesOfTheirKind) {
  const QeDbObjectId space = db->modelSpaceId();
  struct Case {
    const char16_t* name;
    QeResBufPtr value;
    int error;  // 0: stored
  };
  const Case cases[] = {
      {u"DIMSAH", QeResBuf::newInt16(5003, 1), 0},
      {u"DIMSAH", QeResBuf::newInt8(280, 0), eQeInvalidResBuf},
      {u"DIMDEC", QeResBuf::newInt16(70, 3), 0},
      {u"DIMDEC", QeResBuf::newInt32(90, 65537), eQeInvalidResBuf},
      {u"DIMARCSYM", QeResBuf::newInt32(90, 70001), eQeInvalidInput},
      {u"DIMARCSYM", QeResBuf::newInt32(90, 1), 0},
      {u"DIMZIN", QeResBuf::newInt16(5003, 264), eQeInvalidInput},
      {u"DIMZIN", QeResBuf::newInt8(280, 8), 0},
      {u"DIMCLRD", QeResBuf::newInt16(5003, 300), eQeInvalidInput},
      {u"DIMCLRD", QeResBuf::newInt16(5003, 3), 0},
      {u"DIMBLK", QeResBuf::newWithObjectId(330, db->layerZeroId()), eQeInvalidInput},
      {u"DIMBLK", QeResBuf::newWithObjectId(330, space), 0},
      {u"DIMBLK", QeResBuf::newString(5005, QeString(u"Walls")), eQeInvalidResBuf},
  };
  for (const Case& c : cases) {
    const QeString name(c.name);
    QeSmartPtr<QeSysVarInfo> info = qedbSysVarInfo(name);
    ASSERT_TRUE(info && info->setFn) << name.toUtf8();
    EXPECT_EQ(errorCode([&] { info->setFn(db.get(), c.value.get()); }), c.error) << name.toUtf8();
  }
  EXPECT_TRUE(db->getDIMSAH());
  EXPECT_EQ(db->getDIMDEC(), 3);
  EXPECT_EQ(db->getDIMARCSYM(), 1);
  EXPECT_EQ(db->getDIMZIN(), 8);
  EXPECT_EQ(db->getDIMCLRD().colorIndex(), 3);
  EXPECT_EQ(db->getDIMBLK(), space);
}

}  // namespace

namespace {

std::string shownText(const QeResBuf* rb) {
  if (rb->restype() == QeResBufCode::kString) return rb->getString().toUtf8();
  switch (groupCodeValueType(rb->restype())) {
    case DxfValueType::Double:
    case DxfValueType::Angle: return std::to_string(rb->getDouble());
    default: return std::to_string(rb->getInt32());
  }
}

// The value by name (stored form, its code) and after the entry's conversion
// with direction 0 (the code and text the evaluators show).
TEST_F(SysVarDict, GetGivesTheStoredFormAndTheConversionTheShownOne) {
  struct Case {
    const char16_t* name;
    int storedCode;
    int shownCode;
    const char* shown;
  };
  const Case cases[] = {
      {u"DIMSHO", 290, 5003, "1"},
      {u"lwdisplay", 290, 5003, "0"},
      {u"ANNOTATIVEDWG", 280, 5003, "0"},
      {u"DRAWORDERCTL", 280, 5003, "3"},
      {u"CLAYER", 330, 5005, "0"},
      {u"CELTYPE", 330, 5005, "ByLayer"},
      {u"TEXTSTYLE", 330, 5005, "Standard"},
      {u"CMLSTYLE", 330, 5005, "Standard"},
      {u"UCSBASE", 330, 5005, ""},
      {u"CTABLESTYLE", 330, 5005, "Standard"},
      {u"CVIEWDETAILSTYLE", 330, 5005, "Metric50"},
      {u"CECOLOR", 5011, 5005, "BYLAYER"},
      {u"CETRANSPARENCY", 5005, 5005, "ByLayer"},
      {u"DWGCODEPAGE", 5003, 5005, "ANSI_1252"},
      {u"CELWEIGHT", 5003, 5003, "-1"},
      {u"INSUNITS", 5003, 5003, "4"},
      {u"ANGBASE", 5008, 5008, "0.000000"},
      {u"LTSCALE", 5001, 5001, "1.000000"},
      {u"ORTHOMODE", 5003, 5003, "0"},
      {u"DIMALT", 290, 5003, "0"},
      {u"DIMZIN", 280, 5003, "8"},
      {u"DIMBLK", 330, 5005, ""},
      {u"DIMTXSTY", 330, 5005, "Standard"},
      {u"DIMCLRD", 5011, 5005, "BYBLOCK"},
      {u"DIMDSEP", 5003, 5005, ","},
      {u"DIMJOGANG", 5008, 5008, "0.785398"},
      {u"DIMLWD", 5003, 5003, "-2"},
  };
  for (const Case& c : cases) {
    const QeString name(c.name);
    SCOPED_TRACE(name.toUtf8());
    QeResBufPtr value = qedbGetSysVarByName(db.get(), name);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->restype(), c.storedCode);
    QeSmartPtr<QeSysVarInfo> info = qedbSysVarInfo(name);
    if (info->convertFn) info->convertFn(db.get(), value.get(), kQeSysVarToUser);
    EXPECT_EQ(value->restype(), c.shownCode);
    EXPECT_EQ(shownText(value.get()), c.shown);
  }
  // Ids by handle; the clayer's is layer 0's.
  EXPECT_EQ(qedbGetSysVarByName(db.get(), QeString(u"CLAYER"))->getObjectId(db.get()), db->getCLAYER());
  // Stored forms no conversion hides.
  QeResBufPtr origin = qedbGetSysVarByName(db.get(), QeString(u"HPORIGIN"));
  EXPECT_EQ(origin->restype(), 5002);
  EXPECT_EQ(origin->getPoint3d(), QeGePoint3d(0, 0, 0));
  EXPECT_EQ(qedbGetSysVarByName(db.get(), QeString(u"REQUIREDVERSIONS"))->restype(), 160);
  // Each call gives a buffer of its own.
  QeResBufPtr a = qedbGetSysVarByName(db.get(), QeString(u"LTSCALE"));
  a->setDouble(9.0);
  EXPECT_DOUBLE_EQ(qedbGetSysVarByName(db.get(), QeString(u"LTSCALE"))->getDouble(), 1.0);
}

// (name, value in the shown or the stored form) to what the database holds
// afterwards, or to the error; a refused value leaves what was there.
TEST_F(SysVarDict, SetByNameConvertsTheShownForm) {
  QeDbObjectId walls;
  {
    QeSmartPtr<QeDbSymbolTable> layers;
    layers = db->layerTableId().openObjectOrThrow(QeDb::kForWrite);
    QeSmartPtr<QeDbLayerTableRecord> layer = QeDbLayerTableRecord::createObject();
    layer->setName(QeString(u"Walls"));
    walls = layers->add(layer.get());
  }
  QeResBufPtr wallsId = QeResBuf::newWithRestype(330);
  wallsId->setObjectId(walls);
  auto text = [](const char16_t* t) { return QeResBuf::newString(5005, QeString(t)); };
  auto int16 = [](int v) { return QeResBuf::newInt16(5003, static_cast<std::int16_t>(v)); };
  struct Case {
    const char16_t* name;
    QeResBufPtr value;
    int error;  // 0 stored
    std::function<bool()> holds;
  };
  const Case cases[] = {
      {u"DIMSHO", int16(0), 0, [&] { return !db->getDIMSHO(); }},
      {u"DIMSHO", QeResBuf::newBool(290, true), 0, [&] { return db->getDIMSHO(); }},
      {u"DIMSHO", int16(2), 5, [&] { return db->getDIMSHO(); }},
      {u"ANNOTATIVEDWG", int16(1), 0, [&] { return db->getANNOTATIVEDWG() == 1; }},
      {u"CLAYER", text(u"walls"), 0, [&] { return db->getCLAYER() == walls; }},
      {u"CLAYER", text(u"0"), 0, [&] { return db->getCLAYER() != walls; }},
      {u"CLAYER", wallsId, 0, [&] { return db->getCLAYER() == walls; }},
      {u"CLAYER", text(u"nosuch"), 5, [&] { return db->getCLAYER() == walls; }},
      {u"CECOLOR", text(u"1"), 0, [&] { return db->getCECOLOR().colorIndex() == 1; }},
      {u"CECOLOR", int16(3), 0, [&] { return db->getCECOLOR().colorIndex() == 3; }},
      {u"CECOLOR", text(u"RGB:1,2"), 5, [&] { return db->getCECOLOR().colorIndex() == 3; }},
      {u"CETRANSPARENCY", text(u"50"), 0, [&] { return db->getCETRANSPARENCY().method() == 2; }},
      {u"CETRANSPARENCY", text(u"byblock"), 0, [&] { return db->getCETRANSPARENCY().method() == 1; }},
      {u"CETRANSPARENCY", text(u"95"), eQeOutOfRange, [&] { return db->getCETRANSPARENCY().method() == 1; }},
      {u"CETRANSPARENCY", int16(50), 68, [&] { return db->getCETRANSPARENCY().method() == 1; }},
      {u"DIMDSEP", text(u"."), 0, [&] { return db->getDIMDSEP() == 46; }},
      {u"DIMDSEP", int16(44), 0, [&] { return db->getDIMDSEP() == 44; }},
      {u"DIMDSEP", text(u""), 5, [&] { return db->getDIMDSEP() == 44; }},
      {u"DIMDSEP", text(u",,"), 5, [&] { return db->getDIMDSEP() == 44; }},
      // The character written as the drawing's texts write it.
      {u"DIMDSEP", text(u"\\U+00B7"), 0, [&] { return db->getDIMDSEP() == 0xB7; }},
      {u"DIMDSEP", text(u"\\U+002C,"), 5, [&] { return db->getDIMDSEP() == 0xB7; }},
      {u"DIMALT", int16(1), 0, [&] { return db->getDIMALT(); }},
      {u"DIMTZIN", int16(3), 0, [&] { return db->getDIMTZIN() == 3; }},
      {u"CMATERIAL", text(u"nosuch"), 5, [&] { return true; }},
      {u"ATTMODE", text(u"2"), 68, [&] { return db->getATTMODE() == 1; }},
  };
  for (const Case& c : cases) {
    const QeString name(c.name);
    SCOPED_TRACE(name.toUtf8());
    EXPECT_EQ(errorCode([&] { db->setSysVar(name, c.value.get()); }), c.error);
    EXPECT_TRUE(c.holds());
  }
}

TEST_F(SysVarDict, ConversionsCheckBeforeTheyChangeTheBuffer) {
  QeResBufPtr two = QeResBuf::newInt16(5003, 2);
  EXPECT_THROW(qedbConvertBool(db.get(), two.get(), kQeSysVarToStored), QeError_InvalidSysvarValue);
  EXPECT_EQ(two->restype(), 5003);
  QeResBufPtr one = QeResBuf::newInt16(5003, 1);
  qedbConvertBool(db.get(), one.get(), kQeSysVarToStored);
  EXPECT_EQ(one->restype(), 290);
  EXPECT_TRUE(one->getBool());
  QeResBufPtr colour = QeResBuf::newString(5005, QeString(u"RGB:1,2"));
  EXPECT_NE(errorCode([&] { qedbConvertColor(db.get(), colour.get(), kQeSysVarToStored); }), 0);
  EXPECT_EQ(colour->restype(), 5005);
  EXPECT_EQ(colour->getString().toUtf8(), "RGB:1,2");
  QeResBufPtr byte = QeResBuf::newWithRestype(280);
  byte->setInt8(static_cast<std::int8_t>(255));
  qedbConvertInt8(db.get(), byte.get(), kQeSysVarToUser);
  EXPECT_EQ(byte->getInt16(), -1);
  QeResBufPtr point = QeResBuf::newInt16(5003, 46);
  qedbConvertDimSeparator(db.get(), point.get(), kQeSysVarToUser);
  EXPECT_EQ(point->getString().toUtf8(), ".");
  // A record name needs the database it names a record of.
  QeResBufPtr layer = QeResBuf::newString(5005, QeString(u"0"));
  EXPECT_EQ(errorCode([&] { qedbConvertLayerName(nullptr, layer.get(), kQeSysVarToStored); }), eQeNoDatabase);
}

}  // namespace

namespace {

class NameLog : public QeDbDatabaseReactor {
public:
  std::vector<std::string> names;
  void headerSysVarWillChange(const QeDbDatabase*, const QeString& name) override {
    names.push_back("will:" + name.toUtf8());
  }
  void headerSysVarChanged(const QeDbDatabase*, const QeString& name) override {
    names.push_back("changed:" + name.toUtf8());
  }
};

std::string shown(QeDbDatabase* db, const char16_t* name) {
  QeSmartPtr<QeSysVarInfo> info = qedbSysVarInfo(QeString(name));
  QeResBufPtr value = info->getFn(db);
  if (info->convertFn) info->convertFn(db, value.get(), kQeSysVarToUser);
  return shownText(value.get());
}

// The application variables any host services keep: their defaults and
// codes, one value shared by every database of the host, the refusals
// naming the variable as it is spelt.
TEST_F(SysVarDict, AnyHostKeepsTheApplicationVariables) {
  QeDbDatabasePtr other(new QeDbDatabase(&host), kQeAdoptRef);
  other->initializeNew(1);
  const std::pair<const char16_t*, std::pair<int, const char*>> fresh[] = {
      {u"ATTREQ", {5003, "1"}},     {u"OSMODE", {5003, "37"}},        {u"FONTALT", {5005, "simplex.shx"}},
      {u"MAXHATCHDENSITY", {5010, "1000000"}}, {u"MtMode", {5003, "1"}}, {u"SAVEROUNDTRIP", {290, "1"}},
      {u"AcisProxyMode", {280, "1"}}, {u"LOCALROOTPREFIX", {5005, ""}},
  };
  for (const auto& [name, expected] : fresh) {
    SCOPED_TRACE(QeString(name).toUtf8());
    EXPECT_EQ(qedbGetSysVarByName(db.get(), QeString(name))->restype(), expected.first);
    EXPECT_EQ(shown(db.get(), name), expected.second);
  }
  db->setSysVar(QeString(u"PICKBOX"), QeResBuf::newInt16(5003, 10).get());
  EXPECT_EQ(shown(other.get(), u"PICKBOX"), "10");
  EXPECT_EQ(host.getPICKBOX(), 10);
  host.setPICKBOX(3);
  try {
    db->setSysVar(QeString(u"AcisSaveAsMode"), QeResBuf::newInt16(5003, 2).get());
    ADD_FAILURE() << "taken";
  } catch (const QeError_InvalidSysvarValue& error) {
    const auto* limits = dynamic_cast<const QeInvalidSysvarValueErrCtx*>(error.context());
    ASSERT_NE(limits, nullptr);
    EXPECT_EQ(limits->name().toUtf8(), "AcisSaveAsMode");
  }
  EXPECT_EQ(host.getAcisSaveAsMode(), 0);
}

// USERS1..5 and BINDTYPE live in the database; TDCREATE, TDUPDATE and
// UNDOMARKS are computed and cannot be set.
TEST_F(SysVarDict, DatabaseKeptApplicationVariables) {
  EXPECT_EQ(errorCode([&] { db->setSysVar(QeString(u"users3"), QeResBuf::newString(5005, QeString(u"note")).get()); }),
            0);
  EXPECT_EQ(db->getUSERS(3).toUtf8(), "note");
  EXPECT_EQ(shown(db.get(), u"USERS3"), "note");
  // A value of another kind is refused before anything is recorded.
  EXPECT_EQ(errorCode([&] { db->setSysVar(QeString(u"USERS3"), QeResBuf::newInt16(5003, 1).get()); }), 68);
  EXPECT_EQ(db->getUSERS(3).toUtf8(), "note");
  EXPECT_EQ(errorCode([&] { db->setSysVar(QeString(u"BINDTYPE"), QeResBuf::newInt16(5003, 2).get()); }), 5);
  EXPECT_EQ(errorCode([&] { db->setSysVar(QeString(u"BINDTYPE"), QeResBuf::newInt16(5003, 1).get()); }), 0);
  EXPECT_EQ(db->getBINDTYPE(), 1);
  for (const char16_t* name : {u"TDCREATE", u"TDUPDATE", u"UNDOMARKS"}) {
    QeSmartPtr<QeSysVarInfo> info = qedbSysVarInfo(QeString(name));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->setFn, nullptr);
    EXPECT_TRUE(qedbGetSysVarByName(db.get(), QeString(name)));
  }
  EXPECT_EQ(qedbGetSysVarByName(db.get(), QeString(u"UNDOMARKS"))->restype(), 5010);
  // The mark blocks a host keeps: the system's own markers are none.
  const auto undoMarks = [&] { return qedbGetSysVarByName(db.get(), QeString(u"UNDOMARKS"))->getInt32(); };
  EXPECT_EQ(undoMarks(), 0);
  db->setUndoRecording(true);
  db->setUndoMark();
  db->undoMarker();
  db->undoMarker();
  EXPECT_EQ(undoMarks(), 0);
  // Local time lies within a day of universal time.
  EXPECT_NEAR(qedbGetSysVarByName(db.get(), QeString(u"TDCREATE"))->getDouble(), db->getTDUCREATE().toDouble(), 1.0);
  // The names answer what the database's local-time getters give.
  EXPECT_EQ(qedbGetSysVarByName(db.get(), QeString(u"TDCREATE"))->getDouble(), db->getTDCREATE().toDouble());
  EXPECT_EQ(qedbGetSysVarByName(db.get(), QeString(u"TDUPDATE"))->getDouble(), db->getTDUPDATE().toDouble());
  EXPECT_NEAR(db->getTDUPDATE().toDouble(), db->getTDUUPDATE().toDouble(), 1.0);
}

// What the editor events say of the variables set by name.
class SysVarEventLog : public QeEditorReactor {
public:
  std::vector<std::string> names;
  void sysVarWillChange(QeDbDatabase*, const QeString& name) override { names.push_back("will:" + name.toUtf8()); }
  void sysVarChanged(QeDbDatabase*, const QeString& name) override { names.push_back("changed:" + name.toUtf8()); }
};

// USERS1..5 and BINDTYPE are checked for write access and recorded for undo
// before anything is announced: a database that takes no changes hears
// nothing, and a refused announcement leaves the value and its undo record.
TEST_F(SysVarDict, DatabaseKeptVariablesAreRecordedBeforeTheyAreAnnounced) {
  QeRxObjectPtr editor = QeEditorImpl::desc()->newInstance();
  GetRootDictionary()->storeByKey(QeString(u"QeRxEvent"), editor.get());
  QeSmartPtr<SysVarEventLog> events(new QeRxObjectImpl<SysVarEventLog>(), kQeAdoptRef);
  static_cast<QeRxEventImpl*>(editor.get())->addReactor(events.get());
  auto set = [&](const char16_t* name, QeResBufPtr value) {
    return errorCode([&] { db->setSysVar(QeString(name), value.get()); });
  };
  db->setUndoMark();
  auto* filer = dynamic_cast<QeDbUndoFilerImpl*>(db->undoFiler());
  ASSERT_NE(filer, nullptr);

  EXPECT_EQ(set(u"USERS1", QeResBuf::newString(5005, QeString(u"abc"))), 0);
  EXPECT_EQ(events->names, (std::vector<std::string>{"will:*USERS1", "changed:*USERS1"}));
  EXPECT_EQ(shown(db.get(), u"USERS1"), "abc");

  // Refused by the write check: no event, no store; the range of BINDTYPE
  // is tested first.
  events->names.clear();
  db->impl()->clearFlags(QeDbObjectFlags::kOpenForWrite);
  const int records = filer->recordCount();
  struct Case {
    const char16_t* name;
    QeResBufPtr value;
    int code;
  };
  const Case refused[] = {
      {u"USERS1", QeResBuf::newString(5005, QeString(u"lost")), eQeNotOpenForWrite},
      {u"BINDTYPE", QeResBuf::newInt16(5003, 1), eQeNotOpenForWrite},
      {u"BINDTYPE", QeResBuf::newInt16(5003, 2), 5},
  };
  for (const Case& c : refused) EXPECT_EQ(set(c.name, c.value), c.code) << QeString(c.name).toUtf8();
  db->impl()->setFlags(QeDbObjectFlags::kOpenForWrite);
  EXPECT_TRUE(events->names.empty());
  EXPECT_EQ(filer->recordCount(), records);
  EXPECT_EQ(db->getUSERS(1).toUtf8(), "abc");
  EXPECT_EQ(db->getBINDTYPE(), 0);

  // A service of another kind stops the change at its announcement, after
  // the undo record of the value it keeps.
  GetRootDictionary()->storeByKey(QeString(u"QeRxEvent"), QeResBuf::createObject().get());
  EXPECT_EQ(set(u"BINDTYPE", QeResBuf::newInt16(5003, 1)), 63);
  EXPECT_EQ(db->getBINDTYPE(), 0);
  EXPECT_EQ(filer->recordCount(), records + 1);
  GetRootDictionary()->removeByKey(QeString(u"QeRxEvent"));
}

// The computed variables replace the header entries of their names and
// answer from the current space, the file and the clock.
TEST_F(SysVarDict, ComputedVariablesReadTheirSources) {
  EXPECT_EQ(shown(db.get(), u"CTAB"), "Model");
  EXPECT_EQ(qedbGetSysVarByName(db.get(), QeString(u"CTAB"))->restype(), 330);
  EXPECT_EQ(shown(db.get(), u"DWGNAME"), "");
  EXPECT_EQ(shown(db.get(), u"DWGTITLED"), "0");
  EXPECT_EQ(shown(db.get(), u"WORLDUCS"), "1");
  EXPECT_EQ(shown(db.get(), u"TEXTSTYLE"), "Standard");
  EXPECT_EQ(shown(db.get(), u"DIMUNIT"), std::to_string(db->getDIMUNIT()));
  EXPECT_EQ(shown(db.get(), u"SYSCODEPAGE").empty(), false);
  const double cdate = qedbGetSysVarByName(db.get(), QeString(u"CDATE"))->getDouble();
  EXPECT_GT(cdate, 20000101.0);
  EXPECT_LT(cdate, 30000101.0);
  EXPECT_EQ(qedbGetSysVarByName(db.get(), QeString(u"DWFFRAME"))->restype(), 280);
  EXPECT_EQ(qedbGetSysVarByName(db.get(), QeString(u"PDFFRAME"))->restype(), 5003);
  // The orthographic UCS by its number, shown by its name.
  QeDbDatabaseImpl::getImpl(db.get())->m_header.m_UCSORTHOVIEW = 4;
  EXPECT_EQ(qedbGetSysVarByName(db.get(), QeString(u"UCSNAME"))->restype(), 5003);
  EXPECT_EQ(shown(db.get(), u"UCSNAME"), "*BACK*");
  QeDbDatabaseImpl::getImpl(db.get())->m_header.m_UCSORTHOVIEW = 0;
  EXPECT_EQ(qedbGetSysVarByName(db.get(), QeString(u"UCSNAME"))->restype(), 330);
  // Model space is current: EXTMIN is the model copy.
  EXPECT_EQ(qedbGetSysVarByName(db.get(), QeString(u"EXTMIN"))->getPoint3d(), db->getEXTMIN());
  for (const char16_t* name : {u"DWGNAME", u"LOGINNAME", u"EXTMIN", u"UCSORG", u"WORLDUCS"})
    EXPECT_EQ(qedbSysVarInfo(QeString(name))->setFn, nullptr) << QeString(name).toUtf8();
}

// The set procedure: an unchanged value does nothing; a rule (CTAB,
// TEXTSTYLE) refuses before any notification; a range tested by the store
// refuses after the will-change side, with no changed side; a store through
// the variable's own header setter is announced by both.
TEST_F(SysVarDict, ComputedSetsAnnounceAroundTheirStores) {
  QeSmartPtr<NameLog> log(new QeRxObjectImpl<NameLog>(), kQeAdoptRef);
  db->addReactor(log.get());
  auto count = [&](const std::string& entry) {
    return std::count(log->names.begin(), log->names.end(), entry);
  };
  auto set = [&](const char16_t* name, QeResBufPtr value) {
    return errorCode([&] { db->setSysVar(QeString(name), value.get()); });
  };
  // DIMUNIT into DIMLUNIT and DIMFRAC, written straight: announced as
  // DIMUNIT alone, with no undo record.
  db->setUndoMark();
  auto* filer = dynamic_cast<QeDbUndoFilerImpl*>(db->undoFiler());
  ASSERT_NE(filer, nullptr);
  const int records = filer->recordCount();
  EXPECT_EQ(set(u"DIMUNIT", QeResBuf::newInt16(5003, 6)), 0);
  EXPECT_EQ(db->getDIMLUNIT(), 4);
  EXPECT_EQ(db->getDIMFRAC(), 2);
  EXPECT_EQ(log->names, (std::vector<std::string>{"will:DIMUNIT", "changed:DIMUNIT"}));
  EXPECT_EQ(filer->recordCount(), records);
  log->names.clear();
  EXPECT_EQ(set(u"DIMUNIT", QeResBuf::newInt16(5003, 9)), 5);
  EXPECT_EQ(log->names, std::vector<std::string>{"will:DIMUNIT"});
  EXPECT_EQ(db->getDIMLUNIT(), 4);
  // The frames: FRAME sets every one, a single one leaves FRAME mixed.
  EXPECT_EQ(set(u"FRAME", QeResBuf::newInt16(5003, 2)), 0);
  for (int v : {int(db->getPDFFRAME()), int(db->getXCLIPFRAME()), int(db->getDWFFRAME()), int(db->getDGNFRAME()),
                int(db->getWIPEOUTFRAME()), int(db->getPOINTCLOUDCLIPFRAME()), int(db->getFRAME())})
    EXPECT_EQ(v, 2);
  EXPECT_EQ(set(u"PDFFRAME", QeResBuf::newInt16(5003, 1)), 0);
  EXPECT_EQ(db->getPDFFRAME(), 1);
  EXPECT_EQ(db->getFRAME(), 3);
  log->names.clear();
  EXPECT_EQ(set(u"FRAME", QeResBuf::newInt16(5003, -1)), 5);
  EXPECT_EQ(set(u"XCLIPFRAME", QeResBuf::newInt16(5003, 3)), 5);
  EXPECT_EQ(log->names, (std::vector<std::string>{"will:FRAME", "will:XCLIPFRAME"}));
  EXPECT_EQ(db->getFRAME(), 3);
  EXPECT_EQ(db->getXCLIPFRAME(), 2);
  // TEXTSIZE: by the set procedure and by its own setter.
  log->names.clear();
  EXPECT_EQ(set(u"TEXTSIZE", QeResBuf::newDouble(5001, 7.5)), 0);
  EXPECT_EQ(count("will:TEXTSIZE"), 2);
  EXPECT_EQ(count("changed:TEXTSIZE"), 2);
  // Unchanged: nothing at all.
  log->names.clear();
  EXPECT_EQ(set(u"TEXTSIZE", QeResBuf::newDouble(5001, 7.5)), 0);
  EXPECT_TRUE(log->names.empty());
  // LIMCHECK compares as a boolean and stores the low byte: 256 while clear
  // is announced and leaves it clear; 256 while set is no change.
  EXPECT_FALSE(db->getLIMCHECK());
  EXPECT_EQ(set(u"LIMCHECK", QeResBuf::newInt16(5003, 256)), 0);
  EXPECT_EQ(count("will:LIMCHECK"), 1);
  EXPECT_EQ(count("changed:LIMCHECK"), 1);
  EXPECT_FALSE(db->getLIMCHECK());
  EXPECT_EQ(set(u"LIMCHECK", QeResBuf::newInt16(5003, 1)), 0);
  EXPECT_TRUE(db->getLIMCHECK());
  log->names.clear();
  EXPECT_EQ(set(u"LIMCHECK", QeResBuf::newInt16(5003, 256)), 0);
  EXPECT_TRUE(log->names.empty());
  EXPECT_TRUE(db->getLIMCHECK());
  // A boolean is taken as it is.
  QeResBufPtr off = QeResBuf::newWithRestype(290);
  off->setBool(false);
  EXPECT_EQ(set(u"LIMCHECK", off), 0);
  EXPECT_FALSE(db->getLIMCHECK());
  // A layout is named or given by id: a real is no input at all.
  log->names.clear();
  EXPECT_EQ(set(u"CTAB", QeResBuf::newDouble(5001, 1.0)), 5);
  EXPECT_TRUE(log->names.empty());
  // TEXTSTYLE refuses what is no text style before announcing anything.
  log->names.clear();
  QeResBufPtr layer = QeResBuf::newWithRestype(330);
  layer->setObjectId(db->getCLAYER());
  EXPECT_EQ(set(u"TEXTSTYLE", layer), 5);
  EXPECT_EQ(set(u"TEXTSTYLE", QeResBuf::newString(5005, QeString(u"nosuch"))), 5);
  EXPECT_TRUE(log->names.empty());
  // Space-dependent: model space current, INSBASE is the model copy.
  QeResBufPtr base = QeResBuf::newWithRestype(5009);
  base->setPoint3d(QeGePoint3d(1, 2, 3));
  EXPECT_EQ(set(u"INSBASE", base), 0);
  EXPECT_EQ(db->getINSBASE(), QeGePoint3d(1, 2, 3));
  EXPECT_EQ(db->getPINSBASE(), QeGePoint3d(0, 0, 0));
  // INSBASE compares in three coordinates: a new height alone is a change.
  base->setPoint3d(QeGePoint3d(1, 2, 4));
  EXPECT_EQ(set(u"INSBASE", base), 0);
  EXPECT_EQ(db->getINSBASE(), QeGePoint3d(1, 2, 4));
  db->removeReactor(log.get());
}

// CPLOTSTYLE: by colour in a colour-dependent drawing; else by layer, by
// block, the default entry, or a named entry of the plot-style-name
// dictionary (a new name gets a placeholder under its upper-case form).
TEST_F(SysVarDict, CurrentPlotStyleByModeTypeAndName) {
  auto set = [&](const char16_t* text) {
    return errorCode([&] { db->setSysVar(QeString(u"CPLOTSTYLE"), QeResBuf::newString(5005, QeString(text)).get()); });
  };
  QeDbHeaderVariables& header = QeDbDatabaseImpl::getImpl(db.get())->m_header;
  header.m_PSTYLEMODE = true;
  QeResBufPtr byColor = qedbGetSysVarByName(db.get(), QeString(u"CPLOTSTYLE"));
  EXPECT_EQ(byColor->getString().toUtf8(), "ByColor");
  ASSERT_TRUE(byColor->next());
  EXPECT_EQ(byColor->next()->restype(), 5000);
  EXPECT_EQ(set(u"bycolor"), 0);
  EXPECT_EQ(set(u"ByLayer"), eQeNotApplicable);

  header.m_PSTYLEMODE = false;
  const QeDbObjectId normal = [&] {
    QeDbObjectPtr object = db->plotStyleNameDictionaryId(true).openObjectOrThrow(QeDb::kForWrite);
    auto* styles = dynamic_cast<QeDbDictionaryWithDefault*>(object.get());
    if (!styles->defaultId().isNull()) return styles->defaultId();
    QeSmartPtr<QeDbPlaceHolder> entry = QeDbPlaceHolder::createObject();
    const QeDbObjectId id = styles->putByName(QeString(u"Normal"), entry.get());
    styles->setDefaultId(id);
    return id;
  }();
  const QeString normalName = [&] {
    QeDbObjectPtr object = db->plotStyleNameDictionaryId(true).openObjectOrThrow();
    return dynamic_cast<QeDbDictionary*>(object.get())->nameAt(normal);
  }();
  const struct {
    const char16_t* value;
    int code, type;
    std::string shown;  // "": the upper-case value
  } cases[] = {
      {u"byblock", 0, 1, "ByBlock"},
      {u"ByLayer", 0, 0, "ByLayer"},
      {u"ByColor", eQeNotApplicable, 0, "ByLayer"},
      {u"Thin Pen", 0, 3, "THIN PEN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QeString(c.value).toUtf8());
    EXPECT_EQ(set(c.value), c.code);
    EXPECT_EQ(db->getCEPSNTYPE(), c.type);
    EXPECT_EQ(shown(db.get(), u"CPLOTSTYLE"), c.shown);
  }
  const QeDbObjectId pen = db->getCEPSNID();
  EXPECT_FALSE(pen.isNull());
  EXPECT_EQ(set(u"thin pen"), 0);
  EXPECT_EQ(db->getCEPSNID(), pen);
  EXPECT_EQ(set(normalName.c_str()), 0);
  EXPECT_EQ(db->getCEPSNTYPE(), 2);
  EXPECT_TRUE(db->getCEPSNID().isNull());
  EXPECT_EQ(shown(db.get(), u"CPLOTSTYLE"), normalName.toUtf8());
}

// IMAGEFRAME and OLEFRAME live in objects that reading never creates;
// IMAGEFRAME's store makes its object before testing the value, and
// WIPEOUTFRAME reaches the wipeout variables object.
TEST_F(SysVarDict, FrameVariablesKeptInObjectsReadAndStoreThere) {
  auto set = [&](const char16_t* name, QeResBufPtr value) {
    return errorCode([&] { db->setSysVar(QeString(name), value.get()); });
  };
  auto get = [&](const char16_t* name) { return qedbGetSysVarByName(db.get(), QeString(name)); };
  auto byte = [](int v) {
    QeResBufPtr rb = QeResBuf::newWithRestype(280);
    rb->setInt8(static_cast<std::int8_t>(v));
    return rb;
  };
  QeSmartPtr<QeDbDictionary> root =
      QeDbDictionary::cast(db->namedObjectsDictionaryId().openObjectOrThrow().get());
  auto hasEntry = [&](const char16_t* key) { return !root->getIdAt(QeString(key)).isNull(); };
  auto rasterSetting = [&] {
    return QeDbRasterVariables::openRasterVariables(db.get(), QeDb::kForRead)->imageFrame();
  };

  // Nothing there: the defaults, and nothing made by reading.
  EXPECT_EQ(get(u"IMAGEFRAME")->restype(), 5003);
  EXPECT_EQ(get(u"IMAGEFRAME")->getInt16(), 1);
  EXPECT_EQ(get(u"OLEFRAME")->restype(), 280);
  EXPECT_EQ(get(u"OLEFRAME")->getInt8(), 2);
  EXPECT_FALSE(hasEntry(u"ACAD_IMAGE_VARS"));
  EXPECT_FALSE(hasEntry(u"AcDbVariableDictionary"));
  // Refused values: OLEFRAME and WIPEOUTFRAME create nothing; IMAGEFRAME
  // has made its raster variables object by the time it refuses.
  EXPECT_EQ(set(u"OLEFRAME", byte(3)), 5);
  EXPECT_EQ(set(u"WIPEOUTFRAME", QeResBuf::newInt16(5003, -1)), 5);
  EXPECT_FALSE(hasEntry(u"AcDbVariableDictionary"));
  EXPECT_FALSE(hasEntry(u"ACAD_WIPEOUT_VARS"));
  EXPECT_FALSE(hasEntry(u"ACAD_IMAGE_VARS"));
  EXPECT_EQ(set(u"IMAGEFRAME", QeResBuf::newInt16(5003, 3)), 5);
  EXPECT_TRUE(hasEntry(u"ACAD_IMAGE_VARS"));
  EXPECT_EQ(rasterSetting(), 1);

  // IMAGEFRAME: (stored setting before, value) -> setting after, read back.
  struct Image {
    int before, value, after, reads;
  };
  EXPECT_EQ(set(u"IMAGEFRAME", QeResBuf::newInt16(5003, 0)), 0);
  EXPECT_TRUE(hasEntry(u"ACAD_IMAGE_VARS"));
  EXPECT_EQ(db->getFRAME(), 3);
  for (const Image& c : {Image{1, 1, 1, 1}, Image{2, 1, 2, 1}, Image{2, 2, 3, 2}, Image{3, 0, 0, 0},
                         Image{-1, 1, 1, 1}, Image{7, 2, 3, 2}}) {
    QeDbRasterVariables::openRasterVariables(db.get(), QeDb::kForWrite)->varsImpl()->m_imageFrame =
        static_cast<std::int16_t>(c.before);
    EXPECT_EQ(set(u"IMAGEFRAME", QeResBuf::newInt16(5003, static_cast<std::int16_t>(c.value))), 0) << c.before;
    EXPECT_EQ(rasterSetting(), c.after) << c.before << " " << c.value;
    EXPECT_EQ(get(u"IMAGEFRAME")->getInt16(), c.reads) << c.before << " " << c.value;
  }
  // Settings out of the usual range read as shown.
  QeDbRasterVariables::openRasterVariables(db.get(), QeDb::kForWrite)->varsImpl()->m_imageFrame = 7;
  EXPECT_EQ(get(u"IMAGEFRAME")->getInt16(), 1);

  // OLEFRAME: a variable holding the value, removed again for 2.
  EXPECT_EQ(set(u"OLEFRAME", byte(0)), 0);
  QeSmartPtr<QeDbDictionaryVar> var = getDictionaryVar(db.get(), QeString(u"OLEFRAME"), QeDb::kForRead);
  ASSERT_TRUE(var);
  EXPECT_EQ(var->value(), QeString(u"0"));
  var.release();
  EXPECT_EQ(get(u"OLEFRAME")->getInt8(), 0);
  getDictionaryVar(db.get(), QeString(u"OLEFRAME"), QeDb::kForWrite)->setValue(QeString());
  EXPECT_EQ(get(u"OLEFRAME")->getInt8(), 2);
  getDictionaryVar(db.get(), QeString(u"OLEFRAME"), QeDb::kForWrite)->setValue(QeString(u"1"));
  EXPECT_EQ(get(u"OLEFRAME")->getInt8(), 1);
  EXPECT_EQ(set(u"OLEFRAME", byte(2)), 0);
  EXPECT_FALSE(getDictionaryVar(db.get(), QeString(u"OLEFRAME"), QeDb::kForRead));
  EXPECT_EQ(get(u"OLEFRAME")->getInt8(), 2);

  // WIPEOUTFRAME: the header, FRAME mixed, the wipeout variables' flag.
  EXPECT_EQ(set(u"WIPEOUTFRAME", QeResBuf::newInt16(5003, 0)), 0);
  EXPECT_EQ(db->getWIPEOUTFRAME(), 0);
  EXPECT_EQ(db->getFRAME(), 3);
  EXPECT_FALSE(QeDbWipeoutVariables::openWipeoutVariables(db.get())->displayFrame());
  EXPECT_EQ(set(u"WIPEOUTFRAME", QeResBuf::newInt16(5003, 2)), 0);
  EXPECT_TRUE(QeDbWipeoutVariables::openWipeoutVariables(db.get())->displayFrame());

  // FRAME sets every frame but OLEFRAME, itself last.
  EXPECT_EQ(set(u"OLEFRAME", byte(1)), 0);
  EXPECT_EQ(set(u"FRAME", QeResBuf::newInt16(5003, 0)), 0);
  EXPECT_EQ(get(u"IMAGEFRAME")->getInt16(), 0);
  EXPECT_EQ(db->getWIPEOUTFRAME(), 0);
  EXPECT_FALSE(QeDbWipeoutVariables::openWipeoutVariables(db.get())->displayFrame());
  EXPECT_EQ(db->getFRAME(), 0);
  EXPECT_EQ(get(u"OLEFRAME")->getInt8(), 1);
  for (const char16_t* name : {u"IMAGEFRAME", u"OLEFRAME", u"VIEWCTR"})
    EXPECT_NE(qedbSysVarInfo(QeString(name)), nullptr) << QeString(name).toUtf8();
  EXPECT_EQ(qedbSysVarInfo(QeString(u"VIEWCTR"))->setFn, nullptr);
}

// The view protocols for a test's life, taken back only when it registered
// them.
struct ViewProtocols {
  bool ours = !QeAbstractViewPE::desc();
  ViewProtocols() {
    if (ours) qedbAdapterProtocolsInitClasses();
  }
  ~ViewProtocols() {
    if (ours) qedbAdapterProtocolsUninitClasses();
  }
};

// The active viewport's settings by name: model space reads the first
// "*Active" record; stores check their ranges before anything changes.
TEST_F(SysVarDict, ActiveViewportVariablesReadAndStoreTheViewport) {
  ViewProtocols protocols;
  auto set = [&](const char16_t* name, QeResBufPtr value) {
    return errorCode([&] { db->setSysVar(QeString(name), value.get()); });
  };
  auto get = [&](const char16_t* name) { return qedbGetSysVarByName(db.get(), QeString(name)); };
  auto point2 = [](double x, double y) {
    QeResBufPtr rb = QeResBuf::newWithRestype(5002);
    rb->setPoint3d(QeGePoint3d(x, y, 0.0));
    return rb;
  };
  auto record = [&] {
    QeDbObjectPtr table = db->viewportTableId().openObjectOrThrow();
    QeDbObjectPtr object = qedbViewportTableFindActiveRecordId(QeDbSymbolTable::cast(table.get()).get()).openObjectOrThrow();
    return QeSmartPtr<QeDbViewportRecord>(dynamic_cast<QeDbViewportRecord*>(object.get()));
  };
  ASSERT_TRUE(db->getTILEMODE());
  ASSERT_TRUE(record());
  EXPECT_EQ(get(u"VIEWSIZE")->getDouble(), record()->viewInfo().viewHeight);
  EXPECT_EQ(get(u"VIEWTWIST")->restype(), 5008);
  EXPECT_EQ(get(u"SNAPANG")->restype(), 5004);
  EXPECT_TRUE(get(u"VIEWDIR")->getPoint3d().isEqualTo(QeGePoint3d(0, 0, 1)));
  EXPECT_EQ(get(u"TARGET")->getPoint3d(), record()->viewInfo().viewTarget);
  EXPECT_EQ(get(u"VIEWMODE")->restype(), 5010);

  struct Case {
    const char16_t* name;
    int value;
    int code;
  };
  for (const Case& c : {Case{u"GRIDDISPLAY", 0, 0}, Case{u"GRIDDISPLAY", 16, 5}, Case{u"GRIDDISPLAY", -1, 5},
                        Case{u"GRIDDISPLAY", 10, 0}, Case{u"GRIDMAJOR", 0, 5}, Case{u"GRIDMAJOR", 101, 5},
                        Case{u"GRIDMAJOR", 1, 0}, Case{u"GRIDMAJOR", 100, 0}, Case{u"UCSICON", 4, 5},
                        Case{u"UCSICON", -1, 5}, Case{u"UCSICON", 2, 0}, Case{u"UCSICON", 3, 0},
                        Case{u"SNAPISOPAIR", 7, 0}, Case{u"GRIDMODE", 1, 0}, Case{u"SNAPMODE", 1, 0},
                        Case{u"SNAPSTYL", 1, 0}, Case{u"UCSFOLLOW", 1, 0}, Case{u"UCSVP", 0, 0}}) {
    const int before = get(c.name)->getInt16();
    EXPECT_EQ(set(c.name, QeResBuf::newInt16(5003, static_cast<std::int16_t>(c.value))), c.code)
        << QeString(c.name).toUtf8() << " " << c.value;
    EXPECT_EQ(get(c.name)->getInt16(), c.code ? before : c.value) << QeString(c.name).toUtf8() << " " << c.value;
  }
  EXPECT_TRUE(record()->isUcsIconOn());
  EXPECT_TRUE(record()->isUcsIconAtOrigin());
  EXPECT_TRUE(record()->isGridOn());
  EXPECT_EQ(record()->snapIsoPair(), 7);
  // The on/off variables read a boolean buffer as well; any non-zero 16-bit
  // value is on.
  for (const char16_t* name : {u"GRIDMODE", u"SNAPMODE", u"SNAPSTYL", u"UCSFOLLOW", u"UCSVP"}) {
    EXPECT_EQ(set(name, QeResBuf::newBool(290, false)), 0) << QeString(name).toUtf8();
    EXPECT_EQ(get(name)->getInt16(), 0) << QeString(name).toUtf8();
    EXPECT_EQ(set(name, QeResBuf::newInt16(5003, 7)), 0) << QeString(name).toUtf8();
    EXPECT_EQ(get(name)->getInt16(), 1) << QeString(name).toUtf8();
  }

  // SNAPUNIT: both coordinates above 1e-13, the bound itself refused.
  EXPECT_EQ(set(u"SNAPUNIT", point2(1e-13, 1.0)), 5);
  EXPECT_EQ(set(u"SNAPUNIT", point2(2e-13, 2e-13)), 0);
  EXPECT_EQ(record()->snapSpacing(), QeGePoint2d(2e-13, 2e-13));
  EXPECT_EQ(set(u"GRIDUNIT", point2(0.5, 0.25)), 0);
  EXPECT_EQ(record()->gridSpacing(), QeGePoint2d(0.5, 0.25));
  QeResBufPtr elevation = QeResBuf::newDouble(5001, 2.5);
  EXPECT_EQ(set(u"ELEVATION", elevation), 0);
  EXPECT_EQ(record()->viewInfo().elevation, 2.5);
  EXPECT_EQ(get(u"ELEVATION")->getDouble(), 2.5);
  for (const char16_t* name : {u"BACKZ", u"FRONTZ", u"LENSLENGTH", u"TARGET", u"VIEWDIR", u"VIEWMODE", u"VIEWSIZE",
                               u"VIEWTWIST"})
    EXPECT_EQ(qedbSysVarInfo(QeString(name))->setFn, nullptr) << QeString(name).toUtf8();

  // A perspective view in model space: shaded at least, and a visual
  // style; anything else under the style's id gives way to "Wireframe".
  const QeDbObjectId wireframe = [&] {
    QeDbObjectPtr object = db->visualStyleDictionaryId(true).openObjectOrThrow(QeDb::kForWrite);
    auto* styles = dynamic_cast<QeDbDictionary*>(object.get());
    const QeDbObjectId existing = styles->getIdAt(QeString(u"Wireframe"));
    if (!existing.isNull()) return existing;
    QeDbDictionaryPtr stand = QeDbDictionary::createObject();
    return styles->putByName(QeString(u"Wireframe"), stand.get());
  }();
  {
    QeDbObjectPtr table = db->viewportTableId().openObjectOrThrow();
    QeDbObjectPtr active = qedbViewportTableFindActiveRecordId(QeDbSymbolTable::cast(table.get()).get())
                               .openObjectOrThrow(QeDb::kForWrite);
    QeDbAbstractViewportData::of(active.get())->setVisualStyle(active.get(), db->layerZeroId());
  }
  EXPECT_EQ(set(u"PERSPECTIVE", QeResBuf::newInt16(5003, 1)), 0);
  EXPECT_EQ(get(u"PERSPECTIVE")->getInt16(), 1);
  EXPECT_EQ(record()->viewInfo().visualStyle, wireframe);
  EXPECT_EQ(get(u"VIEWMODE")->getInt32() & 1, 1);
}

// What the user sees comes from the graphics view showing the active
// viewport: size, twist, lens, projection, clipping and direction follow the
// view, not the record it was set up from; without a view the record answers.
TEST_F(SysVarDict, LiveViewVariablesReadTheAttachedGraphicsView) {
  ViewProtocols protocols;
  auto get = [&](const char16_t* name) { return qedbGetSysVarByName(db.get(), QeString(name)); };
  auto attach = [&](QeGsView* view) {
    QeDbObjectPtr table = db->viewportTableId().openObjectOrThrow();
    QeDbObjectPtr active = qedbViewportTableFindActiveRecordId(QeDbSymbolTable::cast(table.get()).get()).openObjectOrThrow();
    QeDbAbstractViewportData::of(active.get())->setGsView(active.get(), view);
  };
  ASSERT_TRUE(db->getTILEMODE());
  const double recordSize = get(u"VIEWSIZE")->getDouble();
  const double recordLens = get(u"LENSLENGTH")->getDouble();
  const int recordMode = get(u"VIEWMODE")->getInt32();
  ASSERT_EQ(recordMode & 7, 0);

  QeGsViewImpl view;
  const QeGePoint3d target(1.0, 2.0, 0.0);
  const QeGeVector3d up = QeGeVector3d(1.0, 1.0, 0.0).normal();
  view.setView(target + QeGeVector3d(0.0, 0.0, 10.0), target, up, 20.0, 20.0, QeGsView::kPerspective);
  view.setLensLength(85.0);
  view.setEnableFrontClip(true);
  attach(&view);
  EXPECT_EQ(get(u"VIEWSIZE")->getDouble(), 20.0);
  ASSERT_NE(recordSize, 20.0);
  EXPECT_EQ(get(u"LENSLENGTH")->getDouble(), 85.0);
  ASSERT_NE(recordLens, 85.0);
  EXPECT_NEAR(get(u"VIEWTWIST")->getDouble(), qedbViewTwist(QeGeVector3d(0.0, 0.0, 10.0), up), 1e-12);
  EXPECT_NE(get(u"VIEWTWIST")->getDouble(), 0.0);
  // Perspective and front clipping from the view; follow and the eye bit
  // stay the record's.
  EXPECT_EQ(get(u"VIEWMODE")->getInt32(), (recordMode & ~7) | 1 | 2);
  EXPECT_TRUE(get(u"VIEWDIR")->getPoint3d().isEqualTo(QeGePoint3d(0.0, 0.0, 10.0)));
  // The line of sight through the view's target meets the XY plane there.
  EXPECT_TRUE(get(u"VIEWCTR")->getPoint3d().isEqualTo(target));

  attach(nullptr);
  EXPECT_EQ(get(u"VIEWSIZE")->getDouble(), recordSize);
  EXPECT_EQ(get(u"LENSLENGTH")->getDouble(), recordLens);
  EXPECT_EQ(get(u"VIEWMODE")->getInt32(), recordMode);
}

}  // namespace

// Each entry converts through the conversion of its kind of value, and the
// variables shown as stored carry none.
TEST_F(SysVarDict, EntriesConvertThroughTheConversionOfTheirKind) {
  using Convert = void (*)(QeDbDatabase*, QeResBuf*, std::int32_t);
  const std::pair<Convert, std::vector<const char16_t*>> table[] = {
      {&qedbConvertBool,
       {u"DIMSHO", u"LWDISPLAY", u"INTERSECTIONDISPLAY", u"HIDETEXT", u"REALWORLDSCALE", u"SAVEROUNDTRIP",
        u"DxfTextAdjustAlignment", u"RecomputeDimBlocksRequired", u"DIMALT", u"DIMLIM", u"DIMSAH", u"DIMSD1",
        u"DIMSD2", u"DIMSE1", u"DIMSE2", u"DIMSOXD", u"DIMTIH", u"DIMTIX", u"DIMTOFL", u"DIMTOH", u"DIMTOL",
        u"DIMUPT", u"DIMFXLON", u"DIMTXTDIRECTION"}},
      {&qedbConvertInt8,
       {u"ANNOTATIVEDWG", u"DRAWORDERCTL", u"SOLIDHIST", u"SHOWHIST", u"LIGHTGLYPHDISPLAY", u"TILEMODELIGHTSYNCH",
        u"AcisProxyMode", u"DIMALTTZ", u"DIMALTZ", u"DIMTOLJ", u"DIMTZIN", u"DIMZIN"}},
      {&qedbConvertCodePage, {u"DWGCODEPAGE"}},
      {&qedbConvertColor, {u"CECOLOR", u"INTERFERECOLOR", u"DIMCLRD", u"DIMCLRE", u"DIMCLRT", u"DIMTFILLCLR"}},
      {&qedbConvertTextStyleName, {u"DIMTXSTY"}},
      {&qedbConvertLayerName, {u"CLAYER"}},
      {&qedbConvertLinetypeName, {u"CELTYPE", u"DIMLTYPE", u"DIMLTEX1", u"DIMLTEX2"}},
      {&qedbConvertDimStyleName, {u"DIMSTYLE"}},
      {&qedbConvertUcsName, {u"PUCSBASE", u"UCSBASE"}},
      {&qedbConvertBlockName, {u"DIMBLK", u"DIMBLK1", u"DIMBLK2", u"DIMLDRBLK"}},
      {&qedbConvertMlineStyleName, {u"CMLSTYLE"}},
      {&qedbConvertTableStyleName, {u"CTABLESTYLE"}},
      {&qedbConvertMleaderStyleName, {u"CMLEADERSTYLE"}},
      {&qedbConvertDetailViewStyleName, {u"CVIEWDETAILSTYLE"}},
      {&qedbConvertSectionViewStyleName, {u"CVIEWSECTIONSTYLE"}},
      {&qedbConvertNothing, {u"CETRANSPARENCY"}},
      {&qedbConvertMaterialName, {u"CMATERIAL"}},
      {&qedbConvertVisualStyleName, {u"INTERFEREOBJVS", u"INTERFEREVPVS", u"DRAGVS"}},
      {&qedbConvertDimSeparator, {u"DIMDSEP"}},
      {nullptr, {u"ANGBASE", u"ORTHOMODE", u"DIMASO", u"TILEMODE", u"DIMADEC", u"INSBASE", u"ELEVATION"}},
  };
  for (const auto& [convert, names] : table) {
    for (const char16_t* name : names) {
      SCOPED_TRACE(QeString(name).toUtf8());
      QeSmartPtr<QeSysVarInfo> info = qedbSysVarInfo(QeString(name));
      ASSERT_TRUE(info);
      EXPECT_EQ(info->convertFn, convert);
    }
  }
}
