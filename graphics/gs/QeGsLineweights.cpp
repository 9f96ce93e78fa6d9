/*
 * Converts both ways through one sorted table, with places counted from 1 so that 0 can mean no
 * match.
 */
#include "graphics/gs/QeGsLineweights.h"

#include <algorithm>
#include <iterator>

namespace {
// Must stay ascending for the binary search.
constexpr std::int32_t kStandard[] = {5,  9,  13, 15, 18,  20,  25,  30,  35,  40,  50, 53,
                                      60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};
}  // namespace

int qegsLineweightNumber(std::int32_t lineweight) {
  const auto* it = std::lower_bound(std::begin(kStandard), std::end(kStandard), lineweight);
  // 25 sits at index 6 and gives 7; 26 lands on 30, is not equal, and gives 0.
  return it != std::end(kStandard) && *it == lineweight ? static_cast<int>(it - std::begin(kStandard)) + 1 : 0;
}

std::int32_t qegsLineweightOfNumber(int number) {
  return number >= 1 && number <= static_cast<int>(std::size(kStandard)) ? kStandard[number - 1] : 0;
}
