#include "database/entities/QeDbAttributeDefinition.h"

#include "database/core/QeDbFieldWalk.h"

#include <cmath>

#include "database/entities/QeDbAttributeAccessors.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/tables/QeDbBlockTableRecord.h"

namespace {

QeRxObjectPtr makeDefinition() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbAttributeDefinition, QeDbAttributeDefinitionImpl>::createInstance());
}

}  // namespace

QE_RX_DEFINE_MEMBERS_EX(QeDbAttributeDefinition, QeDbText, u"AcDbAttributeDefinition", makeDefinition, 19, 0, 0,
                        u"ATTDEF", u"ObjectDBX Classes", 0x83)

QeString QeDbAttributeDefinitionImpl::textStringRef(const QeDbText* text) const {
  QeDbDatabase* db = database();
  if (db && stub()) {
    const QeDbObjectId owner = ownerIdOf();
    if (!owner.isNull() && owner != db->modelSpaceId() && owner != db->paperSpaceId()) return m_textString;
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
  return attributeImpl()->m_mtext.get() != nullptr;
}

QeDbObjectPtr QeDbAttributeDefinition::mtextAttributeDefinition() const {
  checkOpenForRead();
  return attributeImpl()->m_mtext;
}

void QeDbAttributeDefinition::onClose() {
  QeDbText::onClose();
  attributeImpl()->afterClose();
}

void QeDbAttributeDefinition::setMultiLine(bool on) {
  checkOpenForWrite();
  attributeImpl()->setMultiLine(this, on);
}

void QeDbAttributeDefinition::adoptClone(QeDbIdPair& pair, QeDbObject* owner, QeDbIdMapping& idMap) {
  QeDbText::adoptClone(pair, owner, idMap);
  QeDbBlockTableRecord* record = owner ? dynamic_cast<QeDbBlockTableRecord*>(owner) : nullptr;
  if (!record || qedbblock::isLayout(record) || qedbblock::hasAttributeDefinitions(record)) return;
  if (QeDbBlockTableRecordImpl* impl = qedbBlockImpl(record)) impl->setFlag(QeDbBlockFlags::kHasAttributeDefinitions, true);
}

// ---------------------------------------------------------------------------
// Filing

namespace {

QeDbAttributeDefinitionImpl* def(const QeDbObject* o) { return static_cast<QeDbAttributeDefinitionImpl*>(o->impl()); }

#define QEAD_MEMBER(member) qefw::ref([](const QeDbObject* o, int) { return &def(o)->member; })

void otherR12Group(QeDbObject* o, QeDbDxfFiler* f, int code) {
  qedbReadEntityDxfR12Group(static_cast<QeDbEntity*>(o), f, code);
}
void otherEntityGroup(QeDbObject* o, QeDbDxfFiler* f, int code) { def(o)->readDxfCommonGroup(o, f, code); }

}  // namespace

const QeDbFieldList& QeDbAttributeDefinition::dwgFieldList() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  static const QeDbFieldStep steps[] = {
      qefw::part(QeDbText::dwgFieldList()),
      qefw::part(qedbAttributeDwgPartList()),
      qefw::in(qefwband::kFrom28,
               qefw::value("definition version", T::kUInt8, K::kRC, -1, QEAD_MEMBER(m_definitionVersion))),
      qefw::value("prompt", T::kString, K::kTV, -1, QEAD_MEMBER(m_prompt)),
  };
  static const QeDbFieldList list{"AcDbAttributeDefinition", steps};
  return list;
}

const QeDbFieldList& QeDbAttributeDefinition::dxfFieldList() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  using W = QeDbFieldWhen;
  namespace c = qedxfcode;
  const QeDbAttributeDxfHooks& h = qedbAttributeDxfHooks();
  static const QeDbFieldStep own[] = {
      qefw::subclass(u"AcDbAttributeDefinition"),
      qefw::value("prompt", T::kString, K::kNone, c::kPrompt, QEAD_MEMBER(m_prompt)),
      qefw::value("tag", T::kString, K::kNone, c::kName, QEAD_MEMBER(m_tag)),
      qefw::hook("flags", h.flags, c::kFlags),
      qefw::readOnly(qefw::value("field length", T::kInt16, K::kNone, c::kFieldLength, QEAD_MEMBER(m_fieldLength))),
      qefw::readOnly(qefw::value("vertical mode", T::kUInt8, K::kNone, c::kAttributeVerticalMode,
                                 QEAD_MEMBER(m_verticalMode))),
      qefw::in(qefwband::kFrom20, qefw::value("field length", T::kInt16, K::kNone, c::kFieldLength,
                                              QEAD_MEMBER(m_fieldLength), W::kBagOnly)),
      qefw::in(qefwband::kFrom20, qefw::value("vertical mode", T::kUInt8, K::kNone, c::kAttributeVerticalMode,
                                              QEAD_MEMBER(m_verticalMode), W::kNotDefaultOrBag)),
      qefw::hook("lock position", h.lockRead, c::kLockPosition),
      qefw::hook("lock position", h.lockWrite, -1, qefwband::kFrom26),
      qefw::hook("multiline text", h.embeddedMText, c::kEmbeddedObject),
  };
  // Groups of no step are read and dropped: the coordinates of a point
  // that follow are groups of their own and pass here too.
  static const QeDbFieldList ownList{"AcDbAttributeDefinition", own};
  static const QeDbFieldStep steps[] = {
      qefw::part(QeDbText::dxfTextPartList()),
      qefw::readOnly(qefw::part(QeDbText::dxfVerticalPartList())),
      qefw::part(ownList),
  };
  static const QeDbFieldList list{"ATTDEF", steps, otherEntityGroup};
  return list;
}

const QeDbFieldList& QeDbAttributeDefinition::dxfR12FieldList() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  using W = QeDbFieldWhen;
  namespace c = qedxfcode;
  const QeDbAttributeDxfHooks& h = qedbAttributeDxfHooks();
  static const QeDbFieldStep steps[] = {
      qefw::start("unlocked", h.unlock),
      qefw::value("tag", T::kString, K::kNone, c::kName, QEAD_MEMBER(m_tag), W::kNever),
      qefw::value("prompt", T::kString, K::kNone, c::kPrompt, QEAD_MEMBER(m_prompt), W::kNever),
      qefw::hook("flags", h.flagsRead, c::kFlags),
      qefw::value("field length", T::kInt16, K::kNone, c::kFieldLength, QEAD_MEMBER(m_fieldLength), W::kNever),
      qefw::value("vertical mode", T::kUInt8, K::kNone, c::kAttributeVerticalMode, QEAD_MEMBER(m_verticalMode),
                  W::kNever),
      qefw::part(QeDbText::dxfR12TextPartList()),
      qefw::value("prompt", T::kString, K::kNone, c::kPrompt, QEAD_MEMBER(m_prompt)),
      qefw::value("tag", T::kString, K::kNone, c::kName, QEAD_MEMBER(m_tag)),
      qefw::hook("flags", h.flagsWrite),
      qefw::in(qefwband::kAbove13, qefw::value("vertical mode", T::kUInt8, K::kNone, c::kAttributeVerticalMode,
                                               QEAD_MEMBER(m_verticalMode), W::kNotDefaultStrict)),
      // Unlike texts and attributes a definition keeps a height of 0.
      qefw::finish("elevation and normal", qedbTextR12FinishHook(false)),
  };
  static const QeDbFieldList list{"ATTDEF", steps, otherR12Group, true};
  return list;
}

#undef QEAD_MEMBER

void QeDbAttributeDefinition::readDwgFields(QeDbDwgFiler* filer) {
  QeDbEntity::readDwgFields(filer);
  qedbFieldsReadDwg(dwgFieldList(), this, filer);
}

void QeDbAttributeDefinition::writeDwgFields(QeDbDwgFiler* filer) const {
  QeDbEntity::writeDwgFields(filer);
  qedbFieldsWriteDwg(dwgFieldList(), this, filer);
}

int QeDbAttributeDefinition::readDxfFields(QeDbDxfFiler* filer) {
  if (int rc = QeDbEntity::readDxfFields(filer)) return rc;
  qedbFieldsReadDxf(dxfFieldList(), this, filer);
  return 0;
}

void QeDbAttributeDefinition::writeDxfFields(QeDbDxfFiler* filer) const {
  QeDbEntity::writeDxfFields(filer);
  qedbFieldsWriteDxf(dxfFieldList(), this, filer);
}

int QeDbAttributeDefinition::readDxfR12Fields(QeDbDxfFiler* filer) {
  qedbFieldsReadDxf(dxfR12FieldList(), this, filer);
  return 0;
}

void QeDbAttributeDefinition::writeDxfR12Fields(QeDbDxfFiler* filer) const {
  QeDbEntity::writeDxfR12Fields(filer);
  qedbFieldsWriteDxf(dxfR12FieldList(), this, filer);
}
