/*
 * Stores a VBA project as an uninterpreted run of bytes and moves it through DWG and DXF. In DWG
 * the byte count is always in the object's record, while the bytes follow it there or, for newer
 * drawing files, are fetched through the filer's controller. In DXF the bytes are gathered from
 * binary chunks.
 */
#include "database/entities/ole/QeDbVbaProject.h"

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeObjectWithImpl.h"
#include "kernel/QeRxClass.h"

namespace {

QeRxObjectPtr makeVbaProject() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbVbaProject, QeDbVbaProjectImpl>::createInstance());
}

const QeString& marker() {
  static const QeString name(u"AcDbVbaProject");
  return name;
}

// From 2004 a drawing file keeps the bytes in their own section.
bool bytesInSection(const QeDbFiler* filer) {
  // Filers of other types keep the bytes inline whatever their version, so this answer must be the
  // same for reading and writing.
  return filer->filerType() == QeDbFilerType::kFile && filer->dwgVersion() > QeDbVersion::kAC1015;
}

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbVbaProject, QeDbObject, u"AcDbVbaProject", makeVbaProject)

QeSmartPtr<QeDbVbaProject> QeDbVbaProject::createObject() { return qedbCreateObject<QeDbVbaProject>(); }

// Returns the stored bytes themselves, not a copy, so a later setData or read changes what the
// reference shows.
const std::vector<std::uint8_t>& QeDbVbaProject::data() const {
  checkOpenForRead();
  return projectImpl()->data;
}

void QeDbVbaProject::setData(const std::vector<std::uint8_t>& bytes) {
  checkOpenForWrite();
  projectImpl()->data = bytes;
}

void QeDbVbaProject::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  QeDbObject::readDwgFields(filer);
  std::vector<std::uint8_t>& data = projectImpl()->data;
  // A negative count turns into a huge one, -1 into 4294967295, which the check below rejects
  // whenever the remaining size is known.
  const std::uint32_t count = static_cast<std::uint32_t>(filer->rdInt32());
  if (bytesInSection(filer)) {
    // Emptied first, so without a controller the project ends up with no bytes instead of old
    // ones.
    data.clear();
    if (QeDbFilerController* controller = filer->controller()) controller->loadVbaProject(count, data);
    return;
  }
  const std::int64_t left = filer->bytesRemaining();
  if (left >= 0 && count > static_cast<std::uint64_t>(left)) throw QeError(eQeEndOfFile);
  data.resize(count);
  if (count) filer->rdBytes(data.data(), count);
}

void QeDbVbaProject::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDwgFields(filer);
  const std::vector<std::uint8_t>& data = projectImpl()->data;
  // Written even when the bytes are not, because the reader passes the count to loadVbaProject.
  filer->wrInt32(static_cast<std::int32_t>(data.size()));
  if (!bytesInSection(filer) && !data.empty()) filer->wrBytes(data.data(), static_cast<std::uint32_t>(data.size()));
}

int QeDbVbaProject::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  if (int rc = QeDbObject::readDxfFields(filer)) return rc;
  if (!filer->atSubclassData(marker())) return 0;
  // The chunks are the bytes, whatever the 90 group says.
  std::vector<std::uint8_t>& data = projectImpl()->data;
  // Chunks are appended below, so old bytes have to go first.
  data.clear();
  while (!filer->atSubclassDataEnd() && !filer->atEOF()) {
    if (filer->nextItem() != 310) continue;
    const QeBinaryData chunk = filer->rdBinaryChunk();
    if (chunk.size()) data.insert(data.end(), chunk.data(), chunk.data() + chunk.size());
  }
  return 0;
}

void QeDbVbaProject::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  // Leaves before the base class writes its fields, so these versions get nothing at all from this
  // object.
  if (filer->dwgVersion() <= QeDbVersion::kAC1014) return;
  QeDbObject::writeDxfFields(filer);
  const std::vector<std::uint8_t>& data = projectImpl()->data;
  filer->wrSubclassMarker(marker());
  filer->wrInt32(90, static_cast<std::int32_t>(data.size()));
  if (!data.empty()) filer->wrBinaryChunk(310, data.data(), data.size());
}

void qedbVbaProjectInitClasses() {
  // The test lets this be called again, on its own or through qedbOleInitClasses, without
  // registering twice.
  if (!QeDbVbaProject::desc()) QeDbVbaProject::rxInit();
}

void qedbVbaProjectUninitClasses() {
  if (QeDbVbaProject::desc()) QeDbVbaProject::rxUninit();
}
