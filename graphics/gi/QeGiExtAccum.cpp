/*
 * Measures the primitives that reach it and grows one box, m_extents, in the coordinates they
 * arrive in. Curves, texts and shapes first build a box of their own, which merge sweeps along the
 * extrusion before adding it; meshes, images and ready boxes add their points directly. Primitives
 * left to the simplifier base come back in pieces through polylineOut and polygonOut. Text and
 * shapes need a draw context set beforehand to be measured, and getExtents reads the result at the
 * end.
 */
#include "graphics/gi/QeGiExtAccum.h"

#include <algorithm>
#include <cmath>

#include "geometry/QeGeCircArc3d.h"
#include "geometry/QeGeEllipArc3d.h"
#include "graphics/gi/QeGiContext.h"
#include "graphics/gi/QeGiModule.h"
#include "graphics/gi/QeGiPolyline.h"
#include "graphics/gi/QeGiRasterImage.h"

QE_GI_DEFINE_MEMBERS(QeGiExtAccum, QeGiConveyorNode, kQeGiClassExtAccum)

bool QeGiExtAccum::getExtents(QeGeExtents3d& extents) const {
  // Until something has been measured the box is invalid; the caller's extents are then left as
  // they were.
  if (!m_extents.isValidExtents()) return false;
  extents = m_extents;
  return true;
}

void QeGiExtAccum::addExtents(const QeGeExtents3d& extents) {
  if (extents.isValidExtents()) m_extents.addExt(extents);
}

// Sweeps the box along the extrusion and adds the result. A box from (0,0,0) to (1,1,0) with
// extrusion (0,0,5) also takes in (0,0,5) and (1,1,5), and so reaches z = 5. The box comes by
// value, so widening it does not touch the caller's copy. Extrusions no longer than 1e-10 count as
// none.
void QeGiExtAccum::merge(QeGeExtents3d box, const QeGeVector3d* extrusion) {
  if (!box.isValidExtents()) return;
  if (extrusion && extrusion->length() > 1e-10) {
    // Both corners before either is added: adding moves the maximum.
    const QeGePoint3d lo = box.minPoint() + *extrusion, hi = box.maxPoint() + *extrusion;
    box.addPoint(lo).addPoint(hi);
  }
  addExtents(box);
}

void QeGiExtAccum::polylineProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d*,
                                const QeGeVector3d* extrusion, std::int32_t) {
  if (count <= 0 || !points) return;
  QeGeExtents3d box;
  for (std::int32_t i = 0; i < count; ++i) box.addPoint(points[i]);
  merge(box, extrusion);
}

void QeGiExtAccum::polygonProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal,
                               const QeGeVector3d* extrusion) {
  polylineProc(count, points, normal, extrusion, -1);
}

// Pieces from the simplifier carry no extrusion here, so they are measured as bare points.
void QeGiExtAccum::polylineOut(std::int32_t count, const QeGePoint3d* points) {
  polylineProc(count, points, nullptr, nullptr, -1);
}

void QeGiExtAccum::polygonOut(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d*) {
  polylineProc(count, points, nullptr, nullptr, -1);
}

void QeGiExtAccum::meshProc(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices,
                            const QeGiEdgeData* edgeData, const QeGiFaceData* faceData, const QeGiVertexData*) {
  if (rows <= 0 || columns <= 0 || !vertices) return;
  auto at = [&](std::int32_t r, std::int32_t c) { return vertices[static_cast<std::int64_t>(r) * columns + c]; };
  // Outside render mode 0 the faces' visibility decides: a vertex counts only as a corner of a
  // visible face. Faces are numbered row by row with columns - 1 to a row, so in a mesh of 3 rows
  // and 4 columns the face at row 1, column 2 is number 5.
  if (renderMode() != 0 && faceData && faceData->visibility) {
    for (std::int32_t r = 0; r + 1 < rows; ++r)
      for (std::int32_t c = 0; c + 1 < columns; ++c) {
        if (!faceData->visibility[r * (columns - 1) + c]) continue;
        m_extents.addPoint(at(r, c)).addPoint(at(r, c + 1)).addPoint(at(r + 1, c + 1)).addPoint(at(r + 1, c));
      }
    return;
  }
  // In render mode 0 the edges' visibility decides instead. The running index e must follow the
  // order of the list: first the edges along the rows, then those down the columns, one column
  // after another. With 3 rows and 4 columns the first group takes 0 to 8 and the second 9 to 16.
  if (renderMode() == 0 && edgeData && edgeData->visibility) {
    std::int32_t e = 0;
    for (std::int32_t r = 0; r < rows; ++r)
      for (std::int32_t c = 0; c + 1 < columns; ++c, ++e)
        if (edgeData->visibility[e]) m_extents.addPoint(at(r, c)).addPoint(at(r, c + 1));
    for (std::int32_t c = 0; c < columns; ++c)
      for (std::int32_t r = 0; r + 1 < rows; ++r, ++e)
        if (edgeData->visibility[e]) m_extents.addPoint(at(r, c)).addPoint(at(r + 1, c));
    return;
  }
  // With no visibility list for the current mode every vertex counts. The product is taken in 64
  // bits, as two large 32-bit counts could overflow.
  const std::int64_t total = static_cast<std::int64_t>(rows) * columns;
  for (std::int64_t i = 0; i < total; ++i) m_extents.addPoint(vertices[i]);
}

void QeGiExtAccum::shellProc(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
                             const std::int32_t* faceList, const QeGiEdgeData*, const QeGiFaceData*,
                             const QeGiVertexData*) {
  if (vertexCount <= 0 || !vertices) return;
  QeGeExtents3d box;
  // The first vertex counts even if no face uses it, so a shell without a face list still measures
  // as a point.
  box.addPoint(vertices[0]);
  std::int32_t at = 0;
  while (faceList && at < faceListSize) {
    const std::int32_t count = faceList[at];
    // Widened before the sign is changed, because the lowest 32-bit value has no positive
    // counterpart in 32 bits. A loop that claims more indices than remain in the list ends the
    // walk.
    const std::int64_t n = count < 0 ? -static_cast<std::int64_t>(count) : count;
    // An empty entry holds no loop: the walk goes on after it.
    if (n > faceListSize - at - 1) break;
    // A negative count marks a hole, whose vertices are stepped over without being measured. In
    // 4,0,1,2,3,-3,4,5,6 the first loop adds vertices 0 to 3, the walk moves to place 5, and the
    // three indices of the hole are skipped.
    if (count > 0)
      for (std::int32_t k = 1; k <= n; ++k) {
        const std::int32_t index = faceList[at + k];
        // An index outside the vertex list measures nothing.
        if (index >= 0 && index < vertexCount) box.addPoint(vertices[index]);
      }
    at += static_cast<std::int32_t>(n) + 1;
  }
  addExtents(box);
}

void QeGiExtAccum::circleProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                              const QeGeVector3d* extrusion) {
  QeGeExtents3d box;
  QeGeCircArc3d(center, normal, radius).getGeomExtents(box);
  merge(box, extrusion);
}

void QeGiExtAccum::circle3ptProc(const QeGePoint3d& first, const QeGePoint3d& second, const QeGePoint3d& third,
                                 const QeGeVector3d* extrusion) {
  QeGeCircArc3d arc;
  int status = 0;
  arc.set(first, second, third, status);
  QeGeExtents3d box;
  // Three points give an arc, so the full circle is rebuilt from its centre, normal and radius. If
  // they define no circle, the points themselves are measured.
  if (status == 0)
    QeGeCircArc3d(arc.center(), arc.normal(), arc.radius()).getGeomExtents(box);
  else
    box.addPoint(first).addPoint(second).addPoint(third);
  merge(box, extrusion);
}

void QeGiExtAccum::circularArcProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                                   const QeGeVector3d& startVector, double sweep, std::int32_t arcType,
                                   const QeGeVector3d* extrusion) {
  // A negative sweep is turned into a positive one about the opposite axis, which covers the same
  // arc: from +X, -90 degrees about +Z and +90 degrees about -Z both end at -Y.
  const QeGeVector3d axis = sweep < 0.0 ? -normal : normal;
  QeGeExtents3d box;
  QeGeCircArc3d(center, axis, startVector, radius, 0.0, std::fabs(sweep)).getGeomExtents(box);
  // A sector is also bounded by its two radii, and the centre can lie outside the arc's own box:
  // an arc of radius 1 from 45 to 135 degrees spans y from about 0.71 to 1, while its centre is at
  // 0.
  if (arcType == kQeGiArcSector) box.addPoint(center);
  merge(box, extrusion);
}

void QeGiExtAccum::circularArc3ptProc(const QeGePoint3d& start, const QeGePoint3d& point, const QeGePoint3d& end,
                                      std::int32_t arcType, const QeGeVector3d* extrusion) {
  QeGeCircArc3d arc;
  int status = 0;
  arc.set(start, point, end, status);
  QeGeExtents3d box;
  if (status == 0) {
    arc.getGeomExtents(box);
    if (arcType == kQeGiArcSector) box.addPoint(arc.center());
  } else {
    box.addPoint(start).addPoint(point).addPoint(end);
  }
  merge(box, extrusion);
}

void QeGiExtAccum::ellipArcProc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints, std::int32_t arcType,
                                const QeGeVector3d* extrusion) {
  QeGeExtents3d box;
  arc.getGeomExtents(box);
  // Given end points are added to the arc's own box, as they need not coincide with its computed
  // ends. The array must hold two points.
  if (endPoints) box.addPoint(endPoints[0]).addPoint(endPoints[1]);
  if (arcType == kQeGiArcSector) box.addPoint(arc.center());
  merge(box, extrusion);
}

// Measures a text in its own coordinates, before it is placed. Returns false, with no output
// written, when there is no context to supply fonts. `measured` receives the box as the font gives
// it, while minPoint and maxPoint may afterwards be replaced by the line box.
bool qegiComputeTextBox(const QeGiConveyorContext* context, const QeGiTextStyle& style, const QeString& message,
                        std::int32_t length, bool raw, QeGePoint3d& minPoint, QeGePoint3d& maxPoint,
                        QeGePoint3d* measured, QeGePoint3d* endPoint) {
  const QeGiContext* gi = context ? context->giContext() : nullptr;
  if (!gi) return false;
  // A negative length means the whole message; a longer one is cut to the message, so that no
  // character past its end is read.
  const std::int32_t count = length < 0 ? message.length() : std::min<std::int32_t>(length, message.length());
  QeGePoint3d end(0.0, 0.0, 0.0);
  minPoint = maxPoint = QeGePoint3d(0.0, 0.0, 0.0);
  gi->textExtents(style, message.c_str(), count, raw ? 4u : 0u, minPoint, maxPoint, &end);
  if (measured) {
    measured[0] = minPoint;
    measured[1] = maxPoint;
  }
  double underline = 0.0, overline = 0.0;
  // For fonts other than SHX the box becomes the band between underline and overline, from 0 to
  // the end point's x, so its height no longer depends on which letters occur. A text that
  // measured as nothing keeps its empty box, which addLocalBox then ignores.
  if (!(style.styleFlags & QeGiTextStyle::kShxFont) && (maxPoint - minPoint).length() > 1e-10 &&
      gi->fontLinePositions(style, underline, overline)) {
    minPoint = QeGePoint3d(0.0, underline, minPoint.z);
    maxPoint = QeGePoint3d(end.x, overline, maxPoint.z);
  }
  if (endPoint) *endPoint = end;
  return true;
}

void QeGiExtAccum::textProc(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& up,
                            const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style,
                            const QeGeVector3d* extrusion) {
  QeGePoint3d lo, hi;
  // Without a draw context there are no fonts to measure with: the text
  // counts by its position.
  if (!qegiComputeTextBox(drawContext(), style, message, length, raw, lo, hi)) {
    m_extents.addPoint(position);
    return;
  }
  const QeGeVector3d box[2] = {lo.asVector(), hi.asVector()};
  addLocalBox(position, direction, up, style, box, extrusion);
}

void QeGiExtAccum::textProc2(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& up,
                             const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style,
                             const QeGeVector3d* extrusion, const QeGeVector3d* box) {
  // A box is used only if its minimum does not exceed its maximum on each axis; otherwise the text
  // is measured afresh. A usable box needs no fonts, so it works without a draw context too.
  if (!box || box[0].x > box[1].x || box[0].y > box[1].y || box[0].z > box[1].z) {
    textProc(position, direction, up, message, length, raw, style, extrusion);
    return;
  }
  addLocalBox(position, direction, up, style, box, extrusion);
}

void QeGiExtAccum::shapeProc(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& up,
                             std::int32_t shapeNumber, const QeGiTextStyle& style, const QeGeVector3d* extrusion) {
  const QeGiConveyorContext* context = drawContext();
  const QeGiContext* gi = context ? context->giContext() : nullptr;
  if (!gi) {
    m_extents.addPoint(position);
    return;
  }
  QeGePoint3d lo(0.0, 0.0, 0.0), hi(0.0, 0.0, 0.0);
  gi->shapeExtents(style, shapeNumber, lo, hi);
  const QeGeVector3d box[2] = {lo.asVector(), hi.asVector()};
  addLocalBox(position, direction, up, style, box, extrusion);
}

// Places a box given in text coordinates by position, direction, up vector and style, then
// measures the four resulting corners, so turned or slanted text is enclosed as it stands.
void QeGiExtAccum::addLocalBox(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& up,
                               const QeGiTextStyle& style, const QeGeVector3d box[2], const QeGeVector3d* extrusion) {
  // A text or shape of no size adds nothing.
  if ((box[1] - box[0]).length() <= 1e-10) return;
  QeGePoint3d corners[4];
  textBoxCorners(position, direction, up, QeString(), 0, true, style, box, corners);
  QeGeExtents3d local;
  for (const QeGePoint3d& c : corners) local.addPoint(c);
  merge(local, extrusion);
}

void QeGiExtAccum::rasterImageProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                                   const QeGiRasterImage* image, const QeGePoint2d* boundary,
                                   std::uint32_t boundaryCount, bool, double, double, double) {
  if (!image) return;
  const double w = image->widthInPixels(), h = image->heightInPixels();
  // Maps pixel coordinates, whose y runs down from the top and whose whole numbers are pixel
  // centres, to the image plane; u and v are the steps of one pixel. For 100 by 50 pixels, (-0.5,
  // -0.5) gives origin + 50v, the top left corner, and (99.5, 49.5) gives origin + 100u, the
  // bottom right.
  auto place = [&](double x, double y) { return origin + v * h + u * (x + 0.5) - v * (y + 0.5); };
  if (!boundary || boundaryCount == 0) {
    m_extents.addPoint(place(-0.5, -0.5)).addPoint(place(w - 0.5, h - 0.5));
    m_extents.addPoint(place(-0.5, h - 0.5)).addPoint(place(w - 0.5, -0.5));
    return;
  }
  // Two points are opposite corners of a rectangle. All four corners are added, because in a
  // turned image the other two may reach further.
  if (boundaryCount == 2) {
    const QeGePoint2d& p = boundary[0];
    const QeGePoint2d& q = boundary[1];
    m_extents.addPoint(place(p.x, p.y)).addPoint(place(q.x, q.y)).addPoint(place(p.x, q.y)).addPoint(place(q.x, p.y));
    return;
  }
  for (std::uint32_t k = 0; k < boundaryCount; ++k) m_extents.addPoint(place(boundary[k].x, boundary[k].y));
}

void QeGiExtAccum::extentsBoxProc(const QeGePoint3d* corners, bool) {
  if (corners) m_extents.addPoint(corners[0]).addPoint(corners[1]);
}

// The simplifier is given the accumulator's own m_context, wrapped around the caller's. Null is
// passed on as null rather than wrapped, since textProc and shapeProc take a null context as the
// sign that nothing can be measured.
void QeGiExtAccum::setDrawContext(QeGiConveyorContext* context) {
  if (!context) {
    QeGiGeometrySimplifier::setDrawContext(nullptr);
    return;
  }
  m_context.setWrapped(context);
  QeGiGeometrySimplifier::setDrawContext(&m_context);
}

void QeGiExtAccum::plineProc(const QeGiPolyline& pl, const QeGeMatrix3d* transform, std::uint32_t from,
                             std::uint32_t endIndex) {
  const std::uint32_t vertices = pl.numVerts();
  if (vertices == 0) return;
  // Whether the polyline has real width decides the path: a thin one is measured here segment by
  // segment, without sampling its arcs.
  bool wide = pl.hasWidth() || std::fabs(pl.constantWidth()) > 1e-10;
  if (wide && pl.hasWidth() && std::fabs(pl.constantWidth()) <= 1e-10) {
    // Per-vertex widths that are all zero draw thin.
    wide = false;
    for (std::uint32_t i = 0; i < vertices && !wide; ++i) {
      double s = 0.0, e = 0.0;
      pl.getWidthsAt(i, s, e);
      wide = s > 0.0 || e > 0.0;
    }
  }
  // Wide polylines, and those of a single vertex, go to the simplifier.
  if (wide || vertices == 1) {
    QeGiGeometrySimplifier::plineProc(pl, transform, from, endIndex);
    return;
  }
  // Counts segments, not vertices: four vertices make three segments when open and four when
  // closed, the last running from vertex 3 back to 0. An endIndex of 0 means up to the last
  // segment, and a larger one is cut to it.
  const std::uint32_t last = pl.isClosed() ? vertices : vertices - 1;
  const std::uint32_t end = endIndex == 0 ? last : std::min(endIndex, last);
  QeGeVector3d n = pl.normal();
  if (n.length() <= 1e-10) n = QeGeVector3d(0, 0, 1);
  QeGeMatrix3d toStage = QeGeMatrix3d::planeToWorld(n);
  // The vertices are first taken from the polyline's plane to the world and only then through the
  // caller's transform, so the order of the product matters.
  if (transform) toStage = *transform * toStage;
  const double z = pl.elevation();
  QeGeExtents3d box;
  auto place = [&](std::uint32_t i) {
    QeGePoint2d p;
    // The remainder brings the closing segment's end back to vertex 0.
    pl.getPointAt(i % vertices, p);
    return toStage * QeGePoint3d(p.x, p.y, z);
  };
  for (std::uint32_t i = from; i < end; ++i) {
    const QeGiPolyline::SegType type = pl.segType(i);
    if (type == QeGiPolyline::kLine) {
      box.addPoint(place(i)).addPoint(place(i + 1));
    } else if (type == QeGiPolyline::kCoincident) {
      box.addPoint(place(i));
    } else if (type == QeGiPolyline::kArc) {
      QeGePoint2d p, q;
      pl.getPointAt(i, p);
      pl.getPointAt((i + 1) % vertices, q);
      const QeGiBulgeArc bulge = qegiBulgeArc(p, q, pl.getBulgeAt(i), z);
      QeGeCircArc3d arc(bulge.center, bulge.axis, QeGePoint3d(p.x, p.y, z) - bulge.center, bulge.radius, 0.0,
                        bulge.sweep);
      // The arc is built in the plane of the polyline and moved before it is measured; a box taken
      // in the plane and then turned would come out too large.
      arc.transformBy(toStage);
      QeGeExtents3d arcBox;
      arc.getGeomExtents(arcBox);
      if (arcBox.isValidExtents()) box.addExt(arcBox);
    }
  }
  QeGeVector3d extrusion;
  const bool extruded = std::fabs(pl.thickness()) > 1e-10;
  // Dividing by the length of the untransformed normal keeps the transform's scale in the
  // thickness: normal (0,0,2), thickness 3 and a scaling by 2 give (0,0,4) / 2 * 3 = (0,0,6).
  if (extruded) extrusion = (transform ? *transform * n : n) / n.length() * pl.thickness();
  merge(box, extruded ? &extrusion : nullptr);
}
