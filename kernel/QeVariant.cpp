/*
 * Stores one value of a changing kind in a variant's inline buffer and keeps its construction and
 * destruction matched to the kind code. typeOps maps a code to a shared, stateless handler;
 * setVarType uses it to destroy the old value and construct an empty new one, after which a setter
 * writes into the live storage. Getters check the code before reading, and copy sends another
 * variant's value back through the setters. Code and buffer must change together, so the setters
 * here call setVarType before they write.
 */
#include "kernel/QeVariant.h"

#include <cstring>

static_assert(sizeof(QeString) <= 8 && sizeof(QeAnsiString) <= 8 && sizeof(QeRxObjectPtr) <= 8,
              "variant values are held in 8-byte words");
static_assert(sizeof(QeStringArray) <= 8, "arrays are held by their element pointer");

namespace
{

// Handlers hold no state, so one object serves all variants; setVarType compares their addresses
// to tell whether a change of kind needs the old value destroyed.
const QeVariant::_void_factory s_voidFactory;
const QeVariant::_obj_factory<QeString> s_stringFactory;
const QeVariant::_mem_factory<bool> s_boolFactory;
const QeVariant::_mem_factory<signed char> s_int8Factory;
const QeVariant::_mem_factory<int16_t> s_int16Factory;
const QeVariant::_mem_factory<int32_t> s_int32Factory;
// Also the handler of every pointer kind.
const QeVariant::_mem_factory<int64_t> s_int64Factory;
const QeVariant::_mem_factory<double> s_doubleFactory;
const QeVariant::_obj_factory<QeAnsiString> s_ansiFactory;
const QeVariant::_obj_factory<QeRxObjectPtr> s_objectFactory;

const QeVariant::_obj_factory<QeStringArray> s_stringArrayFactory;
const QeVariant::_obj_factory<QeBoolArray> s_boolArrayFactory;
const QeVariant::_obj_factory<QeInt8Array> s_int8ArrayFactory;
const QeVariant::_obj_factory<QeInt16Array> s_int16ArrayFactory;
const QeVariant::_obj_factory<QeInt32Array> s_int32ArrayFactory;
const QeVariant::_obj_factory<QeInt64Array> s_int64ArrayFactory;
const QeVariant::_obj_factory<QeDoubleArray> s_doubleArrayFactory;
const QeVariant::_obj_factory<QeAnsiStringArray> s_ansiArrayFactory;
const QeVariant::_obj_factory<QeRxObjectPtrArray> s_objectArrayFactory;

// Indexed directly by kind code, so the order must follow the Type enum: code 7, kDouble, must
// find s_doubleFactory in slot 7.
const QeVariant::TypeFactory* const s_baseFactories[] = {
    &s_voidFactory,  &s_stringFactory, &s_boolFactory,   &s_int8Factory, &s_int16Factory,
    &s_int32Factory, &s_int64Factory,  &s_doubleFactory, &s_ansiFactory, &s_objectFactory,
};

// Indexed by the base kind left after the flag bits are masked off. Slot 0 only keeps the
// numbering aligned, since typeOps rejects an array of kVoid before looking here.
const QeVariant::TypeFactory* const s_arrayFactories[] = {
    nullptr,
    &s_stringArrayFactory,
    &s_boolArrayFactory,
    &s_int8ArrayFactory,
    &s_int16ArrayFactory,
    &s_int32ArrayFactory,
    &s_int64ArrayFactory,
    &s_doubleArrayFactory,
    &s_ansiArrayFactory,
    &s_objectArrayFactory,
};

} // namespace

// Splits a code into a base kind in the low six bits and two flag bits. 0x85 has base 5 and
// kArray, giving the int32 array handler; 0x45 and 0xC5 carry kByRef and give the int64 handler,
// since only an address is stored; 0x40 has base 0 and gives null.
const QeVariant::TypeFactory* QeVariant::typeOps(int type)
{
  if (type < 0 || type > 0xFF)
    return nullptr;
  if (type < kNextType)
    return s_baseFactories[type];
  int base = type & 0x3F;
  if (base < kString || base >= kNextType)
    return nullptr;
  switch (type & (kArray | kByRef))
  {
  case kArray:
    return s_arrayFactories[base];
  case kByRef:
  case kByRef | kArray:
    return &s_int64Factory;
  default:
    return nullptr;
  }
}

QeVariant::~QeVariant()
{
  // Derived kinds are destroyed by the derived destructor first.
  const TypeFactory* pOps = typeOps(m_type);
  // A derived kind's code has no handler here, so its storage is left alone.
  if (pOps && pOps != &s_voidFactory)
    pOps->destroy(m_data);
  m_type = kVoid;
}

// The new code is looked up before anything is touched, so an unknown kind raises with the old
// value intact. Kinds sharing a handler keep their content: going from a pointer kind to kInt64
// leaves the address bits in place, and setting kString on a string keeps its text.
void QeVariant::setVarType(int newType, int& type, void* pData)
{
  const TypeFactory* pNew = typeOps(newType);
  if (!pNew)
    throw QeError_InvalidVariantType();
  const TypeFactory* pOld = typeOps(type);
  if (pOld != pNew)
  {
    if (pOld)
      pOld->destroy(pData);
    pNew->construct(pData);
  }
  type = newType;
}

QeVariant& QeVariant::setString(const QeString& value)
{
  // The argument may live inside the value being replaced.
  QeString keep(value);
  setVarType(kString, m_type, m_data);
  // Assignment needs a live object on its left, which setVarType has just constructed or left in
  // place.
  storage<QeString>() = keep;
  return *this;
}

QeVariant& QeVariant::setAnsiString(const QeAnsiString& value)
{
  // The argument may be an element of the array this variant holds, which setVarType destroys
  // before the assignment runs.
  QeAnsiString keep(value);
  setVarType(kAnsiString, m_type, m_data);
  storage<QeAnsiString>() = keep;
  return *this;
}

QeVariant& QeVariant::setBool(bool value)
{
  setVarType(kBool, m_type, m_data);
  std::memcpy(m_data, &value, sizeof value);
  return *this;
}

QeVariant& QeVariant::setInt8(signed char value)
{
  setVarType(kInt8, m_type, m_data);
  // Only the value's own bytes are written; the rest of the word stays zero from construct, which
  // the wider integer getters rely on. After setInt8(-1), getInt32 reads 255 on a little-endian
  // machine.
  std::memcpy(m_data, &value, sizeof value);
  return *this;
}

QeVariant& QeVariant::setInt16(int16_t value)
{
  setVarType(kInt16, m_type, m_data);
  std::memcpy(m_data, &value, sizeof value);
  return *this;
}

QeVariant& QeVariant::setInt32(int32_t value)
{
  setVarType(kInt32, m_type, m_data);
  std::memcpy(m_data, &value, sizeof value);
  return *this;
}

QeVariant& QeVariant::setInt64(int64_t value)
{
  setVarType(kInt64, m_type, m_data);
  std::memcpy(m_data, &value, sizeof value);
  return *this;
}

QeVariant& QeVariant::setDouble(double value)
{
  setVarType(kDouble, m_type, m_data);
  std::memcpy(m_data, &value, sizeof value);
  return *this;
}

QeVariant& QeVariant::setRxObjectPtr(const QeRxObjectPtr& value)
{
  QeRxObjectPtr keep(value);
  setVarType(kRxObjectPtr, m_type, m_data);
  storage<QeRxObjectPtr>() = keep;
  return *this;
}

// TArray must be the type that the handler of `type` constructs, because the storage is
// reinterpreted without a check; the callers below pair them.
template <class TArray>
QeVariant& QeVariant::setArray(int type, const TArray& value)
{
  // Hold the source buffer before the current value goes.
  TArray keep(value);
  setVarType(type, m_type, m_data);
  storage<TArray>() = keep;
  return *this;
}

QeVariant& QeVariant::setStringArray(const QeStringArray& value) { return setArray(kArray | kString, value); }
QeVariant& QeVariant::setBoolArray(const QeBoolArray& value) { return setArray(kArray | kBool, value); }
QeVariant& QeVariant::setInt8Array(const QeInt8Array& value) { return setArray(kArray | kInt8, value); }
QeVariant& QeVariant::setInt16Array(const QeInt16Array& value) { return setArray(kArray | kInt16, value); }
QeVariant& QeVariant::setInt32Array(const QeInt32Array& value) { return setArray(kArray | kInt32, value); }
QeVariant& QeVariant::setInt64Array(const QeInt64Array& value) { return setArray(kArray | kInt64, value); }
QeVariant& QeVariant::setDoubleArray(const QeDoubleArray& value) { return setArray(kArray | kDouble, value); }
QeVariant& QeVariant::setAnsiStringArray(const QeAnsiStringArray& value)
{
  return setArray(kArray | kAnsiString, value);
}
QeVariant& QeVariant::setRxObjectPtrArray(const QeRxObjectPtrArray& value)
{
  return setArray(kArray | kRxObjectPtr, value);
}

// Stores the address only. The int64 handler destroys nothing, so the target is unaffected when
// the variant changes kind.
QeVariant& QeVariant::setPointer(int type, void* p)
{
  setVarType(type, m_type, m_data);
  std::memcpy(m_data, &p, sizeof p);
  return *this;
}

bool QeVariant::getBool() const
{
  if (m_type != kBool)
    throw QeError_InvalidVariantType();
  bool value;
  std::memcpy(&value, m_data, sizeof value);
  return value;
}

// The range test relies on the enum running from kBool up through the widening integers: an
// integer getter accepts its own width and narrower kinds, but no wider one, even if the value
// would fit.
signed char QeVariant::getInt8() const
{
  if (m_type < kBool || m_type > kInt8)
    throw QeError_InvalidVariantType();
  signed char value;
  std::memcpy(&value, m_data, sizeof value);
  return value;
}

int16_t QeVariant::getInt16() const
{
  if (m_type < kBool || m_type > kInt16)
    throw QeError_InvalidVariantType();
  int16_t value;
  std::memcpy(&value, m_data, sizeof value);
  return value;
}

int32_t QeVariant::getInt32() const
{
  if (m_type < kBool || m_type > kInt32)
    throw QeError_InvalidVariantType();
  int32_t value;
  std::memcpy(&value, m_data, sizeof value);
  return value;
}

// Pointer kinds share the int64 handler but have codes from 0x41 up, so the range test refuses
// them.
int64_t QeVariant::getInt64() const
{
  if (m_type < kBool || m_type > kInt64)
    throw QeError_InvalidVariantType();
  int64_t value;
  std::memcpy(&value, m_data, sizeof value);
  return value;
}

double QeVariant::getDouble() const
{
  if (m_type != kDouble)
    throw QeError_InvalidVariantType();
  double value;
  std::memcpy(&value, m_data, sizeof value);
  return value;
}

// The copy constructor enters here with m_type already kVoid, so there is no old value to destroy.
// Kinds that reach the default case raise before this variant is changed.
QeVariant& QeVariant::copy(const QeVariant& other)
{
  const int type = other.m_type;
  if (type == kVoid)
  {
    setVarType(kVoid, m_type, m_data);
    return *this;
  }
  // Copies the address, so both variants refer to the same target. A code with the kByRef bit but
  // no valid base kind fails the typeOps test and falls to the default case.
  if ((type & kByRef) && typeOps(type))
    return setPointer(type, other.storage<void*>());
  switch (type)
  {
  case kString: return setString(other.getString());
  case kBool: return setBool(other.getBool());
  case kInt8: return setInt8(other.getInt8());
  case kInt16: return setInt16(other.getInt16());
  case kInt32: return setInt32(other.getInt32());
  case kInt64: return setInt64(other.getInt64());
  case kDouble: return setDouble(other.getDouble());
  case kAnsiString: return setAnsiString(other.getAnsiString());
  case kRxObjectPtr: return setRxObjectPtr(other.getRxObjectPtr());
  case kArray | kString: return setStringArray(other.getStringArray());
  case kArray | kBool: return setBoolArray(other.getBoolArray());
  case kArray | kInt8: return setInt8Array(other.getInt8Array());
  case kArray | kInt16: return setInt16Array(other.getInt16Array());
  case kArray | kInt32: return setInt32Array(other.getInt32Array());
  case kArray | kInt64: return setInt64Array(other.getInt64Array());
  case kArray | kDouble: return setDoubleArray(other.getDoubleArray());
  case kArray | kAnsiString: return setAnsiStringArray(other.getAnsiStringArray());
  case kArray | kRxObjectPtr: return setRxObjectPtrArray(other.getRxObjectPtrArray());
  default: throw QeError_InvalidVariantType();
  }
}
