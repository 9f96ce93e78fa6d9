#pragma once
// What long engine operations report their progress to; the host lends one
// through its services.

#include <cstdint>

#include "kernel/QeString.h"

class QeDbHostAppProgressMeter
{
public:
  virtual ~QeDbHostAppProgressMeter() = default;
  virtual void beginTask(const QeString& displayText = QeString()) = 0;
  virtual void endTask() = 0;
  virtual void stepDone() = 0;
  virtual void setStepCount(int32_t count) = 0;
};
