#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/tables/QeDbViewportTable.h"

// Interface classes; the tables and dictionaries area gives them their
// creation functions (QeRxClass::setConstructorFunction) when it starts.
QEDB_DEFINE_MEMBERS(QeDbSymbolTableRecord, QeDbObject, u"AcDbSymbolTableRecord", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbSymbolTable, QeDbObject, u"AcDbSymbolTable", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbBlockTable, QeDbSymbolTable, u"AcDbBlockTable", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbLinetypeTable, QeDbSymbolTable, u"AcDbLinetypeTable", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbDimStyleTable, QeDbSymbolTable, u"AcDbDimStyleTable", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbLayerTable, QeDbSymbolTable, u"AcDbLayerTable", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbRegAppTable, QeDbSymbolTable, u"AcDbRegAppTable", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbTextStyleTable, QeDbSymbolTable, u"AcDbTextStyleTable", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbUCSTable, QeDbSymbolTable, u"AcDbUCSTable", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbAbstractViewTable, QeDbSymbolTable, u"AcDbAbstractViewTable", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbViewTable, QeDbSymbolTable, u"AcDbViewTable", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbViewportTable, QeDbSymbolTable, u"AcDbViewportTable", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbFontTable, QeDbSymbolTable, u"AcDbFontTable", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbVXTable, QeDbSymbolTable, u"AcDbVXTable", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbBlockTableRecord, QeDbSymbolTableRecord, u"AcDbBlockTableRecord", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbDimStyleTableRecord, QeDbSymbolTableRecord, u"AcDbDimStyleTableRecord", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbLayerTableRecord, QeDbSymbolTableRecord, u"AcDbLayerTableRecord", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbLinetypeTableRecord, QeDbSymbolTableRecord, u"AcDbLinetypeTableRecord", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbRegAppTableRecord, QeDbSymbolTableRecord, u"AcDbRegAppTableRecord", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbTextStyleTableRecord, QeDbSymbolTableRecord, u"AcDbTextStyleTableRecord", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbAbstractViewTableRecord, QeDbSymbolTableRecord, u"AcDbAbstractViewTableRecord", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbViewportTableRecord, QeDbAbstractViewTableRecord, u"AcDbViewportTableRecord", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbDictionary, QeDbObject, u"AcDbDictionary", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbDictionaryWithDefault, QeDbDictionary, u"AcDbDictionaryWithDefault", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbPlaceHolder, QeDbObject, u"AcDbPlaceHolder", QE_RX_NO_CONS)

void qedbCoreInitTableClasses() {
  QeDbSymbolTableRecord::rxInit();
  QeDbSymbolTable::rxInit();
  QeDbBlockTable::rxInit();
  QeDbLinetypeTable::rxInit();
  QeDbDimStyleTable::rxInit();
  QeDbLayerTable::rxInit();
  QeDbRegAppTable::rxInit();
  QeDbTextStyleTable::rxInit();
  QeDbUCSTable::rxInit();
  QeDbAbstractViewTable::rxInit();
  QeDbViewTable::rxInit();
  QeDbViewportTable::rxInit();
  QeDbFontTable::rxInit();
  QeDbVXTable::rxInit();
  QeDbBlockTableRecord::rxInit();
  QeDbDimStyleTableRecord::rxInit();
  QeDbLayerTableRecord::rxInit();
  QeDbLinetypeTableRecord::rxInit();
  QeDbRegAppTableRecord::rxInit();
  QeDbTextStyleTableRecord::rxInit();
  QeDbAbstractViewTableRecord::rxInit();
  QeDbViewportTableRecord::rxInit();
  QeDbDictionary::rxInit();
  QeDbDictionaryWithDefault::rxInit();
  QeDbPlaceHolder::rxInit();
}

void qedbCoreUninitTableClasses() {
  QeDbPlaceHolder::rxUninit();
  QeDbDictionaryWithDefault::rxUninit();
  QeDbDictionary::rxUninit();
  QeDbViewportTableRecord::rxUninit();
  QeDbAbstractViewTableRecord::rxUninit();
  QeDbTextStyleTableRecord::rxUninit();
  QeDbRegAppTableRecord::rxUninit();
  QeDbLinetypeTableRecord::rxUninit();
  QeDbLayerTableRecord::rxUninit();
  QeDbDimStyleTableRecord::rxUninit();
  QeDbBlockTableRecord::rxUninit();
  QeDbVXTable::rxUninit();
  QeDbFontTable::rxUninit();
  QeDbViewportTable::rxUninit();
  QeDbViewTable::rxUninit();
  QeDbAbstractViewTable::rxUninit();
  QeDbUCSTable::rxUninit();
  QeDbTextStyleTable::rxUninit();
  QeDbRegAppTable::rxUninit();
  QeDbLayerTable::rxUninit();
  QeDbDimStyleTable::rxUninit();
  QeDbLinetypeTable::rxUninit();
  QeDbBlockTable::rxUninit();
  QeDbSymbolTable::rxUninit();
  QeDbSymbolTableRecord::rxUninit();
}
