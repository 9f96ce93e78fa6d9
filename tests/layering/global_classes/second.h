#pragma once
#include "first.h"

class Twice {
 public:
  virtual ~Twice();
  virtual double distance() const;
};

class Declared;
class Either;
struct Pair {
  int first = 0;
  friend class Holder<int>;
};
namespace area {
class Inner {};
}  // namespace area
namespace {
struct Hidden {};
}  // namespace

template <>
class Holder<double> {
  double value;
};

enum class Kind { kOne, kTwo };
// Text that only looks like a class.
const char* kText = "class Twice { };";
