/*
 * Base state of the container controllers: it fetches the services once, and openContainer raises
 * unless a derived controller overrides it.
 */
#include "fileio/dwg/container/QeDwgPagedContainer.h"

#include "kernel/QeError.h"
#include "kernel/QeRuntime.h"

QeDwgPagedContainer::QeDwgPagedContainer() : m_pServices(GetServiceDictionary()) {}

QeDwgPagedContainer::~QeDwgPagedContainer() = default;

QeStreamBufPtr QeDwgPagedContainer::fileStream()
{
  return m_pFileStream;
}

void QeDwgPagedContainer::openContainer(QeStreamBuf*)
{
  throw QeError(eQeUnsupportedMethod);
}
