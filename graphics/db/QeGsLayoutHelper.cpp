#include "graphics/db/QeGsLayoutHelper.h"

#include <algorithm>
#include <cmath>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/layouts/QeDbGsViewData.h"
#include "database/layouts/QeDbLayout.h"
#include "database/layouts/QeDbPlotSettings.h"
#include "database/layouts/QeDbViewport.h"
#include "database/tables/QeDbAbstractViewportData.h"
#include "graphics/db/QeDbGsLinkReactor.h"
#include "graphics/db/QeGsClipBoundaryBuilder.h"
#include "graphics/gs/QeGsViewImpl.h"
#include "kernel/QeError.h"

namespace {

QeGsViewImpl* implOf(QeGsView* view) {
  auto* impl = dynamic_cast<QeGsViewImpl*>(view);
  if (!impl) throw QeError(eQeInvalidInput);
  return impl;
}

// The viewport, or null when it is gone, erased or of another class.
QeDbObjectPtr openViewport(const QeDbObjectId& id) {
  if (id.isNull() || id.isErased()) return QeDbObjectPtr();
  try {
    QeDbObjectPtr object = qedbTablesOpen(id, QeDb::kForRead, false);
    return qedbViewport(object.get()) ? object : QeDbObjectPtr();
  } catch (const QeError&) {
    return QeDbObjectPtr();
  }
}

bool usable(const QeDbViewport* vp) {
  return std::fabs(vp->viewHeight()) > 1e-10 && std::fabs(vp->width()) > 1e-10 && std::fabs(vp->height()) > 1e-10;
}

}  // namespace

QeGsPaperLayoutHelper::QeGsPaperLayoutHelper(QeGsBaseVectorizeDevice* device, const QeDbObjectId& layoutId,
                                             QeGsModel* model)
    : m_device(device), m_layoutId(layoutId), m_model(model) {}

QeGsPaperLayoutHelper::~QeGsPaperLayoutHelper() {
  // The sheet's viewport may hold the helper view, which its link does not
  // know.
  if (m_helper && m_overall) {
    QeDbObjectPtr hold;
    const QeDbViewport* vp = viewportObject(m_records[static_cast<std::size_t>(indexOf(m_overall))].viewportId, hold);
    if (vp && vp->gsView() == m_helper) const_cast<QeDbViewport*>(vp)->setGsView(nullptr);
  }
  for (QeSmartPtr<QeDbGsLinkReactor>& reactor : m_reactors) {
    qedbDetachGsLinkReactor(reactor.get());
    reactor->unbind();
  }
  m_reactors.clear();
}

QeGsView* QeGsPaperLayoutHelper::createView() { return m_device ? m_device->createView() : nullptr; }

void QeGsPaperLayoutHelper::add(QeGsView* view) { insertView(-1, view); }

bool QeGsPaperLayoutHelper::insertView(int index, QeGsView* view) {
  if (!insertQuietly(index, view, Record())) return false;
  return true;
}

bool QeGsPaperLayoutHelper::erase(QeGsView* view) {
  if (indexOf(view) < 0) return false;
  unlink(view);
  return eraseQuietly(view);
}

int QeGsPaperLayoutHelper::numViews() const { return static_cast<int>(m_views.size()); }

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
  hold = openViewport(id);
  return qedbViewport(hold.get());
}

QeGsPaperLayoutHelper::Record* QeGsPaperLayoutHelper::recordOf(const QeGsView* view) {
  const int index = indexOf(view);
  return index < 0 ? nullptr : &m_records[static_cast<std::size_t>(index)];
}

bool QeGsPaperLayoutHelper::eraseQuietly(QeGsView* view) {
  const int index = indexOf(view);
  if (index < 0 || !m_device) return false;
  m_device->erase(view);
  m_views.erase(m_views.begin() + index);
  m_records.erase(m_records.begin() + index);
  return true;
}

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
  const int index = qegsViewIndexOfViewport(m_views, viewportId);
  if (index < 0) return false;
  m_active = index;
  return true;
}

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

int QeGsPaperLayoutHelper::park(QeGsView* view) {
  const int index = indexOf(view);
  if (index < 0) return -1;
  m_parked.emplace_back(view, m_records[static_cast<std::size_t>(index)]);
  eraseQuietly(view);
  return index;
}

void QeGsPaperLayoutHelper::unpark(int index, QeGsView* view) {
  Record record;
  for (auto it = m_parked.begin(); it != m_parked.end(); ++it) {
    if (it->first != view) continue;
    record = std::move(it->second);
    m_parked.erase(it);
    break;
  }
  insertQuietly(index, view, std::move(record));
}

void QeGsPaperLayoutHelper::setDeviceAxes(bool xReversed, bool yReversed) {
  m_xReversed = xReversed;
  m_yReversed = yReversed;
  m_axesSet = true;
  for (QeGsView* view : m_views) implOf(view)->setDeviceAxes(xReversed, yReversed);
  if (m_helper) m_helper->setDeviceAxes(xReversed, yReversed);
}

void QeGsPaperLayoutHelper::link(QeGsView* view, const QeDbObjectId& viewportId) {
  for (const QeSmartPtr<QeDbGsLinkReactor>& reactor : m_reactors)
    if (reactor->linkedView() == view) return;
  QeDbObjectPtr object = qedbTablesOpen(viewportId, QeDb::kForRead, false);
  m_reactors.push_back(qedbAttachGsLinkReactor(view, object.get(), this));
}

void QeGsPaperLayoutHelper::unlink(QeGsView* view) {
  for (auto it = m_reactors.begin(); it != m_reactors.end(); ++it) {
    if ((*it)->linkedView() != view) continue;
    qedbDetachGsLinkReactor(it->get());
    (*it)->unbind();
    m_reactors.erase(it);
    return;
  }
}

void QeGsPaperLayoutHelper::setup() {
  if (!m_device) throw QeError(eQeInvalidInput);
  QeDbObjectPtr layoutObject = qedbTablesOpen(m_layoutId, QeDb::kForRead, false);
  auto* layout = dynamic_cast<QeDbLayout*>(layoutObject.get());
  if (!layout) throw QeError(eQeNotThatKindOfClass);
  QeDbDatabase* db = layout->database();
  const QeDbObjectId overallId = layout->overallViewportId();
  QeDbObjectPtr overallObject = openViewport(overallId);
  if (!db || !overallObject) throw QeError(eQeInvalidInput);
  m_paperBlockId = layout->blockTableRecordId();
  m_modelBlockId = db->modelSpaceId();
  const std::vector<QeDbObjectId> ids = layout->viewportIds();
  layoutObject.release();

  m_overall = implOf(m_device->createView());
  if (m_axesSet) m_overall->setDeviceAxes(m_xReversed, m_yReversed);
  insertQuietly(-1, m_overall, Record());
  syncViewWithViewport(m_overall, qedbViewport(overallObject.get()));
  m_overall->addById(m_paperBlockId, m_model);
  link(m_overall, overallId);
  m_knownViewports.push_back(overallId);
  overallObject.release();
  for (const QeDbObjectId& id : ids) {
    if (id == overallId) continue;
    QeDbObjectPtr object = openViewport(id);
    if (!object || !usable(qedbViewport(object.get()))) continue;
    QeGsViewImpl* view = insertViewportView(-1, qedbViewport(object.get()));
    object.release();
    link(view, id);
    m_knownViewports.push_back(id);
  }
  applyMaxActiveViewports(true);
  reconcileDrawOrder(drawsViewportsFirst());
}

bool QeGsPaperLayoutHelper::drawsViewportsFirst() const {
  QeDbObjectPtr layoutObject = qedbTablesOpen(m_layoutId, QeDb::kForRead, false);
  auto* layout = dynamic_cast<QeDbLayout*>(layoutObject.get());
  if (!layout) throw QeError(eQeNotThatKindOfClass);
  return (layout->plotLayoutFlags() & QePlotFlags::kDrawViewportsFirst) != 0;
}

QeGsViewImpl* QeGsPaperLayoutHelper::insertViewportView(int index, const QeDbViewport* viewport) {
  QeGsViewImpl* view = implOf(m_device->createView());
  // The sheet's device axes and place, before the viewport's own view.
  if (m_overall) m_overall->copyViewParametersTo(*view);
  QeGsViewInfo info;
  view->getViewInfo(info);
  info.viewportObjectId = viewport->objectId();
  view->setViewInfo(info);
  view->setDisplayFlagMode(0);
  insertQuietly(index, view, Record());
  syncViewWithViewport(view, viewport);
  view->addById(m_modelBlockId, m_model);
  return view;
}

void QeGsPaperLayoutHelper::syncViewWithViewport(QeGsView* view, const QeDbViewport* viewport) {
  Record* record = recordOf(view);
  if (!record || !viewport) throw QeError(eQeInvalidInput);
  QeGsViewObject object(implOf(view));
  auto* pe = dynamic_cast<QeAbstractViewPeForGsView*>(QeAbstractViewPE::of(&object));
  if (!pe) throw QeError(eQeNotThatKindOfClass);
  pe->setViewFromObject(&object, viewport);
  std::vector<QeDbObjectId> frozen;
  QeAbstractViewPE::of(viewport)->frozenLayers(viewport, frozen);
  pe->setFrozenLayers(&object, frozen);

  record->viewportId = viewport->objectId();
  const QeGePoint3d c = viewport->centerPoint();
  const double a = viewport->width() / 2.0, b = viewport->height() / 2.0;
  record->lowerLeft = QeGePoint2d(c.x - a, c.y - b);
  record->upperRight = QeGePoint2d(c.x + a, c.y + b);
  record->clipDirty = false;
  record->clipId = QeDbObjectId();
  record->counts.clear();
  record->points.clear();
  if (view == m_overall || view == m_helper) return;
  const QeDbObjectId clip = viewport->nonRectClipEntityId();
  if (viewport->isNonRectClipOn() && !clip.isNull() && !clip.isErased()) {
    record->clipDirty = true;
    record->clipId = clip;
  }
}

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

void QeGsPaperLayoutHelper::syncViewports() {
  QeDbObjectPtr layoutObject = qedbTablesOpen(m_layoutId, QeDb::kForRead, false);
  auto* layout = dynamic_cast<QeDbLayout*>(layoutObject.get());
  if (!layout) throw QeError(eQeNotThatKindOfClass);
  const std::vector<QeDbObjectId> ids = layout->viewportIds();
  layoutObject.release();
  for (const QeDbObjectId& id : ids) {
    if (std::find(m_knownViewports.begin(), m_knownViewports.end(), id) != m_knownViewports.end()) continue;
    QeDbObjectPtr object = openViewport(id);
    if (!object || !usable(qedbViewport(object.get()))) continue;
    // Before the helper view, which draws after every viewport.
    const int index = m_helper ? indexOf(m_helper) : -1;
    QeGsViewImpl* view = insertViewportView(index, qedbViewport(object.get()));
    object.release();
    link(view, id);
    m_knownViewports.push_back(id);
  }
  applyMaxActiveViewports(true);
}

// The order chosen when the flag changes: the paper-space block moves
// first (so that no update draws it twice or not at all), then the helper
// view takes or leaves its place behind every viewport view, and last the
// overall viewport is told which view now draws it.
void QeGsPaperLayoutHelper::reconcileDrawOrder(bool viewportsFirst) {
  if (viewportsFirst == m_viewportsFirst) return;
  m_viewportsFirst = viewportsFirst;
  if (viewportsFirst) {
    if (!m_helper) {
      m_helper = implOf(m_device->createView());
      m_overall->copyViewParametersTo(*m_helper);
      m_helper->setDisplayFlagMode(0);
    }
    // The sheet's view draws nothing but the paper-space block.
    m_overall->eraseAll();
    m_helper->addById(m_paperBlockId, m_model);
    insertQuietly(-1, m_helper, Record());
  } else {
    m_helper->eraseAll();
    m_overall->addById(m_paperBlockId, m_model);
    eraseQuietly(m_helper);
  }
  QeDbObjectPtr object = openViewport(m_records[static_cast<std::size_t>(indexOf(m_overall))].viewportId);
  if (const QeDbViewport* vp = qedbViewport(object.get()))
    const_cast<QeDbViewport*>(vp)->setGsView(viewportsFirst ? static_cast<QeGsView*>(m_helper) : m_overall);
}

void QeGsPaperLayoutHelper::placeViews() {
  const QeGeMatrix3d toDevice = m_overall->worldToDeviceMatrix();
  for (std::size_t i = 0; i < m_views.size(); ++i) {
    QeGsView* view = m_views[i];
    if (view == m_overall || view == m_helper) continue;
    Record& record = m_records[i];
    QeGsViewImpl* impl = implOf(view);
    QeGePoint3d lo(record.lowerLeft.x, record.lowerLeft.y, 0.0), hi(record.upperRight.x, record.upperRight.y, 0.0);
    lo.transformBy(toDevice);
    hi.transformBy(toDevice);
    impl->setViewportPoints(QeGePoint2d(std::min(lo.x, hi.x), std::min(lo.y, hi.y)),
                            QeGePoint2d(std::max(lo.x, hi.x), std::max(lo.y, hi.y)));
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
    impl->setViewportClipRegion(static_cast<int>(record.counts.size()), record.counts.data(), points.data());
  }
}

void QeGsPaperLayoutHelper::update() {
  if (!m_device || !m_overall) return;
  reconcileDrawOrder(drawsViewportsFirst());
  applyMaxActiveViewports(false);
  placeViews();
  if (m_helper) m_overall->copyViewParametersTo(*m_helper);
  m_device->update();
}
