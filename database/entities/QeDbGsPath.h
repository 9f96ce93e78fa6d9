#pragma once
// Graphics paths of the database side: the path from an entity (innermost,
// at the head) out through its owners, as the graphics system's highlight
// takes it; and the full sub-entity path an entity's sub-entities are
// named by.

#include <cstdint>
#include <memory>
#include <vector>

#include "database/core/QeDbObjectId.h"
#include "graphics/gs/QeGsModel.h"
#include "kernel/QeRxObject.h"

class QeGiDrawable;

// A sub-entity: the ids from the outermost owner to the entity, and the
// sub-entity's kind and index.
struct QeDbFullSubentPath {
  std::vector<QeDbObjectId> objectIds;
  std::int32_t subentType = 0;
  std::int32_t subentIndex = 0;
};

class QeDbGsPath {
public:
  QeDbGsPath() = default;
  QeDbGsPath(const QeDbFullSubentPath& path, std::int32_t marker) { setFromFullSubentPath(path, marker); }

  // Pushes a node for a drawable (its id too when it has one).
  void addNode(const QeGiDrawable* drawable, std::int32_t marker = 0);
  void addNode(const QeDbObjectId& id, std::int32_t marker = 0);
  // Empties the path, then pushes the owner of the first id, every id but
  // the last with marker 0 and the last with `marker`. eQeInvalidInput
  // for an empty id list.
  void setFromFullSubentPath(const QeDbFullSubentPath& path, std::int32_t marker);
  void clear() { m_head.reset(); }
  bool isEmpty() const { return !m_head; }

  // The innermost node (null when empty).
  const QeGiPathNode* head() const { return m_head.get(); }
  std::size_t size() const;

private:
  class Node : public QeGiPathNode {
  public:
    const QeGiPathNode* parent() const override { return next.get(); }
    QeOpaqueId persistentDrawableId() const override { return id; }
    const QeGiDrawable* transientDrawable() const override { return drawable; }
    std::int32_t selectionMarker() const override { return marker; }

    std::shared_ptr<Node> next;
    QeDbObjectId id;
    const QeGiDrawable* drawable = nullptr;
    // Keeps a reference-counted drawable alive while the path holds it.
    QeRxObjectPtr hold;
    std::int32_t marker = 0;
  };
  std::shared_ptr<Node> m_head;
};
