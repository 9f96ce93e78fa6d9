#pragma once
// Rounding a double to a 32-bit integer, half away from zero.

#include <cstdint>

// eQeArithmeticOverflow when the result lies outside the 32-bit
// range (NaN included). QeRoundToInt32 (kernel/QeRxObject.h) clamps instead.
std::int32_t QeRoundToInt(double value);
