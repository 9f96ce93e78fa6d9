/*
 * Keeps an attribute's single-line text and its optional multiline text in step while both are
 * edited, transformed, copied from a definition, and read or written as DWG and DXF. The multiline
 * text hangs in the side data of the implementation object. Reading and writing run from one table
 * of field entries, from which the DWG, DXF and release 12 lists are taken, while the entity's
 * common data goes first through QeDbEntity. For older files the lock flag travels as extended
 * data and the multiline text as a record in the extension dictionary. restoreRoundTripData turns
 * both back and removes what it has used. On close, afterClose refreshes the multiline text, but
 * only if the graphics were modified.
 */
#include "database/entities/QeDbAttribute.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "database/core/QeDbClassRows.h"
#include "database/entities/QeDbAttributeAccessors.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFieldDescription.h"
#include "database/core/QeDbFieldFlagKinds.h"
#include "database/core/QeDbFieldRefKinds.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/core/QeResBuf.h"
#include "database/entities/QeDbAttributeDefinition.h"
#include "database/entities/QeDbAttributeMText.h"
#include "database/entities/QeDbBlockReferenceSupport.h"
#include "database/core/QeDbObjectContextManager.h"
#include "database/layouts/QeDbContextDataManager.h"
#include "database/layouts/QeDbObjectContextData.h"
#include "database/layouts/QeDbObjectContextPE.h"
#include "geometry/QeGeContext.h"

namespace {


QeRxObjectPtr makeAttribute() {
  return QeRxObjectPtr(QeObjectWithImpl<QeDbAttribute, QeDbAttributeImpl>::createInstance());
}

// Key of the record in the attribute's own extension dictionary. restoreMultiLine reads it and
// then deletes it.
const QeString kMLineRecord(u"ACAD_MLATT");
// Application name under which the lock flag is kept as extended data. Saving and restoring must
// use the same name.
const QeString kAttrApp(u"AcDbAttr");

// The text of the contents groups of a multiline text: the 3 chunks, then
// the closing 1.
QeString contentsOf(const QeResBuf* items) {
  QeString chunks, last;
  for (const QeResBuf* rb = items; rb; rb = rb->next().get()) {
    if (rb->restype() == 3) chunks += rb->getString();
    // The closing group is held apart and appended last, so its place in the list does not matter.
    // With 3 "ab", 3 "cd" and 1 "ef" the result is "abcdef". A second group 1 would replace the
    // first, and a null list gives an empty string.
    if (rb->restype() == 1) last = rb->getString();
  }
  return chunks + last;
}

bool startsWith(const QeString& text, int pos, const char16_t* what) {
  // The bound is tested before the character, so a position at or past the end gives false and
  // callers need no check of their own.
  for (int i = 0; what[i]; ++i)
    if (pos + i >= text.length() || text[pos + i] != what[i]) return false;
  return true;
}

}  // namespace


QEDB_DEFINE_MEMBERS(QeDbAttribute, QeDbText, u"AcDbAttribute", makeAttribute)

// ---------------------------------------------------------------------------
// Multiline contents to single-line codes

QeString qedbMTextContentsToSingleLine(const QeString& c) {
  std::u16string out;
  // The line flags tell which toggles are open. A "%%U" or "%%O" switches its line on and, when
  // repeated, off again, so the state decides how many codes a change needs. `sawL` remembers an
  // opening \L in the current group.
  bool underline = false, overline = false, stack = false, sawL = false;
  // Characters copied since the last reset. An open line has to be toggled off only when text
  // already stands under it, which is what a nonzero count means.
  int count = 0;
  const int n = c.length();
  for (int i = 0; i < n;) {
    const char16_t ch = c[i];
    // Inside a stack nothing is decoded: separators become line breaks and the rest is copied.
    // "{\S1/2;}x" gives "\P1\P2\Px": one break for \S, one for the slash, one for the text after
    // the brace.
    if (stack && ch != u'}') {
      // The closing brace ends the stack by the rule of braces below.
      if (startsWith(c, i, u";}")) {
        // Only the semicolon is passed here. The brace stays for the next turn, which closes the
        // stack.
        ++i;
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
      // A new group starts counting afresh, so a code right after the brace is taken as an opening
      // one.
      count = 0;
      ++i;
      continue;
    }
    if (ch == u'}') {
      // The brace ends line formatting without writing a toggle: "{\Lab}" gives "%%Uab".
      underline = overline = false;
      sawL = false;
      // A stack closed with text after it breaks the line there.
      if (stack && i + 1 < n) out += u"\\P";
      stack = false;
      ++i;
      continue;
    }
    // A backslash that is the last character has no code after it and is copied like any other
    // character. This also keeps the read of c[i + 1] below within the text.
    if (ch != u'\\' || i + 1 >= n) {
      out += ch;
      ++count;
      ++i;
      continue;
    }
    const char16_t code = c[i + 1];
    switch (code) {
      case u'L':
        // With text already under an open line, both toggles are written. "\Oab\Lcd" gives
        // "%%Oab%%U%%Ocd": the second pair starts the underline and ends the overline.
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
        // After an \L in the same group the closing code writes nothing, so "\Lab\l" gives
        // "%%Uab".
        if (!sawL) {
          out += u"%%O";
          underline = !underline;
        }
        i += 2;
        break;
      case u'O':
        // The mirror case of \L: "\Lab\Ocd" gives "%%Uab%%U%%Ocd", where the second "%%U" ends the
        // underline before the overline starts.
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
        // The break itself has been written, and now the line state is settled for the next line.
        // A closing code right after the break clears the state. Otherwise text under an open line
        // gets both toggles, as in "\Oab\Pcd", which gives "%%Oab\P%%U%%Ocd".
        if (startsWith(c, i, u"\\l") || startsWith(c, i, u"\\u")) {
          underline = overline = false;
          count = 0;
        } else if (count != 0 && (underline || overline)) {
          out += u"%%U%%O";
        }
        break;
      case u'S':
        // A stack starts on a line of its own. The branch at the top of the loop takes over until
        // the closing brace.
        out += u"\\P";
        stack = true;
        i += 2;
        break;
      case u'A': case u'a': case u'C': case u'c': case u'H': case u'h':
      case u'Q': case u'q': case u'T': case u't': case u'W': case u'w': {
        // These codes carry a value up to a semicolon and have no single-line form, so code and
        // value are dropped: "\H2.5;abc" gives "abc". An overline with text under it is toggled
        // first.
        if (count != 0 && overline) out += u"%%O";
        i += 2;
        while (i < n && c[i] != u';' && c[i] != u'}') ++i;
        // The scan also stops at a closing brace, which is left in place so that the next turn
        // still ends the group.
        if (i < n && c[i] == u';') ++i;
        break;
      }
      default:
        // Only the backslash is copied and the character after it takes its own turn, so
        // "\fArial;" comes through unchanged.
        out += u'\\';
        ++i;
        break;
    }
  }
  return QeString(std::u16string_view(out));
}

QeString qedbMTextContentsToPlain(const QeString& c) {
  // Unlike the conversion above, no toggles or breaks are written. "{\Lab}\P\{c\}" gives "ab{c}":
  // grouping braces and the codes go, escaped braces stay as characters.
  std::u16string out;
  const int n = c.length();
  for (int i = 0; i < n; ++i) {
    const char16_t ch = c[i];
    if (ch == u'\\' && i + 1 < n) {
      const char16_t next = c[i + 1];
      if (next == u'P' || next == u'L' || next == u'O') {
        // The loop steps over the backslash and this over the letter, with nothing put in their
        // place: "ab\Pcd" gives "abcd".
        ++i;
        continue;
      }
      if (next == u'\\' || next == u'{' || next == u'}') {
        out += next;
        ++i;
        continue;
      }
      // A code not known here keeps its backslash, and its letter follows as ordinary text on the
      // next turn.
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

bool QeDbAttributeSideData::isEmpty() const { return !mtext && !savedPosition && QeDbEntitySideData::isEmpty(); }

// The side data must be of the attribute's own type, because the setters below write the multiline
// text and the saved position into it.
QeDbObjectSideData* QeDbAttributeImpl::newSideData() const { return new QeDbAttributeSideData; }

void QeDbAttributeImpl::setMultiLineText(const QeDbObjectPtr& mtext) {
  // The first argument tells that the value is being cleared, so a null text drops the multiline
  // text.
  writeSide<QeDbAttributeSideData>(!mtext, [&](QeDbAttributeSideData& s) { s.mtext = mtext; });
}

void QeDbAttributeImpl::setSavedPosition(const QeGePoint3d* position) {
  // A null position clears the saved one. afterClose uses this when an edit has made it stale.
  writeSide<QeDbAttributeSideData>(!position, [&](QeDbAttributeSideData& s) {
    if (position)
      s.savedPosition = *position;
    else
      s.savedPosition.reset();
  });
}

void QeDbAttributeImpl::setTextStringImpl(const QeString& text) {
  QeDbTextImpl::setTextStringImpl(text);
  // The multiline text takes the same string, so the two cannot drift apart. Code that writes
  // m_textString directly, as restoreMultiLine does, bypasses this and has to set the contents
  // itself.
  if (multiLineText()) qedbattmtext::setContents(multiLineText(), text);
}

namespace {

// The multiline part of each scale's data follows the text: place and
// direction by the matrix, widths by what it makes of a length along x,
// heights of one along y.
void transformScaleMultilines(const QeDbEntityImpl* attribute, const QeGeMatrix3d& matrix) {
  const QeDbContextDataManager* manager = attribute->contextData();
  const QeDbContextDataSet* set = manager ? manager->dataSetFor(QeString(kQeDbAnnotationScales)) : nullptr;
  // An attribute without data for annotation scales has nothing to follow the transformation.
  if (!set) return;
  // The lengths of the transformed unit vectors are the scale factors. A matrix that stretches x
  // by 2 and y by 3 turns a width of 10 into 20 and a height of 5 into 15.
  const double alongX = (matrix * QeGeVector3d(1.0, 0.0, 0.0)).length();
  const double alongY = (matrix * QeGeVector3d(0.0, 1.0, 0.0)).length();
  for (int i = 0; i < set->count(); ++i) {
    const auto* data = dynamic_cast<const QeDbMTextAttributeObjectContextData*>(set->entryAt(i).data.get());
    QeSmartPtr<QeDbMTextObjectContextData> lines = data ? data->mtextData() : QeSmartPtr<QeDbMTextObjectContextData>();
    // Entries of another kind, and attribute data without a multiline part, are passed over.
    if (!lines) continue;
    QeDbMTextObjectContextDataImpl* d = lines->mtextImpl();
    d->m_location.transformBy(matrix);
    int status = 0;
    // The direction is brought back to unit length, since the stretch is already taken into the
    // widths and heights below.
    d->m_direction.transformBy(matrix).normalize(QeGeContext::gTol, status);
    d->m_referenceWidth *= alongX;
    d->m_actualWidth *= alongX;
    d->m_definedHeight *= alongY;
    d->m_actualHeight *= alongY;
  }
}

}  // namespace

int QeDbAttributeImpl::transformData(QeDbText* text, const QeGeMatrix3d& matrix, bool mirrorText, bool flipVertical) {
  const int rc = QeDbTextImpl::transformData(text, matrix, mirrorText, flipVertical);
  // The multiline text follows only when the text itself was transformed. On an error code both
  // stay where they were. The mirror and flip options concern the text part alone.
  if (rc == 0 && multiLineText()) {
    if (QeDbObject* entity = multiLineText()->asEntity()) static_cast<QeDbEntity*>(entity)->transformBy(matrix);
    // The data of the scales is held by the attribute and not reached by transforming the
    // multiline entity, so it is moved separately.
    transformScaleMultilines(this, matrix);
  }
  return rc;
}

void QeDbAttributeImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  QeDbTextImpl::saveRoundTripData(object, saveArg, version);
  // The lock flag has no place in files up to R2004.
  if (version <= QeDbVersion::kAC1018 && hasFlag(QeDbAttributeFlags::kLockPosition) && database()) {
    // The application name must be registered in the drawing before extended data can be attached
    // under it.
    database()->addRegAppName(kAttrApp);
    QeResBufPtr head = QeResBuf::newString(1001, kAttrApp);
    // Two integers follow the name, 0 and then 1. The restore takes the lock from the second, so
    // their number and order must not change.
    QeResBufPtr first = QeResBuf::newInt16(1070, 0);
    QeResBufPtr second = QeResBuf::newInt16(1070, 1);
    head->setNext(first.get());
    first->setNext(second.get());
    object->setExtendedData(head.get());
  }
  // The multiline text is saved whatever the lock flag is.
  if (multiLineText()) saveMultiLine(static_cast<QeDbText*>(object));
}

void QeDbAttributeImpl::restoreRoundTripData(QeDbObject* object, int loadArg, int version) {
  QeDbTextImpl::restoreRoundTripData(object, loadArg, version);
  if (QeResBufPtr xdata = object->xdataFor(kAttrApp)) {
    try {
      // The chain is the application name, then the first integer, then the second, which carries
      // the lock. Throwing on a missing one leads to the handler that keeps the flag.
      QeResBufPtr first = xdata->next();
      QeResBufPtr second = first ? first->next() : QeResBufPtr();
      if (!second) throw QeError(eQeInvalidResBuf);
      setFlag(QeDbAttributeFlags::kLockPosition, second->getInt16() != 0);
    } catch (const QeError&) {
      // A short record leaves the flag as it is.
    }
    // A list holding nothing but the application name removes that application's data, so the
    // flag, now back in its place, is not kept twice.
    QeResBufPtr empty = QeResBuf::newString(1001, kAttrApp);
    try {
      object->setExtendedData(empty.get());
    } catch (const QeError&) {
    }
  }
  // The record of the multiline text lives in the extension dictionary. Without a dictionary there
  // is nothing to restore.
  if (!extensionDictionary().isNull()) restoreMultiLine(static_cast<QeDbText*>(object));
}

namespace {
// Each scale the attribute is shown at gets the multiline data the
// attribute holds for it, as the multiline text's own data of that scale.
void copyScaleDataToMText(const QeDbObject* attribute, QeDbObject* mtext) {
  // The attribute's set is only looked up, while the multiline text's set below is made on demand.
  // The early return keeps an empty set from being created for an attribute without scales.
  const QeDbContextDataSet* from = qedbContextDataSetOf(attribute, QeString(kQeDbAnnotationScales), false);
  if (!from || from->count() == 0 || !mtext) return;
  QeDbContextDataSet* to = qedbContextDataSetOf(mtext, QeString(kQeDbAnnotationScales), true);
  if (!to) return;
  for (int i = 0; i < from->count(); ++i) {
    const auto* data = dynamic_cast<const QeDbMTextAttributeObjectContextData*>(from->entryAt(i).data.get());
    const QeSmartPtr<QeDbMTextObjectContextData> lines =
        data ? data->mtextData() : QeSmartPtr<QeDbMTextObjectContextData>();
    if (!lines) continue;
    const QeDbObjectId scale = data->dataImpl()->m_scaleId;
    // Data the multiline text already holds for a scale wins, which also makes a repeated call
    // harmless.
    if (to->findIndex(scale) >= 0) continue;
    // The copy is a new object of the same class, so that the attribute and its multiline text do
    // not share one data object.
    QeSmartPtr<QeDbObjectContextData> copy =
        QeSmartPtr<QeDbObjectContextData>::cast(lines->classDescriptor()->newInstance().get());
    if (!copy) continue;
    copy->assignFrom(lines.get());
    // The scale and the default mark come from the attribute's entry and are set after the
    // assignment, which would otherwise overwrite them.
    copy->dataImpl()->m_scaleId = scale;
    copy->dataImpl()->m_isDefault = data->dataImpl()->m_isDefault;
    to->appendEntry(QeDbObjectId(), copy);
  }
}
}  // namespace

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
    // No readable record means the attribute was not saved as a multiline one, and it is left
    // untouched.
    return;
  }
  if (!xrec) return;
  if (!multiLineText()) {
    try {
      // When no multiline text can be made, the sibling lines are still merged and the tag
      // restored. Only the steps that need the text are skipped.
      setMultiLineText(qedbattmtext::create());
    } catch (const QeError&) {
    }
  }
  QeDbDatabase* db = database();
  const QeDbObjectId selfId = objectId();
  const QeDbObjectId owner = ownerIdOf();
  try {
    // Expected order: two leading items, 70 with the count, the 340 ids, a 40, 2 with the tag, 1
    // with a title, then the embedded text. Each step moves on only if its group is there, so a
    // missing one does not shift the rest.
    QeResBufPtr rb = xrec->rbChain();
    // Items 1 and 2 (the kind and 0), then the count of extra lines.
    for (int skip = 0; skip < 2 && rb; ++skip) rb = rb->next();
    int count = 0;
    if (rb && rb->restype() == 70) {
      count = rb->getInt16();
      rb = rb->next();
    }
    std::vector<QeDbObjectId> merged;
    // The count only decides whether lines are merged. How many are taken depends on the run of
    // 340 groups.
    if (count != 0) {
      for (; rb && rb->restype() == 340; rb = rb->next()) {
        const QeDbObjectId id = rb->getObjectId(db);
        // Lines already erased, null ids and the attribute itself are passed over before anything
        // is opened for write.
        if (id.isErasedOrNull() || id == selfId) continue;
        if (std::find(merged.begin(), merged.end(), id) != merged.end()) continue;
        try {
          QeDbObjectPtr object;
          if (id.openObject(object, QeDb::kForWrite) != 0 || !object) continue;
          QeSmartPtr<QeDbText> line;
          line = object;
          // The class must be exactly the same, so an attribute takes attributes and a definition
          // takes definitions.
          if (!line || object->classDescriptor() != self->classDescriptor()) continue;
          if (object->ownerId() != owner) continue;
          // Lines are joined by the single-line break code: "AB" with the siblings "CD" and "EF"
          // becomes "AB\PCD\PEF". The member is written directly so that the multiline text keeps
          // its own contents for the comparison below.
          m_textString += QeString(u"\\P");
          m_textString += line->textString();
          // Noted before the erase, so a line whose erase fails is not merged again if its id
          // comes up a second time.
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
    if (multiLineText()) {
      try {
        // Done before the embedded data is read, so the entity properties are in place first and
        // what the record holds is applied after them.
        if (QeDbEntityPtr lines = QeDbEntity::cast(multiLineText())) lines->setPropertiesFrom(self, false);
      } catch (const QeError&) {
        // Properties that cannot be read leave the text's defaults.
      }
      qedbattmtext::readEmbedded(multiLineText(), rb.get());
      // The height comes from the attribute and replaces what the embedded data left in the text.
      qedbattmtext::setTextHeight(multiLineText(), m_height);
      const QeString contents = qedbattmtext::contents(multiLineText());
      {
        // Matching text keeps the formatted contents. "{\Lab}\Pcd" converts to "%%Uab\Pcd", so an
        // attribute still holding that string was not edited. If it holds "%%Uab\Pce" instead, its
        // string replaces the contents and their formatting goes.
        if (m_textString.length() > 0 && contents.length() > 0) {
          // Lines split where the text wraps are the contents as laid out,
          // not an edit of an older program.
          if (qedbMTextContentsToSingleLine(contents) != m_textString &&
              qedbattmtext::joinedLines(qedbattmtext::laidOutLines(multiLineText())) != m_textString)
            qedbattmtext::setContents(multiLineText(), m_textString);
        } else {
          // With one side empty the single-line text decides, even when it is the empty one: a
          // cleared attribute clears the multiline text too.
          qedbattmtext::setContents(multiLineText(), m_textString);
        }
      }
      // Attachments 1 to 9 run in rows of three, left to right and top to bottom. 5 gives
      // horizontal 1 and vertical 2 (centre, middle), and 7 gives 0 and 1 (left, bottom). A value
      // outside the range is treated like 1, top left.
      const int attachment = qedbattmtext::attachment(multiLineText());
      m_horizontalMode = (attachment == 2 || attachment == 5 || attachment == 8) ? 1
                         : (attachment == 3 || attachment == 6 || attachment == 9) ? 2
                                                                                    : 0;
      m_verticalMode = (attachment >= 4 && attachment <= 6) ? 2 : (attachment >= 7 && attachment <= 9) ? 1 : 3;
      {
        // The position is kept in world coordinates before the alignment below makes the text part
        // work out its place anew.
        const QeGePoint3d saved = toWorld(m_position);
        setSavedPosition(&saved);
      }
      if (m_horizontalMode || m_verticalMode) {
        // The multiline text's location is converted to the plane of the text, where the alignment
        // point is stored as x and y only.
        const QeGePoint3d location = toPlane(qedbattmtext::location(multiLineText()));
        setRare(&QeDbTextRareData::alignment, QeGePoint2d(location.x, location.y));
        deferAlignment();
      }
    }
  } catch (const QeError&) {
    // What was read so far stays.
  }
  // Runs even when the steps above stopped early. The record is used up: left in place, it would
  // be applied again by a later restore.
  try {
    QeDbObjectPtr dict;
    if (extensionDictionary().openObject(dict, QeDb::kForWrite) == 0 && dict) {
      if (QeSmartPtr<QeDbDictionary> d = QeDbDictionary::cast(dict.get())) d->remove(kMLineRecord);
    }
    xrec->erase(true);
  } catch (const QeError&) {
  }
  try {
    // Has a try of its own, so a failure here does not keep the scale data from being copied.
    restoreLineFields(self);
  } catch (const QeError&) {
  }
  // The restored contents are the file's: the close that follows must not
  // take them for a change and lay the text out from its field again.
  try {
    copyScaleDataToMText(self, multiLineText());
  } catch (const QeError&) {
    // Data that cannot be copied leaves the text at its own size.
  }
  // This also preserves the position saved above, because afterClose drops it from an attribute
  // marked as modified.
  clearFlags(QeDbObjectFlags::kGraphicsModified);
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
  return attributeImpl()->multiLineText() != nullptr;
}

QeDbObjectPtr QeDbAttribute::mtextAttribute() const {
  checkOpenForRead();
  // Hands out the attribute's multiline text itself, so changes made through the pointer show in
  // the attribute.
  return QeDbObjectPtr(attributeImpl()->multiLineText());
}

void QeDbAttribute::setMTextAttribute(QeDbObject* mtext) {
  checkOpenForWrite();
  // Setting the same object again writes nothing. Otherwise the attribute takes the given object,
  // not a copy, and null removes the multiline text. The single-line string is not touched here.
  if (attributeImpl()->multiLineText() == mtext) return;
  attributeImpl()->setMultiLineText(mtext);
}

void QeDbAttribute::setFromDefinition(const QeDbAttributeDefinition* definition, const QeGeMatrix3d& blockTransform) {
  checkOpenForWrite();
  if (!definition) throw QeError(eQeNullPtr);
  // The definition is checked before the first write, so a null or closed one leaves the attribute
  // unchanged.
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
  // These have no conversion or side effect to go through and are copied straight between the
  // implementation objects.
  a->m_fieldLength = d->m_fieldLength;
  a->m_tag = d->m_tag;
  // The flags are replaced, not merged. Only the filed ones and the lock come over, and other bits
  // of the definition stay behind.
  a->m_flags = d->m_flags & (QeDbAttributeFlags::kFiledMask | QeDbAttributeFlags::kLockPosition);
  if (d->multiLineText()) {
    // The attribute gets its own copy, so editing it does not change the definition or other
    // attributes made from it.
    QeRxObjectPtr copy = d->multiLineText()->classDescriptor()->newInstance();
    QeDbObjectPtr mtext;
    mtext = copy;
    if (mtext) {
      mtext->assignFrom(d->multiLineText());
      a->setMultiLineText(mtext);
    }
  }
  // Has to come last: up to here all values are in the block's coordinates, and this moves the
  // text and its multiline text together to where the reference places them.
  a->transformData(this, blockTransform, true, false);
}

void QeDbAttributeImpl::afterClose() {
  if (!isFlagSet(QeDbObjectFlags::kGraphicsModified)) return;
  // An edit makes the saved position stale. A change that is part of an undo keeps it, as the
  // earlier state is being put back.
  if (!isFlagSet(QeDbObjectFlags::kBeingUndone)) setSavedPosition(nullptr);
  // Brings the multiline text up to date after an edit. The early return above spares attributes
  // whose graphics did not change.
  if (multiLineText()) qedbattmtext::refresh(multiLineText());
}

void QeDbAttribute::onClose() {
  // The text part finishes its own close work before the multiline text is refreshed.
  QeDbText::onClose();
  attributeImpl()->afterClose();
}

void QeDbAttribute::setMultiLine(bool on) {
  checkOpenForWrite();
  attributeImpl()->setMultiLine(this, on);
}

// ---------------------------------------------------------------------------
// The field lists

namespace {

// The cast is unchecked. It may be used only on objects whose implementation derives from
// QeDbAttributeImpl, as attributes and attribute definitions have.
QeDbAttributeImpl* att(const QeDbObject* o) { return static_cast<QeDbAttributeImpl*>(o->impl()); }

#define QEAT_MEMBER(member) qefw::ref([](const QeDbObject* o, int) { return &att(o)->member; })
// Reaches the member through rareForWrite() even for a step that only reads. The "rare part"
// finishing step near the end of the DXF table belongs with this.
#define QEAT_RARE(member) qefw::ref([](const QeDbObject* o, int) { return &att(o)->rareForWrite().member; })

// The filed flags (DWG a byte, DXF 70) are bits of the flags, of which the
// lock has a field of its own (DWG a bit, DXF 280). A DXF lock of 0 leaves
// the lock as it was.
struct FiledFlags {
  // Each row ties one bit of the filed value to one flag: a filed 5 is 1 + 4, invisible and
  // verifiable. The lock is left out because it has its own field.
  static constexpr qefw::FileBit kBits[] = {
      qefw::bit(0x1, QEAT_MEMBER(m_flags), QeDbAttributeFlags::kInvisible),
      qefw::bit(0x2, QEAT_MEMBER(m_flags), QeDbAttributeFlags::kConstant),
      qefw::bit(0x4, QEAT_MEMBER(m_flags), QeDbAttributeFlags::kVerifiable),
      qefw::bit(0x8, QEAT_MEMBER(m_flags), QeDbAttributeFlags::kPreset),
  };
};
struct LockFlag {
  static constexpr qefw::FileBit kBits[] = {qefw::bit(0x1, QEAT_MEMBER(m_flags), QeDbAttributeFlags::kLockPosition)};
};
struct LockSetFlag {
  // Any nonzero value sets the lock, unlike LockFlag, which looks at the lowest bit alone.
  static constexpr qefw::FileBit kBits[] = {qefw::alsoSets(~0u, QEAT_MEMBER(m_flags), QeDbAttributeFlags::kLockPosition)};
};
using FiledFlagsWord = qefwkind::FileBits<FiledFlags, QeDwgKind::kRC>;
using LockWord = qefwkind::FileBits<LockFlag, QeDwgKind::kB>;

// The multiline text of a multi-line attribute, filed through the
// attribute: in DWG (in-memory filers only) a bit, then the whole object as
// the in-memory image has it; in DXF the group 101 of newer files, whose
// groups run to the record's end.
struct MultiLineText {
  using Member = qefw::NoMember;
  static constexpr const char* kName = "multiline text";
  static void dwgIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    QeDbObject* o = qefwkind::readObject(w);
    QeDbAttributeImpl* a = att(o);
    // A cleared bit means no data follows, and a multiline text the attribute still has is dropped
    // to match.
    if (!f->rdBool()) {
      a->setMultiLineText(nullptr);
      return;
    }
    // An existing text object is reused and read over. Without one the data that follows could not
    // be consumed and the fields after it would be read from the wrong place, hence the exception.
    if (!a->multiLineText()) {
      a->setMultiLineText(qedbattmtext::create());
      if (!a->multiLineText()) throw QeError(eQeNotInitializedYet);
    }
    a->multiLineText()->readDwgFields(f);
    // The text is held by the attribute and is told directly which drawing it belongs to.
    if (QeDbDatabase* db = f->database()) a->multiLineText()->impl()->setDatabase(db);
    copyScaleDataToMText(o, a->multiLineText());
  }
  static void dwgOut(const qefw::NoMember&, const QeDbFieldStep&, QeDbDwgFiler* f, QeDbFieldWalk& w) {
    const QeDbAttributeImpl* a = att(w.object);
    // The bit must agree with the presence test on the next line, since the reader decides by it
    // whether to read an object.
    f->wrBool(a->multiLineText() != nullptr);
    if (a->multiLineText()) a->multiLineText()->writeDwgFields(f);
  }
  static void dxfIn(qefw::NoMember&, const QeDbFieldStep&, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
    // Takes the value of the group that opened the section. The groups after it are collected by
    // the call below.
    f->rdStringValue();
    qedbReadEmbeddedMText(static_cast<QeDbText*>(qefwkind::readObject(w)), f);
  }
};

const QeDbFieldBand kMemoryAfterAC1018{"not file after AC1018", [](const QeDbFiler* f) {
                                    // File filers skip the bit and the object altogether, so the
                                    // layout of DWG files is unaffected. Reading and writing share
                                    // this condition and must keep doing so.
                                    return f->dwgVersion() > QeDbVersion::kAC1018 && f->filerType() != QeDbFilerType::kFile;
                                  }};

// One definition serves three steps: read and write together, read alone, write alone. A list that
// reads the flags in one place and writes them in another takes the last two.
constexpr QeDbFieldStep kFlagsStep = qefw::ofObject<FiledFlagsWord>("flags", qedxfcode::kFlags);
constexpr QeDbFieldStep kFlagsReadStep = qefw::readOnly(kFlagsStep);
// Its group is the read step's, which comes first.
constexpr QeDbFieldStep kFlagsWriteStep = kFlagsStep;
constexpr QeDbFieldStep kLockReadStep =
    qefw::readOnly(qefw::ofObject<qefwkind::FileBits<LockSetFlag, QeDwgKind::kB>>("lock position", qedxfcode::kLockPosition));
// Written from version 26; its group is the read step's.
constexpr QeDbFieldStep kLockWriteStep =
    qefw::in(qefwband::kAfterAC1018, qefw::ofObject<LockWord>("lock position", qedxfcode::kLockPosition));

constexpr QeDbFieldStep kMTextStep = qefw::ofObject<MultiLineText>("multiline text", qedxfcode::kEmbeddedObject);

// The text style, read by name (the text part writes it).
struct TextStyles {
  static void byName(QeDbObjectId&, QeDbObject* o, QeDbDxfFiler* f, const QeString& name) {
    // The id slot is not used: the text finds and sets its own style from the name.
    static_cast<QeDbText*>(o)->setTextStyleByName(f, name);
  }
  static QeString nameOf(const QeDbObjectId& id) { return qedbSymbolTableRecordName(id); }
};

const QeDbFieldHook kSaneRotationHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
                                        double& r = att(o)->m_rotation;
                                        // A rotation of 2e16 becomes 0. The finite test is needed
                                        // for NaN, which is not greater than any number.
                                        if (r > 1e16 || !std::isfinite(r)) r = 0.0;
                                      }};

const QeDbFieldHook kUnlockHook{nullptr, nullptr, [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk&) {
                                  // The release 12 entries have no group for the lock, so a lock
                                  // left on the object would survive the read if it were not
                                  // cleared at the start.
                                  att(o)->setFlag(QeDbAttributeFlags::kLockPosition, false);
                                }};

// Receives the groups that no step of the DXF list takes. They belong to the common entity data.
void otherEntityGroup(QeDbObject* o, QeDbDxfFiler* f, int code) { att(o)->readDxfCommonGroup(o, f, code); }
void otherR12Group(QeDbObject* o, QeDbDxfFiler* f, int code) {
  qedbReadEntityDxfR12Group(static_cast<QeDbEntity*>(o), f, code);
}

}  // namespace

const QeDbDescribedFields& qedbAttributeDwgPart() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  // The order of the entries is the order of the values in the DWG stream. An entry moved or added
  // without a version band shifts everything read after it.
  static const QeDbFieldEntry entries[] = {
      qefw::in(qefwband::kAfterAC1021, qefw::value("record version", T::kUInt8, K::kRC, -1, QEAT_MEMBER(m_recordVersion))),
      qefw::value("tag", T::kString, K::kTV, -1, QEAT_MEMBER(m_tag)),
      qefw::value("field length", T::kInt16, K::kBS, -1, QEAT_MEMBER(m_fieldLength)),
      qefw::ofObject<FiledFlagsWord>("flags"),
      qefw::in(qefwband::kAfterAC1018, qefw::ofObject<LockWord>("lock position")),
      qefw::in(kMemoryAfterAC1018, qefw::ofObject<MultiLineText>("multiline text")),
  };
  static const QeDbDescribedFields fields({"AcDbAttribute (DWG)", "ATTRIB", entries});
  return fields;
}

const QeDbAttributeDxfSteps& qedbAttributeDxfSteps() {
  // The steps are handed out so that another field list can use the very same definitions and read
  // and write these groups alike.
  static const QeDbAttributeDxfSteps steps{kFlagsStep,    kFlagsReadStep,     kFlagsWriteStep, kLockReadStep,
                                           kLockWriteStep, kMTextStep,         kUnlockHook};
  return steps;
}

namespace {

// DWG: the text's data, then the attribute's. DXF: the text's parts (the
// second read, never written), then the attribute's own groups, some of
// them the text's again. Release 12 reads the attribute's groups before the
// text's and writes them after.
const QeDbDescribedFields& attributeFields() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  using W = QeDbFieldWhen;
  namespace c = qedxfcode;
  constexpr std::uint8_t kDxf = kQeDbFieldDxf;
  constexpr std::uint8_t kR12 = kQeDbFieldR12;
  // Order matters for DXF as well: the list is written from top to bottom. Several text groups
  // return after the subclass marker as read-only steps, because the text part has already written
  // them and a value found there is still to be accepted.
  static const QeDbFieldEntry entries[] = {
      qefw::only(kR12, qefw::start("unlocked", kUnlockHook)),
      qefw::only(kR12, qefw::value("tag", T::kString, K::kNone, c::kName, QEAT_MEMBER(m_tag), W::kNever)),
      qefw::only(kR12, qefw::skip(c::kPaperSpace)),
      qefw::only(kR12, kFlagsReadStep),
      qefw::only(kR12, qefw::value("field length", T::kInt16, K::kNone, c::kFieldLength, QEAT_MEMBER(m_fieldLength),
                                   W::kNever)),
      qefw::only(kR12, qefw::value("vertical mode", T::kUInt8, K::kNone, c::kAttributeVerticalMode,
                                   QEAT_MEMBER(m_verticalMode), W::kNever)),
      // Release 12: the text part without its own 73 (here the field length's code).
      qefw::part(QeDbText::textPartFields()),
      qefw::only(kQeDbFieldDwg, qefw::part(qedbAttributeDwgPart())),
      qefw::readOnly(qefw::part(QeDbText::verticalPartFields())),
      qefw::subclass(u"AcDbAttribute"),
      qefw::only(kDxf | kR12, qefw::value("tag", T::kString, K::kNone, c::kName, QEAT_MEMBER(m_tag))),
      qefw::only(kDxf, qefw::readOnly(qefw::value<qefwkind::ResolvedRecord<TextStyles>>("style", c::kStyleName,
                                                                                       QEAT_MEMBER(m_textStyle)))),
      qefw::only(kDxf, qefw::skip(c::kSecondPoint)),
      qefw::only(kDxf, qefw::skip(c::kSecondPointY)),
      qefw::only(kDxf, qefw::skip(c::kSecondPointZ)),
      qefw::only(kDxf, qefw::skip(c::kNormal)),
      qefw::only(kDxf, qefw::readOnly(qefw::value("width factor", T::kDouble, K::kNone, c::kWidthFactor,
                                                  QEAT_RARE(widthFactor)))),
      qefw::only(kDxf, qefw::readOnly(qefw::value("rotation", T::kAngle, K::kNone, c::kRotation,
                                                  QEAT_MEMBER(m_rotation)))),
      qefw::only(kDxf, qefw::readOnly(qefw::value("oblique", T::kAngle, K::kNone, c::kOblique,
                                                  QEAT_RARE(oblique)))),
      qefw::only(kDxf, kFlagsStep),
      qefw::only(kR12, kFlagsWriteStep),
      qefw::only(kDxf, qefw::readOnly(qefw::masked(QeDbTextGeneration::kMask,
                                                   qefw::value("generation", T::kUInt8, K::kNone, c::kGeneration,
                                                               QEAT_MEMBER(m_generation))))),
      qefw::only(kDxf, qefw::readOnly(qefw::value("horizontal mode", T::kUInt8, K::kNone, c::kHorizontalMode,
                                                  QEAT_MEMBER(m_horizontalMode)))),
      qefw::only(kDxf, qefw::value("field length", T::kInt16, K::kNone, c::kFieldLength, QEAT_MEMBER(m_fieldLength),
                                   W::kBagOnly)),
      qefw::only(kDxf, qefw::value("vertical mode", T::kUInt8, K::kNone, c::kAttributeVerticalMode,
                                   QEAT_MEMBER(m_verticalMode), W::kNotDefault)),
      qefw::only(kR12, qefw::in(qefwband::kFromAC1005, qefw::value("vertical mode", T::kUInt8, K::kNone,
                                                               c::kAttributeVerticalMode, QEAT_MEMBER(m_verticalMode),
                                                               W::kNotDefaultStrict))),
      qefw::only(kDxf, kLockReadStep),
      qefw::only(kDxf, kLockWriteStep),
      qefw::only(kDxf, kMTextStep),
      qefw::only(kDxf, qefw::finish("sane rotation", kSaneRotationHook)),
      qefw::only(kDxf, qefw::finish("rare part", QeDbText::dropRareHook())),
      qefw::only(kR12, qefw::finish("elevation, normal and height", qedbTextR12FinishHook(true))),
  };
  // The last two arguments catch groups without a step, one for the DXF list and one for the
  // release 12 list.
  static const QeDbDescribedFields fields({"AcDbAttribute", "ATTRIB", entries, otherEntityGroup, otherR12Group});
  return fields;
}

}  // namespace

// The three lists come from the same table, so a change to an entry has to be checked for each
// form its mask lets it into.
const QeDbFieldStepList& QeDbAttribute::dwgFieldList() { return attributeFields().dwg(); }
const QeDbFieldStepList& QeDbAttribute::dxfFieldList() { return attributeFields().dxf(); }
const QeDbFieldStepList& QeDbAttribute::dxfR12FieldList() { return attributeFields().r12(); }

#undef QEAT_MEMBER

// ---------------------------------------------------------------------------
// DWG

void qedbReadAttributeDwg(QeDbText* object, QeDbDwgFiler* filer) {
  // Handles the attribute's own values only. The caller must have read the entity and text data
  // before them.
  qedbFieldsReadDwg(qedbAttributeDwgPart().dwg(), object, filer);
}

void qedbWriteAttributeDwg(const QeDbText* object, QeDbDwgFiler* filer) {
  qedbFieldsWriteDwg(qedbAttributeDwgPart().dwg(), object, filer);
}

void QeDbAttribute::readDwgFields(QeDbDwgFiler* filer) {
  // The entity is called directly, not QeDbText, because the field list already contains the text
  // part. Going through the text would read its data twice.
  QeDbEntity::readDwgFields(filer);
  qedbFieldsReadDwg(dwgFieldList(), this, filer);
}

void QeDbAttribute::writeDwgFields(QeDbDwgFiler* filer) const {
  // Mirrors the read: common entity data first, then the list with the text part and the
  // attribute's values.
  QeDbEntity::writeDwgFields(filer);
  qedbFieldsWriteDwg(dwgFieldList(), this, filer);
}

// ---------------------------------------------------------------------------
// DXF

void qedbReadEmbeddedMText(QeDbText* object, QeDbDxfFiler* filer) {
  QeResBufPtr head, tail;
  // Everything up to the end of the subclass data belongs to the multiline text. The end of file
  // is tested too, so a file that is cut off ends the loop.
  while (!filer->atSubclassDataEnd() && !filer->atEOF()) {
    QeResBufPtr rb = filer->readRb();
    if (!head)
      head = rb;
    else
      tail->setNext(rb.get());
    tail = rb;
  }
  auto* a = static_cast<QeDbAttributeImpl*>(object->impl());
  // A first answer from the raw groups, which stands if the multiline text cannot be made or read.
  QeString contents = contentsOf(head.get());
  {
    try {
      if (!a->multiLineText()) a->setMultiLineText(qedbattmtext::create());
      if (a->multiLineText()) {
        qedbattmtext::readEmbedded(a->multiLineText(), head.get());
        contents = qedbattmtext::contents(a->multiLineText());
      }
    } catch (const QeError&) {
      // A half-read multiline text is dropped, and the attribute goes on as a single-line one with
      // the contents gathered above.
      a->setMultiLineText(nullptr);
    }
  }
  // The single-line value is what readers of the attribute take: the lines
  // of the multiline text joined by "\P".
  if (a->m_textString.length() == 0) a->m_textString = contents;
}

int QeDbAttribute::readDxfFields(QeDbDxfFiler* filer) {
  // A nonzero code from the entity part is passed on before any of the attribute's groups are
  // read.
  if (int rc = QeDbEntity::readDxfFields(filer)) return rc;
  qedbFieldsReadDxf(dxfFieldList(), this, filer);
  return 0;
}

void QeDbAttribute::writeDxfFields(QeDbDxfFiler* filer) const {
  // Common groups go out first, then the text's and the attribute's from the list.
  QeDbEntity::writeDxfFields(filer);
  qedbFieldsWriteDxf(dxfFieldList(), this, filer);
}

int QeDbAttribute::readDxfR12Fields(QeDbDxfFiler* filer) {
  // A later file reads this form only for a record without markers: the
  // groups of its version release 12 lacks are read as that version's.
  if (filer->dwgVersion() > QeDbVersion::kAC1009)
    qedbFieldsReadDxfWithoutMarkers({&dxfR12FieldList(), &dxfFieldList()}, this, filer,
                                    dxfR12FieldList().otherGroup);
  else
    qedbFieldsReadDxf(dxfR12FieldList(), this, filer);
  // No call to the entity's reader is made here: groups of the common data reach it one by one
  // through the list's handler for other groups.
  return 0;
}

void QeDbAttribute::writeDxfR12Fields(QeDbDxfFiler* filer) const {
  // Writing does call the entity part first, unlike the read above, as the handler for other
  // groups only serves reading.
  QeDbEntity::writeDxfR12Fields(filer);
  qedbFieldsWriteDxf(dxfR12FieldList(), this, filer);
}
