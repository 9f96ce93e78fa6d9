#pragma once

// Code-page ids of drawings (DWGCODEPAGE, font code pages), their platform
// code pages, lead bytes and the conversions between 8-bit text and UTF-16.
// Id 45 stands for the application's own 8-bit text, which is UTF-8 here.

#include <cstdint>
#include <string>

class QeString;
class QeAnsiString;

// Result of the character conversions when a character cannot be mapped.
constexpr int kQeCodepageNotFound = 297;

// Number of records in the code-page table (ids 0-44).
constexpr int kQeCodePageCount = 45;

// Platform code page numbers with a special meaning.
constexpr int kQeCpSystemAnsi = 0;   // a fixed single-byte page here (1252)
constexpr int kQeCpOem = 1;          // a fixed single-byte page here (437)
constexpr int kQeCpThreadAnsi = 3;   // the application's 8-bit text: UTF-8
constexpr int kQeCpUtf8 = 65001;

// Replaces the alias ids 22, 24, 25, 26, 31 by 38, 41, 40, 42, 39.
int CodePageAlias(int id);
// Name of the id's record ("ansi_1252"); ids above 44 use record 0.
const char16_t* CodePageName(int id);
int CodePageToWindows(int id);
bool IsMultiByteCodePage(int id);
int CodePageFromCharset(int charset);
int CodePageFromBigFontName(const char16_t* fontFile);
bool IsLeadByte(unsigned char byte, int id);
// Unit of a one- or two-byte code; 0 or 297.
int CodePageCharToUnicode(uint16_t code, int id, char16_t& unit);
// One- or two-byte code of a unit; 0 or 297.
int UnicodeToCodePageChar(char16_t unit, int id, uint16_t& code);
// Font character conversion: the first Windows page of the set that holds
// the unit (ANSI pages first, then Thai, then the double-byte pages), else
// UnicodeToCodePageChar.
int UnicodeToFontCodePageChar(char16_t unit, int id, uint16_t& code);
// Whether the id names a code page that can convert.
bool IsValidCodePageId(int id);

// Whole texts. The output receives the converted text (without the
// terminating NUL, which std::basic_string keeps itself). Reading stops at a
// NUL or after count input elements.
void CodePageTextToUnicode(int id, const char* bytes, int count, std::u16string& out);
void UnicodeToCodePageText(int id, const char16_t* units, int count, std::string& out);
// The engine's own UTF-8 converters (three-byte forms at most, surrogates
// encoded one by one). count 0 in Utf16ToUtf8 means "up to the NUL".
void Utf8ToUtf16(const char* bytes, int count, std::u16string& out);
void Utf16ToUtf8(const char16_t* units, int count, std::string& out);

double WeightedCharSum(const QeString& text);
double WeightedCharSum(const QeAnsiString& text);

// Conversions by platform code page number (the platform layer the table
// asks first). Return false when the page is unknown or the bytes do not map.
bool PlatformCodePageValid(int windowsCodePage);
bool PlatformMultiByteToWide(int windowsCodePage, const char* bytes, int count, char16_t& unit);
// Bytes of one unit (at most 2); usedDefault tells the page lacks the unit.
bool PlatformWideToMultiByte(int windowsCodePage, char16_t unit, unsigned char bytes[2], int& byteCount, bool& usedDefault);
bool PlatformIsLeadByte(int windowsCodePage, unsigned char byte);

// Builds / destroys the code-page table (run-time start and shut-down). The
// table is also built on first use.
void CodePageTableInit();
void CodePageTableTerm();
// Path of the code-page map file (empty: none).
void SetCodePageMapFile(const QeString& path);
