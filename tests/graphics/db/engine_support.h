#pragma once
// The engine as the program starts it, up for the whole test program.

#include "host/ExServices.h"
#include "kernel/QeError.h"

ExServices& engineServices();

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
