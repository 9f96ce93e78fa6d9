/*
 * Files a dimension's break data and the paths of object ids that lead through block references. A
 * QeDbBreakData holds the dimension's id and a list of QeDbBreakPointRef objects, which are
 * written inside its own record, not as separate database objects. In DWG each reference goes
 * through its full field methods, in DXF through its body alone. QeDbBlockRefPath does its own
 * filing, remapping and transform, and the compound id classes at the end wrap such a path so that
 * it can be compared and assigned. The classes are registered together, base before derived.
 */
#include "database/entities/objects/QeDbBreakData.h"

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbIdMapping.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/entities/QeDbBlockReference.h"
#include "kernel/QeError.h"

namespace {

// The value of a group whose code is read already.
void skipValue(QeDbDxfFiler* f) {
  // The code goes back first because readRb takes a whole item, code and value.
  f->pushBackItem();
  f->readRb();
}

// Both casts are unchecked: refOf is for the hooks of QeDbBreakPointRef and dataOf for those of
// QeDbBreakData. Mixing them up would treat one class's data as the other's.
QeDbBreakPointRefImpl* refOf(const QeDbObject* o) { return static_cast<const QeDbBreakPointRef*>(o)->breakImpl(); }
QeDbBreakDataImpl* dataOf(const QeDbObject* o) { return static_cast<const QeDbBreakData*>(o)->breakDataImpl(); }

// Must equal the subclass name that opens the reference's DXF list, since the same marker is first
// tested by the owner and then read again by the reference.
const QeString kPointRefMarker(u"AcDbBreakPointRef");

void skipGroup(QeDbObject*, QeDbDxfFiler* f, int) { skipValue(f); }

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbBreakData, QeDbObject, u"AcDbBreakData", (qedbMakeWithImpl<QeDbBreakData, QeDbBreakDataImpl>))
QEDB_DEFINE_MEMBERS(QeDbBreakPointRef, QeDbObject, u"AcDbBreakPointRef", (qedbMakeWithImpl<QeDbBreakPointRef, QeDbBreakPointRefImpl>))

// ---------------------------------------------------------------------------
// Break point references

QeDbBreakPointRef::QeDbBreakPointRef(QeDbObjectImpl* impl) : QeDbObject(impl) {}
QeDbBreakPointRef::~QeDbBreakPointRef() = default;
QeSmartPtr<QeDbBreakPointRef> QeDbBreakPointRef::createObject() { return qedbCreateObject<QeDbBreakPointRef>(); }

namespace {

#define QEBP_MEMBER(member) QEFW_MEMBER(QeDbBreakPointRef, breakImpl, member)

const QeDbFieldHook kDwgPathHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { refOf(o)->m_breakObject.dwgIn(f); },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { refOf(o)->m_breakObject.dwgOut(f); }};

void readPathGroup(QeDbObject* o, QeDbDxfFiler* f, int code, QeDbFieldWalk&);

// The path is written once, by its first step; the others only read.
const QeDbFieldHook kDxfPathHook{
    nullptr, nullptr, readPathGroup,
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) { refOf(o)->m_breakObject.dxfOut(f, 331, 73, 92, 301); }};
const QeDbFieldHook kDxfPathPartHook{nullptr, nullptr, readPathGroup};

// Groups 331 and 301 may repeat, each adding an id or a handle in file order. 73 and 92 hold a
// single value, so a later one replaces an earlier one.
void readPathGroup(QeDbObject* o, QeDbDxfFiler* f, int code, QeDbFieldWalk&) {
  QeDbSubentPathData& path = refOf(o)->m_breakObject;
  switch (code) {
    case 73: path.subentType = f->rdInt16(); break;
    case 92: path.gsMarker = f->rdInt32(); break;
    case 301: path.xrefHandles.push_back(QeDbHandle::fromString(f->rdStringValue())); break;
    case 331: path.ids.push_back(f->rdObjectId()); break;
    default: skipValue(f); break;
  }
}

// Ids and handles are appended, so a path left from an earlier read has to go before the first
// group arrives.
const QeDbFieldHook kDxfPathClearHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
  refOf(o)->m_breakObject.clear();
}};

}  // namespace

const QeDbFieldStepList& QeDbBreakPointRef::dwgFieldList() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  // The order of the steps is the order of the data in the file. The reserved value between type
  // and index belongs to no member, but without its step everything after it would be read from
  // the wrong place.
  static const QeDbFieldStep steps[] = {
      qefw::value("ref type", T::kInt32, K::kBS, -1, QEBP_MEMBER(m_refType)),
      qefw::constant<qefwkind::Unused<QeDwgKind::kBS>>("reserved"),
      qefw::value("ref index", T::kInt32, K::kBL, -1, QEBP_MEMBER(m_refIndex)),
      qefw::value("first point", T::kPoint3d, K::k3BD, -1, QEBP_MEMBER(m_firstPoint)),
      qefw::value("second point", T::kPoint3d, K::k3BD, -1, QEBP_MEMBER(m_secondPoint)),
      qefw::hook("break object", kDwgPathHook),
  };
  static const QeDbFieldStepList list{"AcDbBreakPointRef", steps};
  return list;
}

const QeDbFieldStepList& QeDbBreakPointRef::dxfFieldList() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  // Four groups make up the one path. The step for 331 writes them all, and those for 73, 92 and
  // 301 exist so that the reader recognises their codes.
  static const QeDbFieldStep steps[] = {
      qefw::subclass(u"AcDbBreakPointRef"),
      qefw::start("path cleared", kDxfPathClearHook),
      qefw::value("ref type", T::kInt32, K::kNone, 71, QEBP_MEMBER(m_refType)),
      qefw::dxfOnly(qefw::constant<qefwkind::Unused<QeDwgKind::kBS>>("reserved", 72)),
      qefw::value("ref index", T::kInt32, K::kNone, 91, QEBP_MEMBER(m_refIndex)),
      qefw::value("first point", T::kPoint3d, K::kNone, 10, QEBP_MEMBER(m_firstPoint)),
      qefw::value("second point", T::kPoint3d, K::kNone, 11, QEBP_MEMBER(m_secondPoint)),
      qefw::hook("break object", kDxfPathHook, 331),
      qefw::hook("break object type", kDxfPathPartHook, 73),
      qefw::hook("break object marker", kDxfPathPartHook, 92),
      qefw::hook("break object handle", kDxfPathPartHook, 301),
  };
  static const QeDbFieldStepList list{"BREAKPOINTREF", steps, skipGroup};
  return list;
}

// Reads the base class's data as well. QeDbBreakData calls this for each reference inside its own
// record, so a change of layout here changes that record too.
void QeDbBreakPointRef::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  QeDbObject::readDwgFields(filer);
  qedbFieldsReadDwg(dwgFieldList(), this, filer);
}

void QeDbBreakPointRef::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDwgFields(filer);
  qedbFieldsWriteDwg(dwgFieldList(), this, filer);
}

int QeDbBreakPointRef::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  // An error of the base class ends the read before the path is cleared.
  if (int rc = QeDbObject::readDxfFields(filer)) return rc;
  readDxfBody(filer);
  return 0;
}

void QeDbBreakPointRef::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDxfFields(filer);
  writeDxfBody(filer);
}

// The part from the subclass marker on, without the base class's data. It is separate because
// QeDbBreakData embeds its references in DXF by this part alone.
void QeDbBreakPointRef::readDxfBody(QeDbDxfFiler* filer) { qedbFieldsReadDxf(dxfFieldList(), this, filer); }
void QeDbBreakPointRef::writeDxfBody(QeDbDxfFiler* filer) const { qedbFieldsWriteDxf(dxfFieldList(), this, filer); }

// ---------------------------------------------------------------------------
// Break data

QeDbBreakData::QeDbBreakData(QeDbObjectImpl* impl) : QeDbObject(impl) {}
QeDbBreakData::~QeDbBreakData() = default;
QeSmartPtr<QeDbBreakData> QeDbBreakData::createObject() { return qedbCreateObject<QeDbBreakData>(); }

QeDbObjectId QeDbBreakData::dimensionId() const {
  checkOpenForRead();
  return breakDataImpl()->m_dimension;
}

// The list is the object's own and its pointers are shared with the caller, so a change to a
// reference changes the break data.
const std::vector<QeDbBreakPointRefPtr>& QeDbBreakData::pointRefs() const {
  checkOpenForRead();
  return breakDataImpl()->m_pointRefs;
}

namespace {

#define QEBD_MEMBER(member) QEFW_MEMBER(QeDbBreakData, breakDataImpl, member)

// Stops the read with an error when no reference can be made, so that the hooks never use or store
// a null pointer.
QeDbBreakPointRefPtr newPointRef() {
  QeDbBreakPointRefPtr ref = QeDbBreakPointRef::createObject();
  if (!ref) throw QeError(eQeNotInitializedYet);
  return ref;
}

// A count that is not positive reads as none; a larger one than the data
// can hold is damage.
const QeDbFieldHook kDwgPointRefsHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      std::vector<QeDbBreakPointRefPtr>& refs = dataOf(o)->m_pointRefs;
      refs.clear();
      // The count is checked at 6 bytes per reference: 10 references need at least 60 bytes still
      // to come.
      const std::int32_t raw = f->rdInt32();
      if (raw <= 0) return;
      // A reference takes at least its two points.
      const int count = qedbFieldCheckedCount(raw, f->bytesRemaining(), 6);
      for (int i = 0; i < count; ++i) {
        QeDbBreakPointRefPtr ref = newPointRef();
        // The references lie one after another in the same stream, each starting where the one
        // before it ended. One that read too much or too little would shift all that follow.
        ref->readDwgFields(f);
        refs.push_back(ref);
      }
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      const std::vector<QeDbBreakPointRefPtr>& refs = dataOf(o)->m_pointRefs;
      // The count must equal the number of references written behind it, as the DWG reader has no
      // marker to find their end.
      f->wrInt32(static_cast<std::int32_t>(refs.size()));
      for (const QeDbBreakPointRefPtr& ref : refs) ref->writeDwgFields(f);
    }};

// The references follow the count, each from its marker on; a reference
// whose marker is missing ends them.
const QeDbFieldHook kDxfPointRefsHook{
    nullptr, nullptr,
    [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
      std::vector<QeDbBreakPointRefPtr>& refs = dataOf(o)->m_pointRefs;
      const std::int32_t count = f->rdInt32();
      // The count is only an upper limit. If it says 5 but two references follow, the third round
      // finds no marker and ends the loop with two; a negative count gives none.
      for (std::int32_t i = 0; i < count && !f->atEOF(); ++i) {
        if (!f->atSubclassData(kPointRefMarker)) break;
        // The test has taken the marker from the filer. It goes back because the reference's own
        // field list begins with it.
        f->pushBackItem();
        QeDbBreakPointRefPtr ref = newPointRef();
        ref->readDxfBody(f);
        refs.push_back(ref);
      }
    },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      const std::vector<QeDbBreakPointRefPtr>& refs = dataOf(o)->m_pointRefs;
      f->wrInt32(90, static_cast<std::int32_t>(refs.size()));
      for (const QeDbBreakPointRefPtr& ref : refs) ref->writeDxfBody(f);
    }};

// The hook for group 90 only appends, and a record may lack that group, so the old references are
// dropped at the start of the walk.
const QeDbFieldHook kDxfClearHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
  dataOf(o)->m_pointRefs.clear();
}};

}  // namespace

const QeDbFieldStepList& QeDbBreakData::dwgFieldList() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  // The dimension is a soft pointer: the break data refers to it without owning it.
  static const QeDbFieldStep steps[] = {
      qefw::constant<qefwkind::Unused<QeDwgKind::kBS>>("reserved"),
      qefw::value("dimension", T::kId, K::kSoftPointer, -1, QEBD_MEMBER(m_dimension)),
      qefw::hook("point references", kDwgPointRefsHook),
  };
  static const QeDbFieldStepList list{"AcDbBreakData", steps};
  return list;
}

const QeDbFieldStepList& QeDbBreakData::dxfFieldList() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  // The point references come last, because each one written opens with its own subclass marker. A
  // group written after them would stand under the last reference's marker, not under that of the
  // break data.
  static const QeDbFieldStep steps[] = {
      qefw::subclass(u"AcDbBreakData"),
      qefw::start("references cleared", kDxfClearHook),
      qefw::dxfOnly(qefw::constant<qefwkind::Unused<QeDwgKind::kBS>>("reserved", 70)),
      qefw::value("dimension", T::kId, K::kNone, 330, QEBD_MEMBER(m_dimension)),
      qefw::hook("point references", kDxfPointRefsHook, 90),
  };
  static const QeDbFieldStepList list{"BREAKDATA", steps, skipGroup};
  return list;
}

void QeDbBreakData::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  QeDbObject::readDwgFields(filer);
  qedbFieldsReadDwg(dwgFieldList(), this, filer);
}

void QeDbBreakData::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDwgFields(filer);
  qedbFieldsWriteDwg(dwgFieldList(), this, filer);
}

int QeDbBreakData::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  if (int rc = QeDbObject::readDxfFields(filer)) return rc;
  qedbFieldsReadDxf(dxfFieldList(), this, filer);
  return 0;
}

void QeDbBreakData::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDxfFields(filer);
  qedbFieldsWriteDxf(dxfFieldList(), this, filer);
}

// ---------------------------------------------------------------------------
// Block-reference paths

namespace {

// Origin 1 marks an id of the given database and 2 an id of any other.
std::uint8_t originOf(const QeDbObjectId& id, const QeDbDatabase* database) {
  return id.database() == database ? 1 : 2;
}

}  // namespace

QeDbObjectId QeDbBlockRefPath::firstId() const { return m_entries.empty() ? QeDbObjectId() : m_entries.front().id; }

// An empty path raises an error here, whereas firstId answers a null id for it.
QeDbObjectId QeDbBlockRefPath::leafId() const {
  if (m_entries.empty()) throw QeError(eQeInvalidIndex);
  return m_entries.back().id;
}

// Replaces the whole path by this one id, which is then both its first entry and its leaf.
void QeDbBlockRefPath::setId(const QeDbObjectId& id) { m_entries = {Entry{0, 1, id}}; }

// The path holds the steps before the leaf, and the id is the leaf: steps A and B with id C give
// the entries A, B, C. Without a database, the leaf's own decides the origin of the steps. The
// leaf is entered with origin 1 without a comparison.
void QeDbBlockRefPath::setWithPath(const QeDbObjectId& id, const std::vector<QeDbObjectId>& path, QeDbDatabase* database) {
  if (!database) database = id.database();
  m_entries.clear();
  for (const QeDbObjectId& step : path) m_entries.push_back(Entry{0, originOf(step, database), step});
  m_entries.push_back(Entry{0, 1, id});
}

// Here the list already ends with its leaf, and every id, the leaf included, gets its origin by
// comparison.
void QeDbBlockRefPath::setFullPath(const std::vector<QeDbObjectId>& ids, QeDbDatabase* database) {
  m_entries.clear();
  if (ids.empty()) return;
  // The first id supplies the missing database, so the empty list has to be turned away before
  // this.
  if (!database) database = ids.front().database();
  for (const QeDbObjectId& id : ids) m_entries.push_back(Entry{0, originOf(id, database), id});
}

std::vector<QeDbObjectId> QeDbBlockRefPath::fullPath() const {
  // Callers that accept an empty path have to catch this error; path() answers an empty list
  // instead.
  if (m_entries.empty()) throw QeError(eQeInvalidIndex);
  std::vector<QeDbObjectId> ids;
  for (const Entry& entry : m_entries) ids.push_back(entry.id);
  return ids;
}

std::vector<QeDbObjectId> QeDbBlockRefPath::path() const {
  std::vector<QeDbObjectId> ids;
  // Leaves out the leaf. Adding 1 on the left keeps the test right for an empty path, where
  // subtracting 1 from the unsigned size would wrap round to a huge number.
  for (std::size_t i = 0; i + 1 < m_entries.size(); ++i) ids.push_back(m_entries[i].id);
  return ids;
}

// Replaces the ids that the mapping translates and tells whether any changed. Kind and origin stay
// as they are.
bool QeDbBlockRefPath::remapIds(const QeDbIdMapping& mapping) {
  bool changed = false;
  for (Entry& entry : m_entries) {
    QeDbIdPair pair(entry.id);
    // An id without a pair, with a null target or mapped to itself is kept, so a partial mapping
    // never puts a null id into the path.
    if (!mapping.compute(pair) || pair.value().isNull() || pair.value() == entry.id) continue;
    entry.id = pair.value();
    changed = true;
  }
  return changed;
}

// Combines the transforms of the block references before the leaf. The leaf itself adds nothing,
// so a path of one entry or none gives the starting matrix.
QeGeMatrix3d QeDbBlockRefPath::transform() const {
  QeGeMatrix3d result;
  if (m_entries.size() <= 1) return result;
  for (std::size_t i = 0; i + 1 < m_entries.size(); ++i) {
    QeDbObjectPtr object = m_entries[i].id.openObjectOrThrow(QeDb::kForRead);
    auto* reference = dynamic_cast<QeDbBlockReference*>(object.get());
    // A step of another class has no block transform to give, so the whole path is refused instead
    // of leaving the step out.
    if (!reference) throw QeError(eQeNotThatKindOfClass);
    result = reference->blockTransformForScale() * result;
  }
  return result;
}

void QeDbBlockRefPath::dwgIn(QeDbDwgFiler* filer) {
  m_entries.clear();
  // dwgOut writes a 0 here; the value is read only to get past it.
  filer->rdInt16();
  // An entry takes its two bytes and a reference.
  const int count = qedbFieldCheckedCount(filer->rdInt32(), filer->bytesRemaining(), 3);
  // The count was checked against the remaining data first, which bounds the memory asked for.
  m_entries.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    Entry entry;
    // The filer's byte is signed and the entry's is not: 200 is written as -56, and the cast turns
    // it back into 200.
    entry.kind = static_cast<std::uint8_t>(filer->rdInt8());
    entry.origin = static_cast<std::uint8_t>(filer->rdInt8());
    entry.id = filer->rdSoftPointerId();
    m_entries.push_back(entry);
  }
}

void QeDbBlockRefPath::dwgOut(QeDbDwgFiler* filer) const {
  filer->wrInt16(0);
  filer->wrInt32(static_cast<std::int32_t>(m_entries.size()));
  for (const Entry& entry : m_entries) {
    filer->wrInt8(static_cast<std::int8_t>(entry.kind));
    filer->wrInt8(static_cast<std::int8_t>(entry.origin));
    filer->wrSoftPointerId(entry.id);
  }
}

// Accepts the groups only in the order dxfOut writes them. On an error, the entries completed so
// far stay in the path.
int QeDbBlockRefPath::dxfIn(QeDbDxfFiler* filer) {
  m_entries.clear();
  // Takes the next group only if it has the wanted code. Any other is put back, so that the caller
  // finds it unread.
  auto expect = [&](int code) {
    if (filer->nextItem() == code) return true;
    filer->pushBackItem();
    return false;
  };
  if (!expect(90)) return eQeBadDxfSequence;
  filer->rdInt32();
  if (!expect(91)) return eQeBadDxfSequence;
  const std::int32_t count = filer->rdInt32();
  // The count needs no check against the data, since nothing is reserved for it and the first
  // missing group ends the loop.
  for (std::int32_t i = 0; i < count; ++i) {
    Entry entry;
    if (!expect(281)) return eQeBadDxfSequence;
    entry.kind = static_cast<std::uint8_t>(filer->rdInt8());
    if (!expect(280)) return eQeBadDxfSequence;
    entry.origin = static_cast<std::uint8_t>(filer->rdInt8());
    if (!expect(332)) return eQeBadDxfSequence;
    entry.id = filer->rdObjectId();
    m_entries.push_back(entry);
  }
  return 0;
}

// Two entries give 90 with 0, 91 with 2 and then 281, 280 and 332 twice. Kind (281) must stay
// ahead of origin (280), because dxfIn takes no other order.
void QeDbBlockRefPath::dxfOut(QeDbDxfFiler* filer) const {
  filer->wrInt32(90, 0);
  filer->wrInt32(91, static_cast<std::int32_t>(m_entries.size()));
  for (const Entry& entry : m_entries) {
    filer->wrInt8(281, static_cast<std::int8_t>(entry.kind));
    filer->wrInt8(280, static_cast<std::int8_t>(entry.origin));
    filer->wrObjectId(332, entry.id);
  }
}

// ---------------------------------------------------------------------------
// Compound object ids

namespace {
QeRxObjectPtr makeCompoundObjectId() { return QeRxObjectPtr(QeDbCompoundObjectId::createObject().get()); }
QeRxObjectPtr makeBlockRefPathObjectId() {
  return QeRxObjectPtr(QeDbImpBlockRefPathObjectId::createObject().get());
}
}  // namespace

// QeDbCompoundObjectIdImpl is given no creator, so it cannot be made through its class; the path
// kind derived from it can.
QEDB_DEFINE_MEMBERS(QeDbCompoundObjectId, QeRxObject, u"QeDbCompoundObjectId", &makeCompoundObjectId)
QEDB_DEFINE_MEMBERS(QeDbCompoundObjectIdImpl, QeRxObject, u"AcDbImpCompoundObjectId", nullptr)
QEDB_DEFINE_MEMBERS(QeDbImpBlockRefPathObjectId, QeDbCompoundObjectIdImpl, u"AcDbImpBlockRefPathObjectId",
                    &makeBlockRefPathObjectId)

QeSmartPtr<QeDbCompoundObjectId> QeDbCompoundObjectId::createObject() {
  return QeRxObjectImpl<QeDbCompoundObjectId>::createObject();
}

QeSmartPtr<QeDbImpBlockRefPathObjectId> QeDbImpBlockRefPathObjectId::createObject() {
  return QeRxObjectImpl<QeDbImpBlockRefPathObjectId>::createObject();
}

// A null pointer or another kind of implementation fails the cast and counts as unequal.
bool QeDbImpBlockRefPathObjectId::isEqualTo(const QeDbCompoundObjectIdImpl* other) const {
  const auto* path = dynamic_cast<const QeDbImpBlockRefPathObjectId*>(other);
  return path && m_path.isEqualTo(path->m_path);
}

// A source of the same kind is copied with its origins, and the database plays no part. A compound
// id is reduced to its list of ids, whose origins are worked out anew for the database. Any other
// source, null included, leaves the path empty.
void QeDbImpBlockRefPathObjectId::assign(const QeRxObject* source, QeDbDatabase* database) {
  if (const auto* path = dynamic_cast<const QeDbImpBlockRefPathObjectId*>(source)) {
    if (path != this) m_path = path->m_path;
    return;
  }
  std::vector<QeDbObjectId> ids;
  const auto* handle = dynamic_cast<const QeDbCompoundObjectId*>(source);
  if (handle && handle->impl()) {
    // An implementation with an empty path gives an empty path too.
    try {
      handle->impl()->getFullPath(ids);
    } catch (const QeError& error) {
      // Other errors pass on before the path is touched, so it keeps its former entries.
      if (error.code() != eQeInvalidIndex) throw;
    }
  }
  m_path.setFullPath(ids, database);
}

// QeDbBreakData's descriptor stands for all the classes here, so they must be registered and
// dropped as one group. The base implementation class goes before the path kind derived from it.
void qedbBreakDataInitClasses() {
  if (QeDbBreakData::desc()) return;
  QeDbBreakPointRef::rxInit();
  QeDbBreakData::rxInit();
  QeDbCompoundObjectId::rxInit();
  QeDbCompoundObjectIdImpl::rxInit();
  QeDbImpBlockRefPathObjectId::rxInit();
}

// Runs in the reverse order, so that the derived class is gone before its base.
void qedbBreakDataUninitClasses() {
  if (!QeDbBreakData::desc()) return;
  QeDbImpBlockRefPathObjectId::rxUninit();
  QeDbCompoundObjectIdImpl::rxUninit();
  QeDbCompoundObjectId::rxUninit();
  QeDbBreakData::rxUninit();
  QeDbBreakPointRef::rxUninit();
}
