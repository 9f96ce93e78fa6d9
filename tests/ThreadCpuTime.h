#pragma once
// The calling thread's processor time, in seconds. Tests that compare the
// time of two sizes of work measure with it: a busy machine stretches the
// clock on the wall, not the work the thread does.

#include <ctime>

inline double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
