// The cycle search of the small directed graph: what the peeling leaves,
// and when a search is skipped.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "database/core/QeDbGraph.h"
#include "kernel/QeError.h"

namespace {

// Builds small directed graphs from letters and compares what findCycles leaves with the expected
// nodes. The search peels off nodes that cannot lie on or between cycles, and onCycles reads the
// rest from the nodes' cycle lists. The answer stands until the graph is changed, so a second
// search is only meaningful on a new or altered graph.
struct Built {
  QeDbGraph graph;
  std::map<char, QeDbGraphNode*> nodes;
};

// Nodes named by letters, the first the root; edges as "AB" pairs.
void build(Built& b, const std::string& names, const std::vector<std::string>& edges) {
  // The smart pointer ends with this statement and the graph keeps the node alive; the map has a
  // plain pointer, which must not be used once the node is removed.
  for (char name : names) b.nodes[name] = b.graph.addNode(QeRxObjectImpl<QeDbGraphNode>::createObject().get());
  for (const std::string& e : edges) b.graph.addEdge(b.nodes.at(e[0]), b.nodes.at(e[1]));
}

std::string onCycles(const Built& b) {
  std::string left;
  // The map runs in letter order, so the result does not depend on the order of the edges or of
  // the peeling.
  for (const auto& [name, node] : b.nodes) {
    // A node is either peeled from both sides or left with entries in both lists.
    EXPECT_EQ(node->cycleOutRefs().empty(), node->cycleInRefs().empty()) << name;
    if (!node->cycleOutRefs().empty()) left += name;
  }
  return left;
}

}  // namespace

TEST(GraphTest, PeelingLeavesTheNodesOnCycles) {
  struct Case {
    const char* what;
    std::string names;
    std::vector<std::string> edges;
    bool cyclic;
    std::string left;
  } cases[] = {
      {"empty", "", {}, false, ""},
      {"two-cycle", "AB", {"AB", "BA"}, true, "AB"},
      {"chain", "ABC", {"AB", "BC"}, false, ""},
      {"cycle below a tail", "ABC", {"AB", "BC", "CB"}, true, "BC"},
      {"self reference", "AB", {"AB", "BB"}, true, "B"},
      {"path between two cycles", "ABCDE", {"AB", "BA", "BC", "CD", "DC", "AE"}, true, "ABCD"},
  };
  // In the last case E has no way out and is peeled, while B to C joins two cycles and stays,
  // which leaves ABCD. In the tail case nothing leads to A, so BC is left.
  for (const Case& c : cases) {
    Built b;
    build(b, c.names, c.edges);
    EXPECT_EQ(b.graph.findCycles(), c.cyclic) << c.what;
    EXPECT_EQ(onCycles(b), c.left) << c.what;
    // The start node changes the order only.
    if (!c.names.empty()) {
      // A fresh graph, because the first one would answer from its finished search.
      Built again;
      build(again, c.names, c.edges);
      EXPECT_EQ(again.graph.findCycles(again.nodes.at(c.names.back())), c.cyclic) << c.what;
      EXPECT_EQ(onCycles(again), c.left) << c.what;
    }
  }
}

TEST(GraphTest, TwoCycleKeepsOneEntryInEachListAndTheAnswerStandsUntilAChange) {
  Built b;
  build(b, "AB", {"AB", "BA"});
  ASSERT_TRUE(b.graph.findCycles());
  EXPECT_EQ(b.nodes['A']->cycleOutRefs(), std::vector<QeDbGraphNode*>{b.nodes['B']});
  EXPECT_EQ(b.nodes['A']->cycleInRefs(), std::vector<QeDbGraphNode*>{b.nodes['B']});
  EXPECT_TRUE(b.nodes['B']->isMarked(QeDbGraphNode::kFirstLevel));
  EXPECT_FALSE(b.graph.isDirty());
  // An edge that exists changes nothing; through the node it marks a change.
  b.graph.addEdge(b.nodes['A'], b.nodes['B']);
  EXPECT_FALSE(b.graph.isDirty());
  b.nodes['A']->addRefTo(b.nodes['B']);
  EXPECT_TRUE(b.graph.isDirty());
  // The repeated reference marked the graph as changed but added no second entry.
  EXPECT_EQ(b.nodes['A']->outRefs().size(), 1u);
  // Removing a node on the cycle breaks it.
  b.graph.removeNode(b.nodes['B']);
  b.nodes.erase('B');
  EXPECT_FALSE(b.graph.findCycles());
  // Removing B also took the edge out of A's list.
  EXPECT_TRUE(b.nodes['A']->outRefs().empty());
}

TEST(GraphTest, NodesOfNoOrAnotherGraphAreRefused) {
  Built one, two;
  build(one, "A", {});
  build(two, "B", {});
  // Gives 0 when nothing is thrown, so a call that is wrongly accepted shows up as a mismatch.
  const auto code = [](auto&& call) {
    try {
      call();
    } catch (const QeError& error) {
      return static_cast<int>(error.code());
    }
    return 0;
  };
  EXPECT_EQ(code([&] { one.graph.removeNode(two.nodes['B']); }), eQeInvalidOwnerObject);
  EXPECT_EQ(code([&] { one.graph.addEdge(one.nodes['A'], two.nodes['B']); }), eQeInvalidOwnerObject);
  EXPECT_EQ(code([&] { one.graph.addEdge(one.nodes['A'], nullptr); }), eQeNullObjectPointer);
  EXPECT_EQ(code([&] { one.graph.removeNode(nullptr); }), eQeNullObjectPointer);
  // Checked once there is something to search.
  one.graph.addEdge(one.nodes['A'], one.nodes['A']);
  EXPECT_EQ(code([&] { one.graph.findCycles(two.nodes['B']); }), eQeInvalidOwnerObject);
  // This node was never added to a graph, so it cannot take a reference even to a node that has
  // one.
  QeStaticRxObject<QeDbGraphNode> loose;
  EXPECT_EQ(code([&] { loose.addRefTo(one.nodes['A']); }), eQeInvalidOwnerObject);
}
