// The layer table's audit: every drawing needs layer "0", and as the
// table's first item.
#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbUcsRecords.h"

namespace {

// Handed to qedbAuditFirstRecord() by the audit below as the way to make the missing layer. The
// table may be open for reading at that point, hence the upgrade before the record is added.
void addLayerZero(QeDbSymbolTable* table) {
  QeDbDatabase* db = table->database();
  if (!table->isWriteEnabled()) table->upgradeToWrite();
  QeSmartPtr<QeDbLayerTableRecord> layer = qedbCreateObject<QeDbLayerTableRecord>();
  layer->setName(QeString(u"0"));
  table->add(layer.get());
  // The layer is in the table by now. Without a database, or when the dictionary does not open, it
  // simply stays without a plot style id of its own.
  if (!db) return;
  QeDbObjectPtr styles;
  if (db->plotStyleNameDictionaryId(true).openObject(styles, QeDb::kForRead) != 0) return;
  auto* withDefault = dynamic_cast<QeDbDictionaryWithDefault*>(styles.get());
  auto* record = dynamic_cast<QeDbLayerRecord*>(layer.get());
  if (withDefault && record) record->setPlotStyleNameId(withDefault->defaultId());
}

class QeDbLayerTableObject : public QeDbSymbolTableT<QeDbLayerTable> {
public:
  explicit QeDbLayerTableObject(QeDbObjectImpl* impl) : QeDbSymbolTableT<QeDbLayerTable>(impl) {}
  void audit(QeAuditInfo* auditInfo) override {
    // The base audit runs even without audit info. The null test after it protects the call to
    // isFixing().
    QeDbSymbolTableT<QeDbLayerTable>::audit(auditInfo);
    if (!auditInfo) return;
    qedbAuditFirstRecord(this, QeString(u"0"), 457, 458, addLayerZero, auditInfo, auditInfo->isFixing());
  }
};

}  // namespace

QeRxObjectPtr qedbNewLayerTable() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbLayerTableObject, QeDbSymbolTableImpl>::createInstance(
      &QeDbLayerTableRecord::desc, u"LAYER"));
}
