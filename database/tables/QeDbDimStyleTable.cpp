/*
 * Reads and writes the dimension-style table and the registered-application records. The table's
 * own fields are described once, in dimStyleTableFields(), and the DWG and DXF methods walk that
 * description after the base table has filed its part. The styles hook and add() work on the same
 * styleIds list in the implementation object, and dxfNextStyle remembers how far DXF reading has
 * come in it. The application record files one byte after its base fields and refuses to be erased
 * while the table finds it under the name ACAD.
 */
#include "database/tables/QeDbDimStyleTable.h"
#include "database/core/QeDbVersion.h"

#include <algorithm>

#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/core/QeResBuf.h"
#include "database/core/QeDbTablesCommon.h"

namespace {
bool isFileFiler(const QeDbFiler* filer) { return filer->filerType() == QeDbFilerType::kFile; }

// Release 2000 (and its pre-release) files add data the older ones lack.
bool hasR2000Data(const QeDbFiler* filer) { return filer->dwgVersion() > QeDbVersion::kAC1014; }

template <class Impl>
Impl* implOf(const QeDbObject* object) {
  // The cast is checked at run time, as callers pass the general object type. A mismatch raises,
  // so the result can be used without a null test.
  auto* impl = dynamic_cast<Impl*>(object->impl());
  if (!impl) throw QeError(eQeNotThatKindOfClass);
  return impl;
}

void checkCount(QeDbDwgFiler* filer, std::int64_t count) {
  // A negative answer switches the upper test off and leaves the sign test. With 10 bytes left, 80
  // references pass and 81 raise eQeEndOfFile.
  const std::int64_t left = filer->bytesRemaining();
  // Each reference takes at least one bit: a larger count is damage.
  if (count < 0 || (left >= 0 && count > left * 8)) throw QeError(eQeEndOfFile);
}
}  // namespace

// ---------------------------------------------------------------------------
// Table

QeDbDimStyleTableImpl::QeDbDimStyleTableImpl()
    : QeDbSymbolTableImpl(&QeDbDimStyleTableRecord::desc, u"DIMSTYLE") {}

namespace {

std::vector<QeDbObjectId>& styleIdsOf(const QeDbObject* table) {
  return implOf<QeDbDimStyleTableImpl>(table)->styleIds;
}

// Files count the styles in a byte (from 2000) and are written an empty
// list, no reader needing it; copies count in a 32-bit word. DXF is
// written the subclass marker alone; read, a count (71) sizes the list
// and the 340 groups fill it.
const QeDbFieldHook kStylesHook{
    [](QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) {
      std::vector<QeDbObjectId>& ids = styleIdsOf(o);
      // Emptied before the release test, so that reading an older file leaves an empty list and
      // not the entries held before.
      ids.clear();
      if (isFileFiler(filer) && !hasR2000Data(filer)) return;
      const std::int64_t count =
          isFileFiler(filer) ? std::int64_t(filer->rdUInt8()) : std::int64_t(filer->rdInt32());
      // The byte gives 0 to 255, but the 32-bit word is signed. A negative count has to be stopped
      // here, before the cast to size_t would turn it into a huge reservation.
      checkCount(filer, count);
      ids.reserve(static_cast<size_t>(count));
      for (std::int64_t i = 0; i < count; ++i) ids.push_back(filer->rdHardPointerId());
    },
    [](const QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) {
      if (isFileFiler(filer)) {
        // The zero still has to be written: the read hook takes a byte here from such files, and
        // the fields after it would be read out of step without it.
        if (hasR2000Data(filer)) filer->wrUInt8(0);
        return;
      }
      const std::vector<QeDbObjectId>& ids = styleIdsOf(o);
      filer->wrInt32(static_cast<std::int32_t>(ids.size()));
      for (const QeDbObjectId& id : ids) filer->wrHardPointerId(id);
    },
    [](QeDbObject* o, QeDbDxfFiler* filer, int, QeDbFieldWalk&) {
      QeDbDimStyleTableImpl* impl = implOf<QeDbDimStyleTableImpl>(o);
      const QeDbObjectId id = filer->rdObjectId();
      // After a count of 2 the list holds two null ids. The first two 340 groups overwrite them
      // and a third is appended. Without a count the list starts empty and each group is appended.
      if (impl->dxfNextStyle < impl->styleIds.size())
        impl->styleIds[impl->dxfNextStyle] = id;
      else
        impl->styleIds.push_back(id);
      ++impl->dxfNextStyle;
    },
    nullptr};

// Runs ahead of the count and the 340 groups, so a second DXF read into the same object starts
// from an empty list and position 0.
const QeDbFieldHook kClearHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
                                 styleIdsOf(o).clear();
                                 implOf<QeDbDimStyleTableImpl>(o)->dxfNextStyle = 0;
                               }};

// The stated count sizes the list; the 340 groups fill it from the start.
const QeDbFieldHook kCountHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* filer, int, QeDbFieldWalk&) {
                                 // A zero or negative count gives an empty list. If fewer 340
                                 // groups follow than the count states, the entries at the end
                                 // stay null.
                                 const std::int16_t count = filer->rdInt16();
                                 styleIdsOf(o).resize(count > 0 ? static_cast<std::size_t>(count) : 0);
                               }};

const QeDbDescribedFields& dimStyleTableFields() {
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbDimStyleTable"),
      qefw::only(kQeDbFieldDxf, qefw::start("clear", kClearHook)),
      qefw::only(kQeDbFieldDxf, qefw::hook("count", kCountHook, 71)),
      qefw::hook("styles", kStylesHook, 340),
  };
  // Built at the first call and kept, so the filing methods share one description. The two
  // DXF-only steps stay out of the DWG walk.
  static const QeDbDescribedFields fields({"AcDbDimStyleTable", "AcDbDimStyleTable", entries});
  return fields;
}

}  // namespace

void QeDbDimStyleTableObject::readDwgFields(QeDbDwgFiler* filer) {
  qedbtable::readDwgFields(this, filer);
  qedbFieldsReadDwg(dimStyleTableFields().dwg(), this, filer);
}

void QeDbDimStyleTableObject::writeDwgFields(QeDbDwgFiler* filer) const {
  qedbtable::writeDwgFields(this, filer);
  qedbFieldsWriteDwg(dimStyleTableFields().dwg(), this, filer);
}

int QeDbDimStyleTableObject::readDxfFields(QeDbDxfFiler* filer) {
  const int rc = qedbtable::readDxfFields(this, filer);
  // An error code or the end of the data stops the read before the field walk. The clear hook has
  // not run then, so styleIds keeps its former contents.
  if (rc != 0 || filer->atEOF()) return rc;
  qedbFieldsReadDxf(dimStyleTableFields().dxf(), this, filer);
  return 0;
}

void QeDbDimStyleTableObject::writeDxfFields(QeDbDxfFiler* filer) const {
  qedbtable::writeDxfFields(this, filer);
  // Files of release 14 and older know no subclass of their own here.
  if (filer->dwgVersion() > QeDbVersion::kAC1014) qedbFieldsWriteDxf(dimStyleTableFields().dxf(), this, filer);
}

QeDbObjectId QeDbDimStyleTableObject::add(QeDbSymbolTableRecord* record) {
  // The base adds the record first, because the id it returns is the one to be listed.
  const QeDbObjectId id = qedbtable::add(this, record);
  // A file's table lists its records before they are added.
  std::vector<QeDbObjectId>& ids = implOf<QeDbDimStyleTableImpl>(this)->styleIds;
  if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  return id;
}

std::vector<QeDbObjectId> QeDbDimStyleTableObject::styleIds() const {
  checkOpenForRead();
  // Returns a copy, so a caller can walk the result while styles are being added to the table.
  return implOf<QeDbDimStyleTableImpl>(this)->styleIds;
}

// ---------------------------------------------------------------------------
// Records


// ---------------------------------------------------------------------------
// Registered applications

// Release 14 files hold it already (no release 13 file was seen).
bool hasRegAppByte(const QeDbFiler* filer) { return !isFileFiler(filer) || filer->dwgVersion() >= QeDbVersion::kAC1014; }

void QeDbRegAppRecordObject::readDwgFields(QeDbDwgFiler* filer) {
  qedbrecord::readDwgFields(this, filer);
  // The byte follows the base fields, so those must be read first. For a file older than release
  // 14 nothing is read and trailingByte keeps its value.
  if (hasRegAppByte(filer)) implOf<QeDbRegAppRecordImpl>(this)->trailingByte = filer->rdUInt8();
}

void QeDbRegAppRecordObject::writeDwgFields(QeDbDwgFiler* filer) const {
  qedbrecord::writeDwgFields(this, filer);
  // Reading and writing use the same test and so agree on whether the byte is there. Filers other
  // than files carry it whatever their version.
  if (hasRegAppByte(filer)) filer->wrUInt8(implOf<QeDbRegAppRecordImpl>(this)->trailingByte);
}

int QeDbRegAppRecordObject::onErase(bool erasing) {
  QeDbDatabase* db = database();
  // Taking an erasure back skips this test, as does a record without a database.
  if (erasing && db && getName() == QeString(u"ACAD")) {
    QeDbObjectPtr table;
    if (db->regAppTableId().openObject(table, QeDb::kForRead) == 0 && table) {
      QeSmartPtr<QeDbSymbolTable> apps = QeDbSymbolTable::cast(table.get());
      // The name alone does not protect a record: the table must also find this very id under it.
      // Another record called ACAD can be erased, and if the table does not open, the base
      // decides.
      if (apps && apps->getIdAt(QeString(u"ACAD")) == objectId()) return eQeCantBeErased;
    }
  }
  return qedbrecord::onErase(this, erasing);
}

std::uint8_t QeDbRegAppRecordObject::trailingByte() const {
  checkOpenForRead();
  return implOf<QeDbRegAppRecordImpl>(this)->trailingByte;
}
