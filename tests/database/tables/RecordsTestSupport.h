#pragma once
// Fixture of the layer, linetype, text style, viewport and multiline style
// tests: the tables fixture plus the linetype, text style and registered
// application tables, the fixed linetypes and a settable xrecord reader.

#include <map>

#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeAuditInfo.h"
#include "database/core/QeResBuf.h"
#include "database/tables/QeDbFontTable.h"
#include "database/tables/QeDbLayerTable.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "database/tables/QeDbLinetypeTable.h"
#include "database/tables/QeDbLinetypeTableRecord.h"
#include "database/tables/QeDbMlineStyle.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/tables/QeDbTextStyleTableRecord.h"
#include "database/tables/QeDbViewportTableRecord.h"
#include "tests/database/tables/TablesTestSupport.h"

// Audit information that keeps its reports.
class RecordingAudit : public QeAuditInfo {
public:
  struct Report {
    QeString value, validation, defaultValue;
  };
  std::vector<Report> reports;
  void printErrorForObject(const QeDbObject*, const QeString& value, const QeString& validation,
                           const QeString& defaultValue) override {
    reports.push_back({value, validation, defaultValue});
  }
  bool hasValue(const QeString& text) const {
    for (const Report& r : reports)
      if (r.value == text) return true;
    return false;
  }
};

// A chain built from (code, value) items.
QeResBufPtr recordsChain(std::initializer_list<QeResBufPtr> items);
QeResBufPtr rbString(int code, const char16_t* text);
QeResBufPtr rbInt16(int code, std::int16_t value);
QeResBufPtr rbInt32(int code, std::int32_t value);
QeResBufPtr rbInt8(int code, std::int8_t value);
QeResBufPtr rbHandle(int code, const QeDbHandle& handle);

// The header of the test's database, and an xrecord put under a key of an
// object's extension dictionary (made when missing).
QeDbHeaderVariables& recordsHeader(QeDbDatabase* db);
void putExtensionXrecord(QeDbObject* object, const char16_t* key, const QeResBufPtr& chain);

class RecordsTest : public TablesTest {
protected:
  void SetUp() override;
  void TearDown() override;

  QeSmartPtr<QeDbLinetypeTableRecord> addLinetype(const char16_t* name);
  QeSmartPtr<QeDbTextStyleTableRecord> addStyle(const char16_t* name);
  // The record stays open until the test ends.
  QeDbObject* hold(const QeDbObjectPtr& object) {
    held.push_back(object);
    return object.get();
  }
  QeDbLayerRecord* layer(const QeSmartPtr<QeDbLayerTableRecord>& record) { return qedbLayer(hold(record)); }
  QeDbHeaderVariables& header() { return recordsHeader(db.get()); }

  QeSmartPtr<QeDbLinetypeTable> linetypes;
  QeSmartPtr<QeDbTextStyleTable> styles;
  QeSmartPtr<QeDbRegAppTable> regapps;
  QeDbObjectId byBlock, byLayer, continuous;
  std::vector<QeDbObjectPtr> held;
};

