#pragma once
// How a scene is drawn: face shading and colour, edges, display-wide
// settings, as 58 numbered properties of fixed kinds, each with an
// operation (inherit, set, disable), plus the preset type the style was
// configured from. Values travel as QeGiVariant.

#include <cstdint>

#include "graphics/gi/QeGiVariant.h"
#include "kernel/QeEntityColor.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

namespace QeGiVisualStyleProperties {
enum Property : std::int32_t {
  kInvalidProperty = -1,
  kFaceShadingModel = 0,
  kFaceShadingQuality,
  kFaceColorMode,
  kFaceModifiers,
  kFaceOpacity,
  kFaceSpecularAmount,
  kFaceMonoColor,
  kEdgeModel,
  kEdgeStyles,
  kEdgeIntersectionColor,
  kEdgeObscuredColor,
  kEdgeObscuredLinePattern,
  kEdgeIntersectionLinePattern,
  kEdgeCreaseAngle,
  kEdgeModifiers,
  kEdgeColor,
  kEdgeOpacity,
  kEdgeWidth,
  kEdgeOverhang,
  kEdgeJitter,
  kEdgeSilhouetteColor,
  kEdgeSilhouetteWidth,
  kEdgeHaloGap,
  kEdgeIsolines,
  kEdgeFlag,
  kDisplaySettings,
  kDisplayBrightness,
  kDisplayOptions,
  kPost2010Prop28,
  kPost2010Prop53 = 53,
  kPost2010Prop54 = 54,
  kPropertyCount = 58,
};
}  // namespace QeGiVisualStyleProperties

namespace QeGiVisualStyleOperations {
enum Operation : std::int32_t { kInvalidOperation = -1, kInherit = 0, kSet = 1, kDisable = 2 };
}  // namespace QeGiVisualStyleOperations

class QeGiVisualStyle : public QeRxObject {
public:
  enum Type : std::int32_t {
    kFlat = 0,
    kFlatWithEdges,
    kGouraud,
    kGouraudWithEdges,
    k2DWireframe,
    kWireframe,
    kHidden,
    kBasic,
    kRealistic,
    kConceptual,
    kCustom,
    kDim,
    kBrighten,
    kThicken,
    kLinePattern,
    kFacePattern,
    kColorChange,
    kFaceOnly,
    kEdgeOnly,
    kDisplayOnly,
    kJitterOff,
    kOverhangOff,
    kEdgeColorOff,
    kShadesOfGray,
    kSketchy,
    kXRay,
    kShadedWithEdges,
    kShaded,
    kType28,
    kType29,
    kType30,
    kInheritAll,
  };

  // The interface class registered by the run-time.
  static QeRxClass* desc();
  QeRxClass* classDescriptor() const override { return desc(); }

  // Configures the preset of the type (none for Custom and unknown types),
  // then stores the type; false when a step of the configuration failed.
  virtual bool setType(std::int32_t type) = 0;
  virtual std::int32_t type() const = 0;

  // False for an id outside 0..57, a null value or one of another kind;
  // the style is then unchanged.
  virtual bool setTrait(std::int32_t id, const QeGiVariant* value, std::int32_t operation) = 0;
  bool setTrait(std::int32_t id, bool value, std::int32_t operation);
  bool setTrait(std::int32_t id, std::int32_t value, std::int32_t operation);
  bool setTrait(std::int32_t id, double value, std::int32_t operation);
  bool setTrait(std::int32_t id, const QeString& value, std::int32_t operation);
  bool setTrait(std::int32_t id, const QeEntityColor& value, std::int32_t operation);
  // Each channel clamped to 0..1 and rounded to a byte.
  bool setTrait(std::int32_t id, double red, double green, double blue, std::int32_t operation);
  virtual bool setOperation(std::int32_t id, std::int32_t operation) = 0;
  // Undefined for an unknown id (the operation is then not written).
  virtual QeGiVariantPtr trait(std::int32_t id, std::int32_t* operation = nullptr) const = 0;
  // -1 for an unknown id.
  virtual std::int32_t operation(std::int32_t id) const = 0;

  // Flag words (ids 3, 8, 14, 25, 27) only; other ids answer false, ids
  // outside 0..57 raise 5.
  bool setTraitFlag(std::int32_t id, std::uint32_t flag, bool on);
  bool traitFlag(std::int32_t id, std::uint32_t flag) const;

  // The value kind (QeGiVariant::VariantType) of a property; 5 past 57.
  static std::int32_t propertyType(std::int32_t id);
  // Type first (so its preset), then every value with its operation.
  static void assign(QeGiVisualStyle& target, const QeGiVisualStyle& source);
  static bool isEqual(const QeGiVisualStyle& a, const QeGiVisualStyle& b);

  // The presets, written through the operations above.
  static void configureForType(QeGiVisualStyle& style, std::uint32_t type);
  static void configureDefaults(QeGiVisualStyle& style);
  static void configurePost2010Defaults(QeGiVisualStyle& style, bool twoDimensional);

protected:
  // Stores a value without touching the operation (the part setters do so).
  virtual bool setValue(std::int32_t id, const QeGiVariant& value) = 0;
  static bool setValueOf(QeGiVisualStyle& style, std::int32_t id, const QeGiVariant& value) {
    return style.setValue(id, value);
  }
};

// The style that keeps its values: the form the database objects embed.
class QeGiVisualStyleImpl : public QeGiVisualStyle {
public:
  QeGiVisualStyleImpl();

  static QeRxClass* implDesc();
  QeRxClass* classDescriptor() const override;
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;

  bool setType(std::int32_t type) override;
  std::int32_t type() const override { return m_type; }
  // Stores the type as a file gives it: the values stay.
  void setTypeRaw(std::int32_t type) { m_type = type; }
  bool setTrait(std::int32_t id, const QeGiVariant* value, std::int32_t operation) override;
  using QeGiVisualStyle::setTrait;
  bool setOperation(std::int32_t id, std::int32_t operation) override;
  QeGiVariantPtr trait(std::int32_t id, std::int32_t* operation = nullptr) const override;
  std::int32_t operation(std::int32_t id) const override;

  // The edge value no property names (older files carry it).
  std::int32_t extraValue() const { return m_extraValue; }
  void setExtraValue(std::int32_t value) { m_extraValue = value; }

  // Plain access for the filers: the value as the property's kind holds it.
  bool boolValue(std::int32_t id) const { return m_values[id].b; }
  std::int32_t intValue(std::int32_t id) const { return m_values[id].i; }
  double doubleValue(std::int32_t id) const { return m_values[id].d; }
  std::uint32_t colorValue(std::int32_t id) const { return m_values[id].c; }
  const QeString& stringValue(std::int32_t id) const { return m_values[id].s; }

protected:
  bool setValue(std::int32_t id, const QeGiVariant& value) override;

private:
  struct Value {
    bool b = false;
    std::int32_t i = 0;
    double d = 0.0;
    std::uint32_t c = 0;
    QeString s;
  };
  Value m_values[QeGiVisualStyleProperties::kPropertyCount];
  std::int32_t m_operations[QeGiVisualStyleProperties::kPropertyCount];
  std::int32_t m_type = kCustom;
  std::int32_t m_extraValue = 0;
};

// Run-time class of the concrete style, registered with the database's classes.
void qegiVisualStyleInitClasses();
void qegiVisualStyleUninitClasses();
