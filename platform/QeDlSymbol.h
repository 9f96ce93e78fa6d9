#pragma once
// Libraries opened on first use rather than linked (a batch run that never
// asks for them does not load them).

#include <dlfcn.h>

// Binds fn to the library's symbol of that name; bound turns false when
// there is none.
template <class Fn>
void qeBindSymbol(void* library, Fn& fn, const char* name, bool& bound) {
  fn = reinterpret_cast<Fn>(dlsym(library, name));
  bound = bound && fn;
}
