#include "fileio/dwg/r12/QeDwgR12FileLoader.h"
#include "fileio/dwg/r12/QeDwgR12FileWriter.h"

#include "kernel/QeError.h"

void QeDwgR12FileLoader::loadR12File()
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileLoader::resolveHeaderReferences()
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileWriter::writeR12Header(QeR12DwgFiler* filer)
{
  throw QeError(eQeNotImplementedYet);
}
