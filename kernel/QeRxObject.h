#pragma once

// Root of every engine object: reference counting, run-time class access and
// smart pointers. All engine memory passes through the Engine* entry points.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

class QeRxClass;
class QeRxObject;
template <class T> class QeSmartPtr;
using QeRxObjectPtr = QeSmartPtr<QeRxObject>;

// ---------------------------------------------------------------------------
// Memory entry points.

void* EngineAlloc(size_t nBytes);
void* EngineRealloc(void* pMem, size_t nNewSize, size_t nOldSize);
void EngineFree(void* pMem);
// Raises std::bad_alloc when the heap is exhausted.
void* EngineObjectAlloc(size_t nBytes);
void EngineObjectFree(void* pMem);

// ---------------------------------------------------------------------------
// Interlocked primitives on a 32-bit count. Used in every threading mode.

inline int32_t AtomicIncrement(std::atomic<int32_t>& v) { return v.fetch_add(1, std::memory_order_acq_rel) + 1; }
inline int32_t AtomicDecrement(std::atomic<int32_t>& v) { return v.fetch_sub(1, std::memory_order_acq_rel) - 1; }
inline int32_t AtomicRead(const std::atomic<int32_t>& v) { return v.load(std::memory_order_acquire); }
inline void AtomicExchange(std::atomic<int32_t>& v, int32_t value) { v.exchange(value, std::memory_order_acq_rel); }

// The same over a plain 32-bit field (string and array headers).
inline int32_t AtomicIncrement(int32_t& v) { return std::atomic_ref<int32_t>(v).fetch_add(1, std::memory_order_acq_rel) + 1; }
inline int32_t AtomicDecrement(int32_t& v) { return std::atomic_ref<int32_t>(v).fetch_sub(1, std::memory_order_acq_rel) - 1; }
inline int32_t AtomicRead(const int32_t& v) { return std::atomic_ref<int32_t>(const_cast<int32_t&>(v)).load(std::memory_order_acquire); }
inline void AtomicExchange(int32_t& v, int32_t value) { std::atomic_ref<int32_t>(v).exchange(value, std::memory_order_acq_rel); }

// Raises QeError_NotThatKindOfClass (defined with the errors).
[[noreturn]] void QeThrowNotThatKindOfClass(const QeRxClass* pObjectClass, const QeRxClass* pWantedClass);

// ---------------------------------------------------------------------------
// A release the holder asks for by name hands what the object's close raises
// to its caller; one from a destructor or an assignment cannot, and the
// object reports it instead. The object asks take() once, for itself: the
// releases its close sets off elsewhere see nothing.
class QeRxRaisingRelease
{
public:
  explicit QeRxRaisingRelease(const QeRxObject* pObject) noexcept;
  ~QeRxRaisingRelease();
  QeRxRaisingRelease(const QeRxRaisingRelease&) = delete;
  QeRxRaisingRelease& operator=(const QeRxRaisingRelease&) = delete;
  static bool take(const QeRxObject* pObject) noexcept;

private:
  const QeRxObject* m_pPrevious;
};

// ---------------------------------------------------------------------------
// Tag for the adopting constructor of QeSmartPtr: the pointer already carries
// the reference the smart pointer takes over.
enum QeAdoptRef { kQeAdoptRef };

// ---------------------------------------------------------------------------

class QeRxObject
{
public:
  // Slot order matters to derived classes: keep it.
  virtual ~QeRxObject() {}
  // Answers with a reference added, or null.
  virtual QeRxObject* queryProtocol(const QeRxClass* pClass) const;
  virtual QeRxObject* requireProtocol(const QeRxClass* pClass) const;
  virtual QeRxClass* classDescriptor() const;
  virtual void addRef() = 0;
  virtual void release() = 0;
  virtual long referenceCount() const;
  virtual QeRxObjectPtr duplicate() const;
  virtual void assignFrom(const QeRxObject* pOther);
  virtual int compare(const QeRxObject* pOther) const;
  virtual bool isSameObject(const QeRxObject* pOther) const;

  // The root class descriptor ("QeRxObject").
  static QeRxClass* desc();
  static QeRxObjectPtr cast(const QeRxObject* pObj);
  bool supportsClass(const QeRxClass* pClass) const;
  static bool supportsClass(const QeRxObject* pObj, const QeRxClass* pClass);

protected:
  QeRxObject() = default;
};

// ---------------------------------------------------------------------------

template <class T>
class QeSmartPtr
{
public:
  QeSmartPtr() noexcept = default;
  QeSmartPtr(std::nullptr_t) noexcept {}
  QeSmartPtr(QeSmartPtr&& other) noexcept : m_pObject(other.m_pObject) { other.m_pObject = nullptr; }
  QeSmartPtr(const QeSmartPtr& other) : m_pObject(other.m_pObject) { internalAddRef(); }
  // Adopts a pointer that already carries a reference.
  QeSmartPtr(T* pObject, QeAdoptRef) noexcept : m_pObject(pObject) {}

  // A raw pointer: held with a reference added when it converts to T*;
  // otherwise a casting construction (raises QeError_NotThatKindOfClass).
  template <class U>
  QeSmartPtr(U* pObject) { assignAny(pObject); }
  template <class U>
  QeSmartPtr(const QeSmartPtr<U>& other) { assignAny(other.get()); }

  ~QeSmartPtr() { quietRelease(); }

  QeSmartPtr& operator=(const QeSmartPtr& other) { assignPlain(other.m_pObject); return *this; }
  QeSmartPtr& operator=(QeSmartPtr&& other) noexcept
  {
    if (this != &other)
    {
      T* pOld = m_pObject;
      m_pObject = other.m_pObject;
      other.m_pObject = nullptr;
      if (pOld)
        pOld->release();
    }
    return *this;
  }
  QeSmartPtr& operator=(std::nullptr_t) { quietRelease(); return *this; }
  template <class U>
  QeSmartPtr& operator=(U* pObject)
  {
    if constexpr (std::is_convertible_v<U*, T*>)
      assignPlain(pObject);
    else
      castAssign(pObject);
    return *this;
  }
  template <class U>
  QeSmartPtr& operator=(const QeSmartPtr<U>& other) { return operator=(other.get()); }

  // Takes over a pointer with its reference (the previous object is released).
  void attach(T* pObject)
  {
    T* pOld = m_pObject;
    m_pObject = pObject;
    if (pOld)
      pOld->release();
  }
  // Gives up the pointer together with its reference.
  T* detach() noexcept { T* p = m_pObject; m_pObject = nullptr; return p; }

  // Drops the held reference; the pointer becomes null. What the object's
  // close raises reaches the caller (the object is closed all the same).
  void release()
  {
    if (m_pObject)
    {
      T* p = m_pObject;
      m_pObject = nullptr;
      if constexpr (std::is_convertible_v<T*, const QeRxObject*>)
      {
        QeRxRaisingRelease raising(p);
        p->release();
      }
      else
        p->release();
    }
  }

  T* get() const noexcept { return m_pObject; }
  bool isNull() const noexcept { return m_pObject == nullptr; }
  T* operator->() const noexcept { return m_pObject; }
  T& operator*() const noexcept { return *m_pObject; }
  explicit operator bool() const noexcept { return m_pObject != nullptr; }

  bool operator==(const T* p) const noexcept { return m_pObject == p; }
  bool operator==(std::nullptr_t) const noexcept { return m_pObject == nullptr; }
  template <class U>
  bool operator==(const QeSmartPtr<U>& other) const noexcept { return m_pObject == other.get(); }

  // Non-raising conversion: the answer of queryProtocol, or null.
  static QeSmartPtr cast(const QeRxObject* pObject)
  {
    QeSmartPtr result;
    if (pObject)
      result.m_pObject = static_cast<T*>(pObject->queryProtocol(T::desc()));
    return result;
  }
  template <class U>
  static QeSmartPtr cast(const QeSmartPtr<U>& other) { return cast(other.get()); }

private:
  void quietRelease()
  {
    if (m_pObject)
    {
      T* p = m_pObject;
      m_pObject = nullptr;
      p->release();
    }
  }
  void internalAddRef() const
  {
    if (m_pObject)
      m_pObject->addRef();
  }
  void assignPlain(T* pObject)
  {
    if (pObject == m_pObject)
      return;
    if (pObject)
      pObject->addRef();
    T* pOld = m_pObject;
    m_pObject = pObject;
    if (pOld)
      pOld->release();
  }
  template <class U>
  void assignAny(U* pObject)
  {
    if constexpr (std::is_convertible_v<U*, T*>)
    {
      m_pObject = pObject;
      internalAddRef();
    }
    else
      castAssign(pObject);
  }
  // Casting assignment: releases first, then holds the answer of
  // queryProtocol or raises when there is none.
  void castAssign(const QeRxObject* pSource)
  {
    quietRelease();
    if (!pSource)
      return;
    QeRxObject* pAnswer = pSource->queryProtocol(T::desc());
    if (!pAnswer)
      QeThrowNotThatKindOfClass(pSource->classDescriptor(), T::desc());
    m_pObject = static_cast<T*>(pAnswer);
  }

  T* m_pObject = nullptr;
};

// ---------------------------------------------------------------------------
// The heap form of an engine object: T followed by an interlocked count that
// starts at 1 (the creator's reference) and destroys the object at 0.

template <class T, class TInterface = T>
class QeRxObjectImpl : public T
{
public:
  template <class... Args>
  explicit QeRxObjectImpl(Args&&... args) : T(std::forward<Args>(args)...)
  {
    AtomicExchange(m_nRefCounter, 1);
  }

  void addRef() override { AtomicIncrement(m_nRefCounter); }
  void release() override
  {
    if (AtomicDecrement(m_nRefCounter) == 0)
      delete this;
  }
  long referenceCount() const override { return AtomicRead(m_nRefCounter); }

  static void* operator new(size_t nBytes) { return EngineObjectAlloc(nBytes); }
  static void operator delete(void* pMem) { EngineObjectFree(pMem); }

  // New object handed over in a smart pointer that adopts the first reference.
  template <class... Args>
  static QeSmartPtr<TInterface> createObject(Args&&... args)
  {
    return QeSmartPtr<TInterface>(static_cast<TInterface*>(new QeRxObjectImpl(std::forward<Args>(args)...)), kQeAdoptRef);
  }

private:
  std::atomic<int32_t> m_nRefCounter{0};
};

// ---------------------------------------------------------------------------
// The form of objects with static storage duration: never counted, never freed.

template <class T>
class QeStaticRxObject : public T
{
public:
  template <class... Args>
  explicit QeStaticRxObject(Args&&... args) : T(std::forward<Args>(args)...) {}

  void addRef() override {}
  void release() override {}
  long referenceCount() const override { return 1; }
};

// ---------------------------------------------------------------------------
// Run-time class members of an engine interface. QE_RX_DECLARE_MEMBERS goes
// into the class body; QE_RX_DEFINE_MEMBERS (kernel/QeRxClass.h) into one .cpp.

#define QE_RX_DECLARE_MEMBERS(ClassName)                                                  \
public:                                                                                   \
  static QeSmartPtr<ClassName> cast(const QeRxObject* pObj)                               \
  {                                                                                       \
    return QeSmartPtr<ClassName>::cast(pObj);                                             \
  }                                                                                       \
  static QeRxClass* desc();                                                               \
  QeRxClass* classDescriptor() const override;                                            \
  QeRxObject* queryProtocol(const QeRxClass* pClass) const override;                      \
  static void rxInit();                                                                   \
  static void rxUninit();

// Integer rectangle from a double one, each value rounded half away from
// zero and clamped to the 32-bit range.
int32_t QeRoundToInt32(double value);
void QeRectToInt(const double in[4], int32_t out[4]);
