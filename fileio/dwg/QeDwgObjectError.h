#pragma once

// An error met while one object of a drawing was read: the original code,
// with the object's handle and class in the message so that a failed load
// says which object stopped it.

#include "kernel/QeError.h"

#include <cstdint>

class QeRxClass;
class QeDbHandle;

QeError qeDwgObjectError(const QeError& cause, const QeDbHandle& handle, int type, const QeRxClass* cls);
