/*
 * Connects the symbol table and record classes with the functions that create their objects, and
 * registers or removes the module's classes. One array pairs each class with its creator;
 * installing walks it to set the constructors, and shutting down walks it again to clear them. A
 * flag keeps the registration itself from running twice, while the constructors are set anew on
 * every start.
 */
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/tables/QeDbDimStyleTable.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbViewportTable.h"
#include "database/tables/QeDbUcsRecords.h"
#include "kernel/QeRxClass.h"

void qedbDictionariesInitClasses();
void qedbDictionariesUninitClasses();
void qedbTextReaderInitClasses();
void qedbTextReaderUninitClasses();

namespace {

// The block and linetype tables keep their fixed records by name until
// their own classes take over.
class QeDbBlockTableByName : public QeDbSymbolTableT<QeDbBlockTable> {
public:
  explicit QeDbBlockTableByName(QeDbObjectImpl* impl) : QeDbSymbolTableT<QeDbBlockTable>(impl) {}
  // Searches by name on every call and stores no id, so the answer follows the table's present
  // content.
  QeDbObjectId modelSpaceId() const override { return getIdAt(QeString(u"*Model_Space")); }
  QeDbObjectId paperSpaceId() const override { return getIdAt(QeString(u"*Paper_Space")); }
};

class QeDbLinetypeTableByName : public QeDbSymbolTableT<QeDbLinetypeTable> {
public:
  explicit QeDbLinetypeTableByName(QeDbObjectImpl* impl) : QeDbSymbolTableT<QeDbLinetypeTable>(impl) {}
  QeDbObjectId byLayerId() const override { return getIdAt(QeString(u"ByLayer")); }
  QeDbObjectId byBlockId() const override { return getIdAt(QeString(u"ByBlock")); }
};

// Creates an object together with its implementation and passes the arguments on by value, so they
// should be small things such as pointers.
template <class X, class XImpl, class... Args>
QeRxObjectPtr makeWith(Args... args) {
  return QeRxObjectPtr(QeObjectWithImpl<X, XImpl>::createInstance(args...));
}

// Name and record class are template arguments, not parameters, so that every table gets its own
// function without parameters, the form the creation array needs.
template <class Table, const char16_t* Name, QeRxClass* (*Record)()>
QeRxObjectPtr makeTable() {
  return makeWith<Table, QeDbSymbolTableImpl>(Record, static_cast<const char16_t*>(Name));
}

// These names are arrays because a string literal cannot be a template argument, while an array
// with static storage can.
constexpr char16_t kBlockRecord[] = u"BLOCK_RECORD";
constexpr char16_t kStyle[] = u"STYLE";
constexpr char16_t kLtype[] = u"LTYPE";
constexpr char16_t kView[] = u"VIEW";
constexpr char16_t kUcs[] = u"UCS";
constexpr char16_t kAppid[] = u"APPID";
constexpr char16_t kBase[] = u"SYMBOL_TABLE_RECORD";

// Stands in for a specific record class: tables created with it name only the common base class of
// records.
QeRxClass* anyRecord() { return QeDbSymbolTableRecord::desc(); }

// Records without an implementation of their own get the common one; the viewport record passes
// its own as the second argument.
template <class Record, class Impl = QeDbSymbolTableRecordImpl>
QeRxObjectPtr makeRecord() {
  return makeWith<QeDbPlainRecordT<Record>, Impl>();
}

// Its records carry no names to keep apart.
QeRxObjectPtr makeVxTable() {
  return makeWith<QeDbVXTableObject, QeDbSymbolTableImpl>(&anyRecord, static_cast<const char16_t*>(kBase), false);
}

struct Creation {
  // A function and not the class pointer itself, so the descriptor is asked for when the array is
  // walked and not when it is initialized.
  QeRxClass* (*cls)();
  QeRxPseudoConstructor make;
};

// Both install and uninstall walk this array, so a class added here is covered by both.
const Creation kCreations[] = {
    {&QeDbSymbolTableRecord::desc, &makeRecord<QeDbSymbolTableRecord>},
    {&QeDbBlockTable::desc, &makeTable<QeDbBlockTableByName, kBlockRecord, &QeDbBlockTableRecord::desc>},
    {&QeDbLinetypeTable::desc, &makeTable<QeDbLinetypeTableByName, kLtype, &QeDbLinetypeTableRecord::desc>},
    {&QeDbDimStyleTable::desc, &makeWith<QeDbDimStyleTableObject, QeDbDimStyleTableImpl>},
    {&QeDbLayerTable::desc, &qedbNewLayerTable},
    {&QeDbRegAppTable::desc, &makeTable<QeDbSymbolTableT<QeDbRegAppTable>, kAppid, &QeDbRegAppTableRecord::desc>},
    {&QeDbTextStyleTable::desc,
     &makeTable<QeDbSymbolTableT<QeDbTextStyleTable>, kStyle, &QeDbTextStyleTableRecord::desc>},
    {&QeDbUCSTable::desc, &makeTable<QeDbSymbolTableT<QeDbUCSTable>, kUcs, &QeDbUCSTableRecord::desc>},
    {&QeDbAbstractViewTable::desc, &makeTable<QeDbSymbolTableT<QeDbAbstractViewTable>, kBase, &anyRecord>},
    {&QeDbViewTable::desc, &makeTable<QeDbSymbolTableT<QeDbViewTable>, kView, &anyRecord>},
    {&QeDbViewportTable::desc, &makeWith<QeDbViewportTableObject, QeDbViewportTableImpl>},
    {&QeDbFontTable::desc, &makeTable<QeDbSymbolTableT<QeDbFontTable>, kBase, &anyRecord>},
    {&QeDbVXTable::desc, &makeVxTable},
    {&QeDbBlockTableRecord::desc, &makeRecord<QeDbBlockTableRecord>},
    {&QeDbDimStyleTableRecord::desc, &qedbNewDimStyleRecord},
    {&QeDbLayerTableRecord::desc, &makeRecord<QeDbLayerTableRecord>},
    {&QeDbLinetypeTableRecord::desc, &makeRecord<QeDbLinetypeTableRecord>},
    {&QeDbRegAppTableRecord::desc, &makeWith<QeDbRegAppRecordObject, QeDbRegAppRecordImpl>},
    {&QeDbTextStyleTableRecord::desc, &makeRecord<QeDbTextStyleTableRecord>},
    {&QeDbViewportTableRecord::desc, &makeRecord<QeDbViewportTableRecord, QeDbViewportTableRecordImpl>},
};

}  // namespace

void qedbDictionariesInstallCreationFunctions();

void qedbTablesInstallCreationFunctions() {
  for (const Creation& c : kCreations)
    if (QeRxClass* cls = c.cls()) cls->setConstructorFunction(c.make);
  qedbDictionariesInstallCreationFunctions();
}

namespace {
bool g_registered = false;
}  // namespace

// May be called again: the second call skips registration but still puts the constructors back.
void qedbTablesInitClasses() {
  if (!g_registered) {
    QeDbSymbolTableIterator::rxInit();
    qedbDictionariesInitClasses();
    qedbTextReaderInitClasses();
    // Set only after the three registrations have returned, so an exception in one of them leaves
    // the flag false.
    g_registered = true;
  }
  qedbTablesInstallCreationFunctions();
}

// Clears the constructors first, even if nothing was registered, so that none is left set while
// the classes are taken down.
void qedbTablesUninitClasses() {
  for (const Creation& c : kCreations)
    if (QeRxClass* cls = c.cls()) cls->setConstructorFunction(nullptr);
  if (!g_registered) return;
  // Allows a later qedbTablesInitClasses to register everything again.
  g_registered = false;
  // Takes the registrations down in the reverse of the order in which they were made.
  qedbTextReaderUninitClasses();
  qedbDictionariesUninitClasses();
  QeDbSymbolTableIterator::rxUninit();
}
