#include "graphics/gi/linetype/QeGiDgLinetyper.h"

#include <cmath>

#include "graphics/gi/QeGiModule.h"
#include "graphics/gi/QeGiPolyline.h"

QE_GI_DEFINE_MEMBERS(QeGiDgLinetyper, QeGiLinetyper, kQeGiClassDgLinetyper)

namespace {
constexpr double kTol = 1e-10;
constexpr std::uint32_t kNodeBits = kQeGiLinetyperDisabled | kQeGiLinetyperCacheOn;
constexpr std::uint32_t kOwnStyleBits = kQeGiLinetypeByBlock | kQeGiLinetypeByLayer | kQeGiLinetypeContinuous;
}  // namespace

QeRxClass* QeGiDgLinetyperImpl::classDescriptor() const { return qegiClassAt(kQeGiClassDgLinetyper); }

QeRxObject* QeGiDgLinetyperImpl::queryProtocol(const QeRxClass* pClass) const {
  if (QeRxObject* answer = QeRxQueryOwnProtocol(this, qegiClassAt(kQeGiClassDgLinetyper), pClass)) return answer;
  return QeGiDgLinetyper::queryProtocol(pClass);
}

QeGiDgLinetyperImpl::QeGiDgLinetyperImpl() = default;

QeGiDgLinetyperImpl::~QeGiDgLinetyperImpl() {
  setSourcesDest(qegiEmptyGeometry());
  m_sources.clear();
}

void QeGiDgLinetyperImpl::setDrawContext(QeGiConveyorContext* context) {
  QeGiConveyorNodeImpl::setDrawContext(context);
  QeGiGeometrySimplifier::setDrawContext(context);
}

void QeGiDgLinetyperImpl::enable() {
  if (!(m_flags & kQeGiLinetyperDisabled)) return;
  m_flags &= ~std::uint32_t(kQeGiLinetyperDisabled);
  repoint();
}

void QeGiDgLinetyperImpl::disable() {
  if (m_flags & kQeGiLinetyperDisabled) return;
  m_flags |= kQeGiLinetyperDisabled;
  repoint();
}

void QeGiDgLinetyperImpl::enableCache() {
  if (m_flags & kQeGiLinetyperCacheOn) return;
  m_flags |= kQeGiLinetyperCacheOn;
  clearCache();
}

void QeGiDgLinetyperImpl::disableCache() {
  if (!(m_flags & kQeGiLinetyperCacheOn)) return;
  m_flags &= ~std::uint32_t(kQeGiLinetyperCacheOn);
  clearCache();
}

void QeGiDgLinetyperImpl::clearCache() {
  m_lastScale = 1.0;
  m_lastId = QeOpaqueId();
  m_hasLastId = false;
  m_current = &m_default;
  m_cache.clear();
  m_default = QeGiDgLinetypeEntry();
}

void QeGiDgLinetyperImpl::prepareRecord() {
  QeGiDgLinetypeEntry& record = *m_current;
  if (record.components.empty())
    record.flags |= QeGiDgLinetypeEntry::kEmpty;
  else
    record.flags &= ~std::uint32_t(QeGiDgLinetypeEntry::kEmpty);
  if ((m_flags & kQeGiLinetypeContinuous) || record.components.empty()) return;
  if (record.components.size() >= 2)
    record.flags |= QeGiDgLinetypeEntry::kComposite;
  else
    record.flags &= ~std::uint32_t(QeGiDgLinetypeEntry::kComposite);
}

std::uint32_t QeGiDgLinetyperImpl::readRecord(const QeOpaqueId& id) {
  ++m_linetypesRead;
  auto* source = dynamic_cast<QeGiDgLinetypeSource*>(m_source);
  std::uint32_t flags = 0;
  // The source fills a fresh record: nothing of the previous style stays.
  *m_current = QeGiDgLinetypeEntry();
  if (!source || !source->dgLinetype(id, *this, flags)) return kQeGiLinetypeContinuous;
  m_flags = flags;
  prepareRecord();
  if (!(flags & kOwnStyleBits) && m_current->components.empty()) flags |= kQeGiLinetypeContinuous;
  return flags;
}

std::uint32_t QeGiDgLinetyperImpl::setLinetype(const QeOpaqueId& id, double scale, double minPatternLength) {
  const bool wasOff = patternOff();
  const bool cached = (m_flags & kQeGiLinetyperCacheOn) != 0;
  if (!m_hasLastId || id.stub() != m_lastId.stub() || scale != m_lastScale) {
    m_effectiveScale = m_lastScale = scale;
    const std::uint32_t nodeBits = m_flags & kNodeBits;
    if (!cached) {
      m_current = &m_default;
      m_flags = readRecord(id);
      m_current->linetyperFlags = m_flags;
    } else if (auto hit = m_cache.find(id.stub()); hit != m_cache.end()) {
      m_current = &hit->second;
      m_flags = m_current->linetyperFlags;
      if (std::fabs(m_current->scaleRatio - 1.0) > kTol) m_effectiveScale = m_current->scaleRatio * scale;
    } else {
      QeGiDgLinetypeEntry fresh;
      m_current = &fresh;
      m_flags = readRecord(id);
      if (std::fabs(m_effectiveScale - m_lastScale) > kTol && m_lastScale != 0.0)
        fresh.scaleRatio = m_effectiveScale / m_lastScale;
      fresh.linetyperFlags = m_flags;
      m_current = &(m_cache[id.stub()] = fresh);
    }
    m_flags = (m_flags & ~kNodeBits) | nodeBits;
    m_lastId = id;
    m_hasLastId = true;
  }
  const double length = m_current->patternLength;
  const bool dense = length != 0.0 ? (m_flags & kQeGiLinetypeContinuous) || length * m_effectiveScale < minPatternLength
                                   : (m_flags & kQeGiLinetypeContinuous) != 0;
  if (dense)
    m_flags |= kQeGiLinetypeTooDense;
  else
    m_flags &= ~std::uint32_t(kQeGiLinetypeTooDense);
  if (!(cached && wasOff && patternOff())) repoint();
  return m_flags & ~kNodeBits;
}

void QeGiDgLinetyperImpl::plineProc(const QeGiPolyline& polyline, const QeGeMatrix3d* transform,
                                    std::uint32_t from, std::uint32_t count) {
  if (patternOff()) {
    destGeometry().plineProc(polyline, transform, from, count);
    return;
  }
  QeGiGeometrySimplifier::plineProc(polyline, transform, from, count);
}

void QeGiDgLinetyperImpl::polylineOut(std::int32_t count, const QeGePoint3d* points) {
  destGeometry().polylineProc(count, points, nullptr, nullptr, -1);
}
