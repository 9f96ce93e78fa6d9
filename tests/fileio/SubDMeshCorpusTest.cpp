// The two sub-division meshes of the sample drawings: they load as their
// class from every drawing and DXF file, alike in both, without being
// subdivided, and their data goes through the DWG filers unchanged.

#include "DwgLoadSupport.h"

#include <string>
#include <vector>

#include "database/core/QeDbFileLoadHook.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/core/QeStubBTree.h"
#include "database/entities/solids/QeDbSubDMesh.h"
#include "fileio/dxf/QeDbDxfLoader.h"

namespace {

// Loads a corpus file into a new database with load, which picks the reader by the file's ending,
// and gathers its meshes with meshesOf by walking the handle tree. The test pairs the meshes of a
// DWG file with those of its DXF twins by index, so both files must list them in the same handle
// order.
class SubDMeshCorpus : public DwgLoadTest {
protected:
  QeDbDatabasePtr load(const std::string& file) {
    const std::vector<uint8_t> bytes = dwgCorpusFile("drawings/" + file);
    // A missing corpus file gives a null pointer and no failure: the test passes over the version
    // for a drawing but asserts on a DXF twin.
    if (bytes.empty()) return QeDbDatabasePtr();
    QeDbDatabasePtr db = dwgNewDatabase();
    QeStreamBufPtr stream = dwgMemoryStream(bytes);
    EXPECT_EQ(dwgResultOf([&] {
                if (file.ends_with(".dxf"))
                  qedxfLoadDatabase(db.get(), stream.get());
                else
                  qedbReadDrawing(db.get(), stream.get());
              }),
              0)
        << file;
    return db;
  }

  static std::vector<QeDbSubDMeshPtr> meshesOf(QeDbDatabase* db) {
    std::vector<QeDbSubDMeshPtr> found;
    for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step()) {
      QeDbObjectPtr object;
      // An object that does not open is passed over, so a lost mesh shows up in the test as a
      // count other than 2.
      if (QeDbObjectId(it.current()).openObject(object, QeDb::kForRead) != 0) continue;
      if (auto* mesh = dynamic_cast<QeDbSubDMesh*>(object.get())) found.push_back(QeDbSubDMeshPtr(mesh));
    }
    return found;
  }
};

TEST_F(SubDMeshCorpus, MeshesLoadAlikeFromDrawingsAndDxfWithoutSubdividing) {
  // Taken before the first load and compared at the end, so a subdivision step during loading or
  // filing changes the count.
  const std::uint64_t steps = qedbSubDStepCount();
  int checked = 0;
  for (const char* version : {"AC1015", "AC1018", "AC1021", "AC1024", "AC1027"}) {
    const std::string stem = std::string("sample_") + version;
    QeDbDatabasePtr dwg = load(stem + ".dwg");
    if (!dwg) continue;
    const std::vector<QeDbSubDMeshPtr> meshes = meshesOf(dwg.get());
    ASSERT_EQ(meshes.size(), 2u) << stem;
    for (const char* twin : {"_ascii.dxf", "_binary.dxf"}) {
      SCOPED_TRACE(stem + twin);
      QeDbDatabasePtr dxf = load(stem + twin);
      ASSERT_TRUE(dxf);
      const std::vector<QeDbSubDMeshPtr> others = meshesOf(dxf.get());
      ASSERT_EQ(others.size(), 2u);
      for (std::size_t i = 0; i < 2; ++i) {
        const QeDbSubDMeshImpl* a = meshes[i]->meshImpl();
        const QeDbSubDMeshImpl* b = others[i]->meshImpl();
        EXPECT_EQ(a->vertices.size(), b->vertices.size());
        EXPECT_EQ(a->faces, b->faces);
        EXPECT_EQ(a->edges, b->edges);
        EXPECT_EQ(a->creases, b->creases);
        EXPECT_EQ(a->level, b->level);
        EXPECT_EQ(a->overrides, b->overrides);
        EXPECT_FALSE(a->findings.faceList || a->findings.edges);
      }
    }
    for (const QeDbSubDMeshPtr& mesh : meshes) {
      for (int type : {QeDbFilerType::kFile, QeDbFilerType::kCopy, QeDbFilerType::kUndo}) {
        SCOPED_TRACE(type);
        QeDbCopyFiler first(dwg.get(), type);
        // Both filers need the same type and version, or their bytes could not be compared.
        first.setVersion(dwg->loadedFileVersion(), 0);
        mesh->writeDwgFields(&first);
        first.rewind();
        QeDbSubDMeshPtr back = QeDbSubDMesh::createObject();
        dwg->addObject(back.get(), dwg->modelSpaceId());
        back->readDwgFields(&first);
        // Nothing left over means the reader took as many bytes as the writer put out; the second
        // write then shows fields that were read wrongly.
        EXPECT_EQ(first.bytesRemaining(), 0);
        QeDbCopyFiler second(dwg.get(), type);
        second.setVersion(dwg->loadedFileVersion(), 0);
        back->writeDwgFields(&second);
        EXPECT_EQ(second.bytes(), first.bytes());
      }
    }
    ++checked;
  }
  if (!checked) GTEST_SKIP() << "corpus missing";
  EXPECT_EQ(qedbSubDStepCount(), steps);
}

}  // namespace
