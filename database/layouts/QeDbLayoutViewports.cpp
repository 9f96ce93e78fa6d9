// The viewports of a layout through its two lists: iterators, the current
// viewport, and the suns viewports are given.

#include "database/layouts/QeDbLayout.h"

#include <algorithm>

#include "database/core/QeDbConversionMeter.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbObjectIterator.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/layouts/QeDbLayoutManager.h"
#include "database/layouts/QeDbViewTableRecord.h"
#include "database/layouts/QeDbViewport.h"
#include "database/render/QeDbSun.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbViewportTable.h"
#include "database/tables/QeDbViewportTableRecord.h"
#include "kernel/QeError.h"

namespace {

// Over one of the layout's lists, where it lives: the layout is held, so
// the list outlives the iterator.
class LayoutVpIter : public QeDbObjectIterator {
public:
  LayoutVpIter(QeDbLayout* layout, std::vector<QeDbObjectId>& list) : m_owner(layout), m_list(list) {}

  // On an empty list the index stays 0, which equals the size, so the iterator is done at once
  // from either end. When the starting element is erased or null and those are skipped, the walk
  // moves inward to the first usable one.
  void start(bool atBeginning, bool skipErased) override {
    if (!atBeginning) {
      m_index = m_list.empty() ? 0 : static_cast<std::uint32_t>(m_list.size() - 1);
      if (skipErased && !m_list.empty() && m_list[m_index].isErasedOrNull()) step(false, true);
      return;
    }
    m_index = 0;
    if (skipErased && !m_list.empty() && m_list[0].isErasedOrNull()) step(true, true);
  }
  bool done() const override { return m_index >= m_list.size(); }
  QeDbObjectId objectId() const override {
    // The index can lie past the end, so reading it there raises an error instead of touching the
    // list.
    if (done()) throw QeError(eQeInvalidIndex);
    return m_list[m_index];
  }
  // A failed open gives a null pointer, but an object that opens and is no entity throws, as does
  // a call when the iterator is done.
  QeDbObjectPtr entity(int mode, bool openErased) override {
    QeDbObjectPtr object;
    if (objectId().openObject(object, mode, openErased) != 0) return QeDbObjectPtr();
    if (object && !dynamic_cast<QeDbEntity*>(object.get())) throw QeError(eQeNotThatKindOfClass);
    return object;
  }
  void step(bool forward, bool skipErased) override {
    // Backwards past the first element the index wraps past the end: done.
    do {
      // Unsigned wrap makes one test serve both ends: from index 0 a backward step gives
      // 4294967295, which done() sees as past the end. A forward step from there returns to 0. The
      // loop moves at least once, even from a usable element.
      m_index += forward ? 1u : static_cast<std::uint32_t>(-1);
    } while (skipErased && m_index < m_list.size() && m_list[m_index].isErasedOrNull());
  }
  bool seekEntity(const QeDbObject* entity) override { return entity && seek(entity->objectId()); }
  // Stops at the first match, erased or not; when the id is absent the position stays where it
  // was.
  bool seek(const QeDbObjectId& id) override {
    const auto at = std::find(m_list.begin(), m_list.end(), id);
    if (at == m_list.end()) return false;
    m_index = static_cast<std::uint32_t>(at - m_list.begin());
    return true;
  }

private:
  QeDbLayoutPtr m_owner;
  // A reference to the layout's own list, not a copy: a change made to the list during a walk
  // shows at once, and the index then counts into the changed list.
  std::vector<QeDbObjectId>& m_list;
  std::uint32_t m_index = 0;
};

template <class T>
QeSmartPtr<T> openAs(const QeDbObjectId& id, int mode) {
  QeDbObjectPtr object = id.openObjectOrThrow(mode);
  T* typed = dynamic_cast<T*>(object.get());
  if (!typed) throw QeError(eQeNotThatKindOfClass);
  return QeSmartPtr<T>(typed);
}

QeSmartPtr<QeDbSun> newSun() { return QeDbSun::createObject(); }

// The sun of the model's current viewport record ("*Active"), when it has one.
QeDbObjectId activeRecordSun(QeDbDatabase* db) {
  // A table or record that cannot be opened counts as having no sun and gives the null id; only a
  // table of the wrong class throws.
  QeDbObjectPtr table;
  if (db->viewportTableId().openObject(table, QeDb::kForRead) != 0) return QeDbObjectId();
  auto* symbols = dynamic_cast<QeDbSymbolTable*>(table.get());
  if (!symbols) throw QeError(eQeNotThatKindOfClass);
  const QeDbObjectId active = qedbViewportTableFindActiveRecordId(symbols);
  QeDbObjectPtr record;
  if (active.isNull() || active.openObject(record, QeDb::kForRead) != 0) return QeDbObjectId();
  const QeDbViewportRecord* vport = qedbViewportRecord(record.get());
  return vport ? vport->viewInfo().sunId : QeDbObjectId();
}

// Whether the viewport is the sheet's own viewport of the layout bound to
// the paper-space block record.
bool isPaperSheetViewport(QeDbViewport* viewport, QeDbDatabase* db) {
  // The owner test comes first because it needs no opening and settles viewports of other blocks.
  // A block or layout that fails to open answers false.
  if (viewport->ownerId() != db->paperSpaceId()) return false;
  QeDbObjectPtr block;
  if (db->paperSpaceId().openObject(block, QeDb::kForRead) != 0) return false;
  auto* record = dynamic_cast<QeDbBlockTableRecord*>(block.get());
  QeDbObjectPtr layout;
  if (!record || qedbblock::layoutId(record).openObject(layout, QeDb::kForRead) != 0) return false;
  auto* paper = dynamic_cast<QeDbLayout*>(layout.get());
  return paper && paper->overallViewportId() == viewport->objectId();
}

}  // namespace

namespace qedblayout {

void resetViewportLists(QeDbLayout* layout) {
  layout->checkOpenForRead();
  QeDbLayoutImpl* impl = layout->layoutImpl();
  impl->viewportIds.clear();
  // The activation list keeps one null slot rather than becoming empty. Walks that skip erased and
  // null ids pass over it, so both lists then look empty to them.
  impl->viewportActivationOrder.assign(1, QeDbObjectId());
}

// Does not refresh the lists itself; callers wanting them up to date refresh before asking for the
// iterator.
QeSmartPtr<QeDbObjectIterator> newLayoutViewportIterator(QeDbLayout* layout, ViewportList list, bool atBeginning,
                                                         bool skipErased) {
  if (!layout) throw QeError(eQeNullObjectPointer);
  QeDbLayoutImpl* impl = qedbLayoutImpl(layout);
  std::vector<QeDbObjectId>& ids = list == ViewportList::kStorage ? impl->viewportIds : impl->viewportActivationOrder;
  QeSmartPtr<QeDbObjectIterator> it = QeRxObjectImpl<LayoutVpIter, QeDbObjectIterator>::createObject(layout, ids);
  it->start(atBeginning, skipErased);
  return it;
}

QeSmartPtr<QeDbObjectIterator> newViewportIterator(QeDbLayout* layout) {
  layout->checkOpenForRead();
  qedbRefreshViewportLists(layout);
  return newLayoutViewportIterator(layout, ViewportList::kStorage, true, true);
}

QeSmartPtr<QeDbObjectIterator> newActivationOrderIterator(QeDbLayout* layout) {
  layout->checkOpenForRead();
  qedbRefreshViewportLists(layout);
  return newLayoutViewportIterator(layout, ViewportList::kActivation, true, true);
}

// The ids are copied out with erased and null ones left out, so the caller can change viewports
// while going through the result.
std::vector<QeDbObjectId> getViewportArray(QeDbLayout* layout) {
  std::vector<QeDbObjectId> ids;
  for (QeSmartPtr<QeDbObjectIterator> it = newViewportIterator(layout); !it->done(); it->step(true, true))
    ids.push_back(it->objectId());
  return ids;
}

// Makes a viewport current by moving it to the front of the activation order. Opening it and
// finding it in the refreshed storage list come before the order is touched, so a wrong id throws
// and leaves the order as it was.
void setCurrentViewport(QeDbLayout* layout, const QeDbObjectId& viewportId) {
  if (!layout) throw QeError(eQeNullObjectPointer);
  QeSmartPtr<QeDbViewport> viewport = openAs<QeDbViewport>(viewportId, QeDb::kForWrite);
  qedbRefreshViewportLists(layout);
  QeDbLayoutImpl* impl = qedbLayoutImpl(layout);
  if (std::find(impl->viewportIds.begin(), impl->viewportIds.end(), viewportId) == impl->viewportIds.end())
    throw QeError(eQeInvalidInput);
  layout->checkOpenForWrite();
  std::vector<QeDbObjectId>& order = impl->viewportActivationOrder;
  // Every earlier occurrence goes before the insert, so the id appears once: with order A, B, C,
  // choosing C gives C, A, B.
  order.erase(std::remove(order.begin(), order.end(), viewportId), order.end());
  order.insert(order.begin(), viewportId);
  QeDbDatabase* db = layout->database();
  // The UCS is synchronised only for the layout now in use; for another layout the new order is
  // all that changes.
  if (!db || qedblayout::currentLayoutId(db) != layout->objectId()) return;
  // The list cannot be empty here, since the id was found in it. Its first entry is treated as the
  // paper sheet itself and takes the paper UCS; the others take the model UCS.
  if (impl->viewportIds.front() == viewportId)
    QeDbViewport::syncPaperUcs(viewport.get());
  else
    QeDbViewport::syncModelUcs(viewport.get(), false);
}

bool isMissingSunClass(const QeError& error) {
  // The error code alone could have another cause, so the sun class must also have no descriptor.
  return error.code() == eQeNotInitializedYet && !QeDbSun::desc();
}

// Gives a viewport record or viewport entity a sun if it has none, and leaves an existing one
// alone. Nothing is added during an undo or while recomputing is suppressed.
void ensureViewportSun(QeDbObject* object) {
  QeDbDatabase* db = object ? object->database() : nullptr;
  if (!db || object->isBeingUndone() || qedbIsRecomputeSuppressed(db)) return;
  if (QeDbViewportRecord* record = qedbViewportRecord(object)) {
    if (!record->viewInfo().sunId.isNull()) return;
    QeSmartPtr<QeDbSun> sun = newSun();
    // The caller's open mode is restored afterwards: only an object that came in without write
    // access is upgraded and then downgraded.
    const bool wasRead = !record->isWriteEnabled();
    if (wasRead) record->upgradeToWrite();
    // The record becomes the owner of the new sun and keeps its id.
    record->viewInfoForWrite().sunId = db->addObject(sun.get(), record->objectId());
    if (wasRead) record->downgradeFromWrite();
    return;
  }
  auto* viewport = qedbViewport(object);
  if (!viewport || !viewport->sunId().isNull()) return;
  // The sun is made before the viewport opens for write: a failure leaves
  // it open as it was.
  QeRxObjectPtr sun;
  // The sheet's own viewport starts with a fresh sun; other viewports start from the active model
  // record's sun when there is one that opens.
  const QeDbObjectId modelSun = isPaperSheetViewport(viewport, db) ? QeDbObjectId() : activeRecordSun(db);
  QeDbObjectPtr source;
  if (!modelSun.isNull() && modelSun.openObject(source, QeDb::kForRead) == 0) {
    // A duplicate, so that later edits to the viewport's sun do not alter the model's.
    sun = source->duplicate();
    if (!dynamic_cast<QeDbSun*>(sun.get())) throw QeError(eQeNotThatKindOfClass);
  } else {
    sun = newSun();
  }
  const bool wasRead = !viewport->isWriteEnabled();
  if (wasRead) viewport->upgradeToWrite();
  // The plain cast holds because the duplicate was checked above and the other branch makes a sun.
  viewport->setSun(static_cast<QeDbSun*>(sun.get()));
  if (wasRead) viewport->downgradeFromWrite();
}

// Covers the layout's current viewport and then the named views of the database. A current
// viewport that does not open is passed over, and the views are still handled.
void ensureCurrentViewportSun(QeDbLayout* layout) {
  if (!layout) throw QeError(eQeNullObjectPointer);
  QeDbObjectPtr current;
  if (layout->currentViewportId().openObject(current, QeDb::kForRead) == 0) ensureViewportSun(current.get());
  QeDbDatabase* db = layout->database();
  QeDbObjectPtr table;
  if (!db || db->viewTableId().openObject(table, QeDb::kForRead) != 0) return;
  auto* views = dynamic_cast<QeDbSymbolTable*>(table.get());
  if (!views) return;
  for (QeDbSymbolTableIteratorPtr it = qedbTableMakeIterator(views, true, true); !it->done(); it->step()) {
    QeDbObjectPtr record;
    if (it->getRecordId().openObject(record, QeDb::kForRead) != 0) continue;
    auto* view = dynamic_cast<QeDbViewTableRecord*>(record.get());
    // Views get a new sun, not a copy of the model's. The undo and suppression checks are repeated
    // because this path does not go through ensureViewportSun.
    if (!view || !view->sunId().isNull() || view->isBeingUndone() || qedbIsRecomputeSuppressed(db)) continue;
    QeSmartPtr<QeDbSun> sun = newSun();
    view->upgradeToWrite();
    view->setSun(sun.get());
    view->downgradeFromWrite();
  }
}

}  // namespace qedblayout
