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

}  // namespace qefwkind
