#pragma once
// The materials a model's drawings use, each read from its drawing once.
// Every change of material while a vectorizer draws through a model asks
// the model's material cache for that material's node; the node keeps the
// material's traits until the model invalidates everything, and hands them
// to a vectorizer only when the vectorizer holds another material's.

#include <cstdint>
#include <map>
#include <utility>

#include "graphics/gi/QeGiMaterialTraits.h"
#include "graphics/gs/QeGsNode.h"

class QeGsMaterialCache;

// What a material node hands over to: the vectorizer keeps the traits it
// draws with and the material they came from.
class QeGsMaterialUser {
public:
  virtual ~QeGsMaterialUser() = default;
  virtual const QeOpaqueId& materialTraitsId() const = 0;
  virtual void setMaterialTraits(const QeOpaqueId& id, const QeGiMaterialTraitsData& traits) = 0;
  // The view the vectorizer draws for (null: none).
  virtual const QeGsViewImpl* materialView() const = 0;
};

class QeGsMaterialNode : public QeGsNode {
public:
  QeGsMaterialNode(QeGsBaseModel& model, const QeOpaqueId& material) : QeGsNode(model, material) {}
  QeGsNodeKind kind() const override { return QeGsNodeKind::kMaterial; }
  // Only the model invalidating every view (-1) drops the traits.
  void invalidate(std::int32_t viewIndex) override;

  // Reads the traits from the material unless they are current.
  void refresh(QeGsMaterialUser& user);
  // Hands the traits to the user when it holds another material's.
  void update(QeGsMaterialUser& user) const;
  // The user's view has used the node.
  void registerView(const QeGsMaterialUser& user);

  const QeGiMaterialTraitsData& traits() const { return m_traits; }
  bool isCurrent() const { return m_current; }
  bool isUsed() const { return m_used; }
  // The views that used the node: a marker and an item each.
  const std::map<const void*, std::pair<std::int32_t, QeRxObjectPtr>>& viewKeys() const { return m_views; }

private:
  friend class QeGsMaterialCache;
  QeGiMaterialTraitsData m_traits;
  bool m_current = false;
  bool m_used = false;
  std::map<const void*, std::pair<std::int32_t, QeRxObjectPtr>> m_views;
  QeGsMaterialNode* m_previous = nullptr;
  QeGsMaterialNode* m_next = nullptr;
};

// The material nodes of one model, newest first, with the node handed out
// last as a shortcut. The model owns the nodes.
class QeGsMaterialCache : public QeRxObject {
public:
  // The class's creation function makes a cache of no model: it finds and
  // makes nothing.
  explicit QeGsMaterialCache(QeGsBaseModel* model = nullptr) : m_model(model) {}
  void addRef() override {}
  void release() override {}
  QeGsMaterialCache(const QeGsMaterialCache&) = delete;
  QeGsMaterialCache& operator=(const QeGsMaterialCache&) = delete;

  // The node of a material, made and read on first request; with onlyFind
  // an existing node is not read again. Null (the shortcut unchanged) when
  // the material does not open.
  QeGsMaterialNode* nodeFor(QeGsMaterialUser& user, const QeOpaqueId& material, bool onlyFind = false);
  // The node of a material (a redirected id finds its target's) or null.
  QeGsMaterialNode* find(const QeOpaqueId& material) const;
  QeGsMaterialNode* last() const { return m_last; }
  std::int32_t count() const { return m_count; }
  // The model deletes a node: the list lets go of it.
  void forget(QeGsMaterialNode* node);

private:
  QeGsBaseModel* m_model;
  QeGsMaterialNode* m_first = nullptr;
  std::int32_t m_count = 0;
  QeGsMaterialNode* m_last = nullptr;
};

// What the class's creation function makes: a new empty cache of no model,
// its count 1 held by the answer.
QeRxObjectPtr qegsNewMaterialCache();
