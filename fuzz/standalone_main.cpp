// Drives a fuzz entry without libFuzzer: replays the files named on the
// command line (a ".hex" file holds its bytes as hexadecimal text, "#"
// starting a comment line), then feeds a fixed number of pseudo-random buffers (some
// fully random, most mutated from earlier ones) so the entry also runs as an
// ordinary sanitizer test under g++.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "fuzz/HexSeed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
  long runs = 20000;
  std::vector<std::vector<uint8_t>> pool;
  for (int i = 1; i < argc; ++i)
  {
    std::string arg = argv[i];
    if (arg.rfind("-runs=", 0) == 0)
    {
      runs = std::strtol(arg.c_str() + 6, nullptr, 10);
      continue;
    }
    std::ifstream in(arg, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (arg.size() > 4 && arg.compare(arg.size() - 4, 4, ".hex") == 0)
      bytes = qefuzz::decodeHexSeed(bytes);
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    pool.push_back(std::move(bytes));
  }

  std::mt19937_64 rng(0x4c756d65);
  for (long r = 0; r < runs; ++r)
  {
    std::vector<uint8_t> buf;
    if (pool.empty() || rng() % 4 == 0)
    {
      buf.resize(rng() % 4096);
      for (auto& b : buf)
        b = static_cast<uint8_t>(rng());
    }
    else
    {
      buf = pool[rng() % pool.size()];
      const int edits = 1 + static_cast<int>(rng() % 8);
      for (int e = 0; e < edits; ++e)
      {
        switch (rng() % 4)
        {
          case 0:
            if (!buf.empty())
              buf[rng() % buf.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
            break;
          case 1:
            if (!buf.empty())
              buf[rng() % buf.size()] = static_cast<uint8_t>(rng());
            break;
          case 2:
            buf.insert(buf.begin() + static_cast<long>(buf.empty() ? 0 : rng() % buf.size()),
                       static_cast<uint8_t>(rng()));
            break;
          default:
            if (!buf.empty())
              buf.resize(rng() % buf.size());
            break;
        }
      }
    }
    LLVMFuzzerTestOneInput(buf.data(), buf.size());
    if (pool.size() < 256)
      pool.push_back(buf);
    else
      pool[rng() % pool.size()] = std::move(buf);
  }
  std::printf("%ld runs\n", runs);
  return 0;
}
