#pragma once
// Fixture of the block table tests: the tables fixture with the block
// table's own classes and the entity classes the block records test against
// (entity, attribute definition, block begin and end, block reference). The
// real classes, not stand-ins under their names: a stand-in registered under
// a real name replaces the real class in the class dictionary for every
// later fixture of the same process.

#include <gtest/gtest.h>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/entities/QeDbAttributeDefinition.h"
#include "database/entities/QeDbBlockMarkers.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbEntity.h"
#include "database/tables/QeDbBlockTable.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/core/QeDbTablesCommon.h"
#include "tests/database/entities/EntTestEntity.h"
#include "tests/database/tables/TablesTestSupport.h"

// A plain entity.
using BlocksEntity = EntTestEntity;
using BlocksAttDef = QeDbAttributeDefinition;
using BlocksBlockBegin = QeDbBlockBegin;
using BlocksBlockEnd = QeDbBlockEnd;
using BlocksReference = QeDbBlockReference;
// Not an entity at all.
class BlocksPlainObject : public QeDbObject {
  QE_RX_DECLARE_MEMBERS(BlocksPlainObject)
public:
  BlocksPlainObject() : QeDbObject(new QeDbObjectImpl()) {}
  static QeSmartPtr<BlocksPlainObject> createObject() { return QeSmartPtr<BlocksPlainObject>(new BlocksPlainObject(), kQeAdoptRef); }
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
    return T::createObject();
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
