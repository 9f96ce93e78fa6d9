#pragma once
// The engine as the program starts it, up for the whole test program.

#include "host/ExServices.h"
#include "kernel/QeError.h"
#include "tests/RaisedCode.h"

ExServices& engineServices();

