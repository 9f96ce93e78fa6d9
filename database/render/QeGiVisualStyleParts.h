/*
 * Keeps the face, edge and display settings of a visual style in three classes that share no
 * state, each implementing an interface from QeGiVisualStyle.h over its own member fields. The
 * inline setters store what they are given with no range check, and the getters hand the same
 * field back. A flag word can be replaced whole by one setter or changed through a separate flag
 * setter, and the flag query tests that same word. Where a setter takes an extra bool, the
 * matching getter returns the value alone and tells nothing of that bool.
 */
#pragma once
// The three parts of a visual style as objects of their own: plain fields
// with the defaults a new style's parts have, colours kept whole (value,
// colour name, book name). Made through their registered classes.

#include "database/core/QeCmColor.h"
#include "graphics/gi/QeGiVisualStyle.h"

class QeGiFaceStyleImpl : public QeGiFaceStyle {
public:
  QeGiFaceStyleImpl();

  static QeRxClass* implDesc();
  QeRxClass* classDescriptor() const override;
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;

  void setShadingModel(std::int32_t model) override { m_shadingModel = model; }
  std::int32_t shadingModel() const override { return m_shadingModel; }
  void setShadingQuality(std::int32_t quality) override { m_shadingQuality = quality; }
  std::int32_t shadingQuality() const override { return m_shadingQuality; }
  void setColorMode(std::int32_t mode) override { m_colorMode = mode; }
  std::int32_t colorMode() const override { return m_colorMode; }
  // Replaces the whole word, so bits turned on earlier through setModifierFlag are lost unless the
  // caller includes them in flags.
  void setModifiers(std::uint32_t flags) override { m_modifiers = flags; }
  void setModifierFlag(std::uint32_t flag, bool on) override;
  std::uint32_t modifiers() const override { return m_modifiers; }
  // One shared bit is enough: with m_modifiers at 4, asking for 6 gives true because 4 & 6 is 4. A
  // flag of 0 gives false whatever the word holds.
  bool isModifierFlagSet(std::uint32_t flag) const override { return (m_modifiers & flag) != 0; }
  void setOpacity(double opacity, bool enable) override;
  double opacity() const override { return m_opacity; }
  void setSpecularAmount(double amount, bool enable) override;
  double specularAmount() const override { return m_specularAmount; }
  void setMonoColor(const QeCmColorBase& color, bool switchMode) override;
  // Hands out the member itself, so a caller can change the colour in place. Such a change goes
  // round setMonoColor and its switchMode choice, and m_colorMode stays as it was. The reference
  // is valid only while this object lives.
  QeCmColorBase& monoColor() override { return m_monoColor; }
  const QeCmColorBase& monoColor() const override { return m_monoColor; }

private:
  std::uint32_t m_modifiers = 0;
  std::int32_t m_shadingModel = 2;
  std::int32_t m_shadingQuality = 2;
  std::int32_t m_colorMode = 0;
  double m_opacity = 0.6;
  double m_specularAmount = 30.0;
  // Has no initializer, so its starting colour comes from construction, unlike the numbers above.
  QeCmColor m_monoColor;
};

class QeGiEdgeStyleImpl : public QeGiEdgeStyle {
public:
  QeGiEdgeStyleImpl();

  static QeRxClass* implDesc();
  QeRxClass* classDescriptor() const override;
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;

  void setEdgeModel(std::int32_t model) override { m_edgeModel = model; }
  std::int32_t edgeModel() const override { return m_edgeModel; }
  // Overwrites all style bits at once. To add a bit through this setter the caller passes the
  // current word too: from the default 4, edgeStyles() | 1 stores 5.
  void setEdgeStyles(std::uint32_t styles) override { m_edgeStyles = styles; }
  void setEdgeStyleFlag(std::uint32_t flag, bool on) override;
  std::uint32_t edgeStyles() const override { return m_edgeStyles; }
  bool isEdgeStyleFlagSet(std::uint32_t flag) const override { return (m_edgeStyles & flag) != 0; }
  void setIntersectionColor(const QeCmColorBase& color) override { m_intersectionColor = color; }
  // The non-const overload gives the member for changing in place, as the obscured, edge and
  // silhouette colour getters also do; a const object gets the read-only one.
  QeCmColorBase& intersectionColor() override { return m_intersectionColor; }
  const QeCmColorBase& intersectionColor() const override { return m_intersectionColor; }
  void setObscuredColor(const QeCmColorBase& color) override { m_obscuredColor = color; }
  QeCmColorBase& obscuredColor() override { return m_obscuredColor; }
  const QeCmColorBase& obscuredColor() const override { return m_obscuredColor; }
  void setObscuredLinePattern(std::int32_t pattern) override { m_obscuredLinePattern = pattern; }
  std::int32_t obscuredLinePattern() const override { return m_obscuredLinePattern; }
  void setIntersectionLinePattern(std::int32_t pattern) override { m_intersectionLinePattern = pattern; }
  std::int32_t intersectionLinePattern() const override { return m_intersectionLinePattern; }
  void setCreaseAngle(double angle) override { m_creaseAngle = angle; }
  double creaseAngle() const override { return m_creaseAngle; }
  void setEdgeModifiers(std::uint32_t flags) override { m_edgeModifiers = flags; }
  void setEdgeModifierFlag(std::uint32_t flag, bool on) override;
  std::uint32_t edgeModifiers() const override { return m_edgeModifiers; }
  // Reads the modifier word, which is separate from the style word behind isEdgeStyleFlagSet. With
  // the defaults, 8 is found here and 4 is found there, so asking the wrong query gives a wrong
  // answer and no error.
  bool isEdgeModifierFlagSet(std::uint32_t flag) const override { return (m_edgeModifiers & flag) != 0; }
  // Takes an enable argument, unlike the intersection, obscured and silhouette colour setters,
  // which store the colour and touch no other field.
  void setEdgeColor(const QeCmColorBase& color, bool enable) override;
  QeCmColorBase& edgeColor() override { return m_edgeColor; }
  const QeCmColorBase& edgeColor() const override { return m_edgeColor; }
  void setOpacity(double opacity, bool enable) override;
  double opacity() const override { return m_opacity; }
  void setWidth(std::int32_t width, bool enable) override;
  std::int32_t width() const override { return m_width; }
  void setOverhang(std::int32_t overhang, bool enable) override;
  std::int32_t overhang() const override { return m_overhang; }
  void setJitter(std::int32_t jitter, bool enable) override;
  std::int32_t jitter() const override { return m_jitter; }
  void setPost2010Prop53(std::int32_t value, bool enable) override;
  std::int32_t post2010Prop53() const override { return m_post2010Prop53; }
  void setSilhouetteColor(const QeCmColorBase& color) override { m_silhouetteColor = color; }
  QeCmColorBase& silhouetteColor() override { return m_silhouetteColor; }
  const QeCmColorBase& silhouetteColor() const override { return m_silhouetteColor; }
  // Sixteen bits wide, while the ordinary edge width has 32. A larger value is narrowed at the
  // call, before it gets here: 70000 arrives as 4464.
  void setSilhouetteWidth(std::int16_t width) override { m_silhouetteWidth = width; }
  std::int16_t silhouetteWidth() const override { return m_silhouetteWidth; }
  void setHaloGap(std::int32_t gap, bool enable) override;
  std::int32_t haloGap() const override { return m_haloGap; }
  void setIsolines(std::uint16_t isolines) override { m_isolines = isolines; }
  std::uint16_t isolines() const override { return m_isolines; }
  void setEdgeFlag(bool flag) override { m_edgeFlag = flag ? 1 : 0; }
  bool edgeFlag() const override { return m_edgeFlag != 0; }
  void setExtraValue(std::int32_t value) override { m_extraValue = value; }
  std::int32_t extraValue() const override { return m_extraValue; }

private:
  std::int32_t m_overhang = 6;
  std::int32_t m_jitter = 2;
  std::int16_t m_silhouetteWidth = 5;
  std::int32_t m_haloGap = 0;
  std::uint16_t m_isolines = 0;
  std::uint8_t m_edgeFlag = 0;
  std::int32_t m_edgeModel = 1;
  std::uint32_t m_edgeStyles = 4;
  std::int32_t m_obscuredLinePattern = 1;
  std::int32_t m_intersectionLinePattern = 1;
  double m_creaseAngle = 1.0;
  std::uint32_t m_edgeModifiers = 8;
  // Independent of the face opacity, which starts at 0.6.
  double m_opacity = 1.0;
  std::int32_t m_width = 1;
  QeCmColor m_edgeColor;
  QeCmColor m_silhouetteColor;
  QeCmColor m_intersectionColor;
  QeCmColor m_obscuredColor;
  std::int32_t m_extraValue = 0;
  std::int32_t m_post2010Prop53 = 2;
};

// Needs no constructor of its own: each field has an initializer and none is a colour, so a new
// object starts with settings 1, options 0 and brightness 0.0.
class QeGiDisplayStyleImpl : public QeGiDisplayStyle {
public:
  static QeRxClass* implDesc();
  QeRxClass* classDescriptor() const override;
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;

  // Drops the default bit 1 unless the new word contains it: after setSettings(2),
  // isSettingFlagSet(1) gives false.
  void setSettings(std::uint32_t settings) override { m_settings = settings; }
  void setSettingFlag(std::uint32_t flag, bool on) override;
  std::uint32_t settings() const override { return m_settings; }
  bool isSettingFlagSet(std::uint32_t flag) const override { return (m_settings & flag) != 0; }
  void setBrightness(double brightness) override { m_brightness = brightness; }
  double brightness() const override { return m_brightness; }
  // Stored and returned whole. Unlike the settings word it has no single-flag query in this class,
  // so a caller masks options() itself.
  void setOptions(std::int32_t options) override { m_options = options; }
  std::int32_t options() const override { return m_options; }

private:
  std::uint32_t m_settings = 1;
  std::int32_t m_options = 0;
  double m_brightness = 0.0;
};

// Registered with the database's classes, beside the concrete style.
void qegiStylePartsInitClasses();
void qegiStylePartsUninitClasses();
