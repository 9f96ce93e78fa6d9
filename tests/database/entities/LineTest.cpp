// The line: its compact DWG points, release-12 elevations and the curve
// queries that answer along its length.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BlockReferenceTestSupport.h"
#include "database/core/QeDbObjectModel.h"
#include "database/entities/curves/QeDbLine.h"
#include "geometry/QeGeMatrix3d.h"

namespace {

// Puts a line entity through four sides of its behaviour: the calls it makes when filed, the z it
// takes from release-12 groups, its answers to curve queries, and its thickness and normal under
// edits and transforms. The tests get their lines from addLine, which leaves them in model space
// and still open for edits. The filing test compares recorded call names rather than bytes, using
// contains to look for a run within the whole record.
class LineTest : public BlockReferenceTest {
protected:
  void SetUp() override {
    BlockReferenceTest::SetUp();
    qedbCurvesInitClasses();
  }

  QeDbLinePtr addLine(const QeGePoint3d& start, const QeGePoint3d& end) {
    QeDbLinePtr l = QeDbLine::createObject();
    db->addObject(l.get(), modelSpace->objectId());
    l->setStartPoint(start);
    l->setEndPoint(end);
    return l;
  }

  // The run must appear unbroken and in order; the same names with another call between them do
  // not match.
  static bool contains(const std::vector<std::string>& calls, const std::vector<std::string>& run) {
    return std::search(calls.begin(), calls.end(), run.begin(), run.end()) != calls.end();
  }
};

TEST_F(LineTest, FileFrom2000SharesCoordinatesWithTheStart) {
  // Both z at 0.0: one bit, no z at all; thickness 1e-11 is the single bit.
  QeDbLinePtr flat = addLine(QeGePoint3d(1, 2, 0), QeGePoint3d(1, 5, 0));
  flat->setThickness(1e-11);
  BlkRecordingFiler out(db.get(), QeDbFilerType::kFile, 23);
  flat->writeDwgFields(&out);
  // In order: the z bit, start x, end x against it, start y, end y against it, then thickness.
  EXPECT_TRUE(contains(out.calls, {"B1", "RD", "DD", "RD", "DD", "B1"}));

  QeDbLinePtr raised = addLine(QeGePoint3d(1, 2, 3), QeGePoint3d(1, 5, 0));
  BlkRecordingFiler out3(db.get(), QeDbFilerType::kFile, 23);
  raised->writeDwgFields(&out3);
  // One z other than 0 clears the bit, and then both z values are written, here 3 and 0.
  EXPECT_TRUE(contains(out3.calls, {"B0", "RD", "DD", "RD", "DD", "RD", "DD"}));

  // Older files and copies write two whole points.
  BlkRecordingFiler old(db.get(), QeDbFilerType::kFile, 21);
  flat->writeDwgFields(&old);
  // The compact form needs at least two RD calls, so finding none at all proves the other form.
  EXPECT_FALSE(contains(old.calls, {"RD"}));
  BlkRecordingFiler copy(db.get(), QeDbFilerType::kCopy, 23);
  flat->writeDwgFields(&copy);
  EXPECT_FALSE(contains(copy.calls, {"RD"}));
}

TEST_F(LineTest, Release12ElevationStandsForZOnlyWithoutZGroups) {
  // Elevation 5 fills both ends when no z was read, but a z on the start alone shuts it out for
  // the end too, which stays at 0.
  const struct {
    const char* name;
    bool withStartZ;
    double startZ, endZ;
  } cases[] = {{"elevation alone", false, 5.0, 5.0}, {"elevation and start z", true, 1.0, 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QeDbLinePtr l = addLine(QeGePoint3d(), QeGePoint3d());
    BlkDxfFiler in;
    in.add(10, 1.0);
    in.add(20, 2.0);
    if (c.withStartZ) in.add(30, 1.0);
    in.add(11, 3.0);
    in.add(21, 4.0);
    in.add(38, 5.0);
    in.add(39, 2.0);
    ASSERT_EQ(l->readDxfR12Fields(&in), 0);
    EXPECT_EQ(l->startPoint(), QeGePoint3d(1, 2, c.startZ));
    EXPECT_EQ(l->endPoint(), QeGePoint3d(3, 4, c.endZ));
    EXPECT_EQ(l->thickness(), 2.0);
    EXPECT_EQ(l->normal(), QeGeVector3d(0, 0, 1));
  }
}

TEST_F(LineTest, CurveQueriesAlongTheLength) {
  QeDbLinePtr l = addLine(QeGePoint3d(1, 1, 0), QeGePoint3d(4, 5, 0));  // length 5
  QeGePoint3d p;
  // Parameter 10 lies beyond the length of 5, yet the point is still set: the direction is (0.6,
  // 0.8), so 1 + 6 = 7 and 1 + 8 = 9.
  EXPECT_EQ(l->pointAtParam(10.0, p), eQeInvalidInput);
  EXPECT_TRUE(p.isEqualTo(QeGePoint3d(7, 9, 0)));
  double param = -1.0;
  // This point lies 1e-11 before the start, along the line; it is accepted and the parameter
  // becomes exactly 0.0, not a tiny negative.
  EXPECT_EQ(l->paramAtPoint(QeGePoint3d(1 - 0.6e-11, 1 - 0.8e-11, 0), param), 0);
  EXPECT_EQ(param, 0.0);
  EXPECT_EQ(l->paramAtPoint(QeGePoint3d(2, 1, 0), param), eQeInvalidInput);
  double distance = 42.0;
  // Off the line: the composed query passes the code through.
  EXPECT_EQ(l->getDistAtPoint(QeGePoint3d(2, 1, 0), distance), eQeInvalidInput);
  EXPECT_EQ(l->getPointAtDist(2.5, p), 0);
  EXPECT_TRUE(p.isEqualTo(QeGePoint3d(2.5, 3, 0)));

  // With no length the end parameter is still answered, as 0, but point queries fail even for
  // parameter 0 and the line's own position.
  QeDbLinePtr point = addLine(QeGePoint3d(1, 1, 1), QeGePoint3d(1, 1, 1));
  double end = -1.0;
  EXPECT_EQ(point->endParamOfCurve(end), 0);
  EXPECT_EQ(end, 0.0);
  EXPECT_EQ(point->pointAtParam(0.0, p), eQeDegenerateGeometry);
  EXPECT_EQ(point->paramAtPoint(QeGePoint3d(1, 1, 1), param), eQeDegenerateGeometry);
}

TEST_F(LineTest, NormalStaysUnitThroughSettersAndTransforms) {
  QeDbLinePtr l = addLine(QeGePoint3d(0, 0, 0), QeGePoint3d(1, 0, 0));
  try {
    l->setNormal(QeGeVector3d(0, 0, 1e-11));
    ADD_FAILURE() << "tiny normal accepted";
  } catch (const QeError& e) {
    EXPECT_EQ(e.resultCode(), eQeInvalidInput);
  }
  l->setNormal(QeGeVector3d(0, 0, 3));
  EXPECT_EQ(l->normal(), QeGeVector3d(0, 0, 1));
  l->setThickness(1.5);
  ASSERT_EQ(l->transformBy(QeGeMatrix3d::scaling(2.0)), 0);
  EXPECT_DOUBLE_EQ(l->thickness(), 3.0);
  EXPECT_EQ(l->normal(), QeGeVector3d(0, 0, 1));
  EXPECT_EQ(l->endPoint(), QeGePoint3d(2, 0, 0));
  // Flattened onto its own plane the line keeps a normal to extrude along;
  // the thickness goes with the height.
  QeGeMatrix3d flatten;
  // This sends the normal (0, 0, 1) to the zero vector, which cannot be brought back to unit
  // length.
  flatten.entry[2][2] = 0.0;
  ASSERT_EQ(l->transformBy(flatten), 0);
  EXPECT_DOUBLE_EQ(l->thickness(), 0.0);
  EXPECT_EQ(l->normal(), QeGeVector3d(0, 0, 1));
}

}  // namespace
