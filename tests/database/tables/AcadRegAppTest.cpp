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
