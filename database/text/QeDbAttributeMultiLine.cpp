// A multi-line attribute (or definition) prepared for a file that has no
// record for it: one single-line entity per line, the first being the
// object itself, and an "ACAD_MLATT" record naming the others, which the
// restore after loading folds back (QeDbAttribute.cpp).

#include <vector>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbHostAppServices.h"
#include "database/core/QeDbXrecDxfFiler.h"
#include "database/core/QeDbXrecord.h"
#include "database/core/QeResBuf.h"
#include "database/entities/QeDbAttribute.h"
#include "database/entities/QeDbAttributeMText.h"
#include "database/entities/QeDbAttributeDefinition.h"
#include "database/entities/QeDbBlockReference.h"
#include "database/entities/QeDbBlockReferenceSupport.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/text/QeDbMText.h"
#include "database/layouts/QeDbContextDataManager.h"
#include "database/layouts/QeDbObjectContextData.h"
#include "database/layouts/QeDbObjectContextPE.h"
#include "database/text/QeDbMTextRoundTrip.h"
#include "database/text/QeMTextFormat.h"
#include "database/text/fields/QeDbField.h"
#include "kernel/QeFormat.h"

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

// The underline and overline of a fragment, and of the one before it.
struct LineFormat {
  bool under = false;
  bool over = false;
};

// The underline and overline codes that put a fragment's format after the
// previous fragment's (none when there is no previous one kept).
QeString formatCodes(LineFormat fragment, const LineFormat* previous) {
  const bool under = fragment.under;
  const bool over = fragment.over;
  const bool prevUnder = previous && previous->under;
  const bool prevOver = previous && previous->over;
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

// Lines made as fragments come: a fragment's text (a tab as a blank) goes
// onto the current line after the codes of its format, a line with no text
// yet starts where the fragment is, and a fragment that ends its line opens
// the next one.
class LineSplitter {
public:
  void add(const QeString& text, LineFormat format, const QeGePoint3d* location, bool endsLine) {
    qedbattmtext::LaidOutLine& line = m_lines.back();
    if (location && line.text.length() == 0) {
      line.start = *location;
      line.placed = true;
    }
    if (text.length() > 0) {
      line.text += formatCodes(format, m_kept ? &m_previous : nullptr);
      line.text += text;
      m_previous = format;
      m_kept = true;
    }
    if (endsLine) {
      m_lines.emplace_back();
      m_kept = false;
    }
  }
  // A last line left empty holds nothing of the value.
  std::vector<qedbattmtext::LaidOutLine> take() {
    if (m_lines.size() > 1 && m_lines.back().text.length() == 0) m_lines.pop_back();
    return std::move(m_lines);
  }

private:
  std::vector<qedbattmtext::LaidOutLine> m_lines{1};
  LineFormat m_previous;
  bool m_kept = false;
};

// The lines at the text's own breaks, for a text that cannot be laid out:
// they keep the attribute's place.
std::vector<qedbattmtext::LaidOutLine> linesAtBreaks(const QeString& contents) {
  QeMTextIterator it(contents.c_str(), contents.length());
  TextPropsList fragments;
  TextPropsStack stack;
  ParagraphPropsArray paragraphs;
  parseMTextFragments(it, fragments, stack, paragraphs, false);
  const std::u16string_view source = it.source();
  LineSplitter splitter;
  for (const TextProps& fragment : fragments) {
    QeString text;
    if (fragment.tab)
      text = QeString(u" ");
    else if (fragment.stacked)
      text = QeString(fragment.stackTopView()) + QeString(u"/") + QeString(fragment.stackBottomView());
    else if (fragment.hasText())
      text = fragment.text.length() > 0 ? fragment.text : mtextResolveSpan(fragment.textView(source));
    const LineFormat format{fragment.flag(QeMTextStyleState::kUnderlined),
                            fragment.flag(QeMTextStyleState::kOverlined)};
    splitter.add(text, format, nullptr, fragment.lineBreak || fragment.columnBreak);
  }
  return splitter.take();
}

// The factor of the scale of the object's first per-scale data; 1 without.
double firstScaleFactor(const QeDbObject* object) {
  const QeDbContextDataSet* set = qedbContextDataSetOf(object, QeString(kQeDbAnnotationScales), false);
  if (!set || set->count() == 0) return 1.0;
  const auto* data = dynamic_cast<const QeDbAnnotScaleObjectContextData*>(set->entryAt(0).data.get());
  double factor = 1.0;
  try {
    if (!data || data->scaleFactor(factor) != 0) return 1.0;
  } catch (const QeError&) {
    return 1.0;
  }
  return factor;
}

QeString fieldIndexMarker(int index) {
  const std::u16string marker = QeFormatWide(u"%%<\\_FldIdx %d>%%", index);
  return QeString(std::u16string_view(marker));
}

// The code split at every "\P" that lies outside a field.
std::vector<QeString> linesOfCode(const QeString& code) {
  std::vector<QeString> lines;
  const std::u16string_view s = code.view();
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] == u'%' && s[i + 1] == u'<') {
      ++depth;
      ++i;
    } else if (s[i] == u'>' && s[i + 1] == u'%' && depth > 0) {
      --depth;
      ++i;
    } else if (depth == 0 && s[i] == u'\\' && s[i + 1] == u'P') {
      lines.emplace_back(s.substr(start, i - start));
      start = i + 2;
      ++i;
    }
  }
  lines.emplace_back(s.substr(std::min(start, s.size())));
  return lines;
}

// Each line entity gets a "TEXT" field of its own: its part of the whole
// value's code, with copies of the fields that part names renumbered from 0.
// A field that is no composite of text stands in the value as one field
// reference. A code naming more fields than the whole value holds raises eQeInvalidIndex
// before any line is given a field.
void splitFieldsOverLines(QeDbObject* self, const std::vector<QeSmartPtr<QeDbText>>& lines) {
  QeDbObjectPtr wholeObject = self->getField(kLineFields);
  auto* whole = dynamic_cast<QeDbField*>(wholeObject.get());
  if (!whole) return;
  const QeDbFieldImpl* w = whole->fieldImpl();
  const QeString code =
      w->evaluatorId == u"_text" ? w->fieldCode : QeString(u"%<") + w->fieldCode + QeString(u">%");
  const std::vector<QeString> parts = linesOfCode(code);
  // Wrapped lines no longer follow the code's breaks: a line would take
  // another line's part, so the field stays whole.
  if (lines.size() > parts.size()) throw QeError(eQeInvalidIndex);
  struct LineField {
    QeString code;
    std::vector<QeSmartPtr<QeDbField>> children;
  };
  std::vector<LineField> made;
  int running = 0;
  for (size_t line = 0; line < lines.size() && line < parts.size(); ++line) {
    LineField field{parts[line], {}};
    QeString& part = field.code;
    for (int at = part.find(u"%<"); at >= 0; at = part.find(u"%<", at + 2)) {
      if (running >= whole->childCount()) throw QeError(eQeInvalidIndex);
      QeDbObjectPtr child = whole->getChild(running, QeDb::kForRead);
      if (!child) throw QeError(eQeInvalidIndex);
      const int index = static_cast<int>(field.children.size());
      field.children.push_back(qemtextFieldCopy(child.get()));
      if (index != running) {
        const QeString from = fieldIndexMarker(running);
        if (part.mid(at, from.length()) == from)
          part = part.left(at) + fieldIndexMarker(index) + part.mid(at + from.length());
      }
      ++running;
    }
    made.push_back(std::move(field));
  }
  for (size_t line = 0; line < made.size(); ++line) {
    QeSmartPtr<QeDbField> field = QeDbField::createObject();
    lines[line]->setField(kTextField, field.get());
    std::vector<QeDbField*> children;
    for (const QeSmartPtr<QeDbField>& copy : made[line].children) children.push_back(copy.get());
    field->setFieldCode(made[line].code, FieldCodeFlags::kFcCompositeText, &children);
  }
}

// A value whose field cannot be shared out over its lines keeps it whole:
// the file holds it under "MATT_ATTR_FIELDS" as it is, and line 1 a copy,
// whose evaluation option the load gives back to it. Line 1's text stays.
void keepFieldWhole(QeDbText* self, const QeString& tag, const QeError& error) {
  QeDbObjectPtr whole = self->getField(kLineFields);
  if (!whole) return;
  if (QeDbDatabase* db = self->database())
    if (QeDbHostAppServices* services = db->appServices())
      services->objectWarningText(error.fullMessage() + QeString(u": the field of the multi-line attribute ") +
                                      tag + QeString(u" is kept whole, not one per line"),
                                  self);
  QeSmartPtr<QeDbField> copy = qemtextFieldCopy(whole.get());
  self->QeDbEntity::setField(kTextField, copy.get());
}

// The option and every child's, down the tree.
void setEvaluationOptionDeep(QeDbField* field, int option) {
  field->setEvaluationOption(option);
  for (int i = 0; i < field->childCount(); ++i) {
    QeDbObjectPtr child = field->getChild(i, QeDb::kForWrite);
    if (auto* f = dynamic_cast<QeDbField*>(child.get())) setEvaluationOptionDeep(f, option);
  }
}

}  // namespace

void QeDbAttributeImpl::saveMultiLine(QeDbText* self) {
  if (!stub() || !multiLineText()) return;
  QeDbMTextPtr mtext = QeDbMText::cast(multiLineText());
  if (!mtext) return;
  const bool definition = QeDbAttributeDefinition::cast(self) != nullptr;
  // The lines follow the text as laid out, wrapped ones included.
  std::vector<qedbattmtext::LaidOutLine> laidOut = qedbattmtext::laidOutLines(mtext.get());
  if (laidOut.empty()) laidOut = linesAtBreaks(mtext->contents());
  // The owner that takes the further lines: a block record for a
  // definition, a reference for an attribute. A damaged drawing's other
  // owner fails the save before the attribute gives up anything.
  auto openOwner = [&]() {
    QeDbObjectPtr owner;
    if (ownerIdOf().openObject(owner, QeDb::kForWrite) != 0 || !owner) throw QeError(eQeInvalidOwnerObject);
    const bool fits = definition ? QeDbBlockTableRecord::cast(owner.get()) != nullptr
                                 : QeDbBlockReference::cast(owner.get()) != nullptr;
    if (!fits) throw QeError(eQeInvalidOwnerObject);
    return owner;
  };
  if (laidOut.size() > 1) openOwner();

  moveField(self, kTextField, kLineFields);
  m_horizontalMode = 0;
  m_verticalMode = 0;

  // Line 1 is the object itself; the multiline text leaves it.
  QeDbObjectPtr keep(multiLineText());
  setMultiLineText(nullptr);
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
    QeDbObjectPtr owner = openOwner();
    if (definition)
      qedbblock::appendEntity(QeDbBlockTableRecord::cast(owner.get()).get(), line.get());
    else
      QeDbBlockReference::cast(owner.get())->appendAttribute(QeDbAttribute::cast(line.get()).get());
    lines.push_back(line);
  };
  for (std::size_t i = 0; i < laidOut.size(); ++i) {
    if (i > 0) newLine();
    static_cast<QeDbAttributeImpl*>(lines.back()->impl())->m_textString = laidOut[i].text;
    if (laidOut[i].placed) lines.back()->setPosition(laidOut[i].start);
  }

  const double height = mtext->textHeight();
  if (const QeGePoint3d* saved = savedPosition()) self->setPosition(*saved);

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
  QeResBufPtr rest = chainOf({QeResBuf::newDouble(40, firstScaleFactor(self)), QeResBuf::newString(2, baseTag),
                              QeResBuf::newString(1, QeString(u"Embedded Object"))});
  tail->setNext(rest.get());
  xrec->setFromRbChain(head.get());
  QeSmartPtr<QeDbXrecDxfFiler> filer = QeDbXrecDxfFiler::create(xrec.get(), db);
  mtext->mtextImpl()->writeMTextDxf(mtext.get(), filer.get());

  try {
    splitFieldsOverLines(self, lines);
  } catch (const QeError& error) {
    if (error.code() != eQeInvalidIndex) throw;
    keepFieldWhole(self, baseTag, error);
  }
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
  // The field of line 1 gives way to the field of the whole value, which
  // takes its evaluation option (63, every event, without one).
  int option = 63;
  const QeDbObjectId lineField = dict->remove(kTextField);
  if (!lineField.isNull()) {
    QeDbObjectPtr old;
    if (lineField.openObject(old, QeDb::kForWrite) == 0 && old) {
      if (auto* field = dynamic_cast<QeDbField*>(old.get())) option = field->evaluationOption();
      old->erase(true);
    }
  }
  const QeDbObjectId wholeId = dict->remove(kLineFields);
  QeDbObjectPtr whole;
  if (wholeId.isNull() || wholeId.openObject(whole, QeDb::kForWrite) != 0 || !whole) return;
  if (auto* field = dynamic_cast<QeDbField*>(whole.get())) setEvaluationOptionDeep(field, option);
  dict->putByName(kTextField, whole.get());
  // The multiline text shows the field; its contents stay as restored.
  if (QeDbMTextPtr mtext = QeDbMText::cast(multiLineText())) mtext->QeDbEntity::setField(kTextField, whole.get());
}

void QeDbAttributeImpl::setMultiLine(QeDbText* self, bool on) {
  if (!on) {
    if (!multiLineText()) return;
    if (QeDbMTextPtr mtext = QeDbMText::cast(multiLineText())) m_textString = qedbMTextContentsToPlain(mtext->contents());
    setMultiLineText(nullptr);
    return;
  }
  if (multiLineText()) return;
  QeDbMTextPtr mtext = QeDbMText::createObject();
  mtext->setPropertiesFrom(self, true);
  mtext->setContents(m_textString);
  // The top left of the first line: one text height above the baseline.
  QeGeVector3d up(0.0, 1.0, 0.0);
  up.rotateBy(self->rotation(), QeGeVector3d(0.0, 0.0, 1.0));
  if (!hasDefaultNormal()) up.transformBy(QeGeMatrix3d::planeToWorld(rare().normal));
  const double height = self->height();
  mtext->setNormal(rare().normal);
  mtext->setLocation(self->position() + up * height);
  mtext->setAttachment(1);
  mtext->setRotation(self->rotation());
  mtext->setTextHeight(height);
  const QeDbObjectId style = resolvedTextStyle();
  if (!style.isNull()) mtext->setTextStyle(style);
  if (self->hasFields())
    if (QeDbObjectPtr field = self->getField(kTextField)) mtext->setField(kTextField, field.get());
  const QeSmartPtr<QeDbObjectContextData> current = self->currentContextData();
  if (const auto* data = dynamic_cast<const QeDbMTextAttributeObjectContextData*>(current.get()))
    if (const QeSmartPtr<QeDbMTextObjectContextData> lines = data->mtextData()) lines->applyToEntity(mtext.get());
  setMultiLineText(QeDbObjectPtr(mtext.get()));
}

std::vector<qedbattmtext::LaidOutLine> qedbattmtext::laidOutLines(const QeDbObject* object) {
  const auto* mtext = dynamic_cast<const QeDbMText*>(object);
  if (!mtext) return {};
  LineSplitter splitter;
  bool any = false;
  try {
    struct Walk {
      LineSplitter* splitter;
      bool* any;
    } walk{&splitter, &any};
    mtext->forEachFragment(
        [](const QeDbMTextFragmentInfo& fragment, void* data) {
          auto* w = static_cast<Walk*>(data);
          *w->any = true;
          const bool tab = fragment.text == QeString(u"\t");
          w->splitter->add(tab ? QeString(u" ") : fragment.text, LineFormat{fragment.underlined, fragment.overlined},
                           &fragment.location, fragment.lineBreak);
          return 1;
        },
        &walk);
  } catch (const QeError&) {
    return {};
  }
  if (!any) return {};
  return splitter.take();
}

QeString qedbattmtext::joinedLines(const std::vector<LaidOutLine>& lines) {
  QeString joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined += QeString(u"\\P");
    joined += lines[i].text;
  }
  return joined;
}
