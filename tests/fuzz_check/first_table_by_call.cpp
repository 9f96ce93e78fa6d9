// A table a function builds: the compiler runs it.
#include <array>

namespace {
constexpr std::array<int, 16> squares() {
  std::array<int, 16> t{};
  for (int i = 0; i < 16; ++i) t[i] = i * i;
  return t;
}
constexpr std::array<int, 16> kSquares = squares();
}  // namespace

int square(int i) { return kSquares[i & 15]; }
