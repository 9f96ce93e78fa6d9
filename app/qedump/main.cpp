// qedump FILE [--recover|--audit] [--audit-check] [--draworder] [--no-groups] [--handles] [--volatile] [--precision=N] [--fonts] [--sysvars] [--fields [--evaluate]] [--header|--tables|--blocks|--layouts|--objects|--summary]
// Loads a drawing and prints its canonical dump on standard output; with
// --recover the drawing is read in recover mode and the recovery's report
// lines come first; --audit runs the audit a recover ends with (repairs on)
// after the ordinary read; --audit-check prints the report lines of an
// audit without repairs (after that of --audit) before the dump; --draworder lists each block's entities in draw order
// in place of the dump. Exit
// status 0 when the drawing loaded, 1 with the engine's message otherwise.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "app/qedump/QeDump.h"
#include "database/core/QeDbDatabase.h"
#include "kernel/QeError.h"

int main(int argc, char** argv) {
  QeDumpOptions options;
  const char* path = nullptr;
  bool only = false;
  bool fonts = false;
  bool sysvars = false;
  bool fields = false;
  bool evaluate = false;
  bool recover = false;
  bool audit = false;
  bool auditCheck = false;
  bool drawOrder = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--no-groups") == 0) {
      options.objectGroups = false;
    } else if (std::strcmp(arg, "--handles") == 0) {
      options.handles = true;
    } else if (std::strncmp(arg, "--precision=", 12) == 0) {
      options.precision = std::atoi(arg + 12);
    } else if (std::strcmp(arg, "--volatile") == 0) {
      options.volatileHeader = true;
    } else if (std::strcmp(arg, "--fonts") == 0) {
      fonts = true;
    } else if (std::strcmp(arg, "--sysvars") == 0) {
      sysvars = true;
    } else if (std::strcmp(arg, "--fields") == 0) {
      fields = true;
    } else if (std::strcmp(arg, "--evaluate") == 0) {
      evaluate = true;
    } else if (std::strcmp(arg, "--recover") == 0) {
      recover = true;
    } else if (std::strcmp(arg, "--audit") == 0) {
      audit = true;
    } else if (std::strcmp(arg, "--audit-check") == 0) {
      auditCheck = true;
    } else if (std::strcmp(arg, "--draworder") == 0) {
      drawOrder = true;
    } else if (std::strncmp(arg, "--", 2) == 0) {
      if (!only) {
        options.header = options.tables = options.blocks = options.layouts = options.objects = options.summary = false;
        only = true;
      }
      if (std::strcmp(arg, "--header") == 0) options.header = true;
      else if (std::strcmp(arg, "--tables") == 0) options.tables = true;
      else if (std::strcmp(arg, "--blocks") == 0) options.blocks = true;
      else if (std::strcmp(arg, "--layouts") == 0) options.layouts = true;
      else if (std::strcmp(arg, "--objects") == 0) options.objects = true;
      else if (std::strcmp(arg, "--summary") == 0) options.summary = true;
      else {
        std::fprintf(stderr, "qedump: unknown option %s\n", arg);
        return 2;
      }
    } else if (!path) {
      path = arg;
    } else {
      std::fprintf(stderr, "usage: qedump FILE [--recover|--audit] [--audit-check] [--draworder] [--no-groups] [--handles] [--volatile] [--precision=N] [--fonts] [--sysvars] [--fields [--evaluate]] [--header] [--tables] [--blocks] [--layouts] [--objects] [--summary]\n");
      return 2;
    }
  }
  if (!path) {
    std::fprintf(stderr, "usage: qedump FILE [--recover|--audit] [--audit-check] [--draworder] [--no-groups] [--handles] [--volatile] [--precision=N] [--fonts] [--sysvars] [--fields [--evaluate]] [--header] [--tables] [--blocks] [--layouts] [--objects] [--summary]\n");
    return 2;
  }
  int status = 0;
  qedumpStartEngine();
  try {
    QeSmartPtr<QeDbDatabase> db =
        recover ? qedumpRecoverFile(QeString::fromUtf8(path), std::cout) : qedumpLoadFile(QeString::fromUtf8(path));
    if (audit && !recover) qedumpAuditAsRecover(db.get());
    if (auditCheck) qedumpAuditReport(db.get(), std::cout);
    if (drawOrder)
      qedumpDrawOrder(db.get(), std::cout);
    else if (fields)
      qedumpFields(db.get(), std::cout, evaluate);
    else if (sysvars)
      qedumpSysVars(db.get(), std::cout);
    else if (fonts)
      qedumpFonts(db.get(), std::cout);
    else
      qedumpDatabase(db.get(), std::cout, options);
  } catch (const QeError& error) {
    std::fprintf(stderr, "qedump: %s: %s\n", path, error.description().toUtf8().c_str());
    status = 1;
  }
  std::cout.flush();
  qedumpStopEngine();
  return status;
}
