// First two bytes: output capacity; the rest: a compressed R18 page.

#include "fileio/dwg/codec/QeDwgR18Lz77Codec.h"
#include "kernel/QeError.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 2)
    return 0;
  // Low byte first, so 0x10 0x02 asks for 528 bytes; the range is 0 to 65535, and zero gives an
  // empty buffer.
  const size_t capacity = size_t(data[0]) | size_t(data[1]) << 8;
  std::vector<uint8_t> output(capacity);
  static QeDwgR18Lz77Codec codec;
  try
  {
    // The returned size must fit the capacity passed in.
    if (codec.decompressR18(data + 2, size - 2, output.data(), capacity) > capacity)
      std::abort();
  }
  catch (const QeError& error)
  {
    if (error.resultCode() != eQeInvalidInput)
      std::abort();
  }
  return 0;
}
