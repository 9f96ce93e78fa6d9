#pragma once
// The map from handles to stubs of one database: a B-tree with wide nodes
// that owns every stub in it. Stubs are only added; they all go when the
// tree is destroyed.

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "database/core/QeDbStub.h"
#include "kernel/QeString.h"

// A factory held by a separately allocated use count.
class QeDbSharedStubFactory {
public:
  QeDbSharedStubFactory() = default;
  explicit QeDbSharedStubFactory(QeDbStubFactory* factory);  // adopts, count 1
  QeDbSharedStubFactory(const QeDbSharedStubFactory& other);
  QeDbSharedStubFactory& operator=(const QeDbSharedStubFactory& other);
  ~QeDbSharedStubFactory();
  QeDbStubFactory* get() const { return m_factory; }
  QeDbStubFactory* operator->() const { return m_factory; }
  int useCount() const { return m_count ? *m_count : 0; }

private:
  void drop();
  QeDbStubFactory* m_factory = nullptr;
  int* m_count = nullptr;
};

class QeStubBTree {
public:
  static constexpr int kMaxKeys = 22;

  struct Inner;
  // Every node has its keys; a leaf is only that (the leaves, most of the
  // nodes, carry no child pointers that would all be null).
  struct Node {
    int count = 0;
    bool leaf = true;
    QeDbStub* keys[kMaxKeys] = {};
    // Child i, holding the handles between key i-1 and key i; null in a leaf.
    Node* child(int i) const;
  };
  struct Inner : Node {
    Inner() { leaf = false; }
    Node* children[kMaxKeys + 1] = {};
  };

  explicit QeStubBTree(QeDbStubFactory* factory);  // adopts the factory
  explicit QeStubBTree(const QeDbSharedStubFactory& factory);
  ~QeStubBTree();
  QeStubBTree(const QeStubBTree&) = delete;
  QeStubBTree& operator=(const QeStubBTree&) = delete;

  QeDbStub* find(QeDbHandle handle) const;
  // Creates a stub for the handle through the factory and files it; error eQeHandleExists
  // "Handle already exists" when the handle is present.
  QeDbStub* insert(QeDbDatabase* database, QeDbHandle handle);

  // The next handle to hand out; always above every handle in the tree.
  QeDbHandle handseed() const { return m_seed; }
  int count() const { return m_count; }
  const Node* root() const { return m_root; }
  QeDbStubFactory* factory() const { return m_factory.get(); }
  const QeDbSharedStubFactory& sharedFactory() const { return m_factory; }

  // In-order walk in ascending handle order.
  class Iterator {
  public:
    explicit Iterator(const QeStubBTree& tree);
    bool done() const { return !m_node || m_index >= m_node->count; }
    QeDbStub* current() const { return done() ? nullptr : m_node->keys[m_index]; }
    // Within a leaf (most steps) only the index moves.
    void step() {
      if (m_node && m_node->leaf && m_index + 1 < m_node->count)
        ++m_index;
      else
        stepAcross();
    }

  private:
    void descendLeft(const Node* node);
    void stepAcross();
    const Node* m_node = nullptr;
    int m_index = 0;
    std::deque<std::pair<const Node*, int>> m_stack;
  };
  Iterator iterator() const { return Iterator(*this); }

private:
  enum InsertResult { kDuplicate = 0, kSplit = 1, kInserted = 2 };
  static int position(const Node* node, QeDbHandle handle);
  InsertResult insertInto(Node* node, QeDbStub*& key, Node*& sibling);
  // Nodes for the splits of one insert, made before the tree changes: short
  // of memory an insert fails whole, never with half a node split off.
  void reserveSplitNodes();
  Node* takeSplitLeaf();
  Inner* takeSplitInner();
  // Files number their objects from 1 with few gaps: the stubs of the low
  // handles are also kept in a table indexed by handle, which covers every
  // handle below its size and never grows beyond a few times the count.
  void addToDense(QeDbStub* stub);
  // Counts a stub just put in the tree, in the table and in the seed.
  QeDbStub* filed(QeDbStub* stub);

  Node* m_root = nullptr;
  QeDbHandle m_seed = 1;
  int m_count = 0;
  QeDbSharedStubFactory m_factory;
  QeString m_name;
  int m_spare = 0;
  int m_height = 0;
  Node* m_splitLeaf = nullptr;
  std::vector<Inner*> m_splitNodes;
  std::vector<QeDbStub*> m_dense;
  // Stubs of handles at or above the table's size: while there are none
  // but the new one, a growth has nothing else to fill from the tree.
  int m_beyondDense = 0;
  // The last leaf, which holds the largest handle: ascending handles are
  // added there without a descent while it has room.
  Node* m_lastLeaf = nullptr;
};

inline QeStubBTree::Node* QeStubBTree::Node::child(int i) const {
  return leaf ? nullptr : static_cast<const Inner*>(this)->children[i];
}
