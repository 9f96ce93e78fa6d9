#pragma once

// Inputs for codec round trips: random, repetitive and mixed data that
// reach every literal and match form.

#include "dwg_test_util.h"

#include <string>
#include <vector>

struct DwgCodecInput
{
  std::string name;
  std::vector<uint8_t> bytes;
};

inline std::vector<DwgCodecInput> dwgCodecInputs()
{
  std::vector<DwgCodecInput> inputs;
  DwgTestRandom random(7);
  auto randomBytes = [&](size_t n, uint32_t alphabet) {
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes)
      b = uint8_t(random.below(alphabet));
    return bytes;
  };
  for (size_t n : {4u, 5u, 19u, 20u, 23u, 24u, 31u, 33u, 64u, 100u, 1000u})
    inputs.push_back({"random " + std::to_string(n), randomBytes(n, 256)});
  inputs.push_back({"zeros 1", std::vector<uint8_t>(1, 0)});
  inputs.push_back({"zeros 70000", std::vector<uint8_t>(70000, 0)});
  inputs.push_back({"zeros 200000", std::vector<uint8_t>(200000, 0)});
  inputs.push_back({"small alphabet", randomBytes(50000, 4)});
  inputs.push_back({"random 70000", randomBytes(70000, 256)});

  // Text-like data with repeats at every distance up to 0xC000 and beyond.
  std::vector<uint8_t> text;
  const std::string words[] = {"LAYER", "BLOCK", "ATTRIB", "TAG", "VALUE", "0", "ByLayer", "Standard"};
  while (text.size() < 120000)
  {
    const std::string& w = words[random.below(8)];
    text.insert(text.end(), w.begin(), w.end());
    text.push_back(uint8_t(' ' + random.below(3)));
  }
  inputs.push_back({"words", text});

  // A random block repeated at far distances (forces the far forms).
  std::vector<uint8_t> far = randomBytes(0x5000, 256);
  const std::vector<uint8_t> block = far;
  for (int i = 0; i < 3; ++i)
  {
    const std::vector<uint8_t> gap = randomBytes(0x3000 + size_t(i) * 0x2100, 256);
    far.insert(far.end(), gap.begin(), gap.end());
    far.insert(far.end(), block.begin(), block.end());
  }
  inputs.push_back({"far repeats", far});

  // Runs of every length from 1 to 300 between random bytes.
  std::vector<uint8_t> runs;
  for (size_t length = 1; length <= 300; ++length)
  {
    runs.push_back(uint8_t(random.next()));
    runs.insert(runs.end(), length, uint8_t(length));
    const auto noise = randomBytes(length % 40, 256);
    runs.insert(runs.end(), noise.begin(), noise.end());
  }
  inputs.push_back({"runs", runs});
  return inputs;
}
