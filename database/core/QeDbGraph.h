#pragma once
// A small directed graph: nodes carry one opaque value each, edges are
// kept on both ends, and the cycle search peels away every node without an
// incoming or without an outgoing edge until none is left. What stays lies
// on a cycle (or on a path between cycles) and keeps the edges among the
// nodes that stay in its cycle lists.

#include <cstdint>
#include <vector>

#include "kernel/QeRxObject.h"

class QeDbGraph;

// Made through its run-time class, counted by the graph that holds it.
class QeDbGraphNode : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeDbGraphNode)
public:
  // Marker bits the graph uses; the others are its users'.
  static constexpr std::uint8_t kQueued = 0x04;
  static constexpr std::uint8_t kFirstLevel = 0x10;

  QeDbGraphNode() = default;
  QeDbGraphNode(const QeDbGraphNode&) = delete;
  QeDbGraphNode& operator=(const QeDbGraphNode&) = delete;

  // A new node of the registered class; eQeNotInitializedYet while it is not registered.
  static QeSmartPtr<QeDbGraphNode> createObject();

  void* data() const { return m_data; }
  void setData(void* data) { m_data = data; }
  std::uint8_t markers() const { return m_markers; }
  bool isMarked(std::uint8_t bits) const { return (m_markers & bits) != 0; }
  void mark(std::uint8_t bits) { m_markers |= bits; }
  void unmark(std::uint8_t bits) { m_markers &= static_cast<std::uint8_t>(~bits); }
  QeDbGraph* owner() const { return m_owner; }

  const std::vector<QeDbGraphNode*>& outRefs() const { return m_out; }
  const std::vector<QeDbGraphNode*>& inRefs() const { return m_in; }
  // After a cycle search: the edges among the nodes left on cycles; empty
  // for the others.
  const std::vector<QeDbGraphNode*>& cycleOutRefs() const { return m_cycleOut; }
  const std::vector<QeDbGraphNode*>& cycleInRefs() const { return m_cycleIn; }

  // eQeInvalidOwnerObject for a node of no graph. An edge that exists
  // stays one edge, though the graph is marked changed.
  void addRefTo(QeDbGraphNode* other);
  void removeAllRefs();

private:
  friend class QeDbGraph;
  void* m_data = nullptr;
  std::uint8_t m_markers = 0;
  std::vector<QeDbGraphNode*> m_out;
  std::vector<QeDbGraphNode*> m_in;
  QeDbGraph* m_owner = nullptr;
  std::vector<QeDbGraphNode*> m_cycleOut;
  std::vector<QeDbGraphNode*> m_cycleIn;
};

class QeDbGraph {
public:
  QeDbGraph() = default;
  virtual ~QeDbGraph();
  QeDbGraph(const QeDbGraph&) = delete;
  QeDbGraph& operator=(const QeDbGraph&) = delete;

  // The graph keeps a reference to each node; the first is the root.
  QeDbGraphNode* addNode(QeDbGraphNode* node);
  // eQeNullObjectPointer for none, eQeInvalidOwnerObject for a node of another graph.
  void removeNode(QeDbGraphNode* node);
  void clear();
  QeDbGraphNode* rootNode() const { return m_nodes.empty() ? nullptr : m_nodes.front().get(); }
  int numNodes() const { return static_cast<int>(m_nodes.size()); }
  QeDbGraphNode* node(int index) const { return m_nodes[static_cast<std::size_t>(index)].get(); }
  bool isDirty() const { return m_dirty; }

  // eQeNullObjectPointer for a null node, eQeInvalidOwnerObject for one of
  // another graph or none. An edge that exists changes nothing.
  void addEdge(QeDbGraphNode* from, QeDbGraphNode* to);
  // Whether a cycle exists. Without a change since the last search its answer
  // stands. The start node (of this graph, else eQeInvalidOwnerObject) only
  // changes the order of the peeling.
  virtual bool findCycles(QeDbGraphNode* start = nullptr);

protected:
  std::vector<QeSmartPtr<QeDbGraphNode>> m_nodes;

private:
  friend class QeDbGraphNode;
  bool m_dirty = false;
  int m_acyclic = 0;
};

// The node classes (the plain node and the external-reference node).
void qedbGraphInitClasses();
void qedbGraphUninitClasses();
