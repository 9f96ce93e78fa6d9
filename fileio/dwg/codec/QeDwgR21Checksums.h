#pragma once

// Checks of R21 drawings: two CRC-64 variants and an Adler-style sum, all
// started from registers derived from the data length and a 64-bit seed and
// all walking the data in the R21 byte order (6,7,4,5,2,3,0,1 per 8 bytes).

#include <cstddef>
#include <cstdint>

uint64_t crc64ReflectedUpdate(const uint8_t* data, size_t length, uint64_t reg);
uint64_t crc64EcmaUpdate(const uint8_t* data, size_t length, uint64_t reg);

// Starting registers of a length and a seed.
uint64_t r21OrRuleRegister(uint64_t length, uint64_t seed);
uint64_t r21SumRuleRegister(uint64_t length, uint64_t seed);

uint64_t crc64Seed(const uint8_t* data, size_t length, uint64_t seed);
uint64_t crc64EcmaSeed(const uint8_t* data, size_t length, uint64_t seed);
uint64_t crc64EcmaSeedSum(const uint8_t* data, size_t length, uint64_t seed);

uint32_t r21Checksum(const uint8_t* data, size_t length, uint64_t seed);
