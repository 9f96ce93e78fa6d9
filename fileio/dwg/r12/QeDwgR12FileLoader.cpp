#include "fileio/dwg/r12/QeDwgR12FileLoader.h"

#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace
{
QeRxObjectPtr createR12Loader()
{
  return QeRxObjectPtr(QeRxObjectImpl<QeDwgR12Loader>::createObject());
}
} // namespace

QE_RX_DEFINE_MEMBERS(QeDwgR12FileLoader, QeDwgInController, u"QeDwgR12FileLoader", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDwgR12Loader, QeDwgR12FileLoader, u"QeDwgR12Loader", createR12Loader)

QeDwgR12FileLoader::QeDwgR12FileLoader() = default;
QeDwgR12FileLoader::~QeDwgR12FileLoader() = default;

void QeDwgR12FileLoader::setDatabase(QeDbDatabase* database, QeDbHostAppProgressMeter* meter)
{
  throw QeError(eQeNotImplementedYet);
}
void QeDwgR12FileLoader::loadTable(int table) { throw QeError(eQeNotImplementedYet); }
void QeDwgR12FileLoader::addTableRecord(int table, QeR12DwgFiler* filer, QeDbSymbolTable* symbolTable, int index)
{
  throw QeError(eQeNotImplementedYet);
}
bool QeDwgR12FileLoader::loadEntitySection(QeDbEntityPtr& entity) { throw QeError(eQeNotImplementedYet); }
void QeDwgR12FileLoader::addObjectWithHandle(QeDbObject* object, uint64_t handle)
{
  throw QeError(eQeNotImplementedYet);
}
bool QeDwgR12FileLoader::seekSection(int64_t offset, const QeString& sectionName)
{
  throw QeError(eQeNotImplementedYet);
}
void QeDwgR12FileLoader::checkSectionCrc(const QeString& sectionName) { throw QeError(eQeNotImplementedYet); }
bool QeDwgR12FileLoader::tableRecordAt(int table, int index, QeDbObjectId& id)
{
  throw QeError(eQeNotImplementedYet);
}
void QeDwgR12FileLoader::loadDrawing() { throw QeError(eQeNotImplementedYet); }
void QeDwgR12FileLoader::loadTables() { throw QeError(eQeNotImplementedYet); }
void QeDwgR12FileLoader::loadBlockDefinitions() { throw QeError(eQeNotImplementedYet); }
void QeDwgR12FileLoader::loadSpaceEntities() { throw QeError(eQeNotImplementedYet); }
bool QeDwgR12FileLoader::readEntityList(const QeDbObjectId& primaryOwner, const QeDbObjectId& secondaryOwner,
                                        int64_t jumpBase, int64_t end)
{
  throw QeError(eQeNotImplementedYet);
}
bool QeDwgR12FileLoader::readEntitySequence(QeDbEntity* parent) { throw QeError(eQeNotImplementedYet); }
void QeDwgR12FileLoader::finishTables() { throw QeError(eQeNotImplementedYet); }
void QeDwgR12FileLoader::finishTableRecords(int table) { throw QeError(eQeNotImplementedYet); }
QeString QeDwgR12FileLoader::readFixedString(QeR12DwgFiler* filer, int width)
{
  throw QeError(eQeNotImplementedYet);
}

void QeDwgR12Loader::setDatabase(QeDbDatabase* database, QeDbHostAppProgressMeter* meter)
{
  QeDwgR12FileLoader::setDatabase(database, meter);
}
void QeDwgR12Loader::loadAllObjects() { throw QeError(eQeNotImplementedYet); }

// Registered by the file readers' module once the reader is whole.
void qeDwgR12InitClasses() {}
void qeDwgR12UninitClasses() {}
