#pragma once

// A double as text in the printf styles 'f', 'e'/'E' and 'g'/'G', laid out
// from the engine's own digit generator: the same text on every platform.
// Exponents have a sign and three digits ("1e-005"). The alternate flag
// applies to 'g'/'G': 0 plain, 1 keep the point and zeros, 2 at least ".0".

#include <cstddef>
#include <string>

class QeString;

std::string FormatDoubleText(double value, char style, int precision, int alternate = 0);
QeString& FormatDouble(QeString& out, double value, char16_t style, int precision, int alternate = 0);
// Writes at most outSize bytes including the NUL (the text is cut to fit).
void FormatDoubleChars(char* out, size_t outSize, double value, char style, int precision, int alternate = 0);
