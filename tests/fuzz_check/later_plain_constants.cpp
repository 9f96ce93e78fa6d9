// Constants the compiler only reads.
namespace {
constexpr int kCount = 3;
constexpr double kScale[] = {1.0, 2.0, 4.0};
}  // namespace

double scaled(int i) { return kScale[i % kCount]; }
