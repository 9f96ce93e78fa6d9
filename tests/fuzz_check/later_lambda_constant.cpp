// The constant is the lambda itself, called at run time only.
namespace {
constexpr auto kTwice = [](int value) { return value * 2; };
}  // namespace

int twice(int value) { return kTwice(value); }
