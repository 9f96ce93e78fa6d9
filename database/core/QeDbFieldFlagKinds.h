#pragma once
// Flag words as kinds, for qefw::value<Kind>.

#include <cstdint>
#include <span>
#include <type_traits>

#include "database/core/QeDbFieldKinds.h"


namespace qefw {

// One field of a DWG flag word (qefwkind::FileBits): the bits `file` of the
// word stand for a member of the class as `how` says.
struct FileBit {
  enum How : std::uint8_t {
    kSet,      // set where the member holds the bits `value` (a bool: where it is true)
    kClear,    // set where the bool is false
    kEquals,   // set where the member is `value`; read, the first set bit of a member wins
    kField,    // the member itself, shifted to the bits; written, only its bits `value`
    kAlso,     // read only: the member gets the bits `value` where any of the bits is set
    kKeepsOnly,  // read only, before the member's bits: the member keeps only its bits `value`
    kAlways,   // written set, read past: no member
    kPresent,  // set where the member holds something; read, the bits go to the walk's
               // flags for the step that reads what they mark
  };
  std::uint32_t file = 0;
  How how = kAlways;
  QeDbFieldRef ref = nullptr;
  std::uint32_t (*get)(const void* member) = nullptr;
  void (*put)(void* member, std::uint32_t value) = nullptr;
  std::uint32_t value = 0;
};

namespace detail {
template <class M>
std::uint32_t fileBitGet(const void* m) {
  const M& v = *static_cast<const M*>(m);
  if constexpr (std::is_integral_v<M> || std::is_enum_v<M>)
    return static_cast<std::uint32_t>(v);
  else if constexpr (requires { v.empty(); })
    return v.empty() ? 0u : 1u;
  else
    return static_cast<bool>(v) ? 1u : 0u;
}
template <class M>
void fileBitPut(void* m, std::uint32_t v) {
  if constexpr (std::is_same_v<M, bool>)
    *static_cast<bool*>(m) = v != 0;
  else
    *static_cast<M*>(m) = static_cast<M>(v);
}
template <class M>
constexpr FileBit fileBit(std::uint32_t file, FileBit::How how, QeDbFieldMemberRef<M> r, std::uint32_t value) {
  static_assert(std::is_integral_v<M> || std::is_enum_v<M>, "a bit of a flag word stands for a bool or an integer");
  return FileBit{file, how, r.fn, &fileBitGet<M>, &fileBitPut<M>, value};
}
}  // namespace detail

// The bits `file` set where the member has its bits `memberBits` (a bool:
// where it is true).
template <class M>
constexpr FileBit bit(std::uint32_t file, QeDbFieldMemberRef<M> r, std::uint32_t memberBits = 1) {
  return detail::fileBit(file, FileBit::kSet, r, memberBits);
}
constexpr FileBit clearBit(std::uint32_t file, QeDbFieldMemberRef<bool> r) {
  return detail::fileBit(file, FileBit::kClear, r, 1);
}
template <class M>
constexpr FileBit bitIs(std::uint32_t file, QeDbFieldMemberRef<M> r, std::type_identity_t<M> value) {
  return detail::fileBit(file, FileBit::kEquals, r, static_cast<std::uint32_t>(value));
}
template <class M>
constexpr FileBit field(std::uint32_t file, QeDbFieldMemberRef<M> r, std::uint32_t written) {
  return detail::fileBit(file, FileBit::kField, r, written);
}
template <class M>
constexpr FileBit alsoSets(std::uint32_t file, QeDbFieldMemberRef<M> r, std::uint32_t memberBits) {
  return detail::fileBit(file, FileBit::kAlso, r, memberBits);
}
// The member's bits other than `memberBits`, which the word has no room
// for, dropped on reading (listed before the member's bits).
template <class M>
constexpr FileBit keepsOnly(QeDbFieldMemberRef<M> r, std::uint32_t memberBits) {
  return detail::fileBit(0, FileBit::kKeepsOnly, r, memberBits);
}
constexpr FileBit alwaysSet(std::uint32_t file) { return FileBit{file, FileBit::kAlways, nullptr, nullptr, nullptr, 0}; }
template <class M>
constexpr FileBit present(std::uint32_t file, QeDbFieldMemberRef<M> r) {
  return FileBit{file, FileBit::kPresent, r.fn, &detail::fileBitGet<M>, nullptr, 0};
}

// The word of a layout's bits for the object, and the object's members
// from a word read.
std::uint32_t fileBitsWord(std::span<const FileBit> bits, const QeDbObject* object, int index);
void fileBitsRead(std::span<const FileBit> bits, QeDbObject* object, int index, std::uint32_t word,
                  QeDbFieldWalk& walk);

}  // namespace qefw

namespace qefwkind {

// A bool as a 16-bit DXF group: 1 for true, any other value false.
struct OneIsTrue {
  using Member = bool;
  static constexpr const char* kName = "one is true";
  static void dxfIn(bool& v, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) { v = f->rdInt16() == 1; }
  static void dxfOut(const bool& v, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    f->wrInt16(s.dxf, v ? 1 : 0);
  }
};

// A DXF flag word (a 16-bit group) kept as it is read and written with the
// bits `Always` set: the bits that tell what the record is (a polyline's
// 3d, mesh or face-mesh bit), which its class stands for whatever it keeps.
template <std::uint16_t Always>
struct FlagWordWith {
  using Member = std::uint16_t;
  static constexpr const char* kName = "flag word";
  static void dxfIn(std::uint16_t& flags, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
    flags = static_cast<std::uint16_t>(f->rdInt16());
  }
  static void dxfOut(const std::uint16_t& flags, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    f->wrInt16(s.dxf, static_cast<std::int16_t>(flags | Always));
  }
};

// A DWG flag word (qefw::flagWord) whose bits `Present` say that a value
// follows: the step under such a bit is walked where the bit is set and
// written where not at its default. Its other bits are values of their own
// (WordBit). `Dwg` is its form, a short or a long.
template <QeDwgKind Dwg, std::uint32_t Present>
struct PresentBits {
  static_assert(Dwg == QeDwgKind::kBS || Dwg == QeDwgKind::kBL, "a flag word is a short or a long");
  using Member = qefw::NoMember;
  static constexpr const char* kName = "present bits";
  // The walker stands a set bit for "at its default": present bits turn over.
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    std::uint32_t word = 0;
    if constexpr (Dwg == QeDwgKind::kBS)
      word = static_cast<std::uint16_t>(f->rdInt16());
    else
      word = static_cast<std::uint32_t>(f->rdInt32());
    w.flags = word ^ Present;
  }
  // A value whose step does not file in this filer is not present.
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    const std::uint32_t word = (w.flags & ~Present) | (~w.flags & w.flagsKnown & Present);
    if constexpr (Dwg == QeDwgKind::kBS)
      f->wrInt16(static_cast<std::int16_t>(word));
    else
      f->wrInt32(static_cast<std::int32_t>(word));
  }
};

// A bool that is a bit of the DWG flag word before it (its step under that
// bit), with no data of its own. The walker stands a set bit for the
// value's default: here, true.
struct WordBit {
  using Member = bool;
  static constexpr const char* kName = "word bit";
  // Walked only where the bit is clear.
  static void dwgIn(bool& v, const QeDbFieldStep&, QeDbDwgFiler*, QeDbFieldWalk&) { v = false; }
  static void dwgOut(const bool&, const QeDbFieldStep&, QeDbDwgFiler*, QeDbFieldWalk&) {}
  static bool atDefault(const bool& v, const QeDbFieldStep&) { return v; }
  static void setDefault(bool& v, const QeDbFieldStep&) { v = true; }
};

// A DWG flag word whose bits stand for fields of the class, as
// `Layout::kBits` (qefw::FileBit) names them; `Forms` are the values the
// word is filed as, the first in its lowest bits (two bytes: bits 0-7 and
// 8-15). In DXF, where a step gives a group, the same word as one integer.
template <class Layout, QeDwgKind... Forms>
struct FileBits {
  static_assert(sizeof...(Forms) > 0, "a flag word is filed as a value");
  using Member = qefw::NoMember;
  static constexpr const char* kName = "file bits";
  template <QeDwgKind Form>
  static constexpr int kWidth = Form == QeDwgKind::kB ? 1 : Form == QeDwgKind::kRC ? 8 : Form == QeDwgKind::kBS ? 16 : 32;
  static_assert(((Forms == QeDwgKind::kB || Forms == QeDwgKind::kRC || Forms == QeDwgKind::kBS ||
                  Forms == QeDwgKind::kBL) &&
                 ...),
                "a flag word is filed as bits, bytes, shorts or longs");
  static_assert((kWidth<Forms> + ...) <= 32, "a flag word holds 32 bits");

  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    std::uint32_t word = 0;
    int shift = 0;
    ((word |= readForm<Forms>(f) << shift, shift += kWidth<Forms>), ...);
    qefw::fileBitsRead(Layout::kBits, readObject(w), w.index, word, w);
  }
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    std::uint32_t word = qefw::fileBitsWord(Layout::kBits, w.object, w.index);
    ((writeForm<Forms>(f, word), word = past<Forms>(word)), ...);
  }
  static void dxfIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, int code, QeDbFieldWalk& w) {
    const auto word = static_cast<std::uint32_t>(readIntegerGroup(f, code));
    qefw::fileBitsRead(Layout::kBits, readObject(w), w.index, word, w);
  }
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk& w) {
    writeNumberGroup(f, s.dxf, static_cast<double>(qefw::fileBitsWord(Layout::kBits, w.object, w.index)));
  }

private:
  template <QeDwgKind Form>
  static std::uint32_t readForm(QeDbDwgFiler* f) {
    if constexpr (Form == QeDwgKind::kB) return f->rdBool() ? 1u : 0u;
    else if constexpr (Form == QeDwgKind::kRC) return f->rdUInt8();
    else if constexpr (Form == QeDwgKind::kBS) return static_cast<std::uint16_t>(f->rdInt16());
    else return static_cast<std::uint32_t>(f->rdInt32());
  }
  template <QeDwgKind Form>
  static std::uint32_t past(std::uint32_t word) {
    if constexpr (kWidth<Form> < 32) return word >> kWidth<Form>;
    else return 0;
  }
  template <QeDwgKind Form>
  static void writeForm(QeDbDwgFiler* f, std::uint32_t word) {
    if constexpr (Form == QeDwgKind::kB) f->wrBool((word & 1) != 0);
    else if constexpr (Form == QeDwgKind::kRC) f->wrUInt8(static_cast<std::uint8_t>(word));
    else if constexpr (Form == QeDwgKind::kBS) f->wrInt16(static_cast<std::int16_t>(word));
    else f->wrInt32(static_cast<std::int32_t>(word));
  }
};

}  // namespace qefwkind
