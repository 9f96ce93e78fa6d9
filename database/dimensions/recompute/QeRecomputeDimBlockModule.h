#pragma once
// The module "RecomputeDimBlock": started, it attaches the recompute
// protocol to the nine dimension classes. The program's static module map
// holds its entry; a database asks the dynamic linker for it when it is
// made as a new drawing and when a load starts, while the host wants
// dimension blocks recomputed.

#include <cstdint>

#include "kernel/QeRxModule.h"

class QeDbDatabase;

inline constexpr const char16_t* kQeRecomputeDimBlockModuleName = u"RecomputeDimBlock";

// The entry of the static module map.
QeRxModule* QeRecomputeDimBlockModuleEntry(const QeString& requestedName);

// Loads the module for the database when its host asks for recomputed
// dimension blocks; a missing module leaves dimensions with their blocks.
void qedimLoadRecomputeModule(QeDbDatabase* database);

// How many block recomputes have run in this process (a load runs none).
std::uint64_t qedimRecomputeCount();
