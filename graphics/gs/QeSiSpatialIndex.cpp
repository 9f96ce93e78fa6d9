/*
 * Keeps entities in a binary tree of boxes so that a query visits only what may touch its shape.
 * Each node halves its box on one axis, the axes taking turns; an entity goes down to the half
 * that holds it, or stays at the node whose midpoint it straddles. Inserts are first collected in
 * a pending list, and the first query, removal or request for extents or tolerance builds the tree
 * from them. Later inserts go straight into the tree, which doubles its root box when an entity
 * falls outside, and removals fold empty branches back. Entities without a usable box are kept in
 * a separate list that each query reports. The nodes come from one allocator shared by the
 * indexes, which the module object creates and drops.
 */
#include "graphics/gs/QeSiSpatialIndex.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "kernel/QeRxModuleCount.h"
#include "kernel/QeAllocator.h"
#include "kernel/QeError.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeRxDynamicLinker.h"
#include "kernel/QeThreads.h"

QE_RX_DEFINE_MEMBERS(QeSiSpatialIndex, QeRxObject, u"QeSiSpatialIndex", QE_RX_NO_CONS)

// ---------------------------------------------------------------------------
// Query shapes.

bool QeSi::Extent3d::contains(const QeGeExtents3d& box, bool, const QeGeTolerance& tol) const {
  // The box may stick out by t on a side and still count as contained. Growth of the root relies
  // on this same test to decide when to stop.
  const double t = tol.equalVector();
  for (int k = 0; k < 3; ++k)
    if (!(box.minPoint()[k] + t >= minPoint()[k] && box.maxPoint()[k] - t <= maxPoint()[k])) return false;
  return true;
}

// Touching counts, and so does a gap of up to t: with t = 0.01, a shape ending at 10 meets a box
// starting at 10.005, since 9.995 is not above 10. A planar index leaves z out of the comparison.
bool QeSi::Extent3d::intersects(const QeGeExtents3d& box, bool planar, const QeGeTolerance& tol) const {
  const double t = tol.equalVector();
  const int axes = planar ? 2 : 3;
  for (int k = 0; k < axes; ++k)
    if (box.minPoint()[k] - t > maxPoint()[k] || box.maxPoint()[k] + t < minPoint()[k]) return false;
  return true;
}

bool QeSi::BBox::contains(const QeGeExtents3d& box, bool, const QeGeTolerance& tol) const {
  const QeGePoint3d& lo = box.minPoint();
  const QeGePoint3d& hi = box.maxPoint();
  const QeGeTolerance pair(tol.equalVector(), tol.equalVector());
  if (!QeGeBoundBlock3d::contains(lo, pair) || !QeGeBoundBlock3d::contains(hi, pair) ||
      !QeGeBoundBlock3d::contains(QeGePoint3d(lo.x, hi.y, lo.z), pair) ||
      !QeGeBoundBlock3d::contains(QeGePoint3d(hi.x, lo.y, lo.z), pair))
    return false;
  // A box flat in z has only four distinct corners, and these were all tested above.
  if (std::fabs(hi.z - lo.z) <= tol.equalVector()) return true;
  return QeGeBoundBlock3d::contains(QeGePoint3d(lo.x, hi.y, hi.z), pair) &&
         QeGeBoundBlock3d::contains(QeGePoint3d(hi.x, lo.y, hi.z), pair);
}

bool QeSi::BBox::intersects(const QeGeExtents3d& box, bool planar, const QeGeTolerance& tol) const {
  if (isBox()) return Extent3d(QeGeBoundBlock3d::minPoint(), QeGeBoundBlock3d::maxPoint()).intersects(box, planar, tol);
  const QeGeBoundBlock3d other(box.minPoint(), box.maxPoint());
  return !isDisjoint(other, QeGeTolerance(tol.equalVector(), tol.equalVector()));
}

// The base corner and three side vectors fix the whole block, so transforming these four is
// enough. A rotation leaves a block that no longer follows the axes, so it is rebuilt from the
// sides rather than from two corner points.
void QeSi::BBox::transformBy(const QeGeMatrix3d& matrix) {
  QeGePoint3d base;
  QeGeVector3d sides[3];
  get(base, sides[0], sides[1], sides[2]);
  base.transformBy(matrix);
  for (QeGeVector3d& side : sides) side.transformBy(matrix);
  set(base, sides[0], sides[1], sides[2]);
}

// Built on the first call and shared by all callers until the program ends, so the reference may
// be kept but not deleted.
const OverallSpace& QeSi::overallSpace() {
  static const OverallSpace instance;
  return instance;
}

const NoSpace& QeSi::noSpace() {
  static const NoSpace instance;
  return instance;
}

// ---------------------------------------------------------------------------
// The module's node allocator.

namespace {

// The module object that started first; start and stop calls from another object do nothing while
// it is set.
QeRxModule* g_module = nullptr;
// True only when startModule registered the class itself, so that stopModule leaves alone a class
// that was already registered.
bool g_classRegistered = false;
MtEnhAllocator* g_allocator = nullptr;
// Nodes alive: the allocator goes with the module only when none is left.
long g_liveNodes = 0;

// Made on demand, so an index created after the allocator was dropped simply brings a new one into
// being.
MtEnhAllocator& nodeAllocator() {
  if (!g_allocator) g_allocator = new MtEnhAllocator();
  return *g_allocator;
}

// While an index still holds nodes the allocator must stay, because destroy() releases each node
// into it.
void dropAllocatorWhenIdle() {
  if (g_allocator && g_liveNodes == 0) {
    delete g_allocator;
    g_allocator = nullptr;
  }
}

// A node has both children or neither, which is why testing lower alone tells a leaf. An inner
// node can also hold entities: those that straddle its midpoint. The entities are not owned and
// are not deleted with the node. The node does not store its box; whoever descends works it out
// from the root's.
struct IndexNode {
  IndexNode* lower = nullptr;
  IndexNode* upper = nullptr;
  std::vector<QeSiEntity*> entities;

  bool isLeaf() const { return !lower; }
  bool isEmptyLeaf() const { return !lower && entities.empty(); }

  static IndexNode* make() {
    void* memory = nodeAllocator().alloc(sizeof(IndexNode));
    if (!memory) throw std::bad_alloc();
    // Counted only once the memory is there, so a failed allocation does not hold the allocator
    // back.
    ++g_liveNodes;
    return new (memory) IndexNode();
  }
  // Frees the whole subtree, children first. A caller that wants to keep a child must unhook it
  // beforehand, as shrinkRoot does.
  static void destroy(IndexNode* node) {
    if (!node) return;
    destroy(node->lower);
    destroy(node->upper);
    node->~IndexNode();
    nodeAllocator().release(node);
    --g_liveNodes;
  }
};

// Exclusive bound on each coordinate: a box reaching 1e10 itself is already treated as unusable.
constexpr double kLimit = 1e10;
// More growth steps than doubling from the smallest box to the limits needs.
constexpr int kMaxGrowth = 4096;

bool isEmptyBox(const QeGeExtents3d& box) { return !box.isValidExtents(); }

// A usable box: valid and within the limits (NaN fails every test).
bool inLimits(const QeGeExtents3d& box) {
  if (!box.isValidExtents()) return false;
  for (int k = 0; k < 3; ++k)
    if (!(box.minPoint()[k] > -kLimit && box.maxPoint()[k] < kLimit)) return false;
  return true;
}

void setCoord(QeGeExtents3d& box, bool max, int axis, double value) {
  QeGePoint3d lo = box.minPoint(), hi = box.maxPoint();
  (max ? hi : lo)[axis] = value;
  box.set(lo, hi);
}

// The tree hangs from m_root, whose box is m_extents and whose dividing axis is m_rootAxis. These
// three must change together, since every node's box and axis are derived from them on the way
// down.
class IndexImpl : public QeSiSpatialIndex {
public:
  IndexImpl(std::uint32_t flags, std::uint32_t pendingReserve, std::uint8_t depth, std::uint8_t elements,
            double relativeTolerance)
      : m_maxDepth(depth), m_maxElements(elements), m_planar((flags & kPlanar) != 0),
        m_relative(relativeTolerance), m_root(IndexNode::make()), m_flags(flags) {
    if (pendingReserve) m_pending.reserve(pendingReserve);
    recomputeTolerance();
  }
  ~IndexImpl() override { IndexNode::destroy(m_root); }

  // While the index is deferred the entity is only listed, and its box widens m_extents so that
  // the later build starts with a root covering the whole list.
  void insert(QeSiEntity* entity) override {
    QeMutexGuardIf guard(*this, kLockModifications);
    QeGeExtents3d box;
    if (!entity->extents(box) || !inLimits(box)) {
      m_unindexed.push_back(entity);
      return;
    }
    if (m_deferred) {
      // The capacity is zero when the creator asked for no reserve, and again after a build, which
      // swaps the list's storage away.
      if (m_pending.capacity() == 0) m_pending.reserve(1000);
      m_pending.push_back(entity);
      m_extents.addExt(box);
      recomputeTolerance();
      return;
    }
    place(entity, box);
  }

  // Tries the cheap way first: the entity's present box leads down the tree to where it should be.
  // If that fails, the unindexed list and then the whole tree are searched. An entity inserted
  // twice loses one occurrence per call.
  bool remove(QeSiEntity* entity) override {
    QeMutexGuardIf guard(*this, kLockModifications);
    buildIfDeferred();
    QeGeExtents3d box;
    const bool usable = entity->extents(box) && inLimits(box);
    if (usable && !isEmptyBox(m_extents) && guidedRemove(m_root, m_extents, m_rootAxis, box, entity)) {
      settleRoot();
      return true;
    }
    auto it = std::find(m_unindexed.begin(), m_unindexed.end(), entity);
    if (it != m_unindexed.end()) {
      m_unindexed.erase(it);
      return true;
    }
    // Its extents changed since it came in: it is taken out wherever it is.
    if (searchRemove(m_root, entity)) {
      settleRoot();
      return true;
    }
    return false;
  }

  // Logically const, but the first query may have to build the tree, hence the cast. The visitor's
  // flag is true only for entities found in a node box that the shape contains entirely.
  void query(const QeSiShape& shape, QeSiVisitor& visitor) const override {
    auto* self = const_cast<IndexImpl*>(this);
    QeMutexGuardIf guard(*self, kLockQueries);
    self->buildIfDeferred();
    if (!isEmptyBox(m_extents)) queryNode(m_root, m_extents, m_rootAxis, shape, visitor);
    // Nothing is known of where these lie, so they are reported whatever the shape, leaving the
    // decision to the visitor.
    for (QeSiEntity* entity : m_unindexed) visitor.visit(entity, false);
  }

  void clear() override {
    QeMutexGuardIf guard(*this, kLockModifications);
    IndexNode::destroy(m_root);
    // If make() throws, the destructor then finds null instead of a node already freed.
    m_root = nullptr;
    m_root = IndexNode::make();
    m_rootAxis = 0;
    m_extents = QeGeExtents3d();
    m_unindexed.clear();
    m_pending.clear();
    // The index collects again, as when new; the depth and element limits stay as they were set.
    m_deferred = true;
    recomputeTolerance();
  }

  // The limits are read during insertion, so a change affects later inserts and leaves existing
  // nodes as they are.
  void setMaxTreeDepth(std::uint8_t depth) override { m_maxDepth = depth; }
  void setMaxElementsInNode(std::uint8_t count) override { m_maxElements = count; }

  // Gives the root's box, which may be larger than the entities need, because it is made cubic and
  // grows by doubling. Unindexed entities do not count: with only those, the answer is false.
  bool extents(QeGeExtents3d& box) const override {
    auto* self = const_cast<IndexImpl*>(this);
    QeMutexGuardIf guard(*self, kLockQueries);
    self->buildIfDeferred();
    if (isEmptyBox(m_extents)) return false;
    box = m_extents;
    return true;
  }

  unsigned maxTreeDepth() const override { return m_maxDepth; }
  unsigned maxElementsInNode() const override { return m_maxElements; }

  // The pointer is to the member itself, so later changes show through it and it is good only
  // while the index lives.
  const QeGeTolerance* tolerance() const override {
    auto* self = const_cast<IndexImpl*>(this);
    QeMutexGuardIf guard(*self, kLockQueries);
    self->buildIfDeferred();
    return &m_tolerance;
  }

  // For tests: whether the tree has been built.
  bool isDeferred() const { return m_deferred; }

private:
  // The index's section, taken only when the creation flags ask for it and
  // several threads run.
  class QeMutexGuardIf {
  public:
    // Queries and modifications share one section; the two bits only choose which calls take it.
    QeMutexGuardIf(IndexImpl& index, std::uint32_t bit)
        : m_index(index), m_taken((index.m_flags & bit) && index.m_section.lockIfNeeded()) {}
    ~QeMutexGuardIf() { m_index.m_section.unlockTaken(m_taken); }

  private:
    IndexImpl& m_index;
    bool m_taken;
  };

  // Cycles 0, 1, 2, or 0, 1 when planar. grow() steps the other way, and the two must stay
  // inverse.
  int nextAxis(int axis) const { return axis + 1 >= (m_planar ? 2 : 3) ? 0 : axis + 1; }
  double t() const { return m_tolerance.equalVector(); }

  // The absolute tolerance follows the largest coordinate, not the size of the box, as rounding
  // errors do. With a relative value of 1e-9 and a farthest coordinate of -5000 it is 5e-6. With
  // empty extents the relative value serves as the absolute one.
  void recomputeTolerance() {
    double absolute = m_relative;
    if (!isEmptyBox(m_extents)) {
      double largest = 0.0;
      for (int k = 0; k < 3; ++k)
        largest = std::max({largest, std::fabs(m_extents.minPoint()[k]), std::fabs(m_extents.maxPoint()[k])});
      absolute = m_relative * largest;
    }
    m_tolerance = QeGeTolerance(absolute, m_relative);
  }

  // Stretches the shorter sides from the minimum corner, so that halving the axes in turn gives
  // evenly shaped nodes: (0,0,0)-(10,4,2) becomes (0,0,0)-(10,10,10), or (0,0,0)-(10,10,2) when
  // planar. An empty box or a single point is left alone.
  void makeCubic(QeGeExtents3d& box) const {
    if (isEmptyBox(box) || box.minPoint().isEqualTo(box.maxPoint(), QeGeTolerance(0.0, 0.0))) return;
    const int axes = m_planar ? 2 : 3;
    double side = 0.0;
    for (int k = 0; k < axes; ++k) side = std::max(side, box.maxPoint()[k] - box.minPoint()[k]);
    for (int k = 0; k < axes; ++k) setCoord(box, true, k, box.minPoint()[k] + side);
  }

  // 0 lower, 1 upper, -1 straddling the midpoint.
  int sideOf(const QeGeExtents3d& node, int axis, const QeGeExtents3d& box) const {
    // A box must clear the midpoint by more than the tolerance to go down. With a midpoint of 5
    // and a tolerance of 0.1, a box from 5.05 to 6 gives -1 and stays at the node.
    const double mid = (node.minPoint()[axis] + node.maxPoint()[axis]) / 2;
    if (box.minPoint()[axis] > mid + t()) return 1;
    if (box.maxPoint()[axis] < mid - t()) return 0;
    return -1;
  }

  // Must use the same midpoint formula as sideOf, or entities would be looked for in a box other
  // than the one they were sorted by.
  static QeGeExtents3d half(const QeGeExtents3d& node, int axis, int side) {
    QeGeExtents3d result = node;
    const double mid = (node.minPoint()[axis] + node.maxPoint()[axis]) / 2;
    setCoord(result, side == 0, axis, mid);
    return result;
  }

  void place(QeSiEntity* entity, const QeGeExtents3d& box) {
    // The tree is built but holds nothing, so the first box sets the root's box.
    if (isEmptyBox(m_extents)) {
      m_extents = box;
      makeCubic(m_extents);
      recomputeTolerance();
    } else if (m_extents.minPoint().isEqualTo(m_extents.maxPoint(), m_tolerance)) {
      m_extents.addExt(box);
      makeCubic(m_extents);
      recomputeTolerance();
    } else {
      if (m_planar) {
        // The tree does not divide z: its range simply takes the box in.
        QeGeExtents3d wider = m_extents;
        setCoord(wider, false, 2, std::min(m_extents.minPoint().z, box.minPoint().z));
        setCoord(wider, true, 2, std::max(m_extents.maxPoint().z, box.maxPoint().z));
        m_extents = wider;
      }
      // Each step doubles one axis, so several may pass before the axis that is short gets its
      // turn. An entity still outside after the last permitted step goes to the unindexed list.
      int steps = 0;
      while (!QeSi::Extent3d(m_extents).contains(box, m_planar, m_tolerance)) {
        if (++steps > kMaxGrowth) {
          m_unindexed.push_back(entity);
          return;
        }
        grow(box);
      }
    }
    insertAt(m_root, m_extents, m_rootAxis, 0, entity, box);
  }

  // Puts a new root above the old one, doubling the box on one axis towards the entity. From
  // (0,0,0)-(10,10,10) with root axis 0, a box at (32,2,2)-(35,3,3) takes six steps, on z, y, x,
  // z, y, x, and ends with (0,-30,-30)-(40,10,10). An axis that needs no room at its upper end is
  // extended downwards.
  void grow(const QeGeExtents3d& box) {
    // The axis before the root's, so that nextAxis() of the new root gives the old root the axis
    // it was already divided on.
    const int axis = m_rootAxis == 0 ? (m_planar ? 1 : 2) : m_rootAxis - 1;
    IndexNode* fresh = IndexNode::make();
    IndexNode* root;
    // Both nodes are made before anything is linked, so a failed allocation leaves the tree
    // unchanged.
    try {
      root = IndexNode::make();
    } catch (...) {
      IndexNode::destroy(fresh);
      throw;
    }
    double length = m_extents.maxPoint()[axis] - m_extents.minPoint()[axis];
    // A flat side would never grow.
    if (!(length > 0.0)) length = std::max({box.maxPoint()[axis] - box.minPoint()[axis], t(), 1e-10});
    if (m_extents.maxPoint()[axis] < box.maxPoint()[axis]) {
      root->lower = m_root;
      root->upper = fresh;
      setCoord(m_extents, true, axis, m_extents.maxPoint()[axis] + length);
    } else {
      root->upper = m_root;
      root->lower = fresh;
      setCoord(m_extents, false, axis, m_extents.minPoint()[axis] - length);
    }
    m_root = root;
    m_rootAxis = axis;
    recomputeTolerance();
  }

  // Descends until a leaf has room, the depth limit is reached at a leaf, or the box straddles a
  // midpoint. The element limit therefore binds only leaves above the depth limit; straddlers
  // gather at a node in whatever number.
  void insertAt(IndexNode* node, QeGeExtents3d nodeBox, int axis, int depth, QeSiEntity* entity,
                const QeGeExtents3d& box) {
    for (;;) {
      if (node->isLeaf() && (node->entities.size() < m_maxElements || depth >= static_cast<int>(m_maxDepth))) {
        node->entities.push_back(entity);
        return;
      }
      const int side = sideOf(nodeBox, axis, box);
      if (side < 0) {
        node->entities.push_back(entity);
        return;
      }
      if (node->isLeaf()) {
        // The full leaf first passes its own entities down. makeChildren then covers the case
        // where they all stayed, since the new entity needs a child to go to.
        split(node, nodeBox, axis, depth);
        makeChildren(node);
      }
      nodeBox = half(nodeBox, axis, side);
      node = side ? node->upper : node->lower;
      axis = nextAxis(axis);
      ++depth;
    }
  }

  // isLeaf() looks at lower, so lower is linked last: if the second allocation throws, the node is
  // still a proper leaf.
  static void makeChildren(IndexNode* node) {
    if (node->lower) return;
    IndexNode* lower = IndexNode::make();
    try {
      node->upper = IndexNode::make();
    } catch (...) {
      IndexNode::destroy(lower);
      throw;
    }
    node->lower = lower;
  }

  void split(IndexNode* node, const QeGeExtents3d& nodeBox, int axis, int depth) {
    std::vector<QeSiEntity*> staying;
    std::vector<QeSiEntity*> moving;
    moving.swap(node->entities);
    for (QeSiEntity* entity : moving) {
      QeGeExtents3d box;
      // The extents are asked for afresh, as the tree does not store them. An entity that no
      // longer has a usable box stays at this node.
      const int side = entity->extents(box) && inLimits(box) ? sideOf(nodeBox, axis, box) : -1;
      if (side < 0) {
        staying.push_back(entity);
        continue;
      }
      makeChildren(node);
      // May split the child in turn; the growing depth ends this at the limit.
      insertAt(side ? node->upper : node->lower, half(nodeBox, axis, side), nextAxis(axis), depth + 1, entity, box);
    }
    node->entities.swap(staying);
  }

  // No further tests are needed below a contained node. The loop follows the upper children, so
  // only the lower ones cost recursion.
  void visitAll(const IndexNode* node, QeSiVisitor& visitor) const {
    for (; node; node = node->upper) {
      for (QeSiEntity* entity : node->entities) visitor.visit(entity, true);
      visitAll(node->lower, visitor);
    }
  }

  void queryNode(const IndexNode* node, const QeGeExtents3d& nodeBox, int axis, const QeSiShape& shape,
                 QeSiVisitor& visitor) const {
    if (!shape.intersects(nodeBox, m_planar, m_tolerance)) return;
    if (shape.contains(nodeBox, m_planar, m_tolerance)) {
      visitAll(node, visitor);
      return;
    }
    for (QeSiEntity* entity : node->entities) {
      QeGeExtents3d box;
      // An entity that cannot give its extents now is reported rather than silently missed.
      if (!entity->extents(box) || shape.intersects(box, m_planar, m_tolerance)) visitor.visit(entity, false);
    }
    if (node->lower) {
      queryNode(node->lower, half(nodeBox, axis, 0), nextAxis(axis), shape, visitor);
      queryNode(node->upper, half(nodeBox, axis, 1), nextAxis(axis), shape, visitor);
    }
  }

  static bool eraseFrom(IndexNode* node, QeSiEntity* entity) {
    auto it = std::find(node->entities.begin(), node->entities.end(), entity);
    if (it == node->entities.end()) return false;
    node->entities.erase(it);
    return true;
  }

  // Folds only when both halves are empty leaves, as a node cannot have a single child. The
  // removals call it while returning up the path, so a whole emptied branch collapses from the
  // bottom.
  static void dropEmptyChildren(IndexNode* node) {
    if (node->lower && node->lower->isEmptyLeaf() && node->upper->isEmptyLeaf()) {
      IndexNode::destroy(node->lower);
      IndexNode::destroy(node->upper);
      node->lower = node->upper = nullptr;
    }
  }

  static bool searchRemove(IndexNode* node, QeSiEntity* entity) {
    bool found = eraseFrom(node, entity);
    if (!found && node->lower) found = searchRemove(node->lower, entity) || searchRemove(node->upper, entity);
    dropEmptyChildren(node);
    return found;
  }

  // Follows the box down as insertion would, then searches everything below the node where the box
  // straddles. That search is needed because the tolerance may have grown since the insertion: an
  // entity that once cleared the midpoint can now count as straddling it.
  bool guidedRemove(IndexNode* node, const QeGeExtents3d& nodeBox, int axis, const QeGeExtents3d& box,
                    QeSiEntity* entity) {
    const int side = node->isLeaf() ? -1 : sideOf(nodeBox, axis, box);
    bool found;
    if (side < 0)
      found = searchRemove(node, entity);
    else
      found = guidedRemove(side ? node->upper : node->lower, half(nodeBox, axis, side), nextAxis(axis), box, entity);
    dropEmptyChildren(node);
    return found;
  }

  // Undoes growth that is no longer needed, as many levels as possible. With nothing left, the
  // extents are emptied too, so that the next insert starts from its own box and not from an old,
  // distant one.
  void settleRoot() {
    while (shrinkRoot(0) || shrinkRoot(1)) {
    }
    if (m_root->isEmptyLeaf()) {
      m_extents = QeGeExtents3d();
      recomputeTolerance();
    }
  }

  // The root gives way to its one non-empty half.
  bool shrinkRoot(int side) {
    IndexNode* root = m_root;
    // Entities held by the root itself straddle its midpoint and would fit in neither half.
    if (!root->entities.empty() || !root->lower) return false;
    IndexNode* empty = side ? root->upper : root->lower;
    IndexNode* other = side ? root->lower : root->upper;
    if (!empty->isEmptyLeaf() || other->isEmptyLeaf()) return false;
    const double mid = (m_extents.minPoint()[m_rootAxis] + m_extents.maxPoint()[m_rootAxis]) / 2;
    // The reverse of grow(): side names the empty half, so with a root from 0 to 40 and side 1 the
    // box becomes 0 to 20.
    setCoord(m_extents, side == 1, m_rootAxis, mid);
    // Unhooked first, because destroy() would otherwise free the half that becomes the new root.
    root->lower = root->upper = nullptr;
    IndexNode::destroy(root);
    IndexNode::destroy(empty);
    m_root = other;
    m_rootAxis = nextAxis(m_rootAxis);
    recomputeTolerance();
    return true;
  }

  // Must run before anything reads the tree. The root's box is settled before the first insertAt,
  // because the nodes' boxes all follow from it.
  void buildIfDeferred() {
    if (!m_deferred) return;
    makeCubic(m_extents);
    m_deferred = false;
    recomputeTolerance();
    if (!isEmptyBox(m_extents)) {
      const double diagonal = (m_extents.maxPoint() - m_extents.minPoint()).length();
      for (int k = 0; k < (m_planar ? 2 : 3); ++k) {
        const double length = m_extents.maxPoint()[k] - m_extents.minPoint()[k];
        // Gives a flat side some width to divide. In a planar index with everything at x = y = 5
        // and z from 0 to 4, the diagonal is 4, so x and y each become 3 to 7. For a single point
        // the diagonal is 0 and nothing changes.
        if (std::fabs(length) <= t()) {
          setCoord(m_extents, false, k, m_extents.minPoint()[k] - diagonal / 2);
          setCoord(m_extents, true, k, m_extents.maxPoint()[k] + diagonal / 2);
        }
      }
    }
    std::vector<QeSiEntity*> pending;
    pending.swap(m_pending);
    for (QeSiEntity* entity : pending) {
      QeGeExtents3d box;
      // Asked again because an entity may have changed while it waited.
      if (!entity->extents(box) || !inLimits(box))
        m_unindexed.push_back(entity);
      else
        insertAt(m_root, m_extents, m_rootAxis, 0, entity, box);
    }
  }

  std::uint32_t m_maxDepth;
  std::uint32_t m_maxElements;
  bool m_planar;
  double m_relative;
  // Absolute tolerance as the equal-vector value, relative as the other.
  QeGeTolerance m_tolerance;
  // While deferred, the union of the pending boxes; once built, the root's box.
  QeGeExtents3d m_extents;
  IndexNode* m_root;
  std::vector<QeSiEntity*> m_unindexed;
  int m_rootAxis = 0;
  std::vector<QeSiEntity*> m_pending;
  bool m_deferred = true;
  std::uint32_t m_flags;
  QeMutexAux m_section;
};

}  // namespace

// The index starts empty and deferred. A pendingReserve of 0 leaves the reservation to the first
// insert, and maxTreeDepth counts the root as level 0.
QeSiSpatialIndexPtr createSpatialIndex(std::uint32_t flags, std::uint32_t pendingReserve, std::uint8_t maxTreeDepth,
                                       std::uint8_t maxElementsInNode, double relativeTolerance) {
  return QeSiSpatialIndexPtr(
      new QeRxObjectImpl<IndexImpl>(flags, pendingReserve, maxTreeDepth, maxElementsInNode, relativeTolerance),
      kQeAdoptRef);
}

// ---------------------------------------------------------------------------
// The module.

void QeSiModuleObject::startModule() {
  if (g_module && g_module != this) return;
  g_module = this;
  nodeAllocator();
  if (!QeSiSpatialIndex::desc()) {
    QeSiSpatialIndex::rxInit();
    g_classRegistered = true;
  }
}

void QeSiModuleObject::stopModule() {
  if (g_module && g_module != this) return;
  // Only the registration made by startModule is undone, and the flag is cleared so that a second
  // stop does not repeat it.
  if (g_classRegistered) QeSiSpatialIndex::rxUninit();
  g_classRegistered = false;
  dropAllocatorWhenIdle();
  g_module = nullptr;
}

QeRxModule* QeSiModuleEntry(const QeString& requestedName) {
  return QeRxStaticModule<QeSiModuleObject>::createModule(requestedName);
}

QeRxModule* qesiModule() { return qeLoadCountedModule(g_module, QeString(kQeSiModuleName), &QeSiModuleEntry); }

long qesiObtainModule() { return qeObtainCountedModule(g_module, QeString(kQeSiModuleName), &QeSiModuleEntry); }

long qesiReleaseModule() { return qeReleaseCountedModule(g_module); }

namespace {
// The graphics module obtains the index when it starts, and the database
// module starts it before anything of this library runs: the way is laid
// while the program itself starts.
[[maybe_unused]] const bool g_indexUseInstalled =
    (qegiSetSpatialIndexUse(&qesiObtainModule, &qesiReleaseModule), true);
}  // namespace
