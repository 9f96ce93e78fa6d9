#pragma once
// Where a vectorizer stands while it updates nested containers. Each level
// it descends into is an update state: the traits it had there and the log
// of the model transforms and clip boundaries it pushed to get there. States
// form a tree up to a root state; an update context moves its vectorizer
// from state to state (up to the common ancestor, undoing what each level
// pushed, then down to the target, pushing it again), so that the update of
// a container's children can stop and resume elsewhere. The update queue
// lets the entity updates of one container wait for each other; it needs a
// thread pool, which the program does not carry, so it runs only where a
// host supplies one.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>
#include <thread>

#include "geometry/QeGeExtents3d.h"
#include "geometry/QeGeMatrix3d.h"
#include "graphics/gi/QeGiClipBoundary.h"
#include "graphics/gi/QeGiConveyorContext.h"
#include "graphics/gi/QeGiGeometry.h"
#include "graphics/gi/QeGiTraits.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeThreads.h"

// The pushes and pops of one level, in order, with what was pushed.
class QeGsNestingLog {
public:
  enum Op : std::int32_t { kPushTransform = 0, kPopTransform = 1, kPushClip = 2, kPopClip = 3 };

  QeGsNestingLog() = default;
  // Logs and states come from the graphics system's state allocator.
  static void* operator new(std::size_t size);
  static void operator delete(void* block) noexcept;
  QeGsNestingLog(const QeGsNestingLog&) = delete;
  QeGsNestingLog& operator=(const QeGsNestingLog&) = delete;

  void recordPushTransform(const QeGeMatrix3d& matrix);
  // Cancels a push just recorded, else records the pop.
  void recordPopTransform();
  // The extra boundary is copied when it is of a kind the graphics
  // interface defines (inverted polygon, loops); others are not kept.
  void recordPushClip(const QeGiClipBoundary& boundary, const QeGiAbstractClipBoundary* extra);
  void recordPopClip();

  // Does again what the log records; eQeInvalidIndex when a push has nothing recorded.
  void replay(QeGiWorldGeometry& geometry) const;
  // Undoes exactly the pushes still in force at the end of the log.
  void unwind(QeGiWorldGeometry& geometry) const;
  std::unique_ptr<QeGsNestingLog> clone() const;

  const std::vector<Op>& ops() const { return m_ops; }
  bool empty() const { return m_ops.empty(); }

private:
  struct Clip {
    QeGiClipBoundary boundary;
    std::shared_ptr<QeGiAbstractClipBoundary> extra;
  };
  std::vector<Op> m_ops;
  std::vector<QeGeMatrix3d> m_matrices;
  std::vector<Clip> m_clips;
  // Around the clip list whatever the thread count: replays may run on
  // several threads from one shared state.
  mutable QeMutex m_clipLock;
};

// What a vectorizer gathered at a level: extents, the widest lineweight and
// the view properties it used.
struct QeGsAccumulation {
  QeGeExtents3d extents;
  std::int32_t maximum = 0;
  std::uint32_t bits = 0;
  void merge(const QeGsAccumulation& other);
  void reset() { *this = QeGsAccumulation(); }
};

class QeGsUpdateManager;
class QeGsUpdateState;

// What an update context needs of the vectorizer it moves between states.
class QeGsStateVectorizer {
public:
  virtual ~QeGsStateVectorizer() = default;
  // Where nesting logs are replayed and unwound.
  virtual QeGiWorldGeometry& stateGeometry() = 0;
  // While on, the vectorizer logs its pushes and pops.
  virtual void setRecordTransforms(bool on) = 0;
  virtual bool recordsTransforms() const = 0;
  virtual std::unique_ptr<QeGsNestingLog> takeNestingLog() = 0;
  virtual void setNestingLog(std::unique_ptr<QeGsNestingLog> log) = 0;
  // Fills a new state with the vectorizer's traits (sharing the parent's
  // when unchanged since the vectorizer stood there) and fill plane.
  virtual void captureInto(QeGsUpdateState& state) = 0;
  // Gives the vectorizer back the traits and fill plane of a state.
  virtual void restoreFrom(const QeGsUpdateState& state) = 0;
  virtual void setCurrentUpdateState(QeGsUpdateState* state) = 0;
  // Ownership markers: the traits are the vectorizer's own (0x2), its
  // by-block traits changed (0x4).
  virtual std::uint32_t stateMarkers() const = 0;
  virtual void setStateMarkers(std::uint32_t markers) = 0;
  // The object the update's drawing stands for, held while the update
  // runs (null drops it); with `withAccessor` the vectorizer also takes
  // the accessor of its view. Nothing by default.
  virtual void setCurrentIndirectObject(std::shared_ptr<const QeGiDrawable> object, bool withAccessor) {
    (void)object;
    (void)withAccessor;
  }
};

class QeGsUpdateState {
public:
  enum Flags : std::uint32_t { kOwnsTraits = 0x2, kOwnsByBlock = 0x4, kHasFillPlane = 0x8, kMirrored = 0x10 };
  using Traits = std::shared_ptr<const QeGiSubEntityTraitsData>;

  // The parent is held while the state lives.
  QeGsUpdateState(QeGsUpdateManager* manager, QeGsUpdateState* parent);
  static void* operator new(std::size_t size);
  static void operator delete(void* block) noexcept;
  QeGsUpdateState(const QeGsUpdateState&) = delete;
  QeGsUpdateState& operator=(const QeGsUpdateState&) = delete;

  void addRef() { m_refs.fetch_add(1); }
  // The last reference moves the calling context off the state, runs the
  // release callbacks newest first, hands the pending objects to the
  // manager and frees the state.
  void release();
  long refCount() const { return m_refs.load(); }

  QeGsUpdateState* parent() const { return m_parent; }
  QeGsUpdateManager* manager() const { return m_manager; }
  std::int32_t depth() const { return m_depth; }
  std::uint32_t flags() const { return m_flags; }
  void setFlags(std::uint32_t mask, bool on) { m_flags = on ? (m_flags | mask) : (m_flags & ~mask); }
  std::int32_t value() const { return m_value; }
  void setValue(std::int32_t value) { m_value = value; }

  // Merged under the state's lock when several threads run.
  void mergeAccumulation(const QeGsAccumulation& other);
  const QeGsAccumulation& accumulation() const { return m_accumulation; }

  QeGsNestingLog* nestingLog() const { return m_log.get(); }
  void setNestingLog(std::unique_ptr<QeGsNestingLog> log) { m_log = std::move(log); }
  std::unique_ptr<QeGsNestingLog> takeNestingLog() { return std::move(m_log); }

  const Traits& traits() const { return m_traits; }
  const Traits& byBlockTraits() const { return m_byBlock; }
  void setTraits(Traits traits, bool own);
  void setByBlockTraits(Traits traits, bool own);
  bool fillPlane(QeGeVector3d& normal) const;
  void setFillPlane(const QeGeVector3d* normal);

  // Parallel updates claim the chain of a state and its ancestors for one
  // owner (not 0): false, claiming nothing, when a state of it is already
  // another owner's.
  bool claimChain(std::uintptr_t owner);
  std::uintptr_t owner() const { return m_owner; }

  void addReleaseCallback(void (*callback)(void*), void* data) { m_callbacks.emplace_back(callback, data); }
  void addPending(QeRxObjectPtr object) { m_pending.push_back(std::move(object)); }

protected:
  virtual ~QeGsUpdateState();

private:
  std::atomic<long> m_refs{1};
  std::uint32_t m_flags = 0;
  std::int32_t m_depth = 0;
  QeGsUpdateManager* m_manager;
  QeGsUpdateState* m_parent;
  std::int32_t m_value = 0;
  QeGsAccumulation m_accumulation;
  QeMutexAux m_accumulationLock;
  Traits m_traits;
  Traits m_byBlock;
  std::unique_ptr<QeGsNestingLog> m_log;
  QeGeVector3d m_fillPlane;
  std::vector<std::pair<void (*)(void*), void*>> m_callbacks;
  std::vector<QeRxObjectPtr> m_pending;
  std::uintptr_t m_owner = 0;
  QeMutexAux m_claimLock;
};

// A counted reference to a state.
class QeGsUpdateStatePtr {
public:
  QeGsUpdateStatePtr() = default;
  // Adds a reference (null stays null).
  explicit QeGsUpdateStatePtr(QeGsUpdateState* state) : m_state(state) {
    if (m_state) m_state->addRef();
  }
  // Takes over the reference a new state starts with.
  static QeGsUpdateStatePtr adopt(QeGsUpdateState* state) {
    QeGsUpdateStatePtr made;
    made.m_state = state;
    return made;
  }
  QeGsUpdateStatePtr(const QeGsUpdateStatePtr& other) : QeGsUpdateStatePtr(other.m_state) {}
  QeGsUpdateStatePtr(QeGsUpdateStatePtr&& other) noexcept : m_state(other.m_state) { other.m_state = nullptr; }
  QeGsUpdateStatePtr& operator=(QeGsUpdateStatePtr other) noexcept {
    std::swap(m_state, other.m_state);
    return *this;
  }
  ~QeGsUpdateStatePtr() { reset(); }
  void reset() {
    QeGsUpdateState* state = m_state;
    m_state = nullptr;
    if (state) state->release();
  }
  QeGsUpdateState* get() const { return m_state; }
  QeGsUpdateState* operator->() const { return m_state; }
  explicit operator bool() const { return m_state != nullptr; }

private:
  QeGsUpdateState* m_state = nullptr;
};

// The state a container's update starts from: it also keeps the model
// matrix the vectorizer had.
class QeGsRootState : public QeGsUpdateState {
public:
  explicit QeGsRootState(QeGsUpdateManager* manager) : QeGsUpdateState(manager, nullptr) {}
  const QeGeMatrix3d& matrix() const { return m_matrix; }
  void setMatrix(const QeGeMatrix3d& matrix) { m_matrix = matrix; }

private:
  QeGeMatrix3d m_matrix;
};

class QeGsUpdateContext;
class QeGsBaseModel;
class QeGsContainerNode;
class QeGsViewImpl;

// One container's update: which view indexes take part, the root state,
// the context that works on it and what released states leave behind.
class QeGsUpdateManager {
public:
  // A non-zero word marks a view index that takes part. With `perThread`
  // several threads update through the manager, each with a context of
  // its own.
  explicit QeGsUpdateManager(std::vector<std::uint32_t> viewWords = {}, bool perThread = false);
  // The update of a container of the model (null: a lone entity) for the
  // view. The container's list of the views showing it takes part (the
  // model's views for a lone entity), and its
  // stored value goes to the root state. Where the container drew per
  // viewport in the view, and the view is not selecting, the model's
  // shared block definitions of that value are out of date for the view's
  // index. On a device marked invalid a view drawn by several vectorizers
  // at once sets the model's update marker while the manager lives; such
  // a view has each thread update through a context of its own. A context
  // hands its vectorizer the object the model's accessor names for
  // `drawing`.
  QeGsUpdateManager(QeGsBaseModel& model, QeGsContainerNode* container, const QeGsViewImpl& view,
                    QeRxObject* drawing = nullptr);
  ~QeGsUpdateManager();
  QeGsUpdateManager(const QeGsUpdateManager&) = delete;
  QeGsUpdateManager& operator=(const QeGsUpdateManager&) = delete;

  QeGsRootState* rootState() const { return static_cast<QeGsRootState*>(m_root.get()); }
  const std::vector<std::uint32_t>& viewWords() const { return m_viewWords; }
  // The largest index whose word is non-zero, -1 when none is.
  std::int32_t largestViewIndex() const { return m_largest; }
  bool keepsContextsPerThread() const { return m_perThread; }
  // The calling thread's context where contexts are kept per thread, else
  // the single one; null when there is none.
  QeGsUpdateContext* context() const;
  // The context of the calling thread (or the single one); null forgets it
  // (the calling thread's, where they are kept per thread).
  void setContext(QeGsUpdateContext* context);
  // The root takes the traits of the first vectorizer that updates.
  void captureRoot(QeGsStateVectorizer& vectorizer);
  // The pending objects of released states.
  std::vector<QeRxObjectPtr>& collected() { return m_collected; }
  QeGsBaseModel* model() const { return m_model; }
  QeGsContainerNode* container() const { return m_container; }
  QeRxObject* drawing() const { return m_drawing; }
  // What the block definitions are marked with: the container's stored
  // value, else 0.
  std::uint32_t value() const { return m_value; }
  // Whether the model's update marker was set before this manager set it.
  bool markerWasSet() const { return m_markerWasSet; }
  // How many view indexes the update covers.
  std::size_t viewIndexesInUse() const;
  // Any thread of the update may stop it: every vectorizer updating
  // through the manager then stops.
  void abort() { m_abort.store(true); }
  bool aborted() const { return m_abort.load(); }

private:
  QeGsBaseModel* m_model = nullptr;
  QeGsContainerNode* m_container = nullptr;
  QeRxObject* m_drawing = nullptr;
  std::uint32_t m_value = 0;
  bool m_markerWasSet = false;
  bool m_setsMarker = false;
  std::vector<std::uint32_t> m_viewWords;
  std::int32_t m_largest = -1;
  QeGsUpdateStatePtr m_root;
  QeGsUpdateContext* m_context = nullptr;
  const bool m_perThread;
  bool m_rootFilled = false;
  mutable std::mutex m_contextsLock;
  std::map<std::thread::id, QeGsUpdateContext*> m_contexts;
  std::vector<QeRxObjectPtr> m_collected;
  std::atomic<bool> m_abort{false};
};

// Moves one vectorizer between the states of one manager.
class QeGsUpdateContext {
public:
  enum Flags : std::uint32_t { kMirrored = 0x1 };
  // Starts on the manager's root state, filled from the vectorizer; the
  // vectorizer logs its pushes when several threads run.
  QeGsUpdateContext(QeGsStateVectorizer& vectorizer, QeGsUpdateManager& manager);
  ~QeGsUpdateContext();
  QeGsUpdateContext(const QeGsUpdateContext&) = delete;
  QeGsUpdateContext& operator=(const QeGsUpdateContext&) = delete;

  QeGsUpdateState* currentState() const { return m_current.get(); }
  QeGsUpdateManager& manager() const { return m_manager; }
  std::uint32_t flags() const { return m_flags; }
  QeGsAccumulation& accumulation() { return m_accumulation; }
  // What the vectorizer gathered since the last change of state goes to
  // the current state; its accumulation is the answer.
  const QeGsAccumulation& settle();

  // A new state below the current one, filled from the vectorizer.
  QeGsUpdateStatePtr newChildState();
  // Makes the target current. Descending into a child of the current state
  // hands it the vectorizer's log; going up one level gives the vectorizer
  // back the log of the level it leaves.
  void setCurrentState(QeGsUpdateState* target, bool descending = false);
  // One level up, undoing what the current level pushed.
  void popState();
  // Up to the common ancestor, then down to the target.
  void switchToState(QeGsUpdateState* target);

private:
  void restoreFrom(const QeGsUpdateState& state);
  QeGsStateVectorizer& m_vectorizer;
  QeGsUpdateManager& m_manager;
  QeGsAccumulation m_accumulation;
  std::uint32_t m_flags = 0;
  QeGsUpdateStatePtr m_current;
};

// The entity jobs of one container updated in parallel: a job may wait for
// another, and a cycle of waits is broken by aborting the queue.
class QeGsUpdateQueue {
public:
  // What the jobs run: index 0 the container's own update, the others one
  // entity each.
  class Owner {
  public:
    virtual ~Owner() = default;
    virtual void updateOwn() = 0;
    virtual void updateEntity(std::int32_t index) = 0;
  };

  explicit QeGsUpdateQueue(std::int32_t jobs);
  QeGsUpdateQueue(const QeGsUpdateQueue&) = delete;
  QeGsUpdateQueue& operator=(const QeGsUpdateQueue&) = delete;

  // What a pool thread calls for each job; the job counts as finished also
  // when it fails (the failure goes on).
  void runJob(Owner& owner, std::int32_t index);
  // True when no job is left.
  bool finished(std::int32_t index);
  // Waits until the job is done; false when the queue was aborted, which
  // happens when every other unfinished job waits too.
  bool waitFor(std::int32_t index);

  void setPendingWork(std::int32_t index, bool on);
  void setRunnable(std::int32_t index, bool on);
  void setWorker(std::int32_t index, bool on);
  bool isDone(std::int32_t index) const;
  bool aborted() const { return m_abort.load() != 0; }
  std::int32_t unfinished() const;
  // How often a last job ended (the completion notice of parallel updates).
  static long completions();

private:
  struct Entry {
    bool waiting = false;
    bool done = false;
    bool pendingWork = false;
    bool runnable = false;
    bool inProgress = false;
    bool worker = false;
    bool signalled = false;
  };
  Entry& at(std::int32_t index);
  const Entry& at(std::int32_t index) const;
  std::vector<Entry> m_entries;
  std::int32_t m_unfinished = 0;
  std::int32_t m_waiting = 0;
  std::atomic<int> m_abort{0};
  mutable std::mutex m_lock;
  std::condition_variable m_event;
};
