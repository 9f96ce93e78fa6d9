/*
 * Turns drawables into geometry for the output conveyor, with their traits resolved on the way.
 * draw nests drawables, lets each set its traits through the setters and then asks for its
 * geometry; the primitive calls come back here and pass prologue before they reach a conveyor
 * entry. Setters store raw values and raise change bits, and effectiveTraits resolves layer, block
 * and default values when something needs them. Model and eye geometry run through the processor,
 * device geometry through a transform of its own, and both meet in m_output.
 * beginViewVectorization must come before the drawing of a view, endViewVectorization after it.
 */
#include "graphics/gi/QeGiBaseVectorizer.h"

#include <algorithm>
#include <cmath>

#include "graphics/gi/QeGiClipBoundary.h"
#include "graphics/gi/QeGiConveyorEmbranchment.h"
#include "graphics/gi/QeGiExtAccum.h"
#include "graphics/gi/QeGiModule.h"
#include "graphics/gi/linetype/QeGiLinetypeRedir.h"
#include "kernel/QeError.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"

namespace {

// Lengths, thicknesses, text sizes and slants within this distance of zero count as zero.
constexpr double kTol = 1e-10;
// Slants steeper than 85 degrees either way are not drawn.
constexpr double kMaxOblique = 1.4835298641951802;
constexpr double kTwoPi = 6.283185307179586;

constexpr std::int32_t kLineWeightByLayer = -1;
constexpr std::int32_t kLineWeightByBlock = -2;
constexpr std::int32_t kLineWeightByDefault = -3;
// What a material answers for its traits asked with no receiver.
constexpr std::uint32_t kMaterialByBlock = 0x8000;
constexpr std::uint32_t kMaterialByLayer = 0x10000;

// Ids are compared by their stubs, so nothing is opened to tell two of them apart.
bool same(const QeOpaqueId& a, const QeOpaqueId& b) { return a.stub() == b.stub(); }

// By block can be said in two ways, as a method or as palette index 0; by layer likewise, as a
// method or as index 256. Both forms have to be recognised before a colour is resolved.
bool colorByBlock(const QeEntityColor& c) {
  return c.colorMethod() == QeEntityColor::kByBlock ||
         (c.colorMethod() == QeEntityColor::kByACI && c.paletteIndex() == 0);
}

bool colorByLayer(const QeEntityColor& c) {
  return c.colorMethod() == QeEntityColor::kByLayer ||
         (c.colorMethod() == QeEntityColor::kByACI && c.paletteIndex() == 256);
}

// Restores the nesting state of the vectorizer whatever a drawable raises.
template <class F>
class OnExit {
public:
  explicit OnExit(F f) : m_f(f) {}
  // This also runs while an exception unwinds. Destructors do not let exceptions out by default,
  // so one thrown by m_f would end the program.
  ~OnExit() { m_f(); }
  OnExit(const OnExit&) = delete;
  OnExit& operator=(const OnExit&) = delete;

private:
  F m_f;
};

}  // namespace

template <class Impl>
Impl* qegiNodeOfClass(int classIndex, QeRxObjectPtr& made) {
  // The class is looked up by index at run time, so the module that registers it has to be
  // initialised first. The returned pointer is a plain view of the object held by made and is
  // valid as long as made keeps it.
  const QeRxClass* cls = qegiLiveClass(classIndex);
  if (!cls) throw QeError(eQeNotInitializedYet);
  made = cls->newInstance();
  Impl* node = dynamic_cast<Impl*>(made.get());
  if (!node) throw QeError_NotThatKindOfClass(made ? made->classDescriptor() : nullptr, cls);
  return node;
}

template <class Impl>
QeGiOwnedNode<Impl>::QeGiOwnedNode(int classIndex) {
  m_node = qegiNodeOfClass<Impl>(classIndex, m_made);
}

// The template bodies are in this source file, so other sources can link just against the
// instantiations listed here. A node of another class needs its own line.
template class QeGiOwnedNode<QeGiModelToViewProcImpl>;
template class QeGiOwnedNode<QeGiXformImpl>;
template class QeGiOwnedNode<QeGiExtAccum>;
template class QeGiOwnedNode<QeGiConveyorEmbranchmentImpl>;
template QeGiLinetypeRedir* qegiNodeOfClass<QeGiLinetypeRedir>(int, QeRxObjectPtr&);

QeGiBaseVectorizer::QeGiBaseVectorizer()
    : m_processor(kQeGiClassModelToViewProc), m_deviceXform(kQeGiClassXform) {
  // Three entries are wired: model and eye geometry into the processor, device geometry into
  // m_deviceXform. Both outputs then feed m_output, so what is connected there sees a single
  // stream.
  m_processor->modelEntryInput().addSourceNode(m_modelEntry);
  m_processor->eyeEntryInput().addSourceNode(m_eyeEntry);
  m_deviceXform->input().addSourceNode(m_deviceEntry);
  m_output.addSourceNode(m_processor->output());
  m_output.addSourceNode(m_deviceXform->output());
  m_processor->setDrawContext(this);
  m_effective = m_traits;
}

QeGiBaseVectorizer::~QeGiBaseVectorizer() {
  // The wiring is undone from the output back to the entries, and the processor loses its pointer
  // to this object before the members go.
  m_output.removeSourceNode(m_deviceXform->output());
  m_output.removeSourceNode(m_processor->output());
  m_deviceXform->input().removeSourceNode(m_deviceEntry);
  m_processor->eyeEntryInput().removeSourceNode(m_eyeEntry);
  m_processor->modelEntryInput().removeSourceNode(m_modelEntry);
  m_processor->setDrawContext(nullptr);
  m_attachedObject = nullptr;
}

// Both paths get the matrix, so geometry given in eye coordinates and geometry given to the device
// entry land in the same output space. setDeviceToOutputTransform changes the device path alone.
void QeGiBaseVectorizer::setDeviceTransform(const QeGeMatrix3d& matrix) {
  m_deviceXform->setTransform(matrix);
  m_processor->setEyeToOutputTransform(matrix);
}

void QeGiBaseVectorizer::setDeviceToOutputTransform(const QeGeMatrix3d& matrix) { m_deviceXform->setTransform(matrix); }

void QeGiBaseVectorizer::setContext(QeGiContext* context) { m_context = context; }

void* QeGiBaseVectorizer::queryProtocol(const QeRxClass* cls) {
  if (!cls) return nullptr;
  // The cast to the face's own type comes before the one to void pointer, because with several
  // base classes the address depends on the face. The order counts as well: for a class that
  // several faces derive from, the first in the list answers.
  const struct {
    const char16_t* name;
    void* face;
  } faces[] = {
      {u"QeGiSubEntityTraits", static_cast<QeGiSubEntityTraits*>(this)},
      {u"QeGiWorldDraw", static_cast<QeGiWorldDraw*>(this)},
      {u"QeGiViewportDraw", static_cast<QeGiViewportDraw*>(&m_viewportFace)},
      {u"QeGiWorldGeometry", static_cast<QeGiWorldGeometry*>(this)},
      {u"QeGiViewportGeometry", static_cast<QeGiViewportGeometry*>(&m_viewportFace)},
  };
  for (const auto& f : faces)
    if (const QeRxClass* own = FindRxClass(f.name); own && own->inheritsFrom(cls)) return f.face;
  return nullptr;
}

void QeGiBaseVectorizer::beginViewVectorization() {
  // Layer and material answers are remembered within a view and forgotten here, so a change made
  // between two views is read afresh.
  m_lastLayerValid = false;
  m_lastLayer = QeOpaqueId();
  m_layerTaker.reset();
  m_currentMaterial = m_byLayerMaterial = m_byBlockMaterial = QeOpaqueId();
  m_currentMaterialFlags = 0;
  m_materialCache.beginView();
  m_processor->setDrawContext(this);
  m_drawingFlags |= 0xF;
  m_currentEntry = nullptr;
  m_depth = 0;
  m_parentTraits = nullptr;
  m_resetTraitsPending = false;
  m_traits = QeGiSubEntityTraitsData();
  // With all bits raised the first primitive or visibility test resolves the traits, even if no
  // setter has been called.
  setAllTraitsChanged();
  m_effective = m_traits;
}

void QeGiBaseVectorizer::endViewVectorization() {
  m_materialCache.endView();
  // The processor is left without a draw context until the next beginViewVectorization sets it
  // again.
  m_processor->setDrawContext(nullptr);
  m_currentEntry = nullptr;
  m_depth = 0;
  m_parentTraits = nullptr;
}

// ---------------------------------------------------------------------------
// Traits face: a setter raises its bit only when the value changes.

void QeGiBaseVectorizer::setColor(std::uint16_t index) {
  // A true colour counts as different whatever its palette index reads, since the index does not
  // describe it.
  if (m_traits.color.colorMethod() != QeEntityColor::kByColor &&
      static_cast<std::int16_t>(m_traits.color.paletteIndex()) == static_cast<std::int16_t>(index))
    return;
  setTraitsChanged(kQeGiChangedColor);
  m_traits.color.setPaletteIndex(index);
}

void QeGiBaseVectorizer::setTrueColor(const QeEntityColor& color) {
  if (m_traits.color.rawColor() == color.rawColor()) return;
  setTraitsChanged(kQeGiChangedColor);
  m_traits.color = color;
}

void QeGiBaseVectorizer::setLayer(const QeOpaqueId& id) {
  if (same(m_traits.layer, id)) return;
  setTraitsChanged(kQeGiChangedLayer);
  m_traits.layer = id;
}

void QeGiBaseVectorizer::setLineType(const QeOpaqueId& id) {
  if (same(m_traits.lineType, id)) return;
  setTraitsChanged(kQeGiChangedLineType);
  m_traits.lineType = id;
}

void QeGiBaseVectorizer::setMaterial(const QeOpaqueId& id) {
  if (same(m_traits.material, id)) return;
  setTraitsChanged(kQeGiChangedMaterial);
  m_traits.material = id;
}

void QeGiBaseVectorizer::setMapper(const QeGiMapper* mapper) {
  if (!mapper && !m_traits.hasMapper) return;
  // Equality counts only while a mapper is present. Clearing leaves the old contents in place, so
  // setting the same mapper again afterwards must still raise the bit.
  if (mapper && m_traits.hasMapper && *mapper == m_traits.mapper) return;
  setTraitsChanged(kQeGiChangedMapper);
  m_traits.hasMapper = mapper != nullptr;
  // Clearing keeps the old contents, marked absent.
  if (mapper && mapper != &m_traits.mapper) m_traits.mapper = *mapper;
}

void QeGiBaseVectorizer::setShadowFlags(std::uint32_t flags) {
  if (m_traits.shadowFlags == flags) return;
  setTraitsChanged(kQeGiChangedShadowFlags);
  m_traits.shadowFlags = flags;
}

void QeGiBaseVectorizer::setLineWeight(std::int16_t weight) {
  if (m_traits.lineWeight == weight) return;
  setTraitsChanged(kQeGiChangedLineWeight);
  m_traits.lineWeight = weight;
}

void QeGiBaseVectorizer::setLineTypeScale(double scale) {
  if (m_traits.lineTypeScale == scale) return;
  setTraitsChanged(kQeGiChangedLineTypeScale);
  m_traits.lineTypeScale = scale;
}

void QeGiBaseVectorizer::setThickness(double thickness) {
  if (m_traits.thickness == thickness) return;
  setTraitsChanged(kQeGiChangedThickness);
  m_traits.thickness = thickness;
}

void QeGiBaseVectorizer::setTransparency(std::uint32_t value) {
  if (m_traits.transparency == value) return;
  setTraitsChanged(kQeGiChangedTransparency);
  m_traits.transparency = value;
}

void QeGiBaseVectorizer::setPlotStyleName(std::uint8_t type, const QeOpaqueId& id) {
  // Type and id form one value: a new id under the same type is a change, and so is a new type
  // with the same id.
  if (m_traits.plotStyleNameType == type && same(m_traits.plotStyleNameId, id)) return;
  setTraitsChanged(kQeGiChangedPlotStyle);
  m_traits.plotStyleNameType = type;
  m_traits.plotStyleNameId = id;
}

void QeGiBaseVectorizer::setFillType(std::int32_t type) {
  if (m_traits.fillType == type) return;
  setTraitsChanged(kQeGiChangedFillType);
  m_traits.fillType = type;
}

void QeGiBaseVectorizer::setFillPlane(const QeGeVector3d* normal) {
  // The plane decides the fill in 2D: a new one is a change of fill.
  if (m_hasFillPlane == (normal != nullptr) && (!normal || m_fillPlane.isEqualTo(*normal))) return;
  setTraitsChanged(kQeGiChangedFillType);
  m_hasFillPlane = normal != nullptr;
  if (normal) m_fillPlane = *normal;
}

// With no fill plane set, normal is left as the caller passed it.
bool QeGiBaseVectorizer::fillPlane(QeGeVector3d& normal) const {
  if (m_hasFillPlane) normal = m_fillPlane;
  return m_hasFillPlane;
}

void QeGiBaseVectorizer::setVisualStyle(const QeOpaqueId& id) {
  if (same(m_traits.visualStyle, id)) return;
  setTraitsChanged(kQeGiChangedVisualStyle);
  m_traits.visualStyle = id;
}

namespace {
// The word holds the selection flags in its low byte, 0x100 for selection geometry and 0x200 for
// sectionable. The cast brings the result back from int: 0x0305 with 0x100 cleared gives 0x0205.
void setSelectionBit(QeGiSubEntityTraitsData& traits, std::uint16_t bit, bool on) {
  traits.selectionWord = static_cast<std::uint16_t>(on ? (traits.selectionWord | bit) : (traits.selectionWord & ~bit));
}
} // namespace

void QeGiBaseVectorizer::setSelectionGeom(bool on) {
  if (((m_traits.selectionWord & 0x100) != 0) == on) return;
  setTraitsChanged(kQeGiChangedSelectionGeom);
  setSelectionBit(m_traits, 0x100, on);
}

void QeGiBaseVectorizer::setSectionable(bool on) {
  if (((m_traits.selectionWord & 0x200) != 0) == on) return;
  setTraitsChanged(kQeGiChangedSectionable);
  setSelectionBit(m_traits, 0x200, on);
}

void QeGiBaseVectorizer::setSelectionFlags(std::uint8_t flags) {
  if ((m_traits.selectionWord & 0xFF) == flags) return;
  setTraitsChanged(kQeGiChangedSelectionFlags);
  // The high byte is kept, so the two bits there survive: 0x0203 with flags 5 becomes 0x0205.
  m_traits.selectionWord = static_cast<std::uint16_t>((m_traits.selectionWord & 0xFF00) | flags);
}

void QeGiBaseVectorizer::setDrawFlags(std::uint32_t flags) {
  // The exclusive or leaves the bits that differ. Going from 0 to 0x80000 stores the flag without
  // raising a change, while 0 to 0x80001 raises one. The clip code therefore reads m_traits and
  // not the resolved copy, which takes such a bit at the next resolution.
  const std::uint32_t differ = m_traits.drawFlags ^ flags;
  if (differ == 0) return;
  // The clip bits follow the clip stack; they alone change no traits.
  if (differ & ~std::uint32_t{0x10000 | 0x80000}) setTraitsChanged(kQeGiChangedDrawFlags);
  m_traits.drawFlags = flags;
}

void QeGiBaseVectorizer::setSelectionMarker(std::int32_t marker) {
  // While drawables are numbered automatically, draw alone moves the marker and explicit ones are
  // ignored.
  if (m_flags & kAutomaticMarkers) return;
  if (marker != m_selectionMarker) {
    m_previousSelectionMarker = m_selectionMarker;
    m_selectionMarker = marker;
    onSelectionMarkerChanged(0);
  } else {
    m_previousSelectionMarker = marker;
  }
}

void QeGiBaseVectorizer::startAttributesSegment() {
  // From here draw adds one to the marker for each drawable it accepts. The flag is put back when
  // the current drawable ends, so a segment begun inside a drawable does not outlast it.
  m_flags |= kAutomaticMarkers;
  if (m_selectionMarker == 0) m_previousSelectionMarker = 0;
}

// ---------------------------------------------------------------------------
// Resolution

const QeGiSubEntityTraitsData& QeGiBaseVectorizer::effectiveTraits() const {
  // Resolution is put off until a value is needed, so a run of setters costs one pass. The bits
  // are cleared after affectTraits returns; if it throws, the next call resolves again from
  // m_traits.
  if (m_changeBits & kQeGiChangedAll) {
    m_effective = m_traits;
    const_cast<QeGiBaseVectorizer*>(this)->affectTraits(m_parentTraits, m_effective);
    m_changeBits = 0;
  }
  // The marker has no change bit and is copied on every call, so it is current even when nothing
  // was resolved.
  m_effective.selectionMarker = m_selectionMarker;
  return m_effective;
}

bool QeGiBaseVectorizer::isEffectivelyVisible() const {
  const QeGiSubEntityTraitsData& t = effectiveTraits();
  if ((t.flags & QeGiSubEntityTraitsData::kLayerOff) && !(m_flags & kDrawOffLayers)) return false;
  if ((t.flags & QeGiSubEntityTraitsData::kLayerFrozen) && !(m_flags & kDrawFrozenLayers)) return false;
  return true;
}

void QeGiBaseVectorizer::takeLayer(QeGiSubEntityTraitsData& traits) {
  // Consecutive drawables on the same layer open it once. A null layer or one that does not open
  // leaves the taker at its reset values, and that answer is remembered too.
  if (!m_lastLayerValid || !same(traits.layer, m_lastLayer)) {
    m_lastLayer = traits.layer;
    m_lastLayerValid = true;
    m_layerTaker.reset();
    if (traits.layer.isNull() || !readLayerTraits(traits.layer, m_layerTaker.data())) m_layerTaker.reset();
  }
  const QeGiLayerTraitsData& d = m_layerTaker.data();
  // The flags are built from zero, so nothing remains of a layer the traits had before. While a
  // plot is generated, a layer that is not plottable counts as frozen.
  std::uint16_t flags = 0;
  if ((d.flags & QeGiLayerTraitsData::kFrozen) ||
      (!(d.flags & QeGiLayerTraitsData::kPlottable) && plotGeneration()))
    flags = QeGiSubEntityTraitsData::kLayerFrozen;
  if (d.flags & QeGiLayerTraitsData::kOff) flags |= QeGiSubEntityTraitsData::kLayerOff;
  traits.flags = flags;
}

// Asks the layer itself, as a drawable, to report its traits to m_layerTaker. A null result means
// that no layer could be opened and the taker holds its reset values.
QeOpaqueId QeGiBaseVectorizer::layerTraits(const QeOpaqueId& id) {
  const QeGiDrawablePtr layer = id.isNull() ? nullptr : context()->openDrawable(id);
  if (!layer) {
    m_layerTaker.reset();
    return QeOpaqueId();
  }
  m_layerTaker.reset();
  m_layerTaker.setOwner(this);
  m_layerTaker.data().flags = layer->setTraits(&m_layerTaker);
  // A layer that answers false has more to say per viewport, and the taker is told so before the
  // second call.
  if (!layer->drawWorld(&m_layerTaker.worldDraw())) {
    m_layerTaker.setDrewForView(true);
    layer->drawViewport(&m_layerTaker.viewportDraw());
  }
  // A layer that keeps no id of its own is still the one asked for.
  const QeOpaqueId own = layer->drawableId();
  return own.isNull() ? id : own;
}

bool QeGiBaseVectorizer::readLayerTraits(const QeOpaqueId& layer, QeGiLayerTraitsData& data) {
  if (layerTraits(layer).isNull()) return false;
  // takeLayer passes the taker's own data, which is already filled, so the copy is skipped.
  if (&data != &m_layerTaker.data()) data = m_layerTaker.data();
  return true;
}

bool QeGiBaseVectorizer::readMaterialFlags(const QeOpaqueId& material, std::uint32_t& flags) {
  const QeGiDrawablePtr opened = material.isNull() ? nullptr : context()->openDrawable(material);
  if (!opened) return false;
  flags = opened->setTraits(nullptr);
  return true;
}

// Classifies a material as by layer, by block or neither in m_currentMaterialFlags, opening it
// only when the ids remembered so far do not settle it. The first material of each special kind
// met in a view is remembered. A material that does not open keeps flags of 0 and is treated as an
// ordinary one.
void QeGiBaseVectorizer::takeMaterial(const QeOpaqueId& m) {
  if (same(m, m_currentMaterial)) return;
  m_currentMaterial = m;
  m_currentMaterialFlags = 0;
  if (m.isNull()) return;
  // Once both are known no material needs opening to be told apart.
  if (!m_byLayerMaterial.isNull() && !m_byBlockMaterial.isNull()) {
    if (same(m, m_byBlockMaterial)) m_currentMaterialFlags = kMaterialByBlock;
    else if (same(m, m_byLayerMaterial)) m_currentMaterialFlags = kMaterialByLayer;
    return;
  }
  if (!m_byBlockMaterial.isNull() && same(m, m_byBlockMaterial)) {
    m_currentMaterialFlags = kMaterialByBlock;
    return;
  }
  if (!m_byLayerMaterial.isNull() && same(m, m_byLayerMaterial)) {
    m_currentMaterialFlags = kMaterialByLayer;
    return;
  }
  std::uint32_t flags = 0;
  if (!readMaterialFlags(m, flags)) return;
  m_currentMaterialFlags = flags;
  if ((flags & kMaterialByLayer) && m_byLayerMaterial.isNull()) m_byLayerMaterial = m;
  if ((flags & kMaterialByBlock) && m_byBlockMaterial.isNull()) m_byBlockMaterial = m;
}

void QeGiBaseVectorizer::affectTraits(const QeGiSubEntityTraitsData* parent, QeGiSubEntityTraitsData& t) {
  // 1-2: the layer, or the enclosing drawable's for what sits on a layer
  // that hands its role on.
  takeLayer(t);
  // This must come before the by-block and by-layer material steps, which test the flags it sets
  // and not the id.
  takeMaterial(t.material);
  if (parent && (layerTraitsData().flags & QeGiLayerTraitsData::kByBlock)) {
    t.layer = parent->layer;
    // The layer data is loaded again so that the by-layer steps below read the parent's layer. A
    // by-layer colour on such a layer thus takes the colour of the layer on which the enclosing
    // drawable sits.
    takeLayer(t);
  }
  // 3: by block, from the enclosing drawable; already resolved there, so
  // nothing taken here is resolved again.
  if (colorByBlock(t.color)) t.color = parent ? parent->color : QeEntityColor(0xC3000007u);
  // Without a parent the weight passes through two steps: -2 becomes -3 here, and the by-default
  // step then puts the view's default in its place.
  if (t.lineWeight == kLineWeightByBlock) t.lineWeight = parent ? parent->lineWeight : kLineWeightByDefault;
  // Type 1 is handled as by block and type 0 as by layer. Without a parent the type becomes 2 with
  // a null id, which the by-layer step leaves alone.
  if (t.plotStyleNameType == 1) {
    t.plotStyleNameType = parent ? parent->plotStyleNameType : 2;
    t.plotStyleNameId = parent ? parent->plotStyleNameId : QeOpaqueId();
  }
  // 4: a material by block.
  if ((m_currentMaterialFlags & kMaterialByBlock) && parent) {
    t.material = parent->material;
    // The flags are taken again for the parent's material, so the by-layer step below judges that
    // one and not the material just replaced.
    takeMaterial(t.material);
  }
  // 5: transparency by block.
  if ((t.transparency >> 24) == 1) t.transparency = parent ? parent->transparency : 0x020000FFu;
  // 6: by layer; a layer colour that is itself by layer stays so.
  const QeGiLayerTraitsData& layer = layerTraitsData();
  if (colorByLayer(t.color)) t.color = layer.color;
  if (t.lineWeight == kLineWeightByLayer)
    t.lineWeight = layer.lineWeight == kLineWeightByLayer ? kLineWeightByDefault : layer.lineWeight;
  // 7: by default.
  if (t.lineWeight == kLineWeightByDefault) t.lineWeight = defaultLineWeight();
  // 8: plot style by layer.
  if (t.plotStyleNameType == 0) {
    t.plotStyleNameType = layer.plotStyleNameType;
    t.plotStyleNameId = layer.plotStyleNameId;
  }
  // 9: a layer the view hides counts as frozen.
  if (!(t.flags & QeGiSubEntityTraitsData::kLayerFrozen) && !isLayerVisible(t.layer))
    t.flags |= QeGiSubEntityTraitsData::kLayerFrozen;
  // 10: a material by layer.
  if (m_currentMaterialFlags & kMaterialByLayer) t.material = layer.material;
  // 11: transparency by layer.
  if ((t.transparency >> 24) == 0) t.transparency = layer.transparency;
}

// ---------------------------------------------------------------------------
// Drawables

bool QeGiBaseVectorizer::visibleByFlags(std::uint32_t f) const {
  // Decides from a drawable's own flags and its resolved layer whether its geometry is asked for.
  // The frozen test holds for all drawables; the off test has exceptions.
  const QeGiSubEntityTraitsData& t = effectiveTraits();
  if ((f & QeGiDrawable::kDrawableIsInvisible) && !(m_flags & kDrawClipBoundaries)) return false;
  if (!(m_flags & kDrawFrozenLayers) && (t.flags & QeGiSubEntityTraitsData::kLayerFrozen)) return false;
  if (m_flags & kDrawOffLayers) return true;
  // A nesting or compound drawable is let through on a layer that is off, as what it draws inside
  // meets the test again with its own layer. When kOffTestByCompound is set and all bits of 0x85
  // are present, only the nesting bit still excuses it.
  std::uint32_t mask = QeGiDrawable::kDrawableUsesNesting | QeGiDrawable::kDrawableIsCompoundObject;
  if ((m_flags & kOffTestByCompound) && (f & 0x85) == 0x85) mask = QeGiDrawable::kDrawableUsesNesting;
  if (!(f & mask) && (t.flags & QeGiSubEntityTraitsData::kLayerOff)) return false;
  return true;
}

std::uint32_t QeGiBaseVectorizer::setAttributesOf(const QeGiDrawable* drawable) {
  // With a reset pending the drawable starts from default traits. Otherwise it inherits colour,
  // layer and the rest from what was drawn before, and just the selection and draw flags are
  // cleared.
  if (m_resetTraitsPending) {
    m_resetTraitsPending = false;
    m_traits = QeGiSubEntityTraitsData();
    setAllTraitsChanged();
  } else {
    // Through the traits face: a bit is raised only for what was set.
    setSectionable(false);
    setSelectionGeom(false);
    setSelectionFlags(0);
    setDrawFlags(0);
  }
  return drawable->setTraits(this);
}

bool QeGiBaseVectorizer::drawGeometryOf(std::uint32_t, const QeGiDrawable* drawable) {
  const bool done = drawable->drawWorld(this);
  // A false from drawWorld means that the geometry depends on the view, so the drawable is asked
  // again through the viewport face, unless viewport drawing is switched off.
  if (!done && !(m_flags & kNoViewportDraw)) drawable->drawViewport(&m_viewportFace);
  return done;
}

bool QeGiBaseVectorizer::drawTopLevel(const QeGiDrawable* drawable) {
  // Each top-level drawable starts from the default traits.
  m_resetTraitsPending = true;
  return draw(drawable);
}

namespace {
// Kinds drawn whatever the layer says when no enclosing drawable passes its
// traits on: backgrounds, suns and the like.
bool drawnOnAnyLayer(const QeGiDrawable* drawable) {
  const int kind = drawable->drawableKind();
  return kind == 1 || kind == 2 || kind == 3 || kind == 10;
}
}  // namespace

// Draws one drawable inside whatever is being drawn now. The entry extends the chain of open
// drawables, the traits and the marker are saved, and the exit code puts them back however the
// drawable ends. A true result says that its geometry was asked for, not that drawWorld completed
// it.
bool QeGiBaseVectorizer::draw(const QeGiDrawable* drawable) {
  if (!drawable || regenAbort() || m_processor->isClippedOut()) return false;
  // A drawable already being drawn further out would draw itself forever.
  if (m_depth >= kMaxNesting) return false;
  for (const QeGiDrawableDesc* e = m_currentEntry; e; e = e->parent)
    if (e->transientDrawable == drawable) return false;
  // The cast is unchecked, so whatever is put on this chain has to be a QeGiLocalDrawableDesc.
  auto* enclosing = static_cast<QeGiLocalDrawableDesc*>(m_currentEntry);
  const std::uint32_t enclosingFlags = enclosing ? enclosing->attributes : 0;
  QeGiLocalDrawableDesc entry(m_currentEntry);
  entry.persistentId = drawable->drawableId();
  entry.QeGiDrawableDesc::transientDrawable = drawable;
  // The enclosing entry takes its marker before the automatic count moves on, so its path keeps
  // its own number and not that of its child.
  if (enclosing) enclosing->setSelectionMarker(m_selectionMarker);
  ++m_depth;
  const std::uint32_t automatic = m_flags & kAutomaticMarkers;
  if (automatic) {
    m_previousSelectionMarker = m_selectionMarker;
    ++m_selectionMarker;
  }
  // Taken after the count has moved, so on exit the marker returns to this drawable's number and
  // its siblings go on from there. With the marker at 0, the first child gets 1, its own children
  // 2 and 3, and the second child 2 again.
  const std::int32_t marker = m_selectionMarker;
  const QeGiSubEntityTraitsData* savedParent = m_parentTraits;
  const QeGiSubEntityTraitsData savedTraits = m_traits;
  const QeGiSubEntityTraitsData savedEffective = m_effective;
  // Only a compound drawable hands its traits down. Inside any other one the traits carry on as
  // they stand, and nothing is restored afterwards.
  const bool passesTraits = enclosing && (enclosingFlags & QeGiDrawable::kDrawableIsCompoundObject);
  // Declared outside the block below because m_parentTraits points to it during drawing; the exit
  // code puts the old pointer back before this object goes.
  QeGiSubEntityTraitsData parent;
  bool drawn = false;
  std::uint32_t f = 0;
  {
    // The captures are references, so f is read as it stands at exit; if setTraits throws, it is
    // still 0.
    OnExit restore([&] {
      if (passesTraits) {
        setAllTraitsChanged();
        m_effective = savedEffective;
        m_traits = savedTraits;
        m_parentTraits = savedParent;
      }
      // When something was drawn inside, m_lastDrawableFlags now holds the flags of the last such
      // drawable, otherwise this one's own. It has to be tested before the next line overwrites
      // it.
      if (m_lastDrawableFlags & QeGiDrawable::kDrawableIsCompoundObject) m_resetTraitsPending = true;
      m_lastDrawableFlags = f;
      if ((f & 0x100) && enclosing) enclosing->attributes |= 0x100;
      m_selectionMarker = marker;
      m_flags = (m_flags & ~std::uint32_t(kAutomaticMarkers)) | automatic;
      --m_depth;
    });
    if (passesTraits) {
      // What the enclosing drawable resolves to is what "by block" means
      // inside it.
      parent = m_traits;
      // The raw traits of the enclosing drawable are resolved against its own parent. Since each
      // level does this, one step up is enough: a by-block colour three levels deep finds a value
      // that has already come down through the levels above.
      affectTraits(savedParent, parent);
      m_parentTraits = &parent;
      // m_parentTraits is in place by now, because the visibility test that follows resolves the
      // new traits against it.
      f = setAttributesOf(drawable);
      entry.attributes = f;
      m_lastDrawableFlags = f;
      if (visibleByFlags(f)) {
        const bool compound = (enclosingFlags & 0x85) == 0x85;
        // The earlier state of the bit is kept, so leaving an inner compound does not clear it for
        // an outer one that is still drawing.
        const std::uint32_t inside = m_flags & kInsideCompound;
        if (compound) m_flags |= kInsideCompound;
        OnExit keep([&] { m_flags = (m_flags & ~std::uint32_t(kInsideCompound)) | inside; });
        drawGeometryOf(f, drawable);
        drawn = true;
      }
    } else {
      f = setAttributesOf(drawable);
      entry.attributes = f;
      m_lastDrawableFlags = f;
      // The exception for special kinds applies in this branch alone; inside a compound drawable
      // they obey the layer like the others.
      if (visibleByFlags(f) || drawnOnAnyLayer(drawable)) {
        drawGeometryOf(f, drawable);
        drawn = true;
      }
    }
  }
  return drawn;
}

const QeGiPathNode* QeGiBaseVectorizer::currentGiPath() const {
  auto* entry = static_cast<QeGiLocalDrawableDesc*>(m_currentEntry);
  // The marker in the entry can lag behind the one set last, so it is brought up to date before
  // the path is handed out. With nothing being drawn the result is null.
  if (entry) entry->setSelectionMarker(m_selectionMarker);
  return entry;
}

// ---------------------------------------------------------------------------
// Primitives

bool QeGiBaseVectorizer::prologue() {
  // Each primitive passes here before it is sent on. A hidden layer or an aborted regeneration
  // drops it without an announcement, so announcePrimitive is called just for geometry that goes
  // further.
  if (!isEffectivelyVisible()) return false;
  if (regenAbort()) return false;
  announcePrimitive();
  return true;
}

// Gives the thickness as a vector along the unit normal: a normal of (0, 0, 2) with thickness 5
// gives (0, 0, 5), and a negative thickness points the other way. Null means no extrusion, as for
// a missing normal, a thickness near zero or a normal without length. The result points to
// m_extrusion and holds until the next call.
const QeGeVector3d* QeGiBaseVectorizer::extrusionAlong(const QeGeVector3d* normal) {
  const double t = effectiveTraits().thickness;
  if (!normal || (t >= -kTol && t <= kTol)) return nullptr;
  const double length = normal->length();
  if (length <= kTol) return nullptr;
  m_extrusion = *normal / length * t;
  return &m_extrusion;
}

void QeGiBaseVectorizer::pushModelTransformMatrix(const QeGeMatrix3d& matrix) {
  m_processor->pushModelTransform(matrix);
  // Counted so that popModelTransform can tell the transforms pushed through here from others on
  // the processor's stack.
  ++m_pushed;
}

void QeGiBaseVectorizer::pushModelTransformNormal(const QeGeVector3d& normal) {
  pushModelTransformMatrix(QeGeMatrix3d::planeToWorld(normal));
}

void QeGiBaseVectorizer::popModelTransform() {
  // A drawable that pops more than it pushed takes nothing of its caller's.
  if (m_pushed == 0) return;
  m_processor->popModelTransform();
  --m_pushed;
}

void QeGiBaseVectorizer::circle(const QeGePoint3d& center, double radius, const QeGeVector3d& normal) {
  if (!prologue()) return;
  sink().circleProc(center, radius, normal, extrusionAlong(&normal));
}

void QeGiBaseVectorizer::circle3p(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c) {
  if (!prologue()) return;
  // The points give the direction of the thickness: (0,0,0), (1,0,0) and (0,1,0) yield (0,0,1).
  // Points on one line yield a zero normal, and extrusionAlong then answers null.
  const QeGeVector3d normal = (b - a).crossProduct(c - a);
  sink().circle3ptProc(a, b, c, extrusionAlong(&normal));
}

void QeGiBaseVectorizer::circularArc(const QeGePoint3d& center, double radius, const QeGeVector3d& normal,
                                     const QeGeVector3d& startVector, double sweep, std::int32_t arcType) {
  if (!prologue()) return;
  sink().circularArcProc(center, radius, normal, startVector, sweep, arcType, extrusionAlong(&normal));
}

void QeGiBaseVectorizer::circularArc3p(const QeGePoint3d& a, const QeGePoint3d& b, const QeGePoint3d& c,
                                       std::int32_t arcType) {
  if (!prologue()) return;
  const QeGeVector3d normal = (b - a).crossProduct(c - a);
  sink().circularArc3ptProc(a, b, c, arcType, extrusionAlong(&normal));
}

void QeGiBaseVectorizer::polyline(std::int32_t count, const QeGePoint3d* points, const QeGeVector3d* normal,
                                  std::int32_t marker) {
  if (count <= 0 || !points) return;
  if (!prologue()) return;
  const QeGeVector3d* extrusion = extrusionAlong(normal);
  if (marker > 0 && (m_drawingFlags & 0x100)) {
    // One marker per segment.
    if (count < 2) {
      // A single point has no segment but still carries its marker.
      setSelectionMarker(marker);
      sink().polylineProc(count, points, normal, extrusion, -1);
      return;
    }
    // Four points with marker 10 go out as three lines marked 10, 11 and 12. The marker is set on
    // the vectorizer beforehand, so the geometry call itself is given -1.
    for (std::int32_t i = 0; i + 1 < count; ++i) {
      setSelectionMarker(marker + i);
      sink().polylineProc(2, points + i, normal, extrusion, -1);
    }
    return;
  }
  sink().polylineProc(count, points, normal, extrusion, marker);
}

void QeGiBaseVectorizer::polygon(std::int32_t count, const QeGePoint3d* points) {
  if (count <= 0 || !points) return;
  if (!prologue()) return;
  sink().polygonProc(count, points, nullptr, nullptr);
}

void QeGiBaseVectorizer::mesh(std::int32_t rows, std::int32_t columns, const QeGePoint3d* vertices,
                              const QeGiEdgeData* edges, const QeGiFaceData* faces,
                              const QeGiVertexData* vertexData) {
  if (rows <= 0 || columns <= 0 || !vertices) return;
  if (!prologue()) return;
  sink().meshProc(rows, columns, vertices, edges, faces, vertexData);
}

void QeGiBaseVectorizer::shell(std::int32_t count, const QeGePoint3d* vertices, std::int32_t faceListSize,
                               const std::int32_t* faceList, const QeGiEdgeData* edges, const QeGiFaceData* faces,
                               const QeGiVertexData* vertexData) {
  if (!prologue()) return;
  sink().shellProc(count, vertices, faceListSize, faceList, edges, faces, vertexData);
}

// Builds the two vectors that carry a text's size, width, mirroring and slant. For direction
// (1,0,0), normal (0,0,1), height 2 and width 0.5, u is (1,0,0) and v is (0,2,0). The direction
// need not be of unit length.
void QeGiBaseVectorizer::textBasis(const QeGeVector3d& direction, const QeGeVector3d& normal, double height,
                                   double width, double oblique, bool backward, bool upsideDown, QeGeVector3d& u,
                                   QeGeVector3d& v) {
  // A height or width of zero would collapse the text, and a zero width would also divide by zero
  // in the slant below; both count as 1.
  if (height >= -kTol && height <= kTol) height = 1.0;
  if (width >= -kTol && width <= kTol) width = 1.0;
  u = direction;
  if (u.length() > kTol) u = u / u.length();
  v = normal.crossProduct(u);
  if (v.length() > kTol) v = v / v.length();
  v = v * height;
  u = u * (height * width);
  if (backward) u = -u;
  if (upsideDown) v = -v;
  // A positive slant is accepted up to 85 degrees, or from 275 up to a full turn for a lean the
  // other way. Since u already contains the width, it is divided out again: at 45 degrees, height
  // 2 and width 0.5, u of (1,0,0) is doubled and v becomes (2,2,0).
  if ((oblique < -kTol || oblique > kTol) && (kTwoPi - oblique <= kMaxOblique || oblique <= kMaxOblique))
    v = v + u * (std::tan(oblique) / width);
}

void QeGiBaseVectorizer::text(const QeGePoint3d& position, const QeGeVector3d& normal,
                              const QeGeVector3d& direction, double height, double widthFactor, double oblique,
                              const QeString& message) {
  if (!prologue()) return;
  // The context's default style; size, width and slant are the caller's.
  context()->getDefaultTextStyle(m_scratchTextStyle);
  QeGeVector3d u, v;
  textBasis(direction, normal, height, widthFactor, oblique,
            (m_scratchTextStyle.styleFlags & QeGiTextStyle::kBackward) != 0,
            (m_scratchTextStyle.styleFlags & QeGiTextStyle::kUpsideDown) != 0, u, v);
  // The height is already in u and v; left in the style as well it would count twice.
  m_scratchTextStyle.textSize = 1.0;
  onTextBasis(position, u, v);
  sink().textProc(position, u, v, message, message.length(), true, m_scratchTextStyle, extrusionAlong(&normal));
}

QeGiTextStyle QeGiBaseVectorizer::styledTextBasis(const QeGeVector3d& direction, const QeGeVector3d& normal,
                                                  const QeGiTextStyle& style, QeGeVector3d& u, QeGeVector3d& v) {
  textBasis(direction, normal, style.textSize, style.widthFactor, style.obliquingAngle,
            (style.styleFlags & QeGiTextStyle::kBackward) != 0, (style.styleFlags & QeGiTextStyle::kUpsideDown) != 0,
            u, v);
  // u and v carry size, width and slant: the style keeps none of them.
  QeGiTextStyle plain = style;
  // The caller's style stays as it is, and the copy is made neutral. With a text size of 2 left in
  // it, text already scaled by 2 through u and v would come out at 4.
  plain.setStyleFlag(QeGiTextStyle::kBackward, false);
  plain.setStyleFlag(QeGiTextStyle::kUpsideDown, false);
  plain.obliquingAngle = 0.0;
  plain.textSize = 1.0;
  plain.widthFactor = 1.0;
  return plain;
}

void QeGiBaseVectorizer::textStyled(const QeGePoint3d& position, const QeGeVector3d& normal,
                                    const QeGeVector3d& direction, const QeString& message, std::int32_t length,
                                    bool raw, const QeGiTextStyle& style) {
  if (!prologue()) return;
  QeGeVector3d u, v;
  const QeGiTextStyle plain = styledTextBasis(direction, normal, style, u, v);
  onTextBasis(position, u, v);
  sink().textProc(position, u, v, message, length, raw, plain, extrusionAlong(&normal));
}

void QeGiBaseVectorizer::xline(const QeGePoint3d& a, const QeGePoint3d& b) {
  if (!prologue()) return;
  sink().xlineProc2(a, b);
}

void QeGiBaseVectorizer::ray(const QeGePoint3d& a, const QeGePoint3d& b) {
  if (!prologue()) return;
  sink().rayProc2(a, b);
}

void QeGiBaseVectorizer::worldLine(const QeGePoint3d points[2]) {
  // A world line ignores the model transform.
  const QeGeMatrix3d toModel = getWorldToModelTransform();
  const QeGePoint3d model[2] = {toModel * points[0], toModel * points[1]};
  polyline(2, model, nullptr, -1);
}

void QeGiBaseVectorizer::pline(const QeGiPolyline& polyline, std::uint32_t from, std::uint32_t count) {
  if (!prologue()) return;
  sink().plineProc(polyline, nullptr, from, count);
}

void QeGiBaseVectorizer::nurbs(const QeGeNurbCurve3d& curve) {
  if (!prologue()) return;
  sink().nurbsProc(curve);
}

void QeGiBaseVectorizer::ellipArc(const QeGeEllipArc3d& arc, const QeGePoint3d* endPoints, std::int32_t arcType) {
  if (!prologue()) return;
  // No extrusion is passed, so the thickness trait has no effect on an elliptical arc sent this
  // way.
  sink().ellipArcProc(arc, endPoints, arcType, nullptr);
}

void QeGiBaseVectorizer::polylineEye(std::int32_t count, const QeGePoint3d* points) {
  if (count <= 0 || !points || !prologue()) return;
  // The eye entry joins the processor behind the model transforms, so the points are taken as eye
  // coordinates.
  eyeSink().polylineProc(count, points, nullptr, nullptr, -1);
}

void QeGiBaseVectorizer::polygonEye(std::int32_t count, const QeGePoint3d* points) {
  if (count <= 0 || !points || !prologue()) return;
  eyeSink().polygonProc(count, points, nullptr, nullptr);
}

void QeGiBaseVectorizer::polylineDc(std::int32_t count, const QeGePoint3d* points) {
  if (count <= 0 || !points || !prologue()) return;
  // The device entry goes past the processor and its clip stages. It also stays connected when a
  // clip leaves nothing of the model and eye geometry.
  m_deviceEntry.destGeometry().polylineProc(count, points, nullptr, nullptr, -1);
}

void QeGiBaseVectorizer::polygonDc(std::int32_t count, const QeGePoint3d* points) {
  if (count <= 0 || !points || !prologue()) return;
  m_deviceEntry.destGeometry().polygonProc(count, points, nullptr, nullptr);
}

void QeGiBaseVectorizer::rasterImageDc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                                       const QeGiRasterImage* image, const QeGePoint2d* boundary,
                                       std::uint32_t boundaryCount, bool transparency, double brightness,
                                       double contrast, double fade) {
  if (!prologue()) return;
  // Unlike polylineDc, the image takes the same sink as the model primitives and not the device
  // entry.
  sink().rasterImageProc(origin, u, v, image, boundary, boundaryCount, transparency, brightness, contrast, fade);
}

void QeGiBaseVectorizer::metafileDc(const QeGePoint3d& origin, const QeGeVector3d& u, const QeGeVector3d& v,
                                    const QeGiMetafile* metafile, bool dcAligned, bool allowClipping) {
  if (!prologue()) return;
  sink().metafileProc(origin, u, v, metafile, dcAligned, allowClipping);
}

void QeGiBaseVectorizer::pushClipBoundaryEx(QeGiClipBoundary* boundary, QeGiAbstractClipBoundary* extra) {
  // A null boundary pushes no stage and is not counted, so the caller must not pop for it.
  if (!boundary) return;
  // The outline is sent before the stage is pushed, so the new boundary does not clip its own
  // outline, though outer ones still do. Draw flag 0x40000 suppresses it. The loops are announced
  // directly and not through prologue, so layer visibility does not hide them.
  if ((boundary->drawBoundary || (m_flags & kDrawClipBoundaries)) && !(m_traits.drawFlags & 0x40000)) {
    std::vector<std::vector<QeGePoint3d>> loops;
    if (qegiClipOutlineLoops(*boundary, extra, loops))
      for (const std::vector<QeGePoint3d>& loop : loops) {
        announcePrimitive();
        sink().polylineProc(static_cast<std::int32_t>(loop.size()), loop.data(), nullptr, nullptr, -1);
      }
  }
  // The entries are disconnected only when this push is the one that leaves nothing visible. A
  // further push inside such a clip changes nothing, so no connection is removed twice.
  const bool wasOut = m_processor->isClippedOut();
  m_processor->pushClipStageEx(boundary, extra);
  ++m_clips;
  if (m_processor->isClippedOut() != wasOut) {
    // Everything clipped away: model and eye primitives go straight to the
    // empty geometry, past the processor.
    m_processor->modelEntryInput().removeSourceNode(m_modelEntry);
    m_processor->eyeEntryInput().removeSourceNode(m_eyeEntry);
    m_output.removeSourceNode(m_processor->output());
    // What asked for no outline is told so.
    if (m_traits.drawFlags & 0x40000) setDrawFlags(m_traits.drawFlags | 0x80000);
  }
}

void QeGiBaseVectorizer::popClipBoundary() {
  if (m_clips == 0) return;
  // The connections come back when the stage that emptied the view is popped. If A leaves
  // something visible, B nothing and C is pushed inside B, popping C changes nothing, while
  // popping B reconnects.
  const bool wasOut = m_processor->isClippedOut();
  m_processor->popClipStage();
  --m_clips;
  if (m_processor->isClippedOut() != wasOut) {
    // This acts on the flags as they stand at the pop. Clearing 0x40000 also raises a change of
    // traits, which 0x80000 alone would not do.
    if (m_traits.drawFlags & 0x20000) setDrawFlags(m_traits.drawFlags & ~std::uint32_t{0x40000 | 0x80000});
    m_processor->modelEntryInput().addSourceNode(m_modelEntry);
    m_processor->eyeEntryInput().addSourceNode(m_eyeEntry);
    m_output.addSourceNode(m_processor->output());
  }
}
