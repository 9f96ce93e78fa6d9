/*
 * Presents two linetypers as a single conveyor node. Settings go to both through both(), and are
 * also remembered or read back from the ordinary one, so that a component linetyper made later
 * starts in the same state. setLinetype() asks the ordinary linetyper first and lets its answer
 * choose the mode. Both linetypers hold the same sources and destination, but the sources feed
 * only the current one, so whatever may change its entry geometry is followed by
 * setSourcesDest(linkTarget()).
 */
#include "graphics/gi/linetype/QeGiLinetypeRedir.h"

#include "graphics/gi/QeGiModule.h"
#include "kernel/QeError.h"

QE_GI_DEFINE_MEMBERS(QeGiLinetypeRedir, QeGiDgLinetyper, kQeGiClassLinetypeRedir)

QeRxClass* QeGiLinetypeRedirImpl::classDescriptor() const { return qegiClassAt(kQeGiClassLinetypeRedir); }

QeRxObject* QeGiLinetypeRedirImpl::queryProtocol(const QeRxClass* pClass) const {
  if (QeRxObject* answer = QeRxQueryOwnProtocol(this, qegiClassAt(kQeGiClassLinetypeRedir), pClass)) return answer;
  return QeGiLinetypeRedir::queryProtocol(pClass);
}

QeGiLinetypeRedirImpl::QeGiLinetypeRedirImpl()
    : m_ordinary(qegiCreateThroughClass<QeGiLinetyper>(kQeGiClassLinetyper)), m_current(m_ordinary.get()) {}

// Each linetyper is detached from the sources while the list is still filled; the sources are then
// pointed at the empty geometry so that none keeps a reference into this node.
QeGiLinetypeRedirImpl::~QeGiLinetypeRedirImpl() {
  // The linetypers go first: they point the sources at the empty geometry.
  for (QeGiConveyorOutput* source : m_sources) {
    m_ordinary->input().removeSourceNode(*source);
    if (m_dg) m_dg->input().removeSourceNode(*source);
  }
  setSourcesDest(qegiEmptyGeometry());
  m_sources.clear();
}

// An entry geometry of null means the current linetyper lets everything pass, so the sources skip
// it and feed the destination directly.
QeGiConveyorGeometry& QeGiLinetypeRedirImpl::linkTarget() {
  QeGiConveyorGeometry* entry = m_current->entryGeometry();
  return entry ? *entry : destGeometry();
}

// The context is kept for a component linetyper made later. Null is passed on too, which is how
// releaseConveyorContext() ends a pass.
void QeGiLinetypeRedirImpl::setDrawContext(QeGiConveyorContext* context) {
  m_context = context;
  QeGiConveyorNodeImpl::setDrawContext(context);
  both([&](QeGiLinetyper& l) { l.setDrawContext(context); });
}

// Earlier fixed values are not cleared here; refresh() and setMode() let the object win over them.
void QeGiLinetypeRedirImpl::setDeviation(const QeGiDeviation* deviation) {
  m_deviation = deviation;
  both([&](QeGiLinetyper& l) { l.setDeviation(deviation); });
}

void QeGiLinetypeRedirImpl::setDeviationValues(const std::vector<double>& values) {
  m_deviationValues = values;
  // Fixed values replace the deviation object.
  m_deviation = nullptr;
  both([&](QeGiLinetyper& l) { l.setDeviationValues(values); });
}

void QeGiLinetypeRedirImpl::setLinetypeSource(QeGiLinetypeSource* source) {
  m_source = source;
  both([&](QeGiLinetyper& l) { l.setLinetypeSource(source); });
}

// Enabling re-points each linetyper's sources at its own face; the sources
// must end up at the current one.
void QeGiLinetypeRedirImpl::enable() {
  both([](QeGiLinetyper& l) { l.enable(); });
  setSourcesDest(linkTarget());
}

void QeGiLinetypeRedirImpl::disable() {
  both([](QeGiLinetyper& l) { l.disable(); });
  setSourcesDest(linkTarget());
}

void QeGiLinetypeRedirImpl::setAnalyticCircles(bool on) {
  both([&](QeGiLinetyper& l) { l.setAnalyticCircles(on); });
}

void QeGiLinetypeRedirImpl::setAnalyticCurves(bool on) {
  both([&](QeGiLinetyper& l) { l.setAnalyticCurves(on); });
}

void QeGiLinetypeRedirImpl::enableCache() {
  both([](QeGiLinetyper& l) { l.enableCache(); });
}

void QeGiLinetypeRedirImpl::disableCache() {
  both([](QeGiLinetyper& l) { l.disableCache(); });
}

void QeGiLinetypeRedirImpl::clearCache() {
  both([](QeGiLinetyper& l) { l.clearCache(); });
}

// Hands on the object if there is one, otherwise the fixed values, and then clears the caches so
// that nothing computed with the old deviations is reused.
void QeGiLinetypeRedirImpl::refresh() {
  if (m_deviation)
    setDeviation(m_deviation);
  else if (!m_deviationValues.empty())
    setDeviationValues(m_deviationValues);
  clearCache();
}

// Once the component linetyper exists its traits stay reachable, even after the mode has gone back
// to ordinary.
QeGiDgLinetypeTraits* QeGiLinetypeRedirImpl::dgLinetypeTraits() {
  if (!m_dg) throw QeError(eQeNullObjectPointer);
  return m_dg->dgLinetypeTraits();
}

std::uint32_t QeGiLinetypeRedirImpl::setLinetype(const QeOpaqueId& id, double scale, double minPatternLength) {
  const std::uint32_t flags = m_ordinary->setLinetype(id, scale, minPatternLength);
  if (flags & kQeGiLinetypeOtherNode) {
    // Must come before m_dg is used, because the first switch creates it. The flags returned are
    // then the component linetyper's, not the ordinary one's.
    setMode(kComponents);
    const std::uint32_t answer = m_dg->setLinetype(id, scale, minPatternLength);
    // The component linetyper may have taken itself out of the chain.
    setSourcesDest(linkTarget());
    return answer;
  }
  setMode(kOrdinary);
  return flags;
}

void QeGiLinetypeRedirImpl::setMode(std::int32_t mode) {
  if (mode == m_mode) return;
  if (mode == kOrdinary) {
    m_current = m_ordinary.get();
  } else if (mode == kComponents) {
    if (!m_dg) {
      // The new linetyper is set up completely before m_dg takes it. If a step raises, m_dg, the
      // current linetyper and the mode stay as they were, and the next switch tries again.
      QeGiDgLinetyperPtr made = qegiCreateThroughClass<QeGiDgLinetyper>(kQeGiClassDgLinetyper);
      made->setDrawContext(m_context);
      // Values go first and the object second, so that the object has the last word when both are
      // held.
      if (!m_deviationValues.empty()) made->setDeviationValues(m_deviationValues);
      if (m_deviation) made->setDeviation(m_deviation);
      made->setLinetypeSource(m_source);
      if (m_ordinary->isEnabled())
        made->enable();
      else
        made->disable();
      made->setAnalyticCircles(m_ordinary->analyticCircles());
      made->setAnalyticCurves(m_ordinary->analyticCurves());
      if (m_ordinary->isCacheEnabled())
        made->enableCache();
      else
        made->disableCache();
      made->output().setDestGeometry(destGeometry());
      // Joins the sources registered so far; later ones arrive through addSourceNode().
      for (QeGiConveyorOutput* source : m_sources) made->input().addSourceNode(*source);
      m_dg = made;
    }
    m_current = m_dg.get();
  }
  m_mode = mode;
  // Runs after the current linetyper has changed, since linkTarget() reads it.
  setSourcesDest(linkTarget());
}

// The linetypers are told first and the node's own registration follows, so anything they do to
// the source's destination happens before it.
void QeGiLinetypeRedirImpl::addSourceNode(QeGiConveyorOutput& source) {
  both([&](QeGiLinetyper& l) { l.input().addSourceNode(source); });
  QeGiConveyorNodeImpl::addSourceNode(source);
}

void QeGiLinetypeRedirImpl::removeSourceNode(QeGiConveyorOutput& source) {
  both([&](QeGiLinetyper& l) { l.input().removeSourceNode(source); });
  QeGiConveyorNodeImpl::removeSourceNode(source);
}

// Both linetypers need the new destination, not just the current one, because a later switch does
// not set it again.
void QeGiLinetypeRedirImpl::setDestGeometry(QeGiConveyorGeometry& geometry) {
  both([&](QeGiLinetyper& l) { l.output().setDestGeometry(geometry); });
  QeGiConveyorNodeImpl::setDestGeometry(geometry);
}
