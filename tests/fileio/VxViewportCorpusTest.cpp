// The viewport-entity records of the sample drawings of releases 14 and
// 2000: after the load each viewport a record names is on exactly when the
// record is active.

#include "DwgLoadSupport.h"

#include <string>

#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/layouts/QeDbViewport.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbUcsRecords.h"

namespace {

using VxViewportCorpus = DwgLoadTest;

TEST_F(VxViewportCorpus, ViewportsAreOnExactlyWhenTheirRecordsAreActive) {
  int checked = 0;
  for (const char* file : {"sample_AC1014.dwg", "sample_R14.dwg", "sample_AC1015.dwg", "sample_2000.dwg"}) {
    SCOPED_TRACE(file);
    const std::vector<uint8_t> bytes = dwgCorpusFile(std::string("drawings/") + file);
    if (bytes.empty()) continue;
    QeDbDatabasePtr db = dwgNewDatabase();
    QeStreamBufPtr stream = dwgMemoryStream(bytes);
    ASSERT_EQ(dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get()); }), 0);
    // Not every file of these releases has the table.
    QeDbObjectPtr tableObject;
    if (db->vxTableId().openObject(tableObject, QeDb::kForRead) != 0) continue;
    auto* table = dynamic_cast<QeDbSymbolTable*>(tableObject.get());
    ASSERT_NE(table, nullptr);
    for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table); !it->done(); it->step()) {
      QeDbObjectPtr recordObject;
      ASSERT_EQ(it->getRecordId().openObject(recordObject, QeDb::kForRead), 0);
      auto* record = dynamic_cast<QeDbVXTableRecord*>(recordObject.get());
      ASSERT_NE(record, nullptr);
      QeDbObjectPtr viewportObject;
      if (record->viewportId().openObject(viewportObject, QeDb::kForRead) != 0) continue;
      auto* viewport = dynamic_cast<QeDbViewport*>(viewportObject.get());
      ASSERT_NE(viewport, nullptr);
      bool on = false;
      ASSERT_EQ(dwgResultOf([&] { on = viewport->isOn(); }), 0);
      EXPECT_EQ(on, record->isActive());
      ++checked;
    }
  }
  if (!checked) GTEST_SKIP() << "no viewport-entity records in the corpus";
}

}  // namespace
