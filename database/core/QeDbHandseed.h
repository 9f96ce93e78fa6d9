#pragma once
// How near the top of the 64-bit range a handle seed may stand and still
// leave a drawing room for new objects, and the handle a new object takes.
// QeDbDatabase::handseed() passes over a stored seed that leaves no room.

#include <cstdint>

#include "database/core/QeDbHandle.h"
#include "kernel/QeString.h"

class QeDbDatabase;

// A seed within this many handles of the top leaves too few new ones.
inline constexpr std::uint64_t kQeDbHandleRoom = std::uint64_t(1) << 32;
constexpr bool qedbHandseedLeavesRoom(QeDbHandle seed) { return seed.value() <= UINT64_MAX - kQeDbHandleRoom; }

// The database's handseed() for a new object: eQeHandleExists, with a text
// naming it, when even that is taken (the drawing holds the last handle).
QeDbHandle qedbFreeHandle(const QeDbDatabase* db);

// A file's `seed` that leaves no room gives way to the handle past
// `largest`, the largest the file holds; `warning` gets the text that says
// so. eQeInvalidInput, naming both, when that leaves no room either.
QeDbHandle qedbSeedPastLargestHandle(QeDbHandle seed, std::uint64_t largest, QeString& warning);
