// A table a lambda builds, called on the spot: the compiler runs it.
#include <array>
#include <string_view>

namespace {
constexpr std::array<bool, 256> kHexDigit = [] {
  std::array<bool, 256> t{};
  for (const char c : std::string_view("0123456789ABCDEFabcdef")) t[static_cast<unsigned char>(c)] = true;
  return t;
}();
}  // namespace

bool isHexDigit(char c) { return kHexDigit[static_cast<unsigned char>(c)]; }
