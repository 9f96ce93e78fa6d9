#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Copies a match of `length` bytes from `offset` bytes back in the output
// (bounds checked by the caller, and an offset of at least 1: the doubling
// copies below never end on 0). A match over its own output repeats the
// last `offset` bytes: a short one byte by byte (cheaper than the calls),
// a long one in copies that each double what the next can take, so a long
// run costs a few copies, not a loop per byte.
inline void qeDwgCopyMatch(uint8_t* dest, size_t offset, size_t length)
{
  const uint8_t* src = dest - offset;
  if (length < offset)
  {
    std::memcpy(dest, src, length);
    return;
  }
  if (length < 64)
  {
    for (size_t i = 0; i < length; ++i)
      dest[i] = src[i];
    return;
  }
  for (size_t written = 0; written < length;)
  {
    const size_t n = std::min(written + offset, length - written);
    std::memcpy(dest + written, src, n);
    written += n;
  }
}
