#pragma once
// What a warning of a load means for the drawing's objects. A host that
// tells a warning that may have cost objects from one that costs nothing
// overrides QeDbHostAppServices::loadWarningText; to any other host each
// load warning is a plain warningText. A plain warningText is taken as one
// that may have cost objects.

#include "database/core/QeDbHostAppServices.h"
#include "kernel/QeString.h"

enum class QeDbWarningLoss {
  // An object of the file is not there as itself: records skipped, an
  // object dropped, left out, renamed, made up for one the file lacks or
  // kept as a proxy in place of its class, a file cut short.
  kMayLoseObjects,
  // Every object of the file is there as itself, whatever its kind: a value
  // refused and set to its default (a colour, a scale, a normal), data
  // inside a kept object trimmed, a new handle, an unknown header
  // variable, or a warning of drawing or writing rather than loading.
  kNothingLost,
};

inline void qedbLoadWarning(QeDbHostAppServices* host, const QeString& text, QeDbWarningLoss loss) {
  if (!host) return;
  host->loadWarningText(text, loss);
}

class QeDbObjectId;

// The text a host gives a warning about one object: the message of the code,
// then the object's class and handle (the object left out if it is null).
QeString qedbObjectWarningText(int code, const QeDbObjectId& id);

inline void qedbLoadWarning(QeDbHostAppServices* host, int code, const QeDbObjectId& id, QeDbWarningLoss loss) {
  if (!host) return;
  host->loadWarningText(qedbObjectWarningText(code, id), loss);
}
