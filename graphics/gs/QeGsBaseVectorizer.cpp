#include "graphics/gs/QeGsBaseVectorizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>

#include "geometry/QeGeContext.h"
#include "graphics/gi/QeGiDrawable.h"
#include "graphics/gi/QeGiExtAccum.h"
#include "graphics/gi/QeGiModule.h"
#include "graphics/gi/QeGiXform.h"
#include "graphics/gi/select/QeGiPerspectivePreprocessor.h"
#include "graphics/gi/select/QeGiSelectProc.h"
#include "graphics/gi/QeGiRestore.h"
#include "graphics/gs/QeGsDisplayContext.h"
#include "graphics/gs/QeGsModule.h"
#include "graphics/gs/QeGsProperties.h"
#include "graphics/gs/QeGsQueryVolume.h"
#include "kernel/QeError.h"

namespace {

// The model's own render mode for its entry, unless it takes the view's or
// the view has it already; the view's is back afterwards.
class ModelRenderMode {
public:
  ModelRenderMode(QeGsViewImpl& view, const QeGsBaseModel& model) : m_view(view), m_was(view.mode()) {
    const std::int32_t mode = model.renderMode();
    if (mode != QeGsBaseModel::kViewsRenderMode && mode != view.mode()) {
      view.setModeForPass(mode);
      m_switched = true;
    }
  }
  // Only a mode it switched is switched back: one the view was given
  // meanwhile stays.
  ~ModelRenderMode() {
    if (m_switched) m_view.setModeForPass(m_was);
  }
  ModelRenderMode(const ModelRenderMode&) = delete;
  ModelRenderMode& operator=(const ModelRenderMode&) = delete;

private:
  QeGsViewImpl& m_view;
  const int m_was;
  bool m_switched = false;
};

// Gives the vectorizer the flags of the mask back as they were.
class KeepFlags {
public:
  KeepFlags(QeGiBaseVectorizer& vectorizer, std::uint32_t mask)
      : m_vectorizer(vectorizer), m_mask(mask), m_was(vectorizer.flags() & mask) {}
  ~KeepFlags() {
    m_vectorizer.setFlags(m_mask, false);
    m_vectorizer.setFlags(m_was, true);
  }
  KeepFlags(const KeepFlags&) = delete;
  KeepFlags& operator=(const KeepFlags&) = delete;

private:
  QeGiBaseVectorizer& m_vectorizer;
  std::uint32_t m_mask;
  std::uint32_t m_was;
};

}  // namespace

// ---------------------------------------------------------------------------
// The entity metafiler.

void QeGsEntityMetafiler::start(QeGiGeometryMetafile* metafile) {
  setMetafile(metafile);
  m_known = false;
  m_brokeUp = false;
  m_widest = 0;
  m_infinite.clear();
}

void QeGsEntityMetafiler::keepInfinite(const QeGePoint3d& a, const QeGePoint3d& b, bool ray) {
  if (!metafile() || a.isEqualTo(b)) return;
  QeGsEntityNode::Cached::Infinite line;
  line.first = a;
  line.second = b;
  line.ray = ray;
  if (m_draw) line.traits = m_draw->effectiveTraits();
  m_infinite.push_back(line);
}

bool QeGsEntityMetafiler::sameTraits(const QeGiSubEntityTraitsData& a, const QeGiSubEntityTraitsData& b) {
  return a.color.rawColor() == b.color.rawColor() && a.layer.stub() == b.layer.stub() &&
         a.lineType.stub() == b.lineType.stub() && a.fillType == b.fillType && a.lineWeight == b.lineWeight &&
         a.lineTypeScale == b.lineTypeScale && a.plotStyleNameType == b.plotStyleNameType &&
         a.plotStyleNameId.stub() == b.plotStyleNameId.stub() && a.material.stub() == b.material.stub() &&
         a.hasMapper == b.hasMapper && a.visualStyle.stub() == b.visualStyle.stub() &&
         a.transparency == b.transparency && a.drawFlags == b.drawFlags && a.shadowFlags == b.shadowFlags &&
         a.selectionWord == b.selectionWord && a.selectionMarker == b.selectionMarker;
}

void QeGsEntityMetafiler::watch() {
  if (!m_draw) return;
  const QeGiSubEntityTraitsData& now = m_draw->effectiveTraits();
  m_widest = std::max(m_widest, static_cast<std::int32_t>(now.lineWeight));
  if (m_known && sameTraits(now, m_last)) return;
  const bool material = !m_known || now.material.stub() != m_last.material.stub();
  m_last = now;
  if (material && m_owner) m_owner->useMaterial(now.material);
  if (m_owner) m_owner->recordPair(now);
  m_known = true;
  onTraitsChanged();
}

void QeGsEntityMetafiler::polylineProc(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d* normal,
                                       const QeGeVector3d* e, std::int32_t marker) {
  watch();
  QeGiMetafilerImpl::polylineProc(n, p, normal, e, marker);
}
void QeGsEntityMetafiler::polygonProc(std::int32_t n, const QeGePoint3d* p, const QeGeVector3d* normal,
                                      const QeGeVector3d* e) {
  watch();
  QeGiMetafilerImpl::polygonProc(n, p, normal, e);
}
void QeGsEntityMetafiler::meshProc(std::int32_t r, std::int32_t c, const QeGePoint3d* v, const QeGiEdgeData* e,
                                   const QeGiFaceData* f, const QeGiVertexData* vd) {
  watch();
  QeGiMetafilerImpl::meshProc(r, c, v, e, f, vd);
}
void QeGsEntityMetafiler::shellProc(std::int32_t n, const QeGePoint3d* v, std::int32_t size,
                                    const std::int32_t* faces, const QeGiEdgeData* e, const QeGiFaceData* f,
                                    const QeGiVertexData* vd) {
  watch();
  QeGiMetafilerImpl::shellProc(n, v, size, faces, e, f, vd);
}
void QeGsEntityMetafiler::bezierShellProc(std::int32_t n, const QeGePoint3d* v, std::int32_t size,
                                          const std::int32_t* faces, const QeGiFaceData* f,
                                          const std::uint8_t* flags) {
  watch();
  QeGiMetafilerImpl::bezierShellProc(n, v, size, faces, f, flags);
}
void QeGsEntityMetafiler::circle3ptProc(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c,
                                        const QeGeVector3d* e) {
  watch();
  QeGiMetafilerImpl::circle3ptProc(a, b, c, e);
}
void QeGsEntityMetafiler::circleProc(const QeGePoint3d& c, double r, const QeGeVector3d& n, const QeGeVector3d* e) {
  watch();
  QeGiMetafilerImpl::circleProc(c, r, n, e);
}
void QeGsEntityMetafiler::circularArc3ptProc(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c,
                                             std::int32_t type, const QeGeVector3d* e) {
  watch();
  QeGiMetafilerImpl::circularArc3ptProc(a, b, c, type, e);
}
void QeGsEntityMetafiler::circularArcProc(const QeGePoint3d& c, double r, const QeGeVector3d& n,
                                          const QeGeVector3d& s, double sweep, std::int32_t type,
                                          const QeGeVector3d* e) {
  watch();
  QeGiMetafilerImpl::circularArcProc(c, r, n, s, sweep, type, e);
}
void QeGsEntityMetafiler::ellipArcProc(const QeGeEllipArc3d& arc, const QeGePoint3d* ends, std::int32_t type,
                                       const QeGeVector3d* e) {
  watch();
  QeGiMetafilerImpl::ellipArcProc(arc, ends, type, e);
}
void QeGsEntityMetafiler::rasterImageProc(const QeGePoint3d& o, const QeGeVector3d& u, const QeGeVector3d& v,
                                          const QeGiRasterImage* image, const QeGePoint2d* boundary,
                                          std::uint32_t count, bool t, double b, double c, double f) {
  watch();
  QeGiMetafilerImpl::rasterImageProc(o, u, v, image, boundary, count, t, b, c, f);
}
void QeGsEntityMetafiler::plineProc(const QeGiPolyline& polyline, const QeGeMatrix3d* transform, std::uint32_t from,
                                    std::uint32_t count) {
  m_brokeUp = true;
  QeGiMetafilerImpl::plineProc(polyline, transform, from, count);
}
void QeGsEntityMetafiler::nurbsProc(const QeGeNurbCurve3d& curve) {
  m_brokeUp = true;
  QeGiMetafilerImpl::nurbsProc(curve);
}
void QeGsEntityMetafiler::textProc(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& up,
                                   const QeString& message, std::int32_t length, bool raw, const QeGiTextStyle& style,
                                   const QeGeVector3d* extrusion) {
  m_brokeUp = true;
  QeGiMetafilerImpl::textProc(position, direction, up, message, length, raw, style, extrusion);
}
void QeGsEntityMetafiler::textProc2(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& up,
                                    const QeString& message, std::int32_t length, bool raw,
                                    const QeGiTextStyle& style, const QeGeVector3d* extrusion,
                                    const QeGeVector3d* box) {
  m_brokeUp = true;
  QeGiMetafilerImpl::textProc2(position, direction, up, message, length, raw, style, extrusion, box);
}
void QeGsEntityMetafiler::shapeProc(const QeGePoint3d& position, const QeGeVector3d& direction, const QeGeVector3d& up,
                                    std::int32_t number, const QeGiTextStyle& style, const QeGeVector3d* extrusion) {
  m_brokeUp = true;
  QeGiMetafilerImpl::shapeProc(position, direction, up, number, style, extrusion);
}
void QeGsEntityMetafiler::metafileProc(const QeGePoint3d& o, const QeGeVector3d& u, const QeGeVector3d& v,
                                       const QeGiMetafile* m, bool a, bool b) {
  watch();
  QeGiMetafilerImpl::metafileProc(o, u, v, m, a, b);
}

// ---------------------------------------------------------------------------
// The replay context.

QeGiContext* QeGsReplayContext::giContext() const { return m_vectorizer.giContext(); }

namespace {

// A colour no drawing sets ("none" with a tag): the faces of a styled view.
constexpr std::uint32_t kStyledFaces = 0xC8FACE00u;

}  // namespace

const QeGiSubEntityTraitsData& QeGsReplayContext::effectiveTraits() const {
  if (m_faceColored && m_traits.data().color.rawColor() == kStyledFaces) {
    m_effective = m_faces;
    m_effective.selectionMarker = m_traits.marker;
    return m_effective;
  }
  // Resolved by the vectorizer as its own (a stage may set an edge's colour
  // by layer); the marker is the one recorded, whatever a stage changes.
  m_effective = m_traits.data();
  m_vectorizer.affectTraits(nullptr, m_effective);
  m_styled = m_styler && m_styler->applyPlotStyle(m_effective, m_plotStyle);
  m_faceColored = m_styler && m_styler->applyVisualStyle(m_effective, m_faces);
  m_effective.selectionMarker = m_traits.marker;
  return m_effective;
}

QeEntityColor QeGsReplayContext::secondaryColor() const {
  effectiveTraits();
  return m_faceColored ? QeEntityColor(kStyledFaces) : m_vectorizer.secondaryColor();
}

std::uint32_t QeGsReplayContext::drawingFlags() const { return m_vectorizer.drawingFlags(); }

// A replay asks the view, not the drawable: nothing is recorded.
std::int32_t QeGsReplayContext::renderMode() const {
  if (const auto* bound = dynamic_cast<const QeGiBaseVectorizerImpl*>(&m_vectorizer))
    return bound->view() ? bound->view()->mode() : QeGsViewImpl::k2DOptimized;
  return m_vectorizer.renderMode();
}

// Tessellated NURBS curves are linetyped in the plane the view looks at.
bool QeGsReplayContext::viewNormal(QeGeVector3d& normal) const {
  const auto* bound = dynamic_cast<const QeGiBaseVectorizerImpl*>(&m_vectorizer);
  if (!bound || !bound->view()) return false;
  normal = bound->view()->viewingMatrix().getCsZAxis();
  return true;
}

void QeGsReplayContext::drawText(QeGiConveyorGeometry& destination, const QeGePoint3d& position,
                                 const QeGeVector3d& u, const QeGeVector3d& v, const char16_t* text, int length,
                                 bool raw, const QeGiTextStyle& style, const QeGeVector3d* extrusion) const {
  m_vectorizer.drawText(destination, position, u, v, text, length, raw, style, extrusion);
}

void QeGsReplayContext::drawShape(QeGiConveyorGeometry& destination, const QeGePoint3d& position,
                                  const QeGeVector3d& u, const QeGeVector3d& v, std::int32_t shapeNumber,
                                  const QeGiTextStyle& style, const QeGeVector3d* extrusion) const {
  m_vectorizer.drawShape(destination, position, u, v, shapeNumber, style, extrusion);
}

bool QeGsReplayContext::worldToDeviceMatrix(QeGeMatrix3d& matrix) const {
  if (!m_playView) return false;
  matrix = m_playView->worldToDeviceMatrix();
  return true;
}

void QeGsReplayContext::play(const QeGiGeometryMetafile& metafile, QeGiConveyorGeometry& destination,
                             const QeGsViewImpl* view) {
  const QeGiRestore<const QeGsViewImpl*> playView(m_playView);
  m_playView = view;
  m_asked = false;
  playRecords(metafile.firstRecord(), nullptr, destination);
}

bool QeGsReplayContext::hidesLayer(const QeOpaqueId& layer) {
  const QeGsViewImpl* view = m_playView;
  if (!view) return false;
  if (!view->frozenLayers().empty() && !view->isLayerNotFrozen(layer)) return true;
  if (m_playsOffLayers || layer.isNull()) return false;
  // A layer is off as the vectorizer reads it now: what a node keeps of it
  // shows again once it is on.
  if (!m_asked || m_askedLayer != layer.stub()) {
    QeGiLayerTraitsData data;
    m_askedOff = m_vectorizer.readLayerTraits(layer, data) && (data.flags & QeGiLayerTraitsData::kOff);
    m_askedLayer = layer.stub();
    m_asked = true;
  }
  return m_askedOff;
}

void QeGsReplayContext::playRecords(const QeGiGeometryMetafile::Record* first, const QeGiGeometryMetafile::Record* end,
                                    QeGiConveyorGeometry& destination) {
  bool hidden = false;
  for (const QeGiGeometryMetafile::Record* r = first; r && r != end; r = r->next) {
    const bool traits = dynamic_cast<const QeGiMetafileRecords::RecTraits*>(r) ||
                        dynamic_cast<const QeGiMetafileRecords::RecTraitsSub*>(r);
    if (traits) {
      m_traits.fromRecord = true;
      r->play(destination, *this);
      m_traits.fromRecord = false;
      hidden = hidesLayer(m_traits.data().layer);
      continue;
    }
    if (!hidden) r->play(destination, *this);
  }
}

bool qegsInfiniteLineInView(const QeGsViewImpl& view, const QeGePoint3d& base, const QeGePoint3d& through, bool ray,
                            QeGePoint3d shown[2], bool* unbounded) {
  if (unbounded) *unbounded = false;
  const QeGeVector3d direction = through - base;
  if (direction.isZeroLength()) return false;
  const double infinity = std::numeric_limits<double>::infinity();
  double from = ray ? 0.0 : -infinity;
  double to = infinity;
  // Keeps the parameters where p * t <= q.
  const auto keep = [&](double p, double q) {
    if (p == 0.0) {
      if (q < 0.0) from = infinity;
      return;
    }
    const double t = q / p;
    if (p > 0.0)
      to = std::min(to, t);
    else
      from = std::max(from, t);
  };
  const QeGeMatrix3d toEye = view.viewingMatrix();
  QeGePoint3d eyeBase = base;
  eyeBase.transformBy(toEye);
  QeGeVector3d eyeDirection = direction;
  eyeDirection.transformBy(toEye);
  if (view.isFrontClipped()) keep(eyeDirection.z, view.frontClip() - eyeBase.z);
  if (view.isBackClipped()) keep(-eyeDirection.z, eyeBase.z - view.backClip());
  if (view.isPerspective()) {
    // What lies in front of the camera (at the focal length on the eye
    // axis) and within the pyramid its field spans at the target.
    const double focal = view.focalLength();
    keep(eyeDirection.z, focal * (1.0 - 1e-10) - eyeBase.z);
    const double w = view.fieldWidth() / 2.0, h = view.fieldHeight() / 2.0;
    for (const double side : {1.0, -1.0}) {
      keep(side * focal * eyeDirection.x + w * eyeDirection.z, w * focal - side * focal * eyeBase.x - w * eyeBase.z);
      keep(side * focal * eyeDirection.y + h * eyeDirection.z, h * focal - side * focal * eyeBase.y - h * eyeBase.z);
    }
    if (!(from <= to) || (!std::isfinite(from) && !std::isfinite(to))) return false;
    if (std::isfinite(from) && std::isfinite(to)) {
      shown[0] = base + direction * from;
      shown[1] = base + direction * to;
      return true;
    }
    // Away from the camera without a back clip: a ray from where it comes
    // into view.
    if (!unbounded) return false;
    *unbounded = true;
    shown[0] = base + direction * (std::isfinite(from) ? from : to);
    shown[1] = shown[0] + (std::isfinite(from) ? direction : -direction);
    return true;
  }
  const QeGeMatrix3d toDevice = view.worldToDeviceMatrix();
  QeGePoint3d onDevice = base;
  onDevice.transformBy(toDevice);
  QeGeVector3d along = direction;
  along.transformBy(toDevice);
  // The box the field is projected on, where the screen puts it.
  QeGePoint2d lowerLeft, upperRight;
  view.getViewportPoints(lowerLeft, upperRight);
  QeGePoint3d first(lowerLeft.x, lowerLeft.y, 0.0), second(upperRight.x, upperRight.y, 0.0);
  const QeGeMatrix3d screen = view.screenMatrix();
  first.transformBy(screen);
  second.transformBy(screen);
  keep(-along.x, onDevice.x - std::min(first.x, second.x));
  keep(along.x, std::max(first.x, second.x) - onDevice.x);
  keep(-along.y, onDevice.y - std::min(first.y, second.y));
  keep(along.y, std::max(first.y, second.y) - onDevice.y);
  if (!(from <= to) || !std::isfinite(from) || !std::isfinite(to)) return false;
  shown[0] = base + direction * from;
  shown[1] = base + direction * to;
  return true;
}

void QeGsReplayContext::play(const QeGsEntityNode::Cached& recording, QeGiConveyorGeometry& destination,
                             const QeGsViewImpl* view) {
  if (recording.metafile) play(*recording.metafile, destination, view);
  const QeGiRestore<const QeGsViewImpl*> playView(m_playView);
  m_playView = view;
  if (!recording.metafile) m_asked = false;
  for (const QeGsEntityNode::Cached::Infinite& line : recording.infinite) {
    if (hidesLayer(line.traits.layer)) continue;
    m_traits.data() = line.traits;
    m_traits.marker = line.traits.selectionMarker;
    // A view hands on what it shows: a segment, or in perspective a ray
    // running off into the distance.
    if (view) {
      QeGePoint3d shown[2];
      bool unbounded = false;
      if (!qegsInfiniteLineInView(*view, line.first, line.second, line.ray, shown, &unbounded)) continue;
      if (unbounded)
        destination.rayProc2(shown[0], shown[1]);
      else
        destination.polylineProc(2, shown, nullptr, nullptr, -1);
    } else if (line.ray) {
      destination.rayProc2(line.first, line.second);
    } else {
      destination.xlineProc2(line.first, line.second);
    }
  }
}

void QeGsReplayContext::playShared(const QeGiGeometryMetafile& definition, const QeGeMatrix3d& matrix,
                                   QeGiConveyorGeometry& destination) {
  // The product as the references' transforms made it, outermost first.
  Level level{m_levels.empty() ? matrix : m_levels.back().matrix * matrix,
              m_levels.empty() ? &destination : m_levels.back().destination};
  QeGiConveyorEntryPoint entry;
  QeStaticRxObject<QeGiXformImpl> xform;
  xform.setTransform(level.matrix);
  xform.input().addSourceNode(entry);
  xform.output().setDestGeometry(*level.destination);
  const QeGiSubEntityTraitsData traits = m_traits.data();
  const std::int32_t marker = m_traits.marker;
  m_levels.push_back(level);
  struct Leave {
    QeGsReplayContext& self;
    QeGiConveyorEntryPoint& entry;
    QeGiXformImpl& xform;
    const QeGiSubEntityTraitsData& traits;
    std::int32_t marker;
    ~Leave() {
      self.m_levels.pop_back();
      xform.input().removeSourceNode(entry);
      self.m_traits.data() = traits;
      self.m_traits.marker = marker;
    }
  } leave{*this, entry, xform, traits, marker};
  play(definition, entry.destGeometry(), m_playView);
}

namespace {

// A run of another recording's records, played as they stand there: how a
// recording keeps what another drew off the layers a view freezes without
// copying it.
class RecordRun : public QeGiGeometryMetafile::Record {
public:
  RecordRun(QeGiGeometryMetafilePtr source, const Record* first, const Record* end)
      : m_source(std::move(source)), m_first(first), m_end(end) {}
  void play(QeGiConveyorGeometry& geometry, QeGiConveyorContext& context) const override {
    if (auto* replay = dynamic_cast<QeGsReplayContext*>(&context)) {
      replay->playRecords(m_first, m_end, geometry);
      return;
    }
    for (const Record* r = m_first; r && r != m_end; r = r->next) r->play(geometry, context);
  }

  const QeGiGeometryMetafilePtr& source() const { return m_source; }
  const Record* first() const { return m_first; }
  const Record* end() const { return m_end; }

private:
  QeGiGeometryMetafilePtr m_source;
  const Record* m_first;
  const Record* m_end;
};

// Whether the record is one of traits; the layer in force follows it.
bool followTraits(const QeGiGeometryMetafile::Record* r, QeOpaqueId& layer) {
  if (const auto* all = dynamic_cast<const QeGiMetafileRecords::RecTraits*>(r)) {
    layer = all->traits.layer;
    return true;
  }
  if (const auto* one = dynamic_cast<const QeGiMetafileRecords::RecTraitsSub*>(r)) {
    if (one->bit & kQeGiRecLayer) layer = one->values.layer;
    return true;
  }
  return false;
}

// Each record a replay of the metafile plays at its level, through the
// runs of another recording it holds, until `visit` answers true.
template <class Visit>
bool anyRecord(const QeGiGeometryMetafile& metafile, Visit&& visit) {
  for (const QeGiGeometryMetafile::Record* r = metafile.firstRecord(); r; r = r->next) {
    if (const auto* run = dynamic_cast<const RecordRun*>(r)) {
      for (const QeGiGeometryMetafile::Record* q = run->first(); q && q != run->end(); q = q->next)
        if (visit(q)) return true;
    } else if (visit(r)) {
      return true;
    }
  }
  return false;
}

// Where a reference drew a shared block: the block's recording and the
// transform that was in force.
class SharedBlockRecord : public QeGiGeometryMetafile::Record {
public:
  SharedBlockRecord(QeGiGeometryMetafilePtr definition, const QeGeMatrix3d& matrix)
      : m_definition(std::move(definition)), m_matrix(matrix) {}
  void play(QeGiConveyorGeometry& geometry, QeGiConveyorContext& context) const override {
    if (auto* replay = dynamic_cast<QeGsReplayContext*>(&context)) {
      replay->playShared(*m_definition, m_matrix, geometry);
      return;
    }
    QeGiConveyorEntryPoint entry;
    QeStaticRxObject<QeGiXformImpl> xform;
    xform.setTransform(m_matrix);
    xform.input().addSourceNode(entry);
    xform.output().setDestGeometry(geometry);
    try {
      m_definition->play(entry.destGeometry(), context);
    } catch (...) {
      xform.input().removeSourceNode(entry);
      throw;
    }
    xform.input().removeSourceNode(entry);
  }

  const QeGiGeometryMetafile& definition() const { return *m_definition; }

private:
  QeGiGeometryMetafilePtr m_definition;
  QeGeMatrix3d m_matrix;
};

bool layerListed(const QeOpaqueId& layer, const std::vector<QeOpaqueId>& sortedLayers) {
  return std::binary_search(sortedLayers.begin(), sortedLayers.end(), layer,
                            [](const QeOpaqueId& a, const QeOpaqueId& b) {
                              return std::less<QeDbStub*>()(a.stub(), b.stub());
                            });
}

// Whether a traits record names one of the layers, through the blocks the
// recording plays too: a replay hides what follows such a record.
bool metafileNamesLayers(const QeGiGeometryMetafile& metafile, const std::vector<QeOpaqueId>& sortedLayers) {
  return anyRecord(metafile, [&](const QeGiGeometryMetafile::Record* r) {
    if (const auto* all = dynamic_cast<const QeGiMetafileRecords::RecTraits*>(r))
      return layerListed(all->traits.layer, sortedLayers);
    if (const auto* one = dynamic_cast<const QeGiMetafileRecords::RecTraitsSub*>(r))
      return (one->bit & kQeGiRecLayer) && layerListed(one->values.layer, sortedLayers);
    if (const auto* block = dynamic_cast<const SharedBlockRecord*>(r))
      return metafileNamesLayers(block->definition(), sortedLayers);
    return false;
  });
}

}  // namespace

bool QeGsEntityNode::hasPlayableEntry(const Cached& recording, const QeGsViewImpl& view) {
  const bool freezes = !view.frozenLayers().empty();
  const auto shown = [&](const QeOpaqueId& layer) { return !freezes || view.isLayerNotFrozen(layer); };
  if (std::any_of(recording.infinite.begin(), recording.infinite.end(),
                  [&](const Cached::Infinite& line) { return shown(line.traits.layer); }))
    return true;
  if (!recording.metafile) return false;
  // The layer in force is the last a traits record set, as a replay sees it.
  QeOpaqueId layer;
  return anyRecord(*recording.metafile,
                   [&](const QeGiGeometryMetafile::Record* r) { return !followTraits(r, layer) && shown(layer); });
}

QeGsEntityNode::Cached QeGsEntityNode::filterFrozenLayers(const Cached& recording,
                                                          const std::vector<QeOpaqueId>& frozenLayers) {
  if (frozenLayers.empty()) return recording;
  const auto frozen = [&](const QeOpaqueId& layer) { return layerListed(layer, frozenLayers); };
  // Traits records stay, so that what follows a left-out run resolves as
  // it did; every other record goes while a frozen layer is in force.
  using Record = QeGiGeometryMetafile::Record;
  struct Run {
    QeGiGeometryMetafilePtr source;
    const Record* first;
    const Record* end;
  };
  // The stretches of records to walk: the recording's own, or those of the
  // runs a copy holds (a run kept here never spans two of them).
  std::vector<Run> stretches, runs;
  if (recording.metafile && recording.metafile->firstRecord() &&
      dynamic_cast<const RecordRun*>(recording.metafile->firstRecord())) {
    for (const Record* r = recording.metafile->firstRecord(); r; r = r->next)
      if (const auto* run = dynamic_cast<const RecordRun*>(r)) stretches.push_back({run->source(), run->first(), run->end()});
  } else if (recording.metafile) {
    stretches.push_back({recording.metafile, recording.metafile->firstRecord(), nullptr});
  }
  bool droppedAny = false, keptAny = false;
  QeOpaqueId layer;
  for (const Run& stretch : stretches) {
    const Record* start = nullptr;
    for (const Record* r = stretch.first; r && r != stretch.end; r = r->next) {
      bool kept = true;
      if (!followTraits(r, layer)) {
        kept = !frozen(layer);
        keptAny |= kept;
      }
      if (kept && !start) start = r;
      if (!kept && start) {
        runs.push_back({stretch.source, start, r});
        start = nullptr;
      }
      droppedAny |= !kept;
    }
    if (start) runs.push_back({stretch.source, start, stretch.end});
  }
  const bool linesDropped = std::any_of(recording.infinite.begin(), recording.infinite.end(),
                                        [&](const Cached::Infinite& line) { return frozen(line.traits.layer); });
  if (!droppedAny && !linesDropped) return recording;
  Cached copy = recording;
  copy.awareness |= QeGiBaseVectorizerImpl::kLayerInvisible;
  std::erase_if(copy.infinite, [&](const Cached::Infinite& line) { return frozen(line.traits.layer); });
  if (droppedAny) {
    if (keptAny) {
      copy.metafile = QeGiGeometryMetafile::createObject();
      QeGiMetafileAppender appender;
      appender.start(copy.metafile.get());
      for (const Run& run : runs) appender.append(std::make_unique<RecordRun>(run.source, run.first, run.end));
    } else {
      // Nothing of it is left to draw: the empty recording of its kind.
      copy.metafile = qegsSharedEmptyMetafile(copy.awareness);
      if (copy.metafile.isNull()) copy.metafile = QeGiGeometryMetafile::createObject();
    }
  }
  return copy;
}

bool QeGsEntityNode::refreshForView(Cached& recording, const QeGsModelViewRecord& made,
                                    const QeGsModelViewRecord& current) {
  const auto less = [](const QeOpaqueId& a, const QeOpaqueId& b) { return std::less<QeDbStub*>()(a.stub(), b.stub()); };
  if (recording.awareness & QeGiBaseVectorizerImpl::kLayerInvisible) {
    // What was left out for the other view must be left out here too.
    if (made.frozenLayers.size() == current.frozenLayers.size())
      return std::equal(made.frozenLayers.begin(), made.frozenLayers.end(), current.frozenLayers.begin(),
                        [](const QeOpaqueId& a, const QeOpaqueId& b) { return a.stub() == b.stub(); });
    if (!std::includes(current.frozenLayers.begin(), current.frozenLayers.end(), made.frozenLayers.begin(),
                       made.frozenLayers.end(), less))
      return false;
  }
  if (!current.frozenLayers.empty()) recording = filterFrozenLayers(recording, current.frozenLayers);
  return true;
}

namespace {

// A block recorded in its own coordinates for the references that resolve
// its traits alike: the same enclosing traits (what "by block" and layer
// "0" take) and the same traits of their own, in the same state of the
// model.
class BlockDefinition : public QeGsSharedDefinition {
public:
  QeGiSubEntityTraitsData parent;
  bool hasParent = false;
  QeGiSubEntityTraitsData own;
  std::uint64_t generation = 0;
  double deviation = 0.0;
  // What the block asked of the view: its recording serves that view only
  // (-1: every view).
  std::uint32_t asked = 0;
  std::int32_t viewIndex = -1;
  QeGiGeometryMetafilePtr metafile;
  // False where the block asked anything of the view or of its transform,
  // drew what a metafile does not hold, or was broken into pieces where
  // it was drawn: its references draw it themselves.
  bool shareable = false;
  // The last drawable directly in the block was a compound one: what is
  // drawn after the block starts from the default traits.
  bool endsCompound = false;
};

// What a block drawn in its own coordinates may ask of the view and be
// answered as where its reference stands: nothing that involves the
// modelling transform (eye transforms, view direction, camera, corners,
// clipping, the transform itself). A linetype's pattern is laid where the
// replay reaches the device, after the reference's transform.
constexpr std::uint32_t kTransformFree = QeGiBaseVectorizerImpl::kViewportObjectId | QeGiBaseVectorizerImpl::kRegenType |
                                         QeGiBaseVectorizerImpl::kRenderMode | 0x7C0u |
                                         QeGiBaseVectorizerImpl::kLayerInvisible |
                                         QeGiBaseVectorizerImpl::kLinetypeApplied;

bool sameBits(const QeGeMatrix3d& a, const QeGeMatrix3d& b) {
  return std::memcmp(&a.entry, &b.entry, sizeof a.entry) == 0;
}

bool sameResolution(const QeGiSubEntityTraitsData& a, const QeGiSubEntityTraitsData& b) {
  return QeGsEntityMetafiler::sameTraits(a, b) && a.flags == b.flags && a.thickness == b.thickness &&
         !a.hasMapper && !b.hasMapper;
}

// Stands for the last compound drawable of a shared block: drawn, it leaves
// the vectorizer as that drawable left it.
class CompoundMark : public QeGiDrawable {
public:
  std::uint32_t setTraitsImpl(QeGiSubEntityTraits*) const override { return kDrawableIsCompoundObject; }
  bool drawWorldImpl(QeGiWorldDraw*) const override { return true; }
};

}  // namespace

// ---------------------------------------------------------------------------
// The vectorizer.

QeGsBaseVectorizer::QeGsBaseVectorizer() : m_replay(*this) {
  m_metafiler.bind(*this);
  m_metafiler.setOwner(this);
  m_metafiler.input().addSourceNode(drawnOutput());
}

QeGsBaseVectorizer::~QeGsBaseVectorizer() { m_metafiler.input().removeSourceNode(drawnOutput()); }

void QeGsBaseVectorizer::reportDrawError(const QeOpaqueId& id, const QeString& message) {
  (void)id;
  (void)message;
}

void QeGsBaseVectorizer::setView(QeGsViewImpl* view) {
  QeGiBaseVectorizerImpl::setView(view);
  m_replacePair = false;
  m_heldValue = 0;
}

void QeGsBaseVectorizer::setSelectionMarker(std::int32_t marker) {
  if (marker == currentSelectionMarker()) return;
  QeGiBaseVectorizerImpl::setSelectionMarker(marker);
  followSelectionMarkers(marker);
}

void QeGsBaseVectorizer::followSelectionMarkers(std::int32_t marker) {
  if (m_selectionMarkers.empty()) return;
  const bool selected = m_selectionMarkers.count(marker) != 0;
  if (selected == ((flags() & kMarkerSelected) != 0)) return;
  setFlags(kMarkerSelected, selected);
  setAllTraitsChanged();
}

const QeGiSubEntityTraitsData& QeGsBaseVectorizer::effectiveTraits() const {
  const QeGsBaseVectorizeDevice* device = view() ? view()->device() : nullptr;
  if (!device || !(device->deviceFlags() & QeGsBaseVectorizeDevice::kThickness))
    const_cast<QeGsBaseVectorizer*>(this)->followSelectionMarkers(currentSelectionMarker());
  return QeGiBaseVectorizerImpl::effectiveTraits();
}

void QeGsBaseVectorizer::resetStateFlag(QeRxObject* recorded) {
  (void)recorded;
  m_replacePair = false;
}

void QeGsBaseVectorizer::forwardedOp3(const QeGeMatrix3d& modelToWorld) {
  embranchment().setModelToWorldTransform(modelToWorld);
}

const QeGeMatrix3d& QeGsBaseVectorizer::forwardedOp4() const { return embranchment().modelToWorldTransform(); }

void QeGsBaseVectorizer::callWithValue(std::uint32_t value, QeRxObject* argument) {
  struct Held {
    std::uint32_t& slot;
    std::uint32_t outer;
    ~Held() { slot = outer; }
  } held{m_heldValue, m_heldValue};
  m_heldValue = value;
  vectorizerHook2(argument);
}

QeGsLayerNode* QeGsBaseVectorizer::cachedNodeRecord(const QeOpaqueId& layer, QeGsBaseModel& model) {
  // An erased node leaves the model's generation behind; a stale one is
  // read again by whoever asks the model.
  if (m_cachedNode && m_cachedModel == &model && m_cachedLayer.stub() == layer.stub() && m_cachedGeneration == model.generation() &&
      !m_cachedNode->isStale())
    return m_cachedNode;
  m_cachedModel = &model;
  m_cachedLayer = layer;
  m_cachedGeneration = model.generation();
  m_cachedNode = model.layerNode(layer);
  return m_cachedNode;
}

void QeGsBaseVectorizer::recordPair(const QeGiSubEntityTraitsData& traits) {
  if (!m_currentModel) return;
  QeGsLayerNode* record = cachedNodeRecord(traits.layer, *m_currentModel);
  if (!m_pairs.empty()) {
    RecordedPair& last = m_pairs.back();
    if (last.recorded) {
      if (last.record == record) return;
      vectorizerHook1(last.recorded.get());
      if (m_replacePair)
        last.recorded = QeRxObjectPtr();
      else
        m_pairs.emplace_back();
    }
  } else {
    m_pairs.emplace_back();
  }
  RecordedPair& pair = m_pairs.back();
  pair.recorded = recordedGeometry();
  resetStateFlag(pair.recorded.get());
  pair.record = record;
}

void QeGsBaseVectorizer::applyTraitsRecord(QeGiSubEntityTraits& traits, const QeGiSubEntityTraitsData& data,
                                           const QeGeVector3d* fillPlane) {
  qegiApplyTraits(traits, data, fillPlane);
}

void QeGsBaseVectorizer::beginNodeRecord(const NodeRecord& record, const NodeRecord* previous) {
  auto defaults = [this] {
    *heldTraits() = QeGiSubEntityTraitsData();
    setAllTraitsChanged();
  };
  if (flags() & kResetRecordTraits) {
    defaults();
    setFlags(kResetRecordTraits, false);
  }
  if (&record != previous) {
    m_nodeRecord = &record;
    if (!record.traits || (record.flags & NodeRecord::kDefaultTraits)) defaults();
  }
  const bool follows = previous && previous->next == &record && (previous->flags & NodeRecord::kAppliesAcross);
  const bool precedes = previous && record.next == previous && (record.flags & NodeRecord::kAppliesAcross);
  if (record.traits && (m_forceRecordTraits || follows || precedes))
    applyTraitsRecord(*this, *record.traits, (record.flags & NodeRecord::kFillPlane) ? &record.fillPlane : nullptr);
  if (record.descriptor) setCurrentDrawableDesc(record.descriptor);
  m_recordKind = record.kind;
}

void QeGsBaseVectorizer::applyRecordFade(QeRxObject* unused) {
  (void)unused;
  if (flags() & kFadedPass) {
    // Kinds come in fours from 5: the first of each four takes the first
    // fade, the second the second.
    const std::int32_t kind = m_recordKind;
    const int which = kind >= 5 && (kind - 5) % 4 == 0 ? 0 : kind >= 6 && (kind - 6) % 4 == 0 ? 1 : -1;
    if (which >= 0 && effectiveTraits().transparency != m_fades[which]) {
      setTransparency(m_fades[which]);
      onTraitsModified();
    }
  }
  if (m_selectionNode) m_selectionNode->endDrawable(1);
}

QeGeMatrix3d QeGsBaseVectorizer::pathTransform(const std::vector<BlockPathEntry>& innermostFirst) {
  QeGeMatrix3d product;
  for (const BlockPathEntry& entry : innermostFirst) {
    QeGeMatrix3d system;
    system.setCoordSystem(entry.origin, entry.xAxis, entry.yAxis, entry.zAxis);
    product.preMultBy(system);
  }
  return product;
}

// ---------------------------------------------------------------------------
// Nesting: the log of pushes and pops, and the update states.

void QeGsBaseVectorizer::pushModelTransformMatrix(const QeGeMatrix3d& matrix) {
  if (recordsTransforms()) {
    if (!m_log) m_log = std::make_unique<QeGsNestingLog>();
    m_log->recordPushTransform(matrix);
  }
  QeGiBaseVectorizerImpl::pushModelTransformMatrix(matrix);
  m_pushedMatrices.push_back(matrix);
}

void QeGsBaseVectorizer::popModelTransform() {
  if (recordsTransforms()) {
    if (!m_log) m_log = std::make_unique<QeGsNestingLog>();
    m_log->recordPopTransform();
  }
  QeGiBaseVectorizerImpl::popModelTransform();
  if (!m_pushedMatrices.empty()) m_pushedMatrices.pop_back();
}

void QeGsBaseVectorizer::pushClipBoundaryEx(QeGiClipBoundary* boundary, QeGiAbstractClipBoundary* extra) {
  if (recordsTransforms() && boundary) {
    if (!m_log) m_log = std::make_unique<QeGsNestingLog>();
    m_log->recordPushClip(*boundary, extra);
  }
  QeGiBaseVectorizerImpl::pushClipBoundaryEx(boundary, extra);
}

void QeGsBaseVectorizer::popClipBoundary() {
  if (recordsTransforms()) {
    if (!m_log) m_log = std::make_unique<QeGsNestingLog>();
    m_log->recordPopClip();
  }
  QeGiBaseVectorizerImpl::popClipBoundary();
}

void QeGsBaseVectorizer::setRecordTransforms(bool on) {
  setFlags(kRecordTransforms, on);
  if (!on) m_log.reset();
}

std::uint32_t QeGsBaseVectorizer::stateMarkers() const {
  // The traits are the vectorizer's own once they differ from those of the
  // state it stands on.
  const bool own = !m_stateTraits || !QeGsEntityMetafiler::sameTraits(traits(), *m_stateTraits);
  return m_markers | (own ? QeGsUpdateState::kOwnsTraits : 0u);
}

void QeGsBaseVectorizer::captureInto(QeGsUpdateState& state) {
  const QeGsUpdateState* parent = state.parent();
  if (parent && !(stateMarkers() & QeGsUpdateState::kOwnsTraits) && parent->traits()) {
    state.setTraits(parent->traits(), false);
  } else {
    state.setTraits(std::make_shared<const QeGiSubEntityTraitsData>(traits()), true);
  }
  // What "by block" resolves against stays with the drawable being drawn:
  // a level shares its parent's.
  if (parent) state.setByBlockTraits(parent->byBlockTraits(), false);
  if (!parent)
    if (auto* root = dynamic_cast<QeGsRootState*>(&state)) root->setMatrix(QeGiBaseVectorizer::getModelToWorldTransform());
  QeGeVector3d normal;
  state.setFillPlane(fillPlane(normal) ? &normal : nullptr);
  m_stateTraits = state.traits();
  m_markers = 0;
}

void QeGsBaseVectorizer::restoreFrom(const QeGsUpdateState& state) {
  if (state.traits()) {
    *heldTraits() = *state.traits();
    setAllTraitsChanged();
  }
  QeGeVector3d normal;
  setFillPlane(state.fillPlane(normal) ? &normal : nullptr);
  m_stateTraits = state.traits();
}

// ---------------------------------------------------------------------------
// Layers.

bool QeGsBaseVectorizer::layerTraits(const QeOpaqueId& layer, QeGiLayerTraitsData& data, bool& sameInEveryViewport) {
  sameInEveryViewport = true;
  if (QeGiBaseVectorizer::layerTraits(layer).isNull()) return false;
  // A layer that drew for the view told this view's traits.
  sameInEveryViewport = !layerTraitsTaker().drewForView();
  data = layerTraitsData();
  return true;
}

bool QeGsBaseVectorizer::layerTraitsInViewport(const QeOpaqueId& layer, QeGiLayerTraitsData& data) {
  (void)layer;
  (void)data;
  return true;
}

bool QeGsBaseVectorizer::readLayerTraits(const QeOpaqueId& layer, QeGiLayerTraitsData& data) {
  QeGsBaseModel* model = m_currentModel ? m_currentModel : m_walkModel;
  QeGsLayerNode* node = model ? cachedNodeRecord(layer, *model) : nullptr;
  if (!node) {
    bool same = true;
    if (!layerTraits(layer, data, same)) return false;
    if (same) return true;
    const std::uint32_t flags = data.flags;
    viewportObjectId();
    if (!layerTraitsInViewport(layer, data)) return false;
    data.flags = flags;
    return true;
  }
  const std::int32_t index = view() ? std::max(view()->viewIndex(), 0) : 0;
  if (!node->update(*this, index)) return false;
  if (node->nodeFlags() & QeGsLayerNode::kPerViewport) viewportObjectId();
  data = node->traitsFor(index).data;
  return true;
}

// ---------------------------------------------------------------------------
// Materials and sections.

void QeGsBaseVectorizer::useMaterial(const QeOpaqueId& material) {
  if (!m_currentModel || material.isNull()) return;
  if (QeGsMaterialNode* node = m_currentModel->materialCache().nodeFor(*this, material, false)) node->update(*this);
}

std::uint32_t QeGsBaseVectorizer::setAttributesOf(const QeGiDrawable* drawable) {
  // A drawable met directly inside a block being recorded for sharing;
  // its flags are known once it is drawn.
  if (m_depth == m_watchDepth) {
    m_childMet = true;
    m_childKnown = false;
  }
  return QeGiBaseVectorizerImpl::setAttributesOf(drawable);
}

void QeGsBaseVectorizer::affectTraits(const QeGiSubEntityTraitsData* parent, QeGiSubEntityTraitsData& traits) {
  m_seenParent = parent;
  QeGiBaseVectorizerImpl::affectTraits(parent, traits);
}

bool QeGsBaseVectorizer::drawShared(std::uint32_t drawableFlags, const QeGiDrawable& block) {
  constexpr std::uint32_t kKind = QeGiDrawable::kDrawableIsAnEntity | QeGiDrawable::kDrawableUsesNesting |
                                  QeGiDrawable::kDrawableIsCompoundObject;
  if (!m_shareBlocks || !m_currentModel || !m_recording->metafile() || m_liveSection || (flags() & kFadedPass) || m_sectionDrawing ||
      (drawableFlags & kKind) != QeGiDrawable::kDrawableUsesNesting)
    return false;
  QeGsDrawableSource* source = m_currentModel->source();
  const QeOpaqueId id = block.drawableId();
  if (!source || id.isNull() || !source->isBlock(block)) return false;
  // A clip cuts the block where it is drawn; and a replay multiplies the
  // transforms as they were pushed, which must give the one in force bit
  // for bit, straight into world coordinates.
  QeGiModelToViewProcImpl& stages = processor();
  if (stages.hasClipStage() || m_pushedMatrices.empty()) return false;
  QeGeMatrix3d inForce = m_pushedMatrices.front();
  for (std::size_t i = 1; i < m_pushedMatrices.size(); ++i) inForce = inForce * m_pushedMatrices[i];
  if (!sameBits(inForce, stages.modelToWorldTransform()) ||
      (!stages.worldOutput() && (!sameBits(inForce, stages.modelToEyeTransform()) ||
                                 !sameBits(stages.eyeToOutputTransform(), QeGeMatrix3d()))))
    return false;
  QeGsBlockNode* node = m_currentModel->blockNode(id);
  if (!node) return false;

  // What the block's drawables resolve "by block" against.
  m_seenParent = nullptr;
  setAllTraitsChanged();
  effectiveTraits();
  const QeGiSubEntityTraitsData* parent = m_seenParent;
  const QeGiSubEntityTraitsData own = traits();
  if ((parent && parent->hasMapper) || own.hasMapper) return false;
  const std::int32_t viewIndex = view() ? view()->viewIndex() : -1;
  std::shared_ptr<BlockDefinition> found;
  std::uint32_t next = 0;
  // Definitions are kept by the key word of the view they were made in.
  const std::uint32_t keyWord = view() ? view()->keyWord() : 0;
  for (const auto& [key, shared] : node->definitions()) {
    next = std::max(next, static_cast<std::uint32_t>(key.rest) + 1);
    if (key.word != keyWord) continue;
    auto definition = std::dynamic_pointer_cast<BlockDefinition>(shared);
    if (!definition || definition->generation != m_currentModel->generation() ||
        definition->deviation != m_recordDeviation || definition->hasParent != (parent != nullptr) ||
        (definition->viewIndex >= 0 && definition->viewIndex != viewIndex) ||
        (parent && !sameResolution(definition->parent, *parent)) || !sameResolution(definition->own, own))
      continue;
    found = definition;
    break;
  }
  if (!found) {
    // A block drawn once is left with its reference.
    if (node->countDrawing() < 2) return false;
    found = std::make_shared<BlockDefinition>();
    found->hasParent = parent != nullptr;
    if (parent) found->parent = *parent;
    found->own = own;
    found->generation = m_currentModel->generation();
    found->deviation = m_recordDeviation;
    found->metafile = QeGiGeometryMetafile::createObject();
    // Old recordings of the block go with the model state they served.
    std::vector<QeGsBlockNode::Key> stale;
    for (const auto& [key, shared] : node->definitions()) {
      auto definition = std::dynamic_pointer_cast<BlockDefinition>(shared);
      if (!definition || definition->generation != m_currentModel->generation()) stale.push_back(key);
    }
    for (const QeGsBlockNode::Key& key : stale) node->setDefinition(key, nullptr);

    // The block alone, in its own coordinates, into a metafile of its own.
    QeStaticRxObject<QeGsEntityMetafiler> metafiler;
    metafiler.bind(*this);
    metafiler.setOwner(this);
    metafiler.setDrawContext(this);
    metafiler.setDeviationValues(std::vector<double>(5, m_recordDeviation));
    metafiler.start(found->metafile.get());
    QeGsEntityMetafiler* const outer = m_recording;
    const std::uint32_t asked = recordingDependencies();
    clearViewDependencies();
    std::vector<QeGeMatrix3d> pushed = std::move(m_pushedMatrices);
    m_pushedMatrices.clear();
    for (std::size_t i = 0; i < pushed.size(); ++i) stages.popModelTransform();
    outer->input().removeSourceNode(drawnOutput());
    metafiler.input().addSourceNode(drawnOutput());
    m_recording = &metafiler;
    const int watched = m_watchDepth;
    const bool met = m_childMet, known = m_childKnown;
    const std::uint32_t childFlags = m_childFlags;
    m_watchDepth = m_depth;
    m_childMet = false;
    m_childKnown = false;
    bool drawn = true;
    try {
      QeGiBaseVectorizerImpl::drawGeometryOf(drawableFlags, &block);
    } catch (...) {
      // Drawn again as it is, it fails where it did.
      drawn = false;
    }
    const bool balanced = m_pushedMatrices.empty();
    const bool lastKnown = !m_childMet || m_childKnown;
    found->endsCompound = m_childMet && m_childKnown && (m_childFlags & QeGiDrawable::kDrawableIsCompoundObject);
    m_watchDepth = watched;
    m_childMet = met;
    m_childKnown = known;
    m_childFlags = childFlags;
    m_recording = outer;
    metafiler.input().removeSourceNode(drawnOutput());
    outer->input().addSourceNode(drawnOutput());
    metafiler.setMetafile(nullptr);
    // What the block left pushed goes as a pop would take it.
    while (!m_pushedMatrices.empty()) popModelTransform();
    m_pushedMatrices = std::move(pushed);
    for (const QeGeMatrix3d& matrix : m_pushedMatrices) stages.pushModelTransform(matrix);
    const std::uint32_t blockAsked = recordingDependencies();
    clearViewDependencies();
    addViewDependencies(asked);
    found->asked = blockAsked;
    found->viewIndex = blockAsked != 0 ? viewIndex : -1;
    found->shareable = drawn && balanced && lastKnown && (blockAsked & ~kTransformFree) == 0 && !metafiler.brokeUp() &&
                       metafiler.infinite().empty() && sameBits(inForce, stages.modelToWorldTransform());
    node->setDefinition(QeGsBlockNode::Key{keyWord, next}, found);
    ++m_sharedBlocks;
  }
  if (!found->shareable) return false;
  // The reference's recording depends on the view as the block's does.
  addViewDependencies(found->asked);
  m_recording->appendOwn(std::make_unique<SharedBlockRecord>(found->metafile, inForce));
  if (found->endsCompound) {
    static const CompoundMark mark;
    draw(&mark);
  }
  ++m_sharedDrawings;
  return true;
}

void QeGsBaseVectorizer::beginViewVectorization() {
  QeGiBaseVectorizerImpl::beginViewVectorization();
  const QeGiContext* context = giContext();
  m_askContextPerDrawable = context && context->extraFlagA();
}

bool QeGsBaseVectorizer::drawGeometryOf(std::uint32_t drawableFlags, const QeGiDrawable* drawable) {
  if (m_askContextPerDrawable)
    if (const QeGiContext* context = giContext(); context && !context->extraFlagA()) return true;
  ++m_depth;
  struct Depth {
    int& depth;
    ~Depth() { --depth; }
  } depth{m_depth};
  if (m_depth == m_watchDepth + 1) {
    m_childKnown = true;
    m_childFlags = drawableFlags;
  }
  if (flags() & kFadedPass) {
    // A drawable drawn afresh has no record of a kind: it takes the first.
    setTransparency(m_fades[0]);
  }
  const QeRxObject* entity = dynamic_cast<const QeRxObject*>(drawable);
  if (!m_liveSection || !m_accessor || m_sectionDrawing || !entity ||
      !(effectiveTraits().selectionWord & 0x200)) {
    if (drawable && drawShared(drawableFlags, *drawable)) return true;
    const bool drawn = QeGiBaseVectorizerImpl::drawGeometryOf(drawableFlags, drawable);
    if (m_selectionNode) noteSelectionStop(currentDrawableDesc());
    return drawn;
  }
  if (regenAbort()) return true;
  QeGiSectionGeometry section;
  if (!m_accessor->sectionGeometry(m_liveSection, entity, QeGiBaseVectorizer::getModelToWorldTransform(), section))
    return QeGiBaseVectorizerImpl::drawGeometryOf(drawableFlags, drawable);
  const std::uint32_t savedDrawFlags = drawingFlags();
  const std::uint32_t savedFaded = flags() & kFadedPass;
  const std::uint32_t savedFades[2] = {m_fades[0], m_fades[1]};
  m_sectionDrawing = true;
  setDrawingFlags(kDrawFlagSection, true);
  auto done = [&] {
    m_sectionDrawing = false;
    setFlags(kFadedPass, savedFaded != 0);
    setFadeTransparencies(savedFades[0], savedFades[1]);
    setDrawingFlags(kDrawFlagSection, (savedDrawFlags & kDrawFlagSection) != 0);
  };
  // The faded part is drawn with the alpha its setting leaves it.
  auto alphaOf = [](std::int32_t percent) {
    const double fraction = (100 - std::clamp(percent, 0, 100)) * 0.01;
    return 0x02000000u | static_cast<std::uint32_t>(std::lround(fraction * 255.0));
  };
  bool all = true;
  try {
    auto pieces = [&](const std::vector<QeRxObjectPtr>& list, bool faded) {
      setFlags(kFadedPass, faded);
      for (const QeRxObjectPtr& piece : list)
        if (const auto* d = dynamic_cast<const QeGiDrawable*>(piece.get()))
          if (!draw(d)) all = false;
      setFlags(kFadedPass, savedFaded != 0);
    };
    pieces(section.pieces[2], false);
    setFadeTransparencies(alphaOf(section.values[0]), alphaOf(section.values[1]));
    pieces(section.pieces[3], true);
    pieces(section.pieces[0], false);
    pieces(section.pieces[1], false);
  } catch (...) {
    done();
    throw;
  }
  done();
  return all;
}

double QeGsBaseVectorizer::pixelDeviation(const QeGsViewImpl& view) const {
  // Half a pixel in world units.
  QeGeVector3d unit(1, 0, 0);
  unit.transformBy(view.worldToDeviceMatrix());
  const double pixelsPerUnit = unit.length();
  return pixelsPerUnit > 0.0 && std::isfinite(pixelsPerUnit) ? 0.5 / pixelsPerUnit : 0.01;
}

void QeGsBaseVectorizer::noteSelectionStop(QeGiDrawableDesc* desc) {
  // A reactor that said stop ends the pick after this drawable.
  if (!desc || !(desc->selectionState & QeGiDrawableDesc::kStop)) return;
  desc->selectionState &= ~QeGiDrawableDesc::kStop;
  setFlags(kSelectionStopped, true);
}

bool QeGsBaseVectorizer::regenAbort() const {
  if (m_updateState && m_updateState->manager() && m_updateState->manager()->aborted()) return true;
  if (flags() & kNeverAbort) return false;
  if (!m_selectionNode) return QeGiBaseVectorizerImpl::regenAbort();
  if (flags() & kSelectionStopped) return true;
  const QeGiDrawableDesc* desc = currentDrawableDesc();
  return desc && (desc->selectionState & QeGiDrawableDesc::kSettled);
}

bool QeGsBaseVectorizer::drawOnce(const QeGiDrawable& drawable, double deviation, QeString& failure) {
  m_recordDeviation = deviation;
  // The drawable's pushes are logged, so that what it leaves in force (it
  // raised, or forgot a pop) is undone before the next one draws.
  const bool outerRecording = recordsTransforms();
  std::unique_ptr<QeGsNestingLog> outerLog = std::move(m_log);
  setFlags(kRecordTransforms, true);
  bool drawn = true;
  try {
    drawTopLevel(&drawable);
  } catch (const QeError& error) {
    failure = error.description();
    drawn = false;
  } catch (const std::exception&) {
    failure = QeString(u"Unknown error");
    drawn = false;
  }
  const std::unique_ptr<QeGsNestingLog> left = std::move(m_log);
  setFlags(kRecordTransforms, false);
  if (left) left->unwind(*this);
  setFlags(kRecordTransforms, outerRecording);
  m_log = std::move(outerLog);
  return drawn;
}

void QeGsBaseVectorizer::drawFailed(const QeOpaqueId& id, const QeString& failure) {
  ++m_drawErrors;
  // Whatever drew before the error stays: the rest of the view goes on.
  reportDrawError(id, failure);
  endViewVectorization();
  beginViewVectorization();
}

namespace {

// A play that measures: what lies on layers that are off counts too.
class PlayingOffLayers {
public:
  explicit PlayingOffLayers(QeGsReplayContext& replay) : m_replay(replay), m_was(replay.playsOffLayers()) {
    replay.setPlaysOffLayers(true);
  }
  ~PlayingOffLayers() { m_replay.setPlaysOffLayers(m_was); }
  PlayingOffLayers(const PlayingOffLayers&) = delete;
  PlayingOffLayers& operator=(const PlayingOffLayers&) = delete;

private:
  QeGsReplayContext& m_replay;
  const bool m_was;
};

}  // namespace

class QeGsBaseVectorizer::NodeExtents {
public:
  explicit NodeExtents(QeGsBaseVectorizer& vectorizer)
      : m_busy(vectorizer.m_nodeExtentsBusy), m_was(vectorizer.m_nodeExtentsBusy) {
    if (m_was || !vectorizer.m_nodeExtents) m_own = qegsCreateExtAccum();
    if (!vectorizer.m_nodeExtents) vectorizer.m_nodeExtents = m_own;
    m_accum = m_was ? m_own.get() : vectorizer.m_nodeExtents.get();
    m_busy = true;
  }
  ~NodeExtents() { m_busy = m_was; }
  NodeExtents(const NodeExtents&) = delete;
  NodeExtents& operator=(const NodeExtents&) = delete;
  QeGsExtAccum& operator*() const { return *m_accum; }

private:
  bool& m_busy;
  const bool m_was;
  QeSmartPtr<QeGsExtAccum> m_own;
  QeGsExtAccum* m_accum = nullptr;
};

bool QeGsBaseVectorizer::record(const QeGiDrawable& drawable, const QeOpaqueId& id, double deviation,
                                QeGsEntityNode::Cached& made, const QeGsViewImpl* measuredIn) {
  made.metafile = QeGiGeometryMetafile::createObject();
  m_recordDeviation = deviation;
  m_metafiler.setDeviationValues(std::vector<double>(5, deviation));
  m_metafiler.start(made.metafile.get());
  clearViewDependencies();
  ++m_recordings;
  QeString failure;
  const bool drawn = drawOnce(drawable, deviation, failure);
  m_metafiler.setMetafile(nullptr);
  if (!drawn) drawFailed(id, failure);
  made.awareness = recordingDependencies();
  made.lineWeight = m_metafiler.widestLineWeight();
  made.infinite = std::move(m_metafiler.infinite());
  m_metafiler.infinite().clear();
  const NodeExtents extents(*this);
  QeGsExtAccum& measure = *extents;
  measure.resetExtents(QeGeExtents3d());
  measure.setDrawContext(&m_replay);
  measure.setDeviation(std::vector<double>(5, deviation));
  // Extents need no plot styles.
  struct Unstyled {
    QeGsReplayContext& replay;
    QeGiBaseVectorizerImpl* styler;
    ~Unstyled() { replay.setPlotStyler(styler); }
  } unstyled{m_replay, m_replay.plotStyler()};
  m_replay.setPlotStyler(nullptr);
  m_replay.play(*made.metafile, measure, nullptr);
  if (measuredIn && !made.infinite.empty()) {
    // Of an infinite line, what the view shows counts: the node's extents
    // hang on how the view looks at it and regenerates.
    made.awareness |= kRegenType | kEyeTransforms | kClipValues;
    QeGsEntityNode::Cached lines;
    lines.infinite = made.infinite;
    const PlayingOffLayers offLayers(m_replay);
    m_replay.play(lines, measure, measuredIn);
  }
  made.extents = QeGeExtents3d();
  measure.getExtents(made.extents);
  // What drew nothing keeps no metafile of its own.
  if (!made.metafile->firstRecord() && made.infinite.empty())
    if (QeGiGeometryMetafilePtr empty = qegsSharedEmptyMetafile(made.awareness); !empty.isNull()) made.metafile = empty;
  return true;
}

const QeGsViewImpl* QeGsBaseVectorizer::nodeExtentsView(const QeGsViewImpl& view) {
  const int type = view.regenType();
  return type >= 2 && type <= 4 ? &view : nullptr;
}

const QeGsEntityNode::Cached* QeGsBaseVectorizer::recordingOf(QeGsBaseModel& model, QeGsEntityNode& node,
                                                              QeGsViewImpl& view) {
  if (regenAbort()) {
    m_aborted = true;
    return nullptr;
  }
  if (const QeGsEntityNode::Cached* cached = node.metafileFor(view.viewIndex(), view.regenType())) {
    if (const QeGsEntityNode::Cached* refreshed = refreshShared(model, node, *cached, view)) return refreshed;
    return cached;
  }
  if (view.viewIndex() >= 0 && model.isViewRecordStale(view.viewIndex())) model.refreshViewRecord(view);
  if (const QeGsEntityNode::Cached* shared = node.findCompatibleMetafile(view)) return shared;
  if (!model.source()) return nullptr;
  std::unique_ptr<QeGsDrawableSource::Held> held = model.source()->open(node.id());
  if (!held || !held->drawable()) return nullptr;
  QeGsEntityNode::Cached made;
  made.viewIndex = view.viewIndex();
  {
    const QeGiRestore<QeGsBaseModel*> outer(m_currentModel);
    m_currentModel = &model;
    // The node keeps what lies on layers that are off: switching one on
    // shows it without drawing the drawable again.
    const KeepFlags keep(*this, kNodeRecording);
    setFlags(kNodeRecording, true);
    record(*held->drawable(), node.id(), model.deviation(), made, nodeExtentsView(view));
  }
  // Stopped halfway: the drawable is drawn again when the view next is.
  if (regenAbort()) {
    m_aborted = true;
    return nullptr;
  }
  return &node.store(std::move(made), view.regenType());
}

const QeGsEntityNode::Cached* QeGsBaseVectorizer::refreshShared(QeGsBaseModel& model, QeGsEntityNode& node,
                                                                const QeGsEntityNode::Cached& shared,
                                                                QeGsViewImpl& view) {
  // A recording the views share, in an update of a view that freezes
  // layers, where something it asked of the view changed: the view keeps
  // its own copy without the frozen layers, and the holder goes per view.
  const std::int32_t index = view.viewIndex();
  if (shared.viewIndex >= 0 || index < 0 || view.frozenLayers().empty() || model.isViewRecordStale(index)) return nullptr;
  QeGsUpdateContext* context = m_updateState ? m_updateState->manager()->context() : nullptr;
  if (!context) return nullptr;
  const QeGsModelViewRecord& record = model.viewRecord(index);
  if (!(record.state & shared.awareness)) return nullptr;
  QeGsEntityNode::Cached refreshed = QeGsEntityNode::filterFrozenLayers(shared, record.frozenLayers);
  if (refreshed.metafile.get() == shared.metafile.get()) return nullptr;
  node.spreadMetafilesPerView(*context);
  return node.setMetafileAt(index, &refreshed);
}

const QeGsEntityNode::Cached* QeGsBaseVectorizer::recordingFor(QeGsEntityNode& node) {
  QeGsViewImpl* bound = view();
  return bound ? recordingOf(node.baseModel(), node, *bound) : nullptr;
}

// What is done with each entity of a walk.
class QeGsBaseVectorizer::Walker {
public:
  virtual ~Walker() = default;
  // The extents of a drawable of the view, as its update gathered them.
  virtual void measured(const QeGeExtents3d& extents) { (void)extents; }
  virtual void visit(const QeOpaqueId& id, bool highlighted, const QeGsEntityNode::Cached& recording) = 0;
  // An entity of a model, whose recording for the view is made.
  virtual void visitNode(QeGsEntityNode& node, const QeGsEntityNode::Cached& recording) {
    visit(node.id(), node.isHighlighted(), recording);
  }
  // A container's entities; false leaves them to the walk, one by one.
  virtual bool visitContainer(QeGsBaseModel& model, QeGsContainerNode& container,
                              const std::vector<QeOpaqueId>& ids) {
    (void)model;
    (void)container;
    (void)ids;
    return false;
  }
  // A drawable without a model, drawn for the walker alone; false has it
  // recorded for the pass and visited.
  virtual bool drawLoose(const QeGiDrawable& drawable) {
    (void)drawable;
    return false;
  }
  // A walk that measures keeps what a derived vectorizer recorded of the
  // drawables without a model; one that shows hands it back instead of
  // drawing them.
  virtual bool measures() const { return false; }
  virtual bool showsPending() const { return false; }
};

void QeGsBaseVectorizer::updateNode(QeGsBaseModel& model, QeGsNode& node, Walker& walker) {
  // A context may switch logging on for several threads: the walk goes on
  // as it was.
  const bool logging = recordsTransforms();
  struct Logging {
    QeGsBaseVectorizer& self;
    bool on;
    ~Logging() {
      if (self.recordsTransforms() != on) self.setRecordTransforms(on);
    }
  } restore{*this, logging};
  QeGsUpdateManager manager(model, QeGsContainerNode::cast(&node), *view(), updateDrawing());
  QeGsUpdateContext context(*this, manager);
  node.updateWithState(context, *this);
  walker.measured(context.settle().extents);
}

void QeGsBaseVectorizer::setCurrentIndirectObject(std::shared_ptr<const QeGiDrawable> object, bool withAccessor) {
  m_indirectObject = std::move(object);
  m_indirectAccessor = withAccessor && m_indirectObject && view() ? view()->indirectAccessor() : nullptr;
}

void QeGsBaseVectorizer::walk(QeGsViewImpl& view, Walker& walker) {
  setView(&view);
  // The metafiler reads the render mode from its context: only once a view
  // is bound.
  m_metafiler.setDrawContext(this);
  // Each model learns how the view stands now; what it kept for the view
  // and asked of what changed goes before anything is replayed.
  view.updateNodes();
  beginViewVectorization();
  m_forceRecordTraits = false;
  m_cachedNode = nullptr;
  m_aborted = false;
  // What the current entry draws, told to the view after it.
  struct Drawn {
    QeGeExtents3d extents;
    std::int32_t lineWeight = 0;
    bool unbounded = false;
    void add(const QeGsEntityNode::Cached& recording) {
      if (recording.extents.isValidExtents()) extents.addExt(recording.extents);
      lineWeight = std::max(lineWeight, recording.lineWeight);
      unbounded |= !recording.infinite.empty();
    }
  } drawn;
  auto entity = [&](QeGsBaseModel& model, const QeOpaqueId& id) {
    if (regenAbort()) {
      m_aborted = true;
      return;
    }
    QeGsNode* node = model.nodeFor(id);
    if (!node || node->kind() != QeGsNodeKind::kEntity) return;
    auto& entityNode = static_cast<QeGsEntityNode&>(*node);
    if (const QeGsEntityNode::Cached* recording = recordingOf(model, entityNode, view)) {
      drawn.add(*recording);
      walker.visitNode(entityNode, *recording);
    }
  };
  // The drawables' nodes first: a container counts the view's reference.
  for (std::size_t i = 0; i < view.drawables().size(); ++i) view.rootNodeOf(i);
  // Entries may be added while the walk draws: iterate over a copy.
  const std::vector<QeGsViewDrawableEntry> entries = view.drawables();
  struct WalkModel {
    QeGsBaseModel*& slot;
    ~WalkModel() { slot = nullptr; }
  } walkModel{m_walkModel};
  for (const QeGsViewDrawableEntry& entry : entries) {
    if (regenAbort()) {
      m_aborted = true;
      break;
    }
    auto* model = dynamic_cast<QeGsBaseModel*>(entry.model);
    walkModel.slot = model;
    drawn = Drawn{};
    const bool cached = model && !entry.persistentId.isNull();
    if (cached) {
      // For its entry the drawing is kept and in the model's own render
      // mode; the flag and the view's mode are as they were after it.
      const KeepFlags keptDrawing(*this, kCachedDeviations);
      setFlags(kCachedDeviations, true);
      const ModelRenderMode ownMode(view, *model);
      applyRenderType(view, model);
      QeGsNode* node = model->nodeFor(entry.persistentId);
      if (!node) continue;
      QeGsContainerNode* container = QeGsContainerNode::cast(node);
      QeGsDrawableSource* source = model->source();
      if (container && !source) continue;
      updateNode(*model, *node, walker);
      if (container) {
        const std::vector<QeOpaqueId> ids = container->entities(*source);
        if (walker.visitContainer(*model, *container, ids)) continue;
        for (const QeOpaqueId& id : ids) entity(*model, id);
      } else {
        entity(*model, entry.persistentId);
      }
      view.noteDrawn(entry, drawn.extents, drawn.lineWeight, drawn.unbounded);
      continue;
    }
    setFlags(kCachedDeviations, false);
    applyRenderType(view, nullptr);
    // Without a model the drawable is drawn for this pass only, unless
    // what was recorded when it was measured stands for it.
    if (!entry.transient) continue;
    if (walker.showsPending()) {
      if (const QeRxObjectPtr pending = view.takePending(entry)) {
        vectorizerHook2(pending.get());
        continue;
      }
    }
    if (walker.drawLoose(*entry.transient)) continue;
    QeGsEntityNode::Cached once;
    record(*entry.transient, QeOpaqueId(), pixelDeviation(view), once);
    walker.measured(once.extents);
    walker.visit(QeOpaqueId(), false, once);
    drawn.add(once);
    if (walker.measures()) keepRecorded(view, entry, once.extents);
    view.noteDrawn(entry, drawn.extents, drawn.lineWeight, drawn.unbounded);
  }
  endViewVectorization();
}

void QeGsBaseVectorizer::display(QeGsViewImpl& view) {
  // Nodes show themselves through the pass's display context.
  class Show : public Walker, public QeGsDisplayContext {
  public:
    Show(QeGsBaseVectorizer& vectorizer, QeGsReplayContext& replay, QeGiConveyorGeometry* destination,
         const QeGsViewImpl& view)
        : QeGsDisplayContext(vectorizer), m_replay(replay), m_destination(destination), m_view(view) {}
    void visit(const QeOpaqueId& id, bool highlighted, const QeGsEntityNode::Cached& recording) override {
      if (!m_destination) return;
      m_replay.setCurrent(id, highlighted);
      m_replay.play(recording, *m_destination, &m_view);
    }
    using QeGsDisplayContext::visitNode;
    void visitNode(QeGsEntityNode& node, const QeGsEntityNode::Cached&) override { QeGsDisplayContext::visitNode(node); }
    void measured(const QeGeExtents3d& box) override {
      if (box.isValidExtents()) extents.addExt(box);
    }
    void play(const QeOpaqueId& id, bool highlighted, const QeGsEntityNode::Cached& recording) override {
      visit(id, highlighted, recording);
    }
    bool showsPending() const override { return true; }
    QeGeExtents3d extents;

  private:
    QeGsReplayContext& m_replay;
    QeGiConveyorGeometry* m_destination;
    const QeGsViewImpl& m_view;
  };
  setView(&view);
  QeGiConveyorGeometry* device = view.device() ? view.device()->displayGeometry(view, m_replay) : nullptr;
  drawViewProperties(view, device);
  QeGiConveyorGeometry* destination = device ? &m_linetypes->begin(*device, m_replay, view) : nullptr;
  Show show(*this, m_replay, destination, view);
  struct Styled {
    QeGsReplayContext& replay;
    ~Styled() { replay.setPlotStyler(nullptr); }
  } styled{m_replay};
  m_replay.setPlotStyler(this);
  try {
    walk(view, show);
    m_replay.setCurrent(QeOpaqueId(), false);
    if (destination) drawViewportBorder(view, *destination);
  } catch (...) {
    if (destination) m_linetypes->end();
    m_replay.setCurrent(QeOpaqueId(), false);
    throw;
  }
  if (destination) m_linetypes->end();
  view.accumulateExtents(show.extents, false);
  if (m_aborted) {
    view.setDrawingAborted();
    return;
  }
  view.clearInvalidMarks();
  view.setValid();
}

namespace {

// Backgrounds of a view on a device that takes what it offers to take
// directly, and the rest as filled geometry: device points go back to the
// world the geometry reads them in.
class ViewBackgroundOutput : public QeGsBackgroundOutput {
public:
  ViewBackgroundOutput(QeGsBackgroundOutput* device, QeGiConveyorGeometry* geometry, QeGsReplayContext& replay,
                       const QeGsViewImpl& view)
      : m_device(device), m_geometry(geometry), m_replay(replay),
        m_toWorld(view.worldToDeviceMatrix().inverse()) {}
  std::uint32_t backgroundFlags() const override {
    return m_geometry ? kOneColorPolygons | kVertexColorPolygons | kImages : deviceFlags();
  }
  void polygon(int count, const QeGePoint3d* points, const QeEntityColor& color) override {
    if (deviceFlags() & kOneColorPolygons) return m_device->polygon(count, points, color);
    const std::vector<QeGePoint3d> world = toWorld(count, points);
    filled(color);
    m_geometry->polygonProc(count, world.data());
  }
  void polygon(int count, const QeGePoint3d* points, const QeEntityColor* colors) override {
    if (deviceFlags() & kVertexColorPolygons) return m_device->polygon(count, points, colors);
    const std::vector<QeGePoint3d> world = toWorld(count, points);
    std::vector<std::int32_t> face(static_cast<std::size_t>(count) + 1);
    face[0] = count;
    for (int i = 0; i < count; ++i) face[static_cast<std::size_t>(i) + 1] = i;
    QeGiVertexData shading;
    shading.trueColors = colors;
    filled(colors[0]);
    m_geometry->shellProc(count, world.data(), count + 1, face.data(), nullptr, nullptr, &shading);
  }
  void image(const QeGePoint3d corners[4], const QeGiRasterImage& image, int columns, int rows) override {
    if (deviceFlags() & kImages) return m_device->image(corners, image, columns, rows);
    place(corners, image, columns, rows, false);
  }
  void imageOnPixels(const QeGePoint3d corners[4], const QeGiRasterImage& image, int columns, int rows) override {
    if (deviceFlags() & kImages) return m_device->image(corners, image, columns, rows);
    place(corners, image, columns, rows, true);
  }

private:
  static constexpr double kMostTiles = 65536.0;
  void place(const QeGePoint3d corners[4], const QeGiRasterImage& image, int columns, int rows, bool onPixels) {
    const double width = image.widthInPixels(), height = image.heightInPixels();
    if (!(width > 0.0 && height > 0.0) || columns < 1 || rows < 1) return;
    // Tiles too many to place one by one are finer than the device shows:
    // the picture is stretched over the grid once.
    if (static_cast<double>(columns) * rows > kMostTiles) columns = rows = 1;
    const std::vector<QeGePoint3d> world = toWorld(4, corners);
    const QeGeVector3d column = (world[1] - world[0]) / columns, row = (world[3] - world[0]) / rows;
    const QeGeVector3d columnDc = (corners[1] - corners[0]) / columns, rowDc = (corners[3] - corners[0]) / rows;
    filled(QeEntityColor(0xC2FFFFFFu));
    for (int c = 0; c < columns; ++c)
      for (int r = 0; r < rows; ++r) {
        QeGePoint3d origin = corners[0] + columnDc * c + rowDc * r;
        // On a whole device pixel: a tenth on, then up to the next one.
        if (onPixels) origin.set(std::ceil(origin.x + 0.1), std::ceil(origin.y + 0.1), origin.z);
        m_geometry->rasterImageProc(origin.transformBy(m_toWorld), column / width, row / height, &image, nullptr, 0,
                                    false, 50.0, 50.0, 0.0);
      }
  }
  std::uint32_t deviceFlags() const { return m_device ? m_device->backgroundFlags() : 0; }
  std::vector<QeGePoint3d> toWorld(int count, const QeGePoint3d* points) const {
    std::vector<QeGePoint3d> world(points, points + count);
    for (QeGePoint3d& p : world) p.transformBy(m_toWorld);
    return world;
  }
  void filled(const QeEntityColor& color) {
    QeGiSubEntityTraitsData traits;
    traits.color = color;
    traits.fillType = kQeGiFillAlways;
    m_replay.setOwnTraits(traits);
  }

  QeGsBackgroundOutput* m_device;
  QeGiConveyorGeometry* m_geometry;
  QeGsReplayContext& m_replay;
  QeGeMatrix3d m_toWorld;
};

}  // namespace

bool QeGsBaseVectorizer::updateProperties(QeGsBackgroundOutput* output, std::uint32_t flags) {
  QeGsViewImpl* bound = view();
  QeGsProperties* properties = bound ? bound->propertiesObject() : nullptr;
  if (!properties) return false;
  properties->display(*bound, this, output, flags);
  return true;
}

void QeGsBaseVectorizer::drawViewProperties(QeGsViewImpl& view, QeGiConveyorGeometry* geometry) {
  QeGsPropertiesPtr properties(view.propertiesObject());
  if (!properties) return;
  constexpr std::uint32_t kAll = QeGsProperties::kViewport | QeGsProperties::kBackground |
                                 QeGsProperties::kVisualStyle | QeGsProperties::kRenderEnvironment |
                                 QeGsProperties::kRenderSettings;
  auto* device = dynamic_cast<QeGsBackgroundOutput*>(view.device());
  ViewBackgroundOutput output(device, geometry, m_replay, view);
  m_replay.setCurrent(QeOpaqueId(), false);
  try {
    // A background or style edited since the last display is read again.
    if (QeGsProperties::Opened opened = properties->underlyingDrawable())
      properties->update(opened.drawable, &view, kAll);
    updateProperties(device || geometry ? &output : nullptr, kAll & ~QeGsProperties::kViewport);
  } catch (const QeError& error) {
    // A damaged background leaves the view without one, not undrawn.
    ++m_drawErrors;
    reportDrawError(properties->heldDrawableId(), error.description());
  }
}

void QeGsBaseVectorizer::drawViewportBorder(QeGsViewImpl& view, QeGiConveyorGeometry& destination) {
  if (!view.isViewportBorderVisible()) return;
  std::uint32_t reference = 0;
  std::int32_t width = 0;
  view.getViewportBorderProperties(reference, width);
  // A system colour reference keeps red in its low byte.
  QeGiSubEntityTraitsData traits;
  traits.color = QeEntityColor(0xC2000000u | ((reference & 0xFF) << 16) | (reference & 0xFF00) |
                               ((reference >> 16) & 0xFF));
  traits.lineWeight = 0;
  traits.lineType = QeOpaqueId();
  // The width stands in entry 0 of the view's lineweight table (or, with
  // plot styles, as a plot-style lineweight at a hundredth of the scale)
  // for the border only.
  double scale = view.lineWeightToDcScale();
  std::vector<std::uint8_t> table = view.lineWeightTable();
  if (plotStyleInUse()) {
    scale = 0.01;
    traits.lineWeight = static_cast<std::int16_t>(width);
  } else {
    if (table.empty()) table.push_back(0);
    table[0] = static_cast<std::uint8_t>(std::clamp(width, 0, 255));
  }
  view.swapLineWeights(scale, table);
  // The border lies on no layer and stands for no drawable: layers off or
  // frozen hide none of it, and what hears of it sees no entity drawing.
  const std::uint32_t savedFlags = flags();
  setFlags(kDrawOffLayers | kDrawFrozenLayers, true);
  QeGiDrawableDesc* const enclosing = currentDrawableDesc();
  QeGiLocalDrawableDesc own;
  own.QeGiDrawableDesc::parent = enclosing;
  setCurrentDrawableDesc(&own);
  auto restore = [&] {
    setCurrentDrawableDesc(enclosing);
    setFlags(flags() & ~savedFlags, false);
    setFlags(savedFlags, true);
    view.swapLineWeights(scale, table);
  };
  try {
    // Device points back into the world the destination takes them from.
    const QeGeMatrix3d toWorld = view.worldToDeviceMatrix().inverse();
    auto outline = [&](const QeGePoint2d* points, std::size_t count) {
      if (count == 0) return;
      std::vector<QeGePoint3d> world;
      world.reserve(count + 1);
      for (std::size_t i = 0; i < count; ++i) {
        QeGePoint3d p(points[i].x, points[i].y, 0.0);
        p.transformBy(toWorld);
        world.push_back(p);
      }
      world.push_back(world.front());
      m_replay.setOwnTraits(traits);
      const auto polyline = [&] {
        destination.polylineProc(static_cast<std::int32_t>(world.size()), world.data(), nullptr, nullptr, -1);
      };
      if (!(flags() & kCachedDeviations)) return polyline();
      // Drawing that is being kept: a derived vectorizer records the
      // border as it records what the nodes draw.
      const QeRxObjectPtr recorded = recordedGeometry();
      polyline();
      resetStateFlag(recorded.get());
      vectorizerHook1(recorded.get());
      vectorizerHook2(recorded.get());
    };
    std::vector<std::int32_t> counts;
    std::vector<QeGePoint2d> points;
    view.viewportClipRegion(counts, points);
    if (counts.empty()) {
      QeGePoint2d lo, hi;
      view.getViewportPoints(lo, hi);
      const QeGePoint2d corners[4] = {lo, QeGePoint2d(hi.x, lo.y), hi, QeGePoint2d(lo.x, hi.y)};
      outline(corners, 4);
    } else {
      std::size_t at = 0;
      for (std::int32_t count : counts) {
        const std::size_t n = static_cast<std::size_t>(std::abs(count));
        if (at + n > points.size()) break;
        outline(points.data() + at, n);
        at += n;
      }
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

void QeGsBaseVectorizer::applyRenderType(const QeGsViewImpl& view, const QeGsBaseModel* model) {
  const QeGsBaseVectorizeDevice* device = view.device();
  const std::int32_t type = model ? model->renderType() : device ? device->defaultRenderType() : 0;
  if (type != m_renderType) setRenderType(type);
}

void QeGsBaseVectorizer::update(QeGsViewImpl& view, bool regenerate) {
  class Measure : public Walker {
  public:
    explicit Measure(QeGsExtAccum& accum) : m_accum(accum) {}
    void visit(const QeOpaqueId&, bool, const QeGsEntityNode::Cached&) override {}
    void measured(const QeGeExtents3d& box) override {
      if (box.isValidExtents()) m_accum.addExtents(box);
    }
    bool measures() const override { return true; }

  private:
    QeGsExtAccum& m_accum;
  };
  view.accumulateExtents(QeGeExtents3d(), false);
  if (!m_viewExtents) m_viewExtents = qegsCreateExtAccum();
  QeGsExtAccum& accum = *m_viewExtents;
  accum.resetExtents(QeGeExtents3d());
  accum.setDrawContext(&m_replay);
  // However the pass ends the view knows what it measured, not what an
  // earlier pass did.
  struct Settle {
    QeGsViewImpl& view;
    QeGsExtAccum& accum;
    ~Settle() {
      QeGeExtents3d extents;
      try {
        if (!accum.getExtents(extents)) extents = QeGeExtents3d();
      } catch (...) {
        extents = QeGeExtents3d();
      }
      view.accumulateExtents(extents.isValidExtents() ? extents : QeGeExtents3d(), false);
    }
  } settle{view, accum};
  if (!regenerate) {
    measureView(view, accum);
    return;
  }
  Measure measure(accum);
  walk(view, measure);
}

void QeGsBaseVectorizer::measureView(QeGsViewImpl& view, QeGsExtAccum& accum) {
  setView(&view);
  m_metafiler.setDrawContext(this);
  beginViewVectorization();
  m_forceRecordTraits = false;
  m_cachedNode = nullptr;
  m_aborted = false;
  const QeGiRestore<QeGsBaseModel*> walkModel(m_walkModel);
  const std::int32_t index = view.viewIndex();
  // The drawables' nodes first: a container measured for the view counts
  // the view's reference, as one shown does.
  for (std::size_t i = 0; i < view.drawables().size(); ++i) view.rootNodeOf(i);
  // Entries may be added while drawables draw: iterate over a copy.
  const std::vector<QeGsViewDrawableEntry> entries = view.drawables();
  for (const QeGsViewDrawableEntry& entry : entries) {
    if (regenAbort()) {
      m_aborted = true;
      break;
    }
    auto* model = dynamic_cast<QeGsBaseModel*>(entry.model);
    QeGsNode* node = model && !entry.persistentId.isNull() ? model->nodeFor(entry.persistentId) : nullptr;
    QeGsContainerNode* container = QeGsContainerNode::cast(node);
    m_walkModel = model;
    if (container && vectorizerQuery3() && (container->nodeFlags() & QeGsContainerNode::kMeasuredFromEntities) &&
        !container->measure(index).current) {
      measureFromEntities(view, *container, accum);
      continue;
    }
    const KeepFlags keep(*this, kCachedDeviations);
    setFlags(kCachedDeviations, false);
    applyRenderType(view, nullptr);
    if (!node) {
      if (entry.transient)
        keepRecorded(view, entry, measureDrawable(*entry.transient, QeOpaqueId(), pixelDeviation(view), accum));
      continue;
    }
    QeGsDrawableSource* source = model->source();
    if (!source) continue;
    // A container draws as its entities.
    const std::vector<QeOpaqueId> ids = container ? container->entities(*source)
                                                  : std::vector<QeOpaqueId>{entry.persistentId};
    QeGeExtents3d drawn;
    for (const QeOpaqueId& id : ids) {
      if (regenAbort()) {
        m_aborted = true;
        break;
      }
      const std::unique_ptr<QeGsDrawableSource::Held> held = source->open(id);
      if (!held || !held->drawable()) continue;
      const QeGeExtents3d box = measureDrawable(*held->drawable(), id, model->deviation(), accum);
      if (box.isValidExtents()) drawn.addExt(box);
    }
    keepRecorded(view, entry, drawn);
  }
  endViewVectorization();
}

QeGeExtents3d QeGsBaseVectorizer::measureDrawable(const QeGiDrawable& drawable, const QeOpaqueId& id,
                                                  double deviation, QeGsExtAccum& accum) {
  QeGsEntityNode::Cached once;
  record(drawable, id, deviation, once);
  if (once.extents.isValidExtents()) accum.addExtents(once.extents);
  return once.extents;
}

void QeGsBaseVectorizer::keepRecorded(QeGsViewImpl& view, const QeGsViewDrawableEntry& entry,
                                      const QeGeExtents3d& drawn) {
  QeRxObjectPtr recorded = recordedGeometry();
  if (!recorded) return;
  // A measure cut short says nothing of where the entry lies now.
  const bool aborted = regenAbort();
  view.notePending(entry, std::move(recorded), aborted ? nullptr : &drawn);
}

void QeGsBaseVectorizer::measureFromEntities(QeGsViewImpl& view, QeGsContainerNode& container, QeGsExtAccum& accum) {
  QeGsBaseModel& model = container.baseModel();
  QeGsDrawableSource* source = model.source();
  if (!source) return;
  const std::int32_t index = view.viewIndex();
  const std::uint32_t asked = container.measure(index).awareness;
  const QeGiRestore<QeGsBaseModel*> current(m_currentModel);
  m_currentModel = &model;
  const KeepFlags keep(*this, kNodeRecording | kExtentsFromEntities);
  setFlags(kNodeRecording | kExtentsFromEntities, true);
  const ModelRenderMode mode(view, model);
  applyRenderType(view, &model);
  // Where the entities drew infinite lines and left layers the view
  // freezes out, the pass measures them as if no layer were frozen.
  struct Frozen {
    QeGsViewImpl& view;
    std::vector<QeOpaqueId> held;
    bool swapped = false;
    ~Frozen() {
      if (swapped) view.swapFrozenLayersForPass(held);
    }
  } frozen{view, {}};
  constexpr std::uint32_t kBoth = kInfiniteLines | kLayerInvisible;
  if ((asked & kBoth) == kBoth) {
    view.swapFrozenLayersForPass(frozen.held);
    frozen.swapped = true;
  }
  // Where infinite lines are measured again, a derived vectorizer's
  // modelling matrix is kept across the measure.
  struct Modelling {
    QeGsBaseVectorizer* self = nullptr;
    QeGeMatrix3d saved;
    ~Modelling() {
      if (self) self->vectorizerHook10(saved);
    }
  } modelling;
  if (asked & kInfiniteLines) {
    vectorizerQuery4(modelling.saved);
    modelling.self = this;
  }
  const NodeExtents extents(*this);
  QeGsExtAccum& collected = *extents;
  collected.resetExtents(QeGeExtents3d());
  collected.setDrawContext(&m_replay);
  collected.setDeviation(std::vector<double>(5, model.deviation()));
  // What a derived vectorizer draws through the vectorizer beside it, and,
  // where entities are drawn again, through an output geometry of its own,
  // counts in the container's extents; the outputs lead where they led.
  struct Attached {
    QeGiConveyorInput& input;
    std::vector<std::pair<QeGiConveyorOutput*, QeGiConveyorGeometry*>> outputs;
    void attach(QeGiConveyorOutput& output) {
      outputs.emplace_back(&output, &output.destGeometry());
      input.addSourceNode(output);
    }
    ~Attached() {
      for (auto it = outputs.rbegin(); it != outputs.rend(); ++it) {
        input.removeSourceNode(*it->first);
        it->first->setDestGeometry(*it->second);
      }
    }
  } attached{collected.input(), {}};
  if (QeGiConveyorOutput* secondary = secondaryOutput()) attached.attach(*secondary);
  if ((asked & kInfiniteLines) && &outputGeometry() != &output()) attached.attach(outputGeometry());
  std::int32_t widest = 0;
  // A copy: drawing may reach the source again.
  const std::vector<QeOpaqueId> ids = container.entities(*source);
  for (const QeOpaqueId& id : ids) {
    if (regenAbort()) {
      m_aborted = true;
      break;
    }
    QeGsNode* node = model.findNode(id);
    if (node && node->kind() != QeGsNodeKind::kEntity) continue;
    const QeGsEntityNode::Cached* kept =
        node ? static_cast<QeGsEntityNode*>(node)->metafileFor(index, view.regenType()) : nullptr;
    if (kept && !(kept->awareness & kInfiniteLines)) {
      if (kept->extents.isValidExtents()) collected.addExtents(kept->extents);
      widest = std::max(widest, kept->lineWeight);
      continue;
    }
    // What the view shows of it is measured again: its recording, or the
    // drawable drawn anew where that left layers out or there is none.
    QeGsEntityNode::Cached drawn;
    if (!kept || (kept->awareness & kLayerInvisible)) {
      const std::unique_ptr<QeGsDrawableSource::Held> held = source->open(id);
      if (!held || !held->drawable()) continue;
      record(*held->drawable(), id, model.deviation(), drawn);
      kept = &drawn;
    }
    widest = std::max(widest, kept->lineWeight);
    const PlayingOffLayers offLayers(m_replay);
    m_replay.play(*kept, collected, nodeExtentsView(view));
  }
  QeGeExtents3d box;
  collected.getExtents(box);
  container.remeasure(index, box, std::max(widest, collected.maxLineweightUsed()));
  if (box.isValidExtents()) accum.addExtents(box);
}

bool QeGsBaseVectorizer::modelsValidForView(const QeGsViewImpl& view) const {
  if (flags() & kMeasuringExtents) return false;
  std::vector<const QeGsBaseModel*> seen;
  for (const QeGsViewDrawableEntry& entry : view.drawables()) {
    const auto* model = dynamic_cast<const QeGsBaseModel*>(entry.model);
    if (!model || std::find(seen.begin(), seen.end(), model) != seen.end()) continue;
    if (model->isViewRecordStale(view.viewIndex())) return false;
    seen.push_back(model);
  }
  return true;
}

void QeGsBaseVectorizer::setVisualStyleById(const QeOpaqueId& id) {
  QeGsViewImpl* bound = view();
  if (!bound) return;
  bound->setKind4Value(id);
  QeGsProperties* properties = bound->propertiesObject();
  if (QeGsPropertiesPtr style = properties ? properties->propertiesOfKind(QeGsProperties::kVisualStyle)
                                           : QeGsPropertiesPtr())
    style->display(*bound, this, nullptr, QeGsProperties::kVisualStyle);
}

bool QeGsBaseVectorizer::computeViewExtents(QeGsViewImpl& view, QeGeExtents3d& eyeExtents) {
  {
    const KeepFlags keep(*this, ~std::uint32_t{0});
    setFlags(~std::uint32_t{0}, false);
    setFlags(std::uint32_t{kMeasuringExtents} | std::uint32_t{kDrawOffLayers}, true);
    setView(&view);
    // What the models kept for the view and no longer matches it goes
    // first: a container's entities measured from what they keep keep
    // nothing stale.
    view.updateNodes();
    update(view, false);
  }
  QeGeExtents3d world;
  view.storedExtents(world);
  if (!world.isValidExtents()) return false;
  eyeExtents = qegsTransformedBox(world, view.viewingMatrix());
  const QeGeVector3d size = eyeExtents.maxPoint() - eyeExtents.minPoint();
  return size.x + size.y + size.z > QeGeContext::gTol.equalPoint();
}

namespace {

// The replay of a selection: it tells the selection node which entity is
// being tested.
class SelectReplay : public QeGsReplayContext, public QeGiSelectContext {
public:
  using QeGsReplayContext::QeGsReplayContext;
  QeGiDrawableDesc* currentDrawableDesc() const override { return m_desc; }
  const QeGiPathNode* currentGiPath() const override {
    if (m_desc) m_desc->setSelectionMarker(effectiveTraits().selectionMarker);
    return m_desc;
  }
  std::int32_t viewRenderMode() const override { return renderMode(); }
  void setDesc(QeGiLocalDrawableDesc* desc) { m_desc = desc; }

private:
  QeGiLocalDrawableDesc* m_desc = nullptr;
};

// The entities that name themselves, each once and in the order told.
class CollectTop : public QeGiSelectReactor {
public:
  std::uint32_t selected(const QeGiPathNode& path, const QeGiViewport&) override {
    const QeGiPathNode* top = &path;
    while (top->parent()) top = top->parent();
    add(top->persistentDrawableId());
    return 0;
  }
  void selectedByDescriptor(QeGiDrawableDesc& desc) override {
    const QeGiDrawableDesc* top = &desc;
    while (top->parent) top = top->parent;
    add(top->persistentId);
  }
  std::vector<QeOpaqueId> hits;

private:
  void add(const QeOpaqueId& id) {
    if (id.isNull()) return;
    if (std::none_of(hits.begin(), hits.end(), [&](const QeOpaqueId& h) { return h.stub() == id.stub(); }))
      hits.push_back(id);
  }
};

}  // namespace

std::vector<QeOpaqueId> QeGsBaseVectorizer::select(QeGsViewImpl& view, const QeGePoint2d& first,
                                                   const QeGePoint2d* second) {
  CollectTop collect;
  if (second) {
    const QeGePoint2d corners[2] = {first, *second};
    select(view, corners, 2, QeGiSelectProc::kCrossing, collect);
  } else {
    select(view, &first, 1, QeGiSelectProc::kCrossing, collect);
  }
  return collect.hits;
}

void QeGsBaseVectorizer::select(QeGsViewImpl& view, const QeGePoint2d* points, int count, std::int32_t mode,
                                QeGiSelectReactor& reactor) {
  if (!points || count < 1) throw QeError(eQeInvalidInput);
  std::vector<QeGePoint2d> device(points, points + count);
  if (count == 1) device.emplace_back(points[0].x + 1.0, points[0].y + 1.0);
  // The node tests in eye coordinates (z the depth), a perspective view's
  // after its perspective: there the device points stand where the display
  // put what they pick.
  const bool perspective = view.isPerspective();
  const QeGeMatrix3d toEye =
      perspective ? view.perspectiveMatrix() * view.viewingMatrix() : view.viewingMatrix();
  const QeGeMatrix3d deviceToEye = toEye * view.worldToDeviceMatrix().inverse();
  std::vector<QeGePoint2d> eye;
  eye.reserve(device.size());
  for (const QeGePoint2d& p : device) {
    QeGePoint3d e(p.x, p.y, 0.0);
    e.transformBy(deviceToEye);
    eye.emplace_back(e.x, e.y);
  }

  // Counts what the selection node reports, to tell whether a drawable was hit.
  class CountingReactor : public QeGiSelectReactor {
  public:
    explicit CountingReactor(QeGiSelectReactor& to) : m_to(to) {}
    std::uint32_t selected(const QeGiPathNode& path, const QeGiViewport& viewport) override {
      ++reports;
      return m_to.selected(path, viewport);
    }
    void selectedByDescriptor(QeGiDrawableDesc& desc) override {
      ++reports;
      m_to.selectedByDescriptor(desc);
    }
    std::size_t reports = 0;

  private:
    QeGiSelectReactor& m_to;
  };

  class Pick : public Walker, public QeGsNodeSelector {
  public:
    Pick(QeGsBaseVectorizer& vectorizer, QeGsViewImpl& view, const std::vector<QeGePoint2d>& device,
         std::int32_t mode, QeGiSelectReactor& reactor, const std::vector<QeGePoint2d>& eye, const QeGeMatrix3d& toEye)
        : m_vectorizer(vectorizer), m_view(view), m_device(device), m_reactor(reactor), m_replay(vectorizer),
          m_perspective(view.isPerspective()),
          m_curves(m_perspective ? qegiCreateThroughClass<QeGiPerspectivePreprocessor>(
                                       kQeGiClassPerspectivePreprocessor)
                                 : QeSmartPtr<QeGiPerspectivePreprocessor>()),
          m_xform(qegiCreateThroughClass<QeGiXform>(kQeGiClassXform)),
          m_node(qegiCreateThroughClass<QeGiSelectProc>(kQeGiClassSelectProc)),
          m_ownNode(dynamic_cast<const QeGiSelectProcImpl*>(m_node.get())) {
      const std::vector<double> deviation(5, vectorizer.pixelDeviation(view));
      m_xform->setTransform(toEye);
      m_node->setDrawContext(&m_replay);
      m_node->setPickArea(eye.data(), static_cast<std::int32_t>(eye.size()), mode, &m_reactor);
      m_node->setDeviationValues(deviation);
      m_node->input().addSourceNode(m_xform->output());
      if (m_perspective) {
        // A perspective bends curves: they reach it as the polylines they
        // are drawn as.
        m_curves->setDrawContext(&m_replay);
        m_curves->setDeviationValues(deviation);
        m_xform->input().addSourceNode(m_curves->output());
        m_curves->input().addSourceNode(m_entry);
      } else {
        m_xform->input().addSourceNode(m_entry);
      }
      m_vectorizer.m_selectionNode = m_node.get();
    }
    ~Pick() override {
      m_vectorizer.m_selectionNode = nullptr;
      if (m_perspective) {
        m_curves->input().removeSourceNode(m_entry);
        m_xform->input().removeSourceNode(m_curves->output());
      } else {
        m_xform->input().removeSourceNode(m_entry);
      }
      m_node->input().removeSourceNode(m_xform->output());
    }
    // Nothing reaches a pick as a recording of its own: drawables without a
    // model are drawn directly.
    void visit(const QeOpaqueId&, bool, const QeGsEntityNode::Cached&) override {}
    void visitNode(QeGsEntityNode& node, const QeGsEntityNode::Cached&) override { selectNode(node); }
    void selectNode(QeGsEntityNode& node) {
      const std::uint32_t flags = node.nodeFlags();
      if ((flags & QeGsEntityNode::kSkippedBySelection) && !(flags & QeGsEntityNode::kSelectedAnyway)) return;
      node.select(*this);
    }

    // QeGsNodeSelector
    const QeGsViewImpl& selectingView() const override { return m_view; }
    bool selectsGeometry() const override { return true; }
    std::uint32_t beginSelected(QeGiLocalDrawableDesc& desc, const QeGiDrawable& drawable) override {
      m_replay.setDesc(&desc);
      m_reportsBefore = m_reactor.reports;
      m_hitsBefore = hitCount();
      ++m_vectorizer.m_selectionTests;
      return m_vectorizer.setAttributesOf(&drawable);
    }
    void reportSelected() override {
      QeGiLocalDrawableDesc* desc = static_cast<QeGiLocalDrawableDesc*>(m_replay.currentDrawableDesc());
      if (!desc) return;
      if (m_reactor.selected(*desc, m_vectorizer.viewport()) & QeGiSelectReactor::kNoPaths)
        m_reactor.selectedByDescriptor(*desc);
    }
    bool playSelected(const QeGsEntityNode::Cached& recording) override {
      m_replay.play(recording, m_entry.destGeometry(), &m_view);
      m_node->endDrawable(0);
      m_ended = true;
      return m_reactor.reports != m_reportsBefore || hitCount() != m_hitsBefore;
    }
    void endSelected() override {
      if (!m_ended) m_node->endDrawable(0);
      m_vectorizer.noteSelectionStop(m_replay.currentDrawableDesc());
      m_ended = false;
      m_replay.setDesc(nullptr);
    }
    void drawAfresh(QeGsEntityNode& node, const QeGiDrawable& drawable) override {
      struct Model {
        QeGsBaseModel*& slot;
        QeGsBaseModel* outer;
        ~Model() { slot = outer; }
      } model{m_vectorizer.m_currentModel, m_vectorizer.m_currentModel};
      m_vectorizer.m_currentModel = &node.baseModel();
      drawDirectly(drawable, node.id(), node.baseModel().deviation());
    }
    bool drawLoose(const QeGiDrawable& drawable) override {
      drawDirectly(drawable, QeOpaqueId(), m_vectorizer.pixelDeviation(m_view));
      return true;
    }
    // What the vectorizer draws goes into the selection chain instead of
    // its metafiler, and the chain reads the drawable drawn, its path
    // included, from the vectorizer.
    void drawDirectly(const QeGiDrawable& drawable, const QeOpaqueId& id, double deviation) {
      class Redirect {
      public:
        Redirect(Pick& pick) : m_pick(pick) {
          QeGsBaseVectorizer& v = pick.m_vectorizer;
          v.m_metafiler.input().removeSourceNode(v.drawnOutput());
          pick.head().input().addSourceNode(v.drawnOutput());
          pick.bindContext(&v);
        }
        ~Redirect() {
          QeGsBaseVectorizer& v = m_pick.m_vectorizer;
          m_pick.bindContext(&m_pick.m_replay);
          m_pick.head().input().removeSourceNode(v.drawnOutput());
          v.m_metafiler.input().addSourceNode(v.drawnOutput());
        }

      private:
        Pick& m_pick;
      };
      ++m_vectorizer.m_selectionTests;
      QeString failure;
      bool drawn = true;
      {
        Redirect redirect(*this);
        drawn = m_vectorizer.drawOnce(drawable, deviation, failure);
        m_node->endDrawable(0);
      }
      if (!drawn) m_vectorizer.drawFailed(id, failure);
    }
    // Only what the container's index finds near the points is tested, in
    // drawing order; entities without a box (infinite lines) always are.
    bool visitContainer(QeGsBaseModel& model, QeGsContainerNode& container,
                        const std::vector<QeOpaqueId>& ids) override {
      std::vector<const QeGsEntityNode::Cached*> recordings(ids.size(), nullptr);
      for (std::size_t i = 0; i < ids.size(); ++i) {
        QeGsNode* node = model.nodeFor(ids[i]);
        if (node && node->kind() == QeGsNodeKind::kEntity)
          recordings[i] = m_vectorizer.recordingOf(model, static_cast<QeGsEntityNode&>(*node), m_view);
      }
      const QeSiSpatialIndex* index = container.spatialIndex(m_view.viewIndex());
      if (!index) {
        std::vector<QeGeExtents3d> boxes(ids.size());
        for (std::size_t i = 0; i < ids.size(); ++i)
          if (recordings[i] && recordings[i]->infinite.empty()) boxes[i] = recordings[i]->extents;
        index = &container.buildSpatialIndex(m_view.viewIndex(), boxes);
      }
      struct Near : QeSiVisitor {
        void visit(QeSiEntity* entity, bool) override {
          found.push_back(static_cast<QeGsContainerNode::Indexed*>(entity)->order);
        }
        std::vector<std::size_t> found;
      } near;
      QeGeExtents3d all;
      if (index->extents(all)) {
        QeGsQueryShapeHolder holder;
        index->query(viewQueryShape(holder, m_view, all, static_cast<int>(m_device.size()), m_device.data()), near);
      }
      for (std::size_t i = 0; i < ids.size(); ++i)
        if (recordings[i] && !recordings[i]->infinite.empty()) near.found.push_back(i);
      std::sort(near.found.begin(), near.found.end());
      near.found.erase(std::unique(near.found.begin(), near.found.end()), near.found.end());
      for (std::size_t i : near.found) {
        if (m_vectorizer.regenAbort()) break;
        selectNode(static_cast<QeGsEntityNode&>(*model.nodeFor(ids[i])));
      }
      return true;
    }
    void finish() { m_node->endDrawable(QeGiSelectProc::kEndOfSelection); }

  private:
    QeGiConveyorNode& head() const {
      return m_perspective ? static_cast<QeGiConveyorNode&>(*m_curves) : static_cast<QeGiConveyorNode&>(*m_xform);
    }
    void bindContext(QeGiConveyorContext* context) {
      m_node->setDrawContext(context);
      if (m_perspective) m_curves->setDrawContext(context);
    }

    // The hit paths the program's own node keeps so far (a node of another
    // class reports its hits at once).
    std::size_t hitCount() const { return m_ownNode ? m_ownNode->hits().size() : 0; }

    QeGsBaseVectorizer& m_vectorizer;
    QeGsViewImpl& m_view;
    const std::vector<QeGePoint2d>& m_device;
    CountingReactor m_reactor;
    std::size_t m_reportsBefore = 0;
    std::size_t m_hitsBefore = 0;
    bool m_ended = false;
    SelectReplay m_replay;
    QeGiConveyorEntryPoint m_entry;
    const bool m_perspective;
    QeSmartPtr<QeGiPerspectivePreprocessor> m_curves;
    QeSmartPtr<QeGiXform> m_xform;
    QeSmartPtr<QeGiSelectProc> m_node;
    const QeGiSelectProcImpl* m_ownNode;
  };
  // The node reads the view's render mode as it is bound.
  setView(&view);
  struct Stopped {
    QeGsBaseVectorizer& self;
    ~Stopped() { self.setFlags(kSelectionStopped, false); }
  } stopped{*this};
  setFlags(kSelectionStopped, false);
  Pick pick(*this, view, device, mode, reactor, eye, toEye);
  walk(view, pick);
  pick.finish();
}

// ---------------------------------------------------------------------------
// Vectorize views and devices.

bool qegsDrawsOnLayers(const QeGsEntityNode::Cached& recording, const std::vector<QeOpaqueId>& sortedLayers) {
  if (recording.metafile && metafileNamesLayers(*recording.metafile, sortedLayers)) return true;
  return std::any_of(recording.infinite.begin(), recording.infinite.end(),
                     [&](const QeGsEntityNode::Cached::Infinite& line) {
                       return layerListed(line.traits.layer, sortedLayers);
                     });
}

// One pass's vectorizer, given back however the pass ends.
class QeGsVectorizeView::Lease {
public:
  Lease(QeGsVectorizeView& view, bool forUpdate) : m_view(view), m_vectorizer(view.getVectorizer(forUpdate)) {}
  ~Lease() {
    if (!m_vectorizer) return;
    m_vectorizer->setPassNumber(0);
    if (QeGsBaseVectorizeDevice* device = m_view.device()) device->endPass();
    m_view.releaseVectorizer(m_vectorizer);
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  QeGsBaseVectorizer* operator->() const { return m_vectorizer; }
  explicit operator bool() const { return m_vectorizer != nullptr; }

private:
  QeGsVectorizeView& m_view;
  QeGsBaseVectorizer* m_vectorizer;
};

QeGsBaseVectorizer* QeGsVectorizeView::getVectorizer(bool) {
  auto* device = dynamic_cast<QeGsVectorizeDevice*>(this->device());
  if (!device || m_lent) return nullptr;
  m_lent = device->newVectorizer();
  return m_lent.get();
}

void QeGsVectorizeView::releaseVectorizer(QeGsBaseVectorizer* vectorizer) {
  if (vectorizer == m_lent.get()) m_lent.reset();
}

bool QeGsVectorizeView::drawsOnItsDevice() const { return dynamic_cast<QeGsVectorizeDevice*>(device()) != nullptr; }

bool QeGsVectorizeView::update() {
  if (!drawsOnItsDevice()) return false;
  updateFrozen();
  if (isValid()) return true;
  return redraw();
}

bool QeGsVectorizeView::redraw() {
  Lease vectorizer(*this, true);
  if (!vectorizer) return false;
  if (QeGsBaseVectorizeDevice* device = this->device()) vectorizer->setPassNumber(device->takePassNumber());
  vectorizer->display(*this);
  return true;
}

QeGiContext* QeGsVectorizeView::userGiContext() {
  if (QeGiContext* stored = QeGsViewImpl::userGiContext()) return stored;
  Lease vectorizer(*this, false);
  return vectorizer ? vectorizer->giContext() : nullptr;
}

QeGiLinetyper* QeGsBaseViewVectorizer::linetyper() {
  QeGiLinetypeRedir* redirector = linetypeRedirector();
  return redirector ? redirector->currentLinetyper() : nullptr;
}

QeRxClass* QeGsViewVectorizerObject::classDescriptor() const {
  if (QeRxClass* own = qegsModuleClass(u"QeGsViewImpl")) return own;
  return QeRxObject::classDescriptor();
}

QeRxObject* QeGsViewVectorizerObject::queryProtocol(const QeRxClass* pClass) const {
  if (QeRxObject* answer = QeRxQueryOwnProtocol(this, qegsModuleClass(u"QeGsViewImpl"), pClass)) return answer;
  return QeRxObject::queryProtocol(pClass);
}

QeRxObjectPtr qegsNewViewVectorizer() {
  return QeRxObjectPtr(static_cast<QeRxObject*>(new QeRxObjectImpl<QeGsViewVectorizerObject>()), kQeAdoptRef);
}

void QeGsVectorizeView::selectWithPoints(const QeGePoint2d* points, int count, QeGiSelectReactor& reactor,
                                         std::int32_t mode) {
  if (!isValid())
    if (QeGsBaseVectorizeDevice* device = this->device(); device && device->needsRefresh()) deviceRefresh();
  Lease vectorizer(*this, false);
  if (vectorizer) vectorizer->select(*this, points, count, mode, reactor);
}

bool QeGsVectorizeView::collectExtents(QeGeExtents3d& extents) {
  QeGsBaseVectorizeDevice* device = drawsOnItsDevice() ? this->device() : nullptr;
  if (device && !device->isValidDevice() && device->needsRefresh()) deviceRefresh();
  if (device) {
    const bool wasValid = device->isValidDevice();
    {
      Lease vectorizer(*this, false);
      if (vectorizer) vectorizer->update(*this);
    }
    if (wasValid) {
      device->clearInvalidRects();
      device->setDeviceFlags(device->deviceFlags() & ~std::uint32_t(QeGsBaseVectorizeDevice::kInvalidDevice));
    }
  }
  return QeGsViewImpl::collectExtents(extents);
}

QeGsVectorizeDevice::QeGsVectorizeDevice() { qegsObtainModule(); }

QeGsVectorizeDevice::~QeGsVectorizeDevice() {
  try {
    qegsReleaseModule();
  } catch (const QeError&) {
    // A module stopped under the device has nothing left to release.
  }
}

void QeGsVectorizeDevice::update() {
  // Every view a rectangle touches is found before any view draws and
  // takes the rectangles within it.
  std::vector<QeGsVectorizeView*> invalid;
  for (int i = 0; i < numViews(); ++i) {
    auto* view = dynamic_cast<QeGsVectorizeView*>(viewAt(i));
    if (!view || !view->isVisible()) continue;
    view->updateFrozen();
    if (!view->isValid()) invalid.push_back(view);
  }
  for (QeGsVectorizeView* view : invalid) view->redraw();
  clearInvalidRects();
}
