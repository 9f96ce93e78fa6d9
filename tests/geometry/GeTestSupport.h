#pragma once

#include "geometry/QeGeArrays.h"
#include "geometry/QeGeContext.h"
#include "geometry/QeGeKnotVector.h"
#include "geometry/QeGeNotImplemented.h"
#include "kernel/QeError.h"

#include <functional>
#include <string>
#include <vector>

// Replaces the geometry error function with one that records the codes and
// returns, for the length of a scope.
class RecordingErrors
{
public:
  RecordingErrors() : m_saved(QeGeContext::gErrorFunc)
  {
    codes().clear();
    QeGeContext::gErrorFunc = &record;
  }
  ~RecordingErrors() { QeGeContext::gErrorFunc = m_saved; }
  RecordingErrors(const RecordingErrors&) = delete;
  RecordingErrors& operator=(const RecordingErrors&) = delete;

  static std::vector<int>& codes()
  {
    static std::vector<int> c;
    return c;
  }

private:
  static void record(int code) { codes().push_back(code); }
  QeGeErrorFunc m_saved;
};

// The code of the engine error the call raises, or -1 when none.
inline int thrownCode(const std::function<void()>& f)
{
  try {
    f();
  } catch (const QeError& e) {
    return e.resultCode();
  }
  return -1;
}

// The description of the not-implemented error the call raises, or empty.
inline std::u16string notImplementedText(const std::function<void()>& f)
{
  try {
    f();
  } catch (const QeError_GeNotImplemted& e) {
    return e.description().c_str();
  }
  return {};
}

inline QeGeKnotVector knotsOf(std::vector<double> v) { return QeGeKnotVector(static_cast<int>(v.size()), v.data()); }

inline QeGePoint3dArray pointsOf(std::vector<QeGePoint3d> v)
{
  QeGePoint3dArray a;
  for (const QeGePoint3d& p : v)
    a.append(p);
  return a;
}
