#include "database/entities/QeDbPlaceholder.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/entities/QeDbEntityWithGrDataPE.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"

namespace {

// Descriptors of the stand-ins in registration order. The names are the
// rows' static text, which the class dictionary keeps as well.
struct Registered {
  const char16_t* name = nullptr;
  std::size_t length = 0;
  bool ascii = true;  // then only names of the same length can match
  QeRxClass* cls = nullptr;
  int slot = -1;
};
std::vector<Registered>& registered() {
  static std::vector<Registered> rows;
  return rows;
}
Registered describe(const char16_t* name) {
  Registered r;
  r.name = name ? name : u"";
  for (const char16_t* p = r.name; *p; ++p) r.ascii = r.ascii && *p < 0x80;
  r.length = std::char_traits<char16_t>::length(r.name);
  return r;
}
// Classes go in the reverse of the order they came: look from the back.
std::vector<Registered>::iterator findRegistered(const Registered& wanted) {
  auto& rows = registered();
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    if (wanted.ascii && it->ascii && wanted.length != it->length) continue;
    if (QeCompareNoCase(it->name, wanted.name) == 0) return std::next(it).base();
  }
  return rows.end();
}
std::unordered_set<const QeRxClass*>& standInClasses() {
  static std::unordered_set<const QeRxClass*> set;
  return set;
}

// The creation function cannot carry its class: each stand-in class gets its
// own slot, and the slot's function reads its class from there.
constexpr int kSlots = 512;
QeRxClass* g_slotClass[kSlots] = {};
enum Kind { kObjectKind, kEntityKind, kServiceKind, kRecordKind };
int g_slotKind[kSlots] = {};

// A stand-in for a service or support class: answers its class, nothing more.
class StandInService : public QeRxObject {
public:
  QeRxClass* classDescriptor() const override { return m_class; }
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override {
    for (QeRxClass* c = m_class; c; c = c->parentClass())
      if (QeRxObject* answer = QeRxQueryOwnProtocol(this, c, pClass)) return answer;
    return QeRxObject::queryProtocol(pClass);
  }
  QeRxClass* m_class = nullptr;
};

QeRxObjectPtr makeInSlot(int slot) {
  QeRxClass* cls = g_slotClass[slot];
  if (!cls) return QeRxObjectPtr();
  if (g_slotKind[slot] == kServiceKind) return qedbNewPlaceholderService(cls);
  if (g_slotKind[slot] == kRecordKind) {
    QeSmartPtr<QeDbPlaceholderRecord> object =
        QeObjectWithImpl<QeDbPlaceholderRecord, QeDbSymbolTableRecordImpl>::createInstance();
    object->setPlaceholderClass(cls);
    return QeRxObjectPtr(object.get());
  }
  if (g_slotKind[slot] == kEntityKind) {
    QeSmartPtr<QeDbPlaceholderEntity> object =
        QeObjectWithImpl<QeDbPlaceholderEntity, QeDbEntityImpl>::createInstance();
    object->setPlaceholderClass(cls);
    return QeRxObjectPtr(object.get());
  }
  QeSmartPtr<QeDbPlaceholderObject> object = QeObjectWithImpl<QeDbPlaceholderObject, QeDbObjectImpl>::createInstance();
  object->setPlaceholderClass(cls);
  return QeRxObjectPtr(object.get());
}

template <int N>
QeRxObjectPtr makeSlot() {
  return makeInSlot(N);
}

template <int... I>
constexpr auto makeSlotTable(std::integer_sequence<int, I...>) {
  return std::array<QeRxPseudoConstructor, sizeof...(I)>{&makeSlot<I>...};
}
const auto kSlotMakers = makeSlotTable(std::make_integer_sequence<int, kSlots>());

// Abstract bases whose creation function answers no object.
QeRxObjectPtr answerNothing() { return QeRxObjectPtr(); }
bool makesNothing(const char16_t* name) {
  const std::u16string_view text(name);
  for (std::u16string_view n : {u"AcDbObject", u"AcDbEntity", u"AcDbCurve", u"AcDbUnderlayDefinition",
                                u"AcDbUnderlayReference"})
    if (text == n) return true;
  return false;
}

// No slot below this one is free.
int g_firstFreeSlot = 0;

int freeSlot() {
  for (int i = g_firstFreeSlot; i < kSlots; ++i)
    if (!g_slotClass[i]) return g_firstFreeSlot = i;
  return -1;
}

bool isStandInClass(const QeRxClass* cls);

// The protocol chain of a stand-in: its own class and the stand-in classes
// above it; then the caller asks the code class it is made of.
QeRxObject* queryStandIn(const QeRxObject* self, QeRxClass* cls, const QeRxClass* asked) {
  for (QeRxClass* c = cls; c && isStandInClass(c); c = c->parentClass())
    if (QeRxObject* answer = QeRxQueryOwnProtocol(self, c, asked)) return answer;
  return nullptr;
}


}  // namespace

// ---------------------------------------------------------------------------
// Kept data

QeRxObject* QeDbPlaceholderObject::queryProtocol(const QeRxClass* pClass) const {
  if (QeRxObject* answer = queryStandIn(this, m_class, pClass)) return answer;
  return QeDbObject::queryProtocol(pClass);
}

void QeDbPlaceholderObject::readDwgFields(QeDbDwgFiler* filer) {
  QeDbObject::readDwgFields(filer);
  m_data.readDwg(filer);
}

void QeDbPlaceholderObject::writeDwgFields(QeDbDwgFiler* filer) const {
  QeDbObject::writeDwgFields(filer);
  m_data.writeDwg(filer);
}

int QeDbPlaceholderObject::readDxfFields(QeDbDxfFiler* filer) {
  if (int rc = QeDbObject::readDxfFields(filer)) return rc;
  return m_data.readDxf(filer);
}

void QeDbPlaceholderObject::writeDxfFields(QeDbDxfFiler* filer) const {
  QeDbObject::writeDxfFields(filer);
  m_data.writeDxf(filer);
}

QeRxObject* QeDbPlaceholderEntity::queryProtocol(const QeRxClass* pClass) const {
  if (QeRxObject* answer = queryStandIn(this, m_class, pClass)) return answer;
  return QeDbEntity::queryProtocol(pClass);
}

bool QeDbPlaceholderEntity::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  return qedbDrawStoredGraphics(this, worldDraw);
}

void QeDbPlaceholderEntity::readDwgFields(QeDbDwgFiler* filer) {
  QeDbEntity::readDwgFields(filer);
  m_data.readDwg(filer);
}

void QeDbPlaceholderEntity::writeDwgFields(QeDbDwgFiler* filer) const {
  QeDbEntity::writeDwgFields(filer);
  m_data.writeDwg(filer);
}

int QeDbPlaceholderEntity::readDxfFields(QeDbDxfFiler* filer) {
  if (int rc = QeDbEntity::readDxfFields(filer)) return rc;
  return m_data.readDxf(filer);
}

void QeDbPlaceholderEntity::writeDxfFields(QeDbDxfFiler* filer) const {
  QeDbEntity::writeDxfFields(filer);
  m_data.writeDxf(filer);
}

QeRxObject* QeDbPlaceholderRecord::queryProtocol(const QeRxClass* pClass) const {
  if (QeRxObject* answer = queryStandIn(this, m_class, pClass)) return answer;
  return QeDbPlainRecordT<QeDbSymbolTableRecord>::queryProtocol(pClass);
}

void QeDbPlaceholderRecord::readDwgFields(QeDbDwgFiler* filer) {
  QeDbPlainRecordT<QeDbSymbolTableRecord>::readDwgFields(filer);
  m_data.readDwg(filer);
}

void QeDbPlaceholderRecord::writeDwgFields(QeDbDwgFiler* filer) const {
  QeDbPlainRecordT<QeDbSymbolTableRecord>::writeDwgFields(filer);
  m_data.writeDwg(filer);
}

int QeDbPlaceholderRecord::readDxfFields(QeDbDxfFiler* filer) {
  if (int rc = QeDbPlainRecordT<QeDbSymbolTableRecord>::readDxfFields(filer)) return rc;
  return m_data.readDxf(filer);
}

void QeDbPlaceholderRecord::writeDxfFields(QeDbDxfFiler* filer) const {
  QeDbPlainRecordT<QeDbSymbolTableRecord>::writeDxfFields(filer);
  m_data.writeDxf(filer);
}

// ---------------------------------------------------------------------------
// Registration

namespace {
constexpr std::size_t kNoRow = ~std::size_t{0};

// Where the row lies in the class table; kNoRow for a row of elsewhere.
std::size_t rowOf(const QeDbClassInfo& info) {
  std::size_t count = 0;
  const QeDbClassInfo* table = qedbClassTable(&count);
  const std::less<const QeDbClassInfo*> before;
  return !before(&info, table) && before(&info, table + count) ? static_cast<std::size_t>(&info - table) : kNoRow;
}
}  // namespace

QeRxClass* qedbRegisterPlaceholderClass(const QeDbClassInfo& info, bool nameIsFree) {
  Registered row = describe(info.name);
  const char16_t* name = row.name;
  if (findRegistered(row) != registered().end() || (!nameIsFree && qedbClassByName(QeStaticString(name))))
    throw QeError(eQeExtendedError);
  const std::size_t tableRow = rowOf(info);
  QeRxClass* parent = tableRow != kNoRow ? qedbParentRowClass(tableRow) : nullptr;
  if (!parent) parent = qedbRegisteredClassByName(QeStaticString(info.parent));
  // Parents outside this system's run-time (graphics contexts, editor
  // interfaces) stand as the root class.
  if (!parent) parent = QeRxObject::desc();
  // The nearest code class above: what the objects are made of.
  const QeRxClass* codeBase = parent;
  while (codeBase && isStandInClass(codeBase)) codeBase = codeBase->parentClass();
  auto derives = [&](const QeRxClass* base) { return base && codeBase && codeBase->inheritsFrom(base); };
  const bool dbObject = !info.isAbstract() && derives(QeDbObject::desc());
  const int kind = !dbObject                                  ? kServiceKind
                   : derives(QeDbSymbolTableRecord::desc()) ? kRecordKind
                   : derives(QeDbEntity::desc())            ? kEntityKind
                                                            : kObjectKind;
  int slot = -1;
  QeRxPseudoConstructor creator = nullptr;
  if (makesNothing(name)) {
    creator = &answerNothing;
  } else if (!info.isAbstract() && (dbObject || !info.isDbObject())) {
    slot = freeSlot();
    if (slot < 0) throw QeError(eQeOutOfMemory);
    creator = kSlotMakers[static_cast<std::size_t>(slot)];
  }
  // Room first: a failure after the class is registered would leave it unknown here.
  if (registered().capacity() == registered().size())
    registered().reserve(std::max<std::size_t>(64, 2 * registered().size()));
  standInClasses().reserve(standInClasses().size() + 1);
  QeRxClass* cls = tableRow != kNoRow ? qedbRegisterRowClass(tableRow, parent, creator)
                                      : RegisterRxClass(info.name, parent, creator, info.dwgVersion, info.maintVersion,
                                                        info.proxyFlags, info.dxfName, info.appName, info.customFlags);
  qedbNoteStandInClass(cls);
  if (slot >= 0) {
    g_slotClass[slot] = cls;
    g_slotKind[slot] = kind;
  }
  row.cls = cls;
  row.slot = slot;
  registered().push_back(row);
  standInClasses().insert(cls);
  return cls;
}

void qedbUnregisterPlaceholderClass(const QeDbClassInfo& info) {
  auto it = findRegistered(describe(info.name));
  if (it == registered().end()) throw QeError(eQeNotInitializedYet);
  QeRxClass* cls = it->cls;
  if (const int slot = it->slot; slot >= 0 && g_slotClass[slot] == cls) {
    g_slotClass[slot] = nullptr;
    g_firstFreeSlot = std::min(g_firstFreeSlot, slot);
  }
  registered().erase(it);
  standInClasses().erase(cls);
  if (const std::size_t tableRow = rowOf(info); tableRow != kNoRow)
    qedbUnregisterRowClass(tableRow, cls);
  else
    UnregisterRxClass(cls);
}

bool qedbIsPlaceholderClass(const QeString& className) {
  return findRegistered(describe(className.c_str())) != registered().end();
}

namespace {
bool isStandInClass(const QeRxClass* cls) { return cls && standInClasses().count(cls) != 0; }
}  // namespace

std::vector<QeString> qedbPlaceholderClassNames() {
  std::vector<QeString> names;
  names.reserve(registered().size());
  for (const Registered& r : registered()) names.emplace_back(r.name);
  return names;
}

QeRxObjectPtr qedbNewPlaceholderService(QeRxClass* cls) {
  auto* service = new QeRxObjectImpl<StandInService>();
  service->m_class = cls;
  return QeRxObjectPtr(static_cast<QeRxObject*>(service), kQeAdoptRef);
}
