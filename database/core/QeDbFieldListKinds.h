#pragma once
// Counted lists as kinds, for qefw::value<Kind>: a count, then that many
// elements. DWG gives the count (a long) and then the elements; DXF the
// count at the step's group and then a run of the elements' group, read
// up to the count (or, where the count only makes room, every one), the
// end of the section or a group of another code (left to the steps after).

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

// A 2d point of raw doubles in DWG, a 2d point group in DXF.
struct RawPoint2dElement {
  using Value = QeGePoint2d;
  static Value dwgIn(QeDbDwgFiler* f) {
    const double x = f->rdRawDouble();
    return QeGePoint2d(x, f->rdRawDouble());
  }
  static void dwgOut(QeDbDwgFiler* f, const Value& v) {
    f->wrRawDouble(v.x);
    f->wrRawDouble(v.y);
  }
  static Value dxfIn(QeDbDxfFiler* f) { return f->rdPoint2d(); }
  static void dxfOut(QeDbDxfFiler* f, int code, const Value& v) { f->wrPoint2d(code, v); }
};

namespace detail {

// A DWG count refused (eQeObjectImproperlyRead) when negative or when the
// bits left cannot hold that many elements of at least `minBits` each.
std::size_t boundedRunCount(QeDbDwgFiler* filer, std::int64_t count, int minBits);
// What a DXF count may reserve: never more than the text left could hold.
std::size_t runReserve(QeDbDxfFiler* filer, std::int64_t count);

// Adds the `ElementCode` groups that come next, no more than `most`.
template <class Element, int ElementCode, class Member>
void appendRun(Member& list, QeDbDxfFiler* f, std::int64_t most) {
  for (std::int64_t i = 0; i < most && !f->atSubclassDataEnd() && !f->atEOF(); ++i) {
    if (f->nextItem() != ElementCode) {
      f->pushBackItem();
      return;
    }
    list.push_back(Element::dxfIn(f));
  }
}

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
    detail::appendRun<Element, ElementCode>(list, f, count);
  }
  static void dxfOut(const Member& list, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    f->wrInt32(s.dxf, static_cast<std::int32_t>(list.size() / PerCount));
    for (const Value& v : list) Element::dxfOut(f, ElementCode, v);
  }
};

// A CountedRun whose DXF count only makes room: every element group that
// follows it is the run's, fewer or more than counted.
template <class Element, int ElementCode, int MinBits, int PerCount = 1>
struct ReservingRun : CountedRun<Element, ElementCode, MinBits, PerCount> {
  using Member = typename CountedRun<Element, ElementCode, MinBits, PerCount>::Member;
  static constexpr const char* kName = "run its count makes room for";
  static void dxfIn(Member& list, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
    list.reserve(detail::runReserve(f, PerCount * static_cast<std::int64_t>(f->rdInt32())));
    detail::appendRun<Element, ElementCode>(list, f, std::numeric_limits<std::int64_t>::max());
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

// DXF: each group of the step's code adds an element to the list (a count
// given elsewhere, if any, is not trusted to size it).
template <class Element>
struct Appended {
  using Value = typename Element::Value;
  using Member = std::vector<Value>;
  static constexpr const char* kName = "appended elements";
  static void dxfIn(Member& list, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
    list.push_back(Element::dxfIn(f));
  }
};

// A list sized by its count, a short (read unsigned): in DWG the elements
// follow it, each of at least `MinBytes`; in DXF the count at the step's
// group sizes the list and the elements' groups (`ElementCode`) fill it in
// order wherever they come, one past the count failing (eQeInvalidIndex).
// A count the data left cannot hold fails before anything is sized
// (eQeInvalidInput; in DXF at four bytes an element). The place of the next
// element waits in the walk's kind state.
struct ListCursor {
  int next;
};

template <class Element, int ElementCode, int MinBytes>
struct SizedList {
  using Value = typename Element::Value;
  using Member = std::vector<Value>;
  static constexpr const char* kName = "list sized by its count";
  static constexpr int kMoreCodes[] = {ElementCode};

  static void dwgIn(Member& list, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    const std::int16_t count = f->rdInt16();
    Member read(checkedCount(count, f->bytesRemaining(), MinBytes));
    for (Value& v : read) v = Element::dwgIn(f);
    list = std::move(read);
  }
  static void dwgOut(const Member& list, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk&) {
    f->wrInt16(static_cast<std::int16_t>(list.size()));
    for (const Value& v : list) Element::dwgOut(f, v);
  }
  static void dxfIn(Member& list, const QeDbFieldStep& s, QeDbDxfFiler* f, int code, QeDbFieldWalk& w) {
    int& next = qefw::kindState<ListCursor>(w).next;
    if (code == s.dxf) {
      const std::int16_t count = f->rdInt16();
      list.resize(checkedCount(count, f->bytesRemaining(), 4));
      next = 0;
      return;
    }
    const Value v = Element::dxfIn(f);
    if (next < 0 || static_cast<std::size_t>(next) >= list.size()) throw QeError(eQeInvalidIndex);
    list[static_cast<std::size_t>(next++)] = v;
  }
  static void dxfOut(const Member& list, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    f->wrInt16(s.dxf, static_cast<std::int16_t>(list.size()));
    for (const Value& v : list) Element::dxfOut(f, ElementCode, v);
  }

private:
  static std::size_t checkedCount(std::int16_t count, std::int64_t left, int minBytes) {
    const std::int64_t n = static_cast<std::uint16_t>(count);
    if (left >= 0 && n * minBytes > left) throw QeError(eQeInvalidInput);
    return static_cast<std::size_t>(n);
  }
};

// ---- Arrays whose counts all come before the first array's elements
// (DWG): the lead array's count, the counts of the arrays beside it (each
// under a bit of a flag word, qefwkind::PresentBits), then each array's
// elements. Written, an array beside the lead has as many elements as the
// lead (its own, then `Element::pad`, or the element's default); read, as
// many as its own count says. The counts wait in the walk's kind state.

inline constexpr int kQeDbFieldCountSlots = 4;
struct CountsAhead {
  std::int32_t count[kQeDbFieldCountSlots];
  std::int32_t lead;
};

namespace detail {
// A count of elements of at least `minBits` each: eQeEndOfFile for one the
// bits left cannot hold.
inline std::int32_t readCountAhead(QeDbDwgFiler* f, int minBits) {
  const std::int64_t left = f->bytesRemaining();
  const std::int32_t count = f->rdInt32();
  return qedbFieldCheckedCount(count, left < 0 ? -1 : left * 8 / minBits + 1, 1);
}

template <class Container>
bool allDefault(const Container& c) {
  using Value = typename Container::value_type;
  for (const Value& v : c)
    if (!(v == Value{})) return false;
  return true;
}
}  // namespace detail

// The lead array's count (slot `Slot`). In DXF a count given before the
// elements: read, it makes room for them (no more than `FewestBytes` an
// element of the text left, or a modest start where the filer cannot say);
// written, the lead's size.
template <class Container, int Slot, int MinBits, int FewestBytes = 4>
struct LeadCount {
  static_assert(Slot >= 0 && Slot < kQeDbFieldCountSlots, "the walk keeps no such count");
  using Member = Container;
  static constexpr const char* kName = "lead count";
  static void dwgIn(Container&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    CountsAhead& counts = qefw::kindState<CountsAhead>(w);
    counts.count[Slot] = counts.lead = detail::readCountAhead(f, MinBits);
  }
  static void dwgOut(const Container& c, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    const auto n = static_cast<std::int32_t>(c.size());
    qefw::kindState<CountsAhead>(w).lead = n;
    f->wrInt32(n);
  }
  static void dxfIn(Container& c, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
    const std::int32_t n = f->rdInt32();
    const std::int64_t left = f->bytesRemaining();
    const std::int64_t cap = left < 0 ? 4096 : left / FewestBytes;
    if (n > 0) c.reserve(static_cast<std::size_t>(std::min<std::int64_t>(n, cap)));
  }
  static void dxfOut(const Container& c, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    f->wrInt32(s.dxf, static_cast<std::int32_t>(c.size()));
  }
};

// The count of an array beside the lead (slot `Slot`), DWG only. At its
// default (so left out under its bit) while every element is at its own.
template <class Container, int Slot, int MinBits>
struct BesideCount {
  static_assert(Slot > 0 && Slot < kQeDbFieldCountSlots, "slot 0 is the lead's");
  using Member = Container;
  static constexpr const char* kName = "count beside the lead";
  static void dwgIn(Container&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    qefw::kindState<CountsAhead>(w).count[Slot] = detail::readCountAhead(f, MinBits);
  }
  static void dwgOut(const Container&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    f->wrInt32(qefw::kindState<CountsAhead>(w).lead);
  }
  static bool atDefault(const Container& c, const QeDbFieldStep&) { return detail::allDefault(c); }
  static void setDefault(Container& c, const QeDbFieldStep&) { c.clear(); }
};

// The elements of the array whose count is in slot `Slot`, DWG only. An
// element type may read each after the one before (`dwgIn(filer, prev)`,
// prev null for the first) and pad an array shorter than the lead
// (`pad(walk)`).
template <class Element, class Container, int Slot>
struct ElementsAhead {
  using Value = typename Element::Value;
  using Member = Container;
  static constexpr const char* kName = "elements after their count";
  static void dwgIn(Container& c, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    const auto n = static_cast<std::size_t>(qefw::kindState<CountsAhead>(w).count[Slot]);
    c.assign(n, Value{});
    for (std::size_t i = 0; i < n; ++i) {
      if constexpr (requires { Element::dwgIn(f, static_cast<const Value*>(nullptr)); })
        c[i] = Element::dwgIn(f, i ? &c[i - 1] : nullptr);
      else
        c[i] = Element::dwgIn(f);
    }
  }
  static void dwgOut(const Container& c, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    const auto n = static_cast<std::size_t>(qefw::kindState<CountsAhead>(w).lead);
    for (std::size_t i = 0; i < n; ++i) {
      Value v{};
      if (i < c.size())
        v = c[i];
      else if constexpr (requires { Element::pad(w); })
        v = Element::pad(w);
      if constexpr (requires { Element::dwgOut(f, v, static_cast<const Value*>(nullptr)); })
        Element::dwgOut(f, v, i && i - 1 < c.size() ? &c[i - 1] : nullptr);
      else
        Element::dwgOut(f, v);
    }
  }
  static bool atDefault(const Container& c, const QeDbFieldStep&) { return detail::allDefault(c); }
  static void setDefault(Container& c, const QeDbFieldStep&) { c.clear(); }
};

// A 2d point of raw doubles; files after AC1014 give each after the first
// as its change from the one before (default doubles).
struct ChainedPoint2dElement {
  using Value = QeGePoint2d;
  static Value dwgIn(QeDbDwgFiler* f, const Value* prev) {
    if (!prev || !qefwband::kFileAfterAC1014.holds(f)) {
      const double x = f->rdRawDouble();
      return QeGePoint2d(x, f->rdRawDouble());
    }
    const double x = f->rdDefaultDouble(prev->x);
    return QeGePoint2d(x, f->rdDefaultDouble(prev->y));
  }
  static void dwgOut(QeDbDwgFiler* f, const Value& v, const Value* prev) {
    if (!prev || !qefwband::kFileAfterAC1014.holds(f)) {
      f->wrRawDouble(v.x);
      f->wrRawDouble(v.y);
      return;
    }
    f->wrDefaultDouble(v.x, prev->x);
    f->wrDefaultDouble(v.y, prev->y);
  }
};

}  // namespace qefwkind
