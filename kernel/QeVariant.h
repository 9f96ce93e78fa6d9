#pragma once

// Typed value of the engine: nothing, a string, an 8-bit string, a boolean,
// an integer, a double, an object pointer, an array of one of these, or a
// pointer to such a value or array. Each kind has a storage handler that
// constructs and destroys its value in place; derived variants add kinds of
// their own by overriding setVarType.

#include <cstddef>
#include <cstdint>

#include "kernel/QeAnsiString.h"
#include "kernel/QeArray.h"
#include "kernel/QeError.h"
#include "kernel/QeRxObject.h"
#include "kernel/QeString.h"

// A variant asked for a kind it does not hold: eQeInvalidResBuf.
class QeError_InvalidVariantType : public QeError
{
public:
  QeError_InvalidVariantType() : QeError(eQeInvalidResBuf) {}
};

using QeStringArray = QeArray<QeString, QeObjectsAllocator<QeString>>;
using QeBoolArray = QeArray<bool, QeMemoryAllocator<bool>>;
using QeInt8Array = QeArray<signed char, QeMemoryAllocator<signed char>>;
using QeInt16Array = QeArray<int16_t, QeMemoryAllocator<int16_t>>;
using QeInt32Array = QeArray<int32_t, QeMemoryAllocator<int32_t>>;
using QeInt64Array = QeArray<int64_t, QeMemoryAllocator<int64_t>>;
using QeDoubleArray = QeArray<double, QeMemoryAllocator<double>>;
using QeAnsiStringArray = QeArray<QeAnsiString, QeObjectsAllocator<QeAnsiString>>;
using QeRxObjectPtrArray = QeArray<QeRxObjectPtr, QeObjectsAllocator<QeRxObjectPtr>>;

class QeVariant
{
public:
  enum Type
  {
    kVoid = 0,
    kString = 1,
    kBool = 2,
    kInt8 = 3,
    kInt16 = 4,
    kInt32 = 5,
    kInt64 = 6,
    kDouble = 7,
    kAnsiString = 8,
    kRxObjectPtr = 9,
    // First kind free for derived variants.
    kNextType = 10,

    kByRef = 0x40,
    kArray = 0x80,
  };

  // Constructs and destroys the value of one kind in the value storage.
  class TypeFactory
  {
  public:
    virtual void construct(void* pData) const = 0;
    virtual void destroy(void* pData) const = 0;

  protected:
    ~TypeFactory() = default;
  };

  class _void_factory : public TypeFactory
  {
  public:
    void construct(void*) const override {}
    void destroy(void*) const override {}
  };

  // Plain values: the whole 8-byte word is zeroed so that wider integer
  // getters read narrower values zero-extended.
  template <class T>
  class _mem_factory : public TypeFactory
  {
  public:
    void construct(void* pData) const override { *static_cast<uint64_t*>(pData) = 0; }
    void destroy(void*) const override {}
  };

  template <class T>
  class _obj_factory : public TypeFactory
  {
  public:
    void construct(void* pData) const override { ::new (pData) T(); }
    void destroy(void* pData) const override { static_cast<T*>(pData)->~T(); }
  };

  // The handler of a kind of this class, null for any other code.
  static const TypeFactory* typeOps(int type);

  QeVariant() = default;
  QeVariant(const QeVariant& other) { copy(other); }
  QeVariant& operator=(const QeVariant& other) { return copy(other); }
  virtual ~QeVariant();

  int varType() const { return m_type; }
  // Raises QeError_InvalidVariantType for a kind of no handler.
  void setVarType(int newType) { setVarType(newType, m_type, m_data); }

  // Assignment from another variant; its kind must be one this class (or the
  // derived class) knows.
  QeVariant& copy(const QeVariant& other);

  // Typed setters.
  QeVariant& setString(const QeString& value);
  QeVariant& setAnsiString(const QeAnsiString& value);
  QeVariant& setBool(bool value);
  QeVariant& setInt8(signed char value);
  QeVariant& setInt16(int16_t value);
  QeVariant& setInt32(int32_t value);
  QeVariant& setInt64(int64_t value);
  QeVariant& setDouble(double value);
  QeVariant& setRxObjectPtr(const QeRxObjectPtr& value);

  QeVariant& setStringArray(const QeStringArray& value);
  QeVariant& setBoolArray(const QeBoolArray& value);
  QeVariant& setInt8Array(const QeInt8Array& value);
  QeVariant& setInt16Array(const QeInt16Array& value);
  QeVariant& setInt32Array(const QeInt32Array& value);
  QeVariant& setInt64Array(const QeInt64Array& value);
  QeVariant& setDoubleArray(const QeDoubleArray& value);
  QeVariant& setAnsiStringArray(const QeAnsiStringArray& value);
  QeVariant& setRxObjectPtrArray(const QeRxObjectPtrArray& value);

  // Pointer kinds: the variant never owns the target.
  QeVariant& setStringPtr(QeString* p) { return setPointer(kByRef | kString, p); }
  QeVariant& setBoolPtr(bool* p) { return setPointer(kByRef | kBool, p); }
  QeVariant& setInt8Ptr(signed char* p) { return setPointer(kByRef | kInt8, p); }
  QeVariant& setInt16Ptr(int16_t* p) { return setPointer(kByRef | kInt16, p); }
  QeVariant& setInt32Ptr(int32_t* p) { return setPointer(kByRef | kInt32, p); }
  QeVariant& setInt64Ptr(int64_t* p) { return setPointer(kByRef | kInt64, p); }
  QeVariant& setDoublePtr(double* p) { return setPointer(kByRef | kDouble, p); }
  QeVariant& setAnsiStringPtr(QeAnsiString* p) { return setPointer(kByRef | kAnsiString, p); }
  QeVariant& setRxObjectPtrPtr(QeRxObjectPtr* p) { return setPointer(kByRef | kRxObjectPtr, p); }

  QeVariant& setStringArrayPtr(QeStringArray* p) { return setPointer(kByRef | kArray | kString, p); }
  QeVariant& setBoolArrayPtr(QeBoolArray* p) { return setPointer(kByRef | kArray | kBool, p); }
  QeVariant& setInt8ArrayPtr(QeInt8Array* p) { return setPointer(kByRef | kArray | kInt8, p); }
  QeVariant& setInt16ArrayPtr(QeInt16Array* p) { return setPointer(kByRef | kArray | kInt16, p); }
  QeVariant& setInt32ArrayPtr(QeInt32Array* p) { return setPointer(kByRef | kArray | kInt32, p); }
  QeVariant& setInt64ArrayPtr(QeInt64Array* p) { return setPointer(kByRef | kArray | kInt64, p); }
  QeVariant& setDoubleArrayPtr(QeDoubleArray* p) { return setPointer(kByRef | kArray | kDouble, p); }
  QeVariant& setAnsiStringArrayPtr(QeAnsiStringArray* p) { return setPointer(kByRef | kArray | kAnsiString, p); }
  QeVariant& setRxObjectPtrArrayPtr(QeRxObjectPtrArray* p) { return setPointer(kByRef | kArray | kRxObjectPtr, p); }

  // Typed getters; a kind they do not accept raises QeError_InvalidVariantType.
  const QeString& getString() const { return ref<QeString>(kString); }
  const QeAnsiString& getAnsiString() const { return ref<QeAnsiString>(kAnsiString); }
  const QeRxObjectPtr& getRxObjectPtr() const { return ref<QeRxObjectPtr>(kRxObjectPtr); }
  bool getBool() const;
  signed char getInt8() const;
  int16_t getInt16() const;
  int32_t getInt32() const;
  int64_t getInt64() const;
  double getDouble() const;

  const QeStringArray& getStringArray() const { return ref<QeStringArray>(kArray | kString); }
  const QeBoolArray& getBoolArray() const { return ref<QeBoolArray>(kArray | kBool); }
  const QeInt8Array& getInt8Array() const { return ref<QeInt8Array>(kArray | kInt8); }
  const QeInt16Array& getInt16Array() const { return ref<QeInt16Array>(kArray | kInt16); }
  const QeInt32Array& getInt32Array() const { return ref<QeInt32Array>(kArray | kInt32); }
  const QeInt64Array& getInt64Array() const { return ref<QeInt64Array>(kArray | kInt64); }
  const QeDoubleArray& getDoubleArray() const { return ref<QeDoubleArray>(kArray | kDouble); }
  const QeAnsiStringArray& getAnsiStringArray() const { return ref<QeAnsiStringArray>(kArray | kAnsiString); }
  const QeRxObjectPtrArray& getRxObjectPtrArray() const { return ref<QeRxObjectPtrArray>(kArray | kRxObjectPtr); }

  QeString* getStringPtr() const { return pointer<QeString>(kByRef | kString); }
  bool* getBoolPtr() const { return pointer<bool>(kByRef | kBool); }
  signed char* getInt8Ptr() const { return pointer<signed char>(kByRef | kInt8); }
  int16_t* getInt16Ptr() const { return pointer<int16_t>(kByRef | kInt16); }
  int32_t* getInt32Ptr() const { return pointer<int32_t>(kByRef | kInt32); }
  int64_t* getInt64Ptr() const { return pointer<int64_t>(kByRef | kInt64); }
  double* getDoublePtr() const { return pointer<double>(kByRef | kDouble); }
  QeAnsiString* getAnsiStringPtr() const { return pointer<QeAnsiString>(kByRef | kAnsiString); }
  QeRxObjectPtr* getRxObjectPtrPtr() const { return pointer<QeRxObjectPtr>(kByRef | kRxObjectPtr); }

  QeStringArray* getStringArrayPtr() const { return pointer<QeStringArray>(kByRef | kArray | kString); }
  QeBoolArray* getBoolArrayPtr() const { return pointer<QeBoolArray>(kByRef | kArray | kBool); }
  QeInt8Array* getInt8ArrayPtr() const { return pointer<QeInt8Array>(kByRef | kArray | kInt8); }
  QeInt16Array* getInt16ArrayPtr() const { return pointer<QeInt16Array>(kByRef | kArray | kInt16); }
  QeInt32Array* getInt32ArrayPtr() const { return pointer<QeInt32Array>(kByRef | kArray | kInt32); }
  QeInt64Array* getInt64ArrayPtr() const { return pointer<QeInt64Array>(kByRef | kArray | kInt64); }
  QeDoubleArray* getDoubleArrayPtr() const { return pointer<QeDoubleArray>(kByRef | kArray | kDouble); }
  QeAnsiStringArray* getAnsiStringArrayPtr() const { return pointer<QeAnsiStringArray>(kByRef | kArray | kAnsiString); }
  QeRxObjectPtrArray* getRxObjectPtrArrayPtr() const
  {
    return pointer<QeRxObjectPtrArray>(kByRef | kArray | kRxObjectPtr);
  }

protected:
  // Changes the kind: the old handler destroys the value and the new one
  // constructs its default, unless both kinds share a handler.
  virtual void setVarType(int newType, int& type, void* pData);

  // Room for the values of derived kinds too (up to three doubles and more).
  static constexpr size_t kDataSize = 32;

  void* data() { return m_data; }
  const void* data() const { return m_data; }

  template <class T>
  T& storage() { return *reinterpret_cast<T*>(m_data); }
  template <class T>
  const T& storage() const { return *reinterpret_cast<const T*>(m_data); }

private:
  template <class T>
  const T& ref(int type) const
  {
    if (m_type != type)
      throw QeError_InvalidVariantType();
    return storage<T>();
  }
  template <class T>
  T* pointer(int type) const
  {
    if (m_type != type)
      throw QeError_InvalidVariantType();
    return storage<T*>();
  }
  QeVariant& setPointer(int type, void* p);
  template <class TArray>
  QeVariant& setArray(int type, const TArray& value);

  int m_type = kVoid;
  alignas(8) unsigned char m_data[kDataSize];
};
