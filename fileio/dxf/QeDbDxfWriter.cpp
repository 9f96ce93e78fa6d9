/*
 * Sets up the write controller and hands over its list of owned objects, while asking it to load
 * an object throws.
 */
#include "fileio/dxf/QeDbDxfWriter.h"

#include <utility>

#include "kernel/QeError.h"
#include "kernel/QeRxObject.h"

QE_RX_DEFINE_MEMBERS(QeDbDxfWriter, QeDbFilerController, u"QeDbDxfWriter", QE_RX_NO_CONS)

QeSmartPtr<QeDbDxfWriter> QeDbDxfWriter::createWriter() {
  return QeRxObjectImpl<QeDbDxfWriter>::createObject();
}

QeDbDxfWriter::QeDbDxfWriter() = default;
QeDbDxfWriter::~QeDbDxfWriter() = default;

QeDbObjectPtr QeDbDxfWriter::loadObject(std::int64_t) { throw QeError(eQeNotApplicable); }

// Leaves an empty list behind, so ids noted while the taken ones are handled form the next batch.
std::vector<QeDbObjectId> QeDbDxfWriter::takeOwnedObjects() { return std::exchange(m_owned, {}); }

QeDbDxfWriterPtr QeDbDxfWriterPtr::query(const QeRxObject* controller) {
  return QeDbDxfWriterPtr(QeSmartPtr<QeDbDxfWriter>::cast(controller));
}
