/*
 * Defines the OLE frame entities and the counter that numbers new OLE2 frames, and reads, writes
 * and draws those frames. The item data has one layout for DWG and DXF: writeItem builds it,
 * readItem takes it apart in the same order, and small stream classes adapt it to each filer. Both
 * readers check the declared length before touching the item and hand failures to itemReadFailed.
 * After a successful read the database counter is lifted to the frame's item number if it lags
 * behind. New frames take their number from that same counter when they are first closed.
 */
#include "database/entities/ole/QeDbOleFrame.h"

#include "database/entities/ole/QeDbVbaProject.h"

#include <algorithm>
#include <cstring>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbDictionaryVars.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/core/QeResBuf.h"
#include "geometry/QeGeExtents3d.h"
#include "geometry/QeGeMatrix3d.h"
#include "graphics/gi/QeGiContext.h"
#include "graphics/gi/QeGiViewportDraw.h"
#include "graphics/gi/QeGiWorldDraw.h"
#include "kernel/QeRxClass.h"

namespace {

QeRxObjectPtr makeOleFrame() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbOleFrame, QeDbOleFrameImpl>::createInstance());
}
QeRxObjectPtr makeOle2Frame() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbOle2Frame, QeDbOle2FrameImpl>::createInstance());
}


// ---------------------------------------------------------------------------
// Little-endian values on a stream

void put16(QeStreamBuf& s, std::uint16_t v) {
  const std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
  s.writeBytes(b, 2);
}
void put32(QeStreamBuf& s, std::uint32_t v) {
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                             static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
  s.writeBytes(b, 4);
}
void putDouble(QeStreamBuf& s, double d) {
  std::uint64_t bits;
  // The copy takes the bit pattern of the double, so the value comes back exactly, without any
  // conversion.
  std::memcpy(&bits, &d, 8);
  std::uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  s.writeBytes(b, 8);
}
std::uint16_t get16(QeStreamBuf& s) {
  std::uint8_t b[2];
  s.readBytes(b, 2);
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}
std::uint32_t get32(QeStreamBuf& s) {
  std::uint8_t b[4];
  s.readBytes(b, 4);
  // The top byte is widened to unsigned before the shift; as an int, a value of 0x80 or more would
  // be shifted into the sign bit.
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}
// Zero, denormals, infinities and NaNs (exponent all zeros or all ones)
// read as 0.0.
double getCoordinate(QeStreamBuf& s) {
  std::uint8_t b[8];
  s.readBytes(b, 8);
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(b[i]) << (8 * i);
  // The exponent is the 11 bits above the 52-bit mantissa. 1.0 has 0x3FF there and is kept; 0 and
  // 0x7FF are the two patterns turned into 0.0, so damaged corners cannot bring a NaN or infinity
  // into the extents.
  const unsigned exponent = static_cast<unsigned>(bits >> 52) & 0x7FF;
  if (exponent == 0 || exponent == 0x7FF) return 0.0;
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

// ---------------------------------------------------------------------------
// The streams the item data is read and written through

// Item data inside a DWG record: never beyond its declared length.
class DWG_OLE_In_Stream : public QeOleItemInitStream {
public:
  DWG_OLE_In_Stream(QeDbDwgFiler* filer, std::uint64_t length, const QeDbObjectId& frame)
      : m_filer(filer), m_length(length), m_frame(frame) {}
  bool atEnd() override { return m_position >= m_length; }
  uint64_t tell() override { return m_position; }
  uint64_t length() override { return m_length; }
  uint8_t readByte() override {
    if (m_position >= m_length) throw QeError(eQeObjectImproperlyRead);
    ++m_position;
    return m_filer->rdUInt8();
  }
  void readBytes(void* buffer, uint64_t count) override {
    // Comparing with the bytes left, instead of adding count to the position, cannot overflow.
    // With length 100 and position 90, a request for 20 exceeds the 10 left and throws before the
    // filer moves.
    if (count > m_length - std::min(m_position, m_length)) throw QeError(eQeObjectImproperlyRead);
    // The narrowing loses nothing: count is within m_length, which the DWG reader takes from a
    // non-negative 32-bit integer.
    if (count) m_filer->rdBytes(buffer, static_cast<std::uint32_t>(count));
    m_position += count;
  }
  QeDbObjectId frameId() const { return m_frame; }

private:
  QeDbDwgFiler* m_filer;
  std::uint64_t m_length;
  std::uint64_t m_position = 0;
  QeDbObjectId m_frame;
};

// Item data from the 310 groups that follow a DXF 90 group.
class DXF_OLE_In_Stream : public QeOleItemInitStream {
public:
  DXF_OLE_In_Stream(QeDbDxfFiler* filer, std::uint64_t length, const QeDbObjectId& frame)
      : m_filer(filer), m_length(length), m_frame(frame) {}
  bool atEnd() override { return m_delivered >= m_length; }
  uint64_t tell() override { return m_delivered; }
  uint64_t length() override { return m_length; }
  uint8_t readByte() override {
    std::uint8_t b;
    readBytes(&b, 1);
    return b;
  }
  void readBytes(void* buffer, uint64_t count) override {
    if (count > m_length - std::min(m_delivered, m_length)) throw QeError(eQeEndOfFile);
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (count > 0) {
      // The first read gets here too, as m_chunk starts empty. With 2 bytes left in a chunk, a
      // read of 8 copies those 2, fetches the next group and copies 6 more.
      if (m_inChunk >= m_chunk.size()) {
        // The chunks ran out before the declared length: the record is cut.
        if (m_filer->nextItem() != 310) {
          // The foreign group goes back to the filer so that it is not swallowed as item data.
          m_filer->pushBackItem();
          throw QeError(eQeEndOfFile);
        }
        m_chunk = m_filer->rdBinaryChunk();
        m_inChunk = 0;
        // Going round again instead of copying at once lets an empty chunk be skipped.
        continue;
      }
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, m_chunk.size() - m_inChunk));
      std::memcpy(out, m_chunk.data() + m_inChunk, n);
      out += n;
      m_inChunk += n;
      m_delivered += n;
      count -= n;
    }
  }
  QeDbObjectId frameId() const { return m_frame; }

private:
  QeDbDxfFiler* m_filer;
  std::uint64_t m_length;
  QeBinaryData m_chunk;
  std::size_t m_inChunk = 0;
  std::uint64_t m_delivered = 0;
  QeDbObjectId m_frame;
};

// Bytes out as 310 groups of 32; the owner writes the rest with finish().
class DXF_OLE_Out_Stream : public QeStreamBuf {
public:
  explicit DXF_OLE_Out_Stream(QeDbDxfFiler* filer) : m_filer(filer) {}
  void writeByte(uint8_t value) override { writeBytes(&value, 1); }
  void writeBytes(const void* buffer, uint64_t count) override {
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    while (count > 0) {
      const std::size_t n = std::min<std::uint64_t>(count, kChunk - m_used);
      std::memcpy(m_buffer + m_used, in, n);
      m_used += n;
      in += n;
      count -= n;
      if (m_used == kChunk) {
        m_filer->wrBinaryChunk(310, m_buffer, kChunk);
        m_used = 0;
      }
    }
  }
  void finish() {
    if (m_used) m_filer->wrBinaryChunk(310, m_buffer, m_used);
    // Resetting the count makes a second finish() write nothing.
    m_used = 0;
  }

private:
  static constexpr std::size_t kChunk = 32;
  QeDbDxfFiler* m_filer;
  std::uint8_t m_buffer[kChunk];
  std::size_t m_used = 0;
};

// ---------------------------------------------------------------------------
// The counter in the database's "ACAD" extended data

constexpr char16_t kCounterMarker[] = u"OLE COUNTER";

// The database's "ACAD" chain with the counter item found or appended.
QeResBufPtr counterChain(QeDbDatabase* db, QeResBuf*& counter) {
  QeDbObjectImpl* impl = QeDbObjectImpl::getImpl(db);
  QeResBufPtr head = impl ? impl->xdataFor(db, QeString(u"ACAD")) : QeResBufPtr();
  if (!head) head = QeResBuf::newString(1001, QeString(u"ACAD"));
  QeResBuf* last = head.get();
  counter = nullptr;
  for (QeResBuf* rb = head->nextPtr(); rb; rb = rb->nextPtr()) {
    if (rb->restype() == 1000 && rb->getString() == QeString(kCounterMarker)) {
      // The marker string counts only with a 1071 integer directly behind it. A marker without one
      // is passed over, and a complete pair is appended at the end.
      if (rb->nextPtr() && rb->nextPtr()->restype() == 1071) {
        counter = rb->nextPtr();
        return head;
      }
    }
    // Remembers the tail, which is the 1001 head itself when the chain holds nothing else.
    last = rb;
  }
  QeResBufPtr marker = QeResBuf::newString(1000, QeString(kCounterMarker));
  QeResBufPtr value = QeResBuf::newInt32(1071, 0);
  marker->setNext(value.get());
  last->setNext(marker.get());
  counter = value.get();
  return head;
}

void storeCounter(QeDbDatabase* db, const QeResBufPtr& chain) {
  QeDbObjectImpl* impl = QeDbObjectImpl::getImpl(db);
  if (!impl) return;
  // Undo is held off only around this one write. Both the normal path and the catch restore it,
  // since an exception would otherwise leave undo suppressed for the database object.
  impl->suppressUndo();
  try {
    impl->setExtendedData(db, chain.get(), 0x4000, false);
  } catch (...) {
    impl->restoreUndo();
    throw;
  }
  impl->restoreUndo();
}

bool isModelSpaceOwned(const QeDbObject* frame) {
  QeDbDatabase* db = frame->database();
  // A frame with no database or no owner counts as outside model space.
  return db && !frame->ownerId().isNull() && frame->ownerId() == db->modelSpaceId();
}

int oleFrameSetting(QeDbDatabase* db) {
  if (!db) return 2;
  QeSmartPtr<QeDbDictionaryVar> var = getDictionaryVar(db, QeString(u"OLEFRAME"), QeDb::kForRead);
  // A missing variable means 2, the default, while one that exists but does not give an integer
  // means 0, which draws no outline.
  int value = 2;
  if (var && !var->valueAsInt(value)) value = 0;
  return value;
}

}  // namespace

// QeDbFrame is registered without a factory, so it serves only as a base; the other two are made
// through the functions above.
QEDB_DEFINE_MEMBERS(QeDbFrame, QeDbEntity, u"AcDbFrame", QE_RX_NO_CONS)
QEDB_DEFINE_MEMBERS(QeDbOleFrame, QeDbFrame, u"AcDbOleFrame", makeOleFrame)
QEDB_DEFINE_MEMBERS(QeDbOle2Frame, QeDbOleFrame, u"AcDbOle2Frame", makeOle2Frame)

QeSmartPtr<QeDbOleFrame> QeDbOleFrame::createObject() { return qedbCreateObject<QeDbOleFrame>(); }
QeSmartPtr<QeDbOle2Frame> QeDbOle2Frame::createObject() { return qedbCreateObject<QeDbOle2Frame>(); }

// ---------------------------------------------------------------------------
// Counter

std::int32_t qedbOleCounter(QeDbDatabase* db) {
  QeDbObjectImpl* impl = db ? QeDbObjectImpl::getImpl(db) : nullptr;
  QeResBufPtr head = impl ? impl->xdataFor(db, QeString(u"ACAD")) : QeResBufPtr();
  // Only looks: unlike counterChain, it adds no pair when there is none. The search starts behind
  // the head, which holds the application name.
  for (QeResBuf* rb = head ? head->nextPtr() : nullptr; rb; rb = rb->nextPtr())
    if (rb->restype() == 1000 && rb->getString() == QeString(kCounterMarker) && rb->nextPtr() &&
        rb->nextPtr()->restype() == 1071)
      return rb->nextPtr()->getInt32();
  return 0;
}

std::int32_t qedbNextOleItemNumber(QeDbDatabase* db) {
  QeResBuf* counter = nullptr;
  QeResBufPtr chain = counterChain(db, counter);
  // A database without a counter starts from the appended 0, so its first item number is 1. The
  // stored value is thus the last number given out, not the next free one.
  const std::int32_t next = counter->getInt32() + 1;
  counter->setInt32(next);
  storeCounter(db, chain);
  return next;
}

void qedbRaiseOleCounter(QeDbDatabase* db, std::int32_t value) {
  if (!db) return;
  QeResBuf* counter = nullptr;
  QeResBufPtr chain = counterChain(db, counter);
  // The counter only goes up. At 5, a frame numbered 3 or 5 changes nothing, while one numbered 9
  // stores 9 and the next new frame gets 10. Returning early also spares the database a write.
  if (counter->getInt32() >= value) return;
  counter->setInt32(value);
  storeCounter(db, chain);
}

// ---------------------------------------------------------------------------
// Implementation

QeDbOle2FrameImpl::QeDbOle2FrameImpl() {
  clearFlags(QeDbObjectFlags::kDiffUndo);
  // Without the handler class a frame still loads: readItem makes one.
  try {
    itemHandler = QeDbOle2Frame::createItemHandler();
  } catch (const QeError&) {
  }
}

void QeDbOle2FrameImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  // Release 12 has no such entity.
  if (version <= QeDbVersion::kAC1009) {
    // An object already open for write is erased directly; otherwise only when the upgrade
    // succeeds. The base class is not called on this path.
    if (object->isWriteEnabled() || object->upgradeToWrite() == 0) object->erase(true);
    return;
  }
  QeDbOleFrameImpl::saveRoundTripData(object, saveArg, version);
}

QeOleItemHandler* QeDbOle2FrameImpl::handler() {
  // Second chance after a failed attempt in the constructor, for when the handler class has been
  // registered since. Here the error does reach the caller. The frame keeps ownership of the
  // returned pointer.
  if (!itemHandler) itemHandler = QeDbOle2Frame::createItemHandler();
  return itemHandler.get();
}

void QeDbOle2FrameImpl::writeItem(const QeDbObject* frame, QeStreamBuf& stream) {
  QeOleItemHandler* h = handler();
  stream.writeByte(itemHeaderByte0);
  stream.writeByte(itemHeaderByte1);
  // The fixed part ahead of the handler's data is 2 header bytes, 4 corners of 24 bytes, two
  // 2-byte words and a 4-byte flag: 2 + 96 + 4 + 4 = 106 bytes. readItem has to follow any change
  // to this order.
  for (const QeGePoint3d& corner : corners) {
    putDouble(stream, corner.x);
    putDouble(stream, corner.y);
    putDouble(stream, corner.z);
  }
  put16(stream, itemHeaderWord0);
  put16(stream, itemHeaderWord1);
  // Worked out from the present owner at each write, so a frame moved to another block does not
  // carry an old flag along.
  put32(stream, isModelSpaceOwned(frame) ? 1 : 0);
  h->save(stream);
}

std::vector<std::uint8_t> QeDbOle2FrameImpl::itemBytes(const QeDbObject* frame) {
  // Both formats put the length in front of the data, and the handler's share is known only once
  // it has saved, so the item is built in memory first.
  QeMemoryStreamPtr memory = QeMemoryStream::createNew(2048);
  writeItem(frame, *memory);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(memory->length()));
  // Writing leaves the position at the end; without the rewind the read would find nothing.
  memory->rewind();
  if (!bytes.empty()) memory->readBytes(bytes.data(), bytes.size());
  return bytes;
}

void QeDbOle2FrameImpl::readItem(QeStreamBuf& stream) {
  // Fetched before the first byte is read, so a missing handler class fails before the stream or
  // the fields change.
  QeOleItemHandler* h = handler();
  itemHeaderByte0 = stream.readByte();
  itemHeaderByte1 = stream.readByte();
  for (QeGePoint3d& corner : corners) {
    corner.x = getCoordinate(stream);
    corner.y = getCoordinate(stream);
    corner.z = getCoordinate(stream);
  }
  itemHeaderWord0 = get16(stream);
  itemHeaderWord1 = get16(stream);
  get32(stream);  // model space or not: the owner says
  h->load(stream);
}

// ---------------------------------------------------------------------------
// Public frame

QeSmartPtr<QeOleItemHandler> QeDbOle2Frame::createItemHandler() {
  // The handler is found by its registered name at run time, so this code depends on no concrete
  // handler type.
  QeRxClass* cls = FindRxClass(u"QeOleItemHandler");
  if (!cls) throw QeError(eQeNotInitializedYet);
  QeRxObjectPtr made = cls->newInstance();
  auto* handler = dynamic_cast<QeOleItemHandler*>(made.get());
  if (!handler) throw QeError(eQeNotThatKindOfClass);
  return QeSmartPtr<QeOleItemHandler>(handler);
}

void QeDbOle2Frame::frameRectangle(QeGePoint3d points[4]) const {
  checkOpenForRead();
  const QeGePoint3d* c = frameImpl()->corners;
  // The last two points swap places: the corners are stored going round the frame, but the caller
  // gets 0, 1, 3, 2. setFrameRectangle applies the same swap, so a get followed by a set changes
  // nothing.
  points[0] = c[0];
  points[1] = c[1];
  points[2] = c[3];
  points[3] = c[2];
}

void QeDbOle2Frame::setFrameRectangle(const QeGePoint3d points[4]) {
  checkOpenForWrite();
  QeGePoint3d* c = frameImpl()->corners;
  c[0] = points[0];
  c[1] = points[1];
  c[3] = points[2];
  c[2] = points[3];
}

QeOleItemHandler* QeDbOle2Frame::itemHandler() const {
  checkOpenForRead();
  return frameImpl()->handler();
}

bool QeDbOle2Frame::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  checkOpenForRead();
  QeGeExtents3d box;
  // All four corners are added because a rotated frame may reach its smallest and largest x and y
  // at any of them.
  for (const QeGePoint3d& corner : frameImpl()->corners) box.addPoint(corner);
  const QeGePoint3d extents[2] = {box.minPoint(), box.maxPoint()};
  worldDraw->geometry().setExtents(extents);
  // Only the extents pass ends here; every other goes on to the outline.
  return worldDraw->regenType() == kQeGiForExtents;
}

void QeDbOle2Frame::drawViewportImpl(QeGiViewportDraw* viewportDraw) const {
  checkOpenForRead();
  // In terms of stored corners, r[2] is corner 3, r[3] corner 2 and r[0] corner 0. The item is
  // therefore drawn from corner 3, with one side running to corner 2 and the other to corner 0.
  QeGePoint3d r[4];
  frameRectangle(r);
  // The item draws itself in the frame; no geometry here paints it, which
  // leaves the outline.
  if (!viewportDraw->reducedDrawing())
    viewportDraw->geometry().ownerDrawDc(r[2], r[3] - r[2], r[0] - r[2], frameImpl()->itemHandler.get(), true, false);
  QeGiContext* context = viewportDraw->context();
  QeDbDatabase* db = context ? context->database() : nullptr;
  // 1 always draws the outline; 2 (the default) leaves it out while the
  // context's mode flag (a plot, unless the context says otherwise) is on.
  const int setting = oleFrameSetting(db);
  if (setting == 0 || (setting != 1 && context && context->contextFlag1())) return;
  // These are corners 3, 0, 1, 2 and 3 again, a closed path round the frame. Taking r in index
  // order would cross the middle.
  const QeGePoint3d outline[5] = {r[2], r[0], r[1], r[3], r[2]};
  viewportDraw->geometry().polyline(5, outline, nullptr, 1);
}

void QeDbOle2Frame::onClose() {
  QeDbOleFrame::onClose();
  QeDbOle2FrameImpl* f = frameImpl();
  QeDbDatabase* db = database();
  // Only a newly made frame in a database that is not loading gets a number; a frame read from a
  // file keeps the one it came with.
  if (!f->isFlagSet(QeDbObjectFlags::kNew) || !db || db->isBeingLoaded()) return;
  // The counter is advanced inside this test, so a handler of another kind uses up no number.
  if (auto* base = dynamic_cast<QeOleItemHandlerBase*>(f->itemHandler.get()))
    base->setItemNumber(static_cast<std::uint32_t>(qedbNextOleItemNumber(db)));
}

int QeDbOle2Frame::itemReadFailed(const QeError& error, QeAuditInfo* auditInfo) {
  // During an audit the original error goes on to the caller, and the frame is neither reported
  // nor erased here.
  if (auditInfo) throw error;
  QeDbDatabase* db = database();
  if (QeDbHostAppServices* host = db ? db->appServices() : nullptr) host->warningErrorOnly(error);
  try {
    erase(true);
  } catch (const QeError&) {
    // Not in a database yet: the reader drops it.
  }
  return eQeExtendedError;
}

// A drawing read never gives out a number that one of its frames holds.
void QeDbOle2Frame::raiseCounterAfterRead(const QeDbFiler* filer) {
  // Other filer types do not bring in frames from a drawing file, so they leave the counter alone.
  if (filer->filerType() != QeDbFilerType::kFile) return;
  auto* base = dynamic_cast<QeOleItemHandlerBase*>(frameImpl()->itemHandler.get());
  if (!base) return;
  try {
    // A frame not yet added to a database has none of its own, so the filer's is used. If both are
    // null, qedbRaiseOleCounter does nothing.
    qedbRaiseOleCounter(database() ? database() : filer->database(), static_cast<std::int32_t>(base->itemNumber()));
  } catch (const QeError&) {
    // A drawing without its "ACAD" application yet: the frame stays, the
    // counter catches up with the next frame read or made.
  }
}

void QeDbOle2Frame::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  QeDbOleFrame::readDwgFields(filer);
  QeDbOle2FrameImpl* f = frameImpl();
  // Formats after AC1014 carry two more fields, the mode before the length and the flag after the
  // item. Reader and writer must use the same test, or all that follows is misplaced.
  const bool from2000 = filer->dwgVersion() > QeDbVersion::kAC1014;
  f->oleVersion = filer->rdInt32();
  f->dwgMode = from2000 ? filer->rdInt32() : 0;
  const std::int32_t length = filer->rdInt32();
  QeAuditInfo* auditInfo = filer->controller() ? filer->controller()->auditInfo() : nullptr;
  try {
    // Checked before anything is allocated or read: a length of 200 with 150 bytes left throws. A
    // negative remaining count turns the upper limit off.
    const std::int64_t left = filer->bytesRemaining();
    if (length < 0 || (left >= 0 && length > left)) throw QeError(eQeObjectImproperlyRead);
    QeStaticRxObject<DWG_OLE_In_Stream> stream(filer, static_cast<std::uint64_t>(length), objectId());
    f->readItem(stream);
    // The handler may leave bytes of the declared length unread.
    std::vector<std::uint8_t> rest(static_cast<std::size_t>(stream.length() - stream.tell()));
    // These bytes are read and dropped to bring the filer to the end of the item. If the handler
    // takes 480 of 500 bytes, the other 20 would otherwise be read as the trailer flag and the
    // fields after it.
    if (!rest.empty()) stream.readBytes(rest.data(), rest.size());
  } catch (const QeError& error) {
    // With an audit running, itemReadFailed throws the original error itself; otherwise its return
    // code becomes the error thrown here.
    throw QeError(itemReadFailed(error, auditInfo));
  }
  f->trailerFlag = from2000 ? filer->rdUInt8() : 1;
  raiseCounterAfterRead(filer);
}

void QeDbOle2Frame::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbOleFrame::writeDwgFields(filer);
  QeDbOle2FrameImpl* f = frameImpl();
  const bool from2000 = filer->dwgVersion() > QeDbVersion::kAC1014;
  filer->wrInt32(f->oleVersion);
  if (from2000) filer->wrInt32(f->dwgMode);
  // The length comes from the finished bytes, so it matches what follows even when the handler
  // saves a different amount than was loaded.
  const std::vector<std::uint8_t> item = f->itemBytes(this);
  filer->wrInt32(static_cast<std::int32_t>(item.size()));
  if (!item.empty()) filer->wrBytes(item.data(), static_cast<std::uint32_t>(item.size()));
  if (from2000) filer->wrUInt8(f->trailerFlag);
}

int QeDbOle2Frame::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  if (int rc = QeDbOleFrame::readDxfFields(filer)) return rc;
  if (!filer->atSubclassData(QeString(u"AcDbOle2Frame"))) return 0;
  QeDbOle2FrameImpl* f = frameImpl();
  // Files up to AC1014 are written without group 73, so the flag must not keep an earlier value.
  f->trailerFlag = 1;
  while (!filer->atSubclassDataEnd() && !filer->atEOF()) {
    switch (filer->nextItem()) {
      case 3:
        f->userTypeText = filer->rdStringValue();
        break;
      case 70:
        f->oleVersion = filer->rdInt16();
        break;
      case 71:
        f->objectType = static_cast<std::uint8_t>(filer->rdInt16());
        break;
      // Read and dropped, because the owner decides whether the frame is in model space. Groups 10
      // and 11 fall to the default case, as the corners come from the item data.
      case 72:
        filer->rdInt16();
        break;
      case 73:
        f->trailerFlag = static_cast<std::uint8_t>(filer->rdInt16());
        break;
      // The 310 groups behind this one are consumed inside readItem through the stream. Any the
      // handler leaves unread come back to this loop and are passed over.
      case 90: {
        const std::int32_t length = filer->rdInt32();
        try {
          // Each byte of the data needs at least one byte of the file.
          const std::int64_t left = filer->bytesRemaining();
          if (length < 0 || (left >= 0 && length > left)) throw QeError(eQeEndOfFile);
          QeStaticRxObject<DXF_OLE_In_Stream> stream(filer, static_cast<std::uint64_t>(length), objectId());
          f->readItem(stream);
        } catch (const QeError& error) {
          return itemReadFailed(error, filer->auditInfo());
        }
        break;
      }
      default:
        break;
    }
  }
  raiseCounterAfterRead(filer);
  return 0;
}

void QeDbOle2Frame::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbOleFrame::writeDxfFields(filer);
  QeDbOle2FrameImpl* f = frameImpl();
  QeOleItemHandler* h = f->handler();
  filer->wrSubclassMarker(QeString(u"AcDbOle2Frame"));
  filer->wrInt16(70, static_cast<std::int16_t>(f->oleVersion));
  QeString userType;
  // The handler's own name for the type comes first. If it fails or is empty, the text read from
  // group 3 is written back.
  try {
    userType = h->userType();
  } catch (const QeError&) {
  }
  if (userType.isEmpty()) userType = f->userTypeText;
  filer->wrStringOpt(3, userType);
  QeGePoint3d r[4];
  frameRectangle(r);
  // Stored corners 0 and 2, which lie opposite each other.
  filer->wrPoint3d(10, r[0]);
  filer->wrPoint3d(11, r[3]);
  // A non-zero value from the handler wins over the one read from group 71.
  const int type = h->reserved() != 0 ? h->reserved() : f->objectType;
  if (type != 0 || filer->includesDefaultValues()) filer->wrInt16(71, static_cast<std::int16_t>(type));
  // The sense is the reverse of the flag inside the item data: here model space is 0, there it is
  // 1.
  filer->wrInt16(72, isModelSpaceOwned(this) ? 0 : 1);
  if (filer->dwgVersion() > QeDbVersion::kAC1014) filer->wrInt16(73, f->trailerFlag);
  const std::vector<std::uint8_t> item = f->itemBytes(this);
  filer->wrInt32(90, static_cast<std::int32_t>(item.size()));
  // An item of 138 bytes goes out as four groups of 32, and finish() adds the last 10.
  QeStaticRxObject<DXF_OLE_Out_Stream> out(filer);
  if (!item.empty()) out.writeBytes(item.data(), item.size());
  out.finish();
  filer->wrString(1, QeString(u"OLE"));
}

int QeDbOle2Frame::transformByImpl(const QeGeMatrix3d& matrix) {
  checkOpenForWrite();
  // Each corner is transformed on its own, so rotation and skew survive; the handler's data stays
  // as it is.
  for (QeGePoint3d& corner : frameImpl()->corners) corner.transformBy(matrix);
  transformXData(matrix);
  return 0;
}

int QeDbOle2Frame::transformedCopyImpl(const QeGeMatrix3d& matrix, QeDbEntityPtr& copy) const {
  // Tested before the base class makes the copy, so a refused matrix leaves no copy behind.
  if (!matrix.isUniScaledOrtho()) return eQeCannotScaleNonUniformly;
  return QeDbOleFrame::transformedCopyImpl(matrix, copy);
}

// ---------------------------------------------------------------------------

void qedbOleInitClasses() {
  // QeDbFrame stands for the whole set: once it is registered, a repeated call does nothing.
  if (QeDbFrame::desc()) return;
  // Base classes are registered before those derived from them, and qedbOleUninitClasses goes in
  // the opposite order.
  QeDbFrame::rxInit();
  QeDbOleFrame::rxInit();
  QeDbOle2Frame::rxInit();
  qedbVbaProjectInitClasses();
}

void qedbOleUninitClasses() {
  if (!QeDbFrame::desc()) return;
  qedbVbaProjectUninitClasses();
  QeDbOle2Frame::rxUninit();
  QeDbOleFrame::rxUninit();
  QeDbFrame::rxUninit();
}
