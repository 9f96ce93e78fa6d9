// The renderer's draw dispatch and the program's settings record.
#include "modeler/brep/QeBrepRenderer.h"

#include "graphics/gi/QeGiCommonDraw.h"
#include "modeler/acis/AcisBrepAccess.h"
#include "modeler/brep/QeBrepEdgeDraw.h"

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

// The render cache comes with the shaded pass; until then none is made.
class wrRenderCache {};

QeBrepRendererImpl::~QeBrepRendererImpl() { delete m_cache; }

void QeBrepRendererImpl::disableCache(bool clear) {
  m_cacheEnabled = false;
  if (clear) {
    delete m_cache;
    m_cache = nullptr;
  }
}

void QeBrepRendererImpl::transformCache(const QeGeMatrix3d&) {
  // No cache can exist yet; with one, its placement is pre-multiplied here.
}

bool QeBrepRendererImpl::drawSilhouettes(QeGiViewportDraw*) { return false; }

void wrDrawBrep::run(const QeBrBrep&, QeGiCommonDraw*) {}

bool QeBrepRendererImpl::draw(QeGiCommonDraw* draw, std::uint32_t flags, const std::int32_t* isolineCounts) {
  if (flags == 0 || !m_brep || m_brep->isNull()) return true;
  if (flags & kBrepDrawShaded) {
    // The shaded faces are still to come; the free edges are drawn as
    // they will be after them.
    qeBrepDrawIsolatedEdges(*m_brep, draw);
    return true;
  }
  const bool generalLookup = m_settings && m_settings->nurbsGeneralParamLookup;
  if (flags & kBrepDrawIsolinesGiven) {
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
