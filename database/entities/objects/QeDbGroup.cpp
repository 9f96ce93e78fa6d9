#include "database/entities/objects/QeDbGroup.h"

#include <algorithm>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbRowDescriptions.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbIdMapping.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/entities/QeDbEntity.h"

namespace {

// The value of a group whose code is read already.
void skipValue(QeDbDxfFiler* f) {
  f->pushBackItem();
  f->readRb();
}

QeDbGroupImpl* groupOf(const QeDbObject* o) { return static_cast<const QeDbGroup*>(o)->groupImpl(); }

bool isLive(const QeDbObjectId& id) { return !id.isErasedOrNull(); }

// File filers leave out members that are gone; the others keep every
// position so that a copy or an undo restores the list as it was.
bool isFileFiler(const QeDbFiler* filer) { return filer->filerType() == QeDbFilerType::kFile; }

// Ids are read in runs, the list growing by one run at a time.
constexpr int kIdRun = 65535;

// Adds or removes the group as reactor of each member; members that do not
// open are passed over.
void linkMembers(const QeDbGroup* group, bool link) {
  const QeDbObjectId groupId = group->objectId();
  for (const QeDbObjectId& id : group->groupImpl()->m_members) {
    if (id.isNull()) continue;
    QeDbObjectPtr member;
    if (id.openObject(member, QeDb::kForWrite, true) != 0 || !member) continue;
    try {
      if (link) {
        if (!member->hasPersistentReactor(groupId)) member->addPersistentReactor(groupId);
      } else {
        member->removePersistentReactor(groupId);
      }
    } catch (const QeError&) {
    }
  }
}

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbGroup, QeDbObject, u"AcDbGroup", (qedbMakeWithImpl<QeDbGroup, QeDbGroupImpl>))

// ---------------------------------------------------------------------------
// Audit and restoration

void QeDbGroupImpl::audit(QeAuditInfo* auditInfo) {
  QeDbObjectImpl::audit(auditInfo);
  if (!auditInfo) return;
  QeDbObjectPtr self;
  if (objectId().openObject(self, QeDb::kForRead, true) != 0 || !self) return;
  QeDbDatabase* db = database();
  const QeDbObjectId groupId = objectId();
  const bool fixing = auditInfo->isFixing();
  int errors = 0;
  for (QeDbObjectId& id : m_members) {
    if (!isLive(id)) continue;
    QeDbObjectPtr member;
    const bool opened = id.openObject(member, QeDb::kForRead) == 0 && member;
    if (opened && member->asEntity()) {
      if (member->hasPersistentReactor(groupId)) continue;
      ++errors;
      auditInfo->printErrorForObject(self.get(), qedbFormatMessage(db, 666, auditIdText(id).c_str()),
                                     qedbFormatMessage(db, 497), qedbFormatMessage(db, 667));
      if (fixing && member->upgradeToWrite() == 0) member->addPersistentReactor(groupId);
      continue;
    }
    ++errors;
    auditInfo->printErrorForObject(self.get(), qedbFormatMessage(db, 685, auditIdText(id).c_str()),
                                   qedbFormatMessage(db, 497), qedbFormatMessage(db, 516));
    // The entry stays, null, and is left out of the next write.
    if (fixing) id = QeDbObjectId();
  }
  auditInfo->addErrorsFound(errors);
  if (fixing) auditInfo->addErrorsFixed(errors);
}

void QeDbGroupImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbObjectImpl::restoreRoundTripData(object, loadArg, version);
  if (!m_anonymous || !m_members.empty()) return;
  QeDbObjectPtr owner;
  if (ownerIdOf().openObject(owner, QeDb::kForWrite) != 0 || !owner) return;
  if (QeDbDictionary* dictionary = dynamic_cast<QeDbDictionary*>(owner.get())) dictionary->remove(objectId());
}

// ---------------------------------------------------------------------------
// Public class

QeDbGroup::QeDbGroup(QeDbObjectImpl* impl) : QeDbObject(impl) {}
QeDbGroup::~QeDbGroup() = default;
QeSmartPtr<QeDbGroup> QeDbGroup::createObject() { return qedbCreateObject<QeDbGroup>(); }

QeString QeDbGroup::description() const {
  checkOpenForRead();
  return groupImpl()->m_description;
}

void QeDbGroup::setDescription(const QeString& text) {
  checkOpenForWrite();
  groupImpl()->m_description = text;
}

bool QeDbGroup::isAnonymous() const {
  checkOpenForRead();
  return groupImpl()->m_anonymous;
}

bool QeDbGroup::isSelectable() const {
  checkOpenForRead();
  return groupImpl()->m_selectable;
}

void QeDbGroup::setSelectable(bool on) {
  checkOpenForWrite();
  groupImpl()->m_selectable = on;
}

const std::vector<QeDbObjectId>& QeDbGroup::members() const {
  checkOpenForRead();
  return groupImpl()->m_members;
}

bool QeDbGroup::hasMember(const QeDbObjectId& id) const {
  checkOpenForRead();
  const std::vector<QeDbObjectId>& members = groupImpl()->m_members;
  return std::find(members.begin(), members.end(), id) != members.end();
}

void QeDbGroup::append(const QeDbObjectId& id) {
  checkOpenForWrite();
  if (id.isNull() || hasMember(id)) return;
  QeDbObjectPtr member = id.openObjectOrThrow(QeDb::kForWrite);
  if (!member->asEntity()) throw QeError(eQeNotThatKindOfClass);
  groupImpl()->m_members.push_back(id);
  if (!objectId().isNull() && !member->hasPersistentReactor(objectId())) member->addPersistentReactor(objectId());
}

void QeDbGroup::remove(const QeDbObjectId& id) {
  checkOpenForWrite();
  std::vector<QeDbObjectId>& members = groupImpl()->m_members;
  const auto it = std::find(members.begin(), members.end(), id);
  if (it == members.end()) return;
  members.erase(it);
  QeDbObjectPtr member;
  if (!objectId().isNull() && id.openObject(member, QeDb::kForWrite, true) == 0 && member)
    member->removePersistentReactor(objectId());
}

void QeDbGroup::onClose() {
  if (!isWriteEnabled() || objectId().isNull()) return;
  QeDbDatabase* db = database();
  if ((db && db->isBeingLoaded()) || isBeingUndone()) return;
  // A clone waits for its ids to be translated before it links anything.
  if (impl()->isFlagSet(QeDbObjectFlags::kUntranslatedClone)) return;
  // Erased now: the members let go of the group; unerased, or just handed
  // its id: they take it.
  if (isErased()) {
    if (eraseStateChanged()) linkMembers(this, false);
  } else if (eraseStateChanged() || isNewObject()) {
    linkMembers(this, true);
  }
}

void QeDbGroup::adoptClone(QeDbIdPair& pair, QeDbObject* owner, QeDbIdMapping& idMap) {
  QeDbDictionary* dictionary = dynamic_cast<QeDbDictionary*>(owner);
  if (!dictionary) throw QeError(eQeInvalidOwnerObject);
  checkOpenForWrite();
  const QeDbObjectId current = ownerId();
  if (!current.isNull()) removePersistentReactor(current);
  groupImpl()->m_anonymous = true;
  // A name that begins with "*" becomes the dictionary's next "*A<n>".
  dictionary->putByName(QeString(u"*A"), this);
  (void)pair;
  (void)idMap;
}

void QeDbGroup::copied(const QeDbObject*, const QeDbObject* copy) {
  if (!copy || !copy->isWriteEnabled()) return;
  const_cast<QeDbObject*>(copy)->removePersistentReactor(objectId());
}

// ---------------------------------------------------------------------------
// Fields

namespace {

// DWG: the count, then each member; a drawing file leaves out members
// erased. DXF: duplicates are dropped. Read through the bag filer a member
// also gets the group as persistent reactor.
const QeDbFieldHook kMembersHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      std::vector<QeDbObjectId>& members = groupOf(o)->m_members;
      members.clear();
      const std::int32_t raw = f->rdInt32();
      if (isFileFiler(f)) {
        // A hard pointer takes at least a byte.
        const int count = qedbFieldCheckedCount(raw, f->bytesRemaining(), 1);
        for (int read = 0; read < count;) {
          const int run = std::min(kIdRun, count - read);
          members.reserve(members.size() + static_cast<std::size_t>(run));
          for (int i = 0; i < run; ++i, ++read) {
            const QeDbObjectId id = f->rdHardPointerId();
            if (!id.isNull()) members.push_back(id);
          }
        }
        return;
      }
      const int count = qedbFieldCheckedCount(raw, f->bytesRemaining(), 1);
      members.resize(static_cast<std::size_t>(count));
      for (QeDbObjectId& id : members) id = f->rdHardPointerId();
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      const std::vector<QeDbObjectId>& members = groupOf(o)->m_members;
      if (!isFileFiler(f)) {
        f->wrInt32(static_cast<std::int32_t>(members.size()));
        for (const QeDbObjectId& id : members) f->wrHardPointerId(id);
        return;
      }
      std::int32_t live = 0;
      for (const QeDbObjectId& id : members) live += isLive(id) ? 1 : 0;
      f->wrInt32(live);
      for (const QeDbObjectId& id : members)
        if (isLive(id)) f->wrHardPointerId(id);
    },
    [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
      const QeDbObjectId id = f->rdObjectId();
      std::vector<QeDbObjectId>& members = groupOf(o)->m_members;
      if (id.isNull() || std::find(members.begin(), members.end(), id) != members.end()) return;
      members.push_back(id);
      if (f->filerType() == QeDbFilerType::kBag && !o->objectId().isNull()) {
        QeDbObjectPtr member = id.openObjectOrThrow(QeDb::kForWrite);
        if (!member->hasPersistentReactor(o->objectId())) member->addPersistentReactor(o->objectId());
      }
    },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      for (const QeDbObjectId& id : groupOf(o)->m_members)
        if (isLive(id)) f->wrObjectId(340, id);
    }};

const QeDbFieldHook kDxfStartHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
  groupOf(o)->m_members.clear();
}};

void skipGroup(QeDbObject*, QeDbDxfFiler* f, int) { skipValue(f); }

#define QEGR_MEMBER(member) QEFW_MEMBER(QeDbGroup, groupImpl, member)

}  // namespace

const QeDbDescribedFields& qedbGroupFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbGroup"),
      qefw::start("members cleared", kDxfStartHook),
      qefw::value("description", T::kString, K::kTV, 300, QEGR_MEMBER(m_description)),
      qefw::value("anonymous", T::kBool, K::kBS, 70, QEGR_MEMBER(m_anonymous)),
      qefw::value("selectable", T::kBool, K::kBS, 71, QEGR_MEMBER(m_selectable)),
      qefw::hook("members", kMembersHook, 340),
  };
  static const QeDbDescribedFields fields({"AcDbGroup", "GROUP", entries, skipGroup});
  return fields;
}

void qedbGroupInitClasses() {
  if (QeDbGroup::desc()) return;
  QeDbGroup::rxInit();
}

void qedbGroupUninitClasses() {
  if (!QeDbGroup::desc()) return;
  QeDbGroup::rxUninit();
}
