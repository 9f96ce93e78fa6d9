/*
 * Holds an object's extended data as one packed byte store and moves it to and from result buffer
 * chains, DWG filers and DXF filers. The store is a run of blocks, one per application, whose
 * items are a code byte (the code less 1000) and a value; its flags storesIds and classic say how
 * block heads and texts are laid out and have to agree with the bytes. Walks step with nextBlock
 * over blocks and with qedbXDataItemSize over items. Blocks are added, replaced and dropped
 * through writeBlock, while the transformation and the audit also overwrite values of fixed size
 * in place.
 */
#include "database/core/QeDbXData.h"
#include "database/core/QeDbDxfItemGroups.h"
#include "database/core/QeDbLoadWarning.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbMemoryFilers.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDxfGroupCodes.h"
#include "geometry/QeGeMatrix3d.h"

using namespace QeDbObjectFlags;

namespace {
constexpr int kXDataCodeFirst = 1000;
constexpr int kXDataCodeLast = 1071;
// Limit on one application's items in QeDbObject::setExtendedData, tested with >=: 16383 bytes are
// kept, 16384 are refused.
constexpr std::size_t kDefaultBlockLimit = 0x4000;
// Limit on a block read from a DWG file or from DXF, tested with >= as well: 32767 bytes stay,
// 32768 are reported and dropped.
constexpr std::size_t kFileBlockLimit = 0x8000;

[[noreturn]] void invalidGroupCode() { throw QeError(eQeInvalidGroupCode); }

// Appends the value's bytes as the machine holds them, with no alignment, so T must be trivially
// copyable and has to be read back by getRaw with the same T.
template <class T>
void putRaw(std::vector<std::uint8_t>& out, const T& v) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
  out.insert(out.end(), p, p + sizeof(T));
}

// Copies the bytes instead of casting the pointer: values follow a one-byte code and so lie at odd
// offsets, where reading a double through a cast pointer is undefined. The caller must know that
// sizeof(T) bytes are there; for items qedbXDataItemSize establishes it.
template <class T>
T getRaw(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

// Lying within 1000 to 1071 is not enough: a number there without a value type is refused too,
// since its value would have no known length. The range also keeps code - 1000 at 71 or less, so
// it fits the item's single code byte.
bool isXDataCode(int code) {
  return code >= kXDataCodeFirst && code <= kXDataCodeLast && groupCodeValueType(code) != DxfValueType::None;
}

void warnObject(QeDbDatabase* db, int code, const QeDbObjectId& id) {
  if (QeDbHostAppServices* host = db ? db->appServices() : nullptr) host->warningObjectOnly(code, id);
}

void warnText(QeDbDatabase* db, const QeString& text) {
  // The object keeps its place whatever becomes of its extended data.
  qedbLoadWarning(db ? db->appServices() : nullptr, text, QeDbWarningLoss::kNothingLost);
}

// Gives the pointer itself, so that it can be replaced. Null stands for no extended data, which is
// why both the DWG and the DXF reader finish by deleting a store that stayed empty and resetting
// the pointer.
QeDbXDataStore*& storeOf(const QeDbObject* object) { return object->impl()->common().xdata; }
}  // namespace

// ---------------------------------------------------------------------------
// Item codec

namespace {
// Drawing files of every release keep an item's handle most significant
// byte first; both layouts keep it so.
std::uint64_t handleAt(const std::uint8_t* v, bool) {
  // The first byte ends up highest: 00 00 00 00 00 00 01 F4 gives 0x1 after seven bytes, then (0x1
  // << 8) | 0xF4 = 0x1F4.
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = (value << 8) | v[i];
  return value;
}

// Puts eight bytes whatever the value, 0 included. Layer and handle items therefore have a fixed
// size, and the audit can zero a handle in place without moving what follows.
void putHandle(std::vector<std::uint8_t>& out, std::uint64_t value, bool) {
  for (int i = 7; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
}  // namespace

std::uint64_t qedbXDataHandleAt(const std::uint8_t* value, bool classic) { return handleAt(value, classic); }

// The brace of a 1002 item is one byte, as DWG files store it.
constexpr std::uint8_t kXDataOpenBrace = 0;
// Readers compare with this value alone, so a byte other than 1 counts as an opening brace.
constexpr std::uint8_t kXDataCloseBrace = 1;

// Gives the size of the whole item, code byte included, and is the bounds check the walks rely on.
// Length bytes are read only after available is known to cover them, and an item running past
// available raises eQeEndOfFile. A code without a known layout raises eQeInvalidGroupCode, because
// no later item can be located behind it.
std::size_t qedbXDataItemSize(const std::uint8_t* item, std::size_t available, bool classic) {
  if (available < 1) throw QeError(eQeEndOfFile);
  const int code = kXDataCodeFirst + item[0];
  std::size_t value = 0;
  switch (groupCodeValueType(code)) {
    case DxfValueType::String:
    case DxfValueType::Name:
      if (code == 1002) {
        value = 1;
      } else if (classic) {
        if (available < 2) throw QeError(eQeEndOfFile);
        // A length byte, two bytes of code page and the text: for "AB" item[1] is 2, value is 5
        // and the item takes 6 bytes. In the other layout the same text takes 1 + 2 + 4 = 7.
        value = 3 + item[1];
      } else {
        if (available < 3) throw QeError(eQeEndOfFile);
        value = 2 + 2 * std::size_t(getRaw<std::uint16_t>(item + 1));
      }
      break;
    case DxfValueType::LayerName:
    case DxfValueType::Handle:
      value = 8;
      break;
    case DxfValueType::BinaryChunk:
      if (available < 2) throw QeError(eQeEndOfFile);
      value = 1 + item[1];
      break;
    case DxfValueType::Point:
      value = 24;
      break;
    case DxfValueType::Double:
    case DxfValueType::Angle:
      value = 8;
      break;
    case DxfValueType::Int16:
      value = 2;
      break;
    case DxfValueType::Int32:
      value = 4;
      break;
    default:
      invalidGroupCode();
  }
  if (1 + value > available) throw QeError(eQeEndOfFile);
  return 1 + value;
}

namespace {
// Walks the application's block item by item (false where an item does
// not decode, or is a layer's), handing each item's code, value and size.
template <class Visit>
bool walkXDataBlock(const QeDbObject* object, const QeString& appName, Visit&& visit) {
  const QeDbXDataStore* store = object->impl()->common().xdata;
  QeDbXDataStore::Entry entry;
  // A missing store or block counts as success with nothing visited, so true alone does not show
  // that the application has data.
  if (!store || !store->findBlock(appName, entry)) return true;
  const std::uint8_t* bytes = store->bytes.data();
  try {
    for (std::size_t p = entry.dataPos, end = entry.dataPos + entry.dataSize; p < end;) {
      const int code = kXDataCodeFirst + bytes[p];
      // A layer item holds a handle, and its name can only be found through a database, so the
      // walk gives up here. The items before it have already been visited.
      if (groupCodeValueType(code) == DxfValueType::LayerName) return false;
      const std::size_t n = qedbXDataItemSize(bytes + p, end - p, store->classic);
      // The pointer handed over is past the code byte, but n still counts it: the value itself has
      // n - 1 bytes.
      visit(code, bytes + p + 1, n, store->classic);
      p += n;
    }
  } catch (const QeError&) {
    return false;
  }
  return true;
}
}  // namespace

bool qedbXDataBlockDecodes(const QeDbObject* object, const QeString& appName) {
  return walkXDataBlock(object, appName, [](int, const std::uint8_t*, std::size_t, bool) {});
}

// Sets values only for texts, braces and 16-bit integers; for other kinds a view tells just the
// code and the size. When the result is false, items still holds the views made before the walk
// stopped, so the result has to be tested before the list is used.
bool qedbXDataBlockItems(const QeDbObject* object, const QeString& appName, std::vector<QeDbXDataItemView>& items) {
  items.clear();
  return walkXDataBlock(object, appName, [&items](int code, const std::uint8_t* v, std::size_t size, bool classic) {
    QeDbXDataItemView& item = items.emplace_back();
    item.code = code;
    item.size = size;
    switch (groupCodeValueType(code)) {
      case DxfValueType::String:
      case DxfValueType::Name:
        if (code == 1002) {
          item.text = v[0] == kXDataCloseBrace ? "}" : "{";
          break;
        }
        if (classic) {
          for (int i = 0; i < v[0]; ++i) {
            const std::uint8_t c = v[3 + i];
            if (c == 0) break;  // the text ends there, as its reading ends it
            item.plain = item.plain && c < 0x80 && c != '\\';
            item.text.push_back(static_cast<char>(c));
          }
        } else {
          for (int i = 0, n = getRaw<std::uint16_t>(v); i < n; ++i) {
            const std::uint16_t c = getRaw<std::uint16_t>(v + 2 + 2 * i);
            if (c == 0) break;
            // The cast below keeps only the low byte: U+0141 would arrive as 0x41, an "A". Once
            // such a character or a backslash is met plain turns false and stays so, and text can
            // be taken as the exact text only while plain holds.
            item.plain = item.plain && c < 0x80 && c != '\\';
            item.text.push_back(static_cast<char>(c));
          }
        }
        break;
      case DxfValueType::Int16: item.int16 = getRaw<std::int16_t>(v); break;
      default: break;
    }
  });
}

namespace {
// Puts the value without its code byte. "AB" becomes 02, the code page's two bytes, 41 42 in the
// classic layout, and 02 00 41 00 42 00 in the other on a little-endian machine. The first length
// counts UTF-8 bytes, up to 255, the second 16-bit units, up to 65535; no terminator is added. An
// empty text under 1002 is stored as an opening brace.
void putXDataText(std::vector<std::uint8_t>& out, int code, const QeString& text, bool classic) {
  if (code == 1002) {
    // Only a text that begins with the closing brace closes.
    out.push_back(text.view().substr(0, 1) == u"}" ? kXDataCloseBrace : kXDataOpenBrace);
  } else if (classic) {
    std::string bytes = text.toUtf8();
    if (bytes.size() > 255) bytes.resize(255);  // the classic layout's limit
    out.push_back(static_cast<std::uint8_t>(bytes.size()));
    putRaw<std::uint16_t>(out, kQeThreadAnsiCodePage);
    out.insert(out.end(), bytes.begin(), bytes.end());
  } else {
    const int n = std::min(text.length(), 0xFFFF);
    putRaw<std::uint16_t>(out, static_cast<std::uint16_t>(n));
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.c_str());
    out.insert(out.end(), p, p + 2 * n);
  }
}

// Without a database the value of a default handle is put, so the item keeps its eight bytes
// though the name is lost. Decoding goes the other way through layerNameOf.
void putXDataLayer(std::vector<std::uint8_t>& out, const QeString& name, bool classic, QeDbDatabase* db) {
  // The store keeps the layer's handle; the chain its name.
  QeDbHandle handle;
  if (db) {
    const QeDbObjectId layer = db->layerIdByName(name);
    handle = layer.handle();
  }
  putHandle(out, handle.value(), classic);
}

void putXDataPoint(std::vector<std::uint8_t>& out, const QeGePoint3d& p) {
  putRaw(out, p.x);
  putRaw(out, p.y);
  putRaw(out, p.z);
}

// The item of `code` the filer has just read, encoded from its value as
// qedbEncodeXDataItem encodes the result buffer readRb makes of it: making
// and dropping that buffer cost more than the item. False (nothing put)
// for the kinds that go through the buffer, which parses them.
bool encodeXDataItemRead(QeDbDxfFiler* filer, int code, bool classic, std::vector<std::uint8_t>& out,
                         QeDbDatabase* db) {
  // The subtraction is not checked here: the caller has to have passed the code through
  // isXDataCode first.
  const auto put = [&] { out.push_back(static_cast<std::uint8_t>(code - kXDataCodeFirst)); };
  // The value is read before anything is put: a value that raises leaves
  // the bytes as they were.
  const auto putValue = [&](auto value) {
    put();
    putRaw(out, value);
    return true;
  };
  switch (groupCodeValueType(code)) {
    case DxfValueType::String:
    case DxfValueType::Name: {
      const QeString text = filer->rdStringValue();
      put();
      putXDataText(out, code, text, classic);
      return true;
    }
    case DxfValueType::LayerName: {
      const QeString name = filer->rdStringValue();
      put();
      putXDataLayer(out, name, classic, db);
      return true;
    }
    case DxfValueType::Point: {
      const QeGePoint3d p = filer->rdPoint3d();
      put();
      putXDataPoint(out, p);
      return true;
    }
    case DxfValueType::Double:
      return putValue(filer->rdDouble());
    case DxfValueType::Angle:
      return putValue(filer->rdAngle());
    case DxfValueType::Int16:
      return putValue(filer->rdInt16());
    case DxfValueType::Int32:
      return putValue(filer->rdInt32());
    default:
      // Handles and binary chunks get here with nothing read from the filer and nothing put.
      // qedbReadXDataDxf depends on both when it pushes the item back and reads it again with
      // readRb.
      return false;
  }
}
}  // namespace

// Appends to out, so a block is built by one call per buffer. The code is tested before the first
// byte is put, and a foreign code raises with out unchanged. The size of the growing block is not
// tested here; that is left to the callers and to writeBlock. The layout asked for must be that of
// the store the items go into.
void qedbEncodeXDataItem(const QeResBuf* rb, bool classic, std::vector<std::uint8_t>& out, QeDbDatabase* db) {
  const int code = rb->restype();
  if (!isXDataCode(code)) invalidGroupCode();
  out.push_back(static_cast<std::uint8_t>(code - kXDataCodeFirst));
  switch (groupCodeValueType(code)) {
    case DxfValueType::String:
    case DxfValueType::Name:
      putXDataText(out, code, rb->getString(), classic);
      break;
    case DxfValueType::LayerName:
      putXDataLayer(out, rb->getString(), classic, db);
      break;
    case DxfValueType::Handle:
      putHandle(out, rb->getHandle().value(), classic);
      break;
    case DxfValueType::BinaryChunk: {
      // An item holds 255 bytes: longer data goes on in items of the same
      // code rather than being cut.
      const QeBinaryData& chunk = rb->getBinaryChunk();
      std::size_t at = 0;
      // The body runs at least once, so an empty chunk still gives one item of length 0. For 600
      // bytes the lengths are 255, 255 and 90: at is 0, 255 and 510, and the last two rounds put
      // their own code byte because the one above serves only the first.
      do {
        if (at) out.push_back(static_cast<std::uint8_t>(code - kXDataCodeFirst));
        const std::size_t n = std::min<std::size_t>(chunk.size() - at, 255);
        out.push_back(static_cast<std::uint8_t>(n));
        if (n) out.insert(out.end(), chunk.data() + at, chunk.data() + at + n);
        at += n;
      } while (at < chunk.size());
      break;
    }
    case DxfValueType::Point:
      putXDataPoint(out, rb->getPoint3d());
      break;
    case DxfValueType::Double:
    case DxfValueType::Angle:
      putRaw(out, rb->getDouble());
      break;
    case DxfValueType::Int16:
      putRaw(out, rb->getInt16());
      break;
    case DxfValueType::Int32:
      putRaw(out, rb->getInt32());
      break;
    default:
      invalidGroupCode();
  }
}

namespace {

// Only a live layer names a layer item: a handle left pointing at an erased
// layer or at another kind of record gives no name rather than a wrong one.
QeString layerNameOf(const QeDbObjectId& id) {
  QeDbObjectPtr object;
  if (id.isNull() || id.openObject(object, QeDb::kForRead) != 0) return QeString();
  const QeRxClass* cls = object->classDescriptor();
  if (!cls || !cls->inheritsFrom(QeDbLayerTableRecord::desc())) return QeString();
  return static_cast<const QeDbSymbolTableRecord*>(object.get())->getName();
}

}  // namespace

QeResBufPtr qedbDecodeXDataItem(const std::uint8_t* item, std::size_t size, bool classic, QeDbDatabase* db) {
  // Called for its checks only: it raises on an unknown code or an item longer than size, so the
  // reads below stay within the item.
  qedbXDataItemSize(item, size, classic);
  const int code = kXDataCodeFirst + item[0];
  QeResBufPtr rb = QeResBuf::newWithRestype(code);
  const std::uint8_t* v = item + 1;
  switch (groupCodeValueType(code)) {
    case DxfValueType::String:
    case DxfValueType::Name:
      if (code == 1002) {
        rb->setString(v[0] == kXDataCloseBrace ? QeString(u"}") : QeString(u"{"));
      } else if (classic) {
        const int n = v[0];
        // The code page lies right behind the length byte; a stored 0 means none was given, and
        // the thread's is used instead.
        const int codePage = getRaw<std::uint16_t>(v + 1);
        rb->setString(QeString(reinterpret_cast<const char*>(v + 3), n, codePage ? codePage : kQeThreadAnsiCodePage));
      } else {
        const int n = getRaw<std::uint16_t>(v);
        std::u16string text(static_cast<size_t>(n), u'\0');
        std::memcpy(text.data(), v + 2, 2 * static_cast<size_t>(n));
        // A terminator some writers store is no character of the text.
        if (!text.empty() && text.back() == u'\0') text.pop_back();
        rb->setString(QeString(std::u16string_view(text)));
      }
      break;
    case DxfValueType::LayerName: {
      const QeDbHandle handle(handleAt(v, classic));
      QeString name;
      // The name stays empty without a database, for a null handle and for a handle that no longer
      // leads to a live layer. The DXF writer takes an empty name as the sign to leave the item
      // out.
      if (db && !handle.isNull()) name = layerNameOf(db->objectIdOfHandle(handle));
      rb->setString(name);
      break;
    }
    case DxfValueType::Handle:
      rb->setHandle(QeDbHandle(handleAt(v, classic)));
      break;
    case DxfValueType::BinaryChunk:
      rb->setBinaryChunk(QeBinaryData(v + 1, v[0]));
      break;
    case DxfValueType::Point:
      rb->setPoint3d(QeGePoint3d(getRaw<double>(v), getRaw<double>(v + 8), getRaw<double>(v + 16)));
      break;
    case DxfValueType::Double:
    case DxfValueType::Angle:
      rb->setDouble(getRaw<double>(v));
      break;
    case DxfValueType::Int16:
      rb->setInt16(getRaw<std::int16_t>(v));
      break;
    case DxfValueType::Int32:
      rb->setInt32(getRaw<std::int32_t>(v));
      break;
    default:
      invalidGroupCode();
  }
  return rb;
}

// ---------------------------------------------------------------------------
// Store

QeString QeDbXDataStore::nameOf(const QeDbObjectId& appId) { return qedbSymbolTableRecordName(appId); }

// Reads the block at pos and moves pos to the next one. With eight-byte pointers an id block at 0
// with 6 bytes of data has dataPos 10 and leaves pos at 16; a block headed by the name "APP" has
// dataPos 7 and ends at 13. False means the end or a truncated block alike; pos then stays, and
// entry may be half filled and is not to be used.
bool QeDbXDataStore::nextBlock(std::size_t& pos, Entry& entry) const {
  if (pos >= bytes.size()) return false;
  entry = Entry();
  entry.blockPos = pos;
  std::size_t p = pos;
  if (storesIds) {
    if (p + sizeof(std::uintptr_t) > bytes.size()) return false;
    entry.appId = QeDbObjectId(reinterpret_cast<QeDbStub*>(getRaw<std::uintptr_t>(bytes.data() + p)));
    p += sizeof(std::uintptr_t);
  } else {
    if (p + 2 > bytes.size()) return false;
    const std::size_t n = getRaw<std::uint16_t>(bytes.data() + p);
    p += 2;
    if (p + n > bytes.size()) return false;
    entry.appName = QeString::fromUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data() + p), n));
    p += n;
  }
  if (p + 2 > bytes.size()) return false;
  entry.dataSize = getRaw<std::uint16_t>(bytes.data() + p);
  p += 2;
  if (p + entry.dataSize > bytes.size()) return false;
  entry.dataPos = p;
  pos = p + entry.dataSize;
  // In the id layout the name is looked up in the application's record on every call, so a renamed
  // application is seen at once, but a search through the blocks costs one lookup for each block
  // passed. Doing it last spares the lookup for a truncated block.
  if (storesIds) entry.appName = nameOf(entry.appId);
  return true;
}

// Gives bytes.size() when no block has the name, which is just the position at which writeBlock
// appends, so the result can be passed on untested. Names are compared without regard to case.
std::size_t QeDbXDataStore::findBlockPosition(const QeString& name) const {
  std::size_t pos = 0;
  Entry entry;
  while (true) {
    const std::size_t at = pos;
    if (!nextBlock(pos, entry)) return bytes.size();
    if (QeCompareNoCase(entry.appName.c_str(), name.c_str()) == 0) return at;
  }
}

bool QeDbXDataStore::findBlock(const QeString& name, Entry& entry) const {
  // The entry the search read is the answer: reading it again would look
  // its application's name up a second time.
  std::size_t pos = 0;
  while (nextBlock(pos, entry))
    if (QeCompareNoCase(entry.appName.c_str(), name.c_str()) == 0) return true;
  return false;
}

// The size covers the head as well as the data, so it is the distance to the next block; an
// unreadable block gives 0.
std::size_t QeDbXDataStore::blockSize(std::size_t pos) const {
  std::size_t p = pos;
  Entry entry;
  if (!nextBlock(p, entry)) return 0;
  return p - pos;
}

// Puts a block at pos, replacing the one that starts there; pos at or past the end appends, and
// empty items just remove the old block. In a store with ids a null appId is looked up by name, in
// one with names an empty name is taken from appId, and failing both it raises eQeInvalidRegApp.
// Replacing can shift what follows, so positions found earlier beyond pos no longer hold.
void QeDbXDataStore::writeBlock(std::size_t pos, const QeString& name, QeDbObjectId appId,
                                const std::vector<std::uint8_t>& items, QeDbDatabase* db) {
  const std::size_t oldSize = pos < bytes.size() ? blockSize(pos) : 0;
  // The block goes straight to the end of the store when it is appended,
  // else it is made aside and put in the old one's place.
  const bool appending = pos >= bytes.size();
  std::vector<std::uint8_t> aside;
  std::vector<std::uint8_t>& block = appending ? bytes : aside;
  const std::size_t start = block.size();
  if (!items.empty()) {
    if (storesIds) {
      if (appId.isNull() && db) appId = qedbRegAppId(db, name);
      if (appId.isNull()) throw QeError(eQeInvalidRegApp);
      // Tested before block grows, as block may be the store's own bytes: raising later would
      // leave a partial block at the end. The size field has 16 bits, so 65535 bytes is the most a
      // block can hold.
      if (items.size() > 0xFFFF) throw QeError(eQeXDataSizeExceeded);
      block.resize(start + sizeof(std::uintptr_t) + 2 + items.size());
      const std::uintptr_t stub = reinterpret_cast<std::uintptr_t>(appId.stub());
      const auto size = static_cast<std::uint16_t>(items.size());
      std::memcpy(block.data() + start, &stub, sizeof stub);
      std::memcpy(block.data() + start + sizeof stub, &size, 2);
      std::memcpy(block.data() + start + sizeof stub + 2, items.data(), items.size());
    } else {
      QeString appName = name;
      if (appName.isEmpty() && !appId.isNull()) appName = nameOf(appId);
      if (appName.isEmpty()) throw QeError(eQeInvalidRegApp);
      const std::string utf8 = appName.toUtf8();
      if (items.size() > 0xFFFF) throw QeError(eQeXDataSizeExceeded);
      putRaw<std::uint16_t>(block, static_cast<std::uint16_t>(utf8.size()));
      block.insert(block.end(), utf8.begin(), utf8.end());
      putRaw<std::uint16_t>(block, static_cast<std::uint16_t>(items.size()));
      block.insert(block.end(), items.begin(), items.end());
    }
  }
  if (appending) return;
  // Reached only with the new block complete in aside, so the errors raised above leave the old
  // block in place.
  bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
              bytes.begin() + static_cast<std::ptrdiff_t>(pos + oldSize));
  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(pos), block.begin(), block.end());
}

// Rewrites the items in the other text layout by decoding and encoding each. Going to classic cuts
// texts to 255 bytes. Going from it makes them longer: 255 ASCII characters take 259 bytes before
// and 513 after, so a large block can pass 65535 bytes and raise eQeXDataSizeExceeded.
void QeDbXDataStore::convertLayout(bool toClassic, QeDbDatabase* db) {
  if (classic == toClassic) return;
  QeDbXDataStore converted;
  converted.storesIds = storesIds;
  converted.classic = toClassic;
  std::size_t pos = 0;
  Entry entry;
  while (nextBlock(pos, entry)) {
    std::vector<std::uint8_t> items;
    std::size_t p = entry.dataPos;
    const std::size_t end = entry.dataPos + entry.dataSize;
    while (p < end) {
      const std::size_t n = qedbXDataItemSize(bytes.data() + p, end - p, classic);
      QeResBufPtr rb = qedbDecodeXDataItem(bytes.data() + p, n, classic, db);
      // Layer references are kept as handles whatever the layout.
      if (rb->restype() == 1003) {
        items.push_back(bytes[p]);
        items.insert(items.end(), bytes.begin() + static_cast<std::ptrdiff_t>(p + 1),
                     bytes.begin() + static_cast<std::ptrdiff_t>(p + n));
      } else {
        qedbEncodeXDataItem(rb.get(), toClassic, items, db);
      }
      p += n;
    }
    // Appending keeps the order of the blocks. One without items leaves nothing behind, as
    // writeBlock puts no head for empty items.
    converted.writeBlock(converted.bytes.size(), entry.appName, entry.appId, items, db);
  }
  // The store changes only here, after the last block has been converted, so an item that raises
  // leaves both bytes and flag as they were.
  bytes.swap(converted.bytes);
  classic = toClassic;
}

void qedbWriteXDataItemDxf(const std::uint8_t* item, std::size_t size, bool classic, QeDbDatabase* db,
                           QeDbDxfFiler* filer) {
  QeResBufPtr rb = qedbDecodeXDataItem(item, size, classic, db);
  // A layer that has no name any more is passed over, since the file would otherwise carry an
  // empty layer name.
  if (groupCodeValueType(rb->restype()) == DxfValueType::LayerName && rb->getString().isEmpty()) return;
  filer->writeRb(rb.get());
}

// A null result means the application is not registered, or that its table is missing or cannot be
// opened. Nothing is added here: callers that want the record made call addRegAppName and look it
// up again. Only a missing database raises.
QeDbObjectId qedbRegAppId(QeDbDatabase* db, const QeString& name) {
  if (!db) throw QeError(eQeNoDatabase);
  const QeDbObjectId tableId = db->regAppTableId();
  if (tableId.isNull()) return QeDbObjectId();
  QeDbObjectPtr object;
  if (tableId.openObject(object, QeDb::kForRead) != 0) return QeDbObjectId();
  QeSmartPtr<QeDbSymbolTable> table = QeSmartPtr<QeDbSymbolTable>::cast(object.get());
  return table ? table->getIdAt(name) : QeDbObjectId();
}

// ---------------------------------------------------------------------------
// Implementation operations

QeResBufPtr QeDbObjectImpl::xdataFor(const QeDbObject* object, const QeString& appName) const {
  const QeDbXDataStore* store = common().xdata;
  if (!store) return QeResBufPtr();
  QeDbDatabase* db = database();
  // Builds the chain for one block, with a 1001 buffer in front that is made from the block's head
  // and is not an item of the store. The tail is returned too, so that joining the chains of
  // several applications needs no walk to the end.
  auto chainOf = [&](const QeDbXDataStore::Entry& entry) {
    QeResBufPtr head = QeResBuf::newString(1001, entry.appName);
    QeResBufPtr tail = head;
    std::size_t p = entry.dataPos;
    const std::size_t end = entry.dataPos + entry.dataSize;
    while (p < end) {
      const std::size_t n = qedbXDataItemSize(store->bytes.data() + p, end - p, store->classic);
      QeResBufPtr rb = qedbDecodeXDataItem(store->bytes.data() + p, n, store->classic, db);
      tail->setNext(rb.get());
      tail = rb;
      p += n;
    }
    return std::make_pair(head, tail);
  };
  QeDbXDataStore::Entry entry;
  // An empty name asks for all applications, one chain after another in store order; a name that
  // has no block gives a null pointer.
  if (!appName.isEmpty()) {
    if (!store->findBlock(appName, entry)) return QeResBufPtr();
    return chainOf(entry).first;
  }
  QeResBufPtr head, tail;
  std::size_t pos = 0;
  while (store->nextBlock(pos, entry)) {
    auto chain = chainOf(entry);
    if (!head)
      head = chain.first;
    else
      tail->setNext(chain.first.get());
    tail = chain.second;
  }
  return head;
}

void QeDbObjectImpl::setExtendedData(QeDbObject* object, const QeResBuf* chain, int sizeLimit, bool idsAllowed) {
  auto startsApp = [idsAllowed](const QeResBuf* rb) {
    return rb->restype() == 1001 || (idsAllowed && rb->restype() == QeResBufCode::kObjectId);
  };
  // The first buffer must name an application, because items before it would belong to no block.
  // Record ids are accepted as names only for the chain an id filer brings.
  if (!chain || !startsApp(chain)) throw QeError_InvalidResBuf();
  QeDbDatabase* db = database();
  QeDbXDataStore*& store = common().xdata;
  if (!store) store = new QeDbXDataStore();
  // The kind of head may be chosen only while there are no blocks, since the flag describes the
  // bytes already stored. Without a database there are no records to point at, so names are kept.
  if (store->isEmpty()) store->storesIds = db != nullptr;
  const QeResBuf* rb = chain;
  while (rb) {
    QeString name;
    QeDbObjectId appId;
    if (rb->restype() == 1001) {
      name = rb->getString();
    } else {
      appId = rb->getObjectId(db);
      name = QeDbXDataStore::nameOf(appId);
    }
    // Encoding the items does not touch the store, so the position is still right when writeBlock
    // gets it.
    const std::size_t pos = store->findBlockPosition(name);
    std::vector<std::uint8_t> items;
    bool exceeded = false;
    rb = rb->nextPtr();
    for (; rb && !startsApp(rb); rb = rb->nextPtr()) {
      qedbEncodeXDataItem(rb, store->classic, items, db);
      // Tested after each item, so the loop stops at the first one that reaches the limit. With
      // the items cleared, writeBlock removes the application's old block as well, and the rest of
      // the chain is not looked at; applications stored before it stay.
      if (items.size() >= static_cast<std::size_t>(sizeLimit)) {
        warnObject(db, 123, objectId());  // "XData size exceeded"
        items.clear();
        exceeded = true;
        break;
      }
    }
    // An application followed by no items loses its block, which is how a caller deletes data.
    // With a database an unregistered name raises here, after the applications ahead of it in the
    // chain have been written.
    store->writeBlock(pos, name, appId, items, db);
    if (exceeded) break;
  }
  setFlags(kXDataModified);
  setModified(true);
}

void QeDbObjectImpl::writeXDataDxf(const QeDbObject* object, QeDbDxfFiler* filer) const {
  const QeDbXDataStore* store = common().xdata;
  if (!store) return;
  QeDbDatabase* db = database();
  std::size_t pos = 0;
  QeDbXDataStore::Entry entry;
  while (store->nextBlock(pos, entry)) {
    filer->wrString(1001, entry.appName);
    std::size_t p = entry.dataPos;
    const std::size_t end = entry.dataPos + entry.dataSize;
    // The try stands inside the loop over blocks because nextBlock has already moved pos past this
    // one: an item that does not decode ends its own block with a warning and the next application
    // is still written. The items before it are already out.
    try {
      while (p < end) {
        const std::size_t n = qedbXDataItemSize(store->bytes.data() + p, end - p, store->classic);
        qedbWriteXDataItemDxf(store->bytes.data() + p, n, store->classic, db, filer);
        p += n;
      }
    } catch (const QeError&) {
      warnObject(db, 67, objectId());  // "Invalid group code"
    }
  }
}

// Version 13 gives false, and 14 is the first to give true.
bool QeDbObjectImpl::hasXDataForVersion(int version, int) const { return common().xdata && version > QeDbVersion::kAC1006; }

// ---------------------------------------------------------------------------
// Object operations

QeResBufPtr QeDbObject::xdataFor(const QeString& appName) const {
  checkOpenForRead();
  return m_pImpl->xdataFor(this, appName);
}

void QeDbObject::setExtendedData(const QeResBuf* chain) {
  checkOpenForWrite(true, true);
  m_pImpl->setExtendedData(this, chain, static_cast<int>(kDefaultBlockLimit), false);
}

void QeDbObject::transformXData(const QeGeMatrix3d& m) {
  // Write access is asked for only once there is something to transform, so an object without
  // extended data passes when open for reading.
  checkOpenForRead();
  QeDbXDataStore* store = m_pImpl->common().xdata;
  if (!store || store->isEmpty()) return;
  checkOpenForWrite(true, true);
  constexpr double tol = 1e-10;
  const bool scaled = m(0, 0) > tol && m(1, 1) > tol && m(2, 2) > tol &&
                      (std::fabs(m(0, 0) - 1) > tol || std::fabs(m(1, 1) - 1) > tol || std::fabs(m(2, 2) - 1) > tol);
  // The first group also holds for the identity and a pure translation; vectors are then
  // transformed to no effect. A uniform scaling by 2 fails it, as 4 - 1 is not 0, and has no
  // off-diagonal terms, so it counts as scaled only.
  const bool rotated =
      (std::fabs(m(0, 0) - m(1, 1)) <= tol && std::fabs(m(0, 1) + m(1, 0)) <= tol && std::fabs(m(2, 0)) <= tol &&
       std::fabs(m(2, 1)) <= tol && std::fabs(m(0, 0) * m(0, 0) + m(1, 0) * m(1, 0) - 1) <= tol) ||
      m(1, 0) != 0 || m(0, 1) != 0;
  const bool mirrored = m.det() < -tol;
  const double factor = m.scale();
  std::size_t pos = 0;
  QeDbXDataStore::Entry entry;
  while (store->nextBlock(pos, entry)) {
    std::size_t p = entry.dataPos;
    const std::size_t end = entry.dataPos + entry.dataSize;
    while (p < end) {
      const std::size_t n = qedbXDataItemSize(store->bytes.data() + p, end - p, store->classic);
      const int code = kXDataCodeFirst + store->bytes[p];
      std::uint8_t* v = store->bytes.data() + p + 1;
      auto readPoint = [v]() { return QeGePoint3d(getRaw<double>(v), getRaw<double>(v + 8), getRaw<double>(v + 16)); };
      auto writePoint = [v](const QeGePoint3d& q) {
        std::memcpy(v, &q.x, 8);
        std::memcpy(v + 8, &q.y, 8);
        std::memcpy(v + 16, &q.z, 8);
      };
      // Values keep their size and are overwritten in place. A 1011 point is transformed whole, so
      // it moves with a translation, while 1012 and 1013 go as vectors and do not. A scaling alone
      // changes 1012 but leaves a 1013 direction as it is.
      if (code == 1011) {
        writePoint(readPoint().transformBy(m));
      } else if ((code == 1012 && (scaled || rotated || mirrored)) || (code == 1013 && (rotated || mirrored))) {
        QeGeVector3d vec = readPoint().asVector();
        vec.transformBy(m);
        writePoint(QeGePoint3d(vec.x, vec.y, vec.z));
      } else if ((code == 1041 || code == 1042) && (scaled || mirrored)) {
        // With a factor of 2 a stored 5 becomes 10, or -10 when the matrix also mirrors.
        double d = getRaw<double>(v) * factor;
        if (mirrored) d = -d;
        std::memcpy(v, &d, 8);
      }
      p += n;
    }
  }
}

// ---------------------------------------------------------------------------
// DWG form

namespace {
// What each record of the chain an id filer carries holds.
constexpr std::int8_t kXDataChainItem = 0;
constexpr std::int8_t kXDataChainApp = 1;
constexpr std::int8_t kXDataChainLayer = 2;

bool isRawFiler(int type) {
  return type == QeDbFilerType::kCopy || type == QeDbFilerType::kUndo || type == QeDbFilerType::kPage ||
         type == QeDbFilerType::kDeepClone;
}

// Takes one of three ways: with an audit the problem is printed and counted as found and fixed
// together; else a nonzero warning goes out by its number; else a text is put together from the
// object, value and validation, in which fix does not appear.
void reportXDataProblem(QeDbObject* object, QeDbDatabase* db, QeAuditInfo* audit, const QeString& value,
                        const QeString& validation, const QeString& fix, int warning) {
  if (audit) {
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
    audit->printErrorForObject(object, value, validation, fix);
  } else if (warning) {
    warnObject(db, warning, QeDbObjectId(object->impl()->stub()));
  } else {
    QeString text = auditObjectText(object);
    text += u": ";
    text += value;
    text += u" ";
    text += validation;
    warnText(db, text);
  }
}
}  // namespace

void qedbWriteXDataDwg(const QeDbObject* object, QeDbDwgFiler* filer) {
  QeDbXDataStore* store = storeOf(object);
  QeDbDatabase* db = object->impl()->database();
  const int type = filer->filerType();
  // The order is presence, storesIds, classic, byte count, bytes, and the raw branch of
  // qedbReadXDataDwg has to match it. Blocks may hold record pointers of this process, so the
  // bytes mean nothing outside it.
  if (isRawFiler(type)) {
    // In-process copy: the store as it is.
    filer->wrBool(store != nullptr);
    if (!store) return;
    filer->wrBool(store->storesIds);
    filer->wrBool(store->classic);
    filer->wrInt32(static_cast<std::int32_t>(store->bytes.size()));
    if (!store->bytes.empty()) filer->wrBytes(store->bytes.data(), static_cast<std::uint32_t>(store->bytes.size()));
    return;
  }
  if (type == QeDbFilerType::kIdXlate || type == QeDbFilerType::kIdFiler) {
    // A chain whose applications and layers are named by their record ids,
    // so that a translation takes them to the destination's records. A
    // clone not yet translated still holds its source's layer handles.
    QeResBufPtr chain = object->impl()->xdataFor(object, QeString());
    QeDbDatabase* handleDb = object->isUntranslatedClone() && filer->database() ? filer->database() : db;
    // Layer ids are collected in a walk of their own because the chain carries only names. Both
    // run over the store from front to back, so the nth 1003 buffer of the chain belongs to
    // layers[n].
    std::vector<QeDbObjectId> layers;
    if (store) {
      std::size_t pos = 0;
      QeDbXDataStore::Entry entry;
      while (store->nextBlock(pos, entry))
        for (std::size_t p = entry.dataPos, end = entry.dataPos + entry.dataSize; p < end;) {
          const std::size_t n = qedbXDataItemSize(store->bytes.data() + p, end - p, store->classic);
          if (kXDataCodeFirst + store->bytes[p] == 1003) {
            const QeDbHandle handle(handleAt(store->bytes.data() + p + 1, store->classic));
            layers.push_back(handleDb && !handle.isNull() ? handleDb->objectIdOfHandle(handle) : QeDbObjectId());
          }
          p += n;
        }
    }
    // Each record is led by true and a kind byte, and a final false ends the list; an object
    // without data writes that false alone.
    std::size_t layer = 0;
    for (QeResBuf* rb = chain.get(); rb; rb = rb->nextPtr()) {
      filer->wrBool(true);
      const int code = rb->restype();
      if (code == 1001) {
        filer->wrInt8(kXDataChainApp);
        filer->wrHardPointerId(db ? qedbRegAppId(db, rb->getString()) : QeDbObjectId());
      } else if (code == 1003 && layer < layers.size()) {
        filer->wrInt8(kXDataChainLayer);
        filer->wrHardPointerId(layers[layer++]);
      } else {
        filer->wrInt8(kXDataChainItem);
        qedbWriteResBuf(filer, rb);
      }
    }
    filer->wrBool(false);
    return;
  }
  // A wblock clone copies through its filer too: its xdata go in the DWG form.
  if (!store) {
    filer->wrInt16(0);
    return;
  }
  // Converts the object's own store, not a copy, so the object keeps this layout after the write.
  // Versions up to 25 take the classic texts, later ones the 16-bit texts, and the reader decides
  // by the same comparison.
  store->convertLayout(filer->dwgVersion() <= QeDbVersion::kAC1018, db);
  std::size_t pos = 0;
  QeDbXDataStore::Entry entry;
  while (store->nextBlock(pos, entry)) {
    QeDbObjectId appId = entry.appId;
    if (!store->storesIds && db) appId = qedbRegAppId(db, entry.appName);
    // A size of 0 is the mark that ends the list, so a block without data must not be written: the
    // reader would stop there and take its id for whatever comes next.
    if (appId.isNull() || entry.dataSize == 0) continue;
    // A layer the data name goes along into the other drawing, where the
    // translation finds it.
    if (type == QeDbFilerType::kWblockClone && db)
      for (std::size_t p = entry.dataPos, end = entry.dataPos + entry.dataSize; p < end;) {
        const std::size_t n = qedbXDataItemSize(store->bytes.data() + p, end - p, store->classic);
        if (kXDataCodeFirst + store->bytes[p] == 1003) {
          const QeDbHandle handle(handleAt(store->bytes.data() + p + 1, store->classic));
          if (!handle.isNull()) filer->addReference(db->objectIdOfHandle(handle), 1);
        }
        p += n;
      }
    // Sizes above 32767 go out negative and come back right through the reader's cast to 16
    // unsigned bits: 40000 is written as -25536 and read as 40000.
    filer->wrInt16(static_cast<std::int16_t>(entry.dataSize));
    filer->wrHardPointerId(appId);
    filer->wrBytes(store->bytes.data() + entry.dataPos, entry.dataSize);
  }
  filer->wrInt16(0);
}

void qedbReadXDataDwg(QeDbObject* object, QeDbDwgFiler* filer) {
  QeDbObjectImpl* impl = object->impl();
  QeDbXDataStore*& store = impl->common().xdata;
  QeDbDatabase* db = impl->database();
  const int type = filer->filerType();
  if (isRawFiler(type)) {
    delete store;
    store = nullptr;
    if (!filer->rdBool()) return;
    auto* fresh = new QeDbXDataStore();
    // The guard owns the new store until all its bytes are in: if a read raises, it is freed and
    // the object is left without data rather than with a broken store.
    std::unique_ptr<QeDbXDataStore> guard(fresh);
    fresh->storesIds = filer->rdBool();
    fresh->classic = filer->rdBool();
    const std::int32_t n = filer->rdInt32();
    const std::int64_t left = filer->bytesRemaining();
    // The count is compared with what the filer still has before memory is taken for it; a
    // negative bytesRemaining switches that comparison off.
    if (n < 0 || (left >= 0 && n > left)) throw QeError(eQeEndOfFile);
    fresh->bytes.resize(static_cast<std::size_t>(n));
    if (n) filer->rdBytes(fresh->bytes.data(), static_cast<std::uint32_t>(n));
    store = guard.release();
    return;
  }
  if (type == QeDbFilerType::kIdXlate || type == QeDbFilerType::kIdFiler) {
    delete store;
    store = nullptr;
    QeResBufPtr head, tail;
    while (filer->rdBool()) {
      QeResBufPtr rb;
      const int kind = filer->rdInt8();
      if (kind == kXDataChainApp) {
        rb = QeResBuf::newWithRestype(QeResBufCode::kObjectId);
        rb->setObjectId(filer->rdHardPointerId());
      } else if (kind == kXDataChainLayer) {
        const QeDbObjectId id = filer->rdHardPointerId();
        // The name is only a carrier: setExtendedData below looks it up in this object's database
        // and stores the handle found there.
        rb = QeResBuf::newString(1003, id.isNull() ? QeString() : qedbSymbolTableRecordName(id));
      } else {
        rb = qedbReadResBuf(filer);
      }
      if (!head)
        head = rb;
      else
        tail->setNext(rb.get());
      tail = rb;
    }
    // The limit here is the most a size field can hold, not the 16384 of the public call, so
    // larger blocks that a file brought in survive the translation.
    if (head) impl->setExtendedData(object, head.get(), 0xFFFF, true);
    return;
  }
  std::uint16_t size = static_cast<std::uint16_t>(filer->rdInt16());
  if (size == 0) {
    delete store;
    store = nullptr;
    return;
  }
  if (!store) store = new QeDbXDataStore();
  // The store is emptied but kept, and its flags are set before the first block arrives, since
  // writeBlock builds heads by storesIds and the items come in the layout of the filer's version.
  store->bytes.clear();
  store->storesIds = true;
  store->classic = filer->dwgVersion() <= QeDbVersion::kAC1018;
  // A recover's audit takes what a file's data lacked, as the other findings
  // of the load.
  QeDbFilerController* controller = type == QeDbFilerType::kFile ? filer->controller() : nullptr;
  QeAuditInfo* audit = controller ? controller->auditInfo() : nullptr;
  std::vector<std::uint8_t> items;
  while (size != 0) {
    QeDbObjectId appId = filer->rdHardPointerId();
    if (type == QeDbFilerType::kFile && db && (appId.isNull() || !appId.isValid())) {
      // The application's record is missing: one is made under a name from
      // the handle, so that the data stay attached to something.
      QeString name(u"_APP");
      name += appId.handle().toString();
      int done = 515;  // "Created"
      try {
        // Looked up first, because an earlier block with the same handle may have led to the
        // record being made already.
        if (qedbRegAppId(db, name).isNull()) db->addRegAppName(name);
        appId = qedbRegAppId(db, name);
      } catch (const QeError&) {
        // A recover may have lost the applications' table too: those data
        // go, the object stays.
        appId = QeDbObjectId();
        done = 516;  // "Removed"
      }
      reportXDataProblem(object, db, audit, qedbFormatMessage(db, 539, name.c_str()), qedbFormatMessage(db, 497),
                         qedbFormatMessage(db, done), 0);
    }
    const std::int64_t left = filer->bytesRemaining();
    if (left >= 0 && size > left) throw QeError(eQeEndOfFile);
    items.resize(size);
    // The bytes are read even if the block is then dropped for its size or for want of an
    // application; otherwise the next size would be read from the middle of this data.
    filer->rdBytes(items.data(), size);
    if (type == QeDbFilerType::kFile && size >= kFileBlockLimit) {
      reportXDataProblem(object, db, audit, qedbFormatMessage(db, 542, int(size)),
                         qedbFormatMessage(db, 496, int(kFileBlockLimit)), qedbFormatMessage(db, 516), 123);
    } else if (!appId.isNull()) {
      // A later block of an application already read replaces it; the first
      // block has nothing to replace.
      const std::size_t at =
          store->isEmpty() ? 0 : store->findBlockPosition(QeDbXDataStore::nameOf(appId));
      store->writeBlock(at, QeString(), appId, items, db);
    }
    size = static_cast<std::uint16_t>(filer->rdInt16());
  }
  if (store->isEmpty()) {
    delete store;
    store = nullptr;
  }
}

// ---------------------------------------------------------------------------
// DXF form

void qedbReadXDataDxf(QeDbObject* object, QeDbDxfFiler* filer, bool clear) {
  QeDbObjectImpl* impl = object->impl();
  QeDbXDataStore*& store = impl->common().xdata;
  QeDbDatabase* db = impl->database();
  // Only the bytes go; storesIds is chosen again below when the first application is read into the
  // empty store.
  if (clear && store) {
    store->bytes.clear();
    store->classic = false;
  }
  const int type = filer->filerType();
  QeAuditInfo* audit = filer->auditInfo();
  if (type != QeDbFilerType::kBag) {
    // Groups of a file's record its class left are values of the file
    // lost: said, as a DWG object's unread bits are; a class's section
    // among them (its marker) leaves the object short of what makes it.
    int unread = 0;
    int firstCode = 0;
    bool section = false;
    const auto sayUnread = [&] {
      if (type != QeDbFilerType::kFile) return;
      const QeString what = QeString::fromUtf8(std::to_string(unread) + " group(s) left unread, the first of code " +
                                               std::to_string(firstCode));
      if (audit) {
        // A recover's audit takes it, as every other finding of the load.
        audit->addErrorsFound(1);
        audit->addErrorsFixed(1);
        audit->printErrorForObject(object, what, qedbFormatMessage(db, 497), qedbFormatMessage(db, 516));
        return;
      }
      QeString text = object->classDescriptor()->className();
      text += u" ";
      text += auditIdText(object->objectId());
      text += u": ";
      text += what;
      qedbLoadWarning(db ? db->appServices() : nullptr, text,
                      section ? QeDbWarningLoss::kMayLoseObjects : QeDbWarningLoss::kNothingLost);
    };
    // Passes over groups until 1001 opens the extended data or 0 starts the next record. Both are
    // pushed back, as the loop below and the caller expect to read them. A bag filer skips this
    // and must already stand at its 1001.
    for (;;) {
      if (filer->atEOF()) {
        if (unread > 0) sayUnread();
        return;
      }
      const int code = filer->nextItem();
      if (code == 1001 || code == 0) {
        filer->pushBackItem();
        if (unread > 0) sayUnread();
        if (code == 0) return;
        break;
      }
      if (unread == 0) firstCode = code;
      unread += qedbDxfItemGroups(filer);
      section = section || code == 100;
    }
  }
  for (;;) {
    if (filer->atEOF()) break;
    int code = filer->nextItem();
    if (code != 1001) {
      filer->pushBackItem();
      break;
    }
    const QeString name = filer->rdStringValue();
    // The application's record as found here is the one the block takes.
    const QeDbObjectId appId = db && !db->regAppTableId().isNull() ? qedbRegAppId(db, name) : QeDbObjectId();
    if (db && !db->regAppTableId().isNull() && appId.isNull()) {
      // A missing application is added (in every mode: dropping the object
      // for a common defect of DXF files would lose far more).
      db->addRegAppName(name);
      if (audit) {
        audit->addErrorsFound(1);
        audit->addErrorsFixed(1);
        audit->printErrorForObject(object, qedbFormatMessage(db, 539, name.c_str()), qedbFormatMessage(db, 497),
                                   qedbFormatMessage(db, 515));
      } else {
        warnObject(db, 126, QeDbObjectId(impl->stub()));
      }
    }
    if (!store) store = new QeDbXDataStore();
    if (store->isEmpty()) {
      store->storesIds = db != nullptr && !db->regAppTableId().isNull();
      store->classic = false;
    }
    std::vector<std::uint8_t> items;
    for (;;) {
      if (filer->atEOF()) break;
      code = filer->nextItem();
      // Any of these ends the block and is pushed back for the outer loop or the caller. In a bag
      // a code below 1000 ends it as well, whereas elsewhere such a code is reported as invalid
      // and passed over.
      if (code == 1001 || code == 0 || (type == QeDbFilerType::kBag && code < 1000)) {
        filer->pushBackItem();
        break;
      }
      if (!isXDataCode(code)) {
        if (audit) {
          audit->addErrorsFound(1);
          audit->addErrorsFixed(1);
          audit->printErrorForObject(object, qedbFormatMessage(db, 541, code), qedbFormatMessage(db, 497),
                                     qedbFormatMessage(db, 516));
        } else {
          warnObject(db, 67, QeDbObjectId(impl->stub()));
        }
        continue;
      }
      // The quick way takes most kinds straight from the filer. Where it declines, the item is
      // still unread, so it can be pushed back and parsed through a result buffer.
      if (encodeXDataItemRead(filer, code, store->classic, items, db)) continue;
      filer->pushBackItem();
      QeResBufPtr rb = filer->readRb();
      qedbEncodeXDataItem(rb.get(), store->classic, items, db);
    }
    if (items.size() >= kFileBlockLimit) {
      if (audit) {
        audit->addErrorsFound(1);
        audit->addErrorsFixed(1);
        audit->printErrorForObject(object, qedbFormatMessage(db, 542, int(items.size())),
                                   qedbFormatMessage(db, 496, int(kFileBlockLimit)), qedbFormatMessage(db, 516));
      } else {
        warnObject(db, 123, QeDbObjectId(impl->stub()));
      }
      // Drops only this application's new block; the filer already stands at the next 1001 or past
      // the data, so reading goes on.
      continue;
    }
    // The position is looked up only now. An application named twice keeps its later block, and a
    // later one without items removes the earlier.
    store->writeBlock(store->findBlockPosition(name), name, appId, items, db);
  }
  if (store && store->isEmpty()) {
    delete store;
    store = nullptr;
  }
}

// ---------------------------------------------------------------------------
// Audit

void QeDbObjectImpl::auditXData(QeDbObject* object, QeAuditInfo* audit) {
  QeDbXDataStore* store = common().xdata;
  if (!store || !audit) return;
  QeDbDatabase* db = database();
  const bool fixing = audit->isFixing();
  int found = 0;
  // Findings are counted here and handed to the audit as one sum at the end.
  auto report = [&](const QeString& value, const QeString& validation, const QeString& fix) {
    ++found;
    audit->printErrorForObject(object, value, validation, fix);
  };
  std::size_t pos = 0;
  QeDbXDataStore::Entry entry;
  // Blocks to drop are noted by position and removed after the walk: erasing during it would shift
  // the block that pos already points to.
  std::set<std::size_t> removeBlocks;
  while (true) {
    const std::size_t blockPos = pos;
    if (!store->nextBlock(pos, entry)) break;
    // 1. The application.
    QeDbObjectId appId = store->storesIds ? entry.appId : (db ? qedbRegAppId(db, entry.appName) : QeDbObjectId());
    QeString appName = entry.appName;
    if (appName.isEmpty() && !appId.isNull()) appName = auditIdText(appId);
    // The last test takes the record's name back through the table and wants the same id, which
    // catches an id whose record is not the one registered under that name.
    const bool appValid =
        !appId.isNull() && db && !appId.isErased() && qedbRegAppId(db, QeDbXDataStore::nameOf(appId)) == appId;
    if (!appValid && db) {
      report(qedbFormatMessage(db, 539, appName.c_str()), qedbFormatMessage(db, 497), qedbFormatMessage(db, 515));
      if (fixing) {
        // Three repairs, in order: an erased record is brought back, a missing one is added under
        // the block's name, and a block with neither goes.
        if (store->storesIds && !appId.isNull() && appId.isErased()) {
          QeDbObjectPtr record;
          if (appId.openObject(record, QeDb::kForWrite, true) == 0) record->setErased(false);
        } else if (!entry.appName.isEmpty()) {
          db->addRegAppName(entry.appName);
          const QeDbObjectId created = qedbRegAppId(db, entry.appName);
          // The id at the head has a fixed width, so overwriting it moves nothing and the
          // positions in hand stay good.
          if (store->storesIds && !created.isNull())
            std::memcpy(store->bytes.data() + blockPos, &created, sizeof(std::uintptr_t));
        } else {
          removeBlocks.insert(blockPos);
        }
      }
    }
    // 2. The items.
    int depth = 0;
    bool removeBlock = false;
    std::size_t p = entry.dataPos;
    const std::size_t end = entry.dataPos + entry.dataSize;
    while (p < end) {
      std::size_t n = 0;
      try {
        n = qedbXDataItemSize(store->bytes.data() + p, end - p, store->classic);
      } catch (const QeError&) {
        report(qedbFormatMessage(db, 541, kXDataCodeFirst + store->bytes[p]), qedbFormatMessage(db, 497),
               qedbFormatMessage(db, 516));
        // Without this item's size the items behind it cannot be found, so the whole block is
        // given up.
        removeBlock = true;
        break;
      }
      const int code = kXDataCodeFirst + store->bytes[p];
      std::uint8_t* v = store->bytes.data() + p + 1;
      if (code == 1002) {
        depth += v[0] == kXDataCloseBrace ? -1 : 1;
        if (depth < 0) {
          report(qedbFormatMessage(db, 545), qedbFormatMessage(db, 497), qedbFormatMessage(db, 516));
          removeBlock = true;
          break;
        }
      } else if (code >= 1020 && code <= 1059) {
        const double d = getRaw<double>(v);
        // Written as a negated comparison so that NaN, for which every comparison is false, is
        // caught along with infinities and huge values.
        if (!(std::fabs(d) < 1e100)) {
          report(qedbFormatMessage(db, 544, code, d), qedbFormatMessage(db, 497), qedbFormatMessage(db, 502, 0.0));
          if (fixing) std::memset(v, 0, 8);
        }
      } else if (code >= 1010 && code <= 1013) {
        double c[3];
        std::memcpy(c, v, 24);
        if (!(std::fabs(c[0]) < 1e100) || !(std::fabs(c[1]) < 1e100) || !(std::fabs(c[2]) < 1e100)) {
          report(qedbFormatMessage(db, 543, code, c[0], c[1], c[2]), qedbFormatMessage(db, 497),
                 qedbFormatMessage(db, 502, 0.0));
          // Only the bad coordinates are zeroed: (5, NaN, 2) becomes (5, 0, 2).
          if (fixing)
            for (int i = 0; i < 3; ++i)
              if (!(std::fabs(c[i]) < 1e100)) std::memset(v + 8 * i, 0, 8);
        }
      } else if (code == 1003 || code == 1005) {
        const QeDbHandle handle(handleAt(v, store->classic));
        if (!handle.isNull() && db) {
          QeDbObjectPtr target;
          if (db->objectIdOfHandle(handle).openObject(target, QeDb::kForRead, true) != 0) {
            report(qedbFormatMessage(db, 540, handle.toString().c_str()), qedbFormatMessage(db, 497),
                   qedbFormatMessage(db, 513));
            // Zero bytes read back as handle 0, which the test above passes over, so the item
            // keeps its place and a further audit does not report it.
            if (fixing) std::memset(v, 0, 8);
          }
        }
      }
      p += n;
    }
    if (!removeBlock && depth != 0) {
      report(qedbFormatMessage(db, 545), qedbFormatMessage(db, 497), qedbFormatMessage(db, 516));
      removeBlock = true;
    }
    if (removeBlock && fixing) removeBlocks.insert(blockPos);
  }
  // Removal goes from the highest position down, so that erasing one block leaves the positions
  // still to come unchanged.
  if (fixing)
    for (auto it = removeBlocks.rbegin(); it != removeBlocks.rend(); ++it)
      store->writeBlock(*it, QeString(), QeDbObjectId(), {}, db);
  audit->addErrorsFound(found);
  if (fixing) audit->addErrorsFixed(found);
}
