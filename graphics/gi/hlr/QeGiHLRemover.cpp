/*
 * Collects the polylines and triangles that the simplifier makes of the geometry drawn through the
 * node, then cuts the lines against the triangles in process(). Shells and meshes are copied
 * first, because the collected triangles point into those copies. process() sorts the triangles
 * into a box tree, fetches for each segment the triangles that could cover it, and gathers the
 * covered stretches as parameter intervals from 0 to 1 along the segment. The gaps between the
 * intervals become the visible pieces. Several threads may share the cutting, each with its own
 * buffers; drawing the result happens afterwards on the calling thread.
 */
#include "graphics/gi/hlr/QeGiHLRemover.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "graphics/gi/QeGiModule.h"
#include "graphics/gi/QeGiPathNode.h"
#include "graphics/gi/QeGiTraits.h"
#include "kernel/QeError.h"
#include "kernel/QeRxDynamicLinker.h"

QE_GI_DEFINE_MEMBERS(QeGiHlrResults, QeRxObject, kQeGiClassHlrResults)
QE_GI_DEFINE_MEMBERS(QeGiHLRemover, QeGiConveyorNode, kQeGiClassHLRemover)

namespace {

// Triangles thinner than this in x or y hide nothing.
constexpr double kThin = 1e-10;
// The tolerance of the triangle search.
constexpr double kSearchTolerance = 1e-10;

// The render mode in which the simplifier sends both the faces and the
// edges of filled area geometry.
constexpr std::int32_t kFacesAndEdges = 5;

// Sets the simplifier's render mode for one block and puts the former mode back in the destructor,
// so it is restored even when triangleOut() throws on a bad index.
class RenderModeScope {
public:
  RenderModeScope(QeGiGeometrySimplifier& simplifier, std::int32_t mode)
      : m_simplifier(simplifier), m_saved(simplifier.renderMode()) {
    simplifier.setRenderMode(mode);
  }
  ~RenderModeScope() { m_simplifier.setRenderMode(m_saved); }
  RenderModeScope(const RenderModeScope&) = delete;
  RenderModeScope& operator=(const RenderModeScope&) = delete;

private:
  QeGiGeometrySimplifier& m_simplifier;
  std::int32_t m_saved;
};

}  // namespace

// The indexed triangles as a tree of boxes, built once per process() (the
// triangles do not change while the lines are worked through).
class QeGiHLRemoverImpl::Index {
public:
  // An empty list builds no nodes at all, so extents(), which reads the root unconditionally, may
  // be called only when empty() is false.
  explicit Index(std::vector<const Triangle*> triangles) : m_items(std::move(triangles)) {
    if (!m_items.empty()) build(0, m_items.size());
  }
  bool empty() const { return m_items.empty(); }
  // The box of every indexed triangle.
  void extents(double lo[3], double hi[3]) const {
    for (int k = 0; k < 3; ++k) {
      lo[k] = m_nodes[0].lo[k];
      hi[k] = m_nodes[0].hi[k];
    }
  }
  // Every triangle whose box meets the segment's in x and y and is not
  // wholly behind it.
  template <class Visit>
  void query(const double lo[3], const double hi[3], bool invertZ, Visit visit) const {
    if (m_items.empty()) return;
    std::vector<std::size_t> stack{0};
    while (!stack.empty()) {
      const Node& node = m_nodes[stack.back()];
      stack.pop_back();
      // A box that misses the segment prunes its whole subtree, since every child box lies inside
      // its parent's.
      if (!meets(node.lo, node.hi, lo, hi, invertZ)) continue;
      if (node.left == 0) {
        for (std::size_t i = node.first; i < node.last; ++i) {
          const Triangle* t = m_items[i];
          // The leaf box covers up to eight triangles together, so each one is tested again by its
          // own box before it is reported.
          if (meets(t->min, t->max, lo, hi, invertZ)) visit(t);
        }
        continue;
      }
      stack.push_back(node.left);
      stack.push_back(node.right);
    }
  }

private:
  struct Node {
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    std::size_t first = 0, last = 0;
    // 0: a leaf (the root, at 0, is no one's child).
    std::size_t left = 0, right = 0;
  };
  // Compares x and y both ways but depth one way only: a triangle wholly in front of the segment
  // can still hide it, one wholly behind cannot. With invertZ the smaller z is nearer, so the test
  // uses the triangle's lowest z instead of its highest.
  static bool meets(const double* elo, const double* ehi, const double* lo, const double* hi, bool invertZ) {
    const double tol = kSearchTolerance;
    if (elo[0] - tol > hi[0] || ehi[0] + tol < lo[0] || elo[1] - tol > hi[1] || ehi[1] + tol < lo[1]) return false;
    return invertZ ? !(elo[2] - tol > hi[2]) : !(ehi[2] + tol < lo[2]);
  }
  // Makes the node for items [first, last) and returns its position in m_nodes. The range must not
  // be empty, as the box starts from its first item.
  std::size_t build(std::size_t first, std::size_t last) {
    Node box;
    for (int k = 0; k < 3; ++k) {
      box.lo[k] = m_items[first]->min[k];
      box.hi[k] = m_items[first]->max[k];
    }
    for (std::size_t i = first; i < last; ++i)
      for (int k = 0; k < 3; ++k) {
        box.lo[k] = std::min(box.lo[k], m_items[i]->min[k]);
        box.hi[k] = std::max(box.hi[k], m_items[i]->max[k]);
      }
    box.first = first;
    box.last = last;
    // The node is stored before its children are built, which puts the root at 0 and lets a left
    // index of 0 mean a leaf.
    const std::size_t at = m_nodes.size();
    m_nodes.push_back(box);
    // Splits at the median by count, not by position, so both halves shrink even when all boxes
    // coincide and the recursion ends. Twenty triangles split into 10 and 10, then each ten into 5
    // and 5, which stay leaves.
    if (last - first > 8) {
      const int axis = box.hi[0] - box.lo[0] >= box.hi[1] - box.lo[1] ? 0 : 1;
      const std::size_t middle = first + (last - first) / 2;
      const auto begin = m_items.begin();
      std::nth_element(begin + static_cast<std::ptrdiff_t>(first), begin + static_cast<std::ptrdiff_t>(middle),
                       begin + static_cast<std::ptrdiff_t>(last), [axis](const Triangle* a, const Triangle* b) {
                         // The sum of min and max is twice the box centre, which orders the
                         // triangles just as the centre would.
                         return a->min[axis] + a->max[axis] < b->min[axis] + b->max[axis];
                       });
      const std::size_t left = build(first, middle);
      const std::size_t right = build(middle, last);
      // Addressed by index because the recursive calls append to m_nodes and may move its storage;
      // a reference taken before them would dangle.
      m_nodes[at].left = left;
      m_nodes[at].right = right;
    }
    return at;
  }

  std::vector<const Triangle*> m_items;
  std::vector<Node> m_nodes;
};

// Scratch space that one thread reuses from segment to segment to save allocations. The candidates
// and both interval lists are refilled per segment, while visible and hidden grow over a whole
// polyline.
struct QeGiHLRemoverImpl::Buffers {
  Buffers() {
    candidates.reserve(100);
    visible.reserve(100);
    hidden.reserve(100);
  }
  std::vector<const Triangle*> candidates;
  std::vector<QeGePoint3d> visible;
  std::vector<QeGePoint3d> hidden;
  Intervals d;
  Intervals e;
};

// The work of one process() call, shared by every thread that runs it: each
// takes the next line record until none is left. A record is worked on by
// one thread; the triangles and their index are only read.
class QeGiHLRemoverImpl::Proc : public QeApcAtom {
public:
  explicit Proc(QeGiHLRemoverImpl& node) : m_node(node), m_end(node.m_lines.size()) {}
  void run(void*) override {
    Buffers buffers;
    for (;;) {
      std::size_t at = 0;
      {
        // The lock covers only the taking of an index. The cutting itself runs unlocked, which
        // works because no two threads get the same record and m_lines is not resized meanwhile.
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_cursor == m_end) return;
        at = m_cursor++;
      }
      LineRecord& record = m_node.m_lines[at];
      if (!record.points.empty()) m_node.processPolyline(record, buffers);
    }
  }

private:
  QeGiHLRemoverImpl& m_node;
  std::mutex m_lock;
  std::size_t m_cursor = 0;
  const std::size_t m_end;
};

// Keeps the three corner pointers and works out the bounding box. For x values 3, 1, 2 the nested
// choices give min 1 and max 3. The box is not updated later, so the corners must not change
// afterwards.
void QeGiHLRemoverImpl::Triangle::set(const QeGePoint3d* a, const QeGePoint3d* b, const QeGePoint3d* c) {
  v[0] = a;
  v[1] = b;
  v[2] = c;
  for (int k = 0; k < 3; ++k) {
    const double pa = (*a)[k], pb = (*b)[k], pc = (*c)[k];
    min[k] = pb > pa ? (pc < pa ? pc : pa) : (pb > pc ? pc : pb);
    max[k] = pb < pa ? (pa < pc ? pc : pa) : (pb < pc ? pc : pb);
  }
}

// ---- the results iterator

namespace {

// Walks the line records of a node, with the record count fixed when it is attached. The records
// are not copied: a returned pointer refers to the node's own list and lasts only until that list
// is cleared.
class DataIterator : public QeGiHlrResults {
public:
  void attach(QeGiHLRemoverImpl* node) {
    m_hold = static_cast<QeGiHLRemover*>(node);
    m_node = node;
    m_end = node->lines().size();
    m_cursor = 0;
  }
  const LineRecord* next() override {
    if (m_cursor >= m_end) return nullptr;
    // The node may have been cleared since attach(); the iterator then throws instead of reading
    // past the end of the shorter list.
    if (m_cursor >= m_node->lines().size()) throw QeError(eQeInvalidIndex);
    return &m_node->lines()[m_cursor++];
  }
  void reset() override { m_cursor = 0; }
  QeRxClass* classDescriptor() const override { return qegiClassAt(kQeGiClassHlrResults); }

private:
  QeSmartPtr<QeGiHLRemover> m_hold;
  const QeGiHLRemoverImpl* m_node = nullptr;
  std::size_t m_cursor = 0;
  std::size_t m_end = 0;
};

}  // namespace

// ---- node

QeRxClass* QeGiHLRemoverImpl::classDescriptor() const { return qegiClassAt(kQeGiClassHLRemover); }

QeRxObject* QeGiHLRemoverImpl::queryProtocol(const QeRxClass* pClass) const {
  if (QeRxObject* answer = QeRxQueryOwnProtocol(this, qegiClassAt(kQeGiClassHLRemover), pClass)) return answer;
  return QeGiHLRemover::queryProtocol(pClass);
}

QeGiHLRemoverImpl::QeGiHLRemoverImpl() = default;

QeGiHLRemoverImpl::~QeGiHLRemoverImpl() = default;

// Both base classes keep a draw context of their own, so both have to be told.
void QeGiHLRemoverImpl::setDrawContext(QeGiConveyorContext* context) {
  QeGiConveyorNodeImpl::setDrawContext(context);
  QeGiGeometrySimplifier::setDrawContext(context);
}

void QeGiHLRemoverImpl::setEnabled(bool enabled) {
  // attachThreadPool() leaves the count at 1 or more, so the module is looked up on the first
  // successful enabling only. If it throws, m_enabled is still false and the count still 0, and
  // the next call tries again.
  if (enabled && !m_enabled && m_threadCount == 0) attachThreadPool();
  m_enabled = enabled;
  // linkTarget() reads m_enabled, so the flag has to be set before the sources are linked again.
  setSourcesDest(linkTarget());
}

void QeGiHLRemoverImpl::attachThreadPool() {
  QeRxModulePtr module = GetDynamicLinker()->loadApplicationModule(QeString(u"ThreadPool"), true);
  m_threadPool.release();
  if (module) {
    auto* pool = dynamic_cast<QeRxThreadPoolService*>(module.get());
    if (!pool) QeThrowNotThatKindOfClass(module->classDescriptor(), QeRxThreadPoolService::desc());
    m_threadPool = pool;
  }
  // A pool that reports no threads still counts as 1, which keeps 0 free to mean that no lookup
  // has been done.
  m_threadCount = m_threadPool ? static_cast<std::uint32_t>(std::max(m_threadPool->numThreads(), 1)) : 1;
}

QeGiHlrResultsPtr QeGiHLRemoverImpl::results(std::uint32_t* count) {
  if (count) *count = static_cast<std::uint32_t>(m_lines.size());
  auto* iterator = new QeRxObjectImpl<DataIterator>();
  // The smart pointer takes over the reference from new before attach() runs, so the iterator is
  // released if that throws.
  QeGiHlrResultsPtr answer(static_cast<QeGiHlrResults*>(iterator), kQeAdoptRef);
  iterator->attach(this);
  return answer;
}

void QeGiHLRemoverImpl::dropGeometry() {
  // Triangles point into the vertex copies: both go together.
  m_index.reset();
  m_triangles.clear();
  m_vertexArrays.clear();
}

// The traits keys are left in place: they are shared between records and stay for later drawing.
void QeGiHLRemoverImpl::clear() {
  m_lines.clear();
  dropGeometry();
}

// Returns the one shared key for the current marker, colour and lineweight, adding it in sorted
// position if it is new. The keys are held by unique_ptr, so inserting shifts only the pointers
// and the addresses kept in line records stay valid.
const QeGiHLRemoverImpl::TraitsKey* QeGiHLRemoverImpl::currentKey() {
  TraitsKey key;
  if (QeGiConveyorContext* context = QeGiGeometrySimplifier::drawContext()) {
    const QeGiSubEntityTraitsData& traits = context->effectiveTraits();
    key.marker = traits.selectionMarker;
    // The marker of the current path takes precedence over the one in the traits.
    if (const QeGiPathNode* path = context->currentGiPath()) key.marker = path->selectionMarker();
    key.color = traits.color;
    key.lineWeight = traits.lineWeight;
  }
  auto less = [](const TraitsKey& a, const TraitsKey& b) {
    if (a.marker != b.marker) return a.marker < b.marker;
    if (a.color.rawColor() != b.color.rawColor()) return a.color.rawColor() < b.color.rawColor();
    return a.lineWeight < b.lineWeight;
  };
  auto at = std::lower_bound(m_traitsKeys.begin(), m_traitsKeys.end(), key,
                             [&](const std::unique_ptr<TraitsKey>& k, const TraitsKey& v) { return less(*k, v); });
  if (at != m_traitsKeys.end() && !less(key, **at)) return at->get();
  return m_traitsKeys.insert(at, std::make_unique<TraitsKey>(key))->get();
}

// Stores a copy of the points with the traits in force now, since both may have changed by the
// time process() runs. A single point is stored too, but it has no segment and so yields no piece.
void QeGiHLRemoverImpl::polylineOut(std::int32_t count, const QeGePoint3d* points) {
  if (count <= 0 || !points) return;
  LineRecord& record = m_lines.emplace_back();
  record.traits = currentKey();
  record.points.assign(points, points + count);
}

void QeGiHLRemoverImpl::shellProc(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
                                  const std::int32_t* faceList, const QeGiEdgeData* edgeData,
                                  const QeGiFaceData* faceData, const QeGiVertexData* vertexData) {
  if (vertexCount <= 0 || !vertices) return;
  // The copy must exist before the base call, because triangleOut() takes addresses inside it.
  // Appending to the deque leaves the earlier copies where they are, so older triangles remain
  // valid.
  const std::vector<QeGePoint3d>& copy = m_vertexArrays.emplace_back(vertices, vertices + vertexCount);
  // Faces and edges both: the faces hide, the edges are what is seen.
  QeGiTraitsScope scope(QeGiGeometrySimplifier::drawContext());
  if (scope.active()) {
    scope.setFillType(kQeGiFillAlways);
    notifyTraits();
  }
  RenderModeScope mode(*this, kFacesAndEdges);
  QeGiGeometrySimplifier::shellProc(vertexCount, copy.data(), faceListSize, faceList, edgeData, faceData, vertexData);
}

void QeGiHLRemoverImpl::meshProc(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices,
                                 const QeGiEdgeData* edgeData, const QeGiFaceData* faceData,
                                 const QeGiVertexData* vertexData) {
  if (rows <= 0 || columns <= 0 || !vertices) return;
  // Multiplied in 64 bits because two 32-bit sizes can overflow: 50000 by 50000 gives 2500000000,
  // which is above 2147483647 and throws before anything is copied.
  const std::int64_t count = static_cast<std::int64_t>(rows) * columns;
  if (count > 0x7FFFFFFF) throw QeError(eQeInvalidInput);
  const std::vector<QeGePoint3d>& copy = m_vertexArrays.emplace_back(vertices, vertices + count);
  QeGiTraitsScope scope(QeGiGeometrySimplifier::drawContext());
  if (scope.active()) {
    scope.setFillType(kQeGiFillAlways);
    notifyTraits();
  }
  RenderModeScope mode(*this, kFacesAndEdges);
  QeGiGeometrySimplifier::meshProc(rows, columns, copy.data(), edgeData, faceData, vertexData);
}

void QeGiHLRemoverImpl::triangleOut(const std::int32_t* indices, const QeGeVector3d* normal) {
  (void)normal;
  const QeGePoint3d* v = vertexList();
  if (!v || !indices || m_vertexArrays.empty()) return;
  const std::vector<QeGePoint3d>& copy = m_vertexArrays.back();
  // The vertices are those of the primitive in hand, which is the last copy.
  if (v != copy.data()) return;
  for (int k = 0; k < 3; ++k)
    if (indices[k] < 0 || static_cast<std::size_t>(indices[k]) >= copy.size()) throw QeError(eQeInvalidIndex);
  Triangle& t = m_triangles.emplace_back();
  t.set(&copy[static_cast<std::size_t>(indices[0])], &copy[static_cast<std::size_t>(indices[1])],
        &copy[static_cast<std::size_t>(indices[2])]);
}

void QeGiHLRemoverImpl::query(const QeGePoint3d& a, const QeGePoint3d& b, std::vector<const Triangle*>& out) const {
  out.clear();
  if (!m_index) return;
  const double lo[3] = {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
  const double hi[3] = {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
  const bool invert = m_invertZ;
  // The comparison follows the viewing direction: by highest z downwards normally, by lowest z
  // upwards with invertZ. The index reports triangles in tree order, so each is inserted at its
  // sorted place.
  m_index->query(lo, hi, invert, [&](const Triangle* t) {
    // Nearest first: a covered segment is given up soonest.
    auto at = std::lower_bound(out.begin(), out.end(), t, [invert](const Triangle* x, const Triangle* y) {
      return invert ? x->min[2] < y->min[2] : x->max[2] > y->max[2];
    });
    out.insert(at, t);
  });
}

// Runs in a fixed order: index and tolerances first, as the cutting reads them, then the cutting,
// then the drawing. The collected triangles are gone afterwards in every case; the line records
// stay only when there is no destination.
void QeGiHLRemoverImpl::process() {
  std::vector<const Triangle*> indexed;
  for (const Triangle& t : m_triangles)
    if (t.max[0] - t.min[0] > kThin && t.max[1] - t.min[1] > kThin) indexed.push_back(&t);
  m_index = std::make_unique<Index>(std::move(indexed));
  if (m_index->empty()) {
    m_xyTolerance = m_zTolerance = m_tolerance;
  } else {
    double lo[3], hi[3];
    m_index->extents(lo, hi);
    // Scaled by the size of the coordinates, but never below the base
    // tolerance: a drawing flat at z = 0 would otherwise hide the edges of
    // its own faces (equal depths count as behind without a margin).
    m_xyTolerance = m_tolerance * std::max({1.0, std::fabs(lo[0]), std::fabs(lo[1]), std::fabs(hi[0]), std::fabs(hi[1])});
    // With depths from -20 to 300 the margin is 1e-9 * 300 = 3e-7; with all depths between -1 and
    // 1 it stays 1e-9.
    m_zTolerance = m_tolerance * std::max({1.0, std::fabs(lo[2]), std::fabs(hi[2])});
  }
  // Never more threads than lines. With no lines the result is 0, which takes the serial branch
  // and does nothing.
  const std::size_t threads = std::min<std::size_t>(std::max<std::uint32_t>(m_threadCount, 1), m_lines.size());
  if (threads < 2 || !m_threadPool) {
    Buffers buffers;
    for (LineRecord& record : m_lines) {
      // Records not reached after an abort have no visible pieces yet, so the drawing loop below
      // skips them.
      if (aborted()) break;
      processPolyline(record, buffers);
    }
  } else {
    Proc proc(*this);
    QeApcQueuePtr queue = m_threadPool->newQueue(static_cast<int>(threads));
    for (std::size_t i = 0; i < threads && !aborted(); ++i) queue->addAtom(&proc, this);
    // The atom lives on this stack frame and works on m_lines, so the wait has to come before the
    // block ends and before the records are drawn.
    queue->wait();
  }
  if (&destGeometry() != &qegiEmptyGeometry()) {
    QeGiConveyorContext* context = QeGiGeometrySimplifier::drawContext();
    QeGiSubEntityTraits* traits = context ? context->traitsFace() : nullptr;
    if (traits) traits->setFillType(kQeGiFillNever);
    for (const LineRecord& record : m_lines) {
      if (record.visible.empty()) continue;
      if (traits && record.traits) {
        traits->setLineWeight(static_cast<std::int16_t>(record.traits->lineWeight));
        traits->setTrueColor(record.traits->color);
        notifyTraits();
      }
      // The points come in pairs, so the step is 2: joining neighbouring pairs would draw across
      // the hidden gaps.
      for (std::size_t i = 0; i + 1 < record.visible.size(); i += 2)
        destGeometry().polylineProc(2, &record.visible[i], nullptr, nullptr, -1);
    }
    clear();
  }
  dropGeometry();
}

// Cuts a polyline segment by segment and replaces its points with the hidden pairs, or with
// nothing. The input is consumed, so anything that needs the line as drawn must read it earlier.
void QeGiHLRemoverImpl::processPolyline(LineRecord& record, Buffers& buffers) {
  const std::size_t n = record.points.size();
  buffers.visible.clear();
  buffers.hidden.clear();
  if (n >= 2) {
    // Room for one whole piece per segment, two points each; a segment cut into several pieces
    // makes the buffer grow.
    buffers.visible.reserve(2 * n - 2);
    if (m_keepHidden) buffers.hidden.reserve(2 * n - 2);
    for (std::size_t i = 0; i + 1 < n; ++i) {
      query(record.points[i], record.points[i + 1], buffers.candidates);
      processSegment(record, i, buffers);
    }
  }
  record.visible = buffers.visible;
  if (m_keepHidden)
    record.points = buffers.hidden;
  else
    record.points.clear();
}

// Appends the visible pieces of segment i to the buffers, and its hidden pieces when they are
// kept. The candidates must already be those that query() found for this same segment.
void QeGiHLRemoverImpl::processSegment(LineRecord& record, std::size_t i, Buffers& buffers) {
  const QeGePoint3d p = record.points[i];
  const QeGePoint3d q = record.points[i + 1];
  const QeGeVector3d d = q - p;
  const double k = m_tolerance;
  if (buffers.candidates.empty()) {
    buffers.visible.push_back(p);
    buffers.visible.push_back(q);
    return;
  }
  const bool hiddenMode = m_keepHidden;
  if (hiddenMode) buffers.e.clear();
  // A segment with no real length in x and y has no usable direction in projection and is handled
  // by the probe further down.
  if (std::fabs(d.x) > m_xyTolerance || std::fabs(d.y) > m_xyTolerance) {
    Intervals& hiddenParts = buffers.d;
    hiddenParts.clear();
    bool visibleMode = true;
    for (const Triangle* t : buffers.candidates) {
      double t0 = 0.0, t1 = 0.0;
      bool onEdge = false;
      const int r = segmentHiddenPart(p, d, *t, t0, t1, hiddenMode ? &onEdge : nullptr);
      if (hiddenMode) {
        // A segment wholly hidden while running along a triangle's edge is dropped from both
        // outputs. Nothing has been appended yet, as the pieces are emitted only after the loop.
        if (r == 0 && onEdge) return;
        if (r == 0) hiddenParts.assign(1, {0.0, 1.0});
        if (r == 1 && onEdge) {
          addInterval(buffers.e, t0, t1, k);
          if (buffers.e.front().first - k < 0.0 && buffers.e.front().second + k > 1.0) return;
        }
      }
      if (visibleMode) {
        if (r == 0) {
          visibleMode = false;
        } else if (r == 1) {
          addInterval(hiddenParts, t0, t1, k);
          if (hiddenParts.front().first - k < 0.0 && hiddenParts.front().second + k > 1.0) visibleMode = false;
        }
      }
      // Without hidden output a full cover settles the matter. With it the loop goes on, because a
      // later triangle may still show that the segment runs along an edge.
      if (!visibleMode && !hiddenMode) return;
    }
    if (visibleMode && emitPieces(p, d, hiddenParts, buffers.visible, k)) return;
    if (hiddenMode) {
      // Turns the hidden stretches into the ones to leave out. With [0.2, 0.6] hidden the list
      // becomes [0, 0.2] and [0.6, 1], and emitPieces() then emits 0.2 to 0.6. The stretches along
      // triangle edges are added so that they are left out as well.
      complementIntervals(hiddenParts, k);
      for (const auto& interval : buffers.e) addInterval(hiddenParts, interval.first, interval.second, k);
      emitPieces(p, d, hiddenParts, buffers.hidden, k);
    }
    return;
  }
  // Seen end on: a short probe at the end nearest the viewer.
  const double h = (d.z < 0.0) == m_invertZ ? q.z : p.z;
  const QeGePoint3d probe(p.x, p.y, h);
  const QeGeVector3d along(3.0 * m_xyTolerance, 0.0, 0.0);
  for (const Triangle* t : buffers.candidates) {
    double t0 = 0.0, t1 = 0.0;
    const int r = segmentHiddenPart(probe, along, *t, t0, t1, nullptr);
    // Only the start of the probe stands for the line, so a partial cover counts only when its
    // interval contains parameter 0 within the tolerance.
    if (r == 0 || (r == 1 && t0 < k && t1 > -k)) return;
  }
  // The same point twice keeps the list in pairs; the line shows as a dot.
  buffers.visible.push_back(p);
  buffers.visible.push_back(p);
}

// Intersects the segment with the three triangle edges in x and y, takes the first and last
// crossing as the stretch over the triangle, and compares depths there. t0 and t1 are set only
// when 1 is returned, and are not clipped: t0 may be below 0 and t1 above 1.
int QeGiHLRemoverImpl::segmentHiddenPart(const QeGePoint3d& p, const QeGeVector3d& d, const Triangle& triangle,
                                         double& t0, double& t1, bool* onEdge) const {
  const double k = m_tolerance;
  const QeGePoint3d* starts[3] = {triangle.v[0], triangle.v[1], triangle.v[2]};
  const QeGeVector3d edges[3] = {*triangle.v[1] - *triangle.v[0], *triangle.v[2] - *triangle.v[1],
                                 *triangle.v[0] - *triangle.v[2]};
  bool crossed[3] = {false, false, false};
  double ts[3] = {0, 0, 0}, us[3] = {0, 0, 0};
  int crossings = 0;
  for (int j = 0; j < 3; ++j) {
    const QeGePoint3d& s = *starts[j];
    const QeGeVector3d& e = edges[j];
    const double det = e.x * d.y - e.y * d.x;
    // A parallel edge has no single crossing; the stretch is then bounded by the other two edges.
    if (det == 0.0) continue;
    ts[j] = (e.x * (s.y - p.y) - e.y * (s.x - p.x)) / det;
    us[j] = ((s.y - p.y) * d.x - (s.x - p.x) * d.y) / det;
    // The margin at both ends keeps a segment through a corner from slipping between the two edges
    // that meet there.
    crossed[j] = -k < us[j] && us[j] < 1.0 + k;
    if (crossed[j]) ++crossings;
  }
  if (crossings < 2) return 2;
  int in = -1, out = -1;
  // Exactly one edge is not crossed, so a and b become the other two: 0 and 1, 0 and 2, or 1 and
  // 2.
  if (crossings == 2) {
    const int a = crossed[0] ? 0 : 1;
    const int b = crossed[2] ? 2 : 1;
    in = ts[b] < ts[a] ? b : a;
    out = in == a ? b : a;
  } else {
    in = ts[1] < ts[0] ? 1 : 0;
    out = in == 0 ? 1 : 0;
    // Three crossings arise when the segment passes through a corner, which counts for both its
    // edges. The earliest and the latest then bound the stretch.
    if (ts[2] < ts[0] && ts[2] < ts[1]) in = 2;
    if (ts[2] > ts[0] && ts[2] > ts[1]) out = 2;
  }
  double tIn = ts[in], tOut = ts[out];
  const double uIn = us[in], uOut = us[out];
  if (std::fabs(tIn - tOut) <= k || tOut < k || tIn > 1.0 - k) return 2;
  const double sIn = p.z + tIn * d.z, sOut = p.z + tOut * d.z;
  const double triIn = starts[in]->z + uIn * edges[in].z;
  const double triOut = starts[out]->z + uOut * edges[out].z;
  const double a = sIn - triIn, b = sOut - triOut;
  const double zTol = m_zTolerance;
  // The segment passes through the triangle's plane, so only the part behind it is hidden. For z
  // going from 3 to -1 over a triangle at z = 1 with tIn 0.2 and tOut 0.8, a is 1.2 and b is -1.2,
  // w is 0.5 and tx is 0.5. Without invertZ the hidden part is [0.5, 0.8].
  if ((a > zTol && b < -zTol) || (a < -zTol && b > zTol)) {
    const double w = a / (a - b);
    const double tx = tIn + (tOut - tIn) * w;
    if ((triIn > sIn) == m_invertZ)
      tIn = tx;
    else
      tOut = tx;
  } else {
    // No clear change of side, so the middle of the stretch decides. The segment must be behind by
    // the full margin; one lying in the triangle's plane, such as the edge of its own face, is not
    // hidden.
    const double ms = (sIn + sOut) * 0.5, mt = (triIn + triOut) * 0.5;
    if (!m_invertZ && !(ms <= mt - zTol)) return 2;
    if (m_invertZ && !(ms >= mt + zTol)) return 2;
  }
  // Tested again because the cut at the plane may have moved the stretch off the segment.
  if (tIn > 1.0 || tOut < 0.0) return 2;
  if (onEdge)
    *onEdge = (std::fabs(uIn) <= k && std::fabs(uOut - 1.0) <= k) || (std::fabs(uIn - 1.0) <= k && std::fabs(uOut) <= k);
  if (tIn <= 0.0 && tOut >= 1.0) return 0;
  t0 = tIn;
  t1 = tOut;
  return 1;
}

// ---- intervals

void QeGiHLRemoverImpl::addInterval(Intervals& list, double a, double b, double tol) {
  auto at = std::lower_bound(list.begin(), list.end(), a - tol,
                             [](const std::pair<double, double>& x, double v) { return x.first < v; });
  if (at != list.begin() && std::prev(at)->second >= a - tol) --at;
  if (at != list.end() && at->first <= b + tol && at->second >= a - tol) {
    at->first = std::min(at->first, a);
    if (at->second >= b) return;
    auto next = std::next(at);
    // The widened interval may now reach its followers, which are absorbed one by one until a gap
    // remains.
    while (next != list.end() && next->first < b + tol) {
      at->second = std::max(at->second, next->second);
      next = list.erase(next);
      at = std::prev(next);
    }
    if (at->second < b) at->second = b;
    return;
  }
  list.insert(at, {a, b});
}

// Replaces the list by its gaps within 0 to 1. An empty list becomes the single interval [0, 1],
// and a full cover becomes an empty list.
void QeGiHLRemoverImpl::complementIntervals(Intervals& list, double tol) {
  Intervals gaps;
  double start = 0.0;
  std::size_t i = 0;
  // An interval that begins at 0 or before leaves no gap ahead of it, so the first gap starts at
  // its end.
  if (!list.empty() && list.front().first <= tol) {
    start = list.front().second;
    i = 1;
  }
  for (; i < list.size() && start + tol < 1.0; ++i) {
    gaps.emplace_back(start, list[i].first);
    start = list[i].second;
  }
  if (start + tol < 1.0 && i >= list.size()) gaps.emplace_back(start, 1.0);
  list.swap(gaps);
}

// Writes the pieces as point pairs. For a list holding [0.2, 0.6] these are p to p + 0.2 d and p +
// 0.6 d to p + d. End pieces no longer than tol are left out, and so are the parts of an interval
// that reach beyond 0 or 1.
bool QeGiHLRemoverImpl::emitPieces(const QeGePoint3d& p, const QeGeVector3d& d, const Intervals& list,
                                   std::vector<QeGePoint3d>& out, double tol) {
  if (list.empty()) {
    out.push_back(p);
    out.push_back(p + d);
    return true;
  }
  if (list.front().first > tol) {
    out.push_back(p);
    out.push_back(p + d * list.front().first);
  }
  for (std::size_t i = 0; i + 1 < list.size(); ++i) {
    out.push_back(p + d * list[i].second);
    out.push_back(p + d * list[i + 1].first);
  }
  if (list.back().second < 1.0 - tol) {
    out.push_back(p + d * list.back().second);
    out.push_back(p + d);
  }
  return false;
}
