// The conveyor geometry base: a receiver that draws only the pure
// operations gets the others through them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/QeGeBoundBlock3d.h"
#include "graphics/gi/QeGiConveyorGeometry.h"

namespace {

// Records which pure operations are reached when a caller uses the operations that already have
// bodies in the base. Overrides with empty bodies are there only to make the class concrete; the
// others append to the shared call and point lists. The test makes its calls in a fixed order and
// then checks both lists by position, so adding or moving a call shifts the expected indices.
class PureOnly : public QeGiConveyorGeometry {
public:
  std::vector<std::string> calls;
  std::vector<QeGePoint3d> points;
  QeString text;

  void plineProc(const QeGiPolyline&, const QeGeMatrix3d*, std::uint32_t, std::uint32_t) override {}
  void polylineProc(std::int32_t, const QeGePoint3d*, const QeGeVector3d*, const QeGeVector3d*,
                    std::int32_t) override {}
  void polygonProc(std::int32_t, const QeGePoint3d*, const QeGeVector3d*, const QeGeVector3d*) override {}
  void xlineProc2(const QeGePoint3d& a, const QeGePoint3d& b) override { record("xline", a, b); }
  void rayProc2(const QeGePoint3d& a, const QeGePoint3d& b) override { record("ray", a, b); }
  void meshProc(std::int32_t, std::int32_t, const QeGePoint3d*, const QeGiEdgeData*, const QeGiFaceData*,
                const QeGiVertexData*) override {}
  // Notes the sizes and which optional arrays arrived, not the points themselves. A null array
  // leaves no word, so "shell 4 5 faces" also states that edge and vertex data were null.
  void shellProc(std::int32_t n, const QeGePoint3d*, std::int32_t faceListSize, const std::int32_t*,
                 const QeGiEdgeData* edges, const QeGiFaceData* faces, const QeGiVertexData* vertices) override {
    calls.push_back("shell " + std::to_string(n) + " " + std::to_string(faceListSize) + (edges ? " edges" : "") +
                    (faces ? " faces" : "") + (vertices ? " vertices" : ""));
  }
  void circle3ptProc(const QeGePoint3d&, const QeGePoint3d&, const QeGePoint3d&, const QeGeVector3d*) override {}
  void circleProc(const QeGePoint3d&, double, const QeGeVector3d&, const QeGeVector3d*) override {}
  void circularArc3ptProc(const QeGePoint3d&, const QeGePoint3d&, const QeGePoint3d&, std::int32_t,
                          const QeGeVector3d*) override {}
  void circularArcProc(const QeGePoint3d&, double, const QeGeVector3d&, const QeGeVector3d&, double, std::int32_t,
                       const QeGeVector3d*) override {}
  void ellipArcProc(const QeGeEllipArc3d&, const QeGePoint3d*, std::int32_t, const QeGeVector3d*) override {}
  void nurbsProc(const QeGeNurbCurve3d&) override {}
  // The length and the raw flag go into the call string; the message is kept apart and holds the
  // last text only.
  void textProc(const QeGePoint3d& p, const QeGeVector3d&, const QeGeVector3d&, const QeString& message,
                std::int32_t length, bool raw, const QeGiTextStyle&, const QeGeVector3d*) override {
    calls.push_back("text " + std::to_string(length) + (raw ? " raw" : ""));
    points.push_back(p);
    text = message;
  }
  void shapeProc(const QeGePoint3d&, const QeGeVector3d&, const QeGeVector3d&, std::int32_t, const QeGiTextStyle&,
                 const QeGeVector3d*) override {}
  void rasterImageProc(const QeGePoint3d&, const QeGeVector3d&, const QeGeVector3d&, const QeGiRasterImage*,
                       const QeGePoint2d*, std::uint32_t, bool, double, double, double) override {}
  void metafileProc(const QeGePoint3d&, const QeGeVector3d&, const QeGeVector3d&, const QeGiMetafile*, bool,
                    bool) override {}

private:
  // Adds one call but two points, which matters when indexing the point list.
  void record(const char* what, const QeGePoint3d& a, const QeGePoint3d& b) {
    calls.push_back(what);
    points.push_back(a);
    points.push_back(b);
  }
};

TEST(ConveyorGeometry, OperationsWithBodiesGoThroughThePureOnes) {
  PureOnly sink;
  const QeGiTextStyle style;
  const QeGeVector3d underline(0, -1, 0);
  // The pure textProc has no parameter for the underline vector, so it does not reach the
  // receiver. Length 2 and the raw flag do, giving "text 2 raw".
  sink.textProc2(QeGePoint3d(1, 1, 0), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), QeString(u"Hi"), 2, true,
                 style, nullptr, &underline);
  // The direction becomes a second point: (1,2,3) + (0,0,1) = (1,2,4).
  sink.rayProc(QeGePoint3d(1, 2, 3), QeGeVector3d(0, 0, 1));
  // A direction of length 2 shows that it is not normalised on the way: the second point is
  // (2,0,0), not (1,0,0).
  sink.xlineProc(QeGePoint3d(0, 0, 0), QeGeVector3d(2, 0, 0));
  const QeGePoint3d square[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // The leading 4 is the corner count of the one face and the indices follow, hence a list size of
  // 5.
  const std::int32_t faces[] = {4, 0, 1, 2, 3};
  const QeGiFaceData faceData;
  const std::uint8_t flags[4] = {1, 1, 1, 1};
  // The flags have no counterpart in shellProc; only the face data shows up in the recorded call.
  sink.bezierShellProc(4, square, 5, faces, &faceData, flags);
  const QeGePoint3d extents[2] = {{0, 0, 0}, {1, 1, 1}};
  // This call and the two after it reach none of the recording operations, so the expected list
  // ends with the shell.
  sink.extentsBoxProc(extents);
  sink.unusedProc(nullptr, nullptr, nullptr, nullptr, nullptr);
  QeGeBoundBlock3d block;
  std::uint32_t flags32 = 0;
  sink.boundsFlagsProc(block, flags32);

  EXPECT_EQ(sink.calls, (std::vector<std::string>{"text 2 raw", "ray", "xline", "shell 4 5 faces"}));
  EXPECT_EQ(sink.text, QeString(u"Hi"));
  // Text adds 1 point, ray and xline 2 each, the shell none: index 0 is the text, 1 and 2 the ray,
  // 3 and 4 the xline.
  ASSERT_EQ(sink.points.size(), 5u);
  EXPECT_EQ(sink.points[1], QeGePoint3d(1, 2, 3));
  EXPECT_EQ(sink.points[2], QeGePoint3d(1, 2, 4));
  EXPECT_EQ(sink.points[4], QeGePoint3d(2, 0, 0));
  EXPECT_EQ(flags32, 0u);
  // The receiver does not override these last two, so the answers are the base's own defaults.
  EXPECT_EQ(sink.destinationKind(), 0);
  EXPECT_FALSE(sink.regionOutsideProc(0, QeGePoint3d(), &block));
}

}  // namespace
