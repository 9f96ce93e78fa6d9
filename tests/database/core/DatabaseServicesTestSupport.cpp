/*
 * Builds the database that each test starts from and drops it afterwards. The classes are
 * registered before any table is created, and each table's id is recorded both in a fixed slot of
 * the database and in the fixture.
 */
#include "tests/database/core/DatabaseServicesTestSupport.h"

void DbServicesTest::SetUp() {
  coreTestRegisterClasses();
  qedbTablesInitClasses();
  qedbServicesInitClasses();
  db = QeDbDatabasePtr(new QeDbDatabase(), kQeAdoptRef);
  auto make = [&](QeDbObjectPtr object, QeDbDatabase::FixedId slot) {
    const QeDbObjectId id = db->addObject(object.get());
    db->setFixedId(slot, id);
    return id;
  };
  layersId = make(QeDbLayerTable::createObject(), QeDbDatabase::kLayerTable);
  textStylesId = make(QeDbTextStyleTable::createObject(), QeDbDatabase::kTextStyleTable);
  dimStylesId = make(QeDbDimStyleTable::createObject(), QeDbDatabase::kDimStyleTable);
  rootId = make(QeDbDictionary::createObject(), QeDbDatabase::kNamedObjectsDictionary);
}

void DbServicesTest::TearDown() { db.release(); }

QeDbXrecordPtr DbServicesTest::addXrecord(const char16_t* key) {
  QeDbXrecordPtr xrecord = QeDbXrecord::createObject();
  QeDbDictionaryPtr root;
  root = open(rootId, QeDb::kForWrite);
  // The root must be open for write to take an entry; its pointer ends with this call, while the
  // xrecord is handed back open.
  root->putByName(QeString(key), xrecord.get());
  return xrecord;
}
