#pragma once

// Checksums of DWG sections and pages: CRC-16/ARC (R13-R15 sections and
// objects), the standard CRC-32 (R18 file header) and Adler-32 (R18 pages).

#include <cstddef>
#include <cstdint>

// Seed of the section and object CRCs.
constexpr uint16_t kQeDwgCrc16Seed = 0xC0C1;

// Folds bytes into a CRC-16/ARC register (no final complement).
uint16_t qeDwgCrc16(uint16_t crc, const uint8_t* data, size_t length);
uint16_t qeDwgCrc16Byte(uint16_t crc, uint8_t byte);
// The same by tables alone, whatever the processor offers (to check the
// faster path against).
uint16_t qeDwgCrc16Sliced(uint16_t crc, const uint8_t* data, size_t length);

// Folds bytes into a reflected CRC-32 register (polynomial 0xEDB88320). Start
// at 0xFFFFFFFF and complement the result for the standard CRC-32.
uint32_t qeDwgCrc32Update(uint32_t crc, const uint8_t* data, size_t length);
// The standard CRC-32 of a buffer.
uint32_t qeDwgCrc32(const uint8_t* data, size_t length);

// Adler-32 continued from a seed; seed 0 starts a new sum (the halves both
// start at 0, as the page checks of the paged layout expect).
uint32_t qeDwgAdler32(uint32_t seed, const uint8_t* data, size_t length);

// Folds whole groups of eight bytes into the halves of an Adler sum (as
// byte by byte: s1 += byte, s2 += s1) without reducing them: at most 694
// groups (5552 bytes) may pass between reductions. With `r21Order` the
// bytes of each group are taken in the order 6,7,4,5,2,3,0,1.
void qeDwgAdlerGroups(const uint8_t* data, size_t groups, bool r21Order, uint32_t& s1, uint32_t& s2);
