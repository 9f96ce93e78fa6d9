#pragma once

#include <mutex>

// The lock of the implementation pools' registry, taken while the pool of
// a class is made.
std::mutex& qeGeImplPoolsLock();
