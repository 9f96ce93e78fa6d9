#pragma once
// What a warning of a load means for the drawing's objects. A host that
// tells a warning that may have cost objects from one that costs nothing
// overrides QeDbHostAppServices::loadWarningText; to any other host each
// load warning is a plain warningText. A plain warningText is taken as one
// that may have cost objects.

#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbObjectId.h"
#include "kernel/QeString.h"

#include <optional>
#include <vector>

class QeDbObject;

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

// A load warning said on a thread that reads for another, kept for that
// one to say: a text (code 0), or a code about an object (its text made
// when said).
struct QeDbKeptLoadWarning {
  QeString text;
  int code = 0;
  QeDbObjectId id;
  // None: a plain warning about the object, of no class.
  std::optional<QeDbWarningLoss> loss;
};

// While a list is set on a thread, the load warnings said there go to it
// instead of the host (null: to the host again).
void qedbKeepLoadWarningsOnThisThread(std::vector<QeDbKeptLoadWarning>* list);
std::vector<QeDbKeptLoadWarning>* qedbLoadWarningsKeptOnThisThread();

// Says a kept warning to the host, on the thread that reads for the others.
void qedbSayKeptLoadWarning(QeDbHostAppServices* host, const QeDbKeptLoadWarning& warning);

inline void qedbLoadWarning(QeDbHostAppServices* host, const QeString& text, QeDbWarningLoss loss) {
  if (!host) return;
  if (std::vector<QeDbKeptLoadWarning>* kept = qedbLoadWarningsKeptOnThisThread()) {
    kept->push_back({text, 0, QeDbObjectId(), loss});
    return;
  }
  host->loadWarningText(text, loss);
}

// The text a host gives a warning about one object: the message of the code,
// then the object's class and handle (the object left out if it is null).
QeString qedbObjectWarningText(int code, const QeDbObjectId& id);

// The text of a restore after load that failed: the object's class and
// handle, then what went wrong. The object stays, not as its class would
// make it.
QeString qedbFailedRestoreText(const QeDbObject* object, const QeError& error);

inline void qedbLoadWarning(QeDbHostAppServices* host, int code, const QeDbObjectId& id, QeDbWarningLoss loss) {
  if (!host) return;
  if (std::vector<QeDbKeptLoadWarning>* kept = qedbLoadWarningsKeptOnThisThread()) {
    kept->push_back({QeString(), code, id, loss});
    return;
  }
  host->loadWarningText(qedbObjectWarningText(code, id), loss);
}
