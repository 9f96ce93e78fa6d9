// System variables by name through the dictionary of entries.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "../core_test_support.h"
#include "../layouts_support.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbHeaderVars.h"
#include "database/core/QeDbSysVarChecks.h"
#include "database/core/QeSysVarInfo.h"
#include "database/core/QeDxfGroupCodes.h"
#include "database/layouts/QeDbLayoutsModule.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbLayerTable.h"
#include "database/tables/QeDbSymbolTableImpl.h"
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
    coreTestRegisterClasses();
    qedbTablesInitClasses();
    qedbRecordsInitClasses();
    qedbBlocksInitClasses();
    qedbLayoutsInitClasses();
    db = QeDbDatabasePtr(new QeDbDatabase(&host), kQeAdoptRef);
    db->initializeNew(1);
    qedbRegisterSysVarDictionaries();
  }
  void TearDown() override {
    qedbUnregisterSysVarDictionaries();
    db.release();
    qedbTablesInstallCreationFunctions();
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
  for (int i = 0; i < qedbHeaderVariableCount(); ++i) {
    const QeString name(qedbHeaderVariableTable()[i].name);
    EXPECT_NE(dict->objectByKey(name).get(), nullptr) << name.toUtf8();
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
      {u"ltscale", QeResBuf::newInt16(5003, 3), 0, 3.0},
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
  EXPECT_DOUBLE_EQ(db->getLTSCALE(), 3.0);
  EXPECT_EQ(db->getATTMODE(), 2);
  EXPECT_THROW(db->setSysVar(QeString(u"ATTMODE"), QeResBuf::newInt16(5003, 3).get()), QeError_InvalidSysvarValue);
  EXPECT_THROW(db->setSysVar(QeString(u"DIMADEC"), QeResBuf::newInt16(179, 9).get()), QeError_InvalidSysvarValue);
  EXPECT_EQ(db->getATTMODE(), 2);
  EXPECT_EQ(db->getDIMADEC(), 8);
}

}  // namespace
