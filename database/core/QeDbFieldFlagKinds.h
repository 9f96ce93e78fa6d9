#pragma once
// Flag words as kinds, for qefw::value<Kind>.

#include <cstdint>

#include "database/core/QeDbFieldKinds.h"

namespace qefwkind {

// A DXF flag word (a 16-bit group) kept as it is read and written with the
// bits `Always` set: the bits that tell what the record is (a polyline's
// 3d, mesh or face-mesh bit), which its class stands for whatever it keeps.
template <std::uint16_t Always>
struct FlagWordWith {
  using Member = std::uint16_t;
  static constexpr const char* kName = "flag word";
  static void dxfIn(std::uint16_t& flags, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
    flags = static_cast<std::uint16_t>(f->rdInt16());
  }
  static void dxfOut(const std::uint16_t& flags, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    f->wrInt16(s.dxf, static_cast<std::int16_t>(flags | Always));
  }
};

}  // namespace qefwkind
