#pragma once

#include <cstdint>
#include <span>

// Prints the body kind and the counts of faces, edges and vertices, checks
// the boundary, and cuts out every face; 1 on a fault.
int dumpBrep(const char* path, std::span<const std::uint8_t> bytes);
