// The input is a drawing of R18 or later (its version text is forced to one
// of those releases) read whole through the installed load driver into a new
// database: file header, sections, pages and objects. Any QeError is a
// clean failure; anything else (crash, sanitizer report, hang) is a finding.
// Seed it with the corpus drawings.

#include "fuzz/FuzzEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kVersions[] = {"AC1018", "AC1021", "AC1024", "AC1027", "AC1032"};
  return qefuzz::readDwgAs(data, size, kVersions, 5);
}
