/*
 * Implements a drawing's layout: its named settings, its tie to a block record, and two viewport
 * lists, one in id order and one in the order of activation. Setters change the implementation
 * object, and some carry the change on to the layout dictionary, the block record or a header
 * variable. One field table drives DWG and DXF filing, with hooks for the viewport lists. While a
 * file is read, the last active viewport waits as the single entry of the activation order until
 * the lists are read or rebuilt. Audit, round trip, cloning and drawing of the paper sheet build
 * on the same state.
 */
#include "database/layouts/QeDbLayout.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbIdMapping.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeResBuf.h"
#include "database/entities/QeDbPlaceholder.h"
#include "database/layouts/QeDbLayoutManager.h"
#include "database/layouts/QeDbLayoutsModule.h"
#include "database/layouts/QeDbViewport.h"
#include "database/layouts/QeDbViewportEntityTable.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/tables/QeDbViewportTable.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbTablesCommon.h"
#include "graphics/gi/QeGiBackground.h"
#include "graphics/gi/QeGiWorldDraw.h"
#include "kernel/QeCachedCast.h"

QEDB_DEFINE_MEMBERS(QeDbLayout, QeDbPlotSettings, u"AcDbLayout", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbLayoutPaperPE, QeRxObject, u"QeDbLayoutPaperPE", QE_RX_NO_CONS)

namespace {
// The error code addToLayoutDictionary throws when it is given no database.
constexpr int kQeNoDatabase = 122;
// For code that cannot go on without layout data: null and objects of another kind both throw, so
// callers use the result unchecked.
QeDbLayoutImpl* mustImpl(const QeDbObject* object) {
  QeDbLayoutImpl* impl = qedbLayoutImpl(object);
  if (!impl) throw QeError(eQeNotThatKindOfClass);
  return impl;
}

// A lookup that throws is turned into a null id, so callers only compare ids and need no error
// handling of their own.
QeDbObjectId modelSpaceOf(QeDbDatabase* db) {
  if (!db) return QeDbObjectId();
  try {
    return db->modelSpaceId();
  } catch (const QeError&) {
    return QeDbObjectId();
  }
}

// Same contract as modelSpaceOf: a null id for no database or a failed lookup.
QeDbObjectId paperSpaceOf(QeDbDatabase* db) {
  if (!db) return QeDbObjectId();
  try {
    return db->paperSpaceId();
  } catch (const QeError&) {
    return QeDbObjectId();
  }
}

// The numbers a viewport read from DXF carries (69 its id, 68 its status);
// -1 when it was never read from DXF.
struct ViewportNumbers {
  QeDbObjectId id;
  std::int16_t r12Id = -1;
  std::int16_t r12Status = -1;
};

// A viewport may be a real object or a placeholder that kept its DXF groups; the numbers come from
// whichever it is. In the placeholder's chain the last 69 and the last 68 win. An object that is
// neither keeps -1 for both.
ViewportNumbers numbersOf(const QeDbObjectId& id, const QeDbObject* viewport) {
  ViewportNumbers numbers;
  numbers.id = id;
  if (auto* vp = qedbViewport(viewport)) {
    numbers.r12Id = vp->viewportImpl()->r12Id;
    numbers.r12Status = vp->viewportImpl()->r12Status;
  } else if (auto* kept = dynamic_cast<const QeDbPlaceholderEntity*>(viewport))
    for (const QeResBuf* rb = kept->placeholderData().dxfGroups.get(); rb; rb = rb->nextPtr()) {
      if (rb->restype() == 69) numbers.r12Id = rb->getInt16();
      if (rb->restype() == 68) numbers.r12Status = rb->getInt16();
    }
  return numbers;
}

void moveToFront(std::vector<QeDbObjectId>& list, const QeDbObjectId& id) {
  // A null id, an unknown id or one already in front changes nothing; the rest keep their order.
  // With [a, b, c] and c the result is [c, a, b].
  auto it = std::find(list.begin(), list.end(), id);
  if (id.isNull() || it == list.end() || it == list.begin()) return;
  list.erase(it);
  list.insert(list.begin(), id);
}

// The viewport lists from the viewports of the layout's block: ordered by
// their DXF ids (1, 2, ... first, then unnumbered, then 0), activation by
// status, the last active viewport read from the file kept in front. Old
// DWG files name their viewports, and the order they were made current, in
// the viewport-entity table instead.
void rebuildLists(QeDbLayout* layout, bool fromVportTable) {
  if (!layout) return;
  layout->checkOpenForRead();
  if (fromVportTable) {
    qedbRebuildViewportListsFromVxTable(layout, layout->database());
    return;
  }
  QeDbLayoutImpl* impl = mustImpl(layout);
  // Without a registered viewport class the lists stay as they are, since nothing in the block
  // could be recognized.
  QeRxClass* viewportClass = qedbblockentity::viewportClass();
  if (!viewportClass) return;
  // A block that cannot be opened also leaves the lists as they are, while an object of another
  // class is an error.
  QeDbObjectPtr block = qedbTablesOpen(impl->blockTableRecordId, QeDb::kForRead, true);
  if (!block) return;
  auto* record = dynamic_cast<QeDbBlockTableRecord*>(block.get());
  if (!record) throw QeError(eQeNotThatKindOfClass);
  std::vector<ViewportNumbers> found;
  for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(record, true, true); !it->done(); it->step(true, true)) {
    QeDbObjectPtr entity = qedbTablesOpen(it->objectId(), QeDb::kForRead, false);
    if (entity && entity->classDescriptor() && entity->classDescriptor()->inheritsFrom(viewportClass))
      found.push_back(numbersOf(it->objectId(), entity.get()));
  }
  impl->viewportIds.clear();
  // With no viewport in the block the id list ends up empty, but the activation order keeps what
  // it held.
  if (found.empty()) return;
  // The subtraction in 16 unsigned bits gives the order: id 1 becomes 0, id 2 becomes 1, the
  // unnumbered -1 becomes 65534 and id 0 becomes 65535. The sort is stable, so equal ids stay in
  // block order.
  std::stable_sort(found.begin(), found.end(), [](const ViewportNumbers& a, const ViewportNumbers& b) {
    return static_cast<std::uint16_t>(a.r12Id - 1) < static_cast<std::uint16_t>(b.r12Id - 1);
  });
  for (const ViewportNumbers& v : found) impl->viewportIds.push_back(v.id);
  // Works on the list already sorted by id, so viewports with equal status stay in id order.
  // Status 0 comes first, then 1, 2 and so on; -1 becomes 65535 and goes last.
  std::stable_sort(found.begin(), found.end(), [](const ViewportNumbers& a, const ViewportNumbers& b) {
    return static_cast<std::uint16_t>(a.r12Status) < static_cast<std::uint16_t>(b.r12Status);
  });
  // A single entry is how the readers hand over the last active viewport, so it has to be picked
  // up before the list is cleared. With another number of entries no viewport is moved to the
  // front.
  const QeDbObjectId last =
      impl->viewportActivationOrder.size() == 1 ? impl->viewportActivationOrder.front() : QeDbObjectId();
  impl->viewportActivationOrder.clear();
  for (const ViewportNumbers& v : found) impl->viewportActivationOrder.push_back(v.id);
  moveToFront(impl->viewportActivationOrder, last);
}

// The last active viewport of the model layout belongs to the viewport
// table from version AC1018 on; the layout keeps none. The viewport table's
// active record is the viewport code's business.
QeDbObjectId takeLastActive(QeDbLayoutImpl* impl, const QeDbObjectId& id, int version) {
  // Needs blockTableRecordId to be set already, since isModelLayout goes by it.
  if (!id.isNull() && impl->isModelLayout() && version > QeDbVersion::kAC1018) return QeDbObjectId();
  return id;
}
}  // namespace

void qedbRebuildViewportLists(QeDbLayout* layout, bool fromVportTable) { rebuildLists(layout, fromVportTable); }

QeDbLayoutImpl* qedbLayoutImpl(const QeDbObject* object) {
  // Answers null where mustImpl throws, for callers that can do without a layout.
  return object ? qeCachedCast<QeDbLayoutImpl>(object->impl()) : nullptr;
}

QeDbLayoutImpl* QeDbLayout::layoutImpl() const { return qedbLayoutImpl(this); }

bool QeDbLayoutImpl::isModelLayout() const {
  // The database comes from the block record id, not from the layout, so the test also works for a
  // layout that has no database of its own. Without a block record the answer is false.
  QeDbDatabase* db = blockTableRecordId.database();
  if (!db || blockTableRecordId.isNull()) return false;
  return blockTableRecordId == modelSpaceOf(db);
}

bool qedbIsValidLayoutName(const QeString& name) {
  // Checks characters only: "A/B" is refused and "A-B" passes. An empty name passes too, and
  // uniqueness is left to the dictionary.
  return name.findAnyOf(u"<>/\\\":;?*|,=`") < 0;
}

// ---------------------------------------------------------------------------
// Getters

QeString QeDbLayout::layoutName() const {
  checkOpenForRead();
  return mustImpl(this)->layoutName;
}
int QeDbLayout::tabOrder() const {
  checkOpenForRead();
  return mustImpl(this)->tabOrder;
}
QeDbObjectId QeDbLayout::blockTableRecordId() const {
  checkOpenForRead();
  return mustImpl(this)->blockTableRecordId;
}
bool QeDbLayout::psltscale() const {
  checkOpenForRead();
  // The flag lives as one bit in layoutFlags, the word that DXF group 70 carries.
  return (mustImpl(this)->layoutFlags & QeLayoutFlags::kPsltscale) != 0;
}
bool QeDbLayout::limcheck() const {
  checkOpenForRead();
  return (mustImpl(this)->layoutFlags & QeLayoutFlags::kLimCheck) != 0;
}
QeGePoint2d QeDbLayout::limitsMin() const {
  checkOpenForRead();
  return mustImpl(this)->limitsMin;
}
QeGePoint2d QeDbLayout::limitsMax() const {
  checkOpenForRead();
  return mustImpl(this)->limitsMax;
}
QeGePoint3d QeDbLayout::insertionBase() const {
  checkOpenForRead();
  return mustImpl(this)->insertionBase;
}
QeGePoint3d QeDbLayout::extentsMin() const {
  checkOpenForRead();
  return mustImpl(this)->extentsMin;
}
QeGePoint3d QeDbLayout::extentsMax() const {
  checkOpenForRead();
  return mustImpl(this)->extentsMax;
}

bool QeDbLayout::annotationAllVisible() const {
  QeResBufPtr chain = xdataFor(QeString(u"AcadAnnoAV"));
  if (!chain) return false;
  // The first item is the application name and the value follows it.
  QeResBufPtr value = chain->next();
  // Malformed data answers false rather than failing the caller.
  if (!value || value->restype() != 1070) return false;
  return value->getInt16() == 1;
}

QeDbObjectId QeDbLayout::overallViewportId() const {
  checkOpenForRead();
  // The refresh takes a layout it may change, hence the cast in a const getter. It has to come
  // before the lists are read.
  qedbRefreshViewportLists(const_cast<QeDbLayout*>(this));
  const QeDbLayoutImpl* impl = mustImpl(this);
  // The first viewport in id order is the overall one. The result is null for an empty list, and
  // also when the list holds just the null id that setBlockTableRecordId can leave.
  return impl->viewportIds.empty() ? QeDbObjectId() : impl->viewportIds.front();
}

QeDbObjectId QeDbLayout::currentViewportId() const {
  checkOpenForRead();
  // Model space keeps no viewport entities: its current view is the
  // viewport table's record.
  if (QeDbDatabase* db = database(); db && mustImpl(this)->isModelLayout()) {
    // The table is opened for each call and nothing is cached in the layout, so the answer follows
    // the table's active record.
    QeDbObjectPtr object = db->viewportTableId().openObjectOrThrow(QeDb::kForRead);
    const auto* table = dynamic_cast<const QeDbViewportTable*>(object.get());
    if (!table) throw QeError_NotThatKindOfClass(object->classDescriptor(), QeDbViewportTable::desc());
    return qedbViewportTableFindActiveRecordId(table);
  }
  qedbRefreshViewportLists(const_cast<QeDbLayout*>(this));
  // The first live viewport of the activation order.
  for (const QeDbObjectId& id : mustImpl(this)->viewportActivationOrder)
    if (!id.isNull() && !id.isErased()) return id;
  return QeDbObjectId();
}

std::vector<QeDbObjectId> QeDbLayout::viewportIds() const {
  checkOpenForRead();
  // The caller gets a copy, so later changes to the layout do not reach it.
  qedbRefreshViewportLists(const_cast<QeDbLayout*>(this));
  return mustImpl(this)->viewportIds;
}

// ---------------------------------------------------------------------------
// Setters

void QeDbLayout::setLayoutName(const QeString& name) {
  // Read access is enough for the checks; write access is asked for once they have passed, so a
  // refused name leaves the layout unchanged.
  checkOpenForRead();
  QeDbLayoutImpl* impl = mustImpl(this);
  if (impl->isModelLayout()) throw QeError(eQeCantRenameModelSpaceLayout);
  // A layout without an id is in no dictionary, so its name is stored without the checks. This
  // lets a new layout be named before it is registered.
  if (hasId()) {
    if (!qedbIsValidLayoutName(name)) throw QeError(eQeInvalidLayoutName);
    QeDbDatabase* db = database();
    if (!impl->layoutName.isEmpty() && db) {
      const QeDbObjectId dictId = db->layoutDictionaryId(false);
      // The dictionary key is renamed only for a layout that this dictionary owns and whose name
      // really changes.
      if (!dictId.isNull() && ownerId() == dictId && impl->layoutName != name) {
        QeDbObjectPtr object = dictId.openObjectOrThrow(QeDb::kForWrite);
        QeDbDictionary* dictionary = dynamic_cast<QeDbDictionary*>(object.get());
        if (!dictionary) throw QeError(eQeNotThatKindOfClass);
        // The key is changed before the layout's own name. If the dictionary refuses, the
        // exception leaves both at the old name, so key and layoutName stay equal.
        if (dictionary->has(objectId()) && !qedbDictionarySetName(dictionary, impl->layoutName, name))
          throw QeError(eQeLayoutExists);
      }
    }
  }
  checkOpenForWrite(true, true);
  impl->layoutName = name;
}

void QeDbLayout::setTabOrder(std::int16_t order) {
  checkOpenForWrite(true, true);
  // Stores the number alone; the tab orders of other layouts are not shifted, and duplicates are
  // not looked for.
  mustImpl(this)->tabOrder = order;
}

void QeDbLayout::setBlockTableRecordId(const QeDbObjectId& id) {
  checkOpenForWrite(true, true);
  QeDbLayoutImpl* impl = mustImpl(this);
  impl->blockTableRecordId = id;
  // The ids belong to the viewports of the former block, so they go. The activation order is left
  // alone; when it is empty, the id list gets one null id, which overallViewportId returns as
  // "none" and audit passes over.
  impl->viewportIds.clear();
  if (impl->viewportActivationOrder.empty()) impl->viewportIds.push_back(QeDbObjectId());
}

void qedbRegisterInLayoutDictionary(QeDbLayout* layout, QeDbDictionary* dictionary) {
  QeDbLayoutImpl* impl = mustImpl(layout);
  // Numbering starts at the entry count, which skips most names in use. With 3 entries and the
  // layout's own name taken, the tries run with 3, 4, 5 and so on until a free name turns up. A
  // name that is free from the start is kept.
  int n = dictionary->entryCount();
  QeDbDatabase* db = dictionary->database();
  QeString previous;
  while (dictionary->has(impl->layoutName)) {
    QeString candidate = qedbFormatMessage(db, 449, n);
    // A host whose text leaves the number out would name every try alike.
    if (candidate.isEmpty() || candidate == previous)
      candidate = QeString::fromUtf8("Layout" + std::to_string(n));
    // Kept to notice a message text that yields the same name twice, which would otherwise loop
    // without end.
    previous = candidate;
    // Not through the name setter: the layout is not in the dictionary yet.
    layout->checkOpenForWrite(true, true);
    impl->layoutName = candidate;
    ++n;
  }
  // Only now is the name known to be free; an entry under the same key is never replaced here.
  dictionary->putByName(impl->layoutName, layout);
  layout->checkOpenForWrite(true, true);
  // Counted after the insertion, so the new layout takes the last tab: as the third entry it gets
  // tab order 2.
  impl->tabOrder = dictionary->entryCount() - 1;
}

void QeDbLayout::addToLayoutDictionary(QeDbDatabase* db, const QeDbObjectId& blockId) {
  checkOpenForWrite(true, true);
  // Checked before the dictionary or the block is touched.
  if (!db) throw QeError(kQeNoDatabase);
  QeDbObjectPtr object = db->layoutDictionaryId(true).openObjectOrThrow(QeDb::kForWrite);
  QeDbDictionary* dictionary = dynamic_cast<QeDbDictionary*>(object.get());
  if (!dictionary) throw QeError(eQeNotThatKindOfClass);
  // Comes first because the block is given objectId() below, which has to name a layout that is
  // already in the database. The name and the tab order may change here.
  qedbRegisterInLayoutDictionary(this, dictionary);
  // Written directly and not through setBlockTableRecordId, so the viewport lists are left as they
  // are.
  mustImpl(this)->blockTableRecordId = blockId;
  QeDbObjectPtr block = blockId.openObjectOrThrow(QeDb::kForWrite);
  QeDbBlockTableRecord* record = dynamic_cast<QeDbBlockTableRecord*>(block.get());
  if (!record) throw QeError(eQeNotThatKindOfClass);
  // Closes the link in both directions: the layout names its block and the block names its layout.
  // Changing one side alone would leave them disagreeing.
  qedbblock::setLayoutId(record, objectId());
}

void QeDbLayout::setTransientFlag(bool on) {
  // The transient flags have no entry in the field table, so this bit is not filed. No write
  // access is asked for, and the other transient bits are kept.
  QeDbLayoutImpl* impl = mustImpl(this);
  impl->transientFlags = on ? (impl->transientFlags | QeLayoutTransient::kUserFlag)
                            : (impl->transientFlags & ~QeLayoutTransient::kUserFlag);
}

void QeDbLayout::setPsltscale(bool on) {
  QeDbLayoutImpl* impl = mustImpl(this);
  QeDbDatabase* db = database();
  if (db && !impl->blockTableRecordId.isNull()) {
    // The model layout ignores the request: neither the bit nor the header variable changes.
    if (impl->blockTableRecordId == modelSpaceOf(db)) return;
    if (impl->blockTableRecordId == paperSpaceOf(db)) {
      // The current paper layout follows its header variable: the setter
      // records the change for undo and announces it, and the layout
      // updater brings the bit along.
      db->setPSLTSCALE(on);
      // When the bit has already followed the header variable there is nothing left to do.
      // Otherwise the code goes on and sets the bit itself, so the layout ends with the requested
      // value either way.
      if (psltscale() == on) return;
    }
  }
  // Reached directly by layouts that are not current or have no database or block; for them the
  // bit is the whole change.
  checkOpenForWrite(true, true);
  impl->layoutFlags = on ? (impl->layoutFlags | QeLayoutFlags::kPsltscale)
                         : (impl->layoutFlags & ~QeLayoutFlags::kPsltscale);
}

void QeDbLayout::setLimcheck(bool on) {
  // Unlike setPsltscale this changes the layout's own bit and no header variable, for the model
  // layout as well.
  checkOpenForWrite(true, true);
  QeDbLayoutImpl* impl = mustImpl(this);
  impl->layoutFlags = on ? (impl->layoutFlags | QeLayoutFlags::kLimCheck)
                         : (impl->layoutFlags & ~QeLayoutFlags::kLimCheck);
}

void QeDbLayout::setLimits(const QeGePoint2d& minimum, const QeGePoint2d& maximum) {
  checkOpenForWrite(true, true);
  // The corners are stored as given; they are not sorted or compared.
  mustImpl(this)->limitsMin = minimum;
  mustImpl(this)->limitsMax = maximum;
}

void QeDbLayout::setInsertionBase(const QeGePoint3d& base) {
  checkOpenForWrite(true, true);
  mustImpl(this)->insertionBase = base;
}

void QeDbLayout::setExtents(const QeGePoint3d& minimum, const QeGePoint3d& maximum) {
  checkOpenForWrite(true, true);
  // Taken over as given, without computing anything from the block's contents.
  mustImpl(this)->extentsMin = minimum;
  mustImpl(this)->extentsMax = maximum;
}

// ---------------------------------------------------------------------------
// Close hook: the notifications a switch left pending.

void QeDbLayout::onClose() {
  QeDbPlotSettings::onClose();
  QeDbLayoutImpl* impl = layoutImpl();
  QeDbDatabase* db = database();
  // Without a database there is nobody to notify, and the pending flags stay set.
  if (!impl || !db) return;
  if (impl->transientFlags & QeLayoutTransient::kTilemodeChanged) {
    // Cleared before the notification, so a listener that opens and closes this layout again does
    // not set off the same message a second time.
    impl->transientFlags &= ~QeLayoutTransient::kTilemodeChanged;
    qedbFireHeaderVariableChanged(db, QeString(u"TILEMODE"));
  }
  if (impl->transientFlags & QeLayoutTransient::kSwitched) {
    // Cleared first for the same reason; the flag is dropped even when there is no layout manager
    // to tell.
    impl->transientFlags &= ~QeLayoutTransient::kSwitched;
    if (QeDbLayoutManager* manager = qedbLayoutManagerOf(db)) {
      // Copies, because a listener may rename the layout while others are still waiting for the
      // call.
      const QeString name = impl->layoutName;
      const QeDbObjectId id = objectId();
      manager->fireEach([&](QeDbLayoutManagerReactor* r) { r->onLayoutSwitched(name, id); });
    }
  }
}

// ---------------------------------------------------------------------------
// Fields

namespace {

// Shortens the table entries below: each names a member reached through layoutImpl().
#define QELO_MEMBER(member) QEFW_MEMBER(QeDbLayout, layoutImpl, member)

// These two bands split the block record reference: a purge filer sees it as a hard pointer, which
// keeps the block from being purged while the layout refers to it, and other filers see a soft
// pointer. A filer matches exactly one of the bands, so the id is filed once.
const QeDbFieldBand kPurge{"purge", [](const QeDbFiler* f) { return f->filerType() == QeDbFilerType::kPurge; }};
const QeDbFieldBand kNotPurge{"not purge", [](const QeDbFiler* f) { return f->filerType() != QeDbFilerType::kPurge; }};

// An unchecked cast, for hooks that run on an object already known to be a layout. Constness goes
// because the list functions take a layout they may change.
QeDbLayout* layoutOf(const QeDbObject* o) { return const_cast<QeDbLayout*>(static_cast<const QeDbLayout*>(o)); }

QeDbObjectId firstUsable(const std::vector<QeDbObjectId>& ids) {
  // Keeps the caller's order and gives a null id when the list is empty or holds no live viewport.
  for (const QeDbObjectId& id : ids)
    if (!id.isNull() && !id.isErased()) return id;
  return QeDbObjectId();
}

// A DXF read notes that the current viewport (331) came.
constexpr std::uint32_t kLastActiveReadSwitch = 1u << 31;

// The last active viewport: drawing files name it in DWG before the view
// data, and the viewport lists read last put it in front; it is kept as the
// only entry of the activation order meanwhile. DXF may name it before the
// block record the model-layout test needs, so the test waits for the end.
const QeDbFieldHook kCurrentViewportHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      QeDbLayoutImpl* impl = mustImpl(o);
      // Leaves exactly one entry, possibly null. readViewportLists, which comes later in the
      // table, picks it up as the last active viewport.
      impl->viewportActivationOrder.assign(1, takeLastActive(impl, f->rdSoftPointerId(), f->dwgVersion()));
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      // An erased viewport is passed over in favour of the next live one, so the file does not
      // name a viewport that is gone.
      f->wrSoftPointerId(firstUsable(mustImpl(o)->viewportActivationOrder));
    },
    [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk& walk) {
      // Index 0 needs an entry in the order; the start hook resets the lists before this group is
      // read.
      mustImpl(o)->viewportActivationOrder[0] = f->rdObjectId();
      walk.switches |= kLastActiveReadSwitch;
    },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      const std::vector<QeDbObjectId>& order = mustImpl(o)->viewportActivationOrder;
      const QeDbObjectId current = order.empty() ? QeDbObjectId() : order.front();
      // A null id is left out of the file unless default values are asked for.
      if (f->includesDefaultValues() || !current.isNull()) f->wrObjectId(331, current);
    }};

// From version 24 the viewports, and for memory filers their activation
// order; counts are bounded by the data left (every id takes a byte).
void readViewportLists(QeDbObject* o, QeDbDwgFiler* filer) {
  QeDbLayoutImpl* impl = mustImpl(o);
  const int type = filer->filerType();
  const bool file = type == QeDbFilerType::kFile;
  // The entry set by the current viewport hook has to be saved before the lists are cleared. Other
  // filers do not run that hook; they carry the full activation order instead.
  const QeDbObjectId lastActive =
      file && !impl->viewportActivationOrder.empty() ? impl->viewportActivationOrder.front() : QeDbObjectId();
  impl->viewportIds.clear();
  impl->viewportActivationOrder.clear();
  // Data of these versions holds no lists, so nothing may be read here. A file keeps its last
  // active viewport as the single entry, the form rebuildLists looks for.
  if (filer->dwgVersion() <= QeDbVersion::kAC1015) {
    if (file) impl->viewportActivationOrder.push_back(lastActive);
    return;
  }
  auto readList = [&](std::vector<QeDbObjectId>& list) {
    const std::int32_t count = filer->rdInt32();
    const std::int64_t left = filer->bytesRemaining();
    // Checked before the loop: a count of 500 with 40 bytes left throws. A negative remainder
    // means the filer cannot tell, and then only a negative count is refused.
    if (count < 0 || (left >= 0 && count > left)) throw QeError(eQeInvalidInput);
    for (std::int32_t i = 0; i < count; ++i) {
      const QeDbObjectId id = filer->rdSoftPointerId();
      // Undo takes back null and erased ids as well, so the lists return exactly as recorded, and
      // an erased viewport may come back to life. Other filers drop such ids, but still read them
      // to keep their place in the data.
      if (type == QeDbFilerType::kUndo || (!id.isNull() && !id.isErased())) list.push_back(id);
    }
  };
  readList(impl->viewportIds);
  // Has to match writeViewportLists, which writes the second list for the same filers.
  if (!file) {
    readList(impl->viewportActivationOrder);
    return;
  }
  // A file holds one list, so activation starts as a copy of the id order and then the last active
  // viewport moves to the front: [a, b, c] with c last active becomes [c, a, b].
  impl->viewportActivationOrder = impl->viewportIds;
  std::vector<QeDbObjectId>& order = impl->viewportActivationOrder;
  const bool lastUsable = !lastActive.isNull() && !lastActive.isErased();
  if (!order.empty()) {
    if (lastUsable && order.front() != lastActive) {
      // Starts at 1 because the front was compared already. A last active viewport that is not in
      // the list changes nothing.
      for (std::size_t i = 1; i < order.size(); ++i) {
        if (order[i] == lastActive) {
          order.erase(order.begin() + static_cast<std::ptrdiff_t>(i));
          order.insert(order.begin(), lastActive);
          break;
        }
      }
    }
  } else if (!lastUsable) {
    // Nothing usable was read, so the lists are built from the block's contents. The model layout
    // is left out, as it keeps no viewport entities.
    if (!impl->isModelLayout()) rebuildLists(layoutOf(o), false);
  } else {
    // The file names a last active viewport but no list; it is kept as the only activation entry,
    // and the id list stays empty.
    order.push_back(lastActive);
  }
}

void writeViewportLists(const QeDbObject* o, QeDbDwgFiler* filer) {
  // The same version test as in readViewportLists; the two must change together or reader and
  // writer lose step.
  if (filer->dwgVersion() <= QeDbVersion::kAC1015) return;
  const QeDbLayoutImpl* impl = mustImpl(o);
  auto writeList = [filer](const std::vector<QeDbObjectId>& ids) {
    filer->wrInt32(static_cast<std::int32_t>(ids.size()));
    for (const QeDbObjectId& id : ids) filer->wrSoftPointerId(id);
  };
  // These filers get both lists unfiltered, null and erased ids included, which undo relies on.
  if (filer->filerType() != QeDbFilerType::kFile) {
    writeList(impl->viewportIds);
    writeList(impl->viewportActivationOrder);
    return;
  }
  // Filtered into a copy first, because the count is written ahead of the ids and has to match
  // them.
  std::vector<QeDbObjectId> kept;
  for (const QeDbObjectId& id : impl->viewportIds)
    if (!id.isNull() && !id.isErased()) kept.push_back(id);
  writeList(kept);
}

const QeDbFieldHook kViewportListsHook{[](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { readViewportLists(o, f); },
                                       [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
                                         writeViewportLists(o, f);
                                       }};

// DXF writes the limits as 3d points.
const QeDbFieldHook kLimitsHook{
    nullptr, nullptr,
    [](QeDbObject* o, QeDbDxfFiler* f, int code, QeDbFieldWalk&) {
      // The z value is read and dropped. The same reader serves both corners and tells them apart
      // by the group code.
      const QeGePoint3d p = f->rdPoint3d();
      (code == 10 ? mustImpl(o)->limitsMin : mustImpl(o)->limitsMax) = QeGePoint2d(p.x, p.y);
    },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      const QeDbLayoutImpl* impl = mustImpl(o);
      // Writes both corners in one go. DWG does not pass here; there the limits are two separate
      // 2d entries of the table.
      f->wrPoint3d(10, QeGePoint3d(impl->limitsMin.x, impl->limitsMin.y, 0.0));
      f->wrPoint3d(11, QeGePoint3d(impl->limitsMax.x, impl->limitsMax.y, 0.0));
    }};
// Gives group 11 a reader and no writer, since kLimitsHook writes it already. It copies dxfIn
// while it is initialized, so it must stay below kLimitsHook.
const QeDbFieldHook kLimitsMaxHook{nullptr, nullptr, kLimitsHook.dxfIn, nullptr};

const QeDbFieldHook kDxfStartHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk& walk) {
                                    // Runs ahead of the groups, so entries from an earlier state
                                    // do not mix with what is read now.
                                    qedblayout::resetViewportLists(layoutOf(o));
                                    walk.switches &= ~kLastActiveReadSwitch;
                                  }};

const QeDbFieldHook kDxfFinishHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk& walk) {
                                     QeDbLayoutImpl* impl = mustImpl(o);
                                     const bool file = f->filerType() == QeDbFilerType::kFile;
                                     // By now the block record is known, so the model-layout test
                                     // can be made. It has to come before rebuildLists, which
                                     // moves the remaining single entry to the front. Without a
                                     // 331 group the entry is left as it is.
                                     if ((walk.switches & kLastActiveReadSwitch) && file)
                                       impl->viewportActivationOrder[0] = takeLastActive(
                                           impl, impl->viewportActivationOrder[0], f->dwgVersion());
                                     // DXF carries no viewport lists, so a file read derives them
                                     // from the block. Other filers leave the lists alone.
                                     if (file) rebuildLists(layoutOf(o), false);
                                   }};

// Described in DWG order; DXF writes the limits, insertion base and
// extents before the UCS, and the references last.
const QeDbDescribedFields& layoutFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  using W = QeDbFieldWhen;
  // These names are both entry labels and the anchors for dxfBefore, so they are constants: an
  // anchor has to match its label exactly.
  constexpr const char* kTabOrder = "tab order";
  constexpr const char* kElevation = "elevation";
  constexpr const char* kOrthographic = "orthographic view";
  constexpr const char* kBaseUcs = "base UCS";
  // The order of the entries is the DWG order, so moving one changes what is read from existing
  // files. The current viewport has to stay ahead of the viewport lists, whose hook takes the last
  // active viewport from it. Entries with -1 have no DXF group.
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbLayout"),
      qefw::start("viewport lists", kDxfStartHook),
      qefw::value("layout name", T::kString, K::kTV, 1, QELO_MEMBER(layoutName)),
      qefw::dwgIn(kNotPurge, qefw::dxfBefore(kBaseUcs, qefw::value("block record", T::kId, K::kSoftPointer, 330,
                                                                   QELO_MEMBER(blockTableRecordId)))),
      qefw::only(kQeDbFieldDwg, qefw::in(kPurge, qefw::value("block record", T::kId, K::kHardPointer, -1,
                                                             QELO_MEMBER(blockTableRecordId)))),
      qefw::value(kTabOrder, T::kInt32, K::kBL, 71, QELO_MEMBER(tabOrder)),
      qefw::dxfBefore(kTabOrder, qefw::value("layout flags", T::kUInt16, K::kBS, 70, QELO_MEMBER(layoutFlags))),
      qefw::dwgIn(qefwband::kFile,
                  qefw::dxfBefore(kBaseUcs, qefw::hook("current viewport", kCurrentViewportHook, 331))),
      qefw::hook("limits", kLimitsHook, 10),
      qefw::hook("limits max group", kLimitsMaxHook, 11),
      qefw::value("insertion base", T::kPoint3d, K::k3BD, 12, QELO_MEMBER(insertionBase)),
      qefw::value("limits min", T::kPoint2d, K::k2RD, -1, QELO_MEMBER(limitsMin)),
      qefw::value("limits max", T::kPoint2d, K::k2RD, -1, QELO_MEMBER(limitsMax)),
      qefw::dxfBefore(kOrthographic, qefw::value("UCS origin", T::kPoint3d, K::k3BD, 13, QELO_MEMBER(ucsOrigin))),
      qefw::dxfBefore(kOrthographic, qefw::value("UCS x axis", T::kVector3d, K::k3BD, 16, QELO_MEMBER(ucsXAxis))),
      qefw::dxfBefore(kOrthographic, qefw::value("UCS y axis", T::kVector3d, K::k3BD, 17, QELO_MEMBER(ucsYAxis))),
      qefw::value(kElevation, T::kDouble, K::kBD, 146, QELO_MEMBER(elevation)),
      qefw::value(kOrthographic, T::kInt32, K::kBS, 76, QELO_MEMBER(orthographicView)),
      qefw::dxfBefore(kElevation, qefw::value("extents min", T::kPoint3d, K::k3BD, 14, QELO_MEMBER(extentsMin))),
      qefw::dxfBefore(kElevation, qefw::value("extents max", T::kPoint3d, K::k3BD, 15, QELO_MEMBER(extentsMax))),
      qefw::value(kBaseUcs, T::kId, K::kHardPointer, 346, QELO_MEMBER(baseUcsId), W::kNotDefault),
      qefw::dxfBefore(kBaseUcs, qefw::value("named UCS", T::kId, K::kHardPointer, 345, QELO_MEMBER(namedUcsId),
                                            W::kNotDefault)),
      qefw::hook("viewport lists", kViewportListsHook),
      // The page setup's paper units, as some writers give them here.
      qefw::readOnly(qefw::value("plot paper units", T::kInt16, K::kNone, 72, QELO_MEMBER(plotPaperUnits))),
      qefw::finish("last active viewport", kDxfFinishHook),
  };
  // Built once on first use and shared by the four filing methods.
  static const QeDbDescribedFields fields({"AcDbLayout", "AcDbLayout", entries});
  return fields;
}

}  // namespace

void QeDbLayout::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite(true, true);
  // The page setup's fields come first in the data, so the base class reads before the layout
  // does.
  QeDbPlotSettings::readDwgFields(filer);
  // Called for its check alone: it throws before the field table reaches into an implementation of
  // the wrong kind.
  mustImpl(this);
  qedbFieldsReadDwg(layoutFields().dwg(), this, filer);
}

void QeDbLayout::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  // The same order as in readDwgFields: page setup, then layout.
  QeDbPlotSettings::writeDwgFields(filer);
  mustImpl(this);
  qedbFieldsWriteDwg(layoutFields().dwg(), this, filer);
}

int QeDbLayout::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite(true, true);
  // A non-zero code from the base class is passed on, and no layout field is read.
  if (const int rc = QeDbPlotSettings::readDxfFields(filer)) return rc;
  mustImpl(this);
  qedbFieldsReadDxf(layoutFields().dxf(), this, filer);
  return 0;
}

void QeDbLayout::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  // The page setup's groups precede the layout's own, as readDxfFields expects.
  QeDbPlotSettings::writeDxfFields(filer);
  mustImpl(this);
  qedbFieldsWriteDxf(layoutFields().dxf(), this, filer);
}

// ---------------------------------------------------------------------------
// Audit

void QeDbLayoutImpl::audit(QeAuditInfo* auditInfo) {
  QeDbPlotSettingsImpl::audit(auditInfo);
  // The base class has been given the call already; the checks below need somewhere to report to.
  if (!auditInfo) return;
  QeDbObjectPtr self = qedbTablesOpen(objectId(), QeDb::kForRead, true);
  QeDbDatabase* db = database();
  const bool fixing = auditInfo->isFixing();
  int count = 0;
  // Checks the overall viewport, the first id. An empty list or a null first id is a valid state
  // and no error.
  if (!viewportIds.empty() && !viewportIds.front().isNull()) {
    bool found = false;
    QeDbObjectPtr block = qedbTablesOpen(blockTableRecordId, QeDb::kForRead, true);
    if (auto* record = dynamic_cast<QeDbBlockTableRecord*>(block.get())) {
      // The id must belong to an entity that really lies in this layout's block; a live viewport
      // of another block counts as wrong.
      QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(record, true, false);
      for (; !it->done(); it->step(true, false))
        if (it->objectId() == viewportIds.front()) {
          found = true;
          break;
        }
    }
    if (found) {
      QeRxClass* viewportClass = qedbblockentity::viewportClass();
      QeDbObjectPtr viewport = qedbTablesOpen(viewportIds.front(), QeDb::kForRead, true);
      // Being in the block is not enough: the object has to open and be a viewport. Without a
      // registered viewport class this part is skipped.
      if (viewportClass && (!viewport || !viewport->classDescriptor()->inheritsFrom(viewportClass))) found = false;
    }
    if (!found) {
      ++count;
      auditInfo->printErrorForObject(self.get(),
                                     qedbFormatMessage(db, 478, auditIdText(viewportIds.front()).c_str()),
                                     qedbFormatMessage(db, 497), qedbFormatMessage(db, 517));
      // The repair drops the lists instead of searching for a replacement viewport.
      if (fixing)
        if (auto* layout = dynamic_cast<QeDbLayout*>(self.get())) qedblayout::resetViewportLists(layout);
    }
  }
  const bool model = isModelLayout();
  // The page setup's model bit must agree with the block the layout really shows. The block
  // decides: on a mismatch the bit is set for model space and cleared for a paper layout.
  if (((plotLayoutFlags & QePlotFlags::kModelType) != 0) != model) {
    ++count;
    auditInfo->printErrorForObject(self.get(), qedbFormatMessage(db, 832), qedbFormatMessage(db, 497),
                                   qedbFormatMessage(db, model ? 512 : 511));
    if (fixing)
      plotLayoutFlags = model ? (plotLayoutFlags | QePlotFlags::kModelType)
                              : (plotLayoutFlags & ~QePlotFlags::kModelType);
  }
  // Reported in one sum: with a wrong viewport and a wrong model bit, 2 errors are found, and 2
  // are counted as fixed when fixing.
  if (count) {
    auditInfo->addErrorsFound(count);
    if (fixing) auditInfo->addErrorsFixed(count);
  }
}

// ---------------------------------------------------------------------------
// Round trip through older versions

namespace {
// Key of the xrecord in the block record's extension dictionary, shared by saving and removal.
const char16_t kSelfRefKey[] = u"ACAD_LAYOUTSELFREF";

// Removes the self-reference xrecord of a block record and the extension
// dictionary when nothing else is left in it.
void dropSelfReference(QeDbBlockTableRecord* record) {
  const QeDbObjectId extension = record->extensionDictionaryId();
  // No extension dictionary means no self-reference, so there is nothing to remove.
  if (extension.isNull() || extension.isErased()) return;
  QeDbObjectPtr opened = extension.openObjectOrThrow(QeDb::kForWrite);
  QeDbDictionary* dictionary = dynamic_cast<QeDbDictionary*>(opened.get());
  if (!dictionary) throw QeError(eQeNotThatKindOfClass);
  const QeDbObjectId id = dictionary->getIdAt(QeString(kSelfRefKey));
  if (id.isNull()) return;
  QeDbObjectPtr entry;
  // A record that cannot be opened does not stop the cleanup; its key is removed from the
  // dictionary all the same.
  if (id.openObject(entry, QeDb::kForWrite) == 0 && entry) entry->erase(true);
  dictionary->remove(QeString(kSelfRefKey));
  // Other data under the same extension dictionary keeps it alive.
  if (dictionary->entryCount() == 0) record->releaseEmptyExtensionDictionary();
}
}  // namespace

void QeDbLayoutImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  // For these old versions the block record gets an xrecord with a 340 reference to the block
  // itself; restoreRoundTripData takes it out again. A layout without a block has nowhere to put
  // it.
  if (version <= QeDbVersion::kAC1014 && !blockTableRecordId.isNull()) {
    QeDbObjectPtr block = blockTableRecordId.openObjectOrThrow(QeDb::kForWrite);
    if (!dynamic_cast<QeDbBlockTableRecord*>(block.get())) throw QeError(eQeNotThatKindOfClass);
    if (QeDbXrecordPtr xrecord = openXrecordAtKey(block.get(), QeString(kSelfRefKey), true, 1)) {
      QeResBufPtr self = QeResBuf::newWithRestype(340);
      self->setObjectId(blockTableRecordId);
      xrecord->setFromRbChain(self.get());
    }
  }
  // Runs for every version, whether or not the xrecord was written.
  QeDbPlotSettingsImpl::saveRoundTripData(object, saveArg, version);
}

void QeDbLayoutImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbObjectPtr block = qedbTablesOpen(blockTableRecordId, QeDb::kForWrite, true);
  auto* record = dynamic_cast<QeDbBlockTableRecord*>(block.get());
  // Without a block record nothing below runs, the base class's restore included.
  if (!block) return;
  if (!record) throw QeError(eQeNotThatKindOfClass);
  QeDbPlotSettingsImpl::restoreRoundTripData(object, loadArg, version);
  dropSelfReference(record);
  auto* layout = dynamic_cast<QeDbLayout*>(object);
  // Files up to this version carry no viewport lists, so the current paper layout gets them from
  // the viewport-entity table. Layouts of other blocks are left alone.
  if (layout && version <= QeDbVersion::kAC1015 && loadArg == 0 && blockTableRecordId == paperSpaceOf(database()))
    rebuildLists(layout, true);
  // For these versions the link from the block back to its layout is set here, from the layout's
  // side.
  if (version <= QeDbVersion::kAC1014) qedbblock::setLayoutId(record, objectId());
}

// ---------------------------------------------------------------------------
// Cloning

void QeDbLayout::adoptClone(QeDbIdPair& pair, QeDbObject* owner, QeDbIdMapping& idMap) {
  auto* dictionary = dynamic_cast<QeDbDictionary*>(owner);
  // Registration makes sense only under a dictionary; with another owner the base class handles
  // the clone.
  if (!dictionary) {
    QeDbPlotSettings::adoptClone(pair, owner, idMap);
    return;
  }
  // The inner braces release the source layout as soon as its block id is known, before the clone
  // is changed.
  QeDbObjectId sourceBlock;
  {
    QeDbObjectPtr source = pair.key().openObjectOrThrow(QeDb::kForRead);
    auto* sourceLayout = dynamic_cast<QeDbLayout*>(source.get());
    if (!sourceLayout) throw QeError(eQeNotThatKindOfClass);
    sourceBlock = sourceLayout->blockTableRecordId();
  }
  // The copy may keep its block reference only if the block was cloned along with it. Otherwise
  // two layouts would share one block, so the reference is set to null, which clears the viewport
  // ids too.
  QeDbIdPair blockPair(sourceBlock);
  if (sourceBlock.isNull() || !idMap.compute(blockPair) || !blockPair.isCloned())
    setBlockTableRecordId(QeDbObjectId());
  // A second registration would find the layout's own name taken and rename it.
  if (dictionary->has(objectId())) return;
  qedbRegisterInLayoutDictionary(this, dictionary);
}

// ---------------------------------------------------------------------------
// Drawing the paper

std::uint32_t qedbContextBackground(const QeGiContext* context, std::uint32_t untold) {
  // The paper context is asked first, so it wins when a context offers both. A null context fails
  // both casts and gives the caller's fallback.
  if (const auto* paper = dynamic_cast<const QeGiPaperContext*>(context)) return paper->backgroundColor();
  if (const auto* known = dynamic_cast<const QeGiBackgroundColor*>(context)) return known->backgroundColor();
  return untold;
}

bool QeDbLayout::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  // The sheet is no part of the drawing's extents, so an extents pass draws nothing. Like the
  // other early exits this answers true.
  if (!worldDraw || worldDraw->regenType() == kQeGiForExtents) return true;
  QeGiContext* context = worldDraw->context();
  if (!context || !context->database()) return true;
  const auto* paperContext = dynamic_cast<const QeGiPaperContext*>(context);
  if (paperContext && paperContext->contextFlag1()) return true;
  const QeDbPlotSettingsImpl* settings = qedbPlotSettingsImpl(this);
  // A plot type outside 0 to 5 means no usable page setup, so no paper is drawn.
  if (!settings || settings->plotType < 0 || settings->plotType > 5) return true;

  QeGiSubEntityTraits& traits = worldDraw->subEntityTraits();
  QeGePoint3d paper[4];
  QeGePoint3d printable[4];
  // Fills both rectangles, the sheet and its printable area, which the extension and the default
  // drawing share.
  qedbPaperGeometry(this, paper, printable);
  // The protocol query hands its answer over with a reference.
  QeRxObjectPtr found;
  QeDbLayoutPaperPE* extension = nullptr;
  if (QeRxClass* peClass = QeDbLayoutPaperPE::desc()) {
    // Adopting takes over the reference already counted; adding another would leave the extension
    // alive for good.
    found = QeRxObjectPtr(queryProtocol(peClass), kQeAdoptRef);
    if (found && found.get() != static_cast<const QeRxObject*>(this))
      extension = dynamic_cast<QeDbLayoutPaperPE*>(found.get());
  }
  QeGiWorldGeometry& geometry = worldDraw->geometry();

  // Black when the context does not tell its background.
  const std::uint32_t background = qedbContextBackground(context, 0u);
  QeEntityColor sheet;
  // Red sits in the lowest byte, then green, then blue: 0x00C08040 gives red 0x40, green 0x80 and
  // blue 0xC0.
  sheet.setRgb(static_cast<std::uint8_t>(background & 0xFF), static_cast<std::uint8_t>((background >> 8) & 0xFF),
               static_cast<std::uint8_t>((background >> 16) & 0xFF));
  traits.setLineWeight(0);
  traits.setFillType(1);
  traits.setTrueColor(sheet);
  traits.setLineType(QeDbObjectId());
  // An extension that answers true has drawn the sheet itself; with false or no extension the
  // plain polygon is drawn. The sheet goes first so that the outlines come on top of it.
  if (!(extension && extension->drawPaper(this, worldDraw, paper))) geometry.polygon(4, paper);

  // The traits still hold the sheet's fill and colour, so both are set anew for the two outlines.
  traits.setFillType(2);
  traits.setColor(7);
  // The border runs along the sheet's own corners, while the margins below use the printable
  // rectangle. The extension is asked separately for each, so it can replace one and leave the
  // other to the default.
  if (!(extension && extension->drawBorder(this, worldDraw, paper))) geometry.polygon(4, paper);
  if (!(extension && extension->drawMargins(this, worldDraw, printable))) geometry.polygon(4, printable);
  return true;
}
