#pragma once
// Handle text beside the handle's own: 8-bit text (as files hold it) and
// digits into a caller's buffer.

#include <cstddef>

#include "database/core/QeDbHandle.h"

// The upper-case digits and a NUL into a buffer of at least 17 characters.
void qedbHandleToHexDigits(QeDbHandle handle, char16_t* buffer);
// As QeDbHandle::fromString: a non-hex character gives the null handle and
// beyond 16 digits the leading ones are shifted out.
QeDbHandle qedbHandleFromAnsiString(const char* text);
// As QeDbHandle::parse over count bytes (blanks before the digits skipped):
// false for malformed text, told apart from a real 0.
bool qedbParseHandle(const char* text, std::size_t count, QeDbHandle& out);
// 0-15 for a hexadecimal digit (either case), -1 for anything else.
int qedbHexDigitValue(char32_t c);
