// Topology records, the file's boundary lists and walks, the access values
// and traversers, and files cut per body or per face.

#include <algorithm>
#include <chrono>
#include <functional>
#include <cmath>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geometry/QeGeCircArc3d.h"
#include "geometry/QeGeLineSeg3d.h"
#include "geometry/QeGeNurbCurve2d.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "geometry/QeGePoint2d.h"
#include "geometry/QeGeSurface.h"
#include "modeler/acis/AcisBrepAccess.h"
#include "modeler/acis/AcisFile.h"
#include "modeler/acis/AcisGeometry.h"
#include "modeler/acis/AcisPrimitives.h"
#include "modeler/acis/AcisTopology.h"
#include "tests/ThreadCpuTime.h"

using namespace ACIS;

namespace {

std::span<const std::uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string exported(File& f, std::uint32_t flags) {
  std::string out;
  EXPECT_TRUE(f.exportSat(out, flags)) << f.lastError();
  return out;
}

// A one-face body of version 400 at record offset k: the face holds one
// reversed coedge of a reversed edge on the x axis from (10, 0, 0) to the
// origin. The face is double-sided with containment "in".
std::string oneFaceBody(int k, const std::string& coedgeOwner = "") {
  auto r = [k](int i) { return "$" + std::to_string(i + k); };
  return "body $-1 " + r(1) + " $-1 $-1 #\n"
         "lump $-1 $-1 " + r(2) + " " + r(0) + " #\n"
         "shell $-1 $-1 $-1 " + r(3) + " $-1 " + r(1) + " #\n"
         "face $-1 $-1 " + r(4) + " " + r(2) + " $-1 " + r(5) + " forward double in #\n"
         "loop $-1 $-1 " + r(6) + " " + r(3) + " #\n"
         "plane-surface $-1 0 0 0 0 0 1 1 0 0 forward_v I I I I #\n"
         "coedge $-1 " + r(6) + " " + r(6) + " $-1 " + r(7) + " reversed " +
         (coedgeOwner.empty() ? r(4) : coedgeOwner) + " $-1 #\n"
         "edge $-1 " + r(8) + " " + r(9) + " " + r(6) + " " + r(10) + " reversed #\n"
         "vertex $-1 " + r(7) + " " + r(11) + " #\n"
         "vertex $-1 " + r(7) + " " + r(12) + " #\n"
         "straight-curve $-1 0 0 0 1 0 0 I I #\n"
         "point $-1 10 0 0 #\n"
         "point $-1 0 0 0 #\n";
}

// The text after the three header lines, which hold the date.
std::string records(const std::string& sat) {
  std::size_t at = 0;
  for (int i = 0; i < 3 && at != std::string::npos; ++i) at = sat.find('\n', at + 1);
  return at == std::string::npos ? sat : sat.substr(at);
}

std::string sat400(const std::string& records) {
  return "400 0 1 0\n7 unknown 4 ACIS 0 \n1 9.9999999999999995e-07 1e-10\n" + records + "End-of-ACIS-data\n";
}

template <class T> T* first(File& f) {
  for (int i = 0; i < f.recordCount(); ++i)
    if (auto* t = dynamic_cast<T*>(f.recordAt(i))) return t;
  return nullptr;
}

int brepStatus(const std::function<void()>& use) {
  try {
    use();
  } catch (const QeBrException& e) {
    return e.status();
  }
  return 0;
}

// A planar polygon of n straight edges as a region, built in memory.
void buildPolygon(File& f, int n) {
  std::vector<Vertex*> vertices;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    vertices.push_back(makeVertex(&f, QeGePoint3d(std::cos(a), std::sin(a), 0)));
  }
  std::vector<Coedge*> coedges;
  for (int i = 0; i < n; ++i) {
    Vertex* s = vertices[std::size_t(i)];
    Vertex* e = vertices[std::size_t((i + 1) % n)];
    auto* curve = static_cast<Curve*>(createCurveFromGe(&f, QeGeLineSeg3d(s->position(), e->position())));
    coedges.push_back(new Coedge(new Edge(curve, s, e, false), false));
  }
  auto* loop = new Loop(coedges.data(), n);
  auto* body = new Body(&f);
  body->makePlanar(loop, QeGePoint3d(0, 0, 0), QeGeVector3d(0, 0, 1));
}

} // namespace

TEST(AcisTopology, FieldsFollowTheVersionOnTheWayOut) {
  File f;
  ASSERT_TRUE(f.importSat(bytesOf(sat400(oneFaceBody(0))))) << f.lastError();
  auto* edge = first<Edge>(f);
  ASSERT_NE(edge, nullptr);
  EXPECT_FALSE(edge->parametersKnown());
  // Containment is not kept; the coedge sense is an integer before 202.
  const std::string at201 = exported(f, 201 | kFormatText);
  EXPECT_NE(at201.find("forward double out #"), std::string::npos) << at201;
  EXPECT_NE(at201.find("$-1 $7 1 $4 $-1 #"), std::string::npos) << at201;
  EXPECT_NE(exported(f, 202 | kFormatText).find("$7 reversed $4 $-1 #"), std::string::npos);
  // Written at 700 the edge gets its parameters: the reversed edge's start
  // vertex lies at line parameter 10.
  const std::string at700 = exported(f, 700 | kFormatText);
  EXPECT_TRUE(edge->parametersKnown());
  EXPECT_EQ(edge->startParameter(), -10);
  EXPECT_EQ(edge->endParameter(), 0);
  EXPECT_NE(at700.find("reversed @7 unknown #"), std::string::npos) << at700;
  File again;
  ASSERT_TRUE(again.importSat(bytesOf(at700))) << again.lastError();
  EXPECT_TRUE(first<Edge>(again)->parametersKnown());
  EXPECT_EQ(first<Edge>(again)->startParameter(), -10);

  // From 21200 a vertex says which end of its edge it is: both vertices
  // name the edge, so the stored 2 stays.
  const std::string at21200 = exported(f, 21200 | kFormatText);
  EXPECT_NE(at21200.find("vertex $-1 -1 $-1 $8 2 $12 #"), std::string::npos) << at21200;
}

TEST(AcisTopology, VertexEndIndexIsRecomputedWhenItNamesTheWrongEnd) {
  // Vertex 9 is the edge's end vertex but says 0.
  std::string text = "21200 0 1 0\n@7 unknown @4 ACIS @0 \n1 9.9999999999999995e-07 1e-10\n"
                     "body $-1 -1 $-1 $-1 $-1 $-1 #\n"
                     "edge $-1 -1 $-1 $2 0 $3 10 $-1 $4 forward @7 unknown #\n"
                     "vertex $-1 -1 $-1 $1 0 $5 #\n"
                     "vertex $-1 -1 $-1 $1 0 $6 #\n"
                     "straight-curve $-1 -1 $-1 0 0 0 1 0 0 I I #\n"
                     "point $-1 -1 $-1 0 0 0 #\n"
                     "point $-1 -1 $-1 10 0 0 #\nEnd-of-ACIS-data\n";
  File f;
  ASSERT_TRUE(f.importSat(bytesOf(text))) << f.lastError();
  const std::string out = exported(f, 21200 | kFormatText);
  EXPECT_NE(out.find("vertex $-1 -1 $-1 $2 0 $6 #"), std::string::npos) << out;
  EXPECT_NE(out.find("vertex $-1 -1 $-1 $2 1 $7 #"), std::string::npos) << out;
}

TEST(AcisTopology, CoedgeOwnedByAWireHasNoLoop) {
  // The coedge names record 13, a wire, as its owner.
  const std::string text = sat400(oneFaceBody(0, "$13") + "wire $-1 $-1 $6 $0 $-1 out #\n");
  File f;
  ASSERT_TRUE(f.importSat(bytesOf(text))) << f.lastError();
  auto* c = first<Coedge>(f);
  EXPECT_EQ(c->loop(), nullptr);
  EXPECT_EQ(c->wire(), first<Wire>(f));
  EXPECT_NE(exported(f, 400 | kFormatText).find("reversed $13 $-1 #"), std::string::npos);
}

TEST(AcisTopology, TolerantRecordsKeepTheirExtras) {
  const std::string head = "21800 0 1 0\n@7 unknown @4 ACIS @0 \n1 9.9999999999999995e-07 1e-10\n";
  const std::string text = head +
                           "tedge-edge $-1 -1 $-1 $-1 0 $-1 1 $-1 $-1 forward @7 unknown 0.5 99 #\n"
                           "tvertex-vertex $-1 -1 $-1 $-1 2 $-1 0.25 0.5 0.75 #\n"
                           "tcoedge-coedge $-1 -1 $-1 $-1 $-1 $-1 $-1 forward $-1 0 $-1 1 2 $-1 0 #\n"
                           "End-of-ASM-data\n";
  File f;
  ASSERT_TRUE(f.importSat(bytesOf(text))) << f.lastError();
  auto* t = first<Tcoedge>(f);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->curveDefinition().name(), "null_curve");
  const std::string out = exported(f, 21800 | kFormatText);
  EXPECT_NE(out.find("unknown 0.5 21301 #"), std::string::npos) << out;
  // Into SAB the coedge's definition goes along; it reads back.
  const std::string sab = exported(f, 21800 | kFormatBinary);
  File again;
  ASSERT_TRUE(again.importSat(bytesOf(sab))) << again.lastError();
  EXPECT_EQ(first<Tcoedge>(again)->curveDefinition().name(), "null_curve");
  // A tvertex of 21200 repeats its one double.
  File older;
  ASSERT_TRUE(older.importSat(bytesOf("21200 0 1 0\n@7 unknown @4 ACIS @0 \n1 9.9999999999999995e-07 1e-10\n"
                                      "tvertex-vertex $-1 -1 $-1 $-1 2 $-1 0.25 #\nEnd-of-ACIS-data\n")))
      << older.lastError();
  EXPECT_NE(exported(older, 21500 | kFormatText).find("0.25 0.25 0.25 #"), std::string::npos);
}

TEST(AcisTopology, EdgeParametersShiftByWholePeriodsAndStop) {
  const double twoPi = 2 * std::numbers::pi;
  struct Case {
    double value, bound, period, shift;
  } cases[] = {{0, 1, twoPi, twoPi},          {-20, 0, twoPi, 4 * twoPi}, {5, 1, twoPi, 0},
               {0, 1, 0, 0},                  {0, 1, -1, 0},              {0, 1, 1e-11, 0},
               {0, 1, std::nan(""), 0},       {0, 1, INFINITY, 0},        {-1e300, 0, 1e-9, 0}};
  for (const Case& c : cases) EXPECT_EQ(periodShift(c.value, c.bound, c.period), c.shift) << c.value << " " << c.period;
  // A huge start is one step, not billions.
  const double far = -1e12;
  EXPECT_GE(far + periodShift(far, 0, twoPi), 0);
  EXPECT_LT(far + periodShift(far, 0, twoPi), twoPi + 1e-3);

  // A closed edge on a full circle spans one period inside the circle's range.
  File f;
  Vertex* v = makeVertex(&f, QeGePoint3d(2, 0, 0));
  auto* circle = static_cast<Curve*>(createCurveFromGe(&f, QeGeCircArc3d(QeGePoint3d(0, 0, 0), QeGeVector3d(0, 0, 1), 2)));
  auto* edge = new Edge(circle, v, v, false);
  EXPECT_NEAR(edge->endParameter() - edge->startParameter(), twoPi, 1e-12);
  EXPECT_GE(edge->startParameter(), circle->definition().startParam() - 1e-6);
  EXPECT_LE(edge->endParameter(), circle->definition().endParam() + 1e-6);
}

TEST(AcisTopology, RingsThatNeverComeBackFailInsteadOfHanging) {
  File f;
  buildPolygon(f, 3);
  ASSERT_EQ(f.bodyKind(), kBodyRegion);
  Edge* edge = f.edgeList()[0];
  Coedge* a = edge->coedge();
  // Partners a -> b -> c -> b: the ring around the edge never reaches a.
  auto* b = new Coedge(&f);
  auto* c = new Coedge(&f);
  a->setPartner(b);
  b->setPartner(c);
  c->setPartner(b);
  try {
    edge->coedgeCount();
    ADD_FAILURE();
  } catch (const ABException& e) {
    EXPECT_EQ(e.code(), 2);
    EXPECT_NE(e.message().find("malformed"), std::string::npos);
  }
  // The loops around that edge are walked through the same ring.
  QeBrBrep brep(f);
  QeBrBrepEdgeTraverser edges;
  ASSERT_EQ(edges.setBrep(brep), 0);
  QeBrEdgeLoopTraverser around;
  ASSERT_EQ(around.setEdge(edges.getEdge()), 0);
  EXPECT_THROW(
      {
        for (int i = 0; i < 1000 && !around.done(); ++i) around.next();
      },
      ABException);

  // A loop's chain that runs into a ring without its first coedge starts
  // where the ring closes; a chain that ends has no start.
  Coedge* xs[3] = {new Coedge(&f), new Coedge(&f), new Coedge(&f)};
  auto* chain = new Loop(xs, 3);
  xs[2]->setNext(xs[1]);
  EXPECT_EQ(chain->startCoedge(), xs[1]);
  auto* open = new Loop(&f);
  auto* lone = new Coedge(&f);
  open->setCoedge(lone);
  EXPECT_EQ(lone->loop(), open);
  EXPECT_EQ(open->startCoedge(), nullptr);
}

TEST(AcisTopology, BodyKindsAndTheListsOfAModel) {
  File f;
  EXPECT_EQ(f.bodyKind(), kBodyNone);
  ASSERT_TRUE(f.importSat(bytesOf(sat400(oneFaceBody(0))))) << f.lastError();
  EXPECT_EQ(f.bodyKind(), kBodyRegion);
  EXPECT_EQ(f.faceList().size(), 1u);
  EXPECT_EQ(f.edgeList().size(), 1u);
  EXPECT_EQ(f.vertexList().size(), 2u);
  EXPECT_EQ(f.entityAt(kSubentFace, 0), nullptr);
  EXPECT_EQ(f.entityAt(kSubentFace, 2), nullptr);
  EXPECT_EQ(f.entityAt(4, 1), nullptr);
  EXPECT_EQ(f.entityAt(kSubentEdge, 1), first<Edge>(f));
  // Without a plane under it, a double-sided face is a sheet.
  File curved;
  std::string text = oneFaceBody(0);
  const std::string plane = "plane-surface $-1 0 0 0 0 0 1 1 0 0 forward_v I I I I";
  text.replace(text.find(plane), plane.size(), "sphere-surface $-1 0 0 0 1 1 0 0 0 0 1 forward_v I I I I");
  ASSERT_TRUE(curved.importSat(bytesOf(sat400(text)))) << curved.lastError();
  EXPECT_EQ(curved.bodyKind(), kBodySheet);
  // Two bodies: the walk over bodies alternates.
  File two;
  ASSERT_TRUE(two.importSat(bytesOf(sat400(oneFaceBody(0) + oneFaceBody(13))))) << two.lastError();
  ENTITY* current = nullptr;
  ENTITY* b1 = two.nextBody(nullptr, current);
  ENTITY* b2 = two.nextBody(b1, current);
  EXPECT_NE(b1, b2);
  EXPECT_EQ(two.nextBody(b1, current), b1);
}

TEST(AcisBrepAccess, ValuesOfAChangedModelRaise3021) {
  auto f = std::make_unique<File>();
  ASSERT_TRUE(f->importSat(bytesOf(sat400(oneFaceBody(0))))) << f->lastError();
  QeBrBrep brep(*f);
  QeBrBrepFaceTraverser faces;
  ASSERT_EQ(faces.setBrep(brep), 0);
  QeBrFace face = faces.getFace();
  int type = 0;
  EXPECT_EQ(face.getSurfaceType(type), 0);
  EXPECT_EQ(type, 25);
  EXPECT_TRUE(face.agreesWithSurface());
  QeBrSubentPath path{{7, 8}, 0, 0};
  QeBrEdge edge;
  path.type = kSubentEdge;
  path.index = 1;
  ASSERT_EQ(edge.setSubentPath(brep, path), 0);
  QeBrSubentPath back;
  EXPECT_EQ(edge.getSubentPath(back), 0);
  EXPECT_EQ(back.ids, (std::vector<std::uint64_t>{7, 8}));
  EXPECT_EQ(back.type, kSubentEdge);
  EXPECT_EQ(back.index, 1);
  QeBrEdge none;
  path.index = 0;
  EXPECT_EQ(none.setSubentPath(brep, path), 189);
  EXPECT_EQ(none.getSubentPath(back), 121);

  // The model changes: every value and traverser from before is stale.
  f->touch();
  EXPECT_TRUE(face.isNull());
  EXPECT_EQ(face.getSurfaceType(type), eQeBrUnbound);
  EXPECT_EQ(brepStatus([&] { face.agreesWithSurface(); }), eQeBrUnbound);
  EXPECT_EQ(brepStatus([&] { faces.next(); }), eQeBrUnbound);
  EXPECT_EQ(brepStatus([&] { edge.isForward(); }), eQeBrUnbound);
  try {
    edge.getCurveType();
    ADD_FAILURE();
  } catch (const QeError& e) {
    EXPECT_EQ(e.resultCode(), eQeInvalidInput);
    EXPECT_EQ(e.fullMessage(), QeString(u"BREP error 3021"));
  }
  // Gone altogether: the same, without touching freed records.
  QeBrBrep again(*f);
  ASSERT_EQ(faces.setBrep(again), 0);
  QeBrFace kept = faces.getFace();
  f.reset();
  EXPECT_EQ(brepStatus([&] { kept.getSurface(); }), eQeBrUnbound);
  QeBrFace unbound;
  EXPECT_EQ(unbound.getSurfaceType(type), eQeBrUnbound);
  EXPECT_EQ(brepStatus([&] { unbound.getSurface(); }), eQeBrUnbound);
}

TEST(AcisBrepAccess, WalksEndAtTheirFirstElementAndCopiesMoveTogether) {
  File f;
  buildPolygon(f, 5);
  QeBrBrep brep(f);
  EXPECT_EQ(brep.bodyKind(), kBodyRegion);
  QeBrBrepFaceTraverser faces;
  ASSERT_EQ(faces.setBrep(brep), 0);
  QeBrFaceLoopTraverser loops;
  ASSERT_EQ(loops.setFace(faces.getFace()), 0);
  QeBrLoopEdgeTraverser edges;
  ASSERT_EQ(edges.setLoop(loops.getLoop()), 0);
  QeBrLoopEdgeTraverser copy(edges);
  int n = 0;
  QeGePoint3d previousEnd;
  for (; !edges.done(); edges.next(), ++n) {
    EXPECT_TRUE(copy.isEqualTo(edges));
    auto curve = edges.createOrientedCurve();
    ASSERT_NE(curve, nullptr);
    QeGePoint3d s, e;
    ASSERT_TRUE(curve->hasStartPoint(s));
    ASSERT_TRUE(curve->hasEndPoint(e));
    if (n > 0) {
      EXPECT_TRUE(s.isEqualTo(previousEnd));
    }
    previousEnd = e;
  }
  EXPECT_EQ(n, 5);
  edges.restart();
  EXPECT_FALSE(copy.done());
  QeBrLoopVertexTraverser vertices;
  ASSERT_EQ(vertices.setLoop(loops.getLoop()), 0);
  n = 0;
  for (; !vertices.done(); vertices.next()) ++n;
  EXPECT_EQ(n, 5);
  // A face value bound to the body is no face to walk.
  QeBrFace bareFace;
  QeBrSubentPath path;
  ASSERT_EQ(bareFace.setSubentPath(brep, path), 0); // the body: not a face
  EXPECT_EQ(loops.setFace(bareFace), 121);
  QeBrBrepFaceTraverser empty;
  EXPECT_TRUE(empty.done());
  EXPECT_TRUE(empty.getFace().isNull());
}

// A box corner: three edges and three loops around it, each loop's surface
// giving it parameters that land back on it, each coedge's curve running
// from its start vertex to its end vertex.
TEST(AcisTopology, AroundAVertexAndAlongTheCoedgesOfALoop) {
  File f;
  ASSERT_EQ(buildBox(f, 2, 4, 6), 0);
  ASSERT_FALSE(f.vertexList().empty());
  Vertex* corner = f.vertexList().front();
  Edge* firstEdge = corner->edge();
  ASSERT_NE(firstEdge, nullptr);
  // The walk stands at its first edge; each step moves on, back to it at the end.
  Edge* current = nullptr;
  std::vector<Edge*> edges{firstEdge};
  for (int guard = 0; guard < 10; ++guard) {
    Edge* e = corner->nextEdge(firstEdge, current);
    if (e == firstEdge) break;
    edges.push_back(e);
  }
  ASSERT_EQ(edges.size(), 3u);
  for (Edge* e : edges) EXPECT_TRUE(e->startVertex() == corner || e->endVertex() == corner);
  EXPECT_EQ(corner->nextEdge(nullptr, current), nullptr);

  Loop* firstLoop = firstEdge->coedge()->loop();
  Loop* at = nullptr;
  int loops = 0;
  for (Loop* l = firstLoop; loops < 10; l = corner->nextLoop(firstLoop, at)) {
    if (l == firstLoop && loops) break;
    at = l;
    ++loops;
    QeGePoint2d uv;
    ASSERT_TRUE(corner->getSurfaceParam(uv, at));
    std::unique_ptr<QeGeSurface> surface = at->face()->surface()->definition().createGeSurface();
    EXPECT_LT(surface->evalPoint(uv).distanceTo(corner->position()), 1e-9);
  }
  EXPECT_EQ(loops, 3);

  // Every coedge of every loop: found by its edge, its curve oriented.
  int coedges = 0;
  for (Face* face : f.faceList()) {
    Loop* loop = face->loop();
    Coedge* start = loop->startCoedge();
    for (Coedge* c = start;; c = c->next()) {
      ++coedges;
      EXPECT_EQ(loop->coedgeOfEdge(c->edge()), c);
      std::unique_ptr<QeGeCurve3d> curve = loop->createOrientedCurve(c->edge());
      QeGeNurbCurve3d nurbs;
      ASSERT_TRUE(curve && loop->getOrientedNurbCurve(c->edge(), nurbs));
      QeGePoint3d s, e;
      ASSERT_TRUE(curve->hasStartPoint(s) && curve->hasEndPoint(e));
      EXPECT_LT(s.distanceTo(c->startVertex()->position()), 1e-12);
      EXPECT_LT(e.distanceTo(c->endVertex()->position()), 1e-12);
      EXPECT_LT(nurbs.evalPoint(nurbs.startParam()).distanceTo(s), 1e-12);
      EXPECT_LT(nurbs.evalPoint(nurbs.endParam()).distanceTo(e), 1e-12);
      QeGeNurbCurve2d uv;
      EXPECT_FALSE(loop->getParamCurve(c->edge(), uv)); // a box keeps none
      if (c->next() == start) break;
    }
    // An edge of another face's far side is not in this loop.
    EXPECT_EQ(loop->createOrientedCurve(static_cast<const Edge*>(nullptr)), nullptr);
  }
  EXPECT_EQ(coedges, 24);
}

TEST(AcisBrepAccess, WalkingAllEdgesIsLinear) {
  auto walk = [](int n) {
    File f;
    buildPolygon(f, n);
    const double start = threadCpuSeconds();
    QeBrBrep brep(f);
    QeBrBrepEdgeTraverser edges;
    EXPECT_EQ(edges.setBrep(brep), 0);
    int count = 0;
    for (; !edges.done(); edges.next()) ++count;
    EXPECT_EQ(count, n);
    ENTITY* current = nullptr;
    ENTITY* firstVertex = f.nextVertex(nullptr, current);
    int vertices = 1;
    while (f.nextVertex(firstVertex, current) != firstVertex) ++vertices;
    EXPECT_EQ(vertices, n);
    return threadCpuSeconds() - start;
  };
  walk(1000);
  // The faster of two runs each, so a busy machine does not decide.
  const double t1 = std::min(walk(5000), walk(5000));
  const double t2 = std::min(walk(40000), walk(40000));
  // Eight times the edges: about eight times the time, far from sixty-four.
  EXPECT_LT(t2, 24 * t1 + 0.05) << t1 << " " << t2;
}

TEST(AcisSplit, TwoBodiesMakeTwoFilesAndFacesComeOutAlone) {
  File f;
  ASSERT_TRUE(f.importSat(bytesOf(sat400(oneFaceBody(0) + oneFaceBody(13))))) << f.lastError();
  std::vector<std::unique_ptr<File>> parts;
  ASSERT_TRUE(f.splitBodies(parts));
  ASSERT_EQ(parts.size(), 2u);
  for (auto& part : parts) {
    const std::string text = exported(*part, 400 | kFormatText);
    File alone;
    ASSERT_TRUE(alone.read(bytesOf(text), nullptr, true, true)) << alone.lastError();
    EXPECT_EQ(alone.bodyKind(), kBodyRegion);
    EXPECT_EQ(alone.edgeList().size(), 1u);
  }
  File one;
  ASSERT_TRUE(one.importSat(bytesOf(sat400(oneFaceBody(0)))));
  std::vector<std::unique_ptr<File>> none;
  EXPECT_FALSE(one.splitBodies(none));
  EXPECT_TRUE(none.empty());

  // Each face of a polygon prism's worth of faces: build three faces in one
  // shell and cut each out; the source stays as it was.
  File poly;
  buildPolygon(poly, 4);
  const std::string before = exported(poly, 700 | kFormatText);
  std::unique_ptr<File> face;
  ASSERT_TRUE(poly.extractFaceById(kSubentFace, 1, face));
  EXPECT_EQ(face->faceList().size(), 1u);
  EXPECT_TRUE(face->faceList()[0]->isDoubleSided());
  EXPECT_EQ(face->edgeList().size(), 4u);
  EXPECT_EQ(records(exported(poly, 700 | kFormatText)), records(before));
  EXPECT_FALSE(poly.extractFaceById(kSubentFace, 2, face));
  EXPECT_FALSE(poly.extractFaceById(kSubentEdge, 1, face));
  EXPECT_EQ(poly.collectionMode(), 0);
}
