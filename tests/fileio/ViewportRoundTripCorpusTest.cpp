// The viewports and named views of real drawings prepared for an older
// version and restored as after reading it: each gives back what it held.

#include "DwgLoadSupport.h"

#include <sstream>
#include <string>
#include <vector>

#include "tests/database/core/CoreTestFilers.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeResBuf.h"
#include "database/layouts/QeDbViewTableRecord.h"
#include "database/layouts/QeDbViewport.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"

namespace {

class ViewportRoundTrip : public DwgLoadTest {};

std::string valueText(const DxfGroup& g) {
  std::ostringstream out;
  out.precision(17);
  if (const auto* i = std::get_if<std::int64_t>(&g.value)) out << *i;
  if (const auto* d = std::get_if<double>(&g.value)) out << *d;
  if (const auto* s = std::get_if<QeString>(&g.value)) out << s->toUtf8();
  if (const auto* p = std::get_if<QeGePoint3d>(&g.value)) out << p->x << "," << p->y << "," << p->z;
  return out.str();
}

// What a reader of the drawing sees of the object: its groups, its extended
// data and whether it has an extension dictionary.
std::string dumpOf(QeDbDatabase* db, const QeDbObject* object) {
  MemoryDxfFiler out;
  out.db = db;
  object->writeDxfFields(&out);
  std::ostringstream text;
  text.precision(17);
  for (const DxfGroup& g : out.groups) text << g.code << "=" << valueText(g) << "\n";
  for (QeResBufPtr rb = object->xdataFor(QeString()); rb; rb = rb->next()) text << "xdata " << rb->restype() << "\n";
  const QeDbObjectId extension = object->extensionDictionaryId();
  text << "extension " << (extension.isNull() || extension.isErased() ? "none" : "kept") << "\n";
  return text.str();
}

std::vector<QeDbObjectId> viewportsOf(QeDbDatabase* db) {
  std::vector<QeDbObjectId> ids;
  QeDbObjectPtr table = db->blockTableId().openObjectOrThrow();
  for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(static_cast<QeDbSymbolTable*>(table.get()));
       !it->done(); it->step()) {
    QeDbObjectPtr block = it->getRecordId().openObjectOrThrow();
    for (const QeDbObjectId& id : qedbBlockImpl(block.get())->entities) {
      QeDbObjectPtr entity = id.openObjectOrThrow(QeDb::kForRead, true);
      if (dynamic_cast<QeDbViewport*>(entity.get())) ids.push_back(id);
    }
  }
  return ids;
}

std::vector<QeDbObjectId> viewsOf(QeDbDatabase* db) {
  std::vector<QeDbObjectId> ids;
  QeDbObjectPtr table = db->viewTableId().openObjectOrThrow();
  for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(static_cast<QeDbSymbolTable*>(table.get()));
       !it->done(); it->step())
    ids.push_back(it->getRecordId());
  return ids;
}

// Prepares the object for the version and restores it as a load of that
// version would; the dump before and after.
void prepareAndRestore(QeDbDatabase* db, const QeDbObjectId& id, int version, std::string& before,
                       std::string& after) {
  QeDbObjectPtr object = id.openObjectOrThrow(QeDb::kForWrite);
  before = dumpOf(db, object.get());
  object->impl()->saveRoundTripData(object.get(), 0, version);
  object->impl()->restoreRoundTripData(object.get(), 0, version);
  after = dumpOf(db, object.get());
}

}  // namespace

TEST_F(ViewportRoundTrip, CorpusViewportsAndViewsComeBackFromOlderVersions) {
  int viewports = 0, views = 0;
  for (const char* file : {"sample_AC1018.dwg", "sample_AC1021.dwg", "sample_AC1024.dwg", "sample_AC1027.dwg"}) {
    SCOPED_TRACE(file);
    for (int version : {21, 23, 25}) {
      SCOPED_TRACE(version);
      // A fresh load each time: the preparation is once per object and load.
      QeDbDatabasePtr db = dwgLoadCorpusDrawing(file);
      if (!db) GTEST_SKIP() << "corpus missing";
      for (const QeDbObjectId& id : viewportsOf(db.get())) {
        SCOPED_TRACE(id.handle().toString().toUtf8());
        std::string before, after;
        prepareAndRestore(db.get(), id, version, before, after);
        EXPECT_EQ(after, before);
        ++viewports;
      }
      if (version == 23) continue;
      for (const QeDbObjectId& id : viewsOf(db.get())) {
        SCOPED_TRACE(id.handle().toString().toUtf8());
        std::string before, after;
        prepareAndRestore(db.get(), id, version, before, after);
        EXPECT_EQ(after, before);
        ++views;
      }
    }
  }
  EXPECT_GT(viewports, 0);
  EXPECT_GT(views, 0);
}
