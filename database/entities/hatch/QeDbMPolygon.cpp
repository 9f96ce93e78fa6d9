/*
 * Implements a polygon entity of closed loops whose plane, loops and pattern are held by an
 * embedded hatch. The accessors check the open mode and then work on the hatch's data through
 * fill() or on the hatch object itself, so one set of data serves drawing, area, exploding and
 * filing. The appendLoop variants turn circles and polylines into vertices and bulges in the
 * fill's plane and end in insertLoopAt, which can refuse a loop that crosses those already there.
 * Two field lists describe the DWG and DXF records; reads drop the cached strokes first, and
 * finishRead ties the fill to the polygon's database.
 */
#include "database/entities/hatch/QeDbMPolygon.h"

#include <cmath>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/entities/QeDbEntityHelpers.h"
#include "database/core/QeDbObjectIterator.h"
#include "database/entities/curves/QeDb2dPolyline.h"
#include "database/entities/curves/QeDbCircle.h"
#include "database/entities/curves/QeDbPolyline.h"
#include "database/core/QeDbFieldFlagKinds.h"
#include "database/entities/hatch/QeDbHatchGradientFields.h"
#include "database/entities/hatch/QeDbHatchKinds.h"
#include "geometry/QeGeCircArc2d.h"
#include "geometry/QeGeInterval.h"
#include "geometry/QeGeLineSeg2d.h"
#include "geometry/QeGeMatrix3d.h"
#include "graphics/gi/QeGiWorldDraw.h"

namespace {

QeRxObjectPtr makePolygon() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbMPolygon, QeDbMPolygonImpl>::createInstance());
}


// The static cast is unchecked, so the hooks and field lists below may run on QeDbMPolygon objects
// only. Casting const away lets the same accessor serve the reading hooks and the writing ones,
// which get a const object.
QeDbMPolygon* polygonOf(const QeDbObject* o) { return const_cast<QeDbMPolygon*>(static_cast<const QeDbMPolygon*>(o)); }
QeDbHatchImpl* fillOf(const QeDbObject* o) { return polygonOf(o)->fill(); }

// For filer types 4, 7 and 8 the DWG steps under kNotIdOnly are passed over in both directions, so
// neither the loops nor the plane are filed, and finishRead does not run.
bool idOnly(const QeDbFiler* f) {
  const int type = f->filerType();
  return type == 4 || type == 7 || type == 8;
}

// One segment of a closed loop: a line, or an arc for a bulge.
struct Segment {
  QeGePoint2d a;
  QeGePoint2d b;
  // Tangent of a quarter of the arc's angle: 0 is a straight line, 1 a half circle, and the sign
  // gives the side the arc bends to.
  double bulge;
};

// The modulo joins the last vertex back to the first: three vertices give 0-1, 1-2 and 2-0. Where
// the first vertex is repeated at the end, the closing segment has no length. A bulge array
// shorter than the vertices counts as 0 for the rest, and fewer than two vertices give no
// segments.
std::vector<Segment> segmentsOf(const QeGePoint2dArray& v, const QeGeDoubleArray& bulges) {
  std::vector<Segment> out;
  const unsigned n = v.length();
  if (n < 2) return out;
  for (unsigned i = 0; i < n; ++i) out.push_back({v[i], v[(i + 1) % n], i < bulges.length() ? bulges[i] : 0.0});
  return out;
}

// Picks the line or arc test for each of the four pairings. A segment with coinciding ends goes as
// a line whatever its bulge, since no circle can be derived from one point and a bulge. The
// intersection points and their count are discarded; only whether there is one matters.
bool intersects(const Segment& s, const Segment& t, const QeGeTolerance& tol) {
  const bool sLine = std::fabs(s.bulge) <= 1e-10 || s.a.isEqualTo(s.b);
  const bool tLine = std::fabs(t.bulge) <= 1e-10 || t.a.isEqualTo(t.b);
  int count = 0;
  QeGePoint2d p1, p2;
  if (sLine && tLine) {
    QeGePoint2d p;
    return QeGeLineSeg2d(s.a, s.b).intersectWith(QeGeLineSeg2d(t.a, t.b), p, tol);
  }
  if (sLine) return QeGeCircArc2d(t.a, t.b, t.bulge).intersectWith(QeGeLineSeg2d(s.a, s.b), count, p1, p2, tol);
  if (tLine) return QeGeCircArc2d(s.a, s.b, s.bulge).intersectWith(QeGeLineSeg2d(t.a, t.b), count, p1, p2, tol);
  return QeGeCircArc2d(s.a, s.b, s.bulge).intersectWith(QeGeCircArc2d(t.a, t.b, t.bulge), count, p1, p2, tol);
}

// Even-odd test: each edge crossed by a ray from p towards positive x flips the result. In the
// square (0,0) (4,0) (4,4) (0,4), the point (1,1) has only the edge at x = 4 on its right, so one
// flip leaves it inside. An empty outline holds no point.
bool insideOutline(const std::vector<QeGePoint2d>& outline, const QeGePoint2d& p) {
  bool inside = false;
  const std::size_t n = outline.size();
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const QeGePoint2d& a = outline[i];
    const QeGePoint2d& b = outline[j];
    // Comparing both ends with the same strict > counts a vertex at the ray's height for one side
    // only, so two edges meeting there are not both taken for one crossing. It also rules out
    // horizontal edges, which keeps b.y - a.y from being zero in the division.
    if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x)) inside = !inside;
  }
  return inside;
}

}  // namespace

QeDbMPolygonImpl::QeDbMPolygonImpl() : m_hatch(QeDbHatch::createObject()) {
  // finishRead sets the same style again, so a polygon has style 0 both when new and after a read.
  if (m_hatch) m_hatch->setHatchStyle(0);
}

QeDbMPolygonImpl::~QeDbMPolygonImpl() = default;

QEDB_DEFINE_MEMBERS(QeDbMPolygon, QeDbEntity, u"AcDbMPolygon", makePolygon)

QeDbMPolygon::QeDbMPolygon(QeDbObjectImpl* impl) : QeDbEntity(impl) {}
QeDbMPolygon::~QeDbMPolygon() = default;

QeSmartPtr<QeDbMPolygon> QeDbMPolygon::createObject() { return qedbCreateObject<QeDbMPolygon>(); }

// Hands out the embedded hatch itself, so changes made through the pointer change this polygon's
// fill. That is why write access is needed just to get it.
QeDbHatchPtr QeDbMPolygon::internalHatch() {
  checkOpenForWrite();
  return polygonImpl()->m_hatch;
}

double QeDbMPolygon::elevation() const {
  checkOpenForRead();
  return fill()->m_elevation;
}

void QeDbMPolygon::setElevation(double elevation) {
  checkOpenForWrite();
  // Strokes cached so far belong to the old plane and must go together with the change; setNormal
  // does the same.
  fill()->resetStrokeCache();
  fill()->m_elevation = elevation;
}

QeGeVector3d QeDbMPolygon::normal() const {
  checkOpenForRead();
  return fill()->m_normal;
}

void QeDbMPolygon::setNormal(const QeGeVector3d& normal) {
  checkOpenForWrite();
  fill()->resetStrokeCache();
  fill()->m_normal = normal;
}

// Read access is enough, because only the strokes and the density flag change and both are derived
// from the filed data. The flag is cleared first so that the outcome of an earlier run does not
// stay in it. Without useLimit, 0 is passed in place of the hatch's dash limit.
int QeDbMPolygon::regeneratePattern(bool useLimit) {
  checkOpenForRead();
  QeDbHatchImpl* h = fill();
  h->m_tooDense = false;
  return h->regenerateStrokes(useLimit ? h->dashLimit() : 0);
}

int QeDbMPolygon::patternType() const {
  checkOpenForRead();
  return fill()->m_patternType;
}

QeString QeDbMPolygon::patternName() const {
  checkOpenForRead();
  return fill()->m_patternName;
}

void QeDbMPolygon::setPattern(int type, const QeString& name) {
  checkOpenForWrite();
  polygonImpl()->m_hatch->setPattern(type, name);
}

double QeDbMPolygon::patternAngle() const {
  checkOpenForRead();
  return fill()->m_patternAngle;
}

// Write access is asked for only when a patterned fill would get another angle. Setting the angle
// it already has therefore works on a polygon open for read. The comparison is exact, without a
// tolerance. The scale and space setters follow the same scheme.
void QeDbMPolygon::setPatternAngle(double angle) {
  checkOpenForRead();
  if (!fill()->m_solidFill && angle != fill()->m_patternAngle) checkOpenForWrite();
  polygonImpl()->m_hatch->setPatternAngle(angle);
}

double QeDbMPolygon::patternScale() const {
  checkOpenForRead();
  return fill()->m_patternScale;
}

void QeDbMPolygon::setPatternScale(double scale) {
  checkOpenForRead();
  if (!fill()->m_solidFill && scale != fill()->m_patternScale) checkOpenForWrite();
  polygonImpl()->m_hatch->setPatternScale(scale);
}

// Space and scale are one stored value, m_patternScale, which is why setPatternSpace compares its
// argument with the scale.
double QeDbMPolygon::patternSpace() const { return patternScale(); }

void QeDbMPolygon::setPatternSpace(double space) {
  checkOpenForRead();
  if (!fill()->m_solidFill && space != fill()->m_patternScale) checkOpenForWrite();
  polygonImpl()->m_hatch->setPatternSpace(space);
}

bool QeDbMPolygon::patternDouble() const {
  checkOpenForRead();
  return fill()->m_patternDouble;
}

void QeDbMPolygon::setPatternDouble(bool isDouble) {
  checkOpenForRead();
  // The double flag asks for write access under one more condition than angle and scale: the
  // pattern type must be 0.
  if (fill()->m_patternType == 0 && !fill()->m_solidFill && isDouble != fill()->m_patternDouble)
    checkOpenForWrite();
  polygonImpl()->m_hatch->setPatternDouble(isDouble);
}

int QeDbMPolygon::patternLineCount() const {
  checkOpenForRead();
  QeDbHatchImpl* h = fill();
  if (h->m_solidFill) return 0;
  // The definition lines are built on demand, so they have to be brought up before the list's size
  // means anything. A solid fill returns earlier, without building them.
  h->buildPatternLines(polygonImpl()->m_hatch.get());
  return static_cast<int>(h->m_patternLines.size());
}

const QeHatchPatternLine& QeDbMPolygon::patternLineAt(int index) const {
  checkOpenForRead();
  return polygonImpl()->m_hatch->patternDefinitionAt(index);
}

// This is the embedded hatch's own colour. It is separate from the polygon's entity colour, with
// which drawWorldImpl draws the outlines.
QeCmColor QeDbMPolygon::patternColor() const {
  checkOpenForRead();
  return polygonImpl()->m_hatch->color();
}

int QeDbMPolygon::setPatternColor(const QeCmColor& color) {
  checkOpenForWrite();
  return polygonImpl()->m_hatch->setColor(color, true);
}

int QeDbMPolygon::area(double& value) const {
  checkOpenForRead();
  // Loops never cross, so each lies inside a number of others: an odd
  // number makes it a hole. Adding loop areas whatever their nesting would
  // count holes as filled.
  const QeDbHatchImpl* h = fill();
  // All loops are sampled before the first area is added, since each loop is tested against every
  // other, including those later in the list.
  std::vector<std::vector<QeGePoint2d>> outlines;
  for (const QeDbHatchImpl::Loop& loop : h->m_loops) {
    std::vector<QeGePoint2d> points;
    h->loopSamplePoints(loop, points, 0.0);
    outlines.push_back(std::move(points));
  }
  value = 0.0;
  for (std::size_t i = 0; i < h->m_loops.size(); ++i) {
    const QeDbHatchImpl::Loop& loop = h->m_loops[i];
    // A loop without a polyline or without sample points adds no area, but its entry in outlines
    // stays, so that both lists share their indices.
    if (!loop.polyline || outlines[i].empty()) continue;
    QeGeInterval interval(1e-12);
    loop.polyline->getInterval(interval);
    double a = 0.0;
    if (!loop.polyline->area(interval.lowerBound(), interval.upperBound(), a)) continue;
    // One sample point is enough to place a whole loop, because loops that do not cross lie
    // entirely inside or outside each other. A 10 by 10 square holding a 4 by 4 one, which holds a
    // 1 by 1 one, has depths 0, 1 and 2 and gives 100 - 16 + 1 = 85. The absolute value makes the
    // result independent of the direction in which a loop was drawn.
    int depth = 0;
    for (std::size_t k = 0; k < outlines.size(); ++k)
      if (k != i && insideOutline(outlines[k], outlines[i].front())) ++depth;
    value += depth % 2 ? -std::fabs(a) : std::fabs(a);
  }
  return 0;
}

QeGeVector2d QeDbMPolygon::offsetVector() const {
  checkOpenForRead();
  return fill()->m_polygonOffset;
}

std::int32_t QeDbMPolygon::formatVersion() const {
  checkOpenForRead();
  return polygonImpl()->m_formatVersion;
}

std::int32_t QeDbMPolygon::degenerateLoopCount() const {
  checkOpenForRead();
  return polygonImpl()->m_degenerateLoopCount;
}

int QeDbMPolygon::loopCount() const {
  checkOpenForRead();
  return static_cast<int>(fill()->m_loops.size());
}

// A negative index raises eQeInvalidIndex, while one past the end comes back as the return code
// eQeInvalidInput, so callers have to be ready for both. A loop that has no polyline gives an
// empty vertex array.
int QeDbMPolygon::loopAt(int index, QeGePoint2dArray& vertices, QeGeDoubleArray& bulges) const {
  checkOpenForRead();
  if (index < 0) throw QeError(eQeInvalidIndex);
  const auto& loops = fill()->m_loops;
  if (index >= static_cast<int>(loops.size())) return eQeInvalidInput;
  const QeGeSegmentChain2d* polyline = loops[static_cast<std::size_t>(index)].polyline.get();
  vertices = polyline ? polyline->vertices() : QeGePoint2dArray();
  if (polyline && polyline->hasBulges()) bulges = polyline->bulges();
  return 0;
}

// Tests every segment of the new loop against every segment of the stored ones, so the cost grows
// with the product of the two counts. The new loop is not compared with itself. The vertices must
// already be in the fill's plane, as the stored loops are.
bool QeDbMPolygon::crossesLoops(const QeGePoint2dArray& vertices, const QeGeDoubleArray& bulges,
                                double tolerance) const {
  const QeGeTolerance tol(tolerance, tolerance);
  const std::vector<Segment> added = segmentsOf(vertices, bulges);
  for (const QeDbHatchImpl::Loop& loop : fill()->m_loops) {
    if (!loop.polyline) continue;
    for (const Segment& s : segmentsOf(loop.polyline->vertices(), loop.polyline->bulges()))
      for (const Segment& t : added)
        if (intersects(s, t, tol)) return true;
  }
  return false;
}

int QeDbMPolygon::insertLoopAt(int index, const QeGePoint2dArray& vertices, const QeGeDoubleArray& bulges,
                               bool excludeCrossing, double tolerance) {
  checkOpenForWrite();
  // An index equal to the loop count is allowed and appends; appendLoop relies on this.
  if (index < 0 || index > loopCount()) return eQeInvalidIndex;
  // Tested before anything is changed, so a refused loop leaves the polygon as it was. With
  // excludeCrossing false the loop goes in untested.
  if (excludeCrossing && crossesLoops(vertices, bulges, tolerance)) return eQeAmbiguousInput;
  polygonImpl()->m_hatch->insertPolylineLoopAt(index, QeHatchLoopType::kPolyline, vertices, bulges);
  return 0;
}

int QeDbMPolygon::appendLoop(const QeGePoint2dArray& vertices, const QeGeDoubleArray& bulges, bool excludeCrossing,
                             double tolerance) {
  checkOpenForWrite();
  return insertLoopAt(loopCount(), vertices, bulges, excludeCrossing, tolerance);
}

int QeDbMPolygon::removeLoopAt(int index) {
  checkOpenForWrite();
  if (index < 0 || index >= loopCount()) return eQeInvalidIndex;
  polygonImpl()->m_hatch->removeLoopAt(index);
  return 0;
}

// The centre is a world point and is first brought into the fill's plane, where only its x and y
// are used. The circle becomes two opposite vertices, each with bulge 1, that is two half circles.
// With the z axis as normal, centre (5,3) and radius 2 give the vertices (7,3) and (3,3).
int QeDbMPolygon::appendCircleLoop(const QeGePoint3d& center, double radius, bool excludeCrossing,
                                   double tolerance) {
  checkOpenForWrite();
  const QeDbHatchImpl* h = fill();
  const QeGePoint3d c = QeGeMatrix3d::worldToPlane(h->m_normal) * center;
  QeGePoint2dArray v;
  v.append(QeGePoint2d(c.x + radius, c.y));
  v.append(QeGePoint2d(c.x - radius, c.y));
  QeGeDoubleArray b;
  b.append(1.0);
  b.append(1.0);
  return appendLoop(v, b, excludeCrossing, tolerance);
}

int QeDbMPolygon::appendPolylineLoop(const QeGePoint2dArray& vertices, const QeGeDoubleArray& bulges,
                                     const QeGeVector3d& sourceNormal, double sourceElevation, bool excludeCrossing,
                                     double tolerance) {
  checkOpenForWrite();
  const QeDbHatchImpl* h = fill();
  QeGePoint2dArray mapped = vertices;
  // With equal normals the two planes can differ only in elevation, which does not affect x and y,
  // so the vertices are taken as they are.
  if (!sourceNormal.isEqualTo(h->m_normal)) {
    // Applied from right to left: lift the vertex to the source elevation, go to world
    // coordinates, go into the fill's plane, and take off the fill's elevation. The z that remains
    // is dropped below.
    const QeGeMatrix3d m = QeGeMatrix3d::translation(QeGeVector3d(0, 0, -h->m_elevation)) *
                           QeGeMatrix3d::worldToPlane(h->m_normal) * QeGeMatrix3d::planeToWorld(sourceNormal) *
                           QeGeMatrix3d::translation(QeGeVector3d(0, 0, sourceElevation));
    for (unsigned i = 0; i < mapped.length(); ++i) {
      const QeGePoint3d p = m * QeGePoint3d(mapped[i].x, mapped[i].y, 0.0);
      mapped[i] = QeGePoint2d(p.x, p.y);
    }
  }
  return appendLoop(mapped, bulges, excludeCrossing, tolerance);
}

// Only positions and bulges are taken from the source. Its closed state is not consulted, because
// a polygon loop is always treated as closed.
int QeDbMPolygon::appendLoopFromEntity(const QeDb2dPolyline* polyline, bool excludeCrossing, double tolerance) {
  QeGePoint2dArray vertices;
  QeGeDoubleArray bulges;
  for (QeDbObjectIteratorPtr it = polyline->vertexIterator(); !it->done(); it->step()) {
    QeDbObjectPtr object = it->entity(QeDb::kForRead, false);
    const auto* vertex = dynamic_cast<const QeDb2dVertex*>(object.get());
    // Objects among the vertices that are not 2d vertices are passed over. Position and bulge are
    // appended together, which keeps the two arrays parallel.
    if (!vertex) continue;
    const QeGePoint3d p = vertex->position();
    vertices.append(QeGePoint2d(p.x, p.y));
    bulges.append(vertex->bulge());
  }
  return appendPolylineLoop(vertices, bulges, polyline->normal(), polyline->elevation(), excludeCrossing, tolerance);
}

int QeDbMPolygon::appendLoopFromEntity(const QeDbPolyline* polyline, bool excludeCrossing, double tolerance) {
  QeGePoint2dArray vertices;
  QeGeDoubleArray bulges;
  for (unsigned i = 0; i < polyline->vertexCount(); ++i) {
    QeGePoint2d p;
    polyline->getPointAt(i, p);
    vertices.append(p);
    bulges.append(polyline->bulgeAt(i));
  }
  return appendPolylineLoop(vertices, bulges, polyline->normal(), polyline->elevation(), excludeCrossing, tolerance);
}

int QeDbMPolygon::appendLoopFromEntity(const QeDbCircle* circle, bool excludeCrossing, double tolerance) {
  return appendCircleLoop(circle->center(), circle->radius(), excludeCrossing, tolerance);
}

bool QeDbMPolygon::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  checkOpenForRead();
  const QeDbMPolygonImpl* p = polygonImpl();
  QeDbHatchImpl* h = fill();
  QeGiSubEntityTraits& traits = worldDraw->subEntityTraits();
  // The fill is drawn first, in the hatch's colour; the outlines follow in the entity's colour and
  // so come after it. The colour has to be set a second time because the traits still hold that of
  // the fill.
  traits.setTrueColor(p->m_hatch->entityColor());
  // The embedded hatch takes over the polygon's current database before each draw, as the polygon
  // may have been added to one since the last time.
  h->setDatabase(database());
  worldDraw->geometry().draw(p->m_hatch.get());
  traits.setTrueColor(entityColor());
  const bool flat = h->m_normal.isEqualTo(QeGeVector3d::kZAxis);
  const QeGeMatrix3d toWorld = QeGeMatrix3d::planeToWorld(h->m_normal);
  for (const QeDbHatchImpl::Loop& loop : h->m_loops) {
    if (!loop.polyline) continue;
    std::vector<QeGePoint2d> samples;
    h->loopSamplePoints(loop, samples, 0.0);
    if (samples.empty()) continue;
    const QeGePoint2dArray& v = loop.polyline->vertices();
    if (v.length() > 0 && v[0].isEqualTo(v[v.length() - 1])) samples.push_back(samples.front());
    std::vector<QeGePoint3d> points;
    for (const QeGePoint2d& s : samples) {
      // Stored loops do not include the polygon offset, so it is added in the plane before the
      // point goes to world coordinates. For a normal along z, plane and world coordinates are the
      // same and the matrix is skipped.
      QeGePoint3d q(s.x + h->m_polygonOffset.x, s.y + h->m_polygonOffset.y, h->m_elevation);
      points.push_back(flat ? q : toWorld * q);
    }
    worldDraw->geometry().polyline(points);
  }
  return true;
}

// Plane, loops and pattern all belong to the embedded hatch, so transforming it transforms the
// whole polygon.
int QeDbMPolygon::transformByImpl(const QeGeMatrix3d& matrix) {
  checkOpenForWrite();
  return polygonImpl()->m_hatch->transformByImpl(matrix);
}

// Gives one closed polyline for each loop, with the polygon's properties and plane; the fill
// pattern yields no pieces. The offset is added to the vertices, as in drawing, so the pieces lie
// where the outlines were seen.
int QeDbMPolygon::explodeImpl(std::vector<QeDbEntityPtr>& entities) const {
  checkOpenForRead();
  const QeDbHatchImpl* h = fill();
  std::vector<QeDbEntityPtr> pieces;
  for (const QeDbHatchImpl::Loop& loop : h->m_loops) {
    QeSmartPtr<QeDbPolyline> outline = QeDbPolyline::createObject();
    outline->setPropertiesFrom(this, true);
    outline->setNormal(h->m_normal);
    outline->setElevation(h->m_elevation);
    if (loop.polyline) {
      const QeGePoint2dArray& v = loop.polyline->vertices();
      const QeGeDoubleArray& bulges = loop.polyline->bulges();
      for (unsigned i = 0; i < v.length(); ++i)
        outline->addVertexAt(i, v[i] + h->m_polygonOffset, i < bulges.length() ? bulges[i] : 0.0, -1.0, -1.0);
    }
    outline->setClosed(true);
    pieces.emplace_back(outline.get());
  }
  // The pieces are gathered apart and added at the end, so an exception on the way leaves the
  // caller's list untouched. Entries already in that list are kept.
  entities.insert(entities.end(), pieces.begin(), pieces.end());
  return 0;
}

void QeDbMPolygon::subSetDatabaseDefaults(QeDbDatabase* db, bool subentities) {
  polygonImpl()->m_hatch->setDatabaseDefaults(db, subentities);
}

// ---------------------------------------------------------------------------
// Field lists

namespace {

// The first macro names a field of the polygon's own implementation, the second one of the
// embedded hatch's. A step must use the one that fits the owner of its field.
#define QEMP_MEMBER(member) QEFW_MEMBER(QeDbMPolygon, polygonImpl, member)
#define QEMP_FILL(member) QEFW_MEMBER(QeDbMPolygon, fill, member)

const QeDbFieldBand kNotIdOnly{"not id-only", [](const QeDbFiler* f) { return !idOnly(f); }};
// The bit that the "solid" step of the DWG list sets from m_solidFill and that the unless steps
// after it look at.
constexpr std::uint32_t kSolidSwitch = 1;

const QeDbFieldHook kLoopsDwgHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      QeDbHatchImpl* h = fillOf(o);
      const std::int64_t count = f->rdInt32();
      const std::int64_t left = f->bytesRemaining();
      // The count comes from the file and is checked before any loop is made or the old ones are
      // cleared. A loop is reckoned at no less than 34 bits: with 17 bytes left, 136 / 34 allows 4
      // loops, and a count of 5 raises eQeEndOfFile. A filer that reports a negative remainder
      // skips the upper limit, though a negative count still fails.
      if (count < 0 || (left >= 0 && count > left * 8 / 34)) throw QeError(eQeEndOfFile);
      h->m_loops.clear();
      for (std::int64_t i = 0; i < count; ++i) {
        QeDbHatchImpl::Loop loop;
        // The loop reader returns only a polyline, so the type is supplied here.
        loop.loopType = QeHatchLoopType::kPolyline;
        loop.polyline = qedbReadMPolygonLoopDwg(f);
        h->m_loops.push_back(std::move(loop));
      }
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      const QeDbHatchImpl* h = fillOf(o);
      f->wrInt32(static_cast<std::int32_t>(h->m_loops.size()));
      for (const QeDbHatchImpl::Loop& loop : h->m_loops) qedbWriteMPolygonLoopDwg(f, loop.polyline.get());
    }};

const QeDbFieldHook kPatternLinesDwgHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { qedbReadHatchPatternLinesDwg(f, fillOf(o)->m_patternLines); },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      qedbWriteHatchPatternLinesDwg(f, fillOf(o)->m_patternLines);
    }};

const QeDbFieldHook kFillColorDwgHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      // QeCmColor does the filing, while the fill stores a QeEntityColor. After a read only the
      // value of color() is kept.
      QeCmColor color;
      color.dwgIn(f);
      fillOf(o)->color = QeEntityColor(color.color());
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      QeCmColor color;
      color.setColor(fillOf(o)->color.rawColor());
      color.dwgOut(f);
    }};

// Last step of both DWG and DXF reads. The style goes back to 0, which overrides whatever group 75
// of a DXF record brought in. The embedded hatch gets its database from the polygon, and strokes
// are dropped since every field they depend on may be new.
void finishRead(QeDbObject* o) {
  QeDbHatchImpl* h = fillOf(o);
  h->m_hatchStyle = 0;
  h->setDatabase(o->database());
  h->resetStrokeCache();
}

const QeDbFieldHook kDwgStartHook{[](QeDbObject* o, QeDbDwgFiler*, QeDbFieldWalk&) { fillOf(o)->resetStrokeCache(); }};
const QeDbFieldHook kDwgFinishHook{[](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
  if (!idOnly(f)) finishRead(o);
}};

// ---- DXF

const QeDbFieldHook kDxfOutHook{
    nullptr, nullptr, nullptr, [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      const QeDbMPolygonImpl* p = polygonOf(o)->polygonImpl();
      const QeDbHatchImpl* h = fillOf(o);
      f->wrInt16(70, static_cast<std::int16_t>(p->m_formatVersion));
      // The elevation travels as the z of a point whose x and y are zero.
      f->wrPoint3d(10, QeGePoint3d(0.0, 0.0, h->m_elevation));
      f->wrVector3d(210, h->m_normal);
      f->wrName(2, h->m_patternName);
      f->wrInt16(71, h->m_solidFill ? 1 : 0);
      f->wrInt32(91, static_cast<std::int32_t>(h->m_loops.size()));
      for (const QeDbHatchImpl::Loop& loop : h->m_loops) qedbWriteMPolygonLoopDxf(f, loop);
      f->wrInt16(76, static_cast<std::int16_t>(h->m_patternType));
      // Angle, scale, double flag and lines are written together or not at all: a patterned fill
      // whose line list is empty leaves them out just as a solid one does.
      if (!h->m_solidFill && !h->m_patternLines.empty()) {
        f->wrAngle(52, h->m_patternAngle);
        f->wrDouble(41, h->m_patternScale);
        f->wrInt16(77, h->m_patternDouble ? 1 : 0);
        qedbWriteHatchPatternLinesDxf(f, h->m_patternLines);
      }
      // For versions up to AC1015 the fill colour and the gradient are left out of the record. For
      // newer ones group 63 holds a colour index only.
      const bool newer = f->dwgVersion() > QeDbVersion::kAC1015;
      if (newer) {
        QeCmColor color;
        color.setColor(h->color.rawColor());
        f->wrInt16(63, static_cast<std::int16_t>(color.colorIndex()));
      }
      f->wrVector2d(11, h->m_polygonOffset);
      f->wrInt32(99, p->m_degenerateLoopCount);
      if (newer) qedbWriteGradientDxf(f, h);
    }};

// ---- DXF groups read; the record is written in one piece above.

// The fill's colour as an index (63).
struct FillColorIndex {
  using Member = QeEntityColor;
  static constexpr const char* kName = "fill colour index";
  static void dxfIn(QeEntityColor& c, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
    QeCmColor color;
    color.setColorIndex(static_cast<std::uint16_t>(f->rdInt16()));
    c = color.entityColor();
  }
};

// A loop from its type group (92) on.
struct Loop {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "polygon loop";
  static void dxfIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
    QeDbHatchImpl::Loop loop;
    // Group 92 has just been met, so its value is the loop type; the shared reader then takes the
    // rest of the loop. The loop is appended through w.object, as this kind is bound to no single
    // member.
    loop.loopType = f->rdInt32();
    qedbReadMPolygonLoopDxf(f, loop);
    fillOf(w.object)->m_loops.push_back(std::move(loop));
  }
};

// A 2d vector group (its x and y).
struct Vector2d {
  using Member = QeGeVector2d;
  static constexpr const char* kName = "2d vector";
  static void dxfIn(QeGeVector2d& v, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) { v = f->rdVector2d(); }
};

// Loops are appended one by one as their groups arrive, so reading into a polygon that already has
// some would add to them without this clearing. Pattern lines are cleared too, because a record of
// a solid fill brings none to replace the old ones.
const QeDbFieldHook kDxfStartHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
                                    QeDbHatchImpl* h = fillOf(o);
                                    h->resetStrokeCache();
                                    h->m_loops.clear();
                                    h->m_patternLines.clear();
                                  }};

const QeDbFieldHook kDxfFinishHook{nullptr, nullptr,
                                   [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) { finishRead(o); }};

// Called for a group that no step claims. The item is pushed back and read again as a whole, which
// consumes its value and leaves the filer at the next group.
void otherGroup(QeDbObject*, QeDbDxfFiler* f, int) {
  f->pushBackItem();
  f->readRb();
}

}  // namespace

const QeDbFieldStepList& QeDbMPolygon::dwgFieldList() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  // The order of the steps is the layout of the binary record, for reading and writing alike, so
  // moving, adding or dropping one changes the format. The solid flag is filed ahead of the loops;
  // the later "solid" step only turns the field's value into the switch. For a solid fill the
  // angle, scale, double flag and pattern lines are then absent from the data.
  static const QeDbFieldStep steps[] = {
      qefw::start("reset strokes", kDwgStartHook),
      qefw::in(kNotIdOnly, qefw::value("format version", T::kInt32, K::kBS, -1, QEMP_MEMBER(m_formatVersion))),
      qefw::part(qedbgradient::fields<fillOf, 0xFF>()),
      qefw::in(kNotIdOnly, qefw::value("elevation", T::kDouble, K::kBD, -1, QEMP_FILL(m_elevation))),
      qefw::in(kNotIdOnly, qefw::value("normal", T::kVector3d, K::kNormal3BD, -1, QEMP_FILL(m_normal))),
      qefw::in(kNotIdOnly, qefw::value("pattern name", T::kString, K::kTV, -1, QEMP_FILL(m_patternName))),
      qefw::in(kNotIdOnly, qefw::value("solid fill", T::kBool, K::kB, -1, QEMP_FILL(m_solidFill))),
      qefw::hook("loops", kLoopsDwgHook, -1, kNotIdOnly),
      qefw::in(kNotIdOnly, qefw::value("pattern type", T::kInt32, K::kBS, -1, QEMP_FILL(m_patternType))),
      qefw::in(kNotIdOnly, qefw::switchOn("solid", K::kNone, kSolidSwitch, T::kBool, QEMP_FILL(m_solidFill))),
      qefw::in(kNotIdOnly, qefw::unless(kSolidSwitch, qefw::value("pattern angle", T::kDouble, K::kBD, -1,
                                                                  QEMP_FILL(m_patternAngle)))),
      qefw::in(kNotIdOnly, qefw::unless(kSolidSwitch, qefw::value("pattern scale", T::kDouble, K::kBD, -1,
                                                                  QEMP_FILL(m_patternScale)))),
      qefw::in(kNotIdOnly, qefw::unless(kSolidSwitch, qefw::value("pattern double", T::kBool, K::kB, -1,
                                                                  QEMP_FILL(m_patternDouble)))),
      qefw::in(kNotIdOnly, qefw::unless(kSolidSwitch, qefw::hook("pattern lines", kPatternLinesDwgHook))),
      qefw::hook("fill colour", kFillColorDwgHook, -1, kNotIdOnly),
      qefw::in(kNotIdOnly, qefw::value("offset vector", T::kVector2d, K::k2RD, -1, QEMP_FILL(m_polygonOffset))),
      qefw::in(kNotIdOnly,
               qefw::value("degenerate loops", T::kInt32, K::kBL, -1, QEMP_MEMBER(m_degenerateLoopCount))),
      qefw::finish("plane and database", kDwgFinishHook),
  };
  static const QeDbFieldStepList list{"AcDbMPolygon", steps};
  return list;
}

const QeDbFieldStepList& QeDbMPolygon::dxfFieldList() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  // Writing is done by the "polygon data" hook, so steps for groups it covers are marked read-only
  // to keep them from being written twice. The loop count in 91 is skipped, since each group 92
  // starts a loop by itself. Group 62 sets the polygon's own colour, 63 that of the fill.
  static const QeDbFieldStep steps[] = {
      qefw::subclass(u"AcDbMPolygon"),
      qefw::start("empty loops", kDxfStartHook),
      qefw::hook("polygon data", kDxfOutHook),
      qefw::readOnly(qefw::value<qedbhatchkind::Elevation>("elevation", 10, QEMP_FILL(m_elevation))),
      qefw::readOnly(qefw::value<qedbhatchkind::Normal>("normal", 210, QEMP_FILL(m_normal))),
      qefw::readOnly(qefw::value("pattern name", T::kString, K::kNone, 2, QEMP_FILL(m_patternName))),
      qefw::readOnly(qefw::value("format version", T::kInt32, K::kNone, 70, QEMP_MEMBER(m_formatVersion))),
      qefw::value<FillColorIndex>("fill colour", 63, QEMP_FILL(color)),
      qefw::readOnly(qefw::value<qefwkind::OneIsTrue>("solid fill", 71, QEMP_FILL(m_solidFill))),
      qefw::skip(91),
      qefw::ofObject<Loop>("loop", 92),
      qefw::readOnly(qefw::value("hatch style", T::kInt32, K::kNone, 75, QEMP_FILL(m_hatchStyle))),
      qefw::readOnly(qefw::value("pattern type", T::kInt32, K::kNone, 76, QEMP_FILL(m_patternType))),
      qefw::readOnly(qefw::value("pattern angle", T::kAngle, K::kNone, 52, QEMP_FILL(m_patternAngle))),
      qefw::readOnly(qefw::value("pattern scale", T::kDouble, K::kNone, 41, QEMP_FILL(m_patternScale))),
      qefw::readOnly(qefw::value<qefwkind::OneIsTrue>("pattern double", 77, QEMP_FILL(m_patternDouble))),
      qefw::value<qedbhatchkind::PatternLines>("pattern lines", 78, QEMP_FILL(m_patternLines)),
      qefw::readOnly(qefw::value("pixel size", T::kDouble, K::kNone, 47, QEMP_FILL(m_pixelSize))),
      qefw::readOnly(qefw::value<qedbhatchkind::Seeds>("seed points", 98, QEMP_FILL(m_seedPoints))),
      qefw::value<Vector2d>("offset vector", 11, QEMP_FILL(m_polygonOffset)),
      qefw::readOnly(qefw::value("degenerate loops", T::kInt32, K::kNone, 99, QEMP_MEMBER(m_degenerateLoopCount))),
      qefw::value<qedbhatchkind::EntityColor>("colour", 62, QEMP_MEMBER(color)),
      qefw::ofObject<qedbhatchkind::GradientGroups<fillOf>>("gradient", 450),
      qefw::finish("plane and database", kDxfFinishHook),
  };
  static const QeDbFieldStepList list{"MPOLYGON", steps, otherGroup};
  return list;
}

void QeDbMPolygon::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  // The entity's common data precedes the polygon's in the record, so the base class must go first
  // here and in writeDwgFields.
  QeDbEntity::readDwgFields(filer);
  qedbFieldsReadDwg(dwgFieldList(), this, filer);
}

void QeDbMPolygon::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbEntity::writeDwgFields(filer);
  qedbFieldsWriteDwg(dwgFieldList(), this, filer);
}

int QeDbMPolygon::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  fill()->resetStrokeCache();
  // An error from the common entity part ends the read before the field list starts, so the loops
  // held so far are not cleared.
  if (int rc = QeDbEntity::readDxfFields(filer)) return rc;
  qedbFieldsReadDxf(dxfFieldList(), this, filer);
  return 0;
}

void QeDbMPolygon::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbEntity::writeDxfFields(filer);
  qedbFieldsWriteDxf(dxfFieldList(), this, filer);
}

// The test on desc() makes repeated calls harmless: the class is registered once, and the
// counterpart below unregisters it only if it is registered.
void qedbMPolygonInitClasses() {
  if (!QeDbMPolygon::desc()) QeDbMPolygon::rxInit();
}

void qedbMPolygonUninitClasses() {
  if (QeDbMPolygon::desc()) QeDbMPolygon::rxUninit();
}
