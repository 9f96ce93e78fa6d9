/*
 * Carries data-storage records and schemas between DXF groups and the per-database store. Record
 * and Schema read themselves from a filer, and applyToDatabase then files them: a schema as the
 * object itself, a record as a copy of its bytes under its object handle. The store is created in
 * the database's model state on first use, and a mutex guards finding, making and dropping it, but
 * not work on its contents. Record bytes are also handed to the modeler streams, where entities
 * look them up by handle.
 */
#include "database/entities/solids/QeDbModelerData.h"
#include "fileio/dwg/datastorage/QeDsObjects.h"

#include "database/core/QeDbDatabaseModelState.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDxfGroupCodes.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace
{
QeRxObjectPtr newRecord()
{
  return QeRxObjectPtr(QeRxObjectImpl<QeDs::Record, QeDs::Object>::createObject().get());
}
QeRxObjectPtr newSchema()
{
  return QeRxObjectPtr(QeRxObjectImpl<QeDs::Schema, QeDs::Object>::createObject().get());
}
} // namespace

namespace QeDs
{
// Object is registered without a factory function, so instances come from the two derived classes.
QE_RX_DEFINE_MEMBERS(Object, QeRxObject, u"QeDs::Object", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(Record, Object, u"QeDs::Record", newRecord)
QE_RX_DEFINE_MEMBERS(Schema, Object, u"QeDs::Schema", newSchema)
} // namespace QeDs

namespace QeDs
{
namespace
{
// The group a value of the type is written with.
int writtenCode(uint8_t type)
{
  switch (type)
  {
  case 1:
    return 291;
  case 2:
  case 4:
    return 70;
  case 3:
    return 281;
  case 5:
    return 92;
  case 6:
    return 160;
  case 7:
    return 282;
  case 8:
    return 71;
  case 9:
    return 93;
  case 10:
    return 320;
  case 11:
    return 41;
  case 12:
    return 40;
  // Types without a single value group of their own, such as 0 and 13 to 15, end here.
  default:
    return 0;
  }
}

bool isIntegerType(uint8_t type)
{
  // Types 2 to 9. Type 1 is a boolean and type 10 a handle, and DataItem::readDxf handles both
  // separately.
  return type >= 2 && type <= 9 && type != 1;
}

// A buffer of `code` holding an integer; a code whose value type cannot
// hold one is replaced by the type's own code.
QeResBufPtr integerBuffer(int code, uint8_t type, int64_t value)
{
  // The first pass tries the code that was read, the second the type's own. A type 5 value read
  // under group 40, a real number group, fails the first pass and is stored under 92. The group's
  // value type, not the item type, sets the width the value is cast to.
  for (int attempt = 0; attempt < 2; ++attempt)
  {
    const int c = attempt == 0 ? code : writtenCode(type);
    QeResBufPtr rb = QeResBuf::newWithRestype(c);
    switch (groupCodeValueType(c))
    {
    case DxfValueType::Bool:
      rb->setBool(value != 0);
      return rb;
    case DxfValueType::Int8:
      rb->setInt8(int8_t(value));
      return rb;
    case DxfValueType::Int16:
      rb->setInt16(int16_t(value));
      return rb;
    case DxfValueType::Int32:
      rb->setInt32(int32_t(value));
      return rb;
    case DxfValueType::Int64:
      rb->setInt64(value);
      return rb;
    default:
      break;
    }
  }
  throw QeError(eQeInvalidResBuf);
}

int64_t integerOf(const QeResBuf* rb)
{
  switch (groupCodeValueType(rb->restype()))
  {
  case DxfValueType::Bool:
    return rb->getBool() ? 1 : 0;
  case DxfValueType::Int8:
    return rb->getInt8();
  case DxfValueType::Int16:
    return rb->getInt16();
  case DxfValueType::Int32:
    return rb->getInt32();
  case DxfValueType::Int64:
    return rb->getInt64();
  default:
    throw QeError(eQeInvalidResBuf);
  }
}

// A handle read under group 161 is kept as a 64-bit integer, so both forms must be accepted.
uint64_t handleOf(const QeResBuf* rb)
{
  if (groupCodeValueType(rb->restype()) == DxfValueType::Int64)
    return uint64_t(rb->getInt64());
  return rb->getHandle().value();
}

// Guards the finding and making of a store against a concurrent one.
std::mutex g_storeLock;
// Atomic because liveStoreCount reads it without taking g_storeLock.
std::atomic<int> g_liveStores{0};

// A null database and one without model state raise the same eQeNoDatabase, so callers get a
// usable reference or an exception.
QeDbDatabaseModelState& modelStateOf(QeDbDatabase* pDb)
{
  QeDbDatabaseModelState* state = pDb ? qedbModelState(pDb) : nullptr;
  if (!state)
    throw QeError(eQeNoDatabase);
  return *state;
}
} // namespace

// Groups are taken by position: the codes from nextItem are not compared with the 2 and 280 that
// writeDxf emits.
int Item::readDxf(QeDbDxfFiler* pFiler)
{
  pFiler->nextItem();
  name = pFiler->rdStringValue();
  pFiler->nextItem();
  type = uint8_t(pFiler->rdInt8());
  return 0;
}

void Item::writeDxf(QeDbDxfFiler* pFiler) const
{
  pFiler->wrString(2, name);
  pFiler->wrInt8(280, int8_t(type));
}

int DataItem::readDxf(QeDbDxfFiler* pFiler)
{
  Item::readDxf(pFiler);
  value = QeResBufPtr();
  // These types return before nextItem, so the group after the type stays unread for the caller.
  // The value was cleared first, which keeps a reused item from showing an old one.
  if (type == 0 || type == 13 || type == 14 || type > 15)
    return 0;
  const int code = pFiler->nextItem();
  if (type == 1)
  {
    value = integerBuffer(code, type, pFiler->rdBool() ? 1 : 0);
  }
  else if (isIntegerType(type))
  {
    value = integerBuffer(code, type, pFiler->rdInt64());
  }
  else if (type == 10)
  {
    // Group 161 brings the handle as an integer. It is stored as such, and handleOf turns it back
    // when needed.
    if (code == 161)
    {
      value = QeResBuf::newWithRestype(161);
      value->setInt64(pFiler->rdInt64());
    }
    else
    {
      const QeDbHandle handle = pFiler->rdHandle();
      value = QeResBuf::newWithRestype(code);
      // The handle is read before the buffer is made, so when the group's value type refuses it,
      // it can still be stored under 320.
      try
      {
        value->setHandle(handle);
      }
      catch (const QeError&)
      {
        value = QeResBuf::newWithRestype(320);
        value->setHandle(handle);
      }
    }
  }
  else if (type == 11 || type == 12)
  {
    const double d = pFiler->rdDouble();
    value = QeResBuf::newWithRestype(code);
    // Same fallback as for handles: a code that cannot hold a real number gives way to 41 for type
    // 11 or 40 for type 12.
    try
    {
      value->setDouble(d);
    }
    catch (const QeError&)
    {
      value = QeResBuf::newWithRestype(writtenCode(type));
      value->setDouble(d);
    }
  }
  else // 15: a byte count, then chunks
  {
    const int64_t count = pFiler->rdInt64();
    // The reservation stops at 1 << 20 bytes, so a huge count cannot force a huge allocation. More
    // chunks than that simply grow the vector.
    std::vector<uint8_t> bytes;
    // The count is only a hint: the chunks decide.
    if (count > 0)
      bytes.reserve(size_t(std::min<int64_t>(count, 1 << 20)));
    int last = code;
    while (true)
    {
      const int next = pFiler->nextItem();
      if (next != 310)
      {
        // The next object's groups stay for the loader.
        pFiler->pushBackItem();
        break;
      }
      last = next;
      const QeBinaryData chunk = pFiler->rdBinaryChunk();
      bytes.insert(bytes.end(), chunk.data(), chunk.data() + chunk.size());
    }
    value = QeResBuf::newWithRestype(last);
    value->setBinaryChunk(QeBinaryData(bytes.data(), bytes.size())); // eQeInvalidResBuf when no chunk was read
  }
  return 0;
}

void DataItem::writeDxf(QeDbDxfFiler* pFiler) const
{
  Item::writeDxf(pFiler);
  // An item without a value still writes its name and type, which is the complete form for types
  // that carry none.
  if (!value)
    return;
  // Codes follow from the type and not from the buffer, so an item read under another code is
  // written in the standard form. A type 10 value read from group 161 goes out as a handle under
  // 320.
  switch (type)
  {
  case 1:
    pFiler->wrBool(291, integerOf(value.get()) != 0);
    break;
  case 2:
  case 4:
    pFiler->wrInt16(70, int16_t(integerOf(value.get())));
    break;
  case 8:
    pFiler->wrInt16(71, int16_t(integerOf(value.get())));
    break;
  case 3:
    pFiler->wrInt8(281, int8_t(integerOf(value.get())));
    break;
  case 7:
    pFiler->wrInt8(282, int8_t(integerOf(value.get())));
    break;
  case 5:
    pFiler->wrInt32(92, int32_t(integerOf(value.get())));
    break;
  case 9:
    pFiler->wrInt32(93, int32_t(integerOf(value.get())));
    break;
  case 6:
    pFiler->wrInt64(160, integerOf(value.get()));
    break;
  case 10:
    pFiler->wrHandle(320, QeDbHandle(handleOf(value.get())));
    break;
  case 11:
    pFiler->wrDouble(41, value->getDouble());
    break;
  case 12:
    pFiler->wrDouble(40, value->getDouble());
    break;
  case 14:
  case 15:
  {
    const QeBinaryData& bytes = value->getBinaryChunk();
    pFiler->wrInt32(94, int32_t(bytes.size()));
    pFiler->wrBinaryChunk(310, bytes.data(), bytes.size());
    break;
  }
  default:
    break;
  }
}

int Record::readDxf(QeDbDxfFiler* pFiler)
{
  pFiler->nextItem();
  schemaNumber = pFiler->rdInt32();
  // A record has exactly two items: the first holds the object handle, the second the data.
  // applyToDatabase relies on that order.
  items.assign(2, DataItem());
  for (DataItem& item : items)
    item.readDxf(pFiler);
  return 0;
}

void Record::writeDxf(QeDbDxfFiler* pFiler) const
{
  pFiler->wrInt32(90, schemaNumber);
  for (const DataItem& item : items)
    item.writeDxf(pFiler);
}

DataItem& Record::itemAt(int index)
{
  // The sign is tested before the cast, since a negative index would turn into a very large
  // size_t.
  if (index < 0 || size_t(index) >= items.size())
    throw QeError_InvalidIndex();
  return items[size_t(index)];
}

void Record::applyToDatabase()
{
  // A record of another shape, with another data name or without a database is skipped silently.
  // Past this point the record is taken as solid data, and a missing value is an error.
  if (items.size() != 2 || items[1].name != QeString(u"ASM_Data") || !database)
    return;
  if (!items[0].value)
    throw QeError(eQeInvalidResBuf);
  const uint64_t handle = handleOf(items[0].value.get());
  if (!items[1].value)
    throw QeError(eQeInvalidGroupCode);
  const QeBinaryData& bytes = items[1].value->getBinaryChunk();
  // The bytes are copied, so the stored data does not depend on this record staying alive.
  addRecordDataBlock(database, handle, std::vector<uint8_t>(bytes.data(), bytes.data() + bytes.size()));
}

int Schema::readDxf(QeDbDxfFiler* pFiler)
{
  pFiler->nextItem();
  number = pFiler->rdInt32();
  pFiler->nextItem();
  name = QeAnsiString(pFiler->rdStringValue(), kQeThreadAnsiCodePage);
  while (!pFiler->atSubclassDataEnd())
  {
    const int code = pFiler->nextItem();
    // The group is pushed back so that the property's three parts, name, type and flags, are read
    // with the same nextItem and value pairs.
    if (code == 2)
    {
      pFiler->pushBackItem();
      PropertyDescriptor property;
      pFiler->nextItem();
      property.name = pFiler->rdStringValue();
      pFiler->nextItem();
      property.type = pFiler->rdInt8();
      pFiler->nextItem();
      property.flags = pFiler->rdInt32();
      properties.push_back(std::move(property));
    }
    else if (code == 101)
    {
      // The marker text is read to move past it and is not kept. Next comes either a number under
      // 95 or a name under 1.
      pFiler->rdStringValue();
      SchemaRecordEntry entry;
      const int first = pFiler->nextItem();
      if (first == 95)
        entry.number = pFiler->rdInt32();
      else if (first == 1)
        entry.name = pFiler->rdStringValue();
      // The value under 90 is optional. Another code belongs to the item that follows and must go
      // back, because the item's readDxf starts by fetching its own name group.
      if (pFiler->nextItem() == 90)
        entry.value = pFiler->rdInt32();
      else
        pFiler->pushBackItem();
      entry.item.readDxf(pFiler);
      recordEntries.push_back(std::move(entry));
    }
  }
  return 0;
}

void Schema::writeDxf(QeDbDxfFiler* pFiler) const
{
  pFiler->wrInt32(90, number);
  pFiler->wrString(1, QeString(name.c_str(), kQeThreadAnsiCodePage));
  for (const PropertyDescriptor& property : properties)
  {
    pFiler->wrString(2, property.name);
    pFiler->wrInt8(280, int8_t(property.type));
    pFiler->wrInt32(91, property.flags);
  }
  for (const SchemaRecordEntry& entry : recordEntries)
  {
    pFiler->wrString(101, QeString(u"ACDSRECORD"));
    // A number of -1 marks an entry identified by name. Other numbers are written under 95, and
    // the reader tells the two apart by the code.
    if (entry.number == -1)
      pFiler->wrString(1, entry.name);
    else
      pFiler->wrInt32(95, entry.number);
    pFiler->wrInt32(90, entry.value);
    entry.item.writeDxf(pFiler);
  }
}

void Schema::applyToDatabase()
{
  if (!database)
    return;
  // The store takes a smart pointer to this very object, so later changes to the schema show in
  // the store. The object must therefore be a reference-counted one, not a local variable.
  storeOf(database).schemas.emplace_back(this);
}

// Number and name go in with the data, but only the index values and properties are taken back. If
// the reader throws, this schema keeps what it had.
void Schema::readBinary(QeStreamBuf* pStream)
{
  SchemaData data;
  data.number = number;
  data.name = name;
  SectionReader::readSchemaBinary(pStream, data);
  indexValues = std::move(data.indexValues);
  properties = std::move(data.properties);
}

DatabaseStore::DatabaseStore()
{
  ++g_liveStores;
}

DatabaseStore::~DatabaseStore()
{
  --g_liveStores;
}

int liveStoreCount()
{
  return g_liveStores.load();
}

// The lock covers finding or making the store, not the use of the returned reference. Callers that
// change the store from several threads need their own ordering, and the reference must not be
// used after dropStore.
DatabaseStore& storeOf(QeDbDatabase* pDb)
{
  QeDbDatabaseModelState& state = modelStateOf(pDb);
  std::lock_guard<std::mutex> guard(g_storeLock);
  return *state.serviceSlot<DatabaseStore>(true);
}

bool hasStore(QeDbDatabase* pDb)
{
  if (!pDb)
    return false;
  // Passing false to serviceSlot asks for the store without making one, so the question itself
  // leaves the database unchanged.
  QeDbDatabaseModelState& state = modelStateOf(pDb);
  std::lock_guard<std::mutex> guard(g_storeLock);
  return state.serviceSlot<DatabaseStore>(false) != nullptr;
}

void dropStore(QeDbDatabase* pDb)
{
  if (!pDb)
    return;
  QeDbDatabaseModelState& state = modelStateOf(pDb);
  {
    std::lock_guard<std::mutex> guard(g_storeLock);
    state.dropServiceSlot<DatabaseStore>();
  }
  // addRecordDataBlock files each stream in two places, so both must be cleared. The inner block
  // has ended, which means g_storeLock is not held during this call.
  qedbDropModelerStreams(pDb);
}

void addRecordDataBlock(QeDbDatabase* pDb, uint64_t handle, std::vector<uint8_t> bytes)
{
  DatabaseStore& store = storeOf(pDb);
  // The bytes move into a shared heap block before the stream is made over them. Their address
  // stays the same when keptBlocks grows, and the store's copy of the pointer keeps them alive
  // after this function returns.
  auto kept = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
  store.keptBlocks.push_back(kept);
  QeStreamBufPtr stream(QeFlatMemStream::createNew(kept->data(), kept->size()).get());
  if (!stream)
    throw QeError(eQeNotThatKindOfClass);
  store.recordData.emplace(handle, stream);
  // Bodies of solids, regions, bodies and surfaces: their entity takes its
  // own by handle while it reads.
  qedbPutModelerStream(pDb, handle, stream);
}

// Names are matched exactly, and a null pointer tells the caller that the name is not one of these
// two.
ObjectPtr createForDxfName(const QeString& dxfName)
{
  if (dxfName == QeString(u"ACDSSCHEMA"))
    return ObjectPtr(QeRxObjectImpl<Schema, Object>::createObject().get());
  if (dxfName == QeString(u"ACDSRECORD"))
    return ObjectPtr(QeRxObjectImpl<Record, Object>::createObject().get());
  return ObjectPtr();
}

void initClasses()
{
  // The base class is registered before the classes derived from it, and uninitClasses goes the
  // opposite way.
  Object::rxInit();
  Record::rxInit();
  Schema::rxInit();
}

void uninitClasses()
{
  Schema::rxUninit();
  Record::rxUninit();
  Object::rxUninit();
}
} // namespace QeDs
