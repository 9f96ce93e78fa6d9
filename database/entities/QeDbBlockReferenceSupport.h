#pragma once
// Small helpers shared by block references, texts and attributes: a
// formatted-text shorthand and the reference's description.

#include <utility>

#include "database/core/QeDbFiler.h"
#include "database/core/QeDbFieldWalk.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"
#include "kernel/QeString.h"

template <class... Args>
QeString qedbBlkFormat(const char16_t* fmt, Args... args) {
  QeString text;
  text.format(fmt, args...);
  return text;
}

class QeDbDescribedFields;
// The block reference's one description; the multiple insert's DWG data
// walk it first.
const QeDbDescribedFields& qedbBlockReferenceFields();
// The last step of a walk that files a reference's normal: the part made
// for it goes where the normal is along z.
const QeDbFieldHook& qedbReferenceDropNormalHook();

// Kinds of the reference's fields the multiple insert files too.
namespace qedbrefkind {

// The position is kept in world coordinates and filed in the plane of the
// normal; the reads leave it there for a later step to move back.
struct EcsPosition {
  using Member = QeGePoint3d;
  static constexpr const char* kName = "position";
  static void dwgIn(QeGePoint3d& p, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&);
  static void dwgOut(const QeGePoint3d&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w);
  static void dxfIn(QeGePoint3d& p, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&);
  static void dxfOut(const QeGePoint3d&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w);
};

// Whether attributes follow: written where they do (`WithDefaults`: also
// where the filer asks for defaults); a read drops it, the records after
// the reference tell. `EndCounts`: a sequence end without attributes
// before it counts as followers.
template <bool WithDefaults, bool EndCounts>
struct FollowFlag {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "attributes follow";
  static void dxfIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&);
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w);
};

// A DXF normal made a unit vector as it is read.
struct UnitNormal {
  using Member = QeGeVector3d;
  static constexpr const char* kName = "unit normal";
  static void dxfIn(QeGeVector3d& n, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w);
};

}  // namespace qedbrefkind

class QeDbBlockReference;
// The scale factors of the current annotation scale's placement of a
// reference; false (scale unchanged) when it has none.
bool qedbCurrentPlacementScale(const QeDbBlockReference* reference, QeGeScale3d& scale);
