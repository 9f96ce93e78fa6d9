#pragma once
// A work queue of the loading tests' "ThreadPool" modules: each added piece
// of work runs on a std::thread of its own; wait joins them.

#include <thread>
#include <utility>
#include <vector>

#include "kernel/QeRxThreadPoolService.h"

class StdThreadQueue : public QeApcQueue
{
public:
  void addAtom(QeApcAtom* atom, void* parameter) override { m_work.emplace_back(atom, parameter); }
  void wait() override
  {
    std::vector<std::thread> threads;
    for (const auto& [atom, parameter] : m_work)
      threads.emplace_back([atom = atom, parameter = parameter] { atom->run(parameter); });
    for (std::thread& thread : threads)
      thread.join();
    for (const auto& [atom, parameter] : m_work)
      atom->finish(parameter);
    m_work.clear();
  }

private:
  std::vector<std::pair<QeApcAtom*, void*>> m_work;
};
