/*
 * Connects the section reader to the database being loaded. FileController::load runs the reader
 * over the stream with a DatabaseReceiver, which files each record, schema, pair and search list
 * into the database's store as it arrives. The caller sets stream and database before load, and
 * the class must be registered before createFileController can make a controller.
 */
#include "database/entities/solids/QeDbModelerData.h"
#include "fileio/dwg/datastorage/QeDsFileController.h"

#include "kernel/QeError.h"
#include "kernel/QeRuntime.h"
#include "kernel/QeRxClass.h"

namespace QeDs
{
namespace
{
QeRxObjectPtr newController()
{
  return QeRxObjectPtr(QeRxObjectImpl<FileController, FileController>::createObject().get());
}

// Files the store into the database.
class DatabaseReceiver : public StoreReceiver
{
public:
  explicit DatabaseReceiver(QeDbDatabase* pDb) : m_pDb(pDb) {}

  void addRecordData(uint64_t handle, std::vector<uint8_t>&& bytes) override
  {
    addRecordDataBlock(m_pDb, handle, std::move(bytes));
  }
  // The stream arrives ready made, so no block is added to keptBlocks here. As with a data block,
  // it is filed both in the store and with the modeler streams.
  void addRecordStream(uint64_t handle, const QeStreamBufPtr& stream) override
  {
    storeOf(m_pDb).recordData.emplace(handle, stream);
    qedbPutModelerStream(m_pDb, handle, stream);
  }
  void addSchema(SchemaData&& data) override
  {
    SchemaPtr schema(QeRxObjectImpl<Schema, Schema>::createObject().get());
    schema->database = m_pDb;
    schema->number = data.number;
    schema->name = data.name;
    schema->indexValues = std::move(data.indexValues);
    schema->properties = std::move(data.properties);
    storeOf(m_pDb).schemas.push_back(schema);
  }
  void addSchemaDataPair(const SchemaDataPair& pair) override { storeOf(m_pDb).pairs.push_back(pair); }
  // Replaces the whole search list, where the other calls append.
  void setSearchEntries(std::vector<SearchEntry>&& entries) override
  {
    storeOf(m_pDb).search = std::move(entries);
  }

private:
  QeDbDatabase* m_pDb;
};
} // namespace

QE_RX_DEFINE_MEMBERS(FileController, QeRxObject, u"QeDs::FileController", newController)

void FileController::load()
{
  if (!stream || !database)
    throw QeError(eQeInvalidInput);
  DatabaseReceiver receiver(database);
  // The receiver lives on the stack for this one call, so the reader must not use it afterwards.
  m_reader.load(stream.get(), receiver);
}

FileControllerPtr createFileController()
{
  QeRxClass* pClass = FileController::desc();
  if (!pClass)
    throw QeError(eQeNotInitializedYet);
  QeRxObjectPtr pObject = pClass->newInstance();
  // queryProtocol answers with a reference added.
  FileControllerPtr pController(pObject ? static_cast<FileController*>(pObject->queryProtocol(pClass)) : nullptr,
                                kQeAdoptRef);
  // Null here means that the class made no object or that the object does not answer to
  // FileController. The error carries the actual class when there is one.
  if (!pController)
    QeThrowNotThatKindOfClass(pObject ? pObject->classDescriptor() : nullptr, pClass);
  return pController;
}

void initFileControllerClass()
{
  FileController::rxInit();
}

void uninitFileControllerClass()
{
  FileController::rxUninit();
}
} // namespace QeDs
