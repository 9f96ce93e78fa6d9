// The viewport-entity records of the sample drawings of releases 14 and
// 2000: after the load each viewport a record names is on exactly when the
// record is active, and the current paper layout's viewport lists are the
// ones the records give.

#include "DwgLoadSupport.h"

#include <string>

#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbViewport.h"
#include "database/layouts/QeDbViewportEntityTable.h"
#include "database/tables/QeDbBlockTableRecord.h"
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

QeDbLayoutPtr paperLayout(QeDbDatabase* db, int mode) {
  QeDbObjectPtr block = db->paperSpaceId().openObjectOrThrow(QeDb::kForRead);
  const QeDbObjectId layoutId = qedbblock::layoutId(static_cast<QeDbBlockTableRecord*>(block.get()));
  return QeDbLayoutPtr::cast(layoutId.openObjectOrThrow(mode).get());
}

std::vector<QeDbHandle> handles(const std::vector<QeDbObjectId>& ids) {
  std::vector<QeDbHandle> out;
  for (const QeDbObjectId& id : ids) out.push_back(id.handle());
  return out;
}

// The DXF twin numbers its viewports and names the last active one; the
// DWG file records the same through its viewport-entity records.
TEST_F(VxViewportCorpus, CurrentPaperLayoutKeepsTheViewportOrderTheFileRecords) {
  int checked = 0;
  for (const char* stem : {"sample_AC1015", "sample_2000"}) {
    SCOPED_TRACE(stem);
    QeDbDatabasePtr dwg = dwgLoadCorpusDrawing(std::string(stem) + ".dwg");
    QeDbDatabasePtr dxf = dwgLoadCorpusDrawing(std::string(stem) + "_ascii.dxf");
    if (!dwg || !dxf) continue;
    QeDbLayoutPtr fromDwg = paperLayout(dwg.get(), QeDb::kForRead);
    QeDbLayoutPtr fromDxf = paperLayout(dxf.get(), QeDb::kForRead);
    ASSERT_FALSE(fromDwg->currentViewportId().isNull());
    EXPECT_EQ(fromDwg->currentViewportId().handle(), fromDxf->currentViewportId().handle());
    EXPECT_EQ(handles(fromDwg->viewportIds()), handles(fromDxf->viewportIds()));
    EXPECT_EQ(handles(fromDwg->layoutImpl()->viewportActivationOrder),
              handles(fromDxf->layoutImpl()->viewportActivationOrder));
    ++checked;
  }
  if (!checked) GTEST_SKIP() << "no release 2000 drawing with a DXF twin in the corpus";
}

// A chain of records that comes back on itself is damage the drawing
// survives: the lists are dropped and rebuilt from the block.
TEST_F(VxViewportCorpus, ALoopingChainOfRecordsResetsTheViewportLists) {
  QeDbDatabasePtr db = dwgLoadCorpusDrawing("sample_AC1015.dwg");
  if (!db) GTEST_SKIP() << "sample_AC1015.dwg is missing";
  std::vector<QeDbObjectId> records;
  {
    QeDbObjectPtr tableObject = db->vxTableId().openObjectOrThrow(QeDb::kForRead);
    auto* table = dynamic_cast<QeDbSymbolTable*>(tableObject.get());
    ASSERT_NE(table, nullptr);
    for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(table); !it->done(); it->step())
      records.push_back(it->getRecordId());
  }
  ASSERT_GE(records.size(), 3u);
  const QeDbObjectId overall = paperLayout(db.get(), QeDb::kForRead)->overallViewportId();
  // Each record after the first links on to the next, the last back to the
  // second: no record links to itself.
  for (std::size_t i = 1; i < records.size(); ++i) {
    QeDbObjectPtr object = records[i].openObjectOrThrow(QeDb::kForWrite);
    static_cast<QeDbVXTableRecord*>(object.get())->vxImpl()->m_hardRefId =
        records[i + 1 < records.size() ? i + 1 : 1];
  }
  QeDbLayoutPtr layout = paperLayout(db.get(), QeDb::kForWrite);
  EXPECT_EQ(dwgResultOf([&] { qedbRebuildViewportListsFromVxTable(layout.get(), db.get()); }), 0);
  EXPECT_TRUE(layout->layoutImpl()->viewportIds.empty());
  EXPECT_EQ(layout->layoutImpl()->viewportActivationOrder, std::vector<QeDbObjectId>(1));
  EXPECT_EQ(layout->currentViewportId(), overall);
}

}  // namespace
