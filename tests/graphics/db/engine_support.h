#pragma once
// The engine as the program starts it, up for the whole test program.

#include <cstdint>

#include "host/ExServices.h"
#include "kernel/QeError.h"
#include "tests/RaisedCode.h"

ExServices& engineServices();


class QeDbDatabase;
class QeDbObjectId;
// A solid background of the colour (0xC2RRGGBB) kept in the drawing's
// named-objects dictionary under "BG".
QeDbObjectId addSolidBackground(QeDbDatabase* db, std::uint32_t color);
