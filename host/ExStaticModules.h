#pragma once
// The program's static module map: the modules built into it, loaded by
// name when engine code first asks for them.

#include "kernel/QeRxSystemServices.h"

const QeRxStaticModuleEntry* ExStaticModuleMap();
