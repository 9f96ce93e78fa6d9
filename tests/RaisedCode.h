#pragma once

#include "kernel/QeError.h"

// Runs the call and answers the result code it raised (0 when none).
template <class F>
int raisedCode(F&& call) {
  try {
    call();
  } catch (const QeError& error) {
    return error.resultCode();
  }
  return 0;
}
