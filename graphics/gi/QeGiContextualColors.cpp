/*
 * Gives a set of contextual colours and switches access by index, fills it from one of five
 * built-in schemes, or copies it from another object. The indexed getters sit on the interface, so
 * copying works from whatever object answers for that interface. One implementation stores its own
 * values; the redirecting one reaches a target object instead and throws while it has none.
 */
#include "graphics/gi/QeGiContextualColors.h"

#include "graphics/gi/QeGiModule.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

QE_GI_DEFINE_MEMBERS(QeGiContextualColors, QeRxObject, kQeGiClassContextualColors)

QeRxClass* QeGiContextualColorsImpl::classDescriptor() const { return qegiClassAt(kQeGiClassContextualColorsImpl); }

// The object's own class is tried first; a request it does not answer goes on to the base
// interface.
QeRxObject* QeGiContextualColorsImpl::queryProtocol(const QeRxClass* pClass) const {
  if (QeRxObject* answer = QeRxQueryOwnProtocol(this, qegiClassAt(kQeGiClassContextualColorsImpl), pClass))
    return answer;
  return QeGiContextualColors::queryProtocol(pClass);
}

QeRxClass* QeGiContextualColorsRedir::classDescriptor() const {
  return qegiClassAt(kQeGiClassContextualColorsRedir);
}

QeRxObject* QeGiContextualColorsRedir::queryProtocol(const QeRxClass* pClass) const {
  if (QeRxObject* answer = QeRxQueryOwnProtocol(this, qegiClassAt(kQeGiClassContextualColorsRedir), pClass))
    return answer;
  return QeGiContextualColors::queryProtocol(pClass);
}

// An index outside 0 to 13 is not refused: 14, 15 and -1 all give color14().
QeEntityColor QeGiContextualColors::color(int index) const {
  switch (index) {
    case 0: return color0();
    case 1: return color1();
    case 2: return color2();
    case 3: return color3();
    case 4: return color4();
    case 5: return color5();
    case 6: return color6();
    case 7: return color7();
    case 8: return color8();
    case 9: return color9();
    case 10: return color10();
    case 11: return color11();
    case 12: return color12();
    case 13: return color13();
    default: return color14();
  }
}

// As with the colours, the last case takes the rest: 2, 3 and -1 all give switch2().
bool QeGiContextualColors::switchAt(int index) const {
  switch (index) {
    case 0: return switch0();
    case 1: return switch1();
    default: return switch2();
  }
}

// The null test comes before the dereference, so a missing target shows up as an
// eQeNullObjectPointer error.
QeGiContextualColors& QeGiContextualColorsRedir::forwarded() const {
  if (m_target.isNull()) throw QeError(eQeNullObjectPointer);
  return *m_target;
}

namespace {

// A colour of the schemes: RGB, or a palette index when `index` is set.
struct SchemeColor {
  // 0 marks an RGB entry, so palette index 0 cannot be expressed here.
  int index;
  std::uint8_t r, g, b;
};
constexpr SchemeColor rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {0, r, g, b}; }
constexpr SchemeColor aci(int index) { return {index, 0, 0, 0}; }

// Rows are schemes and columns are the indexes color() takes: scheme 0, colour 9 is aci(43). The
// order within a row matters, and a row left short would still compile, its missing entries zeroed
// and so read as RGB black.
constexpr SchemeColor kSchemes[5][QeGiContextualColors::kColorCount] = {
    {rgb(73, 79, 105), rgb(50, 55, 72), rgb(71, 77, 93), rgb(32, 105, 160), rgb(255, 229, 0), aci(153), aci(153),
     aci(153), rgb(255, 229, 0), aci(43), rgb(32, 105, 160), aci(1), rgb(32, 105, 160), rgb(255, 102, 102),
     aci(153)},
    {rgb(157, 176, 234), rgb(157, 176, 234), rgb(157, 176, 234), aci(153), aci(153), rgb(102, 102, 153),
     rgb(102, 102, 153), rgb(102, 102, 153), rgb(255, 229, 0), aci(43), rgb(255, 229, 0), aci(1), rgb(51, 102, 255),
     rgb(255, 102, 102), rgb(166, 202, 240)},
    {rgb(220, 220, 220), rgb(202, 202, 202), aci(7), aci(7), aci(7), aci(153), aci(153), aci(153), rgb(255, 229, 0),
     aci(43), rgb(255, 229, 0), aci(1), rgb(51, 102, 255), rgb(255, 102, 102), rgb(166, 202, 240)},
    {rgb(230, 230, 230), rgb(215, 215, 215), aci(7), aci(153), aci(153), rgb(102, 102, 153), rgb(102, 102, 153),
     rgb(102, 102, 153), rgb(255, 229, 0), aci(43), rgb(255, 229, 0), aci(1), rgb(51, 102, 255), rgb(255, 102, 102),
     rgb(166, 202, 240)},
    {rgb(157, 176, 234), rgb(157, 176, 234), rgb(140, 140, 140), aci(153), aci(153), rgb(102, 102, 153),
     rgb(102, 102, 153), rgb(102, 102, 153), rgb(255, 229, 0), aci(43), rgb(255, 229, 0), aci(1), rgb(51, 102, 255),
     rgb(255, 102, 102), rgb(166, 202, 240)},
};
// Rows follow the same scheme numbers as kSchemes, so a scheme added or moved there has to be
// added or moved here too.
constexpr bool kSchemeSwitches[5][QeGiContextualColors::kSwitchCount] = {
    {false, false, true}, {false, false, false}, {false, false, true}, {false, false, true}, {false, false, true}};

}  // namespace

void QeGiContextualColorsImpl::applyScheme() {
  // A scheme number outside 0 to 4 has no row in the tables; colours and switches then keep their
  // present values.
  if (m_scheme < 0 || m_scheme > 4) return;
  for (int i = 0; i < kColorCount; ++i) {
    const SchemeColor& c = kSchemes[m_scheme][i];
    // For scheme 0, colour 9 has index 43 and is set by palette, while colour 0 has index 0 and is
    // set as RGB 73, 79, 105.
    if (c.index)
      m_colors[i].setPaletteIndex(c.index);
    else
      m_colors[i].setRgb(c.r, c.g, c.b);
  }
  for (int i = 0; i < kSwitchCount; ++i) m_switches[i] = kSchemeSwitches[m_scheme][i];
}

void QeGiContextualColorsImpl::assignFrom(const QeRxObject* other) {
  // queryProtocol hands out a reference.
  QeSmartPtr<QeRxObject> hold(other ? other->queryProtocol(QeGiContextualColors::desc()) : nullptr, kQeAdoptRef);
  // A null source and one that does not answer for the interface both end as null here, so the
  // error is thrown before any colour or switch has changed.
  const auto* colors = dynamic_cast<const QeGiContextualColors*>(hold.get());
  if (!colors) throw QeError(eQeNotApplicable);
  // The interface's order: the first three colours, the switches, the rest.
  for (int i = 0; i < 3; ++i) setColor(i, colors->color(i));
  // The switches go between colours 2 and 3; the two colour loops together cover each index once.
  for (int i = 0; i < kSwitchCount; ++i) setSwitch(i, colors->switchAt(i));
  for (int i = 3; i < kColorCount; ++i) setColor(i, colors->color(i));
}

// The pointer adopts the reference the new object starts with; adding another would leave one that
// nobody releases.
QeRxObjectPtr qegiNewContextualColors() {
  return QeRxObjectPtr(static_cast<QeGiContextualColors*>(new QeRxObjectImpl<QeGiContextualColorsImpl>()),
                       kQeAdoptRef);
}

QeRxObjectPtr qegiNewContextualColorsRedir() {
  return QeRxObjectPtr(static_cast<QeGiContextualColors*>(new QeRxObjectImpl<QeGiContextualColorsRedir>()),
                       kQeAdoptRef);
}
