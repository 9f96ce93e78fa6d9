#pragma once

// The engine's own bounded printf-style formatter. Output grows as needed;
// nothing is ever written into a fixed buffer.
//
// Wide form (UTF-16 output), Windows conventions:
//   %s %ls %lS     const char16_t*        %S %hs %hS   const char* (UTF-8)
//   %c %lc         a UTF-16 unit (int)    %C %hc       an 8-bit char (int)
// Narrow form (UTF-8 output):
//   %s %hs         const char*            %ls %S %lS   const char16_t* (to UTF-8)
//   %c             an 8-bit char          %lc %C       a UTF-16 unit
// Both: d i o u x X p e E f F g G % n(ignored), sizes hh h l ll L I64 I32 I z j t,
// flags - + 0 # blank, width and precision incl. '*'. Numbers do not depend
// on the C locale. A null string pointer prints "(null)".

#include <cstdarg>
#include <string>

// `out` receives the text (its previous contents are replaced).
void QeFormatWideV(std::u16string& out, const char16_t* format, va_list args);
void QeFormatNarrowV(std::string& out, const char* format, va_list args);

std::u16string QeFormatWide(const char16_t* format, ...);
std::string QeFormatNarrow(const char* format, ...);

// Appending forms.
void QeAppendFormatWide(std::u16string& out, const char16_t* format, ...);
void QeAppendFormatNarrow(std::string& out, const char* format, ...);
