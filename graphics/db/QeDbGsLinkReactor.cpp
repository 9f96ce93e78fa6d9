#include "graphics/db/QeDbGsLinkReactor.h"

#include "database/core/QeDbObject.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/layouts/QeDbGsViewData.h"
#include "database/layouts/QeDbViewport.h"
#include "database/tables/QeDbAbstractViewportData.h"
#include "graphics/db/QeGsLayoutHelper.h"
#include "graphics/gi/QeGiDrawable.h"
#include "graphics/gs/QeGsViewImpl.h"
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

bool QeDbGsLinkReactor::fromClip(const QeDbObject* object) const {
  return object && !m_clipId.isNull() && object->objectId() == m_clipId && object->objectId() != m_objectId;
}

// The viewport's view follows its clip entity while the viewport clips
// with it.
void QeDbGsLinkReactor::clipChanged() {
  if (!m_helper || !m_view) return;
  QeDbObjectPtr object;
  try {
    object = qedbTablesOpen(m_objectId, QeDb::kForRead, false);
  } catch (const QeError&) {
    return;
  }
  const QeDbViewport* viewport = qedbViewport(object.get());
  if (viewport && viewport->isNonRectClipOn()) m_helper->syncViewWithViewport(m_view, viewport);
}

void QeDbGsLinkReactor::watchClip(const QeDbObjectId& clipId) {
  if (clipId == m_clipId) return;
  auto reopen = [](const QeDbObjectId& id) {
    try {
      return qedbTablesOpen(id, QeDb::kForRead, true);
    } catch (const QeError&) {
      return QeDbObjectPtr();
    }
  };
  if (!m_clipId.isNull())
    if (QeDbObjectPtr old = reopen(m_clipId)) old->removeReactor(this);
  m_clipId = QeDbObjectId();
  if (clipId.isNull()) return;
  if (QeDbObjectPtr clip = reopen(clipId)) {
    clip->addReactor(this);
    m_clipId = clipId;
  }
}

void QeDbGsLinkReactor::erased(const QeDbObject* object, bool erasing) {
  if (!m_helper) return;
  if (fromClip(object)) return clipChanged();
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
  if (fromClip(object)) return clipChanged();
  const QeDbViewport* viewport = qedbViewport(object);
  if (!viewport) return;
  Notifying notifying(m_helper, object);
  m_helper->syncViewWithViewport(m_view, viewport);
  m_helper->applyMaxActiveViewports(true);
  m_helper->syncViewports();
}

void QeDbGsLinkReactor::goodbye(const QeDbObject* object) {
  if (fromClip(object)) {
    m_clipId = QeDbObjectId();
    return;
  }
  m_objectId = QeDbObjectId();
}

QeSmartPtr<QeDbGsLinkReactor> qedbAttachGsLinkReactor(QeGsView* view, QeDbObject* object,
                                                      QeGsPaperLayoutHelper* helper) {
  if (!view || !object) throw QeError(eQeInvalidInput);
  QeDbAbstractViewportData* data = QeDbAbstractViewportData::of(object);
  QeSmartPtr<QeDbGsLinkReactor> reactor = QeRxObjectImpl<QeDbGsLinkReactor>::createObject(view, object->objectId(), helper);
  object->addReactor(reactor.get());
  data->setGsView(object, view);
  return reactor;
}

namespace {

// The linked object with the reactor taken off it, and its viewport data
// (held); nothing when the object no longer opens.
struct QeDbGsUnlinked {
  QeDbObjectPtr object;
  QeSmartPtr<QeRxObject> hold;
  QeDbAbstractViewportData* data = nullptr;
};

QeDbGsUnlinked qedbGsUnlink(const QeDbObjectId& id, QeDbObjectReactor* reactor) {
  QeDbGsUnlinked unlinked;
  if (id.isNull()) return unlinked;
  try {
    unlinked.object = qedbTablesOpen(id, QeDb::kForRead, true);
  } catch (const QeError&) {
    return unlinked;
  }
  if (!unlinked.object) return unlinked;
  unlinked.object->removeReactor(reactor);
  unlinked.data = dynamic_cast<QeDbAbstractViewportData*>(
      unlinked.object->queryProtocol(QeDbAbstractViewportData::desc()));
  if (unlinked.data) unlinked.hold = QeSmartPtr<QeRxObject>(unlinked.data, kQeAdoptRef);
  return unlinked;
}

}  // namespace

void qedbDetachGsLinkReactor(QeDbGsLinkReactor* reactor) {
  if (!reactor) return;
  reactor->watchClip(QeDbObjectId());
  const QeDbGsUnlinked unlinked = qedbGsUnlink(reactor->linkedObjectId(), reactor);
  if (!unlinked.data) return;
  QeGsView* own = reactor->linkedView() ? reactor->linkedView() : reactor->savedView();
  if (own && unlinked.data->gsView(unlinked.object.get()) == own) unlinked.data->setGsView(unlinked.object.get(), nullptr);
}

void QeDbGsLinkReactorMS::modified(const QeDbObject* object) {
  if (!m_view || !object || object->isErased()) return;
  auto* view = dynamic_cast<QeGsViewImpl*>(m_view);
  if (!view) return;
  QeGsViewObject target(view);
  auto* pe = dynamic_cast<QeAbstractViewPeForGsView*>(QeAbstractViewPE::of(&target));
  if (!pe) throw QeError(eQeNotThatKindOfClass);
  // The record must answer the view protocol.
  QeAbstractViewPE::of(object);
  pe->setViewFromObject(&target, object);
  if (const auto* drawable = dynamic_cast<const QeGiDrawable*>(object)) qegsBindViewProperties(view, drawable);
}

void QeDbGsLinkReactorMS::goodbye(const QeDbObject*) { m_objectId = QeDbObjectId(); }

QeSmartPtr<QeDbGsLinkReactorMS> qedbAttachModelViewLinkReactor(QeGsView* view, QeDbObject* object) {
  if (!view || !object) throw QeError(eQeInvalidInput);
  QeDbAbstractViewportData* data = QeDbAbstractViewportData::of(object);
  QeSmartPtr<QeDbGsLinkReactorMS> reactor = QeRxObjectImpl<QeDbGsLinkReactorMS>::createObject(view, object->objectId());
  object->addReactor(reactor.get());
  data->setGsView(object, view);
  return reactor;
}

void qedbDetachModelViewLinkReactor(QeDbGsLinkReactorMS* reactor) {
  if (!reactor) return;
  const QeDbGsUnlinked unlinked = qedbGsUnlink(reactor->linkedObjectId(), reactor);
  QeDbObject* object = unlinked.object.get();
  QeDbAbstractViewportData* data = unlinked.data;
  if (!data || !reactor->linkedView() || data->gsView(object) != reactor->linkedView()) return;
  data->setGsView(object, nullptr);
  // Another model-space view of the record takes its place: the first
  // linked of those that remain.
  const QeDbObjectReactorArray others = object->getTransientReactors();
  for (std::size_t i = others.size(); i-- > 0;)
    if (auto* ms = dynamic_cast<QeDbGsLinkReactorMS*>(others[i].get()); ms && ms->linkedView())
      data->setGsView(object, ms->linkedView());
}
