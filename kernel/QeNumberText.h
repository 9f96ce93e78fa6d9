#pragma once

// Exact decimal <-> binary conversion of doubles, independent of the C locale.

// Reads a number: blanks (9-13, 32), a sign, digits with an optional "." and
// an exponent. No infinity, NaN or hexadecimal spelling. Text without a
// number gives 0 and *end at the start. Correctly rounded.
double StringToDouble(const char16_t* text, const char16_t** end = nullptr);
double StringToDouble(const char* text, const char** end = nullptr);

// Digit generator. Writes NUL-terminated digits without trailing zeros into
// digits (at least 800 chars: enough for any mode and count here), returns
// their count; decimalExponent is the position of the decimal point relative
// to the first digit (9999 for "Infinity" / "NaN"), negative is set for a
// negative value (also -0).
//   mode 0/1: shortest round-trip digits; 2/4: ndigits significant digits;
//   3/5: digits through ndigits places after the decimal point.
int DoubleToDigits(double value, int mode, int ndigits, char* digits, int digitsSize, int& decimalExponent,
                   bool& negative);
