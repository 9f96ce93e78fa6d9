#include "database/core/QeDbBlockGraphAudit.h"

#include <unordered_map>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObject.h"

namespace {

struct IdHash {
  std::size_t operator()(const QeDbObjectId& id) const { return std::hash<const void*>()(id.stub()); }
};

// Blocks are nodes; each contained reference is an edge to the block it
// inserts. A block is white until reached, grey while on the walk's path and
// black once finished; nodes are found through the map, and the walk keeps
// its own stack, so deep nesting costs no recursion.
class BlockReferenceAuditGraph {
public:
  BlockReferenceAuditGraph(QeDbDatabase* db, QeAuditInfo* info) : m_db(db), m_info(info) {}

  void build(const std::vector<QeDbObjectId>& blocks) {
    for (const QeDbObjectId& id : blocks) {
      QeDbObjectPtr block;
      if (id.isErasedOrNull() || id.openObject(block, QeDb::kForRead) != 0 || !block || !qedbgraph::isBlock(block.get()))
        continue;
      Node& node = m_nodes[id];
      node.present = true;
      qedbgraph::references(block.get(), node.edges);
      m_order.push_back(id);
    }
  }

  void visitFrom(const QeDbObjectId& start) {
    auto found = m_nodes.find(start);
    if (found == m_nodes.end() || found->second.state != kWhite) return;
    struct Frame {
      QeDbObjectId block;
      std::size_t next;
    };
    std::vector<Frame> stack{{start, 0}};
    found->second.state = kGrey;
    while (!stack.empty()) {
      Frame& top = stack.back();
      Node& node = m_nodes[top.block];
      if (top.next == node.edges.size()) {
        node.state = kBlack;
        stack.pop_back();
        continue;
      }
      const auto [reference, target] = node.edges[top.next++];
      auto it = m_nodes.find(target);
      if (it == m_nodes.end() || !it->second.present) continue;
      if (it->second.state == kGrey) {
        reportCycle(reference, target);
      } else if (it->second.state == kWhite) {
        it->second.state = kGrey;
        stack.push_back({target, 0});
      }
    }
  }

  // The blocks in the order the walk takes those no layout reaches: each
  // block in table order, and right after it, depth first, the blocks that
  // insert it (those holding its references, in the order they were met).
  std::vector<QeDbObjectId> walkOrder() const {
    std::unordered_map<QeDbObjectId, std::vector<QeDbObjectId>, IdHash> insertedBy;
    for (const QeDbObjectId& owner : m_order)
      for (const auto& [reference, target] : m_nodes.at(owner).edges) insertedBy[target].push_back(owner);
    std::vector<QeDbObjectId> order;
    std::unordered_map<QeDbObjectId, bool, IdHash> seen;
    struct Frame {
      QeDbObjectId block;
      std::size_t next;
    };
    for (const QeDbObjectId& first : m_order) {
      if (seen[first]) continue;
      seen[first] = true;
      order.push_back(first);
      std::vector<Frame> stack{{first, 0}};
      while (!stack.empty()) {
        Frame& top = stack.back();
        const auto found = insertedBy.find(top.block);
        if (found == insertedBy.end() || top.next == found->second.size()) {
          stack.pop_back();
          continue;
        }
        const QeDbObjectId owner = found->second[top.next++];
        if (seen[owner]) continue;
        seen[owner] = true;
        order.push_back(owner);
        stack.push_back({owner, 0});
      }
    }
    return order;
  }

private:
  enum State { kWhite, kGrey, kBlack };
  struct Node {
    bool present = false;
    State state = kWhite;
    std::vector<std::pair<QeDbObjectId, QeDbObjectId>> edges;
  };

  void reportCycle(const QeDbObjectId& referenceId, const QeDbObjectId& blockId) {
    QeDbObjectPtr reference = referenceId.openObjectOrThrow(m_info->isFixing() ? QeDb::kForWrite : QeDb::kForRead);
    QeDbObjectPtr block = blockId.openObjectOrThrow(QeDb::kForRead);
    m_info->addErrorsFound(1);
    m_info->printErrorForObject(reference.get(),
                                qedbFormatMessage(m_db, 805, qedbgraph::blockName(block.get()).c_str()),
                                qedbFormatMessage(m_db, 497), qedbFormatMessage(m_db, 516));
    if (!m_info->isFixing()) return;
    reference->setErased(true);
    m_info->addErrorsFixed(1);
  }

  QeDbDatabase* m_db;
  QeAuditInfo* m_info;
  std::unordered_map<QeDbObjectId, Node, IdHash> m_nodes;
  std::vector<QeDbObjectId> m_order;
};

}  // namespace

void qedbAuditBlockReferenceCycles(QeDbDatabase* db, QeAuditInfo* info) {
  if (!db || !info) return;
  std::vector<QeDbObjectId> blocks;
  qedbgraph::blockIds(db, blocks);
  BlockReferenceAuditGraph graph(db, info);
  graph.build(blocks);
  std::vector<QeDbObjectId> layouts;
  qedbgraph::layoutBlockIds(db, layouts);
  for (const QeDbObjectId& id : layouts) graph.visitFrom(id);
  for (const QeDbObjectId& id : graph.walkOrder()) graph.visitFrom(id);
}
