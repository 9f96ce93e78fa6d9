/*
 * Breaks circles, arcs, curves, text boxes, images, polylines, meshes and shells down in steps: a
 * Proc method samples or splits its primitive and passes the result to a simpler Proc or Out
 * method of the same object, down to polylineOut and triangleOut. Index-based output reads the
 * vertex list that setVertexData holds, and shell walks also read the face flags left by
 * checkFaceList, so both are set before a walk and set again after output that may have nested
 * another shell. fillDecision turns the render mode and the effective traits into faces, edges or
 * both. QeGiTraitsScope holds temporary trait changes and puts them back when its block ends. The
 * polyline part collects thin segments into runs and sends each run before a wide segment or a new
 * marker, so the output keeps the order of the segments.
 */
#include "graphics/gi/QeGiGeometrySimplifier.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

#include "geometry/QeGeCircArc3d.h"
#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeExtents3d.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "geometry/QeGePolygon.h"
#include "geometry/planar/QeGeTess2.h"
#include "graphics/gi/QeGiContext.h"
#include "graphics/gi/QeGiExtAccum.h"
#include "graphics/gi/QeGiModelToViewProc.h"
#include "graphics/gi/QeGiPolyline.h"
#include "graphics/gi/QeGiRasterImage.h"
#include "graphics/gi/QeGiTraits.h"
#include "graphics/gi/QeGiRestore.h"
#include "kernel/QeError.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
// Absolute, not scaled to the size of the geometry: coordinates 1e-9 apart are different points
// however large the drawing is.
constexpr double kTol = 1e-10;

// Compares axis by axis, so the tolerance is a small box and not a sphere. A NaN coordinate makes
// the points differ.
bool samePoint(const QeGePoint3d& a, const QeGePoint3d& b) {
  return std::fabs(a.x - b.x) <= kTol && std::fabs(a.y - b.y) <= kTol && std::fabs(a.z - b.z) <= kTol;
}

// Null counts as zero, so an optional extrusion can be passed straight in; after a false result
// the pointer may be dereferenced.
bool zeroVector(const QeGeVector3d* v) { return !v || v->length() <= kTol; }

// Doubling a point count must not overflow the arrays that hold it.
std::size_t doubledCount(std::int32_t count) {
  // The largest count let through is 1073741823, whose double 2147483646 still fits a 32-bit
  // index. Callers reserve with the result before filling, so an oversized count throws before any
  // point is copied.
  if (count < 0 || count > std::numeric_limits<std::int32_t>::max() / 2) throw QeError(eQeOutOfMemory);
  return static_cast<std::size_t>(count) * 2;
}

// The z component of the cross product, positive when b lies counter-clockwise of a: (1, 0) and
// (0, 1) give 1.
double cross2(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// A vector no longer than kTol comes back as it is instead of being divided, so degenerate quads
// add next to nothing to a sum and never an infinity.
QeGeVector3d unitOrZero(const QeGeVector3d& v) {
  const double length = v.length();
  return length > kTol ? v / length : v;
}

// Smooth normals of a mesh's vertices: each the sum of the normals of the
// quads around it, across a closed seam as well.
std::vector<QeGeVector3d> meshVertexNormals(std::int32_t rows, std::int32_t columns, const QeGePoint3d* v) {
  // The slot tells which corner of its quad the vertex is, not on which side the quad lies: the
  // quad starting at (i, j) writes slot kTopLeft of vertex (i, j).
  enum Corner { kTopLeft, kTopRight, kBottomLeft, kBottomRight };
  const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
  // Four slots per vertex instead of a running sum: at a closed seam one quad is written to both
  // copies of a vertex, and both copies end up with the same four normals.
  std::vector<std::array<QeGeVector3d, 4>> entries(count);
  auto at = [&](std::int32_t i, std::int32_t j) { return static_cast<std::size_t>(i) * columns + j; };
  // A seam is closed only when the first and last vertex agree in all rows (or all columns); a
  // single differing pair opens it. One lone column or row is not its own seam.
  bool rowsClosed = columns > 1, columnsClosed = rows > 1;
  for (std::int32_t i = 0; i < rows && rowsClosed; ++i) rowsClosed = samePoint(v[at(i, 0)], v[at(i, columns - 1)]);
  for (std::int32_t j = 0; j < columns && columnsClosed; ++j)
    columnsClosed = samePoint(v[at(0, j)], v[at(rows - 1, j)]);
  const QeGeVector3d zero(0, 0, 0);
  for (std::int32_t i = 0; i + 1 < rows; ++i) {
    for (std::int32_t j = 0; j + 1 < columns; ++j) {
      const std::size_t a = at(i, j), b = a + 1, c = a + columns, d = c + 1;
      // The quad is split along b-c into (a, b, c) and (d, c, b), as quadOut does, and both cross
      // products follow the same turn. On the unit square both give (0, 0, 1). Taking unit vectors
      // first keeps the larger triangle from outweighing the other.
      const QeGeVector3d first = unitOrZero((v[b] - v[a]).crossProduct(v[c] - v[a]));
      const QeGeVector3d second = unitOrZero((v[c] - v[d]).crossProduct(v[b] - v[d]));
      const QeGeVector3d quad = unitOrZero(first + second);
      entries[a][kTopLeft] = quad;
      entries[b][kTopRight] = quad;
      entries[c][kBottomLeft] = quad;
      entries[d][kBottomRight] = quad;
      // With closed rows the last column repeats the first, so the quads of the first column also
      // surround the last column's vertices and fill the slots no quad of their own can reach.
      if (j == 0) {
        entries[at(i, columns - 1)][kTopLeft] = rowsClosed ? quad : zero;
        entries[at(i + 1, columns - 1)][kBottomLeft] = rowsClosed ? quad : zero;
      }
      // The same wrap the other way: quads of the last column also surround the vertices of the
      // first.
      if (j + 2 == columns) {
        entries[at(i, 0)][kTopRight] = rowsClosed ? quad : zero;
        entries[at(i + 1, 0)][kBottomRight] = rowsClosed ? quad : zero;
      }
      // From here the wrap is repeated for closed columns, between the first and the last row.
      if (i == 0) {
        entries[at(rows - 1, j)][kTopLeft] = columnsClosed ? quad : zero;
        entries[at(rows - 1, j + 1)][kTopRight] = columnsClosed ? quad : zero;
      }
      if (i + 2 == rows) {
        entries[at(0, j)][kBottomLeft] = columnsClosed ? quad : zero;
        entries[at(0, j + 1)][kBottomRight] = columnsClosed ? quad : zero;
      }
    }
  }
  // No quad lies diagonally outside the grid's corners.
  entries[at(0, 0)][kBottomRight] = zero;
  // Even with both seams closed, the quad diagonally across a corner is left out, so a corner
  // vertex sums fewer normals than its neighbours along the seam.
  entries[at(0, columns - 1)][kBottomLeft] = zero;
  entries[at(rows - 1, 0)][kTopRight] = zero;
  entries[at(rows - 1, columns - 1)][kTopLeft] = zero;
  std::vector<QeGeVector3d> normals(count);
  // Quads count equally whatever their area. Where the normals around a vertex cancel, the
  // near-zero sum is kept, because unitOrZero does not divide it.
  for (std::size_t k = 0; k < count; ++k)
    normals[k] = unitOrZero(entries[k][0] + entries[k][1] + entries[k][2] + entries[k][3]);
  return normals;
}

}  // namespace

// ---------------------------------------------------------------------------
// Traits scope

QeGiTraitsScope::QeGiTraitsScope(QeGiConveyorContext* context)
    : m_context(context), m_held(context ? context->heldTraits() : nullptr) {
  // The copy is taken before any setter runs, so the values put back are those from before the
  // scope, however often a setter is called.
  if (m_held) m_saved = *m_held;
}

// Puts back only the fields set through this scope; changes made to the other fields meanwhile
// stay. If nothing was set, or there are no held traits, the context is not told anything.
QeGiTraitsScope::~QeGiTraitsScope() {
  if (!m_held || !(m_fillSet || m_colorSet || m_flagsSet || m_selectionSet || m_weightSet)) return;
  if (m_fillSet) m_held->fillType = m_saved.fillType;
  if (m_weightSet) m_held->lineWeight = m_saved.lineWeight;
  if (m_colorSet) m_held->color = m_saved.color;
  if (m_flagsSet) m_held->drawFlags = m_saved.drawFlags;
  // Only the low byte is put back, the high byte keeps its present value: saved 0x1203 and now
  // 0x3401 become 0x3403.
  if (m_selectionSet)
    m_held->selectionWord = static_cast<std::uint16_t>((m_held->selectionWord & 0xFF00) | (m_saved.selectionWord & 0xFF));
  // Raised once, after the last field is back, so a listener never sees a half-restored state.
  m_context->onTraitsModified();
}

// The setters write into the held traits directly and raise nothing; code whose receiver must
// learn of the change before the next output calls notifyTraits afterwards. Without held traits
// they do nothing.
void QeGiTraitsScope::setFillType(std::int32_t type) {
  if (!m_held) return;
  m_fillSet = true;
  m_held->fillType = type;
}

// The colour alone is marked for restoring; fill, flags, weight and selection each have a mark of
// their own.
void QeGiTraitsScope::setColor(const QeEntityColor& color) {
  if (!m_held) return;
  m_colorSet = true;
  m_held->color = color;
}

// Replaces the whole flag word. To add or remove one bit the caller passes the held flags already
// combined, as textProc and rasterImageProc do.
void QeGiTraitsScope::setDrawFlags(std::uint32_t flags) {
  if (!m_held) return;
  m_flagsSet = true;
  m_held->drawFlags = flags;
}

void QeGiTraitsScope::setLineWeight(std::int32_t weight) {
  if (!m_held) return;
  m_weightSet = true;
  m_held->lineWeight = weight;
}

// Replaces the low byte only, the part the destructor puts back: flags 1 on a word of 0x1200 give
// 0x1201.
void QeGiTraitsScope::setSelectionFlags(std::uint8_t flags) {
  if (!m_held) return;
  m_selectionSet = true;
  m_held->selectionWord = static_cast<std::uint16_t>((m_held->selectionWord & 0xFF00) | flags);
}

// ---------------------------------------------------------------------------
// Frame

QeGiGeometrySimplifier::QeGiGeometrySimplifier() = default;
QeGiGeometrySimplifier::~QeGiGeometrySimplifier() = default;

// Render mode and traits face are copied here, so a later change of the context's render mode has
// no effect until this is called again. A null context means mode 0 and no traits.
void QeGiGeometrySimplifier::setDrawContext(QeGiConveyorContext* context) {
  m_context = context;
  m_renderMode = context ? context->renderMode() : 0;
  m_traits = context ? context->traitsFace() : nullptr;
}

// The list replaces a deviation object set before, since deviation() asks the object first
// whenever there is one.
void QeGiGeometrySimplifier::setDeviation(const std::vector<double>& values) {
  m_deviations = values;
  m_deviationObject = nullptr;
}

// An object answers by type and place; the list is indexed by type alone and ignores the point. A
// type outside the list throws, so values for circles and curves must be set before either is
// drawn.
double QeGiGeometrySimplifier::deviation(std::int32_t type, const QeGePoint3d& point) const {
  if (m_deviationObject) return m_deviationObject->deviation(type, point);
  if (type < 0 || static_cast<std::size_t>(type) >= m_deviations.size()) throw QeError(eQeInvalidIndex);
  return m_deviations[static_cast<std::size_t>(type)];
}

void QeGiGeometrySimplifier::setVertexData(std::int32_t count, const QeGePoint3d* vertices,
                                           const QeGiVertexData* vertexData) {
  // A null list or a negative count becomes zero vertices, so the index checks of checkFaceList
  // and polylineByIndices turn down any index. Only pointers are kept: the arrays must outlive the
  // walk that reads them.
  m_vertexCount = vertices ? std::max(count, 0) : 0;
  m_vertices = vertices;
  m_vertexData = vertexData;
}

// Decides whether a shell or mesh goes out as faces, as edges or as both. Without a context the
// default decision comes back unchanged.
QeGiGeometrySimplifier::FillDecision QeGiGeometrySimplifier::fillDecision() const {
  FillDecision d;
  if (!m_context) return d;
  const QeGiSubEntityTraitsData& traits = m_context->effectiveTraits();
  const bool fillAlways = traits.fillType == kQeGiFillAlways;
  // In mode -1 the flags count as clear, which leads past the block below to the default case of
  // the switch.
  const std::uint32_t flags = m_renderMode == -1 ? 0u : traits.drawFlags;
  // Second colour and glyph drawing take precedence over the rules per mode. If both flags are
  // set, the second-colour branch is the one taken.
  if (flags & (kQeGiFillSecondColor | kQeGiDrawingGlyphs)) {
    d.fill = fillAlways;
    if (flags & kQeGiFillSecondColor) {
      // With a second colour and fill, edges stays false although an outline is drawn: secondColor
      // makes shellProc draw faces and then edges by itself.
      d.edges = !d.fill;
      d.secondColor = d.fill;
    } else {
      // A filled glyph loses its edges in mode 0 only. With fill always on, mode 0 gives faces
      // alone, while mode 3 gives faces and edges.
      d.edges = !(m_renderMode == 0 && d.fill);
    }
    return d;
  }
  const bool force = (flags & kQeGiForceFill) != 0;
  // Force and fill type mix differently per mode. With fill always and no force, mode 2 gives
  // faces and edges and mode 3 faces alone; with force, mode 2 gives neither, and modes 1 and 3 to
  // 6 give faces alone.
  switch (m_renderMode) {
    case 0:
      d.fill = fillAlways;
      d.edges = !d.fill;
      break;
    case 1:
      d.fill = force;
      d.edges = !force;
      break;
    case 2:
      d.fill = !force && fillAlways;
      d.edges = !force;
      break;
    case 3:
    case 4:
      d.fill = force || fillAlways;
      d.edges = !d.fill;
      break;
    case 5:
    case 6:
      d.fill = force || fillAlways;
      d.edges = !force;
      break;
    default:
      break;
  }
  return d;
}

// Tells curve methods whether a closed figure goes on as a polygon or as an outline. Outside modes
// 0 and 2 only the second-colour flag lets it be filled; the force flag plays no part here, unlike
// in fillDecision.
bool QeGiGeometrySimplifier::closedFigureFilled() const {
  if (!m_context) return false;
  const QeGiSubEntityTraitsData& traits = m_context->effectiveTraits();
  const bool mode = m_renderMode == 0 || m_renderMode == 2 || (traits.drawFlags & kQeGiFillSecondColor);
  return mode && traits.fillType == kQeGiFillAlways;
}

// Writes the face's entries of the given arrays to the traits and returns whether the face is to
// be drawn. Nothing is put back afterwards: the values stay until the next face or a scope
// replaces them. The index must lie within the arrays that are set.
bool QeGiGeometrySimplifier::applyFaceTraits(const QeGiFaceData* faceData, std::int32_t index) {
  if (!faceData || !m_traits) return true;
  const std::size_t i = static_cast<std::size_t>(index);
  bool changed = false;
  if (faceData->selectionMarkers) {
    m_traits->setSelectionMarker(faceData->selectionMarkers[i]);
    changed = true;
  }
  // Tested after the marker is set, so a hidden face still moves the selection marker on, but
  // raises no notification.
  if (faceData->visibility && faceData->visibility[i] == 0) return false;
  if (faceData->colors) {
    m_traits->setColor(static_cast<std::uint16_t>(faceData->colors[i]));
    changed = true;
  }
  // Comes after the indexed colour, so it is the last colour written when both arrays are given.
  if (faceData->trueColors) {
    m_traits->setTrueColor(faceData->trueColors[i]);
    changed = true;
  }
  // Mode 1 leaves the layer alone here, while applyEdgeTraits sets it in any mode.
  if (faceData->layers && m_renderMode != 1) {
    m_traits->setLayer(faceData->layers[i]);
    changed = true;
  }
  // The call stands left of the "or" on purpose: the other way round, a change made earlier would
  // short-circuit it and the materials would never be set.
  changed = applyFaceLooks(*faceData, i) || changed;
  // Asked only now, because the layer just set can decide whether the face is visible at all.
  const bool visible = !m_context || m_context->isEffectivelyVisible();
  if (changed && visible) notifyTraits();
  return visible;
}

// Also used by shellFacesByPolygonsOut, which bypasses applyFaceTraits. m_traits must not be null.
// The result says whether some array was given, not whether a value differs.
bool QeGiGeometrySimplifier::applyFaceLooks(const QeGiFaceData& faceData, std::size_t i) {
  if (faceData.materials) m_traits->setMaterial(faceData.materials[i]);
  if (faceData.mappers) m_traits->setMapper(&faceData.mappers[i]);
  if (faceData.transparencies) m_traits->setTransparency(faceData.transparencies[i]);
  return faceData.materials || faceData.mappers || faceData.transparencies;
}

// The counterpart of applyFaceTraits for one edge. The index is the edge's number in the order of
// the caller's walk, so a walk must count the edges it skips as well.
bool QeGiGeometrySimplifier::applyEdgeTraits(const QeGiEdgeData* edgeData, std::int32_t index) {
  if (!edgeData || !m_traits) return true;
  const std::size_t i = static_cast<std::size_t>(index);
  bool changed = false;
  if (edgeData->selectionMarkers) {
    m_traits->setSelectionMarker(edgeData->selectionMarkers[i]);
    changed = true;
  }
  // Zero alone hides an edge. The value 2, a silhouette edge, passes as visible unless
  // shellEdgesOut has held it back.
  if (edgeData->visibility && edgeData->visibility[i] == 0) return false;
  if (edgeData->colors) {
    m_traits->setColor(static_cast<std::uint16_t>(edgeData->colors[i]));
    changed = true;
  }
  if (edgeData->trueColors) {
    m_traits->setTrueColor(edgeData->trueColors[i]);
    changed = true;
  }
  if (edgeData->layers) {
    m_traits->setLayer(edgeData->layers[i]);
    changed = true;
  }
  if (edgeData->linetypes) {
    m_traits->setLineType(edgeData->linetypes[i]);
    changed = true;
  }
  // As for faces, the layer is in place before visibility is asked, and an edge that turns out
  // invisible raises no notification.
  const bool visible = !m_context || m_context->isEffectivelyVisible();
  if (changed && visible) notifyTraits();
  return visible;
}

// ---------------------------------------------------------------------------
// Polylines and polygons

void QeGiGeometrySimplifier::polylineProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d*,
                                          const QeGeVector3d* extrusion, std::int32_t marker) {
  if (count <= 0 || !points) return;
  // An extruded polyline becomes a mesh of two columns, each row holding a point and the same
  // point raised. Three points give six vertices and two quads; a single point gives one row, a
  // plain upright line where edges are drawn.
  if (!zeroVector(extrusion)) {
    std::vector<QeGePoint3d> strip;
    strip.reserve(doubledCount(count));
    for (std::int32_t i = 0; i < count; ++i) {
      strip.push_back(points[i]);
      strip.push_back(points[i] + *extrusion);
    }
    meshProc(count, 2, strip.data());
    return;
  }
  // The marker stands in m_baseMarker only while polylineOut runs; the earlier value returns when
  // the method is left.
  QeGiRestore<std::int32_t> keep(m_baseMarker, marker);
  polylineOut(count, points);
}

void QeGiGeometrySimplifier::polygonProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal,
                                         const QeGeVector3d* extrusion) {
  if (count <= 0 || !points) return;
  // A flat polygon takes one of two ways: straight to polygonOut, or a body in the secondary
  // colour with an outline in its own. The second needs the second-colour flag, a fill decision in
  // favour and a mode other than 2.
  if (zeroVector(extrusion)) {
    const QeGiSubEntityTraitsData* held = heldTraits();
    const std::uint32_t flags = held ? held->drawFlags : 0;
    if (!(flags & kQeGiFillSecondColor) || !fillDecision().fill || m_renderMode == 2) {
      polygonOut(count, points, normal);
      return;
    }
    // The first point is repeated at the end because a polyline does not close itself: four
    // corners become five points.
    std::vector<QeGePoint3d> outline(points, points + count);
    outline.push_back(points[0]);
    {
      // The inner block ends before the outline is drawn, so the scope has already put the
      // polygon's own colour back by then.
      QeGiTraitsScope scope(m_context);
      scope.setColor(m_context->secondaryColor());
      notifyTraits();
      polygonOut(count, points, normal);
    }
    polylineOut(static_cast<std::int32_t>(outline.size()), outline.data());
    return;
  }
  // A prism: the base moved by the extrusion, then the base as given.
  const std::size_t n = static_cast<std::size_t>(count);
  // Indexes 0 to count-1 are the moved base and count to 2*count-1 the base as given. The face
  // lists below rely on this order.
  std::vector<QeGePoint3d> vertices;
  vertices.reserve(doubledCount(count));
  for (std::size_t i = 0; i < n; ++i) vertices.push_back(points[i] + *extrusion);
  vertices.insert(vertices.end(), points, points + count);
  const std::int32_t c = count;
  std::vector<std::int32_t> faces;
  // Two caps of count+1 entries each and count sides of five entries: for four corners 5 + 5 + 20
  // = 30, which is 7 * 4 + 2.
  faces.reserve(7 * n + 2);
  faces.push_back(c);
  for (std::int32_t i = 0; i < c; ++i) faces.push_back(i);
  faces.push_back(c);
  // The second cap runs backwards so that the two caps face away from each other.
  for (std::int32_t i = 2 * c - 1; i >= c; --i) faces.push_back(i);
  // Each side joins an edge of the moved base to the same edge of the given one. For a triangle, i
  // = 0 gives the quad 1, 0, 3, 4, and the closing side after the loop is 0, 2, 5, 3.
  for (std::int32_t i = 0; i + 1 < c; ++i) faces.insert(faces.end(), {4, i + 1, i, c + i, c + i + 1});
  faces.insert(faces.end(), {4, 0, c - 1, 2 * c - 1, c});
  shellProc(2 * c, vertices.data(), static_cast<std::int32_t>(faces.size()), faces.data());
}

// The base version makes the polygon a shell of one face, which comes out as triangles or edges.
// One or two points have no area and go out as a polyline. A polygon handed back from within that
// shell is drawn as its outline.
void QeGiGeometrySimplifier::polygonOut(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal) {
  if (count <= 0 || !points) return;
  if (count <= 2) {
    polylineOut(count, points);
    return;
  }
  if (m_polygonShell) {
    // The shell path handed the polygon back (a receiver that overrides
    // neither triangleOut nor polygonOut): its outline ends the chain.
    std::vector<QeGePoint3d> outline(points, points + count);
    outline.push_back(points[0]);
    polylineOut(static_cast<std::int32_t>(outline.size()), outline.data());
    return;
  }
  // While this is set, a polygon returning from the shell path cannot become a shell again;
  // without it the two would call each other without end.
  QeGiRestore<bool> inShell(m_polygonShell, true);
  // The one-face shell replaces the vertex list of a shell being walked.
  QeGiRestore<std::int32_t> keepCount(m_vertexCount, m_vertexCount);
  // Giving each restore object the present value only saves it: the member is unchanged now and is
  // put back on leaving, also by an exception. The outer walk then finds its own vertices and face
  // flags again.
  QeGiRestore<const QeGePoint3d*> keepVertices(m_vertices, m_vertices);
  QeGiRestore<const QeGiVertexData*> keepData(m_vertexData, m_vertexData);
  QeGiRestore<std::vector<bool>> keepFaces(m_faceOk, m_faceOk);
  QeGiRestore<std::int32_t> keepSize(m_checkedSize, m_checkedSize);
  // One loop over all points in order; three points give the list 3, 0, 1, 2.
  std::vector<std::int32_t> faces;
  faces.reserve(static_cast<std::size_t>(count) + 1);
  faces.push_back(count);
  for (std::int32_t i = 0; i < count; ++i) faces.push_back(i);
  // The caller's normal serves as an array of one entry for face 0. Without a normal no face data
  // is sent and the shell works out its own.
  QeGiFaceData faceData;
  faceData.normals = normal;
  // The shell reads the caller's points; keep them apart from the scratch.
  std::vector<QeGePoint3d> copy(points, points + count);
  shellProc(count, copy.data(), static_cast<std::int32_t>(faces.size()), faces.data(), nullptr,
            normal ? &faceData : nullptr, nullptr);
}

// Looks the points up in the current vertex list and throws on an index outside it before anything
// is output. This is the check that mesh and shell edges pass through.
void QeGiGeometrySimplifier::polylineByIndices(std::int32_t count, const std::int32_t* indices) {
  m_outPoints.clear();
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t index = indices[i];
    if (index < 0 || index >= m_vertexCount) throw QeError(eQeInvalidIndex);
    m_outPoints.push_back(m_vertices[index]);
  }
  // The output gets its own copy: if it leads to another call of this method, that call clears
  // m_outPoints while these points are still in use.
  const std::vector<QeGePoint3d> points = m_outPoints;
  polylineOut(count, points.data());
}

// Takes the corners row by row, so d lies opposite a, and cuts along b-c. Both triangles turn the
// same way: 0, 1, 3, 4 gives 0, 1, 3 and 4, 3, 1.
void QeGiGeometrySimplifier::quadOut(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                                     const QeGeVector3d* normal) {
  const std::int32_t first[3] = {a, b, c};
  const std::int32_t second[3] = {d, c, b};
  triangleOut(first, normal);
  triangleOut(second, normal);
}

// Uses the indexes without checking: those of a shell have passed checkFaceList, those of a mesh
// are worked out from its grid. An override gets the indexes themselves and can look up vertex
// data by them.
void QeGiGeometrySimplifier::triangleOut(const std::int32_t* indices, const QeGeVector3d* normal) {
  const QeGePoint3d points[3] = {m_vertices[indices[0]], m_vertices[indices[1]], m_vertices[indices[2]]};
  // A triangle is already as simple as a shell gets: the base polygonOut
  // must not make it a shell again.
  QeGiRestore<bool> inShell(m_polygonShell, true);
  polygonOut(3, points, normal);
}

void QeGiGeometrySimplifier::facePolygonOut(const std::int32_t* loop, const std::int32_t*,
                                            const QeGeVector3d* normal) {
  // The count may carry the minus sign of a hole loop. The second parameter, the vertex numbers,
  // is for overrides; only the points are used here.
  const std::int32_t count = std::abs(loop[0]);
  std::vector<QeGePoint3d> points;
  points.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 1; i <= count; ++i) points.push_back(m_vertices[loop[i]]);
  polygonOut(count, points.data(), normal);
}

// ---------------------------------------------------------------------------
// Curves

void QeGiGeometrySimplifier::sampleArc(const QeGeCircArc3d& arc, double deviationValue,
                                       QeGePoint3dArray& out) const {
  // The parameters are needed for the call alone; the points are what the callers use.
  QeGeDoubleArray params;
  arc.getSamplePoints(arc.startAng(), arc.endAng(), deviationValue, out, params);
}

// Samples a full turn and hands it on as a polygon when closed figures are filled, otherwise as a
// polyline. The repeated closing point is part of both.
void QeGiGeometrySimplifier::circleProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                                        const QeGeVector3d* extrusion) {
  QeGeCircArc3d arc(center, normal, radius);
  QeGePoint3dArray points;
  QeGeDoubleArray params;
  arc.getSamplePoints(0.0, kTwoPi, deviation(kCircleDeviation, center), points, params);
  // The next line addresses the last sample, which an empty result does not have.
  if (points.isEmpty()) throw QeError(eQeInvalidIndex);
  // After a full turn the last sample differs from the first by rounding only; copying it closes
  // the figure exactly.
  points[points.size() - 1] = points[0];
  const std::int32_t n = static_cast<std::int32_t>(points.size());
  if (n >= 3 && closedFigureFilled())
    polygonProc(n, points.getPtr(), &normal, extrusion);
  else
    polylineProc(n, points.getPtr(), &normal, extrusion, -1);
}

void QeGiGeometrySimplifier::circle3ptProc(const QeGePoint3d& first, const QeGePoint3d& second,
                                           const QeGePoint3d& third, const QeGeVector3d* extrusion) {
  QeGeCircArc3d arc;
  int status = 0;
  arc.set(first, second, third, status);
  // Points without a circle through them, such as three in a row, are drawn as the polyline
  // joining them.
  if (status != 0) {
    const QeGePoint3d points[3] = {first, second, third};
    polylineProc(3, points, extrusion, nullptr, -1);
    return;
  }
  // What set() builds is an arc through the three points; centre, normal and radius are taken over
  // into a circle that makes the full turn.
  QeGeCircArc3d circle(arc.center(), arc.normal(), arc.radius());
  QeGePoint3dArray points;
  QeGeDoubleArray params;
  circle.getSamplePoints(0.0, kTwoPi, deviation(kCircleDeviation, second), points, params);
  if (points.isEmpty()) throw QeError(eQeInvalidIndex);
  points[points.size() - 1] = points[0];
  const QeGeVector3d normal = arc.normal();
  const std::int32_t n = static_cast<std::int32_t>(points.size());
  if (n >= 3 && closedFigureFilled())
    polygonProc(n, points.getPtr(), &normal, extrusion);
  else
    polylineProc(n, points.getPtr(), &normal, extrusion, -1);
}

void QeGiGeometrySimplifier::circularArcProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                                             const QeGeVector3d& startVector, double sweep, std::int32_t arcType,
                                             const QeGeVector3d* extrusion) {
  // A negative sweep turns the other way about the normal.
  const QeGeVector3d axis = sweep < 0.0 ? -normal : normal;
  // The axis already carries the sign, so the sweep goes in as its absolute value: -90 degrees
  // about +z is drawn as 90 degrees about -z.
  QeGeCircArc3d arc(center, axis, startVector, radius, 0.0, std::fabs(sweep));
  const double d = deviation(kCircleDeviation, center);
  // True when the radius is no larger than the deviation, in which case the chord is already close
  // enough. With deviation 0.5, radius 0.3 gives a chord and radius 2 is sampled. Written as a
  // negation, the test also sends a NaN radius to the chord.
  if (!(d < radius || radius < -d)) {
    const QeGePoint3d chord[2] = {arc.startPoint(), arc.endPoint()};
    polylineProc(2, chord, nullptr, nullptr, -1);
    return;
  }
  QeGePoint3dArray points;
  sampleArc(arc, d, points);
  // Receives the normal as the caller gave it, not the axis flipped for a negative sweep.
  finishArc(arcType, center, points, &normal, extrusion);
}

void QeGiGeometrySimplifier::circularArc3ptProc(const QeGePoint3d& start, const QeGePoint3d& point,
                                                const QeGePoint3d& end, std::int32_t arcType,
                                                const QeGeVector3d* extrusion) {
  QeGeCircArc3d arc;
  int status = 0;
  arc.set(start, point, end, status);
  if (status != 0) {
    const QeGePoint3d points[3] = {start, point, end};
    polylineProc(3, points, extrusion, nullptr, -1);
    return;
  }
  QeGePoint3dArray points;
  sampleArc(arc, deviation(kCircleDeviation, arc.center()), points);
  if (points.isEmpty()) throw QeError(eQeInvalidIndex);
  // The ends are replaced by the caller's own points, so that a neighbouring curve starting at the
  // same point meets the arc without a rounding gap.
  points[0] = start;
  points[points.size() - 1] = end;
  const QeGeVector3d normal = arc.normal();
  finishArc(arcType, arc.center(), points, &normal, extrusion);
}

void QeGiGeometrySimplifier::ellipArcProc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints,
                                          std::int32_t arcType, const QeGeVector3d* extrusion) {
  QeGePoint3dArray points;
  QeGeDoubleArray params;
  arc.getSamplePoints(arc.startAng(), arc.endAng(), deviation(kCurveDeviation, arc.center()), points, params);
  // When given, these are two points, start and end, and they replace the sampled ends exactly.
  if (endPoints) {
    if (points.isEmpty()) throw QeError(eQeInvalidIndex);
    points[0] = endPoints[0];
    points[points.size() - 1] = endPoints[1];
  }
  const QeGeVector3d normal = arc.normal();
  // With a radius of zero the arc collapses into a line, which has no plane; it then goes on
  // without a normal.
  const bool flat = arc.majorRadius() > 0.0 && arc.minorRadius() > 0.0;
  finishArc(arcType, arc.center(), points, flat ? &normal : nullptr, extrusion);
}

// The common end of the arc methods: an open polyline, or a figure closed by the chord or through
// the centre. Points is changed in place, and an arc type other than these three draws nothing.
void QeGiGeometrySimplifier::finishArc(std::int32_t arcType, const QeGePoint3d& center, QeGePoint3dArray& points,
                                       const QeGeVector3d* normal, const QeGeVector3d* extrusion) {
  if (arcType == kQeGiArcSimple) {
    polylineProc(static_cast<std::int32_t>(points.size()), points.getPtr(), normal, extrusion, -1);
    return;
  }
  if (arcType != kQeGiArcSector && arcType != kQeGiArcChord) return;
  // With the centre as one more point, closing the figure runs from the end of the arc to the
  // centre and back to its start.
  if (arcType == kQeGiArcSector) points.append(center);
  const std::int32_t n = static_cast<std::int32_t>(points.size());
  // A polygon closes itself, so it needs no repeated first point.
  if (closedFigureFilled()) {
    polygonProc(n, points.getPtr(), normal, extrusion);
    return;
  }
  // The outline is closed unless it already ends where it began. The first point is copied before
  // the call, because append may move the array the reference points into.
  if (n > 2 && !samePoint(points[points.size() - 1], points[0])) points.append(QeGePoint3d(points[0]));
  polylineProc(static_cast<std::int32_t>(points.size()), points.getPtr(), normal, extrusion, -1);
}

void QeGiGeometrySimplifier::nurbsProc(const QeGeNurbCurve3d& curve) {
  const int count = curve.numControlPoints();
  if (count <= 0) return;
  double d = deviation(kCurveDeviation, curve.controlPointAt(0));
  // A deviation of zero goes to the sampling as it is; the scaling and the lower bound below apply
  // to other values only.
  if (d != 0.0) {
    QeGeExtents3d box;
    for (int i = 0; i < count; ++i) box.addPoint(curve.controlPointAt(i));
    const QeGeVector3d size = box.maxPoint() - box.minPoint();
    // The longest side of the box around the control points stands for the size of the curve.
    double extent = size.x;
    if (size.y > extent + kTol) extent = size.y;
    if (size.z > extent + kTol) extent = size.z;
    if (m_renderMode == 0) d *= 0.007;
    // Keeps a large curve from being sampled finer than a hundred-thousandth of its size. With
    // deviation 1 in mode 0, d becomes 0.007; an extent of 10000 then raises it to 0.1.
    if (extent * 1e-5 > d + kTol) d = extent * 1e-5;
  }
  QeGePoint3dArray points;
  QeGeDoubleArray params;
  curve.getSamplePoints(curve.startParam(), curve.endParam(), d, points, params);
  if (!points.isEmpty()) polylineProc(static_cast<std::int32_t>(points.size()), points.getPtr(), nullptr, nullptr, -1);
}

// Turns loops with curved stretches into plain loops over a new vertex list and draws them as a
// shell. Bit 2 of a vertex flag marks a point on the outline, bit 4 a control point, three of
// which make a cubic from the last point, and bit 1 the close of a figure.
void QeGiGeometrySimplifier::bezierShellProc(std::int32_t vertexCount, const QeGePoint3d* vertices,
                                             std::int32_t faceListSize, const std::int32_t* faceList,
                                             const QeGiFaceData* faceData, const std::uint8_t* vertexFlags) {
  if (!vertices || !faceList || vertexCount <= 0) return;
  const double d = deviation(kCurveDeviation, vertices[0]);
  std::vector<QeGePoint3d> flat;
  std::vector<std::int32_t> faces;
  std::int32_t at = 0;
  while (at < faceListSize) {
    const std::int32_t signedCount = faceList[at];
    const std::int32_t n = std::abs(signedCount);
    // Reading stops at a count of zero or one running past the list; the loops collected so far
    // are still drawn.
    if (n == 0 || n > faceListSize - at - 1) break;
    // Only the first index of a loop is read: its vertices are the n consecutive ones from there
    // on.
    const std::int32_t firstIndex = faceList[at + 1];
    at += n + 1;
    // Skips a loop whose run would leave the vertex array. With 10 vertices and a loop of 4, the
    // last first index allowed is 6.
    if (firstIndex < 0 || firstIndex > vertexCount - n) continue;
    const std::size_t loopStart = flat.size();
    // Drops a point equal to the one before it, but never compares across the start of the loop,
    // where the last point belongs to another loop.
    auto append = [&](const QeGePoint3d& p) {
      if (flat.size() > loopStart && samePoint(flat.back(), p)) return;
      flat.push_back(p);
    };
    // Starts at the second vertex, since a control point needs a point before it. Without flags
    // the loop counts as straight.
    bool curved = false;
    for (std::int32_t k = 1; k < n && vertexFlags; ++k)
      if (vertexFlags[firstIndex + k] & 4) curved = true;
    if (!curved) {
      for (std::int32_t k = 0; k < n; ++k) flat.push_back(vertices[firstIndex + k]);
      // Shell loops close themselves, so a repeated first point at the end would add an edge of no
      // length.
      if (flat.size() - loopStart > 1 && samePoint(flat.back(), flat[loopStart])) flat.pop_back();
    } else {
      QeGePoint3d control[3];
      int held = 0;
      for (std::int32_t k = 0; k < n; ++k) {
        const QeGePoint3d& p = vertices[firstIndex + k];
        const std::uint8_t c = vertexFlags[firstIndex + k];
        if (c & 2) {
          append(p);
        } else if ((c & 4) && flat.size() > loopStart) {
          control[held++] = p;
          if (held == 3) {
            held = 0;
            const QeGePoint3d p0 = flat.back();
            // A length taken from the three legs of the control polygon, scaled down by 20;
            // divided by the step it gives the number of segments.
            const double L = 0.05 * std::sqrt((control[0] - p0).lengthSqrd() + (control[1] - control[0]).lengthSqrd() +
                                              (control[2] - control[1]).lengthSqrd());
            // The step is the deviation, but not below a hundred-thousandth of L. Three legs of 10
            // give L = 0.866, and a deviation of 0.1 then gives 9 segments; a deviation of zero or
            // less gives about 1000.
            double step = d <= 0.0 ? L / 1000.0 : std::max({d, L * 1e-5, 5e-10});
            std::int64_t segments = step > 0.0 ? static_cast<std::int64_t>(std::ceil(L / step)) : 2;
            // At least two segments, also for a curve of no length, where the step is zero and the
            // division is avoided.
            if (segments <= 1) segments = 2;
            segments = std::min<std::int64_t>(segments, 100000);
            // The start point is already in the list and the end is appended as given below, so
            // only the points between are worked out, by the cubic Bezier formula.
            for (std::int64_t s = 1; s < segments; ++s) {
              const double t = static_cast<double>(s) / static_cast<double>(segments), u = 1.0 - t;
              const QeGeVector3d v = p0.asVector() * (u * u * u) + control[0].asVector() * (3 * t * u * u) +
                                     control[1].asVector() * (3 * t * t * u) + control[2].asVector() * (t * t * t);
              append(QeGePoint3d(v.x, v.y, v.z));
            }
            append(control[2]);
          }
        }
        // Closing removes the points at the end that fall on the start, as shell loops are closed
        // implicitly. The loop matters when several points in a row lie there.
        if ((c & 1) && flat.size() > loopStart)
          while (flat.size() - loopStart > 1 && samePoint(flat.back(), flat[loopStart])) flat.pop_back();
      }
    }
    std::int32_t count = static_cast<std::int32_t>(flat.size() - loopStart);
    // A loop that crosses itself (a glyph outline drawn over itself) gets
    // its crossings as vertices, so that its faces are simple.
    if (count > 3 && qeGePolygonSelfIntersectsXY(flat.data() + loopStart, count)) {
      QeGePoint3dArray loop;
      for (std::size_t k = loopStart; k < flat.size(); ++k) loop.append(flat[k]);
      // The number of points can change here, so the loop's stretch of the list is cut off and
      // written again with the new count.
      count = qeGeResolveSelfIntersections(loop, 0, count);
      flat.resize(loopStart);
      for (std::int32_t k = 0; k < count; ++k) flat.push_back(loop[static_cast<QeGePoint3dArray::size_type>(k)]);
    }
    // The sign is carried over, so a hole stays a hole whatever its new count.
    faces.push_back(signedCount < 0 ? -count : count);
    for (std::int32_t k = 0; k < count; ++k) faces.push_back(static_cast<std::int32_t>(loopStart) + k);
  }
  if (flat.empty()) return;
  // Neither edge nor vertex data goes along: the flattened loops no longer have the caller's
  // vertices. Face data still applies.
  shellProc(static_cast<std::int32_t>(flat.size()), flat.data(), static_cast<std::int32_t>(faces.size()),
            faces.data(), nullptr, faceData, nullptr);
}

// ---------------------------------------------------------------------------
// Shells and meshes

void QeGiGeometrySimplifier::checkFaceList(std::int32_t faceListSize, const std::int32_t* faceList) {
  // Leaves one flag per face in m_faceOk and in m_checkedSize the length that can be read without
  // running past the list. setVertexData must come first, as indexes are checked against
  // m_vertexCount. With 4 vertices, the list 3, 0, 1, 2, 3, 0, 1, 9 gives the flags true and false
  // and a size of 8.
  m_faceOk.clear();
  m_checkedSize = 0;
  if (!faceList || faceListSize <= 0) return;
  std::int32_t at = 0;
  while (at < faceListSize) {
    // The smallest 32-bit number has no positive counterpart, so it is turned down before its
    // absolute value is taken.
    const std::int32_t count = faceList[at];
    // A count of zero or one running past the list ends what can be read.
    if (count == 0 || count == std::numeric_limits<std::int32_t>::min() || std::abs(count) > faceListSize - at - 1) {
      // The rest of the list counts as one dropped face, since it cannot be told how many faces it
      // was meant to hold.
      ++m_droppedFaces;
      break;
    }
    const std::int32_t n = std::abs(count);
    bool whole = true;
    for (std::int32_t k = 1; k <= n; ++k) {
      const std::int32_t index = faceList[at + k];
      if (index < 0 || index >= m_vertexCount) whole = false;
    }
    if (count > 0) {
      // A hole after a face adds no entry of its own, so the flags are numbered by face and not by
      // loop.
      m_faceOk.push_back(whole);
      if (!whole) ++m_droppedFaces;
    } else if (!whole && !m_faceOk.empty() && m_faceOk.back()) {
      // A bad hole takes its face with it.
      m_faceOk.back() = false;
      ++m_droppedFaces;
    } else if (m_faceOk.empty()) {
      // A hole before any face belongs to none.
      m_faceOk.push_back(false);
      ++m_droppedFaces;
    }
    at += n + 1;
    // Moves on only after a whole loop, so it always ends on a loop boundary: 3, 0, 1, 2, 5, 0
    // gives a size of 4, because five indexes cannot follow.
    m_checkedSize = at;
  }
}

// Checks the list, asks fillDecision, then sends faces before edges so that the edges come out
// after the fill they border. If no loop can be read, nothing is drawn.
void QeGiGeometrySimplifier::shellProc(std::int32_t vertexCount, const QeGePoint3d* vertices,
                                       std::int32_t faceListSize, const std::int32_t* faceList,
                                       const QeGiEdgeData* edgeData, const QeGiFaceData* faceData,
                                       const QeGiVertexData* vertexData) {
  setVertexData(vertexCount, vertices, vertexData);
  checkFaceList(faceListSize, faceList);
  if (m_checkedSize == 0) return;
  // The walks below may draw nested shells (filled polygons): they keep
  // the checked list of this one.
  const std::vector<bool> faceOk = m_faceOk;
  const std::int32_t size = m_checkedSize;
  const FillDecision d = fillDecision();
  // Faces go out in the secondary colour and edges in the shell's own; the inner block puts the
  // colour back between the two.
  if (d.secondColor) {
    {
      QeGiTraitsScope scope(m_context);
      if (m_context) scope.setColor(m_context->secondaryColor());
      notifyTraits();
      shellFacesOut(size, faceList, edgeData, faceData);
    }
    // Drawing the faces may have nested another shell, which replaces the vertex list and the
    // flags; both are put back before the edges are walked.
    setVertexData(vertexCount, vertices, vertexData);
    m_faceOk = faceOk;
    shellEdgesOut(size, faceList, edgeData, faceData);
    return;
  }
  if (d.fill) shellFacesOut(size, faceList, edgeData, faceData);
  setVertexData(vertexCount, vertices, vertexData);
  m_faceOk = faceOk;
  if (d.edges) shellEdgesOut(size, faceList, edgeData, faceData);
}

// Skips the fill decision: the edges are drawn whatever the mode and fill type say.
void QeGiGeometrySimplifier::shellEdgesOnly(std::int32_t vertexCount, const QeGePoint3d* vertices,
                                            std::int32_t faceListSize, const std::int32_t* faceList,
                                            const QeGiEdgeData* edgeData, const QeGiFaceData* faceData,
                                            const QeGiVertexData* vertexData) {
  setVertexData(vertexCount, vertices, vertexData);
  checkFaceList(faceListSize, faceList);
  if (m_checkedSize > 0) shellEdgesOut(m_checkedSize, faceList, edgeData, faceData);
}

// Sums the cross products of a fan about the first vertex, later vertex first: a loop
// counter-clockwise in the xy plane gets (0, 0, -1). False means fewer than three vertices or no
// area; normal is then not of unit length.
bool QeGiGeometrySimplifier::faceNormal(const std::int32_t* loop, QeGeVector3d& normal) const {
  const std::int32_t n = std::abs(loop[0]);
  if (n < 3) return false;
  const QeGePoint3d& first = m_vertices[loop[1]];
  QeGeVector3d sum, other;
  for (std::int32_t k = 2; k < n; ++k) {
    const QeGeVector3d c = (m_vertices[loop[k + 1]] - first).crossProduct(m_vertices[loop[k]] - first);
    // Parts turned against the sum so far, as in a concave or crossing loop, are gathered apart;
    // together both parts still make the full sum.
    if (c.dotProduct(sum) < 0.0)
      other += c;
    else
      sum += c;
  }
  normal = sum + other;
  // If the two parts cancel, as in an even figure of eight, one of them alone still gives a usable
  // direction.
  if (normal.length() <= kTol) normal = other;
  if (normal.length() <= kTol) return false;
  normal = normal / normal.length();
  return true;
}

// Projects the face with its holes onto the plane of the normal, tessellates it there and returns
// triples of shell vertex indexes. The result replaces what triangles held.
void QeGiGeometrySimplifier::triangulateFace(std::int32_t size, const std::int32_t* face,
                                             const QeGeVector3d& projectionNormal,
                                             std::vector<std::int32_t>& triangles) {
  triangles.clear();
  const QeGeMatrix3d toPlane = QeGeMatrix3d::worldToPlane(projectionNormal);
  // Runs parallel to m_projected: the tessellator numbers vertices by their place there, and this
  // list leads back to the shell's indexes.
  std::vector<std::int32_t> indices;
  m_projected.clear();
  std::int32_t at = 0;
  std::vector<std::pair<std::int32_t, std::int32_t>> loops;  // start in m_projected, count
  while (at < size) {
    const std::int32_t n = std::abs(face[at]);
    loops.emplace_back(static_cast<std::int32_t>(m_projected.size()), n);
    for (std::int32_t k = 1; k <= n; ++k) {
      const QeGePoint3d p = toPlane * m_vertices[face[at + k]];
      m_projected.emplace_back(p.x, p.y);
      indices.push_back(face[at + k]);
    }
    at += n + 1;
  }
  QeGeTess2::OptimizedHolder holder(static_cast<int>(3 * m_projected.size() + 8), 8);
  QeGeTess2::Contour* chain = nullptr;
  QeGeTess2::Contour* last = nullptr;
  // Contours are linked in the order of the loops, the outer one first and its holes behind it.
  for (const auto& loop : loops) {
    QeGeTess2::Contour* contour = QeGeTess2::Contour::create(m_projected.data(), true, &holder);
    for (std::int32_t k = 0; k < loop.second; ++k) contour->addVertex(loop.first + k, 1);
    (last ? last->next : chain) = contour;
    last = contour;
  }
  if (!chain) return;
  // Each result is a ring of vertices, cut as a fan from its first one: a ring of four gives (0,
  // 1, 2) and (0, 2, 3).
  for (QeGeTess2::Contour* c = chain->tessellate(0, -1.0); c; c = c->next) {
    if (!c->first) continue;
    const QeGeTess2::Vertex* v0 = c->first;
    for (const QeGeTess2::Vertex* v = v0->next; v->next != v0; v = v->next)
      triangles.insert(triangles.end(), {indices[static_cast<std::size_t>(v0->index)],
                                         indices[static_cast<std::size_t>(v->index)],
                                         indices[static_cast<std::size_t>(v->next->index)]});
  }
}

// Sends one face as triangles. Size counts the entries of all its loops including the counts, so 4
// entries with a count of 3 are a triangle without holes and 5 with a count of 4 a quad without
// holes.
void QeGiGeometrySimplifier::shellFaceOut(std::int32_t size, const std::int32_t* face, const QeGeVector3d* normal) {
  const std::int32_t n = face[0];
  if (n == 3 && size == 4) {
    // A lone triangle goes out with the caller's normal as it is, null included; none is computed
    // for it.
    triangleOut(face + 1, normal);
    return;
  }
  QeGeVector3d computed;
  const bool hasComputed = faceNormal(face, computed);
  // Two directions with different uses: output goes to the receiver with the triangles, projection
  // only chooses the plane for splitting.
  QeGeVector3d output = normal ? *normal : computed;
  QeGeVector3d projection = computed;
  // The caller's normal serves for projecting only if it does not oppose the winding. An opposed
  // one still goes to the receiver, but the face is split by the computed normal.
  if (normal && hasComputed && normal->dotProduct(computed) >= 0.0) projection = *normal;
  if (!hasComputed && normal) projection = *normal;
  // Without a usable direction there is no plane to split in, so the face is left out.
  if (output.length() <= kTol || projection.length() <= kTol) return;
  if (n == 4 && size == 5) {
    // A convex quad needs no tessellator.
    const QeGeMatrix3d toPlane = QeGeMatrix3d::worldToPlane(projection);
    QeGePoint3d q[4];
    for (int k = 0; k < 4; ++k) q[k] = toPlane * m_vertices[face[k + 1]];
    double sign = 0.0;
    bool convex = true;
    for (int k = 0; k < 4; ++k) {
      const QeGePoint3d& a = q[k];
      const QeGePoint3d& b = q[(k + 1) % 4];
      const QeGePoint3d& c = q[(k + 2) % 4];
      // The turn at corner b. Turns of one sign throughout mean a convex quad; a corner on a
      // straight line has next to no turn and does not count.
      const double z = cross2(b.x - a.x, b.y - a.y, c.x - b.x, c.y - b.y);
      if (std::fabs(z) <= 1e-20) continue;
      if (sign == 0.0) sign = z;
      if ((z > 0.0) != (sign > 0.0)) convex = false;
    }
    if (convex) {
      // Cut from the first corner: a face 4, 7, 8, 9, 10 gives the triangles 7, 8, 9 and 7, 9, 10.
      const std::int32_t first[3] = {face[1], face[2], face[3]};
      const std::int32_t second[3] = {face[1], face[3], face[4]};
      triangleOut(first, &output);
      triangleOut(second, &output);
      return;
    }
  }
  std::vector<std::int32_t> triangles;
  triangulateFace(size, face, projection, triangles);
  for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) triangleOut(&triangles[t], &output);
}

void QeGiGeometrySimplifier::shellFacesOut(std::int32_t faceListSize, const std::int32_t* faceList,
                                           const QeGiEdgeData*, const QeGiFaceData* faceData) {
  // Fetched anew from the context, so the walk writes to the traits face in use now.
  if (m_context) m_traits = m_context->traitsFace();
  // Normals alone do not count as data per face: they are looked up below and change no traits.
  const bool perFace = faceData && (faceData->colors || faceData->trueColors || faceData->layers ||
                                    faceData->selectionMarkers || faceData->visibility || faceData->materials ||
                                    faceData->mappers || faceData->transparencies);
  // Without data per face one call settles visibility for the whole shell, and the traits are not
  // touched again at each face.
  if (!perFace && !applyFaceTraits(faceData, 0)) return;
  std::int32_t at = 0;
  std::int32_t faceIndex = 0;
  while (at < faceListSize) {
    // A face with its holes: up to the next positive count.
    std::int32_t end = at + std::abs(faceList[at]) + 1;
    while (end < faceListSize && faceList[end] < 0) end += std::abs(faceList[end]) + 1;
    if (aborted()) return;
    // Usability comes first, so a dropped face changes no traits. Its number is still used up,
    // which keeps the later faces in step with their data.
    if (faceUsable(faceIndex) && (!perFace || applyFaceTraits(faceData, faceIndex))) {
      const QeGeVector3d* normal = faceData && faceData->normals ? &faceData->normals[faceIndex] : nullptr;
      shellFaceOut(end - at, faceList + at, normal);
    }
    at = end;
    ++faceIndex;
  }
}

// Hands faces out as whole polygons with vertex numbers where it can, and as triangles where a
// face has holes or more than maxFaceSize vertices. It reads m_vertices, so setVertexData must
// have been called before.
void QeGiGeometrySimplifier::shellFacesByPolygonsOut(std::int32_t faceListSize, const std::int32_t* faceList,
                                                     const QeGiFaceData* faceData, std::int32_t maxFaceSize) {
  if (m_context) m_traits = m_context->traitsFace();
  // Checked as a shell's list is, without disturbing a walk in progress.
  QeGiRestore<std::vector<bool>> ok(m_faceOk, {});
  QeGiRestore<std::int32_t> checked(m_checkedSize, 0);
  checkFaceList(faceListSize, faceList);
  // Four counters move together: the place in the list, the face flag, the entry of the face data,
  // which moves on for each loop with holes included, and the number of vertices passed. After a
  // quad with one three-cornered hole they stand at 9, 1, 2 and 7.
  std::int32_t at = 0, face = 0, dataIndex = 0, running = 0;
  std::vector<std::int32_t> numbers, triangles;
  while (at < m_checkedSize) {
    const std::int32_t count = std::abs(faceList[at]);
    std::int32_t end = at + count + 1, holes = 0, vertices = count;
    while (end < m_checkedSize && faceList[end] < 0) {
      vertices += std::abs(faceList[end]);
      end += std::abs(faceList[end]) + 1;
      ++holes;
    }
    // A dropped face still moves the counters on; otherwise the faces after it would take its data
    // and numbers.
    if (!faceUsable(face++)) {
      dataIndex += holes + 1;
      running += vertices;
      at = end;
      continue;
    }
    if (faceData && m_traits) {
      const std::size_t i = static_cast<std::size_t>(dataIndex);
      if (faceData->colors) m_traits->setColor(static_cast<std::uint16_t>(faceData->colors[i]));
      if (faceData->trueColors) m_traits->setTrueColor(faceData->trueColors[i]);
      if (faceData->layers) m_traits->setLayer(faceData->layers[i]);
      if (faceData->selectionMarkers) m_traits->setSelectionMarker(faceData->selectionMarkers[i]);
      // Visibility becomes a fill type here: a hidden face is still handed out, only with fill
      // switched off.
      if (faceData->visibility) m_traits->setFillType(faceData->visibility[i] ? kQeGiFillAlways : kQeGiFillNever);
      applyFaceLooks(*faceData, i);
      notifyTraits();
    }
    if (count > maxFaceSize || holes > 0) {
      QeGeVector3d normal;
      // A face without a normal has no plane to split in and gives no triangles, but the counters
      // below still pass it.
      if (faceNormal(faceList + at, normal)) {
        triangulateFace(end - at, faceList + at, normal, triangles);
        // Corners of the split triangles have no running number of their own, so each is given -1.
        const std::int32_t unnumbered[3] = {-1, -1, -1};
        for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
          const std::int32_t loop[4] = {3, triangles[t], triangles[t + 1], triangles[t + 2]};
          facePolygonOut(loop, unnumbered, &normal);
        }
      }
      dataIndex += holes;
    } else {
      numbers.resize(static_cast<std::size_t>(count));
      // Numbers are positions in the sequence of all loop vertices, not indexes into the vertex
      // list: the face after a quad starts at 4.
      for (std::int32_t k = 0; k < count; ++k) numbers[static_cast<std::size_t>(k)] = running + k;
      facePolygonOut(faceList + at, numbers.data(), nullptr);
    }
    running += vertices;
    ++dataIndex;
    at = end;
  }
}

namespace {

// An edge held back or left out of a wireframe shell, kept for the
// silhouette pass.
struct HeldEdge {
  // From and to are vertex indexes; face and edge are the numbers by which face and edge data are
  // looked up later.
  std::int32_t from, to, face, edge;
  // Points at the count of the face's outer loop in the caller's list, as faceNormal expects, and
  // is valid only as long as that list.
  const std::int32_t* outerLoop;
};

// Edges meeting in one place: the same two vertices, or the same two points
// within 0.00005, either way round.
std::vector<std::vector<std::size_t>> coincidentGroups(const std::vector<HeldEdge>& edges, const QeGePoint3d* v) {
  constexpr double kSame = 0.00005;
  // Cells are twice as wide as kSame. The middles of two matching edges lie no more than kSame
  // apart, so a match is found in the same cell or a direct neighbour.
  constexpr double kCell = 0.0001;
  std::vector<std::vector<std::size_t>> groups;
  std::unordered_map<std::uint64_t, std::size_t> byIndices;
  std::map<std::array<std::int64_t, 3>, std::vector<std::size_t>> byPlace;
  auto cellOf = [&](const QeGePoint3d& p, std::array<std::int64_t, 3>& cell) {
    const double c[3] = {p.x / kCell, p.y / kCell, p.z / kCell};
    for (int k = 0; k < 3; ++k) {
      // Below this bound a double still holds whole numbers exactly, so the cell fits its integer.
      // Larger or NaN coordinates get no cell, and such an edge is matched by its indexes alone.
      if (!(std::fabs(c[k]) < 9e15)) return false;
      cell[static_cast<std::size_t>(k)] = static_cast<std::int64_t>(std::floor(c[k]));
    }
    return true;
  };
  auto samePlace = [&](const HeldEdge& a, const HeldEdge& b) {
    const QeGePoint3d &p = v[a.from], &q = v[a.to], &r = v[b.from], &s = v[b.to];
    return (p.distanceTo(r) <= kSame && q.distanceTo(s) <= kSame) ||
           (p.distanceTo(s) <= kSame && q.distanceTo(r) <= kSame);
  };
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const HeldEdge& e = edges[i];
    // The smaller index goes into the upper half, so 3-7 and 7-3 share a key and direction plays
    // no part.
    const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(std::min(e.from, e.to))) << 32) |
                              static_cast<std::uint32_t>(std::max(e.from, e.to));
    auto found = byIndices.find(key);
    if (found != byIndices.end()) {
      groups[found->second].push_back(i);
      continue;
    }
    // The middle is the same place whichever way the edge runs, which makes it fit for looking up
    // reversed edges.
    const QeGePoint3d middle = v[e.from] + (v[e.to] - v[e.from]) * 0.5;
    std::array<std::int64_t, 3> cell{};
    const bool placed = cellOf(middle, cell);
    // One past the last group means none found; the three loops stop as soon as this changes.
    std::size_t group = groups.size();
    if (placed) {
      for (std::int64_t dx = -1; dx <= 1 && group == groups.size(); ++dx)
        for (std::int64_t dy = -1; dy <= 1 && group == groups.size(); ++dy)
          for (std::int64_t dz = -1; dz <= 1 && group == groups.size(); ++dz) {
            auto near = byPlace.find({cell[0] + dx, cell[1] + dy, cell[2] + dz});
            if (near == byPlace.end()) continue;
            // Compared with the first edge of a group only, so a chain of edges each slightly off
            // the last cannot stretch a group beyond the tolerance.
            for (std::size_t g : near->second)
              if (samePlace(edges[groups[g].front()], e)) {
                group = g;
                break;
              }
          }
    }
    if (group == groups.size()) {
      groups.emplace_back();
      if (placed) byPlace[cell].push_back(group);
    }
    groups[group].push_back(i);
    // The index pair is noted also when the group was found by place, so the next edge with these
    // indexes skips the search.
    byIndices.emplace(key, group);
  }
  return groups;
}

}  // namespace

// Draws the loops as lines: edge by edge when there is edge data, otherwise each loop whole. Edge
// numbers run through all loops, those of holes and of faces not drawn included.
void QeGiGeometrySimplifier::shellEdgesOut(std::int32_t faceListSize, const std::int32_t* faceList,
                                           const QeGiEdgeData* edgeData, const QeGiFaceData* faceData) {
  if (m_context) m_traits = m_context->traitsFace();
  // In wireframe a context may ask for silhouette edges (visibility 2) to
  // be drawn only where the shell turns away from the view.
  const QeGiContext* gi = m_context ? m_context->giContext() : nullptr;
  // Edges are put off only if all of this holds; in other modes an edge marked 2 is drawn like a
  // visible one.
  const bool holdSilhouettes =
      edgeData && edgeData->visibility && m_renderMode == 2 && gi && gi->silhouetteQuery();
  bool held = false;
  std::int32_t at = 0;
  std::int32_t faceIndex = -1;
  std::int32_t edgeIndex = 0;
  bool drawn = false;
  while (at < faceListSize) {
    const std::int32_t count = faceList[at];
    const std::int32_t n = std::abs(count);
    const std::int32_t* loop = faceList + at + 1;
    // Only an outer loop decides afresh; the holes after it follow the decision made for their
    // face.
    if (count > 0) {
      ++faceIndex;
      if (aborted()) return;
      drawn = faceUsable(faceIndex) && applyFaceTraits(faceData, faceIndex);
    }
    at += n + 1;
    if (!drawn) {
      // The edges passed over are still counted, so the next loop finds its own edge data.
      edgeIndex += n;
      continue;
    }
    if (edgeData) {
      for (std::int32_t k = 0; k < n; ++k, ++edgeIndex) {
        if (holdSilhouettes && edgeData->visibility[edgeIndex] == 2) {
          held = true;
          continue;
        }
        if (!applyEdgeTraits(edgeData, edgeIndex)) continue;
        // The modulo joins the last vertex to the first: a loop of three gives 0-1, 1-2 and 2-0.
        const std::int32_t pair[2] = {loop[k], loop[(k + 1) % n]};
        polylineByIndices(2, pair);
      }
      continue;
    }
    edgeIndex += n;
    // Loops of three or four go out as one closed polyline, longer ones as an open polyline and a
    // separate closing segment.
    if (n == 3 || n == 4) {
      std::int32_t closed[5];
      for (std::int32_t k = 0; k < n; ++k) closed[k] = loop[k];
      closed[n] = loop[0];
      polylineByIndices(n + 1, closed);
    } else {
      polylineByIndices(n, loop);
      // A loop of a single vertex has no closing edge.
      if (n > 1) {
        const std::int32_t closing[2] = {loop[n - 1], loop[0]};
        polylineByIndices(2, closing);
      }
    }
  }
  // Runs after the whole walk, because whether an edge is an outline depends on the faces on both
  // sides of it.
  if (held) shellSilhouettes(faceListSize, faceList, edgeData, faceData);
}

// Draws held edges where the shell turns away from the view. All edges not plainly visible are
// gathered, grouped by place and kept only if their faces look different ways. It needs the vertex
// list and face flags of the walk just finished.
void QeGiGeometrySimplifier::shellSilhouettes(std::int32_t faceListSize, const std::int32_t* faceList,
                                              const QeGiEdgeData* edgeData, const QeGiFaceData* faceData) {
  // Every edge of a visible face that is not plainly visible.
  std::vector<HeldEdge> edges;
  std::int32_t faceIndex = -1;
  std::int32_t edgeIndex = 0;
  const std::int32_t* outer = nullptr;
  bool visible = false;
  // Counts faces and edges as shellEdgesOut does, so the numbers fit the same data. Visibility is
  // read directly, as applyFaceTraits would change traits while merely collecting.
  for (std::int32_t at = 0; at < faceListSize;) {
    const std::int32_t count = faceList[at];
    const std::int32_t n = std::abs(count);
    const std::int32_t* loop = faceList + at;
    if (count > 0) {
      ++faceIndex;
      outer = loop;
      visible = faceUsable(faceIndex) && !(faceData && faceData->visibility && faceData->visibility[faceIndex] == 0);
    }
    for (std::int32_t k = 0; k < n; ++k, ++edgeIndex)
      if (visible && edgeData->visibility[edgeIndex] != 1)
        edges.push_back({loop[1 + k], loop[1 + (k + 1) % n], faceIndex, edgeIndex, outer});
    at += n + 1;
  }
  QeGeVector3d view;
  const bool hasView = m_context && m_context->viewNormal(view);
  // Gives 1 or -1 for the side of the view direction the face normal points to, and 0 when it is
  // edge-on, when the face has no normal or when there is no view.
  auto side = [&](const HeldEdge& e) {
    QeGeVector3d normal;
    if (faceData && faceData->normals)
      normal = faceData->normals[e.face];
    else if (!faceNormal(e.outerLoop, normal))
      return 0;
    const double d = hasView ? normal.dotProduct(view) : 0.0;
    return d > 1e-8 ? 1 : (d < -1e-8 ? -1 : 0);
  };
  for (const std::vector<std::size_t>& group : coincidentGroups(edges, m_vertices)) {
    if (aborted()) return;
    // An edge with no partner is the rim of an open shell and always part of the outline.
    bool outline = group.size() == 1;
    for (std::size_t k = 0; k + 1 < group.size() && !outline; ++k) {
      const int a = side(edges[group[k]]), b = side(edges[group[k + 1]]);
      // Two neighbours on the same side hide the edge. Sides 1 and 1 give no outline; 1 and -1 do,
      // and so do 1 and 0.
      outline = !(a == 1 && b == 1) && !(a == -1 && b == -1);
    }
    if (!outline) continue;
    bool from = false;
    for (std::size_t member : group) {
      const HeldEdge& e = edges[member];
      // Nothing is applied or drawn before the first edge marked 2. A group of hidden edges alone
      // therefore draws nothing, and hidden members after that one are turned away by
      // applyEdgeTraits.
      from = from || edgeData->visibility[e.edge] == 2;
      // Face traits are applied again, since the walk has long since moved on to other faces; edge
      // traits follow and have the last word.
      if (!from || !applyFaceTraits(faceData, e.face) || !applyEdgeTraits(edgeData, e.edge)) continue;
      notifyTraits();
      const std::int32_t pair[2] = {e.from, e.to};
      polylineByIndices(2, pair);
    }
  }
}

void QeGiGeometrySimplifier::meshProc(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices,
                                      const QeGiEdgeData* edgeData, const QeGiFaceData* faceData,
                                      const QeGiVertexData* vertexData) {
  // Checked once: the grid must fit the index type the walks use.
  if (rows <= 0 || columns <= 0 || !vertices) return;
  // Multiplied in 64 bits: 50000 by 50000 is 2500000000, too many for a 32-bit index, so such a
  // mesh is counted as dropped and not drawn.
  const std::int64_t total = static_cast<std::int64_t>(rows) * columns;
  if (total > std::numeric_limits<std::int32_t>::max()) {
    ++m_droppedFaces;
    return;
  }
  // Shaded modes light a mesh smoothly: its caller's normals, else its own.
  std::vector<QeGeVector3d> normals;
  // Stands in for the caller's vertex data when that has no normals. The caller's vertex colours
  // are carried over, so they are not lost with the exchange.
  QeGiVertexData smooth;
  if ((m_renderMode == 4 || m_renderMode == 6) && !(vertexData && vertexData->normals)) {
    normals = meshVertexNormals(rows, columns, vertices);
    smooth.normals = normals.data();
    smooth.trueColors = vertexData ? vertexData->trueColors : nullptr;
    vertexData = &smooth;
  }
  // The normals live in this call only.
  QeGiRestore<const QeGiVertexData*> keepData(m_vertexData, m_vertexData);
  setVertexData(static_cast<std::int32_t>(total), vertices, vertexData);
  const FillDecision d = fillDecision();
  if (d.fill) meshFacesOut(rows, columns, faceData);
  // The faces may have led to nested shells that set another vertex list, so it is set again for
  // the edges.
  setVertexData(static_cast<std::int32_t>(total), vertices, vertexData);
  if (d.edges) meshEdgesOut(rows, columns, edgeData, faceData);
}

void QeGiGeometrySimplifier::meshFacesOut(std::int32_t rows, std::int32_t columns, const QeGiFaceData* faceData) {
  for (std::int32_t i = 0; i + 1 < rows; ++i) {
    for (std::int32_t j = 0; j + 1 < columns; ++j) {
      if (aborted()) return;
      // A row of quads is one shorter than a row of vertices. With 3 rows and 4 columns, the quad
      // at row 1, column 2 is face 5 and starts at vertex 6, giving the triangles 6, 7, 10 and 11,
      // 10, 7.
      const std::int32_t face = i * (columns - 1) + j;
      if (!applyFaceTraits(faceData, face)) continue;
      const std::int32_t e = i * columns + j;
      const QeGeVector3d* normal = faceData && faceData->normals ? &faceData->normals[face] : nullptr;
      quadOut(e, e + 1, e + columns, e + columns + 1, normal);
    }
  }
}

// Works in one of three ways: edge by edge with edge data, quad by quad with face visibility,
// otherwise whole rows as polylines with the edges between rows one by one.
void QeGiGeometrySimplifier::meshEdgesOut(std::int32_t rows, std::int32_t columns, const QeGiEdgeData* edgeData,
                                          const QeGiFaceData* faceData) {
  if (edgeData) {
    auto edge = [&](std::int32_t number, std::int32_t a, std::int32_t b) {
      if (!applyEdgeTraits(edgeData, number)) return;
      const std::int32_t pair[2] = {a, b};
      polylineByIndices(2, pair);
    };
    // Edges along the rows are numbered first, then those down the columns, column by column. With
    // 3 rows and 4 columns the first kind takes 0 to 8, and the edge down from row 1, column 2 is
    // 9 + 2 * 2 + 1 = 14.
    const std::int32_t verticalBase = rows * (columns - 1);
    // Each quad draws only its top and left edge, so no edge is drawn twice; the two loops after
    // this add the last column and the last row.
    for (std::int32_t i = 0; i + 1 < rows; ++i) {
      for (std::int32_t j = 0; j + 1 < columns; ++j) {
        if (aborted()) return;
        const std::int32_t e = i * columns + j;
        edge(i * (columns - 1) + j, e, e + 1);
        edge(verticalBase + j * (rows - 1) + i, e, e + columns);
      }
    }
    for (std::int32_t i = 0; i + 1 < rows; ++i) {
      const std::int32_t j = columns - 1;
      const std::int32_t e = i * columns + j;
      edge(verticalBase + j * (rows - 1) + i, e, e + columns);
    }
    for (std::int32_t j = 0; j + 1 < columns; ++j) {
      const std::int32_t i = rows - 1;
      const std::int32_t e = i * columns + j;
      edge(i * (columns - 1) + j, e, e + 1);
    }
    return;
  }
  // Each visible quad gets an outline of its own, so an edge between two visible quads is drawn
  // twice, while one next to a hidden quad still appears.
  if (faceData && faceData->visibility) {
    for (std::int32_t i = 0; i + 1 < rows; ++i)
      for (std::int32_t j = 0; j + 1 < columns; ++j) {
        if (aborted()) return;
        if (!applyFaceTraits(faceData, i * (columns - 1) + j)) continue;
        const std::int32_t e = i * columns + j;
        // The far corner comes before the one below the start: going by index order would draw the
        // diagonals.
        const std::int32_t outline[5] = {e, e + 1, e + columns + 1, e + columns, e};
        polylineByIndices(5, outline);
      }
    return;
  }
  std::vector<std::int32_t> row(static_cast<std::size_t>(columns));
  for (std::int32_t i = 0; i < rows; ++i) {
    if (aborted()) return;
    // The last row has nothing below it, so it is drawn only as a row.
    if (i + 1 < rows)
      for (std::int32_t j = 0; j < columns; ++j) {
        const std::int32_t pair[2] = {i * columns + j, (i + 1) * columns + j};
        polylineByIndices(2, pair);
      }
    for (std::int32_t j = 0; j < columns; ++j) row[static_cast<std::size_t>(j)] = i * columns + j;
    polylineByIndices(columns, row.data());
  }
}

// ---------------------------------------------------------------------------
// Text, shapes, images

void QeGiGeometrySimplifier::textBoxCorners(const QeGePoint3d& position, const QeGeVector3d& u,
                                            const QeGeVector3d& v, const QeString& message, std::int32_t length,
                                            bool raw, const QeGiTextStyle& style, const QeGeVector3d* box,
                                            QeGePoint3d corners[4]) const {
  QeGePoint3d lo, hi;
  // A box given by the caller is used as it is and saves measuring; it is two corners, lower and
  // upper.
  if (box) {
    lo = QeGePoint3d(box[0].x, box[0].y, box[0].z);
    hi = QeGePoint3d(box[1].x, box[1].y, box[1].z);
  } else if (!qegiComputeTextBox(m_context, style, message, length, raw, lo, hi)) {
    // A negative length means the whole message, and a longer one is cut to what there is.
    const std::int32_t count =
        length < 0 ? message.length() : std::min<std::int32_t>(length, message.length());
    lo = QeGePoint3d(0, 0, 0);
    // Text that cannot be measured is taken as one text size per character. Five characters of
    // size 2 give 10 by 2, which the division below turns into 5 by 1 in units of u and v.
    hi = QeGePoint3d(count * (style.textSize > 0.0 ? style.textSize : 1.0), style.textSize, 0);
  }
  // u and v carry the text size: the box is measured at size 1.
  const double size = style.textSize > 0.0 ? style.textSize : 1.0;
  const double x0 = lo.x / size, y0 = lo.y / size, x1 = hi.x / size, y1 = hi.y / size;
  // The corners run around the box, up the left side and down the right one, so that they can go
  // out as a polygon without reordering.
  corners[0] = position + u * x0 + v * y0;
  corners[1] = corners[0] + v * (y1 - y0);
  corners[2] = corners[1] + u * (x1 - x0);
  corners[3] = corners[0] + u * (x1 - x0);
}

// Without the flag the answer is no; with the flag and loaded fonts it is yes. Otherwise the
// context is asked for line positions, and having none, or having no context to ask, means a shape
// font.
bool qegiDrawsWithShapeFont(const QeGiTextStyle& style, const QeGiConveyorContext* context) {
  if (!(style.styleFlags & QeGiTextStyle::kShxFont)) return false;
  if (style.fontsLoaded()) return true;
  // A filled font has lines to measure text by; a shape font has none.
  const QeGiContext* gi = context ? context->giContext() : nullptr;
  double underline = 0.0, overline = 0.0;
  return !(gi && gi->fontLinePositions(style, underline, overline));
}

// Draws text by one of three ways: as a box in quick text mode, as unfilled strokes for a shape
// font, or as glyphs with the fill of text. The context draws the characters and calls back into
// this object with their geometry.
void QeGiGeometrySimplifier::textProc(const QeGePoint3d& position, const QeGeVector3d& direction,
                                      const QeGeVector3d& up, const QeString& message, std::int32_t length,
                                      bool raw, const QeGiTextStyle& style, const QeGeVector3d* extrusion) {
  if (!m_context) return;
  // The context learns the basis of the text before any output of it, for the box as well.
  m_context->onTextBasis(position, direction, up);
  // The opposite of the test at the start of textProc2, so the two methods can pass text to each
  // other without going round in circles.
  if (m_renderMode == 0 && m_context->quickTextMode()) {
    textProc2(position, direction, up, message, length, raw, style, extrusion, nullptr);
    return;
  }
  const std::int32_t count = length < 0 ? message.length() : std::min<std::int32_t>(length, message.length());
  if (qegiDrawsWithShapeFont(style, m_context)) {
    // Shape-font strokes are lines: what they close is never filled unless
    // the text stands up out of its plane.
    QeGiTraitsScope scope(m_context);
    // The scope puts the fill type back once the strokes are drawn; extruded strokes keep the fill
    // type they came with.
    if (zeroVector(extrusion)) scope.setFillType(kQeGiFillNever);
    m_context->drawText(*this, position, direction, up, message.c_str(), count, raw, style, extrusion);
    return;
  }
  // Glyphs come back into this object with the fill of text; the traits
  // are put back whatever the fonts raise.
  QeGiTraitsScope scope(m_context);
  QeGiRestore<bool> text(m_textFlag, true);
  if (QeGiSubEntityTraitsData* held = heldTraits()) {
    scope.setFillType(m_context->textFillMode() ? kQeGiFillAlways : kQeGiFillNever);
    // Added to the flags already held. fillDecision sees the bit and applies the glyph rule, under
    // which a filled glyph in mode 0 has no edges.
    scope.setDrawFlags(held->drawFlags | kQeGiDrawingGlyphs);
    notifyTraits();
  }
  m_context->drawText(*this, position, direction, up, message.c_str(), count, raw, style, extrusion);
}

// Draws the box of the text as an outline, and only in quick text mode; in other cases textProc
// draws the text itself.
void QeGiGeometrySimplifier::textProc2(const QeGePoint3d& position, const QeGeVector3d& direction,
                                       const QeGeVector3d& up, const QeString& message, std::int32_t length,
                                       bool raw, const QeGiTextStyle& style, const QeGeVector3d* extrusion,
                                       const QeGeVector3d* box) {
  if (!(m_renderMode == 0 && m_context && m_context->quickTextMode())) {
    textProc(position, direction, up, message, length, raw, style, extrusion);
    return;
  }
  const bool shapeFont = qegiDrawsWithShapeFont(style, m_context);
  QeGePoint3d corners[4];
  textBoxCorners(position, direction, up, message, length, raw, style, box, corners);
  QeGiTraitsScope scope(m_context);
  const QeGiSubEntityTraitsData* held = heldTraits();
  // The box must stay an outline, so fill is switched off; if it is off already, no change is
  // announced.
  if (held && held->fillType != kQeGiFillNever) {
    scope.setFillType(kQeGiFillNever);
    notifyTraits();
  }
  // Only shape-font text stands up out of its plane.
  polygonProc(4, corners, nullptr, shapeFont ? extrusion : nullptr);
}

void QeGiGeometrySimplifier::shapeProc(const QeGePoint3d& position, const QeGeVector3d& direction,
                                       const QeGeVector3d& up, std::int32_t shapeNumber, const QeGiTextStyle& style,
                                       const QeGeVector3d* extrusion) {
  if (!m_context) return;
  m_context->onTextBasis(position, direction, up);
  QeGiTraitsScope scope(m_context);
  // As with shape-font text, a flat shape is strokes only, while an extruded one may fill its
  // walls.
  if (zeroVector(extrusion)) scope.setFillType(kQeGiFillNever);
  m_context->drawShape(*this, position, direction, up, shapeNumber, style, extrusion);
}

// Draws the image's area as a white filled shell, cut to the boundary given in pixels. The hooks
// before and after let a receiver take up the image itself.
void QeGiGeometrySimplifier::rasterImageProc(const QeGePoint3d& origin, const QeGeVector3d& u,
                                             const QeGeVector3d& v, const QeGiRasterImage* image,
                                             const QeGePoint2d* boundary, std::uint32_t boundaryCount, bool, double,
                                             double, double) {
  // Gets the caller's arguments before any test, a null image included.
  rasterImageHook(origin, u, v, image, boundary, boundaryCount);
  if (!image || image->rowByteSize() == 0) return;
  const double w = image->widthInPixels();
  const double h = image->heightInPixels();
  // Pixel rows count downwards from the top edge.
  auto place = [&](double x, double y) { return origin + v * h + u * (x + 0.5) - v * (y + 0.5); };
  std::vector<QeGePoint3d> outline;
  std::vector<std::int32_t> faces;
  // Pixel centres lie on whole numbers, so the full image runs from -0.5 to w - 0.5. For 4 by 3
  // pixels the first corner lands on origin + 3v and the opposite one on origin + 4u. Two boundary
  // points are opposite corners of a rectangle.
  if (!boundary || boundaryCount == 0 || boundaryCount == 2) {
    const QeGePoint2d p = boundaryCount == 2 && boundary ? boundary[0] : QeGePoint2d(-0.5, -0.5);
    const QeGePoint2d q = boundaryCount == 2 && boundary ? boundary[1] : QeGePoint2d(w - 0.5, h - 0.5);
    outline = {place(p.x, p.y), place(p.x, q.y), place(q.x, q.y), place(q.x, p.y)};
  } else {
    std::uint32_t n = boundaryCount;
    // A boundary that repeats its first point exactly loses the copy, as the face closes itself.
    if (n > 1 && boundary[n - 1].x == boundary[0].x && boundary[n - 1].y == boundary[0].y) --n;
    if (n > 3 && qeGePolygonSelfIntersects(boundary, static_cast<int>(n))) {
      // One face of a boundary that crosses itself would not say what is
      // inside: its pieces go as triangles, by the even-odd rule.
      QeGeIntArray triangles;
      QeGePoint3dArray corners;
      qeGeTriangulatePolygon(boundary, static_cast<int>(n), triangles, corners);
      for (const QeGePoint3d& c : corners) outline.push_back(place(c.x, c.y));
      // Taken over as a shell face list, which is how the count below and shellProc read it.
      faces.assign(triangles.begin(), triangles.end());
      if (faces.empty()) outline.clear();
    } else {
      // Counting rows downwards mirrors the boundary, so its points are taken backwards to keep
      // the sense of turn.
      for (std::uint32_t k = n; k-- > 0;) outline.push_back(place(boundary[k].x, boundary[k].y));
    }
  }
  // Fewer than three corners enclose nothing; the receiver is still told that the image has ended.
  if (outline.size() < 3) {
    rasterImageDone();
    return;
  }
  {
    QeGiTraitsScope scope(m_context);
    if (const QeGiSubEntityTraitsData* held = heldTraits()) {
      QeEntityColor white;
      white.setRgb(255, 255, 255);
      scope.setColor(white);
      scope.setFillType(kQeGiFillAlways);
      // With this flag left on, fillDecision would take the second-colour way and draw the area in
      // another colour than white, with an outline.
      if (held->drawFlags & kQeGiFillSecondColor)
        scope.setDrawFlags(held->drawFlags & ~std::uint32_t(kQeGiFillSecondColor));
      if ((held->selectionWord & 0xFF) != 1) scope.setSelectionFlags(1);
      notifyTraits();
    }
    if (faces.empty()) {
      faces.push_back(static_cast<std::int32_t>(outline.size()));
      for (std::size_t k = 0; k < outline.size(); ++k) faces.push_back(static_cast<std::int32_t>(k));
    }
    // The face data holds one normal per face.
    std::size_t faceCount = 0;
    // Steps from count to count through the list. The shell looks a normal up for each face, so
    // the array must be as long as the number of faces.
    for (std::size_t k = 0; k < faces.size(); k += static_cast<std::size_t>(faces[k]) + 1) ++faceCount;
    const std::vector<QeGeVector3d> normals(faceCount, u.crossProduct(v));
    QeGiFaceData faceData;
    faceData.normals = normals.data();
    // In mode 0, fill that is always on gives faces and no edges, whatever mode is really in use;
    // the real mode returns when the block ends.
    QeGiRestore<std::int32_t> mode(m_renderMode, 0);
    shellProc(static_cast<std::int32_t>(outline.size()), outline.data(), static_cast<std::int32_t>(faces.size()),
              faces.data(), nullptr, &faceData, nullptr);
  }
  rasterImageDone();
}

// ---------------------------------------------------------------------------
// Lightweight polylines

struct QeGiGeometrySimplifier::PlineState {
  const QeGiPolyline* pline = nullptr;
  // Leads from the plane of the polyline to the world, with the caller's transform already
  // included.
  QeGeMatrix3d toWorld;
  QeGeVector3d extrusion;
  bool extruded = false;
  QeGeVector3d normal;
  bool hasNormal = false;
  // The segments to draw, from first up to but not including end.
  std::uint32_t first = 0, end = 0;
  // When true, width holds for each segment and the polyline is not asked for widths one by one.
  bool constant = true;
  double width = 0.0;
  double z = 0.0;
  // The fill type from before drawing. Only if this was always on do thin and wide segments switch
  // it off and on.
  std::int32_t savedFill = kQeGiFillNever;
  bool markers = false;
  // Thin runs of a thick polyline become strips of quads, one per segment.
  bool strip = false;
  // Set when the run holds a vertex twice for a segment of no length, so that sendStrip looks for
  // repeats only then.
  bool repeated = false;
  // World points of the thin segments not yet sent.
  std::vector<QeGePoint3d> run;
  // The marker of the first segment in the run. Markers are segment numbers counted from 1.
  std::int32_t runMarker = 0;
  // Start corners of the next wide line, from the join before it.
  bool pending = false;
  // Entry 0 lies on the side between corners 0 and 3 of the rectangle, entry 1 on the side between
  // 1 and 2.
  QeGePoint2d pendingCorner[2];

  // The segment that joins on after i. A closed polyline wraps round to first, an open one gives
  // end, which callers read as none: with four segments, next(3) is 0 or 4.
  std::uint32_t next(std::uint32_t i) const {
    if (i + 1 < end) return i + 1;
    return pline->isClosed() ? first : end;
  }
  void widths(std::uint32_t i, double& ws, double& we) const {
    if (constant) {
      ws = we = width;
      return;
    }
    pline->getWidthsAt(i, ws, we);
  }
  QeGePoint2d vertex(std::uint32_t i) const {
    QeGePoint2d p;
    // The modulo makes the end of a closing segment the first vertex again, so callers can ask for
    // i + 1 without a test.
    pline->getPointAt(i % pline->numVerts(), p);
    return p;
  }
  QeGePoint3d world(const QeGePoint2d& p) const { return toWorld * QeGePoint3d(p.x, p.y, z); }
};

namespace {

struct Rect {
  QeGePoint2d c[4];
};

// The four corners of a wide straight segment: 0 and 1 about its start,
// 2 and 3 about its end; sides 0-3 and 1-2.
Rect plainRect(const QeGePoint2d& s, const QeGePoint2d& e, double ws, double we) {
  double dx = e.x - s.x, dy = e.y - s.y;
  const double len = std::hypot(dx, dy);
  Rect r;
  // A segment of no length has no direction to be wide across, so all four corners fall on its
  // start.
  if (len <= 0.0) {
    for (auto& c : r.c) c = s;
    return r;
  }
  // The perpendicular to the left of the direction. From (0, 0) to (10, 0) with width 2 the
  // corners are (0, -1), (0, 1), (10, 1) and (10, -1).
  const double px = -dy / len, py = dx / len;
  r.c[0] = QeGePoint2d(s.x - ws / 2 * px, s.y - ws / 2 * py);
  r.c[1] = QeGePoint2d(s.x + ws / 2 * px, s.y + ws / 2 * py);
  r.c[2] = QeGePoint2d(e.x + we / 2 * px, e.y + we / 2 * py);
  r.c[3] = QeGePoint2d(e.x - we / 2 * px, e.y - we / 2 * py);
  return r;
}

// Treats both pairs as endless lines, so the crossing may lie outside the given points; the
// callers test how far away it is.
bool intersectLines(const QeGePoint2d& a0, const QeGePoint2d& a1, const QeGePoint2d& b0, const QeGePoint2d& b1,
                    QeGePoint2d& out) {
  const double dax = a1.x - a0.x, day = a1.y - a0.y, dbx = b1.x - b0.x, dby = b1.y - b0.y;
  const double den = cross2(dax, day, dbx, dby);
  // Measured against the product of both lengths, so this is a limit on the angle and not on the
  // size. A line of no length counts as parallel too.
  if (std::fabs(den) <= 1e-10 * std::max(1e-300, std::hypot(dax, day) * std::hypot(dbx, dby))) return false;
  const double t = cross2(b0.x - a0.x, b0.y - a0.y, dbx, dby) / den;
  out = QeGePoint2d(a0.x + t * dax, a0.y + t * day);
  return true;
}

// Moves the end corners of a's rectangle onto the mitre with b; false when
// the segments are not joined.
bool lineLineJoin(const QeGePoint2d& as, const QeGePoint2d& v, const QeGePoint2d& be, double aws, double awe,
                  double bws, double bwe, bool constant, Rect& a) {
  // A band that starts with no width has no end edge to mitre with.
  if (std::fabs(bws) <= kTol) return false;
  if ((aws == 0.0 && awe == 0.0) || (bws == 0.0 && bwe == 0.0)) return false;
  const double ax = v.x - as.x, ay = v.y - as.y, bx = be.x - v.x, by = be.y - v.y;
  const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
  if (la <= 0.0 || lb <= 0.0) return false;
  // The angle from a's direction to the reverse of b's.
  double theta = std::atan2(cross2(ax, ay, -bx, -by), ax * -bx + ay * -by);
  if (theta < 0.0) theta += kTwoPi;
  // An angle near half a turn means the line goes straight on; the square ends already meet there.
  if (std::fabs(theta - kTwoPi / 2) <= 0.01) return false;
  if (constant) {
    // At a sharp turn back the mitre would grow into a long spike. It stands (aws / 2) / sin(theta
    // / 2) from the vertex, which at this limit is two widths; beyond it both bands keep their
    // square ends.
    if (theta <= 0.50536052 || kTwoPi - theta <= 0.50536052) return false;
    // The mitre: a's perpendicular turned by half the angle between the
    // perpendiculars.
    const double pax = -ay / la, pay = ax / la, pbx = -by / lb, pby = bx / lb;
    // Rounding can push the product just past 1, where acos has no value, hence the clamp.
    double half = std::acos(std::clamp(pax * pbx + pay * pby, -1.0, 1.0)) / 2;
    // The sign makes the turn go towards b's perpendicular, to the left or to the right.
    if (cross2(pax, pay, pbx, pby) <= 0.0) half = -half;
    const double mx = pax * std::cos(half) - pay * std::sin(half);
    const double my = pax * std::sin(half) + pay * std::cos(half);
    const double s = cross2(ax / la, ay / la, mx, my);
    if (std::fabs(s) <= kTol) return false;
    // The distance along the mitre at which it meets the edge of the band. For width 2 and a left
    // turn of 90 degrees at (10, 0), s is 0.707 and k 1.414, so the corners become (9, 1) and (11,
    // -1).
    const double k = (aws / 2) / s;
    a.c[2] = QeGePoint2d(v.x + mx * k, v.y + my * k);
    a.c[3] = QeGePoint2d(v.x - mx * k, v.y - my * k);
    return true;
  }
  const Rect b = plainRect(v, be, bws, bwe);
  // With changing widths the sides are not parallel to the middle line, so the corners are found
  // by crossing the matching sides of both bands.
  QeGePoint2d p, q;
  if (!intersectLines(a.c[0], a.c[3], b.c[0], b.c[3], p) || !intersectLines(a.c[1], a.c[2], b.c[1], b.c[2], q))
    return false;
  const double reach = std::max(std::hypot(p.x - v.x, p.y - v.y), std::hypot(q.x - v.x, q.y - v.y));
  // Corners two widths or more from the vertex are refused, so a slight angle between the sides
  // cannot throw them far away. Being negated, the test refuses NaN as well.
  if (!(reach / std::max(awe, bws) < 2.0)) return false;
  a.c[2] = q;
  a.c[3] = p;
  return true;
}

// Whether p lies within the side from a to b: by x, or by y when the side
// runs along y.
bool withinSide(const QeGePoint2d& p, const QeGePoint2d& a, const QeGePoint2d& b) {
  if (std::fabs(a.x - b.x) <= kTol) return p.y >= std::min(a.y, b.y) && p.y <= std::max(a.y, b.y);
  return p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x);
}

// Where the radial line from c through e meets the line's sides 0-3 (p)
// and 1-2 (q); false when the meeting points stray from the vertex v
// shared with the arc (beyond 2w, or their middle beyond w/4) or neither
// lies within its side.
bool radialJoin(const QeGePoint2d& c, const QeGePoint2d& e, const Rect& line, const QeGePoint2d& v, double w,
                QeGePoint2d& p, QeGePoint2d& q) {
  if (!intersectLines(c, e, line.c[0], line.c[3], p) || !intersectLines(c, e, line.c[1], line.c[2], q)) return false;
  // Sides nearly parallel to the radial line cross it far from the vertex; such corners are
  // refused.
  if (std::hypot(v.x - p.x, v.y - p.y) > 2 * w || std::hypot(v.x - q.x, v.y - q.y) > 2 * w) return false;
  if (std::hypot((p.x + q.x) / 2 - v.x, (p.y + q.y) / 2 - v.y) > w / 4) return false;
  return withinSide(p, line.c[0], line.c[3]) || withinSide(q, line.c[1], line.c[2]);
}

// One lightweight-polyline arc in its plane: its ends and bulge.
struct PlaneArc {
  QeGePoint2d start, end;
  double bulge = 0.0;
  QeGePoint2d centre(double z) const {
    const QeGiBulgeArc arc = qegiBulgeArc(start, end, bulge, z);
    return QeGePoint2d(arc.center.x, arc.center.y);
  }
};

// A wide line meeting an arc ends on the arc's radial line through its
// start, so that the two bands meet without a notch or an overlap.
bool lineArcJoin(Rect& line, const QeGePoint2d& lineEnd, double lws, double lwe, const PlaneArc& arc, double aws,
                 double awe, double z) {
  // Joins only bands of even width, and only a line that has a width at all; otherwise the square
  // end stays.
  if (std::fabs(lws - lwe) > kTol || std::fabs(aws - awe) > kTol || std::fabs(lwe) <= kTol) return false;
  QeGePoint2d p, q;
  if (!radialJoin(arc.centre(z), arc.start, line, lineEnd, std::max(lwe, aws), p, q)) return false;
  // The point on side 1-2 becomes corner 2 and the one on side 0-3 corner 3, which keeps the
  // rectangle from twisting.
  line.c[2] = q;
  line.c[3] = p;
  return true;
}

// The start corners of a wide line after an arc: on the arc's radial line
// through its end.
bool arcLineJoin(const PlaneArc& arc, double aws, double awe, const QeGePoint2d& lineStart,
                 const QeGePoint2d& lineEnd, double lws, double lwe, double z, QeGePoint2d corners[2]) {
  if (std::fabs(lws) <= kTol || std::fabs(lws - lwe) > kTol || std::fabs(aws - awe) > kTol) return false;
  const Rect line = plainRect(lineStart, lineEnd, lws, lwe);
  // Fills the corners in the order pendingCorner needs, side 0-3 first. They may be written even
  // when the result is false, so only the result says whether to use them.
  return radialJoin(arc.centre(z), arc.end, line, lineStart, lws, corners[0], corners[1]);
}

}  // namespace

// Draws one wide segment as a quad, or as a box when extruded. Its end is shaped here by the
// segment that follows; its start was shaped when the segment before it was drawn and arrives in
// pendingCorner.
void QeGiGeometrySimplifier::plineWideLine(PlineState& s, std::uint32_t i) {
  const QeGePoint2d a0 = s.vertex(i), a1 = s.vertex(i + 1);
  double ws = 0.0, we = 0.0;
  s.widths(i, ws, we);
  Rect r = plainRect(a0, a1, ws, we);
  const std::uint32_t n = s.next(i);
  bool joined = false;
  if (n != s.end && s.pline->segType(n) == QeGiPolyline::kLine) {
    double bws = 0.0, bwe = 0.0;
    s.widths(n, bws, bwe);
    joined = lineLineJoin(a0, a1, s.vertex(n + 1), ws, we, bws, bwe, s.constant, r);
  } else if (n != s.end && s.pline->segType(n) == QeGiPolyline::kArc) {
    double bws = 0.0, bwe = 0.0;
    s.widths(n, bws, bwe);
    // Shapes the end of the line only. Nothing is left for the next segment, because a wide arc is
    // built from its own samples.
    lineArcJoin(r, a1, ws, we, PlaneArc{s.vertex(n), s.vertex(n + 1), s.pline->getBulgeAt(n)}, bws, bwe, s.z);
  }
  // Must come after the joins, which compute from the plain rectangle, and before pending is set
  // for the next segment.
  if (s.pending) {
    r.c[0] = s.pendingCorner[0];
    r.c[1] = s.pendingCorner[1];
  }
  s.pending = joined;
  // Both lines share the mitre: corner 3 of this one is corner 0 of the next, and corner 2 is
  // corner 1, so there is no gap and no overlap.
  if (joined) {
    s.pendingCorner[0] = r.c[3];
    s.pendingCorner[1] = r.c[2];
  }
  QeGePoint3d corners[8];
  for (int k = 0; k < 4; ++k) corners[k] = s.world(r.c[k]);
  if (s.extruded) {
    for (int k = 0; k < 4; ++k) corners[k + 4] = corners[k] + s.extrusion;
    // Six faces of a count and four indexes each make 30 entries. Corners 0 to 3 are the base and
    // 4 to 7 the same corners raised by the extrusion.
    static const std::int32_t box[30] = {4, 0, 1, 2, 3, 4, 0, 1, 5, 4, 4, 4, 5, 6, 7,
                                         4, 2, 3, 7, 6, 4, 0, 3, 7, 4, 4, 1, 2, 6, 5};
    shellProc(8, corners, 30, box);
  } else {
    static const std::int32_t quad[5] = {4, 0, 1, 2, 3};
    shellProc(4, corners, 5, quad);
  }
}

void QeGiGeometrySimplifier::plineWideArc(PlineState& s, std::uint32_t i) {
  // Samples of the arc in the plane, offset radially by the widths.
  const QeGePoint2d p = s.vertex(i);
  const QeGiBulgeArc bulge = qegiBulgeArc(p, s.vertex(i + 1), s.pline->getBulgeAt(i), s.z);
  const QeGePoint3d center = bulge.center;
  const double r = bulge.radius;
  // Starts at the vertex, as the start vector runs from the centre to it; the axis carries the
  // direction of the bulge.
  QeGeCircArc3d arc(center, bulge.axis, QeGePoint3d(p.x, p.y, s.z) - center, r, 0.0, bulge.sweep);
  QeGePoint3dArray samples;
  sampleArc(arc, deviation(kCircleDeviation, s.toWorld * center), samples);
  double ws = 0.0, we = 0.0;
  s.widths(i, ws, we);
  // Wider than the diameter, the inner edge would pass the centre and come out on the other side.
  ws = std::min(ws, 2 * r);
  we = std::min(we, 2 * r);
  const std::size_t count = samples.size();
  if (count < 2) return;
  std::vector<QeGePoint3d> outer(count), inner(count);
  for (std::size_t k = 0; k < count; ++k) {
    const QeGeVector3d radial = samples[k] - center;
    // The half width goes evenly from start to end over the samples: widths 2 and 4 over five
    // samples give 1.5 in the middle.
    const double half = ws / 2 + static_cast<double>(k) * (we - ws) / 2 / static_cast<double>(count - 1);
    // The radial vector is r long, so this scales it to the half width.
    const QeGeVector3d shift = radial * (half / r);
    outer[k] = s.toWorld * (samples[k] + shift);
    inner[k] = s.toWorld * (samples[k] - shift);
  }
  // One quad between each two samples, sent through polygonProc so that fill, normal and extrusion
  // are treated as for other polygons.
  for (std::size_t k = 0; k + 1 < count; ++k) {
    const QeGePoint3d quad[4] = {outer[k], outer[k + 1], inner[k + 1], inner[k]};
    polygonProc(4, quad, s.hasNormal ? &s.normal : nullptr, s.extruded ? &s.extrusion : nullptr);
  }
}

// Draws the segments from `from` up to endIndex, or to the last when endIndex is 0. Thin segments
// gather in a run that goes out as one polyline; wide ones go out one by one. A new marker or a
// wide segment sends the run first, so the order of the output is that of the segments.
void QeGiGeometrySimplifier::plineProc(const QeGiPolyline& pline, const QeGeMatrix3d* transform,
                                       std::uint32_t from, std::uint32_t endIndex) {
  const std::uint32_t vertices = pline.numVerts();
  if (vertices == 0) return;
  PlineState s;
  s.pline = &pline;
  s.z = pline.elevation();
  QeGeVector3d n = pline.normal();
  // A normal of no length falls back to z, as no plane could be built from it.
  if (n.length() <= kTol) n = QeGeVector3d(0, 0, 1);
  s.toWorld = QeGeMatrix3d::planeToWorld(n);
  if (transform) s.toWorld = *transform * s.toWorld;
  if (std::fabs(pline.thickness()) > 1e-10) {
    // Thickness runs along the unit normal and its sign decides the direction. It is then carried
    // through the transform, which may flatten it to nothing, hence the length test after it.
    s.extrusion = n / n.length() * pline.thickness();
    if (transform) s.extrusion = *transform * s.extrusion;
    s.extruded = s.extrusion.length() > kTol;
  }
  s.normal = n;
  s.hasNormal = true;
  if (transform) {
    s.normal = (*transform * QeGeVector3d(1, 0, 0)).crossProduct(*transform * QeGeVector3d(0, 1, 0));
    s.hasNormal = s.normal.length() > kTol;
    if (s.hasNormal) s.normal = s.normal / s.normal.length();
  }
  // An open polyline has one segment less than vertices: five vertices give four, or five when
  // closed. A larger endIndex is cut to that.
  s.end = endIndex != 0 ? std::min(endIndex, pline.isClosed() ? vertices : vertices - 1)
                        : (pline.isClosed() ? vertices : vertices - 1);
  s.first = from;
  // A single vertex has no segment, so the loop below would draw nothing; it goes out as a
  // polyline of one point instead.
  if (vertices == 1 && endIndex == 0) {
    QeGePoint2d p;
    pline.getPointAt(0, p);
    const QeGePoint3d point = s.world(p);
    polylineProc(1, &point, s.hasNormal ? &s.normal : nullptr, s.extruded ? &s.extrusion : nullptr, -1);
    return;
  }
  // A polyline without widths counts as one of constant width zero, which makes its lines and arcs
  // thin.
  s.constant = std::fabs(pline.constantWidth()) > 1e-10 || !pline.hasWidth();
  s.width = pline.constantWidth();
  // The start corners of a wide line after an arc.
  auto afterArc = [&](std::uint32_t arc, std::uint32_t line) {
    double aws = 0.0, awe = 0.0, lws = 0.0, lwe = 0.0;
    s.widths(arc, aws, awe);
    s.widths(line, lws, lwe);
    return arcLineJoin(PlaneArc{s.vertex(arc), s.vertex(arc + 1), pline.getBulgeAt(arc)}, aws, awe, s.vertex(line),
                       s.vertex(line + 1), lws, lwe, s.z, s.pendingCorner);
  };
  // A closed polyline's first wide line starts on the mitre with its last,
  // or on the radial line of a last arc.
  if (pline.isClosed() && s.end > s.first && pline.segType(s.first) == QeGiPolyline::kLine &&
      pline.segType(s.end - 1) == QeGiPolyline::kArc) {
    // The last segment ends where the first begins, so its join has to be known before the first
    // is drawn.
    s.pending = afterArc(s.end - 1, s.first);
  } else if (pline.isClosed() && s.end > s.first && pline.segType(s.first) == QeGiPolyline::kLine &&
      pline.segType(s.end - 1) == QeGiPolyline::kLine) {
    const std::uint32_t last = s.end - 1;
    double aws = 0.0, awe = 0.0, bws = 0.0, bwe = 0.0;
    s.widths(last, aws, awe);
    s.widths(s.first, bws, bwe);
    // Built only for its end corners; the last segment itself is drawn in its turn and finds the
    // same mitre through next().
    Rect r = plainRect(s.vertex(last), s.vertex(last + 1), aws, awe);
    if (aws + awe > 0.0 &&
        lineLineJoin(s.vertex(last), s.vertex(last + 1), s.vertex(s.first + 1), aws, awe, bws, bwe, s.constant, r)) {
      s.pending = true;
      s.pendingCorner[0] = r.c[3];
      s.pendingCorner[1] = r.c[2];
    }
  }
  // Thin and wide segments switch the fill type to and fro; the scope puts the first value back
  // however the method is left.
  QeGiTraitsScope scope(m_context);
  s.savedFill = heldTraits() ? heldTraits()->fillType : kQeGiFillNever;
  const bool flat = m_renderMode < 2;
  const std::uint32_t drawingFlags = m_context ? m_context->drawingFlags() : 0;
  // A plot needs no per-segment markers: nothing picks from it.
  const QeGiContext* gi = m_context ? m_context->giContext() : nullptr;
  s.markers = m_context && (drawingFlags & 0x40) && !(gi && gi->isPlotGeneration());
  // With markers and thickness in modes 3 and up, thin lines share one mesh with a marker per
  // quad, instead of a polyline for each segment.
  s.strip = s.markers && s.extruded && m_renderMode >= 3;
  s.runMarker = static_cast<std::int32_t>(s.first) + 1;
  s.run.reserve(s.end + 1);

  // The run as a mesh of its points and the points raised by the
  // extrusion, each quad marked as its segment.
  auto sendStrip = [&](std::uint32_t i) {
    std::vector<QeGePoint3d> grid;
    std::vector<std::int32_t> quadMarkers;
    grid.reserve(2 * s.run.size());
    for (std::size_t k = 0; k < s.run.size(); ++k) {
      const QeGePoint3d& p = s.run[k];
      // The grid holds a base point and a raised one in turn, so the last base point is the one
      // before last.
      if (s.repeated && !grid.empty() && samePoint(grid[grid.size() - 2], p)) continue;
      // The quad ending at point k belongs to the segment that starts at point k - 1. With
      // runMarker 3 and a coincident vertex in between, points 1 and 3 give the markers 3 and 5,
      // and 4 is left out.
      if (!grid.empty()) quadMarkers.push_back(s.runMarker + static_cast<std::int32_t>(k) - 1);
      grid.push_back(p);
      grid.push_back(p + s.extrusion);
    }
    // Four entries are two points and so one quad; less than that leaves nothing to draw.
    if (grid.size() >= 4) {
      QeGiFaceData faces;
      faces.selectionMarkers = quadMarkers.data();
      meshProc(static_cast<std::int32_t>(grid.size() / 2), 2, grid.data(), nullptr, &faces, nullptr);
    }
    s.run.clear();
    s.repeated = false;
    // The next run starts with the segment after i, whose marker, counted from 1, is i + 2.
    s.runMarker = static_cast<std::int32_t>(i) + 2;
  };
  // Read by sendRun through its reference, so it must be set to the present segment before a run
  // is sent.
  std::uint32_t at = s.first;
  auto sendRun = [&]() {
    if (s.strip) {
      sendStrip(at);
      return;
    }
    if (!s.run.empty())
      polylineProc(static_cast<std::int32_t>(s.run.size()), s.run.data(), s.hasNormal ? &s.normal : nullptr,
                   s.extruded ? &s.extrusion : nullptr, s.runMarker);
    s.run.clear();
  };
  auto markerPoint = [&](std::uint32_t i) {
    // The run goes out before the marker changes, so its points are still drawn under the marker
    // of their own segment.
    sendRun();
    // False tells the loop to give up drawing altogether.
    if (aborted()) return false;
    if (m_context)
      qegiSetMarkerThroughContext(*m_context, static_cast<std::int32_t>(i) + 1, (drawingFlags & 0x80) != 0);
    else if (m_traits)
      m_traits->setSelectionMarker(static_cast<std::int32_t>(i) + 1);
    s.runMarker = static_cast<std::int32_t>(i) + 1;
    return true;
  };
  auto thinFill = [&]() {
    // A thin run encloses nothing to fill. Its fill is kept only where thickness makes it a wall
    // in modes 2 and up.
    if (s.savedFill == kQeGiFillAlways && (flat || !s.extruded)) scope.setFillType(kQeGiFillNever);
  };
  auto wideFill = [&]() {
    // Undoes what a thin segment before may have switched off, since wide segments are areas.
    if (s.savedFill == kQeGiFillAlways) scope.setFillType(kQeGiFillAlways);
  };

  for (std::uint32_t i = s.first; i < s.end; ++i) {
    at = i;
    const QeGiPolyline::SegType type = pline.segType(i);
    double ws = 0.0, we = 0.0;
    // Other kinds of segment have no band, so they keep widths of zero and count as thin.
    if (type == QeGiPolyline::kLine || type == QeGiPolyline::kArc) s.widths(i, ws, we);
    const bool wide = ws > 0.0 || we > 0.0;
    if (type == QeGiPolyline::kArc) {
      if (s.markers && !markerPoint(i)) return;
      if (wide) {
        // The thin points gathered so far must go out before the band. With markers markerPoint
        // has already sent them; otherwise it is done here.
        if (!s.markers) {
          sendRun();
          s.runMarker = static_cast<std::int32_t>(i) + 2;
          if (aborted()) return;
        }
        wideFill();
        plineWideArc(s, i);
      } else {
        thinFill();
        const QeGePoint2d p = s.vertex(i), q = s.vertex(i + 1);
        const QeGiBulgeArc bulge = qegiBulgeArc(p, q, pline.getBulgeAt(i), s.z);
        const QeGePoint3d center = bulge.center;
        const double r = bulge.radius;
        const QeGeVector3d axis = bulge.axis;
        const double sweep = bulge.sweep;
        const QeGeVector3d start = QeGePoint3d(p.x, p.y, s.z) - center;
        // The arc goes out whole instead of as samples, so the run before it is closed first and
        // the next one starts afresh at the arc's end.
        if (keepPlineArcs(drawingFlags)) {
          sendRun();
          const QeGePoint3d wc = s.toWorld * center;
          circularArcProc(wc, r, s.toWorld * axis, s.toWorld * start, sweep, kQeGiArcSimple,
                          s.extruded ? &s.extrusion : nullptr);
        } else {
          QeGeCircArc3d arc(center, axis, start, r, 0.0, sweep);
          QeGePoint3dArray samples;
          sampleArc(arc, deviation(kCircleDeviation, s.toWorld * center), samples);
          for (std::size_t k = 0; k < samples.size(); ++k) {
            const QeGePoint3d w = s.toWorld * samples[k];
            // The first sample falls on the end of the segment before it, which the run already
            // holds.
            if (!s.run.empty() && samePoint(s.run.back(), w)) continue;
            s.run.push_back(w);
          }
          // The ends are the vertices themselves.
          if (!s.run.empty()) s.run.back() = s.world(q);
        }
      }
      if (s.strip && !s.run.empty()) {
        // The arc's samples as one extruded polyline: the conveyor makes
        // the strip.
        polylineProc(static_cast<std::int32_t>(s.run.size()), s.run.data(), s.hasNormal ? &s.normal : nullptr,
                     &s.extrusion, -1);
        s.run.clear();
        s.repeated = false;
      }
      const std::uint32_t n = s.next(i);
      // Set anew after each arc, thin or wide, which also clears corners left from earlier.
      // afterArc says no for a line without width.
      s.pending = n != s.end && pline.segType(n) == QeGiPolyline::kLine && afterArc(i, n);
    } else if (type == QeGiPolyline::kLine) {
      // In a strip, thin lines need no marker of their own here, as the mesh carries one per quad.
      // A wide line always breaks the run.
      if (s.markers && (!s.strip || wide) && !markerPoint(i)) return;
      if (wide) {
        if (!s.markers) {
          sendRun();
          s.runMarker = static_cast<std::int32_t>(i) + 2;
          if (aborted()) return;
        }
        wideFill();
        plineWideLine(s, i);
      } else {
        thinFill();
        // A run that has points already ends at this vertex, so only a new one needs the start.
        if (s.run.empty()) s.run.push_back(s.world(s.vertex(i)));
        s.run.push_back(s.world(s.vertex(i + 1)));
        // Corners kept for a wide line are void once a thin one comes between.
        s.pending = false;
      }
    } else if (type == QeGiPolyline::kCoincident) {
      const QeGePoint3d w = s.world(s.vertex(i));
      if (s.strip) {
        // Kept, so that the strip's quads stay numbered by segment.
        if (s.run.empty()) s.run.push_back(w);
        s.run.push_back(w);
        // Tells sendStrip to look for the repeated point: it leaves out the quad of no width but
        // still counts the segment.
        s.repeated = true;
      } else if (s.run.empty() || !samePoint(s.run.back(), w)) {
        s.run.push_back(w);
      }
    }
  }
  // The last run has no segment after it to send it.
  sendRun();
}
