#pragma once
// The database's own audit: the header, the nine symbol tables in a fixed
// order and the named objects dictionary are walked breadth first along
// their ownership references; every object runs its own audit and is then
// filed out through QeDbAuditFiler, which checks the floating-point values
// and the ownership tree that every class files alike. Blocks that insert
// themselves are looked for last (QeDbBlockGraphAudit.h).

#include <cstdint>
#include <set>
#include <unordered_set>

#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbIdSinkFiler.h"

class QeAuditInfo;
class QeDbDatabase;
class QeDbDictionary;
class QeDbObject;

class QeDbAuditController : public QeDbFilerController {
public:
  QeDbAuditController() = default;
  // The walk marks go with the controller (the base clears them).
  ~QeDbAuditController() override = default;
  // Lives on the stack of one audit.
  void addRef() override {}
  void release() override {}
  long referenceCount() const override { return 1; }

  // Nothing is read from a file during an audit.
  QeDbObjectPtr loadObject(std::int64_t) override { return QeDbObjectPtr(); }
  QeDbDatabase* loadHeaderOnly(QeDbHostAppServices*) override { return nullptr; }

  void run(QeDbDatabase* database, QeAuditInfo* info);

private:
  void auditTree(const QeDbObjectId& root, QeAuditInfo* info, class QeDbAuditFiler& filer);
  void auditNamedObjects(const QeDbObjectId& id, QeAuditInfo* info, class QeDbAuditFiler& filer);
};

class QeDbAuditFiler : public QeDbIdSinkFiler {
public:
  QeDbAuditFiler(QeDbAuditController* controller, QeAuditInfo* info) : QeDbIdSinkFiler(controller), m_info(info) {}
  int filerType() const override { return QeDbFilerType::kCopy; }
  void addReference(const QeDbObjectId& id, int kind) override { controller()->addReference(id, kind); }

  void auditObject(QeDbObject* object);

  void wrDouble(double value) override;
  void wrPoint2d(const QeGePoint2d& value) override;
  void wrPoint3d(const QeGePoint3d& value) override;
  void wrVector2d(const QeGeVector2d& value) override;
  void wrVector3d(const QeGeVector3d& value) override;
  void wrScale3d(const QeGeVector3d& value) override;
  void wrSoftOwnershipId(const QeDbObjectId& id) override { checkOwnedReference(id, 2); }
  void wrHardOwnershipId(const QeDbObjectId& id) override { checkOwnedReference(id, 3); }

private:
  void check(double value, const char16_t* field, double replacement);
  void reportInvalidDouble(const char16_t* field, double value, double replacement);
  void checkOwnedReference(const QeDbObjectId& id, int kind);
  void reportDuplicateOwnership(const QeDbObjectId& id);
  void reportOwnerMismatch(const QeDbObject* owned);
  void removeDuplicateReferences(QeDbObject* object);
  void fixOwners();
  void fixInvalidDoubles(QeDbObject* object);
  void reset();

  QeAuditInfo* m_info;
  QeDbObjectId m_current;
  std::set<QeDbObjectId> m_duplicates;
  std::set<QeDbObjectId> m_mismatches;
  std::set<QeDbObjectId> m_ownedHere;
  int m_invalidDoubles = 0;
  bool m_checkDoubles = true;
};

// The lists an audit in fix mode empties for their entries to put
// themselves back (each block record's references): what the running audit
// put back into each, so that an entry is put back once without a search of
// the whole list. The audit running on this thread empties the list; its
// set, or null outside an audit or for a list this audit did not empty.
void qedbAuditEmptiedList(const void* list);
std::unordered_set<const void*>* qedbAuditRefilledList(const void* list);

// A value the audit refuses: a magnitude of 1e100 or more, or not a number.
bool qedbAuditInvalidDouble(double value);

// Checks a named objects dictionary entry against the class it must be of
// (by registered class name); in fix mode an entry of another class is
// erased.
void qedbCheckNamedEntryClass(QeDbDictionary* dictionary, const char16_t* expectedClass, QeAuditInfo* info,
                              const char16_t* key);
