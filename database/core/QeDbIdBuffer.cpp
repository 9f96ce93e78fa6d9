#include "database/core/QeDbIdBuffer.h"

#include <algorithm>

#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeObjectWithImpl.h"
#include "kernel/QeRxClass.h"

namespace {

QeRxObjectPtr makeIdBuffer() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbIdBuffer, QeDbIdBufferImpl>::createInstance());
}

QeDbIdBufferImpl* bufferImpl(const QeDbIdBuffer* buffer) {
  return static_cast<QeDbIdBufferImpl*>(QeDbObjectImpl::getImpl(buffer));
}

// Ids read from a file ahead of what the data has proved.
constexpr std::uint32_t kReadBlock = 65535;

}  // namespace

QE_RX_DEFINE_MEMBERS_EX(QeDbIdBuffer, QeDbObject, u"AcDbIdBuffer", &makeIdBuffer, 20, 0, 0x8000, u"IDBUFFER",
                        u"ObjectDBX Classes", 0x80)

void qedbIdBufferInitClasses() { QeDbIdBuffer::rxInit(); }
void qedbIdBufferUninitClasses() { QeDbIdBuffer::rxUninit(); }

void qedbReadObjectIdList(QeDbDwgFiler* filer, QeDbObjectIdArray& ids) {
  const std::int32_t stored = filer->rdInt32();
  if (stored < 0) throw QeError(eQeObjectImproperlyRead);
  const auto count = static_cast<std::uint32_t>(stored);
  if (filer->filerType() != QeDbFilerType::kFile) {
    // Our own data: the count is what was written.
    ids.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) ids.setAt(i, filer->rdSoftPointerId());
    return;
  }
  ids.clear();
  std::uint32_t read = 0;
  while (read < count) {
    const std::uint32_t target = count - read > kReadBlock ? read + kReadBlock : count;
    if (ids.physicalLength() < target) ids.reserve(target);
    for (; read < target; ++read) {
      const QeDbObjectId id = filer->rdSoftPointerId();
      if (!id.isNull()) ids.append(id);
    }
  }
}

void qedbWriteObjectIdList(QeDbDwgFiler* filer, const QeDbObjectIdArray& ids) {
  if (filer->filerType() != QeDbFilerType::kFile) {
    filer->wrInt32(static_cast<std::int32_t>(ids.length()));
    for (const QeDbObjectId& id : ids) filer->wrSoftPointerId(id);
    return;
  }
  const auto live = static_cast<std::int32_t>(
      std::count_if(ids.begin(), ids.end(), [](const QeDbObjectId& id) { return !id.isErasedOrNull(); }));
  filer->wrInt32(live);
  for (const QeDbObjectId& id : ids)
    if (!id.isErasedOrNull()) filer->wrSoftPointerId(id);
}

// ---------------------------------------------------------------------------

QeDbIdBufferIteratorPtr QeDbIdBuffer::newIterator() const {
  checkOpenForRead();
  return QeDbIdBufferIteratorPtr(new QeRxObjectImpl<QeDbIdBufferIterator>(this), kQeAdoptRef);
}

const QeDbObjectIdArray& QeDbIdBuffer::ids() const {
  checkOpenForRead();
  return bufferImpl(this)->ids;
}

void QeDbIdBuffer::addId(const QeDbObjectId& id) {
  checkOpenForWrite();
  bufferImpl(this)->ids.append(id);
}

std::uint8_t QeDbIdBuffer::versionByte() const {
  checkOpenForRead();
  return bufferImpl(this)->version;
}

void QeDbIdBuffer::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite(true, true);
  QeDbObject::readDwgFields(filer);
  QeDbIdBufferImpl* impl = bufferImpl(this);
  impl->version = filer->rdUInt8();
  qedbReadObjectIdList(filer, impl->ids);
}

void QeDbIdBuffer::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDwgFields(filer);
  const QeDbIdBufferImpl* impl = bufferImpl(this);
  filer->wrUInt8(impl->version);
  qedbWriteObjectIdList(filer, impl->ids);
}

int QeDbIdBuffer::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite(true, true);
  const int rc = QeDbObject::readDxfFields(filer);
  if (rc != 0) return rc;
  if (filer->atEOF() || !filer->atSubclassData(QeString(u"AcDbIdBuffer"))) return 0;
  QeDbIdBufferImpl* impl = bufferImpl(this);
  while (!filer->atSubclassDataEnd() && !filer->atEOF())
    if (filer->nextItem() == 330) impl->ids.append(filer->rdObjectId());
  return 0;
}

void QeDbIdBuffer::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDxfFields(filer);
  filer->wrSubclassMarker(QeString(u"AcDbIdBuffer"));
  for (const QeDbObjectId& id : bufferImpl(this)->ids) filer->wrObjectId(330, id);
}

// ---------------------------------------------------------------------------

QeDbIdBufferIterator::QeDbIdBufferIterator(const QeDbIdBuffer* buffer)
    : m_buffer(const_cast<QeDbIdBuffer*>(buffer)) {}

bool QeDbIdBufferIterator::done() const { return m_index >= m_buffer->ids().length(); }

QeDbObjectId QeDbIdBufferIterator::id() const {
  const QeDbObjectIdArray& ids = bufferImpl(m_buffer.get())->ids;
  if (m_index >= ids.length()) throw QeError(eQeInvalidIndex);
  return ids[m_index];
}

bool QeDbIdBufferIterator::seek(const QeDbObjectId& id) {
  for (start(); !done(); next())
    if (this->id().isEqual(id)) return true;
  return false;
}

void QeDbIdBufferIterator::removeCurrentId() {
  m_buffer->checkOpenForWrite();
  QeDbObjectIdArray& ids = bufferImpl(m_buffer.get())->ids;
  if (m_index >= ids.length()) throw QeError(eQeInvalidIndex);
  ids.removeAt(m_index);
}
