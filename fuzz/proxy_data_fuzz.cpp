// The first byte picks what reads the rest: the stored-graphics replay (into
// a saver, so every primitive is written again) or the split of string bits
// off proxy data.

#include "database/entities/QeGrData.h"
#include "database/entities/proxies/QeDbProxy.h"
#include "kernel/QeError.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1)
    return 0;
  try
  {
    if (data[0] & 1)
    {
      QeGrDataSaver sink((data[0] & 2) ? 31 : 25);
      qeGrDataDraw(data + 1, size - 1, &sink, (data[0] & 2) ? 31 : 25);
    }
    else
    {
      std::vector<uint8_t> bits(data + 1, data + size);
      uint32_t count = uint32_t(bits.size() * 8) - (data[0] >> 5);
      std::vector<uint8_t> strings;
      uint32_t stringBits = 0;
      if (qedbSplitProxyStrings(bits, count, strings, stringBits))
        qedbJoinProxyStrings(bits, count, strings, stringBits);
    }
  }
  catch (const QeError&)
  {
  }
  return 0;
}
