#pragma once
// Kinds of a symbol table record's own values, filed through the record
// the walk files: every record class states its name and flags with them.

#include "database/core/QeDbFieldKinds.h"

namespace qefwkind {

// The name (group 2): read as it stands (the table checks it when the
// record joins), written as the record files it.
struct RecordName {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "record name";
  static void dxfIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w);
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w);
};

// The record's flags (group 70); written without the referenced bit, which
// a drawing works out again.
struct RecordFlags {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "record flags";
  static void dxfIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w);
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w);
};

// A view's mode in DXF, bit 0x10 the other way round from memory (the
// viewport and named view records).
struct ViewModeDxf {
  using Member = std::uint8_t;
  static constexpr const char* kName = "view mode";
  static void dxfIn(std::uint8_t& mode, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
    mode = static_cast<std::uint8_t>(f->rdInt16() ^ 0x10);
  }
  static void dxfOut(const std::uint8_t& mode, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    f->wrInt16(s.dxf, static_cast<std::int16_t>(mode ^ 0x10));
  }
};

}  // namespace qefwkind
