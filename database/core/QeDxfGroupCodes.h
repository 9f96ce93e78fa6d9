#pragma once
// Group codes of DXF data and the kind of value each one carries. Every filer,
// the result buffers and the extended-data code decide a group's type here and
// nowhere else.

#include <cstdint>

// The numbers are part of the interface: result buffers pick their storage by
// them and the filers switch on them.
enum class DxfValueType : std::uint8_t {
  None = 0,
  Name = 1,
  String = 2,
  Bool = 3,
  Int8 = 4,
  Int16 = 5,
  Int32 = 6,
  Double = 7,
  Angle = 8,
  Point = 9,
  BinaryChunk = 10,
  LayerName = 11,
  Handle = 12,
  ObjectId = 13,
  SoftPointerId = 14,
  HardPointerId = 15,
  SoftOwnershipId = 16,
  HardOwnershipId = 17,
  Int64 = 18,
};

namespace qedxf {
// The three ranges of typed codes and the byte tables behind them.
inline constexpr int kFirstTableLow = -6;
inline constexpr int kFirstTableHigh = 479;
inline constexpr int kXDataLow = 1000;
inline constexpr int kXDataHigh = 1071;
inline constexpr int kValueCodeLow = 5000;
inline constexpr int kValueCodeHigh = 5020;

extern const std::uint8_t kGroupTypesMain[kFirstTableHigh - kFirstTableLow + 1];
extern const std::uint8_t kGroupTypesXData[kXDataHigh - kXDataLow + 1];
extern const std::uint8_t kGroupTypesValue[kValueCodeHigh - kValueCodeLow + 1];
}  // namespace qedxf

// The value type of a group code; None for any code outside the tables.
inline DxfValueType groupCodeValueType(int code) {
  // One unsigned comparison covers each range.
  const auto c = static_cast<std::uint32_t>(code);
  if (c + 6u <= 485u) return static_cast<DxfValueType>(qedxf::kGroupTypesMain[c + 6u]);
  if (c - 1000u <= 71u) return static_cast<DxfValueType>(qedxf::kGroupTypesXData[c - 1000u]);
  if (c - 5000u <= 20u) return static_cast<DxfValueType>(qedxf::kGroupTypesValue[c - 5000u]);
  return DxfValueType::None;
}

// The same lookup as a plain number 0..18.
inline int groupCodeValueTypeNumber(int code) {
  return static_cast<int>(groupCodeValueType(code));
}

// Angles: files hold degrees, memory radians. Every filer converts the same
// way (and so reads back what it wrote).
inline constexpr double kDxfPi = 3.141592653589793;
inline double dxfAngleFromFile(double degrees) { return degrees * kDxfPi / 180.0; }
inline double dxfAngleToFile(double radians) { return radians / kDxfPi * 180.0; }

// Helpers shared by the filers.
inline bool isIdValueType(DxfValueType t) {
  return t >= DxfValueType::ObjectId && t <= DxfValueType::HardOwnershipId;
}
inline bool isStringValueType(DxfValueType t) {
  return t == DxfValueType::Name || t == DxfValueType::String || t == DxfValueType::LayerName ||
         t == DxfValueType::Handle;
}
