#pragma once
// The shaded pass: every face of a body meshed in its parameter plane
// (directly for planes, over a grid for other surfaces) and drawn as one
// shell, and the render cache that keeps those meshes for replay.

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <vector>

#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGeVector3d.h"
#include "graphics/gi/QeGiMapper.h"
#include "kernel/QeEntityColor.h"
#include "kernel/QeOpaqueId.h"
#include "modeler/brep/QeBrepRenderSettings.h"
#include "modeler/brep/QeBrepRenderer.h"
#include "modeler/brep/stGraph.h"

class QeBrBrep;
class QeBrFace;
class QeGiCommonDraw;
class QeGiViewportDraw;
class wrFaceContext;
class wrSurface;

// Indices stored 8, 16 or 32 bits wide by the number of values they
// address: width code 3 (8 bits) below 255, 2 (16 bits) below 65535, else 1.
class wrCompactIndices {
public:
  static int widthFor(std::size_t values);
  // Sized to `values.size()` entries of the width `range` asks for.
  void assign(const std::vector<std::int32_t>& values, std::size_t range);
  std::size_t count() const;
  std::int32_t at(std::size_t k) const;  // eQeInvalidIndex past the end
  void set(std::size_t k, std::int32_t value);  // eQeInvalidIndex past the end
  int width() const { return m_width; }
  // Per triangle 3, i0, i1, i2.
  std::vector<std::int32_t> faceList() const;

private:
  std::vector<std::uint8_t> m_bytes;
  int m_width = 0;
};

// One flag per triangle edge in 2 bits (mode 1, when some flag is 2) or
// 1 bit (mode 2).
class wrPackedFlags {
public:
  void pack(const std::vector<std::uint8_t>& flags);
  std::uint8_t at(std::size_t k) const;  // eQeInvalidIndex past the buffer in modes 1 and 2
  std::vector<std::uint8_t> unpack() const;
  int mode() const { return m_mode; }
  const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

private:
  std::vector<std::uint8_t> m_bytes;
  int m_mode = 0;
};

// Edge flags: 0 invisible, 1 visible, 2 silhouette candidate.
struct wrRenderCacheElement {
  std::vector<QeGeVector3d> faceNormals;
  std::vector<QeGePoint3d> vertices;
  std::vector<QeGeVector3d> vertexNormals;
  wrCompactIndices triangles;
  // Per triangle edge: the triangle across it plus 1, or 0.
  wrCompactIndices neighbours;
  wrPackedFlags edgeFlags;
  std::int32_t selectionMarker = -1;
  QeEntityColor color{0xC8000000u};
  // The traits' mapper and material when the face was drawn (a shared copy
  // of the mapper, none without one).
  std::shared_ptr<const QeGiMapper> mapper;
  QeOpaqueId materialId;

  std::size_t triangleCount() const { return triangles.count() / 3; }
  // One normal per triangle (zero for a triangle with two equal corners),
  // when there are none yet.
  void computeFaceNormals();
};

class wrRenderCache {
public:
  virtual ~wrRenderCache() = default;
  std::list<wrRenderCacheElement> elements;
  QeBrepRenderSettings settings;
  QeGeMatrix3d transform;
  // Whether the elements are a complete pass: only a pass that ran to its
  // end may be replayed.
  bool complete = false;
};

// What one shaded pass did, for the callers that check it.
struct wrShadeCounts {
  std::int32_t facesDrawn = 0;
  std::int32_t facesSkipped = 0;
  std::int32_t triangles = 0;
  bool replayed = false;
  bool sampled = true;
};

class wrRenderBrep : public wrBaseRender {
public:
  wrRenderBrep(const QeBrepRenderSettings& settings, wrRenderCache** cacheSlot);
  void render(const QeBrBrep& body, QeGiCommonDraw* draw);

  QeBrepRenderSettings settings;
  wrRenderCache** cacheSlot = nullptr;
  wrShadeCounts counts;
  // Each face's triangles in model space as they were emitted (also
  // without a draw), for callers that write meshes out.
  struct FaceMesh {
    std::int32_t marker = 0;
    std::vector<QeGePoint3d> vertices;
    std::vector<std::int32_t> triangles;
    // Per vertex: its index in the body's sampled vertices, or -1 for a
    // point of this face alone.
    std::vector<std::int32_t> bodyVertex;
    // In the face's parameter plane: what the loops enclose and what the
    // triangles cover.
    double loopArea = 0.0;
    double paramArea = 0.0;
    // The triangles' corners there, three a triangle, and the loops the
    // triangles were made in (each closed from its last node to its first).
    std::vector<QeGePoint2d> cornersUv;
    std::vector<std::vector<QeGePoint2d>> loopsUv;
  };
  std::vector<FaceMesh>* meshes = nullptr;

private:
  bool shadeFace(const QeBrFace& face, wrSurface& surface, wrFaceContext& context, std::int32_t marker,
                 QeGiCommonDraw* draw, QeGePoint3dArray& vertices, stEdgePool& edges, stNodePool& nodes);
};

// min((0.001 x the box diagonal)^2, 1e-7) of the face's loops.
double faceDeviation(wrFaceContext& context);

// Subdivides every loop segment longer than a grid step of the surface.
void refineLoopSegments(wrFaceContext& context);
// The points a loop segment of these extents is sampled at, both ends
// included (at least 3); 0 when it spans no more than a step either way.
std::int32_t segmentSampleCount(double du, double stepU, double dv, double stepV);

// 1 positive signed area, 2 otherwise; 4 added when |area| <= tol.
std::int32_t classifyParamPolygon(const std::vector<QeGePoint2d>& points, double tol);

// A planar face's loops straight through the polygon tessellator.
void triangulatePlanarFace(wrFaceContext& context, std::vector<stPolygon>& triangles, stEdgePool& edges);

// Nodes where the u and v lines cross inside the face; rows by u line.
void insertGridNodes(std::vector<std::vector<stNode*>>& table, class wrGridLines& uLines, wrGridLines& vLines,
                     class wrNodeCollapse& ends, wrFaceContext& context);

// The cells of the graph around the grid nodes and the loop nodes,
// triangulated.
void triangulateCells(const std::vector<std::vector<stNode*>>& table, wrFaceContext& context,
                      std::vector<stPolygon>& triangles, stEdgePool& edges);

// The cached faces drawn again as shells.
void replayRenderCache(const wrRenderCache& cache, QeGiCommonDraw& draw);
// The cached edges between triangles turned towards and away from `view`
// (in the cache's coordinates), each with its element.
void forEachSilhouette(wrRenderCache& cache, const QeGeVector3d& view,
                       const std::function<void(const wrRenderCacheElement&, const QeGePoint3d&, const QeGePoint3d&)>& edge);
// Those edges drawn as two-point polylines seen along the viewport's
// direction.
bool drawCacheSilhouettes(wrRenderCache& cache, QeGiViewportDraw& draw);
