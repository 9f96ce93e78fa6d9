/*
 * Turns an inverted clip boundary into one ordinary closed outline: a frame rectangle joined to
 * the boundary by a thin slit. The spatial filter gets the frame by drawing its owning block
 * reference unclipped through an extents calculator, maps that box back into clip space and caches
 * the outline. On save the outline takes the place of the boundary, and the real boundary goes
 * into an xrecord beside a copy of the outline. On load the boundary is taken back only if the
 * outline still matches that copy. Whatever replaces the boundary must also invalidate the cached
 * extents.
 */
#include "database/entities/clip/QeDbInvertedOutline.h"
#include "database/core/QeDbVersion.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "database/entities/QeGiWorldDrawImpl.h"
#include "geometry/QeGePolygon.h"
#include "geometry/QeGeVector2d.h"
#include "graphics/gi/QeGiFastExtCalc.h"

namespace {

// Gap between the two sides of the slit, in boundary units: one side runs through the vertex
// itself, the other is shifted by this much along the frame side.
constexpr double kHalfSlit = 4e-5;

// Where the segment from a to b meets the infinite line through p along d.
bool segmentMeetsLine(const QeGePoint2d& a, const QeGePoint2d& b, const QeGePoint2d& p, const QeGeVector2d& d,
                      QeGePoint2d& at) {
  // Solves a + ab * t on the line by cross products with d. For a (0,0), b (10,0), p (4,5), d
  // (0,1): denom is 10, t is 4 / 10 and the hit is (4,0).
  const QeGeVector2d ab = b - a;
  const double denom = ab.x * d.y - ab.y * d.x;
  if (std::fabs(denom) < 1e-300) return false;
  const QeGeVector2d ap = p - a;
  const double t = (ap.x * d.y - ap.y * d.x) / denom;
  // The small tolerance keeps a hit on an end point from being lost to rounding.
  if (t < -1e-12 || t > 1.0 + 1e-12) return false;
  at = a + ab * t;
  return true;
}

}  // namespace

// Cuts the boundary open at its vertex nearest the frame and walks out along the slit, round the
// four frame corners and back. A rectangle gives 11 points: 4 vertices, 1 crossing, 2 slit feet
// and 4 corners. On false the outline may already hold points, so the caller has to replace it.
bool qedbBuildInvertedOutline(const std::vector<QeGePoint2d>& boundary, const QeDbClipFrame& frame,
                              std::vector<QeGePoint2d>& outline) {
  std::vector<QeGePoint2d> p = boundary;
  if (p.size() == 2) {
    const QeGePoint2d lo = p[0], hi = p[1];
    // Two points are opposite corners of a rectangle; the walk below needs all four in order round
    // it.
    p = {QeGePoint2d(lo.x, hi.y), QeGePoint2d(hi.x, hi.y), QeGePoint2d(hi.x, lo.y), QeGePoint2d(lo.x, lo.y)};
  }
  const std::size_t n = p.size();
  if (n < 3) return false;
  // Side k runs from c[k] to c[(k + 1) % 4]: left, top, right, bottom. The distances below use the
  // same order.
  const QeGePoint2d c[4] = {QeGePoint2d(frame.minX, frame.minY), QeGePoint2d(frame.minX, frame.maxY),
                            QeGePoint2d(frame.maxX, frame.maxY), QeGePoint2d(frame.maxX, frame.minY)};
  // The vertex nearest a frame side; the first of equals wins.
  std::size_t a = 0;
  int k = -1;
  double best = DBL_MAX;
  for (std::size_t i = 0; i < n; ++i) {
    const double d[4] = {std::fabs(p[i].x - frame.minX), std::fabs(p[i].y - frame.maxY),
                         std::fabs(p[i].x - frame.maxX), std::fabs(p[i].y - frame.minY)};
    for (int side = 0; side < 4; ++side)
      if (d[side] < best) {
        best = d[side];
        a = i;
        k = side;
      }
  }
  // Still negative if no distance compared below DBL_MAX, as with NaN coordinates.
  if (k < 0) return false;
  const QeGePoint2d v = p[a];
  QeGeVector2d u = c[(k + 1) % 4] - c[k];
  const double length = u.length();
  // A frame with no extent along this side gives no direction for the slit; the negated test also
  // turns away NaN.
  if (!(length > 0.0)) return false;
  u = u * (1.0 / length);
  // The foot of the slit on the frame side.
  const QeGePoint2d f = (k % 2 == 0) ? QeGePoint2d(c[k].x, v.y) : QeGePoint2d(v.x, c[k].y);
  // The slit runs square to the frame side. Its second side may lie to either side of the vertex,
  // so both shifts are tried and the crossing nearest the vertex decides which one is used and
  // which edge e is cut.
  const QeGeVector2d along(-u.y, u.x);
  const QeGeVector2d offsets[2] = {u * -kHalfSlit, u * kHalfSlit};
  QeGePoint2d crossing = v;
  QeGeVector2d offset = offsets[0];
  std::size_t e = 0;
  double nearest = DBL_MAX;
  for (std::size_t i = 0; i < n; ++i)
    for (const QeGeVector2d& o : offsets) {
      QeGePoint2d x;
      // Edge i goes from vertex i to the next one, with the last edge closing the boundary.
      if (!segmentMeetsLine(p[i], p[(i + 1) % n], v + o, along, x)) continue;
      const double dist = (x - v).length();
      if (dist < nearest) {
        nearest = dist;
        crossing = x;
        offset = o;
        e = i;
      }
    }
  // A crossing on the closing edge into the first vertex: turn the
  // boundary one step so that the edge comes before the vertex and no
  // boundary point is dropped.
  if (a == 0 && e == n - 1 && n > 1) {
    // With four vertices, a = 0 and e = 3 become a = 3 and e = 2: the old first vertex is now last
    // and its incoming edge lies just before it.
    std::rotate(p.begin(), p.begin() + 1, p.end());
    a = n - 1;
    e = n - 2;
  }
  const std::size_t lo = std::min(e, a);
  const std::size_t hi = std::max(e, a);
  outline.clear();
  outline.insert(outline.end(), p.begin(), p.begin() + static_cast<std::ptrdiff_t>(lo + 1));
  // If the cut edge comes before the vertex, the path leaves through the crossing and returns to
  // the vertex; otherwise it leaves from the vertex, already copied as the last point, and returns
  // through the crossing.
  if (e < a) {
    outline.push_back(crossing);
    outline.push_back(f + offset);
  } else {
    outline.push_back(f);
  }
  // Starts at c[k] and ends at c[k + 1], the far way round, so that the side holding the slit is
  // left open between its feet.
  for (int step : {0, 3, 2, 1}) outline.push_back(c[(k + step) % 4]);
  if (e < a) {
    outline.push_back(f);
    outline.push_back(v);
  } else {
    outline.push_back(f + offset);
    outline.push_back(crossing);
  }
  // Counted from the end, the last seven points are the outgoing foot, the four corners, the
  // returning foot and the end of the slit, in both branches. This must run before the remaining
  // vertices are appended.
  const std::size_t count = outline.size();
  const double d1 = (outline[count - 7] - outline[count - 6]).length();
  const double d2 = (outline[count - 3] - outline[count - 2]).length();
  const double s = (outline[count - 6] - outline[count - 3]).length();
  // On a side 10 long with feet at 4 and 4.00004 from c[k], leaving at 4 gives 4 + 5.99996, less
  // than 10, and the order stands. Leaving at 4.00004 gives 10.00004: the two stretches would
  // overlap, so the corners are taken in reverse.
  if (s < d1 + d2) {
    std::swap(outline[count - 6], outline[count - 3]);
    std::swap(outline[count - 5], outline[count - 4]);
  }
  outline.insert(outline.end(), p.begin() + static_cast<std::ptrdiff_t>(hi + 1), p.end());
  std::vector<QeGePoint2d> check = outline;
  // A repeated closing point would otherwise count as an extra vertex in the intersection test.
  if (check.size() > 1 && check.back().isEqualTo(check.front())) check.pop_back();
  if (check.size() <= 2) return false;
  return !qeGePolygonSelfIntersects(check.data(), static_cast<int>(check.size()));
}

// ---------------------------------------------------------------------------
// The spatial filter's outline and round-trip records

#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeResBuf.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbEntityHelpers.h"
#include "database/entities/QeDbSpatialFilter.h"
#include "geometry/QeGeMatrix3d.h"

namespace {

const char16_t kRoundTripKey[] = u"ACAD_XREC_ROUNDTRIP";
const char16_t kInvertedMarker[] = u"ACAD_INVERTEDCLIP_ROUNDTRIP";
const char16_t kCompareMarker[] = u"ACAD_INVERTEDCLIP_ROUNDTRIP_COMPARE";

// Grows the box by the vector on both sides, as the box takes in its corners moved each way.
void widen(QeGeExtents3d& box, const QeGeVector3d& by) {
  const QeGePoint3d lo = box.minPoint();
  const QeGePoint3d hi = box.maxPoint();
  box.addPoint(lo + by);
  box.addPoint(hi + by);
  box.addPoint(lo - by);
  box.addPoint(hi - by);
}

}  // namespace

// Box of the boundary in clip space, cached until m_boundaryExtentsValid is cleared. A clip plane
// that is off leaves its z side open at 1e300. Throws with fewer than two points.
QeGeExtents3d QeDbSpatialFilterImpl::boundaryExtents() {
  if (m_boundaryExtentsValid) return m_boundaryExtentsCache;
  if (m_boundary.size() < 2) throw QeError(eQeNotInitializedYet);
  QeGeExtents3d box;
  for (const QeGePoint2d& p : m_boundary) box.addPoint(QeGePoint3d(p.x, p.y, 0.0));
  const QeGePoint3d lo(box.minPoint().x, box.minPoint().y, m_backClipOn ? m_backClip : -1e300);
  const QeGePoint3d hi(box.maxPoint().x, box.maxPoint().y, m_frontClipOn ? m_frontClip : 1e300);
  m_boundaryExtentsCache.set(lo, hi);
  m_boundaryExtentsValid = true;
  return m_boundaryExtentsCache;
}

void QeGiFastExtCalcForSpatialFilter::pushModelTransformMatrix(const QeGeMatrix3d& matrix) {
  QeGiFastExtCalc::pushModelTransformMatrix(matrix);
  // Only the first transform pushed is kept; later pushes, from nested content, must not replace
  // it, because addBoundaryOf places the boundary with it.
  if (!m_captured) {
    m_captured = true;
    m_capturedTransform = matrix;
  }
}

bool QeGiFastExtCalcForSpatialFilter::draw(const QeGiDrawable* drawable) {
  // Only the outermost draw adds a filter boundary; draws made from within it find m_nested set.
  const bool outer = !m_nested;
  m_nested = true;
  bool drawn = false;
  try {
    drawn = QeGiFastExtCalc::draw(drawable);
  } catch (...) {
    // Without this reset, a calculator used again after an exception would take its next outer
    // draw for a nested one.
    m_nested = !outer;
    throw;
  }
  m_nested = !outer;
  if (outer) addBoundaryOf(drawable);
  return drawn;
}

// The boundary of the drawable's own filter in world coordinates, through
// the transform it drew with.
void QeGiFastExtCalcForSpatialFilter::addBoundaryOf(const QeGiDrawable* drawable) {
  const auto* object = dynamic_cast<const QeDbObject*>(drawable);
  if (!object) return;
  const QeDbObjectId extensionId = object->extensionDictionaryId();
  if (extensionId.isErasedOrNull()) return;
  QeDbObjectPtr held;
  if (extensionId.openObject(held, QeDb::kForRead) != 0) return;
  const QeString keys[] = {QeString(u"ACAD_FILTER"), QeString(u"SPATIAL")};
  QeDbObjectId id;
  // Goes from the extension dictionary to ACAD_FILTER and on to SPATIAL. A missing entry just
  // means no filter, while an object of the wrong class throws.
  for (const QeString& key : keys) {
    auto* dictionary = dynamic_cast<QeDbDictionary*>(held.get());
    if (!dictionary) throw QeError(eQeNotThatKindOfClass);
    id = dictionary->getIdAt(key);
    if (id.isErasedOrNull()) return;
    // The filter being measured is used through the pointer already given, without opening it
    // again.
    if (key == keys[1] && m_measuring && id == QeDbObjectId(m_measuring->stub())) break;
    if (id.openObject(held, QeDb::kForRead) != 0) return;
  }
  const QeDbSpatialFilterImpl* filter = nullptr;
  if (m_measuring && id == QeDbObjectId(m_measuring->stub())) {
    filter = m_measuring;
  } else {
    auto* spatial = dynamic_cast<QeDbSpatialFilter*>(held.get());
    if (!spatial) throw QeError(eQeNotThatKindOfClass);
    filter = spatial->filterImpl();
  }
  QeGeMatrix3d clipSpaceInverse;
  if (!qedbClipMatrixOrIdentity(filter->m_clipSpaceMatrix).inverse(clipSpaceInverse, 1e-300)) return;
  // Read from the right: out of clip space, through the stored inverse block matrix, then through
  // the transform captured while drawing.
  const QeGeMatrix3d toWorld =
      m_capturedTransform * qedbClipMatrixOrIdentity(filter->m_inverseBlockMatrix) * clipSpaceInverse;
  const std::vector<QeGePoint2d>& b = filter->m_boundary;
  std::vector<QeGePoint2d> corners = b;
  // All four corners are needed once a rotation applies: (0,0) and (2,2) turned by 45 degrees both
  // land on x = 0 and would lose the width.
  if (b.size() == 2) corners = {b[0], QeGePoint2d(b[0].x, b[1].y), b[1], QeGePoint2d(b[1].x, b[0].y)};
  for (const QeGePoint2d& p : corners) m_boundaryBox.addPoint(toWorld * QeGePoint3d(p.x, p.y, 0.0));
}

QeGeExtents3d QeGiFastExtCalcForSpatialFilter::measuredExtents() const {
  QeGeExtents3d box = extents();
  if (m_boundaryBox.isValidExtents()) box.addExt(m_boundaryBox);
  return box;
}

bool computeSpatialFilterExtents(const QeDbBlockReference* reference, QeGeExtents3d& extents,
                                 const QeDbSpatialFilterImpl* measuring) {
  QeGiFastExtCalcForSpatialFilter calc(measuring);
  QeGiContextForDbDatabase context;
  context.setDatabase(reference->database());
  calc.setContext(&context);
  calc.drawTopLevel(reference);
  extents = calc.measuredExtents();
  if (!extents.isValidExtents()) extents.set(QeGePoint3d(), QeGePoint3d());
  // Adds 5 percent of the size on each side, so 0 to 100 becomes -5 to 105. Unbounded content such
  // as an endless line gets a fixed, very large margin.
  widen(extents, calc.unbounded() ? QeGeVector3d(1e10, 1e10, 1e10) : (extents.maxPoint() - extents.minPoint()) * 0.05);
  return extents.isValidExtents();
}

bool findClipOwnerReference(const QeDbObjectId& filterOwnerId, QeGeMatrix3d& transform,
                            QeDbBlockReferencePtr& reference) {
  QeDbObjectId id = filterOwnerId;
  QeDbObjectPtr object;
  // Three opens and two steps up: the filter's owner, that object's owner, then the block
  // reference. The outputs are meaningful only on true.
  for (int step = 0; step < 3; ++step) {
    if (id.isNull() || id.openObject(object, QeDb::kForRead) != 0 || !object) return false;
    if (step < 2) id = object->ownerId();
  }
  reference = QeDbBlockReference::cast(object.get());
  if (!reference) return false;
  transform = reference->blockTransformForScale();
  return true;
}

// Computed on first use, then kept. Fewer than two points return the boundary itself, and a failed
// build caches a copy of the boundary, so the drawing is not measured again on each call.
const std::vector<QeGePoint2d>& QeDbSpatialFilterImpl::invertedOutline() {
  if (!m_invertedOutline.empty() || m_boundary.size() < 2) return m_invertedOutline.empty() ? m_boundary
                                                                                             : m_invertedOutline;
  QeGeExtents3d frame;
  QeGeMatrix3d blockTransform;
  QeDbBlockReferencePtr reference;
  if (findClipOwnerReference(ownerIdOf(), blockTransform, reference)) {
    // Measured unclipped: the reference must not ask this filter for the
    // outline being computed.
    struct Restore {
      // A destructor puts the flags back, so they are restored even if measuring throws.
      QeDbSpatialFilterImpl& filter;
      bool enabled, inverted;
      ~Restore() {
        filter.m_clipEnabled = enabled;
        filter.m_inverted = inverted;
      }
    } restore{*this, m_clipEnabled, m_inverted};
    m_clipEnabled = false;
    m_inverted = false;
    const QeGeMatrix3d toWorld = blockTransform * qedbClipMatrixOrIdentity(m_inverseBlockMatrix);
    QeGeMatrix3d back;
    // The measured box is in world coordinates; it is brought back into clip space, where the
    // boundary lies. If either step fails, the boundary's own extents serve as the frame.
    if (computeSpatialFilterExtents(reference.get(), frame, this) && toWorld.inverse(back, 1e-300))
      frame = qedbTransformedBox(frame, qedbClipMatrixOrIdentity(m_clipSpaceMatrix) * back);
    else
      frame = QeGeExtents3d();
  }
  if (!frame.isValidExtents()) frame = boundaryExtents();
  std::vector<QeGePoint2d> outline;
  const QeDbClipFrame rect{frame.minPoint().x, frame.minPoint().y, frame.maxPoint().x, frame.maxPoint().y};
  if (!frame.isValidExtents() || !qedbBuildInvertedOutline(m_boundary, rect, outline)) outline = m_boundary;
  m_invertedOutline = std::move(outline);
  return m_invertedOutline;
}

// Chain layout: 102 marker, a 10 point for each boundary vertex, 102 compare marker, a 10 point
// for each outline vertex. The reader depends on this order.
void qedbWriteInvertedClipRoundTrip(QeDbObject* object, const std::vector<QeGePoint2d>& boundary,
                                    const std::vector<QeGePoint2d>& outline) {
  QeDbXrecordPtr xrec = openXrecordAtKey(object, QeString(kRoundTripKey), true, 1);
  if (!xrec) return;
  QeResBufPtr head = QeResBuf::newString(102, QeString(kInvertedMarker));
  QeResBufPtr tail = head;
  auto append = [&](const QeResBufPtr& rb) {
    tail->setNext(rb.get());
    tail = rb;
  };
  auto point = [](const QeGePoint2d& p) {
    QeResBufPtr rb = QeResBuf::newWithRestype(10);
    rb->setPoint3d(QeGePoint3d(p.x, p.y, 0.0));
    return rb;
  };
  for (const QeGePoint2d& p : boundary) append(point(p));
  append(QeResBuf::newString(102, QeString(kCompareMarker)));
  for (const QeGePoint2d& p : outline) append(point(p));
  xrec->setFromRbChain(head.get());
}

// Hands back the stored boundary only if the current points equal the compare section. If the
// boundary was changed since the save, the changed one stays in force.
bool qedbTakeInvertedClipRoundTrip(QeDbObject* object, const std::vector<QeGePoint2d>& current,
                                   std::vector<QeGePoint2d>& restored) {
  restored.clear();
  const QeDbObjectId dictionaryId = object->extensionDictionaryId();
  if (dictionaryId.isNull()) return false;
  QeDbObjectPtr dictionaryObject = dictionaryId.openObjectOrThrow(QeDb::kForWrite);
  QeDbDictionaryPtr dictionary;
  dictionary = dictionaryObject;  // eQeNotThatKindOfClass for another class
  if (dictionary->getIdAt(QeString(kRoundTripKey)).isNull()) return false;
  QeDbXrecordPtr xrec = openXrecordAtKey(object, QeString(kRoundTripKey), false, 1);
  if (!xrec) return false;
  bool ok = false;
  QeResBufPtr rb = xrec->rbChain();
  if (rb && rb->restype() == 102 && rb->getString() == QeString(kInvertedMarker)) {
    rb = rb->next();
    for (; rb && rb->restype() == 10; rb = rb->next()) restored.push_back(rb->getPoint2d());
    if (rb && rb->restype() == 102 && rb->getString() == QeString(kCompareMarker)) {
      ok = !restored.empty();
      std::size_t i = 0;
      for (rb = rb->next(); rb && ok; rb = rb->next(), ++i) {
        if (rb->restype() != 10) continue;
        ok = i < current.size() && rb->getPoint2d().isEqualTo(current[i]);
      }
      // Also fails when the current boundary has more points than were stored.
      ok = ok && i == current.size();
    }
  }
  // Erased whether or not it matched, so a stale record is not read again.
  xrec->erase(true);
  xrec.release();
  dictionary.release();
  dictionaryObject.release();
  // The record was often the dictionary's only entry.
  object->releaseEmptyExtensionDictionary();
  if (!ok) restored.clear();
  return ok;
}

void QeDbSpatialFilterImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  QeDbObjectImpl::saveRoundTripData(object, saveArg, version);
  if (version <= QeDbVersion::kAC1009 || !m_inverted || !qedbSaveRoundTrip(database())) return;
  if (m_boundary.size() < 2) return;
  // Taken before m_boundary changes, because the record needs both the real boundary and the
  // outline.
  const std::vector<QeGePoint2d> outline = invertedOutline();
  // Happens when a two-point boundary gave no outline and came back unchanged.
  if (outline.size() < 3) return;
  qedbWriteInvertedClipRoundTrip(object, m_boundary, outline);
  // The file holds an ordinary boundary that draws like the inverted clip.
  object->checkOpenForWrite();
  m_boundary = outline;
  m_boundaryExtentsValid = false;
}

void QeDbSpatialFilterImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbObjectImpl::restoreRoundTripData(object, loadArg, version);
  std::vector<QeGePoint2d> restored;
  if (!qedbTakeInvertedClipRoundTrip(object, m_boundary, restored)) return;
  m_inverted = true;
  // At this point m_boundary holds the outline read from the file, so it is kept as the cache
  // rather than computed again.
  m_invertedOutline = m_boundary;
  m_boundary = restored;
  m_boundaryExtentsValid = false;
  bool same = m_invertedOutline.size() == m_boundary.size();
  for (std::size_t i = 0; same && i < m_boundary.size(); ++i) same = m_boundary[i].isEqualTo(m_invertedOutline[i]);
  // Equal lists mean the save had no real outline and stored the boundary twice; clearing the
  // cache lets the next request build one.
  if (same) m_invertedOutline.clear();
}
