/*
 * Checks values proposed for system variables and converts them between the form a user types and
 * the form the database stores. The checkers hand back an accepted value unchanged and throw for a
 * refused one; the error's context builds its message text from the name or limits it was given. A
 * converter rewrites one result buffer in place: it reads the old value out, changes the type
 * code, then sets the new value, so a refused input leaves the buffer as it was. Wrappers taking
 * the database first pick the table, dictionary or default name for the shared converters.
 */
#include "database/core/QeDbSysVarChecks.h"
#include "database/core/QeSysVarConverters.h"

#include <cmath>

#include "database/core/QeDbCoreHelpers.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbLineWeightIndex.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbUnitsFormatter.h"
#include "fonts/QeTextIterator.h"

namespace {
template <class Ctx, class... Args>
QeSmartPtr<QeErrorContext> newContext(Args&&... args) {
  return QeSmartPtr<QeErrorContext>(new QeRxObjectImpl<Ctx>(std::forward<Args>(args)...), kQeAdoptRef);
}
}  // namespace

QeString QeErrorContextUnknownSysvar::messageText() const {
  return qedbFormatMessage(static_cast<QeDbHostAppServices*>(nullptr), 644, m_name.c_str());
}

QeError_UnknownSysvar::QeError_UnknownSysvar(const QeString& name) {
  setContext(newContext<QeErrorContextUnknownSysvar>(name).get());
}

QeString QeError_UnknownSysvar::sysvarName() const {
  auto* ctx = dynamic_cast<QeErrorContextUnknownSysvar*>(context());
  return ctx ? ctx->name() : QeString();
}

QeString QeInvalidSysvarValueErrCtx::messageText() const {
  QeDbHostAppServices* host = nullptr;
  if (!m_lower || !m_upper) return qedbFormatMessage(host, eQeInvalidInput);
  // The type code of the lower limit decides for both, as the constructors below build the pair
  // with the same code. Adjacent whole limits such as 0 and 1 use message 809, a wider range such
  // as 0 to 8 uses 807.
  switch (groupCodeValueType(m_lower->restype())) {
    case DxfValueType::Int8:
    case DxfValueType::Int16:
    case DxfValueType::Int32: {
      const int lo = m_lower->getInt32();
      const int hi = m_upper->getInt32();
      return qedbFormatMessage(host, hi == lo + 1 ? 809 : 807, lo, hi);
    }
    case DxfValueType::Double:
    case DxfValueType::Angle:
      return qedbFormatMessage(host, 808, m_lower->getDouble(), m_upper->getDouble());
    default:
      return qedbFormatMessage(host, eQeInvalidInput);
  }
}

QeString QeInvalidSysvarValueDefErrCtx::messageText() const {
  return qedbFormatMessage(static_cast<QeDbHostAppServices*>(nullptr), 828, m_name.c_str());
}

// Used where there are no limits to show, as for lineweights, table records and dictionary
// entries; its message is given only the name.
QeError_InvalidSysvarValue::QeError_InvalidSysvarValue(const QeString& name) {
  setContext(newContext<QeInvalidSysvarValueDefErrCtx>(name).get());
}

// The limits travel as result buffers so that one context class serves whole and real ranges;
// their type code selects the message.
QeError_InvalidSysvarValue::QeError_InvalidSysvarValue(const QeString& name, int lower, int upper) {
  QeResBufPtr lo = QeResBuf::newInt32(QeResBufCode::kInt32, lower);
  QeResBufPtr hi = QeResBuf::newInt32(QeResBufCode::kInt32, upper);
  setContext(newContext<QeInvalidSysvarValueErrCtx>(name, lo.get(), hi.get()).get());
}

QeError_InvalidSysvarValue::QeError_InvalidSysvarValue(const QeString& name, double lower, double upper) {
  QeResBufPtr lo = QeResBuf::newDouble(QeResBufCode::kDouble, lower);
  QeResBufPtr hi = QeResBuf::newDouble(QeResBufCode::kDouble, upper);
  setContext(newContext<QeInvalidSysvarValueErrCtx>(name, lo.get(), hi.get()).get());
}

// ---------------------------------------------------------------------------
// Validators

double qedbCheckDoubleRange(const QeString& name, double value, double min, double max) {
  // Written as a negated inclusive test so that NaN, for which each comparison is false, is
  // refused too.
  if (!(min <= value && value <= max)) throw QeError_InvalidSysvarValue(name, min, max);
  return value;
}

std::int16_t qedbCheckInt16Range(const QeString& name, std::int16_t value, std::int16_t min, std::int16_t max) {
  if (value < min || value > max) throw QeError_InvalidSysvarValue(name, int(min), int(max));
  return value;
}

std::uint16_t qedbCheckUInt16Range(const QeString& name, std::uint16_t value, std::uint16_t min,
                                   std::uint16_t max) {
  if (value < min || value > max) throw QeError_InvalidSysvarValue(name, int(min), int(max));
  return value;
}

// The range test has to come before the narrowing cast: 65561 would otherwise wrap to 25 and be
// judged as that value.
bool qedbIsValidLineweight(int value) {
  // The values the DWG index can hold.
  return value >= INT16_MIN && value <= INT16_MAX && qedbLineWeightIndex(static_cast<std::int16_t>(value)) != 0xFF;
}

int qedbCheckLineweight(const QeString& name, int value) {
  if (!qedbIsValidLineweight(value)) throw QeError_InvalidSysvarValue(name);
  return value;
}

namespace {
// The given database wins over the one value belongs to. The checkers here ignore the result and
// call this for the throw, which refuses a value when neither source gives a database.
QeDbDatabase* databaseFor(const QeString& name, QeDbDatabase* db, const QeDbObjectId& value) {
  if (db) return db;
  if (QeDbDatabase* fromId = value.database()) return fromId;
  throw QeError_InvalidSysvarValue(name);
}

// Gives a non-null pointer or throws, so callers use the result without a test.
template <class T>
QeSmartPtr<T> openAs(const QeDbObjectId& id) {
  QeDbObjectPtr obj = id.openObjectOrThrow(QeDb::kForRead);
  QeSmartPtr<T> typed;
  typed = obj;
  if (!typed) throw QeError_NotThatKindOfClass(obj->classDescriptor(), T::desc());
  return typed;
}
}  // namespace

// A null id passes before the table is opened when allowNull is set; otherwise the id has to be in
// the table. Erased records are not tested for here, qedbCheckSymbolTableRecordId adds that.
QeDbObjectId qedbCheckTableRecordId(const QeString& name, QeDbDatabase* db, const QeDbObjectId& value,
                                    const QeDbObjectId& tableId, bool allowNull) {
  if (allowNull && value.isNull()) return value;
  databaseFor(name, db, value);
  QeSmartPtr<QeDbSymbolTable> table = openAs<QeDbSymbolTable>(tableId);
  if (!table->has(value)) throw QeError_InvalidSysvarValue(name);
  return value;
}

QeDbObjectId qedbCheckSymbolTableRecordId(const QeString& name, QeDbDatabase* db, const QeDbObjectId& value,
                                          const QeDbObjectId& tableId, bool allowNull) {
  if (allowNull && value.isNull()) return value;
  qedbCheckTableRecordId(name, db, value, tableId, false);
  if (value.isErased()) throw QeError_InvalidSysvarValue(name);
  return value;
}

QeDbObjectId qedbCheckLayerId(const QeString& name, QeDbDatabase* db, const QeDbObjectId& value) {
  return qedbCheckSymbolTableRecordId(name, db, value, db->layerTableId(), false);
}

QeDbObjectId qedbCheckDimStyleId(const QeString& name, QeDbDatabase* db, const QeDbObjectId& value) {
  return qedbCheckSymbolTableRecordId(name, db, value, db->dimStyleTableId(), false);
}

QeDbObjectId qedbCheckDictionaryEntryId(const QeString& name, QeDbDatabase* db, const QeDbObjectId& value,
                                        const QeDbObjectId& dictionaryId) {
  databaseFor(name, db, value);
  QeSmartPtr<QeDbDictionary> dict = openAs<QeDbDictionary>(dictionaryId);
  if (!dict->has(value)) throw QeError_InvalidSysvarValue(name);
  return value;
}

// ---------------------------------------------------------------------------
// Conversions

void qedbConvertBool(int direction, QeResBuf* rb) {
  if (direction == kQeSysVarToStored) {
    const std::int16_t v = rb->getInt16();
    // Only 0 and 1 are taken: 2 is refused rather than stored as true. The converter is not told
    // which variable it serves, so it has no name for the error.
    if (v != 0 && v != 1) throw QeError_InvalidSysvarValue(QeString(), 0, 1);
    rb->setRestype(290);
    rb->setBool(v != 0);
  } else {
    const bool b = rb->getBool();
    rb->setRestype(QeResBufCode::kInt16);
    rb->setInt16(b ? 1 : 0);
  }
}

void qedbConvertInt8(int direction, QeResBuf* rb) {
  if (direction == kQeSysVarToStored) {
    const std::int16_t v = rb->getInt16();
    rb->setRestype(280);
    rb->setInt8(static_cast<std::int8_t>(v));
  } else {
    const std::int8_t v = rb->getInt8();
    rb->setRestype(QeResBufCode::kInt16);
    rb->setInt16(v);
  }
}

void qedbConvertCodePage(int direction, QeResBuf* rb) {
  if (direction == kQeSysVarToStored) {
    const QeString name = rb->getString();
    const int id = codePageIdFromName(name);
    // 0 is also the answer for a name that is not one.
    if (id == 0 && name.compareIgnoringCase(codePageNameOfId(0)) != 0) throw QeError(eQeInvalidInput);
    rb->setRestype(QeResBufCode::kInt16);
    rb->setInt16(static_cast<std::int16_t>(id));
  } else {
    QeString name = qedbCodePageName(rb->getInt16());
    name.toUpperInPlace();
    rb->setRestype(QeResBufCode::kString);
    rb->setString(name);
  }
}

void qedbConvertColor(int direction, QeResBuf* rb) {
  if (direction == kQeSysVarToStored) {
    const QeCmColor color = QeDbUnitsFormatterImpl::parseColor(rb->getString());
    rb->setRestype(QeResBufCode::kColor);
    rb->setColor(color);
  } else {
    const QeString text = QeDbUnitsFormatterImpl::colorText(qedbColorFromResBuf(rb));
    rb->setRestype(QeResBufCode::kString);
    rb->setString(text);
  }
}

void qedbConvertRecord(int direction, QeResBuf* rb, QeDbDatabase* db, const QeDbObjectId& tableId,
                       bool dotIsNull) {
  if (direction == kQeSysVarToStored) {
    const QeString text = rb->getString();
    QeDbObjectId id;
    // A lone dot with dotIsNull set gives a null id without opening the table. Any other text has
    // to name a record that is not erased, and with dotIsNull false that holds for the dot too.
    if (!(dotIsNull && text == u".")) {
      QeSmartPtr<QeDbSymbolTable> table = openAs<QeDbSymbolTable>(tableId);
      id = table->getIdAt(text, false);
      if (id.isErasedOrNull()) throw QeError(eQeInvalidInput);
    }
    rb->setRestype(330);
    rb->setObjectId(id);
  } else {
    const QeDbObjectId id = rb->getObjectId(db);
    rb->setRestype(QeResBufCode::kString);
    // A null id reads as the empty name; "." only sets it.
    rb->setString(qedbSymbolTableRecordName(id));
  }
}

void qedbConvertBlockName(int direction, QeResBuf* rb, QeDbDatabase* db) {
  // In the read direction this leaves a string in the buffer, which the step below depends on.
  // That step hides one leading underscore: "_Dot" is shown as "Dot", while "__x" keeps both.
  qedbConvertRecord(direction, rb, db, db ? db->blockTableId() : QeDbObjectId(), true);
  if (direction != kQeSysVarToStored) {
    const QeString name = rb->getString();
    // A name of one underscore is shown as it is.
    if (name.length() >= 2 && name[0] == u'_' && name[1] != u'_')
      rb->setString(name.mid(1));
  }
}

// Empty text stores a null id, and so does the default name when the dictionary has no such entry;
// other unknown names are refused. With the default "Standard" and no such entry, "standard"
// stores null and reads back as "Standard".
void qedbConvertDictionaryEntry(int direction, QeResBuf* rb, QeDbDatabase* db, const QeDbObjectId& dictionaryId,
                                const QeString& defaultName) {
  if (direction == kQeSysVarToStored) {
    const QeString text = rb->getString();
    QeDbObjectId id;
    if (!text.isEmpty()) {
      // The pointer stays null for a null dictionary id, so a drawing without the dictionary still
      // accepts the default name.
      QeSmartPtr<QeDbDictionary> dict;
      if (!dictionaryId.isNull()) dict = openAs<QeDbDictionary>(dictionaryId);
      if (dict) id = dict->getIdAt(text);
      if (id.isNull() && text.compareIgnoringCase(defaultName) != 0) throw QeError(eQeInvalidInput);
    }
    rb->setRestype(330);
    rb->setObjectId(id);
  } else {
    const QeDbObjectId id = rb->getObjectId(db);
    QeString name;
    if (!id.isNull() && !dictionaryId.isNull()) {
      QeSmartPtr<QeDbDictionary> dict = openAs<QeDbDictionary>(dictionaryId);
      name = dict->nameAt(id);
    }
    if (name.isEmpty()) name = defaultName;
    rb->setRestype(QeResBufCode::kString);
    rb->setString(name);
  }
}

void qedbConvertMlineStyle(int direction, QeResBuf* rb, QeDbDatabase* db) {
  // The database is needed in both directions, as the dictionary id comes from it. There is no
  // default name here: a null id reads as empty text.
  if (!db) throw QeError(eQeNoDatabase);
  const QeDbObjectId dictId = db->mlineStyleDictionaryId(true);
  if (direction == kQeSysVarToStored) {
    QeSmartPtr<QeDbDictionary> dict = openAs<QeDbDictionary>(dictId);
    const QeDbObjectId id = dict->getIdAt(rb->getString());
    rb->setRestype(330);
    rb->setObjectId(id);
  } else {
    const QeDbObjectId id = rb->getObjectId(db);
    QeSmartPtr<QeDbDictionary> dict = openAs<QeDbDictionary>(dictId);
    rb->setRestype(QeResBufCode::kString);
    rb->setString(id.isNull() ? QeString() : dict->nameAt(id));
  }
}

namespace {
// Lets a wrapper test db inside the expression that uses it: needDatabase(db)->layerTableId()
// throws eQeNoDatabase instead of calling through a null pointer.
QeDbDatabase* needDatabase(QeDbDatabase* db) {
  if (!db) throw QeError(eQeNoDatabase);
  return db;
}
}  // namespace

// These overloads share one signature, so a single function-pointer type can hold them. The
// argument order picks the overload: with the direction first, the call goes to the function
// defined above instead of back to itself.
void qedbConvertBool(QeDbDatabase*, QeResBuf* rb, std::int32_t direction) { qedbConvertBool(direction, rb); }
void qedbConvertInt8(QeDbDatabase*, QeResBuf* rb, std::int32_t direction) { qedbConvertInt8(direction, rb); }
void qedbConvertCodePage(QeDbDatabase*, QeResBuf* rb, std::int32_t direction) { qedbConvertCodePage(direction, rb); }
void qedbConvertColor(QeDbDatabase*, QeResBuf* rb, std::int32_t direction) { qedbConvertColor(direction, rb); }
void qedbConvertLayerName(QeDbDatabase* db, QeResBuf* rb, std::int32_t direction) {
  qedbConvertRecord(direction, rb, db, needDatabase(db)->layerTableId(), false);
}
void qedbConvertLinetypeName(QeDbDatabase* db, QeResBuf* rb, std::int32_t direction) {
  qedbConvertRecord(direction, rb, db, needDatabase(db)->linetypeTableId(), false);
}
void qedbConvertTextStyleName(QeDbDatabase* db, QeResBuf* rb, std::int32_t direction) {
  qedbConvertRecord(direction, rb, db, needDatabase(db)->textStyleTableId(), false);
}
void qedbConvertDimStyleName(QeDbDatabase* db, QeResBuf* rb, std::int32_t direction) {
  qedbConvertRecord(direction, rb, db, needDatabase(db)->dimStyleTableId(), false);
}
// A dot clears the variable here: true makes it a null id. The layer, linetype, text style and
// dimension style wrappers pass false, so there a dot is looked up as a name.
void qedbConvertUcsName(QeDbDatabase* db, QeResBuf* rb, std::int32_t direction) {
  qedbConvertRecord(direction, rb, db, needDatabase(db)->ucsTableId(), true);
}
void qedbConvertBlockName(QeDbDatabase* db, QeResBuf* rb, std::int32_t direction) {
  qedbConvertBlockName(direction, rb, needDatabase(db));
}
void qedbConvertMlineStyleName(QeDbDatabase* db, QeResBuf* rb, std::int32_t direction) {
  qedbConvertMlineStyle(direction, rb, db);
}
void qedbConvertTableStyleName(QeDbDatabase* db, QeResBuf* rb, std::int32_t direction) {
  qedbConvertDictionaryEntry(direction, rb, db, needDatabase(db)->tableStyleDictionaryId(), QeString(u"Standard"));
}
void qedbConvertMleaderStyleName(QeDbDatabase* db, QeResBuf* rb, std::int32_t direction) {
  qedbConvertDictionaryEntry(direction, rb, db, needDatabase(db)->mleaderStyleDictionaryId(), QeString(u"Standard"));
}
namespace {
// Read anew at each conversion, so a variable holding a null id shows the other name once
// MEASUREMENT changes: 1 gives "Metric50", other values "Imperial24".
QeString viewStyleDefaultName(QeDbDatabase* db) {
  return QeString(db->getMEASUREMENT() == 1 ? u"Metric50" : u"Imperial24");
}
}  // namespace
void qedbConvertDetailViewStyleName(QeDbDatabase* db, QeResBuf* rb, std::int32_t direction) {
  qedbConvertDictionaryEntry(direction, rb, db, needDatabase(db)->detailViewStyleDictionaryId(),
                             viewStyleDefaultName(db));
}
void qedbConvertSectionViewStyleName(QeDbDatabase* db, QeResBuf* rb, std::int32_t direction) {
  qedbConvertDictionaryEntry(direction, rb, db, needDatabase(db)->sectionViewStyleDictionaryId(),
                             viewStyleDefaultName(db));
}
void qedbConvertMaterialName(QeDbDatabase* db, QeResBuf* rb, std::int32_t direction) {
  qedbConvertDictionaryEntry(direction, rb, db, needDatabase(db)->materialDictionaryId(true), QeString());
}
void qedbConvertVisualStyleName(QeDbDatabase* db, QeResBuf* rb, std::int32_t direction) {
  qedbConvertDictionaryEntry(direction, rb, db, needDatabase(db)->visualStyleDictionaryId(true), QeString());
}
void qedbConvertDimSeparator(QeDbDatabase* db, QeResBuf* rb, std::int32_t direction) {
  if (direction == kQeSysVarToStored) {
    const QeString text = rb->getString();
    // One character as the drawing's texts write it: "\U+00B7" is one.
    QeTextIterator it(text.c_str(), text.length(), true, db ? static_cast<int>(db->getDWGCODEPAGE()) : 0, nullptr,
                      nullptr);
    // Exactly one decoded character is accepted: empty text fails on the first test, and "ab" on
    // the second. "\U+00B7" gives 183.
    const char16_t first = it.nextChar();
    if (first == 0 || it.nextChar() != 0) throw QeError(eQeInvalidInput);
    rb->setRestype(QeResBufCode::kInt16);
    // Codes above 0x7FFF turn negative in 16 bits, and the cast back to char16_t below restores
    // them: 0xFF0C is stored as -244 and reads as 0xFF0C.
    rb->setInt16(static_cast<std::int16_t>(first));
  } else {
    const std::int16_t code = rb->getInt16();
    QeString text;
    if (code != 0) text = QeString(static_cast<char16_t>(code), 1);
    rb->setRestype(QeResBufCode::kString);
    rb->setString(text);
  }
}
// Fits the converter signature and leaves the buffer untouched in both directions.
void qedbConvertNothing(QeDbDatabase*, QeResBuf*, std::int32_t) {}

QeCmColor qedbColorFromResBuf(const QeResBuf* rb) {
  if (rb->restype() == QeResBufCode::kColor) return rb->getColor();
  if (groupCodeValueType(rb->restype()) == DxfValueType::Int16) {
    const std::int16_t index = rb->getInt16();
    // An index outside 0..257 is refused rather than read as ByBlock.
    if (index < 0 || index > 257) throw QeError(eQeInvalidInput);
    QeCmColor color;
    color.setColorIndex(static_cast<std::uint16_t>(index));
    return color;
  }
  throw QeError_InvalidResBuf();
}

QeString qedbTransparencyText(const QeCmTransparency& t) {
  switch (t.method()) {
    case 0:
      return QeString(u"ByLayer");
    case 1:
      return QeString(u"ByBlock");
    case 2: {
      // Alpha counts opacity while the text counts transparency, so the rounded percentage is
      // taken from 100: alpha 255 gives "0", and alpha 25 is 9.8 percent, rounds to 10 and gives
      // "90".
      const double percent = t.alpha() / 255.0 * 100.0;
      const int rounded = static_cast<int>(std::floor(percent + 0.5));
      QeString text;
      text.format(u"%d", 100 - rounded);
      return text;
    }
    default:
      return QeString();
  }
}

QeCmTransparency qedbTransparencyFromResBuf(const QeResBuf* rb) {
  if (rb->restype() != QeResBufCode::kString) throw QeError_InvalidResBuf();
  QeString text = rb->getString();
  // Trimming and upper-casing let " ByLayer " match, so the words qedbTransparencyText writes are
  // recognised.
  text.trimLeft();
  text.trimRight();
  text.toUpperInPlace();
  if (text == u"BYLAYER") return QeCmTransparency(0);
  if (text == u"BYBLOCK") return QeCmTransparency(0x01000000u);
  if (text.isEmpty()) throw QeError(eQeInvalidInput);
  int number = 0;
  for (int i = 0; i < text.length(); ++i) {
    const char16_t c = text[i];
    // A sign or decimal point counts as out of range too: "-5" and "45.5" both end here.
    if (c < u'0' || c > u'9') throw QeError(eQeOutOfRange);
    number = number * 10 + (c - u'0');
    // Testing after each digit also keeps number from overflowing on long input: "1000" stops at
    // its third digit, when number is 100.
    if (number > 90) throw QeError(eQeOutOfRange);
  }
  return QeCmTransparency::fromFraction((100 - number) / 100.0);
}
