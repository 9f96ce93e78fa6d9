// Small text helpers that stand in for the framework's string class.
// Application text is UTF-8 in std::string; engine text is UTF-16.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

using StringArray = std::vector<std::string>;

// Lossless where the input is well formed; broken sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Full Unicode case folding, then code-unit order: the one caseless order
// for names, tags, keys and switches.
int CompareNoCase(std::string_view a, std::string_view b);
bool EqualsNoCase(std::string_view a, std::string_view b);

// Unicode lower case (root locale).
std::string ToLower(std::string_view text);

// White space as the C library's isspace sees it in the "C" locale.
bool IsSpace(char c);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);
std::string Trim(std::string_view text);

bool Contains(std::string_view text, std::string_view part);
bool EndsWithNoCase(std::string_view text, std::string_view suffix);
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
std::string RemoveAll(std::string_view text, char c);

// The C library's decimal conversion: leading white space, an optional
// sign, digits; no digits give 0. Out-of-range values saturate.
int ParseDecimal(std::string_view text);

// "%d" without regard to the C locale.
std::string FormatDecimal(long long value);

// Replaces each "%s" of a constant pattern by the next argument, in order;
// "%%" gives "%". Arguments are never read as patterns.
std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> args);

// The file name after the last "/" or "\" (the whole text when it has none).
std::string_view FileNamePart(std::string_view path);

}  // namespace platform
