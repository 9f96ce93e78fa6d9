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
  // Indexes 0 to 14 and 0 to 2; callers stay within them.
  virtual QeEntityColor color(int index) const = 0;
  virtual bool switchAt(int index) const = 0;
  virtual void setFlags(std::uint32_t mask, bool on) = 0;
  // Some bit of the mask is set.
  virtual bool testFlags(std::uint32_t mask) const = 0;

  // Each entry by its own name.
  QeEntityColor color0() const { return color(0); }
  QeEntityColor color1() const { return color(1); }
  QeEntityColor color2() const { return color(2); }
  QeEntityColor color3() const { return color(3); }
  QeEntityColor color4() const { return color(4); }
  QeEntityColor color5() const { return color(5); }
  QeEntityColor color6() const { return color(6); }
  QeEntityColor color7() const { return color(7); }
  QeEntityColor color8() const { return color(8); }
  QeEntityColor color9() const { return color(9); }
  QeEntityColor color10() const { return color(10); }
  QeEntityColor color11() const { return color(11); }
  QeEntityColor color12() const { return color(12); }
  QeEntityColor color13() const { return color(13); }
  QeEntityColor color14() const { return color(14); }
  bool switch0() const { return switchAt(0); }
  bool switch1() const { return switchAt(1); }
  bool switch2() const { return switchAt(2); }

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

  QeEntityColor color(int index) const override { return m_colors[index]; }
  bool switchAt(int index) const override { return m_switches[index]; }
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
  // object that is none); flags and scheme stay.
  void copyFrom(const QeRxObject* other);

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

  QeEntityColor color(int index) const override { return target().color(index); }
  bool switchAt(int index) const override { return target().switchAt(index); }
  void setFlags(std::uint32_t mask, bool on) override { target().setFlags(mask, on); }
  bool testFlags(std::uint32_t mask) const override { return target().testFlags(mask); }

  void setTarget(QeGiContextualColors* target) { m_target = target; }
  QeGiContextualColors* getTarget() const { return m_target.get(); }

private:
  QeGiContextualColors& target() const;
  QeGiContextualColorsPtr m_target;
};

// Creation functions of the two registered classes.
QeRxObjectPtr qegiNewContextualColors();
QeRxObjectPtr qegiNewContextualColorsRedir();
