#pragma once
// What the filing of multileaders and their styles shares: the version
// bands of their fields, counts bounded by the data left, and colours kept
// whole in DWG and as raw 32-bit values in DXF.

#include <cstdint>

#include "database/core/QeCmColor.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"

QeCmColor qedbMLeaderColorFromRaw(std::int32_t raw);

namespace qemleader {

// A count of elements of at least `minBits` bits each, checked against the
// data left (raises eQeEndOfFile when the data cannot hold it).
int checkedDwgCount(QeDbDwgFiler* filer, std::int32_t count, int minBits);

// A colour whole in DWG, its raw 32-bit value in DXF.
struct ColorKind {
  using Member = QeCmColor;
  static constexpr const char* kName = "raw colour";
  static void dwgIn(QeCmColor& c, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) { c.dwgIn(f); }
  static void dwgOut(const QeCmColor& c, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) { c.dwgOut(f); }
  static void dxfIn(QeCmColor& c, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
    c = qedbMLeaderColorFromRaw(f->rdInt32());
  }
  static void dxfOut(const QeCmColor& c, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    f->wrInt32(s.dxf, static_cast<std::int32_t>(c.color()));
  }
};

}  // namespace qemleader
