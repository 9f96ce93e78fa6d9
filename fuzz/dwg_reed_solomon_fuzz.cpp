// A 255-byte codeword for each code: decoding never raises, leaves an
// uncorrectable word unchanged, and a corrected word decodes clean.

#include "fileio/dwg/codec/QeDwgReedSolomonCodec.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const QeDwgReedSolomonCodec codecs[] = {QeDwgReedSolomonCodec::makeRs255_239(),
                                                 QeDwgReedSolomonCodec::makeRs255_251()};
  if (size < 255)
    return 0;
  for (const auto& codec : codecs)
  {
    uint8_t word[255];
    std::memcpy(word, data, 255);
    const int result = codec.rsDecodeBlock(word);
    if (result > codec.correctable())
      std::abort();
    if (result < 0 && std::memcmp(word, data, 255) != 0)
      std::abort();
    if (result >= 0 && codec.rsDecodeBlock(word) != 0)
      std::abort();
  }
  return 0;
}
