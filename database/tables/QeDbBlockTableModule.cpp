/*
 * Ties the block table and its records to the class registry and offers the core a few services
 * built on them. Initialization registers the helper classes once, under a flag, and installs the
 * two constructor functions at each call. The reverse step takes the constructor functions away
 * first and then unregisters the classes in the opposite order.
 */
#include "database/core/QeDbCoreServices.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbBlockTable.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbLayerStateManager.h"
#include "kernel/QeRxClass.h"

namespace {
QeRxObjectPtr makeBlockTable() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbBlockTableObject, QeDbBlockTableImpl>::createInstance());
}

QeRxObjectPtr makeBlockRecord() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbBlockTableRecordObject, QeDbBlockTableRecordImpl>::createInstance());
}

bool g_initialized = false;
}  // namespace

QeRxObjectPtr qedbcore::newLayerStateManager(QeDbDatabase* db) {
  try {
    return QeRxObjectPtr(qedbNewLayerStateManager(db).get());
  } catch (const QeError& error) {
    // Only "not initialized yet" turns into a null result; other errors go on to the caller.
    if (error.code() != eQeNotInitializedYet) throw;
    return QeRxObjectPtr();
  }
}

void qedbcore::xrefDatabases(QeDbDatabase* host, std::vector<QeDbDatabase*>& xrefs) {
  QeDbObjectPtr object;
  if (host->blockTableId().isNull() || host->blockTableId().openObject(object, QeDb::kForRead) != 0) return;
  QeSmartPtr<QeDbSymbolTable> blocks = QeDbSymbolTable::cast(object.get());
  if (!blocks) return;
  for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(blocks.get()); !it->done(); it->step()) {
    QeDbObjectPtr record;
    if (it->getRecordId().openObject(record, QeDb::kForRead) != 0) continue;
    // Appends to the caller's list without clearing it. Two records attached to the same drawing
    // list it twice.
    if (QeSmartPtr<QeDbBlockTableRecord> block = QeDbBlockTableRecord::cast(record.get()))
      if (QeDbDatabase* xref = qedbblock::xrefDatabase(block.get()); xref && xref != host) xrefs.push_back(xref);
  }
}

QeDbLayerStateManager* QeDbDatabase::getLayerStateManager() {
  QeDbDatabaseImpl* impl = getImpl(this);
  // Made at the first call and held by the database, so the caller gets a plain pointer it does
  // not own.
  if (!impl->m_layerStateManager) impl->m_layerStateManager = QeRxObjectPtr(qedbNewLayerStateManager(this).get());
  return static_cast<QeDbLayerStateManager*>(impl->m_layerStateManager.get());
}

void qedbBlocksInstallCreationFunctions() {
  if (QeRxClass* cls = QeDbBlockTable::desc()) cls->setConstructorFunction(&makeBlockTable);
  if (QeRxClass* cls = QeDbBlockTableRecord::desc()) cls->setConstructorFunction(&makeBlockRecord);
}

void qedbBlocksInitClasses() {
  if (!g_initialized) {
    QeDbBlockEntityIterator::rxInit();
    qedbLayerStateManagerInitClasses();
    g_initialized = true;
  }
  // Outside the flag on purpose of repetition: a second call puts the constructor functions back
  // even though the classes stand.
  qedbBlocksInstallCreationFunctions();
}

void qedbBlocksUninitClasses() {
  if (QeRxClass* cls = QeDbBlockTableRecord::desc()) cls->setConstructorFunction(nullptr);
  if (QeRxClass* cls = QeDbBlockTable::desc()) cls->setConstructorFunction(nullptr);
  if (g_initialized) {
    qedbLayerStateManagerUninitClasses();
    QeDbBlockEntityIterator::rxUninit();
    g_initialized = false;
  }
}
