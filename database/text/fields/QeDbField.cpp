// The field object: its operations, compiling through the field engine,
// closing after a change, and its DWG and DXF filing from one list of steps.

#include "database/text/fields/QeDbField.h"
#include "database/core/QeDbConversionMeter.h"

#include "database/core/QeDbClassRows.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbFieldWalk.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbFieldList.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeObjectWithImpl.h"
#include "database/text/QeDbMTextSupport.h"
#include "database/text/QeMTextCodePage.h"
#include "database/text/fields/QeFieldEngine.h"
#include "kernel/QeRxClass.h"

namespace {

// Holds the field's data, compiles its code through an evaluator found by the field engine, and
// files it to DWG and DXF from one ordered list of steps. Setting a code parses it, attaches the
// children, marks the field modified and compiles it at once; an evaluation result is stored later
// by a separate call. A text field, which is composed of child fields, instead gets its cached
// text and checksum when it is closed after a change. The public methods check the open mode and
// work on the shared QeDbFieldImpl, which the filing hooks reach directly.
QeRxObjectPtr makeField() { return QeRxObjectPtr(QeObjectWithImpl<QeDbField, QeDbFieldImpl>::createInstance()); }

const QeString kChecksumKey(u"ACFD_FIELDTEXT_CHECKSUM");
const QeString kObjectPropertyKey(u"ObjectPropertyId");
const QeString kTextEvaluator(u"_text");

// Sum of each UTF-16 unit times its position counted from 1.
double weightedCharSum(const QeString& text) {
  // The weight makes the order of characters count: "AB" gives 65 * 1 + 66 * 2 = 197, while "BA"
  // gives 66 * 1 + 65 * 2 = 196.
  double sum = 0.0;
  for (int i = 0; i < text.length(); ++i) sum += static_cast<double>(text[i]) * (i + 1);
  return sum;
}

// The cast is not tested, so callers must pass a QeDbField; the steps below do, as they are run
// with the field itself.
QeDbFieldImpl* implOf(const QeDbObject* object) { return static_cast<const QeDbField*>(object)->fieldImpl(); }

// A count read from the data, bounded by the bytes left (an element takes
// at least one bit).
std::int32_t checkedCount(QeDbDwgFiler* filer, int minBits) {
  const std::int32_t count = filer->rdInt32();
  const std::int64_t left = filer->bytesRemaining();
  // With 2 bytes left and minBits 1, a count of 16 passes and 17 raises the error, before a loop
  // runs on a damaged count. A negative remainder turns the upper bound off, and the 64-bit
  // product cannot overflow.
  if (count < 0 || (left >= 0 && static_cast<std::int64_t>(count) * minBits > left * 8)) throw QeError(eQeEndOfFile);
  return count;
}

}  // namespace

QEDB_DEFINE_MEMBERS(QeDbField, QeDbObject, u"AcDbField", makeField)

QeSmartPtr<QeDbField> QeDbField::createObject() { return qedbCreateObject<QeDbField>(); }

// ---------------------------------------------------------------------------
// Data items

void QeDbFieldImpl::decodeCodeForStyle(const QeDbObjectId& textStyle) {
  fieldCode = mtextFromAnsiString(fieldCode, database(), textStyle);
}

// Gives the first match, which matters because a load can leave duplicate keys. The pointer goes
// into the vector, so it must not be kept across a call that adds or clears data items.
const QeFieldValue* QeDbFieldImpl::findData(const QeString& key) const {
  for (const QeFieldDataEntry& entry : data)
    if (entry.first == key) return &entry.second;
  return nullptr;
}

// Overwrites the first entry with the key, the same one findData gives, and leaves later
// duplicates alone. A new key goes to the end, so the filing order of the others stays as it was.
void QeDbFieldImpl::setData(const QeString& key, const QeFieldValue& value) {
  for (QeFieldDataEntry& entry : data)
    if (entry.first == key) {
      entry.second = value;
      return;
    }
  data.emplace_back(key, value);
}

QeFieldValue QeDbField::getData(const QeString& key) const {
  checkOpenForRead();
  const QeFieldValue* found = fieldImpl()->findData(key);
  // A missing key gives a default-built value, so the caller cannot tell it from a stored value of
  // that kind.
  return found ? *found : QeFieldValue();
}

int QeDbField::setData(const QeString& key, const QeFieldValue& value) {
  checkOpenForWrite();
  fieldImpl()->setData(key, value);
  return 0;
}

// ---------------------------------------------------------------------------
// Accessors

QeString QeDbField::evaluatorId() const { checkOpenForRead(); return fieldImpl()->evaluatorId; }
int QeDbField::state() const { checkOpenForRead(); return fieldImpl()->state; }
int QeDbField::evaluationStatus() const { checkOpenForRead(); return fieldImpl()->evaluationStatus; }
int QeDbField::errorCode() const { checkOpenForRead(); return fieldImpl()->errorCode; }
QeString QeDbField::errorMessage() const { checkOpenForRead(); return fieldImpl()->errorMessage; }
int QeDbField::filingOption() const { checkOpenForRead(); return fieldImpl()->filingOption; }
QeString QeDbField::valueString() const { checkOpenForRead(); return fieldImpl()->valueString; }
int QeDbField::evaluationOption() const { checkOpenForRead(); return fieldImpl()->evaluationOption; }

int QeDbField::objectReferenceCount() const {
  checkOpenForRead();
  return static_cast<int>(fieldImpl()->objectIds.length());
}

QeDbObjectId QeDbField::objectReference(int index) const {
  checkOpenForRead();
  const QeDbObjectIdArray& ids = fieldImpl()->objectIds;
  // The sign is tested before the cast; a negative index would otherwise turn into a large
  // unsigned one. An index out of range gives a null id, not an error.
  if (index < 0 || static_cast<std::uint32_t>(index) >= ids.length()) return QeDbObjectId();
  return ids[static_cast<std::uint32_t>(index)];
}

int QeDbField::dataCount() const {
  checkOpenForRead();
  return static_cast<int>(fieldImpl()->data.size());
}

QeString QeDbField::dataKey(int index) const {
  checkOpenForRead();
  const auto& data = fieldImpl()->data;
  if (index < 0 || static_cast<std::size_t>(index) >= data.size()) return QeString();
  return data[static_cast<std::size_t>(index)].first;
}

int QeDbField::setEvaluationOption(int option) {
  checkOpenForWrite();
  if (option > 63) return eQeNotApplicable;
  fieldImpl()->evaluationOption = option;
  return 0;
}

int QeDbField::getValue(QeFieldValue& out) const {
  checkOpenForRead();
  // On this return the caller's value is left untouched.
  if (fieldImpl()->value.dataType() == QeValue::kUnknown) return eQeNotApplicable;
  out = fieldImpl()->value;
  return 0;
}

void QeDbField::setFormat(const QeString& format) {
  checkOpenForWrite();
  // The format is held twice, by the field for filing and by the cached value, and both are set
  // together to keep them equal.
  fieldImpl()->format = format;
  fieldImpl()->value.setFormat(format);
}

QeString QeDbField::getFormat() const {
  checkOpenForRead();
  if (fieldImpl()->format.isEmpty()) fieldImpl()->takeFormatFromCode();
  return fieldImpl()->format;
}

int QeDbField::postInDatabase(QeDbDatabase* db) {
  if (impl()->stub()) return eQeAlreadyInDatabase;
  if (!db) return eQeNoDatabase;
  db->addObject(this);
  return 0;
}

bool QeDbField::isTextField() const {
  checkOpenForRead();
  // Both parts are needed: a "_text" field without children is not a text field here, and onClose
  // then leaves its cached text alone.
  return fieldImpl()->evaluatorId == kTextEvaluator && fieldImpl()->childIds().length() > 0;
}

int QeDbField::childCount() const {
  checkOpenForRead();
  return static_cast<int>(fieldImpl()->childIds().length());
}

QeDbObjectId QeDbField::childId(int index) const {
  checkOpenForRead();
  const QeDbObjectIdArray& ids = fieldImpl()->childIds();
  if (index < 0 || static_cast<std::uint32_t>(index) >= ids.length()) return QeDbObjectId();
  return ids[static_cast<std::uint32_t>(index)];
}

QeDbObjectPtr QeDbField::getChild(int index, int mode) const {
  const QeDbObjectId id = childId(index);
  QeDbObjectPtr child;
  // A bad index reaches this test as a null id, so it gives a null pointer just as an erased child
  // does. Only a child that exists but cannot be opened raises an error.
  if (id.isErasedOrNull()) return child;
  const int rc = id.openObject(child, mode);
  if (rc != 0) throw QeError(static_cast<QeResult>(rc));
  return child;
}

// ---------------------------------------------------------------------------
// Setting the code and compiling

int QeDbField::setFieldCode(const QeString& code, int flags, const std::vector<QeDbField*>* children) {
  using namespace FieldCodeFlags;
  checkOpenForWrite();
  QeDbFieldImpl* f = fieldImpl();
  f->fieldCode = code;
  if (flags & kFcCompositeText) f->evaluatorId = kTextEvaluator;
  // Must come before the new children are attached further down, or they would be dropped with the
  // old ones.
  if (!(flags & kFcKeepChildren)) f->childIds().clear();
  // For the code \AcVar Date \f "M/d" the first blank is at 6, so the id becomes AcVar; the text
  // after the \f option, less its quotes, gives the format M/d. Everything to the end of the code
  // counts as format. Composite codes and calls with children skip this parsing.
  if (!(flags & kFcCompositeText) && !children && !code.isEmpty() && code[0] == u'\\') {
    const int blank = code.find(u' ');
    int from = 0;
    // Without a blank the evaluator id stays as it was, and the format search finds nothing,
    // because the option it looks for ends in a blank.
    if (blank >= 0) {
      QeString id = code.left(blank);
      id.remove(u'\\');
      f->evaluatorId = id;
      from = blank;
    }
    const int option = code.find(u"\\f ", from);
    if (option >= 0) {
      QeString format = code.mid(option + 3);
      format.remove(u'"');
      f->format = format;
      f->value.setFormat(format);
    }
  }
  // A starting value only; onClose replaces it with the weighted sum of the text.
  if (flags & kFcCompositeText) f->setData(kChecksumKey, QeFieldValue(0.0));
  if (children)
    for (QeDbField* child : *children)
      if (child) setField(QeString(), child);
  // Set before compiling, so a compile that ends early for want of an engine or evaluator leaves
  // the field marked as modified.
  f->state = QeFieldState::kModified;
  f->compile(this);
  return 0;
}

// Reports through the field's state, status and error members and returns nothing. The state
// climbs from kEvaluatorFound to kCompiled, and stays at the first when the evaluator fails.
void QeDbFieldImpl::compile(QeDbField* field) {
  QeFdFieldEngine* engine = qeFieldEngineWithEvaluators();
  if (!engine) {
    evaluationStatus = QeFieldStatus::kEvaluatorNotFound;
    return;
  }
  QeFdFieldEvaluator* evaluator = nullptr;
  if (!evaluatorId.isEmpty()) {
    evaluator = engine->findEvaluator(evaluatorId);
  } else {
    QeString id;
    evaluator = engine->findEvaluatorForField(field, id);
    // The id found from the code is remembered, so the next compile looks the evaluator up
    // directly by id.
    if (evaluator) evaluatorId = id;
  }
  if (!evaluator) {
    evaluationStatus = QeFieldStatus::kEvaluatorNotFound;
    return;
  }
  evaluator->prepareField(field);
  state = QeFieldState::kEvaluatorFound;
  QeFdFieldResultImpl result;
  const int rc = evaluator->compileField(field, database(), &result);
  // Both the return code and the status in the result must report success; either one alone can
  // send the compile down the error path.
  if (rc != 0 || result.status != QeFieldStatus::kSuccess) {
    errorCode = result.errorCode;
    errorMessage = result.errorMessage;
  } else {
    state = QeFieldState::kCompiled;
    const QeFieldValue* property = findData(kObjectPropertyKey);
    if (property && property->dataType() == QeValue::kObjectId) {
      // The object found by the evaluator always takes slot 0 of the references, replacing what
      // was there; the rewritten code below refers to it by that index.
      if (objectIds.length() == 0) objectIds.append(property->objectId());
      else objectIds[0] = property->objectId();
      const int at = fieldCode.find(u"%<\\_ObjId ");
      if (at >= 0) {
        const int close = fieldCode.find(u">%", at);
        // The marker is 10 characters long with its blank, so this asks for at least one character
        // between the blank and the closing >%.
        if (close > at + 10) {
          const int blank = at + 9;
          // Cuts before the blank and puts an index in place of the id: %<\_ObjId 12345>% has its
          // blank at 9 and its close at 15, and becomes %<\_ObjIdx 0>%. Only the first such marker
          // is changed.
          fieldCode = fieldCode.left(blank) + QeString(u"x 0") + fieldCode.mid(close);
        }
      }
    }
  }
  evaluationStatus = result.status;
}

void QeDbField::setEvaluationResult(const QeFieldValue* value, const QeString& text, int status, int errorCode,
                                    const QeString& message) {
  checkOpenForWrite();
  QeDbFieldImpl* f = fieldImpl();
  // A null value keeps the cached value, its text and the state, so a failed evaluation can record
  // its status and error without losing the last result.
  if (value) {
    // Saved before the assignment overwrites it, then given back when the new value brings no
    // format of its own.
    const QeString format = f->value.format();
    f->value = *value;
    if (f->value.format().isEmpty()) f->value.setFormat(format);
    f->valueString = text;
    f->state = QeFieldState::kEvaluated;
  }
  f->evaluationStatus = status;
  f->errorCode = errorCode;
  f->errorMessage = message;
}

// ---------------------------------------------------------------------------
// Closing a changed text field

void QeDbField::onClose() {
  QeDbFieldBase::onClose();
  QeDbDatabase* db = database();
  // A database being loaded must keep its fields as stored, so nothing is recomputed then, nor
  // while recomputing is suppressed.
  if (db && (db->isBeingLoaded() || qedbIsRecomputeSuppressed(db))) return;
  // Only a real change made through a write open gets past this; an undo restores the old text
  // itself and must not have it computed again.
  if (!isWriteEnabled() || isBeingUndone() || !isModified() || isErased()) return;
  if (!isTextField()) return;
  QeDbFieldImpl* f = fieldImpl();
  // The text is built from the code first, and the value, state and checksum follow from it, so
  // the cached parts agree when the field closes.
  f->valueString = getFieldCode(FieldCodeFlags::kFcValueText);
  f->value.setString(f->valueString);
  f->state = QeFieldState::kEvaluated;
  f->setData(kChecksumKey, QeFieldValue(weightedCharSum(getFieldCode(FieldCodeFlags::kFcValueText))));
  // A field not yet in a database has no stub and therefore no id to list.
  if (impl()->stub()) qedbAddToFieldList(db, QeDbObjectId(impl()->stub()));
  const QeDbObjectId ownerId = this->ownerId();
  QeDbObjectPtr owner;
  if (ownerId.isNull() || ownerId.openObject(owner, QeDb::kForRead) != 0) return;
  // From here the change is passed up the ownership chain: field, its dictionary, that
  // dictionary's owner, and the owner of that. The last is marked modified if it can be opened,
  // otherwise the one below it. A field not owned by a dictionary stops here.
  if (!QeDbDictionary::cast(owner.get())) return;
  QeDbObjectPtr extension;
  if (owner->ownerId().openObject(extension, QeDb::kForWrite) != 0) return;
  QeDbObjectPtr holder;
  if (!extension->ownerId().isNull() && extension->ownerId().openObject(holder, QeDb::kForWrite) == 0)
    holder->impl()->setModified(true);
  else
    extension->impl()->setModified(true);
}

// ---------------------------------------------------------------------------
// Saving for older versions: fields exist from version 24 on; the host
// may keep them in files from version 17 on.

void QeDbFieldImpl::saveRoundTripData(QeDbObject* object, int saveArg, int version) {
  // kAC1015 itself falls in the second band: it and the versions down to kAC1010 keep the field
  // only when the database's save flag is set. Below kAC1010 the flag no longer matters and the
  // field leaves its owner dictionary.
  if (version > QeDbVersion::kAC1015 || (version >= QeDbVersion::kAC1010 && qedbFieldSaveFlag(object->database()))) {
    QeDbObjectImpl::saveRoundTripData(object, saveArg, version);
    return;
  }
  qedbRemoveFromOwnerDictionary(object);
}

// ---------------------------------------------------------------------------
// Filing

namespace {


// Only a copy filer makes the child reader drop null ids; with other filers they stay, so the
// positions of the children match the file.
bool keepsNullIds(const QeDbFiler* filer) { return filer->filerType() != QeDbFilerType::kCopy; }

// The child ids a DXF record announced and has not given yet.
struct ChildrenLeft {
  int count;
};

// Runs ahead of the other steps because the readers append to these arrays; without the clearing,
// a second read into the same field would double its contents.
void startRead(QeDbObject* o, QeDbFieldWalk& walk) {
  QeDbFieldImpl* f = implOf(o);
  f->childIds().clear();
  f->objectIds.clear();
  f->data.clear();
  f->valueKey = u"ACFD_FIELD_VALUE";
  // A zero count means that child ids arriving before their count group are ignored.
  qefw::state<ChildrenLeft>(walk) = {};
}

const QeDbFieldHook kStartHook{
    [](QeDbObject* o, QeDbDwgFiler*, QeDbFieldWalk& w) { startRead(o, w); }, nullptr,
    [](QeDbObject* o, QeDbDxfFiler*, int, QeDbFieldWalk& w) {
      startRead(o, w);
      // Needed for DXF only, where the code is gathered piece by piece; the DWG reader assigns it
      // whole.
      implOf(o)->fieldCode.makeEmpty();
    },
    nullptr};

// A hook lists its functions in the order DWG read, DWG write, DXF read, DXF write, with null
// where it has no part in a format.
const QeDbFieldHook kCodeHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { implOf(o)->fieldCode = f->rdString(); },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { f->wrString(implOf(o)->fieldCode); },
    [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
      QeString piece;
      f->rdString(piece);
      implOf(o)->fieldCode += piece;
    },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      const std::vector<QeString> pieces = qeFieldTextPieces(implOf(o)->fieldCode);
      // All pieces but the last go out as group 3 and the last as group 2, so three pieces give 3,
      // 3, 2. The last is taken with back(), so the split must give at least one piece.
      for (std::size_t i = 0; i + 1 < pieces.size(); ++i) f->wrString(3, pieces[i]);
      f->wrString(2, pieces.back());
    }};
// Group 3 shares the reader of group 2, so the pieces join in the order they arrive.
const QeDbFieldHook kCodePieceHook{nullptr, nullptr, kCodeHook.dxfIn, nullptr};

// Children (hard-owned) and object references (soft pointers): a count,
// then the ids; in DXF the count group announces the id groups.
template <bool children>
QeDbObjectIdArray& idsOf(const QeDbObject* o) {
  QeDbFieldImpl* f = implOf(o);
  if constexpr (children) return f->childIds();
  else return f->objectIds;
}

template <bool children>
const QeDbFieldHook kIdsHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      QeDbObjectIdArray& ids = idsOf<children>(o);
      ids.clear();
      const std::int32_t count = checkedCount(f, 1);
      for (std::int32_t i = 0; i < count; ++i) {
        const QeDbObjectId id = children ? f->rdHardOwnershipId() : f->rdSoftPointerId();
        // Skips the append only, after the id has been read, so the filer stays in step with the
        // count.
        if (children && id.isNull() && !keepsNullIds(f)) continue;
        ids.append(id);
      }
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      const QeDbObjectIdArray& ids = idsOf<children>(o);
      f->wrInt32(static_cast<std::int32_t>(ids.length()));
      for (const QeDbObjectId& id : ids) {
        if (children) f->wrHardOwnershipId(id);
        else f->wrSoftPointerId(id);
      }
    },
    [](QeDbObject*, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
      const std::int32_t count = f->rdInt32();
      // The count of references is read just to consume the group; only that of the children is
      // kept, with a negative one taken as 0.
      if (children) qefw::state<ChildrenLeft>(w).count = count < 0 ? 0 : count;
    },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      const QeDbObjectIdArray& ids = idsOf<children>(o);
      f->wrInt32(children ? 90 : 97, static_cast<std::int32_t>(ids.length()));
      for (const QeDbObjectId& id : ids) f->wrObjectId(children ? 360 : 331, id);
    }};

// A DXF child id counts against its announced count; references do not.
template <bool children>
const QeDbFieldHook kIdHook{
    nullptr, nullptr,
    [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk& w) {
      // Read before the count is tested, so a surplus id is still consumed. When group 90
      // announces 2 children and three 360 groups follow, the third is dropped.
      const QeDbObjectId id = f->rdObjectId();
      if (children) {
        int& left = qefw::state<ChildrenLeft>(w).count;
        if (left <= 0) return;
        --left;
      }
      idsOf<children>(o).append(id);
    },
    nullptr};

// The cached value: DWG after the error message, DXF as group 7 with its
// key after the data items.
const QeDbFieldHook kValueDwgHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { implOf(o)->value.readDwg(f); },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { implOf(o)->value.writeDwg(f); }, nullptr, nullptr};

const QeDbFieldHook kValueDxfHook{
    nullptr, nullptr,
    [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
      QeDbFieldImpl* impl = implOf(o);
      // The key is the string of group 7 itself and has to be taken before the value, whose groups
      // follow it.
      f->rdString(impl->valueKey);
      impl->value.readDxf(f);
    },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      f->wrString(7, implOf(o)->valueKey);
      implOf(o)->value.writeDxf(f);
    }};

// The value text's length: written, read and ignored.
const QeDbFieldHook kLengthHook{
    [](QeDbObject*, QeDbDwgFiler* f, QeDbFieldWalk&) { f->rdInt32(); },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) { f->wrInt32(implOf(o)->valueString.length()); },
    nullptr, nullptr};
const QeDbFieldHook kLengthDxfHook{
    nullptr, nullptr, [](QeDbObject*, QeDbDxfFiler* f, int, QeDbFieldWalk&) { f->rdInt32(); },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) { f->wrInt32(98, implOf(o)->valueString.length()); }};

// Data items: a count, then key and value per entry; read entries are
// appended as they come (duplicates survive).
const QeDbFieldHook kDataHook{
    [](QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      QeDbFieldImpl* impl = implOf(o);
      // Each entry is assumed to take at least 1 bit, a loose bound that still stops a count
      // larger than the data could hold.
      const std::int32_t count = checkedCount(f, 1);
      for (std::int32_t i = 0; i < count; ++i) {
        QeString key = f->rdString();
        QeFieldValue value;
        value.readDwg(f);
        impl->data.emplace_back(key, value);
      }
    },
    [](const QeDbObject* o, QeDbDwgFiler* f, QeDbFieldWalk&) {
      const QeDbFieldImpl* impl = implOf(o);
      f->wrInt32(static_cast<std::int32_t>(impl->data.size()));
      for (const QeFieldDataEntry& entry : impl->data) {
        f->wrString(entry.first);
        entry.second.writeDwg(f);
      }
    },
    [](QeDbObject*, QeDbDxfFiler* f, int, QeDbFieldWalk&) { f->rdInt32(); },
    [](const QeDbObject* o, QeDbDxfFiler* f, QeDbFieldWalk&) {
      const QeDbFieldImpl* impl = implOf(o);
      // The DXF reader consumes this count without using it; the group 6 entries themselves decide
      // how many items are loaded.
      f->wrInt32(93, static_cast<std::int32_t>(impl->data.size()));
      for (const QeFieldDataEntry& entry : impl->data) {
        f->wrString(6, entry.first);
        entry.second.writeDxf(f);
      }
    }};

// Appends directly and not through setData, which would merge entries with equal keys.
const QeDbFieldHook kDataEntryHook{
    nullptr, nullptr,
    [](QeDbObject* o, QeDbDxfFiler* f, int, QeDbFieldWalk&) {
      QeString key;
      f->rdString(key);
      QeFieldValue value;
      value.readDxf(f);
      implOf(o)->data.emplace_back(key, value);
    },
    nullptr};

}  // namespace

#define QEFD_MEMBER(member) QEFW_MEMBER(QeDbField, fieldImpl, member)

// The order of the steps is the order of the DWG data, so moving or inserting one changes how
// existing files are read. The format and the value text stand here twice because their places
// differ: DXF has the format before the children, DWG after the references. Group -1 marks the DWG
// entry of such a pair and K::kNone the DXF one.
const QeDbFieldStepList& QeDbField::fieldSteps() {
  using T = QeDbFieldType;
  using K = QeDwgKind;
  using W = QeDbFieldWhen;
  static const QeDbFieldStep steps[] = {
      qefw::subclass(u"AcDbField"),
      qefw::start("clear", kStartHook),
      qefw::value("evaluator id", T::kString, K::kTV, 1, QEFD_MEMBER(evaluatorId)),
      qefw::hook("field code", kCodeHook, 2),
      qefw::hook("field code piece", kCodePieceHook, 3),
      qefw::in(qefwband::kUpToAC1018, qefw::value("format", T::kString, K::kNone, 4, QEFD_MEMBER(format), W::kNotDefault)),
      qefw::hook("children", kIdsHook<true>, 90),
      qefw::hook("child", kIdHook<true>, 360),
      qefw::hook("object references", kIdsHook<false>, 97),
      qefw::hook("object reference", kIdHook<false>, 331),
      qefw::in(qefwband::kUpToAC1018, qefw::value("format", T::kString, K::kTV, -1, QEFD_MEMBER(format))),
      qefw::value("evaluation option", T::kInt32, K::kBL, 91, QEFD_MEMBER(evaluationOption)),
      qefw::value("filing option", T::kInt32, K::kBL, 92, QEFD_MEMBER(filingOption)),
      qefw::value("state", T::kInt32, K::kBL, 94, QEFD_MEMBER(state)),
      qefw::value("evaluation status", T::kInt32, K::kBL, 95, QEFD_MEMBER(evaluationStatus)),
      qefw::value("error code", T::kInt32, K::kBL, 96, QEFD_MEMBER(errorCode)),
      qefw::value("error message", T::kString, K::kTV, 300, QEFD_MEMBER(errorMessage)),
      qefw::hook("value", kValueDwgHook),
      qefw::value("value text", T::kString, K::kTV, -1, QEFD_MEMBER(valueString)),
      qefw::hook("value text length", kLengthHook, -1),
      qefw::hook("data", kDataHook, 93),
      qefw::hook("data item", kDataEntryHook, 6),
      qefw::hook("cached value", kValueDxfHook, 7),
      qefw::value("value text", T::kString, K::kNone, 301, QEFD_MEMBER(valueString)),
      qefw::hook("value text length", kLengthDxfHook, 98),
  };
  // Built once on the first call and shared by all fields, so what belongs to a single read goes
  // into the walk, as the count of children does.
  static const QeDbFieldStepList list{"AcDbField", steps};
  return list;
}

void QeDbField::readDwgFields(QeDbDwgFiler* filer) {
  checkOpenForWrite();
  // The base class's data comes first in the file, so its read must finish before the field's own
  // steps start; writing keeps the same order.
  QeDbObject::readDwgFields(filer);
  qedbFieldsReadDwg(fieldSteps(), this, filer);
}

void QeDbField::writeDwgFields(QeDbDwgFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDwgFields(filer);
  qedbFieldsWriteDwg(fieldSteps(), this, filer);
}

int QeDbField::readDxfFields(QeDbDxfFiler* filer) {
  checkOpenForWrite();
  // A failure in the base ends the read before the start step, so the field's code, ids and data
  // items are not cleared.
  if (int rc = QeDbObject::readDxfFields(filer)) return rc;
  qedbFieldsReadDxf(fieldSteps(), this, filer);
  return 0;
}

void QeDbField::writeDxfFields(QeDbDxfFiler* filer) const {
  checkOpenForRead();
  QeDbObject::writeDxfFields(filer);
  qedbFieldsWriteDxf(fieldSteps(), this, filer);
}
