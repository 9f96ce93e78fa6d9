#pragma once
// Fixture of the block table tests: the tables fixture with the block
// table's own classes, and small stand-ins for the entity classes that the
// block records test against (entity, attribute definition, block begin and
// end, block reference), registered under those classes' names.

#include <gtest/gtest.h>

#include "database/core/QeAuditInfo.h"
#include "database/tables/QeDbBlockTable.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/core/QeDbTablesCommon.h"
#include "tables_support.h"

class BlocksEntity : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(BlocksEntity)
public:
  BlocksEntity() : QeDbObject(new QeDbObjectImpl()) {}
};
class BlocksAttDef : public BlocksEntity {
  QE_RX_DECLARE_MEMBERS(BlocksAttDef)
};
class BlocksBlockBegin : public BlocksEntity {
  QE_RX_DECLARE_MEMBERS(BlocksBlockBegin)
};
class BlocksBlockEnd : public BlocksEntity {
  QE_RX_DECLARE_MEMBERS(BlocksBlockEnd)
};
class BlocksReference : public BlocksEntity {
  QE_RX_DECLARE_MEMBERS(BlocksReference)
};
// Not an entity at all.
class BlocksPlainObject : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(BlocksPlainObject)
public:
  BlocksPlainObject() : QeDbObject(new QeDbObjectImpl()) {}
};

// Collects reports.
class BlocksAudit : public QeAuditInfo {
public:
  std::vector<QeString> values;
  std::vector<QeString> defaults;
  void printErrorForObject(const QeDbObject*, const QeString& value, const QeString&,
                           const QeString& defaultValue) override {
    values.push_back(value);
    defaults.push_back(defaultValue);
  }
};

class BlocksTest : public TablesTest {
protected:
  void SetUp() override;
  void TearDown() override;

  template <class T>
  QeSmartPtr<T> make() {
    return QeSmartPtr<T>(new T(), kQeAdoptRef);
  }
  // A new record with the name, added to the table (left open for write).
  QeSmartPtr<QeDbBlockTableRecord> addBlock(const char16_t* name);
  // A record with the name and no id.
  QeSmartPtr<QeDbBlockTableRecord> newBlock(const char16_t* name);
  QeSmartPtr<QeDbBlockTableRecord> openBlock(const QeDbObjectId& id, int mode = QeDb::kForWrite);
  QeDbBlockTableRecordImpl* impl(const QeDbObject* record) { return qedbBlockImpl(record); }
  QeDbBlockTableImpl* tableImpl() { return qedbBlockTableImpl(table.get()); }

  QeSmartPtr<QeDbBlockTable> table;
};
