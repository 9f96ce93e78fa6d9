/*
 * Keeps DXF groups as a linked chain of result buffers, written by the wr calls and read back by
 * the rd calls. m_head holds the chain, and m_current is the item last written or stepped to.
 * nextItem and readRb step and then report, while the rd calls take the value of the item reached
 * without moving. The end and marker checks look one item further, and two of them step on to what
 * they find. One position serves both directions, so a chain just written has to be wound back
 * with seek before it is read.
 */
#include "fileio/dxf/QeBagFiler.h"

#include "database/core/QeDbClassRegistry.h"
#include "kernel/QeRxClass.h"
#include "kernel/QeStreamBuf.h"

namespace {

QeRxClass* g_bagFilerClass = nullptr;

// The temporary smart pointer lives to the end of the return expression, so the object still
// exists while the returned pointer is built from its raw address.
QeRxObjectPtr makeBagFiler() { return QeRxObjectPtr(QeBagFiler::createObject().get()); }

// Codes whose object ids are kept as ids, not as handles.
bool idOnlyCode(int code) { return code == 5006 || code == -1 || code == -2; }

}  // namespace

QeRxClass* QeBagFiler::desc() { return g_bagFilerClass; }
QeRxClass* QeBagFiler::classDescriptor() const { return g_bagFilerClass; }

QeRxObject* QeBagFiler::queryProtocol(const QeRxClass* cls) const {
  if (QeRxObject* answer = QeRxQueryOwnProtocol(this, g_bagFilerClass, cls)) return answer;
  return QeDbCommonDxfFilerImpl::queryProtocol(cls);
}

// The parent class has to be registered first, since the new class is hooked up below it. Until
// this has run, desc() gives null.
void QeBagFiler::rxInit() {
  QeRxClass* parent = QeDbCommonDxfFilerImpl::desc();
  if (!parent) throw QeError(eQeNotInitializedYet);
  QeRxInitClass(g_bagFilerClass, u"QeBagFiler", parent, &makeBagFiler);
}

void QeBagFiler::rxUninit() { QeRxUninitClass(g_bagFilerClass); }

QeSmartPtr<QeBagFiler> QeBagFiler::createObject() {
  return QeSmartPtr<QeBagFiler>(static_cast<QeBagFiler*>(new QeRxObjectImpl<QeBagFiler>()), kQeAdoptRef);
}

int QeBagFiler::dwgVersion(int* maintenance) const {
  // The bag reports a version and no maintenance release.
  if (maintenance) *maintenance = 0;
  return m_version;
}

// ---------------------------------------------------------------------------
// Walking the chain

void QeBagFiler::step() {
  if (m_current.isNull()) return;
  // While m_atStart is set, the first step stays on the current item, so that nextItem on a fresh
  // chain reports the head and not the second item. Later steps move on by one, and from the last
  // item to null.
  if (m_atStart) {
    m_atStart = false;
    return;
  }
  m_current = m_current->next();
}

// Looks one item past m_current without moving. The answer is null on the last item as well as
// past the end.
QeResBuf* QeBagFiler::following() const { return m_current.isNull() ? nullptr : m_current->nextPtr(); }

const QeResBuf* QeBagFiler::item() const {
  if (m_current.isNull()) throw QeError(eQeNullObjectPointer);
  return m_current.get();
}

// Past the end the answer is -9999, and it stays so on further calls because step does nothing
// without a current item.
int QeBagFiler::nextItem() {
  step();
  return m_current.isNull() ? -9999 : m_current->restype();
}

QeResBufPtr QeBagFiler::readRb() {
  step();
  return m_current;
}

void QeBagFiler::pushBackItem() {
  if (m_current.isNull()) {
    // Past the end: the last item.
    m_current = m_head.isNull() ? QeResBufPtr() : QeResBuf::last(m_head.get());
    return;
  }
  if (m_current.get() == m_head.get()) return;
  // Items are followed forward here, so the one before is found by walking from the head: stepping
  // back costs time in proportion to the position. On the head itself nothing moves.
  QeResBuf* before = m_head.get();
  while (before && before->nextPtr() != m_current.get()) before = before->nextPtr();
  if (before) m_current = before;
}

bool QeBagFiler::atSubclassDataEnd() {
  const QeResBuf* next = following();
  if (!next) return true;
  const int code = next->restype();
  // A new object (0), a subclass marker (100) or extended data (1001, or the -3 that opens it)
  // ends the subclass. So does the end of the chain.
  return code == 0 || code == 100 || code == 1001 || code == -3;
}

bool QeBagFiler::atEndOfObject() {
  const QeResBuf* next = following();
  return !next || next->restype() == 0;
}

bool QeBagFiler::atExtendedData() {
  const QeResBuf* next = following();
  if (!next) return false;
  if (next->restype() == -3) {
    // With the flag still set, step would stay where it is and not move on to the item just looked
    // at. A -3 is consumed here, while a 1001 is left for the next nextItem.
    m_atStart = false;
    step();
    return true;
  }
  return next->restype() == 1001;
}

bool QeBagFiler::atSubclassData(const QeString& name) {
  const QeResBuf* next = following();
  // The marker is consumed on a match alone. Otherwise the position is unchanged, and the caller
  // can ask for another name.
  if (!next || next->restype() != 100 || next->getString() != name) return false;
  m_atStart = false;
  step();
  return true;
}

void QeBagFiler::seek(std::int64_t offset, int from) {
  if (from == kQeSeekFromStart) {
    if (offset < 0) throw QeError(eQeInvalidInput);
    m_current = m_head;
    // An offset at or past the length leaves no current item: in a chain of three, 2 stands on the
    // last item and 3 is past the end.
    for (std::int64_t i = 0; i < offset && !m_current.isNull(); ++i) m_current = m_current->next();
    return;
  }
  if (from == kQeSeekFromEnd) {
    if (offset != 0) throw QeError(eQeInvalidInput);
    if (m_head.isNull()) throw QeError(eQeNullObjectPointer);
    // Stands on the last item, not behind it, so that the next step runs off the end and a write
    // goes after it.
    m_current = QeResBuf::last(m_head.get());
    m_atStart = false;
    return;
  }
  if (from == kQeSeekFromCurrent) throw QeError(eQeInvalidInput);
}

std::int64_t QeBagFiler::tell() const {
  std::int64_t steps = 0;
  // Counts the items before the current one. Past the end this is the whole length, a value that
  // seek from the start turns back into the same place.
  for (const QeResBuf* rb = m_head.get(); rb && rb != m_current.get(); rb = rb->nextPtr()) ++steps;
  return steps;
}

// ---------------------------------------------------------------------------
// Reading values

void QeBagFiler::rdString(QeString& value) {
  if (!m_current.isNull()) value = m_current->getString();
}

QeGePoint3d QeBagFiler::rdPoint3d() {
  // Without a current item the result is a default-constructed point, not an exception as from
  // item().
  return m_current.isNull() ? QeGePoint3d() : m_current->getPoint3d();
}

QeDbObjectId QeBagFiler::rdObjectId() {
  const QeResBuf* rb = item();
  // Turning a handle into an id needs a database. The idOnlyCode items hold the id itself and can
  // be read without one.
  if (!database() && !idOnlyCode(rb->restype())) throw QeError(eQeNoDatabase);
  return rb->getObjectId(database());
}

// ---------------------------------------------------------------------------
// Writing

void QeBagFiler::append(const QeResBufPtr& rb) {
  if (!m_current.isNull()) {
    // Whatever followed the current item goes.
    m_current->setNext(rb.get());
  } else if (m_head.isNull()) {
    m_head = rb;
  } else {
    QeResBuf::last(m_head.get())->setNext(rb.get());
  }
  m_current = rb;
}

void QeBagFiler::writeRb(const QeResBuf* rb) {
  if (!rb) return;
  // The chain gets its own copy, so that the caller's buffer is not linked into it.
  QeResBufPtr copy = QeResBuf::createObject();
  copy->assignFrom(rb);
  append(copy);
  m_atStart = false;
}

void QeBagFiler::writeXDataStart() { append(QeResBuf::newWithRestype(-3)); }

void QeBagFiler::wrBool(int code, bool value) { append(QeResBuf::newBool(code, value)); }

void QeBagFiler::wrBoolByte(int code, std::uint8_t byte) {
  QeResBufPtr rb = QeResBuf::newWithRestype(code);
  rb->setBoolByte(byte);
  append(rb);
}

void QeBagFiler::wrInt8(int code, std::int8_t value) {
  QeResBufPtr rb = QeResBuf::newWithRestype(code);
  rb->setInt8(value);
  append(rb);
}

void QeBagFiler::wrInt16(int code, std::int16_t value) { append(QeResBuf::newInt16(code, value)); }
void QeBagFiler::wrInt32(int code, std::int32_t value) { append(QeResBuf::newInt32(code, value)); }

void QeBagFiler::wrInt64(int code, std::int64_t value) {
  QeResBufPtr rb = QeResBuf::newWithRestype(code);
  rb->setInt64(value);
  append(rb);
}

// The precision is ignored: the item holds the double itself, and no text is formed that would
// need rounding.
void QeBagFiler::wrDouble(int code, double value, int) { append(QeResBuf::newDouble(code, value)); }

void QeBagFiler::wrPoint3d(int code, const QeGePoint3d& value, int) {
  QeResBufPtr rb = QeResBuf::newWithRestype(code);
  rb->setPoint3d(value);
  append(rb);
}

void QeBagFiler::wrVector3d(int code, const QeGeVector3d& value, int precision) {
  wrPoint3d(code, QeGePoint3d(value.x, value.y, value.z), precision);
}

void QeBagFiler::wrPoint2d(int code, const QeGePoint2d& value, int precision) {
  wrPoint3d(code, QeGePoint3d(value.x, value.y, 0.0), precision);
}

// One point item, as for a 2D point: not two doubles under a point's codes.
void QeBagFiler::wrVector2d(int code, const QeGeVector2d& value, int precision) {
  wrPoint3d(code, QeGePoint3d(value.x, value.y, 0.0), precision);
}

void QeBagFiler::wrString(int code, const QeString& value) { append(QeResBuf::newString(code, value)); }

void QeBagFiler::wrHandle(int code, const QeDbHandle& value) {
  QeResBufPtr rb = QeResBuf::newWithRestype(code);
  rb->setHandle(value);
  append(rb);
}

void QeBagFiler::wrObjectId(int code, const QeDbObjectId& id) {
  QeResBufPtr rb = QeResBuf::newWithRestype(code);
  rb->setObjectId(id);
  append(rb);
}

void QeBagFiler::wrBinaryChunk(int code, const std::uint8_t* data, std::size_t length) {
  // The whole run goes into one item, however long it is. Splitting into lines is a matter of the
  // text form.
  QeBinaryData bytes;
  bytes.assign(data, length);
  QeResBufPtr rb = QeResBuf::newWithRestype(code);
  rb->setBinaryChunk(bytes);
  append(rb);
}
