#pragma once
// The progress of converting a database between file versions, shown on the
// host's meter. The number of objects grows while a conversion runs, so the
// bar is spent in rounds: 66 steps on the objects known at the start, then
// 66 percent of what is left on each later round; it never overshoots.

#include <cstdint>

#include "database/core/QeDbHostAppProgressMeter.h"

class QeDbDatabase;

class QeDbConversionMeter : public QeDbHostAppProgressMeter
{
public:
  QeDbConversionMeter() = default;

  void setOwner(QeDbDatabase* owner) { m_owner = owner; }
  QeDbDatabase* owner() const { return m_owner; }

  // The text is the meter's own ("Database conversion : ").
  void beginTask(const QeString& displayText = QeString()) override;
  void endTask() override;
  void stepDone() override;
  // The meter works out its own steps.
  void setStepCount(int32_t) override {}

  bool isConverting() const { return m_converting; }

private:
  int objectCount() const;

  QeDbDatabase* m_owner = nullptr;
  QeDbHostAppProgressMeter* m_hostMeter = nullptr;
  int8_t m_total = 100;
  int32_t m_firstShare = 66;
  int32_t m_roundShare = 66;
  int32_t m_stepsPassed = 0;
  int32_t m_remaining = 34;
  int32_t m_objectsDone = 0;
  int32_t m_roundEnd = 0;
  int32_t m_roundStart = 0;
  bool m_converting = false;
};

// True while the database's conversion meter runs: recomputations that
// would follow every change wait for the conversion to end.
bool qedbIsRecomputeSuppressed(const QeDbDatabase* database);

// Runs the conversion task of a database for the life of the scope: the
// task ends on every path, so recomputation is never left suppressed.
class QeDbConversionTask
{
public:
  explicit QeDbConversionTask(QeDbDatabase* database);
  ~QeDbConversionTask();
  QeDbConversionTask(const QeDbConversionTask&) = delete;
  QeDbConversionTask& operator=(const QeDbConversionTask&) = delete;

private:
  QeDbConversionMeter* m_meter;
};
