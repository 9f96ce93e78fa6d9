#include "graphics/db/QeDbGsLinkReactor.h"

#include "database/core/QeDbObject.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/layouts/QeDbViewport.h"
#include "database/tables/QeDbAbstractViewportData.h"
#include "graphics/db/QeGsLayoutHelper.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {

// The object stays marked as open for its notification while the helper
// works, and no longer after, also when the work raises.
class Notifying {
public:
  Notifying(QeGsPaperLayoutHelper* helper, const QeDbObject* object)
      : m_helper(helper), m_previous(helper->setNotifying(object)) {}
  ~Notifying() { m_helper->setNotifying(m_previous); }
  Notifying(const Notifying&) = delete;
  Notifying& operator=(const Notifying&) = delete;

private:
  QeGsPaperLayoutHelper* m_helper;
  const QeDbObject* m_previous;
};

}  // namespace

void QeDbGsLinkReactor::erased(const QeDbObject* object, bool erasing) {
  if (!m_helper) return;
  Notifying notifying(m_helper, object);
  if (erasing && m_view) {
    m_savedView = m_view;
    m_view = nullptr;
    m_savedIndex = m_helper->park(m_savedView);
  } else if (!erasing && m_savedView) {
    m_view = m_savedView;
    m_savedView = nullptr;
    m_helper->unpark(m_savedIndex, m_view);
    m_savedIndex = -1;
  }
  m_helper->applyMaxActiveViewports(true);
  m_helper->syncViewports();
}

void QeDbGsLinkReactor::modified(const QeDbObject* object) {
  if (!m_helper || !m_view || !object || object->isErased()) return;
  const QeDbViewport* viewport = qedbViewport(object);
  if (!viewport) return;
  Notifying notifying(m_helper, object);
  m_helper->syncViewWithViewport(m_view, viewport);
  m_helper->applyMaxActiveViewports(true);
  m_helper->syncViewports();
}

void QeDbGsLinkReactor::goodbye(const QeDbObject*) { m_objectId = QeDbObjectId(); }

QeSmartPtr<QeDbGsLinkReactor> qedbAttachGsLinkReactor(QeGsView* view, QeDbObject* object,
                                                      QeGsPaperLayoutHelper* helper) {
  if (!view || !object) throw QeError(eQeInvalidInput);
  QeDbAbstractViewportData* data = QeDbAbstractViewportData::of(object);
  QeSmartPtr<QeDbGsLinkReactor> reactor = QeRxObjectImpl<QeDbGsLinkReactor>::createObject(view, object->objectId(), helper);
  object->addReactor(reactor.get());
  data->setGsView(object, view);
  return reactor;
}

void qedbDetachGsLinkReactor(QeDbGsLinkReactor* reactor) {
  if (!reactor || reactor->linkedObjectId().isNull()) return;
  QeDbObjectPtr object;
  try {
    object = qedbTablesOpen(reactor->linkedObjectId(), QeDb::kForRead, true);
  } catch (const QeError&) {
    return;
  }
  if (!object) return;
  object->removeReactor(reactor);
  QeDbAbstractViewportData* data = dynamic_cast<QeDbAbstractViewportData*>(
      object->queryProtocol(QeDbAbstractViewportData::desc()));
  if (!data) return;
  QeSmartPtr<QeRxObject> hold(data, kQeAdoptRef);
  QeGsView* own = reactor->linkedView() ? reactor->linkedView() : reactor->savedView();
  if (own && data->gsView(object.get()) == own) data->setGsView(object.get(), nullptr);
}
