// The dimension-variable block: defaults, access by group code, the derived
// legacy variables and the audit checker records.

#include "database/core/QeDimensionInfo.h"
#include "database/core/QeDimVarConversions.h"

#include <cstring>
#include <limits>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbArrowheads.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbHeaderVars.h"
#include "database/core/QeDbStandardIds.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbSysVarChecks.h"
#include "database/core/QeResBuf.h"

namespace QeDimVar {

namespace {
// Expands one list, QEDIM_VARIABLES, into the row table, the defaults, the comparison and the
// switches that reach a variable by group code or by index. Values come in from result buffers
// through assign and go out as extended-data items (getByGroupCode) or as items of the variable's
// own code (dimVarByCode). DIMFIT and DIMUNIT have no field: they are computed from the pairs that
// replaced them and split back into them. The audit takes a rule for an index from ruleOf, reports
// a bad value and, when fixing, writes a replacement through the indexed setters. qedimCheckNumber
// uses the same rules but throws instead of repairing.
#define QEDIM_X_ROW(NAME, CODE, KIND, IMP, MET) \
  {u"" #NAME, CODE, Kind::KIND, static_cast<double>(IMP), static_cast<double>(MET)},
// setDefaults and audit look rows up by the k constants, so the rows must stand in the order of
// those constants.
const Info kTable[kCount] = {QEDIM_VARIABLES(QEDIM_X_ROW)};
#undef QEDIM_X_ROW
}  // namespace

const Info* table() { return kTable; }

// A linear search that gives null for an unknown code. Codes cannot repeat in the list, because
// the switches over them would then have duplicate cases and not compile.
const Info* byGroupCode(int code) {
  for (const Info& row : kTable)
    if (row.groupCode == code) return &row;
  return nullptr;
}

// One leading '$' is skipped and case is ignored, so "$DIMTXT" and "dimtxt" find the same row. An
// unknown name gives null.
const Info* byName(const QeString& name) {
  const char16_t* text = name.c_str();
  if (text[0] == u'$') ++text;
  for (const Info& row : kTable)
    if (QeEqualNoCase(text, row.name)) return &row;
  return nullptr;
}

}  // namespace QeDimVar

namespace {

using QeDimVar::Kind;

// The value readers of the variable kinds. They accept the forms a value
// reaches the block in: extended-data items (1070/1040/1000/1005/5011) and
// items of the variable's own group code.
QeBoolByte readFlag(const QeResBuf* rb) {
  // A Bool item hands over its byte as stored, while an integer item is folded to zero or nonzero,
  // so an Int16 of 5 simply means set. Other types, Int32 among them, are refused.
  switch (groupCodeValueType(rb->restype())) {
    case DxfValueType::Bool:
      return rb->getBoolByte();
    case DxfValueType::Int8:
    case DxfValueType::Int16:
      return rb->getInt16() != 0;
    default:
      throw QeError_InvalidResBuf();
  }
}

// No range check happens here: an Int32 item of 65538 arrives as 2. Judging the value is left to
// audit and qedimCheckNumber.
std::int16_t readInt(const QeResBuf* rb) {
  // A code such as 90 (DIMARCSYM) stores a 32-bit value; it is taken
  // narrowed, or the variable could never be set by its own code.
  if (groupCodeValueType(rb->restype()) == DxfValueType::Int32) return static_cast<std::int16_t>(rb->getInt32());
  return rb->getInt16();
}

// Keeps the low eight bits, so -1 becomes 255 and 256 becomes 0. This also restores bytes above
// 127 that ownItem had to write as a signed Int8.
std::uint8_t readByte(const QeResBuf* rb) { return static_cast<std::uint8_t>(readInt(rb) & 0xFF); }

QeCmColor readColor(const QeResBuf* rb) {
  // A full color item is taken whole; otherwise the item must be a 16-bit color index.
  if (rb->restype() == QeResBufCode::kColor) return rb->getColor();
  if (groupCodeValueType(rb->restype()) != DxfValueType::Int16) throw QeError(eQeInvalidResBuf);
  int index = rb->getInt16();
  // An index outside 0..257 falls back to 0, which is ByBlock, so neither -3 nor 300 reaches
  // setColorIndex.
  if (index < 0 || index > 257) index = 0;
  QeCmColor color;
  color.setColorIndex(static_cast<std::uint16_t>(index));
  return color;
}

template <class T>
T defaultOf(const QeDimVar::Info& row, bool metric) {
  // The table holds numbers only. They serve the flags and the arithmetic kinds; a color starts as
  // ByBlock whatever its row says, and texts and ids start empty or null.
  const double v = metric ? row.metricDefault : row.imperialDefault;
  if constexpr (std::is_same_v<T, QeBoolByte>)
    return QeBoolByte(v != 0.0);
  else if constexpr (std::is_same_v<T, QeCmColor>)
    return QeCmColor(QeCm::kByBlock);
  else if constexpr (std::is_arithmetic_v<T>)
    return static_cast<T>(v);
  else
    return T();
}

}  // namespace

// A new block starts with the imperial defaults, which measurement 0 selects.
QeDimensionInfo::QeDimensionInfo() { QeDimensionInfo::setDefaults(0); }

void QeDimensionInfo::setDefaults(int measurement) {
  // Any nonzero measurement counts as metric, the same test that audit uses when it picks a
  // replacement value.
  const bool metric = measurement != 0;
  const QeDimVar::Info* rows = QeDimVar::table();
#define QEDIM_X_DEFAULT(NAME, CODE, KIND, IMP, MET) \
  m_##NAME = defaultOf<QeDimVarType::KIND>(rows[QeDimVar::k##NAME], metric);
  QEDIM_VARIABLES(QEDIM_X_DEFAULT)
#undef QEDIM_X_DEFAULT
}

// Stops at the first difference. Doubles are compared exactly, without a tolerance, so a NaN makes
// a block unequal even to itself.
bool QeDimensionInfo::isEqualTo(const QeDimensionInfo& other) const {
#define QEDIM_X_EQUAL(NAME, CODE, KIND, IMP, MET) \
  if (!(m_##NAME == other.m_##NAME)) return false;
  QEDIM_VARIABLES(QEDIM_X_EQUAL)
#undef QEDIM_X_EQUAL
  return true;
}

namespace {

// Extended-data items of the values.
QeResBufPtr item(QeBoolByte v) { return QeResBuf::newInt16(1070, v.isSet() ? 1 : 0); }
QeResBufPtr item(std::int16_t v) { return QeResBuf::newInt16(1070, v); }
QeResBufPtr item(std::uint8_t v) { return QeResBuf::newInt16(1070, v); }
// A 1070 item holds 16 bits, so a 32-bit field is narrowed here just as readInt narrows it on the
// way in.
QeResBufPtr item(std::int32_t v) { return QeResBuf::newInt16(1070, static_cast<std::int16_t>(v)); }
QeResBufPtr item(double v) { return QeResBuf::newDouble(1040, v); }
QeResBufPtr item(const QeString& v) { return QeResBuf::newString(1000, v); }
// Only the index goes into the item. Where the full color or its name matters, dimVarByCode is the
// one to call, as its color item can hold them.
QeResBufPtr item(const QeCmColor& v) { return QeResBuf::newInt16(1070, static_cast<std::int16_t>(v.colorIndex())); }
// A null id still produces an item, with a null handle, so the reader sees the variable set to
// nothing rather than left out.
QeResBufPtr item(const QeDbObjectId& v) {
  QeResBufPtr rb = QeResBuf::newWithRestype(1005);
  rb->setHandle(v.isNull() ? QeDbHandle() : v.handle());
  return rb;
}

// Each reader finishes before the field is touched, so a refused value
// leaves the variable as it was.
void assign(QeBoolByte& field, const QeResBuf* rb, QeDbDatabase*) { field = readFlag(rb); }
void assign(std::int16_t& field, const QeResBuf* rb, QeDbDatabase*) { field = readInt(rb); }
void assign(std::uint8_t& field, const QeResBuf* rb, QeDbDatabase*) { field = readByte(rb); }
// Passes through readInt, so this field too receives just a 16-bit value although it could hold
// more.
void assign(std::int32_t& field, const QeResBuf* rb, QeDbDatabase*) { field = readInt(rb); }
void assign(double& field, const QeResBuf* rb, QeDbDatabase*) { field = rb->getDouble(); }
void assign(QeString& field, const QeResBuf* rb, QeDbDatabase*) { field = rb->getString(); }
void assign(QeCmColor& field, const QeResBuf* rb, QeDbDatabase*) { field = readColor(rb); }
// An item that already holds an object id skips the handle test; any other is resolved in the
// given database.
void assign(QeDbObjectId& field, const QeResBuf* rb, QeDbDatabase* db) {
  // A null handle is a null id with or without a database.
  if (QeResBuf::storageOf(rb->restype()) != QeResBuf::Storage::ObjectId) {
    const QeDbHandle handle = rb->getHandle();
    if (handle.isNull()) {
      field = QeDbObjectId();
      return;
    }
  }
  field = rb->getObjectId(db);
}

}  // namespace

// The result is an extended-data item whose code tells only the type, so the caller must keep the
// variable's code itself. Unknown codes give null, and so do 5, 6 and 7, which setByGroupCode does
// accept.
QeResBufPtr QeDimensionInfo::getByGroupCode(int code) const {
  switch (code) {
#define QEDIM_X_GET(NAME, CODE, KIND, IMP, MET) \
  case CODE:                                    \
    return item(m_##NAME);
    QEDIM_VARIABLES(QEDIM_X_GET)
#undef QEDIM_X_GET
    default:
      return QeResBufPtr();
  }
}

void QeDimensionInfo::setByGroupCode(int code, const QeResBuf* value, QeDbDatabase* database) {
  // Checked before the switch, so a null item is an error even for a code that would otherwise be
  // ignored.
  if (!value) throw QeError_InvalidResBuf();
  switch (code) {
#define QEDIM_X_SET(NAME, CODE, KIND, IMP, MET) \
  case CODE:                                    \
    assign(m_##NAME, value, database);          \
    return;
    QEDIM_VARIABLES(QEDIM_X_SET)
#undef QEDIM_X_SET
    case 5:
    // Codes 5, 6 and 7 carry an arrowhead by name instead of by id, so the name must be looked up
    // in a database. The fields are written after the lookup; an exception on the way leaves them
    // as they were.
    case 6:
    case 7: {
      const QeString name = value->getString();
      if (!database) throw QeError(eQeNoDatabase);
      const QeDbObjectId block = arrowheadBlockIdByName(database, name);
      (code == 5 ? m_DIMBLK : code == 6 ? m_DIMBLK1 : m_DIMBLK2) = block;
      return;
    }
    // A code that belongs to no variable is skipped without an error, and the caller is not told.
    default:
      return;
  }
}

// The item's own code chooses the variable. Extended-data items such as 1070 or 1040 name a type
// and not a variable, so they must go through setByGroupCode with the code given apart.
void QeDimensionInfo::setDimVarByCode(const QeResBuf* value, QeDbDatabase* db) {
  if (!value) throw QeError_InvalidResBuf();
  setByGroupCode(value->restype(), value, db);
}

// ---------------------------------------------------------------------------
// DIMFIT and DIMUNIT

std::int16_t dimfitFromDimatfit(std::int16_t dimatfit, std::int16_t dimtmove) {
  // The unsigned casts turn a negative input into a large one (-1 becomes 65535), so a single
  // upper bound rejects both sides.
  const auto atfit = static_cast<std::uint16_t>(dimatfit);
  const auto tmove = static_cast<std::uint16_t>(dimtmove);
  if (atfit > 3 || tmove > 2) return 3;
  // DIMATFIT survives only while DIMTMOVE is 0: the pair (2, 0) gives 2, but (2, 1) gives 4, which
  // splits back into (3, 1).
  if (tmove == 0) return static_cast<std::int16_t>(atfit);
  return tmove == 1 ? 4 : 5;
}

std::int16_t dimatfitFromDimfit(std::int16_t dimfit) {
  // Read together with kTmove below: DIMFIT 4 becomes the pair (3, 1) and 5 becomes (3, 2), while
  // 0..3 pass through with DIMTMOVE 0. The two tables must change together, or dimfit() no longer
  // returns what setDimfit was given.
  static const std::int16_t kAtfit[6] = {0, 1, 2, 3, 3, 3};
  const auto v = static_cast<std::uint16_t>(dimfit);
  return v > 5 ? 3 : kAtfit[v];
}

std::int16_t dimtmoveFromDimfit(std::int16_t dimfit) {
  static const std::int16_t kTmove[6] = {0, 0, 0, 0, 1, 2};
  const auto v = static_cast<std::uint16_t>(dimfit);
  return v > 5 ? 0 : kTmove[v];
}

std::int16_t dimunitFromDimlunit(std::int16_t dimlunit, std::int16_t dimfrac) {
  static const std::int16_t kPlain[6] = {1, 2, 3, 4, 5, 8};
  // Chosen when DIMFRAC is 2. It differs from kPlain only for DIMLUNIT 4 and 5, which become 6 and
  // 7 instead of 4 and 5. DIMFRAC 1 is treated like 0, so that distinction is lost in the single
  // value.
  static const std::int16_t kStacked[6] = {1, 2, 3, 6, 7, 8};
  const auto lunit = static_cast<std::uint16_t>(dimlunit);
  const auto frac = static_cast<std::uint16_t>(dimfrac);
  if (lunit < 1 || lunit > 6 || frac > 2) return 2;
  return frac == 2 ? kStacked[lunit - 1] : kPlain[lunit - 1];
}

std::int16_t dimlunitFromDimunit(std::int16_t dimunit) {
  // Entries 6 and 7 fold onto 4 and 5, and kFrac marks them with DIMFRAC 2. DIMUNIT 6 is thus
  // stored as (4, 2), from which dimunitFromDimlunit picks 6 again.
  static const std::int16_t kLunit[8] = {1, 2, 3, 4, 5, 4, 5, 6};
  const auto v = static_cast<std::uint16_t>(dimunit);
  return (v < 1 || v > 8) ? 2 : kLunit[v - 1];
}

std::int16_t dimfracFromDimunit(std::int16_t dimunit) {
  static const std::int16_t kFrac[8] = {0, 0, 0, 0, 0, 2, 2, 0};
  const auto v = static_cast<std::uint16_t>(dimunit);
  return (v < 1 || v > 8) ? 2 : kFrac[v - 1];
}

std::int16_t QeDimensionInfo::dimfit() const { return dimfitFromDimatfit(m_DIMATFIT, m_DIMTMOVE); }

// Overwrites both fields, and any value in 0..5 reads back unchanged through dimfit(). An
// out-of-range value stores 3 and 0, which reads back as 3.
void QeDimensionInfo::setDimfit(std::int16_t value) {
  m_DIMATFIT = dimatfitFromDimfit(value);
  m_DIMTMOVE = dimtmoveFromDimfit(value);
}

std::int16_t QeDimensionInfo::dimunit() const { return dimunitFromDimlunit(m_DIMLUNIT, m_DIMFRAC); }

// Both halves are always set together; values 1..8 read back unchanged through dimunit().
void QeDimensionInfo::setDimunit(std::int16_t value) {
  m_DIMLUNIT = dimlunitFromDimunit(value);
  m_DIMFRAC = dimfracFromDimunit(value);
}

// ---------------------------------------------------------------------------
// Audit checker records

QeSysvarAuditRecord::QeSysvarAuditRecord(QeDbDatabase* database, const QeString& name, QeAuditInfo* info,
                                         const QeDbObject* owner)
    : m_name(name), m_database(database), m_info(info) {
  // The owner is turned into text here, and the reports use that text. Without an owner, fixed
  // message texts take its place.
  if (owner) {
    m_ownerText = auditObjectText(owner);
    m_variableText = qedbFormatMessage(database, 526, name.c_str());
  } else {
    m_ownerText = qedbFormatMessage(database, 452);
    m_variableText = qedbFormatMessage(database, 477, name.c_str());
  }
}

// True means that the caller must now write the replacement: the fix is already counted, though
// nothing has been changed yet. Without an audit info, or when only checking, the result is false
// and the value has to stay.
bool QeSysvarAuditRecord::report(const QeString& validation, const QeString& defaultText) {
  if (!m_info) return false;
  m_info->addErrorsFound(1);
  m_info->printError(m_ownerText, m_variableText, validation, defaultText);
  if (!m_info->isFixing()) return false;
  m_info->addErrorsFixed(1);
  return true;
}

QeSysvarAuditByte::QeSysvarAuditByte(QeDbDatabase* database, const QeString& name, std::uint8_t* value,
                                     const std::uint8_t* defaultValue, QeAuditInfo* info, const QeDbObject* owner)
    : QeSysvarAuditRecord(database, name, info, owner), m_value(*value), m_address(value), m_default(*defaultValue) {}

QeSysvarAuditByte::QeSysvarAuditByte(QeDbDatabase* database, const QeString& name, bool* value,
                                     const bool* defaultValue, QeAuditInfo* info, const QeDbObject* owner)
    : QeSysvarAuditRecord(database, name, info, owner),
      m_value(0),
      m_flagAddress(value),
      m_default(*defaultValue ? 1 : 0) {
  // A flag's byte may hold any value when it was read from a file.
  std::memcpy(&m_value, value, 1);
}

// Tells whether the value was good on entry; the result is false even when the value has just been
// repaired.
bool QeSysvarAuditByte::checkRange(std::uint8_t min, std::uint8_t max) {
  if (m_value >= min && m_value <= max) return true;
  reportAndFix(qedbFormatMessage(m_database, 492, static_cast<int>(min), static_cast<int>(max)),
               qedbFormatMessage(m_database, 503, static_cast<int>(m_default)));
  return false;
}

// Writes through whichever address the constructor was given, a byte or a flag. The copy in
// m_value is not refreshed, so a further check on the same object still judges the old value.
void QeSysvarAuditByte::reportAndFix(const QeString& validation, const QeString& defaultText) {
  if (!report(validation, defaultText)) return;
  if (m_address) *m_address = m_default;
  if (m_flagAddress) *m_flagAddress = m_default != 0;
}

QeSysvarAuditDouble::QeSysvarAuditDouble(QeDbDatabase* database, const QeString& name, double* value,
                                         const double* defaultValue, QeAuditInfo* info, const QeDbObject* owner)
    : QeSysvarAuditRecord(database, name, info, owner), m_value(*value), m_address(value), m_default(*defaultValue) {}

bool QeSysvarAuditDouble::checkNotNegative() {
  // A NaN fails this comparison and is therefore reported like a negative number.
  if (m_value >= 0.0) return true;
  reportAndFix(qedbFormatMessage(m_database, 489), qedbFormatMessage(m_database, 502, m_default));
  return false;
}

void QeSysvarAuditDouble::reportAndFix(const QeString& validation, const QeString& defaultText) {
  if (report(validation, defaultText)) *m_address = m_default;
}

// ---------------------------------------------------------------------------
// Items of the variables' own group codes

namespace {

// The value type of the group code decides the storage. A Bool code keeps the raw byte, so an odd
// value such as 2 is passed on, while the integer forms write plain 0 or 1.
QeResBufPtr ownItem(int code, QeBoolByte v) {
  QeResBufPtr rb = QeResBuf::newWithRestype(code);
  switch (groupCodeValueType(code)) {
    case DxfValueType::Bool: rb->setBoolByte(v.byte()); break;
    case DxfValueType::Int8: rb->setInt8(v.isSet() ? 1 : 0); break;
    default: rb->setInt16(v.isSet() ? 1 : 0); break;
  }
  return rb;
}
QeResBufPtr ownItem(int code, std::int16_t v) {
  QeResBufPtr rb = QeResBuf::newWithRestype(code);
  switch (groupCodeValueType(code)) {
    case DxfValueType::Int32: rb->setInt32(v); break;
    case DxfValueType::Int8: rb->setInt8(static_cast<std::int8_t>(v)); break;
    default: rb->setInt16(v); break;
  }
  return rb;
}
// Int8 is signed, so 200 is written as -56; the mask in readByte turns it back into 200.
QeResBufPtr ownItem(int code, std::uint8_t v) {
  QeResBufPtr rb = QeResBuf::newWithRestype(code);
  if (groupCodeValueType(code) == DxfValueType::Int8)
    rb->setInt8(static_cast<std::int8_t>(v));
  else
    rb->setInt16(v);
  return rb;
}
QeResBufPtr ownItem(int code, std::int32_t v) { return QeResBuf::newInt16(code, static_cast<std::int16_t>(v)); }
QeResBufPtr ownItem(int code, double v) {
  const DxfValueType t = groupCodeValueType(code);
  // A code that cannot carry a real falls back to the 1040 extended-data item, so the result's
  // code may differ from the one asked for. Texts below do the same with 1000.
  if (t != DxfValueType::Double && t != DxfValueType::Angle) return item(v);
  return QeResBuf::newDouble(code, v);
}
QeResBufPtr ownItem(int code, const QeString& v) {
  const DxfValueType t = groupCodeValueType(code);
  if (t != DxfValueType::String && t != DxfValueType::Name) return item(v);
  return QeResBuf::newString(code, v);
}
QeResBufPtr ownItem(int code, const QeCmColor& v) {
  // A bare index can stand for the color only if it has no name. Anything else needs the full
  // color item, whose code is kColor and not the variable's own.
  if (v.isByAci() || v.isByLayer() || v.isByBlock() || v.isNone())
    if (v.colorName().isEmpty()) return QeResBuf::newInt16(code, static_cast<std::int16_t>(v.colorIndex()));
  QeResBufPtr rb = QeResBuf::newWithRestype(QeResBufCode::kColor);
  rb->setColor(v);
  return rb;
}
QeResBufPtr ownItem(int code, const QeDbObjectId& v) {
  QeResBufPtr rb = QeResBuf::newWithRestype(code);
  rb->setHandle(v.isNull() ? QeDbHandle() : v.handle());
  return rb;
}

// Gives 0.0 for texts and ids, so numberAt can be called for any variable; the audit relies on
// this, as it reads the number before it looks at the kind of check.
template <class T>
double asNumber(const T& v) {
  if constexpr (std::is_same_v<T, QeCmColor>)
    return v.colorIndex();
  else if constexpr (kQeDimIsNumber<T>)
    return static_cast<double>(v);
  else
    return 0.0;
}

template <class T>
bool fromNumber(T& field, double v) {
  if constexpr (std::is_same_v<T, QeCmColor>) {
    // Written as a negated range test so that a NaN is refused as well; with the comparisons
    // turned round it would reach the integer cast.
    if (!(v >= 0.0 && v <= 65535.0)) return false;
    field.setColorIndex(static_cast<std::uint16_t>(v));
    return true;
  } else if constexpr (std::is_same_v<T, QeBoolByte>) {
    // The byte given is kept, as a byte variable keeps it.
    std::uint8_t byte = 0;
    // Goes through the byte version for its range check: 2 is kept as 2, while 256 is refused and
    // leaves the flag alone.
    if (!fromNumber(byte, v)) return false;
    field = byte;
    return true;
  } else if constexpr (std::is_floating_point_v<T>) {
    // Doubles accept anything, NaN and infinity included; the limits of a variable are checked
    // elsewhere.
    field = static_cast<T>(v);
    return true;
  } else if constexpr (std::is_arithmetic_v<T>) {
    // A number the field cannot hold is refused, not wrapped.
    if (!(v >= static_cast<double>(std::numeric_limits<T>::min()) &&
          v <= static_cast<double>(std::numeric_limits<T>::max())))
      return false;
    // In range by now, so the cast merely drops the fraction: 2.9 is stored as 2.
    field = static_cast<T>(v);
    return true;
  } else {
    return false;
  }
}

// Writes only if the field has exactly the wanted type, and otherwise returns false. The test is
// made at compile time because the index switches instantiate this for the variables of all kinds.
template <class Want, class T>
bool store(T& field, const Want& v) {
  if constexpr (std::is_same_v<T, Want>) {
    field = v;
    return true;
  } else {
    return false;
  }
}

// A field of another type yields an empty value, so the caller cannot tell a wrong index from a
// variable that is really empty or null.
template <class Want, class T>
Want fetch(const T& field) {
  if constexpr (std::is_same_v<T, Want>)
    return field;
  else
    return Want();
}

}  // namespace

// Unlike getByGroupCode, the item normally bears the variable's own code, so it can be given
// straight to setDimVarByCode. Exceptions are the fallbacks in ownItem.
QeResBufPtr QeDimensionInfo::dimVarByCode(int code) const {
  switch (code) {
#define QEDIM_X_OWN(NAME, CODE, KIND, IMP, MET) \
  case CODE:                                    \
    return ownItem(CODE, m_##NAME);
    QEDIM_VARIABLES(QEDIM_X_OWN)
#undef QEDIM_X_OWN
    default:
      return QeResBufPtr();
  }
}

// QEDIM_APPLY is looked up where this macro is expanded, not here. Each accessor below therefore
// defines it just before its switch and removes it right after.
#define QEDIM_X_CASE_APPLY(NAME, CODE, KIND, IMP, MET) \
  case QeDimVar::k##NAME:                              \
    return QEDIM_APPLY(m_##NAME);

double QeDimensionInfo::numberAt(int index) const {
  switch (index) {
#define QEDIM_APPLY(F) asNumber(F)
    QEDIM_VARIABLES(QEDIM_X_CASE_APPLY)
#undef QEDIM_APPLY
    default: return 0.0;
  }
}

// False means that nothing was stored: the index is unknown, the variable is not numeric, or its
// type cannot hold the value. The rules of ruleOf are not applied here.
bool QeDimensionInfo::setNumberAt(int index, double value) {
  switch (index) {
#define QEDIM_APPLY(F) fromNumber(F, value)
    QEDIM_VARIABLES(QEDIM_X_CASE_APPLY)
#undef QEDIM_APPLY
    default: return false;
  }
}

QeString QeDimensionInfo::textAt(int index) const {
  switch (index) {
#define QEDIM_APPLY(F) fetch<QeString>(F)
    QEDIM_VARIABLES(QEDIM_X_CASE_APPLY)
#undef QEDIM_APPLY
    default: return QeString();
  }
}

bool QeDimensionInfo::setTextAt(int index, const QeString& value) {
  switch (index) {
#define QEDIM_APPLY(F) store(F, value)
    QEDIM_VARIABLES(QEDIM_X_CASE_APPLY)
#undef QEDIM_APPLY
    default: return false;
  }
}

QeDbObjectId QeDimensionInfo::idAt(int index) const {
  switch (index) {
#define QEDIM_APPLY(F) fetch<QeDbObjectId>(F)
    QEDIM_VARIABLES(QEDIM_X_CASE_APPLY)
#undef QEDIM_APPLY
    default: return QeDbObjectId();
  }
}

// The id is stored as given; whether it leads to a suitable object is found out by audit.
bool QeDimensionInfo::setIdAt(int index, const QeDbObjectId& value) {
  switch (index) {
#define QEDIM_APPLY(F) store(F, value)
    QEDIM_VARIABLES(QEDIM_X_CASE_APPLY)
#undef QEDIM_APPLY
    default: return false;
  }
}

QeCmColor QeDimensionInfo::colorAt(int index) const {
  switch (index) {
#define QEDIM_APPLY(F) fetch<QeCmColor>(F)
    QEDIM_VARIABLES(QEDIM_X_CASE_APPLY)
#undef QEDIM_APPLY
    default: return QeCmColor();
  }
}

bool QeDimensionInfo::setColorAt(int index, const QeCmColor& value) {
  switch (index) {
#define QEDIM_APPLY(F) store(F, value)
    QEDIM_VARIABLES(QEDIM_X_CASE_APPLY)
#undef QEDIM_APPLY
    default: return false;
  }
}
#undef QEDIM_X_CASE_APPLY

// ---------------------------------------------------------------------------
// Audit

namespace {

// IntRange and ByteRange are treated alike wherever a rule is applied; their limits are printed as
// whole numbers, those of RealRange as reals.
enum class Check : std::uint8_t { None, IntRange, ByteRange, RealRange, NotNegative, Positive, ZeroOne, LineWeight,
                                  Block, TextStyle, Linetype, Color, JogAngle };
// Both limits are inclusive. They are read for the range checks and the jog angle; the other kinds
// leave them 0.
struct Rule {
  Check check;
  double lo;
  double hi;
};

constexpr double kMaxDouble = 1.7976931348623157e308;
// The smallest normal double. As the lower limit of DIMALTF it shuts out zero, negative and
// denormal factors.
constexpr double kMinNormal = 2.2250738585072014e-308;

// The one place that holds the limits for both audit and qedimCheckNumber. A variable missing here
// gets None, which means that neither of them checks it.
Rule ruleOf(int index) {
  using namespace QeDimVar;
  switch (index) {
    case kDIMADEC: case kDIMALTD: case kDIMALTTD: case kDIMDEC: case kDIMTDEC: return {Check::IntRange, 0, 8};
    case kDIMALTTZ: case kDIMALTZ: case kDIMTZIN: case kDIMZIN: return {Check::ByteRange, 0, 15};
    case kDIMALTU: return {Check::IntRange, 1, 8};
    case kDIMALTF: return {Check::RealRange, kMinNormal, kMaxDouble};
    case kDIMALTRND: case kDIMASZ: case kDIMDLE: return {Check::RealRange, 0, kMaxDouble};
    case kDIMATFIT: return {Check::IntRange, 0, 3};
    case kDIMAUNIT: case kDIMJUST: case kDIMTAD: return {Check::IntRange, 0, 4};
    case kDIMAZIN: return {Check::IntRange, 0, 3};
    case kDIMBLK: case kDIMBLK1: case kDIMBLK2: case kDIMLDRBLK: return {Check::Block, 0, 0};
    case kDIMCLRD: case kDIMCLRE: case kDIMCLRT: return {Check::Color, 0, 0};
    case kDIMDLI: case kDIMEXE: case kDIMEXO: case kDIMRND: case kDIMSCALE: case kDIMTSZ:
      return {Check::NotNegative, 0, 0};
    case kDIMFRAC: case kDIMTMOVE: case kDIMTFILL: case kDIMARCSYM: return {Check::IntRange, 0, 2};
    case kDIMLUNIT: return {Check::IntRange, 1, 6};
    case kDIMLWD: case kDIMLWE: return {Check::LineWeight, 0, 0};
    case kDIMTFAC: case kDIMTXT: return {Check::Positive, 0, 0};
    case kDIMTOLJ: return {Check::ByteRange, 0, 2};
    case kDIMTXSTY: return {Check::TextStyle, 0, 0};
    case kDIMFXLON: case kDIMTXTDIRECTION: return {Check::ZeroOne, 0, 0};
    // The limits are 5 and 90 degrees in radians; both users widen them slightly, so that an angle
    // converted from exactly 5 degrees is not refused for rounding.
    case kDIMJOGANG: return {Check::JogAngle, 0.08726646259971647, 1.5707963267948966};
    case kDIMLTYPE: case kDIMLTEX1: case kDIMLTEX2: return {Check::Linetype, 0, 0};
    default: return {Check::None, 0, 0};
  }
}

// "DIMTXT" -> "Dimtxt".
QeString auditName(const char16_t* name) {
  // The zero fill and the stop at 31 characters together guarantee a terminator; a longer name
  // would be cut.
  char16_t buffer[32] = {};
  for (int i = 0; name[i] && i < 31; ++i)
    buffer[i] = (i > 0 && name[i] >= u'A' && name[i] <= u'Z') ? static_cast<char16_t>(name[i] - u'A' + u'a') : name[i];
  return QeString(buffer);
}

// A checker of one variable of any kind: the texts of the owner and the
// variable, and the report of one failed check.
class Checker : public QeSysvarAuditRecord {
public:
  Checker(QeDbDatabase* db, const QeString& name, QeAuditInfo* info, const QeDbObject* owner)
      : QeSysvarAuditRecord(db, name, info, owner) {}
  // A true result asks the caller to write the replacement value, as with report.
  bool fail(const QeString& validation, const QeString& defaultText) { return report(validation, defaultText); }
  QeString msg(int code) const { return qedbFormatMessage(m_database, code); }
  const QeString& ownerText() const { return m_ownerText; }
  const QeString& variableText() const { return m_variableText; }
  QeAuditInfo* info() const { return m_info; }
};

bool blockIsValid(QeDbDatabase* db, const QeDbObjectId& id) {
  // A null id is valid: it means that no block is named.
  if (id.isNull()) return true;
  // Without a database the id is judged against its own; with one, a block from another drawing
  // fails the owner test at the end.
  QeDbDatabase* owner = db ? db : id.database();
  if (!owner) return false;
  QeDbObjectPtr object;
  try {
    // An error status and an exception both make the id invalid, so a broken reference becomes an
    // audit report instead of ending the audit.
    if (id.openObject(object, QeDb::kForRead) != 0 || !object) return false;
  } catch (const QeError&) {
    return false;
  }
  return QeDbBlockTableRecord::cast(object.get()) && object->ownerId() == owner->blockTableId();
}

}  // namespace

// Walks all variables and handles each on its own: a bad value is reported, then replaced only if
// the audit is fixing. Nothing is returned; the counts are kept in the audit info.
void QeDimensionInfo::audit(QeAuditInfo* info, QeDbDatabase* database, const QeDbObject* owner) {
  if (!info) return;
  // Without a database the imperial defaults serve as replacements.
  const bool metric = database && database->getMEASUREMENT() != 0;
  const QeDimVar::Info* rows = QeDimVar::table();
  for (int index = 0; index < QeDimVar::kCount; ++index) {
    const Rule rule = ruleOf(index);
    if (rule.check == Check::None) continue;
    const QeDimVar::Info& row = rows[index];
    const double def = metric ? row.metricDefault : row.imperialDefault;
    const double value = numberAt(index);
    Checker c(database, auditName(row.name), info, owner);
    QeDbDatabase* db = database;
    switch (rule.check) {
      case Check::IntRange:
      case Check::ByteRange:
        // A good value leaves the switch here. The test asks for what is valid, not for what is
        // wrong, so a value that compares with nothing ends up as a failure.
        if (value >= rule.lo && value <= rule.hi) break;
        if (c.fail(qedbFormatMessage(db, 492, static_cast<int>(rule.lo), static_cast<int>(rule.hi)),
                   qedbFormatMessage(db, 503, static_cast<int>(def))))
          setNumberAt(index, def);
        break;
      case Check::RealRange:
        if (value >= rule.lo && value <= rule.hi) break;
        if (c.fail(qedbFormatMessage(db, 493, rule.lo, rule.hi), qedbFormatMessage(db, 502, def)))
          setNumberAt(index, def);
        break;
      case Check::JogAngle:
        // Widened by 1e-10 radians either way. A bad angle is reported and
        // repaired like any other variable: raising here would end the whole
        // header audit on one value read from a file.
        if (value >= rule.lo - 1e-10 && value <= rule.hi + 1e-10) break;
        // The message shows the exact limits, not the widened ones used for the test.
        if (c.fail(qedbFormatMessage(db, 493, rule.lo, rule.hi), qedbFormatMessage(db, 502, def)))
          setNumberAt(index, def);
        break;
      case Check::NotNegative:
        if (value >= 0.0) break;
        if (c.fail(c.msg(489), qedbFormatMessage(db, 502, def))) setNumberAt(index, def);
        break;
      case Check::Positive:
        if (value > 0.0) break;
        if (c.fail(c.msg(488), qedbFormatMessage(db, 502, def))) setNumberAt(index, def);
        break;
      case Check::ZeroOne: {
        // A flag may hold any byte.
        if (value <= 1.0) break;
        if (c.fail(c.msg(497), c.msg(def != 0.0 ? 512 : 511))) setNumberAt(index, def);
        break;
      }
      case Check::LineWeight:
        // qedbCheckLineweight signals a bad weight by throwing. The exception is caught here so
        // that it becomes a report and the loop goes on.
        try {
          qedbCheckLineweight(c.variableText(), static_cast<int>(value));
        } catch (const QeError&) {
          // The replacement is -2 and not the table's default; the text and the stored value must
          // name the same number.
          if (c.fail(c.msg(497), qedbFormatMessage(db, 503, -2))) setNumberAt(index, -2);
        }
        break;
      case Check::Block:
        // Falls through to the report only if the block cannot be opened or is not in the block
        // table; the repair clears the reference.
        if (blockIsValid(db, idAt(index))) break;
        if (c.fail(c.msg(497), c.msg(513))) setIdAt(index, QeDbObjectId());
        break;
      case Check::TextStyle: {
        const QeDbObjectId styleId = idAt(index);
        // A null style is left alone, and without a database there is nothing to check it against
        // or replace it with.
        if (styleId.isNull() || !db) break;
        QeString openError;
        const int result = qedbCheckHeaderId(db, QeDbHeaderRule::kTextStyle, styleId, &openError);
        if (result == 0) break;
        // If opening the style failed with a text of its own, that text is shown; otherwise the
        // result code selects the message.
        if (c.fail(openError.isEmpty() ? c.msg(result) : openError, QeString(u"Standard")))
          setIdAt(index, qedbStandardTextStyleId(db));
        break;
      }
      case Check::Linetype: {
        const QeDbObjectId linetypeId = idAt(index);
        if (linetypeId.isNull() || !db) break;
        if (qedbCheckHeaderId(db, QeDbHeaderRule::kLinetype, linetypeId) == 0) break;
        // The replacement is the ByLayer linetype of the same database, so the repaired id cannot
        // point into another drawing.
        if (c.fail(c.msg(497), QeString(u"ByLayer"))) setIdAt(index, db->byLayerLinetypeId());
        break;
      }
      case Check::Color: {
        const QeCmColor col = colorAt(index);
        // Only index colors are judged; an index of 257 or more is bad, while colors given in
        // another way pass.
        if (!col.isByAci() || col.colorIndex() <= 256) break;
        // This case prints two lines, so it does not use fail and must count the error and the fix
        // itself.
        info->addErrorsFound(1);
        info->printError(QeString(), qedbFormatMessage(db, 521, static_cast<int>(col.colorIndex())), c.msg(523),
                         c.msg(548));
        if (info->isFixing()) {
          info->addErrorsFixed(1);
          setColorAt(index, QeCmColor(QeCm::kByLayer));
        }
        // The second line names the owner and the variable the bad color was found in; it is
        // printed whether or not the color was replaced.
        info->printError(c.ownerText(), c.variableText(), QeString(), QeString());
        break;
      }
      default:
        break;
    }
  }
}

QeString qedimDisplayName(int index) {
  // The bounds test protects the table access and makes a bad index an empty name.
  if (index < 0 || index >= QeDimVar::kCount) return QeString();
  return auditName(QeDimVar::table()[index].name);
}

// Applies the audit's rules to a single number and throws on the first violation. givenName, if
// not empty, replaces the display name in the error.
void qedimCheckNumber(int index, double value, const QeString& givenName) {
  const Rule rule = ruleOf(index);
  const QeString name = givenName.isEmpty() ? qedimDisplayName(index) : givenName;
  switch (rule.check) {
    case Check::IntRange:
    case Check::ByteRange:
      if (value < rule.lo || value > rule.hi)
        throw QeError_InvalidSysvarValue(name, static_cast<int>(rule.lo), static_cast<int>(rule.hi));
      break;
    case Check::RealRange:
      // A NaN compares with nothing and passes.
      if (value < rule.lo || value > rule.hi) throw QeError_InvalidSysvarValue(name, rule.lo, rule.hi);
      break;
    case Check::JogAngle:
      if (value < rule.lo - 1e-10 || value > rule.hi + 1e-10)
        throw QeError_InvalidSysvarValue(name, rule.lo, rule.hi);
      break;
    case Check::NotNegative:
      if (value < 0.0) throw QeError_InvalidSysvarValue(name);
      break;
    case Check::Positive:
      if (value <= 0.0) throw QeError_InvalidSysvarValue(name);
      break;
    case Check::ZeroOne:
      // Stricter than the audit, which lets any value up to 1 pass: here 0.5 or -1 is refused.
      if (value != 0.0 && value != 1.0) throw QeError_InvalidSysvarValue(name, 0, 1);
      break;
    case Check::LineWeight:
      // The exception raised by the lineweight check itself goes on to the caller.
      qedbCheckLineweight(name, static_cast<int>(value));
      break;
    // Blocks, styles, linetypes and colors cannot be judged from a number, so they pass here.
    default:
      break;
  }
}
