// Hatch strokes and fill, their drawing, area and explode.

#include <algorithm>
#include <cmath>
#include <limits>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/core/QeMutexPoolGuard.h"
#include "database/entities/QeDbDrawnScale.h"
#include "database/entities/QeDbGsPath.h"
#include "database/entities/QeGiDrawObjectForExplode.h"
#include "database/entities/QeGiWorldDrawImpl.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/hatch/QeDbHatch.h"
#include "database/entities/simple/QeDbTrace.h"
#include "database/layouts/QeDbContextDataManager.h"
#include "database/layouts/QeDbHatchContextData.h"
#include "geometry/QeGeBoundBlock2d.h"
#include "geometry/QeGeCalculatePlane.h"
#include "geometry/QeGeCircArc2d.h"
#include "geometry/QeGeEllipArc2d.h"
#include "geometry/QeGeInterval.h"
#include "geometry/QeGeLineSeg2d.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGeNurbCurve2d.h"
#include "geometry/planar/QeGeHatchStrokes.h"
#include "graphics/gi/QeGiClipBoundary.h"
#include "graphics/gi/QeGiViewportDraw.h"
#include "graphics/gi/QeGiWorldDraw.h"

// Turns the loops of a hatch into line segments, sweeps those into dashes and fill triangles, and
// draws, explodes, counts and measures the result. Drawing enters drawHatch, which settles the
// curve deviation, lets regenerateStrokes rebuild what is outdated (through
// collectBoundarySegments and, for gradients, shadeGradient), then sends the fill and after it the
// dashes. numPatternStrokes builds through the same path without drawing, and the subentity
// queries rest on it. These steps share m_cachedDeviation, m_strokesValid, m_tooDense and
// m_fillCache on the hatch: the deviation has to be set and m_tooDense cleared before a rebuild.
struct QeDbHatchImpl::Boundary {
  QeGeLineSeg2dArray segments;
  // Parallel to segments: entry i is the number of the loop that segment i belongs to, and that
  // number indexes loopFlags. Loops that are left out get no number, so when the second of three
  // loops is skipped, the segments of the third carry 1.
  QeGeIntArray loopIndex;
  QeGeIntArray loopFlags;
};

namespace {

// The edge kinds that are sampled into points. Line segments are handled on their own by the
// callers, and an edge that is neither adds nothing to the boundary, the extents or the area.
bool isCurvedEdge(const QeGeCurve2d& edge) {
  const auto type = edge.type();
  return type == QeGeEntityId::kCircArc2d || type == QeGeEntityId::kEllipArc2d || type == QeGeEntityId::kNurbCurve2d;
}

// A full circle closed by two lines: a leftover of boundary detection that
// a solid fill leaves out.
bool isClosedCurveWithTwoLines(const QeHatchEdges& edges, double tol) {
  // Any closed edge that is not a line segment counts, not just a circle. It may stand at any of
  // the three places, so the indices wrap: with the closed curve at k = 1, the lines are looked
  // for at 2 and 0.
  if (edges.size() != 3) return false;
  for (const auto& edge : edges)
    if (!edge) return false;
  const QeGeTolerance t(tol, tol);
  for (int k = 0; k < 3; ++k) {
    const QeGeCurve2d& e = *edges[static_cast<std::size_t>(k)];
    if (e.type() == QeGeEntityId::kLineSeg2d || !e.isClosed(t)) continue;
    if (edges[static_cast<std::size_t>((k + 1) % 3)]->type() == QeGeEntityId::kLineSeg2d &&
        edges[static_cast<std::size_t>((k + 2) % 3)]->type() == QeGeEntityId::kLineSeg2d)
      return true;
  }
  return false;
}

// Samples the curve over its whole parameter interval. The call also delivers the parameters of
// the samples, which are dropped here.
void curveSamples(const QeGeCurve2d& curve, double deviation, QeGePoint2dArray& points) {
  QeGeInterval interval(1e-12);
  curve.getInterval(interval);
  QeGeDoubleArray params;
  curve.getSamplePoints(interval.lowerBound(), interval.upperBound(), deviation, points, params);
}

// A NaN or an infinity in a pattern line would spread through the sweep. regenerateStrokes skips
// such a line and still generates the others.
bool finiteLine(const QeHatchPatternLine& line) {
  if (!std::isfinite(line.lineAngle) || !std::isfinite(line.basePoint.x) || !std::isfinite(line.basePoint.y) ||
      !std::isfinite(line.patternOffset.x) || !std::isfinite(line.patternOffset.y))
    return false;
  for (double d : line.dashes)
    if (!std::isfinite(d)) return false;
  return true;
}

// Receives the dashes from the generator and moves them back by the offset, since the sweep runs
// on coordinates shifted to the middle of the boundary. With a limit of 1000, dash 1001 is refused
// with false and not stored. The counter is 64 bits wide, so it can pass even the largest 32-bit
// limit instead of wrapping.
class HatchStrokeCollector : public QeGeHatchDashTaker {
public:
  HatchStrokeCollector(std::vector<QeGePoint2d>& starts, std::vector<QeGePoint2d>& ends, std::uint32_t limit,
                       const QeGeVector2d& offset)
      : m_starts(starts), m_ends(ends), m_limit(limit), m_offset(offset) {}
  bool addDash(const QeGePoint2d& start, const QeGePoint2d& end) override {
    ++m_count;
    if (m_count > m_limit) return false;
    try {
      m_starts.push_back(start + m_offset);
      m_ends.push_back(end + m_offset);
    } catch (...) {
      // A failed allocation becomes a refusal, so no exception travels through the generator's own
      // code.
      return false;
    }
    return true;
  }

private:
  std::vector<QeGePoint2d>& m_starts;
  std::vector<QeGePoint2d>& m_ends;
  std::uint64_t m_count = 0;
  std::uint32_t m_limit;
  QeGeVector2d m_offset;
};

}  // namespace

// ---------------------------------------------------------------------------
// Boundary and strokes

void QeDbHatchImpl::loopSamplePoints(const Loop& loop, std::vector<QeGePoint2d>& points, double deviation) const {
  // Points are added to what the caller's list already holds. Where one edge ends at the start of
  // the next, the joint can appear twice; contoursToShell copes with that by leaving out sides
  // without length.
  QeGePoint2dArray samples;
  if (loop.isPolyline()) {
    if (!loop.polyline) return;
    curveSamples(*loop.polyline, deviation, samples);
    for (const QeGePoint2d& p : samples) points.push_back(p);
    return;
  }
  for (const auto& edge : loop.edges) {
    if (!edge) continue;
    curveSamples(*edge, deviation, samples);
    for (const QeGePoint2d& p : samples) points.push_back(p);
  }
}

// A solid fill needs closed rings, so gaps between its edges are bridged and its end is brought to
// its start. The loops of a pattern hatch are taken as they stand, open ones and duplicates
// included.
void QeDbHatchImpl::collectBoundarySegments(Boundary& boundary) const {
  const double dev = m_cachedDeviation;
  const bool solid = m_solidFill;
  const QeGeTolerance join(1e-10, 1e-10);
  const QeGeTolerance devTol(dev, dev);
  int loopIndex = 0;
  for (const Loop& loop : m_loops) {
    const bool empty = loop.isPolyline() ? !loop.polyline : loop.edges.empty();
    if (empty) continue;
    const std::int32_t flags = loop.loopType;
    if (solid && ((flags & (QeHatchLoopType::kNotClosed | QeHatchLoopType::kDuplicate)) ||
                  ((flags & QeHatchLoopType::kTextIsland) && (flags & QeHatchLoopType::kTextbox))))
      continue;
    if (solid && !loop.isPolyline() && isClosedCurveWithTwoLines(loop.edges, dev)) continue;
    boundary.loopFlags.append(flags);
    const unsigned first = boundary.segments.length();
    // Valid only while there is at least one segment. The callers below test the count against
    // first, which also keeps them from joining onto the last point of the previous loop.
    auto lastEnd = [&] { return boundary.segments[boundary.segments.length() - 1].endPoint(); };
    if (!loop.isPolyline()) {
      bool firstEdge = true;
      for (const auto& edge : loop.edges) {
        if (!edge) continue;
        if (isCurvedEdge(*edge)) {
          QeGePoint2dArray samples;
          QeGeInterval interval(1e-12);
          edge->getInterval(interval);
          curveSamples(*edge, dev, samples);
          if (samples.isEmpty()) continue;
          // The last sample is replaced by the curve's own end point, so that the join test with
          // the next edge, at 1e-10, compares true ends and not a sampling remainder.
          samples[samples.length() - 1] = edge->evalPoint(interval.upperBound());
          // Closes a gap to the edge before with a straight segment. The first edge has nothing
          // before it; the gap from the last edge back to it is treated after the loop has been
          // collected.
          if (solid && !firstEdge && boundary.segments.length() > first && !samples[0].isEqualTo(lastEnd(), join))
            boundary.segments.append(QeGeLineSeg2d(lastEnd(), samples[0]));
          for (unsigned i = 1; i < samples.length(); ++i)
            boundary.segments.append(QeGeLineSeg2d(samples[i - 1], samples[i]));
        } else if (edge->type() == QeGeEntityId::kLineSeg2d) {
          const auto& line = static_cast<const QeGeLineSeg2d&>(*edge);
          if (solid && !firstEdge && boundary.segments.length() > first &&
              !line.startPoint().isEqualTo(lastEnd(), join))
            boundary.segments.append(QeGeLineSeg2d(lastEnd(), line.startPoint()));
          boundary.segments.append(line);
        }
        firstEdge = false;
      }
    } else {
      QeGePoint2dArray samples;
      curveSamples(*loop.polyline, dev, samples);
      // The offset applies to polyline loops only; edge loops above are taken without it.
      const bool shifted = !m_polygonOffset.isZeroLength();
      for (unsigned i = 0; i < samples.length(); ++i)
        if (shifted) samples[i] += m_polygonOffset;
      // Samples that agree within the deviation make no segment, which keeps sides without visible
      // length out of the sweep.
      for (unsigned i = 1; i < samples.length(); ++i)
        if (!samples[i - 1].isEqualTo(samples[i], devTol))
          boundary.segments.append(QeGeLineSeg2d(samples[i - 1], samples[i]));
    }
    // Numbers the segments of this loop in one go, bridging segments included, so loopIndex stays
    // as long as segments.
    for (unsigned i = first; i < boundary.segments.length(); ++i) boundary.loopIndex.append(loopIndex);
    if (solid && boundary.segments.length() > first) {
      const QeGePoint2d start = boundary.segments[first].startPoint();
      const QeGePoint2d end = lastEnd();
      if (!end.isEqualTo(start, devTol)) {
        // A single open spline has no neighbour whose end could be moved, and moving its last
        // piece would bend the curve, so it gets a closing segment of its own, with a loop number
        // to match.
        if (!loop.isPolyline() && loop.edges.size() <= 1 && loop.edges[0] &&
            loop.edges[0]->type() == QeGeEntityId::kNurbCurve2d) {
          boundary.segments.append(QeGeLineSeg2d(end, start));
          boundary.loopIndex.append(loopIndex);
        } else if (boundary.segments.length() <= 3) {
          boundary.segments = QeGeLineSeg2dArray();
          boundary.loopIndex = QeGeIntArray();
        } else {
          // Moves the end of the last segment onto the start instead of adding a segment, so
          // loopIndex needs no further entry.
          QeGeLineSeg2d& last = boundary.segments[boundary.segments.length() - 1];
          last.set(last.startPoint(), start);
        }
      }
    }
    ++loopIndex;
  }
}

// Clears the old results, collects the boundary, generates dashes unless the hatch is solid, then
// sweeps a shell where a fill is needed, and stores the dashes last. A failure on the way returns
// before that, so no half-built dashes are kept.
int QeDbHatchImpl::regenerateStrokes(std::uint32_t limit, QeDbHatchScaleContextData* data) {
  std::vector<QeGePoint2d> starts;
  std::vector<QeGePoint2d> ends;
  // The data's dashes count only once stored: a too-dense pattern drawn
  // through per-scale data is built again on every draw.
  const bool own = !data || data->isDefault();
  if (data) {
    data->setSegments(starts, ends);
    data->setSegmentsOutdated(true);
  }
  if (own) {
    m_strokeStarts.clear();
    m_strokeEnds.clear();
  }
  // The fill belongs to the hatch even when the dashes go to per-scale data, so it is dropped in
  // both cases.
  m_fillCache.reset();
  // Valid only once the work is done: a failed build is tried again.
  if (!data) m_strokesValid = false;
  // The way out for a hatch with nothing to build: it counts as done with no dashes, so an empty
  // hatch is not built again on the next draw.
  auto finished = [&] {
    if (!data) m_strokesValid = true;
    else data->setSegments(starts, ends);
    return 0;
  };
  if (m_loops.empty()) return finished();
  Boundary boundary;
  collectBoundarySegments(boundary);
  // Fewer than three segments enclose no area, so a solid fill has nothing to show. A pattern
  // hatch goes on with as little as one segment.
  if (boundary.segments.isEmpty() || (m_solidFill && boundary.segments.length() < 3)) return finished();
  QeGeExtents2d box;
  for (const QeGeLineSeg2d& seg : boundary.segments) box.addPoint(seg.startPoint());
  const double width = box.maxPoint().x - box.minPoint().x;
  const double height = box.maxPoint().y - box.minPoint().y;
  // The second tolerance follows the size of the boundary: width plus height of 500 gives 1e-8,
  // while sizes of 1 and below stay at 2e-11.
  const QeGeTolerance tol(2e-11 / 3, std::max(1.0, width + height) * 2e-11);
  // Small coordinates for the sweep; the results move back.
  const QeGeVector2d c((box.minPoint().x + box.maxPoint().x) / 2, (box.minPoint().y + box.maxPoint().y) / 2);
  // The segments here and the base points of the pattern lines below must move by the same c, or
  // the pattern would slide against its boundary. Angles and line offsets do not depend on
  // position and stay. The collector and the copy of the shell add c again.
  for (QeGeLineSeg2d& seg : boundary.segments) seg.set(seg.startPoint() - c, seg.endPoint() - c);
  // Both callers clear m_tooDense first. If it were still set from an earlier build, the dashes
  // would be skipped and the hatch filled without trying them at the present deviation.
  if (!m_solidFill && !m_tooDense) {
    QeGeHatchPatternLineArray lines;
    for (const QeHatchPatternLine& line : data ? data->patternLines() : m_patternLines) {
      if (!finiteLine(line)) continue;
      QeGeHatchPatternLine moved;
      moved.angle = line.lineAngle;
      moved.basePoint = line.basePoint - c;
      moved.offset = line.patternOffset;
      for (double d : line.dashes) moved.dashes.append(d);
      lines.append(moved);
    }
    HatchStrokeCollector collector(starts, ends, limit, c);
    int result = 0;
    try {
      result = qeGeGenerateHatchStrokes(lines, boundary.segments, boundary.loopIndex, boundary.loopFlags, tol,
                                        m_hatchStyle, limit, collector);
    } catch (const QeError& error) {
      result = error.code();
    } catch (const std::bad_alloc&) {
      result = eQeOutOfMemory;
    }
    if (result == eQeExtendedError || result == eQeOutOfMemory) {
      // Dashes over the limit: filled instead.
      m_tooDense = true;
      starts.clear();
      ends.clear();
    } else if (result == eQeHatchTooDense) {
      // One family alone over the limit: the hatch is ignored, neither
      // dashes nor fill, and not tried again until it changes.
      if (!data) m_strokesValid = true;
      return result;
    } else if (result != 0) {
      return result;
    }
  }
  if (m_solidFill || m_tooDense || !backgroundColor(nullptr).isNone()) {
    auto cache = std::make_shared<FillCache>();
    QeGeHatchShell shell;
    // Only the shell is wanted from this sweep: the step and the list of segments are there to
    // complete the call, and neither is read afterwards.
    QeGeEqualStepHatchStrokes step(0.0, 0.0);
    QeGeLineSeg2dArray unused;
    try {
      qeGeHatchSweep(boundary.segments, boundary.loopIndex, boundary.loopFlags, step, m_hatchStyle, true, unused,
                     tol, nullptr, &shell);
    } catch (const QeError& error) {
      return error.code();
    }
    for (const QeGePoint3d& p : shell.vertices) cache->vertices.push_back(QeGePoint3d(p.x + c.x, p.y + c.y, p.z));
    cache->faces.assign(shell.faces.begin(), shell.faces.end());
    cache->edgeVisibility.assign(shell.edgeVisibility.begin(), shell.edgeVisibility.end());
    // Stored before the shading, because shadeGradient works on m_fillCache and not on an
    // argument.
    m_fillCache = cache;
    if (m_gradientFill && !cache->vertices.empty() && !m_tooDense) {
      try {
        // True means the colours would take more vertices than the limit allows. The plain shell
        // is still in the cache then, and drawHatch draws it in one colour.
        m_tooDense = shadeGradient(limit);
      } catch (const QeError& error) {
        if (error.code() != eQeOutOfMemory) {
          m_fillCache.reset();
          return error.code();
        }
        m_tooDense = true;
        // Without entries the list no longer matches the number of vertices, which is how
        // drawHatch knows to draw without colours per vertex.
        cache->vertexColors.clear();
      } catch (const std::bad_alloc&) {
        m_tooDense = true;
        cache->vertexColors.clear();
      }
    }
  }
  if (!m_tooDense) {
    starts.shrink_to_fit();
    ends.shrink_to_fit();
    // Has to come before the moves below, which leave starts and ends without their dashes. Data
    // of the default scale and the hatch itself both receive them.
    if (data) data->setSegments(starts, ends);
    if (own) {
      m_strokeStarts = std::move(starts);
      m_strokeEnds = std::move(ends);
    }
  }
  if (!data) m_strokesValid = true;
  return 0;
}

std::uint32_t QeDbHatchImpl::dashLimit() const {
  QeDbDatabase* db = database();
  QeDbHostAppServices* host = db ? db->appServices() : nullptr;
  // Without a database or its host services the limit is 100000. A host density of zero or less
  // becomes 0, so the collector refuses the very first dash.
  if (!host) return 100000;
  const std::int32_t density = host->maxHatchDensity();
  return density > 0 ? static_cast<std::uint32_t>(density) : 0u;
}

namespace {

// The data of the current annotation scale an annotative hatch draws with;
// null otherwise.
QeSmartPtr<QeDbHatchScaleContextData> currentScaleData(const QeDbHatch* hatch) {
  if (!hatch->isAnnotative()) return QeSmartPtr<QeDbHatchScaleContextData>();
  return QeDbHatchScaleContextData::castChecked(hatch->currentContextData().get());
}

}  // namespace

// Although const, this may build and store dashes through the impl pointer. Per-scale data that is
// current answers at once; otherwise the strokes are generated as for drawing, and the count is 0
// when the pattern turns out too dense.
int QeDbHatch::numPatternStrokes() const {
  checkOpenForRead();
  QeDbHatchImpl* h = hatchImpl();
  if (h->m_solidFill) return 0;
  // The count may build the strokes a drawing thread builds too.
  QeMutexPoolGuard guard(h, database());
  const QeSmartPtr<QeDbHatchScaleContextData> data = currentScaleData(this);
  if (data && data->segmentsCurrent()) return data->segmentCount();
  if (data || !h->m_strokesValid) {
    // 1e10 marks a hatch that was never drawn. The boundary is sampled at deviation 0 for the
    // count, then the mark is put back, so that the first draw still sets its own deviation and
    // rebuilds the dashes for it.
    const bool neverDrawn = h->m_cachedDeviation == 1e10;
    if (neverDrawn) h->m_cachedDeviation = 0.0;
    h->m_tooDense = false;
    h->regenerateStrokes(h->dashLimit(), data.get());
    if (neverDrawn) h->m_cachedDeviation = 1e10;
  }
  return data ? data->segmentCount() : static_cast<int>(h->m_strokeStarts.size());
}

namespace {

// 0 when n names a dash of the hatch, else the refusal of the queries.
int checkDash(const QeDbHatch* hatch, int type, std::int32_t n) {
  if (hatch->hatchImpl()->m_solidFill) return eQeInvalidInput;
  if (type != 2) return eQeWrongSubentityType;
  // Dashes are numbered from 1: with five of them 1 to 5 pass, while 0 and 6 are refused. The
  // count also builds the dashes when they are outdated, which subentityAtImpl relies on when it
  // reads the lists right after.
  if (n <= 0 || n > hatch->numPatternStrokes()) return eQeInvalidIndex;
  return 0;
}

}  // namespace

int QeDbHatch::subentPathsAtGsMarkerImpl(int type, std::int32_t marker, const QeGePoint3d&, const QeGeMatrix3d&,
                                         std::vector<QeDbFullSubentPath>& paths,
                                         const std::vector<QeDbObjectId>*) const {
  checkOpenForRead();
  if (const int rc = checkDash(this, type, marker)) return rc;
  paths.push_back(QeDbFullSubentPath{{objectId()}, 2, marker});
  return 0;
}

int QeDbHatch::gsMarkersAtSubentPathImpl(const QeDbFullSubentPath& path, std::vector<std::int32_t>& markers) const {
  checkOpenForRead();
  if (const int rc = checkDash(this, path.subentType, path.subentIndex)) return rc;
  markers.push_back(path.subentIndex);
  return 0;
}

QeDbEntityPtr QeDbHatch::subentityAtImpl(const QeDbFullSubentPath& path) const {
  if (checkDash(this, path.subentType, path.subentIndex) != 0) return QeSmartPtr<QeDbEntity>();
  const QeDbHatchImpl* h = hatchImpl();
  // From the number of the dash to its place in the lists: dash 1 is entry 0.
  const std::size_t index = static_cast<std::size_t>(path.subentIndex - 1);
  QeGePoint2d a, b;
  const QeSmartPtr<QeDbHatchScaleContextData> data = currentScaleData(this);
  // Data of the default scale shares its dashes with the hatch, so only the other scales are read
  // from the data.
  if (data && !data->isDefault()) {
    data->segmentAt(static_cast<int>(index), a, b);
  } else {
    if (index >= h->m_strokeStarts.size() || index >= h->m_strokeEnds.size()) return QeSmartPtr<QeDbEntity>();
    a = h->m_strokeStarts[index];
    b = h->m_strokeEnds[index];
  }
  // The right-hand matrix acts first: the point is lifted by the elevation along the plane's own
  // z, then the plane is turned into the world. With normal (1, 0, 0) and elevation 5 the plane's
  // origin lands on (5, 0, 0).
  const QeGeMatrix3d toWorld =
      QeGeMatrix3d::planeToWorld(h->m_normal) * QeGeMatrix3d::translation(QeGeVector3d(0.0, 0.0, h->m_elevation));
  QeSmartPtr<QeDbLine> line = QeDbLine::createObject();
  line->setStartPoint(toWorld * QeGePoint3d(a.x, a.y, 0.0));
  line->setEndPoint(toWorld * QeGePoint3d(b.x, b.y, 0.0));
  return QeSmartPtr<QeDbEntity>(line.get());
}

// ---------------------------------------------------------------------------
// Gradient shading

namespace {

struct Corner {
  int index;
  std::uint8_t visibility;
};

// Squared channel differences weighted 30, 59 and 11, which sum to 100, so a grey step of d gives
// 100 d². Against the 3000 used in shadeGradient a step of 5 passes with 2500 and a step of 6
// fails with 3600; against 30000 the border lies between 17 and 18.
std::uint32_t colorDistance(QeEntityColor a, QeEntityColor b) {
  const int dr = int(a.red()) - int(b.red());
  const int dg = int(a.green()) - int(b.green());
  const int db = int(a.blue()) - int(b.blue());
  return static_cast<std::uint32_t>(30 * dr * dr + 59 * dg * dg + 11 * db * db);
}

// The channels are halved as whole numbers and round down: 10 and 13 give 11.
QeEntityColor average(QeEntityColor a, QeEntityColor b) {
  QeEntityColor c;
  c.setRawColor((0xC2u << 24) | (((unsigned(a.red()) + b.red()) / 2) << 16) |
                (((unsigned(a.green()) + b.green()) / 2) << 8) | ((unsigned(a.blue()) + b.blue()) / 2));
  return c;
}

}  // namespace

// Colours the vertices of the shell, then splits triangles until blending between corner colours
// comes close to the true gradient. An edge calls for a split when the gradient at its middle
// strays from the average of its ends, or when the ends differ strongly. The number of such edges
// decides how the triangle is cut.
bool QeDbHatchImpl::shadeGradient(std::uint32_t limit) {
  FillCache& cache = *m_fillCache;
  int kind = 0;
  bool inverted = false;
  gradientKind(kind, inverted);
  QeGePoint2d low(1e300, 1e300);
  QeGePoint2d high(-1e300, -1e300);
  for (const QeGePoint3d& p : cache.vertices) {
    low = QeGePoint2d(std::min(low.x, p.x), std::min(low.y, p.y));
    high = QeGePoint2d(std::max(high.x, p.x), std::max(high.y, p.y));
  }
  // For the curved, linear and cylinder kinds the values run over the extents of the turned box. A
  // box 4 wide and 2 high, turned by 90 degrees, becomes 2 wide and 4 high about the same middle.
  if (kind > 2 && std::fabs(m_patternAngle) > 1e-10) {
    const QeGePoint2d mid(low.x + (high.x - low.x) * 0.5, low.y + (high.y - low.y) * 0.5);
    QeGeExtents2d box;
    for (const QeGePoint2d& corner : {low, high, QeGePoint2d(low.x, high.y), QeGePoint2d(high.x, low.y)}) {
      QeGePoint2d p = corner;
      p.rotateBy(m_patternAngle, mid);
      box.addPoint(p);
    }
    low = box.minPoint();
    high = box.maxPoint();
  }
  std::uint8_t rgb[6] = {0, 0, 0, 0, 0, 0};
  // Raises with fewer than two colours, before the cache is touched; regenerateStrokes then drops
  // the fill and returns the code.
  gradientEndColors(rgb);
  // A triangle takes four entries in faces, its count and three corners, so ten triangles are 40
  // entries and a budget of 200 vertices. The comparison as double keeps a huge list from wrapping
  // in 32 bits.
  const double product = std::floor(5.0 * static_cast<double>(cache.faces.size()) + 0.5);
  const std::uint32_t budget = product > 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(product);
  if (budget > limit) return true;
  auto colorAt = [&](const QeGePoint2d& p) {
    return qedbGradientColorBetween(gradientValueAt(low, high, p, kind, inverted), rgb);
  };
  cache.vertices.reserve(budget);
  cache.vertexColors.reserve(budget);
  cache.vertexColors.clear();
  for (const QeGePoint3d& p : cache.vertices) cache.vertexColors.push_back(colorAt(QeGePoint2d(p.x, p.y)));
  // Kind 4 is linear, so the colours at the corners are taken to be enough and the triangles of
  // the sweep stay whole.
  if (kind == 4) return false;

  // The sweep's faces move into a work list and the cache lists are refilled by output, so reading
  // and writing do not disturb one another.
  std::vector<std::int32_t> faces = std::move(cache.faces);
  std::vector<std::uint8_t> visibility = std::move(cache.edgeVisibility);
  cache.faces.clear();
  cache.edgeVisibility.clear();
  struct Triangle {
    int c[3];
    std::uint8_t b[3];
  };
  std::vector<Triangle> stack;
  auto output = [&](const Triangle& t) {
    cache.faces.push_back(3);
    for (int k = 0; k < 3; ++k) cache.faces.push_back(t.c[k]);
    for (int k = 0; k < 3; ++k) cache.edgeVisibility.push_back(t.b[k]);
  };
  auto point = [&](int i) {
    const QeGePoint3d& p = cache.vertices[static_cast<std::size_t>(i)];
    return QeGePoint2d(p.x, p.y);
  };
  // Adds to both lists at once: a vertex without a colour would break the pairing by index, and
  // drawHatch would then drop the shading altogether.
  auto addVertex = [&](const QeGePoint2d& p, QeEntityColor color) {
    cache.vertices.emplace_back(p.x, p.y, 0.0);
    cache.vertexColors.push_back(color);
    return static_cast<int>(cache.vertices.size() - 1);
  };
  // Every gradient is continuous and its colours whole numbers: as the
  // triangles shrink their corners' colours meet the middle's, so the
  // splitting ends even where the deviation lets edges be as short as they
  // come.
  const double dev = m_cachedDeviation;
  // Pieces on the stack are finished before the next triangle of the sweep is taken, which keeps
  // the stack short.
  while (!stack.empty() || faces.size() >= 4) {
    Triangle t;
    if (!stack.empty()) {
      t = stack.back();
      stack.pop_back();
    } else {
      const std::size_t n = faces.size();
      for (int k = 0; k < 3; ++k) t.c[k] = faces[n - 3 + static_cast<std::size_t>(k)];
      // Takes one face off the back: its three corners have just been read, and the count in front
      // of them goes too. This holds because the faces here are triangles, four entries apiece.
      faces.resize(n - 4);
      const std::size_t m = visibility.size();
      // Edges count as visible when the sweep gave no flags for them.
      for (int k = 0; k < 3; ++k) t.b[k] = m >= 3 ? visibility[m - 3 + static_cast<std::size_t>(k)] : 1;
      if (m >= 3) visibility.resize(m - 3);
    }
    bool bad = false;
    for (int k = 0; k < 3; ++k) bad = bad || t.c[k] < 0 || t.c[k] >= static_cast<int>(cache.vertices.size());
    if (bad) continue;
    QeGePoint2d p[3];
    QeGePoint2d mid[3];
    QeEntityColor g[3];
    bool marked[3];
    double length[3];
    for (int k = 0; k < 3; ++k) p[k] = point(t.c[k]);
    for (int k = 0; k < 3; ++k) {
      const int a = t.c[k];
      const int b = t.c[(k + 1) % 3];
      // Edge k runs from corner k to the next one, so edge 2 joins corners 2 and 0. Its middle,
      // colour, mark and length share that index, as do the visibility flags.
      mid[k] = QeGePoint2d((p[k].x + p[(k + 1) % 3].x) / 2, (p[k].y + p[(k + 1) % 3].y) / 2);
      g[k] = colorAt(mid[k]);
      const QeEntityColor ca = cache.vertexColors[static_cast<std::size_t>(a)];
      const QeEntityColor cb = cache.vertexColors[static_cast<std::size_t>(b)];
      marked[k] = colorDistance(g[k], average(ca, cb)) > 3000u || colorDistance(ca, cb) > 30000u;
      length[k] = p[k].distanceTo(p[(k + 1) % 3]);
    }
    // Drops a triangle whose first edge has next to no length. This also keeps the division by
    // that length below from dividing by zero.
    if (p[0].distanceTo(p[1]) < 1e-6) continue;
    const QeGeVector2d e01 = p[1] - p[0];
    const QeGeVector2d e02 = p[2] - p[0];
    const double cross = e01.x * e02.y - e01.y * e02.x;
    const int count = int(marked[0]) + int(marked[1]) + int(marked[2]);
    // The cross product over the length of the first edge is the height of the third corner above
    // it: for (0, 0), (4, 0), (1, 3) that is 12 / 4 = 3. A sliver is kept as it is or dropped, but
    // not split.
    if (std::fabs(cross) / e01.length() <= 1e-6) {
      if (count == 0) output(t);
      continue;
    }
    if (count == 0) {
      output(t);
      continue;
    }
    if (count == 1) {
      const int k = marked[0] ? 0 : marked[1] ? 1 : 2;
      // An edge no longer than the deviation is not split further. Written as a negation, the test
      // also stops on a NaN length.
      if (!(length[k] > dev)) {
        output(t);
        continue;
      }
      // Cuts from the middle of the marked edge to the corner opposite. For k = 0 the pieces are
      // (m, 2, 0) and (m, 1, 2). Both halves of the cut edge inherit its visibility, and the new
      // inner edge is hidden with 0.
      const int m = addVertex(mid[k], g[k]);
      const int o = (k + 2) % 3;
      const int ck = t.c[k];
      const int cn = t.c[(k + 1) % 3];
      const int co = t.c[o];
      stack.push_back({{m, co, ck}, {0, t.b[o], t.b[k]}});
      stack.push_back({{m, cn, co}, {t.b[k], t.b[(k + 1) % 3], 0}});
      continue;
    }
    bool splitThree = count == 3;
    if (count == 2) {
      // The two marked edges as ea and ea+1 around their shared corner.
      const int a = !marked[0] ? 1 : !marked[1] ? 2 : 0;
      const int b = (a + 1) % 3;
      const int s = b;
      const int u = (b + 1) % 3;
      const QeGeVector2d v1 = p[a] - p[s];
      const QeGeVector2d v2 = p[(b + 1) % 3] - p[s];
      // A dot product of zero or more means the angle at the shared corner is at most 90 degrees,
      // and three pieces do. A wider angle takes the cut through the centroid below.
      if (v1.dotProduct(v2) >= 0) {
        const int ma = addVertex(mid[a], g[a]);
        const int mb = addVertex(mid[b], g[b]);
        stack.push_back({{t.c[a], ma, mb}, {t.b[a], 0, 0}});
        stack.push_back({{t.c[s], mb, ma}, {t.b[b], 0, t.b[a]}});
        stack.push_back({{t.c[u], t.c[a], mb}, {t.b[u], 0, t.b[b]}});
        continue;
      }
      splitThree = true;
    }
    if (splitThree) {
      if (!(length[0] > dev || length[1] > dev || length[2] > dev)) {
        output(t);
        continue;
      }
      int m[3];
      for (int k = 0; k < 3; ++k) m[k] = addVertex(mid[k], g[k]);
      // The centroid lies two thirds of the way from a corner to the middle of the opposite edge.
      // For (0, 0), (3, 0), (0, 3) that middle is (1.5, 1.5) and the centroid (1, 1).
      const QeGePoint2d centroid = p[0] + (mid[1] - p[0]) * (2.0 / 3.0);
      const int gc = addVertex(centroid, colorAt(centroid));
      // Makes six triangles about the centroid, two at each corner: one towards the middle of the
      // edge that leaves it and one towards the middle of the edge that arrives. Only the side on
      // the old outline keeps its visibility.
      for (int k = 0; k < 3; ++k) {
        stack.push_back({{t.c[k], m[k], gc}, {t.b[k], 0, 0}});
        stack.push_back({{t.c[k], m[(k + 2) % 3], gc}, {t.b[(k + 2) % 3], 0, 0}});
      }
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// Extents and area

QeGeExtents2d QeDbHatchImpl::planeExtents() const {
  QeGeExtents2d box;
  for (const Loop& loop : m_loops) {
    const bool open = (loop.loopType & QeHatchLoopType::kNotClosed) != 0;
    if (loop.isPolyline()) {
      if (!loop.polyline) continue;
      const QeGePoint2dArray& v = loop.polyline->vertices();
      const QeGeDoubleArray& bulges = loop.polyline->bulges();
      const unsigned n = v.length();
      for (unsigned i = 0; i < n; ++i) box.addPoint(v[i]);
      // A closed loop of n vertices has n sides, the last one returning to vertex 0 through the
      // modulo; an open loop has one fewer.
      const unsigned segments = open ? (n > 0 ? n - 1 : 0) : n;
      for (unsigned i = 0; i < segments && n > 1; ++i) {
        const double bulge = i < bulges.length() ? bulges[i] : 0.0;
        const QeGePoint2d& a = v[i];
        const QeGePoint2d& b = v[(i + 1) % n];
        if (std::fabs(bulge) <= 1e-10 || a.isEqualTo(b)) continue;
        // An arc can reach beyond its ends, so its own box is added. A bulge of 1 from (0, 0) to
        // (2, 0) is a half circle down to (1, -1), which the two vertices alone would miss.
        const QeGeBoundBlock2d block = QeGeCircArc2d(a, b, bulge).orthoBoundBlock();
        QeGePoint2d lo, hi;
        block.getMinMaxPoints(lo, hi);
        box.addPoint(lo);
        box.addPoint(hi);
      }
      continue;
    }
    for (const auto& edge : loop.edges) {
      if (!edge) continue;
      if (edge->type() == QeGeEntityId::kNurbCurve2d) {
        const auto& spline = static_cast<const QeGeNurbCurve2d&>(*edge);
        // With positive weights a spline stays within the hull of its control points, so the box
        // may come out larger than the curve but does not cut it off.
        for (int i = 0; i < spline.numControlPoints(); ++i) box.addPoint(spline.controlPointAt(i));
      } else if (edge->type() == QeGeEntityId::kLineSeg2d) {
        const auto& line = static_cast<const QeGeLineSeg2d&>(*edge);
        box.addPoint(line.startPoint());
        box.addPoint(line.endPoint());
      } else if (isCurvedEdge(*edge)) {
        QeGePoint2d lo, hi;
        edge->orthoBoundBlock().getMinMaxPoints(lo, hi);
        box.addPoint(lo);
        box.addPoint(hi);
      }
    }
  }
  return box;
}

double QeDbHatchImpl::loopsArea() const {
  double total = 0.0;
  for (const Loop& loop : m_loops) {
    const std::int32_t flags = loop.loopType;
    // Leaves out the loops that the solid fill does not draw either, so that a repeated boundary
    // is not counted twice.
    if (m_solidFill && (flags & (QeHatchLoopType::kNotClosed | QeHatchLoopType::kDuplicate))) continue;
    if ((flags & QeHatchLoopType::kTextIsland) && (flags & QeHatchLoopType::kTextbox)) continue;
    double area = 0.0;
    if (loop.isPolyline()) {
      if (!loop.polyline) continue;
      QeGeInterval interval(1e-12);
      loop.polyline->getInterval(interval);
      double value = 0.0;
      if (loop.polyline->area(interval.lowerBound(), interval.upperBound(), value)) area = value;
    } else {
      QeGePoint2d p0;
      // The start of the first edge is the common tip of the triangles summed below; without it
      // the loop contributes nothing.
      if (loop.edges.empty() || !loop.edges[0] || !loop.edges[0]->hasStartPoint(p0)) continue;
      double s = 0.0;
      for (const auto& edge : loop.edges) {
        if (!edge) continue;
        const auto type = edge->type();
        if (isCurvedEdge(*edge)) {
          QeGeInterval interval(1e-12);
          edge->getInterval(interval);
          double value = 0.0;
          if (edge->area(interval.lowerBound(), interval.upperBound(), value)) {
            bool clockwise = false;
            if (type == QeGeEntityId::kCircArc2d) clockwise = static_cast<const QeGeCircArc2d&>(*edge).isClockWise();
            if (type == QeGeEntityId::kEllipArc2d)
              clockwise = static_cast<const QeGeEllipArc2d&>(*edge).isClockWise();
            // For a curved edge the triangle below reaches only to the chord, so the piece between
            // chord and curve is added here, and taken away for a clockwise arc.
            s += clockwise ? -value : value;
          }
        } else if (type != QeGeEntityId::kLineSeg2d) {
          continue;
        }
        QeGePoint2d a, b;
        if (!edge->hasStartPoint(a) || !edge->hasEndPoint(b)) continue;
        // The signed triangle from p0 to the edge's ends, positive when it runs counterclockwise.
        // For the unit square from (0, 0) the four edges give 0, 0.5, 0.5 and 0, together 1.
        s += 0.5 * ((b.y - p0.y) * (a.x - p0.x) - (b.x - p0.x) * (a.y - p0.y));
      }
      area = std::fabs(s);
    }
    // The flag alone decides the sign: an area of 100 and one of 20 marked kOutermost total 80.
    total += (flags & QeHatchLoopType::kOutermost) ? -area : area;
  }
  return total;
}

int QeDbHatch::enclosedArea(double& area) const {
  checkOpenForRead();
  // An attached extension answers instead of the loops, and its return code goes to the caller
  // unchanged.
  if (QeDbHatchPE::desc())
    if (auto* pe = static_cast<QeDbHatchPE*>(queryProtocol(QeDbHatchPE::desc()))) return pe->enclosedArea(this, area);
  area = hatchImpl()->loopsArea();
  return 0;
}

// ---------------------------------------------------------------------------
// Drawing

namespace {

// An exploded gradient is a plain solid: the gradient and its fill are set
// aside while it draws and come back after.
class GradientExplodeGuard {
public:
  // Saves what a draw can overwrite and marks the strokes invalid, so that drawHatch builds a
  // plain fill in their place. When not active it touches nothing, here or in the destructor.
  GradientExplodeGuard(QeDbHatchImpl* h, bool active) : m_h(h), m_active(active) {
    if (!active) return;
    m_cache = h->m_fillCache;
    m_valid = h->m_strokesValid;
    m_deviation = h->m_cachedDeviation;
    m_starts = h->m_strokeStarts;
    m_ends = h->m_strokeEnds;
    m_tooDense = h->m_tooDense;
    h->m_gradientFill = false;
    h->m_fillCache.reset();
    h->m_strokesValid = false;
  }
  ~GradientExplodeGuard() {
    if (!m_active) return;
    // May be set without having been saved, because drawHatch makes the guard active only for a
    // hatch whose gradient is on.
    m_h->m_gradientFill = true;
    m_h->m_fillCache = m_cache;
    m_h->m_strokesValid = m_valid;
    m_h->m_cachedDeviation = m_deviation;
    m_h->m_strokeStarts = std::move(m_starts);
    m_h->m_strokeEnds = std::move(m_ends);
    m_h->m_tooDense = m_tooDense;
  }
  GradientExplodeGuard(const GradientExplodeGuard&) = delete;
  GradientExplodeGuard& operator=(const GradientExplodeGuard&) = delete;

private:
  QeDbHatchImpl* m_h;
  bool m_active;
  std::shared_ptr<QeDbHatchImpl::FillCache> m_cache;
  bool m_valid = false;
  double m_deviation = 1e10;
  std::vector<QeGePoint2d> m_starts;
  std::vector<QeGePoint2d> m_ends;
  bool m_tooDense = false;
};

// The elevation is applied first, along the plane's own z, and the turn into the world after it. A
// hatch facing z with an elevation within 1e-10 of zero gets the identity, and the callers then
// push no transform.
QeGeMatrix3d planeMatrix(const QeDbHatchImpl* h) {
  QeGeMatrix3d m;
  if (std::fabs(h->m_elevation) > 1e-10) m = QeGeMatrix3d::translation(QeGeVector3d(0.0, 0.0, h->m_elevation));
  if (!h->m_normal.isEqualTo(QeGeVector3d::kZAxis)) m = QeGeMatrix3d::planeToWorld(h->m_normal) * m;
  return m;
}

// Whether the hatch keeps per-scale data; the drawing of such a hatch is
// per viewport, with the strokes of the viewport's scale.
bool drawnPerScale(const QeDbEntity* entity) { return entity->isAnnotative(); }

// Draw flags of the fill's shell (0x8 more for a gradient) and of the dashes.
constexpr std::uint32_t kFillDrawFlags = 0x10;
constexpr std::uint32_t kGradientDrawFlags = 0x8;
constexpr std::uint32_t kStrokeDrawFlags = 0x2;
// The view clips: 0x20000 asks for the test, 0x40000 marks the test's own
// boundary, 0x80000 answers that it leaves nothing.
constexpr std::uint32_t kClipTest = 0x20000;
constexpr std::uint32_t kClipTestBoundary = 0x40000;
constexpr std::uint32_t kClippedAway = 0x80000;

// Keeps the traits' draw flags, sets others, puts the kept ones back.
class DrawFlagsSwap {
public:
  DrawFlagsSwap(QeGiSubEntityTraits& traits, std::uint32_t flags) : m_traits(traits), m_kept(traits.drawFlags()) {
    m_traits.setDrawFlags(flags);
  }
  // Done in the destructor, so the traits get their flags back even when drawing raises.
  ~DrawFlagsSwap() { m_traits.setDrawFlags(m_kept); }
  DrawFlagsSwap(const DrawFlagsSwap&) = delete;
  DrawFlagsSwap& operator=(const DrawFlagsSwap&) = delete;

private:
  QeGiSubEntityTraits& m_traits;
  std::uint32_t m_kept;
};

// The closed contours as one shell, vertices at z 0; false when the sweep
// refuses them.
bool contoursToShell(const std::vector<std::vector<QeGePoint2d>>& contours, const std::vector<std::int32_t>& flags,
                     int style, const QeGeTolerance& tol, std::vector<QeGePoint3d>& vertices,
                     std::vector<std::int32_t>& faces) {
  QeGeLineSeg2dArray segments;
  QeGeIntArray loopIndex;
  QeGeIntArray loopFlags;
  for (std::size_t k = 0; k < contours.size(); ++k) {
    const std::vector<QeGePoint2d>& c = contours[k];
    if (c.size() < 2) continue;
    // Numbered by the flags stored so far, not by k, so a contour skipped for having too few
    // points leaves no hole between loopIndex and loopFlags.
    const int index = static_cast<int>(loopFlags.length());
    for (std::size_t i = 0; i < c.size(); ++i) {
      const QeGePoint2d& a = c[i];
      // The modulo closes the contour from its last point to its first. If the last point already
      // repeats the first, that side has no length and is left out below.
      const QeGePoint2d& b = c[(i + 1) % c.size()];
      if (a.isEqualTo(b, tol)) continue;
      segments.append(QeGeLineSeg2d(a, b));
      loopIndex.append(index);
    }
    loopFlags.append(flags[k]);
  }
  if (segments.isEmpty()) return false;
  QeGeHatchShell shell;
  QeGeEqualStepHatchStrokes step(0.0, 0.0);
  QeGeLineSeg2dArray unused;
  try {
    qeGeHatchSweep(segments, loopIndex, loopFlags, step, style, true, unused, tol, nullptr, &shell);
  } catch (const QeError&) {
    // A refusal is reported and not raised, so the caller can fall back on the cached fill. The
    // output lists have not been touched at this point.
    return false;
  }
  if (shell.vertices.empty()) return false;
  vertices.clear();
  for (const QeGePoint3d& p : shell.vertices) vertices.emplace_back(p.x, p.y, 0.0);
  faces.assign(shell.faces.begin(), shell.faces.end());
  return true;
}

}  // namespace

bool QeDbHatchImpl::drawFillBoundary(QeGiGeometry& geometry, int mode) const {
  // In mode 2 the cached fill is still to follow what is drawn here, so the answer is then false
  // even on success.
  const bool done = mode != 2;
  // One loop cannot have holes, so its samples go out as a polygon without a sweep.
  if (m_loops.size() == 1) {
    std::vector<QeGePoint2d> points;
    loopSamplePoints(m_loops.front(), points, m_cachedDeviation);
    std::vector<QeGePoint3d> corners;
    corners.reserve(points.size());
    for (const QeGePoint2d& p : points) corners.emplace_back(p.x, p.y, 0.0);
    if (!corners.empty()) geometry.polygon(static_cast<std::int32_t>(corners.size()), corners.data());
    return done;
  }
  bool textbox = false;
  bool external = false;
  for (const Loop& loop : m_loops) {
    textbox = textbox || (loop.loopType & QeHatchLoopType::kTextbox);
    external = external || (loop.loopType & QeHatchLoopType::kExternal);
  }
  // With such loops the outline is not attempted, and false makes the caller draw the cached fill.
  if (textbox || (m_hatchStyle != 0 && external)) return false;
  std::vector<std::vector<QeGePoint2d>> contours;
  std::vector<std::int32_t> flags;
  QeGeExtents2d box;
  for (const Loop& loop : m_loops) {
    const std::int32_t f = loop.loopType;
    if ((f & (QeHatchLoopType::kNotClosed | QeHatchLoopType::kDuplicate)) ||
        ((f & QeHatchLoopType::kTextIsland) && (f & QeHatchLoopType::kTextbox)))
      continue;
    std::vector<QeGePoint2d> points;
    loopSamplePoints(loop, points, m_cachedDeviation);
    for (const QeGePoint2d& p : points) box.addPoint(p);
    contours.push_back(std::move(points));
    flags.push_back(f);
  }
  if (contours.empty() || !box.isValidExtents()) return false;
  // The contours were sampled at the cached deviation: points closer than
  // twice that are one.
  const QeGeTolerance tol(2e-11 / 3, 2 * m_cachedDeviation);
  std::vector<QeGePoint3d> vertices;
  std::vector<std::int32_t> faces;
  if (!contoursToShell(contours, flags, m_hatchStyle, tol, vertices, faces)) return false;
  geometry.shell(static_cast<std::int32_t>(vertices.size()), vertices.data(), static_cast<std::int32_t>(faces.size()),
                 faces.data(), nullptr, nullptr, nullptr);
  return done;
}

// The order matters: the scale's data is chosen first, then the clip test may end the draw, then
// the plane's transform is pushed, because the deviation depends on it. Outdated caches are
// rebuilt next, and the fill is drawn before the dashes so that they lie on top.
void QeDbHatchImpl::drawHatch(QeGiCommonDraw* draw, QeGiGeometry& geometry, const QeDbEntity* entity,
                              bool viewport) {
  // A layout viewport shows the strokes of its own annotation scale, other
  // views those of the drawing's current one. A hatch without data for that
  // scale is not drawn.
  QeSmartPtr<QeDbHatchScaleContextData> data;
  if (!m_solidFill && viewport && drawnPerScale(entity)) {
    auto* viewportDraw = dynamic_cast<QeGiViewportDraw*>(draw);
    const QeSmartPtr<QeDbAnnotationScale> scale =
        viewportDraw ? qedbScaleOfDrawnViewport(viewportDraw) : QeSmartPtr<QeDbAnnotationScale>();
    const QeSmartPtr<QeDbObjectContextData> found =
        scale ? entity->contextDataForDraw(scale.get()) : entity->currentContextData();
    data = QeDbHatchScaleContextData::castChecked(found.get());
    if (!data) return;
  }
  QeGiSubEntityTraits& traits = draw->subEntityTraits();
  if (traits.drawFlags() & kClipTest) {
    // Whether the view's clip leaves anything of the hatch's extents.
    const QeGeExtents2d box = planeExtents();
    if (box.isValidExtents()) {
      QeGiClipBoundary boundary;
      boundary.normal = m_normal;
      boundary.point = QeGePoint3d(0.0, 0.0, m_elevation);
      // Two points stand for opposite corners of the extents in the hatch's plane; xToClipSpace
      // brings world points into that plane.
      boundary.points = {box.minPoint(), box.maxPoint()};
      boundary.xToClipSpace = (QeGeMatrix3d::planeToWorld(m_normal) *
                               QeGeMatrix3d::translation(QeGeVector3d(0.0, 0.0, m_elevation)))
                                  .inverse();
      QeGiGeometry* raw = draw->rawGeometry();
      traits.setDrawFlags(traits.drawFlags() | kClipTestBoundary);
      raw->pushClipBoundary(&boundary);
      traits.setDrawFlags(traits.drawFlags() & ~kClipTestBoundary);
      // The answer is read from the flags before the pop, and the boundary is popped either way,
      // so pushes and pops stay balanced when the draw ends here.
      const bool clippedAway = (traits.drawFlags() & kClippedAway) != 0;
      raw->popClipBoundary();
      if (clippedAway) return;
    }
  }
  const QeGeMatrix3d m = planeMatrix(this);
  const bool pushed = !m.isEqualTo(QeGeMatrix3d::kIdentity);
  if (pushed) geometry.pushModelTransformMatrix(m);
  // Takes the transform off at the end of the function, also when something below raises.
  struct Pop {
    QeGiGeometry& g;
    bool on;
    ~Pop() {
      if (on) g.popModelTransform();
    }
  } pop{geometry, pushed};
  GradientExplodeGuard guard(this, m_solidFill && m_gradientFill && draw->regenType() == kQeGiForExplode);

  const QeGePoint3d onPlane = QeGePoint3d::kOrigin + m_normal * m_elevation;
  const double scale = geometry.getModelToWorldTransform().scale();
  double dev = draw->deviation(kQeGiMaxDevForCurve, onPlane);
  // Brings the deviation into the units of the hatch's plane: at a scale of 2, a deviation of 0.1
  // in the world is 0.05 in the plane. A scale of zero is left out of the division.
  if (scale > 1e-300) dev /= scale;
  if (!std::isfinite(dev) || dev < 0.0) dev = 0.0;
  // The caches are only refined: strokes built at 0.1 serve a view asking for 0.5, while 0.05
  // rebuilds them. A cached deviation of about zero gives way to the first real one, and a new one
  // of about zero counts only on the first draw.
  if (m_cachedDeviation == 1e10 ||
      (std::fabs(dev) > 1e-10 && (dev < m_cachedDeviation || std::fabs(m_cachedDeviation) <= 1e-10))) {
    m_cachedDeviation = dev;
    if (!data || data->isDefault()) {
      m_strokeStarts.clear();
      m_strokeEnds.clear();
      m_fillCache.reset();
      m_strokesValid = false;
    }
    if (data) {
      data->setSegments({}, {});
      data->setSegmentsOutdated(true);
    }
  }
  if (data ? !data->segmentsCurrent() : !m_strokesValid) {
    m_tooDense = false;
    // The returned code is not looked at: after a failed build the dashes and the fill to be drawn
    // are empty, so the parts below find nothing to send.
    regenerateStrokes(dashLimit(), data.get());
  }

  const QeCmColor background = backgroundColor(entity);
  const bool hasBackground = !background.isNone();
  if ((m_solidFill || hasBackground || m_tooDense) && m_fillCache && !m_fillCache->vertices.empty()) {
    // This copy of the pointer keeps the fill alive while its arrays are in use, even if
    // m_fillCache is reset meanwhile.
    const std::shared_ptr<FillCache> cache = m_fillCache;
    traits.setFillType(kQeGiFillAlways);
    DrawFlagsSwap flags(traits, m_gradientFill ? kFillDrawFlags | kGradientDrawFlags : kFillDrawFlags);
    QeGiEdgeData edges;
    // Passes the visibility only when there is a flag for every edge. Two triangles have 8 face
    // entries and need 6 flags: 6 * 4 = 24 against 8 / 4 * 12 = 24. With fewer flags the shell
    // would read past the array.
    if (cache->edgeVisibility.size() * 4 >= cache->faces.size() / 4 * 12) edges.visibility = cache->edgeVisibility.data();
    QeGiVertexData vertexData;
    const bool shaded = m_gradientFill && cache->vertexColors.size() == cache->vertices.size();
    if (m_gradientFill && !m_gradientColors.empty()) traits.setTrueColor(m_gradientColors[0].entityColor());
    else if (!m_solidFill && !m_tooDense) traits.setTrueColor(background.entityColor());
    else if (entity->objectId().isNull()) traits.setTrueColor(traits.trueColor());
    if (shaded) vertexData.trueColors = cache->vertexColors.data();
    const auto* dbContext = dynamic_cast<const QeGiContextForDbDatabase*>(draw->context());
    // A gradient always draws its shaded fill.
    const int boundaryMode = dbContext && !m_gradientFill ? dbContext->fillBoundaryMode() : 0;
    // Mode 0 draws the cached shell. In the other modes drawFillBoundary goes first, and the shell
    // follows only when it answers false.
    if (boundaryMode == 0 || !drawFillBoundary(geometry, boundaryMode))
      geometry.shell(static_cast<std::int32_t>(cache->vertices.size()), cache->vertices.data(),
                   static_cast<std::int32_t>(cache->faces.size()), cache->faces.data(), &edges, nullptr,
                   shaded ? &vertexData : nullptr);
    traits.setFillType(kQeGiFillNever);
  }
  if (!m_solidFill && !m_tooDense) {
    // The background fill changed the colour of the traits, so the dashes need the entity's own
    // colour again.
    if (hasBackground) traits.setTrueColor(entity->entityColor());
    // The default scale's strokes are the hatch's own.
    const bool ofScale = data && !data->isDefault();
    std::vector<QeGePoint2d> scaleStarts, scaleEnds;
    if (ofScale) data->segments(scaleStarts, scaleEnds);
    const std::vector<QeGePoint2d>& starts = ofScale ? scaleStarts : m_strokeStarts;
    const std::vector<QeGePoint2d>& ends = ofScale ? scaleEnds : m_strokeEnds;
    const std::size_t n = std::min(starts.size(), ends.size());
    DrawFlagsSwap flags(traits, kStrokeDrawFlags);
    for (std::size_t i = 0; i < n; ++i) {
      // The marker is the number of the dash counted from 1, the same number that checkDash
      // accepts and subentityAtImpl turns back into an index.
      traits.setSelectionMarker(static_cast<std::int32_t>(i + 1));
      const QeGePoint3d points[2] = {QeGePoint3d(starts[i].x, starts[i].y, 0.0),
                                     QeGePoint3d(ends[i].x, ends[i].y, 0.0)};
      geometry.polyline(2, points, nullptr, -1);
    }
  }
}

bool QeDbHatch::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  checkOpenForRead();
  QeDbHatchImpl* h = hatchImpl();
  QeGiWorldGeometry& geometry = worldDraw->geometry();
  // Extents come from the loops alone, sampled at deviation 0, and need neither the stroke caches
  // nor the lock. Standing before the FILLMODE test, they do not depend on that setting.
  if (worldDraw->regenType() == kQeGiForExtents) {
    const QeGeMatrix3d m = planeMatrix(h);
    const bool pushed = !m.isEqualTo(QeGeMatrix3d::kIdentity);
    if (pushed) geometry.pushModelTransformMatrix(m);
    for (const QeDbHatchImpl::Loop& loop : h->m_loops) {
      std::vector<QeGePoint2d> points;
      h->loopSamplePoints(loop, points, 0.0);
      std::vector<QeGePoint3d> corners;
      corners.reserve(points.size());
      for (const QeGePoint2d& p : points) corners.emplace_back(p.x, p.y, 0.0);
      if (!corners.empty()) geometry.polygon(corners);
    }
    if (pushed) geometry.popModelTransform();
    return true;
  }
  QeDbDatabase* db = worldDraw->context() ? worldDraw->context()->database() : nullptr;
  if (db && !db->getFILLMODE()) return true;
  // False leaves the drawing to drawViewportImpl, where the scale of the viewport is known.
  if (drawnPerScale(this)) return false;
  // Two threads drawing one hatch would build its caches at once.
  QeMutexPoolGuard guard(h, database());
  h->drawHatch(worldDraw, geometry, this, false);
  return true;
}

void QeDbHatch::drawViewportImpl(QeGiViewportDraw* viewportDraw) const {
  checkOpenForRead();
  hatchImpl()->drawHatch(viewportDraw, viewportDraw->geometry(), this, true);
}

// ---------------------------------------------------------------------------
// Explode

namespace {

// Dashes become lines, fill faces 2D solids.
class QeGiDrawObjectForExplodeHatch : public QeGiDrawObjectForExplodeGeometry {
public:
  void polyline(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d*, std::int32_t) override {
    if (count <= 0) return;
    // drawHatch sends a dash as exactly two points, which make one line; a longer polyline is
    // reported as unsupported.
    if (count != 2) {
      unsupported();
      return;
    }
    QeSmartPtr<QeDbLine> line = QeDbLine::createObject();
    line->setStartPoint(toWorld(points[0]));
    line->setEndPoint(toWorld(points[1]));
    addEntity(QeDbEntityPtr(line.get()));
  }
  void shell(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
             const std::int32_t* faceList, const QeGiEdgeData*, const QeGiFaceData*,
             const QeGiVertexData*) override {
    for (std::int32_t i = 0; i < faceListSize;) {
      const std::int32_t n = faceList[i];
      // A face occupies entries i to i + n, so its last index must lie inside the list: for {3, 0,
      // 1, 2} that is 3 < 4. A count of zero or less, or a face that runs over, ends the
      // conversion, and the solids made before it stay.
      if (n <= 0 || i + n >= faceListSize) return;
      std::vector<QeGePoint3d> corners;
      for (std::int32_t k = 0; k < n; ++k) {
        const std::int32_t index = faceList[i + 1 + k];
        if (index < 0 || index >= vertexCount) return;
        corners.push_back(toWorld(vertices[index]));
      }
      i += n + 1;
      makeSolidFromPoints(corners);
    }
  }

private:
  void makeSolidFromPoints(const std::vector<QeGePoint3d>& points) {
    if (points.size() != 3 && points.size() != 4) return;
    QeSmartPtr<QeDbSolid> solid = QeDbSolid::createObject();
    QeGeVector3d normal = QeGeVector3d::kZAxis;
    QeGeVector3d fitted;
    // Corners on one line have no normal to fit, and the z axis set above then stays.
    if (qeGeCalculateNormal(points.data(), static_cast<int>(points.size()), &fitted) == 0) normal = fitted;
    solid->setNormal(normal);
    const QeGeMatrix3d toPlane = QeGeMatrix3d::worldToPlane(normal);
    // A 2D solid keeps its corners in zigzag order, so the ring a, b, c, d is stored as a, b, d,
    // c. A triangle uses its third corner twice, which makes points 2 and 3 coincide.
    const std::uint16_t order[4] = {0, 1, 3, 2};
    for (std::size_t k = 0; k < 4; ++k) {
      const std::size_t from = k < points.size() ? k : 2;
      solid->setPointAt(order[k], toPlane * points[from]);
    }
    addEntity(QeDbEntityPtr(solid.get()));
  }
};

}  // namespace

int QeDbHatch::explodeGeometry(std::vector<QeDbEntityPtr>& entities) const {
  checkOpenForRead();
  QeGiDrawObjectForExplodeHatch receiver;
  // This type is what makes drawHatch set a gradient aside, so an exploded gradient comes out as
  // plain solids.
  receiver.setRegenType(kQeGiForExplode);
  return explodeWithReceiver(receiver, this, entities);
}

int QeDbHatch::explodeImpl(std::vector<QeDbEntityPtr>& entities) const { return explodeGeometry(entities); }
