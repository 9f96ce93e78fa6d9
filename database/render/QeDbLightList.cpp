/*
 * Keeps a versioned list of light handles and names, and reads and writes it as DWG and DXF data.
 * Both forms hold the version, the count and then a handle and a name per entry, so each reader
 * must follow its writer's order. Counts are checked against the data left before they size the
 * list. On saving to a version that cannot hold it, the object is taken out of its owner
 * dictionary. The class must be registered before createObject is called.
 */
#include "database/render/QeDbLightList.h"

#include "database/render/QeDbCamera.h"
#include "database/render/QeDbLight.h"

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbTablesCommon.h"
#include "database/core/QeDbFiler.h"
#include "database/render/QeDbRenderFiling.h"
#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

namespace {

// A handle and a name take at least a byte each in DWG data, and two
// groups of at least two bytes each in DXF.
constexpr int kEntryDwgBytes = 2;
constexpr int kEntryDxfBytes = 4;
// Without a size to check against, no more lights than this.
constexpr std::int64_t kUnboundedCount = 1 << 20;

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbLightList, QeDbObject, u"AcDbLightList", (qedbMakeWithImpl<QeDbLightList, QeDbLightListImpl>))

QeDbLightList::QeDbLightList(QeDbObjectImpl* impl) : QeDbObject(impl) {}

QeSmartPtr<QeDbLightList> QeDbLightList::createObject() {
  // There is no class descriptor until qedbLightListInitClasses has run.
  if (!desc()) throw QeError(eQeNotInitializedYet);
  return qedbCreateObject<QeDbLightList>();
}

void QeDbLightList::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  QeDbObject::readDwgFields(filer);
  QeDbLightListImpl* l = listImpl();
  l->classVersion = filer->rdInt32();
  const int count = qedbFieldCheckedCount(filer->rdInt32(), filer->bytesRemaining(), kEntryDwgBytes);
  // Replaces the old entries, so reading into a filled object does not append to it.
  l->entries.assign(static_cast<std::size_t>(count), QeDbLightListEntry());
  for (QeDbLightListEntry& entry : l->entries) {
    entry.lightHandle = filer->rdDbHandle();
    entry.lightName = filer->rdString();
  }
}

void QeDbLightList::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDwgFields(filer);
  const QeDbLightListImpl* l = listImpl();
  filer->wrInt32(l->classVersion);
  filer->wrInt32(static_cast<std::int32_t>(l->entries.size()));
  for (const QeDbLightListEntry& entry : l->entries) {
    filer->wrDbHandle(entry.lightHandle);
    filer->wrString(entry.lightName);
  }
}

int QeDbLightList::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  if (int rc = QeDbObject::readDxfFields(filer)) return rc;
  if (!filer->atSubclassData(QeString(u"AcDbLightList"))) return eQeBadDxfSequence;
  QeDbLightListImpl* l = listImpl();
  bool versionRead = false;
  // Doubles as the state of the reader: -1 until the count has come, then the entry being filled.
  std::int64_t index = -1;  // none before the count
  while (!filer->atSubclassDataEnd() && !filer->atEOF()) {
    const int code = filer->nextItem();
    if (code == 90) {
      const std::int32_t value = filer->rdInt32();
      // Version and count share code 90 and differ only in order: the first is the version, a
      // later one the count, which also restarts the list.
      if (!versionRead) {
        l->classVersion = value;
        versionRead = true;
        continue;
      }
      const std::int64_t left = filer->bytesRemaining();
      // With 40 bytes left at most 10 entries are accepted. A negative size means it is not known,
      // and the fixed cap applies.
      const std::int64_t limit = left >= 0 ? left / kEntryDxfBytes : kUnboundedCount;
      if (value < 0 || value > limit) return eQeBadDxfSequence;
      l->entries.assign(static_cast<std::size_t>(value), QeDbLightListEntry());
      index = 0;
    } else if (code == 5 || code == 1) {
      // Rejects a handle or name that comes before the count or after the last entry is complete.
      // With a count of 2, the second name moves index to 2 and a further 5 fails.
      if (index < 0 || index >= static_cast<std::int64_t>(l->entries.size())) return eQeBadDxfSequence;
      QeDbLightListEntry& entry = l->entries[static_cast<std::size_t>(index)];
      if (code == 5) {
        entry.lightHandle = filer->rdHandle();
      } else {
        filer->rdString(entry.lightName);
        // Only the name completes an entry, so the handle has to precede it.
        ++index;
      }
    }
  }
  // Fewer lights than announced is not an error; the remaining entries keep their default values.
  return 0;
}

void QeDbLightList::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDxfFields(filer);
  filer->wrSubclassMarker(QeString(u"AcDbLightList"));
  const QeDbLightListImpl* l = listImpl();
  // The version has to go first, as the reader tells the two 90 groups apart by order alone.
  filer->wrInt32(90, l->classVersion);
  filer->wrInt32(90, static_cast<std::int32_t>(l->entries.size()));
  for (const QeDbLightListEntry& entry : l->entries) {
    filer->wrHandle(5, entry.lightHandle);
    filer->wrString(1, entry.lightName);
  }
}

void QeDbLightListImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  // Above kAC1015 the list always stays, below kAC1010 it always goes, and from one to the other
  // qedbSaveRoundTrip decides.
  if (version >= QeDbVersion::kAC1010 && (version > QeDbVersion::kAC1015 || qedbSaveRoundTrip(object->database()))) {
    QeDbObjectImpl::saveRoundTripData(object, saveArg, version);
    return;
  }
  // The owner is opened for write: its removal needs it.
  QeDbObjectPtr owner = object->ownerId().openObjectOrThrow(QeDb::kForWrite);
  QeDbDictionaryPtr dictionary = QeDbDictionaryPtr::cast(owner.get());
  // An owner of another class has no entry to remove, so the save stops with an exception.
  if (!dictionary) throw QeError_NotThatKindOfClass(owner->classDescriptor(), QeDbDictionary::desc());
  dictionary->remove(object->objectId());
}

void qedbLightListInitClasses() {
  // The descriptor tests keep a repeated call from registering the list or the camera twice.
  if (!QeDbLightList::desc()) QeDbLightList::rxInit();
  qedbLightInitClasses();
  if (!QeDbCamera::desc()) qedbCameraInitClasses();
}

void qedbLightListUninitClasses() {
  // Undoes the registration in reverse order.
  if (QeDbCamera::desc()) qedbCameraUninitClasses();
  qedbLightUninitClasses();
  if (QeDbLightList::desc()) QeDbLightList::rxUninit();
}
