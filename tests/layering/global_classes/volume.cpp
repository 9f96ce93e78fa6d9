// Shape repeats a name from shape.cpp with another member; Helper is local to this source.
class Shape {
 public:
  int faces = 0;
};

namespace {
struct Helper {
  double weight = 0.0;
};
}  // namespace
