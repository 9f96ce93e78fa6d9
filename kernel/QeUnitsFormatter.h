#pragma once

// Distances and angles as drafting text, and back. The routines take every
// unit setting as an argument; the database's formatter and field and
// dimension code call them with their own settings.

#include <cstdint>

#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

class QeUnitsFormatter : public QeRxObject
{
public:
  QE_RX_DECLARE_MEMBERS(QeUnitsFormatter);

  enum LinearUnits
  {
    kScientific = 1,
    kDecimal = 2,
    kEngineering = 3,
    kArchitectural = 4,
    kFractional = 5,
  };

  enum AngularUnits
  {
    kDegrees = 0,
    kDegMinSec = 1,
    kGrads = 2,
    kRadians = 3,
    kSurveyors = 4,
  };

  // Zero-suppression bits.
  enum ZeroSuppression
  {
    kZeroFeet = 1,        // omit a zero feet part
    kZeroInches = 2,      // omit a zero inches part when feet are shown
    kLeadingZero = 4,     // .5 for 0.5
    kTrailingZeros = 8,   // 1.5 for 1.500, 2 for 2.000
  };

  // `dashFlag` writes feet and inches without "-" between them and joins whole
  // and fraction with "-"; `decimalSeparator` 0 means ".". `unused` is kept
  // for callers that pass it.
  static QeString formatLinear(double value, int units, int precision, int zeroSuppression, int dashFlag,
                               char16_t decimalSeparator = 0, const char16_t* unused = nullptr);
  // Raises QeError 5 "Invalid input" for malformed text.
  static double unformatLinear(const QeString& text);

  // Angle in radians. Unknown units give an empty text.
  static QeString formatAngle(double angle, int units, int precision, int zeroSuppression, bool compact,
                              char16_t decimalSeparator = 0);
  // Angle in radians in [0, 2*pi); QeError 5 for malformed text.
  static double unformatAngle(const QeString& text);

  // A base-10 integer with one optional sign, in [minimum, maximum]; else
  // QeError 5.
  static int parseBoundedInteger(const QeString& text, int minimum, int maximum);
};
