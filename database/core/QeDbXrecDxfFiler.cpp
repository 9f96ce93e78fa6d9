/*
 * Runs DXF group reading and writing against the items of one xrecord. nextItem decodes the item
 * under the iterator into a result buffer and steps on; the rd methods then read that buffer, as
 * often as asked, until the next call. The wr methods each build one element and send it through
 * append to the end of the same bytes, so a filer can later read what it wrote, its read position
 * unmoved.
 */
#include "database/core/QeDbXrecDxfFiler.h"

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbRoundTripItems.h"

QeSmartPtr<QeDbXrecDxfFiler> QeDbXrecDxfFiler::create(QeDbXrecord* xrecord, QeDbDatabase* database) {
  // Checked here because the constructor's first initializer already dereferences the xrecord.
  if (!xrecord) throw QeError(eQeNullObjectPointer);
  return QeRxObjectImpl<QeDbXrecDxfFiler>::createObject(xrecord, database);
}

QeDbXrecDxfFiler::QeDbXrecDxfFiler(QeDbXrecord* xrecord, QeDbDatabase* database)
    : m_iterator(xrecord->makeIterator()), m_xrecord(xrecord), m_database(database) {}

QeDbXrecDxfFiler::~QeDbXrecDxfFiler() = default;

int QeDbXrecDxfFiler::dwgVersion(int* maintenance) const {
  if (maintenance) *maintenance = QeDbVersion::kCurrentMaintenance;
  return QeDbVersion::kCurrent;
}

int QeDbXrecDxfFiler::precision() const { throw QeError(eQeNotApplicable); }
void QeDbXrecDxfFiler::setPrecision(int) { throw QeError(eQeNotApplicable); }
void QeDbXrecDxfFiler::seek(std::int64_t, int) { throw QeError(eQeNotApplicable); }
std::int64_t QeDbXrecDxfFiler::tell() const { throw QeError(eQeNotApplicable); }
void QeDbXrecDxfFiler::setController(QeDbFilerController*) { throw QeError(eQeNotApplicable); }
// These three raise too, so a reading loop has to test atSubclassDataEnd instead.
bool QeDbXrecDxfFiler::atEndOfObject() { throw QeError(eQeNotApplicable); }
bool QeDbXrecDxfFiler::atExtendedData() { throw QeError(eQeNotApplicable); }
bool QeDbXrecDxfFiler::atSubclassData(const QeString&) { throw QeError(eQeNotApplicable); }

int QeDbXrecDxfFiler::nextItem() {
  if (m_pushedBack) {
    m_pushedBack = false;
    return current()->restype();
  }
  // Past the last item this raises eQeInvalidIndex, the current item
  // left as it was.
  QeResBufPtr item = std::move(m_spare);
  if (item)
    qedbXrecordItemInto(*m_iterator->impl(), *item);
  else
    item = m_iterator->currentResBuf();
  // A count of 1 means the filer alone holds the old buffer, so refilling it changes no one else's
  // value. Over three items, the first two calls make buffers A and B, and the third refills A
  // while B becomes the spare.
  if (m_current && m_current->referenceCount() == 1) m_spare = std::move(m_current);
  m_current = std::move(item);
  // The iterator now stands one item ahead of m_current, which lets atSubclassDataEnd answer from
  // done().
  m_iterator->next();
  return m_current->restype();
}

void QeDbXrecDxfFiler::pushBackItem() {
  // One item deep: a second push without a nextItem between, or one before any item was read,
  // raises.
  if (m_pushedBack || !m_current) throw QeError(eQeNotApplicable);
  m_pushedBack = true;
}

bool QeDbXrecDxfFiler::atSubclassDataEnd() {
  // After the last item is pushed back the iterator is done, yet that item is still to be
  // delivered.
  if (m_pushedBack) return false;
  return m_iterator->done();
}

const QeResBuf* QeDbXrecDxfFiler::current() const {
  if (!m_current) throw QeError(eQeInvalidIndex);
  return m_current.get();
}

bool QeDbXrecDxfFiler::rdBool() { return current()->getBool(); }
std::uint8_t QeDbXrecDxfFiler::rdBoolByte() { return current()->getBoolByte(); }
std::int8_t QeDbXrecDxfFiler::rdInt8() { return current()->getInt8(); }
std::int16_t QeDbXrecDxfFiler::rdInt16() { return current()->getInt16(); }
std::int32_t QeDbXrecDxfFiler::rdInt32() { return current()->getInt32(); }
std::int64_t QeDbXrecDxfFiler::rdInt64() { return current()->getInt64(); }
double QeDbXrecDxfFiler::rdDouble() { return current()->getDouble(); }
void QeDbXrecDxfFiler::rdString(QeString& value) { value = current()->getString(); }
QeDbHandle QeDbXrecDxfFiler::rdHandle() { return current()->getHandle(); }
QeGePoint3d QeDbXrecDxfFiler::rdPoint3d() { return current()->getPoint3d(); }
QeBinaryData QeDbXrecDxfFiler::rdBinaryChunk() { return current()->getBinaryChunk(); }

QeGeVector2d QeDbXrecDxfFiler::rdVector2d() {
  const QeGePoint3d p = rdPoint3d();
  return QeGeVector2d(p.x, p.y);
}

QeDbObjectId QeDbXrecDxfFiler::rdObjectId() {
  const QeResBuf* rb = current();
  const int code = rb->restype();
  // These codes carry an id in the buffer itself; others, such as 330, hold a handle that needs
  // the database to become an id.
  if (code == -1 || code == -2 || code == QeResBufCode::kObjectId) return rb->getObjectId(m_database);
  if (!m_database) throw QeError(eQeNoDatabase);
  return m_database->objectIdOfHandle(rb->getHandle(), false);
}

void QeDbXrecDxfFiler::append(QeResBuf* rb) {
  // Appended behind everything the iterator has still to read.
  m_xrecord->appendRbChain(rb);
}

// Text over 32767 bytes in the classic layout, or UTF-16 units in the wide one, raises
// eQeInvalidInput in append.
void QeDbXrecDxfFiler::wrString(int code, const QeString& value) {
  QeResBufPtr rb = QeResBuf::newWithRestype(code);
  rb->setString(value);
  append(rb.get());
}

void QeDbXrecDxfFiler::wrBool(int code, bool value) { wrBoolByte(code, value ? 1 : 0); }

void QeDbXrecDxfFiler::wrBoolByte(int code, std::uint8_t byte) {
  QeResBufPtr rb = QeResBuf::newWithRestype(code);
  rb->setBoolByte(byte);
  append(rb.get());
}

void QeDbXrecDxfFiler::wrInt8(int code, std::int8_t value) {
  QeResBufPtr rb = QeResBuf::newWithRestype(code);
  rb->setInt8(value);
  append(rb.get());
}

void QeDbXrecDxfFiler::wrInt16(int code, std::int16_t value) {
  QeResBufPtr rb = QeResBuf::newWithRestype(code);
  rb->setInt16(value);
  append(rb.get());
}

void QeDbXrecDxfFiler::wrInt32(int code, std::int32_t value) {
  QeResBufPtr rb = QeResBuf::newWithRestype(code);
  rb->setInt32(value);
  append(rb.get());
}

void QeDbXrecDxfFiler::wrInt64(int code, std::int64_t value) {
  QeResBufPtr rb = QeResBuf::newWithRestype(code);
  rb->setInt64(value);
  append(rb.get());
}

void QeDbXrecDxfFiler::wrHandle(int code, const QeDbHandle& value) {
  QeResBufPtr rb = QeResBuf::newWithRestype(code);
  rb->setHandle(value);
  append(rb.get());
}

// For id group codes the item stores the id's 8-byte handle, which rdObjectId looks up again.
void QeDbXrecDxfFiler::wrObjectId(int code, const QeDbObjectId& id) {
  QeResBufPtr rb = QeResBuf::newWithRestype(code);
  rb->setObjectId(id);
  append(rb.get());
}

// Precision is ignored, as the item holds the double's 8 bytes; NaN, infinities and denormals read
// back as 0.0.
void QeDbXrecDxfFiler::wrDouble(int code, double value, int) {
  QeResBufPtr rb = QeResBuf::newWithRestype(code);
  rb->setDouble(value);
  append(rb.get());
}

void QeDbXrecDxfFiler::wrPoint3d(int code, const QeGePoint3d& value, int) {
  QeResBufPtr rb = QeResBuf::newWithRestype(code);
  rb->setPoint3d(value);
  append(rb.get());
}

// The item's length is one byte, so append raises eQeInvalidInput above 255 bytes: 300 bytes need
// two calls, say 255 and 45.
void QeDbXrecDxfFiler::wrBinaryChunk(int code, const std::uint8_t* bytes, std::size_t count) {
  QeResBufPtr rb = QeResBuf::newWithRestype(code);
  rb->setBinaryChunk(QeBinaryData(bytes, count));
  append(rb.get());
}
