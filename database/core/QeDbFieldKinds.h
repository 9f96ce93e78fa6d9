#pragma once
// Kinds of values with codecs of their own, for qefw::value<Kind>. A kind
// names its `Member` and `kName` and states the directions it files:
//   static void dwgIn(Member&, const QeDbFieldStep&, QeDbDwgFiler*, QeDbFieldWalk&);
//   static void dwgOut(const Member&, const QeDbFieldStep&, QeDbDwgFiler*, QeDbFieldWalk&);
//   static void dxfIn(Member&, const QeDbFieldStep&, QeDbDxfFiler*, int code, QeDbFieldWalk&);
//   static void dxfOut(const Member&, const QeDbFieldStep&, QeDbDxfFiler*, QeDbFieldWalk&);
// and, when the member's own == and default are not the step's, atDefault
// and setDefault. A class may keep a kind of its own beside its lists.

#include "database/core/QeCmColor.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"

namespace qefwkind {

// A colour whole: its DWG form, and in DXF the run of index, true colour
// and name groups that starts at the step's group (62, or 63 with 421 and
// 431 for a second colour of a record).
struct Color {
  using Member = QeCmColor;
  static constexpr const char* kName = "colour";
  static void dwgIn(QeCmColor& c, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) { c.dwgIn(f); }
  static void dwgOut(const QeCmColor& c, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) { c.dwgOut(f); }
  static void dxfIn(QeCmColor& c, const QeDbFieldStep& s, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
    // The run is read from its first group on.
    f->pushBackItem();
    c.readDxfFields(f, s.dxf - 62);
  }
  static void dxfOut(const QeCmColor& c, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    c.writeDxfFields(f, s.dxf - 62);
  }
};

// A value no member keeps (qefw::constant): in DWG of the form `Dwg`,
// written as the step's default, read and dropped; in DXF a group of the
// step's code, likewise.
template <QeDwgKind Dwg>
struct Unused {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "unused";
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    if constexpr (Dwg == QeDwgKind::kB) (void)f->rdBool();
    else if constexpr (Dwg == QeDwgKind::kRC) (void)f->rdUInt8();
    else if constexpr (Dwg == QeDwgKind::kBS) (void)f->rdInt16();
    else if constexpr (Dwg == QeDwgKind::kBL) (void)f->rdInt32();
    else if constexpr (Dwg == QeDwgKind::kBD) (void)f->rdDouble();
    else static_assert(Dwg == QeDwgKind::kNone, "no unused value of this form");
  }
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep& s, QeDbDwgFiler* f, QeDbFieldWalk&) {
    if constexpr (Dwg == QeDwgKind::kB) f->wrBool(s.def[0] != 0.0);
    else if constexpr (Dwg == QeDwgKind::kRC) f->wrUInt8(static_cast<std::uint8_t>(s.def[0]));
    else if constexpr (Dwg == QeDwgKind::kBS) f->wrInt16(static_cast<std::int16_t>(s.def[0]));
    else if constexpr (Dwg == QeDwgKind::kBL) f->wrInt32(static_cast<std::int32_t>(s.def[0]));
    else if constexpr (Dwg == QeDwgKind::kBD) f->wrDouble(s.def[0]);
  }
  static void dxfIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
    f->pushBackItem();
    f->readRb();
  }
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&);
};

// Writes `value` as the group `code` holds it (integers, reals, bools).
void writeNumberGroup(QeDbDxfFiler* filer, int code, double value);

template <QeDwgKind Dwg>
void Unused<Dwg>::dxfOut(const qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
  writeNumberGroup(f, s.dxf, s.def[0]);
}

}  // namespace qefwkind
