// The input is an R13-R15 drawing (its version text is forced to one of
// those releases) read in recover mode through the installed load driver.
// A report or a QeError ("Recovery failed.") is a clean end; anything else
// (crash, sanitizer report, hang) is a finding. Seed it with the corpus
// drawings.

#include "fuzz/FuzzEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kVersions[] = {"AC1012", "AC1014", "AC1015"};
  QeAuditInfo info;
  info.setFixing(true);
  return qefuzz::readDwgAs(data, size, kVersions, 3, &info);
}
