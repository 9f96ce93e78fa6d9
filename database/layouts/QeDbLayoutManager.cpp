/*
 * Carries out layout operations on a drawing database (switch, create, copy, rename, delete,
 * repair) and tells the registered reactors about them. The manager's methods mostly forward to
 * free functions in qedblayout, which find the manager to notify through the database's host.
 * Three links must agree: the layout dictionary entry, the layout's block record id, and the
 * layout id held by that record. Which layout is current is not stored as such but follows from
 * TILEMODE and the current paper space block, so a switch changes those first and then brings the
 * header variables, viewports and UCS into line.
 */
#include "database/layouts/QeDbLayoutManager.h"

#include <algorithm>
#include <map>
#include <set>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbIdMapping.h"
#include "database/core/QeDbLoadWarning.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeStubBTree.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeSysVarInfo.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbLayoutsModule.h"
#include "database/layouts/QeDbPlotSettingsValidator.h"
#include "database/layouts/QeDbLayoutUpdater.h"
#include "database/layouts/QeDbViewport.h"
#include "database/tables/QeDbViewportTable.h"
#include "database/tables/QeDbViewportTableRecord.h"
#include <cmath>
#include "database/tables/QeDbBlockTable.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbTablesCommon.h"
#include "kernel/QeRxClass.h"

namespace {
// Thrown when there is no database to work on: a null target or source database in copyLayout, a
// null argument in openLayoutDictionary and currentSpaceId.
constexpr int kQeNoDatabase = 122;
QeRxObjectPtr newManagerObject() { return QeRxObjectPtr(qedbNewLayoutManager()); }

class QeDbLayoutManagerImpl : public QeDbLayoutManager {
public:
  QeDbLayoutManagerImpl() = default;
};
}  // namespace

QEDB_DEFINE_MEMBERS(QeDbLayoutManagerReactor, QeRxObject, u"QeDbLayoutManagerReactor", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbLayoutManager, QeRxObject, u"QeDbLayoutManager", newManagerObject)
QE_RX_DEFINE_MEMBERS(QeRxArrayIterator, QeRxObject, u"QeRxArrayIterator", QE_RX_NO_CONS)

QeDbLayoutManagerPtr qedbNewLayoutManager() {
  return QeRxObjectImpl<QeDbLayoutManagerImpl, QeDbLayoutManager>::createObject();
}

// ---------------------------------------------------------------------------
// Services of the host

QeDbLayoutManager* qedbLayoutManagerOf(QeDbDatabase* db) {
  // Null travels through: no database or no host gives a null manager. Callers have to cope with
  // it; fire then notifies nobody, and copyLayout falls back to its own manager.
  QeDbHostAppServices* host = db ? db->appServices() : nullptr;
  return host ? host->layoutController() : nullptr;
}

// Callers use the result without a null test, so a host that supplies no validator is covered by
// one fallback. It is built on first need and then shared by all databases for the rest of the
// process.
QeDbPlotSettingsValidator* qedbPlotValidatorOf(QeDbDatabase* db) {
  QeDbHostAppServices* host = db ? db->appServices() : nullptr;
  if (QeDbPlotSettingsValidator* validator = host ? host->plotValidator() : nullptr) return validator;
  static QeDbPlotSettingsValidatorPtr fallback = qedbNewPlotSettingsValidator();
  return fallback.get();
}

// The generic notification, the variable's own (TILEMODE's, sent here
// because the layout switch changes it), then the editor's event.
void qedbFireHeaderVariableChanged(QeDbDatabase* db, const QeString& name) {
  qedbFireHeaderSysVarChanged(db, name);
  // A name that is not found among the header variables skips only this middle step; the general
  // notification and the event with true still go out.
  if (const QeDbHeaderVariableInfo* info = qedbFindHeaderVariable(name))
    qedbFireVariableNotification(db, qedbHeaderChangedOp(info->index));
  qedbFireSysVarEvent(db, name, true);
}

// Has to run while the old value is still in place: setCurrentLayout calls it right before it
// stores the new tilemode. The steps come in the same order as for the change itself, with false
// marking the event as the one before.
void qedbFireHeaderVariableWillChange(QeDbDatabase* db, const QeString& name) {
  qedbFireHeaderSysVarWillChange(db, name);
  if (const QeDbHeaderVariableInfo* info = qedbFindHeaderVariable(name))
    qedbFireVariableNotification(db, qedbHeaderWillChangeOp(info->index));
  qedbFireSysVarEvent(db, name, false);
}

// ---------------------------------------------------------------------------
// Manager

QeDbLayoutManager::~QeDbLayoutManager() {
  while (!m_reactors.empty()) m_reactors.pop_back();
}

// A reactor may add or remove reactors from inside its callback, so the loop runs over a copy of
// the list. The copied smart pointers also keep a reactor alive while it is being called. One
// added during the round is first called at the next event.
void QeDbLayoutManager::fireEach(const std::function<void(QeDbLayoutManagerReactor*)>& call) {
  const std::vector<QeSmartPtr<QeDbLayoutManagerReactor>> snapshot = m_reactors;
  for (const auto& reactor : snapshot) {
    // The live list is asked again before each call: with reactors A and B, if A's callback
    // removes B, B is still in the snapshot but is no longer called.
    const bool listed = std::any_of(m_reactors.begin(), m_reactors.end(),
                                    [&](const auto& r) { return r.get() == reactor.get(); });
    if (listed) call(reactor.get());
  }
}

// Null and a reactor already listed are ignored, so adding twice does not make an event arrive
// twice, and one removeReactor call undoes any number of adds.
void QeDbLayoutManager::addReactor(QeDbLayoutManagerReactor* reactor) {
  if (!reactor) return;
  for (const auto& r : m_reactors)
    if (r.get() == reactor) return;
  m_reactors.emplace_back(reactor);
}

void QeDbLayoutManager::removeReactor(QeDbLayoutManagerReactor* reactor) {
  for (auto it = m_reactors.begin(); it != m_reactors.end(); ++it)
    if (it->get() == reactor) {
      // The iterator is no longer valid after the erase, hence the return at once. One match is
      // enough because addReactor refuses duplicates. A reactor that is not listed changes
      // nothing.
      m_reactors.erase(it);
      return;
    }
}

// The calls from here to countLayouts only forward. The functions behind them look up the manager
// of db's host for their notifications, so the reactors told are that manager's, which need not be
// this object's.
void QeDbLayoutManager::setCurrentLayout(QeDbDatabase* db, const QeDbObjectId& id) {
  qedblayout::setCurrentLayout(db, id);
}
QeString QeDbLayoutManager::currentLayoutName(QeDbDatabase* db, bool allowModel) {
  return qedblayout::currentLayoutName(db, allowModel);
}
QeDbObjectId QeDbLayoutManager::currentSpaceId(QeDbDatabase* db) { return qedblayout::currentSpaceId(db); }
QeDbObjectId QeDbLayoutManager::findLayoutNamed(QeDbDatabase* db, const QeString& name) {
  return qedblayout::findLayoutNamed(db, name);
}
void QeDbLayoutManager::deleteLayout(QeDbDatabase* db, const QeString& name) { qedblayout::deleteLayout(db, name); }
QeDbObjectId QeDbLayoutManager::createLayout(QeDbDatabase* db, const QeString& name, QeDbObjectId* blockId) {
  return qedblayout::createLayout(db, name, blockId);
}
void QeDbLayoutManager::renameLayout(QeDbDatabase* db, const QeString& oldName, const QeString& newName) {
  qedblayout::renameLayout(db, oldName, newName);
}
int QeDbLayoutManager::countLayouts(QeDbDatabase* db) { return qedblayout::countLayouts(db); }
void QeDbLayoutManager::reserved1() { throw QeError(eQeNotImplementedYet); }
void QeDbLayoutManager::reserved2() { throw QeError(eQeNotImplementedYet); }

// Clones the layout's block and then the layout itself, and gives the clone its name and tab
// order. A null source returns a null id without any notification; otherwise onLayoutCopying is
// followed by either onLayoutCopied or onLayoutCopyAborted. Errors of type QeError during the copy
// are not passed on: the caller has to test the returned id for null.
QeDbObjectId QeDbLayoutManager::copyLayout(QeDbDatabase* target, QeDbLayout* source, const QeString& newName,
                                           int newTabOrder) {
  if (!source) return QeDbObjectId();
  QeString name;
  QeDbObjectId id;
  // A source that cannot give its name or id does not stop the call here: what was not read stays
  // empty and the reactors are still told.
  try {
    name = source->layoutName();
    id = source->objectId();
  } catch (const QeError&) {
  }
  // The reactors of the target's host are the ones told; this manager's own serve only when the
  // target has none, which includes a null target.
  QeDbLayoutManager* manager = qedbLayoutManagerOf(target);
  if (!manager) manager = this;
  manager->fireEach([&](QeDbLayoutManagerReactor* r) { r->onLayoutCopying(name, id); });

  QeDbObjectId result;
  try {
    QeDbDatabase* sourceDb = source->database();
    if (!target || !sourceDb) throw QeError(kQeNoDatabase);
    const QeDbObjectId blockId = source->blockTableRecordId();
    // One map serves both clone calls, so the block's clone is already recorded in it when the
    // layout is cloned, and it later yields the id of the layout's clone.
    QeDbIdMapping idMap(nullptr, target);
    QeDbObjectIdArray blocks;
    blocks.append(blockId);
    QeDbObjectIdArray layouts;
    layouts.append(id);
    // Within one database both are deep-cloned and the layout goes to the source's own owner.
    // Between databases they are wblock-cloned: the layout goes into the target's layout
    // dictionary with its name mangled on a clash, while the block uses kKeep.
    if (sourceDb == target) {
      qedbDeepCloneObjects(sourceDb, blocks, target->blockTableId(), idMap, true);
      qedbDeepCloneObjects(sourceDb, layouts, source->ownerId(), idMap, false);
    } else {
      qedbWblockCloneObjects(sourceDb, blocks, target->blockTableId(), idMap, QeDbDuplicateRecord::kKeep, true);
      qedbWblockCloneObjects(sourceDb, layouts, target->layoutDictionaryId(true), idMap,
                             QeDbDuplicateRecord::kMangleName, false);
    }
    // The copy takes its place in the layout dictionary while references are
    // translated, under a free name and the last tab; the asked name and tab
    // order are given afterwards so that they are the ones that stay.
    QeDbIdPair pair(id);
    // When the map has no clone for the source layout, result stays null and the copy is reported
    // as aborted, just as after an error.
    if (idMap.compute(pair) && pair.isCloned() && !pair.value().isNull()) {
      QeDbObjectPtr clone = pair.value().openObjectOrThrow(QeDb::kForWrite);
      auto* layout = dynamic_cast<QeDbLayout*>(clone.get());
      if (!layout) throw QeError(eQeNotThatKindOfClass);
      if (layout->layoutName() != newName) layout->setLayoutName(newName);
      // Zero means that no tab order was asked for: the clone keeps the one it got while being
      // copied. Other values are narrowed to 16 bits.
      if (newTabOrder != 0) layout->setTabOrder(static_cast<std::int16_t>(newTabOrder));
      result = pair.value();
    }
  } catch (const QeError&) {
    result = QeDbObjectId();
  }
  // The id alone decides which closing notification goes out, so result must be set only once name
  // and tab order are in place.
  if (!result.isNull())
    manager->fireEach([&](QeDbLayoutManagerReactor* r) { r->onLayoutCopied(name, id, newName, result); });
  else
    manager->fireEach([&](QeDbLayoutManagerReactor* r) { r->onLayoutCopyAborted(name, id); });
  return result;
}

// ---------------------------------------------------------------------------
// Array iterator

bool QeRxArrayIterator::next() {
  // At the end the position stays put, so further calls keep returning false. With two objects and
  // m_position 0, the first call moves to 1 and returns true, the second moves to 2 and returns
  // false, and a third leaves 2 as it is.
  if (done()) return false;
  ++m_position;
  return !done();
}

// Past the end this gives a null pointer instead of reading outside the vector.
QeRxObjectPtr QeRxArrayIterator::object() const {
  return done() ? QeRxObjectPtr() : m_objects[m_position];
}

QeSmartPtr<QeRxArrayIterator> qeNewArrayIterator(const std::vector<QeRxObjectPtr>& objects) {
  return QeRxObjectImpl<QeRxArrayIterator>::createObject(objects);
}

// ---------------------------------------------------------------------------
// Layout operations

namespace {
QeDbObjectId modelSpaceOf(QeDbDatabase* db) { return db->modelSpaceId(); }

QeDbObjectId paperSpaceOf(QeDbDatabase* db) { return db->paperSpaceId(); }

// Fails by throwing, for a null database, a dictionary that does not open or an object of another
// class, so callers use the result without a null test. The dictionary stays open in the given
// mode as long as the returned pointer is held.
QeSmartPtr<QeDbDictionary> openLayoutDictionary(QeDbDatabase* db, int mode) {
  if (!db) throw QeError(kQeNoDatabase);
  QeDbObjectPtr object = db->layoutDictionaryId(true).openObjectOrThrow(mode);
  QeSmartPtr<QeDbDictionary> dictionary = QeDbDictionary::cast(object.get());
  if (!dictionary) throw QeError(eQeNotThatKindOfClass);
  return dictionary;
}

// Like openLayoutAs below, throws for an object that does not open or is of another class, so a
// returned pointer is not null. Code that must go on past a bad id uses openObject and tests its
// result instead.
QeSmartPtr<QeDbBlockTableRecord> openBlockAs(const QeDbObjectId& id, int mode) {
  QeDbObjectPtr object = id.openObjectOrThrow(mode);
  QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::cast(object.get());
  if (!record) throw QeError(eQeNotThatKindOfClass);
  return record;
}

QeDbLayoutPtr openLayoutAs(const QeDbObjectId& id, int mode) {
  QeDbObjectPtr object = id.openObjectOrThrow(mode);
  QeDbLayoutPtr layout = QeDbLayout::cast(object.get());
  if (!layout) throw QeError(eQeNotThatKindOfClass);
  return layout;
}

// Entries as (key, id) in storage or name order; erased ones, and those
// whose object is lost, only when asked (name order only).
std::vector<std::pair<QeString, QeDbObjectId>> entriesOf(const QeDbDictionary* dictionary, bool nameOrder,
                                                         bool withErased = false) {
  std::vector<std::pair<QeString, QeDbObjectId>> entries;
  // The entries are copied out before the caller sees them, which lets repairLayouts remove
  // entries from the dictionary while it loops over the result. Asking for erased entries in
  // storage order has no effect: the iterator is replaced only when both arguments are true.
  QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(dictionary, nameOrder ? 0 : 1);
  if (withErased && nameOrder)
    it = QeDbDictionaryIteratorPtr(
        new QeRxObjectImpl<QeDbDictionaryIterator>(qedbDictionaryImpl(dictionary), true, false), kQeAdoptRef);
  for (; !it->done(); it->next()) entries.emplace_back(it->name(), it->objectId());
  return entries;
}

// A database whose host has no layout manager is no error: the operation goes on and nobody is
// told.
void fire(QeDbDatabase* db, const std::function<void(QeDbLayoutManagerReactor*)>& call) {
  if (QeDbLayoutManager* manager = qedbLayoutManagerOf(db)) manager->fireEach(call);
}

// Touches the one bit and leaves the others: flags 0101 with bit 0100 switched off become 0001,
// and switched on again 0101.
void setLayoutFlag(QeDbLayoutImpl* impl, std::uint16_t bit, bool on) {
  impl->layoutFlags = on ? (impl->layoutFlags | bit) : (impl->layoutFlags & ~bit);
}

// The UCS hand-over makes suns last: an engine without the sun class
// switches layouts without them.
template <class F>
void withoutMissingSun(F call) {
  // Only the missing class is forgiven; other errors go on to the caller. Whatever call did before
  // the throw stays done and the rest of it is skipped, so work that must happen in any case does
  // not belong inside call.
  try {
    call();
  } catch (const QeError& error) {
    if (!qedblayout::isMissingSunClass(error)) throw;
  }
}

// The model layout hands the database over to its "*Active" record, made
// when missing.
void applyModelLayout(QeDbDatabase* db) {
  // Opened for writing from the start, because a record may have to be added and the table is also
  // handed to the UCS step at the end.
  QeDbObjectPtr tableObject = db->viewportTableId().openObjectOrThrow(QeDb::kForWrite);
  auto* table = dynamic_cast<QeDbSymbolTable*>(tableObject.get());
  if (!table) throw QeError(eQeNotThatKindOfClass);
  QeDbObjectPtr record;
  const QeDbObjectId found = qedbViewportTableFindActiveRecordId(table);
  if (!found.isNull()) {
    record = found.openObjectOrThrow(QeDb::kForWrite);
    if (!dynamic_cast<QeDbViewportTableRecord*>(record.get())) throw QeError(eQeNotThatKindOfClass);
  } else {
    // The name is set before the record is added, so that it enters the table as the active one
    // and the next lookup can find it instead of making a second.
    QeSmartPtr<QeDbViewportTableRecord> made = qedbCreateObject<QeDbViewportTableRecord>();
    made->setName(QeString(u"*Active"));
    table->add(made.get());
    record = made;
  }
  withoutMissingSun([&] { qedbApplyActiveUcs(record.get(), true, table); });
}

// A paper layout shown without viewports gets its sheet, sized to the paper
// limits (or the paper when they are empty) with a small margin.
void addSheetViewport(QeDbLayout* layout, QeDbDatabase* db) {
  QeDbObjectPtr block = layout->blockTableRecordId().openObjectOrThrow(QeDb::kForWrite);
  auto* record = dynamic_cast<QeDbBlockTableRecord*>(block.get());
  if (!record) throw QeError(eQeNotThatKindOfClass);
  QeDbViewportPtr vp = QeDbViewport::createObject();
  qedbblock::appendEntity(record, vp.get());
  vp->setDatabaseDefaults(db);
  vp->setLayer(db->layerZeroId());
  // Comes ahead of the two header reads below, so that any limits it sets are the ones measured.
  qedbApplyPaperDefaults(layout, db);
  QeGePoint3d low, high;
  qedbLayoutHeaderPoint(db, u"PLIMMIN", low);
  qedbLayoutHeaderPoint(db, u"PLIMMAX", high);
  QeGeVector2d d(high.x - low.x, high.y - low.y);
  // One side close to zero is enough to call the limits empty, and then both sides are taken from
  // the paper size. The lower corner remains the one read from PLIMMIN.
  if (std::fabs(d.x) <= 1e-10 || std::fabs(d.y) <= 1e-10) {
    const QeDbPlotSettingsImpl* paper = qedbPlotSettingsImpl(layout);
    d = QeGeVector2d(paper->paperWidth, paper->paperHeight);
  }
  const QeGePoint2d centre(low.x + d.x / 2, low.y + d.y / 2);
  vp->setCenterPoint(QeGePoint3d(centre.x, centre.y, 0.0));
  vp->setViewCenter(centre);
  // Enlarged only after the centre is fixed, so the margin is even on opposite sides. Limits (0,0)
  // to (420,297) give the centre (210,148.5) and a viewport of 444.36 by 314.226. The view height
  // equals the viewport's height, so the sheet is shown at a scale of one to one.
  d *= 1.058;
  vp->setWidth(d.x);
  vp->setHeight(d.y);
  vp->setViewHeight(d.y);
  // The viewport and then its block are closed before the lists are refreshed, so the refresh
  // meets a finished viewport and no block held open for writing here.
  vp.release();
  block.release();
  qedbRefreshViewportLists(layout);
}

// The database follows the layout that becomes current: the model layout
// through its "*Active" record, a paper layout through the paper header
// variables, its sheet viewport and the UCS of its viewports.
void applyLayoutToDatabase(QeDbLayout* layout) {
  QeDbDatabase* db = layout->database();
  QeDbLayoutImpl* impl = qedbLayoutImpl(layout);
  // A layout outside a database has nothing to hand over; it returns before kSwitched is set, so
  // no switch is noted either.
  if (!db || !impl) return;
  if (impl->isModelLayout()) {
    applyModelLayout(db);
  } else {
    qedbSetLayoutHeaderInt(db, u"PSLTSCALE", (impl->layoutFlags & QeLayoutFlags::kPsltscale) ? 1 : 0);
    qedbSetLayoutHeaderInt(db, u"PLIMCHECK", (impl->layoutFlags & QeLayoutFlags::kLimCheck) ? 1 : 0);
    qedbSetLayoutHeaderPoint(db, u"PINSBASE", impl->insertionBase);
    // Erased viewports are dropped first, so a layout whose viewports are all erased counts as
    // having none and gets a new sheet. The order is kept because the first one left is treated as
    // the sheet viewport.
    std::vector<QeDbObjectId> viewports;
    for (const QeDbObjectId& id : layout->viewportIds())
      if (!id.isErasedOrNull()) viewports.push_back(id);
    QeDbObjectPtr first;
    // A switch replayed by undo or redo finds the sheet viewport the switch
    // made coming back through its own records: it must not make another.
    if (viewports.empty() && !layout->isBeingUndone() && !db->isBeingUndone()) {
      addSheetViewport(layout, db);
    } else if (!viewports.empty()) {
      first = viewports.front().openObjectOrThrow(QeDb::kForWrite);
      if (!qedbViewport(first.get())) throw QeError(eQeNotThatKindOfClass);
      if (!qedbApplyPaperDefaults(layout, db)) {
        qedbSetLayoutHeaderPoint(db, u"PLIMMIN", QeGePoint3d(impl->limitsMin.x, impl->limitsMin.y, 0.0));
        qedbSetLayoutHeaderPoint(db, u"PLIMMAX", QeGePoint3d(impl->limitsMax.x, impl->limitsMax.y, 0.0));
      } else {
        // The plot origin's components go crosswise: the default paper lies turned.
        const QeGePoint2d origin = qedbPlotSettingsImpl(layout)->plotOrigin;
        // With plot origin (5,10) and limits (0,0) to (420,297), PLIMMIN becomes (-10,-5) and
        // PLIMMAX (410,292): the origin's y is taken from x and its x from y.
        qedbSetLayoutHeaderPoint(db, u"PLIMMIN",
                                 QeGePoint3d(impl->limitsMin.x - origin.y, impl->limitsMin.y - origin.x, 0.0));
        qedbSetLayoutHeaderPoint(db, u"PLIMMAX",
                                 QeGePoint3d(impl->limitsMax.x - origin.y, impl->limitsMax.y - origin.x, 0.0));
      }
    }
    qedbSetLayoutHeaderPoint(db, u"PEXTMIN", impl->extentsMin);
    qedbSetLayoutHeaderPoint(db, u"PEXTMAX", impl->extentsMax);
    // first is set only when the layout already had viewports, so a sheet made just above passes
    // this step by. Both UCS steps share one guard: if the sheet's step meets the missing sun
    // class, the current viewport's step is skipped as well.
    if (first) withoutMissingSun([&] {
      QeDbViewport::syncPaperUcs(qedbViewport(first.get()));
      // With the sheet viewport alone there is no model view whose UCS could be taken over.
      // Otherwise the current viewport supplies it, unless its id is null or erased.
      if (viewports.size() > 1) {
        const QeDbObjectId current = layout->currentViewportId();
        if (!current.isErasedOrNull()) {
          // When the current viewport is the sheet, the object already open is used again instead
          // of opening the same id for writing a second time.
          QeDbObjectPtr active =
              current == viewports.front() ? first : current.openObjectOrThrow(QeDb::kForWrite);
          if (!qedbViewport(active.get())) throw QeError(eQeNotThatKindOfClass);
          QeDbViewport::syncModelUcs(qedbViewport(active.get()), true);
        }
      }
    });
  }
  // Left on the layout as a sign that a switch took place. deleteLayout clears it again when it
  // only exchanges the paper space behind a current model layout.
  impl->transientFlags |= QeLayoutTransient::kSwitched;
}

// Makes the block the database's current paper space, so paperSpaceOf answers differently
// afterwards. Code that needs the old block must read it before this call.
void makePaperSpace(QeDbDatabase* db, const QeDbObjectId& blockId) {
  QeDbObjectPtr object = db->blockTableId().openObjectOrThrow(QeDb::kForWrite);
  auto* table = dynamic_cast<QeDbBlockTable*>(object.get());
  if (!table) throw QeError(eQeNotThatKindOfClass);
  qedbblocktable::makeCurrentPaperSpace(table, blockId);
}
}  // namespace

namespace qedblayout {

// TILEMODE on means model space; off means whichever block is the paper space at the moment. The
// other "current" queries build on this.
QeDbObjectId currentSpaceId(QeDbDatabase* db) {
  if (!db) throw QeError(kQeNoDatabase);
  return db->getTILEMODE() ? modelSpaceOf(db) : paperSpaceOf(db);
}

// Goes from the current space to its block record and from there to the layout the record names.
// That id can be unusable when the link is lost, which is why setCurrentLayout tests it before
// opening.
QeDbObjectId currentLayoutId(QeDbDatabase* db) {
  QeSmartPtr<QeDbBlockTableRecord> record = openBlockAs(currentSpaceId(db), QeDb::kForRead);
  return qedbblock::layoutId(record.get());
}

// The name returned is the dictionary key, found by comparing ids, not the name stored in the
// layout. With allowModel false the answer is the paper space's layout even while TILEMODE is on.
QeString currentLayoutName(QeDbDatabase* db, bool allowModel) {
  const QeDbObjectId space = allowModel ? currentSpaceId(db) : paperSpaceOf(db);
  QeSmartPtr<QeDbBlockTableRecord> record = openBlockAs(space, QeDb::kForRead);
  const QeDbObjectId layoutId = qedbblock::layoutId(record.get());
  QeSmartPtr<QeDbDictionary> dictionary = openLayoutDictionary(db, QeDb::kForRead);
  for (const auto& [key, id] : entriesOf(dictionary.get(), false))
    if (id == layoutId) return key;
  // The block names a layout that has no entry in the dictionary; an empty name is returned
  // instead of an error.
  return QeString();
}

// The id is handed out untested: setCurrentLayoutByName checks it for null, and deleteLayout for
// null and erased.
QeDbObjectId findLayoutNamed(QeDbDatabase* db, const QeString& name) {
  QeSmartPtr<QeDbDictionary> dictionary = openLayoutDictionary(db, QeDb::kForRead);
  return dictionary->getIdAt(name);
}

// Counts dictionary entries, so the model layout is included: a drawing with the model and two
// sheets gives 3.
int countLayouts(QeDbDatabase* db) { return openLayoutDictionary(db, QeDb::kForRead)->entryCount(); }

void setCurrentLayoutByName(QeDbDatabase* db, const QeString& name) {
  const QeDbObjectId id = findLayoutNamed(db, name);
  // Turned into an error here, before any reactor has been told of a switch.
  if (id.isNull()) throw QeError(eQeSetActiveLayoutFailed);
  setCurrentLayout(db, id);
}

// The order matters: reactors hear that the old layout is leaving, undo data is written, the paper
// space and TILEMODE change, the old layout takes back its PSLTSCALE, and only then are the new
// layout's values put into the header. Asking for the layout that is already current does nothing
// and notifies nobody.
void setCurrentLayout(QeDbDatabase* db, const QeDbObjectId& layoutId) {
  const QeDbObjectId previous = currentLayoutId(db);
  if (previous == layoutId) return;
  // A previous layout that is unknown or does not open gets no deactivation notice, but the switch
  // still goes on. An id that opens as something else throws.
  if (previous.isValid()) {
    QeDbObjectPtr object;
    if (previous.openObject(object, QeDb::kForRead) == 0) {
      QeDbLayoutPtr old = QeDbLayout::cast(object.get());
      if (!old) throw QeError(eQeNotThatKindOfClass);
      const QeString name = old->layoutName();
      fire(db, [&](QeDbLayoutManagerReactor* r) { r->onLayoutDeactivating(name, previous); });
    }
  }
  // Opened before any state changes, so an id that is no layout throws while paper space and
  // TILEMODE are still as they were.
  QeDbLayoutPtr layout = openLayoutAs(layoutId, QeDb::kForWrite);
  const QeDbObjectId block = layout->blockTableRecordId();
  const QeDbObjectId paper = paperSpaceOf(db);
  const bool model = block == modelSpaceOf(db);
  // Going from the model to the sheet that already owns the paper space changes only TILEMODE
  // (swap false). Going from one sheet to another exchanges the block and leaves TILEMODE alone.
  // Going to the model leaves the paper space block where it is.
  const bool swap = !model && block != paper;
  // Written before the exchange, with the paper space read above, so that undo has the old state.
  // The second id is null when the target's block already is the paper space.
  if (db->isUndoRecording() && db->undoFiler()) db->writeCurrentLayoutUndo(previous, block != paper ? paper : QeDbObjectId());
  if (swap) makePaperSpace(db, block);
  if (db->getTILEMODE() != model) {
    qedbFireHeaderVariableWillChange(db, QeString(u"TILEMODE"));
    db->headerUnits().tilemode = model;
    // The notice after the change is not sent at this point: the flag goes with the layout, whose
    // closing at the end sends what is pending.
    qedbLayoutImpl(layout.get())->transientFlags |= QeLayoutTransient::kTilemodeChanged;
  }
  // A replayed switch finds the value the sheet left had through its own
  // records: it hands nothing over.
  if (previous.isValid() && !layout->isBeingUndone() && !db->isBeingUndone()) {
    QeDbObjectPtr object;
    if (previous.openObject(object, QeDb::kForWrite) == 0) {
      if (QeDbLayout* old = dynamic_cast<QeDbLayout*>(object.get())) {
        // The user may have changed PSLTSCALE while the old layout was current. It has to be saved
        // now, because applyLayoutToDatabase overwrites the header variable with the new layout's
        // value.
        int value = 0;
        if (qedbLayoutHeaderInt(db, u"PSLTSCALE", value) && old->psltscale() != (value != 0))
          old->setPsltscale(value != 0);
      }
    }
  }
  applyLayoutToDatabase(layout.get());
  // Closing the layout sends the pending notifications.
  layout.release();
}

// The common path for making a layout: the callers add what is special about model, paper or
// existing blocks. The layout is closed on return, so they open it again by id.
QeDbObjectId newLayoutForBlock(QeDbDatabase* db, const QeString& name, const QeDbObjectId& blockId) {
  QeDbLayoutPtr layout = QeDbLayout::createObject();
  if (!qedbIsValidLayoutName(name)) throw QeError(eQeInvalidLayoutName);
  layout->setLayoutName(name);
  if (db->getMEASUREMENT() == 1) qedbPlotValidatorOf(db)->setPaperUnits(layout.get(), 1);
  layout->addToLayoutDictionary(db, blockId);
  // Read only after the layout has entered the dictionary, since that is what gives it an id in
  // this database. The reactors are called while it is still open for writing here.
  const QeDbObjectId id = layout->objectId();
  fire(db, [&](QeDbLayoutManagerReactor* r) { r->onLayoutCreated(name, id); });
  return id;
}

// Built like any other layout through newLayoutForBlock, so onLayoutCreated goes out before the
// model settings below are made.
QeDbObjectId createModelLayout(QeDbDatabase* db, const QeDbObjectId& modelSpaceId) {
  const QeDbObjectId id = newLayoutForBlock(db, QeString(u"Model"), modelSpaceId);
  QeDbLayoutPtr layout = openLayoutAs(id, QeDb::kForWrite);
  QeDbLayoutImpl* impl = qedbLayoutImpl(layout.get());
  layout->setTabOrder(0);
  layout->setModelType(true);
  QeDbPlotSettingsValidator* validator = qedbPlotValidatorOf(db);
  validator->setStandardScaleIndex(layout.get(), 0);
  validator->setPlotAreaKind(layout.get(), 0);
  validator->setPlotDevice(layout.get(), QeString(u"None"), QeString());
  QeGePoint3d point;
  // Each header value replaces the layout's own only if it could be read; otherwise the layout
  // keeps what it was created with.
  if (qedbLayoutHeaderPoint(db, u"LIMMAX", point)) impl->limitsMax = QeGePoint2d(point.x, point.y);
  if (qedbLayoutHeaderPoint(db, u"INSBASE", point)) impl->insertionBase = point;
  if (qedbLayoutHeaderPoint(db, u"EXTMIN", point)) impl->extentsMin = point;
  if (qedbLayoutHeaderPoint(db, u"EXTMAX", point)) impl->extentsMax = point;
  int flag = 0;
  if (qedbLayoutHeaderInt(db, u"LIMCHECK", flag)) setLayoutFlag(impl, QeLayoutFlags::kLimCheck, flag != 0);
  return id;
}

namespace {
// The paper settings the header holds for the first paper layout.
void takePaperHeaderValues(QeDbLayoutImpl* impl, QeDbDatabase* db) {
  // As for the model layout, a variable that cannot be read leaves the layout's value alone. The
  // limits lose their z, since the layout stores them as 2D points.
  QeGePoint3d point;
  if (qedbLayoutHeaderPoint(db, u"PLIMMAX", point)) impl->limitsMax = QeGePoint2d(point.x, point.y);
  if (qedbLayoutHeaderPoint(db, u"PINSBASE", point)) impl->insertionBase = point;
  if (qedbLayoutHeaderPoint(db, u"PEXTMIN", point)) impl->extentsMin = point;
  if (qedbLayoutHeaderPoint(db, u"PEXTMAX", point)) impl->extentsMax = point;
  int flag = 0;
  if (qedbLayoutHeaderInt(db, u"PSLTSCALE", flag)) setLayoutFlag(impl, QeLayoutFlags::kPsltscale, flag != 0);
  if (qedbLayoutHeaderInt(db, u"PLIMCHECK", flag)) setLayoutFlag(impl, QeLayoutFlags::kLimCheck, flag != 0);
}
}  // namespace

// The tab order also supplies the number put into the layout's name.
QeDbObjectId createDefaultPaperLayout(QeDbDatabase* db, const QeDbObjectId& paperSpaceId, int tabOrder) {
  const QeString name = qedbFormatMessage(db, 449, tabOrder);
  const QeDbObjectId id = newLayoutForBlock(db, name, paperSpaceId);
  QeDbLayoutPtr layout = openLayoutAs(id, QeDb::kForWrite);
  QeDbLayoutImpl* impl = qedbLayoutImpl(layout.get());
  layout->setTabOrder(static_cast<std::int16_t>(tabOrder));
  // The header has room for one set of paper values, so only the sheet with tab order 1 takes
  // them; others keep their initial values.
  if (tabOrder == 1) takePaperHeaderValues(impl, db);
  return id;
}

// Applies the header's paper values to a layout that already exists, the one owning the current
// paper space. It gives up quietly when the block, its layout or the link between them is missing,
// so it can be called without checking first.
void adoptPaperHeaderValues(QeDbDatabase* db) {
  QeDbObjectPtr space;
  if (paperSpaceOf(db).openObject(space) != 0) return;
  const auto* record = dynamic_cast<const QeDbBlockTableRecord*>(space.get());
  if (!record) return;
  const QeDbObjectId layoutId = qedbblock::layoutId(record);
  QeDbObjectPtr object;
  if (layoutId.isErasedOrNull() || layoutId.openObject(object, QeDb::kForWrite) != 0) return;
  if (auto* layout = dynamic_cast<QeDbLayout*>(object.get())) takePaperHeaderValues(qedbLayoutImpl(layout), db);
}

QeDbObjectId createLayoutForBlock(QeDbDatabase* db, const QeString& name, const QeDbObjectId& blockId) {
  const QeDbObjectId id = newLayoutForBlock(db, name, blockId);
  QeDbLayoutPtr layout = openLayoutAs(id, QeDb::kForWrite);
  // The block may already hold viewports the new layout knows nothing of, as with the blocks
  // repairLayouts rescues, so the lists are built from what is there.
  qedbRebuildViewportLists(layout.get(), false);
  return id;
}

QeDbObjectId createLayout(QeDbDatabase* db, const QeString& name, QeDbObjectId* blockId) {
  // Checked before the block exists, so a refused name leaves nothing behind.
  if (!qedbIsValidLayoutName(name)) throw QeError(eQeInvalidLayoutName);
  QeDbObjectPtr object = db->blockTableId().openObjectOrThrow(QeDb::kForWrite);
  auto* table = dynamic_cast<QeDbBlockTable*>(object.get());
  if (!table) throw QeError(eQeNotThatKindOfClass);
  QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::createObject();
  record->setName(QeString(u"*Paper_Space"));
  const QeDbObjectId recordId = table->add(record.get());
  // Both are closed before the layout is made, so newLayoutForBlock finds neither the record nor
  // the table held open for writing by this function.
  record.release();
  object.release();
  QeDbObjectId id;
  try {
    id = newLayoutForBlock(db, name, recordId);
  } catch (const QeError&) {
    // Takes the new block out again, so that no paper block is left without a layout. If it does
    // not open, the original error is still the one passed on.
    QeDbObjectPtr orphan;
    if (recordId.openObject(orphan, QeDb::kForWrite) == 0) orphan->erase(true);
    throw;
  }
  // Written only on success; after an error the caller's variable is unchanged. Null means the
  // block is not wanted.
  if (blockId) *blockId = recordId;
  return id;
}

// Erases the layout together with its block and closes the gap in the tab order. An unknown or
// erased name throws before anyone is notified. After onLayoutRemoving, both refusals send
// onLayoutRemoveAborted before they throw.
void deleteLayout(QeDbDatabase* db, const QeString& name) {
  const QeDbObjectId id = findLayoutNamed(db, name);
  if (id.isNull() || id.isErased()) throw QeError(eQeInvalidKey);
  fire(db, [&](QeDbLayoutManagerReactor* r) { r->onLayoutRemoving(name, id); });
  QeDbLayoutPtr layout = openLayoutAs(id, QeDb::kForWrite);
  const QeDbObjectId block = layout->blockTableRecordId();
  if (block == modelSpaceOf(db)) {
    fire(db, [&](QeDbLayoutManagerReactor* r) { r->onLayoutRemoveAborted(name, id); });
    throw QeError(eQeCantDeleteModelSpaceLayout);
  }
  // The layout owns the current paper space, so another sheet has to take that place before the
  // block can go; otherwise the database would point at an erased block.
  if (block == paperSpaceOf(db)) {
    QeDbObjectId modelLayout;
    {
      QeSmartPtr<QeDbBlockTableRecord> ms = openBlockAs(modelSpaceOf(db), QeDb::kForRead);
      modelLayout = qedbblock::layoutId(ms.get());
    }
    QeDbObjectId replacement;
    {
      QeSmartPtr<QeDbDictionary> dictionary = openLayoutDictionary(db, QeDb::kForRead);
      // The loop runs to the end, so the last match in storage order wins: with sheets A, B and C,
      // deleting B picks C and deleting C picks B. The model layout is left out because it cannot
      // supply a paper space.
      for (const auto& entry : entriesOf(dictionary.get(), false))
        if (entry.second != modelLayout && entry.second != id) replacement = entry.second;
    }
    if (replacement.isNull()) {
      fire(db, [&](QeDbLayoutManagerReactor* r) { r->onLayoutRemoveAborted(name, id); });
      throw QeError(eQeCantDeleteLastLayout);
    }
    // Closed because setCurrentLayout opens the layout being left, which is this one, for reading
    // and then for writing. It is opened again once the replacement is in place.
    layout.release();
    if (!db->getTILEMODE()) {
      setCurrentLayout(db, replacement);
    } else {
      // The model is current, so the user's view must not change: only the paper space block and
      // the header's paper values move to the replacement, without going through setCurrentLayout.
      QeDbLayoutPtr other = openLayoutAs(replacement, QeDb::kForWrite);
      if (other->blockTableRecordId() != paperSpaceOf(db)) {
        makePaperSpace(db, other->blockTableRecordId());
        applyLayoutToDatabase(other.get());
        // The model layout stays current: no switch to report.
        qedbLayoutImpl(other.get())->transientFlags &= ~QeLayoutTransient::kSwitched;
      }
    }
    layout = openLayoutAs(id, QeDb::kForWrite);
  }
  QeSmartPtr<QeDbBlockTableRecord> record = openBlockAs(block, QeDb::kForWrite);
  // Read before the erase, since the loop at the end needs it to tell which tabs move up.
  const int removedTab = layout->tabOrder();
  layout->erase(true);
  record->erase(true);
  // Both are closed before onLayoutRemoved, so reactors meet a finished removal with neither
  // object held open here.
  layout.release();
  record.release();
  fire(db, [&](QeDbLayoutManagerReactor* r) { r->onLayoutRemoved(name, id); });
  QeSmartPtr<QeDbDictionary> dictionary = openLayoutDictionary(db, QeDb::kForRead);
  // Tabs behind the removed one move up by one: with tabs 0, 1, 2 and 3, removing 2 turns 3 into 2
  // and leaves 0 and 1. Entries that do not open are passed over.
  for (const auto& entry : entriesOf(dictionary.get(), false)) {
    QeDbObjectPtr object;
    if (entry.second.openObject(object, QeDb::kForWrite) != 0) continue;
    if (QeDbLayout* other = dynamic_cast<QeDbLayout*>(object.get()))
      if (other->tabOrder() > removedTab) other->setTabOrder(static_cast<std::int16_t>(other->tabOrder() - 1));
  }
}

// onLayoutRenaming is followed by exactly one of two outcomes: onLayoutRenameAborted with the
// error thrown on, or onLayoutRenamed. The layout is closed at the end of the try block, before
// either goes out.
void renameLayout(QeDbDatabase* db, const QeString& oldName, const QeString& newName) {
  const QeDbObjectId id = findLayoutNamed(db, oldName);
  fire(db, [&](QeDbLayoutManagerReactor* r) { r->onLayoutRenaming(oldName, newName, id); });
  try {
    QeDbLayoutPtr layout = openLayoutAs(id, QeDb::kForWrite);
    layout->setLayoutName(newName);
  } catch (const QeError&) {
    fire(db, [&](QeDbLayoutManagerReactor* r) { r->onLayoutRenameAborted(oldName, newName, id); });
    throw;
  }
  fire(db, [&](QeDbLayoutManagerReactor* r) { r->onLayoutRenamed(oldName, newName, id); });
}

// Brings dictionary, layouts and block records back into agreement, in stages that build on each
// other: clean the dictionary, settle one layout per block, make a missing model or paper layout,
// give walked-by-none paper blocks a layout, then renumber the tabs. Most repairs are reported to
// the host as load warnings. fromDxf asks for the viewport lists to be rebuilt from the blocks as
// well.
void repairLayouts(QeDbDatabase* db, bool fromDxf) {
  QeSmartPtr<QeDbDictionary> dictionary = openLayoutDictionary(db, QeDb::kForWrite);
  QeDbHostAppServices* host = db->appServices();
  QeDbObjectId modelSpace;
  QeDbObjectId paperSpace;
  // A drawing without these blocks leaves the ids null, and the steps that would make a layout for
  // them are skipped.
  try {
    modelSpace = modelSpaceOf(db);
    paperSpace = paperSpaceOf(db);
  } catch (const QeError&) {
  }
  struct Candidate {
    QeDbObjectId layout;
    QeDbObjectId block;
  };
  // An entry whose object is lost (not merely erased) is no layout either:
  // it goes, so that it is no longer counted among the layouts.
  for (const auto& [key, id] : entriesOf(dictionary.get(), true, true)) {
    QeDbObjectPtr object;
    if (id.openObject(object, QeDb::kForRead, true) != 0) dictionary->remove(key);
  }
  // The block record that names a layout as its own: where the layout's
  // own link is lost or shared, the record still tells which block it
  // walks. Looked up only when a layout needs it.
  std::map<QeDbStub*, std::pair<QeDbObjectId, QeDbObjectId>> recordNaming;  // layout -> (layout, record)
  bool recordsRead = false;
  const auto recordOf = [&](const QeDbObjectId& layout) {
    if (!recordsRead) {
      // Set before the table is opened, so a table that fails to open is not tried again for every
      // layout.
      recordsRead = true;
      QeDbObjectPtr object;
      if (db->blockTableId().openObject(object) == 0)
        if (auto* table = dynamic_cast<QeDbBlockTable*>(object.get()))
          for (auto it = qedbblocktable::makeIterator(table); !it->done(); it->step()) {
            QeDbObjectPtr record;
            if (it->getRecordId().openObject(record) != 0) continue;
            if (auto* block = dynamic_cast<QeDbBlockTableRecord*>(record.get())) {
              const QeDbObjectId named = qedbblock::layoutId(block);
              // emplace keeps the first record found when two name the same layout, so later ones
              // do not take it over.
              if (!named.isNull()) recordNaming.emplace(named.stub(), std::make_pair(named, it->getRecordId()));
            }
          }
    }
    auto found = layout.isNull() ? recordNaming.end() : recordNaming.find(layout.stub());
    return found == recordNaming.end() ? QeDbObjectId() : found->second.second;
  };
  const auto named = [](const QeDbLayout* layout) {
    return QeString(u"Layout \"") + layout->layoutName() + u"\" (" + layout->objectId().handle().toString() + u")";
  };
  // A layout the dictionary lacks goes back in under its own name (made
  // unique), said once.
  const auto enterAgain = [&](QeDbDictionary* into, QeDbLayout* layout) {
    QeString name = layout->layoutName();
    // With "A" already taken the loop tries "A_1", then "A_2", until a key is free. A layout with
    // an empty name starts with "_1".
    for (int n = 1; name.isEmpty() || into->has(name); ++n)
      name = layout->layoutName() + QeString::fromUtf8("_" + std::to_string(n));
    qedbLoadWarning(host, named(layout) + u": missing from the layout dictionary - Repaired",
                    QeDbWarningLoss::kNothingLost);
    into->putByName(name, layout);
  };
  // A paper layout its block record names but the dictionary lacks is
  // entered again: else its block is walked by none.
  {
    std::set<QeDbStub*> listed;
    for (const auto& entry : entriesOf(dictionary.get(), false)) listed.insert(entry.second.stub());
    // The null id finds nothing; the call is made only so that recordNaming is filled before the
    // loop below reads it directly.
    recordOf(QeDbObjectId());
    for (const auto& [stub, pair] : recordNaming) {
      const auto& [layoutId, recordId] = pair;
      QeDbObjectPtr object;
      if (listed.count(stub) || recordId == modelSpace || layoutId.openObject(object, QeDb::kForWrite) != 0) continue;
      auto* layout = dynamic_cast<QeDbLayout*>(object.get());
      // Both sides must name each other before the layout is entered again. A one-sided claim is
      // left to the later stages.
      if (!layout || qedbLayoutImpl(layout)->blockTableRecordId != recordId) continue;
      enterAgain(dictionary.get(), layout);
    }
  }
  std::vector<Candidate> candidates;
  for (const auto& [key, id] : entriesOf(dictionary.get(), true)) {
    QeDbObjectPtr object;
    QeDbLayout* layout = nullptr;
    // Opened without allowing erased objects, unlike the first pass, so an entry for an erased
    // layout is removed here too.
    if (id.openObject(object, QeDb::kForWrite) == 0) layout = dynamic_cast<QeDbLayout*>(object.get());
    if (!layout) {
      // The object stays where it is; only the entry goes.
      qedbLoadWarning(host, QeString(u"ACAD_LAYOUT: the entry \"") + key + u"\" is no layout - Removed",
                      QeDbWarningLoss::kNothingLost);
      dictionary->remove(key);
      continue;
    }
    QeDbObjectId block = qedbLayoutImpl(layout)->blockTableRecordId;
    // A block id that opens as something else counts as one that does not open.
    QeDbObjectPtr blockObject;
    const bool opens = !block.isNull() && block.openObject(blockObject, QeDb::kForRead) == 0 &&
                       dynamic_cast<QeDbBlockTableRecord*>(blockObject.get()) != nullptr;
    // The layout's own link comes first; the record that names it is asked only when that link
    // leads nowhere. If neither gives a block, there is nothing to show and the layout is erased.
    if (!opens) block = recordOf(id);
    if (block.isNull()) {
      qedbLoadWarning(host, named(layout) + u": no block record of its own - Erased",
                      QeDbWarningLoss::kMayLoseObjects);
      layout->erase(true);
      continue;
    }
    // The block noted here may differ from the one stored in the layout; the difference is written
    // back only when ownership is settled.
    candidates.push_back({id, block});
  }
  // One layout per block record: the one the record names, else the first;
  // another goes to the record that names it, if that one has none, else
  // it is erased so that no block is walked twice.
  std::map<QeDbStub*, QeDbObjectId> owner;
  for (const Candidate& c : candidates) {
    // Each block is decided once. If L1 and L2 both claim block B and B names L2, L2 gets it; if B
    // names neither, L1 does, as the first in name order.
    if (owner.count(c.block.stub())) continue;
    QeSmartPtr<QeDbBlockTableRecord> record = openBlockAs(c.block, QeDb::kForRead);
    const QeDbObjectId namedLayout = qedbblock::layoutId(record.get());
    QeDbObjectId chosen = c.layout;
    for (const Candidate& other : candidates)
      if (other.block == c.block && other.layout == namedLayout) chosen = namedLayout;
    owner[c.block.stub()] = chosen;
  }
  // Runs after all first claims are settled, so that no layout takes a block another has a right
  // to. If L1 and L2 both link to B1, B1 names L1 and B2 names L2, then L2 moves to B2, provided
  // B2 has no owner yet.
  for (Candidate& c : candidates) {
    if (owner[c.block.stub()] == c.layout) continue;
    const QeDbObjectId own = recordOf(c.layout);
    if (own.isNull() || owner.count(own.stub())) continue;
    c.block = own;
    owner[own.stub()] = c.layout;
  }
  std::vector<QeDbObjectId> kept;
  bool haveModel = false;
  bool havePaper = false;
  for (const Candidate& c : candidates) {
    QeDbObjectPtr object = c.layout.openObjectOrThrow(QeDb::kForWrite);
    auto* layout = static_cast<QeDbLayout*>(object.get());
    // Whoever still does not own its block after both passes is surplus. Only the layout is
    // erased; the block stays with its owner.
    if (owner[c.block.stub()] != c.layout) {
      qedbLoadWarning(host, named(layout) + u": its block record belongs to another layout - Erased",
                      QeDbWarningLoss::kMayLoseObjects);
      object->erase(true);
      continue;
    }
    if (qedbLayoutImpl(layout)->blockTableRecordId != c.block) {
      qedbLoadWarning(host, named(layout) + u": bound to the block record " + c.block.handle().toString() +
                                u" that names it - Repaired",
                      QeDbWarningLoss::kNothingLost);
      qedbLayoutImpl(layout)->blockTableRecordId = c.block;
    }
    if (c.block == modelSpace) haveModel = true;
    if (c.block == paperSpace) havePaper = true;
    QeSmartPtr<QeDbBlockTableRecord> record = openBlockAs(c.block, QeDb::kForWrite);
    // The link back from the record is made to match too, and the record is changed only where it
    // differs.
    if (qedbblock::layoutId(record.get()) != c.layout) qedbblock::setLayoutId(record.get(), c.layout);
    if (fromDxf) qedbRebuildViewportLists(layout, false);
    kept.push_back(c.layout);
  }
  // Closed because the functions below enter new layouts into the same dictionary.
  dictionary.release();
  if (!haveModel && !modelSpace.isNull()) kept.push_back(createModelLayout(db, modelSpace));
  if (!havePaper && !paperSpace.isNull()) {
    const QeDbObjectId id = createDefaultPaperLayout(db, paperSpace, 1);
    const bool oldFile = db->loadedFileVersion() <= QeDbVersion::kAC1015;
    if (fromDxf || oldFile) {
      QeDbLayoutPtr layout = openLayoutAs(id, QeDb::kForWrite);
      qedbRebuildViewportLists(layout.get(), !fromDxf);
    }
    kept.push_back(id);
  }
  // A paper block that holds entities and that no layout walks (its layout
  // lost, or bound to another block) is given a layout of its own, named
  // as a recover names one: else what it holds is walked by none.
  std::vector<QeDbObjectId> unwalked;
  {
    QeDbObjectPtr object;
    auto* table = db->blockTableId().openObject(object) == 0 ? dynamic_cast<QeDbBlockTable*>(object.get()) : nullptr;
    // The iterator is null when the block table does not open, and the loop then does not run.
    for (auto it = table ? qedbblocktable::makeIterator(table) : nullptr; it && !it->done(); it->step()) {
      const QeDbObjectId id = it->getRecordId();
      // Model and paper space were dealt with just above, and owner holds each block that a kept
      // layout walks.
      if (id == modelSpace || id == paperSpace || owner.count(id.stub())) continue;
      QeDbObjectPtr recordObject;
      const QeDbBlockTableRecordImpl* record = id.openObject(recordObject) == 0 ? qedbBlockImpl(recordObject.get())
                                                                                 : nullptr;
      // A paper block without entities loses nothing by staying without a layout, so it is left
      // alone.
      if (!record || record->entities.empty()) continue;
      const QeString& name = record->fullName;
      // The 12 characters are the length of "*Paper_Space". Only the start is compared, without
      // regard to case, so "*Paper_Space3" and "*PAPER_SPACE" both count while ordinary blocks do
      // not. The length test comes first so that the view stays within the name.
      if (name.length() >= 12 &&
          QeCompareNoCase(std::u16string_view(name.c_str(), 12), std::u16string_view(u"*Paper_Space")) == 0)
        unwalked.push_back(id);
    }
  }
  // A layout the file still holds that names such a block as its own,
  // though neither an entry nor the record leads to it, is bound back to it
  // before a fresh one is made: it keeps its name and page setup. Looked
  // for only when a block is unwalked (objects in memory: a load is over).
  if (!unwalked.empty()) {
    std::set<QeDbStub*> known;
    for (const QeDbObjectId& id : kept) known.insert(id.stub());
    std::map<QeDbStub*, QeDbObjectId> strayLayoutOf;  // block -> layout
    if (const QeStubBTree* tree = db->handleTree())
      for (auto it = tree->iterator(); !it.done(); it.step()) {
        QeDbStub* stub = it.current();
        // Layouts already kept are settled, and an erased one must not come back through this
        // search.
        if (stub->hasFlag(QeDbStubFlags::kErasedMask) || known.count(stub)) continue;
        auto* layout = dynamic_cast<QeDbLayout*>(stub->object());
        if (!layout) continue;
        const QeDbObjectId block = qedbLayoutImpl(layout)->blockTableRecordId;
        // If several stray layouts name the same block, the first one met gets it.
        if (std::find(unwalked.begin(), unwalked.end(), block) != unwalked.end())
          strayLayoutOf.emplace(block.stub(), QeDbObjectId(stub));
      }
    if (!strayLayoutOf.empty()) {
      QeSmartPtr<QeDbDictionary> into = openLayoutDictionary(db, QeDb::kForWrite);
      for (auto at = unwalked.begin(); at != unwalked.end();) {
        auto found = strayLayoutOf.find(at->stub());
        QeDbObjectPtr object;
        // No stray layout, or one that does not open: the block stays in the list and gets a fresh
        // layout further down.
        if (found == strayLayoutOf.end() || found->second.openObject(object, QeDb::kForWrite) != 0) {
          ++at;
          continue;
        }
        auto* layout = static_cast<QeDbLayout*>(object.get());
        enterAgain(into.get(), layout);
        QeSmartPtr<QeDbBlockTableRecord> record = openBlockAs(*at, QeDb::kForWrite);
        // The layout already names this block, so only the record's link and the dictionary entry
        // have to be restored.
        qedbblock::setLayoutId(record.get(), found->second);
        if (fromDxf) qedbRebuildViewportLists(layout, false);
        kept.push_back(found->second);
        // erase returns the next element, so at is not advanced again; a second step would pass
        // over a block.
        at = unwalked.erase(at);
      }
    }
  }
  // Counted once, before new layouts are added. With 3 entries and two blocks left, the names get
  // the numbers 3 and 4; the model's entry is in the count, so two existing sheets are followed by
  // number 3.
  const int entries = unwalked.empty() ? 0 : openLayoutDictionary(db, QeDb::kForRead)->entryCount();
  for (const QeDbObjectId& block : unwalked) {
    // The index is worked out from the element's address, so the loop variable has to stay a
    // reference and unwalked must not change inside the loop.
    const QeString name = qedbFormatMessage(db, 449, entries + static_cast<int>(&block - unwalked.data()));
    const QeDbObjectId id = createLayoutForBlock(db, name, block);
    QeSmartPtr<QeDbBlockTableRecord> record = openBlockAs(block, QeDb::kForRead);
    qedbLoadWarning(host, QeString(u"Block \"") + record->getName() + u"\" (" + block.handle().toString() +
                              u"): walked by no layout, given the layout \"" + openLayoutAs(id, QeDb::kForRead)->layoutName() +
                              u"\" - Repaired",
                    QeDbWarningLoss::kNothingLost);
    kept.push_back(id);
  }
  // Stable: equal tab orders keep the dictionary's name order.
  std::vector<std::pair<int, QeDbObjectId>> order;
  for (const QeDbObjectId& id : kept) {
    QeDbLayoutPtr layout = openLayoutAs(id, QeDb::kForRead);
    order.emplace_back(qedbLayoutImpl(layout.get())->tabOrder, id);
  }
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < order.size(); ++i) {
    QeDbLayoutPtr layout = openLayoutAs(order[i].second, QeDb::kForRead);
    // The position in the sorted list becomes the tab order, which removes gaps and duplicates: 0,
    // 1, 1, 5 become 0, 1, 2, 3. It is stored directly in the impl, not through setTabOrder.
    qedbLayoutImpl(layout.get())->tabOrder = static_cast<std::int32_t>(i);
  }
  // Registered last, when layouts, links and tab orders are settled.
  qedbRegisterLayoutUpdater(db);
}

// The model layout comes first if there is one, then the others in the dictionary's storage order,
// not by tab order. Null and erased entries are left out.
std::vector<std::pair<QeString, QeDbObjectId>> layoutEntriesInWalkOrder(QeDbDatabase* db) {
  std::vector<std::pair<QeString, QeDbObjectId>> result;
  QeSmartPtr<QeDbDictionary> dictionary = openLayoutDictionary(db, QeDb::kForRead);
  const QeDbObjectId model = dictionary->getIdAt(QeString(u"Model"));
  if (!model.isNull() && !model.isErased()) result.emplace_back(QeString(u"Model"), model);
  for (auto& [key, id] : entriesOf(dictionary.get(), false)) {
    // The model entry was already added above. Case is ignored, so a key that differs from "Model"
    // only in case is left out as well.
    if (key.compareIgnoringCase(u"Model") == 0 || id.isNull() || id.isErased()) continue;
    // The entries belong to the temporary vector made for this loop, so the key can be moved out
    // instead of copied.
    result.emplace_back(std::move(key), id);
  }
  return result;
}

std::vector<QeDbObjectId> layoutsInWalkOrder(QeDbDatabase* db) {
  std::vector<QeDbObjectId> result;
  for (const auto& entry : layoutEntriesInWalkOrder(db)) result.push_back(entry.second);
  return result;
}

}  // namespace qedblayout
