#pragma once
// Counted lists as kinds, for qefw::value<Kind>: a count, then that many
// elements. DWG gives the count (a long) and then the elements; DXF the
// count at the step's group and then a run of the elements' group, read
// up to the count, the end of the section or a group of another code
// (left to the steps after).

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "database/core/QeDbFieldKinds.h"
#include "geometry/QeGePoint2d.h"

namespace qefwkind {

// Elements of a run: the value, its DWG and its DXF form.
struct Int32Element {
  using Value = std::int32_t;
  static Value dwgIn(QeDbDwgFiler* f) { return f->rdInt32(); }
  static void dwgOut(QeDbDwgFiler* f, Value v) { f->wrInt32(v); }
  static Value dxfIn(QeDbDxfFiler* f) { return f->rdInt32(); }
  static void dxfOut(QeDbDxfFiler* f, int code, Value v) { f->wrInt32(code, v); }
};

struct DoubleElement {
  using Value = double;
  static Value dwgIn(QeDbDwgFiler* f) { return f->rdDouble(); }
  static void dwgOut(QeDbDwgFiler* f, Value v) { f->wrDouble(v); }
  static Value dxfIn(QeDbDxfFiler* f) { return f->rdDouble(); }
  static void dxfOut(QeDbDxfFiler* f, int code, Value v) { f->wrDouble(code, v); }
};

struct Point3dElement {
  using Value = QeGePoint3d;
  static Value dwgIn(QeDbDwgFiler* f) { return f->rdPoint3d(); }
  static void dwgOut(QeDbDwgFiler* f, const Value& v) { f->wrPoint3d(v); }
  static Value dxfIn(QeDbDxfFiler* f) { return f->rdPoint3d(); }
  static void dxfOut(QeDbDxfFiler* f, int code, const Value& v) { f->wrPoint3d(code, v); }
};

struct Point2dElement {
  using Value = QeGePoint2d;
  static Value dwgIn(QeDbDwgFiler* f) { return f->rdPoint2d(); }
  static void dwgOut(QeDbDwgFiler* f, const Value& v) { f->wrPoint2d(v); }
  static Value dxfIn(QeDbDxfFiler* f) {
    const QeGePoint3d p = f->rdPoint3d();
    return QeGePoint2d(p.x, p.y);
  }
  static void dxfOut(QeDbDxfFiler* f, int code, const Value& v) { f->wrPoint2d(code, v); }
};

namespace detail {

// A DWG count refused (eQeObjectImproperlyRead) when negative or when the
// bits left cannot hold that many elements of at least `minBits` each.
std::size_t boundedRunCount(QeDbDwgFiler* filer, std::int64_t count, int minBits);
// What a DXF count may reserve: never more than the text left could hold.
std::size_t runReserve(QeDbDxfFiler* filer, std::int64_t count);

}  // namespace detail

// A run of `Element`s at the group `ElementCode`, each element of at least
// `MinBits` in DWG. The count counts `PerCount` elements at a time (pairs
// of a list of edges). A DXF read adds to what the list holds.
template <class Element, int ElementCode, int MinBits, int PerCount = 1>
struct CountedRun {
  static_assert(PerCount >= 1, "a count counts one element or more");
  using Value = typename Element::Value;
  using Member = std::vector<Value>;
  static constexpr const char* kName = "counted run";

  static void dwgIn(Member& list, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    const std::int32_t count = f->rdInt32();
    if (count < 0 || count > std::numeric_limits<std::int32_t>::max() / PerCount) throw QeError(eQeObjectImproperlyRead);
    list.resize(detail::boundedRunCount(f, static_cast<std::int64_t>(count) * PerCount, MinBits));
    for (Value& v : list) v = Element::dwgIn(f);
  }
  static void dwgOut(const Member& list, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    const std::size_t counted = list.size() / PerCount;
    f->wrInt32(static_cast<std::int32_t>(counted));
    for (std::size_t i = 0; i < counted * PerCount; ++i) Element::dwgOut(f, list[i]);
  }
  static void dxfIn(Member& list, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
    const std::int64_t count = PerCount * static_cast<std::int64_t>(f->rdInt32());
    list.reserve(detail::runReserve(f, count));
    for (std::int64_t i = 0; i < count && !f->atSubclassDataEnd() && !f->atEOF(); ++i) {
      if (f->nextItem() != ElementCode) {
        f->pushBackItem();
        return;
      }
      list.push_back(Element::dxfIn(f));
    }
  }
  static void dxfOut(const Member& list, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    f->wrInt32(s.dxf, static_cast<std::int32_t>(list.size() / PerCount));
    for (const Value& v : list) Element::dxfOut(f, ElementCode, v);
  }
};

// DXF: a count at the step's group, written before the elements; read, it
// makes room for them (no more than the data left can hold). The elements'
// groups (`ElementCode`) are the step's wherever they come in the record,
// each added to the list.
template <class Element, int ElementCode>
struct CountThenElements {
  using Value = typename Element::Value;
  using Member = std::vector<Value>;
  static constexpr const char* kName = "count and elements";
  static constexpr int kMoreCodes[] = {ElementCode};

  static void dxfIn(Member& list, const QeDbFieldStep& s, QeDbDxfFiler* f, int code, QeDbFieldWalk&) {
    if (code == s.dxf)
      list.reserve(detail::runReserve(f, f->rdInt32()));
    else
      list.push_back(Element::dxfIn(f));
  }
  static void dxfOut(const Member& list, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    f->wrInt32(s.dxf, static_cast<std::int32_t>(list.size()));
    for (const Value& v : list) Element::dxfOut(f, ElementCode, v);
  }
};

}  // namespace qefwkind
