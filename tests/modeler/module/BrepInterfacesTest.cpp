// The boundary interfaces and traversal implementations, walked over the
// corpus's solids and surfaces.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "database/entities/solids/QeDbModelerEntities.h"
#include "geometry/QeGeCurve3d.h"
#include "geometry/QeGeSurface.h"
#include "modeler/acis/AcisBrepAccess.h"
#include "modeler/acis/AcisBrepInterfaces.h"
#include "modeler/acis/AcisFile.h"
#include "modeler/acis/AcisTopology.h"
#include "module_support.h"

namespace {

// The element type alone picks the implementation; the smart pointer owns the new object, so a
// walk is released when its variable leaves scope.
template <class T> QeSmartPtr<QeRxObjectImpl<T>> newTraverser() { return QeRxObjectImpl<T>::createObject(); }

// Every element a traversal implementation meets, from its owner's first.
template <class T, class Owner, class Element>
std::vector<Element*> walkAll(Owner* owner, Element* (Owner::*step)(Element*, Element*&)) {
  // Name only T when calling: Owner and Element are deduced from the member function passed as
  // step. The result keeps the order in which the traversal met the elements.
  std::vector<Element*> met;
  Element* current = nullptr;
  // A null previous element asks the owner for its first one. The cursor written to current is not
  // needed afterwards, since the traversal object does the stepping from here.
  Element* first = (owner->*step)(nullptr, current);
  auto walk = newTraverser<T>();
  // An owner without a first element makes init fail, so it yields an empty vector and not a test
  // failure; callers that need elements must check for that.
  if (!walk->init(owner, first)) return met;
  // The cap ends the walk if a ring of elements never reports done, so a broken list fails on its
  // contents and does not hang the run.
  for (; !walk->done() && met.size() < 100000; walk->next()) met.push_back(walk->element());
  return met;
}

// A coedge may run against its edge. For an edge from A to B, a reversed coedge starts at B and
// ends at A, so the edge's own start vertex can't be used directly.
QeIBrVertex* startOf(QeIBrCoedge* coedge) {
  QeIBrEdge* edge = coedge->getEdge();
  const bool forward = static_cast<ACIS::Coedge*>(coedge)->isReversed() == false;
  return forward ? edge->getStartVertex() : edge->getEndVertex();
}

QeIBrVertex* endOf(QeIBrCoedge* coedge) {
  QeIBrEdge* edge = coedge->getEdge();
  const bool forward = static_cast<ACIS::Coedge*>(coedge)->isReversed() == false;
  return forward ? edge->getEndVertex() : edge->getStartVertex();
}

TEST(BrepInterfaces, CorpusBodiesWalkThroughTheInterfacesTheirRecordsAnswer) {
  int bodies = 0, solids = 0;
  for (const char* name : {"sample_AC1027.dwg", "surfaces/surfaces_2013.dwg", "sample_AC1018.dwg"}) {
    SCOPED_TRACE(name);
    QeSmartPtr<QeDbDatabase> db = readCorpusDrawing(name);
    // The skip returns from the whole test, so the totals at the end are not checked when a
    // drawing can't be read.
    if (!db) GTEST_SKIP() << "no corpus";
    forEachModelerEntity(*db, [&](QeDbModelerEntity& entity) {
      const std::vector<std::uint8_t> data = entity.acisData(0);
      if (data.empty()) return;
      ACIS::File file;
      ISATConverter& converter = file;
      // Inside this lambda a failed ASSERT, like the plain return above, leaves only the current
      // entity's visit, not the test.
      ASSERT_TRUE(converter.importSat(data)) << file.lastError();
      QeIBrFile* brep = converter.brFile();
      ASSERT_EQ(brep, static_cast<QeIBrFile*>(&file));
      ++bodies;
      const bool solid = file.bodyKind() == ACIS::kBodySolid;
      solids += solid;
      QeBrBrep value(file);

      // Filled on the way down through lumps, shells, faces and loops, then compared with the
      // file's flat walks below.
      std::set<QeIBrFace*> shellFaces;
      std::set<QeIBrEdge*> loopEdges;
      for (QeIBrComplex* lump : walkAll<QeITrBrepComplex>(brep, &QeIBrFile::nextLump)) {
        for (QeIBrShell* shell : walkAll<QeITrComplexShell>(lump, &QeIBrComplex::nextShell)) {
          EXPECT_EQ(shell->getComplex(), lump);
          for (QeIBrFace* face : walkAll<QeITrShellFace>(shell, &QeIBrShell::nextFace)) {
            shellFaces.insert(face);
            EXPECT_EQ(face->getShell(), shell);
            EXPECT_EQ(face->brepFile(), brep);
            // Its number names it in the file.
            int kind = 0, number = 0;
            ASSERT_EQ(face->getSubentityId(kind, number), 0);
            EXPECT_EQ(kind, 1);
            EXPECT_TRUE(face->isEqualTo(brep->brepEntityAt(1, number)));
            int type = 0;
            EXPECT_TRUE(face->getSurfaceType(type));
            // Planes, cones and cylinders end where the face does.
            if (type == 25 || type == 30 || type == 32) {
              std::unique_ptr<QeGeSurface> surface = face->getSurface();
              ASSERT_TRUE(surface);
              QeGeInterval u, v;
              ASSERT_TRUE(static_cast<ACIS::Face*>(face)->getParamBounds(u, v));
              EXPECT_TRUE(u.isBounded());
            }
            for (QeIBrLoop* loop : walkAll<QeITrFaceLoop>(face, &QeIBrFace::nextLoop)) {
              EXPECT_EQ(loop->getFace(), face);
              const std::vector<QeIBrCoedge*> ring = walkAll<QeITrLoopEdge>(loop, &QeIBrLoop::nextCoedge);
              // Must hold before going on: the modulo and the front() calls below need at least
              // one coedge.
              ASSERT_FALSE(ring.empty());
              for (std::size_t i = 0; i < ring.size(); ++i) {
                QeIBrCoedge* coedge = ring[i];
                EXPECT_EQ(coedge->getLoop(), loop);
                loopEdges.insert(coedge->getEdge());
                // Edges are compared, not coedges: a loop can use one edge twice, as along a seam,
                // and the lookup may then answer with the other coedge.
                EXPECT_EQ(loop->coedgeOfEdge(coedge->getEdge())->getEdge(), coedge->getEdge());
                // Each coedge ends where the next starts.
                EXPECT_EQ(endOf(coedge), startOf(ring[(i + 1) % ring.size()]));
                EXPECT_EQ(loop->isCoedgeForward(coedge), !static_cast<ACIS::Coedge*>(coedge)->isReversed());
              }
              const std::vector<QeIBrVertex*> vertices = walkAll<QeITrLoopVertex>(loop, &QeIBrLoop::nextVertex);
              EXPECT_GE(vertices.size(), 1u);
              // A loop can't have more vertices than coedges, as each coedge contributes just its
              // start.
              EXPECT_LE(vertices.size(), ring.size());
              EXPECT_EQ(vertices.front(), startOf(ring.front()));
              // On a plane each vertex lies within the face's bounds.
              QeGeInterval u, v;
              if (type == 25 && static_cast<ACIS::Face*>(face)->getParamBounds(u, v)) {
                for (QeIBrVertex* vertex : vertices) {
                  QeGePoint2d uv;
                  ASSERT_TRUE(vertex->getSurfaceParam(uv, loop));
                  EXPECT_TRUE(u.contains(uv.x) && v.contains(uv.y)) << uv.x << "," << uv.y;
                }
              }
            }
          }
        }
      }
      // The file's own walks meet the same faces and edges.
      const std::vector<QeIBrFace*> faces = walkAll<QeITrBrepFace>(brep, &QeIBrFile::nextFace);
      // Comparing sets ignores the order of the two walks and checks membership both ways.
      EXPECT_EQ(std::set<QeIBrFace*>(faces.begin(), faces.end()), shellFaces);
      const std::vector<QeIBrEdge*> edges = walkAll<QeITrBrepEdge>(brep, &QeIBrFile::nextEdge);
      // Each edge used by a loop must be listed exactly once; edges that no loop uses are allowed
      // in the file's list.
      for (QeIBrEdge* edge : loopEdges) EXPECT_EQ(std::count(edges.begin(), edges.end(), edge), 1);

      for (QeIBrEdge* edge : loopEdges) {
        int kind = 0, number = 0;
        ASSERT_EQ(edge->getSubentityId(kind, number), 0);
        EXPECT_TRUE(edge->isEqualTo(brep->brepEntityAt(2, number)));
        // The values read the same answers.
        QeBrEdge byValue;
        QeBrSubentPath path;
        path.ids = {1};
        path.type = 2;
        // The number from getSubentityId serves here too, because value was built from the same
        // file; type 2 is the edge kind, as in brepEntityAt above.
        path.index = number;
        ASSERT_EQ(byValue.setSubentPath(value, path), 0);
        EXPECT_EQ(byValue.getCurveType(), edge->getCurveType());
        QeGeCurve3d* curve = nullptr;
        const int code = edge->getCurve(curve);
        // An edge without a curve record answers 147 and leaves the pointer null; with one it
        // answers 0 and sets it.
        EXPECT_EQ(code, static_cast<ACIS::Edge*>(edge)->hasCurveRecord() ? 0 : 147);
        EXPECT_EQ(code == 0, curve != nullptr);
        // The curve belongs to the caller; deleting null after a 147 does nothing.
        delete curve;
        // Around the edge of a solid: two coedges of opposite sense.
        QeIBrCoedge* current = nullptr;
        QeIBrCoedge* first = edge->nextCoedge(nullptr, current);
        // Every edge here was reached through a coedge, so there has to be a first one.
        ASSERT_TRUE(first);
        auto around = newTraverser<QeITrEdgeLoop>();
        ASSERT_TRUE(around->init(edge, first));
        std::vector<QeIBrCoedge*> partners;
        for (; !around->done() && partners.size() < 100; around->next()) partners.push_back(around->element());
        // Only a solid promises two uses per edge: one face runs along it forward, the other
        // backward. Surfaces may have border edges, and degenerate edges are left out.
        if (solid && !static_cast<ACIS::Edge*>(edge)->isDegenerate()) {
          ASSERT_EQ(partners.size(), 2u);
          EXPECT_NE(partners[0]->getLoop()->isCoedgeForward(partners[0]),
                    partners[1]->getLoop()->isCoedgeForward(partners[1]));
        }
        // Around its start vertex: every edge met ends there, until the
        // scan comes back to this one.
        QeIBrVertex* vertex = edge->getStartVertex();
        // Starts as null so that the first step isn't taken for the return to edge.
        QeIBrEdge* at = nullptr;
        for (int i = 0; i < 1000; ++i) {
          QeIBrEdge* e = vertex->nextEdge(edge, at);
          // The cursor is tested before e is looked at, so what the closing step returns doesn't
          // matter. An edge alone at its vertex ends the scan on the first pass.
          if (at == edge) break;
          ASSERT_TRUE(e);
          EXPECT_TRUE(e->getStartVertex() == vertex || e->getEndVertex() == vertex);
        }
        // Fails if the scan used up its 1000 steps without coming round.
        EXPECT_EQ(at, edge);
      }
    });
  }
  // Without these minimums the test would pass even if no entity had data and nothing was walked.
  EXPECT_GE(bodies, 4);
  EXPECT_GE(solids, 1);
}

TEST(BrepInterfaces, TraversalImplementationsStartOnlyWithAnOwnerAndAFirstElement) {
  ACIS::File file;
  auto faces = newTraverser<QeITrBrepFace>();
  // Never initialised: done and null.
  EXPECT_TRUE(faces->done());
  EXPECT_TRUE(faces->isNull());
  QeIBrFace* none = nullptr;
  // The owner is valid here, but an empty file has no first face, and that alone must make init
  // fail.
  EXPECT_FALSE(faces->init(&file, file.nextFace(nullptr, none)));
  EXPECT_TRUE(faces->isNull());
  EXPECT_FALSE(faces->init(nullptr, nullptr));
  auto around = newTraverser<QeITrEdgeLoop>();
  EXPECT_FALSE(around->init(nullptr, nullptr));
  EXPECT_TRUE(around->done());
  EXPECT_TRUE(around->isNull());
  // An empty file has no entity of any kind.
  EXPECT_EQ(file.brepEntityAt(1, 1), nullptr);
  EXPECT_FALSE(file.flagC());
  EXPECT_TRUE(file.flagB());
}

}  // namespace
