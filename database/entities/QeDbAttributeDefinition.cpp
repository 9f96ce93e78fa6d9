#include "database/entities/QeDbAttributeDefinition.h"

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
  QeDbAttributeImpl* a = attributeImpl();
  if (a->isFlagSet(QeDbObjectFlags::kGraphicsModified) && !a->isFlagSet(QeDbObjectFlags::kBeingUndone))
    a->m_savedPositionValid = 0;
}

void QeDbAttributeDefinition::adoptClone(QeDbIdPair& pair, QeDbObject* owner, QeDbIdMapping& idMap) {
  QeDbText::adoptClone(pair, owner, idMap);
  QeDbBlockTableRecord* record = owner ? dynamic_cast<QeDbBlockTableRecord*>(owner) : nullptr;
  if (!record || qedbblock::isLayout(record) || qedbblock::hasAttributeDefinitions(record)) return;
  if (QeDbBlockTableRecordImpl* impl = qedbBlockImpl(record)) impl->setFlag(QeDbBlockFlags::kHasAttributeDefinitions, true);
}

// ---------------------------------------------------------------------------
// Filing

void QeDbAttributeDefinition::readDwgFields(QeDbDwgFiler* filer) {
  QeDbText::readDwgFields(filer);
  qedbReadAttributeDwg(this, filer);
  if (filer->dwgVersion() >= 28) definitionImpl()->m_definitionVersion = filer->rdUInt8();
  definitionImpl()->m_prompt = filer->rdString();
}

void QeDbAttributeDefinition::writeDwgFields(QeDbDwgFiler* filer) const {
  QeDbText::writeDwgFields(filer);
  qedbWriteAttributeDwg(this, filer);
  if (filer->dwgVersion() >= 28) filer->wrUInt8(definitionImpl()->m_definitionVersion);
  filer->wrString(definitionImpl()->m_prompt);
}

int QeDbAttributeDefinition::readDxfFields(QeDbDxfFiler* filer) {
  if (int rc = QeDbText::readDxfFields(filer)) return rc;
  if (!filer->atSubclassData(QeString(u"AcDbAttributeDefinition"))) return 0;
  QeDbAttributeDefinitionImpl* d = definitionImpl();
  while (!filer->atSubclassDataEnd() && !filer->atEOF()) {
    const int code = filer->nextItem();
    switch (code) {
      case 2: d->m_tag = filer->rdStringValue(); break;
      case 3: d->m_prompt = filer->rdStringValue(); break;
      case 70:
        d->m_flags = static_cast<std::uint8_t>((d->m_flags & ~QeDbAttributeFlags::kFiledMask) |
                                               (filer->rdInt16() & QeDbAttributeFlags::kFiledMask));
        break;
      case 73: d->m_fieldLength = filer->rdInt16(); break;
      case 74: d->m_verticalMode = static_cast<std::uint8_t>(filer->rdInt16()); break;
      case 280:
        if (filer->rdInt8() != 0) d->setFlag(QeDbAttributeFlags::kLockPosition, true);
        break;
      case 101:
        // The multiline text of newer files runs to the record's end.
        filer->rdStringValue();
        qedbReadEmbeddedMText(this, filer);
        break;
      default:
        // The group is read already; the coordinates of a point that follow
        // are groups of their own and pass here too.
        break;
    }
  }
  return 0;
}

void QeDbAttributeDefinition::writeDxfFields(QeDbDxfFiler* filer) const {
  QeDbEntity::writeDxfFields(filer);
  writeTextDxfPart(filer);
  QeDbAttributeDefinitionImpl* d = definitionImpl();
  const bool bag = filer->filerType() == QeDbFilerType::kBag;
  const int version = filer->dwgVersion();
  filer->wrSubclassMarker(QeString(u"AcDbAttributeDefinition"));
  filer->wrString(3, d->m_prompt);
  filer->wrString(2, d->m_tag);
  filer->wrInt16(70, d->m_flags & QeDbAttributeFlags::kFiledMask);
  if (version >= 20) {
    if (bag) filer->wrInt16(73, d->m_fieldLength);
    if (bag || filer->includesDefaultValues() || d->m_verticalMode) filer->wrInt16(74, d->m_verticalMode);
  }
  if (version >= 26) filer->wrUInt8(280, d->hasFlag(QeDbAttributeFlags::kLockPosition) ? 1 : 0);
}

int QeDbAttributeDefinition::readDxfR12Fields(QeDbDxfFiler* filer) {
  QeDbAttributeDefinitionImpl* d = definitionImpl();
  d->setFlag(QeDbAttributeFlags::kLockPosition, false);
  R12State st;
  st.p10 = d->m_position;
  st.p11 = d->m_alignment;
  st.z10 = st.z11 = d->m_elevation;
  while (!filer->atEOF()) {
    const int code = filer->nextItem();
    if (code == 0 || code == 1001) {
      filer->pushBackItem();
      break;
    }
    switch (code) {
      case 2: d->m_tag = filer->rdStringValue(); continue;
      case 3: d->m_prompt = filer->rdStringValue(); continue;
      case 70:
        d->m_flags = static_cast<std::uint8_t>((d->m_flags & ~QeDbAttributeFlags::kFiledMask) |
                                               (filer->rdInt16() & QeDbAttributeFlags::kFiledMask));
        continue;
      case 73: d->m_fieldLength = filer->rdInt16(); continue;
      case 74: d->m_verticalMode = static_cast<std::uint8_t>(filer->rdInt16()); continue;
      default: break;
    }
    if (readTextR12Group(filer, code, st)) continue;
    qedbReadEntityDxfR12Group(this, filer, code);
  }
  // Unlike texts and attributes a definition keeps a height of 0.
  finishTextR12(filer, st, false);
  return 0;
}

void QeDbAttributeDefinition::writeDxfR12Fields(QeDbDxfFiler* filer) const {
  QeDbEntity::writeDxfR12Fields(filer);
  QeDbAttributeDefinitionImpl* d = definitionImpl();
  writeTextR12Part(filer, false);
  filer->wrString(3, d->m_prompt);
  filer->wrString(2, d->m_tag);
  filer->wrInt16(70, d->m_flags & QeDbAttributeFlags::kFiledMask);
  if (filer->dwgVersion() > 13 && d->m_verticalMode) filer->wrInt16(74, d->m_verticalMode);
}
