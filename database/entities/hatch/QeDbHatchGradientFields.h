#pragma once
// The gradient of a hatch and of a multi-polygon: one part of both classes'
// DWG lists, for the hatch data each keeps (`Fill` finds it from the object
// filed). The multi-polygon keeps only the low byte of the fill flag.

#include <cstddef>
#include <cstdint>

#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/entities/hatch/QeDbHatch.h"

namespace qedbgradient {

using FillOf = QeDbHatchImpl* (*)(const QeDbObject*);

// Filers that only carry references (cloning and id translation) file no
// gradient; releases up to 23 have none.
inline const QeDbFieldBand kBand{"gradient, after AC1015", [](const QeDbFiler* f) {
                                   const int type = f->filerType();
                                   return type != 4 && type != 7 && type != 8 && f->dwgVersion() > QeDbVersion::kAC1015;
                                 }};

template <FillOf Fill>
const QeDbFieldHook kStopColorHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk& walk) {
      Fill(o)->m_gradientColors[static_cast<std::size_t>(walk.index)].dwgIn(f);
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk& walk) {
      Fill(o)->m_gradientColors[static_cast<std::size_t>(walk.index)].dwgOut(f);
    }};

template <FillOf Fill>
int stopCount(const QeDbObject* o) {
  return static_cast<int>(Fill(o)->m_gradientColors.size());
}

template <FillOf Fill>
void resizeStops(QeDbObject* o, int n) {
  QeDbHatchImpl* h = Fill(o);
  h->m_gradientColors.assign(static_cast<std::size_t>(n), QeCmColor());
  h->m_gradientValues.assign(static_cast<std::size_t>(n), 0.0);
}

#define QEGR_MEMBER(member) qefw::ref([](const QeDbObject* o, int) { return &Fill(o)->member; })

template <FillOf Fill>
const QeDbFieldStepList& stopList() {
  static const QeDbFieldStep steps[] = {
      qefw::value("gradient value", QeDbFieldType::kDouble, QeDwgKind::kBD, -1,
                  qefw::ref([](const QeDbObject* o, int i) {
                    return &Fill(o)->m_gradientValues[static_cast<std::size_t>(i)];
                  })),
      qefw::hook("gradient colour", kStopColorHook<Fill>),
  };
  static const QeDbFieldStepList list{"gradient colour", steps};
  return list;
}

template <FillOf Fill, std::uint32_t FillMask>
const QeDbFieldStepList& fields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  static const QeDbFieldStep steps[] = {
      qefw::in(kBand, qefw::masked(FillMask, qefw::value("gradient fill", T::kBool, K::kBL, -1,
                                                         QEGR_MEMBER(m_gradientFill)))),
      qefw::in(kBand, qefw::constant<qefwkind::Unused<K::kBL>>("reserved")),
      qefw::in(kBand, qefw::value("gradient angle", T::kDouble, K::kBD, -1, QEGR_MEMBER(m_patternAngle))),
      qefw::in(kBand, qefw::value("gradient shift", T::kDouble, K::kBD, -1, QEGR_MEMBER(m_gradientShift))),
      qefw::in(kBand, qefw::value("one-colour gradient", T::kBool, K::kBL, -1, QEGR_MEMBER(m_gradientOneColor))),
      qefw::in(kBand, qefw::value("gradient tint", T::kDouble, K::kBD, -1, QEGR_MEMBER(m_gradientTint))),
      qefw::in(kBand, qefw::count("gradient colours", K::kBL, -1, stopCount<Fill>, resizeStops<Fill>,
                                  stopList<Fill>(), 1)),
      qefw::in(kBand, qefw::value("gradient name", T::kString, K::kTV, -1, QEGR_MEMBER(m_gradientName))),
  };
  static const QeDbFieldStepList list{"gradient", steps};
  return list;
}

#undef QEGR_MEMBER

}  // namespace qedbgradient
