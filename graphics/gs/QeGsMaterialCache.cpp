/*
 * nodeFor() tries the last node, then the list through find(), and only then has the model make a
 * node, which refresh() fills before it is linked in. The list does not own its nodes, so a node
 * must pass through forget() before it is deleted.
 */
#include "graphics/gs/QeGsMaterialCache.h"

#include "graphics/gi/QeGiDrawable.h"

void QeGsMaterialNode::invalidate(std::int32_t viewIndex) {
  if (viewIndex >= 0) return;
  m_current = false;
  m_views.clear();
}

void QeGsMaterialNode::registerView(const QeGsMaterialUser& user) {
  m_used = true;
  const void* key = user.materialView();
  if (!m_views.count(key)) m_views.emplace(key, std::make_pair(1, QeRxObjectPtr()));
}

void QeGsMaterialNode::refresh(QeGsMaterialUser& user) {
  // Cleared even when the traits are current; here only a fresh read sets it again, through
  // registerView(). Each early return below the check leaves m_current false, so the next call
  // tries again.
  m_used = false;
  if (m_current) return;
  QeGsDrawableSource* source = baseModel().source();
  if (!source) return;
  std::unique_ptr<QeGsDrawableSource::Held> held = source->open(id());
  if (!held || !held->drawable()) return;
  QeGiMaterialTraitsTaker taker;
  held->drawable()->setTraits(&taker);
  m_traits = taker.data();
  m_current = true;
  registerView(user);
}

// Two equal null ids don't show that the user holds these traits, so a node with a null id hands
// them over on each call.
void QeGsMaterialNode::update(QeGsMaterialUser& user) const {
  // The large record is copied only when the material changes.
  if (user.materialTraitsId().stub() == id().stub() && !id().isNull()) return;
  user.setMaterialTraits(id(), m_traits);
}

QeGsMaterialNode* QeGsMaterialCache::find(const QeOpaqueId& material) const {
  QeOpaqueId target = material;
  // Without a model or source the id is searched for as given.
  if (QeGsDrawableSource* source = m_model ? m_model->source() : nullptr) target = source->resolveRedirect(material);
  for (QeGsMaterialNode* node = m_first; node; node = node->m_next)
    if (node->id().stub() == target.stub()) return node;
  return nullptr;
}

QeGsMaterialNode* QeGsMaterialCache::nodeFor(QeGsMaterialUser& user, const QeOpaqueId& material, bool onlyFind) {
  QeGsMaterialNode* node =
      m_last && m_last->id().stub() == material.stub() && !material.isNull() ? m_last : find(material);
  bool made = false;
  if (!node) {
    QeGsDrawableSource* source = m_model ? m_model->source() : nullptr;
    if (!source || material.isNull()) return nullptr;
    {
      // Opened just to learn whether the material can be drawn from; the inner scope lets go of it
      // before refresh() opens it again.
      std::unique_ptr<QeGsDrawableSource::Held> held = source->open(material);
      if (!held || !held->drawable()) return nullptr;
    }
    node = m_model->newMaterialNode(material);
    if (!node) return nullptr;
    made = true;
  } else if (onlyFind) {
    m_last = node;
    return node;
  }
  node->refresh(user);
  if (made) {
    node->m_next = m_first;
    if (m_first) m_first->m_previous = node;
    m_first = node;
    ++m_count;
  }
  m_last = node;
  return node;
}

void QeGsMaterialCache::forget(QeGsMaterialNode* node) {
  if (!node) return;
  bool listed = false;
  // A node that is not in the list must not lower the count, so membership is checked before
  // anything is unlinked.
  for (QeGsMaterialNode* n = m_first; n; n = n->m_next) listed = listed || n == node;
  if (!listed) return;
  if (node->m_previous) node->m_previous->m_next = node->m_next;
  if (node->m_next) node->m_next->m_previous = node->m_previous;
  if (m_first == node) m_first = node->m_next;
  node->m_previous = node->m_next = nullptr;
  // Otherwise the shortcut would keep pointing at a node about to be deleted.
  if (m_last == node) m_last = nullptr;
  --m_count;
}

QeRxObjectPtr qegsNewMaterialCache() {
  return QeRxObjectPtr(static_cast<QeRxObject*>(new QeRxObjectImpl<QeGsMaterialCache>()), kQeAdoptRef);
}
