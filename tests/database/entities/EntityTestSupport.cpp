#include "EntityTestSupport.h"

#include "database/entities/QeEntityContainer.h"
#include "kernel/QeFormat.h"
#include "kernel/QeRxClass.h"

QE_RX_DEFINE_MEMBERS(EntTestEntity, QeDbEntity, u"EntTestEntity", QE_RX_NO_CONS)

namespace {

class EntHost : public QeDbHostAppServices {
public:
  QeString formatMessageV(int code, va_list args) override {
    std::u16string out;
    QeFormatWideV(out, QeResultMessageText(code), args);
    return QeString(std::u16string_view(out));
  }
  QeString locateFile(const QeString&, QeDbDatabase*, QeFindFileHint) override { return QeString(); }
  QeDbHostAppProgressMeter* acquireProgressMeter() override { return nullptr; }
  void returnProgressMeter(QeDbHostAppProgressMeter*) override {}
  QeString productText() override { return QeString(u"test"); }
  QeString makerText() override { return QeString(u"test"); }
  int engineVersionMajor() override { return 1; }
  QeString engineVersionText() override { return QeString(u"1"); }
  int engineReleaseMajor() override { return 1; }
  int engineReleaseMinor() override { return 0; }
  QeString engineReleaseText() override { return QeString(u"1.0"); }
  void warningError(int, const QeError&) override {}
  void warningText(const QeString& text) override { entWarnings().texts.push_back(text); }
  void loadWarningText(const QeString& text, QeDbWarningLoss loss) override {
    entWarnings().texts.push_back(text);
    entWarnings().losses.push_back(loss);
  }
  void warningObject(int, int code, const QeDbObjectId& id) override { entWarnings().objects.push_back({code, id}); }
  std::int32_t proxyShow() override { return entWarnings().proxyShow; }
  QeRxClass* drawingDatabaseClass() override { return nullptr; }
  QeDbDatabase* newDrawingDatabase(bool, int) override { return nullptr; }
  QeDbDatabase* openDrawingFile(const QeString&, bool, bool, int, const QeString&) override { return nullptr; }
  QeDbDatabase* openDrawingStream(QeStreamBuf*, bool, bool, const QeString&) override { return nullptr; }
  QeDbDatabase* recoverDrawingFile(QeStreamBuf*, QeAuditInfo*, const QeString&) override { return nullptr; }
  void addRef() override {}
  void release() override {}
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
  entWarnings() = EntWarnings();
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
