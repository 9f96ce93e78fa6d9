/*
 * Draws for one bound view, or for none, in which case a dummy viewport or the base vectorizer
 * answers instead. setView binds the view and drops cached state; beginViewVectorization then
 * takes over context, matrices, deviations, plot style type and visual style, and
 * endViewVectorization gives the context back. In between, changes of traits settle linetype, fill
 * and colour, and pushes and pops of model transforms are handed on to the linetype redirector and
 * the embranchment. Many getters also set bits in m_dependencies, a record of what the drawing has
 * asked of the view.
 */
#include "graphics/gs/QeGiBaseVectorizerImpl.h"

#include <algorithm>
#include <cmath>

#include "graphics/gi/QeGiContext.h"
#include "graphics/gi/QeGiContextualColors.h"
#include "graphics/gi/QeGiBackground.h"
#include "graphics/gi/QeGiViewportDraw.h"
#include "graphics/gi/QeGiVisualStyle.h"
#include "graphics/gi/plot/QeGiPlotStyleData.h"
#include "graphics/gs/QeGsViewImpl.h"
#include "kernel/QeError.h"

namespace {

// Method bytes, held in the top byte of a raw colour. The two index methods keep a palette index
// in the low 16 bits; an RGB colour keeps red in bits 16 to 23, green in 8 to 15 and blue in 0 to
// 7.
constexpr std::uint8_t kMethodRgb = 0xC2;
constexpr std::uint8_t kMethodIndex = 0xC3;
constexpr std::uint8_t kMethodForeground = 0xC5;
constexpr std::uint8_t kMethodIndexAlt = 0xC7;
constexpr std::uint8_t kMethodNone = 0xC4;

// What the viewport queries answer while no view is bound: the view of a
// draw that has none, as the base vectorizer hands out.
const QeGiViewport& unbound() { return qegiDummyViewport(); }

QeGeMatrix3d worldToEye(const QeGsViewImpl* view) {
  return view ? view->viewingMatrix() : unbound().getWorldToEyeTransform();
}

QeGeMatrix3d eyeToWorld(const QeGsViewImpl* view) {
  return view ? view->eyeToWorldMatrix() : unbound().getEyeToWorldTransform();
}

// The top byte is masked off so that entries compare equal to plain 0xRRGGBB values. An index past
// the end throws, which applyPlotStyle relies on to leave an object unstyled.
std::uint32_t paletteEntry(const std::vector<std::uint32_t>& palette, std::uint32_t index) {
  if (index >= palette.size()) throw QeError_InvalidIndex();
  return palette[index] & 0xFFFFFFu;
}

// 0xRRGGBB of a colour, palette colours through the palette.
std::uint32_t rgbOf(const QeEntityColor& color, const std::vector<std::uint32_t>& palette) {
  const std::uint8_t method = color.colorMethod();
  if (method == kMethodIndex || method == kMethodIndexAlt) return paletteEntry(palette, color.rawColor() & 0xFFFFu);
  return color.rawColor() & 0xFFFFFFu;
}

}  // namespace

// Resolves a plot style against an object's traits in a fixed order: colour, screening towards the
// background, gray, then lineweight and fill. The palette needs at least one entry even when
// nothing is screened, because entry 0 is read first as the background.
QeGsPlotStyleData qegsEffectivePlotStyle(const QeGsPlotStyleData& style, const QeGiSubEntityTraitsData& traits,
                                         const std::vector<std::uint32_t>& palette) {
  QeGsPlotStyleData result = style;
  const std::uint32_t background = paletteEntry(palette, 0);
  std::uint32_t rgb;
  if (style.color.rawColor() != QeGsPlotStyleData::kObjectColor) {
    rgb = rgbOf(style.color, palette);
    // A style colour that would vanish on the background is turned over, but just for pure white
    // and pure black: white on white becomes black. Other backgrounds, and colours taken from the
    // object, are left alone.
    if (rgb == background) {
      if (background == 0xFFFFFFu)
        rgb = 0;
      else if (background == 0)
        rgb = 0xFFFFFFu;
    }
  } else {
    rgb = rgbOf(traits.color, palette);
  }
  int channels[3] = {static_cast<int>(rgb >> 16) & 0xFF, static_cast<int>(rgb >> 8) & 0xFF,
                     static_cast<int>(rgb) & 0xFF};
  // Percentage of the colour kept over the background; 100 and more changes nothing. With
  // screening 50, a channel of 0 on a background of 255 gives scaled = -12750, floor(-127.5 + 0.5)
  // = -127, and so 128. The values are unsigned 16-bit, so a style that was given -1 holds 65535
  // here and is not screened.
  const int screening = style.values[QeGsPlotStyleData::kScreening];
  if (screening < 100) {
    for (int k = 0; k < 3; ++k) {
      const int b = static_cast<int>(background >> (16 - 8 * k)) & 0xFF;
      if (screening <= 0) {
        channels[k] = b;
      } else {
        // Rounded half up, for differences of either sign.
        const int scaled = screening * (channels[k] - b);
        channels[k] = b + static_cast<int>(std::floor(scaled / 100.0 + 0.5));
      }
    }
  }
  // Comes after screening, so the screened colour is what turns gray. The weights add up to 100,
  // which keeps the result within 0 to 255: pure red gives 30 * 255 / 100 = 76.
  if (style.flags & QeGsPlotStyleData::kGrayscale) {
    const int gray = (30 * channels[0] + 59 * channels[1] + 11 * channels[2]) / 100;
    channels[0] = channels[1] = channels[2] = gray;
  }
  rgb = static_cast<std::uint32_t>(channels[0] << 16 | channels[1] << 8 | channels[2]);
  result.color = QeEntityColor(static_cast<std::uint32_t>(kMethodRgb) << 24 | rgb);
  // Tests the final colour, after screening and gray, and overrides whatever the incoming flag
  // said.
  if (rgb != 0xFFFFFFu)
    result.flags |= QeGsPlotStyleData::kNotWhite;
  else
    result.flags &= ~QeGsPlotStyleData::kNotWhite;
  // A negative lineweight leaves the choice to the object, whose weight is in hundredths: 25
  // becomes 0.25.
  if (result.lineweight < 0.0) result.lineweight = traits.lineWeight / 100.0;
  // A style's fill pattern applies to filled objects alone. Those whose style leaves the fill to
  // the object come out solid, so a filled object never ends with kObjectFill.
  std::uint16_t& fill = result.values[QeGsPlotStyleData::kFillStyle];
  if (traits.fillType != 1)
    fill = QeGsPlotStyleData::kObjectFill;
  else if (fill == QeGsPlotStyleData::kObjectFill)
    fill = QeGsPlotStyleData::kSolidFill;
  return result;
}

// ---------------------------------------------------------------------------

QeGsVisualStyleLook qegsVisualStyleLook(const QeGiVisualStyle& style, std::uint32_t background) {
  // Method byte of an edge colour that says no colour; such an edge colour is ignored even when
  // the modifier bit asks for it.
  constexpr std::uint32_t kNone = 0xC8;
  const QeGiFaceStyle& face = style.faceStylePart();
  const QeGiEdgeStyle& edge = style.edgeStylePart();
  QeGsVisualStyleLook look;
  look.faces = face.shadingModel() != 0;
  look.edges = edge.edgeModel() != 0;
  // Mode 2 paints faces in the background colour and mode 3 in the style's single colour; other
  // modes keep the entity's own. The background word is unpacked lowest byte first, the reverse of
  // the 0xRRGGBB order used for the palette above.
  switch (face.colorMode()) {
    case 2:
      look.faceColored = true;
      look.backgroundFaces = true;
      look.faceColor.setRgb(static_cast<std::uint8_t>(background & 0xFF), static_cast<std::uint8_t>(background >> 8),
                            static_cast<std::uint8_t>(background >> 16));
      break;
    case 3:
      look.faceColored = true;
      look.faceColor = QeEntityColor(face.monoColor().color());
      break;
    default:
      break;
  }
  const QeEntityColor edgeColor(edge.edgeColor().color());
  if ((edge.edgeModifiers() & QeGsVisualStyleLook::kEdgeColorModifier) && edgeColor.colorMethod() != kNone) {
    look.edgeColored = true;
    look.edgeColor = edgeColor;
  }
  return look;
}

// The redirector exists only if a module is current, so the code that uses it without linetype
// deciding tests it for null. The embranchment is linked to the output in either case.
QeGiBaseVectorizerImpl::QeGiBaseVectorizerImpl() {
  if (qegiCurrentModule()) {
    QeRxObjectPtr made;
    m_redirector = qegiNodeOfClass<QeGiLinetypeRedir>(kQeGiClassLinetypeRedir, made);
    // A linetype is read once a pass, whatever the traits that ask for it.
    m_redirector->enableCache();
  }
  m_embranchment->input().addSourceNode(output());
}

// Undoes the constructor's link, so that the embranchment's input does not keep a source that is
// going away.
QeGiBaseVectorizerImpl::~QeGiBaseVectorizerImpl() { m_embranchment->input().removeSourceNode(output()); }

// m_decides is turned on here only past the null test. That is what lets decideLinetype and
// onTraitsModified use m_redirector without testing it again.
void QeGiBaseVectorizerImpl::setLinetypeSource(QeGiLinetypeSource* source) {
  if (!m_redirector) return;
  m_redirector->setLinetypeSource(source);
  m_decides = source != nullptr;
}

// Rebinding invalidates what was learnt for the former view: its look, its dependency bits and the
// keys of the cached plot style. The matrices and deviations are not taken here but at
// beginViewVectorization.
void QeGiBaseVectorizerImpl::setView(QeGsViewImpl* view) {
  m_view = view;
  m_styled = false;
  // What drawables draw for a view is drawn once a view is bound.
  setFlags(kNoViewportDraw, view == nullptr);
  clearViewDependencies();
  m_scratch = 0;
  m_lastColorIndex = -1;
  m_lastPlotStyleName = QeOpaqueId();
  m_plotStyleType = context()->plotStyleType();
}

// The view's own context must be in place before the base class begins, since later steps read the
// plot style type and background through it. m_contextTaken keeps a second begin without an end
// from saving the view's context over the vectorizer's own.
void QeGiBaseVectorizerImpl::beginViewVectorization() {
  QeGiContext* user = m_view ? m_view->userGiContext() : nullptr;
  if (user && !m_contextTaken) {
    m_ownContext = giContext();
    m_contextTaken = true;
  }
  if (user) setContext(user);
  QeGiBaseVectorizer::beginViewVectorization();
  takeViewMatrices();
  // A pass starts continuous; the redirector decides with this vectorizer's
  // traits and matrices.
  setFlags(kContinuousLinetype, true);
  if (m_redirector) {
    // The redirector works from this vectorizer's traits and matrices, so it gets the context
    // before it is reset and before deviations and transforms are handed over.
    m_redirector->setConveyorContext(this);
    m_redirector->resetLinetype();
  }
  takeViewDeviations();
  // Patterns are laid where the replay reaches the device, at its own
  // density: deciding a linetype asks nothing of the view.
  m_generation = m_view ? m_view->lineTypeGenerationValue() : 0.0;
  handOnModelToWorld();
  m_embranchment->setDrawContext(this);
  m_plotStyleType = context()->plotStyleType();
  const std::uint32_t deviceFlags = m_view && m_view->device() ? m_view->device()->deviceFlags() : 0;
  setFlags(kPlotStyleLinetypes, (deviceFlags & QeGsBaseVectorizeDevice::kPlotStyleLinetypes) != 0);
  setFlags(kPlotStylesOn, m_plotStyleType != 0);
  const int mode = m_view ? m_view->mode() : QeGsViewImpl::k2DOptimized;
  // Bit 1 marks the 2D view, bit 2 a mode beyond wireframe; a wireframe view leaves both clear.
  m_renderModes = (mode == QeGsViewImpl::k2DOptimized ? 1u : 0u) | (mode > QeGsViewImpl::kWireframe ? 2u : 0u);
  // A 2D view draws as its objects say, whatever its style.
  const QeGiVisualStyle* style = m_view ? m_view->visualStyle() : nullptr;
  m_styled = style && mode > QeGsViewImpl::k2DOptimized;
  // The look is worked out once per pass, so a style changed during the pass shows from the next
  // begin on.
  if (m_styled) m_look = qegsVisualStyleLook(*style, qegiBackgroundColor(giContext()));
}

// Tells whether faces and edges need two separate drawings. On true, traits hold the edge look and
// faces the face look, both flagged kQeGiFillSecondColor. With no style or nothing to fill it
// returns false and leaves the faces argument unwritten, so callers should read it only on true.
bool QeGiBaseVectorizerImpl::applyVisualStyle(QeGiSubEntityTraitsData& traits,
                                              QeGiSubEntityTraitsData& faces) const {
  if (!m_styled) return false;
  // A style without faces turns filling off first, which sends the entity through the unfilled
  // branch below.
  if (!m_look.faces) traits.fillType = kQeGiFillNever;
  if (traits.fillType != kQeGiFillAlways) {
    if (m_look.edgeColored && m_look.edges) traits.color = m_look.edgeColor;
    return false;
  }
  faces = traits;
  if (m_look.faceColored) faces.color = m_look.faceColor;
  if (m_look.backgroundFaces) faces.drawFlags |= QeGsVisualStyleLook::kBackgroundFill;
  if (!m_look.edges) {
    // No edges: what the entity draws takes the colour of its faces.
    traits = faces;
    return false;
  }
  if (m_look.edgeColored) traits.color = m_look.edgeColor;
  // Faces and edges that look alike need one drawing only. With gray faces and red edges the test
  // fails: traits stay red, faces stay gray, and the caller is told to draw both.
  if (faces.color == traits.color && faces.drawFlags == traits.drawFlags) return false;
  traits.drawFlags |= kQeGiFillSecondColor;
  faces.drawFlags |= kQeGiFillSecondColor;
  return true;
}

// The look and the redirector's context are dropped on each end, before the early return. The
// former context comes back only if begin replaced it, so an end without a swap leaves the context
// alone.
void QeGiBaseVectorizerImpl::endViewVectorization() {
  QeGiBaseVectorizer::endViewVectorization();
  m_styled = false;
  if (m_redirector) m_redirector->releaseConveyorContext();
  if (!m_contextTaken) return;
  setContext(m_ownContext);
  m_contextTaken = false;
  m_ownContext = nullptr;
}

QeGsPlotStyleData qegsPlotStyleDataOf(const QeGiPlotStyleData& data) {
  QeGsPlotStyleData style;
  // Packs method, red, green and blue from the top byte down: method 0xC2 with 255, 128, 0 gives
  // 0xC2FF8000.
  style.color = QeEntityColor(static_cast<std::uint32_t>(data.colorMethod & 0xFF) << 24 |
                              static_cast<std::uint32_t>(data.red) << 16 |
                              static_cast<std::uint32_t>(data.green) << 8 | data.blue);
  style.flags = data.grayscale ? QeGsPlotStyleData::kGrayscale : 0;
  style.dither = data.dithering ? 1 : 0;
  // The order must match the index constants of QeGsPlotStyleData, such as kScreening, kLinetype
  // and kFillStyle, because readers pick the entries by those. Negative numbers wrap in the
  // narrowing to 16 bits: -1 is stored as 65535.
  const std::int32_t values[7] = {data.screening, data.physicalPen, data.virtualPen, data.linetype,
                                  data.fillStyle, data.lineEndStyle, data.lineJoinStyle};
  for (int i = 0; i < 7; ++i) style.values[i] = static_cast<std::uint16_t>(values[i]);
  style.patternSize = data.linetypePatternSize;
  style.lineweight = data.lineweight;
  return style;
}

const QeGsPlotStyleData& QeGiBaseVectorizerImpl::plotStyle() { return plotStyleOf(effectiveTraits()); }

// Returns a reference to the single m_plotStyle, which the next call may overwrite: copy it to
// keep it. Styles are looked up by name for type 2 and by colour index for type 1, and the last
// key is remembered so that runs of like objects ask the context once.
const QeGsPlotStyleData& QeGiBaseVectorizerImpl::plotStyleOf(const QeGiSubEntityTraitsData& traits) {
  if (m_view && m_view->mode() != QeGsViewImpl::k2DOptimized) return m_plotStyle;
  // Draw flag 0x80: the drawable plots without a style.
  const bool styled = !(traits.drawFlags & 0x80);
  const std::int32_t type = styled ? context()->plotStyleType() : 0;
  if (type == 2) {
    if (m_lastPlotStyleName.stub() != traits.plotStyleNameId.stub()) {
      QeGiPlotStyleData data;
      context()->plotStyleByName(traits.plotStyleNameId, data);
      m_plotStyle = qegsPlotStyleDataOf(data);
      m_lastPlotStyleName = traits.plotStyleNameId;
    }
    return m_plotStyle;
  }
  if (type == 1 && traits.color.colorMethod() == kMethodIndex) {
    // The mask gives 0 to 65535, so the reset value -1 can match no real index and forces a fresh
    // lookup.
    const std::int32_t index = static_cast<std::int32_t>(traits.color.rawColor() & 0xFFFFu);
    if (index != m_lastColorIndex) {
      QeGiPlotStyleData data;
      context()->plotStyleByIndex(index, data);
      m_plotStyle = qegsPlotStyleDataOf(data);
      m_lastColorIndex = index;
    }
    return m_plotStyle;
  }
  m_plotStyle = QeGsPlotStyleData();
  // The style has just been overwritten with the default one. Keeping the old index would make the
  // next object of that colour take the default for its own style.
  m_lastColorIndex = -1;
  return m_plotStyle;
}

// Unlike applyPlotStyle, this lets the palette's exception through to the caller.
QeGsPlotStyleData QeGiBaseVectorizerImpl::effectivePlotStyle() {
  // Without a device the palette is empty: code eQeInvalidIndex.
  const std::vector<std::uint32_t> none;
  const std::vector<std::uint32_t>& palette = m_view && m_view->device() ? m_view->device()->palette() : none;
  return qegsEffectivePlotStyle(plotStyle(), effectiveTraits(), palette);
}

// Writes a plot style into the traits of a 2D view on a device. When it returns false, neither
// traits nor effective has been changed, because both are assigned only once the style has been
// resolved.
bool QeGiBaseVectorizerImpl::applyPlotStyle(QeGiSubEntityTraitsData& traits, QeGsPlotStyleData& effective) {
  if (m_plotStyleType == 0 || !m_view || m_view->mode() != QeGsViewImpl::k2DOptimized || !m_view->device()) return false;
  // The background is the palette's first entry: nothing to screen against
  // without one.
  const std::vector<std::uint32_t>& palette = m_view->device()->palette();
  if (palette.empty()) return false;
  const QeGsPlotStyleData& style = plotStyleOf(traits);
  try {
    effective = qegsEffectivePlotStyle(style, traits, palette);
  } catch (const QeError&) {
    // A colour past the palette keeps the object's traits: the replay goes on.
    return false;
  }
  traits.color = effective.color;
  // Tests the style's own weight, not the resolved one, which has the object's weight filled in.
  // Millimetres turn into hundredths and are held to 0 to 211: 0.25 gives 25, while 2.5 gives 250
  // and is cut to 211.
  if (style.lineweight >= 0.0)
    traits.lineWeight = static_cast<std::int16_t>(std::clamp(std::lround(style.lineweight * 100.0), 0L, 211L));
  const std::uint16_t linetype = style.values[QeGsPlotStyleData::kLinetype];
  // A style with its own linetype replaces the object's, so the object's is cleared; the style's
  // number stays in effective for whoever draws the pattern.
  if (linetype != QeGsPlotStyleData::kObjectLinetype) traits.lineType = QeOpaqueId();
  return true;
}

// The right-hand matrix acts first: model to world, then world to eye. The base getter is named
// outright so that only kEyeTransforms is noted, not the kModelTransforms that this class's own
// getter adds.
QeGeMatrix3d QeGiBaseVectorizerImpl::getModelToEyeTransform() const {
  m_dependencies |= kEyeTransforms;
  return worldToEye(m_view) * QeGiBaseVectorizer::getModelToWorldTransform();
}

QeGeMatrix3d QeGiBaseVectorizerImpl::getEyeToModelTransform() const {
  m_dependencies |= kEyeTransforms;
  return QeGiBaseVectorizer::getWorldToModelTransform() * eyeToWorld(m_view);
}

QeGeMatrix3d QeGiBaseVectorizerImpl::getWorldToEyeTransform() const {
  m_dependencies |= kEyeTransforms;
  return worldToEye(m_view);
}

QeGeMatrix3d QeGiBaseVectorizerImpl::getEyeToWorldTransform() const {
  m_dependencies |= kEyeTransforms;
  return eyeToWorld(m_view);
}

bool QeGiBaseVectorizerImpl::isPerspective() const { return m_view && m_view->isPerspective(); }

QeGePoint3d QeGiBaseVectorizerImpl::getCameraLocation() const {
  m_dependencies |= kCameraLocation;
  return m_view ? m_view->position() : unbound().getCameraLocation();
}

QeGePoint3d QeGiBaseVectorizerImpl::getCameraTarget() const {
  m_dependencies |= kCameraTarget;
  return m_view ? m_view->target() : unbound().getCameraTarget();
}

QeGeVector3d QeGiBaseVectorizerImpl::getCameraUpVector() const {
  m_dependencies |= kCameraUpVector;
  return m_view ? m_view->upVector() : unbound().getCameraUpVector();
}

// The dependency is noted only for a perspective view; in a parallel one the point stays as it is
// and the answer is false.
bool QeGiBaseVectorizerImpl::doPerspective(QeGePoint3d& point) const {
  if (!isPerspective()) return false;
  m_dependencies |= kPerspectivePoint;
  return m_view->perspectivePoint(point);
}

bool QeGiBaseVectorizerImpl::doInversePerspective(QeGePoint3d& point) const {
  if (!isPerspective()) return false;
  m_dependencies |= kPerspectivePoint;
  return m_view->inversePerspectivePoint(point);
}

void QeGiBaseVectorizerImpl::getNumPixelsInUnitSquare(const QeGePoint3d& point, double out[2],
                                                      bool perspectiveAware) const {
  m_dependencies |= kRenderMode;
  if (!m_view) return unbound().getNumPixelsInUnitSquare(point, out, perspectiveAware);
  // In perspective the pixel density changes with the point's place before the eye, so the result
  // hangs on the eye transforms as well.
  if (m_view->isPerspective()) m_dependencies |= kEyeTransforms;
  m_view->getNumPixelsInUnitSquare(point, out, perspectiveAware);
}

// Null both without a view and when the view's colours are of another type.
const QeGiContextualColors* QeGiBaseVectorizerImpl::contextualColors() const {
  return m_view ? dynamic_cast<const QeGiContextualColors*>(m_view->contextualColors()) : nullptr;
}

QeGeVector3d QeGiBaseVectorizerImpl::viewDir() const {
  m_dependencies |= kViewDirection;
  return m_view ? m_view->target() - m_view->position() : unbound().viewDir();
}

void QeGiBaseVectorizerImpl::getViewportDcCorners(QeGePoint2d& lowerLeft, QeGePoint2d& upperRight) const {
  m_dependencies |= kViewportCorners;
  if (m_view)
    m_view->screenRectangle(lowerLeft, upperRight);
  else
    unbound().getViewportDcCorners(lowerLeft, upperRight);
}

// The distances are filled in even for a plane that is off, so the two flags must be read first.
// The result says whether at least one plane clips.
bool QeGiBaseVectorizerImpl::getFrontAndBackClipValues(bool& front, bool& back, double& frontDistance,
                                                       double& backDistance) const {
  m_dependencies |= kClipValues;
  if (!m_view) return unbound().getFrontAndBackClipValues(front, back, frontDistance, backDistance);
  front = m_view->isFrontClipped();
  back = m_view->isBackClipped();
  frontDistance = m_view->frontClip();
  backDistance = m_view->backClip();
  return front || back;
}

double QeGiBaseVectorizerImpl::lineTypeScaleMultiplier() const {
  return m_view ? m_view->lineTypeScaleMultiplier() : unbound().lineTypeScaleMultiplier();
}

double QeGiBaseVectorizerImpl::lineTypeScale2() const {
  return m_view ? m_view->lineTypeScale2() : unbound().lineTypeScale2();
}

double QeGiBaseVectorizerImpl::fieldWidthPerViewportWidth() const {
  if (!m_view) return unbound().fieldWidthPerViewportWidth();
  QeGePoint2d lowerLeft, upperRight;
  m_view->getViewportPoints(lowerLeft, upperRight);
  // For a field 200 wide shown in a viewport 0.5 wide the ratio is 400.
  const double width = upperRight.x - lowerLeft.x;
  // A view of no width has no sheet to scale to.
  return width != 0.0 ? m_view->fieldWidth() / width : 1.0;
}

double QeGiBaseVectorizerImpl::lineTypeGenerationValue() const {
  m_dependencies |= kRenderMode;
  return m_view ? m_view->lineTypeGenerationValue() : unbound().lineTypeGenerationValue();
}

// The dependency bit follows the latest layer asked about and is cleared again by a visible one.
// m_layerLeftOut keeps the fact that some layer was hidden, as nothing here clears it.
bool QeGiBaseVectorizerImpl::isLayerVisible(const QeOpaqueId& layer) const {
  const bool visible = !m_view || m_view->isLayerNotFrozen(layer);
  if (visible) {
    m_dependencies &= ~kLayerInvisible;
  } else {
    m_dependencies |= kLayerInvisible;
    m_layerLeftOut = kLayerInvisible;
  }
  return visible;
}

// With a view bound the vectorizer is its own viewport, so drawables that query it pass through
// the getters that note dependencies. The cast is needed because this method is const while the
// viewport it hands out is not.
QeGiViewport& QeGiBaseVectorizerImpl::viewport() const {
  if (!m_view) return QeGiBaseVectorizer::viewport();
  return const_cast<QeGiBaseVectorizerImpl&>(*this);
}

QeGsView* QeGiBaseVectorizerImpl::gsView() const { return m_view; }

// On false the matrix keeps what the caller had in it.
bool QeGiBaseVectorizerImpl::worldToDeviceMatrix(QeGeMatrix3d& matrix) const {
  if (!m_view) return false;
  matrix = m_view->worldToDeviceMatrix();
  return true;
}

// Zero stands for no scale: either there is no view, or the view brings a lineweight table of its
// own.
double QeGiBaseVectorizerImpl::lineweightDisplayScale() const {
  if (!m_view || !m_view->lineWeightTable().empty()) return 0.0;
  return m_view->lineWeightToDcScale();
}

void QeGiBaseVectorizerImpl::polylineEye(std::int32_t count, const QeGePoint3d* points) {
  m_dependencies |= kEyeTransforms;
  QeGiBaseVectorizer::polylineEye(count, points);
}

void QeGiBaseVectorizerImpl::polygonEye(std::int32_t count, const QeGePoint3d* points) {
  m_dependencies |= kEyeTransforms;
  QeGiBaseVectorizer::polygonEye(count, points);
}

// Device points belong to this view and this device alone.
void QeGiBaseVectorizerImpl::polylineDc(std::int32_t count, const QeGePoint3d* points) {
  m_dependencies |= kEyeTransforms | kViewportCorners;
  QeGiBaseVectorizer::polylineDc(count, points);
}

void QeGiBaseVectorizerImpl::polygonDc(std::int32_t count, const QeGePoint3d* points) {
  m_dependencies |= kEyeTransforms | kViewportCorners;
  QeGiBaseVectorizer::polygonDc(count, points);
}

QeOpaqueId QeGiBaseVectorizerImpl::viewportObjectId() const {
  m_dependencies |= kViewportObjectId;
  if (!m_view) return QeOpaqueId();
  QeGsViewInfo info;
  m_view->getViewInfo(info);
  return info.viewportObjectId;
}

std::uint32_t QeGiBaseVectorizerImpl::viewportId() const {
  return m_view ? static_cast<std::uint32_t>(m_view->viewIndex()) : unbound().viewportId();
}

bool QeGiBaseVectorizerImpl::isViewIndexValid(std::int32_t index) const {
  return m_view && m_view->device() && m_view->device()->isViewIndexValid(index);
}

int QeGiBaseVectorizerImpl::renderMode() const {
  m_dependencies |= kRenderMode;
  // A pass without a view draws as a 2D one.
  return m_view ? m_view->mode() : QeGsViewImpl::k2DOptimized;
}

QeGiRegenType QeGiBaseVectorizerImpl::regenType() const {
  m_dependencies |= kRegenType;
  if (!m_view) return QeGiBaseVectorizer::regenType();
  return static_cast<QeGiRegenType>(m_view->regenType());
}

double QeGiBaseVectorizerImpl::deviation(QeGiDeviationType type, const QeGePoint3d& point) const {
  // Must come before the shift: the types 0 to 4 each have their own bit counted up from
  // kDeviation, and any other number would mark a foreign bit or shift out of range.
  if (type < 0 || type > 4) throw QeError_InvalidIndex();
  m_dependencies |= kDeviation << type;
  if (!m_view) return QeGiBaseVectorizer::deviation(type, point);
  // The last argument is true unless kCachedDeviations is set.
  return m_view->deviation(type, point, (flags() & kCachedDeviations) == 0);
}

// A drawable whose draw flags carry kDrawFlagNoTransformDependency can read the matrix without
// being marked as dependent on it. Code in this class that needs the matrix for itself calls the
// base version for the same effect.
QeGeMatrix3d QeGiBaseVectorizerImpl::getModelToWorldTransform() const {
  if (!(drawFlags() & kDrawFlagNoTransformDependency)) m_dependencies |= kModelTransforms;
  return QeGiBaseVectorizer::getModelToWorldTransform();
}

QeGeMatrix3d QeGiBaseVectorizerImpl::getWorldToModelTransform() const {
  if (!(drawFlags() & kDrawFlagNoTransformDependency)) m_dependencies |= kModelTransforms;
  return QeGiBaseVectorizer::getWorldToModelTransform();
}

void QeGiBaseVectorizerImpl::setFillType(std::int32_t type) {
  m_dependencies |= kRenderMode;
  QeGiBaseVectorizer::setFillType(type);
}

std::uint32_t QeGiBaseVectorizerImpl::setAttributesOf(const QeGiDrawable* drawable) {
  const std::uint32_t flags = QeGiBaseVectorizer::setAttributesOf(drawable);
  // 2D and wireframe never fill; the other modes always do.
  QeGiBaseVectorizer::setFillType(m_view && m_view->mode() >= 2 ? 1 : 2);
  return flags;
}

// The base class settles the traits first, as the linetype decision and the colour step work on
// its result. Linetypes are decided even without a view; the fill and colour steps need one.
void QeGiBaseVectorizerImpl::affectTraits(const QeGiSubEntityTraitsData* parent, QeGiSubEntityTraitsData& traits) {
  QeGiBaseVectorizer::affectTraits(parent, traits);
  if (m_decides) decideLinetype(parent, traits);
  if (!m_view) return;
  const int mode = m_view->mode();
  QeGeVector3d normal;
  if (traits.fillType == 1 && mode == 0 && fillPlane(normal) && !(flags() & kInsideCompound)) {
    // Filled in 2D only when its plane faces the viewer.
    m_dependencies |= kViewDirection;
    // Brings the normal into world coordinates, where the view direction lives. In a view straight
    // down the z axis a plane parallel to XY stays filled, while one tilted by 45 degrees gets
    // fill type 2.
    normal.transformBy(QeGiBaseVectorizer::getModelToWorldTransform());
    const QeGeVector3d direction = m_view->target() - m_view->position();
    if (!normal.isParallelTo(direction, QeGeTolerance(1e-8, 1e-8))) traits.fillType = 2;
  }
  // A colour of this method still carrying an index is shown through the standard palette in 2D;
  // index 0, or any other mode, falls back to the foreground colour.
  if (traits.color.colorMethod() == kMethodNone) {
    const std::uint32_t index = traits.color.rawColor() & 0xFFFFu;
    if (mode == 0 && index != 0)
      traits.color = QeEntityColor(static_cast<std::uint32_t>(kMethodRgb) << 24 | PaletteRGB(static_cast<int>(index)));
    else
      traits.color = QeEntityColor(static_cast<std::uint32_t>(kMethodForeground) << 24);
  }
}

void QeGiBaseVectorizerImpl::takeViewMatrices() {
  QeGiModelToViewProcImpl& stage = processor();
  // Recordings stay in world coordinates, whichever view they were made
  // for: the stage's eye-to-output matrix is the view's eye-to-world.
  stage.setWorldToEyeTransform(worldToEye(m_view));
  stage.setWorldOutput(true);
  // Device points: through the view's device into the eye, then as eye
  // points to the output.
  setDeviceToOutputTransform(m_view ? m_view->worldToDeviceMatrix().inverse() : stage.eyeToOutputTransform());
}

void QeGiBaseVectorizerImpl::takeViewDeviations() {
  QeGiModelToViewProcImpl& stage = processor();
  const bool models = m_view && m_view->modelEntryCount() != 0;
  // Here the deviation can differ from point to point, so the stage and the redirector get the
  // live object to ask. Otherwise five numbers taken once at the origin serve the whole pass,
  // sparing a query per curve.
  if (models || isPerspective()) {
    // What the view keeps for its models, asked where the drawable asks.
    if (models) m_view->computeDeviations();
    stage.setDeviation(&QeGiBaseVectorizer::deviation());
    if (m_redirector) m_redirector->setDeviation(&QeGiBaseVectorizer::deviation());
    return;
  }
  std::vector<double> fixed(5);
  const QeGePoint3d origin;
  for (int type = 0; type < 5; ++type)
    fixed[type] = m_view ? m_view->deviation(type, origin, true)
                         : QeGiBaseVectorizer::deviation(static_cast<QeGiDeviationType>(type), origin);
  stage.setDeviationValues(fixed);
  if (m_redirector) {
    m_redirector->setDeviationValues(fixed);
    m_redirector->refresh();
  }
}

// The redirector and the embranchment hold copies of the model-to-world matrix. They must be
// refreshed after each change to the stage's matrix, which is why begin, both pushes and the pop
// end up here.
void QeGiBaseVectorizerImpl::handOnModelToWorld() {
  const QeGeMatrix3d modelToWorld = processor().modelToWorldTransform();
  if (m_redirector) m_redirector->setModelToWorldTransform(modelToWorld);
  m_embranchment->setModelToWorldTransform(modelToWorld);
}

void QeGiBaseVectorizerImpl::pushModelTransformMatrix(const QeGeMatrix3d& matrix) {
  QeGiBaseVectorizer::pushModelTransformMatrix(matrix);
  handOnModelToWorld();
}

void QeGiBaseVectorizerImpl::pushModelTransformNormal(const QeGeVector3d& normal) {
  QeGiBaseVectorizer::pushModelTransformNormal(normal);
  handOnModelToWorld();
}

void QeGiBaseVectorizerImpl::popModelTransform() {
  // The base pops first, so that the matrix handed on is the restored one and not the one just
  // left.
  QeGiBaseVectorizer::popModelTransform();
  handOnModelToWorld();
}

// Settles the linetype by asking the redirector up to three times: with the plain view scale, with
// the second scale if it wants that, and once more after by-block or by-layer has been replaced by
// a real linetype. The outcome is left in traits.lineType and the kContinuousLinetype flag.
void QeGiBaseVectorizerImpl::decideLinetype(const QeGiSubEntityTraitsData* parent, QeGiSubEntityTraitsData& traits) {
  const double scale = context()->commonLineTypeScale() * traits.lineTypeScale;
  auto continuous = [&] {
    traits.lineType = QeOpaqueId();
    setFlags(kContinuousLinetype, true);
  };
  // A scale of practically zero leaves no pattern to lay, so the line is drawn continuous.
  if (std::fabs(scale) <= 1e-10 || !m_redirector->isEnabled()) return continuous();
  const double generation = m_generation;
  // With a common scale of 2, an object scale of 0.5 and a view multiplier of 3 the pattern is
  // laid at 3 * (2 * 0.5) = 3.
  double viewScale = (m_view ? m_view->lineTypeScaleMultiplier() : 1.0) * scale;
  std::uint32_t answer = m_redirector->setLinetype(traits.lineType, viewScale, generation);
  if ((answer & kAnswerSecondScale) && m_view) {
    viewScale = m_view->lineTypeScale2() * scale;
    answer = m_redirector->setLinetype(traits.lineType, viewScale, generation);
  }
  if (answer & kAnswerContinuous) return continuous();
  if (answer & (kAnswerByBlock | kAnswerByLayer)) {
    // By-block takes the parent's linetype and by-layer the layer's. Without a parent or a
    // readable layer the null id is passed on, and the redirector decides what that means.
    if (answer & kAnswerByBlock) {
      traits.lineType = parent ? parent->lineType : QeOpaqueId();
    } else {
      QeGiLayerTraitsData layer;
      traits.lineType = readLayerTraits(traits.layer, layer) ? layer.lineType : QeOpaqueId();
    }
    answer = m_redirector->setLinetype(traits.lineType, viewScale, generation);
  }
  const bool isContinuous = (answer & kAnswerContinuous) != 0;
  setFlags(kContinuousLinetype, isContinuous);
  // A patterned line ties the drawing to the scales used here; a continuous one does not, so it
  // leaves no mark.
  if (!isContinuous) m_dependencies |= kLinetypeApplied;
}

void QeGiBaseVectorizerImpl::onTraitsModified() {
  QeGiBaseVectorizer::onTraitsModified();
  // Resolving leaves the selection word as it was set: the held traits
  // answer without resolving them ahead of the next primitive. Logging
  // stays on after the sectionable geometry: only the log's keeper turns
  // it off.
  if (QeGiBaseVectorizer::traits().selectionWord & kSectionableTraits) setFlags(kRecordTransforms, true);
  if (!m_decides) return;
  // Fetched before the flags are read, because settling the traits can run affectTraits and so
  // change kContinuousLinetype.
  const QeGiSubEntityTraitsData& traits = effectiveTraits();
  if (traits.lineType.isNull()) setFlags(kContinuousLinetype, true);
  // Primitives take the way through the redirector only when there is a pattern to lay and, with
  // plot styles on, when the style leaves the linetype to the object.
  m_throughLinetypes = !(flags() & kContinuousLinetype) && m_redirector->isEnabled();
  if (!m_throughLinetypes) return;
  if (flags() & kPlotStylesOn)
    m_throughLinetypes = plotStyleOf(traits).values[QeGsPlotStyleData::kLinetype] == QeGsPlotStyleData::kObjectLinetype;
  // The device lays plot-style patterns: a pattern left to the stage is
  // drawn for this view's scale.
  if (m_throughLinetypes && (flags() & kPlotStyleLinetypes)) m_dependencies |= kLinetypeApplied;
}

void QeGiBaseVectorizerImpl::xline(const QeGePoint3d& a, const QeGePoint3d& b) {
  // An infinite line is drawn only as far as the view shows it, so the recording depends on the
  // viewport's corners too. Rays are marked in the same way.
  m_dependencies |= kInfiniteLines | kViewportCorners;
  QeGiBaseVectorizer::xline(a, b);
}

void QeGiBaseVectorizerImpl::ray(const QeGePoint3d& a, const QeGePoint3d& b) {
  m_dependencies |= kInfiniteLines | kViewportCorners;
  QeGiBaseVectorizer::ray(a, b);
}
