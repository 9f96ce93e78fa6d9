#pragma once
// The 23 standard lineweights in hundredths of a millimetre, numbered 1 to
// 23 in ascending order.

#include <cstdint>

// The number of a standard lineweight; 0 for any other value (by layer, by
// block, default, or not standard).
int qegsLineweightNumber(std::int32_t lineweight);
// The lineweight of a number; 0 for any other number.
std::int32_t qegsLineweightOfNumber(int number);
