/*
 * Moves a vectorizer between points of a nested container update by keeping a tree of counted
 * states, each with its traits and a log of the transforms and clips pushed since its parent. A
 * context starts on the manager's root, captures children from the vectorizer and hands them its
 * log; to resume elsewhere it unwinds logs up to the common ancestor and replays them down to the
 * target. States hold their parents but not the manager, which must outlive states and contexts. A
 * separate queue counts parallel jobs and breaks waits that could not end.
 */
#include "graphics/gs/QeGsUpdateState.h"

#include <algorithm>
#include <new>

#include "graphics/gi/QeGiInvertedClipBoundary.h"
#include "graphics/gi/QeGiModule.h"
#include "graphics/gs/QeGsBaseVectorizer.h"
#include "graphics/gs/QeGsNode.h"
#include "graphics/gs/QeGsViewImpl.h"
#include "kernel/QeAllocator.h"
#include "kernel/QeError.h"

// ---------------------------------------------------------------------------
// The nesting log.

void QeGsNestingLog::recordPushTransform(const QeGeMatrix3d& matrix) {
  // The n-th kPushTransform in m_ops belongs to the n-th matrix in m_matrices; replay() pairs them
  // by counting, so both lists must grow and shrink together.
  m_ops.push_back(kPushTransform);
  m_matrices.push_back(matrix);
}

void QeGsNestingLog::recordPopTransform() {
  // Only a push at the very end can be cancelled. After push transform, push clip, pop transform,
  // the last operation is the clip, so the pop is recorded and the matrix stays for replay().
  if (!m_ops.empty() && m_ops.back() == kPushTransform) {
    m_ops.pop_back();
    m_matrices.pop_back();
    return;
  }
  m_ops.push_back(kPopTransform);
}

namespace {

// Gives the log an extra boundary of its own, independent of the caller's object. Null, or a kind
// not tested here, gives null, and the clip is then replayed with its main boundary alone.
std::shared_ptr<QeGiAbstractClipBoundary> copyOfExtra(const QeGiAbstractClipBoundary* extra) {
  if (!extra) return nullptr;
  if (const auto* inverted = dynamic_cast<const QeGiInvertedClipBoundary*>(extra))
    return std::shared_ptr<QeGiAbstractClipBoundary>(inverted->clone());
  if (const auto* loops = dynamic_cast<const QeGiClipLoops*>(extra)) return std::make_shared<QeGiClipLoops>(*loops);
  return nullptr;
}

}  // namespace

void QeGsNestingLog::recordPushClip(const QeGiClipBoundary& boundary, const QeGiAbstractClipBoundary* extra) {
  QeMutexGuard<QeMutex> guard(m_clipLock);
  m_ops.push_back(kPushClip);
  m_clips.push_back({boundary, copyOfExtra(extra)});
}

void QeGsNestingLog::recordPopClip() {
  QeMutexGuard<QeMutex> guard(m_clipLock);
  if (!m_ops.empty() && m_ops.back() == kPushClip) {
    m_ops.pop_back();
    m_clips.pop_back();
    return;
  }
  m_ops.push_back(kPopClip);
}

// Walks the operations in order with one cursor for matrices and one for clips. Pops move neither
// cursor, because the entry of a push that was popped later is still in its list.
void QeGsNestingLog::replay(QeGiWorldGeometry& geometry) const {
  std::size_t matrix = 0, clip = 0;
  for (Op op : m_ops) {
    switch (op) {
      case kPushTransform:
        if (matrix >= m_matrices.size()) throw QeError(eQeInvalidIndex);
        geometry.pushModelTransform(m_matrices[matrix++]);
        break;
      case kPopTransform:
        geometry.popModelTransform();
        break;
      case kPushClip: {
        // The geometry copies the boundary: a copy keeps the log's own
        // intact for the next replay.
        QeGiClipBoundary boundary;
        std::shared_ptr<QeGiAbstractClipBoundary> extra;
        {
          // The lock covers the copying only and is free again before the geometry is called. The
          // shared pointer keeps the extra boundary alive during that call.
          QeMutexGuard<QeMutex> guard(m_clipLock);
          if (clip >= m_clips.size()) throw QeError(eQeInvalidIndex);
          boundary = m_clips[clip].boundary;
          extra = m_clips[clip].extra;
          ++clip;
        }
        geometry.pushClipBoundaryEx(&boundary, extra.get());
        break;
      }
      case kPopClip:
        geometry.popClipBoundary();
        break;
    }
  }
}

void QeGsNestingLog::unwind(QeGiWorldGeometry& geometry) const {
  std::vector<Op> ops;
  {
    QeMutexGuard<QeMutex> guard(m_clipLock);
    // Works on a copy of the operations, so the lock is not held while the geometry pops.
    ops = m_ops;
  }
  // From the end: a pop cancels the nearest push before it; what is left
  // are the pushes still in force.
  std::int32_t transformPops = 0, clipPops = 0;
  // For push transform, push clip, pop transform, the walk counts one transform pop, finds no clip
  // pop and so calls popClipBoundary(), then uses the counted pop up on the transform push: one
  // call in all. Pops that match no push in this log lead to no call.
  for (auto it = ops.rbegin(); it != ops.rend(); ++it) {
    switch (*it) {
      case kPopTransform:
        ++transformPops;
        break;
      case kPopClip:
        ++clipPops;
        break;
      case kPushTransform:
        if (transformPops > 0)
          --transformPops;
        else
          geometry.popModelTransform();
        break;
      case kPushClip:
        if (clipPops > 0)
          --clipPops;
        else
          geometry.popClipBoundary();
        break;
    }
  }
}

// The extra boundaries are shared between the two logs, since only their pointers are copied; the
// operations, matrices and main boundaries are separate.
std::unique_ptr<QeGsNestingLog> QeGsNestingLog::clone() const {
  auto made = std::make_unique<QeGsNestingLog>();
  QeMutexGuard<QeMutex> guard(m_clipLock);
  made->m_ops = m_ops;
  made->m_matrices = m_matrices;
  made->m_clips = m_clips;
  return made;
}

// ---------------------------------------------------------------------------
// States.

void QeGsAccumulation::merge(const QeGsAccumulation& other) {
  bits |= other.bits;
  maximum = std::max(maximum, other.maximum);
  // Invalid extents stand for a level that gathered nothing and must not widen the result.
  if (other.extents.isValidExtents()) extents.addExt(other.extents);
}

QeGsUpdateState::QeGsUpdateState(QeGsUpdateManager* manager, QeGsUpdateState* parent)
    : m_manager(manager), m_parent(parent) {
  // The depth is the distance from the root, which has 0. switchToState() relies on it to bring
  // two states to the same level, so it must stay parent plus one.
  if (m_parent) {
    m_parent->addRef();
    m_depth = m_parent->m_depth + 1;
  }
}

QeGsUpdateState::~QeGsUpdateState() {
  m_log.reset();
  // May be the parent's last reference, in which case the release goes on up the tree.
  if (m_parent) m_parent->release();
}

void QeGsUpdateState::release() {
  // fetch_sub() gives the count before the subtraction, so 1 means that this call dropped the last
  // reference.
  if (m_refs.fetch_sub(1) != 1) return;
  // The calling context leaves for the parent unless it stands there.
  if (m_parent && m_manager) {
    QeGsUpdateContext* context = m_manager->context();
    if (context && context->currentState() && context->currentState() != m_parent &&
        context->currentState() != this) {
      // The count goes back to one for the switch, so that a reference taken and dropped meanwhile
      // cannot bring it to zero a second time. If one is still held afterwards, the state lives on
      // until that one is released.
      m_refs.store(1);
      context->switchToState(m_parent);
      if (m_refs.fetch_sub(1) != 1) return;
    }
  }
  for (auto it = m_callbacks.rbegin(); it != m_callbacks.rend(); ++it) it->first(it->second);
  m_callbacks.clear();
  if (m_manager)
    for (QeRxObjectPtr& pending : m_pending) m_manager->collected().push_back(std::move(pending));
  // The moved-from pointers are dropped here; without a manager this releases the pending objects
  // themselves.
  m_pending.clear();
  delete this;
}

void QeGsUpdateState::mergeAccumulation(const QeGsAccumulation& other) {
  QeMutexGuard<QeMutexAux> guard(m_accumulationLock);
  m_accumulation.merge(other);
}

void QeGsUpdateState::setTraits(Traits traits, bool own) {
  m_traits = std::move(traits);
  setFlags(kOwnsTraits, own);
}

void QeGsUpdateState::setByBlockTraits(Traits traits, bool own) {
  m_byBlock = std::move(traits);
  setFlags(kOwnsByBlock, own);
}

bool QeGsUpdateState::fillPlane(QeGeVector3d& normal) const {
  // Without a fill plane the caller's normal is left as it was.
  if (!(m_flags & kHasFillPlane)) return false;
  normal = m_fillPlane;
  return true;
}

void QeGsUpdateState::setFillPlane(const QeGeVector3d* normal) {
  // Null clears the flag and leaves the old vector in place, which fillPlane() then no longer
  // hands out.
  setFlags(kHasFillPlane, normal != nullptr);
  if (normal) m_fillPlane = *normal;
}

// Takes the lock of the outermost state, so claims anywhere in one tree exclude each other.
// Checking the whole chain before writing is what leaves it untouched on failure: with owners root
// 0, child 7, grandchild 0, a claim of the grandchild by 9 fails and changes nothing, while one by
// 7 sets all three to 7.
bool QeGsUpdateState::claimChain(std::uintptr_t owner) {
  QeGsUpdateState* outermost = this;
  while (outermost->m_parent) outermost = outermost->m_parent;
  QeMutexGuard<QeMutexAux> guard(outermost->m_claimLock);
  for (const QeGsUpdateState* s = this; s; s = s->m_parent)
    if (s->m_owner != 0 && s->m_owner != owner) return false;
  for (QeGsUpdateState* s = this; s; s = s->m_parent) s->m_owner = owner;
  return true;
}

// ---------------------------------------------------------------------------
// The manager.

QeGsUpdateManager::QeGsUpdateManager(std::vector<std::uint32_t> viewWords, bool perThread)
    : m_viewWords(std::move(viewWords)), m_perThread(perThread) {
  // A new state already counts one reference, so it is adopted; wrapping it with the adding
  // constructor would leave one reference too many and the root would never be freed.
  m_root = QeGsUpdateStatePtr::adopt(new QeGsRootState(this));
  // Searches from the end, so the first non-zero word found has the largest index: words 1, 0, 4,
  // 0 give 2. With no such word m_largest keeps its -1.
  for (std::int32_t i = static_cast<std::int32_t>(m_viewWords.size()) - 1; i >= 0; --i) {
    if (m_viewWords[i] != 0) {
      m_largest = i;
      break;
    }
  }
}

namespace {

// The state allocator: a size-class allocator of the graphics interface
// kept to the exit, so that a state may outlive the module's runs.
IAllocatorImp& stateAllocator() { return *qegiSingleAllocators(1)->at(0); }

void* fromStateAllocator(std::size_t size) {
  void* block = stateAllocator().alloc(size);
  // A throwing operator new must not return null, or the constructor would run on a null block.
  if (!block) throw std::bad_alloc();
  return block;
}

}  // namespace

void* QeGsNestingLog::operator new(std::size_t size) { return fromStateAllocator(size); }
void QeGsNestingLog::operator delete(void* block) noexcept { stateAllocator().release(block); }
// QeGsRootState inherits this pair. The size passed in is that of the class being created, so the
// larger root state gets enough room.
void* QeGsUpdateState::operator new(std::size_t size) { return fromStateAllocator(size); }
void QeGsUpdateState::operator delete(void* block) noexcept { stateAllocator().release(block); }

namespace {

// The container's own list counts only when its flag says that it keeps one; otherwise, and for a
// null container, the model's words are taken.
std::vector<std::uint32_t> wordsOf(const QeGsBaseModel& model, const QeGsContainerNode* container) {
  if (container && (container->nodeFlags() & QeGsContainerNode::kKeepsViewList)) return container->viewWords();
  return model.viewWords();
}

int concurrencyOf(const QeGsViewImpl& view) {
  // A view that is not a QeGsVectorizeView counts as drawn by one vectorizer, which leaves the
  // manager with a single context.
  const auto* drawn = dynamic_cast<const QeGsVectorizeView*>(&view);
  return drawn ? drawn->concurrencyLevel() : 1;
}

}  // namespace

// Delegates first, so the root state exists and the view words are set before the body stores the
// container's value in the root.
QeGsUpdateManager::QeGsUpdateManager(QeGsBaseModel& model, QeGsContainerNode* container, const QeGsViewImpl& view,
                                     QeRxObject* drawing)
    : QeGsUpdateManager(wordsOf(model, container), concurrencyOf(view) > 1) {
  m_model = &model;
  m_container = container;
  m_drawing = drawing;
  if (container && (container->nodeFlags() & QeGsContainerNode::kKeepsViewList)) {
    // Without a stored value m_value stays 0, and the root receives that 0.
    if (container->nodeFlags() & QeGsContainerNode::kHasStoredValue) m_value = container->storedValue();
    rootState()->setValue(static_cast<std::int32_t>(m_value));
  }
  // The index is tested for being negative before measure() is called with it, so the order of the
  // conditions matters.
  const std::int32_t index = view.viewIndex();
  if (container && index >= 0 && container->measure(index).current &&
      (container->measure(index).awareness & QeGsBlockNode::kPerViewport) &&
      !(view.viewFlags() & QeGsViewImpl::kSelecting))
    model.markSharedInvalid(index, m_value);
  const QeGsBaseVectorizeDevice* device = view.device();
  if (device && (device->deviceFlags() & QeGsBaseVectorizeDevice::kInvalidDevice) && concurrencyOf(view) > 1) {
    // Bit 0 is the marker, and its earlier value is remembered so that the destructor clears only
    // a bit this manager set. A marker of 6 becomes 7 and later 6 again; one of 5 stays 5. The
    // destructor reads the marker anew, so changes to the other bits in between survive.
    const std::uint32_t marker = model.updateMarker();
    m_markerWasSet = (marker & 1u) != 0;
    model.setUpdateMarker(marker | 1u);
    m_setsMarker = true;
  }
}

std::size_t QeGsUpdateManager::viewIndexesInUse() const {
  return static_cast<std::size_t>(std::count_if(m_viewWords.begin(), m_viewWords.end(), [](std::uint32_t w) { return w != 0; }));
}

QeGsUpdateManager::~QeGsUpdateManager() {
  // The marker goes with the update that set it.
  if (m_setsMarker && !m_markerWasSet) m_model->setUpdateMarker(m_model->updateMarker() & ~1u);
  // Contexts are forgotten before the root goes, so a release from here on finds none to move.
  m_context = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_contextsLock);
    m_contexts.clear();
  }
  // Must happen in the body: releasing the root may append its pending objects to m_collected,
  // which is declared after m_root and would otherwise be destroyed before it.
  m_root.reset();
}

QeGsUpdateContext* QeGsUpdateManager::context() const {
  // With contexts per thread, a thread that has registered none gets null, and a state whose last
  // reference it drops moves no context.
  if (!m_perThread) return m_context;
  std::lock_guard<std::mutex> guard(m_contextsLock);
  const auto found = m_contexts.find(std::this_thread::get_id());
  return found == m_contexts.end() ? nullptr : found->second;
}

void QeGsUpdateManager::captureRoot(QeGsStateVectorizer& vectorizer) {
  // With a single context, each new context fills the root again; m_rootFilled plays no part.
  if (!m_perThread) {
    vectorizer.captureInto(*rootState());
    return;
  }
  // One context of many finds the root filled by the first.
  std::lock_guard<std::mutex> guard(m_contextsLock);
  if (m_rootFilled) return;
  // Runs with m_contextsLock held, so other threads wait until the root is complete. For the same
  // reason captureInto() must not call context() or setContext() on this manager, as the mutex is
  // not recursive.
  vectorizer.captureInto(*rootState());
  m_rootFilled = true;
}

void QeGsUpdateManager::setContext(QeGsUpdateContext* context) {
  if (!m_perThread) {
    m_context = context;
    return;
  }
  std::lock_guard<std::mutex> guard(m_contextsLock);
  if (context)
    m_contexts[std::this_thread::get_id()] = context;
  else
    m_contexts.erase(std::this_thread::get_id());
}

// ---------------------------------------------------------------------------
// The context.

QeGsUpdateContext::QeGsUpdateContext(QeGsStateVectorizer& vectorizer, QeGsUpdateManager& manager)
    : m_vectorizer(vectorizer), m_manager(manager) {
  m_manager.setContext(this);
  m_manager.captureRoot(m_vectorizer);
  // Adds a reference of the context's own; the manager keeps the one it adopted.
  m_current = QeGsUpdateStatePtr(m_manager.rootState());
  m_vectorizer.setCurrentUpdateState(m_current.get());
  if (GetThreadsCounter().count() >= 2) m_vectorizer.setRecordTransforms(true);
  // The object the drawing stands for, as the model's accessor names it.
  if (QeGsBaseModel* model = m_manager.model(); model && model->source()) {
    const QeOpaqueId id = model->cachedIndirectId(m_manager.drawing());
    if (!id.isNull()) {
      // The pointer handed on refers to the drawable but shares ownership of the held object, so
      // the object stays open as long as the vectorizer keeps that pointer.
      std::shared_ptr<QeGsDrawableSource::Held> held = model->source()->open(id);
      if (held && held->drawable())
        m_vectorizer.setCurrentIndirectObject(std::shared_ptr<const QeGiDrawable>(held, held->drawable()),
                                              m_manager.viewIndexesInUse() > 1);
    }
  }
}

// Deregisters before m_current is dropped, so that release() does not switch a context that is
// going away. Where contexts are kept per thread the lookup uses the calling thread, so a context
// has to end on the thread that made it. What is still in m_accumulation is not merged; settle()
// has to be called first to keep it.
QeGsUpdateContext::~QeGsUpdateContext() {
  // The object is held for the update only.
  if (m_manager.model()) m_vectorizer.setCurrentIndirectObject(nullptr, false);
  // Released states no longer move this context.
  if (m_manager.context() == this) m_manager.setContext(nullptr);
  m_vectorizer.setCurrentUpdateState(nullptr);
  m_current.reset();
}

const QeGsAccumulation& QeGsUpdateContext::settle() {
  QeGsUpdateState* current = m_current.get();
  if (!current) throw QeError(eQeNotInitializedYet);
  current->mergeAccumulation(m_accumulation);
  m_accumulation.reset();
  return current->accumulation();
}

// The child holds the current state as its parent but does not become current, and it has no log
// until setCurrentState() descends into it.
QeGsUpdateStatePtr QeGsUpdateContext::newChildState() {
  QeGsUpdateStatePtr child = QeGsUpdateStatePtr::adopt(new QeGsUpdateState(&m_manager, m_current.get()));
  m_vectorizer.captureInto(*child.get());
  return child;
}

void QeGsUpdateContext::restoreFrom(const QeGsUpdateState& state) {
  m_vectorizer.restoreFrom(state);
  // Two different bits share a name here: the state's is 0x10, the context's own, used
  // unqualified, is 0x1.
  m_flags = (state.flags() & QeGsUpdateState::kMirrored) ? (m_flags | kMirrored) : (m_flags & ~kMirrored);
}

// Moves references, logs and markers but leaves the geometry alone: the vectorizer must already
// stand where the target is. popState() and switchToState() are the ones that pop and push.
void QeGsUpdateContext::setCurrentState(QeGsUpdateState* target, bool descending) {
  QeGsUpdateState* current = m_current.get();
  if (!target || target == current) return;
  if (current) {
    current->mergeAccumulation(m_accumulation);
    m_accumulation.reset();
  }
  if (descending && current && target->parent() == current) {
    target->setNestingLog(m_vectorizer.takeNestingLog());
  } else if (current && current->parent() == target) {
    // One level up: the vectorizer goes on with the log it had when it
    // descended into the level it leaves.
    std::unique_ptr<QeGsNestingLog> log;
    // A count of one means that only this context holds the state, which goes away below, so its
    // log can be taken. Otherwise the state may be entered again and must keep its log, so the
    // vectorizer gets a clone.
    if (current->nestingLog()) log = current->refCount() == 1 ? current->takeNestingLog() : current->nestingLog()->clone();
    m_vectorizer.setNestingLog(std::move(log));
    std::uint32_t markers = m_vectorizer.stateMarkers();
    // The traits marker is only ever added, while the by-block marker is replaced. Vectorizer
    // markers 0x4 and state flags 0x2 give 0x6 after this line and 0x2 after the next.
    markers |= current->flags() & QeGsUpdateState::kOwnsTraits;
    markers = (markers & ~QeGsUpdateState::kOwnsByBlock) | (current->flags() & QeGsUpdateState::kOwnsByBlock);
    m_vectorizer.setStateMarkers(markers);
  }
  // May free the state left behind, so `current` must not be used after this.
  m_current = QeGsUpdateStatePtr(target);
  m_vectorizer.setCurrentUpdateState(target);
}

void QeGsUpdateContext::popState() {
  QeGsUpdateState* current = m_current.get();
  if (!current || !current->parent()) return;
  QeGsUpdateState* parent = current->parent();
  if (const QeGsNestingLog* log = current->nestingLog()) {
    const bool recording = m_vectorizer.recordsTransforms();
    // Recording is off while unwinding, or the pops would themselves be logged. It is turned on
    // again on failure too.
    m_vectorizer.setRecordTransforms(false);
    try {
      log->unwind(m_vectorizer.stateGeometry());
    } catch (...) {
      if (recording) m_vectorizer.setRecordTransforms(true);
      throw;
    }
    if (recording) m_vectorizer.setRecordTransforms(true);
  } else if (m_vectorizer.recordsTransforms()) {
    m_vectorizer.setRecordTransforms(false);
    m_vectorizer.setRecordTransforms(true);
  }
  current->mergeAccumulation(m_accumulation);
  m_accumulation.reset();
  restoreFrom(*parent);
  // The assignment puts the parent in place before it releases the old state. If that was the last
  // reference, release() sees the context already standing on the parent and does not switch it.
  m_current = QeGsUpdateStatePtr(parent);
  m_vectorizer.setCurrentUpdateState(parent);
}

void QeGsUpdateContext::switchToState(QeGsUpdateState* target) {
  if (!target || target == m_current.get()) return;
  // The nearest common ancestor: the deeper walks up first, then both.
  QeGsUpdateState* a = m_current.get();
  QeGsUpdateState* b = target;
  while (a && b && a->depth() > b->depth()) a = a->parent();
  while (a && b && b->depth() > a->depth()) b = b->parent();
  // Both are at the same depth now, so climbing in step meets at the nearest common ancestor.
  // States of different trees run out together, both null, which ends in eQeInvalidInput.
  while (a && b && a != b) {
    a = a->parent();
    b = b->parent();
  }
  QeGsUpdateState* ancestor = a == b ? a : nullptr;
  if (!ancestor) throw QeError(eQeInvalidInput);
  // No level is popped in this case, but the vectorizer may have changed its traits since it
  // arrived. Otherwise popState() restores them at each level.
  if (m_current.get() == ancestor)
    restoreFrom(*ancestor);
  else
    while (m_current.get() != ancestor) popState();
  // Down from the ancestor, replaying each level's log.
  std::vector<QeGsUpdateState*> path;
  // Collected from the target upwards and walked backwards below: for a target C under B under the
  // ancestor, the path is C, B and the logs are replayed as B, C. It is empty when the target is
  // the ancestor.
  for (QeGsUpdateState* s = target; s != ancestor; s = s->parent()) path.push_back(s);
  const bool recording = m_vectorizer.recordsTransforms();
  // The replayed pushes are already in the states' logs and must not be recorded again.
  m_vectorizer.setRecordTransforms(false);
  try {
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      restoreFrom(**it);
      if (const QeGsNestingLog* log = (*it)->nestingLog()) log->replay(m_vectorizer.stateGeometry());
    }
  } catch (...) {
    if (recording) m_vectorizer.setRecordTransforms(true);
    throw;
  }
  if (recording) m_vectorizer.setRecordTransforms(true);
  // Already positioned: only the references move.
  if (m_current.get() != target) {
    m_current->mergeAccumulation(m_accumulation);
    m_accumulation.reset();
    m_current = QeGsUpdateStatePtr(target);
    m_vectorizer.setCurrentUpdateState(target);
  }
}

// ---------------------------------------------------------------------------
// The update queue.

namespace {
// Shared by all queues of the process.
std::atomic<long> g_completions{0};
}

// A negative number of jobs counts as none. Each entry starts in progress, which keeps
// m_unfinished equal to the number of entries still marked so.
QeGsUpdateQueue::QeGsUpdateQueue(std::int32_t jobs) : m_entries(std::max(jobs, 0)), m_unfinished(std::max(jobs, 0)) {
  for (Entry& entry : m_entries) entry.inProgress = true;
}

// Callers hold m_lock. The list is never resized after construction, so a returned reference stays
// valid while waitFor() sleeps.
QeGsUpdateQueue::Entry& QeGsUpdateQueue::at(std::int32_t index) {
  if (index < 0 || index >= static_cast<std::int32_t>(m_entries.size())) throw QeError(eQeInvalidIndex);
  return m_entries[index];
}

const QeGsUpdateQueue::Entry& QeGsUpdateQueue::at(std::int32_t index) const {
  if (index < 0 || index >= static_cast<std::int32_t>(m_entries.size())) throw QeError(eQeInvalidIndex);
  return m_entries[index];
}

void QeGsUpdateQueue::setPendingWork(std::int32_t index, bool on) {
  std::lock_guard<std::mutex> guard(m_lock);
  at(index).pendingWork = on;
}
void QeGsUpdateQueue::setRunnable(std::int32_t index, bool on) {
  std::lock_guard<std::mutex> guard(m_lock);
  at(index).runnable = on;
}
void QeGsUpdateQueue::setWorker(std::int32_t index, bool on) {
  std::lock_guard<std::mutex> guard(m_lock);
  at(index).worker = on;
}
bool QeGsUpdateQueue::isDone(std::int32_t index) const {
  std::lock_guard<std::mutex> guard(m_lock);
  return at(index).done;
}
std::int32_t QeGsUpdateQueue::unfinished() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_unfinished;
}
long QeGsUpdateQueue::completions() { return g_completions.load(); }

void QeGsUpdateQueue::runJob(Owner& owner, std::int32_t index) {
  bool worker = false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    worker = at(index).worker;
  }
  auto markFinished = [&] {
    // Only jobs marked as workers lower the thread counter, and the mark is read once at the
    // start, so a later setWorker() does not affect a running job.
    if (worker) GetThreadsCounter().decrease();
    finished(index);
  };
  try {
    if (index == 0) {
      owner.updateOwn();
    } else {
      bool pending = false;
      {
        std::lock_guard<std::mutex> guard(m_lock);
        pending = at(index).pendingWork;
      }
      // A job with pending work waits on its own entry, which another call of finished() has to
      // mark done. When the wait gives false the entity is skipped, yet the job still counts as
      // finished.
      if (!pending || waitFor(index)) owner.updateEntity(index);
    }
  } catch (...) {
    markFinished();
    throw;
  }
  markFinished();
}

bool QeGsUpdateQueue::finished(std::int32_t index) {
  bool last = false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    Entry& entry = at(index);
    // A job may be reported more than once, by another thread and by runJob() itself; the test
    // keeps m_unfinished from dropping twice.
    if (entry.inProgress) {
      entry.inProgress = false;
      entry.done = true;
      --m_unfinished;
    }
    // The waiter is taken off the count here and not when it wakes, so that a thread checking for
    // a deadlock in between sees the right number.
    if (entry.waiting) {
      entry.waiting = false;
      entry.signalled = true;
      --m_waiting;
    }
    last = m_unfinished == 0;
  }
  // All waiters share one condition and each tests its own entry, so waking just one could wake
  // the wrong one.
  m_event.notify_all();
  if (last) ++g_completions;
  return last;
}

bool QeGsUpdateQueue::waitFor(std::int32_t index) {
  std::unique_lock<std::mutex> guard(m_lock);
  Entry& entry = at(index);
  // Cleared before the check below, so that a job which has come to wait no longer looks movable
  // to the others.
  entry.pendingWork = false;
  if (m_abort.load() && !entry.waiting) return entry.done;
  if (entry.done) return true;
  // Every other unfinished job waits and none can move on: nobody would
  // ever signal this one.
  const std::int32_t others = m_unfinished - (entry.inProgress ? 1 : 0);
  bool movable = false;
  for (const Entry& e : m_entries)
    if (&e != &entry && e.runnable && e.pendingWork && !e.done) movable = true;
  // With two jobs unfinished, the first to wait finds one other and none waiting, and sleeps. The
  // second finds one other and one waiting: if no entry is movable, it aborts the queue, wakes the
  // first and returns false.
  if (m_waiting >= others && !movable) {
    // Never reset, so a queue once aborted stays so, and later waits return at once with whatever
    // the entry's done flag says.
    m_abort.store(1);
    for (Entry& e : m_entries) {
      if (!e.waiting) continue;
      e.waiting = false;
      e.signalled = true;
    }
    m_waiting = 0;
    guard.unlock();
    m_event.notify_all();
    return false;
  }
  entry.waiting = true;
  entry.signalled = false;
  ++m_waiting;
  // The predicate guards against spurious wake-ups and against notices meant for other entries.
  m_event.wait(guard, [&] { return entry.signalled || entry.done || m_abort.load(); });
  // Still set only if neither finished() nor an abort cleared it; those have already adjusted
  // m_waiting.
  if (entry.waiting) {
    entry.waiting = false;
    --m_waiting;
  }
  return m_abort.load() ? false : entry.done;
}
