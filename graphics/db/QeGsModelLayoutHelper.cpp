/*
 * Keeps a set of device views showing model space and follows the drawing they come from. Set-up
 * runs in a fixed order: initialise binds the drawing and its model, views are made from the
 * viewport records or by the caller, and finishSetup links them and starts listening to the
 * viewport table. After that, table changes arrive through the link's callback and move the active
 * index, while update refreshes lineweights and colours before the device draws. The view list,
 * the reactors and the active index are shared state, so adding or erasing a view has to keep them
 * in step.
 */
#include "graphics/db/QeGsModelLayoutHelper.h"

#include <algorithm>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/entities/QeGiWorldDrawImpl.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbLayoutViews.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbViewportTable.h"
#include "database/tables/QeDbViewportTableRecord.h"
#include "graphics/db/QeDbGsLinkReactor.h"
#include "graphics/db/QeGsLayoutHelper.h"
#include "graphics/gs/QeGsNode.h"
#include "graphics/gs/QeGsViewImpl.h"
#include "kernel/QeError.h"

namespace {

// A null view fails the cast too, so callers get eQeInvalidInput for null as well as for a view of
// another class.
QeGsViewImpl* qegsModelViewImpl(QeGsView* view) {
  auto* impl = dynamic_cast<QeGsViewImpl*>(view);
  if (!impl) throw QeError(eQeInvalidInput);
  return impl;
}

}  // namespace

QeGsModelLayoutHelper::QeGsModelLayoutHelper(QeGsBaseVectorizeDevice* device, const QeDbObjectId& layoutId,
                                             QeGsModel* model)
    : m_device(device), m_layoutId(layoutId), m_model(model), m_link(*this, device) {}

QeGsModelLayoutHelper::~QeGsModelLayoutHelper() {
  unlinkAll();
  dropSharedModel(false);
}

// Each reactor is detached from its record before the list lets go of it. Clearing the list alone
// skips that step, which is what databaseGoing does when the records themselves are going.
void QeGsModelLayoutHelper::unlinkAll() {
  for (QeSmartPtr<QeDbGsLinkReactorMS>& reactor : m_reactors) qedbDetachModelViewLinkReactor(reactor.get());
  m_reactors.clear();
}

// m_tableId stays null until finishSetup, so changes of the table while views are still being made
// do not move the active view.
void QeGsModelLayoutHelper::objectModified(const QeDbObject* object) {
  if (!m_tableId.isNull() && object->objectId() == m_tableId) viewportTableModified(object);
}

void QeGsModelLayoutHelper::databaseGoing() {
  // The records go with the drawing: their links are not undone.
  m_reactors.clear();
  // The model is dropped while the link and the views are still at hand; the ids are cleared
  // afterwards. With m_tableId null, objectModified ignores whatever is still reported.
  dropSharedModel(true);
  m_layoutId = QeDbObjectId();
  m_tableId = QeDbObjectId();
  m_active = 0;
}

void QeGsModelLayoutHelper::dropSharedModel(bool databaseGoing) {
  qegsDropSharedModel(m_link, m_sharedModel, m_model, m_views, databaseGoing);
}

void QeGsModelLayoutHelper::setup() {
  initialise();
  makeRecordViews();
  finishSetup();
}

// The layout is opened just to check that it is one and to find its drawing, and is released
// before anything is bound. A second call repeats these checks but keeps the existing binding, so
// no second shared model is acquired.
void QeGsModelLayoutHelper::initialise() {
  if (!m_device) throw QeError(eQeInvalidInput);
  QeDbObjectPtr layoutObject = qedbTablesOpen(m_layoutId, QeDb::kForRead, false);
  auto* layout = dynamic_cast<QeDbLayout*>(layoutObject.get());
  if (!layout) throw QeError(eQeNotThatKindOfClass);
  QeDbDatabase* db = layout->database();
  if (!db) throw QeError(eQeInvalidInput);
  layoutObject.release();
  if (m_link.database()) return;
  // A model given by the caller leaves m_sharedModel false; the flag is handed to
  // qegsDropSharedModel so that it can tell the two cases apart.
  if (!m_model) {
    m_model = qegsAcquireSharedModel(db);
    m_sharedModel = true;
  }
  m_link.attach(db, m_model);
}

void QeGsModelLayoutHelper::makeRecordViews() {
  QeDbDatabase* db = m_link.database();
  if (!db || !m_device) throw QeError(eQeInvalidInput);
  const QeDbObjectId modelSpace = db->modelSpaceId();
  QeDbObjectPtr tableObject = qedbTablesOpen(db->viewportTableId(), QeDb::kForRead, false);
  QeDbSymbolTableImpl* table = qedbTableImpl(tableObject.get());
  if (!table) throw QeError(eQeNotThatKindOfClass);
  // The ids are collected first and the table is released before any view is made, so the table is
  // not held open while linkToRecord opens the records.
  std::vector<QeDbObjectId> records;
  for (const QeDbObjectId& id : table->items())
    if (!id.isErasedOrNull() && QeCompareNoCase(qedbSymbolTableRecordName(id).c_str(), u"*Active") == 0)
      records.push_back(id);
  tableObject.release();
  for (const QeDbObjectId& id : records) {
    QeGsViewImpl* view = qegsModelViewImpl(m_device->createView());
    // setDeviceAxes reaches just the views that exist when it is called, so a new view takes the
    // remembered flags here.
    view->setDeviceAxes(m_xReversed, m_yReversed);
    QeGsViewInfo info;
    view->getViewInfo(info);
    // Either way the record's id should end up in the view info: finishSetup,
    // qegsViewIndexOfViewport and the table follow-up find a view's record through it.
    if (m_context)
      m_context->fillViewInfo(id, info);
    else
      info.viewportObjectId = id;
    view->setViewInfo(info);
    m_device->add(view);
    m_views.push_back(view);
    linkToRecord(view, id);
    view->addById(modelSpace, m_model);
  }
  m_active = 0;
}

// Calling this again for a linked view does nothing, which lets finishSetup run over views that
// makeRecordViews has already linked. A null id, as a view without a record has, is passed over.
void QeGsModelLayoutHelper::linkToRecord(QeGsView* view, const QeDbObjectId& recordId) {
  if (!qegsLinksViews(m_context) || recordId.isNull()) return;
  for (const QeSmartPtr<QeDbGsLinkReactorMS>& reactor : m_reactors)
    if (reactor->linkedView() == view) return;
  QeDbObjectPtr record = qedbTablesOpen(recordId, QeDb::kForRead, false);
  m_reactors.push_back(qedbAttachModelViewLinkReactor(view, record.get()));
  // The record's view, as a change of it would give.
  m_reactors.back()->modified(record.get());
}

void QeGsModelLayoutHelper::finishSetup() {
  QeDbDatabase* db = m_link.database();
  if (!db) throw QeError(eQeInvalidInput);
  for (QeGsView* view : m_views) {
    QeGsViewInfo info;
    qegsModelViewImpl(view)->getViewInfo(info);
    linkToRecord(view, info.viewportObjectId);
  }
  // The table id must be set before applyLineweights, which reaches the drawing through it. The
  // call is forced because new views have had no lineweights from this helper yet.
  m_tableId = db->viewportTableId();
  applyLineweights(true);
}

std::unique_ptr<QeGsModelLayoutHelper> createModelLayoutHelper(QeGsDevice* device, const QeDbObjectId& layoutId) {
  return qegsMakeLayoutHelper<QeGsModelLayoutHelper>(device, layoutId);
}

void finishModelLayoutSetup(QeGsModelLayoutHelper& helper) { helper.finishSetup(); }

void QeGsModelLayoutHelper::applyLineweights(bool forced) {
  // The old state is read before refresh overwrites it. With the display off before and after, a
  // change of scale alone touches no view; going from on to off sends the scale of 0 once.
  const bool wasOn = m_lineweights.on;
  if (!m_lineweights.refresh(m_tableId.database()) && !forced) return;
  if (m_lineweights.on) {
    const std::vector<std::uint8_t> table = qedbLineweightTable(m_lineweights.scale);
    for (QeGsView* view : m_views)
      qegsModelViewImpl(view)->setLineWeightEnum(static_cast<int>(table.size()), table.data());
  } else if (wasOn || forced) {
    for (QeGsView* view : m_views) qegsModelViewImpl(view)->setLineWeightToDcScale(0.0);
  }
}

// The new view is not in m_views yet; it counts for numViews and activation once add has taken it.
QeGsView* QeGsModelLayoutHelper::createView() { return m_device ? m_device->createView() : nullptr; }

void QeGsModelLayoutHelper::add(QeGsView* view) {
  if (!m_device || !view || std::find(m_views.begin(), m_views.end(), view) != m_views.end()) return;
  m_device->add(view);
  m_views.push_back(view);
}

// The record's link is undone before the device erases the view, so no reactor is left pointing at
// it. A view this helper does not hold gives false and is not passed to the device.
bool QeGsModelLayoutHelper::erase(QeGsView* view) {
  const auto it = std::find(m_views.begin(), m_views.end(), view);
  if (it == m_views.end() || !m_device) return false;
  for (auto r = m_reactors.begin(); r != m_reactors.end(); ++r) {
    if ((*r)->linkedView() != view) continue;
    qedbDetachModelViewLinkReactor(r->get());
    m_reactors.erase(r);
    break;
  }
  const int index = static_cast<int>(it - m_views.begin());
  m_views.erase(it);
  // The index follows its view when an earlier one goes: with view 2 active, erasing view 0 makes
  // it 1. Erasing the active view activates the one that followed it, or the one before it if it
  // was last. With no views left it stays 0 and activeView gives null.
  if (m_active > index || m_active >= numViews()) m_active = std::max(0, m_active - 1);
  return m_device->erase(view);
}

void QeGsModelLayoutHelper::eraseAllViews() {
  while (!m_views.empty()) erase(m_views.back());
  m_active = 0;
}

void QeGsModelLayoutHelper::onSize(const std::int32_t rect[4]) {
  if (m_device) m_device->onSize(rect);
}

QeGsDevice* QeGsModelLayoutHelper::underlyingDevice() const { return m_device; }

QeGsView* QeGsModelLayoutHelper::viewAt(int index) const {
  if (index < 0 || index >= numViews()) throw QeError_InvalidIndex();
  return m_views[static_cast<std::size_t>(index)];
}

void QeGsModelLayoutHelper::update() {
  if (!m_device) return;
  // A plot keeps the lineweights it was set up with.
  if (!m_context || !m_context->contextFlag1()) applyLineweights(false);
  if (m_context && (m_context->flags() & QeGiContextForDbDatabase::kContextualColors))
    for (QeGsView* view : m_views) m_context->updateContextualColors(qegsModelViewImpl(view));
  m_device->update();
}

void QeGsModelLayoutHelper::setDeviceAxes(bool xReversed, bool yReversed) {
  m_xReversed = xReversed;
  m_yReversed = yReversed;
  for (QeGsView* view : m_views) qegsModelViewImpl(view)->setDeviceAxes(xReversed, yReversed);
}

QeGsView* QeGsModelLayoutHelper::activeView() const {
  return m_active >= 0 && m_active < numViews() ? m_views[static_cast<std::size_t>(m_active)] : nullptr;
}

void QeGsModelLayoutHelper::makeViewActive(QeGsView* view) {
  const auto it = std::find(m_views.begin(), m_views.end(), view);
  if (it == m_views.end()) throw QeError(eQeInvalidInput);
  m_active = static_cast<int>(it - m_views.begin());
}

bool QeGsModelLayoutHelper::makeViewActiveByViewportId(const QeDbObjectId& recordId) {
  const int index = qegsViewIndexOfViewport(m_views, recordId);
  if (index < 0) return false;
  m_active = index;
  return true;
}

bool QeGsModelLayoutHelper::activateViewAtPoint(const QeGePoint2d& point) {
  // Later views are tried first, so where two overlap the one added later wins.
  for (int i = numViews() - 1; i >= 0; --i) {
    QeGsView* view = m_views[static_cast<std::size_t>(i)];
    if (view->isVisible() && qegsModelViewImpl(view)->holdsDevicePoint(point)) {
      m_active = i;
      return true;
    }
  }
  return false;
}

void QeGsModelLayoutHelper::restoreViewLinks() {
  if (m_device) qegsRestoreViewLinks(m_views);
}

void QeGsModelLayoutHelper::viewportTableModified(const QeDbObject* notifying) {
  QeDbObjectPtr table;
  // Without a notifying object the table is opened here, and a table that does not open leaves the
  // active view as it is.
  if (!notifying) {
    try {
      table = qedbTablesOpen(m_tableId, QeDb::kForRead, true);
    } catch (const QeError&) {
      return;
    }
  }
  const auto* symbols = dynamic_cast<const QeDbSymbolTable*>(notifying ? notifying : table.get());
  if (!symbols) return;
  const QeDbObjectId current = qedbViewportTableFindActiveRecordId(symbols);
  const QeGsView* active = activeView();
  if (active) {
    QeGsViewInfo info;
    qegsModelViewImpl(const_cast<QeGsView*>(active))->getViewInfo(info);
    // The active view already shows the current record, so a table change of another kind ends
    // here.
    if (info.viewportObjectId.stub() == current.stub()) return;
  }
  // When no view shows the record the result is false and the active view stays.
  makeViewActiveByViewportId(current);
}
