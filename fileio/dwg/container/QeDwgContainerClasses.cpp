/*
 * Forwards the paged containers' class registration and removal to QeDwgR18PagedStream.
 */
#include "fileio/dwg/container/QeDwgContainerClasses.h"

#include "fileio/dwg/container/QeDwgR18PagedStream.h"

void qeDwgContainerInitClasses()
{
  QeDwgR18PagedStream::rxInit();
}

void qeDwgContainerUninitClasses()
{
  QeDwgR18PagedStream::rxUninit();
}
