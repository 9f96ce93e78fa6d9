#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbSymbolTable.h"

// Interface classes; the tables and dictionaries area gives them their
// creation functions (QeRxClass::setConstructorFunction) when it starts.
QE_RX_DEFINE_MEMBERS(QeDbSymbolTableRecord, QeDbObject, u"QeDbSymbolTableRecord", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDbSymbolTable, QeDbObject, u"QeDbSymbolTable", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDbBlockTable, QeDbSymbolTable, u"QeDbBlockTable", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDbLinetypeTable, QeDbSymbolTable, u"QeDbLinetypeTable", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDbDimStyleTable, QeDbSymbolTable, u"QeDbDimStyleTable", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDbLayerTable, QeDbSymbolTable, u"QeDbLayerTable", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDbRegAppTable, QeDbSymbolTable, u"QeDbRegAppTable", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDbTextStyleTable, QeDbSymbolTable, u"QeDbTextStyleTable", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDbUCSTable, QeDbSymbolTable, u"QeDbUCSTable", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDbViewTable, QeDbSymbolTable, u"QeDbViewTable", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDbViewportTable, QeDbSymbolTable, u"QeDbViewportTable", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDbFontTable, QeDbSymbolTable, u"QeDbFontTable", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDbVXTable, QeDbSymbolTable, u"QeDbVXTable", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDbBlockTableRecord, QeDbSymbolTableRecord, u"QeDbBlockTableRecord", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDbDimStyleTableRecord, QeDbSymbolTableRecord, u"QeDbDimStyleTableRecord", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDbLayerTableRecord, QeDbSymbolTableRecord, u"QeDbLayerTableRecord", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDbLinetypeTableRecord, QeDbSymbolTableRecord, u"QeDbLinetypeTableRecord", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDbRegAppTableRecord, QeDbSymbolTableRecord, u"QeDbRegAppTableRecord", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDbTextStyleTableRecord, QeDbSymbolTableRecord, u"QeDbTextStyleTableRecord", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDbViewportTableRecord, QeDbSymbolTableRecord, u"QeDbViewportTableRecord", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDbDictionary, QeDbObject, u"QeDbDictionary", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDbDictionaryWithDefault, QeDbDictionary, u"QeDbDictionaryWithDefault", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDbPlaceHolder, QeDbObject, u"QeDbPlaceHolder", QE_RX_NO_CONS)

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
