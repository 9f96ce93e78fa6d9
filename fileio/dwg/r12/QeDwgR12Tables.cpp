#include "fileio/dwg/r12/QeDwgR12FileLoader.h"
#include "fileio/dwg/r12/QeDwgR12FileWriter.h"

#include "kernel/QeError.h"

void QeDwgR12FileLoader::readRecordCommon(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileLoader::readBlockRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileLoader::readLinetypeRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileLoader::readLayerRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileLoader::readTextStyleRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileLoader::readViewRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileLoader::readUcsRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileLoader::readViewportRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileLoader::readRegAppRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileLoader::readDimStyleRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileLoader::readVxRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileLoader::readTableRecordPart(int table, QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileLoader::fixRecordName(QeDbSymbolTable* symbolTable, QeDbSymbolTableRecord* record, int table, int index)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileLoader::makeUniqueRecordName(QeDbSymbolTable* symbolTable, QeDbSymbolTableRecord* record, int index)
{
  throw QeError(eQeNotImplementedYet);
}

uint16_t QeDwgR12FileWriter::recordSize(int table)
{
  throw QeError(eQeNotImplementedYet);
}

bool QeDwgR12FileWriter::writeTableRecord(int table, QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileWriter::writeRecordCommon(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  throw QeError(eQeNotImplementedYet);
}

bool QeDwgR12FileWriter::writeBlockRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  throw QeError(eQeNotImplementedYet);
}

bool QeDwgR12FileWriter::writeLinetypeRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  throw QeError(eQeNotImplementedYet);
}

bool QeDwgR12FileWriter::writeLayerRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  throw QeError(eQeNotImplementedYet);
}

bool QeDwgR12FileWriter::writeTextStyleRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  throw QeError(eQeNotImplementedYet);
}

bool QeDwgR12FileWriter::writeViewRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  throw QeError(eQeNotImplementedYet);
}

bool QeDwgR12FileWriter::writeUcsRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  throw QeError(eQeNotImplementedYet);
}

bool QeDwgR12FileWriter::writeViewportRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  throw QeError(eQeNotImplementedYet);
}

bool QeDwgR12FileWriter::writeRegAppRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  throw QeError(eQeNotImplementedYet);
}

bool QeDwgR12FileWriter::writeDimStyleRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  throw QeError(eQeNotImplementedYet);
}

bool QeDwgR12FileWriter::writeVxRecord(QeR12DwgFiler* filer, QeDbSymbolTableRecord* record)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12FileWriter::writeFixedString(QeR12DwgFiler* filer, const QeString& text, int width, const QeDbObjectId& id)
{
  throw QeError(eQeNotImplementedYet);
}

bool QeDwgR12FileWriter::isSpaceBlock(const QeDbObject* object) const
{
  throw QeError(eQeNotImplementedYet);
}
