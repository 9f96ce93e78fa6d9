#pragma once
// Defined again in second.h with other members: the fault to find.
class Twice {
 public:
  virtual ~Twice();
  virtual bool hit() const;
};

class Declared;
struct Pair;
namespace area {
class Inner {
  struct Nested {};
};
}  // namespace area

template <class T, typename U = int>
class Holder {
  T value;
};

extern "C" {
struct CRecord {
  int size;
};
}

// One header, two conditions: still one class.
#ifdef WIDE
class Either {
  long value;
};
#else
class Either {
  int value;
};
#endif

enum class Kind { kOne };
struct Pair;
