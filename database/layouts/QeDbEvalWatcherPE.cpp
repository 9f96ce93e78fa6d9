/*
 * Ties three static watcher objects to the run-time classes of dimensions, tolerance frames and
 * leaders, so that a change in a watched object reaches the entity that depends on it. The notify
 * functions find the extension through cast and forward to it, and each of the three change
 * handlers ends in markModified. The extension class has to be registered before anything is
 * attached, and it is unregistered only after the watchers are detached.
 */
#include "database/layouts/QeDbEvalWatcherPE.h"

#include "database/core/QeDbClassRegistry.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbObject.h"
#include "database/dimensions/QeDbDimension.h"
#include "database/dimensions/QeDbFcf.h"
#include "database/dimensions/QeDbLeader.h"
#include "database/entities/QeDbEntity.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

QEDB_DEFINE_MEMBERS(QeDbEvalWatcherPE, QeRxObject, u"QeDbEvalWatcherPE", QE_RX_NO_CONS)

namespace {
QeDbDimensionWatcherPE g_dimensionWatcher;
QeDbFcfWatcherPE g_fcfWatcher;
QeDbLeaderWatcherPE g_leaderWatcher;

// The class is kept by name and looked up anew on attach and on detach, so no class pointer is
// held that could outlive its registration.
struct Attachment {
  const char16_t* className;
  QeDbEvalWatcherPE* watcher;
  bool attached;
};
Attachment g_attachments[] = {
    {u"AcDbDimension", &g_dimensionWatcher, false},
    {u"AcDbFcf", &g_fcfWatcher, false},
    {u"AcDbLeader", &g_leaderWatcher, false},
};
}  // namespace

QeDbEvalWatcherPE* QeDbEvalWatcherPE::cast(const QeDbObject* object) {
  if (!object || !desc()) return nullptr;
  QeRxObject* found = object->queryProtocol(desc());
  // An answer that is the object itself is not an attached extension, so it counts as none.
  if (!found || found == static_cast<const QeRxObject*>(object)) return nullptr;
  return dynamic_cast<QeDbEvalWatcherPE*>(found);
}

int QeDbEvalWatcherPE::notifyChanged(QeDbEntity* watcher, const QeDbObject* watched) {
  if (QeDbEvalWatcherPE* extension = cast(watcher)) return extension->watchedObjectChanged(watcher, watched);
  return 0;
}

void QeDbEvalWatcherPE::notifyEvent(QeDbObject* watcher, int event) {
  if (QeDbEvalWatcherPE* extension = cast(watcher)) extension->watchedObjectEvent(watcher, event);
}

namespace {
// Opening for write with notification marks the watcher modified, and its
// close recomputes it.
int markModified(QeDbEntity* watcher) {
  if (watcher->isWriteEnabled()) {
    watcher->checkOpenForWrite(true, true);
    return 0;
  }
  QeDbObjectPtr opened;
  const int status = watcher->objectId().openObject(opened, QeDb::kForWrite);
  if (status != 0 || !opened) return status;
  opened->checkOpenForWrite(true, true);
  return 0;
}

template <class Watcher>
int markWatcher(QeDbEntity* watcher) {
  if (!watcher) return 0;
  // The kind is checked before anything is opened, so a refused watcher stays unmodified.
  if (!Watcher::cast(watcher)) QeThrowNotThatKindOfClass(watcher->classDescriptor(), Watcher::desc());
  return markModified(watcher);
}
}  // namespace

int QeDbDimensionWatcherPE::watchedObjectChanged(QeDbEntity* watcher, const QeDbObject*) {
  return markWatcher<QeDbDimension>(watcher);
}

int QeDbFcfWatcherPE::watchedObjectChanged(QeDbEntity* watcher, const QeDbObject*) {
  return markWatcher<QeDbFcf>(watcher);
}

int QeDbLeaderWatcherPE::watchedObjectChanged(QeDbEntity* watcher, const QeDbObject*) {
  return markWatcher<QeDbLeader>(watcher);
}

void qedbEvalWatcherInit() { QeDbEvalWatcherPE::rxInit(); }

void qedbEvalWatcherUninit() {
  // Whatever is still attached goes with the class.
  qedbEvalWatcherDetach();
  QeDbEvalWatcherPE::rxUninit();
}

void qedbEvalWatcherAttach() {
  if (!QeDbEvalWatcherPE::desc()) return;
  for (Attachment& a : g_attachments) {
    // Attaching can be repeated: a later call takes up only the entries whose class was not found
    // before.
    if (a.attached) continue;
    if (QeRxClass* cls = FindRxClass(a.className)) {
      cls->addProtocol(QeDbEvalWatcherPE::desc(), a.watcher);
      a.attached = true;
    }
  }
}

void qedbEvalWatcherDetach() {
  for (Attachment& a : g_attachments) {
    if (!a.attached) continue;
    // Cleared before the lookups, so the entry can be attached again even when its class is
    // already gone.
    a.attached = false;
    if (!QeDbEvalWatcherPE::desc()) continue;
    if (QeRxClass* cls = FindRxClass(a.className)) cls->removeProtocol(QeDbEvalWatcherPE::desc());
  }
}
