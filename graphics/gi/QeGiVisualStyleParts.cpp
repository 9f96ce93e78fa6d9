/*
 * Gives face, edge and display parts a way to copy themselves and to act as views on one
 * QeGiVisualStyle. The adaptors hold no property values: a setter becomes a setTrait on a property
 * id and the getter reads that id back, so a change made through the style shows at once in its
 * parts. QeGiTraitColor does the same for one colour property, and its edits read the colour,
 * change a copy and put it back. Setters with an enable argument write the value first and then,
 * if asked, the matching flag in the modifiers word.
 */
#include "graphics/gi/QeGiVisualStyle.h"

#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {

namespace P = QeGiVisualStyleProperties;
constexpr std::int32_t kSet = QeGiVisualStyleOperations::kSet;
namespace B = QeGiVisualStyleModifierBits;

// The write carries the operation that the style reports for this property, so a part never
// chooses one itself. putDouble and putColor keep the same rule.
void putInt(QeGiVisualStyle* s, std::int32_t id, std::int32_t value) { s->setTrait(id, value, s->partOperation(id)); }
void putDouble(QeGiVisualStyle* s, std::int32_t id, double value) { s->setTrait(id, value, s->partOperation(id)); }
void putColor(QeGiVisualStyle* s, std::int32_t id, const QeCmColorBase& value) {
  s->setTrait(id, value, s->partOperation(id));
}
std::int32_t getInt(const QeGiVisualStyle* s, std::int32_t id) { return s->trait(id)->asInt(); }
double getDouble(const QeGiVisualStyle* s, std::int32_t id) { return s->trait(id)->asDouble(); }
// Flag words are stored in signed integer properties. The cast keeps all 32 bits, so a word with
// its top bit set, 0x80000000, is held as -2147483648 and comes back here unchanged.
std::uint32_t word(const QeGiVisualStyle* s, std::int32_t id) { return static_cast<std::uint32_t>(getInt(s, id)); }

}  // namespace

// The descriptor is looked up by name at every call and not cached here, so the string has to
// match the name under which the class is registered. The same goes for the two below.
QeRxClass* QeGiFaceStyle::desc() { return FindRxClass(u"QeGiFaceStyle"); }
QeRxClass* QeGiEdgeStyle::desc() { return FindRxClass(u"QeGiEdgeStyle"); }
QeRxClass* QeGiDisplayStyle::desc() { return FindRxClass(u"QeGiDisplayStyle"); }

// Only the raw value from color() goes on to the QeEntityColor overload. A colour name or book
// name held by the argument does not travel with it.
bool QeGiVisualStyle::setTrait(std::int32_t id, const QeCmColorBase& value, std::int32_t op) {
  return setTrait(id, QeEntityColor(value.color()), op);
}

// ---------------------------------------------------------------------------
// Part copies: plain values first, never enabling, the flag words last so
// the target ends equal to the source.

void QeGiFaceStyle::assign(QeGiFaceStyle& target, const QeGiFaceStyle& source) {
  // Copying a part onto itself would only write back its own values, so it ends here.
  if (&target == &source) return;
  target.setShadingModel(source.shadingModel());
  target.setShadingQuality(source.shadingQuality());
  target.setColorMode(source.colorMode());
  // With true, the adaptor would also switch on the opacity flag in the target, even where the
  // source holds an opacity that is not enabled.
  target.setOpacity(source.opacity(), false);
  target.setSpecularAmount(source.specularAmount(), false);
  // False matters most here: with true the adaptor would set the colour mode to kMonoColorMode and
  // overwrite the mode copied three lines up, which nothing later restores.
  target.setMonoColor(source.monoColor(), false);
  // Replaces the whole word, so flags that were on in the target and are off in the source end up
  // off.
  target.setModifiers(source.modifiers());
}

void QeGiEdgeStyle::assign(QeGiEdgeStyle& target, const QeGiEdgeStyle& source) {
  if (&target == &source) return;
  target.setEdgeModel(source.edgeModel());
  target.setEdgeStyles(source.edgeStyles());
  target.setIntersectionColor(source.intersectionColor());
  target.setObscuredColor(source.obscuredColor());
  target.setObscuredLinePattern(source.obscuredLinePattern());
  target.setCreaseAngle(source.creaseAngle());
  // From here to the halo gap, the setters that can enable a modifier are told not to. A width
  // stored but switched off in the source must stay switched off in the target.
  target.setEdgeColor(source.edgeColor(), false);
  target.setOpacity(source.opacity(), false);
  target.setWidth(source.width(), false);
  target.setOverhang(source.overhang(), false);
  target.setJitter(source.jitter(), false);
  target.setPost2010Prop53(source.post2010Prop53(), false);
  target.setSilhouetteColor(source.silhouetteColor());
  target.setSilhouetteWidth(source.silhouetteWidth());
  target.setHaloGap(source.haloGap(), false);
  target.setIsolines(source.isolines());
  target.setEdgeFlag(source.edgeFlag());
  target.setExtraValue(source.extraValue());
  target.setIntersectionLinePattern(source.intersectionLinePattern());
  // Comes last so that it settles the edge modifier bits whatever an earlier setter did to them.
  target.setEdgeModifiers(source.edgeModifiers());
}

void QeGiDisplayStyle::assign(QeGiDisplayStyle& target, const QeGiDisplayStyle& source) {
  if (&target == &source) return;
  // In the adaptor these three setters write one property each and touch no flag of another, so
  // their order does not affect the result.
  target.setSettings(source.settings());
  target.setBrightness(source.brightness());
  target.setOptions(source.options());
}

// ---------------------------------------------------------------------------
// The colour over a property

QeEntityColor QeGiTraitColor::get() const { return m_style->trait(m_id)->asColor(); }

void QeGiTraitColor::put(const QeEntityColor& color) {
  // Starting value only; the read below is given the address of op to report the property's own
  // operation, which then goes back with the new colour.
  std::int32_t op = kSet;
  QeGiVariantPtr held = m_style->trait(m_id, &op);
  // The result is dropped on purpose: the call is a type check, made before any write so that a
  // failing put leaves the property as it was.
  held->asColor();  // eQeInvalidResBuf when the property holds no colour
  // A changed value keeps the colour's names, as a colour object does.
  const QeString name = m_style->traitColorName(m_id);
  const QeString book = m_style->traitBookName(m_id);
  // Both names have been read by now, because they are to be restored after this write.
  m_style->setTrait(m_id, color, op);
  // The colour name decides: when it is empty nothing is written back, not even a book name.
  if (!name.isEmpty()) m_style->setTraitColorNames(m_id, name, book);
}

QeCm::ColorMethod QeGiTraitColor::colorMethod() const { return static_cast<QeCm::ColorMethod>(get().colorMethod()); }

// Like the other edits, this changes a local copy and stores it through put, so the type check and
// the names are handled in one place.
void QeGiTraitColor::setColorMethod(QeCm::ColorMethod method) {
  QeEntityColor c = get();
  c.setColorMethod(method);
  put(c);
}

bool QeGiTraitColor::isByRgb() const { return get().colorMethod() == QeCm::kByColor; }

bool QeGiTraitColor::isByLayer() const {
  const QeEntityColor c = get();
  // Layer colour has two spellings: the method itself, or palette index 256. The index is taken
  // from the low 16 bits, since 256 is 0x0100 and would read as 0 in a single byte.
  return c.colorMethod() == QeCm::kByLayer || (c.colorMethod() == QeCm::kByACI && (c.rawColor() & 0xFFFF) == 256);
}

bool QeGiTraitColor::isByBlock() const {
  const QeEntityColor c = get();
  // Palette index 0 counts as by block, beside the method of that name.
  return c.colorMethod() == QeCm::kByBlock || (c.colorMethod() == QeCm::kByACI && (c.rawColor() & 0xFFFF) == 0);
}

bool QeGiTraitColor::isByAci() const { return get().colorMethod() == QeCm::kByACI; }

bool QeGiTraitColor::isForeground() const {
  const QeEntityColor c = get();
  // Palette index 7 is the foreground colour, so it is accepted next to the explicit method. Such
  // a colour also answers true to isByAci.
  return c.colorMethod() == QeCm::kForeground || (c.colorMethod() == QeCm::kByACI && (c.rawColor() & 0xFFFF) == 7);
}

bool QeGiTraitColor::isLayerFrozen() const { return get().colorMethod() == QeCm::kLayerFrozen; }

std::uint32_t QeGiTraitColor::color() const { return get().rawColor(); }

// The raw value carries the method in its top byte as well as the colour, so this call can change
// both.
void QeGiTraitColor::setColor(std::uint32_t value) {
  QeEntityColor c = get();
  c.setRawColor(value);
  put(c);
}

// Stores all three channels with a single put, where setRed, setGreen and setBlue would each read
// and write the property.
void QeGiTraitColor::setRgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  QeEntityColor c = get();
  c.setRgb(red, green, blue);
  put(c);
}

namespace {
// One byte of an RGB colour; any other method becomes RGB first.
QeEntityColor withByte(QeEntityColor c, int shift, std::uint8_t byte) {
  // A palette index or layer colour has no channels to keep, so it starts as RGB black, with 0xC2
  // in the top byte marking RGB.
  std::uint32_t raw = c.colorMethod() == QeCm::kByColor ? c.rawColor() : 0xC2000000u;
  // Clears one byte and fills it. Green 0x80 uses shift 8: 0xC2102030 becomes 0xC2108030, while a
  // palette colour, starting from 0xC2000000, becomes 0xC2008000.
  raw = (raw & ~(0xFFu << shift)) | (std::uint32_t{byte} << shift);
  return QeEntityColor(raw);
}
}  // namespace

// On a colour that is not RGB the first channel set turns the other two to zero; further channel
// calls then build on that result.
void QeGiTraitColor::setRed(std::uint8_t red) { put(withByte(get(), 16, red)); }
void QeGiTraitColor::setGreen(std::uint8_t green) { put(withByte(get(), 8, green)); }
void QeGiTraitColor::setBlue(std::uint8_t blue) { put(withByte(get(), 0, blue)); }
std::uint8_t QeGiTraitColor::red() const { return get().red(); }
std::uint8_t QeGiTraitColor::green() const { return get().green(); }
std::uint8_t QeGiTraitColor::blue() const { return get().blue(); }

std::uint16_t QeGiTraitColor::colorIndex() const { return static_cast<std::uint16_t>(get().paletteIndex()); }

void QeGiTraitColor::setColorIndex(std::uint16_t index) {
  QeEntityColor c = get();
  c.setPaletteIndex(index);
  put(c);
}

// ---------------------------------------------------------------------------
// The face part

QeGiFaceStyleAdaptor::QeGiFaceStyleAdaptor(QeGiVisualStyle* style)
    : m_style(style), m_monoColor(style, P::kFaceMonoColor) {}

void QeGiFaceStyleAdaptor::setShadingModel(std::int32_t v) { putInt(m_style, P::kFaceShadingModel, v); }
std::int32_t QeGiFaceStyleAdaptor::shadingModel() const { return getInt(m_style, P::kFaceShadingModel); }
void QeGiFaceStyleAdaptor::setShadingQuality(std::int32_t v) { putInt(m_style, P::kFaceShadingQuality, v); }
std::int32_t QeGiFaceStyleAdaptor::shadingQuality() const { return getInt(m_style, P::kFaceShadingQuality); }
void QeGiFaceStyleAdaptor::setColorMode(std::int32_t v) { putInt(m_style, P::kFaceColorMode, v); }
std::int32_t QeGiFaceStyleAdaptor::colorMode() const { return getInt(m_style, P::kFaceColorMode); }
// The whole word is replaced. To change one modifier and keep the rest, use setModifierFlag.
void QeGiFaceStyleAdaptor::setModifiers(std::uint32_t v) {
  putInt(m_style, P::kFaceModifiers, static_cast<std::int32_t>(v));
}
void QeGiFaceStyleAdaptor::setModifierFlag(std::uint32_t flag, bool on) {
  m_style->setTraitFlag(P::kFaceModifiers, flag, on);
}
std::uint32_t QeGiFaceStyleAdaptor::modifiers() const { return word(m_style, P::kFaceModifiers); }
bool QeGiFaceStyleAdaptor::isModifierFlagSet(std::uint32_t flag) const {
  return m_style->traitFlag(P::kFaceModifiers, flag);
}

// Passing false leaves the modifier flag as it is; it does not switch the flag off. That takes
// setModifierFlag with on set to false.
void QeGiFaceStyleAdaptor::setOpacity(double v, bool enable) {
  putDouble(m_style, P::kFaceOpacity, v);
  if (enable) setModifierFlag(B::kFaceOpacity, true);
}
double QeGiFaceStyleAdaptor::opacity() const { return getDouble(m_style, P::kFaceOpacity); }

void QeGiFaceStyleAdaptor::setSpecularAmount(double v, bool enable) {
  putDouble(m_style, P::kFaceSpecularAmount, v);
  if (enable) setModifierFlag(B::kFaceSpecular, true);
}
double QeGiFaceStyleAdaptor::specularAmount() const { return getDouble(m_style, P::kFaceSpecularAmount); }

// Here the switch is the colour mode and not a modifier bit: with switchMode true, any mode set
// before gives way to kMonoColorMode.
void QeGiFaceStyleAdaptor::setMonoColor(const QeCmColorBase& color, bool switchMode) {
  putColor(m_style, P::kFaceMonoColor, color);
  if (switchMode) setColorMode(B::kMonoColorMode);
}

// ---------------------------------------------------------------------------
// The edge part

QeGiEdgeStyleAdaptor::QeGiEdgeStyleAdaptor(QeGiVisualStyle* style)
    : m_style(style),
      m_intersectionColor(style, P::kEdgeIntersectionColor),
      m_obscuredColor(style, P::kEdgeObscuredColor),
      m_edgeColor(style, P::kEdgeColor),
      m_silhouetteColor(style, P::kEdgeSilhouetteColor) {}

void QeGiEdgeStyleAdaptor::setEdgeModel(std::int32_t v) { putInt(m_style, P::kEdgeModel, v); }
std::int32_t QeGiEdgeStyleAdaptor::edgeModel() const { return getInt(m_style, P::kEdgeModel); }
void QeGiEdgeStyleAdaptor::setEdgeStyles(std::uint32_t v) {
  putInt(m_style, P::kEdgeStyles, static_cast<std::int32_t>(v));
}
// Edge style flags live in their own property, apart from the edge modifiers, so a flag of one
// word must not be passed to the setter of the other.
void QeGiEdgeStyleAdaptor::setEdgeStyleFlag(std::uint32_t flag, bool on) {
  m_style->setTraitFlag(P::kEdgeStyles, flag, on);
}
std::uint32_t QeGiEdgeStyleAdaptor::edgeStyles() const { return word(m_style, P::kEdgeStyles); }
bool QeGiEdgeStyleAdaptor::isEdgeStyleFlagSet(std::uint32_t flag) const {
  return m_style->traitFlag(P::kEdgeStyles, flag);
}
void QeGiEdgeStyleAdaptor::setIntersectionColor(const QeCmColorBase& c) {
  putColor(m_style, P::kEdgeIntersectionColor, c);
}
void QeGiEdgeStyleAdaptor::setObscuredColor(const QeCmColorBase& c) { putColor(m_style, P::kEdgeObscuredColor, c); }
void QeGiEdgeStyleAdaptor::setObscuredLinePattern(std::int32_t v) { putInt(m_style, P::kEdgeObscuredLinePattern, v); }
std::int32_t QeGiEdgeStyleAdaptor::obscuredLinePattern() const {
  return getInt(m_style, P::kEdgeObscuredLinePattern);
}
void QeGiEdgeStyleAdaptor::setIntersectionLinePattern(std::int32_t v) {
  putInt(m_style, P::kEdgeIntersectionLinePattern, v);
}
std::int32_t QeGiEdgeStyleAdaptor::intersectionLinePattern() const {
  return getInt(m_style, P::kEdgeIntersectionLinePattern);
}
void QeGiEdgeStyleAdaptor::setCreaseAngle(double v) { putDouble(m_style, P::kEdgeCreaseAngle, v); }
double QeGiEdgeStyleAdaptor::creaseAngle() const { return getDouble(m_style, P::kEdgeCreaseAngle); }
void QeGiEdgeStyleAdaptor::setEdgeModifiers(std::uint32_t v) {
  putInt(m_style, P::kEdgeModifiers, static_cast<std::int32_t>(v));
}
void QeGiEdgeStyleAdaptor::setEdgeModifierFlag(std::uint32_t flag, bool on) {
  m_style->setTraitFlag(P::kEdgeModifiers, flag, on);
}
std::uint32_t QeGiEdgeStyleAdaptor::edgeModifiers() const { return word(m_style, P::kEdgeModifiers); }
bool QeGiEdgeStyleAdaptor::isEdgeModifierFlagSet(std::uint32_t flag) const {
  return m_style->traitFlag(P::kEdgeModifiers, flag);
}

// The colour is stored even when enable is false, so it is ready for a later setEdgeModifierFlag.
void QeGiEdgeStyleAdaptor::setEdgeColor(const QeCmColorBase& c, bool enable) {
  putColor(m_style, P::kEdgeColor, c);
  if (enable) setEdgeModifierFlag(B::kEdgeColor, true);
}

void QeGiEdgeStyleAdaptor::setOpacity(double v, bool enable) {
  putDouble(m_style, P::kEdgeOpacity, v);
  if (enable) setEdgeModifierFlag(B::kEdgeOpacity, true);
}
double QeGiEdgeStyleAdaptor::opacity() const { return getDouble(m_style, P::kEdgeOpacity); }

void QeGiEdgeStyleAdaptor::setWidth(std::int32_t v, bool enable) {
  putInt(m_style, P::kEdgeWidth, v);
  if (enable) setEdgeModifierFlag(B::kEdgeWidth, true);
}
std::int32_t QeGiEdgeStyleAdaptor::width() const { return getInt(m_style, P::kEdgeWidth); }

void QeGiEdgeStyleAdaptor::setOverhang(std::int32_t v, bool enable) {
  putInt(m_style, P::kEdgeOverhang, v);
  if (enable) setEdgeModifierFlag(B::kEdgeOverhang, true);
}
std::int32_t QeGiEdgeStyleAdaptor::overhang() const { return getInt(m_style, P::kEdgeOverhang); }

void QeGiEdgeStyleAdaptor::setJitter(std::int32_t v, bool enable) {
  putInt(m_style, P::kEdgeJitter, v);
  if (enable) setEdgeModifierFlag(B::kEdgeJitter, true);
}
std::int32_t QeGiEdgeStyleAdaptor::jitter() const { return getInt(m_style, P::kEdgeJitter); }

void QeGiEdgeStyleAdaptor::setPost2010Prop53(std::int32_t v, bool enable) {
  putInt(m_style, P::kPost2010Prop53, v);
  if (enable) setEdgeModifierFlag(B::kEdgeProp53, true);
}
std::int32_t QeGiEdgeStyleAdaptor::post2010Prop53() const { return getInt(m_style, P::kPost2010Prop53); }

void QeGiEdgeStyleAdaptor::setSilhouetteColor(const QeCmColorBase& c) {
  putColor(m_style, P::kEdgeSilhouetteColor, c);
}
// The 16-bit value widens into an ordinary integer property.
void QeGiEdgeStyleAdaptor::setSilhouetteWidth(std::int16_t v) { putInt(m_style, P::kEdgeSilhouetteWidth, v); }
std::int16_t QeGiEdgeStyleAdaptor::silhouetteWidth() const {
  // The property may also be set through the style itself with a wider number. The cast keeps the
  // low 16 bits, so 40000 would read as -25536.
  return static_cast<std::int16_t>(getInt(m_style, P::kEdgeSilhouetteWidth));
}

void QeGiEdgeStyleAdaptor::setHaloGap(std::int32_t v, bool enable) {
  putInt(m_style, P::kEdgeHaloGap, v);
  if (enable) setEdgeModifierFlag(B::kEdgeHaloGap, true);
}
std::int32_t QeGiEdgeStyleAdaptor::haloGap() const { return getInt(m_style, P::kEdgeHaloGap); }

void QeGiEdgeStyleAdaptor::setIsolines(std::uint16_t v) { putInt(m_style, P::kEdgeIsolines, v); }
std::uint16_t QeGiEdgeStyleAdaptor::isolines() const {
  // Narrows in the same way but without a sign: a stored -1 reads as 65535 and 65536 reads as 0.
  return static_cast<std::uint16_t>(getInt(m_style, P::kEdgeIsolines));
}
// Written as a bool, not through putInt, so that setTrait gets a boolean value to match the
// asBoolean of the getter.
void QeGiEdgeStyleAdaptor::setEdgeFlag(bool v) { m_style->setTrait(P::kEdgeFlag, v, m_style->partOperation(P::kEdgeFlag)); }
bool QeGiEdgeStyleAdaptor::edgeFlag() const { return m_style->trait(P::kEdgeFlag)->asBoolean(); }

// ---------------------------------------------------------------------------
// The display part

void QeGiDisplayStyleAdaptor::setSettings(std::uint32_t v) {
  putInt(m_style, P::kDisplaySettings, static_cast<std::int32_t>(v));
}
void QeGiDisplayStyleAdaptor::setSettingFlag(std::uint32_t flag, bool on) {
  m_style->setTraitFlag(P::kDisplaySettings, flag, on);
}
std::uint32_t QeGiDisplayStyleAdaptor::settings() const { return word(m_style, P::kDisplaySettings); }
bool QeGiDisplayStyleAdaptor::isSettingFlagSet(std::uint32_t flag) const {
  return m_style->traitFlag(P::kDisplaySettings, flag);
}
// Brightness has no enable argument: the display settings word is not touched, and a flag there
// has to be set with setSettingFlag.
void QeGiDisplayStyleAdaptor::setBrightness(double v) { putDouble(m_style, P::kDisplayBrightness, v); }
double QeGiDisplayStyleAdaptor::brightness() const { return getDouble(m_style, P::kDisplayBrightness); }
void QeGiDisplayStyleAdaptor::setOptions(std::int32_t v) { putInt(m_style, P::kDisplayOptions, v); }
std::int32_t QeGiDisplayStyleAdaptor::options() const { return getInt(m_style, P::kDisplayOptions); }
