/*
 * Reads, writes and edits two kinds of symbol table record, adds records to the viewport-entity
 * table, and audits the record that must come first in a table. The coordinate system record lists
 * its fields as table entries that serve DWG, DXF and release 12 DXF, while the viewport-entity
 * record handles its few values by hand. Public methods check how the record is open and then work
 * on its implementation object, which holds the state. The base class reads or writes its part
 * before the fields here, except when release 12 is read.
 */
#include "database/tables/QeDbUcsRecords.h"

#include <algorithm>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/tables/QeDbRecordKinds.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/layouts/QeDbViewport.h"
#include "database/tables/QeDbSymbolTableImpl.h"

namespace {

QeRxObjectPtr makeUcs() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbUCSTableRecord, QeDbUCSTableRecordImpl>::createInstance());
}
QeRxObjectPtr makeVx() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbVXTableRecord, QeDbVXTableRecordImpl>::createInstance());
}

// The cast is unchecked: the hooks and field kinds below are reached through the UCS field tables,
// which this class alone runs, so the object is a UCS record.
QeDbUCSTableRecordImpl* ucsOf(const QeDbObject* o) { return static_cast<const QeDbUCSTableRecord*>(o)->ucsImpl(); }

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbUCSTableRecord, QeDbSymbolTableRecord, u"AcDbUCSTableRecord", makeUcs)
QEDB_DEFINE_MEMBERS(QeDbVXTableRecord, QeDbSymbolTableRecord, u"AcDbVXTableRecord", makeVx)

// ---------------------------------------------------------------------------
// UCS record

QeGePoint3d QeDbUCSTableRecord::origin() const {
  checkOpenForRead();
  return ucsImpl()->m_origin;
}

QeGeVector3d QeDbUCSTableRecord::xAxis() const {
  checkOpenForRead();
  return ucsImpl()->m_xAxis;
}

QeGeVector3d QeDbUCSTableRecord::yAxis() const {
  checkOpenForRead();
  return ucsImpl()->m_yAxis;
}

double QeDbUCSTableRecord::elevation() const {
  checkOpenForRead();
  return ucsImpl()->m_elevation;
}

std::int16_t QeDbUCSTableRecord::orthographicViewType() const {
  checkOpenForRead();
  return ucsImpl()->m_orthographicViewType;
}

// Searches in stored order, so the first entry of a type wins. The setter keeps one entry per
// type, but the file readers append whatever they find, so a loaded record can hold a type twice.
// With entries for types 1 and 3, asking for type 2 gives the record's main origin.
QeGePoint3d QeDbUCSTableRecord::orthographicOrigin(std::int16_t viewType) const {
  checkOpenForRead();
  for (const QeDbUcsOrthoOrigin& o : ucsImpl()->m_orthographicOrigins)
    if (o.type == viewType) return o.origin;
  return ucsImpl()->m_origin;
}

int QeDbUCSTableRecord::numOrthographicOrigins() const {
  checkOpenForRead();
  return static_cast<int>(ucsImpl()->m_orthographicOrigins.size());
}

// The reference points into the record's own vector: adding an origin or reading the record again
// can leave it dangling, so copy the entry if it must outlive such a change.
const QeDbUcsOrthoOrigin& QeDbUCSTableRecord::orthographicOriginAt(int index) const {
  checkOpenForRead();
  const auto& all = ucsImpl()->m_orthographicOrigins;
  if (index < 0 || index >= static_cast<int>(all.size())) throw QeError(eQeInvalidIndex);
  return all[static_cast<std::size_t>(index)];
}

// The axes are stored as given, without being normalized or made perpendicular, so that is up to
// the caller. Elevation and the orthographic origins keep their values.
void QeDbUCSTableRecord::setAxes(const QeGePoint3d& origin, const QeGeVector3d& xAxis, const QeGeVector3d& yAxis) {
  checkOpenForWrite();
  QeDbUCSTableRecordImpl* u = ucsImpl();
  u->m_origin = origin;
  u->m_xAxis = xAxis;
  u->m_yAxis = yAxis;
}

// Replaces the origin of the first entry with this type and appends an entry only when there is
// none, so repeated calls for one type do not grow the list.
void QeDbUCSTableRecord::setOrthographicOrigin(std::int16_t viewType, const QeGePoint3d& origin) {
  checkOpenForWrite();
  for (QeDbUcsOrthoOrigin& o : ucsImpl()->m_orthographicOrigins)
    if (o.type == viewType) {
      o.origin = origin;
      return;
    }
  ucsImpl()->m_orthographicOrigins.push_back({viewType, origin});
}

// The type and its base UCS are set together because DXF output writes the base id only for a
// non-zero type.
void QeDbUCSTableRecord::setOrthographicViewType(std::int16_t viewType, const QeDbObjectId& baseUcs) {
  checkOpenForWrite();
  ucsImpl()->m_orthographicViewType = viewType;
  ucsImpl()->m_baseUcsId = baseUcs;
}

#define QEUCS_MEMBER(member) QEFW_MEMBER(QeDbUCSTableRecord, ucsImpl, member)

namespace {

// Both readers start from an empty list. DXF reading appends entry by entry, so reading into a
// record that already has origins would otherwise mix old and new ones; DWG versions that carry no
// origins would leave the old ones standing.
void clearOriginsIn(QeDbObject* o, QeDbDwgFiler*, QeDbFieldWalk&) { ucsOf(o)->m_orthographicOrigins.clear(); }
void clearOriginsDxf(QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) { ucsOf(o)->m_orthographicOrigins.clear(); }
constexpr QeDbFieldHook kClearOrigins{clearOriginsIn, nullptr, clearOriginsDxf};

// The origins of the orthographic views: DWG a count and the entries, DXF
// each entry's type (71) and then its origin (13).
struct OrthoOrigins {
  using Member = std::vector<QeDbUcsOrthoOrigin>;
  static constexpr const char* kName = "orthographic origins";
  // The second group code this field answers to, besides the 71 given in its table entry.
  static constexpr int kMoreCodes[] = {13};
  static void dwgIn(Member& all, const QeDbFieldStep&, QeDbDwgFiler* filer, QeDbFieldWalk&) {
    // Each entry takes a bit-short and three bit-doubles: eight bits at least.
    const int n = qedbFieldCheckedCount(filer->rdInt16(), filer->bytesRemaining(), 1);
    // Replaces the whole list with n default entries, which the loop then fills in file order:
    // type first, then origin, as dwgOut writes them.
    all.assign(static_cast<std::size_t>(n), QeDbUcsOrthoOrigin());
    for (QeDbUcsOrthoOrigin& e : all) {
      e.type = filer->rdInt16();
      e.origin = filer->rdPoint3d();
    }
  }
  static void dwgOut(const Member& all, const QeDbFieldStep&, QeDbDwgFiler* filer, QeDbFieldWalk&) {
    filer->wrInt16(static_cast<std::int16_t>(all.size()));
    for (const QeDbUcsOrthoOrigin& e : all) {
      filer->wrInt16(e.type);
      filer->wrPoint3d(e.origin);
    }
  }
  // Called once per group. A 71 opens a new entry with a zero origin and a following 13 fills the
  // newest one, so 71=1, 13=(5,0,0), 71=2, 13=(0,5,0) gives two entries. A 71 with no 13 after it
  // keeps the zero origin.
  static void dxfIn(Member& all, const QeDbFieldStep& s, QeDbDxfFiler* filer, int code, QeDbFieldWalk&) {
    if (code == s.dxf) {
      all.push_back({filer->rdInt16(), QeGePoint3d()});
      return;
    }
    const QeGePoint3d p = filer->rdPoint3d();
    // A 13 before the first 71 has no entry to belong to and ends the read with an error.
    if (all.empty()) throw QeError(eQeInvalidIndex);
    all.back().origin = p;
  }
  static void dxfOut(const Member& all, const QeDbFieldStep& s, QeDbDxfFiler* filer, QeDbFieldWalk&) {
    for (const QeDbUcsOrthoOrigin& e : all) {
      filer->wrInt16(s.dxf, e.type);
      filer->wrPoint3d(13, e.origin);
    }
  }
};

// 79 and 146: AC1013 and AC1014 files leave them out at zero.
bool writesZero(QeDbDxfFiler* filer) {
  const int v = filer->dwgVersion();
  // True for the other versions, and for these two as well when the filer asks for default values.
  return (v != QeDbVersion::kAC1013 && v != QeDbVersion::kAC1014) || filer->includesDefaultValues();
}

// The view type, written with the elevation and, for an orthographic
// view, the base UCS.
struct ViewTypeDxf {
  using Member = std::int16_t;
  static constexpr const char* kName = "orthographic view type";
  static void dxfIn(std::int16_t& type, const QeDbFieldStep&, QeDbDxfFiler* filer, int, QeDbFieldWalk&) {
    type = filer->rdInt16();
  }
  // Writes up to three groups in the order 79, 146, 346, which is why the elevation and base UCS
  // entries in the field table only read. For an AC1014 file without default values, type 0 with
  // elevation 0 writes nothing, and type 0 with elevation 2.5 writes 146 alone.
  static void dxfOut(const std::int16_t& type, const QeDbFieldStep& s, QeDbDxfFiler* filer, QeDbFieldWalk& w) {
    const QeDbUCSTableRecordImpl* u = ucsOf(w.object);
    if (type != 0 || writesZero(filer)) filer->wrInt16(s.dxf, type);
    if (u->m_elevation != 0.0 || writesZero(filer)) filer->wrDouble(146, u->m_elevation);
    if (type != 0) filer->wrObjectId(346, u->m_baseUcsId);
  }
};

// Release 12 writes the points whole; it reads them one coordinate at a
// time from files, whole from the bag filer.
struct R12Points {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "points";
  // Covers writing only and has no member of its own, so it fetches the record from the walk. The
  // three loose entries that follow it in the table take the same codes 10, 11 and 12 when
  // reading.
  static void dxfOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* filer, QeDbFieldWalk& w) {
    const QeDbUCSTableRecordImpl* u = ucsOf(w.object);
    filer->wrPoint3d(10, u->m_origin);
    filer->wrVector3d(11, u->m_xAxis);
    filer->wrVector3d(12, u->m_yAxis);
  }
};

// The marker, name and flags: the record part writes them.
const QeDbDescribedFields& ucsHeadFields() {
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbUCSTableRecord"),
      qefw::start("orthographic origins cleared", kClearOrigins),
      qefw::readOnly(qefw::ofObject<qefwkind::RecordName>("name", 2)),
      qefw::readOnly(qefw::ofObject<qefwkind::RecordFlags>("flags", 70)),
  };
  static const QeDbDescribedFields fields({"AcDbUCSTableRecord (head)", "AcDbUCSTableRecord (head)", entries});
  return fields;
}

// One list serves three formats: each entry is limited to the formats it applies to, and the order
// of the entries is the order of the data in a DWG file. Moving, adding or removing a DWG entry
// therefore changes what is read and written. Entries with code -1 have no DXF group; their DXF
// counterparts are separate entries. The version bands keep the elevation, view type, origins and
// the two ids out of DWG files up to AC1014.
const QeDbDescribedFields& ucsFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  constexpr std::uint8_t kDwgDxf = kQeDbFieldDwg | kQeDbFieldDxf;
  static const QeDbFieldEntry entries[] = {
      qefw::only(kQeDbFieldDwg | kQeDbFieldR12, qefw::start("orthographic origins cleared", kClearOrigins)),
      qefw::only(kQeDbFieldDxf, qefw::readOnly(qefw::part(ucsHeadFields()))),
      qefw::only(kQeDbFieldR12, qefw::readOnly(qefw::ofObject<qefwkind::RecordName>("name", 2))),
      qefw::only(kQeDbFieldR12, qefw::readOnly(qefw::ofObject<qefwkind::RecordFlags>("flags", 70))),
      qefw::only(kQeDbFieldR12, qefw::ofObject<R12Points>("points", 10)),
      qefw::only(kQeDbFieldR12, qefw::value<qefwkind::LoosePoint<0>>("origin", 10, QEUCS_MEMBER(m_origin))),
      qefw::only(kQeDbFieldR12, qefw::value<qefwkind::LooseVector>("x axis", 11, QEUCS_MEMBER(m_xAxis))),
      qefw::only(kQeDbFieldR12, qefw::value<qefwkind::LooseVector>("y axis", 12, QEUCS_MEMBER(m_yAxis))),
      qefw::only(kDwgDxf, qefw::value("origin", T::kPoint3d, K::k3BD, 10, QEUCS_MEMBER(m_origin))),
      qefw::only(kDwgDxf, qefw::withPrecision(16, qefw::value("x axis", T::kVector3d, K::k3BD, 11, QEUCS_MEMBER(m_xAxis)))),
      qefw::only(kDwgDxf, qefw::withPrecision(16, qefw::value("y axis", T::kVector3d, K::k3BD, 12, QEUCS_MEMBER(m_yAxis)))),
      qefw::only(kQeDbFieldDxf, qefw::value<ViewTypeDxf>("orthographic view type", 79,
                                                        QEUCS_MEMBER(m_orthographicViewType))),
      // DXF writes the elevation with the view type.
      qefw::only(kDwgDxf, qefw::dwgIn(qefwband::kAfterAC1014, qefw::readOnly(qefw::value(
                                                                 "elevation", T::kDouble, K::kBD, 146,
                                                                 QEUCS_MEMBER(m_elevation))))),
      qefw::in(qefwband::kAfterAC1014, qefw::value("orthographic view type", T::kInt16, K::kBS, -1,
                                               QEUCS_MEMBER(m_orthographicViewType))),
      qefw::only(kQeDbFieldDxf, qefw::readOnly(qefw::value("base ucs", T::kId, K::kNone, 346, QEUCS_MEMBER(m_baseUcsId)))),
      qefw::only(kDwgDxf, qefw::dwgIn(qefwband::kAfterAC1014, qefw::value<OrthoOrigins>(
                                                                 "orthographic origins", 71,
                                                                 QEUCS_MEMBER(m_orthographicOrigins)))),
      qefw::handles(),
      qefw::in(qefwband::kAfterAC1014, qefw::value("base ucs", T::kId, K::kHardPointer, -1, QEUCS_MEMBER(m_baseUcsId))),
      qefw::in(qefwband::kAfterAC1014, qefw::value("named ucs", T::kId, K::kHardPointer, -1, QEUCS_MEMBER(m_namedUcsId))),
  };
  // Built at the first call and shared by every later one, like the list it refers to.
  static const QeDbDescribedFields fields({"AcDbUCSTableRecord", "AcDbUCSTableRecord", entries, nullptr, qedbRecordDropR12Group});
  return fields;
}

}  // namespace

#undef QEUCS_MEMBER

using UcsBase = QeDbSymbolTableRecordT<QeDbSymbolTableRecord>;

// The base part comes first in the file, so it has to be consumed before the fields here;
// writeDwgFields keeps the same order.
void QeDbUCSTableRecord::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  UcsBase::readDwgFields(filer);
  qedbFieldsReadDwg(ucsFields().dwg(), this, filer);
}

void QeDbUCSTableRecord::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  UcsBase::writeDwgFields(filer);
  qedbFieldsWriteDwg(ucsFields().dwg(), this, filer);
}

int QeDbUCSTableRecord::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  const int rc = UcsBase::readDxfFields(filer);
  // A failure code from the base part is passed on. At the end of the file there are no fields
  // left to read, and the base result, zero in that case, is returned.
  if (rc != 0 || filer->atEOF()) return rc;
  qedbFieldsReadDxf(ucsFields().dxf(), this, filer);
  return 0;
}

void QeDbUCSTableRecord::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  UcsBase::writeDxfFields(filer);
  qedbFieldsWriteDxf(ucsFields().dxf(), this, filer);
}

// Unlike the other readers this one does not call the base class: the release 12 entries read the
// name (2) and flags (70) themselves. On writing the base class supplies those two, and their
// entries here are read-only.
int QeDbUCSTableRecord::readDxfR12Fields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  qedbFieldsReadDxf(ucsFields().r12(), this, filer);
  return 0;
}

void QeDbUCSTableRecord::writeDxfR12Fields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  UcsBase::writeDxfR12Fields(filer);
  qedbFieldsWriteDxf(ucsFields().r12(), this, filer);
}

// ---------------------------------------------------------------------------
// Viewport-entity record

bool QeDbVXTableRecord::isActive() const {
  checkOpenForRead();
  return (vxImpl()->recordFlags() & 1) != 0;
}

void QeDbVXTableRecord::setActive(bool active) {
  checkOpenForWrite();
  // Only bit 0 changes: flags 0x40 become 0x41 when turned on and 0x40 again when turned off. The
  // other bits belong to the symbol table record and must survive.
  const std::uint8_t flags = vxImpl()->recordFlags();
  vxImpl()->setRecordFlags(static_cast<std::uint8_t>(active ? (flags | 1) : (flags & ~1)));
}

void QeDbVXTableRecordImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  // The base class restores its part first. The viewport is then brought in line with the active
  // bit, which the field readers have already set by this time.
  QeDbSymbolTableRecordImpl::restoreRoundTripData(object, loadArg, version);
  if (loadArg != 0 || m_viewportId.isErasedOrNull()) return;
  QeDbObjectPtr opened;
  // A viewport that cannot be opened is passed over without an error, so one bad reference does
  // not stop the load.
  if (m_viewportId.openObject(opened, QeDb::kForWrite) != 0) return;
  auto* viewport = dynamic_cast<QeDbViewport*>(opened.get());
  if (!viewport) throw QeError(eQeNotThatKindOfClass);
  if (recordFlags() & 1)
    viewport->setOn();
  else
    viewport->setOff();
}

QeDbObjectId QeDbVXTableRecord::viewportId() const {
  checkOpenForRead();
  return vxImpl()->m_viewportId;
}

void QeDbVXTableRecord::setViewportId(const QeDbObjectId& id) {
  checkOpenForWrite();
  vxImpl()->m_viewportId = id;
}

// After the base part come the active flag, the soft pointer and the hard pointer, in the order
// writeDwgFields puts them.
void QeDbVXTableRecord::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  UcsBase::readDwgFields(filer);
  QeDbVXTableRecordImpl* v = vxImpl();
  const bool active = filer->rdBool();
  // The base part has already set the record flags, so the separate boolean overrides bit 0 and
  // leaves the rest.
  v->setRecordFlags(static_cast<std::uint8_t>(active ? (v->recordFlags() | 1) : (v->recordFlags() & ~1)));
  v->m_viewportId = filer->rdSoftPointerId();
  v->m_hardRefId = filer->rdHardPointerId();
}

void QeDbVXTableRecord::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  UcsBase::writeDwgFields(filer);
  const QeDbVXTableRecordImpl* v = vxImpl();
  filer->wrBool((v->recordFlags() & 1) != 0);
  filer->wrSoftPointerId(v->m_viewportId);
  filer->wrHardPointerId(v->m_hardRefId);
}

int QeDbVXTableRecord::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  const int rc = UcsBase::readDxfFields(filer);
  if (rc != 0) return rc;
  QeDbVXTableRecordImpl* v = vxImpl();
  // The groups may come in any order, and one that is absent leaves its field unchanged. The loop
  // stops at the end of the subclass data or of the file, whichever comes first, so an empty part
  // is accepted.
  while (!filer->atSubclassDataEnd() && !filer->atEOF()) {
    switch (filer->nextItem()) {
      case 290: {
        const bool active = filer->rdBool();
        v->setRecordFlags(static_cast<std::uint8_t>(active ? (v->recordFlags() | 1) : (v->recordFlags() & ~1)));
        break;
      }
      case 338: v->m_viewportId = filer->rdObjectId(); break;
      case 348: v->m_hardRefId = filer->rdObjectId(); break;
      // An unknown group still has to have its value read, so that the next turn starts at a group
      // code.
      default: filer->readRb(); break;
    }
  }
  return 0;
}

void QeDbVXTableRecord::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  UcsBase::writeDxfFields(filer);
  const QeDbVXTableRecordImpl* v = vxImpl();
  filer->wrBool(290, (v->recordFlags() & 1) != 0);
  filer->wrObjectId(338, v->m_viewportId);
  filer->wrObjectId(348, v->m_hardRefId);
}

// All checks on the record, table and database come before the table is opened for writing, so a
// rejected record changes nothing.
QeDbObjectId QeDbVXTableObject::add(QeDbSymbolTableRecord* record) {
  if (!record) throw QeError(eQeInvalidInput);
  QeDbSymbolTableImpl* table = qedbTableImpl(this);
  QeDbDatabase* db = database();
  if (!table) throw QeError(eQeNotThatKindOfClass);
  if (!db) throw QeError(eQeNoDatabase);
  if (!table->isRecordClass(record->classDescriptor())) throw QeError(eQeNotThatKindOfClass);
  checkOpenForWrite(true, true);
  // The size is taken before the new record goes in, so this is the second record. With an empty
  // table or with two or more items, the code below appends instead.
  if (table->items().size() == 1) {
    // A record read from a file keeps the name it came with.
    if (record->getName().isEmpty()) record->setName(QeString(u"1"));
    return QeDbSymbolTableT<QeDbVXTable>::add(record);
  }
  // A record without an id is new and joins the database with this table as owner; one that
  // already has an id is resident and only has its owner changed.
  QeDbObjectId id = record->objectId();
  if (id.isNull())
    id = db->addObject(record, objectId(), QeDbHandle());
  else
    record->setOwnerId(objectId());
  // Appended in call order with no look at its name, so records with equal or empty names can
  // stand side by side.
  table->appendUnsorted(id);
  return id;
}

void qedbUcsRecordsInitClasses() {
  // The UCS descriptor stands for both classes, so a second call does nothing. For the same reason
  // it is the last to go when the classes are unregistered.
  if (QeDbUCSTableRecord::desc()) return;
  QeDbUCSTableRecord::rxInit();
  QeDbVXTableRecord::rxInit();
}

void qedbUcsRecordsUninitClasses() {
  if (!QeDbUCSTableRecord::desc()) return;
  QeDbVXTableRecord::rxUninit();
  QeDbUCSTableRecord::rxUninit();
}

// ---------------------------------------------------------------------------
// The "ACAD" application

void qedbAuditFirstRecord(QeDbObject* tableObject, const QeString& name, int missingMessage, int indexMessage,
                          const std::function<void(QeDbSymbolTable*)>& create, QeAuditInfo* auditInfo, bool fixing) {
  // An object that is no symbol table is left alone and counts no error.
  auto* table = dynamic_cast<QeDbSymbolTable*>(tableObject);
  QeDbSymbolTableImpl* impl = qedbTableImpl(tableObject);
  if (!table || !impl) return;
  QeDbDatabase* db = tableObject->database();
  int errors = 0;
  if (table->getIdAt(name).isNull()) {
    ++errors;
    if (auditInfo)
      auditInfo->printErrorForObject(tableObject, qedbFormatMessage(db, missingMessage), qedbFormatMessage(db, 497),
                                     qedbFormatMessage(db, 515));
    // Creation happens only when fixing, and even without audit information, when nothing is
    // printed.
    if (fixing) create(table);
  }
  // Looked up again because create may just have added the record, possibly not at the front. One
  // pass can then both create and move it, counting two errors.
  const QeDbObjectId id = table->getIdAt(name);
  if (!id.isNull()) {
    std::vector<QeDbObjectId>& items = impl->items();
    const auto at = std::find(items.begin(), items.end(), id);
    const int index = static_cast<int>(at - items.begin());
    // A record that is not among the items gives an index equal to the size, so the end test is
    // needed as well as the test for position 0.
    if (at != items.end() && index != 0) {
      ++errors;
      if (auditInfo)
        auditInfo->printErrorForObject(tableObject, qedbFormatMessage(db, indexMessage, index),
                                       qedbFormatMessage(db, 487, 0), qedbFormatMessage(db, 503, 0));
      // The table may be open for reading only, so write access is gained before its items are
      // touched. With items A, B, ACAD, C the index is 2 and the result is ACAD, A, B, C.
      if (fixing && (tableObject->isWriteEnabled() || tableObject->upgradeToWrite() == 0)) {
        // Moved to the front: the others keep their order.
        std::rotate(items.begin(), items.begin() + index, items.begin() + index + 1);
        // The list is no longer in name order, so it must not stay marked as sorted.
        impl->setSorted(false);
      }
    }
  }
  if (!auditInfo) return;
  auditInfo->addErrorsFound(errors);
  if (fixing) auditInfo->addErrorsFixed(errors);
}

void qedbEnsureAcadRegApp(QeDbDatabase* db, QeAuditInfo* auditInfo) {
  if (!db) throw QeError(eQeNoDatabase);
  // A table that is missing or of another class is the table audit's.
  QeDbObjectPtr object;
  if (db->regAppTableId().openObject(object, QeDb::kForRead) != 0) return;
  // The table is opened for reading only; the function called here upgrades it if the record has
  // to move. A missing application is added through the database, so the table passed to the
  // callback goes unused.
  qedbAuditFirstRecord(
      object.get(), QeString(u"ACAD"), 462, 463, [db](QeDbSymbolTable*) { db->addRegAppName(QeString(u"ACAD")); },
      auditInfo, !auditInfo || auditInfo->isFixing());
}
