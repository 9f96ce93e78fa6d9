#pragma once
// Object records of a release 13 to 2000 drawing patched at bit level as a
// damaged or unusual file may give them, their checks made again.

#include "fileio/dwg/QeDwgCrc.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <functional>
#include <vector>

// The object record of a release 13 to 2000 file that holds the bytes at
// `pos` to `pos + length`, as `patch` changes it, its check made again: the
// record's start is the nearest before whose size and check cover them.
// `patch` gets the bytes and where the record's bit stream starts (behind
// its size).
inline std::vector<uint8_t> withRecordAround(std::vector<uint8_t> bytes, size_t pos, size_t length,
                                             const std::function<void(std::vector<uint8_t>&, size_t data)>& patch) {
  for (size_t start = pos - 1; start + 600 > pos && start > 0; --start) {
    if (bytes[start + 1] & 0x80) continue;  // a size of one short only
    const size_t end = start + 2 + (size_t(bytes[start]) | size_t(bytes[start + 1]) << 8);
    if (end < pos + length || end + 2 > bytes.size()) continue;
    if (qeDwgCrc16(0xC0C1, &bytes[start], end - start) != (bytes[end] | bytes[end + 1] << 8)) continue;
    patch(bytes, start + 2);
    const uint16_t crc = qeDwgCrc16(0xC0C1, &bytes[start], end - start);
    bytes[end] = uint8_t(crc);
    bytes[end + 1] = uint8_t(crc >> 8);
    return bytes;
  }
  return {};
}

// Bits of a record's stream, most significant first in each byte.
inline void setBits(std::vector<uint8_t>& bytes, size_t data, size_t bit, unsigned count, uint32_t value) {
  for (unsigned i = 0; i < count; ++i) {
    const size_t at = data + (bit + i) / 8;
    const uint8_t mask = uint8_t(0x80 >> ((bit + i) % 8));
    if (value >> (count - 1 - i) & 1) bytes[at] |= mask;
    else bytes[at] &= uint8_t(~mask);
  }
}

// Where the object of `handle` starts in a release 13 to 2000 file, by the
// object map (the third record of the section locator): runs of pairs of
// handle and offset steps, each run behind its size, most significant
// byte first. 0 when the map does not list it.
inline size_t objectOffset(const std::vector<uint8_t>& bytes, uint32_t handle) {
  const auto le32 = [&](size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
  };
  if (bytes.size() < 0x19 + 27) return 0;
  size_t at = le32(0x19 + 2 * 9 + 1);
  // A modular step: seven bits a byte, the last byte's 0x40 its sign
  // where it has one.
  const auto step = [&](size_t& p, bool sign) {
    int64_t value = 0;
    for (int shift = 0; p < bytes.size(); shift += 7) {
      const uint8_t c = bytes[p++];
      if (c & 0x80) {
        value |= int64_t(c & 0x7F) << shift;
        continue;
      }
      if (!sign) return value | int64_t(c) << shift;
      value |= int64_t(c & 0x3F) << shift;
      return (c & 0x40) ? -value : value;
    }
    return value;
  };
  uint32_t h = 0;
  int64_t offset = 0;
  while (at + 2 <= bytes.size()) {
    const size_t size = size_t(bytes[at]) << 8 | bytes[at + 1];
    if (size <= 2 || at + size > bytes.size()) break;
    for (size_t p = at + 2; p < at + size;) {
      h += uint32_t(step(p, false));
      offset += step(p, true);
      if (h == handle) return size_t(offset);
    }
    at += size + 2;
  }
  return 0;
}

// The object of `handle` with `count` bits of its stream, from `bit` on
// (counted from its handle references where `inReferences`), made `value`;
// its check made again. The references start at the bit its stream's size
// in bits names (behind the type's 10 bits).
inline std::vector<uint8_t> withObjectBits(std::vector<uint8_t> bytes, uint32_t handle, size_t bit, unsigned count,
                                           uint32_t value, bool inReferences = false) {
  const size_t at = objectOffset(bytes, handle);
  if (at == 0) return {};
  return withRecordAround(std::move(bytes), at + 2, 2, [=](std::vector<uint8_t>& b, size_t data) {
    uint32_t references = 0;
    if (inReferences)
      for (unsigned i = 0; i < 32; ++i)
        if (b[data + (10 + i) / 8] & (0x80 >> ((10 + i) % 8))) references |= 1u << (8 * (i / 8) + 7 - i % 8);
    setBits(b, data, references + bit, count, value);
  });
}

inline std::vector<uint8_t> withObjectHandleBits(std::vector<uint8_t> bytes, uint32_t handle, size_t bit,
                                                 unsigned count, uint32_t value) {
  return withObjectBits(std::move(bytes), handle, bit, count, value, true);
}

// The object of `handle` with its reference to `from` (one of the absolute
// codes 2 to 5; with `relative`, also one given as a step up or down from
// `handle`, codes 0xA and 0xC, as entity links are) made a reference to
// `to`, a handle or step of as many bytes; its check made again. Empty when the
// object has no such reference.
inline std::vector<uint8_t> withReferenceRedirected(std::vector<uint8_t> bytes, uint32_t handle, uint32_t from,
                                                    uint32_t to, bool relative = false) {
  const size_t at = objectOffset(bytes, handle);
  if (at == 0) return {};
  bool found = false;
  std::vector<uint8_t> patched = withRecordAround(std::move(bytes), at + 2, 2, [&](std::vector<uint8_t>& b, size_t data) {
    const auto bits = [&](size_t bit, unsigned count) {
      uint32_t value = 0;
      for (unsigned i = 0; i < count; ++i) value = value << 1 | ((b[data + (bit + i) / 8] >> (7 - (bit + i) % 8)) & 1);
      return value;
    };
    uint32_t references = 0;
    for (unsigned i = 0; i < 4; ++i) references |= bits(10 + 8 * i, 8) << (8 * i);
    const size_t end = 8 * (size_t(b[data - 2]) | size_t(b[data - 1]) << 8);
    for (size_t bit = references; bit + 8 <= end;) {
      const uint32_t kind = bits(bit, 4), count = bits(bit + 4, 4);
      if (bit + 8 + 8 * count > end) return;
      uint32_t value = 0;
      for (uint32_t i = 0; i < count; ++i) value = value << 8 | bits(bit + 8 + 8 * i, 8);
      if (kind >= 2 && kind <= 5 && value == from) {
        if (count > 4 || (count < 4 && to >> (8 * count) != 0)) return;
        setBits(b, data, bit + 8, 8 * count, to);
        found = true;
        return;
      }
      const bool stepped = kind == 0xA || kind == 0xC;
      if (relative && stepped && count >= 1 && (kind == 0xA ? handle + value : handle - value) == from) {
        const uint32_t step = to > handle ? to - handle : handle - to;
        if (count > 4 || (count < 4 && step >> (8 * count) != 0)) return;
        setBits(b, data, bit, 4, to > handle ? 0xA : 0xC);
        setBits(b, data, bit + 8, 8 * count, step);
        found = true;
        return;
      }
      bit += 8 + 8 * count;
    }
  });
  return found ? patched : std::vector<uint8_t>();
}

// The record of the sample's one ellipse (ratio 0.6403727385155383, its
// bits on a byte boundary in the release 2000 sample) as `patch` changes
// it; the ratio's place is `ratioAt`.
inline std::vector<uint8_t> withEllipseRecord(std::vector<uint8_t> bytes,
                                              std::function<void(std::vector<uint8_t>&, size_t data, size_t ratioAt)> patch) {
  std::vector<uint8_t> ratio(8);
  const double value = 0.6403727385155383;
  std::memcpy(ratio.data(), &value, 8);
  const auto at = std::search(bytes.begin(), bytes.end(), ratio.begin(), ratio.end());
  if (at == bytes.end()) return {};
  const size_t pos = size_t(at - bytes.begin());
  return withRecordAround(std::move(bytes), pos, 8, [&](std::vector<uint8_t>& b, size_t data) { patch(b, data, pos); });
}

inline std::vector<uint8_t> withEllipseRatio(std::vector<uint8_t> bytes, double ratio) {
  return withEllipseRecord(std::move(bytes), [ratio](std::vector<uint8_t>& b, size_t, size_t at) {
    std::memcpy(&b[at], &ratio, 8);
  });
}

// The ellipse's stream in that sample: type (10 bits), size in bits (32),
// its handle 321 (code and count at bit 42, two bytes at 50), ..., the
// major axis's x as a full double (its bytes from bit 228), ..., the end
// parameter's code at bit 370 (a full double, the last of the data).
inline std::vector<uint8_t> withEllipseBits(std::vector<uint8_t> bytes, size_t bit, unsigned count, uint32_t value) {
  return withEllipseRecord(std::move(bytes), [=](std::vector<uint8_t>& b, size_t data, size_t) {
    setBits(b, data, bit, count, value);
  });
}
