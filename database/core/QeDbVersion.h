#pragma once

// File version enum of the data, one name per release by the version text
// its files carry; new databases and filers without a controller are
// AC1027. AC1500 and AC701a are pre-releases of AC1015 and AC1021; 24, 28
// and 30 are legal values that no file text gives, so tests against them
// are written against the release on either side.
namespace QeDbVersion {
inline constexpr int kAC1004 = 11;
inline constexpr int kAC1005 = 12;
inline constexpr int kAC1006 = 13;
inline constexpr int kAC1007 = 14;
inline constexpr int kAC1009 = 16;
inline constexpr int kAC1010 = 17;
inline constexpr int kAC1011 = 18;
inline constexpr int kAC1012 = 19;
inline constexpr int kAC1013 = 20;
inline constexpr int kAC1014 = 21;
inline constexpr int kAC1500 = 22;
inline constexpr int kAC1015 = 23;
inline constexpr int kAC1018 = 25;
inline constexpr int kAC701a = 26;
inline constexpr int kAC1021 = 27;
inline constexpr int kAC1024 = 29;
inline constexpr int kAC1027 = 31;
inline constexpr int kCurrent = kAC1027;
inline constexpr int kCurrentMaintenance = 8;
}  // namespace QeDbVersion
