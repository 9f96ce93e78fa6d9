// Registration of database reactors and the walks that notify them.

#include "database/core/QeDbDatabaseReactor.h"

#include <algorithm>
#include <mutex>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbObjectModel.h"

namespace {

using LinkList = std::vector<QeDbReactorLinkPtr>;

// Registrations of reactors destroyed without being removed.
void dropDeadLinks(LinkList& list) {
  // The erase-remove pair keeps the remaining links in registration order, which is the order in
  // which walk calls reactors.
  list.erase(std::remove_if(list.begin(), list.end(), [](const QeDbReactorLinkPtr& l) { return !l->reactor; }),
             list.end());
}

// Shared by all the notification functions below. A database without model state, or with an empty
// list, costs no copy of the list.
template <class Call>
void walk(QeDbDatabase* db, const Call& call) {
  QeDbDatabaseModelState* state = qedbModelState(db);
  if (!state || state->databaseReactors.empty()) return;
  // The list as it stands now; reactors may add or remove reactors while
  // they are called, which the live list shows and the snapshot does not.
  const LinkList snapshot = state->databaseReactors;
  // The snapshot holds shared pointers to the links, so a link can still be read after its reactor
  // has been destroyed during the walk; its reactor field is null by then.
  for (const QeDbReactorLinkPtr& link : snapshot) {
    const LinkList& live = state->databaseReactors;
    // Two ways to drop out are tested at each turn: destroyed (null reactor) and removed (link no
    // longer in the live list). If A's call removes B, B's link is still in the snapshot but not
    // in the live list, so B is passed over.
    if (!link->reactor || std::find(live.begin(), live.end(), link) == live.end()) continue;
    call(link->reactor);
  }
}

// The database's lock, while objects may be opened from several threads.
class RegistrationLock {
public:
  // In mode 0 m_lock owns no mutex and its destructor does nothing. The mutex is recursive, so a
  // thread that already holds it can register or remove a reactor without blocking on itself.
  explicit RegistrationLock(QeDbDatabase* db) {
    if (db->multiThreadMode() != 0) m_lock = std::unique_lock<std::recursive_mutex>(QeDbDatabase::getImpl(db)->m_lock);
  }

private:
  std::unique_lock<std::recursive_mutex> m_lock;
};

}  // namespace

void QeDbDatabase::addReactor(QeDbDatabaseReactor* reactor) {
  if (!reactor) return;
  RegistrationLock lock(this);
  LinkList& list = qedbModelState(this)->databaseReactors;
  // Dead links are dropped on registration and removal, not in walk, which leaves the list
  // unchanged and just skips them.
  dropDeadLinks(list);
  // A second registration is a second entry: the reactor hears everything twice.
  list.push_back(reactor->link());
}

void QeDbDatabase::removeReactor(QeDbDatabaseReactor* reactor) {
  if (!reactor) return;
  RegistrationLock lock(this);
  LinkList& list = qedbModelState(this)->databaseReactors;
  dropDeadLinks(list);
  auto it = std::find(list.begin(), list.end(), reactor->link());
  // Takes out one entry per call, so a reactor registered twice needs two removals. Links are
  // matched by pointer, and a copied reactor has a link of its own.
  if (it != list.end()) list.erase(it);
}

// Counts links without looking into them: a reactor destroyed while registered keeps the answer
// true until the next addReactor or removeReactor drops its link.
bool qedbHasDatabaseReactors(const QeDbDatabase* db) {
  const QeDbDatabaseModelState* state = qedbModelState(db);
  return state && !state->databaseReactors.empty();
}

void qedbWalkDatabaseReactors(QeDbDatabase* db, const std::function<void(QeDbDatabaseReactor*)>& call) {
  walk(db, call);
}

void qedbFireHeaderSysVarWillChange(QeDbDatabase* db, const QeString& name) {
  walk(db, [&](QeDbDatabaseReactor* r) { r->headerSysVarWillChange(db, name); });
}

void qedbFireHeaderSysVarChanged(QeDbDatabase* db, const QeString& name) {
  walk(db, [&](QeDbDatabaseReactor* r) { r->headerSysVarChanged(db, name); });
}

void qedbFireVariableNotification(QeDbDatabase* db, QeDbDatabaseReactorOp op) {
  // A null op makes no walk, so the result of the lookup functions below can be passed on
  // unchecked. The operations are virtual, so the call through the pointer reaches the reactor's
  // override.
  if (op) walk(db, [&](QeDbDatabaseReactor* r) { (r->*op)(db); });
}

void qedbFireGoodbye(QeDbDatabase* db) {
  walk(db, [&](QeDbDatabaseReactor* r) { r->goodbye(db); });
}

// ---------------------------------------------------------------------------
// The operations of each variable, in list order.

namespace {

// Every variable yields exactly one entry: with a setter the address and an empty no-op macro,
// without one just nullptr. Leaving the setter-less ones out would shift the positions of all that
// follow.
const QeDbDatabaseReactorOp kHeaderWillChange[] = {
#define QEHV_WILL_OP(NAME, KIND, STORE, METRIC, IMPERIAL, RULE, UNDO) \
  QEHV_WHEN_SETTER(NAME, &QeDbDatabaseReactor::willChange##NAME) QEHV_CAT_(QEHV_NO_OP_, QEHV_IS_SETTERLESS(NAME)),
#define QEHV_NO_OP_0
#define QEHV_NO_OP_1 nullptr
    QE_DB_HEADER_VARIABLES(QEHV_WILL_OP)
#undef QEHV_NO_OP_1
#undef QEHV_NO_OP_0
#undef QEHV_WILL_OP
};

const QeDbDatabaseReactorOp kHeaderChanged[] = {
#define QEHV_CHANGED_OP(NAME, KIND, STORE, METRIC, IMPERIAL, RULE, UNDO) &QeDbDatabaseReactor::changed##NAME,
    QE_DB_HEADER_VARIABLES(QEHV_CHANGED_OP)
#undef QEHV_CHANGED_OP
};

const QeDbDatabaseReactorOp kDimWillChange[] = {
#define QEDIM_WILL_OP(NAME, CODE, KIND, IMP, MET) &QeDbDatabaseReactor::willChange##NAME,
    QEDIM_VARIABLES(QEDIM_WILL_OP)
#undef QEDIM_WILL_OP
};

const QeDbDatabaseReactorOp kDimChanged[] = {
#define QEDIM_CHANGED_OP(NAME, CODE, KIND, IMP, MET) &QeDbDatabaseReactor::changed##NAME,
    QEDIM_VARIABLES(QEDIM_CHANGED_OP)
#undef QEDIM_CHANGED_OP
};

constexpr int kHeaderOps = static_cast<int>(sizeof(kHeaderChanged) / sizeof(kHeaderChanged[0]));
constexpr int kDimOps = static_cast<int>(sizeof(kDimChanged) / sizeof(kDimChanged[0]));
// Both tables have the same element type, so equal sizes mean equal counts, and kHeaderOps can
// bound the index into either.
static_assert(sizeof(kHeaderWillChange) == sizeof(kHeaderChanged), "one entry per header variable");
static_assert(kDimOps == QeDimVar::kCount, "one entry per dimension variable");

}  // namespace

// An index outside the table, such as -1, gives null, the same answer as for a variable without a
// setter.
QeDbDatabaseReactorOp qedbHeaderWillChangeOp(int index) {
  return index >= 0 && index < kHeaderOps ? kHeaderWillChange[index] : nullptr;
}
QeDbDatabaseReactorOp qedbHeaderChangedOp(int index) {
  return index >= 0 && index < kHeaderOps ? kHeaderChanged[index] : nullptr;
}
QeDbDatabaseReactorOp qedbDimWillChangeOp(int index) {
  return index >= 0 && index < kDimOps ? kDimWillChange[index] : nullptr;
}
QeDbDatabaseReactorOp qedbDimChangedOp(int index) {
  return index >= 0 && index < kDimOps ? kDimChanged[index] : nullptr;
}
