/*
 * Starts the engine at most once per run for the tests that need it, reads drawings through it and
 * walks their entities. One flag ties start to stop: reading a drawing sets it, and the test
 * environment tears down only what was started. The release 12 comparison builds on the rest: it
 * writes a database to a temporary file, reads that back as a second database and reduces model
 * space to a multiset of names, so two saves can be subtracted from each other.
 */
#include "module_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "database/core/QeStubBTree.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/solids/QeDbModelerEntities.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "fileio/dwg/r12/QeDwgR12FileWriter.h"
#include "kernel/QeStreamBuf.h"
#include "fileio/QeFileIoModule.h"
#include "host/ExServices.h"
#include "host/ExStaticModules.h"
#include "kernel/QeRxSystemServices.h"

namespace {

// Built at the first call; the engine and each database made here are handed the address of this
// same object.
ExServices& services() {
  static ExServices instance;
  return instance;
}

bool g_started = false;

class EngineEnvironment : public ::testing::Environment {
public:
  // Stops in the reverse order of the start, the file module before the engine, and does nothing
  // when no test started them.
  void TearDown() override {
    if (!g_started) return;
    g_started = false;
    qeFileIoUninitModule();
    UninitEngine();
  }
};

// The initializer matters, not the pointer: it registers the environment before main runs the
// tests, and GoogleTest then owns and deletes it.
[[maybe_unused]] ::testing::Environment* const g_engine =
    ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

}  // namespace

void startModelerEngine() {
  if (g_started) return;
  g_started = true;
  SetStaticModuleMap(ExStaticModuleMap());
  InitEngine(&services());
  qeFileIoInitModule();
}

QeSmartPtr<QeDbDatabase> readCorpusDrawing(const std::string& name) {
  startModelerEngine();
  const std::string path = std::string(LUMETRA_CORPUS_DIR) + "/drawings/" + name;
  if (!std::filesystem::exists(path)) return QeSmartPtr<QeDbDatabase>();
  return readDrawingFile(path);
}

QeSmartPtr<QeDbDatabase> readDrawingFile(const std::string& path) {
  startModelerEngine();
  QeSmartPtr<QeDbDatabase> db(new QeDbDatabase(&services()), kQeAdoptRef);
  db->readFile(QeString::fromUtf8(path));
  return db;
}

// An object that does not open is passed over. The entity is held open only for the length of the
// visit, so a visitor should keep its id, not its address.
void forEachModelerEntity(QeDbDatabase& db, const std::function<void(QeDbModelerEntity&)>& visit) {
  for (QeStubBTree::Iterator it = db.handleTree()->iterator(); !it.done(); it.step()) {
    QeDbObjectPtr object;
    if (QeDbObjectId(it.current()).openObject(object, QeDb::kForRead) != 0) continue;
    if (auto* solid = dynamic_cast<QeDbModelerEntity*>(object.get())) visit(*solid);
  }
}

// The entities of model space, opened for read, in order.
void forEachInModelSpace(QeDbDatabase& db, const std::function<void(QeDbEntity&)>& visit) {
  QeDbObjectPtr space = db.modelSpaceId().openObjectOrThrow(QeDb::kForRead);
  auto* model = dynamic_cast<QeDbBlockTableRecord*>(space.get());
  // A failed assertion returns from this function only; the caller carries on as if model space
  // were empty.
  ASSERT_NE(model, nullptr);
  for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(model); !it->done(); it->step()) {
    QeDbObjectPtr object;
    if (it->objectId().openObject(object, QeDb::kForRead) != 0) continue;
    if (auto* entity = dynamic_cast<QeDbEntity*>(object.get())) visit(*entity);
  }
}

// The classes of model space in the drawing saved as release 12 and read
// back; a block reference also names its block, an anonymous one by its
// kind ("*X"), with "empty" when it holds nothing.
std::multiset<std::string> savedAsRelease12(QeDbDatabase& db) {
  // The process id keeps test programs running side by side from writing over each other's file.
  const std::string path =
      (std::filesystem::temp_directory_path() / ("solids_r12_" + std::to_string(::getpid()) + ".dwg")).string();
  {
    QeMemoryStreamPtr out = QeMemoryStream::createNew(4096);
    qeWriteR12Dwg(&db, out.get());
    std::vector<char> bytes(static_cast<std::size_t>(out->length()));
    out->rewind();
    out->readBytes(bytes.data(), bytes.size());
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read back.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  QeSmartPtr<QeDbDatabase> r12 = readDrawingFile(path);
  std::filesystem::remove(path);
  std::multiset<std::string> classes;
  forEachInModelSpace(*r12, [&](QeDbEntity& e) {
    std::string kind = e.classDescriptor()->className().toUtf8();
    if (auto* reference = dynamic_cast<QeDbBlockReference*>(&e)) {
      QeDbObjectPtr block = reference->blockTableRecord().openObjectOrThrow(QeDb::kForRead);
      auto* record = dynamic_cast<QeDbBlockTableRecord*>(block.get());
      ASSERT_NE(record, nullptr);
      std::string name = record->getName().toUtf8();
      // Cuts "*U12" to "*U", so a block numbered differently in the two saves still compares
      // equal.
      if (qedbblock::isAnonymous(record)) name = name.substr(0, 2);
      kind += " " + name;
      if (qedbblock::makeIterator(record)->done()) kind += " empty";
    }
    classes.insert(kind);
  });
  return classes;
}

std::multiset<std::string> release12PlacesOfSolids(QeDbDatabase& db) {
  std::vector<QeDbObjectId> solids;
  forEachInModelSpace(db, [&](QeDbEntity& e) {
    if (dynamic_cast<QeDbModelerEntity*>(&e)) solids.push_back(e.objectId());
  });
  const std::multiset<std::string> with = savedAsRelease12(db);
  std::size_t kept = 0;
  forEachInModelSpace(db, [&](QeDbEntity& e) { kept += dynamic_cast<QeDbModelerEntity*>(&e) != nullptr; });
  EXPECT_EQ(kept, solids.size());
  for (const char* kind : {"AcDb3dSolid", "AcDbRegion", "AcDbBody"}) EXPECT_EQ(with.count(kind), 0u) << kind;

  for (const QeDbObjectId& id : solids) id.openObjectOrThrow(QeDb::kForWrite)->erase();
  const std::multiset<std::string> without = savedAsRelease12(db);
  std::multiset<std::string> places;
  // Counts matter: a name held three times with the solids and once without them lands in the
  // result twice.
  std::set_difference(with.begin(), with.end(), without.begin(), without.end(),
                      std::inserter(places, places.begin()));
  // The difference ignores names found only in the second save; this sum catches them. With {a, b}
  // against {a, c}, the places are {b}, and 2 is not 2 + 1.
  EXPECT_EQ(with.size(), without.size() + places.size());
  EXPECT_EQ(places.size(), solids.size());
  return places;
}
