/*
 * Copies a header variable's new value into the layout of the space it belongs to when the
 * database reports a change. Each handler picks model or paper space with a flag and passes a
 * setter; the shared helpers go from the space's block record to its layout, open that for write
 * and run the setter. The setter reads the value back from the database, so the header must
 * already hold it when a handler runs.
 */
#include "database/layouts/QeDbLayoutUpdater.h"

#include <functional>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbViewport.h"
#include "database/tables/QeDbBlockTableRecord.h"

namespace {

// The layout bound to the space's block record, opened for write. A
// failing open leaves the notification (and so the header setter that
// sent it): the change has reached the drawing but not its layout.
QeDbLayoutPtr openLayoutOf(QeDbDatabase* db, bool paper) {
  // Looked up on every call and never kept, so after a change of paper layout the values go to the
  // layout the paper-space record names by then.
  const QeDbObjectId space = paper ? db->paperSpaceId() : db->modelSpaceId();
  QeDbObjectPtr block = space.openObjectOrThrow(QeDb::kForRead, true);
  auto* record = dynamic_cast<QeDbBlockTableRecord*>(block.get());
  if (!record) throw QeError(eQeNotThatKindOfClass);
  QeDbObjectPtr layout = qedbblock::layoutId(record).openObjectOrThrow(QeDb::kForWrite, true);
  auto* typed = dynamic_cast<QeDbLayout*>(layout.get());
  if (!typed) throw QeError(eQeNotThatKindOfClass);
  return QeDbLayoutPtr(typed);
}

// Fields are written directly: the header change has its own undo.
void updateLayout(const QeDbDatabase* constDb, bool paper,
                  const std::function<void(QeDbLayout*, QeDbDatabase*)>& set) {
  // Notifications carry a const database, while the setters take a mutable one. A null database is
  // passed over quietly.
  auto* db = const_cast<QeDbDatabase*>(constDb);
  if (!db) return;
  QeDbLayoutPtr layout = openLayoutOf(db, paper);
  set(layout.get(), db);
}

void update(const QeDbDatabase* constDb, bool paper, const std::function<void(QeDbLayoutImpl*, QeDbDatabase*)>& set) {
  updateLayout(constDb, paper, [&](QeDbLayout* layout, QeDbDatabase* db) { set(qedbLayoutImpl(layout), db); });
}

// Leaves the other bits alone: with flags 5 and bit 4, off gives 5 & ~4 = 1 and on gives 5. The
// cast brings the int result back to 16 bits.
void setFlag(QeDbLayoutImpl* impl, std::uint16_t bit, bool on) {
  if (on)
    impl->layoutFlags = static_cast<std::uint16_t>(impl->layoutFlags | bit);
  else
    impl->layoutFlags = static_cast<std::uint16_t>(impl->layoutFlags & ~bit);
}

}  // namespace

void QeDbLayoutUpdater::changedINSBASE(const QeDbDatabase* db) {
  update(db, false, [](QeDbLayoutImpl* l, QeDbDatabase* d) { l->insertionBase = d->getINSBASE(); });
}
void QeDbLayoutUpdater::changedEXTMIN(const QeDbDatabase* db) {
  update(db, false, [](QeDbLayoutImpl* l, QeDbDatabase* d) { l->extentsMin = d->getEXTMIN(); });
}
void QeDbLayoutUpdater::changedEXTMAX(const QeDbDatabase* db) {
  update(db, false, [](QeDbLayoutImpl* l, QeDbDatabase* d) { l->extentsMax = d->getEXTMAX(); });
}
void QeDbLayoutUpdater::changedLIMMIN(const QeDbDatabase* db) {
  update(db, false, [](QeDbLayoutImpl* l, QeDbDatabase* d) { l->limitsMin = d->getLIMMIN(); });
}
void QeDbLayoutUpdater::changedLIMMAX(const QeDbDatabase* db) {
  update(db, false, [](QeDbLayoutImpl* l, QeDbDatabase* d) { l->limitsMax = d->getLIMMAX(); });
}
void QeDbLayoutUpdater::changedLIMCHECK(const QeDbDatabase* db) {
  update(db, false,
         [](QeDbLayoutImpl* l, QeDbDatabase* d) { setFlag(l, QeLayoutFlags::kLimCheck, d->getLIMCHECK()); });
}
// From here on the handlers pass true: the same layout fields are written, but on the paper
// layout.
void QeDbLayoutUpdater::changedPINSBASE(const QeDbDatabase* db) {
  update(db, true, [](QeDbLayoutImpl* l, QeDbDatabase* d) { l->insertionBase = d->getPINSBASE(); });
}
void QeDbLayoutUpdater::changedPLIMCHECK(const QeDbDatabase* db) {
  update(db, true,
         [](QeDbLayoutImpl* l, QeDbDatabase* d) { setFlag(l, QeLayoutFlags::kLimCheck, d->getPLIMCHECK()); });
}
void QeDbLayoutUpdater::changedPEXTMIN(const QeDbDatabase* db) {
  update(db, true, [](QeDbLayoutImpl* l, QeDbDatabase* d) { l->extentsMin = d->getPEXTMIN(); });
}
void QeDbLayoutUpdater::changedPEXTMAX(const QeDbDatabase* db) {
  update(db, true, [](QeDbLayoutImpl* l, QeDbDatabase* d) { l->extentsMax = d->getPEXTMAX(); });
}
void QeDbLayoutUpdater::changedPLIMMIN(const QeDbDatabase* db) {
  update(db, true, [](QeDbLayoutImpl* l, QeDbDatabase* d) { l->limitsMin = d->getPLIMMIN(); });
}
void QeDbLayoutUpdater::changedPLIMMAX(const QeDbDatabase* db) {
  update(db, true, [](QeDbLayoutImpl* l, QeDbDatabase* d) { l->limitsMax = d->getPLIMMAX(); });
}
void QeDbLayoutUpdater::changedPUCSNAME(const QeDbDatabase* db) {
  update(db, true, [](QeDbLayoutImpl* l, QeDbDatabase* d) { l->namedUcsId = d->getPUCSNAME(); });
}
void QeDbLayoutUpdater::changedPSLTSCALE(const QeDbDatabase* db) {
  // Uses updateLayout directly because the refresh needs the layout object and not just its data.
  updateLayout(db, true, [](QeDbLayout* l, QeDbDatabase* d) {
    qedbRefreshViewportLists(l);
    setFlag(qedbLayoutImpl(l), QeLayoutFlags::kPsltscale, d->getPSLTSCALE());
  });
}

// Built on the first call. Its addRef and release do nothing, so a smart pointer letting go of it
// cannot delete this static object.
QeDbLayoutUpdater* qedbLayoutUpdater() {
  static QeDbLayoutUpdater updater;
  return &updater;
}

void qedbRegisterLayoutUpdater(QeDbDatabase* db) {
  if (!db) return;
  // Removing first keeps a single entry when a database is registered again; a second one would
  // repeat every layout write.
  db->removeReactor(qedbLayoutUpdater());
  db->addReactor(qedbLayoutUpdater());
}
