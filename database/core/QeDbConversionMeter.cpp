#include "database/core/QeDbConversionMeter.h"

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbMessages.h"

int QeDbConversionMeter::objectCount() const
{
  if (!m_owner)
    return 0;
  QeStubBTree* tree = m_owner->handleTree();
  return tree ? int(tree->count()) : 0;
}

void QeDbConversionMeter::beginTask(const QeString&)
{
  QeDbHostAppServices* services = m_owner ? m_owner->appServices() : nullptr;
  if (services && !m_hostMeter)
  {
    m_hostMeter = services->acquireProgressMeter();
    if (m_hostMeter)
    {
      m_roundShare = m_firstShare;
      m_remaining = m_total - m_firstShare;
      m_stepsPassed = 0;
      m_objectsDone = 0;
      m_roundStart = 0;
      m_roundEnd = objectCount();
      m_hostMeter->setStepCount(m_total);
      m_hostMeter->beginTask(qedbFormatMessage(services, 827));
    }
  }
  m_converting = true;
}

void QeDbConversionMeter::endTask()
{
  if (m_hostMeter)
  {
    QeDbHostAppProgressMeter* meter = m_hostMeter;
    m_hostMeter = nullptr;
    meter->endTask();
    if (QeDbHostAppServices* services = m_owner ? m_owner->appServices() : nullptr)
      services->returnProgressMeter(meter);
  }
  m_converting = false;
}

void QeDbConversionMeter::stepDone()
{
  if (!m_hostMeter)
    return;
  ++m_objectsDone;
  int32_t percent = 0;
  if (m_roundEnd != m_roundStart)
    percent = int32_t(double(m_objectsDone - m_roundStart) * m_roundShare / double(m_roundEnd - m_roundStart));
  while (percent > m_stepsPassed)
  {
    m_hostMeter->stepDone();
    ++m_stepsPassed;
  }
  if (m_objectsDone < m_roundEnd)
    return;
  m_roundShare = int32_t(m_remaining * 0.66);
  m_remaining -= m_roundShare;
  m_roundStart = m_objectsDone;
  const int count = objectCount();
  m_roundEnd = count > m_objectsDone ? count : m_objectsDone + 1;
  m_stepsPassed = 0;
}

bool qedbIsRecomputeSuppressed(const QeDbDatabase* database)
{
  return database && database->dbImpl()->m_conversionMeter.isConverting();
}

QeDbConversionTask::QeDbConversionTask(QeDbDatabase* database)
  : m_meter(database ? &database->dbImpl()->m_conversionMeter : nullptr)
{
  if (!m_meter)
    return;
  m_meter->setOwner(database);
  m_meter->beginTask();
}

QeDbConversionTask::~QeDbConversionTask()
{
  if (m_meter)
    m_meter->endTask();
}
