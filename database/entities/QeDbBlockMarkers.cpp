/*
 * Reads and writes the two entities that stand at the start and the end of a block's contents. The
 * begin marker holds no lasting data of its own: what a DXF record says about a block belongs to
 * the block record that owns the marker, and m_record in the marker's impl is the scratch copy
 * between the two. Writing gathers the record into that copy and then emits it group by group;
 * reading fills the copy, and a finishing step finds or makes the record and hands the data over.
 * Two blocks of one name in a file are kept apart by renaming the second. DWG carries just the
 * name here, and the end marker adds nothing but its subclass marker.
 */
#include "database/entities/QeDbBlockMarkers.h"

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbFilerController.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbStub.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/core/QeDbLoadWarning.h"
#include "database/entities/QeDbEntityHelpers.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "kernel/QeFormat.h"

namespace {

// The begin marker gets an impl class of its own, since the field steps keep m_record,
// m_pendingName and the loader's marks in it. The end marker makes do with the plain entity impl.
QeRxObjectPtr makeBegin() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbBlockBegin, QeDbBlockBeginImpl>::createInstance());
}
QeRxObjectPtr makeEnd() { return QeRxObjectPtr(QeObjectWithImpl<QeDbBlockEnd, QeDbEntityImpl>::createInstance()); }

// The block record of an id, opened; another class raises eQeNotThatKindOfClass.
QeDbBlockTableRecord* openRecord(const QeDbObjectId& id, int mode, QeDbObjectPtr& holder) {
  // The returned pointer is a bare view of what the caller's holder keeps open, so the holder must
  // outlive each use of it. A null or unopenable id raises here instead of giving a null record.
  holder = id.openObjectOrThrow(mode);
  auto* record = dynamic_cast<QeDbBlockTableRecord*>(holder.get());
  if (!record) throw QeError(eQeNotThatKindOfClass);
  return record;
}

// Tried under both releases' rules, whatever version the file has, because data from release 12
// may turn up in a newer file with the old spelling.
bool isModelSpaceName(const QeString& name) {
  return qedbIsModelSpaceName(name, QeDbVersion::kAC1009) || qedbIsModelSpaceName(name, QeDbVersion::kCurrent);
}
bool isPaperSpaceName(const QeString& name) {
  return qedbIsPaperSpaceName(name, QeDbVersion::kAC1009) || qedbIsPaperSpaceName(name, QeDbVersion::kCurrent);
}

// The record of a block name; the spaces under either release's names.
QeDbObjectId recordNamed(QeDbDatabase* db, const QeString& name) {
  // A space is found by its id, so the spelling in the file does not matter. While the database
  // has no such space yet, the name falls through to the ordinary table lookup.
  if (isModelSpaceName(name) && !db->modelSpaceId().isNull()) return db->modelSpaceId();
  if (isPaperSpaceName(name) && !db->paperSpaceId().isNull()) return db->paperSpaceId();
  QeDbObjectPtr tableObject = db->blockTableId().openObjectOrThrow(QeDb::kForRead);
  auto* table = dynamic_cast<QeDbSymbolTable*>(tableObject.get());
  if (!table) throw QeError(eQeNotThatKindOfClass);
  // Callers take a null id as "no block of this name".
  return table->getIdAt(name);
}

// Makes a record with nothing but its name; the rest comes later through handOver. There is no
// test for a duplicate here: each caller has first got a null id from recordNamed for the same
// name.
QeDbObjectId addRecord(QeDbDatabase* db, const QeString& name, int version, bool recovering) {
  QeDbObjectPtr tableObject = db->blockTableId().openObjectOrThrow(QeDb::kForWrite);
  auto* table = dynamic_cast<QeDbSymbolTable*>(tableObject.get());
  if (!table) throw QeError(eQeNotThatKindOfClass);
  QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::createObject();
  qedbblock::setNameFromFile(record.get(), name, version, recovering);
  return table->add(record.get());
}

QeString describe(const QeDbObject* marker) {
  return marker->classDescriptor()->className() + auditIdText(marker->objectId());
}

// A repair made while reading: an audit error counted found and fixed, or
// else a host warning after the marker's description.
void reportRepair(QeDbObject* marker, QeDbDxfFiler* filer, QeDbDatabase* db, const QeString& value,
                  const QeString& fix, const QeString& warning, QeDbWarningLoss loss) {
  // During an audit the warning text and the loss are not used. Without an audit and without a
  // database or host services the repair goes unreported, but the caller still carries it out.
  if (QeAuditInfo* audit = filer->auditInfo()) {
    audit->printErrorForObject(marker, value, QeString(u"Invalid"), fix);
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
  } else if (QeDbHostAppServices* host = db ? db->appServices() : nullptr) {
    qedbLoadWarning(host, describe(marker) + u": " + warning, loss);
  }
}

using BlockData = QeDbBlockBeginImpl::RecordData;

// A flag outside `bits` keeps the value the record has, while one inside is set or cleared to
// match the file. The has-attribute-definitions flag is not in the list, so it is not taken from
// the file even though the markers write it.
void setFlagsFrom(QeDbBlockTableRecordImpl* impl, std::int16_t flags, std::uint8_t bits) {
  for (std::uint8_t bit : {QeDbBlockFlags::kAnonymous, QeDbBlockFlags::kExternalReference, QeDbBlockFlags::kOverlay,
                           QeDbBlockFlags::kDependent, QeDbBlockFlags::kResolved, QeDbBlockFlags::kReferenced})
    if (bits & bit) impl->setFlag(bit, (flags & bit) != 0);
}

// The record's data handed over, empty texts too: the file's block is the
// record's. `bits` are the flags taken from the file; release 12 files
// carry no description.
void handOver(QeDbBlockTableRecord* record, const BlockData& d, std::uint8_t bits, bool description) {
  QeDbBlockTableRecordImpl* impl = qedbBlockImpl(record);
  setFlagsFrom(impl, d.flags, bits);
  // Resolving is the loader's business, not the file's.
  if (!(bits & QeDbBlockFlags::kResolved)) impl->setFlag(QeDbBlockFlags::kResolved, false);
  // With `description` false the record keeps the description it has; handing over the empty text
  // of a release 12 read would wipe it.
  if (description) qedbblock::setDescription(record, d.description);
  qedbblock::setXrefPath(record, d.path);
  qedbblock::setOrigin(record, d.base);
}

// Kept out of handOver because the unloaded group is a step of the DXF list alone. A release 12
// read has no value for it and must leave the record's state as it is.
void handOverUnloaded(QeDbBlockTableRecord* record, const BlockData& d) {
  qedbBlockImpl(record)->setState(QeDbBlockState::kUnloaded, d.unloaded);
}

// The record a second block of a name would join: its blocks are kept
// apart, the second under a name of its own, rather than two definitions
// merged into one. A space takes the file's first block of its name in
// place of the begin a new drawing starts with.
bool takenByAnotherBlock(QeDbDatabase* db, const QeDbObjectId& recordId, const QeDbBlockBegin* marker,
                         const QeDbDxfFiler* filer) {
  // Only a file's loader reads one block after another; a copy reads its
  // own block again.
  if (!filer->controller() || marker->beginImpl()->m_joinsExisting) return false;
  QeDbObjectPtr holder;
  // The record's current begin marker tells whether the name is in use: with none, an erased one
  // or this very marker the record is free to take.
  const QeDbObjectId begin = qedbBlockImpl(openRecord(recordId, QeDb::kForRead, holder))->blockBegin;
  if (begin.isErasedOrNull() || begin == marker->objectId()) return false;
  // For an ordinary block, another live begin marker is proof enough of a second definition. A
  // space needs the further test below, as its begin may come from the new drawing and not from
  // the file.
  if (recordId != db->modelSpaceId() && recordId != db->paperSpaceId()) return true;
  QeDbObjectPtr other;
  // A begin that cannot be opened does not hold the space; the marker being read takes its place.
  if (begin.openObject(other) != 0) return false;
  const auto* before = dynamic_cast<const QeDbBlockBegin*>(other.get());
  return before && before->beginImpl()->m_readFromFile;
}

// A second block of a space goes where a layout's block may stand.
QeDbObjectId keepApart(QeDbBlockBegin* marker, QeDbDxfFiler* filer, QeDbDatabase* db, QeString& name, int version) {
  // Counts up until a name is free. With DOOR and DOOR_1 taken, the second DOOR becomes DOOR_2. A
  // space starts at *Paper_Space0 and goes on with *Paper_Space1, and this holds for a second
  // model space too.
  const bool space = isModelSpaceName(name) || isPaperSpaceName(name);
  QeString unique = space ? QeString(u"*Paper_Space0") : name;
  for (int n = 1; !recordNamed(db, unique).isNull(); ++n)
    unique = space ? QeString().format(u"*Paper_Space%d", n) : QeString().format(u"%ls_%d", name.c_str(), n);
  const QeDbObjectId recordId = addRecord(db, unique, version, filer->auditInfo() != nullptr);
  const QeString clash = qedbFormatMessage(db, 620, name.c_str());
  const QeString fix = QeString(u"Renamed ") + unique;
  reportRepair(marker, filer, db, clash, fix, clash + u" - " + fix, QeDbWarningLoss::kMayLoseObjects);
  // Handed back through the reference, because the DXF finish sets the record's name once more
  // from it at the end. With the old name there, that step would undo the renaming.
  name = unique;
  return recordId;
}

// Unlike openRecord this does not raise for a null or erased owner, one that fails to open or one
// of another class, but gives an empty name. The DWG writer then writes an empty string, and the
// DXF finish makes up a name.
QeString ownerName(const QeDbObject* marker) {
  const QeDbObjectId owner = marker->ownerId();
  if (owner.isErasedOrNull()) return QeString();
  QeDbObjectPtr object;
  if (owner.openObject(object) != 0) return QeString();
  auto* record = dynamic_cast<QeDbBlockTableRecord*>(object.get());
  return record ? record->getName() : QeString();
}

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbBlockBegin, QeDbEntity, u"AcDbBlockBegin", makeBegin)
QEDB_DEFINE_MEMBERS(QeDbBlockEnd, QeDbEntity, u"AcDbBlockEnd", makeEnd)

// ---------------------------------------------------------------------------
// Begin

QeDbBlockBegin::QeDbBlockBegin(QeDbObjectImpl* impl) : QeDbEntity(impl) {}
QeDbBlockBegin::~QeDbBlockBegin() = default;
QeSmartPtr<QeDbBlockBegin> QeDbBlockBegin::createObject() { return qedbCreateObject<QeDbBlockBegin>(); }

// A marker has no geometry. The error status tells callers to leave it out of a block's extents,
// and the box passed in is not touched.
int QeDbBlockBegin::geomExtentsImpl(QeGeExtents3d&) const {
  checkOpenForRead();
  return eQeInvalidExtents;
}

namespace {

// Flags of a record as the markers write them: the overlay, resolved and
// referenced bits only for an external reference.
std::int16_t flagsToWrite(const QeDbBlockTableRecordImpl* impl, bool r12, int version) {
  std::int16_t flags = 0;
  auto take = [&](std::uint8_t bit) {
    if (impl->hasFlag(bit)) flags = static_cast<std::int16_t>(flags | bit);
  };
  take(QeDbBlockFlags::kAnonymous);
  take(QeDbBlockFlags::kHasAttributeDefinitions);
  // In the release 12 form the dependent flag goes out only for versions after AC1006; the full
  // DXF form has no such limit.
  if (!r12 || version > QeDbVersion::kAC1006) take(QeDbBlockFlags::kDependent);
  if (impl->hasFlag(QeDbBlockFlags::kExternalReference)) {
    take(QeDbBlockFlags::kExternalReference);
    // The overlay flag is left out of the release 12 form, so an overlay is written there as a
    // plain external reference.
    if (!r12) take(QeDbBlockFlags::kOverlay);
    take(QeDbBlockFlags::kResolved);
    take(QeDbBlockFlags::kReferenced);
  }
  return flags;
}

// The path the markers write: model and paper space none before 2000.
QeString pathToWrite(QeDbDatabase* db, const QeDbBlockTableRecord* record, bool r12, int version) {
  const QeDbBlockTableRecordImpl* impl = qedbBlockImpl(record);
  // Without a database no record counts as a space, and the rules for ordinary blocks apply.
  const bool space = db && (record->objectId() == db->modelSpaceId() || record->objectId() == db->paperSpaceId());
  if (space && (r12 || version <= QeDbVersion::kAC1014)) return QeString();
  if (r12) return impl->xrefPath;
  // Outside release 12 a block without a path writes its own name in the path's place: DOOR with
  // no path gives DOOR in group 1. Release 12 leaves the path empty.
  return impl->xrefPath.isEmpty() ? impl->getName() : impl->xrefPath;
}

void writeName(QeDbDxfFiler* filer, int code, const QeString& value) {
  if (value.isEmpty())
    filer->wrName(code, value);
  else
    filer->wrString(code, value);
}

}  // namespace

namespace {

QeDbBlockBeginImpl* beginOf(const QeDbObject* o) {
  return static_cast<const QeDbBlockBegin*>(o)->beginImpl();
}
// Gives a writable reference even for a const marker. The writing hooks depend on that, since they
// fill m_record just before the value steps read it.
BlockData& dataOf(const QeDbObject* o) { return beginOf(o)->m_record; }

// DWG: the name of an anonymous record. The spaces keep the names the
// database gave them: a file may spell them otherwise (capitals before
// 2000, "$MODEL_SPACE" in data from release 12), and a space renamed so is
// no longer found by its name.
const QeDbFieldHook kDwgNameHook{
    [](QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) {
      auto* marker = static_cast<QeDbBlockBegin*>(o);
      const QeString name = filer->rdString();
      // A DWG file's marker matters for anonymous names alone; for others the block record's own
      // name stands. The test for empty comes first because the next one looks at the first
      // character.
      if (name.isEmpty() || name[0] != u'*') return;
      if (isModelSpaceName(name) || isPaperSpaceName(name)) return;
      const QeDbFilerController* controller = filer->controller();
      // When the controller defers names, the name is parked in m_pendingName and the owner is not
      // opened at this point. A filer without a controller has the name applied at once.
      if (controller && controller->defersBlockNames()) {
        beginOf(o)->m_pendingName = name;
        return;
      }
      QeDbObjectPtr holder;
      QeDbBlockTableRecord* record = openRecord(marker->ownerId(), QeDb::kForWrite, holder);
      QeDbBlockTableRecordImpl* impl = qedbBlockImpl(record);
      const QeString own = impl->shortName();
      // Both names are anonymous, so only the full name changes: a record with the short name *U
      // that meets *U12 in the file keeps *U and takes *U12 as its full name.
      if (!own.isEmpty() && own[0] == u'*') {
        impl->fullName = name;
        return;
      }
      QeDbDatabase* db = marker->database();
      // The record has an ordinary name or none, yet its marker says anonymous. The host is warned
      // and the marker's name wins.
      if (QeDbHostAppServices* host = db ? db->appServices() : nullptr) host->warningObjectOnly(103, marker->objectId());
      qedbblock::setNameFromFile(record, name, filer->dwgVersion());
    },
    [](const QeDbObject* o, QeDbDwgFiler* filer, QeDbFieldWalk&) { filer->wrString(ownerName(o)); }};

// Writing: the record's data, as a file of this version holds them.
void gather(const QeDbObject* o, QeDbDxfFiler* filer, bool r12) {
  // The owner must be a block record: a marker without one raises here, so DXF output of it fails
  // before a group is written, where DWG output gives an empty name.
  QeDbObjectPtr holder;
  const QeDbBlockTableRecord* record = openRecord(o->ownerId(), QeDb::kForRead, holder);
  const QeDbBlockTableRecordImpl* impl = qedbBlockImpl(record);
  const int version = filer->dwgVersion();
  BlockData& d = dataOf(o);
  d.name = impl->getName();
  d.flags = flagsToWrite(impl, r12, version);
  d.base = impl->origin;
  d.path = pathToWrite(o->database(), record, r12, version);
  d.description = impl->description;
  d.unloaded = impl->hasState(QeDbBlockState::kUnloaded);
}

// Clears what an earlier read or write left in m_record, so that a group absent from the record
// being read gives its default and not a stale value.
const QeDbFieldHook kStartHook{nullptr, nullptr,
                               [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) { dataOf(o) = BlockData(); }};
const QeDbFieldHook kGatherHook{nullptr, nullptr, nullptr,
                                [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) { gather(o, f, false); }};
const QeDbFieldHook kGatherR12Hook{nullptr, nullptr, nullptr,
                                   [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) { gather(o, f, true); }};
// The name again: written for readers that want it, never read.
const QeDbFieldHook kSecondNameHook{
    nullptr, nullptr, [](QeDbObject*, QeDbDxfFiler* f, int, QeDbFieldWalk&) { f->rdStringValue(); },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) { f->wrString(3, dataOf(o).name); }};
const QeDbFieldHook kPathHook{
    nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) { dataOf(o).path = f->rdStringValue(); },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) { writeName(f, 1, dataOf(o).path); }};

// Read: the record of the name is found or made, and takes the data.
const QeDbFieldHook kFinishHook{
    nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* filer, int, QeDbFieldWalk&) {
      auto* marker = static_cast<QeDbBlockBegin*>(o);
      // Works on a copy, so a name made up or changed below stays out of m_record. The release 12
      // finish works on m_record itself.
      BlockData d = dataOf(o);
      QeDbDatabase* db = marker->database() ? marker->database() : filer->database();
      // With no database from the marker or the filer there is no record to find; the data just
      // stay in m_record.
      if (!db) return;
      const int version = filer->dwgVersion();
      if (d.name.isEmpty()) {
        const QeDbObjectId owner = marker->ownerId();
        // A nameless block goes by its owner's name, unless the owner is model or paper space,
        // which a nameless block must not take over. Failing that it gets the text of message 484
        // with _0 after it.
        if (!owner.isNull() && owner != db->modelSpaceId() && owner != db->paperSpaceId()) d.name = ownerName(marker);
        if (d.name.isEmpty()) d.name = qedbFormatMessage(db, 484) + u"_0";
        reportRepair(marker, filer, db, QeString(u"Record name is empty"), d.name,
                     QeString(u"Record name is empty - ") + d.name, QeDbWarningLoss::kNothingLost);
      }
      QeDbObjectId recordId = recordNamed(db, d.name);
      if (recordId.isNull()) {
        // In this form the block records are expected to be there before the blocks are read, so
        // having to make one counts as a repair.
        recordId = addRecord(db, d.name, version, filer->auditInfo() != nullptr);
        const QeString missing(std::u16string_view(QeFormatWide(u"BlockTableRecord %ls is missing", d.name.c_str())));
        reportRepair(marker, filer, db, missing, QeString(u"Created"), missing, QeDbWarningLoss::kMayLoseObjects);
      } else if (takenByAnotherBlock(db, recordId, marker, filer)) {
        recordId = keepApart(marker, filer, db, d.name, version);
      }
      // Done before the data are handed over, so that marker and record belong together whether
      // the record was found, made or set apart under a new name.
      if (marker->ownerId() != recordId) marker->setOwnerId(recordId);
      QeDbObjectPtr holder;
      QeDbBlockTableRecord* record = openRecord(recordId, QeDb::kForWrite, holder);
      // The resolved and referenced bits are not in the mask. The first is therefore cleared by
      // handOver, and the second stays as the record has it.
      handOver(record, d,
               QeDbBlockFlags::kAnonymous | QeDbBlockFlags::kExternalReference | QeDbBlockFlags::kOverlay |
                   QeDbBlockFlags::kDependent,
               true);
      handOverUnloaded(record, d);
      // Last, the name as this file spells it, read as a DWG file's is: an
      // anonymous record keeps its number in the full name only. The spaces
      // keep theirs, as in DWG.
      if (recordId != db->modelSpaceId() && recordId != db->paperSpaceId())
        qedbblock::setNameFromFile(record, d.name, version, filer->auditInfo() != nullptr);
    }};

// Release 12: coordinates come one group each; the marker writes the
// paper-space flag and the layer itself.
const QeDbFieldHook kR12PaperHook{
    nullptr, nullptr, [](QeDbObject*, QeDbDxfFiler* f, int, QeDbFieldWalk&) { f->rdInt16(); },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      // Reading takes the value off the filer and drops it, since the owner comes from the
      // marker's owner id or the block's name. Writing emits the group just for the database's
      // current paper space.
      QeDbDatabase* db = o->database();
      if (db && o->ownerId() == db->paperSpaceId()) f->wrInt16(67, 1);
    }};
// Has a write function only. When reading, a layer group finds no step here and goes on to
// otherR12Group.
const QeDbFieldHook kR12LayerHook{nullptr, nullptr, nullptr, [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
                                    const QeString layer =
                                        qedbentity::recordName(static_cast<const QeDbEntity*>(o)->layerId());
                                    // Layer 0 stands in when the layer has no name to give, so
                                    // that the group is not written empty.
                                    f->wrString(8, layer.isEmpty() ? QeString(u"0") : layer);
                                  }};
// The base point one group each; written flat before AC1005.
struct R12BaseGroups : qefwkind::LoosePoint<0> {
  // A base of (1, 2, 3) goes out as (1, 2) for a version below AC1005, so its z is lost; from
  // AC1005 on all three are written.
  static void dxfOut(const QeGePoint3d& b, const QeDbFieldStep& s, QeDbDxfFiler* f, QeDbFieldWalk&) {
    if (f->dwgVersion() < QeDbVersion::kAC1005)
      f->wrPoint2d(s.dxf, QeGePoint2d(b.x, b.y));
    else
      f->wrPoint3d(s.dxf, b);
  }
};
const QeDbFieldHook kR12FinishHook{
    nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* filer, int, QeDbFieldWalk&) {
      auto* marker = static_cast<QeDbBlockBegin*>(o);
      QeDbDatabase* db = marker->database() ? marker->database() : filer->database();
      if (!db) return;
      QeDbObjectId recordId = marker->ownerId();
      // An owner already set is trusted over the name in the file: the lookup, the making of a
      // record and the test for a second block are then all skipped.
      if (recordId.isNull()) {
        recordId = recordNamed(db, dataOf(o).name);
        // Made without a report, unlike in the DXF finish: release 12 files have no table of block
        // records, so a block first met at its marker is the normal case.
        if (recordId.isNull())
          recordId = addRecord(db, dataOf(o).name, filer->dwgVersion(), filer->auditInfo() != nullptr);
        else if (takenByAnotherBlock(db, recordId, marker, filer))
          recordId = keepApart(marker, filer, db, dataOf(o).name, filer->dwgVersion());
        marker->setOwnerId(recordId);
      }
      QeDbObjectPtr holder;
      // Here the resolved and referenced bits are taken from the file as well. The description is
      // left alone, and no renaming follows.
      handOver(openRecord(recordId, QeDb::kForWrite, holder), dataOf(o),
               QeDbBlockFlags::kAnonymous | QeDbBlockFlags::kExternalReference | QeDbBlockFlags::kOverlay |
                   QeDbBlockFlags::kDependent | QeDbBlockFlags::kResolved | QeDbBlockFlags::kReferenced,
               false);
    }};

// The release 12 read does not call the entity's own reader, so common entity groups arrive here
// one at a time and are passed on to the shared reader.
void otherR12Group(QeDbObject* object, QeDbDxfFiler* filer, int code) {
  qedbReadEntityDxfR12Group(static_cast<QeDbEntity*>(object), filer, code);
}

// The DXF record and the release 12 one differ in how the base point comes
// and in what the marker writes of the record; DWG keeps only the name of
// an anonymous block.
#define QEBB_MEMBER(member) QEFW_MEMBER(QeDbBlockBegin, beginImpl, member)

const QeDbDescribedFields& beginFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  using W = QeDbFieldWhen;
  namespace c = qedxfcode;
  // These say which list an entry goes into. The name and flags entries carry neither and serve
  // both lists, while the base point has one entry for each under the same group code.
  constexpr std::uint8_t kDxf = kQeDbFieldDxf;
  constexpr std::uint8_t kR12 = kQeDbFieldR12;
  // The order counts. When writing, the gather hooks must run before the value steps, which emit
  // what is in m_record; when reading, the start hook must clear the data before the first group.
  // A new value needs a place between them and the finish, and a line in gather and handOver.
  static const QeDbFieldEntry entries[] = {
      qefw::subclass(u"AcDbBlockBegin"),
      qefw::hook("anonymous name", kDwgNameHook, -1, qefwband::kFile),
      qefw::start("record's data", kStartHook),
      qefw::only(kDxf, qefw::hook("record's data", kGatherHook)),
      qefw::only(kR12, qefw::hook("record's data", kGatherR12Hook)),
      qefw::only(kR12, qefw::hook("paper space", kR12PaperHook, c::kPaperSpace)),
      qefw::only(kR12, qefw::hook("layer", kR12LayerHook)),
      qefw::value("name", T::kString, K::kNone, c::kName, QEBB_MEMBER(m_record.name)),
      qefw::value("flags", T::kInt16, K::kNone, c::kFlags, QEBB_MEMBER(m_record.flags)),
      qefw::only(kDxf, qefw::masked(1, qefw::value("unloaded", T::kBool, K::kNone, 71, QEBB_MEMBER(m_record.unloaded),
                                                   W::kNotDefault))),
      qefw::only(kDxf, qefw::value("base point", T::kPoint3d, K::kNone, c::kFirstPoint, QEBB_MEMBER(m_record.base))),
      qefw::only(kR12, qefw::value<R12BaseGroups>("base point", c::kFirstPoint, QEBB_MEMBER(m_record.base))),
      qefw::only(kDxf, qefw::hook("name again", kSecondNameHook, c::kPrompt)),
      qefw::only(kR12, qefw::hook("name again", kSecondNameHook, c::kPrompt, qefwband::kAfterAC1006)),
      qefw::only(kDxf, qefw::hook("path", kPathHook, c::kText)),
      qefw::only(kR12, qefw::hook("path", kPathHook, c::kText, qefwband::kAfterAC1006)),
      qefw::only(kDxf, qefw::value("description", T::kString, K::kNone, 4, QEBB_MEMBER(m_record.description),
                                   W::kNotDefault)),
      qefw::only(kDxf, qefw::finish("record found or made", kFinishHook)),
      qefw::only(kR12, qefw::finish("record found or made", kR12FinishHook)),
  };
  // Groups of no step of the DXF record are dropped.
  static const QeDbDescribedFields fields({"AcDbBlockBegin", "BLOCK", entries, nullptr, otherR12Group});
  return fields;
}

#undef QEBB_MEMBER

// A lone subclass marker and no values, so an end marker has nothing to hand to the block record.
const QeDbDescribedFields& endFields() {
  static const QeDbFieldEntry entries[] = {qefw::subclass(u"AcDbBlockEnd")};
  static const QeDbDescribedFields fields({"AcDbBlockEnd", "ENDBLK", entries});
  return fields;
}

}  // namespace

const QeDbFieldStepList& QeDbBlockBegin::dwgFieldList() { return beginFields().dwg(); }
const QeDbFieldStepList& QeDbBlockBegin::dxfFieldList() { return beginFields().dxf(); }
const QeDbFieldStepList& QeDbBlockBegin::dxfR12FieldList() { return beginFields().r12(); }

void QeDbBlockBegin::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  QeDbEntity::readDwgFields(filer);
  // The name step may open the marker's owner and raises if there is none, so the owner must be
  // known by the time this runs.
  qedbFieldsReadDwg(dwgFieldList(), this, filer);
}

void QeDbBlockBegin::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  // DWG data are told apart by position alone, so this order, entity part first and name second,
  // must stay that of readDwgFields.
  QeDbEntity::writeDwgFields(filer);
  qedbFieldsWriteDwg(dwgFieldList(), this, filer);
}

int QeDbBlockBegin::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  // On a failure the list is not walked: the finish does not run, no record is found or made, and
  // m_record keeps its earlier contents.
  if (int rc = QeDbEntity::readDxfFields(filer)) return rc;
  qedbFieldsReadDxf(dxfFieldList(), this, filer);
  return 0;
}

void QeDbBlockBegin::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbEntity::writeDxfFields(filer);
  qedbFieldsWriteDxf(dxfFieldList(), this, filer);
}

int QeDbBlockBegin::readDxfR12Fields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  try {
    // No call to the entity's reader comes first, unlike in readDxfFields; the list and its
    // fallback deal with the common groups.
    qedbFieldsReadDxf(dxfR12FieldList(), this, filer);
    return 0;
  } catch (const QeError&) {
    // An error from a step, such as an owner that is not a block record, costs this marker and
    // does not end the load: it is reported, erased and returned as eQeWasErased. The DXF reader
    // above has no such net, so errors from its steps reach the caller.
    QeDbDatabase* db = database() ? database() : filer->database();
    reportRepair(this, filer, db, QeString(u"BlockBegin Id"), QeString(u"Removed"), QeString(u"BlockBegin Id"),
                 QeDbWarningLoss::kMayLoseObjects);
    // A marker with no id is not in a database, so setErased is not tried and the flag is set on
    // the impl directly. The same happens when setErased refuses, so the marker ends up flagged
    // either way.
    if (objectId().isNull() || setErased(true) != 0) impl()->setErasedFlag(true);
    return eQeWasErased;
  }
}

void QeDbBlockBegin::writeDxfR12Fields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  // The entity's release 12 writer is not called, because the list has its own steps for the
  // paper-space flag and the layer.
  qedbFieldsWriteDxf(dxfR12FieldList(), this, filer);
}

// ---------------------------------------------------------------------------
// End

QeDbBlockEnd::QeDbBlockEnd(QeDbObjectImpl* impl) : QeDbEntity(impl) {}
QeDbBlockEnd::~QeDbBlockEnd() = default;
QeSmartPtr<QeDbBlockEnd> QeDbBlockEnd::createObject() { return qedbCreateObject<QeDbBlockEnd>(); }

// As for the begin marker, an error and an untouched box: there is nothing to measure.
int QeDbBlockEnd::geomExtentsImpl(QeGeExtents3d&) const {
  checkOpenForRead();
  return eQeInvalidExtents;
}

const QeDbFieldStepList& QeDbBlockEnd::dxfFieldList() { return endFields().dxf(); }

int QeDbBlockEnd::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  if (int rc = QeDbEntity::readDxfFields(filer)) return rc;
  qedbFieldsReadDxf(dxfFieldList(), this, filer);
  return 0;
}

void QeDbBlockEnd::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbEntity::writeDxfFields(filer);
  qedbFieldsWriteDxf(dxfFieldList(), this, filer);
}

// There is nothing to add to the common entity groups in release 12, so the base class does all
// the work, in contrast to the begin marker, which bypasses it.
int QeDbBlockEnd::readDxfR12Fields(QeDbDxfFiler* filer) { return QeDbEntity::readDxfR12Fields(filer); }
void QeDbBlockEnd::writeDxfR12Fields(QeDbDxfFiler* filer) const { QeDbEntity::writeDxfR12Fields(filer); }

void qedbBlockMarkersInitClasses() {
  // The begin marker's descriptor stands for both classes, so a second call does nothing. That
  // works as long as the two are registered and removed together.
  if (QeDbBlockBegin::desc()) return;
  QeDbBlockBegin::rxInit();
  QeDbBlockEnd::rxInit();
}

void qedbBlockMarkersUninitClasses() {
  if (!QeDbBlockBegin::desc()) return;
  // Removed in the reverse order of registration, which leaves the begin marker's descriptor, the
  // one the guard tests, until last.
  QeDbBlockEnd::rxUninit();
  QeDbBlockBegin::rxUninit();
}
