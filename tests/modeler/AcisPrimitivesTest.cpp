// Primitive solids: their models read back with the kinds, faces and
// points they are made of; refused sizes leave nothing behind.

#include <cmath>
#include <functional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "geometry/QeGeCurve3d.h"
#include "geometry/QeGeSurface.h"
#include "geometry/surfaces/QeGeNurbSurface.h"
#include "modeler/acis/AcisBrepAccess.h"
#include "modeler/acis/AcisColour.h"
#include "modeler/acis/AcisFile.h"
#include "modeler/acis/AcisGeometry.h"
#include "modeler/acis/AcisPrimitives.h"
#include "modeler/acis/AcisSurfaceAdapters.h"
#include "modeler/acis/AcisTopology.h"

using namespace ACIS;

namespace {

// The span points into the string's own characters, so the string has to outlive it. The callers
// use it within the same expression.
std::span<const std::uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A multiset keeps repeats and ignores the order in which the faces are listed, so a wedge
// compares equal to {25, 25, 25, 25, 25}. A face without a surface enters as 0 and shows up as a
// mismatch.
std::multiset<int> faceKinds(File& f) {
  std::multiset<int> kinds;
  for (Face* face : f.faceList()) kinds.insert(face->surface() ? face->surface()->definition().geType() : 0);
  return kinds;
}

// What every sound solid shows: each edge used twice in opposite senses,
// consecutive coedges meeting, each curve ending on its vertices.
void expectSound(File& f) {
  for (Edge* e : f.edgeList()) {
    if (e->isDegenerate()) continue;
    // This has to be fatal, as the next line goes through partner(), which needs the second
    // coedge. In a helper the macro returns from expectSound alone, so the calling test runs on
    // with the failure recorded.
    ASSERT_EQ(e->coedgeCount(), 2) << e->number();
    EXPECT_NE(e->coedge()->isReversed(), e->coedge()->partner()->isReversed()) << e->number();
    if (Curve* c = e->curve()) {
      // An edge reversed against its curve counts its parameters the other way, so they are
      // negated before the curve is evaluated: a start parameter of 0.5 on a reversed edge is
      // looked up at -0.5 on the curve.
      const double sign = e->isReversed() ? -1 : 1;
      EXPECT_LT(c->definition().evalPoint(sign * e->startParameter()).distanceTo(e->startVertex()->position()), 1e-9);
      EXPECT_LT(c->definition().evalPoint(sign * e->endParameter()).distanceTo(e->endVertex()->position()), 1e-9);
    }
  }
  for (Face* face : f.faceList())
    for (Loop* l = face->loop(); l; l = l->next()) {
      Coedge* start = l->startCoedge();
      ASSERT_EQ(start, l->coedge());
      Coedge* c = start;
      // The coedges form a ring with no null at its end, so the walk stops on returning to its
      // start. A ring of one coedge is still checked once.
      do {
        if (!c->edge()->isDegenerate()) {
          EXPECT_EQ(c->endVertex(), c->next()->startVertex()) << c->number();
        }
        c = c->next();
      } while (c != start);
    }
}

int countKeyword(File& f, const std::string& keyword) {
  int n = 0;
  for (int i = 0; i < f.recordCount(); ++i) n += f.recordAt(i)->keyword(700) == keyword;
  return n;
}

} // namespace

// Seventeen significant digits are enough to read any double back unchanged. 1.5 is exact in
// binary and stays short, 0.1 is not and shows its last digit, and a negative zero loses its sign.
TEST(AcisPrimitives, NumbersCarrySeventeenDigits) {
  EXPECT_EQ(formatNumber(1.5), "1.5");
  EXPECT_EQ(formatNumber(0.1), "0.10000000000000001");
  EXPECT_EQ(formatNumber(-0.0), "0");
}

TEST(AcisPrimitives, BoxOfTwoFourSixHasItsCornersAtHalfTheSizes) {
  File f;
  ASSERT_EQ(buildBox(f, 2, 4, 6), 0) << f.lastError();
  // The 104 records add up as one header, body, lump and shell (4), six faces with a loop and a
  // surface each (18), 24 coedges, twelve edges with their curves (24), eight vertices with their
  // points (16) and a colour for each face and edge (18).
  EXPECT_EQ(f.recordCount(), 104);
  EXPECT_EQ(f.recordAt(0)->keyword(700), "asmheader");
  EXPECT_EQ(f.recordAt(1)->keyword(700), "body");
  EXPECT_EQ(f.bodyKind(), kBodySolid);
  EXPECT_EQ(f.faceList().size(), 6u);
  EXPECT_EQ(f.edgeList().size(), 12u);
  EXPECT_EQ(f.vertexList().size(), 8u);
  EXPECT_EQ(countKeyword(f, "color-adesk-attrib"), 18);
  expectSound(f);
  // Exported, the model's points are the eight corners.
  std::string sat;
  ASSERT_TRUE(f.exportSat(sat, 700 | kFormatText));
  File again;
  ASSERT_TRUE(again.importSat(bytesOf(sat))) << again.lastError();
  std::set<std::tuple<double, double, double>> corners;
  for (int i = 0; i < again.recordCount(); ++i)
    if (auto* p = dynamic_cast<Point*>(again.recordAt(i))) corners.insert({p->position().x, p->position().y, p->position().z});
  std::set<std::tuple<double, double, double>> expected;
  for (double x : {-1, 1})
    for (double y : {-2, 2})
      for (double z : {-3, 3}) expected.insert({x, y, z});
  EXPECT_EQ(corners, expected);
  // Every face outward: its normal points away from the centre.
  for (Face* face : f.faceList()) {
    // The box is centred on the origin, so the dot product of the normal with any point of the
    // plane is the plane's signed distance from the centre: 3 for the face at z = 3 with an
    // outward normal, wherever on the plane the root lies.
    QeGeVector3d n;
    ASSERT_TRUE(face->isPlanar(&n));
    auto* plane = dynamic_cast<PlaneDef*>(&face->surface()->definition());
    EXPECT_GT(n.dotProduct(plane->root() - QeGePoint3d(0, 0, 0)), 0);
  }
}

TEST(AcisPrimitives, EachPrimitiveHasItsKindAndFaces) {
  // records leaves out the header at index 0. The wedge's 80 are body, lump and shell (3), five
  // faces with loops and surfaces (15), 18 coedges, nine edges with curves (18), six vertices with
  // points (12) and 14 colours. In the frustum rows an elliptical base of 2 by 1 gives the side a
  // kind of its own, and a top of 2e-6 still makes a third face, while 0 leaves it out.
  struct Case {
    const char* name;
    std::function<int(File&)> build;
    int records, kind;
    std::multiset<int> faces;
  } cases[] = {
      {"wedge", [](File& f) { return buildWedge(f, 2, 4, 6); }, 80, kBodySolid, {25, 25, 25, 25, 25}},
      {"truncated frustum", [](File& f) { return buildFrustum(f, 4, 2, 1, 1); }, 30, kBodySolid, {25, 25, 73}},
      {"frustum near an apex", [](File& f) { return buildFrustum(f, 4, 2, 2, 2e-6); }, 30, kBodySolid, {25, 25, 32}},
      {"frustum to an apex", [](File& f) { return buildFrustum(f, 4, 2, 2, 0); }, 24, kBodySolid, {25, 32}},
      {"sphere", [](File& f) { return buildSphere(f, 1.5); }, 6, kBodySolid, {29}},
      {"plain torus", [](File& f) { return buildTorus(f, 5, 1); }, 5, kBodySolid, {31}},
      {"torus of equal radii", [](File& f) { return buildTorus(f, 1, 1); }, 15, kBodySolid, {31}},
      {"lemon torus", [](File& f) { return buildTorus(f, 1, 2); }, 15, kBodySolid, {31}},
      {"apple torus", [](File& f) { return buildTorus(f, -1, 2); }, 15, kBodySolid, {31}},
  };
  for (const Case& c : cases) {
    File f;
    ASSERT_EQ(c.build(f), 0) << c.name << ": " << f.lastError();
    EXPECT_EQ(f.recordCount(), c.records + 1) << c.name;
    EXPECT_EQ(f.recordAt(1)->keyword(700), "body") << c.name;
    EXPECT_EQ(f.bodyKind(), c.kind) << c.name;
    EXPECT_EQ(faceKinds(f), c.faces) << c.name;
    expectSound(f);
  }
  // The torus forms with loops put their vertices on the axis.
  File lemon;
  ASSERT_EQ(buildTorus(lemon, 1, 2), 0);
  // With major radius 1 and minor radius 2 the section circle crosses the axis where the cosine of
  // its angle is 1/2, at a height of 2 sin(60 degrees), about 1.732. The second vertex has to be
  // the exact mirror of the first.
  const double z = lemon.vertexList()[0]->position().z;
  EXPECT_NEAR(std::fabs(z), 2 * std::sin(std::acos(0.5)), 1e-9);
  EXPECT_EQ(lemon.vertexList()[1]->position().z, -z);
  File equal;
  ASSERT_EQ(buildTorus(equal, 1, 1), 0);
  // With equal radii the circle merely touches the axis, at height 0. The first vertex is expected
  // exactly 0.000001 away from there, without a tolerance.
  EXPECT_EQ(std::fabs(equal.vertexList()[0]->position().z), 0.000001);
}

// NaN compares false with everything, so a size check has to be worded to catch it. A negative
// major radius is refused when it is larger in magnitude than the minor (-2 with 1), while -1 with
// 2 builds the apple torus above.
TEST(AcisPrimitives, RefusedSizesLeaveAnEmptyModel) {
  struct Case {
    const char* name;
    std::function<int(File&)> build;
  } cases[] = {
      {"negative box", [](File& f) { return buildBox(f, -1, 1, 1); }},
      {"flat box", [](File& f) { return buildBox(f, 1, 0, 1); }},
      {"box of NaN", [](File& f) { return buildBox(f, 1, 1, std::nan("")); }},
      {"wedge", [](File& f) { return buildWedge(f, 1, 1, -2); }},
      {"frustum without a base", [](File& f) { return buildFrustum(f, 1, 0, 1, 1); }},
      {"frustum of negative top", [](File& f) { return buildFrustum(f, 1, 1, 1, -1); }},
      {"sphere", [](File& f) { return buildSphere(f, 0); }},
      {"torus of a larger negative major", [](File& f) { return buildTorus(f, -2, 1); }},
      {"torus of a negative minor", [](File& f) { return buildTorus(f, 1, -1); }},
  };
  for (const Case& c : cases) {
    File f;
    // The model is filled first, so the count of 0 afterwards shows that a refused build empties
    // what was there and does not just decline to add to it.
    ASSERT_EQ(buildBox(f, 1, 1, 1), 0);
    EXPECT_EQ(c.build(f), 5) << c.name;
    EXPECT_EQ(f.recordCount(), 0) << c.name;
  }
  // A text that does not read is refused the same way.
  File f;
  EXPECT_FALSE(readTemplateText(f, "700 3 1 0\n16 Autodesk AutoCAD 0  0 \n1 1e-06 1e-10\nbody --1 #\n"));
  EXPECT_EQ(f.recordCount(), 0);
}

TEST(AcisPrimitives, ExplodingGivesFacesOrTheBoundaryOfTheOnlyFace) {
  struct Case {
    const char* name;
    std::function<int(File&)> build;
    std::size_t files, curves, points;
  } cases[] = {
      {"box", [](File& f) { return buildBox(f, 1, 2, 3); }, 6, 0, 0},
      // One face with two loops, each of an edge without a curve.
      {"lemon torus", [](File& f) { return buildTorus(f, 1, 2); }, 0, 0, 2},
      // One face without a loop comes out whole.
      {"sphere", [](File& f) { return buildSphere(f, 1); }, 1, 0, 0},
  };
  for (const Case& c : cases) {
    File f;
    ASSERT_EQ(c.build(f), 0) << c.name;
    const int records = f.recordCount();
    std::vector<std::unique_ptr<File>> files;
    File::CurveList curves;
    std::vector<QeGePoint3d> points;
    ASSERT_TRUE(f.explodeParts(files, curves, points)) << c.name;
    EXPECT_EQ(files.size(), c.files) << c.name;
    EXPECT_EQ(curves.size(), c.curves) << c.name;
    EXPECT_EQ(points.size(), c.points) << c.name;
    for (auto& part : files) {
      // Each part is a model of its own, owned by the caller through its unique_ptr, with one face
      // that is double sided even where, as for the sphere, that face closes on itself.
      EXPECT_EQ(part->faceList().size(), 1u) << c.name;
      EXPECT_TRUE(part->faceList()[0]->isDoubleSided()) << c.name;
    }
    EXPECT_EQ(f.recordCount(), records) << c.name;
    EXPECT_EQ(f.collectionMode(), 0) << c.name;
    expectSound(f);
  }
}

TEST(AcisPrimitives, ColourEditsReachEveryFaceAndEdge) {
  File f;
  ASSERT_EQ(buildBox(f, 1, 1, 1), 0);
  f.setColorAll(0, 5, true, false, kColorIndex);
  for (Face* face : f.faceList()) {
    std::uint16_t index = 0;
    ASSERT_TRUE(getColorIndex(*face, index));
    EXPECT_EQ(index, 5);
  }
  f.removeColors();
  EXPECT_EQ(countKeyword(f, "color-adesk-attrib"), 0);
  EXPECT_EQ(f.recordCount(), 104 - 18);
  for (Face* face : f.faceList()) EXPECT_EQ(face->firstAttribute(), nullptr);
  for (Edge* e : f.edgeList()) EXPECT_EQ(e->firstAttribute(), nullptr);
  EXPECT_EQ(f.bodyKind(), kBodySolid);
  std::string sat;
  EXPECT_TRUE(f.exportSat(sat, 700 | kFormatText)) << f.lastError();

  // Materials and mappers: on all faces, then one face's replaced.
  f.setMaterialAll(42, false);
  // The first call puts 42 on the six faces. The second passes true and leaves faces alone that
  // already have a material: the count stays 6, and the ids read further down are still 42, not
  // 43.
  f.setMaterialAll(43, true);
  EXPECT_EQ(countKeyword(f, "material-adesk-attrib"), 6);
  // Faces are numbered from 1 here: number 2 is the second in the traverser's order, where the 7
  // turns up below. An edge as the kind and a number past the sixth face are both refused.
  ASSERT_TRUE(f.setFaceMaterial(kSubentFace, 2, 7));
  EXPECT_FALSE(f.setFaceMaterial(kSubentEdge, 2, 7));
  EXPECT_FALSE(f.setFaceMaterial(kSubentFace, 7, 7));
  EXPECT_EQ(countKeyword(f, "material-adesk-attrib"), 6);
  QeBrBrep brep(f);
  QeBrBrepFaceTraverser faces;
  ASSERT_EQ(faces.setBrep(brep), 0);
  std::vector<std::uint64_t> ids;
  for (; !faces.done(); faces.next()) {
    std::uint64_t id = 0;
    ASSERT_TRUE(faces.getFace().getMaterial(id));
    ids.push_back(id);
  }
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{42, 7, 42, 42, 42, 42}));
  std::array<double, 16> matrix{};
  matrix[0] = 2;
  f.setMapperAll(1, 2, 300, matrix, false);
  // The loop above left the traverser at its end, so it is set on the model again before its first
  // face is asked.
  ASSERT_EQ(faces.setBrep(QeBrBrep(f)), 0);
  double m[16];
  std::int32_t flags[3];
  ASSERT_TRUE(faces.getFace().getMaterialMapper(m, flags));
  EXPECT_EQ(m[0], 2);
  EXPECT_EQ(flags[2], 300 & 0xFF);
  // A face's colour reaches the edges of its loop.
  Face* top = f.faceList()[0];
  f.setEntityColor(top, 0, 3, true, false, kColorIndex);
  for (Edge* e : f.edgeList()) {
    std::uint16_t index = 0;
    // An edge lies on two loops, so it belongs to the chosen face when either of its coedges does.
    // removeColors cleared the earlier colours, so just the four edges round this face are to
    // answer true.
    const bool onTop = e->coedge()->loop()->face() == top || e->coedge()->partner()->loop()->face() == top;
    EXPECT_EQ(getColorIndex(*e, index), onTop) << e->number();
  }
}

TEST(AcisPrimitives, FaceBoundsComeFromTheBoundary) {
  File box;
  ASSERT_EQ(buildBox(box, 10, 4, 2), 0);
  QeBrBrepFaceTraverser faces;
  ASSERT_EQ(faces.setBrep(QeBrBrep(box)), 0);
  // The top face spans 10 by 4: a margin of 1% of each span.
  QeGeInterval u, v;
  ASSERT_TRUE(faces.getFace().getParamBounds(u, v));
  EXPECT_NEAR(u.length(), 10 * 1.02, 1e-9);
  EXPECT_NEAR(v.length(), 4 * 1.02, 1e-9);
  QeGeNurbSurface nurbs;
  EXPECT_EQ(faces.getFace().getNurbSurface(nurbs), 0);

  // A cone to its apex ends there; a truncated one has margins at both ends.
  for (double top : {0.0, 1.0}) {
    File frustum;
    ASSERT_EQ(buildFrustum(frustum, 4, 2, 2, top), 0);
    ASSERT_EQ(faces.setBrep(QeBrBrep(frustum)), 0);
    QeBrFace side = faces.getFace();
    int type = 0;
    ASSERT_EQ(side.getSurfaceType(type), 0);
    ASSERT_EQ(type, 32);
    ASSERT_TRUE(side.getParamBounds(u, v));
    auto surface = side.getSurface();
    ASSERT_NE(surface, nullptr);
    // Radius 2 at z = -2: the apex stands at z = 2 for a top of 0, at 6 for 1.
    const double apex = surface->paramOf(QeGePoint3d(0, 0, top == 0.0 ? 2 : 6)).x;
    // The solid reaches from z = -2 to z = 2. For a top of 1 the radius falls from 2 by 0.25 a
    // unit and would be 0 at z = 6. The comparison has no tolerance: a bound with a margin added
    // would not equal the apex. Either bound may be the one, depending on which way u runs along
    // the axis.
    const bool endsAtApex = u.upperBound() == apex || u.lowerBound() == apex;
    EXPECT_EQ(endsAtApex, top == 0.0) << top << ": " << u.lowerBound() << " " << u.upperBound() << " " << apex;
  }
}

// A band round a cylinder of radius 2 whose lower edge is a closed
// intersection curve through one vertex: a tilted ellipse on the surface
// that leaves its vertex at z = 0 and dips to z = -2 on the far side, as
// where two pipes meet. The upper edge is the circle at z = 4.
const char* const kDippingBand =
    "400 0 1 0\n7 unknown 4 ACIS 0 \n1 9.9999999999999995e-07 1e-10\n"
    "body $-1 $1 $-1 $-1 #\n"
    "lump $-1 $-1 $2 $0 #\n"
    "shell $-1 $-1 $-1 $3 $-1 $1 #\n"
    "face $-1 $-1 $4 $2 $-1 $5 forward single #\n"
    "loop $-1 $-1 $6 $3 #\n"
    "cone-surface $-1 0 0 0 0 0 1 2 0 0 1 I I 0 1 2 forward I I I I #\n"
    "coedge $-1 $7 $9 $-1 $10 forward $4 $-1 #\n"
    "coedge $-1 $8 $6 $9 $11 forward $4 $-1 #\n"
    "coedge $-1 $9 $7 $-1 $12 reversed $4 $-1 #\n"
    "coedge $-1 $6 $8 $7 $11 reversed $4 $-1 #\n"
    "edge $-1 $13 $13 $6 $15 forward #\n"
    "edge $-1 $13 $14 $7 $16 forward #\n"
    "edge $-1 $14 $14 $8 $17 forward #\n"
    "vertex $-1 $10 $18 #\n"
    "vertex $-1 $12 $19 #\n"
    "intcurve-curve $-1 forward { exactcur nurbs 2 closed 5 0 2 1 2 2 2 3 2 4 2 "
    "-2 0 0 1 -2 -2 0 0.70710678118654757 0 -2 -1 1 2 -2 -2 0.70710678118654757 2 0 -2 1 "
    "2 2 -2 0.70710678118654757 0 2 -1 1 -2 2 0 0.70710678118654757 -2 0 0 1 "
    "0 null_surface null_surface nullbs nullbs I I 0 0 0 F 0 F 1 } I I #\n"
    "straight-curve $-1 -2 0 0 0 0 1 I I #\n"
    "ellipse-curve $-1 0 0 4 0 0 1 2 0 0 1 I I #\n"
    "point $-1 -2 0 0 #\n"
    "point $-1 -2 0 4 #\n"
    "End-of-ACIS-data\n";

// The model's two vertices stand at z = 0 and z = 4, so a range taken from them alone would start
// at 0 and miss the part of the lower edge that goes down to -2.
TEST(AcisPrimitives, AFaceSpansAllOfItsEdgesNotOnlyTheirVertices) {
  File band;
  ASSERT_TRUE(band.importSat(bytesOf(kDippingBand)))
      << band.lastError();
  QeBrBrepFaceTraverser faces;
  ASSERT_EQ(faces.setBrep(QeBrBrep(band)), 0);
  QeBrFace side = faces.getFace();
  QeGeInterval u, v;
  ASSERT_TRUE(side.getParamBounds(u, v));
  std::unique_ptr<QeGeSurface> surface = unwrapGeSurface(side.getSurface());
  ASSERT_NE(surface, nullptr);
  ASSERT_EQ(surface->type(), QeGe::kCylinder);
  // The dip and the upper circle lie inside the range.
  const double dip = surface->paramOf(QeGePoint3d(2, 0, -2)).x, top = surface->paramOf(QeGePoint3d(2, 0, 4)).x;
  EXPECT_LT(u.lowerBound(), dip) << u.lowerBound() << " " << u.upperBound();
  EXPECT_GT(u.upperBound(), top);
}

// The surface of a face ends where the face does: a plane at the face's
// envelope, a cone or cylinder at its axial range.
TEST(AcisPrimitives, AFacesSurfaceIsBoundedByTheFace) {
  File box;
  ASSERT_EQ(buildBox(box, 10, 4, 2), 0);
  QeBrBrepFaceTraverser faces;
  ASSERT_EQ(faces.setBrep(QeBrBrep(box)), 0);
  QeGeInterval u, v, su, sv;
  ASSERT_TRUE(faces.getFace().getParamBounds(u, v));
  std::unique_ptr<QeGeSurface> plane = faces.getFace().getSurface();
  ASSERT_NE(plane, nullptr);
  // The surface comes wrapped, with the limits of the face carried over to the plane inside, which
  // is what the envelope below is read from.
  EXPECT_EQ(plane->type(), QeGe::kExternalBoundedSurface);
  plane = unwrapGeSurface(std::move(plane));
  ASSERT_EQ(plane->type(), QeGe::kPlane);
  plane->getEnvelope(su, sv);
  ASSERT_TRUE(su.isBounded() && sv.isBounded());
  EXPECT_NEAR(su.lowerBound(), u.lowerBound(), 1e-9);
  EXPECT_NEAR(su.upperBound(), u.upperBound(), 1e-9);
  EXPECT_NEAR(sv.lowerBound(), v.lowerBound(), 1e-9);
  EXPECT_NEAR(sv.upperBound(), v.upperBound(), 1e-9);
  struct Case {
    double baseMajor, baseMinor, top;
    QeGe::EntityId type;
  } cases[] = {
      {2, 2, 2, QeGe::kCylinder}, {2, 1, 2, QeGe::kEllipCylinder}, {2, 2, 1, QeGe::kCone}, {2, 1, 1, QeGe::kEllipCone}};
  // The side keeps its section when the top equals the major radius of the base: 2, 1, 2 gives an
  // elliptical cylinder, 2, 1, 1 an elliptical cone. Just the range along the axis is compared;
  // the other goes round it.
  for (const Case& c : cases) {
    File frustum;
    ASSERT_EQ(buildFrustum(frustum, 4, c.baseMajor, c.baseMinor, c.top), 0);
    ASSERT_EQ(faces.setBrep(QeBrBrep(frustum)), 0);
    QeBrFace side = faces.getFace();
    ASSERT_TRUE(side.getParamBounds(u, v));
    std::unique_ptr<QeGeSurface> s = unwrapGeSurface(side.getSurface());
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->type(), c.type);
    s->getEnvelope(su, sv);
    ASSERT_TRUE(su.isBounded()) << c.type;
    EXPECT_NEAR(su.lowerBound(), u.lowerBound(), 1e-9) << c.type;
    EXPECT_NEAR(su.upperBound(), u.upperBound(), 1e-9) << c.type;
  }
}
