#pragma once

#include <cstdint>

// Two bits of the flag word of a graphics traits record, copied one by one
// by the traits recorder; every other bit is left as it is.
inline void setTraitsFlag100(std::uint16_t& flagWord, bool flag)
{
  flagWord = static_cast<std::uint16_t>((flagWord & 0xFEFF) | (flag ? 0x100 : 0));
}

inline void setTraitsFlag200(std::uint16_t& flagWord, bool flag)
{
  flagWord = static_cast<std::uint16_t>((flagWord & 0xFDFF) | (flag ? 0x200 : 0));
}
