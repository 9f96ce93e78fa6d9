// Shares its name with SharedFixture in probe.cpp, but has another member.
class SharedFixture {
  double seconds = 0.0;
};
