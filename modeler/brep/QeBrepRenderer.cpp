// The renderer's draw dispatch and the program's settings record.
#include "modeler/brep/QeBrepRenderer.h"

#include "graphics/gi/QeGiCommonDraw.h"
#include "modeler/acis/AcisBrepAccess.h"
#include "modeler/brep/QeBrepEdgeDraw.h"
#include "modeler/brep/wrRenderBrep.h"

// Runs the drawing of one body: the flags choose a single pass, and the shaded pass can fill or
// replay a render cache from which silhouettes are drawn. The renderer owns that cache but only
// points at the body and the settings, so a change to the program's record is seen by the next
// pass. shade dereferences the body without a check, which is why draw and drawSilhouettes test it
// first.
bool QeBrepRenderSettings::sameTessellation(const QeBrepRenderSettings& o) const {
  return reservedCount == o.reservedCount && maxEdgeLength == o.maxEdgeLength &&
         normalTolerance == o.normalTolerance && reservedLength1 == o.reservedLength1 &&
         reservedLength2 == o.reservedLength2 && linesPerKnotSpan == o.linesPerKnotSpan &&
         edgeSampleCount == o.edgeSampleCount;
}

QeBrepRenderSettings* qeBrepProgramSettings() {
  static QeBrepRenderSettings settings;
  return &settings;
}

void qeBrepGetRenderSettings(QeBrepRenderSettings& out) { out = *qeBrepProgramSettings(); }

void qeBrepSetRenderSettings(const QeBrepRenderSettings* settings) {
  if (settings) *qeBrepProgramSettings() = *settings;
}

QeBrepRendererImpl::~QeBrepRendererImpl() { delete m_cache; }

void QeBrepRendererImpl::disableCache(bool clear) {
  m_cacheEnabled = false;
  if (clear) {
    delete m_cache;
    m_cache = nullptr;
  }
}

void QeBrepRendererImpl::transformCache(const QeGeMatrix3d& matrix) {
  // The new matrix goes on the left, so it acts after the transforms already gathered. The cached
  // elements themselves are not touched.
  if (m_cache) m_cache->transform = matrix * m_cache->transform;
}

bool QeBrepRendererImpl::drawSilhouettes(QeGiViewportDraw* draw) {
  if (!draw || !m_brep || m_brep->isNull()) return false;
  // With caching off, a cache is built for this call alone and goes at its
  // end, also when drawing raises.
  struct Scope {
    QeBrepRendererImpl& renderer;
    const bool enabled;
    ~Scope() {
      renderer.m_cacheEnabled = enabled;
      if (!enabled) {
        delete renderer.m_cache;
        renderer.m_cache = nullptr;
      }
    }
  } scope{*this, m_cacheEnabled};
  if (!m_cache || !m_cache->complete || m_cache->elements.empty()) {
    // shade passes the cache on only while this flag is set. The null draw makes it a pass that
    // fills the cache without drawing, and `scope` puts the flag back afterwards.
    m_cacheEnabled = true;
    shade(nullptr);
  }
  if (!m_cache || !m_cache->complete) return false;
  return drawCacheSilhouettes(*m_cache, *draw);
}

wrShadeCounts QeBrepRendererImpl::shade(QeGiCommonDraw* draw) {
  static const QeBrepRenderSettings defaults;
  wrRenderBrep pass(m_settings ? *m_settings : defaults, m_cacheEnabled ? &m_cache : nullptr);
  try {
    pass.render(*m_brep, draw);
  } catch (...) {
    // A pass that did not end leaves nothing to replay.
    if (m_cache) {
      m_cache->elements.clear();
      m_cache->complete = false;
    }
    throw;
  }
  // A replay does not count, so the number tells how often the body was really tessellated.
  if (!pass.counts.replayed) ++m_tessellations;
  return pass.counts;
}

bool QeBrepRendererImpl::draw(QeGiCommonDraw* draw, std::uint32_t flags, const std::int32_t* isolineCounts) {
  // Having nothing to draw counts as success. False is left for non-zero flags that match no case
  // below, such as 0x20.
  if (flags == 0 || !m_brep || m_brep->isNull()) return true;
  // The order of the tests is the priority: flags 0x06 shade and never reach the edge walk,
  // although the 0x02 bit is set too.
  if (flags & kBrepDrawShaded) {
    shade(draw);
    qeBrepDrawIsolatedEdges(*m_brep, draw);
    return true;
  }
  const bool generalLookup = m_settings && m_settings->nurbsGeneralParamLookup;
  if (flags & kBrepDrawIsolinesGiven) {
    // Stands in for both counts when the caller passes no array; without a draw it is 0.
    const std::int32_t fallback = draw ? std::int32_t(draw->numberOfIsolines()) : 0;
    wrDrawBrep pass(isolineCounts ? isolineCounts[0] : fallback, isolineCounts ? isolineCounts[1] : fallback, true,
                    generalLookup);
    pass.run(*m_brep, draw);
    return true;
  }
  if (flags & kBrepDrawWireframe) {
    const std::int32_t count = draw ? std::int32_t(draw->numberOfIsolines()) : 0;
    wrDrawBrep pass(count, count, false, generalLookup);
    pass.run(*m_brep, draw);
    return true;
  }
  if (flags & kBrepDrawEdgesByFace) {
    qeBrepDrawFaceLoopEdges(*m_brep, draw);
    return true;
  }
  if (flags & kBrepDrawEdges) {
    qeBrepDrawBodyEdges(*m_brep, draw);
    return true;
  }
  return false;
}
