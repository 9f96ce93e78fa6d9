#include "graphics/gi/select/QeGiSelectProc.h"

#include <algorithm>
#include <cmath>

#include "geometry/QeGeBoundBlock3d.h"
#include "geometry/QeGeDerivedCurves.h"
#include "geometry/QeGeLine2d.h"
#include "geometry/QeGeLineSeg2d.h"
#include "geometry/QeGePolygon.h"
#include "graphics/gi/QeGiModule.h"

QE_GI_DEFINE_MEMBERS(QeGiSelectProc, QeGiConveyorNode, kQeGiClassSelectProc)

namespace {

QeGePoint2d xy(const QeGePoint3d& p) { return QeGePoint2d(p.x, p.y); }

double xyDistance(const QeGePoint2d& a, const QeGePoint3d& b) { return std::hypot(a.x - b.x, a.y - b.y); }

QeGePoint3d along(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint2d& hit) {
  const double length = std::hypot(b.x - a.x, b.y - a.y);
  const double t = length > 0.0 ? xyDistance(hit, a) / length : 0.0;
  return a + (b - a) * t;
}

// Depth of the plane through a, b, c at (x, y); -1e20 for a triangle seen
// edge on or without area.
double depthOnPlane(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c, double x, double y) {
  const QeGeVector3d n = (a - b).crossProduct(c - b);
  const double length = n.length();
  const double tol = QeGeContext::gTol.equalVector();
  if (length <= tol || std::fabs(n.z / length) <= tol) return -1e20;
  return (n.x * a.x + n.y * a.y + n.z * a.z - n.x * x - n.y * y) / n.z;
}

bool isDegenerate(const QeGePoint2d& a, const QeGePoint2d& b) { return a.isEqualTo(b, QeGeContext::gTol); }

}  // namespace

// ---- path elements

QeGiSelectProcImpl::PathSaverElement* QeGiSelectProcImpl::PathSaverElement::findChild(
    const QeGiDrawableDesc& desc) const {
  for (const auto& child : m_children)
    if (child->persistentId.stub() == desc.persistentId.stub() &&
        child->QeGiDrawableDesc::transientDrawable == desc.transientDrawable)
      return child.get();
  return nullptr;
}

QeGiSelectProcImpl::PathSaverElement* QeGiSelectProcImpl::PathSaverElement::addChild(const QeGiDrawableDesc& desc) {
  auto child = std::make_unique<PathSaverElement>();
  child->persistentId = desc.persistentId;
  child->QeGiDrawableDesc::transientDrawable = desc.transientDrawable;
  child->attributes = desc.attributes;
  child->selectionState = desc.selectionState;
  child->m_parent = isRoot() ? nullptr : this;
  child->QeGiDrawableDesc::parent = child->m_parent;
  m_children.push_back(std::move(child));
  return m_children.back().get();
}

bool QeGiSelectProcImpl::PathSaverElement::chainHas(std::uint32_t bits) const {
  for (const PathSaverElement* e = this; e; e = e->m_parent)
    if (e->selectionState & bits) return true;
  return false;
}

// ---- node

QeRxClass* QeGiSelectProcImpl::classDescriptor() const { return qegiClassAt(kQeGiClassSelectProc); }

QeRxObject* QeGiSelectProcImpl::queryProtocol(const QeRxClass* pClass) const {
  if (QeRxObject* answer = QeRxQueryOwnProtocol(this, qegiClassAt(kQeGiClassSelectProc), pClass)) return answer;
  return QeGiSelectProc::queryProtocol(pClass);
}

QeGiSelectProcImpl::QeGiSelectProcImpl() = default;

QeGiSelectProcImpl::~QeGiSelectProcImpl() { resetPaths(); }

// What is drawn and the view come from any conveyor context; a context
// that also selects may name its view and the view's render mode itself.
QeGiDrawableDesc& QeGiSelectProcImpl::currentDesc() {
  if (const QeGiConveyorContext* context = QeGiGeometrySimplifier::drawContext())
    if (QeGiDrawableDesc* desc = context->currentDrawableDesc()) return *desc;
  return m_looseDesc;
}

const QeGiPathNode& QeGiSelectProcImpl::currentPath() {
  if (const QeGiConveyorContext* context = QeGiGeometrySimplifier::drawContext())
    if (const QeGiPathNode* path = context->currentGiPath()) return *path;
  return m_looseDesc;
}

const QeGiViewport& QeGiSelectProcImpl::currentViewport() const {
  if (m_selectContext)
    if (const QeGiViewport* viewport = m_selectContext->viewport()) return *viewport;
  if (const QeGiConveyorContext* context = QeGiGeometrySimplifier::drawContext()) return context->viewport();
  return m_dummyViewport;
}

std::int32_t QeGiSelectProcImpl::viewRenderMode() const {
  std::int32_t mode = m_selectContext ? m_selectContext->viewRenderMode() : -1;
  if (mode < 0)
    if (const QeGiConveyorContext* context = QeGiGeometrySimplifier::drawContext()) mode = context->renderMode();
  // Without a view the selection is that of a plain 2D view.
  return mode < 0 ? 0 : mode;
}

void QeGiSelectProcImpl::setDrawContext(QeGiConveyorContext* context) {
  QeGiConveyorNodeImpl::setDrawContext(context);
  QeGiGeometrySimplifier::setDrawContext(context);
  m_selectContext = dynamic_cast<QeGiSelectContext*>(context);
  const std::int32_t mode = viewRenderMode();
  if (mode == 0) {
    m_savePaths = false;
    setRenderMode(1);
  } else if (mode > 1) {
    setRenderMode(3);
  }
}

void QeGiSelectProcImpl::resetPaths() {
  m_root.clearChildren();
  m_hits.clear();
  m_currentElement = nullptr;
  m_currentMarker = 0;
  m_currentDepth = -1e20;
}

void QeGiSelectProcImpl::setPickArea(const QeGePoint2d* points, std::int32_t count, std::int32_t mode,
                                     QeGiSelectReactor* reactor) {
  m_mode = mode;
  m_pickPoints.clear();
  m_reactor = reactor;
  m_isRectangle = false;
  m_savePaths = false;
  if (m_mode == kPaths) {
    m_mode = kCrossing;
    if (!QeGiGeometrySimplifier::drawContext() || viewRenderMode() != 0) {
      m_savePaths = true;
      resetPaths();
    }
  }
  if (count < 0 || (count > 0 && !points)) count = 0;
  if (count == 2 && m_mode < kFence) {
    const QeGePoint2d& a = points[0];
    const QeGePoint2d& b = points[1];
    m_pickPoints = {QeGePoint2d(a.x, a.y), QeGePoint2d(a.x, b.y), QeGePoint2d(b.x, b.y), QeGePoint2d(b.x, a.y)};
    m_pickExtents = QeGeExtents2d();
    m_pickExtents.addPoint(a);
    m_pickExtents.addPoint(b);
    m_isRectangle = true;
  } else if (count == 0) {
    m_pickExtents = QeGeExtents2d();
  } else {
    m_pickPoints.assign(points, points + count);
    m_pickExtents = QeGeExtents2d();
    for (const QeGePoint2d& p : m_pickPoints) m_pickExtents.addPoint(p);
  }
  m_reactorAccepts = probeReactor();
}

void QeGiSelectProcImpl::pickArea(std::vector<QeGePoint2d>& points, std::int32_t& mode) const {
  points = m_pickPoints;
  mode = m_savePaths ? static_cast<std::int32_t>(kPaths) : m_mode;
}

bool QeGiSelectProcImpl::probeReactor() {
  // A reactor left unset takes nothing: the probe has no one to ask.
  if (!m_reactor) return true;
  QeGiLocalDrawableDesc empty;
  try {
    return m_reactor->selected(empty, currentViewport()) != QeGiSelectReactor::kNoPaths;
  } catch (...) {
    return true;
  }
}

std::int32_t QeGiSelectProcImpl::pickEdgeCount() const {
  const auto n = static_cast<std::int32_t>(m_pickPoints.size());
  if (n < 2) return 0;
  return m_mode == kFence ? n - 1 : n;
}

void QeGiSelectProcImpl::reportCurrent(bool descriptorFallback, bool stops) {
  QeGiDrawableDesc& desc = currentDesc();
  if (!m_reactor) return;
  const std::uint32_t answer = m_reactor->selected(currentPath(), currentViewport());
  if (answer & QeGiSelectReactor::kNoPaths) {
    if (descriptorFallback) m_reactor->selectedByDescriptor(desc);
    return;
  }
  if (stops && (answer & QeGiSelectReactor::kStop)) desc.selectionState |= QeGiDrawableDesc::kStop;
}

void QeGiSelectProcImpl::markHit() {
  if (m_savePaths) return;
  QeGiDrawableDesc& desc = currentDesc();
  if (windowMode()) {
    desc.selectionState |= QeGiDrawableDesc::kDisqualified | QeGiDrawableDesc::kDisqualifiedHere;
    if (!m_reactorAccepts && !(desc.attributes & 0x6)) desc.selectionState |= QeGiDrawableDesc::kSettled;
    return;
  }
  if (!m_reactor) return;
  const std::uint32_t answer = m_reactor->selected(currentPath(), currentViewport());
  if (answer & QeGiSelectReactor::kNoPaths) {
    m_reactor->selectedByDescriptor(desc);
    return;
  }
  if (answer & QeGiSelectReactor::kSettle) desc.selectionState |= QeGiDrawableDesc::kSettled;
  if (answer & QeGiSelectReactor::kStop) desc.selectionState |= QeGiDrawableDesc::kStop;
}

void QeGiSelectProcImpl::polylineOut(std::int32_t count, const QeGePoint3d* points) {
  currentDesc().selectionState |= QeGiDrawableDesc::kOutlineTested | QeGiDrawableDesc::kOutlineTestedHere;
  if (count <= 0 || !points) return;
  const std::int32_t edges = pickEdgeCount();
  const auto n = static_cast<std::int32_t>(m_pickPoints.size());
  const QeGeTolerance& tol = QeGeContext::gTol;
  std::unique_ptr<QeGeLineSeg2d> segment, edge;
  for (std::int32_t i = 0; i + 1 < count; ++i) {
    const QeGePoint2d p = xy(points[i]), q = xy(points[i + 1]);
    const QeGePoint2d& lo = m_pickExtents.minPoint();
    const QeGePoint2d& hi = m_pickExtents.maxPoint();
    if (std::max(p.x, q.x) < lo.x || std::min(p.x, q.x) > hi.x || std::max(p.y, q.y) < lo.y ||
        std::min(p.y, q.y) > hi.y)
      continue;
    if (!segment) {
      segment = std::make_unique<QeGeLineSeg2d>();
      edge = std::make_unique<QeGeLineSeg2d>();
    }
    segment->set(p, q);
    const bool segmentDegenerate = isDegenerate(p, q);
    for (std::int32_t k = 1; k <= edges; ++k) {
      const QeGePoint2d& a = m_pickPoints[static_cast<std::size_t>(k - 1)];
      const QeGePoint2d& b = m_pickPoints[static_cast<std::size_t>(k % n)];
      edge->set(a, b);
      QeGePoint2d hit;
      if (segment->intersectWith(*edge, hit, tol)) {
        markHit();
        if (!m_savePaths) return;
        recordHit(along(points[i], points[i + 1], hit));
        continue;
      }
      if (segmentDegenerate || isDegenerate(a, b) || !segment->isParallelTo(*edge, tol)) continue;
      if (segment->isOn(a, tol) || segment->isOn(b, tol) || edge->isOn(p, tol) || edge->isOn(q, tol)) {
        markHit();
        if (!m_savePaths) return;
        recordHit(points[i]);
      }
    }
  }
  if (m_mode == kFence) return;
  if (n == 0 || ((m_mode == kWindowPolygon || m_mode == kCrossingPolygon) && n < 3)) {
    // An area that encloses nothing has no figure inside it.
    if (windowMode()) markHit();
    return;
  }
  if (m_savePaths) {
    for (std::int32_t i = 0; i < count; ++i)
      if (qeGePointInPolygon(xy(points[i]), m_pickPoints.data(), n, tol) != QeGe::kOutside) recordHit(points[i]);
    return;
  }
  const bool inside = qeGePointInPolygon(xy(points[0]), m_pickPoints.data(), n, tol) != QeGe::kOutside;
  if (inside != windowMode()) markHit();
}

void QeGiSelectProcImpl::triangleOut(const std::int32_t* indices, const QeGeVector3d* normal) {
  (void)normal;
  const QeGePoint3d* v = vertexList();
  if (!v || !indices) return;
  const QeGePoint3d a = v[indices[0]], b = v[indices[1]], c = v[indices[2]];
  const QeGePoint3d outline[4] = {a, b, c, a};
  polylineOut(4, outline);
  if (viewRenderMode() == 0 || windowMode()) return;
  const QeGePoint2d triangle[3] = {xy(a), xy(b), xy(c)};
  for (const QeGePoint2d& pick : m_pickPoints) {
    if (qeGePointInPolygon(pick, triangle, 3, QeGeContext::gTol) == QeGe::kOutside) continue;
    markHit();
    if (!m_savePaths) return;
    recordHit(QeGePoint3d(pick.x, pick.y, depthOnPlane(a, b, c, pick.x, pick.y)));
  }
}

void QeGiSelectProcImpl::xlineProc2(const QeGePoint3d& first, const QeGePoint3d& second) {
  xlineProc(first, second - first);
}

void QeGiSelectProcImpl::rayProc2(const QeGePoint3d& base, const QeGePoint3d& through) {
  rayProc(base, through - base);
}

void QeGiSelectProcImpl::xlineProc(const QeGePoint3d& point, const QeGeVector3d& direction) {
  infiniteLineTest(point, direction, false);
}

void QeGiSelectProcImpl::rayProc(const QeGePoint3d& point, const QeGeVector3d& direction) {
  infiniteLineTest(point, direction, true);
}

void QeGiSelectProcImpl::infiniteLineTest(const QeGePoint3d& point, const QeGeVector3d& direction, bool ray) {
  currentDesc().selectionState |= QeGiDrawableDesc::kOutlineTested | QeGiDrawableDesc::kOutlineTestedHere;
  const QeGeVector2d d(direction.x, direction.y);
  const QeGePoint2d origin = xy(point);
  // A direction without length in the view makes no line: only the window
  // rule below applies.
  if (d.length() > QeGeContext::gTol.equalVector()) {
    QeGeLine2d line;
    QeGeRay2d halfLine(origin, d);
    if (!ray) line.set(origin, d);
    const QeGeLinearEnt2d& figure = ray ? static_cast<const QeGeLinearEnt2d&>(halfLine) : line;
    const std::int32_t edges = pickEdgeCount();
    const auto n = static_cast<std::int32_t>(m_pickPoints.size());
    QeGeLineSeg2d edge;
    const QeGePoint3d far = point + direction;
    for (std::int32_t k = 1; k <= edges; ++k) {
      edge.set(m_pickPoints[static_cast<std::size_t>(k - 1)], m_pickPoints[static_cast<std::size_t>(k % n)]);
      QeGePoint2d hit;
      if (!figure.intersectWith(edge, hit, QeGeContext::gTol)) continue;
      markHit();
      if (!m_savePaths) break;
      const double t = xyDistance(hit, point) / d.length();
      recordHit(QeGePoint3d(hit.x, hit.y, point.z + (far.z - point.z) * t));
    }
  }
  // An infinite figure never lies inside a window.
  if (windowMode()) markHit();
}

bool QeGiSelectProcImpl::allPointsInside(std::int32_t count, const QeGePoint3d* points) {
  if (!m_isRectangle || count <= 0 || !points) return false;
  const double m = QeGeContext::gTol.equalPoint();
  const QeGePoint2d& lo = m_pickExtents.minPoint();
  const QeGePoint2d& hi = m_pickExtents.maxPoint();
  for (std::int32_t i = 0; i < count; ++i) {
    const QeGePoint3d& p = points[i];
    if (!(lo.x <= p.x + m && lo.y <= p.y + m && hi.x >= p.x - m && hi.y >= p.y - m)) return false;
  }
  if (m_mode == kFence) return false;
  if (m_mode == kCrossing || m_mode == kCrossingPolygon) {
    markHit();
    if (m_savePaths)
      for (std::int32_t i = 0; i < count; ++i) recordHit(points[i]);
  }
  return true;
}

void QeGiSelectProcImpl::shellProc(std::int32_t vertexCount, const QeGePoint3d* vertices, std::int32_t faceListSize,
                                   const std::int32_t* faceList, const QeGiEdgeData* edgeData,
                                   const QeGiFaceData* faceData, const QeGiVertexData* vertexData) {
  if (allPointsInside(vertexCount, vertices)) {
    currentDesc().selectionState |= QeGiDrawableDesc::kOutlineTested | QeGiDrawableDesc::kOutlineTestedHere;
    return;
  }
  if (renderMode() == 1 && !fillDecision().fill) {
    // Only the edges take part in a wireframe view.
    setVertexData(vertexCount, vertices, vertexData);
    shellEdgesOut(faceListSize, faceList, edgeData, faceData);
    return;
  }
  QeGiGeometrySimplifier::shellProc(vertexCount, vertices, faceListSize, faceList, edgeData, faceData, vertexData);
}

void QeGiSelectProcImpl::textProc(const QeGePoint3d& position, const QeGeVector3d& direction,
                                  const QeGeVector3d& upVector, const QeString& message, std::int32_t length,
                                  bool raw, const QeGiTextStyle& style, const QeGeVector3d* extrusion) {
  const std::int32_t kept = renderMode();
  QeGiConveyorContext* context = QeGiGeometrySimplifier::drawContext();
  if (context && context->quickTextMode() && viewRenderMode() == 0) setRenderMode(0);
  const bool wasInText = m_inText;
  m_inText = true;
  try {
    QeGiGeometrySimplifier::textProc(position, direction, upVector, message, length, raw, style, extrusion);
  } catch (...) {
    setRenderMode(kept);
    m_inText = wasInText;
    throw;
  }
  setRenderMode(kept);
  m_inText = wasInText;
}

void QeGiSelectProcImpl::textProc2(const QeGePoint3d& position, const QeGeVector3d& direction,
                                   const QeGeVector3d& upVector, const QeString& message, std::int32_t length,
                                   bool raw, const QeGiTextStyle& style, const QeGeVector3d* extrusion,
                                   const QeGeVector3d* box) {
  // The simplifier's own text step comes back here for the quick box.
  if (m_inText) {
    QeGiGeometrySimplifier::textProc2(position, direction, upVector, message, length, raw, style, extrusion, box);
    return;
  }
  if (!extrusion && box && box[0].x <= box[1].x && box[0].y <= box[1].y && box[0].z <= box[1].z) {
    QeGePoint3d corners[4];
    textBoxCorners(position, direction, upVector, message, length, raw, style, box, corners);
    if (allPointsInside(4, corners)) {
      currentDesc().selectionState |= QeGiDrawableDesc::kOutlineTested | QeGiDrawableDesc::kOutlineTestedHere;
      return;
    }
  }
  textProc(position, direction, upVector, message, length, raw, style, extrusion);
}

bool QeGiSelectProcImpl::regionOutsideProc(std::int32_t value, const QeGePoint3d& point,
                                           const QeGeBoundBlock3d* block) {
  (void)value;
  (void)point;
  if (windowMode() && (currentDesc().selectionState & QeGiDrawableDesc::kDisqualified)) return true;
  if (!block) return false;
  QeGePoint3d lo, hi;
  block->getMinMaxPoints(lo, hi);
  const QeGePoint2d& pickLo = m_pickExtents.minPoint();
  const QeGePoint2d& pickHi = m_pickExtents.maxPoint();
  const bool apart = std::min(lo.x, hi.x) > pickHi.x || std::max(lo.x, hi.x) < pickLo.x ||
                     std::min(lo.y, hi.y) > pickHi.y || std::max(lo.y, hi.y) < pickLo.y;
  if (!apart) return false;
  if (windowMode()) markHit();
  return true;
}

void QeGiSelectProcImpl::endDrawable(std::uint32_t flags) {
  if (m_savePaths) {
    if (flags & kEndOfSelection) reportPaths();
    return;
  }
  if (flags & kEndOfSelection) return;
  QeGiDrawableDesc& desc = currentDesc();
  const std::uint32_t s = desc.selectionState;
  if ((s & QeGiDrawableDesc::kSettled) && (desc.attributes & 0x6)) return;
  bool disqualified = (s & QeGiDrawableDesc::kDisqualified) != 0;
  const bool here = (s & QeGiDrawableDesc::kDisqualifiedHere) != 0;
  // Told once, as a drawable that cannot be selected whole: its answer
  // stops nothing.
  if (s & QeGiDrawableDesc::kReportOnce) {
    reportCurrent(true, false);
    disqualified = true;
  }
  if (flags & 1) {
    if (windowMode() && !here && (s & QeGiDrawableDesc::kOutlineTestedHere)) reportCurrent(false);
    desc.selectionState &= ~(QeGiDrawableDesc::kOutlineTestedHere | QeGiDrawableDesc::kDisqualifiedHere);
    return;
  }
  if (windowMode()) {
    bool nested = false;
    for (const QeGiDrawableDesc* up = desc.parent; up; up = up->parent)
      if (up->attributes & 0x4) nested = true;
    if (!disqualified && !nested) {
      if (s & QeGiDrawableDesc::kOutlineTested) reportCurrent(true);
    } else if (!here && (s & QeGiDrawableDesc::kOutlineTestedHere)) {
      reportCurrent(false);
    }
    if (s & QeGiDrawableDesc::kOutlineTested)
      for (QeGiDrawableDesc* up = desc.parent; up; up = up->parent)
        up->selectionState |= QeGiDrawableDesc::kOutlineTested;
  }
  if (disqualified)
    for (QeGiDrawableDesc* up = desc.parent; up; up = up->parent)
      up->selectionState |= QeGiDrawableDesc::kDisqualified;
}

// ---- hit paths

void QeGiSelectProcImpl::flushHit() {
  if (m_currentElement) m_hits.push_back(HitRecord{m_currentElement, m_currentMarker, m_currentDepth});
}

void QeGiSelectProcImpl::recordHit(const QeGePoint3d& point, bool flushOnly) {
  QeGiDrawableDesc& d = currentDesc();
  const std::int32_t marker = currentPath().selectionMarker();
  if (m_currentElement) {
    if (!flushOnly) {
      const PathSaverElement* e = m_currentElement;
      const QeGiDrawableDesc* c = &d;
      while (e && c && e->persistentId.stub() == c->persistentId.stub() &&
             e->QeGiDrawableDesc::transientDrawable == c->transientDrawable) {
        e = e->parentElement();
        c = c->parent;
      }
      if (!e && !c && marker == m_currentMarker) {
        m_currentDepth = std::min(m_currentDepth, point.z);
        return;
      }
    }
    flushHit();
    m_currentElement = nullptr;
    m_currentMarker = 0;
    m_currentDepth = -1e20;
  }
  if (flushOnly) return;
  std::vector<const QeGiDrawableDesc*> chain;
  for (const QeGiDrawableDesc* c = &d; c; c = c->parent) chain.push_back(c);
  PathSaverElement* at = &m_root;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    PathSaverElement* next = at->findChild(**it);
    at = next ? next : at->addChild(**it);
  }
  m_currentElement = at;
  m_currentMarker = marker;
  m_currentDepth = point.z;
}

void QeGiSelectProcImpl::reportPaths() {
  if (m_currentElement) flushHit();
  m_currentElement = nullptr;
  m_currentMarker = 0;
  m_currentDepth = -1e20;
  // Stable, so that hits of equal depth keep the order they were made in.
  std::stable_sort(m_hits.begin(), m_hits.end(),
                   [](const HitRecord& a, const HitRecord& b) { return a.depth > b.depth; });
  // The tree is cleared whatever the reactor does.
  struct Clear {
    QeGiSelectProcImpl* self;
    ~Clear() { self->resetPaths(); }
  } clear{this};
  if (!m_reactor) return;
  for (const HitRecord& record : m_hits) {
    PathSaverElement* element = record.element;
    if (element->chainHas(QeGiDrawableDesc::kSettled)) continue;
    element->setMarker(record.selectionMarker);
    const std::uint32_t answer = m_reactor->selected(*element, currentViewport());
    if (answer & QeGiSelectReactor::kNoPaths) {
      m_reactor->selectedByDescriptor(*element);
      if (element->chainHas(QeGiDrawableDesc::kStop)) break;
      continue;
    }
    if (answer & QeGiSelectReactor::kSettle) element->selectionState |= QeGiDrawableDesc::kSettled;
    if (answer & QeGiSelectReactor::kStop) break;
  }
}
