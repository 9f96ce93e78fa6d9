// The surfaces of the corpus drawings load as their own classes with every
// bit of their records read, and each record goes through the DWG filers in
// memory unchanged.

#include "DwgLoadSupport.h"

#include <algorithm>
#include <string>
#include <vector>

#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/core/QeStubBTree.h"
#include "database/core/QeDbFileLoadHook.h"
#include "database/entities/solids/QeDbSurface.h"

namespace {

class SurfaceCorpus : public DwgLoadTest {
protected:
  static std::vector<QeDbSurfacePtr> surfacesOf(QeDbDatabase* db) {
    std::vector<QeDbSurfacePtr> found;
    for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step()) {
      QeDbObjectPtr object;
      if (QeDbObjectId(it.current()).openObject(object, QeDb::kForRead) != 0) continue;
      if (auto* s = dynamic_cast<QeDbSurface*>(object.get())) found.push_back(QeDbSurfacePtr(s));
    }
    return found;
  }
};

TEST_F(SurfaceCorpus, SurfacesLoadAsTheirClassesAndWriteBackUnchanged) {
  int checked = 0;
  for (const char* file : {"surfaces/surfaces_2010.dwg", "surfaces/surfaces_2013.dwg"}) {
    SCOPED_TRACE(file);
    const std::vector<uint8_t> bytes = dwgCorpusFile(std::string("drawings/") + file);
    if (bytes.empty()) continue;
    host().codes.clear();
    QeDbDatabasePtr db = dwgNewDatabase();
    QeStreamBufPtr stream = dwgMemoryStream(bytes);
    ASSERT_EQ(dwgResultOf([&] { qedbReadDrawing(db.get(), stream.get()); }), 0);
    // No record had bits left over, none failed.
    EXPECT_EQ(std::count(host().codes.begin(), host().codes.end(), 83), 0);
    const std::vector<QeDbSurfacePtr> surfaces = surfacesOf(db.get());
    EXPECT_EQ(surfaces.size(), 2u);
    const int version = db->loadedFileVersion();
    for (const QeDbSurfacePtr& s : surfaces) {
      SCOPED_TRACE(s->classDescriptor()->className().toUtf8());
      // The modeler data and the surface's own fields as files, copies and
      // undo hold them: write, read into a new surface, write again.
      const auto write = [&](const QeDbSurface* from, QeDbCopyFiler& to) {
        to.setVersion(version, 0);
        from->modelerImpl()->writeDwgModeler(&to);
        qedbFieldsWriteDwg(from->ownFieldList(), from, &to);
      };
      for (int type : {QeDbFilerType::kFile, QeDbFilerType::kCopy, QeDbFilerType::kUndo}) {
        SCOPED_TRACE(type);
        QeDbCopyFiler first(db.get(), type);
        write(s.get(), first);
        first.rewind();
        QeRxObjectPtr made = s->classDescriptor()->newInstance();
        QeDbSurfacePtr back = QeDbSurface::cast(made.get());
        ASSERT_TRUE(back);
        back->modelerImpl()->readDwgModeler(back.get(), &first);
        qedbFieldsReadDwg(back->ownFieldList(), back.get(), &first);
        EXPECT_EQ(first.bytesRemaining(), 0);
        QeDbCopyFiler second(db.get(), type);
        write(back.get(), second);
        EXPECT_EQ(second.bytes(), first.bytes());
      }
      ++checked;
    }
  }
  if (!checked) GTEST_SKIP() << "corpus missing";
}

}  // namespace
