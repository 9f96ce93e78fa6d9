// acisdump --brep: the body kind and counts of a model's boundary, with the
// checks every sound model passes; then every face cut out on its own.

#include "app/acisdump/BrepDump.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "geometry/QeGeCurve3d.h"
#include "geometry/QeGeSurface.h"
#include "geometry/surfaces/QeGeNurbSurface.h"
#include "kernel/QeError.h"
#include "modeler/acis/AcisBrepAccess.h"
#include "modeler/acis/AcisFile.h"
#include "modeler/acis/AcisGeometry.h"
#include "modeler/acis/AcisSplSur.h"
#include "modeler/acis/AcisTopology.h"

namespace {

// Any value outside the four listed kinds, including one a damaged model might give, reads "none",
// so the result can go straight into a message.
const char* kindName(int kind) {
  switch (kind) {
  case ACIS::kBodyWire: return "wire";
  case ACIS::kBodySolid: return "solid";
  case ACIS::kBodyRegion: return "region";
  case ACIS::kBodySheet: return "sheet";
  default: return "none";
  }
}

const char* plural(std::size_t n, const char* one, const char* many) { return n == 1 ? one : many; }

// Collects failures without stopping: each fault is printed at once and counted, so one run can
// report several. The count matters only at the end of dumpBrep, where anything above zero turns
// the exit status to 1.
struct Checks {
  int faults = 0;
  // A fault fails the run: it is said where failures are.
  void fault(const char* path, const std::string& what) {
    std::fprintf(stderr, "%s: FAULT %s\n", path, what.c_str());
    ++faults;
  }
};

// The walks through the access interface must meet what the lists hold.
void walkFaces(ACIS::File& file, const char* path, Checks& checks, int& unavailable) {
  // Goes from faces to loops to edges through the traversers alone. A nonzero result from a set
  // call means there is nothing to walk at that level: the loop or face is passed over, not
  // reported as a fault.
  QeBrBrep brep(file);
  QeBrBrepFaceTraverser faces;
  if (faces.setBrep(brep) != 0) return;
  std::size_t faceCount = 0;
  for (; !faces.done(); faces.next()) {
    // Counted before any of the continues below, so a face whose loops cannot be walked still
    // enters the comparison with faceList.
    ++faceCount;
    QeBrFace face = faces.getFace();
    int type = 0;
    // A surface whose type cannot be had is a gap in what is available and is only tallied; a face
    // that does report a type must also produce a surface, or it is a fault.
    if (face.getSurfaceType(type) != 0) ++unavailable;
    else if (!face.getSurface()) checks.fault(path, "face " + std::to_string(faceCount) + " makes no surface");
    QeBrFaceLoopTraverser loops;
    if (loops.setFace(face) != 0) continue;
    for (; !loops.done(); loops.next()) {
      QeBrLoopEdgeTraverser edges;
      if (edges.setLoop(loops.getLoop()) != 0) continue;
      // The edge traverser has not been advanced, so this tests one edge for each loop: where it
      // stands right after setLoop. The loops around that edge must begin with the loop it was
      // reached from.
      QeBrEdgeLoopTraverser around;
      if (around.setEdgeAndLoop(edges) != 0 || !around.getLoop().isEqualTo(loops.getLoop()))
        checks.fault(path, "the loops around an edge do not start at the loop walked");
    }
  }
  if (faceCount != file.faceList().size())
    checks.fault(path, "the face walk met " + std::to_string(faceCount) + " faces");
}

} // namespace

// Totals and summaries go to standard output, faults to stderr. A fault lets the remaining checks
// go on, while a failed import or an exception that reaches the outer catches ends the dump with
// 1, leaving the lines already printed.
int dumpBrep(const char* path, std::span<const std::uint8_t> bytes) {
  ACIS::File file;
  if (!file.importSat(bytes)) {
    std::fprintf(stderr, "%s: import failed: %s\n", path, file.lastError().c_str());
    return 1;
  }
  Checks checks;
  try {
    const int kind = file.bodyKind();
    // Held by value, so its size still tells the face count from before the extractions at the
    // end, which compare against it. Edges and vertices are bound by reference.
    const auto faces = file.faceList();
    const auto& edges = file.edgeList();
    const auto& vertices = file.vertexList();
    std::string line = std::string(kindName(kind)) + ": " + std::to_string(faces.size()) + " " +
                       plural(faces.size(), "face", "faces") + ", " + std::to_string(edges.size()) + " " +
                       plural(edges.size(), "edge", "edges");
    if (kind != ACIS::kBodyRegion)
      line += ", " + std::to_string(vertices.size()) + " " + plural(vertices.size(), "vertex", "vertices");
    std::printf("%s\n", line.c_str());

    // The corners start inverted, so the first vertex sets both of them.
    QeGePoint3d lo(1e300, 1e300, 1e300), hi(-1e300, -1e300, -1e300);
    for (ACIS::Vertex* v : vertices) {
      const QeGePoint3d p = v->position();
      lo.set(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
      hi.set(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    // The box diagonal scales the distance tolerances below. Vertices at (0,0,0) and (3,4,0) give
    // size 5, hence 5e-6 for an edge end. The floor of 1e-9 keeps the tolerance above zero when
    // all vertices coincide; a model without vertices uses 1.
    const double size = vertices.empty() ? 1.0 : std::max(lo.distanceTo(hi), 1e-9);
    if (!vertices.empty())
      std::printf("extent: %.6g %.6g %.6g .. %.6g %.6g %.6g\n", lo.x, lo.y, lo.z, hi.x, hi.y, hi.z);

    // Rings close, consecutive coedges meet, edges of a solid are used
    // twice in opposite senses.
    for (ACIS::Face* f : faces) {
      // Bounds both the loop chain and each coedge ring, since a damaged chain of links may never
      // come back to its start.
      const int limit = ACIS::walkLimit(&file);
      int loops = 0;
      for (ACIS::Loop* l = f->loop(); l; l = l->next()) {
        if (++loops > limit) ACIS::failRing("the loop chain");
        ACIS::Coedge* start = l->startCoedge();
        if (!start || start != l->coedge()) {
          checks.fault(path, "a loop of face " + std::to_string(f->subentityNumber()) + " does not close");
          continue;
        }
        int steps = 0;
        // The loop has no condition of its own: it leaves at the break once the next coedge is the
        // start. The vertex test comes before that break so that the joint from the last coedge
        // back to the first is tested too. With a single coedge, n is c itself and its end vertex
        // must equal its own start vertex.
        for (ACIS::Coedge* c = start;; c = c->next()) {
          if (++steps > limit) ACIS::failRing("a coedge ring");
          ACIS::Coedge* n = c->next();
          if (c->edge() && n->edge() && c->endVertex() != n->startVertex())
            checks.fault(path, "coedges " + std::to_string(c->number()) + " and " + std::to_string(n->number()) +
                                   " do not share a vertex");
          if (n == start) break;
        }
      }
    }
    int unknownCurves = 0;
    for (ACIS::Edge* e : edges) {
      const std::string name = "edge " + std::to_string(e->subentityNumber());
      // Only a solid needs two uses of an edge: the open border of a sheet is used once.
      // Degenerate edges are exempt.
      if (kind == ACIS::kBodySolid && !e->isDegenerate()) {
        ACIS::Coedge* a = e->coedge();
        ACIS::Coedge* b = a ? a->partner() : nullptr;
        if (e->coedgeCount() != 2 || !b || a->isReversed() == b->isReversed())
          checks.fault(path, name + " is not used twice in opposite senses");
      }
      ACIS::Curve* curve = e->curve();
      if (!curve) {
        // Adds one only when the edge has a curve record that gave no curve; an edge without a
        // record is not counted as missing anything.
        unknownCurves += e->hasCurveRecord();
        continue;
      }
      // Through the geometry the curve converts to, as every user sees it.
      std::unique_ptr<QeGeCurve3d> geometry;
      // Caught here so that one curve that cannot be converted is tallied as unavailable and the
      // other edges are still checked; the outer catches would end the whole dump.
      try {
        e->computeParameters();
        geometry = curve->definition().createGeCurve(QeGeInterval(1e-12));
      } catch (const ACIS::ABException&) {
      } catch (const QeError&) {
      }
      if (!geometry) {
        ++unknownCurves;
        continue;
      }
      // A reversed edge runs against its curve, so its parameters are negated before evaluation: a
      // range of 0 to 2 is evaluated at 0 and -2.
      const double sign = e->isReversed() ? -1.0 : 1.0;
      const QeGePoint3d s = geometry->evalPoint(sign * e->startParameter());
      const QeGePoint3d t = geometry->evalPoint(sign * e->endParameter());
      if (e->startVertex() && s.distanceTo(e->startVertex()->position()) > 1e-6 * size)
        checks.fault(path, name + " starts away from its start vertex");
      if (e->endVertex() && t.distanceTo(e->endVertex()->position()) > 1e-6 * size)
        checks.fault(path, name + " ends away from its end vertex");
    }
    // Spline faces: the approximation passes through the face's vertices.
    int splineFaces = 0;
    for (ACIS::Face* f : faces) {
      ACIS::Surface* surface = f->surface();
      // The cast gives null for any other surface kind, which leaves the face out of this check.
      auto* spline = surface ? dynamic_cast<ACIS::SplineDef*>(&surface->definition()) : nullptr;
      if (!spline) continue;
      const QeGeNurbSurface* nurbs = spline->approximationSurface();
      const std::string name = "face " + std::to_string(f->subentityNumber());
      if (!nurbs) {
        checks.fault(path, name + " has no NURBS form of its spline surface");
        continue;
      }
      ++splineFaces;
      // An approximation may miss the vertices by its own fit tolerance. With a fit of 0.001 and
      // size 5 the limit is 0.001, not 5e-6; a tighter fit falls back to the size-based value.
      const double tolerance = std::max(spline->splSur()->fitTolerance(), 1e-6 * size);
      int loops = 0;
      // Here the record count bounds both walks, and reaching it just ends them; a loop without a
      // start coedge is passed over, having been reported by the ring check above.
      for (ACIS::Loop* l = f->loop(); l && ++loops <= file.recordCount(); l = l->next()) {
        ACIS::Coedge* start = l->startCoedge();
        int steps = 0;
        for (ACIS::Coedge* c = start; c && ++steps <= file.recordCount(); c = c->next()) {
          if (ACIS::Vertex* v = c->startVertex())
            if (nurbs->closestPointTo(v->position()).distanceTo(v->position()) > tolerance)
              checks.fault(path, name + " misses a vertex of its boundary");
          if (c->next() == start) break;
        }
      }
    }
    if (splineFaces) std::printf("spline faces: %d\n", splineFaces);
    // Surface kinds in the order the faces first use them; a spline by its subtype.
    std::vector<std::pair<std::string, int>> kinds;
    for (ACIS::Face* f : faces) {
      ACIS::Surface* surface = f->surface();
      std::string name = surface ? surface->definition().name() : "none";
      auto* spline = surface ? dynamic_cast<ACIS::SplineDef*>(&surface->definition()) : nullptr;
      if (spline && spline->splSur()) name += " " + spline->splSur()->typeName(file.version());
      // A linear search over a vector keeps the order of first use, which a sorted map would lose:
      // faces of kinds B, A, B print as "B 2, A 1".
      auto it = std::find_if(kinds.begin(), kinds.end(), [&](const auto& k) { return k.first == name; });
      if (it == kinds.end()) kinds.emplace_back(name, 1);
      else ++it->second;
    }
    if (!kinds.empty()) {
      std::string text = "face surfaces:";
      for (std::size_t i = 0; i < kinds.size(); ++i)
        text += (i ? ", " : " ") + kinds[i].first + " " + std::to_string(kinds[i].second);
      std::printf("%s\n", text.c_str());
    }
    int unavailable = 0;
    walkFaces(file, path, checks, unavailable);
    if (unavailable) std::printf("surfaces not available: %d\n", unavailable);
    if (unknownCurves) std::printf("curves not available: %d\n", unknownCurves);

    // Each face on its own: one double-sided face whose edges are used once.
    int cut = 0;
    // Face numbers passed to the extraction start at 1 and run up to the face count. A failed one
    // is a fault and the next face is still tried, so cut counts only those that came out as
    // expected.
    for (std::size_t i = 1; i <= faces.size(); ++i) {
      std::unique_ptr<ACIS::File> copy;
      if (!file.extractFaceById(ACIS::kSubentFace, int(i), copy) || !copy) {
        checks.fault(path, "face " + std::to_string(i) + " cannot be extracted");
        continue;
      }
      const int copyKind = copy->bodyKind();
      const auto& copyFaces = copy->faceList();
      if (copyFaces.size() != 1 || !copyFaces.front()->isDoubleSided() ||
          (copyKind != ACIS::kBodySheet && copyKind != ACIS::kBodyRegion))
        checks.fault(path, "face " + std::to_string(i) + " extracts as " + kindName(copyKind) + " with " +
                               std::to_string(copyFaces.size()) + " faces");
      else ++cut;
    }
    if (file.faceList().size() != faces.size()) checks.fault(path, "extracting changed the model");
    std::printf("faces extracted: %d\n", cut);
  } catch (const ACIS::ABException& e) {
    std::fprintf(stderr, "%s: %s\n", path, e.message().c_str());
    return 1;
  } catch (const QeError& e) {
    std::fprintf(stderr, "%s: error %d\n", path, int(e.resultCode()));
    return 1;
  }
  // Unavailable surfaces and curves are printed but do not fail the run; only faults do.
  return checks.faults ? 1 : 0;
}
