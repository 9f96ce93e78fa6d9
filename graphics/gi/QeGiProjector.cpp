/*
 * Flattens geometry onto a plane along the plane's normal and passes the result to destination().
 * setPlane prepares the unit normal and the matrix; the callbacks then move points with
 * projectPoint and directions with projectVector. Circles and arcs tilted to the plane change kind
 * on the way: sendEllipse turns them into ellipses, or into a single point when no size is left.
 * Projected points, vertex normals and the extrusion sit in members that later calls refill, so
 * pointers into them serve the current downstream call and must not be kept.
 */
#include "graphics/gi/QeGiProjector.h"

#include <cmath>

#include "geometry/QeGeBoundBlock3d.h"
#include "geometry/QeGeCircArc3d.h"
#include "geometry/QeGeEllipArc3d.h"
#include "geometry/QeGeNurbCurve3d.h"
#include "graphics/gi/QeGiModule.h"

namespace {
// Serves both as an absolute length, at or below which a vector counts as zero, and, multiplied by
// a length, as a relative limit for angles and axis ratios.
constexpr double kTol = 1e-10;
constexpr double kTwoPi = 6.283185307179586;
// What the three-point circle answers for points on one line.
constexpr int kCollinear = 8;
}  // namespace

QE_GI_DEFINE_MEMBERS(QeGiXYProjector, QeGiConveyorNode, kQeGiClassXYProjector)
QE_GI_DEFINE_MEMBERS(QeGiPlaneProjector, QeGiConveyorNode, kQeGiClassPlaneProjector)

QeGiProjection::QeGiProjection() { setPlane(QeGePoint3d(0, 0, 0), QeGeVector3d(0, 0, 1)); }

// Accepts a normal of any length above the tolerance; a shorter one is replaced by +Z, which
// avoids a division by zero.
void QeGiProjection::setPlane(const QeGePoint3d& origin, const QeGeVector3d& normal) {
  m_normal = normal.length() > kTol ? normal / normal.length() : QeGeVector3d(0, 0, 1);
  // p - ((p - o) . n) n, as a matrix.
  const double n[3] = {m_normal.x, m_normal.y, m_normal.z};
  // d is the plane's signed distance from the world origin along the unit normal. Origin (0, 0, 5)
  // with normal (0, 0, 2) gives n = (0, 0, 1) and d = 5, so the point (3, 4, 9) lands on (3, 4,
  // 5).
  const double d = origin.asVector().dotProduct(m_normal);
  QeGeMatrix3d m;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m(i, j) = (i == j ? 1.0 : 0.0) - n[i] * n[j];
    m(i, 3) = d * n[i];
  }
  m_matrix = m;
}

// The plane is kept as given, while the matrix and unit normal are derived from it. Change them
// together, or the stored plane and the projection would disagree.
void QeGiPlaneProjectorImpl::setProjectionPlane(const QeGePlane& plane) {
  m_plane = plane;
  setPlane(plane.pointOnPlane(), plane.normal());
}

// True when the normal is parallel to the projection direction in either sense, the case in which
// a circle keeps its shape. The cross product's length is the normal's length times the sine of
// the angle, so scaling the limit by that length makes the test independent of size. A zero normal
// answers false.
bool QeGiProjection::alongProjection(const QeGeVector3d& normal) const {
  const double length = normal.length();
  if (length <= kTol) return false;
  return normal.crossProduct(m_normal).length() <= kTol * length;
}

// The answer points to a member that the next call overwrites. An extrusion that vanishes in the
// plane becomes null, meaning none: on the XY plane (0, 0, 5) gives null and (3, 0, 5) gives (3,
// 0, 0).
const QeGeVector3d* QeGiProjection::projectExtrusion(const QeGeVector3d* extrusion) {
  if (!extrusion) return nullptr;
  m_extrusion = projectVector(*extrusion);
  return m_extrusion.length() > kTol ? &m_extrusion : nullptr;
}

// Refills the shared point buffer, so an earlier result is invalid after the next call. A null
// array or a count of zero or less leaves the buffer empty.
const QeGePoint3d* QeGiProjection::projectPoints(std::int32_t count, const QeGePoint3d* points) {
  m_points.clear();
  for (std::int32_t i = 0; points && i < count; ++i) m_points.push_back(projectPoint(points[i]));
  return m_points.data();
}

void QeGiProjection::plineProc(const QeGiPolyline& polyline, const QeGeMatrix3d* transform,
                                       std::uint32_t from, std::uint32_t count) {
  // The caller's transform applies first and the projection last; swapping the factors would move
  // points off the plane again. The polyline itself goes on unchanged, with the flattening carried
  // by the matrix alone.
  const QeGeMatrix3d combined = transform ? m_matrix * *transform : m_matrix;
  destination().plineProc(polyline, &combined, from, count);
}

// The incoming normal is dropped and null sent in its place.
void QeGiProjection::polylineProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d*,
                                          const QeGeVector3d* extrusion, std::int32_t marker) {
  const QeGeVector3d* e = projectExtrusion(extrusion);
  destination().polylineProc(count, projectPoints(count, points), nullptr, e, marker);
}

void QeGiProjection::polygonProc(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d*,
                                         const QeGeVector3d* extrusion) {
  const QeGeVector3d* e = projectExtrusion(extrusion);
  destination().polygonProc(count, projectPoints(count, points), nullptr, e);
}

void QeGiProjection::xlineProc2(const QeGePoint3d& a, const QeGePoint3d& b) {
  destination().xlineProc2(projectPoint(a), projectPoint(b));
}

void QeGiProjection::rayProc2(const QeGePoint3d& a, const QeGePoint3d& b) {
  destination().rayProc2(projectPoint(a), projectPoint(b));
}

void QeGiProjection::xlineProc(const QeGePoint3d& point, const QeGeVector3d& direction) {
  destination().xlineProc(projectPoint(point), projectVector(direction));
}

void QeGiProjection::rayProc(const QeGePoint3d& point, const QeGeVector3d& direction) {
  destination().rayProc(projectPoint(point), projectVector(direction));
}

void QeGiProjection::meshProc(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices,
                                      const QeGiEdgeData* edgeData, const QeGiFaceData* faceData,
                                      const QeGiVertexData* vertexData) {
  if (rows <= 0 || columns <= 0 || !vertices) return;
  // The product is formed in 64 bits because two valid 32-bit counts can overflow: 50000 by 50000
  // is 2500000000 vertices, which exceeds the limit and drops the mesh.
  const std::int64_t total = static_cast<std::int64_t>(rows) * columns;
  if (total > 0x7FFFFFFF) return;
  projectPoints(static_cast<std::int32_t>(total), vertices);
  QeGiVertexData vertexCopy;
  if (vertexData) {
    // A shallow copy lets the normals pointer be replaced without touching the caller's data; the
    // other pointers still refer to the caller's arrays.
    vertexCopy = *vertexData;
    if (vertexData->normals) {
      m_normals.clear();
      for (std::int64_t i = 0; i < total; ++i) m_normals.push_back(oriented(vertexData->normals[i]));
      vertexCopy.normals = m_normals.data();
    }
  }
  QeGiFaceData faceCopy;
  std::vector<QeGeVector3d> faceNormals;
  if (faceData) {
    faceCopy = *faceData;
    if (faceData->normals) {
      // A grid has one face fewer than vertices in each direction: 3 rows of 4 vertices have 2 * 3
      // = 6 faces. A single row or column has none.
      const std::int64_t faces = static_cast<std::int64_t>(rows - 1) * (columns - 1);
      for (std::int64_t i = 0; i < faces; ++i) faceNormals.push_back(oriented(faceData->normals[i]));
      faceCopy.normals = faceNormals.data();
    }
  }
  destination().meshProc(rows, columns, m_points.data(), edgeData, faceData ? &faceCopy : nullptr,
                          vertexData ? &vertexCopy : nullptr);
}

void QeGiProjection::shellProc(std::int32_t count, const QeGePoint3d* vertices, std::int32_t faceListSize,
                                       const std::int32_t* faceList, const QeGiEdgeData* edgeData,
                                       const QeGiFaceData* faceData, const QeGiVertexData* vertexData) {
  projectPoints(count, vertices);
  QeGiVertexData vertexCopy;
  if (vertexData) {
    vertexCopy = *vertexData;
    if (vertexData->normals) {
      m_normals.clear();
      for (std::int32_t i = 0; i < count; ++i) m_normals.push_back(oriented(vertexData->normals[i]));
      vertexCopy.normals = m_normals.data();
    }
  }
  QeGiFaceData faceCopy;
  // Local storage is enough here, since it outlives the downstream call at the end of the method.
  std::vector<QeGeVector3d> faceNormals;
  if (faceData) {
    faceCopy = *faceData;
    if (faceData->normals && faceList) {
      // Each face list entry is a count followed by that many vertex indices, and a negative count
      // adds a loop to a face without starting one. The list 4,0,1,2,3,-3,4,5,6,3,0,1,2 therefore
      // holds two faces and needs two normals.
      std::int32_t faces = 0;
      for (std::int32_t at = 0; at < faceListSize;) {
        const std::int32_t n = std::abs(faceList[at]);
        // An empty entry holds no face: the count goes on after it.
        if (faceList[at] > 0) ++faces;
        at += n + 1;
      }
      for (std::int32_t i = 0; i < faces; ++i) faceNormals.push_back(oriented(faceData->normals[i]));
      faceCopy.normals = faceNormals.data();
    }
  }
  destination().shellProc(count, m_points.data(), faceListSize, faceList, edgeData, faceData ? &faceCopy : nullptr,
                           vertexData ? &vertexCopy : nullptr);
}

// Angles are measured from start, so the sweep begins there and runs counter-clockwise about
// normal. Callers with a clockwise arc have to flip the normal and pass a positive sweep. Given
// ends must already be projected, as they are passed on as they stand.
void QeGiProjection::sendEllipse(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                                         const QeGeVector3d& start, double sweep, std::int32_t arcType,
                                         const QeGePoint3d* ends, const QeGeVector3d* extrusion) {
  // The circle c + r(u cos t + v sin t) projects onto c' + a cos t + b sin t
  // with conjugate semi-diameters a and b; its principal axes follow.
  QeGeVector3d n = normal / normal.length();
  // Only the part of start square to the normal counts. If start runs along the normal, any
  // perpendicular direction serves as angle zero.
  QeGeVector3d u = start - n * start.dotProduct(n);
  if (u.length() <= kTol) u = n.perpVector();
  u = u / u.length();
  const QeGeVector3d v = n.crossProduct(u);
  const QeGeVector3d a = projectVector(u * radius);
  const QeGeVector3d b = projectVector(v * radius);
  // t0 is the angle at which a cos t + b sin t is longest, so major is never shorter than minor
  // apart from rounding. With a = (1, 0) and b = (0, 2) it is half of atan2(0, -3), that is pi/2,
  // giving major (0, 2) and minor (-1, 0).
  const double t0 = 0.5 * std::atan2(2.0 * a.dotProduct(b), a.dotProduct(a) - b.dotProduct(b));
  QeGeVector3d major = a * std::cos(t0) + b * std::sin(t0);
  QeGeVector3d minor = b * std::cos(t0) - a * std::sin(t0);
  double majorRadius = major.length();
  double minorRadius = minor.length();
  if (majorRadius <= kTol) {
    // Seen along the plane of a point-sized circle.
    const QeGePoint3d p = projectPoint(center);
    destination().polylineProc(1, &p, nullptr, projectExtrusion(extrusion), -1);
    return;
  }
  const QeGeVector3d majorAxis = major / majorRadius;
  // Seen edge-on the ellipse is flat: its minor axis lies in the plane,
  // square to the major one.
  QeGeVector3d minorAxis = minorRadius > kTol * majorRadius ? minor / minorRadius : m_normal.crossProduct(majorAxis);
  // The radius is cleared after the axis has been chosen, so a rounding residue does not pass for
  // a real width.
  if (minorRadius <= kTol * majorRadius) minorRadius = 0.0;
  // Keep the turning sense of the circle: t runs from a towards b.
  if (majorAxis.crossProduct(minorAxis).dotProduct(a.crossProduct(b)) < 0.0) minorAxis = -minorAxis;
  // Angles now count from the major axis, which lies at t0 in the old measure. In the example
  // above the start is -pi/2, which leads back to a = (1, 0).
  const double startAngle = -t0;
  const QeGeEllipArc3d ellipse(projectPoint(center), majorAxis, minorAxis, majorRadius, minorRadius, startAngle,
                               startAngle + sweep);
  const QeGeVector3d* e = projectExtrusion(extrusion);
  if (ends) {
    destination().ellipArcProc(ellipse, ends, arcType, e);
  } else {
    destination().ellipArcProc(ellipse, nullptr, arcType, e);
  }
}

void QeGiProjection::circleProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                                        const QeGeVector3d* extrusion) {
  // A circle parallel to the plane keeps its radius and stays a circle. Tilted by 60 degrees,
  // radius 5 becomes an ellipse with radii 5 and 2.5.
  if (alongProjection(normal)) {
    destination().circleProc(projectPoint(center), radius, oriented(normal), projectExtrusion(extrusion));
    return;
  }
  if (std::fabs(radius) <= kTol) {
    const QeGePoint3d p = projectPoint(center);
    destination().polylineProc(1, &p, nullptr, projectExtrusion(extrusion), -1);
    return;
  }
  // A full circle has no start of its own, so an arbitrary perpendicular is taken, and both ends
  // are the same projected point.
  const QeGeVector3d start = normal.perpVector();
  const QeGePoint3d first = projectPoint(center + start / start.length() * radius);
  const QeGePoint3d ends[2] = {first, first};
  sendEllipse(center, radius, normal, start, kTwoPi, 2, ends, extrusion);
}

void QeGiProjection::circle3ptProc(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c,
                                           const QeGeVector3d* extrusion) {
  QeGeCircArc3d arc;
  int status = 0;
  arc.set(a, b, c, status);
  if (status != 0) {
    // Collinear points stay a polyline of the three; any other failure
    // leaves the first point alone.
    const QeGePoint3d points[3] = {a, b, c};
    const QeGeVector3d* e = projectExtrusion(extrusion);
    // All three points are projected, but the count decides how many the receiver reads.
    destination().polylineProc(status == kCollinear ? 3 : 1, projectPoints(3, points), nullptr, e, -1);
    return;
  }
  // The parallel case is not singled out here: such a circle leaves as an ellipse with equal
  // radii. Its angle zero is at the first point.
  sendEllipse(arc.center(), arc.radius(), arc.normal(), a - arc.center(), kTwoPi, 2, nullptr, extrusion);
}

void QeGiProjection::circularArcProc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                                             const QeGeVector3d& startVector, double sweep, std::int32_t arcType,
                                             const QeGeVector3d* extrusion) {
  // In a parallel plane the radius and sweep hold, so the arc goes on as a circular arc.
  if (alongProjection(normal)) {
    destination().circularArcProc(projectPoint(center), radius, oriented(normal), projectVector(startVector), sweep,
                                   arcType, projectExtrusion(extrusion));
    return;
  }
  // A negative sweep turns the other way about the normal.
  sendEllipse(center, radius, sweep < 0.0 ? -normal : normal, startVector, std::fabs(sweep), arcType, nullptr,
              extrusion);
}

void QeGiProjection::circularArc3ptProc(const QeGePoint3d& start, const QeGePoint3d& point,
                                                const QeGePoint3d& end, std::int32_t arcType,
                                                const QeGeVector3d* extrusion) {
  QeGeCircArc3d arc;
  int status = 0;
  arc.set(start, point, end, status);
  if (status != 0) {
    const QeGePoint3d points[3] = {start, point, end};
    const QeGeVector3d* e = projectExtrusion(extrusion);
    // Without a circle through the points, arc type 0 stays an open polyline and the other types
    // become a closed polygon.
    if (arcType == 0)
      destination().polylineProc(3, projectPoints(3, points), nullptr, e, -1);
    else
      destination().polygonProc(3, projectPoints(3, points), nullptr, e);
    return;
  }
  // The ends come from the given points, not from the computed angles, so they carry no rounding
  // from the circle fit.
  const QeGePoint3d ends[2] = {projectPoint(start), projectPoint(end)};
  sendEllipse(arc.center(), arc.radius(), arc.normal(), start - arc.center(), arc.endAng() - arc.startAng(), arcType,
              ends, extrusion);
}

void QeGiProjection::ellipArcProc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints,
                                          std::int32_t arcType, const QeGeVector3d* extrusion) {
  // The same parametrisation: centre and both axes projected.
  const QeGeVector3d a = projectVector(arc.majorAxis() * arc.majorRadius());
  const QeGeVector3d b = projectVector(arc.minorAxis() * arc.minorRadius());
  // The projected axes are in general no longer square to each other, so the principal axes are
  // found again as in sendEllipse. The parameter shifts by t0, which is why both angles below are
  // reduced by it.
  const double t0 = 0.5 * std::atan2(2.0 * a.dotProduct(b), a.dotProduct(a) - b.dotProduct(b));
  const QeGeVector3d major = a * std::cos(t0) + b * std::sin(t0);
  const QeGeVector3d minor = b * std::cos(t0) - a * std::sin(t0);
  const double R = major.length(), r = minor.length();
  const QeGeVector3d* e = projectExtrusion(extrusion);
  if (R <= kTol) {
    const QeGePoint3d p = projectPoint(arc.center());
    destination().polylineProc(1, &p, nullptr, e, -1);
    return;
  }
  // An ellipse seen edge-on has no usable minor direction; the cross product supplies a unit one
  // in the plane, and the radius passed below is then zero.
  QeGeVector3d minorAxis = r > kTol * R ? minor / r : m_normal.crossProduct(major / R);
  if ((major / R).crossProduct(minorAxis).dotProduct(a.crossProduct(b)) < 0.0) minorAxis = -minorAxis;
  const QeGeEllipArc3d projected(projectPoint(arc.center()), major / R, minorAxis, R, r > kTol * R ? r : 0.0,
                                 arc.startAng() - t0, arc.endAng() - t0);
  // Filled and sent only if the caller gave end points; otherwise the receiver gets null too.
  QeGePoint3d ends[2];
  if (endPoints) {
    ends[0] = projectPoint(endPoints[0]);
    ends[1] = projectPoint(endPoints[1]);
  }
  destination().ellipArcProc(projected, endPoints ? ends : nullptr, arcType, e);
}

void QeGiProjection::nurbsProc(const QeGeNurbCurve3d& curve) {
  QeGeNurbCurve3d copy(curve);
  // Transforming the copy projects the curve exactly, because a NURBS curve follows its control
  // points under an affine map. The caller's curve is const and stays as it was.
  copy.transformBy(m_matrix);
  destination().nurbsProc(copy);
}

void QeGiProjection::textProc(const QeGePoint3d& position, const QeGeVector3d& direction,
                                      const QeGeVector3d& up, const QeString& message, std::int32_t length, bool raw,
                                      const QeGiTextStyle& style, const QeGeVector3d* extrusion) {
  // Direction and up are not normalised again, so tilted text is foreshortened: an up vector at 60
  // degrees to the plane keeps half its length.
  destination().textProc(projectPoint(position), projectVector(direction), projectVector(up), message, length, raw,
                          style, projectExtrusion(extrusion));
}

void QeGiProjection::textProc2(const QeGePoint3d& position, const QeGeVector3d& direction,
                                       const QeGeVector3d& up, const QeString& message, std::int32_t length,
                                       bool raw, const QeGiTextStyle& style, const QeGeVector3d* extrusion,
                                       const QeGeVector3d* box) {
  destination().textProc2(projectPoint(position), projectVector(direction), projectVector(up), message, length, raw,
                           style, projectExtrusion(extrusion), box);
}

void QeGiProjection::shapeProc(const QeGePoint3d& position, const QeGeVector3d& direction,
                                       const QeGeVector3d& up, std::int32_t shape, const QeGiTextStyle& style,
                                       const QeGeVector3d* extrusion) {
  destination().shapeProc(projectPoint(position), projectVector(direction), projectVector(up), shape, style,
                           projectExtrusion(extrusion));
}

void QeGiProjection::rasterImageProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                                             const QeGiRasterImage* image, const QeGePoint2d* boundary,
                                             std::uint32_t boundaryCount, bool transparency, double brightness,
                                             double contrast, double fade) {
  // Only the placement in space is projected; the two-dimensional boundary goes on as given.
  destination().rasterImageProc(projectPoint(origin), projectVector(u), projectVector(v), image, boundary,
                                 boundaryCount, transparency, brightness, contrast, fade);
}

void QeGiProjection::metafileProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                                          const QeGiMetafile* metafile, bool dcAligned, bool allowClipping) {
  destination().metafileProc(projectPoint(origin), projectVector(u), projectVector(v), metafile, dcAligned,
                              allowClipping);
}

void QeGiProjection::extentsBoxProc(const QeGePoint3d* corners, bool transformed) {
  // Without corners, or with transformed false, the call goes on untouched.
  if (!corners || !transformed) {
    destination().extentsBoxProc(corners, transformed);
    return;
  }
  const QeGePoint3d a = projectPoint(corners[0]), b = projectPoint(corners[1]);
  const QeGePoint3d box[2] = {QeGePoint3d(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)),
                              QeGePoint3d(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z))};
  destination().extentsBoxProc(box, true);
}

// The base moves as a point and the sides as vectors, so the plane's offset enters once. A side
// along the normal shrinks to zero and leaves a flat block.
QeGeBoundBlock3d QeGiProjection::projectBlock(const QeGeBoundBlock3d& block) const {
  QeGePoint3d base;
  QeGeVector3d sides[3];
  block.get(base, sides[0], sides[1], sides[2]);
  return QeGeBoundBlock3d(projectPoint(base), projectVector(sides[0]), projectVector(sides[1]),
                          projectVector(sides[2]));
}

bool QeGiProjection::regionOutsideProc(std::int32_t value, const QeGePoint3d& point,
                                               const QeGeBoundBlock3d* block) {
  // A null block stays null for the receiver, and the receiver's answer is returned unchanged.
  if (!block) return destination().regionOutsideProc(value, projectPoint(point), nullptr);
  const QeGeBoundBlock3d projected = projectBlock(*block);
  return destination().regionOutsideProc(value, projectPoint(point), &projected);
}

void QeGiProjection::boundsFlagsProc(QeGeBoundBlock3d& block, std::uint32_t& flags) {
  // The bits are set before the call, so the receiver already sees them. It works on the caller's
  // own flags, and what it changes there reaches the caller.
  flags |= 7;
  // The receiver sees the flattened block; the caller keeps its own.
  QeGeBoundBlock3d projected = projectBlock(block);
  destination().boundsFlagsProc(projected, flags);
}
