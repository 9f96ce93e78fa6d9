// The audit's rule that "ACAD" is the first registered application.

#include <gtest/gtest.h>

#include "tests/database/tables/RecordsTestSupport.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbUcsRecords.h"

namespace {

QeString firstApp(QeDbRegAppTable* table) {
  const QeDbObjectId first = qedbTableImpl(table)->items().front();
  return qedbSymbolTableRecordName(first);
}

}  // namespace

TEST_F(RecordsTest, AuditPutsTheAcadApplicationFirst) {
  struct Case {
    const char* what;
    std::vector<const char16_t*> apps;
    int reported;
    int fixed;
  } cases[] = {
      {"first already", {u"ACAD", u"OTHER"}, 0, 0},
      {"second", {u"OTHER", u"ACAD"}, 1, 1},
      // Created at the end, then moved first.
      {"missing", {u"OTHER"}, 1, 2},
  };
  for (const Case& c : cases) {
    qedbTableImpl(regapps.get())->items().clear();
    qedbTableImpl(regapps.get())->sortedIndex().clear();
    for (const char16_t* name : c.apps) db->addRegAppName(QeString(name));
    RecordingAudit report;
    qedbEnsureAcadRegApp(db.get(), &report);
    EXPECT_EQ(report.errorsFound(), c.reported) << c.what;
    EXPECT_EQ(report.errorsFixed(), 0) << c.what;
    RecordingAudit fix;
    fix.setFixing(true);
    qedbEnsureAcadRegApp(db.get(), &fix);
    EXPECT_EQ(fix.errorsFixed(), c.fixed) << c.what;
    EXPECT_EQ(firstApp(regapps.get()), QeString(u"ACAD")) << c.what;
    EXPECT_FALSE(regapps->getIdAt(QeString(u"OTHER")).isNull()) << c.what;
    RecordingAudit again;
    qedbEnsureAcadRegApp(db.get(), &again);
    EXPECT_EQ(again.errorsFound(), 0) << c.what;
  }
}

// A record's name is what an open for read would answer, whether the record
// lies in memory closed, is open, is erased, or is no record at all; the
// extended data of an object finds its blocks by those names (an erased
// application's block by none).
TEST_F(RecordsTest, RecordNamesReadAsAnOpenWouldAnswer) {
  db->addRegAppName(QeString(u"MyApp"));
  db->addRegAppName(QeString(u"Gone"));
  const QeDbObjectId app = regapps->getIdAt(QeString(u"MyApp"));
  const QeDbObjectId gone = regapps->getIdAt(QeString(u"Gone"));
  QeSmartPtr<QeDbBlockTableRecord> block = addRecord<QeDbBlockTableRecord>(blocks.get(), u"Part");
  const QeDbObjectId blockId = block->objectId();
  block.release();

  QeSmartPtr<QeDbLayerTableRecord> layer = addLayer(u"Walls");
  QeDbObjectPtr thing(layer.get());
  layer.release();
  thing->setExtendedData(recordsChain({rbString(1001, u"MYAPP"), rbInt16(1070, 7), rbString(1001, u"gone"),
                                       rbInt16(1070, 8)})
                             .get());
  {
    QeDbObjectPtr erased;
    ASSERT_EQ(gone.openObject(erased, QeDb::kForWrite), 0);
    erased->erase();
  }

  struct Case {
    const char* what;
    QeDbObjectId id;
    const char16_t* name;
  } cases[] = {
      {"closed in memory", app, u"MyApp"},
      {"erased: no name", gone, u""},
      {"block: its full name", blockId, u"Part"},
      {"a table, no record", regapps->objectId(), u""},
      {"null", QeDbObjectId(), u""},
  };
  for (const Case& c : cases) EXPECT_EQ(qedbSymbolTableRecordName(c.id), QeString(c.name)) << c.what;
  {
    QeDbObjectPtr open;
    ASSERT_EQ(app.openObject(open, QeDb::kForRead), 0);
    EXPECT_EQ(qedbSymbolTableRecordName(app), QeString(u"MyApp")) << "open";
  }

  QeResBufPtr mine = thing->xdataFor(QeString(u"myapp"));
  ASSERT_TRUE(mine);
  EXPECT_EQ(mine->getString(), QeString(u"MyApp"));
  EXPECT_EQ(mine->nextPtr()->getInt16(), 7);
  EXPECT_FALSE(thing->xdataFor(QeString(u"GONE")));
  EXPECT_FALSE(thing->xdataFor(QeString(u"Other")));
}
