/*
 * Keeps an ordered list of object ids and a version byte in a database object, stores both in
 * drawings, and walks the list with an iterator that can also remove ids. The buffer's own methods
 * check the open mode and then reach the data through bufferImpl. Reading and writing, in DWG and
 * DXF, run the base class first and then one shared field table. The iterator holds the buffer and
 * a position but no copy of the list, so changes made during a walk show up in it.
 */
#include "database/core/QeDbIdBuffer.h"

#include <algorithm>

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeObjectWithImpl.h"
#include "kernel/QeRxClass.h"

namespace {

// Pairs the object with a QeDbIdBufferImpl, which the unchecked cast in bufferImpl relies on.
QeRxObjectPtr makeIdBuffer() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbIdBuffer, QeDbIdBufferImpl>::createInstance());
}

// Gives modifiable data even for a const buffer and checks no open mode; that is left to the
// caller.
QeDbIdBufferImpl* bufferImpl(const QeDbIdBuffer* buffer) {
  return static_cast<QeDbIdBufferImpl*>(QeDbObjectImpl::getImpl(buffer));
}

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbIdBuffer, QeDbObject, u"AcDbIdBuffer", &makeIdBuffer)

void qedbIdBufferInitClasses() { QeDbIdBuffer::rxInit(); }
void qedbIdBufferUninitClasses() { QeDbIdBuffer::rxUninit(); }

// ---------------------------------------------------------------------------

QeDbIdBufferIteratorPtr QeDbIdBuffer::newIterator() const {
  checkOpenForRead();
  return QeDbIdBufferIteratorPtr(new QeRxObjectImpl<QeDbIdBufferIterator>(this), kQeAdoptRef);
}

// Returns the live list, not a copy, so a later addId or removal changes what the caller sees.
const QeDbObjectIdArray& QeDbIdBuffer::ids() const {
  checkOpenForRead();
  return bufferImpl(this)->ids;
}

void QeDbIdBuffer::addId(const QeDbObjectId& id) {
  checkOpenForWrite();
  // Appended as given: nulls and duplicates are not filtered out, and the order of the calls is
  // kept.
  bufferImpl(this)->ids.append(id);
}

std::uint8_t QeDbIdBuffer::versionByte() const {
  checkOpenForRead();
  return bufferImpl(this)->version;
}

namespace {

// The ids go as one counted list in DWG (nulls of a file dropped) and as a
// 330 group each in DXF.
const QeDbFieldHook kIdsHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      f->readObjectIdList(bufferImpl(static_cast<QeDbIdBuffer*>(o))->ids);
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      f->writeObjectIdList(bufferImpl(static_cast<const QeDbIdBuffer*>(o))->ids);
    },
    [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
      // Takes one id per call, so the list grows in the order of the groups.
      bufferImpl(static_cast<QeDbIdBuffer*>(o))->ids.append(f->rdObjectId());
    },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      // An empty list writes no 330 group at all.
      for (const QeDbObjectId& id : bufferImpl(static_cast<const QeDbIdBuffer*>(o))->ids) f->wrObjectId(330, id);
    }};

// Readers and writers of both formats use this table, so a change to an entry affects all four. It
// is built on the first call.
const QeDbDescribedFields& idBufferFields() {
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbIdBuffer"),
      qefw::value("version", QeDbFieldType::kUInt8, QeDwgKind::kRC, -1,
                  qefw::ref([](const QeDbObject* o, int) { return &bufferImpl(static_cast<const QeDbIdBuffer*>(o))->version; })),
      qefw::hook("ids", kIdsHook, 330),
  };
  static const QeDbDescribedFields fields({"AcDbIdBuffer", "AcDbIdBuffer", entries});
  return fields;
}

}  // namespace

void QeDbIdBuffer::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite(true, true);
  QeDbObject::readDwgFields(filer);
  qedbFieldsReadDwg(idBufferFields().dwg(), this, filer);
}

void QeDbIdBuffer::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDwgFields(filer);
  qedbFieldsWriteDwg(idBufferFields().dwg(), this, filer);
}

int QeDbIdBuffer::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite(true, true);
  const int rc = QeDbObject::readDxfFields(filer);
  // When the base class reports a failure, its code is passed on and this class's fields are left
  // unread.
  if (rc != 0) return rc;
  qedbFieldsReadDxf(idBufferFields().dxf(), this, filer);
  return 0;
}

void QeDbIdBuffer::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDxfFields(filer);
  qedbFieldsWriteDxf(idBufferFields().dxf(), this, filer);
}

// ---------------------------------------------------------------------------

QeDbIdBufferIterator::QeDbIdBufferIterator(const QeDbIdBuffer* buffer)
    : m_buffer(const_cast<QeDbIdBuffer*>(buffer)) {}

// Asks for the length each time, through ids(), so the buffer must be open for reading. An empty
// buffer is done at once.
bool QeDbIdBufferIterator::done() const { return m_index >= m_buffer->ids().length(); }

QeDbObjectId QeDbIdBufferIterator::id() const {
  const QeDbObjectIdArray& ids = bufferImpl(m_buffer.get())->ids;
  // With three ids, positions 0 to 2 are valid; at 3 this throws.
  if (m_index >= ids.length()) throw QeError(eQeInvalidIndex);
  return ids[m_index];
}

// Searches from the start whatever the current position, and stops on the first match, so a
// duplicate further on is not reached by seeking again. After a failed search the iterator is
// done.
bool QeDbIdBufferIterator::seek(const QeDbObjectId& id) {
  for (start(); !done(); next())
    if (this->id().isEqual(id)) return true;
  return false;
}

void QeDbIdBufferIterator::removeCurrentId() {
  m_buffer->checkOpenForWrite();
  QeDbObjectIdArray& ids = bufferImpl(m_buffer.get())->ids;
  if (m_index >= ids.length()) throw QeError(eQeInvalidIndex);
  // The position stays put and the following id moves into it: removing B from A, B, C leaves the
  // iterator on C. A loop that calls next() after a removal would skip C.
  ids.removeAt(m_index);
}
