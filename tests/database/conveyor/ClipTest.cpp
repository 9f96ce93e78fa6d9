// Clipping against an orthogonal prism: the environment's polyline cuts,
// the recorder and its player, the prism intersector, the spatial filter
// and the ortho clipper that joins them.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>

#include "conveyor_support.h"
#include "geometry/QeGeBoundBlock3d.h"
#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "graphics/gi/QeGiModelToViewProc.h"
#include "graphics/gi/QeGiPolyline.h"
#include "graphics/gi/QeGiRasterImage.h"
#include "graphics/gi/clip/QeGiClipEnvironment.h"
#include "graphics/gi/clip/QeGiGeometryRecorder.h"
#include "graphics/gi/clip/QeGiOrthoClipper.h"
#include "kernel/QeError.h"
#include "tests/ThreadCpuTime.h"

namespace {

using Points = std::vector<QeGePoint3d>;

// Keeps what arrives, primitive by primitive.
class Collector : public QeGiEmptyGeometry {
public:
  // Copies of everything a shell call brings, since the arrays belong to the sender. An
  // orientation of -1 means that none was sent.
  struct Shell {
    Points points;
    std::vector<std::int32_t> faces;
    std::vector<std::uint8_t> edgeVisibility;
    std::vector<std::int16_t> edgeColors, faceColors;
    std::vector<QeGeVector3d> vertexNormals;
    std::vector<std::uint32_t> vertexColors;
    bool hasEdgeData = false, hasFaceData = false, hasVertexData = false;
    std::int32_t orientation = -1;
  };
  void polylineProc(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d*, const QeGeVector3d* extrusion,
                    std::int32_t marker) override {
    kinds.push_back("polyline");
    polylines.emplace_back(p, p + n);
    markers.push_back(marker);
    // markers and extrusions grow together with polylines in this method alone. Circles, rays and
    // infinite lines also add to polylines, so indices match only while no such primitive has
    // arrived. A missing extrusion is stored as a zero vector.
    extrusions.push_back(extrusion ? *extrusion : QeGeVector3d(0, 0, 0));
  }
  void polygonProc(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d*, const QeGeVector3d*) override {
    kinds.push_back("polygon");
    polygons.emplace_back(p, p + n);
  }
  void shellProc(std::int32_t n, const QeGePoint3d* v, std::int32_t size, const std::int32_t* list,
                 const QeGiEdgeData* e, const QeGiFaceData* f, const QeGiVertexData* vd) override {
    kinds.push_back("shell");
    Shell s;
    s.points.assign(v, v + n);
    s.faces.assign(list, list + size);
    std::int64_t edges = 0, faces = 0;
    // Edge and face arrays come without a length. Their sizes are counted from the face list,
    // which has to be done before the arrays can be copied.
    QeGiGeometryRecorder::countShellItems(size, list, edges, faces);
    // The presence of each block is noted apart from its content, so that a block sent with empty
    // pointers can be told from no block at all.
    s.hasEdgeData = e, s.hasFaceData = f, s.hasVertexData = vd;
    if (e && e->visibility) s.edgeVisibility.assign(e->visibility, e->visibility + edges);
    if (e && e->colors) s.edgeColors.assign(e->colors, e->colors + edges);
    if (f && f->colors) s.faceColors.assign(f->colors, f->colors + faces);
    // Vertex attributes run parallel to the points, hence n entries and not a count from the face
    // list.
    if (vd && vd->normals) s.vertexNormals.assign(vd->normals, vd->normals + n);
    if (vd && vd->hasOrientation) s.orientation = vd->orientation;
    if (vd && vd->trueColors)
      for (std::int32_t i = 0; i < n; ++i) s.vertexColors.push_back(vd->trueColors[i].rawColor());
    shells.push_back(s);
  }
  void nurbsProc(const QeGeNurbCurve3d&) override { kinds.push_back("nurbs"); }
  void circleProc(const QeGePoint3d& c, double r, const QeGeVector3d&, const QeGeVector3d*) override {
    kinds.push_back("circle");
    // Not points of the curve: the centre, then the radius as an x value. Tests that check the
    // polylines against a box erase this entry first.
    polylines.push_back({c, QeGePoint3d(r, 0, 0)});
  }
  void rayProc(const QeGePoint3d& p, const QeGeVector3d& d) override {
    kinds.push_back("ray");
    // A ray is kept as its base point and that point plus the direction, so the second point says
    // nothing about where it ends.
    polylines.push_back({p, p + d});
  }
  void xlineProc(const QeGePoint3d& p, const QeGeVector3d& d) override {
    kinds.push_back("xline");
    polylines.push_back({p, p + d});
  }
  void rasterImageProc(const QeGePoint3d&, const QeGeVector3d&, const QeGeVector3d&, const QeGiRasterImage*,
                       const QeGePoint2d* b, std::uint32_t n, bool, double, double, double) override {
    kinds.push_back("image");
    rasterBoundaries.emplace_back(b, b + n);
  }
  void boundsFlagsProc(QeGeBoundBlock3d&, std::uint32_t& flags) override { lastFlags = flags; }

  std::vector<std::string> kinds;
  std::vector<Points> polylines;
  std::vector<std::int32_t> markers;
  std::vector<QeGeVector3d> extrusions;
  std::vector<Points> polygons;
  std::vector<Shell> shells;
  std::vector<std::vector<QeGePoint2d>> rasterBoundaries;
  std::uint32_t lastFlags = 0;
};

// Every point of every polyline, polygon and shell within the box, z too.
::testing::AssertionResult allWithin(const Collector& c, double x0, double y0, double x1, double y1,
                                     double z0 = -1e300, double z1 = 1e300) {
  // The slack of 1e-9 on each side lets points computed on the boundary pass despite rounding.
  auto check = [&](const QeGePoint3d& p) {
    return p.x >= x0 - 1e-9 && p.x <= x1 + 1e-9 && p.y >= y0 - 1e-9 && p.y <= y1 + 1e-9 && p.z >= z0 - 1e-9 &&
           p.z <= z1 + 1e-9;
  };
  for (const Points& l : c.polylines)
    for (const QeGePoint3d& p : l)
      if (!check(p)) return ::testing::AssertionFailure() << "polyline point " << p.x << "," << p.y << "," << p.z;
  for (const Points& l : c.polygons)
    for (const QeGePoint3d& p : l)
      if (!check(p)) return ::testing::AssertionFailure() << "polygon point " << p.x << "," << p.y << "," << p.z;
  // The list is walked face by face, a count followed by that many indices. A hole has a negative
  // count, so the step uses its absolute value: after a count of -4 the next one is five entries
  // on. Points that no face uses are not checked.
  for (const Collector::Shell& s : c.shells)
    for (std::size_t i = 0; i < s.faces.size(); i += 1 + std::abs(s.faces[i]))
      for (int k = 1; k <= std::abs(s.faces[i]); ++k) {
        const QeGePoint3d& p = s.points[static_cast<std::size_t>(s.faces[i + static_cast<std::size_t>(k)])];
        if (!check(p)) return ::testing::AssertionFailure() << "face point " << p.x << "," << p.y << "," << p.z;
      }
  return ::testing::AssertionSuccess();
}

// An absolute distance, fit for the small coordinates used in these tests.
bool near(const QeGePoint3d& a, const QeGePoint3d& b) { return a.distanceTo(b) <= 1e-9; }

// Counter-clockwise as long as the first corner is the lower left one.
std::vector<QeGePoint2d> square(double x0, double y0, double x1, double y1) {
  return {QeGePoint2d(x0, y0), QeGePoint2d(x1, y0), QeGePoint2d(x1, y1), QeGePoint2d(x0, y1)};
}

// ---------------------------------------------------------------------------
// The environment

struct PolylineCase {
  // Shown by SCOPED_TRACE, so a failure inside the loop names its row.
  const char* name;
  std::vector<QeGePoint2d> boundary;
  double lower, upper;
  Points input;
  std::int32_t marker;
  QeGiClip::Result result;
  // The pieces are expected in the order they are sent, and markers holds one entry for each of
  // them.
  std::vector<Points> pieces;
  std::vector<std::int32_t> markers;
};

TEST(ClipEnvironment, PolylinesAgainstRectanglesPolygonsAndLimits) {
  using namespace QeGiClip;
  // Two points stand for opposite corners of a rectangle; longer lists are taken as polygons.
  const std::vector<QeGePoint2d> rect = {QeGePoint2d(0, 0), QeGePoint2d(10, 10)};
  // A U opening upwards: x 0..30, the notch x 10..20 above y 10.
  const std::vector<QeGePoint2d> u = {QeGePoint2d(0, 0),   QeGePoint2d(30, 0),  QeGePoint2d(30, 20),
                                      QeGePoint2d(20, 20), QeGePoint2d(20, 10), QeGePoint2d(10, 10),
                                      QeGePoint2d(10, 20), QeGePoint2d(0, 20)};
  const std::vector<PolylineCase> cases = {
      {"worked example through", rect, kNoLowerLimit, kNoUpperLimit,
       {QeGePoint3d(-5, 5, 0), QeGePoint3d(5, 5, 0), QeGePoint3d(15, 5, 0)}, 100, kPartlyInside,
       {{QeGePoint3d(0, 5, 0), QeGePoint3d(5, 5, 0), QeGePoint3d(10, 5, 0)}}, {100}},
      {"worked example leaving", rect, kNoLowerLimit, kNoUpperLimit,
       {QeGePoint3d(5, 5, 0), QeGePoint3d(15, 5, 0), QeGePoint3d(25, 5, 0)}, 100, kPartlyInside,
       {{QeGePoint3d(5, 5, 0), QeGePoint3d(10, 5, 0)}}, {100}},
      {"corners in the other order", {QeGePoint2d(10, 10), QeGePoint2d(0, 0)}, kNoLowerLimit, kNoUpperLimit,
       {QeGePoint3d(-5, 5, 0), QeGePoint3d(15, 5, 0)}, -1, kPartlyInside,
       {{QeGePoint3d(0, 5, 0), QeGePoint3d(10, 5, 0)}}, {-1}},
      {"wholly inside", rect, kNoLowerLimit, kNoUpperLimit, {QeGePoint3d(1, 1, 0), QeGePoint3d(2, 3, 0)}, 7,
       kWhollyInside, {{QeGePoint3d(1, 1, 0), QeGePoint3d(2, 3, 0)}}, {7}},
      {"wholly outside", rect, kNoLowerLimit, kNoUpperLimit, {QeGePoint3d(11, 1, 0), QeGePoint3d(12, 3, 0)}, 7,
       kWhollyOutside, {}, {}},
      {"no boundary, no limits", {}, kNoLowerLimit, kNoUpperLimit,
       {QeGePoint3d(100, 1, 0), QeGePoint3d(200, 3, 0)}, -1, kWhollyInside,
       {{QeGePoint3d(100, 1, 0), QeGePoint3d(200, 3, 0)}}, {-1}},
      {"across a concave boundary: two pieces", u, kNoLowerLimit, kNoUpperLimit,
       {QeGePoint3d(-5, 15, 0), QeGePoint3d(35, 15, 0)}, 10, kPartlyInside,
       {{QeGePoint3d(0, 15, 0), QeGePoint3d(10, 15, 0)}, {QeGePoint3d(20, 15, 0), QeGePoint3d(30, 15, 0)}},
       {10, 10}},
      // The notch's floor lies on the line: the boundary comes down to it
      // and goes back up, so the run is no crossing.
      {"along the notch's floor (a collinear run)", u, kNoLowerLimit, kNoUpperLimit,
       {QeGePoint3d(-5, 10, 0), QeGePoint3d(35, 10, 0)}, -1, kPartlyInside,
       {{QeGePoint3d(0, 10, 0), QeGePoint3d(30, 10, 0)}}, {-1}},
      {"through a vertex the boundary only touches", {QeGePoint2d(0, 0), QeGePoint2d(10, 5), QeGePoint2d(0, 10)},
       kNoLowerLimit, kNoUpperLimit, {QeGePoint3d(10, -5, 0), QeGePoint3d(10, 15, 0)}, -1, kWhollyOutside, {}, {}},
      {"vertical segment inside a polygon, cut by the limits", u, 0.0, 5.0,
       {QeGePoint3d(5, 5, -10), QeGePoint3d(5, 5, 10)}, -1, kPartlyInside,
       {{QeGePoint3d(5, 5, 0), QeGePoint3d(5, 5, 5)}}, {-1}},
      {"ending exactly on a limit", {}, 0.0, 5.0, {QeGePoint3d(1, 1, 1), QeGePoint3d(1, 1, 5)}, -1, kWhollyInside,
       {{QeGePoint3d(1, 1, 1), QeGePoint3d(1, 1, 5)}}, {-1}},
      // The piece open when the next segment lies beyond a limit is ended
      // with the point it reached, not dropped.
      {"a piece left open by the limit test", rect, kNoLowerLimit, 5.0,
       {QeGePoint3d(1, 1, 0), QeGePoint3d(2, 2, 5), QeGePoint3d(3, 3, 9)}, -1, kPartlyInside,
       {{QeGePoint3d(1, 1, 0), QeGePoint3d(2, 2, 5)}}, {-1}},
      {"single point on the border", rect, kNoLowerLimit, kNoUpperLimit, {QeGePoint3d(10, 5, 0)}, -1,
       kWhollyOutside, {}, {}},
      {"single point inside", rect, kNoLowerLimit, kNoUpperLimit, {QeGePoint3d(3, 5, 0)}, 4, kWhollyInside,
       {{QeGePoint3d(3, 5, 0)}}, {4}},
  };
  for (const PolylineCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new environment and a new collector for each row, so no boundary, limit or piece carries
    // over.
    Environment env;
    env.setBoundary(c.boundary, c.lower, c.upper, 1e-9);
    Collector out;
    std::vector<QeGePoint3d> buffer;
    // The reactor is what turns the cuts into calls: it passes each finished piece to out, with
    // the marker of this row, and works in the buffer, which has to live as long as it does.
    PolylineClipReactor reactor(out, buffer, nullptr, nullptr, c.marker);
    // The return value classifies the input as a whole, apart from the pieces: a line cut in two
    // and a line merely shortened both count as partly inside.
    EXPECT_EQ(env.clipPolyline(static_cast<std::int32_t>(c.input.size()), c.input.data(), reactor), c.result);
    ASSERT_EQ(out.polylines.size(), c.pieces.size());
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
      ASSERT_EQ(out.polylines[i].size(), c.pieces[i].size()) << i;
      for (std::size_t k = 0; k < c.pieces[i].size(); ++k) EXPECT_TRUE(near(out.polylines[i][k], c.pieces[i][k])) << i;
    }
    // Each piece carries the marker of the line it came from: two pieces of a line marked 10 give
    // {10, 10}.
    EXPECT_EQ(out.markers, c.markers);
  }
}

TEST(ClipEnvironment, RingsRunClockwiseWhateverTheInputAndOnePointIsRefused) {
  using namespace QeGiClip;
  for (const bool reversed : {false, true}) {
    std::vector<QeGePoint2d> points = square(0, 0, 4, 4);
    // The same square in both directions; the stored ring has to come out the same way round
    // either time.
    if (reversed) std::reverse(points.begin(), points.end());
    Environment env;
    env.setBoundary(points, kNoLowerLimit, kNoUpperLimit, 1e-9);
    const Ring& cw = env.ringCw();
    double sum = 0.0;
    for (std::size_t i = 0; i < cw.size(); ++i) {
      const QeGePoint2d& p = cw[i];
      const QeGePoint2d& q = cw[(i + 1) % cw.size()];
      // The usual area sum with its sign turned, so clockwise is positive. For (0,0), (0,4),
      // (4,4), (4,0) the terms are 0, 16, 16 and 0, which make 32, twice the area.
      sum += p.y * q.x - q.y * p.x;
    }
    EXPECT_GT(sum, 0.0);
    EXPECT_TRUE(env.isInsideXY(QeGePoint2d(2, 2)));
    // Inside and outside must not depend on the direction in which the boundary was given.
    EXPECT_FALSE(env.isInsideXY(QeGePoint2d(5, 2)));
  }
  Environment env;
  const QeGePoint2d one(1, 1);
  try {
    // A single point is neither a rectangle nor a polygon. An upper limit goes with it so that the
    // check after the catch can tell whether the refused call left a trace.
    env.setBoundaryPoints(1, &one, kNoLowerLimit, 5.0, 1e-9);
    ADD_FAILURE() << "one point accepted";
  } catch (const QeError& error) {
    EXPECT_EQ(error.code(), eQeInvalidInput);
  }
  // The limit of 5.0 was not taken over: a refused boundary leaves the environment without it.
  EXPECT_FALSE(env.hasUpperLimit());
}

// ---------------------------------------------------------------------------
// Recorder and player

TEST(GeometryRecorder, RecordsPlayBackTheSameCalls) {
  QeGiGeometryRecorder recorder;
  const Points line = {QeGePoint3d(0, 0, 0), QeGePoint3d(1, 2, 3), QeGePoint3d(4, 5, 6)};
  recorder.polylineProc(3, line.data(), nullptr, nullptr, -1);
  // Twelve bytes ahead of the points and three doubles of eight bytes for each point: 12 + 24 * 3
  // = 84.
  EXPECT_EQ(recorder.position(), 12u + 24u * 3u);
  recorder.polylineProc(3, line.data(), nullptr, nullptr, 0);
  // The marker 0 is a real marker and is stored, which costs 8 bytes more, whereas -1 above costs
  // nothing: 2 * 84 + 8 = 176.
  EXPECT_EQ(recorder.position(), 2 * (12u + 24u * 3u) + 8u);
  recorder.polylineProc(3, line.data(), nullptr, nullptr, 5);
  const QeGeVector3d normal(0, 0, 1);
  // One polygon with a normal and one without, so that playback has to keep the difference between
  // an absent pointer and a present one.
  recorder.polygonProc(3, line.data(), &normal, nullptr);
  recorder.polygonProc(3, line.data(), nullptr, nullptr);
  // A 3 x 4 mesh with a colour per face, then a record after it.
  Points grid;
  // Three rows of four make 12 vertices but (3 - 1) * (4 - 1) = 6 faces, hence six colours. A
  // recorder that counted wrongly would misplace the record that follows the mesh.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) grid.emplace_back(c, r, 0);
  const std::int16_t colors[6] = {1, 2, 3, 4, 5, 6};
  QeGiFaceData faces;
  faces.colors = colors;
  recorder.meshProc(3, 4, grid.data(), nullptr, &faces, nullptr);
  const QeGeEllipArc3d arc(QeGePoint3d(1, 1, 0), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), 2.0, 1.0, 0.5, 2.0);
  // The end points are passed separately from the arc, and playback has to hand them on as well.
  const QeGePoint3d ends[2] = {arc.startPoint(), arc.endPoint()};
  const QeGeVector3d thickness(0, 0, 2);
  recorder.ellipArcProc(arc, ends, kQeGiArcChord, &thickness);
  QeGiTextStyle style;
  style.textSize = 2.5;
  recorder.textProc(QeGePoint3d(1, 1, 0), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), QeString(u""), 0, false,
                    style);
  style.textSize = 7.0;  // The recording keeps its own copy.

  // Extends the collector by the calls it does not keep, noting for each whether the optional
  // pointers arrived.
  struct Played : Collector {
    void meshProc(std::int32_t r, std::int32_t c, const QeGePoint3d*, const QeGiEdgeData* e, const QeGiFaceData* f,
                  const QeGiVertexData* v) override {
      kinds.push_back("mesh");
      // The face data is used without a null check: the one mesh in this recording was sent with
      // face colours. The count is again rows less one times columns less one.
      meshFaceColors.assign(f->colors, f->colors + (r - 1) * (c - 1));
      meshOthers = e || v || f->layers || f->normals;
    }
    void polygonProc(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d* nrm, const QeGeVector3d* e) override {
      // The base method still runs, so kinds and polygons stay complete while the two flag lists
      // grow beside them.
      Collector::polygonProc(n, p, nrm, e);
      polygonNormals.push_back(nrm != nullptr), polygonExtrusions.push_back(e != nullptr);
    }
    void ellipArcProc(const QeGeEllipArc3d& a, const QeGePoint3d* e, std::int32_t type,
                      const QeGeVector3d* x) override {
      kinds.push_back("ellipse");
      ellipse = a;
      arcEnds = e != nullptr, arcExtrusion = x ? *x : QeGeVector3d(), arcType = type;
    }
    void textProc(const QeGePoint3d&, const QeGeVector3d&, const QeGeVector3d&, const QeString& m,
                  std::int32_t length, bool, const QeGiTextStyle& s, const QeGeVector3d*) override {
      kinds.push_back("text");
      textLength = length, textUnits = m.length(), textSize = s.textSize;
    }
    std::vector<std::int16_t> meshFaceColors;
    // Starts out true, so the expectation of false holds only if a mesh really arrived and brought
    // nothing but face colours.
    bool meshOthers = true;
    std::vector<bool> polygonNormals, polygonExtrusions;
    QeGeEllipArc3d ellipse;
    bool arcEnds = false;
    QeGeVector3d arcExtrusion;
    std::int32_t arcType = 0;
    std::int32_t textLength = -1, textUnits = -1;
    double textSize = 0.0;
  } played;
  recorder.play(played);
  // Eight records in the order in which they were made. A record read with the wrong length would
  // upset the kinds of those after it.
  EXPECT_EQ(played.kinds, (std::vector<std::string>{"polyline", "polyline", "polyline", "polygon", "polygon", "mesh",
                                                    "ellipse", "text"}));
  EXPECT_EQ(played.markers, (std::vector<std::int32_t>{-1, 0, 5}));
  EXPECT_TRUE(near(played.polylines[0][1], line[1]));
  EXPECT_EQ(played.polygonNormals, (std::vector<bool>{true, false}));
  // Neither polygon had an extrusion, and none may appear in playback.
  EXPECT_EQ(played.polygonExtrusions, (std::vector<bool>{false, false}));
  EXPECT_EQ(played.meshFaceColors, (std::vector<std::int16_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_FALSE(played.meshOthers);
  EXPECT_TRUE(played.arcEnds);
  EXPECT_EQ(played.arcType, kQeGiArcChord);
  EXPECT_TRUE(played.arcExtrusion.isEqualTo(thickness));
  EXPECT_NEAR(played.ellipse.majorRadius(), 2.0, 1e-12);
  EXPECT_NEAR(played.ellipse.endAng(), 2.0, 1e-12);
  EXPECT_EQ(played.textLength, 0);
  EXPECT_EQ(played.textUnits, 0);
  // The size at the time of recording, although the style was changed to 7.0 afterwards.
  EXPECT_EQ(played.textSize, 2.5);

  Collector nothing;
  // An empty range is valid and plays nothing, even though the recorder holds records.
  recorder.play(nothing, 0, 0);
  EXPECT_TRUE(nothing.kinds.empty());
}

TEST(GeometryRecorder, DamagedRecordingsStopWithAnError) {
  QeGiGeometryRecorder recorder;
  const Points line = {QeGePoint3d(0, 0, 0), QeGePoint3d(1, 2, 3)};
  recorder.polylineProc(2, line.data(), nullptr, nullptr, -1);
  // The offset at which the first record ends, used below as the end of the range to play.
  const std::size_t whole = recorder.position();
  recorder.polylineProc(2, line.data(), nullptr, nullptr, -1);
  // Turns a raised error into its code so that it can be compared in one line; 0 stands for a call
  // that raised nothing. Exceptions of other types are not caught.
  auto code = [&](std::function<void()> f) {
    try {
      f();
    } catch (const QeError& error) {
      return static_cast<int>(error.code());
    }
    return 0;
  };
  Collector out;
  // The second record cut short: the first has been played.
  EXPECT_EQ(code([&] { recorder.play(out, 0, recorder.position() - 1); }), eQeEndOfFile);
  // Records are sent as they are read, so the ones ahead of the damage have already reached the
  // destination when the error is raised.
  EXPECT_EQ(out.polylines.size(), 1u);
  // Starting inside a record reads a point coordinate as its opcode.
  EXPECT_EQ(code([&] { recorder.play(out, 8, whole); }), eQeInvalidInput);
}

// ---------------------------------------------------------------------------
// The prism intersector

class PrismTest : public GiModuleSuite {
protected:
  void SetUp() override {
    // The entry is linked before a boundary exists; each test then sets its own, and the prism
    // puts itself into the path or out of it.
    prism.input().addSourceNode(entry);
    prism.output().setDestGeometry(out);
    prism.setDrawContext(&context);
    prism.setDeviationValues(std::vector<double>(5, 0.01));
  }
  // The link is removed here because the members are destroyed only after TearDown, when neither
  // end should refer to the other.
  void TearDown() override { prism.input().removeSourceNode(entry); }
  // Asked anew for each call, since setBoundary can change what the entry is linked to.
  QeGiConveyorGeometry& in() { return entry.destGeometry(); }

  PlainContext context;
  QeGiConveyorEntryPoint entry;
  QeStaticRxObject<QeGiOrthoPrismIntersectorImpl> prism;
  Collector out;
};

TEST_F(PrismTest, InactiveWithoutBoundaryOrLimits) {
  // With nothing to clip by, the entry is linked past the prism to the output.
  EXPECT_EQ(&entry.destGeometry(), &out);
  prism.setBoundary({QeGePoint2d(0, 0), QeGePoint2d(10, 10)}, false, 0, false, 0);
  EXPECT_EQ(&entry.destGeometry(), static_cast<QeGiConveyorGeometry*>(&prism));
  prism.setBoundary({}, false, 0, false, 0);
  // An empty boundary without limits takes the prism out of the path again; it is not a boundary
  // that shows nothing.
  EXPECT_EQ(&entry.destGeometry(), &out);
  // One limit is enough to bring the prism back, without any boundary.
  prism.setBoundary({}, true, -1, false, 0);
  EXPECT_EQ(&entry.destGeometry(), static_cast<QeGiConveyorGeometry*>(&prism));
}

TEST_F(PrismTest, CirclesPassWholeInsideAndAreCutAcross) {
  prism.setBoundary({QeGePoint2d(0, 0), QeGePoint2d(10, 10)}, false, 0, false, 0);
  const QeGeVector3d z(0, 0, 1);
  // The circle spans x and y from 3 to 7, so it passes as a circle and is not broken into a
  // polyline.
  in().circleProc(QeGePoint3d(5, 5, 0), 2, z);
  EXPECT_EQ(out.kinds, (std::vector<std::string>{"circle"}));
  in().circleProc(QeGePoint3d(30, 5, 0), 2, z);
  // The count is still 1: a circle spanning x from 28 to 32 leaves no trace.
  EXPECT_EQ(out.kinds.size(), 1u);
  // This one spans x from 8 to 12 and is cut at x = 10.
  in().circleProc(QeGePoint3d(10, 5, 0), 2, z);
  ASSERT_GT(out.kinds.size(), 1u);
  // Removes the first circle's centre and radius, which the collector keeps among the polylines
  // and which are no points of a drawn line.
  out.polylines.erase(out.polylines.begin());
  for (std::size_t i = 1; i < out.kinds.size(); ++i) EXPECT_EQ(out.kinds[i], "polyline");
  EXPECT_TRUE(allWithin(out, 0, 0, 10, 10));
  // The recorder never swallows what follows.
  in().polylineProc(2, std::vector<QeGePoint3d>{QeGePoint3d(1, 1, 0), QeGePoint3d(2, 2, 0)}.data());
  // The curve above went through a recorder standing in for the destination. A polyline sent
  // afterwards has to arrive at the real output again.
  EXPECT_EQ(out.kinds.back(), "polyline");
}

TEST_F(PrismTest, ARaisingCurveLeavesTheDestinationInPlace) {
  prism.setBoundary({QeGePoint2d(0, 0), QeGePoint2d(10, 10)}, false, 0, false, 0);
  // A deviation table too short for the curve's kind raises while the
  // recorder is the destination.
  prism.setDeviationValues({});
  // The circle has to cross the boundary, since it is the breaking up of the curve that consults
  // the deviations.
  EXPECT_THROW(in().circleProc(QeGePoint3d(10, 5, 0), 2, QeGeVector3d(0, 0, 1)), QeError);
  // Restoring the destination must happen on the way out of an exception too. Otherwise the line
  // sent below would end in the recorder and never reach out.
  EXPECT_EQ(&prism.destGeometry(), static_cast<QeGiConveyorGeometry*>(&out));
  const Points line = {QeGePoint3d(1, 1, 0), QeGePoint3d(2, 2, 0)};
  in().polylineProc(2, line.data());
  // The polyline alone: nothing of the failed circle was sent before the error.
  EXPECT_EQ(out.kinds, (std::vector<std::string>{"polyline"}));
}

TEST_F(PrismTest, LinesRaysAndThickPolylines) {
  // A box in effect: x and y from 0 to 10, z from 0 to 5.
  prism.setBoundary({QeGePoint2d(0, 0), QeGePoint2d(10, 10)}, true, 0.0, true, 5.0);
  // The base point lies outside at x = -3, but the line runs both ways and is cut at x = 0 and x =
  // 10.
  in().xlineProc(QeGePoint3d(-3, 5, 1), QeGeVector3d(1, 0, 0));
  // A ray begins at its base point, which is inside, so one end stays at y = 5 and the other is
  // cut at y = 10.
  in().rayProc(QeGePoint3d(4, 5, 1), QeGeVector3d(0, 1, 0));
  ASSERT_EQ(out.polylines.size(), 2u);
  EXPECT_TRUE(near(out.polylines[0][0], QeGePoint3d(0, 5, 1)) && near(out.polylines[0][1], QeGePoint3d(10, 5, 1)));
  EXPECT_TRUE(near(out.polylines[1][0], QeGePoint3d(4, 5, 1)) && near(out.polylines[1][1], QeGePoint3d(4, 10, 1)));
  // Thickness through the upper limit is shortened; a base below the
  // lower limit is lifted onto it.
  const QeGeVector3d up(0, 0, 8);
  const Points base = {QeGePoint3d(1, 1, 1), QeGePoint3d(2, 1, 1)};
  // The base at z = 1 with a thickness of 8 would reach 9; the limit of 5 leaves 4.
  in().polylineProc(2, base.data(), nullptr, &up, -1);
  const Points low = {QeGePoint3d(1, 1, -2), QeGePoint3d(2, 1, -2)};
  // This one spans z from -2 to 6 and loses something at both ends: the base moves up to 0 and the
  // thickness becomes 5.
  in().polylineProc(2, low.data(), nullptr, &up, -1);
  ASSERT_EQ(out.polylines.size(), 4u);
  // Index 2 fits both lists because the infinite line and the ray came out as polylines too, each
  // adding an extrusion entry.
  EXPECT_NEAR(out.extrusions[2].z, 4.0, 1e-9);
  EXPECT_NEAR(out.polylines[3][0].z, 0.0, 1e-9);
  EXPECT_NEAR(out.polylines[3][0].z + out.extrusions[3].z, 5.0, 1e-9);
}

TEST_F(PrismTest, PolygonsKeepTheirWindingAndVerticalOnesGoBySlabs) {
  // A U-shaped boundary: x 0..30, the notch x 10..20 above y 10.
  prism.setBoundary({QeGePoint2d(0, 0), QeGePoint2d(30, 0), QeGePoint2d(30, 20), QeGePoint2d(20, 20),
                     QeGePoint2d(20, 10), QeGePoint2d(10, 10), QeGePoint2d(10, 20), QeGePoint2d(0, 20)},
                    false, 0, false, 0);
  // Clockwise, across the notch: two pieces, both clockwise.
  const Points cw = {QeGePoint3d(-5, 15, 0), QeGePoint3d(-5, 18, 0), QeGePoint3d(35, 18, 0), QeGePoint3d(35, 15, 0)};
  std::vector<QeGiOrthoPrismIntersectorImpl::Polygon> pieces;
  // Called on the prism itself, which gives the pieces without the step that turns them into
  // polygons or shells for the output.
  prism.clipPolygon(4, cw.data(), pieces);
  ASSERT_EQ(pieces.size(), 2u);
  for (const auto& piece : pieces) {
    double area = 0.0;
    for (std::size_t i = 0; i < piece.size(); ++i) {
      const QeGePoint3d& p = piece[i];
      const QeGePoint3d& q = piece[(i + 1) % piece.size()];
      // Sums to twice the signed area, negative for clockwise rings.
      area += p.x * q.y - q.x * p.y;
    }
    EXPECT_NEAR(area, -2.0 * 30.0, 1e-6);  // 10 x 3 each, clockwise
  }
  // Tells that the last polygon lost something, which the number of pieces alone does not say.
  EXPECT_TRUE(prism.clipped());
  // A wall in the plane y = 15 crossing the notch: two slabs.
  const Points wall = {QeGePoint3d(-5, 15, 0), QeGePoint3d(35, 15, 0), QeGePoint3d(35, 15, 4), QeGePoint3d(-5, 15, 4)};
  // Emptied by the caller, so that the count after the next call is that of the wall alone.
  pieces.clear();
  prism.clipPolygon(4, wall.data(), pieces);
  ASSERT_EQ(pieces.size(), 2u);
  // Put into the collector so that allWithin can check the pieces like primitives that had
  // arrived.
  out.polygons = pieces;
  EXPECT_TRUE(allWithin(out, 0, 0, 30, 20));
  // With shell output the U-shaped cut comes back as a shell of two faces.
  out = Collector();
  in().polygonProc(4, cw.data());
  ASSERT_EQ(out.shells.size(), 1u);
  // Counts every 4 in the list, be it a corner count or a vertex index. That is why the check asks
  // for at least two rather than exactly two.
  EXPECT_EQ(std::count_if(out.shells[0].faces.begin(), out.shells[0].faces.end(), [](int v) { return v == 4; }) >=
                2,
            true);
  EXPECT_TRUE(allWithin(out, 0, 0, 30, 20));
  // A vertical polygon drawn comes back as its slabs, polygons still.
  out = Collector();
  in().polygonProc(4, wall.data());
  // Seen from above the wall is a line, so it is cut where that line crosses the boundary: x from
  // 0 to 10 and from 20 to 30.
  EXPECT_EQ(out.kinds, (std::vector<std::string>{"polygon", "polygon"}));
  // Collinear points make no polygon.
  const Points line = {QeGePoint3d(1, 1, 0), QeGePoint3d(2, 2, 0), QeGePoint3d(3, 3, 0)};
  pieces.clear();
  prism.clipPolygon(3, line.data(), pieces);
  // Points on one line have no plane to clip in, so the call yields no piece and raises no error.
  EXPECT_TRUE(pieces.empty());
}

// The limits alone cut a polygon across them into a polygon, not a shell.
TEST_F(PrismTest, APolygonCutByTheLimitsAloneStaysAPolygon) {
  prism.setBoundary({}, true, 0.0, true, 5.0);
  // The plane rises as z = y - 2, so the lower limit cuts it at y = 2 and the upper one at y = 7,
  // leaving one convex strip.
  const Points slope = {QeGePoint3d(0, 0, -2), QeGePoint3d(10, 0, -2), QeGePoint3d(10, 10, 8), QeGePoint3d(0, 10, 8)};
  in().polygonProc(4, slope.data());
  ASSERT_EQ(out.kinds, (std::vector<std::string>{"polygon"}));
  for (const QeGePoint3d& p : out.polygons[0]) {
    EXPECT_GE(p.z, -1e-9);
    EXPECT_LE(p.z, 5.0 + 1e-9);
  }
}

// A text passes whole when all of it is inside, is cut into its glyphs
// across the boundary, and is dropped when it draws nothing. Cut glyphs
// take the fill of their font: a shape font's strokes only in the shaded
// modes, another font's by the text fill and as glyphs.
TEST_F(PrismTest, TextPassesWholeOrIsCutIntoItsGlyphsFilledAsItsFont) {
  class TextContext : public PlainContext {
  public:
    // Points to the context's own traits. What the prism changes through it is what the collector
    // below reads, because that holds a reference to the same object.
    QeGiSubEntityTraitsData* heldTraits() const override { return const_cast<QeGiSubEntityTraitsData*>(&traits); }
    std::int32_t renderMode() const override { return mode; }
    bool textFillMode() const override { return fill; }
    void drawText(QeGiConveyorGeometry& destination, const QeGePoint3d& position, const QeGeVector3d& u,
                  const QeGeVector3d& v, const char16_t*, int, bool, const QeGiTextStyle&,
                  const QeGeVector3d*) const override {
      if (!draws) return;
      // Five points, the first repeated, to close the outline when it is drawn as strokes. The
      // polygon takes the first four, since polygons close by themselves.
      const QeGePoint3d glyph[5] = {position, position + u, position + u + v, position + v, position};
      if (strokes) {
        destination.polylineProc(5, glyph);
      } else {
        destination.polygonProc(4, glyph);
      }
    }
    std::int32_t mode = 0;
    bool strokes = false;
    bool fill = true;
    // When false, drawText returns at once: a text whose font yields no geometry.
    bool draws = true;
  };
  // What arrives, with the fill and draw flags each polygon came with.
  class TextCollector : public Collector {
  public:
    explicit TextCollector(const QeGiSubEntityTraitsData& traits) : m_traits(traits) {}
    void polygonProc(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d* normal,
                     const QeGeVector3d* extrusion) override {
      // Read at the moment of arrival. The prism gives the traits back after the text, so a look
      // at them later would miss the values used for the glyphs.
      fills.push_back(m_traits.fillType);
      flags.push_back(m_traits.drawFlags);
      Collector::polygonProc(n, p, normal, extrusion);
    }
    void shellProc(std::int32_t n, const QeGePoint3d* v, std::int32_t size, const std::int32_t* list,
                   const QeGiEdgeData* e, const QeGiFaceData* f, const QeGiVertexData* vd) override {
      fills.push_back(m_traits.fillType);
      flags.push_back(m_traits.drawFlags);
      // The flags are noted before the base method adds the shell, as for polygons, so that fills
      // and flags keep one entry for each area received.
      Collector::shellProc(n, v, size, list, e, f, vd);
    }
    void textProc(const QeGePoint3d&, const QeGeVector3d&, const QeGeVector3d&, const QeString&, std::int32_t, bool,
                  const QeGiTextStyle&, const QeGeVector3d*) override {
      kinds.push_back("text");
    }
    std::vector<std::int32_t> fills;
    std::vector<std::uint32_t> flags;

  private:
    const QeGiSubEntityTraitsData& m_traits;
  };
  struct Case {
    const char* name;
    double x;
    bool shapeFont;
    std::int32_t mode;
    bool textFill;
    bool draws;
    bool strokes;
    std::vector<std::string> kinds;
    // Rows in which no area arrives carry -1 here; the check skips them because fills stays empty.
    std::int32_t fill;
    bool glyphFlag;
  };
  // Filled glyphs come back as the shells of their pieces.
  const std::vector<Case> cases = {
      {"inside", 2, true, 0, true, true, true, {"text"}, -1, false},
      {"filled glyphs inside", 2, false, 0, true, true, false, {"text"}, -1, false},
      {"draws nothing", 2, false, 0, true, false, false, {}, -1, false},
      {"filled font cut", 8, false, 2, true, true, false, {"shell"}, kQeGiFillAlways, true},
      {"filled font cut, text fill off", 8, false, 2, false, true, false, {"shell"}, kQeGiFillNever, true},
      {"shape font cut, wireframe", 8, true, 2, true, true, false, {"shell"}, kQeGiFillNever, false},
      {"shape font cut, shaded", 8, true, 3, true, true, false, {"shell"}, kQeGiFillAlways, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextContext text;
    text.mode = c.mode;
    text.fill = c.textFill;
    text.draws = c.draws;
    text.strokes = c.strokes;
    // Start values that no filled row expects for its glyphs, so that both the change during the
    // text and the return to them afterwards can be seen.
    text.traits.fillType = kQeGiFillNever;
    text.traits.drawFlags = 0x4;
    TextCollector collected(text.traits);
    prism.output().setDestGeometry(collected);
    prism.setDrawContext(&text);
    prism.setBoundary({QeGePoint2d(0, 0), QeGePoint2d(10, 10)}, false, 0, false, 0);
    QeGiTextStyle style;
    // A resolved style, whose flag says what its font is.
    style.setShxFont(c.shapeFont);
    style.setFontsLoaded(true);
    // The glyph is four units wide. At x = 2 it ends at 6, inside; at x = 8 it ends at 12 and is
    // cut at 10.
    in().textProc(QeGePoint3d(c.x, 2, 0), QeGeVector3d(4, 0, 0), QeGeVector3d(0, 4, 0), u"A", 1, false, style);
    EXPECT_EQ(collected.kinds, c.kinds);
    if (!collected.fills.empty()) {
      EXPECT_EQ(collected.fills[0], c.fill);
      // The drawing flags may hold other bits, such as the 0x4 set above, so the glyph bit is
      // tested by itself.
      EXPECT_EQ((collected.flags[0] & kQeGiDrawingGlyphs) != 0, c.glyphFlag);
      EXPECT_TRUE(allWithin(collected, 0, 0, 10, 10));
    }
    // The traits are given back.
    EXPECT_EQ(text.traits.fillType, kQeGiFillNever);
    EXPECT_EQ(text.traits.drawFlags, 0x4u);
    // The order back to the fixture's state: the boundary goes, then the output and the context
    // are set to the members. The local collector and context end with this round, and the prism
    // must not keep pointers to them.
    prism.setBoundary({}, false, 0, false, 0);
    prism.output().setDestGeometry(out);
    prism.setDrawContext(&context);
  }
}

TEST_F(PrismTest, RasterImagesGetABoundaryInPixels) {
  class Image : public QeGiRasterImage {
  public:
    // Ten by ten pixels are all this test needs of an image; the pixel data itself stays null.
    std::int32_t widthInPixels() const override { return 10; }
    std::int32_t heightInPixels() const override { return 10; }
    int bitsPerPixel() const override { return 24; }
    int paletteColorCount() const override { return 0; }
    std::uint32_t paletteColor(int) const override { return 0; }
    int paletteByteSize() const override { return 0; }
    void copyPalette(std::uint8_t*) const override {}
    void copyScanLines(std::uint8_t*, int, int) const override {}
    const std::uint8_t* scanLineData() const override { return nullptr; }
    QeGiPixelLayout pixelLayout() const override { return QeGiPixelLayout(); }
    int rowAlignment() const override { return 4; }
  };
  // The boundary covers the left half of the image and all of its height.
  prism.setBoundary({QeGePoint2d(0, 0), QeGePoint2d(5, 10)}, false, 0, false, 0);
  QeStaticRxObject<Image> image;
  // One unit per pixel, the image from (0, 0) to (10, 10): half inside.
  in().rasterImageProc(QeGePoint3d(0, 0, 0), QeGeVector3d(1, 0, 0), QeGeVector3d(0, 1, 0), &image, nullptr, 0);
  // The image is passed on whole, with a boundary that says which part shows; no pixels are cut.
  ASSERT_EQ(out.rasterBoundaries.size(), 1u);
  double minX = 1e9, maxX = -1e9;
  for (const QeGePoint2d& p : out.rasterBoundaries[0]) minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
  EXPECT_NEAR(minX, 0.0, 1e-9);
  // The cut at x = 5 lies five pixels from the edge and 5 - 0.5 = 4.5 from the centre of the first
  // pixel. The left edge is expected at 0 and not at -0.5.
  EXPECT_NEAR(maxX, 4.5, 1e-9);  // pixel x is measured from the first pixel's centre
}

TEST_F(PrismTest, BoxStatusBits) {
  prism.setBoundary({QeGePoint2d(0, 0), QeGePoint2d(10, 10)}, false, 0, false, 0);
  auto flagsOf = [&](const QeGePoint3d& base, double size) {
    QeGeBoundBlock3d block(base, QeGeVector3d(size, 0, 0), QeGeVector3d(0, size, 0), QeGeVector3d(0, 0, size));
    std::uint32_t flags = 0;
    // The flags start at 0 on each call, and the value returned is the one that reached the
    // receiver after the prism had added to it.
    in().boundsFlagsProc(block, flags);
    return out.lastFlags;
  };
  // A box inside gets no bits, one wholly outside gets 0x8 and 0x10.
  EXPECT_EQ(flagsOf(QeGePoint3d(1, 1, 0), 2), 0u);
  EXPECT_EQ(flagsOf(QeGePoint3d(20, 20, 0), 2), 0x18u);
  // The box spans x from 9 to 11, across the boundary. Just the 0x8 bit is checked here, since
  // that is what sets it apart from a box inside.
  EXPECT_EQ(flagsOf(QeGePoint3d(9, 1, 0), 2) & 0x8u, 0x8u);
}

// A shell of two triangles sharing an edge and a quad, with vertex normals
// and colours and edge colours.
struct TestShell {
  // The triangles lie in a slope rising from z = 0 to z = 10, the quad stands upright in the plane
  // y = 0, so a limit at z = 5 cuts each face halfway.
  Points points = {QeGePoint3d(0, 0, 0), QeGePoint3d(4, 0, 0), QeGePoint3d(0, 4, 10),
                   QeGePoint3d(4, 4, 10), QeGePoint3d(10, 0, 0), QeGePoint3d(14, 0, 0),
                   QeGePoint3d(14, 0, 10), QeGePoint3d(10, 0, 10)};
  // Each face is a count followed by its corners: 0-1-2, 1-3-2 and 4-5-6-7. The triangles run
  // along the edge 1-2 in opposite directions.
  std::vector<std::int32_t> faces = {3, 0, 1, 2, 3, 1, 3, 2, 4, 4, 5, 6, 7};
  std::vector<QeGeVector3d> normals = {QeGeVector3d(0, 0, 1), QeGeVector3d(0, 0, 1), QeGeVector3d(0, 1, 0),
                                       QeGeVector3d(0, 1, 0), QeGeVector3d(1, 0, 0), QeGeVector3d(1, 0, 0),
                                       QeGeVector3d(0, 0, 1), QeGeVector3d(0, 0, 1)};
  std::vector<QeEntityColor> colors = {QeEntityColor(0xC2000000u), QeEntityColor(0xC2000000u),
                                       QeEntityColor(0xC2FF0000u), QeEntityColor(0xC2FF0000u),
                                       QeEntityColor(0xC20000C8u), QeEntityColor(0xC20000C8u),
                                       QeEntityColor(0xC2C80000u), QeEntityColor(0xC2C80000u)};
  // One entry for each edge of each face: 3 + 3 + 4 = 10. The shared edge counts twice.
  std::vector<std::int16_t> edgeColors = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  std::vector<std::int16_t> faceColors = {11, 12, 13};
  QeGiEdgeData edges;
  QeGiFaceData faceData;
  QeGiVertexData vertices;
  TestShell() {
    // The attribute blocks point into this object's own vectors. A copied TestShell would still
    // point into the original, so the shell is used in place.
    edges.colors = edgeColors.data();
    faceData.colors = faceColors.data();
    vertices.normals = normals.data();
    vertices.trueColors = colors.data();
    vertices.orientation = 2;
    vertices.hasOrientation = true;
  }
  void send(QeGiConveyorGeometry& g) {
    g.shellProc(static_cast<std::int32_t>(points.size()), points.data(), static_cast<std::int32_t>(faces.size()),
                faces.data(), &edges, &faceData, &vertices);
  }
};

TEST_F(PrismTest, ShellsCutByALimitShareCutPointsAndInterpolateAttributes) {
  // No boundary and an upper limit at z = 5, so x and y are unrestricted.
  prism.setBoundary({}, false, 0, true, 5.0);
  TestShell shell;
  shell.send(in());
  ASSERT_EQ(out.shells.size(), 1u);
  const Collector::Shell& s = out.shells[0];
  // x and y are given bounds far beyond the shell; z is what is being checked.
  EXPECT_TRUE(allWithin(out, -1e9, -1e9, 1e9, 1e9, -1e9, 5.0));
  // The shared edge 1-2 crosses the limit once: one point, used twice.
  int onShared = -1, uses = 0;
  for (std::size_t i = 0; i < s.points.size(); ++i)
    if (near(s.points[i], QeGePoint3d(2, 2, 5))) onShared = static_cast<int>(i);
  // Found at all before it is counted; otherwise the loop below would look for index -1.
  ASSERT_GE(onShared, 0);
  // The step uses the count without its absolute value, as none of these faces has a hole.
  for (std::size_t i = 0; i < s.faces.size(); i += 1 + s.faces[i])
    for (int k = 1; k <= s.faces[i]; ++k) uses += s.faces[i + static_cast<std::size_t>(k)] == onShared;
  // Both triangles refer to one index. Two points at the same place would pass by eye but leave a
  // seam between the faces.
  EXPECT_EQ(uses, 2);
  EXPECT_EQ(s.faceColors, (std::vector<std::int16_t>{11, 12, 13}));
  EXPECT_EQ(s.orientation, 2);
  // The quad's cut corners: halfway colour and normal, not yellow and zero.
  bool sawQuadCut = false;
  for (std::size_t i = 0; i < s.points.size(); ++i) {
    // The quad's edge from (14, 0, 0) to (14, 0, 10) meets the limit in its middle.
    if (!near(s.points[i], QeGePoint3d(14, 0, 5))) continue;
    sawQuadCut = true;
    // Each colour byte is blended by itself: halfway between 0xC20000C8 and 0xC2C80000, both 0xC8
    // and 0x00 give 0x64.
    EXPECT_EQ(s.vertexColors[i], 0xC2640064u);
    // The mean of (1, 0, 0) and (0, 0, 1), left as it is and not scaled back to length 1.
    EXPECT_TRUE(s.vertexNormals[i].isEqualTo(QeGeVector3d(0.5, 0, 0.5)));
  }
  // Without this the loop could pass by never finding the point.
  EXPECT_TRUE(sawQuadCut);
  // The edges along the cut are hidden, the shortened ones keep colours.
  EXPECT_FALSE(s.edgeVisibility.empty());
  // Each of the three faces gains one edge along the cut.
  EXPECT_EQ(std::count(s.edgeVisibility.begin(), s.edgeVisibility.end(), 0), 3);
  // The new edges need a colour entry as well, or those after them would be read from the wrong
  // place.
  EXPECT_EQ(s.edgeColors.size(), s.edgeVisibility.size());
}

// Without edge data the cut shell's edges all show, those along the cut
// too; a face list that names a vertex it does not have is refused.
TEST_F(PrismTest, ALimitCutShellWithoutEdgeDataShowsItsCutEdges) {
  prism.setBoundary({}, false, 0, true, 5.0);
  TestShell shell;
  in().shellProc(static_cast<std::int32_t>(shell.points.size()), shell.points.data(),
                 static_cast<std::int32_t>(shell.faces.size()), shell.faces.data(), nullptr, &shell.faceData,
                 &shell.vertices);
  ASSERT_EQ(out.shells.size(), 1u);
  // No edge block is made up to hide the cut edges; what the sender left out stays out.
  EXPECT_FALSE(out.shells[0].hasEdgeData);
  EXPECT_TRUE(out.shells[0].hasFaceData);
  std::vector<std::int32_t> damaged = shell.faces;
  // Entry 0 is the count of the first triangle, so entry 3 is its last corner. The shell has eight
  // points, which makes index 99 invalid.
  damaged[3] = 99;
  try {
    in().shellProc(static_cast<std::int32_t>(shell.points.size()), shell.points.data(),
                   static_cast<std::int32_t>(damaged.size()), damaged.data(), nullptr, nullptr, nullptr);
    ADD_FAILURE() << "a damaged face list was taken";
  } catch (const QeError& error) {
    EXPECT_EQ(error.code(), eQeInvalidIndex);
  }
  // Still the one shell from before: the damaged list was refused before anything was passed on.
  EXPECT_EQ(out.shells.size(), 1u);
}

TEST_F(PrismTest, ALargeMeshAcrossABoundaryClipsInTimeLinearInItsSize) {
  // Counts only: the pieces kept whole would measure the test.
  struct Counter : QeGiEmptyGeometry {
    void shellProc(std::int32_t n, const QeGePoint3d* v, std::int32_t, const std::int32_t*, const QeGiEdgeData*,
                   const QeGiFaceData*, const QeGiVertexData* vd) override {
      ++pieces;
      // The largest x over all pieces, which shows how far the kept part reaches.
      for (std::int32_t i = 0; i < n; ++i) right = std::max(right, v[i].x);
      // Adds one for each piece that came with normals, so equality with pieces means that none
      // lost them.
      withNormals += vd && vd->normals;
    }
    std::int64_t pieces = 0, withNormals = 0;
    double right = 0;
  };
  context.traits.fillType = kQeGiFillAlways;  // faces, not their edges
  auto clip = [&](std::int32_t side) {
    Counter counter;
    prism.output().setDestGeometry(counter);
    std::vector<QeGePoint3d> grid;
    std::vector<QeGeVector3d> normals;
    for (std::int32_t r = 0; r < side; ++r)
      for (std::int32_t c = 0; c < side; ++c) {
        grid.emplace_back(c, r, 0);
        // A normal for each vertex makes the prism carry attributes through the cut, the work
        // whose cost is being measured.
        normals.emplace_back(0, 0, 1);
      }
    QeGiVertexData vertexData;
    vertexData.normals = normals.data();
    // Integer division, then half a cell more: a side of 40 gives 20.5, so the cut runs through a
    // column of cells and not along grid lines.
    const double cut = side / 2 + 0.5;
    prism.setBoundary({QeGePoint2d(-1, -1), QeGePoint2d(cut, side)}, false, 0, false, 0);
    // The processor time of this thread, so that waiting and other processes weigh less than they
    // would by the clock. The grid is built and the boundary set before it starts.
    const double start = threadCpuSeconds();
    in().meshProc(side, side, grid.data(), nullptr, nullptr, &vertexData);
    const double seconds = threadCpuSeconds() - start;
    // Every kept triangle is a piece of its own, the cut ones end on the boundary.
    EXPECT_GT(counter.pieces, 2 * (side / 2 - 1) * (side - 1)) << side;
    // Cut pieces included: a triangle that lost a corner still arrives with normals for the points
    // it has.
    EXPECT_EQ(counter.withNormals, counter.pieces) << side;
    EXPECT_NEAR(counter.right, cut, 1e-9) << side;
    return seconds;
  };
  // Sixteen times the vertices: about sixteen times the time where the work
  // is linear; a map of the whole mesh per piece made it 256 times.
  double small = clip(40);
  // The fastest of three runs is the base value, which keeps one disturbed small run from making
  // the limit too generous.
  for (int again = 0; again < 2; ++again) small = std::min(small, clip(40));
  const double large = clip(160);
  // Linear work would need 16 times the base and quadratic work 256 times. The factor 64 lies
  // between them, four times away from each, and the constant covers timer noise when the small
  // run takes next to nothing.
  EXPECT_LT(large, 64 * small + 0.05) << small;
}

TEST_F(PrismTest, ShellFacesInsideABoundaryKeepTheirAttributes) {
  // The boundary reaches from x = -1 to x = 2, through both triangles and well short of the quad.
  prism.setBoundary({QeGePoint2d(-1, -1), QeGePoint2d(2, 20)}, false, 0, false, 0);
  TestShell shell;
  shell.send(in());
  ASSERT_EQ(out.shells.size(), 1u);
  const Collector::Shell& s = out.shells[0];
  EXPECT_TRUE(allWithin(out, -1, -1, 2, 20));
  // Face 0 (x 0..4) cut at x = 2, face 1 too, the quad (x 10..14) gone;
  // each face keeps its colour.
  EXPECT_EQ(s.faceColors, (std::vector<std::int16_t>{11, 12}));
  EXPECT_TRUE(s.hasVertexData);
  // A vertical face with five corners takes the general path: cut, not
  // lost, and what it keeps of the face keeps its attributes.
  out = Collector();
  // In the plane y = 1, from x = -5 to x = 5, with the apex (0, 1, 4) between the two cuts.
  const Points wall = {QeGePoint3d(-5, 1, 0), QeGePoint3d(5, 1, 0), QeGePoint3d(5, 1, 3), QeGePoint3d(0, 1, 4),
                       QeGePoint3d(-5, 1, 3)};
  const std::vector<std::int32_t> faces = {5, 0, 1, 2, 3, 4};
  const QeEntityColor red(0xC2C80000u), blue(0xC20000C8u), grey(0xC2808080u);
  const std::vector<QeEntityColor> wallColors = {red, blue, blue, grey, red};
  // Edge k runs from corner k to the next: 1 is the bottom, 2 the side at x = 5, 3 and 4 the two
  // slopes, 5 the side at x = -5.
  const std::vector<std::int16_t> wallEdgeColors = {1, 2, 3, 4, 5};
  const std::int16_t wallFaceColor = 7;
  QeGiEdgeData wallEdges;
  wallEdges.colors = wallEdgeColors.data();
  QeGiFaceData wallFace;
  wallFace.colors = &wallFaceColor;
  QeGiVertexData wallVertices;
  wallVertices.trueColors = wallColors.data();
  in().shellProc(5, wall.data(), 6, faces.data(), &wallEdges, &wallFace, &wallVertices);
  ASSERT_EQ(out.shells.size(), 1u);
  const Collector::Shell& w = out.shells[0];
  EXPECT_TRUE(allWithin(out, -1, -1, 2, 20));
  ASSERT_FALSE(w.faces.empty());
  // One colour, so the wall came back as one face and was not split into parts.
  EXPECT_EQ(w.faceColors, (std::vector<std::int16_t>{7}));
  ASSERT_EQ(w.vertexColors.size(), w.points.size());
  // Bottom corners cut from the red-to-blue edge take its blend; the apex
  // is an input vertex and keeps its own colour.
  const struct {
    // The bottom runs from red at x = -5 to blue at x = 5. At x = -1 that is 0.4 of the way: 200 *
    // 0.6 = 120 (0x78) of red and 200 * 0.4 = 80 (0x50) of blue. At x = 2 it is 0.7: 60 (0x3C) and
    // 140 (0x8C).
    QeGePoint3d at;
    std::uint32_t color;
  } expected[] = {{QeGePoint3d(-1, 1, 0), 0xC2780050u}, {QeGePoint3d(2, 1, 0), 0xC23C008Cu},
                  {QeGePoint3d(0, 1, 4), 0xC2808080u}};
  for (const auto& [at, color] : expected) {
    bool seen = false;
    for (std::size_t i = 0; i < w.points.size(); ++i)
      if (near(w.points[i], at)) {
        seen = true;
        EXPECT_EQ(w.vertexColors[i], color) << i;
      }
    // Each of the places has to occur among the points, otherwise its colour would go unchecked.
    EXPECT_TRUE(seen);
  }
  // Edges along the input keep their colours; the two cut edges hide.
  std::vector<std::int16_t> kept;
  // An empty visibility list means that all edges show, so it is tested before it is indexed.
  for (std::size_t i = 0; i < w.edgeColors.size(); ++i)
    if (w.edgeVisibility.empty() || w.edgeVisibility[i]) kept.push_back(w.edgeColors[i]);
  // Sorted because the face may come back starting at another corner, which would turn the list
  // round.
  std::sort(kept.begin(), kept.end());
  // Edges 2 and 5 lay at x = 5 and x = -5, beyond the boundary, and are gone with their colours.
  EXPECT_EQ(kept, (std::vector<std::int16_t>{1, 3, 4}));
  EXPECT_EQ(std::count(w.edgeVisibility.begin(), w.edgeVisibility.end(), 0), 2);
}

// A face wholly inside comes back with its corners in the order given,
// whichever corner it starts at and whichever way it turns, so that two
// forms of one drawing a last digit apart number a shell's points alike.
TEST_F(PrismTest, WholeShellFacesKeepTheOrderOfTheirCorners) {
  prism.setBoundary({QeGePoint2d(0, 0), QeGePoint2d(10, 10)}, false, 0, false, 0);
  // All six points lie inside the boundary, so none of the faces below is cut.
  const Points corners = {QeGePoint3d(5, 8, 0), QeGePoint3d(2, 1, 0), QeGePoint3d(9, 2, 0),
                          QeGePoint3d(8, 9, 0), QeGePoint3d(7, 3, 0), QeGePoint3d(3, 7, 0)};
  // The first triangle in its three rotations and once reversed, a second triangle in two
  // rotations, and one four-cornered face from two starting corners.
  const std::vector<std::vector<std::int32_t>> orders = {{0, 1, 2}, {2, 0, 1}, {1, 2, 0}, {0, 2, 1},
                                                          {3, 4, 5}, {5, 3, 4}, {1, 4, 3, 5}, {4, 3, 5, 1}};
  for (const auto& order : orders) {
    SCOPED_TRACE(::testing::PrintToString(order));
    out = Collector();
    // The list begins with the corner count, then takes the corners in the order under test.
    std::vector<std::int32_t> faces{static_cast<std::int32_t>(order.size())};
    faces.insert(faces.end(), order.begin(), order.end());
    in().shellProc(static_cast<std::int32_t>(corners.size()), corners.data(), static_cast<std::int32_t>(faces.size()),
                   faces.data(), nullptr, nullptr, nullptr);
    ASSERT_EQ(out.shells.size(), 1u);
    const Collector::Shell& s = out.shells[0];
    // Equal length means that no corner was added or dropped, and makes the comparison by position
    // below possible.
    ASSERT_EQ(s.faces.size(), faces.size());
    // Starts at 1 to skip the count. Points are compared through their indices, because the output
    // may number its points in its own way.
    for (std::size_t k = 1; k < faces.size(); ++k)
      EXPECT_TRUE(near(s.points[static_cast<std::size_t>(s.faces[k])], corners[static_cast<std::size_t>(faces[k])])) << k;
  }
}

// ---------------------------------------------------------------------------
// Spatial filter and ortho clipper

TEST(SpatialFilter, ClassifiesByExtents) {
  QeStaticRxObject<QeGiSpatialFilterImpl> filter;
  // The two flags say whether a lower and an upper limit apply; the number after each is ignored
  // while its flag is false.
  filter.setFilter(QeGeExtents2d(QeGePoint2d(0, 0), QeGePoint2d(10, 10)), false, 0, false, 0);
  auto box = [](double x0, double y0, double z0, double x1, double y1, double z1) {
    return QeGeExtents3d(QeGePoint3d(x0, y0, z0), QeGePoint3d(x1, y1, z1));
  };
  EXPECT_EQ(filter.classify(box(0, 0, 0, 10, 10, 0)), 1);   // touching: inside
  // Being within the region in one direction is not enough: y from 20 to 30 is wholly beyond it.
  EXPECT_EQ(filter.classify(box(5, 20, 0, 6, 30, 0)), 3);   // overlaps in x only
  // x runs from 5 to 15 and crosses the border at 10, the answer for boxes partly inside.
  EXPECT_EQ(filter.classify(box(5, 5, 0, 15, 6, 0)), 2);
  EXPECT_EQ(filter.classify(QeGeExtents3d()), 3);           // nothing measured
  // Empty extents with a lower limit: x and y no longer matter, and the limit alone classifies.
  filter.setFilter(QeGeExtents2d(), true, 0.0, false, 0);
  // z from -1 to 1 crosses the limit at 0; the two boxes after it lie wholly above and wholly
  // below.
  EXPECT_EQ(filter.classify(box(0, 0, -1, 1, 1, 1)), 2);
  EXPECT_EQ(filter.classify(box(0, 0, 1, 1, 1, 2)), 1);
  EXPECT_EQ(filter.classify(box(0, 0, -3, 1, 1, -2)), 3);
}

// Where whole primitives go, and which go piece by piece when the drawing
// flags ask for it: 0x1 plines, 0x2 NURBS curves, 0x4 texts, 0x8 shapes.
TEST_F(GiModuleSuite, SpatialFilterRoutesWholeOrPieceByPieceByTheDrawingFlags) {
  // An open two-segment pline: (2, 5)-(8, 5) inside, (8, 5)-(15, 5) across.
  class Pline : public QeGiPolyline {
  public:
    std::uint32_t numVerts() const override { return 3; }
    bool isClosed() const override { return false; }
    QeGeVector3d normal() const override { return QeGeVector3d(0, 0, 1); }
    double thickness() const override { return 0.0; }
    double constantWidth() const override { return 0.0; }
    bool hasWidth() const override { return false; }
    double elevation() const override { return 0.0; }
    // Three vertices of an open pline make two segments, so the last vertex is a point and starts
    // no line.
    SegType segType(std::uint32_t i) const override { return i < 2 ? kLine : kPoint; }
    void getPointAt(std::uint32_t i, QeGePoint2d& p) const override { p = QeGePoint2d(i == 0 ? 2 : i == 1 ? 8 : 15, 5); }
    double getBulgeAt(std::uint32_t) const override { return 0.0; }
    void getWidthsAt(std::uint32_t, double& a, double& b) const override { a = b = 0.0; }
  };
  class FlagContext : public PlainContext {
  public:
    std::uint32_t drawingFlags() const override { return flags; }
    // A glyph (or shape) is a square along u and v.
    void drawText(QeGiConveyorGeometry& destination, const QeGePoint3d& position, const QeGeVector3d& u,
                  const QeGeVector3d& v, const char16_t*, int, bool, const QeGiTextStyle&,
                  const QeGeVector3d*) const override {
      const QeGePoint3d glyph[4] = {position, position + u, position + u + v, position + v};
      // Sent as a polygon, so in the results a polygon stands for a text or shape that was broken
      // up, and the kinds "text" and "shape" for one passed on whole.
      destination.polygonProc(4, glyph);
    }
    void drawShape(QeGiConveyorGeometry& destination, const QeGePoint3d& position, const QeGeVector3d& u,
                   const QeGeVector3d& v, std::int32_t, const QeGiTextStyle&, const QeGeVector3d* e) const override {
      // A shape is drawn as the same square, so texts and shapes differ in the flag that routes
      // them and not in their geometry.
      drawText(destination, position, u, v, u"s", 1, true, QeGiTextStyle(), e);
    }
    std::uint32_t flags = 0;
  };
  class Kinds : public Collector {
  public:
    // These calls are noted without being broken down, which lets a whole primitive be told from
    // its pieces.
    void plineProc(const QeGiPolyline&, const QeGeMatrix3d*, std::uint32_t, std::uint32_t) override {
      kinds.push_back("pline");
    }
    void nurbsProc(const QeGeNurbCurve3d&) override { kinds.push_back("nurbs"); }
    void textProc(const QeGePoint3d&, const QeGeVector3d&, const QeGeVector3d&, const QeString&, std::int32_t, bool,
                  const QeGiTextStyle&, const QeGeVector3d*) override {
      kinds.push_back("text");
    }
    void shapeProc(const QeGePoint3d&, const QeGeVector3d&, const QeGeVector3d&, std::int32_t, const QeGiTextStyle&,
                   const QeGeVector3d*) override {
      kinds.push_back("shape");
    }
  };
  using Kind = std::vector<std::string>;
  struct Case {
    const char* name;
    std::uint32_t flags;
    std::function<void(QeGiConveyorGeometry&)> draw;
    // What each of the three outputs is to receive. An empty list is checked as well, so a
    // primitive sent to two outputs fails its row.
    Kind inside, intersecting, outside;
  };
  const Pline pline;
  // The position lies inside the region, but the glyph four units wide reaches x = 12 and crosses
  // its border.
  const QeGePoint3d across(8, 2, 0);
  const QeGeVector3d u(4, 0, 0), v(0, 4, 0);
  const QeGiTextStyle style;
  // A straight NURBS curve from (8, 1) to (15, 1).
  const double knots[4] = {0, 0, 1, 1};
  // Degree 1 with two control points takes 2 + 1 + 1 = 4 knots.
  const QeGeNurbCurve3d nurbs(1, QeGeKnotVector(4, knots), QeGePoint3dArray{QeGePoint3d(8, 1, 0), QeGePoint3d(15, 1, 0)},
                              QeGeDoubleArray());
  auto sendPline = [&](QeGiConveyorGeometry& g) { g.plineProc(pline, nullptr, 0, 0); };
  auto sendNurbs = [&](QeGiConveyorGeometry& g) { g.nurbsProc(nurbs); };
  auto sendText = [&](QeGiConveyorGeometry& g) { g.textProc(across, u, v, u"A", 1, false, style); };
  auto sendShape = [&](QeGiConveyorGeometry& g) { g.shapeProc(across, u, v, 65, style); };
  // The rows that expect a whole primitive set the other three bits and leave out its own: 0xE
  // lacks 0x1 for plines, 0xD lacks 0x2, 0xB lacks 0x4 and 0x7 lacks 0x8. So a bit read for the
  // wrong kind shows up.
  const std::vector<Case> cases = {
      {"pline whole", 0xE, sendPline, {}, {"pline"}, {}},
      // Its straight segments come back joined, across the border.
      {"pline by its segments", 0x1, sendPline, {}, {"polyline"}, {}},
      {"NURBS whole", 0xD, sendNurbs, {}, {"nurbs"}, {}},
      {"NURBS across in pieces", 0x2, sendNurbs, {}, {"polyline"}, {}},
      // Without fonts to measure with a whole text counts by its position.
      {"text whole", 0xB, sendText, {"text"}, {}, {}},
      {"text whole under the old number", 0x10, sendText, {"text"}, {}, {}},
      {"text by its glyphs", 0x4, sendText, {}, {"polygon"}, {}},
      {"shape whole", 0x7, sendShape, {"shape"}, {}, {}},
      {"shape by its strokes", 0x8, sendShape, {}, {"polygon"}, {}},
      {"an infinite line is never inside or outside", 0xF,
       [](QeGiConveyorGeometry& g) { g.xlineProc(QeGePoint3d(1, 1, 0), QeGeVector3d(1, 0, 0)); }, {}, {"xline"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A filter for each row, with receivers and a context of the same lifetime, so that no link
    // outlasts what it leads to.
    QeStaticRxObject<QeGiSpatialFilterImpl> filter;
    FlagContext context;
    context.flags = c.flags;
    Kinds inside, intersecting, outside;
    filter.output().setDestGeometry(inside);
    filter.intersectingOutput().setDestGeometry(intersecting);
    filter.outsideOutput().setDestGeometry(outside);
    filter.setDrawContext(&context);
    filter.setDeviationValues(std::vector<double>(5, 0.01));
    QeGiConveyorEntryPoint entry;
    filter.input().addSourceNode(entry);
    filter.setFilter(QeGeExtents2d(QeGePoint2d(0, 0), QeGePoint2d(10, 10)), false, 0, false, 0);
    // The destination is asked for after setFilter, when the filter has its region and its place
    // in the path.
    c.draw(entry.destGeometry());
    EXPECT_EQ(inside.kinds, c.inside);
    EXPECT_EQ(intersecting.kinds, c.intersecting);
    EXPECT_EQ(outside.kinds, c.outside);
    // Unlinked at the end of the round, while the filter and the entry both exist.
    filter.input().removeSourceNode(entry);
  }
  // Without a region nothing is measured: everything goes outside whole.
  QeStaticRxObject<QeGiSpatialFilterImpl> filter;
  FlagContext context;
  // All four bits are set, so anything that was still taken apart without a region would arrive as
  // pieces.
  context.flags = 0xF;
  Kinds inside, outside;
  filter.output().setDestGeometry(inside);
  filter.outsideOutput().setDestGeometry(outside);
  filter.setDrawContext(&context);
  QeGiConveyorEntryPoint entry;
  filter.input().addSourceNode(entry);
  // Neither extents nor limits: the primitives are not compared with anything.
  filter.setFilter(QeGeExtents2d(), false, 0, false, 0);
  sendPline(entry.destGeometry());
  sendText(entry.destGeometry());
  EXPECT_TRUE(inside.kinds.empty());
  // In the order sent, and whole in spite of the flags.
  EXPECT_EQ(outside.kinds, (Kind{"pline", "text"}));
  filter.input().removeSourceNode(entry);
}

class OrthoClipperTest : public GiModuleSuite {
protected:
  // The clipper is fed and read from outside like a single node; its filter and its intersector
  // stay behind its one input and one output.
  void SetUp() override {
    clipper.input().addSourceNode(entry);
    clipper.output().setDestGeometry(out);
    clipper.setDrawContext(&context);
    clipper.setDeviationValues(std::vector<double>(5, 0.01));
  }
  // Unlinks the entry before the members go, as they are destroyed after TearDown.
  void TearDown() override { clipper.input().removeSourceNode(entry); }
  QeGiConveyorGeometry& in() { return entry.destGeometry(); }

  PlainContext context;
  QeGiConveyorEntryPoint entry;
  QeStaticRxObject<QeGiOrthoClipperImpl> clipper;
  Collector out;
};

TEST_F(OrthoClipperTest, RectangleDetection) {
  struct Case {
    std::vector<QeGePoint2d> points;
    bool rectangular;
  };
  // Half a diagonal of a unit square turned by 45 degrees.
  const double s = std::sqrt(0.5);
  std::vector<QeGePoint2d> ccw = square(0, 0, 4, 4);
  // The same corners backwards: a rectangle has to be recognised in either direction.
  std::vector<QeGePoint2d> cw(ccw.rbegin(), ccw.rend());
  // The turned square has right angles and equal sides and still does not count, since its sides
  // do not run along the axes. The triangle fails as well.
  const std::vector<Case> cases = {
      {{QeGePoint2d(0, 0), QeGePoint2d(4, 4)}, true},
      {ccw, true},
      {cw, true},
      {{QeGePoint2d(0, -s), QeGePoint2d(s, 0), QeGePoint2d(0, s), QeGePoint2d(-s, 0)}, false},
      {{QeGePoint2d(0, 0), QeGePoint2d(4, 0), QeGePoint2d(2, 3)}, false},
  };
  for (const Case& c : cases) {
    clipper.setBoundary(c.points, false, 0, false, 0);
    EXPECT_EQ(clipper.rectangular(), c.rectangular) << c.points.size();
  }
  // An empty boundary takes the clipper out of the path, as it does the prism by itself.
  clipper.setBoundary({}, false, 0, false, 0);
  EXPECT_EQ(&entry.destGeometry(), &out);
}

TEST_F(OrthoClipperTest, CirclesByTheFilterPolylinesAlwaysByThePrism) {
  clipper.setBoundary({QeGePoint2d(0, 0), QeGePoint2d(10, 10)}, false, 0, false, 0);
  const QeGeVector3d z(0, 0, 1);
  in().circleProc(QeGePoint3d(5, 5, 0), 2, z);
  in().circleProc(QeGePoint3d(50, 5, 0), 2, z);
  // The circle inside arrives whole; the one around x = 50 is dropped.
  EXPECT_EQ(out.kinds, (std::vector<std::string>{"circle"}));
  in().circleProc(QeGePoint3d(10, 5, 0), 2, z);
  // One more primitive: the part of the circle left of x = 10 hangs together and arrives as one
  // polyline.
  EXPECT_EQ(out.kinds, (std::vector<std::string>{"circle", "polyline"}));
  // Removes the centre and radius kept for the first circle before the points are checked.
  out.polylines.erase(out.polylines.begin());
  EXPECT_TRUE(allWithin(out, 0, 0, 10, 10));
  out = Collector();
  const Points line = {QeGePoint3d(-5, 5, 0), QeGePoint3d(5, 5, 0), QeGePoint3d(15, 5, 0)};
  in().polylineProc(3, line.data(), nullptr, nullptr, 100);
  ASSERT_EQ(out.polylines.size(), 1u);
  // The marker survives the cut at both ends of the line.
  EXPECT_EQ(out.markers[0], 100);
  EXPECT_TRUE(allWithin(out, 0, 0, 10, 10));
}

// A NURBS curve takes the filter's way only where the draw has the filter
// measure curves by their bound block (flag 0x2): wholly inside a
// rectangle it then passes whole without reaching the intersector.
int g_curvesCut = 0;
class CurveCountingIntersector : public QeGiOrthoPrismIntersectorImpl {
public:
  void nurbsProc(const QeGeNurbCurve3d& curve) override {
    // Counts, then does the normal work, so the output is that of the ordinary intersector.
    ++g_curvesCut;
    QeGiOrthoPrismIntersectorImpl::nurbsProc(curve);
  }
};

TEST_F(OrthoClipperTest, ANurbsCurveTakesTheFilterOnlyWhereItMeasuresCurves) {
  class FlagContext : public PlainContext {
  public:
    std::uint32_t drawingFlags() const override { return flags; }
    std::uint32_t flags = 0;
  } flagged;
  QeRxClass* intersector = qegiClassAt(kQeGiClassOrthoPrismIntersector);
  // Kept so that the class can be given back its own constructor; the class object is shared by
  // whatever asks for it.
  const QeRxPseudoConstructor own = intersector->constructorFunction();
  // The plus sign turns the lambda, which captures nothing, into a plain function pointer.
  intersector->setConstructorFunction(+[]() -> QeRxObjectPtr {
    return QeRxObjectPtr(static_cast<QeGiOrthoPrismIntersector*>(new QeRxObjectImpl<CurveCountingIntersector>()),
                         kQeAdoptRef);
  });
  QeStaticRxObject<QeGiOrthoClipperImpl> counted;
  // Put back at once. The clipper makes its intersector while it is constructed, so the
  // replacement is needed for that one line and must not reach later tests.
  intersector->setConstructorFunction(own);
  QeGiConveyorEntryPoint feed;
  Collector seen;
  counted.input().addSourceNode(feed);
  counted.output().setDestGeometry(seen);
  counted.setDrawContext(&flagged);
  // The curve from x = 8 to x = 15 lies wholly inside this square, so it has to pass whole by
  // either way.
  counted.setBoundary({QeGePoint2d(0, 0), QeGePoint2d(20, 20)}, false, 0, false, 0);
  const double knots[] = {0, 0, 1, 1};
  const QeGeNurbCurve3d nurbs(1, QeGeKnotVector(4, knots), QeGePoint3dArray{QeGePoint3d(8, 1, 0), QeGePoint3d(15, 1, 0)},
                              QeGeDoubleArray());
  for (const std::uint32_t flags : {0x2u, 0x20u}) {
    flagged.flags = flags;
    seen = Collector();
    // Count and collector are both cleared, so each round is judged by itself.
    g_curvesCut = 0;
    feed.destGeometry().nurbsProc(nurbs);
    EXPECT_EQ(seen.kinds, std::vector<std::string>{"nurbs"}) << flags;
    // The output is the same for both flags; what differs is the way taken. With 0x2 the filter
    // settles it and the intersector is not asked, with 0x20 it sees the curve once.
    EXPECT_EQ(g_curvesCut, flags == 0x2 ? 0 : 1) << flags;
  }
  counted.input().removeSourceNode(feed);
}

TEST_F(OrthoClipperTest, NothingVisibleFollowsEveryBoundaryChange) {
  const Points line = {QeGePoint3d(1, 1, 0), QeGePoint3d(2, 2, 0)};
  clipper.setBoundary({QeGePoint2d(0, 10), QeGePoint2d(10, 0)}, false, 0, false, 0);
  // Of these two corners the second has the greater x and the smaller y. Such a pair is taken as a
  // region without content and not put into order.
  EXPECT_TRUE(clipper.nothingVisible());
  in().polylineProc(2, line.data());
  // The line would lie inside the square from (0, 0) to (10, 10), so it is the state of the
  // clipper that stops it.
  EXPECT_TRUE(out.kinds.empty());
  // A box asked about is told it shows nothing, and goes on past the clip.
  QeGeBoundBlock3d box(QeGePoint3d(1, 1, 0), QeGePoint3d(2, 2, 0));
  std::uint32_t status = 0x1;
  in().boundsFlagsProc(box, status);
  // The bit set on entry stays and 0x18 is added: 0x1 | 0x18 = 0x19.
  EXPECT_EQ(status, 0x19u);
  // A proper rectangle has to clear the state again; were it kept, the line below would still be
  // dropped.
  clipper.setBoundary({QeGePoint2d(0, 0), QeGePoint2d(10, 10)}, false, 0, false, 0);
  EXPECT_FALSE(clipper.nothingVisible());
  in().polylineProc(2, line.data());
  EXPECT_EQ(out.kinds.size(), 1u);
}

// An intersector class registered in place of the module's own.
int g_hostIntersectorsMade = 0;
class HostIntersector : public QeGiOrthoPrismIntersectorImpl {
public:
  // Counting in the constructor shows that the clipper went through the registered class, without
  // any geometry being sent.
  HostIntersector() { ++g_hostIntersectorsMade; }
};
QeRxObjectPtr newHostIntersector() {
  // The pointer is cast to the interface before it is wrapped, so what the clipper receives is
  // typed by that and not by the host's class.
  return QeRxObjectPtr(static_cast<QeGiOrthoPrismIntersector*>(new QeRxObjectImpl<HostIntersector>()), kQeAdoptRef);
}
// Makes an intersector. Registered for the filter's class below, it is an object of the wrong
// kind.
QeRxObjectPtr newWrongFilter() {
  return QeRxObjectPtr(static_cast<QeGiOrthoPrismIntersector*>(new QeRxObjectImpl<QeGiOrthoPrismIntersectorImpl>()),
                       kQeAdoptRef);
}

// The clipper's inner nodes are made through their classes: one registered
// in place of the module's is used, one that makes another kind of node is
// refused, and without the classes no clipper is made.
TEST_F(OrthoClipperTest, ItsInnerNodesAreMadeThroughTheirClasses) {
  QeRxClass* intersector = qegiClassAt(kQeGiClassOrthoPrismIntersector);
  QeRxClass* filterClass = qegiClassAt(kQeGiClassSpatialFilter);
  ASSERT_NE(intersector, nullptr);
  ASSERT_NE(filterClass, nullptr);
  // Both constructors are saved before either is replaced, so each can be restored by itself.
  const QeRxPseudoConstructor ownIntersector = intersector->constructorFunction();
  const QeRxPseudoConstructor ownFilter = filterClass->constructorFunction();
  intersector->setConstructorFunction(&newHostIntersector);
  g_hostIntersectorsMade = 0;
  {
    // A scope of its own, so that this clipper is gone before the constructors are changed again.
    QeStaticRxObject<QeGiOrthoClipperImpl> made;
    EXPECT_EQ(g_hostIntersectorsMade, 1);
  }
  // Back to the module's own intersector first, so that the refusal below can come from the filter
  // alone.
  intersector->setConstructorFunction(ownIntersector);
  filterClass->setConstructorFunction(&newWrongFilter);
  try {
    QeStaticRxObject<QeGiOrthoClipperImpl> refused;
    ADD_FAILURE() << "a filter of another kind was taken";
  } catch (const QeError& error) {
    // The wrong object is noticed while the clipper is constructed, not later when a primitive
    // reaches it.
    EXPECT_EQ(error.code(), eQeNotThatKindOfClass);
  }
  // Reached after the error has been caught, so the shared class is restored for the tests that
  // follow.
  filterClass->setConstructorFunction(ownFilter);
}

TEST(OrthoClipper, IsNotMadeWithoutTheModulesClasses) {
  // This test uses no fixture, so the classes are not registered. The check makes sure of it,
  // since the error expected below depends on it.
  ASSERT_EQ(qegiClassAt(kQeGiClassOrthoPrismIntersector), nullptr);
  try {
    QeStaticRxObject<QeGiOrthoClipperImpl> clipper;
    ADD_FAILURE() << "made without its classes";
  } catch (const QeError& error) {
    // Another code than for a wrong filter: here there is no class to make a node from.
    EXPECT_EQ(error.code(), eQeNotInitializedYet);
  }
}

// A model-to-view processor fed at its model entrance.
struct Processor {
  Processor() {
    // Linked at the model entrance, so what is sent passes through the processor's clip stages
    // before it reaches received.
    proc.modelEntryInput().addSourceNode(model);
    proc.output().setDestGeometry(received);
  }
  // The destructor body runs before the members are destroyed, so both ends of the link still
  // exist here.
  ~Processor() { proc.modelEntryInput().removeSourceNode(model); }
  void send(const Points& points) { model.destGeometry().polylineProc(static_cast<std::int32_t>(points.size()), points.data()); }
  QeGiConveyorEntryPoint model;
  QeStaticRxObject<QeGiModelToViewProcImpl> proc;
  Collector received;
};

TEST_F(OrthoClipperTest, AClipStageOfTheProcessorClips) {
  Processor rig;
  QeStaticRxObject<QeGiModelToViewProcImpl>& proc = rig.proc;
  Collector& received = rig.received;
  QeGiClipBoundary boundary;
  boundary.points = {QeGePoint2d(0, 0), QeGePoint2d(10, 10)};
  boundary.clippingFront = true;
  // A front limit at z = 1: what lies above it is not shown.
  boundary.frontClipZ = 1.0;
  proc.pushClipStage(&boundary);
  // At z = 0 this line is below the front limit, so the rectangle alone cuts it, from x = 0 to x =
  // 10.
  rig.send({QeGePoint3d(-5, 5, 0), QeGePoint3d(15, 5, 0)});
  const Points high = {QeGePoint3d(1, 1, 2), QeGePoint3d(2, 2, 2)};
  rig.send(high);
  // Removes the stage just pushed; the same line at z = 2 then passes.
  proc.popClipStage();
  rig.send(high);
  // Three lines were sent and two arrive: the first one cut, and the high one from after the pop.
  // The high one sent while the stage was on is missing.
  ASSERT_EQ(received.polylines.size(), 2u);
  EXPECT_TRUE(near(received.polylines[0][0], QeGePoint3d(0, 5, 0)));
  EXPECT_TRUE(near(received.polylines[0][1], QeGePoint3d(10, 5, 0)));
  EXPECT_TRUE(near(received.polylines[1][0], QeGePoint3d(1, 1, 2)));
}

TEST_F(OrthoClipperTest, ABoundaryOfSeveralLoopsClipsByAllOfThem) {
  // Two islands pushed as the loops of one boundary.
  Processor rig;
  QeGiClipBoundary boundary;
  // The rectangle around both islands. Used alone it would let the gap between x = 4 and x = 6
  // through.
  boundary.points = {QeGePoint2d(0, 0), QeGePoint2d(10, 4)};
  QeGiClipLoops loops;
  // The loops lie one after another in a single list of points; the counts say where each ends, so
  // they have to add up to its length, here 8.
  loops.counts = {4, 4};
  loops.points = square(0, 0, 4, 4);
  const std::vector<QeGePoint2d> second = square(6, 0, 10, 4);
  loops.points.insert(loops.points.end(), second.begin(), second.end());
  rig.proc.pushClipStageEx(&boundary, &loops);
  // Crosses both islands at y = 2, so it should come out as x from 0 to 4 and from 6 to 10.
  rig.send({QeGePoint3d(-1, 2, 0), QeGePoint3d(11, 2, 0)});
  rig.proc.popClipStage();
  const Collector& received = rig.received;
  ASSERT_EQ(received.polylines.size(), 2u);
  EXPECT_TRUE(near(received.polylines[0][0], QeGePoint3d(0, 2, 0)) && near(received.polylines[0][1], QeGePoint3d(4, 2, 0)));
  EXPECT_TRUE(near(received.polylines[1][0], QeGePoint3d(6, 2, 0)) && near(received.polylines[1][1], QeGePoint3d(10, 2, 0)));
  // A loop inside another is a hole, for lines and areas alike.
  clipper.setBoundaryLoops({square(0, 0, 10, 10), square(3, 3, 7, 7)}, false, 0, false, 0);
  const Points across = {QeGePoint3d(-1, 5, 0), QeGePoint3d(11, 5, 0)};
  in().polylineProc(2, across.data());
  ASSERT_EQ(out.polylines.size(), 2u);
  // The inner square from 3 to 7 removes the middle: the first piece ends where the hole begins,
  // the second starts where it ends.
  EXPECT_TRUE(near(out.polylines[0][1], QeGePoint3d(3, 5, 0)) && near(out.polylines[1][0], QeGePoint3d(7, 5, 0)));
  std::vector<QeGiOrthoPrismIntersectorImpl::Polygon> pieces;
  // Larger than the outer loop on all sides, so the outline of the result comes from the boundary
  // and not from the plate.
  const Points plate = {QeGePoint3d(-1, -1, 0), QeGePoint3d(11, -1, 0), QeGePoint3d(11, 11, 0), QeGePoint3d(-1, 11, 0)};
  std::vector<QeGePoint3d> shellPoints;
  std::vector<std::int32_t> shellFaces;
  // With the two extra vectors the call also gives the result as a shell, the form in which a hole
  // can be expressed.
  clipper.prism().clipPolygon(4, plate.data(), pieces, &shellPoints, &shellFaces);
  // One face with one hole.
  ASSERT_EQ(shellFaces.size(), 10u);
  EXPECT_EQ(shellFaces[0], 4);
  // The second loop starts at entry 5, after the first count and its four indices. Its negative
  // count marks it as a hole in the face before it.
  EXPECT_EQ(shellFaces[5], -4);
}

}  // namespace
