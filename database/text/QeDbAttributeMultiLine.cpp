// A multi-line attribute (or definition) prepared for a file that has no
// record for it: one single-line entity per line, the first being the
// object itself, and an "ACAD_MLATT" record naming the others, which the
// restore after loading folds back (QeDbAttribute.cpp).

#include <vector>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbXrecDxfFiler.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeResBuf.h"
#include "database/entities/QeDbAttribute.h"
#include "database/entities/QeDbAttributeDefinition.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbBlockReferenceSupport.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/text/QeDbMText.h"
#include "database/text/QeMTextFormat.h"

namespace {

const QeString kMLineRecord(u"ACAD_MLATT");
const QeString kLineFields(u"MATT_ATTR_FIELDS");
const QeString kTextField(u"TEXT");
const QeString kRoundTrip(u"ACAD_XREC_ROUNDTRIP");

QeString lineTag(const QeString& base, int number) { return qedbBlkFormat(u"%ls_%03d", base.c_str(), number); }

// Re-keys an entry of the object's field dictionary; false when there is
// nothing under `from`.
bool moveField(QeDbObject* object, const QeString& from, const QeString& to) {
  if (object->getFieldId(from).isNull()) return false;
  QeDbObjectPtr dictObject = object->openFieldDictionary(QeDb::kForWrite);
  QeDbDictionaryPtr dict = QeDbDictionary::cast(dictObject.get());
  if (!dict) return false;
  const QeDbObjectId id = dict->remove(from);
  QeDbObjectPtr field;
  if (id.isNull() || id.openObject(field, QeDb::kForWrite) != 0 || !field) return false;
  dict->putByName(to, field.get());
  return true;
}

QeResBufPtr chainOf(std::initializer_list<QeResBufPtr> items) {
  QeResBufPtr head, tail;
  for (const QeResBufPtr& rb : items) {
    if (!head)
      head = rb;
    else
      tail->setNext(rb.get());
    tail = rb;
  }
  return head;
}

// The underline and overline codes that put a fragment's format after the
// previous fragment's (none when there is no previous one kept).
QeString formatCodes(const TextProps& fragment, const TextProps* previous) {
  const bool under = fragment.flag(QeMTextStyleState::kUnderlined);
  const bool over = fragment.flag(QeMTextStyleState::kOverlined);
  const bool prevUnder = previous && previous->flag(QeMTextStyleState::kUnderlined);
  const bool prevOver = previous && previous->flag(QeMTextStyleState::kOverlined);
  QeString codes;
  if (under && over) {
    if (!previous)
      codes = QeString(u"%%U%%O");
    else if (prevOver && !prevUnder)
      codes = QeString(u"%%U");
    else if (prevUnder && !prevOver)
      codes = QeString(u"%%O");
    else if (!prevUnder && !prevOver)
      codes = QeString(u"%%U%%O");
  } else if (under) {
    if (prevOver) codes += QeString(u"%%o");
    if (!prevUnder) codes += QeString(u"%%U");
  } else if (over) {
    if (prevUnder) codes += QeString(u"%%u");
    if (!prevOver) codes += QeString(u"%%O");
  } else {
    if (prevUnder) codes += QeString(u"%%u");
    if (prevOver) codes += QeString(u"%%o");
  }
  return codes;
}

}  // namespace

void QeDbAttributeImpl::saveMultiLine(QeDbText* self) {
  if (!stub() || !m_mtext) return;
  QeDbMTextPtr mtext = QeDbMText::cast(m_mtext.get());
  if (!mtext) return;
  const bool definition = QeDbAttributeDefinition::cast(self) != nullptr;
  moveField(self, kTextField, kLineFields);
  m_horizontalMode = 0;
  m_verticalMode = 0;

  // Line 1 is the object itself; the multiline text leaves it.
  QeDbObjectPtr keep = m_mtext;
  m_mtext = QeDbObjectPtr();
  const QeString baseTag = m_tag;
  std::vector<QeSmartPtr<QeDbText>> lines{QeSmartPtr<QeDbText>(self)};
  m_tag = lineTag(baseTag, 1);
  m_textString = QeString();

  auto newLine = [&]() {
    QeDbObjectPtr made = self->classDescriptor()->newInstance();
    QeSmartPtr<QeDbText> line = QeDbText::cast(made.get());
    if (!line) throw QeError(eQeNotThatKindOfClass);
    auto* l = static_cast<QeDbAttributeImpl*>(line->impl());
    l->copyTextData(line.get(), self);
    l->m_textString = QeString();
    l->m_tag = lineTag(baseTag, static_cast<int>(lines.size()) + 1);
    l->m_fieldLength = m_fieldLength;
    l->m_flags = static_cast<std::uint8_t>(m_flags | QeDbAttributeFlags::kLockPosition);
    QeDbObjectPtr owner;
    if (ownerIdOf().openObject(owner, QeDb::kForWrite) != 0 || !owner) throw QeError(187);  // "Invalid owner Object"
    if (definition) {
      QeSmartPtr<QeDbBlockTableRecord> block = QeDbBlockTableRecord::cast(owner.get());
      if (!block) throw QeError(187);
      qedbblock::appendEntity(block.get(), line.get());
    } else {
      QeDbBlockReferencePtr reference = QeDbBlockReference::cast(owner.get());
      if (!reference) throw QeError(187);
      reference->appendAttribute(QeDbAttribute::cast(line.get()).get());
    }
    lines.push_back(line);
  };
  auto lineText = [&]() -> QeString& { return static_cast<QeDbAttributeImpl*>(lines.back()->impl())->m_textString; };

  const QeString contents = mtext->contents();
  QeMTextIterator it(contents.c_str(), contents.length());
  TextPropsList fragments;
  TextPropsStack stack;
  ParagraphPropsArray paragraphs;
  parseMTextFragments(it, fragments, stack, paragraphs, false);
  const std::u16string_view source = it.source();
  const TextProps* previous = nullptr;
  for (const TextProps& fragment : fragments) {
    if (fragment.lineBreak || fragment.columnBreak) {
      newLine();
      previous = nullptr;
      continue;
    }
    QeString text;
    if (fragment.tab)
      text = QeString(u" ");
    else if (fragment.stacked)
      text = QeString(fragment.stackTopView()) + QeString(u"/") + QeString(fragment.stackBottomView());
    else if (fragment.hasText())
      text = fragment.text.length() > 0 ? fragment.text : mtextResolveSpan(fragment.textView(source));
    if (text.length() == 0) continue;
    lineText() += formatCodes(fragment, previous);
    lineText() += text;
    previous = &fragment;
  }
  // A last line left empty holds nothing of the value.
  if (lines.size() > 1 && lineText().length() == 0) {
    QeSmartPtr<QeDbText> last = lines.back();
    lines.pop_back();
    last->erase(true);
  }

  const double height = mtext->textHeight();
  if (m_savedPositionValid) self->setPosition(m_savedPosition);

  QeDbXrecordPtr xrec = openXrecordAtKey(self, kMLineRecord, true, 1);
  QeResBufPtr head = chainOf({QeResBuf::newInt16(70, definition ? 4 : 2), QeResBuf::newInt16(70, 0),
                              QeResBuf::newInt16(70, static_cast<std::int16_t>(lines.size() - 1))});
  QeResBufPtr tail = head->next()->next();
  QeDbDatabase* db = database();
  for (std::size_t i = 1; i < lines.size(); ++i) {
    QeResBufPtr id = QeResBuf::newWithRestype(340);
    id->setObjectId(lines[i]->objectId());
    tail->setNext(id.get());
    tail = id;
  }
  QeResBufPtr rest = chainOf({QeResBuf::newDouble(40, 1.0), QeResBuf::newString(2, baseTag),
                              QeResBuf::newString(1, QeString(u"Embedded Object"))});
  tail->setNext(rest.get());
  xrec->setFromRbChain(head.get());
  QeSmartPtr<QeDbXrecDxfFiler> filer = QeDbXrecDxfFiler::create(xrec.get(), db);
  mtext->mtextImpl()->writeMTextDxf(mtext.get(), filer.get());

  // Fields are split per line only where the field engine is present; the
  // whole field stays under "MATT_ATTR_FIELDS" and comes back on restore.
  QeDbXrecordPtr heightRecord = openXrecordAtKey(self, kRoundTrip, true, 1);
  QeResBufPtr heightChain =
      chainOf({QeResBuf::newString(102, QeString(u"ACAD_MATT_HEIGHT")), QeResBuf::newDouble(140, height)});
  heightRecord->setFromRbChain(heightChain.get());
  if (QeDbEntity* entity = QeDbEntity::cast(self).get())
    if (entity->isWriteEnabled()) entity->setGraphicsModified(false);
}

void QeDbAttributeImpl::restoreLineFields(QeDbObject* self) {
  if (self->getFieldId(kLineFields).isNull()) return;
  QeDbObjectPtr dictObject = self->openFieldDictionary(QeDb::kForWrite);
  QeDbDictionaryPtr dict = QeDbDictionary::cast(dictObject.get());
  if (!dict) return;
  // The field of line 1 gives way to the field of the whole value.
  const QeDbObjectId lineField = dict->remove(kTextField);
  if (!lineField.isNull()) {
    QeDbObjectPtr old;
    if (lineField.openObject(old, QeDb::kForWrite) == 0 && old) old->erase(true);
  }
  moveField(self, kLineFields, kTextField);
}
