#include "graphics/gi/QeGiVisualStyle.h"

#include <algorithm>
#include <cmath>

#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {

namespace P = QeGiVisualStyleProperties;
namespace O = QeGiVisualStyleOperations;
using V = QeGiVariant;

constexpr std::int32_t kCount = P::kPropertyCount;

// The kind of each property, by id.
constexpr char kKinds[kCount + 1] =
    "iiiiddciic"   // 0-9
    "ciidicdiii"   // 10-19
    "ciiibidibb"   // 20-29
    "bbbbbbbidd"   // 30-39
    "icii" "cbiiib"  // 40-49
    "icdisbdd";    // 50-57

std::int32_t kindOf(std::int32_t id) {
  switch (kKinds[id]) {
    case 'b': return V::kBoolean;
    case 'i': return V::kInt;
    case 'd': return V::kDouble;
    case 'c': return V::kColor;
    default: return V::kString;
  }
}

bool known(std::int32_t id) { return static_cast<std::uint32_t>(id) < static_cast<std::uint32_t>(kCount); }

bool isFlagWord(std::int32_t id) {
  return id == P::kFaceModifiers || id == P::kEdgeStyles || id == P::kEdgeModifiers || id == P::kDisplaySettings ||
         id == P::kDisplayOptions;
}

// Colours a style holds: a colour method, not a layer state.
std::uint32_t checkedColor(std::uint32_t raw) {
  const std::uint32_t method = raw >> 24;
  if (method < 0xC0 || method > 0xC8 || method == 0xC6) throw QeError(eQeInvalidInput);
  return raw;
}

constexpr std::uint32_t kIndex7 = 0xC3000007u;
constexpr std::uint32_t kNoColor = 0xC8000000u;

QeRxClass* g_implClass = nullptr;

QeRxObjectPtr makeVisualStyle() { return QeRxObjectImpl<QeGiVisualStyleImpl>::createObject(); }

// Small writers of the presets: the value alone, or with its operation.
void val(QeGiVisualStyle& s, std::int32_t id, const QeGiVariant& v);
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
  void ops(std::int32_t first, std::int32_t last, std::int32_t op) {
    for (std::int32_t id = first; id <= last; ++id) style.setOperation(id, op);
  }
};

}  // namespace

// Friend-free access to the protected value writer for the presets.
class QeGiVisualStylePresetAccess : public QeGiVisualStyle {
public:
  static bool write(QeGiVisualStyle& s, std::int32_t id, const QeGiVariant& v) { return setValueOf(s, id, v); }
};

namespace {
void val(QeGiVisualStyle& s, std::int32_t id, const QeGiVariant& v) {
  if (!QeGiVisualStylePresetAccess::write(s, id, v)) throw QeError(eQeInvalidInput);
}
}  // namespace

// ---------------------------------------------------------------------------
// The interface's shared operations

QeRxClass* QeGiVisualStyle::desc() { return FindRxClass(u"QeGiVisualStyle"); }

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
    const double scaled = std::clamp(std::isnan(channel) ? 0.0 : channel, 0.0, 1.0) * 255.0;
    return static_cast<std::uint8_t>(std::floor(scaled + 0.5));
  };
  QeEntityColor color;
  color.setRgb(byte(red), byte(green), byte(blue));
  return setTrait(id, color, op);
}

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

bool QeGiVisualStyle::traitFlag(std::int32_t id, std::uint32_t flag) const {
  if (!known(id)) throw QeError(eQeInvalidInput);
  if (!isFlagWord(id)) return false;
  return (static_cast<std::uint32_t>(trait(id)->asInt()) & flag) != 0;
}

std::int32_t QeGiVisualStyle::propertyType(std::int32_t id) {
  if (!known(id)) throw QeError(eQeInvalidInput);
  return kindOf(id);
}

void QeGiVisualStyle::assign(QeGiVisualStyle& target, const QeGiVisualStyle& source) {
  if (&target == &source) return;
  target.setType(source.type());
  for (std::int32_t id = 0; id < kCount; ++id) {
    std::int32_t op = O::kSet;
    QeGiVariantPtr value = source.trait(id, &op);
    target.setTrait(id, value.get(), op);
  }
}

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
  if (auto* impl = dynamic_cast<QeGiVisualStyleImpl*>(&style)) impl->setExtraValue(0);
  p.i(P::kEdgeIntersectionLinePattern, 1);
  // Display.
  p.i(P::kDisplaySettings, 1);
  p.d(P::kDisplayBrightness, 0.0);
  p.i(P::kDisplayOptions, 0);
  configurePost2010Defaults(style, false);
}

void QeGiVisualStyle::configurePost2010Defaults(QeGiVisualStyle& style, bool twoD) {
  auto ok = [](bool done) {
    if (!done) throw QeError(eQeInvalidInput);
  };
  ok(style.setTrait(28, twoD, O::kSet));
  ok(style.setTrait(29, true, O::kSet));
  ok(style.setTrait(30, !twoD, O::kSet));
  for (std::int32_t id = 31; id <= 36; ++id) ok(style.setTrait(id, false, O::kSet));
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
  ok(style.setTrait(51, QeEntityColor(0xC0000000u), O::kInherit));
  ok(style.setTrait(52, 1.0, O::kInherit));
  ok(style.setTrait(55, false, O::kSet));
  ok(style.setTrait(56, 1.0, O::kSet));
  ok(style.setTrait(57, 1.0, O::kSet));
  for (std::int32_t id = 0; id <= 27; ++id) style.setOperation(id, O::kSet);
}

void QeGiVisualStyle::configureForType(QeGiVisualStyle& style, std::uint32_t type) {
  if (type == kCustom || type > kInheritAll) return;
  configureDefaults(style);
  Preset p{style};
  // The shaded looks share most of their changes.
  auto shadedFaces = [&p] {
    p.i(P::kFaceColorMode, 1);
    p.i(P::kFaceModifiers, 2);
  };
  switch (type) {
    case kFlat:
      p.i(P::kFaceShadingQuality, 1);
      shadedFaces();
      p.i(P::kEdgeModel, 0);
      p.i(P::kEdgeStyles, 0);
      p.i(P::kDisplaySettings, 13);
      break;
    case kFlatWithEdges:
      p.i(P::kFaceShadingQuality, 1);
      shadedFaces();
      p.i(P::kEdgeStyles, 0);
      p.i(P::kEdgeModifiers, 0);
      p.c(P::kEdgeColor, kNoColor);
      p.i(P::kDisplaySettings, 13);
      break;
    case kGouraud:
      shadedFaces();
      p.i(P::kEdgeModel, 0);
      p.i(P::kEdgeStyles, 0);
      p.i(P::kEdgeModifiers, 0);
      p.i(P::kDisplaySettings, 13);
      break;
    case kGouraudWithEdges:
      shadedFaces();
      p.i(P::kEdgeStyles, 0);
      p.i(P::kEdgeModifiers, 0);
      p.c(P::kEdgeColor, kNoColor);
      p.i(P::kDisplaySettings, 13);
      break;
    case k2DWireframe:
      p.i(P::kFaceShadingModel, 0);
      p.i(P::kEdgeModifiers, 0);
      p.c(P::kEdgeColor, kNoColor);
      configurePost2010Defaults(style, true);
      break;
    case kWireframe:
      p.i(P::kFaceShadingModel, 0);
      p.i(P::kEdgeModifiers, 0);
      p.c(P::kEdgeColor, kNoColor);
      p.i(P::kEdgeSilhouetteWidth, 3);
      break;
    case kHidden:
      p.i(P::kFaceShadingModel, 1);
      p.i(P::kFaceColorMode, 2);
      p.i(P::kEdgeModel, 2);
      p.i(P::kEdgeStyles, 2);
      p.i(P::kEdgeObscuredLinePattern, 2);
      p.d(P::kEdgeCreaseAngle, 40.0);
      p.i(P::kEdgeModifiers, 0);
      p.c(P::kEdgeColor, kNoColor);
      p.i(P::kEdgeSilhouetteWidth, 3);
      break;
    case kBasic:
      p.i(P::kFaceShadingModel, 1);
      p.i(P::kFaceShadingQuality, 0);
      p.i(P::kFaceColorMode, 1);
      p.i(P::kEdgeModel, 0);
      break;
    case kRealistic:
    case kType28:
    case kType29:
    case kType30:
      p.i(P::kFaceShadingQuality, 3);
      p.i(P::kFaceModifiers, 2);
      p.i(P::kEdgeModel, 0);
      p.i(P::kEdgeStyles, 0);
      p.c(P::kEdgeColor, kNoColor);
      p.i(P::kEdgeSilhouetteWidth, 3);
      p.i(P::kDisplaySettings, 13);
      break;
    case kConceptual:
      p.i(P::kFaceShadingModel, 3);
      p.i(P::kEdgeModel, 2);
      p.i(P::kEdgeStyles, 2);
      p.d(P::kEdgeCreaseAngle, 179.0);
      p.i(P::kEdgeSilhouetteWidth, 3);
      break;
    case kDim: p.d(P::kDisplayBrightness, -50.0); break;
    case kBrighten: p.d(P::kDisplayBrightness, 50.0); break;
    case kThicken: p.i(P::kEdgeModifiers, 12); break;
    case kLinePattern:
      p.i(P::kEdgeObscuredLinePattern, 7);
      p.i(P::kEdgeIntersectionLinePattern, 7);
      break;
    case kFacePattern: break;
    case kColorChange:
      p.i(P::kFaceColorMode, 3);
      p.c(P::kFaceMonoColor, 0xC2808080u);
      p.c(P::kEdgeColor, 0xC2808080u);
      break;
    case kFaceOnly:
      p.ops(0, kCount - 1, O::kInherit);
      p.ops(0, 6, O::kSet);
      break;
    case kEdgeOnly:
      p.ops(0, kCount - 1, O::kInherit);
      p.ops(7, 24, O::kSet);
      p.ops(53, 53, O::kSet);
      break;
    case kDisplayOnly:
      p.ops(0, kCount - 1, O::kInherit);
      p.ops(25, 27, O::kSet);
      break;
    case kJitterOff:
    case kOverhangOff:
    case kEdgeColorOff:
      if (type == kJitterOff) p.i(P::kEdgeModifiers, 10);
      if (type == kOverhangOff) p.i(P::kEdgeModifiers, 9);
      p.ops(0, kCount - 1, O::kInherit);
      p.ops(P::kEdgeModifiers, P::kEdgeModifiers, O::kDisable);
      break;
    case kShadesOfGray:
      p.i(P::kFaceColorMode, 3);
      p.i(P::kEdgeModel, 2);
      p.i(P::kEdgeStyles, 2);
      p.c(P::kEdgeObscuredColor, kIndex7);
      p.d(P::kEdgeCreaseAngle, 40.0);
      p.i(P::kEdgeSilhouetteWidth, 3);
      break;
    case kSketchy:
      p.i(P::kFaceShadingModel, 1);
      p.i(P::kFaceColorMode, 2);
      p.i(P::kEdgeModel, 2);
      p.i(P::kEdgeStyles, 2);
      p.c(P::kEdgeObscuredColor, kIndex7);
      p.d(P::kEdgeCreaseAngle, 40.0);
      p.i(P::kEdgeModifiers, 11);
      p.i(P::kEdgeSilhouetteWidth, 6);
      break;
    case kXRay:
      p.i(P::kFaceColorMode, 1);
      p.i(P::kFaceModifiers, 1);
      p.d(P::kFaceOpacity, 0.5);
      p.i(P::kEdgeStyles, 0);
      p.i(P::kEdgeSilhouetteWidth, 3);
      p.i(P::kDisplaySettings, 13);
      break;
    case kShadedWithEdges:
      shadedFaces();
      p.i(P::kEdgeStyles, 10);
      p.i(P::kEdgeObscuredLinePattern, 2);
      p.c(P::kEdgeColor, kNoColor);
      p.i(P::kEdgeSilhouetteWidth, 3);
      p.i(P::kDisplaySettings, 5);
      break;
    case kShaded:
      shadedFaces();
      p.i(P::kEdgeModel, 0);
      p.c(P::kEdgeColor, kNoColor);
      p.c(P::kEdgeSilhouetteColor, 0xC2787878u);
      p.i(P::kEdgeSilhouetteWidth, 3);
      p.i(P::kDisplaySettings, 5);
      break;
    case kInheritAll: p.ops(0, kCount - 1, O::kInherit); break;
    default: break;
  }
}

// ---------------------------------------------------------------------------
// The concrete style

QeGiVisualStyleImpl::QeGiVisualStyleImpl() {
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

QeRxClass* QeGiVisualStyleImpl::implDesc() { return g_implClass; }

QeRxClass* QeGiVisualStyleImpl::classDescriptor() const { return g_implClass ? g_implClass : desc(); }

QeRxObject* QeGiVisualStyleImpl::queryProtocol(const QeRxClass* pClass) const {
  if (QeRxObject* answer = QeRxQueryOwnProtocol(this, g_implClass, pClass)) return answer;
  if (QeRxObject* answer = QeRxQueryOwnProtocol(this, desc(), pClass)) return answer;
  return QeRxObject::queryProtocol(pClass);
}

bool QeGiVisualStyleImpl::setType(std::int32_t type) {
  try {
    configureForType(*this, static_cast<std::uint32_t>(type));
  } catch (const QeError&) {
    return false;
  }
  m_type = type;
  return true;
}

bool QeGiVisualStyleImpl::setValue(std::int32_t id, const QeGiVariant& value) {
  if (!known(id) || value.type() != kindOf(id)) return false;
  Value& v = m_values[id];
  switch (value.type()) {
    case V::kBoolean: v.b = value.asBoolean(); break;
    case V::kInt: {
      std::int32_t n = value.asInt();
      // Held in 16 bits by the edge part.
      if (id == P::kEdgeSilhouetteWidth) n = static_cast<std::int16_t>(n);
      if (id == P::kEdgeIsolines) n = static_cast<std::uint16_t>(n);
      v.i = n;
      break;
    }
    case V::kDouble: v.d = value.asDouble(); break;
    case V::kColor: v.c = checkedColor(value.asColor().rawColor()); break;
    default: v.s = value.asString(); break;
  }
  return true;
}

bool QeGiVisualStyleImpl::setTrait(std::int32_t id, const QeGiVariant* value, std::int32_t op) {
  if (!known(id) || !value) return false;
  if (!setValue(id, *value)) return false;
  m_operations[id] = op;
  return true;
}

bool QeGiVisualStyleImpl::setOperation(std::int32_t id, std::int32_t op) {
  if (!known(id)) return false;
  m_operations[id] = op;
  return true;
}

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

void qegiVisualStyleInitClasses() {
  QeRxInitClass(g_implClass, u"QeGiVisualStyleImpl", QeGiVisualStyle::desc(), &makeVisualStyle);
}

void qegiVisualStyleUninitClasses() { QeRxUninitClass(g_implClass); }
