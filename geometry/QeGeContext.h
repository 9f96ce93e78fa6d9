#pragma once

#include "geometry/QeGeTol.h"

class QeGeVector3d;

using QeGeErrorFunc = void (*)(int code);
using QeGeOrthoVectorFunc = void (*)(const QeGeVector3d& in, QeGeVector3d& out);

// Process-wide geometry settings. Set by the host before geometry work
// starts; read without locks afterwards.
// gErrorFunc starts as QeThrowError (kernel/QeError.h), which raises an
// engine error with the code.
struct QeGeContext
{
  static QeGeErrorFunc gErrorFunc;
  static QeGeOrthoVectorFunc gOrthoVector;
  static QeGeTolerance gTol;
  // Both values 0: rejects exactly-zero vectors only. Never changed.
  static const QeGeTolerance gZeroTol;
};

// Default orthogonal-vector rule (arbitrary-axis style, 1/64 threshold).
void qeGeDefaultOrthoVector(const QeGeVector3d& in, QeGeVector3d& out);

// Reports a result code through the context's error function. Returns when
// a replacement function returns; the caller then continues as documented.
inline void qeGeReportError(int code) { QeGeContext::gErrorFunc(code); }

// Result codes used by the geometry core.
namespace QeGe {
enum ResultCode : int {
  kNotImplemented = 3,
  kInvalidInput = 5,
  kOutOfMemory = 9,
  kInvalidIndex = 28,
  kGeneralModelingFailure = 144,
  kDegenerateGeometry = 147,
  kInvalidAxis = 148,
  kNotInitialized = 254,
};
}
