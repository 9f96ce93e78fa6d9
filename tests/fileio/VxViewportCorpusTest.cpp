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
    QeDbObjectPtr tableObject = db->vxTableId().openObjectOrThrow(QeDb::kForRead);
    auto* table = dynamic_cast<QeDbSymbolTable*>(tableObject.get());
    ASSERT_NE(table, nullptr);
    for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table); !it->done(); it->step()) {
      QeDbObjectPtr recordObject = it->getRecordId().openObjectOrThrow(QeDb::kForRead);
      auto* record = dynamic_cast<QeDbVXTableRecord*>(recordObject.get());
      ASSERT_NE(record, nullptr);
      QeDbObjectPtr viewportObject;
      if (record->viewportId().openObject(viewportObject, QeDb::kForRead) != 0) continue;
      auto* viewport = dynamic_cast<QeDbViewport*>(viewportObject.get());
      ASSERT_NE(viewport, nullptr);
      EXPECT_EQ(viewport->isOn(), record->isActive()) << record->getName().toUtf8();
      ++checked;
    }
  }
  if (!checked) GTEST_SKIP() << "corpus missing";
}

}  // namespace
