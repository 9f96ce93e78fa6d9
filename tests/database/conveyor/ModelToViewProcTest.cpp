// The model-to-view processor: its two entrances, the matrices it composes
// and caches, clip stages and the deviation objects.
#include <gtest/gtest.h>

#include <numbers>

#include "conveyor_support.h"
#include "graphics/gi/QeGiModelToViewProc.h"
#include "kernel/QeError.h"

namespace {

// Wires two entry points to the processor's two inputs and one recorder to its output, so a test
// can feed either side and compare the results as text. TearDown unlinks both entry points while
// they and the processor still exist.
class ModelToViewProcTest : public GiModuleSuite {
protected:
  void SetUp() override {
    proc.modelEntryInput().addSourceNode(model);
    proc.eyeEntryInput().addSourceNode(eye);
    proc.output().setDestGeometry(receiver);
  }
  void TearDown() override {
    proc.modelEntryInput().removeSourceNode(model);
    proc.eyeEntryInput().removeSourceNode(eye);
  }
  // Asks the entry for its destination on every send, because the processor links it to different
  // geometry as transforms and clip stages come and go.
  void send(QeGiConveyorEntryPoint& entry, const QeGePoint3d& p) {
    entry.destGeometry().polylineProc(1, &p, nullptr, nullptr, -1);
  }

  QeGiConveyorEntryPoint model;
  QeGiConveyorEntryPoint eye;
  QeStaticRxObject<QeGiModelToViewProcImpl> proc;
  LineRecorder receiver;
};

TEST_F(ModelToViewProcTest, BothEntrancesEndInOutputCoordinates) {
  // With no transform and no clip stage set, the entry is linked straight to the receiver.
  EXPECT_EQ(&model.destGeometry(), &receiver);
  proc.setEyeToOutputTransform(QeGeMatrix3d::scaling(2.0));
  send(model, QeGePoint3d(1, 1, 1));
  send(eye, QeGePoint3d(1, 1, 1));
  // From here the two entrances differ. A model point (1,1,1) moves to (1,1,2) and then doubles to
  // (2,2,4), while an eye point skips the shift and stays at (2,2,2).
  proc.setWorldToEyeTransform(QeGeMatrix3d::translation(QeGeVector3d(0, 0, 1)));
  send(model, QeGePoint3d(1, 1, 1));
  send(eye, QeGePoint3d(1, 1, 1));
  EXPECT_EQ(receiver.lines(), (std::vector<std::string>{"polyline n=1 (2,2,2)", "polyline n=1 (2,2,2)",
                                                        "polyline n=1 (2,2,4)", "polyline n=1 (2,2,2)"}));
}

TEST_F(ModelToViewProcTest, ModelTransformsStackAndTheirInversesAreCached) {
  const QeGeMatrix3d step = QeGeMatrix3d::translation(QeGeVector3d(1, 0, 0));
  proc.pushModelTransform(step);
  proc.pushModelTransform(step);
  EXPECT_TRUE(proc.modelToWorldTransform().isEqualTo(QeGeMatrix3d::translation(QeGeVector3d(2, 0, 0))));
  EXPECT_TRUE(proc.worldToModelTransform().isEqualTo(QeGeMatrix3d::translation(QeGeVector3d(-2, 0, 0))));
  proc.popModelTransform();
  // The pop must drop the cached product of two steps. A stale one would still shift x by 2 here.
  EXPECT_TRUE(proc.modelToWorldTransform().isEqualTo(step));
  proc.popModelTransform();
  try {
    proc.popModelTransform();
    ADD_FAILURE() << "popped an empty stack";
  } catch (const QeError& error) {
    EXPECT_EQ(error.code(), eQeInvalidIndex);
  }
  const QeGeMatrix3d turn = QeGeMatrix3d::rotation(std::numbers::pi / 3, QeGeVector3d(0, 0, 1));
  proc.setWorldToEyeTransform(turn);
  // The model stack is empty again, so model and world coincide and both matrices must equal the
  // same inverse.
  EXPECT_TRUE(proc.eyeToModelTransform().isEqualTo(turn.inverse()));
  EXPECT_TRUE(proc.eyeToWorldTransform().isEqualTo(turn.inverse()));
}

TEST_F(ModelToViewProcTest, NestedClipStagesClipAndDisjointOnesCount) {
  EXPECT_FALSE(proc.isClippedOut());
  QeGiClipBoundary outer;
  outer.points = {QeGePoint2d(0, 0), QeGePoint2d(10, 10)};
  QeGiClipBoundary overlapping;
  overlapping.points = {QeGePoint2d(5, 5), QeGePoint2d(15, 15)};
  QeGiClipBoundary apart;
  apart.points = {QeGePoint2d(20, 20), QeGePoint2d(30, 30)};
  proc.pushModelTransform(QeGeMatrix3d::translation(QeGeVector3d(0, 0, 3)));
  proc.pushClipStage(&outer);
  proc.pushClipStage(&overlapping);
  // Inside both boundaries, then inside the outer one only.
  send(model, QeGePoint3d(6, 7, 0));
  // (1,2) lies in the outer square but below the inner one's corner (5,5), so it leaves no line in
  // the record.
  send(model, QeGePoint3d(1, 2, 0));
  proc.pushClipStage(&apart);
  proc.pushClipStage(&apart);
  EXPECT_TRUE(proc.isClippedOut());
  // Four pushes give three stages, yet four pops are needed to empty the stack. A push that is
  // merely counted still needs its own pop.
  EXPECT_EQ(proc.clipStageCount(), 3u);
  proc.popClipStage();
  proc.popClipStage();
  EXPECT_FALSE(proc.isClippedOut());
  proc.popClipStage();
  proc.popClipStage();
  EXPECT_FALSE(proc.hasClipStage());
  // The model transform is still pushed, so the entry does not go back to the direct link, and the
  // next point comes out with z 3.
  EXPECT_NE(&model.destGeometry(), &receiver);
  send(model, QeGePoint3d(1, 2, 0));
  try {
    proc.popClipStage();
    ADD_FAILURE() << "popped without a stage";
  } catch (const QeError& error) {
    EXPECT_EQ(error.code(), eQeNotApplicable);
  }
  // Through two stages and back: the same point; the one outside the
  // inner boundary is gone.
  EXPECT_EQ(receiver.lines(), (std::vector<std::string>{"polyline n=1 (6,7,3)", "polyline n=1 (1,2,3)"}));
}

TEST_F(ModelToViewProcTest, DeviationsInModelAndEyeCoordinates) {
  proc.setDeviationValues(std::vector<double>(5, 0.1));
  proc.pushModelTransform(QeGeMatrix3d::scaling(3.0));
  EXPECT_DOUBLE_EQ(proc.modelDeviationObject().deviation(0, QeGePoint3d()), 0.3);
  EXPECT_DOUBLE_EQ(proc.eyeDeviationObject().deviation(1, QeGePoint3d()), 0.1);
  EXPECT_EQ(proc.deviation().deviation(1, QeGePoint3d()), 0.0);
  // Five values were set, so 4 is the last valid index and 5 raises.
  EXPECT_THROW(proc.modelDeviationObject().deviation(5, QeGePoint3d()), QeError);
}


// A circle cut by a boundary whose clip space is half the size of the world
// is broken into as many points as the same cut made at full size: the
// fixed deviations, world lengths, shrink with the clip space.
TEST_F(ModelToViewProcTest, FixedDeviationsFollowTheClipSpaceScale) {
  auto pointsOfCutCircle = [](double clipScale) {
    QeGiConveyorEntryPoint entry;
    QeStaticRxObject<QeGiModelToViewProcImpl> p;
    LineRecorder out;
    p.modelEntryInput().addSourceNode(entry);
    p.output().setDestGeometry(out);
    p.setDeviationValues(std::vector<double>(5, 0.1));
    QeGiClipBoundary half;
    half.xToClipSpace = QeGeMatrix3d::scaling(clipScale);
    // The corners are given in clip space, hence the factor. In world units the boundary spans x
    // -20 to 0 and y -20 to 20 at every scale, which keeps the left half of the circle.
    half.points = {QeGePoint2d(-20 * clipScale, -20 * clipScale), QeGePoint2d(0, 20 * clipScale)};
    p.pushClipStage(&half);
    entry.destGeometry().circleProc(QeGePoint3d(0, 0, 0), 10.0, QeGeVector3d(0, 0, 1), nullptr);
    p.popClipStage();
    p.modelEntryInput().removeSourceNode(entry);
    int points = 0;
    for (const std::string& line : out.lines()) {
      const std::size_t at = line.find("n=");
      // Adds the count that follows "n=" in each recorded line; stoi stops at the first character
      // that is not a digit.
      if (at != std::string::npos) points += std::stoi(line.substr(at + 2));
    }
    return points;
  };
  const int full = pointsOfCutCircle(1.0);
  // Guards the comparisons below, which would also hold if every run gave no points or a few
  // coarse chords.
  EXPECT_GT(full, 4);
  EXPECT_EQ(pointsOfCutCircle(0.5), full);
  EXPECT_EQ(pointsOfCutCircle(0.25), full);
}

}  // namespace
