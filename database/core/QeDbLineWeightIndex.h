#pragma once
// The 5-bit index under which DWG files store a lineweight (hundredths of a
// millimetre; -1 by layer, -2 by block, -3 default): the one table every
// reader and writer of the index uses.

#include <cstdint>

// The value at the index; an index outside 0..31 gives 0. Index 28 reads
// as -1 but is never written.
std::int16_t qedbLineWeightFromIndex(int index);
// The first index holding the value (-1 as 29); 0xFF when none does.
std::uint8_t qedbLineWeightIndex(std::int16_t lineWeight);
// The 23 standard lineweights are at indexes 1..23.
inline constexpr int kQeDbStandardLineWeightCount = 23;
