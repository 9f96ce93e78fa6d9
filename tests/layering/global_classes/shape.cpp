// Defined again in volume.cpp: two sources of the libraries, one program.
class Shape {
 public:
  double area = 0.0;
};

namespace {
// Each source's own: no fault.
struct Helper {
  int uses = 0;
};
}  // namespace
