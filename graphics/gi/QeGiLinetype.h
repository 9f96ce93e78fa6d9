#pragma once
// The linetype drawing uses: a dash pattern whose elements may carry a shape
// or a text. The linetype records of the database fill it.

#include <cstdint>
#include <vector>

#include "geometry/QeGeVector2d.h"
#include "kernel/QeOpaqueId.h"
#include "kernel/QeString.h"

// One element of a pattern.
struct QeLinetypeDash {
  enum Flags : std::uint16_t { kAbsoluteRotation = 0x1, kText = 0x2, kShape = 0x4, kNewer = 0x8 };
  double length = 0.0;
  double shapeScale = 0.0;
  double shapeRotation = 0.0;
  std::uint16_t flags = 0;
  // The shape number; while DWG data are filed, the text's place in the text area.
  std::uint16_t shapeNumber = 0;
  QeGeVector2d offset{0.0, 0.0};
  QeString text;
  QeOpaqueId style;
};

// The pattern as drawing uses it. Bit 0x4 of the flags: the stored length
// is current.
class QeGiLinetype {
public:
  static constexpr std::uint32_t kLengthCurrent = 0x4;

  std::uint32_t flags() const { return m_flags; }
  // The stored length when current, else the sum of the absolute dash
  // lengths (then stored and current).
  double patternLength() const;
  // Current only when |x| > 1e-10.
  void setPatternLength(double x);
  // The stored value as it is.
  double storedPatternLength() const { return m_patternLength; }
  int numDashes() const { return static_cast<int>(m_dashes.size()); }
  const std::vector<QeLinetypeDash>& dashes() const { return m_dashes; }
  // QeError_InvalidIndex beyond the dashes.
  const QeLinetypeDash& dashAt(int i) const;
  QeLinetypeDash& dashAt(int i);
  // Dash i becomes a default dash of that length; the length goes stale.
  void setDashLengthAt(int i, double length);
  void setNumDashes(int n);
  void appendDash(const QeLinetypeDash& dash);
  void clearDashes() { m_dashes.clear(); }
  void invalidateLength() { m_flags &= ~kLengthCurrent; }

protected:
  mutable std::uint32_t m_flags = kLengthCurrent;
  mutable double m_patternLength = 0.0;
  std::vector<QeLinetypeDash> m_dashes;
};
