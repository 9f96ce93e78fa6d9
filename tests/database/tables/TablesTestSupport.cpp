/*
 * Builds a fresh database for each test, puts its tables and root dictionary into their fixed
 * slots, and afterwards releases them in reverse order, the database last.
 */
#include "tests/database/tables/TablesTestSupport.h"

#include "database/core/QeDbXrecord.h"

// Only QeError is turned into a code; any other exception passes through to the test.
int tablesErrorCode(const std::function<void()>& call) {
  try {
    call();
  } catch (const QeError& error) {
    return error.code();
  }
  return 0;
}

void TablesTest::SetUp() {
  coreTestRegisterClasses();
  // Round-trip data lives in xrecords, whose class every running engine has.
  qedbServicesInitClasses();
  qedbTablesInitClasses();
  db = QeDbDatabasePtr(new QeDbDatabase(), kQeAdoptRef);
  auto make = [&](auto table, QeDbDatabase::FixedId slot) {
    db->setFixedId(slot, db->addObject(table.get()));
    return table;
  };
  layers = make(QeDbLayerTable::createObject(), QeDbDatabase::kLayerTable);
  blocks = make(QeDbBlockTable::createObject(), QeDbDatabase::kBlockTable);
  vports = make(QeDbViewportTable::createObject(), QeDbDatabase::kViewportTable);
  root = make(QeDbDictionary::createObject(), QeDbDatabase::kNamedObjectsDictionary);
  regapps = make(QeDbRegAppTable::createObject(), QeDbDatabase::kRegAppTable);
  addRecord<QeDbRegAppTableRecord>(regapps.get(), u"ACAD");
}

void TablesTest::TearDown() {
  regapps.release();
  root.release();
  vports.release();
  blocks.release();
  layers.release();
  db.release();
}

QeSmartPtr<QeDbDictionary> TablesTest::newDictionary() {
  QeSmartPtr<QeDbDictionary> dictionary = QeDbDictionary::createObject();
  // The root becomes the owner by id, but no named entry for the new dictionary is made in it.
  db->addObject(dictionary.get(), root->objectId());
  return dictionary;
}
