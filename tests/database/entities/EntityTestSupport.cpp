/*
 * Gives each entity test a drawing with a block table, the model and paper spaces and a DOOR
 * block, and collects what the host is warned of. The host is one static object that turns each
 * warning call into an entry of the shared record behind entWarnings(), so SetUp empties that
 * record before a test runs. The plain entity class is registered once for the process, guarded by
 * a flag. TearDown lets go of held objects and unhooks the host before the base fixture ends.
 */
#include "EntityTestSupport.h"

#include "database/entities/QeDbEntityWithGrDataPE.h"
#include "database/entities/QeEntityContainer.h"
#include "kernel/QeFormat.h"
#include "kernel/QeRxClass.h"
#include "tests/database/core/CoreTestHost.h"

QE_RX_DEFINE_MEMBERS(EntTestEntity, QeDbEntity, u"EntTestEntity", QE_RX_NO_CONS)

namespace {

class EntHost : public CoreTestHost {
public:
  void warningText(const QeString& text) override { entWarnings().texts.push_back(text); }
  void loadWarningText(const QeString& text, QeDbWarningLoss loss) override {
    entWarnings().texts.push_back(text);
    entWarnings().losses.push_back(loss);
  }
  void warningObject(int, int code, const QeDbObjectId& id) override { entWarnings().objects.push_back({code, id}); }
  std::int32_t proxyShow() override { return entWarnings().proxyShow; }
};

EntHost& host() {
  static EntHost h;
  return h;
}

}  // namespace

void entTestEntityInit() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  EntTestEntity::rxInit();
}

EntWarnings& entWarnings() {
  static EntWarnings w;
  return w;
}

void EntityTest::SetUp() {
  RecordsTest::SetUp();
  qedbBlocksInitClasses();
  qedbEntityInitClasses();
  entTestEntityInit();
  // The plain entity draws its stored graphics, as a proxy entity does.
  qedbEntityGrDataAttach(EntTestEntity::desc());
  entWarnings() = EntWarnings();
  // The host is set only after the warnings are emptied, so a test starts with none.
  db->setAppServices(&host());
  blockTable = QeDbBlockTable::createObject();
  db->setFixedId(QeDbDatabase::kBlockTable, db->addObject(blockTable.get()));
  auto addBlock = [&](const char16_t* name) {
    QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::createObject();
    record->setName(QeString(name));
    blockTable->add(record.get());
    return record->objectId();
  };
  modelSpace = addBlock(u"*Model_Space");
  paperSpace = addBlock(u"*Paper_Space");
  blockDef = addBlock(u"DOOR");
  layerZero = layerId(u"0");
}

void EntityTest::TearDown() {
  // Objects a test kept are released while the database is still there, and the block table after
  // them.
  keep.clear();
  blockTable.release();
  db->setAppServices(nullptr);
  RecordsTest::TearDown();
  qedbTablesInstallCreationFunctions();
}

EntTestEntityPtr EntityTest::addEntity(const QeDbObjectId& owner) {
  EntTestEntityPtr entity = EntTestEntity::createObject();
  db->addObject(entity.get(), owner.isNull() ? modelSpace : owner);
  return entity;
}

EntTestEntityPtr EntityTest::addEntityWithHandle(std::uint64_t handle) {
  EntTestEntityPtr entity = EntTestEntity::createObject();
  db->addObject(entity.get(), modelSpace, QeDbHandle(handle));
  return entity;
}
