// A compound file (structured storage, version 3, 512-byte sectors) that
// holds one stream under the root storage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Streams shorter than the 4096-byte mini-stream cutoff are padded with
// zero bytes up to it, so that everything lives in regular sectors.
std::vector<std::uint8_t> BuildCompoundFile(const std::u16string& streamName,
                                            std::vector<std::uint8_t> stream);

}  // namespace platform
