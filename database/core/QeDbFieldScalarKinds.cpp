// The walker's own scalars as kinds: one codec per stored type and DWG
// form, each knowing both while compiling, so a value step files its
// member without a switch over either. DXF reads and writes the value as
// its group code holds it; a group of another type than the member's gives
// the member its zero (a real group's integer, a text's number), as the
// walker always had it.
#include <cstdint>
#include <type_traits>
#include <utility>

#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDxfGroupCodes.h"
#include "geometry/QeGePoint2d.h"
#include "geometry/QeGePoint3d.h"
#include "geometry/QeGeVector2d.h"
#include "geometry/QeGeVector3d.h"
#include "kernel/QeError.h"
#include "kernel/QeString.h"

namespace {

using T = QeDbFieldType;
using K = QeDwgKind;

// How the walker keeps a stored type in memory. A bool is read as a byte
// (a QeBoolByte may hold any); the unsigned integers file the bits of the
// signed ones of their width.
template <T t>
struct RepOf;
template <> struct RepOf<T::kBool> { using type = std::uint8_t; };
template <> struct RepOf<T::kUInt8> { using type = std::uint8_t; };
template <> struct RepOf<T::kInt16> { using type = std::int16_t; };
template <> struct RepOf<T::kInt32> { using type = std::int32_t; };
template <> struct RepOf<T::kUInt16> { using type = std::uint16_t; };
template <> struct RepOf<T::kUInt32> { using type = std::uint32_t; };
template <> struct RepOf<T::kDouble> { using type = double; };
template <> struct RepOf<T::kAngle> { using type = double; };
template <> struct RepOf<T::kFloat> { using type = float; };
template <> struct RepOf<T::kPoint2d> { using type = QeGePoint2d; };
template <> struct RepOf<T::kVector2d> { using type = QeGeVector2d; };
template <> struct RepOf<T::kPoint3d> { using type = QeGePoint3d; };
template <> struct RepOf<T::kVector3d> { using type = QeGeVector3d; };
template <> struct RepOf<T::kString> { using type = QeString; };
template <> struct RepOf<T::kId> { using type = QeDbObjectId; };
template <T t>
using Rep = typename RepOf<t>::type;

template <T t>
inline constexpr bool kInteger = t == T::kBool || t == T::kUInt8 || t == T::kInt16 || t == T::kInt32 ||
                                 t == T::kUInt16 || t == T::kUInt32;
template <T t>
inline constexpr bool kReal = t == T::kDouble || t == T::kAngle || t == T::kFloat;
template <T t>
inline constexpr bool kPlanar = t == T::kPoint2d || t == T::kVector2d;
template <T t>
inline constexpr bool kPoint = kPlanar<t> || t == T::kPoint3d || t == T::kVector3d;

std::int64_t masked(const QeDbFieldStep& step, std::int64_t v) {
  return step.mask ? (v & static_cast<std::int64_t>(step.mask)) : v;
}

// The member as the walker's number, real, point: what a form of another
// type than the member's takes of it is its zero.
template <T t>
std::int64_t intOf(const void* m, const QeDbFieldStep& step) {
  std::int64_t v = 0;
  if constexpr (t == T::kBool)
    v = *static_cast<const std::uint8_t*>(m) != 0 ? 1 : 0;
  else if constexpr (t == T::kUInt16)
    v = static_cast<std::int16_t>(*static_cast<const std::uint16_t*>(m));
  else if constexpr (t == T::kUInt32)
    v = static_cast<std::int32_t>(*static_cast<const std::uint32_t*>(m));
  else if constexpr (kInteger<t>)
    v = *static_cast<const Rep<t>*>(m);
  return masked(step, v);
}

template <T t>
double realOf(const void* m) {
  if constexpr (kReal<t>) return *static_cast<const Rep<t>*>(m);
  return 0.0;
}

template <T t>
QeGePoint3d pointOf(const void* m) {
  if constexpr (kPlanar<t>) {
    const auto& p = *static_cast<const Rep<t>*>(m);
    return QeGePoint3d(p.x, p.y, 0.0);
  } else if constexpr (t == T::kVector3d) {
    const auto& p = *static_cast<const QeGeVector3d*>(m);
    return QeGePoint3d(p.x, p.y, p.z);
  } else if constexpr (t == T::kPoint3d) {
    return *static_cast<const QeGePoint3d*>(m);
  }
  return QeGePoint3d();
}

// The member where it is an `R`, else an empty one.
template <T t, class R>
const R& memberOr(const void* m) {
  if constexpr (std::is_same_v<Rep<t>, R>) {
    return *static_cast<const R*>(m);
  } else {
    static const R none{};
    return none;
  }
}

template <T t>
void putInt(void* m, const QeDbFieldStep& step, std::int64_t v) {
  const std::int64_t i = masked(step, v);
  if constexpr (t == T::kBool)
    *static_cast<std::uint8_t*>(m) = i != 0 ? 1 : 0;
  else
    *static_cast<Rep<t>*>(m) = static_cast<Rep<t>>(i);
}

template <T t>
void putPoint(void* m, const QeGePoint3d& p) {
  if constexpr (kPlanar<t>)
    *static_cast<Rep<t>*>(m) = Rep<t>(p.x, p.y);
  else if constexpr (t == T::kVector3d)
    *static_cast<QeGeVector3d*>(m) = QeGeVector3d(p.x, p.y, p.z);
  else
    *static_cast<QeGePoint3d*>(m) = p;
}

template <T t>
void putZero(void* m) {
  *static_cast<Rep<t>*>(m) = Rep<t>{};
}

// An integer group into the member: a real member takes the number.
template <T t>
void fromInteger(void* m, const QeDbFieldStep& step, std::int64_t i) {
  if constexpr (kInteger<t>)
    putInt<t>(m, step, i);
  else if constexpr (kReal<t>)
    *static_cast<Rep<t>*>(m) = static_cast<Rep<t>>(static_cast<double>(i));
  else
    putZero<t>(m);
}

template <T t>
void fromReal(void* m, double d) {
  if constexpr (kReal<t>)
    *static_cast<Rep<t>*>(m) = static_cast<Rep<t>>(d);
  else
    putZero<t>(m);
}

// ---- DWG

template <T t, K k>
void dwgIn(void* m, const QeDbFieldStep& step, QeDbDwgFiler* f, QeDbFieldWalk&) {
  if constexpr (k == K::kB)
    putInt<t>(m, step, f->rdBool() ? 1 : 0);
  else if constexpr (k == K::kRC)
    putInt<t>(m, step, f->rdUInt8());
  else if constexpr (k == K::kBS)
    putInt<t>(m, step, f->rdInt16());
  else if constexpr (k == K::kBL)
    putInt<t>(m, step, f->rdInt32());
  else if constexpr (k == K::kBD)
    fromReal<t>(m, f->rdDouble());
  else if constexpr (k == K::kRD)
    fromReal<t>(m, f->rdRawDouble());
  else if constexpr (k == K::kBT)
    fromReal<t>(m, (f->dwgVersion() > QeDbVersion::kAC1014 && f->rdBool()) ? 0.0 : f->rdDouble());
  else if constexpr (k == K::k2RD) {
    const QeGePoint2d p = f->rdPoint2d();
    putPoint<t>(m, QeGePoint3d(p.x, p.y, 0.0));
  } else if constexpr (k == K::k3BD) {
    if constexpr (t == T::kVector3d) {
      *static_cast<QeGeVector3d*>(m) = f->rdVector3d();
    } else {
      putPoint<t>(m, f->rdPoint3d());
    }
  } else if constexpr (k == K::kBE || k == K::kNormal3BD) {
    const QeGeVector3d n = k == K::kBE ? qefwkind::readExtrusion(f) : qefwkind::readNormal(f);
    putPoint<t>(m, QeGePoint3d(n.x, n.y, n.z));
  } else if constexpr (k == K::kTV)
    *static_cast<QeString*>(m) = f->rdString();
  else if constexpr (k == K::kHardPointer)
    *static_cast<QeDbObjectId*>(m) = f->rdHardPointerId();
  else if constexpr (k == K::kSoftPointer)
    *static_cast<QeDbObjectId*>(m) = f->rdSoftPointerId();
  else if constexpr (k == K::kHardOwner)
    *static_cast<QeDbObjectId*>(m) = f->rdHardOwnershipId();
  else if constexpr (k == K::kSoftOwner)
    *static_cast<QeDbObjectId*>(m) = f->rdSoftOwnershipId();
}

template <T t, K k>
void dwgOut(const void* m, const QeDbFieldStep& step, QeDbDwgFiler* f, QeDbFieldWalk&) {
  if constexpr (k == K::kB)
    f->wrBool(intOf<t>(m, step) != 0);
  else if constexpr (k == K::kRC)
    f->wrUInt8(static_cast<std::uint8_t>(intOf<t>(m, step)));
  else if constexpr (k == K::kBS)
    f->wrInt16(static_cast<std::int16_t>(intOf<t>(m, step)));
  else if constexpr (k == K::kBL)
    f->wrInt32(static_cast<std::int32_t>(intOf<t>(m, step)));
  else if constexpr (k == K::kBD)
    f->wrDouble(realOf<t>(m));
  else if constexpr (k == K::kRD)
    f->wrRawDouble(realOf<t>(m));
  else if constexpr (k == K::kBT) {
    const double d = realOf<t>(m);
    if (f->dwgVersion() > QeDbVersion::kAC1014) {
      const bool zero = qefwkind::nearDefault(d, 0.0);
      f->wrBool(zero);
      if (zero) return;
    }
    f->wrDouble(d);
  } else if constexpr (k == K::k2RD) {
    const QeGePoint3d p = pointOf<t>(m);
    f->wrPoint2d(QeGePoint2d(p.x, p.y));
  } else if constexpr (k == K::k3BD) {
    const QeGePoint3d p = pointOf<t>(m);
    if constexpr (t == T::kVector3d)
      f->wrVector3d(QeGeVector3d(p.x, p.y, p.z));
    else
      f->wrPoint3d(p);
  } else if constexpr (k == K::kBE) {
    const QeGePoint3d p = pointOf<t>(m);
    qefwkind::writeExtrusion(f, QeGeVector3d(p.x, p.y, p.z));
  } else if constexpr (k == K::kNormal3BD) {
    const QeGePoint3d p = pointOf<t>(m);
    qefwkind::writeNormal(f, QeGeVector3d(p.x, p.y, p.z));
  } else if constexpr (k == K::kTV)
    f->wrString(*static_cast<const QeString*>(m));
  else if constexpr (k == K::kHardPointer)
    f->wrHardPointerId(*static_cast<const QeDbObjectId*>(m));
  else if constexpr (k == K::kSoftPointer)
    f->wrSoftPointerId(*static_cast<const QeDbObjectId*>(m));
  else if constexpr (k == K::kHardOwner)
    f->wrHardOwnershipId(*static_cast<const QeDbObjectId*>(m));
  else if constexpr (k == K::kSoftOwner)
    f->wrSoftOwnershipId(*static_cast<const QeDbObjectId*>(m));
}

// ---- DXF

template <T t>
void dxfInto(void* m, const QeDbFieldStep& step, QeDbDxfFiler* f, int code) {
  DxfValueType type = groupCodeValueType(code);
  // A real member at a point code is one coordinate (release 12 files them
  // one by one).
  if (!kPoint<t> && type == DxfValueType::Point) type = DxfValueType::Double;
  switch (type) {
    case DxfValueType::Bool: fromInteger<t>(m, step, f->rdBool() ? 1 : 0); return;
    case DxfValueType::Int8: fromInteger<t>(m, step, f->rdInt8()); return;
    case DxfValueType::Int16: fromInteger<t>(m, step, f->rdInt16()); return;
    case DxfValueType::Int32: fromInteger<t>(m, step, f->rdInt32()); return;
    case DxfValueType::Int64: fromInteger<t>(m, step, f->rdInt64()); return;
    case DxfValueType::Double: fromReal<t>(m, f->rdDouble()); return;
    case DxfValueType::Angle: fromReal<t>(m, f->rdAngle()); return;
    case DxfValueType::Point:
      if constexpr (t == T::kVector3d)
        *static_cast<QeGeVector3d*>(m) = f->rdVector3d();
      else
        putPoint<t>(m, f->rdPoint3d());
      return;
    case DxfValueType::Name:
    case DxfValueType::String:
    case DxfValueType::LayerName:
      if constexpr (t == T::kString) {
        f->rdString(*static_cast<QeString*>(m));
      } else {
        QeString dropped;
        f->rdString(dropped);
        putZero<t>(m);
      }
      return;
    case DxfValueType::ObjectId:
    case DxfValueType::SoftPointerId:
    case DxfValueType::HardPointerId:
    case DxfValueType::SoftOwnershipId:
    case DxfValueType::HardOwnershipId:
      if constexpr (t == T::kId) {
        *static_cast<QeDbObjectId*>(m) = f->rdObjectId();
      } else {
        (void)f->rdObjectId();
        putZero<t>(m);
      }
      return;
    default: throw QeError(eQeInvalidGroupCode);
  }
}

// A group past a count's elements: read into a value of its own, dropped.
template <T t>
[[gnu::noinline, gnu::cold]] void dxfDropped(const QeDbFieldStep& step, QeDbDxfFiler* f, int code) {
  Rep<t> dropped{};
  dxfInto<t>(&dropped, step, f, code);
}

template <T t>
void dxfIn(void* m, const QeDbFieldStep& step, QeDbDxfFiler* f, int code, QeDbFieldWalk&) {
  if (!m) [[unlikely]]
    return dxfDropped<t>(step, f, code);
  dxfInto<t>(m, step, f, code);
}

template <T t>
void dxfOut(const void* m, const QeDbFieldStep& step, QeDbDxfFiler* f, QeDbFieldWalk&) {
  const int code = step.dxf;
  switch (groupCodeValueType(code)) {
    case DxfValueType::Bool: f->wrBool(code, intOf<t>(m, step) != 0); return;
    case DxfValueType::Int8: f->wrInt8(code, static_cast<std::int8_t>(intOf<t>(m, step))); return;
    case DxfValueType::Int16: f->wrInt16(code, static_cast<std::int16_t>(intOf<t>(m, step))); return;
    case DxfValueType::Int32: f->wrInt32(code, static_cast<std::int32_t>(intOf<t>(m, step))); return;
    case DxfValueType::Int64: f->wrInt64(code, intOf<t>(m, step)); return;
    case DxfValueType::Double: f->wrDouble(code, realOf<t>(m), step.precision); return;
    case DxfValueType::Angle: f->wrAngle(code, realOf<t>(m), step.precision); return;
    case DxfValueType::Point: {
      const QeGePoint3d p = pointOf<t>(m);
      if constexpr (t == T::kVector3d)
        f->wrVector3d(code, QeGeVector3d(p.x, p.y, p.z), step.precision);
      else if constexpr (kPlanar<t>)
        f->wrPoint2d(code, QeGePoint2d(p.x, p.y), step.precision);
      else
        f->wrPoint3d(code, p, step.precision);
      return;
    }
    case DxfValueType::Name:
    case DxfValueType::String:
    case DxfValueType::LayerName: f->wrString(code, memberOr<t, QeString>(m)); return;
    case DxfValueType::ObjectId:
    case DxfValueType::SoftPointerId:
    case DxfValueType::HardPointerId:
    case DxfValueType::SoftOwnershipId:
    case DxfValueType::HardOwnershipId: f->wrObjectId(code, memberOr<t, QeDbObjectId>(m)); return;
    default: throw QeError(eQeInvalidGroupCode);
  }
}

// ---- Equality and defaults

QeGePoint3d defaultPoint(const QeDbFieldStep& step) { return QeGePoint3d(step.def[0], step.def[1], step.def[2]); }

template <T t>
bool equal(const void* a, const void* b, const QeDbFieldStep& step) {
  if constexpr (kInteger<t>)
    return intOf<t>(a, step) == intOf<t>(b, step);
  else if constexpr (kReal<t>)
    return realOf<t>(a) == realOf<t>(b);
  else if constexpr (kPoint<t>)
    return !(pointOf<t>(a) != pointOf<t>(b));
  else
    return *static_cast<const Rep<t>*>(a) == *static_cast<const Rep<t>*>(b);
}

// A flag bit stands for a real this near its default.
template <T t>
bool atDefault(const void* m, const QeDbFieldStep& step, const QeDbObject*) {
  using qefwkind::nearDefault;
  if constexpr (kInteger<t>) {
    return intOf<t>(m, step) == masked(step, static_cast<std::int64_t>(step.def[0]));
  } else if constexpr (kReal<t>) {
    return nearDefault(realOf<t>(m), step.def[0]);
  } else if constexpr (kPoint<t>) {
    const QeGePoint3d p = pointOf<t>(m);
    return nearDefault(p.x, step.def[0]) && nearDefault(p.y, step.def[1]) && (kPlanar<t> || nearDefault(p.z, step.def[2]));
  } else if constexpr (t == T::kString) {
    return static_cast<const QeString*>(m)->isEmpty();
  } else {
    return static_cast<const QeDbObjectId*>(m)->isNull();
  }
}

// The DXF writer leaves out a real only when equal to its default.
template <T t>
bool writtenAsDefault(const void* m, const QeDbFieldStep& step, const QeDbObject* o) {
  if constexpr (kReal<t>)
    return realOf<t>(m) == step.def[0];
  else if constexpr (kPoint<t>)
    return !(pointOf<t>(m) != defaultPoint(step));
  else
    return atDefault<t>(m, step, o);
}

template <T t>
void setDefault(void* m, const QeDbFieldStep& step) {
  if constexpr (kInteger<t>)
    putInt<t>(m, step, static_cast<std::int64_t>(step.def[0]));
  else if constexpr (kReal<t>)
    *static_cast<Rep<t>*>(m) = static_cast<Rep<t>>(step.def[0]);
  else if constexpr (kPoint<t>)
    putPoint<t>(m, defaultPoint(step));
  else
    putZero<t>(m);
}

template <T t>
std::int64_t integer(const void* m, const QeDbFieldStep& step) {
  return intOf<t>(m, step);
}

template <T t>
void setInteger(void* m, std::int64_t v) {
  if constexpr (t == T::kBool)
    *static_cast<std::uint8_t*>(m) = v != 0 ? 1 : 0;
  else
    *static_cast<Rep<t>*>(m) = static_cast<Rep<t>>(v);
}

// ---- The table

constexpr const char* kFormNames[] = {"",   " B",  " RC", " BS",      " BL",       " BD",     " RD",
                                      " 2RD", " 3BD", " normal", " extrusion", " thickness", " TV",
                                      " hard pointer", " soft pointer", " hard owner", " soft owner", ""};

template <int I>
constexpr QeDbFieldKind entry() {
  constexpr T t = static_cast<T>(I / qefwkind::kScalarForms);
  constexpr K k = static_cast<K>(I % qefwkind::kScalarForms);
  if constexpr (!qefwkind::scalarFits(t, k)) {
    return QeDbFieldKind{"no scalar", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  } else {
    QeDbFieldKind kind{kFormNames[static_cast<int>(k)], nullptr, nullptr, &dxfIn<t>, &dxfOut<t>, &equal<t>,
                       &atDefault<t>, &setDefault<t>};
    if constexpr (k != K::kNone) {
      kind.dwgIn = &dwgIn<t, k>;
      kind.dwgOut = &dwgOut<t, k>;
    }
    kind.stored = t;
    kind.writtenAsDefault = &writtenAsDefault<t>;
    if constexpr (kInteger<t>) {
      kind.integer = &integer<t>;
      kind.setInteger = &setInteger<t>;
    }
    return kind;
  }
}

template <int... I>
constexpr qefwkind::ScalarTable table(std::integer_sequence<int, I...>) {
  return {{entry<I>()...}};
}

}  // namespace

namespace qefwkind {

constinit const ScalarTable kScalars = table(std::make_integer_sequence<int, kScalarTypes * kScalarForms>());

}  // namespace qefwkind

namespace qefw::detail {
void fieldTypeHasNoSuchDwgForm() { throw QeError(eQeInvalidInput); }
}  // namespace qefw::detail

namespace qefwkind {

void writeNumberGroup(QeDbDxfFiler* filer, int code, double value) {
  const auto i = static_cast<std::int64_t>(value);
  switch (groupCodeValueType(code)) {
    case DxfValueType::Bool: filer->wrBool(code, i != 0); return;
    case DxfValueType::Int8: filer->wrInt8(code, static_cast<std::int8_t>(i)); return;
    case DxfValueType::Int16: filer->wrInt16(code, static_cast<std::int16_t>(i)); return;
    case DxfValueType::Int32: filer->wrInt32(code, static_cast<std::int32_t>(i)); return;
    case DxfValueType::Int64: filer->wrInt64(code, i); return;
    case DxfValueType::Double: filer->wrDouble(code, value, -1); return;
    case DxfValueType::Angle: filer->wrAngle(code, value, -1); return;
    case DxfValueType::Point: filer->wrPoint3d(code, QeGePoint3d(), -1); return;
    case DxfValueType::Name:
    case DxfValueType::String:
    case DxfValueType::LayerName: filer->wrString(code, QeString()); return;
    case DxfValueType::ObjectId:
    case DxfValueType::SoftPointerId:
    case DxfValueType::HardPointerId:
    case DxfValueType::SoftOwnershipId:
    case DxfValueType::HardOwnershipId: filer->wrObjectId(code, QeDbObjectId()); return;
    default: throw QeError(eQeInvalidGroupCode);
  }
}

std::int64_t readIntegerGroup(QeDbDxfFiler* filer, int code) {
  switch (groupCodeValueType(code)) {
    case DxfValueType::Bool: return filer->rdBool() ? 1 : 0;
    case DxfValueType::Int8: return filer->rdInt8();
    case DxfValueType::Int16: return filer->rdInt16();
    case DxfValueType::Int32: return filer->rdInt32();
    case DxfValueType::Int64: return filer->rdInt64();
    default: {
      // Another type's value is read and counts as none.
      std::int32_t none = 0;
      QeDbFieldStep step;
      dxfInto<T::kInt32>(&none, step, filer, code);
      return 0;
    }
  }
}

}  // namespace qefwkind
