#pragma once
// Flag words as kinds, for qefw::value<Kind>.

#include <cstdint>

#include "database/core/QeDbFieldKinds.h"

namespace qefwkind {

// A bool as a 16-bit DXF group: 1 for true, any other value false.
struct OneIsTrue {
  using Member = bool;
  static constexpr const char* kName = "one is true";
  static void dxfIn(bool& v, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) { v = f->rdInt16() == 1; }
  static void dxfOut(const bool& v, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    f->wrInt16(s.dxf, v ? 1 : 0);
  }
};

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

// A DWG flag word (qefw::flagWord) whose bits `Present` say that a value
// follows: the step under such a bit is walked where the bit is set and
// written where not at its default. Its other bits are values of their own
// (WordBit). `Dwg` is its form, a short or a long.
template <QeDwgKind Dwg, std::uint32_t Present>
struct PresentBits {
  static_assert(Dwg == QeDwgKind::kBS || Dwg == QeDwgKind::kBL, "a flag word is a short or a long");
  using Member = qefw::NoMember;
  static constexpr const char* kName = "present bits";
  // The walker stands a set bit for "at its default": present bits turn over.
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    std::uint32_t word = 0;
    if constexpr (Dwg == QeDwgKind::kBS)
      word = static_cast<std::uint16_t>(f->rdInt16());
    else
      word = static_cast<std::uint32_t>(f->rdInt32());
    w.flags = word ^ Present;
  }
  // A value whose step does not file in this filer is not present.
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    const std::uint32_t word = (w.flags & ~Present) | (~w.flags & w.flagsKnown & Present);
    if constexpr (Dwg == QeDwgKind::kBS)
      f->wrInt16(static_cast<std::int16_t>(word));
    else
      f->wrInt32(static_cast<std::int32_t>(word));
  }
};

// A bool that is a bit of the DWG flag word before it (its step under that
// bit), with no data of its own. The walker stands a set bit for the
// value's default: here, true.
struct WordBit {
  using Member = bool;
  static constexpr const char* kName = "word bit";
  // Walked only where the bit is clear.
  static void dwgIn(bool& v, const QeDbFieldStep&, QeDbDwgFiler*, QeDbFieldWalk&) { v = false; }
  static void dwgOut(const bool&, const QeDbFieldStep&, QeDbDwgFiler*, QeDbFieldWalk&) {}
  static bool atDefault(const bool& v, const QeDbFieldStep&) { return v; }
  static void setDefault(bool& v, const QeDbFieldStep&) { v = true; }
};

}  // namespace qefwkind
