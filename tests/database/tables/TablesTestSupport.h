#pragma once
// Fixture of the tables and dictionaries tests: a database with the tables
// of the tables area, a DXF filer that resolves handles, and helpers.

#include <gtest/gtest.h>

#include <functional>

#include "tests/database/core/CoreTestFilers.h"
#include "tests/database/core/CoreTestSupport.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/tables/QeDbSymbolTableImpl.h"

// A DXF filer over recorded groups whose ids are handles of its database.
class TablesDxfFiler : public MemoryDxfFiler {
public:
  int type = QeDbFilerType::kFile;
  int filerType() const override { return type; }
  using MemoryDxfFiler::add;
  void add(int code, const QeGePoint3d& point) { groups.push_back({code, point}); }
  QeDbObjectId rdObjectId() override {
    const QeString text = std::get<QeString>(current().value);
    const QeDbHandle handle = QeDbHandle::fromString(text);
    if (!db || handle.isNull()) return QeDbObjectId();
    return db->objectIdOfHandle(handle);
  }
  // The string of the group at a position (or empty).
  QeString textAt(size_t i) const {
    if (i >= groups.size()) return QeString();
    if (auto* s = std::get_if<QeString>(&groups[i].value)) return *s;
    return QeString();
  }
  // Index of the first group with code and text; -1 when absent.
  int findGroup(int code, const QeString& text, size_t from = 0) const {
    for (size_t i = from; i < groups.size(); ++i)
      if (groups[i].code == code && textAt(i) == text) return static_cast<int>(i);
    return -1;
  }
};

// Error code of a call; 0 when it does not raise.
int tablesErrorCode(const std::function<void()>& call);

class TablesTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // A new record of the class named, added to the table.
  template <class Record>
  QeSmartPtr<Record> addRecord(QeDbSymbolTable* table, const char16_t* name) {
    QeSmartPtr<Record> record = Record::createObject();
    record->setName(QeString(name));
    table->add(record.get());
    return record;
  }
  QeSmartPtr<QeDbLayerTableRecord> addLayer(const char16_t* name) {
    return addRecord<QeDbLayerTableRecord>(layers.get(), name);
  }
  QeDbObjectId layerId(const char16_t* name) {
    return addLayer(name)->objectId();
  }
  QeSmartPtr<QeDbDictionary> newDictionary();

  QeDbDatabasePtr db;
  QeSmartPtr<QeDbLayerTable> layers;
  QeSmartPtr<QeDbBlockTable> blocks;
  QeSmartPtr<QeDbViewportTable> vports;
  QeSmartPtr<QeDbRegAppTable> regapps;
  QeSmartPtr<QeDbDictionary> root;
};
