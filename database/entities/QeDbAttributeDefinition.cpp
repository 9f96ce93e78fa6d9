/*
 * Implements attribute definitions: which string they show, how a clone marks its new block, and
 * how their data is filed. One static table in fields() describes the data, and the three lists
 * drawn from it drive the DWG, DXF and release 12 DXF methods. A later file's record without
 * markers goes through the release 12 read too, where two extra hooks share a bit of the walk's
 * state to find where the definition's own groups end.
 */
#include "database/entities/QeDbAttributeDefinition.h"

#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldWalk.h"

#include <cmath>

#include "database/core/QeDbClassRows.h"
#include "database/entities/QeDbAttributeAccessors.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/tables/QeDbBlockTableRecord.h"

namespace {

// Pairs the class with its implementation type; the unchecked cast in def() relies on that
// pairing.
QeRxObjectPtr makeDefinition() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbAttributeDefinition, QeDbAttributeDefinitionImpl>::createInstance());
}

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbAttributeDefinition, QeDbText, u"AcDbAttributeDefinition", makeDefinition)

bool qedbDefinitionOwnerIsLayout(const QeDbObjectId& owner) {
  // These two owners are recognised by id alone, without opening a record. Any other owner has to
  // be opened and asked.
  if (QeDbDatabase* db = owner.database())
    if (owner == db->modelSpaceId() || owner == db->paperSpaceId()) return true;
  QeDbObjectPtr object;
  // A null id, a failed open and, below, an object that is no block record all count as "not a
  // layout".
  if (owner.isNull() || owner.openObject(object) != 0 || !object) return false;
  QeSmartPtr<QeDbBlockTableRecord> record = QeDbBlockTableRecord::cast(object.get());
  return record && qedbblock::isLayout(record.get());
}

// The tag is shown where the definition stands on its own, the value where it is part of a block.
// With tag "NO" and text "12", a definition in model space yields "NO" and one in an ordinary
// block "12". One without a database, stub or owner yields its tag as well.
QeString QeDbAttributeDefinitionImpl::textStringRef(const QeDbText* text) const {
  if (database() && stub()) {
    const QeDbObjectId owner = ownerIdOf();
    if (!owner.isNull() && !qedbDefinitionOwnerIsLayout(owner)) return m_textString;
  }
  return m_tag;
}

QeDbAttributeDefinition::QeDbAttributeDefinition(QeDbObjectImpl* impl) : QeDbText(impl) {}
QeDbAttributeDefinition::~QeDbAttributeDefinition() = default;

QeSmartPtr<QeDbAttributeDefinition> QeDbAttributeDefinition::createObject() {
  return qedbCreateObject<QeDbAttributeDefinition>();
}

QeString QeDbAttributeDefinition::prompt() const {
  checkOpenForRead();
  return definitionImpl()->m_prompt;
}

void QeDbAttributeDefinition::setPrompt(const QeString& prompt) {
  checkOpenForWrite();
  definitionImpl()->m_prompt = prompt;
}

QEDB_DEFINE_ATTRIBUTE_ACCESSORS(QeDbAttributeDefinition)

bool QeDbAttributeDefinition::isMTextAttributeDefinition() const {
  checkOpenForRead();
  return attributeImpl()->multiLineText() != nullptr;
}

QeDbObjectPtr QeDbAttributeDefinition::mtextAttributeDefinition() const {
  checkOpenForRead();
  // Null for a single-line definition, so callers must test the result.
  return QeDbObjectPtr(attributeImpl()->multiLineText());
}

void QeDbAttributeDefinition::onClose() {
  QeDbText::onClose();
  attributeImpl()->afterClose();
}

void QeDbAttributeDefinition::setMultiLine(bool on) {
  checkOpenForWrite();
  attributeImpl()->setMultiLine(this, on);
}

// Besides the text's own cloning, the receiving block has to learn that it now holds a definition,
// since that is kept as a flag on the block record.
void QeDbAttributeDefinition::adoptClone(QeDbIdPair& pair, QeDbObject* owner, QeDbIdMapping& idMap) {
  QeDbText::adoptClone(pair, owner, idMap);
  QeDbBlockTableRecord* record = owner ? dynamic_cast<QeDbBlockTableRecord*>(owner) : nullptr;
  // Nothing is marked when the owner is null or no block record, when it is a layout, or when the
  // flag is already set.
  if (!record || qedbblock::isLayout(record) || qedbblock::hasAttributeDefinitions(record)) return;
  if (QeDbBlockTableRecordImpl* impl = qedbBlockImpl(record)) impl->setFlag(QeDbBlockFlags::kHasAttributeDefinitions, true);
}

// ---------------------------------------------------------------------------
// Filing

namespace {

QeDbAttributeDefinitionImpl* def(const QeDbObject* o) { return static_cast<QeDbAttributeDefinitionImpl*>(o->impl()); }

// Turns a member name into the accessor a table entry needs, giving that member's address in the
// object being filed. The index is ignored because each of these fields holds one value.
#define QEAD_MEMBER(member) qefw::ref([](const QeDbObject* o, int) { return &def(o)->member; })

// Receives the release 12 groups that no step claims. The release 12 read makes no call to the
// entity's reader, so without this the entity's own groups would be lost.
void otherR12Group(QeDbObject* o, QeDbDxfFiler* f, int code) {
  qedbReadEntityDxfR12Group(static_cast<QeDbEntity*>(o), f, code);
}

// A later file's definition without markers. Its own part ends with the
// lock (280 after the flags 70; the 280 before them is the record version):
// the groups of a later release that follow it up to the embedded text are
// no text groups, though they reuse their codes (71 and 72, the point 11),
// and are dropped as the marked read drops them.
constexpr std::uint32_t kQeAttDefFlagsReadBit = 0x40000000u;

// Runs a shared step's normal read from inside a hook, so that a hook can add behaviour around it.
// A step without a member accessor gets a null address.
void readAttDefStep(const QeDbFieldStep& step, QeDbObject* o, QeDbDxfFiler* f, int code, QeDbFieldWalk& w) {
  step.kind->dxfIn(step.ref ? step.ref(o, w.index) : nullptr, step, f, code, w);
}

// Records that group 70 has gone by, which is what the lock hook needs to tell the two meanings of
// 280 apart.
const QeDbFieldHook kAttDefUnmarkedFlagsHook{
    nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* f, int code, QeDbFieldWalk& w) {
      readAttDefStep(qedbAttributeDxfSteps().flagsRead, o, f, code, w);
      w.switches |= kQeAttDefFlagsReadBit;
    }};

// Reached before the flags, this stops after the read and the walk goes on normally. Reached after
// them, it also consumes what follows: for 71, 72, 11, 101 it passes over the first three and
// stops at 101.
const QeDbFieldHook kAttDefUnmarkedLockHook{
    nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler* f, int code, QeDbFieldWalk& w) {
      readAttDefStep(qedbAttributeDxfSteps().lockRead, o, f, code, w);
      if (!(w.switches & kQeAttDefFlagsReadBit)) return;
      while (!f->atEOF()) {
        const int next = f->nextItem();
        // The groups that must survive the skipping: the next record (0), a subclass marker, the
        // embedded text, a 102 control group, and extended data from 1000 up.
        if (next == 0 || next == qedxfcode::kSubclass || next == qedxfcode::kEmbeddedObject || next == 102 ||
            next >= 1000) {
          // The stopping group is already taken from the filer, so it is put back for the walk to
          // handle; otherwise the embedded text, for one, would never be seen.
          f->pushBackItem();
          return;
        }
      }
    }};

// Holds just the two codes whose treatment depends on their order; the other groups are left to
// the lists passed after this one.
constexpr QeDbFieldStep kAttDefUnmarkedSteps[] = {
    qefw::hook("flags", kAttDefUnmarkedFlagsHook, qedxfcode::kFlags),
    qefw::hook("lock position", kAttDefUnmarkedLockHook, qedxfcode::kLockPosition),
};

const QeDbFieldStepList& attDefUnmarkedList() {
  static const QeDbFieldStepList list{"AcDbAttributeDefinition without markers", kAttDefUnmarkedSteps};
  return list;
}

}  // namespace

// DWG: the text's data, the attribute's, then the definition's. DXF: the
// text's parts (the second read, never written), then the definition's own
// groups, where groups of no step are read and dropped (the coordinates of a
// point that follow are groups of their own and pass there too). Release 12
// reads the definition's groups before the text's and writes them after.
const QeDbDescribedFields& QeDbAttributeDefinition::fields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  using W = QeDbFieldWhen;
  namespace c = qedxfcode;
  constexpr std::uint8_t kDxf = kQeDbFieldDxf;
  constexpr std::uint8_t kR12 = kQeDbFieldR12;
  const QeDbAttributeDxfSteps& h = qedbAttributeDxfSteps();
  // The order of entries is the filing order, so moving one changes the format. An entry without
  // only() serves all forms its codes allow. A field may appear several times because its
  // conditions differ: release 12 reads the prompt through the kNever entry ahead of the text part
  // and writes it through the plain entry after the subclass. Entries with K::kNone have no DWG
  // form and are all limited to DXF or release 12.
  static const QeDbFieldEntry entries[] = {
      qefw::only(kR12, qefw::start("unlocked", h.unlock)),
      qefw::only(kR12, qefw::value("tag", T::kString, K::kNone, c::kName, QEAD_MEMBER(m_tag), W::kNever)),
      qefw::only(kR12, qefw::value("prompt", T::kString, K::kNone, c::kPrompt, QEAD_MEMBER(m_prompt), W::kNever)),
      qefw::only(kR12, h.flagsRead),
      qefw::only(kR12, qefw::value("field length", T::kInt16, K::kNone, c::kFieldLength, QEAD_MEMBER(m_fieldLength),
                                   W::kNever)),
      qefw::only(kR12, qefw::value("vertical mode", T::kUInt8, K::kNone, c::kAttributeVerticalMode,
                                   QEAD_MEMBER(m_verticalMode), W::kNever)),
      qefw::part(QeDbText::textPartFields()),
      qefw::only(kQeDbFieldDwg, qefw::part(qedbAttributeDwgPart())),
      qefw::in(qefwband::kAfterAC1021,
               qefw::value("definition version", T::kUInt8, K::kRC, -1, QEAD_MEMBER(m_definitionVersion))),
      qefw::readOnly(qefw::part(QeDbText::verticalPartFields())),
      qefw::subclass(u"AcDbAttributeDefinition"),
      qefw::value("prompt", T::kString, K::kTV, c::kPrompt, QEAD_MEMBER(m_prompt)),
      qefw::only(kDxf | kR12, qefw::value("tag", T::kString, K::kNone, c::kName, QEAD_MEMBER(m_tag))),
      qefw::only(kDxf, h.flags),
      qefw::only(kR12, h.flagsWrite),
      qefw::only(kDxf, qefw::readOnly(qefw::value("field length", T::kInt16, K::kNone, c::kFieldLength,
                                                  QEAD_MEMBER(m_fieldLength)))),
      qefw::only(kDxf, qefw::readOnly(qefw::value("vertical mode", T::kUInt8, K::kNone, c::kAttributeVerticalMode,
                                                  QEAD_MEMBER(m_verticalMode)))),
      qefw::only(kDxf, qefw::in(qefwband::kFromAC1013, qefw::value("field length", T::kInt16, K::kNone, c::kFieldLength,
                                                               QEAD_MEMBER(m_fieldLength), W::kBagOnly))),
      qefw::only(kDxf, qefw::in(qefwband::kFromAC1013, qefw::value("vertical mode", T::kUInt8, K::kNone,
                                                               c::kAttributeVerticalMode, QEAD_MEMBER(m_verticalMode),
                                                               W::kNotDefaultOrBag))),
      qefw::only(kR12, qefw::in(qefwband::kAfterAC1006, qefw::value("vertical mode", T::kUInt8, K::kNone,
                                                                c::kAttributeVerticalMode, QEAD_MEMBER(m_verticalMode),
                                                                W::kNotDefaultStrict))),
      qefw::only(kDxf, h.lockRead),
      qefw::only(kDxf, h.lockWrite),
      // A multi-line definition repeats the text's alignment groups here:
      // they are the definition's, and dropped.
      qefw::only(kDxf, qefw::skip(c::kGeneration)),
      qefw::only(kDxf, qefw::skip(c::kHorizontalMode)),
      qefw::only(kDxf, qefw::skip(c::kSecondPoint)),
      qefw::only(kDxf, qefw::skip(c::kSecondPointY)),
      qefw::only(kDxf, qefw::skip(c::kSecondPointZ)),
      qefw::only(kDxf, h.embeddedMText),
      // Unlike texts and attributes a definition keeps a height of 0.
      qefw::only(kR12, qefw::finish("elevation and normal", qedbTextR12FinishHook(false))),
  };
  // Built on the first call and shared by all definitions; the entries are static too, so they
  // live as long as this description.
  static const QeDbDescribedFields described({"AcDbAttributeDefinition", "ATTDEF", entries, nullptr, otherR12Group});
  return described;
}

const QeDbFieldStepList& QeDbAttributeDefinition::dwgFieldList() { return fields().dwg(); }
const QeDbFieldStepList& QeDbAttributeDefinition::dxfFieldList() { return fields().dxf(); }
const QeDbFieldStepList& QeDbAttributeDefinition::dxfR12FieldList() { return fields().r12(); }

#undef QEAD_MEMBER

// DWG data carries no field codes, so this must take the entity part and the list in the same
// order as writeDwgFields puts them out.
void QeDbAttributeDefinition::readDwgFields(QeDbDwgFiler* filer) {
  QeDbEntity::readDwgFields(filer);
  qedbFieldsReadDwg(dwgFieldList(), this, filer);
}

void QeDbAttributeDefinition::writeDwgFields(QeDbDwgFiler* filer) const {
  QeDbEntity::writeDwgFields(filer);
  qedbFieldsWriteDwg(dwgFieldList(), this, filer);
}

int QeDbAttributeDefinition::readDxfFields(QeDbDxfFiler* filer) {
  // A non-zero result from the entity's read is passed on before any of the definition's groups
  // are touched.
  if (int rc = QeDbEntity::readDxfFields(filer)) return rc;
  qedbFieldsReadDxf(dxfFieldList(), this, filer);
  return 0;
}

void QeDbAttributeDefinition::writeDxfFields(QeDbDxfFiler* filer) const {
  QeDbEntity::writeDxfFields(filer);
  qedbFieldsWriteDxf(dxfFieldList(), this, filer);
}

// AC1009 and older use the release 12 list alone. For a newer version three lists are given, with
// the unmarked one first so that its hooks come ahead of the ordinary flag and lock steps, and the
// release 12 list's fallback is passed along explicitly.
int QeDbAttributeDefinition::readDxfR12Fields(QeDbDxfFiler* filer) {
  // A later file reads this form only for a record without markers: the
  // groups of its version release 12 lacks are read as that version's.
  if (filer->dwgVersion() > QeDbVersion::kAC1009)
    qedbFieldsReadDxfWithoutMarkers({&attDefUnmarkedList(), &dxfR12FieldList(), &dxfFieldList()}, this, filer,
                                    dxfR12FieldList().otherGroup);
  else
    qedbFieldsReadDxf(dxfR12FieldList(), this, filer);
  return 0;
}

// Unlike the read, this has no version branch: the entity's groups come first, then the release 12
// list.
void QeDbAttributeDefinition::writeDxfR12Fields(QeDbDxfFiler* filer) const {
  QeDbEntity::writeDxfR12Fields(filer);
  qedbFieldsWriteDxf(dxfR12FieldList(), this, filer);
}
