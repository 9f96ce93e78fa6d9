/*
 * Builds the common ground for the table tests: a database with application, linetype and text
 * style tables, the three standard linetypes, and short helpers for result buffer chains. SetUp
 * registers each table under its fixed id before records are added to it, and TearDown gives
 * everything up in the reverse direction, records before tables and tables before the database
 * fixture.
 */
#include "tests/database/tables/RecordsTestSupport.h"

#include "database/core/QeDbXrecord.h"

QeDbHeaderVariables& recordsHeader(QeDbDatabase* db) { return QeDbDatabaseImpl::getImpl(db)->m_header; }

void putExtensionXrecord(QeDbObject* object, const char16_t* key, const QeResBufPtr& chain) {
  // An object that is open only for reading is upgraded first, because attaching the record
  // changes it.
  if (!object->isWriteEnabled()) object->upgradeToWrite();
  QeDbXrecordPtr xrecord = openXrecordAtKey(object, QeString(key), true, 1);
  xrecord->setFromRbChain(chain.get());
}

QeResBufPtr recordsChain(std::initializer_list<QeResBufPtr> items) {
  QeResBufPtr head, tail;
  for (const QeResBufPtr& item : items) {
    // The first item becomes the head and later ones are linked behind the tail. An empty list
    // returns a null pointer.
    if (!head)
      head = item;
    else
      tail->setNext(item.get());
    tail = item;
  }
  return head;
}

QeResBufPtr rbString(int code, const char16_t* text) { return QeResBuf::newString(code, QeString(text)); }
QeResBufPtr rbInt16(int code, std::int16_t value) { return QeResBuf::newInt16(code, value); }
QeResBufPtr rbInt32(int code, std::int32_t value) { return QeResBuf::newInt32(code, value); }
QeResBufPtr rbInt8(int code, std::int8_t value) {
  QeResBufPtr rb = QeResBuf::newWithRestype(code);
  rb->setInt8(value);
  return rb;
}
QeResBufPtr rbHandle(int code, const QeDbHandle& handle) {
  QeResBufPtr rb = QeResBuf::newWithRestype(code);
  rb->setHandle(handle);
  return rb;
}

void RecordsTest::SetUp() {
  TablesTest::SetUp();
  qedbRecordsInitClasses();
  header().m_TEXTSIZE = 3.5;

  auto make = [&](auto table, QeDbDatabase::FixedId slot) {
    db->setFixedId(slot, db->addObject(table.get()));
    return table;
  };
  regapps = make(QeDbRegAppTable::createObject(), QeDbDatabase::kRegAppTable);
  linetypes = make(QeDbLinetypeTable::createObject(), QeDbDatabase::kLinetypeTable);
  styles = make(QeDbTextStyleTable::createObject(), QeDbDatabase::kTextStyleTable);
  // The order matters: Continuous is the first linetype outside the two slots, so tests can rely
  // on its index 0.
  byBlock = addLinetype(u"ByBlock")->objectId();
  byLayer = addLinetype(u"ByLayer")->objectId();
  continuous = addLinetype(u"Continuous")->objectId();
}

void RecordsTest::TearDown() {
  // Held records go first, while their tables and the database still exist.
  held.clear();
  styles.release();
  linetypes.release();
  regapps.release();
  TablesTest::TearDown();
}

QeSmartPtr<QeDbLinetypeTableRecord> RecordsTest::addLinetype(const char16_t* name) {
  return addRecord<QeDbLinetypeTableRecord>(linetypes.get(), name);
}

QeSmartPtr<QeDbTextStyleTableRecord> RecordsTest::addStyle(const char16_t* name) {
  return addRecord<QeDbTextStyleTableRecord>(styles.get(), name);
}
