#pragma once
// Kinds of values with codecs of their own, for qefw::value<Kind>. A kind
// names its `Member` and `kName` and states the directions it files:
//   static void dwgIn(Member&, const QeDbFieldStep&, QeDbDwgFiler*, QeDbFieldWalk&);
//   static void dwgOut(const Member&, const QeDbFieldStep&, QeDbDwgFiler*, QeDbFieldWalk&);
//   static void dxfIn(Member&, const QeDbFieldStep&, QeDbDxfFiler*, int code, QeDbFieldWalk&);
//   static void dxfOut(const Member&, const QeDbFieldStep&, QeDbDxfFiler*, QeDbFieldWalk&);
// and, when the member's own == and default are not the step's, atDefault
// and setDefault. A class may keep a kind of its own beside its lists.

#include <cmath>

#include "database/core/QeCmColor.h"
#include "geometry/QeGePoint2d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector3d.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "kernel/QeError.h"
#include "kernel/QeString.h"

namespace qefw {

// A value its kind files through the object the walk files (a record's
// name through the record), not through a member of its own.
template <class Kind>
constexpr QeDbFieldStep ofObject(const char* name, int dxf = -1) {
  return constant<Kind>(name, dxf);
}

}  // namespace qefw

namespace qefwkind {

// The walker's scalars by their DWG form, for qefw::value<Kind>: a member of
// any type the stored type takes (a bool or a QeBoolByte, an enum of the
// integer's width).
template <QeDbFieldType Stored, QeDwgKind Form>
struct Scalar {
  static_assert(scalarFits(Stored, Form), "no scalar kind files this type in this form");
  static constexpr QeDbFieldType kStored = Stored;
  static constexpr QeDwgKind kForm = Form;
};
using B = Scalar<QeDbFieldType::kBool, QeDwgKind::kB>;
using Rc = Scalar<QeDbFieldType::kUInt8, QeDwgKind::kRC>;
using Bs = Scalar<QeDbFieldType::kInt16, QeDwgKind::kBS>;
using Bl = Scalar<QeDbFieldType::kInt32, QeDwgKind::kBL>;
using Bd = Scalar<QeDbFieldType::kDouble, QeDwgKind::kBD>;
using Rd = Scalar<QeDbFieldType::kDouble, QeDwgKind::kRD>;
using Bt = Scalar<QeDbFieldType::kDouble, QeDwgKind::kBT>;
using AngleBd = Scalar<QeDbFieldType::kAngle, QeDwgKind::kBD>;
using TwoRd = Scalar<QeDbFieldType::kPoint2d, QeDwgKind::k2RD>;
using ThreeBd = Scalar<QeDbFieldType::kPoint3d, QeDwgKind::k3BD>;
using Be = Scalar<QeDbFieldType::kVector3d, QeDwgKind::kBE>;
using Tv = Scalar<QeDbFieldType::kString, QeDwgKind::kTV>;
using HardPointer = Scalar<QeDbFieldType::kId, QeDwgKind::kHardPointer>;
using SoftPointer = Scalar<QeDbFieldType::kId, QeDwgKind::kSoftPointer>;
using HardOwner = Scalar<QeDbFieldType::kId, QeDwgKind::kHardOwner>;
using SoftOwner = Scalar<QeDbFieldType::kId, QeDwgKind::kSoftOwner>;

// The object a read walks into: the readers hand the walk a writable one.
inline QeDbObject* readObject(QeDbFieldWalk& w) { return const_cast<QeDbObject*>(w.object); }

// The walker's own test of a real at its default (a flag bit stands for a
// value this near it).
inline bool nearDefault(double a, double b) {
  const double d = a - b;
  return d <= 1e-10 && d >= -1e-10;
}

// The walker's DWG normals: three bit doubles, where x and y are 0 made
// (0,0,+-1); the extrusion form has before them, from version 22, a bit
// that stands for (0,0,1).
QeGeVector3d readNormal(QeDbDwgFiler* filer);
void writeNormal(QeDbDwgFiler* filer, QeGeVector3d n);
QeGeVector3d readExtrusion(QeDbDwgFiler* filer);
void writeExtrusion(QeDbDwgFiler* filer, const QeGeVector3d& n);

// A rotation read from a damaged file: beyond 1e16 or not a number, 0.
inline double saneRotation(double r) { return (r > 1e16 || !std::isfinite(r)) ? 0.0 : r; }

// An angle of the DWG form `Dwg` (a raw or a bit double) made sane as it
// is read; at its default as the walker tests a real.
template <QeDwgKind Dwg>
struct SaneRotation {
  static_assert(Dwg == QeDwgKind::kRD || Dwg == QeDwgKind::kBD, "a rotation is a raw or a bit double");
  using Member = double;
  static constexpr const char* kName = "sane rotation";
  static void dwgIn(double& r, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    r = saneRotation(Dwg == QeDwgKind::kRD ? f->rdRawDouble() : f->rdDouble());
  }
  static void dwgOut(const double& r, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    if constexpr (Dwg == QeDwgKind::kRD)
      f->wrRawDouble(r);
    else
      f->wrDouble(r);
  }
  static bool atDefault(const double& r, const QeDbFieldStep& s) { return nearDefault(r, s.def[0]); }
  static void setDefault(double& r, const QeDbFieldStep& s) { r = s.def[0]; }
};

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

// A colour as Color, whose DXF groups files of release 2000 and before do
// not hold: written only after AC1015, read wherever its group comes.
struct ColorAfterAC1015 : Color {
  static constexpr const char* kName = "colour after AC1015";
  static void dxfOut(const QeCmColor& c, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    if (f->dwgVersion() > QeDbVersion::kAC1015) Color::dxfOut(c, s, f, w);
  }
};

// An entity colour as its raw 32 bits (a long in DWG, a 32-bit group in
// DXF); reading checks its method (eQeInvalidInput for one the colour
// refuses).
struct RawColor {
  using Member = QeEntityColor;
  static constexpr const char* kName = "raw colour";
  static void dwgIn(QeEntityColor& c, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    c.setRawColor(static_cast<std::uint32_t>(f->rdInt32()));
  }
  static void dwgOut(const QeEntityColor& c, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    f->wrInt32(static_cast<std::int32_t>(c.rawColor()));
  }
  static void dxfIn(QeEntityColor& c, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
    c.setRawColor(static_cast<std::uint32_t>(f->rdInt32()));
  }
  static void dxfOut(const QeEntityColor& c, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    f->wrInt32(s.dxf, static_cast<std::int32_t>(c.rawColor()));
  }
};

// A colour in its full DWG form in every release (index, true colour and
// names), in DXF as Color.
struct FullColor : Color {
  static constexpr const char* kName = "full colour";
  static void dwgIn(QeCmColor& c, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) { c.dwgInFullColor(f); }
  static void dwgOut(const QeCmColor& c, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    c.dwgOutFullColor(f);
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
// Reads the integer (or bool) group `code` as its type holds it.
std::int64_t readIntegerGroup(QeDbDxfFiler* filer, int code);

template <QeDwgKind Dwg>
void Unused<Dwg>::dxfOut(const qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
  writeNumberGroup(f, s.dxf, s.def[0]);
}

// A value no member keeps of the form `Dwg`, written as the step's default
// (a number), the origin or an empty text: read and dropped in DWG, written
// in DXF, where a read leaves its group to the other steps (the
// placeholders a bag shows, groups older files held).
template <QeDwgKind Dwg>
struct Placeholder {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "placeholder";
  static void dwgIn(qefw::NoMember& m, const QeDbFieldStep& s, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    if constexpr (Dwg == QeDwgKind::k3BD) (void)f->rdPoint3d();
    else if constexpr (Dwg == QeDwgKind::k2RD) (void)f->rdPoint2d();
    else if constexpr (Dwg == QeDwgKind::kTV) (void)f->rdString();
    else Unused<Dwg>::dwgIn(m, s, f, w);
  }
  static void dwgOut(const qefw::NoMember& m, const QeDbFieldStep& s, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    if constexpr (Dwg == QeDwgKind::k3BD) f->wrPoint3d(QeGePoint3d(0.0, 0.0, 0.0));
    else if constexpr (Dwg == QeDwgKind::k2RD) f->wrPoint2d(QeGePoint2d(0.0, 0.0));
    else if constexpr (Dwg == QeDwgKind::kTV) f->wrString(QeString());
    else Unused<Dwg>::dwgOut(m, s, f, w);
  }
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    if constexpr (Dwg == QeDwgKind::k3BD) f->wrPoint3d(s.dxf, QeGePoint3d(0.0, 0.0, 0.0));
    else if constexpr (Dwg == QeDwgKind::k2RD) f->wrPoint2d(s.dxf, QeGePoint2d(0.0, 0.0));
    else if constexpr (Dwg == QeDwgKind::kTV) f->wrString(s.dxf, QeString());
    else writeNumberGroup(f, s.dxf, s.def[0]);
  }
};

// The version of a class's data, DWG only, written as `Version`. A read of
// another (`Exact`) or of a later one is data of a newer release: the
// object is kept as a proxy (eQeMakeMeProxy).
template <QeDwgKind Dwg, int Version, bool Exact>
struct ClassVersion {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "class version";
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    std::int32_t v = 0;
    if constexpr (Dwg == QeDwgKind::kBS) v = f->rdInt16();
    else if constexpr (Dwg == QeDwgKind::kBL) v = f->rdInt32();
    else static_assert(Dwg == QeDwgKind::kBS, "a class version is a short or a long");
    if (Exact ? v != Version : v > Version) throw QeError(eQeMakeMeProxy);
  }
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    if constexpr (Dwg == QeDwgKind::kBS) f->wrInt16(static_cast<std::int16_t>(Version));
    else f->wrInt32(Version);
  }
};

// ---- Coordinates given one group at a time (release 12 gives a point as
// its x, y and z groups), gathered in the walk's loose coordinates; the
// class's finishing step applies the elevation and the normal. The bag
// filer carries whole points and vectors at the first group.

namespace detail {
// Reads a point's group `code` into `p`: its x, y or z group where the file
// gives the point one coordinate at a time (`Loose`), else the whole point.
// True when the z came.
template <bool Loose>
bool readPointGroup(QeGePoint3d& p, const QeDbFieldStep& s, QeDbDxfFiler* f, int code) {
  const int group = code - s.dxf;
  if (!Loose || (group == 0 && f->filerType() == QeDbFilerType::kBag)) {
    p = f->rdPoint3d();
    return true;
  }
  const double v = f->rdDouble();
  if (group == 0) {
    p.x = v;
    return false;
  }
  if (group == 10) {
    p.y = v;
    return false;
  }
  p.z = v;
  return true;
}

inline void noteZ(QeDbFieldWalk& w, int point) {
  w.loose.zGiven |= 1u << point;
  w.loose.lastZ = point;
}

// The record's point `Point` into a member of its own.
template <int Point, bool Loose>
struct WholePoint {
  using Member = QeGePoint3d;
  static constexpr const char* kName = "point";
  static constexpr int kGroups = Loose ? 3 : 1;
  static void dxfIn(QeGePoint3d& p, const QeDbFieldStep& s, QeDbDxfFiler* f, int code, QeDbFieldWalk& w) {
    if (readPointGroup<Loose>(p, s, f, code)) noteZ(w, Point);
  }
};

// Into a member that keeps x and y: the z is held in the walk, for the
// class to make its elevation of.
template <int Point, bool Loose>
struct PlanarPoint {
  static_assert(Point >= 0 && Point < kQeDbFieldHeldPoints, "the walk holds no such point");
  using Member = QeGePoint2d;
  static constexpr const char* kName = "planar point";
  static constexpr int kGroups = Loose ? 3 : 1;
  static void dxfIn(QeGePoint2d& p, const QeDbFieldStep& s, QeDbDxfFiler* f, int code, QeDbFieldWalk& w) {
    QeGePoint3d& held = w.loose.held[Point];
    held.x = p.x;
    held.y = p.y;
    const bool z = readPointGroup<Loose>(held, s, f, code);
    p = QeGePoint2d(held.x, held.y);
    if (z) noteZ(w, Point);
  }
};

// Held whole in the walk: a point the class makes its own once the record
// has ended (one in world coordinates before the normal is known).
template <int Point, bool Loose>
struct HeldPoint {
  static_assert(Point >= 0 && Point < kQeDbFieldHeldPoints, "the walk holds no such point");
  using Member = qefw::NoMember;
  static constexpr const char* kName = "held point";
  static constexpr int kGroups = Loose ? 3 : 1;
  static void dxfIn(qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, int code, QeDbFieldWalk& w) {
    if (readPointGroup<Loose>(w.loose.held[Point], s, f, code)) noteZ(w, Point);
  }
};
}  // namespace detail

// Point `Point` of the record (the group 10 + Point and its y and z groups),
// given one coordinate at a time or whole.
template <int Point>
using LoosePoint = detail::WholePoint<Point, true>;
template <int Point>
using LoosePlanarPoint = detail::PlanarPoint<Point, true>;
template <int Point>
using PlanarPoint = detail::PlanarPoint<Point, false>;
template <int Point>
using LooseHeldPoint = detail::HeldPoint<Point, true>;
template <int Point>
using HeldPoint = detail::HeldPoint<Point, false>;

// A vector given one group at a time (release 12 gives an axis as its x,
// y and z groups; a bag filer the whole vector at the first).
struct LooseVector {
  using Member = QeGeVector3d;
  static constexpr const char* kName = "loose vector";
  static constexpr int kGroups = 3;
  static void dxfIn(QeGeVector3d& v, const QeDbFieldStep& s, QeDbDxfFiler* f, int code, QeDbFieldWalk&) {
    if (code == s.dxf && f->filerType() == QeDbFilerType::kBag) {
      const QeGePoint3d p = f->rdPoint3d();
      v = QeGeVector3d(p.x, p.y, p.z);
      return;
    }
    const double c = f->rdDouble();
    switch ((code - s.dxf) / 10) {
      case 0: v.x = c; break;
      case 1: v.y = c; break;
      default: v.z = c; break;
    }
  }
};

// The elevation (38) that stands for a z the record leaves out.
struct LooseElevation {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "loose elevation";
  static void dxfIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
    w.loose.elevation = f->rdDouble();
    w.loose.elevationGiven = true;
  }
};

// The normal's x, y and z groups (210, 220, 230).
struct LooseNormal {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "loose normal";
  static constexpr int kGroups = 3;
  static void dxfIn(qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, int code, QeDbFieldWalk& w) {
    if (code == s.dxf && f->filerType() == QeDbFilerType::kBag) {
      const QeGeVector3d n = f->rdVector3d();
      w.loose.normal[0] = n.x;
      w.loose.normal[1] = n.y;
      w.loose.normal[2] = n.z;
      return;
    }
    w.loose.normal[(code - s.dxf) / 10] = f->rdDouble();
  }
};

}  // namespace qefwkind
