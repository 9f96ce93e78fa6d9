/*
 * Walks the objects of a database, reports what is wrong with each and, when the audit info is in
 * fix mode, repairs it. The controller opens one object at a time and hands it to the audit filer,
 * which runs the object's own audit and then has the object write itself into the filer. The write
 * methods only report and collect: they queue owned ids for the controller's loop and note bad
 * values and ownership conflicts. Repairs wait until that pass is over, because some of them
 * rewrite the same object through a copy filer. A thread-local table of emptied lists exists only
 * while an audit runs.
 */
#include "database/core/QeDbAuditController.h"
#include "database/tables/QeDbUcsRecords.h"

#include <cmath>
#include <unordered_map>
#include <vector>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbBlockGraphAudit.h"
#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbCopyFiler.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbHostAppProgressMeter.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObject.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeStubBTree.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeStreamBuf.h"

// NaN needs its own test because any ordering comparison with it is false; infinities are caught
// by the magnitude test.
bool qedbAuditInvalidDouble(double value) { return std::isnan(value) || std::fabs(value) >= 1e100; }

namespace {

// A scale must also not be close to zero: 0 and 1e-10 are refused, while a mirroring scale of -1
// is accepted.
bool invalidScale(double value) { return qedbAuditInvalidDouble(value) || std::fabs(value) <= 1e-10; }

// Copy filers through which a repair rewrites one object: what is read back
// is what was written, less what the repair takes out.
class QeDbDoubleFixFiler : public QeDbDwgCopyFiler {
public:
  explicit QeDbDoubleFixFiler(QeDbDatabase* db) : QeDbDwgCopyFiler(nullptr, db) {}
  // The filer lives on the stack of one repair, so counting references must never delete it.
  void addRef() override {}
  void release() override {}
  long referenceCount() const override { return 1; }
  double rdDouble() override {
    const double value = get<double>();
    return qedbAuditInvalidDouble(value) ? 0.0 : value;
  }
  // Components are judged one by one: (0, 2, NaN) is read back as (1, 2, 1).
  QeGeVector3d rdScale3d() override {
    QeGeVector3d v;
    v.x = get<double>();
    v.y = get<double>();
    v.z = get<double>();
    for (double* c : {&v.x, &v.y, &v.z})
      if (invalidScale(*c)) *c = 1.0;
    return v;
  }
  // The layout must match rdScale3d, three plain doubles in x, y, z order, or every later read
  // would be out of step.
  void wrScale3d(const QeGeVector3d& v) override {
    put(v.x);
    put(v.y);
    put(v.z);
  }
};

class QeDbIdRemoveFiler : public QeDbDwgCopyFiler {
public:
  explicit QeDbIdRemoveFiler(QeDbDatabase* db) : QeDbDwgCopyFiler(nullptr, db) {}
  void addRef() override {}
  void release() override {}
  long referenceCount() const override { return 1; }
  int filerType() const override { return QeDbFilerType::kIdXlate; }
  // The id is read in any case, so the read position moves past it and the object gets a null id
  // in its place.
  QeDbObjectId rdSoftOwnershipId() override { return without(rdRawId()); }
  QeDbObjectId rdHardOwnershipId() override { return without(rdRawId()); }
  QeDbObjectId idToRemove;

private:
  QeDbObjectId without(const QeDbObjectId& id) const { return id.isEqual(idToRemove) ? QeDbObjectId() : id; }
};

// Writes the object into the filer and reads it back; the rewrite is no
// change of its graphics.
void rewrite(QeDbObject* object, QeDbDwgCopyFiler& filer) {
  QeDbObjectImpl* impl = QeDbObjectImpl::getImpl(object);
  const bool graphics = impl && impl->isFlagSet(QeDbObjectFlags::kGraphicsModified);
  // The first rewind lets one filer serve several rewrites in a row; the second sets reading to
  // the start of what was just written.
  filer.rewind();
  object->dwgOut(&filer);
  filer.rewind();
  object->dwgIn(&filer);
  if (impl) impl->setFlag(QeDbObjectFlags::kGraphicsModified, graphics);
}

// Gives null for an id that is null, erased or cannot be opened, and callers skip it. In fix mode
// the object is open for write from the start, so repairs can change it directly.
QeDbObjectPtr openForAudit(const QeDbObjectId& id, QeAuditInfo* info) {
  QeDbObjectPtr object;
  if (id.isErasedOrNull()) return object;
  if (id.openObject(object, info->isFixing() ? QeDb::kForWrite : QeDb::kForRead) != 0) object = nullptr;
  return object;
}

// Objects a partial load has not read yet are read before the walk: the
// reader would otherwise set walk marks of its own while the walk runs.
void readEverything(QeDbDatabase* db) {
  QeDbDatabaseImpl* impl = db->dbImpl();
  if (!impl || !impl->m_pHandleTree) return;
  // The ids are gathered before any object is opened, so nothing is loaded while the iterator
  // stands in the handle tree.
  std::vector<QeDbObjectId> pending;
  for (QeStubBTree::Iterator it = impl->m_pHandleTree->iterator(); !it.done(); it.step()) {
    QeDbStub* stub = it.current();
    if (stub && stub->hasFlag(QeDbStubFlags::kNotLoaded)) pending.emplace_back(stub);
  }
  for (const QeDbObjectId& id : pending) {
    QeDbObjectPtr object;
    try {
      id.openObject(object, QeDb::kForRead, true);
    } catch (const QeError&) {
      // An object that cannot be read is not audited; the walk skips it.
    }
  }
}

struct NamedEntry {
  const char16_t* key;
  const char16_t* cls;
};
const NamedEntry kNamedEntries[] = {
    {u"ACAD_VBA", u"AcDbDictionary"},
    {u"ACAD_IMAGE_VARS", u"AcDbRasterVariables"},
    {u"ACAD_SECTION_MANAGER", u"AcDbSectionManager"},
    {u"ACAD_BACKGROUND", u"AcDbDictionary"},
    {u"AcDbVariableDictionary", u"AcDbDictionary"},
    {u"ACAD_FIELDLIST", u"AcDbFieldList"},
    {u"ACAD_IMAGE_DICT", u"AcDbDictionary"},
    {u"ACAD_WIPEOUT_VARS", u"AcDbWipeoutVariables"},
    {u"ACAD_LAYOUT", u"AcDbDictionary"},
    {u"ACAD_PLOTSETTINGS", u"AcDbDictionary"},
    {u"ACAD_COLOR", u"AcDbDictionary"},
    {u"ACAD_MATERIAL", u"AcDbDictionary"},
    {u"ACAD_VISUALSTYLE", u"AcDbDictionary"},
    {u"ACAD_TABLESTYLE", u"AcDbDictionary"},
    {u"ACAD_MLEADERSTYLE", u"AcDbDictionary"},
    {u"ACAD_PLOTSTYLENAME", u"AcDbDictionaryWithDefault"},
    {u"ACAD_GROUP", u"AcDbDictionary"},
    {u"ACAD_MLINESTYLE", u"AcDbDictionary"},
    {u"ACAD_SCALELIST", u"AcDbDictionary"},
    {u"ACDBHEADERROUNDTRIPXREC", u"AcDbDictionary"},
    {u"ACAD_2007HEADERVARS_RT", u"AcDbDictionary"},
    {u"DWGPROPS", u"AcDbXrecord"},
};

}  // namespace

// The two summary lines come after the run, when the counts are final; an error that leaves run()
// skips them.
void QeDbDatabase::auditDatabase(QeAuditInfo* info) {
  if (!info) throw QeError(eQeNullObjectPointer);
  QeDbAuditController controller;
  controller.run(this, info);
  info->printInfo(qedbFormatMessage(this, 453, info->auditedObjectCount()));
  info->printInfo(qedbFormatMessage(this, 454, info->errorsFound(), info->errorsFixed()));
}

namespace {
// Null outside an audit. Being per thread, it keeps audits on different threads from seeing each
// other's lists.
thread_local std::unordered_map<const void*, std::unordered_set<const void*>>* t_refilledLists = nullptr;
}  // namespace

void qedbAuditEmptiedList(const void* list) {
  // operator[] creates the set if the list is new, and this empty set is what marks the list as
  // emptied. Emptying a list again forgets what had been put back.
  if (t_refilledLists) (*t_refilledLists)[list].clear();
}

std::unordered_set<const void*>* qedbAuditRefilledList(const void* list) {
  if (!t_refilledLists) return nullptr;
  // Uses find, not operator[], so that asking about a list does not mark it as emptied. The
  // returned pointer survives later insertions, since an unordered_map does not move its elements.
  const auto it = t_refilledLists->find(list);
  return it == t_refilledLists->end() ? nullptr : &it->second;
}

void QeDbAuditController::run(QeDbDatabase* db, QeAuditInfo* info) {
  // An audit looks at every object: a partial load is finished first.
  if (db) db->completeLoading();
  std::unordered_map<const void*, std::unordered_set<const void*>> refilled;
  // Puts the earlier pointer back on every way out, exceptions included, so the thread never keeps
  // a pointer to the dead local map, and a nested audit returns the outer one's table. It must be
  // built before the assignment below, because it saves the old pointer at construction.
  struct RefillScope {
    std::unordered_map<const void*, std::unordered_set<const void*>>* previous = t_refilledLists;
    ~RefillScope() { t_refilledLists = previous; }
  } refillScope;
  t_refilledLists = &refilled;
  readEverything(db);
  m_database = db;
  setAuditInfo(info);
  setSuppressOwnedReferences(false);
  // Stops the meter even when the audit ends with an exception.
  struct MeterOff {
    QeDbAuditController* c;
    ~MeterOff() { c->meterStop(); }
  } meterOff{this};
  meterStart(db, qedbFormatMessage(db, 814));
  // One step per object audited: the meter counts to the objects there are
  // (a count left from an earlier task would run past 100 %).
  if (QeDbHostAppProgressMeter* meter = progressMeter()) {
    QeStubBTree* tree = db->handleTree();
    meter->setStepCount(tree ? tree->count() + 1 : 0);
  }
  clearLoadMarks(db);
  QeDbAuditFiler filer(this, info);
  db->auditHeader(info);
  info->countAuditedObject();
  // Cleared once more after the header audit, so that a mark set there is not taken by
  // checkOwnedReference for an earlier owner.
  clearLoadMarks(db);
  // The marks are kept from one table to the next, so an object claimed by two trees is reported
  // in the later one. Changing the order changes which owner keeps it.
  for (const QeDbObjectId& table : {db->regAppTableId(), db->textStyleTableId(), db->ucsTableId(),
                                    db->linetypeTableId(), db->layerTableId(), db->dimStyleTableId(),
                                    db->blockTableId(), db->viewportTableId(), db->viewTableId()})
    auditTree(table, info, filer);
  qedbEnsureAcadRegApp(db, info);
  auditNamedObjects(db->namedObjectsDictionaryId(), info, filer);
  qedbAuditBlockReferenceCycles(db, info);
}

void QeDbAuditController::auditTree(const QeDbObjectId& root, QeAuditInfo* info, QeDbAuditFiler& filer) {
  QeDbObjectId id = root;
  // The root is not in the queue, so the body runs once before the first id is taken. Auditing an
  // object queues what it owns, and the loop ends when the queue is empty. Objects that cannot be
  // opened are neither counted nor stepped on the meter.
  do {
    if (QeDbObjectPtr object = openForAudit(id, info)) {
      filer.auditObject(object.get());
      info->countAuditedObject();
      if (QeDbHostAppProgressMeter* meter = progressMeter()) meter->stepDone();
    }
  } while (takeOwnedReference(id));
}

void QeDbAuditController::auditNamedObjects(const QeDbObjectId& id, QeAuditInfo* info, QeDbAuditFiler& filer) {
  QeDbObjectPtr object = openForAudit(id, info);
  // A missing dictionary ends this part quietly, but an object of another class in its place
  // throws out of the whole audit.
  if (!object) return;
  auto* dictionary = dynamic_cast<QeDbDictionary*>(object.get());
  if (!dictionary) throw QeError(eQeNotThatKindOfClass);
  // Entries are checked before the walk, so one erased here for its class is passed over when the
  // dictionary files its ids.
  for (const NamedEntry& entry : kNamedEntries) qedbCheckNamedEntryClass(dictionary, entry.cls, info, entry.key);
  // Closed first because auditTree opens the same id again, for write in fix mode.
  object = nullptr;
  auditTree(id, info, filer);
}

void qedbCheckNamedEntryClass(QeDbDictionary* dictionary, const char16_t* expectedClass, QeAuditInfo* info,
                              const char16_t* key) {
  QeDbObjectPtr entry = openForAudit(dictionary->getIdAt(QeString(key)), info);
  QeRxClass* expected = qedbClassByName(QeString(expectedClass));
  // A missing entry and an unregistered class are no errors. Derived classes pass, but not base
  // classes: a plain AcDbDictionary under ACAD_PLOTSTYLENAME is reported.
  if (!entry || !expected || entry->classDescriptor()->inheritsFrom(expected)) return;
  QeDbDatabase* db = dictionary->database();
  info->addErrorsFound(1);
  const QeString className = entry->classDescriptor()->className();
  info->printErrorForObject(entry.get(), qedbFormatMessage(db, 771, className.c_str(), key), QeString(expectedClass),
                            qedbFormatMessage(db, 516));
  if (!info->isFixing()) return;
  entry->setErased(true);
  info->addErrorsFixed(1);
}

// ---------------------------------------------------------------------------
// Audit filer

void QeDbAuditFiler::auditObject(QeDbObject* object) {
  // An object that belongs to another database is left alone.
  if (object->database() != database()) return;
  try {
    // An object whose own audit throws a QeError counts as one error and, in fix mode, is erased;
    // the walk then goes on with the next object.
    object->audit(m_info);
  } catch (const QeError&) {
    QeDbDatabase* db = database();
    m_info->addErrorsFound(1);
    m_info->printErrorForObject(object, qedbFormatMessage(db, 804), qedbFormatMessage(db, 497),
                                qedbFormatMessage(db, 516));
    if (m_info->isFixing()) {
      if (!object->isWriteEnabled()) object->upgradeToWrite();
      object->setErased(true);
      m_info->addErrorsFixed(1);
    }
  }
  // An object erased by its audit or just above is not filed, so it queues nothing that it owns.
  if (object->objectId().isNull() || object->isErased()) return;
  reset();
  m_current = object->objectId();
  // Values are checked only in classes whose name begins with "AcDb" in any case: AcDbLine is
  // checked, AcDbProxyEntity is not. Ownership is checked for all classes.
  const QeString name = object->classDescriptor()->className();
  // A proxy carries another class's data as it was stored, sentinels
  // included: rewriting its values would corrupt what it keeps.
  m_checkDoubles = name.length() >= 4 && QeCompareNoCase(name.left(4).c_str(), u"AcDb") == 0 &&
                   !(name.length() >= 9 && name.left(9) == QeString(u"AcDbProxy"));
  // Clears the findings on every exit, exceptions included, so one object's conflicts are never
  // repaired on the next.
  struct Reset {
    QeDbAuditFiler* f;
    ~Reset() { f->reset(); }
  } resetAfter{this};
  // This pass both checks the object and queues its children, so it is needed in report mode too.
  object->writeDwgFields(this);
  if (!m_info->isFixing()) return;
  removeDuplicateReferences(object);
  fixOwners();
  fixInvalidDoubles(object);
}

void QeDbAuditFiler::reset() {
  m_current = QeDbObjectId();
  m_duplicates.clear();
  m_mismatches.clear();
  m_ownedHere.clear();
  m_invalidDoubles = 0;
  m_checkDoubles = true;
}

void QeDbAuditFiler::check(double value, const char16_t* field, double replacement) {
  if (m_checkDoubles && qedbAuditInvalidDouble(value)) reportInvalidDouble(field, value, replacement);
}

void QeDbAuditFiler::wrDouble(double value) { check(value, u"Double", 0.0); }
void QeDbAuditFiler::wrPoint2d(const QeGePoint2d& p) {
  check(p.x, u"X coordinate", 0.0);
  check(p.y, u"Y coordinate", 0.0);
}
void QeDbAuditFiler::wrPoint3d(const QeGePoint3d& p) {
  check(p.x, u"X coordinate", 0.0);
  check(p.y, u"Y coordinate", 0.0);
  check(p.z, u"Z coordinate", 0.0);
}
void QeDbAuditFiler::wrVector2d(const QeGeVector2d& v) {
  check(v.x, u"X offset", 0.0);
  check(v.y, u"Y offset", 0.0);
}
void QeDbAuditFiler::wrVector3d(const QeGeVector3d& v) {
  check(v.x, u"X offset", 0.0);
  check(v.y, u"Y offset", 0.0);
  check(v.z, u"Z offset", 0.0);
}
// The replacement passed here is only the one printed; the repair gets its 1.0 from
// QeDbDoubleFixFiler::rdScale3d, and the two must agree.
void QeDbAuditFiler::wrScale3d(const QeGeVector3d& v) {
  check(v.x, u"X scale", 1.0);
  check(v.y, u"Y scale", 1.0);
  check(v.z, u"Z scale", 1.0);
}

void QeDbAuditFiler::reportInvalidDouble(const char16_t* field, double value, double replacement) {
  // The count tells fixInvalidDoubles whether to rewrite the object and how many errors that
  // settles.
  ++m_invalidDoubles;
  m_info->addErrorsFound(1);
  QeDbDatabase* db = database();
  QeDbObjectPtr current;
  m_current.openObject(current, QeDb::kForRead, true);
  m_info->printErrorForObject(current.get(), qedbFormatMessage(db, 528, field, value), qedbFormatMessage(db, 497),
                              qedbFormatMessage(db, 502, replacement));
}

void QeDbAuditFiler::checkOwnedReference(const QeDbObjectId& id, int kind) {
  if (id.isErasedOrNull()) return;
  // An object that files one owned id twice (a proxy keeps both its
  // reference list and its original groups) is still its only owner.
  if (!m_ownedHere.insert(id).second) return;
  // The mark means that another object has already queued this id. Say A and B both file X, X
  // names B as its owner, and A is audited first: A queues X and reports a wrong owner, then B
  // finds the mark and reports a duplicate. In fix mode X gets A as owner and B drops its
  // reference.
  if (id.stub()->hasFlag(QeDbStubFlags::kOwnershipQueued)) {
    reportDuplicateOwnership(id);
    return;
  }
  // Queued before the owner is looked at, so an object with the wrong owner is still audited
  // itself.
  addReference(id, kind);
  QeDbObjectPtr owned;
  if (id.openObject(owned, QeDb::kForRead) == 0 && owned && owned->ownerId() != m_current)
    reportOwnerMismatch(owned.get());
}

void QeDbAuditFiler::reportDuplicateOwnership(const QeDbObjectId& id) {
  // The set is also the work list of removeDuplicateReferences, and its size is the number of
  // fixes reported.
  if (!m_duplicates.insert(id).second) return;
  QeDbDatabase* db = database();
  m_info->addErrorsFound(1);
  QeDbObjectPtr current;
  m_current.openObject(current, QeDb::kForRead, true);
  m_info->printErrorForObject(current.get(), qedbFormatMessage(db, 829, auditIdText(id).c_str()),
                              qedbFormatMessage(db, 497), qedbFormatMessage(db, 516));
}

void QeDbAuditFiler::reportOwnerMismatch(const QeDbObject* owned) {
  // Ids are kept rather than pointers, because the object is open only for read here and fixOwners
  // opens it again for write.
  if (!m_mismatches.insert(owned->objectId()).second) return;
  QeDbDatabase* db = database();
  m_info->addErrorsFound(1);
  QeDbObjectPtr current;
  m_current.openObject(current, QeDb::kForRead, true);
  m_info->printErrorForObject(owned, qedbFormatMessage(db, 537, auditIdText(owned->ownerId()).c_str()),
                              qedbFormatMessage(db, 497),
                              qedbFormatMessage(db, 504, auditObjectText(current.get()).c_str()));
}

void QeDbAuditFiler::removeDuplicateReferences(QeDbObject* object) {
  if (m_duplicates.empty()) return;
  QeDbIdRemoveFiler filer(database());
  // The filer takes out one id at a time, so three duplicates mean three rewrites of the object.
  for (const QeDbObjectId& id : m_duplicates) {
    filer.idToRemove = id;
    rewrite(object, filer);
  }
  m_info->addErrorsFixed(static_cast<int>(m_duplicates.size()));
}

void QeDbAuditFiler::fixOwners() {
  if (m_mismatches.empty()) return;
  // m_current is still the audited object here, since the reset runs only when auditObject
  // returns. The object that files the id becomes its owner, whatever owner the id named before.
  for (const QeDbObjectId& id : m_mismatches) {
    QeDbObjectPtr owned;
    if (id.openObject(owned, QeDb::kForWrite) == 0 && owned) owned->setOwnerId(m_current);
  }
  m_info->addErrorsFixed(static_cast<int>(m_mismatches.size()));
}

void QeDbAuditFiler::fixInvalidDoubles(QeDbObject* object) {
  if (!m_invalidDoubles) return;
  // Reading the values back changes the object, so it must be open for write.
  if (!object->isWriteEnabled()) object->upgradeToWrite();
  QeDbDoubleFixFiler filer(database());
  // One rewrite is enough for any number of bad values, because the filer replaces each as it is
  // read; the whole count is therefore added at once.
  rewrite(object, filer);
  m_info->addErrorsFixed(m_invalidDoubles);
}
