#include "database/core/QeDbClassRows.h"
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
    qedbInitRowClass(g_pDesc_##ClassName, qedbClassRow(NameText), QeDbAbstractViewTable::desc(), QE_RX_NO_CONS); \
  }                                                                                                              \
  void ClassName::rxUninit() { qedbUninitRowClass(g_pDesc_##ClassName, qedbClassRow(NameText)); }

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
QEDB_DEFINE_VIEW_TABLE_MEMBERS(QeDbViewTable, u"AcDbViewTable")
QEDB_DEFINE_VIEW_TABLE_MEMBERS(QeDbViewportTable, u"AcDbViewportTable")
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
