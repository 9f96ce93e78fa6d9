// The input is a drawing of 2004 or later (its version text is forced to
// one of those releases) read in recover mode through the installed load
// driver: pages, maps and objects that cannot be read are reported and the
// rest is read. A report or a QeError ("Recovery failed.") is a clean end;
// anything else (crash, sanitizer report, hang) is a finding. Seed it with
// the corpus drawings.

#include "fuzz/FuzzEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kVersions[] = {"AC1018", "AC1021", "AC1024", "AC1027", "AC1032"};
  QeAuditInfo info;
  info.setFixing(true);
  return qefuzz::readDwgAs(data, size, kVersions, 5, &info);
}
