#pragma once

// The data-storage store as objects: schemas and records with their named,
// typed values, in the DXF form of the "ACDSDATA" section ("ACDSSCHEMA",
// "ACDSRECORD"), and what the store hands to the database it belongs to.

#include "database/core/QeResBuf.h"
#include "fileio/dwg/datastorage/QeDsSectionReader.h"
#include "kernel/QeAnsiString.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeStreamBuf.h"
#include "kernel/QeString.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class QeDbDatabase;
class QeDbDxfFiler;

namespace QeDs
{
// Data-item types: 1 boolean, 2/4/8 16-bit, 3/7 8-bit, 5/9 32-bit, 6 64-bit,
// 10 handle, 11/12 real, 13 none, 14 sized binary, 15 binary.
class Item
{
public:
  virtual ~Item() = default;
  virtual int readDxf(QeDbDxfFiler* pFiler);
  virtual void writeDxf(QeDbDxfFiler* pFiler) const;

  QeString name;
  uint8_t type = 0;
};

class DataItem : public Item
{
public:
  // Types without a value (0, 13, 14, above 15) leave the next group unread.
  int readDxf(QeDbDxfFiler* pFiler) override;
  void writeDxf(QeDbDxfFiler* pFiler) const override;

  QeResBufPtr value;
};

class Object : public QeRxObject
{
  QE_RX_DECLARE_MEMBERS(Object);

public:
  virtual int readDxf(QeDbDxfFiler* pFiler) = 0;
  virtual void writeDxf(QeDbDxfFiler* pFiler) const = 0;
  virtual void applyToDatabase() = 0;

  QeDbDatabase* database = nullptr;
};
using ObjectPtr = QeSmartPtr<Object>;

class Record : public Object
{
  QE_RX_DECLARE_MEMBERS(Record);

public:
  int readDxf(QeDbDxfFiler* pFiler) override;
  void writeDxf(QeDbDxfFiler* pFiler) const override;
  // A solid's modeler data ("ASM_Data" second item) goes to the database's
  // record data under the first item's handle; anything else is ignored.
  void applyToDatabase() override;
  // eQeInvalidIndex outside the items.
  DataItem& itemAt(int index);

  int32_t schemaNumber = 0;
  std::vector<DataItem> items;
};
using RecordPtr = QeSmartPtr<Record>;

struct SchemaRecordEntry
{
  int32_t number = -1; // -1: named
  QeString name;
  int32_t value = 0;
  DataItem item;
};

class Schema : public Object
{
  QE_RX_DECLARE_MEMBERS(Schema);

public:
  int readDxf(QeDbDxfFiler* pFiler) override;
  void writeDxf(QeDbDxfFiler* pFiler) const override;
  // Appends the schema to the database's schema list.
  void applyToDatabase() override;
  // The binary form of a schdat segment (index values and properties).
  void readBinary(QeStreamBuf* pStream);

  int32_t number = 0;
  QeAnsiString name;
  std::vector<PropertyDescriptor> properties;
  std::vector<SchemaRecordEntry> recordEntries;
  std::vector<int64_t> indexValues;
};
using SchemaPtr = QeSmartPtr<Schema>;

// What a database holds of its store. It rides on the database's service
// slots: made with the first record read, gone with the database.
class DatabaseStore : public QeRxObject
{
public:
  DatabaseStore();
  ~DatabaseStore() override;

  std::vector<SchemaPtr> schemas;
  std::vector<SchemaDataPair> pairs;
  std::vector<SearchEntry> search;
  // Record data by handle; equal handles keep their order.
  std::multimap<uint64_t, QeStreamBufPtr> recordData;
  // The bytes behind the streams over inline data.
  std::vector<std::shared_ptr<std::vector<uint8_t>>> keptBlocks;
};

// The store of the database (made on first use).
DatabaseStore& storeOf(QeDbDatabase* pDb);
bool hasStore(QeDbDatabase* pDb);
// Forgets the database's store (a database being loaded starts empty).
void dropStore(QeDbDatabase* pDb);
// The stores alive in the process.
int liveStoreCount();

// Keeps the bytes and registers a read-only stream over them under the
// handle.
void addRecordDataBlock(QeDbDatabase* pDb, uint64_t handle, std::vector<uint8_t> bytes);

// Makes the object of a "ACDSDATA" section entry name ("ACDSSCHEMA",
// "ACDSRECORD"); null for other names.
ObjectPtr createForDxfName(const QeString& dxfName);

void initClasses();
void uninitClasses();
} // namespace QeDs
