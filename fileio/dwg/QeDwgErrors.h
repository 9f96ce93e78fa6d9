#pragma once

// Result codes raised while reading DWG data, and the error classes that
// carry them.

#include "kernel/QeError.h"

enum QeDwgResultCode : QeResult
{
  eQeDwgInvalidInput = 5,
  eQeDwgInvalidIndex = 28,
  eQeDwgEndOfFile = 46,
  eQeDwgCrcMismatch = 81,
  eQeDwgObjectImproperlyRead = 83,
  eQeDwgOutOfRange = 145,
  eQeDwgNeedsRecovery = 169,
};

class QeError_DwgObjectImproperlyRead : public QeError
{
public:
  QeError_DwgObjectImproperlyRead() : QeError(eQeDwgObjectImproperlyRead) {}
};
