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

template <class Impl, Impl* (*Get)(const QeDbObject*), QeCmColor Impl::*Member, int Code>
const QeDbFieldHook& colorHook() {
  static const QeDbFieldHook hook{
      [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { (Get(o)->*Member).dwgIn(f); },
      [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { (Get(o)->*Member).dwgOut(f); },
      [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
        Get(o)->*Member = qedbMLeaderColorFromRaw(f->rdInt32());
      },
      [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
        f->wrInt32(Code, static_cast<std::int32_t>((Get(o)->*Member).color()));
      }};
  return hook;
}

}  // namespace qemleader
