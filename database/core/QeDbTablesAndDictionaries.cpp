#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/tables/QeDbViewportTable.h"

// The view and viewport tables have the abstract view table as parent in the
// class tree (and answer its protocols) while their code derives from the
// symbol table.
#define QEDB_DEFINE_VIEW_TABLE_MEMBERS(ClassName, NameText)                                                       \
  static QeRxClass* g_pDesc_##ClassName = nullptr;                                                              \
  QeRxClass* ClassName::desc() { return g_pDesc_##ClassName; }                                                   \
  QeRxClass* ClassName::classDescriptor() const { return g_pDesc_##ClassName; }                                 \
  QeRxObject* ClassName::queryProtocol(const QeRxClass* pClass) const {                                         \
    if (QeRxObject* pAnswer = QeRxQueryOwnProtocol(this, g_pDesc_##ClassName, pClass)) return pAnswer;          \
    if (QeRxObject* pAnswer = QeRxQueryOwnProtocol(this, QeDbAbstractViewTable::desc(), pClass)) return pAnswer; \
    return QeDbSymbolTable::queryProtocol(pClass);                                                               \
  }                                                                                                              \
  void ClassName::rxInit() {                                                                                     \
    QeRxInitClass(g_pDesc_##ClassName, NameText, QeDbAbstractViewTable::desc(), QE_RX_NO_CONS, 19, 0, 0x0,       \
                  u"TABLE", u"ObjectDBX Classes", 0x83);                                                         \
  }                                                                                                              \
  void ClassName::rxUninit() { QeRxUninitClass(g_pDesc_##ClassName); }

// Interface classes; the tables and dictionaries area gives them their
// creation functions (QeRxClass::setConstructorFunction) when it starts.
QE_RX_DEFINE_MEMBERS_EX(QeDbSymbolTableRecord, QeDbObject, u"AcDbSymbolTableRecord", QE_RX_NO_CONS, 0, 0, 0x0, u"SYMBOL_TABLE_RECORD", u"AutoCAD 2000", 0x80)
QE_RX_DEFINE_MEMBERS(QeDbSymbolTable, QeDbObject, u"AcDbSymbolTable", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS_EX(QeDbBlockTable, QeDbSymbolTable, u"AcDbBlockTable", QE_RX_NO_CONS, 19, 0, 0x0, u"TABLE", u"ObjectDBX Classes", 0x83)
QE_RX_DEFINE_MEMBERS_EX(QeDbLinetypeTable, QeDbSymbolTable, u"AcDbLinetypeTable", QE_RX_NO_CONS, 19, 0, 0x0, u"TABLE", u"ObjectDBX Classes", 0x83)
QE_RX_DEFINE_MEMBERS_EX(QeDbDimStyleTable, QeDbSymbolTable, u"AcDbDimStyleTable", QE_RX_NO_CONS, 19, 0, 0x0, u"TABLE", u"ObjectDBX Classes", 0x83)
QE_RX_DEFINE_MEMBERS_EX(QeDbLayerTable, QeDbSymbolTable, u"AcDbLayerTable", QE_RX_NO_CONS, 19, 0, 0x0, u"TABLE", u"ObjectDBX Classes", 0x83)
QE_RX_DEFINE_MEMBERS_EX(QeDbRegAppTable, QeDbSymbolTable, u"AcDbRegAppTable", QE_RX_NO_CONS, 19, 0, 0x0, u"TABLE", u"ObjectDBX Classes", 0x83)
QE_RX_DEFINE_MEMBERS_EX(QeDbTextStyleTable, QeDbSymbolTable, u"AcDbTextStyleTable", QE_RX_NO_CONS, 19, 0, 0x0, u"TABLE", u"ObjectDBX Classes", 0x83)
QE_RX_DEFINE_MEMBERS_EX(QeDbUCSTable, QeDbSymbolTable, u"AcDbUCSTable", QE_RX_NO_CONS, 19, 0, 0x0, u"TABLE", u"ObjectDBX Classes", 0x83)
QE_RX_DEFINE_MEMBERS_EX(QeDbAbstractViewTable, QeDbSymbolTable, u"AcDbAbstractViewTable", QE_RX_NO_CONS, 19, 0, 0x0, u"", u"", 0x80)
QEDB_DEFINE_VIEW_TABLE_MEMBERS(QeDbViewTable, u"AcDbViewTable")
QEDB_DEFINE_VIEW_TABLE_MEMBERS(QeDbViewportTable, u"AcDbViewportTable")
QE_RX_DEFINE_MEMBERS_EX(QeDbFontTable, QeDbSymbolTable, u"AcDbFontTable", QE_RX_NO_CONS, 19, 0, 0x0, u"FONT", u"ObjectDBX Classes", 0x83)
QE_RX_DEFINE_MEMBERS_EX(QeDbVXTable, QeDbSymbolTable, u"AcDbVXTable", QE_RX_NO_CONS, 19, 0, 0x0, u"TABLE", u"ObjectDBX Classes", 0x83)
QE_RX_DEFINE_MEMBERS_EX(QeDbBlockTableRecord, QeDbSymbolTableRecord, u"AcDbBlockTableRecord", QE_RX_NO_CONS, 19, 0, 0x0, u"BLOCK_RECORD", u"ObjectDBX Classes", 0x83)
QE_RX_DEFINE_MEMBERS_EX(QeDbDimStyleTableRecord, QeDbSymbolTableRecord, u"AcDbDimStyleTableRecord", QE_RX_NO_CONS, 19, 0, 0x0, u"DIMSTYLE", u"ObjectDBX Classes", 0x83)
QE_RX_DEFINE_MEMBERS_EX(QeDbLayerTableRecord, QeDbSymbolTableRecord, u"AcDbLayerTableRecord", QE_RX_NO_CONS, 19, 0, 0x0, u"LAYER", u"ObjectDBX Classes", 0x83)
QE_RX_DEFINE_MEMBERS_EX(QeDbLinetypeTableRecord, QeDbSymbolTableRecord, u"AcDbLinetypeTableRecord", QE_RX_NO_CONS, 19, 0, 0x0, u"LTYPE", u"ObjectDBX Classes", 0x83)
QE_RX_DEFINE_MEMBERS_EX(QeDbRegAppTableRecord, QeDbSymbolTableRecord, u"AcDbRegAppTableRecord", QE_RX_NO_CONS, 19, 0, 0x0, u"APPID", u"ObjectDBX Classes", 0x83)
QE_RX_DEFINE_MEMBERS_EX(QeDbTextStyleTableRecord, QeDbSymbolTableRecord, u"AcDbTextStyleTableRecord", QE_RX_NO_CONS, 19, 0, 0x0, u"STYLE", u"ObjectDBX Classes", 0x83)
QE_RX_DEFINE_MEMBERS(QeDbAbstractViewTableRecord, QeDbSymbolTableRecord, u"AcDbAbstractViewTableRecord", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS_EX(QeDbViewportTableRecord, QeDbAbstractViewTableRecord, u"AcDbViewportTableRecord", QE_RX_NO_CONS, 19, 0, 0x0, u"VPORT", u"ObjectDBX Classes", 0x83)
QE_RX_DEFINE_MEMBERS_EX(QeDbDictionary, QeDbObject, u"AcDbDictionary", QE_RX_NO_CONS, 19, 0, 0x0, u"DICTIONARY", u"ObjectDBX Classes", 0x83)
QE_RX_DEFINE_MEMBERS_EX(QeDbDictionaryWithDefault, QeDbDictionary, u"AcDbDictionaryWithDefault", QE_RX_NO_CONS, 22, 42, 0x8000, u"ACDBDICTIONARYWDFLT", u"ObjectDBX Classes", 0x80)
QE_RX_DEFINE_MEMBERS_EX(QeDbPlaceHolder, QeDbObject, u"AcDbPlaceHolder", QE_RX_NO_CONS, 22, 42, 0x0, u"ACDBPLACEHOLDER", u"ObjectDBX Classes", 0x83)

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
