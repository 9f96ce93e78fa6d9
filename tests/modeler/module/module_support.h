#pragma once
// The engine as the program starts it, with the static module map, started
// by the first test that asks and stopped at the end of the program; and
// drawings of the corpus read through it.

#include <string>
#include <vector>

#include "database/core/QeDbDatabase.h"
#include "kernel/QeError.h"

void startModelerEngine();
// A drawing of the corpus folder "drawings"; null when the corpus is absent.
QeSmartPtr<QeDbDatabase> readCorpusDrawing(const std::string& name);

template <class F>
int raisedCode(F&& call) {
  try {
    call();
  } catch (const QeError& error) {
    return error.resultCode();
  }
  return 0;
}
