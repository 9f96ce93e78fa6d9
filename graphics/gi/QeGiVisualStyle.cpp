/*
 * Implements visual styles as a numbered set of properties, each with a typed value and an
 * operation telling how it applies. The typed setters wrap their argument in a variant and meet in
 * one virtual setTrait, which checks the id and the kind before anything is stored. A style type
 * is turned into properties by writing the defaults and then either a short list of changed values
 * or a mask of operations. Presets write values and operations separately, so the order of those
 * steps matters. Refusals are reported as false by the setters and become exceptions inside the
 * presets, which setType catches again.
 */
#include "graphics/gi/QeGiVisualStyle.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {

namespace P = QeGiVisualStyleProperties;
namespace O = QeGiVisualStyleOperations;
using V = QeGiVariant;

// The kind table below has 58 letters, one for each id from 0 to 57. A smaller count would not
// compile, while a larger one would leave zero bytes at the end, which kindOf reads as strings; a
// new property therefore needs its letter there.
constexpr std::int32_t kCount = P::kPropertyCount;

// The kind of each property, by id.
constexpr char kKinds[kCount + 1] =
    "iiiiddciic"   // 0-9
    "ciidicdiii"   // 10-19
    "ciiibidibb"   // 20-29
    "bbbbbbbidd"   // 30-39
    "icii" "cbiiib"  // 40-49
    "icdisbdd";    // 50-57

// Indexes the table without a check, so the id must have passed known() or come from a loop or
// table within range. A letter other than b, i, d or c means a string, as for id 54.
std::int32_t kindOf(std::int32_t id) {
  switch (kKinds[id]) {
    case 'b': return V::kBoolean;
    case 'i': return V::kInt;
    case 'd': return V::kDouble;
    case 'c': return V::kColor;
    default: return V::kString;
  }
}

// The unsigned comparison rejects negative ids with the same test: -1 becomes 4294967295, which is
// above the count.
bool known(std::int32_t id) { return static_cast<std::uint32_t>(id) < static_cast<std::uint32_t>(kCount); }

// The integer properties whose bits are separate switches; setTraitFlag and traitFlag refuse the
// other ids.
bool isFlagWord(std::int32_t id) {
  return id == P::kFaceModifiers || id == P::kEdgeStyles || id == P::kEdgeModifiers || id == P::kDisplaySettings ||
         id == P::kDisplayOptions;
}

// Colours a style holds: a colour method, not a layer state.
std::uint32_t checkedColor(std::uint32_t raw) {
  // The top byte must lie in 0xC0 to 0xC8 and not be 0xC6: 0xC3000007 gives 0xC3 and passes, while
  // 0x00FFFFFF gives 0 and throws.
  const std::uint32_t method = raw >> 24;
  if (method < 0xC0 || method > 0xC8 || method == 0xC6) throw QeError(eQeInvalidInput);
  return raw;
}

constexpr std::uint32_t kIndex7 = 0xC3000007u;
constexpr std::uint32_t kNoColor = 0xC8000000u;

// Set when the classes are initialised; while it is null, classDescriptor answers with the
// interface's class.
QeRxClass* g_implClass = nullptr;

// The creation function given to the class registration: a counted style holding the constructor's
// defaults.
QeRxObjectPtr makeVisualStyle() { return QeRxObjectImpl<QeGiVisualStyleImpl>::createObject(); }

// Small writers of the presets: the value alone, or with its operation.
void val(QeGiVisualStyle& s, std::int32_t id, const QeGiVariant& v);
// Each letter wraps the value in a stack variant of that kind. The kind has to match the
// property's, since a refused value makes val throw.
struct Preset {
  QeGiVisualStyle& style;
  void i(std::int32_t id, std::int32_t value) {
    QeGiStaticVariant v;
    v.setInt(value);
    val(style, id, v);
  }
  void d(std::int32_t id, double value) {
    QeGiStaticVariant v;
    v.setDouble(value);
    val(style, id, v);
  }
  void c(std::int32_t id, std::uint32_t value) {
    QeGiStaticVariant v;
    v.setColor(QeEntityColor(value));
    val(style, id, v);
  }
  void b(std::int32_t id, bool value) {
    QeGiStaticVariant v;
    v.setBoolean(value);
    val(style, id, v);
  }
};

}  // namespace

// Friend-free access to the protected value writer for the presets.
class QeGiVisualStylePresetAccess : public QeGiVisualStyle {
public:
  // A derived class may call the protected static setValueOf, so the presets can reach it without
  // the interface making it public.
  static bool write(QeGiVisualStyle& s, std::int32_t id, const QeGiVariant& v) { return setValueOf(s, id, v); }
};

namespace {
// Turns a refused write into an exception, so a preset stops at the first bad entry instead of
// going on with a property left out.
void val(QeGiVisualStyle& s, std::int32_t id, const QeGiVariant& v) {
  if (!QeGiVisualStylePresetAccess::write(s, id, v)) throw QeError(eQeInvalidInput);
}
}  // namespace

// ---------------------------------------------------------------------------
// The interface's shared operations

QeRxClass* QeGiVisualStyle::desc() { return FindRxClass(u"QeGiVisualStyle"); }

// Like the overloads below, it picks the variant's kind from the argument type, and no conversion
// follows. An integer 1 given for property 4, which is a double, is refused by the concrete style;
// 1.0 is taken.
bool QeGiVisualStyle::setTrait(std::int32_t id, bool value, std::int32_t op) {
  QeGiStaticVariant v;
  v.setBoolean(value);
  return setTrait(id, &v, op);
}

bool QeGiVisualStyle::setTrait(std::int32_t id, std::int32_t value, std::int32_t op) {
  QeGiStaticVariant v;
  v.setInt(value);
  return setTrait(id, &v, op);
}

bool QeGiVisualStyle::setTrait(std::int32_t id, double value, std::int32_t op) {
  QeGiStaticVariant v;
  v.setDouble(value);
  return setTrait(id, &v, op);
}

bool QeGiVisualStyle::setTrait(std::int32_t id, const QeString& value, std::int32_t op) {
  QeGiStaticVariant v;
  v.setString(value);
  return setTrait(id, &v, op);
}

bool QeGiVisualStyle::setTrait(std::int32_t id, const QeEntityColor& value, std::int32_t op) {
  QeGiStaticVariant v;
  v.setColor(value);
  return setTrait(id, &v, op);
}

bool QeGiVisualStyle::setTrait(std::int32_t id, double red, double green, double blue, std::int32_t op) {
  auto byte = [](double channel) {
    // Channels run from 0 to 1 and are rounded to the nearest byte: 0.5 gives 127.5 and then 128,
    // and 1.7 is clamped to 255. NaN is replaced first because clamp would let it through and its
    // conversion to a byte is undefined.
    const double scaled = std::clamp(std::isnan(channel) ? 0.0 : channel, 0.0, 1.0) * 255.0;
    return static_cast<std::uint8_t>(std::floor(scaled + 0.5));
  };
  QeEntityColor color;
  color.setRgb(byte(red), byte(green), byte(blue));
  return setTrait(id, color, op);
}

// An unknown id throws, while a known id that is not a flag word returns false. The operation is
// read with the value and written back, so switching a bit does not change how the property
// applies. With a word of 8, switching on 2 gives 10; switching off 8 then leaves 2.
bool QeGiVisualStyle::setTraitFlag(std::int32_t id, std::uint32_t flag, bool on) {
  if (!known(id)) throw QeError(eQeInvalidInput);
  if (!isFlagWord(id)) return false;
  std::int32_t op = O::kSet;
  QeGiVariantPtr value = trait(id, &op);
  std::uint32_t word = static_cast<std::uint32_t>(value->asInt());
  word = on ? (word | flag) : (word & ~flag);
  QeGiStaticVariant v;
  v.setInt(static_cast<std::int32_t>(word));
  return setTrait(id, &v, op);
}

// With several bits in flag, one of them being set is enough: a word of 8 asked for 10 answers
// true.
bool QeGiVisualStyle::traitFlag(std::int32_t id, std::uint32_t flag) const {
  if (!known(id)) throw QeError(eQeInvalidInput);
  if (!isFlagWord(id)) return false;
  return (static_cast<std::uint32_t>(trait(id)->asInt()) & flag) != 0;
}

std::int32_t QeGiVisualStyle::propertyType(std::int32_t id) {
  if (!known(id)) throw QeError(eQeInvalidInput);
  return kindOf(id);
}

// The type goes first because setting it can rewrite the properties with a preset; done last, it
// would wipe out the copied values. Colour names and the edge part's extra value are not passed on
// here, unlike in the concrete style's own assignment.
void QeGiVisualStyle::assign(QeGiVisualStyle& target, const QeGiVisualStyle& source) {
  if (&target == &source) return;
  target.setType(source.type());
  for (std::int32_t id = 0; id < kCount; ++id) {
    std::int32_t op = O::kSet;
    QeGiVariantPtr value = source.trait(id, &op);
    target.setTrait(id, value.get(), op);
  }
}

// Operations count as well as values, so two styles with the same colours differ if one of them
// inherits a property the other sets. Colour names and the edge part's extra value are not
// compared.
bool QeGiVisualStyle::isEqual(const QeGiVisualStyle& a, const QeGiVisualStyle& b) {
  if (a.type() != b.type()) return false;
  for (std::int32_t id = 0; id < kCount; ++id) {
    std::int32_t opA = 0, opB = 0;
    QeGiVariantPtr va = a.trait(id, &opA);
    QeGiVariantPtr vb = b.trait(id, &opB);
    if (opA != opB || !va->isEqual(*vb)) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Presets

void QeGiVisualStyle::configureDefaults(QeGiVisualStyle& style) {
  // The values below are written without operations; the closing configurePost2010Defaults call
  // supplies those for ids 0 to 27. The constructor's table holds the same numbers and has to
  // change along with these, or a new style and a configured one would differ.
  Preset p{style};
  // Face.
  p.i(P::kFaceShadingModel, 2);
  p.i(P::kFaceShadingQuality, 2);
  p.i(P::kFaceColorMode, 0);
  p.d(P::kFaceOpacity, 0.6);
  p.d(P::kFaceSpecularAmount, 30.0);
  p.c(P::kFaceMonoColor, 0xC2FFFFFFu);
  p.i(P::kFaceModifiers, 0);
  // Edges.
  p.i(P::kEdgeModel, 1);
  p.i(P::kEdgeStyles, 4);
  p.c(P::kEdgeIntersectionColor, kIndex7);
  p.c(P::kEdgeObscuredColor, kNoColor);
  p.i(P::kEdgeObscuredLinePattern, 1);
  p.d(P::kEdgeCreaseAngle, 1.0);
  p.i(P::kEdgeModifiers, 8);
  p.c(P::kEdgeColor, kIndex7);
  p.d(P::kEdgeOpacity, 1.0);
  p.i(P::kEdgeWidth, 1);
  p.i(P::kEdgeOverhang, 6);
  p.i(P::kEdgeJitter, 2);
  p.i(P::kPost2010Prop53, 2);
  p.c(P::kEdgeSilhouetteColor, kIndex7);
  p.i(P::kEdgeSilhouetteWidth, 5);
  p.i(P::kEdgeHaloGap, 0);
  p.i(P::kEdgeIsolines, 0);
  p.b(P::kEdgeFlag, false);
  // The extra value has no property id, so it is reset directly on the edge part.
  style.edgeStylePart().setExtraValue(0);
  p.i(P::kEdgeIntersectionLinePattern, 1);
  // Display.
  p.i(P::kDisplaySettings, 1);
  p.d(P::kDisplayBrightness, 0.0);
  p.i(P::kDisplayOptions, 0);
  configurePost2010Defaults(style, false);
}

// Writes ids 28 to 52 and 55 to 57, value and operation together, and leaves 53 and 54 alone. The
// twoD choice changes two properties: 28 takes twoD itself and 30 its opposite.
void QeGiVisualStyle::configurePost2010Defaults(QeGiVisualStyle& style, bool twoD) {
  // setTrait reports a refusal by its result; throwing here makes it end the preset just as val
  // does.
  auto ok = [](bool done) {
    if (!done) throw QeError(eQeInvalidInput);
  };
  ok(style.setTrait(28, twoD, O::kSet));
  ok(style.setTrait(29, true, O::kSet));
  ok(style.setTrait(30, !twoD, O::kSet));
  for (std::int32_t id = 31; id <= 36; ++id) ok(style.setTrait(id, false, O::kSet));
  // The literal's type selects the overload and so the kind: 37 is an integer property and 38 a
  // double, so 50 and 0.0 are not interchangeable in form.
  ok(style.setTrait(37, std::int32_t{50}, O::kSet));
  ok(style.setTrait(38, 0.0, O::kSet));
  ok(style.setTrait(39, 1.0, O::kSet));
  ok(style.setTrait(40, std::int32_t{0}, O::kSet));
  ok(style.setTrait(41, QeEntityColor(0xC2000000u), O::kSet));
  ok(style.setTrait(42, std::int32_t{50}, O::kSet));
  ok(style.setTrait(43, std::int32_t{3}, O::kSet));
  ok(style.setTrait(44, QeEntityColor(0xC20000FFu), O::kSet));
  ok(style.setTrait(45, false, O::kSet));
  for (std::int32_t id = 46; id <= 48; ++id) ok(style.setTrait(id, std::int32_t{50}, O::kSet));
  ok(style.setTrait(49, false, O::kSet));
  ok(style.setTrait(50, std::int32_t{50}, O::kSet));
  // Properties 51 and 52 get a value but stay inherited, as the constructor also leaves them.
  ok(style.setTrait(51, QeEntityColor(0xC0000000u), O::kInherit));
  ok(style.setTrait(52, 1.0, O::kInherit));
  ok(style.setTrait(55, false, O::kSet));
  ok(style.setTrait(56, 1.0, O::kSet));
  ok(style.setTrait(57, 1.0, O::kSet));
  // Covers the ids whose values were written without an operation, and undoes what an earlier mask
  // preset left on them.
  for (std::int32_t id = 0; id <= 27; ++id) style.setOperation(id, O::kSet);
}

namespace {

// The changes a "values" preset makes after the defaults: property and
// value (colours by their raw value).
struct Change {
  std::int32_t id;
  // A double holds every 32-bit integer exactly, so raw colours such as 0xC8000000 (3355443200)
  // pass through it without loss.
  double value;
};
// Lists only what differs from configureDefaults; an empty list means the plain defaults.
struct ValuesPreset {
  std::uint32_t type;
  std::initializer_list<Change> changes;
};

constexpr double kNone = static_cast<double>(kNoColor);
constexpr double kAci7 = static_cast<double>(kIndex7);

// Ids not listed keep their defaults: kDim, for example, changes property 26 to -50 and nothing
// else. The ids used here are of integer, double or colour kind, which are the kinds applyChange
// can write.
const ValuesPreset kValuesPresets[] = {
    {QeGiVisualStyle::kFlat, {{1, 1}, {2, 1}, {3, 2}, {7, 0}, {8, 0}, {25, 13}}},
    {QeGiVisualStyle::kFlatWithEdges, {{1, 1}, {2, 1}, {3, 2}, {8, 0}, {14, 0}, {15, kNone}, {25, 13}}},
    {QeGiVisualStyle::kGouraud, {{2, 1}, {3, 2}, {7, 0}, {8, 0}, {14, 0}, {25, 13}}},
    {QeGiVisualStyle::kGouraudWithEdges, {{2, 1}, {3, 2}, {8, 0}, {14, 0}, {15, kNone}, {25, 13}}},
    {QeGiVisualStyle::k2DWireframe, {{0, 0}, {14, 0}, {15, kNone}}},
    {QeGiVisualStyle::kWireframe, {{0, 0}, {14, 0}, {15, kNone}, {21, 3}}},
    {QeGiVisualStyle::kHidden, {{0, 1}, {2, 2}, {7, 2}, {8, 2}, {11, 2}, {13, 40}, {14, 0}, {15, kNone}, {21, 3}}},
    {QeGiVisualStyle::kBasic, {{0, 1}, {1, 0}, {2, 1}, {7, 0}}},
    {QeGiVisualStyle::kRealistic, {{1, 3}, {3, 2}, {7, 0}, {8, 0}, {15, kNone}, {21, 3}, {25, 13}}},
    {QeGiVisualStyle::kConceptual, {{0, 3}, {7, 2}, {8, 2}, {13, 179}, {21, 3}}},
    {QeGiVisualStyle::kDim, {{26, -50}}},
    {QeGiVisualStyle::kBrighten, {{26, 50}}},
    {QeGiVisualStyle::kThicken, {{14, 12}}},
    {QeGiVisualStyle::kLinePattern, {{11, 7}, {12, 7}}},
    {QeGiVisualStyle::kFacePattern, {}},
    {QeGiVisualStyle::kColorChange, {{2, 3}, {6, static_cast<double>(0xC2808080u)}, {15, static_cast<double>(0xC2808080u)}}},
    {QeGiVisualStyle::kShadesOfGray, {{2, 3}, {7, 2}, {8, 2}, {10, kAci7}, {13, 40}, {21, 3}}},
    {QeGiVisualStyle::kSketchy, {{0, 1}, {2, 2}, {7, 2}, {8, 2}, {10, kAci7}, {13, 40}, {14, 11}, {21, 6}}},
    {QeGiVisualStyle::kXRay, {{2, 1}, {3, 1}, {4, 0.5}, {8, 0}, {21, 3}, {25, 13}}},
    {QeGiVisualStyle::kShadedWithEdges, {{2, 1}, {3, 2}, {8, 10}, {11, 2}, {15, kNone}, {21, 3}, {25, 5}}},
    {QeGiVisualStyle::kShaded, {{2, 1}, {3, 2}, {7, 0}, {15, kNone}, {20, static_cast<double>(0xC2787878u)}, {21, 3}, {25, 5}}},
    {QeGiVisualStyle::kType28, {{1, 3}, {3, 2}, {7, 0}, {8, 0}, {15, kNone}, {21, 3}, {25, 13}}},
};

// The kind comes from the property table, not from the entry. Colours are cast to unsigned because
// their raw values exceed the signed range. An entry for a boolean or string id would be written
// as a double and refused, which throws.
void applyChange(QeGiVisualStyle& style, const Change& change) {
  QeGiStaticVariant v;
  switch (kindOf(change.id)) {
    case V::kInt: v.setInt(static_cast<std::int32_t>(change.value)); break;
    case V::kColor: v.setColor(QeEntityColor(static_cast<std::uint32_t>(change.value))); break;
    default: v.setDouble(change.value); break;
  }
  val(style, change.id, v);
}

// The operations a "mask" preset rewrites: every one inherited, then
// [first, last] set to the operation (and the id `also` with it).
struct MaskPreset {
  // The range is inclusive, so a last below first is empty: kInheritAll uses 0 to -1 and sets no
  // operation back. An also of -1 means no additional id.
  std::uint32_t type;
  std::int32_t first, last, also, operation;
  std::int32_t edgeModifiers;  // -1: left as the defaults make it
};
// With kEdgeOnly, ids 7 to 24 and 53 are set and the others inherited. kJitterOff inherits
// everything except id 14, which is disabled, and stores 10 as the edge modifiers.
const MaskPreset kMaskPresets[] = {
    {QeGiVisualStyle::kFaceOnly, 0, 6, -1, O::kSet, -1},
    {QeGiVisualStyle::kEdgeOnly, 7, 24, 53, O::kSet, -1},
    {QeGiVisualStyle::kDisplayOnly, 25, 27, -1, O::kSet, -1},
    {QeGiVisualStyle::kJitterOff, 14, 14, -1, O::kDisable, 10},
    {QeGiVisualStyle::kOverhangOff, 14, 14, -1, O::kDisable, 9},
    {QeGiVisualStyle::kEdgeColorOff, 14, 14, -1, O::kDisable, -1},
    {QeGiVisualStyle::kInheritAll, 0, -1, -1, O::kSet, -1},
};

}  // namespace

// kCustom and types above kInheritAll return before anything is written, so the style keeps its
// properties. A type is looked up among the values first and then among the masks; one found in
// neither is left with the defaults.
void QeGiVisualStyle::configureForType(QeGiVisualStyle& style, std::uint32_t type) {
  if (type == kCustom || type > kInheritAll) return;
  configureDefaults(style);
  // Types 29 and 30 are 28 again.
  const std::uint32_t look = (type == kType29 || type == kType30) ? static_cast<std::uint32_t>(kType28) : type;
  for (const ValuesPreset& preset : kValuesPresets) {
    if (preset.type != look) continue;
    for (const Change& change : preset.changes) applyChange(style, change);
    // This second pass rewrites values from id 28 on, so the changes just applied to 0, 14 and 15
    // survive it.
    if (look == k2DWireframe) configurePost2010Defaults(style, true);
    return;
  }
  for (const MaskPreset& mask : kMaskPresets) {
    if (mask.type != look) continue;
    if (mask.edgeModifiers >= 0) applyChange(style, {P::kEdgeModifiers, static_cast<double>(mask.edgeModifiers)});
    // Clearing has to come before the range is set, since the other order would inherit the masked
    // ids too. Values are untouched: inherited properties still hold their defaults.
    for (std::int32_t id = 0; id < kCount; ++id) style.setOperation(id, O::kInherit);
    for (std::int32_t id = mask.first; id <= mask.last; ++id) style.setOperation(id, mask.operation);
    if (mask.also >= 0) style.setOperation(mask.also, mask.operation);
    return;
  }
}

// ---------------------------------------------------------------------------
// The concrete style

QeGiVisualStyleImpl::QeGiVisualStyleImpl() {
  // Fills the members directly rather than through setTrait. Ids missing from the table keep the
  // initial state of Value, except 54, which is set at the end. For each entry just one of number
  // and color is read, chosen by kind.
  const struct {
    std::int32_t id;
    char kind;
    double number;
    std::uint32_t color;
  } kDefaults[] = {
      {0, 'i', 2, 0},   {1, 'i', 2, 0},      {2, 'i', 0, 0},   {3, 'i', 0, 0},    {4, 'd', 0.6, 0},
      {5, 'd', 30, 0},  {6, 'c', 0, 0xC2FFFFFFu}, {7, 'i', 1, 0}, {8, 'i', 4, 0},  {9, 'c', 0, kIndex7},
      {10, 'c', 0, kNoColor}, {11, 'i', 1, 0}, {12, 'i', 1, 0}, {13, 'd', 1, 0},  {14, 'i', 8, 0},
      {15, 'c', 0, kIndex7}, {16, 'd', 1, 0}, {17, 'i', 1, 0},  {18, 'i', 6, 0},  {19, 'i', 2, 0},
      {20, 'c', 0, kIndex7}, {21, 'i', 5, 0}, {22, 'i', 0, 0},  {23, 'i', 0, 0},  {24, 'b', 0, 0},
      {25, 'i', 1, 0},  {26, 'd', 0, 0},     {27, 'i', 0, 0},  {28, 'b', 0, 0},   {29, 'b', 1, 0},
      {30, 'b', 1, 0},  {37, 'i', 50, 0},    {38, 'd', 0, 0},  {39, 'd', 1, 0},   {40, 'i', 0, 0},
      {41, 'c', 0, 0xC2000000u}, {42, 'i', 50, 0}, {43, 'i', 3, 0}, {44, 'c', 0, 0xC20000FFu},
      {46, 'i', 50, 0}, {47, 'i', 50, 0},    {48, 'i', 50, 0}, {50, 'i', 50, 0},
      {51, 'c', 0, 0xC0000000u}, {52, 'd', 1, 0}, {53, 'i', 2, 0}, {56, 'd', 1, 0}, {57, 'd', 1, 0},
  };
  for (std::int32_t id = 0; id < kCount; ++id) m_operations[id] = O::kSet;
  m_operations[51] = O::kInherit;
  m_operations[52] = O::kInherit;
  // The letter decides which member is filled and must agree with kKinds, because trait() reads
  // the member that kindOf names.
  for (const auto& d : kDefaults) {
    Value& v = m_values[d.id];
    switch (d.kind) {
      case 'b': v.b = d.number != 0.0; break;
      case 'i': v.i = static_cast<std::int32_t>(d.number); break;
      case 'd': v.d = d.number; break;
      default: v.c = d.color; break;
    }
  }
  m_values[54].s = QeString(u"strokes_ogs.tif");
}

// The parts stay wired to their own style.
QeGiVisualStyleImpl::QeGiVisualStyleImpl(const QeGiVisualStyleImpl& other) : QeGiVisualStyle() { *this = other; }

// Copies the stored state without calling setType, so no preset runs over it. The part objects are
// not copied; the edge part hands over just its extra value.
QeGiVisualStyleImpl& QeGiVisualStyleImpl::operator=(const QeGiVisualStyleImpl& other) {
  if (this == &other) return *this;
  for (std::int32_t id = 0; id < kCount; ++id) {
    m_values[id] = other.m_values[id];
    m_operations[id] = other.m_operations[id];
  }
  m_type = other.m_type;
  m_edge.setExtraValue(other.m_edge.extraValue());
  // The names are owned by one style, so they are duplicated; a source without names also drops
  // those held here.
  m_colorNames = other.m_colorNames ? std::make_unique<ColorNames>(*other.m_colorNames) : nullptr;
  return *this;
}

QeRxClass* QeGiVisualStyleImpl::implDesc() { return g_implClass; }

QeRxClass* QeGiVisualStyleImpl::classDescriptor() const { return g_implClass ? g_implClass : desc(); }

// Tries the concrete class, then the interface, then the base class, so a style can be asked for
// under either of its own names.
QeRxObject* QeGiVisualStyleImpl::queryProtocol(const QeRxClass* pClass) const {
  if (QeRxObject* answer = QeRxQueryOwnProtocol(this, g_implClass, pClass)) return answer;
  if (QeRxObject* answer = QeRxQueryOwnProtocol(this, desc(), pClass)) return answer;
  return QeRxObject::queryProtocol(pClass);
}

// A negative type becomes a large unsigned number, so it writes no preset but is still recorded.
// When a preset write is refused, m_type keeps its old value, while properties already written
// stay changed.
bool QeGiVisualStyleImpl::setType(std::int32_t type) {
  try {
    configureForType(*this, static_cast<std::uint32_t>(type));
  } catch (const QeError&) {
    return false;
  }
  m_type = type;
  return true;
}

// Leaves the operation alone; setTrait adds it. The kind must match exactly, and a mismatch
// returns false with nothing stored. A colour with a bad method throws instead, before the old
// colour is overwritten.
bool QeGiVisualStyleImpl::setValue(std::int32_t id, const QeGiVariant& value) {
  if (!known(id) || value.type() != kindOf(id)) return false;
  Value& v = m_values[id];
  switch (value.type()) {
    case V::kBoolean: v.b = value.asBoolean(); break;
    case V::kInt: {
      std::int32_t n = value.asInt();
      // Held in 16 bits by the edge part.
      if (id == P::kEdgeSilhouetteWidth) n = static_cast<std::int16_t>(n);
      // Narrowing wraps instead of clamping: 65537 isolines become 1, and a silhouette width of
      // 40000 becomes -25536. A later trait() returns the wrapped number.
      if (id == P::kEdgeIsolines) n = static_cast<std::uint16_t>(n);
      v.i = n;
      break;
    }
    case V::kDouble: v.d = value.asDouble(); break;
    case V::kColor:
      v.c = checkedColor(value.asColor().rawColor());
      // A part takes a new colour object of the value; the style's own
      // colour objects keep their names.
      if (id < P::kPost2010Prop28 && m_colorNames) putColorNames(id, QeString(), QeString());
      break;
    default: v.s = value.asString(); break;
  }
  return true;
}

// The way to store a colour together with its names. An unknown or non-colour id returns false,
// and a bad colour throws before the value, names or operation change.
bool QeGiVisualStyleImpl::setTrait(std::int32_t id, const QeCmColorBase& value, std::int32_t op) {
  if (!known(id) || kindOf(id) != V::kColor) return false;
  const std::uint32_t raw = checkedColor(value.color());
  // Read before the value changes: the object may be this style's own.
  const QeString name = value.colorName();
  // A book name has no meaning without a colour name, so it is dropped when the name is empty.
  const QeString book = name.isEmpty() ? QeString() : value.bookName();
  m_values[id].c = raw;
  putColorNames(id, name, book);
  m_operations[id] = op;
  return true;
}

// The name store is created with the first non-empty name, so a style with plain colours carries
// none. Once it exists, an empty name clears the entry.
void QeGiVisualStyleImpl::putColorNames(std::int32_t id, const QeString& colorName, const QeString& bookName) {
  if (!m_colorNames) {
    if (colorName.isEmpty()) return;
    m_colorNames = std::make_unique<ColorNames>();
  }
  m_colorNames->name[id] = colorName;
  m_colorNames->book[id] = bookName;
}

bool QeGiVisualStyleImpl::setTraitColorNames(std::int32_t id, const QeString& colorName, const QeString& bookName) {
  if (!known(id) || kindOf(id) != V::kColor) return false;
  // As a colour object: no book without a colour name.
  putColorNames(id, colorName, colorName.isEmpty() ? QeString() : bookName);
  // False reports a book given without a colour name; by then both names of the property have been
  // cleared. Two empty names are a valid way to clear them and return true.
  return !colorName.isEmpty() || bookName.isEmpty();
}

// An empty result stands for an unknown id, a property without a name, and a style that holds no
// names.
QeString QeGiVisualStyleImpl::traitColorName(std::int32_t id) const {
  return m_colorNames && known(id) ? m_colorNames->name[id] : QeString();
}

QeString QeGiVisualStyleImpl::traitBookName(std::int32_t id) const {
  return m_colorNames && known(id) ? m_colorNames->book[id] : QeString();
}

// The typed overloads end here. The operation is stored after the value was accepted, so a refused
// call leaves both as they were.
bool QeGiVisualStyleImpl::setTrait(std::int32_t id, const QeGiVariant* value, std::int32_t op) {
  if (!known(id) || !value) return false;
  if (!setValue(id, *value)) return false;
  m_operations[id] = op;
  return true;
}

// The id is checked but the operation is stored as given. The value stays, so a property that is
// inherited for a while gets its old value back when set again.
bool QeGiVisualStyleImpl::setOperation(std::int32_t id, std::int32_t op) {
  if (!known(id)) return false;
  m_operations[id] = op;
  return true;
}

// Returns a new variant, so changing it does not alter the style. An unknown id gives an undefined
// variant and leaves op unwritten, which is why the flag functions check the id before calling
// asInt on the result.
QeGiVariantPtr QeGiVisualStyleImpl::trait(std::int32_t id, std::int32_t* op) const {
  QeGiVariantPtr out = QeGiVariant::createObject();
  if (!known(id)) return out;
  const Value& v = m_values[id];
  switch (kindOf(id)) {
    case V::kBoolean: out->setBoolean(v.b); break;
    case V::kInt: out->setInt(v.i); break;
    case V::kDouble: out->setDouble(v.d); break;
    case V::kColor: out->setColor(QeEntityColor(checkedColor(v.c))); break;
    default: out->setString(v.s); break;
  }
  if (op) *op = m_operations[id];
  return out;
}

std::int32_t QeGiVisualStyleImpl::operation(std::int32_t id) const {
  return known(id) ? m_operations[id] : O::kInvalidOperation;
}

// The parent class is found by name, so QeGiVisualStyle has to be registered before this runs.
void qegiVisualStyleInitClasses() {
  QeRxInitClass(g_implClass, u"QeGiVisualStyleImpl", QeGiVisualStyle::desc(), &makeVisualStyle);
}

void qegiVisualStyleUninitClasses() { QeRxUninitClass(g_implClass); }
