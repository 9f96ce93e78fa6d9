// Graphics paths of the database side.

#include "database/entities/QeDbGsPath.h"

#include "database/core/QeDbObject.h"
#include "graphics/gi/QeGiDrawable.h"
#include "kernel/QeError.h"

void QeDbGsPath::addNode(const QeGiDrawable* drawable, std::int32_t marker) {
  auto node = std::make_shared<Node>();
  node->drawable = drawable;
  node->id = drawable ? drawable->drawableId() : QeDbObjectId();
  // Only drawables that are also QeRxObject get a counted reference. For others the node keeps
  // just the raw pointer, so they must outlive the path.
  if (const auto* object = dynamic_cast<const QeRxObject*>(drawable)) node->hold = const_cast<QeRxObject*>(object);
  node->marker = marker;
  node->next = m_head;
  m_head = node;
}

void QeDbGsPath::addNode(const QeDbObjectId& id, std::int32_t marker) {
  auto node = std::make_shared<Node>();
  node->id = id;
  node->marker = marker;
  node->next = m_head;
  m_head = node;
}

void QeDbGsPath::setFromFullSubentPath(const QeDbFullSubentPath& path, std::int32_t marker) {
  // Cleared before the checks, so a throw from here or from the open below leaves the path empty,
  // not with its former nodes.
  clear();
  if (path.objectIds.empty()) throw QeError(eQeInvalidInput);
  QeDbObjectPtr first;
  const int rc = path.objectIds.front().openObject(first, QeDb::kForRead, false);
  if (rc != 0) throw QeError(rc);
  addNode(first->ownerId(), 0);
  // Ids A, B with marker 5 give the owner of A (0), A (0), B (5): three nodes with B at the head.
  for (std::size_t i = 0; i + 1 < path.objectIds.size(); ++i) addNode(path.objectIds[i], 0);
  addNode(path.objectIds.back(), marker);
}

std::size_t QeDbGsPath::size() const {
  std::size_t n = 0;
  for (const QeGiPathNode* node = head(); node; node = node->parent()) ++n;
  return n;
}
