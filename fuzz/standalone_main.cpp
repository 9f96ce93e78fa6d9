// Drives a fuzz entry without libFuzzer: replays the files named on the
// command line (a folder stands for its files: the seeds, and the regression
// corpus of every input a fuzzing run found), then feeds a fixed number of
// pseudo-random buffers (some fully random, most mutated from the files and
// earlier buffers) so the entry also runs as an ordinary sanitizer test
// under g++.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
  long runs = 20000;
  long replayed = 0;
  std::vector<std::vector<uint8_t>> pool;
  for (int i = 1; i < argc; ++i)
  {
    std::string arg = argv[i];
    if (arg.rfind("-runs=", 0) == 0)
    {
      runs = std::strtol(arg.c_str() + 6, nullptr, 10);
      continue;
    }
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(arg)) {
      for (const auto& entry : std::filesystem::directory_iterator(arg))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
      std::sort(files.begin(), files.end());
    } else {
      files.push_back(arg);
    }
    for (const auto& file : files) {
      std::ifstream in(file, std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return 2;
      }
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
      pool.push_back(std::move(bytes));
      ++replayed;
    }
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
  std::printf("%ld files replayed, %ld runs\n", replayed, runs);
  return 0;
}
