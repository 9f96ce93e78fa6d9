#pragma once
// The predefined pattern sets the program holds for drawings on a machine
// without the standard pattern files, in their stored layout: an int32 of
// the bytes that follow, an int32 definition count, then per definition a
// uint8 name length, the name, an int32 line count and per line the angle
// (radians), base point, offset, an int32 dash count and the dashes, all
// little-endian.

#include <vector>

// The English set when iso is false, else the metric one.
const std::vector<unsigned char>& qeBuiltInPatternBlock(bool iso);
