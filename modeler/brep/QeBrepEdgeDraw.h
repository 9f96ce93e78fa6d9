#pragma once
// Edges drawn as curves: one edge by the kind of its curve, and the three
// walks the draw flags choose (every edge once, the edges that bound no
// face, every edge of every face loop). Edge n of the body's edge order
// carries the selection marker 4n + 2.

#include <cstdint>

#include "geometry/QeGePoint3d.h"
#include "graphics/gi/QeGiMapper.h"
#include "kernel/QeEntityColor.h"
#include "kernel/QeOpaqueId.h"

class QeBrBrep;
class QeBrEdge;
class QeBrFace;
class QeGiCommonDraw;
class QeGiGeometry;
class QeGiSubEntityTraits;

// The marker of edge number n (1-based).
inline std::int32_t qeBrepEdgeMarker(int n) { return 4 * n + 2; }

// The edge's first and second vertex points; false when either vertex is
// missing or asking for it raised.
bool edgeEndPoints(const QeBrEdge& edge, QeGePoint3d& first, QeGePoint3d& second);

// One edge on the geometry, by its curve's kind.
void qeBrepDrawEdge(const QeBrEdge& edge, QeGiGeometry& geometry);

// The walks; each does nothing without a draw.
void qeBrepDrawBodyEdges(const QeBrBrep& body, QeGiCommonDraw* draw);
void qeBrepDrawIsolatedEdges(const QeBrBrep& body, QeGiCommonDraw* draw);
void qeBrepDrawFaceLoopEdges(const QeBrBrep& body, QeGiCommonDraw* draw);


// An edge's or a face's own colour for as long as the guard lives, the
// colour before it restored afterwards, whatever it was ("none" too, so
// that the edge's colour does not leak into what is drawn after it).
class AutoColor {
public:
  AutoColor(const QeBrEdge& edge, QeGiSubEntityTraits& traits);
  AutoColor(const QeBrFace& face, QeGiSubEntityTraits& traits);
  // An explicit colour; none (method 0xC8, or 0xC3 with index 257) sets
  // nothing.
  AutoColor(const QeEntityColor& color, QeGiSubEntityTraits& traits);
  ~AutoColor();
  AutoColor(const AutoColor&) = delete;
  AutoColor& operator=(const AutoColor&) = delete;

private:
  void apply(bool has, const QeEntityColor& color);

  QeGiSubEntityTraits& m_traits;
  QeEntityColor m_saved;
  bool m_set = false;
};

// The material and mapper in force before a face, restored when the guard
// goes (also through an exception).
class AutoMaterial {
public:
  explicit AutoMaterial(QeGiSubEntityTraits* traits);
  ~AutoMaterial();
  AutoMaterial(const AutoMaterial&) = delete;
  AutoMaterial& operator=(const AutoMaterial&) = delete;

private:
  QeGiSubEntityTraits* m_traits = nullptr;
  QeOpaqueId m_material;
  QeGiMapper m_mapper;
  bool m_hadMapper = false;
};

// The body's placement pushed as a model transform for the guard's life.
class AutoTransform {
public:
  AutoTransform(const QeBrBrep& body, QeGiGeometry* geometry);
  ~AutoTransform();
  AutoTransform(const AutoTransform&) = delete;
  AutoTransform& operator=(const AutoTransform&) = delete;

private:
  QeGiGeometry* m_geometry = nullptr;
};
