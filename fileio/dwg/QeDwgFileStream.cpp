/*
 * Moves typed values in and out of a bit-packed drawing stream, for in-memory copies as well as
 * for file objects that keep data, strings and handles in separate regions of one bit run. The
 * split classes hold one cursor per region, all over the same attached bits. Reading an object
 * needs an order: choose separate handles or not, attach the bits, then call splitAtHandleStream
 * to set each cursor to its region. References turn into ids through the controller's database,
 * and addReference reports them to the controller. Data kept for proxies travels as one bit run
 * with its strings joined on.
 */
#include "fileio/dwg/QeDwgFileStream.h"

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbStub.h"
#include "fileio/dwg/QeDwgErrors.h"
#include "fileio/dwg/QeDwgFileController.h"
#include "kernel/QeRxClass.h"

#include <algorithm>
#include <cstring>

QE_RX_DEFINE_MEMBERS(QeDwgStream, QeDbDwgFiler, u"QeDwgStream", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDwgR21Stream, QeDwgStream, u"QeDwgR21Stream", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDwgFileStream, QeDwgStream, u"QeDwgFileStream", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDwgFileSplitStream, QeDwgFileStream, u"QeDwgFileSplitStream", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDwgR21FileSplitStream, QeDwgFileSplitStream, u"QeDwgR21FileSplitStream", QE_RX_NO_CONS)
QE_RX_DEFINE_MEMBERS(QeDwgR24FileSplitStream, QeDwgR21FileSplitStream, u"QeDwgR24FileSplitStream", QE_RX_NO_CONS)

void qeDwgStreamInitClasses()
{
  // The order follows the inheritance chain, base before derived. A new class goes after its base
  // here and before it in the uninit function, which runs the same list backwards.
  QeDwgStream::rxInit();
  QeDwgR21Stream::rxInit();
  QeDwgFileStream::rxInit();
  QeDwgFileSplitStream::rxInit();
  QeDwgR21FileSplitStream::rxInit();
  QeDwgR24FileSplitStream::rxInit();
}

void qeDwgStreamUninitClasses()
{
  QeDwgR24FileSplitStream::rxUninit();
  QeDwgR21FileSplitStream::rxUninit();
  QeDwgFileSplitStream::rxUninit();
  QeDwgFileStream::rxUninit();
  QeDwgR21Stream::rxUninit();
  QeDwgStream::rxUninit();
}

namespace
{
[[noreturn]] void improperlyRead()
{
  throw QeError_DwgObjectImproperlyRead();
}

// Reference kinds of the handle codes 2-5 (2 soft owner, 3 hard owner,
// 4 soft pointer, 5 hard pointer).
int kindOfCode(int code)
{
  switch (code & 3)
  {
    case 0:
      return 0;
    case 1:
      return 1;
    default:
      return code & 3;
  }
}

int codeOfKind(int kind)
{
  switch (kind)
  {
    case 2:
      return 2;
    case 3:
      return 3;
    case 1:
      return 5;
    default:
      return 4;
  }
}
} // namespace

// ---------------------------------------------------------------------------
// QeDwgStream

void QeDwgStream::attachBits(const uint8_t* data, uint64_t bitCount) { m_bits.attachBits(data, bitCount); }

void QeDwgStream::attachBytes(const uint8_t* data, size_t byteCount) { m_bits.attachBytes(data, byteCount); }

void QeDwgStream::attachForWriting(std::vector<uint8_t>& buffer) { m_bits.attachForWriting(buffer); }

std::vector<uint8_t>* QeDwgStream::detachBuffer() { return m_bits.detachBuffer(); }

int QeDwgStream::dwgVersion(int* maintenance) const { return m_bits.dwgVersion(maintenance); }

QeString QeDwgStream::rdString() { return m_bits.rdText(textCodePage()); }

void QeDwgStream::rdBytes(void* buffer, uint32_t count) { m_bits.rdBytes(static_cast<uint8_t*>(buffer), count); }
void QeDwgStream::rdBytesAppend(std::vector<uint8_t>& into, uint32_t count) { m_bits.rdBytesAppend(into, count); }

void QeDwgStream::wrBytes(const void* buffer, uint32_t count)
{
  m_bits.wrBytes(static_cast<const uint8_t*>(buffer), count);
}

// Mirror of wrReference: two bits of kind, then the stub address, lowest byte first, in as many
// bytes as a pointer has. The address means something only inside the running process and only
// while the stub exists, so these bits are for in-memory data and not for a file.
QeDbObjectId QeDwgStream::rdReference(int* kind)
{
  const uint8_t k = m_bits.rdBB();
  uint64_t raw = 0;
  uint8_t bytes[sizeof(uintptr_t)] = {};
  m_bits.rdBytes(bytes, sizeof(bytes));
  for (size_t i = 0; i < sizeof(bytes); ++i)
    raw |= uint64_t(bytes[i]) << (8 * i);
  if (kind)
    *kind = k;
  return QeDbObjectId(reinterpret_cast<QeDbStub*>(uintptr_t(raw)));
}

void QeDwgStream::wrReference(const QeDbObjectId& id, int kind)
{
  m_bits.wrBB(uint8_t(kind & 3));
  const uint64_t raw = uint64_t(reinterpret_cast<uintptr_t>(id.stub()));
  uint8_t bytes[sizeof(uintptr_t)];
  for (size_t i = 0; i < sizeof(bytes); ++i)
    bytes[i] = uint8_t(raw >> (8 * i));
  m_bits.wrBytes(bytes, sizeof(bytes));
}

QeDbObjectId QeDwgStream::rdSoftOwnershipId()
{
  const QeDbObjectId id = rdReference();
  addReference(id, 3);
  return id;
}

QeDbObjectId QeDwgStream::rdHardOwnershipId()
{
  const QeDbObjectId id = rdReference();
  addReference(id, 3);
  return id;
}

QeDbObjectId QeDwgStream::rdHardPointerId()
{
  const QeDbObjectId id = rdReference();
  addReference(id, 1);
  return id;
}

QeDbObjectId QeDwgStream::rdSoftPointerId() { return rdReference(); }

QeGePoint2d QeDwgStream::rdPoint2d()
{
  const QeDwgPoint2 p = m_bits.rdPoint2d();
  return QeGePoint2d(p.x, p.y);
}

QeGeVector2d QeDwgStream::rdVector2d()
{
  const QeDwgPoint2 p = m_bits.rdPoint2d();
  return QeGeVector2d(p.x, p.y);
}

QeGePoint3d QeDwgStream::rdPoint3d()
{
  const QeDwgPoint3 p = m_bits.rdPoint3d();
  return QeGePoint3d(p.x, p.y, p.z);
}

QeGeVector3d QeDwgStream::rdVector3d()
{
  const QeDwgPoint3 p = m_bits.rdPoint3d();
  return QeGeVector3d(p.x, p.y, p.z);
}

QeGeVector3d QeDwgStream::rdScale3d()
{
  const QeDwgPoint3 p = m_bits.rdScale3d();
  return QeGeVector3d(p.x, p.y, p.z);
}

void QeDwgStream::wrPoint2d(const QeGePoint2d& value) { m_bits.wrPoint2d(QeDwgPoint2{value.x, value.y}); }

void QeDwgStream::wrVector2d(const QeGeVector2d& value) { m_bits.wrPoint2d(QeDwgPoint2{value.x, value.y}); }

void QeDwgStream::wrPoint3d(const QeGePoint3d& value) { m_bits.wrPoint3d(QeDwgPoint3{value.x, value.y, value.z}); }

void QeDwgStream::wrVector3d(const QeGeVector3d& value)
{
  m_bits.wrPoint3d(QeDwgPoint3{value.x, value.y, value.z});
}

// ---------------------------------------------------------------------------
// QeDwgFileStream

void QeDwgFileStream::setController(QeDwgFileController* controller)
{
  // The bit stream gets the version as it is now, while dwgVersion asks the controller on each
  // call. If the controller's version changes later, bind it again so that the encoding follows.
  m_controller = controller;
  if (controller)
  {
    int maintenance = 0;
    const int version = controller->dwgVersion(&maintenance);
    m_bits.setDwgVersion(version, maintenance);
  }
  else
  {
    m_bits.setDwgVersion(31, 8);
  }
}

void QeDwgFileStream::attachBits(const uint8_t* data, uint64_t bitCount, QeDwgFileController* controller)
{
  // The controller must be set before the bits are attached. The two-argument attachBits is
  // virtual, and the split stream's override hands m_controller on to its handle stream; in the
  // other order that stream would be bound to the previous controller.
  setController(controller);
  attachBits(data, bitCount);
}

void QeDwgFileStream::attachBytes(const uint8_t* data, size_t byteCount, QeDwgFileController* controller)
{
  setController(controller);
  attachBytes(data, byteCount);
}

QeDbDatabase* QeDwgFileStream::database() const { return m_controller ? m_controller->database() : nullptr; }

int QeDwgFileStream::dwgVersion(int* maintenance) const
{
  if (m_controller)
    return m_controller->dwgVersion(maintenance);
  return QeDwgStream::dwgVersion(maintenance);
}

QeDbFilerController* QeDwgFileStream::controller() const { return m_controller; }

// Drops null ids and does nothing without a controller, so the read methods can pass on whatever
// rdReference returned.
void QeDwgFileStream::addReference(const QeDbObjectId& id, int kind)
{
  if (m_controller && !id.isNull())
    m_controller->addReference(id, kind);
}

int QeDwgFileStream::textCodePage() const { return m_controller ? m_controller->codePage() : kQeThreadAnsiCodePage; }

QeDbObjectId QeDwgFileStream::idFromHandle(uint64_t handle) const
{
  if (handle == 0)
    return QeDbObjectId();
  QeDbDatabase* db = database();
  if (!db)
    return QeDbObjectId();
  return db->objectIdOfHandle(QeDbHandle(handle), false);
}

QeDbObjectId QeDwgFileStream::rdReference(int* kind)
{
  const QeDwgHandleRef ref = m_bits.rdH();
  // The kind is taken from the code alone, so it is reported even when the handle is zero or
  // unknown and the id comes back null.
  if (kind)
    *kind = kindOfCode(ref.code);
  return idFromHandle(ref.value);
}

void QeDwgFileStream::wrReference(const QeDbObjectId& id, int kind)
{
  const bool owner = kind == 2 || kind == 3;
  // A null or erased owned object is written as handle 0 under its owner code, so the slot stays
  // in the stream and a reader still finds one handle per reference. Pointers skip this test and
  // write the handle of the id they are given.
  if (owner && id.isErasedOrNull())
  {
    m_bits.wrH(uint8_t(codeOfKind(kind)), 0);
    return;
  }
  m_bits.wrH(uint8_t(codeOfKind(kind)), id.handle().value());
  if (owner)
    addReference(id, 3);
}

// A stream of absolute handles reports each reference with the kind its
// code gives: a soft owner stays soft, and a pointer read where an owner
// was expected is not queued as owned.
QeDbObjectId QeDwgFileStream::rdSoftOwnershipId()
{
  int kind = 0;
  const QeDbObjectId id = rdReference(&kind);
  addReference(id, kind);
  return id;
}

QeDbObjectId QeDwgFileStream::rdHardOwnershipId()
{
  int kind = 0;
  const QeDbObjectId id = rdReference(&kind);
  addReference(id, kind);
  return id;
}

QeDbObjectId QeDwgFileStream::rdHardPointerId()
{
  int kind = 0;
  const QeDbObjectId id = rdReference(&kind);
  addReference(id, kind);
  return id;
}

QeDbObjectId QeDwgFileStream::rdSoftPointerId() { return rdReference(); }

// The detour through uint16_t keeps types from 0x8000 up positive: the stored BS is signed, so
// 0x8001 would otherwise come back as -32767 instead of 32769.
int QeDwgFileStream::rdObjectType() { return int(uint16_t(m_bits.rdBS())); }

void QeDwgFileStream::wrObjectType(int type) { m_bits.wrBS(int16_t(uint16_t(type))); }

// ---------------------------------------------------------------------------
// QeDwgFileSplitStream

QeDwgFileSplitStream::QeDwgFileSplitStream() = default;
QeDwgFileSplitStream::~QeDwgFileSplitStream() = default;

void QeDwgFileSplitStream::attachBits(const uint8_t* data, uint64_t bitCount)
{
  QeDwgFileStream::attachBits(data, bitCount);
  // Attaching clears the handle start, so a start that comes from an object header has to be set
  // after this call.
  m_handleStart = 0;
  // The flag is read here, at attach time. Turning separate handles on afterwards leaves m_handles
  // without these bits, so call setSeparateHandles first.
  if (m_separateHandles)
    m_handles.attachBits(data, bitCount, m_controller);
}

void QeDwgFileSplitStream::attachBytes(const uint8_t* data, size_t byteCount)
{
  // Goes through the virtual attachBits so that the embedded streams are attached too, not just
  // the data stream.
  attachBits(data, uint64_t(byteCount) * 8);
}

void QeDwgFileSplitStream::attachForWriting(std::vector<uint8_t>& buffer)
{
  QeDwgFileStream::attachForWriting(buffer);
  // Writing puts references into the same buffer as the data. The flag stays off afterwards, so an
  // object reused for reading needs setSeparateHandles(true) before its next attach.
  m_separateHandles = false;
}

uint64_t QeDwgFileSplitStream::rdHandleReference(int* kind)
{
  QeDwgBitStream& source = handleStream().bits();
  const QeDwgHandleRef ref = source.rdH();
  const uint64_t base = m_objectId.handle().value();
  uint64_t handle = 0;
  // Stays 0 for the relative codes, which therefore count as soft pointers and never set an owner
  // in rdReference.
  int k = 0;
  switch (ref.code)
  {
    case 2:
    case 3:
    case 4:
    case 5:
      handle = ref.value;
      k = kindOfCode(ref.code);
      break;
    // Relative codes count from the handle of the object being read, so setObjectId must come
    // first. With base 0x50, code 6 gives 0x51, code 8 gives 0x4F, and code 12 with value 3 gives
    // 0x4D.
    case 6:
      handle = base + 1;
      break;
    case 8:
      handle = base - 1;
      break;
    case 10:
      handle = base + ref.value;
      break;
    case 12:
      handle = base - ref.value;
      break;
    default:
      throw QeError(eQeDwgNeedsRecovery);
  }
  if (kind)
    *kind = k;
  return handle;
}

// Notes the pair without looking at the stub's present owner, because another thread may be
// setting it. An object that refers to itself is left out, as it cannot own itself.
void QeDwgFileSplitStream::keepOwner(QeDbStub* owned)
{
  if (owned != m_objectId.stub())
    m_keptOwners->emplace_back(owned, m_objectId);
}

QeDbObjectId QeDwgFileSplitStream::rdReference(int* kind)
{
  if (m_inlineHandles)
    return QeDwgFileStream::rdReference(kind);
  int k = 0;
  const uint64_t handle = rdHandleReference(&k);
  if (kind)
    *kind = k;
  const QeDbObjectId id = idFromHandle(handle);
  // An ownership reference also tells the owned stub who owns it. Without a list the first owner
  // stays: a stub that already has one is not changed by a later reference, and an object does not
  // become its own owner.
  if ((k == 2 || k == 3) && !id.isNull() && !m_objectId.isNull())
  {
    QeDbStub* stub = id.stub();
    if (m_keptOwners)
      keepOwner(stub);
    else if (stub->ownerId().isNull() && stub != m_objectId.stub())
      stub->setOwnerId(m_objectId);
  }
  return id;
}

// The streams of an object report each reference with the kind the reader
// asked for, whatever the code (relative codes carry no kind): a soft owner
// such as a table listing its records does not hold what it lists the way
// a hard owner does.
QeDbObjectId QeDwgFileSplitStream::rdSoftOwnershipId()
{
  const QeDbObjectId id = rdReference();
  addReference(id, 2);
  return id;
}

QeDbObjectId QeDwgFileSplitStream::rdHardOwnershipId()
{
  const QeDbObjectId id = rdReference();
  addReference(id, 3);
  return id;
}

QeDbObjectId QeDwgFileSplitStream::rdHardPointerId()
{
  const QeDbObjectId id = rdReference();
  addReference(id, 1);
  return id;
}

void QeDwgFileSplitStream::wrReference(const QeDbObjectId& id, int kind)
{
  QeDwgFileStream& target = handleStream();
  const bool owner = kind == 2 || kind == 3;
  if (owner && id.isErasedOrNull())
  {
    target.bits().wrH(uint8_t(codeOfKind(kind)), 0);
    return;
  }
  target.bits().wrH(uint8_t(codeOfKind(kind)), id.handle().value());
  if (owner)
    addReference(id, 3);
}

void QeDwgFileSplitStream::splitAtHandleStream()
{
  if (!m_separateHandles)
    return;
  // The RL at the current position holds the handle start, counted from bit 0 of the attached bits
  // and not from the RL itself. Call this when the reader stands exactly on that field; the data
  // then ends where the handles begin.
  const int64_t s = int64_t(m_bits.rdRL());
  m_handleStart = s;
  if (uint64_t(s) <= m_bits.attachedEnd())
    m_bits.setEnd(uint64_t(s));
  m_handles.seek(s, 0);
}

int64_t QeDwgFileSplitStream::bytesRemaining() const
{
  // Sums bits and rounds up once at the end, so 9 data bits and 8 handle bits give 3 bytes. Before
  // the split the cursors still overlap and the same bits count more than once, which leaves the
  // result an upper bound.
  uint64_t bits = m_bits.remainingBits();
  if (m_separateHandles)
    bits += m_handles.bits().remainingBits();
  // stringStream is not const, hence the cast; the stream is only asked for its remaining bits.
  if (const QeDwgStream* strings = const_cast<QeDwgFileSplitStream*>(this)->stringStream())
    bits += strings->bits().remainingBits();
  return int64_t((bits + 7) / 8);
}

uint32_t QeDwgFileSplitStream::rdRemainingData(std::vector<uint8_t>& bits,
                                               std::vector<std::pair<int, QeDbObjectId>>& references)
{
  bits.clear();
  references.clear();
  QeDwgBitBuffer data;
  // In single-stream mode this takes the handles along with the data, and the reference list stays
  // empty.
  m_bits.rdBitsToEnd(data);
  if (QeDwgStream* strings = stringStream())
  {
    QeDwgBitBuffer text;
    strings->bits().rdBitsToEnd(text);
    joinR21ProxyStrings(data, text);
  }
  // The count is returned in 32 bits, so a longer run is refused rather than cut short.
  if (data.bitCount > 0xFFFFFFFFull)
    improperlyRead();
  if (m_separateHandles)
  {
    // A handle takes at least 8 bits; fewer left are padding.
    QeDwgBitStream& handles = m_handles.bits();
    while (handles.remainingBits() >= 8)
    {
      const uint64_t at = handles.tell();
      int kind = 0;
      QeDbObjectId id;
      try
      {
        id = rdReference(&kind);
      }
      catch (const QeError&)
      {
        // Padding that does not parse as a handle ends the list.
        handles.seek(int64_t(handles.end()), 0);
        break;
      }
      // Ends the loop when the handle cursor did not move. With inline handles on, rdReference
      // reads from the data stream, and the loop would otherwise run forever.
      if (handles.tell() <= at)
        break;
      if (kind == 2 || kind == 3)
        addReference(id, 3);
      // Null ids are kept as well, so the list holds the references in stream order with no gaps.
      references.emplace_back(kind, id);
    }
    handles.seek(int64_t(handles.end()), 0);
  }
  bits = std::move(data.bytes);
  return uint32_t(data.bitCount);
}

void QeDwgFileSplitStream::wrRemainingData(const std::vector<uint8_t>& bits, uint32_t bitCount,
                                           const std::vector<std::pair<int, QeDbObjectId>>& references)
{
  QeDwgBitBuffer data;
  data.bytes = bits;
  // Limits the count to the bits the vector really holds: 3 bytes with a count of 30 give 24.
  data.bitCount = std::min<uint64_t>(bitCount, uint64_t(bits.size()) * 8);
  if (QeDwgStream* strings = stringStream())
  {
    QeDwgBitBuffer text;
    // Empty data has no trailer to look for, and splitR21ProxyStrings raises an error on zero
    // bits.
    if (data.bitCount)
      splitR21ProxyStrings(data, text);
    m_bits.wrBits(data);
    if (text.bitCount)
      strings->wrBits(text);
  }
  else
  {
    m_bits.wrBits(data);
  }
  for (const auto& [kind, id] : references)
    wrReference(id, kind);
}

void QeDwgFileSplitStream::tellAll(int64_t& data, int64_t& strings, int64_t& handles) const
{
  data = tell();
  strings = -1;
  // In single-stream mode the handles share the data position. seekAll then ignores this value and
  // moves the data stream alone.
  handles = m_separateHandles ? m_handles.tell() : data;
}

void QeDwgFileSplitStream::seekAll(int64_t data, int64_t strings, int64_t handles)
{
  (void)strings;
  seek(data, 0);
  if (m_separateHandles)
    m_handles.seek(handles, 0);
}

// ---------------------------------------------------------------------------
// QeDwgR21FileSplitStream

void QeDwgR21FileSplitStream::attachBits(const uint8_t* data, uint64_t bitCount)
{
  QeDwgFileSplitStream::attachBits(data, bitCount);
  // The string stream covers all the bits until splitStringsAt finds its real bounds, so strings
  // are not to be read before the split.
  m_strings.attachBits(data, bitCount);
}

void QeDwgR21FileSplitStream::attachBytes(const uint8_t* data, size_t byteCount)
{
  attachBits(data, uint64_t(byteCount) * 8);
}

// Layout before s, in rising order: data, strings, an optional high size word, the low size word,
// one flag bit. With s = 200, the flag set and a low word of 48, p is 183 and start is 135: the
// strings take bits 135 to 182 and the data ends at 135. With the flag clear there are no size
// words, and both data and strings end at s - 1.
void QeDwgR21FileSplitStream::splitStringsAt(int64_t s, int64_t dataPosition)
{
  const uint64_t total = m_strings.bits().attachedEnd();
  // The trailer is read backwards from s: it must lie inside the bits and
  // the strings may not reach back into the data already read.
  if (s < 1 || uint64_t(s) > total)
    improperlyRead();
  QeDwgBitStream& strings = m_strings.bits();
  // An earlier split left the end in front of the trailer; it has to be opened again before the
  // trailer can be read.
  strings.setEnd(total);
  strings.seek(s - 1, 0);
  int64_t p = s - 1;
  uint64_t size = 0;
  if (strings.rdBit())
  {
    if (s < 17)
      improperlyRead();
    p = s - 17;
    strings.seek(p, 0);
    const uint16_t low = strings.rdRS();
    size = low;
    if (low & 0x8000)
    {
      if (s < 33)
        improperlyRead();
      p = s - 33;
      strings.seek(p, 0);
      const uint16_t high = strings.rdRS();
      // The top bit of the low word only says that a high word exists, so the low word carries 15
      // bits of size. Low 0x8005 with high 2 gives 5 + 2 * 32768 = 65541 bits.
      size = uint64_t(low & 0x7FFF) + uint64_t(high) * 0x8000;
    }
  }
  // The first test keeps start from going negative, the second keeps the strings out of data
  // already read.
  if (int64_t(size) > p || p - int64_t(size) < dataPosition)
    throw QeError(eQeDwgNeedsRecovery);
  const int64_t start = p - int64_t(size);
  strings.setEnd(uint64_t(p));
  strings.seek(start, 0);
  m_bits.setEnd(uint64_t(start));
  m_bits.seek(dataPosition, 0);
  if (m_separateHandles)
    m_handles.seek(s, 0);
}

void QeDwgR21FileSplitStream::splitAtHandleStream()
{
  if (!m_separateHandles)
    return;
  const int64_t s = int64_t(m_bits.rdRL());
  m_handleStart = s;
  // tell() is taken after the RL was read, so the data stream resumes just behind that field.
  splitStringsAt(s, tell());
}

void QeDwgR21FileSplitStream::tellAll(int64_t& data, int64_t& strings, int64_t& handles) const
{
  QeDwgFileSplitStream::tellAll(data, strings, handles);
  strings = m_strings.tell();
}

void QeDwgR21FileSplitStream::seekAll(int64_t data, int64_t strings, int64_t handles)
{
  QeDwgFileSplitStream::seekAll(data, strings, handles);
  if (strings >= 0)
    m_strings.seek(strings, 0);
}

// ---------------------------------------------------------------------------
// QeDwgR24FileSplitStream

void QeDwgR24FileSplitStream::splitAtHandleStream()
{
  if (!m_separateHandles)
    return;
  // No RL is read here; the start must have been set with setHandleStreamStart after attaching. A
  // start still at 0 is refused by splitStringsAt.
  splitStringsAt(m_handleStart, tell());
}

int QeDwgR24FileSplitStream::rdObjectType()
{
  switch (m_bits.rdBB())
  {
    case 0:
      return m_bits.rdRC();
    case 1:
      // One byte covers types 0x1F0 to 0x2EF, that is 496 to 751. Type 500 is stored as BB 1 and
      // RC 4.
      return m_bits.rdRC() + 0x1F0;
    default:
      return m_bits.rdRS();
  }
}

void QeDwgR24FileSplitStream::wrObjectType(int type)
{
  // RC holds types below 256 only; 256-495 take the RS form too.
  if (type >= 0 && type < 0x100)
  {
    m_bits.wrBB(0);
    m_bits.wrRC(uint8_t(type));
  }
  else if (type >= 0x1F0 && type < 0x1F0 + 256)
  {
    m_bits.wrBB(1);
    m_bits.wrRC(uint8_t(type - 0x1F0));
  }
  else
  {
    m_bits.wrBB(2);
    m_bits.wrRS(uint16_t(type));
  }
}

// ---------------------------------------------------------------------------
// R21 proxy strings

namespace
{
bool bitAt(const QeDwgBitBuffer& buffer, uint64_t position)
{
  // Bit 0 is the highest bit of byte 0, so position 10 is mask 0x20 in byte 1. The position must
  // lie inside the buffer, as nothing here checks it.
  return (buffer.bytes[size_t(position / 8)] & (0x80 >> (position % 8))) != 0;
}

uint16_t rsAt(const QeDwgBitBuffer& buffer, uint64_t position)
{
  QeDwgBitStream bits;
  bits.attachBits(buffer.bytes.data(), buffer.bitCount);
  bits.seek(int64_t(position), 0);
  return bits.rdRS();
}

void cutBits(QeDwgBitBuffer& buffer, uint64_t bitCount)
{
  buffer.bitCount = bitCount;
  buffer.bytes.resize(size_t((bitCount + 7) / 8));
  if (bitCount % 8)
    buffer.bytes.back() &= uint8_t(0xFF00 >> (bitCount % 8));
}
} // namespace

void splitR21ProxyStrings(QeDwgBitBuffer& data, QeDwgBitBuffer& strings)
{
  strings.bytes.clear();
  strings.bitCount = 0;
  const uint64_t s = data.bitCount;
  // The bit count is stored apart from the bytes, so it is compared with them before bitAt indexes
  // the vector.
  if (s == 0 || data.bytes.size() < (s + 7) / 8)
    improperlyRead();
  uint64_t p = s - 1;
  uint64_t size = 0;
  if (bitAt(data, s - 1))
  {
    if (s < 17)
      improperlyRead();
    p = s - 17;
    const uint16_t low = rsAt(data, p);
    size = low;
    if (low & 0x8000)
    {
      if (s < 33)
        improperlyRead();
      p = s - 33;
      size = uint64_t(low & 0x7FFF) + uint64_t(rsAt(data, p)) * 0x8000;
    }
  }
  // The sizes are unsigned: without this test p - size would wrap to a huge start.
  if (size > p)
    improperlyRead();
  const uint64_t start = p - size;
  QeDwgBitStream bits;
  bits.attachBits(data.bytes.data(), p);
  bits.seek(int64_t(start), 0);
  // The strings must be copied out before cutBits shortens the bytes they lie in. The cut drops
  // the trailer too; without strings it removes just the flag bit.
  bits.rdBitsToEnd(strings);
  cutBits(data, start);
}

void joinR21ProxyStrings(QeDwgBitBuffer& data, const QeDwgBitBuffer& strings)
{
  std::vector<uint8_t> out;
  QeDwgBitStream bits;
  bits.attachForWriting(out);
  bits.wrBits(data);
  const uint64_t n = strings.bitCount;
  if (n == 0)
  {
    bits.wrBit(false);
  }
  else
  {
    bits.wrBits(strings);
    // The low word has 15 bits for the size, so longer strings need the high word, written first
    // because the reader comes from the end. For n = 40000 the words are 1 and 0x9C40, and reading
    // gives 7232 + 32768 = 40000.
    if (n >= 0x8000)
    {
      bits.wrRS(uint16_t(n >> 15));
      bits.wrRS(uint16_t((n & 0x7FFF) | 0x8000));
    }
    else
    {
      bits.wrRS(uint16_t(n));
    }
    bits.wrBit(true);
  }
  const uint64_t count = bits.tell();
  // The stream still writes into out, so it lets go of the vector before the bytes are moved away.
  bits.detachBuffer();
  data.bytes = std::move(out);
  data.bitCount = count;
}
