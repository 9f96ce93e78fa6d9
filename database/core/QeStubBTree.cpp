#include "database/core/QeStubBTree.h"

#include <algorithm>
#include <list>
#include <new>

#include "kernel/QeError.h"

QeDbSharedStubFactory::QeDbSharedStubFactory(QeDbStubFactory* factory) : m_factory(factory) {
  if (m_factory) m_count = new int(1);
}

QeDbSharedStubFactory::QeDbSharedStubFactory(const QeDbSharedStubFactory& other)
    : m_factory(other.m_factory), m_count(other.m_count) {
  if (m_count) ++*m_count;
}

QeDbSharedStubFactory& QeDbSharedStubFactory::operator=(const QeDbSharedStubFactory& other) {
  if (this != &other) {
    if (other.m_count) ++*other.m_count;
    drop();
    m_factory = other.m_factory;
    m_count = other.m_count;
  }
  return *this;
}

QeDbSharedStubFactory::~QeDbSharedStubFactory() { drop(); }

void QeDbSharedStubFactory::drop() {
  if (m_count && --*m_count == 0) {
    delete m_factory;
    delete m_count;
  }
  m_factory = nullptr;
  m_count = nullptr;
}

QeStubBTree::QeStubBTree(QeDbStubFactory* factory) : m_factory(factory) {}

QeStubBTree::QeStubBTree(const QeDbSharedStubFactory& factory) : m_factory(factory) {}

namespace {
void freeNode(QeStubBTree::Node* node) {
  if (node->leaf)
    delete node;
  else
    delete static_cast<QeStubBTree::Inner*>(node);
}
}  // namespace

QeStubBTree::~QeStubBTree() {
  // Breadth-first with a list of pending nodes: no recursion however deep.
  std::list<Node*> pending;
  if (m_root) pending.push_back(m_root);
  while (!pending.empty()) {
    Node* node = pending.front();
    pending.pop_front();
    if (Node* first = node->child(0)) pending.push_back(first);
    for (int i = 0; i < node->count; ++i) {
      if (Node* next = node->child(i + 1)) pending.push_back(next);
      if (m_factory.get()) m_factory->freeStub(node->keys[i]);
    }
    freeNode(node);
  }
  m_root = nullptr;
  delete m_splitLeaf;
  for (Inner* node : m_splitNodes) delete node;
}

void QeStubBTree::reserveSplitNodes() {
  // An insert splits at most one node per level, the leaf among them, and
  // adds a root: an inner node above a tree, a leaf as the first root.
  if (!m_splitLeaf) m_splitLeaf = new Node();
  const std::size_t needed = static_cast<std::size_t>(m_height);
  if (m_splitNodes.size() >= needed) return;
  m_splitNodes.reserve(needed);
  while (m_splitNodes.size() < needed) m_splitNodes.push_back(new Inner());
}

QeStubBTree::Node* QeStubBTree::takeSplitLeaf() {
  Node* node = m_splitLeaf;
  m_splitLeaf = nullptr;
  return node;
}

QeStubBTree::Inner* QeStubBTree::takeSplitInner() {
  Inner* node = m_splitNodes.back();
  m_splitNodes.pop_back();
  return node;
}

int QeStubBTree::position(const Node* node, QeDbHandle handle) {
  // Number of keys below the handle; handles mostly come in ascending
  // order, so the last key is tried first.
  const int count = node->count;
  if (count == 0 || node->keys[count - 1]->handle() < handle) return count;
  int low = 0, high = count - 1;
  while (low < high) {
    const int mid = (low + high) / 2;
    if (node->keys[mid]->handle() < handle)
      low = mid + 1;
    else
      high = mid;
  }
  return low;
}

QeDbStub* QeStubBTree::find(QeDbHandle handle) const {
  if (handle.value() < m_dense.size()) return m_dense[std::size_t(handle.value())];
  const Node* node = m_root;
  while (node) {
    const int p = position(node, handle);
    if (p < node->count && node->keys[p]->handle() == handle) return node->keys[p];
    node = node->child(p);
  }
  return nullptr;
}

QeStubBTree::InsertResult QeStubBTree::insertInto(Node* node, QeDbStub*& key, Node*& sibling) {
  int p = position(node, key->handle());
  if (p < node->count && node->keys[p]->handle() == key->handle()) return kDuplicate;
  sibling = nullptr;
  Inner* inner = node->leaf ? nullptr : static_cast<Inner*>(node);
  if (inner && inner->children[p]) {
    const InsertResult r = insertInto(inner->children[p], key, sibling);
    if (r != kSplit) return r;
    // The child's median comes up with its new right half.
    p = position(node, key->handle());
  }
  if (node->count < kMaxKeys) {
    for (int i = node->count; i > p; --i) {
      node->keys[i] = node->keys[i - 1];
      if (inner) inner->children[i + 1] = inner->children[i];
    }
    node->keys[p] = key;
    if (inner) inner->children[p + 1] = sibling;
    ++node->count;
    sibling = nullptr;
    return kInserted;
  }
  // Full node: 23 keys and 24 children in sequence, split 11 / median / 11.
  // A key past the node's last (handles read in ascending order) leaves the
  // node full and starts the right one with the key alone: no node on that
  // path stays half empty for good, as stubs are never taken out.
  QeDbStub* keys[kMaxKeys + 1];
  for (int i = 0, j = 0; i <= kMaxKeys; ++i) keys[i] = (i == p) ? key : node->keys[j++];
  const int left = p == kMaxKeys ? kMaxKeys - 1 : kMaxKeys / 2;
  const int rightCount = kMaxKeys - left;
  Node* right = inner ? static_cast<Node*>(takeSplitInner()) : takeSplitLeaf();
  node->count = left;
  for (int i = 0; i < kMaxKeys; ++i) node->keys[i] = i < left ? keys[i] : nullptr;
  right->count = rightCount;
  for (int i = 0; i < rightCount; ++i) right->keys[i] = keys[left + 1 + i];
  if (inner) {
    Node* children[kMaxKeys + 2];
    for (int i = 0, j = 0; i <= kMaxKeys + 1; ++i)
      children[i] = (i == p + 1) ? sibling : inner->children[j++];
    for (int i = 0; i <= kMaxKeys; ++i) inner->children[i] = i <= left ? children[i] : nullptr;
    auto* rightInner = static_cast<Inner*>(right);
    for (int i = 0; i <= rightCount; ++i) rightInner->children[i] = children[left + 1 + i];
  }
  key = keys[left];
  sibling = right;
  return kSplit;
}

QeDbStub* QeStubBTree::insert(QeDbDatabase* database, QeDbHandle handle) {
  if (Node* last = m_lastLeaf;
      last && last->count < kMaxKeys && last->count > 0 && last->keys[last->count - 1]->handle() < handle) {
    QeDbStub* stub = m_factory->newStub(database, handle);
    last->keys[last->count++] = stub;
    return filed(stub);
  }
  if (!m_splitLeaf || m_splitNodes.size() < static_cast<std::size_t>(m_height)) reserveSplitNodes();
  QeDbStub* stub = m_factory->newStub(database, handle);
  QeDbStub* key = stub;
  Node* sibling = nullptr;
  InsertResult r = kSplit;
  // Nothing below allocates: the split nodes are taken from the reserve.
  if (m_root) r = insertInto(m_root, key, sibling);
  if (r == kDuplicate) {
    m_factory->freeStub(stub);
    throw QeError(eQeHandleExists);
  }
  if (r == kSplit) {
    // The first key makes a leaf root; a root that split gets one above it.
    Node* top;
    if (m_root) {
      Inner* above = takeSplitInner();
      above->children[0] = m_root;
      above->children[1] = sibling;
      top = above;
    } else {
      top = takeSplitLeaf();
    }
    ++m_height;
    top->count = 1;
    top->keys[0] = key;
    m_root = top;
  }
  if (!m_splitLeaf) {
    // A leaf split (or the first leaf was made): the last leaf may be new.
    Node* last = m_root;
    while (!last->leaf) last = static_cast<Inner*>(last)->children[last->count];
    m_lastLeaf = last;
  }
  return filed(stub);
}

QeDbStub* QeStubBTree::filed(QeDbStub* stub) {
  ++m_count;
  addToDense(stub);
  // The seed never wraps to the null handle: at the top of the range it
  // stays put and a later request for it meets the duplicate check.
  const QeDbHandle handle = stub->handle();
  if (handle >= m_seed) m_seed = handle.value() == UINT64_MAX ? handle : QeDbHandle(handle.value() + 1);
  return stub;
}

void QeStubBTree::addToDense(QeDbStub* stub) {
  const std::uint64_t value = stub->handle().value();
  if (value < m_dense.size()) {
    m_dense[std::size_t(value)] = stub;
    return;
  }
  // The table holds at most twice the count and 1024 slots more; it at
  // least doubles when it grows, as each growth fills its new part from a
  // walk of the tree (unless the new stub is the only one past the table).
  ++m_beyondDense;
  const std::uint64_t limit = 2 * std::uint64_t(m_count) + 1024;
  // Compared before value + 1 is formed: at the top of the range it wraps.
  if (value >= limit) return;
  const std::uint64_t size = std::max<std::uint64_t>({m_dense.size() * 2, 1024, value + 1});
  if (size > limit) return;
  const std::size_t filled = m_dense.size();
  try {
    m_dense.resize(std::size_t(size), nullptr);
  } catch (const std::bad_alloc&) {
    // The table only speeds lookups up: short of memory it stays as it is.
    return;
  }
  if (m_beyondDense == 1) {
    m_dense[std::size_t(value)] = stub;
    m_beyondDense = 0;
    return;
  }
  int below = 0;
  for (Iterator it(*this); !it.done(); it.step()) {
    const std::uint64_t h = it.current()->handle().value();
    if (h >= size) break;
    ++below;
    if (h >= filled) m_dense[std::size_t(h)] = it.current();
  }
  m_beyondDense = m_count - below;
}

QeStubBTree::Iterator::Iterator(const QeStubBTree& tree) { descendLeft(tree.m_root); }

void QeStubBTree::Iterator::descendLeft(const Node* node) {
  m_node = node;
  m_index = 0;
  while (m_node && !m_node->leaf) {
    m_stack.emplace_back(m_node, 0);
    m_node = m_node->child(0);
  }
}

void QeStubBTree::Iterator::stepAcross() {
  if (done()) return;
  const int i = ++m_index;
  if (Node* next = m_node->child(i)) {
    m_stack.emplace_back(m_node, i);
    descendLeft(next);
    return;
  }
  while (m_index >= m_node->count && !m_stack.empty()) {
    m_node = m_stack.back().first;
    m_index = m_stack.back().second;
    m_stack.pop_back();
  }
}
