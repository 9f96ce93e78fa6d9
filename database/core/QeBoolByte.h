#pragma once
// A boolean that keeps the byte it is given: a variable set to 2 reads back
// 2, and is set whenever that byte is not 0. Files keep less (one bit in
// DWG, 0 or 1 in DXF), so only what is set in memory keeps the byte. A type
// of its own, so that overloads and the field walk tell it from a byte
// variable.

#include <cstdint>

class QeBoolByte {
public:
  constexpr QeBoolByte(std::uint8_t byte = 0) : m_byte(byte) {}
  constexpr operator std::uint8_t() const { return m_byte; }
  constexpr std::uint8_t byte() const { return m_byte; }
  constexpr bool isSet() const { return m_byte != 0; }

private:
  std::uint8_t m_byte;
};
