/*
 * Converts extended data between the items of an R12 record and the database's store or result
 * buffers. On loading, the record's bytes are cut at each 1001 item and one block per application
 * goes into the entity's store, with layer indexes turned into handles. On writing, the entity's
 * result buffer chain is turned back into items in a byte vector. The iterator works directly on
 * the caller's vector, so that vector must outlive it, and it looks up applications and layers in
 * the table lists of the loader or writer.
 */
#include "fileio/dwg/r12/QeDwgR12XData.h"

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbXData.h"
#include "database/core/QeDxfGroupCodes.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/tables/QeDbSymbolTableImpl.h"
#include "fileio/dwg/r12/QeDwgR12FileLoader.h"
#include "fileio/dwg/r12/QeDwgR12FileWriter.h"
#include "kernel/QeAnsiString.h"
#include "kernel/QeError.h"

#include <algorithm>

namespace
{
constexpr int kFirstCode = 1000;

// Strings stored as a length byte and text. 1001 and 1003 hold a table index and 1002 a brace
// flag, so they are kept out although they too become string result buffers.
bool isPlainString(int code)
{
  const DxfValueType type = groupCodeValueType(code);
  return code != 1001 && code != 1002 && code != 1003 && (type == DxfValueType::String || type == DxfValueType::Name);
}

// Low byte first, the opposite of the handles: 0x1234 is stored as 34 12.
void putUInt16(std::vector<uint8_t>& out, uint16_t value)
{
  out.push_back(uint8_t(value));
  out.push_back(uint8_t(value >> 8));
}

// Both item layouts of the store keep a handle most significant byte first.
void putHandle(std::vector<uint8_t>& out, uint64_t value)
{
  for (int i = 7; i >= 0; --i)
    out.push_back(uint8_t(value >> (8 * i)));
}

uint64_t handleAt(const uint8_t* p)
{
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i)
    value = (value << 8) | p[i];
  return value;
}
} // namespace

QeDwgR12XDataIteratorImpl::QeDwgR12XDataIteratorImpl(std::vector<uint8_t>& data, DwgR12FileInfo& info,
                                                     QeDbDatabase* db, int codePage)
    : m_data(data), m_info(info), m_db(db), m_codePage(codePage)
{
}

// An item's first byte is its code less 1000, so a byte of 70 stands for 1070.
int QeDwgR12XDataIteratorImpl::curRestype() const
{
  if (done())
    throw QeError(eQeInvalidIndex);
  return kFirstCode + m_data[m_pos];
}

// Sizes include the code byte: a 1000 item whose length byte is 5 takes 2 + 5 = 7 bytes. Stepping
// relies on this, because items follow each other without a separator.
std::size_t QeDwgR12XDataIteratorImpl::curItemSize() const
{
  const int code = curRestype();
  const std::size_t available = m_data.size() - m_pos;
  std::size_t size = 0;
  if (code == 1001 || code == 1003)
    size = 3;
  else if (code == 1002)
    size = 2;
  else if (isPlainString(code))
  {
    // The length byte is checked against the bytes left: a damaged length
    // must not carry the read past the record.
    if (available < 2)
      throw QeError(eQeEndOfFile);
    size = 2 + std::size_t(m_data[m_pos + 1]);
  }
  else
    return qedbXDataItemSize(m_data.data() + m_pos, available, true);
  if (size > available)
    throw QeError(eQeEndOfFile);
  return size;
}

// The size asked for leaves out the code byte, so appIndex asks for 2 of a 3-byte item. The
// pointer goes into m_data and does not survive an append.
const uint8_t* QeDwgR12XDataIteratorImpl::value(std::size_t size) const
{
  if (curItemSize() < 1 + size)
    throw QeError(eQeEndOfFile);
  return m_data.data() + m_pos + 1;
}

uint16_t QeDwgR12XDataIteratorImpl::appIndex() const
{
  const uint8_t* v = value(2);
  return uint16_t(v[0] | (v[1] << 8));
}

// Handles and numbers raise eQeInvalidResBuf here instead of being formatted as text.
QeString QeDwgR12XDataIteratorImpl::getString() const
{
  const int code = curRestype();
  if (code == 1001)
  {
    const std::vector<QeString>& names = m_info.tables[kR12AppId].names;
    const uint16_t index = appIndex();
    if (index >= names.size())
      throw QeError(eQeInvalidIndex);
    return names[index];
  }
  if (code == 1002)
    return value(1)[0] ? QeString(u"}") : QeString(u"{");
  if (!isPlainString(code))
    throw QeError(eQeInvalidResBuf);
  const uint8_t* v = value(1);
  return QeString(reinterpret_cast<const char*>(v + 1), int(v[0]), m_codePage);
}

QeDbHandle QeDwgR12XDataIteratorImpl::getHandle() const
{
  const int code = curRestype();
  if (code == 1003)
  {
    const uint8_t* v = value(2);
    QeDbObjectId layer;
    m_info.tableRecordId(kR12Layer, v[0] | (v[1] << 8), layer);
    return layer.isNull() ? QeDbHandle() : layer.handle();
  }
  if (groupCodeValueType(code) != DxfValueType::Handle)
    throw QeError(eQeInvalidResBuf);
  return QeDbHandle(handleAt(value(8)));
}

// The position moves only after the item was decoded; when something throws, the iterator still
// stands on the same item.
QeResBufPtr QeDwgR12XDataIteratorImpl::currentResBuf()
{
  const int code = curRestype();
  const std::size_t size = curItemSize();
  QeResBufPtr rb;
  if (code == 1003)
  {
    // The layer's name is looked up through its handle in the database; without a database or a
    // layer the buffer gets an empty name.
    const QeDbHandle handle = getHandle();
    QeString name;
    if (!handle.isNull() && m_db)
      name = qedbSymbolTableRecordName(m_db->objectIdOfHandle(handle));
    rb = QeResBuf::newString(code, name);
  }
  else if (code == 1001 || code == 1002 || isPlainString(code))
    rb = QeResBuf::newString(code, getString());
  else
    rb = qedbDecodeXDataItem(m_data.data() + m_pos, size, true, m_db);
  m_pos += size;
  return rb;
}

// The item is appended even when the index does not fit, with 0 in its place. A caller that cannot
// accept that must cut the buffer back itself, as r12XData does.
bool QeDwgR12XDataIteratorImpl::appendIndexItem(int code, int table, const QeDbObjectId& id)
{
  const int32_t index = DwgR12FileInfo::indexOfId(m_info.tables[table].ids, id);
  const bool fits = index >= 0 && index <= 0xFFFF;
  m_data.push_back(uint8_t(code - kFirstCode));
  putUInt16(m_data, fits ? uint16_t(index) : 0);
  m_pos = m_data.size();
  return fits;
}

bool QeDwgR12XDataIteratorImpl::appendApplication(const QeDbObjectId& appId)
{
  return appendIndexItem(1001, kR12AppId, appId);
}

bool QeDwgR12XDataIteratorImpl::appendLayer(const QeDbObjectId& layerId)
{
  return appendIndexItem(1003, kR12Layer, layerId);
}

// Each call adds exactly one item and leaves the position at the end of the buffer, so done() is
// true afterwards.
void QeDwgR12XDataIteratorImpl::appendResBuf(const QeResBuf* rb)
{
  if (!rb)
    throw QeError(eQeNullObjectPointer);
  const int code = rb->restype();
  if (code == 1001)
  {
    const QeDbObjectId appId = m_db ? qedbRegAppId(m_db, rb->getString()) : QeDbObjectId();
    appendApplication(appId);
    return;
  }
  if (code == 1003)
  {
    appendLayer(m_db ? m_db->layerIdByName(rb->getString()) : QeDbObjectId());
    return;
  }
  if (code == 1002)
  {
    m_data.push_back(uint8_t(code - kFirstCode));
    // Text starting with a closing brace gives 1, anything else 0, the opening brace.
    m_data.push_back(rb->getString().view().substr(0, 1) == u"}" ? 1 : 0);
  }
  else if (isPlainString(code))
  {
    // The cut comes after the conversion to the code page, because the length byte counts bytes
    // and not characters.
    const QeAnsiString text(rb->getString(), m_codePage);
    const int n = std::min(text.length(), 255);
    m_data.push_back(uint8_t(code - kFirstCode));
    m_data.push_back(uint8_t(n));
    m_data.insert(m_data.end(), text.c_str(), text.c_str() + n);
  }
  else
    qedbEncodeXDataItem(rb, true, m_data, m_db);
  m_pos = m_data.size();
}

// ---------------------------------------------------------------------------
// Reading: the record's items into the entity's store, in the wide layout.

void QeDwgR12FileLoader::convertEntityXData(QeDbEntity* entity)
{
  if (!entity || this->entity.xdata.empty())
    return;
  QeDbDatabase* db = database();
  QeDbXDataStore*& store = entity->impl()->common().xdata;
  if (!store)
    store = new QeDbXDataStore();
  // The layout flags are set only while the store holds nothing; a store that already has blocks
  // keeps its own.
  if (store->isEmpty())
  {
    store->storesIds = true;
    store->classic = false;
  }
  QeDwgR12XDataIteratorImpl it(this->entity.xdata, *this, db, codePage());
  // Items before the first application have no owner: dropped.
  while (!it.done() && it.curRestype() == 1001)
  {
    QeDbObjectId appId;
    tableRecordAt(kR12AppId, it.appIndex(), appId);
    if (!appId.isNull())
    {
      // The application is in use: its record outlives the table finishing.
      QeDbObjectPtr record;
      if (appId.openObject(record, QeDb::kForWrite) == 0 && record)
      {
        if (QeDbSymbolTableRecordImpl* app = qedbRecordImpl(record.get()))
          app->setRecordFlags(uint8_t(app->recordFlags() & ~0x80));
      }
    }
    // The application item is stepped over even when its record was not found, so that its items
    // are consumed below instead of ending the walk.
    it.next();
    std::vector<uint8_t> items;
    while (!it.done() && it.curRestype() != 1001)
    {
      if (it.curRestype() == 1003)
      {
        // Kept as the handle: the layer's name may change after loading.
        const QeDbHandle handle = it.getHandle();
        items.push_back(uint8_t(1003 - kFirstCode));
        putHandle(items, handle.value());
        it.next();
        continue;
      }
      QeResBufPtr rb = it.currentResBuf();
      qedbEncodeXDataItem(rb.get(), false, items, db);
    }
    // An application without items or without a record leaves no block.
    if (!items.empty() && !appId.isNull())
      store->writeBlock(store->findBlockPosition(QeDbXDataStore::nameOf(appId)), QeString(), appId, items, db);
  }
  if (store->isEmpty())
  {
    delete store;
    store = nullptr;
  }
}

// ---------------------------------------------------------------------------
// Writing: the entity's store as R12 items.

std::vector<uint8_t> QeDwgR12FileWriter::r12XData(const QeDbEntity* entity)
{
  std::vector<uint8_t> out;
  // The entity's own chain, not its store: some classes keep part of their
  // data there only in older files (a viewport's view, for one).
  const QeResBufPtr chain = entity ? entity->xdataFor() : QeResBufPtr();
  if (!chain)
    return out;
  QeDbDatabase* db = database();
  QeDwgR12XDataIteratorImpl it(out, *this, db, codePage());
  bool named = false;
  // Buffers ahead of the first application are dropped, since named starts out false, just as on
  // loading.
  for (const QeResBuf* rb = chain.get(); rb; rb = rb->nextPtr())
  {
    if (rb->restype() == 1001)
    {
      const std::size_t blockStart = out.size();
      // An application the APPID list does not hold cannot be named in the
      // file: its items are left out rather than filed under another name.
      named = it.appendApplication(db ? qedbRegAppId(db, rb->getString()) : QeDbObjectId());
      // Takes back the item that appendApplication has already written with index 0.
      if (!named)
        out.resize(blockStart);
    }
    else if (named)
      it.appendResBuf(rb);
  }
  return out;
}
