/*
 * Keeps a directed graph whose edges are entered in the lists of both end nodes, and finds cycles
 * by peeling. Edge changes that could alter the answer set m_dirty, and only then does findCycles
 * search again; otherwise it compares the stored count m_acyclic with the number of nodes. An edge
 * needs both its nodes in the same graph, so nodes are added before they are linked.
 */
#include "database/core/QeDbGraph.h"

#include <algorithm>

#include "kernel/QeError.h"
#include "database/core/QeDbClassRows.h"
#include "kernel/QeRxClass.h"

namespace {

void removeFirst(std::vector<QeDbGraphNode*>& list, const QeDbGraphNode* node) {
  // addEdge lets no duplicate into a list, so taking out one entry removes the edge from that
  // side.
  const auto it = std::find(list.begin(), list.end(), node);
  if (it != list.end()) list.erase(it);
}

}  // namespace

namespace {
QeRxObjectPtr makeGraphNode() { return QeRxObjectImpl<QeDbGraphNode>::createObject(); }
}  // namespace

QEDB_DEFINE_MEMBERS(QeDbGraphNode, QeRxObject, u"QeDbGraphNode", &makeGraphNode)

QeSmartPtr<QeDbGraphNode> QeDbGraphNode::createObject() {
  if (!desc()) throw QeError(eQeNotInitializedYet);
  return QeRxObjectImpl<QeDbGraphNode>::createObject();
}

void QeDbGraphNode::addRefTo(QeDbGraphNode* other) {
  if (!m_owner) throw QeError(eQeInvalidOwnerObject);
  m_owner->addEdge(this, other);
  m_owner->m_dirty = true;
}

void QeDbGraphNode::removeAllRefs() {
  if (!m_owner) throw QeError(eQeInvalidOwnerObject);
  // While the last search stands, empty cycle lists mean this node was peeled; dropping its edges
  // leaves the cycles as they were, and no new search is needed.
  if (!m_owner->m_dirty && (!m_cycleOut.empty() || !m_cycleIn.empty())) m_owner->m_dirty = true;
  for (auto it = m_in.rbegin(); it != m_in.rend(); ++it) removeFirst((*it)->m_out, this);
  for (auto it = m_out.rbegin(); it != m_out.rend(); ++it) removeFirst((*it)->m_in, this);
  m_in.clear();
  m_out.clear();
}

QeDbGraph::~QeDbGraph() = default;

QeDbGraphNode* QeDbGraph::addNode(QeDbGraphNode* node) {
  if (!node) throw QeError(eQeNullObjectPointer);
  if (node->m_owner) throw QeError(eQeInvalidOwnerObject);
  m_nodes.emplace_back(node);
  node->m_owner = this;
  // A node without edges lies on no cycle, so the count stays right without a search.
  ++m_acyclic;
  return node;
}

void QeDbGraph::removeNode(QeDbGraphNode* node) {
  if (!node) throw QeError(eQeNullObjectPointer);
  const auto it =
      std::find_if(m_nodes.begin(), m_nodes.end(), [node](const QeSmartPtr<QeDbGraphNode>& n) { return n.get() == node; });
  if (it == m_nodes.end()) throw QeError(eQeInvalidOwnerObject);
  // Comes before the erase, which may release the last reference to the node. It leaves m_nodes
  // alone, so the iterator stays valid.
  node->removeAllRefs();
  m_nodes.erase(it);
  // If the graph is still unchanged here, the node was one of the peeled ones and leaves their
  // count.
  if (!m_dirty) --m_acyclic;
}

void QeDbGraph::clear() { m_nodes.clear(); }

void QeDbGraph::addEdge(QeDbGraphNode* from, QeDbGraphNode* to) {
  if (!from || !to) throw QeError(eQeNullObjectPointer);
  if (from->m_owner != this || to->m_owner != this) throw QeError(eQeInvalidOwnerObject);
  if (std::find(from->m_out.begin(), from->m_out.end(), to) != from->m_out.end()) return;
  from->m_out.push_back(to);
  if (from == rootNode()) to->mark(QeDbGraphNode::kFirstLevel);
  to->m_in.push_back(from);
  m_dirty = true;
}

bool QeDbGraph::findCycles(QeDbGraphNode* start) {
  if (!m_dirty) return m_acyclic < numNodes();
  std::vector<QeDbGraphNode*> work;
  work.reserve(m_nodes.size());
  m_acyclic = 0;
  for (const auto& n : m_nodes) {
    n->m_cycleOut.clear();
    n->m_cycleIn.clear();
  }
  // A node without an edge on either side cannot lie on a cycle.
  auto queue = [&work](QeDbGraphNode* n) {
    // The mark keeps a node from being queued twice, which would count it twice in m_acyclic.
    if (n->isMarked(QeDbGraphNode::kQueued) || (!n->m_cycleOut.empty() && !n->m_cycleIn.empty())) return;
    work.push_back(n);
    n->mark(QeDbGraphNode::kQueued);
  };
  if (start) {
    if (start->m_owner != this) throw QeError(eQeInvalidOwnerObject);
    start->m_cycleOut = start->m_out;
    start->m_cycleIn = start->m_in;
    queue(start);
  }
  for (const auto& n : m_nodes) {
    n->m_cycleOut = n->m_out;
    n->m_cycleIn = n->m_in;
    queue(n.get());
  }
  // For A->B->C the ends A and C are queued; taking C empties B's outgoing list, so B follows,
  // then A, and 3 of 3 nodes are peeled: no cycle. With A->B, B->C and C->B only A goes, and 1 of
  // 3 reports a cycle.
  while (!work.empty()) {
    QeDbGraphNode* n = work.back();
    work.pop_back();
    ++m_acyclic;
    n->unmark(QeDbGraphNode::kQueued);
    while (!n->m_cycleIn.empty()) {
      QeDbGraphNode* m = n->m_cycleIn.back();
      // The neighbour's matching entry goes first, since a list emptied by this is what lets queue
      // take the neighbour.
      removeFirst(m->m_cycleOut, n);
      queue(m);
      n->m_cycleIn.pop_back();
    }
    while (!n->m_cycleOut.empty()) {
      QeDbGraphNode* o = n->m_cycleOut.back();
      removeFirst(o->m_cycleIn, n);
      queue(o);
      n->m_cycleOut.pop_back();
    }
  }
  m_dirty = false;
  return m_acyclic < numNodes();
}
