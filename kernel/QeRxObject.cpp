/*
 * Supplies the engine's heap entry points over malloc, the default behaviour of QeRxObject, and
 * rounding from double to 32-bit integers. Class queries run through queryProtocol:
 * requireProtocol and supportsClass both call it and differ in what they do with the reference it
 * adds. A release that may raise is marked per thread by QeRxRaisingRelease, and take() consumes
 * the mark once.
 */
#include "kernel/QeRxObject.h"
#include "kernel/QeRound.h"

#include <atomic>
#include <cmath>
#include <cstdlib>

#include "kernel/QeError.h"
#include "kernel/QeRxClass.h"

void* EngineAlloc(size_t nBytes)
{
  return std::malloc(nBytes);
}

void* EngineRealloc(void* pMem, size_t nNewSize, size_t /*nOldSize*/)
{
  return std::realloc(pMem, nNewSize);
}

void EngineFree(void* pMem)
{
  std::free(pMem);
}

namespace
{
// The standard exception, with the engine's text.
class QeBadAlloc : public std::bad_alloc
{
public:
  const char* what() const noexcept override { return "bad allocation"; }
};
} // namespace

void* EngineObjectAlloc(size_t nBytes)
{
  void* p = EngineAlloc(nBytes);
  if (!p)
    throw QeBadAlloc();
  return p;
}

void EngineObjectFree(void* pMem)
{
  EngineFree(pMem);
}

// ---------------------------------------------------------------------------

namespace
{
// The object whose named release is running on this thread; null when there is none or take() has
// consumed it.
thread_local const QeRxObject* t_pRaisingRelease = nullptr;
// Every release asks take(); nearly none is inside a raising scope, and a
// thread-local look-up from a shared library is a call each time.
std::atomic<std::int32_t> g_raisingScopes{0};
} // namespace

QeRxRaisingRelease::QeRxRaisingRelease(const QeRxObject* pObject) noexcept : m_pPrevious(t_pRaisingRelease)
{
  // Relaxed order is enough: a thread sees its own increment, and another thread's scope only
  // costs take() the thread-local look-up.
  g_raisingScopes.fetch_add(1, std::memory_order_relaxed);
  t_pRaisingRelease = pObject;
}

QeRxRaisingRelease::~QeRxRaisingRelease()
{
  // Scopes nest, so whatever mark the outer one had left comes back, also when the release raises.
  t_pRaisingRelease = m_pPrevious;
  g_raisingScopes.fetch_sub(1, std::memory_order_relaxed);
}

bool QeRxRaisingRelease::take(const QeRxObject* pObject) noexcept
{
  if (!pObject || g_raisingScopes.load(std::memory_order_relaxed) == 0 || t_pRaisingRelease != pObject)
    return false;
  t_pRaisingRelease = nullptr;
  return true;
}

// ---------------------------------------------------------------------------

QeRxObject* QeRxObject::queryProtocol(const QeRxClass* pClass) const
{
  QeRxClass* pRoot = QeRxObject::desc();
  if (pClass == pRoot)
  {
    QeRxObject* pThis = const_cast<QeRxObject*>(this);
    pThis->addRef();
    return pThis;
  }
  if (!pClass)
    return nullptr;
  // Only protocols attached to the root class are found here; detach hands their reference to the
  // caller.
  return pRoot->getProtocol(pClass).detach();
}

QeRxObject* QeRxObject::requireProtocol(const QeRxClass* pClass) const
{
  if (!pClass)
    throw QeError(eQeInvalidInput);
  QeRxObject* pAnswer = queryProtocol(pClass);
  if (!pAnswer)
    throw QeError_NotThatKindOfClass(classDescriptor(), pClass);
  return pAnswer;
}

QeRxClass* QeRxObject::classDescriptor() const
{
  return QeRxObject::desc();
}

long QeRxObject::referenceCount() const
{
  return 1;
}

QeRxObjectPtr QeRxObject::duplicate() const
{
  QeRxClass* pClass = classDescriptor();
  QeRxObjectPtr pCopy = pClass ? pClass->newInstance() : QeRxObjectPtr();
  if (pCopy.isNull())
    return pCopy;
  // A raise from assignFrom releases the new object with pCopy.
  pCopy->assignFrom(this);
  return pCopy;
}

void QeRxObject::assignFrom(const QeRxObject* /*pOther*/)
{
  // A class that creates instances but does not override this raises from duplicate().
  throw QeError(eQeNotApplicable);
}

int QeRxObject::compare(const QeRxObject* /*pOther*/) const
{
  return 2;
}

bool QeRxObject::isSameObject(const QeRxObject* pOther) const
{
  return pOther == this;
}

QeRxObjectPtr QeRxObject::cast(const QeRxObject* pObj)
{
  return QeRxObjectPtr(const_cast<QeRxObject*>(pObj));
}

bool QeRxObject::supportsClass(const QeRxClass* pClass) const
{
  // The answer carries a reference, which has to be dropped again or the object would leak.
  QeRxObject* pAnswer = queryProtocol(pClass);
  if (!pAnswer)
    return false;
  pAnswer->release();
  return true;
}

bool QeRxObject::supportsClass(const QeRxObject* pObj, const QeRxClass* pClass)
{
  return pObj && pObj->supportsClass(pClass);
}

// ---------------------------------------------------------------------------

int32_t QeRoundToInt(double value)
{
  // Half away from zero: 2.5 becomes 3.0 and gives 3, -2.5 becomes -3.0 and gives -3, since the
  // cast drops the fraction.
  const double v = value >= 0 ? value + 0.5 : value - 0.5;
  // A negated range test, so that NaN, which fails both comparisons, raises too.
  if (!(v <= 2147483647.0 && v >= -2147483648.0))
    throw QeError(eQeArithmeticOverflow);
  return static_cast<int32_t>(v);
}

int32_t QeRoundToInt32(double value)
{
  if (std::isnan(value))
    return 0;
  // The limits are tested with the half already added, so QeRoundToInt cannot raise from here: 3e9
  // gives 2147483647.
  if (value + 0.5 > 2147483647.0)
    return 2147483647;
  if (value - 0.5 < -2147483648.0)
    return INT32_MIN;
  return QeRoundToInt(value);
}

void QeRectToInt(const double in[4], int32_t out[4])
{
  for (int i = 0; i < 4; ++i)
    out[i] = QeRoundToInt32(in[i]);
}
