// qedump --solids: each solid, region and body with its boundary's summary
// (its kind, and its face count and total edge length as the modeler module
// builds the body) and the number of wires its file caches; --edges adds every edge as the
// entity's modeler object draws it through the renderer (the body's edge walk), --face-edges every edge of
// every face loop instead. Each edge line carries its selection marker and,
// when the file caches wires, whether the edge lies on the wire of that
// marker. --faces lists each face with the surface wrapper the renderer
// makes for it and how far the points of its loop edges, mapped into the
// parameter plane and back (one by one, and as the edge's polyline there),
// land from the edge (relative to the body's size), then its loops as a
// graph in that plane: whether it holds together (also with the grid lines
// through it, their ends collapsed onto the loops) and, for a face of one
// loop on an open surface, whether its triangles cover the loop.
#include <algorithm>
#include <cstdio>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/qedump/QeDump.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeStubBTree.h"
#include "database/entities/QeGiConveyorDraw.h"
#include "database/entities/solids/QeDbModelerEntities.h"
#include "database/entities/solids/QeDbModelerWires.h"
#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeNurbCurve2d.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "graphics/gi/QeGiConveyor.h"
#include "kernel/QeError.h"
#include "modeler/acis/AcisBrepAccess.h"
#include "modeler/acis/AcisFile.h"
#include "modeler/brep/QeBrepEdgeDraw.h"
#include "modeler/brep/QeBrepRenderer.h"
#include "modeler/brep/stGraph.h"
#include "modeler/brep/wrFaceLoops.h"
#include "modeler/brep/wrGridLines.h"
#include "modeler/brep/wrRenderBrep.h"
#include "modeler/brep/wrSurface.h"
#include "modeler/module/QeModelerGeometryImpl.h"
#include "geometry/QeGeCurve3d.h"

namespace {

// One drawn edge: its kind, the points that fix it, and a few on it.
struct DrawnEdge {
  std::int32_t marker = 0;
  std::string text;
  std::vector<QeGePoint3d> onCurve;
};

std::string real(double v) { return QeGiDrawPrinter::realText(v, 12); }
std::string point(const QeGePoint3d& p) { return "(" + real(p.x) + " " + real(p.y) + " " + real(p.z) + ")"; }

class EdgeRecorder : public QeGiEmptyGeometry {
public:
  explicit EdgeRecorder(const QeGiConveyorContext& context) : m_context(context) {}
  void polylineProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d*, const QeGeVector3d*,
                    std::int32_t) override {
    DrawnEdge& e = add(count == 2 ? "line" : "polyline");
    for (std::int32_t i = 0; i < count; ++i) {
      e.text += " " + point(points[i]);
      e.onCurve.push_back(points[i]);
    }
  }
  void circleProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal, const QeGeVector3d*) override {
    DrawnEdge& e = add("circle");
    e.text += " center=" + point(center) + " radius=" + real(radius) + " normal=" + point(QeGePoint3d(normal.x, normal.y, normal.z));
  }
  void circularArc3ptProc(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c, std::int32_t,
                          const QeGeVector3d*) override {
    DrawnEdge& e = add("arc");
    e.text += " " + point(a) + " " + point(b) + " " + point(c);
    e.onCurve = {a, b, c};
  }
  void ellipArcProc(const QeGeEllipArc3d& arc, const QeGePoint3d* ends, std::int32_t, const QeGeVector3d*) override {
    DrawnEdge& e = add("ellipse");
    QeGeInterval i;
    arc.getInterval(i);
    const QeGePoint3d start = ends ? ends[0] : arc.evalPoint(i.lowerBound());
    const QeGePoint3d end = ends ? ends[1] : arc.evalPoint(i.upperBound());
    e.text += " center=" + point(arc.center()) + " radii=" + real(arc.majorRadius()) + "," + real(arc.minorRadius()) +
              " from " + point(start) + " to " + point(end);
    e.onCurve = {start, arc.evalPoint(0.5 * (i.lowerBound() + i.upperBound())), end};
  }
  void nurbsProc(const QeGeNurbCurve3d& curve) override {
    DrawnEdge& e = add("nurbs");
    QeGeInterval i;
    curve.getInterval(i);
    const QeGePoint3d a = curve.evalPoint(i.lowerBound()), b = curve.evalPoint(i.upperBound());
    e.text += " degree=" + std::to_string(curve.degree()) + " from " + point(a) + " to " + point(b);
    e.onCurve = {a, b};
  }
  std::vector<DrawnEdge> edges;

private:
  DrawnEdge& add(const char* kind) {
    edges.push_back({m_context.effectiveTraits().selectionMarker, kind, {}});
    return edges.back();
  }
  const QeGiConveyorContext& m_context;
};

// The entity's traits, and its body drawn by the modeler object the entity
// holds (through the module's renderer) with the flags asked for.
class RenderedSolid : public QeGiDrawable {
public:
  RenderedSolid(const QeDbEntity* entity, QeModelerGeometry& modeler, std::uint32_t flags)
      : m_entity(entity), m_modeler(modeler), m_flags(flags) {}
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits* traits) const override {
    auto* drawable = dynamic_cast<QeGiDrawableTraits*>(traits);
    return drawable ? m_entity->setTraits(drawable) : kDrawableIsAnEntity;
  }
  bool drawWorldImpl(QeGiWorldDraw* draw) const override {
    answered = m_modeler.worldDraw(draw, m_flags, nullptr);
    return true;
  }
  mutable bool answered = false;

private:
  const QeDbEntity* m_entity;
  QeModelerGeometry& m_modeler;
  std::uint32_t m_flags;
};

// Whether every point fixing the edge lies within 1e-9 of a point of the
// cached wire with its marker.
std::string againstWires(const DrawnEdge& edge, const std::vector<wrWire>& wires) {
  for (const wrWire& wire : wires) {
    if (wire.marker != edge.marker) continue;
    for (const QeGePoint3d& p : edge.onCurve) {
      double best = HUGE_VAL;
      for (const QeGePoint3d& q : wire.points) best = std::min(best, p.distanceTo(q));
      if (!(best <= 1e-9)) return " cached=differs";
    }
    return " cached=equal";
  }
  return " cached=none";
}

// The body's size: the diagonal of its vertices' box.
double bodySize(const QeBrBrep& body) {
  QeGePoint3d lo(HUGE_VAL, HUGE_VAL, HUGE_VAL), hi(-HUGE_VAL, -HUGE_VAL, -HUGE_VAL);
  QeBrBrepEdgeTraverser edges;
  if (edges.setBrep(body) != 0) return 1.0;
  for (; !edges.done(); edges.next()) {
    QeBrVertex v;
    QeGePoint3d p;
    for (bool start : {true, false})
      if ((start ? edges.getEdge().getStartVertex(v) : edges.getEdge().getEndVertex(v)) && v.getPoint(p)) {
        lo.set(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi.set(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
      }
  }
  const double d = lo.x <= hi.x ? lo.distanceTo(hi) : 0.0;
  return d > 0.0 ? d : 1.0;
}

// The face's loops in its parameter plane as graph polygons: whether the
// graph holds together, and for a face of one loop on an open surface the
// triangles it makes and whether they cover the loop.
std::string loopGraph(const QeBrFace& face, wrSurface& w, stNodePool& nodes, stEdgePool& edges) {
  std::vector<stPolygon> loops;
  const bool whole = collectFaceLoops(face, w, nodes, edges, loops);
  std::vector<stNode*> all;
  for (const stPolygon& loop : loops) all.insert(all.end(), loop.nodes.begin(), loop.nodes.end());
  const char* fault = stGraphFault(all);
  std::string text = " loops=" + std::to_string(loops.size()) + (whole ? "" : " unmapped") +
                     " graph=" + (fault ? fault : "sound");
  // The grid lines through the loops, their ends tied to loop edges and
  // then moved onto the loop nodes.
  if (!fault) {
    wrGridLines uLines(edges, nodes), vLines(edges, nodes);
    wrNodeCollapse ends(edges, nodes);
    try {
      w.buildGridLines(loops, uLines, vLines, ends);
      std::vector<stNode*> grid(all);
      grid.insert(grid.end(), ends.nodes.begin(), ends.nodes.end());
      const bool tied = std::find(ends.edges.begin(), ends.edges.end(), nullptr) == ends.edges.end();
      fault = stGraphFault(grid);
      if (!fault && tied) {
        ends.collapse(loops);
        fault = stGraphFault(grid);
      }
      text += " grid=" + std::to_string(uLines.lines.size()) + "/" + std::to_string(vLines.lines.size()) +
              (tied ? "" : " untied") + (fault ? std::string(" then ") + fault : "");
    } catch (const QeError& error) {
      text += " grid failed: " + error.description().toUtf8();
    }
  }
  wrSurfaceSummary summary;
  fillSurfaceSummary(summary, w);
  if (loops.size() == 1 && !summary.closedInU && !summary.closedInV && !fault) {
    std::vector<stPolygon> triangles;
    wrTriangulatePolygon(loops[0], triangles, edges);
    double covered = 0.0;
    for (const stPolygon& t : triangles) covered += std::abs(polygonArea(t));
    const double area = std::abs(polygonArea(loops[0]));
    fault = stGraphFault(all);
    text += " triangles=" + std::to_string(triangles.size()) +
            (std::abs(covered - area) <= 1e-9 * std::max(1.0, area) ? " covered" : " uncovered") +
            (fault ? std::string(" then ") + fault : "");
  }
  nodes.rewind();
  edges.rewind();
  return text;
}

void dumpFaces(const QeBrBrep& body, std::ostream& out) {
  const double size = bodySize(body);
  stNodePool nodePool;
  stEdgePool edgePool;
  QeBrBrepFaceTraverser faces;
  if (faces.setBrep(body) != 0) return;
  int n = 0;
  for (; !faces.done(); faces.next()) {
    ++n;
    out << "  face " << n;
    // A face the model cannot give fails alone, with its message.
    try {
      const QeBrFace face = faces.getFace();
      std::unique_ptr<wrSurface> w = makeSurfaceWrapper(face);
      if (!w) {
        out << " no wrapper\n";
        continue;
      }
      int sides = 0;
      for (int bit : {1, 2, 4, 8}) sides |= w->isSingular(bit) ? bit : 0;
      double worst = 0.0;
      int samples = 0, lost = 0, throughPcurves = 0;
      // Through the coedges' parameter curves when every one of them fits.
      QeGeNurbCurve2d pcurve;
      const bool pcurvesUsable = faceParamCurvesUsable(face, w->geSurface(), pcurve);
      QeBrFaceLoopTraverser loops;
      if (loops.setFace(face) == 0)
        for (; !loops.done(); loops.next()) {
          QeBrLoopEdgeTraverser along;
          if (along.setLoop(loops.getLoop()) != 0) continue;
          for (; !along.done(); along.next()) {
            const QeBrEdge edge = along.getEdge();
            std::unique_ptr<QeGeCurve3d> curve = edge.createCurve();
            if (!curve) continue;
            // The edge as a polyline in the parameter plane, each point back
            // on the edge.
            QeGePoint3d start, end;
            if (!edgeEndPoints(edge, start, end)) start = end = curve->evalPoint(0.0);
            int code = 0;
            const bool fits = pcurvesUsable && checkCoedgeParamCurve(along, curve.get(), w->geSurface(), pcurve, code);
            throughPcurves += fits;
            QeGePoint2dArray polyline;
            w->edgeToParamPolyline(start, end, edge.isForward(), along.isCoedgeForward(), *curve,
                                   fits ? &pcurve : nullptr, &polyline);
            if (polyline.size() < 2) ++lost;
            for (const QeGePoint2d& uv : polyline)
              worst = std::max(worst, curve->distanceTo(w->geSurface().evalPoint(uv)) / size);
            QeGeInterval range;
            curve->getInterval(range);
            if (!range.isBounded()) continue;
            // The parameter curve's parameters may lie whole periods away.
            double offset = 0.0;
            if (fits) {
              double period = 0.0;
              QeGeInterval own;
              pcurve.getInterval(own);
              if (curvePeriod(*curve, period)) offset = -periodOffset(own, period, range.lowerBound());
            }
            for (int k = 0; k < 16; ++k) {
              const double t = range.lowerBound() + range.length() * k / 16;
              const QeGePoint3d p = curve->evalPoint(t);
              const QeGePoint2d uv = w->edgePointToParam(fits ? &pcurve : nullptr, t + offset, p);
              ++samples;
              if (uv.x == -wrHuge) {
                ++lost;
                continue;
              }
              worst = std::max(worst, w->geSurface().evalPoint(uv).distanceTo(p) / size);
            }
          }
        }
      out << " kind=" << int(w->geSurface().type()) << " singular=" << sides << " samples=" << samples
          << " pcurves=" << throughPcurves << " lost=" << lost << " mapped=" << (worst <= 1e-6 ? "ok" : "off")
          << loopGraph(face, *w, nodePool, edgePool) << "\n";
    } catch (const QeError& error) {
      out << " failed: " << error.description().toUtf8() << "\n";
      nodePool.rewind();
      edgePool.rewind();
    }
  }
}

void dumpShaded(const QeBrBrep& body, const std::string& handle, const char* dir, std::ostream& out) {
  std::vector<wrRenderBrep::FaceMesh> meshes;
  wrRenderBrep pass(*qeBrepProgramSettings(), nullptr);
  pass.meshes = &meshes;
  try {
    pass.render(body, nullptr);
  } catch (const QeError& error) {
    out << "  shaded failed: " << error.description().toUtf8() << "\n";
    return;
  }
  QeGeMatrix3d placement;
  const bool placed = body.getTransformation(placement);
  const std::string path = std::string(dir) + "/" + handle + ".obj";
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (!file) {
    out << "  shaded: cannot write " << path << "\n";
    return;
  }
  std::fprintf(file, "# body %s\n", handle.c_str());
  double area = 0.0;
  std::size_t base = 1, triangles = 0;
  for (const wrRenderBrep::FaceMesh& face : meshes) {
    std::fprintf(file, "g face%d\n", face.marker);
    std::vector<QeGePoint3d> vertices = face.vertices;
    for (QeGePoint3d& p : vertices) {
      if (placed) p.transformBy(placement);
      std::fprintf(file, "v %.17g %.17g %.17g\n", p.x, p.y, p.z);
    }
    for (std::size_t t = 0; t + 2 < face.triangles.size(); t += 3) {
      const QeGePoint3d& a = vertices[std::size_t(face.triangles[t])];
      area += 0.5 * (vertices[std::size_t(face.triangles[t + 1])] - a)
                        .crossProduct(vertices[std::size_t(face.triangles[t + 2])] - a)
                        .length();
      std::fprintf(file, "f %zu %zu %zu\n", base + std::size_t(face.triangles[t]),
                   base + std::size_t(face.triangles[t + 1]), base + std::size_t(face.triangles[t + 2]));
      ++triangles;
    }
    base += vertices.size();
  }
  std::fclose(file);
  out << "  shaded faces=" << pass.counts.facesDrawn << " skipped=" << pass.counts.facesSkipped
      << " sampled=" << (pass.counts.sampled ? "yes" : "no") << " triangles=" << triangles << " area=" << real(area)
      << " obj=" << handle << ".obj\n";
}

} // namespace

void qedumpSolids(QeDbDatabase* db, std::ostream& out, std::uint32_t flags, bool faces, const char* shadedDir) {
  for (QeStubBTree::Iterator it = db->handleTree()->iterator(); !it.done(); it.step()) {
    const QeDbObjectId id(it.current());
    QeDbObjectPtr object;
    if (id.openObject(object, QeDb::kForRead) != 0) continue;
    auto* solid = dynamic_cast<QeDbModelerEntity*>(object.get());
    if (!solid) continue;
    out << solid->classDescriptor()->className().toUtf8() << " " << id.handle().toString().toUtf8();
    const std::vector<wrWire>& wires = solid->modelerImpl()->cachedWires;
    out << " wires=" << wires.size();
    const std::vector<std::uint8_t> data = solid->acisData(0);
    if (data.empty()) {
      out << " no data\n";
      continue;
    }
    ACIS::File file;
    if (!file.importSat(data)) {
      out << " unreadable: " << file.lastError() << "\n";
      continue;
    }
    QeBrBrep body(file);
    static const char* const kKinds[] = {"none", "wire", "solid", "region", "sheet"};
    const int kind = body.bodyKind();
    out << " " << (kind >= 0 && kind <= 4 ? kKinds[kind] : "?");
    // The body as the modeler module builds it for the entity.
    const QeModelerGeometryPtr built = solid->modelerImpl()->realModeler();
    if (built) {
      double length = 0.0;
      built->getPerimeter(length);
      auto* impl = dynamic_cast<QeModelerGeometryNRImpl*>(built.get());
      out << " faces=" << (impl && impl->file() ? impl->file()->faceList().size() : 0) << " length=" << real(length);
    }
    if (!flags) {
      out << "\n";
      if (faces) dumpFaces(body, out);
      if (shadedDir) dumpShaded(body, id.handle().toString().toUtf8(), shadedDir, out);
      continue;
    }
    if (!built) {
      out << " no modeler to draw it\n";
      continue;
    }
    QeGiConveyorWorldDraw draw(db);
    draw.setFlags(QeGiBaseVectorizer::kAutomaticMarkers, false);
    EdgeRecorder recorder(draw);
    draw.output().setDestGeometry(recorder);
    RenderedSolid drawn(solid, *built, flags);
    try {
      draw.drawEntity(&drawn);
    } catch (const QeError& error) {
      out << " drawing failed: " << error.description().toUtf8() << "\n";
      continue;
    }
    if (!drawn.answered) {
      out << " drawing failed\n";
      continue;
    }
    out << " edges drawn=" << recorder.edges.size() << "\n";
    for (const DrawnEdge& edge : recorder.edges)
      out << "  edge " << edge.marker << " " << edge.text << (wires.empty() ? "" : againstWires(edge, wires))
          << "\n";
    if (faces) dumpFaces(body, out);
    if (shadedDir) dumpShaded(body, id.handle().toString().toUtf8(), shadedDir, out);
  }
}
