#pragma once
// Small pieces the rendering objects share with their round-trip records.

#include <cstdint>

#include "database/core/QeResBuf.h"

// A result buffer of an 8-bit group code (280 to 289) holding the value,
// beside QeResBuf::newInt16 and newInt32: eQeInvalidResBuf for a code of
// another value type, the new buffer released with the error.
inline QeResBufPtr qedbNewResBufInt8(int code, std::int8_t value) {
  QeResBufPtr rb = QeResBuf::newWithRestype(code);
  rb->setInt8(value);
  return rb;
}
