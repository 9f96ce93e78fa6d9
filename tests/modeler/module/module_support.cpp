#include "module_support.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "database/core/QeStubBTree.h"
#include "database/entities/solids/QeDbModelerEntities.h"
#include "fileio/QeFileIoModule.h"
#include "host/ExServices.h"
#include "host/ExStaticModules.h"
#include "kernel/QeRxSystemServices.h"

namespace {

ExServices& services() {
  static ExServices instance;
  return instance;
}

bool g_started = false;

class EngineEnvironment : public ::testing::Environment {
public:
  void TearDown() override {
    if (!g_started) return;
    g_started = false;
    qeFileIoUninitModule();
    UninitEngine();
  }
};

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

void forEachModelerEntity(QeDbDatabase& db, const std::function<void(QeDbModelerEntity&)>& visit) {
  for (QeStubBTree::Iterator it = db.handleTree()->iterator(); !it.done(); it.step()) {
    QeDbObjectPtr object;
    if (QeDbObjectId(it.current()).openObject(object, QeDb::kForRead) != 0) continue;
    if (auto* solid = dynamic_cast<QeDbModelerEntity*>(object.get())) visit(*solid);
  }
}
