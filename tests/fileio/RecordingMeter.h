#pragma once
// A progress meter that keeps every task it is given: its text and limit,
// the steps done in it, how often it was ended, and steps that came after
// its end; and a host that lends it, counting the loans.

#include "RecoverReport.h"

#include "database/core/QeDbHostAppProgressMeter.h"

#include <cstdint>
#include <string>
#include <vector>

class RecordingMeter : public QeDbHostAppProgressMeter
{
public:
  struct Task
  {
    std::string text;
    int32_t limit = -1;
    int32_t steps = 0;
    int ends = 0;
    int stepsAfterEnd = 0;
  };
  void beginTask(const QeString& text) override { tasks.push_back({text.toUtf8()}); }
  void endTask() override
  {
    if (!tasks.empty())
      ++tasks.back().ends;
  }
  void stepDone() override
  {
    if (tasks.empty())
      return;
    Task& task = tasks.back();
    ++(task.ends ? task.stepsAfterEnd : task.steps);
  }
  void setStepCount(int32_t count) override
  {
    if (!tasks.empty())
      tasks.back().limit = count;
  }
  std::vector<Task> tasks;
};

class MeterHost : public TextHost
{
public:
  QeDbHostAppProgressMeter* acquireProgressMeter() override
  {
    ++lent;
    return &meter;
  }
  void returnProgressMeter(QeDbHostAppProgressMeter* given) override { returned += given == &meter ? 1 : 0; }
  RecordingMeter meter;
  int lent = 0;
  int returned = 0;
};
