#include "graphics/db/QeGsModelLayoutHelper.h"

#include <algorithm>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/layouts/QeDbLayout.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "database/tables/QeDbViewportTable.h"
#include "database/tables/QeDbViewportTableRecord.h"
#include "graphics/db/QeDbGsLinkReactor.h"
#include "graphics/db/QeGsLayoutHelper.h"
#include "graphics/gs/QeGsViewImpl.h"
#include "kernel/QeError.h"

namespace {

QeGsViewImpl* qegsModelViewImpl(QeGsView* view) {
  auto* impl = dynamic_cast<QeGsViewImpl*>(view);
  if (!impl) throw QeError(eQeInvalidInput);
  return impl;
}

// Tells the helper when the viewport table changes.
class QeGsModelTableReactor : public QeDbObjectReactor {
public:
  explicit QeGsModelTableReactor(QeGsModelLayoutHelper* helper) : m_helper(helper) {}
  void modified(const QeDbObject*) override {
    if (m_helper) m_helper->viewportTableModified();
  }
  void unbind() { m_helper = nullptr; }

private:
  QeGsModelLayoutHelper* m_helper;
};

}  // namespace

QeGsModelLayoutHelper::QeGsModelLayoutHelper(QeGsBaseVectorizeDevice* device, const QeDbObjectId& layoutId,
                                             QeGsModel* model)
    : m_device(device), m_layoutId(layoutId), m_model(model) {}

QeGsModelLayoutHelper::~QeGsModelLayoutHelper() { unlinkAll(); }

void QeGsModelLayoutHelper::unlinkAll() {
  for (QeSmartPtr<QeDbGsLinkReactorMS>& reactor : m_reactors) qedbDetachModelViewLinkReactor(reactor.get());
  m_reactors.clear();
  if (m_tableReactor.isNull()) return;
  static_cast<QeGsModelTableReactor*>(m_tableReactor.get())->unbind();
  try {
    QeDbObjectPtr table = qedbTablesOpen(m_tableId, QeDb::kForRead, true);
    if (table) table->removeReactor(m_tableReactor.get());
  } catch (const QeError&) {
    // A table that no longer opens holds no reactor to remove.
  }
  m_tableReactor = nullptr;
}

void QeGsModelLayoutHelper::setup() {
  if (!m_device) throw QeError(eQeInvalidInput);
  QeDbObjectPtr layoutObject = qedbTablesOpen(m_layoutId, QeDb::kForRead, false);
  auto* layout = dynamic_cast<QeDbLayout*>(layoutObject.get());
  if (!layout) throw QeError(eQeNotThatKindOfClass);
  QeDbDatabase* db = layout->database();
  if (!db) throw QeError(eQeInvalidInput);
  layoutObject.release();
  m_tableId = db->viewportTableId();
  const QeDbObjectId modelSpace = db->modelSpaceId();
  QeDbObjectPtr tableObject = qedbTablesOpen(m_tableId, QeDb::kForRead, false);
  QeDbSymbolTableImpl* table = qedbTableImpl(tableObject.get());
  if (!table) throw QeError(eQeNotThatKindOfClass);
  std::vector<QeDbObjectId> records;
  for (const QeDbObjectId& id : table->items())
    if (!id.isErasedOrNull() && QeCompareNoCase(qedbSymbolTableRecordName(id).c_str(), u"*Active") == 0)
      records.push_back(id);
  m_tableReactor = QeRxObjectImpl<QeGsModelTableReactor>::createObject(this);
  tableObject->addReactor(m_tableReactor.get());
  tableObject.release();
  for (const QeDbObjectId& id : records) {
    QeGsViewImpl* view = qegsModelViewImpl(m_device->createView());
    view->setDeviceAxes(m_xReversed, m_yReversed);
    QeGsViewInfo info;
    view->getViewInfo(info);
    info.viewportObjectId = id;
    view->setViewInfo(info);
    m_device->add(view);
    m_views.push_back(view);
    QeDbObjectPtr record = qedbTablesOpen(id, QeDb::kForRead, false);
    m_reactors.push_back(qedbAttachModelViewLinkReactor(view, record.get()));
    // The record's view, as a change of it would give.
    m_reactors.back()->modified(record.get());
    view->addById(modelSpace, m_model);
  }
  m_active = 0;
}

QeGsView* QeGsModelLayoutHelper::createView() { return m_device ? m_device->createView() : nullptr; }

void QeGsModelLayoutHelper::add(QeGsView* view) {
  if (!m_device || !view || std::find(m_views.begin(), m_views.end(), view) != m_views.end()) return;
  m_device->add(view);
  m_views.push_back(view);
}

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
  if (m_active > index || m_active >= numViews()) m_active = std::max(0, m_active - 1);
  return m_device->erase(view);
}

QeGsView* QeGsModelLayoutHelper::viewAt(int index) const {
  if (index < 0 || index >= numViews()) throw QeError_InvalidIndex();
  return m_views[static_cast<std::size_t>(index)];
}

void QeGsModelLayoutHelper::update() {
  if (m_device) m_device->update();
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

void QeGsModelLayoutHelper::viewportTableModified() {
  QeDbObjectPtr table;
  try {
    table = qedbTablesOpen(m_tableId, QeDb::kForRead, true);
  } catch (const QeError&) {
    return;
  }
  const auto* symbols = dynamic_cast<const QeDbSymbolTable*>(table.get());
  if (!symbols) return;
  const QeDbObjectId current = qedbViewportTableFindActiveRecordId(symbols);
  const QeGsView* active = activeView();
  if (active) {
    QeGsViewInfo info;
    qegsModelViewImpl(const_cast<QeGsView*>(active))->getViewInfo(info);
    if (info.viewportObjectId.stub() == current.stub()) return;
  }
  makeViewActiveByViewportId(current);
}
