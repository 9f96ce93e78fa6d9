// Purge and reference counts: the database is walked the way a save files
// it, from the header's ids along ownership references, and every hard
// reference met marks its target.

#include <map>
#include <vector>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbIdSinkFiler.h"
#include "database/core/QeDbObject.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDimensionInfo.h"

namespace {

class QeDbPurgeController : public QeDbFilerController {
public:
  explicit QeDbPurgeController(QeDbDatabase* db) { m_database = db; }
  // The walk's marks go with the controller, so that the next walk (and a
  // purge after an edit) starts from a clean database: the loaders leave
  // their own marks set.
  ~QeDbPurgeController() override = default;
  void addRef() override {}
  void release() override {}
  long referenceCount() const override { return 1; }
  QeDbObjectPtr loadObject(std::int64_t) override { return QeDbObjectPtr(); }

  void recordReference(const QeDbObjectId& id, int kind) {
    QeDbStub* stub = id.stub();
    if (kind == QeDbReferenceKind::kHardPointer) {
      stub->setFlags(QeDbStubFlags::kHardReferenced);
    } else if (kind == QeDbReferenceKind::kSoftOwnership || kind == QeDbReferenceKind::kHardOwnership) {
      if (id.isErasedOrNull() || stub->hasFlag(QeDbStubFlags::kOwnershipQueued)) return;
      queueOwnedReference(id, kind);
      stub->setFlags(QeDbStubFlags::kOwnershipQueued);
    }
  }

  void traverse(QeDbDwgFiler* filer);
};

template <class T>
void headerId(QeDbDwgFiler*, const T&) {}
void headerId(QeDbDwgFiler* filer, const QeDbObjectId& id) { filer->wrHardPointerId(id); }

// What the database object files of itself: the roots and the header's
// references to records.
void fileDatabaseFields(QeDbDatabase* db, QeDbDwgFiler* filer) {
  for (const QeDbObjectId& root :
       {db->blockTableId(), db->layerTableId(), db->textStyleTableId(), db->linetypeTableId(), db->viewTableId(),
        db->ucsTableId(), db->viewportTableId(), db->regAppTableId(), db->dimStyleTableId(),
        db->namedObjectsDictionaryId()})
    filer->wrHardOwnershipId(root);
#define QE_PURGE_HEADER_ID(NAME, KIND) headerId(filer, db->get##NAME());
  QE_DB_HEADER_VARIABLE_KINDS(QE_PURGE_HEADER_ID)
#undef QE_PURGE_HEADER_ID
#define QE_PURGE_DIM_ID(NAME, CODE, KIND, IMP, MET) headerId(filer, db->get##NAME());
  QEDIM_VARIABLES(QE_PURGE_DIM_ID)
#undef QE_PURGE_DIM_ID
}

void QeDbPurgeController::traverse(QeDbDwgFiler* filer) {
  clearLoadMarks(m_database);
  fileDatabaseFields(m_database, filer);
  QeDbObjectId id;
  while (takeOwnedReference(id)) {
    QeDbObjectPtr object;
    if (id.openObject(object, QeDb::kForRead) == 0 && object) object->dwgOut(filer);
  }
}

class QeDbPurgeFiler : public QeDbIdSinkFiler {
public:
  explicit QeDbPurgeFiler(QeDbPurgeController* controller) : QeDbIdSinkFiler(controller), m_purge(controller) {}
  int filerType() const override { return QeDbFilerType::kPurge; }
  void wrSoftOwnershipId(const QeDbObjectId& id) override { addReference(id, QeDbReferenceKind::kSoftOwnership); }
  void wrHardOwnershipId(const QeDbObjectId& id) override { addReference(id, QeDbReferenceKind::kHardOwnership); }
  void wrHardPointerId(const QeDbObjectId& id) override { addReference(id, QeDbReferenceKind::kHardPointer); }

  void addReference(const QeDbObjectId& id, int kind) override {
    if (id.isErasedOrNull()) return;
    if (id.database() == database()) {
      m_purge->recordReference(id, kind);
      if (kind == QeDbReferenceKind::kHardOwnership) id.stub()->setFlags(QeDbStubFlags::kHardReferenced);
      counted(id, kind == QeDbReferenceKind::kHardPointer || kind == QeDbReferenceKind::kHardOwnership);
      return;
    }
    // A reference into another drawing counts where its redirect lands.
    if (kind == QeDbReferenceKind::kSoftOwnership || kind == QeDbReferenceKind::kHardOwnership)
      m_purge->queueOwnedReference(id, kind);
    if (kind == QeDbReferenceKind::kHardPointer || kind == QeDbReferenceKind::kHardOwnership) {
      QeDbObjectId target = id;
      target.resolveRedirect();
      if (!target.isNull() && target.database() == database()) {
        m_purge->recordReference(target, QeDbReferenceKind::kHardPointer);
        counted(target, true);
      }
    }
  }

  std::map<QeDbObjectId, int*> counters;

private:
  void counted(const QeDbObjectId& id, bool hard) {
    if (!hard || counters.empty()) return;
    auto it = counters.find(id);
    if (it != counters.end()) ++*it->second;
  }
  QeDbPurgeController* m_purge;
};

}  // namespace

void QeDbDatabase::purge(std::vector<QeDbObjectId>& ids) {
  // The walk needs every reference, and its marks would clear those a
  // partial load still counts on.
  completeLoading();
  std::vector<QeDbObjectId> kept;
  {
    QeDbPurgeController controller(this);
    QeDbPurgeFiler filer(&controller);
    controller.traverse(&filer);
    for (const QeDbObjectId& id : ids)
      if (!id.stub() || !id.stub()->hasFlag(QeDbStubFlags::kHardReferenced)) kept.push_back(id);
  }
  ids.swap(kept);
}

void QeDbDatabase::countReferences(const std::vector<QeDbObjectId>& ids, std::vector<int>* counters) {
  if (!counters) return;
  if (counters->size() < ids.size()) throw QeError(eQeInvalidInput);
  completeLoading();
  QeDbPurgeController controller(this);
  QeDbPurgeFiler filer(&controller);
  for (std::size_t i = 0; i < ids.size(); ++i)
    if (!ids[i].isErasedOrNull()) filer.counters[ids[i]] = &(*counters)[i];
  controller.traverse(&filer);
}
