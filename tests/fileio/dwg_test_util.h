#pragma once

// Helpers shared by the DWG tests.

#include "kernel/QeError.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

// Bytes from a string of '0'/'1' characters (others ignored), MSB first;
// `bitCount` receives the number of bits given.
inline std::vector<uint8_t> dwgBits(const std::string& pattern, uint64_t* bitCount = nullptr)
{
  std::vector<uint8_t> bytes;
  uint64_t n = 0;
  for (char c : pattern)
  {
    if (c != '0' && c != '1')
      continue;
    if (n % 8 == 0)
      bytes.push_back(0);
    if (c == '1')
      bytes.back() = uint8_t(bytes.back() | (0x80 >> (n % 8)));
    ++n;
  }
  if (bitCount)
    *bitCount = n;
  return bytes;
}

// The result code a call raises, or -1 when it raises nothing.
inline int dwgErrorCode(const std::function<void()>& call)
{
  try
  {
    call();
  }
  catch (const QeError& error)
  {
    return error.resultCode();
  }
  return -1;
}

inline std::string dwgCorpusPath(const char* name)
{
  return std::string(LUMETRA_CORPUS_DIR) + "/drawings/" + name;
}

inline bool dwgReadFile(const std::string& path, std::vector<uint8_t>& bytes)
{
  std::ifstream file(path, std::ios::binary);
  if (!file)
    return false;
  bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return true;
}

// A small deterministic generator for test data.
struct DwgTestRandom
{
  uint64_t state;
  explicit DwgTestRandom(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t next()
  {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return uint32_t(state >> 16);
  }
  uint32_t below(uint32_t bound) { return bound ? next() % bound : 0; }
};
