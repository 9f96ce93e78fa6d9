// Update states: the log of what a level pushed, undone and done again as
// an update context moves its vectorizer between levels; released states;
// the queue of entity jobs with its cycle breaking.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "graphics/gi/QeGiModule.h"
#include "graphics/gs/QeGsBaseVectorizer.h"
#include "graphics/gs/QeGsDisplayContext.h"
#include "graphics/gs/QeGsUpdateState.h"
#include "kernel/QeThreads.h"
#include "kernel/QeAllocator.h"
#include "kernel/QeError.h"
#include "tests/graphics/gs/gs_support.h"
#include "tests/graphics/gs/QeGsRecordingDevice.h"

namespace {

QeGeMatrix3d moved(double x) { return QeGeMatrix3d::translation(QeGeVector3d(x, 0, 0)); }

double offsetOf(const QeGsBaseVectorizer& v) {
  QeGePoint3d p;
  p.transformBy(v.QeGiBaseVectorizer::getModelToWorldTransform());
  return p.x;
}

// Transforms are applied by classes of the graphics interface's module;
// clip boundaries need a view.
class UpdateStateTest : public ::testing::Test {
protected:
  void SetUp() override {
    qegiObtainModule();
    m_view = static_cast<QeGsViewImpl*>(m_device.createView());
  }
  void TearDown() override { qegiReleaseModule(); }
  void bind(QeGsBaseVectorizer& v) { v.setView(m_view); }
  QeGsRecordingDevice m_device;
  QeGsViewImpl* m_view = nullptr;
};

// Each letter pushes a move by its place in the alphabet, "-" pops one,
// "[" pushes a clip boundary and "]" pops one.
void perform(QeGsBaseVectorizer& v, const std::string& steps) {
  QeGiClipBoundary boundary;
  boundary.points = {QeGePoint2d(0, 0), QeGePoint2d(1, 1)};
  for (char c : steps) {
    if (c == '-')
      v.popModelTransform();
    else if (c == '[')
      v.pushClipBoundary(&boundary);
    else if (c == ']')
      v.popClipBoundary();
    else
      v.pushModelTransform(moved(c - 'a' + 1));
  }
}

TEST_F(UpdateStateTest, ALogUndoesExactlyThePushesInForceAndDoesThemAgain) {
  using Op = QeGsNestingLog::Op;
  const struct {
    const char* steps;
    std::vector<Op> ops;
    double offset;  // where the steps leave the vectorizer
  } cases[] = {
      {"a-", {}, 0},  // a push popped at once leaves nothing
      {"ab", {Op::kPushTransform, Op::kPushTransform}, 3},
      {"ab-", {Op::kPushTransform}, 1},
      {"a-c", {Op::kPushTransform}, 3},
      {"[]", {}, 0},  // so does a clip
      {"[a]", {Op::kPushClip, Op::kPushTransform, Op::kPopClip}, 1},
      {"a[b-", {Op::kPushTransform, Op::kPushClip}, 1},
  };
  for (const auto& c : cases) {
    QeGsBaseVectorizer v;
    bind(v);
    v.setRecordTransforms(true);
    perform(v, c.steps);
    EXPECT_DOUBLE_EQ(offsetOf(v), c.offset) << c.steps;
    std::unique_ptr<QeGsNestingLog> log = v.takeNestingLog();
    const std::vector<Op> ops = log ? log->ops() : std::vector<Op>();
    EXPECT_EQ(ops, c.ops) << c.steps;
    if (!log) continue;
    v.setRecordTransforms(false);
    log->unwind(v);
    EXPECT_DOUBLE_EQ(offsetOf(v), 0.0) << c.steps;
    log->clone()->replay(v);
    EXPECT_DOUBLE_EQ(offsetOf(v), c.offset) << c.steps;
  }
}

TEST_F(UpdateStateTest, AContextMovesItsVectorizerBetweenLevels) {
  QeGsBaseVectorizer v;
  bind(v);
  v.setRecordTransforms(true);
  QeGsUpdateManager manager({1});
  QeGsUpdateContext context(v, manager);
  QeGsUpdateState* root = manager.rootState();
  ASSERT_EQ(context.currentState(), root);

  // Level a: moved by 1, colour 1. Descending hands it the vectorizer's log.
  v.setColor(1);
  v.pushModelTransform(moved(1));
  QeGsUpdateStatePtr a = context.newChildState();
  context.setCurrentState(a.get(), true);
  ASSERT_NE(a->nestingLog(), nullptr);
  EXPECT_EQ(a->nestingLog()->ops().size(), 1u);
  EXPECT_EQ(v.nestingLog(), nullptr);
  EXPECT_EQ(a->depth(), 1);
  EXPECT_EQ(v.currentUpdateState(), a.get());

  // Up one level: the vectorizer goes on with the log it had, so its own
  // pop cancels the push.
  context.setCurrentState(root);
  ASSERT_NE(v.nestingLog(), nullptr);
  v.popModelTransform();
  EXPECT_TRUE(v.nestingLog()->empty());
  EXPECT_DOUBLE_EQ(offsetOf(v), 0.0);

  // Level b, a sibling: moved by 2, colour 3.
  v.setColor(3);
  v.pushModelTransform(moved(2));
  QeGsUpdateStatePtr b = context.newChildState();
  context.setCurrentState(b.get(), true);

  // Between siblings: b's pushes undone, a's done again, a's traits back.
  context.switchToState(a.get());
  EXPECT_EQ(context.currentState(), a.get());
  EXPECT_DOUBLE_EQ(offsetOf(v), 1.0);
  EXPECT_EQ(v.traits().color.paletteIndex(), 1);
  context.switchToState(b.get());
  EXPECT_DOUBLE_EQ(offsetOf(v), 2.0);
  EXPECT_EQ(v.traits().color.paletteIndex(), 3);

  // Popping returns to the root with the root's traits.
  context.popState();
  EXPECT_EQ(context.currentState(), root);
  EXPECT_DOUBLE_EQ(offsetOf(v), 0.0);
  EXPECT_EQ(v.traits().color.paletteIndex(), 7);
  // Switching pushes nothing into the vectorizer's own log.
  EXPECT_TRUE(!v.nestingLog() || v.nestingLog()->empty());
}

// Drawing sectionable geometry turns the log on (a section cut through it
// needs the transforms it was drawn under); geometry drawn after it that
// is not sectionable leaves it on.
TEST_F(UpdateStateTest, SectionableGeometryTurnsTheLogOn) {
  const QeGePoint3d line[2] = {{0, 0, 0}, {1, 0, 0}};
  for (const bool sectionable : {false, true}) {
    SCOPED_TRACE(sectionable);
    QeGsBaseVectorizer v;
    bind(v);
    v.beginViewVectorization();
    v.setSectionable(sectionable);
    // Only drawing decides: the traits alone turn nothing on.
    EXPECT_FALSE(v.recordsTransforms());
    v.polyline(2, line, nullptr, -1);
    EXPECT_EQ(v.recordsTransforms(), sectionable);
    EXPECT_EQ((v.flags() & QeGiBaseVectorizerImpl::kRecordTransforms) != 0, sectionable);
    v.setSectionable(false);
    v.setColor(3);
    v.polyline(2, line, nullptr, -1);
    perform(v, "a");
    EXPECT_EQ(v.nestingLog() != nullptr, sectionable);
    v.popModelTransform();
    v.endViewVectorization();
  }
}

TEST_F(UpdateStateTest, TheLastReferenceRunsCallbacksAndHandsOnPendingObjects) {
  QeGsBaseVectorizer v;
  QeGsUpdateManager manager({0, 0, 5, 0});
  EXPECT_EQ(manager.largestViewIndex(), 2);
  QeGsUpdateContext context(v, manager);
  std::vector<int> calls;
  struct Call {
    std::vector<int>* calls;
    int n;
  } first{&calls, 1}, second{&calls, 2};
  auto record = [](void* data) {
    auto* call = static_cast<Call*>(data);
    call->calls->push_back(call->n);
  };
  {
    QeGsUpdateStatePtr child = context.newChildState();
    child->addReleaseCallback(record, &first);
    child->addReleaseCallback(record, &second);
    child->addPending(QeRxObjectImpl<QeGsNestedMetafile>::createObject());
    QeGsAccumulation gathered;
    gathered.maximum = 30;
    gathered.bits = 0x8;
    gathered.extents.addPoint(QeGePoint3d(1, 2, 3));
    child->mergeAccumulation(gathered);
    gathered.maximum = 10;
    gathered.bits = 0x1;
    child->mergeAccumulation(gathered);
    EXPECT_EQ(child->accumulation().maximum, 30);
    EXPECT_EQ(child->accumulation().bits, 0x9u);
    EXPECT_EQ(manager.rootState()->refCount(), 3);  // manager, context, child
  }
  EXPECT_EQ(calls, (std::vector<int>{2, 1}));
  EXPECT_EQ(manager.collected().size(), 1u);
  EXPECT_EQ(manager.rootState()->refCount(), 2);
}

struct Jobs : QeGsUpdateQueue::Owner {
  void updateOwn() override { ran.push_back(0); }
  void updateEntity(std::int32_t index) override {
    if (index == failing) throw QeError(eQeInvalidInput);
    ran.push_back(index);
  }
  std::vector<std::int32_t> ran;
  std::int32_t failing = -1;
};

TEST_F(UpdateStateTest, QueueJobsFinishEvenWhenTheyFail) {
  QeGsUpdateQueue queue(3);
  Jobs jobs;
  jobs.failing = 2;
  const long completions = QeGsUpdateQueue::completions();
  queue.runJob(jobs, 0);
  queue.runJob(jobs, 1);
  EXPECT_EQ(queue.unfinished(), 1);
  EXPECT_EQ(raisedCode([&] { queue.runJob(jobs, 2); }), eQeInvalidInput);
  EXPECT_EQ(queue.unfinished(), 0);
  EXPECT_TRUE(queue.isDone(2));
  EXPECT_EQ(jobs.ran, (std::vector<std::int32_t>{0, 1}));
  EXPECT_EQ(QeGsUpdateQueue::completions(), completions + 1);
  EXPECT_EQ(raisedCode([&] { queue.finished(3); }), eQeInvalidIndex);
}

TEST_F(UpdateStateTest, AWaitNobodyCanAnswerAbortsTheQueue) {
  QeGsUpdateQueue queue(3);
  Jobs jobs;
  queue.finished(0);
  queue.finished(2);
  // Job 1 waits for work while no other job is left to do it.
  queue.setPendingWork(1, true);
  queue.runJob(jobs, 1);
  EXPECT_TRUE(queue.aborted());
  EXPECT_TRUE(jobs.ran.empty());
  EXPECT_EQ(queue.unfinished(), 0);
  // After the abort a wait answers whether the job got done.
  EXPECT_TRUE(queue.waitFor(2));
}

}  // namespace

// Where several threads update through one manager each finds its own
// context: a state one thread lets go moves that thread's context only.
TEST_F(UpdateStateTest, EachThreadFindsItsOwnContextWhereContextsAreKeptPerThread) {
  QeGsUpdateManager manager({1}, true);
  EXPECT_TRUE(manager.keepsContextsPerThread());
  EXPECT_EQ(manager.context(), nullptr);
  QeGsBaseVectorizer first, second;
  bind(first);
  bind(second);
  std::latch registered(2);
  std::atomic<int> right{0};
  const auto work = [&](QeGsBaseVectorizer& v) {
    QeGsUpdateContext context(v, manager);
    registered.arrive_and_wait();
    right += manager.context() == &context;
    QeGsUpdateStatePtr left = context.newChildState();
    QeGsUpdateStatePtr stands = context.newChildState();
    context.setCurrentState(stands.get(), true);
    // Let go of the sibling: this thread's context goes up to the parent.
    left.reset();
    right += context.currentState() == manager.rootState();
  };
  // The state allocator locks only once the program has said it runs threads.
  GetThreadsCounter().increase();
  std::thread a(work, std::ref(first)), b(work, std::ref(second));
  a.join();
  b.join();
  GetThreadsCounter().decrease();
  EXPECT_EQ(right, 4);
  EXPECT_EQ(manager.context(), nullptr);
}

// A parallel update claims a state with its ancestors for one owner; a
// chain that meets another owner's state claims nothing.
TEST_F(UpdateStateTest, AChainIsClaimedWholeForOneOwnerOrNotAtAll) {
  QeGsBaseVectorizer v;
  bind(v);
  QeGsUpdateManager manager({1});
  QeGsUpdateContext context(v, manager);
  QeGsUpdateState* root = manager.rootState();
  QeGsUpdateStatePtr child = context.newChildState();
  context.setCurrentState(child.get(), true);
  QeGsUpdateStatePtr grandchild = context.newChildState();
  context.setCurrentState(root);
  QeGsUpdateStatePtr sibling = context.newChildState();

  EXPECT_TRUE(child->claimChain(1));
  EXPECT_EQ(root->owner(), 1u);
  EXPECT_EQ(grandchild->owner(), 0u);
  // The same owner may claim further down.
  EXPECT_TRUE(grandchild->claimChain(1));
  EXPECT_EQ(grandchild->owner(), 1u);
  // Another owner meets the root: its state stays unclaimed.
  EXPECT_FALSE(sibling->claimChain(2));
  EXPECT_EQ(sibling->owner(), 0u);
  EXPECT_EQ(root->owner(), 1u);
  // A tree of its own another owner claims.
  QeGsUpdateManager other({1});
  EXPECT_TRUE(other.rootState()->claimChain(2));
}

// States and logs come from the state allocator, which outlives the
// module's runs.
TEST_F(UpdateStateTest, StatesAndLogsComeFromTheStateAllocator) {
  auto* allocator = dynamic_cast<MtEnhAllocator*>(qegiSingleAllocators(1)->at(0));
  ASSERT_NE(allocator, nullptr);
  QeGsBaseVectorizer v;
  bind(v);
  v.setRecordTransforms(true);
  QeGsUpdateManager manager({1});
  QeGsUpdateContext context(v, manager);
  QeGsUpdateStatePtr child = context.newChildState();
  perform(v, "a");
  context.setCurrentState(child.get(), true);
  ASSERT_NE(child->nestingLog(), nullptr);
  for (const void* block : {static_cast<const void*>(manager.rootState()), static_cast<const void*>(child.get()),
                            static_cast<const void*>(child->nestingLog())})
    EXPECT_EQ(EnhAllocator::ownerOf(const_cast<void*>(block)), allocator->sharedPool());
}
