#pragma once

// Result codes raised while reading DWG data (the run-time's codes under
// the names the DWG readers use), and the error classes that carry them.

#include "kernel/QeError.h"

enum QeDwgResultCode : QeResult
{
  eQeDwgInvalidInput = eQeInvalidInput,
  eQeDwgInvalidIndex = eQeInvalidIndex,
  eQeDwgEndOfFile = eQeEndOfFile,
  eQeDwgCrcMismatch = eQeCrcMismatch,
  eQeDwgObjectImproperlyRead = eQeObjectImproperlyRead,
  eQeDwgOutOfRange = eQeOutOfRange,
  eQeDwgNeedsRecovery = eQeDwgFileNeedsRecovery,
  eQeDwgRecoveryFailed = 170,  // "Recovery failed": ends a recover
  eQeDwgBadFile = 202,  // "Bad .dwg file"
  eQeDwgUnsupportedEarlyVersion = 317,  // "Unsupported early .dwg file version"
};

class QeError_DwgObjectImproperlyRead : public QeError
{
public:
  QeError_DwgObjectImproperlyRead() : QeError(eQeDwgObjectImproperlyRead) {}
};
