/*
 * Finds out whether drawn geometry touches a rectangle that may also be limited in z. Each point
 * gets one of 27 zones around that box, and a table turns the zones of a segment's two ends into
 * miss, hit or undecided. A certain hit reaches the destination as an empty polyline; undecided
 * pieces go through the connector to the prism intersector, which feeds the same destination.
 * Filled figures are tested by their outline first and then by the section their plane cuts from
 * the box. Corners, intersector boundary and links must change together, which the two rectangle
 * setters see to.
 */
#include "graphics/gi/select/QeGiRectIntersDetector.h"

#include <algorithm>
#include <cmath>

#include "geometry/QeGeCalculatePlane.h"
#include "geometry/QeGeLineSeg2d.h"
#include "geometry/QeGePlane.h"
#include "geometry/QeGePolygon.h"
#include "graphics/gi/QeGiModule.h"
#include "graphics/gi/QeGiRasterImage.h"
#include "graphics/gi/clip/QeGiOrthoPrismIntersector.h"
#include "graphics/gi/select/QeGiSelectProc.h"
#include "kernel/QeError.h"

QE_GI_DEFINE_MEMBERS(QeGiRectIntersDetector, QeGiConveyorNode, kQeGiClassRectIntersDetector)

namespace {

// Per axis: 0 below, 1 within, 2 above.
int axisCode(int zone, int axis) {
  // Undoes the packing 9x + 3y + z made by zone(): zone 22 gives 2 for x, 7 % 3 = 1 for y and 22 %
  // 3 = 1 for z, so it lies above in x and within in y and z.
  static constexpr int kWeights[3] = {9, 3, 1};
  return (zone / kWeights[axis]) % 3;
}

// Judges a segment by the zones of its ends alone, so a hit or miss must hold for all points of
// the two zones; what depends on the exact points stays undecided.
std::uint32_t tableEntry(int a, int b) {
  for (int axis = 0; axis < 3; ++axis) {
    const int ca = axisCode(a, axis), cb = axisCode(b, axis);
    // Both ends lie beyond the same side, so the segment cannot reach the box. Two ends within on
    // an axis prove nothing and are left to the later tests.
    if (ca == cb && ca != 1) return QeGiRectIntersDetectorImpl::kMiss;
  }
  if (a == QeGiRectIntersDetectorImpl::kInsideZone || b == QeGiRectIntersDetectorImpl::kInsideZone)
    return QeGiRectIntersDetectorImpl::kHit;
  // Straight through the box along one axis.
  int within = 0, across = 0;
  for (int axis = 0; axis < 3; ++axis) {
    const int ca = axisCode(a, axis), cb = axisCode(b, axis);
    if (ca == 1 && cb == 1) ++within;
    else if (ca + cb == 2 && ca != cb) ++across;
  }
  // Zones 4 and 22 stay within in y and z and run from below to above in x, so the segment must
  // cross the box. Zones 4 and 16 run from below in x to above in y and may cut the corner or pass
  // it, so they stay undecided.
  return within == 2 && across == 1 ? QeGiRectIntersDetectorImpl::kHit : QeGiRectIntersDetectorImpl::kUndecided;
}

QeGePoint2d xy(const QeGePoint3d& p) { return QeGePoint2d(p.x, p.y); }

}  // namespace

QeRxClass* QeGiRectIntersDetectorImpl::classDescriptor() const { return qegiClassAt(kQeGiClassRectIntersDetector); }

QeRxObject* QeGiRectIntersDetectorImpl::queryProtocol(const QeRxClass* pClass) const {
  if (QeRxObject* answer = QeRxQueryOwnProtocol(this, qegiClassAt(kQeGiClassRectIntersDetector), pClass))
    return answer;
  return QeGiRectIntersDetector::queryProtocol(pClass);
}

// Throws when the intersector class is not registered yet, so the graphics module must be started
// first. The table depends on zone numbers only, not on the rectangle, and is therefore filled
// just once.
QeGiRectIntersDetectorImpl::QeGiRectIntersDetectorImpl() {
  QeRxClass* intersectorClass = qegiClassAt(kQeGiClassOrthoPrismIntersector);
  if (!intersectorClass) throw QeError(eQeNotInitializedYet);
  m_intersectorObject = intersectorClass->newInstance();
  m_intersector = dynamic_cast<QeGiOrthoPrismIntersectorImpl*>(m_intersectorObject.get());
  if (!m_intersector)
    throw QeError_NotThatKindOfClass(m_intersectorObject ? m_intersectorObject->classDescriptor() : nullptr, intersectorClass);
  m_intersector->input().addSourceNode(m_connector);
  m_intersector->output().setDestGeometry(destGeometry());
  for (int a = 0; a < 27; ++a)
    for (int b = 0; b < 27; ++b) m_segmentTable[static_cast<std::size_t>(27 * a + b)] = tableEntry(a, b);
}

// Takes the connector out of the intersector's sources, so that no link to it stays behind when
// this node goes.
QeGiRectIntersDetectorImpl::~QeGiRectIntersDetectorImpl() {
  if (m_intersector) m_intersector->input().removeSourceNode(m_connector);
}

// A rectangle without extent and without z limits means no selection area. One side longer than
// the tolerance, or one z limit, is enough to make the node work.
bool QeGiRectIntersDetectorImpl::isActive() const {
  const double tol = QeGeContext::gTol.equalPoint();
  return std::fabs(m_rectMax.x - m_rectMin.x) > tol || std::fabs(m_rectMax.y - m_rectMin.y) > tol || m_clipLower ||
         m_clipUpper;
}

QeGiConveyorGeometry& QeGiRectIntersDetectorImpl::linkTarget() {
  return isActive() ? static_cast<QeGiConveyorGeometry&>(*this) : destGeometry();
}

void QeGiRectIntersDetectorImpl::setDrawContext(QeGiConveyorContext* context) {
  QeGiConveyorNodeImpl::setDrawContext(context);
  QeGiGeometrySimplifier::setDrawContext(context);
}

// The intersector's output must follow the node's destination, or clipped pieces would go to the
// old one while certain hits go to the new one.
void QeGiRectIntersDetectorImpl::setDestGeometry(QeGiConveyorGeometry& geometry) {
  QeGiConveyorNodeImpl::setDestGeometry(geometry);
  if (m_intersector) m_intersector->output().setDestGeometry(geometry);
}

// The way into the intersector, for geometry that the zone table cannot settle.
QeGiConveyorGeometry& QeGiRectIntersDetectorImpl::doubtful() { return m_connector.destGeometry(); }

// Points exactly on a side count as within. A z limit that is switched off puts no point outside,
// so z then gives 1 throughout.
int QeGiRectIntersDetectorImpl::zone(const QeGePoint3d& p) const {
  const int x = p.x < m_rectMin.x ? 0 : (p.x > m_rectMax.x ? 2 : 1);
  const int y = p.y < m_rectMin.y ? 0 : (p.y > m_rectMax.y ? 2 : 1);
  const int z = m_clipLower && p.z < m_lowerZ ? 0 : (m_clipUpper && p.z > m_upperZ ? 2 : 1);
  return 9 * x + 3 * y + z;
}

void QeGiRectIntersDetectorImpl::setRectangle(const std::vector<QeGePoint2d>& points, bool clipLower,
                                              double lowerZ, bool clipUpper, double upperZ) {
  if (points.size() < 2) throw QeError(eQeInvalidIndex);
  const bool wasActive = storeRectangle(points.data(), clipLower, lowerZ, clipUpper, upperZ);
  m_intersector->setBoundary(points, clipLower, lowerZ, clipUpper, upperZ);
  afterRectangleChange(wasActive);
}

// The pointer must lead to two opposite corners, in any order; null raises the same error as too
// short a list in setRectangle.
void QeGiRectIntersDetectorImpl::setRectanglePoints(const QeGePoint2d* points, bool clipLower, double lowerZ,
                                                    bool clipUpper, double upperZ) {
  if (!points) throw QeError(eQeInvalidIndex);
  const bool wasActive = storeRectangle(points, clipLower, lowerZ, clipUpper, upperZ);
  m_intersector->setBoundaryPoints(2, points, clipLower, lowerZ, clipUpper, upperZ);
  afterRectangleChange(wasActive);
}

// Stores the corners as given, perhaps in the wrong order, and returns whether the node was active
// before. afterRectangleChange must follow, since zone() relies on ordered corners.
bool QeGiRectIntersDetectorImpl::storeRectangle(const QeGePoint2d* corners, bool clipLower, double lowerZ,
                                                bool clipUpper, double upperZ) {
  const bool wasActive = isActive();
  m_rectMin = corners[0];
  m_rectMax = corners[1];
  m_clipLower = clipLower;
  m_lowerZ = lowerZ;
  m_clipUpper = clipUpper;
  m_upperZ = upperZ;
  return wasActive;
}

void QeGiRectIntersDetectorImpl::afterRectangleChange(bool wasActive) {
  if (m_rectMin.x > m_rectMax.x) std::swap(m_rectMin.x, m_rectMax.x);
  if (m_rectMin.y > m_rectMax.y) std::swap(m_rectMin.y, m_rectMax.y);
  // Adding the connector anew links it to the intersector after the boundary has been set, which
  // is why the setters call this last.
  m_intersector->input().removeSourceNode(m_connector);
  m_intersector->input().addSourceNode(m_connector);
  m_intersector->output().setDestGeometry(destGeometry());
  // Sources need a new target only when the node enters or leaves the call path.
  if (wasActive != isActive()) setSourcesDest(linkTarget());
}

void QeGiRectIntersDetectorImpl::getRectangle(std::vector<QeGePoint2d>& points, bool& clipLower, double& lowerZ,
                                              bool& clipUpper, double& upperZ) const {
  points = {m_rectMin, m_rectMax};
  clipLower = m_clipLower;
  clipUpper = m_clipUpper;
  // A limit that is off leaves the caller's value untouched.
  if (m_clipLower) lowerZ = m_lowerZ;
  if (m_clipUpper) upperZ = m_upperZ;
}

// Zero points and a null pointer stand for a certain hit, so the destination must accept them.
void QeGiRectIntersDetectorImpl::hitSignal() { destGeometry().polylineProc(0, nullptr, nullptr, nullptr, -1); }

// Without a select context or a current drawable the answer is false and testing simply goes on.
bool QeGiRectIntersDetectorImpl::settled() const {
  auto* selecting = dynamic_cast<QeGiSelectContext*>(QeGiGeometrySimplifier::drawContext());
  const QeGiDrawableDesc* desc = selecting ? selecting->currentDrawableDesc() : nullptr;
  return desc && (desc->selectionState & QeGiDrawableDesc::kSettled);
}

// True means that a hit was signalled or the selection is settled. False does not prove a miss:
// undecided pieces may have reached the destination through the intersector.
bool QeGiRectIntersDetectorImpl::polylineTest(std::int32_t count, const QeGePoint3d* points, bool closed) {
  if (count <= 0 || !points) return false;
  if (count == 1) {
    if (zone(points[0]) != kInsideZone) return false;
    hitSignal();
    return true;
  }
  const std::int32_t segments = closed ? count : count - 1;
  std::vector<int> zones(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) zones[static_cast<std::size_t>(i)] = zone(points[i]);
  auto entry = [&](std::int32_t i) {
    const std::int32_t j = (i + 1) % count;
    return verdict(zones[static_cast<std::size_t>(i)], zones[static_cast<std::size_t>(j)]);
  };
  // Certain hits are sought over all segments first, so that no piece goes through the costlier
  // intersector when a later segment already decides.
  for (std::int32_t i = 0; i < segments; ++i) {
    if (entry(i) != kHit) continue;
    hitSignal();
    return true;
  }
  for (std::int32_t i = 0; i < segments; ++i) {
    if (entry(i) != kUndecided) continue;
    const QeGePoint3d piece[2] = {points[i], points[(i + 1) % count]};
    doubtful().polylineProc(2, piece, nullptr, nullptr, -1);
    if (settled()) return true;
  }
  return false;
}

// Returns 0 for no overlap, 1 when a corner of a lies in or on b or edges meet, and 2 when b lies
// inside a. With a from 0 to 10 and b from 4 to 6 on both axes the answer is 2; swapped, it is 1.
// The order counts, as b[0] can lie in a in a partial overlap too.
int QeGiRectIntersDetectorImpl::overlap2d(const std::vector<QeGePoint2d>& a, const std::vector<QeGePoint2d>& b) {
  if (a.size() <= 2 || b.size() <= 2) return 0;
  QeGeExtents2d boxA, boxB;
  for (const QeGePoint2d& p : a) boxA.addPoint(p);
  for (const QeGePoint2d& p : b) boxB.addPoint(p);
  if (boxA.isDisjoint(boxB)) return 0;
  const QeGeTolerance& tol = QeGeContext::gTol;
  const int nb = static_cast<int>(b.size());
  for (const QeGePoint2d& p : a)
    if (qeGePointInPolygon(p, b.data(), nb, tol) != QeGe::kOutside) return 1;
  QeGeLineSeg2d ea, eb;
  QeGePoint2d hit;
  for (std::size_t i = 1; i < a.size(); ++i) {
    ea.set(a[i - 1], a[i]);
    for (std::size_t k = 1; k < b.size(); ++k) {
      eb.set(b[k - 1], b[k]);
      if (ea.intersectWith(eb, hit, tol)) return 1;
    }
  }
  return qeGePointInPolygon(b[0], a.data(), static_cast<int>(a.size()), tol) != QeGe::kOutside ? 2 : 0;
}

// Cuts the box with the plane and gives the section in plane coordinates. toPlane moves origin to
// zero and turns the normal to z, so figures in the plane can be compared in x and y alone. False
// means that the plane misses the box.
bool QeGiRectIntersDetectorImpl::sectionByPlane(const QeGePoint3d& origin, const QeGeVector3d& normal,
                                                std::vector<QeGePoint2d>& section, QeGeMatrix3d& toPlane) const {
  const QeGePlane plane(origin, normal);
  toPlane = QeGeMatrix3d::worldToPlane(normal) * QeGeMatrix3d::translation(QeGePoint3d::kOrigin - origin);
  const QeGePoint2d corners[2] = {m_rectMin, m_rectMax};
  QeGePoint2dArray out;
  qeGeRectangleInPrism(corners, 2, out, plane, toPlane, m_clipLower, m_lowerZ, m_clipUpper, m_upperZ);
  section.assign(out.getPtr(), out.getPtr() + out.length());
  return !section.empty();
}

bool QeGiRectIntersDetectorImpl::polygonTest(std::int32_t count, const QeGePoint3d* points) {
  if (count <= 0 || !points) return false;
  // The outline alone is not enough: with a square from 0 to 100 around a rectangle from 40 to 60
  // every edge misses, yet the area covers the rectangle. The section test below finds that case.
  if (polylineTest(count, points, true)) return true;
  QeGeVector3d normal;
  if (qeGeCalculateNormal(points, count, &normal) != 0) return false;
  // A plane parallel to z is seen edge-on as a line, so it is tested by its footprint instead of
  // by a section.
  if (!normal.isPerpendicularTo(QeGeVector3d::kZAxis)) {
    std::vector<QeGePoint2d> section;
    QeGeMatrix3d toPlane;
    if (!sectionByPlane(points[0], normal, section, toPlane)) return false;
    std::vector<QeGePoint2d> polygon;
    polygon.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
      QeGePoint3d p = points[i];
      p.transformBy(toPlane);
      polygon.push_back(xy(p));
    }
    if (overlap2d(polygon, section) == 0) return false;
    hitSignal();
    return true;
  }
  return verticalFootprintTest(count, points);
}

bool QeGiRectIntersDetectorImpl::verticalFootprintTest(std::int32_t count, const QeGePoint3d* points) {
  // The footprint comes from the edges between consecutive points and the
  // closing edge too: the outline was tested closed, and without the
  // closing edge a wall listed from another corner could lose its reach.
  std::vector<QeGePoint3d> footprint;
  // Grows one segment that spans all points, which lie on a line because the polygon is vertical.
  // With ends at 0 and 4, a point at 6 gives t = 1.5 and becomes the new end b, while one at 2
  // gives t = 0.5 and changes nothing.
  auto add = [&](QeGePoint3d p) {
    p.z = 0.0;
    if (footprint.size() < 2) {
      footprint.push_back(p);
      return;
    }
    QeGePoint3d& a = footprint[0];
    QeGePoint3d& b = footprint[1];
    const QeGeVector3d ab = b - a;
    const double length2 = ab.dotProduct(ab);
    const double t = length2 > 0.0 ? (p - a).dotProduct(ab) / length2 : 0.0;
    if (length2 == 0.0) {
      if (!p.isEqualTo(a)) b = p;
    } else if (t < 0.0) {
      a = p;
    } else if (t > 1.0) {
      b = p;
    }
  };
  for (std::int32_t i = 0; i < count; ++i) {
    QeGePoint3d a = points[i], b = points[(i + 1) % count];
    if (count == 1) break;
    if (a.z > b.z) std::swap(a, b);
    if (m_clipLower && b.z < m_lowerZ) continue;
    if (m_clipUpper && a.z > m_upperZ) continue;
    // With a.z = 0, b.z = 40 and a level of 10 the cut lies a quarter of the way from a to b.
    // Callers check b.z > a.z first, so a level edge never divides by zero.
    auto cut = [&](double level) { return a + (b - a) * ((level - a.z) / (b.z - a.z)); };
    QeGePoint3d lo = a, hi = b;
    if (m_clipLower && a.z < m_lowerZ && b.z > a.z) lo = cut(m_lowerZ);
    if (m_clipUpper && b.z > m_upperZ && b.z > a.z) hi = cut(m_upperZ);
    add(lo);
    add(hi);
  }
  if (footprint.empty()) return false;
  // The footprint needs a z within the limits, or zone() would put it outside: halfway between two
  // limits, or 1000 inside a single one.
  double z = 0.0;
  if (m_clipLower && m_clipUpper) z = (m_lowerZ + m_upperZ) * 0.5;
  else if (m_clipLower) z = m_lowerZ + 1000.0;
  else if (m_clipUpper) z = m_upperZ - 1000.0;
  for (QeGePoint3d& p : footprint) p.z = z;
  return polylineTest(static_cast<std::int32_t>(footprint.size()), footprint.data(), true);
}

void QeGiRectIntersDetectorImpl::polylineProc(std::int32_t count, const QeGePoint3d* points,
                                              const QeGeVector3d* normal, const QeGeVector3d* extrusion,
                                              std::int32_t marker) {
  // An extrusion along z leaves the outline in x and y as it is, so without z limits the flat
  // figure gives the same answer. With a limit the swept depth matters and the simplifier has to
  // break it down.
  const bool plain = !extrusion || (extrusion->x == 0.0 && extrusion->y == 0.0 && !m_clipLower && !m_clipUpper);
  if (!plain) {
    QeGiGeometrySimplifier::polylineProc(count, points, normal, extrusion, marker);
    return;
  }
  polylineOut(count, points);
}

void QeGiRectIntersDetectorImpl::polygonProc(std::int32_t count, const QeGePoint3d* points,
                                             const QeGeVector3d* normal, const QeGeVector3d* extrusion) {
  const bool plain = !extrusion || (extrusion->x == 0.0 && extrusion->y == 0.0 && !m_clipLower && !m_clipUpper);
  if (!plain) {
    QeGiGeometrySimplifier::polygonProc(count, points, normal, extrusion);
    return;
  }
  polygonTest(count, points);
}

// Infinite lines have no end points to give zones to, so they and rays go straight to the
// intersector.
void QeGiRectIntersDetectorImpl::xlineProc2(const QeGePoint3d& first, const QeGePoint3d& second) {
  doubtful().xlineProc2(first, second);
}

void QeGiRectIntersDetectorImpl::rayProc2(const QeGePoint3d& base, const QeGePoint3d& through) {
  doubtful().rayProc2(base, through);
}

void QeGiRectIntersDetectorImpl::xlineProc(const QeGePoint3d& point, const QeGeVector3d& direction) {
  doubtful().xlineProc(point, direction);
}

void QeGiRectIntersDetectorImpl::rayProc(const QeGePoint3d& point, const QeGeVector3d& direction) {
  doubtful().rayProc(point, direction);
}

void QeGiRectIntersDetectorImpl::boundsFlagsProc(QeGeBoundBlock3d& block, std::uint32_t& flags) {
  doubtful().boundsFlagsProc(block, flags);
}

void QeGiRectIntersDetectorImpl::extentsBoxProc(const QeGePoint3d* corners, bool transformed) {
  destGeometry().extentsBoxProc(corners, transformed);
}

void QeGiRectIntersDetectorImpl::polylineOut(std::int32_t count, const QeGePoint3d* points) {
  polylineTest(count, points, false);
}

// The indices refer to the vertex list that the simplifier holds for the mesh or shell being
// drawn.
void QeGiRectIntersDetectorImpl::triangleOut(const std::int32_t* indices, const QeGeVector3d* normal) {
  (void)normal;
  const QeGePoint3d* v = vertexList();
  if (!v || !indices) return;
  const QeGePoint3d triangle[3] = {v[indices[0]], v[indices[1]], v[indices[2]]};
  polygonTest(3, triangle);
}

void QeGiRectIntersDetectorImpl::shellFaceOut(std::int32_t size, const std::int32_t* face,
                                              const QeGeVector3d* normal) {
  const QeGePoint3d* v = vertexList();
  if (size <= 0 || !face || !v) return;
  // The list starts with the outer loop's count, and the minimum keeps a count that is too large
  // from reading past the end.
  const std::int32_t outerCount = std::min(std::abs(face[0]), size - 1);
  std::vector<QeGePoint3d> outer;
  outer.reserve(static_cast<std::size_t>(outerCount));
  for (std::int32_t i = 0; i < outerCount; ++i) outer.push_back(v[face[1 + i]]);
  if (polylineTest(outerCount, outer.data(), true)) return;
  QeGeVector3d n;
  if (normal) n = *normal;
  else if (qeGeCalculateNormal(outer.data(), outerCount, &n) != 0) return;
  // A vertical face goes to the intersector as a shell of one face, holes included, because the
  // footprint test knows only a single outline.
  if (n.isPerpendicularTo(QeGeVector3d::kZAxis)) {
    doubtful().shellProc(vertexCount(), v, size, face, nullptr, nullptr, nullptr);
    return;
  }
  std::vector<QeGePoint2d> section;
  QeGeMatrix3d toPlane;
  if (!sectionByPlane(outer[0], n, section, toPlane)) return;
  // Here at is the position of a loop's count, with its indices right behind it.
  auto loopInPlane = [&](std::int32_t at, std::int32_t n2) {
    std::vector<QeGePoint2d> loop;
    for (std::int32_t i = 0; i < n2 && at + 1 + i < size; ++i) {
      QeGePoint3d p = v[face[at + 1 + i]];
      p.transformBy(toPlane);
      loop.push_back(xy(p));
    }
    return loop;
  };
  const int result = overlap2d(loopInPlane(0, outerCount), section);
  if (result == 0) return;
  if (result == 2) {
    // The box section lies inside the outer loop, so only a hole that holds all of it prevents a
    // hit. For the list 4, 0, 1, 2, 3, -4, 4, 5, 6, 7 the hole's count is at 5, and the next step
    // to 10 ends the loop.
    for (std::int32_t at = outerCount + 1; at < size;) {
      const std::int32_t holeCount = std::abs(face[at]);
      if (overlap2d(loopInPlane(at, holeCount), section) == 2) return;
      at += holeCount + 1;
    }
  }
  hitSignal();
}

void QeGiRectIntersDetectorImpl::rasterImageProc(const QeGePoint3d& origin, const QeGeVector3d& u,
                                                 const QeGeVector3d& v, const QeGiRasterImage* image,
                                                 const QeGePoint2d* boundary, std::uint32_t boundaryCount, bool, double,
                                                 double, double) {
  std::vector<QeGePoint2d> region;
  // Two boundary points are opposite corners and are spread out to four; more are taken as a
  // polygon.
  if (boundary && boundaryCount == 2) {
    const QeGePoint2d& a = boundary[0];
    const QeGePoint2d& b = boundary[1];
    region = {QeGePoint2d(a.x, a.y), QeGePoint2d(a.x, b.y), QeGePoint2d(b.x, b.y), QeGePoint2d(b.x, a.y)};
  } else if (boundary && boundaryCount > 0) {
    region.assign(boundary, boundary + boundaryCount);
  } else {
    if (!image) return;
    const double w = static_cast<std::uint32_t>(image->widthInPixels());
    const double h = static_cast<std::uint32_t>(image->heightInPixels());
    // Pixel centres lie on whole numbers, so an image of 100 by 50 pixels reaches from -0.5 to
    // 99.5 and from -0.5 to 49.5.
    region = {QeGePoint2d(-0.5, -0.5), QeGePoint2d(-0.5, h - 0.5), QeGePoint2d(w - 0.5, h - 0.5),
              QeGePoint2d(w - 0.5, -0.5)};
  }
  std::vector<QeGePoint3d> world;
  world.reserve(region.size());
  // Here u and v are the steps for one pixel, unlike in metafileProc, where they span the whole
  // sides.
  for (const QeGePoint2d& p : region) world.push_back(origin + u * p.x + v * p.y);
  polygonTest(static_cast<std::int32_t>(world.size()), world.data());
}

void QeGiRectIntersDetectorImpl::metafileProc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                                              const QeGiMetafile*, bool, bool) {
  // The corners run round the frame in order, so that the closed outline does not cross itself.
  const QeGePoint3d corners[4] = {origin, origin + u, origin + u + v, origin + v};
  polygonTest(4, corners);
}
