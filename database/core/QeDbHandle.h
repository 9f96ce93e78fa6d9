#pragma once
// The 64-bit handle of a database object; 0 is the null handle.

#include <cstdint>

#include "kernel/QeString.h"

class QeDbHandle {
public:
  constexpr QeDbHandle() = default;
  constexpr QeDbHandle(std::uint64_t value) : m_value(value) {}

  constexpr bool isNull() const { return m_value == 0; }
  constexpr std::uint64_t value() const { return m_value; }
  constexpr operator std::uint64_t() const { return m_value; }

  constexpr std::uint32_t low() const { return static_cast<std::uint32_t>(m_value); }
  constexpr std::uint32_t high() const { return static_cast<std::uint32_t>(m_value >> 32); }

  QeDbHandle& operator++() { ++m_value; return *this; }
  QeDbHandle operator+(std::uint64_t n) const { return QeDbHandle(m_value + n); }

  // Upper-case hexadecimal without leading zeros ("0" for the null handle).
  QeString toString() const;
  // Hexadecimal text; any character other than 0-9, A-F, a-f gives the null handle.
  static QeDbHandle fromString(const char16_t* text);
  static QeDbHandle fromString(const QeString& text) { return fromString(text.c_str()); }
  // As fromString, but tells apart malformed text (false) from a real 0.
  static bool parse(const char16_t* text, QeDbHandle& out);

  friend constexpr bool operator==(QeDbHandle a, QeDbHandle b) { return a.m_value == b.m_value; }
  friend constexpr bool operator!=(QeDbHandle a, QeDbHandle b) { return a.m_value != b.m_value; }
  friend constexpr bool operator<(QeDbHandle a, QeDbHandle b) { return a.m_value < b.m_value; }
  friend constexpr bool operator>(QeDbHandle a, QeDbHandle b) { return a.m_value > b.m_value; }
  friend constexpr bool operator<=(QeDbHandle a, QeDbHandle b) { return a.m_value <= b.m_value; }
  friend constexpr bool operator>=(QeDbHandle a, QeDbHandle b) { return a.m_value >= b.m_value; }

private:
  std::uint64_t m_value = 0;
};
