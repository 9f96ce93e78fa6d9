// The linetype redirector: which linetyper a primitive reaches as the
// linetype changes between dash lists and component line styles.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "graphics/gi/QeGiModule.h"
#include "graphics/gi/linetype/QeGiLinetypeRedir.h"
#include "kernel/QeError.h"
#include "tests/graphics/gi/linetype_support.h"

namespace {

class Context : public QeGiConveyorContext {
public:
  QeGiContext* giContext() const override { return nullptr; }
  const QeGiSubEntityTraitsData& effectiveTraits() const override { return traits; }
  QeGiSubEntityTraitsData* heldTraits() const override { return &traits; }
  // Both accessors hand out this one object, so a trait written through heldTraits is what
  // effectiveTraits reads next. It is mutable because both accessors are const.
  mutable QeGiSubEntityTraitsData traits;
};

// Each dash reaches the destination as a polyline call of its own, so the count is the number of
// dashes laid, or 1 when the line passes whole.
class Counter : public QeGiEmptyGeometry {
public:
  void polylineProc(std::int32_t, const QeGePoint3d*, const QeGeVector3d*, const QeGeVector3d*,
                    std::int32_t) override {
    ++polylines;
  }
  int polylines = 0;
};

// The id carries its number as a made-up stub address, multiplied by 16 here and divided by 16
// again in Source. Nothing in this test follows the pointer; number 0 gives a null stub.
QeOpaqueId idOf(int n) { return QeOpaqueId(reinterpret_cast<QeDbStub*>(static_cast<std::uintptr_t>(n * 16))); }

// Ids 1 dashed, 2 continuous, 3 a component line style of one dash
// stroke, 4 a component line style without components, 5 by layer.
class Source : public QeGiLinetypeSource, public QeGiDgLinetypeSource {
public:
  // Ids 3 and 4 answer with the other-node flag and leave the pattern untouched, which makes the
  // redirector turn to dgLinetype. An unknown id returns false with the flags as they were.
  bool linetype(const QeOpaqueId& id, QeGiLinetype& pattern, double&, std::uint32_t& flags) override {
    ++ordinaryReads;
    switch (reinterpret_cast<std::uintptr_t>(id.stub()) / 16) {
      case 1: pattern = testPattern({0.5, -0.25}); flags = 0; return true;
      case 2: flags = kQeGiLinetypeContinuous; return true;
      case 3:
      case 4: flags = kQeGiLinetypeOtherNode; return true;
      case 5: flags = kQeGiLinetypeByLayer; return true;
      default: return false;
    }
  }
  bool textStyle(const QeOpaqueId&, QeGiTextStyle&) override { return false; }
  // Id 4 succeeds without setting components, so the style opens but has nothing to lay. For id 3
  // the second stroke has no dash flag and acts as the gap: 0.5 on and 0.25 off fill the
  // component's 0.75, the same rhythm as the pattern of id 1.
  bool dgLinetype(const QeOpaqueId& id, QeGiDgLinetypeTraits& traits, std::uint32_t& flags) override {
    ++componentReads;
    flags = 0;
    if (reinterpret_cast<std::uintptr_t>(id.stub()) / 16 == 3) {
      QeGiDgLinetypeComponent component;
      component.length = 0.75;
      component.strokes.resize(2);
      component.strokes[0].flags = QeGiDgLinetypeStroke::kDash;
      component.strokes[0].length = 0.5;
      component.strokes[1].length = 0.25;
      traits.setComponents({component});
    }
    return true;
  }
  int ordinaryReads = 0;
  int componentReads = 0;
};

class LinetypeRedir : public ::testing::Test {
protected:
  static void SetUpTestSuite() { qegiObtainModule(); }
  static void TearDownTestSuite() { qegiReleaseModule(); }
};

struct Chain {
  Chain() {
    node->setDrawContext(&context);
    node->setDeviationValues(std::vector<double>(5, 0.01));
    node->setLinetypeSource(&source);
    node->input().addSourceNode(entry);
    node->output().setDestGeometry(out);
  }
  // The entry point is unhooked while it and the node are both alive. The node is declared last
  // and so released first, before the context, source and destination it was given.
  ~Chain() { node->input().removeSourceNode(entry); }
  // The counter is reset so that each call reports its own line. On a length of 10, dashes of 0.5
  // and gaps of 0.25 give 12 full dashes, two end dashes of 0.375 and 13 gaps: 6 + 0.75 + 3.25 =
  // 10, hence 14 polylines.
  int drawLine() {
    out.polylines = 0;
    const QeGePoint3d p[2] = {QeGePoint3d(0, 0, 0), QeGePoint3d(10, 0, 0)};
    entry.destGeometry().polylineProc(2, p, nullptr, nullptr, -1);
    return out.polylines;
  }
  Context context;
  Source source;
  Counter out;
  QeGiConveyorEntryPoint entry;
  QeSmartPtr<QeGiLinetypeRedirImpl> node{QeRxObjectImpl<QeGiLinetypeRedirImpl>::createObject()};
};

TEST_F(LinetypeRedir, SwitchesToTheComponentLinetyperAndBack) {
  // Where the source points after each call: "node" the current
  // linetyper's own face, "dest" the destination.
  struct Step {
    int id;
    std::int32_t mode;
    std::uint32_t flags;
    const char* target;
    int polylines;
  };
  // The mode tells which linetyper is current, not whether a pattern is laid: id 4 keeps mode 1
  // although its line goes straight to the destination. Of the five steps in mode 1, the repeated
  // 3 is the one that causes no new read.
  const Step steps[] = {
      {1, 0, 0, "node", 14},
      {2, 0, kQeGiLinetypeContinuous | kQeGiLinetypeTooDense, "dest", 1},
      {3, 1, 0, "node", 14},
      {1, 0, 0, "node", 14},
      {4, 1, kQeGiLinetypeContinuous | kQeGiLinetypeTooDense, "dest", 1},
      {5, 0, kQeGiLinetypeByLayer, "dest", 1},
      {3, 1, 0, "node", 14},
      {3, 1, 0, "node", 14},
      {0, 0, kQeGiLinetypeContinuous | kQeGiLinetypeTooDense, "dest", 1},
  };
  Chain chain;
  EXPECT_EQ(chain.node->componentLinetyper(), nullptr);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.id);
    const std::uint32_t flags = chain.node->setLinetype(idOf(step.id), 1.0, 0.0);
    EXPECT_EQ(flags, step.flags);
    EXPECT_EQ(chain.node->mode(), step.mode);
    QeGiLinetyper* current = chain.node->currentLinetyper();
    EXPECT_EQ(current == chain.node->componentLinetyper(), step.mode == 1);
    QeGiConveyorGeometry* expected =
        std::string(step.target) == "node" ? current->entryGeometry() : &chain.out;
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(&chain.entry.destGeometry(), expected);
    EXPECT_EQ(chain.drawLine(), step.polylines);
  }
  // Without the cache a style is read again after another one, not when
  // it is set twice in a row.
  EXPECT_EQ(chain.source.componentReads, 3);
}

TEST_F(LinetypeRedir, OrdinaryLinetypesNeverMakeTheComponentLinetyper) {
  Chain chain;
  for (int id : {1, 2, 5, 1, 0}) chain.node->setLinetype(idOf(id), 1.0, 0.0);
  EXPECT_EQ(chain.node->componentLinetyper(), nullptr);
  EXPECT_EQ(chain.source.componentReads, 0);
  try {
    chain.node->dgLinetypeTraits();
    ADD_FAILURE() << "traits without a component linetyper";
  } catch (const QeError& error) {
    EXPECT_EQ(error.code(), eQeNullObjectPointer);
  }
}

TEST_F(LinetypeRedir, TheComponentLinetyperIsSetUpLikeTheOrdinaryOne) {
  Chain chain;
  // The cache and the circle setting are given before the component linetyper exists, so they can
  // reach it only by being carried over when setLinetype makes it for id 3.
  chain.node->enableCache();
  chain.node->setAnalyticCircles(true);
  chain.node->setLinetype(idOf(3), 2.0, 0.0);
  QeGiDgLinetyper* made = chain.node->componentLinetyper();
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->isCacheEnabled());
  EXPECT_TRUE(made->analyticCircles());
  EXPECT_EQ(&made->output().destGeometry(), &chain.out);
  EXPECT_NE(chain.node->dgLinetypeTraits(), nullptr);
  EXPECT_EQ(chain.node->dgLinetypeTraits()->scale(), 2.0);

  // A source added now reaches the component linetyper, and follows the
  // switch back to the ordinary one.
  QeGiConveyorEntryPoint late;
  chain.node->input().addSourceNode(late);
  EXPECT_EQ(&late.destGeometry(), made->entryGeometry());
  chain.node->setLinetype(idOf(1), 1.0, 0.0);
  EXPECT_EQ(&late.destGeometry(), chain.node->currentLinetyper()->entryGeometry());
  // Disabled, every source calls the destination; enabled again, the
  // current linetyper (not the last one told).
  chain.node->disable();
  EXPECT_EQ(&late.destGeometry(), &chain.out);
  chain.node->enable();
  EXPECT_EQ(&late.destGeometry(), chain.node->currentLinetyper()->entryGeometry());
  // This source is declared after the chain and so destroyed before it; it has to be taken out
  // while the node is still there.
  chain.node->input().removeSourceNode(late);
  EXPECT_EQ(&late.destGeometry(), &qegiEmptyGeometry());

  // The view's reset: no linetype, everything passes.
  chain.node->resetLinetype();
  EXPECT_EQ(&chain.entry.destGeometry(), &chain.out);
}

TEST_F(LinetypeRedir, IsMadeThroughItsClass) {
  QeRxObjectPtr object = qegiClassAt(kQeGiClassLinetypeRedir)->newInstance();
  EXPECT_FALSE(QeGiLinetypeRedir::cast(object.get()).isNull());
  EXPECT_FALSE(QeGiDgLinetyper::cast(object.get()).isNull());
  EXPECT_EQ(qegiClassAt(kQeGiClassLinetypeRedir)->parentClass(), qegiClassAt(kQeGiClassDgLinetyper));
}

}  // namespace
