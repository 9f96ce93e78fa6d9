#pragma once
// The boundary of a whole body sampled once before any face is meshed:
// every edge's samples are 3D points in one shared vertex array, and each
// face that the edge bounds keeps the same samples in its own parameter
// plane. Neighbouring faces thus take their boundary points from the same
// vertices and their meshes meet without cracks.

#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "geometry/QeGeArrays.h"
#include "geometry/QeGeNurbCurve2d.h"
#include "modeler/acis/AcisBrepAccess.h"
#include "modeler/brep/QeBrepRenderSettings.h"
#include "modeler/brep/wrSurface.h"

class QeGeCurve3d;

struct stFaceEntry {
  QeBrFace face;
  std::unique_ptr<wrSurface> surface;
  // Every coedge of the face has a parameter curve that fits its edge: the
  // samples are then placed through those curves, else projected.
  bool pcurvesUsable = false;
};

// One face's view of an edge's samples: one (u, v) per sample, in edge
// order; (wrHuge, wrHuge) marks one not placed yet.
struct stEdgeUse {
  stFaceEntry* face = nullptr;
  QeGePoint2dArray uv;
  // The coedge this use belongs to: the two uses of a seam edge on one face
  // differ only here.
  QeBrLoopEdgeTraverser coedge;
  // The coedge's parameter curve (null: samples are projected), and what is
  // taken off an edge parameter to get that curve's.
  std::unique_ptr<QeGeNurbCurve2d> pcurve;
  double paramOffset = 0.0;
  QeGePoint2d place(double t, const QeGePoint3d& point) const;
};

struct stEdgeSamples {
  double period = 0.0;
  std::vector<std::int32_t> vertexIndices;
  std::vector<double> params;
  bool isNurbs = false;
  QeBrEdge edge;
  std::vector<stEdgeUse> uses;
};

struct stVertexLoopUse {
  stFaceEntry* face = nullptr;
  QeGePoint2dArray uv;
  QeBrLoop loop;
};

// A loop that is one vertex (a pole, an apex).
struct stVertexLoop {
  std::vector<std::int32_t> vertexIndices;
  QeBrLoop loop;
  std::vector<stVertexLoopUse> uses;
};

using stFaceTable = std::vector<stFaceEntry>;

class wrEdgeSampler {
public:
  explicit wrEdgeSampler(QeGePoint3dArray& vertices) : vertices(&vertices) {}

  // One entry per face with a surface wrapper, in traversal order; each
  // wrapper reads `settings`.
  static void buildFaceTable(const QeBrBrep& body, const QeBrepRenderSettings* settings, stFaceTable& table);
  bool faceIndexOf(const QeBrFace& face, std::int32_t& index) const;
  bool findEdge(const QeBrEdge& edge, std::int32_t& index) const;
  // False when a loop could not be sampled: the body is then not shaded.
  bool sampleBody(const QeBrBrep& body, stFaceTable& table, const QeBrepRenderSettings& settings);
  bool sampleLoopEdges(QeBrLoopEdgeTraverser& along, const QeBrepRenderSettings& settings);
  void addVertexLoop(const QeBrLoop& loop, const QeBrFace& face);
  void sampleEdgeCurve(const QeBrepRenderSettings& settings, const QeBrEdge& edge, const QeGeCurve3d& curve,
                       stEdgeSamples& record, double t0, double t1);
  bool facesAreFlat(const QeBrEdge& edge) const;
  // The vertex loop recorded for `loop`, or null.
  const stVertexLoop* findVertexLoop(const QeBrLoop& loop) const;
  // Counts of what the sampling did, for the tests.
  std::int32_t seamSplits = 0;

  std::vector<stEdgeSamples> edges;
  std::vector<stVertexLoop> vertexLoops;
  stFaceTable* faces = nullptr;
  QeGePoint3dArray* vertices;

private:
  bool buildUse(stEdgeSamples& record, std::int32_t useIndex, const QeGeCurve3d& curve);
  bool mapSample(std::int32_t index, stEdgeSamples& record, std::int32_t useIndex, const QeGeCurve3d& curve,
                 std::int32_t& inserted);
  // Inserts a sample at `index`: the use `useIndex` takes `uv`, every other
  // use maps the point on its own face.
  void insertSample(stEdgeSamples& record, std::int32_t index, std::int32_t vertexIndex, std::int32_t useIndex,
                    double t, const QeGePoint2d& uv, const QeGePoint3d& point);
  void removeSample(stEdgeSamples& record, std::int32_t index);
  // 0 no jump handled (go on), 1 samples inserted (look again), -1 leave.
  bool seamJump(stEdgeSamples& record, std::int32_t useIndex, const QeGeCurve3d& curve, std::int32_t& i, int c);
  bool findSeamCrossing(int c, double ta, double tb, const QeGeCurve3d& curve, const stEdgeUse& use,
                        double lower, double length, bool fromUpperSide, QeGePoint2d& uv, double& t,
                        QeGePoint3d& point) const;
  std::int32_t appendVertex(const QeGePoint3d& p);
  // The sample of a B-rep vertex: the first met for it stands for every
  // edge end and vertex loop there, so the faces' meshes meet at it.
  std::int32_t vertexOf(const QeBrVertex& vertex, std::int32_t sample);
  void shareEndVertices(const QeBrEdge& edge, stEdgeSamples& record);

  QeGeNurbCurve2d scratch;
  std::unordered_map<const void*, std::int32_t> edgeIndex;
  std::unordered_map<const void*, std::int32_t> faceIndex;
  std::unordered_map<const void*, std::int32_t> vertexLoopIndex;
  std::unordered_map<const void*, std::int32_t> brepVertexIndex;
};

// (wrHuge, wrHuge): a sample not placed on a face yet.
inline bool wrIsUnplaced(const QeGePoint2d& p) { return p.x == wrHuge && p.y == wrHuge; }

// An elliptic edge's seam crossing as a parameter of the edge: t0 itself
// within 1e-10 of the edge's start t0 (a crossing a rounding below the
// start is not a whole turn on), else raised by whole turns until it is
// not below t0.
inline double wrCrossingOnEllipse(double tc, double t0) {
  constexpr double kTurn = 6.283185307179586;
  if (std::abs(tc - t0) > 1e-10 && tc < t0) {
    tc += std::ceil((t0 - tc) / kTurn) * kTurn;
    while (tc < t0) tc += kTurn;
  }
  return std::abs(tc - t0) <= 1e-10 ? t0 : tc;
}
