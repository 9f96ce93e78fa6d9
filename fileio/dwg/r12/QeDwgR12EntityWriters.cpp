#include "fileio/dwg/r12/QeDwgR12FileWriter.h"

#include "kernel/QeError.h"

int QeDwgR12FileWriter::entityType(const QeDbEntity* entity)
{
  throw QeError(eQeNotImplementedYet);
}

bool QeDwgR12FileWriter::writeEntityData(QeR12DwgFiler* filer, const QeDbEntity* entity)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileWriter::writeEntityCommon(QeR12DwgFiler* filer, const QeDbEntity* entity)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileWriter::writeTextOptionalFields(QeR12DwgFiler* filer, const QeDbText* text, int firstBit)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileWriter::writeInsertCommon(QeR12DwgFiler* filer, const QeDbEntity* reference)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileWriter::writeDimensionCommon(QeR12DwgFiler* filer, const QeDbDimension* dimension)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileWriter::writeDimensionTail(QeR12DwgFiler* filer, const QeDbDimension* dimension)
{
  throw QeError(eQeNotImplementedYet);
}
