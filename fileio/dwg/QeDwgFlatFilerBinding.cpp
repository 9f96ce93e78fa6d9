/*
 * Answers controller, database and version queries from the bound controller, or from the base
 * flat filer while none is bound.
 */
#include "fileio/dwg/QeDwgFlatFilerBinding.h"

#include "database/core/QeDbFilerController.h"
#include "kernel/QeError.h"

void QeBoundFlatFiler::bind(QeStreamBuf* stream, QeDbFilerController* controller)
{
  if (!stream || !controller)
    throw QeError(eQeInvalidInput);
  if (stream != this->stream())
    setStream(stream);
  // Assigned after setStream, so a stream change that throws leaves the earlier controller in
  // place.
  m_controller = controller;
}

QeDbFilerController* QeBoundFlatFiler::controller() const
{
  if (!m_controller)
    return QeFlatFiler::controller();
  return m_controller;
}

QeDbDatabase* QeBoundFlatFiler::database() const
{
  if (!m_controller)
    return QeFlatFiler::database();
  return m_controller->database();
}

int QeBoundFlatFiler::dwgVersion(int* maintenance) const
{
  if (!m_controller)
    return QeFlatFiler::dwgVersion(maintenance);
  return m_controller->dwgVersion(maintenance);
}
