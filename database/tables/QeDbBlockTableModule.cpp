#include "database/core/QeObjectWithImpl.h"
#include "database/tables/QeDbBlockTable.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbAbstractViewportData.h"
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

void qedbBlocksInstallCreationFunctions() {
  if (QeRxClass* cls = QeDbBlockTable::desc()) cls->setConstructorFunction(&makeBlockTable);
  if (QeRxClass* cls = QeDbBlockTableRecord::desc()) cls->setConstructorFunction(&makeBlockRecord);
}

void qedbBlocksInitClasses() {
  if (!g_initialized) {
    QeDbBlockEntityIterator::rxInit();
    qedbLayerStateManagerInitClasses();
    qedbAbstractViewportDataInitClasses();
    g_initialized = true;
  }
  qedbBlocksInstallCreationFunctions();
}

void qedbBlocksUninitClasses() {
  if (QeRxClass* cls = QeDbBlockTableRecord::desc()) cls->setConstructorFunction(nullptr);
  if (QeRxClass* cls = QeDbBlockTable::desc()) cls->setConstructorFunction(nullptr);
  if (g_initialized) {
    qedbAbstractViewportDataUninitClasses();
    qedbLayerStateManagerUninitClasses();
    QeDbBlockEntityIterator::rxUninit();
    g_initialized = false;
  }
}
