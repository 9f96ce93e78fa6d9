#pragma once
// The colours a view draws with that depend on the kind of view rather than
// on any entity: fifteen colours and three switches, filled from one of five
// built-in schemes, or taken from another set through a redirection.

#include <cstdint>

#include "kernel/QeEntityColor.h"
#include "kernel/QeRxObject.h"

class QeGiContextualColors : public QeRxObject {
  QE_RX_DECLARE_MEMBERS(QeGiContextualColors)
public:
  static constexpr int kColorCount = 15;
  static constexpr int kSwitchCount = 3;
  // Each entry is a slot of its own, in this order; the indexed forms below
  // answer through them.
  virtual QeEntityColor color0() const = 0;
  virtual QeEntityColor color1() const = 0;
  virtual QeEntityColor color2() const = 0;
  virtual bool switch0() const = 0;
  virtual bool switch1() const = 0;
  virtual bool switch2() const = 0;
  virtual QeEntityColor color3() const = 0;
  virtual QeEntityColor color4() const = 0;
  virtual QeEntityColor color5() const = 0;
  virtual QeEntityColor color6() const = 0;
  virtual QeEntityColor color7() const = 0;
  virtual QeEntityColor color8() const = 0;
  virtual QeEntityColor color9() const = 0;
  virtual QeEntityColor color10() const = 0;
  virtual QeEntityColor color11() const = 0;
  virtual QeEntityColor color12() const = 0;
  virtual QeEntityColor color13() const = 0;
  virtual QeEntityColor color14() const = 0;
  virtual void setFlags(std::uint32_t mask, bool on) = 0;
  // Some bit of the mask is set.
  virtual bool testFlags(std::uint32_t mask) const = 0;
  // Indexes 0 to 14 and 0 to 2; callers stay within them.
  virtual QeEntityColor color(int index) const;
  virtual bool switchAt(int index) const;

  // The entries the light and camera glyphs draw with.
  QeEntityColor lightGlyphsColor() const { return color(3); }
  QeEntityColor lightHotspotColor() const { return color(4); }
  QeEntityColor lightFalloffColor() const { return color(5); }
  QeEntityColor lightStartLimitColor() const { return color(6); }
  QeEntityColor lightEndLimitColor() const { return color(7); }
  QeEntityColor lightShapeColor() const { return color(8); }
  QeEntityColor lightDistanceColor() const { return color(9); }
  QeEntityColor webMeshColor() const { return color(10); }
  QeEntityColor webMeshMissingColor() const { return color(11); }
  QeEntityColor cameraGlyphsColor() const { return color(12); }
  QeEntityColor cameraFrustumColor() const { return color(13); }
  QeEntityColor cameraClippingColor() const { return color(14); }
};
using QeGiContextualColorsPtr = QeSmartPtr<QeGiContextualColors>;

class QeGiContextualColorsImpl : public QeGiContextualColors {
public:
  QeRxClass* classDescriptor() const override;
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;

  QeEntityColor color0() const override { return m_colors[0]; }
  QeEntityColor color1() const override { return m_colors[1]; }
  QeEntityColor color2() const override { return m_colors[2]; }
  bool switch0() const override { return m_switches[0]; }
  bool switch1() const override { return m_switches[1]; }
  bool switch2() const override { return m_switches[2]; }
  QeEntityColor color3() const override { return m_colors[3]; }
  QeEntityColor color4() const override { return m_colors[4]; }
  QeEntityColor color5() const override { return m_colors[5]; }
  QeEntityColor color6() const override { return m_colors[6]; }
  QeEntityColor color7() const override { return m_colors[7]; }
  QeEntityColor color8() const override { return m_colors[8]; }
  QeEntityColor color9() const override { return m_colors[9]; }
  QeEntityColor color10() const override { return m_colors[10]; }
  QeEntityColor color11() const override { return m_colors[11]; }
  QeEntityColor color12() const override { return m_colors[12]; }
  QeEntityColor color13() const override { return m_colors[13]; }
  QeEntityColor color14() const override { return m_colors[14]; }
  void setFlags(std::uint32_t mask, bool on) override { m_flags = on ? (m_flags | mask) : (m_flags & ~mask); }
  bool testFlags(std::uint32_t mask) const override { return (m_flags & mask) != 0; }

  // The scheme (the kind of view), -1 for none.
  void setScheme(std::int32_t scheme) { m_scheme = scheme; }
  std::int32_t scheme() const { return m_scheme; }
  void setColor(int index, const QeEntityColor& color) { m_colors[index] = color; }
  void setSwitch(int index, bool on) { m_switches[index] = on; }
  // The colours and switches of the current scheme; a scheme outside 0
  // to 4 changes nothing.
  void applyScheme();
  // The colours and switches of another set (eQeNotApplicable for an
  // object that is none); flags and scheme stay. duplicate() copies so.
  void assignFrom(const QeRxObject* other) override;

private:
  QeEntityColor m_colors[kColorCount] = {
      QeEntityColor(0), QeEntityColor(0), QeEntityColor(0), QeEntityColor(0), QeEntityColor(0),
      QeEntityColor(0), QeEntityColor(0), QeEntityColor(0), QeEntityColor(0), QeEntityColor(0),
      QeEntityColor(0), QeEntityColor(0), QeEntityColor(0), QeEntityColor(0), QeEntityColor(0)};
  bool m_switches[kSwitchCount] = {false, false, false};
  std::uint32_t m_flags = 0;
  std::int32_t m_scheme = -1;
};

// Answers what its target answers; eQeNullObjectPointer without one.
class QeGiContextualColorsRedir : public QeGiContextualColors {
public:
  QeRxClass* classDescriptor() const override;
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;

  QeEntityColor color0() const override { return forwarded().color0(); }
  QeEntityColor color1() const override { return forwarded().color1(); }
  QeEntityColor color2() const override { return forwarded().color2(); }
  bool switch0() const override { return forwarded().switch0(); }
  bool switch1() const override { return forwarded().switch1(); }
  bool switch2() const override { return forwarded().switch2(); }
  QeEntityColor color3() const override { return forwarded().color3(); }
  QeEntityColor color4() const override { return forwarded().color4(); }
  QeEntityColor color5() const override { return forwarded().color5(); }
  QeEntityColor color6() const override { return forwarded().color6(); }
  QeEntityColor color7() const override { return forwarded().color7(); }
  QeEntityColor color8() const override { return forwarded().color8(); }
  QeEntityColor color9() const override { return forwarded().color9(); }
  QeEntityColor color10() const override { return forwarded().color10(); }
  QeEntityColor color11() const override { return forwarded().color11(); }
  QeEntityColor color12() const override { return forwarded().color12(); }
  QeEntityColor color13() const override { return forwarded().color13(); }
  QeEntityColor color14() const override { return forwarded().color14(); }
  void setFlags(std::uint32_t mask, bool on) override { forwarded().setFlags(mask, on); }
  bool testFlags(std::uint32_t mask) const override { return forwarded().testFlags(mask); }
  QeEntityColor color(int index) const override { return forwarded().color(index); }
  bool switchAt(int index) const override { return forwarded().switchAt(index); }

  void setTarget(QeGiContextualColors* target) { m_target = target; }
  QeGiContextualColors* target() const { return m_target.get(); }

private:
  QeGiContextualColors& forwarded() const;
  QeGiContextualColorsPtr m_target;
};

// Creation functions of the two registered classes.
QeRxObjectPtr qegiNewContextualColors();
QeRxObjectPtr qegiNewContextualColorsRedir();
