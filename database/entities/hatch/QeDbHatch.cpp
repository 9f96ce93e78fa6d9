/*
 * Implements the hatch entity: boundary loops, pattern or gradient fill, seed points and the link
 * to the objects a boundary came from. QeDbHatch checks the open state and the arguments, while
 * QeDbHatchImpl holds the data in plane coordinates. Edits to loops, style or pattern drop the
 * stroke cache, and loops of a solid fill pass through checkClosed, which chains their edges end
 * to end. setPattern and transformLoops do the work that can fail on copies and move the results
 * in last. An associative hatch depends on persistent reactors on its source objects: onClose adds
 * them, adoptClone adjusts them for copies and audit verifies them.
 */
#include "database/entities/hatch/QeDbHatch.h"
#include "database/entities/hatch/QeDbHatchXDataFiler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbConversionMeter.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeMutexPoolGuard.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbIdMapping.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/core/QeResBuf.h"
#include "database/layouts/QeDbContextDataManager.h"
#include "database/layouts/QeDbEvalWatcherPE.h"
#include "database/layouts/QeDbHatchContextData.h"
#include "geometry/QeGeCircArc2d.h"
#include "geometry/QeGeEllipArc2d.h"
#include "geometry/QeGeEntity2dImpl.h"
#include "geometry/QeGeExtents2d.h"
#include "geometry/QeGeLineSeg2d.h"
#include "geometry/QeGeMatrix3d.h"
#include "geometry/QeGeNurbCurve2d.h"
#include "kernel/QeRuntime.h"

namespace {

// Factory handed to QEDB_DEFINE_MEMBERS further down; it creates the interface object together
// with its QeDbHatchImpl.
QeRxObjectPtr makeHatch() { return QeRxObjectPtr(QeObjectWithImpl<QeDbHatch, QeDbHatchImpl>::createInstance()); }

// Deep copy by concrete type, since the loops own their edges through unique_ptr and two loops
// cannot share one. The four types named here keep their class, so later static_casts on type()
// stay valid; any other curve is copied through its implementation and held as a plain
// QeGeCurve2d. The caller has to test for null first.
std::unique_ptr<QeGeCurve2d> copyEdge(const QeGeCurve2d& edge) {
  switch (edge.type()) {
    case QeGeEntityId::kLineSeg2d:
      return std::make_unique<QeGeLineSeg2d>(static_cast<const QeGeLineSeg2d&>(edge));
    case QeGeEntityId::kCircArc2d:
      return std::make_unique<QeGeCircArc2d>(static_cast<const QeGeCircArc2d&>(edge));
    case QeGeEntityId::kEllipArc2d:
      return std::make_unique<QeGeEllipArc2d>(static_cast<const QeGeEllipArc2d&>(edge));
    case QeGeEntityId::kNurbCurve2d:
      return std::make_unique<QeGeNurbCurve2d>(static_cast<const QeGeNurbCurve2d&>(edge));
    default: return std::make_unique<QeGeCurve2d>(QeGeEntity2d::getImpl(&edge)->copy());
  }
}

// Both names of the solid fill, in any case.
bool isSolidName(const QeString& name) {
  return QeEqualNoCase(name.c_str(), u"SOLID") || QeEqualNoCase(name.c_str(), u"_SOLID");
}

// A pattern name split into the name proper and what its ending says. At most one of the two
// suffix flags is set, because both are tested against the same three characters.
struct ParsedName {
  QeString bare;
  bool suffixI = false;
  bool suffixO = false;
  bool solid = false;
};

// Splits off a trailing ",_I" or ",_O": "ANSI31,_O" has 9 characters, so the tail starts at 6 and
// the bare name is "ANSI31" with suffixO set. The suffix must match in case, while the solid name
// is recognised in any case. setPattern turns the suffix into a hatch style and stores only the
// bare name.
ParsedName parsePatternName(const QeString& name, int type) {
  ParsedName parsed;
  parsed.bare = name;
  const int length = static_cast<int>(name.length());
  // Shorter names cannot hold a suffix, and length - 3 would go negative for them.
  if (length >= 3) {
    const QeString tail = name.mid(length - 3);
    parsed.suffixI = tail == QeString(u",_I");
    parsed.suffixO = tail == QeString(u",_O");
    if (parsed.suffixI || parsed.suffixO) parsed.bare = name.left(length - 3);
  }
  parsed.solid = isSolidName(parsed.bare);
  // The solid fill exists only under pattern type 1. Throwing here, before setPattern has changed
  // anything, keeps the pair of type and solid flag consistent.
  if (parsed.solid && type != 1) throw QeError(eQeInvalidInput);
  return parsed;
}

// Equality of two edges for Loop::isEqualTo. Curves of different type are unequal even if they
// trace the same path. NURBS curves are compared by their data, other types by their own
// isEqualTo.
bool sameCurve(const QeGeCurve2d& a, const QeGeCurve2d& b) {
  if (a.type() != b.type()) return false;
  if (a.type() == QeGeEntityId::kNurbCurve2d) {
    const auto& na = static_cast<const QeGeNurbCurve2d&>(a);
    const auto& nb = static_cast<const QeGeNurbCurve2d&>(b);
    // The counts must agree before the loops below run, as those index both curves with the limits
    // of the first.
    if (na.degree() != nb.degree() || na.numControlPoints() != nb.numControlPoints() ||
        na.numKnots() != nb.numKnots() || na.numFitPoints() != nb.numFitPoints())
      return false;
    // Knots are compared exactly, whereas control points go through isEqualTo of the point class.
    for (int i = 0; i < na.numKnots(); ++i)
      if (na.knots()[i] != nb.knots()[i]) return false;
    for (int i = 0; i < na.numControlPoints(); ++i)
      if (!na.controlPointAt(i).isEqualTo(nb.controlPointAt(i))) return false;
    return true;
  }
  return a.isEqualTo(b);
}

}  // namespace

// Maps a curve type to the number of a hatch boundary edge, the same 1 to 4 that DXF uses for
// line, circular arc, elliptic arc and spline. A curve with no such number gives -1, which callers
// have to handle before using the result.
int qedbHatchEdgeCode(const QeGeCurve2d& curve) {
  switch (curve.type()) {
    case QeGeEntityId::kLineSeg2d: return 1;
    case QeGeEntityId::kCircArc2d: return 2;
    case QeGeEntityId::kEllipArc2d: return 3;
    case QeGeEntityId::kNurbCurve2d: return 4;
    default: return -1;
  }
}

// ---------------------------------------------------------------------------
// Loops

QeDbHatchImpl::Loop::Loop(const Loop& other) { *this = other; }

// Copies deeply, so that a copied loop can be reordered or transformed without touching the
// original; setPattern and transformLoops rely on that. The copy constructor uses this operator
// too.
QeDbHatchImpl::Loop& QeDbHatchImpl::Loop::operator=(const Loop& other) {
  if (this == &other) return *this;
  sourceIds = other.sourceIds;
  loopType = other.loopType;
  // A polyline loop may hold no polyline at all, and the copy then has none either.
  polyline = other.polyline ? std::make_unique<QeGeSegmentChain2d>(*other.polyline) : nullptr;
  QeHatchEdges copies;
  copies.reserve(other.edges.size());
  // Empty slots are copied as empty slots, so edge indexes mean the same in both loops.
  for (const auto& edge : other.edges) copies.push_back(edge ? copyEdge(*edge) : nullptr);
  edges = std::move(copies);
  return *this;
}

// Compares position by position. The same outline started at another vertex, or with its edges
// listed in another order, therefore counts as different, and so does a loop with other source
// ids.
bool QeDbHatchImpl::Loop::isEqualTo(const Loop& other) const {
  if (loopType != other.loopType || sourceIds != other.sourceIds) return false;
  if (isPolyline()) {
    // Without a polyline on one side there is nothing to compare: two missing ones are equal, one
    // missing is a difference.
    if (!polyline || !other.polyline) return !polyline && !other.polyline;
    const QeGePoint2dArray& a = polyline->vertices();
    const QeGePoint2dArray& b = other.polyline->vertices();
    // Having bulges must agree on both sides before they are read, as the bulge loop below indexes
    // both arrays.
    if (a.length() != b.length() || polyline->hasBulges() != other.polyline->hasBulges()) return false;
    if (polyline->isClosed() != other.polyline->isClosed()) return false;
    for (unsigned i = 0; i < a.length(); ++i)
      if (!a[i].isEqualTo(b[i])) return false;
    if (polyline->hasBulges())
      for (unsigned i = 0; i < a.length(); ++i)
        if (std::fabs(polyline->bulges()[i] - other.polyline->bulges()[i]) > 1e-10) return false;
    return true;
  }
  if (edges.size() != other.edges.size()) return false;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    // Two empty slots at the same position are equal; an empty one against a curve is not.
    if (!edges[i] || !other.edges[i]) {
      if (edges[i] || other.edges[i]) return false;
      continue;
    }
    if (!sameCurve(*edges[i], *other.edges[i])) return false;
  }
  return true;
}

// Verifies that the loop closes and throws eQeInvalidInput if it does not. A polyline is only
// tested, but a loop of two or more edges is also rewritten: its edges are put in running order
// and turned where needed so that each one starts where the previous one ends. The first edge
// keeps its place and direction. Since loops are changed here, callers that must be able to back
// out pass a copy.
void QeDbHatchImpl::Loop::checkClosed() {
  QeGeTolerance tol(1e-6, 1e-6);
  if (isPolyline()) {
    if (!polyline) throw QeError(eQeInvalidInput);
    QeGeExtents2d box;
    const QeGePoint2dArray& vertices = polyline->vertices();
    for (unsigned i = 0; i < vertices.length(); ++i) box.addPoint(vertices[i]);
    if (box.isValidExtents()) {
      // The tolerance grows with the size of the loop, measured as width plus height. A box of 300
      // by 200 gives d = 500 and a tolerance of 0.0005; up to d = 1 the fixed 1e-6 stays in force,
      // so small loops are not held to an ever finer limit.
      const double d = (box.maxPoint().x - box.minPoint().x) + (box.maxPoint().y - box.minPoint().y);
      if (d > 1.0) tol = QeGeTolerance(d * 1e-6, d * 1e-6);
    }
    if (!polyline->isClosed(tol)) throw QeError(eQeInvalidInput);
    return;
  }
  const std::size_t n = edges.size();
  if (n == 0) throw QeError(eQeInvalidInput);
  for (const auto& edge : edges)
    if (!edge) throw QeError(eQeInvalidInput);
  // A single edge has no neighbour to chain to, so it must be closed by itself, such as a full
  // circle.
  if (n == 1) {
    if (!edges[0]->isClosed(tol)) throw QeError(eQeInvalidInput);
    return;
  }
  std::vector<QeGePoint2d> starts(n);
  std::vector<QeGePoint2d> ends(n);
  QeGeExtents2d box;
  for (std::size_t i = 0; i < n; ++i) {
    // Chaining needs both end points; an unbounded curve has none and cannot take part in a loop
    // of several edges.
    if (!edges[i]->hasStartPoint(starts[i]) || !edges[i]->hasEndPoint(ends[i])) throw QeError(eQeInvalidInput);
    box.addPoint(starts[i]);
    box.addPoint(ends[i]);
  }
  // Same rule as for polylines, but the box covers only the end points of the edges, not the bow
  // of an arc between them.
  const double d = (box.maxPoint().x - box.minPoint().x) + (box.maxPoint().y - box.minPoint().y);
  if (d > 1.0) tol = QeGeTolerance(d * 1e-6, d * 1e-6);
  // Worked on a copy of the order: a gap leaves the loop as it was.
  std::vector<std::size_t> order(n);
  // starts, ends and reversed are indexed by the original edge number, order by position in the
  // chain. Positions below h are settled.
  std::vector<bool> reversed(n, false);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  const QeGePoint2d first = starts[0];
  QeGePoint2d current = ends[0];
  // Takes the first unused edge that touches the current end. With (0,0)-(1,0), (1,1)-(1,0) and
  // (1,1)-(0,0), the chain stands at (1,0); the second edge matches by its end, is turned and
  // leads to (1,1); the third matches by its start and leads back to (0,0), which is where the
  // first one began.
  for (std::size_t h = 1; h < n; ++h) {
    std::size_t found = n;
    for (std::size_t i = h; i < n; ++i) {
      const std::size_t e = order[i];
      if (starts[e].isEqualTo(current, tol)) {
        found = i;
        break;
      }
      if (ends[e].isEqualTo(current, tol)) {
        // Swapping the stored ends lets the code after the search read ends[e] as the far end,
        // whichever way the edge was found. The curve itself is turned only after the whole chain
        // has closed.
        std::swap(starts[e], ends[e]);
        reversed[e] = !reversed[e];
        found = i;
        break;
      }
    }
    if (found == n) throw QeError(eQeInvalidInput);
    current = ends[order[found]];
    // Moves the chosen edge to position h and the displaced one into the part still to be
    // searched, so order stays a permutation and no edge is used twice.
    std::swap(order[found], order[h]);
  }
  // The chain may join up all the way and still end somewhere else than it began.
  if (!current.isEqualTo(first, tol)) throw QeError(eQeInvalidInput);
  QeHatchEdges chained;
  chained.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // order names each index once, so no edge is moved from a second time. After this loop the old
    // vector holds only empty pointers and is replaced.
    std::unique_ptr<QeGeCurve2d>& edge = edges[order[i]];
    if (reversed[order[i]]) edge->reverseParam();
    chained.push_back(std::move(edge));
  }
  edges = std::move(chained);
}

// Builds the polyline of a loop from plain vectors. A last vertex that repeats the first is
// dropped, because the closed flag already stands for the segment back to the start: a square
// given as five points is stored as four.
std::unique_ptr<QeGeSegmentChain2d> qedbHatchPolyline(std::vector<QeGePoint2d> vertices, std::vector<double> bulges,
                                                      bool closed) {
  // A single vertex is its own closing repeat: the loop keeps none. The
  // bulges stay as given; the one past the last vertex bends no segment.
  if (!vertices.empty() && vertices.front().isEqualTo(vertices.back())) vertices.pop_back();
  QeGePoint2dArray v;
  v.reserve(static_cast<unsigned>(vertices.size()));
  for (const QeGePoint2d& p : vertices) v.append(p);
  QeGeDoubleArray b;
  b.reserve(static_cast<unsigned>(bulges.size()));
  for (double x : bulges) b.append(x);
  return std::make_unique<QeGeSegmentChain2d>(v, b, closed);
}

// ---------------------------------------------------------------------------
// Implementation

QeDbHatchImpl::QeDbHatchImpl() = default;
QeDbHatchImpl::~QeDbHatchImpl() = default;

QeDbHatchImpl* QeDbHatchImpl::getImpl(const QeDbHatch* hatch) { return hatch->hatchImpl(); }

namespace {

// The per-scale data of both annotation collections; checked, data of
// another class raises eQeNotThatKindOfClass, else it is passed over.
std::vector<QeSmartPtr<QeDbHatchScaleContextData>> scaleDataOf(const QeDbHatchImpl* h, bool checked) {
  std::vector<QeSmartPtr<QeDbHatchScaleContextData>> found;
  // A hatch without context data has no manager, and a collection may have no set; both simply add
  // nothing to the result.
  const QeDbContextDataManager* manager = h->contextData();
  if (!manager) return found;
  for (const char16_t* collection : {kQeDbAnnotationScales, kQeDbAnnotationScaleViews}) {
    const QeDbContextDataSet* set = manager->dataSetFor(QeString(collection));
    for (int i = 0; set && i < set->count(); ++i) {
      const QeDbObjectContextData* data = set->entryAt(i).data.get();
      if (!data) continue;
      if (checked) found.push_back(QeDbHatchScaleContextData::castChecked(data));
      else if (auto* hatchData = dynamic_cast<const QeDbHatchScaleContextData*>(data))
        found.emplace_back(const_cast<QeDbHatchScaleContextData*>(hatchData));
    }
  }
  return found;
}

}  // namespace

// Drops the strokes and the fill made from the current data, here and in each per-scale record.
// Methods that change loops, style, elevation or pattern call it; a change that skips it would
// leave strokes of the old shape in use. Context data of another class is passed over here, so
// this step does not fail on it.
void QeDbHatchImpl::resetStrokeCache() {
  m_strokeStarts.clear();
  m_strokeEnds.clear();
  m_fillCache.reset();
  m_strokesValid = false;
  // The strokes kept per scale were made from what changed.
  for (const QeSmartPtr<QeDbHatchScaleContextData>& data : scaleDataOf(this, false)) data->setSegmentsOutdated(true);
}

void QeDbHatchImpl::clearSourceIds() {
  for (Loop& loop : m_loops) loop.sourceIds.clear();
}

// Chains and verifies the loops in place, leaving out those flagged as not closed. It stops with
// the exception of the first loop that fails, when earlier loops may already be reordered;
// setPattern does the same work on copies for that reason.
void QeDbHatchImpl::checkLoops() {
  for (Loop& loop : m_loops)
    if (!(loop.loopType & QeHatchLoopType::kNotClosed)) loop.checkClosed();
}

bool QeDbHatchImpl::hasDerivedLoop() const {
  for (const Loop& loop : m_loops)
    if (loop.loopType & QeHatchLoopType::kDerived) return true;
  return false;
}

// Reads the background colour from the extended data of the object rather than from a field. The
// chain must be the application name, then a 1071 integer with the colour, then optionally two
// 1000 strings with the colour and book names. If the integer is not there, the result is kNone.
QeCmColor QeDbHatchImpl::backgroundColor(const QeDbObject* object) const {
  QeCmColor color(QeCm::kNone);
  QeResBufPtr chain = xdataFor(object, QeString(u"HATCHBACKGROUNDCOLOR"));
  if (!chain) return color;
  // The head of the chain is the application name, so the values start at the next item.
  const QeResBuf* item = chain->nextPtr();
  if (!item || item->restype() != 1071) return color;
  color.setColor(static_cast<std::uint32_t>(item->getInt32()));
  const QeResBuf* name = item->nextPtr();
  const QeResBuf* book = name ? name->nextPtr() : nullptr;
  // The names are set only as a pair; a lone string is ignored and the plain colour returned.
  if (name && book && name->restype() == 1000 && book->restype() == 1000)
    color.setNames(name->getString(), book->getString());
  return color;
}

// Takes the first 1010 point in the ACAD extended data, wherever it stands in the chain. A hatch
// without one gets a default point.
QeGePoint2d QeDbHatchImpl::patternOrigin(const QeDbObject* object) const {
  QeResBufPtr chain = xdataFor(object, QeString(u"ACAD"));
  for (const QeResBuf* item = chain.get(); item; item = item->nextPtr())
    if (item->restype() == 1010) return item->getPoint2d();
  return QeGePoint2d();
}

// Keeps the rule that a gradient is also a solid fill of pattern type 1, the same state
// setGradient establishes. The flags are corrected first; after that an audit gets the error
// counted as found and fixed, and without an audit the host application is warned, provided the
// database has one.
void QeDbHatchImpl::checkGradientFlags(QeDbObject* object, QeAuditInfo* audit) {
  if (!m_gradientFill || (m_solidFill && m_patternType == 1)) return;
  m_solidFill = true;
  m_patternType = 1;
  QeDbDatabase* db = database();
  if (audit) {
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
    audit->printErrorForObject(object, qedbFormatMessage(db, 560), qedbFormatMessage(db, 561),
                               qedbFormatMessage(db, 561));
    return;
  }
  if (QeDbHostAppServices* host = db ? db->appServices() : nullptr) host->warningObjectOnly(125, objectId());
}

// Checks the source links, the pattern lines, the loops and repeated polyline vertices, in that
// order. Problems are reported in either mode, but data changes only when the audit is fixing.
// Hatches that have no id or cannot be opened are left alone.
void QeDbHatchImpl::audit(QeAuditInfo* auditInfo) {
  QeDbEntityImpl::audit(auditInfo);
  if (!auditInfo) return;
  QeDbObjectPtr self;
  if (objectId().isNull() || objectId().openObject(self, QeDb::kForRead, true) != 0 || !self) return;
  QeDbDatabase* db = database();
  const bool fixing = auditInfo->isFixing();
  auto report = [&](const QeString& value, int validation, int fix) {
    auditInfo->addErrorsFound(1);
    auditInfo->printErrorForObject(self.get(), value, qedbFormatMessage(db, validation), qedbFormatMessage(db, fix));
  };
  // The object is opened for read, and is upgraded at the first repair, so an audit that only
  // reports does not open it for write. Call this before each change.
  auto fixed = [&] {
    if (!self->isWriteEnabled()) self->upgradeToWrite();
    auditInfo->addErrorsFixed(1);
  };
  if (m_associative) {
    for (Loop& loop : m_loops) {
      // The index advances only when an id is kept. Erasing moves the next id into the same
      // position, which must then be looked at as well.
      for (std::size_t i = 0; i < loop.sourceIds.size();) {
        const QeDbObjectId id = loop.sourceIds[i];
        QeDbObjectPtr source;
        // A source is a problem if it cannot be opened, is itself a hatch, or does not list this
        // hatch among its persistent reactors. The last case matters because without the reactor
        // the hatch would not hear of changes to its boundary.
        int problem = 0;
        if (id.openObject(source, QeDb::kForRead) != 0 || !source)
          problem = 554;
        else if (dynamic_cast<QeDbHatch*>(source.get()))
          problem = 555;
        else if (!source->hasPersistentReactor(objectId()))
          problem = 556;
        if (!problem) {
          ++i;
          continue;
        }
        report(qedbFormatMessage(db, problem, auditIdText(id).c_str()), 497, 557);
        if (!fixing) {
          ++i;
          continue;
        }
        fixed();
        loop.sourceIds.erase(loop.sourceIds.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    // Evaluated after the loop above, so a hatch whose last bad source was just removed also loses
    // its associative flag in the same run.
    bool anySource = false;
    for (const Loop& loop : m_loops) anySource = anySource || !loop.sourceIds.empty();
    if (!anySource) {
      report(qedbFormatMessage(db, 558), 497, 511);
      if (fixing) {
        fixed();
        m_associative = false;
      }
    }
  }
  if (!m_solidFill && m_patternLines.empty()) {
    report(qedbFormatMessage(db, 559), 497, 516);
    if (fixing) {
      fixed();
      // A pattern fill with no lines, like a hatch with no loops further down, has nothing to
      // draw. It is erased instead of repaired, and the remaining checks no longer matter.
      self->erase();
      return;
    }
  }
  if (m_loops.empty()) {
    report(qedbFormatMessage(db, 563), 497, 516);
    if (fixing) {
      fixed();
      self->erase();
      return;
    }
  }
  for (Loop& loop : m_loops) {
    if (!loop.isPolyline() || !loop.polyline) continue;
    const QeGePoint2dArray& v = loop.polyline->vertices();
    // Looks for the first vertex equal to the one before it. Starting at 1 also covers polylines
    // with no vertex or a single one, which end the search at once.
    unsigned at = 1;
    while (at < v.length() && !v[at - 1].isEqualTo(v[at])) ++at;
    if (at >= v.length()) continue;
    report(qedbFormatMessage(db, 562), 564, 516);
    if (!fixing) continue;
    fixed();
    std::vector<QeGePoint2d> vertices(v.begin(), v.end());
    std::vector<double> bulges(loop.polyline->bulges().begin(), loop.polyline->bulges().end());
    // The earlier vertex of an equal pair goes, together with its bulge, because that bulge
    // belongs to the segment of zero length. Vertices A, B, B, C with bulges 0, 0.5, 0.2, 0 become
    // A, B, C with 0, 0.2, 0, so the arc from B to C keeps its own bulge. The index stays put to
    // catch runs of three or more.
    for (std::size_t i = at; i < vertices.size();) {
      if (!vertices[i - 1].isEqualTo(vertices[i])) {
        ++i;
        continue;
      }
      vertices.erase(vertices.begin() + static_cast<std::ptrdiff_t>(i - 1));
      // There may be fewer bulges than vertices, so the position is checked first.
      if (i - 1 < bulges.size()) bulges.erase(bulges.begin() + static_cast<std::ptrdiff_t>(i - 1));
    }
    QeGePoint2dArray nv;
    for (const QeGePoint2d& p : vertices) nv.append(p);
    QeGeDoubleArray nb;
    for (double b : bulges) nb.append(b);
    loop.polyline = std::make_unique<QeGeSegmentChain2d>(nv, nb, loop.polyline->isClosed());
  }
}

// Declines for objects whose class is exactly QeDbHatch. A derived class has another descriptor
// and gets the general entity behaviour.
bool QeDbHatchImpl::saveGraphicsData(const QeDbEntity* entity, QeBinaryData& out, int version) {
  if (entity->classDescriptor() == QeDbHatch::desc()) return false;
  return QeDbEntityImpl::saveGraphicsData(entity, out, version);
}

// ---------------------------------------------------------------------------
// Public class

QEDB_DEFINE_MEMBERS(QeDbHatch, QeDbEntity, u"AcDbHatch", makeHatch)
QEDB_DEFINE_MEMBERS(QeDbHatchPE, QeRxObject, u"QeDbHatchPE", QE_RX_NO_CONS)

QeDbHatch::QeDbHatch(QeDbObjectImpl* impl) : QeDbEntity(impl) {}
QeDbHatch::~QeDbHatch() = default;

QeSmartPtr<QeDbHatch> QeDbHatch::createObject() { return qedbCreateObject<QeDbHatch>(); }

bool QeDbHatch::isGradient() const {
  checkOpenForRead();
  return hatchImpl()->m_gradientFill;
}

bool QeDbHatch::isHatch() const {
  checkOpenForRead();
  return !hatchImpl()->m_gradientFill;
}

double QeDbHatch::elevation() const {
  checkOpenForRead();
  return hatchImpl()->m_elevation;
}

void QeDbHatch::setElevation(double elevation) {
  checkOpenForWrite();
  hatchImpl()->resetStrokeCache();
  hatchImpl()->m_elevation = elevation;
}

QeGeVector3d QeDbHatch::normal() const {
  checkOpenForRead();
  return hatchImpl()->m_normal;
}

void QeDbHatch::setNormal(const QeGeVector3d& normal) {
  checkOpenForWrite();
  hatchImpl()->m_normal = normal;
}

int QeDbHatch::hatchStyle() const {
  checkOpenForRead();
  return hatchImpl()->m_hatchStyle;
}

void QeDbHatch::setHatchStyle(int style) {
  checkOpenForWrite();
  hatchImpl()->resetStrokeCache();
  hatchImpl()->m_hatchStyle = style;
}

int QeDbHatch::patternType() const {
  checkOpenForRead();
  return hatchImpl()->m_patternType;
}

QeString QeDbHatch::patternName() const {
  checkOpenForRead();
  return hatchImpl()->m_patternName;
}

bool QeDbHatch::isSolidFill() const {
  checkOpenForRead();
  return hatchImpl()->m_solidFill;
}

bool QeDbHatch::associative() const {
  checkOpenForRead();
  return hatchImpl()->m_associative;
}

void QeDbHatch::setAssociative(bool associative) {
  checkOpenForWrite();
  hatchImpl()->m_associative = associative;
}

double QeDbHatch::patternAngle() const {
  checkOpenForRead();
  return hatchImpl()->m_patternAngle;
}

double QeDbHatch::patternScale() const {
  checkOpenForRead();
  return hatchImpl()->m_patternScale;
}

bool QeDbHatch::patternDouble() const {
  checkOpenForRead();
  return hatchImpl()->m_patternDouble;
}

// The equality test comes before checkOpenForWrite, so setting the present angle is no write. The
// new value is stored first and the old one handed to replacePatternLines with the unchanged
// scale, which gives it both states to work from.
void QeDbHatch::setPatternAngle(double angle) {
  QeDbHatchImpl* h = hatchImpl();
  if (h->m_solidFill) throw QeError(eQeNotApplicable);
  if (angle == h->m_patternAngle) return;
  checkOpenForWrite();
  h->resetStrokeCache();
  const double old = h->m_patternAngle;
  h->m_patternAngle = angle;
  h->replacePatternLines(this, old, h->m_patternScale);
}

// Counterpart of setPatternAngle: here the angle is the unchanged value and the old scale is
// passed on.
void QeDbHatch::setPatternScale(double scale) {
  QeDbHatchImpl* h = hatchImpl();
  if (h->m_solidFill) throw QeError(eQeNotApplicable);
  if (scale == h->m_patternScale) return;
  checkOpenForWrite();
  h->resetStrokeCache();
  const double old = h->m_patternScale;
  h->m_patternScale = scale;
  h->replacePatternLines(this, h->m_patternAngle, old);
}

// The spacing is kept as the pattern scale. A solid fill is refused here with eQeInvalidInput,
// before setPatternScale could answer with eQeNotApplicable.
void QeDbHatch::setPatternSpace(double space) {
  if (hatchImpl()->m_solidFill) throw QeError(eQeInvalidInput);
  setPatternScale(space);
}

// Double lines apply only to pattern type 0. The lines are cleared and built anew, since the
// second set cannot be had by scaling or turning the present ones.
void QeDbHatch::setPatternDouble(bool isDouble) {
  QeDbHatchImpl* h = hatchImpl();
  if (h->m_patternType != 0) throw QeError(eQeInvalidInput);
  if (h->m_solidFill) throw QeError(eQeNotApplicable);
  if (isDouble == h->m_patternDouble) return;
  checkOpenForWrite();
  h->resetStrokeCache();
  h->m_patternDouble = isDouble;
  h->m_patternLines.clear();
  h->buildPatternLines(this);
}

// Changes type, name, style and solid flag in one step. Work that can fail on the pattern or the
// loops comes before resetStrokeCache; after it the prepared values are only stored. A suffix sets
// the style even when the pattern itself is the same as before.
void QeDbHatch::setPattern(int patternType, const QeString& name) {
  checkOpenForWrite();
  QeDbHatchImpl* h = hatchImpl();
  const ParsedName parsed = parsePatternName(name, patternType);
  int style = h->m_hatchStyle;
  if (parsed.suffixI) style = 2;
  if (parsed.suffixO) style = 1;
  // Everything is checked on copies first: an error leaves the hatch as it was.
  std::vector<QeDbHatchImpl::Loop> loops;
  // Only the change from a pattern to the solid fill needs the loops chained. Loops marked as not
  // closed are let through untouched.
  const bool closing = !h->m_solidFill && parsed.solid;
  if (closing) {
    loops = h->m_loops;
    for (QeDbHatchImpl::Loop& loop : loops)
      if (!(loop.loopType & QeHatchLoopType::kNotClosed)) loop.checkClosed();
  }
  const bool differs =
      patternType != h->m_patternType || parsed.bare != h->m_patternName || parsed.solid != h->m_solidFill;
  std::vector<QeHatchPatternLine> lines = h->m_patternLines;
  if (differs) {
    lines.clear();
    if (!parsed.solid) {
      // Angle, scale and double flag carry over from the old pattern to the new one. No lines
      // means that the name could not be resolved, and the hatch keeps its former pattern.
      lines = h->placedPatternLines(this, patternType, parsed.bare, h->m_patternAngle, h->m_patternScale,
                                    h->m_patternDouble);
      if (lines.empty()) throw QeError(eQeBadHatchPatternName);
    }
  }
  h->resetStrokeCache();
  h->m_hatchStyle = style;
  if (closing) h->m_loops = std::move(loops);
  if (differs) {
    h->m_patternType = patternType;
    h->m_patternName = parsed.bare;
    h->m_solidFill = parsed.solid;
    h->m_patternLines = std::move(lines);
  }
}

int QeDbHatch::numLoops() const {
  checkOpenForRead();
  return static_cast<int>(hatchImpl()->m_loops.size());
}

namespace {
// Common range check of the methods that address a loop; the reference is valid until the loop
// list changes.
const QeDbHatchImpl::Loop& loopAt(const QeDbHatchImpl* h, int index) {
  if (index < 0 || index >= static_cast<int>(h->m_loops.size())) throw QeError(eQeInvalidIndex);
  return h->m_loops[static_cast<std::size_t>(index)];
}
}  // namespace

std::int32_t QeDbHatch::loopTypeAt(int index) const {
  checkOpenForRead();
  return loopAt(hatchImpl(), index).loopType;
}

// The pointers still belong to the hatch and last only as long as the loop's edges do. Polyline
// loops are refused; use getPolylineLoopAt for them.
std::vector<const QeGeCurve2d*> QeDbHatch::getEdgeLoopAt(int index) const {
  checkOpenForRead();
  const QeDbHatchImpl::Loop& loop = loopAt(hatchImpl(), index);
  if (loop.isPolyline()) throw QeError(eQeNotApplicable);
  std::vector<const QeGeCurve2d*> edges;
  for (const auto& edge : loop.edges) edges.push_back(edge.get());
  return edges;
}

void QeDbHatch::getPolylineLoopAt(int index, QeGePoint2dArray& vertices, QeGeDoubleArray& bulges) const {
  checkOpenForRead();
  const QeDbHatchImpl::Loop& loop = loopAt(hatchImpl(), index);
  if (!loop.isPolyline()) throw QeError(eQeNotApplicable);
  // A loop flagged as polyline but holding none yields empty arrays, so nothing from an earlier
  // call remains in the caller's.
  vertices = loop.polyline ? loop.polyline->vertices() : QeGePoint2dArray();
  bulges = loop.polyline ? loop.polyline->bulges() : QeGeDoubleArray();
}

// Takes ownership of the edges. In a solid hatch the loop must close and its edges may be
// reordered and turned; a pattern hatch stores them as given. The check runs on the local loop, so
// a failure adds nothing.
void QeDbHatch::appendLoop(std::int32_t loopType, QeHatchEdges edges) {
  if (loopType & QeHatchLoopType::kPolyline) throw QeError(eQeNotApplicable);
  QeDbHatchImpl::Loop loop;
  loop.loopType = loopType;
  loop.edges = std::move(edges);
  checkOpenForRead();
  if (hatchImpl()->m_solidFill) loop.checkClosed();
  checkOpenForWrite();
  hatchImpl()->resetStrokeCache();
  hatchImpl()->m_loops.push_back(std::move(loop));
}

namespace {
// Shared by appending and inserting. It requires the polyline flag and at least one vertex, and
// the resulting polyline is closed whether or not the caller repeated the first vertex.
QeDbHatchImpl::Loop polylineLoop(std::int32_t loopType, const QeGePoint2dArray& vertices,
                                 const QeGeDoubleArray& bulges) {
  if (!(loopType & QeHatchLoopType::kPolyline)) throw QeError(eQeNotApplicable);
  if (vertices.length() == 0) throw QeError(eQeInvalidIndex);
  QeDbHatchImpl::Loop loop;
  loop.loopType = loopType;
  std::vector<QeGePoint2d> v(vertices.begin(), vertices.end());
  std::vector<double> b(bulges.begin(), bulges.end());
  loop.polyline = qedbHatchPolyline(std::move(v), std::move(b), true);
  return loop;
}
}  // namespace

void QeDbHatch::appendPolylineLoop(std::int32_t loopType, const QeGePoint2dArray& vertices,
                                   const QeGeDoubleArray& bulges) {
  QeDbHatchImpl::Loop loop = polylineLoop(loopType, vertices, bulges);
  checkOpenForWrite();
  hatchImpl()->resetStrokeCache();
  hatchImpl()->m_loops.push_back(std::move(loop));
}

void QeDbHatch::insertPolylineLoopAt(int index, std::int32_t loopType, const QeGePoint2dArray& vertices,
                                     const QeGeDoubleArray& bulges) {
  QeDbHatchImpl::Loop loop = polylineLoop(loopType, vertices, bulges);
  checkOpenForRead();
  auto& loops = hatchImpl()->m_loops;
  // An index equal to the number of loops is allowed and appends: with 3 loops, 0 to 3 are valid.
  if (index < 0 || index > static_cast<int>(loops.size())) throw QeError(eQeInvalidIndex);
  checkOpenForWrite();
  hatchImpl()->resetStrokeCache();
  loops.insert(loops.begin() + index, std::move(loop));
}

void QeDbHatch::removeLoopAt(int index) {
  checkOpenForWrite();
  hatchImpl()->resetStrokeCache();
  auto& loops = hatchImpl()->m_loops;
  // An empty list is told apart from a wrong index: the first raises eQeNotApplicable, the second
  // eQeInvalidIndex.
  if (loops.empty()) throw QeError(eQeNotApplicable);
  if (index < 0 || index >= static_cast<int>(loops.size())) throw QeError(eQeInvalidIndex);
  loops.erase(loops.begin() + index);
}

std::vector<QeDbObjectId> QeDbHatch::sourceIdsAt(int index) const {
  checkOpenForRead();
  return loopAt(hatchImpl(), index).sourceIds;
}

void QeDbHatch::setSourceIdsAt(int index, const std::vector<QeDbObjectId>& ids) {
  checkOpenForWrite();
  // Called only for its range check, which throws before the ids are written; the result is not
  // needed.
  loopAt(hatchImpl(), index);
  hatchImpl()->m_loops[static_cast<std::size_t>(index)].sourceIds = ids;
}

int QeDbHatch::numSeedPoints() const {
  checkOpenForRead();
  return static_cast<int>(hatchImpl()->m_seedPoints.size());
}

QeGePoint2d QeDbHatch::seedPointAt(int index) const {
  checkOpenForRead();
  const auto& seeds = hatchImpl()->m_seedPoints;
  if (index < 0 || index >= static_cast<int>(seeds.size())) throw QeError(eQeInvalidIndex);
  return seeds[static_cast<std::size_t>(index)];
}

void QeDbHatch::appendSeedPoint(const QeGePoint2d& point) {
  checkOpenForWrite();
  hatchImpl()->m_seedPoints.push_back(point);
}

int QeDbHatch::numPatternDefinitions() const {
  checkOpenForRead();
  return static_cast<int>(hatchImpl()->m_patternLines.size());
}

// The returned reference points into the hatch and ends with the next change of the pattern lines.
// A solid fill has no lines and raises eQeNotApplicable.
const QeHatchPatternLine& QeDbHatch::patternDefinitionAt(int index) const {
  checkOpenForRead();
  QeDbHatchImpl* h = hatchImpl();
  if (h->m_solidFill) throw QeError(eQeNotApplicable);
  // Lines not built yet (a pattern set before the hatch had a database)
  // are built on the first ask.
  if (h->m_patternLines.empty() && h->database()) {
    // This is a read method that fills in data, hence the guard around the build.
    QeMutexPoolGuard guard(h, database());
    h->buildPatternLines(this);
  }
  if (index < 0 || index >= static_cast<int>(h->m_patternLines.size())) throw QeError(eQeInvalidIndex);
  return h->m_patternLines[static_cast<std::size_t>(index)];
}

QeString QeDbHatch::gradientName() const {
  checkOpenForRead();
  return hatchImpl()->m_gradientName;
}

double QeDbHatch::gradientShift() const {
  checkOpenForRead();
  return hatchImpl()->m_gradientShift;
}

double QeDbHatch::gradientTint() const {
  checkOpenForRead();
  return hatchImpl()->m_gradientTint;
}

bool QeDbHatch::gradientOneColor() const {
  checkOpenForRead();
  return hatchImpl()->m_gradientOneColor;
}

std::vector<QeCmColor> QeDbHatch::gradientColors() const {
  checkOpenForRead();
  return hatchImpl()->m_gradientColors;
}

std::vector<double> QeDbHatch::gradientValues() const {
  checkOpenForRead();
  return hatchImpl()->m_gradientValues;
}

// Turns the hatch into a gradient, which takes exactly two colours and two values. The solid flag,
// type 1 and the name SOLID are set along with it, since checkGradientFlags expects a gradient to
// be a solid fill as well, and pattern lines have no use any more.
void QeDbHatch::setGradient(const QeString& name, const std::vector<QeCmColor>& colors,
                            const std::vector<double>& values) {
  if (colors.size() != 2 || values.size() != 2) throw QeError(eQeInvalidInput);
  checkOpenForWrite();
  QeDbHatchImpl* h = hatchImpl();
  h->resetStrokeCache();
  h->m_gradientFill = true;
  h->m_solidFill = true;
  h->m_patternType = 1;
  h->m_patternName = u"SOLID";
  h->m_patternLines.clear();
  h->m_gradientName = name;
  h->m_gradientColors = colors;
  h->m_gradientValues = values;
}

QeCmColor QeDbHatch::backgroundColor() const {
  checkOpenForRead();
  return hatchImpl()->backgroundColor(this);
}

QeGePoint2d QeDbHatch::patternOrigin() const {
  checkOpenForRead();
  return hatchImpl()->patternOrigin(this);
}

int QeDbHatch::getPlane(QeGePoint3d& origin, QeGeVector3d& normal) const {
  checkOpenForRead();
  normal = hatchImpl()->m_normal;
  // The elevation counts along the unit normal from the world origin: normal (0,0,2) with
  // elevation 3 gives the point (0,0,3).
  origin = QeGePoint3d::kOrigin + normal.normal() * hatchImpl()->m_elevation;
  return 0;
}

// Built from the normal alone. The elevation is not part of it, so transformLoops adds it as a
// separate translation.
QeGeMatrix3d QeDbHatch::getEcs() const {
  checkOpenForRead();
  return QeGeMatrix3d::planeToWorld(hatchImpl()->m_normal);
}

// Applies a plane transformation to the loop. Straight polylines take any matrix, and those with
// bulges only a uniform one, because a bulge describes a circular arc. Otherwise the polyline is
// turned into edges, which the code at the end then transforms. With keepPolyline set, a polyline
// loop is left as it is.
void QeDbHatchImpl::Loop::transformBy(const QeGeMatrix2d& matrix, bool keepPolyline) {
  const bool uniform = matrix.isUniScaledOrtho();
  if (isPolyline()) {
    if (keepPolyline || !polyline) return;
    if (!polyline->hasBulges() || uniform) {
      polyline->transformBy(matrix);
      return;
    }
    // Arcs do not stay arcs under this matrix: the loop becomes edges.
    const QeGePoint2dArray& v = polyline->vertices();
    const unsigned n = v.length();
    // A closed polyline has one more segment than an open one: 4 vertices give 4 segments when
    // closed, the last from v[3] back to v[0], and 3 when open. The modulo below makes that step
    // back.
    const unsigned segments = polyline->isClosed() ? n : (n > 0 ? n - 1 : 0);
    QeHatchEdges made;
    for (unsigned i = 0; i < segments; ++i) {
      const QeGePoint2d& a = v[i];
      const QeGePoint2d& b = v[(i + 1) % n];
      // Vertices without a bulge of their own start a straight segment.
      const double bulge = i < polyline->bulges().length() ? polyline->bulges()[i] : 0.0;
      if (std::fabs(bulge) < 1e-10)
        made.push_back(std::make_unique<QeGeLineSeg2d>(a, b));
      else
        made.push_back(std::make_unique<QeGeCircArc2d>(a, b, bulge));
    }
    polyline.reset();
    edges = std::move(made);
    // The flag must go with the polyline, since edge loops are recognised by its absence. The new
    // edges are still in the old coordinates here.
    loopType &= ~QeHatchLoopType::kPolyline;
  }
  for (auto& edge : edges) {
    if (!edge) continue;
    // Uneven scaling makes a circle an ellipse, so the arc is replaced by an elliptical one before
    // the matrix is applied.
    if (edge->type() == QeGeEntityId::kCircArc2d && !uniform)
      edge = std::make_unique<QeGeEllipArc2d>(static_cast<const QeGeCircArc2d&>(*edge));
    edge->transformBy(matrix);
  }
}

// Transforming in place is limited to uniform matrices; transformedCopyImpl accepts more, because
// there the result is a new object.
int QeDbHatch::transformByImpl(const QeGeMatrix3d& matrix) {
  if (!matrix.isUniScaledOrtho()) return eQeCannotScaleNonUniformly;
  checkOpenForWrite();
  return transformLoops(matrix);
}

int QeDbHatch::transformedCopyImpl(const QeGeMatrix3d& matrix, QeDbEntityPtr& copy) const {
  checkOpenForRead();
  QeRxObjectPtr made = duplicate();
  QeSmartPtr<QeDbHatch> hatch = QeDbHatch::cast(made.get());
  if (!hatch) QeThrowNotThatKindOfClass(made ? made->classDescriptor() : nullptr, QeDbHatch::desc());
  // A copy takes any matrix its plane can follow: its arcs become
  // elliptical where they must. One it cannot is refused, not handed back
  // unmoved.
  if (const int rc = hatch->transformLoops(matrix)) return rc;
  copy = hatch;
  return 0;
}

// Moves the whole hatch with a 3D matrix by splitting it into a new plane and a 2D transformation
// within that plane. It returns eQeCannotScaleNonUniformly, with the hatch unchanged, if the
// matrix does not allow the split.
int QeDbHatch::transformLoops(const QeGeMatrix3d& matrix) {
  QeDbHatchImpl* h = hatchImpl();
  // The plane's system before and after: the in-plane part of the matrix
  // must stay a 2D transformation of the plane coordinates.
  QeGeVector3d normal = h->m_normal;
  normal.transformBy(matrix);
  const double length = normal.length();
  // Written as a negated comparison so that a length that is not a number is refused too, along
  // with a normal collapsed to zero.
  if (!(length > 1e-10)) return eQeCannotScaleNonUniformly;
  normal /= length;
  // from leads from plane coordinates, where the hatch lies at z = 0, to the world. The elevation
  // is added before the turn into the world, thus along the normal.
  const QeGeMatrix3d from = QeGeMatrix3d::planeToWorld(h->m_normal) *
                            QeGeMatrix3d::translation(QeGeVector3d(0.0, 0.0, h->m_elevation));
  QeGePoint3d origin = QeGePoint3d::kOrigin;
  origin.transformBy(matrix * from);
  // The new elevation is the distance of the moved plane origin along the new normal. With normal
  // (0,0,1) and elevation 2, a move by (5,0,3) takes the origin to (5,0,5), so the elevation
  // becomes 5.
  const double elevation = origin.asVector().dotProduct(normal);
  const QeGeMatrix3d to = QeGeMatrix3d::translation(QeGeVector3d(0.0, 0.0, -elevation)) *
                          QeGeMatrix3d::worldToPlane(normal);
  const QeGeMatrix3d inPlane = to * matrix * from;
  // The third row gives the new z of a point in the plane. It must be zero for x, for y and for
  // the constant part, else the hatch would tilt out of the plane found above, as a shear along
  // the normal direction can cause.
  if (std::fabs(inPlane.entry[2][0]) > 1e-9 || std::fabs(inPlane.entry[2][1]) > 1e-9 ||
      std::fabs(inPlane.entry[2][3]) > 1e-9)
    return eQeCannotScaleNonUniformly;
  // The third column is dropped because points of the hatch have z = 0; the translation comes from
  // column 3.
  QeGeMatrix2d m2;
  m2.entry[0][0] = inPlane.entry[0][0];
  m2.entry[0][1] = inPlane.entry[0][1];
  m2.entry[0][2] = inPlane.entry[0][3];
  m2.entry[1][0] = inPlane.entry[1][0];
  m2.entry[1][1] = inPlane.entry[1][1];
  m2.entry[1][2] = inPlane.entry[1][3];
  // A copy takes the change; the hatch only when all of it worked.
  std::vector<QeDbHatchImpl::Loop> loops = h->m_loops;
  for (QeDbHatchImpl::Loop& loop : loops) loop.transformBy(m2, false);
  std::vector<QeGePoint2d> seeds = h->m_seedPoints;
  for (QeGePoint2d& seed : seeds) seed.transformBy(m2);
  // The per-scale data moves along: its class is checked
  // (eQeNotThatKindOfClass) before the hatch changes.
  for (const QeSmartPtr<QeDbHatchScaleContextData>& data : scaleDataOf(h, true)) data->transformBy2d(m2);
  // Comes after the per-scale data has moved, so their strokes are marked as outdated along with
  // the hatch's own.
  h->resetStrokeCache();
  h->m_loops = std::move(loops);
  h->m_seedPoints = std::move(seeds);
  h->m_normal = normal;
  h->m_elevation = elevation;
  // The stored lines move with the hatch: a pattern no file supplies keeps
  // its lines.
  if (!h->m_solidFill) {
    // The pattern direction is moved as a unit vector, which gives both values at once. Angle 0
    // under a quarter turn with scale 2 becomes the vector (0,2): the new angle is pi/2 and the
    // pattern scale doubles. Under uneven scaling the factor is the one along the pattern
    // direction.
    QeGeVector2d direction(std::cos(h->m_patternAngle), std::sin(h->m_patternAngle));
    direction.transformBy(m2);
    h->m_patternAngle = std::atan2(direction.y, direction.x);
    h->m_patternScale *= direction.length();
  }
  qedbTransformPatternLines2d(h->m_patternLines, m2);
  transformXData(matrix);
  return 0;
}

// Decides whether a cloned hatch stays associative. It does only if each boundary object of the
// source was cloned as well; a single missing one makes the clone drop the flag and its source
// ids, since it would otherwise follow objects outside the copy.
void QeDbHatch::adoptClone(QeDbIdPair& pair, QeDbObject* owner, QeDbIdMapping& idMap) {
  QeDbEntity::adoptClone(pair, owner, idMap);
  QeDbHatchImpl* h = hatchImpl();
  if (!h->m_associative) return;
  QeDbObjectPtr opened;
  const int rc = pair.key().openObject(opened, QeDb::kForRead, true);
  if (rc != 0) throw QeError(rc);
  const auto* source = dynamic_cast<const QeDbHatch*>(opened.get());
  if (!source) throw QeError(eQeNotThatKindOfClass);
  bool associative = true;
  for (const QeDbHatchImpl::Loop& loop : source->hatchImpl()->m_loops) {
    for (const QeDbObjectId& id : loop.sourceIds) {
      QeDbIdPair boundary(id);
      // The loop goes on after a missing boundary, so that the reactor is still taken off the
      // copies of the others.
      if (!idMap.compute(boundary) || !boundary.isCloned()) {
        associative = false;
        continue;
      }
      // The boundary's copy names the clone once its ids are translated; the
      // clone adds itself again when it closes.
      QeDbObjectPtr copy;
      if (boundary.value().openObject(copy, QeDb::kForWrite, true) == 0 && copy)
        copy->removePersistentReactor(objectId());
    }
  }
  if (associative) return;
  checkOpenForWrite();
  h->m_associative = false;
  h->clearSourceIds();
}

// A hatch that just received its id links itself to its boundary objects,
// also while the drawing is converted; only the watcher waits for the
// conversion to end.
void QeDbHatch::onClose() {
  QeDbEntity::onClose();
  QeDbHatchImpl* h = hatchImpl();
  if (!h->m_associative) return;
  QeDbDatabase* db = database();
  // While the drawing loads, or before the ids of a clone are translated, the source ids cannot be
  // relied on to name the right objects.
  if (!db || db->isBeingLoaded() || isUntranslatedClone()) return;
  if (h->isFlagSet(QeDbObjectFlags::kNew)) {
    const QeDbObjectId self = objectId();
    for (const QeDbHatchImpl::Loop& loop : h->m_loops) {
      for (const QeDbObjectId& source : loop.sourceIds) {
        QeDbObjectPtr object;
        // One source that cannot be opened ends the association as a whole, because a hatch
        // following only part of its boundary would come out wrong.
        if (source.openObject(object, QeDb::kForWrite) != 0 || !object) {
          h->m_associative = false;
          h->clearSourceIds();
          return;
        }
        object->addPersistentReactor(self);
      }
    }
    // A new hatch has just been linked and needs no recomputation, so the watcher is not told.
    return;
  }
  // The watcher hears only of real edits. During undo the former state is being restored, and a
  // recomputation would change it again.
  if (!isModifiedAny() || qedbIsRecomputeSuppressed(db) || isBeingUndone()) return;
  if (QeDbEvalWatcherPE* watcher = QeDbEvalWatcherPE::cast(this)) watcher->watcherModified(this);
}

// Arrives from a source object through the reactor added in onClose and passes the change on to
// the evaluation watcher. Nothing is recomputed here, and changes during loading, undo or
// suppressed recomputation are ignored.
void QeDbHatch::modified(const QeDbObject* object) {
  checkOpenForNotify();
  QeDbDatabase* db = database();
  if ((db && (db->isBeingLoaded() || qedbIsRecomputeSuppressed(db))) || !object || object->isBeingUndone()) return;
  QeDbEvalWatcherPE::notifyChanged(this, object);
}

// ---------------------------------------------------------------------------
// Classes

void qedbMPolygonInitClasses();
void qedbMPolygonUninitClasses();

// The descriptor of QeDbHatch serves as the mark that the three classes below are registered, so a
// second call does not register them again. The pattern manager and the MPolygon classes come
// before that test and are called each time.
void qedbHatchInitClasses() {
  qeHatchPatternManagerInit();
  qedbMPolygonInitClasses();
  if (QeDbHatch::desc()) return;
  QeDbHatch::rxInit();
  QeDbHatchPE::rxInit();
  HatchXDataFiler::rxInit();
}

// Takes the three classes down in the reverse order of their registration. QeDbHatch goes last
// because its descriptor is what both functions test.
void qedbHatchUninitClasses() {
  qeHatchPatternManagerUninit();
  qedbMPolygonUninitClasses();
  if (!QeDbHatch::desc()) return;
  HatchXDataFiler::rxUninit();
  QeDbHatchPE::rxUninit();
  QeDbHatch::rxUninit();
}
