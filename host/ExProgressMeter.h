#pragma once

// The host's progress meter: plain text lines on an output of the program's
// choice (standard error unless told otherwise), at most one progress line
// per 0.7 percent.

#include <cstdint>
#include <functional>

#include "kernel/QeString.h"

#include "database/core/QeDbHostAppProgressMeter.h"

class ExProgressMeter : public QeDbHostAppProgressMeter
{
public:
  // Receives each line as UTF-8 text with its "\n".
  using Output = std::function<void(const std::string&)>;

  ExProgressMeter();
  ~ExProgressMeter() override;

  void beginTask(const QeString& displayText = QeString()) override;
  void endTask() override;
  void stepDone() override;
  void setStepCount(int32_t count) override;

  void setPrefix(const QeString& prefix) { m_prefix = prefix; }
  const QeString& prefix() const { return m_prefix; }
  void setSilent(bool silent) { m_silent = silent; }
  bool isSilent() const { return m_silent; }
  // Null restores the default output (standard error).
  void setOutput(Output output);

  int32_t stepCount() const { return m_stepCount; }
  int32_t stepsDone() const { return m_stepsDone; }

private:
  void writeLine(const QeString& line);

  QeString m_prefix;
  int32_t m_stepCount = 0;
  int32_t m_stepsDone = 0;
  int32_t m_stepsAtLastLine = 0;
  bool m_silent = false;
  Output m_output;
};
