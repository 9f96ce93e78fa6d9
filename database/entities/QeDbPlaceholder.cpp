#include "database/entities/QeDbPlaceholder.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <unordered_set>
#include <utility>

#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/core/QeDbSymbolTable.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDictionary.h"

namespace {

// Descriptors of the stand-ins, by class name, and their order.
struct Registered {
  QeRxClass* cls = nullptr;
  bool entity = false;
  int slot = -1;
};
std::map<QeString, Registered, QeLessNoCase>& registered() {
  static std::map<QeString, Registered, QeLessNoCase> map;
  return map;
}
std::unordered_set<const QeRxClass*>& standInClasses() {
  static std::unordered_set<const QeRxClass*> set;
  return set;
}
std::vector<QeString>& registrationOrder() {
  static std::vector<QeString> order;
  return order;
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
bool makesNothing(const QeString& name) {
  for (const char16_t* n : {u"AcDbObject", u"AcDbEntity", u"AcDbCurve", u"AcDbUnderlayDefinition",
                            u"AcDbUnderlayReference"})
    if (name == n) return true;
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

QeRxClass* qedbRegisterPlaceholderClass(const QeDbClassInfo& info, bool nameIsFree) {
  const QeString name(info.name);
  if (registered().count(name) || (!nameIsFree && qedbClassByName(name))) throw QeError(eQeExtendedError);
  QeRxClass* parent = qedbRegisteredClassByName(QeString(info.parent));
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
  QeRxClass* cls = RegisterRxClass(info.name, parent, creator, info.dwgVersion, info.maintVersion, info.proxyFlags,
                                   info.dxfName, info.appName, info.customFlags);
  if (slot >= 0) {
    g_slotClass[slot] = cls;
    g_slotKind[slot] = kind;
  }
  registered()[name] = Registered{cls, info.isEntity(), slot};
  standInClasses().insert(cls);
  registrationOrder().push_back(name);
  return cls;
}

void qedbUnregisterPlaceholderClass(const QeDbClassInfo& info) {
  const QeString name(info.name);
  auto it = registered().find(name);
  if (it == registered().end()) throw QeError(eQeNotInitializedYet);
  QeRxClass* cls = it->second.cls;
  if (const int slot = it->second.slot; slot >= 0 && g_slotClass[slot] == cls) {
    g_slotClass[slot] = nullptr;
    g_firstFreeSlot = std::min(g_firstFreeSlot, slot);
  }
  registered().erase(it);
  standInClasses().erase(cls);
  auto& order = registrationOrder();
  // Classes go in the reverse of the order they came: look from the back.
  for (auto o = order.rbegin(); o != order.rend(); ++o)
    if (QeEqualNoCase(o->c_str(), name.c_str())) {
      order.erase(std::next(o).base());
      break;
    }
  UnregisterRxClass(cls);
}

bool qedbIsPlaceholderClass(const QeString& className) { return registered().count(className) != 0; }

namespace {
bool isStandInClass(const QeRxClass* cls) { return cls && standInClasses().count(cls) != 0; }
}  // namespace

std::vector<QeString> qedbPlaceholderClassNames() { return registrationOrder(); }

QeRxObjectPtr qedbNewPlaceholderService(QeRxClass* cls) {
  auto* service = new QeRxObjectImpl<StandInService>();
  service->m_class = cls;
  return QeRxObjectPtr(static_cast<QeRxObject*>(service), kQeAdoptRef);
}
