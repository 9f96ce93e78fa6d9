#include "database/entities/QeDbAttribute.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "database/entities/QeDbAttributeAccessors.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/core/QeResBuf.h"
#include "database/entities/QeDbAttributeDefinition.h"
#include "database/entities/QeDbAttributeMText.h"
#include "database/entities/QeDbBlockReferenceSupport.h"

namespace {

QeDbAttributeMTextHooks g_mtextHooks;

QeRxObjectPtr makeAttribute() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbAttribute, QeDbAttributeImpl>::createInstance());
}

const QeString kMLineRecord(u"ACAD_MLATT");
const QeString kAttrApp(u"AcDbAttr");

// The text of the contents groups of a multiline text: the 3 chunks, then
// the closing 1.
QeString contentsOf(const QeResBuf* items) {
  QeString chunks, last;
  for (const QeResBuf* rb = items; rb; rb = rb->next().get()) {
    if (rb->restype() == 3) chunks += rb->getString();
    if (rb->restype() == 1) last = rb->getString();
  }
  return chunks + last;
}

bool startsWith(const QeString& text, int pos, const char16_t* what) {
  for (int i = 0; what[i]; ++i)
    if (pos + i >= text.length() || text[pos + i] != what[i]) return false;
  return true;
}

}  // namespace

void qedbSetAttributeMTextHooks(const QeDbAttributeMTextHooks& hooks) { g_mtextHooks = hooks; }
const QeDbAttributeMTextHooks& qedbAttributeMTextHooks() { return g_mtextHooks; }

QE_RX_DEFINE_MEMBERS_EX(QeDbAttribute, QeDbText, u"AcDbAttribute", makeAttribute, 19, 0, 0, u"ATTRIB",
                        u"ObjectDBX Classes", 0x83)

// ---------------------------------------------------------------------------
// Multiline contents to single-line codes

QeString qedbMTextContentsToSingleLine(const QeString& c) {
  std::u16string out;
  bool underline = false, overline = false, stack = false, sawL = false;
  int count = 0;
  const int n = c.length();
  for (int i = 0; i < n;) {
    const char16_t ch = c[i];
    if (stack) {
      if (ch == u'}' || startsWith(c, i, u";}")) {
        stack = false;
        if (ch == u';') ++i;
        continue;
      }
      if (ch == u'#' || ch == u'/' || ch == u'^' || ch == u'~')
        out += u"\\P";
      else
        out += ch;
      ++i;
      continue;
    }
    if (ch == u'{') {
      count = 0;
      ++i;
      continue;
    }
    if (ch == u'}') {
      underline = overline = false;
      sawL = false;
      ++i;
      continue;
    }
    if (ch != u'\\' || i + 1 >= n) {
      out += ch;
      ++count;
      ++i;
      continue;
    }
    const char16_t code = c[i + 1];
    switch (code) {
      case u'L':
        if (count != 0 && (underline || overline))
          out += u"%%U%%O";
        else {
          out += u"%%U";
          count = 0;
        }
        underline = !underline;
        sawL = true;
        i += 2;
        break;
      case u'l':
        if (!sawL) {
          out += u"%%O";
          underline = !underline;
        }
        i += 2;
        break;
      case u'O':
        if (count != 0 && (underline || overline))
          out += u"%%U";
        else
          count = 0;
        out += u"%%O";
        overline = !overline;
        i += 2;
        break;
      case u'o':
        out += u"%%U";
        overline = !overline;
        i += 2;
        break;
      case u'P':
        out += u"\\P";
        i += 2;
        if (startsWith(c, i, u"\\l") || startsWith(c, i, u"\\u")) {
          underline = overline = false;
          count = 0;
        } else if (count != 0 && (underline || overline)) {
          out += u"%%U%%O";
        }
        break;
      case u'S':
        out += u"\\P";
        stack = true;
        i += 2;
        break;
      case u'A': case u'a': case u'C': case u'c': case u'H': case u'h':
      case u'Q': case u'q': case u'T': case u't': case u'W': case u'w': {
        if (count != 0 && overline) out += u"%%O";
        i += 2;
        while (i < n && c[i] != u';' && c[i] != u'}') ++i;
        if (i < n && c[i] == u';') ++i;
        break;
      }
      default:
        out += u'\\';
        ++i;
        break;
    }
  }
  return QeString(std::u16string_view(out));
}

QeString qedbMTextContentsToPlain(const QeString& c) {
  std::u16string out;
  const int n = c.length();
  for (int i = 0; i < n; ++i) {
    const char16_t ch = c[i];
    if (ch == u'\\' && i + 1 < n) {
      const char16_t next = c[i + 1];
      if (next == u'P' || next == u'L' || next == u'O') {
        ++i;
        continue;
      }
      if (next == u'\\' || next == u'{' || next == u'}') {
        out += next;
        ++i;
        continue;
      }
      out += ch;
      continue;
    }
    if (ch == u'{' || ch == u'}') continue;
    out += ch;
  }
  return QeString(std::u16string_view(out));
}

// ---------------------------------------------------------------------------
// Implementation

void QeDbAttributeImpl::setTextStringImpl(const QeString& text) {
  QeDbTextImpl::setTextStringImpl(text);
  if (m_mtext && g_mtextHooks.setContents) g_mtextHooks.setContents(m_mtext.get(), text);
}

int QeDbAttributeImpl::transformData(QeDbText* text, const QeGeMatrix3d& matrix, bool mirrorText, bool flipVertical) {
  const int rc = QeDbTextImpl::transformData(text, matrix, mirrorText, flipVertical);
  if (rc == 0 && m_mtext) {
    if (QeDbObject* entity = m_mtext->asEntity()) static_cast<QeDbEntity*>(entity)->transformBy(matrix);
  }
  return rc;
}

void QeDbAttributeImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  QeDbTextImpl::saveRoundTripData(object, saveArg, version);
  // The lock flag has no place in files up to R2004.
  if (version <= QeDbVersion::kAC1018 && hasFlag(QeDbAttributeFlags::kLockPosition) && database()) {
    database()->addRegAppName(kAttrApp);
    QeResBufPtr head = QeResBuf::newString(1001, kAttrApp);
    QeResBufPtr first = QeResBuf::newInt16(1070, 0);
    QeResBufPtr second = QeResBuf::newInt16(1070, 1);
    head->setNext(first.get());
    first->setNext(second.get());
    object->setExtendedData(head.get());
  }
  if (m_mtext && g_mtextHooks.saveMultiLine) g_mtextHooks.saveMultiLine(this, static_cast<QeDbText*>(object));
}

void QeDbAttributeImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbTextImpl::restoreRoundTripData(object, loadArg, version);
  if (QeResBufPtr xdata = object->xdataFor(kAttrApp)) {
    try {
      QeResBufPtr first = xdata->next();
      QeResBufPtr second = first ? first->next() : QeResBufPtr();
      if (!second) throw QeError(eQeInvalidResBuf);
      setFlag(QeDbAttributeFlags::kLockPosition, second->getInt16() != 0);
    } catch (const QeError&) {
      // A short record leaves the flag as it is.
    }
    QeResBufPtr empty = QeResBuf::newString(1001, kAttrApp);
    try {
      object->setExtendedData(empty.get());
    } catch (const QeError&) {
    }
  }
  if (!extensionDictionary().isNull()) restoreMultiLine(static_cast<QeDbText*>(object));
}

// The lines of a multi-line attribute come back as sibling attributes (or
// definitions) named by the record. Only such siblings are merged and erased:
// the attribute itself, repeated ids and entities of another owner or class
// are passed over, so a damaged record cannot erase unrelated entities. The
// tag is restored even when a line cannot be merged.
void QeDbAttributeImpl::restoreMultiLine(QeDbText* self) {
  QeDbXrecordPtr xrec;
  try {
    xrec = openXrecordAtKey(self, kMLineRecord, false, 1);
  } catch (const QeError&) {
    return;
  }
  if (!xrec) return;
  const QeDbAttributeMTextHooks& hooks = g_mtextHooks;
  if (!m_mtext && hooks.create) {
    try {
      m_mtext = hooks.create();
    } catch (const QeError&) {
    }
  }
  QeDbDatabase* db = database();
  const QeDbObjectId selfId = objectId();
  const QeDbObjectId owner = ownerIdOf();
  try {
    QeResBufPtr rb = xrec->rbChain();
    // Items 1 and 2 (the kind and 0), then the count of extra lines.
    for (int skip = 0; skip < 2 && rb; ++skip) rb = rb->next();
    int count = 0;
    if (rb && rb->restype() == 70) {
      count = rb->getInt16();
      rb = rb->next();
    }
    std::vector<QeDbObjectId> merged;
    if (count != 0) {
      for (; rb && rb->restype() == 340; rb = rb->next()) {
        const QeDbObjectId id = rb->getObjectId(db);
        if (id.isErasedOrNull() || id == selfId) continue;
        if (std::find(merged.begin(), merged.end(), id) != merged.end()) continue;
        try {
          QeDbObjectPtr object;
          if (id.openObject(object, QeDb::kForWrite) != 0 || !object) continue;
          QeSmartPtr<QeDbText> line;
          line = object;
          if (!line || object->classDescriptor() != self->classDescriptor()) continue;
          if (object->ownerId() != owner) continue;
          m_textString += QeString(u"\\P");
          m_textString += line->textString();
          merged.push_back(id);
          object->erase(true);
        } catch (const QeError&) {
          // A line that cannot be taken leaves the rest to go on.
        }
      }
    }
    while (rb && rb->restype() == 340) rb = rb->next();
    if (rb && rb->restype() == 40) rb = rb->next();
    if (rb && rb->restype() == 2) {
      m_tag = rb->getString();
      rb = rb->next();
    }
    if (rb && rb->restype() == 1) rb = rb->next();  // "Embedded Object"
    if (m_mtext) {
      if (hooks.readEmbedded) hooks.readEmbedded(m_mtext.get(), rb.get());
      if (hooks.setTextHeight) hooks.setTextHeight(m_mtext.get(), m_height);
      const QeString contents = hooks.contents ? hooks.contents(m_mtext.get()) : QeString();
      if (hooks.setContents) {
        if (m_textString.length() > 0 && contents.length() > 0) {
          if (qedbMTextContentsToSingleLine(contents) != m_textString) hooks.setContents(m_mtext.get(), m_textString);
        } else {
          hooks.setContents(m_mtext.get(), m_textString);
        }
      }
      const int attachment = hooks.attachment ? hooks.attachment(m_mtext.get()) : 1;
      m_horizontalMode = (attachment == 2 || attachment == 5 || attachment == 8) ? 1
                         : (attachment == 3 || attachment == 6 || attachment == 9) ? 2
                                                                                    : 0;
      m_verticalMode = (attachment >= 4 && attachment <= 6) ? 2 : (attachment >= 7 && attachment <= 9) ? 1 : 3;
      m_savedPosition = toWorld(m_position);
      m_savedPositionValid = 1;
      if ((m_horizontalMode || m_verticalMode) && hooks.location) {
        const QeGePoint3d location = toPlane(hooks.location(m_mtext.get()));
        m_alignment = QeGePoint2d(location.x, location.y);
        self->adjustAlignment(nullptr);
      }
    }
  } catch (const QeError&) {
    // What was read so far stays.
  }
  try {
    QeDbObjectPtr dict;
    if (extensionDictionary().openObject(dict, QeDb::kForWrite) == 0 && dict) {
      if (QeSmartPtr<QeDbDictionary> d = QeDbDictionary::cast(dict.get())) d->remove(kMLineRecord);
    }
    xrec->erase(true);
  } catch (const QeError&) {
  }
  try {
    if (g_mtextHooks.restoreLineFields) g_mtextHooks.restoreLineFields(this, self);
  } catch (const QeError&) {
  }
}

// ---------------------------------------------------------------------------
// Public class

QeDbAttribute::QeDbAttribute(QeDbObjectImpl* impl) : QeDbText(impl) {}
QeDbAttribute::~QeDbAttribute() = default;

QeSmartPtr<QeDbAttribute> QeDbAttribute::createObject() { return qedbCreateObject<QeDbAttribute>(); }

QEDB_DEFINE_ATTRIBUTE_ACCESSORS(QeDbAttribute)

std::uint8_t QeDbAttribute::attributeFlags() const {
  checkOpenForRead();
  return attributeImpl()->m_flags;
}

bool QeDbAttribute::isMTextAttribute() const {
  checkOpenForRead();
  return attributeImpl()->m_mtext.get() != nullptr;
}

QeDbObjectPtr QeDbAttribute::mtextAttribute() const {
  checkOpenForRead();
  return attributeImpl()->m_mtext;
}

void QeDbAttribute::setMTextAttribute(QeDbObject* mtext) {
  checkOpenForWrite();
  if (attributeImpl()->m_mtext.get() == mtext) return;
  attributeImpl()->m_mtext = mtext;
}

void QeDbAttribute::setFromDefinition(const QeDbAttributeDefinition* definition, const QeGeMatrix3d& blockTransform) {
  checkOpenForWrite();
  if (!definition) throw QeError(416);
  definition->checkOpenForRead();
  setPropertiesFrom(definition, true);
  if (QeResBufPtr xdata = definition->xdataFor(QeString())) setExtendedData(xdata.get());
  setNormal(definition->normal());
  setPosition(definition->position());
  setAlignmentPoint(definition->alignmentPoint());
  setThickness(definition->thickness());
  setOblique(definition->oblique());
  setRotation(definition->rotation());
  setHeight(definition->height());
  setWidthFactor(definition->widthFactor());
  mirrorInX(definition->isMirroredInX());
  mirrorInY(definition->isMirroredInY());
  setTextString(definition->textString());
  setTextStyle(definition->textStyle());
  setHorizontalMode(definition->horizontalMode());
  setVerticalMode(definition->verticalMode());
  QeDbAttributeImpl* a = attributeImpl();
  const QeDbAttributeImpl* d = definition->attributeImpl();
  a->m_fieldLength = d->m_fieldLength;
  a->m_tag = d->m_tag;
  a->m_flags = d->m_flags & (QeDbAttributeFlags::kFiledMask | QeDbAttributeFlags::kLockPosition);
  if (d->m_mtext) {
    QeRxObjectPtr copy = d->m_mtext->classDescriptor()->newInstance();
    QeDbObjectPtr mtext;
    mtext = copy;
    if (mtext) {
      mtext->assignFrom(d->m_mtext.get());
      a->m_mtext = mtext;
    }
  }
  a->transformData(this, blockTransform, true, false);
}

void QeDbAttribute::onClose() {
  QeDbText::onClose();
  QeDbAttributeImpl* a = attributeImpl();
  if (a->isFlagSet(QeDbObjectFlags::kGraphicsModified) && !a->isFlagSet(QeDbObjectFlags::kBeingUndone))
    a->m_savedPositionValid = 0;
}

// ---------------------------------------------------------------------------
// DWG

void qedbReadAttributeDwg(QeDbText* object, QeDbDwgFiler* filer) {
  auto* a = static_cast<QeDbAttributeImpl*>(object->impl());
  const int version = filer->dwgVersion();
  if (version >= 28) a->m_recordVersion = filer->rdUInt8();
  a->m_tag = filer->rdString();
  a->m_fieldLength = filer->rdInt16();
  a->m_flags = static_cast<std::uint8_t>((a->m_flags & QeDbAttributeFlags::kLockPosition) |
                                         (filer->rdUInt8() & QeDbAttributeFlags::kFiledMask));
  if (version >= 26) a->setFlag(QeDbAttributeFlags::kLockPosition, filer->rdBool());
  if (version >= 26 && filer->filerType() != QeDbFilerType::kFile) {
    if (filer->rdBool()) {
      if (!a->m_mtext) {
        if (!g_mtextHooks.create) throw QeError(eQeNotInitializedYet);
        a->m_mtext = g_mtextHooks.create();
        if (!a->m_mtext) throw QeError(eQeNotInitializedYet);
      }
      if (g_mtextHooks.readDwg)
        g_mtextHooks.readDwg(a->m_mtext.get(), filer);
      else
        a->m_mtext->readDwgFields(filer);
    } else {
      a->m_mtext = nullptr;
    }
  }
}

void qedbWriteAttributeDwg(const QeDbText* object, QeDbDwgFiler* filer) {
  auto* a = static_cast<QeDbAttributeImpl*>(object->impl());
  const int version = filer->dwgVersion();
  if (version >= 28) filer->wrUInt8(a->m_recordVersion);
  filer->wrString(a->m_tag);
  filer->wrInt16(a->m_fieldLength);
  filer->wrUInt8(a->m_flags & QeDbAttributeFlags::kFiledMask);
  if (version >= 26) filer->wrBool(a->hasFlag(QeDbAttributeFlags::kLockPosition));
  if (version >= 26 && filer->filerType() != QeDbFilerType::kFile) {
    filer->wrBool(a->m_mtext.get() != nullptr);
    if (a->m_mtext) {
      if (g_mtextHooks.writeDwg)
        g_mtextHooks.writeDwg(a->m_mtext.get(), filer);
      else
        a->m_mtext->writeDwgFields(filer);
    }
  }
}

void QeDbAttribute::readDwgFields(QeDbDwgFiler* filer) {
  QeDbText::readDwgFields(filer);
  qedbReadAttributeDwg(this, filer);
}

void QeDbAttribute::writeDwgFields(QeDbDwgFiler* filer) const {
  QeDbText::writeDwgFields(filer);
  qedbWriteAttributeDwg(this, filer);
}

// ---------------------------------------------------------------------------
// DXF

void qedbReadEmbeddedMText(QeDbText* object, QeDbDxfFiler* filer) {
  QeResBufPtr head, tail;
  while (!filer->atSubclassDataEnd() && !filer->atEOF()) {
    QeResBufPtr rb = filer->readRb();
    if (!head)
      head = rb;
    else
      tail->setNext(rb.get());
    tail = rb;
  }
  auto* a = static_cast<QeDbAttributeImpl*>(object->impl());
  QeString contents = contentsOf(head.get());
  if (g_mtextHooks.create && g_mtextHooks.readEmbedded) {
    try {
      if (!a->m_mtext) a->m_mtext = g_mtextHooks.create();
      if (a->m_mtext) {
        g_mtextHooks.readEmbedded(a->m_mtext.get(), head.get());
        if (g_mtextHooks.contents) contents = g_mtextHooks.contents(a->m_mtext.get());
      }
    } catch (const QeError&) {
      a->m_mtext = nullptr;
    }
  }
  // The single-line value is what readers of the attribute take: the lines
  // of the multiline text joined by "\P".
  if (a->m_textString.length() == 0) a->m_textString = contents;
}

int QeDbAttribute::readDxfFields(QeDbDxfFiler* filer) {
  if (int rc = QeDbEntity::readDxfFields(filer)) return rc;
  if (!readTextDxfPart(filer)) return 0;
  QeDbAttributeImpl* a = attributeImpl();
  if (filer->atSubclassData(QeString(u"AcDbText"))) {
    while (!filer->atSubclassDataEnd() && !filer->atEOF()) {
      const int code = filer->nextItem();
      if (code == 73)
        a->m_verticalMode = static_cast<std::uint8_t>(filer->rdInt16());
      else
        a->readDxfCommonGroup(this, filer, code);
    }
  }
  if (!filer->atSubclassData(QeString(u"AcDbAttribute"))) return 0;
  while (!filer->atSubclassDataEnd() && !filer->atEOF()) {
    const int code = filer->nextItem();
    switch (code) {
      case 2: a->m_tag = filer->rdStringValue(); break;
      case 7: setTextStyleByName(filer, filer->rdStringValue()); break;
      case 11: filer->rdPoint3d(); break;
      case 210: filer->rdVector3d(); break;
      case 41: a->m_widthFactor = filer->rdDouble(); break;
      case 50: {
        const double r = filer->rdAngle();
        a->m_rotation = (r > 1e16 || !std::isfinite(r)) ? 0.0 : r;
        break;
      }
      case 51: a->m_oblique = filer->rdAngle(); break;
      case 70:
        a->m_flags = static_cast<std::uint8_t>((a->m_flags & ~QeDbAttributeFlags::kFiledMask) |
                                               (filer->rdInt16() & QeDbAttributeFlags::kFiledMask));
        break;
      case 71: a->m_generation = static_cast<std::uint8_t>(filer->rdInt16() & QeDbTextGeneration::kMask); break;
      case 72: a->m_horizontalMode = static_cast<std::uint8_t>(filer->rdInt16()); break;
      case 73: a->m_fieldLength = filer->rdInt16(); break;
      case 74: a->m_verticalMode = static_cast<std::uint8_t>(filer->rdInt16()); break;
      case 280:
        if (filer->rdInt8() != 0) a->setFlag(QeDbAttributeFlags::kLockPosition, true);
        break;
      case 101:
        // The multiline text of newer files: its groups run to the record's end.
        filer->rdStringValue();
        qedbReadEmbeddedMText(this, filer);
        break;
      default: a->readDxfCommonGroup(this, filer, code); break;
    }
  }
  return 0;
}

void QeDbAttribute::writeDxfFields(QeDbDxfFiler* filer) const {
  QeDbEntity::writeDxfFields(filer);
  writeTextDxfPart(filer);
  QeDbAttributeImpl* a = attributeImpl();
  const bool bag = filer->filerType() == QeDbFilerType::kBag;
  filer->wrSubclassMarker(QeString(u"AcDbAttribute"));
  filer->wrString(2, a->m_tag);
  filer->wrInt16(70, a->m_flags & QeDbAttributeFlags::kFiledMask);
  if (bag) filer->wrInt16(73, a->m_fieldLength);
  if (bag || filer->includesDefaultValues() || a->m_verticalMode) filer->wrInt16(74, a->m_verticalMode);
  if (filer->dwgVersion() >= 26) filer->wrUInt8(280, a->hasFlag(QeDbAttributeFlags::kLockPosition) ? 1 : 0);
}

int QeDbAttribute::readDxfR12Fields(QeDbDxfFiler* filer) {
  QeDbAttributeImpl* a = attributeImpl();
  a->setFlag(QeDbAttributeFlags::kLockPosition, false);
  R12State st;
  st.p10 = a->m_position;
  st.p11 = a->m_alignment;
  st.z10 = st.z11 = a->m_elevation;
  while (!filer->atEOF()) {
    const int code = filer->nextItem();
    if (code == 0 || code == 1001) {
      filer->pushBackItem();
      break;
    }
    switch (code) {
      case 2: a->m_tag = filer->rdStringValue(); continue;
      case 67: filer->rdInt16(); continue;
      case 70:
        a->m_flags = static_cast<std::uint8_t>((a->m_flags & ~QeDbAttributeFlags::kFiledMask) |
                                               (filer->rdInt16() & QeDbAttributeFlags::kFiledMask));
        continue;
      case 73: a->m_fieldLength = filer->rdInt16(); continue;
      case 74: a->m_verticalMode = static_cast<std::uint8_t>(filer->rdInt16()); continue;
      default: break;
    }
    if (readTextR12Group(filer, code, st)) continue;
    qedbReadEntityDxfR12Group(this, filer, code);
  }
  finishTextR12(filer, st, true);
  return 0;
}

void QeDbAttribute::writeDxfR12Fields(QeDbDxfFiler* filer) const {
  QeDbEntity::writeDxfR12Fields(filer);
  QeDbAttributeImpl* a = attributeImpl();
  // The text part without its own 73 (here the field length's code).
  const std::uint8_t vertical = a->m_verticalMode;
  writeTextR12Part(filer, false);
  filer->wrString(2, a->m_tag);
  filer->wrInt16(70, a->m_flags & QeDbAttributeFlags::kFiledMask);
  if (filer->dwgVersion() >= 12 && vertical) filer->wrInt16(74, vertical);
}
