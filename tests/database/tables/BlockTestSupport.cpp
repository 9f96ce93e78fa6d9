/*
 * Builds the world of a block test on top of the base tables fixture: classes are registered
 * first, then the block creation functions go in, and only then is the table created and added to
 * the database. Records from addBlock get their place through that table.
 */
#include "tests/database/tables/BlockTestSupport.h"

#include "database/entities/QeEntityContainer.h"

QE_RX_DEFINE_MEMBERS(BlocksPlainObject, QeDbObject, u"BlocksPlainObject", QE_RX_NO_CONS)

namespace {
bool g_registered = false;
}  // namespace

void BlocksTest::SetUp() {
  TablesTest::SetUp();
  qedbBlocksInitClasses();
  qedbEntityInitClasses();
  qedbBlockMarkersInitClasses();
  qedbBlockReferenceInitClasses();
  entTestEntityInit();
  // SetUp runs again for each test while the flag lasts for the whole process, so rxInit is called
  // once.
  if (!g_registered) {
    g_registered = true;
    BlocksPlainObject::rxInit();
  }
  qedbBlocksInstallCreationFunctions();
  table = QeDbBlockTable::createObject();
  db->setFixedId(QeDbDatabase::kBlockTable, db->addObject(table.get()));
}

void BlocksTest::TearDown() {
  // The fixture's own reference goes before the base teardown runs.
  table.release();
  TablesTest::TearDown();
  // The other fixtures' tables get their own classes back.
  qedbTablesInstallCreationFunctions();
}

QeSmartPtr<QeDbBlockTableRecord> BlocksTest::newBlock(const char16_t* name) {
  QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::createObject();
  record->setName(QeString(name));
  return record;
}

QeSmartPtr<QeDbBlockTableRecord> BlocksTest::addBlock(const char16_t* name) {
  QeSmartPtr<QeDbBlockTableRecord> record = newBlock(name);
  table->add(record.get());
  return record;
}

QeSmartPtr<QeDbBlockTableRecord> BlocksTest::openBlock(const QeDbObjectId& id, int mode) {
  QeDbObjectPtr object = id.openObjectOrThrow(mode, true);
  return QeDbBlockTableRecord::cast(object.get());
}
