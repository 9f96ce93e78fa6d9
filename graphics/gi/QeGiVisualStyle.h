#pragma once
// How a scene is drawn: face shading and colour, edges, display-wide
// settings, as 58 numbered properties of fixed kinds, each with an
// operation (inherit, set, disable), plus the preset type the style was
// configured from. Values travel as QeGiVariant.

#include <cstdint>
#include <memory>

#include "graphics/gi/QeGiVariant.h"
#include "kernel/QeCmColorBase.h"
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

// The modifier bits the parts' enable arguments turn on.
namespace QeGiVisualStyleModifierBits {
enum : std::uint32_t {
  kFaceOpacity = 0x1,
  kFaceSpecular = 0x2,
  kEdgeOverhang = 0x1,
  kEdgeJitter = 0x2,
  kEdgeWidth = 0x4,
  kEdgeColor = 0x8,
  kEdgeHaloGap = 0x10,
  kEdgeOpacity = 0x80,
  kEdgeProp53 = 0x100,
};
// The face colour mode a mono colour switches to.
constexpr std::int32_t kMonoColorMode = 3;
}  // namespace QeGiVisualStyleModifierBits

// The three parts of a style, each seeing some of the properties through
// plain typed accessors. A flag setter ORs the bits in (on) or clears them;
// a flag test is true when any of the bits is set. A setter with an enable
// argument turns its modifier bit on when asked, never off.
class QeGiFaceStyle : public QeRxObject {
public:
  static QeRxClass* desc();
  QeRxClass* classDescriptor() const override { return desc(); }

  virtual void setShadingModel(std::int32_t model) = 0;
  virtual std::int32_t shadingModel() const = 0;
  virtual void setShadingQuality(std::int32_t quality) = 0;
  virtual std::int32_t shadingQuality() const = 0;
  virtual void setColorMode(std::int32_t mode) = 0;
  virtual std::int32_t colorMode() const = 0;
  virtual void setModifiers(std::uint32_t flags) = 0;
  virtual void setModifierFlag(std::uint32_t flag, bool on) = 0;
  virtual std::uint32_t modifiers() const = 0;
  virtual bool isModifierFlagSet(std::uint32_t flag) const = 0;
  virtual void setOpacity(double opacity, bool enable) = 0;
  virtual double opacity() const = 0;
  virtual void setSpecularAmount(double amount, bool enable) = 0;
  virtual double specularAmount() const = 0;
  // With switchMode the colour mode becomes 3 (mono).
  virtual void setMonoColor(const QeCmColorBase& color, bool switchMode) = 0;
  virtual QeCmColorBase& monoColor() = 0;
  virtual const QeCmColorBase& monoColor() const = 0;

  // Every value of the source, the modifiers last so the result equals it.
  static void assign(QeGiFaceStyle& target, const QeGiFaceStyle& source);
};

class QeGiEdgeStyle : public QeRxObject {
public:
  static QeRxClass* desc();
  QeRxClass* classDescriptor() const override { return desc(); }

  virtual void setEdgeModel(std::int32_t model) = 0;
  virtual std::int32_t edgeModel() const = 0;
  virtual void setEdgeStyles(std::uint32_t styles) = 0;
  virtual void setEdgeStyleFlag(std::uint32_t flag, bool on) = 0;
  virtual std::uint32_t edgeStyles() const = 0;
  virtual bool isEdgeStyleFlagSet(std::uint32_t flag) const = 0;
  virtual void setIntersectionColor(const QeCmColorBase& color) = 0;
  virtual QeCmColorBase& intersectionColor() = 0;
  virtual const QeCmColorBase& intersectionColor() const = 0;
  virtual void setObscuredColor(const QeCmColorBase& color) = 0;
  virtual QeCmColorBase& obscuredColor() = 0;
  virtual const QeCmColorBase& obscuredColor() const = 0;
  virtual void setObscuredLinePattern(std::int32_t pattern) = 0;
  virtual std::int32_t obscuredLinePattern() const = 0;
  virtual void setIntersectionLinePattern(std::int32_t pattern) = 0;
  virtual std::int32_t intersectionLinePattern() const = 0;
  virtual void setCreaseAngle(double angle) = 0;
  virtual double creaseAngle() const = 0;
  virtual void setEdgeModifiers(std::uint32_t flags) = 0;
  virtual void setEdgeModifierFlag(std::uint32_t flag, bool on) = 0;
  virtual std::uint32_t edgeModifiers() const = 0;
  virtual bool isEdgeModifierFlagSet(std::uint32_t flag) const = 0;
  virtual void setEdgeColor(const QeCmColorBase& color, bool enable) = 0;
  virtual QeCmColorBase& edgeColor() = 0;
  virtual const QeCmColorBase& edgeColor() const = 0;
  virtual void setOpacity(double opacity, bool enable) = 0;
  virtual double opacity() const = 0;
  virtual void setWidth(std::int32_t width, bool enable) = 0;
  virtual std::int32_t width() const = 0;
  virtual void setOverhang(std::int32_t overhang, bool enable) = 0;
  virtual std::int32_t overhang() const = 0;
  virtual void setJitter(std::int32_t jitter, bool enable) = 0;
  virtual std::int32_t jitter() const = 0;
  virtual void setPost2010Prop53(std::int32_t value, bool enable) = 0;
  virtual std::int32_t post2010Prop53() const = 0;
  virtual void setSilhouetteColor(const QeCmColorBase& color) = 0;
  virtual QeCmColorBase& silhouetteColor() = 0;
  virtual const QeCmColorBase& silhouetteColor() const = 0;
  virtual void setSilhouetteWidth(std::int16_t width) = 0;
  virtual std::int16_t silhouetteWidth() const = 0;
  virtual void setHaloGap(std::int32_t gap, bool enable) = 0;
  virtual std::int32_t haloGap() const = 0;
  virtual void setIsolines(std::uint16_t isolines) = 0;
  virtual std::uint16_t isolines() const = 0;
  virtual void setEdgeFlag(bool flag) = 0;
  virtual bool edgeFlag() const = 0;
  // A value no property names: only the older files carry it.
  virtual void setExtraValue(std::int32_t value) = 0;
  virtual std::int32_t extraValue() const = 0;

  static void assign(QeGiEdgeStyle& target, const QeGiEdgeStyle& source);
};

class QeGiDisplayStyle : public QeRxObject {
public:
  static QeRxClass* desc();
  QeRxClass* classDescriptor() const override { return desc(); }

  virtual void setSettings(std::uint32_t settings) = 0;
  virtual void setSettingFlag(std::uint32_t flag, bool on) = 0;
  virtual std::uint32_t settings() const = 0;
  virtual bool isSettingFlagSet(std::uint32_t flag) const = 0;
  virtual void setBrightness(double brightness) = 0;
  virtual double brightness() const = 0;
  virtual void setOptions(std::int32_t options) = 0;
  virtual std::int32_t options() const = 0;

  static void assign(QeGiDisplayStyle& target, const QeGiDisplayStyle& source);
};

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

  // The parts, living with the style.
  virtual QeGiFaceStyle& faceStylePart() = 0;
  virtual const QeGiFaceStyle& faceStylePart() const = 0;
  virtual QeGiEdgeStyle& edgeStylePart() = 0;
  virtual const QeGiEdgeStyle& edgeStylePart() const = 0;
  virtual QeGiDisplayStyle& displayStylePart() = 0;
  virtual const QeGiDisplayStyle& displayStylePart() const = 0;
  // Every property of the given part into this style's part.
  virtual void copyFaceStyle(const QeGiFaceStyle& style) { QeGiFaceStyle::assign(faceStylePart(), style); }
  virtual void copyEdgeStyle(const QeGiEdgeStyle& style) { QeGiEdgeStyle::assign(edgeStylePart(), style); }
  virtual void copyDisplayStyle(const QeGiDisplayStyle& style) {
    QeGiDisplayStyle::assign(displayStylePart(), style);
  }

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
  // The object's packed value; a style that keeps colour names keeps its names too.
  virtual bool setTrait(std::int32_t id, const QeCmColorBase& value, std::int32_t operation);
  // Each channel clamped to 0..1 and rounded to a byte.
  bool setTrait(std::int32_t id, double red, double green, double blue, std::int32_t operation);
  virtual bool setOperation(std::int32_t id, std::int32_t operation) = 0;
  // Undefined for an unknown id (the operation is then not written).
  virtual QeGiVariantPtr trait(std::int32_t id, std::int32_t* operation = nullptr) const = 0;
  // -1 for an unknown id.
  virtual std::int32_t operation(std::int32_t id) const = 0;

  // The operation a part setter stores with its value: Set, unless the
  // parts are plain fields that leave the operations alone.
  virtual std::int32_t partOperation(std::int32_t) const { return 1; }
  // The colour and book names of a colour property; a style that holds
  // no names answers false and empty names.
  virtual bool setTraitColorNames(std::int32_t, const QeString&, const QeString&) { return false; }
  virtual QeString traitColorName(std::int32_t) const { return QeString(); }
  virtual QeString traitBookName(std::int32_t) const { return QeString(); }

  // Flag words (ids 3, 8, 14, 25, 27) only; other ids answer false, ids
  // outside 0..57 raise eQeInvalidInput.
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

// A colour object over one colour property of a style: each operation takes the
// property's entity colour (eQeInvalidResBuf when it holds none) and writes the
// changed colour back under the property's own operation.
class QeGiTraitColor : public QeCmColorBase {
public:
  QeGiTraitColor(QeGiVisualStyle* style, std::int32_t id) : m_style(style), m_id(id) {}
  QeGiTraitColor(const QeGiTraitColor&) = delete;
  QeGiTraitColor& operator=(const QeGiTraitColor&) = delete;

  QeCm::ColorMethod colorMethod() const override;
  void setColorMethod(QeCm::ColorMethod method) override;
  bool isByRgb() const override;
  bool isByLayer() const override;
  bool isByBlock() const override;
  bool isByAci() const override;
  bool isForeground() const override;
  bool isLayerFrozen() const override;
  std::uint32_t color() const override;
  void setColor(std::uint32_t value) override;
  void setRgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) override;
  void setRed(std::uint8_t red) override;
  void setGreen(std::uint8_t green) override;
  void setBlue(std::uint8_t blue) override;
  std::uint8_t red() const override;
  std::uint8_t green() const override;
  std::uint8_t blue() const override;
  std::uint16_t colorIndex() const override;
  void setColorIndex(std::uint16_t index) override;
  // The names the style keeps for the property (none in the graphics
  // system's own style).
  bool setNames(const QeString& colorName, const QeString& bookName = QeString()) override {
    return m_style->setTraitColorNames(m_id, colorName, bookName);
  }
  QeString colorName() const override { return m_style->traitColorName(m_id); }
  QeString bookName() const override { return m_style->traitBookName(m_id); }
  QeString displayName() const override { return colorName(); }

private:
  QeEntityColor get() const;
  void put(const QeEntityColor& color);

  QeGiVisualStyle* m_style;
  std::int32_t m_id;
};

// The parts of a style that keeps its values by property: every setter
// writes its property with operation Set, every getter reads it back.
class QeGiFaceStyleAdaptor : public QeStaticRxObject<QeGiFaceStyle> {
public:
  explicit QeGiFaceStyleAdaptor(QeGiVisualStyle* style);
  QeGiFaceStyleAdaptor(const QeGiFaceStyleAdaptor&) = delete;
  QeGiFaceStyleAdaptor& operator=(const QeGiFaceStyleAdaptor&) = delete;

  void setShadingModel(std::int32_t model) override;
  std::int32_t shadingModel() const override;
  void setShadingQuality(std::int32_t quality) override;
  std::int32_t shadingQuality() const override;
  void setColorMode(std::int32_t mode) override;
  std::int32_t colorMode() const override;
  void setModifiers(std::uint32_t flags) override;
  void setModifierFlag(std::uint32_t flag, bool on) override;
  std::uint32_t modifiers() const override;
  bool isModifierFlagSet(std::uint32_t flag) const override;
  void setOpacity(double opacity, bool enable) override;
  double opacity() const override;
  void setSpecularAmount(double amount, bool enable) override;
  double specularAmount() const override;
  void setMonoColor(const QeCmColorBase& color, bool switchMode) override;
  QeCmColorBase& monoColor() override { return m_monoColor; }
  const QeCmColorBase& monoColor() const override { return m_monoColor; }

private:
  QeGiVisualStyle* m_style;
  QeGiTraitColor m_monoColor;
};

class QeGiEdgeStyleAdaptor : public QeStaticRxObject<QeGiEdgeStyle> {
public:
  explicit QeGiEdgeStyleAdaptor(QeGiVisualStyle* style);
  QeGiEdgeStyleAdaptor(const QeGiEdgeStyleAdaptor&) = delete;
  QeGiEdgeStyleAdaptor& operator=(const QeGiEdgeStyleAdaptor&) = delete;

  void setEdgeModel(std::int32_t model) override;
  std::int32_t edgeModel() const override;
  void setEdgeStyles(std::uint32_t styles) override;
  void setEdgeStyleFlag(std::uint32_t flag, bool on) override;
  std::uint32_t edgeStyles() const override;
  bool isEdgeStyleFlagSet(std::uint32_t flag) const override;
  void setIntersectionColor(const QeCmColorBase& color) override;
  QeCmColorBase& intersectionColor() override { return m_intersectionColor; }
  const QeCmColorBase& intersectionColor() const override { return m_intersectionColor; }
  void setObscuredColor(const QeCmColorBase& color) override;
  QeCmColorBase& obscuredColor() override { return m_obscuredColor; }
  const QeCmColorBase& obscuredColor() const override { return m_obscuredColor; }
  void setObscuredLinePattern(std::int32_t pattern) override;
  std::int32_t obscuredLinePattern() const override;
  void setIntersectionLinePattern(std::int32_t pattern) override;
  std::int32_t intersectionLinePattern() const override;
  void setCreaseAngle(double angle) override;
  double creaseAngle() const override;
  void setEdgeModifiers(std::uint32_t flags) override;
  void setEdgeModifierFlag(std::uint32_t flag, bool on) override;
  std::uint32_t edgeModifiers() const override;
  bool isEdgeModifierFlagSet(std::uint32_t flag) const override;
  void setEdgeColor(const QeCmColorBase& color, bool enable) override;
  QeCmColorBase& edgeColor() override { return m_edgeColor; }
  const QeCmColorBase& edgeColor() const override { return m_edgeColor; }
  void setOpacity(double opacity, bool enable) override;
  double opacity() const override;
  void setWidth(std::int32_t width, bool enable) override;
  std::int32_t width() const override;
  void setOverhang(std::int32_t overhang, bool enable) override;
  std::int32_t overhang() const override;
  void setJitter(std::int32_t jitter, bool enable) override;
  std::int32_t jitter() const override;
  void setPost2010Prop53(std::int32_t value, bool enable) override;
  std::int32_t post2010Prop53() const override;
  void setSilhouetteColor(const QeCmColorBase& color) override;
  QeCmColorBase& silhouetteColor() override { return m_silhouetteColor; }
  const QeCmColorBase& silhouetteColor() const override { return m_silhouetteColor; }
  void setSilhouetteWidth(std::int16_t width) override;
  std::int16_t silhouetteWidth() const override;
  void setHaloGap(std::int32_t gap, bool enable) override;
  std::int32_t haloGap() const override;
  void setIsolines(std::uint16_t isolines) override;
  std::uint16_t isolines() const override;
  void setEdgeFlag(bool flag) override;
  bool edgeFlag() const override;
  void setExtraValue(std::int32_t value) override { m_extraValue = value; }
  std::int32_t extraValue() const override { return m_extraValue; }

private:
  QeGiVisualStyle* m_style;
  QeGiTraitColor m_intersectionColor;
  QeGiTraitColor m_obscuredColor;
  QeGiTraitColor m_edgeColor;
  QeGiTraitColor m_silhouetteColor;
  std::int32_t m_extraValue = 0;
};

class QeGiDisplayStyleAdaptor : public QeStaticRxObject<QeGiDisplayStyle> {
public:
  explicit QeGiDisplayStyleAdaptor(QeGiVisualStyle* style) : m_style(style) {}
  QeGiDisplayStyleAdaptor(const QeGiDisplayStyleAdaptor&) = delete;
  QeGiDisplayStyleAdaptor& operator=(const QeGiDisplayStyleAdaptor&) = delete;

  void setSettings(std::uint32_t settings) override;
  void setSettingFlag(std::uint32_t flag, bool on) override;
  std::uint32_t settings() const override;
  bool isSettingFlagSet(std::uint32_t flag) const override;
  void setBrightness(double brightness) override;
  double brightness() const override;
  void setOptions(std::int32_t options) override;
  std::int32_t options() const override;

private:
  QeGiVisualStyle* m_style;
};

// The style that keeps its values: the form the database objects embed.
class QeGiVisualStyleImpl : public QeGiVisualStyle {
public:
  QeGiVisualStyleImpl();
  QeGiVisualStyleImpl(const QeGiVisualStyleImpl& other);
  QeGiVisualStyleImpl& operator=(const QeGiVisualStyleImpl& other);

  QeGiFaceStyle& faceStylePart() override { return m_face; }
  const QeGiFaceStyle& faceStylePart() const override { return m_face; }
  QeGiEdgeStyle& edgeStylePart() override { return m_edge; }
  const QeGiEdgeStyle& edgeStylePart() const override { return m_edge; }
  QeGiDisplayStyle& displayStylePart() override { return m_display; }
  const QeGiDisplayStyle& displayStylePart() const override { return m_display; }

  static QeRxClass* implDesc();
  QeRxClass* classDescriptor() const override;
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;

  bool setType(std::int32_t type) override;
  std::int32_t type() const override { return m_type; }
  // Stores the type as a file gives it: the values stay.
  void setTypeRaw(std::int32_t type) { m_type = type; }
  bool setTrait(std::int32_t id, const QeGiVariant* value, std::int32_t operation) override;
  // Colour properties only; the object is copied whole, names too.
  bool setTrait(std::int32_t id, const QeCmColorBase& value, std::int32_t operation) override;
  using QeGiVisualStyle::setTrait;
  bool setOperation(std::int32_t id, std::int32_t operation) override;
  QeGiVariantPtr trait(std::int32_t id, std::int32_t* operation = nullptr) const override;
  std::int32_t operation(std::int32_t id) const override;
  std::int32_t partOperation(std::int32_t id) const override { return operation(id); }
  bool setTraitColorNames(std::int32_t id, const QeString& colorName, const QeString& bookName) override;
  QeString traitColorName(std::int32_t id) const override;
  QeString traitBookName(std::int32_t id) const override;

  // The edge value no property names (older files carry it).
  std::int32_t extraValue() const { return m_edge.extraValue(); }
  void setExtraValue(std::int32_t value) { m_edge.setExtraValue(value); }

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
  // Colour and book names, made for the first colour given one.
  struct ColorNames {
    QeString name[QeGiVisualStyleProperties::kPropertyCount];
    QeString book[QeGiVisualStyleProperties::kPropertyCount];
  };
  void putColorNames(std::int32_t id, const QeString& colorName, const QeString& bookName);
  std::unique_ptr<ColorNames> m_colorNames;
  Value m_values[QeGiVisualStyleProperties::kPropertyCount];
  std::int32_t m_operations[QeGiVisualStyleProperties::kPropertyCount];
  std::int32_t m_type = kCustom;
  QeGiFaceStyleAdaptor m_face{this};
  QeGiEdgeStyleAdaptor m_edge{this};
  QeGiDisplayStyleAdaptor m_display{this};
};

// Run-time class of the concrete style, registered with the database's classes.
void qegiVisualStyleInitClasses();
void qegiVisualStyleUninitClasses();
