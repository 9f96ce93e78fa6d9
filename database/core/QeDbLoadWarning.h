#pragma once
// What a warning of a load means for the drawing's objects. A host that
// tells a warning that may have cost objects from one that costs nothing
// overrides QeDbHostAppServices::loadWarningText; to any other host each
// load warning is a plain warningText. A plain warningText is taken as one
// that may have cost objects.

#include "database/core/QeDbHostAppServices.h"
#include "kernel/QeString.h"

enum class QeDbWarningLoss {
  // Objects may be missing or changed: records skipped, an object dropped
  // or kept as a proxy, a block without its record, a file cut short.
  kMayLoseObjects,
  // Every object is there as the file has it: a header value kept at its
  // default, an unknown header variable, an object given a new handle.
  kNothingLost,
};

inline void qedbLoadWarning(QeDbHostAppServices* host, const QeString& text, QeDbWarningLoss loss) {
  if (!host) return;
  host->loadWarningText(text, loss);
}
