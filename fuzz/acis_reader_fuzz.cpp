// Solid-model data, SAT or SAB: import, export in both forms, list tokens.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "modeler/acis/AcisFile.h"
#include "modeler/acis/AcisTokenList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::span<const std::uint8_t> bytes(data, size);
  try
  {
    ACIS::listTokens(bytes);
  }
  catch (const ACIS::ABException& e)
  {
    if (e.code() != 2 && e.code() != 3 && e.code() != 6)
      std::abort();
  }
  ACIS::File file;
  if (!file.importSat(bytes))
    return 0;
  for (std::uint32_t form : {ACIS::kFormatText, ACIS::kFormatBinary | ACIS::kFormatIndexes})
  {
    std::string out;
    if (!file.exportSat(out, form))
      continue;
    // What was written reads back.
    ACIS::File again;
    if (!again.importSat({reinterpret_cast<const std::uint8_t*>(out.data()), out.size()}))
      std::abort();
  }
  return 0;
}
