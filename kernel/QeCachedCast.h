#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// dynamic_cast for hot paths. Down a deep hierarchy a cast costs hundreds of
// instructions, yet its answer (where the wanted class lies from the pointer,
// or that it is absent) depends only on the object's dynamic type and on the
// subobject pointed at; under the Itanium ABI the subobject's vtable pointer
// names both. Answers are remembered per thread, per vtable pointer.
template <class To, class From>
To* qeCachedCast(From* from) {
  static_assert(std::is_polymorphic_v<From>, "the source must have a vtable");
  static_assert(std::is_const_v<To> || !std::is_const_v<From>, "the cast keeps constness");
#if defined(__GXX_ABI_VERSION)
  if (!from) return nullptr;
  constexpr std::ptrdiff_t kAbsent = PTRDIFF_MIN;
  struct Entry {
    const void* vtable = nullptr;
    std::ptrdiff_t delta = 0;
  };
  constexpr int kBits = 10;
  thread_local Entry cache[1 << kBits];
  const void* vtable;
  std::memcpy(&vtable, static_cast<const void*>(from), sizeof vtable);
  const std::uint64_t bits = reinterpret_cast<std::uintptr_t>(vtable);
  Entry& e = cache[(bits * 0x9E3779B97F4A7C15ull) >> (64 - kBits)];
  if (e.vtable == vtable)
    return e.delta == kAbsent ? nullptr
                              : reinterpret_cast<To*>(const_cast<char*>(reinterpret_cast<const char*>(from)) + e.delta);
  To* to = dynamic_cast<To*>(from);
  e.vtable = vtable;
  e.delta = to ? reinterpret_cast<const char*>(to) - reinterpret_cast<const char*>(from) : kAbsent;
  return to;
#else
  return dynamic_cast<To*>(from);
#endif
}
