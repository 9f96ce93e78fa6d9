#include "fileio/dwg/r12/QeDwgR12FileLoader.h"
#include "fileio/dwg/r12/QeDwgR12FileWriter.h"

#include "kernel/QeError.h"

void QeDwgR12FileLoader::convertEntityXData(QeDbEntity* entity)
{
  throw QeError(eQeNotImplementedYet);
}

std::vector<uint8_t> QeDwgR12FileWriter::r12XData(const QeDbEntity* entity)
{
  throw QeError(eQeNotImplementedYet);
}
