#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace qecachedcast {
// Two ways per set: two hot classes whose vtables fall in one set both stay
// (with one way each cast of one evicted the other, and every cast missed).
constexpr int kSetBits = 8;
inline std::size_t setOf(const void* vtable) {
  return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(vtable) * 0x9E3779B97F4A7C15ull) >>
                                  (64 - kSetBits));
}
// Casts the table could not answer, on this thread (for tests and profiles).
inline thread_local std::uint64_t t_misses = 0;
}  // namespace qecachedcast

namespace qecachedcast {
constexpr std::ptrdiff_t kAbsent = PTRDIFF_MIN;
struct Entry {
  const void* vtable = nullptr;
  std::ptrdiff_t delta = 0;
};
struct Set {
  Entry way[2];
};

// The cast itself, its answer stored: out of line, so that a hit stays a few
// instructions where it is inlined.
template <class To, class From>
[[gnu::noinline]] To* castAndRemember(From* from, const void* vtable, Set& set) {
  ++t_misses;
  To* to = dynamic_cast<To*>(from);
  // The newest answer in front, the one it displaces behind it.
  set.way[1] = set.way[0];
  set.way[0].vtable = vtable;
  set.way[0].delta = to ? reinterpret_cast<const char*>(to) - reinterpret_cast<const char*>(from) : kAbsent;
  return to;
}
}  // namespace qecachedcast

// dynamic_cast for hot paths. Down a deep hierarchy a cast costs hundreds of
// instructions, yet its answer (where the wanted class lies from the pointer,
// or that it is absent) depends only on the object's dynamic type and on the
// subobject pointed at; under the Itanium ABI the subobject's vtable pointer
// names both. Answers are remembered per thread, per vtable pointer.
template <class To, class From>
[[gnu::always_inline]] inline To* qeCachedCast(From* from) {
  static_assert(std::is_polymorphic_v<From>, "the source must have a vtable");
  static_assert(std::is_const_v<To> || !std::is_const_v<From>, "the cast keeps constness");
#if defined(__GXX_ABI_VERSION)
  using namespace qecachedcast;
  if (!from) return nullptr;
  thread_local Set cache[std::size_t{1} << kSetBits];
  const void* vtable;
  std::memcpy(&vtable, static_cast<const void*>(from), sizeof vtable);
  Set& set = cache[setOf(vtable)];
  std::ptrdiff_t delta;
  if (set.way[0].vtable == vtable)
    delta = set.way[0].delta;
  else if (set.way[1].vtable == vtable)
    delta = set.way[1].delta;
  else
    return castAndRemember<To>(from, vtable, set);
  return delta == kAbsent ? nullptr
                          : reinterpret_cast<To*>(const_cast<char*>(reinterpret_cast<const char*>(from)) + delta);
#else
  return dynamic_cast<To*>(from);
#endif
}
