// The database's dimension variables: typed accessors, access by group code
// and by name, DIMFIT/DIMUNIT and the audit.

#include <cstdint>
#include <functional>

#include "database/core/QeDbArrowheads.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDatabaseImpl.h"
#include "database/core/QeDbDatabaseReactor.h"
#include "database/core/QeDbFiler.h"
#include "database/core/QeDbUndoFiler.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/core/QeDbSysVarChecks.h"
#include "database/core/QeSysVarConverters.h"
#include "database/core/QeResBuf.h"
#include "database/core/QeSysVarInfo.h"
#include "kernel/QeRuntime.h"

namespace {

void fireEvent(QeDbDatabase* db, bool willChange, const QeString& name) {
  QeRxObjectPtr holder;
  QeRxEventImpl* events = qedbEventServiceImpl(holder);
  if (!events) return;
  if (willChange)
    events->fireSysVarWillChange(db, name);
  else
    events->fireSysVarChanged(db, name);
}

// The undo operand of one variable, of its own kind (opcode 274 + index).
// A flag's byte: the undo filer keeps it whole.
void writeOperand(QeDbDwgFiler* f, QeBoolByte v) { f->wrBoolByte(v.byte()); }
void writeOperand(QeDbDwgFiler* f, std::int16_t v) { f->wrInt16(v); }
void writeOperand(QeDbDwgFiler* f, std::uint8_t v) { f->wrInt8(static_cast<std::int8_t>(v)); }
void writeOperand(QeDbDwgFiler* f, std::int32_t v) { f->wrInt32(v); }
void writeOperand(QeDbDwgFiler* f, double v) { f->wrDouble(v); }
void writeOperand(QeDbDwgFiler* f, const QeString& v) { f->wrString(v); }
void writeOperand(QeDbDwgFiler* f, const QeCmColor& v) { v.dwgOut(f); }
void writeOperand(QeDbDwgFiler* f, const QeDbObjectId& v) { f->wrHardPointerId(v); }

void readOperand(QeDbDwgFiler* f, QeBoolByte& v) { v = f->rdBoolByte(); }
void readOperand(QeDbDwgFiler* f, std::int16_t& v) { v = f->rdInt16(); }
void readOperand(QeDbDwgFiler* f, std::uint8_t& v) { v = static_cast<std::uint8_t>(f->rdInt8()); }
void readOperand(QeDbDwgFiler* f, std::int32_t& v) { v = f->rdInt32(); }
void readOperand(QeDbDwgFiler* f, double& v) { v = f->rdDouble(); }
void readOperand(QeDbDwgFiler* f, QeString& v) { v = f->rdString(); }
void readOperand(QeDbDwgFiler* f, QeCmColor& v) { v.dwgIn(f); }
void readOperand(QeDbDwgFiler* f, QeDbObjectId& v) { v = f->rdHardPointerId(); }

template <class T>
bool sameValue(const T& stored, const T& value) {
  return stored == value;
}

// One change of a variable (checks done by the caller): nothing when the
// value is the stored one; else the write check and the undo record with
// the old value, then the reactors and the event service around the store.
template <class T>
void change(QeDbDatabase* db, int index, T& field, const T& value) {
  if (sameValue(field, value)) return;
  const QeString name(QeDimVar::table()[index].name);
  db->checkOpenForWrite(false, true);
  if (QeDbUndoFiler* filer = db->undoFiler()) {
    filer->wrClass(QeDbDatabase::desc());
    filer->wrInt16(static_cast<std::int16_t>(274 + index));
    writeOperand(filer, field);
  }
  qedbFireHeaderSysVarWillChange(db, name);
  qedbFireVariableNotification(db, qedbDimWillChangeOp(index));
  fireEvent(db, true, name);
  field = value;
  qedbFireHeaderSysVarChanged(db, name);
  qedbFireVariableNotification(db, qedbDimChangedOp(index));
  fireEvent(db, false, name);
}

// The name a refused value carries: "dimadec".
QeString errorName(int index) {
  QeString name(QeDimVar::table()[index].name);
  name.toLowerInPlace();
  return name;
}

template <class T>
void checkValue(QeDbDatabase* db, int index, const T& value) {
  if constexpr (std::is_same_v<T, QeCmColor> || std::is_same_v<T, QeString>) {
    return;
  } else if constexpr (std::is_same_v<T, QeDbObjectId>) {
    if (value.isNull()) return;
    QeDbObjectId tableId;
    switch (index) {
      case QeDimVar::kDIMBLK:
      case QeDimVar::kDIMBLK1:
      case QeDimVar::kDIMBLK2:
      case QeDimVar::kDIMLDRBLK:
        tableId = db->blockTableId();
        break;
      case QeDimVar::kDIMTXSTY:
        tableId = db->textStyleTableId();
        break;
      default:
        tableId = db->linetypeTableId();
        break;
    }
    qedbCheckTableRecordId(errorName(index), db, value, tableId, true);
  } else {
    qedimCheckNumber(index, static_cast<double>(value), errorName(index));
  }
}

}  // namespace

QeDimensionInfo& QeDbDatabase::dimInfo() { return *m_pDbImpl; }
const QeDimensionInfo& QeDbDatabase::dimInfo() const { return *m_pDbImpl; }

#define QEDIM_DEFINE_ACCESSORS(NAME, CODE, KIND, IMP, MET)                                 \
  QeDimVarType::KIND QeDbDatabase::get##NAME() const { return m_pDbImpl->m_##NAME; }       \
  void QeDbDatabase::set##NAME(const QeDimVarType::KIND& value) {                          \
    if (!isBeingUndone()) checkValue(this, QeDimVar::k##NAME, value);                       \
    change<QeDimVarType::KIND>(this, QeDimVar::k##NAME, m_pDbImpl->m_##NAME, value);       \
  }
QEDIM_VARIABLES(QEDIM_DEFINE_ACCESSORS)
#undef QEDIM_DEFINE_ACCESSORS

QeResBufPtr QeDbDatabase::dimensionVariable(int groupCode) const { return m_pDbImpl->getByGroupCode(groupCode); }

void QeDbDatabase::setDimensionVariable(int groupCode, const QeResBuf* value) {
  if (!value) throw QeError_InvalidResBuf();
  const QeDimVar::Info* row = QeDimVar::byGroupCode(groupCode);
  if (!row) {
    // Legacy arrowhead names and unknown codes go straight to the block.
    m_pDbImpl->setByGroupCode(groupCode, value, this);
    return;
  }
  const int index = static_cast<int>(row - QeDimVar::table());
  // A boolean item is checked on its byte: a stored 2 is refused, not read as true.
  if (row->kind == QeDimVar::Kind::Flag && groupCodeValueType(value->restype()) == DxfValueType::Bool)
    qedimCheckNumber(index, value->getBoolByte(), errorName(index));
  // Read into a scratch block first: a refused value changes nothing.
  QeDimensionInfo scratch(*m_pDbImpl);
  scratch.setByGroupCode(groupCode, value, this);
  if (row->kind != QeDimVar::Kind::Text && row->kind != QeDimVar::Kind::Id && row->kind != QeDimVar::Kind::Color)
    qedimCheckNumber(index, scratch.numberAt(index), errorName(index));
  switch (index) {
#define QEDIM_X_COPY(NAME, CODE, KIND, IMP, MET) \
  case QeDimVar::k##NAME:                        \
    change(this, index, m_pDbImpl->m_##NAME, scratch.m_##NAME); \
    break;
    QEDIM_VARIABLES(QEDIM_X_COPY)
#undef QEDIM_X_COPY
    default:
      break;
  }
}

// Undo of one variable (opcodes 274..351): the old value back through the
// change, which records the value it replaces for redo. No range check: the
// value was the variable's before.
void qedbRestoreDimensionVariable(QeDbDatabase* db, QeDbDwgFiler* filer, int opcode) {
  QeDbDatabaseImpl* impl = QeDbDatabase::getImpl(db);
  switch (opcode - 274) {
#define QEDIM_X_RESTORE(NAME, CODE, KIND, IMP, MET) \
  case QeDimVar::k##NAME: {                         \
    QeDimVarType::KIND value{};                     \
    readOperand(filer, value);                      \
    change(db, QeDimVar::k##NAME, impl->m_##NAME, value); \
    break;                                          \
  }
    QEDIM_VARIABLES(QEDIM_X_RESTORE)
#undef QEDIM_X_RESTORE
    default:
      break;
  }
}

// A reader's value for one variable, through that variable's setter: the
// value is put into a scratch block (the block's own conversion of kind)
// and taken from there by the typed setter, so checks and notifications are
// those of any other change.
namespace {
void setFromScratch(QeDbDatabase* db, int index, const QeDimensionInfo& scratch) {
  switch (index) {
#define QEDIM_X_SET(NAME, CODE, KIND, IMP, MET) \
  case QeDimVar::k##NAME:                       \
    db->set##NAME(scratch.m_##NAME);            \
    break;
    QEDIM_VARIABLES(QEDIM_X_SET)
#undef QEDIM_X_SET
    default:
      break;
  }
}

template <class Fill>
void setThroughScratch(QeDbDatabase* db, int index, Fill fill) {
  if (!db || index < 0 || index >= QeDimVar::kCount) return;
  QeDimensionInfo scratch(QeDbDatabase::getImpl(db)->dimInfo());
  if (!fill(scratch)) throw QeError_InvalidSysvarValue(errorName(index));
  setFromScratch(db, index, scratch);
}
}  // namespace

void qedbSetDimVarNumber(QeDbDatabase* db, int index, double value) {
  // Checked before the block narrows it to the variable's kind.
  if (index >= 0 && index < QeDimVar::kCount) {
    qedimCheckNumber(index, value, errorName(index));
    // A file's integer sets a flag when it is not 0: the flag reads 1.
    if (QeDimVar::table()[index].kind == QeDimVar::Kind::Flag) value = value != 0.0 ? 1.0 : 0.0;
  }
  setThroughScratch(db, index, [&](QeDimensionInfo& s) { return s.setNumberAt(index, value); });
}
void qedbSetDimVarText(QeDbDatabase* db, int index, const QeString& value) {
  setThroughScratch(db, index, [&](QeDimensionInfo& s) { return s.setTextAt(index, value); });
}
void qedbSetDimVarColor(QeDbDatabase* db, int index, const QeCmColor& value) {
  setThroughScratch(db, index, [&](QeDimensionInfo& s) { return s.setColorAt(index, value); });
}
void qedbSetDimVarId(QeDbDatabase* db, int index, const QeDbObjectId& value) {
  setThroughScratch(db, index, [&](QeDimensionInfo& s) { return s.setIdAt(index, value); });
}

std::int16_t QeDbDatabase::getDIMFIT() const { return m_pDbImpl->dimfit(); }
std::int16_t QeDbDatabase::getDIMUNIT() const { return m_pDbImpl->dimunit(); }

void QeDbDatabase::setDIMFIT(std::int16_t value) {
  QeDimensionInfo derived(*m_pDbImpl);
  derived.setDimfit(value);
  setDIMATFIT(derived.m_DIMATFIT);
  setDIMTMOVE(derived.m_DIMTMOVE);
}

void QeDbDatabase::setDIMUNIT(std::int16_t value) {
  QeDimensionInfo derived(*m_pDbImpl);
  derived.setDimunit(value);
  setDIMLUNIT(derived.m_DIMLUNIT);
  setDIMFRAC(derived.m_DIMFRAC);
}

void QeDbDatabase::auditDimensionVariables(QeAuditInfo* info) { m_pDbImpl->QeDimensionInfo::audit(info, this, nullptr); }

// By name: each dimension variable in its stored form (booleans as 290,
// bytes as 280, ids by handle, colours whole), with the conversion that
// gives the shown form; set through its group code.
namespace {
QeResBufPtr dimStored(QeDimVar::Kind, bool angle, double v) {
  return QeResBuf::newDouble(angle ? QeResBufCode::kOrientation : QeResBufCode::kDouble, v);
}
QeResBufPtr dimStored(QeDimVar::Kind, bool, QeBoolByte v) {
  QeResBufPtr rb = QeResBuf::newWithRestype(290);
  rb->setBoolByte(v.byte());
  return rb;
}
QeResBufPtr dimStored(QeDimVar::Kind, bool, std::uint8_t v) {
  QeResBufPtr rb = QeResBuf::newWithRestype(280);
  rb->setInt8(static_cast<std::int8_t>(v));
  return rb;
}
QeResBufPtr dimStored(QeDimVar::Kind, bool, std::int16_t v) { return QeResBuf::newInt16(QeResBufCode::kInt16, v); }
QeResBufPtr dimStored(QeDimVar::Kind, bool, std::int32_t v) {
  return QeResBuf::newInt16(QeResBufCode::kInt16, static_cast<std::int16_t>(v));
}
QeResBufPtr dimStored(QeDimVar::Kind, bool, const QeString& v) { return QeResBuf::newString(QeResBufCode::kString, v); }
QeResBufPtr dimStored(QeDimVar::Kind, bool, const QeCmColor& v) {
  QeResBufPtr rb = QeResBuf::newWithRestype(QeResBufCode::kColor);
  rb->setColor(v);
  return rb;
}
QeResBufPtr dimStored(QeDimVar::Kind, bool, const QeDbObjectId& v) {
  QeResBufPtr rb = QeResBuf::newWithRestype(330);
  rb->setObjectId(v);
  return rb;
}

constexpr bool isName(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

QeSysVarInfo::ConvertFn dimConversion(QeDimVar::Kind kind, const char* name) {
  switch (kind) {
    case QeDimVar::Kind::Flag: return &qedbConvertBool;
    case QeDimVar::Kind::Byte: return &qedbConvertInt8;
    case QeDimVar::Kind::Color: return &qedbConvertColor;
    case QeDimVar::Kind::Int:
      if (isName(name, "DIMDSEP")) return &qedbConvertDimSeparator;
      return nullptr;
    case QeDimVar::Kind::Id:
      if (isName(name, "DIMTXSTY")) return &qedbConvertTextStyleName;
      if (isName(name, "DIMLTYPE") || isName(name, "DIMLTEX1") || isName(name, "DIMLTEX2"))
        return &qedbConvertLinetypeName;
      return &qedbConvertBlockName;
    default: return nullptr;
  }
}

// A callback reads each kind from its own codes, as the header's do; file
// data takes the lenient path of setDimensionVariable. A value the variable
// cannot hold is refused, not narrowed or made ByBlock, and a text is no id:
// read as a handle, a name that is no hexadecimal number would set null.
void qedimCheckCallbackItem(QeDbDatabase* db, int code, const QeResBuf* value) {
  if (!value) throw QeError_InvalidResBuf();
  const QeDimVar::Info* row = QeDimVar::byGroupCode(code);
  if (!row) return;
  const int index = static_cast<int>(row - QeDimVar::table());
  const DxfValueType type = groupCodeValueType(value->restype());
  switch (row->kind) {
    case QeDimVar::Kind::Flag:
      if (type != DxfValueType::Bool && type != DxfValueType::Int16) throw QeError_InvalidResBuf();
      return;
    case QeDimVar::Kind::Int:
    case QeDimVar::Kind::Byte:
    case QeDimVar::Kind::LineWeight: {
      std::int64_t v = 0;
      if (type == DxfValueType::Int8 || type == DxfValueType::Int16)
        v = value->getInt16();
      else if (type == DxfValueType::Int32 && groupCodeValueType(row->groupCode) == DxfValueType::Int32)
        v = value->getInt32();  // a variable whose own code is 32-bit
      else
        throw QeError_InvalidResBuf();
      const bool byte = row->kind == QeDimVar::Kind::Byte;
      if (v < (byte ? 0 : INT16_MIN) || v > (byte ? 255 : INT16_MAX))
        throw QeError_InvalidSysvarValue(errorName(index));
      return;
    }
    case QeDimVar::Kind::Color:
      if (type == DxfValueType::Int16 && (value->getInt16() < 0 || value->getInt16() > 257))
        throw QeError_InvalidSysvarValue(errorName(index));
      return;
    case QeDimVar::Kind::Id:
      if (type == DxfValueType::String || type == DxfValueType::Name) throw QeError_InvalidResBuf();
      checkValue(db, index, value->getObjectId(db));
      return;
    default:
      return;
  }
}

template <int Code>
void dimSysVarSet(QeDbDatabase* db, const QeResBuf* value) {
  if (!db) return;
  qedimCheckCallbackItem(db, Code, value);
  db->setDimensionVariable(Code, value);
}

#define QEDIM_BYNAME_GET(NAME, CODE, KIND, IMP, MET)                                         \
  QeResBufPtr dimSysVarGet_##NAME(const QeDbDatabase* db) {                                \
    if (!db) return QeResBufPtr();                                                         \
    return dimStored(QeDimVar::Kind::KIND, isName(#NAME, "DIMJOGANG"), db->get##NAME());   \
  }
QEDIM_VARIABLES(QEDIM_BYNAME_GET)
#undef QEDIM_BYNAME_GET

}  // namespace

// As the header entries: static, no object per variable at start-up.
void qedbRegisterDimSysVars() {
  static const QeSysVarRow kRows[] = {
#define QEDIM_BYNAME_ROW(NAME, CODE, KIND, IMP, MET) \
  {u"" #NAME, &dimSysVarGet_##NAME, &dimSysVarSet<CODE>, dimConversion(QeDimVar::Kind::KIND, #NAME)},
      QEDIM_VARIABLES(QEDIM_BYNAME_ROW)
#undef QEDIM_BYNAME_ROW
  };
  static QeStaticRxObject<QeSysVarInfo> entries[std::size(kRows)];
  qedbRegisterSysVarRows(kRows, entries, std::size(kRows));
  // By name DIMADEC also takes -1, which stands for the current DIMDEC.
  QeSmartPtr<QeSysVarInfo> dimadec = qedbSysVarInfo(QeString(u"DIMADEC"));
  if (!dimadec) throw QeError(eQeNotThatKindOfClass);
  dimadec->setFn = &qedbSysVarSetDIMADECChecked;
}

void qedbSysVarSetDIMADECChecked(QeDbDatabase* db, const QeResBuf* value) {
  if (!db) return;
  if (!value) throw QeError_InvalidResBuf();
  std::int16_t v = value->getInt16();
  if (v < -1 || v > 8) throw QeError_InvalidSysvarValue(QeString(u"dimadec"), -1, 8);
  if (v == -1) v = static_cast<std::int16_t>(db->getDIMDEC());
  db->setDIMADEC(v);
}
