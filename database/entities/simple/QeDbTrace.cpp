/*
 * Keeps, draws and files flat or extruded shapes of four corners; both entity classes work on one
 * shared implementation object. Corners are held in world coordinates: ocsCorner turns them into
 * the plane of the normal for writing, while the readers store plane coordinates first and let a
 * finishing step carry them to the world once the normal is known. Drawing goes through
 * qedbTraceShell, which sorts the outline into a triangle, a quadrilateral or one of two bow ties
 * and returns vertices, faces, edge markers and visibility. The field table near the end ties the
 * reading and writing steps together in their required order.
 */
#include "database/entities/simple/QeDbTrace.h"

#include <cmath>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/entities/curves/QeDbCurve.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/entities/QeDbGsPath.h"
#include "database/entities/QeDbText.h"
#include "database/entities/simple/QeDbSimpleSupport.h"
#include "graphics/gi/QeGiTraits.h"
#include "graphics/gi/QeGiViewportDraw.h"
#include "graphics/gi/QeGiWorldDraw.h"

namespace {

QeRxObjectPtr makeTrace() { return QeRxObjectPtr(QeObjectWithImpl<QeDbTrace, QeDbTraceImpl>::createInstance()); }
QeRxObjectPtr makeSolid() { return QeRxObjectPtr(QeObjectWithImpl<QeDbSolid, QeDbSolidImpl>::createInstance()); }

// The cast is unchecked, so the field hooks below may be run only on objects derived from
// QeDbTraceBase.
QeDbTraceImpl* traceOf(const QeDbObject* o) { return static_cast<const QeDbTraceBase*>(o)->traceImpl(); }

using qedbsimple::isDefaultNormal;

// ---------------------------------------------------------------------------
// The drawn shell

double cross2d(const QeGePoint2d& a, const QeGePoint2d& b, const QeGePoint2d& c) {
  // Twice the signed area of triangle abc: positive when c lies to the left of the line from a to
  // b, negative to the right, 0 when the three are in line.
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Whether segments ab and cd cross; t the parameter of the crossing on ab.
bool segmentsCross(const QeGePoint2d& a, const QeGePoint2d& b, const QeGePoint2d& c, const QeGePoint2d& d,
                   double& t) {
  const double d1 = cross2d(c, d, a);
  const double d2 = cross2d(c, d, b);
  const double d3 = cross2d(a, b, c);
  const double d4 = cross2d(a, b, d);
  // Both tests are strict: the ends of each segment must lie on opposite sides of the other.
  // Segments that merely touch, share an end or run along one line give a 0 and do not count as
  // crossing.
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) {
    // d1 and d2 have opposite signs here, so the divisor cannot be 0 and t lies between 0 and 1.
    // With d1 = 2 and d2 = -6, t = 2 / 8 = 0.25, a quarter of the way from a to b.
    t = d1 / (d1 - d2);
    return true;
  }
  return false;
}

// Named by the outline points p[0] to p[3] of qedbTraceShell: in kBowTieA side p0-p3 crosses side
// p1-p2, in kBowTieB side p0-p1 crosses side p3-p2.
enum Variant { kTriangle, kQuadrilateral, kBowTieA, kBowTieB };

// A prism: faces with their counts, the markers of named edges (face,
// edge of the face, marker) and the visibility digits face by face.
struct NamedEdge {
  int face, edge, marker;
};

void fillPrism(QeDbTraceShell& shell, std::initializer_list<std::initializer_list<int>> faces,
               std::initializer_list<NamedEdge> named, std::initializer_list<const char*> visible) {
  std::vector<int> firstEdge;
  for (const auto& face : faces) {
    // Markers run edge by edge over all faces, so the count so far is where this face's edges
    // begin. After a first face of 3 edges, the next one starts at 3, and the named edge {1, 0, 4}
    // sets markers[3] to 4.
    firstEdge.push_back(static_cast<int>(shell.markers.size()));
    shell.faces.push_back(static_cast<std::int32_t>(face.size()));
    for (int index : face) {
      shell.faces.push_back(index);
      // Edges that no NamedEdge mentions keep the marker -1.
      shell.markers.push_back(-1);
    }
  }
  for (const NamedEdge& n : named) shell.markers[static_cast<std::size_t>(firstEdge[n.face] + n.edge)] = n.marker;
  // The digits of all strings together must number as many as the edges of all faces, since
  // visibility is indexed by the same edge order as the markers.
  for (const char* digits : visible)
    for (const char* d = digits; *d; ++d) shell.visibility.push_back(*d == '1' ? 1 : 0);
}

// Here the face list is given ready made, each face led by its vertex count, and visibility stays
// empty unless the caller sets it.
void fillFlat(QeDbTraceShell& shell, std::initializer_list<int> faces, std::initializer_list<int> markers) {
  shell.faces.assign(faces.begin(), faces.end());
  shell.markers.assign(markers.begin(), markers.end());
}

}  // namespace

QeDbTraceShell qedbTraceShell(const QeGePoint3d corners[4], const QeGeVector3d& normal, double thickness) {
  QeDbTraceShell shell;
  const bool triangle = corners[3].isEqualTo(corners[0]);
  // Corners 2 and 3 change places, so that p runs round the outline and neighbours in p are joined
  // by a side. From here on p[2] is corner 3 and p[3] is corner 2.
  const QeGePoint3d p[4] = {corners[0], corners[1], corners[3], corners[2]};
  const bool thick = std::fabs(thickness) > 1e-10;
  Variant variant = kQuadrilateral;
  QeGePoint3d crossing;
  if (triangle) {
    // A flat shape with two neighbouring outline points in one place skips the crossing tests and
    // stays a quadrilateral. A thick one is tested in any case.
    variant = kTriangle;
  } else if (thick || !(p[0].isEqualTo(p[3]) || p[1].isEqualTo(p[2]) || p[0].isEqualTo(p[1]) ||
                        p[3].isEqualTo(p[2]))) {
    // The four points in their own plane (Newell's normal).
    QeGeVector3d n(0.0, 0.0, 0.0);
    for (int i = 0; i < 4; ++i) {
      const QeGePoint3d& a = p[i];
      const QeGePoint3d& b = p[(i + 1) % 4];
      n.x += (a.y - b.y) * (a.z + b.z);
      n.y += (a.z - b.z) * (a.x + b.x);
      n.z += (a.x - b.x) * (a.y + b.y);
    }
    // The two halves of an evenly crossed outline cancel in the sum and leave a null vector. The Z
    // axis then stands in, which also keeps the division below from dividing by 0.
    if (!(n.length() > 1e-10)) n = QeGeVector3d(0.0, 0.0, 1.0);
    n = n / n.length();
    QeGeVector3d xAxis = n.perpVector();
    xAxis = xAxis / xAxis.length();
    const QeGeVector3d yAxis = n.crossProduct(xAxis);
    QeGePoint2d q[4];
    for (int i = 0; i < 4; ++i) {
      const QeGeVector3d v = p[i] - QeGePoint3d::kOrigin;
      q[i] = QeGePoint2d(v.dotProduct(xAxis), v.dotProduct(yAxis));
    }
    double t = 0.0;
    // Crossing diagonals mean a convex outline, so no sides need testing. If neither the diagonals
    // nor a pair of opposite sides cross, as in an outline with an inward corner, the variant
    // stays kQuadrilateral from its initial value.
    if (segmentsCross(q[0], q[2], q[1], q[3], t)) {
      variant = kQuadrilateral;
    } else if (segmentsCross(q[0], q[3], q[1], q[2], t)) {
      variant = kBowTieA;
      // Projection keeps ratios along a line, so the t found in 2D holds for the 3D side. Corners
      // given round a unit square, (0,0), (1,0), (1,1), (0,1), make an outline that crosses
      // itself: sides p0-p3 and p1-p2 meet at t = 0.5, the point (0.5, 0.5).
      crossing = p[0] + (p[3] - p[0]) * t;
    } else if (segmentsCross(q[0], q[1], q[3], q[2], t)) {
      variant = kBowTieB;
      crossing = p[0] + (p[1] - p[0]) * t;
    }
  }
  if (!thick) {
    switch (variant) {
      case kTriangle:
        shell.vertices = {p[0], p[1], corners[2]};
        // The face starts at vertex 1, so its edges are 1-0, 0-2 and 2-1. The visibility below
        // shows the first two and hides 2-1.
        fillFlat(shell, {3, 1, 0, 2}, {1, 2, 3});
        shell.visibility = {1, 1, 0};
        break;
      case kQuadrilateral:
        shell.vertices = {p[0], p[1], p[2], p[3]};
        fillFlat(shell, {4, 0, 1, 2, 3}, {1, 2, 3, 4});
        break;
      case kBowTieA:
        shell.vertices = {p[0], p[1], p[2], p[3], crossing};
        // Two triangles meet at the crossing, vertex 4. The crossing cuts sides p1-p2 and p0-p3 in
        // two, and both halves of a side carry the same marker: 2 for the first, 3 for the second.
        fillFlat(shell, {3, 0, 1, 4, 3, 4, 2, 3}, {1, 2, 3, 2, 4, 3});
        break;
      case kBowTieB:
        shell.vertices = {p[0], p[1], p[2], p[3], crossing};
        // As above for the other pair of sides: the halves of p0-p1 both carry 1 and those of
        // p2-p3 both carry 2.
        fillFlat(shell, {3, 0, 4, 3, 3, 4, 1, 2}, {1, 2, 3, 1, 4, 2});
        break;
    }
    return shell;
  }
  // The thickness counts along the normal at its unit length; a negative one puts the second
  // outline on the other side.
  const QeGeVector3d lift = normal * thickness;
  if (variant == kTriangle) {
    const QeGePoint3d zero;
    // Slots 3 and 7 are fillers that no face refers to. They keep the rule of the other variants
    // that the lifted copy of vertex i is vertex i + 4.
    shell.vertices = {p[0], p[1], corners[2], zero, p[0] + lift, p[1] + lift, corners[2] + lift, zero};
  } else {
    shell.vertices = {p[0], p[1], p[2], p[3], p[0] + lift, p[1] + lift, p[2] + lift, p[3] + lift};
    if (variant != kQuadrilateral) {
      // The crossing becomes vertex 8 and its lifted copy vertex 9, after the eight corners, and
      // the bow tie faces below count on these numbers.
      shell.vertices.push_back(crossing);
      shell.vertices.push_back(crossing + lift);
    }
  }
  switch (variant) {
    case kTriangle:
      // Side 1-2 and its lifted copy 5-6 are hidden in each face that has them, as the flat
      // triangle hides its side 2-1. Of the nine edges of the prism seven are shown.
      fillPrism(shell, {{0, 1, 2}, {0, 1, 5, 4}, {0, 2, 6, 4}, {4, 5, 6}},
                {{0, 0, 1}, {0, 1, 2}, {0, 2, 3}, {1, 0, 4}}, {"101", "0111", "0110", "000"});
      break;
    case kQuadrilateral:
      // An edge shared by two faces is shown in just one of them: 4 + 3 + 3 + 2 visible digits
      // give the 12 edges of a box, each drawn once.
      fillPrism(shell, {{0, 1, 2, 3}, {0, 1, 5, 4}, {4, 5, 6, 7}, {2, 3, 7, 6}, {0, 3, 7, 4}, {1, 2, 6, 5}},
                {{0, 0, 1}, {0, 1, 2}, {0, 2, 3}, {0, 3, 4}}, {"1111", "0111", "0111", "0101", "0000", "0000"});
      break;
    case kBowTieA:
      // Visible are 6 edges in each outline and 4 uprights at the real corners, 16 in all. The
      // upright 8-9 at the crossing is hidden in all four faces that share it, for it is no edge
      // of the shape.
      fillPrism(shell,
                {{0, 1, 8}, {4, 5, 9}, {0, 8, 9, 4}, {0, 1, 5, 4}, {1, 8, 9, 5}, {8, 2, 6, 9}, {2, 3, 7, 6},
                 {3, 8, 9, 7}, {8, 2, 3}, {6, 7, 9}},
                {{0, 0, 1}, {0, 1, 2}, {0, 2, 3}, {5, 0, 2}, {6, 0, 4}, {7, 0, 3}},
                {"111", "111", "0001", "0100", "0000", "1110", "1110", "1010", "000", "000"});
      break;
    case kBowTieB:
      // The same 16 visible edges, with the halves split along the other pair of sides; again edge
      // 8-9 is hidden wherever it occurs.
      fillPrism(shell,
                {{0, 8, 3}, {4, 9, 7}, {0, 8, 9, 4}, {8, 3, 7, 9}, {3, 0, 4, 7}, {8, 1, 2}, {9, 5, 6}, {8, 1, 5, 9},
                 {1, 2, 6, 5}, {2, 8, 9, 6}},
                {{0, 0, 2}, {0, 1, 3}, {0, 2, 1}, {5, 0, 2}, {5, 1, 4}, {5, 2, 3}},
                {"111", "111", "0001", "0100", "0000", "111", "111", "0100", "0000", "0001"});
      break;
  }
  return shell;
}

QEDB_DEFINE_MEMBERS(QeDbTrace, QeDbEntity, u"AcDbTrace", makeTrace)
QEDB_DEFINE_MEMBERS(QeDbSolid, QeDbEntity, u"AcDbSolid", makeSolid)

int QeDbTraceImpl::transformBy(const QeGeMatrix3d& matrix) {
  QeDb2dEntityImpl::transformBy(matrix);
  // The corners are world points, so the matrix applies to them directly, whatever the normal.
  for (QeGePoint3d& c : m_corners) c.transformBy(matrix);
  return 0;
}

QeGePoint3d QeDbTraceImpl::ocsCorner(std::uint16_t index) const {
  if (index > 3) throw QeError(eQeInvalidIndex);
  QeGePoint3d c = m_corners[index];
  // With the default normal the plane's coordinates are the world's and the transform is skipped,
  // so such corners are written exactly as stored.
  if (!isDefaultNormal(m_normal)) c.transformBy(QeGeMatrix3d::worldToPlane(m_normal));
  return c;
}

QeDbTraceBase::QeDbTraceBase(QeDbObjectImpl* impl) : QeDbEntity(impl) {}
QeDbTrace::QeDbTrace(QeDbObjectImpl* impl) : QeDbTraceBase(impl) {}
QeDbTrace::~QeDbTrace() = default;
QeDbSolid::QeDbSolid(QeDbObjectImpl* impl) : QeDbTraceBase(impl) {}
QeDbSolid::~QeDbSolid() = default;

QeSmartPtr<QeDbTrace> QeDbTrace::createObject() { return qedbCreateObject<QeDbTrace>(); }
QeSmartPtr<QeDbSolid> QeDbSolid::createObject() { return qedbCreateObject<QeDbSolid>(); }

void QeDbTraceBase::setPointAt(std::uint16_t index, const QeGePoint3d& point) {
  checkOpenForWrite();
  if (index > 3) throw QeError(eQeInvalidIndex);
  // The point is kept as a world point and is not moved into the plane of the other corners.
  traceImpl()->m_corners[index] = point;
}

QeGePoint3d QeDbTraceBase::getPointAt(std::uint16_t index) const {
  checkOpenForRead();
  if (index > 3) throw QeError(eQeInvalidIndex);
  return traceImpl()->m_corners[index];
}

double QeDbTraceBase::thickness() const {
  checkOpenForRead();
  return traceImpl()->m_thickness;
}

void QeDbTraceBase::setThickness(double thickness) {
  checkOpenForWrite();
  traceImpl()->m_thickness = thickness;
}

QeGeVector3d QeDbTraceBase::normal() const {
  checkOpenForRead();
  return traceImpl()->m_normal;
}

void QeDbTraceBase::setNormal(const QeGeVector3d& normal) {
  checkOpenForWrite();
  const double length = normal.length();
  if (!(length > 1e-10)) throw QeError(eQeInvalidInput);
  // Kept at unit length, since drawing multiplies it by the thickness: (0, 0, 5) is stored as (0,
  // 0, 1). The corners stay where they are.
  traceImpl()->m_normal = normal / length;
}

int QeDbTraceBase::getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const {
  checkOpenForRead();
  origin = traceImpl()->m_corners[0];
  normal = traceImpl()->m_normal;
  return 0;
}

QeGeMatrix3d QeDbTraceBase::getEcs() const {
  checkOpenForRead();
  return QeGeMatrix3d::planeToWorld(traceImpl()->m_normal);
}

int QeDbTraceBase::transformByImpl(const QeGeMatrix3d& matrix) {
  checkOpenForWrite();
  const int rc = traceImpl()->transformBy(matrix);
  if (rc == 0) transformXData(matrix);
  return rc;
}

bool QeDbTraceBase::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  checkOpenForRead();
  // Only the extents are answered here. For other kinds of regeneration false leaves the drawing
  // to drawViewportImpl, because the fill depends on the view direction.
  if (worldDraw->regenType() != kQeGiForExtents) return false;
  const QeDbTraceImpl* t = traceImpl();
  QeGeExtents3d box;
  for (const QeGePoint3d& c : t->m_corners) box.addPoint(c);
  // A thick shape also reaches to its lifted corners, so the box takes in all eight points.
  if (std::fabs(t->m_thickness) > 1e-10)
    for (const QeGePoint3d& c : t->m_corners) box.addPoint(c + t->m_normal * t->m_thickness);
  const QeGePoint3d corners[2] = {box.minPoint(), box.maxPoint()};
  worldDraw->geometry().setExtents(corners);
  return true;
}

void QeDbTraceBase::drawViewportImpl(QeGiViewportDraw* viewportDraw) const {
  checkOpenForRead();
  const QeDbTraceImpl* t = traceImpl();
  QeDbDatabase* db = qedbsimple::drawingDatabase(this, viewportDraw);
  QeGiSubEntityTraits& traits = viewportDraw->subEntityTraits();
  if (db) traits.setLineType(qedbsimple::continuousLinetype(db));
  // A shape seen face-on fills with draw flag 0x10 for its draw.
  struct FaceOnFlag {
    QeGiSubEntityTraits& traits;
    std::uint32_t kept = 0;
    bool set = false;
    ~FaceOnFlag() {
      if (set) traits.setDrawFlags(kept);
    }
  } faceOn{traits};
  // Without a database the shape is filled as if FILLMODE were on.
  if (!db || db->getFILLMODE()) {
    if (viewportDraw->regenType() == kQeGiStandardDisplay) {
      const QeGiViewport& view = viewportDraw->viewport();
      const QeGeVector3d viewDirection = view.getCameraTarget() - view.getCameraLocation();
      // In the standard display only a shape whose normal runs along the line of sight is filled;
      // seen at an angle it shows its edges alone. Other regeneration types fill it from any
      // direction.
      const bool faceOnView = t->m_normal.isParallelTo(viewDirection, QeGeTolerance(1e-8, 1e-8));
      traits.setFillType(faceOnView ? kQeGiFillAlways : kQeGiFillNever);
      if (faceOnView) {
        // The old flags are noted before the change, and the destructor of faceOn puts them back
        // when the method ends, even if building or drawing the shell throws.
        faceOn.kept = traits.drawFlags();
        faceOn.set = true;
        traits.setDrawFlags(faceOn.kept | 0x10);
      }
    } else {
      traits.setFillType(kQeGiFillAlways);
    }
  } else {
    traits.setFillType(kQeGiFillNever);
  }
  const QeDbTraceShell shell = qedbTraceShell(t->m_corners, t->m_normal, t->m_thickness);
  QeGiEdgeData edges;
  edges.selectionMarkers = shell.markers.data();
  // An empty list means that no edge is hidden, so the pointer is set only when digits exist. The
  // shell is a local that must outlive the call below, which gets pointers into it.
  if (!shell.visibility.empty()) edges.visibility = shell.visibility.data();
  viewportDraw->geometry().shell(static_cast<std::int32_t>(shell.vertices.size()), shell.vertices.data(),
                                 static_cast<std::int32_t>(shell.faces.size()), shell.faces.data(), &edges);
}

int QeDbTraceBase::gsMarkersAtSubentPathImpl(const QeDbFullSubentPath& path,
                                             std::vector<std::int32_t>& markers) const {
  return qedbVertexMarker(path, 4, markers, true);
}

int QeDbTraceBase::subentPathsAtGsMarkerImpl(int type, std::int32_t marker, const QeGePoint3d&, const QeGeMatrix3d&,
                                             std::vector<QeDbFullSubentPath>& paths,
                                             const std::vector<QeDbObjectId>*) const {
  checkOpenForRead();
  return qedbVertexPath(this, type, marker, 4, paths, true);
}

// ---------------------------------------------------------------------------
// Field lists

namespace {

#define QETR_MEMBER(member) QEFW_MEMBER(QeDbTraceBase, traceImpl, member)

void readDxfCorner(QeDbObject* o, QeDbDxfFiler* f, int code, QeDbFieldWalk&) {
  // The hooks are entered for groups 10 to 13 and the offset from the first point's code is the
  // corner index, so group 12 fills m_corners[2]. The value is still in plane coordinates until
  // kFinishHook runs.
  traceOf(o)->m_corners[code - qedxfcode::kFirstPoint] = f->rdPoint3d();
}

// The corners in the plane of the normal: in DWG one elevation, then x and
// y; in DXF the first corner's step writes all four.
const QeDbFieldHook kCornersHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      QeDbTraceImpl* t = traceOf(o);
      const double elevation = f->rdDouble();
      // The normal comes later in the record, so the corners hold plane coordinates for now;
      // kFinishHook takes them to the world.
      for (QeGePoint3d& c : t->m_corners) {
        const QeGePoint2d p = f->rdPoint2d();
        c = QeGePoint3d(p.x, p.y, elevation);
      }
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      const QeDbTraceImpl* t = traceOf(o);
      // One elevation serves all four corners. If their heights over the plane are 5, 5, 5 and 7,
      // only 5 is written and corner 3 comes back at 5.
      f->wrDouble(t->ocsCorner(0).z);
      for (std::uint16_t i = 0; i < 4; ++i) {
        const QeGePoint3d c = t->ocsCorner(i);
        f->wrPoint2d(QeGePoint2d(c.x, c.y));
      }
    },
    readDxfCorner,
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      for (std::uint16_t i = 0; i < 4; ++i) f->wrPoint3d(qedxfcode::kFirstPoint + i, traceOf(o)->ocsCorner(i));
    }};
// Reads corners 1 to 3 only; it has no writer because the first corner's step has already written
// them.
const QeDbFieldHook kDxfCornerHook{nullptr, nullptr, readDxfCorner};

// Needs the final unit normal and must run once per read, for a second run would turn corners that
// are already world points.
void cornersToWorld(QeDbTraceImpl* t) {
  if (isDefaultNormal(t->m_normal)) return;
  const QeGeMatrix3d toWorld = QeGeMatrix3d::planeToWorld(t->m_normal);
  for (QeGePoint3d& c : t->m_corners) c.transformBy(toWorld);
}

const QeDbFieldHook kFinishHook{
    [](QeDbObject* o, QeDbDwgFiler*, QeDbFieldWalk&) {
      QeDbTraceImpl* t = traceOf(o);
      // The normal is brought to unit length before the corners are turned with it.
      qedbNormalizeInPlace(t->m_normal, nullptr, o);
      cornersToWorld(t);
    },
    nullptr,
    [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
      QeDbTraceImpl* t = traceOf(o);
      // The file gives one elevation, that of the first corner.
      for (int i = 1; i < 4; ++i) t->m_corners[i].z = t->m_corners[0].z;
      qedbNormalizeInPlace(t->m_normal, f->auditInfo(), o);
      cornersToWorld(t);
    }};

QeGePoint3d* cornersOf(QeDbObject* o) { return traceOf(o)->m_corners; }

// Clears the corners first, so that a corner whose group is absent reads as the default point and
// not as what the object held before.
const QeDbFieldHook kR12StartHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk& walk) {
                                    for (QeGePoint3d& c : traceOf(o)->m_corners) c = QeGePoint3d();
                                    qedbsimple::resetR12Walk(walk);
                                  }};

const QeDbFieldHook kR12FinishHook{
    nullptr, nullptr,
    [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk& walk) {
      QeDbTraceImpl* t = traceOf(o);
      qedbsimple::r12Normal(walk, f, o, t->m_normal);
      double elevation = 0.0;
      // A separate elevation, where the file has one, replaces the z of all four corners. This too
      // happens in plane coordinates, before they go to the world.
      if (qedbsimple::r12Elevation(walk, elevation))
        for (QeGePoint3d& c : t->m_corners) c.z = elevation;
      cornersToWorld(t);
    },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      const QeDbTraceImpl* t = traceOf(o);
      // For these versions the corners go out as 2D points. Their height is a group of its own,
      // taken from corner 0 and left out when it is 0, and the return skips the normal.
      if (f->dwgVersion() < QeDbVersion::kAC1005) {
        if (t->m_corners[0].z != 0.0) f->wrDouble(qedxfcode::kElevation, t->m_corners[0].z);
        for (int i = 0; i < 4; ++i)
          f->wrPoint2d(qedxfcode::kFirstPoint + i, QeGePoint2d(t->m_corners[i].x, t->m_corners[i].y));
        return;
      }
      for (std::uint16_t i = 0; i < 4; ++i) f->wrPoint3d(qedxfcode::kFirstPoint + i, t->ocsCorner(i));
      if (!isDefaultNormal(t->m_normal)) f->wrVector3d(qedxfcode::kNormal, t->m_normal, 16);
    }};

// DWG order; DXF writes the corners first, release 12 reads them group by
// group and writes them in its finish.
const QeDbDescribedFields& traceFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  using W = QeDbFieldWhen;
  namespace c = qedxfcode;
  constexpr std::uint8_t kDwgDxf = kQeDbFieldDwg | kQeDbFieldDxf;
  // The order of the entries matters: DWG values carry no group codes, so thickness, corners and
  // normal must be read in the order they were written. The finish entries come last because they
  // need both the corners and the normal.
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbTrace"),
      QESIMPLE_R12_ONLY(qefw::start("zero corners", kR12StartHook)),
      QESIMPLE_R12_ONLY(qefw::value("thickness", T::kDouble, K::kNone, c::kThickness, QETR_MEMBER(m_thickness),
                                    W::kNotDefaultStrict)),
      QESIMPLE_R12_ONLY_POINT(&cornersOf, 0),
      QESIMPLE_R12_ONLY_POINT(&cornersOf, 1),
      QESIMPLE_R12_ONLY_POINT(&cornersOf, 2),
      QESIMPLE_R12_ONLY_POINT(&cornersOf, 3),
      QESIMPLE_R12_ONLY_ELEVATION_NORMAL,
      qefw::only(kDwgDxf, qefw::dxfBefore("normal", qefw::value("thickness", T::kDouble, K::kBT, c::kThickness,
                                                                QETR_MEMBER(m_thickness), W::kNotDefaultOrBag))),
      qefw::only(kDwgDxf, qefw::hook("corners", kCornersHook, 10)),
      qefw::only(kQeDbFieldDxf, qefw::hook("corner 1", kDxfCornerHook, 11)),
      qefw::only(kQeDbFieldDxf, qefw::hook("corner 2", kDxfCornerHook, 12)),
      qefw::only(kQeDbFieldDxf, qefw::hook("corner 3", kDxfCornerHook, 13)),
      qefw::only(kDwgDxf, qefw::withPrecision(16, qefw::value("normal", T::kVector3d, K::kBE, c::kNormal,
                                                              QETR_MEMBER(m_normal), W::kNotDefaultOrBag, 0.0, 0.0,
                                                              1.0))),
      qefw::only(kDwgDxf, qefw::finish("one elevation, normal check, corners to world", kFinishHook)),
      QESIMPLE_R12_ONLY(qefw::finish("corners, elevation and normal", kR12FinishHook)),
  };
  static const QeDbDescribedFields fields(
      {"AcDbTrace", "TRACE", entries, qedbsimple::otherGroup, qedbsimple::otherR12Group});
  return fields;
}

}  // namespace

const QeDbDescribedFields& qedbTraceFields() { return traceFields(); }

#undef QETR_MEMBER

