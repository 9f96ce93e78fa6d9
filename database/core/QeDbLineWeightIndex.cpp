/*
 * Converts lineweights to and from a 5-bit index with one 32-entry table, by direct lookup one way
 * and linear search the other.
 */
#include "database/core/QeDbLineWeightIndex.h"

namespace {
constexpr std::int16_t kLineWeightRead[32] = {0,   5,   9,   13,  15,  18,  20,  25,  30, 35, 40,
                                              50,  53,  60,  70,  80,  90,  100, 106, 120, 140, 158,
                                              200, 211, 0,   0,   0,   0,   -1,  -1,  -2, -3};
}  // namespace

std::int16_t qedbLineWeightFromIndex(int index) {
  if (index < 0 || index > 31) return 0;
  return kLineWeightRead[index];
}

std::uint8_t qedbLineWeightIndex(std::int16_t lineWeight) {
  for (int i = 0; i < 32; ++i) {
    // The writing table differs only in entry 28 (0 instead of -1).
    const std::int16_t entry = i == 28 ? 0 : kLineWeightRead[i];
    // The lowest match wins: 0 gives index 0 although 24 to 27 hold it too.
    if (entry == lineWeight) return static_cast<std::uint8_t>(i);
  }
  return 0xFF;
}
