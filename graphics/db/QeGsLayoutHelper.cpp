/*
 * Keeps the views of a graphics device in step with one paper layout: a view for the sheet, then
 * one for each viewport that can show something. Views and records sit in two vectors under the
 * same index, and the record holds the viewport's id, paper corners and clip. The link hears of
 * changes in the drawing, passes them to the graphics model and calls back into the helper, which
 * then syncs its viewports. initialise() must come before finishSetup(); setup() runs both, and
 * update() then settles draw order, visibility, scales and placement before the device draws.
 * Helpers of one drawing that bring no model share a counted one.
 */
#include "graphics/db/QeGsLayoutHelper.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeResBuf.h"
#include "database/entities/QeDbEntity.h"
#include "database/entities/QeGiWorldDrawImpl.h"
#include "database/layouts/QeDbGsViewData.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbLayoutViews.h"
#include "database/layouts/QeDbPlotSettings.h"
#include "database/layouts/QeDbViewport.h"
#include "database/tables/QeDbLayerTableRecord.h"
#include "database/tables/QeDbAbstractViewportData.h"
#include "graphics/db/QeDbGsLinkReactor.h"
#include "graphics/db/QeGsClipBoundaryBuilder.h"
#include "graphics/db/QeGsDbVectorizer.h"
#include "graphics/gs/QeGsModule.h"
#include "graphics/gs/QeGsProperties.h"
#include "graphics/gs/QeGsViewImpl.h"
#include "kernel/QeError.h"

namespace {

// A null view ends in the same error as a view of another class, since the cast yields null for
// both.
QeGsViewImpl* implOf(QeGsView* view) {
  auto* impl = dynamic_cast<QeGsViewImpl*>(view);
  if (!impl) throw QeError(eQeInvalidInput);
  return impl;
}

// The viewport, or null when it is gone, erased or of another class.
QeDbObjectPtr openViewport(const QeDbObjectId& id) {
  // An open that throws counts as no viewport, so callers test just the returned pointer.
  if (id.isNull() || id.isErased()) return QeDbObjectPtr();
  try {
    QeDbObjectPtr object = qedbTablesOpen(id, QeDb::kForRead, false);
    return qedbViewport(object.get()) ? object : QeDbObjectPtr();
  } catch (const QeError&) {
    return QeDbObjectPtr();
  }
}

// The sizes must differ from zero because placement and linetype scale are worked out from them;
// placeViews divides the field width by the paper width.
bool usable(const QeDbViewport* vp) {
  return std::fabs(vp->viewHeight()) > 1e-10 && std::fabs(vp->width()) > 1e-10 && std::fabs(vp->height()) > 1e-10;
}

}  // namespace

// ---------------------------------------------------------------------------
// What the helpers hear of their drawing.

void QeGsLayoutHelperLink::attach(QeDbDatabase* db, QeGsModel* model) {
  // Detaching first keeps a second attach from leaving the link registered with the earlier
  // drawing. If the model is not a QeGsBaseModel, m_model stays null and the change notices
  // invalidate whole views instead.
  detach();
  m_model = dynamic_cast<QeGsBaseModel*>(model);
  if (!db) return;
  m_db = db;
  db->addReactor(this);
}

void QeGsLayoutHelperLink::detach() {
  if (m_db) m_db->removeReactor(this);
  m_db = nullptr;
  m_model = nullptr;
}

void QeGsLayoutHelperLink::invalidateDevice() {
  // The fallback when there is no model to take a change for one object: each view of the known
  // class is redrawn in full.
  if (!m_device) return;
  for (int i = 0; i < m_device->numViews(); ++i)
    if (auto* view = dynamic_cast<QeGsViewImpl*>(m_device->viewAt(i))) view->invalidate();
}

void QeGsLayoutHelperLink::objectAppended(const QeDbDatabase*, const QeDbObject* object) {
  if (!object) return;
  // The owner's list of entities is read again.
  if (m_model)
    m_model->onModified(object->ownerId());
  else
    invalidateDevice();
}

void QeGsLayoutHelperLink::objectModified(const QeDbDatabase*, const QeDbObject* object) {
  if (!object) return;
  // The helper hears of the change before the model does, so a viewport that has become showable
  // gets its view first.
  m_callback.objectModified(object);
  if (m_model)
    m_model->onModified(object->objectId());
  else
    invalidateDevice();
}

// An erased object is reported by its own id. One that comes back is reported through its owner,
// as with an append, because the owner's list of entities has to be read again.
void QeGsLayoutHelperLink::objectErased(const QeDbDatabase*, const QeDbObject* object, bool erased) {
  if (!object) return;
  if (!m_model)
    invalidateDevice();
  else if (erased)
    m_model->onErased(object->objectId());
  else
    m_model->onModified(object->ownerId());
}

void QeGsLayoutHelperLink::headerSysVarChanged(const QeDbDatabase*, const QeString& name) {
  // Other header variables are ignored here. The callback settles which views are shown before the
  // views are invalidated.
  if (name.compareIgnoringCase(u"MAXACTVP") != 0) return;
  m_callback.maxActiveViewportsChanged();
  invalidateDevice();
}

void QeGsLayoutHelperLink::goodbye(const QeDbDatabase* db) {
  if (db != m_db) return;
  // The callback must run while m_db is still set: qegsDropSharedModel takes the drawing from this
  // link to find the shared model's entry and to remove the reactor.
  m_callback.databaseGoing();
  m_db = nullptr;
  m_model = nullptr;
}

namespace {

// The source is declared before the model because the model holds a pointer to it. Members are
// destroyed in reverse order, so the model goes first and its source outlives it.
struct QeGsSharedModel {
  QeGsDbDrawableSource source;
  std::unique_ptr<QeGsBaseModel> model;
  int users = 0;
};

// Keyed by the drawing's address. An entry has to be gone before its drawing is, or a later
// drawing at the same address would find the old model.
std::map<const QeDbDatabase*, std::unique_ptr<QeGsSharedModel>>& qegsSharedModels() {
  static std::map<const QeDbDatabase*, std::unique_ptr<QeGsSharedModel>> models;
  return models;
}

}  // namespace

// Each call adds a user and has to be matched by one qegsReleaseSharedModel. The deviation is read
// when the entry is made; later users get the model as it is.
QeGsBaseModel* qegsAcquireSharedModel(QeDbDatabase* db) {
  if (!db) throw QeError(eQeInvalidInput);
  std::unique_ptr<QeGsSharedModel>& entry = qegsSharedModels()[db];
  if (!entry) {
    entry = std::make_unique<QeGsSharedModel>();
    entry->model = std::make_unique<QeGsBaseModel>(&entry->source);
    entry->model->setDeviation(qegsDrawingDeviation(db));
  }
  ++entry->users;
  return entry->model.get();
}

void qegsReleaseSharedModel(QeDbDatabase* db, bool databaseGoing) {
  auto& models = qegsSharedModels();
  const auto found = models.find(db);
  // The count goes down only when an entry was found. With two users the first release leaves 1
  // and returns; the second reaches 0 and goes on to destroy the model.
  if (found == models.end() || --found->second->users > 0) return;
  // The objects of a drawing that goes are not opened to unlink them.
  if (databaseGoing) found->second->model->setSource(nullptr);
  models.erase(found);
}

int qegsSharedModelUsers(const QeDbDatabase* db) {
  const auto& models = qegsSharedModels();
  // A lookup by find, since the index operator would leave an empty entry behind for a drawing
  // that has no shared model.
  const auto found = models.find(db);
  return found == models.end() ? 0 : found->second->users;
}

// ---------------------------------------------------------------------------
// The paper layout helper.

QeGsPaperLayoutHelper::QeGsPaperLayoutHelper(QeGsBaseVectorizeDevice* device, const QeDbObjectId& layoutId,
                                             QeGsModel* model)
    : m_device(device), m_layoutId(layoutId), m_model(model), m_link(*this, device) {}

// The order matters. The drawing is read before detach() clears it, and the views are emptied
// before the release, which may destroy the model they draw from. Clearing `shared` first makes a
// second call, such as the destructor's after databaseGoing(), release nothing. A model supplied
// by the caller is left alone; then just the link is detached.
void qegsDropSharedModel(QeGsLayoutHelperLink& link, bool& shared, QeGsModel*& model,
                         const std::vector<QeGsView*>& views, bool databaseGoing) {
  QeDbDatabase* db = link.database();
  link.detach();
  if (!shared) return;
  shared = false;
  for (QeGsView* view : views) implOf(view)->eraseAll();
  model = nullptr;
  qegsReleaseSharedModel(db, databaseGoing);
}

void QeGsPaperLayoutHelper::dropSharedModel(bool databaseGoing) {
  // Parked views and a helper view outside the list may hold drawables of the shared model too, so
  // they are emptied with the rest. The index test keeps a listed helper view from being added
  // twice.
  std::vector<QeGsView*> views = m_views;
  for (auto& [view, record] : m_parked) views.push_back(view);
  if (m_helper && indexOf(m_helper) < 0) views.push_back(m_helper);
  qegsDropSharedModel(m_link, m_sharedModel, m_model, views, databaseGoing);
}

void QeGsPaperLayoutHelper::objectModified(const QeDbObject* object) {
  // The layout, or a viewport of its sheet that has no view yet (it may
  // have become one that can show something).
  const QeDbObjectId id = object->objectId();
  const bool unknownViewport = qedbViewport(object) && !m_paperBlockId.isNull() &&
                               object->ownerId() == m_paperBlockId &&
                               std::find(m_knownViewports.begin(), m_knownViewports.end(), id) ==
                                   m_knownViewports.end();
  if (id != m_layoutId && !unknownViewport) return;
  // While the object tells of its change, viewportObject() and link() use it as it stands instead
  // of opening it. The previous one is kept so that a notice arriving inside another restores the
  // outer state.
  const QeDbObject* previous = setNotifying(object);
  try {
    syncViewports();
  } catch (const QeError&) {
    // What cannot be read now is read at the next change.
  }
  setNotifying(previous);
}

// Reached from the link's goodbye(). Afterwards the layout id is null, which makes update() do no
// more than repaint the device and keeps the destructor from opening the sheet's viewport.
void QeGsPaperLayoutHelper::databaseGoing() {
  // The viewports go with the drawing: their links are not undone.
  for (QeSmartPtr<QeDbGsLinkReactor>& reactor : m_reactors) reactor->unbind();
  m_reactors.clear();
  dropSharedModel(true);
  // Nothing of the drawing is opened again.
  m_layoutId = QeDbObjectId();
  m_active = 0;
}

void QeGsPaperLayoutHelper::maxActiveViewportsChanged() {
  // Without a sheet's view there has been no set-up yet. The limit is applied first because
  // syncViewports() counts against m_maxActive, which that call refreshes.
  if (!m_overall) return;
  applyMaxActiveViewports(true);
  syncViewports();
}

QeGsPaperLayoutHelper::~QeGsPaperLayoutHelper() {
  // The sheet's viewport may hold the helper view, which its link does not
  // know.
  if (m_helper && m_overall && !m_layoutId.isNull()) {
    // reconcileDrawOrder() stores the helper view in the sheet's viewport when viewports are drawn
    // first. It is cleared here so that the viewport does not keep a pointer to a view of a helper
    // that is gone.
    QeDbObjectPtr hold;
    const QeDbViewport* vp = viewportObject(m_records[static_cast<std::size_t>(indexOf(m_overall))].viewportId, hold);
    if (vp && vp->gsView() == m_helper) const_cast<QeDbViewport*>(vp)->setGsView(nullptr);
  }
  for (QeSmartPtr<QeDbGsLinkReactor>& reactor : m_reactors) {
    qedbDetachGsLinkReactor(reactor.get());
    reactor->unbind();
  }
  m_reactors.clear();
  dropSharedModel(false);
}

QeGsView* QeGsPaperLayoutHelper::createView() { return m_device ? m_device->createView() : nullptr; }

void QeGsPaperLayoutHelper::add(QeGsView* view) { insertView(-1, view); }

// The view starts with an empty record. Until syncViewportRecord() gives it a viewport id,
// finishSetup() does not link it.
bool QeGsPaperLayoutHelper::insertView(int index, QeGsView* view) {
  if (!insertQuietly(index, view, Record())) return false;
  return true;
}

bool QeGsPaperLayoutHelper::erase(QeGsView* view) {
  if (indexOf(view) < 0) return false;
  // The link is undone while the view is still listed, so that no reactor goes on naming a view
  // the device has dropped.
  unlink(view);
  return eraseQuietly(view);
}

int QeGsPaperLayoutHelper::numViews() const { return static_cast<int>(m_views.size()); }

void QeGsPaperLayoutHelper::eraseAllViews() {
  while (!m_views.empty()) erase(m_views.back());
  m_active = 0;
}

void QeGsPaperLayoutHelper::onSize(const std::int32_t rect[4]) {
  if (!m_device) return;
  m_device->onSize(rect);
  if (!m_overall) return;
  // Read after the device has taken its new size, since the matrix depends on it. The viewport
  // views are placed anew from their paper corners; their clip regions follow at the next
  // update().
  const QeGeMatrix3d toDevice = m_overall->worldToDeviceMatrix();
  for (std::size_t i = 0; i < m_views.size(); ++i)
    if (m_views[i] != m_overall && m_views[i] != m_helper) placeOnSheet(implOf(m_views[i]), m_records[i], toDevice);
}

QeGsDevice* QeGsPaperLayoutHelper::underlyingDevice() const { return m_device; }

// The view has to be in the list already, because other methods look up its record through
// indexOf(m_overall) without testing for -1.
void QeGsPaperLayoutHelper::setOverallView(QeGsView* view) {
  if (indexOf(view) < 0) throw QeError(eQeInvalidInput);
  m_overall = implOf(view);
}

QeGsView* QeGsPaperLayoutHelper::viewAt(int index) const {
  if (index < 0 || index >= numViews()) throw QeError_InvalidIndex();
  return m_views[static_cast<std::size_t>(index)];
}

int QeGsPaperLayoutHelper::indexOf(const QeGsView* view) const {
  const auto it = std::find(m_views.begin(), m_views.end(), view);
  return it == m_views.end() ? -1 : static_cast<int>(it - m_views.begin());
}

const QeDbViewport* QeGsPaperLayoutHelper::viewportObject(const QeDbObjectId& id, QeDbObjectPtr& hold) const {
  // The viewport telling its reactor of a change is open already.
  if (m_notifying && m_notifying->objectId() == id) return qedbViewport(m_notifying);
  // The returned pointer lives only as long as the caller's `hold`. For the notifying viewport
  // `hold` stays as it was, since that object is kept open elsewhere.
  hold = openViewport(id);
  return qedbViewport(hold.get());
}

// The pointer leads into m_records and must not be kept across an insert or erase of a view.
QeGsPaperLayoutHelper::Record* QeGsPaperLayoutHelper::recordOf(const QeGsView* view) {
  const int index = indexOf(view);
  return index < 0 ? nullptr : &m_records[static_cast<std::size_t>(index)];
}

// Takes the view from the device and from both vectors at the same index. The reactor link and
// m_active are left as they are, which park() and the draw order switch rely on.
bool QeGsPaperLayoutHelper::eraseQuietly(QeGsView* view) {
  const int index = indexOf(view);
  if (index < 0 || !m_device) return false;
  m_device->erase(view);
  m_views.erase(m_views.begin() + index);
  m_records.erase(m_records.begin() + index);
  return true;
}

// A view already listed is refused. An index of -1 or beyond the end appends. With A, B, C on the
// device and X going to index 1, B and C are taken off, then X, B and C are added, which gives A,
// X, B, C.
bool QeGsPaperLayoutHelper::insertQuietly(int index, QeGsView* view, Record record) {
  if (!m_device || !view || indexOf(view) >= 0) return false;
  if (index < 0 || index > numViews()) index = numViews();
  // The device only appends: the views after the place step aside and
  // come back behind the new one.
  for (std::size_t i = static_cast<std::size_t>(index); i < m_views.size(); ++i) m_device->erase(m_views[i]);
  m_device->add(view);
  for (std::size_t i = static_cast<std::size_t>(index); i < m_views.size(); ++i) m_device->add(m_views[i]);
  m_views.insert(m_views.begin() + index, view);
  m_records.insert(m_records.begin() + index, std::move(record));
  return true;
}

QeGsView* QeGsPaperLayoutHelper::activeView() const {
  return m_active >= 0 && m_active < numViews() ? m_views[static_cast<std::size_t>(m_active)] : nullptr;
}

void QeGsPaperLayoutHelper::makeViewActive(QeGsView* view) {
  const int index = indexOf(view);
  if (index < 0) throw QeError(eQeInvalidInput);
  m_active = index;
}

bool QeGsPaperLayoutHelper::makeViewActiveByViewportId(const QeDbObjectId& viewportId) {
  // The records name the viewport of every view, the sheet's among them.
  if (viewportId.isNull()) return false;
  // When no record matches, the active view stays as it was and the result is false.
  for (std::size_t i = 0; i < m_records.size(); ++i) {
    if (m_records[i].viewportId != viewportId || m_views[i] == m_helper) continue;
    m_active = static_cast<int>(i);
    return true;
  }
  return false;
}

// Runs from the last view to the first, so where viewports overlap the later one wins. The sheet's
// view is passed over. A point outside the viewports activates the helper view if that is last in
// the list; otherwise nothing changes.
bool QeGsPaperLayoutHelper::activateViewAtPoint(const QeGePoint2d& point) {
  const bool helperLast = m_helper && !m_views.empty() && m_views.back() == m_helper;
  for (int i = numViews() - 1; i >= 0; --i) {
    QeGsView* view = m_views[static_cast<std::size_t>(i)];
    if (view == m_overall || view == m_helper) continue;
    if (view->isVisible() && implOf(view)->holdsDevicePoint(point)) {
      m_active = i;
      return true;
    }
  }
  if (!helperLast) return false;
  m_active = numViews() - 1;
  return true;
}

void QeGsPaperLayoutHelper::restoreViewLinks() {
  if (m_device) qegsRestoreViewLinks(m_views);
}

void qegsBindViewProperties(QeGsViewImpl* view, const QeGiDrawable* viewport) {
  // The traits the properties read are made by the graphics system's
  // classes.
  if (!qegsCurrentModule()) return;
  // The properties object is made on the first call and handed to the view. Later calls find it
  // there and just bring it up to date with the viewport.
  QeGsPropertiesPtr properties(view->propertiesObject());
  if (!properties) {
    properties = qegsNewProperties(QeGsProperties::kViewport);
    properties->setOpenFunction([](const QeOpaqueId& id) { return QeGsDbDrawableSource().open(id); });
    view->setPropertiesObject(properties.get());
  }
  try {
    properties->update(viewport, view, QeGsProperties::kViewport | QeGsProperties::kBackground |
                                           QeGsProperties::kVisualStyle | QeGsProperties::kRenderEnvironment |
                                           QeGsProperties::kRenderSettings);
  } catch (const QeError&) {
    // A background of no known kind: the display says so and draws the
    // view without it.
  }
}

// Matches on the id in the view's own information, not on the helper's records, so it serves a
// plain list of views. The first match is returned, -1 for none or for a null id.
int qegsViewIndexOfViewport(const std::vector<QeGsView*>& views, const QeDbObjectId& viewportId) {
  if (viewportId.isNull()) return -1;
  for (std::size_t i = 0; i < views.size(); ++i) {
    QeGsViewInfo info;
    implOf(views[i])->getViewInfo(info);
    if (info.viewportObjectId.stub() == viewportId.stub()) return static_cast<int>(i);
  }
  return -1;
}

void qegsRestoreViewLinks(const std::vector<QeGsView*>& views) {
  for (QeGsView* view : views) {
    QeGsViewInfo info;
    implOf(view)->getViewInfo(info);
    // A view that names no viewport has nowhere to be written back to.
    if (info.viewportObjectId.isNull()) continue;
    QeDbObjectPtr object = qedbTablesOpen(QeDbObjectId(info.viewportObjectId), QeDb::kForRead, false);
    QeDbAbstractViewportData::of(object.get())->setGsView(object.get(), view);
  }
}

const QeDbObject* QeGsPaperLayoutHelper::setNotifying(const QeDbObject* object) {
  const QeDbObject* previous = m_notifying;
  m_notifying = object;
  return previous;
}

// Takes the view out of the device but keeps its record, with corners and clip, and its reactor
// link. The record is copied before eraseQuietly() removes it. The result is the place to give
// back to unpark(), or -1 for a view not listed.
int QeGsPaperLayoutHelper::park(QeGsView* view) {
  const int index = indexOf(view);
  if (index < 0) return -1;
  m_parked.emplace_back(view, m_records[static_cast<std::size_t>(index)]);
  eraseQuietly(view);
  return index;
}

void QeGsPaperLayoutHelper::unpark(int index, QeGsView* view) {
  // A view that was not parked goes in with this empty record.
  Record record;
  for (auto it = m_parked.begin(); it != m_parked.end(); ++it) {
    if (it->first != view) continue;
    record = std::move(it->second);
    m_parked.erase(it);
    break;
  }
  insertQuietly(index, view, std::move(record));
}

// The axes are remembered as well as applied, so that setup() can give them to the sheet's view it
// makes later; viewport views then take them over from that one.
void QeGsPaperLayoutHelper::setDeviceAxes(bool xReversed, bool yReversed) {
  m_xReversed = xReversed;
  m_yReversed = yReversed;
  m_axesSet = true;
  for (QeGsView* view : m_views) implOf(view)->setDeviceAxes(xReversed, yReversed);
  // The helper view is often outside m_views, so the loop above may not have reached it.
  if (m_helper) m_helper->setDeviceAxes(xReversed, yReversed);
}

// Without a context the views are linked; only the context's flag turns this off.
bool qegsLinksViews(const QeGiContextForDbDatabase* context) {
  return !context || !(context->flags() & kQeGsContextViewsUnlinked);
}

// Can be called again for the same view: finishSetup() does so for views that setup() has linked.
// A second reactor would make the helper hear each change twice.
void QeGsPaperLayoutHelper::link(QeGsView* view, const QeDbObjectId& viewportId) {
  if (!qegsLinksViews(m_context)) return;
  for (const QeSmartPtr<QeDbGsLinkReactor>& reactor : m_reactors)
    if (reactor->linkedView() == view) return;
  // The viewport telling of its change is open already: it is used as it
  // is, without a reference that would close it again.
  QeDbObjectPtr hold;
  QeDbObject* object = const_cast<QeDbObject*>(m_notifying);
  if (!object || object->objectId() != viewportId) {
    hold = qedbTablesOpen(viewportId, QeDb::kForRead, false);
    object = hold.get();
  }
  m_reactors.push_back(qedbAttachGsLinkReactor(view, object, this));
  // The clip boundary is an object of its own, and a change to it is not a change of the viewport,
  // so the reactor has to watch it too.
  if (const QeDbViewport* viewport = qedbViewport(object))
    m_reactors.back()->watchClip(viewport->nonRectClipEntityId());
}

// link() allows one reactor for a view, so the search ends at the first match.
void QeGsPaperLayoutHelper::unlink(QeGsView* view) {
  for (auto it = m_reactors.begin(); it != m_reactors.end(); ++it) {
    if ((*it)->linkedView() != view) continue;
    qedbDetachGsLinkReactor(it->get());
    (*it)->unbind();
    m_reactors.erase(it);
    return;
  }
}

// Builds the sheet's view first and the viewport views after it in the layout's order. The sheet's
// view has to exist before the others, since they copy its parameters.
void QeGsPaperLayoutHelper::setup() {
  initialise();
  QeDbObjectPtr layoutObject = qedbTablesOpen(m_layoutId, QeDb::kForRead, false);
  auto* layout = dynamic_cast<QeDbLayout*>(layoutObject.get());
  if (!layout) throw QeError(eQeNotThatKindOfClass);
  const QeDbObjectId overallId = layout->overallViewportId();
  QeDbObjectPtr overallObject = openViewport(overallId);
  if (!overallObject) throw QeError(eQeInvalidInput);
  const std::vector<QeDbObjectId> ids = layout->viewportIds();
  const QeDbObjectId currentId = layout->currentViewportId();
  // The ids needed below are copied by now, so the layout need not stay open while views are made;
  // later steps open it themselves.
  layoutObject.release();

  m_overall = implOf(m_device->createView());
  if (m_axesSet) m_overall->setDeviceAxes(m_xReversed, m_yReversed);
  // The sheet's view encloses the viewport views: they cull inside it.
  QeGsViewInfo info;
  m_overall->getViewInfo(info);
  fillViewInfo(overallId, info);
  info.flags |= QeGsViewInfo::kEnclosing;
  m_overall->setViewInfo(info);
  // The view must be listed before it is synced: syncViewWithViewport() writes into its record and
  // throws when there is none.
  insertQuietly(-1, m_overall, Record());
  syncViewWithViewport(m_overall, qedbViewport(overallObject.get()));
  m_overall->addById(m_paperBlockId, m_model);
  link(m_overall, overallId);
  overallObject.release();
  for (const QeDbObjectId& id : ids) {
    if (id == overallId) continue;
    QeDbObjectPtr object = openViewport(id);
    // A viewport skipped here does not enter m_knownViewports, so objectModified() can still give
    // it a view once it becomes usable.
    if (!object || !usable(qedbViewport(object.get()))) continue;
    QeGsViewImpl* view = insertViewportView(-1, qedbViewport(object.get()));
    object.release();
    link(view, id);
  }
  // insertViewportView() makes each new view active, so the layout's current viewport is chosen
  // after the last of them.
  makeViewActiveByViewportId(currentId);
  finishSetup(currentId);
}

void QeGsPaperLayoutHelper::initialise() {
  if (!m_device) throw QeError(eQeInvalidInput);
  // An attached link marks the work as done, so setup() may follow a separate call of initialise()
  // without taking a second share of the model.
  if (m_link.database()) return;
  qedbEnsureOverallViewport(m_layoutId);
  QeDbObjectPtr layoutObject = qedbTablesOpen(m_layoutId, QeDb::kForRead, false);
  auto* layout = dynamic_cast<QeDbLayout*>(layoutObject.get());
  if (!layout) throw QeError(eQeNotThatKindOfClass);
  QeDbDatabase* db = layout->database();
  if (!db) throw QeError(eQeInvalidInput);
  m_paperBlockId = layout->blockTableRecordId();
  m_modelBlockId = db->modelSpaceId();
  layoutObject.release();
  // A model passed to the constructor is used as it is. The flag records that a share was taken
  // and has to be given back.
  if (!m_model) {
    m_model = qegsAcquireSharedModel(db);
    m_sharedModel = true;
  }
  m_link.attach(db, m_model);
}

void QeGsPaperLayoutHelper::syncViewportRecord(int index, const QeDbViewport* viewport) {
  if (index < 0 || index >= numViews() || !viewport) throw QeError(eQeInvalidInput);
  syncViewWithViewport(m_views[index], viewport);
}

// For a caller that has put in the views itself: initialise() must have run, and the records must
// be filled with syncViewportRecord() for the views to be linked.
void QeGsPaperLayoutHelper::finishSetup() {
  if (!m_link.database()) throw QeError(eQeInvalidInput);
  QeDbObjectPtr layoutObject = qedbTablesOpen(m_layoutId, QeDb::kForRead, false);
  auto* layout = dynamic_cast<QeDbLayout*>(layoutObject.get());
  if (!layout) throw QeError(eQeNotThatKindOfClass);
  const QeDbObjectId currentId = layout->currentViewportId();
  layoutObject.release();
  finishSetup(currentId);
}

void QeGsPaperLayoutHelper::finishSetup(const QeDbObjectId& currentViewportId) {
  if (!m_link.database()) throw QeError(eQeInvalidInput);
  // The viewport each view was brought in step with.
  m_knownViewports.clear();
  for (std::size_t i = 0; i < m_views.size(); ++i) {
    const QeDbObjectId& id = m_records[i].viewportId;
    if (id.isNull() || m_views[i] == m_helper) continue;
    link(m_views[i], id);
    if (std::find(m_knownViewports.begin(), m_knownViewports.end(), id) == m_knownViewports.end())
      m_knownViewports.push_back(id);
  }
  // Only noted, not made active. syncViewports() compares the layout's current viewport with this
  // and acts when they differ.
  m_currentViewportId = currentViewportId;
  applyMaxActiveViewports(true);
  // Comes last because the helper view, if wanted, is appended and has to end up behind the
  // viewport views.
  reconcileDrawOrder(drawsViewportsFirst());
}

QeGsBaseVectorizeDevice* qegsLayoutHelperDevice(QeGsDevice* device) {
  auto* vectorizing = dynamic_cast<QeGsBaseVectorizeDevice*>(device);
  if (!vectorizing) throw QeError(eQeInvalidInput);
  return vectorizing;
}

std::unique_ptr<QeGsPaperLayoutHelper> createPaperLayoutHelper(QeGsDevice* device, const QeDbObjectId& layoutId) {
  return qegsMakeLayoutHelper<QeGsPaperLayoutHelper>(device, layoutId);
}

void finishPaperLayoutSetup(QeGsPaperLayoutHelper& helper) { helper.finishSetup(); }

bool QeGsPaperLayoutHelper::drawsViewportsFirst() const {
  QeDbObjectPtr layoutObject = qedbTablesOpen(m_layoutId, QeDb::kForRead, false);
  auto* layout = dynamic_cast<QeDbLayout*>(layoutObject.get());
  if (!layout) throw QeError(eQeNotThatKindOfClass);
  return (layout->plotLayoutFlags() & QePlotFlags::kDrawViewportsFirst) != 0;
}

namespace {

// A clip entity on a layer frozen everywhere or in its viewport (ascending
// `frozen`) does not cut the viewport: the frame does.
bool clipLayerShown(const QeDbObjectId& clip, const std::vector<QeDbObjectId>& frozen) {
  QeDbObjectPtr object = qedbTablesOpen(clip, QeDb::kForRead, false);
  const auto* entity = dynamic_cast<const QeDbEntity*>(object.get());
  // An object that is no entity, or an entity without a layer, has nothing that could be frozen
  // and counts as shown.
  if (!entity) return true;
  const QeDbObjectId layer = entity->layerId();
  if (layer.isNull()) return true;
  if (std::find(frozen.begin(), frozen.end(), layer) != frozen.end()) return false;
  QeDbObjectPtr record = qedbTablesOpen(layer, QeDb::kForRead, false);
  const auto* layerRecord = dynamic_cast<const QeDbLayerRecord*>(record.get());
  return !layerRecord || !layerRecord->isFrozen();
}

}  // namespace

void QeGsPaperLayoutHelper::fillViewInfo(const QeDbObjectId& viewportId, QeGsViewInfo& info) const {
  if (m_context)
    m_context->fillViewInfo(viewportId, info);
  else
    info.viewportObjectId = viewportId;
}

QeGsViewImpl* QeGsPaperLayoutHelper::insertViewportView(int index, const QeDbViewport* viewport) {
  QeGsViewImpl* view = implOf(m_device->createView());
  // The sheet's device axes and place, before the viewport's own view.
  if (m_overall) m_overall->copyViewParametersTo(*view);
  QeGsViewInfo info;
  view->getViewInfo(info);
  fillViewInfo(viewport->objectId(), info);
  info.flags |= QeGsViewInfo::kEnclosed;
  view->setViewInfo(info);
  view->setDisplayFlagMode(0);
  // Listed before the sync, which needs the record. The record inserted here is empty; the sync
  // fills it.
  insertQuietly(index, view, Record());
  syncViewWithViewport(view, viewport);
  view->addById(m_modelBlockId, m_model);
  // A side effect callers must allow for: the new view becomes the active one. syncViewports()
  // saves the active view and puts it back.
  m_active = indexOf(view);
  return view;
}

// Copies the viewport's view and frozen layers into the graphics view, then refills the record
// that later placement works from. The view must already be listed.
void QeGsPaperLayoutHelper::syncViewWithViewport(QeGsView* view, const QeDbViewport* viewport) {
  Record* record = recordOf(view);
  if (!record || !viewport) throw QeError(eQeInvalidInput);
  // Wraps the graphics view as an object so that the view protocol can write to it from the
  // viewport.
  QeGsViewObject object(implOf(view));
  auto* pe = dynamic_cast<QeAbstractViewPeForGsView*>(QeAbstractViewPE::of(&object));
  if (!pe) throw QeError(eQeNotThatKindOfClass);
  pe->setViewFromObject(&object, viewport);
  std::vector<QeDbObjectId> frozen;
  QeAbstractViewPE::of(viewport)->frozenLayers(viewport, frozen);
  pe->setFrozenLayers(&object, frozen);
  if (view != m_helper) qegsBindViewProperties(implOf(view), viewport);

  record->viewportId = viewport->objectId();
  // Corners in paper coordinates: a centre of (5, 4) with width 6 and height 2 gives (2, 3) and
  // (8, 5).
  const QeGePoint3d c = viewport->centerPoint();
  const double a = viewport->width() / 2.0, b = viewport->height() / 2.0;
  record->lowerLeft = QeGePoint2d(c.x - a, c.y - b);
  record->upperRight = QeGePoint2d(c.x + a, c.y + b);
  record->clipDirty = false;
  record->clipId = QeDbObjectId();
  record->counts.clear();
  record->points.clear();
  // The sheet's view and the helper view take no clip entity; their records keep an empty clip.
  if (view == m_overall || view == m_helper) return;
  const QeDbObjectId clip = viewport->nonRectClipEntityId();
  // The link listens to the clip entity the viewport names, erased or not.
  for (const QeSmartPtr<QeDbGsLinkReactor>& reactor : m_reactors)
    if (reactor->linkedView() == view) reactor->watchClip(clip);
  // The clip is only marked here. placeViews() builds its loops, when the sheet's view can serve
  // as the measure for the deviation.
  if (viewport->isNonRectClipOn() && !clip.isNull() && !clip.isErased() && clipLayerShown(clip, frozen)) {
    record->clipDirty = true;
    record->clipId = clip;
  }
}

// Hands out the MAXACTVP places in list order, the sheet's view included. With a limit of 3 and
// the sheet, A on, B off, C on, D on: the sheet, A and C take the places, B is hidden without
// using one, and D is hidden. Unforced, it does nothing while the limit is unchanged.
void QeGsPaperLayoutHelper::applyMaxActiveViewports(bool forced) {
  QeDbObjectPtr layoutObject = qedbTablesOpen(m_layoutId, QeDb::kForRead, false);
  QeDbDatabase* db = layoutObject->database();
  if (!db) return;
  const int most = db->getMAXACTVP();
  if (most == m_maxActive && !forced) return;
  m_maxActive = most;
  int counter = 0;
  for (std::size_t i = 0; i < m_views.size(); ++i) {
    QeGsView* view = m_views[i];
    if (view == m_helper) continue;
    QeDbObjectPtr hold;
    const QeDbViewport* vp = viewportObject(m_records[i].viewportId, hold);
    // A view whose viewport cannot be opened keeps its visibility and takes no place.
    if (!vp) continue;
    const bool on = vp->isOn();
    if (counter < most) {
      if (on && !view->isVisible()) view->show();
      if (!on && view->isVisible()) view->hide();
      // A viewport that is off leaves its place to the next one.
      if (!on) continue;
    } else if (view->isVisible()) {
      view->hide();
    }
    ++counter;
  }
}

// Gives views to viewports that have none yet, within the limit last applied. Hosts that asked for
// unlinked views manage theirs themselves.
void QeGsPaperLayoutHelper::syncViewports() {
  if (!qegsLinksViews(m_context)) return;
  QeDbObjectPtr layoutObject = qedbTablesOpen(m_layoutId, QeDb::kForRead, false);
  auto* layout = dynamic_cast<QeDbLayout*>(layoutObject.get());
  if (!layout) throw QeError(eQeNotThatKindOfClass);
  const std::vector<QeDbObjectId> ids = layout->viewportIds();
  const QeDbObjectId current = layout->currentViewportId();
  const QeDbObjectId overallId = layout->overallViewportId();
  layoutObject.release();
  // Viewports in the layout's order take the MAXACTVP places; those past
  // them wait for a place to come free.
  const int most = m_maxActive;
  int counted = 0;
  bool made = false;
  for (std::size_t k = 0; k < ids.size() && counted < most; ++k) {
    const QeDbObjectId& id = ids[k];
    QeDbObjectPtr object;
    const QeDbViewport* viewport = viewportObject(id, object);
    const bool known = std::find(m_knownViewports.begin(), m_knownViewports.end(), id) != m_knownViewports.end();
    if (known || id == overallId) {
      // The sheet's viewport takes a place even if it cannot be opened; another known one does so
      // only while it is on. With a limit of 3, the sheet, A on, B off and a new C that is on
      // count 1, 2, 2 and 3, and the loop ends.
      if (id == overallId || (viewport && viewport->isOn())) ++counted;
      continue;
    }
    if (!viewport || !usable(viewport)) continue;
    // Kept as a pointer, not an index, because an insert before it would shift its place.
    QeGsView* active = activeView();
    QeGsView* view = attachedViewOf(viewport);
    if (!view) {
      int visible = 0, lastVisible = -1;
      for (std::size_t i = 0; i < m_views.size(); ++i) {
        if (m_views[i] == m_helper || !m_views[i]->isVisible()) continue;
        ++visible;
        lastVisible = static_cast<int>(i);
      }
      // Every place taken: the new view stands in for the last one shown.
      const int index = visible >= most && lastVisible >= 0 ? lastVisible : m_helper ? indexOf(m_helper) : -1;
      view = insertViewportView(index, viewport);
      made = true;
    }
    if (viewport->isOn()) {
      ++counted;
    } else if (view->isVisible()) {
      view->hide();
    }
    // Closed before link(), which opens the viewport itself unless it is the one notifying.
    object.release();
    link(view, id);
    m_knownViewports.push_back(id);
    if (active) makeViewActive(active);
  }
  // Forced because the limit has not changed but the order has: a view inserted before the last
  // one shown pushes that one past the limit, and this call hides it.
  if (made) applyMaxActiveViewports(true);
  // The viewport the layout works in names the active view, once for each
  // change.
  if (current != m_currentViewportId) {
    makeViewActiveByViewportId(current);
    m_currentViewportId = current;
  }
}

QeGsView* QeGsPaperLayoutHelper::attachedViewOf(const QeDbViewport* viewport) {
  // Only a view of this helper that shows no other viewport can be taken.
  QeGsView* view = viewport->gsView();
  const Record* record = view ? recordOf(view) : nullptr;
  if (!record || (!record->viewportId.isNull() && record->viewportId != viewport->objectId())) return nullptr;
  // A view of this helper without a viewport is adopted: the sync writes the viewport's id into
  // its record, so it cannot be taken for another one.
  if (record->viewportId.isNull()) syncViewWithViewport(view, viewport);
  return view;
}

// The order chosen when the flag changes: the paper-space block moves
// first (so that no update draws it twice or not at all), then the helper
// view takes or leaves its place behind every viewport view, and last the
// overall viewport is told which view now draws it.
void QeGsPaperLayoutHelper::makeHelperView() {
  // Made once and then kept. Switching the draw order only moves it into or out of the list.
  if (m_helper) return;
  m_helper = implOf(m_device->createView());
  // The sheet's information, with the colours of a view of its own.
  QeGsViewInfo info;
  m_overall->getViewInfo(info);
  info.requestedIndex = -1;
  fillViewInfo(QeDbObjectId(info.viewportObjectId), info);
  m_helper->setViewInfo(info);
  m_overall->copyViewParametersTo(*m_helper);
  m_helper->setDisplayFlagMode(0);
}

void QeGsPaperLayoutHelper::reconcileDrawOrder(bool viewportsFirst) {
  // A set-up that made no sheet's view yet has no block to move.
  if (viewportsFirst == m_viewportsFirst || !m_overall) return;
  m_viewportsFirst = viewportsFirst;
  if (viewportsFirst) {
    makeHelperView();
    // The sheet's view draws nothing but the paper-space block.
    m_overall->eraseAll();
    // update() may have filled the helper view for a host that draws the sheet itself. Without
    // emptying it, the paper-space block would be added a second time.
    m_helper->eraseAll();
    m_helper->addById(m_paperBlockId, m_model);
    insertQuietly(-1, m_helper, Record());
  } else {
    m_helper->eraseAll();
    m_overall->addById(m_paperBlockId, m_model);
    // Leaves the list and the device, but m_helper still points to it for the next switch.
    eraseQuietly(m_helper);
  }
  // The viewport has to name the view that now holds the paper-space block.
  QeDbObjectPtr object = openViewport(m_records[static_cast<std::size_t>(indexOf(m_overall))].viewportId);
  if (const QeDbViewport* vp = qedbViewport(object.get()))
    const_cast<QeDbViewport*>(vp)->setGsView(viewportsFirst ? static_cast<QeGsView*>(m_helper) : m_overall);
}

// The transformed corners are sorted again because the sheet may be flipped or turned. With device
// y = 100 - 10y, paper y from 3 to 5 becomes 70 and 50, and the box must run from 50 to 70.
void QeGsPaperLayoutHelper::placeOnSheet(QeGsViewImpl* view, const Record& record, const QeGeMatrix3d& toDevice) {
  QeGePoint3d lo(record.lowerLeft.x, record.lowerLeft.y, 0.0), hi(record.upperRight.x, record.upperRight.y, 0.0);
  lo.transformBy(toDevice);
  hi.transformBy(toDevice);
  view->setViewportPoints(QeGePoint2d(std::min(lo.x, hi.x), std::min(lo.y, hi.y)),
                          QeGePoint2d(std::max(lo.x, hi.x), std::max(lo.y, hi.y)));
}

void QeGsPaperLayoutHelper::placeViews(bool scaleLinetypes) {
  const QeGeMatrix3d toDevice = m_overall->worldToDeviceMatrix();
  for (std::size_t i = 0; i < m_views.size(); ++i) {
    QeGsView* view = m_views[i];
    if (view == m_overall || view == m_helper) continue;
    Record& record = m_records[i];
    QeGsViewImpl* impl = implOf(view);
    placeOnSheet(impl, record, toDevice);
    // Scaled to the sheet, a dash is as long on paper in every viewport.
    const double width = record.upperRight.x - record.lowerLeft.x;
    // A field 200 wide shown in a viewport 10 wide gives 20: a dash of 0.5 is drawn 10 long in the
    // model, which measures 0.5 on the sheet. A width near zero, or scaling turned off, gives 1.
    impl->setLineTypeScaleMultiplier(scaleLinetypes && std::fabs(width) > 1e-10 ? impl->fieldWidth() / width : 1.0);
    // The loops are built once after each sync and kept in sheet coordinates. Only the transform
    // to the device is repeated, so a resize or a moved sheet needs no new loops.
    if (record.clipDirty) {
      ClippingBoundaryBuilder builder;
      builder.setDeviationView(m_overall, false);
      record.counts.clear();
      record.points.clear();
      try {
        if (builder.buildLoops(record.clipId)) {
          record.counts = builder.loopVertexCounts();
          record.points = builder.loopPoints();
        }
      } catch (const QeError&) {
        // A clip entity that cannot be drawn leaves the frame as the clip.
      }
      record.clipDirty = false;
    }
    std::vector<QeGePoint2d> points;
    points.reserve(record.points.size());
    for (QeGePoint3d p : record.points) {
      p.transformBy(toDevice);
      points.emplace_back(p.x, p.y);
    }
    // With no loops the counts are empty and the viewport's frame alone clips.
    impl->setViewportClipRegion(static_cast<int>(record.counts.size()), record.counts.data(), points.data());
  }
}

bool QeGsLineweightDisplay::refresh(QeDbDatabase* db) {
  if (!db) return false;
  const bool nowOn = db->getLWDISPLAY();
  // Starts from the last scale so that a failed or empty read counts as no change.
  double nowScale = scale;
  try {
    if (QeResBufPtr value = db->getSysVar(QeString(u"LWDISPSCALE"))) nowScale = value->getDouble();
  } catch (const QeError&) {
    // A host without the variable keeps the scale last read.
  }
  // The first call reports a change whatever it reads, since there is nothing to compare with.
  // Later, scale differences up to 1e-10 are ignored.
  const bool changed = !known || nowOn != on || std::fabs(nowScale - scale) > 1e-10;
  known = true;
  on = nowOn;
  scale = nowScale;
  return changed;
}

// Gives the device units for one hundredth of a millimetre, the unit lineweights are stored in.
// Zero means that lineweights have no width on the device.
double qegsSheetLineweightScale(const QeGeMatrix3d& toDevice, bool lineweightsShown, bool plotGeneration,
                                bool metric, const QeDbPlotSettings* layout) {
  if (!lineweightsShown && !plotGeneration) return 0.0;
  // A rotated sheet runs paper y along device x.
  const bool rotated = std::fabs(toDevice(0, 1)) > 1e-10;
  if (!layout) {
    // Without a page setup the matrix entry itself is the size of one paper unit. At 100 device
    // units to the inch this gives 100 * 0.01 / 25.4, about 0.039, so a weight of 25 comes out
    // about 1 wide.
    const double n = rotated ? std::max(toDevice(0, 1), toDevice(1, 0)) : std::max(toDevice(0, 0), toDevice(1, 1));
    return metric ? n * 0.01 : n * 0.01 / 25.4;
  }
  // A plot shows lineweights only when its page setup prints them (or its
  // plot styles, which carry them).
  if (plotGeneration && !layout->printLineweights() && !layout->showPlotStyles()) return 0.0;
  double k = 1.0;
  if (layout->useStandardScale()) {
    k = layout->standardScaleFactor();
  } else {
    double numerator = 1.0, denominator = 1.0;
    layout->customPrintScale(numerator, denominator);
    k = std::fabs(denominator) > 1e-300 ? numerator / denominator : 0.0;
  }
  // A zero scale, also the result of a denominator of zero, falls back to 1; it is divided by just
  // below.
  if (std::fabs(k) <= 1e-10) k = 1.0;
  const double unit = layout->plotPaperUnits() == 0 ? 25.4 : 1.0;
  // Measures 1/k sheet units on the device; subtracting the transformed origin removes the
  // matrix's shift. With k = 0.5 and 50 device units to a sheet unit, 2 units measure 100, and
  // with a unit of 25.4 s is about 0.039.
  QeGePoint3d origin(0.0, 0.0, 0.0), along(0.0, 1.0 / k, 0.0);
  origin.transformBy(toDevice);
  along.transformBy(toDevice);
  const double d = rotated ? along.x - origin.x : along.y - origin.y;
  double s = std::fabs(d) / unit * 0.01;
  // Lineweights follow the plot scale only in a plot whose page setup asks for it: with k = 0.5
  // the 0.039 becomes about 0.02.
  if (std::fabs(s) > 1e-10 && plotGeneration && layout->scaleLineweights()) s *= k;
  return s;
}

double QeGsPaperLayoutHelper::sheetLineweightScale(const QeGeMatrix3d& toDevice) {
  QeDbObjectPtr layoutObject = qedbTablesOpen(m_layoutId, QeDb::kForRead, false);
  auto* layout = dynamic_cast<QeDbLayout*>(layoutObject.get());
  if (!layout) throw QeError(eQeNotThatKindOfClass);
  QeDbDatabase* db = layout->database();
  if (!db) return 0.0;
  const bool plotGeneration = m_context && m_context->contextFlag1();
  // As a layout is passed, the metric argument has no effect here; the paper units come from the
  // page setup.
  return qegsSheetLineweightScale(toDevice, db->getLWDISPLAY(), plotGeneration, db->getMEASUREMENT() != 0, layout);
}

void QeGsPaperLayoutHelper::update() {
  if (!m_device || !m_overall) return;
  if (m_layoutId.isNull()) {
    // The drawing is gone: the views show what they still hold.
    m_device->update();
    return;
  }
  // Done first, as it may add the helper view to the list or take it out, and the steps below walk
  // that list.
  reconcileDrawOrder(drawsViewportsFirst());
  // A host that draws the sheet itself gets its second view of the sheet.
  const bool hostDrawsSheet =
      numViews() >= 2 && m_context && (m_context->flags() & kQeGsContextHostDrawsSheet) != 0;
  // In this case the helper view can exist without being listed, so the device does not draw it.
  if (hostDrawsSheet) makeHelperView();
  // Unforced: this costs little unless MAXACTVP has changed since the last call.
  applyMaxActiveViewports(false);
  const double lineweights = sheetLineweightScale(m_overall->worldToDeviceMatrix());
  m_overall->setLineWeightToDcScale(lineweights);
  m_overall->setLineTypeScaleMultiplier(1.0);
  m_overall->setDisplayFlagMode(1);
  bool scaleLinetypes = true;
  {
    QeDbObjectPtr layoutObject = qedbTablesOpen(m_layoutId, QeDb::kForRead, false);
    if (auto* layout = dynamic_cast<QeDbLayout*>(layoutObject.get())) scaleLinetypes = layout->psltscale();
  }
  const bool colors = m_context && (m_context->flags() & QeGiContextForDbDatabase::kContextualColors);
  for (QeGsView* view : m_views) {
    if (view == m_helper) continue;
    implOf(view)->setLineWeightToDcScale(lineweights);
    if (colors && view != m_overall) m_context->updateContextualColors(implOf(view));
  }
  placeViews(scaleLinetypes);
  // Copied after the sheet's view has its settings for this update, so both show the sheet alike.
  if (m_helper) m_overall->copyViewParametersTo(*m_helper);
  m_device->update();
  // With viewports drawn first the helper view holds the block already. Otherwise it is filled
  // here, after the device has drawn, and emptied beforehand so that repeated updates do not add
  // the block again.
  if (hostDrawsSheet && !m_viewportsFirst) {
    m_helper->eraseAll();
    m_helper->addById(m_paperBlockId, m_model);
  }
}
