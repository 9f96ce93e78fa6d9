#include "fileio/dwg/r12/QeDwgR12FileLoader.h"

#include "kernel/QeError.h"

void QeDwgR12FileLoader::readEntityData(QeR12DwgFiler* filer, QeDbEntityPtr& entity)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileLoader::readEntityCommon(QeR12DwgFiler* filer, QeDbEntity* entity)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileLoader::readTextOptionalFields(QeR12DwgFiler* filer, QeDbText* text, int firstBit)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileLoader::readLineEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileLoader::readPointEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileLoader::readCircleEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileLoader::readShapeEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileLoader::readTextEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileLoader::readArcEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileLoader::readTraceEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileLoader::readBlockBeginEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileLoader::readBlockEndEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileLoader::readInsertEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileLoader::readAttDefEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileLoader::readAttribEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileLoader::readSeqEndEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileLoader::readPolylineEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileLoader::readVertexEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileLoader::read3dLineEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileLoader::readFaceEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileLoader::readDimensionEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileLoader::readViewportEntity(QeR12DwgFiler* filer, QeDbEntityPtr& entity)
{
  throw QeError(eQeNotImplementedYet);
}
