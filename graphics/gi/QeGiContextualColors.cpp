#include "graphics/gi/QeGiContextualColors.h"

#include "graphics/gi/QeGiModule.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

QE_GI_DEFINE_MEMBERS(QeGiContextualColors, QeRxObject, kQeGiClassContextualColors)

QeRxClass* QeGiContextualColorsImpl::classDescriptor() const { return qegiClassAt(kQeGiClassContextualColorsImpl); }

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

QeGiContextualColors& QeGiContextualColorsRedir::target() const {
  if (m_target.isNull()) throw QeError(eQeNullObjectPointer);
  return *m_target;
}

namespace {

// A colour of the schemes: RGB, or a palette index when `index` is set.
struct SchemeColor {
  int index;
  std::uint8_t r, g, b;
};
constexpr SchemeColor rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {0, r, g, b}; }
constexpr SchemeColor aci(int index) { return {index, 0, 0, 0}; }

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
constexpr bool kSchemeSwitches[5][QeGiContextualColors::kSwitchCount] = {
    {false, false, true}, {false, false, false}, {false, false, true}, {false, false, true}, {false, false, true}};

}  // namespace

void QeGiContextualColorsImpl::applyScheme() {
  if (m_scheme < 0 || m_scheme > 4) return;
  for (int i = 0; i < kColorCount; ++i) {
    const SchemeColor& c = kSchemes[m_scheme][i];
    if (c.index)
      m_colors[i].setPaletteIndex(c.index);
    else
      m_colors[i].setRgb(c.r, c.g, c.b);
  }
  for (int i = 0; i < kSwitchCount; ++i) m_switches[i] = kSchemeSwitches[m_scheme][i];
}

void QeGiContextualColorsImpl::copyFrom(const QeRxObject* other) {
  // queryProtocol hands out a reference.
  QeSmartPtr<QeRxObject> hold(other ? other->queryProtocol(QeGiContextualColors::desc()) : nullptr, kQeAdoptRef);
  const auto* colors = dynamic_cast<const QeGiContextualColors*>(hold.get());
  if (!colors) throw QeError(eQeNotApplicable);
  for (int i = 0; i < kColorCount; ++i) setColor(i, colors->color(i));
  for (int i = 0; i < kSwitchCount; ++i) setSwitch(i, colors->switchAt(i));
}

QeRxObjectPtr qegiNewContextualColors() {
  return QeRxObjectPtr(static_cast<QeGiContextualColors*>(new QeRxObjectImpl<QeGiContextualColorsImpl>()),
                       kQeAdoptRef);
}

QeRxObjectPtr qegiNewContextualColorsRedir() {
  return QeRxObjectPtr(static_cast<QeGiContextualColors*>(new QeRxObjectImpl<QeGiContextualColorsRedir>()),
                       kQeAdoptRef);
}
