#pragma once
// What the rendering objects' filing shares: the implementation of an
// object and the reading of a DXF record in its list's order.

#include <cstdint>

#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbGeomHelpers.h"
#include "database/core/QeDbObject.h"
#include "database/core/QeObjectWithImpl.h"

struct QeDbFieldStepList;

namespace qedbrender {

template <class Impl>
Impl* implOf(const QeDbObject* o) {
  return static_cast<Impl*>(o->impl());
}

}  // namespace qedbrender

namespace qefwkind {

// A shadow map size: only a power of two from 64 to 4096 is taken, any other
// leaves the size it had. 16 bits in DWG; in DXF 16, or 32 where `Wide`.
template <bool Wide>
struct ShadowMapSize {
  using Member = std::uint16_t;
  static constexpr const char* kName = "shadow map size";
  static void take(std::uint16_t& m, std::int64_t size) {
    if (isShadowMapSize(size)) m = static_cast<std::uint16_t>(size);
  }
  static void dwgIn(std::uint16_t& m, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) { take(m, f->rdInt16()); }
  static void dwgOut(const std::uint16_t& m, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    f->wrInt16(static_cast<std::int16_t>(m));
  }
  static void dxfIn(std::uint16_t& m, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
    if constexpr (Wide)
      take(m, f->rdInt32());
    else
      take(m, f->rdInt16());
  }
  static void dxfOut(const std::uint16_t& m, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    if constexpr (Wide)
      f->wrInt32(s.dxf, m);
    else
      f->wrUInt16(s.dxf, m);
  }
};

}  // namespace qefwkind

// The marker older saves leave in the "ACAD" extended data of render
// objects: 1000 "AcDbSavedByObjectVersion" and 1070 0, appended for a save
// and taken out (with its 1070 when there is one) after a load.
void qedbAppendSavedByMarker(QeDbObject* object);
void qedbDropSavedByMarker(QeDbObject* object);
